// The PNG encoder, read back through libpng: shifted samples, sBIT, pHYs,
// alpha, palettes, growth of the memory buffer and refused sources.
#include <gtest/gtest.h>

#include <png.h>
#include <setjmp.h>
#include <string.h>

#include <vector>

#include "libraries/images/png/png_encoder.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"

namespace {

// ok is set only once everything has been read, so a failed read leaves it false. The -1 defaults
// are no libpng values: a picture without a pHYs chunk keeps physUnit at -1 and physX at 0.
struct ReadBack {
  bool ok = false;
  uint32_t width = 0, height = 0;
  int colourType = -1;
  png_color_8 sbit = {};
  bool hasSbit = false;
  png_uint_32 physX = 0;
  int physUnit = -1;
  std::vector<std::vector<uint8_t>> rows;
};

struct Cursor {
  const uint8_t *p;
  size_t n;
};

void readFn(png_structp png, png_bytep out, png_size_t n) {
  Cursor *c = (Cursor *)png_get_io_ptr(png);
  // Comparing against what is left keeps c->n from wrapping below zero. png_error does not return:
  // it jumps back to the setjmp in readBack, so the copy below never runs past the data.
  if (n > c->n) png_error(png, "short");
  memcpy(out, c->p, n);
  c->p += n;
  c->n -= n;
}

// Any libpng error lands in the setjmp branch, which frees both structs and returns an empty
// result. The identity transform leaves samples as stored, so tests see the shifted values and the
// raw palette indices.
ReadBack readBack(const uint8_t *data, size_t length) {
  ReadBack r;
  Cursor c = {data, length};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return ReadBack{};
  }
  png_set_read_fn(png, &c, readFn);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  r.width = png_get_image_width(png, info);
  r.height = png_get_image_height(png, info);
  r.colourType = png_get_color_type(png, info);
  png_color_8p sbit = nullptr;
  // sbit points into info, so the value is copied before info is destroyed.
  if (png_get_sBIT(png, info, &sbit) != 0) r.hasSbit = true, r.sbit = *sbit;
  png_uint_32 y = 0;
  png_get_pHYs(png, info, &r.physX, &y, &r.physUnit);
  png_bytepp rows = png_get_rows(png, info);
  size_t rowBytes = png_get_rowbytes(png, info);
  // The rows belong to info too and are copied for the same reason.
  for (uint32_t k = 0; k < r.height; k++) r.rows.emplace_back(rows[k], rows[k] + rowBytes);
  png_destroy_read_struct(&png, &info, nullptr);
  r.ok = true;
  return r;
}

// Fills a bitmap with noise that depends only on seed, so every run encodes the same pixels. The
// caller destroys the bitmap.
Wasp_Bitmap *bitmapOf(int32_t w, int32_t h, int format, int32_t dpi, uint32_t seed) {
  Wasp_Bitmap *b = nullptr;
  EXPECT_EQ(Wasp_Bitmap_create(&b, w, h, format, dpi), 0);
  for (int32_t y = 0; y < h; y++) {
    uint8_t *row = Wasp_Bitmap_pixelAt(b, 0, y);
    for (size_t k = 0; k < (size_t)w * Pixel_getSize(format); k++) {
      seed = seed * 1103515245 + 12345;
      // The low bits of this kind of generator repeat after short periods, so a higher byte is
      // taken.
      row[k] = (uint8_t)(seed >> 16);
    }
  }
  return b;
}

TEST(PngEncoder, WhiteIsShiftedToTheTopOfEachByteWithItsSbit) {
  Wasp_Bitmap *b = bitmapOf(1, 1, Pixel_Format_b5g6r5, 72, 0);
  *(uint16_t *)Wasp_Bitmap_pixelAt(b, 0, 0) = 0xFFFF;
  uint8_t *data = nullptr;
  size_t length = 0;
  ASSERT_EQ(PngCreate_waspBitmapToPngMem(b, nullptr, &data, &length, nullptr), 0);
  ReadBack r = readBack(data, length);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.colourType, PNG_COLOR_TYPE_RGB);
  // 0xFFFF holds 31, 63 and 31: 31 << 3 is 248 and 63 << 2 is 252. The freed low bits stay zero.
  EXPECT_EQ(r.rows[0], (std::vector<uint8_t>{248, 252, 248}));
  ASSERT_TRUE(r.hasSbit);
  EXPECT_EQ(r.sbit.red, 5);
  EXPECT_EQ(r.sbit.green, 6);
  EXPECT_EQ(r.sbit.blue, 5);
  // 72 / 0.0254 is 2834.6 pixels per metre, rounded to 2835.
  EXPECT_EQ(r.physX, 2835u); // 72 dpi
  EXPECT_EQ(r.physUnit, PNG_RESOLUTION_METER);
  Pal_Mem_free(data);
  Wasp_Bitmap_destroy(b);
}

