// Interpolating scaler: two separable passes over the contribution tables.
#include <string.h>

#include "libraries/pixelcores/scaler_walk.h"
#include "libraries/pixelcores/scalers.h"
#include "libraries/platform/memory/pal_mem.h"

using namespace ScalerWalk;

// Stretching along a step, successive lines one pixel apart.
void Scaler_g8_ScaleUp1d(const uint8_t *src, uint8_t *dst, const uint8_t *table, int32_t count,
                         ptrdiff_t srcStepAlong, ptrdiff_t dstStepAlong, int32_t lines,
                         int lastPixelFlag) {
  walk<InG8, OutG8, true>(src, srcStepAlong, 1, dst, dstStepAlong, 1, table, count, lines, 0, 0,
                          lastPixelFlag != 0);
}
void Scaler_b5g6r5_ScaleUp1d(const uint8_t *src, uint8_t *dst, const uint8_t *table,
                             int32_t count, ptrdiff_t srcStepAlong, ptrdiff_t dstStepAlong,
                             int32_t lines, int lastPixelFlag) {
  walk<In565, Out565Round, true>(src, srcStepAlong, 2, dst, dstStepAlong, 2, table, count, lines,
                                 0, 0, lastPixelFlag != 0);
}
// Stretching along rows.
void Scaler_g8_ScaleUp1d_D(const uint8_t *src, uint8_t *dst, const uint8_t *table,
                           ptrdiff_t srcLineStep, ptrdiff_t dstLineStep, int32_t count,
                           int32_t lines, int lastPixelFlag) {
  walk<InG8, OutG8, true>(src, 1, srcLineStep, dst, 1, dstLineStep, table, count, lines, 0, 0,
                          lastPixelFlag != 0);
}
void Scaler_b5g6r5_ScaleUp1d_D(const uint8_t *src, uint8_t *dst, const uint8_t *table,
                               ptrdiff_t srcLineStep, ptrdiff_t dstLineStep, int32_t count,
                               int32_t lines, int lastPixelFlag, int32_t xOffset,
                               int32_t yOffset) {
  walk<In565, Out565Dither, true>(src, 2, srcLineStep, dst, 2, dstLineStep, table, count, lines,
                                  xOffset, yOffset, lastPixelFlag != 0);
}
// Shrinking along rows.
void Scaler_g8_ScaleDown1d(const uint8_t *src, uint8_t *dst, const uint8_t *table,
                           ptrdiff_t srcLineStep, ptrdiff_t dstLineStep, int32_t count,
                           int32_t lines) {
  walk<InG8, OutG8Trunc, false>(src, 1, srcLineStep, dst, 1, dstLineStep, table, count, lines, 0,
                                0);
}
void Scaler_b5g6r5_ScaleDown1d(const uint8_t *src, uint8_t *dst, const uint8_t *table,
                               ptrdiff_t srcLineStep, ptrdiff_t dstLineStep, int32_t count,
                               int32_t lines) {
  walk<In565, Out565Trunc, false>(src, 2, srcLineStep, dst, 2, dstLineStep, table, count, lines,
                                  0, 0);
}
// Shrinking along a step, lines one pixel apart.
void Scaler_g8_ScaleDown1d_D(const uint8_t *src, uint8_t *dst, const uint8_t *table,
                             int32_t count, ptrdiff_t srcStepAlong, ptrdiff_t dstStepAlong,
                             int32_t lines) {
  walk<InG8, OutG8Trunc, false>(src, srcStepAlong, 1, dst, dstStepAlong, 1, table, count, lines,
                                0, 0);
}
void Scaler_b5g6r5_ScaleDown1d_D(const uint8_t *src, uint8_t *dst, const uint8_t *table,
                                 int32_t count, ptrdiff_t srcStepAlong, ptrdiff_t dstStepAlong,
                                 int32_t lines, int32_t, int32_t) {
  walk<In565, Out565Trunc, false>(src, srcStepAlong, 2, dst, dstStepAlong, 2, table, count,
                                  lines, 0, 0);
}

namespace {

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
    const int last = 0; // the tables never start a pair on the last pixel
    if (stretch && Is565) {
      // Vertical first over the xCount columns, then the dithered horizontal pass.
      inter = (uint8_t *)Pal_Mem_malloc((size_t)xCount * (size_t)dstHeight * size);
      if (inter) {
        ptrdiff_t row = xCount * size;
        Scaler_b5g6r5_ScaleUp1d(base, inter, yt, dstHeight, srcStride, row, xCount, last);
        Scaler_b5g6r5_ScaleUp1d_D(inter, dstPixels, xt, row, dstStride, dstWidth, dstHeight, last,
                                  xOffset, yOffset);
        err = 0;
      }
    } else {
      // Horizontal first over the yCount rows, then vertical.
      inter = (uint8_t *)Pal_Mem_malloc((size_t)yCount * (size_t)dstWidth * size);
      if (inter) {
        ptrdiff_t row = dstWidth * size;
        if (stretch && !Is565) {
          Scaler_g8_ScaleUp1d_D(base, inter, xt, srcStride, row, dstWidth, yCount, last);
          Scaler_g8_ScaleUp1d(inter, dstPixels, yt, dstHeight, row, dstStride, dstWidth, last);
        } else if (Is565) {
          Scaler_b5g6r5_ScaleDown1d(base, inter, xt, srcStride, row, dstWidth, yCount);
          Scaler_b5g6r5_ScaleDown1d_D(inter, dstPixels, yt, dstHeight, row, dstStride, dstWidth,
                                      0, 0);
        } else {
          Scaler_g8_ScaleDown1d(base, inter, xt, srcStride, row, dstWidth, yCount);
          Scaler_g8_ScaleDown1d_D(inter, dstPixels, yt, dstHeight, row, dstStride, dstWidth);
        }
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
