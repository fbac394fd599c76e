// Soft-thread switches (two threads handing the processor back and forth)
// and the uncontended mutex lock/unlock, beside the host primitives they
// are built on: a semaphore ping-pong between two host threads and an
// uncontended pthread mutex.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <semaphore.h>

#include "libraries/platform/kelda_context.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/thread/pal_thread.h"

namespace {

// Null until softThreadsUp succeeds. The thread bodies and the soft-thread benchmarks read it, so
// each of those benchmarks calls softThreadsUp before it creates a thread or a mutex.
Kelda_Context *engine;

// Google Benchmark may call a benchmark function several times while it settles the iteration
// count, so this runs again on each such call.
bool softThreadsUp() {
  if (KeldaTest_startSoftThreads() != 0) return false;
  engine = KeldaTest_context();
  return true;
}

// One count for both threads: a batch is 20000 yields in all, not 20000 from each.
long yieldsLeft;

void pingPong(void *data) {
  (void)data;
  // The count drops before the yield, so the other thread sees the lower value when it resumes,
  // and both leave the loop once it reaches zero.
  while (yieldsLeft > 0) {
    yieldsLeft--;
    Pal_Thread_yield(engine);
  }
}

void BM_SoftThreadSwitch(benchmark::State &state) {
  if (!softThreadsUp()) {
    state.SkipWithError("soft threads could not start");
    return;
  }
  const long batch = 20000;
  // Each pass counts as 20000 iterations, which spreads the cost of creating two threads over that
  // many switches.
  while (state.KeepRunningBatch(batch)) {
    yieldsLeft = batch;
    Pal_Thread *a, *b;
    Pal_Thread_create(engine, &a, 1, pingPong, nullptr, "ping", 0);
    Pal_Thread_create(engine, &b, 1, pingPong, nullptr, "pong", 0);
    // Nothing joins the threads; running the scheduler to idle is what ends the batch.
    Pal_Thread_detach(a);
    Pal_Thread_detach(b);
    KeldaTest_runSchedulerToIdle();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("switches");
}
BENCHMARK(BM_SoftThreadSwitch)->UseRealTime();

long lockPairs;
Pal_Thread_Mutex benchMutex;

void locker(void *data) {
  (void)data;
  for (long i = 0; i < lockPairs; i++) {
    Pal_Thread_doMutexLock(&benchMutex);
    Pal_Thread_doMutexUnlock(&benchMutex);
  }
}

void BM_MutexLockUnlockUncontended(benchmark::State &state) {
  if (!softThreadsUp()) {
    state.SkipWithError("soft threads could not start");
    return;
  }
  Pal_Thread_mutexInit(engine, &benchMutex);
  const long batch = 1000000;
  while (state.KeepRunningBatch(batch)) {
    // A single thread takes the lock, so it never meets a rival.
    lockPairs = batch;
    Pal_Thread *t;
    Pal_Thread_create(engine, &t, 1, locker, nullptr, "locker", 0);
    Pal_Thread_detach(t);
    KeldaTest_runSchedulerToIdle();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MutexLockUnlockUncontended)->UseRealTime();

// The host primitives underneath, for comparison.
sem_t pingSem, pongSem;
long hostRounds;

void *ponger(void *) {
  for (long i = 0; i < hostRounds; i++) {
    sem_wait(&pingSem);
    sem_post(&pongSem);
  }
  return nullptr;
}

void BM_HostSemaphorePingPong(benchmark::State &state) {
  const long batch = 20000; // switches: two per round
  sem_init(&pingSem, 0, 0);
  sem_init(&pongSem, 0, 0);
  while (state.KeepRunningBatch(batch)) {
    hostRounds = batch / 2;
    pthread_t t;
    pthread_create(&t, nullptr, ponger, nullptr);
    for (long i = 0; i < hostRounds; i++) {
      // Both semaphores start at zero, so each side blocks until the other has posted.
      sem_post(&pingSem);
      sem_wait(&pongSem);
    }
    // The join must come before the next pass rewrites hostRounds, which ponger reads.
    pthread_join(t, nullptr);
  }
  sem_destroy(&pingSem);
  sem_destroy(&pongSem);
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("switches");
}
BENCHMARK(BM_HostSemaphorePingPong)->UseRealTime();

void BM_PthreadMutexUncontended(benchmark::State &state) {
  pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
  for (auto _ : state) {
    pthread_mutex_lock(&m);
    pthread_mutex_unlock(&m);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PthreadMutexUncontended);

} // namespace
