#include "libraries/platform/print/str_format.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdarg.h>
#include <string.h>

#include <string>
#include <vector>

#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

std::string fmt(const char *format, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, format);
  int n = uvsnprintfchar(buf, sizeof buf, format, ap);
  va_end(ap);
  EXPECT_EQ((size_t)n, strlen(buf)) << format;
  return buf;
}

const uint16_t *U(const char16_t *s) { return reinterpret_cast<const uint16_t *>(s); }

TEST(StrFormat, FixedBufferTruncation) {
  char buf[16];
  memset(buf, 'Z', sizeof buf);
  EXPECT_EQ(usnprintfchar(buf, 4, "abcdef"), 4);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(usnprintfchar(buf, 7, "abcdef"), 6);
  EXPECT_STREQ(buf, "abcdef");
  memset(buf, 'Z', sizeof buf);
  EXPECT_EQ(usnprintfchar(buf, 0, "abcdef"), 0);
  EXPECT_EQ(buf[0], 'Z');
  EXPECT_EQ(usnprintfchar(nullptr, 100, "abcdef"), 6);
  // The counting front end goes past its 20-byte scratch buffer.
  EXPECT_EQ(usnprintfchar(nullptr, 1, "%s-%040d", "abc", 7), 44);
  EXPECT_EQ(usnprintfchar(buf, 6, "%d", 1234567), 6);
  EXPECT_STREQ(buf, "12345");
  EXPECT_EQ(str_format(buf, sizeof buf, "%s", "x"), 1);
}

struct Case {
  std::string got;
  const char *want;
};

