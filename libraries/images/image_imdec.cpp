/*
 * Creates and destroys image instances, links them into a system-wide list, and manages the bitmap
 * and squim entries that each instance shares through the image cache. A find call returns an
 * entry with a reference added, populate gives it bitmaps, and the matching lose call drops the
 * reference and may leave the entry cached for a later claim. The cache lock guards the entry
 * lists, because eviction unlinks entries under it. Destruction starts with the system mutex held,
 * waits for any worker, unlinks the instance, and only then frees entries, source and locks.
 */
#include <string.h>

#include "libraries/images/image_internal.h"
#include "libraries/images/plugin_control.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/cacheman.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/pixel_convert.h"
#include "libraries/rasteriser/squim.h"
#include "libraries/streams/estream.h"
#include "libraries/streams/estream_adapters.h"

// A progress callback returns this to have the instance start idle; any other nonzero result is an
// error that stops creation.
enum { Progress_StartIdle = 894 };

// Takes charge of the source at once: every failure path destroys it, and on success
// Image_Imdec_destroy does so later. A null source is not an error here. It yields an instance
// already in the Failed state, with 0 returned.
int Image_Imdec_create(Kelda_Context *ctx, Image_Source *source, Image_ProgressFn progress, void *progressData,
                       Image_OptionFn option, void *optionData, int defaultWidth, int defaultHeight,
                       uint32_t flags, int priority, Image_Imdec **out) {
  *out = nullptr;
  Image_System *s = Image_getSystem(ctx);
  bool startIdle = false;
  int err = 0;
  if (progress != nullptr) {
    // Asked before anything is allocated, so a refusal has only the source to clean up. A result
    // of 894 sets startIdle and leaves err at 0, while 5, say, becomes the returned error.
    int r = progress(ctx, progressData, 0, 0, 3, 0);
    if (r == Progress_StartIdle)
      startIdle = true;
    else
      err = r;
  }
  Image_Imdec *i = nullptr;
  if (err == 0) {
    // Zeroed memory matters: the handle list, request and control are not set below unless needed,
    // and the destroy path reads them.
    i = (Image_Imdec *)Pal_Mem_calloc(1, sizeof *i);
    if (i == nullptr) err = Error_OutOfMemory;
  }
  if (err == 0) {
    i->ctx = ctx;
    i->id = s->nextId++;
    i->source = source;
    i->status = Image_Status_Alpha;
    Image_BitmapsList_setup(i);
    if (source != nullptr && source->prepare != nullptr) err = source->prepare(ctx, source, progress, progressData);
  }
  if (err == 0) {
    i->flags = flags;
    // Each dimension falls back to the system default by itself. With defaultWidth 200 and
    // defaultHeight 0, the width is 200, the height is s->defaultHeight, and sizeGiven is still
    // true.
    i->width = i->presentedWidth = defaultWidth != 0 ? defaultWidth : s->defaultWidth;
    i->height = i->presentedHeight = defaultHeight != 0 ? defaultHeight : s->defaultHeight;
    i->sizeGiven = defaultWidth != 0 || defaultHeight != 0;
    i->resolution = 72;
    i->option = option;
    i->optionData = optionData;
    // An idle start wins over the source's nature, so isRemote is not even asked for synchronous
    // instances. A source without an isRemote function counts as local.
    if (startIdle || (flags & Image_Flag_Synchronous))
      i->state = Image_State_Idle;
    else if (source != nullptr && source->isRemote != nullptr && source->isRemote(ctx, source))
      i->state = Image_State_Remote;
    else
      i->state = Image_State_Local;
    i->nextState = i->state;
    i->failureKind = Image_Failure_None;
    // Zero is a valid slot number, so -1 has to mark "no decoder" and "no worker"; the destroy
    // path tests both with >= 0.
    i->decoderIndex = -1;
    i->workerIndex = -1;
    // The system setting overrides the caller's low-memory flag in both directions. Priority is
    // only ever added here, so a caller's own Priority flag survives.
    if (s->lowMemoryAnimations)
      i->flags |= Image_Flag_LowMemoryAnimation | Image_Flag_Priority;
    else
      i->flags &= ~(uint32_t)Image_Flag_LowMemoryAnimation;
    // Comes after the state choice above so that Failed replaces whatever state was picked.
    if (source == nullptr) {
      i->state = i->nextState = Image_State_Failed;
      i->failureKind = Image_Failure_NoSource;
    }
    i->priority = priority;
    // The locks, semaphore and request are built in order, and each step that fails undoes the
    // ones before it. The shared failure path below frees only memory, so a new step added here
    // needs its own unwinding.
    err = Pal_Thread_mutexInit(ctx, &i->handlesMutex);
    if (err == 0) {
      err = Pal_Thread_mutexInit(ctx, &i->decodeLock);
      if (err != 0) Pal_Thread_doMutexDestroy(&i->handlesMutex);
    }
    if (err == 0) {
      err = Pal_Thread_semaphoreInit(ctx, &i->done, 0, 1);
      if (err != 0) {
        Pal_Thread_doMutexDestroy(&i->decodeLock);
        Pal_Thread_doMutexDestroy(&i->handlesMutex);
      }
    }
    if (err == 0 && (flags & Image_Flag_Async)) {
      err = Image_AsyncRequest_create(i, &i->request);
      if (err != 0) {
        Pal_Thread_semaphoreDestroy(&i->done);
        Pal_Thread_doMutexDestroy(&i->decodeLock);
        Pal_Thread_doMutexDestroy(&i->handlesMutex);
      }
    }
  }
  // Reached with i null when the callback or the allocation failed, and with i filled in but
  // unlinked otherwise. The option callback gets a closing call with 0 and null arguments, as it
  // does in Image_Imdec_destroy.
  if (err != 0) {
    if (option != nullptr && optionData != nullptr) Error_signalOomIfOom(option(optionData, 0, nullptr, nullptr));
    if (source != nullptr) source->destroy(ctx, source);
    Pal_Mem_free(i);
    return err;
  }
  // Appended at the tail only once nothing more can fail, so a half-built instance never appears
  // in the system list.
  i->prev = s->last;
  if (s->last != nullptr)
    s->last->next = i;
  else
    s->first = i;
  s->last = i;
  *out = i;
  return 0;
}

