// The blades' and popups' tests run over real controls made by the real
// control manager, with the animation engine on a clock the test steps
// (at(t) moves engine time to t and runs every soft thread until idle).
// The UE2 application's user data is a file-viewer record whose screen is
// 600 × 800, so that the base line of the blades is 800.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/fileviewer/fileviewer_app.h"
#include "libraries/platform/time/pal_clock.h"
#include "ui/animation/animation.h"
#include "ui/animation/animation_class.h"
#include "ui/component/component_mgr.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/ue2/tests/ue2_real_fixture.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace bladestest {

using ue2test::number;

// The text of an error (destroyed); "" for null.
inline std::string text(UE2Error *e) {
  if (e == nullptr) return "";
  char *t = nullptr;
  UE2Error_getError(e, &t);
  std::string s = t != nullptr ? t : "(no text)";
  UE2Mem_free(t);
  UE2Error_destroy(e);
  return s;
}

// The screen the application manager reports, and its screen mode.
inline int32_t screenWidth = 600, screenHeight = 800, screenMode = 0;
inline IErrorClass *testScreenDimensions(IApplicationMgrClass *, int32_t *w, int32_t *h) {
  *w = screenWidth;
  *h = screenHeight;
  return nullptr;
}
inline int32_t testScreenMode(IApplicationMgrClass *) { return screenMode; }

class BladesTest : public ue2test::UE2RealTest {
protected:
  void SetUp() override {
    UE2RealTest::SetUp();
    screenWidth = 600, screenHeight = 800, screenMode = 0;
    savedDimensions = m()->getScreenDimensions;
    savedMode = m()->getScreenMode;
    m()->getScreenDimensions = testScreenDimensions;
    m()->getScreenMode = testScreenMode;
    deterministicClock(true);
    core->clockBase = 1000;
    startEvents();
    run([&] {
      ASSERT_EQ(Event_startTimer(ctx, ctx->events), 0);
      IAnimationEngineClass *e = nullptr;
      ASSERT_EQ(AnimationEngine_create(ctx, &e), 0);
      Comp_lock(ctx);
      ASSERT_EQ(ComponentManager_registerComponent(components, &e->base), nullptr);
      Comp_unlock(ctx);
      IUnknown_release(e);
      viewer.application = app;
      viewer.blades.screenWidth = 600;
      viewer.blades.screenHeight = 800;
      UE2Application_setUserData(app, &viewer);
      ASSERT_EQ(number(UE2Panel_create(app, nullptr, 1, 0, 0, &parent)), 0);
      ASSERT_EQ(number(UE2Control_setDimensions(&parent->control, 600, 800)), 0);
    });
  }
  void TearDown() override {
    run([&] {
      UE2Panel_destroy(parent);
      UE2Event_queueWaitEmpty(ctx);
    });
    run([&] {
      Comp_lock(ctx);
      IUnknownBaseClass *e = ComponentManager_getComponent(components, IAnimationEngineClass_ID);
      ComponentManager_unregisterComponent(components, e);
      IUnknown_release(e);
      Comp_unlock(ctx);
    });
    m()->getScreenDimensions = savedDimensions;
    m()->getScreenMode = savedMode;
    UE2RealTest::TearDown();
  }
  // Moves engine time to t and runs until everything is idle.
  void at(uint32_t t) {
    now = t;
    core->clockBase = t;
    Kelda_Timer_updateSystemTime(core);
    enter();
    run([] {}); // the handlers the frame queued
  }
  // Steps the clock in frames of 20 ms for ms milliseconds.
  void advance(uint32_t ms) {
    uint32_t end = now + ms;
    while (now < end) at(now + 20 < end ? now + 20 : end);
  }
  int32_t yOf(void *control) {
    int32_t x = 0, y = 0;
    run([&] { UE2Error_destroy(UE2Control_getPosition((UE2Control *)control, &x, &y)); });
    return y;
  }
  int32_t children(UE2Panel *panel) {
    int32_t n = -1;
    run([&] { UE2Error_destroy(UE2Panel_getControlCount(panel, &n)); });
    return n;
  }

  IErrorClass *(*savedDimensions)(IApplicationMgrClass *, int32_t *, int32_t *) = nullptr;
  int32_t (*savedMode)(IApplicationMgrClass *) = nullptr;
  UE2FileViewerApp viewer = {};
  UE2Panel *parent = nullptr;
  uint32_t now = 1000;
};

} // namespace bladestest
