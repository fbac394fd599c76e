// Decode events of an image control delivered to the application's decode
// handler through the UE2 event thread: 10,000 per iteration fired by the
// control (its interface's delivery, the event object's queueing, the
// handler's call), reported per event; the same with failures, each of
// which carries an error made for it and destroyed after the call.
#include <benchmark/benchmark.h>

#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/display/display.h"
#include "libraries/display/manager_default.h"
#include "libraries/display/tree/disptree.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/rasteriser/wasp.h"
#include "ui/component/application.h"
#include "ui/component/comp_lock.h"
#include "ui/component/event_classes.h"
#include "ui/component/iunknown.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_event.h"
#include "ui/component/ue2_error.h"
#include "ui/controls/control.h"
#include "ui/controls/panel.h"
#include "ui/interfaces/ctrl_base.h"
#include "ui/interfaces/ctrl_image.h"
#include "ui/interfaces/ctrl_runtime.h"
#include "ui/ue2/ue2_image.h"

namespace {

const int W = 320, H = 240;

int makeDispEng(Kelda_Context *ctx, DispEng **out) { return DispEng_initialise(ctx, out); }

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
    control = (IControlBaseClass *)IControlImageClass_new(ctx);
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
    handle.newEventObject = IControlImageEventClass_new;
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

const int Events = 10000;

struct Delivery {
  Scene *scene;
  Pal_Thread_Semaphore done;
  int count;
  uint32_t code;
};
Delivery *delivery = nullptr;

void onDecode(uintptr_t, uintptr_t, uintptr_t, uintptr_t, void *) {
  if (++delivery->count == Events) Pal_Thread_semaphoreSignal(&delivery->done);
}

void fireEvents(void *) {
  Scene *s = delivery->scene;
  UIControl_Control *c = GetControlImpl(s->control);
  UIControl_Event e = {IControlImage_EventClass, 0, delivery->code, {0x2703}};
  delivery->count = 0;
  for (int i = 0; i < Events; i++) {
    Comp_lock(s->ctx);
    UIControl_Control_fireEvent(c, &e);
    Comp_unlock(s->ctx);
  }
  Pal_Thread_semaphoreWait(&delivery->done);
}

void runOn(void (*fn)(void *), void *data, Kelda_Context *ctx) {
  Pal_Thread *t = nullptr;
  Pal_Thread_create(ctx, &t, 2, fn, data, "bench", 0);
  Pal_Thread_detach(t);
  KeldaTest_runSchedulerToIdle();
}

void deliver(benchmark::State &state, uint32_t code) {
  if (KeldaTest_startSoftThreads() != 0) {
    state.SkipWithError("no soft threads");
    return;
  }
  Scene s;
  Delivery d = {&s, {}, 0, code};
  delivery = &d;
  Pal_Thread_semaphoreInit(s.ctx, &d.done, 0, 1);
  runOn([](void *) { UE2Event_initialise(delivery->scene->ctx); }, nullptr, s.ctx);
  runOn(
      [](void *) {
        UE2Error *e = UE2Image_setOnDecodeHandler((UE2Image *)&delivery->scene->handle, onDecode, nullptr, 0x7FF);
        if (e != nullptr) delivery->count = -1;
        UE2Error_destroy(e);
      },
      nullptr, s.ctx);
  if (d.count != 0 || s.handle.eventObject == nullptr) state.SkipWithError("no decode handler");
  for (auto _ : state) runOn(fireEvents, nullptr, s.ctx);
  state.SetItemsProcessed(state.iterations() * Events);
  runOn(
      [](void *) {
        Scene *sc = delivery->scene;
        if (sc->handle.eventObject != nullptr) {
          Comp_lock(sc->ctx);
          IUnknown_release(IControlBase_methods(sc->control)
                               ->deregisterEventHandler(sc->control, 0, 0x7FFFFF, 0x7FF, &sc->handle.eventObject->base));
          Comp_unlock(sc->ctx);
          IUnknown_release(&sc->handle.eventObject->base);
          sc->handle.eventObject = nullptr;
        }
        UE2Event_finalise(sc->ctx);
      },
      nullptr, s.ctx);
  Pal_Thread_semaphoreDestroy(&d.done);
  delivery = nullptr;
}

void BM_DecodeEventsToHandler(benchmark::State &state) { deliver(state, IControlImage_FullDecoded); }
BENCHMARK(BM_DecodeEventsToHandler)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_DecodeFailuresToHandler(benchmark::State &state) { deliver(state, IControlImage_Failed); }
BENCHMARK(BM_DecodeFailuresToHandler)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
