// The network manager; see netman.h.
#include "libraries/network/netman.h"

#include <string.h>

#include "libraries/files/url.h"
#include "libraries/network/http_veneer.h"
#include "libraries/network/server_db.h"
#include "libraries/network/tcp.h"
#include "libraries/network/tcp_cache.h"
#include "libraries/platform/error.h"
#include "libraries/platform/event/event_notify.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/thread/pal_thread.h"

namespace {

enum { StateNew = 0, StateQueued, StateTaken, StateSent, StateHeaders, StateData, StateFailed, StateFinished };
enum { MaxThreads = 4, ReadPiece = 64 * 1024 };

} // namespace

struct NetMan_Chain {
  NetMan_Chain *next;
  NetMan_Fetch *fetches; // in service order; a pipelined chain's sent ones first
  char *host;
  int port;
  int secure;
  int taken;
  int finished;
  int unknownServer;
  int proxied;
  int pending;
  // Pipelining: the connection the chain's requests share (the HTTP client
  // reports it through the chain's connection handler), whether the server
  // asked to close it, the requests written and not yet answered, and the
  // most that may be.
  int pipelined;
  TcpBuffer *conn;
  int lost;
  int outstanding;
  int depth;
  int failures;
};

struct NetMan {
  Kelda_Context *ctx;
  Pal_Thread_Mutex mutex;
  NetMan_Chain *chains;
  int maxSockets;
  int perServer;
  int perProxy;
  volatile int stopped;
  volatile int aborted;
  volatile int finalising;
  Pal_Thread *threads[MaxThreads];
  int threadCount;
  // The fetch threads the first fetch starts: one, or the configured
  // sockets. They start then, not when configured: most runs fetch nothing.
  int wantedThreads;
  Pal_Thread_Semaphore work;
  uint32_t cancelLimit;
};

struct NetMan_Fetch {
  NetMan *nm;
  NetMan_Chain *chain;
  NetMan_Fetch *next;
  Url *url;
  uint32_t priority;
  HttpFss_FetchCallback callback;
  uint32_t mask;
  void *callbackData;
  HttpVeneerRequest *req;
  unsigned char *buffer;
  size_t capacity, fill, readPos, peak;
  Pal_Thread_Mutex bufferMutex;
  Pal_Thread_Semaphore dataSem;
  Pal_Thread_Semaphore spaceSem;
  Pal_Thread_Semaphore headersSem;
  Pal_Thread_Semaphore doneSem;
  volatile int headersReceived;
  volatile int state;
  volatile int closed;
  int queued;
  int redirectCount;
  int error;
  int64_t conditionTime;
  char *conditionValue;
  NetMan_ProgressFn progress;
  void *progressData;
  uint32_t sinceReport;
  int64_t largestLength;
  struct File *file;
};

