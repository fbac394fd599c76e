// The take-over animation on the Conductor's clock: the adopted children
// wait out the delay where the take-over put them, glide along the profile
// to their own places and scales, and the completion runs once at the end;
// without a Conductor the take-over cannot start and says so.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "libraries/display/display.h"
#include "libraries/display/manager_default.h"
#include "libraries/display/tree/disptree.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/rasteriser/rasteriser_slot.h"
#include "libraries/rasteriser/wasp.h"
#include "ui/animation/animator.h"
#include "ui/animation/tests/conductor_fixture.h"
#include "ui/controls/base/interactive.h"
#include "ui/controls/panels/panel_takeover.h"
#include "ui/interfaces/control_manager.h"
#include "ui/interfaces/ctrl_base.h"
#include "ui/interfaces/ctrl_panel.h"
#include "ui/model/layout/layout_manager.h"
#include "ui/model/ui_model_slot.h"

namespace {

const int W = 200, H = 150;

void *hostLock(void *user) { return ((std::vector<uint16_t> *)user)->data(); }
void hostUnlock(void *, UnidispDisplay *) {}
void hostUpdate(void *, int, int, int, int) {}
void *noBuffer(void *) { return nullptr; }

class PanelTakeOverTest : public ConductorThreads {
protected:
  void SetUp() override {
    ConductorThreads::SetUp();
    locked([&] {
      if (!Rasteriser_slot(ctx)->edgeTuning) ASSERT_EQ(Wasp_initialise(ctx), 0);
      ASSERT_EQ(UnidispDisplay_create(ctx, W, H, 96, hostLock, hostUnlock, hostUpdate, noBuffer, noBuffer,
                                      &pixels, 0, &display),
                0);
      ASSERT_EQ(UnidispManagerDefaultConstructor_create(0, 0, &constructor), 0);
      ASSERT_EQ(UnidispClientDisplay_create(ctx, constructor, &root), 0);
      ASSERT_EQ(UnidispManager_displayAttach(root, display), 1);
      ownLayout = UiModel_slot(ctx)->layoutManagers == nullptr;
      if (ownLayout) ASSERT_EQ(LayoutManager_initialise(ctx), 0);
      ASSERT_EQ(ControlManager_create(ctx, root, 0, &m), 0);
      uc = m->uiControlContext;
    });
  }
  void TearDown() override {
    locked([&] {
      for (UIControl_Control *c : controls) UIControl_Object_destroy(&c->object);
      for (size_t i = made.size(); i-- > 0;) IUnknown_release(made[i]);
      IUnknown_release(m);
      if (ownLayout) LayoutManager_finalise(ctx);
      UnidispDisplay_destroy(UnidispManager_displayDetach(root));
      UnidispClient_destroy(root);
      UnidispClient_destroy(constructor);
    });
    ConductorThreads::TearDown();
  }
  void locked(std::function<void()> fn) {
    run([&] {
      Comp_lock(ctx);
      fn();
      Comp_unlock(ctx);
    });
  }
  UIControl_Control *control(int x, int y) {
    UIControl_Control *c = nullptr;
    EXPECT_EQ(UIControl_Control_Internal_make(uc, sizeof(UIControl_Interactive), 0, 40,
                                              UIControl_Interactive_Internal_create,
                                              UIControl_Interactive_Internal_destroy, &c),
              0);
    EXPECT_EQ(UIControl_Control_init(c, uc), 0);
    UIControl_Control_setDimensions(c, 20, 20);
    UIControl_Control_setPosition(c, x, y);
    controls.push_back(c);
    return c;
  }
  std::vector<uint16_t> pixels = std::vector<uint16_t>((size_t)W * H);
  UnidispDisplay *display = nullptr;
  UnidispClient *constructor = nullptr, *root = nullptr;
  UIControlContext *uc = nullptr;
  // A panel made through the control manager at (x, y).
  IControlBaseClass *panel(int x, int y) {
    IUnknownBaseClass *c = IControlMgrClass_createControl(&m->base, (struct CtrlRunTimeContext *)nullptr, IControlPanelClass_ID, 0, nullptr, x, y);
    EXPECT_NE(c, nullptr);
    if (c != nullptr) made.push_back(c);
    return (IControlBaseClass *)c;
  }
  std::vector<UIControl_Control *> controls;
  std::vector<IUnknownBaseClass *> made;
  IControlMgrClass *m = nullptr;
  bool ownLayout = false;
};

void countDone(void *record) { ++*(int *)record; }

TEST_F(PanelTakeOverTest, ChildrenGlideToTheirPlacesAfterTheDelayThenTheCompletionRuns) {
  UIControl_Control *a = nullptr, *b = nullptr;
  int done = 0, started = -1;
  uint32_t t0 = core->clockBase;
  locked([&] {
    a = control(40, 60);
    b = control(-20, 10);
    // a comes from (40, 60) at twice its size to (10, 20) at its own; b
    // only moves, to (80, 10).
    PanelTakeOver *t = PanelTakeOver_create(ctx, 2);
    ASSERT_NE(t, nullptr);
    PanelTakeOver_Move ma = {nullptr, a, 40, 60, 0x20000, 0x20000, 10, 20, 0x10000, 0x10000};
    PanelTakeOver_Move mb = {nullptr, b, -20, 10, 0x10000, 0x10000, 80, 10, 0x10000, 0x10000};
    PanelTakeOver_add(t, &ma);
    PanelTakeOver_add(t, &mb);
    started = PanelTakeOver_start(t, AnimationProfile_Linear, 400, 100, &done, countDone);
  });
  ASSERT_EQ(started, 0);
  // Inside the delay nothing moves.
  at(t0 + 80);
  locked([&] {
    EXPECT_EQ(a->x, 40);
    EXPECT_EQ(b->x, -20);
    EXPECT_EQ(done, 0);
  });
  // Half way along a linear profile.
  at(t0 + 300);
  locked([&] {
    EXPECT_EQ(a->x, 25);
    EXPECT_EQ(a->y, 40);
    EXPECT_EQ(a->scaleX, 0x18000);
    EXPECT_EQ(b->x, 30);
    EXPECT_EQ(b->y, 10);
    EXPECT_EQ(done, 0);
  });
  at(t0 + 520);
  locked([&] {
    EXPECT_EQ(a->x, 10);
    EXPECT_EQ(a->y, 20);
    EXPECT_EQ(a->scaleX, 0x10000);
    EXPECT_EQ(a->scaleY, 0x10000);
    EXPECT_EQ(b->x, 80);
    EXPECT_EQ(done, 1);
  });
  // Later frames change nothing and never complete twice.
  at(t0 + 1000);
  locked([&] { EXPECT_EQ(done, 1); });
}

// A panel taking over the children of a panel twice its scale: at once the
// child keeps its place on the screen; with a duration it then glides to
// the place and scale it had in the old panel, and the requester hears of
// the end once, after the last frame.
TEST_F(PanelTakeOverTest, APanelsTakeOverRunsOnTheClock) {
  IControlBaseClass *target = nullptr, *source = nullptr, *kid = nullptr;
  int done = 0;
  uint32_t handled = 0;
  int32_t refs = 0;
  uint32_t t0 = core->clockBase;
  locked([&] {
    target = panel(10, 10);
    source = panel(10, 10);
    kid = panel(20, 30);
    ASSERT_TRUE(target && source && kid);
    const IControlPanel_Methods *p = (const IControlPanel_Methods *)source->base.methodTable;
    IUnknown_release(p->addControl(source, &kid->base));
    IUnknown_release(IControlBase_methods(source)->setScale(source, 200, 200));
    refs = target->base.refCount;
    void (*callback)(void *, intptr_t, intptr_t) = [](void *d, intptr_t, intptr_t) { ++*(int *)d; };
    UIControl_Event take = {5, 0, 0x4, {(intptr_t)source, AnimationProfile_Linear, 400, 0, (intptr_t)callback,
                                         (intptr_t)&done, 0}};
    handled = IControlPanelClass_onEventInternal(target, GetControlImpl(target), &take);
    // The first frame has not run yet: the child keeps its place on screen.
    EXPECT_EQ(GetControlImpl(kid)->x, 40);
    EXPECT_EQ(GetControlImpl(kid)->scaleX, 0x20000);
    EXPECT_EQ(IControlBaseClass_getParent(kid), &target->base);
  });
  EXPECT_EQ(handled, 1u);
  at(t0 + 200);
  locked([&] {
    EXPECT_EQ(GetControlImpl(kid)->x, 30);
    EXPECT_EQ(GetControlImpl(kid)->y, 45);
    EXPECT_EQ(GetControlImpl(kid)->scaleX, 0x18000);
    EXPECT_EQ(done, 0);
    // The take-over holds its panel while it runs.
    EXPECT_EQ(target->base.refCount, refs + 1);
  });
  at(t0 + 450);
  locked([&] {
    EXPECT_EQ(GetControlImpl(kid)->x, 20);
    EXPECT_EQ(GetControlImpl(kid)->y, 30);
    EXPECT_EQ(GetControlImpl(kid)->scaleY, 0x10000);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(target->base.refCount, refs);
  });
}

// Whichever allocation of the take-over fails, a requester whose children
// were taken over hears of the end exactly once, and nothing is left held.
TEST_F(PanelTakeOverTest, AFailedStartStillEndsTheTakeOverOnce) {
  void (*callback)(void *, intptr_t, intptr_t) = [](void *d, intptr_t, intptr_t) { ++*(int *)d; };
  for (unsigned long n = 1; n <= 16; n++) {
    SCOPED_TRACE(n);
    IControlBaseClass *target = nullptr, *kid = nullptr;
    int done = 0;
    uint32_t handled = 0;
    int32_t refs = 0;
    locked([&] {
      target = panel(10, 10);
      IControlBaseClass *source = panel(10, 10);
      kid = panel(20, 30);
      ASSERT_TRUE(target && source && kid);
      IUnknown_release(((const IControlPanel_Methods *)source->base.methodTable)->addControl(source, &kid->base));
      refs = target->base.refCount;
      UIControl_Event take = {5, 0, 0x4, {(intptr_t)source, 0, 300, 0, (intptr_t)callback, (intptr_t)&done, 0}};
      Pal_Mem_Test_failAllocation(n, 1);
      handled = IControlPanelClass_onEventInternal(target, GetControlImpl(target), &take);
      Pal_Mem_Test_disarm();
    });
    at(core->clockBase + 400);
    locked([&] {
      bool moved = IControlBaseClass_getParent(kid) == &target->base;
      if (handled == 1 || moved) EXPECT_EQ(done, 1) << handled << " " << moved;
      else EXPECT_EQ(done, 0);
      EXPECT_EQ(target->base.refCount, refs);
    });
  }
}

TEST_F(PanelTakeOverTest, WithoutADurationOrAConductorNothingStarts) {
  int done = 0;
  locked([&] {
    PanelTakeOver *t = PanelTakeOver_create(ctx, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(PanelTakeOver_start(t, 0, 0, 0, &done, countDone), 8);
    PanelTakeOver_destroy(t);
    Kelda_Context bare = {};
    t = PanelTakeOver_create(&bare, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(PanelTakeOver_start(t, 0, 100, 0, &done, countDone), 8);
    PanelTakeOver_destroy(t);
  });
  EXPECT_EQ(done, 0);
}

} // namespace
