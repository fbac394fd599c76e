// The image cache: list splices and counters under the memory manager's
// lock, eviction from the least-recently-used end, and the memory manager's
// client callbacks.
#include "libraries/images/image_cache.h"

#include "libraries/images/images_slot.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/cacheman.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/print/pal_debug.h"

// Keeps entries in a doubly linked list ordered by last use, with a running byte total that every
// link and unlink updates. Encaching puts an entry at the newest end, making room first when the
// maximum would be passed, and touching moves it back there. The memory manager's requests, a
// lowered maximum and a crowded encache all evict through ImageCache_Internal_reduceCache, which
// walks from the oldest end past referenced entries. Nothing is accepted until
// ImageCache_initialise has put a cache in the context's slot.
struct ImageCache {
  // Counts ImageCache_initialise calls not yet matched by ImageCache_finalise; an entry's own
  // references are separate and bar its eviction.
  int32_t references;
  // Sum of the sizes of all listed entries, including referenced ones that cannot be evicted.
  size_t current;
  size_t maximum;
  ImageCache_Entry *newest;
  ImageCache_Entry *oldest;
};

namespace {

const char SizeKey[] = "Quarel_Image_Cache_Bytes";

// The entry must be listed: one with null neighbours is taken for the sole element, so both list
// ends would become null and the other entries would be lost. Callers therefore test size first or
// take the entry from the list itself.
void unlink(ImageCache *c, ImageCache_Entry *e) {
  if (e->newer) e->newer->older = e->older;
  else c->newest = e->older;
  if (e->older) e->older->newer = e->newer;
  else c->oldest = e->newer;
  c->current -= e->size;
  e->size = 0;
  e->newer = e->older = nullptr;
}

void linkNewest(ImageCache *c, ImageCache_Entry *e, size_t size) {
  e->size = size;
  e->older = c->newest;
  e->newer = nullptr;
  if (c->newest) c->newest->newer = e;
  else c->oldest = e;
  c->newest = e;
  c->current += size;
}

// Evicts unreferenced entries from the old end until the current size is at
// most target; the bytes freed.
size_t reduceTo(Kelda_Context *ctx, ImageCache *c, size_t target) {
  size_t before = c->current;
  ImageCache_Entry *e = c->oldest;
  while (e && c->current > target) {
    // Read before the callback runs, since unlink clears the entry's links and the callback may
    // free its memory.
    ImageCache_Entry *next = e->newer;
    if (e->references == 0) {
      // Unlinking comes first, so the callback sees size 0 and a decache of the same entry from
      // inside it does nothing.
      unlink(c, e);
      if (e->evict) e->evict(ctx, e);
    }
    e = next;
  }
  return before - c->current;
}

} // namespace

int ImageCache_Internal_evict(void *data, int *bytes, int limit) {
  Kelda_Context *ctx = (Kelda_Context *)data;
  if (limit <= 99) return ImageCache_EvictionCost;
  if (*bytes > 0) {
    size_t want = (size_t)*bytes;
    // Whole entries are evicted, so more than was asked may be freed, and the deduction is capped
    // to keep *bytes from going negative. Asked for 100, freeing 300 leaves 0, while freeing 40
    // leaves 60.
    ImageCache_Internal_reduceCache(ctx, &want);
    *bytes -= want > (size_t)*bytes ? *bytes : (int)want;
    // Bytes still owed mean that no unreferenced entry was left to evict.
    if (*bytes > 0) return CACHEMAN_COST_NOTHING;
  }
  return ImageCache_EvictionCost;
}

namespace {

// Adds up what eviction could free now, skipping referenced entries. The sum is 64-bit and clamped
// to 0x7FFFFFFF because the result is an int.
int availClient(void *data) {
  ImageCache *c = Images_slot(((Kelda_Context *)data))->imageCache;
  if (!c) return 0;
  uint64_t sum = 0;
  for (ImageCache_Entry *e = c->oldest; e && sum < 0x7FFFFFFF; e = e->newer)
    if (e->references == 0) sum += e->size;
  return sum > 0x7FFFFFFF ? 0x7FFFFFFF : (int)sum;
}

void dumpClient(void *data) {
  ImageCache *c = Images_slot(((Kelda_Context *)data))->imageCache;
  if (!c) return;
  for (ImageCache_Entry *e = c->oldest; e; e = e->newer)
    Debug_printf("imagecache: %p evictable=%s size=%d id=%s\n", (void *)e,
                     e->references == 0 ? "true" : "false", (int)e->size, "Unknown");
}

int sizeChanged(Kelda_Context *ctx, void *, const char *, int) {
  if (!Images_slot(ctx)->imageCache || !ctx->properties) return 0;
  ImageCache_setMaxSize(ctx, Pal_Properties_getInt(ctx, ctx->properties, SizeKey, 0));
  return 0;
}

} // namespace

