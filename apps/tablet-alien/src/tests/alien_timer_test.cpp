#include <errno.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <semaphore.h>
#include <stdlib.h>
#include <time.h>

#include <string>

#include "apps/tablet-alien/src/alien_context.h"
#include "apps/tablet-alien/src/alien_timer.h"
#include "apps/tablet-alien/src/tests/engine_double.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/alien_services.h"

namespace {

sem_t expired;
Alien_Context *timerHost;
std::atomic<int> heldMutex;

int onExpiry(Quarel_Context *core, unsigned long timerId) {
  (void)core;
  (void)timerId;
  // The host mutex is held by the caller: trying to take it must fail.
  if (pthread_mutex_trylock(&timerHost->lock) == EBUSY) heldMutex++;
  sem_post(&expired);
  return 0;
}

bool waitExpiry(int seconds) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  ts.tv_sec += seconds;
  while (sem_timedwait(&expired, &ts) != 0)
    if (errno != EINTR) return false;
  return true;
}

double monotonicSeconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

class AlienTimer : public ::testing::Test {
 protected:
  void SetUp() override {
    KeldaTest_resetEntries();
    KeldaTest_entries()->onTimerExpiry = onExpiry;
    sem_init(&expired, 0, 0);
    heldMutex = 0;
    timerHost = Alien_Context_create();
    ASSERT_NE(timerHost, nullptr);
    timerHost->quarelContext = KeldaTest_core();
  }
  void TearDown() override {
    Tablet_Timer_destroy(timerHost);
    Alien_Context_destroy(timerHost);
    sem_destroy(&expired);
    KeldaTest_resetEntries();
  }
};

TEST_F(AlienTimer, ZeroDelayIsDeliveredOnceUnderTheHostMutex) {
  unsigned long ref = 99;
  ASSERT_EQ(AlienTimer_request(timerHost, &ref, 0), 1);
  EXPECT_EQ(ref, 0u);
  ASSERT_TRUE(waitExpiry(10));
  // A one-shot: a later request is needed for a second expiry.
  ASSERT_EQ(AlienTimer_request(timerHost, &ref, 0), 1);
  ASSERT_TRUE(waitExpiry(10));
  EXPECT_EQ(KeldaTest_entries()->timerExpiries.load(), 2);
  EXPECT_EQ(heldMutex.load(), 2);
}

TEST_F(AlienTimer, DeadlineIsTheRequestTimePlusTheDelay) {
  struct timespec before, after;
  unsigned long ref;
  clock_gettime(CLOCK_MONOTONIC, &before);
  ASSERT_EQ(AlienTimer_request(timerHost, &ref, 1500), 1);
  clock_gettime(CLOCK_MONOTONIC, &after);
  AlienTimer_cancel(timerHost, &ref);

  pthread_mutex_lock(&timerHost->timerInfo->expireLock);
  struct timespec expire = timerHost->timerInfo->expire;
  pthread_mutex_unlock(&timerHost->timerInfo->expireLock);
  auto ns = [](const timespec &t) { return (long long)t.tv_sec * 1000000000LL + t.tv_nsec; };
  EXPECT_GE(ns(expire), ns(before) + 1500000000LL);
  EXPECT_LE(ns(expire), ns(after) + 1500000000LL);
}

TEST_F(AlienTimer, CancelAndReplaceKeepOnlyTheLastDeadline) {
  unsigned long ref;
  double start = monotonicSeconds();
  ASSERT_EQ(AlienTimer_request(timerHost, &ref, 100000), 1);
  ASSERT_EQ(AlienTimer_request(timerHost, &ref, 200), 1); // replaces the far deadline
  ASSERT_EQ(AlienTimer_cancel(timerHost, &ref), 1);       // and is cancelled
  ASSERT_EQ(AlienTimer_request(timerHost, &ref, 400), 1);
  ASSERT_TRUE(waitExpiry(10));
  EXPECT_GE(monotonicSeconds() - start, 0.4);
  EXPECT_EQ(KeldaTest_entries()->timerExpiries.load(), 1);
}

