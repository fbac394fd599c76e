// Date and time functions over serial numbers of the 1900 date system (the
// workbook's date word selects 1904 where a function honours it).
#include <math.h>

#include "libraries/formula/ssheet_date.h"
#include "libraries/formula/ssheet_error.h"
#include "libraries/formula/ssheet_functions.h"
#include "libraries/platform/time/pal_calendar.h"
#include "libraries/platform/time/pal_clock.h"

namespace {

// Days before each month of a common year, January first. SSheet_Date_date adds the leap day
// itself from March on.
const int32_t MonthDays[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
const int32_t SerialLimit = 2958466; // 1 January 10000
const int32_t DaysTo1970 = 25569;

int is1904(const SSheet_FunctionArgs *a) { return (a->dateWord & 2) != 0; }

// The whole days and fraction of the first argument.
int dayAndFraction(const SSheet_FunctionArgs *a, int32_t *days, double *fraction) {
  if (a->slotCount < 1) return SSheet_Err_Value;
  const SSheet_Value *v = &a->slots[0];
  double whole = 0, f = 0;
  if (v->kind == SSheet_Kind_String) {
    int32_t w = 0;
    double serial = 0;
    int format = 0;
    int err = SSheet_parseInputForDateTime(a->context, v->u.string.text, 0, &w, &f, &serial, &format);
    if (err != 0) return err;
    whole = w;
  } else {
    double d = SSheet_Value_getValue(v);
    // NaN is no serial: every comparison with it is false.
    if (!(d >= 0)) return SSheet_Err_Num;
    f = modf(d, &whole);
  }
  // Infinity passes the test above and modf gives it back as whole, so this check stops it before
  // the cast to int32_t.
  if (!(whole >= 0 && whole < SerialLimit)) return SSheet_Err_Num;
  // The limit is 1 - 0.5 / 86400: a time in the last half second of a day becomes midnight of the
  // next, so the date moves on with the clock.
  if (f > 0.999994212962963) {
    whole += 1;
    f = 0;
  }
  *days = (int32_t)whole;
  *fraction = f;
  return 0;
}

void calendar(int32_t n, int date1904, int64_t *year, int64_t *month, int64_t *day) {
  if (n == 0 || n == 60) {
    *year = date1904 ? 1904 : 1900;
    *month = n == 0 ? 1 : 2;
    *day = n == 0 ? 0 : 29;
    return;
  }
  // Integer Julian-day conversion. Serials below 60 get one more because the 1900 system counts a
  // 29 February 1900 that the real calendar lacks. Serial 61 gives c = 2483649, then e = 68 and c
  // = 0, f = 0, year 1900, c = 31, g = 1: 1 March 1900.
  int64_t c = (n < 60 ? n + 1 : n) + (date1904 ? 1461 : 0) + 2483588;
  int64_t e = 4 * c / 146097;
  c = c - (146097 * e + 3) / 4;
  int64_t f = 4000 * (c + 1) / 1461001;
  e = 100 * e + f - 4900;
  c = c - 1461 * f / 4 + 31;
  int64_t g = 80 * c / 2447;
  *day = c - 2447 * g / 80;
  // g counts months from March as 1, so 11 and 12 are January and February of the next year.
  int64_t k = g / 11;
  *month = g + 2 - 12 * k;
  *year = e + k;
}

int part(const SSheet_FunctionArgs *a, SSheet_Value *out, int which) {
  int32_t days = 0;
  double fraction = 0;
  int err = dayAndFraction(a, &days, &fraction);
  if (err != 0) return err;
  int64_t y = 0, m = 0, d = 0;
  switch (which) {
  case 0: case 1: case 2:
    calendar(days, is1904(a), &y, &m, &d);
    return SSheet_setInteger(out, which == 0 ? y : which == 1 ? m : d);
  case 3: return SSheet_setInteger(out, (int64_t)(fraction * 24));
  case 4: {
    double minutes = 0;
    // Rounding comes before the cut to an integer: 12:30 may come out as 749.9999999999 minutes,
    // which would otherwise read as 29.
    Math_Misc_round(fraction * 1440, 3, Math_Round_HalfAway, &minutes);
    return SSheet_setInteger(out, (int64_t)minutes % 60);
  }
  default: return SSheet_setInteger(out, (int64_t)floor(fraction * 86400 + 0.5) % 60);
  }
}

// Rounds toward zero or down, so -0.5 gives 0 for SSheet_Date_date but -1 for SSheet_Date_time.
// The value is whole when tested, so the bounds admit just the int32_t range; NaN fails both
// comparisons.
int floorArg(const SSheet_Value *v, int64_t *out, int truncate) {
  double d = SSheet_Value_getValue(v);
  d = truncate ? trunc(d) : floor(d);
  if (!(d > -2147483649.0 && d < 2147483648.0)) return SSheet_Err_Num;
  *out = (int64_t)d;
  return 0;
}

int parseText(const SSheet_FunctionArgs *a, int32_t *whole, double *fraction) {
  if (a->slotCount < 1 || a->slots[0].kind != SSheet_Kind_String) return SSheet_Err_Value;
  double serial = 0;
  int format = 0;
  return SSheet_parseInputForDateTime(a->context, a->slots[0].u.string.text, is1904(a) ? SSheet_Date_1904 : 0, whole,
                                      fraction, &serial, &format);
}

// The engine clock's present as seconds since 1970 on the local calendar
// (the zone's difference and its daylight saving applied): 0 when the clock
// cannot be read as local time.
int localNow(int64_t *out) {
  uint32_t t = Pal_time(nullptr);
  Pal_tm tm = {};
  if (Pal_localtime(&tm, &t) == nullptr) return 0;
  *out = Time_mktimeUtc(&tm);
  return 1;
}

} // namespace

SSHEET_HANDLER(SSheet_Date_today) {
  (void)entry, (void)args;
  int64_t local = 0;
  if (!localNow(&local)) return SSheet_Err_Value;
  // Division rounds toward zero, so a negative time with a remainder needs one day less: -3600
  // seconds is day -1, not day 0.
  int64_t days = local / 86400 - (local % 86400 < 0 ? 1 : 0);
  return SSheet_setInteger(out, days + DaysTo1970);
}

SSHEET_HANDLER(SSheet_Date_now) {
  (void)entry, (void)args;
  int64_t local = 0;
  if (!localNow(&local)) return SSheet_Err_Value;
  return SSheet_setNumber(out, (double)local / 86400.0 + DaysTo1970);
}

SSHEET_HANDLER(SSheet_Date_date) {
  (void)entry;
  int err = SSheet_areParamsText(args->slots, args->slotCount);
  if (err != 0) return err;
  int64_t y = 0, m = 0, d = 0;
  // Each through the range check: no cast of an unbounded double.
  if ((err = floorArg(&args->slots[0], &y, 1)) != 0 || (err = floorArg(&args->slots[1], &m, 1)) != 0 ||
      (err = floorArg(&args->slots[2], &d, 1)) != 0)
    return err;
  if (is1904(args) && y >= 1900 && y <= 1903) return SSheet_Err_Num;
  // Years below 1900 are offsets from 1900: 100 means 2000.
  int64_t Y = y >= 1900 ? y - 1900 : y;
  // Month 0 is December of the year before and -12 is December two years before; months above 12
  // carry forward below.
  if (m < 1) {
    Y += m / 12 - 1;
    m = m % 12 + 12;
  }
  Y += (m - 1) / 12;
  int64_t month = (m - 1) % 12;
  if (Y < 0 || Y > 100000) return SSheet_Err_Num;
  // Leap days in the years before Y, with 1900 counted as one: Y = 101 (2001) gives 26. From Y =
  // 102 on the century rules apply, counted from 2001.
  int64_t leap = Y == 0 ? 0 : Y < 102 ? (Y - 1) / 4 + 1 : 26 + (Y - 101) / 4 - (Y - 101) / 100 + (Y - 101) / 400;
  int64_t year = Y + 1900;
  int leapYear = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 || year == 1900;
  // The day is not limited to its month, so day 0 or 32 runs into the neighbouring month. 1
  // January 2000 is 36500 + 25 + 1 = 36526.
  int64_t serial = 365 * Y + leap + d + MonthDays[month] + (month >= 2 && leapYear ? 1 : 0);
  if (serial >= SerialLimit || serial < 0) return SSheet_Err_Num;
  return SSheet_setInteger(out, serial);
}

SSHEET_HANDLER(SSheet_Date_time) {
  (void)entry;
  int err = SSheet_areParamsText(args->slots, args->slotCount);
  if (err != 0) return err;
  int64_t h = 0, m = 0, s = 0;
  if ((err = floorArg(&args->slots[0], &h, 0)) != 0 || (err = floorArg(&args->slots[1], &m, 0)) != 0 ||
      (err = floorArg(&args->slots[2], &s, 0)) != 0)
    return err;
  if (h >= 32768 || m >= 32768 || s > 32767) return SSheet_Err_Num;
  // Parts may be negative while the sum is not: 1 hour and -30 minutes is 1800 seconds. Whole days
  // are then dropped, so 25 hours gives 1/24.
  int64_t total = s + 60 * m + 3600 * h;
  if (total < 0) return SSheet_Err_Num;
  return SSheet_setNumber(out, (double)(total % 86400) / 86400.0);
}

SSHEET_HANDLER(SSheet_Date_dateValue) {
  (void)entry;
  int32_t whole = 0;
  double fraction = 0;
  int err = parseText(args, &whole, &fraction);
  return err != 0 ? err : SSheet_setInteger(out, whole);
}

SSHEET_HANDLER(SSheet_Date_timeValue) {
  (void)entry;
  int32_t whole = 0;
  double fraction = 0;
  int err = parseText(args, &whole, &fraction);
  return err != 0 ? err : SSheet_setNumber(out, fraction);
}

SSHEET_HANDLER(SSheet_Date_year) {
  (void)entry;
  return part(args, out, 0);
}
SSHEET_HANDLER(SSheet_Date_month) {
  (void)entry;
  return part(args, out, 1);
}
SSHEET_HANDLER(SSheet_Date_day) {
  (void)entry;
  return part(args, out, 2);
}
SSHEET_HANDLER(SSheet_Date_hour) {
  (void)entry;
  return part(args, out, 3);
}
SSHEET_HANDLER(SSheet_Date_minute) {
  (void)entry;
  return part(args, out, 4);
}
SSHEET_HANDLER(SSheet_Date_second) {
  (void)entry;
  return part(args, out, 5);
}
