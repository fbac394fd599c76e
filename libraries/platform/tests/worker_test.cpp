#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/tests/engine_fixture.h"
#include "libraries/platform/thread/pal_thread_model.h"

namespace {

std::vector<long> log_;
Pal_Thread_Semaphore gate;

// Records +n when it starts, waits on the gate, then records -n.
void blocking(void *data) {
  log_.push_back((long)data);
  Pal_Thread_semaphoreWait(&gate);
  log_.push_back(-(long)data);
}

void quick(void *data) { log_.push_back((long)data); }
void cleaned(void *data) { log_.push_back(1000 + (long)data); }

class Workers : public EngineThreads {
protected:
  void SetUp() override {
    EngineThreads::SetUp();
    log_.clear();
    startWorkers();
    run([this] { Pal_Thread_semaphoreInit(ctx, &gate, 0, 100); });
  }
  Worker *submit(int jobClass, Worker_Fn fn, long n, unsigned stack = 0, Worker_Fn cleanup = nullptr) {
    Worker *w = nullptr;
    EXPECT_EQ(Worker_createInternal(ctx, &w, jobClass, fn, (void *)n, cleanup, stack, "job"), 0);
    return w;
  }
  void release(int n) {
    for (int i = 0; i < n; i++) Pal_Thread_semaphoreSignal(&gate);
  }
};

TEST_F(Workers, LowerClassesLeaveTheLastIdleWorkersToUrgentOnes) {
  std::vector<Worker *> jobs;
  // Five class-0 jobs take five workers; three stay idle.
  run([&] {
    for (long n = 1; n <= 5; n++) jobs.push_back(submit(0, blocking, n));
    // With three idle, a sixth class-0 job still starts and leaves two.
    jobs.push_back(submit(0, blocking, 6));
    jobs.push_back(submit(0, blocking, 7)); // two idle: queued
    jobs.push_back(submit(1, blocking, 8)); // class 1 needs two: starts
    jobs.push_back(submit(1, blocking, 9)); // one idle: queued
    // Class 2 takes the last (a big one, which only a job needing it may take).
    jobs.push_back(submit(2, blocking, 10, 0x4800));
  });
  std::vector<long> started(log_);
  std::sort(started.begin(), started.end());
  EXPECT_EQ(started, (std::vector<long>{1, 2, 3, 4, 5, 6, 8, 10}));
  // Two workers come free: the first alone leaves one idle, which class 1
  // may not take; with the second, job 9 starts. Job 7 still waits.
  log_.clear();
  run([&] { release(2); }, 0);
  EXPECT_EQ(log_.size(), 3u);
  EXPECT_EQ(log_.back(), 9);
  run([&] {
    release(20);
    for (Worker *w : jobs) Worker_join(w);
  });
  EXPECT_EQ(std::count(log_.begin(), log_.end(), 7), 1);
}

TEST_F(Workers, TheLastIdleBigWorkerIsKeptForAJobThatNeedsIt) {
  Worker *mid[4];
  Worker *big = nullptr;
  run([&] {
    // Three 16 KiB jobs take both 16 KiB workers and one of the two big ones.
    for (long n = 0; n < 3; n++) mid[n] = submit(1, blocking, n + 1, 0x4000);
    mid[3] = submit(1, blocking, 4, 0x4000); // would take the last big worker: waits
    big = submit(1, quick, 5, 0x4800);       // runs there instead
  });
  std::vector<long> started(log_);
  std::sort(started.begin(), started.end());
  EXPECT_EQ(started, (std::vector<long>{1, 2, 3, 5}));
  run([&] {
    release(4);
    for (Worker *w : mid) Worker_join(w);
    Worker_join(big);
  });
  EXPECT_EQ(std::count(log_.begin(), log_.end(), 4), 1);
}

TEST_F(Workers, ABigStackJobWaitsForABigWorkerAndAnOversizedOneIsRefused) {
  run([&] {
    Worker *big[4];
    for (long n = 0; n < 4; n++) big[n] = submit(2, blocking, n + 1, 0x4000);
    Worker *waiting = submit(2, quick, 5, 0x4000); // small workers are idle
    Pal_Thread_yield(ctx);
    EXPECT_EQ(std::count(log_.begin(), log_.end(), 5), 0);
    Worker *w = (Worker *)1;
    EXPECT_EQ(Worker_createInternal(ctx, &w, 2, quick, nullptr, nullptr, 0x4801, "big"),
              Worker_Error_StackTooLarge);
    EXPECT_EQ(w, nullptr);
    release(4);
    for (Worker *b : big) Worker_join(b);
    Worker_join(waiting);
    EXPECT_EQ(std::count(log_.begin(), log_.end(), 5), 1);
  });
}

TEST_F(Workers, JoiningAQueuedJobCleansItUpWithoutRunningIt) {
  run([&] {
    Worker *busy[8];
    for (long n = 0; n < 8; n++) busy[n] = submit(2, blocking, n + 1);
    Worker *queued = submit(2, quick, 50, 0, cleaned);
    Worker_join(queued);
    EXPECT_EQ(std::count(log_.begin(), log_.end(), 1050), 1);
    EXPECT_EQ(std::count(log_.begin(), log_.end(), 50), 0);
    Worker *cancelled = submit(2, quick, 60, 0, cleaned);
    Worker_shutdown(cancelled);
    EXPECT_EQ(std::count(log_.begin(), log_.end(), 1060), 1);
    Worker_join(cancelled);
    EXPECT_EQ(std::count(log_.begin(), log_.end(), 1060), 1);
    release(8);
    for (Worker *b : busy) Worker_join(b);
  });
}

int shutdownSeen;
Kelda_Context *engine;
Pal_Thread_Semaphore started;

void polling(void *) {
  Pal_Thread_semaphoreSignal(&started);
  while (Pal_Thread_testShutdown(engine) == 0) Pal_Thread_yield(engine);
  shutdownSeen++;
}

TEST_F(Workers, ShutdownOfARunningJobStopsOnlyThatJob) {
  shutdownSeen = 0;
  engine = ctx;
  run([&] {
    Pal_Thread_semaphoreInit(ctx, &started, 0, 1);
    Worker *w = submit(2, polling, 0);
    Pal_Thread_semaphoreWait(&started);
    Worker_shutdown(w);
    Worker_join(w);
    EXPECT_EQ(shutdownSeen, 1);
    // The worker serves the next job normally.
    Worker *next = submit(2, quick, 7);
    Worker_join(next);
    EXPECT_EQ(log_, (std::vector<long>{7}));
  });
}

TEST_F(Workers, DetachAfterTheEndFreesAtOnce) {
  Worker *w = nullptr;
  run([&] { w = submit(2, quick, 3); });
  EXPECT_EQ(log_, (std::vector<long>{3}));
  run([&] {
    Worker_detach(w);
    Worker_detach(submit(2, quick, 4));
  });
  EXPECT_EQ(log_, (std::vector<long>{3, 4}));
}

TEST_F(Workers, AWorkersThreadIsMadeForItsFirstJobAndKept) {
  run([&] {
    int before = ctx->scheduler->threadCount; // the pool made none
    Worker *a = submit(2, blocking, 1), *b = submit(2, blocking, 2);
    EXPECT_EQ(ctx->scheduler->threadCount, before + 2);
    release(2);
    Worker_join(a);
    Worker_join(b);
    // Both idle again: the next jobs run on them, and a third worker is
    // made only for a third job at once.
    Worker_join(submit(2, quick, 3));
    EXPECT_EQ(ctx->scheduler->threadCount, before + 2);
    Worker *c[3];
    for (long n = 0; n < 3; n++) c[n] = submit(2, blocking, 10 + n);
    EXPECT_EQ(ctx->scheduler->threadCount, before + 3);
    release(3);
    for (Worker *w : c) Worker_join(w);
  });
  std::vector<long> ended(log_);
  std::sort(ended.begin(), ended.end());
  EXPECT_EQ(ended, (std::vector<long>{-12, -11, -10, -2, -1, 1, 2, 3, 10, 11, 12}));
}

TEST_F(Workers, ReferencesAndShutdownThroughTheCallbacks) {
  run([&] {
    Pal_Thread_Pool *pool = ctx->workerPool;
    ASSERT_EQ(Worker_initialise(ctx), 0); // a second reference, no new threads
    EXPECT_EQ(ctx->workerPool, pool);
    Worker_finalise(ctx);
    EXPECT_EQ(ctx->workerPool, pool);
    ShutdownCallbacks_run(ctx); // stops and joins the workers
    Worker *w = (Worker *)1;
    EXPECT_EQ(Worker_createInternal(ctx, &w, 2, quick, nullptr, nullptr, 0, "late"),
              Worker_Error_Stopping);
    EXPECT_EQ(w, nullptr);
  });
}

} // namespace

