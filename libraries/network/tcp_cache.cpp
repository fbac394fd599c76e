// Buffered TCP connections and the keep-alive pool; see tcp_cache.h.
#include "libraries/network/tcp_cache.h"

#include <string.h>

#include "libraries/network/network_slot.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/platform/time/pal_clock.h"

enum { DefaultBufferSize = 8192, MinimumBufferSize = 512 };

// Unread bytes lie from position up to end, with 0 <= position <= end <= capacity in buffered
// mode. Reads take from readFn when it is set, otherwise from connection.
struct TcpBuffer {
  // Null means unbuffered; reads then bypass position, end and capacity altogether.
  unsigned char *buffer;
  TcpConnection *connection;
  int capacity;
  int position;
  int end;
  TcpBuffer_ReadFn readFn;
  void *readFnData;
  int identifier;
};

/* ---- buffers ------------------------------------------------------------------------- */

int TcpBuffer_create(Kelda_Context *ctx, int buffered, int size, TcpBuffer **tb) {
  if (tb == nullptr) return Error_MissingArgument;
  *tb = nullptr;
  // The zeroed record starts with position equal to end, so the first buffered read goes to the
  // source, and with neither a connection nor a read function, which the callers fill in.
  auto *b = (TcpBuffer *)Pal_Mem_calloc(1, sizeof(TcpBuffer));
  if (b == nullptr) return Error_OutOfMemory;
  if (buffered) {
    // Only a size of 0 or less consults the property. Without a context it falls through to the
    // minimum, so size 0 with a null ctx gives 512 bytes, as does size 100 with any ctx.
    if (size <= 0 && ctx != nullptr)
      size = (int)Pal_Properties_getInt(ctx, ctx->properties, "Quarel_httpBufferSize", DefaultBufferSize);
    // A setting of 0 (or a tiny one) would leave nothing to read into.
    if (size < MinimumBufferSize) size = MinimumBufferSize;
    b->buffer = (unsigned char *)Pal_Mem_malloc((size_t)size);
    if (b->buffer == nullptr) {
      Pal_Mem_free(b);
      return Error_OutOfMemory;
    }
  }
  b->capacity = size;
  *tb = b;
  return 0;
}

int TcpBuffer_createTcpConnection(Kelda_Context *ctx, const char *address, int port, int secure,
                                  int buffered, int size, int identifier, TcpBuffer **tb) {
  if (tb != nullptr) *tb = nullptr;
  TcpBuffer *b = nullptr;
  int err = TcpBuffer_create(ctx, buffered, size, &b);
  if (err != 0) return err;
  err = Tcp_createConnection(ctx, address, port, secure, &b->connection);
  if (err != 0) {
    TcpBuffer_destroyConnection(b);
    return err;
  }
  b->identifier = identifier;
  *tb = b;
  return 0;
}

// The connection stays null here, so writing or starting TLS on such a buffer returns
// Tcp_Err_NoConnection, and its identifier stays 0.
int TcpBuffer_createFnBasedConnection(Kelda_Context *ctx, TcpBuffer_ReadFn readFn, void *readFnData,
                                      int buffered, int size, TcpBuffer **tb) {
  int err = TcpBuffer_create(ctx, buffered, size, tb);
  if (err != 0) return err;
  (*tb)->readFn = readFn;
  (*tb)->readFnData = readFnData;
  return 0;
}

// One fetch from the source: *length carries the room in and the count obtained out, which may be
// less than asked. A read function takes precedence over a connection.
static int readSome(TcpBuffer *tb, void *dst, int *length) {
  if (tb->readFn != nullptr) return tb->readFn(tb->readFnData, dst, length);
  if (tb->connection == nullptr) return Tcp_Err_NoConnection;
  return Tcp_readSome(tb->connection, dst, length);
}

