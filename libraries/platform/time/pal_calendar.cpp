/*
 * Converts between second counts and calendar fields by pure day arithmetic, with no loop over
 * years or months. Two internal routines carry the load: breakDown turns a signed 64-bit count
 * into fields, and secondsOf does the reverse through daysFromCivil. Both know only UTC; the local
 * conversions shift the count by the zone difference and daylight saving before or after calling
 * them. The today and yesterday tests compare two such local breakdowns, one of them of the
 * present clock.
 */
#include "libraries/platform/time/pal_calendar.h"

#include "libraries/platform/kelda_context.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/time/pal_clock.h"

static const char *const WeekdayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                            "Thursday", "Friday", "Saturday"};
static const char *const MonthNames[12] = {"January", "February", "March",     "April",
                                           "May",     "June",     "July",      "August",
                                           "September", "October", "November", "December"};
static const char *const MonthShortNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
static const int DaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Zero-based day of the year on which each month starts, common and leap.
static const int MonthStartDay[2][12] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}};

// Stands for a difference not yet set, since 0 is a valid one.
static const int32_t UtcDifferenceUnset = INT32_MIN;
static const int64_t SecondsPerDay = 86400;

int Time_isLeapYear(int year) {
  return (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) ? 1 : 0;
}

int Time_daysInMonth(int year, int month) {
  if (month < 0 || month > 11) return 0;
  return month == 1 && Time_isLeapYear(year) ? 29 : DaysInMonth[month];
}

