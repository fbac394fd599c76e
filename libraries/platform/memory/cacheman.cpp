// The engine memory manager (cacheman.h) and the allocation failure seam
// (pal_mem_test.h).
#include "libraries/platform/memory/cacheman.h"

#include <limits.h>
#include <string.h>

#include "libraries/platform/kelda_context.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/event/shutdown.h"

namespace {

typedef int (*LockFn)(Kelda_Context *ctx);
typedef void (*UnlockFn)(Kelda_Context *ctx);
typedef int (*EvictionStepFn)(Kelda_Context *ctx, int bytesNeeded, int pass);

} // namespace

struct CacheMan_Callbacks {
  Kelda_Context *context;
  LockFn lock;     // nonzero: the section was already entered
  UnlockFn unlock;
  EvictionStepFn evict;
  CacheMan_CheckFn check; // may be null
};

struct CacheMan_Client {
  CacheMan_ReleaseFn release;
  CacheMan_EvictFn evict;
  CacheMan_AvailFn avail;
  CacheMan_DumpFn dump;
  void *data;
  int lastCost;
  CacheMan_Client *next;
};

struct CacheMan_Registry {
  int count;
  CacheMan_Client *clients; // most recently registered first
  CacheMan_Callbacks callbacks;
  int shutdownHandle;
};

namespace {

struct Globals {
  const CacheMan_Callbacks *callbacks; // null: no manager installed
  int minimal;
  // Depth of the critical section. One scheduler runs per process and only
  // one soft thread at a time, so one count serves every thread.
  int criticalDepth;
  // Failure seam.
  unsigned long failCountdown; // 0: not armed
  int failOnce;
  int failing; // every allocation fails until disarmed
  unsigned long failuresInjected;
};

Globals cacheManGlobals;

/* ---- failure seam --------------------------------------------------------------- */

// Counts one allocation; 1 when the seam makes it fail.
inline int seamFails(void) {
  Globals &g = cacheManGlobals;
  if (__builtin_expect(g.failCountdown == 0 && !g.failing, 1)) return 0;
  if (!g.failing) {
    if (--g.failCountdown != 0) return 0;
    if (!g.failOnce) g.failing = 1;
  }
  g.failuresInjected++;
  return 1;
}

/* ---- critical section ------------------------------------------------------------- */

int doLock(Kelda_Context *ctx) {
  (void)ctx;
  return cacheManGlobals.criticalDepth++ > 0;
}

void doUnlock(Kelda_Context *ctx) {
  (void)ctx;
  if (cacheManGlobals.criticalDepth > 0) cacheManGlobals.criticalDepth--;
}

/* ---- eviction ------------------------------------------------------------------------ */

// The client with the lowest stored cost (the one nearest the head among
// equals) and the lowest stored cost of all the others.
CacheMan_Client *cheapest(CacheMan_Registry *reg, int *second) {
  CacheMan_Client *lowest = nullptr;
  *second = CACHEMAN_COST_NOTHING;
  for (CacheMan_Client *c = reg->clients; c != nullptr; c = c->next) {
    if (lowest == nullptr || c->lastCost < lowest->lastCost) {
      if (lowest != nullptr && lowest->lastCost < *second) *second = lowest->lastCost;
      lowest = c;
    } else if (c->lastCost < *second) {
      *second = c->lastCost;
    }
  }
  return lowest;
}

// One eviction step: pass 0 sweeps every client's release; pass 1 evicts by
// cost. Returns the next pass, or 2 when nothing more can be freed.
int evictionStep(Kelda_Context *ctx, int bytesNeeded, int pass) {
  CacheMan_Registry *reg = ctx != nullptr ? ctx->cacheMan : nullptr;
  if (reg == nullptr) return 2;
  if (pass == 0) {
    int any = 0;
    int swept;
    do {
      swept = 0;
      for (CacheMan_Client *c = reg->clients; c != nullptr; c = c->next) {
        if (c->release != nullptr) swept |= c->release(c->data) != 0;
      }
      any |= swept;
    } while (swept);
    if (any) return 1;
    pass = 1;
  }
  if (pass != 1) return 2;

  for (CacheMan_Client *c = reg->clients; c != nullptr; c = c->next) {
    if (c->evict == nullptr) {
      c->lastCost = CACHEMAN_COST_NOTHING;
      continue;
    }
    int bytes = 0;
    c->lastCost = c->evict(c->data, &bytes, CACHEMAN_ASK);
  }
  int remaining = bytesNeeded;
  int second;
  CacheMan_Client *lowest = cheapest(reg, &second);
  while (remaining > 0 && lowest != nullptr && lowest->lastCost != CACHEMAN_COST_NOTHING) {
    int before = remaining;
    int cost = lowest->evict(lowest->data, &remaining, second);
    // A client that freed nothing yet quotes a cost within its limit would
    // be asked again forever: it has nothing more to offer in this step.
    if (remaining == before && cost <= second) cost = CACHEMAN_COST_NOTHING;
    lowest->lastCost = cost;
    if (remaining > 0) lowest = cheapest(reg, &second);
  }
  return remaining != bytesNeeded ? 0 : 2;
}

/* ---- managed allocation ----------------------------------------------------------------- */

// One allocation under the manager as its steps go, through the callback
// table: call tries the heap (malloc, calloc or realloc), bytes is what the
// eviction step is asked for. admitted: the heap was tried already, inside
// the section and past the admission test, and had no room.
template <typename Call>
__attribute__((noinline)) void *managedSlow(Call call, size_t bytes, bool admitted) {
  Globals &g = cacheManGlobals;
  // A copy: a client may leave while the section is held.
  const CacheMan_Callbacks cb = *g.callbacks;
  if (cb.lock(cb.context)) {
    cb.unlock(cb.context);
    return nullptr;
  }
  void *result = nullptr;
  if (admitted || cb.check == nullptr || cb.check(cb.context)) {
    int need = bytes > (size_t)INT_MAX ? INT_MAX : (int)bytes;
    int pass = 0;
    if (!g.minimal && !admitted) result = call();
    while (result == nullptr) {
      pass = cb.evict(cb.context, need, pass);
      if (pass == 2) {
        if (g.minimal) result = call();
        break;
      }
      if (!g.minimal) result = call();
    }
  }
  cb.unlock(cb.context);
  return result;
}

template <typename Call> inline void *managed(Call call, size_t bytes) {
  if (seamFails()) return nullptr;
  Globals &g = cacheManGlobals;
  const CacheMan_Callbacks *installed = g.callbacks;
  if (installed == nullptr) return call();
  if (installed->lock == doLock && installed->unlock == CacheMan_unlock && !g.minimal) {
    // The usual case: the built-in critical section entered inline, the
    // admission test, and a heap that has the room.
    if (g.criticalDepth > 0) return nullptr;
    CacheMan_CheckFn check = installed->check;
    Kelda_Context *context = installed->context;
    g.criticalDepth++;
    bool admitted = check == nullptr || check(context);
    void *result = admitted ? call() : nullptr;
    g.criticalDepth--;
    if (result != nullptr || !admitted) return result;
    return managedSlow(call, bytes, true);
  }
  return managedSlow(call, bytes, false);
}

void install(const CacheMan_Callbacks *callbacks) { cacheManGlobals.callbacks = callbacks; }

} // namespace

