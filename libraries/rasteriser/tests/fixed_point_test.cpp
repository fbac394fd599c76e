/*
 * Checks the integer and 16.16 fixed-point helpers against small tables of literal inputs and
 * results. The expected values pin the rounding as well as the mathematics: floors, wrapping to 32
 * bits, clamped tangents and angles rounded to whole degrees. Extreme inputs such as INT32_MIN
 * stand beside ordinary ones, because callers may depend on those results too. The tests share no
 * state and can run in any order.
 */
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>

#include "libraries/rasteriser/fixed_point.h"

// The product is shifted down by 16 with a floor and cut to 32 bits: -0x8000 * 3 is -1.5 and gives
// -2, and 0x7FFFFFFF * 0x20000 gives 2^32 - 2, which wraps to -2.
TEST(FixedPoint, MultiplyFloorsAndWraps) {
  struct {
    int32_t a, b, want;
  } cases[] = {{-1, 1, -1},     {0x10000, 12345, 12345}, {0x8000, 3, 1},
               {-0x8000, 3, -2}, {INT32_MIN, INT32_MIN, 0}, {0x7FFFFFFF, 0x20000, -2}};
  for (auto &c : cases) EXPECT_EQ(fix16_mul(c.a, c.b), c.want) << c.a << " * " << c.b;
  EXPECT_EQ(ufix16_mul(0xFFFFFFFFu, 0x10000u), 0xFFFFFFFFu);
  EXPECT_EQ(ufix16_mul(0x80000000u, 0x8000u), 0x40000000u);
}

TEST(FixedPoint, RootsAreExactFloors) {
  EXPECT_EQ(integerSqrt(0xFFFFFFFFu), 65535u);
  EXPECT_EQ(integerSqrt(0), 0u);
  // The low word comes first, then the high word.
  EXPECT_EQ(Wasp_sqrt64(0xFFFFFFFFu, 0xFFFFFFFFu), 0xFFFFFFFFu);
  EXPECT_EQ(Wasp_VecLength(3, 4), 5u);
  EXPECT_EQ(Wasp_VecLength(1, 1), 1u);
  // sqrt(2 * 2^62) = 3037000499.97...
  EXPECT_EQ(Wasp_VecLength(INT32_MIN, INT32_MIN), 3037000499u);
  EXPECT_EQ(Wasp_Length(10, 10, 13, 14), 5u);
  for (uint32_t v = 0; v < 70000; v += 7) {
    uint32_t r = integerSqrt(v);
    ASSERT_TRUE((uint64_t)r * r <= v && (uint64_t)(r + 1) * (r + 1) > v) << v;
  }
  for (uint64_t v : {(uint64_t)1 << 40, ((uint64_t)1 << 62) + 12345, (uint64_t)999999999999}) {
    uint32_t r = Wasp_sqrt64((uint32_t)v, (uint32_t)(v >> 32));
    // The addition is done in 64 bits, so a root of 0xFFFFFFFF wouldn't wrap to 0.
    EXPECT_TRUE((uint64_t)r * r <= v && ((uint64_t)r + 1) * ((uint64_t)r + 1) > v) << v;
  }
}

// Scales the vector to length L in place, dividing by the floored length: (1, 1) has length 1, so
// L 10 gives (10, 10) and not (7, 7). A zero vector stays zero.
TEST(FixedPoint, VecScale) {
  struct {
    int32_t x, y, L, wx, wy;
  } cases[] = {{3, 4, 10, 6, 8}, {0, 0, 5, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 10, 10, 10},
               {-3, 4, 5, -3, 4}};
  for (auto &c : cases) {
    int32_t x = c.x, y = c.y;
    Wasp_VecScale(&x, &y, c.L);
    EXPECT_EQ(x, c.wx);
    EXPECT_EQ(y, c.wy);
  }
}

