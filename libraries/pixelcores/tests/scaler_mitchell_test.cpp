// Mitchell scaler: the weights, flat colours, clamping, windows and refusals.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "libraries/pixelcores/scalers.h"
#include "libraries/pixelcores/tests/scaler_test_util.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/rasteriser/wasp_cpu.h"

namespace {

std::vector<int> weights(const Wasp_MScaler_Weights &r) {
  return {r.w[0], r.w[1], r.w[2], Wasp_MScaler_w3(&r)};
}

TEST(ScalerMitchell, Weights) {
  Wasp_MScaler_Weights r[16];
  int32_t end;
  ASSERT_EQ(mk_contrib_up(16, 0, 16, r, 4, &end), -2);
  EXPECT_EQ(weights(r[0]), (std::vector<int>{0, 0, 1060, -36}));
  EXPECT_EQ(weights(r[15]), (std::vector<int>{-36, 1060, 0, 0}));
  for (int j = 0; j < 16; j++)
    EXPECT_EQ((r[j].w[3] & Wasp_MScaler_Advance) != 0, j == 1 || j == 5 || j == 9 || j == 13)
        << j;
  EXPECT_EQ(end, -2 + 4 + 4);

  ASSERT_EQ(mk_contrib_up(10, 0, 10, r, 5, &end), -2);
  EXPECT_EQ(weights(r[0]), (std::vector<int>{0, 0, 1060, -36}));
  EXPECT_EQ(weights(r[1]), (std::vector<int>{0, 935, 90, -1}));
  // Every output sums to 1024, over many lengths; a window is a slice of the
  // whole table.
  for (int a = 4; a < 40; a += 3)
    for (int b = a + 1; b < 200; b += 7) {
      std::vector<Wasp_MScaler_Weights> all((size_t)b), part(5);
      int32_t e0, e1;
      int32_t f0 = mk_contrib_up(b, 0, b, all.data(), a, &e0);
      for (int j = 0; j < b; j++) ASSERT_EQ(weights(all[j])[0] + weights(all[j])[1] +
                                                weights(all[j])[2] + weights(all[j])[3],
                                            1024)
          << a << "->" << b << " output " << j;
      int c = b / 3, d = b - c < 5 ? b - c : 5;
      int32_t f1 = mk_contrib_up(b, c, c + d, part.data(), a, &e1);
      int advances = 0;
      for (int j = 0; j < c; j++) advances += (all[j].w[3] & Wasp_MScaler_Advance) != 0;
      EXPECT_EQ(f1, f0 + advances);
      for (int j = 0; j < d; j++) ASSERT_EQ(memcmp(&part[j], &all[c + j], sizeof part[j]), 0);
      EXPECT_LE(e0, a + 2);
    }
}

TEST(ScalerMitchell, FlatColoursClampingAndWindows) {
  for (uint16_t colour : {0x0000, 0xFFFF, 0x1234, 0x8410, 0xF81F}) {
    SCOPED_TRACE(colour);
    Wasp_Bitmap *src = nullptr, *dst = nullptr;
    ASSERT_EQ(Wasp_Bitmap_create(&src, 5, 4, 5, 1), 0);
    ASSERT_EQ(Wasp_Bitmap_create(&dst, 13, 11, 5, 1), 0);
    for (int r = 0; r < 4; r++)
      for (int c = 0; c < 5; c++) memcpy(Wasp_Bitmap_pixelAt(src, c, r), &colour, 2);
    ASSERT_EQ(fast_mitchell_scale_bitmap(src, 13, 11, dst, 0, 0), 0);
    for (int r = 0; r < 11; r++)
      for (int c = 0; c < 13; c++) {
        uint16_t v;
        memcpy(&v, Wasp_Bitmap_pixelAt(dst, c, r), 2);
        ASSERT_EQ(v, colour) << c << "," << r;
      }
    Wasp_Bitmap_destroy(src);
    Wasp_Bitmap_destroy(dst);
  }
  // One white pixel among black: the negative lobes clamp to 0 (a wrapped
  // sum would show as a bright pixel far from the centre).
  std::vector<uint16_t> src(6 * 6, 0), dst(24 * 24);
  src[2 * 6 + 2] = 0xFFFF;
  Wasp_Bitmap *s = nullptr, *d = nullptr;
  ASSERT_EQ(Wasp_Bitmap_createFromPaddedBlock(&s, 6, 6, 5, 1, src.data(), 12), 0);
  ASSERT_EQ(Wasp_Bitmap_createFromPaddedBlock(&d, 24, 24, 5, 1, dst.data(), 48), 0);
  ASSERT_EQ(fast_mitchell_scale_bitmap(s, 24, 24, d, 0, 0), 0);
  int maxRed = 0;
  for (uint16_t v : dst) maxRed = std::max(maxRed, v >> 11);
  EXPECT_GE(maxRed, 20);
  for (int y = 0; y < 24; y++)
    for (int x = 0; x < 24; x++)
      if (x < 4 || x > 15 || y < 4 || y > 15) {
        ASSERT_EQ(dst[(size_t)y * 24 + x], 0) << x << "," << y;
      }
  Wasp_Bitmap_destroy(s);
  Wasp_Bitmap_destroy(d);

  // Four windows equal one call.
  srand(21);
  Wasp_Bitmap *n = ScalerTest_noise(9, 7, 5), *whole = nullptr;
  ASSERT_EQ(Wasp_Bitmap_create(&whole, 31, 20, 5, 1), 0);
  ASSERT_EQ(fast_mitchell_scale_bitmap(n, 31, 20, whole, 0, 0), 0);
  const int win[4][4] = {{0, 0, 15, 8}, {15, 0, 16, 8}, {0, 8, 15, 12}, {15, 8, 16, 12}};
  for (auto &w : win) {
    Wasp_Bitmap *part = nullptr;
    ASSERT_EQ(Wasp_Bitmap_create(&part, w[2], w[3], 5, 1), 0);
    ASSERT_EQ(fast_mitchell_scale_bitmap(n, 31, 20, part, w[1], w[0]), 0);
    EXPECT_TRUE(ScalerTest_samePixels(whole, w[0], w[1], part, w[2], w[3]));
    Wasp_Bitmap_destroy(part);
  }
  Wasp_Bitmap_destroy(n);
  Wasp_Bitmap_destroy(whole);
}

// The scaler's image, pixel for pixel, is the horizontal pass followed by
// the vertical pass down each column (the two passes as the header gives
// them), for whole images and windows of several sizes, on every CPU
// variant of the vertical pass: noise overshoots the field ranges both ways,
// and the widths leave every tail after whole steps of eight.
TEST(ScalerMitchell, RowOrderMatchesTheColumnPasses) {
  srand(7);
  struct Case {
    int sw, sh, w, h, x, y, dw, dh;
  } cases[] = {{5, 4, 13, 11, 0, 0, 13, 11},       {9, 7, 31, 20, 3, 5, 20, 9},
               {40, 30, 97, 200, 10, 60, 61, 101}, {4, 4, 400, 300, 399, 0, 1, 300},
               {6, 5, 16, 12, 0, 0, 16, 12},       {30, 20, 807, 40, 3, 1, 804, 39},
               {12, 9, 71, 33, 0, 2, 71, 31}};
  std::vector<int> variants = {Wasp_Cpu_Portable};
  if (Wasp_Cpu_supports(Wasp_Cpu_Avx2)) variants.push_back(Wasp_Cpu_Avx2);
  for (const Case &c : cases) {
    Wasp_Bitmap *src = ScalerTest_noise(c.sw, c.sh, 5);
    std::vector<Wasp_MScaler_Weights> xr((size_t)c.dw), yr((size_t)c.dh);
    int32_t xEnd, yEnd;
    int32_t xFirst = mk_contrib_up(c.w, c.x, c.x + c.dw, xr.data(), c.sw, &xEnd);
    int32_t yFirst = mk_contrib_up(c.h, c.y, c.y + c.dh, yr.data(), c.sh, &yEnd);
    int32_t r0 = std::max(yFirst, 0), r1 = std::min(yEnd, c.sh);
    std::vector<uint16_t> inter((size_t)c.dw * (size_t)(yEnd - yFirst)), want((size_t)c.dw * c.dh);
    Wasp_MScaler_scale_up_b5g6r5((const uint8_t *)src->pixels + (ptrdiff_t)r0 * src->stride, xFirst,
                                 (uint8_t *)&inter[(size_t)(r0 - yFirst) * c.dw], xr.data(), src->stride,
                                 2 * c.dw, c.dw, r1 - r0);
    Wasp_MScaler_scale_up_b5g6r5_D((const uint8_t *)inter.data(), 0, (uint8_t *)want.data(), yr.data(), 2 * c.dw,
                                   2 * c.dw, c.dh, c.dw);
    for (int variant : variants) {
      SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " on " << Wasp_Cpu_name(variant));
      Wasp_Bitmap *got = nullptr;
      ASSERT_EQ(Wasp_Bitmap_create(&got, c.dw, c.dh, 5, 1), 0);
      ASSERT_EQ(Scaler_Test_forceVariant(variant), 1);
      int err = fast_mitchell_scale_bitmap(src, c.w, c.h, got, c.y, c.x);
      Scaler_Test_forceVariant(-1);
      ASSERT_EQ(err, 0);
      int wrong = 0, first = -1;
      for (int y = 0; y < c.dh; y++)
        for (int x = 0; x < c.dw; x++) {
          uint16_t v;
          memcpy(&v, Wasp_Bitmap_pixelAt(got, x, y), 2);
          if (v != want[(size_t)y * c.dw + x] && wrong++ == 0) first = y * c.dw + x;
        }
      EXPECT_EQ(wrong, 0) << "first at " << first % c.dw << "," << first / c.dw;
      Wasp_Bitmap_destroy(got);
    }
    Wasp_Bitmap_destroy(src);
  }
}

