// The host's TCP service on libcurl's easy interface in connect-only mode:
// curl connects (and for a secure connection does the TLS handshake with the
// peer's certificate and host name checked); the connection's own thread
// then moves raw bytes with curl's send and receive calls. TLS started on a
// plain connection (through a proxy's tunnel, say) runs OpenSSL on curl's
// socket, as verified as a secure create: bytes then move through it.
//
// A connection record is shared by the engine (from create until destroy)
// and by the connection's thread, and freed by whichever lets go last; the
// thread is never joined, so a destroy never waits, least of all under the
// host mutex. The thread touches the engine's request records only under
// the host mutex and only while the connection has not been destroyed;
// bytes move through buffers of the connection's own.
//
// libcurl and OpenSSL are loaded when the first connection is made, not
// when the process starts: loading and initialising them (and the
// libraries they pull in) costs every start tens of milliseconds that a
// viewer that never connects would spend for nothing.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <dlfcn.h>
#include <errno.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "apps/tablet-alien/src/alien_context.h"
#include "apps/tablet-alien/src/tablet_tcp.h"
#include "libraries/core/quarel_api.h"
#include "libraries/platform/alien_tcp.h"

struct AlienTcpConnection {
  CURL *curl;
  char *address;
  int port;
  int secure;
  pthread_t thread;
  sem_t semaphore;
  QuarelTcpRequest *pendingRequest; // under the host mutex
  std::atomic<unsigned char> destroyConnection;
  std::atomic<int> references; // the engine's (until destroy) and the thread's

  // The create request's notification, copied while the request is valid.
  QuarelTcpRequest *createRequest; // under the host mutex, null once destroyed

  // The job handed to the thread with the semaphore; the thread takes the
  // buffer over with the job. jobId tells a job's request from a later one.
  QuarelTcpRequestType jobType;
  unsigned char *jobBuffer;
  int jobLength;
  unsigned jobId;
  char *jobHost; // the name a TLS upgrade checks
  int moving;    // under the host mutex: the thread is working on a job

  // The connected socket (-1 until connected), and TLS started on a plain
  // connection: bytes then move through it instead of curl.
  std::atomic<int> socket;
  SSL *ssl;
  SSL_CTX *sslContext;
};

/* ---- settings ----------------------------------------------------------------- */

static std::atomic<int> connectTimeoutMs{30000};
static std::atomic<int> waitAttempts{60};
static std::atomic<int> waitMs{1000};
static pthread_mutex_t settingsLock = PTHREAD_MUTEX_INITIALIZER;
static std::string trustedCertificates;

void Tablet_Tcp_setTimeouts(int connectMs, int attempts, int attemptMs) {
  if (connectMs > 0) connectTimeoutMs = connectMs;
  if (attempts > 0) waitAttempts = attempts;
  if (attemptMs > 0) waitMs = attemptMs;
}

void Tablet_Tcp_setTrustedCertificates(const char *caFile) {
  pthread_mutex_lock(&settingsLock);
  trustedCertificates = caFile != nullptr ? caFile : "";
  pthread_mutex_unlock(&settingsLock);
}

/* ---- the libraries, loaded at the first connection ----------------------------------- */

// Every libcurl and OpenSSL function this file calls.
#define TCP_LIBRARY_FUNCTIONS(X)                                                                        \
  X(curl_global_init) X(curl_easy_init) X(curl_easy_cleanup) X(curl_easy_getinfo) X(curl_easy_perform)  \
  X(curl_easy_recv) X(curl_easy_send) X(curl_easy_setopt) X(curl_free) X(curl_url) X(curl_url_cleanup)  \
  X(curl_url_get) X(curl_url_set) X(ERR_clear_error) X(OPENSSL_thread_stop) X(SSL_CTX_ctrl)             \
  X(SSL_CTX_free) X(SSL_CTX_load_verify_locations) X(SSL_CTX_new) X(SSL_CTX_set_default_verify_paths)   \
  X(SSL_CTX_set_options) X(SSL_CTX_set_verify) X(SSL_connect) X(SSL_ctrl) X(SSL_free) X(SSL_get0_param) \
  X(SSL_get_error) X(SSL_get_verify_result) X(SSL_new) X(SSL_read) X(SSL_set1_host) X(SSL_set_fd)       \
  X(SSL_write) X(TLS_client_method) X(X509_VERIFY_PARAM_set1_ip_asc) X(SSL_CTX_get0_param)

