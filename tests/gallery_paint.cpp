/*
 * Converts single pixels between 0xRRGGBB and the screen's two formats. RGBX keeps every colour
 * bit; 5-6-5 drops low bits on writing, and reading refills them by repeating each channel's top
 * bits.
 */
#include "tests/gallery_paint.h"

#include <string.h>

#include "libraries/rasteriser/bitmap.h"

void GalleryPaint_put(uint8_t *p, int format, uint32_t rgb) {
  unsigned r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  if (format == Pixel_Format_r8g8b8x8) {
    p[0] = (uint8_t)r;
    p[1] = (uint8_t)g;
    p[2] = (uint8_t)b;
    p[3] = 0xFF;
  } else {
    // 0xFF8040 packs as 31, 32, 8, giving 0xFC08, and reads back as 0xFF8242.
    uint16_t v = (uint16_t)(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    memcpy(p, &v, 2);
  }
}

uint32_t GalleryPaint_get(const uint8_t *p, int format) {
  if (format == Pixel_Format_r8g8b8x8) return ((uint32_t)p[0] << 16) | ((uint32_t)p[1] << 8) | p[2];
  uint16_t v;
  memcpy(&v, p, 2);
  uint32_t r = (v >> 11) & 0x1F, g = (v >> 5) & 0x3F, b = v & 0x1F;
  return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

uint32_t GalleryPaint_blend(uint32_t over, uint32_t under, int alpha) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    uint32_t s = (over >> shift) & 0xFF, d = (under >> shift) & 0xFF;
    // Adding 127 rounds to nearest; alpha above 255 would wrap the unsigned weight.
    out |= ((s * (uint32_t)alpha + d * (uint32_t)(255 - alpha) + 127) / 255) << shift;
  }
  return out;
}
