/*
 * Checks 128-bit integer arithmetic built from two 64-bit halves, where the value is high * 2^64 +
 * low and only the signed type has a signed high half. Tables of operands aim at the places where
 * the halves interact: carries, sign extension, shifts by 0 or 64 and division. The tests share no
 * state.
 */
#include "libraries/platform/runtime/pal_int128.h"

#include <gtest/gtest.h>

namespace {

constexpr int64_t kMin64 = INT64_MIN;

TEST(Int128, SignedProducts) {
  // A negative product fills the high half with ones: -2 * 3 = -6 is high -1 and low 2^64 - 6. The
  // smallest value squared is 2^126, so its high half is 2^62.
  struct {
    int64_t a, b;
    int64_t high;
    uint64_t low;
  } table[] = {
      {-1, -1, 0, 1},
      {kMin64, kMin64, (int64_t)1 << 62, 0},
      {-2, 3, -1, ~(uint64_t)0 - 5},
      {3, -2, -1, ~(uint64_t)0 - 5},
      {INT64_MAX, INT64_MAX, 0x3FFFFFFFFFFFFFFF, 1},
      {kMin64, 1, -1, (uint64_t)1 << 63},
      {0, kMin64, 0, 0},
      {0x100000000, 0x100000000, 1, 0},
  };
  for (const auto &row : table) {
    Int128 p = Int128_mul_64x64(row.a, row.b);
    EXPECT_EQ(p.high, row.high) << row.a << " * " << row.b;
    EXPECT_EQ(p.low, row.low) << row.a << " * " << row.b;
  }
}

TEST(Int128, AdditionCarries) {
  // The low half wraps to 0 and its carry must reach the high half.
  Int128 s = Int128_add(Int128_constant(0, ~(uint64_t)0), Int128_constant(0, 1));
  EXPECT_TRUE(Int128_eq(s, Int128_constant(1, 0)));
  s = Int128_add(Int128_constant(-1, ~(uint64_t)0), Int128_constant(0, 1));
  EXPECT_TRUE(Int128_eq(s, Int128_constant(0, 0))) << "-1 + 1 wraps to 0";
  EXPECT_TRUE(Int128_ne(s, Int128_constant(0, 1)));
  // Narrowing keeps the low half and drops the 5 above it.
  EXPECT_EQ(Int128_toInt64(Int128_constant(5, (uint64_t)-7)), -7);
  EXPECT_EQ(UInt128_toUInt64(UInt128_constant(5, 9)), 9u);
}

TEST(Int128, Shifts) {
  // A shift of 64 moves one half into the other, and 0 must change nothing; both need care, as
  // shifting a 64-bit half by 64 is undefined in C++. Right shifts keep the sign: {-2, 5} by 64
  // gives {-1, -2}.
  struct {
    Int128 x;
    unsigned n;
    Int128 left, right;
  } table[] = {
      {{-1, ~(uint64_t)0}, 127, {kMin64, 0}, {-1, ~(uint64_t)0}},
      {{0, 1}, 64, {1, 0}, {0, 0}},
      {{-2, 5}, 64, {5, 0}, {-1, (uint64_t)-2}},
      {{3, 0}, 64, {0, 0}, {0, 3}},
      {{1, 0x8000000000000000}, 1, {3, 0}, {0, 0xC000000000000000}},
      {{7, 7}, 0, {7, 7}, {7, 7}},
  };
  for (const auto &row : table) {
    Int128 l = Int128_shiftLeft(row.x, row.n);
    Int128 r = Int128_shiftRight(row.x, row.n);
    EXPECT_TRUE(Int128_eq(l, row.left)) << row.n << ": " << l.high << " " << l.low;
    EXPECT_TRUE(Int128_eq(r, row.right)) << row.n << ": " << r.high << " " << r.low;
  }
  UInt128 top = UInt128_constant((uint64_t)1 << 63, 0);
  // The unsigned shift brings in zeros, so the top bit ends up as 1; the signed table's first row
  // stays at -1.
  EXPECT_TRUE(UInt128_eq(UInt128_shiftRight(top, 127), UInt128_constant(0, 1)));
  EXPECT_TRUE(UInt128_eq(UInt128_shiftRight(top, 64), UInt128_constant(0, (uint64_t)1 << 63)));
  EXPECT_TRUE(UInt128_eq(UInt128_shiftLeft(UInt128_constant(0, 1), 127), top));
  EXPECT_TRUE(UInt128_ne(top, UInt128_constant(0, 0)));
}

TEST(Int128, Division) {
  // Quotients round toward zero: -7 / 2 is -3, not -4. Dividing by zero gives 0 and doesn't trap.
  struct {
    Int128 x;
    int64_t d;
    Int128 q;
  } table[] = {
      {{-1, (uint64_t)-7}, 2, {-1, (uint64_t)-3}},
      {{0, 7}, -2, {-1, (uint64_t)-3}},
      {{-1, (uint64_t)-7}, -2, {0, 3}},
      {{1, 0}, 2, {0, (uint64_t)1 << 63}},
      {{0, 5}, 0, {0, 0}},
  };
  for (const auto &row : table) {
    Int128 q = Int128_div_64(row.x, row.d);
    EXPECT_TRUE(Int128_eq(q, row.q)) << row.d << ": " << q.high << " " << q.low;
  }
  EXPECT_TRUE(UInt128_eq(UInt128_div(UInt128_constant(1, 2), UInt128_constant(0, 0)), UInt128_constant(0, 0)));
  EXPECT_TRUE(UInt128_eq(UInt128_div(UInt128_constant(6, 0), UInt128_constant(2, 0)), UInt128_constant(0, 3)));
  // The divisor 2^65 is larger than 2^64 + 5, so the quotient is 0.
  EXPECT_TRUE(UInt128_eq(UInt128_div(UInt128_constant(1, 5), UInt128_constant(2, 0)), UInt128_constant(0, 0)));
  EXPECT_TRUE(UInt128_eq(UInt128_div_64(UInt128_constant(~(uint64_t)0, ~(uint64_t)0), 1),
                         UInt128_constant(~(uint64_t)0, ~(uint64_t)0)));
}

} // namespace