static struct {
#define TCP_LIBRARY_POINTER(name) decltype(&::name) name;
  TCP_LIBRARY_FUNCTIONS(TCP_LIBRARY_POINTER)
#undef TCP_LIBRARY_POINTER
} tcpLibrary;

static pthread_once_t curlOnce = PTHREAD_ONCE_INIT;
static int librariesLoaded; // written once under curlOnce

// Fills the table from libcurl and the OpenSSL it uses; 1 when done,
// 0 when a library or a function is missing (the table stays empty).
static int loadLibraries(void) {
  void *curl = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  void *ssl = dlopen("libssl.so.3", RTLD_NOW | RTLD_LOCAL);
  if (curl == nullptr || ssl == nullptr) return 0;
  decltype(tcpLibrary) table = {};
#define TCP_LIBRARY_LOOKUP(name)                                                   \
  {                                                                                \
    void *f = dlsym(curl, #name);                                                  \
    if (f == nullptr) f = dlsym(ssl, #name);                                       \
    if (f == nullptr) return 0;                                                    \
    memcpy(&table.name, &f, sizeof f);                                             \
  }
  TCP_LIBRARY_FUNCTIONS(TCP_LIBRARY_LOOKUP)
#undef TCP_LIBRARY_LOOKUP
  tcpLibrary = table;
  return 1;
}

// The calls below go through the table.
#undef curl_easy_setopt
#undef curl_easy_getinfo
#define curl_global_init tcpLibrary.curl_global_init
#define curl_easy_init tcpLibrary.curl_easy_init
#define curl_easy_cleanup tcpLibrary.curl_easy_cleanup
#define curl_easy_getinfo tcpLibrary.curl_easy_getinfo
#define curl_easy_perform tcpLibrary.curl_easy_perform
#define curl_easy_recv tcpLibrary.curl_easy_recv
#define curl_easy_send tcpLibrary.curl_easy_send
#define curl_easy_setopt tcpLibrary.curl_easy_setopt
#define curl_free tcpLibrary.curl_free
#define curl_url tcpLibrary.curl_url
#define curl_url_cleanup tcpLibrary.curl_url_cleanup
#define curl_url_get tcpLibrary.curl_url_get
#define curl_url_set tcpLibrary.curl_url_set
#define ERR_clear_error tcpLibrary.ERR_clear_error
#define OPENSSL_thread_stop tcpLibrary.OPENSSL_thread_stop
#define SSL_CTX_ctrl tcpLibrary.SSL_CTX_ctrl
#define SSL_CTX_free tcpLibrary.SSL_CTX_free
#define SSL_CTX_load_verify_locations tcpLibrary.SSL_CTX_load_verify_locations
#define SSL_CTX_new tcpLibrary.SSL_CTX_new
#define SSL_CTX_set_default_verify_paths tcpLibrary.SSL_CTX_set_default_verify_paths
#define SSL_CTX_set_options tcpLibrary.SSL_CTX_set_options
#define SSL_CTX_set_verify tcpLibrary.SSL_CTX_set_verify
#define SSL_connect tcpLibrary.SSL_connect
#define SSL_ctrl tcpLibrary.SSL_ctrl
#define SSL_free tcpLibrary.SSL_free
#define SSL_get0_param tcpLibrary.SSL_get0_param
#define SSL_get_error tcpLibrary.SSL_get_error
#define SSL_get_verify_result tcpLibrary.SSL_get_verify_result
#define SSL_new tcpLibrary.SSL_new
#define SSL_read tcpLibrary.SSL_read
#define SSL_set1_host tcpLibrary.SSL_set1_host
#define SSL_set_fd tcpLibrary.SSL_set_fd
#define SSL_write tcpLibrary.SSL_write
#define TLS_client_method tcpLibrary.TLS_client_method
#define X509_VERIFY_PARAM_set1_ip_asc tcpLibrary.X509_VERIFY_PARAM_set1_ip_asc
#define SSL_CTX_get0_param tcpLibrary.SSL_CTX_get0_param

// Loads libcurl (the build's ABI, version 4) and the OpenSSL it uses
// (version 3) for good, fills the table and initialises curl. Nothing is
// filled when a library or a function is missing: connections then fail.
static void initialiseCurl(void) {
  if (!loadLibraries()) return;
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return;
  librariesLoaded = 1;
}

/* ---- records -------------------------------------------------------------------- */

// Connection threads still running.
static std::mutex liveLock;
static std::condition_variable liveChanged;
static int liveConnections;

static void releaseConnection(AlienTcpConnection *c) {
  if (c == nullptr || --c->references > 0) return;
  if (c->ssl != nullptr) SSL_free(c->ssl);
  if (c->sslContext != nullptr) SSL_CTX_free(c->sslContext);
  if (c->curl != nullptr) curl_easy_cleanup(c->curl);
  free(c->jobHost);
  sem_destroy(&c->semaphore);
  free(c->address);
  free(c->jobBuffer);
  delete c;
}

// The last thing a connection's thread does: it gives back TLS's state for
// the thread and counts itself out.
static void threadEnded(void) {
  OPENSSL_thread_stop();
  std::lock_guard<std::mutex> guard(liveLock);
  liveConnections--;
  liveChanged.notify_all();
}

int Tablet_Tcp_waitForConnectionsClosed(int timeoutMs) {
  std::unique_lock<std::mutex> lock(liveLock);
  return liveChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [] { return liveConnections == 0; })
             ? 1
             : 0;
}

static Alien_Context *hostContext(void) { return Alien_getGlobalContext(); }

/* ---- addresses ------------------------------------------------------------------- */

// A host name (letters, digits, '-' and '.' in labels of 1 to 63) or an IP
// literal; anything else could change the host curl connects to.
static int validHostName(const char *address) {
  size_t length = strlen(address);
  if (length == 0 || length > 253) return 0;
  size_t label = 0;
  for (size_t i = 0; i < length; i++) {
    char ch = address[i];
    if (ch == '.') {
      if (label == 0) return 0;
      label = 0;
      continue;
    }
    int ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
             ch == '-';
    if (!ok || ++label > 63) return 0;
  }
  return 1;
}

// The address as a URL host: IPv6 literals in brackets. Empty when the
// address is neither a host name nor an IP literal.
static std::string urlHost(const char *address) {
  unsigned char binary[16];
  if (inet_pton(AF_INET6, address, binary) == 1) return std::string("[") + address + "]";
  if (inet_pton(AF_INET, address, binary) == 1 || validHostName(address)) return address;
  return std::string();
}

/* ---- the connection's thread ------------------------------------------------------- */

// curl's own check of the name takes a certificate without subjectAltName
// for an address written in its subject's common name: for an address, the
// chain's verification checks it against the certificate's address entries
// alone, and fails the handshake otherwise.
static CURLcode checkAddressEntries(CURL *, void *sslContext, void *data) {
  auto *c = (AlienTcpConnection *)data;
  X509_VERIFY_PARAM *param = SSL_CTX_get0_param((SSL_CTX *)sslContext);
  return param != nullptr && X509_VERIFY_PARAM_set1_ip_asc(param, c->address) == 1 ? CURLE_OK
                                                                                  : CURLE_SSL_CERTPROBLEM;
}

// Lets a destroy end a connect in progress.
static int progressAbort(void *data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto *c = (AlienTcpConnection *)data;
  return c->destroyConnection ? 1 : 0;
}

static QuarelTcpReturnStatus alienConnect(AlienTcpConnection *c) {
  c->curl = curl_easy_init();
  if (c->curl == nullptr) return QuarelTcpCreateConnectionError;

  CURLU *url = curl_url();
  if (url == nullptr) return QuarelTcpMemoryError;
  std::string host = urlHost(c->address);
  std::string port = std::to_string(c->port);
  char *text = nullptr;
  int built = curl_url_set(url, CURLUPART_SCHEME, c->secure ? "https" : "http", 0) == CURLUE_OK &&
              curl_url_set(url, CURLUPART_HOST, host.c_str(), 0) == CURLUE_OK &&
              curl_url_set(url, CURLUPART_PORT, port.c_str(), 0) == CURLUE_OK &&
              curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK;
  curl_url_cleanup(url);
  if (!built) {
    curl_free(text);
    return QuarelTcpCreateConnectionError;
  }

  CURL *curl = c->curl;
  CURLcode rc = curl_easy_setopt(curl, CURLOPT_URL, text);
  curl_free(text);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, c->secure ? "https" : "http");
  curl_easy_setopt(curl, CURLOPT_PORT, (long)c->port);
  curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, (long)connectTimeoutMs.load());
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progressAbort);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, c);
  if (c->secure) {
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    unsigned char binary[16];
    if (inet_pton(AF_INET, c->address, binary) == 1 || inet_pton(AF_INET6, c->address, binary) == 1) {
      curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, checkAddressEntries);
      curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, c);
    }
    pthread_mutex_lock(&settingsLock);
    if (!trustedCertificates.empty())
      rc = curl_easy_setopt(curl, CURLOPT_CAINFO, trustedCertificates.c_str());
    pthread_mutex_unlock(&settingsLock);
  }
  if (rc != CURLE_OK) return QuarelTcpCreateConnectionError;
  rc = curl_easy_perform(curl);
  // A peer that was reached but whose certificate or name did not check out
  // is told apart from one that could not be reached.
  if (rc == CURLE_PEER_FAILED_VERIFICATION) return QuarelTcpStartSslError;
  if (rc != CURLE_OK) return QuarelTcpCreateConnectionError;
  curl_socket_t fd = CURL_SOCKET_BAD;
  if (curl_easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &fd) != CURLE_OK || fd == CURL_SOCKET_BAD)
    return QuarelTcpCreateConnectionError;
  c->socket = (int)fd;
  return QuarelTcpSuccess;
}

