/*
 * Checks that an abort ends the stay in the engine and leaves no host task behind, wherever it is
 * raised. The parameterised test spawns threads whose bodies must abort, enters the engine, then
 * inspects the abort flag, the host records and the task count. Thread bodies share the file-level
 * variables with the test, which sets them up before it spawns anything. Two further tests cover
 * an abort raised outside the engine's threads and the jump primitive itself.
 */
#include <gtest/gtest.h>

#include "libraries/platform/runtime/pal_abort.h"
#include "libraries/platform/tests/soft_thread_harness.h"
#include "libraries/platform/thread/pal_thread.h"

namespace {

Kelda_Context *engine;
Pal_Thread_Mutex m1, m2;
Pal_Thread_Semaphore sem;
Pal_Thread *marked;
// Counts steps that follow an aborting call, so it must stay 0.
int reachedAfterAbort;

void relock(void *) {
  Pal_Thread_doMutexLock(&m1);
  // Must precede the second lock, from which this thread does not return.
  marked = Pal_Thread_self(engine);
  Pal_Thread_doMutexLock(&m1);
  reachedAfterAbort++;
}

// p: m1 then m2; q: m2 then m1. q closes the cycle.
void cycleP(void *) {
  Pal_Thread_doMutexLock(&m1);
  // Gives q its turn to take m2 first. Without this yield p could lock both mutexes and no cycle
  // would form.
  Pal_Thread_yield(engine);
  Pal_Thread_doMutexLock(&m2);
  reachedAfterAbort++;
}

void cycleQ(void *) {
  Pal_Thread_doMutexLock(&m2);
  marked = Pal_Thread_self(engine);
  Pal_Thread_yield(engine);
  Pal_Thread_doMutexLock(&m1);
  reachedAfterAbort++;
}

void waitWhileBlocked(void *) {
  Pal_Thread_blockReschedules(engine, 1);
  // The semaphore starts at 0, so the wait would need a switch to another thread, which is
  // blocked.
  Pal_Thread_semaphoreWait(&sem);
  reachedAfterAbort++;
}

void lockWhileBlocked(void *) {
  Pal_Thread_blockReschedules(engine, 1);
  // Nobody holds m1 in this case, so the abort comes from locking at all in this state and not
  // from contention.
  Pal_Thread_doMutexLock(&m1);
  reachedAfterAbort++;
}

void explicitAbort(void *) {
  Pal_abort();
}

// Never returns, so only the abort can end its backing task.
void bystander(void *) {
  for (;;) Pal_Thread_yield(engine);
}

struct AbortCase {
  const char *name;
  void (*first)(void *);
  void (*second)(void *);
  bool marksWait; // the aborting thread shows the mutex it waits for
};

const AbortCase abortCases[] = {
    {"relock", relock, nullptr, true},
    {"cycle", cycleP, cycleQ, true},
    {"semaphore wait with reschedules blocked", waitWhileBlocked, nullptr, false},
    {"mutex lock with reschedules blocked", lockWhileBlocked, nullptr, false},
    {"Pal_abort", explicitAbort, nullptr, false},
};

class SoftThreadAbort : public SoftThreads, public ::testing::WithParamInterface<AbortCase> {};

TEST_P(SoftThreadAbort, ReturnsToTheEntryPointWithNoBackingThreadLeft) {
  const AbortCase &c = GetParam();
  engine = ctx;
  marked = nullptr;
  reachedAfterAbort = 0;
  Pal_Thread_mutexInit(ctx, &m1);
  Pal_Thread_mutexInit(ctx, &m2);
  Pal_Thread_semaphoreInit(ctx, &sem, 0, 1);
  spawn(1, c.first, nullptr);
  if (c.second != nullptr) spawn(1, c.second, nullptr);
  spawn(0, bystander, nullptr); // parked in a switch when the abort comes
  spawn(9, [](void *) {}, nullptr); // ended, never joined
  // The first body, the bystander and the empty thread make 3, and the cycle case adds a fourth.
  // The tasks are expected before the engine is entered.
  const int withThreads = tasksBefore + 3 + (c.second != nullptr);
  EXPECT_EQ(KeldaTest_taskCountReaching(withThreads), withThreads);

  EXPECT_TRUE(enter());
  EXPECT_EQ(core->aborted, 1);
  EXPECT_EQ(reachedAfterAbort, 0);
  EXPECT_EQ(KeldaTest_taskCountReaching(tasksBefore), tasksBefore);
  // Every host record is gone, the main record included, and nothing still
  // points at it.
  KeldaTest_HostThreads records = KeldaTest_hostThreads();
  EXPECT_EQ(records.records, 0);
  EXPECT_FALSE(records.mainSet);
  EXPECT_FALSE(records.currentSet);
  EXPECT_EQ(s->current, nullptr);
  if (c.marksWait) {
    ASSERT_NE(marked, nullptr);
    EXPECT_NE(marked->flags & Pal_Thread_Flag_WaitMutex, 0u);
    // It is m1 in both cases: relock waits for its own mutex, and q for the one p holds.
    EXPECT_EQ(marked->waitMutex, &m1);
  }
  // The bodies that block reschedules never get to allow them again, so the test does it.
  s->noReschedule = 0;
}

INSTANTIATE_TEST_SUITE_P(Aborts, SoftThreadAbort, ::testing::ValuesIn(abortCases),
                         [](const ::testing::TestParamInfo<AbortCase> &info) {
                           std::string name;
                           // Test names may not hold spaces, so only letters and digits are kept:
                           // "Pal_abort" becomes "Palabort".
                           for (const char *p = info.param.name; *p; p++)
                             if (isalnum((unsigned char)*p)) name += *p;
                           return name;
                         });

TEST_F(SoftThreads, AnAbortOnTheHostSideJumpsBackToTheEntry) {
  spawn(1, bystander, nullptr);
  int tasksWithThread = KeldaTest_taskCountReaching(tasksBefore + 1);
  EXPECT_EQ(tasksWithThread, tasksBefore + 1);
  KeldaTest_lockHost();
  // Returns 0 when the buffer is set, then a second time with 1 when Pal_abort jumps here.
  int jumped = Pal_setjmp(core->abortJump);
  if (jumped == 0) Pal_abort();
  KeldaTest_unlockHost();
  EXPECT_EQ(jumped, 1);
  EXPECT_EQ(core->aborted, 1);
  EXPECT_EQ(KeldaTest_hostThreads().records, 0);
  EXPECT_EQ(KeldaTest_taskCountReaching(tasksBefore), tasksBefore);
}

TEST(PalJump, LongjmpWithZeroReturnsOne) {
  static Pal_jmp_buf buffer;
  // Static, because a local changed after setjmp has no dependable value once longjmp returns to
  // it.
  static int calls;
  calls = 0;
  int r = Pal_setjmp(buffer);
  calls++;
  if (calls == 1) {
    EXPECT_EQ(r, 0);
    // A 0 arrives as 1, so a jump can be told from the first return. The three passes see 0, 1 and
    // 7.
    Pal_longjmp(buffer, 0);
  }
  if (calls == 2) {
    EXPECT_EQ(r, 1);
    Pal_longjmp(buffer, 7);
  }
  EXPECT_EQ(r, 7);
  EXPECT_EQ(calls, 3);
}

} // namespace
