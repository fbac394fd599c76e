// 1,000 property animations (x over a minute, far enough to move in every
// frame, so none ends while measured) made, configured and started through
// the application API (UE2PropertyAnimation_*: a handle per animation, the
// component lock taken per call, an event sink registered) beside the same
// animations made through the animation engine's kinds directly
// (createAnimation, addElement, addProperty, start under one lock per
// animation); then one Conductor frame's stepping of all of them, timed
// from the cycles' first to their last update function and scaled to one
// step of each. The ratios of the two rows of each pair are the API's cost.
// Each pair is best run in processes of its own: the first program to start
// animations pays for the engine heap's growth. Controls are stand-ins
// whose animatee keeps the x it is sent.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <atomic>
#include <chrono>
#include <list>
#include <thread>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/event/shutdown.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/thread/pal_thread.h"
#include "ui/animation/animation.h"
#include "ui/animation/animation_class.h"
#include "ui/animation/conductor.h"
#include "ui/component/comp_lock.h"
#include "ui/component/component_mgr.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/component/ue2/ue2_event.h"
#include "ui/component/ue2_error.h"
#include "ui/controls/base/animation_element.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/base/ue2_control.h"

namespace {

const int Count = 1000;
const uint32_t Duration = 60000;
const int32_t Distance = 60000000; // so that every frame moves every animation
using Clock = std::chrono::steady_clock;

Kelda_Context *ctx;
int64_t sent; // messages to every target, counted on the Conductor's thread

void runSoft(void (*fn)(void *), void *data, std::atomic<bool> *done) {
  Pal_Thread *t = nullptr;
  Pal_Thread_create(ctx, &t, 2, fn, data, "bench", 0);
  Pal_Thread_detach(t);
  while (!*done) {
    KeldaTest_runSchedulerToIdle();
    std::this_thread::yield();
  }
}

template <typename F> void onSoft(F fn) {
  struct Job {
    F *fn;
    std::atomic<bool> done{false};
  } job{&fn};
  runSoft(
      [](void *data) {
        Job *j = (Job *)data;
        (*j->fn)();
        j->done = true;
      },
      &job, &job.done);
}

// Times the Conductor's cycles that step animations, from the first before
// function to the last after function, and counts the steps in them.
struct Frames {
  std::atomic<int64_t> ns{0};
  std::atomic<int64_t> steps{0};
  Clock::time_point began;
  int64_t sentBefore = 0;
  static void before(void *data) {
    Frames *f = (Frames *)data;
    f->sentBefore = sent;
    f->began = Clock::now();
  }
  static void after(void *data) {
    Frames *f = (Frames *)data;
    int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - f->began).count();
    if (sent == f->sentBefore) return;
    f->ns += ns;
    f->steps += sent - f->sentBefore;
  }
};

// A control stand-in: an interface object whose animation facet hands out
// an animatee that keeps the last x it is sent and counts the messages.
struct Target {
  Animatee animatee;
  int32_t x;
  int32_t messages;
  static int message(Animatee *a, uint32_t word, intptr_t value, int32_t size) {
    Target *t = (Target *)a;
    t->messages++;
    sent++;
    if ((word & Animatee_PropertyMask) != Animatee_X) return (word & Animatee_Get) ? 0 : 1;
    if (word & Animatee_Get) {
      if (size != 4) return 0;
      *(int32_t *)value = t->x;
    } else {
      t->x = (int32_t)value;
    }
    return 1;
  }
  static void destroy(Animatee *) {}
};

struct Element {
  IUnknownBaseClass base;
  IAnimationElementClass *facet;
  Target *target;
};

Animatee *giveAnimatee(IUnknownBaseClass *facet, const char *) {
  return &((Element *)((IAnimationElementClass *)facet)->owner)->target->animatee;
}
IUnknownBaseClass *queryElement(IUnknownBaseClass *o, InterfaceID id) {
  Element *e = (Element *)o;
  if (id == IAnimationElementClass_ID) {
    IUnknownBaseClass_addRef(o);
    return &e->facet->base;
  }
  if (id != 0) return nullptr;
  IUnknownBaseClass_addRef(o);
  return o;
}
void fillElement(void *table) {
  IUnknownBaseClass_fillMethods((IUnknown_Methods *)table);
  ((IUnknown_Methods *)table)->queryInterface = queryElement;
}
void destroyElement(IUnknownBaseClass *o) { IUnknownBaseClass_release(&((Element *)o)->facet->base); }

IUnknownBaseClass *makeElement(Target *target) {
  Element *e = (Element *)IUnknownBaseClass_new(ctx, sizeof(Element), 0x1060100, 3, fillElement, destroyElement);
  if (e == nullptr) return nullptr;
  e->target = target;
  e->facet = IAnimationElementClass_create(ctx, &e->base, nullptr);
  if (e->facet == nullptr) {
    IUnknownBaseClass_release(&e->base);
    return nullptr;
  }
  e->facet->methods.createAnimatee = giveAnimatee;
  return &e->base;
}

