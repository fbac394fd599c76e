// The OAuth token dialogue; see oauth_server.h.
#include "libraries/network/cloud/oauth_server.h"

#include <string.h>

#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/network/cloud/oauth_client.h"
#include "libraries/network/cloud/oauth_params.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/strings/text/percent.h"

namespace {


// The request headers as "Name: value" CR LF lines.
int addRequestHeaders(OAuthServer *server, Url *url) {
  if (StringMap_size(server->requestHeaders) == 0) return 0;
  String_Buffer lines;
  String_Buffer_initialise(&lines);
  int err = 0;
  // The position of the walk is kept in the map itself, so it has to be rewound before each pass,
  // and the map must not be walked elsewhere meanwhile.
  StringMap_first(server->requestHeaders);
  StringMap_Entry e;
  while (err == 0 && StringMap_next(server->requestHeaders, &e) && e.key != nullptr) {
    err = String_Buffer_append(e.key, -1, &lines);
    if (err == 0) err = String_Buffer_append(": ", -1, &lines);
    if (err == 0) err = String_Buffer_append((const char *)e.value->value.pointer, -1, &lines);
    if (err == 0) err = String_Buffer_append("\r\n", -1, &lines);
  }
  // Stays null if building the lines failed; otherwise the text belongs to this function and is
  // freed below, whether or not the URL accepted it.
  char *text = nullptr;
  if (err == 0) err = String_Buffer_claim(&lines, &text);
  if (err == 0) err = Url_addHeaders(url, text);
  Pal_Mem_free(text);
  String_Buffer_free(&lines);
  return err;
}

// A new copy of text encoded with the unreserved set.
char *escaped(const char *text) {
  PercentageEscaper *escaper = nullptr;
  if (PercentageEscaper_create("-._~", &escaper) != 0) return nullptr;
  String_Buffer out;
  String_Buffer_initialise(&out);
  char *result = nullptr;
  if (PercentageEscaper_escape(escaper, text, &out) == 0) Error_signalOomIfOom(String_Buffer_claim(&out, &result));
  // Claiming an empty buffer may yield no text, but null means failure to the caller, so an empty
  // input gets an empty copy. The text itself must not be null, since its first byte is read.
  if (result == nullptr && text[0] == 0) result = Ustring_strdup("");
  String_Buffer_free(&out);
  PercentageEscaper_destroy(&escaper);
  return result;
}

} // namespace

int OAuthServer_create(Kelda_Context *ctx, void *, const char *requestTokenUrl, const char *accessTokenUrl,
                       const char *authorizationUrl, OAuthServer **server) {
  *server = nullptr;
  // Zeroed memory lets OAuthServer_destroy clean up a half-built server, and starts oauth10a at 0
  // until a provider confirms the callback.
  OAuthServer *s = (OAuthServer *)Pal_Mem_calloc(1, sizeof *s);
  if (s == nullptr) return Error_OutOfMemory;
  s->ctx = ctx;
  s->requestTokenUrl = Ustring_strdup(requestTokenUrl);
  s->accessTokenUrl = Ustring_strdup(accessTokenUrl);
  s->authorizationUrl = Ustring_strdup(authorizationUrl);
  s->responseParameters = StringMap_create();
  s->requestHeaders = StringMap_create();
  // The allocations are checked together, after all of them were tried; whichever succeeded are
  // released by the destroy call.
  if (s->requestTokenUrl == nullptr || s->accessTokenUrl == nullptr || s->authorizationUrl == nullptr ||
      s->responseParameters == nullptr || s->requestHeaders == nullptr) {
    OAuthServer_destroy(&s);
    return Error_OutOfMemory;
  }
  *server = s;
  return 0;
}

void OAuthServer_destroy(OAuthServer **server) {
  if (server == nullptr || *server == nullptr) return;
  OAuthServer *s = *server;
  Pal_Mem_free(s->requestTokenUrl);
  Pal_Mem_free(s->accessTokenUrl);
  Pal_Mem_free(s->authorizationUrl);
  StringMap_destroy(&s->responseParameters);
  StringMap_destroy(&s->requestHeaders);
  Pal_Mem_free(s);
  *server = nullptr;
}

