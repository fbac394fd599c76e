/*
 * Builds paths from boxes and arcs, then checks the exact element words that result, along with
 * stroke corners, arrow head trimming, rectangle detection and the text dump. A path is read as a
 * flat list of words in which a tag comes before its coordinates: 9 moves, 5 draws a line, 6 a
 * quadratic, 7 a cubic and 4 closes. Most tests set up a path with build, run one operation and
 * compare wordsOf with literal words, so a change in element order or rounding shows up as a
 * failure.
 */
#include <gtest/gtest.h>
#include <limits.h>

#include <string>

#include "libraries/rasteriser/wasp_error.h"
#include "libraries/platform/error.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/stroke.h"
#include "libraries/rasteriser/tests/path_test_util.h"

// The corners run anticlockwise from the lower left, and the close supplies the fourth side.
TEST(PathShapes, Box) {
  TestPath p;
  BoundingBox b = {0, 0, 10, 5};
  EXPECT_EQ(Wasp_Path_box(p, &b), 0);
  EXPECT_EQ(wordsOf(p), (Words{9, 0, 0, 5, 10, 0, 5, 10, 5, 5, 0, 5, 4}));
}

// The box gives the ellipse, and the two points only give directions from its centre. The arc is
// made of cubics that end on the axes; for radius 100 the control points of a quarter lie 55
// along, from 100 * 0.5523.
TEST(PathShapes, Arcs) {
  BoundingBox b = {-100, -100, 100, 100};
  TestPath p;
  EXPECT_EQ(Wasp_Path_arcTo(p, &b, 100, 0, 0, 100), 0);
  EXPECT_EQ(wordsOf(p), (Words{9, 100, 0, 7, 100, 55, 55, 100, 0, 100}));

  TestPath cw;
  EXPECT_EQ(Wasp_Path_clockwiseArcTo(cw, &b, 100, 0, 0, 100), 0);
  Words w = wordsOf(cw);
  // The same end points the other way round take three quarters. A move is 3 words and a cubic 7,
  // so the first cubic ends at w[8] and w[9].
  ASSERT_EQ(w.size(), 3u + 3 * 7);
  EXPECT_EQ((Words{w[8], w[9]}), (Words{0, -100}));
  EXPECT_EQ((Words{w[15], w[16]}), (Words{-100, 0}));
  EXPECT_EQ((Words{w[22], w[23]}), (Words{0, 100}));

  // Start and end in one direction: a full ellipse of four cubics.
  TestPath full;
  BoundingBox e = {-200, -100, 200, 100};
  // The point (300, 0) lies outside the ellipse and is brought in to (200, 0), where the curve
  // both starts and ends.
  EXPECT_EQ(Wasp_Path_arcTo(full, &e, 300, 0, 300, 0), 0);
  Words f = wordsOf(full);
  ASSERT_EQ(f.size(), 3u + 4 * 7);
  EXPECT_EQ((Words{f[1], f[2]}), (Words{200, 0}));
  EXPECT_EQ((Words{f[8], f[9]}), (Words{0, 100}));
  EXPECT_EQ((Words{f[15], f[16]}), (Words{-200, 0}));
  EXPECT_EQ((Words{f[29], f[30]}), (Words{200, 0}));

  // Degenerate arcs become two straight segments.
  TestPath d;
  // The start point is the centre of the box, so it has no direction to begin the arc from.
  EXPECT_EQ(Wasp_Path_arcTo(d, &b, 0, 0, 50, 50), 0);
  EXPECT_EQ(wordsOf(d), (Words{9, 0, 0, 5, 50, 50}));
  EXPECT_EQ(Wasp_Path_arcTo(d, &b, 0, 0, 60, 60), 0); // subpath open: a line
  BoundingBox flat = {0, 0, 0, 100};
  EXPECT_EQ(Wasp_Path_arcTo(d, &flat, 7, 7, 9, 9), 0);
  EXPECT_EQ(wordsOf(d), (Words{9, 0, 0, 5, 50, 50, 5, 0, 0, 5, 60, 60, 5, 7, 7, 5, 9, 9}));

  // An arc continuing from the current point adds no line to it.
  TestPath c;
  ASSERT_EQ(build(c, {9, 100, 0}), 0);
  EXPECT_EQ(Wasp_Path_arcTo(c, &b, 100, 0, 0, 100), 0);
  EXPECT_EQ(wordsOf(c), (Words{9, 100, 0, 7, 100, 55, 55, 100, 0, 100}));

  // Measures the anticlockwise turn from the first vector to the second. Exactly 90 degrees is not
  // obtuse, 135 and 270 are, and equal directions count as a full turn, in line with the full
  // ellipse above.
  EXPECT_FALSE(obtuseAngle(1, 0, 0, 1));
  EXPECT_FALSE(obtuseAngle(1, 0, 1, 1));
  EXPECT_TRUE(obtuseAngle(1, 0, 1, 0));
  EXPECT_TRUE(obtuseAngle(1, 0, 0, -1));
  EXPECT_TRUE(obtuseAngle(1, 0, -1, 1));
}

