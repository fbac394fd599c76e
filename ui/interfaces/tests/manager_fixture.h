// Shared by the control-class tests: the control fixture's screen with a
// control manager over it (its own control context), the component lock
// held for the test's body, and controls made through the manager.
#pragma once

#include <vector>

#include "libraries/platform/error.h"
#include "ui/controls/tests/controls_fixture.h"
#include "ui/interfaces/control_manager.h"
#include "ui/interfaces/ctrl_base.h"
#include "ui/model/ctrl_runtime.h"
#include "ui/model/layout/layout_manager.h"
#include "ui/model/ui_model_slot.h"

class ManagerTest : public ControlsTest {
protected:
  void SetUp() override {
    ControlsTest::SetUp();
    ownLayout = UiModel_slot(ctx)->layoutManagers == nullptr;
    if (ownLayout) ASSERT_EQ(LayoutManager_initialise(ctx), 0);
    openScreen(200, 200);
    UIControlContext_finalise(uc);
    uc = nullptr;
    ASSERT_EQ(ControlManager_create(ctx, root, 0, &m), 0);
    uc = m->uiControlContext;
    Comp_lock(ctx);
  }
  void TearDown() override {
    for (size_t i = made.size(); i-- > 0;) IUnknown_release(made[i]);
    IUnknown_release(m);
    Comp_unlock(ctx);
    uc = nullptr;
    if (ownLayout) LayoutManager_finalise(ctx);
    ControlsTest::TearDown();
  }
  IControlBaseClass *make(InterfaceID id, int32_t controlId = 0, int x = 0, int y = 0,
                          CtrlRunTimeContext *context = nullptr) {
    IUnknownBaseClass *c = IControlMgrClass_createControl(&m->base, context, id, controlId, nullptr, x, y);
    EXPECT_NE(c, nullptr) << std::hex << id;
    if (c != nullptr) made.push_back(c);
    return (IControlBaseClass *)c;
  }
  static int number(IErrorClass *e) {
    int n = e != nullptr ? IErrorClass_getNumber(e) : 0;
    IUnknown_release(e);
    return n;
  }

  IControlMgrClass *m = nullptr;
  std::vector<IUnknownBaseClass *> made;
  bool ownLayout = false;
};
