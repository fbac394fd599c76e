// TCP connections through the host; see tcp.h.
#include "libraries/network/tcp.h"

#include <string.h>

#include "libraries/core/core_slot.h"
#include "libraries/core/qev.h"
#include "libraries/network/network_slot.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/platform/time/pal_clock.h"

// Turns the host's asynchronous TCP requests into blocking calls. Connection operations fill a
// QuarelTcpRequest and pass it to request(), which numbers it, hands it to the host and, if the
// host has to wait, sleeps on the connection's semaphore until Tcp_notify, a timer or a thread
// shutdown wakes it. The shared context's live list and each record's inFlight number decide
// whether a notification still matters. Tcp_initialise must come first, or notifications find no
// context. A connection carries one request at a time, as it has a single semaphore and a single
// inFlight number.
struct TcpContext {
  // Number of the last notification acted on; a repeat of it is dropped.
  unsigned lastNotified;
  // The number handed out last. Counting wraps from 65539 to 1, which leaves 0 free to mean none.
  unsigned sequence;
  int sendTimeout;    // seconds; 0: no expiry timer
  int receiveTimeout; // seconds
  int references;
  Pal_Thread_Semaphore prepareSemaphore;
  // Held for the whole of Tcp_prepareConnection, so one preparation at a time uses the semaphore
  // and the result.
  Pal_Thread_Mutex prepareMutex;
  int prepareResult;
  TcpConnection *live; // every connection record not yet freed
};

// One connection and the state of its current request. The record's address is also the handle the
// host gives back in a notification.
struct TcpConnection {
  AlienTcpConnection *handle;
  Kelda_Context *ctx;
  volatile int timedOut;
  volatile int notified;
  // Set by a finished read and cleared by a write; it selects the receive timeout over the send
  // timeout and tells readOnce whether its rate window goes on.
  int readSinceWrite;
  unsigned inFlight; // the sequence number of the request in flight; 0: none
  uint32_t deadline; // Pal_ms_clock instant no request waits past; 0: none
  // The floor under the reading rate (Tcp_setRateFloor): the bytes each
  // window must bring, the window's length (0: no floor), the current
  // window's start (valid while windowOpen) and its bytes so far, and the
  // instant a read may wait to (the window's end; 0 none).
  uint32_t floorBytes, floorMs, windowStart, windowGot, windowEnd;
  int windowOpen;
  Pal_Thread_Semaphore wait;
  TcpConnection *next;
};

enum { SequenceLimit = 65539 };

/* ---- status translation --------------------------------------------------------------- */

int Tcp_translateStatus(unsigned status) {
  // Indexed by status minus QuarelTcpAccept, so the order has to follow the host's status values.
  // Index 5 is the one entry that yields 0; the rest are errors.
  static const int table[] = {
      Tcp_Err_Socket,      Tcp_Err_Socket,       Tcp_Err_Socket,      Tcp_Err_Socket, // 65539..
      Error_Shutdown,      0,                    Tcp_Err_Internal,    Tcp_Err_Unknown,
      Tcp_Err_Internal,    Tcp_Err_BadArgument,  Tcp_Err_Closed,      Tcp_Err_Size,
      Tcp_Err_Internal,    Error_OutOfMemory,    Tcp_Err_Version,     Tcp_Err_Thread,
      Tcp_Err_NotSupported, Tcp_Err_Socket,      Tcp_Err_Thread,      Tcp_Err_CreateConnection,
      Tcp_Err_Ssl,         Tcp_Err_Close,        Tcp_Err_Close,       Tcp_Err_Write,
      Tcp_Err_Read,        Tcp_Err_SendTimeout,  Tcp_Err_ReceiveTimeout, Tcp_Err_Network,
      Tcp_Err_Network,     Tcp_Err_NotFound,     Tcp_Err_Unreachable, Tcp_Err_TlsNotSupported,
      Tcp_Err_RetryOnNewSocket, Tcp_Err_Internal};
  if (status < QuarelTcpAccept || status > QuarelTcpUnknownError) return Tcp_Err_Unknown;
  return table[status - QuarelTcpAccept];
}

/* ---- context ------------------------------------------------------------------------- */

static TcpContext *contextOf(Kelda_Context *ctx) { return ctx != nullptr ? Network_slot(ctx)->tcp : nullptr; }

static void readTimeouts(Kelda_Context *ctx, TcpContext *t) {
  // Both timeouts become 0 here, and deadlines and rate floors are skipped under this clock too,
  // so requests run without an expiry timer.
  if (ctx->deterministicClock) {
    t->sendTimeout = t->receiveTimeout = 0;
    return;
  }
  t->sendTimeout = (int)Pal_Properties_getInt(ctx, ctx->properties, "Quarel_HTTP_sendTimer", 60);
  t->receiveTimeout =
      (int)Pal_Properties_getInt(ctx, ctx->properties, "Quarel_HTTP_receiveTimer", 60);
}