/* ---- allocation ------------------------------------------------------------------------------ */

void *CacheMan_malloc(size_t size) {
  if (size == 0) return nullptr;
  return managed([size] { return Heap_malloc(size); }, size);
}

void *CacheMan_calloc(size_t count, size_t size) {
  if (count == 0 || size == 0) return nullptr;
  size_t bytes;
  if (__builtin_mul_overflow(count, size, &bytes) || bytes > 0xFFFFFFFFu) return nullptr;
  return managed([count, size] { return Heap_calloc(count, size); }, bytes);
}

void *CacheMan_realloc(void *pointer, size_t size) {
  if (size == 0) {
    CacheMan_free(pointer);
    return nullptr;
  }
  return managed([pointer, size] { return Heap_realloc(pointer, size); }, size);
}

void CacheMan_free(void *pointer) { Heap_free(pointer); }

void *CacheMan_reallocSmaller(void *pointer, size_t size) { return Heap_realloc(pointer, size); }

int CacheMan_getFreeSpace(int kind) {
  int h = Heap_getFreeSpace(kind == 0x10000 ? 0x10000 : 0x10001);
  if (h == -1) return -1;
  Quarel_Context *core = AlienMemory_getQuarelContext();
  return h + CacheMan_getAvailableMemory(core != nullptr ? core->keldaContext : nullptr);
}

static void shutdownHook(Quarel_Context *core, void *data) {
  (void)core;
  (void)data;
  forceCacheManShutdown();
}

/* ---- clients ------------------------------------------------------------------------------------ */

static const char kMinimalKey[] = "cacheman_minimal";

// The change callback of "cacheman_minimal": minimal memory follows the
// stored value (0 when absent).
static int minimalChanged(Kelda_Context *ctx, void *data, const char *key, int type) {
  (void)data, (void)type;
  CacheMan_minimalMemoryChanged((int)Pal_Properties_getInt(ctx, ctx->properties, key, 0));
  return 0;
}

