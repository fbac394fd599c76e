/*
 * Tests the engine's printf-style formatter through its bounded buffers, caller sinks, debug
 * streams and custom conversions, and the digit generator beneath its floating conversions. The
 * first tests compare fixed inputs with literal text, mostly through a helper that also checks the
 * returned length. The later ones draw pseudo-random values from fixed seeds, so a failure repeats
 * on the next run, and compare with the C library or read the text back. Cases where the two
 * formatters differ on purpose are kept out of the sample or recognised after a mismatch. Format
 * handlers and the debug capture outlast a single call, so the tests that install them also remove
 * them.
 */
#include "libraries/platform/print/str_format.h"

#include <gtest/gtest.h>
#include <float.h>
#include <math.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

// Suits results of up to 1023 characters without an embedded NUL. A truncated result would return
// 1024 against a length of 1023 and fail the check.
std::string fmt(const char *format, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, format);
  int n = uvsnprintfchar(buf, sizeof buf, format, ap);
  va_end(ap);
  EXPECT_EQ((size_t)n, strlen(buf)) << format;
  return buf;
}

// char16_t and uint16_t are distinct types in C++, so a u"" literal needs this cast to become the
// 16-bit string that %S is given here.
const uint16_t *U(const char16_t *s) { return reinterpret_cast<const uint16_t *>(s); }

TEST(StrFormat, FixedBufferTruncation) {
  char buf[16];
  memset(buf, 'Z', sizeof buf);
  // A truncated call returns the buffer size, not the length needed as C's snprintf does: 4 here,
  // for three letters and the terminator.
  EXPECT_EQ(usnprintfchar(buf, 4, "abcdef"), 4);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(usnprintfchar(buf, 7, "abcdef"), 6);
  EXPECT_STREQ(buf, "abcdef");
  memset(buf, 'Z', sizeof buf);
  // With size 0 not even a terminator is written, so the 'Z' stays.
  EXPECT_EQ(usnprintfchar(buf, 0, "abcdef"), 0);
  EXPECT_EQ(buf[0], 'Z');
  // Without a buffer the size is ignored and the full length is counted: the call below has a size
  // of 1 and still returns 3 + 1 + 40 = 44.
  EXPECT_EQ(usnprintfchar(nullptr, 100, "abcdef"), 6);
  // The counting front end goes past its 20-byte scratch buffer.
  EXPECT_EQ(usnprintfchar(nullptr, 1, "%s-%040d", "abc", 7), 44);
  EXPECT_EQ(usnprintfchar(buf, 6, "%d", 1234567), 6);
  EXPECT_STREQ(buf, "12345");
  EXPECT_EQ(str_format(buf, sizeof buf, "%s", "x"), 1);
}

// Holds finished text: fmt runs while a table is being built, and the loop after it only compares
// contents.
struct Case {
  std::string got;
  const char *want;
};