// The host's notifications reach the TCP layer through the core's hooks.
static const Qev_NetworkHooks NetworkHooks = {
    .tcpNotify = Tcp_notify,
    .tcpConnectionReady = Tcp_connectionReady,
};

// The first call builds the context; later ones add a reference and re-read the timeouts, which
// picks up changed properties. The context reaches the slot only when every step has succeeded, so
// a failed call must not be paired with Tcp_finalise.
int Tcp_initialise(Kelda_Context *ctx) {
  if (ctx == nullptr) return Error_MissingArgument;
  TcpContext *t = Network_slot(ctx)->tcp;
  if (t != nullptr) {
    t->references++;
    readTimeouts(ctx, t);
    return 0;
  }
  t = (TcpContext *)Pal_Mem_calloc(1, sizeof *t);
  if (t == nullptr) return Error_OutOfMemory;
  t->sequence = 1;
  t->references = 1;
  t->prepareResult = QuarelConnection_Ready;
  int err = Pal_Thread_semaphoreInit(ctx, &t->prepareSemaphore, 0, 1);
  if (err == 0) err = Pal_Thread_mutexInit(ctx, &t->prepareMutex);
  if (err == 0) {
    QuarelTcpReturnStatus status =
        AlienTcp_initialise(ctx->core != nullptr ? ctx->core->alienContext : nullptr);
    if (status != QuarelTcpSuccess) err = Tcp_translateStatus(status);
  }
  if (err != 0) {
    Pal_Thread_semaphoreDestroy(&t->prepareSemaphore);
    Pal_Thread_doMutexDestroy(&t->prepareMutex);
    Pal_Mem_free(t);
    return err;
  }
  readTimeouts(ctx, t);
  Network_slot(ctx)->tcp = t;
  Core_slot(ctx)->networkHooks = &NetworkHooks;
  return 0;
}

void Tcp_finalise(Kelda_Context *ctx) {
  TcpContext *t = contextOf(ctx);
  if (t == nullptr || --t->references > 0) return;
  // Slot and hooks are cleared before the context is freed, so lookups from here on find null
  // instead of the old record.
  Network_slot(ctx)->tcp = nullptr;
  Core_slot(ctx)->networkHooks = nullptr;
  Pal_Thread_semaphoreDestroy(&t->prepareSemaphore);
  Pal_Thread_doMutexDestroy(&t->prepareMutex);
  // Records still alive keep working without the registry's protection.
  Pal_Mem_free(t);
}

// Tells the number the next request will get without using it up: after 65538 it is 65539, after
// 65539 it is 1. Without a context it is 0.
unsigned Tcp_peekSequence(Kelda_Context *ctx) {
  TcpContext *t = contextOf(ctx);
  if (t == nullptr) return 0;
  return t->sequence + 1 > SequenceLimit ? 1 : t->sequence + 1;
}

// The next request gets last + 1, wrapped as in nextSequence.
void Tcp_setSequence(Kelda_Context *ctx, unsigned last) {
  TcpContext *t = contextOf(ctx);
  if (t != nullptr) t->sequence = last;
}

/* ---- records ------------------------------------------------------------------------- */

QuarelTcpRequest *TcpRequest_create(void) {
  // Zeroed, so a create the host gave no connection shows a null one, and a byte count is 0 unless
  // the host stores one.
  return (QuarelTcpRequest *)Pal_Mem_calloc(1, sizeof(QuarelTcpRequest));
}

void TcpRequest_destroy(QuarelTcpRequest *request) { Pal_Mem_free(request); }

static TcpConnection *newConnection(Kelda_Context *ctx) {
  auto *c = (TcpConnection *)Pal_Mem_calloc(1, sizeof(TcpConnection));
  if (c == nullptr) return nullptr;
  c->ctx = ctx;
  if (Pal_Thread_semaphoreInit(ctx, &c->wait, 0, 1) != 0) {
    Pal_Mem_free(c);
    return nullptr;
  }
  // Being on the live list is what lets Tcp_notify find the record; a connection made without a
  // context cannot be woken by a notification.
  TcpContext *t = contextOf(ctx);
  if (t != nullptr) {
    c->next = t->live;
    t->live = c;
  }
  return c;
}

// Frees the record only; the host's side of the connection is released by Tcp_destroyConnection.
// Unlinking comes first, so a late notification with this address matches nothing.
void TcpConnection_destroy(TcpConnection *conn) {
  if (conn == nullptr) return;
  TcpContext *t = contextOf(conn->ctx);
  if (t != nullptr)
    for (TcpConnection **p = &t->live; *p != nullptr; p = &(*p)->next)
      if (*p == conn) {
        *p = conn->next;
        break;
      }
  Pal_Thread_semaphoreDestroy(&conn->wait);
  Pal_Mem_free(conn);
}

