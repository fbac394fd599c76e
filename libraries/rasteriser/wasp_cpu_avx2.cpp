// AVX2 versions of the plotters' inner loops: eight b5g6r5 pixels per step
// in the spread form, the tail done by the portable arithmetic.
#include "libraries/rasteriser/wasp_cpu.h"

#if defined(__x86_64__)
#include <immintrin.h>
#include <string.h>

#include "libraries/rasteriser/plotter_spread.h"

// Fills and blends runs of 16-bit pixels with 256-bit vectors. Each blend loop widens eight pixels
// and their coverage bytes to 32-bit lanes, turns alpha and coverage into a weight from 0 to 32,
// mixes the spread colours and packs the lanes back to 16 bits. Pixels left over at the end of a
// run go through the scalar helpers. Callers reach the loops through the table at the end, and may
// do so only on a CPU with AVX2.
#define AVX2 __attribute__((target("avx2")))

namespace {

AVX2 inline __m256i load8x16(const uint16_t *p) {
  return _mm256_cvtepu16_epi32(_mm_loadu_si128((const __m128i *)p));
}

AVX2 inline __m256i load8x8(const uint8_t *p) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64((const __m128i *)p));
}

AVX2 inline void store8x16(uint16_t *p, __m256i v) {
  // The lanes hold 16-bit values: pack the two halves without saturating.
  __m128i lo = _mm256_castsi256_si128(v), hi = _mm256_extracti128_si256(v, 1);
  // Packing two 128-bit halves keeps the pixels in order; the 256-bit pack works within each half
  // and would interleave them.
  _mm_storeu_si128((__m128i *)p, _mm_packus_epi32(lo, hi));
}

// Keeps bits 0-4, 11-15 and 21-26, which leaves at least five free bits above each channel: room
// for a product with a weight of up to 32.
AVX2 inline __m256i spread(__m256i p) {
  return _mm256_and_si256(_mm256_or_si256(p, _mm256_slli_epi32(p, 16)),
                          _mm256_set1_epi32(0x07E0F81F));
}

// (t + (t >> 7)) >> 3 of alpha t.
AVX2 inline __m256i weight32(__m256i t) {
  // 255 gives 32, 128 gives 16 and 0 gives 0, so full alpha replaces the pixel completely.
  return _mm256_srli_epi32(_mm256_add_epi32(t, _mm256_srli_epi32(t, 7)), 3);
}

// ((a + (a >> 7)) × c) >> 8.
AVX2 inline __m256i alphaTimesCoverage(__m256i a, __m256i c) {
  return _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_add_epi32(a, _mm256_srli_epi32(a, 7)), c),
                           8);
}

AVX2 inline __m256i blend(__m256i ss, __m256i d, __m256i k) {
  __m256i sd = spread(d);
  // Equals k × ss + (32 - k) × sd with a single multiplication. The difference may wrap below
  // zero, but the sum is right modulo 2^32. With k = 16, a channel of 31 over 0 gives 496, and 496
  // >> 5 is 15.
  __m256i f = _mm256_add_epi32(_mm256_mullo_epi32(k, _mm256_sub_epi32(ss, sd)),
                               _mm256_slli_epi32(sd, 5));
  f = _mm256_and_si256(f, _mm256_set1_epi32((int)0xFC1F03E0u));
  f = _mm256_srli_epi32(_mm256_or_si256(f, _mm256_srli_epi32(f, 16)), 5);
  // Clears what the fold left above bit 15; the pack in store8x16 would otherwise clamp such lanes
  // to 0xFFFF.
  return _mm256_and_si256(f, _mm256_set1_epi32(0xFFFF));
}

AVX2 void fill16(uint16_t *d, uint32_t v, size_t n) {
  __m256i w = _mm256_set1_epi16((short)v);
  size_t i = 0;
  // Up to a 32-byte boundary, then four aligned stores a step.
  for (; i < n && ((uintptr_t)(d + i) & 31) != 0; i++) d[i] = (uint16_t)v;
  // From an aligned start, n = 100 takes one step of 64 here, two of 16 and four single pixels.
  for (; i + 64 <= n; i += 64) {
    _mm256_store_si256((__m256i *)(d + i), w);
    _mm256_store_si256((__m256i *)(d + i + 16), w);
    _mm256_store_si256((__m256i *)(d + i + 32), w);
    _mm256_store_si256((__m256i *)(d + i + 48), w);
  }
  for (; i + 16 <= n; i += 16) _mm256_storeu_si256((__m256i *)(d + i), w);
  for (; i < n; i++) d[i] = (uint16_t)v;
}

AVX2 void blend565c(uint16_t *d, uint32_t s, const uint8_t *cov, size_t n, uint32_t v) {
  __m256i ss = _mm256_set1_epi32((int)Wasp_spread565(s)), vv = _mm256_set1_epi32((int)v);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i k = weight32(alphaTimesCoverage(vv, load8x8(cov + i)));
    store8x16(d + i, blend(ss, load8x16(d + i), k));
  }
  for (; i < n; i++)
    d[i] = (uint16_t)Wasp_blend565(s, d[i], Wasp_weight32(Wasp_alphaTimesCoverage(v, cov[i])));
}

AVX2 void blend565cm(uint16_t *d, uint32_t s, const uint8_t *mask, const uint8_t *cov, size_t n) {
  __m256i ss = _mm256_set1_epi32((int)Wasp_spread565(s));
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i k = weight32(alphaTimesCoverage(load8x8(mask + i), load8x8(cov + i)));
    store8x16(d + i, blend(ss, load8x16(d + i), k));
  }
  for (; i < n; i++)
    d[i] = (uint16_t)Wasp_blend565(s, d[i],
                                   Wasp_weight32(Wasp_alphaTimesCoverage(mask[i], cov[i])));
}

AVX2 void blend565b(uint16_t *d, const uint16_t *s, const uint8_t *cov, size_t n, uint32_t v) {
  __m256i vv = _mm256_set1_epi32((int)v);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i k = weight32(alphaTimesCoverage(vv, load8x8(cov + i)));
    store8x16(d + i, blend(spread(load8x16(s + i)), load8x16(d + i), k));
  }
  for (; i < n; i++)
    d[i] = (uint16_t)Wasp_blend565(s[i], d[i],
                                   Wasp_weight32(Wasp_alphaTimesCoverage(v, cov[i])));
}

} // namespace

// A const object at namespace scope is local to its source file in C++ unless it was first
// declared extern.
extern const Wasp_PixelCores Wasp_pixelCoresAvx2;
const Wasp_PixelCores Wasp_pixelCoresAvx2 = {
    .fill16 = fill16,
    .blend565c = blend565c,
    .blend565cm = blend565cm,
    .blend565b = blend565b,
};
#endif
