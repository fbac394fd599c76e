// The GPU cache: accounting, recent-use order, eviction, named items and
// deferred destruction of host objects.
#include <string.h>

#include "libraries/gpu/gpu_state.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/runtime/pal_string.h"

// Keeps the GPU byte count within a budget by holding cached items on a live list, most recently
// used at the head, and evicting unlocked ones from the tail. Encaching an item charges its size;
// eviction and the last release of an unnamed item unlink it and give the size back. Items
// released outside a frame or texture batch wait on a second list until the purge can destroy
// their host objects. The cast here relies on links being the first field of an item.
static Gpu_CacheItem *itemOf(DblList_Node *node) { return (Gpu_CacheItem *)node; }

// Both links must be null outside a list, because Gpu_Cache_touch and Gpu_isCachedItem take that
// as the mark of an uncached item.
static void unlinkItem(DblList *list, Gpu_CacheItem *item) {
  DblList_remove(list, &item->links);
  item->links.next = nullptr;
  item->links.previous = nullptr;
}

// Destroys the item's host object by kind.
static void evict(Gpu_CacheItem *item) {
  if (item->kind == Gpu_CacheKind_Texture)
    Gpu_Texture_cacheEvict((Gpu_Texture *)item);
  else if (item->kind == Gpu_CacheKind_VertexBuffer)
    Gpu_VertexBuffer_cacheEvict((Gpu_VertexBuffer *)item);
}

// A sole live item has two null links, just like an uncached one, so only the list head tells them
// apart.
static int isHeadOfLive(const Gpu_CacheItem *item) {
  Gpu_State *state = Gpu_getState();
  return state != nullptr && state->cache.live.first == &item->links;
}

void Gpu_Cache_initialise(Kelda_Context *ctx, Gpu_Cache *cache) {
  if (cache == nullptr) return;
  DblList_initialise(&cache->live);
  DblList_initialise(&cache->deleted);
  Pal_Properties *props = ctx != nullptr ? ctx->properties : nullptr;
  cache->budget = Pal_Properties_getInt(ctx, props, "Quarel_gpuMemorySize", 0x1400000);
  uint32_t limit = Pal_Properties_getInt(ctx, props, "Quarel_gpuMemoryLimit", 0);
  cache->limit = limit > cache->budget ? limit : cache->budget;
  cache->inUse = 0;
  cache->lastFailure = 0;
}

void Gpu_Cache_finalise(Gpu_Cache *cache) {
  if (cache == nullptr) return;
  while (cache->live.first != nullptr) {
    Gpu_CacheItem *item = itemOf(cache->live.first);
    unlinkItem(&cache->live, item);
    Gpu_Cache_destroyItem(item);
  }
  cache->inUse = 0;
}

void Gpu_Cache_initialiseItem(Gpu_CacheItem *item, int kind, int size, const char *name) {
  if (item == nullptr) return;
  item->links.next = nullptr;
  item->links.previous = nullptr;
  item->kind = kind;
  item->size = size;
  item->referenceCount = 1;
  item->lockCount = 0;
  item->name = nullptr;
  if (name != nullptr) {
    size_t n = Pal_strlen(name) + 1;
    item->name = (char *)Pal_Mem_malloc(n);
    if (item->name != nullptr) memcpy(item->name, name, n);
  }
}

void Gpu_Cache_encacheItem(Gpu_Cache *cache, Gpu_CacheItem *item) {
  if (cache == nullptr || item == nullptr) return;
  DblList_insertHead(&cache->live, &item->links);
  cache->inUse += (uint32_t)item->size;
  // The budget grows to what was really allocated: with 19 MiB of 20 in use, a 3 MiB item let in
  // under the limit raises it to 22 MiB.
  if (cache->inUse > cache->budget) cache->budget = cache->inUse;
}

void Gpu_Cache_touch(Gpu_Cache *cache, Gpu_CacheItem *item) {
  if (cache == nullptr || item == nullptr) return;
  // Null links mean the item is uncached, which must not be relinked, or alone in the list and so
  // already at the head.
  if (item->links.next == nullptr && item->links.previous == nullptr) return;
  DblList_remove(&cache->live, &item->links);
  DblList_insertHead(&cache->live, &item->links);
}

