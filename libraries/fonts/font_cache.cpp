// The glyph caches; see font_cache.h.
#include "libraries/fonts/font_cache.h"

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/clipmask.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/transform.h"

namespace {

constexpr uint32_t None = 0xFFFFFFFFu;
constexpr uint32_t NoSignClassKey = 0x8000000u;
constexpr int32_t UnrotatedClass = 130;
constexpr size_t ScaledMaskLimit = 4096;

// The fields both kinds of entry start with. Entries and free blocks are
// linked by index and storage offset, so the block holds no pointers into
// itself beyond the header's.
struct Entry {
  uint32_t next;   // next in the bucket chain or the spare list
  uint32_t stamp;
  uint32_t offset; // of the item's block in storage
  uint32_t size;   // of the item's block
  const void *group;
  uint32_t key;
};

struct MaskEntry {
  Entry base;
  int32_t a, b, c, d;
  int32_t signClass;
  int64_t xScale, yScale;
  int32_t scale;
  int32_t resolution;
};

struct FreeBlock {
  uint32_t next; // offset of the next free block, None at the end
  uint32_t size;
};

} // namespace

// The header at the start of each cache's block.
struct FontCache_Core {
  uint32_t useCounter;
  uint32_t bucketCount;
  uint32_t *buckets; // bucketCount + 1: the last heads the spare entries
  uint32_t entryCount;
  uint8_t *entries;
  size_t entryStride;
  uint32_t freeHead;
  uint32_t storageSize;
  size_t totalSize;
  uint8_t *storage;
  Font_CacheStats stats;
};

