// The cloud-storage authenticators; see dropbox_auth.h.
#include "libraries/network/cloud/dropbox_auth.h"

#include <string.h>

#include "libraries/files/file.h"
#include "libraries/files/file_path.h"
#include "libraries/files/url.h"
#include "libraries/network/cloud/cloud_test.h"
#include "libraries/network/cloud/json_parser.h"
#include "libraries/network/cloud/oauth_client.h"
#include "libraries/network/cloud/oauth_server.h"
#include "libraries/network/cloud/rest_utility.h"
#include "libraries/network/http_veneer.h"
#include "libraries/network/network_fss.h"
#include "libraries/network/network_slot.h"
#include "libraries/network/tcp.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/print/pal_number.h"

namespace {

const char *text(const StringMap *map, const char *key) {
  return map != nullptr ? (const char *)StringMap_get(map, key) : nullptr;
}

// Writes host and path of url only: its query may hold credentials.
void traceOpening(const Url *url) {
  uint16_t *host = nullptr, *path = nullptr;
  Url_splitAuthority(url, nullptr, nullptr, &host, nullptr);
  Url_extractSegment(url, Url_Path, &path);
  Debug_printf("opening %S%S\n", host, path);
  Pal_Mem_free(host);
  Pal_Mem_free(path);
}

// The token and secret of a reply's "body" go to the client (missing ones
// clear it). 1 when both were there.
int takeToken(OAuthClient *client, StringMap *reply) {
  StringMap *body = reply != nullptr ? StringMap_getMap(reply, "body") : nullptr;
  const char *token = text(body, "token");
  const char *secret = text(body, "secret");
  if (OAuthClient_setTokenWithSecret(client, token, secret) != 0) Error_setIgnoreErrOom();
  return token != nullptr && secret != nullptr;
}

void finish(TrustedAuthenticator_Request *r, int code, int failed) {
  r->active = 0;
  if (r->callback != nullptr) r->callback(r->data, code, failed);
}

} // namespace

/* ---- DropboxAuthenticator ---------------------------------------------------------- */

int DropboxAuthenticator_create(Kelda_Context *ctx, DropboxAuthenticator **auth) {
  *auth = (DropboxAuthenticator *)Pal_Mem_calloc(1, sizeof **auth);
  if (*auth == nullptr) return Error_OutOfMemory;
  (*auth)->ctx = ctx;
  return 0;
}

int DropboxAuthenticator_createFromMap(StringMap *map, Kelda_Context *ctx, DropboxAuthenticator **auth) {
  *auth = nullptr;
  if (map == nullptr) return Error_MissingArgument;
  DropboxAuthenticator *a = nullptr;
  int err = DropboxAuthenticator_create(ctx, &a);
  if (err != 0) return err;
  StringMap_addReference(map);
  a->config = map;
  a->consumerKey = text(map, "consumer_key");
  a->consumerSecret = text(map, "consumer_secret");
  a->requestTokenUrl = text(map, "request_token_url");
  a->accessTokenUrl = text(map, "access_token_url");
  a->authorizationUrl = text(map, "authorization_url");
  err = OAuthClient_create(ctx, OAuthClient_Sign, a->consumerKey, a->consumerSecret, &a->client);
  if (err == 0 && (a->requestTokenUrl == nullptr || a->accessTokenUrl == nullptr || a->authorizationUrl == nullptr))
    err = 1;
  if (err == 0)
    err = OAuthServer_create(ctx, nullptr, a->requestTokenUrl, a->accessTokenUrl, a->authorizationUrl, &a->server);
  if (err == 0 && StringMap_exists(map, "access_token_key"))
    err = OAuthClient_setTokenWithSecret(a->client, text(map, "access_token_key"), text(map, "access_token_secret"));
  if (err == 0) err = DropboxAuthenticator_linkToKelda(a);
  if (err != 0) {
    DropboxAuthenticator_destroy(&a);
    return err;
  }
  *auth = a;
  return 0;
}

void DropboxAuthenticator_destroy(DropboxAuthenticator **auth) {
  if (auth == nullptr || *auth == nullptr) return;
  DropboxAuthenticator *a = *auth;
  StringMap_destroy(&a->config);
  OAuthServer_destroy(&a->server);
  OAuthClient_destroy(&a->client);
  Pal_Mem_free(a);
  *auth = nullptr;
}

