// A fixture that fails a test which leaves engine memory allocated: the
// engine heap's allocated bytes must be the same after the test as before.
#pragma once

#include <gtest/gtest.h>

#include "libraries/platform/pal_mem_test.h"

class BalancedTest : public ::testing::Test {
protected:
  void SetUp() override { before_ = Pal_Mem_Test_allocatedBytes(); }
  void TearDown() override { EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before_) << "engine memory leaked"; }

private:
  size_t before_ = 0;
};
