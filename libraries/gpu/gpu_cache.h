// The GPU cache: every texture and vertex buffer of the GPU layer is an item
// of it. It counts the GPU bytes they hold, keeps them most recently used
// first, evicts the least recently used unlocked items when room is needed,
// finds named items, follows what the host could really allocate with its
// budget, and defers destroying host objects until the host context is
// bound (a frame or texture batch). Byte counts are unsigned 32-bit.
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"
#include "libraries/strings/containers/intrusive_lists.h"

enum Gpu_CacheKind { Gpu_CacheKind_Any = 0, Gpu_CacheKind_Texture = 1, Gpu_CacheKind_VertexBuffer = 2 };

// The first fields of every texture and vertex buffer.
struct Gpu_CacheItem {
  DblList_Node links; // in live or deleted; both null when in neither
  int kind;           // Gpu_CacheKind
  int size;           // bytes
  uint16_t referenceCount;
  uint16_t lockCount;
  char *name; // own copy, or null
};

struct Gpu_Cache {
  DblList live;    // most recently used first
  DblList deleted; // released, host objects still to destroy
  uint32_t budget;
  uint32_t inUse;
  uint32_t limit;
  uint32_t lastFailure;
};

void Gpu_Cache_initialise(Kelda_Context *ctx, Gpu_Cache *cache);
// Frees the records of every live item; host objects are left alone.
void Gpu_Cache_finalise(Gpu_Cache *cache);
// Header of a new item: one reference, no lock, no links, a copy of name
// (unnamed when the copy fails).
void Gpu_Cache_initialiseItem(Gpu_CacheItem *item, int kind, int size, const char *name);
void Gpu_Cache_encacheItem(Gpu_Cache *cache, Gpu_CacheItem *item);
void Gpu_Cache_touch(Gpu_Cache *cache, Gpu_CacheItem *item);
// 1 when bytes may be allocated (evicting as needed), 0 when not.
int Gpu_Cache_clearSpace(Gpu_Cache *cache, uint32_t bytes, int useLimit);
// Records a host allocation failure of bytes and lowers the budget.
void Gpu_Cache_failure(Gpu_Cache *cache, uint32_t bytes);
// 1 when an unlocked item (of kind, or any for 0) was evicted.
int Gpu_Cache_evictLast(Gpu_Cache *cache, int kind);
void Gpu_Cache_releaseItem(Gpu_Cache *cache, Gpu_CacheItem *item);
// Frees the record (clearing a binding to it); null accepted.
void Gpu_Cache_destroyItem(Gpu_CacheItem *item);
void Gpu_Cache_purgeDeleted(Gpu_Cache *cache);
Gpu_CacheItem *Gpu_findCachedItem(Gpu_Cache *cache, const char *name);
int Gpu_isCachedItem(const Gpu_CacheItem *item);
