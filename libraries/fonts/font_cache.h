// The glyph caches: packed glyph paths (per open font and glyph, any size)
// and packed coverage masks (per open font, key, transform, scale and screen
// resolution) of the text renderer.
//
// Each cache is one engine block made when the cache is created: a header,
// a golden-ratio hashed bucket array, a fixed entry array and a storage area
// with its own first-fit allocator in address order. Inserting evicts the
// least recently used chain heads until the item fits; it never calls the
// allocator. Items larger than the whole storage are refused without
// evicting anything. A path or mask handed out by a claim or an insert is
// used in place and stays valid only until the next insert, re-creation or
// purge of its cache (a scaled mask: until the next claim).
//
// The caches are used only under the font engine's mutex.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct Wasp_ClipMask;
struct Wasp_Path;
struct Wasp_Transform;
struct Font_PathCache;
struct Font_ClipMaskCache;

// Bytes of a cache for a property value: below 1024 KiB, else bytes; 0 (or
// negative) no cache.
size_t Font_Cache_sizeFromProperty(int32_t value);

/* ---- create and destroy ------------------------------------------------------------ */

// (Re)builds *cache with size bytes (a property value already converted by
// Font_Cache_sizeFromProperty): the existing block is resized and emptied,
// or a new one made; size 0 frees the cache and leaves null. 0, or 1 when
// memory runs out (the old cache is kept as it was).
int Font_PathCache_create(size_t size, Font_PathCache **cache);
int Font_ClipMaskCache_create(size_t size, Font_ClipMaskCache **cache);
// Null allowed.
void Font_PathCache_destroy(Font_PathCache *cache);
void Font_ClipMaskCache_destroy(Font_ClipMaskCache *cache);
// The block size in bytes; 0 for null.
size_t Font_PathCache_getSize(const Font_PathCache *cache);
size_t Font_ClipMaskCache_getSize(const Font_ClipMaskCache *cache);

/* ---- use ---------------------------------------------------------------------------- */

// 1 and the cached path of (group, glyph) on a hit (its use refreshed); 0
// and null otherwise (also for a null cache).
int Font_PathCache_claimItem(Font_PathCache *cache, const void *group, uint32_t glyph,
                             Wasp_Path **path);
// Stores a packed copy of *path and points *path at it (the caller still
// frees the path it passed in); 1 when stored, 0 when the path is larger
// than the cache's whole storage (nothing evicted, *path unchanged).
int Font_PathCache_insertItem(Font_PathCache *cache, const void *group, uint32_t glyph,
                              Wasp_Path **path);
// As for paths; a hit is exact, or for an unrotated, unmirrored transform a
// larger cached mask of the same group, key and scale reduced into the
// cache's scratch mask (valid until the next claim). Keys with bit 27 are
// only ever hit exactly.
int Font_ClipMaskCache_claimItem(Font_ClipMaskCache *cache, const void *group, uint32_t key,
                                 const Wasp_Transform *transform, int32_t scale,
                                 int32_t resolution, Wasp_ClipMask **mask);
// As Font_ClipMaskCache_claimItem, exact entries only: what a text draws
// is then the same whatever larger masks earlier draws (at another zoom)
// left in the cache.
int Font_ClipMaskCache_claimExact(Font_ClipMaskCache *cache, const void *group, uint32_t key,
                                  const Wasp_Transform *transform, int32_t scale,
                                  int32_t resolution, Wasp_ClipMask **mask);
int Font_ClipMaskCache_insertItem(Font_ClipMaskCache *cache, const void *group, uint32_t key,
                                  const Wasp_Transform *transform, int32_t scale,
                                  int32_t resolution, Wasp_ClipMask **mask);
// Drops every entry of one open font.
void Font_PathCache_purgeGroup(Font_PathCache *cache, const void *group);
void Font_ClipMaskCache_purgeGroup(Font_ClipMaskCache *cache, const void *group);

/* ---- statistics (tests and benchmarks) ----------------------------------------------- */

struct Font_CacheStats {
  uint32_t hits, scaledHits, misses, inserts, evictions, refusals, entries;
};
void Font_PathCache_getStats(const Font_PathCache *cache, Font_CacheStats *stats);
void Font_ClipMaskCache_getStats(const Font_ClipMaskCache *cache, Font_CacheStats *stats);
