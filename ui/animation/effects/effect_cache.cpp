// The effect cache display client.
#include "ui/animation/effects/effect_cache.h"

#include <stddef.h>

#include "libraries/display/snapshot.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/cacheman.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/squim.h"
#include "libraries/rasteriser/wasp.h"

// Draws the child from a stored picture and builds a new one when the recorded geometry no longer
// matches the request. render picks softwareRender, which keeps run-length images, or gpuRender,
// which keeps a texture in the model; both record into the same cached geometry fields. Child
// changes arrive through updateClientArea, which drops both kinds of picture and passes the change
// on, unless the hold flag defers this until message lifts it. The image cache may evict the
// stored images at times of its own, so they are used under CacheMan_lock, while the texture is
// handled outside that lock.
typedef UnidispEffectCache C;

namespace {

const uint32_t CachingMessage = 83;

// Callbacks receive a pointer to a member embedded in the client; subtracting the member's offset
// gives the client back. This works only while the member is held by value.
C *fromAnimatee(Animatee *a) { return (C *)((char *)a - offsetof(C, animatee)); }
// create initialises manClient with the address of refMan.manager as its object, so the offset to
// undo is that field's and not manClient's.
C *fromManClient(void *object) { return (C *)((char *)object - offsetof(C, refMan.manager)); }
C *fromEntry(ImageCache_Entry *e) { return (C *)((char *)e - offsetof(C, entry)); }
UnidispClient *manager(C *c) { return c->refMan.manager; }

IUnidispDisplayable *childDisplayable(C *c) {
  return (IUnidispDisplayable *)UnidispClient_queryInterface(c->child, iidUnidispDisplayable);
}

void repaintOwner(C *c) {
  if (manager(c) != nullptr)
    UnidispManager_updateClientArea(manager(c), c->owner, BoundingBox_getMax(), nullptr);
}

void freeImages(C *c) {
  Wasp_Squim_destroy(c->image);
  Wasp_Squim_destroy(c->secondImage);
  c->image = nullptr;
  c->secondImage = nullptr;
}

// The image cache's evict callback (its lock is held).
void evict(Kelda_Context *, ImageCache_Entry *entry) { freeImages(fromEntry(entry)); }

// Caller holds CacheMan_lock.
void discardLocked(C *c) {
  // With both images gone the entry is not in the cache: it was never admitted, or has been
  // evicted already.
  if (c->image == nullptr && c->secondImage == nullptr) return;
  // The entry leaves the cache before its images are freed, so the cache never lists an entry with
  // nothing behind it.
  ImageCache_decacheLocked(c->ctx, &c->entry);
  freeImages(c);
}

// modelValid falls together with the pointers, so the next GPU render does not take a model
// without a texture as ready.
void releaseTexture(C *c) {
  Gpu_destroyTexture(c->model.texture);
  Gpu_destroyVertexBuffer(c->model.vertexBuffer);
  c->model.texture = nullptr;
  c->model.vertexBuffer = nullptr;
  c->modelValid = 0;
}

// Takes CacheMan_lock itself; code that already holds the lock calls discardLocked instead.
void discardAll(C *c) {
  CacheMan_lock(c->ctx);
  discardLocked(c);
  CacheMan_unlock(c->ctx);
  releaseTexture(c);
}

// Renders the child into a fresh screen of the cached geometry and turns it
// into the image (or the two eye images). 0 or an error; nothing left on
// failure.
int makeImages(C *c, Wasp_Screen *target, IUnidispDisplayable *d, Wasp_Squim **first, Wasp_Squim **second) {
  *first = *second = nullptr;
  int32_t w = c->cachedWidth, h = c->cachedHeight;
  int r = c->cachedRotation;
  // A quarter turn swaps the physical sides, so that the rotated screen measures w by h to the
  // child. For a 200 x 100 child with r = 1 the screen is allocated 100 x 200.
  int32_t sw = (r == 1 || r == -1) ? h : w, sh = (r == 1 || r == -1) ? w : h;
  Wasp_Screen *s = nullptr;
  int err = Wasp_Screen_createAlphaAllocate(c->ctx, &s, sw, sh, target->colour.format,
                                            target->colour.resolution, Pixel_Format_g8);
  if (err) return err;
  if (c->cachedStereo == 10) err = Wasp_Screen_setStereo(s, 10);
  uint32_t mode = 0;
  Wasp_Screen *left = nullptr, *right = nullptr;
  if (!err) {
    Wasp_Screen_setRotation(s, r);
    Wasp_Screen_getStereo(s, &mode, &left, &right);
    // The child need not paint its whole box, so the screen is cleared first, and each eye's
    // screen too where it is separate from s.
    Wasp_Screen_clearAlpha(s, Pixel_Format_r8g8b8x8, 0, 0);
    if (left && left != s) Wasp_Screen_clearAlpha(left, Pixel_Format_r8g8b8x8, 0, 0);
    if (right && right != s) Wasp_Screen_clearAlpha(right, Pixel_Format_r8g8b8x8, 0, 0);
    Point o = {c->cachedOriginX, c->cachedOriginY};
    BoundingBox box = {0, 0, w, h};
    // The clip is the whole box and not the caller's area, so the image is complete for later
    // frames. Opacity is 255 here because the real opacity is applied when the image is displayed;
    // a fade can thus reuse one image.
    err = IUnidispDisplayable_render(d, nullptr, s, &o, &box, &box, nullptr, 255);
  }
  if (!err) {
    int stereo = c->cachedStereo == 10 && left != nullptr && right != nullptr && left != s;
    Wasp_Screen *one = stereo ? left : s;
    *first = Wasp_Squim_create(Wasp_Screen_getAsBitmap(one), Wasp_Screen_getAsAlphaBitmap(one));
    if (*first == nullptr) err = Error_OutOfMemory;
    if (!err && stereo) {
      *second = Wasp_Squim_create(Wasp_Screen_getAsBitmap(right), Wasp_Screen_getAsAlphaBitmap(right));
      if (*second == nullptr) err = Error_OutOfMemory;
    }
  }
  Wasp_Screen_destroy(s);
  // A failure on the second eye must also release the first eye's finished image, since the caller
  // frees nothing on error.
  if (err) {
    Wasp_Squim_destroy(*first);
    Wasp_Squim_destroy(*second);
    *first = *second = nullptr;
  }
  return err;
}

// Draws from the stored image, making it first if caching is on. Any failure to make one falls
// back to rendering the child directly, so the error from makeImages is not returned.
int softwareRender(C *c, Unidisp_WaspContext *dc, Wasp_Screen *screen, const Point *origin,
                   const BoundingBox *box, const BoundingBox *area, const UnidispChange *change, int opacity) {
  IUnidispDisplayable *d = childDisplayable(c);
  if (d == nullptr) return 0;
  if (screen == nullptr) return IUnidispDisplayable_render(d, dc, screen, origin, box, area, change, opacity);
  int32_t w = box->x1 - box->x0, h = box->y1 - box->y0;
  // The origin is kept relative to the box, so a pure move keeps the image. A box at x0 = 10 with
  // origin 12 gives 2, and so does a box at 50 with origin 52.
  int32_t ox = origin->x - box->x0, oy = origin->y - box->y0;
  uint32_t stereo = screen->flags & 0x1E;
  int32_t rotation = Wasp_Screen_getRotation(screen);

  CacheMan_lock(c->ctx);
  if (c->image != nullptr && (w != c->cachedWidth || h != c->cachedHeight || ox != c->cachedOriginX ||
                              oy != c->cachedOriginY || stereo != c->cachedStereo || rotation != c->cachedRotation))
    discardLocked(c);
  c->cachedWidth = w;
  c->cachedHeight = h;
  c->cachedOriginX = ox;
  c->cachedOriginY = oy;
  c->cachedStereo = stereo;
  c->cachedRotation = rotation;
  Wasp_Squim *frameOnly = nullptr, *frameOnlySecond = nullptr; // not admitted by the image cache
  // Without the cache flag no new image is made, but one that already exists is still drawn below.
  if (c->image == nullptr && (c->flags & EffectCache_Cache) && w > 0 && h > 0) {
    // The child is rendered without the lock, so c->image has to be looked at again once the lock
    // is retaken.
    CacheMan_unlock(c->ctx);
    Wasp_Squim *first = nullptr, *second = nullptr;
    int err = makeImages(c, screen, d, &first, &second);
    CacheMan_lock(c->ctx);
    if (err) {
      if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    } else if (c->image != nullptr) {
      // Another path stored an image meanwhile: keep it, drop this one.
      Wasp_Squim_destroy(first);
      Wasp_Squim_destroy(second);
    } else {
      ImageCache_clearEntry(&c->entry, evict);
      c->image = first;
      c->secondImage = second;
      // In stereo both eyes are charged to the one entry, because evicting it frees both.
      size_t cost = (size_t)Wasp_Squim_getSize(first) + (second ? (size_t)Wasp_Squim_getSize(second) : 0);
      // When the cache refuses the entry, the images serve this frame and are destroyed after
      // drawing. c->image goes back to null, so the next render tries again.
      if (!ImageCache_encacheLocked(c->ctx, &c->entry, cost)) {
        frameOnly = first;
        frameOnlySecond = second;
        c->image = c->secondImage = nullptr;
      }
    }
  } else {
    ImageCache_touchLocked(c->ctx, &c->entry);
  }
  const Wasp_Squim *draw = frameOnly ? frameOnly : c->image;
  // No image could be made or none is wanted. The lock is released before the child draws itself.
  if (draw == nullptr) {
    CacheMan_unlock(c->ctx);
    return IUnidispDisplayable_render(d, dc, screen, origin, box, area, change, opacity);
  }
  // Place the image in the screen's physical, y-up orientation.
  int32_t W = Wasp_Screen_getRotWidth(screen), H = Wasp_Screen_getRotHeight(screen);
  Point pos;
  BoundingBox clip;
  switch (rotation) {
  case 1:
    pos = {box->y0, box->x0};
    clip = {area->y0, area->x0, area->y1, area->x1};
    break;
  case 2:
    pos = {W - box->x1, box->y0};
    clip = {W - area->x1, area->y0, W - area->x0, area->y1};
    break;
  case -1:
    pos = {H - box->y1, W - box->x1};
    clip = {H - area->y1, W - area->x1, H - area->y0, W - area->x0};
    break;
  default:
    // Physical rows count from the bottom, so the box's lower edge gives the position. With H =
    // 480 and a box from y 100 to 150, pos.y is 330. The clip is turned the same way as the box in
    // each case.
    pos = {box->x0, H - box->y1};
    clip = {area->x0, H - area->y1, area->x1, H - area->y0};
    break;
  }
  Unidisp_WaspContext sc = {};
  sc.screen = screen;
  sc.clipBox = clip;
  sc.clip = &sc.clipBox;
  sc.originX = pos.x;
  sc.originY = pos.y;
  // The lock stays held while drawing, otherwise an eviction could free the image in the middle of
  // it.
  int err = Wasp_Squim_display(draw, &sc, (uint32_t)opacity);
  Wasp_Squim_destroy(frameOnly);
  Wasp_Squim_destroy(frameOnlySecond);
  CacheMan_unlock(c->ctx);
  return err;
}

int gpuRender(C *c, Unidisp_WaspContext *dc, Wasp_Screen *screen, const Point *origin, const BoundingBox *box,
              const BoundingBox *area, const UnidispChange *change, int opacity) {
  IUnidispDisplayable *d = childDisplayable(c);
  if (d == nullptr) return 0;
  if (screen == nullptr) return IUnidispDisplayable_render(d, dc, screen, origin, box, area, change, opacity);
  int32_t w = box->x1 - box->x0, h = box->y1 - box->y0;
  int32_t ox = origin->x - box->x0, oy = origin->y - box->y0;
  // The texture is compared by size and relative origin; as in software, a move alone keeps it.
  if (c->model.texture != nullptr &&
      (w != c->cachedWidth || h != c->cachedHeight || ox != c->cachedOriginX || oy != c->cachedOriginY))
    releaseTexture(c);
  c->cachedWidth = w;
  c->cachedHeight = h;
  c->cachedOriginX = ox;
  c->cachedOriginY = oy;
  int err = Unidisp_gpuRenderModel(c->ctx, &c->model, &c->modelValid, d, dc, screen, origin, box, area, opacity);
  if (err) return err;
  // Success without a texture is reported as out of memory, so addModelsToList does not claim to
  // have added a model.
  return c->model.texture != nullptr ? 0 : Error_OutOfMemory;
}

int render(void *object, Unidisp_WaspContext *dc, Wasp_Screen *screen, const Point *origin,
           const BoundingBox *box, const BoundingBox *area, const UnidispChange *change, int opacity) {
  C *c = (C *)object;
  if (screen != nullptr && Wasp_Screen_getUsingGpu(screen))
    return gpuRender(c, dc, screen, origin, box, area, change, opacity);
  return softwareRender(c, dc, screen, origin, box, area, change, opacity);
}

int isTransparent(void *object) {
  C *c = (C *)object;
  // The lock keeps the image from being evicted between the null test and its use.
  CacheMan_lock(c->ctx);
  int answer;
  if (c->image != nullptr) {
    answer = Wasp_Squim_isTransparent(c->image);
  } else {
    IUnidispDisplayable *d = childDisplayable(c);
    answer = d != nullptr ? IUnidispDisplayable_isTransparent(d) : 1;
  }
  CacheMan_unlock(c->ctx);
  return answer;
}

// Goes to the live child, as the stored image holds pixels and no hit information.
int hitTest(void *object, int x, int y, int flags, UnidispHitData *hits) {
  IUnidispDisplayable *d = childDisplayable((C *)object);
  return d != nullptr ? IUnidispDisplayable_hitTest(d, x, y, flags, hits) : 0;
}

int getCapabilities(void *) { return 1; }

// Turns the error code round: 1 means the models were added, 0 that they were not.
int addModelsToList(void *object, Unidisp_WaspContext *dc, Wasp_Screen *screen, const Point *origin,
                    const BoundingBox *box, int opacity, void *) {
  int err = gpuRender((C *)object, dc, screen, origin, box, box, nullptr, opacity);
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
  return err == 0 ? 1 : 0;
}

void updateClientArea(void *object, UnidispClient *client, const BoundingBox *box, const UnidispChange *change) {
  C *c = fromManClient(object);
  // While held, the change is only noted: the old picture stays and the manager is not told.
  // message makes up for it when the hold ends.
  if (c->flags & EffectCache_Hold) {
    c->flags |= EffectCache_Pending;
    return;
  }
  // The pictures go before the manager hears of the change, so a repaint it starts cannot draw the
  // stale one.
  discardAll(c);
  if (manager(c) != nullptr) UnidispManager_updateClientArea(manager(c), client, box, change);
}

int message(Animatee *animatee, uint32_t word, intptr_t value, int32_t size) {
  if (word != CachingMessage || size != 0) return 0;
  C *c = fromAnimatee(animatee);
  uint32_t v = (uint32_t)value;
  uint32_t pending = c->flags & EffectCache_Pending;
  // The new value replaces the flags, but a remembered change must survive it. If 6 was stored and
  // the child changed, the flags are 0x16; a new value of 2 gives 0x12, and the branch below then
  // drops the pictures and leaves 2.
  c->flags = (v & ~EffectCache_Refresh) | pending;
  if (pending) {
    if (v & EffectCache_Hold) return 1;
    c->flags &= ~EffectCache_Pending;
    discardAll(c);
    repaintOwner(c);
    return 1;
  }
  // With value 10 the flags become 2, and the owner is repainted if no software image exists,
  // which gives softwareRender the occasion to make one.
  if ((v & EffectCache_Cache) && (v & EffectCache_Refresh)) {
    CacheMan_lock(c->ctx);
    int none = c->image == nullptr;
    CacheMan_unlock(c->ctx);
    if (none) repaintOwner(c);
  }
  return 1;
}

void *query(void *object, UnidispIid iid) {
  C *c = (C *)object;
  if (iid == iidUnidispRefMan) return &c->refMan;
  if (iid == iidUnidispDisplayable) return &c->displayable;
  if (iid == iidUnidispAnimatee) return &c->animatee;
  if (iid == iidUnidispManClient) return &c->manClient;
  if (iid == iidUnidispGpu) return &c->gpu;
  return nullptr;
}

void destroy(void *object) {
  C *c = (C *)object;
  // The cache entry lies inside this object, so it must be out of the image cache before the
  // memory is freed.
  discardAll(c);
  Pal_Mem_free(c);
}

} // namespace

