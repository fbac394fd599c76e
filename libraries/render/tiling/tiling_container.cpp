// Thumbnail containers; see tiling_container.h.
#include "libraries/render/tiling/tiling_container.h"

#include <limits.h>
#include <stddef.h>

#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/render/tiling/tiling_context.h"
#include "libraries/render/tiling/tiling_item.h"

// Keeps a growable array of thumbnail records and moves a finished bitmap between two homes: held
// by its record while there are viewers, or in the image cache once the last one leaves. The
// worker drives a job through chooseSelect, asyncBegin, asyncProcess and asyncEnd, with the
// context lock held for all but asyncProcess, which runs the handler under the container's own
// mutex. The state bits and the on-demand state decide whether a record may be picked again. A
// reference taken in asyncBegin and dropped in asyncEnd lets the owner destroy the container while
// its job runs.
static Tiling_Item *viewerOf(DblList_Node *n) {
  return (Tiling_Item *)((char *)n - offsetof(Tiling_Item, viewerLinks));
}

static Kelda_Context *keldaOf(Tiling_Container *c) { return Tiling_Context_getKelda(c->context); }

// Cost in bytes reported to the image cache. The stride may be negative, so its magnitude counts:
// stride -1024 and height 10 give 10272. A bitmap that does not own its pixels costs the fixed 32.
static size_t costOf(const Wasp_Bitmap *b) {
  if (!b->ownsPixels)
    return 32;
  size_t stride = (size_t)(b->stride < 0 ? -(int64_t)b->stride : b->stride);
  return stride * (size_t)b->height + 32;
}

// Frees the thumbnail with its texture and vertex buffer.
static void freeThumbnail(Tiling_Thumbnail *rec) {
  Wasp_Bitmap_destroy(rec->bitmap);
  rec->bitmap = nullptr;
  Gpu_destroyTexture(rec->model.texture);
  rec->model.texture = nullptr;
  Gpu_destroyVertexBuffer(rec->model.vertexBuffer);
  rec->model.vertexBuffer = nullptr;
}

// The cache entry's callback; runs inside the cache lock: frees only.
static void evict(Kelda_Context *, ImageCache_Entry *entry) {
  freeThumbnail((Tiling_Thumbnail *)entry);
}

// Drops the thumbnail: freed when held, else evicted from the cache.
static void dropThumbnail(Tiling_Container *c, Tiling_Thumbnail *rec) {
  // The entry has to leave the cache before the fields are freed, since the evict callback frees
  // the same ones. The pointers are nulled on the first pass, so the second call covers a record
  // that had no cache entry.
  if (!rec->held)
    ImageCache_decacheAndEvict(keldaOf(c), &rec->entry);
  freeThumbnail(rec);
}

// Viewers hear about real changes only; an equal state returns before the list is walked.
static void updateState(Tiling_Thumbnail *rec, uint32_t state) {
  if (state == rec->state)
    return;
  rec->state = state;
  for (DblList_Node *n = rec->viewers.first; n; n = n->next)
    Tiling_Item_notifyUpdateThumbnailState(viewerOf(n), state);
}

static void updateOnDemandState(Tiling_Container *c, Tiling_Thumbnail *rec, int32_t state) {
  rec->onDemandState = state;
  // Cancel and Arrived need a handler run, so the worker is woken; chooseSelect puts them before
  // other work. Waiting is merely stored, as there is nothing to do until the page comes.
  if (state == Tiling_OnDemand_Cancel || state == Tiling_OnDemand_Arrived)
    Tiling_Context_processSignal(c->context, 1);
}

