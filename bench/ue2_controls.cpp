// The UE2 control handle over a shown label: a move through the handle
// (two numbered properties under the component lock) beside the interface
// slot and the implementation call it ends in; twenty values through one
// property cache beside the same twenty calls made one by one; and 10,000
// mouse events delivered to an application handler through the UE2 event
// thread, beside 10,000 raw commands on that thread's command processor.
#include <benchmark/benchmark.h>

#include "bench/ue2_bench.h"
#include "libraries/platform/event/command_processor.h"
#include "ui/component/component_slot.h"
#include "ui/component/event_classes.h"
#include "ui/component/ue2_error.h"
#include "ui/controls/text/label.h"

namespace {

// Builds a label control from a class record of its own, puts it in a scene with a UE2 handle, and
// times calls on it at several depths. The move and property benchmarks flip k each round, so that
// consecutive rounds carry different values. The event benchmarks work through the global
// delivery: a producer resets the count, sends a round, then sleeps on the semaphore until the
// last callback has run. That wait also keeps one round's callbacks out of the next round's count.
const int W = 320, H = 240;

// The result is written whatever the creation returns, so a caller must go by the return code; l
// starts null so that a failure which sets nothing yields null.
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
  // Has to follow the template copy, which overwrites the whole table and would put the template's
  // own query function back.
  m->common.unknown.queryInterface = labelQuery;
}
void labelDestructor(IUnknownBaseClass *o) {
  IControlInteractiveClass_finalise((IControlBaseClass *)o);
  IControlBaseClass_destroyAll(o);
}
// The slot count and table size must describe the same IControlInteractive_Methods that labelFill
// writes, since it assigns the whole struct. The ID is the one labelQuery answers to.
const IControlBase_ClassInfo LabelClass = {0x106007E, IControlInteractive_SlotCount,
                                           sizeof(IControlInteractive_Methods), sizeof(IControlInteractiveClass),
                                           labelFill, 16, labelDestructor, nullptr, makeLabel};

IControlBaseClass *makeLabelControl(Kelda_Context *ctx) { return IControlBaseClass_construct(ctx, &LabelClass); }

struct Scene : UE2Bench_ControlScene {
  Scene() : UE2Bench_ControlScene(W, H, makeLabelControl, IControlLabelEventClass_new) {}
};

// Takes the error over: it is destroyed here, so callers must not use it afterwards.
void check(benchmark::State &state, UE2Error *e) {
  if (e != nullptr) state.SkipWithError("a UE2 call failed");
  UE2Error_destroy(e);
}

/* ---- a move ---- */

void BM_UE2ControlSetPosition(benchmark::State &state) {
  Scene s;
  int32_t k = 0;
  // x runs 11, 10, 11 and so on, so no move repeats the position set just before it.
  for (auto _ : state) check(state, UE2Control_setPosition(&s.handle, 10 + (k ^= 1), 12));
}
BENCHMARK(BM_UE2ControlSetPosition);

void BM_InterfaceSlotSetPosition(benchmark::State &state) {
  Scene s;
  // Fetched once outside the loop, which leaves the lock, the indirect call, the unlock and the
  // error's release as the timed work.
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
  // Goes beneath the interface object: no component lock, no method table and no error object in
  // the loop.
  UIControl_Control *c = s.control->data.implementation;
  int32_t k = 0;
  for (auto _ : state) UIControl_Control_setPosition(c, 10 + (k ^= 1), 12);
}
BENCHMARK(BM_UIControlSetPosition);

/* ---- twenty values ---- */

void setTwenty(benchmark::State &state, UE2Control *h, int32_t k) {
  // Twenty counts values, not calls: position, dimensions and scale give two each, rotation and
  // alpha one each, the loop eight, and the closing position and dimensions four.
  check(state, UE2Control_setPosition(h, 10 + k, 12));
  check(state, UE2Control_setDimensions(h, 50, 30 + k));
  check(state, UE2Control_setScale(h, 100, 100 - k));
  check(state, UE2Control_setRotation(h, k));
  check(state, UE2Control_setAlpha(h, 200 + k));
  // Properties 7 and 8 get 0, 48 to 58 get 255 - k, and 59 and 60 get k; with k = 1 that is 0, 254
  // and 1.
  for (uint32_t n : {7u, 8u, 48u, 56u, 57u, 58u, 59u, 60u})
    check(state, UE2Control_setProperty(h, n, n < 48 ? 0 : n < 59 ? 255 - k : k));
  check(state, UE2Control_setPosition(h, 10 + k, 14));
  check(state, UE2Control_setDimensions(h, 52, 30 + k));
}

void BM_TwentyThroughOneCache(benchmark::State &state) {
  Scene s;
  int32_t k = 0;
  for (auto _ : state) {
    // Begin and end must bracket the calls on the same handle; both are inside the timed loop, so
    // the cache's own cost is counted.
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
// Global because the callbacks are given no user data and the lambda can capture nothing; deliver
// sets it for one benchmark at a time.
Delivery *delivery = nullptr;

void onMouse(uintptr_t, uintptr_t, uintptr_t, uintptr_t, void *) {
  // Equality makes the signal fire once a round, on the 10,000th call; with fewer calls the
  // producer would stay in its wait.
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
    // A posted command belongs to the processor; one that could not be posted is still owned here
    // and is destroyed.
    if (c == nullptr || CommandProcessor_post(Component_slot(delivery->scene->ctx)->ue2Event, &c) != 0) {
      Command_destroy(c);
      delivery->count++;
    }
  }
  Pal_Thread_semaphoreWait(&delivery->done);
}

template <void (*Work)(void *)>
void deliver(benchmark::State &state, bool handler) {
  if (KeldaTest_startSoftThreads() != 0) {
    state.SkipWithError("no soft threads");
    return;
  }
  Scene s;
  Delivery d = {&s, nullptr, {}, 0};
  // Set before events start, since the callbacks and the work functions all reach their state
  // through it.
  delivery = &d;
  Pal_Thread_semaphoreInit(s.ctx, &d.done, 0, 1);
  UE2Bench_startEvents(s);
  if (handler) {
    UE2Bench_runOn(
        [](void *) {
          UE2Error *e = UE2Control_setOnMouseHandler(&delivery->scene->handle, onMouse, nullptr, 0x4);
          UE2Error_destroy(e);
          delivery->events = delivery->scene->handle.eventObject;
        },
        nullptr, s.ctx);
    // An error raised before the loop makes it run no rounds, so mouseEvents never reads a null
    // event object.
    if (d.events == nullptr) state.SkipWithError("no event object");
  }
  for (auto _ : state) UE2Bench_runOn(Work, nullptr, s.ctx);
  state.SetItemsProcessed(state.iterations() * Events);
  // Events stop before the semaphore is destroyed and delivery cleared, because a late callback
  // would use both.
  UE2Bench_stopEvents(s, 0);
  Pal_Thread_semaphoreDestroy(&d.done);
  delivery = nullptr;
}

void BM_MouseEventsThroughUE2Event(benchmark::State &state) { deliver<mouseEvents>(state, true); }
// Real time, because the work happens on other threads and the calling thread's CPU time would
// miss it.
BENCHMARK(BM_MouseEventsThroughUE2Event)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RawCommandsOnItsProcessor(benchmark::State &state) { deliver<rawCommands>(state, false); }
BENCHMARK(BM_RawCommandsOnItsProcessor)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
