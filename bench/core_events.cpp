// The engine core's event path: internal events from the host's side
// (OsHooks_eventSend) to a product handler on the core thread, and custom
// events posted from a soft thread, beside the soft-thread hand-over they
// are built on (two threads yielding to each other). Also reports the host
// memory held by an idle engine started with the test product.
#include <benchmark/benchmark.h>
#include <pthread.h>

#include "tests/test_product.h"
#include "apps/tablet-alien/src/alien_context.h"
#include "apps/tablet-alien/src/alien_thread.h"
#include "libraries/core/os_hooks.h"
#include "libraries/core/quarel_api.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/platform/thread/pal_thread_alien.h"

namespace {

long handled;

int countHandler(Quarel_Context *, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) {
  handled++;
  return 0;
}

void coreThread(void *data) {
  Quarel_Context *core = (Quarel_Context *)data;
  OsHooks_processEvents(core->keldaContext);
}

int benchProduct(Quarel_Context *core, void *) {
  OsHooks_Handlers table = {};
  table.setActiveRectangle = countHandler;
  table.shutdownPermission = [](Quarel_Context *, intptr_t, intptr_t, intptr_t, intptr_t,
                                intptr_t) { return 1; };
  OsHooks_registerHandlers(core, &table);
  Pal_Thread *t;
  if (Pal_Thread_create(core->keldaContext, &t, 4, coreThread, core, "core", 0) != 0) return 0;
  Pal_Thread_detach(t);
  return 1;
}

Quarel_Context *core;

// One engine for the whole program, started through the door.
bool engineUp() {
  if (core != nullptr) return true;
  Alien_Context *host = KeldaTest_host();
  if (AlienThread_start(host) != 0) return false;
  host->currentThread = host->mainThread;
  pthread_mutex_lock(&host->lock);
  int started = QuarelApp_start(host, nullptr, benchProduct, Quarel_ThreadModel_alienThreads(), 1);
  core = started ? host->quarelContext : nullptr;
  if (core != nullptr) {
    while (OsHooks_runScheduler(core)) {
    }
  }
  pthread_mutex_unlock(&host->lock);
  return core != nullptr;
}

void runToIdle() {
  while (OsHooks_runScheduler(core)) {
  }
}

void BM_InternalEventToHandler(benchmark::State &state) {
  if (!engineUp()) {
    state.SkipWithError("the engine could not start");
    return;
  }
  Alien_Context *host = KeldaTest_host();
  const long batch = 40; // fits the 48-slot queue
  handled = 0;
  pthread_mutex_lock(&host->lock);
  while (state.KeepRunningBatch(batch)) {
    for (long i = 0; i < batch; i++) {
      OsHooks_CoreEvent e = {};
      e.code = 28; // the active rectangle: a plain handler call
      e.core = core;
      e.data[0] = i;
      OsHooks_eventSend(&e, nullptr, 2);
    }
    runToIdle();
  }
  pthread_mutex_unlock(&host->lock);
  if (handled != (long)state.iterations()) state.SkipWithError("events were lost");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InternalEventToHandler)->UseRealTime();

long toPost;
long customRuns;

void customFn(Quarel_Context *, void *) { customRuns++; }

void poster(void *) {
  while (toPost > 0) {
    if (OsHooks_queueCustomEvent(core, customFn, nullptr, nullptr) == 0) toPost--;
  }
}

void BM_CustomEventFromSoftThread(benchmark::State &state) {
  if (!engineUp()) {
    state.SkipWithError("the engine could not start");
    return;
  }
  Alien_Context *host = KeldaTest_host();
  const long batch = 20000;
  customRuns = 0;
  pthread_mutex_lock(&host->lock);
  while (state.KeepRunningBatch(batch)) {
    toPost = batch;
    Pal_Thread *t;
    Pal_Thread_create(core->keldaContext, &t, 4, poster, nullptr, "poster", 0);
    Pal_Thread_detach(t);
    runToIdle();
  }
  pthread_mutex_unlock(&host->lock);
  if (customRuns != (long)state.iterations()) state.SkipWithError("events were lost");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CustomEventFromSoftThread)->UseRealTime();

long yieldsLeft;

void pingPong(void *) {
  while (yieldsLeft > 0) {
    yieldsLeft--;
    Pal_Thread_yield(core->keldaContext);
  }
}

// The floor: one soft-thread hand-over per item.
void BM_SoftThreadHandOver(benchmark::State &state) {
  if (!engineUp()) {
    state.SkipWithError("the engine could not start");
    return;
  }
  Alien_Context *host = KeldaTest_host();
  const long batch = 20000;
  pthread_mutex_lock(&host->lock);
  while (state.KeepRunningBatch(batch)) {
    yieldsLeft = batch;
    Pal_Thread *a, *b;
    Pal_Thread_create(core->keldaContext, &a, 4, pingPong, nullptr, "ping", 0);
    Pal_Thread_create(core->keldaContext, &b, 4, pingPong, nullptr, "pong", 0);
    Pal_Thread_detach(a);
    Pal_Thread_detach(b);
    runToIdle();
  }
  pthread_mutex_unlock(&host->lock);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SoftThreadHandOver)->UseRealTime();

// Host memory held by an engine started with the test product once it is
// idle (its engine path done), in a fresh engine of its own; the run time
// is the start-up and shut-down.
void BM_IdleEngineMemory(benchmark::State &state) {
  Alien_Context *host = KeldaTest_host();
  Quarel_Context *saved = host->quarelContext;
  if (!engineUp()) {
    state.SkipWithError("the engine could not start");
    return;
  }
  Quarel_Context *benchCore = core;
  double live = 0;
  for (auto _ : state) {
    unsigned long before = Tablet_Memory_currentAllocation();
    pthread_mutex_lock(&host->lock);
    int started = QuarelApp_start(host, nullptr, FileViewerTest_entry(),
                                  Quarel_ThreadModel_alienThreads(), 1);
    Quarel_Context *viewer = host->quarelContext;
    if (!started || viewer == benchCore) {
      pthread_mutex_unlock(&host->lock);
      state.SkipWithError("the viewer engine could not start");
      break;
    }
    while (OsHooks_runScheduler(viewer)) {
    }
    live = (double)(Tablet_Memory_currentAllocation() - before);
    QuarelApp_shutDown(viewer);
    AlienEvent_setQuarelContext(host, benchCore);
    pthread_mutex_unlock(&host->lock);
  }
  (void)saved;
  state.counters["live_bytes"] = live;
}
BENCHMARK(BM_IdleEngineMemory)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