/* ---- one request ------------------------------------------------------------------------ */

static void expire(Kelda_Context *, void *info) {
  auto *c = (TcpConnection *)((Event_TimerInfo *)info)->data;
  ((Event_TimerInfo *)info)->flags &= ~Event_Timer_Repeating;
  // Set before the signal, because the loop in request() tests the flag as soon as it wakes.
  c->timedOut = 1;
  Pal_Thread_semaphoreSignal(&c->wait);
}

static unsigned nextSequence(TcpContext *t) {
  if (t == nullptr) return 1;
  t->sequence++;
  if (t->sequence > SequenceLimit) t->sequence = 1;
  return t->sequence;
}

// Issues the request and waits for its outcome; the host status.
static unsigned request(QuarelTcpRequest *r, TcpConnection *c) {
  Kelda_Context *ctx = c->ctx;
  Quarel_Context *core = ctx->core;
  TcpContext *t = contextOf(ctx);
  r->requestSeqNum = nextSequence(t);
  r->requestStatus = QuarelTcpSuccess;
  r->alienContext = core != nullptr ? core->alienContext : nullptr;
  // Tcp_notify compares this pointer with the live list before it reads anything through it.
  r->requestHandle = c;
  if (core != nullptr && core->shuttingDown) return r->requestStatus = QuarelTcpNotSupportedError;

  c->notified = 0;
  c->timedOut = 0;
  // An earlier request can leave a signal behind, for instance when its timer fired just as the
  // answer came. It is taken here, or the wait below would wake for the wrong request.
  unsigned stale = 0;
  Pal_Thread_semaphoreValue(&c->wait, &stale);
  if (stale > 0) Pal_Thread_semaphoreWait(&c->wait);

  int seconds = 0;
  if (r->requestType != QuarelTcpDestroyConnection && t != nullptr) {
    if (r->requestType == QuarelTcpRead) {
      // The first read after a write waits under the send timeout, later ones under the receive
      // timeout: with timers of 30 and 90 seconds, 30 for the first read and 90 for the next.
      seconds = c->readSinceWrite ? t->receiveTimeout : t->sendTimeout;
    } else {
      seconds = t->sendTimeout;
      c->readSinceWrite = 0;
    }
  }
  int64_t waitMs = (int64_t)seconds * 1000;
  // The connection's deadline shortens the wait; once it has passed, a
  // request that moves bytes times out before it is made.
  bool bounded = c->deadline != 0 && r->requestType != QuarelTcpDestroyConnection &&
                 r->requestType != QuarelTcpCloseConnection && !ctx->deterministicClock;
  if (bounded) {
    // The signed difference stays right when the 32-bit clock wraps: deadline 5 at clock
    // 0xFFFFFFFB leaves 10 ms. A deadline must therefore lie less than 2^31 ms ahead.
    int32_t left = (int32_t)(c->deadline - Pal_ms_clock());
    if (left <= 0) {
      c->readSinceWrite = 0;
      return r->requestStatus =
                 r->requestType == QuarelTcpRead ? QuarelTcpRxTimeoutError : QuarelTcpTxTimeoutError;
    }
    // The shorter limit wins: a 60,000 ms timeout with 2,500 ms left waits 2,500. A waitMs of 0
    // means no limit, so then the deadline alone counts.
    if (waitMs <= 0 || left < waitMs) waitMs = left;
  }
  if (r->requestType == QuarelTcpRead && c->windowEnd != 0) {
    int32_t left = (int32_t)(c->windowEnd - Pal_ms_clock());
    // A window that is already over still gets 1 ms, since 0 would be taken as no limit.
    if (left < 1) left = 1;
    if (waitMs <= 0 || left < waitMs) waitMs = left;
  }

  // Set before the hand-over, because Tcp_notify drops an answer whose number is not in flight.
  c->inFlight = r->requestSeqNum;
  QuarelTcpReturnStatus answer = AlienTcp_request(r);
  if (answer != QuarelTcpAccept) {
    // Done in the call (bytes that could move at once, or a refusal).
    c->inFlight = 0;
    // Success survives only if both the answer and the stored status say so; a refusal that left
    // the status untouched is copied in.
    if (r->requestStatus == QuarelTcpSuccess) r->requestStatus = answer;
    if (r->requestType == QuarelTcpRead && r->requestStatus == QuarelTcpSuccess) c->readSinceWrite = 1;
    return r->requestStatus;
  }
  // The timeout runs only for a request the host has to wait for; armed
  // after the hand-over, it still covers the whole wait below.
  int timerId = 0;
  if (waitMs > 0 && ctx->events != nullptr) {
    int err = Event_registerTimerFunctionRetId(ctx, ctx->events, (uint32_t)waitMs, 0, expire, c, &timerId);
    if (err != 0) {
      Error_signalOomIfOom(err);
      // Without its timer the request could wait for ever, so it is given up instead.
      AlienTcp_requestTerminate(r);
      c->inFlight = 0;
      return r->requestStatus = QuarelTcpTerminated;
    }
  }

  int cancelledShutdown = 0;
  int interrupted = 0;
  for (;;) {
    int waited = Pal_Thread_semaphoreWaitInterruptible(&c->wait);
    // Core shutdown is tested first and overrides the outcome: even an answered request ends as
    // not supported. Only an unanswered one still has to be terminated at the host.
    if (core != nullptr && core->shuttingDown) {
      if (!c->notified) {
        AlienTcp_requestTerminate(r);
        r->requestStatus = waited != 0 ? QuarelTcpTerminated : QuarelTcpNotSupportedError;
      } else {
        r->requestStatus = QuarelTcpNotSupportedError;
      }
      c->inFlight = 0;
      if (timerId != 0) Event_deregisterTimerById(ctx->events, &timerId);
      if (cancelledShutdown) Pal_Thread_shutdown(Pal_Thread_self(ctx));
      return r->requestStatus;
    }
    if (waited != 0) {
      // Destroying has to finish even while the thread is being shut down. The shutdown is
      // cancelled so that the next wait can block again, and is requested anew on both ways out of
      // this function.
      if (r->requestType == QuarelTcpDestroyConnection && !c->notified) {
        Pal_Thread_cancelShutdown(ctx);
        cancelledShutdown = 1;
        continue;
      }
      interrupted = 1;
      break;
    }
    // A signal with neither flag set belongs to nothing here, and the loop goes back to waiting.
    if (c->notified || c->timedOut) break;
  }
  if (timerId != 0) Event_deregisterTimerById(ctx->events, &timerId);
  c->inFlight = 0;
  if (c->notified && !interrupted) {
    if (r->requestType == QuarelTcpRead) c->readSinceWrite = 1;
  } else if (c->notified) {
    // Notified while the thread was being interrupted: the outcome stands.
    if (r->requestType == QuarelTcpRead) c->readSinceWrite = 1;
  } else {
    // No answer came, so the host has to let go of the request before the caller frees it. If the
    // wait was both interrupted and timed out, the timeout status wins.
    AlienTcp_requestTerminate(r);
    r->requestStatus = QuarelTcpTerminated;
    if (c->timedOut)
      r->requestStatus =
          r->requestType == QuarelTcpRead ? QuarelTcpRxTimeoutError : QuarelTcpTxTimeoutError;
  }
  if (cancelledShutdown) Pal_Thread_shutdown(Pal_Thread_self(ctx));
  return r->requestStatus;
}