// Attaches a handle at the head of the instance's list. A handle on that list is what makes
// Image_Imdec_destroy give up, so it must be in place before the caller relies on the instance
// staying alive.
void Image_Imdec_newHandle(Image_Imdec *imdec, Image_Handle *handle) {
  Image_Handle_setImdec(handle, imdec);
  Pal_Thread_doMutexLock(&imdec->handlesMutex);
  handle->next = imdec->handles;
  imdec->handles = handle;
  Pal_Thread_doMutexUnlock(&imdec->handlesMutex);
}

// Must be entered with the system mutex held, and releases it on every path, including the null
// and still-in-use ones. The instance is freed only if it has no handles once any worker has
// finished.
void Image_Imdec_destroy(Kelda_Context *ctx, Image_Imdec *imdec) {
  Image_System *s = Image_getSystem(ctx);
  if (imdec == nullptr) {
    Pal_Thread_doMutexUnlock(&s->mutex);
    return;
  }
  // The handles mutex nests inside the system mutex here; code taking both in the opposite order
  // could deadlock with this.
  Pal_Thread_doMutexLock(&imdec->handlesMutex);
  bool held = imdec->handles != nullptr;
  Pal_Thread_doMutexUnlock(&imdec->handlesMutex);
  // A worker still decoding the instance is interrupted and waited for;
  // the instance may have been shared again meanwhile.
  while (!held && imdec->workerIndex >= 0 && s->workers[imdec->workerIndex] != nullptr) {
    // Asks the worker to stop, then drops the system mutex for the wait so that other threads can
    // use it meanwhile. Handles and worker slot are both looked at again afterwards, since either
    // may have changed while it was released.
    Pal_Thread_shutdown(s->workers[imdec->workerIndex]);
    Pal_Thread_doMutexUnlock(&s->mutex);
    Pal_Thread_semaphoreWait(&imdec->done);
    Pal_Thread_doMutexLock(&s->mutex);
    Pal_Thread_doMutexLock(&imdec->handlesMutex);
    held = imdec->handles != nullptr;
    Pal_Thread_doMutexUnlock(&imdec->handlesMutex);
  }
  // A handle was attached, perhaps during the wait, so the instance stays linked and usable.
  if (held) {
    Pal_Thread_doMutexUnlock(&s->mutex);
    return;
  }
  Image_Internal_removeDetached(imdec);
  // The clock goes first: its alarm handler takes the decode lock.
  PluginControl_destroy(imdec->control);
  imdec->control = nullptr;
  // Locking and unlocking at once is a wait: whoever holds the decode lock has to leave before the
  // instance is unlinked.
  Pal_Thread_doMutexLock(&imdec->decodeLock);
  Pal_Thread_doMutexUnlock(&imdec->decodeLock);
  if (imdec->prev != nullptr)
    imdec->prev->next = imdec->next;
  else
    s->first = imdec->next;
  if (imdec->next != nullptr)
    imdec->next->prev = imdec->prev;
  else
    s->last = imdec->prev;
  // The instance can no longer be reached through the system list, so the slower teardown below
  // runs without blocking other users of the system mutex.
  Pal_Thread_doMutexUnlock(&s->mutex);

  Image_AsyncRequest_destroy(imdec, imdec->request); // waits for a queued job that runs
  imdec->request = nullptr;
  Image_Internal_freeKept(imdec); // gives its frames back under the decode lock
  Pal_Thread_doMutexLock(&imdec->decodeLock);
  Image_Internal_animDestroy(imdec);
  Image_BitmapsList_closedown(imdec);
  Image_SquimsList_closedown(imdec);
  Pal_Thread_doMutexUnlock(&imdec->decodeLock);

  Pal_Thread_doMutexLock(&imdec->decodeLock);
  Image_Internal_closeFile(imdec, 1);
  if (imdec->source != nullptr) imdec->source->destroy(ctx, imdec->source);
  imdec->source = nullptr;
  // The decoder's finaliser is optional, and it runs only if a decoder was chosen. It needs
  // instanceWord, so it must precede the free of the instance.
  if (imdec->decoderIndex >= 0) {
    Image_DecoderOps *d = s->decoders[imdec->decoderIndex];
    if (d->finaliseInstance != nullptr) d->finaliseInstance(ctx, imdec->instanceWord);
  }
  Pal_Thread_doMutexUnlock(&imdec->decodeLock);

  // The locks go only after their last use above, and the option callback is called before the
  // free because its pointers are read from the instance.
  Pal_Thread_semaphoreDestroy(&imdec->done);
  Pal_Thread_doMutexDestroy(&imdec->handlesMutex);
  Pal_Thread_doMutexDestroy(&imdec->decodeLock);
  if (imdec->option != nullptr) Error_signalOomIfOom(imdec->option(imdec->optionData, 0, nullptr, nullptr));
  Pal_Mem_free(imdec);
}

