/*
 * Gives the transition modules their shared drawing steps, once in software and once for GPU
 * screens. In software, pictures and the drawing context are wrapped as FX buffers, blending is
 * chosen from their alpha planes, and ending the frame clears blending and destroys the target
 * wrapper. On a GPU screen, FluxGpu_begin fills a FluxGpuFrame that the drawing calls read to turn
 * y-down target boxes into y-up screen positions. A begin that returns 1 must be matched by
 * FluxGpu_end, which puts the scissor back.
 */
#include "ui/animation/transitions/transition_common.h"

#include "libraries/gpu/gpu.h"
#include "libraries/gpu/gpu_camera.h"
#include "libraries/pixelcores/fx_stretch.h"
#include "libraries/gpu/gpu_fxbuffer.h"
#include "libraries/pixelcores/fxcore.h"
#include "libraries/platform/error.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/rasteriser/wasp.h"

FXCore *FluxCommon_context(void) {
  FXCore *fx = nullptr;
  if (!FXCore_initialise(&fx)) return nullptr;
  if (FXCore_measureInitialise() == 1) Error_setIgnoreErrOom();
  return fx;
}

// A texture wins over the bitmap, and the mask is then ignored. The caller owns the returned
// buffer and has to destroy it.
FXBuffer *FluxCommon_wrap(Wasp_Bitmap *bitmap, Wasp_Bitmap *mask, Gpu_Texture *texture,
                          int32_t width, int32_t height) {
  if (texture != nullptr) {
    FXBuffer *b = nullptr;
    // Records the texture's row order in the buffer, where inverted() reads it later.
    uint32_t flags = Gpu_isTextureInverted(texture) ? FXBUFFER_GPU_TEXTURE_INVERTED : 0;
    if (!FXCore_FXBuffer_createFromGpuTexture(&b, texture, width, height, flags)) return nullptr;
    return b;
  }
  if (bitmap == nullptr) return nullptr;
  return mask != nullptr ? Fx_Util_fxBufFromBitmapAndMask(bitmap, mask)
                         : Fx_Util_fxBufFromBitmap(bitmap);
}

FXBuffer *FluxCommon_target(Unidisp_WaspContext *dc, int32_t width, int32_t height) {
  if (dc == nullptr || dc->screen == nullptr) return nullptr;
  int32_t r = Wasp_Screen_getRotation(dc->screen);
  // Rotation 1 or -1 is a quarter turn, so a 320 by 240 picture needs a 240 by 320 target; a half
  // turn (2) keeps the sides.
  if (r == 1 || r == -1) {
    int32_t t = width;
    width = height;
    height = t;
  }
  return Fx_Util_fxBufFromDC(dc, width, height);
}

int FluxCommon_usingGpu(const Unidisp_WaspContext *dc) {
  return dc != nullptr && dc->screen != nullptr && Wasp_Screen_getUsingGpu(dc->screen);
}

void FluxCommon_blendSetUp(FXCore *fx, FXBuffer *target, const FXBuffer *a, const FXBuffer *b) {
  // Without alpha in either picture the flags stay as they are, so blending must already be off;
  // FluxCommon_endFrame sees to that between frames.
  if ((a == nullptr || a->alphaBuffer == nullptr) && (b == nullptr || b->alphaBuffer == nullptr))
    return;
  fx->flags |= FXCORE_BLEND;
  if (target != nullptr && target->alphaBuffer != nullptr) {
    FXCore_FXBuffer_clear(fx, target, FXBUFFER_ALPHA);
    fx->srcBlend = FXBlend_Src_One;
    fx->dstBlend = FXBlend_Dst_Zero;
  } else {
    fx->srcBlend = FXBlend_Src_SrcAlpha;
    fx->dstBlend = FXBlend_Dst_OneMinusSrcAlpha;
  }
}

void FluxCommon_endFrame(FXCore *fx, FXBuffer *target) {
  if (fx != nullptr) fx->flags &= ~(uint32_t)FXCORE_BLEND;
  FXCore_FXBuffer_destroy(target);
}

void FluxCommon_bounds(const FXBuffer *buffer, BoundingBox *out) {
  *out = {0, 0, buffer->width, buffer->height};
}

int FluxCommon_sizesOk(int32_t inWidth, int32_t inHeight, int32_t outWidth, int32_t outHeight) {
  return inWidth > 0 && inHeight > 0 && outWidth > 0 && outHeight > 0 &&
         inWidth <= Wasp_Bitmap_MaxSide && inHeight <= Wasp_Bitmap_MaxSide &&
         outWidth <= Wasp_Bitmap_MaxSide && outHeight <= Wasp_Bitmap_MaxSide;
}

