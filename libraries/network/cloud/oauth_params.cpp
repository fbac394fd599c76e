// OAuth 1.0 texts; see oauth_params.h.
#include "libraries/network/cloud/oauth_params.h"
#include "libraries/network/cloud/rest_utility.h"

#include <string.h>

#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/files/url_qstring.h"
#include "libraries/network/cloud/cloud_test.h"
#include "libraries/network/network_slot.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/text/percent.h"

namespace {

// Appends text encoded; 0 or an error.
int appendEncoded(const char *text, String_Buffer *buffer) {
  PercentageEscaper *escaper = nullptr;
  int err = PercentageEscaper_create("-._~", &escaper);
  // A null text is encoded as an empty one, so a consumer secret that was never set still yields a
  // usable signing key.
  if (err == 0) err = PercentageEscaper_escape(escaper, text != nullptr ? text : "", buffer);
  PercentageEscaper_destroy(&escaper);
  return err;
}

int append(String_Buffer *buffer, const char *text) { return String_Buffer_append(text, -1, buffer); }

// The buffer's text as a new string (an empty text when nothing was added).
char *claim(String_Buffer *buffer) {
  char *out = nullptr;
  if (String_Buffer_claim(buffer, &out) != 0) return nullptr;
  // A claim can succeed and still hand back no text, when nothing was appended. Callers here read
  // null as failure, so that case gets a real one-byte empty string.
  if (out == nullptr) {
    out = (char *)Pal_Mem_malloc(1);
    if (out != nullptr) out[0] = 0;
  }
  return out;
}

// Returns a new text that the caller frees. A segment the URL lacks comes back as an empty text;
// null means that extraction or conversion failed.
char *segmentUtf8(const Url *url, int selector) {
  uint16_t *wide = nullptr;
  if (!Url_extractSegment(url, selector, &wide)) return nullptr;
  char *out = nullptr;
  if (wide == nullptr) {
    out = (char *)Pal_Mem_calloc(1, 1);
  } else {
    Uconv_fromUnicode(wide, &out, 1, nullptr);
    Pal_Mem_free(wide);
  }
  return out;
}

// scheme "://" host [":" port] path: the request URL without query and
// fragment, the default port left out.
int appendBaseUrl(const Url *url, String_Buffer *buffer) {
  uint16_t *user = nullptr, *password = nullptr, *host = nullptr;
  uint16_t port = 0;
  // User and password are split off only to be dropped: they have no place in the signed URL.
  Url_splitAuthority(url, &user, &password, &host, &port);
  Pal_Mem_free(user);
  Pal_Mem_free(password);
  char *hostText = nullptr;
  if (host != nullptr) Uconv_fromUnicode(host, &hostText, 1, nullptr);
  Pal_Mem_free(host);
  char *scheme = segmentUtf8(url, Url_Scheme);
  char *path = segmentUtf8(url, Url_Path);
  // One check covers all three texts, so a URL without a host also ends here and is reported as
  // out of memory.
  int err = scheme != nullptr && path != nullptr && hostText != nullptr ? 0 : Error_OutOfMemory;
  // A "dropbox" request always travels as https: the peer checks that form.
  int scheme_ = Url_getScheme(url);
  if (scheme_ == Url_SchemeDropbox) scheme_ = Url_SchemeHttps;
  if (err == 0) err = append(buffer, scheme_ == Url_SchemeHttps ? "https" : scheme);
  if (err == 0) err = append(buffer, "://");
  if (err == 0) err = append(buffer, hostText);
  // Uses the replaced scheme, so a dropbox URL on port 443 loses its port just as an https one
  // does. Port 443 under http is not the default and is written as ":443"; port 0 means that none
  // was given.
  bool defaultPort = port == 0 || (scheme_ == Url_SchemeHttp && port == 80) || (scheme_ == Url_SchemeHttps && port == 443);
  if (err == 0 && !defaultPort) {
    // The port is 16 bits wide, so the longest text is ":65535", seven bytes with its terminator.
    char text[16];
    str_format(text, sizeof text, ":%u", (unsigned)port);
    err = append(buffer, text);
  }
  if (err == 0) err = append(buffer, path);
  Pal_Mem_free(scheme);
  Pal_Mem_free(path);
  Pal_Mem_free(hostText);
  return err;
}

int compareNames(const void *a, const void *b) { return strcmp(*(char *const *)a, *(char *const *)b); }

// name=value pairs of every parameter but the signature and realm, sorted
// by encoded name byte by byte, joined with "&". Names are kept decoded in
// the map, so they are encoded here; values are kept encoded.
int appendParameters(const StringMap *parameters, String_Buffer *buffer) {
  StringMap *map = (StringMap *)parameters; // iteration state only
  int n = StringMap_size(map);
  // Pairs of (encoded name, value), sorted by the first.
  char **pairs = (char **)Pal_Mem_calloc(n > 0 ? (size_t)n * 2 : 2, sizeof(char *));
  if (pairs == nullptr) return Error_OutOfMemory;
  int count = 0, err = 0;
  StringMap_Entry e;
  StringMap_first(map);
  while (err == 0 && count < n && StringMap_next(map, &e) && e.key != nullptr) {
    // The signature cannot be part of its own input. Skipping before count is raised keeps the
    // used pairs dense at the front of the array, which the sort and both loops below rely on.
    if (strcmp(e.key, OAUTH_SIGNATURE) == 0 || strcmp(e.key, OAUTH_REALM) == 0) continue;
    err = OAuth_encode(e.key, &pairs[2 * count]);
    // Borrowed from the map, unlike the encoded name beside it, which is a new text. Only the
    // names are freed at the end.
    pairs[2 * count + 1] = (char *)e.value->value.pointer;
    count++;
  }
  // One sort element is two pointers wide, so a value moves together with its name while
  // compareNames looks at the first pointer only. Parameters b=2 and a=1 come out as "a=1&b=2".
  if (err == 0) Pal_qsort(pairs, (size_t)count, 2 * sizeof(char *), compareNames);
  for (int i = 0; i < count && err == 0; i++) {
    if (i > 0) err = append(buffer, "&");
    if (err == 0) err = append(buffer, pairs[2 * i]);
    if (err == 0) err = append(buffer, "=");
    if (err == 0) err = append(buffer, pairs[2 * i + 1] != nullptr ? pairs[2 * i + 1] : "");
  }
  for (int i = 0; i < count; i++) Pal_Mem_free(pairs[2 * i]);
  Pal_Mem_free(pairs);
  return err;
}

} // namespace