/* ---- notifications ----------------------------------------------------------------------- */

int Tcp_notify(Quarel_Context *core, unsigned sequenceNumber, void *requestHandle) {
  if (core == nullptr || core->keldaContext == nullptr) return 0;
  TcpContext *t = contextOf(core->keldaContext);
  if (t == nullptr || sequenceNumber == 0 || sequenceNumber == t->lastNotified) return 0;
  // Only a live connection's request in flight is woken: a late answer to
  // an abandoned request touches nothing.
  TcpConnection *c = t->live;
  while (c != nullptr && c != requestHandle) c = c->next;
  // The number tells the current request from an earlier one on the same record.
  if (c == nullptr || c->inFlight != sequenceNumber) return 0;
  t->lastNotified = sequenceNumber;
  // The flag goes up before the signal, because the woken thread decides by it.
  c->notified = 1;
  Pal_Thread_semaphoreSignal(&c->wait);
  return 1;
}

void Tcp_connectionReady(Quarel_Context *core, QuarelConnectionResult result) {
  if (core == nullptr || core->keldaContext == nullptr) return;
  TcpContext *t = contextOf(core->keldaContext);
  if (t == nullptr) return;
  // Stored before the signal, as Tcp_prepareConnection reads it right after waking.
  t->prepareResult = result;
  Pal_Thread_semaphoreSignal(&t->prepareSemaphore);
}

/* ---- operations ------------------------------------------------------------------------ */

static int finishCreate(TcpConnection *c, QuarelTcpRequest *r, TcpConnection **conn) {
  unsigned status = request(r, c);
  int err = Tcp_translateStatus(status);
  // Success without a connection counts as failure, as later requests would have no handle to
  // name.
  if (err == 0 && r->connection == nullptr) err = Tcp_Err_CreateConnection;
  if (err == 0) {
    c->handle = r->connection;
    *conn = c;
  } else {
    TcpConnection_destroy(c);
  }
  // The request is used up on both outcomes; callers must not touch it after this function.
  TcpRequest_destroy(r);
  return err;
}

