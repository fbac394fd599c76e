// Application handler calls through the UE2 command thread
// (UE2Event_queue6: a call record, an owner reference, the handler lock and
// a typed call) beside plain commands posted to an engine command processor,
// 100,000 of each per iteration, from a soft thread to the end of the queue.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "libraries/platform/event/command_processor.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/thread/pal_thread.h"
#include "ui/component/iunknown.h"
#include "ui/component/ue2/ue2_event.h"

namespace {

// Both benchmarks run a whole life of their queue on a soft thread in each iteration: set up,
// 100,000 calls, drain, tear down. Every call adds 2 to ran, so a complete round leaves 200,000
// and any other total marks the run as failed. The producers must drain their queue before
// returning, as ran is compared straight afterwards.
const int Calls = 100000;
long ran;

// Adds the first and last arguments, queued as 1 and 1, so the total also shows that both ends of
// the argument list arrived.
void handler6(uintptr_t a, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t f, void *) {
  ran += (long)(a + f);
}

int plain(void *data, void *) {
  ran += (long)(intptr_t)data;
  return 0;
}

void fillOwner(void *table) { IUnknownBaseClass_fillMethods((IUnknown_Methods *)table); }

void queueHandlers(void *) {
  UE2Event_initialise(engine);
  IUnknownBaseClass *owner =
      IUnknownBaseClass_new(engine, sizeof(IUnknownBaseClass), 0x10F0400, 3, fillOwner, nullptr);
  UE2Event_SyncData sync;
  UE2Event_SyncData_initialise(engine, &sync);
  UE2Event_Fn handler = (UE2Event_Fn)handler6;
  void *user = nullptr;
  for (int i = 0; i < Calls; i++) {
    UE2Event_queue6(engine, owner, nullptr, &handler, 1, 0, 0, 0, 0, 1, &sync, &user);
    // Gives other threads a turn after every 256 calls, 390 times a round; postCommands does the
    // same, keeping the two comparable.
    if ((i & 255) == 255) Pal_Thread_yield(engine);
  }
  // Must come before the finalise and the owner's release, so that the queued calls have run while
  // both still exist.
  UE2Event_queueWaitEmpty(engine);
  UE2Event_finalise(engine);
  IUnknown_release(owner);
}

void postCommands(void *) {
  CommandProcessor_Options options;
  CommandProcessor_Options_initialise(&options);
  options.stackSize = 8192;
  options.priority = 3;
  CommandProcessor *p = nullptr;
  // Returning here leaves ran at 0, which the caller reports as lost commands.
  if (CommandProcessor_create(engine, &options, "plain", &p) != 0) return;
  CommandProcessor_start(p);
  for (int i = 0; i < Calls; i++) {
    // The number 2 travels in the data pointer itself, so there is nothing to allocate or free for
    // it.
    Command *c = Command_create(plain, nullptr, (void *)(intptr_t)2, "plain");
    if (CommandProcessor_post(p, &c) != 0) Command_destroy(c);
    if ((i & 255) == 255) Pal_Thread_yield(engine);
  }
  CommandProcessor_freeze(p, 0);
  CommandProcessor_wait(p);
  CommandProcessor_destroy(p);
}

void BM_UE2EventQueue6(benchmark::State &state) {
  // The method tables are set up once, outside the timing, before queueHandlers creates its owner
  // object; the matching finalise follows the loop.
  if (!engineUp() || VTableManager_initialise(engine) != 0) {
    state.SkipWithError("the engine could not start");
    return;
  }
  for (auto _ : state) {
    ran = 0;
    onSoftThread(queueHandlers, nullptr);
    if (ran != 2L * Calls) state.SkipWithError("calls were lost");
  }
  VTableManager_finalise(engine);
  state.SetItemsProcessed(state.iterations() * Calls);
}
BENCHMARK(BM_UE2EventQueue6)->Unit(benchmark::kMillisecond);

void BM_CommandProcessorPost(benchmark::State &state) {
  if (!engineUp()) {
    state.SkipWithError("the engine could not start");
    return;
  }
  for (auto _ : state) {
    ran = 0;
    onSoftThread(postCommands, nullptr);
    if (ran != 2L * Calls) state.SkipWithError("commands were lost");
  }
  state.SetItemsProcessed(state.iterations() * Calls);
}
BENCHMARK(BM_CommandProcessorPost)->Unit(benchmark::kMillisecond);

} // namespace