int UnidispEffectCache_create(Kelda_Context *ctx, UnidispClient *owner, UnidispClient *child,
                              UnidispClient *manager, int flags, UnidispClient **client) {
  if (client == nullptr) return Error_MissingArgument;
  *client = nullptr;
  // Zeroed memory gives null images, a null texture and modelValid 0, the state that the discard
  // functions take as empty.
  C *c = (C *)Pal_Mem_calloc(1, sizeof *c);
  if (c == nullptr) return Error_OutOfMemory;
  c->ctx = ctx;
  c->owner = owner;
  c->child = child;
  c->flags = (uint32_t)flags;
  c->model.primitiveType = AlienPrimitiveType_TriangleStrip;
  UnidispClient_initialise(&c->base, query, destroy);
  c->base.object = c;
  IUnidispRefMan_initialise(&c->refMan, manager);
  IUnidispDisplayable_defaultInit(&c->displayable, c, render, 1);
  c->displayable.isTransparent = isTransparent;
  c->displayable.hitTest = hitTest;
  c->displayable.informWindowExtent = nullptr;
  c->displayable.getCapabilities = getCapabilities;
  // The destroy callback is empty because the animatee is part of the client and goes with it in
  // destroy.
  Animatee_initialise(&c->animatee, nullptr, message, [](Animatee *) {});
  c->animatee.refCount = 0;
  IUnidispManClient_indirectInit(&c->manClient, &c->refMan.manager);
  c->manClient.updateClientArea = updateClientArea;
  c->gpu.object = c;
  c->gpu.addModelsToList = addModelsToList;
  ImageCache_clearEntry(&c->entry, evict);
  *client = &c->base;
  // Comes last, since the repaint request needs the owner and manager stored above.
  if (flags & EffectCache_Refresh) repaintOwner(c);
  return 0;
}
