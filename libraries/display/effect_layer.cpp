// The bitmap-effect layer.
#include "libraries/display/effect_layer.h"

#include <string.h>

#include "libraries/display/snapshot.h"
#include "libraries/images/image_cache.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/cacheman.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/rasteriser/wasp_effect.h"
#include "libraries/rasteriser/colour_filter.h"
#include "libraries/display/effect_list.h"

// Puts shadow, reflection, fill effects and opacity on a client by taking its place. Installing
// saves the client's object and functions in the layer and swaps in the layer's own, so queries
// and renders reach the layer first, while the client's calls to its manager pass through a proxy
// that enlarges its area to fit the effects. A software render draws the content into off-screen
// planes, applies the effects and keeps the picture in the image cache for later renders; on a GPU
// screen a model made from that picture is drawn. The cache lock guards the links between layer
// and picture, and a reference count covers a picture being drawn. Changes to content or effects
// drop the picture and the model.
typedef UnidispLayerBitmapEffect L;


namespace {

// Used as a mask on the screen's flags; the masked value is stored with the picture so that one
// made for another stereo setting is not reused. Flags of 0, 2 and 10 give 0, 2 and 10, three
// different pictures.
const uint32_t StereoSideBySide = 0xA;
const uint32_t StereoInterleaved = 2; // the stereo mode of scanline-interleaved screens

int isEmpty(const BoundingBox *b) { return b->x0 >= b->x1 || b->y0 >= b->y1; }
// The client's real manager, null while there is none.
UnidispClient *outer(L *l) { return l->refMan.manager; }

// Asks through the saved functions: the client's own queryInterface is the layer's by now and
// would return the layer's displayable.
IUnidispDisplayable *contentDisplayable(L *l) {
  return (IUnidispDisplayable *)l->content.queryInterface(l->content.object, iidUnidispDisplayable);
}

void freeResult(UnidispBitmapEffectResult *r) {
  Wasp_Bitmap_destroy(r->colour);
  Wasp_Bitmap_destroy(r->alpha);
  Pal_Mem_free(r);
}

// The image cache's evict callback, run under the cache lock.
void evictResult(Kelda_Context *, ImageCache_Entry *entry) {
  UnidispBitmapEffectResult *r = (UnidispBitmapEffectResult *)entry;
  // Clears the layer's pointer before the memory goes. It is null when the layer has already let
  // go of this picture.
  if (r->layer) r->layer->result = nullptr;
  freeResult(r);
}

// Drops the cached picture (a picture being drawn is freed by its drawer).
void dropResult(L *l) {
  CacheMan_lock(l->engine);
  // Takes the cache lock itself, so callers release it first. Both links are cut even when the
  // picture is in use; its null layer then tells renderSoftware to free it after drawing.
  UnidispBitmapEffectResult *r = l->result;
  l->result = nullptr;
  if (r) {
    r->layer = nullptr;
    if (r->entry.references == 0) {
      // The cache must forget the entry before its memory is freed.
      ImageCache_decacheLocked(l->engine, &r->entry);
      freeResult(r);
    }
  }
  CacheMan_unlock(l->engine);
}

void dropModel(L *l) {
  Gpu_destroyTexture(l->model.texture);
  Gpu_destroyVertexBuffer(l->model.vertexBuffer);
  l->model.texture = nullptr;
  l->model.vertexBuffer = nullptr;
  // Makes the next GPU render build the model again.
  l->modelValid = 0;
}

// a + b held within 32 bits: an area may be the unbounded box.
int32_t effectShift(int32_t a, int64_t b) {
  // The sum is made in 64 bits and then clamped: INT32_MAX + 10 stays INT32_MAX instead of
  // wrapping to a negative edge.
  int64_t r = (int64_t)a + b;
  return r > INT32_MAX ? INT32_MAX : r < INT32_MIN ? INT32_MIN : (int32_t)r;
}

// The area the picture needs around content area a. With g = 5 and a shadow offset of (3, 4), {0,
// 0, 100, 50} grows to {-5, -5, 105, 55}; the same box moved by the offset is {-2, -9, 108, 51},
// and the two together give {-5, -9, 108, 55}.
BoundingBox effectExtent(const L *l, const BoundingBox *a) {
  BoundingBox e = *a;
  if (l->kinds & UnidispBitmapEffect_Shadow) {
    int64_t g = (int64_t)l->shadow.smear + Convolve_getStandardRadius(l->shadow.kernel);
    BoundingBox grown = {effectShift(a->x0, -g), effectShift(a->y0, -g), effectShift(a->x1, g),
                         effectShift(a->y1, g)};
    // The shadow's offset counts y upwards and areas count it downwards, hence the minus sign.
    int64_t dx = l->shadow.offsetX, dy = -(int64_t)l->shadow.offsetY;
    BoundingBox moved = {effectShift(grown.x0, dx), effectShift(grown.y0, dy), effectShift(grown.x1, dx),
                         effectShift(grown.y1, dy)};
    e = grown;
    BoundingBox_join(&e, &moved);
  } else if ((l->kinds & UnidispBitmapEffect_Reflection) && l->reflection.length > 0) {
    // A reflection lies below the content, so only the bottom edge moves: length 20 takes y1 from
    // 50 to 70.
    e.y1 = effectShift(e.y1, l->reflection.length);
  }
  return e;
}

void updateWhole(L *l) {
  if (outer(l)) UnidispManager_updateClientArea(outer(l), l->client, BoundingBox_getMax(), nullptr);
}

// For effects that change the extent. The new parameters must be stored before the call, as
// effectExtent reads them. It speaks to the real manager directly, because the client's own origin
// and area have not changed.
void widen(L *l) {
  dropResult(l);
  dropModel(l);
  if (outer(l) && !isEmpty(&l->ownArea)) {
    BoundingBox e = effectExtent(l, &l->ownArea);
    UnidispManager_moveClient(outer(l), l->client, &l->ownOrigin, &e);
  }
  updateWhole(l);
}

/* ---- building the picture --------------------------------------------------------------- */

// Colour and alpha bitmaps of a size, cleared to transparent, with a screen
// over them.
int makePlanes(L *l, const Wasp_Screen *like, int32_t w, int32_t h, Wasp_Bitmap **colour, Wasp_Bitmap **alpha,
               Wasp_Screen **screen) {
  // On an error the planes made so far stay in the out parameters and are the caller's to free, so
  // the caller starts them as null.
  int rotation = Wasp_Screen_getRotation(like);
  int err = Wasp_Bitmap_createRot(colour, w, h, like->colour.format, like->colour.resolution, rotation);
  if (!err) err = Wasp_Bitmap_createRot(alpha, w, h, Pixel_Format_g8, like->colour.resolution, rotation);
  if (!err) err = Wasp_Screen_createBitmapAlpha(l->engine, screen, *colour, *alpha);
  if (!err) {
    Wasp_Screen_setRotation(*screen, rotation);
    err = Wasp_Screen_clearAlpha(*screen, Pixel_Format_r8g8b8x8, 0, 0);
  }
  return err;
}

// Renders the content and applies the effects: a new picture of the
// extent E (w x h) in *out.
int buildResult(L *l, const Wasp_Screen *screen, const BoundingBox *E, UnidispBitmapEffectResult **out) {
  int32_t w = E->x1 - E->x0, h = E->y1 - E->y0;
  int32_t reflect = (l->kinds & UnidispBitmapEffect_Reflection) && l->reflection.length > 0 ? l->reflection.length : 0;
  // The content's share of the height: an extent 70 high with a reflection of 20 leaves 50.
  int32_t ch = h - reflect;
  if (w <= 0 || ch <= 0) return Error_BadArgument;
  Wasp_Bitmap *colour = nullptr, *alpha = nullptr, *rColour = nullptr, *rAlpha = nullptr;
  Wasp_Screen *cs = nullptr, *rs = nullptr;
  int err = makePlanes(l, screen, w, ch, &colour, &alpha, &cs);
  IUnidispDisplayable *d = contentDisplayable(l);
  if (!err && d) {
    Unidisp_WaspContext dc = {};
    // Moves origin and area into the picture's coordinates, where the corner of E is 0,0. With E
    // starting at {-5, -9}, a content area {0, 0, 100, 50} becomes {5, 9, 105, 59}.
    Point o = {l->ownOrigin.x - E->x0, l->ownOrigin.y - E->y0};
    BoundingBox a = {l->ownArea.x0 - E->x0, l->ownArea.y0 - E->y0, l->ownArea.x1 - E->x0, l->ownArea.y1 - E->y0};
    BoundingBox clip = {0, 0, Wasp_Bitmap_getRotWidth(colour), Wasp_Bitmap_getRotHeight(colour)};
    BoundingBox_intersect(&clip, &a);
    // Rendered at full opacity: the layer's opacity is applied when the finished picture is drawn,
    // so the picture does not depend on it.
    if (!isEmpty(&clip)) err = IUnidispDisplayable_render(d, &dc, cs, &o, &a, &clip, nullptr, 255);
  }
  if (!err && (l->kinds & UnidispBitmapEffect_Fill) && l->fillEffects) {
    Wasp_Bitmap *work = nullptr;
    // If getInfo gives 0 the effects write to a second bitmap; otherwise both entries of the pair
    // name the same bitmap and the work is done in place.
    if (!EffectList_getInfo(l->fillEffects))
      err = Wasp_Bitmap_createSimilar(&work, colour, colour->format);
    Wasp_Bitmap *pair[2] = {colour, work ? work : colour};
    if (!err) err = EffectList_apply(l->engine, l->fillEffects, pair, 2);
    if (work) {
      // After this exactly one colour bitmap is left: the new one on success, or the old one for
      // the common error path to free.
      if (!err) {
        Wasp_Bitmap_destroy(colour);
        colour = work;
      } else {
        Wasp_Bitmap_destroy(work);
      }
    }
  }
  // Comes after the fill effects, so the shadow or reflection is made from the colours they
  // produced.
  if (!err && (l->kinds & (UnidispBitmapEffect_Shadow | UnidispBitmapEffect_Reflection))) {
    err = makePlanes(l, screen, w, h, &rColour, &rAlpha, &rs);
    if (!err) {
      // The content sits at the top of the picture (y up: above the
      // reflection's height).
      Unidisp_WaspContext dc = {};
      dc.screen = rs;
      dc.originX = 0;
      // With a height of 70 and content of 50 this is 20. For a shadow ch equals h, so it is 0.
      dc.originY = h - ch;
      err = (l->kinds & UnidispBitmapEffect_Shadow)
                ? Shadow_apply(&l->shadow, colour, alpha, nullptr, nullptr, &dc)
                : Reflection_apply(&l->reflection, colour, alpha, nullptr, nullptr, &dc);
    }
    // The source planes are done with whether or not the effect worked. The swap leaves colour and
    // alpha naming the planes that are kept, or freed on an error.
    Wasp_Bitmap_destroy(colour);
    Wasp_Bitmap_destroy(alpha);
    colour = rColour;
    alpha = rAlpha;
  }
  Wasp_Screen_destroy(cs);
  Wasp_Screen_destroy(rs);
  UnidispBitmapEffectResult *r = nullptr;
  if (!err) {
    r = (UnidispBitmapEffectResult *)Pal_Mem_calloc(1, sizeof *r);
    if (r == nullptr) err = Error_OutOfMemory;
  }
  if (err) {
    Wasp_Bitmap_destroy(colour);
    Wasp_Bitmap_destroy(alpha);
    return err;
  }
  // The record came zeroed, so its layer is null until renderSoftware links the two under the
  // cache lock.
  ImageCache_clearEntry(&r->entry, evictResult);
  r->colour = colour;
  r->alpha = alpha;
  r->width = w;
  r->height = h;
  // Size, rotation and stereo bits are what a later render compares to decide whether the picture
  // still fits.
  r->rotation = Wasp_Screen_getRotation(screen);
  r->stereo = Wasp_Screen_getFlags(screen) & StereoSideBySide;
  *out = r;
  return 0;
}

// The cost told to the cache: with strides 200 and 100 and a height of 70 it is 14000 + 7000 bytes
// plus the record.
size_t resultBytes(const UnidispBitmapEffectResult *r) {
  return (size_t)r->colour->stride * (size_t)r->colour->height + (size_t)r->alpha->stride * (size_t)r->alpha->height +
         sizeof *r;
}

int renderSoftware(L *l, Unidisp_WaspContext *dc, Wasp_Screen *screen, const Point *origin,
                   const BoundingBox *area, const BoundingBox *clip, const UnidispChange *change, int alpha) {
  // Both opacities fold into one: 128 with a layer opacity of 128 gives 16384 / 255 = 64.
  int used = alpha * l->opacity / 255;
  IUnidispDisplayable *d = contentDisplayable(l);
  // With no effects set there is no picture to make; the content draws itself with the combined
  // opacity.
  if (!l->kinds || screen == nullptr)
    return d ? IUnidispDisplayable_render(d, dc, screen, origin, area, clip, change, used) : 0;
  if (used == 0 || isEmpty(area)) return 0;
  // Measured in 64 bits, since the width of an unbounded box does not fit in 32.
  int64_t wide = (int64_t)area->x1 - area->x0, high = (int64_t)area->y1 - area->y0;
  // An unbounded area (a client not yet placed) has no picture to make: the
  // content draws as it is.
  if (wide > INT32_MAX || high > INT32_MAX)
    return d ? IUnidispDisplayable_render(d, dc, screen, origin, area, clip, change, used) : 0;
  int32_t w = (int32_t)wide, h = (int32_t)high;
  int rotation = Wasp_Screen_getRotation(screen);
  uint32_t stereo = Wasp_Screen_getFlags(screen) & StereoSideBySide;
  CacheMan_lock(l->engine);
  UnidispBitmapEffectResult *r = l->result;
  if (r && (r->width != w || r->height != h || r->rotation != rotation || r->stereo != stereo)) {
    // Released because dropResult takes the lock itself.
    CacheMan_unlock(l->engine);
    dropResult(l);
    CacheMan_lock(l->engine);
    r = nullptr;
  }
  int cached = 1;
  if (r == nullptr) {
    // The lock is not held while the picture is built, since that renders the content, which may
    // be another layer that needs the cache lock too.
    CacheMan_unlock(l->engine);
    int err = buildResult(l, screen, area, &r);
    if (err) return err;
    CacheMan_lock(l->engine);
    // Layer and picture are linked only if the cache accepts the entry. A refused picture belongs
    // to this call, which frees it after drawing.
    if (ImageCache_encacheLocked(l->engine, &r->entry, resultBytes(r))) {
      r->layer = l;
      l->result = r;
    } else {
      cached = 0; // used once
    }
  }
  // Marks the picture as in use, because the drawing below runs without the lock and a dropResult
  // may come in between.
  if (cached) ImageCache_addReferenceLocked(l->engine, &r->entry);
  CacheMan_unlock(l->engine);

  Unidisp_WaspContext own = {};
  // The picture already covers the enlarged area, so it is placed by the area's corner; the
  // client's origin is not used on this path.
  Point top = {area->x0, area->y0};
  Unidisp_WaspContext_getDc(nullptr, &own, screen, &top, clip, h);
  own.modelList = dc ? dc->modelList : nullptr;
  Wasp_Bitmap *colour = r->colour, *alphaPlane = r->alpha;
  // On one eye of a scanline-interleaved screen: the picture's planes seen
  // through every other row (they own nothing).
  Wasp_Bitmap views[2];
  uint32_t flags = Wasp_Screen_getFlags(screen), eye = flags & Wasp_Screen_EyeMask;
  if ((flags & Wasp_Screen_StereoMask) == StereoInterleaved && (eye == Wasp_Screen_LeftEye || eye == Wasp_Screen_RightEye)) {
    // One eye shows every other row: the first of each pair for the left
    // eye, the second for the right; the picture then lies half as high.
    int second = eye == Wasp_Screen_RightEye;
    Wasp_Bitmap *planes[2] = {r->colour, r->alpha};
    for (int i = 0; i < 2; i++) {
      Wasp_Bitmap *v = &views[i];
      *v = *planes[i];
      v->ownsPixels = 0;
      // Starting one row down and stepping two rows at a time picks the second row of each pair.
      v->pixels = planes[i]->pixels + (second ? planes[i]->stride : 0);
      v->stride = planes[i]->stride * 2;
      // Of 5 rows the left eye gets rows 0, 2 and 4, which is 3, and the right eye rows 1 and 3,
      // which is 2.
      v->height = second ? planes[i]->height / 2 : (planes[i]->height + 1) / 2;
    }
    colour = &views[0];
    alphaPlane = &views[1];
    // The origin counts upwards, so the halved picture is raised to keep its top edge in place:
    // with h = 5 the left eye's 3 rows rise by 2 and the right eye's 2 rows by 3.
    own.originY += second ? (h + 1) / 2 : h / 2;
  }
  int16_t tint[2];
  Wasp_Effect tintLink;
  // A reflection of length zero draws the planes alone, with the opacity tint as the only effect.
  // tint and tintLink are filled by opacityTint and must live until the draw returns.
  const Reflection plain = {0, 0};
  // A picture one row high leaves the right eye 1 / 2 = 0 rows, and so nothing to draw.
  int err = colour->height > 0 ? Reflection_apply(&plain, colour, alphaPlane, nullptr,
                                                  Wasp_Effect_opacityTint(used, tint, &tintLink), &own)
                               : 0;

  if (!cached) {
    freeResult(r);
  } else {
    CacheMan_lock(l->engine);
    // A picture dropped while it was drawn is freed by its last drawer.
    if (ImageCache_removeReferenceLocked(l->engine, &r->entry) == 0 && r->layer == nullptr) {
      ImageCache_decacheLocked(l->engine, &r->entry);
      freeResult(r);
    }
    CacheMan_unlock(l->engine);
  }
  return err;
}

/* ---- displayable ------------------------------------------------------------------------- */

int render(void *object, Unidisp_WaspContext *dc, Wasp_Screen *screen, const Point *origin, const BoundingBox *area,
           const BoundingBox *clip, const UnidispChange *change, int alpha) {
  L *l = (L *)object;
  if (screen && Wasp_Screen_getUsingGpu(screen) && l->kinds) {
    int32_t w = area->x1 - area->x0, h = area->y1 - area->y0;
    // The model was made for one size; a different extent needs a new one.
    if (w != l->modelWidth || h != l->modelHeight) dropModel(l);
    l->modelWidth = w;
    l->modelHeight = h;
    // The snapshot is the layer's own software picture, which carries the
    // layer's opacity already: the model takes only the render alpha.
    int err = Unidisp_gpuRenderModel(l->engine, &l->model, &l->modelValid, &l->displayable, dc, screen, origin,
                                     area, clip, alpha);
    if (err) return err;
    // No error but also no texture means nothing was drawn, which is reported as 1.
    return l->model.texture ? 0 : 1;
  }
  return renderSoftware(l, dc, screen, origin, area, clip, change, alpha);
}

// Does not ask the content: the layer's opacity and the clear parts of the picture can let what
// lies beneath show through, even over opaque content.
int isTransparent(void *) { return 1; }
int getCapabilities(void *) { return 1; }

int hitTest(void *object, int x, int y, int flags, UnidispHitData *hits) {
  // Hits are decided by the content alone; the layer adds no test of its own for the shadow or the
  // reflection.
  IUnidispDisplayable *d = contentDisplayable((L *)object);
  return d ? IUnidispDisplayable_hitTest(d, x, y, flags, hits) : 0;
}

void informWindowExtent(void *object, const BoundingBox *box) {
  IUnidispDisplayable *d = contentDisplayable((L *)object);
  if (d) IUnidispDisplayable_informWindowExtent(d, box);
}

/* ---- alpha -------------------------------------------------------------------------------- */

void setAlpha(void *object, int opacity) {
  L *l = (L *)object;
  // Clamped before the narrowing cast: 300 becomes 255 and -5 becomes 0, where the cast alone
  // would give 44 and 251.
  uint8_t a = (uint8_t)(opacity < 0 ? 0 : opacity > 255 ? 255 : opacity);
  if (a == l->opacity) return;
  l->opacity = a;
  updateWhole(l);
}

int getAlpha(void *object) { return ((L *)object)->opacity; }

/* ---- what the wrapped client's manager calls pass through ------------------------------- */

int addClient(void *object, UnidispClient *client, int kind, UnidispClient *reference, int z, const Point *origin,
              const BoundingBox *area) {
  L *l = (L *)object;
  // ownOrigin and ownArea hold what the client asked for; only the real manager sees the enlarged
  // area. buildResult relies on this to place the content inside the picture.
  l->ownOrigin = *origin;
  l->ownArea = *area;
  BoundingBox e = effectExtent(l, area);
  return UnidispManager_addClient(outer(l), client, kind, reference, z, origin, &e);
}

void moveClient(void *object, UnidispClient *client, const Point *origin, const BoundingBox *area) {
  L *l = (L *)object;
  l->ownOrigin = *origin;
  l->ownArea = *area;
  dropResult(l);
  BoundingBox e = effectExtent(l, area);
  UnidispManager_moveClient(outer(l), client, origin, &e);
}

void panClient(void *object, UnidispClient *client, int dx, int dy) {
  L *l = (L *)object;
  // The picture is stored relative to its own corner, so a pan shifts the remembered position and
  // keeps the picture. An empty area is left as it is.
  if (!isEmpty(&l->ownArea)) {
    l->ownOrigin.x += dx;
    l->ownOrigin.y += dy;
    l->ownArea = {l->ownArea.x0 + dx, l->ownArea.y0 + dy, l->ownArea.x1 + dx, l->ownArea.y1 + dy};
  }
  UnidispManager_panClient(outer(l), client, dx, dy);
}

void updateClientArea(void *object, UnidispClient *client, const BoundingBox *, const UnidispChange *) {
  L *l = (L *)object;
  // Effects depend on the whole content.
  dropResult(l);
  dropModel(l);
  // The box and the change passed in are not used: through a shadow or reflection a small change
  // can show elsewhere in the extent, so all of it is updated.
  UnidispManager_updateClientArea(outer(l), client, BoundingBox_getMax(), nullptr);
}

int getClientExtent(void *object, UnidispClient *, Point *origin, BoundingBox *area) {
  L *l = (L *)object;
  // Answers with the client's own area, so the client does not see the enlargement. Either output
  // may be null.
  if (origin) *origin = l->ownOrigin;
  if (area) *area = l->ownArea;
  return 1;
}

// This and the following calls go straight through: the real manager knows the client by the same
// pointer, and no area needs enlarging.
void replaceClient(void *object, UnidispClient *a, UnidispClient *b) { UnidispManager_replaceClient(outer((L *)object), a, b); }
void removeClient(void *object, UnidispClient *c) { UnidispManager_removeClient(outer((L *)object), c); }
int setZ(void *object, UnidispClient *c, int z) { return UnidispManager_setZ(outer((L *)object), c, z); }
int getZ(void *object, UnidispClient *c) { return UnidispManager_getZ(outer((L *)object), c); }
void updateClientTransparency(void *object, UnidispClient *c) {
  UnidispManager_updateClientTransparency(outer((L *)object), c);
}
int enumerateClientSubareas(void *object, UnidispClient *c, const BoundingBox *box, UnidispAreaCallback *callback,
                            void *data) {
  return UnidispManager_enumerateClientSubareas(outer((L *)object), c, box, callback, data);
}

void *proxyQuery(void *object, UnidispIid iid) {
  L *l = (L *)object;
  // Only the client-management interface is replaced. Other queries go to the real manager, or
  // give null without one.
  if (iid == iidUnidispManClient) return &l->manClient;
  return outer(l) ? UnidispClient_queryInterface(outer(l), iid) : nullptr;
}

/* ---- effects -------------------------------------------------------------------------------- */

int setShadow(void *object, const void *params) {
  L *l = (L *)object;
  if (params == nullptr) return Error_MissingArgument;
  // The parameters are copied, so the caller may release them after the call.
  l->shadow = *(const Shadow *)params;
  // Shadow and reflection exclude each other: setting one clears the other's bit, while fill
  // effects stay.
  l->kinds = (l->kinds & ~(uint32_t)UnidispBitmapEffect_Reflection) | UnidispBitmapEffect_Shadow;
  widen(l);
  return 0;
}

int setReflection(void *object, const void *params) {
  L *l = (L *)object;
  if (params == nullptr) return Error_MissingArgument;
  l->reflection = *(const Reflection *)params;
  // A length of zero or less still sets the bit, but the extent then stays the content's own.
  l->kinds = (l->kinds & ~(uint32_t)UnidispBitmapEffect_Shadow) | UnidispBitmapEffect_Reflection;
  widen(l);
  return 0;
}

int addFillEffect(void *object, const void *params) {
  L *l = (L *)object;
  if (l->fillEffects == nullptr) {
    l->fillEffects = EffectList_create();
    if (l->fillEffects == nullptr) {
      Error_setIgnoreErrOom();
      return Error_OutOfMemory;
    }
  }
  // On failure the method returns before the Fill bit is set or anything is dropped, so the layer
  // keeps showing its current picture.
  int err = EffectList_add(l->fillEffects, params, nullptr);
  if (err) {
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    return err;
  }
  l->kinds |= UnidispBitmapEffect_Fill;
  dropResult(l);
  dropModel(l);
  // Fill effects recolour within the extent, so the client is not moved as widen would do.
  updateWhole(l);
  return 0;
}

void freeLayer(L *l) {
  // Must come before the layer is freed, since the cached picture points back at it.
  dropResult(l);
  dropModel(l);
  EffectList_destroy(l->fillEffects);
  Pal_Mem_free(l);
}

int removeLayer(void *object) {
  L *l = (L *)object;
  UnidispClient *client = l->client;
  // The client's own functions go back first, so that the queries below reach its own alpha and
  // change interfaces and not the layer's.
  client->object = l->content.object;
  client->queryInterface = l->content.queryInterface;
  client->destroy = l->content.destroy;
  IUnidispAlpha *a = (IUnidispAlpha *)UnidispClient_queryInterface(client, iidUnidispAlpha);
  // The client carried 255 while the layer was in place, so it gets the layer's current opacity
  // back.
  if (a) IUnidispAlpha_setAlpha(a, l->opacity);
  UnidispChangeMan_setManager(client, outer(l));
  if (outer(l) && !isEmpty(&l->ownArea)) {
    // Shrinks the client's area in the manager from the enlarged extent to its own.
    UnidispManager_moveClient(outer(l), client, &l->ownOrigin, &l->ownArea);
    UnidispManager_updateClientTransparency(outer(l), client);
    UnidispManager_updateClientArea(outer(l), client, BoundingBox_getMax(), nullptr);
  }
  // Last, because l is read until here. The effects record this was called through lies inside the
  // layer and is gone afterwards.
  freeLayer(l);
  return 0;
}

/* ---- installation ------------------------------------------------------------------------- */

void *layerQuery(void *object, UnidispIid iid) {
  // Display, effects, manager reference and opacity are answered by the layer; other interfaces
  // still come from the wrapped client.
  L *l = (L *)object;
  if (iid == iidUnidispDisplayable) return &l->displayable;
  if (iid == iidUnidispBitmapEffect) return &l->effects;
  if (iid == iidUnidispChangeMan) return &l->changeMan;
  if (iid == iidUnidispAlpha) return &l->alpha;
  return l->content.queryInterface(l->content.object, iid);
}

void layerDestroy(void *object) {
  L *l = (L *)object;
  // The content goes while the layer is still alive, since its manager is the proxy inside the
  // layer.
  if (l->content.destroy) l->content.destroy(l->content.object);
  freeLayer(l);
}

} // namespace

