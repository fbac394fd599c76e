// OAuth 1.0 signing; see oauth_client.h.
#include "libraries/network/cloud/oauth_client.h"

#include <string.h>

#include "libraries/files/url.h"
#include "libraries/network/cloud/oauth_params.h"
#include "libraries/network/network_slot.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/streams/hmac.h"
#include "libraries/streams/mime.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/containers/hashtable.h"
#include "libraries/strings/text/percent.h"

namespace {

// Null comes back both for null text and for lack of memory; a caller that must tell them apart
// tests text first, as replaceText does.
char *copyText(const char *text) {
  if (text == nullptr) return nullptr;
  size_t n = strlen(text);
  char *out = (char *)Pal_Mem_malloc(n + 1);
  if (out != nullptr) memcpy(out, text, n + 1);
  return out;
}

// Replaces *slot by a copy of text (null clears it); false when out of memory.
bool replaceText(char **slot, const char *text) {
  // The copy is made before the old text goes, so a failure leaves the slot unchanged and text may
  // even point into the slot.
  char *copy = nullptr;
  if (text != nullptr && (copy = copyText(text)) == nullptr) return false;
  Pal_Mem_free(*slot);
  *slot = copy;
  return true;
}

int append(String_Buffer *buffer, const char *text) { return String_Buffer_append(text, -1, buffer); }

bool hasHeader(const Url *url, const char *name) {
  const char *headers = Url_getHeader(url);
  return headers != nullptr && strstr(headers, name) != nullptr;
}

// Stores the encoded value under name unless the map has one.
int putEncodedIfAbsent(StringMap *map, const char *name, const char *value) {
  // A value already collected from the request or the additional parameters takes precedence over
  // the client's own.
  if (StringMap_exists(map, name)) return 0;
  char *encoded = nullptr;
  int err = OAuth_encode(value, &encoded);
  if (err == 0) err = StringMap_put(map, name, encoded);
  Pal_Mem_free(encoded);
  return err;
}

// Owns value whatever the outcome, so a generator's result can be passed in directly; a null one
// is taken as the generator running out of memory.
int putOwnedIfAbsent(StringMap *map, const char *name, char *value) {
  int err = value == nullptr ? Error_OutOfMemory : StringMap_exists(map, name) ? 0 : StringMap_put(map, name, value);
  Pal_Mem_free(value);
  return err;
}

// Optional names are written only when the map has them, while a missing required name makes the
// whole signature fail. The signature is in neither list because it is passed separately.
const char *const HeaderOptional[] = {OAUTH_REALM, OAUTH_TOKEN, OAUTH_CALLBACK, OAUTH_VERIFIER};
const char *const HeaderRequired[] = {OAUTH_CONSUMER_KEY, OAUTH_VERSION, OAUTH_SIGNATURE_METHOD, OAUTH_TIMESTAMP,
                                      OAUTH_NONCE};

// The whole line is put together in a buffer first, so an error while building it leaves the
// request's headers untouched.
int writeHeader(Url *url, const char *signature, const StringMap *parameters) {
  String_Buffer line;
  String_Buffer_initialise(&line);
  int err = append(&line, "Authorization: OAuth ");
  bool first = true;
  for (const char *name : HeaderOptional) {
    // After an error the remaining names are passed over and err keeps its value.
    if (err != 0 || !StringMap_exists(parameters, name)) continue;
    if (!first) err = append(&line, ", ");
    if (err == 0) err = OAuth_getAsHeaderElement(parameters, name, &line);
    first = false;
  }
  for (const char *name : HeaderRequired) {
    if (err != 0) break;
    if (!first) err = append(&line, ", ");
    if (err == 0) err = OAuth_getAsHeaderElement(parameters, name, &line); // 1 when missing
    first = false;
  }
  // The required elements have been written by now, so a comma is always due here.
  if (err == 0) err = append(&line, ", ");
  if (err == 0) err = OAuth_toHeaderElement(OAUTH_SIGNATURE, signature, &line);
  if (err == 0) err = append(&line, "\r\n");
  char *text = nullptr;
  // text stays null unless the claim succeeds, so both releases below fit every path.
  if (err == 0) err = String_Buffer_claim(&line, &text);
  if (err == 0) err = Url_addHeaders(url, text);
  Pal_Mem_free(text);
  String_Buffer_free(&line);
  return err;
}

// Builds the signed address as text, parses it again and copies only the location back into url.
// Until that last step url is unchanged.
int writeQuery(Url *url, const char *signature, const StringMap *parameters) {
  char *full = Url_toUtf8String(url, Url_All);
  if (full == nullptr) return Error_OutOfMemory;
  String_Buffer text;
  String_Buffer_initialise(&text);
  int err = append(&text, full);
  // The first parameter opens the query with "?" unless the address already has one; those after
  // it are joined with "&".
  const char *separator = strchr(full, '?') != nullptr ? "&" : "?";
  Pal_Mem_free(full);
  // The realm is left out here; only the header form writes it.
  const char *optional[] = {OAUTH_TOKEN, OAUTH_CALLBACK, OAUTH_VERIFIER};
  for (const char *name : optional) {
    if (err != 0 || !StringMap_exists(parameters, name)) continue;
    err = append(&text, separator);
    if (err == 0) err = OAuth_getAsQueryString(parameters, name, &text);
    separator = "&";
  }
  for (const char *name : HeaderRequired) {
    if (err != 0) break;
    err = append(&text, separator);
    if (err == 0) err = OAuth_getAsQueryString(parameters, name, &text);
    separator = "&";
  }
  char *encoded = nullptr;
  // The signature is Base64 text and can contain "+", "/" and "=", which would be misread in a
  // query if left bare.
  if (err == 0) err = OAuth_encode(signature, &encoded);
  if (err == 0) err = append(&text, separator);
  if (err == 0) err = append(&text, OAUTH_SIGNATURE "=");
  if (err == 0) err = append(&text, encoded);
  Pal_Mem_free(encoded);
  char *result = nullptr;
  if (err == 0) err = String_Buffer_claim(&text, &result);
  String_Buffer_free(&text);
  if (err != 0) return err;
  Url *signedUrl = Url_createFromUtf8(result);
  Pal_Mem_free(result);
  if (signedUrl == nullptr) return Error_OutOfMemory;
  // The request keeps its method, body and headers; only its address changes.
  int copied = Url_copyLocationFromUrl(url, signedUrl);
  Url_destroy(signedUrl);
  return copied == 0 ? 0 : Error_OutOfMemory;
}

// The fixed-header form: "GData-Version: 3.0" once, then the client's text.
int signFixedHeader(OAuthClient *client, Url *url) {
  // In this mode consumerKey holds a ready header text, which is added below exactly as it stands.
  if (client->consumerKey == nullptr) return 1;
  int err = 0;
  // The test keeps the version line from being added twice when the same request is signed again.
  if (!hasHeader(url, "GData-Version: 3.0")) err = Url_addHeaders(url, "GData-Version: 3.0\r\n");
  if (err == 0) err = Url_addHeaders(url, client->consumerKey);
  // The header holds a token: the debug output names only host and path.
  uint16_t *host = nullptr, *path = nullptr;
  Url_splitAuthority(url, nullptr, nullptr, &host, nullptr);
  Url_extractSegment(url, Url_Path, &path);
  Debug_printf("signed request to %S%S\n", host, path);
  Pal_Mem_free(host);
  Pal_Mem_free(path);
  return err;
}

int collectFormParameters(const Url *url, StringMap *map);

// The pairs of a form text, each value stored encoded under its decoded name.
int putEncodedPairs(const char *text, StringMap *map) {
  // Decoding and encoding anew brings different spellings of a value to one form, so "%2f" and
  // "%2F" are signed alike.
  StringMap *pairs = OAuth_decodeFormFromString(text);
  if (pairs == nullptr) return Error_OutOfMemory;
  int err = 0;
  StringMap_first(pairs);
  StringMap_Entry e;
  while (err == 0 && StringMap_next(pairs, &e) && e.key != nullptr) {
    char *encoded = nullptr;
    err = OAuth_encode((const char *)e.value->value.pointer, &encoded);
    if (err == 0) err = StringMap_put(map, e.key, encoded);
    Pal_Mem_free(encoded);
  }
  StringMap_destroy(&pairs);
  return err;
}

// Gathers all that the signature covers. The request's own parameters come first and the client's
// defaults after them, because the defaults only fill names still absent; the other way round they
// would block values the request brings.
int buildParameters(OAuthClient *client, const Url *url, StringMap *map) {
  int err = 0;
  if (client->additionalParameters != nullptr) err = StringMap_putAll(map, client->additionalParameters);
  if (err == 0 && hasHeader(url, "Authorization")) err = OAuthClient_collectHeaderParameters(url, map);
  if (err == 0) err = OAuthClient_collectQueryParameters(client, url, map);
  if (err == 0) err = OAuthClient_collectBodyParameters(url);
  if (err == 0) err = collectFormParameters(url, map);
  if (err == 0) err = putEncodedIfAbsent(map, OAUTH_CONSUMER_KEY, client->consumerKey);
  if (err == 0) err = putEncodedIfAbsent(map, OAUTH_SIGNATURE_METHOD, OAuthMessageSigner_getSignatureMethod(client->signer));
  if (err == 0) err = putOwnedIfAbsent(map, OAUTH_TIMESTAMP, OAuthClient_generateTimestamp(client));
  if (err == 0) err = putOwnedIfAbsent(map, OAUTH_NONCE, OAuthClient_generateNonce(client));
  if (err == 0 && !StringMap_exists(map, OAUTH_VERSION)) err = StringMap_put(map, OAUTH_VERSION, OAUTH_VERSION_1_0);
  // A null or empty token is left out altogether, as for a request made before a token has been
  // obtained.
  if (err == 0 && client->token != nullptr && client->token[0] != 0)
    err = putEncodedIfAbsent(map, OAUTH_TOKEN, client->token);
  // A signature cannot cover itself, so one picked up from an earlier header or query must go
  // before the base string is made.
  if (err == 0) StringMap_remove(map, OAUTH_SIGNATURE);
  return err;
}

} // namespace

