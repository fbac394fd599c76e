// The animation engine component: it owns the Conductor of its context and
// makes the animation kinds.
#include "ui/animation/animation_class.h"

#include <gtest/gtest.h>

#include "libraries/platform/event/event.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/tests/engine_fixture.h"
#include "ui/animation/animation.h"
#include "ui/animation/animation_slot.h"
#include "ui/animation/conductor.h"
#include "ui/component/comp_lock.h"
#include "ui/component/component_mgr.h"
#include "ui/component/ierror.h"

namespace {

// Follows one engine component from creation to its last release. Making the engine starts
// nothing; registering it with the component manager starts the Conductor, and releasing it for
// good stops it. In between, the engine is asked for animations by interface and through its
// separate delay, repeat and compose methods. Failures come back as error objects, which a helper
// turns into a number while releasing them, with null counting as 0.
int code(IErrorClass *e) {
  int n = e != nullptr ? IErrorClass_getNumber(e) : 0;
  IUnknown_release(e);
  return n;
}

// Starts events and the timer first, then the vtable manager, then the component manager that
// needs the test's components registered in it. TearDown takes the two managers down in the
// opposite order.
class AnimationEngineTest : public EngineThreads {
protected:
  void SetUp() override {
    EngineThreads::SetUp();
    startEvents();
    run([this] {
      ASSERT_EQ(Event_startTimer(ctx, ctx->events), 0);
      ASSERT_EQ(VTableManager_initialise(ctx), 0);
      ASSERT_EQ(ComponentManager_create(ctx, 0, &manager), 0);
    });
  }
  void TearDown() override {
    run([this] {
      ComponentManager_destroy(ctx, manager);
      VTableManager_finalise(ctx);
    });
    EngineThreads::TearDown();
  }
  IComponentMgrClass *manager = nullptr;
};

TEST_F(AnimationEngineTest, OwnsTheConductorAndMakesTheKinds) {
  run([this] {
    EXPECT_EQ(AnimationEngine_create(ctx, nullptr), 8);
    IAnimationEngineClass *engine = (IAnimationEngineClass *)1;
    ASSERT_EQ(AnimationEngine_create(ctx, &engine), 0);
    ASSERT_NE(engine, nullptr);
    // Held until after the engine's last release, so registration, creation and destruction all
    // run under the component lock.
    Comp_lock(ctx);
    EXPECT_EQ(Animation_slot(ctx)->conductor, nullptr); // making it starts nothing
    EXPECT_EQ(code(ComponentManager_registerComponent(manager, &engine->base)), 0);
    EXPECT_NE(Animation_slot(ctx)->conductor, nullptr);
    EXPECT_EQ(Conductor_initialise(ctx), 8);
    EXPECT_EQ(IComponent_getID(engine), (InterfaceID)IAnimationEngineClass_ID);
    char *name = IComponent_getName(engine);
    EXPECT_STREQ(name, "Animation Engine");
    Pal_Mem_free(name);
    IUnknownBaseClass *q = IUnknown_queryInterface(engine, IComponent_ID);
    EXPECT_EQ(q, &engine->base);
    IUnknown_release(q);

    const InterfaceID made[] = {IFadeAnimationClass_ID, IMoveAnimationClass_ID,
                                IPropertyAnimationClass_ID, IZoomAnimationClass_ID};
    const char *names[] = {"fade", "move", "property", "zoom"};
    for (int i = 0; i < 4; i++) {
      IUnknownBaseClass *a = nullptr;
      EXPECT_EQ(code(IAnimationEngineClass_createAnimation(engine, made[i], nullptr, &a)), 0);
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(a->interfaceId, made[i]);
      char *n = IAnimation_getName(a);
      EXPECT_STREQ(n, names[i]);
      Pal_Mem_free(n);
      IUnknown_release(a);
    }
    // The delay and the composites need arguments that this general call cannot carry, so it
    // answers 1 and leaves the result null.
    const InterfaceID refused[] = {IDelayAnimationClass_ID, IParAnimationClass_ID,
                                   ISeqAnimationClass_ID, IRepeatAnimationClass_ID, 0x1234};
    for (InterfaceID id : refused) {
      IUnknownBaseClass *a = nullptr;
      EXPECT_EQ(code(IAnimationEngineClass_createAnimation(engine, id, nullptr, &a)), 1) << id;
      EXPECT_EQ(a, nullptr);
    }
    EXPECT_EQ(code(IAnimationEngineClass_createAnimation(engine, IFadeAnimationClass_ID, nullptr, nullptr)), 8);
    IUnknownBaseClass *d = nullptr, *s = nullptr, *r = nullptr, *p = nullptr;
    EXPECT_EQ(code(IAnimationEngineClass_createDelay(engine, 40, &d)), 0);
    EXPECT_EQ(IAnimation_getDuration(d), 40u);
    EXPECT_EQ(code(IAnimationEngineClass_composeSequential(engine, d, d, &s)), 0);
    EXPECT_EQ(code(IAnimationEngineClass_composeParallel(engine, d, s, &p)), 0);
    EXPECT_EQ(code(IAnimationEngineClass_createRepeat(engine, p, 2, &r)), 0);
    // The delay is 40, the sequence of two delays 80, the parallel of 40 and 80 takes the longer,
    // 80, and two rounds of that make 160.
    EXPECT_EQ(IAnimation_getDuration(r), 160u);
    EXPECT_EQ(code(IAnimationEngineClass_createRepeat(engine, p, 2, nullptr)), 8);
    IUnknown_release(r);
    IUnknown_release(p);
    IUnknown_release(s);
    IUnknown_release(d);

    ComponentManager_unregisterComponent(manager, &engine->base);
    // Unregistering alone is not the end: this drops the test's own reference, and the destructor
    // then clears the conductor checked next.
    IUnknown_release(engine);
    EXPECT_EQ(Animation_slot(ctx)->conductor, nullptr); // its destructor stopped it
    Comp_unlock(ctx);
  });
}

} // namespace
