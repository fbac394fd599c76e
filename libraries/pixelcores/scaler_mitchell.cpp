// Mitchell-filter scaler: a four-tap cubic (B = C = 1/3) stretch of b5g6r5
// images, horizontal pass first.
#include <string.h>

#include "libraries/pixelcores/scaler_walk.h"
#include "libraries/pixelcores/scalers.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/wasp_cpu.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

inline uint32_t hi32(uint64_t x) { return (uint32_t)(x >> 32); }
// x / 18 as the high word of a signed product.
inline int32_t div18(int32_t x) { return (int32_t)(((int64_t)x * 0x0E38E38E) >> 32); }
inline int64_t floorDiv(int64_t n, int64_t p) { return n >= 0 ? n / p : -((-n + p - 1) / p); }

inline int32_t clampField(int32_t s, int shift, int32_t max) {
  if (s < 0) return 0;
  s >>= shift;
  return s > max ? max : s;
}

// One output from the four taps at pixel index pos … pos + 3 of a line,
// pixels step bytes apart; a tap of weight 0 is not read.
inline uint16_t mix(const uint8_t *line, int64_t pos, ptrdiff_t step,
                    const Wasp_MScaler_Weights *r) {
  int32_t b = 512, g = 0x4000, red = 0x100000;
  for (int m = 0; m < 4; m++) {
    int32_t w = m == 3 ? Wasp_MScaler_w3(r) : r->w[m];
    if (w == 0) continue;
    uint16_t p;
    memcpy(&p, line + (ptrdiff_t)(pos + m) * step, 2);
    b += w * (p & 0x1F);
    g += w * (p & 0x7E0);
    red += w * (p & 0xF800);
  }
  return (uint16_t)(clampField(b, 10, 31) | clampField(g, 15, 63) << 5 |
                    clampField(red, 21, 31) << 11);
}

// lines lines of count outputs; line l's taps start at pixel first of
// src + l × srcLine, along srcAlong.
void pass(const uint8_t *src, int32_t first, ptrdiff_t srcAlong, ptrdiff_t srcLine, uint8_t *dst,
          ptrdiff_t dstAlong, ptrdiff_t dstLine, const Wasp_MScaler_Weights *records,
          int32_t count, int32_t lines) {
  for (int32_t l = 0; l < lines; l++, src += srcLine, dst += dstLine) {
    int64_t pos = first;
    uint8_t *d = dst;
    for (int32_t i = 0; i < count; i++, d += dstAlong) {
      uint16_t v = mix(src, pos, srcAlong, &records[i]);
      memcpy(d, &v, 2);
      if (records[i].w[3] & Wasp_MScaler_Advance) pos++;
    }
  }
}

// The taps of output row i: the four rows of the intermediate image it
// mixes, from the window's place pos on. A tap of weight 0 reads another
// tap's row (the weights sum to 1024, so one is not 0) and adds nothing.
void rowTaps(const uint8_t *inter, ptrdiff_t interRow, int64_t pos, const int32_t w[4],
             const uint8_t *line[4]) {
  int read = 0;
  while (read < 3 && w[read] == 0) read++;
  for (int m = 0; m < 4; m++) line[m] = inter + (ptrdiff_t)(pos + (w[m] != 0 ? m : read)) * interRow;
}

// Outputs x … width - 1 of one row from its four tap rows.
void verticalSpan(const uint8_t *const line[4], const int32_t w[4], uint8_t *dst, int32_t x, int32_t width) {
  const uint8_t *l0 = line[0], *l1 = line[1], *l2 = line[2], *l3 = line[3];
  const int32_t w0 = w[0], w1 = w[1], w2 = w[2], w3 = w[3];
  for (; x < width; x++) {
    uint16_t p0, p1, p2, p3;
    memcpy(&p0, l0 + 2 * (ptrdiff_t)x, 2);
    memcpy(&p1, l1 + 2 * (ptrdiff_t)x, 2);
    memcpy(&p2, l2 + 2 * (ptrdiff_t)x, 2);
    memcpy(&p3, l3 + 2 * (ptrdiff_t)x, 2);
    int32_t b = 512 + w0 * (p0 & 0x1F) + w1 * (p1 & 0x1F) + w2 * (p2 & 0x1F) + w3 * (p3 & 0x1F);
    int32_t g = 0x4000 + w0 * (p0 & 0x7E0) + w1 * (p1 & 0x7E0) + w2 * (p2 & 0x7E0) + w3 * (p3 & 0x7E0);
    int32_t red = 0x100000 + w0 * (p0 & 0xF800) + w1 * (p1 & 0xF800) + w2 * (p2 & 0xF800) + w3 * (p3 & 0xF800);
    uint16_t v = (uint16_t)(clampField(b, 10, 31) | clampField(g, 15, 63) << 5 | clampField(red, 21, 31) << 11);
    memcpy(dst + 2 * (ptrdiff_t)x, &v, 2);
  }
}