/* ---- OAuthMessageSigner ------------------------------------------------------------ */

int OAuthMessageSigner_create(int method, OAuthMessageSigner **signer) {
  *signer = (OAuthMessageSigner *)Pal_Mem_calloc(1, sizeof **signer);
  if (*signer == nullptr) return Error_OutOfMemory;
  (*signer)->method = method;
  return 0;
}

// The caller's pointer is cleared, so destroying twice does nothing the second time.
void OAuthMessageSigner_destroy(OAuthMessageSigner **signer) {
  if (signer == nullptr || *signer == nullptr) return;
  Pal_Mem_free((*signer)->clientSecret);
  Pal_Mem_free((*signer)->tokenSecret);
  Pal_Mem_free(*signer);
  *signer = nullptr;
}

int OAuthMessageSigner_setClientSecret(OAuthMessageSigner *signer, const char *secret) {
  return replaceText(&signer->clientSecret, secret) ? 0 : Error_OutOfMemory;
}

// A null secret clears the stored one, which suits a client without a token.
int OAuthMessageSigner_setTokenSecret(OAuthMessageSigner *signer, const char *secret) {
  return replaceText(&signer->tokenSecret, secret) ? 0 : Error_OutOfMemory;
}

const char *OAuthMessageSigner_getSecret(const OAuthMessageSigner *signer) { return signer->clientSecret; }
const char *OAuthMessageSigner_getTokenSecret(const OAuthMessageSigner *signer) { return signer->tokenSecret; }

