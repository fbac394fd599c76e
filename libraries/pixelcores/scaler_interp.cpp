// Interpolating scaler: two separable passes over the contribution tables.
#include <string.h>

#include "libraries/pixelcores/scaler_walk.h"
#include "libraries/pixelcores/scalers.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/wasp_cpu.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

using namespace ScalerWalk;

// Stretching along a step, successive lines one pixel apart.
void Scaler_g8_ScaleUp1d(const uint8_t *src, uint8_t *dst, const uint8_t *table, int32_t count,
                         ptrdiff_t srcStepAlong, ptrdiff_t dstStepAlong, int32_t lines,
                         int lastPixelFlag) {
  // Each line is a column here: the caller's steps lead from row to row, and the next column is
  // one byte on.
  walk<InG8, OutG8, true>(src, srcStepAlong, 1, dst, dstStepAlong, 1, table, count, lines, 0, 0,
                          lastPixelFlag != 0);
}
void Scaler_b5g6r5_ScaleUp1d(const uint8_t *src, uint8_t *dst, const uint8_t *table,
                             int32_t count, ptrdiff_t srcStepAlong, ptrdiff_t dstStepAlong,
                             int32_t lines, int lastPixelFlag) {
  // This pass rounds and does not dither. In a 565 stretch its output is only the intermediate
  // image, and the row pass that follows applies the dither once, to the final pixels.
  walk<In565, Out565Round, true>(src, srcStepAlong, 2, dst, dstStepAlong, 2, table, count, lines,
                                 0, 0, lastPixelFlag != 0);
}
// Stretching along rows.
void Scaler_g8_ScaleUp1d_D(const uint8_t *src, uint8_t *dst, const uint8_t *table,
                           ptrdiff_t srcLineStep, ptrdiff_t dstLineStep, int32_t count,
                           int32_t lines, int lastPixelFlag) {
  // The steps swap roles against the column version: pixels are one byte apart and the caller's
  // steps lead from line to line.
  walk<InG8, OutG8, true>(src, 1, srcLineStep, dst, 1, dstLineStep, table, count, lines, 0, 0,
                          lastPixelFlag != 0);
}