/* ---- bitmaps entries -------------------------------------------------------------------------- */

namespace {
// The image cache's evict callback (cache lock held, entry already out of
// the cache's list): frees the bitmaps, unlinks the entry from its
// instance's list and frees it.
void evictEntry(Kelda_Context *, ImageCache_Entry *cacheEntry) {
  // The cast relies on cache being the first member of Image_Bitmaps; moving that member would
  // break eviction.
  Image_Bitmaps *entry = (Image_Bitmaps *)cacheEntry;
  Image_Imdec *imdec = entry->owner;
  for (Image_Bitmaps **link = &imdec->bitmaps; *link != nullptr; link = &(*link)->next)
    if (*link == entry) {
      *link = entry->next;
      break;
    }
  // Clears the instance's shortcut to this entry, which would otherwise point to freed memory.
  if (imdec->current == entry) imdec->current = nullptr;
  Image_Bitmaps_cleanupBitmaps(entry);
  Pal_Mem_free(entry);
}

} // namespace

// Zeroing has to come first, or it would wipe what ImageCache_clearEntry sets up. It also
// overwrites bitmap pointers without freeing them, so use it only on an entry that owns none.
void Image_Bitmaps_initialise(Image_Bitmaps *entry, ImageCache_EvictFn evict) {
  memset(entry, 0, sizeof *entry);
  ImageCache_clearEntry(&entry->cache, evict);
}

// Returns 1 if each bitmap present agrees with the geometry recorded in the entry. Absent bitmaps
// are skipped, so an empty entry passes.
int Image_Bitmaps_check(const Image_Bitmaps *entry) {
  const Wasp_Bitmap *parts[2] = {entry->bitmap, entry->alpha};
  const int32_t formats[2] = {entry->bitmapFormat, entry->alphaFormat};
  for (int k = 0; k < 2; k++) {
    const Wasp_Bitmap *b = parts[k];
    if (b != nullptr && (b->width != entry->width || b->height != entry->height ||
                         b->resolution != entry->resolution || b->format != formats[k]))
      return 0;
  }
  return 1;
}

