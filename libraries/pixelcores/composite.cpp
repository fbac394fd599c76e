// Porter-Duff compositing of non-premultiplied b5g6r5 colour with g8 alpha.
// Every operator tests its fully transparent and fully opaque pairs first;
// only partly transparent pairs pay for the divisions by the result alpha.
#include "libraries/pixelcores/convolve.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp_error.h"

namespace {

// Channels widen by shifting alone, so full red is 248 and full green 252, not 255. pack drops the
// same low bits, and an unmixed channel survives the round trip unchanged.
inline uint32_t chR(uint32_t p) { return (p >> 11) << 3; }
inline uint32_t chG(uint32_t p) { return (p >> 3) & 0xFC; }
inline uint32_t chB(uint32_t p) { return (p << 3) & 0xFF; }
// Dividing by a rounded result alpha can push a channel past 255. Without the cap, a red of 256
// would lose its top bit in pack's mask and come out as 0.
inline uint32_t cap(uint32_t v) { return v > 255 ? 255 : v; }
inline uint16_t pack(uint32_t r, uint32_t g, uint32_t b) {
  r = cap(r), g = cap(g), b = cap(b);
  return (uint16_t)(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
}
// Stretches alpha 0–255 to a weight of 0–256, so that a shift by 8 can replace a division and 255
// weighs exactly 1. 127 stays 127, 128 becomes 129.
inline uint32_t k(uint32_t a) { return a + (a >> 7); }
// a × b / 255, rounded.
inline uint32_t mul(uint32_t a, uint32_t b) {
  // For 128 × 128: c is 16512, c >> 8 is 64, and (16512 + 64) >> 8 gives 64, where the exact
  // quotient is 64.25.
  uint32_t c = a * b + 128;
  return (c + (c >> 8)) >> 8;
}

// Applies f(S, D) to each channel and packs the result.
template <typename F> inline uint16_t channels(uint32_t s, uint32_t d, F f) {
  return pack(f(chR(s), chR(d)), f(chG(s), chG(d)), f(chB(s), chB(d)));
}

typedef void (*PixelOp)(uint16_t s, uint32_t sa, uint16_t *d, uint8_t *da);

// Source alpha acts as coverage here and in srcPx: where it is zero the destination keeps its
// colour and alpha.
void clearPx(uint16_t, uint32_t sa, uint16_t *d, uint8_t *da) {
  if (sa != 0) *d = 0, *da = 0;
}
void srcPx(uint16_t s, uint32_t sa, uint16_t *d, uint8_t *da) {
  if (sa != 0) *d = s, *da = (uint8_t)sa;
}
void dstPx(uint16_t, uint32_t, uint16_t *, uint8_t *) {}

void srcOverPx(uint16_t s, uint32_t sa, uint16_t *d, uint8_t *dap) {
  uint32_t da = *dap;
  if (sa == 0) return;
  if (sa == 255 || da == 0) {
    *d = s, *dap = (uint8_t)sa;
  } else if (da == 255) {
    *d = blend_b5g6r5_src_over(s, sa, *d);
  } else {
    // Both alphas are 1–254 here, so ra is non-zero. The weighted colours are summed as if
    // premultiplied, then divided by ra because the stored colour is not. With sa = da = 128, S =
    // 248 and D = 0: ra is 192, both weights are 129, the sum is 124, and 124 × 255 / 192 gives
    // 164.
    uint32_t ra = sa + da - mul(sa, da), ks = k(sa), kd = k(da);
    *dap = (uint8_t)ra;
    *d = channels(s, *d, [&](uint32_t S, uint32_t D) {
      return ((ks * S + (((256 - ks) * kd * D) >> 8)) >> 8) * 255 / ra;
    });
  }
}

void dstOverPx(uint16_t s, uint32_t sa, uint16_t *d, uint8_t *dap) {
  uint32_t da = *dap;
  if (sa == 0 || da == 255) return;
  if (da == 0) {
    *d = s, *dap = (uint8_t)sa;
  } else if (sa == 255) {
    *d = blend_b5g6r5_src_over(*d, da, s);
    *dap = 255;
  } else {
    // The mirror of srcOverPx: the destination takes its full weight and the source shows through
    // what is left.
    uint32_t ra = sa + da - mul(sa, da), ks = k(sa), kd = k(da);
    *dap = (uint8_t)ra;
    *d = channels(s, *d, [&](uint32_t S, uint32_t D) {
      return ((kd * D + (((256 - kd) * ks * S) >> 8)) >> 8) * 255 / ra;
    });
  }
}

void srcInPx(uint16_t s, uint32_t sa, uint16_t *d, uint8_t *dap) {
  uint32_t da = *dap;
  // Only alpha is cleared; the old colour stays behind, which does not matter at zero alpha.
  if (sa == 0 || da == 0) {
    *dap = 0;
  } else {
    *d = s;
    *dap = (uint8_t)(da == 255 ? sa : mul(sa, da));
  }
}

void dstInPx(uint16_t, uint32_t sa, uint16_t *, uint8_t *dap) {
  // Colour is stored unmultiplied, so fading the destination changes its alpha alone.
  if (sa == 255) return;
  *dap = (uint8_t)(sa == 0 ? 0 : mul(*dap, sa));
}

void srcOutPx(uint16_t s, uint32_t sa, uint16_t *d, uint8_t *dap) {
  uint32_t da = *dap;
  if (da == 0) {
    *d = s, *dap = (uint8_t)sa;
  } else if (da == 255 || sa == 0) {
    *dap = 0;
  } else {
    *d = s, *dap = (uint8_t)mul(sa, 255 - da);
  }
}

void dstOutPx(uint16_t, uint32_t sa, uint16_t *d, uint8_t *dap) {
  uint32_t da = *dap;
  if (sa == 0 || da == 0) return;
  // One formula serves both cases: an opaque source leaves 0, and an opaque destination leaves
  // just the source's complement.
  if (sa == 255 || da == 255) {
    *dap = (uint8_t)(255 - sa);
    return;
  }
  uint32_t ra = mul(da, 255 - sa), ks = k(sa), kd = k(da);
  *dap = (uint8_t)ra;
  // ra can round to zero although neither alpha was: da = 1 with sa = 200 gives mul(1, 55) = 0.
  // The test keeps the division from running then.
  if (ra != 0)
    *d = channels(*d, *d, [&](uint32_t D, uint32_t) {
      return ((D * kd * (256 - ks)) >> 16) * 255 / ra;
    });
}

void srcAtopPx(uint16_t s, uint32_t sa, uint16_t *d, uint8_t *dap) {
  uint32_t da = *dap;
  // Destination alpha is left alone on every path of this operator; only the colour moves towards
  // the source.
  if (sa == 0 || da == 0) return;
  if (sa == 255) {
    *d = s;
  } else if (da == 255) {
    *d = blend_b5g6r5_src_over(s, sa, *d);
  } else {
    uint32_t ks = k(sa), kd = k(da);
    *d = channels(s, *d, [&](uint32_t S, uint32_t D) {
      return ((kd * (ks * S + (256 - ks) * D)) >> 16) * 255 / da;
    });
  }
}

void dstAtopPx(uint16_t s, uint32_t sa, uint16_t *d, uint8_t *dap) {
  uint32_t da = *dap;
  // The result alpha equals the source alpha in every branch. An opaque destination keeps its own
  // colour, since it covers the source completely.
  if (sa == 0 || da == 255) {
    *dap = (uint8_t)sa;
  } else if (da == 0) {
    *dap = (uint8_t)sa, *d = s;
  } else if (sa == 255) {
    *d = blend_b5g6r5_src_over(*d, da, s);
    *dap = 255;
  } else {
    uint32_t ks = k(sa), kd = k(da);
    *dap = (uint8_t)sa;
    *d = channels(s, *d, [&](uint32_t S, uint32_t D) {
      return ((ks * (kd * D + (256 - kd) * S)) >> 16) * 255 / sa;
    });
  }
}

void xorPx(uint16_t s, uint32_t sa, uint16_t *d, uint8_t *dap) {
  uint32_t da = *dap;
  if (sa == 0) return;
  if (da == 0) {
    *d = s, *dap = (uint8_t)sa;
  } else if (sa == 255 && da == 255) {
    *dap = 0;
  } else if (sa == 255) {
    *d = s, *dap = (uint8_t)(255 - da);
  } else if (da == 255) {
    *dap = (uint8_t)(255 - sa);
  } else {
    // Each side counts only where the other is absent. With both alphas 128, a1 and a2 are 64
    // each, so the result has alpha 128 and the plain average of the two colours.
    uint32_t a1 = mul(sa, 255 - da), a2 = mul(da, 255 - sa), ra = a1 + a2;
    *dap = (uint8_t)ra;
    if (ra != 0)
      *d = channels(s, *d, [&](uint32_t S, uint32_t D) { return (S * a1 + D * a2) / ra; });
  }
}

// The operator is a template argument, so each instance has its own loop and the compiler can
// inline the pixel function instead of calling through a pointer.
template <PixelOp Op>
inline void row(const uint16_t *sc, const uint8_t *sa, uint16_t *dc, uint8_t *da, int32_t w) {
  for (int32_t x = 0; x < w; x++) Op(sc[x], sa[x], &dc[x], &da[x]);
}

} // namespace

// The weights add up to 256, so each sum is at most 248 × 256 (252 × 256 for green) and fits 16
// bits with the channel at its top. Masks and shifts then move the top bits straight into place.
// At alpha 128, red 248 over 0 gives 129 × 248 = 31992, which leaves 15 of 31.
uint16_t blend_b5g6r5_src_over(uint16_t top, uint32_t alpha, uint16_t bottom) {
  uint32_t kk = k(alpha), j = 256 - kk;
  uint32_t red = (kk * chR(top) + j * chR(bottom)) & 0xF800;
  uint32_t green = ((kk * chG(top) + j * chG(bottom)) >> 5) & 0x07E0;
  uint32_t blue = (kk * chB(top) + j * chB(bottom)) >> 11;
  return (uint16_t)(red | green | blue);
}

#define KELDA_SCANLINE(name, op)                                                                \
  void name(const uint16_t *sc, const uint8_t *sa, uint16_t *dc, uint8_t *da, int32_t w) {    \
    row<op>(sc, sa, dc, da, w);                                                                 \
  }
KELDA_SCANLINE(scanline_b5g6r5_g8_clear, clearPx)
KELDA_SCANLINE(scanline_b5g6r5_g8_src, srcPx)
KELDA_SCANLINE(scanline_b5g6r5_g8_dst, dstPx)
KELDA_SCANLINE(scanline_b5g6r5_g8_src_over, srcOverPx)
KELDA_SCANLINE(scanline_b5g6r5_g8_dst_over, dstOverPx)
KELDA_SCANLINE(scanline_b5g6r5_g8_src_in, srcInPx)
KELDA_SCANLINE(scanline_b5g6r5_g8_dst_in, dstInPx)
KELDA_SCANLINE(scanline_b5g6r5_g8_src_out, srcOutPx)
KELDA_SCANLINE(scanline_b5g6r5_g8_dst_out, dstOutPx)
KELDA_SCANLINE(scanline_b5g6r5_g8_src_atop, srcAtopPx)
KELDA_SCANLINE(scanline_b5g6r5_g8_dst_atop, dstAtopPx)
KELDA_SCANLINE(scanline_b5g6r5_g8_xor, xorPx)
#undef KELDA_SCANLINE

namespace {
// Indexed directly by the operator number, so the order must follow Composite_Operator.
const Composite_Scanline scanlines[12] = {
    scanline_b5g6r5_g8_clear,    scanline_b5g6r5_g8_src,     scanline_b5g6r5_g8_dst,
    scanline_b5g6r5_g8_src_over, scanline_b5g6r5_g8_dst_over, scanline_b5g6r5_g8_src_in,
    scanline_b5g6r5_g8_dst_in,   scanline_b5g6r5_g8_src_out, scanline_b5g6r5_g8_dst_out,
    scanline_b5g6r5_g8_src_atop, scanline_b5g6r5_g8_dst_atop, scanline_b5g6r5_g8_xor};
} // namespace

int Composite_composite(int op, const Wasp_Screen *src, Wasp_Screen *dst) {
  if (src == nullptr || dst == nullptr) return 16;
  const Wasp_Bitmap *sc = Wasp_Screen_getAsBitmapConst(src);
  const Wasp_Bitmap *sa = Wasp_Screen_getAsAlphaBitmapConst(src);
  Wasp_Bitmap *dc = Wasp_Screen_getAsBitmap(dst), *da = Wasp_Screen_getAsAlphaBitmap(dst);
  if (sc == nullptr || dc == nullptr) return 16;
  if (sc->width != dc->width || sc->height != dc->height) return 8;
  if (sa == nullptr || da == nullptr) return Error_Wasp_UnsupportedFormat;
  if (sc->format != dc->format || sa->format != da->format || sa->width != sc->width ||
      sa->height != sc->height || da->width != dc->width || da->height != dc->height)
    return 8;
  if (sc->format != Pixel_Format_b5g6r5 || sa->format != Pixel_Format_g8)
    return Error_Wasp_UnsupportedFormat;
  // Tested after the screens, so unsuitable bitmaps still report their error even with an unknown
  // operator.
  if (op < 0 || op > 11) return 0;
  Composite_Scanline line = scanlines[op];
  // Rows through the current pixel addresses, so indirect screens work too.
  const uint8_t *scp = Wasp_Screen_colourPixels(src), *sap = Wasp_Screen_alphaPixels(src);
  uint8_t *dcp = Wasp_Screen_colourPixels(dst), *dap = Wasp_Screen_alphaPixels(dst);
  // Colour and alpha planes have strides of their own, so each of the four pointers is advanced
  // separately.
  for (int32_t y = 0; y < sc->height; y++)
    line((const uint16_t *)(const void *)(scp + (ptrdiff_t)y * sc->stride),
         sap + (ptrdiff_t)y * sa->stride, (uint16_t *)(void *)(dcp + (ptrdiff_t)y * dc->stride),
         dap + (ptrdiff_t)y * da->stride, sc->width);
  return 0;
}
