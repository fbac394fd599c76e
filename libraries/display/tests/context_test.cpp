// The display context: stereo keys, the shared client buffer, and the
// side-by-side fill, copy and scaled copy.
#include <gtest/gtest.h>

#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/display/context.h"
#include "libraries/display/display_slot.h"
#include "libraries/display/region/brush.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/box.h"

namespace {

TEST(DisplayContext, ReferencesAndClientBuffer) {
  Kelda_Context *ctx = KeldaTest_context();
  ASSERT_EQ(Display_slot(ctx)->display, nullptr);
  EXPECT_EQ(UnidispContext_getStereoMode(ctx), 0);
  ASSERT_EQ(UnidispContext_initialise(ctx), 0);
  UnidispContext *c = Display_slot(ctx)->display;
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(UnidispContext_initialise(ctx), 0);
  EXPECT_EQ(Display_slot(ctx)->display, c);
  EXPECT_EQ(c->refCount, 2);

  ASSERT_EQ(UnidispContext_reserveClientBuffer(ctx, 10), 0);
  void *buffer = nullptr;
  uint32_t size = 0;
  UnidispContext_claimClientBuffer(ctx, &buffer, &size);
  EXPECT_EQ(size, 12u);
  EXPECT_NE(buffer, nullptr);
  if (c->bufferMutex.scheduler) {
    EXPECT_NE(c->bufferMutex.owner, nullptr);
  }
  UnidispContext_releaseClientBuffer(ctx);
  ASSERT_EQ(UnidispContext_reserveClientBuffer(ctx, 0), 0);
  UnidispContext_claimClientBuffer(ctx, &buffer, &size);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(c->bufferMutex.owner, nullptr); // released at once
  UnidispContext_setStereoUseRoot(ctx, 1);
  EXPECT_EQ(UnidispContext_getStereoUseRoot(ctx), 1);

  UnidispContext_finalise(ctx);
  EXPECT_EQ(Display_slot(ctx)->display, c);
  UnidispContext_finalise(ctx);
  EXPECT_EQ(Display_slot(ctx)->display, nullptr);
  UnidispContext_finalise(ctx);
}

TEST(DisplayContext, StereoKeys) {
  Kelda_Context *ctx = KeldaTest_context();
  Pal_Properties *saved = ctx->properties;
  Pal_Properties *p = Pal_Properties_initialise(ctx, (const uint16_t *)u"DisplayContextTest");
  ASSERT_NE(p, nullptr);
  ctx->properties = p;
  struct Case {
    uint32_t enable, mode;
    int wantMode, wantDepth;
  } cases[] = {{1, 9, 6, 100}, {1, 5, 10, 100}, {1, 0, 0, 100}, {0, 5, 0, 0}};
  // Stereo off in a fresh store: the mode and depth keys are not read (a
  // read would record their defaults).
  Pal_Properties_setInt(ctx, p, "Quarel_enableStereo", 0, 0);
  ASSERT_EQ(UnidispContext_initialise(ctx), 0);
  EXPECT_EQ(UnidispContext_getStereoMode(ctx), 0);
  UnidispContext_finalise(ctx);
  EXPECT_EQ(Pal_Properties_getString(ctx, p, "Quarel_stereoMode", nullptr), nullptr);
  EXPECT_EQ(Pal_Properties_getString(ctx, p, "Quarel_stereoDepth", nullptr), nullptr);
  for (const Case &k : cases) {
    Pal_Properties_setInt(ctx, p, "Quarel_enableStereo", k.enable, 0);
    Pal_Properties_setInt(ctx, p, "Quarel_stereoMode", k.mode, 0);
    ASSERT_EQ(UnidispContext_initialise(ctx), 0);
    EXPECT_EQ(UnidispContext_isStereoEnabled(ctx), (int)k.enable);
    EXPECT_EQ(UnidispContext_getStereoMode(ctx), k.wantMode);
    EXPECT_EQ(UnidispContext_getStereoDepth(ctx), k.wantDepth);
    UnidispContext_finalise(ctx);
  }
  ctx->properties = saved;
  Pal_Properties_finalise(ctx, p);
}

// Displayed pixels of a b5g6r5 bitmap that are not zero, as boxes of rows.
int painted(Wasp_Bitmap *b, int x, int y) {
  return *(uint16_t *)Wasp_Bitmap_pixelAt(b, x, y) != 0;
}

Wasp_Bitmap *blank(int w, int h) {
  Wasp_Bitmap *b = nullptr;
  EXPECT_EQ(Wasp_Bitmap_create(&b, w, h, Pixel_Format_b5g6r5, 96), 0);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      *(uint16_t *)Wasp_Bitmap_pixelAt(b, x, y) = 0;
  return b;
}

// Columns painted in row 2, as [x0, x1) runs.
std::vector<int> runs(Wasp_Bitmap *b) {
  std::vector<int> v;
  int prev = 0;
  for (int x = 0; x <= b->width; x++) {
    int p = x < b->width ? painted(b, x, 2) : 0;
    if (p != prev)
      v.push_back(x);
    prev = p;
  }
  return v;
}

TEST(DisplayContext, SideBySideFillAndCopy) {
  Kelda_Context *ctx = KeldaTest_context();
  DispKit_Brush *brush = nullptr;
  ASSERT_EQ(DispKit_Brush_create(ctx, &brush), 0);
  BoundingBox box{10, 0, 30, 5};
  struct Case {
    uint32_t flags;
    BoundingBox box;
    std::vector<int> want;
  } cases[] = {
      {10, {10, 0, 30, 5}, {5, 15, 245, 255}},
      {10 | 0x40, {10, 0, 30, 5}, {5, 15}},
      {10, {10, 0, 11, 5}, {}}, // x0 / 2 == x1 / 2
      {6, {10, 0, 30, 5}, {10, 30}},
  };
  for (const Case &k : cases) {
    Wasp_Bitmap *b = blank(480, 6);
    Wasp_Bitmap_fillAreaStereo(k.flags, b, nullptr, &k.box, 0x00ffffffu, 255, brush);
    EXPECT_EQ(runs(b), k.want) << k.flags;
    Wasp_Bitmap_destroy(b);
  }

  // Copy: a side-by-side source whose left eye is all 1 and right eye all 2.
  Wasp_Bitmap *src = blank(200, 6);
  for (int y = 0; y < 6; y++)
    for (int x = 0; x < 200; x++)
      *(uint16_t *)Wasp_Bitmap_pixelAt(src, x, y) = x < 100 ? 1 : 2;
  for (uint32_t eye : {0u, 0x40u}) {
    Wasp_Bitmap *d = blank(480, 6);
    Wasp_Bitmap_copyAreaStereo(10 | eye, d, nullptr, &box, nullptr, src, nullptr, 0, 0, brush);
    uint16_t l = *(uint16_t *)Wasp_Bitmap_pixelAt(d, 6, 2);
    EXPECT_EQ(l, eye ? 2 : 1);
    EXPECT_EQ(runs(d), eye ? (std::vector<int>{5, 15}) : (std::vector<int>{5, 15, 245, 255}));
    if (!eye) {
      EXPECT_EQ(*(uint16_t *)Wasp_Bitmap_pixelAt(d, 246, 2), 2);
    }
    Wasp_Bitmap_destroy(d);
  }
  // Plain copy with a clip that moves the source.
  Wasp_Bitmap *d = blank(480, 6);
  for (int x = 0; x < 200; x++)
    *(uint16_t *)Wasp_Bitmap_pixelAt(src, x, 2) = (uint16_t)(x + 1);
  BoundingBox clip{15, 0, 20, 6};
  Wasp_Bitmap_copyAreaStereo(0, d, nullptr, &box, &clip, src, nullptr, 40, 0, brush);
  EXPECT_EQ(runs(d), (std::vector<int>{15, 20}));
  EXPECT_EQ(*(uint16_t *)Wasp_Bitmap_pixelAt(d, 15, 2), 46); // source x 45
  Wasp_Bitmap_destroy(d);
  Wasp_Bitmap_destroy(src);
  DispKit_Brush_destroy(brush);
}

TEST(DisplayContext, ScaledCopyFollowsTheViewRotation) {
  Kelda_Context *ctx = KeldaTest_context();
  // A 4 × 4 source stored as the destination stores its pixels (half
  // turned), marked at its displayed top-left, scaled 2× into a half-turned
  // destination: the mark lands at the displayed top-left of the box.
  Wasp_Bitmap *src = blank(4, 4);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++)
      *(uint16_t *)Wasp_Bitmap_pixelAt(src, x, y) = 1;
  *(uint16_t *)Wasp_Bitmap_pixelAt(src, 3, 3) = 0xffff;
  Wasp_Bitmap *dst = blank(16, 16);
  Wasp_Bitmap_setRotation(dst, 2);
  Wasp_Bitmap *s1 = nullptr, *s2 = nullptr;
  ASSERT_EQ(Wasp_Bitmap_createEmpty(&s1), 0);
  ASSERT_EQ(Wasp_Bitmap_createEmpty(&s2), 0);
  BoundingBox box{4, 4, 12, 12};
  Wasp_Bitmap_copyAreaScaledStereo(ctx, 0, 0, dst, nullptr, &box, nullptr, src, nullptr, nullptr,
                                   -1, 0, s1, s2);
  // Displayed (4..5, 4..5) of a half-turned 16 × 16 bitmap is memory (10..11, 10..11).
  EXPECT_EQ(*(uint16_t *)Wasp_Bitmap_pixelAt(dst, 11, 11), 0xffff);
  EXPECT_EQ(*(uint16_t *)Wasp_Bitmap_pixelAt(dst, 10, 10), 0xffff);
  EXPECT_EQ(*(uint16_t *)Wasp_Bitmap_pixelAt(dst, 9, 9), 1);
  EXPECT_EQ(*(uint16_t *)Wasp_Bitmap_pixelAt(dst, 4, 4), 1);
  EXPECT_EQ(*(uint16_t *)Wasp_Bitmap_pixelAt(dst, 3, 3), 0);
  EXPECT_EQ(*(uint16_t *)Wasp_Bitmap_pixelAt(dst, 12, 12), 0);
  // A clip keeps the rest untouched: clear and copy only the displayed right half.
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++)
      *(uint16_t *)Wasp_Bitmap_pixelAt(dst, x, y) = 0;
  BoundingBox clip{8, 4, 12, 12};
  Wasp_Bitmap_copyAreaScaledStereo(ctx, 0, 0, dst, nullptr, &box, &clip, src, nullptr, nullptr,
                                   -1, 0, s1, s2);
  // Displayed x 8..12 is memory x 4..8 of the half-turned bitmap.
  EXPECT_EQ(*(uint16_t *)Wasp_Bitmap_pixelAt(dst, 11, 11), 0);
  EXPECT_EQ(*(uint16_t *)Wasp_Bitmap_pixelAt(dst, 9, 5), 0);
  EXPECT_EQ(*(uint16_t *)Wasp_Bitmap_pixelAt(dst, 5, 5), 1);
  EXPECT_EQ(*(uint16_t *)Wasp_Bitmap_pixelAt(dst, 7, 11), 1);
  Wasp_Bitmap_destroy(s1);
  Wasp_Bitmap_destroy(s2);
  Wasp_Bitmap_destroy(src);
  Wasp_Bitmap_destroy(dst);
}

} // namespace