namespace {

#if defined(__x86_64__)
// The dithered stretch along rows, eight outputs a step: the walk's
// arithmetic on each output's pair of pixels. A stretching table moves on
// at most one pixel an output, so eight outputs take their pairs from nine
// neighbouring pixels: two loads of eight, shuffled by each output's
// distance from the first. The outputs go in chunks whose source offsets
// and weights are worked out once for all the lines; outputs whose nine
// pixels would reach past the last one the walk reads take its own store.
__attribute__((target("avx2"))) void
stretchDitherRowsAvx2(const uint8_t *src, uint8_t *dst, const uint8_t *table, ptrdiff_t srcLineStep,
                      ptrdiff_t dstLineStep, int32_t count, int32_t lines, int32_t xOffset,
                      int32_t yOffset) {
  // The fixed size keeps both arrays on the stack for any count, and being a multiple of 8 it lets
  // a full chunk split evenly into vector steps.
  enum { Chunk = 256 };
  int32_t offsets[Chunk], weights[Chunk];
  // Holds the 32 entries of a dither row twice, so that eight can be loaded from any start 0 … 31
  // without wrapping; the furthest load ends at entry 38.
  uint32_t ditherRow[64];
  const uint32_t *matrix = Scaler_b5g6r5_getDitherTable();
  // The first output already reads pixels 0 and 1. The last output's step is left out because no
  // output follows it: with four outputs stepping at 1 and 3, lastRead is 2.
  int32_t lastRead = 1; // the last pixel the walk reads: one past its last step
  for (int32_t i = 0; i + 1 < count; i++)
    if (table[i] & Scaler_Contrib_Step) lastRead++;
  const __m256i spreadMask = _mm256_set1_epi32((int)SpreadMask), low16 = _mm256_set1_epi32(0xFFFF);
  // Halving the sum would move bits 10 and 21 onto bits 9 and 20, which are tested as carries
  // after the dither is added, so they are cleared first.
  const __m256i keep = _mm256_set1_epi32((int)~0x00200400u),
                carries = _mm256_set1_epi32((int)0x80100200u);
  const __m256i weightMask = _mm256_set1_epi32(Scaler_Contrib_Weight), full = _mm256_set1_epi32(32);
  // This carries over from chunk to chunk, so offsets are always counted from the start of the
  // line.
  int32_t steps = 0; // pixels the walk has moved on before the chunk's first output
  for (int32_t i0 = 0; i0 < count; i0 += Chunk) {
    const int32_t n = count - i0 < Chunk ? count - i0 : (int32_t)Chunk;
    for (int32_t i = 0; i < n; i++) {
      // An output's offset is the left pixel of its pair, and a step counts from the next output
      // on: steps at outputs 0 and 2 give offsets 0, 1, 1, 2.
      offsets[i] = steps;
      // The step flag is still in this value; both loops below mask it off before they use the
      // weight.
      weights[i] = table[i0 + i];
      if ((table[i0 + i] & Scaler_Contrib_Step) && i0 + i + 1 < count) steps++;
    }
    for (int32_t l = 0; l < lines; l++) {
      const uint8_t *line = src + l * srcLineStep;
      uint8_t *out = dst + l * dstLineStep + (ptrdiff_t)i0 * 2;
      // The pattern is tied to positions in the scaled image through the offsets, not to the
      // destination's corner, so windows of one image drawn separately join without a break in the
      // dither.
      const uint32_t *row = matrix + ((uint32_t)(yOffset + l) & 31) * 32;
      for (int32_t k = 0; k < 64; k++) ditherRow[k] = row[k & 31];
      int32_t i = 0;
      // A step loads pixels first … first + 8, and the last of them must not pass lastRead. With
      // lastRead = 20, a step may start at pixel 12 but not at 13.
      for (; i + 8 <= n && offsets[i] + 8 <= lastRead; i += 8) {
        const int32_t first = offsets[i];
        // Since an output moves on by at most one pixel, these distances lie in 0 … 7 and are
        // valid shuffle indices into the eight loaded pixels.
        const __m256i by = _mm256_sub_epi32(_mm256_loadu_si256((const __m256i *)(offsets + i)),
                                            _mm256_set1_epi32(first));
        const uint8_t *at = line + (ptrdiff_t)first * 2;
        __m256i p0 = _mm256_permutevar8x32_epi32(
            _mm256_cvtepu16_epi32(_mm_loadu_si128((const __m128i *)at)), by);
        __m256i p1 = _mm256_permutevar8x32_epi32(
            _mm256_cvtepu16_epi32(_mm_loadu_si128((const __m128i *)(at + 2))), by);
        // Copying the pixel into the upper half and masking leaves gaps between the three colour
        // fields, so one 32-bit multiplication weights them all without one running into another.
        p0 = _mm256_and_si256(_mm256_or_si256(p0, _mm256_slli_epi32(p0, 16)), spreadMask);
        p1 = _mm256_and_si256(_mm256_or_si256(p1, _mm256_slli_epi32(p1, 16)), spreadMask);
        const __m256i w =
            _mm256_and_si256(_mm256_loadu_si256((const __m256i *)(weights + i)), weightMask);
        // The left pixel has weight w and the right one 32 - w. For w = 24 and field values 10 and
        // 20 the sum is 240 + 160 = 400, which is 12.5 in units of 1/32.
        const __m256i T = _mm256_add_epi32(_mm256_mullo_epi32(w, p0),
                                           _mm256_mullo_epi32(_mm256_sub_epi32(full, w), p1));
        const __m256i k =
            _mm256_loadu_si256((const __m256i *)(ditherRow + ((uint32_t)(xOffset + i0 + i) & 31)));
        __m256i v = _mm256_add_epi32(_mm256_srli_epi32(_mm256_and_si256(T, keep), 1), k);
        const __m256i c = _mm256_and_si256(v, carries);
        // Saturates a field that the dither pushed over its top. A carry at bit 9 gives 512 - 8 =
        // 504, which sets the six bits below it, so the field reads as full instead of wrapping to
        // a dark value.
        v = _mm256_or_si256(v, _mm256_sub_epi32(c, _mm256_srli_epi32(c, 6)));
        // With the halving above, this shift by 4 completes the division by 32.
        __m256i u = _mm256_and_si256(_mm256_srli_epi32(v, 4), spreadMask);
        // Folds the upper half's field back between the other two. The upper 16 bits must be
        // cleared, or the unsigned saturating pack below would turn the lane into 0xFFFF.
        u = _mm256_and_si256(_mm256_or_si256(u, _mm256_srli_epi32(u, 16)), low16);
        // The pack works within each 128-bit half, which leaves the eight results in quarters 0
        // and 2; the permutation brings them together in the low half.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(u, u), 0x08);
        _mm_storeu_si128((__m128i *)(out + (ptrdiff_t)i * 2), _mm256_castsi256_si128(packed));
      }
      // Takes the outputs left over at a chunk's end and those too near the last pixel for a
      // nine-pixel load. It uses the same offsets, weights and dither entries, so the change of
      // loop does not show in the image.
      for (; i < n; i++) {
        uint16_t a, b;
        memcpy(&a, line + (ptrdiff_t)offsets[i] * 2, 2);
        memcpy(&b, line + (ptrdiff_t)offsets[i] * 2 + 2, 2);
        const uint32_t w = (uint32_t)weights[i] & Scaler_Contrib_Weight;
        store<Out565Dither>(out + (ptrdiff_t)i * 2, w * spread(a) + (32 - w) * spread(b),
                            ditherRow[(uint32_t)(xOffset + i0 + i) & 31]);
      }
    }
  }
}

// Anything better than AVX2 is reported as AVX2, since callers compare the variant for equality
// and there is no higher path.
int chooseCpuVariant(void) { return Wasp_Cpu_best() >= Wasp_Cpu_Avx2 ? Wasp_Cpu_Avx2 : Wasp_Cpu_Portable; }
#else
int chooseCpuVariant(void) { return Wasp_Cpu_Portable; }
#endif

} // namespace

