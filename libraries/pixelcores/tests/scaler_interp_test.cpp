// Interpolating scaler: values, windows, flat colours, refusals and memory.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "libraries/pixelcores/scalers.h"
#include "libraries/pixelcores/tests/scaler_test_util.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/rasteriser/wasp_cpu.h"

namespace {

TEST(ScalerInterp, SmoothstepBetweenNeighbours) {
  const uint8_t src[2][2] = {{0, 64}, {0, 64}};
  uint8_t dst[2][4];
  ASSERT_EQ(interp_scale_bitmap(&src[0][0], 2, 2, 2, &dst[0][0], 4, 2, 4, 4, 2, 0, 0, 1, 1), 0);
  for (int r = 0; r < 2; r++) {
    EXPECT_EQ(std::vector<int>(dst[r], dst[r] + 4), (std::vector<int>{0, 10, 54, 64}));
  }
}

struct Case {
  int format, sw, sh, w, h;
};

// Four windows give the same pixels as one call; flat colours stay flat.
TEST(ScalerInterp, WindowsJoinAndFlatColoursStay) {
  const Case cases[] = {{1, 7, 5, 19, 11}, {5, 7, 5, 19, 11}, {1, 40, 30, 13, 9},
                        {5, 40, 30, 13, 9}, {5, 9, 6, 9, 3},   {1, 6, 9, 6, 20},
                        {5, 2, 2, 37, 33}};
  srand(5);
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << ": " << c.sw << "x" << c.sh << "->" << c.w
                                    << "x" << c.h);
    int size = c.format == 1 ? 1 : 2;
    for (int flat = 0; flat < 2; flat++) {
      std::vector<uint8_t> src((size_t)c.sw * c.sh * size);
      for (size_t i = 0; i < src.size(); i++) src[i] = flat ? (i % 2 ? 0x9A : 0x6B) : (uint8_t)rand();
      if (flat && size == 1) memset(src.data(), 0x6B, src.size());
      std::vector<uint8_t> whole((size_t)c.w * c.h * size);
      ASSERT_EQ(interp_scale_bitmap(src.data(), c.sw, c.sh, c.sw * size, whole.data(), c.w, c.h,
                                    c.w * size, c.w, c.h, 0, 0, c.format, c.format),
                0);
      if (flat) {
        for (size_t i = 0; i < whole.size(); i++) ASSERT_EQ(whole[i], src[i % (size_t)size]) << i;
        continue;
      }
      int xs = c.w / 2, ys = c.h / 2;
      const int win[4][4] = {
          {0, 0, xs, ys}, {xs, 0, c.w - xs, ys}, {0, ys, xs, c.h - ys}, {xs, ys, c.w - xs, c.h - ys}};
      for (auto &w : win) {
        // A padded, flipped destination: last row first, stride negative.
        int stride = (w[2] + 3) * size;
        std::vector<uint8_t> part((size_t)stride * w[3], 0xEE);
        uint8_t *first = part.data() + (size_t)(w[3] - 1) * stride;
        ASSERT_EQ(interp_scale_bitmap(src.data(), c.sw, c.sh, c.sw * size, first, c.w, c.h,
                                      -stride, w[2], w[3], w[0], w[1], c.format, c.format),
                  0);
        for (int r = 0; r < w[3]; r++)
          ASSERT_EQ(memcmp(first - (ptrdiff_t)r * stride,
                           whole.data() + ((size_t)(w[1] + r) * c.w + w[0]) * size,
                           (size_t)w[2] * size),
                    0)
              << w[0] << "," << w[1] << " row " << r;
      }
    }
  }
}

TEST(ScalerInterp, Refusals) {
  uint8_t src[16] = {}, dst[64];
  memset(dst, 0xEE, sizeof dst);
  struct {
    int sw, sh, w, h, dw, dh, x, y, sf, df, want;
  } cases[] = {
      {1, 4, 8, 8, 2, 2, 0, 0, 1, 1, 271}, // one-pixel side
      {4, 4, 8, 2, 2, 2, 0, 0, 1, 1, 271}, // grows in x, shrinks in y
      {4, 4, 8, 8, 2, 2, 0, 0, 1, 5, 270},
      {2, 2, 8, 8, 2, 2, 0, 0, 8, 8, 270},
      {4, 4, 0, 8, 2, 2, 0, 0, 1, 1, 8},
      {4, 4, 8, 8, 2, 2, 7, 0, 1, 1, 8},
      {4, 4, 8, 8, 2, 2, 0, -1, 1, 1, 8},
  };
  for (auto &c : cases)
    EXPECT_EQ(interp_scale_bitmap(src, c.sw, c.sh, c.sw * 4, dst, c.w, c.h, 16, c.dw, c.dh, c.x,
                                  c.y, c.sf, c.df),
              c.want);
  EXPECT_EQ(dst[0], 0xEE);
}