// Waits until the socket can take (forSend) or give bytes, at most
// timeoutMs; the following send or receive decides what happened.
static void waitForSocket(AlienTcpConnection *c, int forSend, int timeoutMs) {
  int fd = c->socket;
  if (fd < 0) return;
  struct pollfd p = {fd, (short)((forSend ? POLLOUT : POLLIN) | POLLPRI), 0};
  poll(&p, 1, timeoutMs);
}

enum { MoveError = -1, MoveTimeout = -2 };

// One send or receive through TLS started here or through curl: the count,
// 0 at the end of the stream, MoveTimeout when it would block, MoveError.
static int moveOnce(AlienTcpConnection *c, int forSend, unsigned char *buffer, int length,
                    int *wantSend) {
  *wantSend = forSend;
  if (c->ssl != nullptr) {
    ERR_clear_error();
    int n = forSend ? SSL_write(c->ssl, buffer, length) : SSL_read(c->ssl, buffer, length);
    if (n > 0) return n;
    int e = SSL_get_error(c->ssl, n);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
      *wantSend = e == SSL_ERROR_WANT_WRITE;
      return MoveTimeout;
    }
    if (e == SSL_ERROR_ZERO_RETURN && !forSend) return 0;
    return MoveError;
  }
  size_t n = 0;
  CURLcode rc = forSend ? curl_easy_send(c->curl, buffer, (size_t)length, &n)
                        : curl_easy_recv(c->curl, buffer, (size_t)length, &n);
  if (rc == CURLE_AGAIN) return MoveTimeout;
  if (rc != CURLE_OK) return MoveError;
  // A receive of nothing is the peer's end of the stream.
  if (n == 0 && forSend) return MoveTimeout;
  return (int)n;
}

