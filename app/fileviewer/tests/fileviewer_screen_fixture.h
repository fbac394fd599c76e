// Shared by the file viewer's tests over real controls: the text of a file
// of the viewer's own UI model, a screen component of a size the test sets,
// registered beside an animation engine so that the controls animate on the
// test's clock, and a fixture that loads the viewer's model and theme over
// them.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "libraries/platform/event/event.h"
#include "libraries/platform/time/pal_clock.h"
#include "ui/animation/animation.h"
#include "ui/animation/animation_class.h"
#include "ui/component/comp_lock.h"
#include "ui/component/component_mgr.h"
#include "ui/component/screen.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_event.h"
#include "ui/ue2/tests/ue2_real_fixture.h"

namespace fvtest {

// The text of a file of the viewer's UI model, as the source tree has it.
inline std::string modelSourceText(const char *name) {
  std::ifstream in(std::string(KELDA_RESOURCE_SOURCE) + "/model/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The screen's size, at rotation 1: what the application asks of the screen.
inline int screenWidth = 480, screenHeight = 800;

inline InterfaceID screenId(IUnknownBaseClass *) { return IScreenClass_ID; }
inline IErrorClass *screenNothing(IUnknownBaseClass *) { return nullptr; }
inline IErrorClass *screenInitialise(IUnknownBaseClass *, IComponentMgrClass *) { return nullptr; }
inline void screenSize(IScreenClass *, int *w, int *h) { *w = screenWidth, *h = screenHeight; }
inline void screenRotation(IScreenClass *, int *r) { *r = 1; }
inline void screenFill(void *table) {
  IScreen_Methods *m = (IScreen_Methods *)table;
  IUnknownBaseClass_fillMethods(&m->component.unknown);
  m->component.getID = screenId;
  m->component.initialise = screenInitialise;
  m->component.save = screenNothing;
  m->component.restore = screenNothing;
  m->getDimensions = m->getInputDimensions = screenSize;
  m->getDrawRotation = m->getInputRotation = screenRotation;
}

// Registers an animation engine and the screen with the component manager;
// called on the engine's thread without the component lock.
inline void registerEngineAndScreen(Kelda_Context *ctx, IComponentMgrClass *components) {
  IAnimationEngineClass *engine = nullptr;
  ASSERT_EQ(AnimationEngine_create(ctx, &engine), 0);
  Comp_lock(ctx);
  ASSERT_EQ(ComponentManager_registerComponent(components, &engine->base), nullptr);
  Comp_unlock(ctx);
  IUnknown_release(engine);
  IUnknownBaseClass *screen = IUnknownBaseClass_new(ctx, sizeof(IScreenClass), IScreenClass_ID,
                                                    sizeof(IScreen_Methods) / sizeof(void *), screenFill, nullptr);
  ASSERT_NE(screen, nullptr);
  Comp_lock(ctx);
  ASSERT_EQ(ComponentManager_registerComponent(components, screen), nullptr);
  Comp_unlock(ctx);
  IUnknown_release(screen);
}

// Real controls over the viewer's own UI model and theme, the animation
// engine and the screen registered, engine time stepped by the test from
// 1000 ms. Derived fixtures build their controls after SetUp and take them
// down before TearDown.
class ModelTest : public ue2test::UE2RealTest {
protected:
  void SetUp() override {
    UE2RealTest::SetUp();
    write("fileviewer.model", modelSourceText("fileviewer.model"));
    write("fileviewer.theme", modelSourceText("fileviewer.theme"));
    deterministicClock(true);
    core->clockBase = now = 1000;
    startEvents();
    run([&] {
      ASSERT_EQ(Event_startTimer(ctx, ctx->events), 0);
      registerEngineAndScreen(ctx, components);
      if (HasFatalFailure()) return;
      ASSERT_EQ(UE2Application_loadModel(app, "file:///fileviewer.model"), nullptr);
      ASSERT_EQ(UE2Application_loadTheme(app, "file:///fileviewer.theme"), nullptr);
    });
  }
  void TearDown() override {
    run([&] {
      UE2Event_queueWaitEmpty(ctx);
      UE2Client_finaliseAll(ctx);
      Comp_lock(ctx);
      for (InterfaceID id : {(InterfaceID)IAnimationEngineClass_ID, (InterfaceID)IScreenClass_ID}) {
        IUnknownBaseClass *c = ComponentManager_getComponent(components, id);
        ComponentManager_unregisterComponent(components, c);
        IUnknown_release(c);
      }
      Comp_unlock(ctx);
    });
    screenWidth = 480, screenHeight = 800;
    UE2RealTest::TearDown();
  }
  // Moves engine time on by ms in frames of at most 10 ms, running until
  // everything is idle after each (so that a completion starts what
  // follows it when a frame would).
  void after(uint32_t ms) {
    while (ms > 0) {
      uint32_t step = ms < 10 ? ms : 10;
      now += step;
      ms -= step;
      core->clockBase = now;
      Kelda_Timer_updateSystemTime(core);
      enter();
    }
  }
  uint32_t now = 0; // engine time, ms
};

} // namespace fvtest
