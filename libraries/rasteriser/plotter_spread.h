// Pixel arithmetic shared by the plotters and every later pixel core.
//
// b5g6r5 pixels are blended in the spread form: spread(p) moves green to
// bits 21-26 and keeps red (11-15) and blue (0-4), so one multiply by a
// weight of 0-32 mixes all three channels. An 8-bit alpha a becomes a 0-256
// scale through a + (a >> 7) and a 0-32 weight through that >> 3.
// g8 values are blended with mul255, the exact-rounding x / 255.
#pragma once

#include <stdint.h>

static inline uint32_t Wasp_spread565(uint32_t p) { return (p * 0x10001u) & 0x07E0F81Fu; }

// Per channel (k × s + (32 − k) × d) >> 5 for a weight k of 0-32.
static inline uint32_t Wasp_blend565(uint32_t s, uint32_t d, uint32_t k) {
  uint32_t sd = Wasp_spread565(d);
  uint32_t f = (k * (Wasp_spread565(s) - sd) + 32u * sd) & 0xFC1F03E0u;
  return ((f | (f >> 16)) >> 5) & 0xFFFFu;
}

// 0-255 alpha to a 0-32 weight.
static inline uint32_t Wasp_weight32(uint32_t a) { return (a + (a >> 7)) >> 3; }

// A constant or mask alpha combined with a coverage, both 0-255.
static inline uint32_t Wasp_alphaTimesCoverage(uint32_t a, uint32_t c) {
  return ((a + (a >> 7)) * c) >> 8;
}

// Packs an r8g8b8x8 word (red in the low byte) into b5g6r5.
static inline uint32_t Wasp_pack565(uint32_t rgbx) {
  uint32_t r = rgbx & 0xFF, g = (rgbx >> 8) & 0xFF, b = (rgbx >> 16) & 0xFF;
  return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
}

// x / 255 rounded, for 0 ≤ x ≤ 255 × 255.
static inline uint32_t Wasp_mul255(uint32_t x) { return (x * 257u + 255u) >> 16; }

// g8 source s over d at alpha a.
static inline uint32_t Wasp_blend8(uint32_t s, uint32_t d, uint32_t a) {
  return Wasp_mul255(s * a) + Wasp_mul255(d * (255u - a));
}

// 262144 / n for n = 1-255 (entry 0 unused): the blend's divisions.
struct Wasp_Reciprocals {
  uint32_t q[256];
  constexpr Wasp_Reciprocals() : q() {
    for (uint32_t n = 1; n < 256; n++) q[n] = 262144u / n;
  }
};
inline constexpr Wasp_Reciprocals Wasp_reciprocals{};

// Blends b5g6r5 source s at alpha a into a pixel with its own g8 alpha.
static inline void Wasp_blend_565_8(uint16_t *pixel, uint8_t *alpha, uint32_t s, uint32_t a) {
  if (a == 0) return;
  uint32_t da = *alpha;
  if (a == 255 || da == 0) {
    *pixel = (uint16_t)s;
    *alpha = (uint8_t)a;
    return;
  }
  if (da == 255) {
    *pixel = (uint16_t)Wasp_blend565(s, *pixel, (a + (a & 4)) >> 3);
    return;
  }
  uint32_t e = 255u * (a + da) - a * da + 128u;
  uint32_t na = (e + (e >> 8)) >> 8;
  *alpha = (uint8_t)na;
  uint64_t q = Wasp_reciprocals.q[na]; // na is 2-255 here
  uint64_t wd = q * ((da + (da >> 7)) * (255u - a));
  uint64_t ws = ((uint64_t)a * q) << 8;
  uint32_t d = *pixel;
  uint64_t r = (((d >> 11) & 31) * wd + ((s >> 11) & 31) * ws) >> 26;
  uint64_t g = (((d >> 5) & 63) * wd + ((s >> 5) & 63) * ws) >> 26;
  uint64_t b = ((d & 31) * wd + (s & 31) * ws) >> 26;
  *pixel = (uint16_t)((r << 11) | (g << 5) | b);
}