int Tcp_createConnection(Kelda_Context *ctx, const char *address, int port, int secure,
                         TcpConnection **conn) {
  if (conn != nullptr) *conn = nullptr;
  if (ctx == nullptr || address == nullptr || conn == nullptr) return Tcp_Err_BadArgument;
  TcpConnection *c = newConnection(ctx);
  QuarelTcpRequest *r = TcpRequest_create();
  if (c == nullptr || r == nullptr) {
    TcpConnection_destroy(c);
    TcpRequest_destroy(r);
    return Error_OutOfMemory;
  }
  r->requestType = QuarelTcpCreateConnection;
  // The text is borrowed, not copied; it has to stay valid until finishCreate returns.
  r->data.create.address = address;
  r->data.create.port = port;
  r->data.create.secure = secure != 0;
  return finishCreate(c, r, conn);
}

// Waits for a peer to connect to the port. The send timeout bounds the wait as it does for an
// outgoing connection; with a timeout of 0 it lasts until the host answers or the thread is
// interrupted.
int Tcp_waitForConnection(Kelda_Context *ctx, int port, TcpConnection **conn) {
  if (conn != nullptr) *conn = nullptr;
  if (ctx == nullptr || conn == nullptr) return Tcp_Err_BadArgument;
  TcpConnection *c = newConnection(ctx);
  QuarelTcpRequest *r = TcpRequest_create();
  if (c == nullptr || r == nullptr) {
    TcpConnection_destroy(c);
    TcpRequest_destroy(r);
    return Error_OutOfMemory;
  }
  r->requestType = QuarelTcpBenchmarkListen;
  r->data.benchmarkListen.port = port;
  return finishCreate(c, r, conn);
}

// A simple request on the connection: the host status, or MemoryError.
static unsigned simpleRequest(TcpConnection *c, QuarelTcpRequestType type) {
  QuarelTcpRequest *r = TcpRequest_create();
  if (r == nullptr) return QuarelTcpMemoryError;
  r->requestType = type;
  r->connection = c->handle;
  unsigned status = request(r, c);
  TcpRequest_destroy(r);
  return status;
}

// Sends everything or returns an error, without telling how much went out before it. A length of 0
// or less succeeds without a request.
int Tcp_write(TcpConnection *conn, const void *buffer, int length) {
  if (conn == nullptr || buffer == nullptr) return Tcp_Err_BadArgument;
  const unsigned char *p = (const unsigned char *)buffer;
  while (length > 0) {
    QuarelTcpRequest *r = TcpRequest_create();
    if (r == nullptr) return Error_OutOfMemory;
    r->requestType = QuarelTcpWrite;
    r->connection = conn->handle;
    r->data.write.buffer = p;
    r->data.write.length = length;
    unsigned status = request(r, conn);
    int count = r->data.write.count;
    TcpRequest_destroy(r);
    int err = Tcp_translateStatus(status);
    if (err != 0) return err;
    // A host that moved nothing (or claims more than asked) would loop for
    // ever or run past the buffer.
    if (count <= 0 || count > length) return Tcp_Err_SendTimeout;
    // If the host takes 600 of 1,000 bytes, the next request offers 400 starting at byte 600.
    p += count;
    length -= count;
  }
  return 0;
}

