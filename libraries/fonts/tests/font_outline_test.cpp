// Glyph outlines: record sizes, joins, conversion to paths, the glyph-zero box.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "libraries/fonts/font_outline.h"
#include "libraries/rasteriser/path.h"

namespace {

// Renders a path as one line of text. A word group is a tag and n pairs, n being the low two bits
// of the tag, so a cubic takes 1 + 2 x 3 = 7 words.
std::string describe(const Wasp_Path *path) {
  std::string out;
  for (const int32_t *w = path->data; w < path->end;) {
    int tag = w[0], n = tag & 3;
    char text[96];
    switch (tag & 15) {
    case Wasp_PathTag_Move: snprintf(text, sizeof text, "M%d,%d ", w[1], w[2]); break;
    case Wasp_PathTag_Line: snprintf(text, sizeof text, "L%d,%d ", w[1], w[2]); break;
    case Wasp_PathTag_Quadratic: snprintf(text, sizeof text, "Q%d,%d,%d,%d ", w[1], w[2], w[3], w[4]); break;
    case Wasp_PathTag_Bezier: snprintf(text, sizeof text, "C%d,%d,%d,%d,%d,%d ", w[1], w[2], w[3], w[4], w[5], w[6]); break;
    case Wasp_PathTag_Close: snprintf(text, sizeof text, "Z "); break;
    default: snprintf(text, sizeof text, "?%d ", tag); break;
    }
    out += text;
    w += 1 + 2 * n;
  }
  return out;
}

// A kind 0 outline of absolute 16-bit points {x, y, flags}.
Font_Outline *bspline(const std::vector<std::array<int, 3>> &points) {
  Font_Outline *o = nullptr;
  EXPECT_EQ(Font_Outline_create(&o, Font_Outline_Bspline), 0);
  // The space for all records is taken in one call, so the loop has to fill exactly 5 bytes per
  // point.
  uint8_t *r = Font_Outline_Bspline_alloc(o, (uint32_t)points.size());
  for (auto &p : points) {
    // Absolute makes the coordinates positions, not deltas, and Wide gives them two bytes each,
    // low byte first: -3 is stored as FD FF.
    r[0] = (uint8_t)(p[2] | Font_Outline_Absolute | Font_Outline_Wide);
    r[1] = (uint8_t)p[0];
    r[2] = (uint8_t)(p[0] >> 8);
    r[3] = (uint8_t)p[1];
    r[4] = (uint8_t)(p[1] >> 8);
    r += 5;
  }
  EXPECT_EQ(Font_Outline_createDone(o), 0);
  return o;
}

// Converts and leaves the outline with the caller, so a test can go on changing the same outline
// and look at it again.
std::string pathOf(Font_Outline *o) {
  Wasp_Path *path = nullptr;
  EXPECT_EQ(Font_Outline_toPath(o, &path), 0);
  std::string s = path ? describe(path) : "";
  Wasp_Path_destroy(path);
  return s;
}

TEST(FontOutline, QuadraticPointsBecomePaths) {
  const int On = Font_Outline_OnCurve, End = Font_Outline_EndContour;
  // A contour with no on-curve point starts halfway between its first two, (0,0) and (100,0), at
  // (50,0). One that starts off the curve begins at its first on-curve point, and the skipped
  // point becomes the control of the closing curve. A contour that ends on the curve gets a line
  // back to its start.
  struct Case {
    const char *what;
    std::vector<std::array<int, 3>> points;
    const char *want;
  } cases[] = {
      {"four off-curve points", {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, End}},
       "M50,0 Q100,0,100,50 Q100,100,50,100 Q0,100,0,50 Q0,0,50,0 Z "},
      {"one point", {{7, 9, On | End}}, "M7,9 L7,9 Z "},
      {"off then on", {{0, 0, 0}, {10, 0, On}, {10, 10, On | End}}, "M10,0 L10,10 Q0,0,10,0 Z "},
      {"two contours", {{0, 0, On}, {10, 0, On | End}, {-3, -3, On}, {-1, -3, On | End}},
       "M0,0 L10,0 L0,0 Z M-3,-3 L-1,-3 L-3,-3 Z "},
  };
  for (const Case &c : cases) {
    Font_Outline *o = bspline(c.points);
    EXPECT_EQ(pathOf(o), c.want) << c.what;
    Font_Outline_destroy(o);
  }
}