// Days since 1970-01-01 of the first day of a month (full year, month 0-11),
// exact for every year of the proleptic Gregorian calendar.
static int64_t daysFromCivil(int64_t year, int month) {
  // Years are counted from March, so a leap day is the last day of its year and shifts no month
  // start. January 1970 thus belongs to year 1969, with mp 10.
  int64_t y = month < 2 ? year - 1 : year;
  // Division truncates toward zero, so negative years are moved down first: -1 becomes -400 and
  // lands in era -1, which keeps yoe within 0-399.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t mp = month < 2 ? month + 10 : month - 2; // March = 0
  // Gives the month starts counted from 1 March: 0 for March, 31 for April, 61 for May.
  int64_t doy = (153 * mp + 2) / 5;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For January
  // 1970 the sum is 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

// Breaks a signed second count down into every field but isdst.
static void breakDown(int64_t t, Pal_tm *tm) {
  int64_t days = t / SecondsPerDay;
  int64_t secs = t % SecondsPerDay;
  // Makes the division round down for times before 1970: -1 becomes day -1, second 86399, which is
  // 1969-12-31 23:59:59.
  if (secs < 0) {
    secs += SecondsPerDay;
    days -= 1;
  }
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. The last term matters on the final day of an
  // era: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int mday = (int)(doy - (153 * mp + 2) / 5 + 1);
  int mon = (int)(mp < 10 ? mp + 2 : mp - 10);
  int64_t year = yoe + era * 400 + (mon < 2 ? 1 : 0);

  tm->sec = (int)(secs % 60);
  tm->min = (int)(secs / 60 % 60);
  tm->hour = (int)(secs / 3600);
  tm->mday = mday;
  tm->mon = mon;
  tm->year = (int)(year - 1900);
  // doy counts from March, so the January-based day comes from the table instead.
  tm->yday = MonthStartDay[Time_isLeapYear((int)year)][mon] + mday - 1;
  tm->wday = (int)(((days + 4) % 7 + 7) % 7); // 1970-01-01 was a Thursday
}

// Seconds since 1970 of a broken-down time read as UTC. The month may lie
// outside 0-11 (it carries into the year), the other fields carry over.
static int64_t secondsOf(const Pal_tm *tm) {
  int64_t mon = tm->mon;
  int64_t year = (int64_t)tm->year + 1900 + mon / 12;
  mon %= 12;
  // The remainder keeps the sign of mon: -1 becomes month 11 of the year before.
  if (mon < 0) {
    mon += 12;
    year -= 1;
  }
  int64_t days = daysFromCivil(year, (int)mon) + (int64_t)tm->mday - 1;
  return ((days * 24 + tm->hour) * 60 + tm->min) * 60 + tm->sec;
}

int Pal_tz_offset(void) {
  Quarel_Context *core = AlienMemory_getQuarelContext();
  if (core == nullptr) return 0;
  if (core->utcDifference == UtcDifferenceUnset) {
    AlienDebug_output("** QuarelLocale_setUtcDifference has not been called **\n");
    core->utcDifference = 0;
    core->dstOffsetMinutes = 0;
  }
  return core->utcDifference;
}

int Pal_is_dst(const uint32_t *t) {
  Quarel_Context *core = AlienMemory_getQuarelContext();
  if (core == nullptr) return -1;
  // A negative host answer means none was given, and the offset in the core is used. A null t asks
  // about time 0.
  int host = AlienTimer_isDst(core->alienContext, t != nullptr ? (long)*t : 0);
  if (host >= 0) return host;
  return core->dstOffsetMinutes;
}

Pal_tm *Pal_time_to_struct(Pal_tm *tm, uint32_t t) {
  if (tm == nullptr) return nullptr;
  breakDown((int64_t)t, tm);
  return tm;
}

Pal_tm *Pal_gmtime(Pal_tm *tm, const uint32_t *t) {
  if (tm == nullptr || t == nullptr) return nullptr;
  tm->isdst = 0;
  return Pal_time_to_struct(tm, *t);
}

Pal_tm *Pal_localtime(Pal_tm *tm, const uint32_t *t) {
  if (tm == nullptr || t == nullptr) return nullptr;
  // 64 bits keep a zone west of UTC from wrapping just after 1970, and one east of it from
  // wrapping near 2106.
  int64_t local = (int64_t)*t + Pal_tz_offset();
  int dst = Pal_is_dst(t);
  if (dst > 0) {
    tm->isdst = 1;
    local += (int64_t)dst * 60;
  } else {
    tm->isdst = 0;
  }
  breakDown(local, tm);
  return tm;
}

uint32_t Pal_mktime(const Pal_tm *tm) {
  if (tm == nullptr) return 0;
  int64_t seconds = secondsOf(tm) - Pal_tz_offset();
  if (tm->isdst > 0) {
    seconds -= 3600;
  } else if (tm->isdst < 0) {
    // With isdst unknown, the fields are first read as standard time, and that instant decides
    // whether daylight saving is taken off.
    uint32_t probe = (uint32_t)seconds;
    int dst = Pal_is_dst(&probe);
    if (dst > 0) seconds -= (int64_t)dst * 60;
  }
  if (seconds < 0) return 0;
  if (seconds > (int64_t)UINT32_MAX) return UINT32_MAX;
  return (uint32_t)seconds;
}

double Pal_difftime(uint32_t a, uint32_t b) {
  // Subtracts the smaller from the larger so that the unsigned difference can't wrap: 1 and 3 give
  // -2.
  return a >= b ? (double)(a - b) : -(double)(b - a);
}

void Time_gmtime(int32_t t, Pal_tm *tm) {
  if (tm == nullptr) return;
  breakDown((int64_t)t, tm);
  tm->isdst = -1;
}

int64_t Time_mktimeUtc(const Pal_tm *tm) {
  if (tm == nullptr) return 0;
  return secondsOf(tm);
}

int Time_dayIndex(int mday, unsigned month, int year) {
  // The leap row differs just in January and February: year / 4 already counts this year's leap
  // day, which those months come before. 2024-01-01 sums to 2521, and 2521 % 7 = 1, a Monday.
  static const int Offset[2][12] = {{0, 3, 3, 6, 1, 4, 6, 2, 5, 0, 3, 5},
                                    {6, 2, 3, 6, 1, 4, 6, 2, 5, 0, 3, 5}};
  if (month > 11) return 0;
  int64_t v = (int64_t)mday - 1 + year + Offset[Time_isLeapYear(year)][month] + year / 4 -
              year / 100 + year / 400;
  return (int)((v % 7 + 7) % 7);
}

int Time_isLater(uint32_t t) { return t > Pal_time(nullptr) ? 1 : 0; }

// Local breakdowns of t and of the present; false when either fails.
static bool localPair(uint32_t t, Pal_tm *then, Pal_tm *now) {
  uint32_t present = Pal_time(nullptr);
  return Pal_localtime(then, &t) != nullptr && Pal_localtime(now, &present) != nullptr;
}

int Time_isToday(uint32_t t) {
  Pal_tm then, now;
  if (!localPair(t, &then, &now)) return 0;
  return then.year == now.year && then.mon == now.mon && then.mday == now.mday ? 1 : 0;
}

int Time_isYesterday(uint32_t t) {
  Pal_tm then, now;
  if (!localPair(t, &then, &now)) return 0;
  if (then.year == now.year && then.mon == now.mon) return then.mday + 1 == now.mday ? 1 : 0;
  // From here the months differ, so t must be the last day of its month and today a 1st.
  bool lastOfMonth = then.mday == Time_daysInMonth(then.year + 1900, then.mon);
  if (then.year == now.year && then.mon + 1 == now.mon) return lastOfMonth && now.mday == 1 ? 1 : 0;
  if (then.year + 1 == now.year)
    return then.mon == 11 && then.mday == 31 && now.mon == 0 && now.mday == 1 ? 1 : 0;
  return 0;
}

const char *Time_getWeekday(int i) { return i >= 0 && i < 7 ? WeekdayNames[i] : nullptr; }
const char *Time_getMonth(int i) { return i >= 0 && i < 12 ? MonthNames[i] : nullptr; }
const char *Time_getMonthShort(int i) { return i >= 0 && i < 12 ? MonthShortNames[i] : nullptr; }
