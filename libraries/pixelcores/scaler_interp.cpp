// Interpolating scaler: two separable passes over the contribution tables.
#include <string.h>

#include "libraries/pixelcores/scalers.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

enum Mode { UpRound, UpDither, DownTrunc };

struct Fields {
  uint32_t c[3]; // b5g6r5: red, green, blue; g8: value in c[0]
};

template <bool Is565> inline Fields load(const uint8_t *p) {
  Fields f{};
  if (Is565) {
    uint16_t v;
    memcpy(&v, p, 2);
    f.c[0] = v >> 11, f.c[1] = (v >> 5) & 63, f.c[2] = v & 31;
  } else {
    f.c[0] = *p;
  }
  return f;
}

inline uint32_t min32(uint32_t a, uint32_t b) { return a < b ? a : b; }

// Stores the weighted sums A (weights summing to 32) by the pass's rule.
template <bool Is565> inline void store(uint8_t *p, const Fields &A, Mode mode, uint32_t D) {
  if (!Is565) {
    *p = (uint8_t)(mode == DownTrunc ? A.c[0] >> 5 : (A.c[0] + 16) >> 5);
    return;
  }
  uint32_t r, g, b;
  if (mode == UpDither) {
    r = min32(31, (A.c[0] + D) >> 5);
    g = min32(63, (A.c[1] / 2 + D / 2) >> 4);
    b = min32(31, (A.c[2] / 2 + D / 2) >> 4);
  } else if (mode == UpRound) {
    r = (A.c[0] + 16) >> 5, g = (A.c[1] + 16) >> 5, b = (A.c[2] + 16) >> 5;
  } else {
    r = A.c[0] >> 5, g = A.c[1] >> 5, b = A.c[2] >> 5;
  }
  uint16_t v = (uint16_t)((r << 11) | (g << 5) | b);
  memcpy(p, &v, 2);
}

// One dimension: count outputs along each of lines lines. src points at the
// table's first source pixel of line 0. Dither words (UpDither) use matrix
// row (yOffset + line) and column (xOffset + output).
template <bool Is565>
void pass(const uint8_t *src, ptrdiff_t srcAlong, ptrdiff_t srcLine, uint8_t *dst,
          ptrdiff_t dstAlong, ptrdiff_t dstLine, const uint8_t *table, bool stretch,
          int32_t count, int32_t lines, Mode mode, int32_t xOffset, int32_t yOffset) {
  const uint8_t *matrix = nullptr;
  (void)matrix;
  for (int32_t l = 0; l < lines; l++, src += srcLine, dst += dstLine) {
    uint8_t *d = dst;
    if (stretch) {
      const uint8_t *p = src;
      Fields p0 = load<Is565>(p), p1 = load<Is565>(p + srcAlong);
      for (int32_t i = 0; i < count; i++, d += dstAlong) {
        uint32_t w = table[i] & Scaler_Contrib_Weight;
        Fields A;
        for (int c = 0; c < 3; c++) A.c[c] = w * p0.c[c] + (32 - w) * p1.c[c];
        uint32_t D = 0;
        if (mode == UpDither) {
          uint32_t k = Wasp_getDitherTable_b5g6r5()[((uint32_t)(yOffset + l) & 31) * 32 +
                                                     ((uint32_t)(xOffset + i) & 31)];
          D = (k >> 10) & 31;
        }
        store<Is565>(d, A, mode, D);
        if ((table[i] & Scaler_Contrib_Step) && i + 1 < count) {
          p += srcAlong;
          p0 = p1;
          p1 = load<Is565>(p + srcAlong);
        }
      }
    } else {
      const uint8_t *pos = src;
      const uint8_t *t = table;
      for (int32_t i = 0; i < count; i++, d += dstAlong) {
        Fields A{};
        const uint8_t *p = pos, *next = pos;
        for (;; p += srcAlong) {
          uint8_t byte = *t++;
          uint32_t w = byte & Scaler_Contrib_Weight;
          Fields v = load<Is565>(p);
          for (int c = 0; c < 3; c++) A.c[c] += w * v.c[c];
          if (byte & Scaler_Contrib_Next) next = p + srcAlong;
          if (byte & Scaler_Contrib_Step) break;
        }
        store<Is565>(d, A, mode, 0);
        pos = next;
      }
    }
  }
}

