// The GPU layer's bracket: one soft thread at a time holds it; another that
// asks for it while it is held waits for it.
#include <gtest/gtest.h>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/gpu/gpu_state.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/thread/pal_thread.h"

namespace {

struct BracketRun {
  Kelda_Context *engine = nullptr;
  Gpu_State state = {};
  bool holding = false, released = false, waiterIn = false, waiterSawRelease = false;
};

// Holds the bracket across a few yields, as a frame drawn in steps does.
void holder(void *data) {
  BracketRun *r = (BracketRun *)data;
  Gpu_lockBracket(&r->state);
  r->holding = true;
  for (int i = 0; i < 5; i++) Pal_Thread_yield(r->engine);
  r->released = true;
  Gpu_unlockBracket(&r->state);
}

// Asks for the bracket while the holder has it.
void waiter(void *data) {
  BracketRun *r = (BracketRun *)data;
  while (!r->holding) Pal_Thread_yield(r->engine);
  Gpu_lockBracket(&r->state);
  r->waiterIn = true;
  r->waiterSawRelease = r->released;
  Gpu_unlockBracket(&r->state);
}

TEST(GpuBracket, ASecondThreadWaitsForTheBracketInsteadOfFailing) {
  ASSERT_EQ(KeldaTest_startSoftThreads(), 0);
  BracketRun r;
  r.engine = KeldaTest_context();
  ASSERT_EQ(Pal_Thread_mutexInit(r.engine, &r.state.mutex), 0);
  Pal_Thread *a = nullptr, *b = nullptr;
  ASSERT_EQ(Pal_Thread_create(r.engine, &a, 2, holder, &r, "bracket-holder", 0), 0);
  ASSERT_EQ(Pal_Thread_create(r.engine, &b, 2, waiter, &r, "bracket-waiter", 0), 0);
  Pal_Thread_detach(a);
  Pal_Thread_detach(b);
  KeldaTest_runSchedulerToIdle();
  EXPECT_TRUE(r.released);
  EXPECT_TRUE(r.waiterIn);
  EXPECT_TRUE(r.waiterSawRelease); // it got in only after the holder left
  EXPECT_EQ(r.state.bracketOpen, 0);
  Pal_Thread_doMutexDestroy(&r.state.mutex);
}

} // namespace
