// Stretching blits of FX buffers (nearest and bilinear) and the two row
// cores of the ripple effect.
#include <stddef.h>

#include "libraries/pixelcores/fx_blit.h"
#include "libraries/pixelcores/fx_stretch.h"
#include "libraries/pixelcores/fxcore.h"

namespace {

// Scales a rectangle of one 16-bit pixel buffer into another, and separately advances a height
// field and draws pixels displaced by it. The stretch passes equal sizes to the plain blit;
// otherwise it clips once, turns the first visible corner into 16.16 source positions and walks
// the destination. An opaque bilinear draw whose positions fit 32 bits goes to a compact core,
// while the rest is sampled pixel by pixel as colour and alpha, then blended, stencilled or mixed.
// The two ripple cores work on plain arrays and share only the heights their caller passes on.
// Nothing here keeps state between calls.
const uint32_t SpreadMask = 0x07E0F81F;

// Green moves to bits 21..26 while red stays at 11..15 and blue at 0..4, which leaves at least
// five clear bits above each field. One multiplication by a weight up to 32 can then scale all
// three without a carry between them.
inline uint32_t spread(uint16_t p) { return ((uint32_t)p | (uint32_t)p << 16) & SpreadMask; }
inline uint16_t pack(uint32_t r) { return (uint16_t)(r | r >> 16); }
// f runs from 0 (all d) to 32 (all s). S - D may wrap, but the sum modulo 2^32 equals D × (32 - f)
// + S × f, which fits. Blue 31 over 0 with f = 16 gives 496 >> 5 = 15.
inline uint16_t mix(uint16_t s, uint16_t d, uint32_t f) {
  uint32_t S = spread(s), D = spread(d);
  return pack(((D * 32 + (S - D) * f) >> 5) & SpreadMask);
}

// Takes 64 bits so that a far-off position is clamped before it is narrowed.
inline int32_t clampInt(int64_t v, int32_t lo, int32_t hi) {
  return v < lo ? lo : v > hi ? hi : (int32_t)v;
}

// The source rectangle as the samplers see it: positions are clamped into
// both the rectangle's right and bottom edges and the buffer.
struct Source {
  const FXBuffer *buffer;
  int32_t x1, y1; // exclusive edges of the source rectangle within the buffer
  // Needs x1 of at least 1, otherwise the upper limit is -1; the stretch returns before sampling
  // when the source is empty.
  int32_t column(int64_t x) const { return clampInt(x, 0, x1 - 1); }
  int32_t row(int64_t y) const { return clampInt(y, 0, y1 - 1); }
  uint16_t pixel(int32_t x, int32_t y) const {
    return *(const uint16_t *)((const uint8_t *)buffer->pixels + (ptrdiff_t)y * buffer->stride +
                               (ptrdiff_t)x * 2);
  }
  uint8_t alpha(int32_t x, int32_t y) const {
    return buffer->alphaBuffer != nullptr
               ? buffer->alphaBuffer[(ptrdiff_t)y * buffer->alphaStride + x]
               : 255;
  }
};

struct Sample {
  uint16_t colour;
  uint32_t alpha; // 0..255
};

Sample nearest(const Source &s, int64_t X, int64_t Y) {
  // The shift rounds down, so position -0.5 becomes -1 and is then clamped to 0.
  int32_t x = s.column(X >> 16), y = s.row(Y >> 16);
  return {s.pixel(x, y), s.alpha(x, y)};
}

Sample bilinear(const Source &s, int64_t X, int64_t Y) {
  int64_t xi = X >> 16, yi = Y >> 16;
  int32_t x0 = s.column(xi), y0 = s.row(yi);
  // Past the last column the neighbour is the same texel, so the fraction has no effect there. A
  // position left of 0 also ends with both columns at 0.
  int32_t x1 = xi + 1 >= s.x1 ? x0 : s.column(xi + 1);
  int32_t y1 = yi + 1 >= s.y1 ? y0 : s.row(yi + 1);
  // Eight-bit fractions: the weights of one pass add up to 256 and those of both passes to 65536,
  // so 255 × 65536 still fits 32 bits.
  uint32_t fx = (uint32_t)(X >> 8) & 0xFF, fy = (uint32_t)(Y >> 8) & 0xFF;
  uint16_t p[4] = {s.pixel(x0, y0), s.pixel(x1, y0), s.pixel(x0, y1), s.pixel(x1, y1)};
  auto lerp = [fx, fy](uint32_t c00, uint32_t c01, uint32_t c10, uint32_t c11) {
    uint32_t top = (256 - fx) * c00 + fx * c01, bottom = (256 - fx) * c10 + fx * c11;
    return (256 - fy) * top + fy * bottom;
  };
  // Fields are widened to the top of a byte before mixing; the shifts on return undo this together
  // with the factor 65536 and put each field back in its place.
  uint32_t r = lerp((p[0] & 0xF800) >> 8, (p[1] & 0xF800) >> 8, (p[2] & 0xF800) >> 8,
                    (p[3] & 0xF800) >> 8);
  uint32_t g = lerp((p[0] & 0x07E0) >> 3, (p[1] & 0x07E0) >> 3, (p[2] & 0x07E0) >> 3,
                    (p[3] & 0x07E0) >> 3);
  uint32_t b = lerp((p[0] << 3) & 0xFF, (p[1] << 3) & 0xFF, (p[2] << 3) & 0xFF,
                    (p[3] << 3) & 0xFF);
  uint32_t a = lerp(s.alpha(x0, y0), s.alpha(x1, y0), s.alpha(x0, y1), s.alpha(x1, y1)) >> 16;
  return {(uint16_t)(((r >> 8) & 0xF800) | ((g >> 13) & 0x07E0) | ((b >> 19) & 0x1F)), a};
}

// d + (s - d) × alpha / 256 on each field.
uint16_t fieldMix(uint16_t s, uint16_t d, int alpha) {
  // Equals dv × (256 - alpha) + sv × alpha, so it is never negative for alpha 0..255. With sv =
  // 31, dv = 0 and alpha = 128 it gives 3968 >> 8 = 15.
  auto f = [alpha](int sv, int dv) { return ((dv << 8) + alpha * (sv - dv)) >> 8; };
  int r = f(s >> 11, d >> 11), g = f((s >> 5) & 63, (d >> 5) & 63), b = f(s & 31, d & 31);
  return (uint16_t)(r << 11 | g << 5 | b);
}

} // namespace