TEST(StrFormat, StringsAndCharacters) {
  // The '0' flag pads text with spaces, a negative '*' width aligns left, and a null string prints
  // whole whatever the precision. %c keeps the low byte, so 0x16B prints as 'k' (0x6B). U+00FF
  // passes %C but becomes '?' under %S. A surrogate pair yields one '?' and counts as one
  // character, so %.2S keeps the 'x' after it. An unknown conversion is printed and takes no
  // argument; in %lld that is the second 'l', which gives %ld.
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
  // The value fits in 32 bits; %p prints it as bare lower-case hex and pads with spaces even under
  // the '0' flag.
  void *p = (void *)(uintptr_t)0xABCDEF12u;
  // Here l is given 32-bit arguments, h keeps the low 16 bits (65535 becomes -1) and q takes 64
  // bits. The row with %d around %qd shows that the argument after a 64-bit one is still read
  // correctly. Precision pads with zeros before width pads with spaces: -5 under %8.3d becomes
  // -005, then four spaces go in front.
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
  // Exact halves round up, so 2.5 gives 3 and 0.125 gives 0.13, where glibc prints 2 and 0.12. %g
  // turns to an exponent when the decimal exponent is below -4 or reaches the precision: 100000
  // has exponent 5, below the default 6, and stays plain, while 1000000 becomes 1e+06. With '#' it
  // keeps the point but no trailing zeros. Infinities and NaN are padded with spaces even under
  // the '0' flag.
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
      {fmt("%f", -1e-17), "0.000000"},  // zero, and above -2^-52: no sign
      {fmt("%.2f", -0.001), "-0.00"},
      {fmt("%e", -1e-17), "-1.000000e-17"},
      {fmt("%G", -4.4625e-24), "-4.4625E-24"},
      {fmt("%+g", -2.75448e-18), "-2.75448e-18"},
      {fmt("%.3E", 0.44795), "4.480E-01"},
      {fmt("%.4g", 0.24865), "0.2487"},
      {fmt("%.18G", DBL_MIN), "2.22507385850720138E-308"},
      {fmt("%.17g", 0.1), "0.10000000000000001"},
      {fmt("%.0f", 0.5), "1"},    // halves round up
      {fmt("%.2f", 0.125), "0.13"},
      {fmt("%.3f", 1e22), "10000000000000000000000.000"},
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
  // The digits come without a point, and d places it: the value is 0.digits x 10^d, so "1235" with
  // d = 3 means 123.5. The precision counts digits in scientific mode and places after the point
  // in fixed mode.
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
  // Rounding 9.96 to one place carries into a new leading digit: "100" with d = 2 reads 10.0.
  str_cvt(9.96, 1, StrCvt_Fixed, digits, &d, &neg);
  EXPECT_STREQ(digits, "100");
  EXPECT_EQ(d, 2);
  str_cvt(-1e-300, 5, StrCvt_Fixed, digits, &d, &neg);  // only zeros: no sign
  EXPECT_EQ(neg, 0);
  // 0.494 x 10^-323 is 4.94e-324, so the place stays right at the bottom of the range.
  str_cvt(4.9e-324, 3, StrCvt_Scientific, digits, &d, &neg);  // the least subnormal
  EXPECT_STREQ(digits, "494");
  EXPECT_EQ(d, -323);
  str_cvt(1e308, 307, StrCvt_Fixed, digits, &d, &neg);  // limited by the buffer
  EXPECT_EQ(strlen(digits), (size_t)STR_CVT_BUFFER - 1);
  EXPECT_EQ(d, 309);
  char out[STR_FLOAT_BUFFER];
  // 1e308 has 309 digits before the point; of the 400 places asked for, 307 are produced.
  EXPECT_EQ(str_format_float(out, 1e308, 'f', 400, 1, &neg), 309 + 1 + 307);
  // The digits are those of the stored double, which lies slightly above 1e308, and are not zeros
  // after the seventeenth.
  EXPECT_EQ(std::string(out).substr(0, 20), "10000000000000000109");
  EXPECT_LT(str_format_float(out, 4.9e-324, 'f', 100000, 0, &neg), STR_FLOAT_BUFFER);
}

TEST(StrFormat, CountStore) {
  int n = -1;
  int16_t h = -1;
  int64_t q = -1;
  // %n prints nothing and stores the characters written so far: 2 after "ab", 4 after "cd", 9
  // after the five-wide number. The targets start at -1, so a store narrower than the 64 bits of q
  // would leave high bits set and fail.
  EXPECT_EQ(fmt("ab%ncd%hn%5d%qn", &n, &h, 1, &q), "abcd    1");
  EXPECT_EQ(n, 2);
  EXPECT_EQ(h, 4);
  EXPECT_EQ(q, 9);
}

// Returns a block from Pal_Mem_malloc that no test frees: it is handed to the formatter. The extra
// 8 bytes cover the four of the prefix and the terminator. A null result prints as (NULL).
char *urlHandler(void *argument) {
  const char *s = (const char *)argument;
  if (s == nullptr) return nullptr;
  char *r = (char *)Pal_Mem_malloc(strlen(s) + 8);
  strcpy(r, "url:");
  strcat(r, s);
  return r;
}

// Stands in as a second, different function for the refused registration and the failed match. Its
// null never reaches the output, since the built-in %d wins.
char *otherHandler(void *) { return nullptr; }

