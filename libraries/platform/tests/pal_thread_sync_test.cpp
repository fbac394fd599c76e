/*
 * Checks the exact order in which engine threads run as mutexes, semaphores, shutdowns and
 * unblocks pass control between them. Thread bodies are lambdas without captures, so they reach
 * the engine and the locks through file-level variables and write their progress to the shared
 * events log. A test spawns threads and calls enter, which comes back even while some of them
 * still wait. It then compares the log, and may signal from outside and enter again to let the
 * rest go on.
 */
#include <gtest/gtest.h>

#include "libraries/platform/tests/soft_thread_harness.h"
#include "libraries/platform/thread/pal_thread.h"

namespace {

SoftThreads_Log events;
Kelda_Context *engine;
Pal_Thread_Mutex m1, m2;
Pal_Thread_Semaphore sem, go;
Pal_Thread *threads[4];

class SoftThreadSync : public SoftThreads {
 protected:
  void SetUp() override {
    SoftThreads::SetUp();
    // Empties the log, which outlives the tests.
    events.n = 0;
    engine = ctx;
    Pal_Thread_mutexInit(ctx, &m1);
    Pal_Thread_mutexInit(ctx, &m2);
    // The high maximum lets several signals add up here, while go holds one unit at most.
    Pal_Thread_semaphoreInit(ctx, &sem, 0, 100);
    Pal_Thread_semaphoreInit(ctx, &go, 0, 1);
  }
};

unsigned myPriority() { return Pal_Thread_getPriority(Pal_Thread_self(engine)); }

Pal_Thread *spawnDetached(unsigned priority, void (*fn)(void *), void *data = nullptr) {
  Pal_Thread *t = nullptr;
  // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
  // void.
  EXPECT_EQ(Pal_Thread_create(engine, &t, priority, fn, data, "t", 0), 0);
  Pal_Thread_detach(t);
  return t;
}

/* ---- priority inheritance ------------------------------------------------------------- */

TEST_F(SoftThreadSync, AnOwnerRunsAtItsWaitersPriorityUntilItUnlocks) {
  Pal_Thread_detach(spawn(1, [](void *) {
    Pal_Thread_doMutexLock(&m1);
    spawnDetached(5, [](void *) {
      Pal_Thread_doMutexLock(&m1);
      events.add(20);
      Pal_Thread_doMutexUnlock(&m1);
    });
    Pal_Thread_yield(engine); // q runs and waits for m1
    // The owner was spawned at 1 and logs the 5 lent by q. Then q logs 20 inside the unlock call,
    // and the owner is back at 1 when that call returns.
    events.add((int)myPriority());
    Pal_Thread_doMutexUnlock(&m1); // q takes over at once
    events.add((int)myPriority());
  }, nullptr));
  ASSERT_FALSE(enter());
  EXPECT_EQ(events.all(), std::vector<int>({5, 20, 1}));
}

TEST_F(SoftThreadSync, APriorityDropsStepByStepAsTheMutexesAreHandedOn) {
  Pal_Thread_detach(spawn(1, [](void *) {
    Pal_Thread_doMutexLock(&m1);
    Pal_Thread_doMutexLock(&m2);
    spawnDetached(3, [](void *) {
      Pal_Thread_doMutexLock(&m2);
      events.add(300);
      Pal_Thread_doMutexUnlock(&m2);
    });
    Pal_Thread_yield(engine); // r (3) waits for m2
    spawnDetached(5, [](void *) {
      Pal_Thread_doMutexLock(&m1);
      events.add(500);
      Pal_Thread_doMutexUnlock(&m1);
    });
    Pal_Thread_yield(engine); // q (5) waits for m1
    // With both mutexes contended the owner runs at the highest of 1, 3 and 5. Handing on m1
    // removes the 5 and leaves the 3 lent through m2; handing on m2 leaves its own 1. A thread
    // must therefore work out its priority again from the mutexes it still holds, not simply drop
    // to its base.
    events.add((int)myPriority());
    Pal_Thread_doMutexUnlock(&m1);
    events.add((int)myPriority());
    Pal_Thread_doMutexUnlock(&m2);
    events.add((int)myPriority());
  }, nullptr));
  ASSERT_FALSE(enter());
  EXPECT_EQ(events.all(), std::vector<int>({5, 500, 3, 300, 1}));
}

TEST_F(SoftThreadSync, InheritanceFollowsTheChainOfWaits) {
  // r holds m2; p holds m1 and waits for m2; q (7) then locks m1.
  threads[0] = spawn(1, [](void *) { // r
    Pal_Thread_doMutexLock(&m2);
    Pal_Thread_yield(engine); // p runs and waits for m2
    spawnDetached(7, [](void *) { // q
      Pal_Thread_doMutexLock(&m1);
      events.add(700);
      Pal_Thread_doMutexUnlock(&m1);
    });
    Pal_Thread_yield(engine); // q waits for m1
    // q waits for p and p waits for r, so the 7 has to travel through p to reach r, although q
    // never touches m2.
    events.add((int)myPriority());
    // Already set, because both threads are spawned before enter lets either of them run.
    events.add((int)Pal_Thread_getPriority(threads[1]));
    Pal_Thread_doMutexUnlock(&m2); // p takes over at once
    events.add((int)myPriority());
  }, nullptr);
  threads[1] = spawn(1, [](void *) { // p
    Pal_Thread_doMutexLock(&m1);
    Pal_Thread_doMutexLock(&m2);
    events.add(100);
    Pal_Thread_doMutexUnlock(&m2);
    Pal_Thread_doMutexUnlock(&m1); // q takes over at once
    // Both p and r finish with a 1, so the log does not tell which of them gets there first.
    events.add((int)myPriority());
  }, nullptr);
  Pal_Thread_detach(threads[0]);
  Pal_Thread_detach(threads[1]);
  ASSERT_FALSE(enter());
  EXPECT_EQ(events.all(), std::vector<int>({7, 7, 100, 700, 1, 1}));
}

TEST_F(SoftThreadSync, WaitersGetTheMutexByPriorityThenInTurn) {
  threads[0] = spawn(1, [](void *) {
    Pal_Thread_doMutexLock(&m1);
    Pal_Thread_semaphoreWait(&go);
    Pal_Thread_doMutexUnlock(&m1);
  }, nullptr);
  ASSERT_FALSE(enter()); // the owner holds m1 and waits
  // The pointer argument carries only a number that labels the waiter in the log.
  auto waiter = [](void *data) {
    Pal_Thread_doMutexLock(&m1);
    events.add((int)(intptr_t)data);
    Pal_Thread_doMutexUnlock(&m1);
  };
  // The urgent waiter arrives between two equal ones. The order 2, 1, 3 therefore rules out both
  // plain arrival order (1, 2, 3) and last-come-first-served among equals (2, 3, 1).
  spawnDetached(2, waiter, (void *)1);
  spawnDetached(3, waiter, (void *)2);
  spawnDetached(2, waiter, (void *)3);
  ASSERT_FALSE(enter());
  EXPECT_EQ(Pal_Thread_getPriority(threads[0]), 3u); // lent by its most urgent waiter
  Pal_Thread_semaphoreSignal(&go);                    // from the host side
  Pal_Thread_detach(threads[0]);
  ASSERT_FALSE(enter());
  EXPECT_EQ(events.all(), std::vector<int>({2, 1, 3}));
  // With no waiter left, the last unlock must leave the mutex without an owner.
  EXPECT_EQ(m1.owner, nullptr);
}

TEST_F(SoftThreadSync, RaisingAThreadAboveTheRunningOneSwitchesToIt) {
  Pal_Thread_detach(spawn(2, [](void *) {
    Pal_Thread *low = spawnDetached(1, [](void *) { events.add(1); });
    events.add(0);
    // The raised thread runs to its end inside this call, so its 1 lands between 0 and 2. It is
    // detached, and low is not used again.
    Pal_Thread_setPriority(low, 5);
    events.add(2);
    Pal_Thread *self = Pal_Thread_self(engine);
    Pal_Thread_setPriority(self, 1); // lowering itself does not yield
    // This 1 is the thread's own new priority, unlike the earlier 1, which is the mark of the
    // raised thread.
    events.add((int)myPriority());
  }, nullptr));
  ASSERT_FALSE(enter());
  EXPECT_EQ(events.all(), std::vector<int>({0, 1, 2, 1}));
}

/* ---- semaphores ------------------------------------------------------------------------- */

TEST_F(SoftThreadSync, SignalsBeyondTheMaximumAreLost) {
  Pal_Thread_Semaphore s1;
  Pal_Thread_semaphoreInit(ctx, &s1, 0, 1);
  Pal_Thread_semaphoreSignal(&s1);
  // The count already stands at its maximum of 1, so this signal adds nothing and one wait brings
  // the count back to 0.
  Pal_Thread_semaphoreSignal(&s1);
  unsigned value = 99;
  Pal_Thread_semaphoreValue(&s1, &value);
  EXPECT_EQ(value, 1u);
  Pal_Thread_semaphoreWait(&s1); // a unit that is there is taken on the host side too
  Pal_Thread_semaphoreValue(&s1, &value);
  EXPECT_EQ(value, 0u);

  Pal_Thread_Semaphore unbound; // no scheduler: every operation does nothing
  Pal_Thread_semaphoreInit(nullptr, &unbound, 0, 5);
  Pal_Thread_semaphoreSignal(&unbound);
  Pal_Thread_semaphoreWait(&unbound);
  EXPECT_EQ(Pal_Thread_semaphoreWaitInterruptible(&unbound), 0);
  EXPECT_EQ(unbound.count, 0u);
}

TEST_F(SoftThreadSync, ASignalSwitchesAtOnceOnlyToAMoreUrgentWaiter) {
  // The signaller runs at 3. Only the waiter at 5 gets in before the signal returns; an equal one
  // at 3 has to wait, just like the one at 1.
  struct Case {
    unsigned waiterPriority;
    std::vector<int> order;
  } cases[] = {
      {5, {1, 2, 3}}, // the waiter runs before the signal returns
      {3, {1, 3, 2}},
      {1, {1, 3, 2}},
  };
  for (const Case &c : cases) {
    // The rounds share one semaphore. Each signal is used up by that round's waiter, so every
    // round starts again from a count of 0.
    events.n = 0;
    spawnDetached(c.waiterPriority, [](void *) {
      Pal_Thread_semaphoreWait(&sem);
      events.add(2);
    });
    ASSERT_FALSE(enter()); // the waiter waits
    spawnDetached(3, [](void *) {
      events.add(1);
      Pal_Thread_semaphoreSignal(&sem);
      events.add(3);
    });
    ASSERT_FALSE(enter());
    EXPECT_EQ(events.all(), c.order) << "waiter priority " << c.waiterPriority;
  }
}

TEST_F(SoftThreadSync, ShutdownReleasesTheInterruptibleWaiterAheadOfMoreUrgentOnes) {
  auto plain = [](void *data) {
    Pal_Thread_semaphoreWait(&sem);
    events.add((int)(intptr_t)data);
  };
  // Both of these are more urgent than the thread to be shut down and also arrive before it, so
  // releasing the head of the queue would wake the wrong one.
  spawnDetached(5, plain, (void *)5);
  spawnDetached(5, plain, (void *)6);
  Pal_Thread *low = spawnDetached(1, [](void *) {
    events.add(Pal_Thread_semaphoreWaitInterruptible(&sem));
  });
  ASSERT_FALSE(enter());
  Pal_Thread_shutdown(low);
  ASSERT_FALSE(enter());
  EXPECT_EQ(events.all(), std::vector<int>({51}));
  // The wait ended with 51 and took no unit, so the count is neither raised nor lowered.
  EXPECT_EQ(sem.count, 0u);
  ASSERT_NE(sem.waiters, nullptr); // the others still wait
  // A second entry shows that both plain waiters are still queued. The two signals then release
  // them in order of arrival, 5 before 6.
  EXPECT_NE(sem.waiters->queueNext, nullptr);
  Pal_Thread_semaphoreSignal(&sem);
  Pal_Thread_semaphoreSignal(&sem);
  ASSERT_FALSE(enter());
  EXPECT_EQ(events.all(), std::vector<int>({51, 5, 6}));
}

TEST_F(SoftThreadSync, ShutdownCutsInterruptibleWaitsShortWith51) {
  threads[0] = spawn(1, [](void *) {
    // Logs 0, as nothing has been requested yet. The request then stays in force: the block it
    // interrupts, the test, the next block and the semaphore wait all give 51, until the cancel
    // brings the test back to 0.
    events.add(Pal_Thread_testShutdown(engine));
    events.add(Pal_Thread_block(engine)); // waits until the shutdown
    events.add(Pal_Thread_testShutdown(engine));
    events.add(Pal_Thread_block(engine)); // refused at once
    events.add(Pal_Thread_semaphoreWaitInterruptible(&sem));
    Pal_Thread_cancelShutdown(engine);
    events.add(Pal_Thread_testShutdown(engine));
  }, nullptr);
  ASSERT_FALSE(enter());
  // Only the first test has been logged, because the thread is held in its first block.
  EXPECT_EQ(events.all(), std::vector<int>({0}));
  EXPECT_NE(threads[0]->flags & Pal_Thread_Flag_Interruptible, 0u);
  Pal_Thread_shutdown(threads[0]);
  Pal_Thread_shutdown(threads[0]); // a second request changes nothing
  Pal_Thread_shutdown(nullptr);
  Pal_Thread_detach(threads[0]);
  ASSERT_FALSE(enter());
  EXPECT_EQ(events.all(), std::vector<int>({0, 51, 51, 51, 51, 0}));
}

TEST_F(SoftThreadSync, ShutdownOfAReleasedWaiterGivesItsUnitBack) {
  threads[0] = spawn(1, [](void *) {
    events.add(Pal_Thread_semaphoreWaitInterruptible(&sem));
  }, nullptr);
  ASSERT_FALSE(enter());
  // The unit already belongs to the waiter at this point, though its wait has not returned. The
  // shutdown makes that wait report 51, so the unit must go back to the count, or the signal would
  // be lost.
  Pal_Thread_semaphoreSignal(&sem); // released, not run yet
  Pal_Thread_shutdown(threads[0]);
  Pal_Thread_detach(threads[0]);
  ASSERT_FALSE(enter());
  EXPECT_EQ(events.all(), std::vector<int>({51}));
  EXPECT_EQ(sem.count, 1u);
}

bool kickerArmed;
void signallingKicker(Kelda_Context *kctx, uint32_t ms) {
  (void)kctx, (void)ms;
  if (!kickerArmed) return;
  // Cleared before the signal, so that one arming gives one signal and a call made during it does
  // nothing.
  kickerArmed = false;
  Pal_Thread_semaphoreSignal(&sem);
}

TEST_F(SoftThreadSync, ASignalFromTheWaitersOwnYieldEndsItsWait) {
  // A timer fired by the clock read of the waiter's own yield signals the
  // semaphore it has just started to wait on: it does not wait at all.
  core->kickerFn = signallingKicker;
  Pal_Thread_detach(spawn(1, [](void *) {
    // Armed right before the wait, so that no earlier clock read uses up the signal.
    kickerArmed = true;
    Pal_Thread_semaphoreWait(&sem);
    events.add(1);
    // The 0 shows that the wait consumed the unit, and the 1 after it that the thread is no longer
    // queued on the semaphore.
    events.add((int)sem.count);
    events.add(sem.waiters == nullptr);
  }, nullptr));
  ASSERT_FALSE(enter());
  core->kickerFn = nullptr;
  EXPECT_EQ(events.all(), std::vector<int>({1, 0, 1}));
}

TEST_F(SoftThreadSync, UnblocksMadeBeforeABlockCollapseIntoOne) {
  threads[0] = spawn(1, [](void *) {
    events.add(Pal_Thread_block(engine));
    events.add(Pal_Thread_block(engine));
  }, nullptr);
  // These come before the thread has run at all. They are remembered as a single pending unblock
  // and not counted, so the first block returns at once and the second needs the later call.
  Pal_Thread_unblock(threads[0]);
  Pal_Thread_unblock(threads[0]);
  ASSERT_FALSE(enter());
  EXPECT_EQ(events.all(), std::vector<int>({0})); // the second block waits
  Pal_Thread_unblock(threads[0]);
  Pal_Thread_detach(threads[0]);
  ASSERT_FALSE(enter());
  EXPECT_EQ(events.all(), std::vector<int>({0, 0}));
}

} // namespace
