// A fixture that brings soft threads up the way the host does: the host
// thread service with its main record, the engine's scheduler over the
// host-thread model, and host entries that take the host mutex, set the
// abort jump point and run the scheduler.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "libraries/platform/kelda_context.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_setjmp.h"
#include "libraries/platform/thread/pal_thread_alien.h"
#include "libraries/platform/thread/pal_thread_model.h"

// A record of events, appended to by whichever soft thread runs.
struct SoftThreads_Log {
  int v[4096];
  int n;
  void add(int x) {
    if (n < 4096) v[n++] = x;
  }
  std::vector<int> all() const { return std::vector<int>(v, v + n); }
};

class SoftThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    host = KeldaTest_host();
    core = KeldaTest_core();
    ctx = KeldaTest_context();
    core->aborted = 0;
    core->lastUpTime = 0;
    core->upTimeBase = 0;
    core->kickerFn = nullptr;
    ctx->deterministicClock = 0;
    tasksBefore = KeldaTest_taskCount();
    ASSERT_EQ(KeldaTest_startHostThreads(), 0);
    ASSERT_EQ(Pal_Thread_initialiseSoftThreads(core, Quarel_ThreadModel_alienThreads()), 0);
    s = core->scheduler;
  }

  void TearDown() override {
    if (core->aborted) {
      // The engine is abandoned after an abort: release what its records hold.
      for (Pal_Thread *t = s->allThreads, *next; t != nullptr; t = next) {
        next = t->allNext;
        Pal_Mem_free(t->commonData);
        Pal_Mem_free(t);
      }
    } else {
      EXPECT_EQ(Pal_Thread_threadsExist(s), 0);
    }
    Pal_Thread_finaliseSoftThreads(core);
    EXPECT_EQ(ctx->scheduler, nullptr);
    KeldaTest_finaliseHostThreads();
    core->aborted = 0;
    ctx->deterministicClock = 0;
    EXPECT_EQ(KeldaTest_taskCountReaching(tasksBefore), tasksBefore);
  }

  // Deterministic engine time from 0: each clock read of the scheduler is
  // worth 1 ms (or nothing with frozen set).
  void deterministicClock(bool frozen = false) {
    ctx->deterministicClock = 1;
    core->clockBase = 0;
    core->clockCalls = 0;
    core->clockShift = frozen ? 32 : 0;
    core->overrunRuns = 0;
    core->lastUpTime = 0;
  }

  // One host entry: under the host mutex, with the abort jump point set,
  // runs the scheduler until it is idle or maxRuns runs have been made.
  // Returns true when the engine aborted.
  bool enter(int maxRuns = 100000) {
    KeldaTest_lockHost();
    bool aborted = false;
    if (Pal_setjmp(core->abortJump) == 0) {
      for (int i = 0; i < maxRuns && Pal_Thread_runScheduler(core); i++) {
      }
    } else {
      aborted = true;
    }
    KeldaTest_unlockHost();
    return aborted;
  }

  // Exactly one scheduler run; its result.
  int runOnce() {
    KeldaTest_lockHost();
    int r = Pal_Thread_runScheduler(core);
    KeldaTest_unlockHost();
    return r;
  }

  Pal_Thread *spawn(unsigned priority, void (*fn)(void *), void *data, const char *name = "test") {
    Pal_Thread *t = nullptr;
    EXPECT_EQ(Pal_Thread_create(ctx, &t, priority, fn, data, name, 0), 0);
    return t;
  }

  Alien_Context *host = nullptr;
  Quarel_Context *core = nullptr;
  Kelda_Context *ctx = nullptr;
  Pal_Thread_Scheduler *s = nullptr;
  int tasksBefore = 0;
};
