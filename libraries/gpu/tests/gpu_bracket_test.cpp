// Frames and upload batches from two soft threads: a thread that opens a
// bracket while another thread's bracket is open waits until it closes and
// then has the layer to itself; one thread's own brackets never nest.
#include "libraries/gpu/gpu_slot.h"
#include "libraries/gpu/gpu_state.h"
#include "libraries/platform/tests/soft_thread_harness.h"
#include "libraries/platform/thread/pal_thread.h"

namespace {

SoftThreads_Log events;
Kelda_Context *engine;
Gpu_State *gpu;
int ownedBySecond; // whether the second thread held the bracket when it got in

class GpuBrackets : public SoftThreads {
 protected:
  void SetUp() override {
    SoftThreads::SetUp();
    // The layer's mutex belongs to the scheduler that is up now.
    ASSERT_EQ(Gpu_initialise(ctx), 0);
    engine = ctx;
    gpu = Gpu_slot(ctx)->gpu;
    events.n = 0;
    ownedBySecond = 0;
  }
  void TearDown() override {
    Gpu_finalise(ctx);
    SoftThreads::TearDown();
  }
};

TEST_F(GpuBrackets, ABracketOpenedWhileAnotherThreadsIsOpenWaitsForItToClose) {
  // Both kinds of bracket, in both orders.
  struct Case {
    bool frameFirst, frameSecond;
  };
  static Case current;
  for (Case c : {Case{false, true}, Case{true, false}, Case{false, false}}) {
    SCOPED_TRACE(testing::Message() << c.frameFirst << c.frameSecond);
    current = c;
    events.n = 0;
    ownedBySecond = 0;
    Pal_Thread *t = nullptr;
    ASSERT_EQ(Pal_Thread_create(engine, &t, 1, [](void *) {
      if (current.frameFirst) Gpu_beginRendering();
      else Gpu_beginTextureUpdate();
      events.add(1);
      Pal_Thread *other = nullptr;
      Pal_Thread_create(engine, &other, 5, [](void *) {
        events.add(2);
        if (current.frameSecond) Gpu_beginRendering(); // waits for the first bracket
        else Gpu_beginTextureUpdate();
        ownedBySecond = gpu->bracketOpen && gpu->bracketOwner == Pal_Thread_self(engine);
        events.add(4);
        if (current.frameSecond) Gpu_endRendering();
        else Gpu_endTextureUpdate();
      }, nullptr, "second", 0);
      Pal_Thread_detach(other);
      Pal_Thread_yield(engine); // the second thread runs and waits
      events.add(3);
      if (current.frameFirst) Gpu_endRendering(); // it takes over at once
      else Gpu_endTextureUpdate();
      events.add(5);
    }, nullptr, "first", 0), 0);
    Pal_Thread_detach(t);
    ASSERT_FALSE(enter()) << "the engine aborted";
    EXPECT_EQ(events.all(), std::vector<int>({1, 2, 3, 4, 5}));
    EXPECT_EQ(ownedBySecond, 1);
    EXPECT_EQ(gpu->bracketOpen, 0);
    EXPECT_EQ(gpu->mutex.owner, nullptr);
  }
}

TEST_F(GpuBrackets, AThreadOpeningABracketInsideItsOwnStopsTheEngine) {
  Pal_Thread *t = nullptr;
  ASSERT_EQ(Pal_Thread_create(engine, &t, 1, [](void *) {
    Gpu_beginTextureUpdate();
    events.add(1);
    Gpu_beginRendering(); // never granted
    events.add(2);
  }, nullptr, "nesting", 0), 0);
  Pal_Thread_detach(t);
  EXPECT_TRUE(enter());
  EXPECT_EQ(events.all(), std::vector<int>({1}));
  // The abandoned bracket is let go so that the layer can stop.
  gpu->bracketOpen = 0;
  gpu->bracketOwner = nullptr;
  gpu->mutex.owner = nullptr;
}

} // namespace