int UnidispLayerBitmapEffect_initialise(Kelda_Context *engine, UnidispClient *client) {
  L *l = (L *)Pal_Mem_calloc(1, sizeof(L));
  if (l == nullptr) return Error_OutOfMemory;
  // Looked up before the swap below; afterwards the same query would return the layer's own alpha
  // interface.
  IUnidispAlpha *clientAlpha = (IUnidispAlpha *)UnidispClient_queryInterface(client, iidUnidispAlpha);
  l->client = client;
  l->engine = engine;
  l->opacity = 255;
  // The manager as the client's change interface gives it: the same call
  // below hands that manager's place to the layer, so a client already
  // taken over by another layer keeps one chain up to its real manager.
  IUnidispRefMan_initialise(&l->refMan, UnidispChangeMan_getManager(client));
  IUnidispChangeMan_defaultInit(&l->changeMan, &l->refMan);
  l->displayable = {l, render, isTransparent, hitTest, informWindowExtent, getCapabilities};
  l->alpha = {l, setAlpha, getAlpha};
  l->manClient = {l,
                  addClient,
                  replaceClient,
                  removeClient,
                  moveClient,
                  panClient,
                  setZ,
                  getZ,
                  updateClientArea,
                  updateClientTransparency,
                  enumerateClientSubareas,
                  getClientExtent};
  l->effects = {l, setShadow, setReflection, addFillEffect, removeLayer};
  UnidispClient_initialise(&l->managerProxy, proxyQuery, nullptr);
  // proxyQuery casts its object to the layer, so the proxy must carry l there.
  l->managerProxy.object = l;
  // Saved before the client's fields are overwritten; a later copy would hold layerQuery itself,
  // which would then call itself without end.
  l->content = *client;
  l->content.placement = nullptr;
  // The client's updates and moves now reach the layer first.
  UnidispChangeMan_setManager(client, &l->managerProxy);
  // The swap must follow setManager: once it is done the client's change interface is the layer's,
  // and the proxy would become the layer's own manager.
  client->object = l;
  client->queryInterface = layerQuery;
  client->destroy = layerDestroy;
  if (clientAlpha) {
    // The opacity moves to the layer and the content is set to 255. Left in both places, 128 would
    // be applied twice and come out as 64.
    l->opacity = (uint8_t)IUnidispAlpha_getAlpha(clientAlpha);
    IUnidispAlpha_setAlpha(clientAlpha, 255);
  }
  if (outer(l)) {
    // For a client that is already placed, this gives the layer the area it would otherwise learn
    // from addClient.
    UnidispManager_getClientExtent(outer(l), client, &l->ownOrigin, &l->ownArea);
    UnidispManager_updateClientTransparency(outer(l), client);
  }
  return 0;
}
