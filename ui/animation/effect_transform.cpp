// The transform display client.
#include "ui/animation/effect_transform.h"

#include <stddef.h>
#include <string.h>

#include "libraries/display/snapshot.h"
#include "libraries/gpu/gpu_maths.h"
#include "libraries/strings/containers/intrusive_lists.h"
#include "libraries/images/complex_fill.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/cacheman.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/colour_filter.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/rasteriser/wasp_effect.h"
#include "libraries/rasteriser/wasp_rotate.h"

// Draws the content through a 2D matrix: on software screens from a cached bitmap, on GPU screens
// from a cached texture or from the content's own models. render picks the path and holds the
// mutex around it. Towards the content the client answers with the untransformed origin and extent
// it remembers, while the manager is given the transformed extent. A new matrix moves and repaints
// but leaves the captures alone; a content change reported through updateClientArea drops them.
// The bitmaps are also guarded by the cache lock, since the image cache may evict them.
typedef UnidispEffectTransform T;

namespace {

// The first four values are 16.16 fixed point, so 0x10000 is 1.0; the last two are the translation
// in plain units.
const EffectTransform_Matrix62 Identity = {0x10000, 0, 0, 0x10000, 0, 0};

// An exact comparison: a matrix that is off by one unit in one value is not the identity.
int isIdentity(const EffectTransform_Matrix62 *m) { return memcmp(m, &Identity, sizeof *m) == 0; }
int isEmpty(const BoundingBox *b) { return b->x0 >= b->x1 || b->y0 >= b->y1; }

Wasp_Transform asWasp(const EffectTransform_Matrix62 *m) { return {m->a, m->b, m->c, m->d, m->tx, m->ty}; }

T *fromAnimatee(Animatee *a) { return (T *)((char *)a - offsetof(T, animatee)); }
// The object is the address of refMan.manager, as create passed it to the manager client.
T *fromManClient(void *object) { return (T *)((char *)object - offsetof(T, refMan.manager)); }
UnidispClient *manager(T *t) { return t->refMan.manager; }

void moveToTransformedExtent(T *t) {
  if (manager(t) == nullptr) return;
  // Worked out from the remembered child box and not from the manager's current one, so repeated
  // matrices do not pile up on each other.
  BoundingBox e = UnidispEffectTransform_transformedExtent(&t->transform, &t->childOrigin, &t->childExtent);
  UnidispManager_moveClient(manager(t), t->layered, &t->childOrigin, &e);
}

void repaintAll(T *t) {
  if (manager(t) != nullptr)
    UnidispManager_updateClientArea(manager(t), t->layered, BoundingBox_getMax(), nullptr);
}

/* ---- the cache -------------------------------------------------------------------------------- */

void freeBitmaps(T *t) {
  // Called with the cache lock held. The pointers are cleared because a null bitmap is how
  // renderBitmap knows that it must capture again.
  Wasp_Bitmap_destroy(t->bitmap);
  Wasp_Bitmap_destroy(t->mask);
  t->bitmap = nullptr;
  t->mask = nullptr;
}

// The image cache reclaims the bitmap (cache lock held).
void evict(Kelda_Context *, ImageCache_Entry *entry) {
  // The entry is part of the client record, so its offset leads back to it. The fill handles stay
  // as they are; renderBitmap invalidates them before the next capture.
  T *t = (T *)((char *)entry - offsetof(T, entry));
  freeBitmaps(t);
}

// Cache lock held by the caller.
void decache(T *t) {
  // The entry leaves the cache before its bitmaps are freed, so the cache does not go on counting
  // memory that is gone.
  ImageCache_decacheLocked(t->ctx, &t->entry);
  freeBitmaps(t);
}

void dropTexture(T *t) {
  Gpu_destroyTexture(t->texture);
  Gpu_destroyVertexBuffer(t->vertexBuffer);
  t->texture = nullptr;
  t->vertexBuffer = nullptr;
  // The model holds plain copies of both pointers, which would dangle after the two calls above.
  t->model.texture = nullptr;
  t->model.vertexBuffer = nullptr;
}

void invalidateFills(T *t) {
  // Taken by reference so that the null reaches the array; the next draw then starts without a
  // handle.
  for (ComplexFill_CacheHandle *&h : t->fillHandles) {
    ComplexFill_CacheHandle_invalidate(h);
    h = nullptr;
  }
}

void dropAll(T *t) {
  CacheMan_lock(t->ctx);
  decache(t);
  dropTexture(t);
  CacheMan_unlock(t->ctx);
}

// Lends the cached bitmaps to the fills without giving them away. They must outlive the draw,
// which is why renderBitmap holds a reference on the cache entry around it.
int claimBitmap(void *data, Wasp_Bitmap **source, int isAlpha) {
  T *t = (T *)data;
  *source = isAlpha ? t->mask : t->bitmap;
  return 0;
}

// The size reported to the image cache. A bitmap 100 rows high with a stride of -400 costs 100 *
// 400 + 32 = 40032; one that does not own its pixels counts 32, a missing one 0.
size_t cost(const Wasp_Bitmap *b) {
  if (b == nullptr) return 0;
  if (!b->ownsPixels) return 32;
  int32_t stride = b->stride < 0 ? -b->stride : b->stride;
  return (size_t)b->height * (size_t)stride + 32;
}

IUnidispDisplayable *contentDisplayable(T *t) {
  return (IUnidispDisplayable *)UnidispClient_queryInterface(t->content, iidUnidispDisplayable);
}

/* ---- rendering -------------------------------------------------------------------------------- */

// The client's transform in the screen's stored frame: the content's y-up
// frame turned with the screen.
Wasp_Transform drawingTransform(T *t, Wasp_Screen *screen) {
  // The client's matrix comes first and the screen's turn second; the other order would transform
  // along the turned axes.
  Wasp_Transform m = asWasp(&t->transform);
  Wasp_Transform_update(&m, Wasp_Rotate_getRotTxFromScreen(screen));
  return m;
}

// Draws the cached content as the box (0, 0, w, h) through m onto the
// screen, placed with its top-left corner at corner (display space).
int drawThrough(T *t, Wasp_Screen *screen, const Point *corner, const BoundingBox *clip, int32_t w, int32_t h,
                const Wasp_Transform *transform, int opacity) {
  Unidisp_WaspContext target2 = {};
  Unidisp_WaspContext_getDc(nullptr, &target2, screen, corner, clip, h);
  // The clip points into this very structure, so target2 must not be copied or moved while it is
  // in use.
  target2.clip = &target2.clipBox;
  // The path and both fills keep a pointer to this local copy, so it has to live until the figure
  // is drawn.
  Wasp_Transform m = *transform;
  Wasp_Path *path = nullptr;
  int err = Wasp_Path_create(&path, screen->colour.resolution);
  BoundingBox box = {0, 0, w, h};
  if (err == 0) err = Wasp_Path_box(path, &box);
  if (err == 0) {
    Wasp_Figure f = {};
    f.shapeKind = Wasp_FigureShape_Path;
    f.shape.path.path = path;
    f.shape.path.level = 3;
    f.shape.path.transform = &m;
    ComplexFill_TiledDesc fills[2] = {};
    // Entry 0 fills the colour and entry 1 the alpha. Both are prepared, but the second is used
    // only if there is a mask.
    for (int i = 0; i < 2; i++) {
      fills[i].handle = t->fillHandles[i];
      fills[i].claim = claimBitmap;
      fills[i].userData = t;
      fills[i].transform = &m;
      fills[i].owner = t->ctx;
      fills[i].flags = t->smooth ? 1 : 0;
      fills[i].clip = target2.clip;
    }
    f.colourKind = Wasp_FigureSource_Provider;
    f.colour.provider = {ComplexFill_BitmapTiled_create, ComplexFill_BitmapTiled_destroy, &fills[0]};
    // Declared out here because alphaEffects may point at them until the figure has been drawn.
    int16_t tint[2];
    Wasp_Effect link;
    const Wasp_Effect *alphaEffects = nullptr;
    // With a mask the opacity tints the mask's values. Without one it is the alpha itself, limited
    // to 0..255, so 300 draws as 255 and -5 as 0.
    if (t->mask != nullptr) {
      f.alphaKind = Wasp_FigureSource_Provider;
      f.alpha.provider = {ComplexFill_AlphaTiled_create, ComplexFill_AlphaTiled_destroy, &fills[1]};
      alphaEffects = Wasp_Effect_opacityTint(opacity, tint, &link);
    } else {
      f.alphaKind = Wasp_FigureSource_Constant;
      f.alpha.constant.format = Pixel_Format_g8;
      f.alpha.constant.value = (uint32_t)(opacity > 255 ? 255 : opacity < 0 ? 0 : opacity);
    }
    err = Wasp_Figure_display(&f, nullptr, alphaEffects, &target2);
    // Drawing may have made or replaced the handles. They are stored after a failed draw as well,
    // so that invalidateFills can still reach them.
    t->fillHandles[0] = fills[0].handle;
    t->fillHandles[1] = fills[1].handle;
  }
  Wasp_Path_destroy(path);

  return err;
}

int renderBitmap(T *t, IUnidispDisplayable *d, Unidisp_WaspContext *dc, Wasp_Screen *screen,
                 const BoundingBox *target, const BoundingBox *clip, int opacity, const Point *offset) {
  int32_t w = target->x1 - target->x0, h = target->y1 - target->y0;
  // The lock spans the test and the reference below when the bitmap is reused; without it the
  // cache could evict the bitmap in between.
  CacheMan_lock(t->ctx);
  // A capture of another size or offset is useless and goes. One that fits is touched, which marks
  // it as recently used.
  if (t->bitmap != nullptr &&
      (t->cacheWidth != w || t->cacheHeight != h || t->cacheOffset.x != offset->x || t->cacheOffset.y != offset->y))
    decache(t);
  else if (t->bitmap != nullptr)
    ImageCache_touchLocked(t->ctx, &t->entry);
  // Holds for a bitmap found in the cache; a new one may be turned away below.
  int cached = 1;
  if (t->bitmap == nullptr) {
    // The content draws itself during the snapshot, so the cache lock is given up first.
    CacheMan_unlock(t->ctx);
    // The handles were made for the bitmap that is now gone.
    invalidateFills(t);
    Wasp_Bitmap *colour = nullptr, *mask = nullptr;
    int transparent = IUnidispDisplayable_isTransparent(d);
    // Captured with rotation 0 and opacity 255. The screen's turn and the real opacity are applied
    // when drawing, so one capture serves them all.
    int err = Unidisp_snapshotDisplayable(t->ctx, dc, 0, screen->colour.format, screen->colour.resolution, offset,
                                          w, h, d, 255, &colour, transparent ? &mask : nullptr, 0);
    if (err != 0) return err;
    // Dropping a mask that makes no difference saves its memory and lets drawThrough use a
    // constant alpha.
    if (mask != nullptr && !Unidisp_isMaskNeeded(mask)) {
      Wasp_Bitmap_destroy(mask);
      mask = nullptr;
    }
    CacheMan_lock(t->ctx);
    // A snapshot may report success and still hand back no bitmap; that counts as out of memory.
    if (colour == nullptr) {
      Wasp_Bitmap_destroy(mask);
      CacheMan_unlock(t->ctx);
      return Error_OutOfMemory;
    }
    t->bitmap = colour;
    t->mask = mask;
    t->cacheWidth = w;
    t->cacheHeight = h;
    t->cacheOffset = *offset;
    ImageCache_clearEntry(&t->entry, evict);
    // If the cache does not take the entry, the bitmap still serves this one draw and is freed at
    // the end.
    cached = ImageCache_encacheLocked(t->ctx, &t->entry, cost(colour) + cost(mask));
  }
  // Keeps the bitmaps from being evicted while they are drawn without the lock.
  ImageCache_addReferenceLocked(t->ctx, &t->entry);
  CacheMan_unlock(t->ctx);

  // The target box as a path in the content's y-up frame (origin at its
  // bottom-left corner), drawn and filled through the transform; on a
  // side-by-side stereo screen once into each half-width eye.
  Wasp_Transform m = drawingTransform(t, screen);
  Point corner = {target->x0, target->y0};
  uint32_t mode = 0;
  Wasp_Screen *left = nullptr, *right = nullptr;
  Wasp_Screen_getStereo(screen, &mode, &left, &right);
  int err;
  if (mode == 10 && left != nullptr) {
    Wasp_Transform stereo;
    Wasp_Screen_getStereoTransform(screen, &stereo);
    // Applied last, after the client's matrix and the screen's turn.
    Wasp_Transform_update(&m, &stereo);
    Point eyeCorner;
    BoundingBox eyeClip;
    // Both eyes share this corner and clip. Without a clip the target box takes its place.
    Wasp_Screen_updateStereoOriginArea(mode, &corner, &eyeCorner, clip != nullptr ? clip : target, &eyeClip);
    err = drawThrough(t, left, &eyeCorner, &eyeClip, w, h, &m, opacity);
    // The second eye is skipped after an error in the first, but the halves are recombined in
    // either case.
    if (err == 0 && right != nullptr) err = drawThrough(t, right, &eyeCorner, &eyeClip, w, h, &m, opacity);
    Wasp_Screen_stereoRecombine(screen, clip != nullptr ? clip : target);
  } else {
    err = drawThrough(t, screen, &corner, clip, w, h, &m, opacity);
  }

  CacheMan_lock(t->ctx);
  // The reference goes first, then a bitmap the cache refused, both under one hold of the lock. A
  // failed draw does not discard a cached capture.
  ImageCache_removeReferenceLocked(t->ctx, &t->entry);
  if (!cached) freeBitmaps(t);
  CacheMan_unlock(t->ctx);
  return err;
}

// Renders the content into a new render-target texture of w x h (origin at
// the offset), kept in t->texture; leaves it null when no render target
// can be made. An error of the content's drawing is returned.
int renderIntoTarget(T *t, IUnidispDisplayable *d, Unidisp_WaspContext *dc, Wasp_Screen *screen, const Point *offset,
                     int32_t w, int32_t h) {
  Gpu_Texture *texture = Gpu_createRenderTargetTexture(w, h);
  // Not an error: the caller sees that t->texture is still null and falls back to a software
  // snapshot.
  if (texture == nullptr) return 0;
  Wasp_Screen *s = nullptr;
  int err = Wasp_Screen_create(t->ctx, &s, w, h, screen->colour.format, screen->colour.resolution,
                               screen->colour.pixels);
  if (err == 0) {
    // The target in use is remembered and put back before the error is looked at, so a failing
    // content does not leave later drawing going into the texture.
    Gpu_Texture *previous = Gpu_getRenderTargetTexture();
    Gpu_setRenderTarget(texture);
    Wasp_Screen_setUsingGpu(s, 1);
    // Parts that the content leaves undrawn would otherwise show whatever the new texture held.
    Gpu_clearScreen(0);
    BoundingBox whole = {0, 0, w, h};
    err = IUnidispDisplayable_render(d, dc, s, offset, &whole, &whole, nullptr, 255);
    Wasp_Screen_destroy(s);
    Gpu_setRenderTarget(previous);
  }
  // On failure the texture is destroyed here and t->texture stays null, so the client does not
  // keep a half-drawn capture.
  if (err != 0) {
    Gpu_destroyTexture(texture);
    return err;
  }
  t->texture = texture;
  return 0;
}

int renderGpu(T *t, IUnidispDisplayable *d, Unidisp_WaspContext *dc, Wasp_Screen *screen, const Point *origin,
              const BoundingBox *target, const BoundingBox *clip, int opacity, const Point *offset) {
  int32_t w = target->x1 - target->x0, h = target->y1 - target->y0;
  // Size and offset must match, and the GPU layer must still hold both objects, as it may have let
  // them go since the last frame.
  int valid = t->texture != nullptr && t->textureWidth == w && t->textureHeight == h &&
              t->textureOffset.x == offset->x &&
              t->textureOffset.y == offset->y && Gpu_isCachedTexture(t->texture) &&
              Gpu_isCachedVertexBuffer(t->vertexBuffer);
  int err = 0;
  if (!valid) {
    // Must come before the capture: the code below takes a non-null t->texture as proof that a
    // render target was filled.
    dropTexture(t);
    BoundingBox whole = {0, 0, w, h};
    Point o = *offset;
    // A content that draws itself on GPU screens is drawn into a render
    // target; any other is snapshotted in software.
    if (IUnidispDisplayable_getCapabilities(d) & 1) err = renderIntoTarget(t, d, dc, screen, &o, w, h);
    if (t->texture != nullptr) {
      // A render target is stored upside down.
      t->vertexBuffer = Gpu_createVertexBufferForTexture(t->texture, 0, 0, (float)w, (float)-h);
    } else if (err == 0) {
      // Reached for content without GPU drawing and also when no render target could be made, but
      // not after an error of the content.
      err = Unidisp_gpuSnapshot(t->ctx, d, dc, screen, &o, &whole, &whole, 0, &t->texture);
      if (t->texture != nullptr)
        t->vertexBuffer = Gpu_createVertexBufferForTexture(t->texture, 0, 0, (float)w, (float)h);
    }
    t->textureOffset = *offset;
    t->textureWidth = w;
    t->textureHeight = h;
    if (err != 0) return err;
    if (t->texture == nullptr || t->vertexBuffer == nullptr) return Error_OutOfMemory;
  }
  (void)origin;
  t->model.texture = t->texture;
  t->model.vertexBuffer = t->vertexBuffer;
  t->model.primitiveType = AlienPrimitiveType_TriangleStrip;
  // The texture is placed at the target's bottom-left corner (y up from the
  // screen's bottom edge) and turned about it by the transform.
  Wasp_Transform extra = asWasp(&t->transform);
  // Here the translation has to be 16.16 like the rest: 12 becomes 786432. The product is formed
  // in 64 bits, and it fits back into 32 for translations from -32768 to 32767.
  extra.tx = (int32_t)((int64_t)extra.tx * 65536);
  extra.ty = (int32_t)((int64_t)extra.ty * 65536);
  Unidisp_gpuSetupModel(screen, target, clip, opacity, &t->model, &extra);
  // With a model list the model is queued for whoever draws the list; without one it is drawn at
  // once, which first needs the clip and the camera set.
  DblList *list = dc != nullptr ? Wasp_Context_getModelList(dc) : nullptr;
  if (list != nullptr) {
    Gpu_appendModelToList(&t->model, list);
  } else {
    BoundingBox device;
    Wasp_Rotate_displayBoxToScreenUp(clip, &device, screen);
    Gpu_setBoundingBox(&device);
    Gpu_setStandard2dCameraTransform();
    Gpu_setEntireModel(&t->model);
    Gpu_drawModel(t->model.primitiveType);
  }
  return 0;
}

// A 2D transform (16.16 linear part, translation as given) as a row-vector
// 4 x 4 matrix.
void asMatrix(MatrixF *m, double a, double b, double c, double d, double tx, double ty) {
  MatrixF_setIdentityMatrix(m);
  m->m[0] = (float)a;
  m->m[1] = (float)b;
  m->m[4] = (float)c;
  m->m[5] = (float)d;
  // Points are row vectors, so the translation sits in the fourth row, and a product applies its
  // left matrix first.
  m->m[12] = (float)tx;
  m->m[13] = (float)ty;
}

// The content's own GPU models drawn through the transform: each turned
// about the content's bottom-left corner P (y up from the screen's bottom)
// and carried into the screen's rotation.
int renderDirect(T *t, Unidisp_WaspContext *dc, Wasp_Screen *screen, const Point *origin,
                 const BoundingBox *target, int opacity) {
  IUnidispGpu *g = (IUnidispGpu *)UnidispClient_queryInterface(t->content, iidUnidispGpu);
  // Content without a GPU interface draws nothing on this path, and that is not an error.
  if (g == nullptr) return 0;
  // The models are listed on an unturned screen with the viewer's width and height; the real
  // screen's turn is multiplied in afterwards.
  int32_t ws = Wasp_Screen_getRotWidth(screen), hs = Wasp_Screen_getRotHeight(screen);
  Wasp_Screen *flat = nullptr;
  int err = Wasp_Screen_create(t->ctx, &flat, ws, hs, screen->colour.format, screen->colour.resolution,
                               screen->colour.pixels);
  if (err != 0) return err;
  Wasp_Screen_setUsingGpu(flat, 1);
  DblList list = {};
  Unidisp_WaspContext local = {};
  Unidisp_WaspContext *ctxDc = dc != nullptr ? dc : &local;
  // A private list stands in while the content adds its models, so they do not end up
  // untransformed in the caller's list. The caller's list is put back straight after.
  DblList *saved = Wasp_Context_getModelList(ctxDc);
  Wasp_Context_setModelList(ctxDc, &list);
  // The answer says whether every model could be listed (1), not an error:
  // what was listed is drawn either way.
  IUnidispGpu_addModelsToList(g, ctxDc, flat, origin, target, 255, &list);
  Wasp_Context_setModelList(ctxDc, saved);
  Wasp_Screen_destroy(flat);

  // The content's bottom edge measured up from the screen's: height 480, origin y 100 and a
  // content 50 high give 480 - 100 - 50 = 330.
  double px = origin->x, py = hs - origin->y - (t->childExtent.y1 - t->childExtent.y0);
  MatrixF toP, turn, fromP, rotation;
  asMatrix(&toP, 1, 0, 0, 1, -px, -py);
  asMatrix(&turn, t->transform.a / 65536.0, t->transform.b / 65536.0, t->transform.c / 65536.0,
           t->transform.d / 65536.0, t->transform.tx, t->transform.ty);
  asMatrix(&fromP, 1, 0, 0, 1, px, py);
  // The screen's turn, as the display's own models are carried.
  int r = Wasp_Screen_getRotation(screen);
  double w = screen->colour.width, h = screen->colour.height;
  if (r == 1)
    asMatrix(&rotation, 0, 1, -1, 0, h, 0);
  else if (r == 2)
    asMatrix(&rotation, -1, 0, 0, -1, w, h);
  else if (r == -1)
    asMatrix(&rotation, 0, -1, 1, 0, w - h, h);
  else
    asMatrix(&rotation, 1, 0, 0, 1, 0, 0);
  MatrixF about, step;
  // The order matters: move P to the origin, apply the matrix, move back, and then turn with the
  // screen.
  MatrixF_multiplyMatrix(&toP, &turn, &step);
  MatrixF_multiplyMatrix(&step, &fromP, &about);
  MatrixF_multiplyMatrix(&about, &rotation, &step);
  about = step;
  // Stretches 0..255 to 0..256, so the division by 256 loses nothing at full opacity: 255 gives
  // 256 and an alpha of 200 stays 200. Opacity 128 gives 129, and 200 * 129 / 256 is 100.
  int scale = opacity + opacity / 128;
  for (DblList_Node *n = list.first; n != nullptr; n = n->next) {
    Gpu_Model *m = ((Gpu_ModelNode *)n)->model;
    uint32_t alpha = (m->colour & 0xFF) * (uint32_t)scale / 256;
    // The new alpha is put in before the colour is premultiplied with it.
    m->colour = Gpu_preMultiplyRGBA((m->colour & 0xFFFFFF00u) | alpha);
    MatrixF placed;
    // The model's own transform stays first, so it keeps its place within the content.
    MatrixF_multiplyMatrix((const MatrixF *)&m->transform, &about, &placed);
    memcpy(&m->transform, &placed, sizeof placed);
    Gpu_setEntireModel(m);
    Gpu_drawModel(m->primitiveType);
  }
  Gpu_clearModelList(&list);
  return 0;
}

int render(void *object, Unidisp_WaspContext *dc, Wasp_Screen *screen, const Point *origin,
           const BoundingBox *area, const BoundingBox *clip, const UnidispChange *change,
           int opacity) {
  T *t = (T *)object;
  IUnidispDisplayable *d = contentDisplayable(t);
  if (d == nullptr) return 0;
  const BoundingBox &e = t->childExtent;
  const Point &o = t->childOrigin;
  // Built from the remembered child box, since area is the transformed one. With childOrigin.x
  // 100, an extent from 90 to 190 and origin.x 20, the target runs from 10 to 110.
  BoundingBox target = {origin->x + e.x0 - o.x, origin->y + e.y0 - o.y, origin->x + e.x1 - o.x,
                        origin->y + e.y1 - o.y};
  // The child box is empty until the content has been added or moved, or a first matrix has
  // arrived; until then the content is drawn as it is.
  if (screen == nullptr || isEmpty(&target))
    return IUnidispDisplayable_render(d, dc, screen, origin, area, clip, change, opacity);
  // The origin as seen from the child box's top-left corner. It is part of what makes a capture
  // reusable, and a pan leaves it unchanged.
  Point offset = {o.x - e.x0, o.y - e.y0};
  // Keeps updateClientArea from dropping the captures in the middle of a draw.
  Pal_Thread_doMutexLock(&t->mutex);
  int err = !Wasp_Screen_getUsingGpu(screen)
                ? renderBitmap(t, d, dc, screen, &target, clip, opacity, &offset)
            : t->directGpuModels ? renderDirect(t, dc, screen, origin, &target, opacity)
                                 : renderGpu(t, d, dc, screen, origin, &target, clip, opacity, &offset);
  Pal_Thread_doMutexUnlock(&t->mutex);
  return err;
}

// A turned or slanted content leaves corners of its extent uncovered, so what lies behind must be
// drawn.
int isTransparent(void *) { return 1; }
// Bit 0 is the one renderGpu tests in its content: this client draws on GPU screens itself.
int getCapabilities(void *) { return 1; }

int hitTest(void *object, int x, int y, int flags, UnidispHitData *hits) {
  T *t = (T *)object;
  Wasp_Transform m = asWasp(&t->transform);
  // A singular transform squeezes the content to a line: nothing to hit.
  if (Wasp_Transform_determinant(&m) == 0) return 0;
  Wasp_Transform inverse;
  Wasp_Transform_inverse(&inverse, &m);
  inverse.ty = -inverse.ty;
  Point p = {x, y}, q;
  Wasp_Transform_transformPoint(&q, p, &inverse);
  IUnidispDisplayable *d = contentDisplayable(t);
  return d != nullptr ? IUnidispDisplayable_hitTest(d, q.x, q.y, flags, hits) : 0;
}

/* ---- manager client ----------------------------------------------------------------------------- */

int addClient(void *object, UnidispClient *client, int kind, UnidispClient *reference, int z, const Point *origin,
              const BoundingBox *area) {
  T *t = fromManClient(object);
  // The child's own box is kept before the manager is given the transformed one, because render
  // and getClientExtent work from it.
  t->childOrigin = *origin;
  t->childExtent = *area;
  BoundingBox e = UnidispEffectTransform_transformedExtent(&t->transform, origin, area);
  return manager(t) != nullptr ? UnidispManager_addClient(manager(t), client, kind, reference, z, origin, &e) : 0;
}

void moveClient(void *object, UnidispClient *, const Point *origin, const BoundingBox *area) {
  T *t = fromManClient(object);
  t->childOrigin = *origin;
  t->childExtent = *area;
  // The captures are kept: they depend on size and offset, which render compares, and not on the
  // position.
  moveToTransformedExtent(t);
}

void panClient(void *object, UnidispClient *, int dx, int dy) {
  T *t = fromManClient(object);
  // An empty box is not shifted. In other cases origin and box move together, so the offset stays
  // the same and the captures remain usable.
  if (!isEmpty(&t->childExtent)) {
    t->childOrigin.x += dx;
    t->childOrigin.y += dy;
    t->childExtent = {t->childExtent.x0 + dx, t->childExtent.y0 + dy, t->childExtent.x1 + dx,
                      t->childExtent.y1 + dy};
  }
  moveToTransformedExtent(t);
}

int getClientExtent(void *object, UnidispClient *client, Point *origin, BoundingBox *area) {
  T *t = fromManClient(object);
  // Until the first matrix the manager's answer is passed on. After that the manager holds the
  // transformed box, so the content is given the remembered one.
  if (!t->active)
    return manager(t) != nullptr ? UnidispManager_getClientExtent(manager(t), client, origin, area) : 0;
  // Callers that want the extent only pass no origin.
  if (origin != nullptr) *origin = t->childOrigin;
  if (area != nullptr) *area = t->childExtent;
  return 1;
}

void updateClientArea(void *object, UnidispClient *client, const BoundingBox *, const UnidispChange *change) {
  T *t = fromManClient(object);
  // The mutex is taken before the cache lock, in the same order as in render; the reverse order
  // could deadlock.
  Pal_Thread_doMutexLock(&t->mutex);
  dropAll(t);
  Pal_Thread_doMutexUnlock(&t->mutex);
  if (manager(t) != nullptr) UnidispManager_updateClientArea(manager(t), client, BoundingBox_getMax(), change);
}

/* ---- animatee ---------------------------------------------------------------------------------- */

int message(Animatee *animatee, uint32_t word, intptr_t value, int32_t size) {
  T *t = fromAnimatee(animatee);
  if (word == ((uint32_t)EffectTransform_Matrix | Animatee_Get)) {
    // The caller's buffer must have exactly the size of the matrix; any other request counts as
    // not handled.
    if (size != (int32_t)sizeof(EffectTransform_Matrix62) || value == 0) return 0;
    memcpy((void *)value, &t->transform, sizeof t->transform);
    return 1;
  }
  if (word != EffectTransform_Matrix) return 0;
  int ok = size == (int32_t)sizeof(EffectTransform_Matrix62) && value != 0;
  int changed = 0;
  if (ok && memcmp((const void *)value, &t->transform, sizeof t->transform) != 0) {
    memcpy(&t->transform, (const void *)value, sizeof t->transform);
    changed = 1;
  }
  // Runs once, at the first matrix that is not the identity. The child box must be read now,
  // because the move below replaces the manager's extent with the transformed one.
  if (!isIdentity(&t->transform) && !t->active) {
    Point o = {0, 0};
    BoundingBox e = {0, 0, 0, 0};
    if (manager(t) == nullptr || !UnidispManager_getClientExtent(manager(t), t->layered, &o, &e)) {
      // A failed call may have written part of its answer. With an empty box render shows the
      // plain content.
      o = {0, 0};
      e = {0, 0, 0, 0};
    }
    t->childOrigin = o;
    t->childExtent = e;
    if (manager(t) != nullptr) UnidispManager_updateClientTransparency(manager(t), t->layered);
    t->active = 1;
  }
  // A repeated matrix does nothing unless it is the identity. Since active is not cleared again,
  // each return to the identity moves the client back and repaints it.
  if (changed || (isIdentity(&t->transform) && t->active)) {
    moveToTransformedExtent(t);
    repaintAll(t);
  }
  return ok;
}

void *query(void *object, UnidispIid iid) {
  T *t = (T *)object;
  if (iid == iidUnidispRefMan) return &t->refMan;
  if (iid == iidUnidispDisplayable) return &t->displayable;
  if (iid == iidUnidispAnimatee) return &t->animatee;
  if (iid == iidUnidispManClient) return &t->manClient;
  return nullptr;
}

void destroy(void *object) {
  T *t = (T *)object;
  // Gives the manager the untransformed box back, as the control would otherwise keep the
  // transformed extent after this client is gone.
  if (t->active && manager(t) != nullptr)
    UnidispManager_moveClient(manager(t), t->layered, &t->childOrigin, &t->childExtent);
  // Must come before the record is freed: the cache entry lies inside it, and the image cache may
  // still point there.
  dropAll(t);
  invalidateFills(t);
  Pal_Thread_doMutexDestroy(&t->mutex);
  Pal_Mem_free(t);
}

} // namespace

