// Cross-fade blend cores over tables their caller built.
#include "libraries/pixelcores/convolve.h"
#include "libraries/rasteriser/bitmap.h"

namespace {

// Joining two bytes, low one first, makes the read independent of alignment and of the processor's
// byte order.
inline uint16_t px(const Wasp_Bitmap *b, int32_t x, int32_t y) {
  const uint8_t *p = Wasp_Bitmap_pixelAt(b, x, y);
  return (uint16_t)(p[0] | p[1] << 8);
}
inline void put(Wasp_Bitmap *b, int32_t x, int32_t y, uint32_t v) {
  uint8_t *p = Wasp_Bitmap_pixelAt(b, x, y);
  p[0] = (uint8_t)v, p[1] = (uint8_t)(v >> 8);
}

// a × (1 − x) + b × x in 16.16, clamped to 0 … max.
inline uint32_t exact(const int32_t *first, const int32_t *second, uint32_t a, uint32_t b,
                      uint32_t max) {
  // Each table entry is already a weighted level in 16.16; the final shift drops the fraction, so
  // 10.75 gives 10.
  int64_t v = (int64_t)first[a] + second[b];
  if (v < 0) return 0;
  if (v >= (int64_t)max << 16) return max;
  return (uint32_t)(v >> 16);
}

} // namespace

void Blend_b5g6r5_fast(const Blend_Tables *blend, const Wasp_Bitmap *first,
                       const Wasp_Bitmap *second, Wasp_Bitmap *destination) {
  const uint32_t *f = (const uint32_t *)blend->first, *s = (const uint32_t *)blend->second;
  for (int32_t y = 0; y < first->height; y++)
    for (int32_t x = 0; x < first->width; x++) {
      uint32_t a = px(first, x, y), b = px(second, x, y);
      // The tables are indexed by whole pixel bytes, high bytes from 256 on, so green, which is
      // split across both bytes, is summed from two entries per pixel. The mask keeps red in bits
      // 27–31, blue in 16–20 and green in 5–10 and clears the bits between; folding the upper half
      // down restores the pixel.
      uint32_t T = f[a & 0xFF] + f[256 + (a >> 8)] + s[b & 0xFF] + s[256 + (b >> 8)];
      T &= 0xF81F07E0u;
      put(destination, x, y, (T | T >> 16) & 0xFFFF);
    }
}

void Blend_b5g6r5(const Blend_Tables *blend, const Wasp_Bitmap *first, const Wasp_Bitmap *second,
                  Wasp_Bitmap *destination) {
  const int32_t *f = blend->first, *s = blend->second;
  for (int32_t y = 0; y < first->height; y++)
    for (int32_t x = 0; x < first->width; x++) {
      uint32_t a = px(first, x, y), b = px(second, x, y);
      uint32_t r = exact(f, s, a >> 11, b >> 11, 31), g = exact(f, s, (a >> 5) & 63, (b >> 5) & 63, 63),
               bl = exact(f, s, a & 31, b & 31, 31);
      put(destination, x, y, r << 11 | g << 5 | bl);
    }
}
