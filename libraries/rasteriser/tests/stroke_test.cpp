/*
 * Strokes small paths and compares the resulting outline, word by word or by its bounds, with
 * values worked out by hand. Paths and outlines are flat word lists: a tag, then as many x, y
 * pairs as its low two bits say. Tag 9 starts a piece, 1 moves without drawing, 5 draws a line, 7
 * a cubic, and 4 closes. The stroke helper builds the source path, runs the stroker under the
 * identity transform and returns the outline's words. Expected outlines are put together from
 * bands (the two long edges of a segment), joints and caps in the order the stroker writes them,
 * so a change of order fails these tests even when the shape is the same.
 */
#include <gtest/gtest.h>
#include <limits.h>
#include <math.h>

#include <algorithm>
#include <random>

#include "libraries/rasteriser/wasp_error.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/stroke.h"
#include "libraries/rasteriser/tests/path_test_util.h"


// Width is the full width, so the default 20 puts the edges 10 either side of the path. The fixed
// 10 and 15 are the triangle cap's half base and length; the box and closed-path tests depend on
// them or override them.
static Wasp_Stroke record(int join, int startCap, int endCap, int32_t width = 20,
                          int32_t mitre = 1000) {
  return {WASP_STROKE_FLAGS(join, startCap, endCap), width, mitre, 10, 15, NULL};
}

// Without a result pointer any error fails the test at once; with one, the caller receives the
// code and must check it. A null clip strokes the whole path.
static Words stroke(const Words &path, const Wasp_Stroke &r, int *result = nullptr,
                    const BoundingBox *clip = nullptr) {
  TestPath src, out;
  EXPECT_EQ(build(src, path), 0);
  int e = Wasp_Path_stroke(NULL, src, out, Wasp_Transform_getId(), &r, 0x10000, clip);
  if (result) *result = e;
  else EXPECT_EQ(e, 0);
  return wordsOf(out);
}

const Words line = {9, 0, 0, 5, 100, 0};
// The far edge runs backwards, from (100, 10) to (0, 10), so that caps and joints can complete a
// loop with one winding direction.
const Words band = {9, 0, -10, 5, 100, -10, 1, 100, 10, 5, 0, 10};

