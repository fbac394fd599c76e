// Drop shadows and reflections drawn through figures: offsets under screen
// rotations, the reflection ramp, the caller's bitmaps left alone, short
// reflections, ramps, copies and allocation failures.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/pixelcores/convolve.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/rasteriser/wasp_cpu.h"

namespace {

// Draws small layers with a shadow or a reflection onto a screen backed by a bitmap, then reads
// the target's pixels. Scene keeps the target, its screen and the drawing context together, while
// Layer holds the colour and alpha bitmaps that a test fills before it calls Shadow_apply or
// Reflection_apply. A layer's bottom-left corner lands on the context's origin; Scene counts y
// upwards and Layer counts rows downwards, so the two run in opposite directions. The allocation
// test builds the same objects by hand in effectWork, where each error can be returned.
struct Scene {
  Wasp_Bitmap *target = nullptr;
  Wasp_Screen *screen = nullptr;
  Unidisp_WaspContext dc = {};
  int size;
  // The target is square, so a quarter-turn tag changes neither its width nor its height and px()
  // works for every rotation.
  Scene(int size, int32_t rotation, uint16_t background) : size(size) {
    EXPECT_EQ(Wasp_Bitmap_createRot(&target, size, size, 5, 1, rotation), 0);
    for (int y = 0; y < size; y++)
      for (int x = 0; x < size; x++) px(x, y) = background;
    EXPECT_EQ(Wasp_Screen_createBitmap(KeldaTest_context(), &screen, target), 0);
    dc.screen = screen;
  }
  ~Scene() {
    // The screen goes first because it was created on top of the target.
    Wasp_Screen_destroy(screen);
    Wasp_Bitmap_destroy(target);
  }
  // Pixel at (x, y) with y up from the bottom row.
  uint16_t &px(int x, int y) {
    return *(uint16_t *)(void *)Wasp_Bitmap_pixelAt(target, x, size - 1 - y);
  }
};

struct Layer {
  Wasp_Bitmap *colour = nullptr, *alpha = nullptr;
  // Only creates the bitmaps; the test has to fill both before drawing.
  Layer(int w, int h) {
    EXPECT_EQ(Wasp_Bitmap_create(&colour, w, h, 5, 1), 0);
    EXPECT_EQ(Wasp_Bitmap_create(&alpha, w, h, 1, 1), 0);
  }
  ~Layer() {
    Wasp_Bitmap_destroy(colour);
    Wasp_Bitmap_destroy(alpha);
  }
  uint16_t &c(int x, int r) { return *(uint16_t *)(void *)Wasp_Bitmap_pixelAt(colour, x, r); }
  uint8_t &a(int x, int r) { return *Wasp_Bitmap_pixelAt(alpha, x, r); }
  // Copies only the visible width of each row, so stride padding cannot make two snapshots differ.
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> v;
    for (const Wasp_Bitmap *b : {colour, alpha})
      for (int r = 0; r < b->height; r++) {
        const uint8_t *p = Wasp_Bitmap_pixelAt(b, 0, r);
        v.insert(v.end(), p, p + (size_t)b->width * Pixel_getSize(b->format));
      }
    return v;
  }
};

// A red 10 × 10 square in the middle of a 20 × 20 layer.
void square(Layer &l) {
  for (int r = 0; r < 20; r++)
    for (int x = 0; x < 20; x++) {
      bool in = x >= 5 && x < 15 && r >= 5 && r < 15;
      // The colour is red outside the square too, so only the alpha hides it there. A draw that
      // ignored alpha would paint the whole 20 x 20 layer.
      l.c(x, r) = 0xF800, l.a(x, r) = in ? 255 : 0;
    }
}

