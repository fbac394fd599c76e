// The cloud-storage service's authenticators.
//
// DropboxAuthenticator binds a configuration map to an OAuth client and an
// OAuth server and registers the client with the engine's request signer
// for the service's content and API hosts, so that every https request to
// them is signed. TrustedAuthenticator obtains an access token from the
// user's e-mail address and password through the service's token call
// (/0/token), synchronously or through an asynchronous open whose events
// end in the caller's callback (data, code, failed):
//   code 0 no particular cause, 1 a 401/407 without challenge, 3 receive
//   timeout, 4 the service refused the device's clock;
//   failed 0 success, 1 failure, 2 the connection could not be made.
// Neither the password nor any token or secret is written to the debug
// output.
#pragma once

#include "libraries/platform/alien_types.h"
#include "libraries/strings/containers/stringmap.h"
#include "libraries/strings/text/string_buffer.h"

struct File;
struct Url;
struct OAuthClient;
struct OAuthServer;

typedef struct DropboxAuthenticator {
  Kelda_Context *ctx; // first member: the REST utility reads it
  const char *consumerKey;
  const char *consumerSecret;
  const char *requestTokenUrl;
  const char *accessTokenUrl;
  const char *authorizationUrl;
  struct OAuthClient *client;
  struct OAuthServer *server;
  StringMap *config; // one reference
} DropboxAuthenticator;

typedef void (*TrustedAuthenticator_Callback)(void *data, int code, int failed);

typedef struct TrustedAuthenticator_Request {
  char *url;
  struct File *file;
  TrustedAuthenticator_Callback callback;
  void *data;
  DropboxAuthenticator *authenticator;
  struct TrustedAuthenticator *trusted;
  String_Buffer reply;
  int active;
} TrustedAuthenticator_Request;

typedef struct TrustedAuthenticator {
  DropboxAuthenticator *authenticator;
  Kelda_Context *ctx;
  const char *server;
  int port;
  TrustedAuthenticator_Request *pending;
} TrustedAuthenticator;

int DropboxAuthenticator_create(Kelda_Context *ctx, DropboxAuthenticator **auth);
// Keeps a reference to map; 0 or an error code (the partial authenticator
// is destroyed).
int DropboxAuthenticator_createFromMap(StringMap *map, Kelda_Context *ctx, DropboxAuthenticator **auth);
void DropboxAuthenticator_destroy(DropboxAuthenticator **auth);
// The empty text for a null authenticator or a missing value.
const char *DropboxAuthenticator_getTokenKey(const DropboxAuthenticator *auth);
const char *DropboxAuthenticator_getTokenSecret(const DropboxAuthenticator *auth);
int DropboxAuthenticator_signUrl(DropboxAuthenticator *auth, struct Url *url);
int DropboxAuthenticator_signUrlWithTempClient(DropboxAuthenticator *auth, struct Url *url);
// A new authorisation URL text, or null on failure.
char *DropboxAuthenticator_retrieveRequestToken(DropboxAuthenticator *auth, const char *callbackUrl);
int DropboxAuthenticator_retrieveAccessToken(DropboxAuthenticator *auth, const char *verifier);
int DropboxAuthenticator_loadConfigFromString(const char *text, StringMap **map);
int DropboxAuthenticator_loadConfigFromFile(struct File *file, StringMap **map);
int DropboxAuthenticator_linkToKelda(DropboxAuthenticator *auth);

// Takes over the caller's reference to map (dropped on failure).
int TrustedAuthenticator_create(StringMap *map, Kelda_Context *ctx, TrustedAuthenticator **trusted);
// Hands the authenticator to the caller, who then owns it.
DropboxAuthenticator *TrustedAuthenticator_base(TrustedAuthenticator *trusted);
int TrustedAuthenticator_retrieveTrustedAccessToken(TrustedAuthenticator *trusted, const char *email,
                                                    const char *password, TrustedAuthenticator_Callback callback,
                                                    void *data, int *accepted);
// The file API's event callback of the asynchronous request.
int TrustedAuthenticator_asyncCallback(void *request, uint32_t event, void *eventData);
void TrustedAuthenticator_destroy(TrustedAuthenticator **trusted);