// Makes the entry hold exactly the wanted bitmaps at the given geometry, reusing those that fit.
// Reused bitmaps keep their old pixels. On failure the entry is left with no bitmaps and the error
// is returned.
int Image_Bitmaps_populate(Image_Bitmaps *entry, int wantBitmap, int wantAlpha, const Image_BitmapsGeometry *g) {
  entry->width = g->width;
  entry->height = g->height;
  entry->resolution = g->resolution;
  entry->bitmapFormat = g->bitmapFormat;
  entry->alphaFormat = g->alphaFormat;
  // The new geometry is already stored, so this compares the old bitmaps with the new request. An
  // entry holding 100 by 50 that is asked for 200 by 50 fails and loses both bitmaps, even if only
  // one of them mismatched.
  if (!Image_Bitmaps_check(entry)) Image_Bitmaps_cleanupBitmaps(entry);
  Wasp_Bitmap **parts[2] = {&entry->bitmap, &entry->alpha};
  const int wanted[2] = {wantBitmap, wantAlpha};
  const int32_t formats[2] = {g->bitmapFormat, g->alphaFormat};
  for (int k = 0; k < 2; k++) {
    if (!wanted[k]) {
      Wasp_Bitmap_destroy(*parts[k]);
      *parts[k] = nullptr;
    } else if (*parts[k] == nullptr) {
      int err = Wasp_Bitmap_create(parts[k], g->width, g->height, formats[k], g->resolution);
      if (err != 0) {
        // Drops the other bitmap too, so a caller never sees one half of a failed request.
        Image_Bitmaps_cleanupBitmaps(entry);
        return err;
      }
    }
  }
  return 0;
}

// Multipliers all equal to 0x10000 with offsets all 0 count as no transform, as does null. In that
// case colTrans keeps its earlier contents, so readers must test hasColTrans first.
int Image_Bitmaps_setCxt(Image_Bitmaps *entry, const Wasp_ColTrans *x) {
  const bool identity = x == nullptr || (x->mulR == 0x10000 && x->mulG == 0x10000 && x->mulB == 0x10000 &&
                                         x->mulA == 0x10000 && x->offR == 0 && x->offG == 0 && x->offB == 0 &&
                                         x->offA == 0);
  entry->hasColTrans = !identity;
  if (!identity) {
    const int32_t w[8] = {x->mulR, x->mulG, x->mulB, x->mulA, x->offR, x->offG, x->offB, x->offA};
    memcpy(entry->colTrans, w, sizeof w);
  }
  return 0;
}

// Copies the transform, so the caller's may go away afterwards. Null clears the flag but leaves
// the old copy in place.
int Image_Bitmaps_setTransform(Image_Bitmaps *entry, const Image_Transform *transform) {
  entry->hasTransform = transform != nullptr;
  if (transform != nullptr) entry->transform = *transform;
  return 0;
}

namespace {

// The kind of entry a key names: colour-transformed wins over scaled.
int kindOf(const Image_BitmapsKey *key) { return key->colourTransformed ? 2 : key->scaled ? 1 : 0; }

// The scaled field holds a kind rather than a yes or no: 0 basic, 1 scaled, 2 colour-transformed.
// Call with the cache lock held, since eviction can unlink and free entries.
Image_Bitmaps *walk(Image_Imdec *imdec, int scaled) {
  Image_Bitmaps *e = imdec->bitmaps;
  while (e != nullptr && e->scaled != scaled) e = e->next;
  return e;
}

// Returns the entry with a reference added, to be given back with Image_Bitmaps_lose. Null means
// the allocation failed, or that the entry is absent and create is false.
Image_Bitmaps *findEntry(Image_Imdec *imdec, int scaled, bool create) {
  Kelda_Context *ctx = imdec->ctx;
  CacheMan_lock(ctx);
  Image_Bitmaps *e = walk(imdec, scaled);
  if (e == nullptr && create) {
    // No allocation under the cache lock: allocate outside and walk again.
    CacheMan_unlock(ctx);
    Image_Bitmaps *fresh = (Image_Bitmaps *)Pal_Mem_calloc(1, sizeof *fresh);
    if (fresh == nullptr) return nullptr;
    CacheMan_lock(ctx);
    // Another thread may have added this kind while the lock was released. Its entry is then used
    // and the fresh one freed, which keeps the list at one entry per kind.
    e = walk(imdec, scaled);
    if (e != nullptr) {
      Pal_Mem_free(fresh);
    } else {
      e = fresh;
      Image_Bitmaps_initialise(e, evictEntry);
      // Marks the entry as shared; without this bit Image_Bitmaps_lose would free it outright
      // while it is still on the list.
      e->flags = 0x2;
      e->scaled = scaled;
      e->owner = imdec;
      e->next = imdec->bitmaps;
      imdec->bitmaps = e;
    }
  }
  // Counted before the lock is released, so the entry cannot be evicted between being found and
  // being claimed.
  if (e != nullptr) ImageCache_addReferenceLocked(ctx, &e->cache);
  CacheMan_unlock(ctx);
  return e;
}
} // namespace

