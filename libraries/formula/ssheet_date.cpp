// Date and time input parsing.
#include "libraries/formula/ssheet_date.h"

#include <stddef.h>

#include "libraries/formula/ssheet_error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/time/pal_calendar.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/platform/time/pal_locale.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Month lengths indexed by month - 1. isValid reads them after its month range test, so the index
// stays within 0 to 11.
const uint8_t Length[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
const uint8_t LengthLeapYear[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Days up to the end of each month, less one; row 1 is for leap years. SSheet_Date_serial adds the
// one back: for March in a common year it reads 58 and gets the 59 days that precede 1 March.
const int16_t YearDays[2][12] = {{30, 58, 89, 119, 150, 180, 211, 242, 272, 303, 333, 364},
                                 {30, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365}};

const char *const EnglishMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};

enum { FormatDate = 14, FormatDayMonth = 16, FormatMonthYear = 17, FormatDateTime = 22, FormatText = 49 };

// Digit runs longer than this are no date or time field.
const int MaxFieldDigits = 5;

// 1900 counts as a leap year, which the Gregorian rule denies, because spreadsheet serials give 29
// February 1900 the number 60. Later serials depend on that extra day.
int isLeap(int year) { return year == 1900 || (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)); }

int isValid(int year, int month, int day) {
  if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1) return 0;
  return day <= (isLeap(year) ? LengthLeapYear : Length)[month - 1];
}

// Gregorian leap years from year 1 to n; here 1900 is a common year. SSheet_Date_serial takes the
// difference of two such counts.
int32_t gregorianLeaps(int32_t n) { return n / 4 - n / 100 + n / 400; }

int isDigit(uint16_t c) { return c >= '0' && c <= '9'; }

// Reads a run of digits: its length (0 none, -1 too long) and value.
int readDigits(const uint16_t *p, int32_t *value) {
  int n = 0;
  *value = 0;
  while (isDigit(p[n])) {
    // Tested before a sixth digit is added, so the value stays at or below 99999.
    if (n == MaxFieldDigits) return -1;
    *value = *value * 10 + (p[n] - '0');
    n++;
  }
  return n;
}

// The year of the local calendar date now (the zone's difference and its
// daylight saving applied).
int currentYear(int flags) {
  uint32_t seconds = Pal_time(nullptr);
  Pal_tm tm = {};
  // Falls back to the unadjusted time when no local time can be had, so a year is still returned.
  if (Pal_localtime(&tm, &seconds) == nullptr) Pal_time_to_struct(&tm, seconds);
  int year = tm.year + 1900;
  // The year is moved back by 4 here and in yearOf, so both give years on the same shifted scale:
  // 1904 becomes 1900, the first year SSheet_Date_serial accepts.
  return (flags & SSheet_Date_1904) ? year - 4 : year;
}

// Compares the start of text with an 8-bit UTF-8 word ignoring case: the
// units matched, or 0.
int matchWordPrefix(const uint16_t *text, const char *word, int *full) {
  int n = 0;
  const char *w = word;
  *full = 0;
  while (*w != '\0') {
    uint32_t cp;
    const char *next = Ustring_getUtf32FromUtf8(w, &cp);
    // Stops at the end of the text or the first difference. full then stays 0, and the count
    // returned tells the caller how much of an abbreviation matched.
    if (cp > 0xFFFF || text[n] == 0 || utoupper(text[n]) != utoupper((uint16_t)cp)) break;
    n++;
    w = next;
  }
  *full = *w == '\0';
  return n;
}

int endsName(uint16_t c) { return c == 0 || c == '-' || c == '/' || c == ' '; }

// A month name at text: its number 1-12 and the units it spans, or 0.
int readMonthName(const uint16_t *text, int32_t *month) {
  for (int pass = 0; pass < 2; pass++) {
    for (int m = 0; m < 12; m++) {
      // The first pass tries the locale's names, the second the English ones, so English input
      // works in any locale and a local name wins a clash.
      const char *name = pass == 0 ? Pal_getLocaleString(Pal_LocaleString_Month, m) : EnglishMonths[m];
      if (name == nullptr || name[0] == '\0') continue;
      int full;
      int n = matchWordPrefix(text, name, &full);
      // A complete name may be followed by anything; an abbreviation needs three units and a clear
      // end. "Sept-" gives 9, while "Ma" is too short and "Janx" does not end after "Jan". If
      // several months share the prefix, the earliest is taken.
      if ((full && n > 0) || (n >= 3 && endsName(text[n]))) {
        *month = m + 1;
        return n;
      }
    }
  }
  return 0;
}

