/*
 * Checks the platform's sscanf, and briefly its sprintf, by exact return values, stored results
 * and the amount of input used. The scanner differs from the C library's in its arguments: %s and
 * %[ without a width take a buffer size after the pointer, and plain %f stores a double.
 */
#include "libraries/platform/print/pal_scan.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

namespace {

TEST(PalScan, ExamplesOfHeadersAndDates) {
  uint32_t age = 0;
  EXPECT_EQ(Pal_sscanf("max-age = 300", "max-age = %lu", &age), 1);
  EXPECT_EQ(age, 300u);

  int y, mo, d, h, mi, s;
  EXPECT_EQ(Pal_sscanf("2024-02-29T13:45:07Z", "%d-%d-%dT%d:%d:%d", &y, &mo, &d, &h, &mi, &s), 6);
  EXPECT_EQ(y, 2024);
  EXPECT_EQ(mo, 2);
  EXPECT_EQ(s, 7);

  char month[8];
  int day, hh, mm, ss, year;
  // Seven conversions give 6, because %*s skips UTC without storing or counting it.
  EXPECT_EQ(Pal_sscanf("Feb 29 13:45:07 UTC 2024", "%s %d %d:%d:%d %*s %d", month, sizeof month, &day, &hh, &mm,
                       &ss, &year),
            6);
  EXPECT_STREQ(month, "Feb");
  EXPECT_EQ(year, 2024);
}

TEST(PalScan, EndsOfInput) {
  int v = 0;
  // Input that ends before the first conversion gives -1, and a character that does not fit gives
  // 0. A leading space in the format turns the empty input's result into 0.
  EXPECT_EQ(Pal_sscanf("", "%d", &v), -1);
  EXPECT_EQ(Pal_sscanf("", " %d", &v), 0);
  EXPECT_EQ(Pal_sscanf("   ", "%d", &v), -1);
  EXPECT_EQ(Pal_sscanf("x", "x%d", &v), -1);
  EXPECT_EQ(Pal_sscanf("5", "%d,%d", &v, &v), 1);
  EXPECT_EQ(Pal_sscanf("5;6", "%d,%d", &v, &v), 1);
  EXPECT_EQ(Pal_sscanf("abc", "%d", &v), 0);
  EXPECT_EQ(Pal_sscanf("7 ", "%d ", &v), 1);
}

TEST(PalScan, Numbers) {
  double dbl = 0;
  // The spare byte keeps its 0xAA only if the scan writes no more than one double.
  unsigned char raw[sizeof(double) + 1];
  memset(raw, 0xAA, sizeof raw);
  EXPECT_EQ(Pal_sscanf("2.5", "%f", (double *)raw), 1);  // a whole double
  memcpy(&dbl, raw, sizeof dbl);
  EXPECT_EQ(dbl, 2.5);
  EXPECT_EQ(raw[sizeof(double)], 0xAA);

  int64_t big = 0;
  EXPECT_EQ(Pal_sscanf("123456789012345", "%qd", &big), 1);
  EXPECT_EQ(big, 123456789012345LL);
  unsigned x = 0;
  int n = 0;
  // The width stops the scan after eight digits. The 9 stays unread, and %n stores 8 without
  // adding to the count.
  EXPECT_EQ(Pal_sscanf("123456789", "%8x%n", &x, &n), 1);
  EXPECT_EQ(x, 0x12345678u);
  EXPECT_EQ(n, 8);

  // A prefix without digits, as in "0x", still counts as a converted 0. With %i, "019" is read as
  // octal and stops at the 9, giving 1.
  struct {
    const char *input, *format;
    int want;
  } ints[] = {
      {"-0x1f", "%i", -31}, {"017", "%i", 15},    {"0x", "%x", 0},      {"0x1A", "%x", 26},
      {"-12", "%D", -12},   {"12", "%G", 12},     {"12", "%k", 12},     {"+7", "%d", 7},
      {"777", "%o", 511},   {"0xZ", "%i", 0},     {"019", "%i", 1},     {"  42", "%u", 42},
  };
  for (auto &c : ints) {
    int got = -999;
    EXPECT_EQ(Pal_sscanf(c.input, c.format, &got), 1) << c.input << " " << c.format;
    EXPECT_EQ(got, c.want) << c.input << " " << c.format;
  }
  short half = 0;
  // 65535 has its low 16 bits all set, which a short reads as -1.
  EXPECT_EQ(Pal_sscanf("65535", "%hd", &half), 1);
  EXPECT_EQ(half, -1);

  struct {
    const char *input;
    double want;
    const char *rest;
  } floats[] = {
      {"1.5e3z", 1500.0, "z"}, {"-.25", -0.25, ""}, {"3e", 3.0, "e"},
      {"3e+", 3.0, "+"},       {"4.5.6", 4.5, ".6"}, {"7E-1", 0.7, ""},
  };
  for (auto &c : floats) {
    double got = 0;
    char rest[16] = "";
    int r = Pal_sscanf(c.input, "%lf%s", &got, rest, sizeof rest);
    // The count is 1 when the number uses up the input, as with "-.25", and rest then keeps its
    // initial empty string.
    EXPECT_GE(r, 1) << c.input;
    EXPECT_DOUBLE_EQ(got, c.want) << c.input;
    EXPECT_STREQ(rest, c.rest) << c.input;
  }
  EXPECT_EQ(Pal_sscanf(".e5", "%f", &dbl), 0);

  void *p = nullptr;
  char text[32];
  void *q = (void *)(uintptr_t)0x7ffd12345678ULL;
  snprintf(text, sizeof text, "%p", q);
  EXPECT_EQ(Pal_sscanf(text, "%p", &p), 1);
  EXPECT_EQ(p, q);  // the whole pointer
}

TEST(PalScan, CharactersStringsAndSets) {
  char a = 0, b = 0;
  EXPECT_EQ(Pal_sscanf("ab", "%c%c", &a, &b), 2);
  EXPECT_EQ(a, 'a');
  EXPECT_EQ(b, 'b');
  char four[4];
  // The Z filling makes it visible that %4c pads the two missing characters with zeros.
  memset(four, 'Z', sizeof four);
  EXPECT_EQ(Pal_sscanf("xy", "%4c", four), 1);
  EXPECT_EQ(memcmp(four, "xy\0\0", 4), 0);

  char word[8];
  int v = 0;
  EXPECT_EQ(Pal_sscanf("abcdefghijkl 5", "%s %d", word, sizeof word, &v), 1);  // cut to 7
  EXPECT_STREQ(word, "abcdefg");
  // A width takes the place of the size argument, so only the second conversion is given one: 4
  // bytes, three letters and the terminator.
  EXPECT_EQ(Pal_sscanf("abcdefghijkl", "%3s%s", word, word + 4, (size_t)4), 2);
  EXPECT_STREQ(word, "abc");
  EXPECT_STREQ(word + 4, "def");
  EXPECT_EQ(Pal_sscanf("skip 9", "%*s %d", &v), 1);
  EXPECT_EQ(v, 9);

  char name[16], value[16];
  EXPECT_EQ(Pal_sscanf("sid=a1b2; Path=/", "%[^=]=%[^;]", name, sizeof name, value, sizeof value), 2);
  EXPECT_STREQ(name, "sid");
  EXPECT_STREQ(value, "a1b2");
  // A ] straight after the opening bracket belongs to the set, and a - at its end is literal, so
  // the scan stops at b.
  EXPECT_EQ(Pal_sscanf("]a-b", "%[]a-]", name, sizeof name), 1);
  EXPECT_STREQ(name, "]a-");
  EXPECT_EQ(Pal_sscanf("cab9", "%[a-c]", name, sizeof name), 1);
  EXPECT_STREQ(name, "cab");
  EXPECT_EQ(Pal_sscanf("9", "%[a-c]", name, sizeof name), 0);
  EXPECT_EQ(Pal_sscanf("zza", "%2[z]%c", name, &a), 2);
  EXPECT_STREQ(name, "zz");
  EXPECT_EQ(a, 'a');
  std::string longValue(100, 'v');
  EXPECT_EQ(Pal_sscanf(longValue.c_str(), "%[v]", value, sizeof value), 1);
  EXPECT_EQ(strlen(value), sizeof value - 1);

  int n1 = -1, n2 = -1;
  // Two spaces and 12 make 4 characters; the next space and the percent sign make 6.
  EXPECT_EQ(Pal_sscanf("  12 %x", "%d%n %%%n", &v, &n1, &n2), 1);
  EXPECT_EQ(n1, 4);
  EXPECT_EQ(n2, 6);
}

TEST(PalScan, SprintfUsesTheEnginePrinter) {
  char buf[64];
  // The minus overrides the zero flag, 2.5 rounds to 3, and %S writes the 16-bit character as one
  // byte: 5 + 1 + 1 + 1 + 1 = 9.
  EXPECT_EQ(Pal_sprintf(buf, "%-05d|%.0f|%S", 42, 2.5, (const uint16_t *)u"\u00E9"), 9);
  EXPECT_STREQ(buf, "42   |3|\xE9");
}

}  // namespace