int OAuth_encode(const char *text, char **out) {
  *out = nullptr;
  String_Buffer buffer;
  String_Buffer_initialise(&buffer);
  int err = appendEncoded(text, &buffer);
  if (err == 0 && (*out = claim(&buffer)) == nullptr) err = Error_OutOfMemory;
  String_Buffer_free(&buffer);
  if (err == 1) Error_setIgnoreErrOom();
  return err;
}

StringMap *OAuth_decodeFormFromString(const char *text) {
  StringMap *map = StringMap_create();
  if (map == nullptr || text == nullptr || text[0] == 0) return map;
  Url_QString *qs = nullptr;
  Url_QString_create(text, strlen(text), &qs);
  if (qs == nullptr) {
    StringMap_destroy(&map);
    return nullptr;
  }
  Url_QString_NameValue *pairs = Url_QString_decode(qs);
  for (Url_QString_NameValue *p = pairs; p != nullptr; p = p->next) {
    // A pair without a name ends the reading; pairs after it do not reach the map.
    if (p->name == nullptr || p->name[0] == 0) break;
    // When a pair cannot be stored, the map is still returned with the pairs read so far, so a
    // non-null result does not prove that the whole text was taken in.
    if (StringMap_put(map, p->name, p->value != nullptr ? p->value : "") != 0) {
      Error_setIgnoreErrOom();
      break;
    }
  }
  Url_QString_NameValue_destroy(pairs);
  Url_QString_destroy(qs);
  return map;
}

