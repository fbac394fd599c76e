// The 3D effect display client.
#include "ui/animation/effects/effect_3d.h"

#include <stddef.h>
#include <string.h>

#include "libraries/display/snapshot.h"
#include "libraries/gpu/fx_object.h"
#include "libraries/pixelcores/fxcore.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/cacheman.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/rasteriser/wasp_rotate.h"
#include "libraries/strings/containers/intrusive_lists.h"

// Shows a child client as a flat picture turned in space, with perspective and an optional
// mirrored strip below it. Animatee messages set distance, reflection, pivot and matrix; these
// feed the plane matrix shared by software drawing, hit testing and the extent reported to the
// manager. Software screens draw the child into a cached buffer and then draw that buffer as one
// textured quad, while GPU screens collect the child's models and place them through a camera.
// Calls from the child's side come in through the manager-client functions, which store the
// untransformed origin and extent and pass the transformed box on. The first transform message
// must come before that stored geometry is relied on.
typedef UnidispEffect3D E;

namespace {

// One in 16.16 fixed point, the unit of the Matrix and Vector entries here.
const int32_t One = 0x10000;

E *fromAnimatee(Animatee *a) { return (E *)((char *)a - offsetof(E, animatee)); }
// The manager-client callbacks receive the address of refMan.manager, because
// UnidispEffect3D_create hands that address to IUnidispManClient_indirectInit; so this offset is
// subtracted, not that of manClient.
E *fromManClient(void *object) { return (E *)((char *)object - offsetof(E, refMan.manager)); }
E *fromEntry(ImageCache_Entry *en) { return (E *)((char *)en - offsetof(E, entry)); }
UnidispClient *manager(E *e) { return e->refMan.manager; }

// x1 and y1 are exclusive, so equal edges count as empty, as do reversed ones.
bool isEmpty(const BoundingBox *b) { return b->x0 >= b->x1 || b->y0 >= b->y1; }
// An empty extent gives 0, never a negative size, so callers can scale and multiply the result
// directly.
int32_t width(const E *e) { return isEmpty(&e->extent) ? 0 : e->extent.x1 - e->extent.x0; }
int32_t height(const E *e) { return isEmpty(&e->extent) ? 0 : e->extent.y1 - e->extent.y0; }

// Null when the child offers no displayable; callers test for that and then draw or hit nothing.
IUnidispDisplayable *childDisplayable(E *e) {
  return (IUnidispDisplayable *)UnidispClient_queryInterface(e->child, iidUnidispDisplayable);
}

// x and y are 16.16. The move sits in the fourth row because vectors are multiplied from the left,
// so in a product the left matrix is applied first.
void translation(Matrix *m, int32_t x, int32_t y) {
  Matrix_setIdentityMatrix(m);
  m->m[12] = x;
  m->m[13] = y;
}

// Caller holds CacheMan_lock (or owns the buffers alone).
void destroyBuffers(E *e) {
  // Torn down in the reverse of the order makeBuffers built them, as each object was made from the
  // ones after it. The null screen left behind is what tells renderSoftware that it has to build
  // new buffers.
  FXCore3D_destroyObj(e->quad);
  FXCore_FXBuffer_destroy(e->fxBuffer);
  Wasp_Screen_destroy(e->screen);
  Wasp_Bitmap_destroy(e->colour);
  Wasp_Bitmap_destroy(e->alpha);
  e->quad = nullptr;
  e->fxBuffer = nullptr;
  e->screen = nullptr;
  e->colour = nullptr;
  e->alpha = nullptr;
}

void evict(Kelda_Context *, ImageCache_Entry *entry) { destroyBuffers(fromEntry(entry)); }

// Taking the entry out of the cache and freeing the buffers happen under one lock, so an eviction
// cannot come between the two.
void discardBuffers(E *e) {
  CacheMan_lock(e->ctx);
  ImageCache_decacheLocked(e->ctx, &e->entry);
  destroyBuffers(e);
  CacheMan_unlock(e->ctx);
}

void rebuildCombined(E *e) {
  Matrix p;
  Matrix_setIdentityMatrix(&p);
  // Distances below 4 raw units would divide by zero: no perspective then.
  int32_t quarter = e->distance / 4;
  // Gives 1/distance in 16.16, which makes w grow with z. The exact numerator 2^32 does not fit in
  // 32 bits, so both sides are divided by 4: for a distance of 100.0 (0x640000) quarter is 1638400
  // and the entry 655, about 0.01.
  if (quarter != 0) p.m[11] = (int32_t)(0x40000000 / quarter);
  // The transform comes first, so that the perspective term sees the z of the turned plane.
  Matrix_multiplyMatrix(&e->transform, &p, &e->combined);
}

// Must follow every change that moves the drawn shape. The origin goes to the manager as it is;
// only the box is the transformed one.
void report(E *e) {
  if (manager(e) == nullptr) return;
  BoundingBox t = UnidispEffect3D_transformedExtent(e);
  UnidispManager_moveClient(manager(e), e->owner, &e->origin, &t);
}

// Decides what a new geometry invalidates. What counts is the size and the origin's offset from
// the top-left corner, not the position: moving extent (10, 20, 110, 70) with origin (10, 20) to
// (30, 20, 130, 70) with origin (30, 20) leaves 100 x 50 and offset (0, 0), so buffers and child
// model are kept.
void setExtentAndOrigin(E *e, const BoundingBox *extent, const Point *origin) {
  bool oldEmpty = isEmpty(&e->extent), newEmpty = isEmpty(extent);
  int32_t ow = oldEmpty ? 0 : e->extent.x1 - e->extent.x0, oh = oldEmpty ? 0 : e->extent.y1 - e->extent.y0;
  int32_t nw = newEmpty ? 0 : extent->x1 - extent->x0, nh = newEmpty ? 0 : extent->y1 - extent->y0;
  Point oo = oldEmpty ? Point{0, 0} : Point{e->origin.x - e->extent.x0, e->origin.y - e->extent.y0};
  Point no = newEmpty ? Point{0, 0} : Point{origin->x - extent->x0, origin->y - extent->y0};
  if (ow != nw || oh != nh) discardBuffers(e);
  // With the same size but another offset the buffer still fits, yet the child's content shifts
  // inside it, so all of it is redrawn. After a size change makeBuffers marks everything dirty
  // itself.
  if (oo.x != no.x || oo.y != no.y) e->dirty = {0, 0, nw, nh};
  if (ow != nw || oh != nh || oo.x != no.x || oo.y != no.y) e->childModelValid = 0;
  e->origin = *origin;
  e->extent = *extent;
}

/* ---- software drawing ------------------------------------------------------------------ */

int32_t reflectionRows(int32_t w, int32_t h) { return h < 2 * w / 3 ? h : 2 * w / 3; }

// Builds buffers, screen, FX buffer and quad for the current extent.
int makeBuffers(E *e, Wasp_Screen *target, int transparent) {
  int32_t w = width(e), h = height(e);
  // The reflection's gap and rows are part of the buffer, so one quad draws both. For 300 x 250
  // the gap is 10 and the rows min(250, 200) = 200, which makes 460 rows.
  int32_t bh = e->reflection ? h + w / 30 + reflectionRows(w, h) : h;
  int err = Wasp_Bitmap_create(&e->colour, w, bh, target->colour.format, target->colour.resolution);
  // The fade of the reflection lives in the alpha bitmap, so even an opaque child needs one when
  // it is reflected.
  if (!err && (transparent || e->reflection))
    err = Wasp_Bitmap_create(&e->alpha, w, bh, Pixel_Format_g8, target->colour.resolution);
  if (!err)
    err = e->alpha ? Wasp_Screen_createBitmapAlpha(e->ctx, &e->screen, e->colour, e->alpha)
                   : Wasp_Screen_createBitmap(e->ctx, &e->screen, e->colour);
  if (!err) {
    Wasp_Screen_clearAlpha(e->screen, Pixel_Format_r8g8b8x8, 0, 0);
    e->fxBuffer = Fx_Util_fxBufFromScreen(e->screen);
    if (e->fxBuffer == nullptr) err = Error_OutOfMemory;
  }
  if (!err) {
    // The plane is y-up with the picture's top-left corner at the origin, so the picture lies at
    // negative y, while the texture mapping counts rows downwards from 0.
    Vector corners[4] = {{0, 0, 0, One}, {w << 16, 0, 0, One}, {w << 16, -(bh << 16), 0, One}, {0, -(bh << 16), 0, One}};
    int32_t mapping[8] = {0, 0, w, 0, w, bh, 0, bh};
    if (!FXCore3D_createQuad(&e->quad, corners, mapping, nullptr, e->fxBuffer, 4, FXCORE3D_STYLE_TEXTURED))
      err = Error_OutOfMemory;
    else {
      // The fourth byte is replaced by the opacity in renderSoftware before the quad is drawn.
      e->quad->colour[0] = e->quad->colour[1] = e->quad->colour[2] = 0;
      e->quad->colour[3] = 0xFF;
    }
  }
  // A failure at any step above ends here, so the caller finds either a complete set of buffers or
  // none.
  if (err) {
    destroyBuffers(e);
    return err;
  }
  // Covers the picture alone; the rows below it are filled by buildReflection, never by the child.
  e->dirty = {0, 0, w, h};
  e->reflectionDirty = 1;
  return 0;
}

// The last g rows of the image mirrored below a gap, fading out downwards.
void buildReflection(E *e) {
  // When g is 0, as for a width of 1, the mirroring loop does not run, so the division by g is
  // never reached.
  int32_t w = width(e), h = height(e), g = reflectionRows(w, h), gap = w / 30;
  Wasp_Bitmap *c = e->colour, *a = e->alpha;
  size_t rowBytes = (size_t)w * (size_t)Pixel_getSize(c->format);
  // The child's drawing is clipped to the picture, so the gap rows have to be cleared here.
  for (int32_t y = h; y < h + gap; y++) {
    memset(Wasp_Bitmap_pixelAt(c, 0, y), 0, rowBytes);
    if (a) memset(Wasp_Bitmap_pixelAt(a, 0, y), 0, (size_t)w);
  }
  for (int32_t i = 0; i < g; i++) {
    // Row h - 1 is mirrored first, right below the gap. With h = 250, gap = 10 and g = 200, row
    // 249 goes to row 260 and row 50 to row 459.
    int32_t from = h - 1 - i, to = h + gap + i;
    memcpy(Wasp_Bitmap_pixelAt(c, 0, to), Wasp_Bitmap_pixelAt(c, 0, from), rowBytes);
    if (a == nullptr) continue;
    // Falls linearly from the reflection's strength: with strength 128 and g = 200 it is 128 at i
    // = 0, 64 at i = 100 and 0 at i = 199. It scales the alpha copy; the colour rows are copied as
    // they are.
    uint32_t fade = (uint32_t)e->reflection * (uint32_t)(g - i) / (uint32_t)g;
    const uint8_t *sa = Wasp_Bitmap_pixelAt(a, 0, from);
    uint8_t *da = Wasp_Bitmap_pixelAt(a, 0, to);
    for (int32_t x = 0; x < w; x++) da[x] = (uint8_t)(sa[x] * fade / 255);
  }
  e->reflectionDirty = 0;
}

int renderSoftware(E *e, Unidisp_WaspContext *, Wasp_Screen *screen, const Point *origin, const BoundingBox *clip,
                   int opacity) {
  if (isEmpty(&e->extent)) return 0;
  IUnidispDisplayable *d = childDisplayable(e);
  if (d == nullptr) return 0;
  int32_t w = width(e), h = height(e);
  CacheMan_lock(e->ctx);
  // The test for buffers and the taking of the reference share one lock; otherwise the entry could
  // be evicted between them and the drawing below would use freed bitmaps.
  int referenced = e->screen != nullptr;
  if (referenced) ImageCache_addReferenceLocked(e->ctx, &e->entry);
  CacheMan_unlock(e->ctx);
  int made = 0, err = 0;
  if (!referenced) {
    err = makeBuffers(e, screen, IUnidispDisplayable_isTransparent(d));
    // Returning directly is fine here: no reference is held and makeBuffers has already freed what
    // it made. Buffers it did make stay out of the cache, and so out of reach of eviction, until
    // the end of this function.
    if (err) return err;
    made = 1;
  }
  // The child renders with the entry referenced (so not evicted) and
  // without the cache lock.
  if (!isEmpty(&e->dirty)) {
    // Dirty boxes are joined from the child's reports and may reach outside the picture, so they
    // are cut to it before drawing.
    BoundingBox whole = {0, 0, w, h};
    BoundingBox_intersect(&e->dirty, &whole);
    if (!isEmpty(&e->dirty)) {
      // A transparent child does not cover what it drew before, so the old pixels are cleared
      // first. Without an alpha bitmap the child is opaque and overwrites them.
      if (e->alpha) {
        BoundingBox up;
        Wasp_Rotate_displayBoxToScreenUp(&e->dirty, &up, e->screen);
        Wasp_Screen_clearRect(e->screen, Pixel_Format_r8g8b8x8, 0, 0, &up);
      }
      // The buffer is kept from frame to frame, so the child draws complete
      // now: a child that stood a placeholder in for a later high-quality
      // pass would post that pass as a change, which only marks the buffer
      // dirty again and brings the placeholder back, frame after frame.
      Unidisp_WaspContext dc = {};
      Unidisp_WaspContext_setSuppressFuzzyRedraw(&dc, 1);
      // The buffer starts at the extent's top-left corner, so the child's origin is given relative
      // to that corner.
      Point o = {e->origin.x - e->extent.x0, e->origin.y - e->extent.y0};
      err = IUnidispDisplayable_render(d, &dc, e->screen, &o, &whole, &e->dirty, nullptr, 255);
    }
    if (!err) {
      e->dirty = {0, 0, 0, 0};
      // The FX buffer's pixels have changed under it, so any texture made from them must be
      // renewed; the mirrored rows are out of date for the same reason.
      e->fxBuffer->flags |= FXBUFFER_GPU_TEXTURE_STALE;
      e->reflectionDirty = 1;
    }
  }
  if (!err && e->reflection && e->reflectionDirty) buildReflection(e);
  if (!err) {
    e->quad->colour[3] = (uint8_t)(opacity > 255 ? 255 : opacity < 0 ? 0 : opacity);
    // The whole mapping, perspective included, is in the plane matrix, so it serves as the view
    // and the projection stays the identity.
    UnidispEffect3D_planeMatrix(e, &e->camera->view);
    Matrix_setIdentityMatrix(&e->camera->projection);
    // Screen matrix: y flipped, then the display point (origin x + x,
    // origin y - y) carried onto the target as stored (row down) in
    // whatever turn it has: the pixels at (0, 0), (1, 0) and (0, 1) of the
    // display give the steps, their centres the half pixel.
    BoundingBox unit[3] = {{0, 0, 1, 1}, {1, 0, 2, 1}, {0, 1, 1, 2}}, u[3];
    for (int i = 0; i < 3; i++) Wasp_Rotate_unrotateBoxInScreen(&unit[i], &u[i], screen, 1);
    int32_t ex = u[1].x0 - u[0].x0, ey = u[1].y0 - u[0].y0, fx = u[2].x0 - u[0].x0, fy = u[2].y0 - u[0].y0;
    int32_t ox2 = 2 * origin->x - 1, oy2 = 2 * origin->y - 1; // twice (origin - half a pixel)
    Matrix flip, place;
    Matrix_setIdentityMatrix(&flip);
    flip.m[5] = -One;
    Matrix_setIdentityMatrix(&place);
    place.m[0] = ex * One;
    place.m[1] = ey * One;
    place.m[4] = fx * One;
    place.m[5] = fy * One;
    // Where the display's x or y runs backwards on the target, the FX
    // core's pixels land one further on: the move is one pixel more there.
    int32_t backX = (ex < 0) + (fx < 0), backY = (ey < 0) + (fy < 0);
    // The sums count half pixels, hence the shift by 15 and not 16. If the target leaves the unit
    // boxes unchanged and origin x is 40, this is (0 + 1 + 79) << 15, which is 40.0 in 16.16.
    place.m[12] = (u[0].x0 + u[0].x1 + ox2 * ex + oy2 * fx + 2 * backX) << 15;
    place.m[13] = (u[0].y0 + u[0].y1 + ox2 * ey + oy2 * fy + 2 * backY) << 15;
    // The flip is the left factor, so y is turned downwards before the steps and the move of the
    // target are applied.
    Matrix_multiplyMatrix(&flip, &place, &e->camera->viewport);
    BoundingBox pc;
    Wasp_Rotate_unrotateBoxInScreen(clip, &pc, screen, 1);
    FXBuffer *target = Fx_Util_fxBufFromScreen(screen);
    if (target == nullptr) {
      err = Error_OutOfMemory;
    } else {
      // The core is kept for the life of the effect, so its flags are put back after the draw. The
      // blend factors are not, as each branch that turns blending on sets both.
      uint32_t saved = e->core->flags;
      if (e->alpha) {
        e->core->flags |= FXCORE_BLEND;
        e->core->srcBlend = 5;
        e->core->dstBlend = 5;
      } else if (screen->alpha.pixels != nullptr) {
        e->core->flags |= FXCORE_BLEND;
        e->core->srcBlend = 1;
        e->core->dstBlend = 0;
      } else {
        e->core->flags &= ~(uint32_t)FXCORE_BLEND;
      }
      FXCore3D_drawObjAA(e->core, target, e->quad, e->camera, nullptr, &pc);
      e->core->flags = saved;
      FXCore_FXBuffer_destroy(target);
    }
  }
  CacheMan_lock(e->ctx);
  if (referenced) {
    ImageCache_touchLocked(e->ctx, &e->entry);
    ImageCache_removeReferenceLocked(e->ctx, &e->entry);
  }
  if (made) {
    // The bytes of both bitmaps plus 32 for each. With 460 rows, a colour stride of 1200 and an
    // alpha stride of 300 it comes to 552032 + 138032 = 690064.
    size_t cost = (size_t)e->colour->stride * (size_t)e->colour->height + 32;
    if (e->alpha) cost += (size_t)e->alpha->stride * (size_t)e->alpha->height + 32;
    ImageCache_clearEntry(&e->entry, evict);
    // If the cache refuses the entry, the picture has still been drawn and err stays 0; the
    // buffers are simply built again for the next draw.
    if (err || !ImageCache_encacheLocked(e->ctx, &e->entry, cost)) destroyBuffers(e);
  } else if (err) {
    // A failed draw on cached buffers drops them, so the next draw starts from new ones with
    // everything dirty.
    ImageCache_decacheLocked(e->ctx, &e->entry);
    destroyBuffers(e);
  }
  CacheMan_unlock(e->ctx);
  return err;
}

/* ---- GPU drawing ----------------------------------------------------------------------- */

MatrixF floatMatrix(const Matrix *m) {
  MatrixF f;
  MatrixF_setFromFixedPoint(&f, m);
  return f;
}

MatrixF floatTranslation(float x, float y) {
  MatrixF m;
  MatrixF_setIdentityMatrix(&m);
  m.m[12] = x;
  m.m[13] = y;
  return m;
}

// Applies a first and then b, as the fixed-point products do.
MatrixF times(const MatrixF &a, const MatrixF &b) {
  MatrixF out;
  MatrixF_multiplyMatrix(&a, &b, &out);
  return out;
}

// The reflection's overlay: black over the mirrored strip, letting the
// reflection's strength through at its top and nothing g rows lower.
void rebuildOverlay(E *e) {
  // The old buffer goes first, so if creation fails below, the overlay is null and renderGpu
  // leaves it out.
  Gpu_destroyVertexBuffer(e->overlay.vertexBuffer);
  e->overlay.vertexBuffer = nullptr;
  float w = (float)width(e), h = (float)height(e), g = (float)reflectionRows(width(e), height(e));
  float gap = (float)(width(e) / 30);
  struct Vertex {
    float x, y, z;
    uint8_t rgba[4];
  };
  // The overlay hides what the reflection must not show: strength 128 gives an alpha of 127 at the
  // top, so about half of the mirrored picture shows through.
  uint8_t top = (uint8_t)(255 - e->reflection);
  // Two bands in one strip, listed from the bottom up. For 300 x 250 the band from y = -510 to
  // -460 is solid black, hiding mirrored rows beyond g, and the one from -460 to -260 fades to the
  // top alpha. When g equals h the solid band has no height.
  Vertex v[6] = {{0, -2 * h - gap, 0, {0, 0, 0, 255}},   {w, -2 * h - gap, 0, {0, 0, 0, 255}},
                 {0, -h - gap - g, 0, {0, 0, 0, 255}},   {w, -h - gap - g, 0, {0, 0, 0, 255}},
                 {0, -h - gap, 0, {0, 0, 0, top}},       {w, -h - gap, 0, {0, 0, 0, top}}};
  e->overlay.vertexBuffer = Gpu_createVertexBuffer(AlienVertexFormat_XYZ | AlienVertexFormat_DiffuseCol, 6,
                                                   (int)sizeof v, v, nullptr);
  MatrixF_setIdentityMatrix((MatrixF *)&e->overlay.transform);
  e->overlay.texture = nullptr;
  e->overlay.colour = 0xFFFFFFFF;
  e->overlay.primitiveType = AlienPrimitiveType_TriangleStrip;
  // Stays set when creation failed, so the next frame tries again.
  if (e->overlay.vertexBuffer != nullptr) e->reflectionDirty = 0;
}

void dropGpuModels(E *e) {
  Gpu_destroyVertexBuffer(e->overlay.vertexBuffer);
  e->overlay.vertexBuffer = nullptr;
  Gpu_destroyTexture(e->childModel.texture);
  Gpu_destroyVertexBuffer(e->childModel.vertexBuffer);
  e->childModel.texture = nullptr;
  e->childModel.vertexBuffer = nullptr;
  e->childModelValid = 0;
}

// Collects the child's models as it would draw at the top-left corner of a
// flat GPU screen of rw x rh: its own, or one of its snapshot.
int collectChildModels(E *e, Unidisp_WaspContext *dc, Wasp_Screen *target, int32_t rw, int32_t rh, DblList *list) {
  Wasp_Screen *flat = nullptr;
  int err = Wasp_Screen_create(e->ctx, &flat, rw, rh, target->colour.format, target->colour.resolution,
                               target->colour.pixels);
  if (err != 0) return err;
  Wasp_Screen_setUsingGpu(flat, 1);
  // The context belongs to the caller, so its own model list is put back once the child's models
  // are collected.
  DblList *saved = Wasp_Context_getModelList(dc);
  Wasp_Context_setModelList(dc, list);
  Point o = {e->origin.x - e->extent.x0, e->origin.y - e->extent.y0};
  BoundingBox box = {0, 0, width(e), height(e)};
  // Clients that have no models answer 0 as failing ones do: either way a
  // child that added none is drawn from its snapshot.
  IUnidispGpu *g = (IUnidispGpu *)UnidispClient_queryInterface(e->child, iidUnidispGpu);
  if (g != nullptr) IUnidispGpu_addModelsToList(g, dc, flat, &o, &box, 255, list);
  IUnidispDisplayable *d = childDisplayable(e);
  if (list->first == nullptr && d != nullptr)
    err = Unidisp_gpuRenderModel(e->ctx, &e->childModel, &e->childModelValid, d, dc, flat, &o, &box, &box, 255);
  Wasp_Context_setModelList(dc, saved);
  Wasp_Screen_destroy(flat);
  return err;
}

int renderGpu(E *e, Unidisp_WaspContext *dc, Wasp_Screen *screen, const Point *origin, const BoundingBox *clip,
              int opacity) {
  if (isEmpty(&e->extent)) return 0;
  int32_t w = width(e), h = height(e), gap = w / 30;
  // A vertex buffer that is no longer cached is rebuilt too, even if the reflection itself has not
  // changed.
  if (e->reflection && (e->reflectionDirty || !Gpu_isCachedVertexBuffer(e->overlay.vertexBuffer))) rebuildOverlay(e);
  int32_t rw = Wasp_Screen_getRotWidth(screen), rh = Wasp_Screen_getRotHeight(screen);
  DblList list = {};
  Unidisp_WaspContext local = {};
  int err = collectChildModels(e, dc != nullptr ? dc : &local, screen, rw, rh, &list);
  if (err == 0 && list.first != nullptr) {
    // The camera looks from (0, 0, -d) along +z, y up; its projection
    // shows the plane z = 0 at one pixel per unit over a viewport of 2 rw
    // by 2 (rh - top) centred on the pivot.
    float d = (float)(e->distance > One ? e->distance : One) / 65536.0f;
    // At least 1, since the projection divides by it and the viewport height is made from it.
    int32_t top = e->extent.y0, halfHeight = rh - top > 1 ? rh - top : 1;
    float nearZ = 1.0f, farZ = 10000.0f, q = farZ / (farZ - nearZ);
    MatrixF projection;
    MatrixF_setIdentityMatrix(&projection);
    // The plane z = 0 is seen at w = d, so d cancels out: with rw = 1920, x = 480 gives 480 / 1920
    // = 0.25 of a half viewport 1920 pixels wide, which is 480 pixels again.
    projection.m[0] = d / (float)rw;
    projection.m[5] = d / (float)halfHeight;
    projection.m[10] = q;
    projection.m[11] = 1;
    // Together with m[10] this maps depth nearZ to 0 and farZ to 1 after the division by w.
    projection.m[14] = -q * nearZ;
    projection.m[15] = 0;
    MatrixF view = floatTranslation(0, 0);
    // Pushes the plane d away from the eye. The size then follows d / (z + d), which equals the
    // software path's 1 / (1 + z / d).
    view.m[14] = d;
    int r = Wasp_Screen_getRotation(screen);
    MatrixF turn;
    MatrixF_setZRotationMatrix(&turn, (float)(r == 1 ? 270 : r == 2 ? 180 : r == -1 ? 90 : 0));
    MatrixF camera = times(projection, turn);
    Point centre = *origin;
    // For alignment 0 the software path moves the pivot back inside the plane matrix; here the
    // viewport is centred on the picture's middle instead. Extent (10, 20, 110, 70) with both
    // origins at (10, 20) gives (60, 45).
    if (e->alignment == 0)
      centre = {origin->x + (e->extent.x0 + e->extent.x1) / 2 - e->origin.x,
                origin->y + (e->extent.y0 + e->extent.y1) / 2 - e->origin.y};
    int32_t cx = 0, cy = 0;
    Wasp_Rotate_displayPointToScreenUp(centre.x, centre.y, &cx, &cy, screen);
    // The turn is applied after the projection, so on a screen turned by a quarter the viewport's
    // width and height change places.
    int odd = r == 1 || r == -1;
    int32_t vw = odd ? halfHeight : rw, vh = odd ? rw : halfHeight;
    BoundingBox device;
    Wasp_Rotate_displayBoxToScreenUp(clip, &device, screen);
    // The viewport is centred on the pivot and can reach beyond the screen, so the clip is set
    // separately as a device box.
    Gpu_setBoundingBox(&device);
    Gpu_setViewport(cx - vw, cy - vh, (unsigned)(2 * vw), (unsigned)(2 * vh));
    Gpu_setCameraTransformF(&camera);
    Matrix plane;
    UnidispEffect3D_gpuPlaneMatrix(e, &plane);
    MatrixF toView = times(floatMatrix(&plane), view);
    // The child's models have y running up to rh at the top edge; this moves their top-left corner
    // to the plane's origin, where the plane matrix expects it.
    MatrixF down = floatTranslation(0, (float)-rh);
    // Brings the picture's bottom edge to y = 0, flips it, then lowers it by h + gap. The bottom
    // edge ends at -(h + gap) and the top edge at -(2h + gap), the span the overlay covers.
    MatrixF mirror = times(times(floatTranslation(0, (float)(h - rh)), [] {
                             MatrixF m;
                             MatrixF_setIdentityMatrix(&m);
                             m.m[5] = -1;
                             return m;
                           }()),
                           floatTranslation(0, (float)-(h + gap)));
    uint32_t scale = (uint32_t)(opacity < 0 ? 0 : opacity > 255 ? 255 : opacity);
    for (int pass = 0; pass < (e->reflection ? 2 : 1); pass++)
      for (DblList_Node *n = list.first; n != nullptr; n = n->next) {
        // Works on a copy, because the second pass needs the model's own transform again.
        Gpu_Model m = *((Gpu_ModelNode *)n)->model;
        MatrixF own;
        memcpy(&own, &m.transform, sizeof own);
        MatrixF placed = times(times(own, pass == 0 ? down : mirror), toView);
        memcpy(&m.transform, &placed, sizeof placed);
        // The colour is premultiplied: every byte takes the opacity.
        uint32_t c = 0;
        // An opacity of 128 turns 0xFFFFFFFF into 0x80808080.
        for (int s = 0; s < 32; s += 8) c |= ((m.colour >> s & 0xFF) * scale / 255) << s;
        m.colour = c;
        Gpu_setEntireModel(&m);
        Gpu_drawModel(m.primitiveType);
      }
    // Drawn after both passes so that it darkens the mirrored models. Its vertices are already in
    // plane coordinates, so it takes toView without down or mirror.
    if (e->reflection && e->overlay.vertexBuffer != nullptr) {
      Gpu_Model m = e->overlay;
      memcpy(&m.transform, &toView, sizeof toView);
      Gpu_setEntireModel(&m);
      Gpu_drawModel(m.primitiveType);
    }
    Gpu_setEntireModel(nullptr);
  }
  // Runs also after an error or with nothing drawn, so models already collected are released on
  // each path.
  Gpu_clearModelList(&list);
  return err;
}

/* ---- displayable ----------------------------------------------------------------------- */

int render(void *object, Unidisp_WaspContext *dc, Wasp_Screen *screen, const Point *origin, const BoundingBox *,
           const BoundingBox *clip, const UnidispChange *, int opacity) {
  E *e = (E *)object;
  if (screen == nullptr || isEmpty(&e->extent)) return 0;
  if (Wasp_Screen_getUsingGpu(screen)) return renderGpu(e, dc, screen, origin, clip, opacity);
  return renderSoftware(e, dc, screen, origin, clip, opacity);
}

// The turned picture does not fill its bounding box, so what lies behind must be drawn even when
// the child is opaque.
int isTransparent(void *) { return 1; }
int getCapabilities(void *) { return 1; }

int hitTest(void *object, int x, int y, int flags, UnidispHitData *hits) {
  E *e = (E *)object;
  if (isEmpty(&e->extent)) return 0;
  Matrix m;
  UnidispEffect3D_planeMatrix(e, &m);
  // The projection takes 16.16 screen points: a pointer beyond what they can
  // hold lies outside any plane the effect can draw.
  if (x < -0x7fff || x > 0x7fff || y < -0x7fff || y > 0x7fff) return 0;
  int32_t u = 0, v = 0;
  // Takes the pointer back through the perspective to a 16.16 point on the plane; y is negated
  // because the plane is y-up. It answers 0 when there is no such point.
  if (!Matrix_inverseProjection(&m, x * One, -(y * One), &u, &v)) return 0;
  // 64 bits, since a size of 32768 or more times One no longer fits in 32.
  int64_t w = (int64_t)width(e) * One, h = (int64_t)height(e) * One;
  // The picture ends at v = -h, so a pointer over the reflection hits nothing.
  if (u < 0 || u > w || v < -h || v > 0) return 0;
  IUnidispDisplayable *d = childDisplayable(e);
  return d != nullptr ? IUnidispDisplayable_hitTest(d, u / One, -(v / One), flags, hits) : 0;
}

/* ---- manager client ------------------------------------------------------------------- */

int addClient(void *object, UnidispClient *client, int kind, UnidispClient *reference, int z, const Point *origin,
              const BoundingBox *area) {
  E *e = fromManClient(object);
  // Has to come before the transformed extent is computed, which reads the stored extent and
  // origin.
  setExtentAndOrigin(e, area, origin);
  BoundingBox t = UnidispEffect3D_transformedExtent(e);
  return manager(e) != nullptr ? UnidispManager_addClient(manager(e), client, kind, reference, z, origin, &t) : 0;
}

void moveClient(void *object, UnidispClient *, const Point *origin, const BoundingBox *area) {
  E *e = fromManClient(object);
  setExtentAndOrigin(e, area, origin);
  report(e);
}

void panClient(void *object, UnidispClient *, int dx, int dy) {
  E *e = fromManClient(object);
  if (!isEmpty(&e->extent)) {
    e->origin.x += dx;
    e->origin.y += dy;
    // Origin and extent move together, so size and offset stay the same and nothing cached is
    // invalidated.
    e->extent = {e->extent.x0 + dx, e->extent.y0 + dy, e->extent.x1 + dx, e->extent.y1 + dy};
  }
  report(e);
}

int getClientExtent(void *object, UnidispClient *client, Point *origin, BoundingBox *area) {
  E *e = fromManClient(object);
  // Before the first transform nothing has been stored here, so the manager is asked. Afterwards
  // the manager holds the transformed box, and the untransformed one kept here is the answer.
  if (!e->initialised)
    return manager(e) != nullptr ? UnidispManager_getClientExtent(manager(e), client, origin, area) : 0;
  // Either output may be left out, as the other managers allow.
  if (origin != nullptr) *origin = e->origin;
  if (area != nullptr) *area = e->extent;
  return 1;
}

int enumerateClientSubareas(void *, UnidispClient *, const BoundingBox *box, UnidispAreaCallback *callback,
                            void *data) {
  return callback != nullptr ? callback(data, box) : 0;
}

void updateClientArea(void *object, UnidispClient *client, const BoundingBox *box, const UnidispChange *change) {
  E *e = fromManClient(object);
  if (isEmpty(&e->extent)) return;
  if (box != nullptr && !BoundingBox_isMax(box)) {
    int32_t dx = e->origin.x - e->extent.x0, dy = e->origin.y - e->extent.y0;
    // The box is relative to the child's origin, and dirty to the buffer's top-left corner. With
    // extent (10, 20, 110, 70) and origin (12, 25) the offset is (2, 5), so (0, 0, 10, 10) becomes
    // (2, 5, 12, 15).
    BoundingBox b = {box->x0 + dx, box->y0 + dy, box->x1 + dx, box->y1 + dy};
    if (isEmpty(&e->dirty))
      e->dirty = b;
    else
      BoundingBox_join(&e->dirty, &b);
  } else {
    e->dirty = {0, 0, width(e), height(e)};
  }
  e->childModelValid = 0;
  // A rectangle of the child is generally no rectangle once turned, and it may show again in the
  // reflection, so the manager is told to update the whole client.
  if (manager(e) != nullptr) UnidispManager_updateClientArea(manager(e), client, BoundingBox_getMax(), change);
}

/* ---- animatee -------------------------------------------------------------------------- */

int message(Animatee *animatee, uint32_t word, intptr_t value, int32_t size) {
  E *e = fromAnimatee(animatee);
  switch (word) {
  case Effect3D_Perspective:
    // An unchanged value counts as handled, without a report that would cause a needless redraw.
    if ((int32_t)value == e->distance) return 1;
    e->distance = (int32_t)value;
    rebuildCombined(e);
    report(e);
    return 1;
  case Effect3D_Reflection: {
    // Only the low 8 bits are kept; 0 turns the reflection off.
    uint8_t r = (uint8_t)value;
    if (r == e->reflection) return 1;
    // Switching the reflection on or off changes the buffer's height and perhaps its need for
    // alpha, so it is built anew. A change of strength keeps the buffer and redoes the mirrored
    // rows.
    if ((r == 0) != (e->reflection == 0)) discardBuffers(e);
    e->reflection = r;
    e->reflectionDirty = 1;
    report(e);
    return 1;
  }
  case Effect3D_Alignment:
    if ((int32_t)value == e->alignment) return 1;
    e->alignment = (int32_t)value;
    report(e);
    return 1;
  case Effect3D_Transform: {
    // The value is a pointer to a Matrix, so a wrong size or null is refused with 0. The matrix is
    // copied below, so it need not outlive the call.
    if (size != (int32_t)sizeof(Matrix) || value == 0) return 0;
    const Matrix *m = (const Matrix *)value;
    // The first transform is taken even if it equals the identity set at creation, because it also
    // fetches the geometry.
    if (e->initialised && memcmp(m, &e->transform, sizeof *m) == 0) return 1;
    e->transform = *m;
    rebuildCombined(e);
    if (!e->initialised) {
      Point o = {0, 0};
      BoundingBox x = {0, 0, 0, 0};
      // Until now the manager has held the owner's untransformed extent, so it is read before
      // report replaces it. Without a manager or an answer the extent is empty and nothing is
      // drawn.
      if (manager(e) == nullptr || !UnidispManager_getClientExtent(manager(e), e->owner, &o, &x)) {
        o = {0, 0};
        x = {0, 0, 0, 0};
      }
      setExtentAndOrigin(e, &x, &o);
      if (manager(e) != nullptr) UnidispManager_updateClientTransparency(manager(e), e->owner);
      e->initialised = 1;
    }
    report(e);
    return 1;
  }
  default:
    return 0;
  }
}

void *query(void *object, UnidispIid iid) {
  E *e = (E *)object;
  if (iid == iidUnidispRefMan) return &e->refMan;
  if (iid == iidUnidispDisplayable) return &e->displayable;
  if (iid == iidUnidispManClient) return &e->manClient;
  if (iid == iidUnidispAnimatee) return &e->animatee;
  return nullptr;
}

void destroy(void *object) {
  E *e = (E *)object;
  // Gives the manager the untransformed extent back, as the owner is no longer drawn through the
  // effect.
  if (e->initialised && manager(e) != nullptr) UnidispManager_moveClient(manager(e), e->owner, &e->origin, &e->extent);
  // The cache entry is embedded in the effect, so it must leave the cache before the memory is
  // freed below.
  discardBuffers(e);
  dropGpuModels(e);
  Camera_destroy(e->camera);
  FXCore_finalise(e->core);
  Pal_Mem_free(e);
}

} // namespace