#if defined(__x86_64__)
// One field of eight outputs: its weighted sum from the rounding term on,
// shifted arithmetically and clamped to 0 … max (a negative sum shifts to a
// negative value and clamps to 0, as clampField gives).
__attribute__((target("avx2"))) inline __m256i fieldAvx2(const __m256i p[4], const __m256i w[4], __m256i mask,
                                                         int32_t round, int shift, int32_t max) {
  __m256i s = _mm256_set1_epi32(round);
  for (int m = 0; m < 4; m++) s = _mm256_add_epi32(s, _mm256_mullo_epi32(w[m], _mm256_and_si256(p[m], mask)));
  return _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(s, shift), _mm256_setzero_si256()),
                          _mm256_set1_epi32(max));
}

// The same row eight outputs a step, each field's sum in 32-bit lanes; the
// tail by the portable span.
__attribute__((target("avx2"))) void verticalRowAvx2(const uint8_t *const line[4], const int32_t w[4],
                                                     uint8_t *dst, int32_t width) {
  const __m256i weights[4] = {_mm256_set1_epi32(w[0]), _mm256_set1_epi32(w[1]), _mm256_set1_epi32(w[2]),
                              _mm256_set1_epi32(w[3])};
  const __m256i blue = _mm256_set1_epi32(0x1F), green = _mm256_set1_epi32(0x7E0),
                red = _mm256_set1_epi32(0xF800);
  int32_t x = 0;
  for (; x + 8 <= width; x += 8) {
    const ptrdiff_t at = 2 * (ptrdiff_t)x;
    __m256i p[4];
    for (int m = 0; m < 4; m++) p[m] = _mm256_cvtepu16_epi32(_mm_loadu_si128((const __m128i *)(line[m] + at)));
    const __m256i b = fieldAvx2(p, weights, blue, 512, 10, 31);
    const __m256i g = fieldAvx2(p, weights, green, 0x4000, 15, 63);
    const __m256i r = fieldAvx2(p, weights, red, 0x100000, 21, 31);
    const __m256i v =
        _mm256_or_si256(b, _mm256_or_si256(_mm256_slli_epi32(g, 5), _mm256_slli_epi32(r, 11)));
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(v, v), 0x08);
    _mm_storeu_si128((__m128i *)(dst + at), _mm256_castsi256_si128(packed));
  }
  verticalSpan(line, w, dst, x, width);
}
#endif

// The vertical pass in memory order: output row i mixes four rows of the
// intermediate image, from the window's place for that row on, with
// records[i]'s weights; every pixel gets the value the column walk of
// Wasp_MScaler_scale_up_b5g6r5_D gives it.
void verticalRows(const uint8_t *inter, ptrdiff_t interRow, uint8_t *dst, ptrdiff_t dstStride,
                  const Wasp_MScaler_Weights *records, int32_t rows, int32_t width) {
  int64_t pos = 0;
  for (int32_t i = 0; i < rows; i++, dst += dstStride) {
    const Wasp_MScaler_Weights *r = &records[i];
    const int32_t w[4] = {r->w[0], r->w[1], r->w[2], Wasp_MScaler_w3(r)};
    const uint8_t *line[4];
    rowTaps(inter, interRow, pos, w, line);
#if defined(__x86_64__)
    if (Scaler_cpuVariant == Wasp_Cpu_Avx2) verticalRowAvx2(line, w, dst, width);
    else
#endif
      verticalSpan(line, w, dst, 0, width);
    if (r->w[3] & Wasp_MScaler_Advance) pos++;
  }
}

