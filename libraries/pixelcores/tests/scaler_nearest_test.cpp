// Nearest-neighbour scaler: index rule, windows, formats and refusals.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "libraries/pixelcores/scalers.h"
#include "libraries/pixelcores/tests/scaler_test_util.h"
#include "libraries/rasteriser/bitmap.h"

namespace {

// Checks unfiltered scaling and the neighbouring bitmap entry points against worked tables,
// one-call results and error codes. The index cases place output i at i * (a - 1) / (b - 1),
// rounded to the nearest index with halves going down, so the first and last source pixels are
// kept: 10 to 3 gives 0, then 4.5 taken as 4, then 9. A single output takes index 0. Later tests
// cut one scaled image into windows, list the requests that are refused, and cover the subarea
// calculation and resizing, the latter also under failing allocations.
TEST(ScalerNearest, IndexRule) {
  struct {
    int a, b;
    std::vector<int> want;
  } cases[] = {
      {8, 4, {0, 2, 5, 7}},         {7, 5, {0, 1, 3, 4, 6}}, {10, 3, {0, 4, 9}},
      {4, 8, {0, 0, 1, 1, 2, 2, 3, 3}}, {9, 1, {0}},         {3, 3, {0, 1, 2}},
  };
  for (auto &c : cases) {
    // Source pixels hold their own index, so the output row reads directly as the list of chosen
    // indices. The 0xEE fill matches no index used here, which exposes an output that was not
    // written.
    std::vector<uint8_t> src(c.a), out(c.b, 0xEE);
    for (int i = 0; i < c.a; i++) src[i] = (uint8_t)i;
    vscaler_scale_row_8bpp(c.a, c.b, src.data(), out.data(), 0, c.b);
    EXPECT_EQ(std::vector<int>(out.begin(), out.end()), c.want) << c.a << "->" << c.b;
  }
}

// Four windows give the same pixels as one call, for every format, growing
// and shrinking.
TEST(ScalerNearest, WindowsJoinWithoutSeams) {
  srand(3);
  const int formats[] = {1, 5, 8};
  const int sizes[][4] = {{7, 5, 19, 11}, {40, 30, 13, 9}, {6, 6, 6, 6}, {1, 1, 5, 3}};
  for (int f : formats)
    for (auto &s : sizes) {
      SCOPED_TRACE(testing::Message() << f << ": " << s[0] << "x" << s[1] << "->" << s[2] << "x"
                                      << s[3]);
      Wasp_Bitmap *src = ScalerTest_noise(s[0], s[1], f), *whole = nullptr;
      ASSERT_EQ(Wasp_Bitmap_create(&whole, s[2], s[3], f, 1), 0);
      ASSERT_EQ(vsimple_scale_bitmap(src, s[2], s[3], whole, 0, 0), 0);
      int xs = s[2] / 2, ys = s[3] / 2;
      // Windows are x, y, width, height. The right and bottom ones take the remainder, so odd
      // sizes are still covered: 19 splits into 9 and 10.
      const int win[4][4] = {{0, 0, xs, ys},
                             {xs, 0, s[2] - xs, ys},
                             {0, ys, xs, s[3] - ys},
                             {xs, ys, s[2] - xs, s[3] - ys}};
      for (auto &w : win) {
        if (w[2] < 1 || w[3] < 1) continue;
        Wasp_Bitmap *part = nullptr;
        ASSERT_EQ(Wasp_Bitmap_create(&part, w[2], w[3], f, 1), 0);
        // The scaled size stays that of the whole image while the destination shrinks to the
        // window. The row offset comes before the column offset, hence w[1] ahead of w[0].
        ASSERT_EQ(vsimple_scale_bitmap(src, s[2], s[3], part, w[1], w[0]), 0);
        EXPECT_TRUE(ScalerTest_samePixels(whole, w[0], w[1], part, w[2], w[3]));
        Wasp_Bitmap_destroy(part);
      }
      // At equal sizes the index rule is the identity, so the scaler must reproduce the source
      // exactly.
      if (s[0] == s[2] && s[1] == s[3]) {
        EXPECT_TRUE(ScalerTest_samePixels(src, 0, 0, whole, s[2], s[3]));
      }
      Wasp_Bitmap_destroy(src);
      Wasp_Bitmap_destroy(whole);
    }
}

TEST(ScalerNearest, RefusesBadFormatsAndWindows) {
  Wasp_Bitmap *g = ScalerTest_noise(4, 4, 1), *c = ScalerTest_noise(4, 4, 5), *d = nullptr;
  ASSERT_EQ(Wasp_Bitmap_create(&d, 3, 3, 1, 1), 0);
  memset(d->pixels, 0xEE, (size_t)d->stride * 3);
  // The first case mixes a format 5 source with a format 1 destination and gets 270. The next four
  // keep the formats equal and break the geometry, which gives 8: a zero width, a scaled height of
  // 2 under a 3-row destination, rows 6 to 8 of an image that ends at row 7, and a negative column
  // offset.
  EXPECT_EQ(vsimple_scale_bitmap(c, 8, 8, d, 0, 0), 270);
  EXPECT_EQ(vsimple_scale_bitmap(g, 0, 8, d, 0, 0), 8);
  EXPECT_EQ(vsimple_scale_bitmap(g, 8, 2, d, 0, 0), 8);
  EXPECT_EQ(vsimple_scale_bitmap(g, 8, 8, d, 6, 0), 8);
  EXPECT_EQ(vsimple_scale_bitmap(g, 8, 8, d, 0, -1), 8);
  EXPECT_EQ(d->pixels[0], 0xEE); // nothing written
  // Format 4 is refused even when source and destination agree on it.
  Wasp_Bitmap *r = ScalerTest_noise(2, 2, 4), *r2 = nullptr;
  ASSERT_EQ(Wasp_Bitmap_create(&r2, 2, 2, 4, 1), 0);
  EXPECT_EQ(vsimple_scale_bitmap(r, 2, 2, r2, 0, 0), 270);
  Wasp_Bitmap_destroy(g);
  Wasp_Bitmap_destroy(c);
  Wasp_Bitmap_destroy(d);
  Wasp_Bitmap_destroy(r);
  Wasp_Bitmap_destroy(r2);
}

} // namespace