int OAuth_readIntoBuffer(File *file, char **text) {
  *text = nullptr;
  String_Buffer buffer;
  String_Buffer_initialise(&buffer);
  int err = RESTUtility_readIntoBuffer(file, &buffer);
  if (err == 0 && (*text = claim(&buffer)) == nullptr) err = Error_OutOfMemory;
  String_Buffer_free(&buffer);
  return err;
}

int OAuth_decodeFormFromFile(File *file, StringMap **map) {
  *map = nullptr;
  char *text = nullptr;
  // The caller gets 1 whatever the read error was; the exact code is dropped here.
  if (OAuth_readIntoBuffer(file, &text) != 0) return 1;
  *map = OAuth_decodeFormFromString(text);
  Pal_Mem_free(text);
  return *map != nullptr ? 0 : 1;
}

char *OAuth_addQueryParameters2(const char *url, const char *name1, const char *value1, const char *name2,
                                const char *value2) {
  String_Buffer buffer;
  String_Buffer_initialise(&buffer);
  int err = append(&buffer, url);
  if (err == 0) err = append(&buffer, strchr(url, '?') != nullptr ? "&" : "?");
  if (err == 0) err = append(&buffer, name1);
  if (err == 0) err = append(&buffer, "=");
  if (err == 0) err = append(&buffer, value1);
  // A null name2 means a single pair; OAuth_addQueryParameters1 relies on this.
  if (err == 0 && name2 != nullptr) {
    err = append(&buffer, "&");
    if (err == 0) err = append(&buffer, name2);
    if (err == 0) err = append(&buffer, "=");
    if (err == 0) err = append(&buffer, value2);
  }
  char *out = err == 0 ? claim(&buffer) : nullptr;
  String_Buffer_free(&buffer);
  if (out == nullptr) Error_setIgnoreErrOom();
  return out;
}

char *OAuth_addQueryParameters1(const char *url, const char *name, const char *value) {
  return OAuth_addQueryParameters2(url, name, value, nullptr, nullptr);
}

char *OAuth_addQueryParametersMap(void) {
  char *out = (char *)Pal_Mem_calloc(1, 1);
  if (out == nullptr) Error_setIgnoreErrOom();
  return out;
}

int OAuth_getAsQueryString(const StringMap *map, const char *name, String_Buffer *buffer) {
  // A missing name is no error here and leaves "name=", whereas OAuth_getAsHeaderElement refuses
  // it with 1.
  const char *value = (const char *)StringMap_get(map, name);
  int err = append(buffer, name);
  if (err == 0) err = append(buffer, "=");
  if (err == 0 && value != nullptr) err = append(buffer, value);
  return err;
}

int OAuth_toHeaderElement(const char *name, const char *value, String_Buffer *buffer) {
  int err = append(buffer, name);
  if (err == 0) err = append(buffer, "=\"");
  // For raw values only. A value taken from a parameter map is already encoded and belongs in
  // OAuth_getAsHeaderElement, or its "%20" would become "%2520".
  if (err == 0) err = appendEncoded(value, buffer);
  if (err == 0) err = append(buffer, "\"");
  return err;
}

int OAuth_getAsHeaderElement(const StringMap *map, const char *name, String_Buffer *buffer) {
  const char *value = (const char *)StringMap_get(map, name);
  if (value == nullptr) return 1;
  // Stored values are encoded already: encoding them again would make the
  // peer read a different value from the one signed.
  int err = append(buffer, name);
  if (err == 0) err = append(buffer, "=\"");
  if (err == 0) err = append(buffer, value);
  if (err == 0) err = append(buffer, "\"");
  return err;
}

StringMap *OAuth_oauthHeaderToParamsMap(const char *) { return StringMap_create(); }