void FluxCommon_drawWhole(FXCore *fx, const FXBuffer *picture, Unidisp_WaspContext *dc,
                          int32_t width, int32_t height) {
  FXBuffer *target = FluxCommon_target(dc, width, height);
  if (target == nullptr) return;
  // The caller's flags are put back after the copy, so this may be called in the middle of a frame
  // that has blending or stencil switched on.
  uint32_t saved = fx->flags;
  fx->flags = (fx->flags | FXCORE_RENDER_BUFFER) & ~(uint32_t)(FXCORE_BLEND | FXCORE_STENCIL);
  BoundingBox from, to;
  FluxCommon_bounds(picture, &from);
  FluxCommon_bounds(target, &to);
  FXCore_FXBuffer_stretchBlt(fx, picture, target, &from, &to, 255, 0);
  fx->flags = saved;
  FXCore_FXBuffer_destroy(target);
}

/* ---- frames on a GPU screen -------------------------------------------------------- */

namespace {

// The scissor for a box in target coordinates limited by the frame's clip;
// false when nothing is left (an empty scissor would switch clipping off).
bool scissor(const FluxGpuFrame *f, const BoundingBox *box, const BoundingBox *limit) {
  BoundingBox b = *box;
  if (limit != nullptr) BoundingBox_intersect(&b, limit);
  // Flips the box to y-up: with top 300, target rows 10 to 30 become 270 to 290. The frame's clip
  // is y-up already, so it is applied after this step, while `limit` has to be applied before it.
  BoundingBox up = {f->x + b.x0, f->top - b.y1, f->x + b.x1, f->top - b.y0};
  BoundingBox_intersect(&up, &f->clip);
  if (up.x0 >= up.x1 || up.y0 >= up.y1) return false;
  Gpu_setBoundingBox(&up);
  return true;
}

Gpu_Texture *textureOf(FXBuffer *picture) {
  if (picture == nullptr) return nullptr;
  // Brings the texture up to date with the buffer before it is used. The result can still be null,
  // which the drawing functions test for.
  FXCore_FXBuffer_updateGpuTexture(picture);
  return picture->gpuTexture;
}

bool inverted(const FXBuffer *picture) {
  return (picture->flags & FXBUFFER_GPU_TEXTURE_INVERTED) || Gpu_isTextureInverted(picture->gpuTexture);
}

// Draws the vertex buffer's geometry (picture coordinates, y up from the
// picture's foot at height h) placed on the target, then releases it.
void drawPlaced(const FluxGpuFrame *f, Gpu_Texture *texture, Gpu_VertexBuffer *vb, int32_t h, int alpha,
                AlienPrimitiveType kind) {
  // Callers pass the result of the vertex buffer creation straight in, so a failed creation ends
  // here with nothing drawn.
  if (vb == nullptr) return;
  Gpu_Model model = {};
  model.texture = texture;
  model.vertexBuffer = vb;
  model.primitiveType = kind;
  // Unit scale with a 16.16 offset to the picture's foot: top 300 and a picture 200 high put the
  // foot at 100.
  Wasp_Transform t = {0x10000, 0, 0, 0x10000, f->x * 65536, (f->top - h) * 65536};
  Gpu_setup2DModel(&model, (uint8_t)(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha), &t);
  Gpu_setStandard2dCameraTransform();
  Gpu_setEntireModel(&model);
  Gpu_drawModel(kind);
  Gpu_destroyVertexBuffer(vb);
}

} // namespace

int FluxGpu_begin(FluxGpuFrame *f, Unidisp_WaspContext *dc, int32_t width, int32_t height) {
  if (!FluxCommon_usingGpu(dc) || width <= 0 || height <= 0) return 0;
  Wasp_Screen *screen = dc->screen;
  int32_t r = Wasp_Screen_getRotation(screen);
  if (r == 1 || r == -1) {
    int32_t t = width;
    width = height;
    height = t;
  }
  // The box lies where the software path's target buffer lies in memory.
  int64_t W = screen->colour.width, H = screen->colour.height, ox = dc->originX, oy = dc->originY;
  int64_t x, y;
  switch (r) {
    case 1: x = ox - height, y = H - oy - width; break;
    case 2: x = W - ox, y = H - oy; break;
    case -1: x = ox, y = H - oy; break;
    default: x = ox, y = H - oy - height; break;
  }
  // A box partly off the screen is refused, and a caller can then fall back to the software path.
  // The sums are 64-bit, so large origins cannot wrap.
  if (x < 0 || y < 0 || x + width > W || y + height > H) return 0;
  f->x = (int32_t)x;
  f->top = (int32_t)(H - y);
  f->width = width;
  f->height = height;
  f->clip = {f->x, f->top - height, f->x + width, f->top};
  if (dc->clip != nullptr) BoundingBox_intersect(&f->clip, dc->clip);
  // Saved after the last failing test, so a begin that returns 0 changes no GPU state and needs no
  // FluxGpu_end.
  Gpu_getBoundingBox(&f->savedScissor);
  Gpu_setStandard2dCameraTransform();
  return 1;
}