// Makes records for indices 0 to n - 1 exist, or returns 1 with the container unchanged. From an
// empty container n = 1 gives 16 records, n = 17 gives 32 and n = 40 gives 64. A capacity that
// would reach 2^30 is refused.
static int ensureAllocated(Tiling_Container *c, int32_t n) {
  if (c->capacity >= n)
    return 0;
  int64_t cap = c->capacity;
  if (cap <= 15)
    cap = n <= 16 ? 16 : 32;
  while (cap < n) {
    cap *= 2;
    if (cap >= (1 << 30))
      return 1;
  }
  Tiling_Thumbnail **records =
      (Tiling_Thumbnail **)Pal_Mem_calloc((size_t)cap, sizeof(Tiling_Thumbnail *));
  if (!records)
    return 1;
  for (int64_t i = c->capacity; i < cap; i++) {
    Tiling_Thumbnail *rec = (Tiling_Thumbnail *)Pal_Mem_calloc(1, sizeof(Tiling_Thumbnail));
    if (!rec) {
      // Undo just the records made in this call; those below the old capacity still belong to the
      // container.
      for (int64_t j = c->capacity; j < i; j++)
        Pal_Mem_free(records[j]);
      Pal_Mem_free(records);
      return 1;
    }
    DblList_initialise(&rec->viewers);
    ImageCache_clearEntry(&rec->entry, evict);
    records[i] = rec;
  }
  // Pointers move, not records. The cache entries and viewer list heads inside a record keep their
  // addresses, which linked nodes depend on.
  for (int32_t i = 0; i < c->capacity; i++)
    records[i] = c->records[i];
  Pal_Mem_free(c->records);
  c->records = records;
  c->capacity = (int32_t)cap;
  return 0;
}

// Null for an index outside the set. Records may exist beyond count, because the array grows in
// steps and viewers can register early.
static Tiling_Thumbnail *recordOf(Tiling_Container *c, int32_t index) {
  return index >= 0 && index < c->count && index < c->capacity ? c->records[index] : nullptr;
}

/* ---- create and destroy ------------------------------------------------------------ */

int Tiling_Container_create(Kelda_Context *kelda, void *userData, Tiling_ThumbnailHandler handler,
                            Tiling_Container **out) {
  *out = nullptr;
  Tiling_Context *ctx = Tiling_Context_get(kelda);
  if (!ctx)
    return 16;
  Tiling_Container *c = (Tiling_Container *)Pal_Mem_calloc(1, sizeof(Tiling_Container));
  if (!c)
    return 1;
  int err = Pal_Thread_mutexInit(kelda, &c->mutex);
  if (err) {
    Pal_Mem_free(c);
    return err;
  }
  c->userData = userData;
  c->renderHandler = handler;
  c->context = ctx;
  Tiling_Context_lock(ctx);
  // The owner's reference, given up in destroy.
  c->references = 1;
  Tiling_Context_addContainer(ctx, c);
  Tiling_Context_unlock(ctx);
  *out = c;
  return 0;
}

// Needs the context lock, which guards the count. The caller's pointer is cleared only when the
// last reference goes.
static void unref(Tiling_Container **ref) {
  Tiling_Container *c = *ref;
  if (--c->references > 0)
    return;
  Pal_Thread_doMutexDestroy(&c->mutex);
  Pal_Mem_free(c);
  *ref = nullptr;
}

void Tiling_Container_destroy(Tiling_Container *c) {
  if (!c)
    return;
  Tiling_Context *ctx = c->context;
  Tiling_Context_lock(ctx);
  if (c->jobInProgress) {
    // Interrupts the handler that is running for this container. With jobInProgress cleared,
    // asyncEnd will not look for a record, as they are gone by then.
    Tiling_Context_shutdownCurrent(ctx);
    c->jobInProgress = 0;
  }
  Tiling_Context_removeContainer(ctx, c);
  Tiling_Context_unlock(ctx);
  // Taking the mutex waits for a running handler to return, and the flag keeps a later
  // asyncProcess from calling it. The context lock is released first because a handler may call an
  // owner's function that takes it.
  Pal_Thread_doMutexLock(&c->mutex);
  c->destroyed = 1;
  Pal_Thread_doMutexUnlock(&c->mutex);
  Tiling_Context_lock(ctx);
  // Runs to capacity, not count, since viewers may be registered on records past the end of the
  // set.
  for (int32_t i = 0; i < c->capacity; i++) {
    Tiling_Thumbnail *rec = c->records[i];
    while (DblList_Node *n = rec->viewers.first) {
      DblList_remove(&rec->viewers, n);
      // The item must never reach this container again.
      Tiling_Item *item = viewerOf(n);
      item->viewedContainer = nullptr;
      Tiling_Item_notifyUpdateThumbnailState(item, 0);
    }
    dropThumbnail(c, rec);
    Pal_Mem_free(rec);
  }
  Pal_Mem_free(c->records);
  c->records = nullptr;
  c->count = c->capacity = 0;
  c->userData = nullptr;
  c->renderHandler = nullptr;
  // If a job is still between begin and end, its reference keeps the container alive and asyncEnd
  // frees it. The unlock below uses ctx because c may be gone.
  unref(&c);
  Tiling_Context_unlock(ctx);
}

