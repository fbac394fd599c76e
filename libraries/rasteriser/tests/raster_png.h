// Test helper: writes a screen or bitmap as an RGB PNG so a person can look
// at what was drawn. Rows are written top row first (the screen's last
// memory row is its bottom).
#pragma once

#include <png.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "libraries/rasteriser/bitmap.h"

// 0 on success. b5g6r5 and g8 bitmaps; rows in memory order.
inline int rasterWritePng(const Wasp_Bitmap *b, const std::string &path) {
  FILE *f = fopen(path.c_str(), "wb");
  if (f == nullptr) return 1;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(f);
    return 1;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, (png_uint_32)b->width, (png_uint_32)b->height, 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row((size_t)b->width * 3);
  for (int r = 0; r < b->height; r++) {
    const uint8_t *p = Wasp_Bitmap_pixelAt(b, 0, r);
    for (int c = 0; c < b->width; c++) {
      uint32_t v, red, green, blue;
      if (b->format == Pixel_Format_g8) {
        red = green = blue = p[c];
      } else {
        v = ((const uint16_t *)p)[c];
        red = (v >> 11) * 255 / 31;
        green = ((v >> 5) & 63) * 255 / 63;
        blue = (v & 31) * 255 / 31;
      }
      row[c * 3] = (png_byte)red;
      row[c * 3 + 1] = (png_byte)green;
      row[c * 3 + 2] = (png_byte)blue;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  fclose(f);
  return 0;
}
