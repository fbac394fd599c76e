// The HTTP/1.1 client: one request object per exchange, written directly,
// through a proxy or through a CONNECT tunnel over a pooled connection
// (tcp_cache.h), and its response read back: status and headers, the
// keep-alive verdict, chunked and gzip bodies, ranges, redirects and the
// answers to Basic and Digest challenges. The shared record (one per engine
// context, Network_slot(ctx)->httpVeneer) holds the accepted TLS hosts, the
// server database, the credentials that worked and the engine-wide switches.
//
// Values written to the wire are refused (808) before anything is sent when
// they hold CR, LF or NUL; credentials never reach the debug output. With a
// cookie store (cookies.h) every answer's Set-Cookie values go to it and
// each request carries the Cookie line it gives for the address.
//
// A redirect of a POST is followed only when the host confirms it (307 and
// 308 keep the method and body, the others become a GET); a Location whose
// address does not parse ends the exchange with 836, and an answer whose
// Content-Length values differ with 808.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/network/tcp_cache.h"
#include "libraries/platform/thread/pal_thread.h"

struct Url;
struct Http_ServerDb;
typedef struct HttpVeneerRequest HttpVeneerRequest;
typedef struct HttpVeneerState HttpVeneerState;
typedef struct HttpCredentials HttpCredentials;

// Codes of the HTTP client (the file system's block).
enum {
  Http_Err_NoReason = 771,
  Http_Err_BadArgument = 775,
  Http_Err_Disabled = 780,         // KELDA_DISABLEHTTP, or a scheme neither http nor https
  Http_Err_NoHost = 806,
  Http_Err_Protocol = 808,         // the answer or a value to send cannot be used
  Http_Err_AuthNoChallenge = 822,
  Http_Err_CertCancelled = 823,
  Http_Err_Missing = 824,
  Http_Err_HttpsDisabled = 825,
  Http_Err_Offline = 827,
  Http_Err_Redirected = 828,       // redirect followed on a managed connection: send again
  Http_Err_NotModified = 829,      // read after 304 or 412
  Http_Err_Dropped = 830,
  Http_Err_ConnectionFailed = 831,
  Http_Err_TunnelRefused = 832,
  Http_Err_AuthRetry = 833,        // credentials found on a managed connection: send again
  Http_Err_GzipTrailing = 834,
  Http_Err_TooManyRedirects = 835, // [too large]
  Http_Err_RedirectRefused = 836,
  Http_Err_RequestTooLong = 837,
  Http_Err_BodyTooLarge = 838, // [too large]
  Http_Err_ShortHeaderText = 840
};

// Connection events handed to a request's connection handler.
enum { HttpVeneer_ConnChanged = 0, HttpVeneer_ConnClosing = 1 };
struct HttpVeneer_ConnEvent {
  Kelda_Context *ctx;
  TcpBuffer *connection;
  void *data;
};
typedef int (*HttpVeneer_ConnHandler)(struct HttpVeneer_ConnEvent *event, int kind);

// Certificate details: the TLS status texts and times (seconds since
// 1970) of the connection, laid out as the file layer's security record.
struct HttpVeneer_CertInfo {
  uint16_t *subject;
  uint16_t *subjectCommonName;
  uint16_t *issuer;
  uint16_t *issuerCommonName;
  uint32_t unused;
  uint32_t notBefore;
  uint32_t notAfter;
};

// Every exchange (connecting, the request, the answer to its last byte,
// redirects and retries included) ends within "Quarel_HTTP_deadline"
// seconds (default Http_DefaultDeadline, 0 none): an answer still coming
// then fails with the receive timeout. Each wait for the peer is bounded
// as well by the TCP layer's send and receive timers (the idle timeout).
// While the exchange is open its answer must come at least as fast as a
// floor: "Quarel_HTTP_floorBytes" (default Http_DefaultFloorBytes) in each
// "Quarel_HTTP_floorSeconds" (default Http_DefaultFloorSeconds, 0 none), or
// the read fails with Tcp_Err_TooSlow once a window ends short.
enum { Http_DefaultDeadline = 300, Http_DefaultFloorBytes = 1024, Http_DefaultFloorSeconds = 30 };