char *OAuth_getSignatureBaseString(const Url *url, const StringMap *parameters) {
  String_Buffer part, out;
  String_Buffer_initialise(&part);
  String_Buffer_initialise(&out);
  char *text = nullptr;
  int err = append(&out, Url_getMethod(url) != 0 ? "POST" : "GET");
  if (err == 0) err = append(&out, "&");
  if (err == 0) err = appendBaseUrl(url, &part);
  if (err == 0 && (text = claim(&part)) == nullptr) err = Error_OutOfMemory;
  if (err == 0) err = appendEncoded(text, &out);
  Pal_Mem_free(text);
  // Cleared because an error in the next steps skips the second claim, and the later free would
  // otherwise release the URL text twice.
  text = nullptr;
  if (err == 0) err = append(&out, "&");
  // The same buffer is filled a second time, which counts on the claim above having taken the URL
  // text out of it.
  if (err == 0) err = appendParameters(parameters, &part);
  if (err == 0 && (text = claim(&part)) == nullptr) err = Error_OutOfMemory;
  // The joined list is encoded as a whole, so values go through encoding twice: a space stored as
  // "%20" appears as "%2520" in the base string.
  if (err == 0) err = appendEncoded(text, &out);
  Pal_Mem_free(text);
  char *result = err == 0 ? claim(&out) : nullptr;
  String_Buffer_free(&part);
  String_Buffer_free(&out);
  if (result == nullptr) Error_setIgnoreErrOom();
  return result;
}

char *OAuth_getSigningKey(const char *consumerSecret, const char *tokenSecret) {
  String_Buffer buffer;
  String_Buffer_initialise(&buffer);
  int err = appendEncoded(consumerSecret, &buffer);
  // The "&" is written even without a token secret, as when the first token is requested: secret
  // "abc" alone gives the key "abc&", and with token secret "x y" it gives "abc&x%20y".
  if (err == 0) err = append(&buffer, "&");
  if (err == 0 && tokenSecret != nullptr) err = appendEncoded(tokenSecret, &buffer);
  char *out = err == 0 ? claim(&buffer) : nullptr;
  String_Buffer_free(&buffer);
  if (out == nullptr) Error_setIgnoreErrOom();
  return out;
}

namespace {
char *copyText(const char *text) {
  size_t n = strlen(text);
  char *out = (char *)Pal_Mem_malloc(n + 1);
  if (out != nullptr) memcpy(out, text, n + 1);
  return out;
}
} // namespace

char *OAuth_getTimestamp(Kelda_Context *ctx) {
  // With a fixed timestamp and nonce, the same request gives the same signature on each run, so a
  // self-test can compare it with a known text.
  if (ctx != nullptr && Network_slot(ctx)->cloudTest != nullptr) return copyText(OAUTH_TEST_TIMESTAMP);
  char text[16];
  str_format(text, sizeof text, "%u", (unsigned)Pal_time(nullptr));
  return copyText(text);
}

char *OAuth_getNonce(Kelda_Context *ctx) {
  if (ctx != nullptr && Network_slot(ctx)->cloudTest != nullptr) return copyText(OAUTH_TEST_NONCE);
  // The cast comes before the multiplication so that the product is formed in 64 bits. At second
  // 1282811046 with a clock reading of 5250123, the remainder is 250123 and the nonce
  // 1282811046250123. The microseconds tell apart requests signed within one second.
  uint64_t value = (uint64_t)Pal_time(nullptr) * 1000000u + Pal_us_clock() % 1000000u;
  // Decimal digits written here: the engine's formatter has no "ll" size.
  char text[24];
  // Digits are produced from the last to the first, so writing starts at the end of the buffer and
  // p finishes on the leading digit. A 64-bit value has at most 20 digits, which fits with the
  // terminator.
  char *p = text + sizeof text - 1;
  *p = 0;
  // The test comes after the body so that a value of 0 still writes one digit.
  do {
    *--p = (char)('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return copyText(p);
}
