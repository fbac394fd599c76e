// OAuth 1.0 signing of outgoing requests.
//
// OAuthClient holds one application's credentials and signs a request:
// mode 0 with HMAC-SHA1, mode 1 not at all (it only reports whether a
// consumer key is set), mode 2 by adding a fixed header text (the "key").
// OAuthMessageSigner computes a signature from the base string and key;
// OAuthSigningStrategy writes it into the request, as an Authorization
// header (kind 0) or as query parameters (kind 1). OAuthSigner is the
// engine-wide table from host names ("host", "host:port" or "*.domain") to
// clients that the HTTP client consults for every request; only https
// requests are signed, so no signature or token travels in clear.
#pragma once

#include "libraries/platform/alien_types.h"
#include "libraries/strings/containers/stringmap.h"

struct Url;
struct PercentageEscaper;

enum { OAuthClient_Sign = 0, OAuthClient_NoSigning = 1, OAuthClient_FixedHeader = 2 };
enum { OAuthMessageSigner_RsaSha1 = 0, OAuthMessageSigner_HmacSha1 = 1 };
enum { OAuthSigningStrategy_Header = 0, OAuthSigningStrategy_Query = 1 };

typedef struct OAuthMessageSigner {
  char *clientSecret;
  char *tokenSecret;
  int method;
} OAuthMessageSigner;

typedef struct OAuthSigningStrategy {
  Kelda_Context *ctx;
  int kind;
} OAuthSigningStrategy;

typedef struct OAuthClient {
  int references;
  int mode;
  Kelda_Context *ctx;
  char *consumerKey;
  char *consumerSecret;
  char *token;
  OAuthMessageSigner *signer;
  OAuthSigningStrategy *strategy;
  struct PercentageEscaper *escaper;
  StringMap *additionalParameters;
  StringMap *requestParameters; // of the latest signing
} OAuthClient;

typedef struct OAuthSigner {
  Kelda_Context *ctx;
  struct Hashtable *hosts; // owned host text -> client (one reference each)
} OAuthSigner;

int OAuthClient_create(Kelda_Context *ctx, int mode, const char *key, const char *secret, OAuthClient **client);
void OAuthClient_addReference(OAuthClient *client);
// Drops a reference; the last frees the client. *client is nulled.
void OAuthClient_destroy(OAuthClient **client);
const char *OAuthClient_getToken(const OAuthClient *client);
const char *OAuthClient_getClientKey(const OAuthClient *client);
const char *OAuthClient_getClientSecret(const OAuthClient *client);
const char *OAuthClient_getTokenSecret(const OAuthClient *client);
StringMap *OAuthClient_getRequestParameters(const OAuthClient *client);
// Replaces the token (null clears it) and the token secret. 0 or 1.
int OAuthClient_setTokenWithSecret(OAuthClient *client, const char *token, const char *secret);
// The client takes over the caller's reference to map.
void OAuthClient_setAdditionalParameters(OAuthClient *client, StringMap *map);
char *OAuthClient_generateNonce(OAuthClient *client);
char *OAuthClient_generateTimestamp(OAuthClient *client);
int OAuthClient_collectHeaderParameters(const struct Url *url, StringMap *map);
int OAuthClient_collectQueryParameters(OAuthClient *client, const struct Url *url, StringMap *map);
int OAuthClient_collectBodyParameters(const struct Url *url);
// Adds the signature (or the fixed header) to url. 0 or an error code.
int OAuthClient_signUrl(OAuthClient *client, struct Url *url);
// The text signed in query form, as a new text; null on failure.
char *OAuthClient_signUrlString(OAuthClient *client, const char *text);

int OAuthMessageSigner_create(int method, OAuthMessageSigner **signer);
void OAuthMessageSigner_destroy(OAuthMessageSigner **signer);
int OAuthMessageSigner_setClientSecret(OAuthMessageSigner *signer, const char *secret);
int OAuthMessageSigner_setTokenSecret(OAuthMessageSigner *signer, const char *secret);
const char *OAuthMessageSigner_getSecret(const OAuthMessageSigner *signer);
const char *OAuthMessageSigner_getTokenSecret(const OAuthMessageSigner *signer);
const char *OAuthMessageSigner_getSignatureMethod(const OAuthMessageSigner *signer);
// A new Base64 signature; the empty text for RSA-SHA1; null otherwise.
char *OAuthMessageSigner_sign(OAuthMessageSigner *signer, const struct Url *url, const StringMap *parameters);

int OAuthSigningStrategy_create(Kelda_Context *ctx, int kind, OAuthSigningStrategy **strategy);
void OAuthSigningStrategy_destroy(OAuthSigningStrategy **strategy);
int OAuthSigningStrategy_writeSignature(OAuthSigningStrategy *strategy, const char *signature, struct Url *url,
                                        const StringMap *parameters);

// 0 or 1. The signer is also installed in the engine context when its slot
// is empty.
int OAuthSigner_create(Kelda_Context *ctx, OAuthSigner **signer);
// Registers client for host (replacing any); a null client removes the
// host, and removing the last one destroys the signer. 0 or 1.
int OAuthSigner_setClient(OAuthSigner *signer, const char *host, OAuthClient *client);
// Signs an https request to a registered host that has no Authorization
// header yet; 0 or the client's error.
int OAuthSigner_signUrl(OAuthSigner *signer, struct Url *url);
void OAuthSigner_destroy(OAuthSigner **signer);
void OAuthSigner_finalise(Kelda_Context *ctx);