namespace {

// The pivot's translation (16.16) for the extent and alignment.
void pivot(const UnidispEffect3D *e, Matrix *t) {
  // A shift by 15 is half the size in 16.16: a width of 100 gives 0x320000, which is 50.0.
  int64_t w = width(e), h = height(e);
  int32_t hw = (int32_t)(w << 15), hh = (int32_t)(h << 15), fw = (int32_t)(w << 16), fh = (int32_t)(h << 16);
  int32_t tx = 0, ty = 0;
  // Moves the pivot to (0, 0): 0 and 1 take the centre, 3 the top middle, 4 the top right, 5 the
  // right middle, 6 the bottom right, 7 the bottom middle, 8 the bottom left and 9 the left
  // middle. Any other value keeps the top-left corner.
  switch (e->alignment) {
  case 0:
  case 1: tx = -hw, ty = hh; break;
  case 3: tx = -hw; break;
  case 4: tx = -fw; break;
  case 5: tx = -fw, ty = hh; break;
  case 6: tx = -fw, ty = fh; break;
  case 7: tx = -hw, ty = fh; break;
  case 8: ty = fh; break;
  case 9: ty = hh; break;
  default: break;
  }
  translation(t, tx, ty);
}

} // namespace

void UnidispEffect3D_planeMatrix(const UnidispEffect3D *e, Matrix *out) {
  Matrix t, a;
  pivot(e, &t);
  Matrix_multiplyMatrix(&t, &e->combined, &a);
  // With alignment 0 the centre is moved back after the turn, so an identity transform leaves the
  // picture in place. For other alignments the pivot itself lands on the origin: alignment 1 with
  // a 100 x 50 picture puts the top-left corner at (-50, 25).
  if (e->alignment == 0) {
    Matrix back;
    translation(&back, (int32_t)((int64_t)width(e) << 15), -(int32_t)((int64_t)height(e) << 15));
    Matrix_multiplyMatrix(&a, &back, out);
  } else {
    *out = a;
  }
}