namespace {

Entry *entryAt(FontCache_Core *c, uint32_t i) { return (Entry *)(c->entries + (size_t)i * c->entryStride); }
FreeBlock *blockAt(FontCache_Core *c, uint32_t offset) { return (FreeBlock *)(c->storage + offset); }

uint32_t hashOf(const FontCache_Core *c, uint32_t k) {
  uint32_t h = k ^ (k >> 8) ^ (k >> 16) ^ (k >> 24);
  return (uint32_t)(h * 0x9E3779B9u) & (c->bucketCount - 1);
}

size_t align8(size_t n) { return (n + 7) & ~(size_t)7; }

// Lays out a block of size bytes; entry counts follow the ratios of the
// header comment's design: about one entry per 160 bytes of paths and one
// per 160 bytes of masks.
void layout(FontCache_Core *c, size_t headerBytes, size_t size, size_t entryStride, uint32_t bucketNum,
            uint32_t bucketDen, uint32_t entryNum, uint32_t entryDen) {
  uint64_t wanted = (uint64_t)size * bucketNum / bucketDen;
  uint32_t buckets = 1;
  while ((uint64_t)buckets * 2 <= wanted && buckets < 0x40000000u) buckets *= 2;
  uint64_t entries = (uint64_t)size * entryNum / entryDen;
  c->useCounter = 0;
  c->bucketCount = buckets;
  c->entryStride = entryStride;
  c->totalSize = size;
  c->stats = {};
  size_t at = align8(headerBytes);
  size_t bucketBytes = align8(((size_t)buckets + 1) * sizeof(uint32_t));
  uint8_t *base = (uint8_t *)c;
  c->buckets = (uint32_t *)(base + at);
  size_t fixed = at + bucketBytes;
  if (fixed > size) entries = 0;
  else if (entries > (size - fixed) / entryStride) entries = (size - fixed) / entryStride;
  c->entryCount = (uint32_t)entries;
  c->entries = base + fixed;
  size_t storageAt = align8(fixed + (size_t)entries * entryStride);
  c->storage = base + storageAt;
  size_t storage = (size > storageAt && entries > 0) ? ((size - storageAt) & ~(size_t)7) : 0;
  if (storage > 0xFFFFFFF8u) storage = 0xFFFFFFF8u;
  c->storageSize = (uint32_t)storage;
  if (fixed <= size) {
    for (uint32_t i = 0; i < buckets; i++) c->buckets[i] = None;
    c->buckets[buckets] = entries ? 0 : None;
  }
  for (uint32_t i = 0; i < c->entryCount; i++)
    entryAt(c, i)->next = i + 1 < c->entryCount ? i + 1 : None;
  if (storage >= sizeof(FreeBlock)) {
    c->freeHead = 0;
    blockAt(c, 0)->next = None;
    blockAt(c, 0)->size = c->storageSize;
  } else {
    c->freeHead = None;
  }
}

// Returns a block to the free list, merging it with its neighbours.
void freeStorage(FontCache_Core *c, uint32_t offset, uint32_t size) {
  uint32_t prev = None, cur = c->freeHead;
  while (cur != None && cur < offset) {
    prev = cur;
    cur = blockAt(c, cur)->next;
  }
  FreeBlock *b = blockAt(c, offset);
  b->next = cur;
  b->size = size;
  if (cur != None && offset + size == cur) {
    b->size += blockAt(c, cur)->size;
    b->next = blockAt(c, cur)->next;
  }
  if (prev == None) {
    c->freeHead = offset;
  } else if (prev + blockAt(c, prev)->size == offset) {
    blockAt(c, prev)->size += b->size;
    blockAt(c, prev)->next = b->next;
  } else {
    blockAt(c, prev)->next = offset;
  }
}

// First fit in address order: the tail of a larger block or a whole block.
uint32_t takeStorage(FontCache_Core *c, uint32_t n) {
  uint32_t prev = None;
  for (uint32_t cur = c->freeHead; cur != None; cur = blockAt(c, cur)->next) {
    FreeBlock *b = blockAt(c, cur);
    if (b->size > n) {
      b->size -= n;
      return cur + b->size;
    }
    if (b->size == n) {
      if (prev == None) c->freeHead = b->next;
      else blockAt(c, prev)->next = b->next;
      return cur;
    }
    prev = cur;
  }
  return None;
}

// Unlinks entry index i (the head of chain bucket, or after prev).
void dropEntry(FontCache_Core *c, uint32_t bucket, uint32_t prev, uint32_t i) {
  Entry *e = entryAt(c, i);
  if (prev == None) c->buckets[bucket] = e->next;
  else entryAt(c, prev)->next = e->next;
  freeStorage(c, e->offset, e->size);
  e->next = c->buckets[c->bucketCount];
  e->group = nullptr;
  c->buckets[c->bucketCount] = i;
}

// Evicts the least recently used chain head; 0 when the cache is empty.
int evict(FontCache_Core *c) {
  uint32_t best = None, bestBucket = 0;
  for (uint32_t b = 0; b < c->bucketCount; b++) {
    uint32_t i = c->buckets[b];
    if (i == None) continue;
    if (best == None || (int32_t)(entryAt(c, i)->stamp - entryAt(c, best)->stamp) < 0) {
      best = i;
      bestBucket = b;
    }
  }
  if (best == None) return 0;
  dropEntry(c, bestBucket, None, best);
  c->stats.evictions++;
  c->stats.entries--;
  return 1;
}

void stamp(FontCache_Core *c, Entry *e) { e->stamp = c->useCounter++; }

// Room for an item of n bytes and a spare entry: the entry's index with its
// storage offset set, or None when n exceeds the whole storage.
uint32_t reserve(FontCache_Core *c, size_t bytes) {
  if (bytes >= c->storageSize) {
    c->stats.refusals++;
    return None;
  }
  uint32_t n = (uint32_t)bytes;
  uint32_t offset;
  while ((offset = takeStorage(c, n)) == None) {
    if (!evict(c)) return None;
  }
  while (c->buckets[c->bucketCount] == None) {
    if (!evict(c)) {
      freeStorage(c, offset, n);
      return None;
    }
  }
  uint32_t i = c->buckets[c->bucketCount];
  Entry *e = entryAt(c, i);
  c->buckets[c->bucketCount] = e->next;
  e->offset = offset;
  e->size = n;
  return i;
}

void append(FontCache_Core *c, uint32_t bucket, uint32_t i) {
  Entry *e = entryAt(c, i);
  e->next = None;
  stamp(c, e);
  uint32_t *link = &c->buckets[bucket];
  while (*link != None) link = &entryAt(c, *link)->next;
  *link = i;
  c->stats.inserts++;
  c->stats.entries++;
}

void purge(FontCache_Core *c, const void *group) {
  for (uint32_t b = 0; b < c->bucketCount; b++) {
    uint32_t prev = None, i = c->buckets[b];
    while (i != None) {
      uint32_t next = entryAt(c, i)->next;
      if (entryAt(c, i)->group == group) {
        dropEntry(c, b, prev, i);
        c->stats.entries--;
      } else {
        prev = i;
      }
      i = next;
    }
  }
}

// Masks are hashed by key alone, not by key and transform: a smaller size
// of a glyph must find the larger masks it can be scaled down from, which
// lie under other transforms.
int32_t signOf(int32_t v) { return v < 0 ? 1 : v > 0 ? 2 : 0; }

int32_t signClassOf(const Wasp_Transform *t) {
  return signOf(t->a) | signOf(t->b) << 2 | signOf(t->c) << 4 | signOf(t->d) << 6;
}

template <typename Cache>
int rebuild(size_t size, Cache **cache, size_t entryStride, uint32_t bucketNum,
            uint32_t bucketDen, uint32_t entryNum, uint32_t entryDen) {
  size_t bytes = size < sizeof(Cache) ? sizeof(Cache) : size;
  Cache *c = (Cache *)Pal_Mem_realloc(*cache, bytes);
  if (c == nullptr) return Error_OutOfMemory;
  *cache = c;
  layout(&c->core, sizeof(Cache), bytes, entryStride, bucketNum, bucketDen, entryNum, entryDen);
  return 0;
}

} // namespace

