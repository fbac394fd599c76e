// Bitmaps for the scaler tests: filled with rand() noise, and compared
// pixel for pixel.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include "libraries/rasteriser/bitmap.h"

// A w x h bitmap of the format filled from rand() (seed it first).
inline Wasp_Bitmap *ScalerTest_noise(int w, int h, int format) {
  Wasp_Bitmap *b = nullptr;
  EXPECT_EQ(Wasp_Bitmap_create(&b, w, h, format, 1), 0);
  for (int r = 0; r < h; r++)
    for (int c = 0; c < w * Pixel_getSize(format); c++)
      Wasp_Bitmap_pixelAt(b, 0, r)[c] = (uint8_t)rand();
  return b;
}

// Whether the w x h window of a at (ax, ay) holds the same pixels as b's
// top-left w x h.
inline bool ScalerTest_samePixels(const Wasp_Bitmap *a, int ax, int ay, const Wasp_Bitmap *b, int w,
                                  int h) {
  size_t n = (size_t)w * Pixel_getSize(a->format);
  for (int r = 0; r < h; r++)
    if (memcmp(Wasp_Bitmap_pixelAt(a, ax, ay + r), Wasp_Bitmap_pixelAt(b, 0, r), n)) return false;
  return true;
}

// Whether a and b hold the same pixels over a's size.
inline bool ScalerTest_same(const Wasp_Bitmap *a, const Wasp_Bitmap *b) {
  return ScalerTest_samePixels(a, 0, 0, b, a->width, a->height);
}