void FX_StretchBlt_bilinearOpaque(const uint16_t *srcPixels, uint16_t *dst, int32_t X, int32_t Y,
                                  int32_t xStep, int32_t yStep, int32_t columns, int32_t rows,
                                  int32_t srcRowLength, int32_t dstRowSkip, int32_t srcX1,
                                  int32_t srcY1) {
  // Positions advance in 32 bits even after the last pixel, so the caller must make sure that
  // start plus step × count fits. The edges must be at least 1.
  for (int32_t r = 0; r < rows; r++, Y += yStep) {
    int32_t sy = clampInt(Y >> 16, 0, srcY1 - 1);
    int32_t sy1 = sy + 1 >= srcY1 ? sy : sy + 1;
    uint32_t fy = ((uint32_t)Y >> 11) & 31;
    const uint16_t *row0 = srcPixels + (ptrdiff_t)sy * srcRowLength;
    const uint16_t *row1 = srcPixels + (ptrdiff_t)sy1 * srcRowLength;
    int32_t x = X;
    for (int32_t c = 0; c < columns; c++, x += xStep) {
      int32_t sx = clampInt(x >> 16, 0, srcX1 - 1);
      int32_t sx1 = sx + 1 >= srcX1 ? sx : sx + 1;
      uint32_t fx = ((uint32_t)x >> 11) & 31;
      uint32_t p00 = spread(row0[sx]), p01 = spread(row0[sx1]);
      uint32_t p10 = spread(row1[sx]), p11 = spread(row1[sx1]);
      // Masking after the horizontal pass drops the fraction bits, which would otherwise leak into
      // the lower neighbouring field in the vertical pass.
      uint32_t top = ((p00 * 32 + (p01 - p00) * fx) >> 5) & SpreadMask;
      uint32_t bottom = ((p10 * 32 + (p11 - p10) * fx) >> 5) & SpreadMask;
      *dst++ = pack(((top * 32 + (bottom - top) * fy) >> 5) & SpreadMask);
    }
    dst += dstRowSkip;
  }
}

