/*
 * Flattens quadratic and cubic curves into line points and checks the points, then checks the
 * boxes of curve records and of whole paths. The helpers pack points into a record and run a
 * splitter with collect as its sink, which gathers the points in order. The start point is not
 * part of the result, so a curve that never leaves its start gives an empty list. A non-zero
 * return from the sink ends the split and becomes its result.
 */
#include <gtest/gtest.h>
#include <limits.h>

#include <random>
#include <vector>

#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/tests/path_test_util.h"

typedef std::vector<Point> Points;

// The context is the caller's Points list. Returning 0 lets the split go on.
static int collect(const int32_t *p, void *context, const int32_t *current,
                   const int32_t *start) {
  EXPECT_EQ(current, nullptr);
  EXPECT_EQ(start, nullptr);
  ((Points *)context)->push_back({p[0], p[1]});
  return 0;
}

static Points quadratic(Point a, Point c, Point e) {
  // Index 2 is a gap between the start point and the rest, and holds no coordinate. The control
  // point is at 3 and 4, the end at 5 and 6.
  int32_t rec[7] = {a.x, a.y, 0, c.x, c.y, e.x, e.y};
  Points out;
  EXPECT_EQ(Wasp_Quadratic_split(rec, collect, &out), 0);
  return out;
}

static Points cubic(Point a, Point b, Point c, Point e, const BoundingBox *skip = NULL) {
  int32_t rec[9] = {a.x, a.y, 0, b.x, b.y, c.x, c.y, e.x, e.y};
  Points out;
  EXPECT_EQ(Wasp_Bezier_splitExt(rec, collect, &out, skip), 0);
  return out;
}

static void expectChain(const Points &pts, Point start, Point end) {
  // Leaves the helper before back() is called on an empty list, which would be undefined.
  ASSERT_FALSE(pts.empty());
  EXPECT_EQ(pts.back().x, end.x);
  EXPECT_EQ(pts.back().y, end.y);
  // Starting from the curve's start makes a first point that equals it count as a repeat.
  Point prev = start;
  for (const Point &p : pts) {
    EXPECT_FALSE(p.x == prev.x && p.y == prev.y) << "repeated point";
    prev = p;
  }
}

TEST(Flatten, Quadratic) {
  Points straight = quadratic({0, 0}, {50, 0}, {100, 0});
  ASSERT_EQ(straight.size(), 1u);
  EXPECT_EQ(straight[0].x, 100);
  EXPECT_TRUE(quadratic({7, 7}, {7, 7}, {7, 7}).empty());
  Points arc = quadratic({0, 0}, {0, 1 << 20}, {1 << 20, 0});
  EXPECT_GT(arc.size(), 10u);
  EXPECT_LE(arc.size(), 4096u);
  expectChain(arc, {0, 0}, {1 << 20, 0});
}

TEST(Flatten, Cubic) {
  EXPECT_TRUE(cubic({5, 5}, {5, 5}, {5, 5}, {5, 5}).empty());
  Points straight = cubic({0, 0}, {10, 0}, {20, 0}, {30, 0});
  ASSERT_EQ(straight.size(), 1u);
  EXPECT_EQ(straight[0].x, 30);
  // All four points are on one line, but the controls lie beyond both ends. The curve doubles
  // back, so a single piece to the end point would lose the turns.
  Points back = cubic({0, 0}, {-1000, 0}, {1000, 0}, {100, 0});
  EXPECT_GT(back.size(), 1u);
  expectChain(back, {0, 0}, {100, 0});
  Points large = cubic({0, 0}, {0, 1 << 24}, {1 << 24, 1 << 24}, {1 << 24, 0});
  EXPECT_LE(large.size(), 256u);
  EXPECT_GT(large.size(), 100u);
  expectChain(large, {0, 0}, {1 << 24, 0});
  // A skip box holding both control points makes the whole curve one piece.
  BoundingBox all = {-10, -10, 1 << 25, 1 << 25};
  Points skipped = cubic({0, 0}, {0, 1 << 24}, {1 << 24, 1 << 24}, {1 << 24, 0}, &all);
  ASSERT_EQ(skipped.size(), 1u);
}

TEST(Flatten, SinkErrorStops) {
  int32_t q[7] = {0, 0, 0, 0, 1 << 20, 1 << 20, 0};
  int32_t c[9] = {0, 0, 0, 0, 1 << 20, 1 << 20, 1 << 20, 1 << 20, 0};
  int calls = 0;
  // Without captures the lambda converts to a plain function pointer, so the count has to travel
  // through the context.
  auto five = [](const int32_t *, void *n, const int32_t *, const int32_t *) {
    ++*(int *)n;
    return 5;
  };
  EXPECT_EQ(Wasp_Quadratic_split(q, five, &calls), 5);
  EXPECT_EQ(Wasp_Bezier_split(c, five, &calls), 5);
  // One call from each splitter: neither goes on after the first 5.
  EXPECT_EQ(calls, 2);
}