int interpWork(void *data) {
  int grow = *(int *)data;
  uint16_t src[6 * 6] = {}, dst[12 * 12];
  int n = grow ? 12 : 3;
  return interp_scale_bitmap((uint8_t *)src, 6, 6, 12, (uint8_t *)dst, n, n, n * 2, n, n, 0, 0,
                             5, 5);
}

TEST(ScalerInterp, EveryAllocationFailureGivesOne) {
  for (int grow = 0; grow < 2; grow++) {
    Pal_Mem_Test_Report r;
    EXPECT_EQ(Pal_Mem_Test_everyFailure(interpWork, &grow, 0, &r), 0)
        << "allocation " << r.failedAt << " fault " << r.fault << " result " << r.result;
  }
}

// Which scaler serves which request.
TEST(ScalerEntry, ScaleChoosesAndFallsBack) {
  struct {
    int format, sw, sh, w, h, quality;
    bool interpolates;
  } cases[] = {
      {5, 6, 6, 6, 6, 2, false},    // equal sizes: a copy
      {5, 6, 6, 12, 11, 1, true},   {1, 12, 9, 5, 4, 2, true},
      {5, 3, 1, 6, 2, 1, false},    // one-pixel-high source
      {1, 6, 6, 12, 3, 1, false},   // grows in x, shrinks in y
      {5, 6, 6, 12, 12, 0, false},  // quality 0
  };
  for (auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << "->" << c.w << "x" << c.h);
    Wasp_Bitmap *src = ScalerTest_noise(c.sw, c.sh, c.format), *got = nullptr, *want = nullptr;
    ASSERT_EQ(Wasp_Bitmap_create(&got, c.w, c.h, c.format, 1), 0);
    ASSERT_EQ(Wasp_Bitmap_create(&want, c.w, c.h, c.format, 1), 0);
    ASSERT_EQ(Wasp_Bitmap_scale(nullptr, src, c.w, c.h, got, 0, 0, c.quality), 0);
    if (c.interpolates) {
      ASSERT_EQ(interp_scale_bitmap(src->pixels, c.sw, c.sh, src->stride, want->pixels, c.w, c.h,
                                    want->stride, c.w, c.h, 0, 0, c.format, c.format),
                0);
    } else {
      ASSERT_EQ(vsimple_scale_bitmap(src, c.w, c.h, want, 0, 0), 0);
    }
    EXPECT_TRUE(ScalerTest_same(got, want));
    Wasp_Bitmap_destroy(src);
    Wasp_Bitmap_destroy(got);
    Wasp_Bitmap_destroy(want);
  }
  Wasp_Bitmap *g = ScalerTest_noise(4, 4, 1), *c = nullptr;
  ASSERT_EQ(Wasp_Bitmap_create(&c, 8, 8, 5, 1), 0);
  for (int q = 0; q < 3; q++) EXPECT_EQ(Wasp_Bitmap_scale(nullptr, g, 8, 8, c, 0, 0, q), 270);
  EXPECT_EQ(Wasp_Bitmap_scale(nullptr, g, 8, 7, c, 0, 0, 1), 8);
  EXPECT_EQ(Wasp_Bitmap_scale(nullptr, g, 8, 8, c, 1, 0, 1), 8);
  Wasp_Bitmap_destroy(g);
  Wasp_Bitmap_destroy(c);
}

struct ScaleJob {
  Wasp_Bitmap *src, *dst;
};

int scaleWork(void *data) {
  ScaleJob *j = (ScaleJob *)data;
  return Wasp_Bitmap_scale(nullptr, j->src, 16, 16, j->dst, 0, 0, 2);
}