static Words cat(std::initializer_list<Words> parts) {
  Words all;
  for (auto &p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Each start cap runs from (0, 10) to (0, −10) and each end cap from (100, −10) to (100, 10),
// followed by a move back to the first point. The triangle lists its base corners twice because
// its half base of 10 equals half the width, so base and band corners coincide.
TEST(Stroke, Caps) {
  struct {
    int startCap, endCap;
    Words start, end;
  } cases[] = {
      {Wasp_Stroke_Cap_Butt, Wasp_Stroke_Cap_Butt, {1, 0, 10, 5, 0, -10},
       {1, 100, -10, 5, 100, 10}},
      {Wasp_Stroke_Cap_Square, Wasp_Stroke_Cap_Square,
       {1, 0, 10, 5, -10, 10, 5, -10, -10, 5, 0, -10},
       {1, 100, -10, 5, 110, -10, 5, 110, 10, 5, 100, 10}},
      {Wasp_Stroke_Cap_Triangle, Wasp_Stroke_Cap_Triangle,
       {1, 0, 10, 5, 0, 10, 5, -15, 0, 5, 0, -10, 5, 0, -10},
       {1, 100, -10, 5, 100, -10, 5, 115, 0, 5, 100, 10, 5, 100, 10}},
      // A radius of 10 is within 64 units of its chords at once.
      {Wasp_Stroke_Cap_Round, Wasp_Stroke_Cap_Round, {1, 0, 10, 5, -10, 0, 5, 0, -10},
       {1, 100, -10, 5, 110, 0, 5, 100, 10}},
  };
  for (auto &c : cases) {
    Words want = cat({band, c.start, c.end, {1, 0, -10}});
    EXPECT_EQ(stroke(line, record(0, c.startCap, c.endCap)), want) << c.startCap;
  }
}

TEST(Stroke, RoundCapFollowsTheCircle) {
  Wasp_Stroke r = record(0, Wasp_Stroke_Cap_Round, Wasp_Stroke_Cap_Round, 2560);
  Words out = stroke({9, 0, 0, 5, 10000, 0}, r);
  int arcPoints = 0;
  // Skips the 12 words of the band, then steps by 3, which holds only while each tag after it
  // carries a single point.
  for (size_t i = 12; i + 3 <= out.size(); i += 3) {
    double x = out[i + 1], y = out[i + 2];
    // The nearer end of the line is the centre of the cap the point belongs to. Half of 2560 gives
    // the radius 1280, and 64 is the allowed flattening error.
    double d = x < 5000 ? hypot(x, y) : hypot(x - 10000, y);
    EXPECT_NEAR(d, 1280, 64) << i;
    if (out[i] == 5) arcPoints++;
  }
  EXPECT_GT(arcPoints, 8);
}

// A right turn: (0,0) -> (100,0) -> (100,100), width 20.
const Words corner = {9, 0, 0, 5, 100, 0, 5, 100, 100};
// The second segment points along +y, so its first edge lies at x = 110 and its returning edge at
// x = 90.
const Words bands = {9, 0, -10, 5, 100, -10, 1, 100, 10, 5, 0, 10,
                     1, 110, 0, 5, 110, 100, 1, 90, 100, 5, 90, 0};
const Words capsAtEnds = {1, 0, 10, 5, 0, -10, 1, 110, 100, 5, 90, 100, 1, 0, -10};

// The mitre limit is a length in path units, not a ratio: at a right angle the mitre is 20 / sin
// 45° = 28.28. The cases expect 28 still to mitre and 27 to bevel. Both sides of the corner are
// joined; only the outer one, from (100, −10) to (110, 0), changes with the join.
TEST(Stroke, Joins) {
  struct {
    int join;
    int32_t mitre;
    Words joint;
  } cases[] = {
      {Wasp_Stroke_Join_Bevel, 1000, {1, 90, 0, 5, 100, 10, 1, 100, -10, 5, 110, 0}},
      {Wasp_Stroke_Join_Mitre, 29, {1, 100, -10, 5, 110, -10, 5, 110, 0, 1, 90, 0, 5, 100, 10}},
      {Wasp_Stroke_Join_Mitre, 28, {1, 100, -10, 5, 110, -10, 5, 110, 0, 1, 90, 0, 5, 100, 10}},
      // The mitre is 28.28 long: a limit just below it bevels.
      {Wasp_Stroke_Join_Mitre, 27, {1, 90, 0, 5, 100, 10, 1, 100, -10, 5, 110, 0}},
      {Wasp_Stroke_Join_Round, 0,
       {1, 90, 0, 5, 100, 10, 1, 100, -10, 7, 105, -10, 110, -5, 110, 0, 5, 110, 0}},
  };
  for (auto &c : cases) {
    Words want = cat({bands, c.joint, capsAtEnds});
    EXPECT_EQ(stroke(corner, record(c.join, 0, 0, 20, c.mitre)), want)
        << c.join << " " << c.mitre;
  }
  // A left turn puts the outside on the other side.
  Words left = stroke({9, 0, 0, 5, 100, 0, 5, 100, -100}, record(Wasp_Stroke_Join_Mitre, 0, 0));
  // The outside now runs from (110, 0) through the tip (110, 10) to (100, 10), the reverse of the
  // right turn's direction, which keeps the winding the same.
  Words joint = {1, 110, 0, 5, 110, 10, 5, 100, 10, 1, 100, -10, 5, 90, 0};
  EXPECT_NE(std::search(left.begin(), left.end(), joint.begin(), joint.end()), left.end());
}

// The result is 1 when b turns to the negative side of a, as (1, 0) to (2, −1) does with cross
// product −1. A zero cross product can't separate the parallel cases: the same direction gives 0,
// the opposite gives 1.
TEST(Stroke, TopSide) {
  struct {
    int32_t ax, ay, bx, by;
    int want;
  } cases[] = {{100, 0, 0, 100, 0}, {100, 0, 0, -100, 1}, {1, 0, 1, 0, 0},
               {1, 0, -1, 0, 1},    {1, 0, 2, -1, 1},     {1, 0, 2, 1, 0},
               {-3, -3, 3, -3, 0},  {INT_MIN, INT_MIN, INT_MAX, INT_MIN, 0}};
  for (auto &c : cases) {
    EXPECT_EQ(Wasp_isTopSide(c.ax, c.ay, c.bx, c.by), c.want) << c.ax << "," << c.ay << " "
                                                             << c.bx << "," << c.by;
    if (c.ax != INT_MIN) {
      // The 64-bit casts matter: 32-bit products would overflow for large coordinates.
      int64_t cross = (int64_t)c.ax * c.by - (int64_t)c.ay * c.bx;
      if (cross != 0) {
        EXPECT_EQ(c.want, cross < 0 ? 1 : 0);
      }
    }
  }
}

// Steps by tag size, so cubics count with their control points and a close adds nothing. An empty
// list leaves the box invalid.
static void boundsOfWords(const Words &w, BoundingBox *b) {
  *b = *BoundingBox_getMinInvalid();
  for (size_t i = 0; i < w.size(); i += 1 + 2 * (w[i] & 3))
    for (int k = 0; k < (w[i] & 3); k++) BoundingBox_update(b, {w[i + 1 + 2 * k], w[i + 2 + 2 * k]});
}

// Half the width beyond the 0 to 100 square gives −10 to 110 for all three joins, mitred corners
// included. Any cap would break through that by hundreds of units.
TEST(Stroke, ClosedPathHasNoCaps) {
  Words square = {9, 0, 0, 5, 100, 0, 5, 100, 100, 5, 0, 100, 4};
  for (int join = 0; join < 3; join++) {
    Wasp_Stroke r = record(join, Wasp_Stroke_Cap_Triangle, Wasp_Stroke_Cap_Triangle);
    r.triangleLength = 500; // a cap would reach far out
    Words out = stroke(square, r);
    BoundingBox b;
    boundsOfWords(out, &b);
    EXPECT_GE(b.x0, -10);
    EXPECT_LE(b.x1, 110);
    EXPECT_GE(b.y0, -10);
    EXPECT_LE(b.y1, 110);
    // The last piece ends back at the first band's start.
    EXPECT_EQ(Words(out.end() - 3, out.end()), (Words{1, 0, -10}));
  }
}

// The outline has a single tag 9: the gap is only a tag 1 move inside the same piece, so the
// closing move returns to (0, −10), not to the second band.
TEST(Stroke, GapEndsAPieceWithCaps) {
  Wasp_Stroke r = record(Wasp_Stroke_Join_Bevel, Wasp_Stroke_Cap_Butt, Wasp_Stroke_Cap_Butt);
  Words out = stroke({9, 0, 0, 5, 100, 0, 1, 200, 0, 5, 300, 0}, r);
  Words want = {9, 0, -10, 5, 100, -10, 1, 100, 10, 5, 0, 10,   // first band
                1, 100, -10, 5, 100, 10,                         // end cap at the gap
                1, 200, -10, 5, 300, -10, 1, 300, 10, 5, 200, 10, // second band
                1, 200, 10, 5, 200, -10,                          // its start cap
                1, 0, 10, 5, 0, -10,                              // first piece's start cap
                1, 300, -10, 5, 300, 10,                          // last end cap
                1, 0, -10};
  EXPECT_EQ(out, want);
}

TEST(Stroke, DegenerateAndClipped) {
  // A lone point with round caps draws nothing with area: every point is it.
  Words dot = stroke({9, 5, 5, 5, 5, 5}, record(1, 1, 1));
  // An empty outline passes as well.
  for (size_t i = 0; i < dot.size(); i += 3) EXPECT_TRUE(dot[i + 1] == 5 && dot[i + 2] == 5);
  // A cubic wholly left of the clip box is stroked as its chord.
  BoundingBox clip = {1000, -5000, 5000, 5000};
  Words curve = {9, 0, 0, 7, 0, 300, 100, 300, 100, 0};
  Words out = stroke(curve, record(2, 0, 0), nullptr, &clip);
  EXPECT_EQ(out, cat({band, {1, 0, 10, 5, 0, -10}, {1, 100, -10, 5, 100, 10}, {1, 0, -10}}));
  // Without the clip it is flattened into many pieces.
  EXPECT_GT(stroke(curve, record(2, 0, 0)).size(), out.size() + 12);
}

// A bad join must be refused before the output is touched, so its earlier contents are compared
// afterwards.
TEST(Stroke, Errors) {
  TestPath src, out;
  ASSERT_EQ(build(src, line), 0);
  ASSERT_EQ(build(out, {9, 1, 1}), 0);
  Wasp_Stroke bad = record(3, 0, 0);
  EXPECT_EQ(Wasp_Path_stroke(NULL, src, out, Wasp_Transform_getId(), &bad, 0x10000, NULL),
            Error_Wasp_BadJoin);
  EXPECT_EQ(wordsOf(out), (Words{9, 1, 1}));
  BoundingBox box;
  EXPECT_EQ(Wasp_Path_getStrokeBox(NULL, src, &box, Wasp_Transform_getId(), &bad),
            Error_Wasp_BadJoin);
  // Word 3 is the line's tag 5; 2 is not a valid tag.
  src->data[3] = 2;
  Wasp_Stroke ok = record(0, 0, 0);
  EXPECT_EQ(Wasp_Path_stroke(NULL, src, out, Wasp_Transform_getId(), &ok, 0x10000, NULL),
            Error_Wasp_BadTag);
  EXPECT_EQ(Wasp_Path_getStrokeBox(NULL, src, &box, Wasp_Transform_getId(), &ok),
            Error_Wasp_BadTag);
}

// With width 100 the box grows 50 sideways, and past an end only as far as its cap reaches: 0 for
// butt, 15 for the triangle.
TEST(StrokeBox, Shapes) {
  TestPath p;
  ASSERT_EQ(build(p, {9, 0, 0, 5, 1000, 0}), 0);
  struct {
    int startCap, endCap;
    BoundingBox want;
  } cases[] = {{0, 0, {0, -50, 1000, 50}},
               {2, 2, {-50, -50, 1050, 50}},
               {1, 1, {-50, -50, 1050, 50}},
               {3, 0, {-15, -50, 1000, 50}}};
  for (auto &c : cases) {
    Wasp_Stroke r = record(0, c.startCap, c.endCap, 100);
    BoundingBox b;
    ASSERT_EQ(Wasp_Path_getStrokeBox(NULL, p, &b, Wasp_Transform_getId(), &r), 0);
    EXPECT_TRUE(BoundingBox_eq(&b, &c.want))
        << c.startCap << ": " << b.x0 << "," << b.y0 << "," << b.x1 << "," << b.y1;
  }
  TestPath c;
  ASSERT_EQ(build(c, corner), 0);
  Wasp_Stroke mitre = record(0, 0, 0, 20, 100);
  BoundingBox b;
  ASSERT_EQ(Wasp_Path_getStrokeBox(NULL, c, &b, Wasp_Transform_getId(), &mitre), 0);
  EXPECT_TRUE(b.x0 == 0 && b.y0 == -10 && b.x1 == 110 && b.y1 == 100);
  // Scale 2 in 16.16 fixed point. The path doubles but the width does not: x reaches 200 + 10 =
  // 210.
  Wasp_Transform twice = {0x20000, 0, 0, 0x20000, 0, 0};
  ASSERT_EQ(Wasp_Path_getStrokeBox(NULL, c, &b, &twice, &mitre), 0);
  EXPECT_TRUE(b.x0 == 0 && b.y0 == -10 && b.x1 == 210 && b.y1 == 200);
}

// Random paths: the outline of every join and cap lies inside the stroke
// box (give or take rounding).
TEST(StrokeBox, HoldsTheOutline) {
  std::mt19937 rng(5);
  for (int round = 0; round < 200; round++) {
    TestPath p;
    // Coordinates from −10000 to 10000.
    auto v = [&]() { return (int32_t)(rng() % 20001) - 10000; };
    ASSERT_EQ(Wasp_Path_moveTo(p, v(), v()), 0);
    int n = 1 + rng() % 6;
    for (int i = 0; i < n; i++) {
      switch (rng() % 4) {
      case 0: ASSERT_EQ(Wasp_Path_bezierTo(p, v(), v(), v(), v(), v(), v()), 0); break;
      case 1: ASSERT_EQ(Wasp_Path_quadraticTo(p, v(), v(), v(), v()), 0); break;
      case 2: ASSERT_EQ(Wasp_Path_gapTo(p, v(), v()), 0); break;
      default: ASSERT_EQ(Wasp_Path_lineTo(p, v(), v()), 0); break;
      }
    }
    if (rng() % 2) Wasp_Path_close(p);
    // Joins stop at 2 since 3 is rejected, while all four cap values are valid.
    Wasp_Stroke r = record(rng() % 3, rng() % 4, rng() % 4, 100 + rng() % 2000, rng() % 4000);
    r.triangleHalfBase = rng() % 2000;
    r.triangleLength = rng() % 2000;
    TestPath out;
    ASSERT_EQ(Wasp_Path_stroke(NULL, p, out, Wasp_Transform_getId(), &r, 0x10000, NULL), 0);
    BoundingBox box, outline;
    ASSERT_EQ(Wasp_Path_getStrokeBox(NULL, p, &box, Wasp_Transform_getId(), &r), 0);
    Wasp_Path_getRawBoundingBox(NULL, out, &outline);
    const int slack = 2;
    SCOPED_TRACE(testing::Message() << "join " << ((r.flags >> 1) & 3) << " caps " << ((r.flags >> 3) & 3) << "," << ((r.flags >> 5) & 3) << " width " << r.width);
    EXPECT_GE(outline.x0, box.x0 - slack) << round;
    EXPECT_GE(outline.y0, box.y0 - slack) << round;
    EXPECT_LE(outline.x1, box.x1 + slack) << round;
    EXPECT_LE(outline.y1, box.y1 + slack) << round;
  }
}

// The pattern alternates drawn and skipped lengths and ends at −1. Unlike a gap in the path, each
// dash starts a piece of its own, so counting tag 9 counts dashes.
TEST(Stroke, DashedStroke) {
  int32_t pattern[] = {40, 20, -1};
  Wasp_Stroke r = record(0, 0, 0);
  r.dashPattern = pattern;
  Words out = stroke(line, r);
  // Two dashes, [0, 40] and [60, 100], each a band with two butt caps.
  Words first = {9, 0, -10, 5, 40, -10, 1, 40, 10, 5, 0, 10};
  Words second = {9, 60, -10, 5, 100, -10, 1, 100, 10, 5, 60, 10};
  EXPECT_NE(std::search(out.begin(), out.end(), first.begin(), first.end()), out.end());
  EXPECT_NE(std::search(out.begin(), out.end(), second.begin(), second.end()), out.end());
  int moves = 0;
  for (size_t i = 0; i < out.size(); i += 1 + 2 * (out[i] & 3)) moves += out[i] == 9;
  EXPECT_EQ(moves, 2);
  // A first entry of 0 draws nothing.
  int32_t none[] = {0, 10, -1};
  r.dashPattern = none;
  EXPECT_TRUE(stroke(line, r).empty());
}

// With a clip, the dashes wholly beyond one side of it are left out: a
// dashed line two million units long keeps only the few dashes near the
// clip instead of tens of thousands.
TEST(Stroke, DashesBeyondTheClipAreLeftOut) {
  // The period is 60, so 2,000,000 / 60 gives about 33,333 dashes unclipped.
  const Words longLine = {9, -1000000, 0, 5, 1000000, 0};
  int32_t pattern[] = {40, 20, -1};
  Wasp_Stroke r = record(0, 0, 0);
  r.dashPattern = pattern;
  auto moves = [](const Words &out, int32_t *lo, int32_t *hi) {
    int n = 0;
    for (size_t i = 0; i < out.size(); i += 1 + 2 * (out[i] & 3))
      if (out[i] == 9) {
        n++;
        *lo = std::min(*lo, out[i + 1]);
        *hi = std::max(*hi, out[i + 1]);
      }
    return n;
  };
  int32_t lo = INT32_MAX, hi = INT32_MIN;
  EXPECT_GT(moves(stroke(longLine, r), &lo, &hi), 30000);
  const BoundingBox clip = {-100, -100, 100, 100};
  lo = INT32_MAX, hi = INT32_MIN;
  // Dashes start at −1000000 + 60k, so those at −100, −40, 20 and 80 meet the clip, while the one
  // from −160 to −120 ends short of it.
  int kept = moves(stroke(longLine, r, nullptr, &clip), &lo, &hi);
  EXPECT_GE(kept, 3);
  EXPECT_LE(kept, 5);
  // A kept dash may start up to one dash length, 40, left of the clip and still reach into it.
  EXPECT_GE(lo, -100 - 40);
  EXPECT_LE(hi, 100);
  // Every dash of a line wholly above the clip goes.
  const Words above = {9, -1000, -500, 5, 1000, -500};
  EXPECT_TRUE(stroke(above, r, nullptr, &clip).empty());
}

// Combines a cubic, a closed path, round joins, two cap kinds and dashes so that many allocations
// are reached. The first error skips the remaining steps and becomes the result, and both paths
// are destroyed on every route so that a failure leaks nothing.
static int strokeWorkload(void *) {
  Wasp_Path *src = NULL, *out = NULL;
  int error = Wasp_Path_create(&src, 0x10000);
  if (error == 0) error = Wasp_Path_create(&out, 0x10000);
  if (error == 0) error = Wasp_Path_moveTo(src, 0, 0);
  if (error == 0) error = Wasp_Path_bezierTo(src, 0, 50000, 50000, 50000, 50000, 0);
  if (error == 0) error = Wasp_Path_lineTo(src, 0, 0);
  if (error == 0) error = Wasp_Path_close(src);
  int32_t pattern[] = {3000, 2000, -1};
  Wasp_Stroke r = record(Wasp_Stroke_Join_Round, Wasp_Stroke_Cap_Round, Wasp_Stroke_Cap_Square,
                         2000);
  r.dashPattern = pattern;
  if (error == 0)
    error = Wasp_Path_stroke(NULL, src, out, Wasp_Transform_getId(), &r, 0x10000, NULL);
  Wasp_Path_destroy(src);
  Wasp_Path_destroy(out);
  return error;
}

TEST(Stroke, EveryAllocationFailure) {
  Pal_Mem_Test_Report r;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(strokeWorkload, NULL, 0, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault;
}