void FXCore_FXBuffer_stretchBlt(const FXCore *core, const FXBuffer *src, FXBuffer *dst,
                                const BoundingBox *srcBox, const BoundingBox *dstBox, int alpha,
                                int filter) {
  if (core == nullptr || src == nullptr || dst == nullptr || srcBox == nullptr ||
      dstBox == nullptr)
    return;
  int64_t sw = (int64_t)srcBox->x1 - srcBox->x0, sh = (int64_t)srcBox->y1 - srcBox->y0;
  int64_t dw = (int64_t)dstBox->x1 - dstBox->x0, dh = (int64_t)dstBox->y1 - dstBox->y0;
  // Tested before the filter value, so equal sizes are blitted whatever filter says.
  if (sw == dw && sh == dh) {
    FXCore_FXBuffer_bitBlt(core, src, dst, srcBox, dstBox->x0, dstBox->y0, alpha);
    return;
  }
  if (filter != 0 && filter != 1) return;
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0 || src->pixels == nullptr ||
      dst->pixels == nullptr)
    return;
  // The source rectangle must keep some of the buffer to sample.
  Source s = {src, clampInt(srcBox->x1, 0, src->width), clampInt(srcBox->y1, 0, src->height)};
  // Also guarantees the non-empty limits that the samplers' clamps rely on.
  if (s.x1 <= 0 || s.y1 <= 0 || srcBox->x0 >= src->width || srcBox->y0 >= src->height) return;
  int64_t cx0 = dst->clip.x0 > 0 ? dst->clip.x0 : 0, cy0 = dst->clip.y0 > 0 ? dst->clip.y0 : 0;
  int64_t cx1 = dst->clip.x1 < dst->width ? dst->clip.x1 : dst->width;
  int64_t cy1 = dst->clip.y1 < dst->height ? dst->clip.y1 : dst->height;
  int64_t x0 = dstBox->x0 > cx0 ? dstBox->x0 : cx0, y0 = dstBox->y0 > cy0 ? dstBox->y0 : cy0;
  int64_t x1 = dstBox->x1 < cx1 ? dstBox->x1 : cx1, y1 = dstBox->y1 < cy1 ? dstBox->y1 : cy1;
  if (x0 >= x1 || y0 >= y1) return;

  // Two source columns over four destination columns give 131072 / 4 = 32768, half a texel per
  // pixel.
  int64_t xStep = (sw << 16) / dw, yStep = (sh << 16) / dh;
  // Clipped columns still advance the source, so clipping does not shift the picture: three hidden
  // columns at half a texel each start it 1.5 texels in.
  int64_t X0 = ((int64_t)srcBox->x0 << 16) + (x0 - dstBox->x0) * xStep;
  int64_t Y0 = ((int64_t)srcBox->y0 << 16) + (y0 - dstBox->y0) * yStep;
  int32_t columns = (int32_t)(x1 - x0), rows = (int32_t)(y1 - y0);
  // k becomes 0..256 (255 gives 256, 128 gives 129), so full alpha can be divided out by a shift;
  // rawAlpha keeps 0..255.
  uint32_t k = (uint32_t)(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha);
  int rawAlpha = (int)k;
  k += k >> 7;

  uint32_t flags = core->flags;
  bool blendOn = flags & FXCORE_BLEND, stencil = flags & FXCORE_STENCIL;
  if (!blendOn && !stencil && !(flags & FXCORE_RENDER_BUFFER)) return;
  // Makes the stencil pointer valid for the loop below, which reads it only when blending is off.
  if (!blendOn && stencil && dst->stencilBuffer == nullptr) return;
  bool alphaPair = core->srcBlend == FXBlend_Src_SrcAlpha &&
                   core->dstBlend == FXBlend_Dst_OneMinusSrcAlpha;
  bool overwrite = core->srcBlend == FXBlend_Src_One && core->dstBlend == FXBlend_Dst_Zero;

  // Steps are not negative here, so testing both ends of the walk covers the positions between.
  // Strides must be even because the core counts them in pixels.
  if (filter == 1 && !blendOn && !stencil && rawAlpha == 255 && X0 >= INT32_MIN &&
      X0 <= INT32_MAX && Y0 >= INT32_MIN && Y0 <= INT32_MAX && xStep <= INT32_MAX &&
      yStep <= INT32_MAX && (int64_t)X0 + xStep * columns <= INT32_MAX &&
      (int64_t)Y0 + yStep * rows <= INT32_MAX && src->stride % 2 == 0 && dst->stride % 2 == 0) {
    uint16_t *d = (uint16_t *)((uint8_t *)dst->pixels + y0 * dst->stride + x0 * 2);
    FX_StretchBlt_bilinearOpaque(src->pixels, d, (int32_t)X0, (int32_t)Y0, (int32_t)xStep,
                                 (int32_t)yStep, columns, rows, src->stride / 2,
                                 dst->stride / 2 - columns, s.x1, s.y1);
    return;
  }

  FXBlendFunc srcFn = core->srcBlendFns[core->srcBlend];
  FXBlendFunc dstFn = core->dstBlendFns[core->dstBlend];
  uint8_t scratch = 255;
  int64_t Y = Y0;
  for (int64_t y = y0; y < y1; y++, Y += yStep) {
    uint16_t *d = (uint16_t *)((uint8_t *)dst->pixels + y * dst->stride) + x0;
    uint8_t *da = dst->alphaBuffer != nullptr ? dst->alphaBuffer + y * dst->alphaStride + x0
                                              : &scratch;
    int daStep = dst->alphaBuffer != nullptr ? 1 : 0;
    uint8_t *st = dst->stencilBuffer != nullptr ? dst->stencilBuffer + y * dst->stencilStride + x0
                                                : nullptr;
    int64_t X = X0;
    for (int32_t c = 0; c < columns; c++, X += xStep, da += daStep) {
      // Blending writes through da, so without an alpha plane the byte must read 255 again for the
      // next pixel.
      scratch = 255;
      Sample smp = filter == 1 ? bilinear(s, X, Y) : nearest(s, X, Y);
      if (blendOn) {
        uint8_t as = (uint8_t)((smp.alpha * k) >> 8);
        if (filter == 1 && alphaPair) {
          // Adding the top bit lets full alpha reach weight 32: p = 65280 gives (255 + 1) >> 3 =
          // 32.
          uint32_t p = smp.alpha * k, g = ((p >> 8) + (p >> 15)) >> 3;
          d[c] = mix(smp.colour, d[c], g);
          *da = (uint8_t)(((int)*da * 32 + (int)g * ((int)(p >> 8) - *da)) >> 5);
        } else if (filter == 1 && overwrite) {
          d[c] = smp.colour;
          *da = as;
        } else {
          d[c] = FXBlend_combine(srcFn(smp.colour, d[c], as, *da), dstFn(smp.colour, d[c], as, *da),
                                 da);
        }
        continue;
      }
      if (stencil) {
        if (st[c] != core->stencilReferenceValue) continue;
        // The stencil value is written for a passing pixel even when colour output is off.
        if (core->flags & FXCORE_RENDER_BUFFER)
          d[c] = filter == 1 ? fieldMix(smp.colour, d[c], rawAlpha) : mix(smp.colour, d[c], k >> 3);
        st[c] = core->stencilWriteValue;
        continue;
      }
      if (filter == 1)
        d[c] = fieldMix(smp.colour, d[c], rawAlpha);
      else
        d[c] = rawAlpha == 255 ? smp.colour : mix(smp.colour, d[c], k >> 3);
    }
  }
}