// Returns a constant that the caller must not free, or null for a null signer or an unknown
// method.
const char *OAuthMessageSigner_getSignatureMethod(const OAuthMessageSigner *signer) {
  if (signer == nullptr) return nullptr;
  return signer->method == OAuthMessageSigner_RsaSha1 ? OAUTH_RSA_SHA1
         : signer->method == OAuthMessageSigner_HmacSha1 ? OAUTH_HMAC_SHA1
                                                          : nullptr;
}

char *OAuthMessageSigner_sign(OAuthMessageSigner *signer, const Url *url, const StringMap *parameters) {
  if (signer->method == OAuthMessageSigner_RsaSha1) return copyText("");
  if (signer->method != OAuthMessageSigner_HmacSha1) return nullptr;
  char *key = OAuth_getSigningKey(signer->clientSecret, signer->tokenSecret);
  // The base string is built only when there is a key. A failure at either step falls through to
  // the two releases and returns null.
  char *base = key != nullptr ? OAuth_getSignatureBaseString(url, parameters) : nullptr;
  char *signature = nullptr;
  if (base != nullptr) {
    // An SHA-1 digest has 20 bytes, which Base64 turns into 28 characters.
    unsigned char digest[20];
    HMac_hmacSha1(key, base, digest);
    signature = Mime_Base64_encode(digest, sizeof digest, nullptr, 0);
    if (signature == nullptr) Error_setIgnoreErrOom();
  }
  Pal_Mem_free(key);
  Pal_Mem_free(base);
  return signature;
}