TEST(StrFormat, CustomConversions) {
  str_format_coldInitialise();
  EXPECT_EQ(fmt("%U", "x"), "%U");  // no handler: printed, no argument taken
  ASSERT_EQ(Ustring_addFormatHandler('U', urlHandler), 1);
  EXPECT_EQ(Ustring_addFormatHandler('U', otherHandler), 0);  // keeps the first
  EXPECT_EQ(Ustring_addFormatHandler('U', urlHandler), 1);    // a second engine binds it too
  // Two successful adds of the same handler need two removals, so %U still works in the next line
  // and stops only after the second.
  Ustring_removeFormatHandler('U', urlHandler);               // and stops first
  EXPECT_EQ(Ustring_addFormatHandler('d', otherHandler), 1);  // built-ins win
  // Precision and width apply to the text the handler returns: "url:abcdefgh" is cut to six
  // characters, and "url:q" is padded from five to eight.
  EXPECT_EQ(fmt("[%U] %d [%.6U] [%8U] [%U]", "a/b", 5, "abcdefgh", "q", (const char *)nullptr),
            "[url:a/b] 5 [url:ab] [   url:q] [(NULL)]");
  Ustring_removeFormatHandler('U', otherHandler);  // not a match: stays
  EXPECT_EQ(fmt("%U", "z"), "url:z");
  Ustring_removeFormatHandler('U', urlHandler);
  EXPECT_EQ(fmt("%U", "z"), "%U");
  Ustring_removeFormatHandler('d', otherHandler);
  EXPECT_EQ(str_format_coldInitialise(), 0);
}

// The sink's data pointer leads back to this struct, which is how the flush finds the block. Eight
// bytes are too few for the 13 characters formatted below, so a flush has to happen.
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
  // Rewinding cur is what makes room. Returning 0 alone does not, as the stuck sink below shows.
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
  // The formatter does not flush at the end, so the tail is still in the block and has to be added
  // to what was flushed.
  std::string all = s.flushed + std::string(s.block, (size_t)(s.sink.cur - s.block));
  EXPECT_EQ(all, "key=00042;\xE9t\xE9");
  EXPECT_EQ(s.flushes, 1);

  // A flush that makes no room stops formatting instead of overrunning.
  char small[4];
  Ustring_FormatSink stuck = {small, small + sizeof small, stuckFlush, nullptr};
  // Four characters fill the buffer, then the flush reports success without moving cur or end; the
  // result is -1 and nothing lands past the end.
  EXPECT_EQ(Ustring_formatString(&stuck, "abcdefgh"), -1);
  EXPECT_EQ(stuck.cur, small + sizeof small);
}

void capture(const char *text, void *data) { ((std::vector<std::string> *)data)->push_back(text); }

TEST(StrFormat, DebugStreams) {
  std::vector<std::string> out;
  Pal_Debug_setCapture(capture, &out);
  std::string big(1200, 'x');
  // The return value counts the whole text, 1200 + 1, although the capture receives it in pieces
  // of at most 511 characters.
  EXPECT_EQ(ufprintfchar(1, "%s!", big.c_str()), 1201);
  ASSERT_EQ(out.size(), 3u);  // 511 + 511 + 179
  EXPECT_EQ(out[0].size(), 511u);
  EXPECT_EQ(out[2], std::string(178, 'x') + "!");
  out.clear();
  // Text for stream 3 does not reach the capture, yet its length is still returned.
  EXPECT_EQ(ufprintfchar(3, "dropped"), 7);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(uprintfchar("n=%d", 5), 3);
  EXPECT_EQ(out, std::vector<std::string>{"n=5"});
  // The capture holds a pointer to the local vector, so it must be detached before the test
  // returns.
  Pal_Debug_setCapture(nullptr, nullptr);
}