int ImageCache_initialise(Kelda_Context *ctx) {
  if (Images_slot(ctx)->imageCache) {
    Images_slot(ctx)->imageCache->references++;
    return 0;
  }
  ImageCache *c = (ImageCache *)Pal_Mem_calloc(1, sizeof *c);
  if (!c) return Error_OutOfMemory;
  c->references = 1;
  c->maximum = ImageCache_DefaultMaxSize;
  // Stored before registration, because the client callbacks reach the cache through this slot.
  Images_slot(ctx)->imageCache = c;
  int err = CacheMan_registerClient(ctx, nullptr, ImageCache_Internal_evict, availClient, dumpClient, nullptr, ctx);
  if (err) {
    Images_slot(ctx)->imageCache = nullptr;
    Pal_Mem_free(c);
    return err;
  }
  // Only a change of the setting made while the cache exists sets its size:
  // the values start-up stores before (the host's small default among them)
  // would evict every decoded picture larger than them on its release, so
  // that each redraw of a page decoded its pictures again.
  err = Pal_Properties_registerCallback(ctx, SizeKey, sizeChanged, nullptr, 0);
  // The memory manager client is already registered here, so the full teardown is needed; with a
  // count of 1, finalise goes through to the end.
  if (err) {
    ImageCache_finalise(ctx);
    return err;
  }
  return 0;
}

void ImageCache_finalise(Kelda_Context *ctx) {
  ImageCache *c = Images_slot(ctx)->imageCache;
  if (!c) return;
  if (--c->references > 0) return;
  Error_signalOomIfOom(Pal_Properties_unregisterCallback(ctx, SizeKey, sizeChanged, nullptr));
  CacheMan_lock(ctx);
  // Entries still listed belong to nobody once the cache is gone.
  while (c->oldest) {
    ImageCache_Entry *e = c->oldest;
    unlink(c, e);
    // A referenced entry is only unlinked; its memory stays with whoever holds the reference.
    if (e->references == 0 && e->evict) e->evict(ctx, e);
  }
  CacheMan_unlock(ctx);
  CacheMan_deregisterClient(ctx, nullptr, ImageCache_Internal_evict, availClient, dumpClient, nullptr, ctx);
  Images_slot(ctx)->imageCache = nullptr;
  Pal_Mem_free(c);
}

void ImageCache_clearEntry(ImageCache_Entry *entry, ImageCache_EvictFn evict) {
  entry->newer = entry->older = nullptr;
  entry->size = 0;
  entry->references = 0;
  entry->evict = evict;
}

int ImageCache_encacheLocked(Kelda_Context *ctx, ImageCache_Entry *entry, size_t size) {
  ImageCache *c = Images_slot(ctx)->imageCache;
  if (!c || !entry) return 0;
  // An entry already listed keeps its recorded size and its place; the new size is ignored.
  if (entry->size != 0) return 1;
  if (size == 0 || size > c->maximum) return 0;
  if (c->current + size > c->maximum) {
    // With a maximum of 100, 90 in use and a size of 30, need is 20. The loop first checks that
    // unreferenced entries cover it, so that a refusal evicts nothing; reducing then brings the
    // total to 70 or less, and the new entry fits.
    size_t need = c->current + size - c->maximum, evictable = 0;
    for (ImageCache_Entry *e = c->oldest; e && evictable < need; e = e->newer)
      if (e->references == 0) evictable += e->size;
    if (evictable < need) return 0;
    ImageCache_Internal_reduceCache(ctx, &need);
  }
  linkNewest(c, entry, size);
  return 1;
}

int ImageCache_encache(Kelda_Context *ctx, ImageCache_Entry *entry, size_t size) {
  CacheMan_lock(ctx);
  int r = ImageCache_encacheLocked(ctx, entry, size);
  CacheMan_unlock(ctx);
  return r;
}