/* ---- OAuthSigningStrategy ---------------------------------------------------------- */

int OAuthSigningStrategy_create(Kelda_Context *ctx, int kind, OAuthSigningStrategy **strategy) {
  *strategy = (OAuthSigningStrategy *)Pal_Mem_calloc(1, sizeof **strategy);
  if (*strategy == nullptr) return Error_OutOfMemory;
  (*strategy)->ctx = ctx;
  (*strategy)->kind = kind;
  return 0;
}

void OAuthSigningStrategy_destroy(OAuthSigningStrategy **strategy) {
  if (strategy == nullptr || *strategy == nullptr) return;
  Pal_Mem_free(*strategy);
  *strategy = nullptr;
}

// The kind decides where the signature goes: into an Authorization header or into the address. Any
// other kind writes nothing and returns 0.
int OAuthSigningStrategy_writeSignature(OAuthSigningStrategy *strategy, const char *signature, Url *url,
                                        const StringMap *parameters) {
  if (strategy->kind == OAuthSigningStrategy_Header) return writeHeader(url, signature, parameters);
  if (strategy->kind == OAuthSigningStrategy_Query) return writeQuery(url, signature, parameters);
  return 0;
}

/* ---- OAuthClient ------------------------------------------------------------------- */

int OAuthClient_create(Kelda_Context *ctx, int mode, const char *key, const char *secret, OAuthClient **out) {
  *out = nullptr;
  // The zeroed memory leaves all owned pointers null, which lets OAuthClient_destroy release a
  // client that is only partly built.
  OAuthClient *c = (OAuthClient *)Pal_Mem_calloc(1, sizeof *c);
  if (c == nullptr) return Error_OutOfMemory;
  // The creator holds this first reference and gives it back with OAuthClient_destroy.
  c->references = 1;
  c->mode = mode;
  c->ctx = ctx;
  bool ok = key != nullptr && (c->consumerKey = copyText(key)) != nullptr;
  // Only the signing mode gets a secret, signer, strategy and escaper. In the other modes they
  // stay null, so code shared by all modes must test them, as the token secret functions do.
  if (ok && mode == OAuthClient_Sign) {
    // The chain stops at the first step that fails. The client and its signer each own a copy of
    // the secret.
    ok = secret != nullptr && (c->consumerSecret = copyText(secret)) != nullptr &&
         OAuthMessageSigner_create(OAuthMessageSigner_HmacSha1, &c->signer) == 0 &&
         OAuthMessageSigner_setClientSecret(c->signer, secret) == 0 &&
         OAuthSigningStrategy_create(ctx, OAuthSigningStrategy_Header, &c->strategy) == 0 &&
         PercentageEscaper_create("-._~", &c->escaper) == 0;
  }
  if (!ok) {
    // This drops the only reference, so whatever was built so far is freed.
    OAuthClient_destroy(&c);
    return Error_OutOfMemory;
  }
  *out = c;
  return 0;
}

void OAuthClient_addReference(OAuthClient *client) {
  if (client != nullptr) client->references++;
}

