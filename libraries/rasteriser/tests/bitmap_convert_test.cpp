// Format conversion and in-place subsampling.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/bitmap_convert.h"

namespace {

// A one-row 16-bit source wrapped over caller memory (row stride padded).
struct Src16 {
  // The bitmap points into this buffer, so the buffer has to outlive it. The destructor body
  // destroys the bitmap before the members are released.
  std::vector<uint16_t> mem;
  Wasp_Bitmap *bm = nullptr;
  Src16(int format, std::vector<uint16_t> px, int rows = 1, bool flipped = false) {
    int w = (int)px.size();
    mem.assign((size_t)(w + 3) * rows, 0xDEAD); // 3 padding pixels per row
    for (int r = 0; r < rows; r++)
      for (int c = 0; c < w; c++) mem[(size_t)r * (w + 3) + c] = px[c];
    int32_t stride = (w + 3) * 2;
    uint8_t *p = (uint8_t *)mem.data();
    // Row 0 becomes the last row in memory. The pointer must move while the stride is still
    // positive, so the sign changes second.
    if (flipped) {
      p += (size_t)(rows - 1) * stride;
      stride = -stride;
    }
    EXPECT_EQ(Wasp_Bitmap_createFromPaddedBlock(&bm, w, rows, format, 1, p, stride), 0);
  }
  ~Src16() { Wasp_Bitmap_destroy(bm); }
};

// Copies just the format's pixel size into a zeroed word, so one helper serves 8, 16 and 32-bit
// pixels.
uint32_t px(const Wasp_Bitmap *b, int c, int r) {
  uint32_t v = 0;
  memcpy(&v, Wasp_Bitmap_pixelAt(b, c, r), Pixel_getSize(b->format));
  return v;
}

TEST(BitmapConvert, FormatPairs) {
  // Green widened from five to six bits takes its new low bit from its own top bit: 0x03E0 holds
  // 31 and becomes 63, while 0x01E0 holds 15 and becomes 30.
  struct {
    int from, to;
    uint16_t in;
    uint32_t want; // -1: error 272
    int err;
  } cases[] = {
      {5, 8, 0xF800, 0x000000F8, 0},
      {5, 2, 0xF800, 0x0F00, 0},
      {5, 1, 0xF800, 74, 0},
      {3, 1, 0xFFFF, 250, 0},
      {9, 5, 0x03E0, 0x07E0, 0},
      {9, 5, 0x01E0, 0x03C0, 0},
      {5, 4, 0, 0, 272},
      {5, 6, 0, 0, 272},
      {5, 7, 0, 0, 272},
      {5, 9, 0, 0, 272},
      {1, 5, 0, 0, 272},
      {2, 5, 0, 0, 272},
      {4, 5, 0, 0, 272},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << "->" << c.to);
    for (int flip = 0; flip < 2; flip++) {
      Src16 s(c.from, {c.in, c.in, c.in}, 2, flip);
      // Neither pointer starts as null, so the check on alpha proves that the call clears it, on
      // refused pairs too.
      Wasp_Bitmap *out = (Wasp_Bitmap *)1, *alpha = (Wasp_Bitmap *)1;
      int err = Wasp_Bitmap_convertFormat(s.bm, c.to, &out, &alpha);
      EXPECT_EQ(err, c.err);
      EXPECT_EQ(alpha, nullptr);
      // After a refusal out may still hold the made-up address 1, so it must not be read or
      // destroyed.
      if (err) continue;
      EXPECT_EQ(out->format, c.to);
      for (int r = 0; r < 2; r++)
        for (int x = 0; x < 3; x++) EXPECT_EQ(px(out, x, r), c.want);
      Wasp_Bitmap_destroy(out);
    }
  }
  // r8g8b8x8 → b5g6r5.
  uint8_t rgbx[4] = {255, 128, 7, 99};
  Wasp_Bitmap *src = nullptr, *out = nullptr;
  ASSERT_EQ(Wasp_Bitmap_createFromPaddedBlock(&src, 1, 1, 8, 1, rgbx, 4), 0);
  ASSERT_EQ(Wasp_Bitmap_convertFormat(src, 5, &out, nullptr), 0);
  // Channels are cut, not rounded: 255 >> 3 = 31, 128 >> 2 = 32 and 7 >> 3 = 0 give 0xF800 |
  // 0x0400. The fourth byte has no effect.
  EXPECT_EQ(px(out, 0, 0), 0xFC00u);
  Wasp_Bitmap_destroy(out);
  Wasp_Bitmap_destroy(src);
  // A copy to format 3 keeps the source's format code.
  Src16 s(5, {0x1234});
  ASSERT_EQ(Wasp_Bitmap_convertFormat(s.bm, 3, &out, nullptr), 0);
  EXPECT_EQ(out->format, 5);
  EXPECT_EQ(px(out, 0, 0), 0x1234u);
  Wasp_Bitmap_destroy(out);
}

TEST(BitmapConvert, TransparencyGivesAlphaOnlyWhenUsed) {
  // Bit 15 marks a transparent pixel in format 9, so the first pixel yields alpha 0 and the second
  // 255.
  Src16 s(9, {0x8000, 0x03E0});
  Wasp_Bitmap *out = nullptr, *alpha = nullptr;
  ASSERT_EQ(Wasp_Bitmap_convertFormat(s.bm, 5, &out, &alpha), 0);
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(alpha->pixels[0], 0);
  EXPECT_EQ(alpha->pixels[1], 255);
  Wasp_Bitmap_destroy(out);
  Wasp_Bitmap_destroy(alpha);
  Src16 opaque(9, {0x7FFF, 0x03E0});
  // Both pointers still hold destroyed bitmaps here, so the null check passes only if the call
  // resets alpha.
  ASSERT_EQ(Wasp_Bitmap_convertFormat(opaque.bm, 5, &out, &alpha), 0);
  EXPECT_EQ(alpha, nullptr);
  Wasp_Bitmap_destroy(out);
}