// On entry *length is the amount wanted, on return the amount delivered. The buffered path loops
// until the request is full, so success with a smaller *length means the source reported no more
// bytes. If the source fails midway, the error is returned and *length still counts the bytes
// already copied to dst.
int TcpBuffer_read(TcpBuffer *tb, void *dst, int *length) {
  if (tb == nullptr || dst == nullptr || length == nullptr) return Tcp_Err_BadArgument;
  int want = *length;
  if (tb->buffer == nullptr) {
    if (tb->readFn != nullptr) return tb->readFn(tb->readFnData, dst, length);
    if (tb->connection == nullptr) return Tcp_Err_NoConnection;
    return Tcp_read(tb->connection, dst, length);
  }
  // Shortcut for byte-by-byte parsing: *length is already 1, so it can stay as it is.
  if (want == 1 && tb->position < tb->end) {
    *(unsigned char *)dst = tb->buffer[tb->position++];
    return 0;
  }
  *length = 0;
  if (want <= 0) return 0;
  unsigned char *out = (unsigned char *)dst;
  for (;;) {
    // Example with capacity 512, 100 bytes buffered and 1000 wanted: 100 are copied, and the other
    // 900 are asked for directly. If 500 come, 400 remain, which is under 512, so the buffer is
    // refilled. If that brings 512, 400 are copied and 112 stay for the next call.
    int take = tb->end - tb->position;
    if (take > want - *length) take = want - *length;
    memcpy(out + *length, tb->buffer + tb->position, (size_t)take);
    *length += take;
    tb->position += take;
    if (*length == want) return 0;
    // Reached only when the request is still short, which means the copy above drained the buffer,
    // so resetting both marks loses nothing.
    tb->position = tb->end = 0;
    // A read as large as the buffer goes straight to the destination.
    if (want - *length >= tb->capacity) {
      int got = want - *length;
      int err = readSome(tb, out + *length, &got);
      if (err != 0) return err;
      if (got <= 0) return 0;
      *length += got > want - *length ? want - *length : got;
      continue;
    }
    int got = tb->capacity;
    int err = readSome(tb, tb->buffer, &got);
    if (err != 0) return err;
    if (got <= 0) return 0;
    // The clamp keeps end inside the buffer even if a read function reports more than the room it
    // was given.
    tb->end = got > tb->capacity ? tb->capacity : got;
  }
}

int TcpBuffer_write(TcpBuffer *tb, const void *data, int length) {
  if (tb == nullptr || tb->connection == nullptr) return Tcp_Err_NoConnection;
  return Tcp_write(tb->connection, data, length);
}

int TcpBuffer_startSsl(TcpBuffer *tb, const char *host, int port, const char *date, TcpSslStatus *status) {
  if (tb == nullptr || tb->connection == nullptr) return Tcp_Err_NoConnection;
  return Tcp_startSsl(tb->connection, host, port, date, status);
}

void TcpBuffer_destroyConnection(TcpBuffer *tb) {
  if (tb == nullptr) return;
  Tcp_destroyConnection(tb->connection);
  Pal_Mem_free(tb->buffer);
  Pal_Mem_free(tb);
}

TcpConnection *TcpBuffer_getConn(TcpBuffer *tb) { return tb != nullptr ? tb->connection : nullptr; }
int TcpBuffer_getId(TcpBuffer *tb) { return tb != nullptr ? tb->identifier : 0; }
void TcpBuffer_setReadFuncData(TcpBuffer *tb, void *data) {
  if (tb != nullptr) tb->readFnData = data;
}

/* ---- the pool -------------------------------------------------------------------------- */

enum { Idle = 0, InUse = 1, ClosePending = 2 };

// One pooled connection with the key it is matched by. The entry owns its buffer and host key;
// callers only borrow the buffer between creation and its return.
struct TcpCacheEntry {
  TcpCacheEntry *next;
  TcpCacheEntry *previous;
  TcpBuffer *buffer;
  char *hostKey;
  // The port of the key, which may differ from the port actually dialled.
  int port;
  int secure;
  int state;
  // Set when the connection is created or returned, and also when it is picked for reuse while
  // status checks are on.
  uint32_t lastUsed; // seconds
};