namespace {

Kelda_Context *failing;

int bringUpPool(void *) {
  int r = Worker_initialise(failing);
  if (r == 0) Worker_finalise(failing);
  ShutdownCallbacks_flush(failing);
  Pal_Thread_yield(failing); // frees the records of the joined threads
  return r;
}

TEST_F(EngineThreads, WorkerPoolCreationSurvivesEveryAllocationFailure) {
  failing = ctx;
  expectEveryFailureClean(bringUpPool, 9); // the pool and eight names
  EXPECT_EQ(ctx->workerPool, nullptr);
}

int ranJobs;
void counted(void *) { ranJobs++; }

// The pool, then two jobs at once: the second makes a second worker's
// thread. A job whose worker cannot be made is refused and freed.
int firstJobs(void *) {
  int r = Worker_initialise(failing);
  Worker *jobs[2] = {nullptr, nullptr};
  for (int i = 0; r == 0 && i < 2; i++) {
    int made = Worker_createInternal(failing, &jobs[i], 2, counted, nullptr, nullptr, 0, "job");
    if (made != 0) {
      EXPECT_EQ(jobs[i], nullptr);
      r = made;
    }
  }
  for (Worker *w : jobs) Worker_join(w);
  if (failing->workerPool != nullptr) Worker_finalise(failing);
  ShutdownCallbacks_flush(failing);
  Pal_Thread_yield(failing);
  return r;
}

TEST_F(EngineThreads, AJobWhoseWorkerCannotBeMadeIsRefusedCleanly) {
  failing = ctx;
  ranJobs = 0;
  expectEveryFailureClean(firstJobs, 14); // the pool, the names, two jobs, two threads
  EXPECT_EQ(ctx->workerPool, nullptr);
  EXPECT_GT(ranJobs, 0);
}

} // namespace