TEST_F(AlienTimer, CancelBeforeAnyRequestCreatesNothing) {
  unsigned long ref;
  EXPECT_EQ(AlienTimer_cancel(timerHost, &ref), 1);
  EXPECT_EQ(timerHost->timerInfo, nullptr);
}

TEST_F(AlienTimer, ExpiryAfterShutdownEndsTheThread) {
  timerHost->quarelContext = nullptr;
  unsigned long ref;
  ASSERT_EQ(AlienTimer_request(timerHost, &ref, 0), 1);
  // The thread finds no engine and ends by itself: joining must not block.
  pthread_join(timerHost->timerThread, nullptr);
  EXPECT_EQ(KeldaTest_entries()->timerExpiries.load(), 0);
  // Requests afterwards post words nobody reads, without blocking.
  for (int i = 0; i < 100000; i++) AlienTimer_request(timerHost, &ref, 5);
  // The last one cancelled: no wake-up is left due for the cases after.
  EXPECT_EQ(AlienTimer_cancel(timerHost, &ref), 1);
  close(timerHost->timerInfo->readFd);
  close(timerHost->timerInfo->writeFd);
  free(timerHost->timerInfo);
  timerHost->timerInfo = nullptr;
}

// The clocks are read again once a 20 ms timer has expired: the expiry is
// the event waited on, so at least 20 ms have passed on the monotonic clock.
TEST_F(AlienTimer, UptimeAndPerformanceTimeAdvanceTogether) {
  unsigned lo1, hi1, lo2, hi2;
  ASSERT_EQ(AlienTimer_getPerformanceTimeUs(nullptr, &lo1, &hi1), 1);
  unsigned long up1 = AlienTimer_getUptime(nullptr);
  EXPECT_LE(up1, 0xFFFFFFFFul);
  unsigned long ref;
  ASSERT_EQ(AlienTimer_request(timerHost, &ref, 20), 1);
  ASSERT_TRUE(waitExpiry(10));
  ASSERT_EQ(AlienTimer_getPerformanceTimeUs(nullptr, &lo2, &hi2), 1);
  unsigned long up2 = AlienTimer_getUptime(nullptr);
  unsigned long long us1 = ((unsigned long long)hi1 << 32) | lo1;
  unsigned long long us2 = ((unsigned long long)hi2 << 32) | lo2;
  EXPECT_GE(us2 - us1, 20000u);
  EXPECT_GE((uint32_t)(up2 - up1), 20u);
}

// The host tells the daylight-saving shift of its zone at each instant, in
// minutes: summer's in summer and none in winter, whenever it is asked.
TEST(AlienClock, DaylightSavingIsAnsweredForEachInstant) {
  const time_t midsummer = 1782907200;  // 2026-07-01 12:00 UTC
  const time_t newYearsEve = 1798718400; // 2026-12-31 12:00 UTC
  struct {
    const char *tz;
    time_t instant;
    int dst;
  } table[] = {{"America/New_York", midsummer, 60},   {"America/New_York", newYearsEve, 0},
               {"STD-1DST,M3.5.0,M10.5.0/3", midsummer, 60}, {"Asia/Seoul", midsummer, 0},
               {"UTC", midsummer, 0}};
  const char *oldTz = getenv("TZ");
  std::string keep = oldTz != nullptr ? oldTz : "";
  for (const auto &row : table) {
    SCOPED_TRACE(row.tz);
    setenv("TZ", row.tz, 1);
    tzset(); // as the host does when it hands the engine context over
    EXPECT_EQ(AlienTimer_isDst(nullptr, (long)row.instant), row.dst);
  }
  if (oldTz != nullptr) setenv("TZ", keep.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

TEST(AlienClock, PlatformTimeIsInRange) {
  int sec, min, hour, mday, mon, year, wday, yday;
  AlienTimer_getPlatformTime(nullptr, &sec, &min, &hour, &mday, &mon, &year, &wday, &yday);
  EXPECT_LE(sec, 60);
  EXPECT_LT(min, 60);
  EXPECT_LT(hour, 24);
  EXPECT_GE(mday, 1);
  EXPECT_LT(mon, 12);
  EXPECT_GE(year, 120);
  EXPECT_LT(wday, 7);
  EXPECT_LT(yday, 366);
}

} // namespace
