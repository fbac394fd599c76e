// Convolution: flat lines with every kernel, the step and spike examples,
// b5g6r5 colours, refusals, radii, the smear shapes and memory.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "libraries/pixelcores/convolve.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/rasteriser/bitmap.h"

namespace {

// One g8 line through a standard kernel.
std::vector<int> filterLine(int kernel, std::vector<int> in) {
  Convolve *c = nullptr;
  EXPECT_EQ(Convolve_createStandard(kernel, &c), 0);
  // The line is filtered in place, being both source and destination, with a separate work buffer
  // 16 bytes longer than the line.
  std::vector<uint8_t> line(in.begin(), in.end()), buffer(in.size() + 16);
  Convolve_g8(c, line.data(), line.data(), (int32_t)line.size(), 1, buffer.data());
  Convolve_destroy(c);
  return std::vector<int>(line.begin(), line.end());
}

TEST(Convolve, FlatLinesAndExamples) {
  struct {
    // A flat line need not come back unchanged. Kernel 0 lifts 100 to 101, and kernels 1 and 2
    // turn 0 into 1, while 255 stays 255 with all four kernels.
    int kernel, level, want;
  } flat[] = {{0, 100, 101}, {1, 100, 100}, {1, 0, 1},     {2, 0, 1},    {0, 255, 255},
              {1, 255, 255}, {2, 255, 255}, {3, 255, 255}, {3, 0, 0}};
  for (auto &f : flat)
    EXPECT_EQ(filterLine(f.kernel, std::vector<int>(20, f.level)), std::vector<int>(20, f.want))
        << "kernel " << f.kernel << " level " << f.level;
  // The output rises by 22, 63, 85, 63 and 22, which add up to 255, so the step ends exactly at
  // the upper level with no overshoot.
  EXPECT_EQ(filterLine(0, {0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255}),
            (std::vector<int>{0, 0, 0, 0, 22, 85, 170, 233, 255, 255, 255, 255}));
  // The spike spreads two pixels to either side in a symmetric shape. The outputs add up to 201,
  // not 200, because of rounding.
  EXPECT_EQ(filterLine(0, {0, 0, 0, 0, 0, 200, 0, 0, 0, 0, 0}),
            (std::vector<int>{0, 0, 0, 17, 50, 67, 50, 17, 0, 0, 0}));
  // The sharpened peak of 200 must saturate at 255 instead of wrapping, and its neighbours must
  // stay at 0.
  std::vector<int> sharp = filterLine(3, {0, 0, 0, 200, 0, 0, 0});
  EXPECT_EQ(sharp[3], 255);
  EXPECT_EQ(sharp[2], 0);
  EXPECT_EQ(sharp[4], 0);
}

TEST(Convolve, B5g6r5KeepsGreys) {
  for (int kernel : {0, 1}) {
    // White, a middle grey (16, 32, 16) and black must come back exactly, although the same
    // kernels shift some flat g8 levels by one.
    for (uint16_t colour : {0xFFFF, 0x8410, 0x0000}) {
      Wasp_Bitmap *a = nullptr, *b = nullptr;
      ASSERT_EQ(Wasp_Bitmap_create(&a, 9, 7, 5, 1), 0);
      ASSERT_EQ(Wasp_Bitmap_create(&b, 9, 7, 5, 1), 0);
      for (int y = 0; y < 7; y++)
        for (int x = 0; x < 9; x++) memcpy(Wasp_Bitmap_pixelAt(a, x, y), &colour, 2);
      Convolve *c = nullptr;
      ASSERT_EQ(Convolve_createStandard(kernel, &c), 0);
      ASSERT_EQ(Convolve_bitmap(c, a, b), 0);
      // The comparison covers the border pixels too, where the kernel reaches past the bitmap's
      // edge.
      for (int y = 0; y < 7; y++)
        for (int x = 0; x < 9; x++) {
          uint16_t v;
          memcpy(&v, Wasp_Bitmap_pixelAt(b, x, y), 2);
          ASSERT_EQ(v, colour) << kernel << " " << x << "," << y;
        }
      Convolve_destroy(c);
      Wasp_Bitmap_destroy(a);
      Wasp_Bitmap_destroy(b);
    }
  }
}

TEST(Convolve, RefusalsAndRadii) {
  Convolve *c = nullptr;
  const int32_t k[7] = {0x10000, 0x10000, 0x10000, 0, 0, 0, 0};
  // Lengths 7 and 0 are both refused, and a refused create leaves the output pointer null.
  EXPECT_EQ(Convolve_create(k, 7, &c), 8);
  EXPECT_EQ(Convolve_create(k, 0, &c), 8);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(Convolve_createStandard(4, &c), 8);
  ASSERT_EQ(Convolve_createStandard(0, &c), 0);
  EXPECT_EQ(Convolve_setStandard(c, 4), 8);
  EXPECT_EQ(Convolve_set(c, k, 7), 8);
  // The numbers 9 and −1 name no standard kernel and report 3, the same radius as kernel 0.
  const int radii[][2] = {{0, 3}, {1, 6}, {2, 6}, {3, 2}, {9, 3}, {-1, 3}};
  for (auto &r : radii) EXPECT_EQ(Convolve_getStandardRadius(r[0]), r[1]) << r[0];
  Wasp_Bitmap *a = nullptr, *b = nullptr, *small = nullptr;
  ASSERT_EQ(Wasp_Bitmap_create(&a, 4, 4, 8, 1), 0);
  ASSERT_EQ(Wasp_Bitmap_create(&b, 4, 4, 8, 1), 0);
  ASSERT_EQ(Wasp_Bitmap_create(&small, 3, 4, 8, 1), 0);
  // The fill includes any stride padding, so a stray write there would show as well.
  memset(b->pixels, 0x77, (size_t)b->stride * 4);
  EXPECT_EQ(Convolve_smearedBitmap(c, a, b, 2, 255), 0); // r8g8b8x8: nothing written
  for (int i = 0; i < b->stride * 4; i++) ASSERT_EQ(b->pixels[i], 0x77);
  EXPECT_EQ(Convolve_bitmap(c, a, small), 8);
  EXPECT_EQ(Convolve_bitmap(nullptr, a, b), 16);
  Convolve_destroy(c);
  Convolve_destroy(nullptr);
  Wasp_Bitmap_destroy(a);
  Wasp_Bitmap_destroy(b);
  Wasp_Bitmap_destroy(small);
}

// The smear shapes, seen through the identity kernel (4.0 at the centre).
TEST(Convolve, SmearShapes) {
  // Weights are 16.16 fixed point, so 0x40000 is 4.0.
  const int32_t identity[1] = {0x40000};
  Convolve *c = nullptr;
  ASSERT_EQ(Convolve_create(identity, 1, &c), 0);
  // A smear of s lights the diamond |dx| + |dy| ≤ s, which has 2s² + 2s + 1 pixels: 13 for s = 2.
  // A halo of 0 leaves out the centre, hence 12. Smear 9 is limited to 7, which gives 113.
  struct {
    int smear, halo, count;
    bool centre;
  } cases[] = {{1, 255, 5, true}, {2, 255, 13, true}, {3, 255, 25, true}, {2, 0, 12, false},
               {9, 255, 113, true}};
  for (auto &k : cases) {
    SCOPED_TRACE(testing::Message() << "smear " << k.smear << " halo " << k.halo);
    Wasp_Bitmap *a = nullptr, *b = nullptr;
    // With the lit pixel at (10, 9), the widest diamond, of radius 7, stays clear of all four
    // borders and is never cut off.
    ASSERT_EQ(Wasp_Bitmap_create(&a, 21, 19, 1, 1), 0);
    ASSERT_EQ(Wasp_Bitmap_create(&b, 21, 19, 1, 1), 0);
    for (int y = 0; y < 19; y++) memset(Wasp_Bitmap_pixelAt(a, 0, y), 0, 21);
    *Wasp_Bitmap_pixelAt(a, 10, 9) = 40;
    ASSERT_EQ(Convolve_smearedBitmap(c, a, b, k.smear, k.halo), 0);
    int count = 0, s = k.smear > 7 ? 7 : k.smear;
    for (int y = 0; y < 19; y++)
      for (int x = 0; x < 21; x++) {
        int v = *Wasp_Bitmap_pixelAt(b, x, y);
        // The source value is only 40, yet the whole shape comes out at 255 with nothing in
        // between.
        ASSERT_TRUE(v == 0 || v == 255) << x << "," << y;
        bool inside = abs(x - 10) + abs(y - 9) <= s && !(x == 10 && y == 9 && !k.centre);
        ASSERT_EQ(v == 255, inside) << x << "," << y;
        count += v == 255;
      }
    EXPECT_EQ(count, k.count);
    Wasp_Bitmap_destroy(a);
    Wasp_Bitmap_destroy(b);
  }
  Convolve_destroy(c);
}

struct Job {
  int kernel, smear;
};
// After the first error the remaining steps are skipped, but the three destroy calls still run.
// Pointers of skipped steps are still null then, so the destroy functions have to accept null.
int convolveWork(void *data) {
  Job *j = (Job *)data;
  Convolve *c = nullptr;
  int err = Convolve_createStandard(j->kernel, &c);
  Wasp_Bitmap *a = nullptr, *b = nullptr;
  if (err == 0) err = Wasp_Bitmap_create(&a, 30, 20, 1, 1);
  if (err == 0) err = Wasp_Bitmap_create(&b, 30, 20, 1, 1);
  if (err == 0) {
    memset(a->pixels, 0, (size_t)a->stride * 20);
    // Lights the pixel at x = 7, y = 5. The rest of the bitmap was cleared just before, so the
    // result does not depend on what the allocation held.
    a->pixels[5 * a->stride + 7] = 200;
    err = Convolve_smearedBitmap(c, a, b, j->smear, 255);
  }
  Wasp_Bitmap_destroy(a);
  Wasp_Bitmap_destroy(b);
  Convolve_destroy(c);
  return err;
}

TEST(Convolve, EveryAllocationFailureEndsCleanly) {
  // One job runs kernel 0 without smear and the other kernel 1 with a smear of 3.
  for (Job j : {Job{0, 0}, Job{1, 3}}) {
    Pal_Mem_Test_Report r;
    EXPECT_EQ(Pal_Mem_Test_everyFailure(convolveWork, &j, 0, &r), 0)
        << "allocation " << r.failedAt << " fault " << r.fault;
  }
}

} // namespace