// The caller's pointer is cleared in every case, but the client itself is freed only with its last
// reference. A holder must therefore call this once for each reference it has.
void OAuthClient_destroy(OAuthClient **client) {
  if (client == nullptr || *client == nullptr) return;
  OAuthClient *c = *client;
  *client = nullptr;
  if (--c->references > 0) return;
  OAuthMessageSigner_destroy(&c->signer);
  OAuthSigningStrategy_destroy(&c->strategy);
  PercentageEscaper_destroy(&c->escaper);
  StringMap_destroy(&c->additionalParameters);
  StringMap_destroy(&c->requestParameters);
  Pal_Mem_free(c->consumerKey);
  Pal_Mem_free(c->consumerSecret);
  Pal_Mem_free(c->token);
  Pal_Mem_free(c);
}

// These getters lend the client's own strings. The token's pointer is no longer valid after the
// next OAuthClient_setTokenWithSecret or once the client is freed.
const char *OAuthClient_getToken(const OAuthClient *client) { return client->token; }
const char *OAuthClient_getClientKey(const OAuthClient *client) { return client->consumerKey; }
const char *OAuthClient_getClientSecret(const OAuthClient *client) { return client->consumerSecret; }
const char *OAuthClient_getTokenSecret(const OAuthClient *client) {
  return client->signer != nullptr ? client->signer->tokenSecret : nullptr;
}
// The map of the latest signing, null before the first. It belongs to the client, and the next
// signing replaces it.
StringMap *OAuthClient_getRequestParameters(const OAuthClient *client) { return client->requestParameters; }

// The token is kept in the client but its secret in the signer, so a client without a signer
// ignores the secret.
int OAuthClient_setTokenWithSecret(OAuthClient *client, const char *token, const char *secret) {
  if (!replaceText(&client->token, token)) return Error_OutOfMemory;
  if (client->signer != nullptr) return OAuthMessageSigner_setTokenSecret(client->signer, secret);
  return 0;
}

// The client takes over the map and destroys it later; null removes the present one.
void OAuthClient_setAdditionalParameters(OAuthClient *client, StringMap *map) {
  StringMap_destroy(&client->additionalParameters);
  client->additionalParameters = map;
}

char *OAuthClient_generateNonce(OAuthClient *client) { return OAuth_getNonce(client->ctx); }
char *OAuthClient_generateTimestamp(OAuthClient *client) { return OAuth_getTimestamp(client->ctx); }

// The pairs are stored as the header parser returns them, without the encoding step that query and
// form values go through.
int OAuthClient_collectHeaderParameters(const Url *url, StringMap *map) {
  StringMap *fromHeader = OAuth_oauthHeaderToParamsMap(Url_getHeader(url));
  if (fromHeader == nullptr) return Error_OutOfMemory;
  int err = StringMap_putAll(map, fromHeader);
  StringMap_destroy(&fromHeader);
  return err;
}

int OAuthClient_collectQueryParameters(OAuthClient *, const Url *url, StringMap *map) {
  uint16_t *query = nullptr;
  // A failed extraction is reported as lack of memory, whereas success with a null query means
  // there is nothing to add.
  if (!Url_extractSegment(url, Url_Query, &query)) return Error_OutOfMemory;
  if (query == nullptr) return 0;
  char *text = nullptr;
  // The URL segment is UTF-16, but the form decoder works on 8-bit text.
  int err = Uconv_fromUnicode(query, &text, 1, nullptr);
  Pal_Mem_free(query);
  if (err != 0) return err;
  err = putEncodedPairs(text, map);
  Pal_Mem_free(text);
  return err;
}

int OAuthClient_collectBodyParameters(const Url *) { return 0; }