// ---- The shared record.
int HttpVeneer_initialise(Kelda_Context *ctx);
void HttpVeneer_finalise(Kelda_Context *ctx);
int Fs_HttpFss_disableHttps(Kelda_Context *ctx);
int Fs_HttpFss_enableEnumeration(Kelda_Context *ctx);
// Text written into every later request (without a final line end); 840
// for a text shorter than 3 bytes, 808 for one holding NUL or a bare line end.
int Fs_HttpFss_setPersistentHeaderValues(Kelda_Context *ctx, const char *text);
// The largest body drained to keep a connection (0: any length; 1..999
// count as 1000).
void HttpVeneer_setDrainLimit(Kelda_Context *ctx, int limit);
void HttpVeneer_setRecordServerProperties(Kelda_Context *ctx, int on);
// The Digest client nonce of every later challenge: null returns to a
// random one per challenge (for tests that compare with a known answer).
void HttpVeneer_setTestClientNonce(Kelda_Context *ctx, const char *cnonce);

// ---- Requests.
// flags: bit 0x80 HEAD. *granted gets the mode granted. 780 when
// KELDA_DISABLEHTTP exists; the URL is the caller's and must outlive req.
int HttpVeneer_open(HttpVeneerRequest **req, struct Url *url, uint32_t flags, uint32_t *granted,
                    Kelda_Context *ctx);
// As open, with If-Modified-Since (-1 none) and If-None-Match; waits for the
// headers and reports in *met whether the conditions were met.
int HttpVeneer_openConditional(HttpVeneerRequest **req, struct Url *url, uint32_t flags, uint32_t *granted,
                               Kelda_Context *ctx, int64_t time, const char *etag, int *met);
int HttpVeneer_close(HttpVeneerRequest *req);
int HttpVeneer_sendRequest(HttpVeneerRequest *req, int readSize);
int HttpVeneer_connect(HttpVeneerRequest *req, int forceNew);
void HttpVeneer_setConnection(HttpVeneerRequest *req, TcpBuffer *conn);
void HttpVeneer_setConnectionHandler(HttpVeneerRequest *req, HttpVeneer_ConnHandler fn, void *data);
void HttpVeneer_setCondition(HttpVeneerRequest *req, int64_t time, const char *etag);
void HttpVeneer_destroyConnection(HttpVeneerRequest *req);
void HttpVeneer_connRelease(HttpVeneerRequest *req);
int HttpVeneer_getHostDetails(HttpVeneerRequest *req, const char **host, int *port, int *tls);
const char *HttpVeneer_getProxyHost(HttpVeneerRequest *req);
int HttpVeneer_isProxied(HttpVeneerRequest *req);
int HttpVeneer_isPOST(HttpVeneerRequest *req);
int HttpVeneer_getContentLength(HttpVeneerRequest *req, int64_t *length);
int HttpVeneer_prepareConnection(Kelda_Context *ctx);
int HttpVeneer_write(HttpVeneerRequest *req, const void *data, size_t length);
int HttpVeneer_tell(HttpVeneerRequest *req, int64_t *pos);
int HttpVeneer_seek(HttpVeneerRequest *req, int64_t pos);
// Item 2048: partial window (value's first word); 1024: forget every
// stored credential; 4096: the byte ranges to read (an HttpVeneer_RangeList,
// copied; null drops the list). With a list the body is the bytes of its
// ranges one after another, asked for in one request with several ranges
// and read from a multipart/byteranges answer, a single range or a whole
// body, whichever the server sends; the end comes after the last range.
// 775 for a list with more than HttpVeneer_MaxRanges ranges, an empty or
// negative range or one past 2^62. Others are ignored.
int HttpVeneer_setInfo(HttpVeneerRequest *req, int item, void *value);
enum { HttpVeneer_MaxRanges = 256 };
struct HttpVeneer_Range {
  int64_t offset;
  int64_t length;
};
struct HttpVeneer_RangeList {
  int count;
  const struct HttpVeneer_Range *ranges;
};
uint16_t *HttpVeneer_createHostPortKey(const char *host, int port);
int HttpVeneer_setServerProperties(Kelda_Context *ctx, const uint32_t props[2], const char *host, int port);
int HttpVeneer_getServerProperties(Kelda_Context *ctx, const char *host, int port, uint32_t props[2]);

// ---- Responses.
// Reads up to *length body bytes into dst; *length gets the count
// delivered (0 at the end); *rawCount (optional) the bytes taken from the
// connection.
int HttpVeneer_read(HttpVeneerRequest *req, void *dst, size_t *length, size_t *rawCount);
int HttpVeneer_getConditionsMet(HttpVeneerRequest *req, int *met);
// Length is set only when known and not decoded from gzip; texts are new
// (the caller frees them); lastModified -1 when absent.
int HttpVeneer_getInfo(HttpVeneerRequest *req, int64_t *length, uint16_t **mimeType, uint16_t **charset,
                       uint16_t **fileName, int64_t *lastModified, char **etag, int *status);
