// Pixel converters, the colour transform, the 565 expansion and the dither
// table.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/pixel_convert.h"

namespace {

// Checks the pixel converters from lookup to output, then the tables behind the 565 expansion, the
// colour transform and the dither. Converters are first looked up by format number, then run on
// small buffers whose padding is prefilled, so a write beyond the row width shows. Tables are
// compared with their formulas or with worked values. The bitmap checks build on that: they take
// the already checked transform table as the reference for whole images.
TEST(PixelConvert, SelectionByFormat) {
  struct {
    int format;
    const Wasp_Pixel_ConvRgb *rgb;
    const Wasp_Pixel_ConvRgbx *rgbx;
    const Wasp_Pixel_ConvRgba *rgba;
  } cases[] = {
      {2, &conv_rgb_b4g4r4x4, &conv_rgbx_b4g4r4x4, &conv_rgba_b4g4r4x4_g8},
      {3, &conv_rgb_b5g6r5, &conv_rgbx_b5g6r5, &conv_rgba_b5g6r5_g8},
      {5, &conv_rgb_b5g6r5, &conv_rgbx_b5g6r5, &conv_rgba_b5g6r5_g8},
      {4, &conv_rgb_r5g5b5x1, &conv_rgbx_r5g5b5x1, &conv_rgba_r5g5b5x1_g8},
      {8, &conv_rgb_r8g8b8x8, &conv_rgbx_r8g8b8x8, &conv_rgba_r8g8b8x8_g8},
      {0, nullptr, nullptr, nullptr},
      {1, nullptr, nullptr, nullptr},
      {9, nullptr, nullptr, nullptr},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(Wasp_Pixel_getConvRgb(nullptr, c.format), c.rgb);
    EXPECT_EQ(Wasp_Pixel_getConvRgbx(nullptr, c.format), c.rgbx);
    EXPECT_EQ(Wasp_Pixel_getConvRgba(nullptr, c.format, 1), c.rgba);
    // The alpha format matters as much as the colour format: 0 yields no converter even where the
    // colour format is known.
    EXPECT_EQ(Wasp_Pixel_getConvRgba(nullptr, c.format, 0), nullptr);
    EXPECT_EQ(Wasp_Pixel_getConvBgra(nullptr, c.format, 1),
              c.format == 3 || c.format == 5 ? &conv_bgra_b5g6r5_g8 : nullptr);
    EXPECT_EQ(Wasp_Pixel_getConvBgra(nullptr, c.format, 2), nullptr);
    if (c.rgb) {
      // Formats 3 and 5 share one converter object, which reports itself as 5.
      EXPECT_EQ(c.rgb->format, c.format == 3 ? 5 : c.format);
    }
  }
}

TEST(PixelConvert, PackingOfEveryFamily) {
  // r, g, b = 0xF8, 0x9C, 0x27 (and a spare/alpha byte 0x5A).
  struct {
    int format;
    // In 565, red 0xF8 >> 3 is 0x1F, green 0x9C >> 2 is 0x27 and blue 0x27 >> 3 is 4. Format 4
    // keeps red in the low bits instead, and green there is 0x9C >> 3 = 0x13.
    uint32_t packed;
  } cases[] = {
      {2, (0xFu << 8) | 0x90 | 0x2},
      {5, (0x1Fu << 11) | (0x27u << 5) | 0x04},
      {4, (0x04u << 10) | (0x13u << 5) | 0x1F},
      {8, 0x00279CF8},
  };
  const uint8_t rgb[] = {0xF8, 0x9C, 0x27, 0xF8, 0x9C, 0x27};
  const uint8_t rgba[] = {0xF8, 0x9C, 0x27, 0x5A, 0xF8, 0x9C, 0x27, 0xA5};
  const uint8_t bgra[] = {0x27, 0x9C, 0xF8, 0x5A, 0x27, 0x9C, 0xF8, 0xA5};
  for (auto &c : cases) {
    SCOPED_TRACE(c.format);
    int size = c.format == 8 ? 4 : 2;
    // Two rows with a padded destination stride; the row converter only
    // writes its width.
    uint8_t out[2][12];
    // Copies just the pixel's bytes into a zeroed word, so on a little-endian machine 2-byte and
    // 4-byte pixels both compare directly with packed.
    auto pixel = [&](int row, int i) {
      uint32_t v = 0;
      memcpy(&v, out[row] + i * size, size);
      return v;
    };
    memset(out, 0xEE, sizeof out);
    Wasp_Pixel_convertBlockRgb(Wasp_Pixel_getConvRgb(nullptr, c.format), rgb, 3, 1, 2, out, 12);
    EXPECT_EQ(pixel(0, 0), c.packed);
    EXPECT_EQ(pixel(1, 0), c.packed);
    // The first byte after the single pixel must keep its fill value.
    EXPECT_EQ(out[0][size], 0xEE);

    Wasp_Pixel_ConvValue v;
    // The value carries red in its low byte. Its top byte 0xAB must not reach the result, even in
    // format 8, where packed ends in a zero top byte.
    Wasp_Pixel_convertValueRgb(Wasp_Pixel_getConvRgb(nullptr, c.format), 0xAB279CF8, &v);
    EXPECT_EQ(v.format, c.format);
    EXPECT_EQ(v.value, c.packed);

    memset(out, 0xEE, sizeof out);
    uint8_t alpha[2][4];
    memset(alpha, 0, sizeof alpha);
    // Alpha goes to its own plane, so in format 8 the fourth colour byte stays 0 here, unlike in
    // the RGBX run below.
    Wasp_Pixel_convertBlockRgba(Wasp_Pixel_getConvRgba(nullptr, c.format, 1), rgba, 4, 2, 1, out,
                                12, alpha[0], 4);
    EXPECT_EQ(pixel(0, 0), c.packed);
    EXPECT_EQ(pixel(0, 1), c.packed);
    EXPECT_EQ(alpha[0][0], 0x5A);
    EXPECT_EQ(alpha[0][1], 0xA5);

    memset(out, 0xEE, sizeof out);
    Wasp_Pixel_convertBlockRgbx(Wasp_Pixel_getConvRgbx(nullptr, c.format), rgba, 4, 2, 1, out, 12);
    // RGBX to r8g8b8x8 copies the four bytes as they are.
    EXPECT_EQ(pixel(0, 1), c.format == 8 ? 0xA5279CF8 : c.packed);
  }
  uint8_t out[4], alpha[2];
  Wasp_Pixel_convertBlockBgra(&conv_bgra_b5g6r5_g8, bgra, 8, 2, 1, out, 4, alpha, 2);
  uint16_t p[2];
  memcpy(p, out, 4);
  EXPECT_EQ(p[0], (0x1Fu << 11) | (0x27u << 5) | 0x04);
  EXPECT_EQ(p[1], p[0]);
  EXPECT_EQ(alpha[1], 0xA5);
}

TEST(PixelConvert, Expand565To888) {
  // The top bits are repeated at the bottom so that the full range is reached: 31 gives 248 | 7 =
  // 255, and 16 gives 128 | 4 = 132.
  for (int i = 0; i < 32; i++) EXPECT_EQ(pixblock_565_888_lut5[i], (i << 3) | (i >> 2));
  for (int i = 0; i < 64; i++) EXPECT_EQ(pixblock_565_888_lut6[i], (i << 2) | (i >> 4));
  // A flipped source: start at the last row, negative stride.
  const uint16_t src[2][2] = {{0xFFFF, 0x0841}, {0xF800, 0x001F}};
  uint8_t out[2][7];
  memset(out, 0xEE, sizeof out);
  Wasp_Pixel_convertBlock_b5g6r5_r8g8b8((const uint8_t *)src[1], out[0], -4, 2, 2, 7);
  // The first output row comes from src[1], red before blue. 0x0841 holds 1, 2, 1 and expands to
  // 8, 8, 8. The seventh byte of each row is padding.
  const uint8_t want[2][7] = {{255, 0, 0, 0, 0, 255, 0xEE}, {255, 255, 255, 8, 8, 8, 0xEE}};
  EXPECT_EQ(memcmp(out, want, sizeof out), 0);
}

// The caller owns the bitmap and must destroy it.
Wasp_Bitmap *make(int w, int h, int format) {
  Wasp_Bitmap *b = nullptr;
  EXPECT_EQ(Wasp_Bitmap_create(&b, w, h, format, 1), 0);
  return b;
}

TEST(PixelConvert, ColourTransforms) {
  // Four multipliers for red, green, blue and alpha come first, with 0x10000 as one, then four
  // offsets in the same order, where 256 is one 8-bit level.
  const Wasp_ColTrans identity = {0x10000, 0x10000, 0x10000, 0x10000, 0, 0, 0, 0};
  uint8_t t8[256], t565[128];
  Wasp_ColTrans_table8(&identity, t8);
  // The 128 entries are 32 for red, 64 for green from index 32, and 32 for blue from index 96.
  Wasp_ColTrans_table565(&identity, t565);
  for (int i = 0; i < 256; i++) ASSERT_EQ(t8[i], i);
  for (int i = 0; i < 32; i++) ASSERT_EQ(t565[i], i);
  for (int i = 0; i < 64; i++) ASSERT_EQ(t565[32 + i], i);
  for (int i = 0; i < 32; i++) ASSERT_EQ(t565[96 + i], i);

  struct {
    Wasp_ColTrans ct;
    int index, want; // into the 8-bit table
  } alphaCases[] = {
      {{0, 0, 0, 0x10000, 0, 0, 0, 256 * 40}, 0, 0},  // alpha 0 stays 0
      {{0, 0, 0, 0x10000, 0, 0, 0, 256 * 40}, 1, 41},
      {{0, 0, 0, 0x10000, 0, 0, 0, 256 * 40}, 255, 255}, // cut at the top
      {{0, 0, 0, 0x8000, 0, 0, 0, 0}, 200, 100},
      {{0, 0, 0, 0x10000, 0, 0, 0, -256 * 50}, 30, 0}, // cut at the bottom
      {{0, 0, 0, 0x7FFFFFFF, 0, 0, 0, 0x7FFFFFFF}, 255, 255}, // no wrap
  };
  for (auto &c : alphaCases) {
    // The 8-bit table uses the alpha pair: index 1 gives 1 + 40 = 41, and index 200 at half scale
    // gives 100.
    Wasp_ColTrans_table8(&c.ct, t8);
    EXPECT_EQ(t8[c.index], c.want) << c.index;
  }
  // Halve red, invert-free green offset of +32 steps, blue unchanged.
  Wasp_ColTrans ct = {0x8000, 0x10000, 0x10000, 0x10000, 0, 256 * 32, 0, 0};
  // Red 31 halves to 15.5 and is cut to 15. The green offset of 32 levels is 32 / 4 = 8 steps in
  // six bits, so 0 becomes 8 while 63 stays at the limit.
  Wasp_ColTrans_table565(&ct, t565);
  EXPECT_EQ(t565[31], 15);
  EXPECT_EQ(t565[32 + 0], 8);
  EXPECT_EQ(t565[32 + 63], 63);
  EXPECT_EQ(t565[96 + 17], 17);

  // Through bitmaps, in place and into a padded view; other formats are left
  // alone; a destination smaller than the source is refused.
  Wasp_Bitmap *src = make(3, 2, Pixel_Format_b5g6r5);
  uint16_t px[6] = {0xFFFF, 0x0000, 0x7BEF, 0xF800, 0x07E0, 0x001F};
  for (int i = 0; i < 6; i++) memcpy(Wasp_Bitmap_pixelAt(src, i % 3, i / 3), &px[i], 2);
  Wasp_Bitmap *dst = make(5, 3, Pixel_Format_b5g6r5);
  ASSERT_EQ(Wasp_Bitmap_applyColTrans(dst, src, &ct), 0);
  for (int i = 0; i < 6; i++) {
    uint16_t q;
    memcpy(&q, Wasp_Bitmap_pixelAt(dst, i % 3, i / 3), 2);
    // Rebuilds each pixel from the table checked above, so a mismatch points at the bitmap loop.
    // 0xFFFF becomes 15, 63, 31, which is 0x7FFF, and 0x0000 becomes 0x0100.
    uint16_t w = (uint16_t)((t565[px[i] >> 11] << 11) | (t565[32 + ((px[i] >> 5) & 63)] << 5) |
                            t565[96 + (px[i] & 31)]);
    EXPECT_EQ(q, w) << i;
  }
  EXPECT_EQ(Wasp_Bitmap_applyColTrans(src, src, &identity), 0);
  // Six bytes cover the three pixels of the first row.
  EXPECT_EQ(memcmp(Wasp_Bitmap_pixelAt(src, 0, 0), px, 6), 0);
  Wasp_Bitmap *small = make(2, 2, Pixel_Format_b5g6r5);
  // The width of 2 is below the source's 3.
  EXPECT_EQ(Wasp_Bitmap_applyColTrans(small, src, &ct), 8);
  Wasp_Bitmap *g8 = make(2, 1, Pixel_Format_g8);
  g8->pixels[0] = 0, g8->pixels[1] = 1;
  Wasp_ColTrans shift = {0, 0, 0, 0x10000, 0, 0, 0, 256 * 40};
  EXPECT_EQ(Wasp_Bitmap_applyColTrans(g8, g8, &shift), 0);
  EXPECT_EQ(g8->pixels[0], 0);
  EXPECT_EQ(g8->pixels[1], 41);
  Wasp_Bitmap *other = make(2, 1, Pixel_Format_r8g8b8x8);
  memset(other->pixels, 7, 8);
  EXPECT_EQ(Wasp_Bitmap_applyColTrans(other, other, &shift), 0);
  // The call still returns 0 for this format, but the fourth byte keeps 7 rather than moving by 40
  // to 47.
  EXPECT_EQ(other->pixels[3], 7);
  Wasp_Bitmap_destroy(src);
  Wasp_Bitmap_destroy(dst);
  Wasp_Bitmap_destroy(small);
  Wasp_Bitmap_destroy(g8);
  Wasp_Bitmap_destroy(other);
}

TEST(PixelConvert, DitherTable) {
  const int row0[] = {2, 31, 15, 7,  13, 23, 26, 0, 17, 11, 21, 6, 30, 15, 3, 25,
                      22, 6, 12, 16, 29, 8, 18, 0, 28, 12, 22, 9, 26, 5,  23, 17};
  const int row1[] = {24, 12, 1, 20, 29, 12, 3,  16, 25, 5, 27, 13, 18, 6, 26, 0,
                      12, 19, 31, 3, 11, 20, 23, 15, 3,  27, 7, 18, 2,  30, 16, 9};
  const uint32_t *t = Wasp_Table_getDither_b5g6r5();
  for (int x = 0; x < 32; x++) {
    EXPECT_EQ(Wasp_DitherMatrix[0][x], row0[x]);
    EXPECT_EQ(Wasp_DitherMatrix[1][x], row1[x]);
  }
  int counts[32] = {};
  for (int i = 0; i < 1024; i++) {
    // The matrix is 32 by 32: the upper bits of i pick the row, the low five the column.
    uint32_t d = Wasp_DitherMatrix[i >> 5][i & 31];
    // Must stop the test on failure, since d indexes counts on the next line.
    ASSERT_LT(d, 32u);
    counts[d]++;
    ASSERT_EQ(t[i], (d >> 1) | (d << 10) | ((d >> 1) << 21)) << i;
  }
  // 1024 cells over 32 values make 32 of each, so no threshold is favoured.
  for (int v = 0; v < 32; v++) EXPECT_EQ(counts[v], 32) << v;
  // Words of value 31 and 2: blue 0-3, red 10-14, green 21-24.
  EXPECT_EQ(t[1], 0x01E07C0Fu);
  EXPECT_EQ(t[0], 0x00200801u);
}

} // namespace
