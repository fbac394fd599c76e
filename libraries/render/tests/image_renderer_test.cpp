// Pictures: a bitmap object drawn into its box, at quarter turns and
// mirrored, clipped, with opacity; a turn that is not a quarter turn.
#include <gtest/gtest.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/render/display_list.h"
#include "libraries/render/image_renderer.h"
#include "libraries/render/layout_objects.h"
#include "libraries/render/tests/render_test_util.h"

namespace {

// A 4 × 4 picture of four 2 × 2 quadrants: red top left, green top right,
// blue bottom left, black bottom right (memory row 0 is the top).
Wasp_Bitmap *quadrants() {
  Wasp_Bitmap *b = nullptr;
  EXPECT_EQ(Wasp_Bitmap_create(&b, 4, 4, Pixel_Format_b5g6r5, kDpi), 0);
  for (int r = 0; r < 4; r++) {
    uint16_t *row = (uint16_t *)(b->pixels + (ptrdiff_t)r * b->stride);
    for (int c = 0; c < 4; c++)
      row[c] = r < 2 ? (c < 2 ? rgb565(255, 0, 0) : rgb565(0, 255, 0))
                     : (c < 2 ? rgb565(0, 0, 255) : rgb565(0, 0, 0));
  }
  return b;
}

const uint16_t kRed = rgb565(255, 0, 0), kGreen = rgb565(0, 255, 0),
               kBlue = rgb565(0, 0, 255), kBlack = 0, kWhite = 0xFFFF;

// Draws the picture scaled 12× (8 dpi on a 96-dpi screen) at pixel (6, 6)
// through the given object transform: a 48-pixel box.
int drawQuadrants(RenderScreen &s, Wasp_Transform *t, uint32_t colour = rgba(0, 0, 0, 255),
                  BoundingBox *clip = nullptr) {
  s.clear();
  DisplayList *l = DisplayList_create();
  DisplayObject *o = nullptr;
  EXPECT_EQ(DisplayList_addImageFromBitmap(s.ctx, l, &o, px(6), px(6), t, quadrants(), 0,
                                           colour, 8 * 65536, 7),
            0);
  BoundingBox all = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  Wasp_Transform id = {0x10000, 0, 0, 0x10000, 0, 0};
  s.target.clip = clip;
  int err = o->kind->draw(s.ctx, o, &all, &id, &s.target, &s.options, nullptr);
  s.target.clip = nullptr;
  DisplayList_destroy(l);
  return err;
}

Wasp_Transform *own(Wasp_Transform t) {
  Wasp_Transform *p = (Wasp_Transform *)Pal_Mem_malloc(sizeof t);
  *p = t;
  return p;
}

} // namespace

TEST(RenderImage, BitmapFillsItsBoxWithEveryQuadrantInPlace) {
  RenderScreen s(60, 60);
  ASSERT_EQ(drawQuadrants(s, nullptr), 0);
  s.writePng("image_upright");
  // The box is 48 × 48 pixels from (6, 6); y counts from the bottom.
  EXPECT_EQ(s.at(12, 48), kRed);
  EXPECT_EQ(s.at(48, 48), kGreen);
  EXPECT_EQ(s.at(12, 12), kBlue);
  EXPECT_EQ(s.at(48, 12), kBlack);
  EXPECT_EQ(s.at(5, 30), kWhite);
  EXPECT_EQ(s.at(54, 30), kWhite);
  EXPECT_EQ(s.at(30, 5), kWhite);
  EXPECT_EQ(s.at(30, 54), kWhite);
  EXPECT_EQ(s.countNot(kWhite), 48 * 48);
}