BoundingBox UnidispEffectTransform_transformedExtent(const EffectTransform_Matrix62 *m, const Point *origin,
                                                     const BoundingBox *e) {
  BoundingBox out = {0, 0, 0, 0};
  // An empty box stays empty; the margin below would otherwise turn it into a small visible one.
  if (isEmpty(e)) return out;
  int32_t ox = origin->x, oy = origin->y, h = e->y1 - e->y0;
  // The corners are taken with y pointing up, which makes the bottom-left corner the fixed point
  // when the origin is the box's top-left. A 100 x 50 box at (0, 0) scaled by 2 gives x from 0 to
  // 200 and y from -50 to 50, so it grows up and to the right.
  Point corners[4] = {{e->x0 - ox, oy - e->y0},
                      {e->x1 - ox, oy - e->y0},
                      {e->x1 - ox, oy - e->y0 + h},
                      {e->x0 - ox, oy - e->y0 + h}};
  Wasp_Transform w = asWasp(m);
  Wasp_Transform_transformPoints(corners, 4, corners, &w);
  for (int i = 0; i < 4; i++) {
    int32_t x = e->x0 + corners[i].x, y = e->y1 - corners[i].y;
    // The first corner starts the box; starting from zeros would stretch it to (0, 0).
    if (i == 0) {
      out = {x, y, x, y};
      continue;
    }
    if (x < out.x0) out.x0 = x;
    if (x > out.x1) out.x1 = x;
    if (y < out.y0) out.y0 = y;
    if (y > out.y1) out.y1 = y;
  }
  // One pixel on each side leaves room for rounding and smoothed edges. The identity gets it too:
  // 0..100 becomes -1..101.
  out = {out.x0 - 1, out.y0 - 1, out.x1 + 1, out.y1 + 1};
  return out;
}