namespace {
// The pairs of a form-encoded POST body join the signed parameters, as the
// peer's check counts them.
int collectFormParameters(const Url *url, StringMap *map) {
  const char *header = nullptr;
  const unsigned char *body = nullptr;
  uint32_t length = 0;
  if (Url_getPostBuffer(url, nullptr, &header, &body, &length) == 0 || body == nullptr || length == 0) return 0;
  // A body of another type, or without a header naming its type, adds nothing to the signature.
  if (header == nullptr || strstr(header, "Content-Type: application/x-www-form-urlencoded") == nullptr) return 0;
  // The body is counted bytes without a terminator, so it is copied with a NUL added before the
  // decoder reads it as text.
  char *text = (char *)Pal_Mem_malloc(length + 1);
  if (text == nullptr) return Error_OutOfMemory;
  memcpy(text, body, length);
  text[length] = 0;
  int err = putEncodedPairs(text, map);
  Pal_Mem_free(text);
  return err;
}
} // namespace

// In signing mode the order is fixed: collect the parameters, sign them, then write them out with
// the signature. The same map serves the last two steps, so the nonce and timestamp sent are the
// ones signed.
int OAuthClient_signUrl(OAuthClient *client, Url *url) {
  if (client == nullptr || url == nullptr) return Error_MissingArgument;
  // This mode leaves the request alone and only reports whether the client has a key.
  if (client->mode == OAuthClient_NoSigning) return client->consumerKey != nullptr ? 0 : 1;
  if (client->mode == OAuthClient_FixedHeader) return signFixedHeader(client, url);
  if (client->consumerKey == nullptr || client->consumerSecret == nullptr) return 1;
  // Each signing starts from an empty map. With the old one, the helpers that fill only absent
  // names would keep the previous nonce and timestamp.
  StringMap_destroy(&client->requestParameters);
  client->requestParameters = StringMap_create();
  if (client->requestParameters == nullptr) return Error_OutOfMemory;
  int err = buildParameters(client, url, client->requestParameters);
  // The partly filled map stays with the client and is destroyed by the next signing or with the
  // client.
  if (err != 0) return err;
  char *signature = OAuthMessageSigner_sign(client->signer, url, client->requestParameters);
  if (signature == nullptr) return Error_OutOfMemory;
  err = OAuthSigningStrategy_writeSignature(client->strategy, signature, url, client->requestParameters);
  Pal_Mem_free(signature);
  return err;
}

// The result is a bare address with no place for headers, so a query strategy stands in for the
// client's own during the call. The caller frees the returned text; null means that parsing or
// signing failed.
char *OAuthClient_signUrlString(OAuthClient *client, const char *text) {
  if (client == nullptr || text == nullptr) return nullptr;
  Url *url = Url_createFromUtf8(text);
  if (url == nullptr) return nullptr;
  OAuthSigningStrategy *own = client->strategy;
  OAuthSigningStrategy *query = nullptr;
  char *out = nullptr;
  if (OAuthSigningStrategy_create(client->ctx, OAuthSigningStrategy_Query, &query) == 0) {
    client->strategy = query;
    if (OAuthClient_signUrl(client, url) == 0) out = Url_toUtf8String(url, Url_All);
    // The client's own strategy must be back before the temporary one is destroyed, or the client
    // would keep a pointer to freed memory.
    client->strategy = own;
  }
  OAuthSigningStrategy_destroy(&query);
  Url_destroy(url);
  return out;
}

/* ---- OAuthSigner ------------------------------------------------------------------- */

namespace {
// The host table calls this for a value it drops. It gives back the table's reference, so a client
// in use elsewhere lives on.
void releaseClient(void *value) {
  OAuthClient *client = (OAuthClient *)value;
  OAuthClient_destroy(&client);
}
} // namespace

int OAuthSigner_create(Kelda_Context *ctx, OAuthSigner **signer) {
  *signer = nullptr;
  OAuthSigner *s = (OAuthSigner *)Pal_Mem_calloc(1, sizeof *s);
  if (s == nullptr) return Error_OutOfMemory;
  s->ctx = ctx;
  s->hosts = Hashtable_create(10, Hashtable_hashString, Hashtable_compareString);
  if (s->hosts == nullptr) {
    Pal_Mem_free(s);
    return Error_OutOfMemory;
  }
  Hashtable_changeFreeFuncs(s->hosts, nullptr, releaseClient);
  // The first signer created for a context becomes the context's signer; later ones leave that
  // slot alone.
  if (ctx != nullptr && Network_slot(ctx)->oauthSigner == nullptr) Network_slot(ctx)->oauthSigner = s;
  *signer = s;
  return 0;
}