TEST(Shadow, OffsetFollowsTheScreenRotation) {
  struct {
    int32_t rotation;
    // Each dark point lies in the shadow but off the square, and the light point lies on the
    // opposite side. Without rotation the shadow covers x 29 to 38 and y 21 to 30, so (37, 23) is
    // dark and (23, 37) stays white.
    int darkX, darkY, lightX, lightY;
  } cases[] = {{0, 37, 23, 23, 37}, {2, 23, 37, 37, 23}, {1, 37, 37, 23, 23}, {-1, 23, 23, 37, 37}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.rotation);
    Scene s(60, c.rotation, 0xFFFF);
    Layer l(20, 20);
    square(l);
    s.dc.originX = 20, s.dc.originY = 20;
    Shadow sh = {0x000000, 0, 4, -4, 0, 255};
    ASSERT_EQ(Shadow_apply(&sh, l.colour, l.alpha, nullptr, nullptr, &s.dc), 0);
    // The square covers x, y in [25, 35); its shadow lies 4 right and 4 down,
    // turned with the screen: left and up (2), right and up (1), left and
    // down (−1).
    EXPECT_LT(s.px(c.darkX, c.darkY), 0x8410) << "inside the shadow";
    EXPECT_EQ(s.px(c.lightX, c.lightY), 0xFFFF) << "outside it";
    EXPECT_EQ(s.px(30, 30), 0xF800) << "the layer on top";
    EXPECT_EQ(s.px(5, 5), 0xFFFF);
  }
  Shadow sh = {0, 0, 0, 0, 0, 255};
  Shadow *copy = Shadow_copy(&sh);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(memcmp(copy, &sh, sizeof sh), 0);
  // The copy is a separate allocation that the caller releases.
  Pal_Mem_free(copy);
  EXPECT_EQ(Shadow_copy(nullptr), nullptr);
  EXPECT_EQ(Shadow_apply(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 16);
}

TEST(Reflection, RampAndMirroredRows) {
  Scene s(40, 0, 0xFFFF);
  Layer l(10, 10);
  // Every pixel gets its own colour, so a wrong row or column in the mirror shows up. Column 3 is
  // fully transparent.
  for (int r = 0; r < 10; r++)
    for (int x = 0; x < 10; x++) l.c(x, r) = (uint16_t)(0x0841 * (r + 1) + x), l.a(x, r) = x == 3 ? 0 : 255;
  s.dc.originX = 10, s.dc.originY = 20;
  // The length is 4 rows; the low byte of the second value is the opacity next to the layer and
  // the next byte the opacity at the far end.
  Reflection re = {4, 255 | 0 << 8};
  ASSERT_EQ(Reflection_apply(&re, l.colour, l.alpha, nullptr, nullptr, &s.dc), 0);
  // Four steps from 255 to 0 with both ends included, so each step is 255 / 3 = 85.
  const uint8_t ramp[4] = {255, 170, 85, 0};
  for (int k = 0; k < 4; k++)
    for (int x = 0; x < 10; x++) {
      // Alpha 255 keeps the ramp value; alpha 0 (column 3) clears it.
      uint16_t want = 0xFFFF, src = l.c(x, 9 - k);
      // Reflected row k lies at y = 19 - k and shows layer row 9 - k, so the row nearest the layer
      // repeats its bottom row. The expected value uses the same blend core as the drawing.
      if (x != 3) Wasp_pixelCores->blend565b(&want, &src, &ramp[k], 1, 255);
      ASSERT_EQ(s.px(10 + x, 19 - k), want) << "row " << k << " x " << x;
    }
  // The reflection fills y 16 to 19, so row 15 is the first that must stay untouched.
  for (int x = 0; x < 40; x++) ASSERT_EQ(s.px(x, 15), 0xFFFF) << x;
  EXPECT_EQ(s.px(10, 20), l.c(0, 9)); // the layer itself

  Wasp_Bitmap *g = nullptr;
  ASSERT_EQ(createSimpleLinearGradientAlphaV(&g, 3, 4, 1, 255, 0), 0);
  for (int r = 0; r < 4; r++) EXPECT_EQ(*Wasp_Bitmap_pixelAt(g, 2, r), ramp[r]);
  Wasp_Bitmap_destroy(g);
  ASSERT_EQ(createSimpleLinearGradientAlphaH(&g, 4, 2, 1, 0, 255), 0);
  for (int x = 0; x < 4; x++) EXPECT_EQ(*Wasp_Bitmap_pixelAt(g, x, 1), ramp[3 - x]);
  Wasp_Bitmap_destroy(g);
}

