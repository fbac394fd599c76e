/*
 * Feeds tables of inputs with known results through the integer, fixed-point, bit and byte-order
 * helpers, then spot-checks the floating-point wrappers. The table loops stream the operands into
 * the failure message, since one assertion serves a whole table and the line number alone would
 * not tell which row broke. The tests share no state, so they can run in any order.
 */
#include "libraries/platform/runtime/pal_maths.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

namespace {

// Plain C++ division truncates toward zero: -5 / 4 is -1 with remainder -1. These helpers round
// down instead, giving -2 and 3, because -2 * 4 + 3 = -5.
TEST(PalMaths, FloorDivisionAndRemainder) {
  struct {
    int a, b, div, mod;
  } table[] = {
      {-1, 4, -1, 3}, {7, 4, 1, 3}, {-4, 4, -1, 0}, {-5, 4, -2, 3}, {0, 3, 0, 0}, {8, 4, 2, 0},
  };
  for (const auto &row : table) {
    EXPECT_EQ(divDown(row.a, row.b), row.div) << row.a << "/" << row.b;
    EXPECT_EQ(modDown(row.a, row.b), row.mod) << row.a << "%" << row.b;
  }
}

// The quotient is a * 65536 / b, rounded to nearest. 2/3 is 43690.67, so 43691; 1 over 65536 * 2
// is exactly one half and becomes 1; 1 over 65536 * 4 is a quarter and becomes 0.
TEST(PalMaths, FixedPointDivisionRoundsHalfUp) {
  struct {
    int a, b, q;
  } table[] = {
      {1, 3, 21845},   {-1, 3, -21845}, {1, -3, -21845}, {-1, -3, 21845}, {2, 3, 43691},
      {1, 2, 32768},   {3, 1, 196608},  {-3, 1, -196608}, {0, 7, 0},      {1, 65536 * 2, 1},
      {1, 65536 * 4, 0}, {100, 7, 936229},
  };
  for (const auto &row : table) EXPECT_EQ(FixedMath_divRounded(row.a, row.b), row.q) << row.a << "/" << row.b;
}

// Zero has no set bit, so its row pins the agreed results: 32 trailing zeros, both logarithms 0,
// both powers 1. From 0x80000000 up the next power of two does not fit in 32 bits and power2gt
// gives 0.
TEST(PalMaths, BitFunctions) {
  struct {
    uint32_t x;
    unsigned count, tz, floorLog, ceilLog;
    uint32_t le, gt;
  } table[] = {
      {0, 0, 32, 0, 0, 1, 1},
      {1, 1, 0, 0, 0, 1, 2},
      {2, 1, 1, 1, 1, 2, 4},
      {3, 2, 0, 1, 2, 2, 4},
      {4, 1, 2, 2, 2, 4, 8},
      {5, 2, 0, 2, 3, 4, 8},
      {0x80000000u, 1, 31, 31, 31, 0x80000000u, 0},
      {0x80000001u, 2, 0, 31, 32, 0x80000000u, 0},
      {0xFFFFFFFFu, 32, 0, 31, 32, 0x80000000u, 0},
      {0x7FFFFFFFu, 31, 0, 30, 31, 0x40000000u, 0x80000000u},
      {0x00F0F000u, 8, 12, 23, 24, 0x00800000u, 0x01000000u},
  };
  for (const auto &row : table) {
    EXPECT_EQ(countbits(row.x), row.count) << std::hex << row.x;
    EXPECT_EQ(ctz(row.x), row.tz) << std::hex << row.x;
    EXPECT_EQ(floorlog2(row.x), row.floorLog) << std::hex << row.x;
    EXPECT_EQ(ceillog2(row.x), row.ceilLog) << std::hex << row.x;
    EXPECT_EQ(power2le(row.x), row.le) << std::hex << row.x;
    EXPECT_EQ(power2gt(row.x), row.gt) << std::hex << row.x;
  }
  for (unsigned k = 0; k < 32; k++) EXPECT_EQ(ctz(1u << k), k);
}

TEST(PalMaths, ByteReversal) {
  EXPECT_EQ(rev_s(0x1122), 0x2211);
  EXPECT_EQ(rev_l(0x11223344u), 0x44332211u);

  // Three units starting 2 bytes past a 4-byte boundary: all three swap.
  alignas(4) uint16_t units[6] = {0x0102, 0x1122, 0x3344, 0x5566, 0x7788, 0x99AA};
  rev_s_block(units + 1, 3);
  const uint16_t expect[6] = {0x0102, 0x2211, 0x4433, 0x6655, 0x7788, 0x99AA};
  EXPECT_EQ(memcmp(units, expect, sizeof units), 0);
  // The three units swapped above return to their first values here, while the other three are
  // swapped for the first time.
  rev_s_block(units, 6);
  const uint16_t twice[6] = {0x0201, 0x1122, 0x3344, 0x5566, 0x8877, 0xAA99};
  EXPECT_EQ(memcmp(units, twice, sizeof units), 0);
  rev_s_block(units, 0);
  EXPECT_EQ(memcmp(units, twice, sizeof units), 0);

  uint32_t words[2] = {0x11223344u, 0xA1B2C3D4u};
  rev_l_block(words, 2);
  EXPECT_EQ(words[0], 0x44332211u);
  EXPECT_EQ(words[1], 0xD4C3B2A1u);
}

TEST(PalMaths, FloatingPointWrappers) {
  EXPECT_EQ(Pal_fabs(-2.5), 2.5);
  // -0.0 compares equal to 0.0, so only the sign bit can show that it was cleared. A NaN equals
  // nothing, hence the same check below.
  EXPECT_FALSE(signbit(Pal_fabs(-0.0)));
  EXPECT_FALSE(signbit(Pal_fabs(-NAN)));
  EXPECT_EQ(Pal_sqrt(16.0), 4.0);
  EXPECT_TRUE(isnan(Pal_sqrt(-1.0)));
  EXPECT_EQ(Pal_floor(-1.5), -2.0);
  EXPECT_EQ(Pal_ceil(-1.5), -1.0);
  EXPECT_EQ(Pal_fmod(7.0, 3.0), 1.0);
  double whole = 0;
  EXPECT_EQ(Pal_modf(2.25, &whole), 0.25);
  EXPECT_EQ(whole, 2.0);
  EXPECT_EQ(Pal_pow(2.0, 10.0), 1024.0);
  EXPECT_DOUBLE_EQ(Pal_atan2(1.0, 1.0), M_PI / 4);
  EXPECT_DOUBLE_EQ(Pal_log10(1000.0), 3.0);
}

} // namespace
