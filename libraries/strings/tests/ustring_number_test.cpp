/*
 * Covers conversion between UTF-16 text and numbers in both directions. The lenient parsers read
 * what they can and give 0 when nothing fits, the strict validators report success separately from
 * the value, and integer output is checked against the 8-bit printer for the same value and base.
 */
#include "libraries/strings/text/ustring_number.h"

#include <gtest/gtest.h>
#include <math.h>

#include <string>

#include "libraries/platform/print/pal_number.h"
#include "libraries/strings/tests/text_literals.h"

namespace {


// A blank between sign and digit gives 0, and 4294967297 is 2^32 + 1, which wraps to 1.
TEST(NumberText, LenientIntegers) {
  struct {
    const char *in;
    int out;
  } cases[] = {{"  -42abc", -42}, {"+7", 7}, {"- 5", 0}, {"abc", 0},
               {"\t\n12", 12},   {"4294967297", 1}, {"", 0}};
  for (const auto &c : cases) EXPECT_EQ(c.out, utol(P(U(c.in)))) << c.in;
}

TEST(NumberText, LenientFloatingPoint) {
  struct {
    const char *in;
    double out;
  } cases[] = {{"1.5e3", 1500},  {"-.25", -0.25}, {"2e-1", 0.2}, {"5.", 5},
               {"1e1.5", pow(10, 1.5)}, {"007.5", 7.5}, {"x", 0}};
  // The exponent may itself have a fraction, so 1e1.5 is 10^1.5, about 31.62.
  for (const auto &c : cases) EXPECT_NEAR(c.out, utof(P(U(c.in))), 1e-9) << c.in;
  EXPECT_EQ(0, utof(nullptr));
  std::u16string s = U("5.x");
  const uint16_t *cur = P(s);
  EXPECT_EQ(5, stringToFloat(&cur));
  EXPECT_EQ(P(s) + 2, cur);  // after the point
  s = U("-abc");
  cur = P(s);
  EXPECT_EQ(0, stringToFloat(&cur));
  EXPECT_EQ(P(s) + 1, cur);  // only the sign was read
}

TEST(NumberText, StrictValidators) {
  struct {
    const char *in;
    int lastAt;  // -1: to the terminator
    int ok;
    uint32_t value;
    int endAt;
  } u16[] = {{"65535", -1, 1, 65535, 5}, {"65536", -1, 0, 0, 4}, {"12a", -1, 0, 0, 2},
             {"12a", 2, 1, 12, 2},       {"", -1, 0, 0, 0},      {"7", 0, 0, 0, 0}};
  for (const auto &c : u16) {
    std::u16string s = U(c.in);
    const uint16_t *end = nullptr;
    // A failed call leaves this 99 alone but still sets the end pointer: 65536 stops at index 4,
    // the digit that would pass the 16-bit range, and 12a stops at the letter. An empty range, as
    // in 7 with the limit at 0, fails.
    uint16_t v = 99;
    EXPECT_EQ(c.ok, Ustring_strToU16(P(s), c.lastAt < 0 ? nullptr : P(s) + c.lastAt, &end, &v))
        << c.in;
    EXPECT_EQ(c.ok ? c.value : 99u, v) << c.in;
    EXPECT_EQ(P(s) + c.endAt, end) << c.in;
  }
  std::u16string big = U("4294967296");
  uint32_t v32 = 5;
  EXPECT_EQ(1, Ustring_strToU32(P(big), nullptr, nullptr, &v32));
  EXPECT_EQ(0u, v32);  // wraps; overflow is not detected
  int32_t s32 = 5;
  EXPECT_EQ(1, Ustring_strTo32(P(U("-12")), nullptr, nullptr, &s32));
  EXPECT_EQ(-12, s32);
  // A minus is accepted as a sign but a plus is not, and a digit must follow it.
  EXPECT_EQ(0, Ustring_strTo32(P(U("+12")), nullptr, nullptr, &s32));
  EXPECT_EQ(0, Ustring_strTo32(P(U("-")), nullptr, nullptr, &s32));
  EXPECT_EQ(-12, s32);
}

TEST(NumberText, IntegerToText) {
  struct {
    int value, base;
  } cases[] = {{-255, 16}, {0, 10}, {123456, 10}, {-7, 2}, {35, 36}, {42, 1}};
  for (const auto &c : cases) {
    // Room for 32 binary digits, a sign and the terminator.
    char narrow[34];
    uint16_t wide[34];
    Pal_itoa(c.value, narrow, c.base);
    EXPECT_EQ(wide, uitoa(c.value, wide, c.base));
    EXPECT_EQ(U(narrow), std::u16string((const char16_t *)wide)) << c.value << " " << c.base;
  }
}

}  // namespace