void FluxGpu_end(FluxGpuFrame *f) {
  Gpu_setBoundingBox(&f->savedScissor);
  Gpu_setStandard2dCameraTransform();
  Gpu_setCullMode(AlienCullMode_None);
}

void FluxGpu_stretch(const FluxGpuFrame *f, FXBuffer *picture, const BoundingBox *from,
                     const BoundingBox *to, int alpha, const BoundingBox *limit) {
  int32_t fw = from->x1 - from->x0, fh = from->y1 - from->y0;
  int32_t tw = to->x1 - to->x0, th = to->y1 - to->y0;
  // Empty boxes must stop here, because fw and fh are divisors in the scale below.
  if (fw <= 0 || fh <= 0 || tw <= 0 || th <= 0 || alpha <= 0) return;
  Gpu_Texture *texture = textureOf(picture);
  if (texture == nullptr || !scissor(f, to, limit)) return;
  bool flip = inverted(picture);
  // For an inverted texture the start is measured from the other end and the height negated: in a
  // picture 100 high, rows 10 to 30 are passed as 70 and -20.
  Gpu_VertexBuffer *vb = Gpu_createVertexBufferForTexture(
      texture, (float)from->x0, (float)(flip ? picture->height - from->y1 : from->y0), (float)fw,
      (float)(flip ? -fh : fh));
  if (vb == nullptr) return;
  Gpu_Model model = {};
  model.texture = texture;
  model.vertexBuffer = vb;
  model.primitiveType = AlienPrimitiveType_TriangleStrip;
  // The scale is target over source in 16.16, so 50 pixels from 100 give 0x8000. The shift is done
  // in 64 bits because 32768 << 16 would overflow. The offset uses y1, the box's lower edge, since
  // the geometry grows upwards.
  Wasp_Transform t = {(int32_t)(((int64_t)tw << 16) / fw), 0, 0, (int32_t)(((int64_t)th << 16) / fh),
                      (f->x + to->x0) * 65536, (f->top - to->y1) * 65536};
  Gpu_setup2DModel(&model, (uint8_t)(alpha > 255 ? 255 : alpha), &t);
  Gpu_setStandard2dCameraTransform();
  Gpu_setEntireModel(&model);
  Gpu_drawModel(model.primitiveType);
  Gpu_destroyVertexBuffer(vb);
}

void FluxGpu_triangle(const FluxGpuFrame *f, FXBuffer *picture, const int32_t (*pts)[2],
                      const BoundingBox *limit) {
  Gpu_Texture *texture = textureOf(picture);
  BoundingBox all = {0, 0, f->width, f->height};
  if (texture == nullptr || !scissor(f, &all, limit)) return;
  int32_t h = picture->height;
  drawPlaced(f, texture,
             Gpu_createTriVertexBufferForTexture(texture, (float)h, (float)pts[0][0], (float)pts[0][1],
                                                 (float)pts[1][0], (float)pts[1][1], (float)pts[2][0],
                                                 (float)pts[2][1], inverted(picture)),
             h, 255, AlienPrimitiveType_TriangleList);
}

void FluxGpu_disc(const FluxGpuFrame *f, FXBuffer *picture, int32_t cx, int32_t cy, int32_t radius,
                  const BoundingBox *limit) {
  Gpu_Texture *texture = textureOf(picture);
  BoundingBox all = {0, 0, f->width, f->height};
  if (texture == nullptr || radius <= 0 || !scissor(f, &all, limit)) return;
  int32_t h = picture->height;
  int segments = radius < 8 ? 16 : radius > 256 ? 256 : 2 * radius;
  // The halves move the centre to the middle of its pixel and the rim to a pixel edge: centre 10
  // with radius 4 spans 6 to 15, which is nine pixels.
  drawPlaced(f, texture,
             Gpu_createCirleVertexBufferForTexture(texture, (float)h, (float)cx + 0.5f, (float)cy + 0.5f,
                                                   (float)radius + 0.5f, segments, inverted(picture)),
             h, 255, AlienPrimitiveType_TriangleFan);
}

void FluxGpu_camera(const FluxGpuFrame *f, const Camera *camera) {
  BoundingBox all = {0, 0, f->width, f->height};
  scissor(f, &all, nullptr);
  // The viewport starts at the box's foot, so top 300 and height 200 give 100.
  Gpu_setViewport(f->x, f->top - f->height, (unsigned)f->width, (unsigned)f->height);
  Gpu_setCameraTransform(&camera->projection);
}
