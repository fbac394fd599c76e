// The layout tests' fixture: an engine context with the layout-manager
// context, and the test container (layout_test_container.h).
#pragma once

#include <gtest/gtest.h>

#include "libraries/core/tests/support/test_support.h"
#include "ui/model/tests/layout_test_container.h"
#include "ui/model/ui_model_slot.h"

// Adds a constraint of kind with a value to a node.
inline void constrain(TestNode *n, int32_t kind, LayoutValue v) {
  LayoutProperty *p = nullptr;
  ASSERT_EQ(LayoutProperties_createValueConstraint(kind, &v, &p), 0);
  LayoutProperties_addProperty(n->props, p);
}

// An engine context with the layout-manager context.
class LayoutTest : public ::testing::Test {
protected:
  Kelda_Context *ctx = KeldaTest_context();
  std::vector<std::string> log;
  void SetUp() override { ASSERT_EQ(LayoutManager_initialise(ctx), 0); }
  void TearDown() override {
    ASSERT_NE(UiModel_slot(ctx)->layoutManagers, nullptr);
    EXPECT_EQ(UiModel_slot(ctx)->layoutManagers->liveManagers, 0);
    LayoutManager_finalise(ctx);
  }
};
