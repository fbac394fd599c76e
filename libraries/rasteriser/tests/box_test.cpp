/*
 * Exercises the integer box and point geometry helpers on hand-worked values. Most cases call one
 * helper on small literals and compare the result exactly, so they also pin the rounding, the
 * half-open edges and the results for degenerate input. Boxes hold x0, y0, x1, y1, with INT_MIN
 * and INT_MAX standing for unbounded edges. The last test instead drives the helpers with extreme
 * coordinates and checks no values. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>
#include <limits.h>

#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/transform.h"

// These operators sit in the global namespace beside the types so that gtest's macros find them by
// argument-dependent lookup, to compare values and to print them on failure.
static bool operator==(const BoundingBox &a, const BoundingBox &b) { return BoundingBox_eq(&a, &b); }
static bool operator==(const Point &a, const Point &b) { return a.x == b.x && a.y == b.y; }
static std::ostream &operator<<(std::ostream &o, const BoundingBox &b) {
  return o << "(" << b.x0 << "," << b.y0 << "," << b.x1 << "," << b.y1 << ")";
}
static std::ostream &operator<<(std::ostream &o, const Point &p) {
  return o << "(" << p.x << "," << p.y << ")";
}

TEST(BoundingBox, IntersectJoinAndSentinels) {
  BoundingBox a = {0, 0, 10, 10}, b = {20, 20, 30, 30};
  // Disjoint boxes are not clamped to an empty one: x0 is max(0, 20) = 20 and x1 is min(10, 30) =
  // 10, which leaves an inverted box.
  EXPECT_EQ(*BoundingBox_intersect(&a, &b), (BoundingBox{20, 20, 10, 10}));
  BoundingBox boxes[] = {{0, 0, 10, 10}, {-5, 3, 2, 4}, {7, 7, 7, 7}, {INT_MIN, 0, INT_MAX, 1}};
  for (BoundingBox box : boxes) {
    // The minimal invalid box is the neutral element of join, and the maximal box that of
    // intersect. The zero-size box {7,7,7,7} must survive too, so join may not skip empty boxes.
    BoundingBox j = box, i = box;
    BoundingBox_join(&j, BoundingBox_getMinInvalid());
    BoundingBox_intersect(&i, BoundingBox_getMax());
    EXPECT_EQ(j, box);
    EXPECT_EQ(i, box);
    BoundingBox m = *BoundingBox_getMinInvalid();
    BoundingBox_join(&m, &box);
    EXPECT_EQ(m, box);
  }
  BoundingBox out;
  BoundingBox_intersect2(&boxes[0], &boxes[1], &out);
  EXPECT_EQ(out, (BoundingBox{0, 3, 2, 4}));
  BoundingBox x = boxes[0];
  // Only the x range shrinks, to max(0, -5) = 0 and min(10, 2) = 2; y stays 0 to 10.
  BoundingBox_intersectOnlyX(&x, &boxes[1]);
  EXPECT_EQ(x, (BoundingBox{0, 0, 2, 10}));
  BoundingBox y = boxes[0];
  BoundingBox_intersectOnlyY(&y, &boxes[1]);
  EXPECT_EQ(y, (BoundingBox{0, 3, 10, 4}));
  BoundingBox mx;
  BoundingBox_setMax(&mx);
  EXPECT_TRUE(BoundingBox_isMax(&mx));
  // Unbounded in x alone is not enough to count as the maximal box.
  EXPECT_FALSE(BoundingBox_isMax(&boxes[3]));
}

TEST(BoundingBox, Containment) {
  BoundingBox b = {0, 0, 10, 10}, empty = {5, 5, 5, 5};
  // The high edges are exclusive: {9, 9} is inside a box ending at 10, {10, 5} is not. Hence
  // INT_MAX is outside even the maximal box, and an empty box does not contain its own corner.
  struct {
    const BoundingBox *box;
    Point p;
    int want;
  } cases[] = {{&b, {10, 5}, 0},
               {&b, {9, 9}, 1},
               {&b, {-1, 0}, 0},
               {BoundingBox_getMax(), {0, 0}, 1},
               {BoundingBox_getMax(), {INT_MIN, INT_MIN}, 1},
               {BoundingBox_getMax(), {INT_MAX, 0}, 0},
               {&empty, {5, 5}, 0}};
  for (auto &c : cases) EXPECT_EQ(BoundingBox_isPointInside(c.box, c.p), c.want) << c.p;
  // Sharing only the edge x = 10 counts as outside, because that column belongs to the right-hand
  // box. Containment allows shared edges, and the outer box comes first.
  BoundingBox touching = {10, 0, 20, 10}, overlapping = {9, 0, 20, 10}, inner = {1, 1, 10, 10};
  EXPECT_TRUE(BoundingBox_isOutside(&b, &touching));
  EXPECT_FALSE(BoundingBox_isOutside(&b, &overlapping));
  EXPECT_TRUE(BoundingBox_isBoxInside(&b, &inner));
  EXPECT_FALSE(BoundingBox_isBoxInside(&inner, &b));
}

TEST(BoundingBox, PointsInAndOut) {
  BoundingBox b = {0, 0, 0, 0};
  BoundingBox_update(&b, {5, 7});
  EXPECT_EQ(b, (BoundingBox{0, 0, 5, 7}));
  Point pts[] = {{3, 4}, {1, 9}};
  // With a last argument of 1 the old box is discarded. With 0, below, it is kept and grows from
  // its zero corner to {1, 9}.
  BoundingBox_fromPoints(&b, pts, 2, 1);
  EXPECT_EQ(b, (BoundingBox{1, 4, 3, 9}));
  b = {0, 0, 0, 0};
  BoundingBox_fromPoints(&b, pts, 2, 0);
  EXPECT_EQ(b, (BoundingBox{0, 0, 1, 9}));
  Point four[4], two[2], origin;
  BoundingBox src = {1, 2, 3, 4};
  // Corners come out in perimeter order, starting at (x0, y0) and going along y first.
  BoundingBox_toPoints(&src, four);
  EXPECT_EQ(four[0], (Point{1, 2}));
  EXPECT_EQ(four[1], (Point{1, 4}));
  EXPECT_EQ(four[2], (Point{3, 4}));
  EXPECT_EQ(four[3], (Point{3, 2}));
  BoundingBox_toCornerPoints(&src, two);
  EXPECT_EQ(two[1], (Point{3, 4}));
  BoundingBox_origin(&src, &origin);
  EXPECT_EQ(origin, (Point{1, 2}));
  BoundingBox_moveOrigin(&src, {10, 20});
  EXPECT_EQ(src, (BoundingBox{10, 20, 12, 22}));
  Point p = {15, -3};
  BoundingBox clip = {0, 0, 10, 10};
  // The high edge is exclusive, so 15 clamps to 9 rather than 10.
  BoundingBox_clipPointToBox(&clip, &p);
  EXPECT_EQ(p, (Point{9, 0}));
}

TEST(BoundingBox, RotateScaleSubtract) {
  // The box turns about its own centre (5, 2), so 10 by 4 becomes 4 by 10.
  BoundingBox r = {0, 0, 10, 4};
  BoundingBox_rotate90(&r);
  EXPECT_EQ(r, (BoundingBox{3, -3, 7, 7}));
  // With an odd side the centre falls on a half. The sums x0 + x1 = 10 and y0 + y1 = 5 are kept,
  // at the price of sides of 6 and 9 instead of 5 and 10.
  r = {0, 0, 10, 5};
  BoundingBox_rotate90(&r);
  EXPECT_EQ(r, (BoundingBox{2, -2, 8, 7}));

  // The factor is 16.16 fixed point, so 0x8000 is one half. Edges round outwards: -1.5 goes to -2,
  // 0.5 as a low edge to 0, and 1.5 as a high edge to 2.
  BoundingBox s = {-3, -3, 3, 3};
  BoundingBox_scale(&s, 0x8000);
  EXPECT_EQ(s, (BoundingBox{-2, -2, 2, 2}));
  s = {1, 1, 3, 3};
  BoundingBox_scale(&s, 0x8000);
  EXPECT_EQ(s, (BoundingBox{0, 0, 2, 2}));

  // Subtraction trims only when the remainder is a single rectangle, that is when the other box
  // spans the full width or height. One in the middle leaves the box whole; one covering
  // everything gives an inverted box.
  BoundingBox box = {0, 0, 10, 10}, out;
  struct {
    BoundingBox sub, want;
  } cases[] = {{{-5, -5, 15, 4}, {0, 4, 10, 10}},
               {{-5, 6, 15, 15}, {0, 0, 10, 6}},
               {{2, 2, 4, 4}, {0, 0, 10, 10}},
               {{-1, -1, 11, 11}, {11, 11, -1, -1}},
               {{-1, -5, 4, 15}, {4, 0, 10, 10}}};
  for (auto &c : cases) {
    BoundingBox_subtract2(&box, &c.sub, &out);
    EXPECT_EQ(out, c.want) << c.sub;
  }
}

TEST(BoundingBox, Transform) {
  Wasp_Transform t = {0, 0x10000, -0x10000, 0, 100, 0}; // (x, y) -> (100 - y, x)
  BoundingBox b = {0, 0, 10, 20};
  BoundingBox_transform(&b, &t);
  EXPECT_EQ(b, (BoundingBox{80, 0, 100, 10}));
  BoundingBox_transformInverse(&b, &t);
  EXPECT_EQ(b, (BoundingBox{0, 0, 10, 20}));
  // Doubling plus an offset of (4, 6), undone: (24 - 4) / 2 = 10 and (46 - 6) / 2 = 20.
  Wasp_Transform scale = {0x20000, 0, 0, 0x20000, 4, 6};
  b = {4, 6, 24, 46};
  BoundingBox_transformInverse(&b, &scale);
  EXPECT_EQ(b, (BoundingBox{0, 0, 10, 20}));
  // The shear maps x to x + y, so its inverse takes x - y, which runs from 0 - 10 to 10 - 0 over
  // the box.
  Wasp_Transform shear = {0x10000, 0, 0x10000, 0x10000, 0, 0};
  b = {0, 0, 10, 10};
  BoundingBox_transformInverse(&b, &shear);
  EXPECT_EQ(b, (BoundingBox{-10, 0, 10, 10}));
  // The determinant is 1 - 1 = 0, so no inverse exists and the result is the zero box.
  Wasp_Transform singular = {0x10000, 0x10000, 0x10000, 0x10000, 3, 3};
  b = {1, 2, 3, 4};
  BoundingBox_transformInverse(&b, &singular);
  EXPECT_EQ(b, (BoundingBox{0, 0, 0, 0}));
}

TEST(BoundingBox, DocBoxToScreenBox) {
  // At resolution 96, 65536 document units make 96 pixels, so with offset 10 the far edge is 106.
  // Mode 0 covers partly touched pixels; mode 1 moves a start of 1 unit on to 11 and ends at 105.
  // INT_MIN and INT_MAX pass through edge by edge, without scaling or offset.
  struct {
    BoundingBox doc;
    int mode;
    BoundingBox want;
  } cases[] = {{{0, 0, 65536, 65536}, 0, {10, 20, 106, 116}},
               {{0, 0, 65536, 65536}, 1, {10, 20, 105, 115}},
               {{1, 1, 65536, 65536}, 0, {10, 20, 106, 116}},
               {{1, 1, 65536, 65536}, 1, {11, 21, 105, 115}},
               {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 0, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}},
               {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 1, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}},
               {{INT_MIN, 0, 65536, INT_MAX}, 0, {INT_MIN, 20, 106, INT_MAX}}};
  for (auto &c : cases) {
    BoundingBox out;
    Coord_docBoxToScreenBox(&c.doc, NULL, 10, 20, 96, &out, c.mode);
    EXPECT_EQ(out, c.want) << c.doc << " mode " << c.mode;
  }
  // The transform applies before the scaling: 32768 doubled is 65536 units, hence 96 pixels.
  Wasp_Transform twice = {0x20000, 0, 0, 0x20000, 0, 0};
  BoundingBox doc = {0, 0, 32768, 32768}, out;
  Coord_docBoxToScreenBox(&doc, &twice, 0, 0, 96, &out, 0);
  EXPECT_EQ(out, (BoundingBox{0, 0, 96, 96}));
}

TEST(Point, RotateIntersectProject) {
  Point out;
  EXPECT_EQ(*Point_rotate(&out, {0, 0}, {1, 0}, 1), (Point{0, 1}));
  EXPECT_EQ(*Point_rotate(&out, {0, 0}, {1, 0}, 0), (Point{0, -1}));
  EXPECT_EQ(*Point_intersect(&out, {0, 0}, {10, 10}, {0, 10}, {10, 0}), (Point{5, 5}));
  // Lines without a crossing still give a defined point: parallel lines return the first line's
  // second point, while the vertical and horizontal cases below return the first point.
  EXPECT_EQ(*Point_intersect(&out, {0, 0}, {10, 0}, {0, 5}, {10, 5}), (Point{10, 0}));
  EXPECT_EQ(*Point_intersectX(&out, {0, 0}, {10, 5}, 4), (Point{4, 2}));
  EXPECT_EQ(*Point_intersectX(&out, {3, 0}, {3, 9}, 7), (Point{3, 0}));
  EXPECT_EQ(*Point_intersectY(&out, {0, 0}, {5, 10}, 4), (Point{2, 4}));
  EXPECT_EQ(*Point_intersectY(&out, {0, 3}, {9, 3}, 7), (Point{0, 3}));
  // The result lies the given distance from the first point towards the second: (3, 4) has length
  // 5, so distance 10 gives (6, 8). Coincident points have no direction and give the point itself.
  EXPECT_EQ(*Point_project(&out, {0, 0}, {3, 4}, 10), (Point{6, 8}));
  EXPECT_EQ(*Point_project(&out, {0, 0}, {0, -5}, 2), (Point{0, -2}));
  EXPECT_EQ(*Point_project(&out, {2, 2}, {2, 2}, 9), (Point{2, 2}));
  EXPECT_EQ(*Point_project(&out, {5, 1}, {0, 1}, 2), (Point{3, 1}));
}

TEST(Point, ExtremeCoordinatesRunClean) {
  // Wrapping is defined; the point is that nothing traps.
  const int32_t v[] = {INT_MIN, INT_MIN + 1, -1, 0, 1, INT_MAX - 1, INT_MAX};
  // All 343 triples run, which includes coincident points, inverted boxes, and zero or negative
  // scales and resolutions.
  Point out;
  for (int32_t a : v)
    for (int32_t b : v)
      for (int32_t c : v) {
        Point p1 = {a, b}, p2 = {b, c}, p3 = {c, a}, p4 = {a, c};
        Point_intersect(&out, p1, p2, p3, p4);
        Point_intersectX(&out, p1, p2, c);
        Point_intersectY(&out, p1, p2, c);
        Point_project(&out, p1, p2, c);
        Point_rotate(&out, p1, p3, 1);
        BoundingBox box = {a, b, c, a};
        BoundingBox_rotate90(&box);
        BoundingBox_scale(&box, c);
        // The same box is passed as source and destination, so this also covers in-place
        // conversion.
        Coord_docBoxToScreenBox(&box, NULL, a, b, c, &box, 1);
      }
  SUCCEED();
}