// The Mitchell scaler's vertical pass reads this too, so forcing a variant switches both scalers.
int Scaler_cpuVariant = chooseCpuVariant();

// A negative v restores the best variant. A variant this machine cannot run returns 0 and leaves
// the current choice as it was; the portable one is accepted everywhere.
int Scaler_Test_forceVariant(int v) {
  const int best = chooseCpuVariant();
  if (v < 0) v = best;
  if (v != Wasp_Cpu_Portable && v != best) return 0;
  Scaler_cpuVariant = v;
  return 1;
}

void Scaler_b5g6r5_ScaleUp1d_D(const uint8_t *src, uint8_t *dst, const uint8_t *table,
                               ptrdiff_t srcLineStep, ptrdiff_t dstLineStep, int32_t count,
                               int32_t lines, int lastPixelFlag, int32_t xOffset,
                               int32_t yOffset) {
#if defined(__x86_64__)
  // A line starting on the last pixel reads that pixel alone: the walk's.
  if (Scaler_cpuVariant == Wasp_Cpu_Avx2 && lastPixelFlag == 0) {
    stretchDitherRowsAvx2(src, dst, table, srcLineStep, dstLineStep, count, lines, xOffset,
                          yOffset);
    return;
  }
#endif
  // The vector path repeats this walk's blend and dither, so a change to either must be made in
  // both, or the pixels would depend on the processor.
  walk<In565, Out565Dither, true>(src, 2, srcLineStep, dst, 2, dstLineStep, table, count, lines,
                                  xOffset, yOffset, lastPixelFlag != 0);
}
// Shrinking along rows.
void Scaler_g8_ScaleDown1d(const uint8_t *src, uint8_t *dst, const uint8_t *table,
                           ptrdiff_t srcLineStep, ptrdiff_t dstLineStep, int32_t count,
                           int32_t lines) {
  // The shrinking walks truncate where the stretching ones round or dither, and they take no
  // last-pixel flag.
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
// The two unnamed arguments are ignored, as shrinking does not dither.
void Scaler_b5g6r5_ScaleDown1d_D(const uint8_t *src, uint8_t *dst, const uint8_t *table,
                                 int32_t count, ptrdiff_t srcStepAlong, ptrdiff_t dstStepAlong,
                                 int32_t lines, int32_t, int32_t) {
  walk<In565, Out565Trunc, false>(src, srcStepAlong, 2, dst, dstStepAlong, 2, table, count,
                                  lines, 0, 0);
}

namespace {

// Builds one table per axis, then runs two passes through an intermediate image. Returns 0 when
// drawn, 8 when the tables reach outside the held region, and 1 when a table or the intermediate
// image could not be had.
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
    // The stretching tables are filled into buffers allocated here, while the shrinking builders
    // return their own; either way this function frees them.
    xt = (uint8_t *)Pal_Mem_malloc((size_t)dstWidth + 2);
    yt = (uint8_t *)Pal_Mem_malloc((size_t)dstHeight + 2);
    if (xt && yt) {
      // The result is the first source pixel the table reads, and xCount tells how many pixels it
      // spans from there.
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
    // srcPixels points at the region's first pixel, not the image's, so the region's origin is
    // taken off: with region.x = 20, xFirst = 25 and two-byte pixels, reading starts 10 bytes into
    // the row.
    const uint8_t *base =
        srcPixels + (ptrdiff_t)(yFirst - region.y) * srcStride + (xFirst - region.x) * size;
    const int last = 0; // the tables never start a pair on the last pixel
    if (stretch && Is565) {
      // Vertical first over the xCount columns, then the dithered horizontal pass.
      inter = (uint8_t *)Pal_Mem_malloc((size_t)xCount * (size_t)dstHeight * size);
      if (inter) {
        ptrdiff_t row = xCount * size;
        // Only the xCount source columns that the horizontal table reaches are stretched, so the
        // second pass must start at column 0 of the intermediate image, as it does.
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
          // Only the yCount rows that the vertical table reaches are shrunk, and the second pass
          // reads them from row 0 of the intermediate image.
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
  // These bad arguments give 8, which scaleRegion returns as final; the size and format errors
  // below let it fall back to the simple scaler.
  if (!Scaler_contribValid(1, scaledWidth, xOffset, dstWidth) ||
      !Scaler_contribValid(1, scaledHeight, yOffset, dstHeight) || srcPixels == nullptr ||
      dstPixels == nullptr)
    return 8;
  // Interpolation blends pairs of neighbours, so each axis needs at least two pixels.
  if (srcWidth < 2 || srcHeight < 2) return Error_Wasp_ScalerSizes;
  bool up = scaledWidth >= srcWidth && scaledHeight >= srcHeight;
  bool down = scaledWidth <= srcWidth && scaledHeight <= srcHeight;
  // Both axes must go the same way, because one flag picks the tables and walks for both: 100 ×
  // 100 to 200 × 50 is turned down.
  if (!up && !down) return Error_Wasp_ScalerSizes;
  // Formats 3 and 5 may be mixed between source and destination, as both take the same two-byte
  // path.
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
