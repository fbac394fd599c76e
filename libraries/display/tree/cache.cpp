// The shared fill-handle cache of the display tree.
#include "libraries/display/tree/cache.h"

#include <string.h>

#include "libraries/images/complex_fill.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/hashtable.h"

namespace {

// djb2 over the source word and the first and last key words.
uint32_t handleHash(const void *k) {
  const DispTree_CacheHandle *h = (const DispTree_CacheHandle *)k;
  // Only the outer key words are hashed, so keys {1, 0, 0, 1} and {1, 5, 0, 1} of one source get
  // the same hash and handleEqual has to tell them apart.
  uintptr_t words[3] = {h->source, h->key[0], h->key[3]};
  return Hashtable_djbHash(words, (int)sizeof words);
}

int handleEqual(const void *a, const void *b) {
  // The extra words take no part in equality: requests that differ only there share one handle.
  const DispTree_CacheHandle *x = (const DispTree_CacheHandle *)a, *y = (const DispTree_CacheHandle *)b;
  return x->source == y->source && memcmp(x->key, y->key, sizeof x->key) == 0;
}

} // namespace

int DispTree_Cache_create(DispTree_Cache **out) {
  *out = nullptr;
  DispTree_Cache *c = (DispTree_Cache *)Pal_Mem_calloc(1, sizeof *c);
  if (!c)
    return Error_OutOfMemory;
  c->table = Hashtable_create(16, handleHash, handleEqual);
  if (!c->table) {
    Pal_Mem_free(c);
    return Error_OutOfMemory;
  }
  *out = c;
  return 0;
}

void DispTree_Cache_destroy(DispTree_Cache *cache) {
  if (!cache)
    return;
  // Handles outlive the table, so a holder releasing one after this must pass a null cache.
  Hashtable_destroy(cache->table, 0, 0);
  Pal_Mem_free(cache);
}

DispTree_CacheHandle *DispTree_Cache_addHandle(DispTree_Cache *cache, uintptr_t source, const uintptr_t key[4],
                                               const uintptr_t *extra) {
  if (!cache || !key)
    return nullptr;
  // Zeroed, so a new handle copied from it starts with empty fill-cache slots and zero extra
  // words.
  DispTree_CacheHandle probe = {};
  probe.source = source;
  memcpy(probe.key, key, sizeof probe.key);
  DispTree_CacheHandle *h = (DispTree_CacheHandle *)Hashtable_search(cache->table, &probe);
  if (h) {
    h->refCount++;
    return h;
  }
  h = (DispTree_CacheHandle *)Pal_Mem_calloc(1, sizeof *h);
  if (!h)
    return nullptr;
  *h = probe;
  if (extra)
    memcpy(h->extra, extra, sizeof h->extra);
  h->refCount = 1;
  // The handle is its own key in the table, so its source and key must not change while it is
  // linked there.
  if (!Hashtable_insert(cache->table, h, h)) {
    Pal_Mem_free(h);
    return nullptr;
  }
  return h;
}

void DispTree_Cache_releaseHandle(DispTree_Cache *cache, DispTree_CacheHandle *h) {
  if (!h)
    return;
  if (--h->refCount > 0)
    return;
  // Unlinked before the free below, because the table's key points into this block.
  if (cache)
    Hashtable_remove(cache->table, h, 0, 0);
  for (void *slot : h->fillCaches)
    if (slot)
      ComplexFill_CacheHandle_invalidate((ComplexFill_CacheHandle *)slot);
  Pal_Mem_free(h);
}

int DispTree_Cache_compareHandle(const DispTree_CacheHandle *h, uintptr_t source, const uintptr_t key[4],
                                 const uintptr_t *extra) {
  if (!h || !key || h->source != source || memcmp(h->key, key, sizeof h->key) != 0)
    return 0;
  // Since addHandle keeps the first caller's extra words, a handle it returns can still compare as
  // 0 here for a later caller with different ones.
  static const uintptr_t zeros[6] = {};
  return memcmp(h->extra, extra ? extra : zeros, sizeof h->extra) == 0;
}

void **DispTree_Cache_getHandleData(DispTree_CacheHandle *h) { return h ? h->fillCaches : nullptr; }
