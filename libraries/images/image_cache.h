// The image cache: a size-bounded least-recently-used list of records that
// hold memory nobody uses at the moment (decoded images, complex-fill
// bitmaps, thumbnails). The cache owns no memory: every record starts with
// an ImageCache_Entry whose evict callback frees it. One cache exists per
// engine context, reference counted; it is an evictable client of the
// memory manager, so allocations that run short can empty it, and its own
// maximum follows the "Quarel_Image_Cache_Bytes" setting.
//
// Only entries with no references are evicted. An entry is in the list
// exactly while its size is non-zero. The forms ending in Locked expect the
// caller to hold CacheMan_lock; the others take it themselves. Evict
// callbacks run with the lock held and must not take it again.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/platform/alien_types.h"

struct ImageCache_Entry;
typedef void (*ImageCache_EvictFn)(Kelda_Context *ctx, ImageCache_Entry *entry);

struct ImageCache_Entry {
  ImageCache_Entry *newer; // towards the most-recently-used end
  ImageCache_Entry *older; // towards the least-recently-used end
  size_t size;             // bytes accounted; non-zero exactly while listed
  int32_t references;
  ImageCache_EvictFn evict;
};

enum : size_t { ImageCache_DefaultMaxSize = 0x1FFFFFFF };
// The memory manager's cost of evicting from the image cache.
enum { ImageCache_EvictionCost = 100 };

// Creates the context's cache, or adds a reference to it. 0, 1 or the
// registration error (nothing left behind).
int ImageCache_initialise(Kelda_Context *ctx);
// Drops a reference; the last one frees the cache (entries still listed are
// evicted first).
void ImageCache_finalise(Kelda_Context *ctx);

void ImageCache_clearEntry(ImageCache_Entry *entry, ImageCache_EvictFn evict);
// 1 when the entry is (or already was) listed with size bytes; 0 when it
// cannot fit even after evicting unreferenced entries (nothing evicted then).
int ImageCache_encacheLocked(Kelda_Context *ctx, ImageCache_Entry *entry, size_t size);
int ImageCache_encache(Kelda_Context *ctx, ImageCache_Entry *entry, size_t size);
// As encache; an entry that cannot fit is evicted through its callback.
int ImageCache_encacheOrEvict(Kelda_Context *ctx, ImageCache_Entry *entry, size_t size);
// Unlinks a listed entry without freeing it; null and unlisted are ignored.
void ImageCache_decacheLocked(Kelda_Context *ctx, ImageCache_Entry *entry);
void ImageCache_decache(Kelda_Context *ctx, ImageCache_Entry *entry);
// Unlinks a listed entry and runs its evict callback; else nothing.
void ImageCache_decacheAndEvict(Kelda_Context *ctx, ImageCache_Entry *entry);
// Moves a listed entry to the most-recently-used end.
void ImageCache_touchLocked(Kelda_Context *ctx, ImageCache_Entry *entry);
void ImageCache_touch(Kelda_Context *ctx, ImageCache_Entry *entry);
void ImageCache_addReferenceLocked(Kelda_Context *ctx, ImageCache_Entry *entry);
void ImageCache_addReference(Kelda_Context *ctx, ImageCache_Entry *entry);
// References left (never below 0).
int ImageCache_removeReferenceLocked(Kelda_Context *ctx, ImageCache_Entry *entry);
int ImageCache_removeReference(Kelda_Context *ctx, ImageCache_Entry *entry);

// Lowering the maximum below the current size evicts from the old end.
void ImageCache_setMaxSize(Kelda_Context *ctx, size_t bytes);
void ImageCache_getMaxSize(Kelda_Context *ctx, size_t *bytes);
void ImageCache_getCurrentSize(Kelda_Context *ctx, size_t *bytes);
// Evicts unreferenced entries from the old end until *bytes are freed or
// none is left; *bytes becomes the bytes freed. Lock held by the caller.
void ImageCache_Internal_reduceCache(Kelda_Context *ctx, size_t *bytes);
// The memory manager's evict callback (data: the engine context): frees
// nothing and returns the cache's cost when limit is below it; else frees up
// to *bytes, leaving in *bytes what it could not free.
int ImageCache_Internal_evict(void *data, int *bytes, int limit);
