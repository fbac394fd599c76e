// The HTTP client's records and the helpers its three units share (request
// writing, response reading, authentication). Not for other modules.
#pragma once

#include "libraries/network/http_veneer.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/streams/zlib_glue.h"

struct Url;

enum {
  Http_HeaderCount = 18,
  Http_MaxHeaderBlock = 64 * 1024,
  Http_MaxInformational = 5,
  Http_MaxTunnelRounds = 3,
  Http_AuthServer = 1,
  Http_AuthProxy = 2
};

// Known header names, by index.
enum {
  Hdr_Date = 0, Hdr_Expires, Hdr_Age, Hdr_CacheControl, Hdr_Pragma, Hdr_Location, Hdr_ContentDisposition,
  Hdr_ContentLength, Hdr_ContentRange, Hdr_ContentEncoding, Hdr_ContentType, Hdr_TransferEncoding,
  Hdr_LastModified, Hdr_ETag, Hdr_WwwAuthenticate, Hdr_Refresh, Hdr_XImage, Hdr_ProxyAuthenticate
};

struct HttpAcceptedHost {
  int port;
  char *host;
  int withProblems;
  HttpAcceptedHost *next;
};

struct HttpVeneerState {
  uint32_t nonceCounter;
  uint32_t credentialCounter;
  Pal_Thread_Mutex lockA; // accepted hosts, server database
  Pal_Thread_Mutex lockB; // credential lists, nonce counter
  HttpAcceptedHost *accepted;
  HttpCredentials *live;
  HttpCredentials *retired;
  char *persistentHeaders;
  int lockAReady, lockBReady;
  int httpsEnabled;
  int enumerationEnabled;
  int recordServerProperties;
  struct Http_ServerDb *serverDb;
  int drainLimit;
  char *testClientNonce;
  int eventHandlerRegistered;
  struct Event_Context *handlerEvents; // where the default question handler is registered
};

struct HttpCredentials {
  int digest;
  int proxy;
  char *challenge;          // own copy of the challenge text after the scheme word
  int challengeLength;
  char *user;
  char *password;
  char *host;               // origin (server) or proxy host
  int port;
  int secure;               // obtained over TLS: never sent on a plain connection
  char *pathPrefix;         // server: the request path up to its last "/"
  const char *algorithm;    // "MD5", "MD5-sess" or null
  const char *qop;          // "auth", "auth-int" or null
  char clientNonce[33];
  int realmParam, realmParamLen; // "realm=..." as received
  int realmValue, realmValueLen; // the value, quotes included
  int nonceParam, nonceParamLen;
  int nonceValue, nonceValueLen; // without the quotes
  int opaqueParam, opaqueParamLen;
  uint32_t sequence;
  int references;
  int live;
  int stale;
  int asked;    // given by the user in answer to a question
  int remember; // to be kept in the stored credentials
  HttpCredentials *next;
};

struct HttpVeneerRequest {
  Kelda_Context *ctx;
  struct Url *url;
  char *user;
  char *password;
  char *host;
  int port;
  char *path;
  char *userAgent;
  unsigned char *body;
  uint32_t bodyLength;
  char *customHeaders;
  char *referer;
  TcpBuffer *conn;
  int64_t contentLength;
  int64_t serverPos;
  int64_t readPos;
  int64_t responseStart;
  int rangeAllowed;
  int sentByCaller;
  int connSupplied;
  int head;
  int headersComplete;
  int headersProcessed; // status, verdict and length taken from the complete headers
  char *headerBuf;
  int headerLen;
  int headerCap;
  int isPost;
  int verdict; // 0 none, 1 close, 2 keep-alive
  int minor;
  int status;
  int retry;
  int scanLen;
  int headerPos[Http_HeaderCount]; // offset of each known name, -1 absent
  int chunked;
  int64_t chunkRemain;
  int readingChunkSize;
  int lastChunk;
  int endOfData;
  int chunkDataDone; // a chunk's data was read: its line end comes next
  int proxied;
  int tls;
  int requestWritten;
  int inExchange;   // a request went out and its answer is still this request's
  int exchangeDone; // that answer has been dropped: only a read asks the server again
  int partialWindow;
  int boundedRange;
  int tlsAccepted;
  char *proxyHost;
  int proxyPort;
  int redirectCount;
  HttpVeneer_ConnHandler handler;
  void *handlerData;
  ZLib_InflateState *inflater;
  unsigned char zbuf[512];
  int zfill;
  int gzipDone;
  int64_t gzipLeftover; // bytes that followed the gzip stream in the buffer
  HttpCredentials *serverCreds;
  HttpCredentials *proxyCreds;
  int64_t ifModifiedSince;
  const char *etag;
  int conditionsMet;
  TcpSslStatus *ssl;
  int pendingRedirect;
  int certMode;
  int sendKeepAlive;
  uint32_t acceptPreference;
  int notifyActivity;
  int lastLevel;
  int informational;   // 1xx answers in a row
  int after100;
  int authorised;      // the request carried an authorisation line
  int privateAnswer;   // Cache-Control private or no-store
  struct Url *redirectFrom;
  int redirectStatus;
  // Byte ranges (HttpVeneer_setInfo 4096): the list, the range being read
  // and the bytes of it delivered; a multipart/byteranges answer's boundary
  // (the current part spans responseStart..contentLength); requests made.
  HttpVeneer_Range *ranges;
  int rangeCount;
  int rangeIndex;
  int64_t rangeDelivered;
  char *boundary;
  int multipart;
  int rangeRequests;
  // The exchange's deadline (Pal_ms_clock; 0 none), armed when the request
  // first goes out and open until its answer has been read to the end.
  uint32_t deadline;
  int deadlineOpen;
  // The floor under the answer's rate while the exchange is open
  // (milliseconds of its window, 0 none).
  uint32_t floorBytes, floorMs;
};

