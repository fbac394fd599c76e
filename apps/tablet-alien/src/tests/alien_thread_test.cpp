/*
 * Drives the host's backing threads through creation, switching, destruction and abort. The
 * fixture starts the thread service and makes the calling thread's record the current one; a test
 * then hands control to a backing thread, which runs until it switches back. Semaphores move
 * between the free pool and the thread records, so the pool's length shows whether the records
 * gave theirs back.
 */
#include "apps/tablet-alien/src/alien_thread.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "apps/tablet-alien/src/alien_context.h"
#include "apps/tablet-alien/src/tests/task_count.h"
#include "libraries/core/tests/support/test_support.h"

namespace {

// Counts the free semaphores only: one held by a thread record is off this list until that record
// is destroyed.
int poolSize(Alien_Context *ac) {
  int n = 0;
  for (SemaphorePool *p = ac->semaphores; p != nullptr; p = p->next) n++;
  return n;
}

// A backing thread that counts its turns, checks that it runs alone, and
// hands the processor back to the host side each time.
struct Worker {
  Alien_Context *ac;
  std::atomic<int> *running;
  int turns;
  int overlaps;
  pid_t tid;
  bool alarmBlocked;
};

void workerBody(void *data) {
  Worker *w = (Worker *)data;
  w->tid = (pid_t)syscall(SYS_gettid);
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  w->alarmBlocked = sigismember(&mask, SIGALRM) == 1;
  for (;;) {
    // fetch_add gives the value before the addition, so anything but 0 means another worker is
    // between its add and its subtract.
    if (w->running->fetch_add(1) != 0) w->overlaps++;
    w->turns++;
    w->running->fetch_sub(1);
    // A null target leads back to the main record. The loop has no exit, so the thread has to be
    // ended from outside, by destroy or abort, while it is parked here.
    AlienThread_switch(w->ac, nullptr);
  }
}

bool neverRan;
void mustNotRun(void *data) {
  (void)data;
  neverRan = false;
}

class AlienThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ac = KeldaTest_host();
    ASSERT_EQ(AlienThread_start(ac), 0);
    ac->currentThread = ac->mainThread;
  }
  void TearDown() override {
    AlienThread_finalise(ac);
    EXPECT_EQ(ac->semaphores, nullptr);
    EXPECT_EQ(ac->threadList, nullptr);
    ac->currentThread = nullptr;
  }
  Alien_Context *ac = nullptr;
};

// The free stack asked for below depth frames of 8 KiB each.
static __attribute__((noinline)) unsigned long roomBelowFrames(Alien_Context *ac, int depth) {
  // The sum after the recursive call keeps each frame in use, so the recursion cannot become a
  // loop that reuses one frame; it adds 0 for small depths. Depth 3 stacks four frames, 32 KiB,
  // against the 24 KiB the test asks for.
  volatile char frame[8192];
  frame[0] = (char)depth;
  if (depth == 0) return AlienThread_getFreeStack(ac);
  return roomBelowFrames(ac, depth - 1) + (unsigned long)(frame[0] - depth);
}

TEST_F(AlienThreadTest, StartFillsThePoolAndMakesTheMainRecord) {
  ASSERT_NE(ac->mainThread, nullptr);
  EXPECT_EQ(ac->threadList, ac->mainThread);
  EXPECT_TRUE(pthread_equal(ac->mainThread->wthread, pthread_self()));
  EXPECT_EQ(poolSize(ac), 31); // 32, one taken by the main record
  // The room left on this thread's stack: some, and less than a stack holds.
  unsigned long room = AlienThread_getFreeStack(ac);
  EXPECT_GT(room, 4096UL);
  EXPECT_LT(room, 1UL << 30);
  // Asked again from deeper frames: the room shrinks by at least their size.
  EXPECT_LT(roomBelowFrames(ac, 3), room - 3 * 8192);
}

