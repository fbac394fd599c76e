// The UE2 control handle over a shown label: a move through the handle
// (two numbered properties under the component lock) beside the interface
// slot and the implementation call it ends in; twenty values through one
// property cache beside the same twenty calls made one by one; and 10,000
// mouse events delivered to an application handler through the UE2 event
// thread, beside 10,000 raw commands on that thread's command processor.
#include <benchmark/benchmark.h>

#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/display/display.h"
#include "libraries/display/manager_default.h"
#include "libraries/display/tree/disptree.h"
#include "libraries/platform/event/command_processor.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/rasteriser/wasp.h"
#include "ui/component/application.h"
#include "ui/component/comp_lock.h"
#include "ui/component/event_classes.h"
#include "ui/component/iunknown.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_event.h"
#include "ui/component/ue2_error.h"
#include "ui/controls/label.h"
#include "ui/controls/panel.h"
#include "ui/interfaces/ctrl_base.h"
#include "ui/interfaces/ctrl_runtime.h"
#include "ui/ue2/ue2_control.h"

namespace {

const int W = 320, H = 240;

int makeDispEng(Kelda_Context *ctx, DispEng **out) { return DispEng_initialise(ctx, out); }

int makeLabel(UIControlContext *uc, UIControl_Control **out) {
  UIControl_Label *l = nullptr;
  int e = UIControl_Label_create(uc, &l);
  *out = (UIControl_Control *)l;
  return e;
}
IUnknownBaseClass *labelQuery(IUnknownBaseClass *o, InterfaceID id) {
  static const InterfaceID ids[] = {0x106007E, IControlInteractiveClass_ID};
  return IControlBaseClass_queryClass(o, id, ids, 2);
}
void labelFill(void *table) {
  IControlInteractive_Methods *m = (IControlInteractive_Methods *)table;
  *m = IControlInteractive_Template;
  m->common.unknown.queryInterface = labelQuery;
}
void labelDestructor(IUnknownBaseClass *o) {
  IControlInteractiveClass_finalise((IControlBaseClass *)o);
  IControlBaseClass_destroyAll(o);
}
const IControlBase_ClassInfo LabelClass = {0x106007E, IControlInteractive_SlotCount,
                                           sizeof(IControlInteractive_Methods), sizeof(IControlInteractiveClass),
                                           labelFill, 16, labelDestructor, nullptr, makeLabel};

// An application object that is always started (what the gated events ask).
int32_t started(IApplicationClass *) { return 1; }
void fillApplication(void *table) {
  IUnknownBaseClass_fillMethods((IUnknown_Methods *)table);
  ((IApplication_Methods *)table)->getStarted = started;
}

struct Host {
  std::vector<uint16_t> pixels = std::vector<uint16_t>((size_t)W * H);
  static void *lock(void *user) { return ((Host *)user)->pixels.data(); }
  static void unlock(void *, UnidispDisplay *) {}
  static void update(void *, int, int, int, int) {}
  static void *none(void *) { return nullptr; }
};

struct Scene {
  Kelda_Context *ctx = KeldaTest_context();
  Host host;
  UnidispDisplay *display = nullptr;
  UnidispClient *constructor = nullptr, *root = nullptr;
  UIControlContext *uc = nullptr;
  UIControl_Panel *top = nullptr;
  CtrlRunTimeContext *runtime = nullptr;
  IControlBaseClass *control = nullptr;
  UE2ClientContext client = {};
  UE2Application app = {};
  UE2Control handle = {};

