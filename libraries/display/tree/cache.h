// Shared fill handles of a display tree context: nodes that draw fills
// from the same source through the same key share one reference-counted
// handle and its four fill-cache slots.
#pragma once

#include <stdint.h>

struct Hashtable;

typedef struct DispTree_Cache {
  struct Hashtable *table;
} DispTree_Cache;

typedef struct DispTree_CacheHandle {
  uintptr_t source;
  uintptr_t key[4];
  uintptr_t extra[6];
  int32_t refCount;
  void *fillCaches[4]; // fill-cache handles, filled by the holder
} DispTree_CacheHandle;

// 0, or 1 when the table cannot be made.
int DispTree_Cache_create(DispTree_Cache **out);
// Frees the table only; handles still held stay with their holders.
void DispTree_Cache_destroy(DispTree_Cache *cache);
// The handle of (source, key) with its count raised: an existing one (its
// extra words kept) or a new one holding extra (zeros when null). Null when
// memory runs out.
DispTree_CacheHandle *DispTree_Cache_addHandle(DispTree_Cache *cache, uintptr_t source, const uintptr_t key[4],
                                               const uintptr_t *extra);
// Lowers the count; the last release invalidates the fill caches and frees it.
void DispTree_Cache_releaseHandle(DispTree_Cache *cache, DispTree_CacheHandle *handle);
// 1 when source, key and extra (zeros when null) all match.
int DispTree_Cache_compareHandle(const DispTree_CacheHandle *handle, uintptr_t source, const uintptr_t key[4],
                                 const uintptr_t *extra);
void **DispTree_Cache_getHandleData(DispTree_CacheHandle *handle);
