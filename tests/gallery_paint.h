// Pixels of the UI gallery's screens: the gallery paints its test scenes
// straight into the host screen's buffer, in either of its two formats
// (8-bit RGBX or 16-bit 5-6-5 with red in the top bits).
#pragma once

#include <stdint.h>

// Writes one pixel of rgb (0xRRGGBB) in the screen's format.
void GalleryPaint_put(uint8_t *p, int format, uint32_t rgb);

// Reads one pixel back as 0xRRGGBB.
uint32_t GalleryPaint_get(const uint8_t *p, int format);

// over drawn with alpha (0–255) on under, both 0xRRGGBB, rounded.
uint32_t GalleryPaint_blend(uint32_t over, uint32_t under, int alpha);