void OAuthSigner_destroy(OAuthSigner **signer) {
  if (signer == nullptr || *signer == nullptr) return;
  OAuthSigner *s = *signer;
  *signer = nullptr;
  // The slot is cleared only if it refers to this signer, so destroying another one does not
  // unregister it.
  if (s->ctx != nullptr && Network_slot(s->ctx)->oauthSigner == s) Network_slot(s->ctx)->oauthSigner = nullptr;
  Hashtable_destroy(s->hosts, 1, 1);
  Pal_Mem_free(s);
}

void OAuthSigner_finalise(Kelda_Context *ctx) {
  if (ctx == nullptr) return;
  OAuthSigner *s = Network_slot(ctx)->oauthSigner;
  OAuthSigner_destroy(&s);
}

// A host has at most one client: the old entry goes first, then the new one is added. A null
// client only removes. Keys have the form OAuthSigner_signUrl looks up: a host, a host with port,
// or "*" followed by the domain from its dot on.
int OAuthSigner_setClient(OAuthSigner *signer, const char *host, OAuthClient *client) {
  if (signer == nullptr || signer->hosts == nullptr || host == nullptr) return 0;
  Hashtable_remove(signer->hosts, host, 1, 1);
  if (client == nullptr) {
    // Removing the last host destroys the signer as well, and the caller's pointer must not be
    // used after that.
    if (Hashtable_count(signer->hosts) == 0) OAuthSigner_destroy(&signer);
    return 0;
  }
  char *copy = copyText(host);
  if (copy == nullptr || !Hashtable_insert(signer->hosts, copy, client)) {
    Pal_Mem_free(copy);
    return Error_OutOfMemory;
  }
  // The table's reference is taken only once the entry is in, so the failure path above has none
  // to give back.
  OAuthClient_addReference(client);
  return 0;
}

// Returns 0 also when no client applies, and the request then goes on unsigned. A nonzero result
// comes only from the signing itself.
int OAuthSigner_signUrl(OAuthSigner *signer, Url *url) {
  if (signer == nullptr || signer->hosts == nullptr || url == nullptr) return 0;
  // Signatures and tokens travel only inside TLS.
  if (Url_getScheme(url) != Url_SchemeHttps) return 0;
  uint16_t *host16 = nullptr;
  uint16_t port = 0;
  Url_splitAuthority(url, nullptr, nullptr, &host16, &port);
  char *host = nullptr;
  if (host16 != nullptr) Uconv_fromUnicode(host16, &host, 1, nullptr);
  Pal_Mem_free(host16);
  if (host == nullptr) return 0;
  char key[300];
  // Port 0 means none was split off, and the key is the host alone; otherwise it looks like
  // "a.b.c:8443".
  int n = port != 0 ? str_format(key, sizeof key, "%s:%u", host, (unsigned)port)
                    : str_format(key, sizeof key, "%s", host);
  Pal_Mem_free(host);
  // A cut-off key could match the wrong entry, so a host that does not fit is left unsigned.
  if (n < 0 || (size_t)n >= sizeof key) return 0;
  OAuthClient *client = (OAuthClient *)Hashtable_search(signer->hosts, key);
  // The exact host is tried first, then one wildcard that replaces its first label: "a.b.c" falls
  // back to "*.b.c" but not to "*.c". A port stays part of the wildcard key.
  const char *dot = strchr(key, '.');
  if (client == nullptr && dot != nullptr) {
    // The longest key has 299 characters; with the star and the NUL that makes 301, so this cannot
    // be cut off.
    char star[302];
    str_format(star, sizeof star, "*%s", dot);
    client = (OAuthClient *)Hashtable_search(signer->hosts, star);
  }
  // A request that already carries its own authorization is left as it is.
  if (client == nullptr || hasHeader(url, "Authorization")) return 0;
  return OAuthClient_signUrl(client, url);
}