// Moves one job's bytes: the count moved (0 for a read at the end of the
// stream), MoveTimeout when nothing moved within the attempts, or MoveError.
static int moveBytes(AlienTcpConnection *c, int forSend, unsigned char *buffer, int length) {
  if (length == 0) return 0;
  int attempts = waitAttempts, ms = waitMs;
  int wantSend = forSend;
  for (int i = 0;; i++) {
    int n = moveOnce(c, forSend, buffer, length, &wantSend);
    if (n != MoveTimeout) return n;
    if (i >= attempts || c->destroyConnection) return MoveTimeout;
    waitForSocket(c, wantSend, ms);
  }
}

/* ---- TLS started on a plain connection ------------------------------------------- */

// The request's bits for a failed verification.
static int verificationBits(long result) {
  switch (result) {
    case X509_V_OK:
      return QuarelTcpSslCertError; // the handshake failed otherwise
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_CRL_HAS_EXPIRED:
    case X509_V_ERR_CRL_NOT_YET_VALID:
      return QuarelTcpSslCertDate;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
      return QuarelTcpSslCertAuth;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return QuarelTcpSslCertHost;
    default:
      return QuarelTcpSslCertError;
  }
}

// Runs a verified TLS handshake on the connection's socket, checking the
// chain against the trusted authorities and the certificate against host.
// Success, or StartSslError with the failed check's bit.
static int upgradeToTls(AlienTcpConnection *c, const char *host) {
  if (c->ssl != nullptr) return QuarelTcpSuccess;
  if (host == nullptr || host[0] == '\0' || c->socket < 0) return QuarelTcpStartSslError;
  SSL_CTX *context = SSL_CTX_new(TLS_client_method());
  if (context == nullptr) return QuarelTcpMemoryError;
  c->sslContext = context;
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  pthread_mutex_lock(&settingsLock);
  int trusted = trustedCertificates.empty()
                    ? SSL_CTX_set_default_verify_paths(context)
                    : SSL_CTX_load_verify_locations(context, trustedCertificates.c_str(), nullptr);
  pthread_mutex_unlock(&settingsLock);
  if (trusted != 1) return QuarelTcpStartSslError | QuarelTcpSslCertAuth;

  SSL *ssl = SSL_new(context);
  if (ssl == nullptr) return QuarelTcpMemoryError;
  unsigned char binary[16];
  int literal = inet_pton(AF_INET, host, binary) == 1 || inet_pton(AF_INET6, host, binary) == 1;
  X509_VERIFY_PARAM *param = SSL_get0_param(ssl);
  int named = literal ? X509_VERIFY_PARAM_set1_ip_asc(param, host)
                      : (SSL_set_tlsext_host_name(ssl, host) == 1 && SSL_set1_host(ssl, host) == 1);
  if (!named || SSL_set_fd(ssl, c->socket) != 1) {
    SSL_free(ssl);
    return QuarelTcpStartSslError | QuarelTcpSslCertError;
  }
  int attempts = waitAttempts, ms = waitMs;
  for (int i = 0; i < attempts && !c->destroyConnection; i++) {
    ERR_clear_error();
    int rc = SSL_connect(ssl);
    if (rc == 1) {
      c->ssl = ssl;
      return QuarelTcpSuccess;
    }
    int e = SSL_get_error(ssl, rc);
    if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) break;
    waitForSocket(c, e == SSL_ERROR_WANT_WRITE, ms);
  }
  int bits = verificationBits(SSL_get_verify_result(ssl));
  SSL_free(ssl);
  return QuarelTcpStartSslError | bits;
}

