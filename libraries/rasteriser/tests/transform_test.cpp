/*
 * Checks the 16.16 transform functions against hand-worked results, compared exactly except where
 * a tangent, a sine or a general inverse is rounded. A point maps to (a·x + c·y + tx, b·x + d·y +
 * ty), with a to d in 16.16 and tx and ty in whole units. The operators below let EXPECT_EQ
 * compare and print the plain structs. Each test builds its own transforms, and several pass the
 * same object as input and output because the functions must allow that.
 */
#include <gtest/gtest.h>
#include <limits.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/rasteriser/transform.h"

// All six fields must match to the last bit; tests that accept rounding use EXPECT_NEAR on single
// fields instead.
static bool operator==(const Wasp_Transform &a, const Wasp_Transform &b) {
  return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d && a.tx == b.tx && a.ty == b.ty;
}
// Prints the raw 16.16 integers, so 1.0 shows as 65536 in a failure message.
static std::ostream &operator<<(std::ostream &o, const Wasp_Transform &t) {
  return o << "{" << t.a << "," << t.b << "," << t.c << "," << t.d << "," << t.tx << "," << t.ty
           << "}";
}
static bool operator==(const Point &a, const Point &b) { return a.x == b.x && a.y == b.y; }
static std::ostream &operator<<(std::ostream &o, const Point &p) {
  return o << "(" << p.x << "," << p.y << ")";
}

// 1.0 in 16.16; ONE / 2 is a half.
const int32_t ONE = 0x10000;

TEST(Transform, IdentityAndDup) {
  Wasp_Transform t = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(Wasp_Transform_setId(&t), 0);
  EXPECT_TRUE(Wasp_Transform_isId(&t));
  EXPECT_TRUE(Wasp_Transform_isId(Wasp_Transform_getId()));
  t.tx = 1;
  EXPECT_FALSE(Wasp_Transform_isId(&t));
  Wasp_Transform *copy = NULL;
  ASSERT_EQ(Wasp_Transform_dup(&t, &copy), 0);
  EXPECT_EQ(*copy, t);
  Pal_Mem_free(copy);
  Pal_Mem_Test_failAllocation(1, 1);
  // A non-null marker: if the failing dup wrote anything to its output, null included, the last
  // check would see it.
  copy = (Wasp_Transform *)&t;
  EXPECT_EQ(Wasp_Transform_dup(&t, &copy), 1);
  Pal_Mem_Test_disarm();
  EXPECT_EQ(copy, &t); // untouched
}

// Ties go towards plus infinity, not away from zero: 3 · 0.5 = 1.5 becomes 2 and gives 12, while
// -1.5 becomes -1 and gives 9.
TEST(Transform, MapPointsRoundingTiesUp) {
  Wasp_Transform half = {0x8000, 0, 0, 0x8000, 10, 20};
  Point out;
  EXPECT_EQ(*Wasp_Transform_transformPoint(&out, {3, 4}, &half), (Point{12, 22}));
  EXPECT_EQ(*Wasp_Transform_transformPoint(&out, {-3, -4}, &half), (Point{9, 18}));
  Point pts[3] = {{3, 4}, {-3, -4}, {0, 0}};
  // The array is both source and destination, so x must not be overwritten before y is computed
  // from it.
  Wasp_Transform_transformPoints(pts, 3, pts, &half);
  EXPECT_EQ(pts[0], (Point{12, 22}));
  EXPECT_EQ(pts[1], (Point{9, 18}));
  EXPECT_EQ(pts[2], (Point{10, 20}));
  // The widest sum of products does not overflow.
  Wasp_Transform huge = {INT_MIN, INT_MIN, INT_MIN, INT_MIN, 0, 0};
  // Each product is 2^62, so the sum is 2^63, one more than a signed 64-bit integer holds.
  Wasp_Transform_transformPoint(&out, {INT_MIN, INT_MIN}, &huge);
  EXPECT_EQ(out, (Point{0, 0})); // 2^47 wraps to 0 in 32 bits
}