// Leaves out the perspective and the move back to the centre, since renderGpu supplies them
// through its projection and viewport; using the combined matrix there would apply the perspective
// twice.
void UnidispEffect3D_gpuPlaneMatrix(const UnidispEffect3D *e, Matrix *out) {
  Matrix t;
  pivot(e, &t);
  Matrix_multiplyMatrix(&t, &e->transform, out);
}

BoundingBox UnidispEffect3D_transformedExtent(const UnidispEffect3D *e) {
  if (isEmpty(&e->extent)) return {0, 0, 0, 0};
  int32_t w = width(e), h = height(e);
  int32_t bottom = e->reflection ? -2 * h : -h;
  Matrix m;
  UnidispEffect3D_planeMatrix(e, &m);
  const int32_t corners[4][2] = {{0, 0}, {w, 0}, {w, bottom}, {0, bottom}};
  BoundingBox out = {0, 0, 0, 0};
  for (int i = 0; i < 4; i++) {
    Vector p = {corners[i][0] * One, corners[i][1] * One, 0, One}, q;
    Matrix_multiplyVector(&p, &m, &q);
    // A corner at or behind the eye has no finite image, so the effect claims the largest box
    // there is.
    if (q.w <= 0) return *BoundingBox_getMax();
    int32_t x = e->origin.x + (int32_t)((int64_t)q.x / q.w), y = e->origin.y - (int32_t)((int64_t)q.y / q.w);
    if (i == 0) {
      // The first corner starts the box, so that (0, 0) is not drawn into it.
      out = {x, y, x, y};
    } else {
      if (x < out.x0) out.x0 = x;
      if (x > out.x1) out.x1 = x;
      if (y < out.y0) out.y0 = y;
      if (y > out.y1) out.y1 = y;
    }
  }
  // The divisions above cut fractions off towards zero, so the box grows by one pixel on each
  // side. With an identity transform, alignment 0, extent (10, 20, 110, 70) and origin (10, 20)
  // the result is (9, 19, 111, 71).
  return {out.x0 - 1, out.y0 - 1, out.x1 + 1, out.y1 + 1};
}

