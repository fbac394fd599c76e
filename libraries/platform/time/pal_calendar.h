// Calendar time: conversions between seconds since 1970-01-01 00:00 UTC and
// broken-down calendar times, with the engine's own notion of the local time
// zone (a UTC difference and a daylight-saving offset the host supplies, or
// the host's own daylight-saving answer when it has one).
//
// The Pal_* conversions handle local time and take the time as an unsigned
// 32-bit count (1970 to 2106). The Time_* helpers work in UTC and add the
// calendar predicates and the English day and month names.
#pragma once

#include <stdint.h>

// The engine's broken-down time.
struct Pal_tm {
  int sec;   // 0-59
  int min;   // 0-59
  int hour;  // 0-23
  int mday;  // 1-31
  int mon;   // 0-11
  int year;  // years since 1900
  int wday;  // 0-6, 0 = Sunday
  int yday;  // 0-365
  int isdst; // 1 daylight-saving time, 0 not, -1 not known
};

// The UTC difference in seconds (local time minus UTC). While the host has
// not set it, the first call says so on the debug output and sets the
// difference and the daylight-saving offset to 0.
int Pal_tz_offset(void);
// Daylight-saving offset in minutes at *t: the host's answer when it gives
// one (0 or more), else the offset the host set (0 = none). -1 without a
// core context.
int Pal_is_dst(const uint32_t *t);

// UTC breakdown of t; isdst is left alone. Null tm gives null.
Pal_tm *Pal_time_to_struct(Pal_tm *tm, uint32_t t);
// UTC breakdown of *t with isdst 0. Null tm gives null.
Pal_tm *Pal_gmtime(Pal_tm *tm, const uint32_t *t);
// Local breakdown of *t (time-zone difference and daylight saving applied).
Pal_tm *Pal_localtime(Pal_tm *tm, const uint32_t *t);
// Seconds since 1970 of a local broken-down time; tm is not changed. Out-of-
// range fields carry over (a mday of 32 is the next month's 1st). A time
// before 1970 gives 0 and one after 2106-02-07 06:28:15 gives 0xFFFFFFFF.
uint32_t Pal_mktime(const Pal_tm *tm);
// a - b as a double, exact for any two counts.
double Pal_difftime(uint32_t a, uint32_t b);

// UTC breakdown of a signed count (before 1970 allowed); isdst = -1.
void Time_gmtime(int32_t t, Pal_tm *tm);
// Seconds since 1970 of a UTC broken-down time, negative before 1970. The
// year is kept as it is, so later dates always give larger counts.
int64_t Time_mktimeUtc(const Pal_tm *tm);

// year is a full year (2024).
int Time_isLeapYear(int year);
// Days of month 0-11 of a full year; 0 for another month.
int Time_daysInMonth(int year, int month);
// Weekday 0-6 (0 = Sunday) of a date with a full year; 0 for a month above 11.
int Time_dayIndex(int mday, unsigned month, int year);
// 1 when t lies after the present (Pal_time).
int Time_isLater(uint32_t t);
// 1 when t falls on today's local date, or on the local date before it.
int Time_isToday(uint32_t t);
int Time_isYesterday(uint32_t t);
// English names: weekday 0-6, month 0-11, three-letter month 0-11; else null.
const char *Time_getWeekday(int i);
const char *Time_getMonth(int i);
const char *Time_getMonthShort(int i);