// One Read request; *count the bytes the host gave.
static int readOnce(TcpConnection *conn, unsigned char *buffer, int length, int *count,
                    unsigned *status) {
  *count = 0;
  QuarelTcpRequest *r = TcpRequest_create();
  if (r == nullptr) return Error_OutOfMemory;
  r->requestType = QuarelTcpRead;
  r->connection = conn->handle;
  r->data.read.buffer = buffer;
  r->data.read.length = length;
  bool floor = conn->floorMs != 0 && !conn->ctx->deterministicClock;
  if (floor) {
    uint32_t now = Pal_ms_clock();
    // The window starts anew with the first read after a write, so time spent sending is not held
    // against the peer's rate.
    if (!conn->windowOpen || !conn->readSinceWrite) {
      conn->windowOpen = 1;
      conn->windowStart = now;
      conn->windowGot = 0;
    } else if (now - conn->windowStart >= conn->floorMs) {
      // The window has run its full length: too few bytes fail the read before the host is asked,
      // enough bytes start a new window now.
      if (conn->windowGot < conn->floorBytes) {
        TcpRequest_destroy(r);
        return Tcp_Err_TooSlow;
      }
      conn->windowStart = now;
      conn->windowGot = 0;
    }
    // A window that has had its bytes cannot end short: the read may then
    // wait through the next window as well, which ends short if the read
    // is still waiting at its end.
    bool met = conn->windowGot >= conn->floorBytes;
    // With a floor of 1,000 bytes in 5,000 ms, a read may wait until 10,000 ms after the window's
    // start if 1,200 bytes have come, but only until 5,000 ms if 800 have.
    uint64_t span = (uint64_t)conn->floorMs * (met ? 2 : 1);
    // Capped because request() takes the time left as a signed 32-bit difference.
    conn->windowEnd = conn->windowStart + (uint32_t)(span < 0x7FFFFFFF ? span : 0x7FFFFFFF);
    // 0 stands for no window end, so an end that wraps to exactly 0 moves on by 1 ms.
    if (conn->windowEnd == 0) conn->windowEnd = 1;
  }
  *status = request(r, conn);
  conn->windowEnd = 0;
  int n = r->data.read.count;
  TcpRequest_destroy(r);
  uint32_t into = floor ? Pal_ms_clock() - conn->windowStart : 0;
  if (floor && (*status == QuarelTcpSuccess || *status == QuarelTcpClosed) && n > 0 && n <= length) {
    // With 5,000 ms windows and the first one met, bytes arriving at 7,000 ms belong to the window
    // that began at 5,000, and its count starts from them alone.
    if (into >= conn->floorMs && conn->windowGot >= conn->floorBytes) {
      // The bytes came in the window after the one that was met.
      conn->windowStart += conn->floorMs;
      conn->windowGot = 0;
    }
    conn->windowGot += (uint32_t)n;
  }
  // A read that waited out a window with too few bytes (the current one,
  // or the next one, which brought none): the peer is too slow, whatever
  // the exchange's own time left.
  if (floor && *status == QuarelTcpRxTimeoutError && into >= conn->floorMs &&
      (conn->windowGot < conn->floorBytes || into >= 2 * (uint64_t)conn->floorMs))
    return Tcp_Err_TooSlow;
  // A close is no error at this level: its last bytes still count, and a count of 0 tells the
  // caller that nothing more came.
  if (*status == QuarelTcpSuccess || *status == QuarelTcpClosed) {
    if (n < 0 || n > length) return Tcp_Err_Read;
    *count = n;
    return 0;
  }
  return Tcp_translateStatus(*status);
}

// Makes a single request, so fewer bytes than asked for is normal. *length goes in as the room in
// the buffer and comes out as the bytes read, 0 on error.
int Tcp_readSome(TcpConnection *conn, void *buffer, int *length) {
  if (conn == nullptr || buffer == nullptr || length == nullptr) return Tcp_Err_BadArgument;
  unsigned status = 0;
  int count = 0;
  int err = readOnce(conn, (unsigned char *)buffer, *length, &count, &status);
  *length = count;
  return err;
}

// Repeats requests until the full length is there. If 60 of 100 bytes come before the peer closes,
// *length is 60 and the result Tcp_Err_Closed; any other error sets *length to 0, though the
// buffer may already have been written to.
int Tcp_read(TcpConnection *conn, void *buffer, int *length) {
  if (conn == nullptr || buffer == nullptr || length == nullptr) return Tcp_Err_BadArgument;
  int want = *length, got = 0;
  while (got < want) {
    unsigned status = 0;
    int count = 0;
    int err = readOnce(conn, (unsigned char *)buffer + got, want - got, &count, &status);
    if (err != 0) {
      *length = 0;
      return err;
    }
    got += count;
    // A close that arrives together with the last wanted byte is still a success.
    if (count == 0 || (status == QuarelTcpClosed && got < want)) {
      *length = got;
      return Tcp_Err_Closed;
    }
  }
  *length = got;
  return 0;
}

int Tcp_checkStatus(TcpConnection *conn, int *alive) {
  if (conn == nullptr || alive == nullptr) return Tcp_Err_BadArgument;
  *alive = 0;
  // A dead connection is reported through *alive with a result of 0; only a lack of memory is
  // returned as an error.
  unsigned status = simpleRequest(conn, QuarelTcpCheckStatus);
  if (status == QuarelTcpMemoryError) return Error_OutOfMemory;
  *alive = status == QuarelTcpSuccess;
  return 0;
}

// The record and its handle stay, so Tcp_destroyConnection still has to follow.
void Tcp_closeConnection(TcpConnection *conn) {
  if (conn != nullptr) (void)simpleRequest(conn, QuarelTcpCloseConnection);
}

void Tcp_destroyConnection(TcpConnection *conn) {
  if (conn == nullptr) return;
  // The host's outcome is ignored, because the record goes in any case and its handle with it.
  if (conn->handle != nullptr) (void)simpleRequest(conn, QuarelTcpDestroyConnection);
  TcpConnection_destroy(conn);
}