// Update appends the second transform: the first argument becomes itself followed by the second,
// as the translation 7 + 100 and 9 - 100 shows.
TEST(Transform, Update) {
  Wasp_Transform p = {ONE * 2, 3, -5, ONE, 7, 9};
  Wasp_Transform q = {ONE, 0, 0, ONE, 100, -100};
  Wasp_Transform r = p;
  Wasp_Transform_update(&r, &q);
  EXPECT_EQ(r, (Wasp_Transform{ONE * 2, 3, -5, ONE, 107, -91}));
  Wasp_Transform general = {ONE / 2, ONE / 4, -ONE / 3, ONE * 3, 17, -23};
  // Starting from identity must reproduce the other matrix bit for bit, even for entries such as
  // -ONE / 3 that are not exact fractions.
  r = *Wasp_Transform_getId();
  Wasp_Transform_update(&r, &general);
  EXPECT_EQ(r, general);
  // Squaring in place: p followed by p.
  Wasp_Transform sq = {0, ONE, -ONE, 0, 10, 0};
  // Both arguments are one object, so every input must be read before a field is written. The
  // offset (10, 0) turns into (0, 10) and then gains 10 in x, hence (10, 10).
  Wasp_Transform_update(&sq, &sq);
  EXPECT_EQ(sq, (Wasp_Transform{-ONE, 0, 0, -ONE, 10, 10}));
  // Scale and translation branch.
  Wasp_Transform s = {ONE, ONE, 0, ONE, 3, 5}, k = {ONE * 2, 0, 0, ONE / 2, 1, 1};
  // The old translation is scaled before the new one is added: 3 · 2 + 1 = 7, and 5 / 2 + 1 = 3.5,
  // which rounds up to 4.
  Wasp_Transform_update(&s, &k);
  EXPECT_EQ(s, (Wasp_Transform{ONE * 2, ONE / 2, 0, ONE / 2, 7, 4}));
  // multiply may write into either operand.
  Wasp_Transform a = {ONE, 0, 0, ONE, 1, 2}, b = {0, ONE, -ONE, 0, 0, 0}, want, got;
  // The left operand applies first: the shift (1, 2) is then turned to (-2, 1). In the other order
  // the translation would stay (1, 2).
  Wasp_Transform_multiply(&want, &a, &b);
  EXPECT_EQ(want, (Wasp_Transform{0, ONE, -ONE, 0, -2, 1}));
  got = b;
  Wasp_Transform_multiply(&got, &a, &got);
  EXPECT_EQ(got, want);
  got = a;
  Wasp_Transform_multiply(&got, &got, &b);
  EXPECT_EQ(got, want);
}

// Scaling comes after the existing transform, so it also multiplies the translation; scaleX leaves
// ty alone and scaleY leaves tx alone.
TEST(Transform, Scale) {
  Wasp_Transform t = {ONE, 0, 0, ONE, 10, 20};
  Wasp_Transform_scale(&t, 0x20000);
  EXPECT_EQ(t, (Wasp_Transform{2 * ONE, 0, 0, 2 * ONE, 20, 40}));
  t = {ONE, 0, 0, ONE, 10, 20};
  Wasp_Transform_scaleX(&t, 0x20000);
  EXPECT_EQ(t, (Wasp_Transform{2 * ONE, 0, 0, ONE, 20, 20}));
  t = {ONE, 0, 0, ONE, 10, 20};
  Wasp_Transform_scaleY(&t, 0x20000);
  EXPECT_EQ(t, (Wasp_Transform{ONE, 0, 0, 2 * ONE, 10, 40}));
  t = {ONE, 5, 0, ONE, 0, 0};
  // Translation is added unscaled and reaches INT_MAX exactly; the b of 5 must not leak into ty.
  Wasp_Transform_translate(&t, INT_MAX, -1);
  EXPECT_EQ(t, (Wasp_Transform{ONE, 5, 0, ONE, INT_MAX, -1}));
}

// A zero determinant gives the all-zero transform, translation included, instead of an error.
TEST(Transform, Inverse) {
  struct {
    Wasp_Transform t, want;
  } cases[] = {
      {{2 * ONE, 0, 0, 4 * ONE, 10, 20}, {0x8000, 0, 0, 0x4000, -5, -5}},
      {{0, 0, 0, 0, 5, 5}, {0, 0, 0, 0, 0, 0}},
      {{ONE, 0, 0, ONE, 123, -456}, {ONE, 0, 0, ONE, -123, 456}},
      {{0, ONE, -ONE, 0, 0, 0}, {0, -ONE, ONE, 0, 0, 0}},
      {{ONE, ONE, ONE, ONE, 0, 0}, {0, 0, 0, 0, 0, 0}},
  };
  for (auto &c : cases) {
    // Filled with nines so that a field the inverse fails to write shows up.
    Wasp_Transform r = {9, 9, 9, 9, 9, 9};
    Wasp_Transform_inverse(&r, &c.t);
    EXPECT_EQ(r, c.want) << c.t;
  }
  // The product of two 16.16 numbers has 32 fraction bits, so 2 · 4 is 8 << 32.
  EXPECT_EQ(Wasp_Transform_determinant(&cases[0].t), (int64_t)8 << 32);
  // The result is 2^63 - 2^31, which just fits in a signed 64-bit integer.
  Wasp_Transform extreme = {INT_MIN, INT_MIN, INT_MAX, INT_MIN, 0, 0};
  EXPECT_EQ(Wasp_Transform_determinant(&extreme),
            (int64_t)INT_MIN * INT_MIN - (int64_t)INT_MIN * INT_MAX);
  // A general inverse maps a mapped point back.
  Wasp_Transform t = {2 * ONE, ONE / 2, -ONE, 3 * ONE, 40, -10}, inv;
  // The inverse's entries and the mapped point are each rounded, so the way back may miss by one
  // unit.
  Wasp_Transform_inverse(&inv, &t);
  Point p = {1000, -2000}, q, back;
  Wasp_Transform_transformPoint(&q, p, &t);
  Wasp_Transform_transformPoint(&back, q, &inv);
  EXPECT_NEAR(back.x, p.x, 1);
  EXPECT_NEAR(back.y, p.y, 1);
}

