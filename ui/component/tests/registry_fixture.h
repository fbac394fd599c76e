// A fixture with the engine context's method-table registry, checking that
// a test gives back every engine byte it took.
#pragma once

#include <gtest/gtest.h>

#include "libraries/platform/kelda_context.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "ui/component/component_slot.h"
#include "ui/component/iunknown.h"

class RegistryTest : public ::testing::Test {
protected:
  void SetUp() override {
    ctx = KeldaTest_context();
    before = Pal_Mem_Test_allocatedBytes();
    ASSERT_EQ(VTableManager_initialise(ctx), 0);
  }
  void TearDown() override {
    VTableManager_finalise(ctx);
    EXPECT_EQ(Component_slot(ctx)->methodTables, nullptr);
    EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
  }
  Kelda_Context *ctx = nullptr;
  size_t before = 0;
};