int CacheMan_registerClient(Kelda_Context *ctx, CacheMan_ReleaseFn release, CacheMan_EvictFn evict,
                            CacheMan_AvailFn avail, CacheMan_DumpFn dump, CacheMan_CheckFn check,
                            void *data) {
  if (ctx == nullptr) return 1;
  CacheMan_Client *client = (CacheMan_Client *)CacheMan_malloc(sizeof *client);
  if (client == nullptr) return Error_OutOfMemory;
  CacheMan_Registry *reg = ctx->cacheMan;
  if (reg == nullptr) {
    reg = (CacheMan_Registry *)CacheMan_malloc(sizeof *reg);
    if (reg == nullptr) {
      CacheMan_free(client);
      return Error_OutOfMemory;
    }
    int err = Pal_Properties_registerCallback(ctx, kMinimalKey, minimalChanged, nullptr, 1);
    if (err != 0) {
      CacheMan_free(reg);
      CacheMan_free(client);
      return err;
    }
    memset(reg, 0, sizeof *reg);
    // Shut-down uninstalls the manager; a core without a shutdown list (one
    // not started by the core) calls forceCacheManShutdown itself.
    Shutdown_List *shutdown = ctx->core != nullptr ? ctx->core->shutdownList : nullptr;
    if (shutdown != nullptr && Shutdown_register(shutdown, shutdownHook, nullptr,
                                                 &reg->shutdownHandle) != 0) {
      Error_signalOomIfOom(
          Pal_Properties_unregisterCallback(ctx, kMinimalKey, minimalChanged, nullptr));
      CacheMan_free(reg);
      CacheMan_free(client);
      return Error_OutOfMemory;
    }
    reg->callbacks = CacheMan_Callbacks{
        .context = ctx,
        .lock = doLock,
        .unlock = CacheMan_unlock,
        .evict = evictionStep,
        .check = nullptr,
    };
    ctx->cacheMan = reg;
  }
  if (check != nullptr) reg->callbacks.check = check;
  if (reg->count == 0) install(&reg->callbacks);
  reg->count++;
  *client = CacheMan_Client{
      .release = release,
      .evict = evict,
      .avail = avail,
      .dump = dump,
      .data = data,
      .lastCost = CACHEMAN_COST_NOTHING,
      .next = reg->clients,
  };
  reg->clients = client;
  return 0;
}

void CacheMan_deregisterClient(Kelda_Context *ctx, CacheMan_ReleaseFn release,
                               CacheMan_EvictFn evict, CacheMan_AvailFn avail,
                               CacheMan_DumpFn dump, CacheMan_CheckFn check, void *data) {
  (void)check;
  CacheMan_Registry *reg = ctx != nullptr ? ctx->cacheMan : nullptr;
  if (reg == nullptr) return;
  CacheMan_Client **link = &reg->clients;
  while (*link != nullptr) {
    CacheMan_Client *c = *link;
    if (c->release == release && c->evict == evict && c->avail == avail && c->dump == dump &&
        c->data == data)
      break;
    link = &c->next;
  }
  CacheMan_Client *found = *link;
  if (found == nullptr) return;
  *link = found->next;
  CacheMan_free(found);
  if (--reg->count > 0) return;
  if (cacheManGlobals.callbacks == &reg->callbacks) install(nullptr);
  ctx->cacheMan = nullptr;
  if (ctx->core != nullptr) Shutdown_deregister(ctx->core->shutdownList, &reg->shutdownHandle);
  Error_signalOomIfOom(Pal_Properties_unregisterCallback(ctx, kMinimalKey, minimalChanged, nullptr));
  CacheMan_free(reg);
}

/* ---- critical section and queries ------------------------------------------------------------------ */

void CacheMan_lock(Kelda_Context *ctx) { (void)doLock(ctx); }

void CacheMan_unlock(Kelda_Context *ctx) { doUnlock(ctx); }

int CacheMan_getAvailableMemory(Kelda_Context *ctx) {
  CacheMan_Registry *reg = ctx != nullptr ? ctx->cacheMan : nullptr;
  if (reg == nullptr) return 0;
  int sum = 0;
  for (CacheMan_Client *c = reg->clients; c != nullptr; c = c->next) {
    if (c->avail != nullptr) sum += c->avail(c->data);
  }
  return sum;
}

void CacheMan_dump(Kelda_Context *ctx) {
  CacheMan_Registry *reg = ctx != nullptr ? ctx->cacheMan : nullptr;
  if (reg == nullptr) return;
  for (CacheMan_Client *c = reg->clients; c != nullptr; c = c->next) {
    if (c->dump != nullptr) c->dump(c->data);
  }
}

void CacheMan_setMinimalMemory(int flag) { cacheManGlobals.minimal = flag; }

void CacheMan_minimalMemoryChanged(int value) { CacheMan_setMinimalMemory(value != 0); }

void CacheMan_finalise(Kelda_Context *ctx) { (void)ctx; }

void forceCacheManShutdown(void) { install(nullptr); }

/* ---- failure seam ---------------------------------------------------------------------------------------- */

void Pal_Mem_Test_failAllocation(unsigned long n, int onlyThatOne) {
  Globals &g = cacheManGlobals;
  g.failCountdown = n;
  g.failOnce = onlyThatOne != 0;
  g.failing = 0;
  g.failuresInjected = 0;
}

void Pal_Mem_Test_disarm(void) { Pal_Mem_Test_failAllocation(0, 0); }

unsigned long Pal_Mem_Test_failuresInjected(void) { return cacheManGlobals.failuresInjected; }

