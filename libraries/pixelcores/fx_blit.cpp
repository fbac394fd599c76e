// Blits of FX buffers at the same scale: clipping and set-up once, then one
// of the row cores chosen by the render state and the alpha planes.
#include <string.h>

#include "libraries/pixelcores/fx_blit.h"
#include "libraries/pixelcores/fxcore.h"

namespace {

// Copies or blends a rectangle between 16-bit buffers without scaling. FX_BitBlt_setUp clips the
// rectangle and fills an argument block, FX_BitBlt_chooseCore picks a row function for the state,
// and FXCore_FXBuffer_bitBlt runs the two in that order before calling the result. Apart from the
// plain copy, the row functions share one pixel loop, walk, and differ in the operation they give
// it. A missing alpha plane is replaced by a single scratch byte, so the loop needs no special
// case for it.
const uint32_t SpreadMask = 0x07E0F81F;

inline uint32_t spread(uint16_t p) { return ((uint32_t)p | (uint32_t)p << 16) & SpreadMask; }

// The 5-bit mix of d towards s by f (0..32); the sum D(32 - f) + S f is
// formed modulo 2^32, where it fits.
inline uint16_t mix(uint16_t s, uint16_t d, uint32_t f) {
  uint32_t S = spread(s), D = spread(d);
  uint32_t r = ((D * 32 + (S - D) * f) >> 5) & SpreadMask;
  return (uint16_t)(r | r >> 16);
}

// Moves dA towards target by g/32, with g in 0..32: from 100 towards 200 at g = 16 gives 150. The
// result stays between the two values.
inline uint8_t mixAlpha(int dA, int g, int target) {
  return (uint8_t)((dA * 32 + g * (target - dA)) >> 5);
}

// Walks the rectangle pixel by pixel; with Stencil only where the stencil
// byte equals the reference (which then gets the write value).
template <bool Stencil, class Op>
void walk(const FX_BlitArgs *a, Op op) {
  // Strides count bytes, so the row pointers are byte pointers and are cast to pixels once per
  // row.
  const uint8_t *src = (const uint8_t *)a->src;
  uint8_t *dst = (uint8_t *)a->dst;
  const uint8_t *srcAlpha = a->srcAlpha;
  uint8_t *dstAlpha = a->dstAlpha;
  uint8_t *stencil = a->stencil;
  const FXCore *core = a->core;
  for (int32_t y = 0; y < a->rows; y++) {
    const uint16_t *s = (const uint16_t *)src;
    uint16_t *d = (uint16_t *)dst;
    const uint8_t *sa = srcAlpha;
    uint8_t *da = dstAlpha;
    // The scratch byte is set to 255 before each pixel because an operation may have written its
    // result there. Otherwise that result would be read as the alpha of the next pixel.
    for (int32_t x = 0; x < a->columns; x++) {
      *a->scratchAlpha = 255;
      if (!Stencil || stencil[x] == core->stencilReferenceValue) {
        // Source alpha goes in by value and destination alpha by pointer. When both planes are
        // missing they are the same byte, and the operation still sees the source value it started
        // with.
        op(s[x], &d[x], *sa, da);
        if (Stencil) stencil[x] = core->stencilWriteValue;
      }
      // For a missing plane both step and stride are 0, which keeps the pointer on the scratch
      // byte.
      sa += a->srcAlphaStep;
      da += a->dstAlphaStep;
    }
    src += a->srcStride;
    dst += a->dstStride;
    srcAlpha += a->srcAlphaStride;
    dstAlpha += a->dstAlphaStride;
    // Guarded because the stencil pointer may be null in the variants that do not test it.
    if (Stencil) stencil += a->stencilStride;
  }
  *a->scratchAlpha = 255;
}

// Maps the constant alpha 0..255 to 0..256, so that 255 becomes a true one (256) and products can
// be divided by a shift; 128 becomes 129. The argument must already be limited to 0..255.
uint32_t constantK(const FX_BlitArgs *a) { return a->alpha + (a->alpha >> 7); }

// memmove allows source and destination to overlap within a row. The size is in bytes, two per
// pixel.
void copyRows(const FX_BlitArgs *a) {
  const uint8_t *src = (const uint8_t *)a->src;
  uint8_t *dst = (uint8_t *)a->dst;
  for (int32_t y = 0; y < a->rows; y++, src += a->srcStride, dst += a->dstStride)
    memmove(dst, src, (size_t)a->columns * 2);
}

template <bool Stencil>
void blend(const FX_BlitArgs *a) {
  // Only alpha 255 reaches 32; 254 gives 255 >> 3 = 31. At 32 the unstencilled case becomes a row
  // copy, while the stencilled one still has to visit each pixel and stores s directly.
  uint32_t f = constantK(a) >> 3;
  if (!Stencil && f == 32) return copyRows(a);
  walk<Stencil>(a, [f](uint16_t s, uint16_t *d, uint8_t, uint8_t *) {
    *d = f == 32 ? s : mix(s, *d, f);
  });
}

template <bool Stencil>
void blendSrcAlpha(const FX_BlitArgs *a) {
  uint32_t k = constantK(a);
  walk<Stencil>(a, [k](uint16_t s, uint16_t *d, uint8_t as, uint8_t *) {
    if (k < 256) {
      // Combines both alphas into one factor: alpha 128 (k = 129) with an opaque source pixel
      // gives p = 32895 and a factor of 16. On this branch it reaches 31 at most.
      uint32_t p = k * as;
      *d = mix(s, *d, (p + (p >> 7)) >> 11);
    } else if (as == 255) {
      *d = s;
    } else {
      uint32_t f = (as + (as >> 7)) >> 3;
      // Source alphas below 8 round to 0, and the pixel is then left unwritten.
      if (f != 0) *d = mix(s, *d, f);
    }
  });
}

template <bool Stencil>
void blendDstAlpha(const FX_BlitArgs *a) {
  uint32_t k = constantK(a);
  // At k = 256 this gives 258 >> 3 = 32, a full replacement; k = 129 gives 16.
  uint32_t g = (k + (k >> 7)) >> 3;
  // The alpha an opaque source has after scaling by the constant: 255 for k = 256, 128 for k =
  // 129. The destination alpha moves towards it by the same factor as the colours.
  int target = (int)((k * 255) >> 8);
  walk<Stencil>(a, [g, target](uint16_t s, uint16_t *d, uint8_t, uint8_t *da) {
    *d = mix(s, *d, g);
    *da = mixAlpha(*da, (int)g, target);
  });
}

template <bool Stencil>
void blendSrcDstAlpha(const FX_BlitArgs *a) {
  uint32_t k = constantK(a);
  walk<Stencil>(a, [k](uint16_t s, uint16_t *d, uint8_t as, uint8_t *da) {
    uint32_t p = k * as;
    // p >> 8 is the combined alpha and p >> 15 its top bit, so 255 gives 32 and 128 gives 16. A
    // destination alpha of 0 under a source alpha of 128 becomes 16 × 128 >> 5 = 64.
    uint32_t g = ((p >> 8) + (p >> 15)) >> 3;
    *d = mix(s, *d, g);
    *da = mixAlpha(*da, (int)g, (int)(p >> 8));
  });
}

template <bool Stencil>
void blendAlphaOverwrite(const FX_BlitArgs *a) {
  uint32_t k = constantK(a);
  // Replaces the colour whatever the alpha; the constant scales only the stored alpha. Without a
  // destination plane that value lands in the scratch byte.
  walk<Stencil>(a, [k](uint16_t s, uint16_t *d, uint8_t as, uint8_t *da) {
    *d = s;
    *da = (uint8_t)((k * as) >> 8);
  });
}

template <bool Stencil>
void blendGeneral(const FX_BlitArgs *a) {
  uint32_t k = constantK(a);
  const FXCore *core = a->core;
  FXBlendFunc srcFn = core->srcBlendFns[core->srcBlend];
  FXBlendFunc dstFn = core->dstBlendFns[core->dstBlend];
  walk<Stencil>(a, [k, srcFn, dstFn](uint16_t s, uint16_t *d, uint8_t as, uint8_t *da) {
    // The constant is folded into the source alpha first, so the factor functions see one value.
    // Both terms read *da before FXBlend_combine overwrites it.
    uint8_t as2 = (uint8_t)((k * as) >> 8);
    *d = FXBlend_combine(srcFn(s, *d, as2, *da), dstFn(s, *d, as2, *da), da);
  });
}

// The operation is empty because walk itself does the stencil test and write.
void stencilOnly(const FX_BlitArgs *a) {
  walk<true>(a, [](uint16_t, uint16_t *, uint8_t, uint8_t *) {});
}

} // namespace