TEST(StrFormat, StringsAndCharacters) {
  Case cases[] = {
      {fmt("%5s", "ab"), "   ab"},
      {fmt("%-5s|", "ab"), "ab   |"},
      {fmt("%05s", "ab"), "   ab"},
      {fmt("%.2s", "abc"), "ab"},
      {fmt("%s", (const char *)nullptr), "(NULL)"},
      {fmt("%.3s", (const char *)nullptr), "(NULL)"},
      {fmt("%*s|%-*s|", 4, "a", -3, "b"), "   a|b  |"},
      {fmt("%.*s", 2, "xyz"), "xy"},
      {fmt("%c%c", 'o', 0x16B), "ok"},
      {fmt("%03c", 'x'), "  x"},
      {fmt("%C", 0xFF), "\xFF"},
      {fmt("%C", 0x100), "?"},
      {fmt("%S", U(u"\u00FF")), "?"},
      {fmt("%S", U(u"A\U0001F600")), "A?"},
      {fmt("%S|%.2S", U(u"caf\u00E9"), U(u"\U0001F600xy")), "caf\xE9|?x"},
      {fmt("%S", (const uint16_t *)nullptr), "(NULL)"},
      {fmt("%6S", U(u"ab")), "    ab"},
      {fmt("100%%"), "100%"},
      {fmt("%5%"), "    %"},
      {fmt("%y", 99), "%y"},
      {fmt("%lld", 5), "%ld"},
      {fmt("end%"), "end"},
  };
  for (auto &c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(StrFormat, Integers) {
  void *p = (void *)(uintptr_t)0xABCDEF12u;
  Case cases[] = {
      {fmt("%05d", -42), "-0042"},
      {fmt("%+d", 7), "+7"},
      {fmt("% d", 7), " 7"},
      {fmt("%+ d", 7), "+7"},
      {fmt("%.3d", 5), "005"},
      {fmt("%-05d|", 42), "42   |"},  // '-' overrides '0'
      {fmt("%#o", 8), "010"},
      {fmt("%#o", 0), "0"},
      {fmt("%#.3o", 8), "010"},
      {fmt("%#x", 255), "0xff"},
      {fmt("%#X", 255), "0XFF"},
      {fmt("%#X", 0), "0"},
      {fmt("%hd", 65535), "-1"},
      {fmt("%hu", 65536), "0"},
      {fmt("%hx", 0x12345), "2345"},
      {fmt("%ld|%lu", -3, 4000000000u), "-3|4000000000"},
      {fmt("%d", (int)0x80000000), "-2147483648"},
      {fmt("%i %u %o %x %X", -1, 3000000000u, 511, 0xbeef, 0xbeef), "-1 3000000000 777 beef BEEF"},
      {fmt("%qd", (int64_t)-9223372036854775807LL - 1), "-9223372036854775808"},
      {fmt("%qu %qx", (uint64_t)18446744073709551615ULL, (uint64_t)0x123456789abULL),
       "18446744073709551615 123456789ab"},
      {fmt("%d %qd %d", 1, (int64_t)1 << 40, 2), "1 1099511627776 2"},
      {fmt("%8.3d|%-8.3d|", -5, 5), "    -005|005     |"},
      {fmt("%p", p), "abcdef12"},
      {fmt("%012p", p), "    abcdef12"},
      {fmt("%*d", -4, 1), "1   "},
      {fmt("%.*d", -3, 7), "7"},
  };
  for (auto &c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(StrFormat, FloatingPoint) {
  Case cases[] = {
      {fmt("%f", 1.5), "1.500000"},
      {fmt("%.0f", 2.5), "3"},
      {fmt("%.2f", 0.001), "0.00"},
      {fmt("%.2f", 0.005), "0.01"},
      {fmt("%#.0f", 3.0), "3."},
      {fmt("%.1f", 0.96), "1.0"},
      {fmt("%.0f", 0.4), "0"},
      {fmt("%f", 99.9999996), "100.000000"},
      {fmt("%e", 12345.678), "1.234568e+04"},
      {fmt("%e", 0.0), "0.000000e+00"},
      {fmt("%E", 1e-100), "1.000000E-100"},
      {fmt("%.0e", 5.0), "5e+00"},
      {fmt("%#.0e", 5.0), "5.e+00"},
      {fmt("%.2e", 9.999), "1.00e+01"},
      {fmt("%g", 100000.0), "100000"},
      {fmt("%g", 1000000.0), "1e+06"},
      {fmt("%g", 0.0001234), "0.0001234"},
      {fmt("%g", 0.00001234), "1.234e-05"},
      {fmt("%g", 0.0), "0"},
      {fmt("%#g", 1.0), "1."},
      {fmt("%G", 1e-10), "1E-10"},
      {fmt("%.0g", 25.0), "3e+01"},
      {fmt("%g", 1.5), "1.5"},
      {fmt("%g", 123456789.0), "1.23457e+08"},
      {fmt("%g", 1e100), "1e+100"},
      {fmt("%.5G", 1041000.0), "1.041E+06"},
      {fmt("%#.3g", 2e9), "2.e+09"},
      {fmt("%f", -1e-17), "0.000000"},  // closer to zero than 2^-52: no sign
      {fmt("%f", -0.5), "-0.500000"},
      {fmt("%+.1f|% .1f", 2.25, 2.25), "+2.3| 2.3"},
      {fmt("%08.2f", -3.14159), "-0003.14"},
      {fmt("%-8.2f|", 3.14159), "3.14    |"},
      {fmt("%f %E", INFINITY, -INFINITY), "inf -INF"},
      {fmt("%05f", NAN), "  nan"},
  };
  for (auto &c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(StrFormat, DigitGenerator) {
  char digits[STR_CVT_BUFFER];
  int d = 0, neg = 0;
  EXPECT_EQ(str_cvt(123.45, 4, StrCvt_Scientific, digits, &d, &neg), 4);
  EXPECT_STREQ(digits, "1235");
  EXPECT_EQ(d, 3);
  EXPECT_EQ(neg, 0);
  str_cvt(-0.05, 2, StrCvt_Fixed, digits, &d, &neg);
  EXPECT_STREQ(digits, "5");
  EXPECT_EQ(d, -1);
  EXPECT_EQ(neg, 1);
  str_cvt(0.0001, 2, StrCvt_Fixed, digits, &d, &neg);  // rounds before the buffer
  EXPECT_STREQ(digits, "");
  str_cvt(9.96, 1, StrCvt_Fixed, digits, &d, &neg);
  EXPECT_STREQ(digits, "100");
  EXPECT_EQ(d, 2);
  str_cvt(1e308, 307, StrCvt_Fixed, digits, &d, &neg);  // limited by the buffer
  EXPECT_EQ(strlen(digits), (size_t)STR_CVT_BUFFER - 1);
  EXPECT_EQ(d, 309);
  char out[STR_FLOAT_BUFFER];
  EXPECT_GT(str_format_float(out, 1e308, 'f', 400, 1, &neg), 300);
  EXPECT_LT(str_format_float(out, 4.9e-324, 'f', 100000, 0, &neg), STR_FLOAT_BUFFER);
}

TEST(StrFormat, CountStore) {
  int n = -1;
  int16_t h = -1;
  int64_t q = -1;
  EXPECT_EQ(fmt("ab%ncd%hn%5d%qn", &n, &h, 1, &q), "abcd    1");
  EXPECT_EQ(n, 2);
  EXPECT_EQ(h, 4);
  EXPECT_EQ(q, 9);
}

char *urlHandler(void *argument) {
  const char *s = (const char *)argument;
  if (s == nullptr) return nullptr;
  char *r = (char *)Pal_Mem_malloc(strlen(s) + 8);
  strcpy(r, "url:");
  strcat(r, s);
  return r;
}

char *otherHandler(void *) { return nullptr; }

TEST(StrFormat, CustomConversions) {
  str_format_coldInitialise();
  EXPECT_EQ(fmt("%U", "x"), "%U");  // no handler: printed, no argument taken
  ASSERT_EQ(Ustring_addFormatHandler('U', urlHandler), 1);
  EXPECT_EQ(Ustring_addFormatHandler('U', otherHandler), 0);  // keeps the first
  EXPECT_EQ(Ustring_addFormatHandler('d', otherHandler), 1);  // built-ins win
  EXPECT_EQ(fmt("[%U] %d [%.6U] [%8U] [%U]", "a/b", 5, "abcdefgh", "q", (const char *)nullptr),
            "[url:a/b] 5 [url:ab] [   url:q] [(NULL)]");
  Ustring_removeFormatHandler('U', otherHandler);  // not a match: stays
  EXPECT_EQ(fmt("%U", "z"), "url:z");
  Ustring_removeFormatHandler('U', urlHandler);
  EXPECT_EQ(fmt("%U", "z"), "%U");
  Ustring_removeFormatHandler('d', otherHandler);
  EXPECT_EQ(str_format_coldInitialise(), 0);
}

struct SinkState {
  Ustring_FormatSink sink;
  char block[8];
  std::string flushed;
  int flushes;
};

int collectingFlush(Ustring_FormatSink *sink) {
  SinkState *s = (SinkState *)sink->data;
  s->flushed.append(s->block, (size_t)(sink->cur - s->block));
  s->flushes++;
  sink->cur = s->block;
  sink->end = s->block + sizeof s->block;
  return 0;
}

int stuckFlush(Ustring_FormatSink *) { return 0; }

TEST(StrFormat, CallerSink) {
  SinkState s;
  s.sink = {s.block, s.block + sizeof s.block, collectingFlush, &s};
  s.flushes = 0;
  int n = Ustring_formatString(&s.sink, "%s=%05d;%S", "key", 42, U(u"\u00E9t\u00E9"));
  EXPECT_EQ(n, 13);
  std::string all = s.flushed + std::string(s.block, (size_t)(s.sink.cur - s.block));
  EXPECT_EQ(all, "key=00042;\xE9t\xE9");
  EXPECT_EQ(s.flushes, 1);

  // A flush that makes no room stops formatting instead of overrunning.
  char small[4];
  Ustring_FormatSink stuck = {small, small + sizeof small, stuckFlush, nullptr};
  EXPECT_EQ(Ustring_formatString(&stuck, "abcdefgh"), -1);
  EXPECT_EQ(stuck.cur, small + sizeof small);
}

void capture(const char *text, void *data) { ((std::vector<std::string> *)data)->push_back(text); }

TEST(StrFormat, DebugStreams) {
  std::vector<std::string> out;
  Pal_Debug_setCapture(capture, &out);
  std::string big(1200, 'x');
  EXPECT_EQ(ufprintfchar(1, "%s!", big.c_str()), 1201);
  ASSERT_EQ(out.size(), 3u);  // 511 + 511 + 179
  EXPECT_EQ(out[0].size(), 511u);
  EXPECT_EQ(out[2], std::string(178, 'x') + "!");
  out.clear();
  EXPECT_EQ(ufprintfchar(3, "dropped"), 7);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(uprintfchar("n=%d", 5), 3);
  EXPECT_EQ(out, std::vector<std::string>{"n=5"});
  Pal_Debug_setCapture(nullptr, nullptr);
}

// The engine and glibc agree on plain integer and floating conversions with
// widths and precisions (away from exact halves, which the engine rounds up).
TEST(StrFormat, AgreesWithTheCLibrary) {
  uint64_t state = 0x9E3779B97F4A7C15ULL;
  auto next = [&]() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  const char *flagSets[] = {"", "-", "+", " ", "0", "-+", "+0", " 0"};
  const char intConvs[] = {'d', 'u', 'x', 'o', 'X', 'i'};
  const char floatConvs[] = {'e', 'f', 'g', 'E', 'G'};
  int compared = 0;
  for (int i = 0; i < 4000; i++) {
    const char *flags = flagSets[next() % 8];
    int width = (int)(next() % 14);
    int precision = (int)(next() % 9) - 1;  // -1: none
    bool isFloat = i % 2 == 1;
    char conv = isFloat ? floatConvs[next() % 5] : intConvs[next() % 6];
    // The '0' flag is ignored by C when an integer has a precision; the
    // engine pads with zeros there. Leave those out.
    if (!isFloat && precision >= 0 && strchr(flags, '0')) precision = -1;
    char format[32];
    if (precision >= 0)
      snprintf(format, sizeof format, "%%%s%d.%d%c", flags, width, precision, conv);
    else
      snprintf(format, sizeof format, "%%%s%d%c", flags, width, conv);
    char ours[512], theirs[512];
    if (!isFloat) {
      int v = (int)next();
      if (i % 3 == 0) v %= 1000;
      if (precision == 0 && v == 0) v = 1;  // C prints nothing for "%.0d" of 0
      usnprintfchar(ours, sizeof ours, format, v);
      snprintf(theirs, sizeof theirs, format, v);
    } else {
      // Magnitudes 1e-5 .. 1e10 with a full random mantissa, either sign.
      double mant = 1.0 + (double)(next() >> 11) * 0x1p-53 * 9.0;
      int exp10 = (int)(next() % 15) - 5;
      double v = mant * pow(10.0, exp10) * ((next() & 1) ? -1 : 1);
      usnprintfchar(ours, sizeof ours, format, v);
      snprintf(theirs, sizeof theirs, format, v);
    }
    EXPECT_STREQ(ours, theirs) << format;
    compared++;
  }
  EXPECT_EQ(compared, 4000);
}

}  // namespace