// The mutex guards the list and the entry states. The semaphore counts connections that may still
// be handed out: an entry in use holds one slot, an idle one holds none.
struct TcpCache {
  TcpCacheEntry *entries;
  Pal_Thread_Mutex mutex;
  // Must move together with the semaphore, since TcpCache_configure adjusts the semaphore by the
  // difference from this value.
  int maxSockets;
  TcpBuffer_ReadFn readFn;
  void *readFnData;
  // 0 when no expiry timer is armed.
  int idleTimer;
  int idleTimeoutMs;
  int checkStatusTime; // seconds; 0: off
  int nextIdentifier;
  Pal_Thread_Semaphore sockets;
};

static char *copyText(const char *text) {
  size_t n = strlen(text) + 1;
  char *out = (char *)Pal_Mem_malloc(n);
  if (out != nullptr) memcpy(out, text, n);
  return out;
}

static uint32_t nowSeconds(void) { return (uint32_t)Pal_time(nullptr); }

// Only the neighbours and the list head change; the entry keeps its own pointers and is not freed.
// Where other threads may use the pool, the caller holds the mutex.
static void unlink(TcpCache *cache, TcpCacheEntry *e) {
  if (e->previous != nullptr) e->previous->next = e->next;
  else cache->entries = e->next;
  if (e->next != nullptr) e->next->previous = e->previous;
}

// Unlink the entry first, or the list would keep a pointer to freed memory.
static void destroyEntry(TcpCacheEntry *e) {
  TcpBuffer_destroyConnection(e->buffer);
  Pal_Mem_free(e->hostKey);
  Pal_Mem_free(e);
}

static TcpCacheEntry *find(TcpCache *cache, TcpBuffer *tb) {
  for (TcpCacheEntry *e = cache->entries; e != nullptr; e = e->next)
    if (e->buffer == tb) return e;
  return nullptr;
}

int TcpCache_initialise(Kelda_Context *ctx) {
  if (ctx == nullptr) return Error_MissingArgument;
  // A repeated call keeps the existing pool and its connections.
  if (Network_slot(ctx)->tcpCache != nullptr) return 0;
  auto *cache = (TcpCache *)Pal_Mem_calloc(1, sizeof(TcpCache));
  if (cache == nullptr) return Error_OutOfMemory;
  cache->maxSockets = 64;
  cache->idleTimeoutMs = 120000;
  cache->nextIdentifier = 1;
  int err = Pal_Thread_mutexInit(ctx, &cache->mutex);
  // The starting count equals maxSockets above, which the later adjustment in TcpCache_configure
  // relies on.
  if (err == 0) err = Pal_Thread_semaphoreInit(ctx, &cache->sockets, 64, 0x7FFFFFFF);
  if (err != 0) {
    Pal_Thread_doMutexDestroy(&cache->mutex);
    Pal_Mem_free(cache);
    return err;
  }
  Network_slot(ctx)->tcpCache = cache;
  return 0;
}

int TcpCache_configure(Kelda_Context *ctx) {
  TcpCache *cache = ctx != nullptr ? Network_slot(ctx)->tcpCache : nullptr;
  if (cache == nullptr) return 0;
  int maximum = (int)Pal_Properties_getInt(ctx, ctx->properties, "Quarel_maxSockets", 64);
  if (maximum < 1) maximum = 1;
  cache->idleTimeoutMs = (int)Pal_Properties_getInt(ctx, ctx->properties, "Quarel_TCP_idleTimeout", 120) * 1000;
  cache->checkStatusTime = (int)Pal_Properties_getInt(ctx, ctx->properties, "Quarel_tcpIdleCheckStatusTime", 0);
  // Slots held by connections in use stay held: only the difference moves.
  int old = cache->maxSockets;
  cache->maxSockets = maximum;
  for (int i = old; i < maximum; i++) Pal_Thread_semaphoreSignal(&cache->sockets);
  // Lowering the limit takes slots away, and this waits while too few are free. Going from 64 to 4
  // takes 60 slots, so with 10 connections in use it blocks until 6 of them come back.
  for (int i = maximum; i < old; i++) Pal_Thread_semaphoreWait(&cache->sockets);
  return 0;
}