void FX_Ripple_applyCore(const int16_t *current, int16_t *next, int shift, int32_t multiplier,
                         int32_t rowLength, int32_t rows) {
  // Keeps the shift count valid for 32 bits; a count of 0 makes every new height 0.
  shift &= 31;
  for (int32_t y = 1; y <= rows; y++) {
    const int16_t *above = current + (ptrdiff_t)(y - 1) * rowLength;
    const int16_t *here = above + rowLength;
    const int16_t *below = here + rowLength;
    int16_t *out = next + (ptrdiff_t)y * rowLength;
    for (int32_t x = 1; x <= rowLength - 2; x++) {
      int32_t s = above[x - 1] + above[x] + above[x + 1] + here[x - 1] + here[x + 1] +
                  below[x - 1] + below[x] + below[x + 1];
      // next enters holding older heights, which are subtracted and then replaced, so it must not
      // be the same array as current. Neighbours of 8 and an old height of 4 give 64 / 4 - 4 = 12;
      // shift 2 damps that to 9, and multiplier 65536 keeps it.
      int32_t v = (s >> 2) - out[x];
      v -= v >> shift;
      out[x] = (int16_t)(((int64_t)v * multiplier) >> 16);
    }
  }
}

void FX_Ripple_opaqueCore(const uint16_t *src, uint16_t *dst, const int16_t *heights,
                          int32_t width, int32_t rows, int32_t srcSkip, int32_t dstSkip,
                          int32_t heightSkip, const void *low, const void *high, uint16_t fill) {
  const ptrdiff_t srcRow = (ptrdiff_t)width + srcSkip, heightRow = (ptrdiff_t)width + heightSkip;
  // A pixel takes two bytes, so the last permitted read starts two bytes before high.
  const uintptr_t lowest = (uintptr_t)low, highest = (uintptr_t)high - 2;
  for (int32_t y = 0; y < rows; y++) {
    const uint16_t *s = src + y * srcRow;
    const int16_t *h = heights + y * heightRow;
    uint16_t *d = dst + (ptrdiff_t)y * ((ptrdiff_t)width + dstSkip);
    if (width <= 0) continue;
    // The first and last columns are copied without displacement.
    d[0] = s[0];
    for (int32_t x = 1; x < width - 1; x++) {
      int32_t dy = (h[x - 1] - h[x - 1 + heightRow]) >> 3;
      int32_t dx = (h[x - 1] - h[x]) >> 3;
      // The address is built as an integer so that it can be compared before any read. A height
      // drop of 16 to the row below samples two rows down, and a drop of 8 to the right samples
      // one pixel right.
      uintptr_t at = (uintptr_t)(s + x) + (uintptr_t)(((ptrdiff_t)dy * srcRow + dx) * 2);
      d[x] = at < lowest || at > highest ? fill : *(const uint16_t *)at;
    }
    if (width > 1) d[width - 1] = s[width - 1];
  }
}
