#include <gtest/gtest.h>
#include <stdio.h>

#include "libraries/core/tests/support/test_support.h"

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (KeldaTest_startEngine() != 0) {
    fprintf(stderr, "test engine could not start\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
