// A fixture over running soft threads with the engine's shutdown callbacks
// in place: run(fn) executes a lambda on a detached soft thread and runs
// the scheduler until everything is idle. Tests bring up the worker pool or
// the main event system on a soft thread and take them down the same way.
#pragma once

#include <functional>
#include <list>

#include "libraries/platform/event/event.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/event/shutdown.h"
#include "libraries/platform/tests/soft_thread_harness.h"
#include "libraries/platform/event/worker.h"

class EngineThreads : public SoftThreads {
protected:
  void SetUp() override {
    SoftThreads::SetUp();
    ASSERT_EQ(ShutdownCallbacks_initialise(ctx), 0);
  }

  void TearDown() override {
    if (!core->aborted) {
      run([this] {
        // As the engine's shutdown: stop the threads, then free.
        ShutdownCallbacks_run(ctx);
        if (ctx->events != nullptr) Event_finalise(&ctx->events);
        while (ctx->workerPool != nullptr) Worker_finalise(ctx);
        ShutdownCallbacks_finalise(ctx);
      });
    }
    SoftThreads::TearDown();
  }

  static void trampoline(void *p) {
    std::function<void()> *f = (std::function<void()> *)p;
    (*f)();
  }

  // Starts fn on a detached soft thread of the given priority.
  void start(std::function<void()> fn, unsigned priority = 2, const char *name = "test") {
    bodies.push_back(std::move(fn));
    Pal_Thread_detach(spawn(priority, trampoline, &bodies.back(), name));
  }

  // Runs fn on a soft thread and the scheduler until idle; true when the
  // engine aborted.
  bool run(std::function<void()> fn, unsigned priority = 2) {
    start(std::move(fn), priority);
    return enter();
  }

  void startEvents() {
    run([this] { ASSERT_EQ(Event_initialise(ctx, &ctx->events), 0); });
    ASSERT_NE(ctx->events, nullptr);
  }

  std::list<std::function<void()>> bodies; // kept until the test ends

  // Runs workload once per allocation failure on a soft thread; each run
  // must fail cleanly, and a clean run make at least minAllocations.
  void expectEveryFailureClean(Pal_Mem_Test_Workload workload, unsigned long minAllocations) {
    run([&] {
      Pal_Mem_Test_Report report;
      EXPECT_EQ(Pal_Mem_Test_everyFailure(workload, nullptr, 0, &report), 0)
          << "allocation " << report.failedAt << " fault " << report.fault;
      EXPECT_GE(report.allocations, minAllocations);
    });
  }

  void startWorkers() {
    run([this] { ASSERT_EQ(Worker_initialise(ctx), 0); });
    ASSERT_NE(ctx->workerPool, nullptr);
  }
};