bool windowValid(int32_t scaled, int32_t offset, int32_t length) {
  return scaled >= 1 && length >= 1 && offset >= 0 && (int64_t)offset + length <= scaled;
}

} // namespace

void Wasp_MScaler_up_weights(uint32_t e, uint32_t k, Wasp_MScaler_Weights *record) {
  uint32_t t = e * k; // f / 2 in units of 2^-32
  uint32_t s = hi32((uint64_t)t * t), c = hi32((uint64_t)s * t);
  // f, f² and f³ at the scale each weight is evaluated in.
  int32_t x0 = (int32_t)((1u << 26) - 9 * (t >> 5) + 15 * (s >> 4) - 7 * (c >> 3));
  int32_t x1 = (int32_t)((16u << 25) - 36 * (s >> 5) + 21 * (c >> 4));
  int32_t x3 = (int32_t)(7 * (c >> 3) - 6 * (s >> 4));
  int32_t w0 = (int16_t)(uint16_t)((uint32_t)(div18(x0) + 0x8000) >> 16);
  uint32_t u1 = ((uint32_t)(div18(x1) + 0x4000) >> 15) & 0x1FFFF;
  int32_t w1 = (int32_t)(u1 << 15) >> 15;
  int32_t w3 = (int16_t)(uint16_t)((uint32_t)(div18(x3) + 0x8000) >> 16);
  record->w[0] = w0;
  record->w[1] = w1;
  record->w[2] = 1024 - w0 - w1 - w3;
  record->w[3] = w3 & 0x7FFFFFFF;
}

int32_t mk_contrib_up(int32_t scaledLength, int32_t firstOutput, int32_t endOutput,
                      Wasp_MScaler_Weights *records, int32_t sourceLength, int32_t *countOut) {
  *countOut = 0;
  if (scaledLength < 2 || sourceLength < 1 || firstOutput < 0 || endOutput <= firstOutput ||
      endOutput > scaledLength)
    return 0;
  int64_t n = scaledLength - 1, a = sourceLength, twoN = 2 * n;
  uint32_t k = (uint32_t)(0x40000000u / (uint32_t)n);
  auto pixelOf = [&](int64_t j) { return floorDiv(2 * j * a - n, twoN); };
  int64_t firstSource = pixelOf(firstOutput) - 1, advances = 0;
  for (int64_t j = firstOutput; j < endOutput; j++) {
    Wasp_MScaler_Weights *r = &records[j - firstOutput];
    int64_t i = pixelOf(j), N = 2 * j * a - n;
    Wasp_MScaler_up_weights((uint32_t)(N - twoN * i), k, r);
    int32_t w[4] = {r->w[0], r->w[1], r->w[2], Wasp_MScaler_w3(r)};
    // Taps outside the source give their weight to the nearest edge pixel.
    for (int m = 0; m < 4; m++) {
      int64_t tap = i - 1 + m, edge = tap < 0 ? 0 : tap > a - 1 ? a - 1 : tap;
      if (edge != tap) {
        w[edge - (i - 1)] += w[m];
        w[m] = 0;
      }
    }
    bool advance = j + 1 < scaledLength && pixelOf(j + 1) > i;
    if (advance) advances++;
    r->w[0] = w[0], r->w[1] = w[1], r->w[2] = w[2];
    r->w[3] = (w[3] & 0x7FFFFFFF) | (advance ? Wasp_MScaler_Advance : 0);
  }
  *countOut = (int32_t)(firstSource + 4 + advances);
  return (int32_t)firstSource;
}

void Wasp_MScaler_scale_up_b5g6r5(const uint8_t *src, int32_t first, uint8_t *dst,
                                  const Wasp_MScaler_Weights *records, ptrdiff_t srcLineStep,
                                  ptrdiff_t dstLineStep, int32_t count, int32_t lines) {
  pass(src, first, 2, srcLineStep, dst, 2, dstLineStep, records, count, lines);
}