const char *OAuthServer_getRequestTokenEndpointUrl(const OAuthServer *server) { return server->requestTokenUrl; }
const char *OAuthServer_getAccessTokenEndpointUrl(const OAuthServer *server) { return server->accessTokenUrl; }
const char *OAuthServer_getAuthorizationWebsiteUrl(const OAuthServer *server) { return server->authorizationUrl; }
// The map stays owned by the server. Entries put into it go out with every later token request,
// not just the next one.
StringMap *OAuthServer_getRequestHeaders(const OAuthServer *server) { return server->requestHeaders; }
int OAuthServer_setRequestHeader(OAuthServer *server, const char *name, const char *value) {
  return StringMap_put(server->requestHeaders, name, value);
}
StringMap *OAuthServer_getResponseParameters(const OAuthServer *server) { return server->responseParameters; }
void OAuthServer_setResponseParameters(OAuthServer *server, StringMap *map) {
  // The server becomes the owner of the new map, which may be null. Texts obtained earlier from
  // OAuthServer_getResponseParameter belong to the old map and must not be used afterwards.
  StringMap_destroy(&server->responseParameters);
  server->responseParameters = map;
}
const char *OAuthServer_getResponseParameter(const OAuthServer *server, const char *name) {
  return server->responseParameters != nullptr ? (const char *)StringMap_get(server->responseParameters, name)
                                               : nullptr;
}
int OAuthServer_isOAuth10a(const OAuthServer *server) { return server->oauth10a; }
void OAuthServer_setOAuth10a(OAuthServer *server, int on) { server->oauth10a = on; }

int OAuthServer_createRequest(OAuthServer *, const char *urlText, Url **url) {
  *url = urlText != nullptr ? Url_createFromUtf8(urlText) : nullptr;
  // Null text and text that cannot be made into a URL both give 1.
  return *url != nullptr ? 0 : 1;
}

int OAuthServer_sendRequest(OAuthServer *server, const Url *url, File **file) {
  return File_open(url, File_Mode_Read, file, nullptr, server->ctx);
}

int OAuthServer_closeConnection(OAuthServer *, const Url *, File *file) {
  int err = File_close(file);
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
  return err;
}

int OAuthServer_handleUnexpectedResponse(OAuthServer *, int status, File *file) {
  char *body = nullptr;
  int err = OAuth_readIntoBuffer(file, &body);
  // Each path out of this function returns a nonzero code: the read error here, or 1 once the body
  // was printed.
  if (err != 0) return err;
  if (status == 401) Debug_printf("%s", body != nullptr ? body : "");
  else
    Debug_printf("Service server responded in error: %d ( %s ), %s\n", status, "FIXME: find reason phrase",
                 body != nullptr ? body : "");
  Pal_Mem_free(body);
  return 1;
}

int OAuthServer_retrieveToken(OAuthServer *server, OAuthClient *client, const char *endpointUrl,
                              StringMap *parameters) {
  // Takes over parameters on every path, so callers must not free the map after this call, even
  // when it fails. Both secret and key are required before any request is built.
  if (client == nullptr || OAuthClient_getClientKey(client) == nullptr ||
      OAuthClient_getClientSecret(client) == nullptr) {
    StringMap_destroy(&parameters);
    return 1;
  }
  Url *url = nullptr;
  int err = OAuthServer_createRequest(server, endpointUrl, &url);
  if (err != 0) {
    StringMap_destroy(&parameters);
    return err;
  }
  err = addRequestHeaders(server, url);
  // Done even if adding the headers failed: the client then owns the map, and the reset below
  // releases it. It must also come before signing, so that the extra parameters are in place when
  // the signature is made.
  if (parameters != nullptr) OAuthClient_setAdditionalParameters(client, parameters);
  if (err == 0) err = OAuthClient_signUrl(client, url);
  // The extra parameters belong to this step only.
  if (parameters != nullptr) OAuthClient_setAdditionalParameters(client, nullptr);
  File *file = nullptr;
  if (err == 0) err = OAuthServer_sendRequest(server, url, &file);
  if (err == 0) {
    int status = 0;
    void *value = nullptr;
    err = File_getInfo(file, File_Info_HttpStatus, &value);
    // When the file reports no status value, status stays 0 and passes the check below.
    if (err == 0 && value != nullptr) status = *(int *)value;
    if (err == 0 && status >= 300) {
      // The handler's result is not needed, since the step fails with 1 either way. It does read
      // the body, so the form decoding below must not run after it.
      OAuthServer_handleUnexpectedResponse(server, status, file);
      err = 1;
    }
    StringMap *form = nullptr;
    if (err == 0) err = OAuth_decodeFormFromFile(file, &form);
    if (err == 0) {
      // Copied first, because the removals below take the entries, and the texts they hold, out of
      // the form.
      char *token = Ustring_strdup((const char *)StringMap_get(form, OAUTH_TOKEN));
      char *secret = Ustring_strdup((const char *)StringMap_get(form, "oauth_token_secret"));
      // Token and secret are kept by the client alone; the server keeps the rest. An answer
      // "oauth_token=ab&oauth_token_secret=cd&user_id=7" leaves only user_id=7 as a response
      // parameter.
      StringMap_remove(form, OAUTH_TOKEN);
      StringMap_remove(form, "oauth_token_secret");
      if (token != nullptr && secret != nullptr) {
        err = OAuthClient_setTokenWithSecret(client, token, secret);
      } else {
        err = 1;
      }
      Pal_Mem_free(token);
      Pal_Mem_free(secret);
      // The form is handed over even if the token or its secret was missing, so the caller can
      // still look up what the provider answered. Clearing form keeps the destroy below from
      // freeing the server's map.
      OAuthServer_setResponseParameters(server, form);
      form = nullptr;
    }
    StringMap_destroy(&form);
    // The close result is dropped: once the answer is decoded, an error in closing does not undo a
    // token already stored.
    OAuthServer_closeConnection(server, url, file);
  }
  Url_destroy(url);
  return err;
}