static bool sameHost(const char *a, const char *b) {
  for (; *a != 0 && *b != 0; a++, b++) {
    int x = *a >= 'A' && *a <= 'Z' ? *a + 32 : *a, y = *b >= 'A' && *b <= 'Z' ? *b + 32 : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

static bool final(const NetMan_Fetch *f) { return f->state == StateFailed || f->state == StateFinished; }

/* ---- fetches ------------------------------------------------------------------------------- */

static void destroyFetch(NetMan_Fetch *f) {
  if (f == nullptr) return;
  HttpVeneer_close(f->req);
  Url_destroy(f->url);
  Pal_Mem_free(f->conditionValue);
  Pal_Mem_free(f->buffer);
  Pal_Thread_semaphoreDestroy(&f->dataSem);
  Pal_Thread_semaphoreDestroy(&f->spaceSem);
  Pal_Thread_semaphoreDestroy(&f->headersSem);
  Pal_Thread_semaphoreDestroy(&f->doneSem);
  Pal_Thread_doMutexDestroy(&f->bufferMutex);
  Pal_Mem_free(f);
}

// Delivers an event to the fetch's callback and moves its state. 0 when the
// callback unregistered itself.
static int deliver(NetMan_Fetch *f, int event, HttpFss_FetchEvent *record) {
  static const struct {
    int event, state;
  } moves[] = {{HttpFss_Event_ResponseStart, StateHeaders}, {HttpFss_Event_Data, StateData},
               {HttpFss_Event_Complete, StateFinished}, {HttpFss_Event_Error, StateFailed}};
  if (final(f)) return 0;
  for (const auto &m : moves)
    if (m.event == event) f->state = m.state;
  if (f->callback == nullptr || f->closed || (f->mask & (uint32_t)event) == 0) return 1;
  int stay = f->callback(f, event, f->callbackData, record);
  if (!stay) f->callback = nullptr;
  return stay;
}

static void signalEnd(NetMan_Fetch *f) {
  Pal_Thread_semaphoreSignal(&f->dataSem);
  Pal_Thread_semaphoreSignal(&f->headersSem);
  Pal_Thread_semaphoreSignal(&f->doneSem);
}

static void fail(NetMan_Fetch *f, int code) {
  if (final(f)) return;
  f->error = code;
  HttpFss_FetchEvent record = {};
  record.response = f->file;
  record.error = code == Error_Shutdown ? NetMan_Err_Shutdown : code;
  deliver(f, HttpFss_Event_Error, &record);
  f->state = StateFailed;
  f->headersReceived = 1;
  signalEnd(f);
}

static void complete(NetMan_Fetch *f, int notReusable) {
  if (final(f)) return;
  HttpFss_FetchEvent record = {};
  record.response = f->file;
  record.notReusable = notReusable;
  deliver(f, HttpFss_Event_Complete, &record);
  f->state = StateFinished;
  signalEnd(f);
}

// Network error kinds by code; 0 and the codes that say nothing are not reported.
static void reportNetworkError(NetMan_Fetch *f, int code) {
  Kelda_Context *ctx = f->nm->ctx;
  if (code == 0 || code == 1 || code == Http_Err_TooManyRedirects || code == NetMan_Err_Aborted ||
      code == NetMan_Err_Abandoned || ctx->events == nullptr)
    return;
  int secure = 0;
  HttpVeneer_getCertInfo(f->req, &secure, nullptr);
  int kind = 0;
  switch (code) {
  case Tcp_Err_NotFound: kind = 1; break;
  case Tcp_Err_BadArgument: kind = 2; break;
  case Tcp_Err_CreateConnection: case Tcp_Err_Unreachable: kind = 3; break;
  case Tcp_Err_Read: case Tcp_Err_Size: case Http_Err_ConnectionFailed: kind = secure ? 8 : 4; break;
  case Tcp_Err_Write: kind = secure ? 9 : 5; break;
  case Tcp_Err_Ssl: kind = 6; break;
  case Http_Err_CertCancelled: kind = 7; break;
  case Tcp_Err_TlsNotSupported: kind = 10; break;
  case Tcp_Err_SendTimeout: kind = 11; break;
  case Tcp_Err_ReceiveTimeout: case Tcp_Err_TooSlow: kind = 12; break;
  case Http_Err_RequestTooLong: kind = 13; break;
  case Http_Err_BodyTooLarge: kind = 14; break;
  default: kind = 0;
  }
  NotifyEvent n = {};
  n.kind = 5;
  n.word[0] = Url_getIdentifier(f->url);
  n.word[1] = (void *)(intptr_t)kind;
  char *text = Url_toUtf8String(f->url, Url_All);
  n.word[2] = text;
  Error_signalOomIfOom(Event_dispatchNotify(ctx->events, &n));
  Pal_Mem_free(text);
}

// The default delivery: the body into the fetch's buffer, which grows
// geometrically; the fetch thread waits while the reader lags by the limit.
static int defaultCallback(void *fetch, int event, void *, HttpFss_FetchEvent *record) {
  auto *f = (NetMan_Fetch *)fetch;
  if (event == HttpFss_Event_ResponseStart) {
    f->headersReceived = 1;
  } else if (event == HttpFss_Event_Data && record != nullptr && record->count > 0) {
    Pal_Thread_doMutexLock(&f->bufferMutex);
    if (f->fill + record->count > f->capacity) {
      size_t want = f->capacity == 0 ? (size_t)ReadPiece : f->capacity;
      while (want < f->fill + record->count) want *= 2;
      auto *grown = (unsigned char *)Pal_Mem_realloc(f->buffer, want);
      if (grown == nullptr) {
        record->error = Error_OutOfMemory;
        Pal_Thread_doMutexUnlock(&f->bufferMutex);
        return 1;
      }
      f->buffer = grown;
      f->capacity = want;
    }
    memcpy(f->buffer + f->fill, record->data, record->count);
    f->fill += record->count;
    if (f->fill - f->readPos > f->peak) f->peak = f->fill - f->readPos;
    Pal_Thread_doMutexUnlock(&f->bufferMutex);
    Pal_Thread_semaphoreSignal(&f->dataSem);
    for (;;) {
      Pal_Thread_doMutexLock(&f->bufferMutex);
      bool full = f->fill - f->readPos >= NetMan_UnreadLimit && !f->closed;
      Pal_Thread_doMutexUnlock(&f->bufferMutex);
      if (!full) break;
      if (Pal_Thread_semaphoreWaitInterruptible(&f->spaceSem) != 0) {
        record->error = Error_Shutdown;
        break;
      }
    }
  }
  return 1;
}

/* ---- chains ------------------------------------------------------------------------------- */

static int connectionHandler(HttpVeneer_ConnEvent *, int) { return 0; }

// A pipelined chain's connection: a new one becomes the chain's; the
// server's asking to close it means no more requests may be written to it.
// The handler's data is the fetch: once the fetch has left its chain (the
// chain may be gone) its request's connections are its own.
static int netman_handleConnection(HttpVeneer_ConnEvent *event, int kind) {
  NetMan_Chain *chain = ((NetMan_Fetch *)event->data)->chain;
  if (chain == nullptr) return 0;
  if (kind == HttpVeneer_ConnClosing)
    chain->lost = 1;
  else
    chain->conn = event->connection;
  return 0;
}

static void unlinkFetch(NetMan_Chain *chain, NetMan_Fetch *f) {
  for (NetMan_Fetch **p = &chain->fetches; *p != nullptr; p = &(*p)->next)
    if (*p == f) {
      *p = f->next;
      break;
    }
  f->next = nullptr;
  f->chain = nullptr;
}

static int pendingOf(const NetMan_Chain *c) {
  int n = 0;
  for (const NetMan_Fetch *f = c->fetches; f != nullptr; f = f->next)
    if (f->state <= StateQueued) n++;
  return n;
}

// Queues the fetch on a chain of its server, or on a new chain.
static int addToChain(NetMan *nm, NetMan_Fetch *f) {
  const char *host = nullptr;
  int port = 0, tls = 0;
  int err = HttpVeneer_getHostDetails(f->req, &host, &port, &tls);
  if (err != 0) return err;
  int proxied = HttpVeneer_isProxied(f->req);
  int post = HttpVeneer_isPOST(f->req);
  int limit = proxied ? nm->perProxy : nm->perServer;
  Pal_Thread_doMutexLock(&nm->mutex);
  int chains = 0, hostCount = 0;
  NetMan_Chain *best = nullptr;
  for (NetMan_Chain *c = nm->chains; c != nullptr; c = c->next) {
    chains++;
    if (!sameHost(c->host, host)) continue;
    hostCount++;
    if (c->port != port || c->secure != tls || c->finished || c->unknownServer || (post && c->pipelined)) continue;
    if (best == nullptr || pendingOf(c) < pendingOf(best)) best = c;
  }
  if (best != nullptr && (chains >= nm->maxSockets || pendingOf(best) <= 3 || hostCount >= limit)) {
    f->state = StateQueued;
    f->chain = best;
    NetMan_Fetch **p = &best->fetches;
    while (*p != nullptr && !((*p)->state <= StateQueued && (*p)->priority < f->priority)) p = &(*p)->next;
    f->next = *p;
    *p = f;
    f->queued = 1;
    Pal_Thread_doMutexUnlock(&nm->mutex);
    return 0;
  }
  auto *c = (NetMan_Chain *)Pal_Mem_calloc(1, sizeof(NetMan_Chain));
  if (c != nullptr) c->host = (char *)Pal_Mem_malloc(strlen(host) + 1);
  if (c == nullptr || c->host == nullptr) {
    Pal_Mem_free(c);
    Pal_Thread_doMutexUnlock(&nm->mutex);
    return NetMan_Err_Queue;
  }
  memcpy(c->host, host, strlen(host) + 1);
  c->port = port;
  c->secure = tls;
  c->proxied = proxied;
  uint32_t props[2] = {};
  Pal_Thread_doMutexUnlock(&nm->mutex);
  HttpVeneer_getServerProperties(nm->ctx, host, port, props);
  Pal_Thread_doMutexLock(&nm->mutex);
  c->unknownServer = (props[1] & ServerDb_Unknown) != 0;
  Kelda_Context *ctx = nm->ctx;
  int depth = ctx->properties != nullptr
                  ? (int)Pal_Properties_getInt(ctx, ctx->properties, "Quarel_numPipelinedRequests", 12)
                  : 12;
  c->depth = depth <= 0 ? 12 : depth;
  int enabled = ctx->properties == nullptr ||
                Pal_Properties_getInt(ctx, ctx->properties, "Quarel_enablePipelining", 1) != 0;
  c->pipelined = !c->unknownServer && props[0] > 0 && (props[1] & ServerDb_Persistent) != 0 &&
                 (props[1] & ServerDb_PipelineFailed) == 0 && enabled && !post;
  f->state = StateQueued;
  f->chain = c;
  f->queued = 1;
  c->fetches = f;
  NetMan_Chain **tail = &nm->chains;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = c;
  Pal_Thread_doMutexUnlock(&nm->mutex);
  Pal_Thread_semaphoreSignal(&nm->work);
  return 0;
}

// Ends every fetch left on a chain the thread has done with (the manager's
// mutex held).
static void cleanupChain(NetMan_Chain *c, int code) {
  while (c->fetches != nullptr) {
    NetMan_Fetch *f = c->fetches;
    unlinkFetch(c, f);
    if (!final(f) && !f->closed) fail(f, code);
    if (f->closed) destroyFetch(f);
  }
}

static void destroyChain(NetMan_Chain *c) {
  Pal_Mem_free(c->host);
  Pal_Mem_free(c);
}

/* ---- serving --------------------------------------------------------------------------- */

namespace {

// What became of a served fetch.
enum Outcome {
  Served,   // it ended (complete or failed)
  Requeue,  // redirected or to be re-authorised: back on a chain
  Retry,    // to be sent again on a fresh connection
  EndChain  // it failed with an error that ends its chain
};

template <size_t N> bool isOneOf(int code, const int (&codes)[N]) {
  for (int c : codes)
    if (code == c) return true;
  return false;
}

// Errors after which nothing more is tried on the chain.
const int ChainEnding[] = {Error_OutOfMemory,      Error_Shutdown, NetMan_Err_Aborted,     Tcp_Err_CreateConnection,
                           Http_Err_CertCancelled, Tcp_Err_Ssl,    Http_Err_TunnelRefused, Http_Err_RedirectRefused};
// Errors reported that end only their own request.
const int RequestEnding[] = {Http_Err_CertCancelled, Http_Err_TooManyRedirects, Http_Err_RequestTooLong,
                             Http_Err_BodyTooLarge};

bool endsChain(int code) { return isOneOf(code, ChainEnding); }

} // namespace

static void resetChain(NetMan *nm, NetMan_Chain *chain);

// Writes requests of a pipelined chain after the ones already sent, in list
// order, until depth are outstanding; refills only when at least four
// places are free (or the depth is below four), so one burst covers several
// requests. The first request connects, and the connection becomes the
// chain's. A request that cannot be written counts a failure against
// itself (when countFailures) and the chain starts again on a new
// connection; a request failing a second time ends with its error. 0, or an
// error that ends the chain.
// Without countFailures (a refill between pieces of a response) a request
// that cannot be written only stops the refills.
static int sendPipelineRequests(NetMan *nm, NetMan_Chain *chain, int countFailures) {
  for (;;) {
    if (!chain->pipelined || chain->lost) return 0;
    if (chain->depth > 3 && chain->depth - chain->outstanding <= 3) return 0;
    Pal_Thread_doMutexLock(&nm->mutex);
    NetMan_Fetch *f = chain->fetches;
    while (f != nullptr && (final(f) || f->closed || f->state >= StateSent)) f = f->next;
    bool room = chain->outstanding < chain->depth;
    if (f != nullptr && room) f->state = StateTaken;
    Pal_Thread_doMutexUnlock(&nm->mutex);
    if (f == nullptr || !room) return 0;
    HttpVeneer_setCondition(f->req, f->conditionTime, f->conditionValue);
    HttpVeneer_setConnection(f->req, chain->conn);
    HttpVeneer_setConnectionHandler(f->req, netman_handleConnection, f);
    int err = HttpVeneer_sendRequest(f->req, ReadPiece);
    if (err == 0) {
      f->state = StateSent;
      chain->outstanding++;
      continue;
    }
    f->state = StateQueued;
    HttpVeneer_setConnection(f->req, nullptr);
    if (!countFailures) {
      // A refill while a response is being read: the connection is in use,
      // so it is only marked as taking no more; the chain starts again on a
      // new one when that response is done.
      chain->lost = 1;
      return 0;
    }
    int retries = HttpVeneer_getRetryCount(f->req);
    if (err != Http_Err_AuthRetry) {
      retries = HttpVeneer_addRetry(f->req);
      chain->failures++;
    }
    bool reported = err == Tcp_Err_SendTimeout || endsChain(err) || retries > 1;
    if (reported) {
      reportNetworkError(f, err);
      fail(f, err);
    }
    if (endsChain(err)) return err;
    resetChain(nm, chain);
  }
}

// Starts the chain again on a new connection: requests written and not
// answered are to be written again; a pipelined chain that keeps failing
// stops pipelining, and a server that fails at it is remembered.
static void resetChain(NetMan *nm, NetMan_Chain *chain) {
  Pal_Thread_doMutexLock(&nm->mutex);
  for (NetMan_Fetch *f = chain->fetches; f != nullptr; f = f->next) {
    if (f->state != StateSent && f->state != StateTaken) continue;
    // The shared connection is going: the request forgets it unread.
    HttpVeneer_setConnection(f->req, nullptr);
    f->state = StateQueued;
  }
  chain->outstanding = 0;
  chain->lost = 0;
  TcpBuffer *conn = chain->conn;
  chain->conn = nullptr;
  Pal_Thread_doMutexUnlock(&nm->mutex);
  if (conn != nullptr) TcpCache_connDestroy(nm->ctx, conn);
  if (!chain->pipelined) return;
  uint32_t props[2] = {};
  HttpVeneer_getServerProperties(nm->ctx, chain->host, chain->port, props);
  bool stop = chain->proxied ? chain->failures > (chain->secure ? 2 : 7)
                             : chain->failures > 2 || (props[1] & ServerDb_PipelineFailed) != 0;
  if (!stop) return;
  chain->pipelined = 0;
  if (!chain->proxied && (props[1] & ServerDb_Unknown) == 0) {
    props[1] |= ServerDb_PipelineFailed;
    Error_signalOomIfOom(HttpVeneer_setServerProperties(nm->ctx, props, chain->host, chain->port));
  }
}

// Serves one fetch: on a pipelined chain its request is (or is first)
// written into the chain's connection, which stays the chain's; otherwise
// the HTTP client connects for it and gives the connection back after.
static int serve(NetMan *nm, NetMan_Chain *chain, NetMan_Fetch *f) {
  Kelda_Context *ctx = nm->ctx;
  int err = 0;
  if (chain->pipelined) {
    if (chain->lost && f->state != StateSent) resetChain(nm, chain);
    err = sendPipelineRequests(nm, chain, 1);
    if (err == 0 && final(f)) return Served; // it could not be written
  }
  if (!chain->pipelined && err == 0) {
    // (Also a fetch of a chain that has just stopped pipelining.)
    f->state = StateSent;
    HttpVeneer_setCondition(f->req, f->conditionTime, f->conditionValue);
    HttpVeneer_setConnection(f->req, nullptr);
    HttpVeneer_setConnectionHandler(f->req, connectionHandler, f);
  } else if (err == 0 && f->state != StateSent) {
    err = Http_Err_Dropped; // the pipe could not take it
  }
  unsigned char *piece = err == 0 ? (unsigned char *)Pal_Mem_malloc(ReadPiece) : nullptr;
  if (err == 0 && piece == nullptr) err = Error_OutOfMemory;
  int outcome = -1;
  while (err == 0) {
    if (nm->stopped) {
      err = NetMan_Err_Stopped;
      break;
    }
    size_t length = ReadPiece, raw = 0;
    err = HttpVeneer_read(f->req, piece, &length, &raw);
    if (err == Http_Err_NotModified) err = 0;
    if (f->closed && f->headersReceived) {
      int64_t total = -1;
      HttpVeneer_getContentLength(f->req, &total);
      if (total < 0 || total > (int64_t)nm->cancelLimit) {
        err = NetMan_Err_Abandoned;
        break;
      }
    }
    if (err == Http_Err_Redirected) {
      HttpFss_FetchEvent record = {};
      record.response = f->file;
      record.redirectTarget = f->url;
      record.redirectFrom = (Url *)HttpVeneer_getRedirectFrom(f->req, &record.redirectStatus);
      record.validatorTime = (uint32_t)-1;
      record.privateData = HttpVeneer_isPrivate(f->req);
      deliver(f, HttpFss_Event_ResponseStart, &record);
      f->state = StateTaken;
      if (record.stop) {
        err = NetMan_Err_RedirectRefused;
        break;
      }
      Pal_Mem_free(f->conditionValue);
      f->conditionValue = nullptr;
      f->conditionTime = record.validatorTime == (uint32_t)-1 ? -1 : (int64_t)record.validatorTime;
      if (record.validatorTag != nullptr) {
        size_t n = strlen(record.validatorTag) + 1;
        f->conditionValue = (char *)Pal_Mem_malloc(n);
        if (f->conditionValue != nullptr) memcpy(f->conditionValue, record.validatorTag, n);
      }
      f->redirectCount++;
      outcome = Requeue;
      break;
    }
    if (err == Http_Err_AuthRetry) {
      f->state = StateTaken;
      outcome = Requeue;
      break;
    }
    if (!f->headersReceived && err == 0) {
      f->headersReceived = 1;
      Pal_Thread_semaphoreSignal(&f->headersSem);
      HttpFss_FetchEvent record = {};
      record.response = f->file;
      int met = 1;
      HttpVeneer_getConditionsMet(f->req, &met);
      record.newContent = met;
      record.privateData = HttpVeneer_isPrivate(f->req);
      record.validatorTime = (uint32_t)-1;
      if (!deliver(f, HttpFss_Event_ResponseStart, &record) || record.stop) {
        if (!HttpVeneer_isComplete(f->req) && !record.stop) err = NetMan_Err_Abandoned;
        break;
      }
    }
    if (err != 0 && !(err == Tcp_Err_ReceiveTimeout && length > 0)) break;
    if (length == 0) break;
    f->sinceReport += (uint32_t)raw;
    int64_t total = -1;
    HttpVeneer_getContentLength(f->req, &total);
    if (total > f->largestLength) f->largestLength = total;
    if (f->progress != nullptr && !f->closed) {
      int stop = f->progress(ctx, f->progressData, f->sinceReport, f->largestLength);
      f->sinceReport = 0;
      if (stop != 0) {
        nm->aborted = 1;
        err = NetMan_Err_Aborted;
        break;
      }
    }
    HttpFss_FetchEvent record = {};
    record.response = f->file;
    record.data = piece;
    record.count = length;
    if (!deliver(f, HttpFss_Event_Data, &record)) {
      if (!HttpVeneer_isComplete(f->req)) err = NetMan_Err_Abandoned;
      break;
    }
    if (record.error != 0) {
      err = record.error;
      break;
    }
    if (err != 0) break;
    if (chain->pipelined && !chain->lost) {
      int sent = sendPipelineRequests(nm, chain, 0);
      if (sent != 0) {
        err = sent;
        break;
      }
    }
  }
  Pal_Mem_free(piece);
  if (chain->pipelined) {
    // The connection is the chain's: the request lets go of it. A response
    // left unfinished leaves the connection unusable for the ones after.
    bool clean = (err == 0 || err == NetMan_Err_RedirectRefused || outcome == Requeue) &&
                 HttpVeneer_isComplete(f->req);
    if (chain->outstanding > 0 && f->state != StateQueued) chain->outstanding--;
    HttpVeneer_setConnection(f->req, nullptr);
    if (!clean) chain->lost = 1;
  } else {
    HttpVeneer_connRelease(f->req);
  }
  if (outcome == Requeue) return Requeue;
  if (err == 0 || err == NetMan_Err_RedirectRefused) {
    complete(f, HttpVeneer_isPrivate(f->req));
    return Served;
  }
  if (isOneOf(err, RequestEnding)) {
    reportNetworkError(f, err);
    fail(f, err);
    return Served;
  }
  if (endsChain(err) || err == NetMan_Err_Stopped) {
    reportNetworkError(f, err);
    fail(f, err);
    return EndChain;
  }
  if (err == NetMan_Err_Abandoned) {
    fail(f, err);
    if (chain->pipelined) resetChain(nm, chain);
    return Served;
  }
  // Anything else may be a connection that went away under the request:
  // one more try on a new connection, unless the response had begun.
  int retries = HttpVeneer_addRetry(f->req);
  chain->failures++;
  if (f->headersReceived || retries > 1 || err == Tcp_Err_SendTimeout || err == Tcp_Err_ReceiveTimeout ||
      err == Tcp_Err_TooSlow) {
    reportNetworkError(f, err);
    fail(f, err);
    resetChain(nm, chain);
    return Served;
  }
  resetChain(nm, chain);
  return Retry;
}

static void fetchThread(void *data) {
  auto *nm = (NetMan *)data;
  for (;;) {
    Pal_Thread_doMutexLock(&nm->mutex);
    NetMan_Chain *chain = nullptr;
    for (NetMan_Chain *c = nm->chains; c != nullptr; c = c->next)
      if (!c->taken) {
        chain = c;
        c->taken = 1;
        break;
      }
    Pal_Thread_doMutexUnlock(&nm->mutex);
    if (chain == nullptr) {
      if (nm->finalising) return;
      if (Pal_Thread_semaphoreWaitInterruptible(&nm->work) != 0) {
        if (nm->finalising) return;
        Pal_Thread_cancelShutdown(nm->ctx);
      }
      continue;
    }
    int code = 0;
    for (;;) {
      Pal_Thread_doMutexLock(&nm->mutex);
      // The first fetch not yet ended: on a pipelined chain the one whose
      // response comes next.
      NetMan_Fetch *f = chain->fetches;
      while (f != nullptr && final(f)) f = f->next;
      if (f == nullptr || nm->stopped || nm->aborted) {
        chain->finished = 1;
        if (nm->stopped) code = NetMan_Err_Stopped;
        else if (nm->aborted) code = NetMan_Err_Aborted;
        Pal_Thread_doMutexUnlock(&nm->mutex);
        break;
      }
      bool skip = f->closed != 0 && f->state != StateSent;
      if (f->state <= StateQueued) f->state = StateTaken;
      if (skip) {
        f->state = StateFinished;
        unlinkFetch(chain, f);
      }
      Pal_Thread_doMutexUnlock(&nm->mutex);
      if (skip) {
        destroyFetch(f);
        continue;
      }
      int outcome = serve(nm, chain, f);
      int fetchError = f->error; // f may be gone once off the chain
      if (outcome == Retry) {
        f->state = StateQueued;
        continue;
      }
      Pal_Thread_doMutexLock(&nm->mutex);
      unlinkFetch(chain, f);
      bool closed = f->closed != 0;
      Pal_Thread_doMutexUnlock(&nm->mutex);
      if (outcome == Requeue && !closed) {
        int err = addToChain(nm, f);
        if (err != 0) fail(f, NetMan_Err_Requeue);
      } else if (closed) {
        destroyFetch(f);
      }
      if (outcome == EndChain) {
        code = fetchError != 0 ? fetchError : NetMan_Err_ShutDown;
        Pal_Thread_doMutexLock(&nm->mutex);
        chain->finished = 1;
        Pal_Thread_doMutexUnlock(&nm->mutex);
        break;
      }
    }
    // Requests still written into the chain's connection lose it; the
    // connection goes back to the pool only when nothing is left on it.
    Pal_Thread_doMutexLock(&nm->mutex);
    for (NetMan_Fetch *f = chain->fetches; f != nullptr; f = f->next)
      if (f->state == StateSent || f->state == StateTaken) HttpVeneer_setConnection(f->req, nullptr);
    TcpBuffer *conn = chain->conn;
    bool reusable = code == 0 && !chain->lost && chain->outstanding == 0;
    chain->conn = nullptr;
    for (NetMan_Chain **p = &nm->chains; *p != nullptr; p = &(*p)->next)
      if (*p == chain) {
        *p = chain->next;
        break;
      }
    cleanupChain(chain, code != 0 ? code : NetMan_Err_ShutDown);
    Pal_Thread_doMutexUnlock(&nm->mutex);
    if (conn != nullptr) {
      if (reusable)
        TcpCache_connIdle(nm->ctx, conn);
      else
        TcpCache_connDestroy(nm->ctx, conn);
    }
    destroyChain(chain);
  }
}

static int startThreads(NetMan *nm, int wanted) {
  if (nm->ctx->scheduler == nullptr) return 0;
  while (nm->threadCount < wanted && nm->threadCount < MaxThreads) {
    Pal_Thread *t = nullptr;
    int err = Pal_Thread_create(nm->ctx, &t, 3, fetchThread, nm, "NetMan", 4096 * 4);
    if (err != 0) return err;
    nm->threads[nm->threadCount++] = t;
  }
  return 0;
}

// The fetch threads, started by the first fetch. One is enough to fetch:
// a failure to start the others is only recorded.
static int ensureThreads(NetMan *nm) {
  int err = startThreads(nm, nm->wantedThreads);
  if (err != 0 && nm->threadCount > 0) {
    Error_signalOomIfOom(err);
    err = 0;
  }
  return err;
}

/* ---- the manager --------------------------------------------------------------------------- */

int NetMan_initialise(Kelda_Context *ctx, NetMan **out) {
  if (out == nullptr || ctx == nullptr) return NetMan_Err_BadArguments;
  *out = nullptr;
  auto *nm = (NetMan *)Pal_Mem_calloc(1, sizeof(NetMan));
  if (nm == nullptr) return Error_OutOfMemory;
  nm->ctx = ctx;
  nm->maxSockets = 4;
  nm->perServer = 2;
  nm->perProxy = 4;
  nm->cancelLimit = 0x4000;
  nm->wantedThreads = 1;
  int err = Pal_Thread_mutexInit(ctx, &nm->mutex);
  if (err == 0) err = Pal_Thread_semaphoreInit(ctx, &nm->work, 0, 4);
  if (err != 0) {
    Pal_Mem_free(nm);
    return err;
  }
  HttpVeneer_setRecordServerProperties(ctx, 1);
  *out = nm;
  return 0;
}

int NetMan_configure(NetMan *nm) {
  if (nm == nullptr) return 0;
  Kelda_Context *ctx = nm->ctx;
  Pal_Properties *p = ctx->properties;
  if (p != nullptr) {
    int maximum = (int)Pal_Properties_getInt(ctx, p, "Quarel_maxSockets", 4);
    if (maximum > 4 || maximum < 1) maximum = 4;
    uint32_t own = Pal_Properties_getInt(ctx, p, "NetMan_maxSockets", 4);
    if (own < (uint32_t)maximum && own > 0) maximum = (int)own;
    nm->maxSockets = maximum;
    uint32_t perServer = Pal_Properties_getInt(ctx, p, "Quarel_maxSocketsPerServer", 2);
    nm->perServer = perServer < (uint32_t)maximum ? (int)perServer : maximum;
    uint32_t perProxy = Pal_Properties_getInt(ctx, p, "Quarel_maxSocketsPerProxy", 4);
    nm->perProxy = perProxy < (uint32_t)maximum ? (int)perProxy : maximum;
    nm->cancelLimit = Pal_Properties_getInt(ctx, p, "Quarel_requestCancelLimit", 0x4000);
    HttpVeneer_setDrainLimit(ctx, (int)Pal_Properties_getInt(ctx, p, "Quarel_maxConsumeContent", 0));
  }
  nm->wantedThreads = nm->maxSockets;
  return 0;
}

void NetMan_finalise(NetMan **pnm) {
  NetMan *nm = pnm != nullptr ? *pnm : nullptr;
  if (nm == nullptr) return;
  *pnm = nullptr;
  nm->finalising = 1;
  NetMan_shutdownWorkers(nm);
  for (int i = 0; i < nm->threadCount; i++) {
    Pal_Thread_semaphoreSignal(&nm->work);
    Pal_Thread_shutdown(nm->threads[i]);
  }
  for (int i = 0; i < nm->threadCount; i++) Pal_Thread_join(nm->threads[i]);
  Pal_Thread_doMutexLock(&nm->mutex);
  while (nm->chains != nullptr) {
    NetMan_Chain *c = nm->chains;
    nm->chains = c->next;
    cleanupChain(c, NetMan_Err_ShutDown);
    destroyChain(c);
  }
  Pal_Thread_doMutexUnlock(&nm->mutex);
  Pal_Thread_semaphoreDestroy(&nm->work);
  Pal_Thread_doMutexDestroy(&nm->mutex);
  Pal_Mem_free(nm);
}

void NetMan_shutdownWorkers(NetMan *nm) {
  if (nm == nullptr) return;
  nm->stopped = 1;
  Pal_Thread_doMutexLock(&nm->mutex);
  for (NetMan_Chain **p = &nm->chains; *p != nullptr;) {
    NetMan_Chain *c = *p;
    if (c->taken) {
      p = &c->next;
      continue;
    }
    *p = c->next;
    c->finished = 1;
    cleanupChain(c, NetMan_Err_ShutDown);
    destroyChain(c);
  }
  Pal_Thread_doMutexUnlock(&nm->mutex);
}

void NetMan_reenableLoading(NetMan *nm) {
  if (nm == nullptr) return;
  nm->stopped = 0;
  nm->aborted = 0;
}

int NetMan_open(NetMan *nm, NetMan_Fetch **out, uint32_t *granted, NetMan_OpenRequest *r) {
  if (out != nullptr) *out = nullptr;
  if (nm == nullptr || out == nullptr || r == nullptr || r->url == nullptr) return NetMan_Err_BadArguments;
  if (nm->stopped) return NetMan_Err_Stopped;
  if (nm->aborted) return NetMan_Err_Aborted;
  // Without soft threads no fetch can run: the engine is offline.
  int started = ensureThreads(nm);
  if (started != 0) return started;
  if (nm->threadCount == 0) return Http_Err_Offline;
  auto *f = (NetMan_Fetch *)Pal_Mem_calloc(1, sizeof(NetMan_Fetch));
  if (f == nullptr) return Error_OutOfMemory;
  Kelda_Context *ctx = nm->ctx;
  f->nm = nm;
  f->url = Url_copy(r->url);
  f->priority = r->priority;
  f->callback = r->callback != nullptr ? r->callback : defaultCallback;
  f->mask = r->callback != nullptr ? r->eventMask : 31;
  f->callbackData = r->callbackData;
  f->conditionTime = r->conditionTime;
  f->progress = r->progress;
  f->progressData = r->progressData;
  f->file = r->file;
  f->largestLength = -1;
  int err = f->url == nullptr ? Error_OutOfMemory : 0;
  if (err == 0 && r->conditionValue != nullptr) {
    size_t n = strlen(r->conditionValue) + 1;
    f->conditionValue = (char *)Pal_Mem_malloc(n);
    if (f->conditionValue == nullptr) err = Error_OutOfMemory;
    else memcpy(f->conditionValue, r->conditionValue, n);
  }
  if (err == 0) err = Pal_Thread_mutexInit(ctx, &f->bufferMutex);
  if (err == 0) err = Pal_Thread_semaphoreInit(ctx, &f->dataSem, 0, 1);
  if (err == 0) err = Pal_Thread_semaphoreInit(ctx, &f->spaceSem, 0, 1);
  if (err == 0) err = Pal_Thread_semaphoreInit(ctx, &f->headersSem, 0, 1);
  if (err == 0) err = Pal_Thread_semaphoreInit(ctx, &f->doneSem, 0, 1);
  if (err != 0) {
    destroyFetch(f);
    return err;
  }
  // The host brings the network up first (it may have to dial or join).
  err = HttpVeneer_prepareConnection(ctx);
  if (err == 0) err = HttpVeneer_open(&f->req, f->url, r->mode, granted, ctx);
  if (err != 0) {
    reportNetworkError(f, err);
    destroyFetch(f);
    return err;
  }
  bool conditional = r->conditionTime != -1 || r->conditionValue != nullptr;
  // The opener holds the fetch before it starts: its first events (and the
  // opener's file, asked about the answer from them) may come before this
  // returns.
  *out = f;
  if (r->callback != nullptr || conditional) {
    err = NetMan_startFetch(nm, f);
    if (err != 0) {
      *out = nullptr;
      destroyFetch(f);
      return err;
    }
  }
  if (conditional && r->callback == nullptr) {
    if (Pal_Thread_semaphoreWaitInterruptible(&f->headersSem) != 0) {
      *out = nullptr;
      NetMan_close(f);
      return Error_Shutdown;
    }
    Pal_Thread_semaphoreSignal(&f->headersSem);
    int met = 1;
    if (f->state != StateFailed) HttpVeneer_getConditionsMet(f->req, &met);
    r->conditionalResult = met;
  }
  return 0;
}

int NetMan_startFetch(NetMan *nm, NetMan_Fetch *f) {
  if (nm == nullptr || f == nullptr) return NetMan_Err_BadArguments;
  if (nm->stopped) return NetMan_Err_Stopped;
  int err = ensureThreads(nm);
  // Without soft threads no fetch can run: the engine is offline.
  if (err == 0 && nm->threadCount == 0) err = Http_Err_Offline;
  if (err == 0) err = addToChain(nm, f);
  return err;
}

static int ensureStarted(NetMan_Fetch *f) {
  if (f->queued || final(f)) return 0;
  int err = NetMan_startFetch(f->nm, f);
  if (err != 0) {
    f->state = StateFailed;
    f->error = err;
  }
  return err;
}

static int waitHeaders(NetMan_Fetch *f) {
  int err = ensureStarted(f);
  if (err != 0) return err;
  if (!f->headersReceived && !final(f)) {
    if (Pal_Thread_semaphoreWaitInterruptible(&f->headersSem) != 0) return Error_Shutdown;
  }
  Pal_Thread_semaphoreSignal(&f->headersSem);
  return f->state == StateFailed ? f->error : 0;
}

int NetMan_read(NetMan_Fetch *f, void *destination, size_t *length) {
  if (f == nullptr || length == nullptr) return NetMan_Err_BadArguments;
  size_t want = *length;
  *length = 0;
  int err = ensureStarted(f);
  if (err != 0) return err;
  for (;;) {
    Pal_Thread_doMutexLock(&f->bufferMutex);
    size_t unread = f->fill - f->readPos;
    size_t n = unread < want ? unread : want;
    if (n > 0) {
      memcpy(destination, f->buffer + f->readPos, n);
      f->readPos += n;
      // Bytes handed out leave the buffer, so that it never holds more
      // than the unread limit and one delivery.
      if (f->readPos >= 64 * 1024) {
        memmove(f->buffer, f->buffer + f->readPos, f->fill - f->readPos);
        f->fill -= f->readPos;
        f->readPos = 0;
      }
    }
    Pal_Thread_doMutexUnlock(&f->bufferMutex);
    if (n > 0) {
      Pal_Thread_semaphoreSignal(&f->spaceSem);
      *length = n;
      return 0;
    }
    if (final(f)) return f->state == StateFailed ? f->error : 0;
    if (Pal_Thread_semaphoreWaitInterruptible(&f->dataSem) != 0) return Error_Shutdown;
  }
}

int NetMan_readDone(NetMan_Fetch *f, size_t position) {
  if (f == nullptr) return NetMan_Err_BadArguments;
  Pal_Thread_doMutexLock(&f->bufferMutex);
  if (position > f->readPos) {
    Pal_Thread_doMutexUnlock(&f->bufferMutex);
    return Http_Err_BadArgument;
  }
  if (position == f->fill) {
    f->fill = f->readPos = 0;
  } else if (position > 0) {
    memmove(f->buffer, f->buffer + position, f->fill - position);
    f->fill -= position;
    f->readPos -= position;
  }
  // A buffer far larger than what it holds goes back.
  if (f->capacity > 2 * NetMan_UnreadLimit && f->fill < f->capacity / 4) {
    size_t want = f->fill > ReadPiece ? f->fill : (size_t)ReadPiece;
    auto *smaller = (unsigned char *)Pal_Mem_realloc(f->buffer, want);
    if (smaller != nullptr) {
      f->buffer = smaller;
      f->capacity = want;
    }
  }
  Pal_Thread_doMutexUnlock(&f->bufferMutex);
  return 0;
}

void NetMan_bufferUse(NetMan_Fetch *f, size_t *unread, size_t *peak) {
  *unread = f->fill - f->readPos;
  *peak = f->peak;
}

int NetMan_getHeader(NetMan_Fetch *f, const char *name, char **value) {
  if (value != nullptr) *value = nullptr;
  if (f == nullptr || name == nullptr || value == nullptr) return NetMan_Err_BadArguments;
  int err = waitHeaders(f);
  if (err == 0) err = HttpVeneer_getHeader(f->req, name, value);
  if (err != 0) reportNetworkError(f, err);
  return err;
}

int NetMan_getAllHeaders(NetMan_Fetch *f, char **text) {
  if (text != nullptr) *text = nullptr;
  if (f == nullptr || text == nullptr) return NetMan_Err_BadArguments;
  int err = waitHeaders(f);
  if (err == 0) err = HttpVeneer_getAllHeaders(f->req, text);
  if (err != 0) reportNetworkError(f, err);
  return err;
}

int NetMan_getInfo(NetMan_Fetch *f, int64_t *length, uint16_t **mimeType, uint16_t **charset, uint16_t **fileName,
                   int64_t *lastModified, char **etag, int *status) {
  if (f == nullptr) return NetMan_Err_BadArguments;
  int err = waitHeaders(f);
  if (err != 0) return err;
  return HttpVeneer_getInfo(f->req, length, mimeType, charset, fileName, lastModified, etag, status);
}

int NetMan_getStatusText(NetMan_Fetch *f, char **text) {
  if (text != nullptr) *text = nullptr;
  if (f == nullptr || text == nullptr) return NetMan_Err_BadArguments;
  int err = waitHeaders(f);
  return err != 0 ? err : HttpVeneer_getStatusText(f->req, text);
}

int NetMan_getCertInfo(NetMan_Fetch *f, int *state, HttpVeneer_CertInfo **details) {
  if (f == nullptr || state == nullptr) return NetMan_Err_BadArguments;
  int err = waitHeaders(f);
  return err != 0 ? err : HttpVeneer_getCertInfo(f->req, state, details);
}

int NetMan_getContentLength(NetMan_Fetch *f, int64_t *length, int noWait) {
  if (f == nullptr || length == nullptr) return NetMan_Err_BadArguments;
  *length = -1;
  if (!noWait) {
    int err = waitHeaders(f);
    if (err != 0) return err;
  }
  return HttpVeneer_getContentLength(f->req, length);
}

int NetMan_write(NetMan_Fetch *f, const void *, size_t) { return f == nullptr ? NetMan_Err_BadArguments : 9; }
int NetMan_tell(NetMan_Fetch *f, int64_t *position) { return f == nullptr ? NetMan_Err_BadArguments : (*position = 0, 9); }
int NetMan_seek(NetMan_Fetch *f, int64_t) { return f == nullptr ? NetMan_Err_BadArguments : 9; }
int NetMan_setInfo(NetMan_Fetch *f, int, void *) { return f == nullptr ? NetMan_Err_BadArguments : 9; }

int NetMan_close(NetMan_Fetch *f) {
  if (f == nullptr) return 0;
  NetMan *nm = f->nm;
  Pal_Thread_doMutexLock(&nm->mutex);
  if (f->chain != nullptr) {
    f->closed = 1;
    f->file = nullptr;
    Pal_Thread_doMutexUnlock(&nm->mutex);
    Pal_Thread_semaphoreSignal(&f->spaceSem);
    return 0;
  }
  Pal_Thread_doMutexUnlock(&nm->mutex);
  if (f->queued && !final(f)) fail(f, NetMan_Err_Destroyed);
  destroyFetch(f);
  return 0;
}