// The name includes its colon; *value a new text or null.
int HttpVeneer_getHeader(HttpVeneerRequest *req, const char *name, char **value);
int HttpVeneer_getAllHeaders(HttpVeneerRequest *req, char **text);
int HttpVeneer_getStatusText(HttpVeneerRequest *req, char **text);
// State 0 plain, 1 secure, 2 secure with a problem; details optional,
// allocated when *details is null.
int HttpVeneer_getCertInfo(HttpVeneerRequest *req, int *state, struct HttpVeneer_CertInfo **details);
void HttpVeneer_freeCertInfo(struct HttpVeneer_CertInfo *details);
int HttpVeneer_readHeaders(HttpVeneerRequest *req, int *retry);
int HttpVeneer_readData(HttpVeneerRequest *req, unsigned char *dst, size_t want, size_t *delivered,
                        size_t *rawCount);
int HttpVeneer_suckData(HttpVeneerRequest *req);
int HttpVeneer_notifyManagedConnection(HttpVeneerRequest *req, int event);

// What the last response said about itself: its status, whether the
// request carried an authorisation line or the answer was private or
// no-store (then nothing of it may be stored), and, after 828, the address
// redirected from (the request keeps it) and the redirect status.
int HttpVeneer_getStatus(HttpVeneerRequest *req);
int HttpVeneer_isPrivate(HttpVeneerRequest *req);
int HttpVeneer_isComplete(HttpVeneerRequest *req);
const struct Url *HttpVeneer_getRedirectFrom(HttpVeneerRequest *req, int *status);
// Treats the request as already written (a reader of canned answers).
void HttpVeneer_markRequestWritten(HttpVeneerRequest *req);
int HttpVeneer_getRetryCount(HttpVeneerRequest *req);
// Counts one more try of the request (its next connection is a new one,
// never a pooled one); the new count.
int HttpVeneer_addRetry(HttpVeneerRequest *req);

// ---- Credentials.
// The credentials that worked for the URL's scheme, host and port
// (new copies, null when none). 16 for a null argument.
int HttpAuth_getCredentialsForUrl(Kelda_Context *ctx, const char *url, char **user, char **password, char **realm,
                                  char **clientNonce);

// ---- The user question for a name and password.
// Sent as an authentication event (Event_Type_Authentication) whose data is
// {kind 2, question}. The handler reads the defaults offered (user and
// password, 16-bit, from the stored credentials or the ones that failed),
// puts its answers there (freeing what they replace, Pal_Mem blocks), sets
// remember when they are to be kept for later sessions, and calls proceed
// or cancel. A question no handler answers is cancelled. A handler that
// answers later (from another thread) claims a reference and sets answer to
// 1 (taken) before the event goes: the question then lives until proceed or
// cancel has run and the reference is released.
typedef struct HttpAuthRequest HttpAuthRequest;
struct HttpAuthRequest {
  void (*proceed)(HttpAuthRequest *question);
  void (*cancel)(HttpAuthRequest *question);
  void *reserved;
  void (*addRef)(HttpAuthRequest *question);
  void (*releaseRef)(HttpAuthRequest *question);
  int remember;
  uint16_t **userAnswer;     // &user
  uint16_t **passwordAnswer; // &password
  char *realm;               // as received, quotes included
  char *host;
  uint16_t *message, *subject, *subjectCommonName, *issuer, *issuerCommonName, *dnsNames;
  int64_t notBefore, notAfter;
  HttpAuthRequest *self;
  int digest;
  char *url;
  int answer; // 2 proceed, 3 cancel
  Pal_Thread_Semaphore answered;
  uint16_t *user;
  uint16_t *password;
  int references;
  Pal_Thread_Mutex mutex;
};
// A question with one reference (1 out of memory).
int httpVeneer_Auth_create(Kelda_Context *ctx, HttpAuthRequest **question);
void httpVeneer_Auth_proceed(HttpAuthRequest *question);
void httpVeneer_Auth_cancel(HttpAuthRequest *question);
void httpVeneer_Auth_addRef(HttpAuthRequest *question);
void httpVeneer_Auth_releaseRef(HttpAuthRequest *question);

// The stored credentials of later sessions: name and password per server
// (scheme, host and port, as "scheme://host:port") and realm, kept in the
// "Authentication" setting encrypted, never as clear text. lookupOnly:
// *user and *password get new copies (null when none). Otherwise the
// record of host and realm is replaced by {*user, *password}, or removed
// when *user is null; a null host forgets every record.
int httpVeneer_handleStored(Kelda_Context *ctx, const char *host, const char *realm, int realmLength, char **user,
                            char **password, int lookupOnly);