// Out of memory in the interpolating scaler still gives the nearest image,
// and the dropped code is recorded.
TEST(ScalerEntry, OutOfMemoryFallsBackToNearest) {
  ScaleJob j{ScalerTest_noise(5, 5, 5), nullptr};
  Wasp_Bitmap *want = nullptr;
  ASSERT_EQ(Wasp_Bitmap_create(&j.dst, 16, 16, 5, 1), 0);
  ASSERT_EQ(Wasp_Bitmap_create(&want, 16, 16, 5, 1), 0);
  ASSERT_EQ(vsimple_scale_bitmap(j.src, 16, 16, want, 0, 0), 0);
  Error_readIgnoreErrOom();
  Pal_Mem_Test_failAllocation(1, 0);
  EXPECT_EQ(scaleWork(&j), 0);
  Pal_Mem_Test_disarm();
  EXPECT_NE(Error_readIgnoreErrOom(), 0);
  EXPECT_TRUE(ScalerTest_same(j.dst, want));
  Pal_Mem_Test_Report r;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(scaleWork, &j, Pal_Mem_Test_AllowRecovery, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault;
  Wasp_Bitmap_destroy(j.src);
  Wasp_Bitmap_destroy(j.dst);
  Wasp_Bitmap_destroy(want);
}

} // namespace

#include "libraries/rasteriser/box.h"

namespace {

// Scaling from only the decoded part equals scaling the whole image.
TEST(ScalerEntry, ScaleSubareaMatchesWholeImage) {
  srand(11);
  const int formats[] = {1, 5};
  const int scaled[][2] = {{100, 75}, {17, 13}};
  for (int f : formats)
    for (auto &sc : scaled)
      for (int q = 0; q < 2; q++) {
        SCOPED_TRACE(testing::Message() << f << " " << sc[0] << "x" << sc[1] << " q" << q);
        Wasp_Bitmap *full = ScalerTest_noise(40, 30, f);
        // Destination box (row-up) in the middle of the scaled image.
        BoundingBox dbox = {sc[0] / 3, sc[1] / 3, sc[0] / 3 + sc[0] / 4, sc[1] / 3 + sc[1] / 4};
        Wasp_Bitmap *want = nullptr, *got = nullptr;
        ASSERT_EQ(Wasp_Bitmap_create(&want, dbox.x1 - dbox.x0, dbox.y1 - dbox.y0, f, 1), 0);
        ASSERT_EQ(Wasp_Bitmap_create(&got, dbox.x1 - dbox.x0, dbox.y1 - dbox.y0, f, 1), 0);
        ASSERT_EQ(Wasp_Bitmap_scale(nullptr, full, sc[0], sc[1], want, dbox.x0, sc[1] - dbox.y1, q),
                  0);
        BoundingBox need;
        Wasp_Bitmap_calcScaleInputSubarea(40, 30, sc[0], sc[1], &dbox, nullptr, &need);
        // The decoded part alone, in its own block.
        Wasp_Bitmap *part = nullptr;
        int pw = need.x1 - need.x0, ph = need.y1 - need.y0, size = Pixel_getSize(f);
        ASSERT_EQ(Wasp_Bitmap_create(&part, pw, ph, f, 1), 0);
        for (int r = 0; r < ph; r++)
          memcpy(Wasp_Bitmap_pixelAt(part, 0, r), Wasp_Bitmap_pixelAt(full, need.x0, 30 - need.y1 + r),
                 (size_t)pw * size);
        EXPECT_EQ(Wasp_Bitmap_scaleSubarea(nullptr, 40, 30, &need, part, sc[0], sc[1], &dbox, got, q),
                  0);
        EXPECT_TRUE(ScalerTest_same(got, want));
        // A part that misses a needed column, or a bitmap smaller than its box.
        BoundingBox less = need;
        less.x0 += 1;
        EXPECT_EQ(Wasp_Bitmap_scaleSubarea(nullptr, 40, 30, &less, part, sc[0], sc[1], &dbox, got, q),
                  8);
        BoundingBox more = {0, 0, 40, 30};
        EXPECT_EQ(Wasp_Bitmap_scaleSubarea(nullptr, 40, 30, &more, part, sc[0], sc[1], &dbox, got, q),
                  8);
        EXPECT_EQ(Wasp_Bitmap_scaleSubarea(nullptr, 40, 30, nullptr, full, sc[0], sc[1], &dbox, got, q),
                  0);
        EXPECT_TRUE(ScalerTest_same(got, want));
        Wasp_Bitmap_destroy(full);
        Wasp_Bitmap_destroy(part);
        Wasp_Bitmap_destroy(want);
        Wasp_Bitmap_destroy(got);
      }
}

} // namespace