#include "libraries/rasteriser/box.h"

namespace {

// Maps a box in the 50 x 50 result back to the 100 x 100 source, widens it by 6 source pixels on
// each side and clips it to the source. For 10 to 20 that is 20 to 40, then 14 to 46; for 40 to 50
// the upper end 106 is cut to 100.
TEST(ScalerEntry, CalcScaleInputSubarea) {
  struct {
    BoundingBox scaled, want;
  } cases[] = {
      {{10, 10, 20, 20}, {14, 14, 46, 46}},
      {{0, 0, 5, 5}, {0, 0, 16, 16}},
      {{40, 45, 50, 50}, {74, 84, 100, 100}},
  };
  for (auto &c : cases) {
    BoundingBox out = {-1, -1, -1, -1};
    Wasp_Bitmap_calcScaleInputSubarea(100, 100, 50, 50, &c.scaled, nullptr, &out);
    EXPECT_EQ(out.x0, c.want.x0);
    EXPECT_EQ(out.y0, c.want.y0);
    EXPECT_EQ(out.x1, c.want.x1);
    EXPECT_EQ(out.y1, c.want.y1);
  }
}

} // namespace

namespace {

// Copying the two bytes out avoids reading the byte buffer through a uint16_t pointer.
uint16_t at16(const Wasp_Bitmap *b, int c, int r) {
  uint16_t v;
  memcpy(&v, Wasp_Bitmap_pixelAt(b, c, r), 2);
  return v;
}

TEST(ScalerEntry, ResizeCropsAndExtends) {
  // The old bitmap is a padded view (stride 6 pixels) over caller memory.
  uint16_t mem[4][6];
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 6; c++) mem[r][c] = (uint16_t)(c < 4 ? r * 4 + c + 1 : 0xBEEF);
  const uint32_t red = 0x0000FF; // b5g6r5 0xF800
  for (int flipped = 0; flipped < 2; flipped++) {
    Wasp_Bitmap *b = nullptr;
    // A flipped view starts at the last memory row and steps back 12 bytes per row, so bitmap row
    // 0 is mem[3].
    uint8_t *p = (uint8_t *)mem + (flipped ? 3 * 12 : 0);
    ASSERT_EQ(Wasp_Bitmap_createFromPaddedBlock(&b, 4, 4, 5, 1, p, flipped ? -12 : 12), 0);
    // The box has y pointing up, so it takes the bottom two rows and left two columns of the old
    // bitmap and puts them top right. New pixel (2, 0) is mem[2][0] = 9, or mem[1][0] = 5 when
    // flipped.
    BoundingBox box = {-2, -2, 2, 2};
    ASSERT_EQ(Wasp_Bitmap_resize(nullptr, &b, &box, red), 0);
    ASSERT_EQ(b->width, 4);
    ASSERT_EQ(b->height, 4);
    for (int r = 0; r < 4; r++)
      for (int c = 0; c < 4; c++) {
        uint16_t want = 0xF800;
        // Memory rows 0-1, columns 2-3 hold the old memory rows 2-3, columns 0-1.
        if (r < 2 && c >= 2) {
          int oldRow = flipped ? 3 - (r + 2) : r + 2;
          want = mem[oldRow][c - 2];
        }
        EXPECT_EQ(at16(b, c, r), want) << flipped << ":" << r << "," << c;
      }
    // This box misses the old bitmap altogether, so the result is fill colour only.
    BoundingBox away = {10, 10, 13, 12};
    ASSERT_EQ(Wasp_Bitmap_resize(nullptr, &b, &away, red), 0);
    EXPECT_EQ(b->width, 3);
    EXPECT_EQ(b->height, 2);
    for (int r = 0; r < 2; r++)
      for (int c = 0; c < 3; c++) EXPECT_EQ(at16(b, c, r), 0xF800);
    BoundingBox huge = {0, 0, 40000, 2};
    EXPECT_EQ(Wasp_Bitmap_resize(nullptr, &b, &huge, red), 8);
    EXPECT_EQ(b->width, 3); // kept
    Wasp_Bitmap_destroy(b);
  }
  for (int c = 0; c < 6; c++) EXPECT_EQ(mem[0][c], c < 4 ? c + 1 : 0xBEEF); // old view untouched
}

} // namespace

#include "libraries/platform/memory/pal_mem_test.h"

namespace {

// Destroys b even when the resize fails, which relies on a failed resize leaving b as a valid
// bitmap.
int resizeWork(void *) {
  Wasp_Bitmap *b = nullptr;
  int err = Wasp_Bitmap_create(&b, 4, 4, 5, 1);
  if (err) return err;
  BoundingBox box = {-2, -2, 2, 2};
  err = Wasp_Bitmap_resize(nullptr, &b, &box, 0xFF);
  Wasp_Bitmap_destroy(b);
  return err;
}

TEST(ScalerEntry, ResizeSurvivesEveryAllocationFailure) {
  Pal_Mem_Test_Report r;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(resizeWork, nullptr, Pal_Mem_Test_AllowRecovery, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault;
}

} // namespace
