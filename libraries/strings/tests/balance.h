// A fixture that fails a test which leaves engine memory allocated: the
// engine heap's allocated bytes must be the same after the test as before.
#pragma once

#include <gtest/gtest.h>

#include "libraries/platform/memory/pal_mem_test.h"

class BalancedTest : public ::testing::Test {
protected:
  void SetUp() override { before_ = Pal_Mem_Test_allocatedBytes(); }
  void TearDown() override { EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before_) << "engine memory leaked"; }

  // Runs the workload with each of its allocations failing in turn: every
  // run must report the failure and free what it allocated. Returns the
  // number of runs.
  static unsigned long expectSurvivesEveryFailure(Pal_Mem_Test_Workload workload) {
    Pal_Mem_Test_Report report;
    EXPECT_EQ(Pal_Mem_Test_everyFailure(workload, nullptr, 0, &report), 0)
        << "allocation " << report.failedAt << " fault " << report.fault;
    return report.runs;
  }

private:
  size_t before_ = 0;
};
