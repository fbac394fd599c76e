// Reading pixels of 16-bit test bitmaps and writing them out as PNG files
// to look at ($KELDA_VIEW_PNG/<name>.png when that is set).
#pragma once

#include <png.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "libraries/rasteriser/bitmap.h"

// The b5g6r5 pixel at column x of row y from the top, as 8-bit RGB.
static inline uint32_t bitmapPixel(const Wasp_Bitmap *b, int x, int y) {
  const uint8_t *row = b->pixels + (ptrdiff_t)y * b->stride;
  uint16_t v = (uint16_t)(row[x * 2] | row[x * 2 + 1] << 8);
  return (uint32_t)((v >> 11) << 3) << 16 | (uint32_t)(((v >> 5) & 63) << 2) << 8 |
         (uint32_t)((v & 31) << 3);
}

// Writes w x h pixels given by rgb(x, y) (0xRRGGBB, rows from the top) to
// $KELDA_VIEW_PNG/<name>.png when that is set.
template <typename F> void writeRgbViewPng(const char *name, int w, int h, F rgb) {
  const char *dir = getenv("KELDA_VIEW_PNG");
  if (dir == nullptr) return;
  FILE *f = fopen((std::string(dir) + "/" + name + ".png").c_str(), "wb");
  if (f == nullptr) return;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  png_init_io(p, f);
  png_set_IHDR(p, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(p, info);
  std::vector<uint8_t> row((size_t)w * 3);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      uint32_t c = rgb(x, y);
      row[x * 3] = (uint8_t)(c >> 16);
      row[x * 3 + 1] = (uint8_t)(c >> 8);
      row[x * 3 + 2] = (uint8_t)c;
    }
    png_write_row(p, row.data());
  }
  png_write_end(p, info);
  png_destroy_write_struct(&p, &info);
  fclose(f);
}

static inline void writeBitmapPng(const Wasp_Bitmap *b, const char *name) {
  writeRgbViewPng(name, b->width, b->height, [b](int x, int y) { return bitmapPixel(b, x, y); });
}