// Destroys both results whether or not the conversion succeeded, which relies on null being
// accepted.
int convertWork(void *data) {
  Wasp_Bitmap *src = (Wasp_Bitmap *)data, *out = nullptr, *alpha = nullptr;
  int err = Wasp_Bitmap_convertFormat(src, 5, &out, &alpha);
  Wasp_Bitmap_destroy(out);
  Wasp_Bitmap_destroy(alpha);
  return err;
}

TEST(BitmapConvert, EveryAllocationFailureGivesOne) {
  Src16 s(9, {0x8000, 0x03E0});
  Pal_Mem_Test_Report r;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(convertWork, s.bm, 0, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault;
}

TEST(BitmapConvert, GreyByWidthAndOwnStrides) {
  // Three pixels per row, padded source, narrower-than-source destination
  // stride; bytes past the width stay untouched.
  const uint16_t src[2][4] = {{0xF800, 0xFFFF, 0x0000, 0xAAAA}, {0x07E0, 0x001F, 0xF800, 0xAAAA}};
  uint8_t dst[2][5];
  memset(dst, 0xEE, sizeof dst);
  Wasp_Bitmap_convert_b5g6r5_to_g8((const uint8_t *)src, dst[0], 8, 5, 3, 2, 19595, 38470, 7471);
  // Full red gives (31 * 19595) >> 13 = 74. Green has six bits, so its product is halved to the
  // five-bit scale: 1211805 >> 13 = 147. White therefore ends at 250, not 255.
  const uint8_t want[2][5] = {{74, 250, 0, 0xEE, 0xEE},
                              {(63 * 32 * 38470 >> 6) >> 13, (31 * 7471) >> 13, 74, 0xEE, 0xEE}};
  EXPECT_EQ(memcmp(dst, want, sizeof dst), 0);
}

TEST(BitmapConvert, SubSample565FiveByFive) {
  // Pixel (r, c) holds red r + c, green 2 × (r × 5 + c), blue c.
  uint16_t img[5][6];
  auto pix = [](int r, int c) { return (uint16_t)(((r + c) << 11) | ((2 * (r * 5 + c)) << 5) | c); };
  for (int r = 0; r < 5; r++)
    for (int c = 0; c < 6; c++) img[r][c] = c < 5 ? pix(r, c) : 0x5555;
  uint16_t orig[5][6];
  memcpy(orig, img, sizeof img);
  Wasp_Bitmap_subSample565[1]((uint8_t *)img, 12, 5, 5);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) {
      // Five is odd, so the last block in each direction has a single row or column and a mean
      // covers 4, 2 or 1 pixels.
      int rows = i < 2 ? 2 : 1, cols = j < 2 ? 2 : 1, n = rows * cols;
      int R = 0, G = 0, B = 0;
      for (int y = 0; y < rows; y++)
        for (int x = 0; x < cols; x++) {
          uint16_t p = orig[2 * i + y][2 * j + x];
          R += p >> 11, G += (p >> 5) & 63, B += p & 31;
        }
      // Each channel rounds half up. Block (0, 0) has green 0 + 2 + 10 + 12 = 24, so (24 + 2) / 4
      // = 6.
      uint16_t want = (uint16_t)((((R + n / 2) / n) << 11) | (((G + n / 2) / n) << 5) |
                                 ((B + n / 2) / n));
      // Results are packed to the left but stay on their block's first row: result row i sits at
      // image row 2 * i, to be read with twice the stride.
      EXPECT_EQ(img[2 * i][j], want) << i << "," << j;
    }
  EXPECT_EQ(img[0][5], 0x5555); // padding untouched
}

TEST(BitmapConvert, SubSample8MeansAndFactors) {
  uint8_t a[2][2] = {{0, 1}, {1, 1}}, b[2][2] = {{1, 2}, {2, 2}};
  // Sums of 3 and 7 over four pixels round to 1 and 2, where cutting would give 0 and 1.
  Wasp_Bitmap_subSample8[1](&a[0][0], 2, 2, 2);
  Wasp_Bitmap_subSample8[1](&b[0][0], 2, 2, 2);
  EXPECT_EQ(a[0][0], 1);
  EXPECT_EQ(b[0][0], 2);
  // By 4 and by 8 over a 9 × 9 ramp, as one call per factor.
  for (int shift = 2; shift <= 3; shift++) {
    uint8_t img[9][9], orig[9][9];
    for (int r = 0; r < 9; r++)
      for (int c = 0; c < 9; c++) img[r][c] = orig[r][c] = (uint8_t)(r * 20 + c * 7);
    Wasp_Bitmap_subSample8[shift](&img[0][0], 9, 9, 9);
    int N = 1 << shift;
    // A side of 9 leaves a last block one pixel wide: three blocks per side at factor 4, two at
    // factor 8.
    for (int i = 0; i * N < 9; i++)
      for (int j = 0; j * N < 9; j++) {
        int s = 0, n = 0;
        for (int y = i * N; y < 9 && y < (i + 1) * N; y++)
          for (int x = j * N; x < 9 && x < (j + 1) * N; x++) s += orig[y][x], n++;
        EXPECT_EQ(img[i * N][j], (s + n / 2) / n) << shift << ":" << i << "," << j;
      }
  }
}

} // namespace