uint32_t milliseconds(void *);

struct Engine {
  int state = 0;
  IComponentMgrClass *manager = nullptr;
  IAnimationEngineClass *animations = nullptr;
  UE2ClientContext *client = nullptr;
  UE2Handle app = {nullptr};
  std::list<Target> targets;
  std::vector<IUnknownBaseClass *> elements;
  std::vector<UE2Control> controls;
  Frames frames;
  Conductor_UpdateInterface update = {Frames::before, Frames::after, nullptr};
};

Engine &engineUp() {
  static Engine e;
  if (e.state != 0) return e;
  e.state = -1;
  ctx = KeldaTest_context();
  if (KeldaTest_startSoftThreads() != 0) return e;
  int err = -1;
  onSoft([&] {
    err = ctx->shutdownCallbacks == nullptr ? ShutdownCallbacks_initialise(ctx) : 0;
    if (err == 0) err = Event_initialise(ctx, &ctx->events);
    if (err == 0) err = Event_startTimer(ctx, ctx->events);
    if (err == 0) err = VTableManager_initialise(ctx);
    if (err == 0) err = UE2Event_initialise(ctx);
    if (err == 0) err = ComponentManager_create(ctx, 0, &e.manager);
    if (err == 0) err = AnimationEngine_create(ctx, &e.animations);
    if (err != 0) return;
    Comp_lock(ctx);
    if (ComponentManager_registerComponent(e.manager, &e.animations->base) != nullptr) err = 1;
    e.update.data = &e.frames;
    // The Conductor's time is this program's clock.
    if (err == 0) err = Conductor_setTimeSource(ctx, milliseconds, nullptr);
    for (int i = 0; err == 0 && i < Count; i++) {
      Target &t = e.targets.emplace_back();
      Animatee_initialise(&t.animatee, ctx, Target::message, Target::destroy);
      t.x = 0;
      IUnknownBaseClass *element = makeElement(&t);
      if (element == nullptr) err = 1;
      e.elements.push_back(element);
    }
    Comp_unlock(ctx);
    e.client = err == 0 ? UE2Client_initialise() : nullptr;
    if (e.client == nullptr || UE2Client_initialiseLocal(ctx, e.manager, e.client, nullptr, nullptr, nullptr,
                                                         nullptr) != 1)
      err = 1;
  });
  if (err != 0) {
    fprintf(stderr, "the engine's start failed: %d\n", err);
    return e;
  }
  e.app.client = e.client;
  e.controls.resize(Count);
  for (int i = 0; i < Count; i++) {
    UE2Control &c = e.controls[i];
    c = UE2Control{};
    c.clientContext = e.client;
    c.application = (UE2Application *)&e.app;
    c.refCount = 1;
    c.controlInterface = e.elements[i];
  }
  e.state = 1;
  return e;
}

/* ---- the two ways of starting ---- */

// Through the application API; false when any call failed.
bool startThroughApi(Engine &e, std::vector<UE2Animation *> &handles) {
  bool ok = true;
  handles.assign(Count, nullptr);
  for (int i = 0; i < Count && ok; i++) {
    UE2Error *err = UE2PropertyAnimation_create(&e.app, nullptr, &handles[i]);
    if (err == nullptr) err = UE2PropertyAnimation_setDuration(handles[i], Duration);
    if (err == nullptr) err = UE2PropertyAnimation_addControl(handles[i], &e.controls[i]);
    if (err == nullptr) err = UE2PropertyAnimation_addProperty(handles[i], Animatee_X, 0, Distance);
    if (err == nullptr) err = UE2PropertyAnimation_start(handles[i], nullptr, nullptr);
    ok = err == nullptr;
    UE2Error_destroy(err);
  }
  return ok;
}

void endThroughApi(std::vector<UE2Animation *> &handles) {
  for (UE2Animation *h : handles) {
    if (h == nullptr) continue;
    UE2Error_destroy(UE2Animation_stop(h));
    UE2Animation_destroy(h);
  }
  handles.clear();
}

// Through the engine's kinds; false when any call failed.
bool startThroughKinds(Engine &e, std::vector<IUnknownBaseClass *> &animations) {
  bool ok = true;
  animations.assign(Count, nullptr);
  for (int i = 0; i < Count && ok; i++) {
    Comp_lock(ctx);
    IErrorClass *err = IAnimationEngineClass_createAnimation(e.animations, IPropertyAnimationClass_ID, nullptr,
                                                             &animations[i]);
    IUnknownBaseClass *a = animations[i];
    if (err == nullptr && a != nullptr) err = IAnimation_setDuration(a, Duration);
    if (err == nullptr && a != nullptr) err = IAnimation_addElement(a, e.elements[i]);
    if (err == nullptr && a != nullptr)
      err = IPropertyAnimationClass_addProperty((IAnimationClass *)a, Animatee_X, 0, Distance);
    if (err == nullptr && a != nullptr) err = IAnimation_start(a);
    ok = err == nullptr && a != nullptr;
    IUnknown_release(err);
    Comp_unlock(ctx);
  }
  return ok;
}