int OAuthServer_retrieveRequestToken(OAuthServer *server, OAuthClient *client, const char *callbackUrl,
                                     char **authorizationUrl) {
  *authorizationUrl = nullptr;
  if (server == nullptr || client == nullptr || callbackUrl == nullptr) return 1;
  StringMap *parameters = StringMap_create();
  if (parameters == nullptr) return Error_OutOfMemory;
  char *encodedCallback = nullptr;
  int err = OAuth_encode(callbackUrl, &encodedCallback);
  if (err == 0) err = StringMap_put(parameters, OAUTH_CALLBACK, encodedCallback);
  Pal_Mem_free(encodedCallback);
  // A token left from an earlier dialogue must be gone before signing, because this first request
  // is made with the consumer credentials alone. If a later step fails, the old token is not
  // restored.
  if (err == 0) err = OAuthClient_setTokenWithSecret(client, nullptr, nullptr);
  if (err != 0) {
    StringMap_destroy(&parameters);
    return err;
  }
  err = OAuthServer_retrieveToken(server, client, server->requestTokenUrl, parameters);
  // No cleanup of parameters here: OAuthServer_retrieveToken has already disposed of the map.
  if (err != 0) return err;
  const char *confirmed = OAuthServer_getResponseParameter(server, "oauth_callback_confirmed");
  // Only the exact text "true" counts. The result decides the form of the authorization URL below
  // and whether OAuthServer_retrieveAccessToken sends a verifier.
  server->oauth10a = confirmed != nullptr && strcmp(confirmed, "true") == 0;
  // Must follow the comparison, since confirmed points into this map.
  StringMap_remove(server->responseParameters, "oauth_callback_confirmed");
  // Token and callback are encoded; ordinary tokens are left as they are.
  char *token = escaped(OAuthClient_getToken(client));
  char *callback = escaped(callbackUrl);
  char *out = nullptr;
  if (token != nullptr && callback != nullptr) {
    // A provider that confirmed the callback already has it from the signed request, so the user's
    // URL carries only the token. An older one has to be given the callback in that URL as well.
    out = server->oauth10a
              ? OAuth_addQueryParameters1(server->authorizationUrl, OAUTH_TOKEN, token)
              : OAuth_addQueryParameters2(server->authorizationUrl, OAUTH_TOKEN, token, OAUTH_CALLBACK, callback);
  }
  Pal_Mem_free(token);
  Pal_Mem_free(callback);
  if (out == nullptr) return 1;
  *authorizationUrl = out;
  return 0;
}

int OAuthServer_retrieveAccessToken(OAuthServer *server, OAuthClient *client, const char *verifier) {
  // The request token and its secret must be in the client already, normally from
  // OAuthServer_retrieveRequestToken, because they sign this exchange. On success the access token
  // replaces them.
  if (server == nullptr || client == nullptr || OAuthClient_getToken(client) == nullptr ||
      OAuthClient_getTokenSecret(client) == nullptr)
    return 1;
  StringMap *parameters = nullptr;
  // Without a confirmed callback the verifier is ignored without an error, and the request goes
  // out with no extra parameters.
  if (verifier != nullptr && server->oauth10a) {
    parameters = StringMap_create();
    if (parameters == nullptr) return Error_OutOfMemory;
    char *encoded = nullptr;
    int err = OAuth_encode(verifier, &encoded);
    if (err == 0) err = StringMap_put(parameters, OAUTH_VERIFIER, encoded);
    Pal_Mem_free(encoded);
    if (err != 0) {
      StringMap_destroy(&parameters);
      return err;
    }
  }
  return OAuthServer_retrieveToken(server, client, server->accessTokenUrl, parameters);
}