// Only resets the pointers and frees nothing, so existing entries must already be gone.
void Image_BitmapsList_setup(Image_Imdec *list) { list->bitmaps = list->current = nullptr; }

Image_Bitmaps *Image_BitmapsList_find(Kelda_Context *, Image_Imdec *list, const Image_BitmapsKey *key, int create) {
  if (list == nullptr || key == nullptr) return nullptr;
  return findEntry(list, kindOf(key), create != 0);
}

// Stops at the first nonzero result of fn and returns it, or returns 0 at the end. It takes no
// lock itself; its callers here hold the cache lock.
int Image_BitmapsList_iterate(Image_Imdec *list, int (*fn)(Image_Bitmaps *entry, void *data), void *data) {
  for (Image_Bitmaps *e = list->bitmaps; e != nullptr;) {
    Image_Bitmaps *next = e->next; // fn may free e
    int r = fn(e, data);
    if (r != 0) return r;
    e = next;
  }
  return 0;
}

// The three find functions create a missing entry, while the lookup returns null instead. All four
// add a reference when they return an entry.
Image_Bitmaps *Image_BitmapsList_findBasic(Image_Imdec *imdec) { return findEntry(imdec, 0, true); }
Image_Bitmaps *Image_BitmapsList_findScaled(Image_Imdec *imdec) { return findEntry(imdec, 1, true); }
Image_Bitmaps *Image_BitmapsList_findColTrans(Image_Imdec *imdec) { return findEntry(imdec, 2, true); }
Image_Bitmaps *Image_BitmapsList_lookupBasic(Image_Imdec *imdec) { return findEntry(imdec, 0, false); }

// Frees the bitmaps but keeps the record and its geometry, so the entry can be populated again.
void Image_Bitmaps_cleanupBitmaps(Image_Bitmaps *entry) {
  if (entry == nullptr) return;
  Wasp_Bitmap_destroy(entry->bitmap);
  Wasp_Bitmap_destroy(entry->alpha);
  entry->bitmap = entry->alpha = nullptr;
}

// Overwrites the pointers without freeing earlier bitmaps, so the entry should hold none. Size
// comes from the bitmap, or from the alpha if there is no bitmap; with both null the old size
// stays and both formats become 0.
void Image_Bitmaps_setBitmaps(Image_Bitmaps *entry, Wasp_Bitmap *bitmap, Wasp_Bitmap *alpha) {
  entry->bitmap = bitmap;
  entry->alpha = alpha;
  const Wasp_Bitmap *from = bitmap != nullptr ? bitmap : alpha;
  if (from != nullptr) {
    entry->width = from->width;
    entry->height = from->height;
    entry->resolution = from->resolution;
  }
  entry->bitmapFormat = bitmap != nullptr ? bitmap->format : 0;
  entry->alphaFormat = alpha != nullptr ? alpha->format : 0;
}

// Counts pixel bytes as rows times stride, widened to 64 bits before multiplying. With 100 rows, a
// bitmap stride of 400 and an alpha stride of 100, the result is 40000 + 10000 = 50000.
uint64_t Image_Bitmaps_getSize(const Image_Bitmaps *entry) {
  uint64_t size = 0;
  const Wasp_Bitmap *parts[2] = {entry->bitmap, entry->alpha};
  for (const Wasp_Bitmap *b : parts)
    if (b != nullptr) size += (uint64_t)b->height * Wasp_Bitmap_naturalStride(b->width, b->format);
  return size;
}

