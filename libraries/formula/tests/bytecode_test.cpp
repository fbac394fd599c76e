#include <gtest/gtest.h>

#include "libraries/formula/tests/formula_test_support.h"

using namespace formula_test;

TEST(Bytecode, Placeholder) { EXPECT_EQ(SSheet_getTokenCode(0x44), 0x24); }
