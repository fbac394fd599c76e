#include "libraries/platform/time/pal_calendar.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <string>

#include "libraries/platform/kelda_context.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/tests/core_state.h"

namespace {

// Sets the engine's time zone for one test and restores the core afterwards.
// The host answers the daylight-saving shift at each instant from its C
// library's zone: the tests run in a zone of their own, one hour east with
// an hour more from the last Sunday of March to the last of October.
class CalendarTest : public CoreStateTest {
protected:
  void SetUp() override {
    CoreStateTest::SetUp();
    const char *tz = getenv("TZ");
    hadZone = tz != nullptr;
    if (hadZone) zone = tz;
    setenv("TZ", "STD-1DST,M3.5.0,M10.5.0/3", 1);
    tzset();
    core->utcDifference = 0;
    core->dstOffsetMinutes = 0;
  }
  void TearDown() override {
    if (hadZone) setenv("TZ", zone.c_str(), 1);
    else unsetenv("TZ");
    tzset();
    CoreStateTest::TearDown();
  }
  bool hadZone = false;
  std::string zone;
};

void expectSameAsGlibc(const Pal_tm &ours, const struct tm &ref) {
  EXPECT_EQ(ours.sec, ref.tm_sec);
  EXPECT_EQ(ours.min, ref.tm_min);
  EXPECT_EQ(ours.hour, ref.tm_hour);
  EXPECT_EQ(ours.mday, ref.tm_mday);
  EXPECT_EQ(ours.mon, ref.tm_mon);
  EXPECT_EQ(ours.year, ref.tm_year);
  EXPECT_EQ(ours.wday, ref.tm_wday);
  EXPECT_EQ(ours.yday, ref.tm_yday);
}

TEST_F(CalendarTest, EveryDayFrom1970To2106RoundTripsAgainstGlibc) {
  // One second count per day, at a time of day that moves through the day.
  for (uint64_t day = 0; day <= 49710; day++) {
    uint32_t t = (uint32_t)(day * 86400 + (day * 7919) % 86400);
    if (day == 49710) t = UINT32_MAX;
    Pal_tm ours;
    ASSERT_EQ(Pal_time_to_struct(&ours, t), &ours);
    time_t tt = (time_t)t;
    struct tm ref;
    ASSERT_NE(gmtime_r(&tt, &ref), nullptr);
    expectSameAsGlibc(ours, ref);
    if (HasFailure()) FAIL() << "day " << day;

    ours.isdst = 0;
    EXPECT_EQ(Pal_mktime(&ours), t);
    EXPECT_EQ((int64_t)timegm(&ref), Time_mktimeUtc(&ours));
    if (HasFailure()) FAIL() << "day " << day;
  }
}

TEST_F(CalendarTest, KnownBreakdowns) {
  Pal_tm tm;
  Pal_time_to_struct(&tm, 951782400u); // 2000-02-29 00:00:00
  EXPECT_EQ(tm.year, 100);
  EXPECT_EQ(tm.mon, 1);
  EXPECT_EQ(tm.mday, 29);
  EXPECT_EQ(tm.wday, 2);
  EXPECT_EQ(tm.yday, 59);

  Pal_time_to_struct(&tm, UINT32_MAX); // 2106-02-07 06:28:15
  EXPECT_EQ(tm.year + 1900, 2106);
  EXPECT_EQ(tm.mon, 1);
  EXPECT_EQ(tm.mday, 7);
  EXPECT_EQ(tm.hour, 6);
  EXPECT_EQ(tm.min, 28);
  EXPECT_EQ(tm.sec, 15);

  tm.isdst = 5;
  Pal_time_to_struct(&tm, 0);
  EXPECT_EQ(tm.isdst, 5); // untouched
  uint32_t zero = 0;
  Pal_gmtime(&tm, &zero);
  EXPECT_EQ(tm.isdst, 0);
  EXPECT_EQ(Pal_time_to_struct(nullptr, 0), nullptr);
  EXPECT_EQ(Pal_gmtime(nullptr, &zero), nullptr);
}

TEST_F(CalendarTest, MktimeAppliesZoneDaylightSavingAndRange) {
  Pal_tm tm = makeTm(2038, 0, 19, 3, 14, 7);
  EXPECT_EQ(Pal_mktime(&tm), 2147483647u);
  tm.sec = 8;
  EXPECT_EQ(Pal_mktime(&tm), 2147483648u); // no longer capped at 2038

  core->utcDifference = 3600;
  tm = makeTm(1970, 0, 1, 1, 0, 0);
  EXPECT_EQ(Pal_mktime(&tm), 0u);
  tm.isdst = 1;
  tm.hour = 3;
  EXPECT_EQ(Pal_mktime(&tm), 3600u);
  tm.isdst = -1; // asks the host for the shift then: none in January
  core->dstOffsetMinutes = 30; // the host's answer comes before the setting
  EXPECT_EQ(Pal_mktime(&tm), 7200u);
  tm = makeTm(2026, 6, 1, 3, 0, 0); // and an hour in July
  tm.isdst = -1;
  EXPECT_EQ(Pal_mktime(&tm), 1782874800u - 3600u - 3600u);
  core->dstOffsetMinutes = 0;

  core->utcDifference = 0;
  tm = makeTm(1969, 11, 31, 23, 0, 0);
  tm.isdst = 0;
  EXPECT_EQ(Pal_mktime(&tm), 0u); // before 1970
  tm = makeTm(2107, 0, 1, 0, 0, 0);
  EXPECT_EQ(Pal_mktime(&tm), UINT32_MAX);

  // Months beyond December carry into the year; a mday of 32 into the month.
  tm = makeTm(2025, 12, 32, 0, 0, 0);
  Pal_tm back;
  Pal_time_to_struct(&back, Pal_mktime(&tm));
  EXPECT_EQ(back.year + 1900, 2026);
  EXPECT_EQ(back.mon, 1);
  EXPECT_EQ(back.mday, 1);
}

TEST_F(CalendarTest, LocaltimeUsesTheZoneAndWarnsOnceWhenUnset) {
  core->utcDifference = 3600;
  uint32_t zero = 0;
  Pal_tm tm;
  Pal_localtime(&tm, &zero);
  EXPECT_EQ(tm.year, 70);
  EXPECT_EQ(tm.hour, 1);
  EXPECT_EQ(tm.isdst, 0);

  // The host's shift at the instant: an hour in July, whatever the setting.
  uint32_t july = 1782864000u; // 2026-07-01 00:00 UTC
  core->dstOffsetMinutes = 0;
  Pal_localtime(&tm, &july);
  EXPECT_EQ(tm.hour, 2);
  EXPECT_EQ(tm.isdst, 1);
  core->dstOffsetMinutes = 60;
  Pal_localtime(&tm, &zero);
  EXPECT_EQ(tm.hour, 1);
  EXPECT_EQ(tm.isdst, 0);

  core->utcDifference = INT32_MIN;
  core->dstOffsetMinutes = 60;
  testing::internal::CaptureStdout();
  Pal_localtime(&tm, &zero);
  Pal_localtime(&tm, &zero);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(tm.hour, 0);
  EXPECT_EQ(core->utcDifference, 0);
  EXPECT_EQ(core->dstOffsetMinutes, 0);
  size_t first = out.find("** QuarelLocale_setUtcDifference has not been called **\n");
  EXPECT_NE(first, std::string::npos);
  EXPECT_EQ(out.find("has not been called", first + 40), std::string::npos);
}

TEST_F(CalendarTest, SignedGmtime) {
  Pal_tm tm;
  Time_gmtime(-1, &tm);
  EXPECT_EQ(tm.year, 69);
  EXPECT_EQ(tm.mon, 11);
  EXPECT_EQ(tm.mday, 31);
  EXPECT_EQ(tm.hour, 23);
  EXPECT_EQ(tm.sec, 59);
  EXPECT_EQ(tm.wday, 3);
  EXPECT_EQ(tm.isdst, -1);
  Time_gmtime(-86401, &tm);
  EXPECT_EQ(tm.mday, 30);
  EXPECT_EQ(tm.hour, 23);
  // Every day back to 1901 agrees with glibc.
  for (int64_t t = -1; t >= INT32_MIN; t -= 86400 - 13) {
    Time_gmtime((int32_t)t, &tm);
    time_t tt = (time_t)t;
    struct tm ref;
    gmtime_r(&tt, &ref);
    expectSameAsGlibc(tm, ref);
    if (HasFailure()) FAIL() << t;
  }
}

TEST_F(CalendarTest, MktimeUtcKeepsYearsAfter2036InOrder) {
  Pal_tm a = makeTm(2036, 5, 1, 0, 0, 0);
  Pal_tm b = makeTm(2040, 5, 1, 0, 0, 0);
  Pal_tm c = makeTm(2200, 0, 1, 0, 0, 0);
  EXPECT_LT(Time_mktimeUtc(&a), Time_mktimeUtc(&b));
  EXPECT_EQ(Time_mktimeUtc(&b), 2222121600);
  EXPECT_EQ(Time_mktimeUtc(&c), 7258118400);
  Pal_tm d = makeTm(1969, 11, 31, 23, 59, 59);
  EXPECT_EQ(Time_mktimeUtc(&d), -1);
}

TEST_F(CalendarTest, CalendarHelpers) {
  EXPECT_EQ(Time_isLeapYear(2000), 1);
  EXPECT_EQ(Time_isLeapYear(1900), 0);
  EXPECT_EQ(Time_isLeapYear(2024), 1);
  EXPECT_EQ(Time_isLeapYear(2026), 0);
  EXPECT_EQ(Time_daysInMonth(2024, 1), 29);
  EXPECT_EQ(Time_daysInMonth(2100, 1), 28);
  EXPECT_EQ(Time_daysInMonth(2026, 8), 30);
  EXPECT_EQ(Time_daysInMonth(2026, 12), 0);
  EXPECT_EQ(Time_dayIndex(1, 0, 2000), 6);
  EXPECT_EQ(Time_dayIndex(29, 1, 2000), 2);
  EXPECT_EQ(Time_dayIndex(14, 11, 2026), 1);
  EXPECT_EQ(Time_dayIndex(1, 12, 2026), 0);
  EXPECT_STREQ(Time_getWeekday(3), "Wednesday");
  EXPECT_EQ(Time_getWeekday(7), nullptr);
  EXPECT_STREQ(Time_getMonth(8), "September");
  EXPECT_EQ(Time_getMonth(12), nullptr);
  EXPECT_EQ(Time_getMonth(-1), nullptr);
  EXPECT_STREQ(Time_getMonthShort(11), "Dec");
  EXPECT_EQ(Pal_difftime(5, 7), -2.0);
  EXPECT_EQ(Pal_difftime(UINT32_MAX, 0), 4294967295.0);
}

TEST_F(CalendarTest, TodayYesterdayAndLaterFollowTheEngineClock) {
  struct Case {
    uint32_t now, t;
    int today, yesterday, later;
  } cases[] = {
      // 2024-03-01 12:00 against 2024-02-29 08:00 (leap year)
      {1709294400u, 1709193600u, 0, 1, 0},
      // 2026-01-01 00:30 against 2025-12-31 23:00
      {1767227400u, 1767222000u, 0, 1, 0},
      // 2026-12-14 10:00 against 2026-12-14 01:00, 2026-12-13 10:00, 12-12
      {1797242400u, 1797210000u, 1, 0, 0},
      {1797242400u, 1797156000u, 0, 1, 0},
      {1797242400u, 1797069600u, 0, 0, 0},
      // an hour ahead: later and today
      {1797242400u, 1797246000u, 1, 0, 1},
      // 2026-03-01 against 2026-01-31: not yesterday
      {1772366400u, 1769860800u, 0, 0, 0},
  };
  for (const Case &c : cases) {
    core->fixedTime = c.now;
    EXPECT_EQ(Time_isToday(c.t), c.today) << c.t;
    EXPECT_EQ(Time_isYesterday(c.t), c.yesterday) << c.t;
    EXPECT_EQ(Time_isLater(c.t), c.later) << c.t;
  }
}

} // namespace