TEST_F(AlienThreadTest, SwitchesRunOneThreadAtATimeOnTheirOwnHostThreads) {
  std::atomic<int> running{0};
  Worker w[4] = {};
  AlienThread *t[4];
  for (int i = 0; i < 4; i++) {
    w[i].ac = ac;
    w[i].running = &running;
    t[i] = AlienThread_create(ac, workerBody, &w[i], 0);
    ASSERT_NE(t[i], nullptr);
  }
  for (int round = 0; round < 200; round++) {
    for (int i = 0; i < 4; i++) {
      AlienThread_switch(ac, t[i]);
      ASSERT_EQ(ac->currentThread, ac->mainThread);
    }
  }
  // The ids are compared while all four workers are still parked: the system may give an ended
  // thread's id to a new one.
  pid_t self = (pid_t)syscall(SYS_gettid);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(w[i].turns, 200);
    EXPECT_EQ(w[i].overlaps, 0);
    EXPECT_NE(w[i].tid, self);
    EXPECT_TRUE(w[i].alarmBlocked);
    for (int j = 0; j < i; j++) EXPECT_NE(w[i].tid, w[j].tid);
  }
  for (int i = 0; i < 4; i++) AlienThread_destroy(ac, t[i]);
  EXPECT_EQ(poolSize(ac), 31);
}

TEST_F(AlienThreadTest, SwitchingToTheCurrentRecordContinuesAtOnce) {
  // If this waited for a wake-up the test would hang, as no backing thread has been created to
  // give it.
  AlienThread_switch(ac, ac->mainThread);
  AlienThread_switch(ac, nullptr);
  EXPECT_EQ(ac->currentThread, ac->mainThread);
}

TEST_F(AlienThreadTest, DestroyingAThreadThatNeverRanSkipsItsStartFunction) {
  neverRan = true;
  int before = TestSupport_taskCount();
  AlienThread *t = AlienThread_create(ac, mustNotRun, nullptr, 4096);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(TestSupport_taskCountReaching(before + 1), before + 1);
  AlienThread_destroy(ac, t);
  EXPECT_TRUE(neverRan);
  EXPECT_EQ(TestSupport_taskCountReaching(before), before);
  EXPECT_EQ(poolSize(ac), 31);
}

TEST_F(AlienThreadTest, ThePoolGrowsWhenMoreSemaphoresAreNeededAtOnce) {
  AlienThread *t[32];
  for (int i = 0; i < 32; i++) {
    t[i] = AlienThread_create(ac, mustNotRun, nullptr, 0);
    ASSERT_NE(t[i], nullptr);
  }
  EXPECT_EQ(poolSize(ac), 0); // the 33rd record took a fresh semaphore
  for (int i = 0; i < 32; i++) AlienThread_destroy(ac, t[i]);
  // The pool keeps its growth: the 31 it had and the fresh one make 32, and the main record's own
  // makes 33 below.
  EXPECT_EQ(poolSize(ac), 32);
  AlienThread_destroy(ac, ac->mainThread);
  EXPECT_EQ(ac->mainThread, nullptr);
  EXPECT_EQ(ac->currentThread, nullptr); // the freed record is no longer current
  EXPECT_EQ(poolSize(ac), 33);
}

TEST_F(AlienThreadTest, AbortEndsEveryBackingThreadParkedOrNeverRun) {
  std::atomic<int> running{0};
  Worker w[3] = {};
  int before = TestSupport_taskCount();
  for (int i = 0; i < 3; i++) {
    w[i].ac = ac;
    w[i].running = &running;
    AlienThread *t = AlienThread_create(ac, workerBody, &w[i], 0);
    ASSERT_NE(t, nullptr);
    if (i < 2) AlienThread_switch(ac, t); // two park in a switch, one never runs
  }
  EXPECT_EQ(TestSupport_taskCountReaching(before + 3), before + 3);
  AlienThread_abort(ac);
  EXPECT_EQ(ac->threadList, nullptr);
  EXPECT_EQ(ac->mainThread, nullptr);
  EXPECT_EQ(ac->currentThread, nullptr);
  EXPECT_EQ(TestSupport_taskCountReaching(before), before);
  // Three creations brought the pool from 31 down to 28; the abort gives back those three and the
  // main record's, 28 + 4 = 32.
  EXPECT_EQ(poolSize(ac), 32);
  EXPECT_EQ(w[2].turns, 0);
}

TEST_F(AlienThreadTest, NullArgumentsDoNothing) {
  AlienThread_destroy(nullptr, ac->mainThread);
  AlienThread_destroy(ac, nullptr);
  AlienThread_abort(nullptr);
  EXPECT_EQ(ac->threadList, ac->mainThread);
}

} // namespace