// Completes the pending request with the job's outcome and tells the
// engine; the caller holds the host mutex and the connection is alive.
static void completeJob(Alien_Context *ac, AlienTcpConnection *c, const unsigned char *buffer,
                        int count) {
  QuarelTcpRequest *r = c->pendingRequest;
  if (r == nullptr) return;
  c->pendingRequest = nullptr;
  if (r->requestType == QuarelTcpStartSsl) {
    r->requestStatus = (QuarelTcpReturnStatus)(count < 0 ? QuarelTcpStartSslError : count);
  } else if (r->requestType == QuarelTcpWrite) {
    r->data.write.count = count > 0 ? count : 0;
    r->requestStatus = count == MoveError     ? QuarelTcpWriteError
                       : count == MoveTimeout ? QuarelTcpTxTimeoutError
                                              : QuarelTcpSuccess;
  } else {
    if (count > 0) memcpy(r->data.read.buffer, buffer, (size_t)count);
    r->data.read.count = count == MoveError ? -1 : count > 0 ? count : 0;
    r->requestStatus = count == MoveError     ? QuarelTcpReadError
                       : count == MoveTimeout ? QuarelTcpRxTimeoutError
                                              : QuarelTcpSuccess;
  }
  QuarelTcp_notify(ac->quarelContext, r->requestSeqNum, r->requestHandle);
}