// One part of a date as typed. digits includes leading zeros and is 0 for a month name; value is
// then the month number.
struct Field {
  int isName;
  int digits;
  int32_t value;
};

// Derives the field order from where d, m and y first occur in the locale's short date pattern:
// "dd/MM/yyyy" gives day first, not year first. Returns 0 without a pattern, and the caller then
// refuses the date.
int localeOrder(Kelda_Context *context, int *dayFirst, int *yearFirst) {
  if (context == nullptr || context->properties == nullptr) return 0;
  uint16_t *pattern = Pal_Properties_getString(context, context->properties, "Quarel_excelLocaleDateShort", nullptr);
  if (pattern == nullptr) return 0;
  int d = -1, m = -1, y = -1;
  for (int i = 0; pattern[i] != 0; i++) {
    uint16_t c = utoupper(pattern[i]);
    if (c == 'D' && d < 0) d = i;
    if (c == 'M' && m < 0) m = i;
    if (c == 'Y' && y < 0) y = i;
  }
  Pal_Mem_free(pattern);
  *dayFirst = d >= 0 && (m < 0 || d < m);
  *yearFirst = y >= 0 && (m < 0 || y < m);
  return 1;
}

int yearOf(const Field &f, int flags) {
  int year = f.value;
  // One or two digits are completed to a century: 29 becomes 2029, 30 becomes 1930. Longer numbers
  // are taken as written.
  if (!f.isName && f.digits <= 2) year += year < 30 ? 2000 : 1900;
  return (flags & SSheet_Date_1904) ? year - 4 : year;
}

} // namespace

// Day number with 1 January 1900 as 1; 0 means an invalid date. For 1 January 2000: 100 * 365,
// plus 25 leap days (1900 included), plus 1, gives 36526.
int32_t SSheet_Date_serial(int year, int month, int day) {
  if (!isValid(year, month, day)) return 0;
  int32_t leaps = year > 1900 ? 1 + gregorianLeaps(year - 1) - gregorianLeaps(1900) : 0;
  int32_t dayOfYear = (month > 1 ? YearDays[isLeap(year)][month - 2] + 1 : 0) + day;
  return (int32_t)(year - 1900) * 365 + leaps + dayOfYear;
}

// Returns the units read, or 0 if no time starts here. The time is added to *value as a fraction
// of a day, so the caller must initialise it; on failure *value is untouched and *format is the
// text format.
int SSheet_parseInputForTime(const uint16_t *text, double *value, int *format) {
  if (format != nullptr) *format = FormatText;
  if (text == nullptr) return 0;
  int32_t fields[3] = {0, 0, 0};
  int count = 0, p = 0, fraction = -1;
  for (;;) {
    int32_t v;
    int n = readDigits(text + p, &v);
    if (n < 0) return 0;
    if (n == 0) {
      // A trailing ":" after the hours stands for 0 minutes.
      if (count == 1 && p > 0 && text[p - 1] == ':') {
        fields[count++] = 0;
        break;
      }
      return 0;
    }
    fields[count++] = v;
    p += n;
    // A fraction ends the time and is held in ten-thousandths: ".5" is padded to 5000, and digits
    // after the fourth are dropped.
    if (count >= 2 && text[p] == '.' && isDigit(text[p + 1])) {
      p++;
      int32_t f = 0;
      int digits = 0;
      while (isDigit(text[p])) {
        if (digits < 4) f = f * 10 + (text[p] - '0'), digits++;
        p++;
      }
      while (digits++ < 4) f *= 10;
      fraction = f;
      int q = p;
      while (text[q] == ' ') q++;
      if (text[q] == ':') return 0; // a ":" after a fraction
      break;
    }
    if (count == 3) break;
    int q = p;
    while (text[q] == ' ') q++;
    // p stays before the spaces when no ":" follows, since the designator test needs to see them.
    if (text[q] != ':') break;
    p = q + 1;
  }
  if (count < 2) return 0;
  // The designator: after at least one space, followed by a space or the end.
  int designator = -1, q = p;
  while (text[q] == ' ') q++;
  if (q > p) {
    for (int pm = 0; pm < 2 && designator < 0; pm++) {
      const char *names[2] = {Pal_getLocaleString(Pal_LocaleString_AmPm, pm), pm ? "PM" : "AM"};
      for (const char *name : names) {
        if (name == nullptr || name[0] == '\0') continue;
        int full;
        int n = matchWordPrefix(text + q, name, &full);
        if (full && (text[q + n] == 0 || text[q + n] == ' ')) {
          designator = pm;
          p = q + n;
          break;
        }
      }
    }
  }
  int32_t hours, minutes, seconds = 0;
  int fmt;
  // Two fields with a fraction are minutes and seconds: "1:30.5" is 90.5 seconds, not an hour and
  // a half.
  if (count == 2 && fraction >= 0) {
    hours = 0, minutes = fields[0], seconds = fields[1];
    fmt = 47;
  } else {
    hours = fields[0], minutes = fields[1];
    if (count == 3) seconds = fields[2];
    fmt = count == 3 ? (designator >= 0 ? 19 : 21) : (designator >= 0 ? 18 : 20);
    if (fraction >= 0) fmt = 47;
    else if (hours > 23) fmt = 46;
  }
  // Range limits apply only with a designator. Without one, large fields carry over: "25:30" adds
  // 1.0625 days. 12 AM becomes hour 0 and 12 PM stays 12.
  if (designator >= 0) {
    if (hours > 12 || minutes > 59 || seconds > 59) return 0;
    if (designator == 1 && hours != 12) hours += 12;
    if (designator == 0 && hours == 12) hours = 0;
  }
  double add = ((double)hours * 3600 + (double)minutes * 60 + seconds + (fraction >= 0 ? fraction / 10000.0 : 0)) /
               86400.0;
  if (value != nullptr) *value += add;
  if (format != nullptr) *format = fmt;
  return p;
}