// Ignores the constant alpha, so it suits only an opaque copy.
void FX_BitBlt_core(const FX_BlitArgs *a) { copyRows(a); }
void FX_BitBlt_coreBlend(const FX_BlitArgs *a) { blend<false>(a); }
void FX_BitBlt_coreBlendSrcAlpha(const FX_BlitArgs *a) { blendSrcAlpha<false>(a); }
void FX_BitBlt_coreBlendDstAlpha(const FX_BlitArgs *a) { blendDstAlpha<false>(a); }
void FX_BitBlt_coreBlendSrcDstAlpha(const FX_BlitArgs *a) { blendSrcDstAlpha<false>(a); }
void FX_BitBlt_coreBlendAlphaOverwrite(const FX_BlitArgs *a) { blendAlphaOverwrite<false>(a); }
void FX_BitBlt_coreBlendGeneral(const FX_BlitArgs *a) { blendGeneral<false>(a); }
// Serves opaque and translucent blits alike, since blend<true> handles the full factor inside its
// loop.
void FX_BitBlt_coreStencil(const FX_BlitArgs *a) { blend<true>(a); }
void FX_BitBlt_coreStencilNoRenderBuf(const FX_BlitArgs *a) { stencilOnly(a); }
void FX_BitBlt_coreStencilBlendSrcAlpha(const FX_BlitArgs *a) { blendSrcAlpha<true>(a); }
void FX_BitBlt_coreStencilBlendDstAlpha(const FX_BlitArgs *a) { blendDstAlpha<true>(a); }
void FX_BitBlt_coreStencilBlendSrcDstAlpha(const FX_BlitArgs *a) { blendSrcDstAlpha<true>(a); }
void FX_BitBlt_coreStencilBlendAlphaOverwrite(const FX_BlitArgs *a) {
  blendAlphaOverwrite<true>(a);
}
void FX_BitBlt_coreStencilBlendGeneral(const FX_BlitArgs *a) { blendGeneral<true>(a); }