static void *tcpThread(void *data) {
  auto *c = (AlienTcpConnection *)data;
  QuarelTcpReturnStatus outcome = alienConnect(c);
  Alien_Context *ac = hostContext();

  pthread_mutex_lock(&ac->lock);
  if (!c->destroyConnection) {
    QuarelTcpRequest *r = c->createRequest;
    c->createRequest = nullptr;
    r->requestStatus = outcome;
    if (outcome != QuarelTcpSuccess) {
      // The engine no longer holds the connection: a read or write queued
      // meanwhile fails with it.
      r->connection = nullptr;
      c->destroyConnection = 1;
      completeJob(ac, c, nullptr, MoveError);
    }
    QuarelTcp_notify(ac->quarelContext, r->requestSeqNum, r->requestHandle);
    if (outcome != QuarelTcpSuccess) c->references--; // the engine's share
  }
  pthread_mutex_unlock(&ac->lock);

  while (!c->destroyConnection) {
    if (sem_wait(&c->semaphore) != 0) continue;
    if (c->destroyConnection) break;
    pthread_mutex_lock(&ac->lock);
    int pending = c->pendingRequest != nullptr;
    unsigned id = c->jobId;
    QuarelTcpRequestType type = c->jobType;
    unsigned char *buffer = c->jobBuffer;
    int length = c->jobLength;
    char *host = c->jobHost;
    c->jobBuffer = nullptr;
    c->jobHost = nullptr;
    c->moving = pending;
    pthread_mutex_unlock(&ac->lock);
    if (pending) {
      int result = type == QuarelTcpStartSsl ? upgradeToTls(c, host)
                                             : moveBytes(c, type == QuarelTcpWrite, buffer, length);
      pthread_mutex_lock(&ac->lock);
      c->moving = 0;
      // A request the engine gave up on, or replaced, is not touched.
      if (!c->destroyConnection && c->jobId == id) completeJob(ac, c, buffer, result);
      pthread_mutex_unlock(&ac->lock);
    }
    free(buffer);
    free(host);
  }
  releaseConnection(c);
  threadEnded();
  return nullptr;
}

/* ---- requests ----------------------------------------------------------------------- */

static QuarelTcpReturnStatus initConnection(QuarelTcpRequest *r) {
  r->connection = nullptr;
  const QuarelTcpCreateConnectionData &d = r->data.create;
  if (d.address == nullptr || urlHost(d.address).empty() || d.port < 1 || d.port > 65535)
    return QuarelTcpAddressError;
  pthread_once(&curlOnce, initialiseCurl);
  if (!librariesLoaded) return QuarelTcpCreateConnectionError;

  auto *c = new (std::nothrow) AlienTcpConnection();
  if (c == nullptr) return QuarelTcpMemoryError;
  c->address = strdup(d.address);
  if (c->address == nullptr || sem_init(&c->semaphore, 0, 0) != 0) {
    free(c->address);
    delete c;
    return QuarelTcpMemoryError;
  }
  c->port = d.port;
  c->secure = d.secure != 0;
  c->socket = -1;
  c->references = 2;
  c->createRequest = r;
  r->connection = c;
  r->requestStatus = QuarelTcpQueued;

  {
    std::lock_guard<std::mutex> guard(liveLock);
    liveConnections++;
  }
  pthread_attr_t attributes;
  int started = pthread_attr_init(&attributes) == 0;
  if (started) {
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    started = pthread_create(&c->thread, &attributes, tcpThread, c) == 0;
    pthread_attr_destroy(&attributes);
  }
  if (!started) {
    {
      std::lock_guard<std::mutex> guard(liveLock);
      liveConnections--;
    }
    r->connection = nullptr;
    c->references = 1;
    releaseConnection(c);
    return QuarelTcpMemoryError;
  }
  return QuarelTcpAccept;
}

