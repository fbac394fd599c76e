/*
 * Checks the text-to-number and number-to-text conversions at their limits: blanks, signs,
 * prefixes, overflow and where parsing stops. The integer parsers differ on purpose in these
 * expectations, some wrapping and some clamping, some skipping leading blanks and some not, so a
 * result for one must not be carried over to another. Each test stands alone.
 */
#include "libraries/platform/print/pal_number.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

namespace {

// A leading blank or plus sign ends Pal_atoi at once with 0, whereas Pal_atol skips blanks.
// 4294967297 is 2^32 + 1, which leaves 1 in 32 bits.
TEST(PalNumber, Atoi) {
  struct {
    const char *text;
    int want;
  } cases[] = {
      {" 12", 0},  {"-12x", -12}, {"+5", 0},       {"", 0},
      {"007", 7},  {"-", 0},      {"2147483647", 2147483647},
      {"4294967297", 1},  // wraps
  };
  for (auto &c : cases) EXPECT_EQ(Pal_atoi(c.text), c.want) << c.text;
  EXPECT_EQ(Pal_atol("  -42z"), -42);

  EXPECT_EQ(Pal_atoi64(nullptr), 0);
  EXPECT_EQ(Pal_atoi64("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(Pal_atoi64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(Pal_atoi64("123456789012x"), 123456789012LL);
  EXPECT_EQ(Pal_atoi64(" 1"), 0);
}

// Out-of-range values clamp, yet end still moves past all the digits. When no digit is found, as
// in "0xg" or "+", end goes back to the start of the text. In base 36 "12" is 1 * 36 + 2 = 38.
TEST(PalNumber, Strtol) {
  struct {
    const char *text;
    int base;
    int32_t want;
    int endAt;  // offset of *end
  } cases[] = {
      {"  -0x1A", 0, -26, 7},
      {"2147483648", 10, 0x7FFFFFFF, 10},
      {"-2147483648", 10, INT32_MIN, 11},
      {"-2147483649", 10, INT32_MIN, 11},
      {"99999999999999999999z", 10, 0x7FFFFFFF, 20},  // digits consumed
      {"0xg", 16, 0, 0},
      {"0x", 0, 0, 0},
      {"+", 10, 0, 0},
      {"12\xC9", 36, 38, 2},
      {"017", 0, 15, 3},
      {"0", 0, 0, 1},
      {"19", 8, 1, 1},
      {"zz", 36, 35 * 36 + 35, 2},
      {"\t\n 7", 10, 7, 4},
      {"ff", 16, 255, 2},
  };
  for (auto &c : cases) {
    char *end = nullptr;
    EXPECT_EQ(Pal_strtol(c.text, &end, c.base), c.want) << c.text;
    EXPECT_EQ(end - c.text, c.endAt) << c.text;
  }
  EXPECT_EQ(Pal_strtol("5", nullptr, 10), 5);
}

TEST(PalNumber, Strtoul) {
  char *end = nullptr;
  EXPECT_EQ(Pal_strtoul("-1", &end, 10), 0xFFFFFFFFu);
  EXPECT_EQ(Pal_strtoul("4294967296", &end, 10), 0xFFFFFFFFu);
  EXPECT_EQ(Pal_strtoul("4294967295", &end, 10), 0xFFFFFFFFu);
  // The magnitude 4294967296 is already too large, so the result clamps and the minus sign has no
  // effect. "-2" below fits and is negated modulo 2^32.
  EXPECT_EQ(Pal_strtoul("-4294967296", &end, 10), 0xFFFFFFFFu);
  EXPECT_EQ(Pal_strtoul("0XdeadBEEF!", &end, 0), 0xDEADBEEFu);
  EXPECT_EQ(*end, '!');
  EXPECT_EQ(Pal_strtoul("-2", &end, 10), 0xFFFFFFFEu);
}

TEST(PalNumber, Itoa) {
  // The longest text here is INT32_MIN in base 2: a sign, 32 digits and the terminator, 34
  // characters.
  char buf[40];
  EXPECT_STREQ(Pal_itoa(-255, buf, 16), "-ff");
  // Base 1 cannot represent a number, and the result is decimal.
  EXPECT_STREQ(Pal_itoa(255, buf, 1), "255");
  EXPECT_STREQ(Pal_itoa(0, buf, 10), "0");
  EXPECT_STREQ(Pal_itoa(INT32_MIN, buf, 10), "-2147483648");
  EXPECT_STREQ(Pal_itoa(INT32_MIN, buf, 2), "-10000000000000000000000000000000");
  EXPECT_STREQ(Pal_itoa(35, buf, 36), "z");
}

TEST(PalNumber, Strtod) {
  // Starts as a non-null pointer so that the null check below proves the call stored it.
  char *end = (char *)1;
  EXPECT_EQ(Pal_strtod("1.5e2", &end), 150.0);
  EXPECT_EQ(end, nullptr);  // the whole text was the number
  const char *t = "2.5x";
  EXPECT_EQ(Pal_strtod(t, &end), 2.5);
  EXPECT_EQ(end, t + 3);
  // The exponent may have a fraction: 10 to the power 0.5 is the square root of 10.
  EXPECT_DOUBLE_EQ(Pal_strtod("1e0.5", &end), sqrt(10.0));
  EXPECT_EQ(Pal_strtod(nullptr, &end), 0.0);
  EXPECT_EQ(end, nullptr);
  t = "7.";
  EXPECT_EQ(Pal_strtod(t, &end), 7.0);
  EXPECT_EQ(end, nullptr);
  t = "abc";
  EXPECT_EQ(Pal_strtod(t, &end), 0.0);
  // With no number at the start, end is the text itself, which tells this case from a fully
  // consumed text, where end is null.
  EXPECT_EQ(end, t);
  struct {
    const char *text;
    double want;
  } cases[] = {
      {"-0.25", -0.25}, {"+3", 3.0},       {"000123.4500", 123.45}, {"1E3", 1000.0},
      {"2e-2", 0.02},   {"-1.5e+1", -15.0}, {".5", 0.5},             {"0.1", 0.1},
  };
  for (auto &c : cases) EXPECT_DOUBLE_EQ(Pal_strtod(c.text, nullptr), c.want) << c.text;
  EXPECT_DOUBLE_EQ(Pal_atof("12.5e1xyz"), 125.0);
  EXPECT_EQ(Pal_atof(nullptr), 0.0);
}

}  // namespace