TEST(ScalerMitchell, RefusalsAndFallback) {
  srand(2);
  Wasp_Bitmap *b565 = ScalerTest_noise(4, 4, 5), *g8 = ScalerTest_noise(4, 4, 1),
              *narrow = ScalerTest_noise(3, 100, 5), *d565 = nullptr, *dg8 = nullptr,
              *big = nullptr, *want = nullptr;
  ASSERT_EQ(Wasp_Bitmap_create(&d565, 4, 4, 5, 1), 0);
  ASSERT_EQ(Wasp_Bitmap_create(&dg8, 8, 8, 1, 1), 0);
  ASSERT_EQ(Wasp_Bitmap_create(&big, 6, 200, 5, 1), 0);
  ASSERT_EQ(Wasp_Bitmap_create(&want, 6, 200, 5, 1), 0);
  EXPECT_EQ(fast_mitchell_scale_bitmap(b565, 4, 8, d565, 0, 0), 271);   // not larger in x
  EXPECT_EQ(fast_mitchell_scale_bitmap(narrow, 6, 200, big, 0, 0), 271); // 3 wide
  EXPECT_EQ(fast_mitchell_scale_bitmap(g8, 8, 8, dg8, 0, 0), 270);
  EXPECT_EQ(fast_mitchell_scale_bitmap(b565, 8, 8, d565, 5, 0), 8);
  // Quality 2 falls back to the interpolating scaler for these.
  ASSERT_EQ(Wasp_Bitmap_scale(nullptr, narrow, 6, 200, big, 0, 0, 2), 0);
  ASSERT_EQ(interp_scale_bitmap(narrow->pixels, 3, 100, narrow->stride, want->pixels, 6, 200,
                                want->stride, 6, 200, 0, 0, 5, 5),
            0);
  EXPECT_TRUE(ScalerTest_same(big, want));
  Wasp_Bitmap *g8want = nullptr;
  ASSERT_EQ(Wasp_Bitmap_create(&g8want, 8, 8, 1, 1), 0);
  ASSERT_EQ(Wasp_Bitmap_scale(nullptr, g8, 8, 8, dg8, 0, 0, 2), 0);
  ASSERT_EQ(Wasp_Bitmap_scale(nullptr, g8, 8, 8, g8want, 0, 0, 1), 0);
  EXPECT_TRUE(ScalerTest_same(dg8, g8want));
  // Quality 2 on a source it serves is the Mitchell image.
  Wasp_Bitmap *m1 = nullptr, *m2 = nullptr;
  ASSERT_EQ(Wasp_Bitmap_create(&m1, 10, 9, 5, 1), 0);
  ASSERT_EQ(Wasp_Bitmap_create(&m2, 10, 9, 5, 1), 0);
  ASSERT_EQ(Wasp_Bitmap_scale(nullptr, b565, 10, 9, m1, 0, 0, 2), 0);
  ASSERT_EQ(fast_mitchell_scale_bitmap(b565, 10, 9, m2, 0, 0), 0);
  EXPECT_TRUE(ScalerTest_same(m1, m2));
  for (Wasp_Bitmap *b : {b565, g8, narrow, d565, dg8, big, want, g8want, m1, m2})
    Wasp_Bitmap_destroy(b);
}

struct MJob {
  Wasp_Bitmap *src, *dst;
};
int mJob(void *data) {
  MJob *j = (MJob *)data;
  return fast_mitchell_scale_bitmap(j->src, 11, 9, j->dst, 0, 0);
}

TEST(ScalerMitchell, EveryAllocationFailureGivesOne) {
  MJob j{ScalerTest_noise(5, 5, 5), nullptr};
  ASSERT_EQ(Wasp_Bitmap_create(&j.dst, 11, 9, 5, 1), 0);
  Pal_Mem_Test_Report r;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(mJob, &j, 0, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault;
  Wasp_Bitmap_destroy(j.src);
  Wasp_Bitmap_destroy(j.dst);
}

} // namespace
