// Support for the platform tests: a fixture base that lets a test change the
// engine's core context (clock words, time zone, locale settings) and puts
// everything back afterwards, and a broken-down time maker.
#pragma once

#include <gtest/gtest.h>

#include "libraries/platform/kelda_context.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/time/pal_calendar.h"

class CoreStateTest : public ::testing::Test {
protected:
  void SetUp() override {
    core = KeldaTest_core();
    saved = *core;
    savedDeterministic = KeldaTest_context()->deterministicClock;
  }
  void TearDown() override {
    *core = saved;
    KeldaTest_context()->deterministicClock = savedDeterministic;
  }
  Quarel_Context *core = nullptr;
  Quarel_Context saved;
  int savedDeterministic = 0;
};

// A broken-down time from a full year, month 0-11 and the rest.
inline Pal_tm makeTm(int year, int mon, int mday, int hour, int min, int sec, int wday = 0) {
  Pal_tm tm = {};
  tm.year = year - 1900;
  tm.mon = mon;
  tm.mday = mday;
  tm.hour = hour;
  tm.min = min;
  tm.sec = sec;
  tm.wday = wday;
  return tm;
}
