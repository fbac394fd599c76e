// One OAuth 1.0 service provider and the token dialogue with it.
//
// OAuthServer holds the three endpoints (request token, access token, the
// web page where the user authorises) and runs the dialogue for an
// OAuthClient: a request token and the authorisation URL, then, after the
// user's authorisation, the access token. Both OAuth 1.0 and 1.0a
// (callback confirmation and verifier) are served. Token replies are form
// texts; their extra pairs are kept as the response parameters.
#pragma once

#include "libraries/platform/alien_types.h"
#include "libraries/strings/containers/stringmap.h"

struct File;
struct Url;
struct OAuthClient;

typedef struct OAuthServer {
  Kelda_Context *ctx;
  char *requestTokenUrl;
  char *accessTokenUrl;
  char *authorizationUrl;
  StringMap *responseParameters;
  StringMap *requestHeaders;
  int oauth10a;
} OAuthServer;

// 0 or 1; the second argument is not read.
int OAuthServer_create(Kelda_Context *ctx, void *spare, const char *requestTokenUrl, const char *accessTokenUrl,
                       const char *authorizationUrl, OAuthServer **server);
void OAuthServer_destroy(OAuthServer **server);
const char *OAuthServer_getRequestTokenEndpointUrl(const OAuthServer *server);
const char *OAuthServer_getAccessTokenEndpointUrl(const OAuthServer *server);
const char *OAuthServer_getAuthorizationWebsiteUrl(const OAuthServer *server);
StringMap *OAuthServer_getRequestHeaders(const OAuthServer *server);
int OAuthServer_setRequestHeader(OAuthServer *server, const char *name, const char *value);
StringMap *OAuthServer_getResponseParameters(const OAuthServer *server);
// The server takes over the caller's reference to map.
void OAuthServer_setResponseParameters(OAuthServer *server, StringMap *map);
const char *OAuthServer_getResponseParameter(const OAuthServer *server, const char *name);
int OAuthServer_isOAuth10a(const OAuthServer *server);
void OAuthServer_setOAuth10a(OAuthServer *server, int on);

// 0, or 1 when the text is not a URL.
int OAuthServer_createRequest(OAuthServer *server, const char *urlText, struct Url **url);
int OAuthServer_sendRequest(OAuthServer *server, const struct Url *url, struct File **file);
int OAuthServer_closeConnection(OAuthServer *server, const struct Url *url, struct File *file);

// The request-token step: *authorizationUrl is a new text with the token
// (and, for an OAuth 1.0 server, the callback) added, each encoded. A failed
// step returns its error and no URL.
int OAuthServer_retrieveRequestToken(OAuthServer *server, struct OAuthClient *client, const char *callbackUrl,
                                     char **authorizationUrl);
// The access-token step; the client's token becomes the access token.
int OAuthServer_retrieveAccessToken(OAuthServer *server, struct OAuthClient *client, const char *verifier);
// The common step: signs a request to endpointUrl with the client (and the
// extra parameters, whose reference the client takes) and reads the token
// and secret of the reply into the client. 0 or an error code.
int OAuthServer_retrieveToken(OAuthServer *server, struct OAuthClient *client, const char *endpointUrl,
                              StringMap *parameters);
// Reads the body of a failed reply and writes it to the debug output; 1, or
// the error of the read.
int OAuthServer_handleUnexpectedResponse(OAuthServer *server, int status, struct File *file);