struct Font_PathCache {
  FontCache_Core core;
};

struct Font_ClipMaskCache {
  FontCache_Core core;
  Wasp_ClipMask *scratch;
  size_t scratchSize;
};

size_t Font_Cache_sizeFromProperty(int32_t value) {
  if (value <= 0) return 0;
  return value < 1024 ? (size_t)value * 1024 : (size_t)value;
}

int Font_PathCache_create(size_t size, Font_PathCache **cache) {
  if (size == 0) {
    Font_PathCache_destroy(*cache);
    *cache = nullptr;
    return 0;
  }
  return rebuild(size, cache, align8(sizeof(Entry)), 154, 98304, 154, 24576);
}

int Font_ClipMaskCache_create(size_t size, Font_ClipMaskCache **cache) {
  if (size == 0) {
    Font_ClipMaskCache_destroy(*cache);
    *cache = nullptr;
    return 0;
  }
  Wasp_ClipMask *scratch = *cache ? (*cache)->scratch : nullptr;
  int err = rebuild(size, cache, align8(sizeof(MaskEntry)), 384, 245760, 384, 61440);
  if (err) return err;
  Pal_Mem_free(scratch);
  (*cache)->scratch = nullptr;
  (*cache)->scratchSize = 0;
  return 0;
}

void Font_PathCache_destroy(Font_PathCache *cache) { Pal_Mem_free(cache); }

void Font_ClipMaskCache_destroy(Font_ClipMaskCache *cache) {
  if (cache == nullptr) return;
  Pal_Mem_free(cache->scratch);
  Pal_Mem_free(cache);
}

size_t Font_PathCache_getSize(const Font_PathCache *cache) {
  return cache ? cache->core.totalSize : 0;
}

size_t Font_ClipMaskCache_getSize(const Font_ClipMaskCache *cache) {
  return cache ? cache->core.totalSize : 0;
}

int Font_PathCache_claimItem(Font_PathCache *cache, const void *group, uint32_t glyph,
                             Wasp_Path **path) {
  *path = nullptr;
  if (cache == nullptr) return 0;
  FontCache_Core *c = &cache->core;
  for (uint32_t i = c->buckets[hashOf(c, glyph)]; i != None; i = entryAt(c, i)->next) {
    Entry *e = entryAt(c, i);
    if (e->group == group && e->key == glyph) {
      stamp(c, e);
      c->stats.hits++;
      *path = (Wasp_Path *)(c->storage + e->offset);
      return 1;
    }
  }
  c->stats.misses++;
  return 0;
}

int Font_PathCache_insertItem(Font_PathCache *cache, const void *group, uint32_t glyph,
                              Wasp_Path **path) {
  if (cache == nullptr) return 0;
  FontCache_Core *c = &cache->core;
  uint32_t i = reserve(c, align8(Wasp_Path_packedSize(*path)));
  if (i == None) return 0;
  Entry *e = entryAt(c, i);
  e->group = group;
  e->key = glyph;
  *path = Wasp_Path_pack(c->storage + e->offset, *path);
  append(c, hashOf(c, glyph), i);
  return 1;
}