TEST(FontOutline, CommandSizesAndTheGlyphZeroBox) {
  Font_Outline *o = nullptr;
  ASSERT_EQ(Font_Outline_create(&o, Font_Outline_Bezier), 0);
  ASSERT_EQ(Font_Outline_Bezier_rLineTo(o, 5, 5), 0); // a move (0, 0) comes first
  // The implied move takes the 3 bytes before the line.
  EXPECT_EQ(o->lastOffset, 3u);
  ASSERT_EQ(Font_Outline_Bezier_rMoveTo(o, 127, -128), 0);
  // 127 and -128 still fit in signed bytes. 128 does not, and one such value makes the whole
  // record wide.
  EXPECT_EQ(o->lastSize, 3u);
  ASSERT_EQ(Font_Outline_Bezier_rMoveTo(o, 128, 0), 0);
  EXPECT_EQ(o->lastSize, 5u);
  ASSERT_EQ(Font_Outline_Bezier_rCurveTo(o, 1, 2, 3, 4, 500, 6), 0);
  // One flag byte and six values of two bytes, because 500 is too large for a byte.
  EXPECT_EQ(o->lastSize, 13u);
  ASSERT_EQ(Font_Outline_createDone(o), 0);
  // The pen goes from (5,5) by (127,-128) and then (128,0) to (260,-123). Of moves in a row the
  // last alone reaches the path. Each pair of the curve is relative to the pair before it.
  EXPECT_EQ(pathOf(o), "M0,0 L5,5 M260,-123 C261,-121,264,-117,764,-111 ");
  Font_Outline_destroy(o);

  Font_Outline *zero = Font_Outline_createGlyphZero(16384);
  ASSERT_NE(zero, nullptr);
  // The inner box is 32 units inside the outer one and runs the other way round, so a nonzero
  // winding fill leaves it hollow.
  EXPECT_EQ(pathOf(zero), "M256,0 L256,1280 L1280,1280 L1280,0 Z M288,32 L1248,32 L1248,1248 L288,1248 Z ");
  Font_Outline_Info info;
  Font_Outline_getInfo(zero, &info);
  EXPECT_EQ(info.xMin, 256);
  EXPECT_EQ(info.yMax, 1280);
  EXPECT_EQ(Font_Outline_glyphZeroMetrics(16384), 12744);
  Font_Outline_destroy(zero);
}

TEST(FontOutline, JoinsMovesAndHandOver) {
  const int On = Font_Outline_OnCurve, End = Font_Outline_EndContour;
  Font_Outline *base = bspline({{0, 0, On}, {10, 0, On | End}});
  Font_Outline *part = bspline({{1, 1, On}, {2, 1, On | End}});
  // Identity with offset (10, -5).
  ASSERT_EQ(Font_Outline_join(base, part, 65536, 0, 0, 65536, (uint32_t)(uint16_t)10 | ((uint32_t)(uint16_t)-5 << 16)), 0);
  // The matrix is in 16.16 fixed point, where 65536 is 1. The offset packs x in the low half and y
  // in the high half, so (1,1) lands on (11,-4).
  EXPECT_EQ(pathOf(base), "M0,0 L10,0 L0,0 Z M11,-4 L12,-4 L11,-4 Z ");
  Font_Outline_Info info;
  Font_Outline_getInfo(base, &info);
  EXPECT_EQ(info.count, 4);
  // info.last is the byte offset of the last record in data.
  EXPECT_EQ(base->data[info.last] & Font_Outline_EndOutline, Font_Outline_EndOutline);
  EXPECT_EQ(base->data[0] & Font_Outline_EndOutline, 0);
  // A half scale.
  Font_Outline *scaled = bspline({{0, 0, On}, {10, 0, On | End}});
  ASSERT_EQ(Font_Outline_join(scaled, part, 32768, 0, 0, 32768, 0), 0);
  Font_Outline_moveHorz(scaled, 100);
  // The scale applies to the joined part, not to the points already there. Halving (1,1) and (2,1)
  // gives (0.5,0.5) and (1,0.5), and the halves round up to 1, so both points meet. moveHorz then
  // adds 100 to x in both contours.
  EXPECT_EQ(pathOf(scaled), "M100,0 L110,0 L100,0 Z M101,1 L101,1 L101,1 Z ");
  Font_Outline_destroy(scaled);
  Font_Outline_destroy(part);
  Font_Outline_destroy(base);

  Font_Outline *p = nullptr;
  ASSERT_EQ(Font_Outline_create(&p, Font_Outline_Path), 0);
  Font_Outline_PointState state = {};
  // Points arrive one at a time, and state carries what is pending between calls: the off-curve
  // (10,0) yields no segment until (10,10) completes the quadratic.
  for (auto &q : std::vector<std::array<int, 3>>{{0, 0, 1}, {10, 0, 0}, {10, 10, 1}})
    ASSERT_EQ(Font_Outline_WaspPath_addPoint(p, &state, q[0], q[1], q[2]), 0);
  Wasp_Path *path = nullptr;
  ASSERT_EQ(Font_Outline_toPath(p, &path), 0);
  EXPECT_EQ(describe(path), "M0,0 Q10,0,10,10 ");
  Font_Outline_destroy(p); // the path is the caller's now
  Wasp_Path_destroy(path);
}

} // namespace