// Connections still in use are destroyed too, so no caller may keep a borrowed buffer past this
// point.
void TcpCache_finalise(Kelda_Context *ctx) {
  TcpCache *cache = ctx != nullptr ? Network_slot(ctx)->tcpCache : nullptr;
  if (cache == nullptr) return;
  // Detached first, so that pool calls made from here on find no cache and return early.
  Network_slot(ctx)->tcpCache = nullptr;
  if (cache->idleTimer != 0 && ctx->events != nullptr) Event_deregisterTimerById(ctx->events, &cache->idleTimer);
  while (cache->entries != nullptr) {
    TcpCacheEntry *e = cache->entries;
    unlink(cache, e);
    destroyEntry(e);
  }
  Pal_Thread_semaphoreDestroy(&cache->sockets);
  Pal_Thread_doMutexDestroy(&cache->mutex);
  Pal_Mem_free(cache);
}

// Hands out an idle connection with the same host key, port and security, or opens a new one.
// Success leaves one slot held, which the caller gives back through TcpCache_connIdle or
// TcpCache_connDestroy; failures after the wait release it here. forceNew skips the search for an
// idle match.
int TcpCache_createConnection(Kelda_Context *ctx, const char *address, int port, int secure,
                              const char *hostKey, int keyPort, int *isNew, int forceNew, TcpBuffer **tb) {
  if (tb != nullptr) *tb = nullptr;
  if (isNew != nullptr) *isNew = 1;
  TcpCache *cache = ctx != nullptr ? Network_slot(ctx)->tcpCache : nullptr;
  if (cache == nullptr || tb == nullptr || hostKey == nullptr) return Error_BadArgument;
  // The wait comes before the lock because a returning connection needs the mutex before it
  // signals; waiting with the mutex held would block the very call that frees a slot.
  if (Pal_Thread_semaphoreWaitInterruptible(&cache->sockets) != 0) return Error_Shutdown;

  Pal_Thread_doMutexLock(&cache->mutex);
  if (!forceNew) {
    for (TcpCacheEntry *e = cache->entries; e != nullptr; e = e->next) {
      if (e->state != Idle || e->port != keyPort || (e->secure != 0) != (secure != 0) ||
          strcmp(e->hostKey, hostKey) != 0)
        continue;
      if (cache->checkStatusTime > 0) {
        uint32_t now = nowSeconds();
        // Unsigned subtraction stays right across a wrap of the seconds counter. With a check time
        // of 10, a connection idle for 10 seconds is reused unprobed and one idle for 11 is
        // probed.
        uint32_t idleFor = now - e->lastUsed;
        e->lastUsed = now;
        if (idleFor > (uint32_t)cache->checkStatusTime) {
          int alive = 0;
          int err = Tcp_checkStatus(TcpBuffer_getConn(e->buffer), &alive);
          if (err != 0) {
            Pal_Thread_doMutexUnlock(&cache->mutex);
            Pal_Thread_semaphoreSignal(&cache->sockets);
            return err;
          }
          if (!alive) {
            unlink(cache, e);
            destroyEntry(e);
            // A dead match ends the search, and a new connection is opened without trying other
            // idle matches.
            break;
          }
        }
      }
      e->state = InUse;
      *tb = e->buffer;
      if (isNew != nullptr) *isNew = 0;
      Pal_Thread_doMutexUnlock(&cache->mutex);
      return 0;
    }
  }
  int count = 0;
  for (TcpCacheEntry *e = cache->entries; e != nullptr; e = e->next) count++;
  // Idle entries hold no slot but still count as open connections, so at the limit one is closed
  // to make room. With a limit of 4, three in use and one idle, a request for another host closes
  // the idle one.
  if (count >= cache->maxSockets)
    for (TcpCacheEntry *e = cache->entries; e != nullptr; e = e->next)
      if (e->state == Idle) {
        unlink(cache, e);
        destroyEntry(e);
        break;
      }
  TcpBuffer_ReadFn readFn = cache->readFn;
  void *readFnData = cache->readFnData;
  int identifier = cache->nextIdentifier++;
  // The lock is dropped while connecting, which can wait on the network, so other threads can go
  // on using the pool.
  Pal_Thread_doMutexUnlock(&cache->mutex);

  TcpBuffer *b = nullptr;
  int err = readFn != nullptr ? TcpBuffer_createFnBasedConnection(ctx, readFn, readFnData, 1, 0, &b)
                              : TcpBuffer_createTcpConnection(ctx, address, port, secure, 1, 0, identifier, &b);
  TcpCacheEntry *e = nullptr;
  if (err == 0) {
    e = (TcpCacheEntry *)Pal_Mem_calloc(1, sizeof(TcpCacheEntry));
    if (e != nullptr) e->hostKey = copyText(hostKey);
    if (e == nullptr || e->hostKey == nullptr) {
      Pal_Mem_free(e);
      TcpBuffer_destroyConnection(b);
      err = Error_OutOfMemory;
    }
  }
  if (err != 0) {
    Pal_Thread_semaphoreSignal(&cache->sockets);
    return err;
  }
  // The entry is filled in before it is linked, so other threads never find a half-built one.
  e->buffer = b;
  e->port = keyPort;
  e->secure = secure != 0;
  e->state = InUse;
  e->lastUsed = nowSeconds();
  Pal_Thread_doMutexLock(&cache->mutex);
  e->next = cache->entries;
  if (e->next != nullptr) e->next->previous = e;
  cache->entries = e;
  Pal_Thread_doMutexUnlock(&cache->mutex);
  *tb = b;
  return 0;
}