int ImageCache_encacheOrEvict(Kelda_Context *ctx, ImageCache_Entry *entry, size_t size) {
  CacheMan_lock(ctx);
  int r = ImageCache_encacheLocked(ctx, entry, size);
  // Runs on any refusal, including when no cache exists, and whatever the entry's reference count.
  // The caller must not use the entry after a 0 result if its callback frees it.
  if (!r && entry && entry->evict) entry->evict(ctx, entry);
  CacheMan_unlock(ctx);
  return r;
}

void ImageCache_decacheLocked(Kelda_Context *ctx, ImageCache_Entry *entry) {
  if (!Images_slot(ctx)->imageCache || !entry || entry->size == 0) return;
  unlink(Images_slot(ctx)->imageCache, entry);
}

void ImageCache_decache(Kelda_Context *ctx, ImageCache_Entry *entry) {
  CacheMan_lock(ctx);
  ImageCache_decacheLocked(ctx, entry);
  CacheMan_unlock(ctx);
}

// Does not look at the reference count, unlike eviction from the old end.
void ImageCache_decacheAndEvict(Kelda_Context *ctx, ImageCache_Entry *entry) {
  CacheMan_lock(ctx);
  if (Images_slot(ctx)->imageCache && entry && entry->size != 0) {
    unlink(Images_slot(ctx)->imageCache, entry);
    if (entry->evict) entry->evict(ctx, entry);
  }
  CacheMan_unlock(ctx);
}

void ImageCache_touchLocked(Kelda_Context *ctx, ImageCache_Entry *entry) {
  ImageCache *c = Images_slot(ctx)->imageCache;
  if (!c || !entry || entry->size == 0 || c->newest == entry) return;
  // Saved because unlink zeroes it, and relinking with 0 would make a listed entry look unlisted.
  size_t size = entry->size;
  unlink(c, entry);
  linkNewest(c, entry, size);
}

void ImageCache_touch(Kelda_Context *ctx, ImageCache_Entry *entry) {
  CacheMan_lock(ctx);
  ImageCache_touchLocked(ctx, entry);
  CacheMan_unlock(ctx);
}

void ImageCache_addReferenceLocked(Kelda_Context *, ImageCache_Entry *entry) {
  if (entry) entry->references++;
}

void ImageCache_addReference(Kelda_Context *ctx, ImageCache_Entry *entry) {
  CacheMan_lock(ctx);
  ImageCache_addReferenceLocked(ctx, entry);
  CacheMan_unlock(ctx);
}

// Reaching 0 frees nothing by itself; a listed entry merely becomes a candidate for later
// eviction.
int ImageCache_removeReferenceLocked(Kelda_Context *, ImageCache_Entry *entry) {
  if (!entry) return 0;
  if (entry->references > 0) entry->references--;
  return entry->references;
}

int ImageCache_removeReference(Kelda_Context *ctx, ImageCache_Entry *entry) {
  CacheMan_lock(ctx);
  int r = ImageCache_removeReferenceLocked(ctx, entry);
  CacheMan_unlock(ctx);
  return r;
}

void ImageCache_setMaxSize(Kelda_Context *ctx, size_t bytes) {
  CacheMan_lock(ctx);
  ImageCache *c = Images_slot(ctx)->imageCache;
  if (c) {
    if (bytes < c->current) {
      // Referenced entries survive the reduction, so the current size can stay above the new
      // maximum.
      size_t over = c->current - bytes;
      ImageCache_Internal_reduceCache(ctx, &over);
    }
    c->maximum = bytes;
  }
  CacheMan_unlock(ctx);
}

void ImageCache_getMaxSize(Kelda_Context *ctx, size_t *bytes) {
  *bytes = Images_slot(ctx)->imageCache ? Images_slot(ctx)->imageCache->maximum : 0;
}

void ImageCache_getCurrentSize(Kelda_Context *ctx, size_t *bytes) {
  *bytes = Images_slot(ctx)->imageCache ? Images_slot(ctx)->imageCache->current : 0;
}

void ImageCache_Internal_reduceCache(Kelda_Context *ctx, size_t *bytes) {
  ImageCache *c = Images_slot(ctx)->imageCache;
  if (!c || !c->oldest) {
    *bytes = 0;
    return;
  }
  // Turns bytes to free into a size to shrink to, stopping at 0 so the unsigned subtraction cannot
  // wrap. With 100 in use and 30 asked, the target is 70; evicting one entry of 50 reaches it and
  // reports 50.
  size_t target = *bytes >= c->current ? 0 : c->current - *bytes;
  *bytes = c->current <= target ? 0 : reduceTo(ctx, c, target);
}