int UnidispEffectTransform_create(Kelda_Context *ctx, UnidispClient *layered, UnidispClient *content,
                                  int directGpuModels, UnidispClient *manager, UnidispClient **client) {
  if (client == nullptr) return Error_MissingArgument;
  *client = nullptr;
  T *t = (T *)Pal_Mem_calloc(1, sizeof *t);
  if (t == nullptr) return Error_OutOfMemory;
  int err = Pal_Thread_mutexInit(ctx, &t->mutex);
  if (err != 0) {
    Pal_Mem_free(t);
    return err;
  }
  t->ctx = ctx;
  t->layered = layered;
  t->content = content;
  // Zeroed memory would be a matrix that squeezes the content to a point, so the identity is set
  // explicitly.
  t->transform = Identity;
  t->directGpuModels = directGpuModels;
  t->smooth = 1;
  // Prepared before the client can be used, since destroy takes the entry out of the cache even if
  // nothing was drawn.
  ImageCache_clearEntry(&t->entry, evict);
  UnidispClient_initialise(&t->base, query, destroy);
  t->base.object = t;
  IUnidispRefMan_initialise(&t->refMan, manager);
  IUnidispDisplayable_defaultInit(&t->displayable, t, render, 1);
  // Replaces defaults that the call above has filled in; the same holds for the manager client's
  // entries further down.
  t->displayable.isTransparent = isTransparent;
  t->displayable.hitTest = hitTest;
  t->displayable.getCapabilities = getCapabilities;
  IUnidispManClient_indirectInit(&t->manClient, &t->refMan.manager);
  t->manClient.addClient = addClient;
  t->manClient.moveClient = moveClient;
  t->manClient.panClient = panClient;
  t->manClient.getClientExtent = getClientExtent;
  t->manClient.updateClientArea = updateClientArea;
  // The empty callback leaves the memory alone, because the animatee is freed together with the
  // client record.
  Animatee_initialise(&t->animatee, nullptr, message, [](Animatee *) {});
  t->animatee.refCount = 0;
  *client = &t->base;
  return 0;
}
