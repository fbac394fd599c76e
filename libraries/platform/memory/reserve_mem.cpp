// The memory reserve (reserve_mem.h).
//
// The mutex serialises set-up, require sections and the disabled flags.
// Every field the check and evict callbacks read is changed only inside
// CacheMan_lock, because those callbacks run inside an allocation's critical
// section and never take the mutex.
#include "libraries/platform/memory/reserve_mem.h"

#include <stddef.h>

#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/cacheman.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"

// pointer and held change together under CacheMan_lock: a null pointer goes with held 0, a filled
// block with held equal to size.
struct ReserveMem_Block {
  int size;
  int held; // 0 or size
  void *pointer;
};

// target is count times the block size and held the sum of the blocks' held; the pool is short
// while held is below target.
struct ReserveMem_Pool {
  long target;
  long held;
  int count;
  ReserveMem_Block *blocks;
};

// One record for each open require section, kept in the order of opening. A thread may have
// several, but only its first one counts for its mask and its disabled flag.
struct ReserveMem_User {
  Pal_Thread *thread;
  int mask;
  int disabled;
  ReserveMem_User *next;
};

// reserved is the sum of the pools' targets and held the sum of what they hold, so held ==
// reserved tells that both pools are full without walking them. Code that fills, frees or replaces
// a pool must keep both totals in step.
struct ReserveMem {
  Kelda_Context *ctx;
  Pal_Thread_Mutex mutex;
  long reserved;
  long held;
  ReserveMem_Pool *pools[2];
  ReserveMem_User *users;
};

static ReserveMem *reserveOf(Kelda_Context *ctx) {
  return ctx != nullptr ? ctx->reserveMem : nullptr;
}

static ReserveMem_User *firstUser(ReserveMem *r, Pal_Thread *thread) {
  for (ReserveMem_User *u = r->users; u != nullptr; u = u->next) {
    if (u->thread == thread) return u;
  }
  return nullptr;
}

// The calling thread's mask: its first record's, 0 without one or while
// that record is disabled.
static int effectiveMask(ReserveMem *r) {
  ReserveMem_User *u = firstUser(r, Pal_Thread_self(r->ctx));
  return u == nullptr || u->disabled ? 0 : u->mask;
}

// Frees the held blocks of a pool and the pool; the caller holds
// CacheMan_lock or owns the reserve alone.
static void freePool(ReserveMem *r, ReserveMem_Pool *pool) {
  if (pool == nullptr) return;
  for (int i = 0; i < pool->count; i++) {
    ReserveMem_Block *b = &pool->blocks[i];
    if (b->pointer == nullptr) continue;
    Pal_Mem_free(b->pointer);
    r->held -= b->held;
  }
  // Takes out what ReserveMem_setAllocation added for this pool, so that the totals again describe
  // only the pools that remain.
  r->reserved -= pool->target;
  Pal_Mem_free(pool->blocks);
  Pal_Mem_free(pool);
}

int ReserveMem_initialise(Kelda_Context *ctx) {
  if (ctx == nullptr) return Error_MissingArgument;
  ReserveMem *r = (ReserveMem *)Pal_Mem_calloc(1, sizeof *r);
  if (r == nullptr) return Error_OutOfMemory;
  r->ctx = ctx;
  int err = Pal_Thread_mutexInit(ctx, &r->mutex);
  if (err == 0) {
    err = CacheMan_registerClient(ctx, nullptr, ReserveMem_cacheManEvict, nullptr,
                                  ReserveMem_cacheManDump, ReserveMem_cacheManCheck, ctx);
    if (err == 0) {
      // Until the slot is set the callbacks find no reserve: the check then answers 1 and the
      // evict callback CACHEMAN_COST_NOTHING. Setting it last means that a failed start leaves no
      // pointer to the freed record.
      ctx->reserveMem = r;
      return 0;
    }
    Pal_Thread_doMutexDestroy(&r->mutex);
  }
  Pal_Mem_free(r);
  return err;
}

