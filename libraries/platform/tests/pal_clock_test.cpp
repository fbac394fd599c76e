/*
 * Feeds chosen raw values into the up-time and wall-clock functions and checks what they return.
 * The fixture switches on the deterministic clock and clears the shared core fields, so a test
 * controls a reading by writing clockBase just before it. Up-time readings depend on the one
 * before, because small backward steps are held, so the order of reads within a test matters.
 * Kicking reads also report to a registered callback, which records into static members. The last
 * test switches to the host's real clocks and can therefore only check bounds.
 */
#include "libraries/platform/time/pal_clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include "libraries/platform/kelda_context.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/tests/core_state.h"

namespace {

// Runs each test on the deterministic clock so that the raw clock value is
// whatever the test puts in clockBase; restores the core context afterwards.
class ClockTest : public CoreStateTest {
protected:
  void SetUp() override {
    CoreStateTest::SetUp();
    KeldaTest_context()->deterministicClock = 1;
    core->clockBase = 0;
    // With no calls counted, the deterministic value is clockBase alone.
    core->clockCalls = 0;
    core->clockShift = 0;
    // A last reading left by an earlier test could hold back the first value read here.
    core->lastUpTime = 0;
    core->upTimeBase = 0;
    core->fixedTime = 0;
    core->kickerFn = nullptr;
    // The counters are static and outlive the fixture object, so each test has to start them
    // again.
    kicks = 0;
    lastKick = 0;
  }
  uint32_t readRaw(uint32_t raw) {
    core->clockBase = raw;
    return Kelda_Timer_getUpTimeNoKick(core);
  }

public:
  static int kicks;
  static uint32_t lastKick;
  // Static because it is registered as a plain function pointer with no object to go with it.
  static void kicker(Kelda_Context *ctx, uint32_t ms) {
    EXPECT_EQ(ctx, KeldaTest_context());
    kicks++;
    lastKick = ms;
  }
};

int ClockTest::kicks;
uint32_t ClockTest::lastKick;

// The limit lies between 5999 and 7000 ms and counts from the last value returned: 4001 is
// measured against 10000, not against the held reading of 9000.
TEST_F(ClockTest, SmallBackStepsAreAbsorbedLargeOnesAccepted) {
  EXPECT_EQ(readRaw(10000), 10000u);
  EXPECT_EQ(readRaw(9000), 10000u);  // 1 s back: held
  EXPECT_EQ(readRaw(4001), 10000u);  // 5.999 s back: held
  EXPECT_EQ(readRaw(3000), 3000u);   // 7 s back: accepted
  EXPECT_EQ(readRaw(3000), 3000u);
  EXPECT_EQ(readRaw(3500), 3500u);
}

TEST_F(ClockTest, BackStepAcrossTheWrapIsAbsorbed) {
  EXPECT_EQ(readRaw(5), 5u);
  // 0xFFFFFF00 is 256 below the wrap, so the 32-bit difference from 5 is 261. A plain comparison
  // would see a huge step forward instead.
  EXPECT_EQ(readRaw(0xFFFFFF00u), 5u); // 261 ms back across the wrap
  EXPECT_EQ(readRaw(100), 100u);
}

TEST_F(ClockTest, UpTimeBaseIsSubtracted) {
  core->upTimeBase = 500;
  EXPECT_EQ(readRaw(10000), 9500u);
  core->upTimeBase = 20000; // wraps as 32-bit
  EXPECT_EQ(readRaw(10000), (uint32_t)(10000u - 20000u));
}

TEST_F(ClockTest, KickingReadsCallTheKickerOnce) {
  Kelda_Timer_registerKickerFn(KeldaTest_context(), &ClockTest::kicker);
  core->clockBase = 1234;
  EXPECT_EQ(Kelda_Timer_getUpTimeNoKick(core), 1234u);
  EXPECT_EQ(kicks, 0);
  EXPECT_EQ(Kelda_Timer_getUpTime(core), 1234u);
  EXPECT_EQ(kicks, 1);
  EXPECT_EQ(lastKick, 1234u);

  core->clockBase = 2000;
  // Takes no context argument: it finds the core through the host, and it kicks as well.
  EXPECT_EQ(Pal_ms_clock(), 2000u);
  EXPECT_EQ(kicks, 2);

  core->clockBase = 3000;
  Kelda_Timer_updateSystemTime(core);
  EXPECT_EQ(core->systemTime, 3000u);
  EXPECT_EQ(kicks, 3);
  EXPECT_EQ(lastKick, 3000u);

  // Deterministic microseconds come from the kicking up-time.
  EXPECT_EQ(Pal_us_clock(), 3000000u);
  EXPECT_EQ(kicks, 4);

  Kelda_Timer_deregisterKickerFn(KeldaTest_context());
  // Without a kicker the read still returns the time; only the count stands still.
  EXPECT_EQ(Kelda_Timer_getUpTime(core), 3000u);
  EXPECT_EQ(kicks, 4);
}

TEST_F(ClockTest, DeterministicValue) {
  struct Case {
    uint32_t base, calls, shift, expected;
  } cases[] = {
      {100, 1000, 2, 350}, {100, 1000, 40, 100}, {100, 1000, 32, 100},
      {0, 0xFFFFFFFFu, 31, 1}, {0xFFFFFFFFu, 2, 1, 0},
  };
  // The value is clockBase + (clockCalls >> clockShift): 100 + 1000 / 4 = 350. Shifts of 32 and 40
  // add nothing, and 0xFFFFFFFF + 1 wraps to 0.
  for (const Case &c : cases) {
    core->clockBase = c.base;
    core->clockCalls = c.calls;
    core->clockShift = c.shift;
    EXPECT_EQ(DeterministicTimer_value(core), c.expected) << c.base << " " << c.shift;
  }
}

TEST_F(ClockTest, MissingContextsGiveZero) {
  EXPECT_EQ(Kelda_Timer_getUpTime(nullptr), 0u);
  EXPECT_EQ(Kelda_Timer_getUpTimeNoKick(nullptr), 0u);
  EXPECT_EQ(Kelda_Timer_getUpTimeUs(nullptr), 0u);
  EXPECT_EQ(DeterministicTimer_value(nullptr), 0u);
  Kelda_Timer_updateSystemTime(nullptr);

  Kelda_Context *ctx = core->keldaContext;
  core->keldaContext = nullptr;
  EXPECT_EQ(Kelda_Timer_getUpTime(core), 0u);
  EXPECT_EQ(DeterministicTimer_value(core), 0u);
  core->keldaContext = ctx;

  // Before the engine hands its core context to the host, and after.
  AlienEvent_setQuarelContext(KeldaTest_host(), nullptr);
  EXPECT_EQ(Pal_ms_clock(), 0u);
  EXPECT_EQ(Pal_us_clock(), 0u);
  // Starts nonzero to show that the result is written as 0, not left alone.
  uint32_t out = 77;
  EXPECT_EQ(Pal_time(&out), 0u);
  EXPECT_EQ(out, 0u);
  AlienEvent_setQuarelContext(KeldaTest_host(), core);
}

TEST_F(ClockTest, FixedAndDeterministicWallClockAreReportedAsTheyAre) {
  // A nonzero UTC difference and daylight-saving offset must not shift them.
  core->utcDifference = 3600;
  core->dstOffsetMinutes = 60;
  core->fixedTime = 1798000000u;
  uint32_t out = 0;
  EXPECT_EQ(Pal_time(&out), 1798000000u);
  EXPECT_EQ(out, 1798000000u);

  core->fixedTime = 0;
  // A fixedTime of 0 means none is set, so the deterministic clock answers; 65999 ms counts as 65
  // whole seconds.
  core->clockBase = 65999;
  EXPECT_EQ(Pal_time(nullptr), KELDA_DETERMINISTIC_EPOCH + 65u);
}

TEST_F(ClockTest, RealClocksAdvance) {
  KeldaTest_context()->deterministicClock = 0;
  // Puts the reference just behind the host's up-time, so that the first real reading is a small
  // step forward.
  core->lastUpTime = (uint32_t)AlienTimer_getUptime(nullptr);
  uint32_t a = Pal_ms_clock();
  uint32_t b = Pal_ms_clock();
  // The subtraction is unsigned, so a step back would give a huge number and fail this same check.
  EXPECT_LE(b - a, 60000u); // never behind, never far ahead
  uint64_t ua = Pal_us_clock();
  uint64_t ub = Pal_us_clock();
  EXPECT_GE(ub, ua);

  // Host local time converted with the engine's zone gives UTC now.
  time_t before = time(nullptr);
  struct tm local;
  localtime_r(&before, &local);
  // tm_gmtoff already holds the daylight-saving hour, so the separate offset must be 0 or the hour
  // would count twice.
  core->utcDifference = (int32_t)local.tm_gmtoff; // daylight saving included
  core->dstOffsetMinutes = 0;
  uint32_t now = Pal_time(nullptr);
  time_t after = time(nullptr);
  EXPECT_GE((int64_t)now, (int64_t)before);
  EXPECT_LE((int64_t)now, (int64_t)after + 1);
}

} // namespace
