// The hash of a shown frame's pixels (TabletPlatform_hashPixels): it tells
// one frame from the next, so it runs over every frame the host shows, a
// few megabytes a time.
//
// Each step mixes a word into a state by an exclusive or, an odd multiply
// and a shift, each one-to-one on the state, so a word that differs always
// leaves its state different; the states are folded into one value at the
// end the same way, where two frames hash alike only by a vanishing chance
// (about one in 2^64). Where the processor has AVX2 the bytes go through
// 64 states of 32 bits at once, otherwise through four states of 64 bits.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "apps/tablet-alien/platform/tablet_platform.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TABLET_HASH_AVX2 1
#else
#define TABLET_HASH_AVX2 0
#endif

// The runs are the host's own frame buffers, whose size the caller checks
// (TABLET_PLATFORM_UNCHECKED).

namespace {

const uint64_t K = 0x100000001B3ull;

inline uint64_t mix(uint64_t h, uint64_t w) {
  h = (h ^ w) * K;
  return h ^ h >> 29;
}

// The last bytes of a run, fewer than a step's: eight at a time, then one.
uint64_t hashTail(const unsigned char *p, size_t n, uint64_t h) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    memcpy(&w, p + i, 8);
    h = mix(h, w);
  }
  for (; i < n; i++) h = (h ^ p[i]) * K;
  return h ^ h >> 31;
}

// n bytes at p into h: four 64-bit states take the words in turn, so that
// their multiplies overlap.
TABLET_PLATFORM_UNCHECKED uint64_t hashRun(const unsigned char *p, size_t n, uint64_t h) {
  uint64_t s[4] = {h, 0x6A09E667F3BCC909ull, 0xBB67AE8584CAA73Bull, 0x3C6EF372FE94F82Bull};
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    for (int l = 0; l < 4; l++) {
      uint64_t w;
      memcpy(&w, p + i + 8 * l, 8);
      s[l] = mix(s[l], w);
    }
  }
  for (int l = 1; l < 4; l++) s[0] = mix(s[0], s[l]);
  return hashTail(p + i, n - i, s[0]);
}

#if TABLET_HASH_AVX2
// One step of a lane of eight 32-bit states: w mixed into s.
__attribute__((target("avx2"), always_inline)) inline __m256i step(__m256i s, __m256i w) {
  const __m256i odd = _mm256_set1_epi32((int)0x9E3779B1u);
  __m256i x = _mm256_mullo_epi32(_mm256_xor_si256(s, w), odd);
  return _mm256_xor_si256(x, _mm256_srli_epi32(x, 15));
}

// The same with 32-bit states, eight to a register and eight registers,
// so that the multiplies of a row's few hundred bytes overlap; the
// registers are folded into one by the same step, and its four words into
// h.
TABLET_PLATFORM_UNCHECKED __attribute__((target("avx2"))) uint64_t hashRunAvx2(const unsigned char *p, size_t n, uint64_t h) {
  __m256i s[8] = {_mm256_set1_epi32((int)(uint32_t)h), _mm256_set1_epi32((int)(uint32_t)(h >> 32)),
                  _mm256_set1_epi32(0x243F6A88), _mm256_set1_epi32(0x13198A2E),
                  _mm256_set1_epi32(0x03707344), _mm256_set1_epi32(0xA4093822),
                  _mm256_set1_epi32(0x299F31D0), _mm256_set1_epi32(0x082EFA98)};
  size_t i = 0;
  for (; i + 256 <= n; i += 256)
    for (int l = 0; l < 8; l++) s[l] = step(s[l], _mm256_loadu_si256((const __m256i *)(p + i + 32 * l)));
  // Fewer than 256 bytes left: a register each for whole steps of 32.
  for (int l = 0; i + 32 <= n; i += 32, l++) s[l] = step(s[l], _mm256_loadu_si256((const __m256i *)(p + i)));
  for (int half = 4; half > 0; half /= 2)
    for (int l = 0; l < half; l++) s[l] = step(s[l], s[l + half]);
  uint64_t words[4];
  _mm256_storeu_si256((__m256i *)words, s[0]);
  for (uint64_t w : words) h = mix(h, w);
  return hashTail(p + i, n - i, h);
}

bool haveAvx2(void) {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}
#endif

uint64_t hashBytes(const unsigned char *p, size_t n, uint64_t h) {
#if TABLET_HASH_AVX2
  if (haveAvx2()) return hashRunAvx2(p, n, h);
#endif
  return hashRun(p, n, h);
}

} // namespace

uint64_t TabletPlatform_hashPixels(const void *pixels, int rowBytes, int rows, int stride) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ (uint64_t)rowBytes << 32 ^ (uint64_t)rows;
  if (pixels == nullptr || rowBytes <= 0 || rows <= 0 || stride < rowBytes) return h;
  const unsigned char *p = (const unsigned char *)pixels;
  // Rows that follow each other without a gap are one run.
  if (stride == rowBytes) return hashBytes(p, (size_t)rowBytes * (size_t)rows, h);
  for (int y = 0; y < rows; y++) h = hashBytes(p + (size_t)y * (size_t)stride, (size_t)rowBytes, h);
  return h;
}