// The engine and glibc agree on plain integer and floating conversions with
// widths and precisions (away from exact halves, which the engine rounds up).
TEST(StrFormat, AgreesWithTheCLibrary) {
  // The seed must not be zero: shifts and exclusive-ors of 0 give 0 for ever.
  uint64_t state = 0x9E3779B97F4A7C15ULL;
  auto next = [&]() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  // '#' is left out because the two formatters treat it differently with g.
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
    // A width of 0 is written as a lone '0', which both formatters read as a flag without a width,
    // so it pads nothing.
    char format[32];
    if (precision >= 0)
      snprintf(format, sizeof format, "%%%s%d.%d%c", flags, width, precision, conv);
    else
      snprintf(format, sizeof format, "%%%s%d%c", flags, width, conv);
    char ours[512], theirs[512];
    if (!isFloat) {
      int v = (int)next();
      // Small values leave room for width and precision to pad; a random 32-bit number mostly
      // fills the field.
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

// The exact decimal expansion glibc prints for |v|: digits without leading
// or trailing zeros, and the point's place (v = 0.digits x 10^exp).
std::string exactExpansion(double v, int *exp) {
  static char buf[1500];
  // The least double, 2^-1074, has 1074 decimal places, so 1100 show any double exactly. The
  // longest text, 309 digits, the point and 1100 places, fits in the buffer.
  snprintf(buf, sizeof buf, "%.1100f", fabs(v));
  std::string all(buf);
  size_t dot = all.find('.');
  std::string digits = all.substr(0, dot) + all.substr(dot + 1);
  // Counts the leading zeros: 0.05 gives digits "005..." with the point after one digit, so first
  // is 2 and the exponent is 1 - 2 = -1. Zero has no such digit, so callers must exclude it.
  size_t first = digits.find_first_not_of('0');
  *exp = (int)dot - (int)first;
  digits = digits.substr(first);
  digits.erase(digits.find_last_not_of('0') + 1);
  return digits;
}

// Whether rounding v for the conversion stops at an exact half, where the
// engine rounds up and glibc to even.
bool isExactHalf(double v, char conv, int precision) {
  if (v == 0) return false;
  int exp = 0;
  std::string digits = exactExpansion(v, &exp);
  int P = precision < 0 ? 6 : precision;
  // The number of digits of the expansion that survive rounding. For 0.125 under %.2f the digits
  // are "125" and exp is 0, so keep is 2.
  int keep;
  if (conv == 'f')
    keep = P + exp;
  else if (conv == 'e' || conv == 'E')
    keep = P + 1;
  else
    keep = P == 0 ? 1 : P;
  // A half means that exactly one digit is dropped and it is a 5. keep is negative when a fixed
  // conversion stops before the first digit's neighbour, as for 0.001 under %.0f (exp -2), and
  // that is no half.
  return keep >= 0 && (size_t)keep + 1 == digits.size() && digits[(size_t)keep] == '5';
}

// A double for the sample: any bit pattern, a short decimal (they sit near
// halves), or a number of ordinary size.
double sampleDouble(uint64_t (*next)(uint64_t *), uint64_t *state) {
  // One draw decides twice: the low two bits choose the kind of value, bit 8 its sign.
  uint64_t r = next(state);
  double v;
  switch (r % 4) {
  case 0: {
    uint64_t bits = next(state);
    memcpy(&v, &bits, sizeof v);
    // NaN differs from itself, and infinity minus infinity is NaN, so both are replaced. The
    // return below skips the sign choice because the random bits carry their own sign.
    if (v != v || v - v != 0) v = 1.0;
    return v;
  }
  case 1: {
    char text[40];
    snprintf(text, sizeof text, "%llu.%llue%d", (unsigned long long)(next(state) % 100000),
             (unsigned long long)(next(state) % 100000), (int)(next(state) % 40) - 20);
    v = strtod(text, nullptr);
    break;
  }
  case 2:
    // Eighths such as 0.125 end in a 5, so this kind often lands on the exact halves that the
    // caller must recognise.
    v = (double)(int64_t)(next(state) % 2000000) / 8.0;  // exact binary fractions
    break;
  default:
    v = (1.0 + (double)(next(state) >> 11) * 0x1p-53) * pow(10.0, (int)(next(state) % 30) - 15);
  }
  return (r >> 8) & 1 ? -v : v;
}

// Does the same step as the lambda above, but as a plain function, so that it can be passed to
// sampleDouble. The state must not start at zero.
uint64_t xorshift(uint64_t *state) {
  uint64_t x = *state;
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  return *state = x;
}

// Floating conversions agree with glibc over a large random sample of
// values, widths, precisions and flags, except where the engine differs on
// purpose: exact halves round up, a negative value above -2^-52 printed as
// zero has no sign, and '#' keeps no trailing zeros with g.
TEST(StrFormat, FloatsAgreeWithTheCLibrary) {
  uint64_t state = 0x2545F4914F6CDD1DULL;
  const char *flagSets[] = {"", "-", "+", " ", "0", "#", "-+", "+0", " 0", "#0", "-#", "+#"};
  const char convs[] = {'e', 'E', 'f', 'g', 'G'};
  int halves = 0, unsignedZeros = 0, failures = 0;
  const int total = 60000;
  for (int i = 0; i < total; i++) {
    double v = sampleDouble(xorshift, &state);
    char conv = convs[xorshift(&state) % 5];
    const char *flags = flagSets[xorshift(&state) % 12];
    if ((conv == 'g' || conv == 'G') && strchr(flags, '#')) flags = "";
    int width = (int)(xorshift(&state) % 30);
    int precision = (int)(xorshift(&state) % 42) - 1;  // -1: none
    char format[32];
    if (precision >= 0)
      snprintf(format, sizeof format, "%%%s%d.%d%c", flags, width, precision, conv);
    else
      snprintf(format, sizeof format, "%%%s%d%c", flags, width, conv);
    char ours[1200], theirs[1200];
    usnprintfchar(ours, sizeof ours, format, v);
    snprintf(theirs, sizeof theirs, format, v);
    if (strcmp(ours, theirs) == 0) continue;
    // Setting bit 0x20 turns 'E' and 'G' into lower case and leaves the other letters unchanged.
    char lower = (char)(conv | 0x20);
    // Asked only after a mismatch, so halves where rounding up and rounding to even agree, such as
    // 0.375 under %.2f, are not counted.
    if (isExactHalf(v, lower, precision)) {
      halves++;
      continue;
    }
    // glibc signs a negative value whose digits are all zeros.
    std::string t(theirs);
    // A nonzero digit in glibc's text means the value did not print as zero, so a mismatch there
    // is a real failure.
    if (v < 0 && v > -0x1p-52 && t.find_first_of("123456789") == std::string::npos) {
      unsignedZeros++;
      continue;
    }
    ADD_FAILURE() << format << " of " << v << ": ours \"" << ours << "\", glibc \"" << theirs << "\"";
    // Stops after 20 failures to keep the log readable.
    if (++failures == 20) break;
  }
  // The differences stay rare: the sample is mostly ordinary cases.
  EXPECT_LT(halves + unsignedZeros, total / 10);
}

// Seventeen significant digits name every double: printing with %.17g and
// reading back gives the same bits, subnormals and extremes included.
TEST(StrFormat, SeventeenDigitsReadBackUnchanged) {
  uint64_t state = 0x9E3779B97F4A7C15ULL;
  // Includes both sides of the subnormal border and 9007199254740993, which is 2^53 + 1 and has no
  // double of its own: the literal itself is rounded first.
  std::vector<double> values = {DBL_MIN, DBL_MAX, DBL_TRUE_MIN, -DBL_MIN, 0.1, 1.0 / 3, 2.0 / 3, 1e23,
                                9007199254740993.0, 5e-324, 2.2250738585072009e-308, 0.3};
  for (int i = 0; i < 100000; i++) {
    uint64_t bits = xorshift(&state);
    double v;
    memcpy(&v, &bits, sizeof v);
    if (v != v || v - v != 0 || v == 0) continue;  // -0 prints as "0"
    values.push_back(v);
  }
  for (double v : values) {
    char text[64];
    usnprintfchar(text, sizeof text, "%.17g", v);
    double back = strtod(text, nullptr);
    // Compares bits, not values, and stops at the first mismatch.
    ASSERT_EQ(memcmp(&back, &v, sizeof v), 0) << text;
  }
}

}  // namespace
