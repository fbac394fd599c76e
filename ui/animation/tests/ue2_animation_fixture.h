// The UE2 animation tests' engine: soft threads with the event and UE2
// command threads, a deterministic clock stepped by the test, the animation
// engine component and a stand-in control manager whose element factory
// makes effects and property functions, a UE2 client and an application
// handle. Handlers record what they hear and on which thread.
#pragma once

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "libraries/platform/event/event.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/tests/engine_fixture.h"
#include "libraries/platform/time/pal_clock.h"
#include "ui/animation/animation.h"
#include "ui/animation/animation_class.h"
#include "ui/animation/animation_event.h"
#include "ui/animation/animation_slot.h"
#include "ui/animation/tests/recording_animatee.h"
#include "ui/animation/tests/test_element.h"
#include "ui/component/comp_lock.h"
#include "ui/component/component_mgr.h"
#include "ui/component/ierror.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/component/ue2_error.h"
#include "ui/interfaces/control_manager.h"
#include "ui/interfaces/effect_classes.h"
#include "ui/interfaces/property_function.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/base/ue2_control.h"

// The model the stand-in factory reads; null unless a test sets one.
inline struct UiModel *ElementFactory_model = nullptr;

// The control manager's element factory as applications reach it, without
// controls: effects and property functions from the system UI model.
inline IUnknownBaseClass *ElementFactory_createElement(IUnknownBaseClass *self, InterfaceID id, void *data) {
  Kelda_Context *ctx = self->context;
  UiModel *model = ElementFactory_model;
  if (id == IPropertyFunctionTableClass_ID)
    return (IUnknownBaseClass *)IPropertyFunctionTableClass_create(ctx, model, data);
  if (id == IPropertyFunctionPropagatorClass_ID)
    return (IUnknownBaseClass *)IPropertyFunctionPropagatorClass_create(ctx, model, data);
  // An id that is neither of the two property function classes is taken for an effect class, and
  // there data is read as a string, so a caller must pass text or null with it.
  return IEffectClass_create(ctx, id, model, (const char *)data);
}
inline InterfaceID ElementFactory_getID(IUnknownBaseClass *) { return IControlMgr_ID; }
inline IErrorClass *ElementFactory_nothing(IUnknownBaseClass *) { return nullptr; }
inline IErrorClass *ElementFactory_initialise(IUnknownBaseClass *, IComponentMgrClass *) { return nullptr; }
inline void ElementFactory_fill(void *table) {
  IControlMgr_Methods *m = (IControlMgr_Methods *)table;
  IUnknownBaseClass_fillMethods(&m->component.unknown);
  m->component.getID = ElementFactory_getID;
  m->component.initialise = ElementFactory_initialise;
  m->component.save = ElementFactory_nothing;
  m->component.restore = ElementFactory_nothing;
  m->create = ElementFactory_createElement;
}
inline IUnknownBaseClass *ElementFactory_create(Kelda_Context *ctx) {
  // The slot count is the table's size in pointers, which holds as long as IControlMgr_Methods
  // consists of nothing but function pointers.
  return IUnknownBaseClass_new(ctx, sizeof(IUnknownBaseClass), IControlMgr_ID,
                               sizeof(IControlMgr_Methods) / sizeof(void *), ElementFactory_fill, nullptr);
}

// One call of handler: its four arguments as they came, and the name of the calling thread copied
// into a string, so it stays readable after that thread is gone.
struct Heard {
  uintptr_t app, handle, event;
  void *user;
  std::string thread;
};
// The handler is a plain function without access to the test object, so it reaches the running
// test through these two pointers. SetUp points them at the fixture's seen and ctx before any
// animation can report.
inline std::vector<Heard> *heard;
inline Kelda_Context *engine;

inline void handler(uintptr_t app, uintptr_t handle, uintptr_t event, void *user) {
  const char *name = Pal_Thread_getName(Pal_Thread_self(engine));
  // A thread without a name is recorded as an empty string, since a std::string must not be built
  // from null.
  heard->push_back({app, handle, event, user, name != nullptr ? name : ""});
}

// The error's number; for an engine error, the engine's code.
inline int number(UE2Error *e) {
  int n = 0, kind = 0;
  if (e != nullptr) UE2Error_getNumber(e, &n);
  if (e != nullptr) UE2Error_getType(e, &kind);
  if (kind == UE2Error_Kind_Interface) n = e->component.error != nullptr ? IErrorClass_getNumber(e->component.error) : -1;
  UE2Error_destroy(e);
  return n;
}