// Runs once per arming. Clearing the stored id keeps TcpCache_connIdle from deregistering a timer
// that has already fired.
static void idleExpired(Kelda_Context *ctx, void *info) {
  ((Event_TimerInfo *)info)->flags &= ~Event_Timer_Repeating;
  TcpCache *cache = Network_slot(ctx)->tcpCache;
  if (cache != nullptr) cache->idleTimer = 0;
  TcpCache_expireIdle(ctx);
}

// Returns a borrowed connection to the pool, or closes it if it was marked for closing. Call it
// once per successful creation: each call that finds the entry releases a slot.
void TcpCache_connIdle(Kelda_Context *ctx, TcpBuffer *tb) {
  TcpCache *cache = ctx != nullptr ? Network_slot(ctx)->tcpCache : nullptr;
  if (cache == nullptr) return;
  Pal_Thread_doMutexLock(&cache->mutex);
  TcpCacheEntry *e = find(cache, tb);
  if (e == nullptr) {
    Pal_Thread_doMutexUnlock(&cache->mutex);
    return;
  }
  // Kept in a local because the entry may be freed before the timer step needs the answer.
  int rearm = e->state != ClosePending;
  if (!rearm) {
    unlink(cache, e);
    destroyEntry(e);
  } else {
    e->state = Idle;
    e->lastUsed = nowSeconds();
  }
  Pal_Thread_doMutexUnlock(&cache->mutex);
  // The timer is moved outside the lock: removing it waits for a running
  // expiry, which takes the lock.
  if (rearm && ctx->events != nullptr) {
    // Each return restarts the one shared timer, so idle entries expire together after a quiet
    // period. With 120 seconds, returns at 0 and 100 are both dropped at 220 if nothing else comes
    // back. A timeout of 0 arms no timer.
    if (cache->idleTimer != 0) Event_deregisterTimerById(ctx->events, &cache->idleTimer);
    if (cache->idleTimeoutMs > 0 &&
        Event_registerTimerFunctionRetId(ctx, ctx->events, cache->idleTimeoutMs, 0, idleExpired, nullptr,
                                         &cache->idleTimer) != 0)
      Error_setIgnoreErrOom();
  }
  Pal_Thread_semaphoreSignal(&cache->sockets);
}