// Every rotation: the caller's colour and alpha bitmaps come back as they
// were; a short or empty reflection still draws the layer; a reflection
// longer than the layer is wide (turned screens) stays inside its ramp.
TEST(Reflection, CallerBitmapsUnchangedOnEveryRotation) {
  for (int32_t rotation : {0, 1, 2, -1})
    for (int32_t length : {0, -3, 4, 15}) {
      SCOPED_TRACE(testing::Message() << "rotation " << rotation << " length " << length);
      Scene s(48, rotation, 0x1234);
      Layer l(12, 9);
      // Alpha runs from 0 to 228 without wrapping and differs at every pixel, so a write into the
      // caller's bitmap is unlikely to go unnoticed.
      for (int r = 0; r < 9; r++)
        for (int x = 0; x < 12; x++) l.c(x, r) = (uint16_t)(r * 4099 + x * 77), l.a(x, r) = (uint8_t)(x * 20 + r);
      std::vector<uint8_t> before = l.bytes();
      // The origin leaves room for the longest reflection in every direction: 18 - 15 = 3 on the
      // low side and 30 + 15 = 45 on the high side of the 48 pixels.
      s.dc.originX = 18, s.dc.originY = 18;
      Reflection re = {length, 200 | 10 << 8};
      ASSERT_EQ(Reflection_apply(&re, l.colour, l.alpha, nullptr, nullptr, &s.dc), 0);
      EXPECT_EQ(l.bytes(), before);
      if (length <= 0) {
        // Nothing but the layer: every pixel outside it is the background.
        for (int y = 0; y < 48; y++)
          for (int x = 0; x < 48; x++)
            if (x < 18 || x >= 30 || y < 18 || y >= 27) {
              ASSERT_EQ(s.px(x, y), 0x1234) << x << "," << y;
            }
      }
    }
  Reflection re = {3, 0};
  Reflection *copy = Reflection_copy(&re);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->length, 3);
  Pal_Mem_free(copy);
}

// Bit 0 chooses the reflection over the shadow and bit 1 a target with rotation tag 1, so 0 to 3
// cover all four combinations.
struct Job {
  int which;
};
// Each step runs only while err is 0, and the first error is returned. The cleanup at the end is
// shared by all paths, so after an early failure the destroy calls receive null for whatever was
// not created.
int effectWork(void *data) {
  Job *j = (Job *)data;
  Wasp_Bitmap *target = nullptr, *colour = nullptr, *alpha = nullptr;
  Wasp_Screen *screen = nullptr;
  int err = Wasp_Bitmap_createRot(&target, 40, 40, 5, 1, j->which & 2 ? 1 : 0);
  if (err == 0) err = Wasp_Screen_createBitmap(KeldaTest_context(), &screen, target);
  if (err == 0) err = Wasp_Bitmap_create(&colour, 10, 8, 5, 1);
  if (err == 0) err = Wasp_Bitmap_create(&alpha, 10, 8, 1, 1);
  if (err == 0) {
    // The bitmaps are filled so that the drawing reads defined pixels on every run.
    memset(target->pixels, 0, (size_t)target->stride * 40);
    memset(colour->pixels, 0x5A, (size_t)colour->stride * 8);
    memset(alpha->pixels, 0xC0, (size_t)alpha->stride * 8);
    Unidisp_WaspContext dc = {};
    dc.screen = screen;
    dc.originX = dc.originY = 12;
    if (j->which & 1) {
      Reflection re = {6, 255};
      err = Reflection_apply(&re, colour, alpha, nullptr, nullptr, &dc);
    } else {
      Shadow sh = {0x102030, 1, 3, -3, 2, 255};
      err = Shadow_apply(&sh, colour, alpha, nullptr, nullptr, &dc);
    }
  }
  Wasp_Bitmap_destroy(colour);
  Wasp_Bitmap_destroy(alpha);
  Wasp_Screen_destroy(screen);
  Wasp_Bitmap_destroy(target);
  return err;
}

TEST(Shadow, EveryAllocationFailureEndsCleanly) {
  for (int which = 0; which < 4; which++) {
    SCOPED_TRACE(which);
    Job j{which};
    Pal_Mem_Test_Report r;
    EXPECT_EQ(Pal_Mem_Test_everyFailure(effectWork, &j, 0, &r), 0)
        << "allocation " << r.failedAt << " fault " << r.fault << " result " << r.result;
    // Four create calls come before the effect, so the count must exceed four for the run to have
    // reached allocations beyond one for each of them.
    EXPECT_GT(r.allocations, 4u);
  }
}

} // namespace