// Collects up to three fields, then decides which is day, month and year. Returns the units read,
// or 0 if no valid date starts here. The serial is added to *value, which may already hold a time.
int SSheet_parseInputForDate(Kelda_Context *context, const uint16_t *text, int flags, double *value,
                             int *format) {
  if (format != nullptr) *format = FormatText;
  if (text == nullptr || text[0] == '-') return 0;
  if ((text[0] != 0 && text[1] == ':') || (text[0] != 0 && text[1] != 0 && text[2] == ':')) return 0;
  Field fields[3];
  int count = 0, p = 0, end = 0, spaceSeparated = 0, hasName = 0, spaceBefore = 0;
  while (count < 3) {
    Field f = {};
    int32_t v;
    int n = readDigits(text + p, &v);
    if (n < 0) return 0;
    if (n > 0) {
      // Digits followed by ":" start a time: the date ends before them.
      int q = p + n;
      while (text[q] == ' ') q++;
      // In "5 Jan 10:30" the 10 belongs to the time. end still points behind "Jan", so the caller
      // resumes there.
      if (text[q] == ':') break;
      f.digits = n;
      f.value = v;
    } else if ((n = readMonthName(text + p, &v)) > 0) {
      f.isName = 1;
      f.value = v;
      hasName = 1;
    } else {
      break;
    }
    fields[count++] = f;
    spaceSeparated |= spaceBefore;
    p += n;
    end = p;
    if (count == 3) break;
    // The separator: "/" or "-" (spaces allowed beside it), or spaces.
    int q = p;
    if (text[q] == ',') q++;
    int spaces = q;
    while (text[q] == ' ') q++;
    if (text[q] == '/' || text[q] == '-') {
      q++;
      while (text[q] == ' ') q++;
      spaceBefore = 0;
    } else if (q > spaces && text[q] != 0 && text[q] != ':') {
      spaceBefore = 1; // counts once a field follows
    } else {
      break;
    }
    p = q;
  }
  // Spaces alone separate fields only if a month is named: "5 Jan 2024" passes, "5 1 2024" does
  // not.
  if (count < 2 || (spaceSeparated && !hasName)) return 0;
  int dayFirst = 0, yearFirst = 0;
  if (!localeOrder(context, &dayFirst, &yearFirst)) return 0;
  // A four-digit first number is a year whatever the locale says, as in 2024-03-05.
  if (!fields[0].isName && fields[0].digits == 4) yearFirst = 1;
  int year = 0, month = 0, day = 0, fmt = FormatDate;
  int thisYear = currentYear(flags);
  if (count == 3) {
    if (yearFirst) {
      year = yearOf(fields[0], flags), month = fields[1].value, day = fields[2].value;
    } else {
      int dayIndex = dayFirst ? 0 : 1;
      if (fields[0].isName) dayIndex = 1;
      else if (fields[1].isName) dayIndex = 0;
      day = fields[dayIndex].value, month = fields[1 - dayIndex].value;
      year = yearOf(fields[2], flags);
    }
    if (fields[2].isName && !yearFirst) return 0;
  } else if (hasName) {
    if (fields[1].isName && !fields[0].isName) {
      day = fields[0].value, month = fields[1].value, year = thisYear;
      fmt = FormatDayMonth;
    } else if (fields[0].isName && !fields[1].isName) {
      month = fields[0].value;
      // "Jan 5" is a day of the current year unless the locale puts the day first. Otherwise, or
      // if no such day exists, the number is a year: "Jan 45" gives 1 January 1945.
      if (!dayFirst && isValid(thisYear, month, fields[1].value)) {
        day = fields[1].value, year = thisYear;
        fmt = FormatDayMonth;
      } else {
        day = 1, year = yearOf(fields[1], flags);
        fmt = FormatMonthYear;
      }
    } else {
      return 0;
    }
  } else {
    int a = fields[0].value, b = fields[1].value;
    day = dayFirst ? a : b, month = dayFirst ? b : a, year = thisYear;
    fmt = FormatDayMonth;
    // A pair that is no day of the current year is tried swapped in year-first locales, then as
    // month and year: "3/45" in a month-first locale gives 1 March 1945.
    if (!isValid(year, month, day)) {
      if (yearFirst && isValid(thisYear, day, month)) {
        int t = day; // the other way round
        day = month, month = t;
      } else if (yearFirst) {
        day = 1, month = b, year = yearOf(fields[0], flags);
        fmt = FormatMonthYear;
      } else {
        day = 1, month = a, year = yearOf(fields[1], flags);
        fmt = FormatMonthYear;
      }
    }
  }
  int32_t serial = SSheet_Date_serial(year, month, day);
  if (serial == 0) return 0;
  if (value != nullptr) {
    // A nonzero value means a time was added earlier. Midnight adds 0 and goes unnoticed here;
    // SSheet_parseInputForDateTime goes by its own flags instead.
    int hadTime = *value != 0;
    *value += serial;
    if (hadTime) fmt = FormatDateTime;
  }
  if (format != nullptr) *format = fmt;
  return end;
}