const char *DropboxAuthenticator_getTokenKey(const DropboxAuthenticator *auth) {
  const char *t = auth != nullptr && auth->client != nullptr ? OAuthClient_getToken(auth->client) : nullptr;
  return t != nullptr ? t : "";
}

const char *DropboxAuthenticator_getTokenSecret(const DropboxAuthenticator *auth) {
  const char *t = auth != nullptr && auth->client != nullptr ? OAuthClient_getTokenSecret(auth->client) : nullptr;
  return t != nullptr ? t : "";
}

int DropboxAuthenticator_signUrl(DropboxAuthenticator *auth, Url *url) {
  if (auth == nullptr) return 1;
  return OAuthClient_signUrl(auth->client, url);
}

int DropboxAuthenticator_signUrlWithTempClient(DropboxAuthenticator *auth, Url *url) {
  if (auth == nullptr) return 1;
  OAuthClient *temp = nullptr;
  int err = OAuthClient_create(auth->ctx, OAuthClient_Sign, auth->consumerKey, auth->consumerSecret, &temp);
  if (err == 0 && auth->client != nullptr && OAuthClient_getToken(auth->client) != nullptr)
    err = OAuthClient_setTokenWithSecret(temp, OAuthClient_getToken(auth->client),
                                         OAuthClient_getTokenSecret(auth->client));
  if (err == 0) err = OAuthClient_signUrl(temp, url);
  OAuthClient_destroy(&temp);
  return err;
}

char *DropboxAuthenticator_retrieveRequestToken(DropboxAuthenticator *auth, const char *callbackUrl) {
  if (auth == nullptr || auth->server == nullptr) return nullptr;
  char *out = nullptr;
  int err = OAuthServer_retrieveRequestToken(auth->server, auth->client, callbackUrl, &out);
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
  return out;
}

int DropboxAuthenticator_retrieveAccessToken(DropboxAuthenticator *auth, const char *verifier) {
  if (auth == nullptr || auth->server == nullptr) return 1;
  return OAuthServer_retrieveAccessToken(auth->server, auth->client, verifier);
}

int DropboxAuthenticator_loadConfigFromString(const char *configText, StringMap **map) {
  *map = nullptr;
  JSONParser *parser = nullptr;
  int err = JSONParser_create(&parser);
  if (err == 0) err = JSONParser_parse(parser, configText, map);
  JSONParser_destroy(&parser);
  return err;
}

int DropboxAuthenticator_loadConfigFromFile(File *file, StringMap **map) {
  *map = nullptr;
  String_Buffer b;
  String_Buffer_initialise(&b);
  int err = RESTUtility_readIntoBuffer(file, &b);
  char *all = nullptr;
  if (err == 0) err = String_Buffer_claim(&b, &all);
  String_Buffer_free(&b);
  if (err == 0) err = DropboxAuthenticator_loadConfigFromString(all != nullptr ? all : "", map);
  Pal_Mem_free(all);
  return err;
}

int DropboxAuthenticator_linkToKelda(DropboxAuthenticator *auth) {
  if (auth == nullptr || auth->client == nullptr) return Error_MissingArgument;
  Kelda_Context *ctx = auth->ctx;
  OAuthSigner *signer = ctx != nullptr ? Network_slot(ctx)->oauthSigner : nullptr;
  if (signer == nullptr) {
    int err = OAuthSigner_create(ctx, &signer);
    if (err != 0) return err;
  }
  int err = 0;
  const int hosts[] = {FilePath_Host_StorageContent, FilePath_Host_StorageApi};
  for (int which : hosts) {
    char *host = FilePath_serviceHost(ctx, which);
    err = host != nullptr ? OAuthSigner_setClient(signer, host, auth->client) : Error_OutOfMemory;
    Pal_Mem_free(host);
    if (err != 0) break;
  }
  return err;
}

/* ---- TrustedAuthenticator ---------------------------------------------------------- */

