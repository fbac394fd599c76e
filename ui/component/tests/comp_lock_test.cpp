/*
 * Exercises the recursive component lock: when its callback pair runs, how its depth is counted,
 * how initialisation copes with failed allocations, and how a second soft thread waits for it. The
 * first fixture sets up the lock for each test and points a file-level pointer at its own log,
 * which the callbacks append to. The second fixture does the same job for soft threads, whose
 * bodies record their progress in a shared order log. Tests then compare the whole log, so a
 * missing, extra or misplaced call shows up.
 */
#include "ui/component/comp_lock.h"

#include <gtest/gtest.h>

#include <vector>

#include "libraries/platform/kelda_context.h"
#include "libraries/platform/thread/pal_rwlock.h"
#include "libraries/platform/ui_hooks.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/tests/soft_thread_harness.h"
#include "ui/component/component_slot.h"
#include "ui/component/iunknown.h"
#include "ui/component/tests/registry_fixture.h"

namespace {

// The callbacks are plain functions and cannot reach the fixture, so SetUp aims this at the
// running test's log.
std::vector<int> *seen;

// The entry tells both the event and the registration: data 1 logs 1001 on lock and 2001 on
// unlock.
void onLock(Kelda_Context *, void *data) { seen->push_back(1000 + (int)(intptr_t)data); }
void onUnlock(Kelda_Context *, void *data) { seen->push_back(2000 + (int)(intptr_t)data); }

class CompLock : public RegistryTest {
protected:
  void SetUp() override {
    RegistryTest::SetUp();
    seen = &log;
    ASSERT_EQ(Comp_initialise(ctx), 0);
  }
  void TearDown() override {
    Comp_finalise(ctx);
    EXPECT_EQ(Component_slot(ctx)->compLock, nullptr);
    RegistryTest::TearDown();
  }
  std::vector<int> log;
};

TEST_F(CompLock, CallbacksRunOnlyAtTheOutermostLevel) {
  ASSERT_EQ(Comp_registerLockCallbacks(ctx, onLock, onUnlock, (void *)1), 0);
  // A second pair is refused with 1 even though its data differs; no 1002 turns up in the log
  // below.
  EXPECT_EQ(Comp_registerLockCallbacks(ctx, onLock, onUnlock, (void *)2), 1);
  Comp_lock(ctx);
  Comp_lock(ctx);
  Comp_unlock(ctx);
  EXPECT_EQ(log, (std::vector<int>{1001}));
  Comp_unlock(ctx);
  EXPECT_EQ(log, (std::vector<int>{1001, 2001}));
  EXPECT_EQ(Component_slot(ctx)->compLock->depth, 0);
  Comp_deregisterLockCallbacks(ctx, onLock, onUnlock, (void *)1);
}

TEST_F(CompLock, WithoutAPairNoCallbackRunsAndDepthStaysZero) {
  Comp_lock(ctx);
  Comp_lock(ctx);
  // The depth counts levels for the callbacks, so it stays 0 here although the mutex is held
  // twice.
  EXPECT_EQ(Component_slot(ctx)->compLock->depth, 0);
  Comp_unlock(ctx);
  Comp_unlock(ctx);
  EXPECT_TRUE(log.empty());
}

TEST_F(CompLock, RegisteringWhileHeldStartsCountingAfresh) {
  Comp_lock(ctx);
  ASSERT_EQ(Comp_registerLockCallbacks(ctx, onLock, onUnlock, nullptr), 0);
  Comp_unlock(ctx); // no burst was opened: nothing to close
  EXPECT_TRUE(log.empty());
  Comp_lock(ctx);
  EXPECT_EQ(log, (std::vector<int>{1000}));
  // Deregistering with other data changes nothing; with the same data the
  // open burst closes at once.
  Comp_deregisterLockCallbacks(ctx, onLock, onUnlock, (void *)5);
  EXPECT_EQ(log.size(), 1u);
  Comp_deregisterLockCallbacks(ctx, onLock, onUnlock, nullptr);
  EXPECT_EQ(log, (std::vector<int>{1000, 2000}));
  // Gives back the mutex level that is still held; the pair is gone, so no second 2000 is logged.
  Comp_unlock(ctx);
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(CompLock, AContextWithoutTheRecordIsNotLocked) {
  // Kept so that the record can be put back before TearDown, which finalises it.
  Comp *saved = Component_slot(ctx)->compLock;
  Component_slot(ctx)->compLock = nullptr;
  Comp_lock(ctx);
  Comp_unlock(ctx);
  Comp_lock(nullptr);
  Comp_unlock(nullptr);
  Comp_finalise(ctx);
  Component_slot(ctx)->compLock = saved;
  EXPECT_EQ(Comp_initialise(nullptr), 8);
}

TEST_F(CompLock, InitialisationSurvivesEveryAllocationFailure) {
  // SetUp has already made the record; dropping it lets each round count the allocations of a
  // fresh initialisation.
  Comp_finalise(ctx);
  for (unsigned long n = 1; n <= 8; n++) {
    Pal_Mem_Test_failAllocation(n, 1);
    int rc = Comp_initialise(ctx);
    bool failed = Pal_Mem_Test_failuresInjected() != 0;
    Pal_Mem_Test_disarm();
    if (failed) {
      EXPECT_EQ(rc, 1) << n;
      EXPECT_EQ(Component_slot(ctx)->compLock, nullptr);
    } else {
      EXPECT_EQ(rc, 0);
      Comp_finalise(ctx);
    }
  }
  ASSERT_EQ(Comp_initialise(ctx), 0);
}

/* ---- between soft threads ---- */

SoftThreads_Log order;
Kelda_Context *engine;

class CompLockThreads : public SoftThreads {
protected:
  void SetUp() override {
    SoftThreads::SetUp();
    order.n = 0;
    engine = ctx;
    // This fixture does not derive from RegistryTest, so it makes the method table registry itself
    // and takes it down after the lock.
    ASSERT_EQ(VTableManager_initialise(ctx), 0);
    ASSERT_EQ(Comp_initialise(ctx), 0);
  }
  void TearDown() override {
    Comp_finalise(ctx);
    VTableManager_finalise(ctx);
    SoftThreads::TearDown();
  }
};

TEST_F(CompLockThreads, AnotherThreadWaitsUntilTheOutermostUnlock) {
  // Thread bodies are captureless lambdas, hence the globals for the context and the log.
  Pal_Thread_detach(spawn(1, [](void *) {
    Comp_lock(engine);
    Comp_lock(engine);
    Pal_Thread *t = nullptr;
    Pal_Thread_create(engine, &t, 5, [](void *) {
      Comp_lock(engine);
      order.add(2);
      Comp_unlock(engine);
    }, nullptr, "other", 0);
    Pal_Thread_detach(t);
    Pal_Thread_yield(engine); // the other thread waits for the lock
    order.add(1);
    Comp_unlock(engine);
    order.add(1); // still held once: the other thread still waits
    // The expected order has 2 before 3: the waiting thread gets its turn before this one goes on.
    Comp_unlock(engine);
    order.add(3);
  }, nullptr));
  ASSERT_FALSE(enter());
  EXPECT_EQ(order.all(), (std::vector<int>{1, 1, 2, 3}));
}

} // namespace

namespace {

// A nested event loop leaves every level its thread holds and takes them
// all again afterwards; a thread that holds none leaves none.
TEST_F(CompLock, UnlockAllLeavesEveryLevelAndRelockTakesThemAgain) {
  EXPECT_EQ(Comp_unlockAll(ctx), 0);
  for (int i = 0; i < 3; i++) Comp_lock(ctx);
  // Asks the mutex itself, because compLock->depth would stay 0 without a registered pair.
  EXPECT_EQ(RecursiveMutex_heldDepth(Component_slot(ctx)->compLock->mutex), 3);
  EXPECT_EQ(ctx->compLockHooks->unlockAll(ctx), 3);
  EXPECT_EQ(RecursiveMutex_heldDepth(Component_slot(ctx)->compLock->mutex), 0);
  ctx->compLockHooks->relock(ctx, 3);
  EXPECT_EQ(RecursiveMutex_heldDepth(Component_slot(ctx)->compLock->mutex), 3);
  for (int i = 0; i < 3; i++) Comp_unlock(ctx);
  EXPECT_EQ(RecursiveMutex_heldDepth(Component_slot(ctx)->compLock->mutex), 0);
}

} // namespace