// Coordinates near the ends of the 32-bit range: both flatteners end, stay
// bounded and finish on the end point.
TEST(Flatten, ExtremeCoordinates) {
  // The fixed seed gives the same 300 sets of curves on each run.
  std::mt19937 rng(99);
  const int32_t edge[] = {INT_MIN, INT_MIN + 1, -1, 0, 1, INT_MAX - 1, INT_MAX};
  for (int i = 0; i < 300; i++) {
    auto v = [&]() { return rng() % 2 ? edge[rng() % 7] : (int32_t)rng(); };
    Point a = {v(), v()}, b = {v(), v()}, c = {v(), v()}, e = {v(), v()};
    Points q = quadratic(a, b, e);
    ASSERT_LT(q.size(), 1u << 20);
    // An empty list is allowed, as when all the points coincide.
    if (!q.empty()) {
      EXPECT_TRUE(q.back().x == e.x && q.back().y == e.y);
    }
    Points k = cubic(a, b, c, e);
    ASSERT_LE(k.size(), 256u);
    if (!k.empty()) {
      EXPECT_TRUE(k.back().x == e.x && k.back().y == e.y);
    }
  }
}

TEST(Flatten, CurveRecordHelpers) {
  int32_t c[9] = {0, 0, 77, 10, -5, 20, 30, 3, 4};
  BoundingBox b;
  Wasp_Bezier_getBoundingBox(c, &b);
  EXPECT_TRUE(b.x0 == 0 && b.y0 == -5 && b.x1 == 20 && b.y1 == 30);
  // The quadratic reads only the first seven words. The box is the same because the cubic's end
  // point (3, 4) lies inside it.
  Wasp_Quadratic_getBoundingBox(c, &b);
  EXPECT_TRUE(b.x0 == 0 && b.y0 == -5 && b.x1 == 20 && b.y1 == 30);
  Wasp_Transform t = {0x10000, 0, 0, 0x10000, 100, 0};
  int32_t out[9] = {};
  out[2] = 55;
  Wasp_Bezier_transform(out, c, &t);
  EXPECT_EQ(out[0], 100);
  EXPECT_EQ(out[2], 55); // not written
  EXPECT_EQ(out[7], 103);
  // Source and target are the same record, so the transform must work in place.
  Wasp_Quadratic_transform(c, c, &t);
  EXPECT_EQ(c[5], 120);
  EXPECT_EQ(c[7], 3); // beyond a quadratic: not written
}

TEST(PathBounds, RawAndTransformed) {
  TestPath p;
  BoundingBox b;
  Wasp_Path_getRawBoundingBox(NULL, p, &b);
  // An empty path gives an inverted box, which any point would then replace under min and max.
  EXPECT_TRUE(b.x0 == INT_MAX && b.y0 == INT_MAX && b.x1 == INT_MIN && b.y1 == INT_MIN);
  ASSERT_EQ(build(p, {9, 0, 0, 5, 10, 20}), 0);
  Wasp_Path_getRawBoundingBox(NULL, p, &b);
  EXPECT_TRUE(b.x0 == 0 && b.y0 == 0 && b.x1 == 10 && b.y1 == 20);

  const int32_t U = 65536;
  Wasp_Path_clear(p);
  ASSERT_EQ(build(p, {9, 0, 0, 6, 0, 100 * U, 100 * U, 0}), 0);
  Wasp_Path_getRawBoundingBox(NULL, p, &b);
  // The box follows the curve and not its control point: at the middle, y is 2 * 100 / 4 = 50.
  EXPECT_EQ(b.y1, 50 * U);
  EXPECT_EQ(b.x1, 100 * U);
  EXPECT_EQ(b.y0, 0);

  // A cubic bulging out of its end points' box: tighter than the control box.
  Wasp_Path_clear(p);
  ASSERT_EQ(build(p, {9, 0, 0, 7, 0, 1000 * U, 100 * U, 1000 * U, 100 * U, 0}), 0);
  Wasp_Path_getRawBoundingBox(NULL, p, &b);
  // Both controls are at 1000, each weighted 3/8 at the middle, which gives 750.
  EXPECT_NEAR(b.y1, 750 * U, 2 * U);
  EXPECT_LT(b.y1, 1000 * U);

  Wasp_Transform t = {0, 0x10000, -0x10000, 0, 0, 0}; // (x, y) -> (-y, x)
  BoundingBox m;
  EXPECT_EQ(Wasp_Path_getBoundingBox(NULL, p, &t, &m), 0);
  // The greatest y becomes the least x after the turn, and the old x range becomes the y range.
  EXPECT_EQ(m.x0, -b.y1);
  EXPECT_EQ(m.x1, 0);
  EXPECT_EQ(m.y1, 100 * U);
  // A compressed path has the same bounds.
  Wasp_Path_compress(p);
  BoundingBox c;
  Wasp_Path_getRawBoundingBox(NULL, p, &c);
  EXPECT_TRUE(BoundingBox_eq(&c, &b));
}