namespace {
// Drops a claim's reference to a shared entry. The last one takes it out of
// the cache and, where keep, puts it back at its size for a later claim; an
// entry the cache refuses is evicted at once (evict frees it).
template <typename Entry>
void loseShared(Kelda_Context *ctx, Entry *entry, bool keep, uint64_t (*getSize)(const Entry *),
                void (*evict)(Kelda_Context *, ImageCache_Entry *)) {
  // One lock spans the count, the removal and the reinsertion, so no other thread can claim the
  // entry halfway through.
  CacheMan_lock(ctx);
  if (ImageCache_removeReferenceLocked(ctx, &entry->cache) == 0) {
    ImageCache_decacheLocked(ctx, &entry->cache);
    // Measured afresh because the bitmaps or squim may have changed while the entry was claimed.
    uint64_t size = getSize(entry);
    if (keep && size != 0 && ImageCache_encacheLocked(ctx, &entry->cache, (size_t)size) == 0)
      evict(ctx, &entry->cache);
  }
  CacheMan_unlock(ctx);
}
} // namespace

void Image_Bitmaps_lose(Image_Bitmaps *entry) {
  if (entry == nullptr) return;
  if (!(entry->flags & 0x2)) {
    // A private entry lives only for its claim.
    Image_Bitmaps_cleanupBitmaps(entry);
    Pal_Mem_free(entry);
    return;
  }
  Image_Imdec *i = entry->owner;
  Kelda_Context *ctx = i->ctx;
  // An instance that is finishing and heads for idle already counts as idle, so its last claim can
  // leave the bitmaps cached.
  bool idle = i->state == Image_State_Idle ||
              (i->state == Image_State_Finishing && i->nextState == Image_State_Idle);
  // Bit 0x1 of the entry rules out caching. On an idle instance without DropUnclaimed, flags 0x2
  // give keep true and flags 0x3 give false.
  bool keep = idle && !(i->flags & Image_Flag_DropUnclaimed) && !(entry->flags & 0x1);
  loseShared(ctx, entry, keep, Image_Bitmaps_getSize, evictEntry);
}

// Frees every entry whatever its reference count, so no claim may still be using one.
void Image_BitmapsList_closedown(Image_Imdec *imdec) {
  Kelda_Context *ctx = imdec->ctx;
  CacheMan_lock(ctx);
  // Each entry leaves the cache before it is freed, or the cache would keep a dangling pointer.
  // The lambda captures nothing so that it converts to a plain function pointer, which is why the
  // context travels as data.
  Image_BitmapsList_iterate(
      imdec,
      [](Image_Bitmaps *e, void *context) {
        ImageCache_decacheLocked((Kelda_Context *)context, &e->cache);
        Image_Bitmaps_cleanupBitmaps(e);
        Pal_Mem_free(e);
        return 0;
      },
      ctx);
  Image_BitmapsList_setup(imdec);
  CacheMan_unlock(ctx);
}

int Image_BitmapsList_hasBitmaps(Image_Imdec *imdec) {
  CacheMan_lock(imdec->ctx);
  // Looks at the colour bitmap only; an entry with just an alpha does not count.
  int found = Image_BitmapsList_iterate(imdec, [](Image_Bitmaps *e, void *) { return e->bitmap != nullptr ? 1 : 0; },
                                        nullptr);
  CacheMan_unlock(imdec->ctx);
  return found;
}

// Gives back a claim's entries one by one. Null records are allowed because Image_Bitmaps_lose
// ignores them, and the array itself stays the caller's.
void Image_Imdec_releaseBitmaps(Kelda_Context *, Image_Imdec *, Image_Bitmaps **records, int count) {
  for (int k = 0; k < count; k++) Image_Bitmaps_lose(records[k]);
}

void Image_Imdec_releaseSquims(Kelda_Context *, Image_Imdec *, Image_Squims **records, int count) {
  for (int k = 0; k < count; k++) Image_Squims_lose(records[k]);
}

/* ---- squim entries ---------------------------------------------------------------------------- */

namespace {
// The image cache's evict callback of squim entries (cache lock held, entry
// out of the cache's list): unlinks and frees the entry with its squim.
void evictSquims(Kelda_Context *, ImageCache_Entry *cacheEntry) {
  // As with bitmaps, the cast needs cache to be the first member of Image_Squims.
  Image_Squims *entry = (Image_Squims *)cacheEntry;
  for (Image_Squims **link = &entry->owner->squims; *link != nullptr; link = &(*link)->next)
    if (*link == entry) {
      *link = entry->next;
      break;
    }
  Image_Squims_cleanupSquim(entry);
  Pal_Mem_free(entry);
}
} // namespace

