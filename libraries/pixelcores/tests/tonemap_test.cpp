// Tone curves, the greyscale effect and the b5g6r5 filter stages.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "libraries/pixelcores/tonemap.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/colour_stages.h"
#include "libraries/rasteriser/wasp_error.h"

namespace {

// Checks the tone curves, the opacity scale, the greyscale effect and the filter stages against
// hand-worked values or against each other. Curves are built from a specifier and compared entry
// by entry, then applied to small bitmaps whose pixels are read back. The vectorised scale is held
// to the table it replaces, and in-place filters to their through forms. Rows with padding show
// that nothing is written past a row's width.
struct CurvePoint {
  int in, out;
};

// Builds the curve once and compares just the listed entries, naming the failing one in the
// message.
void expectCurve(const Tonemap_Specifier &spec, std::vector<CurvePoint> points) {
  uint8_t curve[256];
  Tonemap_build(&spec, curve);
  for (auto &p : points) EXPECT_EQ(curve[p.in], p.out) << "entry " << p.in;
}

TEST(Tonemap, Curves) {
  Tonemap_Specifier s;
  Tonemap_resetSpecifier(&s);
  // Neutral parameters are not quite an identity: contrast becomes 255 and is divided by 256, so
  // entry 255 gives 127 + 127 * 255 / 256 = 253 in integer steps, and 127 and 128 both land on
  // 127.
  expectCurve(s, {{0, 0}, {1, 1}, {64, 64}, {127, 127}, {128, 127}, {192, 190}, {254, 252},
                  {255, 253}});
  Tonemap_Specifier g = s;
  g.gamma = 0x20000;
  // Gamma 2.0 is an exponent of 0.5: entry 1 becomes ceil(sqrt(1 / 255) * 255) = 16.
  expectCurve(g, {{1, 16}, {64, 127}, {128, 179}});
  Tonemap_Specifier c = s;
  c.contrast = 0x8000;
  // Half contrast scales to 127, so entry 0 gives 127 - 63 = 64 and the curve spans 64 to 190.
  expectCurve(c, {{0, 64}, {128, 127}, {255, 190}});
  Tonemap_Specifier b = s;
  b.bias = 0x8000;
  // A bias word of 0x8000 is 0.25. Entry 64 is t = 0.251, divided by 1 + 2 * 0.749, which gives
  // 0.1005 and so level 25.
  expectCurve(b, {{64, 25}, {128, 63}, {255, 249}});
  uint8_t plain[256], reversed[256], mirrored[256];
  Tonemap_build(&s, plain);
  Tonemap_Specifier r = s;
  r.flags = 1;
  Tonemap_build(&r, reversed);
  for (int k = 0; k < 256; k++) EXPECT_EQ(reversed[k], plain[255 - k]);
  // Both flags together pin the order: the reversed lower half is what gets mirrored.
  r.flags = 3;
  Tonemap_build(&r, mirrored);
  EXPECT_EQ(mirrored[255], mirrored[0]);
  for (int k = 0; k < 128; k++) EXPECT_EQ(mirrored[255 - k], reversed[k]);
  Tonemap_build(nullptr, plain);
  Tonemap_build(&s, nullptr);
  // Hostile words give a curve, never a trap.
  Tonemap_Specifier h = {0, 0, INT32_MIN, INT32_MAX, INT32_MIN, -1, INT32_MAX};
  Tonemap_build(&h, plain);
  // A negative or tiny gamma raises dark levels without bound: saturated.
  for (int32_t gamma : {-1, -0x10000, -0x7FFFFFFF, 1}) {
    Tonemap_Specifier n = s;
    n.gamma = gamma;
    Tonemap_build(&n, plain);
    // For entry 0 a negative exponent makes the power infinite, which saturates to 255; gamma 1 is
    // an exponent of 65536, which keeps 0 at 0.
    EXPECT_EQ(plain[0], gamma < 0 ? 255 : 0) << gamma;
  }
}

TEST(Tonemap, Bitmaps) {
  Wasp_Bitmap *a = nullptr, *b = nullptr, *rgb = nullptr;
  ASSERT_EQ(Wasp_Bitmap_create(&a, 3, 2, 5, 1), 0);
  ASSERT_EQ(Wasp_Bitmap_create(&b, 4, 2, 5, 1), 0);
  ASSERT_EQ(Wasp_Bitmap_create(&rgb, 3, 2, 8, 1), 0);
  uint8_t identity[256], invert[256], zero[256] = {0};
  for (int i = 0; i < 256; i++) {
    identity[i] = (uint8_t)i;
    invert[i] = (uint8_t)(255 - i);
  }
  EXPECT_EQ(Tonemap_bitmap(identity, rgb, rgb), Error_Wasp_UnsupportedFormat);
  // The two bitmaps differ in width alone, which is enough for the pair to be refused.
  EXPECT_EQ(Tonemap_bitmap(identity, a, b), 8);
  EXPECT_EQ(Tonemap_bitmap(nullptr, a, a), 16);
  EXPECT_EQ(Tonemap_bitmapRgb(identity, identity, identity, rgb, rgb), Error_Wasp_UnsupportedFormat);
  uint16_t *p = (uint16_t *)a->pixels;
  p[0] = 0x1234;
  p[1] = 0xFFFF;
  ASSERT_EQ(Tonemap_bitmap(identity, a, a), 0);
  // Widening a channel to 8 bits and cutting it back returns the same value, so an identity curve
  // must not change a pixel.
  EXPECT_EQ(p[0], 0x1234);
  ASSERT_EQ(Tonemap_bitmap(invert, a, a), 0);
  EXPECT_EQ(p[1], 0);
  // Inverting the widened level inverts its top bits too: red 2 widens to 16, becomes 239 and is
  // cut to 29, which is 31 - 2.
  EXPECT_EQ(p[0], (uint16_t)~0x1234);
  p[0] = 0xFFFF;
  ASSERT_EQ(Tonemap_bitmapRgb(identity, zero, identity, a, a), 0);
  EXPECT_EQ(p[0], 0xF81F);
  Wasp_Bitmap_destroy(a);
  Wasp_Bitmap_destroy(b);
  Wasp_Bitmap_destroy(rgb);
}

// The scale of an opacity gives what its curve gives, for every level, in
// rows of every length around a word of eight (padded rows, into another
// bitmap and in place), and leaves the padding alone.
TEST(Tonemap, AScaleMatchesItsCurve) {
  for (uint32_t k : {0u, 1u, 2u, 127u, 128u, 129u, 200u, 255u, 256u}) {
    uint8_t curve[256];
    for (int i = 0; i < 256; i++) curve[i] = (uint8_t)((128 + i * k) >> 8);
    // Widths 1 and 7 run only the byte loop, 8, 16 and 256 only whole words, and 9 and 23 both.
    for (int32_t width : {1, 7, 8, 9, 16, 23, 256}) {
      SCOPED_TRACE(std::to_string(k) + " " + std::to_string(width));
      const int32_t height = 3, stride = width + 5;
      // Both outputs start with the same filler, so comparing the whole vectors also compares the
      // padding.
      std::vector<uint8_t> source((size_t)stride * height), curved(source.size(), 0xEE), scaled(source.size(), 0xEE);
      // 37 is odd, so any 256 consecutive bytes starting at a multiple of 256 hold every level
      // once.
      for (size_t i = 0; i < source.size(); i++) source[i] = (uint8_t)(i * 37 + i / 256);
      Wasp_Bitmap *s = nullptr, *c = nullptr, *d = nullptr;
      ASSERT_EQ(Wasp_Bitmap_createFromPaddedBlock(&s, width, height, 1, 1, source.data(), stride), 0);
      ASSERT_EQ(Wasp_Bitmap_createFromPaddedBlock(&c, width, height, 1, 1, curved.data(), stride), 0);
      ASSERT_EQ(Wasp_Bitmap_createFromPaddedBlock(&d, width, height, 1, 1, scaled.data(), stride), 0);
      Tonemap_g8(curve, s, c);
      Tonemap_g8Scale(k, s, d);
      EXPECT_EQ(scaled, curved);
      // The in-place run comes last because it overwrites the source that the two earlier calls
      // read.
      Tonemap_g8Scale(k, s, s);
      for (int32_t r = 0; r < height; r++)
        for (int32_t x = 0; x < stride; x++) {
          size_t at = (size_t)r * stride + x;
          if (x < width) EXPECT_EQ(source[at], curved[at]) << r << " " << x;
          else EXPECT_EQ(source[at], (uint8_t)(at * 37 + at / 256)) << "padding " << r << " " << x;
        }
      Wasp_Bitmap_destroy(s);
      Wasp_Bitmap_destroy(c);
      Wasp_Bitmap_destroy(d);
    }
  }
}

TEST(Grey, Effect) {
  Grey_Effect *g = nullptr;
  EXPECT_EQ(Grey_create(nullptr), 16);
  ASSERT_EQ(Grey_create(&g), 0);
  Wasp_Bitmap *b = nullptr, *g8 = nullptr;
  ASSERT_EQ(Wasp_Bitmap_create(&b, 2, 1, 5, 1), 0);
  ASSERT_EQ(Wasp_Bitmap_create(&g8, 2, 1, 1, 1), 0);
  uint16_t *p = (uint16_t *)b->pixels;
  p[0] = 0xFFFF;
  p[1] = 0xF800;
  ASSERT_EQ(Grey_bitmap(g, b, b), 0);
  EXPECT_EQ(p[0], 0xFFFF);
  // Red alone sums to 63 * 19595 = 1234485, which is 18 after the shift by 16; level 18 packs as
  // red 9, green 18, blue 9.
  EXPECT_EQ(p[1], 0x4A49); // level 18
  EXPECT_EQ(Grey_bitmap(g, g8, g8), Error_Wasp_UnsupportedFormat);
  // Weights above 1.0 select the clamping core: white stays at the top level.
  Grey_set(g, 0x10000, 0x10000, 0);
  p[0] = 0xFFFF;
  p[1] = 0x07E0; // pure green: level 63 exactly
  // This call also shows that Grey_set makes the tables be rebuilt. White now sums to level 126,
  // whose low six bits would be 62 without clamping.
  ASSERT_EQ(Grey_bitmap(g, b, b), 0);
  EXPECT_EQ(p[0], 0xFFFF);
  EXPECT_EQ(p[1], 0xFFFF);
  Grey_destroy(g);
  Wasp_Bitmap_destroy(b);
  Wasp_Bitmap_destroy(g8);
}

TEST(Filters, Stages) {
  std::mt19937 rng(5);
  std::vector<uint16_t> in(64), out(64), work(64);
  for (auto &x : in) x = (uint16_t)rng();
  uint8_t identity[256];
  for (int i = 0; i < 256; i++) identity[i] = (uint8_t)i;
  // A row step of 16 bytes is eight 16-bit pixels, so 8 by 8 fills the vectors with no padding.
  gamma_b5g6r5_b_thru(in.data(), 16, identity, 0, 0, 8, 8, out.data(), 16);
  EXPECT_EQ(out, in);
  // A factor of 256 must keep the colours and 0 must give plain grey; a null factor is expected to
  // act like 0.
  uint32_t keep = 256, none = 0;
  Wasp_Filter_desaturate_b5g6r5_b_thru(in.data(), 16, &keep, 0, 0, 8, 8, out.data(), 16);
  EXPECT_EQ(out, in);
  std::vector<uint16_t> grey(64);
  Wasp_Filter_grey_b5g6r5_b_thru(in.data(), 16, nullptr, 0, 0, 8, 8, grey.data(), 16);
  Wasp_Filter_desaturate_b5g6r5_b_thru(in.data(), 16, &none, 0, 0, 8, 8, out.data(), 16);
  EXPECT_EQ(out, grey);
  Wasp_Filter_desaturate_b5g6r5_b_thru(in.data(), 16, nullptr, 0, 0, 8, 8, out.data(), 16);
  EXPECT_EQ(out, grey);
  uint16_t white = 0xFFFF, w;
  Wasp_Filter_grey_b5g6r5_b_thru(&white, 0, nullptr, 0, 0, 1, 1, &w, 0);
  EXPECT_EQ(w, 0xFFFF);
  // In-place forms give the pixels of the through forms, on padded rows.
  uint32_t half = 128;
  for (int k = 0; k < 3; k++) {
    // The in-place form works on a copy, so that the input stays available for the through form
    // and the padding check.
    std::vector<uint16_t> a(in), t(64, 0);
    switch (k) {
    case 0:
      gamma_b5g6r5_b_thru(in.data(), 16, identity, 0, 0, 7, 8, t.data(), 16);
      gamma_b5g6r5_b_in_place(a.data(), 16, identity, 0, 0, 7, 8);
      break;
    case 1:
      Wasp_Filter_grey_b5g6r5_b_thru(in.data(), 16, nullptr, 0, 0, 7, 8, t.data(), 16);
      Wasp_Filter_grey_b5g6r5_b_in_place(a.data(), 16, nullptr, 0, 0, 7, 8);
      break;
    case 2:
      Wasp_Filter_desaturate_b5g6r5_b_thru(in.data(), 16, &half, 0, 0, 7, 8, t.data(), 16);
      Wasp_Filter_desaturate_b5g6r5_b_in_place(a.data(), 16, &half, 0, 0, 7, 8);
      break;
    }
    for (int r = 0; r < 8; r++) {
      for (int c = 0; c < 7; c++) EXPECT_EQ(a[r * 8 + c], t[r * 8 + c]) << k;
      EXPECT_EQ(a[r * 8 + 7], in[r * 8 + 7]); // the padding stays
    }
  }
}

TEST(Grey, EveryAllocationFailure) {
  struct W {
    static int run(void *) {
      Grey_Effect *g = nullptr;
      int err = Grey_create(&g);
      // When creation fails g is still null, so this also destroys a null effect.
      Grey_destroy(g);
      return err;
    }
  };
  Pal_Mem_Test_Report r;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(W::run, nullptr, 0, &r), 0);
}

} // namespace
