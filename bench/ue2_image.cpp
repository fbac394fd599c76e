// Decode events of an image control delivered to the application's decode
// handler through the UE2 event thread: 10,000 per iteration fired by the
// control (its interface's delivery, the event object's queueing, the
// handler's call), reported per event; the same with failures, each of
// which carries an error made for it and destroyed after the call.
#include <benchmark/benchmark.h>

#include "bench/ue2_bench.h"
#include "libraries/platform/thread/pal_thread.h"
#include "ui/component/event_classes.h"
#include "ui/component/ue2_error.h"
#include "ui/controls/base/control.h"
#include "ui/interfaces/ctrl_image.h"
#include "ui/ue2/graphics/ue2_image.h"

namespace {

const int W = 320, H = 240;

IControlBaseClass *makeImage(Kelda_Context *ctx) { return (IControlBaseClass *)IControlImageClass_new(ctx); }

struct Scene : UE2Bench_ControlScene {
  Scene() : UE2Bench_ControlScene(W, H, makeImage, IControlImageEventClass_new) {}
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

void deliver(benchmark::State &state, uint32_t code) {
  if (KeldaTest_startSoftThreads() != 0) {
    state.SkipWithError("no soft threads");
    return;
  }
  Scene s;
  Delivery d = {&s, {}, 0, code};
  delivery = &d;
  Pal_Thread_semaphoreInit(s.ctx, &d.done, 0, 1);
  UE2Bench_startEvents(s);
  UE2Bench_runOn(
      [](void *) {
        UE2Error *e = UE2Image_setOnDecodeHandler((UE2Image *)&delivery->scene->handle, onDecode, nullptr, 0x7FF);
        if (e != nullptr) delivery->count = -1;
        UE2Error_destroy(e);
      },
      nullptr, s.ctx);
  if (d.count != 0 || s.handle.eventObject == nullptr) state.SkipWithError("no decode handler");
  for (auto _ : state) UE2Bench_runOn(fireEvents, nullptr, s.ctx);
  state.SetItemsProcessed(state.iterations() * Events);
  UE2Bench_stopEvents(s, 0x7FF);
  Pal_Thread_semaphoreDestroy(&d.done);
  delivery = nullptr;
}

void BM_DecodeEventsToHandler(benchmark::State &state) { deliver(state, IControlImage_FullDecoded); }
BENCHMARK(BM_DecodeEventsToHandler)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_DecodeFailuresToHandler(benchmark::State &state) { deliver(state, IControlImage_Failed); }
BENCHMARK(BM_DecodeFailuresToHandler)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