// ---- Shared helpers (http_request.cpp).
HttpVeneerState *httpVeneer_state(Kelda_Context *ctx);
char *httpVeneer_strdup(const char *text);
char *httpVeneer_strndup(const char *text, size_t length);
char *httpVeneer_utf8(const uint16_t *text);
uint16_t *httpVeneer_utf16(const char *text, size_t length);
// 1 when text holds CR, LF or NUL within length (or to its end when length < 0).
int httpVeneer_hasLineBreak(const char *text, int length);
int http_strcaseEQ(const char *a, const char *b);
int http_strncaseEQ(const char *a, const char *b, int n);
int httpVeneer_setupFromUrl(HttpVeneerRequest *req);
int httpVeneer_makeReadRequest(HttpVeneerRequest *req, int readSize);
void httpVeneer_notify(HttpVeneerRequest *req, int kind, intptr_t value, intptr_t fourth, int textSlot);
// Notification kind 0: the final status, and whether a body follows.
void sendStatusCode(HttpVeneerRequest *req);
// Notification kind 3: a redirect that cannot be followed (value 0 too
// many, 1 no Location, 2 not absolute, 3 neither http nor https).
void reportRedirectionError(HttpVeneerRequest *req, int value, int status);
// Notification kind 4: value 0 a scheme neither Basic nor Digest, 1 no
// challenge header.
void reportAuthenticationError(HttpVeneerRequest *req, int value);
void notifyNetworkActivity(HttpVeneerRequest *req, int level, int value);
// Starts the exchange's deadline ("Quarel_HTTP_deadline" seconds, 0 none)
// unless one is running, and bounds the connection held by it.
void httpVeneer_armDeadline(HttpVeneerRequest *req);
// Bounds the connection held by the deadline of the exchange under way.
void httpVeneer_applyDeadline(HttpVeneerRequest *req);

// A growable text buffer; append never leaves it unterminated.
struct HttpRequestBuffer {
  char *data;
  size_t capacity;
  size_t length;
  int error;
};
int httpVeneer_String_create(HttpRequestBuffer *buffer);
void httpVeneer_String_destroy(HttpRequestBuffer *buffer);
void httpVeneer_append(HttpRequestBuffer *buffer, const char *text, size_t length);
void httpVeneer_appendText(HttpRequestBuffer *buffer, const char *text);

// ---- Responses (http_response.cpp).
int header_scan(HttpVeneerRequest *req, int index);
int header_scanInt64(const char *text, int64_t *value);
// The line from offset read against format: its literal text (a blank
// stands for any blanks) then one "%d", a checked 64-bit decimal. The
// count of values read (0 or 1).
int header_scanInt(const char *text, int offset, const char *format, int64_t *value);
int scanLengthAndEncoding(HttpVeneerRequest *req, int status);
int httpVeneer_statusCode(const char *text, int length);
int httpParser_startWithEol(const char *text, int n);
int httpParser_startWithLWS(const char *text, int n);
void httpVeneer_killConnection(HttpVeneerRequest *req, int close);
void httpVeneer_resetHeaderBuffer(HttpVeneerRequest *req);
// Drops the byte-range list and any multipart state.
void httpVeneer_dropRanges(HttpVeneerRequest *req);
// The value of a known header: a pointer into the header text after the
// name, colon and blanks, and its length to the line end; null when absent.
const char *httpVeneer_headerValue(HttpVeneerRequest *req, int index, int *length);

// ---- Authentication (http_auth.cpp).
int httpVeneer_authorise(HttpVeneerRequest *req, HttpCredentials **slot, int kind);
// method 1 GET, 2 POST, 3 HEAD, 4 CONNECT.
void httpVeneer_writeAuthHeader(HttpVeneerRequest *req, HttpRequestBuffer *buffer, HttpCredentials *creds,
                                int method);
void httpVeneer_Creds_find(HttpVeneerRequest *req, const char *realm, int realmLength, int flags);
void httpVeneer_Creds_checkCredentials(HttpVeneerRequest *req);
void httpVeneer_Creds_store(HttpVeneerRequest *req, HttpCredentials *creds);
void httpVeneer_Creds_releaseRef(HttpVeneerRequest *req, HttpCredentials **slot);
void httpVeneer_Creds_destroy(HttpCredentials *creds);
void httpVeneer_Creds_forgetAll(HttpVeneerState *state);
// 16 bytes nobody can guess from outside (time, clock, a counter, an address).
void httpVeneer_randomBytes(unsigned char out[16]);
// The default handler of questions: cancels any nobody answered.
void httpVeneer_cancelAuth(Kelda_Context *ctx, struct Event *event, void *data, int *release);
// Whether credentials may go on this request (same scheme and port as
// where they were obtained).
int httpVeneer_Creds_usable(HttpVeneerRequest *req, const HttpCredentials *creds);