void Wasp_MScaler_scale_up_b5g6r5_D(const uint8_t *src, int32_t first, uint8_t *dst,
                                    const Wasp_MScaler_Weights *records, ptrdiff_t srcStepAlong,
                                    ptrdiff_t dstStepAlong, int32_t count, int32_t lines) {
  pass(src, first, srcStepAlong, 2, dst, dstStepAlong, 2, records, count, lines);
}

int fast_mitchell_scale_region(const uint8_t *srcPixels, const Scaler_Region *region,
                               int32_t srcWidth, int32_t srcHeight, ptrdiff_t srcStride,
                               int srcFormat, int32_t scaledWidth, int32_t scaledHeight,
                               Wasp_Bitmap *destination, int32_t yOffset, int32_t xOffset) {
  if (srcPixels == nullptr || region == nullptr || destination == nullptr ||
      !windowValid(scaledWidth, xOffset, destination->width) ||
      !windowValid(scaledHeight, yOffset, destination->height))
    return 8;
  if (srcWidth < 4 || srcHeight < 4 || scaledWidth <= srcWidth || scaledHeight <= srcHeight)
    return Error_Wasp_ScalerSizes;
  bool is565 = (srcFormat == Pixel_Format_b5g6r5 || srcFormat == Pixel_Format_b5g6r5_alt) &&
               (destination->format == Pixel_Format_b5g6r5 ||
                destination->format == Pixel_Format_b5g6r5_alt);
  if (!is565) return Error_Wasp_ScalerFormats;
  const int32_t dw = destination->width, dh = destination->height;
  Wasp_MScaler_Weights *xr = (Wasp_MScaler_Weights *)Pal_Mem_malloc(sizeof *xr * (size_t)dw);
  Wasp_MScaler_Weights *yr = (Wasp_MScaler_Weights *)Pal_Mem_malloc(sizeof *yr * (size_t)dh);
  uint8_t *inter = nullptr;
  int err = 1;
  if (xr && yr) {
    int32_t xEnd, yEnd;
    int32_t xFirst = mk_contrib_up(scaledWidth, xOffset, xOffset + dw, xr, srcWidth, &xEnd);
    int32_t yFirst = mk_contrib_up(scaledHeight, yOffset, yOffset + dh, yr, srcHeight, &yEnd);
    // The pixels read (taps outside the source weigh 0) must be held.
    int32_t r0 = yFirst < 0 ? 0 : yFirst, r1 = yEnd > srcHeight ? srcHeight : yEnd;
    int32_t c0 = xFirst < 0 ? 0 : xFirst, c1 = xEnd > srcWidth ? srcWidth : xEnd;
    size_t rows = (size_t)(yEnd - yFirst), bytes;
    if (c0 < region->x || r0 < region->y || (int64_t)c1 > (int64_t)region->x + region->width ||
        (int64_t)r1 > (int64_t)region->y + region->height) {
      err = 8;
    } else if (!__builtin_mul_overflow((size_t)dw * 2, rows, &bytes) &&
               (inter = (uint8_t *)Pal_Mem_malloc(bytes)) != nullptr) {
      ptrdiff_t interRow = (ptrdiff_t)dw * 2;
      if (r1 > r0)
        Wasp_MScaler_scale_up_b5g6r5(srcPixels + (ptrdiff_t)(r0 - region->y) * srcStride,
                                     xFirst - region->x, inter + (r0 - yFirst) * interRow, xr,
                                     srcStride, interRow, dw, r1 - r0);
      verticalRows(inter, interRow, destination->pixels, destination->stride, yr, dh, dw);
      err = 0;
    }
  }
  Pal_Mem_free(inter);
  Pal_Mem_free(xr);
  Pal_Mem_free(yr);
  return err;
}

int fast_mitchell_scale_bitmap(const Wasp_Bitmap *source, int32_t scaledWidth,
                               int32_t scaledHeight, Wasp_Bitmap *destination, int32_t yOffset,
                               int32_t xOffset) {
  if (source == nullptr) return 8;
  Scaler_Region whole = {0, 0, source->width, source->height};
  return fast_mitchell_scale_region(source->pixels, &whole, source->width, source->height,
                                    source->stride, source->format, scaledWidth, scaledHeight,
                                    destination, yOffset, xOffset);
}