TEST(RenderImage, QuarterTurnsAndMirrorsKeepTheCornersWithThePicture) {
  RenderScreen s(60, 60);
  const int32_t e = px(48); // the picture's side in document units
  // Each transform maps the 48-pixel picture into the same box; the
  // expected colours at the top-left, top-right, bottom-left and
  // bottom-right quadrants of the box.
  struct Case {
    const char *name;
    Wasp_Transform t;
    uint16_t tl, tr, bl, br;
  } cases[] = {
      {"quarter turn anticlockwise", {0, 0x10000, -0x10000, 0, e, 0}, kGreen, kBlack, kRed, kBlue},
      {"half turn", {-0x10000, 0, 0, -0x10000, e, e}, kBlack, kBlue, kGreen, kRed},
      {"quarter turn clockwise", {0, -0x10000, 0x10000, 0, 0, e}, kBlue, kRed, kBlack, kGreen},
      {"mirrored left to right", {-0x10000, 0, 0, 0x10000, e, 0}, kGreen, kRed, kBlack, kBlue},
      {"mirrored top to bottom", {0x10000, 0, 0, -0x10000, 0, e}, kBlue, kBlack, kRed, kGreen},
      {"transposed", {0, 0x10000, 0x10000, 0, 0, 0}, kBlack, kGreen, kBlue, kRed},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(drawQuadrants(s, own(c.t)), 0) << c.name;
    if (c.t.a == 0 && c.t.b > 0 && c.t.c < 0) s.writePng("image_quarter_turn");
    EXPECT_EQ(s.at(12, 48), c.tl) << c.name;
    EXPECT_EQ(s.at(48, 48), c.tr) << c.name;
    EXPECT_EQ(s.at(12, 12), c.bl) << c.name;
    EXPECT_EQ(s.at(48, 12), c.br) << c.name;
    EXPECT_EQ(s.countNot(kWhite), 48 * 48) << c.name;
  }
}

TEST(RenderImage, ClipOpacityAndSkewedTurns) {
  RenderScreen s(60, 60);
  // Clipped to the left half of the box: only red and blue are drawn.
  BoundingBox clip = {0, 0, 30, 60};
  ASSERT_EQ(drawQuadrants(s, nullptr, rgba(0, 0, 0, 255), &clip), 0);
  EXPECT_EQ(s.at(12, 48), kRed);
  EXPECT_EQ(s.at(12, 12), kBlue);
  EXPECT_EQ(s.countNot(kWhite), 24 * 48);
  // Half opacity over white: red becomes pink.
  ASSERT_EQ(drawQuadrants(s, nullptr, rgba(0, 0, 0, 128)), 0);
  uint16_t pink = s.at(12, 48);
  EXPECT_EQ(pink >> 11, 31);
  EXPECT_NEAR((pink >> 5) & 63, 31, 2);
  EXPECT_NEAR(pink & 31, 15, 1);
  // Fully transparent: nothing.
  ASSERT_EQ(drawQuadrants(s, nullptr, rgba(0, 0, 0, 0)), 0);
  EXPECT_EQ(s.countNot(kWhite), 0);
  // A 45-degree turn cannot be drawn.
  Wasp_Transform turn = {46341, 46341, -46341, 46341, 0, 0};
  EXPECT_EQ(drawQuadrants(s, own(turn)), Error_Renderer_NotAxisAligned);
  EXPECT_EQ(s.countNot(kWhite), 0);
}

TEST(RenderImage, BoxOfAPictureFollowsItsResolutionAndTransform) {
  Kelda_Context *ctx = KeldaTest_context();
  DisplayList *l = DisplayList_create();
  DisplayObject *o = nullptr;
  Wasp_Bitmap *b = quadrants();
  // The bitmap's own resolution (96 dpi): four pixels are 4/96 inch.
  ASSERT_EQ(DisplayList_addImageFromBitmap(ctx, l, &o, 0, 0, nullptr, b, 0, rgba(0, 0, 0), 0, 7),
            0);
  EXPECT_EQ(o->box.x0, 0);
  EXPECT_EQ(o->box.y0, 0);
  EXPECT_EQ(o->box.x1, px(4));
  EXPECT_EQ(o->box.y1, px(4));
  // A quarter turn about the origin moves the box to negative x.
  DisplayObject_setTransform(o, own({0, 0x10000, -0x10000, 0, 0, 0}));
  ASSERT_EQ(o->kind->getBBox(ctx, o, &o->box), 0);
  EXPECT_EQ(o->box.x0, -px(4));
  EXPECT_EQ(o->box.x1, 0);
  uint32_t cost = 0;
  Renderer_Options options = RenderTest_defaultOptions();
  options.costImage = 77;
  ASSERT_EQ(o->kind->cost(ctx, o, nullptr, nullptr, nullptr, &options, &cost), 0);
  EXPECT_EQ(cost, 77u);
  DisplayList_destroy(l); // frees the bitmap the object owns
}
