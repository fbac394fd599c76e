// The warp effect display client.
#include "ui/animation/effects/effect_warp.h"

#include <stddef.h>
#include <string.h>

#include "libraries/display/snapshot.h"
#include "libraries/pixelcores/fxcore.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/cacheman.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/screen.h"
#include "ui/animation/effects/fx_warp.h"

// Draws the wrapped client deformed by a mesh of points. render takes a flat snapshot of it, wraps
// that in an FX buffer, builds a grid over the buffer from the mesh and warps the grid onto the
// screen; snapshot and grid are kept for later frames. A mesh arriving through message discards
// the grid alone, while a change in the wrapped client discards both. The client's mutex guards
// mesh, grid and core between render, message and updateClientArea. Where both locks are needed,
// the mutex is taken first and CacheMan_lock second.
typedef UnidispEffectWarp C;

namespace {

C *fromAnimatee(Animatee *a) { return (C *)((char *)a - offsetof(C, animatee)); }
// The object given to manClient is the address of refMan.manager, hence this offset.
C *fromManClient(void *object) { return (C *)((char *)object - offsetof(C, refMan.manager)); }
C *fromEntry(ImageCache_Entry *e) { return (C *)((char *)e - offsetof(C, entry)); }
UnidispClient *manager(C *c) { return c->refMan.manager; }

IUnidispDisplayable *wrappedDisplayable(C *c) {
  return (IUnidispDisplayable *)UnidispClient_queryInterface(c->wrapped, iidUnidispDisplayable);
}

// Frees the buffer before the bitmaps it was made from.
void freeSnapshot(C *c) {
  FXCore_FXBuffer_destroy(c->buffer);
  Wasp_Bitmap_destroy(c->snapshot);
  Wasp_Bitmap_destroy(c->mask);
  c->buffer = nullptr;
  c->snapshot = nullptr;
  c->mask = nullptr;
}

// The image cache's evict callback (its lock held). The grid points into
// the snapshot's buffer, so it goes too.
void evict(Kelda_Context *, ImageCache_Entry *entry) {
  C *c = fromEntry(entry);
  freeSnapshot(c);
  FX_Warp_destroy(c->grid);
  c->grid = nullptr;
}

// Caller holds CacheMan_lock.
void dropSnapshotLocked(C *c) {
  // Also runs when no snapshot is stored; create clears the entry so that it is valid from the
  // start.
  ImageCache_decacheLocked(c->ctx, &c->entry);
  evict(c->ctx, &c->entry);
}

// Bytes charged to the image cache. Pixels count only when the bitmap owns them: a stride of 400
// and a height of 100 cost 40032, a bitmap that borrows its pixels costs 32.
size_t bitmapCost(const Wasp_Bitmap *b) {
  if (b == nullptr) return 0;
  return (b->ownsPixels ? (size_t)b->stride * (size_t)b->height : 0) + 32;
}

int render(void *object, Unidisp_WaspContext *dc, Wasp_Screen *screen, const Point *origin, const BoundingBox *extent,
           const BoundingBox *clip, const UnidispChange *change, int opacity) {
  C *c = (C *)object;
  IUnidispDisplayable *d = wrappedDisplayable(c);
  if (d == nullptr) return 0;
  // Held for the whole warp, so a new mesh or a child change cannot remove the grid while it is
  // being drawn.
  Pal_Thread_doMutexLock(&c->mutex);
  if (screen == nullptr || c->mesh == nullptr) {
    // Without a mesh there is nothing to deform: the wrapped client as is.
    Pal_Thread_doMutexUnlock(&c->mutex);
    return IUnidispDisplayable_render(d, dc, screen, origin, extent, clip, change, opacity);
  }
  int32_t w = extent->x1 - extent->x0, h = extent->y1 - extent->y0;
  // Relative to the extent, so moving the client leaves the snapshot usable; another size or
  // offset makes it stale.
  Point offset = {origin->x - extent->x0, origin->y - extent->y0};
  if (w <= 0 || h <= 0) {
    Pal_Thread_doMutexUnlock(&c->mutex);
    return 0;
  }
  FXBuffer *target = Fx_Util_fxBufFromScreen(screen);
  if (target == nullptr) {
    Pal_Thread_doMutexUnlock(&c->mutex);
    return 1;
  }
  // cached stays 1 when an existing snapshot is reused; it becomes 0 only if the image cache
  // refuses a new one.
  int err = 0, cached = 1;
  CacheMan_lock(c->ctx);
  if (c->buffer != nullptr && (c->snapshotWidth != w || c->snapshotHeight != h || c->offset.x != offset.x ||
                               c->offset.y != offset.y))
    dropSnapshotLocked(c);
  if (c->buffer != nullptr) {
    ImageCache_touchLocked(c->ctx, &c->entry);
  } else {
    // The wrapped client renders without the cache lock. The mutex is still held, so no second
    // render of this client can store a snapshot meanwhile.
    CacheMan_unlock(c->ctx);
    Wasp_Bitmap *colour = nullptr, *mask = nullptr;
    // Taken at full opacity, with a mask only if the wrapped client says it is transparent. The
    // mask later decides whether blending is needed.
    err = Unidisp_snapshotDisplayable(c->ctx, dc, 0, screen->colour.format, screen->colour.resolution, &offset, w, h,
                                      d, 255, &colour, IUnidispDisplayable_isTransparent(d) ? &mask : nullptr, 0);
    FXBuffer *buffer = nullptr;
    if (!err) {
      buffer = mask ? Fx_Util_fxBufFromBitmapAndMask(colour, mask) : Fx_Util_fxBufFromBitmap(colour);
      if (buffer == nullptr) err = 1;
    }
    if (err) {
      Wasp_Bitmap_destroy(colour);
      Wasp_Bitmap_destroy(mask);
      FXCore_FXBuffer_destroy(target);
      Pal_Thread_doMutexUnlock(&c->mutex);
      return err;
    }
    CacheMan_lock(c->ctx);
    ImageCache_clearEntry(&c->entry, evict);
    c->snapshot = colour;
    c->mask = mask;
    c->buffer = buffer;
    c->snapshotWidth = w;
    c->snapshotHeight = h;
    c->offset = offset;
    FX_Warp_destroy(c->grid); // it drew from the old buffer
    c->grid = nullptr;
    cached = ImageCache_encacheLocked(c->ctx, &c->entry, bitmapCost(colour) + (mask ? bitmapCost(mask) : 0));
  }
  // The reference keeps the entry from being evicted while the warp below reads the buffer without
  // CacheMan_lock.
  ImageCache_addReferenceLocked(c->ctx, &c->entry);
  CacheMan_unlock(c->ctx);
  // The grid is missing after a new snapshot, an eviction or a new mesh; otherwise the one from
  // the last frame is used again.
  if (c->grid == nullptr) {
    const EffectWarp_MeshHeader *hdr = (const EffectWarp_MeshHeader *)(const void *)c->mesh;
    c->grid = FX_Warp_create(c->core, w, h, hdr->columns, hdr->rows, 5, c->buffer);
    if (c->grid == nullptr) {
      err = 1;
    } else {
      // The points follow the two header integers as x, y pairs.
      const int32_t *p = c->mesh + 2;
      for (int32_t i = 0; i < hdr->columns * hdr->rows; i++) {
        // Mesh points are 16.16 fractions of the size and grid points are 16.16 pixels, cut down
        // to whole pixels. With w = 200, a value of 0x8000 gives 100, stored as 100 << 16. The
        // product is formed in 64 bits because it can exceed 32.
        c->grid->points[i].x = (int32_t)(((int64_t)p[2 * i] * w) >> 16) << 16;
        c->grid->points[i].y = (int32_t)(((int64_t)h * p[2 * i + 1]) >> 16) << 16;
      }
    }
  }
  if (!err) {
    if (target->alphaBuffer != nullptr || c->mask != nullptr) {
      c->core->flags |= FXCORE_BLEND;
      c->core->srcBlend = c->core->dstBlend = 5;
    } else {
      // The core is kept between frames, so the flag has to be cleared again when neither target
      // nor snapshot has alpha.
      c->core->flags &= ~(uint32_t)FXCORE_BLEND;
    }
    // Origin minus offset is the extent's top left corner: with x0 = 40 and origin 45 the offset
    // is 5, and 40 is passed.
    FX_Warp_warp(c->core, c->grid, target, origin->x - offset.x, origin->y - offset.y, clip, screen);
  }
  CacheMan_lock(c->ctx);
  ImageCache_removeReferenceLocked(c->ctx, &c->entry);
  // A snapshot the cache refused is not tracked there, so it is freed at once, grid included, and
  // the next frame takes a new one.
  if (!cached) evict(c->ctx, &c->entry);
  CacheMan_unlock(c->ctx);
  FXCore_FXBuffer_destroy(target);
  Pal_Thread_doMutexUnlock(&c->mutex);
  return err;
}

// The mesh may leave parts of the extent uncovered, so what lies behind has to be drawn even if
// the wrapped client is opaque.
int isTransparent(void *) { return 1; }

// The point is passed on unchanged, so hits follow the undeformed layout.
int hitTest(void *object, int x, int y, int flags, UnidispHitData *hits) {
  IUnidispDisplayable *d = wrappedDisplayable((C *)object);
  return d != nullptr ? IUnidispDisplayable_hitTest(d, x, y, flags, hits) : 0;
}

void updateClientArea(void *object, UnidispClient *client, const BoundingBox *, const UnidispChange *change) {
  C *c = fromManClient(object);
  Pal_Thread_doMutexLock(&c->mutex);
  CacheMan_lock(c->ctx);
  dropSnapshotLocked(c);
  CacheMan_unlock(c->ctx);
  Pal_Thread_doMutexUnlock(&c->mutex);
  // The changed box is widened to everything, as the mesh can carry a pixel far from its flat
  // position. The mutex is released by now, so a render started by the manager can take it.
  if (manager(c) != nullptr) UnidispManager_updateClientArea(manager(c), client, BoundingBox_getMax(), change);
}

int meshMessage(C *c, int get, intptr_t value, int32_t size) {
  if (get) {
    // Before any mesh there is nothing to answer.
    if (c->mesh == nullptr || value == 0) return 0;
    // A size of 8 asks for the header alone, from which the caller can work out the full size for
    // a second call.
    if (size != 8 && (size_t)size != c->meshBytes) return 0;
    memcpy((void *)value, c->mesh, (size_t)size);
    return 1;
  }
  if (value == 0 || size < 16) return 0;
  EffectWarp_MeshHeader hdr;
  memcpy(&hdr, (const void *)value, sizeof hdr);
  size_t bytes = UnidispEffectWarp_meshBytes(hdr.columns, hdr.rows);
  // The size must match the header's counts exactly, so the copy below and the loop in render stay
  // within the data.
  if (bytes == 0 || bytes != (size_t)size) return 0;
  int32_t *mesh = (int32_t *)Pal_Mem_realloc(c->mesh, bytes);
  // A failed realloc leaves the old block intact, so the previous mesh and meshBytes remain in
  // force.
  if (mesh == nullptr) return 0;
  memcpy(mesh, (const void *)value, bytes);
  c->mesh = mesh;
  c->meshBytes = bytes;
  // The old grid has the old points and perhaps other counts. The snapshot does not depend on the
  // mesh and is kept.
  FX_Warp_destroy(c->grid);
  c->grid = nullptr;
  return 1;
}

int message(Animatee *animatee, uint32_t word, intptr_t value, int32_t size) {
  if ((word & Animatee_PropertyMask) != EffectWarp_Mesh) return 0;
  C *c = fromAnimatee(animatee);
  Pal_Thread_doMutexLock(&c->mutex);
  int result = meshMessage(c, (word & Animatee_Get) != 0, value, size);
  Pal_Thread_doMutexUnlock(&c->mutex);
  // Only a mesh that was accepted causes a repaint, and the request is made after the mutex is
  // released.
  if (result && !(word & Animatee_Get) && manager(c) != nullptr)
    UnidispManager_updateClientArea(manager(c), c->own, BoundingBox_getMax(), nullptr);
  return result;
}

void *query(void *object, UnidispIid iid) {
  C *c = (C *)object;
  if (iid == iidUnidispRefMan) return &c->refMan;
  if (iid == iidUnidispDisplayable) return &c->displayable;
  if (iid == iidUnidispAnimatee) return &c->animatee;
  if (iid == iidUnidispManClient) return &c->manClient;
  return nullptr;
}

void destroy(void *object) {
  C *c = (C *)object;
  CacheMan_lock(c->ctx);
  // Snapshot and grid go before the core, which the grid was created with.
  dropSnapshotLocked(c);
  CacheMan_unlock(c->ctx);
  Pal_Mem_free(c->mesh);
  Pal_Thread_doMutexDestroy(&c->mutex);
  FXCore_finalise(c->core);
  Pal_Mem_free(c);
}

} // namespace

