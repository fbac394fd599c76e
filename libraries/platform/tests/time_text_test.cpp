/*
 * Checks the text forms of dates and times: formatting that depends on the locale, fixed HTTP and
 * numbered date forms, and the parsers that read such text back. The formatting tests share the
 * fixture, which clears the core's names, formats and locale index first, so a test sees built-in
 * results until it sets its own. The parser tests use no core state and watch lengths closely,
 * often passing text with no NUL at its end. The last test joins both halves by parsing what the
 * formatter wrote.
 */
#include "libraries/platform/time/time_text.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "libraries/platform/kelda_context.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/error.h"
#include "libraries/platform/time/pal_locale.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/tests/core_state.h"

namespace {

// Restores the core's locale settings after each test.
class TimeTextTest : public CoreStateTest {
protected:
  void SetUp() override {
    CoreStateTest::SetUp();
    // The base class runs first; clearing afterwards means no name or format from its setup
    // reaches a test.
    for (char *&s : core->dateFormats) s = nullptr;
    for (int i = 0; i < 7; i++) core->weekdayNames[i] = core->weekdayAbbrevs[i] = nullptr;
    for (int i = 0; i < 12; i++) core->monthNames[i] = core->monthAbbrevs[i] = nullptr;
    core->amPm[0] = core->amPm[1] = nullptr;
    core->localeIndex = 0;
  }
  // Fills in the full names and leaves the abbreviations null, which is why the directive table
  // expects "Sunday" for %a and "December" for %b. The core gets pointers to string literals, so
  // nothing may write to or free them.
  void useEnglishNames() {
    static const char *days[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday",
                                  "Friday", "Saturday"};
    static const char *months[12] = {"January", "February", "March", "April", "May", "June",
                                     "July", "August", "September", "October", "November",
                                     "December"};
    static const char *am = "AM", *pm = "PM";
    for (int i = 0; i < 7; i++) core->weekdayNames[i] = (char *)days[i];
    for (int i = 0; i < 12; i++) core->monthNames[i] = (char *)months[i];
    core->amPm[0] = (char *)am;
    core->amPm[1] = (char *)pm;
  }
  // Pal_strftime counts the closing NUL, so "abc" returns 4 and n - 1 must equal the string
  // length; 0 means failure and must leave an empty string. A size above 256 would overrun buf.
  std::string format(const char *f, const Pal_tm &tm, unsigned size = 128) {
    char buf[256];
    unsigned n = Pal_strftime(buf, size, f, &tm);
    EXPECT_EQ(n == 0 ? 0 : n - 1, strlen(buf)) << f;
    return buf;
  }
};

TEST_F(TimeTextTest, StrftimeDirectives) {
  useEnglishNames();
  Pal_tm tm = makeTm(2026, 11, 6, 0, 5, 9, 0); // Sunday 6 December 2026
  // yday counts from 0: the eleven months before December 2026 have 334 days, so 6 December is 339
  // here and %j prints 340.
  tm.yday = 339;
  struct {
    const char *format, *expected;
  } cases[] = {
      {"%%", "%"},   {"%a", "Sunday"}, {"%A", "Sunday"},  {"%b", "December"}, {"%h", "December"},
      {"%B", "December"}, {"%C", "20"}, {"%d", "06"},     {"%D", "12/06/26"}, {"%e", " 6"},
      {"%H", "00"},  {"%I", "12"},     {"%j", "340"},     {"%m", "12"},       {"%M", "05"},
      {"%n", "\n"},  {"%p", "AM"},     {"%r", "12:05:09 AM"}, {"%R", "00:05"}, {"%S", "09"},
      {"%t", "\t"},  {"%T", "00:05:09"}, {"%u", "7"},     {"%w", "0"},        {"%y", "26"},
      {"%Y", "2026"}, {"%q!", "!"},     {"a%", "a"},       {"%c", "06/12/2026 00:05:09"},
      {"%x %X", "06/12/2026 00:05:09"}, {"", ""},
  };
  // Among the edge cases, hour 0 reads as 12 AM, Sunday is 7 for %u but 0 for %w, the unknown %q
  // vanishes while the text after it stays, and a lone % at the end is dropped.
  for (const auto &c : cases) EXPECT_EQ(format(c.format, tm), c.expected) << c.format;

  tm.hour = 13;
  EXPECT_EQ(format("%I %p", tm), "01 PM");
  // The field holds the year minus 1900, so this is year 5, which %Y pads to four digits.
  tm.year = 5 - 1900;
  EXPECT_EQ(format("%Y", tm), "0005");
}

TEST_F(TimeTextTest, StrftimeSpaceAndLocaleFormats) {
  Pal_tm tm = makeTm(2026, 11, 14, 9, 30, 0, 1);
  char buf[16];
  // Three letters and the NUL need 4 bytes: a size of 3 fails and empties the buffer, while 4 fits
  // exactly.
  EXPECT_EQ(Pal_strftime(buf, 3, "abc", &tm), 0u);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(Pal_strftime(buf, 4, "abc", &tm), 4u);
  EXPECT_STREQ(buf, "abc");
  // The full date needs 11 bytes. The call gives back an empty string, not the part that would
  // have fitted.
  EXPECT_EQ(Pal_strftime(buf, 8, "%Y-%m-%d", &tm), 0u); // number cut
  EXPECT_STREQ(buf, "");
  memset(buf, 'x', sizeof buf);
  // Two bytes would hold "a" and its NUL, yet this size is refused before the buffer is touched,
  // unlike size 3 above, which clears it. The fill with 'x' makes the difference visible.
  EXPECT_EQ(Pal_strftime(buf, 2, "a", &tm), 0u);
  EXPECT_EQ(buf[0], 'x'); // too small: nothing written
  EXPECT_EQ(Pal_strftime(nullptr, 8, "a", &tm), 0u);
  EXPECT_EQ(Pal_strftime(buf, 8, nullptr, &tm), 0u);
  EXPECT_EQ(Pal_strftime(buf, 8, "a", nullptr), 0u);

  // Cut names exhaust the space.
  useEnglishNames();
  // "December" has 8 letters, so 9 bytes is the smallest size that works.
  EXPECT_EQ(Pal_strftime(buf, 8, "%B", &tm), 0u);
  EXPECT_EQ(Pal_strftime(buf, 9, "%B", &tm), 9u);
  EXPECT_STREQ(buf, "December");

  // Locale formats, also when they name each other without end.
  char shortDate[] = "%Y.%m.%d", loop[] = "<%c>";
  core->dateFormats[1] = shortDate;
  EXPECT_EQ(format("%x", tm), "2026.12.14");
  // Slot 3 serves %c, so this format expands into itself. The expected four pairs of brackets show
  // that nesting stops after four levels, with the innermost %c giving nothing.
  core->dateFormats[3] = loop;
  EXPECT_EQ(format("%c", tm), "<<<<>>>>");
}

TEST_F(TimeTextTest, SimpleDateFollowsTheLocale) {
  Pal_tm tm = makeTm(2026, 11, 14, 9, 30, 5, 1);
  struct {
    const char *locale, *expected;
  } cases[] = {{"en-GB", "14/12/2026 09:30:05"}, {"en-US", "12/14/2026 09:30:05"},
               {"ja-JP", "2026-12-14 09:30:05"}, {"ZH-tw", "2026-12-14 09:30:05"},
               {"de-DE", "14/12/2026 09:30:05"}};
  // The locale decides the field order: day first for en-GB and de-DE, month first for en-US, year
  // first for ja-JP and ZH-tw. The odd capitals of the last also show that case does not matter.
  for (const auto &c : cases) {
    ASSERT_GE(Pal_setLocale(c.locale), 0);
    char out[TIME_SIMPLE_DATE_SIZE];
    Time_formatSimpleDate(&tm, out);
    EXPECT_STREQ(out, c.expected) << c.locale;
  }
}

TEST_F(TimeTextTest, HttpDateClampsItsFields) {
  char out[TIME_HTTP_DATE_SIZE];
  Pal_tm tm = makeTm(2000, 1, 29, 12, 0, 0, 2);
  // Unlike Pal_strftime, the length returned here leaves out the NUL.
  EXPECT_EQ(Time_formatHttpDate(&tm, out), 29);
  EXPECT_STREQ(out, "Tue, 29 Feb 2000 12:00:00 GMT");
  // A field out of range falls back to its lowest value, not to the nearest limit: month 12
  // becomes January, not December, and minute 60 becomes 00.
  tm = makeTm(12000, 12, 0, 24, 60, -5, 9);
  tm.hour = INT32_MIN;
  EXPECT_EQ(Time_formatHttpDate(&tm, out), 29);
  EXPECT_STREQ(out, "Sun, 01 Jan 0000 00:00:00 GMT");
}

// Takes ownership of the zero-terminated 16-bit string and frees it. A null result turns into "",
// so a failed call shows up as a mismatch. The cast is enough because the expected texts are
// ASCII.
std::string narrow(uint16_t *s) {
  std::string r;
  for (uint16_t *p = s; p != nullptr && *p != 0; p++) r += (char)*p;
  Pal_Mem_free(s);
  return r;
}

TEST_F(TimeTextTest, MsDateTypes) {
  Pal_tm tm = makeTm(2026, 8, 30, 12, 5, 7, 3); // Wednesday 30 September 2026
  struct {
    unsigned type;
    const char *expected;
  } cases[] = {
      {1, "Wednesday, 30 September 2026"}, {2, "30 September, 2026"}, {3, "30 September 2026"},
      {4, "30-Sep-26"}, {5, "September 26"}, {6, "Sep-26"}, {7, "30/09/2026 12:05"},
      {8, "30/09/2026 12:05:07"}, {9, "12:05"}, {10, "12:05:07"}, {11, "12:05 PM"},
      {0, "30/09/2026"}, {99, "30/09/2026"},
  };
  // The name tables are null here, so the English names come from the formatter itself. Types 0
  // and 99 both give the plain short date.
  for (const auto &c : cases) EXPECT_EQ(narrow(Time_formatMsDate(&tm, c.type)), c.expected) << c.type;

  tm = makeTm(2026, 0, 3, 0, 30, 0, 6);
  EXPECT_EQ(narrow(Time_formatMsDate(&tm, 11)), "12:30 AM");
  EXPECT_EQ(narrow(Time_formatMsDate(&tm, 2)), " 3 January, 2026");
  tm.hour = 21;
  EXPECT_EQ(narrow(Time_formatMsDate(&tm, 11)), " 9:30 PM");

  // Wild fields are forced into range, never past the buffer.
  tm = makeTm(0, 0, 0, 0, 0, 0, 0);
  // Adding 1900 to this value would not fit in 32 bits. The year is expected as 0, printed as
  // "0000", "00" or a space-padded "   0" depending on the type.
  tm.year = INT32_MAX;
  tm.mday = INT32_MIN;
  tm.mon = -7;
  tm.wday = 1000;
  tm.hour = 99;
  tm.min = -1;
  struct {
    unsigned type;
    const char *expected;
  } wild[] = {{0, "01/01/0000"}, {2, " 1 January,    0"}, {4, " 1-Jan-00"}, {6, "Jan-00"},
              {8, "01/01/0000 00:00:00"}, {11, "12:00 AM"}};
  for (const auto &c : wild) EXPECT_EQ(narrow(Time_formatMsDate(&tm, c.type)), c.expected) << c.type;
  EXPECT_EQ(narrow(Time_formatMsDate(&tm, 1)), "Sunday, 01 January    0");
}

TEST(TimeParse, ThreeHttpFormsGiveTheSameFields) {
  const char *forms[] = {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
                         "Sun Nov  6 08:49:37 1994"};
  for (const char *text : forms) {
    Pal_tm tm;
    // The fill pattern exposes a field the parser fails to set. That matters for yday, which is
    // expected to be 0 although 6 November is not the first day of the year.
    memset(&tm, 0x55, sizeof tm);
    char zone[4] = "xxx";
    ASSERT_EQ(Time_parseHttpDate(text, (int)strlen(text), &tm, zone), 0) << text;
    EXPECT_EQ(tm.year, 94);
    EXPECT_EQ(tm.mon, 10);
    EXPECT_EQ(tm.mday, 6);
    EXPECT_EQ(tm.hour, 8);
    EXPECT_EQ(tm.min, 49);
    EXPECT_EQ(tm.sec, 37);
    EXPECT_EQ(tm.wday, 0);
    EXPECT_EQ(tm.yday, 0);
    EXPECT_EQ(tm.isdst, 0);
    // A space as fourth character marks the form "Sun Nov  6 ...", which carries no zone; the old
    // "xxx" must then be replaced by an empty string.
    EXPECT_STREQ(zone, text[3] == ' ' ? "" : "GMT") << text;
    EXPECT_EQ(Time_mktimeUtc(&tm), 784111777);
  }
  Pal_tm tm;
  // Two-digit years are split around 50: 49 means 2049 and 51 means 1951. Neither date falls on a
  // Thursday, so the weekday name is not compared with the date.
  const char *late = "Thursday, 01-Jan-49 00:00:00 GMT";
  ASSERT_EQ(Time_parseHttpDate(late, (int)strlen(late), &tm, nullptr), 0);
  EXPECT_EQ(tm.year + 1900, 2049);
  const char *early = "Thursday, 01-Jan-51 00:00:00 GMT";
  ASSERT_EQ(Time_parseHttpDate(early, (int)strlen(early), &tm, nullptr), 0);
  EXPECT_EQ(tm.year + 1900, 1951);
}

TEST(TimeParse, BadHttpDatesAreRefusedAndLeaveTmAlone) {
  const char *bad[] = {
      "Sun, 06 nov 1994 08:49:37 GMT", // month case
      "Sun, 06 Nov 1994 08:49:37",     // too short for RFC 1123
      "Xyz, 06 Nov 1994 08:49:37 GMT", "Sun, 06 Nov 1994 08-49:37 GMT",
      "Sun, 0x Nov 1994 08:49:37 GMT", "Sun, 06 Nov 19a4 08:49:37 GMT",
      "Sun,06 Nov 1994 08:49:37 GMTXX", "Sunday,06-Nov-94 08:49:37 GMT",
      "Sunday, 06-Nov-94 08:49:37", "Funday, 06-Nov-94 08:49:37 GMT",
      "Sun Nov  x 08:49:37 1994", "Sun Nov  6 08:49:37 19", "Sun Nov 6 08:49:37 1994",
      "",
  };
  for (const char *text : bad) {
    Pal_tm tm = {1, 2, 3, 4, 5, 6, 0, 0, 0};
    EXPECT_EQ(Time_parseHttpDate(text, (int)strlen(text), &tm, nullptr), Error_DateParse) << text;
    // sec is the first field and started as 1, so a parser that wrote its fields before checking
    // the whole text would be caught here.
    EXPECT_EQ(tm.sec, 1);
    EXPECT_EQ(Time_parseRfc2822Date(text, (int)strlen(text), &tm, nullptr), Error_DateParse);
  }
  Pal_tm tm;
  // A length of 40 would be enough for a date, so it is the null text that causes the refusal.
  EXPECT_EQ(Time_parseHttpDate(nullptr, 40, &tm, nullptr), Error_DateParse);
  // The length is honoured: a valid date cut short is refused.
  const char *text = "Sun, 06 Nov 1994 08:49:37 GMT";
  EXPECT_EQ(Time_parseHttpDate(text, 28, &tm, nullptr), Error_DateParse);
}

TEST(TimeParse, Rfc2822ZonesStayInsideTheText) {
  struct {
    const char *text;
    int length;
    const char *zone;
  } cases[] = {
      {"Mon, 14 Dec 2026 09:30:00 +0200", 31, "+0200"},
      {"Mon, 14 Dec 2026 09:30:00 -0530 (EST)", 37, "-0530"},
      {"Mon, 14 Dec 2026 09:30:00 GMT", 29, "GMT"},
      {"Mon, 14 Dec 2026 09:30:00 GMT\r\n", 31, "GMT\r"},
      {"Mon, 14 Dec 2026 09:30:00 +0200", 29, "+02"},
      {"Mon Dec 14 09:30:00 2026 +0100", 30, ""},
  };
  for (const auto &c : cases) {
    // The text is copied into a buffer with no NUL after the given length.
    char buffer[64];
    memset(buffer, 'Z', sizeof buffer);
    memcpy(buffer, c.text, (size_t)c.length);
    // The block is exactly as long as the text, so reading one byte too many leaves the
    // allocation, where a memory checker can notice it.
    char *exact = (char *)malloc((size_t)c.length);
    memcpy(exact, c.text, (size_t)c.length);
    Pal_tm tm;
    // Room for five characters and the NUL, so "-0530 (EST)" is cut to "-0530". The length given
    // also limits the copy: 29 characters of the "+0200" text leave "+02".
    char zone[6];
    ASSERT_EQ(Time_parseRfc2822Date(exact, c.length, &tm, zone), 0) << c.text;
    EXPECT_STREQ(zone, c.zone) << c.text;
    EXPECT_EQ(tm.mday, 14);
    EXPECT_EQ(tm.wday, 1);
    free(exact);
  }
}

TEST(TimeParse, Iso8601) {
  struct {
    const char *text;
    int result;
    int year, mon, mday, hour, min, sec;
  } cases[] = {
      {"2026-12-14T09:30:00Z", 0, 2026, 11, 14, 9, 30, 0},
      {"2026-12-14T09:30:00", 0, 2026, 11, 14, 9, 30, 0},
      {"2026-12-14T09:30:00.123Z", 0, 2026, 11, 14, 9, 30, 0},
      {"2026-12-14T09:30:00+01:00", 0, 2026, 11, 14, 9, 30, 0},
      {"2026- 2- 3T09:30:00Z", 0, 2026, 1, 3, 9, 30, 0},
      {"2026-12-14T09:30:0", Error_DateParse, 0, 0, 0, 0, 0, 0},
      {"2026-00-14T09:30:00Z", Error_DateParse, 0, 0, 0, 0, 0, 0},
      {"2026-12-14 09:30:00Z", Error_DateParse, 0, 0, 0, 0, 0, 0},
      {"2026/12/14T09:30:00Z", Error_DateParse, 0, 0, 0, 0, 0, 0},
      {"20x6-12-14T09:30:00Z", Error_DateParse, 0, 0, 0, 0, 0, 0},
      {"2026-12-14T09:3a:00Z", Error_DateParse, 0, 0, 0, 0, 0, 0},
  };
  for (const auto &c : cases) {
    int length = (int)strlen(c.text);
    // The extra byte is never set, so the parser cannot count on a NUL after the text.
    char *exact = (char *)malloc((size_t)length + 1);
    memcpy(exact, c.text, (size_t)length);
    Pal_tm tm = {};
    char zone[4] = "xx";
    ASSERT_EQ(Time_parseISO8601Date(exact, length, &tm, zone), c.result) << c.text;
    if (c.result == 0) {
      EXPECT_EQ(tm.year + 1900, c.year);
      EXPECT_EQ(tm.mon, c.mon);
      EXPECT_EQ(tm.mday, c.mday);
      EXPECT_EQ(tm.hour, c.hour);
      EXPECT_EQ(tm.min, c.min);
      EXPECT_EQ(tm.sec, c.sec);
      // The zone comes back empty even for "Z" and "+01:00", and the hour stays 9: the offset is
      // neither reported nor applied.
      EXPECT_STREQ(zone, "");
    } else {
      EXPECT_EQ(tm.year, 0);
    }
    free(exact);
  }
}

TEST(TimeText, FormattedHttpDateParsesBack) {
  // The last value tested is 3950617240; one more step gives 4049382671, which still fits in 32
  // bits, so the loop ends without wrapping. Values above 2^31 check that late times are not taken
  // as negative.
  for (uint32_t t = 0; t < 4000000000u; t += 98765431u) {
    Pal_tm tm, back;
    Pal_time_to_struct(&tm, t);
    char out[TIME_HTTP_DATE_SIZE];
    int n = Time_formatHttpDate(&tm, out);
    ASSERT_EQ(Time_parseHttpDate(out, n, &back, nullptr), 0) << out;
    EXPECT_EQ(Time_mktimeUtc(&back), (int64_t)t) << out;
  }
}

} // namespace