int UnidispEffect3D_create(Kelda_Context *ctx, UnidispClient *owner, UnidispClient *child, UnidispClient *manager,
                           UnidispClient **client) {
  if (client == nullptr) return Error_MissingArgument;
  *client = nullptr;
  // Zeroed memory is the starting state: not initialised, empty extent and dirty box, no buffers,
  // no reflection, alignment 0.
  E *e = (E *)Pal_Mem_calloc(1, sizeof *e);
  if (e == nullptr) return Error_OutOfMemory;
  if (!FXCore_initialise(&e->core)) {
    Pal_Mem_free(e);
    return Error_OutOfMemory;
  }
  FXCore_setCullMode(e->core, 0);
  // A single flat quad is drawn at a time, so nothing needs sorting by depth.
  FXCore_enableZBuffer(e->core, 0);
  FXCore_enableStencilBuffer(e->core, 0);
  // The camera's view, projection and viewport matrices are replaced before each software draw, so
  // these values do not decide where the picture appears.
  Vector eye = {0, 0, One, One};
  int err = Camera_create(&e->camera, &eye, 1, 1);
  if (err) {
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    FXCore_finalise(e->core);
    Pal_Mem_free(e);
    return Error_OutOfMemory;
  }
  e->ctx = ctx;
  e->owner = owner;
  e->child = child;
  Matrix_setIdentityMatrix(&e->transform);
  Matrix_setIdentityMatrix(&e->combined);
  // 100.0 in 16.16. It takes effect with the first message that rebuilds the combined matrix,
  // which is the plain identity until then.
  e->distance = 0x640000;
  UnidispClient_initialise(&e->base, query, destroy);
  e->base.object = e;
  IUnidispRefMan_initialise(&e->refMan, manager);
  IUnidispDisplayable_defaultInit(&e->displayable, e, render, 1);
  e->displayable.isTransparent = isTransparent;
  e->displayable.hitTest = hitTest;
  e->displayable.informWindowExtent = nullptr;
  e->displayable.getCapabilities = getCapabilities;
  IUnidispManClient_indirectInit(&e->manClient, &e->refMan.manager);
  e->manClient.addClient = addClient;
  e->manClient.moveClient = moveClient;
  e->manClient.panClient = panClient;
  e->manClient.updateClientArea = updateClientArea;
  e->manClient.enumerateClientSubareas = enumerateClientSubareas;
  e->manClient.getClientExtent = getClientExtent;
  Animatee_initialise(&e->animatee, nullptr, message, [](Animatee *) {});
  e->animatee.refCount = 0;
  ImageCache_clearEntry(&e->entry, evict);
  *client = &e->base;
  return 0;
}