int TrustedAuthenticator_create(StringMap *map, Kelda_Context *ctx, TrustedAuthenticator **trusted) {
  *trusted = nullptr;
  if (map == nullptr) return Error_MissingArgument;
  TrustedAuthenticator *t = (TrustedAuthenticator *)Pal_Mem_calloc(1, sizeof *t);
  if (t == nullptr) {
    StringMap_destroy(&map);
    return Error_OutOfMemory;
  }
  t->ctx = ctx;
  int err = DropboxAuthenticator_create(ctx, &t->authenticator);
  if (err != 0) {
    StringMap_destroy(&map);
    Pal_Mem_free(t);
    return err;
  }
  DropboxAuthenticator *a = t->authenticator;
  a->config = map; // the caller's reference
  a->consumerKey = text(map, "consumer_key");
  a->consumerSecret = text(map, "consumer_secret");
  err = OAuthClient_create(ctx, OAuthClient_Sign, a->consumerKey, a->consumerSecret, &a->client);
  t->server = text(map, "server");
  const char *port = text(map, "port");
  t->port = port != nullptr ? Pal_atoi(port) : 443;
  if (err == 0 && t->server == nullptr) err = 1;
  if (err == 0 && StringMap_exists(map, "access_token"))
    err = OAuthClient_setTokenWithSecret(a->client, text(map, "access_token"), text(map, "access_secret"));
  if (err == 0) err = DropboxAuthenticator_linkToKelda(a);
  if (err != 0) {
    TrustedAuthenticator_destroy(&t);
    return err;
  }
  *trusted = t;
  return 0;
}

DropboxAuthenticator *TrustedAuthenticator_base(TrustedAuthenticator *trusted) {
  if (trusted == nullptr) return nullptr;
  DropboxAuthenticator *a = trusted->authenticator;
  trusted->authenticator = nullptr;
  if (trusted->pending != nullptr) trusted->pending->authenticator = nullptr;
  return a;
}

void TrustedAuthenticator_destroy(TrustedAuthenticator **trusted) {
  if (trusted == nullptr || *trusted == nullptr) return;
  TrustedAuthenticator *t = *trusted;
  TrustedAuthenticator_Request *r = t->pending;
  if (r != nullptr) {
    if (r->file != nullptr) {
      int err = File_close(r->file);
      if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    }
    Pal_Mem_free(r->url);
    String_Buffer_free(&r->reply);
    Pal_Mem_free(r);
  }
  DropboxAuthenticator_destroy(&t->authenticator);
  Pal_Mem_free(t);
  *trusted = nullptr;
}

int TrustedAuthenticator_asyncCallback(void *request, uint32_t event, void *eventData) {
  auto *r = (TrustedAuthenticator_Request *)request;
  auto *record = (HttpFss_FetchEvent *)eventData;
  if (r == nullptr) return 0;
  switch (event) {
  case 1:
    String_Buffer_free(&r->reply);
    String_Buffer_initialise(&r->reply);
    return 1;
  case HttpFss_Event_Data: {
    if (record == nullptr || record->data == nullptr || record->count == 0) return 1;
    int err = RESTUtility_appendBytes(&r->reply, record->data, record->count);
    if (err == Error_OutOfMemory) {
      Error_setIgnoreErrOom();
      return err;
    }
    return 1;
  }
  case HttpFss_Event_Complete: {
    char *reply = nullptr;
    String_Buffer_claim(&r->reply, &reply);
    StringMap *map = nullptr;
    int err = RESTUtility_parseReply(200, nullptr, reply != nullptr ? reply : "", &map);
    if (err == 0 && map != nullptr && StringMap_exists(map, "body")) {
      OAuthClient *client = r->authenticator != nullptr ? r->authenticator->client : nullptr;
      if (client != nullptr) takeToken(client, map);
      finish(r, 0, 0);
    } else {
      // Not a token reply: the service's words may name the cause. A reply
      // that cannot be read is a failure, never a success.
      bool clock = reply != nullptr && strstr(reply, "This device's system time") != nullptr;
      finish(r, clock ? 4 : 0, 1);
    }
    StringMap_destroy(&map);
    Pal_Mem_free(reply);
    return 0;
  }
  case HttpFss_Event_Error: {
    int code = record != nullptr ? record->error : 0;
    if (code == Tcp_Err_CreateConnection) finish(r, 0, 2);
    else if (code == Tcp_Err_ReceiveTimeout) finish(r, 3, 1);
    else if (code == Http_Err_AuthNoChallenge) finish(r, 1, 1);
    else finish(r, 0, 1);
    return 0;
  }
  default: return 1;
  }
}

