// The engine memory manager: sits between Pal_Mem_* and the engine heap.
//
// When the heap cannot meet a request, the manager asks the registered
// evictable caches to give memory back, cheapest first, and retries until
// the request succeeds or nothing more can be released. Caches register as
// clients with a few callbacks. Until the first client registers (and after
// the last one leaves or shut-down runs) every request goes straight to the
// heap with no locking and no eviction.
//
// The critical section (CacheMan_lock/CacheMan_unlock) is a nesting count:
// while it is entered every managed allocation returns null at once. Every
// eviction runs inside it, so client callbacks must not allocate, yield or
// wait; they may free. Clients take the lock around every walk or change of
// their own lists so that an eviction never sees them half-changed.
// Atomicity against other soft threads comes from cooperative scheduling.
//
// The cost protocol of a client's evict(data, &bytes, limit):
// - ask mode (limit CACHEMAN_ASK, *bytes 0): return the cost of the cheapest
//   item it could free, or CACHEMAN_COST_NOTHING; free nothing;
// - evict mode (limit = the next client's cost): free items whose cost does
//   not exceed limit, subtracting each freed size from *bytes, stopping once
//   *bytes <= 0; return the cost of the cheapest item left, or
//   CACHEMAN_COST_NOTHING when nothing is left or bytes are still missing.
// Lower costs are evicted first; among equal costs the client registered
// last goes first.
#pragma once

#include <stddef.h>

#include "libraries/platform/alien_types.h"

#define CACHEMAN_COST_NOTHING 0x7FFFFFFF
#define CACHEMAN_COST_RESERVE 0x7FFFFFFE // the memory reserve: always last
#define CACHEMAN_ASK ((int)0x80000000)

// Frees or compacts what the cache can give up without choosing; nonzero
// when it did anything.
typedef int (*CacheMan_ReleaseFn)(void *data);
typedef int (*CacheMan_EvictFn)(void *data, int *bytes, int limit);
// Bytes the cache could give back now.
typedef int (*CacheMan_AvailFn)(void *data);
typedef void (*CacheMan_DumpFn)(void *data);
// Admission test run before every managed allocation: nonzero allows it.
typedef int (*CacheMan_CheckFn)(Kelda_Context *ctx);

/* ---- allocation (what Pal_Mem_* forward to) ---------------------------------- */

void *CacheMan_malloc(size_t size);
void *CacheMan_calloc(size_t count, size_t size);
void *CacheMan_realloc(void *pointer, size_t size);
// Never locks, so clients may free inside the critical section.
void CacheMan_free(void *pointer);
// Heap_realloc with no locking, no check and no eviction: for clients that
// shrink their own items from inside their callbacks.
void *CacheMan_reallocSmaller(void *pointer, size_t size);
// The heap's free space plus what the clients could give back; -1 when the
// heap's is unknown or unbounded.
int CacheMan_getFreeSpace(int kind);

/* ---- clients ----------------------------------------------------------------------- */

// Registers a cache; any callback may be null. A non-null check replaces
// the registry's admission test. 0, or 1 when memory fails.
int CacheMan_registerClient(Kelda_Context *ctx, CacheMan_ReleaseFn release, CacheMan_EvictFn evict,
                            CacheMan_AvailFn avail, CacheMan_DumpFn dump, CacheMan_CheckFn check,
                            void *data);
// Removes the first client registered with these callbacks and data (check
// is not compared); nothing when there is none. The last client's leaving
// uninstalls the manager.
void CacheMan_deregisterClient(Kelda_Context *ctx, CacheMan_ReleaseFn release,
                               CacheMan_EvictFn evict, CacheMan_AvailFn avail,
                               CacheMan_DumpFn dump, CacheMan_CheckFn check, void *data);

/* ---- critical section and queries ----------------------------------------------------- */

void CacheMan_lock(Kelda_Context *ctx);
void CacheMan_unlock(Kelda_Context *ctx);
// Sum of every client's avail; 0 without a registry.
int CacheMan_getAvailableMemory(Kelda_Context *ctx);
// Calls every client's dump in list order.
void CacheMan_dump(Kelda_Context *ctx);
// Nonzero makes every allocation first evict all that can be evicted.
void CacheMan_setMinimalMemory(int flag);
// The change callback of the "cacheman_minimal" setting: minimal memory
// follows value != 0.
void CacheMan_minimalMemoryChanged(int value);
void CacheMan_finalise(Kelda_Context *ctx);
// Run by the shut-down sequence: uninstalls the manager, so that later
// allocations go straight to the heap and no cache is asked for memory.
void forceCacheManShutdown(void);