FX_BlitCore FX_BitBlt_chooseCore(const FXCore *core, int srcHasAlpha, int dstHasAlpha,
                                 int alpha) {
  uint32_t flags = core->flags;
  bool blendOn = flags & FXCORE_BLEND, stencil = flags & FXCORE_STENCIL,
       render = flags & FXCORE_RENDER_BUFFER;
  // Two common factor pairs have their own row functions; other pairs go through the factor
  // functions for each pixel.
  bool alphaPair = core->srcBlend == FXBlend_Src_SrcAlpha &&
                   core->dstBlend == FXBlend_Dst_OneMinusSrcAlpha;
  bool overwrite = core->srcBlend == FXBlend_Src_One && core->dstBlend == FXBlend_Dst_Zero;
  // Comes first, so with colour output off the stencil is updated even if blending is on.
  if (stencil && !render) return FX_BitBlt_coreStencilNoRenderBuf;
  // With blending off the source alpha plane plays no part; only the constant alpha can make the
  // blit translucent.
  if (!blendOn) {
    if (stencil) return FX_BitBlt_coreStencil;
    if (!render) return nullptr;
    return alpha == 255 ? FX_BitBlt_core : FX_BitBlt_coreBlend;
  }
  if (!stencil) {
    if (alphaPair) {
      if (srcHasAlpha) return dstHasAlpha ? FX_BitBlt_coreBlendSrcDstAlpha : FX_BitBlt_coreBlendSrcAlpha;
      return dstHasAlpha ? FX_BitBlt_coreBlendDstAlpha : FX_BitBlt_coreBlend;
    }
    return overwrite ? FX_BitBlt_coreBlendAlphaOverwrite : FX_BitBlt_coreBlendGeneral;
  }
  if (alphaPair) {
    if (srcHasAlpha)
      return dstHasAlpha ? FX_BitBlt_coreStencilBlendSrcDstAlpha : FX_BitBlt_coreStencilBlendSrcAlpha;
    // Without alpha planes this factor pair reduces to a mix by the constant alpha, which the
    // plain stencil function already does.
    return dstHasAlpha ? FX_BitBlt_coreStencilBlendDstAlpha : FX_BitBlt_coreStencil;
  }
  return overwrite ? FX_BitBlt_coreStencilBlendAlphaOverwrite : FX_BitBlt_coreStencilBlendGeneral;
}