void endThroughKinds(std::vector<IUnknownBaseClass *> &animations) {
  Comp_lock(ctx);
  for (IUnknownBaseClass *a : animations) {
    if (a == nullptr) continue;
    IUnknown_release(IAnimation_stop(a));
    IUnknown_release(a);
  }
  Comp_unlock(ctx);
  animations.clear();
}

void BM_StartThroughApi(benchmark::State &state) {
  Engine &e = engineUp();
  if (e.state != 1) {
    state.SkipWithError("the animation engine could not start");
    return;
  }
  for (auto _ : state) {
    std::vector<UE2Animation *> handles;
    bool ok = false;
    double seconds = 0;
    onSoft([&] {
      Clock::time_point t0 = Clock::now();
      ok = startThroughApi(e, handles);
      seconds = std::chrono::duration<double>(Clock::now() - t0).count();
      endThroughApi(handles);
    });
    if (!ok) {
      state.SkipWithError("a start failed");
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.SetItemsProcessed(state.iterations() * Count);
}
BENCHMARK(BM_StartThroughApi)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StartThroughKinds(benchmark::State &state) {
  Engine &e = engineUp();
  if (e.state != 1) {
    state.SkipWithError("the animation engine could not start");
    return;
  }
  for (auto _ : state) {
    std::vector<IUnknownBaseClass *> animations;
    bool ok = false;
    double seconds = 0;
    onSoft([&] {
      Clock::time_point t0 = Clock::now();
      ok = startThroughKinds(e, animations);
      seconds = std::chrono::duration<double>(Clock::now() - t0).count();
      endThroughKinds(animations);
    });
    if (!ok) {
      state.SkipWithError("a start failed");
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.SetItemsProcessed(state.iterations() * Count);
}
BENCHMARK(BM_StartThroughKinds)->UseManualTime()->Unit(benchmark::kMillisecond);

/* ---- one frame of all of them ---- */

// The Conductor's clock while frames are timed.
uint32_t milliseconds(void *) {
  static const Clock::time_point origin = Clock::now();
  return (uint32_t)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - origin).count();
}

// A conductee that runs once: registering it wakes the Conductor.
int32_t kick(void *, uint32_t, uint32_t) { return Conductor_Remove; }

// Lets a frame's time pass (the animations ask to be paced a frame apart)
// and wakes the Conductor until every animation has stepped once more; the
// time of the cycles that did, for exactly one step of each, in seconds.
double nextFrame(Engine &e) {
  int64_t ns0 = e.frames.ns, steps0 = e.frames.steps;
  while (e.frames.steps - steps0 < Count) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    onSoft([] {
      Comp_lock(ctx);
      Conductor_register(ctx, kick, nullptr, nullptr);
      Comp_unlock(ctx);
    });
  }
  double ns = (double)(e.frames.ns - ns0) * Count / (double)(e.frames.steps - steps0);
  return ns * 1e-9;
}

template <typename Start, typename End> void frames(benchmark::State &state, Start start, End end) {
  Engine &e = engineUp();
  if (e.state != 1) {
    state.SkipWithError("the animation engine could not start");
    return;
  }
  bool ok = false;
  onSoft([&] {
    ok = start(e);
    Comp_lock(ctx);
    if (ok) ok = Conductor_registerUpdateInterface(ctx, &e.update) == 0;
    Comp_unlock(ctx);
  });
  if (!ok) {
    state.SkipWithError("a start failed");
    onSoft([&] { end(); });
    return;
  }
  nextFrame(e); // the frame that starts them all
  for (auto _ : state) state.SetIterationTime(nextFrame(e));
  state.SetItemsProcessed(state.iterations() * Count);
  int32_t messages = 0;
  onSoft([&] {
    Comp_lock(ctx);
    messages = e.targets.front().messages;
    Conductor_deregisterUpdateInterface(ctx, &e.update);
    end();
    Comp_unlock(ctx);
  });
  state.counters["messagesEach"] = messages; // one a frame: the frames did step them
}

void BM_FrameThroughApi(benchmark::State &state) {
  std::vector<UE2Animation *> handles;
  frames(
      state, [&](Engine &e) { return startThroughApi(e, handles); },
      [&] { endThroughApi(handles); });
}
BENCHMARK(BM_FrameThroughApi)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(120);

void BM_FrameThroughKinds(benchmark::State &state) {
  std::vector<IUnknownBaseClass *> animations;
  frames(
      state, [&](Engine &e) { return startThroughKinds(e, animations); }, [&] { endThroughKinds(animations); });
}
BENCHMARK(BM_FrameThroughKinds)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(120);

} // namespace