void ReserveMem_finalise(Kelda_Context *ctx) {
  ReserveMem *r = reserveOf(ctx);
  if (r == nullptr) return;
  // Comes before any freeing, with the same arguments as the registration, so that the memory
  // manager does not call back into pools that are being taken apart.
  CacheMan_deregisterClient(ctx, nullptr, ReserveMem_cacheManEvict, nullptr,
                            ReserveMem_cacheManDump, ReserveMem_cacheManCheck, ctx);
  ctx->reserveMem = nullptr;
  for (ReserveMem_Pool *&pool : r->pools) {
    freePool(r, pool);
    pool = nullptr;
  }
  while (r->users != nullptr) {
    ReserveMem_User *next = r->users->next;
    Pal_Mem_free(r->users);
    r->users = next;
  }
  Pal_Thread_doMutexDestroy(&r->mutex);
  Pal_Mem_free(r);
}

int ReserveMem_setAllocation(Kelda_Context *ctx, int index, int totalBytes, int blockCount) {
  ReserveMem *r = reserveOf(ctx);
  if (r == nullptr) return 0;
  if (index < 0 || index > 1 || blockCount < 1 || totalBytes < 0) return Error_BadArgument;
  // The division rounds down: 1000 bytes in 3 blocks give 333 each and a target of 999. Fewer
  // bytes than blocks give size 0 and target 0, a pool that counts as full while holding nothing.
  int size = totalBytes / blockCount;
  ReserveMem_Pool *pool = (ReserveMem_Pool *)Pal_Mem_calloc(1, sizeof *pool);
  ReserveMem_Block *blocks = (ReserveMem_Block *)Pal_Mem_calloc((size_t)blockCount, sizeof *blocks);
  // Both allocations are made before the old pool is touched, so a failure leaves the existing
  // definition in force. Either pointer may be null here, which Pal_Mem_free ignores.
  if (pool == nullptr || blocks == nullptr) {
    Pal_Mem_free(pool);
    Pal_Mem_free(blocks);
    return Error_OutOfMemory;
  }
  for (int i = 0; i < blockCount; i++) blocks[i].size = size;
  pool->blocks = blocks;
  pool->count = blockCount;
  pool->target = (long)blockCount * size;
  Pal_Thread_doMutexLock(&r->mutex);
  CacheMan_lock(ctx);
  // The new pool starts empty, so after the swap held has dropped by what the old pool held, and
  // the pool stays unfilled until a require section names it.
  ReserveMem_Pool *old = r->pools[index];
  r->pools[index] = pool;
  r->reserved += pool->target;
  freePool(r, old);
  CacheMan_unlock(ctx);
  Pal_Thread_doMutexUnlock(&r->mutex);
  return 0;
}

int ReserveMem_requireBegin(Kelda_Context *ctx, int mask) {
  ReserveMem *r = reserveOf(ctx);
  if (r == nullptr) return 0;
  Pal_Thread_doMutexLock(&r->mutex);
  if (r->held != r->reserved) {
    for (int index = 0; index < 2; index++) {
      ReserveMem_Pool *pool = r->pools[index];
      if (pool == nullptr || (mask & (1 << index)) == 0 || pool->held >= pool->target) continue;
      for (int i = 0; i < pool->count; i++) {
        ReserveMem_Block *b = &pool->blocks[i];
        // Skips full blocks, so a refill asks only for what is missing, and blocks of size 0, for
        // which Pal_Mem_malloc would give null and look like exhaustion.
        if (b->held >= b->size || b->size == 0) continue;
        void *p = Pal_Mem_malloc((size_t)b->size);
        // Blocks filled before the failure stay in the pool and are counted, so a later section
        // goes on from there. No record has been added for this call.
        if (p == nullptr) {
          Pal_Thread_doMutexUnlock(&r->mutex);
          return Error_OutOfMemory;
        }
        CacheMan_lock(ctx);
        b->pointer = p;
        b->held = b->size;
        pool->held += b->size;
        r->held += b->size;
        CacheMan_unlock(ctx);
      }
    }
  }
  // The record comes after the refill, because once it is linked ReserveMem_cacheManCheck refuses
  // this thread's allocations while a pool it requires is short, and that would include the
  // refill's own.
  ReserveMem_User *user = (ReserveMem_User *)Pal_Mem_malloc(sizeof *user);
  if (user == nullptr) {
    Pal_Thread_doMutexUnlock(&r->mutex);
    return Error_OutOfMemory;
  }
  *user = ReserveMem_User{.thread = Pal_Thread_self(ctx), .mask = mask, .disabled = 0, .next = nullptr};
  CacheMan_lock(ctx);
  // Appending keeps the thread's oldest record first, the one that firstUser finds and
  // ReserveMem_requireEnd removes.
  ReserveMem_User **link = &r->users;
  while (*link != nullptr) link = &(*link)->next;
  *link = user;
  CacheMan_unlock(ctx);
  Pal_Thread_doMutexUnlock(&r->mutex);
  return 0;
}