/* ---- owner's side -------------------------------------------------------------------- */

int Tiling_Container_setNumThumbnailItems(Tiling_Container *c, int32_t count) {
  if (count < 0)
    return 8;
  Tiling_Context_lock(c->context);
  int err = 0;
  if (count != c->count) {
    err = ensureAllocated(c, count + 1);
    if (!err) {
      bool grew = false;
      // Viewers may have registered before their index was part of the set. Their records become
      // held now, and the worker is woken to render them.
      for (int32_t i = c->count; i < count; i++)
        if (c->records[i]->viewers.first) {
          c->records[i]->held = 1;
          grew = true;
        }
      for (int32_t i = count; i < c->count; i++) {
        Tiling_Thumbnail *rec = c->records[i];
        updateState(rec, 0);
        // Must come before held is cleared: dropThumbnail reads held to tell whether the cache has
        // the entry. Viewers stay listed, so a later growth picks them up again.
        dropThumbnail(c, rec);
        rec->held = 0;
      }
      c->count = count;
      if (grew)
        Tiling_Context_processSignal(c->context, 1);
    }
  }
  Tiling_Context_unlock(c->context);
  return err;
}

int Tiling_Container_contentChange(Tiling_Container *c, int32_t index, int discard) {
  Tiling_Context_lock(c->context);
  if (Tiling_Thumbnail *rec = recordOf(c, index)) {
    if (discard) {
      dropThumbnail(c, rec);
      // Clears all five flags, so the thumbnail counts as not begun. The bitmap is dropped first,
      // so viewers notified here no longer find it.
      updateState(rec, rec->state & ~(uint32_t)0x1F0000);
    } else {
      // Clears Attempted, Available and Failed but keeps Begun and Done: 0xF0000 becomes 0x30000.
      // Without Attempted, chooseSelect considers the record again while the old bitmap stays.
      updateState(rec, rec->state & ~(uint32_t)0x1C0000);
    }
  }
  Tiling_Context_unlock(c->context);
  return 0;
}

int Tiling_Container_retryIfFailed(Tiling_Container *c, int32_t index) {
  Tiling_Context_lock(c->context);
  Tiling_Thumbnail *rec = recordOf(c, index);
  if (rec && (rec->state & Tiling_ThumbState_Failed))
    updateState(rec, rec->state & ~(uint32_t)0x1C0000);
  Tiling_Context_unlock(c->context);
  return 0;
}

void Tiling_Container_thumbnailOnDemandNotifyLoaded(Tiling_Container *c, int32_t index) {
  Tiling_Context_lock(c->context);
  if (Tiling_Thumbnail *rec = recordOf(c, index))
    updateOnDemandState(c, rec, Tiling_OnDemand_Arrived);
  Tiling_Context_unlock(c->context);
}

int Tiling_Container_getThumbnailFailed(Tiling_Container *c, int32_t index) {
  Tiling_Context_lock(c->context);
  int failed = 0;
  if (index >= 0 && index < c->capacity)
    failed = (c->records[index]->state & Tiling_ThumbState_Failed) != 0;
  Tiling_Context_unlock(c->context);
  return failed;
}

/* ---- items' side ------------------------------------------------------------------------- */

Wasp_Bitmap *Tiling_Container_getThumbnail(Tiling_Container *c, int32_t index) {
  Tiling_Thumbnail *rec = recordOf(c, index);
  // An unheld bitmap belongs to the cache and may be evicted at any time, so it is not handed out.
  // The pointer is borrowed and good only under the context lock.
  return rec && rec->held ? rec->bitmap : nullptr;
}

