// Gradient styles, ramps and the gradient transform of a box.
#include <gtest/gtest.h>

#include "libraries/pixelcores/gradient.h"
#include "libraries/platform/error.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/box.h"

namespace {

// Builds a style that the caller must destroy. Stops are stored in the order given, so unsorted
// lists reach the code under test unsorted. Geometry is fixed point with 0x10000 as 1.0, and the
// default runs from left to right.
Gradient_Style *style(int kind, std::initializer_list<Gradient_Stop> stops,
                      std::initializer_list<int32_t> geometry = {0, 0, 0x10000, 0}) {
  Gradient_Style *s = nullptr;
  EXPECT_EQ(Gradient_Style_create(&s, (int32_t)stops.size()), 0);
  s->kind = kind;
  int i = 0;
  for (int32_t g : geometry) s->geometry[i++] = g;
  i = 0;
  for (const Gradient_Stop &st : stops) EXPECT_EQ(Gradient_StyleStops_fill(s, i++, &st), 0);
  return s;
}

// Ramp words hold their bytes in the reverse order of stop colours: the blue stop 0x0000FFFF
// becomes 0xFFFF0000, with alpha on top and red lowest.
const uint32_t *ramp(const Gradient_Fill *f) { return (const uint32_t *)f->ramp->pixels; }

} // namespace

TEST(Gradient, StylesCreateCopyCompareAndFill) {
  Gradient_Style *s = nullptr;
  // Counts of 1 and 21 fall on either side of the accepted range, and neither call sets the
  // pointer.
  EXPECT_EQ(Gradient_Style_create(&s, 1), Error_BadArgument);
  EXPECT_EQ(Gradient_Style_create(&s, 21), Error_BadArgument);
  EXPECT_EQ(s, nullptr);
  s = style(0, {{0, 0xFF0000FF}, {0x10000, 0x0000FFFF}});
  Gradient_Stop bad = {-5, 1};
  // A style of two stops has only indexes 0 and 1.
  EXPECT_EQ(Gradient_StyleStops_fill(s, 2, &bad), Error_BadArgument);
  EXPECT_EQ(Gradient_StyleStops_fill(s, -1, &bad), Error_BadArgument);
  Gradient_Stop big = {0x30000, 0x0000FFFF};
  // A position beyond the end is accepted but clamped: 0x30000 is stored as 0x10000.
  ASSERT_EQ(Gradient_StyleStops_fill(s, 1, &big), 0);
  EXPECT_EQ(s->stops[1].position, 0x10000);
  Gradient_Style *c = nullptr;
  ASSERT_EQ(Gradient_Style_copy(&c, s), 0);
  EXPECT_EQ(Gradient_Style_compare(s, c), 0);
  // The copy has its own stops, so flipping one colour bit in it makes the two styles differ.
  c->stops[1].colour ^= 0x100;
  EXPECT_NE(Gradient_Style_compare(s, c), 0);
  Gradient_Style *three = style(0, {{0, 1}, {0, 2}, {0, 3}});
  EXPECT_EQ(Gradient_Style_compare(three, s), 1);
  Gradient_Style_destroy(s);
  Gradient_Style_destroy(c);
  Gradient_Style_destroy(three);
}

TEST(Gradient, RampsFromStops) {
  BoundingBox box = {0, 0, 100, 50};
  // Positions scale by 255 over 256 entries, so 0x8000 comes to 127.5 and lands on entry 127,
  // while 0x10000 is entry 255. That is why the jump in the third case already shows at entry 127.
  struct Case {
    std::initializer_list<Gradient_Stop> stops;
    std::vector<std::pair<int, uint32_t>> entries; // index, ramp word
  } cases[] = {
      // Black to white: a full ramp, the last entry exactly white.
      {{{0, 0x000000FF}, {0x10000, 0xFFFFFFFF}},
       {{0, 0xFF000000}, {128, 0xFF808080}, {254, 0xFFFEFEFE}, {255, 0xFFFFFFFF}}},
      // A first stop at one half fills entries 0-127 with its colour.
      {{{0x8000, 0xFF0000FF}, {0x10000, 0x0000FFFF}},
       {{0, 0xFF0000FF}, {127, 0xFF0000FF}, {255, 0xFFFF0000}}},
      // Three stops at one position: the ramp jumps to the last of them.
      {{{0, 0x000000FF}, {0x8000, 0xFF0000FF}, {0x8000, 0x00FF00FF}, {0x8000, 0x0000FFFF},
        {0x10000, 0x0000FFFF}},
       {{127, 0xFFFF0000}, {128, 0xFFFF0000}, {200, 0xFFFF0000}}},
      // Unsorted stops are sorted first.
      {{{0x10000, 0xFFFFFFFF}, {0, 0x000000FF}}, {{0, 0xFF000000}, {255, 0xFFFFFFFF}}},
  };
  for (const Case &k : cases) {
    Gradient_Style *s = style(0, k.stops);
    Gradient_Fill *f = nullptr;
    ASSERT_EQ(Gradient_Fill_create(&f, s, &box), 0);
    ASSERT_EQ(f->ramp->width, 256);
    for (auto [i, w] : k.entries) EXPECT_EQ(ramp(f)[i], w) << i;
    Gradient_Fill_destroy(f);
    Gradient_Style_destroy(s);
  }
}