class UE2AnimationTest : public EngineThreads {
protected:
  void SetUp() override {
    EngineThreads::SetUp();
    engine = ctx;
    heard = &seen;
    deterministicClock(true);
    // The tests count from this start: an animation of 100 ms started before the first at() ends
    // at 1100.
    core->clockBase = 1000;
    startEvents();
    run([this] {
      ASSERT_EQ(Event_startTimer(ctx, ctx->events), 0);
      ASSERT_EQ(VTableManager_initialise(ctx), 0);
      ASSERT_EQ(UE2Event_initialise(ctx), 0);
      ASSERT_EQ(ComponentManager_create(ctx, 0, &manager), 0);
      IAnimationEngineClass *e = nullptr;
      ASSERT_EQ(AnimationEngine_create(ctx, &e), 0);
      Comp_lock(ctx);
      ASSERT_EQ(ComponentManager_registerComponent(manager, &e->base), nullptr);
      Comp_unlock(ctx);
      // The manager holds the engine from here on, so the creator's reference is given back.
      // TearDown relies on this to make its own release the last one.
      IUnknown_release(e);
      IUnknownBaseClass *factory = ElementFactory_create(ctx);
      ASSERT_NE(factory, nullptr);
      Comp_lock(ctx);
      ASSERT_EQ(ComponentManager_registerComponent(manager, factory), nullptr);
      Comp_unlock(ctx);
      IUnknown_release(factory);
      client = UE2Client_initialise();
      ASSERT_NE(client, nullptr);
      // Success is 1 here, unlike the calls above, which return 0.
      ASSERT_EQ(UE2Client_initialiseLocal(ctx, manager, client, nullptr, nullptr, nullptr, nullptr), 1);
    });
    app.client = client;
  }
  void TearDown() override {
    run([this] {
      // Waits until the queued events have been delivered, so no handler runs for a control whose
      // element is released next.
      UE2Event_queueWaitEmpty(ctx);
      Comp_lock(ctx);
      // Each entry of controls owns one reference to its interface, whether it came from control()
      // or from handleOver(), so one release per entry balances both.
      for (UE2Control &c : controls) IUnknown_release(c.controlInterface);
      Comp_unlock(ctx);
      UE2Client_finaliseAll(ctx);
      Comp_lock(ctx);
      IUnknownBaseClass *e = ComponentManager_getComponent(manager, IAnimationEngineClass_ID);
      ComponentManager_unregisterComponent(manager, e);
      IUnknown_release(e); // the last reference: the Conductor stops
      IUnknownBaseClass *factory = ComponentManager_getComponent(manager, IControlMgr_ID);
      ComponentManager_unregisterComponent(manager, factory);
      IUnknown_release(factory);
      Comp_unlock(ctx);
      EXPECT_EQ(Animation_slot(ctx)->conductor, nullptr);
      ComponentManager_destroy(ctx, manager);
      UE2Event_finalise(ctx);
      VTableManager_finalise(ctx);
    });
    EngineThreads::TearDown();
  }
  // Moves the clock to the absolute time t in milliseconds, not by t, and lets the engine see it.
  // Reports to handlers arrive through the command thread, so a test calls drain() before it looks
  // at seen.
  void at(uint32_t t) {
    core->clockBase = t;
    Kelda_Timer_updateSystemTime(core);
    enter();
  }
  // Runs every soft thread, the command thread among them, until all idle.
  void drain() {
    run([] {});
  }
  // Makes its element through run(), so the tests call it outside their own run blocks. The
  // returned handle starts with one reference and stays owned by the fixture.
  UE2Control *control(int32_t alpha) {
    RecordingAnimatee &a = animatees.emplace_back(ctx);
    a.values[Animatee_Alpha] = alpha;
    UE2Control &c = controls.emplace_back();
    c = UE2Control{};
    c.clientContext = client;
    c.application = (UE2Application *)&app;
    c.refCount = 1;
    run([&] {
      Comp_lock(ctx);
      c.controlInterface = TestElement_create(ctx, &a);
      Comp_unlock(ctx);
    });
    return &c;
  }
  RecordingAnimatee &animateeOf(UE2Control *c) {
    // The cast is unchecked: the handle's interface must be a TestElement, as control() makes it.
    // A handle from handleOver() over some other object must not come here.
    return *((TestElement *)c->controlInterface)->animatee;
  }
  IComponentMgrClass *manager = nullptr;
  UE2ClientContext *client = nullptr;
  UE2Handle app = {nullptr};
  // Lists rather than vectors: elements and tests keep pointers to these entries, and adding to a
  // list does not move the ones already there.
  std::list<RecordingAnimatee> animatees;
  std::list<UE2Control> controls;
  std::vector<Heard> seen;
  // A handle over object, with a reference of its own.
  UE2Control *handleOver(IUnknownBaseClass *object) {
    // This reference belongs to the new handle and is released in TearDown, so the caller still
    // has to release its own.
    IUnknown_addRef(object);
    UE2Control &c = controls.emplace_back();
    c = UE2Control{};
    c.clientContext = client;
    c.application = (UE2Application *)&app;
    c.refCount = 1;
    c.controlInterface = object;
    return &c;
  }
};