// Accepts a date, a time or both in either order. The outputs are written even when an error is
// returned.
int SSheet_parseInputForDateTime(Kelda_Context *context, const uint16_t *text, int flags, int32_t *wholeDays,
                                 double *fraction, double *serial, int *format) {
  double value = 0;
  int p = 0, haveTime = 0, haveDate = 0, timeFormat = FormatText, dateFormat = FormatText;
  if (text != nullptr) {
    // Two rounds let the time follow the date: in "5/3/2024 10:30" the first round finds only the
    // date, the second the time.
    for (int round = 0; round < 2; round++) {
      while (text[p] == ' ') p++;
      if (!haveTime) {
        int n = SSheet_parseInputForTime(text + p, &value, &timeFormat);
        if (n > 0) {
          haveTime = 1;
          p += n;
          while (text[p] == ' ') p++;
        }
      }
      if (!haveDate) {
        int n = SSheet_parseInputForDate(context, text + p, flags, &value, &dateFormat);
        if (n > 0) {
          haveDate = 1;
          p += n;
        }
      }
    }
    while (text[p] == ' ') p++;
  }
  int fmt = haveTime && haveDate ? FormatDateTime : haveDate ? dateFormat : timeFormat;
  double whole = (double)(int64_t)value;
  // With the 1904 flag a date also loses one day, so 1 January 1904, serial 1 after the year
  // shift, becomes day 0. A time alone is not shifted.
  int32_t days = (int32_t)whole - ((flags & SSheet_Date_1904) && haveDate ? 1 : 0);
  if (wholeDays != nullptr) *wholeDays = days;
  if (fraction != nullptr) *fraction = value - whole;
  if (serial != nullptr) *serial = days + (value - whole);
  if (format != nullptr) *format = fmt;
  // Text left over after the date and time makes the whole input an error.
  if (text == nullptr || (!haveTime && !haveDate) || text[p] != 0) return SSheet_Err_Value;
  return 0;
}