  Scene() {
    if (!ctx->edgeTuning) Wasp_initialise(ctx);
    UnidispDisplay_create(ctx, W, H, 128, Host::lock, Host::unlock, Host::update, Host::none, Host::none, &host,
                          0, &display);
    UnidispManagerDefaultConstructor_create(0, 0, &constructor);
    UnidispClientDisplay_create(ctx, constructor, &root);
    UnidispManager_displayAttach(root, display);
    VTableManager_initialise(ctx);
    Comp_initialise(ctx);
    UIControlContext_Features f = {};
    f.dispEngInitialise = makeDispEng;
    UIControlContext_initialise(ctx, root, &f, 0, &uc);
    UIControl_Panel_create(uc, &top);
    UIControl_Control_init((UIControl_Control *)top, uc);
    UIControl_Control_setDimensions((UIControl_Control *)top, W, H);
    UIControl_Panel_setRoot(top);
    UIControl_Panel_show(top, 1);
    CtrlRunTimeContext_initialise(ctx, 0, &runtime);
    control = IControlBaseClass_construct(ctx, &LabelClass);
    IControlBase_setRunTimeContext(control, runtime);
    IUnknown_release(IControlBaseClass_initialise(control, uc, nullptr));
    UIControl_Container_add((UIControl_Control *)top, control->data.implementation);
    IControlBaseClass_setDimensions(control, 60, 40);
    UnidispManager_commitUpdates(root);
    client.engine = ctx;
    app.client = &client;
    app.self = &app;
    app.application = (IApplicationClass *)IUnknownBaseClass_new(ctx, sizeof(IUnknownBaseClass), 0x10F7E01,
                                                                  IApplication_SlotCount, fillApplication, nullptr);
    handle.clientContext = &client;
    handle.application = &app;
    handle.refCount = 1;
    handle.controlInterface = &control->base;
    handle.newEventObject = IControlLabelEventClass_new;
  }
  ~Scene() {
    IUnknown_release(app.application);
    IUnknown_release(control);
    UIControl_Object_destroy((UIControl_Object *)top);
    CtrlRunTimeContext_finalise(runtime);
    UIControlContext_finalise(uc);
    Comp_finalise(ctx);
    VTableManager_finalise(ctx);
    UnidispDisplay_destroy(UnidispManager_displayDetach(root));
    UnidispClient_destroy(root);
    UnidispClient_destroy(constructor);
  }
};

void check(benchmark::State &state, UE2Error *e) {
  if (e != nullptr) state.SkipWithError("a UE2 call failed");
  UE2Error_destroy(e);
}

/* ---- a move ---- */

void BM_UE2ControlSetPosition(benchmark::State &state) {
  Scene s;
  int32_t k = 0;
  for (auto _ : state) check(state, UE2Control_setPosition(&s.handle, 10 + (k ^= 1), 12));
}
BENCHMARK(BM_UE2ControlSetPosition);

void BM_InterfaceSlotSetPosition(benchmark::State &state) {
  Scene s;
  const IControlBase_Methods *m = IControlBase_methods(s.control);
  int32_t k = 0;
  for (auto _ : state) {
    Comp_lock(s.ctx);
    IErrorClass *e = m->setPosition(s.control, 10 + (k ^= 1), 12);
    Comp_unlock(s.ctx);
    if (e != nullptr) state.SkipWithError("setPosition failed");
    IUnknown_release(e);
  }
}
BENCHMARK(BM_InterfaceSlotSetPosition);

void BM_UIControlSetPosition(benchmark::State &state) {
  Scene s;
  UIControl_Control *c = s.control->data.implementation;
  int32_t k = 0;
  for (auto _ : state) UIControl_Control_setPosition(c, 10 + (k ^= 1), 12);
}
BENCHMARK(BM_UIControlSetPosition);

/* ---- twenty values ---- */

void setTwenty(benchmark::State &state, UE2Control *h, int32_t k) {
  check(state, UE2Control_setPosition(h, 10 + k, 12));
  check(state, UE2Control_setDimensions(h, 50, 30 + k));
  check(state, UE2Control_setScale(h, 100, 100 - k));
  check(state, UE2Control_setRotation(h, k));
  check(state, UE2Control_setAlpha(h, 200 + k));
  for (uint32_t n : {7u, 8u, 48u, 56u, 57u, 58u, 59u, 60u})
    check(state, UE2Control_setProperty(h, n, n < 48 ? 0 : n < 59 ? 255 - k : k));
  check(state, UE2Control_setPosition(h, 10 + k, 14));
  check(state, UE2Control_setDimensions(h, 52, 30 + k));
}

void BM_TwentyThroughOneCache(benchmark::State &state) {
  Scene s;
  int32_t k = 0;
  for (auto _ : state) {
    check(state, UE2Control_beginPropertyCacheGeneric(&s.handle));
    setTwenty(state, &s.handle, k ^= 1);
    check(state, UE2Control_endPropertyCacheGeneric(&s.handle));
  }
  state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_TwentyThroughOneCache);

void BM_TwentyDirect(benchmark::State &state) {
  Scene s;
  int32_t k = 0;
  for (auto _ : state) setTwenty(state, &s.handle, k ^= 1);
  state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_TwentyDirect);

/* ---- events through the UE2 event thread ---- */

const int Events = 10000;

struct Delivery {
  Scene *scene;
  IControlEventClass *events;
  Pal_Thread_Semaphore done;
  int count;
};
Delivery *delivery = nullptr;

void onMouse(uintptr_t, uintptr_t, uintptr_t, uintptr_t, void *) {
  if (++delivery->count == Events) Pal_Thread_semaphoreSignal(&delivery->done);
}

void mouseEvents(void *) {
  const IControlEvent_BaseMethods *m = (const IControlEvent_BaseMethods *)delivery->events->base.methodTable;
  ControlEvent_Pointer p = {{1, 2, 3, 4, 5, 6, 7}};
  delivery->count = 0;
  for (int i = 0; i < Events; i++) m->onMouse(delivery->events, 4, &p);
  Pal_Thread_semaphoreWait(&delivery->done);
}

int countCommand(void *, void *) {
  if (++delivery->count == Events) Pal_Thread_semaphoreSignal(&delivery->done);
  return 0;
}

void rawCommands(void *) {
  delivery->count = 0;
  for (int i = 0; i < Events; i++) {
    Command *c = Command_create(countCommand, nullptr, nullptr, "bench");
    if (c == nullptr || CommandProcessor_post(delivery->scene->ctx->ue2Event, &c) != 0) {
      Command_destroy(c);
      delivery->count++;
    }
  }
  Pal_Thread_semaphoreWait(&delivery->done);
}

void runOn(void (*fn)(void *), void *data, Kelda_Context *ctx) {
  Pal_Thread *t = nullptr;
  Pal_Thread_create(ctx, &t, 2, fn, data, "bench", 0);
  Pal_Thread_detach(t);
  KeldaTest_runSchedulerToIdle();
}

template <void (*Work)(void *)>
void deliver(benchmark::State &state, bool handler) {
  if (KeldaTest_startSoftThreads() != 0) {
    state.SkipWithError("no soft threads");
    return;
  }
  Scene s;
  Delivery d = {&s, nullptr, {}, 0};
  delivery = &d;
  Pal_Thread_semaphoreInit(s.ctx, &d.done, 0, 1);
  runOn([](void *) { UE2Event_initialise(delivery->scene->ctx); }, nullptr, s.ctx);
  if (handler) {
    runOn(
        [](void *) {
          UE2Error *e = UE2Control_setOnMouseHandler(&delivery->scene->handle, onMouse, nullptr, 0x4);
          UE2Error_destroy(e);
          delivery->events = delivery->scene->handle.eventObject;
        },
        nullptr, s.ctx);
    if (d.events == nullptr) state.SkipWithError("no event object");
  }
  for (auto _ : state) runOn(Work, nullptr, s.ctx);
  state.SetItemsProcessed(state.iterations() * Events);
  runOn(
      [](void *) {
        Scene *sc = delivery->scene;
        if (sc->handle.eventObject != nullptr) {
          IUnknown_release(&sc->handle.eventObject->base);
          sc->handle.eventObject = nullptr;
        }
        UE2Event_finalise(sc->ctx);
      },
      nullptr, s.ctx);
  Pal_Thread_semaphoreDestroy(&d.done);
  delivery = nullptr;
}

void BM_MouseEventsThroughUE2Event(benchmark::State &state) { deliver<mouseEvents>(state, true); }
BENCHMARK(BM_MouseEventsThroughUE2Event)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RawCommandsOnItsProcessor(benchmark::State &state) { deliver<rawCommands>(state, false); }
BENCHMARK(BM_RawCommandsOnItsProcessor)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