size_t UnidispEffectWarp_meshBytes(int32_t columns, int32_t rows) {
  if (columns < 2 || rows < 2 || columns > EffectWarp_MaxSide || rows > EffectWarp_MaxSide) return 0;
  // The extra 1 is the 8-byte header: a 2 x 2 mesh takes (4 + 1) * 8 = 40 bytes. A result of 0
  // marks counts that are out of range.
  return ((size_t)columns * (size_t)rows + 1) * 8;
}

int UnidispEffectWarp_create(Kelda_Context *ctx, UnidispClient *own, UnidispClient *wrapped, UnidispClient *manager,
                             UnidispClient **client) {
  if (client == nullptr) return Error_MissingArgument;
  *client = nullptr;
  C *c = (C *)Pal_Mem_calloc(1, sizeof *c);
  if (c == nullptr) return Error_OutOfMemory;
  if (!FXCore_initialise(&c->core)) {
    Pal_Mem_free(c);
    return Error_OutOfMemory;
  }
  c->core->flags |= FXCORE_FILTER;
  int err = Pal_Thread_mutexInit(ctx, &c->mutex);
  // Each failure undoes just the steps done so far; destroy is not usable yet, as it expects a
  // working mutex.
  if (err) {
    FXCore_finalise(c->core);
    Pal_Mem_free(c);
    return err;
  }
  c->ctx = ctx;
  c->own = own;
  c->wrapped = wrapped;
  UnidispClient_initialise(&c->base, query, destroy);
  c->base.object = c;
  IUnidispRefMan_initialise(&c->refMan, manager);
  IUnidispDisplayable_defaultInit(&c->displayable, c, render, 1);
  c->displayable.isTransparent = isTransparent;
  c->displayable.hitTest = hitTest;
  c->displayable.getCapabilities = UnidispClient_getDefaultCaps;
  Animatee_initialise(&c->animatee, nullptr, message, [](Animatee *) {});
  c->animatee.refCount = 0;
  IUnidispManClient_indirectInit(&c->manClient, &c->refMan.manager);
  c->manClient.updateClientArea = updateClientArea;
  ImageCache_clearEntry(&c->entry, evict);
  *client = &c->base;
  return 0;
}