Gpu_Model *Tiling_Container_getThumbnailGpuData(Tiling_Container *c, int32_t index) {
  Tiling_Thumbnail *rec = recordOf(c, index);
  if (!rec || !rec->held || !rec->bitmap)
    return nullptr;
  Gpu_Model *m = &rec->model;
  // The GPU cache may have dropped the texture, so it is rebuilt from the bitmap. The vertex
  // buffer was made for the old texture and goes with it.
  if (!m->texture || !Gpu_isCachedTexture(m->texture)) {
    Gpu_destroyTexture(m->texture);
    m->texture = Gpu_createTextureFromWaspBitmap(rec->bitmap, nullptr, nullptr);
    Gpu_destroyVertexBuffer(m->vertexBuffer);
    m->vertexBuffer = nullptr;
  }
  // Skipped when the texture could not be made; the model is then returned with a null texture.
  if (m->texture && (!m->vertexBuffer || !Gpu_isCachedVertexBuffer(m->vertexBuffer))) {
    Gpu_destroyVertexBuffer(m->vertexBuffer);
    m->vertexBuffer = Gpu_createVertexBufferForTexture(m->texture, 0, 0, (float)rec->bitmap->width,
                                                       (float)rec->bitmap->height);
    m->primitiveType = AlienPrimitiveType_TriangleStrip;
  }
  return m;
}

int Tiling_Container_addViewer(Tiling_Container *c, int32_t index, int onDemand,
                               Tiling_Item *item) {
  if (index < 0)
    return 8;
  int err = ensureAllocated(c, index + 1);
  if (err)
    return err;
  Tiling_Thumbnail *rec = c->records[index];
  // The first viewer takes the thumbnail out of the cache, so that it cannot be evicted while
  // shown. For an index beyond the set the viewer is just listed until the count grows.
  if (!rec->viewers.first && index < c->count) {
    ImageCache_decache(keldaOf(c), &rec->entry);
    rec->held = 1;
    if (!rec->bitmap)
      rec->state = 0; // evicted: to be rendered again
  }
  DblList_insertTail(&rec->viewers, &item->viewerLinks);
  Tiling_Item_notifyUpdateThumbnailState(item, rec->state);
  if (!onDemand)
    return 0;
  // A new on-demand viewer gives a failed page another try.
  if (rec->state & Tiling_ThumbState_Failed)
    updateState(rec, rec->state & ~(uint32_t)0x1C0000);
  // The cancellation has not been carried out yet, so the earlier request still stands and is
  // waited for again.
  if (rec->onDemandViewers == 0 && rec->onDemandState == Tiling_OnDemand_Cancel)
    rec->onDemandState = Tiling_OnDemand_Waiting;
  rec->onDemandViewers++;
  return 0;
}

void Tiling_Container_removeViewer(Tiling_Container *c, int32_t index, int onDemand,
                                   Tiling_Item *item) {
  if (index < 0)
    return;
  if (ensureAllocated(c, index + 1)) {
    Error_setIgnoreErrOom();
    return;
  }
  Tiling_Thumbnail *rec = c->records[index];
  // The last on-demand viewer has left while the page was awaited, so the handler must be told to
  // drop the request.
  if (onDemand && rec->onDemandViewers > 0 && --rec->onDemandViewers == 0 &&
      rec->onDemandState == Tiling_OnDemand_Waiting)
    updateOnDemandState(c, rec, Tiling_OnDemand_Cancel);
  DblList_remove(&rec->viewers, &item->viewerLinks);
  Tiling_Item_notifyUpdateThumbnailState(item, 0);
  if (!rec->viewers.first && index < c->count) {
    // Cleared before the cache takes the entry, since an unheld record is what marks the bitmap as
    // the cache's.
    rec->held = 0;
    if (rec->bitmap)
      ImageCache_encacheOrEvict(keldaOf(c), &rec->entry, costOf(rec->bitmap));
  }
}

/* ---- job steps ---------------------------------------------------------------------------- */

int Tiling_Container_chooseSelect(Tiling_Container *c, int urgent, int32_t *index,
                                  int32_t *score) {
  int32_t best = INT_MAX, bestIndex = -1;
  for (int32_t i = 0; i < c->count; i++) {
    Tiling_Thumbnail *rec = c->records[i];
    // These beat any score and skip the state and held checks: the handler must hear of them even
    // if nobody views the thumbnail now. The lowest such index wins.
    if (rec->onDemandState == Tiling_OnDemand_Cancel ||
        rec->onDemandState == Tiling_OnDemand_Arrived) {
      *index = i;
      *score = INT_MIN;
      return 1;
    }
    if (rec->onDemandState == Tiling_OnDemand_Waiting)
      continue;
    // One attempt is made until the flags are cleared, and only for viewed records. The urgent
    // pass also leaves out records that still have a bitmap to show.
    if ((rec->state & (Tiling_ThumbState_Failed | Tiling_ThumbState_Attempted)) || !rec->held ||
        (urgent && rec->bitmap))
      continue;
    // A record is as urgent as its most urgent viewer: scores 7 and 3 give 3. Ties between records
    // go to the lower index, and a score of INT_MAX is not chosen.
    int32_t s = INT_MAX;
    for (DblList_Node *n = rec->viewers.first; n; n = n->next) {
      int32_t v = Tiling_Item_getThumbnailScore(viewerOf(n));
      if (v < s)
        s = v;
    }
    if (s < best) {
      best = s;
      bestIndex = i;
    }
  }
  if (bestIndex < 0)
    return 0;
  *index = bestIndex;
  *score = best;
  return 1;
}