int TrustedAuthenticator_retrieveTrustedAccessToken(TrustedAuthenticator *trusted, const char *email,
                                                    const char *password, TrustedAuthenticator_Callback callback,
                                                    void *data, int *accepted) {
  if (accepted != nullptr) *accepted = 0;
  if (trusted == nullptr || trusted->authenticator == nullptr || email == nullptr || password == nullptr)
    return Error_MissingArgument;
  DropboxAuthenticator *a = trusted->authenticator;
  const char *parameters[] = {"email", email, "password", password, nullptr};
  char *path = nullptr;
  int err = RESTUtility_buildURL("/token", 0, parameters, &path);
  if (err != 0) return err;
  Url *url = nullptr;
  err = RESTUtility_buildFullURL("https", trusted->server, trusted->port, path, nullptr, &url);
  Pal_Mem_free(path);
  if (err != 0) return err;
  // A client without a token signs the call.
  OAuthClient *temp = nullptr;
  int signErr = OAuthClient_create(trusted->ctx, OAuthClient_Sign, a->consumerKey, a->consumerSecret, &temp);
  if (signErr == 0) signErr = OAuthClient_signUrl(temp, url);
  OAuthClient_destroy(&temp);
  if (accepted != nullptr) *accepted = 1;

  CloudTest *test = trusted->ctx != nullptr ? Network_slot(trusted->ctx)->cloudTest : nullptr;
  if (test != nullptr && signErr == 0) {
    StringMap *reply = nullptr;
    JSONParser *parser = nullptr;
    const char *canned = test->entries[CloudTest_TokenReply].text;
    if (JSONParser_create(&parser) == 0 && canned != nullptr) JSONParser_parse(parser, canned, &reply);
    JSONParser_destroy(&parser);
    const char *token = CloudTest_checkAndSet(test, CloudTest_AccessToken, text(reply, "token"));
    const char *secret = CloudTest_checkAndSet(test, CloudTest_AccessSecret, text(reply, "secret"));
    err = OAuthClient_setTokenWithSecret(a->client, token, secret);
    StringMap_destroy(&reply);
    Url_destroy(url);
    if (callback != nullptr) callback(data, 0, err != 0 ? 1 : 0);
    return err;
  }

  traceOpening(url);
  if (callback != nullptr) {
    TrustedAuthenticator_Request *r = (TrustedAuthenticator_Request *)Pal_Mem_calloc(1, sizeof *r);
    if (r == nullptr) {
      Url_destroy(url);
      return Error_OutOfMemory;
    }
    r->url = Url_toUtf8String(url, Url_All);
    r->callback = callback;
    r->data = data;
    r->authenticator = a;
    r->trusted = trusted;
    r->active = 1;
    String_Buffer_initialise(&r->reply);
    File_OpenRequest request;
    Fs_initialiseOpenData(url, (uint32_t)File_Mode_Read | (uint32_t)File_Request_Direct | (uint32_t)File_Request_NonBlocking, trusted->ctx,
                          &request);
    request.nonBlockCallback = TrustedAuthenticator_asyncCallback;
    request.nonBlockData = r;
    request.fetchValue = 2;
    request.entryFlag = 1;
    request.eventBits = 31;
    // The previous request, if any, is dropped first.
    if (trusted->pending != nullptr) {
      TrustedAuthenticator_Request *old = trusted->pending;
      trusted->pending = nullptr;
      if (old->file != nullptr) File_close(old->file);
      Pal_Mem_free(old->url);
      String_Buffer_free(&old->reply);
      Pal_Mem_free(old);
    }
    trusted->pending = r;
    err = File_openX(&r->file, &request);
    Url_destroy(url);
    return err;
  }
  if (signErr != 0) {
    Url_destroy(url);
    return signErr;
  }
  File *file = nullptr;
  err = File_open(url, File_Mode_Read, &file, nullptr, trusted->ctx);
  Url_destroy(url);
  if (err == Http_Err_AuthNoChallenge) {
    // A refusal without challenge: the credentials were not accepted.
    if (accepted != nullptr) *accepted = 0;
    return 0;
  }
  if (err != 0) return err;
  int status = 0;
  void *value = nullptr;
  err = File_getInfo(file, File_Info_HttpStatus, &value);
  if (err == 0 && value != nullptr) status = *(int *)value;
  if (err == 0 && (status == 401 || status == 404)) {
    if (accepted != nullptr) *accepted = 0;
  } else if (err == 0 && status != 200) {
    err = 1;
  }
  StringMap *map = nullptr;
  if (err == 0) err = RESTUtility_parseAsJSON(file, nullptr, &map);
  if (err == 0 && status == 200) takeToken(a->client, map);
  StringMap_destroy(&map);
  int closeErr = File_close(file);
  if (closeErr == Error_OutOfMemory) Error_setIgnoreErrOom();
  return err;
}