template <bool Is565>
int scale(const uint8_t *srcPixels, const Scaler_Region &region, int32_t srcWidth,
          int32_t srcHeight, ptrdiff_t srcStride, uint8_t *dstPixels, int32_t scaledWidth,
          int32_t scaledHeight, ptrdiff_t dstStride, int32_t dstWidth, int32_t dstHeight,
          int32_t xOffset, int32_t yOffset, bool stretch) {
  const ptrdiff_t size = Is565 ? 2 : 1;
  int32_t xFirst = 0, xCount = 0, yFirst = 0, yCount = 0;
  uint8_t *xt = nullptr, *yt = nullptr, *inter = nullptr;
  int err = 1;
  if (stretch) {
    xt = (uint8_t *)Pal_Mem_malloc((size_t)dstWidth + 2);
    yt = (uint8_t *)Pal_Mem_malloc((size_t)dstHeight + 2);
    if (xt && yt) {
      xFirst = Wasp_Scaler_make_contrib_up(xt, srcWidth, scaledWidth, xOffset, dstWidth, &xCount);
      yFirst =
          Wasp_Scaler_make_contrib_up(yt, srcHeight, scaledHeight, yOffset, dstHeight, &yCount);
    }
  } else {
    xt = Wasp_Scaler_make_contrib_down(srcWidth, scaledWidth, xOffset, dstWidth, &xFirst, &xCount);
    yt = Wasp_Scaler_make_contrib_down(srcHeight, scaledHeight, yOffset, dstHeight, &yFirst,
                                       &yCount);
  }
  // The pixels the tables reach must lie in the region the caller holds.
  if (xt && yt &&
      (xFirst < region.x || yFirst < region.y ||
       (int64_t)xFirst + xCount > (int64_t)region.x + region.width ||
       (int64_t)yFirst + yCount > (int64_t)region.y + region.height)) {
    Pal_Mem_free(xt);
    Pal_Mem_free(yt);
    return 8;
  }
  if (xt && yt) {
    const uint8_t *base =
        srcPixels + (ptrdiff_t)(yFirst - region.y) * srcStride + (xFirst - region.x) * size;
    if (stretch && Is565) {
      // Vertical first over the xCount columns, then the dithered horizontal pass.
      inter = (uint8_t *)Pal_Mem_malloc((size_t)xCount * (size_t)dstHeight * size);
      if (inter) {
        ptrdiff_t row = xCount * size;
        pass<Is565>(base, srcStride, size, inter, row, size, yt, true, dstHeight, xCount, UpRound,
                    0, 0);
        pass<Is565>(inter, size, row, dstPixels, size, dstStride, xt, true, dstWidth, dstHeight,
                    UpDither, xOffset, yOffset);
        err = 0;
      }
    } else {
      // Horizontal first over the yCount rows, then vertical.
      inter = (uint8_t *)Pal_Mem_malloc((size_t)yCount * (size_t)dstWidth * size);
      if (inter) {
        ptrdiff_t row = dstWidth * size;
        Mode m = stretch ? UpRound : DownTrunc;
        pass<Is565>(base, size, srcStride, inter, size, row, xt, stretch, dstWidth, yCount, m, 0,
                    0);
        pass<Is565>(inter, row, size, dstPixels, dstStride, size, yt, stretch, dstHeight,
                    dstWidth, m, 0, 0);
        err = 0;
      }
    }
  }
  Pal_Mem_free(inter);
  Pal_Mem_free(xt);
  Pal_Mem_free(yt);
  return err;
}

} // namespace

int interp_scale_bitmap(const uint8_t *srcPixels, int32_t srcWidth, int32_t srcHeight,
                        ptrdiff_t srcStride, uint8_t *dstPixels, int32_t scaledWidth,
                        int32_t scaledHeight, ptrdiff_t dstStride, int32_t dstWidth,
                        int32_t dstHeight, int32_t xOffset, int32_t yOffset, int srcFormat,
                        int dstFormat) {
  Scaler_Region whole = {0, 0, srcWidth, srcHeight};
  return interp_scale_region(srcPixels, &whole, srcWidth, srcHeight, srcStride, dstPixels,
                             scaledWidth, scaledHeight, dstStride, dstWidth, dstHeight, xOffset,
                             yOffset, srcFormat, dstFormat);
}

int interp_scale_region(const uint8_t *srcPixels, const Scaler_Region *region, int32_t srcWidth,
                        int32_t srcHeight, ptrdiff_t srcStride, uint8_t *dstPixels,
                        int32_t scaledWidth, int32_t scaledHeight, ptrdiff_t dstStride,
                        int32_t dstWidth, int32_t dstHeight, int32_t xOffset, int32_t yOffset,
                        int srcFormat, int dstFormat) {
  if (!Scaler_contribValid(1, scaledWidth, xOffset, dstWidth) ||
      !Scaler_contribValid(1, scaledHeight, yOffset, dstHeight) || srcPixels == nullptr ||
      dstPixels == nullptr)
    return 8;
  if (srcWidth < 2 || srcHeight < 2) return Error_Wasp_ScalerSizes;
  bool up = scaledWidth >= srcWidth && scaledHeight >= srcHeight;
  bool down = scaledWidth <= srcWidth && scaledHeight <= srcHeight;
  if (!up && !down) return Error_Wasp_ScalerSizes;
  bool is565 = (srcFormat == 3 || srcFormat == 5) && (dstFormat == 3 || dstFormat == 5);
  bool isG8 = srcFormat == 1 && dstFormat == 1;
  if (!is565 && !isG8) return Error_Wasp_ScalerFormats;
  // Equal sizes build stretching tables (a ≤ b).
  bool stretch = up;
  if (is565)
    return scale<true>(srcPixels, *region, srcWidth, srcHeight, srcStride, dstPixels, scaledWidth,
                       scaledHeight, dstStride, dstWidth, dstHeight, xOffset, yOffset, stretch);
  return scale<false>(srcPixels, *region, srcWidth, srcHeight, srcStride, dstPixels, scaledWidth,
                      scaledHeight, dstStride, dstWidth, dstHeight, xOffset, yOffset, stretch);
}