/* ---- TLS ---------------------------------------------------------------------------------- */

// A 16-bit copy of UTF-8 text (a bad sequence becomes U+FFFD); null when
// memory runs out (marked ignorable).
static uint16_t *utf8To16(const char *text, size_t limit) {
  size_t n = strnlen(text, limit);
  // Each input byte yields at most one unit, and a four-byte sequence yields two, so this leaves
  // room to spare even with the terminator.
  auto *out = (uint16_t *)Pal_Mem_malloc((2 * n + 1) * sizeof(uint16_t));
  if (out == nullptr) {
    Error_setIgnoreErrOom();
    return nullptr;
  }
  size_t o = 0;
  const unsigned char *s = (const unsigned char *)text;
  for (size_t i = 0; i < n;) {
    unsigned ch = s[i];
    // The number of continuation bytes the lead byte calls for; 4 marks a byte that cannot lead a
    // sequence.
    size_t extra = ch < 0x80 ? 0 : (ch & 0xE0) == 0xC0 ? 1 : (ch & 0xF0) == 0xE0 ? 2 : (ch & 0xF8) == 0xF0 ? 3 : 4;
    // Keeps the lead byte's own bits: 0xC3 has extra 1 and mask 0x1F, leaving 3, and a following
    // 0xA9 makes it 0xE9.
    unsigned cp = extra == 0 ? ch : ch & (0x7Fu >> (extra + 1));
    size_t j = 1;
    while (extra < 4 && j <= extra && i + j < n && (s[i + j] & 0xC0) == 0x80) cp = (cp << 6) | (s[i + j++] & 0x3F);
    // j counts the bytes taken so far. A sequence cut short becomes one U+FFFD and decoding
    // resumes at the byte that broke it: C3 41 gives U+FFFD, then A.
    if (extra == 4 || j <= extra) {
      out[o++] = 0xFFFD;
      i += j;
      continue;
    }
    i += j;
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      // Characters beyond 16 bits become a surrogate pair: 0x1F600 leaves 0xF600, which gives D83D
      // and DE00.
      cp -= 0x10000;
      out[o++] = (uint16_t)(0xD800 | (cp >> 10));
      out[o++] = (uint16_t)(0xDC00 | (cp & 0x3FF));
    } else {
      out[o++] = cp > 0x10FFFF ? 0xFFFD : (uint16_t)cp;
    }
  }
  out[o] = 0;
  return out;
}

// Frees the texts and nulls their pointers, so the record can be filled or cleared again; problems
// and checkRoot keep their values.
void TcpSslStatus_clear(TcpSslStatus *s) {
  if (s == nullptr) return;
  uint16_t **texts[] = {&s->message, &s->subjectAltName, &s->subject, &s->subjectCommonName,
                        &s->issuer, &s->issuerCommonName};
  for (uint16_t **t : texts) {
    Pal_Mem_free(*t);
    *t = nullptr;
  }
}

// Replaces *word with one certificate field. The buffer must hold 512 bytes, the last kept for the
// terminator. If the host has no such field or memory runs out, *word keeps its earlier text.
static void certificateText(AlienTcpConnection *handle, QuarelTcpX509Field field, char *buffer,
                            uint16_t **word) {
  buffer[0] = 0;
  if (AlienTcp_getPeerCertificate(handle, field, (unsigned char *)buffer, 511) == 0) return;
  buffer[511] = 0;
  uint16_t *text = utf8To16(buffer, 512);
  if (text == nullptr) return;
  Pal_Mem_free(*word);
  *word = text;
}