// Returns the one entry of this kind with a reference added, to be given back with
// Image_Squims_lose. Since the spare is allocated up front, null on lack of memory is possible
// even when the entry already exists.
Image_Squims *Image_SquimsList_find(Image_Imdec *imdec, int scaled) {
  Kelda_Context *ctx = imdec->ctx;
  // Allocated first, so that no allocation happens under the cache lock.
  Image_Squims *fresh = (Image_Squims *)Pal_Mem_calloc(1, sizeof *fresh);
  if (fresh == nullptr) return nullptr;
  CacheMan_lock(ctx);
  Image_Squims *e = imdec->squims;
  while (e != nullptr && e->scaled != scaled) e = e->next;
  if (e != nullptr) {
    Pal_Mem_free(fresh);
  } else {
    e = fresh;
    ImageCache_clearEntry(&e->cache, evictSquims);
    e->scaled = scaled;
    e->owner = imdec;
    e->next = imdec->squims;
    imdec->squims = e;
  }
  ImageCache_addReferenceLocked(ctx, &e->cache);
  CacheMan_unlock(ctx);
  return e;
}

void Image_Squims_cleanupSquim(Image_Squims *entry) {
  if (entry == nullptr) return;
  Wasp_Squim_destroy(entry->squim);
  entry->squim = nullptr;
}

// A null entry, a missing squim or a negative size all give 0. Without the test, -1 would turn
// into an enormous unsigned size.
uint64_t Image_Squims_getSize(const Image_Squims *entry) {
  int32_t size = entry == nullptr || entry->squim == nullptr ? 0 : Wasp_Squim_getSize(entry->squim);
  return size > 0 ? (uint64_t)size : 0;
}

// There is no private case as there is for bitmaps: every entry here goes through the shared
// release, and only an instance in the Idle state itself lets it stay cached.
void Image_Squims_lose(Image_Squims *entry) {
  if (entry == nullptr) return;
  Image_Imdec *i = entry->owner;
  Kelda_Context *ctx = i->ctx;
  bool keep = i->state == Image_State_Idle && !(i->flags & Image_Flag_DropUnclaimed) && !(entry->flags & 0x1);
  loseShared(ctx, entry, keep, Image_Squims_getSize, evictSquims);
}

void Image_SquimsList_closedown(Image_Imdec *imdec) {
  Kelda_Context *ctx = imdec->ctx;
  CacheMan_lock(ctx);
  Image_Squims *e = imdec->squims;
  while (e != nullptr) {
    // Read before the entry is freed, as the link lives inside it.
    Image_Squims *next = e->next;
    ImageCache_decacheLocked(ctx, &e->cache);
    Image_Squims_cleanupSquim(e);
    Pal_Mem_free(e);
    e = next;
  }
  imdec->squims = nullptr;
  CacheMan_unlock(ctx);
}

int Image_SquimsList_hasSquim(Image_Imdec *imdec) {
  int found = 0;
  CacheMan_lock(imdec->ctx);
  for (Image_Squims *e = imdec->squims; e != nullptr && !found; e = e->next) found = e->squim != nullptr;
  CacheMan_unlock(imdec->ctx);
  return found;
}

// Adds a reference to the claim's basic entry, first offering it to the cache if it has a size but
// is not yet recorded there. A refusal by the cache is ignored, and the reference is added anyway.
void Image_addCacheReference(Image_Claim *claim) {
  if (claim == nullptr || claim->basic == nullptr) return;
  Image_Bitmaps *e = claim->basic;
  Kelda_Context *ctx = e->owner->ctx;
  CacheMan_lock(ctx);
  uint64_t size = Image_Bitmaps_getSize(e);
  if (e->cache.size == 0 && size != 0) (void)ImageCache_encacheLocked(ctx, &e->cache, (size_t)size);
  ImageCache_addReferenceLocked(ctx, &e->cache);
  CacheMan_unlock(ctx);
}

// Undoes the reference from Image_addCacheReference. It lowers the count only: unlike the lose
// functions, it does not take the entry out of the cache or put it back.
void Image_removeCacheReference(Image_Claim *claim) {
  if (claim == nullptr || claim->basic == nullptr) return;
  (void)ImageCache_removeReference(claim->basic->owner->ctx, &claim->basic->cache);
}