// A read or write whose bytes can move at once, on a connected socket the
// connection's thread is not using: done here, without the round trip
// through the thread. Accept when it would have to wait.
static QuarelTcpReturnStatus moveNow(QuarelTcpRequest *r) {
  AlienTcpConnection *c = r->connection;
  int forSend = r->requestType == QuarelTcpWrite;
  int length = forSend ? r->data.write.length : r->data.read.length;
  unsigned char *buffer =
      forSend ? (unsigned char *)r->data.write.buffer : (unsigned char *)r->data.read.buffer;
  if (c->moving || c->createRequest != nullptr || c->destroyConnection || c->socket < 0 || length <= 0 ||
      buffer == nullptr)
    return QuarelTcpAccept;
  int wantSend = forSend;
  int n = moveOnce(c, forSend, buffer, length, &wantSend);
  if (n == MoveTimeout) return QuarelTcpAccept;
  if (forSend) {
    r->data.write.count = n > 0 ? n : 0;
    r->requestStatus = n == MoveError ? QuarelTcpWriteError : QuarelTcpSuccess;
  } else {
    r->data.read.count = n == MoveError ? -1 : n;
    r->requestStatus = n == MoveError ? QuarelTcpReadError : QuarelTcpSuccess;
  }
  return (QuarelTcpReturnStatus)r->requestStatus;
}

static QuarelTcpReturnStatus queueRequest(QuarelTcpRequest *r) {
  AlienTcpConnection *c = r->connection;
  if (c->pendingRequest != nullptr) return QuarelTcpBusy;
  if (r->requestType == QuarelTcpRead || r->requestType == QuarelTcpWrite) {
    QuarelTcpReturnStatus now = moveNow(r);
    if (now != QuarelTcpAccept) return now;
  }
  int length = 0;
  unsigned char *copy = nullptr;
  char *host = nullptr;
  if (r->requestType == QuarelTcpStartSsl) {
    if (r->data.startSsl.host == nullptr) return QuarelTcpStartSslError;
    host = strdup(r->data.startSsl.host);
    if (host == nullptr) return QuarelTcpMemoryError;
  } else {
    length = r->requestType == QuarelTcpWrite ? r->data.write.length : r->data.read.length;
    const void *buffer =
        r->requestType == QuarelTcpWrite ? r->data.write.buffer : (const void *)r->data.read.buffer;
    if (length < 0 || (length > 0 && buffer == nullptr)) return QuarelTcpSizeError;
    copy = (unsigned char *)malloc(length > 0 ? (size_t)length : 1);
    if (copy == nullptr) return QuarelTcpMemoryError;
    if (r->requestType == QuarelTcpWrite && length > 0) memcpy(copy, buffer, (size_t)length);
  }
  free(c->jobBuffer);
  free(c->jobHost);
  c->jobBuffer = copy;
  c->jobHost = host;
  c->jobLength = length;
  c->jobType = r->requestType;
  c->jobId++;
  c->pendingRequest = r;
  r->requestStatus = QuarelTcpQueued;
  sem_post(&c->semaphore);
  return QuarelTcpAccept;
}

// A connection created secure did its verified handshake at create; a plain
// one is upgraded on its own thread.
static QuarelTcpReturnStatus startSsl(QuarelTcpRequest *r) {
  AlienTcpConnection *c = r->connection;
  if (c->secure) return QuarelTcpSuccess;
  return queueRequest(r);
}

