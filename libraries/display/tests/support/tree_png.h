// PNG files for the display tree tests: input pictures for image fills and
// renders written out to look at ($KELDA_TREE_PNG/<name>.png when that is
// set).
#pragma once

#include <gtest/gtest.h>
#include <png.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

// Writes w × h RGB pixels given by colour(x, y) (0xRRGGBB, rows from the
// top) as a PNG into f, and closes f.
template <typename F> void writeRgbPngTo(FILE *f, int w, int h, F colour) {
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  png_init_io(p, f);
  png_set_IHDR(p, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(p, info);
  std::vector<uint8_t> row((size_t)w * 3);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      uint32_t c = colour(x, y);
      row[(size_t)x * 3] = (uint8_t)(c >> 16);
      row[(size_t)x * 3 + 1] = (uint8_t)(c >> 8);
      row[(size_t)x * 3 + 2] = (uint8_t)c;
    }
    png_write_row(p, row.data());
  }
  png_write_end(p, info);
  png_destroy_write_struct(&p, &info);
  fclose(f);
}

// Writes an RGB PNG of w × h pixels given by colour(x, y) (0xRRGGBB, rows
// from the top) to path.
template <typename F> void writeRgbPng(const std::string &path, int w, int h, F colour) {
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  writeRgbPngTo(f, w, h, colour);
}

// Writes a w × h b5g6r5 render to $KELDA_TREE_PNG/<name>.png when that is
// set; at(x, y) is its pixel at x, y counted up from the bottom row.
template <typename F> void dumpTreePng(const char *name, int w, int h, F at) {
  const char *dir = getenv("KELDA_TREE_PNG");
  if (!dir)
    return;
  FILE *f = fopen((std::string(dir) + "/" + name + ".png").c_str(), "wb");
  if (!f)
    return;
  writeRgbPngTo(f, w, h, [&](int x, int y) {
    uint16_t v = at(x, h - 1 - y);
    return (uint32_t)((v >> 11) * 255 / 31) << 16 | (uint32_t)(((v >> 5) & 63) * 255 / 63) << 8 |
           (uint32_t)((v & 31) * 255 / 31);
  });
}
