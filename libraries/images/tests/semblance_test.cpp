// Semblances painted and tiled: the bottom edge anchoring, opacity without
// alpha, the tiling grid, and painting on turned screens.
#include <gtest/gtest.h>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/images/semblance.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/screen.h"

namespace {

// A 30 × 10 picture whose pixel value is 0x0800 × (column % 30 + 1) | row.
int stripes(Kelda_Context *, const uint16_t *, Wasp_Bitmap **bitmap, Wasp_Bitmap **alpha) {
  *alpha = nullptr;
  int err = Wasp_Bitmap_create(bitmap, 30, 10, Pixel_Format_b5g6r5, 72);
  if (err != 0) return err;
  for (int32_t y = 0; y < 10; y++)
    for (int32_t x = 0; x < 30; x++)
      ((uint16_t *)Wasp_Bitmap_pixelAt(*bitmap, 0, y))[x] = (uint16_t)(((x % 31) + 1) << 11 | (y + 1));
  return 0;
}

int failing(Kelda_Context *, const uint16_t *, Wasp_Bitmap **, Wasp_Bitmap **) { return 780; }

struct Screen {
  Wasp_Screen *screen = nullptr;
  Screen(int32_t w, int32_t h) {
    EXPECT_EQ(Wasp_Screen_createAlphaAllocate(KeldaTest_context(), &screen, w, h, Pixel_Format_b5g6r5, 72, 0), 0);
    for (int32_t y = 0; y < h; y++)
      for (int32_t x = 0; x < w; x++) ((uint16_t *)Wasp_Bitmap_pixelAt(&screen->colour, 0, y))[x] = 0x0020;
  }
  ~Screen() { Wasp_Screen_destroy(screen); }
  // y from the bottom.
  uint16_t at(int32_t x, int32_t y) const {
    return ((const uint16_t *)Wasp_Bitmap_pixelAt(&screen->colour, 0, screen->colour.height - 1 - y))[x];
  }
};

TEST(Semblances, PaintAnchorsToTheBottomOpaquely) {
  Semblance *s = nullptr;
  ASSERT_EQ(Semblance_createFromFile(KeldaTest_context(), nullptr, stripes, &s), 0);
  EXPECT_EQ(Semblance_getWidth(s), 30);
  EXPECT_EQ(Semblance_getHeight(s), 10);
  EXPECT_EQ(Semblance_hasAlpha(s), 0);
  Screen sc(64, 40);
  BoundingBox all = {0, 0, 64, 40};
  ASSERT_EQ(Semblance_paint(s, sc.screen, {5, 0}, &all), 0);
  // The picture's bottom row (its row 9) on the screen's bottom row.
  EXPECT_EQ(sc.at(5, 0), (uint16_t)(1 << 11 | 10));
  EXPECT_EQ(sc.at(34, 9), (uint16_t)(30 << 11 | 1)); // its top-right pixel
  EXPECT_EQ(sc.at(5, 10), 0x0020);                    // above it: untouched
  EXPECT_EQ(sc.at(4, 0), 0x0020);
  // A clip box keeps the rest out.
  Screen clipped(64, 40);
  BoundingBox left = {0, 0, 10, 40};
  ASSERT_EQ(Semblance_paint(s, clipped.screen, {5, 0}, &left), 0);
  EXPECT_NE(clipped.at(9, 0), 0x0020);
  EXPECT_EQ(clipped.at(10, 0), 0x0020);
  Semblance_destroy(s);
  Semblance *none = nullptr;
  EXPECT_EQ(Semblance_createFromFile(KeldaTest_context(), nullptr, failing, &none), 780);
  EXPECT_EQ(none, nullptr);
}

TEST(Semblances, TilingCoversTheAreaOnTheOriginsGrid) {
  Semblance *s = nullptr;
  ASSERT_EQ(Semblance_createFromFile(KeldaTest_context(), nullptr, stripes, &s), 0);
  Screen sc(80, 40);
  BoundingBox area = {-5, 0, 70, 25};
  ASSERT_EQ(Semblance_tile(s, sc.screen, {0, 0}, &area), 0);
  int wrong = 0;
  for (int32_t y = 0; y < 40; y++)
    for (int32_t x = 0; x < 80; x++) {
      bool inside = x < 70 && y < 25;
      uint16_t want = inside ? (uint16_t)((x % 30 + 1) << 11 | (10 - y % 10)) : 0x0020;
      wrong += sc.at(x, y) != want;
    }
  EXPECT_EQ(wrong, 0);
  Semblance_destroy(s);
}

TEST(Semblances, OnATurnedScreenThePictureStaysUprightForTheReader) {
  Semblance *s = nullptr;
  ASSERT_EQ(Semblance_createFromFile(KeldaTest_context(), nullptr, stripes, &s), 0);
  BoundingBox all = {0, 0, 64, 40};
  Screen upright(64, 40);
  ASSERT_EQ(Semblance_paint(s, upright.screen, {5, 3}, &all), 0);
  // The reader's pixel (x, y) on the physical screen, for a half turn and
  // for the two quarter turns.
  struct Turn {
    int32_t rotation, w, h;
  } turns[] = {{2, 64, 40}, {1, 40, 64}, {-1, 40, 64}};
  int quarterWays[2] = {-1, -1};
  for (const Turn &t : turns) {
    Screen sc(t.w, t.h);
    Wasp_Screen_setRotation(sc.screen, t.rotation);
    ASSERT_EQ(Wasp_Screen_getRotWidth(sc.screen), 64);
    ASSERT_EQ(Wasp_Screen_getRotHeight(sc.screen), 40);
    ASSERT_EQ(Semblance_paint(s, sc.screen, {5, 3}, &all), 0);
    int wrong[2] = {0, 0};
    for (int32_t y = 0; y < 40; y++)
      for (int32_t x = 0; x < 64; x++) {
        uint16_t want = upright.at(x, y);
        if (t.rotation == 2) {
          wrong[0] += sc.at(63 - x, 39 - y) != want;
          wrong[1] = 1;
        } else {
          wrong[0] += sc.at(y, 63 - x) != want;
          wrong[1] += sc.at(39 - y, x) != want;
        }
      }
    EXPECT_TRUE(wrong[0] == 0 || wrong[1] == 0) << "rotation " << t.rotation;
    if (t.rotation != 2) quarterWays[t.rotation > 0] = wrong[0] == 0 ? 0 : 1;
  }
  EXPECT_NE(quarterWays[0], quarterWays[1]); // the two quarter turns go opposite ways
  Semblance_destroy(s);
}

} // namespace