// Half the width goes to each side: width 4 on a level line gives y 2 and -2, left side first,
// start before end. With equal points there is no direction to offset along, so all four corners
// fall on the point.
TEST(PathShapes, StrokeFromPoints) {
  Wasp_Stroke s = {0, 4, 0, 0, 0, NULL};
  Point out[4];
  Wasp_Path_getStrokeFromPoints({0, 0}, {10, 0}, &s, out);
  Point want[4] = {{0, 2}, {0, -2}, {10, 2}, {10, -2}};
  for (int i = 0; i < 4; i++) EXPECT_TRUE(out[i].x == want[i].x && out[i].y == want[i].y) << i;
  Wasp_Path_getStrokeFromPoints({3, 3}, {3, 3}, &s, out);
  for (int i = 0; i < 4; i++) EXPECT_TRUE(out[i].x == 3 && out[i].y == 3);
}

// The first amount moves the start along the path and the second pulls the end back: 10 and 20 on
// a line of 100 leave 10 to 80. Cubic ends move towards their nearest control point. A closed path
// has no ends and stays as it is, as does a path given a negative amount.
TEST(PathShapes, ArrowHeads) {
  struct {
    Words path;
    int32_t a, b;
    int result;
    Words want;
  } cases[] = {
      {{9, 0, 0, 5, 100, 0}, 10, 20, 0, {9, 10, 0, 5, 80, 0}},
      {{9, 0, 0, 5, 100, 0}, 150, 0, 0, {9, 150, 0, 5, 300, 0}},
      {{9, 0, 0, 5, 100, 0}, 0, 0, 0, {9, 0, 0, 5, 100, 0}},
      {{9, 0, 0, 5, 100, 0}, -1, 5, 0, {9, 0, 0, 5, 100, 0}},
      {{9, 0, 0, 6, 5, 5, 10, 0}, 1, 1, Error_Wasp_BadTag, {9, 0, 0, 6, 5, 5, 10, 0}},
      {{9, 0, 0, 5, 10, 0, 5, 10, 10, 5, 0, 10, 4}, 2, 2, 0,
       {9, 0, 0, 5, 10, 0, 5, 10, 10, 5, 0, 10, 4}},
      {{9, 0, 0, 7, 0, 100, 100, 100, 100, 0}, 10, 10, 0,
       {9, 0, 10, 7, 0, 100, 100, 100, 100, 10}},
      {{9, 0, 0, 5, 0, 50, 5, 50, 50}, 10, 10, 0, {9, 0, 10, 5, 0, 50, 5, 40, 50}},
  };
  for (auto &c : cases) {
    TestPath p;
    ASSERT_EQ(build(p, c.path), 0);
    EXPECT_EQ(Wasp_Path_moveArrowHeads(p, c.a, c.b), c.result);
    // The words are compared after errors too, so a refused quadratic must leave the path
    // unchanged.
    EXPECT_EQ(wordsOf(p), c.want);
  }
  EXPECT_EQ(Wasp_Path_moveArrowHeads(NULL, 1, 1), 0);
}

