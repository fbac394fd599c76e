#include "ui/animation/transitions/transition_common.h"

#include "libraries/gpu/gpu.h"
#include "libraries/pixelcores/fx_stretch.h"
#include "libraries/pixelcores/fxcore.h"
#include "libraries/platform/error.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"

FXCore *FluxCommon_context(void) {
  FXCore *fx = nullptr;
  if (!FXCore_initialise(&fx)) return nullptr;
  if (FXCore_measureInitialise() == 1) Error_setIgnoreErrOom();
  return fx;
}

FXBuffer *FluxCommon_wrap(Wasp_Bitmap *bitmap, Wasp_Bitmap *mask, Gpu_Texture *texture,
                          int32_t width, int32_t height) {
  if (texture != nullptr) {
    FXBuffer *b = nullptr;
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
  uint32_t saved = fx->flags;
  fx->flags = (fx->flags | FXCORE_RENDER_BUFFER) & ~(uint32_t)(FXCORE_BLEND | FXCORE_STENCIL);
  BoundingBox from, to;
  FluxCommon_bounds(picture, &from);
  FluxCommon_bounds(target, &to);
  FXCore_FXBuffer_stretchBlt(fx, picture, target, &from, &to, 255, 0);
  fx->flags = saved;
  FXCore_FXBuffer_destroy(target);
}