namespace {

// The named cores: a line starting on the last pixel shows it alone and
// reads nothing beyond it (the buffers are exactly the pixels given).
TEST(ScalerInterp, LastPixelFlagReadsNothingBeyond) {
  const uint8_t table[4] = {10, 20 | Scaler_Contrib_Step, 30, 31};
  std::vector<uint8_t> g(1, 77), out(4);
  Scaler_g8_ScaleUp1d_D(g.data(), out.data(), table, 1, 4, 4, 1, 1);
  EXPECT_EQ(out, (std::vector<uint8_t>{77, 77, 77, 77}));
  std::vector<uint8_t> col(3, 90), outCol(12);
  Scaler_g8_ScaleUp1d(col.data(), outCol.data(), table, 4, 3, 3, 3, 1); // three lines side by side
  EXPECT_EQ(outCol, std::vector<uint8_t>(12, 90));
  std::vector<uint16_t> p(1, 0x1234), out565(4);
  Scaler_b5g6r5_ScaleUp1d((uint8_t *)p.data(), (uint8_t *)out565.data(), table, 4, 2, 2, 1, 1);
  EXPECT_EQ(out565, std::vector<uint16_t>(4, 0x1234));
}

// The dithered stretch along rows gives the walk's pixels on every CPU
// variant: tables of any weights and steps (one at the last output, which
// the walk does not take), counts around its steps and chunks, dither
// offsets, lines going up, steps rare or often; the source is exactly the
// pixels the walk reads.
TEST(ScalerInterp, TheDitheredRowStretchIsTheSameOnEveryVariant) {
  if (!Wasp_Cpu_supports(Wasp_Cpu_Avx2)) GTEST_SKIP() << "no wider variant here";
  struct Case {
    int32_t count, lines, xOffset, yOffset;
    bool up;       // the last line first, steps negative
    int stepEvery; // about one output in this many steps on
  } cases[] = {{1, 1, 0, 0, false, 2},   {7, 2, 3, 5, false, 2},    {8, 3, 31, 30, false, 2},
               {9, 1, 17, 1, true, 2},   {255, 2, 5, 9, false, 2},  {256, 4, 0, 31, false, 2},
               {257, 3, 29, 2, true, 2}, {803, 5, 12, 7, false, 2}, {803, 2, 7, 3, false, 9},
               {64, 2, 1, 4, true, 1},   {300, 3, 9, 6, false, 40}};
  srand(11);
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " outputs, " << c.lines << " lines");
    std::vector<uint8_t> table((size_t)c.count);
    int32_t steps = 0;
    for (int32_t i = 0; i < c.count; i++) {
      const int r = rand();
      const int weight = r % 4 == 0 ? 0 : r % 4 == 1 ? 32 : (r >> 3) % 64;
      table[i] = (uint8_t)(weight | ((r >> 8) % c.stepEvery == 0 ? Scaler_Contrib_Step : 0));
      if (i + 1 == c.count) table[i] |= Scaler_Contrib_Step;
      if ((table[i] & Scaler_Contrib_Step) && i + 1 < c.count) steps++;
    }
    const int32_t width = steps + 2;
    std::vector<uint16_t> src((size_t)width * c.lines);
    for (uint16_t &p : src) p = (uint16_t)rand();
    std::vector<uint16_t> want((size_t)c.count * c.lines), got(want.size(), 0xEEEE);
    const ptrdiff_t srcStep = (c.up ? -1 : 1) * (ptrdiff_t)width * 2,
                    dstStep = (c.up ? -1 : 1) * (ptrdiff_t)c.count * 2;
    const uint8_t *first =
        (const uint8_t *)(src.data() + (c.up ? (size_t)width * (c.lines - 1) : 0));
    const size_t out = c.up ? (size_t)c.count * (c.lines - 1) : 0;
    ASSERT_EQ(Scaler_Test_forceVariant(Wasp_Cpu_Portable), 1);
    Scaler_b5g6r5_ScaleUp1d_D(first, (uint8_t *)(want.data() + out), table.data(), srcStep, dstStep,
                              c.count, c.lines, 0, c.xOffset, c.yOffset);
    ASSERT_EQ(Scaler_Test_forceVariant(Wasp_Cpu_Avx2), 1);
    Scaler_b5g6r5_ScaleUp1d_D(first, (uint8_t *)(got.data() + out), table.data(), srcStep, dstStep,
                              c.count, c.lines, 0, c.xOffset, c.yOffset);
    Scaler_Test_forceVariant(-1);
    EXPECT_EQ(got, want);
  }
}

} // namespace