void ReserveMem_requireEnd(Kelda_Context *ctx) {
  ReserveMem *r = reserveOf(ctx);
  if (r == nullptr) return;
  Pal_Thread *self = Pal_Thread_self(ctx);
  Pal_Thread_doMutexLock(&r->mutex);
  CacheMan_lock(ctx);
  ReserveMem_User *found = nullptr;
  for (ReserveMem_User **link = &r->users; *link != nullptr; link = &(*link)->next) {
    if ((*link)->thread != self) continue;
    found = *link;
    *link = found->next;
    break;
  }
  CacheMan_unlock(ctx);
  Pal_Thread_doMutexUnlock(&r->mutex);
  // Freed after both locks are released, since the record is already unlinked. It is null when the
  // thread has no record, as after a failed ReserveMem_requireBegin.
  Pal_Mem_free(found);
}

int ReserveMem_getDisable(Kelda_Context *ctx) {
  ReserveMem *r = reserveOf(ctx);
  if (r == nullptr) return 0;
  Pal_Thread_doMutexLock(&r->mutex);
  ReserveMem_User *u = firstUser(r, Pal_Thread_self(ctx));
  int value = u != nullptr ? u->disabled : 0;
  Pal_Thread_doMutexUnlock(&r->mutex);
  return value;
}

void ReserveMem_setDisable(Kelda_Context *ctx, int value) {
  ReserveMem *r = reserveOf(ctx);
  if (r == nullptr) return;
  Pal_Thread_doMutexLock(&r->mutex);
  ReserveMem_User *u = firstUser(r, Pal_Thread_self(ctx));
  // Without a record there is nowhere to keep the flag, and the value is dropped.
  if (u != nullptr) {
    CacheMan_lock(ctx);
    u->disabled = value;
    CacheMan_unlock(ctx);
  }
  Pal_Thread_doMutexUnlock(&r->mutex);
}

// Gives 0 to refuse the calling thread's allocation and 1 to let it go on. With only pool 1 short,
// a thread with mask 2 is refused, while one with mask 1 or no record passes.
int ReserveMem_cacheManCheck(Kelda_Context *ctx) {
  ReserveMem *r = reserveOf(ctx);
  if (r == nullptr || r->held == r->reserved) return 1;
  int mask = effectiveMask(r);
  for (int index = 0; index < 2; index++) {
    ReserveMem_Pool *pool = r->pools[index];
    if ((mask & (1 << index)) != 0 && pool != nullptr && pool->held < pool->target) return 0;
  }
  return 1;
}

int ReserveMem_cacheManEvict(void *data, int *bytes, int limit) {
  ReserveMem *r = reserveOf((Kelda_Context *)data);
  if (r == nullptr) return CACHEMAN_COST_NOTHING;
  // With a limit up to 0x7FFFFFFD, or nothing left to free, the call only quotes the reserve's
  // cost and gives up no block.
  if (limit <= 0x7FFFFFFD || *bytes <= 0) return CACHEMAN_COST_RESERVE;
  int mask = effectiveMask(r);
  for (int index = 0; index < 2; index++) {
    ReserveMem_Pool *pool = r->pools[index];
    // Pools the calling thread requires are passed over. A thread whose record is disabled has
    // mask 0, so it can draw on both pools.
    if (pool == nullptr || (mask & (1 << index)) != 0) continue;
    for (int i = 0; i < pool->count; i++) {
      ReserveMem_Block *b = &pool->blocks[i];
      if (b->pointer == nullptr) continue;
      Pal_Mem_free(b->pointer);
      b->pointer = nullptr;
      pool->held -= b->held;
      r->held -= b->held;
      *bytes -= b->held;
      b->held = 0;
      // Stops as soon as the request is met: for 500 bytes and blocks of 333, the first leaves 167
      // and the second -166, so later blocks stay held.
      if (*bytes <= 0) return CACHEMAN_COST_RESERVE;
    }
  }
  // Reached with bytes still wanted once the pools open to this thread are empty, which tells the
  // memory manager that nothing more can come from here.
  return *bytes <= 0 ? CACHEMAN_COST_RESERVE : CACHEMAN_COST_NOTHING;
}

void ReserveMem_cacheManDump(void *data) { (void)data; }