void Tiling_Container_asyncBegin(Tiling_Container *c, int32_t index, int *onDemand, int *cancel) {
  c->jobInProgress = 1;
  Tiling_Thumbnail *rec = c->records[index];
  // Attempted is set at the start, so a change that arrives during the render can clear it and ask
  // for another one.
  updateState(rec, rec->state | Tiling_ThumbState_Begun | Tiling_ThumbState_Attempted);
  if (rec->onDemandState == Tiling_OnDemand_Cancel || rec->onDemandState == Tiling_OnDemand_Arrived) {
    *onDemand = 1;
    *cancel = rec->onDemandState == Tiling_OnDemand_Cancel;
  } else {
    *onDemand = rec->onDemandViewers > 0;
    *cancel = 0;
  }
  // Keeps the container alive if the owner destroys it before asyncEnd.
  c->references++;
}

int Tiling_Container_asyncProcess(Tiling_Container *c, int32_t index, int onDemand, int cancel,
                                  Wasp_Bitmap **bitmap, int *pending) {
  *bitmap = nullptr;
  *pending = 0;
  // Called without the context lock, so a slow handler does not block viewers. After destruction
  // the handler is skipped and the result is an empty success.
  Pal_Thread_doMutexLock(&c->mutex);
  int err = 0;
  if (!c->destroyed && c->renderHandler)
    err = c->renderHandler(c->userData, c, index, onDemand, cancel, bitmap, pending);
  Pal_Thread_doMutexUnlock(&c->mutex);
  return err;
}

void Tiling_Container_asyncEnd(Tiling_Container **ref, int32_t index, Wasp_Bitmap *bitmap,
                               int pending) {
  Tiling_Container *c = *ref;
  // Null when the container was destroyed or the set shrank below index during the job; the bitmap
  // is then freed at the end.
  Tiling_Thumbnail *rec = c->jobInProgress ? recordOf(c, index) : nullptr;
  if (rec && !pending) {
    rec->onDemandState = Tiling_OnDemand_Idle;
    if (bitmap) {
      dropThumbnail(c, rec);
      rec->bitmap = bitmap;
      // The record owns the bitmap now; nulling the local keeps the destroy below from freeing it.
      bitmap = nullptr;
      if (Gpu_isEnabled()) {
        rec->model.texture = Gpu_createTextureFromWaspBitmap(rec->bitmap, nullptr, nullptr);
        if (rec->model.texture)
          rec->model.vertexBuffer = Gpu_createVertexBufferForTexture(
              rec->model.texture, 0, 0, (float)rec->bitmap->width, (float)rec->bitmap->height);
        rec->model.primitiveType = AlienPrimitiveType_TriangleStrip;
      }
      // The last viewer left during the render, so the result goes straight to the cache, which
      // may evict it at once.
      if (!rec->held)
        ImageCache_encacheOrEvict(keldaOf(c), &rec->entry, costOf(rec->bitmap));
      // Attempted is not set here. If a change without discard cleared it during the job, 0x10000
      // becomes 0xB0000 and the thumbnail is rendered once more.
      updateState(rec, rec->state | Tiling_ThumbState_Done | Tiling_ThumbState_Available);
    } else {
      // No bitmap and not pending counts as failure, also after a cancelled request.
      updateState(rec, rec->state | Tiling_ThumbState_Done | Tiling_ThumbState_Available |
                           Tiling_ThumbState_Failed);
    }
  } else if (rec) {
    updateOnDemandState(c, rec, Tiling_OnDemand_Waiting);
  }
  Wasp_Bitmap_destroy(bitmap);
  c->jobInProgress = 0;
  unref(ref);
}
