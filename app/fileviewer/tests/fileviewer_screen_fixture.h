// Shared by the file viewer's tests over real controls: the text of a file
// of the viewer's own UI model, and a screen component of a size the test
// sets, registered beside an animation engine so that the controls animate
// on the test's clock.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "ui/animation/animation.h"
#include "ui/animation/animation_class.h"
#include "ui/component/comp_lock.h"
#include "ui/component/component_mgr.h"
#include "ui/component/screen.h"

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

} // namespace fvtest