TEST(FixedPoint, TablesFollowTheirRules) {
  for (int i = 0; i <= 90; i++) {
    EXPECT_EQ(sineList[i], (uint16_t)lround(32768 * sin(i * M_PI / 180))) << i;
    // The tangent of 90 degrees has no finite value; its entry is the 16-bit maximum, checked
    // below.
    if (i < 90) {
      EXPECT_EQ(tanList[i], (uint16_t)lround(1024 * tan(i * M_PI / 180))) << i;
    }
  }
  EXPECT_EQ(sineList[30], 16384);
  EXPECT_EQ(tanList[89], 58665);
  EXPECT_EQ(tanList[90], 65535);
}

// Results are 16.16 built from the tables, sines doubled and tangents times 64. INT32_MIN reduces
// to -128 degrees, hence minus the sine of 52.
TEST(FixedPoint, Degrees) {
  struct {
    int32_t (*fn)(int32_t);
    int32_t in, want;
  } cases[] = {
      {sinDegrees, 30, 32768},          {sinDegrees, -30, -32768},      {sinDegrees, 210, -32768},
      {sinDegrees, 450, 65536},         {sinDegrees, 180, 0},           {sinDegrees, 90, 65536},
      {sinDegrees, 300, -2 * 28378},    {sinDegrees, INT32_MIN, -2 * 25822},
      {tanDegrees, 45, 65536},          {tanDegrees, -45, -65536},      {tanDegrees, 90, 64 * 65535},
      {tanDegrees, 180, 0},             {tanDegrees, 135, -65536},
      {arctanDegrees, 65536, 45},       {arctanDegrees, 63, 0},         {arctanDegrees, 64, 1},
      {arctanDegrees, 0x3FFFFF, 90},    {arctanDegrees, 0x400000, 90},  {arctanDegrees, INT32_MAX, 90},
      {arctanDegrees, -65536, -45},     {arctanDegrees, INT32_MIN, -90},
  };
  for (auto &c : cases) EXPECT_EQ(c.fn(c.in), c.want) << c.in;
}

// Takes y before x. Results don't share one range: straight down is 270, but down and left is
// -135.
TEST(FixedPoint, TriangleAngle) {
  struct {
    int32_t y, x, want;
  } cases[] = {{0, 5, 0},     {5, 0, 90},     {-5, 0, 270},     {5, -5, 135}, {-5, -5, -135},
               {0, 0, 0},     {0, -5, -180},   {INT32_MAX, 1, 90}, {-7, 7, -45}};
  for (auto &c : cases) EXPECT_EQ(getTriangleAngle(c.y, c.x), c.want) << c.y << "," << c.x;
}

TEST(FixedPoint, VectorFromAngle) {
  // Angles count 60000 to the degree, so 5400000 is 90 and 21600000 matches 0. For -2 degrees,
  // half the tangent entry 36 times 64 gives 64 * 18.
  const int32_t one = 0x10000;
  struct {
    int32_t a, sx, sy, ex, ey;
  } cases[] = {{0, 0, 0, one, 0},
               {2700000, 0, 0, one, one},
               {5400000, one, 0, one, one},
               {10800000, one, one, 0, one},
               {16200000, 0, one, 0, 0},
               {21600000, 0, 0, one, 0},
               {-120000, 0, 0, one, -64 * 18}};
  for (auto &c : cases) {
    int32_t sx = 1, sy = 1, ex = 1, ey = 1;
    EXPECT_EQ(FixedMath_vectorFromAngle(c.a, &sx, &sy, &ex, &ey), c.ex) << c.a;
    EXPECT_EQ(sx, c.sx) << c.a;
    EXPECT_EQ(sy, c.sy) << c.a;
    EXPECT_EQ(ex, c.ex) << c.a;
    EXPECT_EQ(ey, c.ey) << c.a;
  }
}

// Input and result are both 16.16: 6.0 gives 2.5. Inputs below 1.0, negative ones included, give
// 0.
TEST(FixedPoint, LogTwo) {
  struct {
    int32_t in, want;
  } cases[] = {{0x10000, 0},       {0x18000, 0x10000}, {0x30000, 0x18000}, {0x40000, 0x20000},
               {0x60000, 0x28000}, {0x7FFFFFFF, 15 << 16}, {-5, 0}, {0x8000, 0}};
  for (auto &c : cases) EXPECT_EQ(logTwo(c.in), c.want) << c.in;
}