// Accepts one closed rectangle with level and upright sides, in either direction, even if a line
// returns to the start before the close. An open outline, one without area, a second subpath, a
// diamond and a curved side are refused.
TEST(PathShapes, TestRect) {
  struct {
    Words path;
    int want;
    BoundingBox box;
  } cases[] = {
      {{9, 0, 0, 5, 10, 0, 5, 10, 5, 5, 0, 5, 4}, 1, {0, 0, 10, 5}},
      {{9, 0, 0, 5, 10, 0, 5, 10, 5, 5, 0, 5, 5, 0, 0}, 1, {0, 0, 10, 5}},
      {{9, 0, 0, 5, 0, 5, 5, 10, 5, 5, 10, 0, 4}, 1, {0, 0, 10, 5}},
      {{9, 0, 0, 5, 10, 0, 5, 10, 5, 5, 0, 5}, 0, {}},
      {{9, 0, 0, 5, 10, 0, 5, 10, 0, 5, 0, 0, 4}, 0, {}},
      {{9, 0, 0, 5, 10, 0, 5, 10, 5, 5, 0, 5, 4, 9, 20, 20, 5, 30, 20, 5, 30, 30, 5, 20, 30, 4},
       0, {}},
      {{9, 5, 0, 5, 10, 5, 5, 5, 10, 5, 0, 5, 4}, 0, {}},
      {{9, 0, 0, 5, 10, 0, 7, 10, 1, 10, 2, 10, 5, 5, 0, 5, 4}, 0, {}},
  };
  for (auto &c : cases) {
    TestPath p;
    ASSERT_EQ(build(p, c.path), 0);
    BoundingBox b = {9, 9, 9, 9};
    EXPECT_EQ(Wasp_Path_testRect(NULL, p, &b), c.want);
    if (c.want) {
      EXPECT_TRUE(BoundingBox_eq(&b, &c.box));
    }
  }
}

// Appends, so text that arrives in several pieces adds up to one string.
static void capture(const char *text, void *data) { *(std::string *)data += text; }

TEST(PathShapes, Dump) {
  TestPath p;
  ASSERT_EQ(build(p, {9, 0, 0, 5, 65536, 0, 4}), 0);
  std::string text;
  Pal_Debug_setCapture(capture, &text);
  int result = Wasp_Path_dump(1, p);
  // The capture points at a local string, so it is taken off before the test can end.
  Pal_Debug_setCapture(NULL, NULL);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(text, " (3 elements)move to (0.000000,0.000000). "
                  "line:start=(0.000000,0.000000),end=(1.000000,0.000000). "
                  "close:start=(1.000000,0.000000),end=(0.000000,0.000000). ");
  Wasp_Path_clear(p);
  // Coordinates print as 16.16 numbers, 32768 as 0.5. A move that follows an unclosed subpath
  // makes the dump report an "open" step back to that subpath's start.
  ASSERT_EQ(build(p, {9, 0, 0, 7, 65536, 0, 0, 32768, 131072, -65536, 9, 1, 1}), 0);
  text.clear();
  Pal_Debug_setCapture(capture, &text);
  Wasp_Path_dump(1, p);
  Pal_Debug_setCapture(NULL, NULL);
  EXPECT_NE(text.find("bezier:start=(0.000000,0.000000),ctrl1=(1.000000,0.000000),"
                      "ctrl2=(0.000000,0.500000),end=(2.000000,-1.000000). "
                      "open:start=(2.000000,-1.000000),end=(0.000000,0.000000). move to "),
            std::string::npos)
      << text;
}