TEST(Gradient, UniformFlagsAndTransforms) {
  BoundingBox box = {10, 20, 110, 70}; // 100 × 50
  // The stops share their colour and differ only in alpha, so one uniform flag is set and the
  // other is not.
  Gradient_Style *s = style(0, {{0, 0x11223380}, {0x10000, 0x112233FF}},
                            {0x10000, 0x8000, 0, 0x8000}); // right to left
  Gradient_Fill *f = nullptr;
  ASSERT_EQ(Gradient_Fill_create(&f, s, &box), 0);
  EXPECT_EQ(f->uniformColour, 1);
  EXPECT_EQ(f->colour, 0x112233u);
  EXPECT_EQ(f->uniformAlpha, 0);
  // Although alpha is not uniform, the field still holds the first stop's value.
  EXPECT_EQ(f->alpha, 0x80u);
  EXPECT_EQ(f->kind, Gradient_Fill_Linear);
  // Turned by 180 degrees: the ramp runs leftwards from the right edge.
  EXPECT_EQ(f->transform.a, -400);
  // Scale terms are four times the length in pixels: the height of 50 gives 200 and the width of
  // 100 gives 400, both negative for the half turn.
  EXPECT_EQ(f->transform.d, -200);
  EXPECT_EQ(f->transform.b, 0);
  // The origin is where the gradient starts: the right edge, halfway between y = 20 and y = 70.
  EXPECT_EQ(f->transform.tx, 110);
  EXPECT_EQ(f->transform.ty, 45);
  Gradient_Fill_destroy(f);
  Gradient_Style_destroy(s);
  // Radial: centre (0.5, 0.5), radius 0.5 of the larger side.
  s = style(2, {{0, 0}, {0x10000, 0xFF}}, {0x8000, 0x8000, 0x8000, 0});
  ASSERT_EQ(Gradient_Fill_create(&f, s, &box), 0);
  EXPECT_EQ(f->kind, Gradient_Fill_Circular);
  // Half of the larger side, 100, is a radius of 50, and four times that is 200.
  EXPECT_EQ(f->transform.a, 200);
  // The origin is the centre less the radius on both axes. The centre is (60, 45), so ty is -5 and
  // lies outside the box.
  EXPECT_EQ(f->transform.tx, 10 + 50 - 50);
  EXPECT_EQ(f->transform.ty, 70 - 25 - 50);
  Gradient_Fill_destroy(f);
  Gradient_Style_destroy(s);
}

TEST(Gradient, RampBuildersTakeHostileLists) {
  Gradient_StopList list = {};
  Wasp_Bitmap *r = nullptr;
  // An empty list counts as success but produces no bitmap.
  EXPECT_EQ(Gradient_makeBitmap(&r, nullptr, 0), 0);
  EXPECT_EQ(r, nullptr);
  list.count = 2;
  list.stops[0] = {0, 1};
  list.stops[1] = {255, 2};
  // With a last argument of 0, two stops give a compact ramp of just two entries holding their
  // colours.
  ASSERT_EQ(Gradient_makeBitmap(&r, &list, 0), 0);
  EXPECT_EQ(r->width, 2);
  Gradient_fillBitmap(r, &list, 0);
  EXPECT_EQ(((uint32_t *)r->pixels)[1], 2u);
  Wasp_Bitmap_destroy(r);
  // Positions outside 0-255 are clamped; a decrease ends the walk.
  list.count = 4;
  // Clamping turns -40 into 0 and 100000 into 255, so the first two stops span the whole ramp. The
  // step back to 5 ends the walk, so entry 255 keeps 0x20 and never takes 0x40.
  list.stops[0] = {-40, 0x10};
  list.stops[1] = {100000, 0x20};
  list.stops[2] = {5, 0x30};
  list.stops[3] = {300, 0x40};
  ASSERT_EQ(Gradient_makeBitmap(&r, &list, 1), 0);
  Gradient_fillBitmap(r, &list, 1);
  EXPECT_EQ(((uint32_t *)r->pixels)[255], 0x20u);
  list.count = 99; // more than the list holds: capped
  Gradient_fillBitmap(r, &list, 1);
  // Sorting sees the same oversized count. No value is checked here; the calls only have to stay
  // within the array and return.
  Gradient_sort(&list);
  Wasp_Bitmap_destroy(r);
}