// Success while the socket is usable: a readable end of the stream or an
// error on it means the peer has gone.
static QuarelTcpReturnStatus checkStatus(QuarelTcpRequest *r) {
  AlienTcpConnection *c = r->connection;
  if (c->destroyConnection) return QuarelTcpClosed;
  int fd = c->socket;
  if (fd < 0) return QuarelTcpSuccess; // still connecting
  struct pollfd p = {fd, POLLIN, 0};
  int ready = poll(&p, 1, 0);
  if (ready < 0) return QuarelTcpSocketError;
  if (ready == 0) return QuarelTcpSuccess;
  if (p.revents & (POLLERR | POLLNVAL)) return QuarelTcpClosed;
  char byte;
  ssize_t n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n > 0) return QuarelTcpSuccess;
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return QuarelTcpSuccess;
  return QuarelTcpClosed;
}

static QuarelTcpReturnStatus alienDisconnect(QuarelTcpRequest *r) {
  AlienTcpConnection *c = r->connection;
  c->pendingRequest = nullptr;
  c->createRequest = nullptr;
  c->destroyConnection = 1;
  sem_post(&c->semaphore);
  r->connection = nullptr;
  r->requestStatus = QuarelTcpSuccess;
  releaseConnection(c);
  return QuarelTcpSuccess;
}

QuarelTcpReturnStatus AlienTcp_request(QuarelTcpRequest *r) {
  if (r == nullptr) return QuarelTcpReject;
  if (r->connection == nullptr && r->requestType != QuarelTcpCreateConnection &&
      r->requestType != QuarelTcpInitialise)
    return QuarelTcpNetworkError;
  switch (r->requestType) {
    case QuarelTcpCreateConnection:
      return initConnection(r);
    case QuarelTcpStartSsl:
      return startSsl(r);
    case QuarelTcpCloseConnection:
    case QuarelTcpInitialise:
      return QuarelTcpSuccess;
    case QuarelTcpCheckStatus:
      return checkStatus(r);
    case QuarelTcpDestroyConnection:
      return alienDisconnect(r);
    case QuarelTcpWrite:
    case QuarelTcpRead:
      return queueRequest(r);
    default:
      return QuarelTcpReject;
  }
}

// Called under the host mutex, like every request: the request is detached
// so the connection's thread neither writes into it nor notifies it. An
// abandoned create takes the engine's share of the connection with it.
void AlienTcp_requestTerminate(QuarelTcpRequest *r) {
  if (r == nullptr || r->connection == nullptr) return;
  AlienTcpConnection *c = r->connection;
  if (c->pendingRequest == r) {
    c->pendingRequest = nullptr;
    c->jobId++;
  }
  if (c->createRequest == r) {
    c->createRequest = nullptr;
    r->connection = nullptr;
    c->destroyConnection = 1;
    sem_post(&c->semaphore);
    releaseConnection(c);
  }
}


// The libraries wait for the first connection.
QuarelTcpReturnStatus AlienTcp_initialise(Alien_Context *alienContext) {
  (void)alienContext;
  return QuarelTcpSuccess;
}

int AlienTcp_getPeerCertificate(AlienTcpConnection *alienTcpConnection, QuarelTcpX509Field field,
                                unsigned char *value, int length) {
  (void)alienTcpConnection, (void)field, (void)value, (void)length;
  return 0;
}

static std::atomic<int> networkReady{1};

void Tablet_Tcp_setNetworkReady(int ready) { networkReady = ready != 0; }

// The network of this host is up whenever the process runs; a test may
// have it answer that it could not be brought up.
void AlienNetwork_prepareConnection(Alien_Context *alienContext) {
  if (alienContext == nullptr) return;
  QuarelNetwork_connectionReady(alienContext->quarelContext,
                                networkReady ? QuarelConnection_Ready : QuarelConnection_Error);
}

void AlienNetwork_prepareConnectionTerminate(Alien_Context *alienContext) {
  (void)alienContext;
}