int Gpu_Cache_clearSpace(Gpu_Cache *cache, uint32_t bytes, int useLimit) {
  if (cache == nullptr) return 0;
  if (useLimit && cache->inUse + bytes < cache->limit) return 1;
  // Evictions made before a 0 answer are not undone. With a budget of 100 and 90 in use, a request
  // for 30 evicts until at most 70 remain.
  while (cache->inUse + bytes > cache->budget)
    if (!Gpu_Cache_evictLast(cache, Gpu_CacheKind_Any)) return 0;
  return 1;
}

void Gpu_Cache_failure(Gpu_Cache *cache, uint32_t bytes) {
  if (cache == nullptr) return;
  cache->lastFailure = cache->inUse + bytes;
  // The budget drops to what is in use, so that the retry's clearSpace
  // evicts at least the request.
  if (cache->inUse < cache->budget) cache->budget = cache->inUse;
}

int Gpu_Cache_evictLast(Gpu_Cache *cache, int kind) {
  if (cache == nullptr) return 0;
  for (DblList_Node *node = cache->live.last; node != nullptr; node = node->previous) {
    Gpu_CacheItem *item = itemOf(node);
    if (item->lockCount > 0) continue;
    if (kind != Gpu_CacheKind_Any && item->kind != kind) continue;
    unlinkItem(&cache->live, item);
    cache->inUse -= (uint32_t)item->size;
    evict(item);
    // A record still referenced outlives its host object and is freed by its last release; one
    // without references has no holder left to free it.
    if (item->referenceCount == 0) Gpu_Cache_destroyItem(item);
    return 1;
  }
  return 0;
}

void Gpu_Cache_releaseItem(Gpu_Cache *cache, Gpu_CacheItem *item) {
  // The zero test keeps the unsigned count from wrapping to 65535 on a surplus release.
  if (cache == nullptr || item == nullptr || item->referenceCount == 0) return;
  if (--item->referenceCount > 0) return;
  int cached = Gpu_isCachedItem(item);
  if (item->name != nullptr && cached) return; // stays findable until evicted
  if (!cached) {
    Gpu_Cache_destroyItem(item);
    return;
  }
  unlinkItem(&cache->live, item);
  cache->inUse -= (uint32_t)item->size;
  // The bytes are given back at once, although the host object lives on until
  // Gpu_Cache_purgeDeleted runs.
  if (!Gpu_isActive()) {
    DblList_insertHead(&cache->deleted, &item->links);
    return;
  }
  evict(item);
  Gpu_Cache_destroyItem(item);
}

// Neither unlinks the item nor adjusts inUse, so callers do both first. The bindings are cleared
// so that no state pointer outlives the record.
void Gpu_Cache_destroyItem(Gpu_CacheItem *item) {
  if (item == nullptr) return;
  if (Gpu_State *state = Gpu_getState()) {
    Gpu_TextureState *t = &state->textures;
    if (item->kind == Gpu_CacheKind_Texture && t->boundTexture == (Gpu_Texture *)item)
      t->boundTexture = nullptr;
    if (item->kind == Gpu_CacheKind_VertexBuffer &&
        t->boundVertexBuffer == (Gpu_VertexBuffer *)item)
      t->boundVertexBuffer = nullptr;
    if (item->kind == Gpu_CacheKind_Texture && t->renderTarget == (Gpu_Texture *)item)
      t->renderTarget = nullptr;
  }
  Pal_Mem_free(item->name);
  Pal_Mem_free(item);
}

void Gpu_Cache_purgeDeleted(Gpu_Cache *cache) {
  if (cache == nullptr) return;
  while (cache->deleted.first != nullptr) {
    Gpu_CacheItem *item = itemOf(cache->deleted.first);
    unlinkItem(&cache->deleted, item);
    // The host object goes first, since its handle is lost with the record.
    evict(item);
    Gpu_Cache_destroyItem(item);
  }
}

// Adds no reference, and may return a named item whose count is already 0. Among equal names the
// most recently used wins.
Gpu_CacheItem *Gpu_findCachedItem(Gpu_Cache *cache, const char *name) {
  if (cache == nullptr || name == nullptr) return nullptr;
  for (DblList_Node *node = cache->live.first; node != nullptr; node = node->next) {
    Gpu_CacheItem *item = itemOf(node);
    if (item->name != nullptr && Pal_strcmp(item->name, name) == 0) return item;
  }
  return nullptr;
}

int Gpu_isCachedItem(const Gpu_CacheItem *item) {
  if (item == nullptr || Gpu_getState() == nullptr) return 0;
  return isHeadOfLive(item) || item->links.next != nullptr || item->links.previous != nullptr;
}
