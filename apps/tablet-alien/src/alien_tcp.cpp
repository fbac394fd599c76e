// The host's TCP service on libcurl's easy interface in connect-only mode:
// curl connects (and for a secure connection does the TLS handshake with the
// peer's certificate and host name checked); the connection's own thread
// then moves raw bytes with curl's send and receive calls.
//
// A connection record is shared by the engine (from create until destroy)
// and by the connection's thread, and freed by whichever lets go last; the
// thread is never joined, so a destroy never waits, least of all under the
// host mutex. The thread touches the engine's request records only under
// the host mutex and only while the connection has not been destroyed;
// bytes move through buffers of the connection's own.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <openssl/crypto.h>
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

  // The job handed to the thread with the semaphore.
  QuarelTcpRequestType jobType;
  unsigned char *jobBuffer;
  int jobLength;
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

static pthread_once_t curlOnce = PTHREAD_ONCE_INIT;
static void initialiseCurl(void) { curl_global_init(CURL_GLOBAL_DEFAULT); }

/* ---- records -------------------------------------------------------------------- */

// Connection threads still running.
static std::mutex liveLock;
static std::condition_variable liveChanged;
static int liveConnections;

static void releaseConnection(AlienTcpConnection *c) {
  if (c == nullptr || --c->references > 0) return;
  if (c->curl != nullptr) curl_easy_cleanup(c->curl);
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
    pthread_mutex_lock(&settingsLock);
    if (!trustedCertificates.empty())
      rc = curl_easy_setopt(curl, CURLOPT_CAINFO, trustedCertificates.c_str());
    pthread_mutex_unlock(&settingsLock);
  }
  if (rc != CURLE_OK) return QuarelTcpCreateConnectionError;
  if (curl_easy_perform(curl) != CURLE_OK) return QuarelTcpCreateConnectionError;
  return QuarelTcpSuccess;
}

// Waits until the socket can take (forSend) or give bytes, at most
// timeoutMs; the following send or receive decides what happened.
static void waitForSocket(CURL *curl, int forSend, int timeoutMs) {
  curl_socket_t socket = CURL_SOCKET_BAD;
  if (curl_easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK ||
      socket == CURL_SOCKET_BAD)
    return;
  struct pollfd fd = {socket, (short)((forSend ? POLLOUT : POLLIN) | POLLPRI), 0};
  poll(&fd, 1, timeoutMs);
}

// Moves the job's bytes: the count moved (0 when nothing moved in time), or
// -1 on an error.
static int moveBytes(AlienTcpConnection *c) {
  int forSend = c->jobType == QuarelTcpWrite;
  if (c->jobLength == 0) return 0;
  int attempts = waitAttempts, ms = waitMs;
  for (int i = 0; i < attempts && !c->destroyConnection; i++) {
    waitForSocket(c->curl, forSend, ms);
    size_t n = 0;
    CURLcode rc = forSend ? curl_easy_send(c->curl, c->jobBuffer, (size_t)c->jobLength, &n)
                          : curl_easy_recv(c->curl, c->jobBuffer, (size_t)c->jobLength, &n);
    if (rc == CURLE_AGAIN) continue;
    if (rc != CURLE_OK) return -1;
    // A receive of nothing is the peer's end of the stream.
    if (n > 0 || !forSend) return (int)n;
  }
  return 0;
}

// Completes the pending request with the job's outcome and tells the
// engine; the caller holds the host mutex and the connection is alive.
static void completeJob(Alien_Context *ac, AlienTcpConnection *c, int count) {
  QuarelTcpRequest *r = c->pendingRequest;
  if (r == nullptr) return;
  c->pendingRequest = nullptr;
  if (r->requestType == QuarelTcpWrite) {
    r->data.write.count = count;
    r->requestStatus = count < 0 ? QuarelTcpWriteError : QuarelTcpSuccess;
  } else {
    if (count > 0) memcpy(r->data.read.buffer, c->jobBuffer, (size_t)count);
    r->data.read.count = count;
    r->requestStatus = count < 0 ? QuarelTcpReadError : QuarelTcpSuccess;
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
      completeJob(ac, c, -1);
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
    pthread_mutex_unlock(&ac->lock);
    if (!pending) continue;
    int count = moveBytes(c);
    pthread_mutex_lock(&ac->lock);
    if (!c->destroyConnection) completeJob(ac, c, count);
    pthread_mutex_unlock(&ac->lock);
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

static QuarelTcpReturnStatus queueRequest(QuarelTcpRequest *r) {
  AlienTcpConnection *c = r->connection;
  if (c->pendingRequest != nullptr) return QuarelTcpBusy;
  int length = r->requestType == QuarelTcpWrite ? r->data.write.length : r->data.read.length;
  const void *buffer =
      r->requestType == QuarelTcpWrite ? r->data.write.buffer : (const void *)r->data.read.buffer;
  if (length < 0 || (length > 0 && buffer == nullptr)) return QuarelTcpSizeError;

  unsigned char *copy = (unsigned char *)malloc(length > 0 ? (size_t)length : 1);
  if (copy == nullptr) return QuarelTcpMemoryError;
  if (r->requestType == QuarelTcpWrite && length > 0) memcpy(copy, buffer, (size_t)length);
  free(c->jobBuffer);
  c->jobBuffer = copy;
  c->jobLength = length;
  c->jobType = r->requestType;
  c->pendingRequest = r;
  r->requestStatus = QuarelTcpQueued;
  sem_post(&c->semaphore);
  return QuarelTcpAccept;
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
      // TLS is chosen when the connection is made; a plain connection
      // cannot be upgraded here.
      return r->connection->secure ? QuarelTcpSuccess : QuarelTcpStartSslError;
    case QuarelTcpCloseConnection:
    case QuarelTcpInitialise:
    case QuarelTcpCheckStatus:
      return QuarelTcpSuccess;
    case QuarelTcpDestroyConnection:
      return alienDisconnect(r);
    case QuarelTcpWrite:
    case QuarelTcpRead:
      return queueRequest(r);
    default:
      return QuarelTcpReject;
  }
}

void AlienTcp_requestTerminate(QuarelTcpRequest *tcpRequest) { (void)tcpRequest; }

QuarelTcpReturnStatus AlienTcp_initialise(Alien_Context *alienContext) {
  (void)alienContext;
  pthread_once(&curlOnce, initialiseCurl);
  return QuarelTcpSuccess;
}

int AlienTcp_getPeerCertificate(AlienTcpConnection *alienTcpConnection, QuarelTcpX509Field field,
                                unsigned char *value, int length) {
  (void)alienTcpConnection, (void)field, (void)value, (void)length;
  return 0;
}

void AlienNetwork_prepareConnection(Alien_Context *alienContext) {
  if (alienContext == nullptr) return;
  QuarelNetwork_connectionReady(alienContext->quarelContext, QuarelConnection_Ready);
}

void AlienNetwork_prepareConnectionTerminate(Alien_Context *alienContext) {
  (void)alienContext;
}