TEST(PngEncoder, AlphaResolutionAndEveryPixelOfALargePicture) {
  // 200 × 150 of noise: far more than the first 4096 bytes of the buffer.
  Wasp_Bitmap *b = bitmapOf(200, 150, Pixel_Format_b5g6r5, 96, 7);
  Wasp_Bitmap *a = bitmapOf(200, 150, Pixel_Format_g8, 96, 9);
  *Wasp_Bitmap_pixelAt(a, 0, 0) = 128;
  uint8_t *data = nullptr;
  size_t length = 0;
  ASSERT_EQ(PngCreate_waspBitmapToPngMem(b, a, &data, &length, nullptr), 0);
  EXPECT_GT(length, 8192u);
  ReadBack r = readBack(data, length);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.colourType, PNG_COLOR_TYPE_RGB_ALPHA);
  EXPECT_EQ(r.physX, 3780u); // 96 dpi
  // sbit starts zeroed, so a missing sBIT chunk fails here as well.
  EXPECT_EQ(r.sbit.alpha, 8);
  EXPECT_EQ(r.rows[0][3], 128);
  // Mismatches are counted so that a broken encoder gives one failure, not up to 30000.
  int wrong = 0;
  for (int32_t y = 0; y < 150; y++)
    for (int32_t x = 0; x < 200; x++) {
      // For example 0x1234 splits into 2, 17 and 20, which must read back as 16, 68 and 160.
      uint16_t p = ((const uint16_t *)Wasp_Bitmap_pixelAt(b, 0, y))[x];
      const uint8_t *s = &r.rows[y][x * 4];
      wrong += s[0] != (uint8_t)((p >> 11) << 3) || s[1] != (uint8_t)(((p >> 5) & 0x3F) << 2) ||
               s[2] != (uint8_t)((p & 0x1F) << 3) || s[3] != *Wasp_Bitmap_pixelAt(a, x, y);
    }
  EXPECT_EQ(wrong, 0);
  Pal_Mem_free(data);
  Wasp_Bitmap_destroy(a);
  Wasp_Bitmap_destroy(b);
}

TEST(PngEncoder, PalettesAndRefusedSources) {
  Wasp_Bitmap *b = bitmapOf(3, 2, Pixel_Format_b5g6r5, 72, 1);
  const uint8_t palette[6] = {255, 0, 0, 0, 0, 255};
  const uint8_t indices[6] = {0, 1, 0, 1, 1, 0};
  PngCreate_Palette p = {palette, indices, 2};
  uint8_t *data = nullptr;
  size_t length = 0;
  ASSERT_EQ(PngCreate_waspBitmapToPngMem(b, nullptr, &data, &length, &p), 0);
  ReadBack r = readBack(data, length);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.colourType, PNG_COLOR_TYPE_PALETTE);
  // The second row is indices 3 to 5. One byte per index shows that they are stored at 8 bits, as
  // packed ones would arrive unexpanded.
  EXPECT_EQ(r.rows[1], (std::vector<uint8_t>{1, 1, 0}));
  Pal_Mem_free(data);

  PngCreate_Palette incomplete = {palette, nullptr, 2};
  // A non-null start value, never dereferenced, proves that the refused call itself clears the
  // pointer.
  data = (uint8_t *)1;
  EXPECT_EQ(PngCreate_waspBitmapToPngMem(b, nullptr, &data, &length, &incomplete), PngCreate_Err_BadPalette);
  EXPECT_EQ(data, nullptr);
  Wasp_Bitmap *wide = bitmapOf(2, 2, Pixel_Format_r8g8b8x8, 72, 1);
  EXPECT_EQ(PngCreate_waspBitmapToPngMem(wide, nullptr, &data, &length, nullptr), PngCreate_Err_NotB5g6r5);
  // length held the first encode's size, so zero shows that refusal resets it.
  EXPECT_EQ(length, 0u);
  Wasp_Bitmap_destroy(wide);
  Wasp_Bitmap_destroy(b);
}

} // namespace
