// Date and time formats: a serial number (days since the start of the date
// system plus the fraction of a day) broken down into a calendar date and a
// clock time, the classification of date codes, the fixed built-in date
// formats and custom codes of date and time tokens, with day and month names
// by language and the Japanese era calendar.
#include <string.h>

#include "libraries/excel/numfmt/numfmt_internal.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/platform/time/pal_calendar.h"
#include "libraries/platform/time/pal_locale.h"
#include "libraries/strings/text/ustring.h"

using namespace NumFmt;

namespace {

// Half a unit of the shown precision, in days, and sub-second units per second.
const double roundIncLut[4] = {5.787037037037037e-06, 5.787037037037037e-07, 5.787037037037037e-08,
                               5.787037037037037e-09};
// Indexed by the number of decimals, 0 to 3, in step with roundIncLut: seconds left over times
// this factor give the count of tenths, hundredths or thousandths.
const int convFactorLut[4] = {1, 10, 100, 1000};

// The order carries meaning: secondsFollow takes every id from Tok_Backslash upwards as text or
// punctuation and every id below it as a value, so a new value token belongs before Tok_Backslash.
enum {
  Tok_Ggge = 0,
  Tok_Ge = 1,
  Tok_E = 2,
  Tok_Aaa = 3,
  Tok_Aaaa = 4,
  Tok_Yy = 5,
  Tok_Yyyy = 6,
  Tok_Mmm = 7,
  Tok_Mmmmm = 8,
  Tok_Mmmm = 9,
  Tok_M = 10,
  Tok_D = 11,
  Tok_Dd = 12,
  Tok_Ddd = 13,
  Tok_Dddd = 14,
  Tok_ElapsedHours = 15,
  Tok_H = 16,
  Tok_Hh = 17,
  Tok_Mm = 18,
  Tok_AmPm = 19,
  Tok_ChineseAmPm = 20,
  Tok_Ss = 21,
  Tok_Tenths = 22,
  Tok_Hundredths = 23,
  Tok_Thousandths = 24,
  Tok_Backslash = 25,
  Tok_Colon = 26,
  Tok_Semicolon = 27,
  Tok_At = 28,
  Tok_Bracket = 29,
  Tok_CloseBracket = 30,
  Tok_Quote = 31,
  Tok_Underscore = 32,
  Tok_Literal = 33
};

struct TokenRow {
  const char16_t *text;
  uint16_t id;
};

// Sorted by text, compared without case.
const TokenRow decode_insensitive[] = {
    {u"", Tok_Literal},       {u"\"", Tok_Quote},     {u".0", Tok_Tenths},
    {u".00", Tok_Hundredths}, {u".000", Tok_Thousandths}, {u":", Tok_Colon},
    {u";", Tok_Semicolon},    {u"@", Tok_At},         {u"[", Tok_Bracket},
    {u"[h]", Tok_ElapsedHours}, {u"\\", Tok_Backslash}, {u"]", Tok_CloseBracket},
    {u"_", Tok_Underscore},   {u"aaa", Tok_Aaa},      {u"aaaa", Tok_Aaaa},
    {u"d", Tok_D},            {u"dd", Tok_Dd},        {u"ddd", Tok_Ddd},
    {u"dddd", Tok_Dddd},      {u"e", Tok_E},          {u"ge", Tok_Ge},
    {u"ggge", Tok_Ggge},      {u"h", Tok_H},          {u"hh", Tok_Hh},
    {u"m", Tok_M},            {u"mm", Tok_Mm},        {u"mmm", Tok_Mmm},
    {u"mmmm", Tok_Mmmm},      {u"mmmmm", Tok_Mmmmm},  {u"ss", Tok_Ss},
    {u"yy", Tok_Yy},          {u"yyyy", Tok_Yyyy},    {u"\u4E0A\u5348/\u4E0B\u5348", Tok_ChineseAmPm},
};

// One language's weekday names, short (full 0) or long (full 1), starting with Sunday so that the
// weekday from cnvDateTime is the index.
struct DayNames {
  int full;
  int language;
  const char *names[7];
};

// The first two rows must stay the short and the long English names, in that order, because
// dayName falls back on them by position rather than by language.
const DayNames decodeTable[] = {
    {0, 1033, {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}},
    {1, 1033, {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"}},
    {0, 1041, {"日", "月", "火", "水", "木", "金", "土"}},
    {1, 1041, {"日曜日", "月曜日", "火曜日", "水曜日", "木曜日", "金曜日", "土曜日"}},
    {0, 2052, {"日", "一", "二", "三", "四", "五", "六"}},
    {1, 2052, {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"}},
    {0, 1028, {"日", "一", "二", "三", "四", "五", "六"}},
    {1, 1028, {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"}},
};

// Any one of these in a code, once quoted text and most brackets are gone, marks it as a date
// format. They are compared with lowered text, so they must be lower case.
const char *const dateTimeIdentifier[] = {"h", "s", "d", "m", "y", "ge", "aaa"};

// Reiwa first: Heisei ended on 30 April 2019.
const char *const kanjiName[] = {"令和", "平成", "昭和", "大正", "明治"};
// Both name tables are indexed by the result of eraOf and so must keep the order of its start
// dates.
const char *const romajiName[] = {"R", "H", "S", "T", "M"};
const char noName[] = "";

// UTF-16 units that formatFixedDate writes after each number in its CJK forms.
const uint16_t Year = 0x5E74, Month = 0x6708, Day = 0x65E5, Hour = 0x6642, Minute = 0x5206, Second = 0x79D2;

// The text a date code may show is gathered in this many units.
const int DateBufferUnits = 64;
// One token's text, formatted.
const int TokenBytes = 25;

// Lowers ASCII letters only; other units pass unchanged, which keeps the sort order of
// decode_insensitive valid for them.
uint16_t lower(uint16_t c) { return c >= 'A' && c <= 'Z' ? (uint16_t)(c + 32) : c; }

// Orders by lowered UTF-16 unit, the same order the token table is sorted in. The terminator
// counts as the smallest unit, so "d" sorts before "dd".
int compareNoCase(const uint16_t *a, const char16_t *b) {
  for (;; a++, b++) {
    uint16_t x = lower(*a), y = lower((uint16_t)*b);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

// Maps a token to its id by binary search. A row out of order could hide itself or others from the
// search. Runs with no row of their own, such as "yyy" or a single "s", come out as Tok_Literal
// and are shown as they stand.
int searchParamId(const uint16_t *token) {
  int lo = 0, hi = (int)(sizeof decode_insensitive / sizeof decode_insensitive[0]) - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = compareNoCase(token, decode_insensitive[mid].text);
    if (c == 0) return decode_insensitive[mid].id;
    if (c < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  // AM/PM is matched outside the table because its case counts: "am/pm" is not accepted here, just
  // as containsAmPm looks for capitals only.
  static const char16_t amPm[] = u"AM/PM";
  int i = 0;
  while (amPm[i] != 0 && token[i] == amPm[i]) i++;
  return amPm[i] == 0 && token[i] == 0 ? Tok_AmPm : Tok_Literal;
}

// A platform string that is null, empty or holds a '%' is refused, and the callers then use their
// built-in names.
int isValidLocaleString(const char *s) { return s != nullptr && *s != 0 && strchr(s, '%') == nullptr; }

// Appends UTF-8 text, dropping it whole when it would bring the buffer to
// its limit.
struct DateText {
  // Not terminated: len alone says how much is filled, and append keeps it at 63 or less.
  uint16_t units[DateBufferUnits];
  int len;
  void append(const uint16_t *s, int n) {
    if (n <= 0 || len + n >= DateBufferUnits) return;
    memcpy(units + len, s, (size_t)n * sizeof(uint16_t));
    len += n;
  }
  // Decodes at most most bytes of UTF-8 into UTF-16 and appends them in one piece. The default
  // suits single tokens; a longer name is cut to 25 bytes, for example eight characters of three
  // bytes each.
  void appendUtf8(const char *s, int most = TokenBytes) {
    uint16_t wide[DateBufferUnits + 2];
    int n = 0;
    if (most > DateBufferUnits) most = DateBufferUnits;
    const char *end = s + strnlen(s, (size_t)most);
    while (s < end && n < most) {
      uint32_t cp = 0;
      const char *next = Ustring_getUtf32FromUtf8(s, &cp);
      // Stops when the decoder makes no progress, or when a character reaches past the byte limit,
      // so a character cut in half is left out instead of read beyond the end.
      if (next == s || next > end) break;
      s = next;
      if (cp >= 0x10000) {
        // A character beyond the basic plane needs two units; without room for both, neither is
        // written.
        if (n + 2 > most) break;
        cp -= 0x10000;
        wide[n++] = (uint16_t)(0xD800 + (cp >> 10));
        wide[n++] = (uint16_t)(0xDC00 + (cp & 0x3FF));
      } else {
        wide[n++] = (uint16_t)cp;
      }
    }
    append(wide, n);
  }
  void format(const char *fmt, int value) {
    char buf[TokenBytes + 1];
    usnprintfchar(buf, sizeof buf, fmt, value);
    appendUtf8(buf);
  }
};

// Floors instead of truncating, so a negative serial would go to the day below it.
int64_t floorDay(double serial) { return (int64_t)Pal_floor(serial); }

// The result from a gathered text, cut to limit units (0: no limit).
int giveUnits(DataFormatResult *result, const uint16_t *units, int len, int limit) {
  // The copy is a new allocation held by the result; 1 reports that it could not be made.
  result->text = copyUnits(units, len, limit);
  return result->text == nullptr ? 1 : 0;
}

// The upper bound is LastSerial + 1, exclusive, so that any time of day on the last day still
// counts. A NaN fails both comparisons and is out of range.
int inRange(double serial) { return serial >= 0 && serial < LastSerial + 1; }

// The era of a date: 0 Reiwa, 1 Heisei, 2 Showa, 3 Taisho, 4 Meiji, -1
// before them.
int eraOf(const CompactTable_DateTime *t, int *eraYear) {
  // Months here count from 0, as in CompactTable_DateTime, so {2019, 4, 1} is 1 May 2019. Each
  // offset is the year before the era began, which makes its first year 1.
  static const struct {
    int year, month, day, offset;
  } starts[] = {{2019, 4, 1, 2018}, {1989, 0, 8, 1988}, {1926, 11, 25, 1925}, {1912, 6, 30, 1911}, {1868, 0, 1, 1867}};
  for (int i = 0; i < 5; i++) {
    // Packs the date into one comparable number. 30 April 2019 gives 20190330, below the Reiwa
    // start 20190401 but above that of Heisei, so it is year 2019 - 1988 = 31 of Heisei.
    int64_t at = (int64_t)t->year * 10000 + t->month * 100 + t->day;
    int64_t start = (int64_t)starts[i].year * 10000 + starts[i].month * 100 + starts[i].day;
    if (at >= start) {
      *eraYear = t->year - starts[i].offset;
      return i;
    }
  }
  *eraYear = 0;
  return -1;
}

// Hour 0 becomes 12, 12 stays 12 and 13 becomes 1.
int twelveHour(int hour) { return hour > 12 ? hour - 12 : hour == 0 ? 12 : hour; }

} // namespace

// Splits a serial into date, time and weekday. Half a unit of the wanted precision is added before
// the time is truncated, so rounding carries through seconds, minutes, hours and the date
// together. The month is returned from 0, the day from 1 and the weekday from 0 for Sunday.
// subSecond may be null.
void cnvDateTime(CompactTable_DateTime *out, int32_t *subSecond, double serial, int displayFlags, int precision) {
  if (precision < 0 || precision > 3) precision = 0;
  memset(out, 0, sizeof *out);
  double whole = Pal_floor(serial);
  int64_t day = (int64_t)whole;
  // Flag 2 selects the 1904 date system, whose day 0 is serial 1462 of the 1900 system. The shift
  // comes before the weekday and calendar steps, which both count in the 1900 system.
  if (displayFlags & 2) day += 1462;
  double fraction = serial - whole + roundIncLut[precision];
  // The added half unit can reach midnight: 1.999999 at precision 0 gives a fraction of about
  // 1.000005, which becomes day 2 at 00:00:00.
  if (fraction >= 1) {
    day += 1;
    fraction -= 1;
  }
  uint32_t s = (uint32_t)(fraction * 86400) % 86400;
  out->hour = (int32_t)(s / 3600);
  out->minute = (int32_t)(s % 3600 / 60);
  out->second = (int32_t)(s % 60);
  if (subSecond != nullptr) {
    // What remains after whole hours, minutes and seconds is scaled to the precision.
    // Floating-point error can push it just outside the range, hence the clamp to 0 and the
    // largest value that fits the decimals shown.
    double rest = fraction - out->hour / 24.0 - out->minute / 1440.0 - out->second / 86400.0;
    int32_t sub = (int32_t)(rest * 86400 * convFactorLut[precision]);
    *subSecond = sub < 0 ? 0 : sub >= convFactorLut[precision] ? convFactorLut[precision] - 1 : sub;
  }
  // Serial 1 gives 0, a Sunday, and serial 61 (1 March 1900) gives 67 % 7 = 4, a Thursday. The
  // second modulo keeps the index from 0 to 6 for negative days too.
  out->weekday = (int32_t)(((day + 6) % 7 + 7) % 7);
  // Serial 60 is 29 February 1900, a day the Gregorian calendar does not have but the 1900 date
  // system counts. The arithmetic below cannot produce it, so it is filled in by hand.
  if (day == 60) {
    out->day = 29;
    out->month = 1;
    out->year = 1900;
    return;
  }
  // Days before the extra 29 February sit one lower against the real calendar than later ones; the
  // shift lets one constant serve both sides.
  if (day < 60) day += 1;
  // Integer conversion from a Julian day number to a Gregorian date; the constant turns the serial
  // into that number plus the offset the method needs. Serial 61 gives n = 2483649 and c = 68,
  // then n = 0 and i = 0, then n = 31 and j = 1: day 1, month 2 (March, counted from 0), year
  // 1900. The divisions rely on truncation and must keep this order.
  int64_t n = day + 2483588;
  int64_t c = 4 * n / 146097;
  n -= (146097 * c + 3) / 4;
  int64_t i = 4000 * (n + 1) / 1461001;
  n -= 1461 * i / 4 - 31;
  int64_t j = 80 * n / 2447;
  out->day = (int32_t)(n - 2447 * j / 80);
  int64_t k = j / 11;
  out->month = (int32_t)(j + 2 - 12 * k) - 1;
  out->year = (int32_t)(100 * (c - 49) + i + k);
}

// Decides whether a code shows a date or time by searching a lowered ASCII copy for the marker
// letters. Returns 16 without a flag to fill and 1 when memory runs out; a null code is simply not
// a date.
int CompactTable_isDTFormat(int *flag, const uint16_t *code) {
  if (flag == nullptr) return 16;
  *flag = 0;
  if (code == nullptr) return 0;
  int n = ustrlen(code);
  // Each source unit adds at most one byte to the copy, so its length plus a terminator is enough.
  char *copy = (char *)Pal_Mem_malloc((size_t)n + 1);
  if (copy == nullptr) return 1;
  int len = 0;
  for (const uint16_t *p = code; *p != 0; p++) {
    if (*p == '"') {
      while (p[1] != 0 && p[1] != '"') p++;
      if (p[1] != 0) p++;
    } else if (*p == '\\') {
      if (p[1] != 0) copy[len++] = (char)lower(*++p);
    } else if (*p == '[' && lower(p[1]) != 'h') {
      while (p[1] != 0 && p[1] != ']') p++;
      // Brackets are skipped because their words hold marker letters: the d of "[Red]" would make
      // a number format a date. Elapsed hours, "[h", are kept since they do show a time.
      if (p[1] != 0) p++;
    } else {
      // Units outside ASCII become a filler byte; cutting them to eight bits could turn one into a
      // marker letter, as U+0164 would become 'd'.
      copy[len++] = *p < 0x80 ? (char)lower(*p) : '\x7F';
    }
  }
  // A code with "general" in it is never a date, although the word itself contains the marker
  // "ge".
  copy[len] = 0;
  if (strstr(copy, "general") == nullptr)
    for (const char *marker : dateTimeIdentifier)
      if (strstr(copy, marker) != nullptr) *flag = 1;
  Pal_Mem_free(copy);
  return 0;
}

// Takes the month from 0 to 11 and gives an empty string for any other. The platform's name comes
// first, then the built-in one.
const char *getLocaleMonth(int full, int month) {
  if (month < 0 || month > 11) return "";
  const char *s = Pal_getLocaleString(full ? Pal_LocaleString_Month : Pal_LocaleString_MonthAbbrev, month);
  if (isValidLocaleString(s)) return s;
  return full ? Time_getMonth(month) : Time_getMonthShort(month);
}

namespace {

// The language comes from the code's bracket, or from the locale when it is 0. The table is asked
// first, then the platform, then English. The weekday must be 0 to 6, as it is used as an index
// unchecked.
const char *dayName(const char *locale, int language, int full, int weekday) {
  if (language == 0) {
    if (localeIs(locale, "ja-jp"))
      language = 1041;
    else if (localeIs(locale, "zh-tw"))
      language = 1028;
    else if (localeIs(locale, "zh-cn"))
      language = 2052;
  }
  for (const DayNames &row : decodeTable)
    if (row.language == language && row.full == (full != 0)) return row.names[weekday];
  const char *s = Pal_getLocaleString(full ? Pal_LocaleString_Weekday : Pal_LocaleString_WeekdayAbbrev, weekday);
  if (isValidLocaleString(s)) return s;
  return decodeTable[full ? 1 : 0].names[weekday];
}

} // namespace

// Goes through the same rounding as the date itself, so a time that rounds up to midnight yields
// the next day's name.
const char *getLocaleDay(const char *locale, int languageId, int full, double serial, int displayFlags,
                         int precision) {
  CompactTable_DateTime t;
  cnvDateTime(&t, nullptr, serial, displayFlags, precision);
  return dayName(locale, languageId, full, t.weekday);
}

// Reads the hexadecimal number in a bracket that opens the code, starting after its last '$' or
// '-': "[$-411]" gives 0x411 = 1041, Japanese. Without an opening bracket or a hexadecimal digit
// the result is 0.
int getSectionParam(const uint16_t *code) {
  if (code == nullptr || code[0] != '[') return 0;
  const uint16_t *p = code + 1, *start = p;
  for (const uint16_t *q = p; *q != 0 && *q != ']'; q++)
    if (*q == '$' || *q == '-') start = q + 1;
  int value = 0;
  // Stopping once the value passes 0xFFFFF keeps the multiplication by 16 within an int, however
  // many digits follow.
  for (p = start; value <= 0xFFFFF; p++) {
    int d = *p >= '0' && *p <= '9' ? *p - '0' : lower(*p) >= 'a' && lower(*p) <= 'f' ? lower(*p) - 'a' + 10 : -1;
    if (d < 0) break;
    value = value * 16 + d;
  }
  return value;
}

// Takes the next token and moves the cursor past it. At least one unit is consumed unless the text
// has ended, and the loops of renderDate and secondsFollow depend on that to finish. A token is
// mostly a run of one repeated character, case included. The buffer needs room for 25 units;
// longer runs are split.
void readFormatToken(const uint16_t **cursor, uint16_t *token) {
  const uint16_t *p = *cursor;
  int n = 0;
  const int most = 24;
  if (*p == 0) {
    token[0] = 0;
    return;
  }
  uint16_t c = *p;
  if (c == '.' && p[1] == '0') {
    token[n++] = *p++;
    while (*p == '0' && n < most) token[n++] = *p++;
  } else if (c == 'A') {
    while (*p != 0 && *p != ' ' && *p != ';' && n < most) token[n++] = *p++;
  } else if (c == 'G' || c == 'g') {
    while ((*p == 'g' || *p == 'e' || *p == 'G' || *p == 'E') && n < most) token[n++] = *p++;
  } else if (c == '[' && ustrchr(p, ']') != nullptr) {
    // Any bracket starting with h becomes the one token "[h]", so "[hh]" is found in the table as
    // well. For other brackets the cursor jumps to the closing one: their content is never a
    // token, and renderDate reads the language from the code itself.
    const uint16_t *close = ustrchr(p, ']');
    if (lower(p[1]) == 'h') {
      token[n++] = '[';
      token[n++] = 'h';
      token[n++] = ']';
      p = close + 1;
    } else {
      token[n++] = '[';
      p = close;
    }
  } else if (c == 0x4E0A) {
    while (*p != 0 && n < 5) token[n++] = *p++;
  } else {
    while (*p == c && n < most) token[n++] = *p++;
  }
  token[n] = 0;
  *cursor = p;
}

namespace {

int tokenLength(const uint16_t *t) {
  int n = 0;
  while (t[n] != 0) n++;
  return n;
}

// Whether an "ss" token follows with only literal tokens between.
int secondsFollow(const uint16_t *p) {
  uint16_t token[32];
  while (*p != 0) {
    readFormatToken(&p, token);
    int id = searchParamId(token);
    if (id == Tok_Ss) return 1;
    if (id < Tok_Backslash) return 0;
  }
  return 0;
}

int containsAmPm(const uint16_t *code) { return ustrstrchar(code, "AM/PM") != nullptr; }

// Reads the code twice. The first pass finds the number of decimals, the second writes the fields
// token by token while remembering the context that tells minutes from months.
int renderDate(DataFormatResult *result, const uint16_t *code, const char *locale, int displayFlags, double serial) {
  uint16_t token[32];
  // The precision must be known before the serial is broken down, since decimals come after the
  // fields they affect: 59.996 seconds shown with ".00" must already carry into the next minute
  // when "mm" is written.
  int precision = 0;
  for (const uint16_t *p = code; *p != 0;) {
    readFormatToken(&p, token);
    int id = searchParamId(token);
    if (id == Tok_Tenths && precision == 0) precision = 1;
    if (id == Tok_Hundredths) precision = 2;
    if (id == Tok_Thousandths) {
      precision = 3;
      break;
    }
  }
  CompactTable_DateTime t;
  int32_t sub = 0;
  cnvDateTime(&t, &sub, serial, displayFlags, precision);
  int japanese = localeIs(locale, "ja-jp");
  // Looked up in the whole code beforehand, because the hour is normally written before the AM/PM
  // token is reached.
  int twelve = containsAmPm(code);
  int language = 0, literal = 0, hourSeen = 0, previous = -1, closedLiteral = 0;
  DateText out = {};
  for (const uint16_t *p = code; *p != 0;) {
    readFormatToken(&p, token);
    int id = searchParamId(token);
    int closing = 0;
    if (id == Tok_Quote) {
      literal = !literal;
      closing = !literal;
    } else if (literal) {
      out.append(token, tokenLength(token));
    } else {
      switch (id) {
      case Tok_Ggge:
      case Tok_Ge:
      case Tok_E:
        // Outside Japanese all three era tokens show the plain Gregorian year. A bracket counts
        // only for tokens after it, so "[$-411]" has to come first to select the era calendar.
        if (!japanese && language != 1041) {
          out.format("%d", t.year);
        } else {
          int eraYear = 0;
          int era = eraOf(&t, &eraYear);
          if (id == Tok_Ggge) out.appendUtf8(era >= 0 ? kanjiName[era] : noName);
          if (id == Tok_Ge) out.appendUtf8(era >= 0 ? romajiName[era] : noName);
          out.format("%d", eraYear);
        }
        break;
      case Tok_Aaa:
      case Tok_Ddd:
        out.appendUtf8(dayName(locale, language, 0, t.weekday));
        break;
      case Tok_Aaaa:
      case Tok_Dddd:
        out.appendUtf8(dayName(locale, language, 1, t.weekday));
        break;
      case Tok_Yy: out.format("%02d", t.year % 100); break;
      case Tok_Yyyy: out.format("%04d", t.year); break;
      case Tok_Mmm: out.appendUtf8(getLocaleMonth(0, t.month)); break;
      case Tok_Mmmm: out.appendUtf8(getLocaleMonth(1, t.month)); break;
      case Tok_Mmmmm: {
        uint32_t cp = 0;
        const char *name = getLocaleMonth(1, t.month);
        if (*name != 0) Ustring_getUtf32FromUtf8(name, &cp);
        uint16_t first = (uint16_t)' ';
        if (cp >= 0x10000)
          first = (uint16_t)(0xD800 + ((cp - 0x10000) >> 10));
        else if (cp != 0 && cp != 0xFFFD)
          first = (uint16_t)cp;
        out.append(&first, 1);
        break;
      }
      case Tok_M: out.format("%d", t.month + 1); break;
      case Tok_Mm:
        // "mm" means minutes right after a colon, right after a closing quote once an hour was
        // shown, or when seconds follow. In hh"x"mm the closing quote sets closedLiteral and the
        // hour sets hourSeen, so minutes are written.
        if (previous == Tok_Colon || (closedLiteral && hourSeen) || secondsFollow(p))
          out.format("%02d", t.minute);
        else
          out.format("%02d", t.month + 1);
        break;
      case Tok_D: out.format("%d", t.day); break;
      case Tok_Dd: out.format("%02d", t.day); break;
      case Tok_ElapsedHours: {
        out.format("%d", (int)(t.hour + 24 * floorDay(serial)));
        hourSeen = 1;
        break;
      }
      case Tok_H:
      case Tok_Hh:
        out.format(id == Tok_H ? "%d" : "%02d", twelve ? twelveHour(t.hour) : t.hour);
        hourSeen = 1;
        break;
      case Tok_AmPm: out.appendUtf8(t.hour < 12 ? "AM" : "PM"); break;
      case Tok_ChineseAmPm: out.appendUtf8(t.hour < 12 ? "上午" : "下午"); break;
      case Tok_Ss: out.format("%02d", t.second); break;
      case Tok_Tenths: out.format(".%01d", sub); break;
      case Tok_Hundredths: out.format(".%02d", sub); break;
      case Tok_Thousandths: out.format(".%03d", sub); break;
      case Tok_Bracket: language = getSectionParam(code); break;
      case Tok_Underscore:
        // An underscore stands for a gap as wide as the next character; here it and that character
        // are dropped, so "_)" shows nothing. After a backslash it is an ordinary underscore.
        if (previous == Tok_Backslash)
          out.append(token, tokenLength(token));
        else if (*p != 0)
          p++;
        break;
      case Tok_Colon:
      case Tok_Literal: out.append(token, tokenLength(token)); break;
      default: break; // backslash, ';', '@', ']'
      }
    }
    // Holds for just the next token, so only an "mm" directly behind the closing quote is
    // affected.
    closedLiteral = closing;
    previous = id;
  }
  return giveUnits(result, out.units, out.len, 0);
}

// Compares ASCII without case. A code shorter than the prefix fails at its terminator, so nothing
// beyond it is read.
int startsWith(const uint16_t *code, const char *prefix) {
  for (; *prefix != 0; prefix++, code++)
    if (lower(*code) != lower((uint16_t)(uint8_t)*prefix)) return 0;
  return 1;
}

// The returned string belongs to the caller, who frees it; null means there are no properties to
// ask or the name is not set.
uint16_t *property(Kelda_Context *ctx, const char *name) {
  if (ctx == nullptr || ctx->properties == nullptr) return nullptr;
  return Pal_Properties_getString(ctx, ctx->properties, name, nullptr);
}

} // namespace

int parseDateTimeFormat(DataFormatResult *result, const uint16_t *code, const char *locale, int displayFlags,
                        double serial, Kelda_Context *ctx) {
  if (result == nullptr || code == nullptr) return 16;
  // These two prefixes stand for the system's long date and time; the rest of the code is ignored
  // and the property's code is used instead. That code goes straight to renderDate, so a prefix
  // inside it is not resolved again.
  const char *system = startsWith(code, "[$-F800]")   ? "Quarel_excelLocaleDateLong"
                       : startsWith(code, "[$-F400]") ? "Quarel_excelLocaleTime"
                                                      : nullptr;
  if (system == nullptr) return renderDate(result, code, locale, displayFlags, serial);
  uint16_t *own = property(ctx, system);
  if (own == nullptr) return 1;
  int err = renderDate(result, own, locale, displayFlags, serial);
  Pal_Mem_free(own);
  return err;
}

namespace {

// Cuts a date result to the request's limit.
void limitResult(DataFormatResult *result, int limit) {
  // Shortens the text in place, so its allocation stays as it is; a limit of 0 or less means none.
  if (result->text == nullptr || limit <= 0) return;
  for (int i = 0; result->text[i] != 0; i++)
    if (i >= limit) {
      result->text[i] = 0;
      return;
    }
}

} // namespace

// A missing property gives error 1 even for a serial out of range, as the code is fetched first.
// The fetched code is freed on both paths.
int parseLocaleDependentFormat(const DataFormatRequest *request, DataFormatResult *result, double serial,
                               const char *name) {
  uint16_t *code = property(request->context, name);
  if (code == nullptr) return 1;
  int err = inRange(serial) ? parseDateTimeFormat(result, code, request->locale, request->displayFlags, serial,
                                                  request->context)
                            : giveHashes(result, request->columnWidth, request->bufferSize);
  Pal_Mem_free(code);
  limitResult(result, request->bufferSize);
  return err;
}

int NumFmt::isFixedDateIndex(int index) {
  return (index >= 15 && index <= 21) || (index >= 30 && index <= 33) || (index >= 45 && index <= 47) ||
         (index >= 55 && index <= 58);
}

int NumFmt::formatFixedDate(const DataFormatRequest *rq, DataFormatResult *result, double serial) {
  if (!inRange(serial)) return giveHashes(result, rq->columnWidth, rq->bufferSize);
  int index = rq->formatIndex;
  CompactTable_DateTime t;
  int32_t sub = 0;
  // Only format 47 shows tenths, so it alone is rounded to tenths; the others round to whole
  // seconds.
  cnvDateTime(&t, &sub, serial, rq->displayFlags, index == 47 ? 1 : 0);
  char buf[96];
  const char *monthName = getLocaleMonth(0, t.month);
  const char *half = t.hour < 12 ? "AM" : "PM";
  switch (index) {
  case 15: usnprintfchar(buf, sizeof buf, "%d-%s-%02d", t.day, monthName, t.year % 100); break;
  case 16: usnprintfchar(buf, sizeof buf, "%d-%s", t.day, monthName); break;
  case 17: usnprintfchar(buf, sizeof buf, "%s-%02d", monthName, t.year % 100); break;
  case 18: usnprintfchar(buf, sizeof buf, "%d:%02d %s", twelveHour(t.hour), t.minute, half); break;
  case 19: usnprintfchar(buf, sizeof buf, "%d:%02d:%02d %s", twelveHour(t.hour), t.minute, t.second, half); break;
  case 20: usnprintfchar(buf, sizeof buf, "%d:%02d", t.hour, t.minute); break;
  case 21: usnprintfchar(buf, sizeof buf, "%d:%02d:%02d", t.hour, t.minute, t.second); break;
  case 30: usnprintfchar(buf, sizeof buf, "%02d/%02d/%02d", t.month + 1, t.day, t.year % 100); break;
  case 45: usnprintfchar(buf, sizeof buf, "%02d:%02d", t.minute, t.second); break;
  case 46:
    usnprintfchar(buf, sizeof buf, "%d:%02d:%02d", (int)(t.hour + 24 * floorDay(serial)), t.minute, t.second);
    break;
  case 47: usnprintfchar(buf, sizeof buf, "%02d:%02d.%01d", t.minute, t.second, sub); break;
  default: {
    // The CJK forms, built in 16-bit units.
    uint16_t units[48];
    // The longest form, a year, month and day with their three units, takes 11 units of the 48.
    Text16 out = {units, 48, 0};
    char number[16];
    auto put = [&](const char *fmt, int value, uint16_t unit) {
      usnprintfchar(number, sizeof number, fmt, value);
      out.puts(number);
      out.put(unit);
    };
    if (index == 31 || index == 57 || index == 58 || index == 55) put("%d", t.year, Year);
    if (index == 31 || index == 57 || index == 58 || index == 55 || index == 56) put("%d", t.month + 1, Month);
    if (index == 31 || index == 57 || index == 58 || index == 56) put("%d", t.day, Day);
    if (index == 32 || index == 33) {
      put("%02d", t.hour, Hour);
      put("%02d", t.minute, Minute);
    }
    if (index == 33) put("%02d", t.second, Second);
    return giveUnits(result, units, out.len, rq->bufferSize);
  }
  }
  DateText out = {};
  // One unit less than the buffer: append drops a whole text that would reach the limit, so an
  // overlong one must be cut before it gets there.
  out.appendUtf8(buf, DateBufferUnits - 1);
  return giveUnits(result, out.units, out.len, rq->bufferSize);
}

// Adds to parseDateTimeFormat the range check, with hashes for a serial no date can show, and the
// cut to the buffer size.
int NumFmt::formatDateCode(const uint16_t *code, double serial, int displayFlags, DataFormatResult *result,
                   Kelda_Context *ctx, int columnWidth, const char *locale, int bufferSize) {
  if (!inRange(serial)) return giveHashes(result, columnWidth, bufferSize);
  int err = parseDateTimeFormat(result, code, locale, displayFlags, serial, ctx);
  limitResult(result, bufferSize);
  return err;
}