int Tcp_startSsl(TcpConnection *conn, const char *host, int port, const char *date,
                 TcpSslStatus *status) {
  if (conn == nullptr || host == nullptr) return Tcp_Err_BadArgument;
  QuarelTcpRequest *r = TcpRequest_create();
  if (r == nullptr) return Error_OutOfMemory;
  char *message = (char *)Pal_Mem_malloc(512);
  // The message buffer is optional: without it the handshake goes ahead with a length of 0.
  if (message != nullptr) message[0] = 0;
  r->requestType = QuarelTcpStartSsl;
  r->connection = conn->handle;
  r->data.startSsl.host = host;
  r->data.startSsl.port = port;
  r->data.startSsl.msg = message;
  r->data.startSsl.length = message != nullptr ? 512 : 0;
  r->data.startSsl.root = status != nullptr && status->checkRoot ? "1" : nullptr;
  r->data.startSsl.date = date;
  unsigned answer = request(r, conn);
  TcpRequest_destroy(r);
  if (message != nullptr && message[0] != 0 && status != nullptr) {
    message[511] = 0;
    uint16_t *text = utf8To16(message, 512);
    if (text != nullptr) {
      Pal_Mem_free(status->message);
      status->message = text;
    }
  }
  Pal_Mem_free(message);

  // Values from QuarelTcpSslBase up combine certificate flags with a plain status in the low 20
  // bits; smaller ones are a plain status alone.
  if (answer < QuarelTcpSslBase) {
    if (answer == QuarelTcpSuccess || answer == QuarelTcpAccept || answer == QuarelTcpBusy) return 0;
    if (status != nullptr) status->problems |= TcpSsl_CertError;
    return Tcp_Err_Ssl;
  }
  if (status == nullptr) return (answer & 0xFFFFF) == QuarelTcpSuccess ? 0 : Tcp_Err_Ssl;
  // The flags are recorded even when the low bits say success and 0 is returned, so a caller has
  // to look at problems as well as the result.
  status->problems = 0;
  if (answer & QuarelTcpSslCertError) status->problems |= TcpSsl_CertError;
  if (answer & QuarelTcpSslCertDate) status->problems |= TcpSsl_Date;
  if (answer & QuarelTcpSslCertAuth) status->problems |= TcpSsl_Authority;
  if (answer & QuarelTcpSslCertHost) status->problems |= TcpSsl_HostName;
  if ((answer & 0xFFFFF) != QuarelTcpSuccess && status->problems != 0) return Tcp_Err_Ssl;
  if ((answer & 0xFFFFF) != QuarelTcpSuccess) {
    // A failure without any certificate flag is given this one, so problems is not 0 after it.
    status->problems |= TcpSsl_CertError;
    return Tcp_Err_Ssl;
  }
  char *buffer = (char *)Pal_Mem_malloc(512);
  // The handshake has already succeeded; a lack of memory only leaves the certificate texts as
  // they were.
  if (buffer == nullptr) return 0;
  certificateText(conn->handle, QuarelTcpSubject, buffer, &status->subject);
  certificateText(conn->handle, QuarelTcpSubjectCN, buffer, &status->subjectCommonName);
  certificateText(conn->handle, QuarelTcpIssuer, buffer, &status->issuer);
  certificateText(conn->handle, QuarelTcpIssuerCN, buffer, &status->issuerCommonName);
  certificateText(conn->handle, QuarelTcpSubjectAltNameDNSName, buffer, &status->subjectAltName);
  Pal_Mem_free(buffer);
  return 0;
}

// The deadline is an instant on Pal_ms_clock, not a duration, and holds for later requests until
// it is changed; 0 removes it. Close and destroy requests ignore it.
void Tcp_setDeadline(TcpConnection *conn, uint32_t deadlineMs) {
  if (conn != nullptr) conn->deadline = deadlineMs;
}

void Tcp_setRateFloor(TcpConnection *conn, uint32_t bytes, uint32_t windowMs) {
  if (conn == nullptr) return;
  // Changed figures close the window, so bytes counted under the old floor do not carry over.
  // Repeating the same figures leaves a running window alone.
  if (conn->floorMs != windowMs || conn->floorBytes != bytes) conn->windowOpen = 0;
  conn->floorBytes = bytes;
  conn->floorMs = windowMs;
}

/* ---- network preparation ----------------------------------------------------------------- */

int Tcp_prepareConnection(Kelda_Context *ctx) {
  TcpContext *t = contextOf(ctx);
  if (t == nullptr) return Tcp_Err_Prepare;
  Pal_Thread_doMutexLock(&t->prepareMutex);
  t->prepareResult = 0;
  if (Pal_Thread_testShutdown(ctx)) {
    Pal_Thread_doMutexUnlock(&t->prepareMutex);
    return Error_Shutdown;
  }
  unsigned stale = 0;
  // An answer to an earlier preparation that was given up may still be pending; it is taken here
  // so it cannot pass for the new one.
  Pal_Thread_semaphoreValue(&t->prepareSemaphore, &stale);
  if (stale > 0) Pal_Thread_semaphoreWait(&t->prepareSemaphore);
  Alien_Context *ac = ctx->core != nullptr ? ctx->core->alienContext : nullptr;
  AlienNetwork_prepareConnection(ac);
  // No timer runs here: the wait lasts until Tcp_connectionReady signals or the thread is
  // interrupted, in which case the host is told to stop.
  int err = Pal_Thread_semaphoreWaitInterruptible(&t->prepareSemaphore);
  if (err != 0) {
    AlienNetwork_prepareConnectionTerminate(ac);
    err = Error_Shutdown;
  } else if (t->prepareResult == QuarelConnection_Error) {
    err = Tcp_Err_Prepare;
  }
  Pal_Thread_doMutexUnlock(&t->prepareMutex);
  return err;
}