// Returns 1 with args filled, or 0 when an input is missing or nothing remains to draw; args is
// not written in that case. The block keeps pointers to scratchAlpha and into both buffers, so
// these must outlive its use.
int FX_BitBlt_setUp(const FXCore *core, const FXBuffer *src, FXBuffer *dst,
                    const BoundingBox *srcBox, int32_t dstX, int32_t dstY, int alpha,
                    uint8_t *scratchAlpha, FX_BlitArgs *args) {
  if (core == nullptr || src == nullptr || dst == nullptr || srcBox == nullptr) return 0;
  if (src->pixels == nullptr || dst->pixels == nullptr) return 0;
  // The source box limited to the source buffer; the destination follows.
  int64_t sx0 = srcBox->x0, sy0 = srcBox->y0, sx1 = srcBox->x1, sy1 = srcBox->y1;
  // Positions are 64-bit so that a destination near the int32 limit plus a width cannot overflow.
  int64_t dx = dstX, dy = dstY;
  // Cutting the source on the left moves the destination right by the same amount: a box starting
  // at -3 placed at 10 lands at 13. dx must be changed before sx0 is reset.
  if (sx0 < 0) dx -= sx0, sx0 = 0;
  if (sy0 < 0) dy -= sy0, sy0 = 0;
  if (sx1 > src->width) sx1 = src->width;
  if (sy1 > src->height) sy1 = src->height;
  if (sx0 >= sx1 || sy0 >= sy1) return 0;
  // The destination rectangle within the clip (itself kept inside the buffer).
  int64_t cx0 = dst->clip.x0 > 0 ? dst->clip.x0 : 0, cy0 = dst->clip.y0 > 0 ? dst->clip.y0 : 0;
  int64_t cx1 = dst->clip.x1 < dst->width ? dst->clip.x1 : dst->width;
  int64_t cy1 = dst->clip.y1 < dst->height ? dst->clip.y1 : dst->height;
  int64_t x0 = dx, y0 = dy, x1 = dx + (sx1 - sx0), y1 = dy + (sy1 - sy0);
  if (x0 < cx0) x0 = cx0;
  if (y0 < cy0) y0 = cy0;
  if (x1 > cx1) x1 = cx1;
  if (y1 > cy1) y1 = cy1;
  if (x0 >= x1 || y0 >= y1) return 0;
  // What the clip removed at the top and left is skipped in the source too: with dx = -4 and a
  // clip starting at 0, reading begins four pixels further in.
  int64_t srcX = sx0 + (x0 - dx), srcY = sy0 + (y0 - dy);

  *scratchAlpha = 255;
  FX_BlitArgs &a = *args;
  a.rows = (int32_t)(y1 - y0);
  a.columns = (int32_t)(x1 - x0);
  a.src = (const uint16_t *)((const uint8_t *)src->pixels + srcY * src->stride + srcX * 2);
  a.dst = (uint16_t *)((uint8_t *)dst->pixels + y0 * dst->stride + x0 * 2);
  // The limit keeps constantK within 0..256, on which the mixing factors depend.
  a.alpha = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
  a.srcStride = src->stride;
  a.dstStride = dst->stride;
  if (src->alphaBuffer != nullptr) {
    a.srcAlpha = src->alphaBuffer + srcY * src->alphaStride + srcX;
    a.srcAlphaStride = src->alphaStride;
    a.srcAlphaStep = 1;
  } else {
    // A source without alpha reads as opaque, as walk keeps this byte at 255 when each pixel
    // begins.
    a.srcAlpha = scratchAlpha;
    a.srcAlphaStride = 0;
    a.srcAlphaStep = 0;
  }
  if (dst->alphaBuffer != nullptr) {
    a.dstAlpha = dst->alphaBuffer + y0 * dst->alphaStride + x0;
    a.dstAlphaStride = dst->alphaStride;
    a.dstAlphaStep = 1;
  } else {
    a.dstAlpha = scratchAlpha;
    a.dstAlphaStride = 0;
    a.dstAlphaStep = 0;
  }
  a.scratchAlpha = scratchAlpha;
  a.stencil = dst->stencilBuffer != nullptr ? dst->stencilBuffer + y0 * dst->stencilStride + x0
                                            : nullptr;
  a.stencilStride = dst->stencilStride;
  a.core = core;
  return 1;
}

void FXCore_FXBuffer_bitBlt(const FXCore *core, const FXBuffer *src, FXBuffer *dst,
                            const BoundingBox *srcBox, int32_t dstX, int32_t dstY, int alpha) {
  // Lives on the stack for the whole call, which is long enough because the row function finishes
  // before the return.
  uint8_t scratch = 255;
  FX_BlitArgs args;
  if (!FX_BitBlt_setUp(core, src, dst, srcBox, dstX, dstY, alpha, &scratch, &args)) return;
  // Passes the limited alpha, so a request of 300 still selects the opaque copy.
  FX_BlitCore fn = FX_BitBlt_chooseCore(core, src->alphaBuffer != nullptr,
                                        dst->alphaBuffer != nullptr, args.alpha);
  // A stencilled core needs the plane; without one nothing can pass the test.
  bool stencilled = (core->flags & FXCORE_STENCIL) != 0;
  if (fn == nullptr || (stencilled && args.stencil == nullptr)) return;
  fn(&args);
}