namespace {

int claimMask(Font_ClipMaskCache *cache, const void *group, uint32_t key, const Wasp_Transform *t, int32_t scale,
              int32_t resolution, Wasp_ClipMask **mask, bool exactOnly) {
  *mask = nullptr;
  if (cache == nullptr) return 0;
  FontCache_Core *c = &cache->core;
  int scalable = !exactOnly && !(key & NoSignClassKey) && signClassOf(t) == UnrotatedClass;
  int64_t xs = (int64_t)resolution * t->a, ys = (int64_t)resolution * t->d;
  // An exact entry first, wherever it stands in the chain: a mask scaled
  // down once is kept as an entry of its own (below), behind the larger one
  // it was made from.
  for (uint32_t i = c->buckets[hashOf(c, key)]; i != None; i = entryAt(c, i)->next) {
    MaskEntry *e = (MaskEntry *)entryAt(c, i);
    if (e->base.group != group || e->base.key != key || e->scale != scale) continue;
    if (e->a == t->a && e->b == t->b && e->c == t->c && e->d == t->d && e->resolution == resolution) {
      stamp(c, &e->base);
      c->stats.hits++;
      *mask = (Wasp_ClipMask *)(c->storage + e->base.offset);
      return 1;
    }
  }
  for (uint32_t i = scalable ? c->buckets[hashOf(c, key)] : None; i != None; i = entryAt(c, i)->next) {
    MaskEntry *e = (MaskEntry *)entryAt(c, i);
    if (e->base.group != group || e->base.key != key || e->scale != scale) continue;
    if (e->xScale < xs || e->yScale < ys || e->xScale <= 0 || e->yScale <= 0) continue;
    Wasp_ClipMask *stored = (Wasp_ClipMask *)(c->storage + e->base.offset);
    int32_t sx = (int32_t)((xs << 16) / e->xScale), sy = (int32_t)((ys << 16) / e->yScale);
    int err = Wasp_ClipMask_scale(&cache->scratch, &cache->scratchSize, ScaledMaskLimit, stored,
                                  sx, sy);
    if (err) {
      if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
      continue;
    }
    Wasp_ClipMask_setResolution(cache->scratch, resolution);
    stamp(c, &e->base);
    c->stats.scaledHits++;
    // Keep the scaled mask: a page asks for the same glyph at the same size
    // many times, and scaling it again on every use costs more than the
    // room it takes. When it cannot be kept the scratch mask serves.
    *mask = cache->scratch;
    (void)Font_ClipMaskCache_insertItem(cache, group, key, t, scale, resolution, mask);
    return 1;
  }
  c->stats.misses++;
  return 0;
}

} // namespace

int Font_ClipMaskCache_claimItem(Font_ClipMaskCache *cache, const void *group, uint32_t key,
                                 const Wasp_Transform *t, int32_t scale, int32_t resolution,
                                 Wasp_ClipMask **mask) {
  return claimMask(cache, group, key, t, scale, resolution, mask, false);
}

int Font_ClipMaskCache_claimExact(Font_ClipMaskCache *cache, const void *group, uint32_t key,
                                  const Wasp_Transform *t, int32_t scale, int32_t resolution,
                                  Wasp_ClipMask **mask) {
  return claimMask(cache, group, key, t, scale, resolution, mask, true);
}

int Font_ClipMaskCache_insertItem(Font_ClipMaskCache *cache, const void *group, uint32_t key,
                                  const Wasp_Transform *t, int32_t scale, int32_t resolution,
                                  Wasp_ClipMask **mask) {
  if (cache == nullptr) return 0;
  FontCache_Core *c = &cache->core;
  uint32_t i = reserve(c, align8(Wasp_ClipMask_packedSize(*mask)));
  if (i == None) return 0;
  MaskEntry *e = (MaskEntry *)entryAt(c, i);
  e->base.group = group;
  e->base.key = key;
  e->a = t->a;
  e->b = t->b;
  e->c = t->c;
  e->d = t->d;
  e->signClass = (key & NoSignClassKey) ? 0 : signClassOf(t);
  e->xScale = e->signClass == UnrotatedClass ? (int64_t)resolution * t->a : 0;
  e->yScale = e->signClass == UnrotatedClass ? (int64_t)resolution * t->d : 0;
  e->scale = scale;
  e->resolution = resolution;
  Wasp_ClipMask_pack(c->storage + e->base.offset, *mask);
  *mask = (Wasp_ClipMask *)(c->storage + e->base.offset);
  append(c, hashOf(c, key), i);
  return 1;
}

void Font_PathCache_purgeGroup(Font_PathCache *cache, const void *group) {
  if (cache) purge(&cache->core, group);
}

void Font_ClipMaskCache_purgeGroup(Font_ClipMaskCache *cache, const void *group) {
  if (cache) purge(&cache->core, group);
}

void Font_PathCache_getStats(const Font_PathCache *cache, Font_CacheStats *stats) {
  *stats = cache ? cache->core.stats : Font_CacheStats{};
}

void Font_ClipMaskCache_getStats(const Font_ClipMaskCache *cache, Font_CacheStats *stats) {
  *stats = cache ? cache->core.stats : Font_CacheStats{};
}