// Maps back without building the inverse matrix first. The last case subtracts the translation to
// get (2000, -6000), which comes from (0, -2000); singular matrices give (0, 0).
TEST(Transform, PointInverse) {
  struct {
    Wasp_Transform t;
    Point p, want;
  } cases[] = {{{2 * ONE, 0, 0, 2 * ONE, 0, 0}, {10, 10}, {5, 5}},
               {{0, ONE, ONE, 0, 0, 0}, {7, 3}, {3, 7}},
               {{0, 0, 0, 0, 0, 0}, {7, 3}, {0, 0}},
               {{ONE, 0, 0, 0, 0, 0}, {7, 3}, {0, 0}},
               {{ONE, ONE, ONE, ONE, 0, 0}, {7, 3}, {0, 0}},
               {{2 * ONE, ONE / 2, -ONE, 3 * ONE, 40, -10}, {2040, -6010}, {0, -2000}}};
  for (auto &c : cases) {
    Point out;
    EXPECT_EQ(*Wasp_Transform_transformPointInverse(&out, c.p, &c.t), c.want) << c.t;
  }
  // Extreme values run clean.
  Wasp_Transform neg = {-1, 0, 0, -1, 0, 0};
  Point out;
  Wasp_Transform_transformPointInverse(&out, {INT_MIN, INT_MIN}, &neg);
  EXPECT_EQ(out, (Point{0, 0})); // 2^47 wraps to 0 in 32 bits
}

// Angles are 16.16 degrees, except for rotateRadians. A quarter turn must be exact, and a zero
// angle must leave every field as it was.
TEST(Transform, RotateAndSkew) {
  Wasp_Transform t;
  Wasp_Transform_setId(&t);
  Wasp_Transform_rotate(&t, 90 * ONE);
  EXPECT_EQ(t, (Wasp_Transform{0, ONE, -ONE, 0, 0, 0}));
  Wasp_Transform u = {3, 4, 5, 6, 7, 8};
  Wasp_Transform_rotate(&u, 0);
  Wasp_Transform_skewX(&u, 0);
  Wasp_Transform_skewY(&u, 0);
  Wasp_Transform_rotateRadians(&u, 0);
  EXPECT_EQ(u, (Wasp_Transform{3, 4, 5, 6, 7, 8}));
  Wasp_Transform_setId(&t);
  // skewX puts the tangent in c and skewY puts it in b; one unit of error is allowed for the
  // tangent of 45 degrees.
  Wasp_Transform_skewX(&t, 45 * ONE);
  EXPECT_EQ(t.a, ONE);
  EXPECT_NEAR(t.c, ONE, 1);
  EXPECT_EQ(t.b, 0);
  Wasp_Transform_setId(&t);
  Wasp_Transform_skewY(&t, 45 * ONE);
  EXPECT_NEAR(t.b, ONE, 1);
  EXPECT_EQ(t.c, 0);
  Wasp_Transform_setId(&t);
  Wasp_Transform_rotateRadians(&t, 102944); // pi/2 in 16.16
  EXPECT_NEAR(t.a, 0, 2);
  EXPECT_NEAR(t.b, ONE, 1);
  // A skew of 90 degrees has an infinite tangent: saturated, no trap.
  Wasp_Transform_setId(&t);
  // The value c saturates to is left open; only a is pinned down.
  Wasp_Transform_skewX(&t, 90 * ONE);
  EXPECT_EQ(t.a, ONE);
}

// In the big form a to d have 32 fraction bits while the translation stays in whole units, so 1 <<
// 31 is a half: 3.5 and 4.5 round up to 4 and 5.
TEST(Transform, Big) {
  Wasp_TransformBig half = {(int64_t)1 << 31, 0, 0, (int64_t)1 << 31, 0, 0};
  EXPECT_EQ(half.a, ((int64_t)1 << 48) / 0x20000);
  Point out;
  EXPECT_EQ(*Wasp_Transform_transformPointBig(&out, {7, 9}, &half), (Point{4, 5}));
  Wasp_Transform q = {2 * ONE, 0, 0, 2 * ONE, 3, 4};
  // A half times the 16.16 scale of 2 gives 1 << 32, which is 1.0 in the big form.
  Wasp_Transform_updateBigBig(&half, &q);
  EXPECT_EQ(half.a, (int64_t)1 << 32);
  EXPECT_EQ(half.d, (int64_t)1 << 32);
  EXPECT_EQ(half.tx, 3);
  EXPECT_EQ(*Wasp_Transform_transformPointBig(&out, {7, 9}, &half), (Point{10, 13}));
  Wasp_TransformBig extreme = {INT64_MIN, INT64_MAX, INT64_MIN, INT64_MAX, INT_MIN, INT_MAX};
  // No result is compared from here on; the calls only have to complete with the widest inputs.
  Wasp_Transform_transformPointBig(&out, {INT_MIN, INT_MAX}, &extreme);
  Wasp_Transform wild = {INT_MIN, INT_MAX, INT_MIN, INT_MAX, INT_MIN, INT_MAX};
  Wasp_Transform_updateBigBig(&extreme, &wild);
}