// Closes a connection in use instead of pooling it, for example after an error. A buffer the pool
// does not know changes nothing, and no slot is released for it.
void TcpCache_connDestroy(Kelda_Context *ctx, TcpBuffer *tb) {
  TcpCache *cache = ctx != nullptr ? Network_slot(ctx)->tcpCache : nullptr;
  if (cache == nullptr) return;
  Pal_Thread_doMutexLock(&cache->mutex);
  TcpCacheEntry *e = find(cache, tb);
  if (e != nullptr) {
    unlink(cache, e);
    destroyEntry(e);
  }
  Pal_Thread_doMutexUnlock(&cache->mutex);
  if (e != nullptr) Pal_Thread_semaphoreSignal(&cache->sockets);
}

// Only marks the entry: the connection stays usable and its slot held until TcpCache_connIdle
// closes it.
void TcpCache_connClosePending(Kelda_Context *ctx, TcpBuffer *tb) {
  TcpCache *cache = ctx != nullptr ? Network_slot(ctx)->tcpCache : nullptr;
  if (cache == nullptr) return;
  Pal_Thread_doMutexLock(&cache->mutex);
  TcpCacheEntry *e = find(cache, tb);
  if (e != nullptr) e->state = ClosePending;
  Pal_Thread_doMutexUnlock(&cache->mutex);
}

// Affects connections created afterwards; pooled ones keep their source and can still be reused. A
// null function goes back to TCP connections.
void TcpCache_setReadFunction(Kelda_Context *ctx, TcpBuffer_ReadFn readFn, void *data) {
  TcpCache *cache = ctx != nullptr ? Network_slot(ctx)->tcpCache : nullptr;
  if (cache == nullptr) return;
  cache->readFn = readFn;
  cache->readFnData = data;
}

// Closes every idle entry whatever its age; the timer alone decides when. No slot is signalled,
// since idle entries gave theirs back on return.
void TcpCache_expireIdle(Kelda_Context *ctx) {
  TcpCache *cache = ctx != nullptr ? Network_slot(ctx)->tcpCache : nullptr;
  if (cache == nullptr) return;
  Pal_Thread_doMutexLock(&cache->mutex);
  for (TcpCacheEntry *e = cache->entries, *next; e != nullptr; e = next) {
    // Read before the entry may be freed below.
    next = e->next;
    if (e->state == Idle) {
      unlink(cache, e);
      destroyEntry(e);
    }
  }
  Pal_Thread_doMutexUnlock(&cache->mutex);
}

void TcpCache_count(Kelda_Context *ctx, int *entries, int *idle) {
  *entries = *idle = 0;
  TcpCache *cache = ctx != nullptr ? Network_slot(ctx)->tcpCache : nullptr;
  if (cache == nullptr) return;
  for (TcpCacheEntry *e = cache->entries; e != nullptr; e = e->next) {
    (*entries)++;
    if (e->state == Idle) (*idle)++;
  }
}

// Slots free at this moment, not idle connections: with a limit of 64 and 3 in use it gives 61,
// however many sit idle.
int TcpCache_freeSockets(Kelda_Context *ctx) {
  TcpCache *cache = ctx != nullptr ? Network_slot(ctx)->tcpCache : nullptr;
  if (cache == nullptr) return 0;
  unsigned value = 0;
  Pal_Thread_semaphoreValue(&cache->sockets, &value);
  return (int)value;
}
