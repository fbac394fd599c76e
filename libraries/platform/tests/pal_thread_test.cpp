#include "libraries/platform/thread/pal_thread.h"

#include <atomic>
#include <string>

#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/tests/soft_thread_harness.h"

namespace {

SoftThreads_Log events;
Kelda_Context *engine;

void setUpGlobals(Kelda_Context *ctx) {
  events.n = 0;
  engine = ctx;
}

/* ---- one thread at a time over many switches ------------------------------------ */

constexpr int kStressThreads = 12;
constexpr int kStressIterations = 500;

struct Stress {
  std::atomic<int> running;
  int overlaps;
  int switches;
  intptr_t lastRunner;
  Pal_Thread_Mutex m;
  int shared;
  int finished;
  Pal_Thread *workers[kStressThreads];
  int joinResults[kStressThreads];
} stress;

// A stretch of code between two yield points: it must run alone.
void stretch(intptr_t id) {
  if (stress.running.fetch_add(1) != 0) stress.overlaps++;
  if (stress.lastRunner != id) {
    stress.switches++;
    stress.lastRunner = id;
  }
  static volatile int sink;
  for (int spin = 0; spin < 50; spin++) sink = sink + spin;
  stress.running.fetch_sub(1);
}

void stressWorker(void *data) {
  intptr_t id = (intptr_t)data;
  for (int i = 0; i < kStressIterations; i++) {
    stretch(id);
    switch ((i + id) % 3) {
      case 0:
        Pal_Thread_yield(engine);
        break;
      case 1:
        Pal_Thread_allowYield(engine);
        break;
      default: {
        Pal_Thread_doMutexLock(&stress.m);
        stretch(id);
        int v = stress.shared;
        Pal_Thread_yield(engine); // others run, and queue on the mutex
        stretch(id);
        stress.shared = v + 1;
        Pal_Thread_doMutexUnlock(&stress.m);
        break;
      }
    }
  }
  stretch(id);
  stress.finished++;
}

void stressCoordinator(void *data) {
  (void)data;
  for (intptr_t i = 0; i < kStressThreads; i++) {
    Pal_Thread_create(engine, &stress.workers[i], 1 + (unsigned)(i % 4), stressWorker, (void *)i,
                      "worker", 0);
  }
  for (int i = 0; i < kStressThreads; i++) stress.joinResults[i] = Pal_Thread_join(stress.workers[i]);
}

TEST_F(SoftThreads, NoTwoSoftThreadsEverRunAtOnce) {
  setUpGlobals(ctx);
  stress.running = 0;
  stress.overlaps = stress.switches = stress.shared = stress.finished = 0;
  stress.lastRunner = -1;
  Pal_Thread_mutexInit(ctx, &stress.m);
  Pal_Thread *coordinator = spawn(0, stressCoordinator, nullptr, "coordinator");
  Pal_Thread_detach(coordinator);

  ASSERT_FALSE(enter());
  EXPECT_EQ(stress.overlaps, 0);
  EXPECT_EQ(stress.finished, kStressThreads);
  EXPECT_GT(stress.switches, 5000);
  // A read-modify-write around a yield inside the mutex loses no update.
  int locked = 0;
  for (int id = 0; id < kStressThreads; id++)
    for (int i = 0; i < kStressIterations; i++) locked += (i + id) % 3 == 2;
  EXPECT_EQ(stress.shared, locked);
  for (int i = 0; i < kStressThreads; i++) EXPECT_EQ(stress.joinResults[i], 0);
  EXPECT_EQ(Pal_Thread_threadsExist(s), 0);
  EXPECT_EQ(s->runnableCount, 0);
  KeldaTest_HostThreads records = KeldaTest_hostThreads();
  EXPECT_TRUE(records.mainFirst); // every backing thread is gone
  EXPECT_EQ(records.records, 1);
}

/* ---- creation, names, host side -------------------------------------------------- */

void noop(void *data) { (void)data; }

TEST_F(SoftThreads, HostSideQueriesAndSettings) {
  EXPECT_EQ(Pal_Thread_self(ctx), nullptr);
  EXPECT_EQ(Pal_Thread_self(nullptr), nullptr);
  EXPECT_STREQ(Pal_Thread_getName(nullptr), "Not in scheduler");
  EXPECT_EQ(Pal_Thread_context(nullptr), ctx);
  EXPECT_EQ(Pal_Thread_isInScheduler(ctx), 0);
  EXPECT_EQ(Pal_Thread_getFreeStackSize(ctx, nullptr), 0UL);
  EXPECT_EQ(Pal_Thread_runScheduler(core), 0); // nothing queued: no switch
  EXPECT_EQ(Pal_Thread_threadsExist(nullptr), 0);
  EXPECT_EQ(Pal_Thread_runnableThreads(nullptr), 0);

  EXPECT_EQ(s->slice, 200);
  EXPECT_EQ(s->threadSlice, 50);
  EXPECT_EQ(s->switchBudgetReload, 20000);
  Pal_Thread_setSlice(core, -1);
  EXPECT_EQ(Pal_Thread_getSlice(core), 200);
  Pal_Thread_setSlice(core, 40);
  EXPECT_EQ(Pal_Thread_getSlice(core), 40);
  EXPECT_EQ(s->threadSlice, 40);
  EXPECT_EQ(s->switchBudgetReload, 4000);
  Pal_Thread_setSlice(core, 100); // a longer run keeps the thread slice
  EXPECT_EQ(s->threadSlice, 40);
  EXPECT_EQ(Pal_Thread_getSlice(nullptr), 0);

  EXPECT_EQ(Pal_Thread_enteringCriticalSection(ctx), 0);
  EXPECT_EQ(Pal_Thread_enteringCriticalSection(ctx), 1);
  EXPECT_EQ(Pal_Thread_inCriticalSection(ctx), 1);
  Pal_Thread_leavingCriticalSection(ctx);
  Pal_Thread_leavingCriticalSection(ctx);
  EXPECT_EQ(Pal_Thread_inCriticalSection(ctx), 0);

  // The host side's per-thread semaphore lives in the engine context.
  Pal_Thread_Semaphore *hostSem = Pal_Thread_Common_getCondVarSem(ctx);
  ASSERT_NE(hostSem, nullptr);
  EXPECT_EQ(hostSem->maximum, 1u);
  EXPECT_EQ(hostSem->scheduler, s);
}

TEST_F(SoftThreads, CreateChecksItsArguments) {
  Pal_Thread *t = (Pal_Thread *)&t;
  EXPECT_EQ(Pal_Thread_create(nullptr, &t, 1, noop, nullptr, "x", 0), 16);
  EXPECT_EQ(Pal_Thread_create(ctx, nullptr, 1, noop, nullptr, "x", 0), 16);
  EXPECT_EQ(Pal_Thread_create(ctx, &t, 1, nullptr, nullptr, "x", 0), 16);
  EXPECT_EQ(t, (Pal_Thread *)&t); // untouched when the call is refused outright
  EXPECT_EQ(Pal_Thread_threadsExist(s), 0);
}

Pal_ThreadModel savedModel;
int startThreadCalls;
Pal_Thread *startedCurrent;
bool startedBeforeBody;

void *failingCreate(Pal_Thread_Scheduler *sch, Pal_Thread *t, unsigned long stack) {
  (void)sch, (void)t, (void)stack;
  return nullptr;
}

TEST_F(SoftThreads, AThreadWithoutHostThreadLeavesNothingBehind) {
  savedModel = s->model;
  s->model.createThread = failingCreate;
  size_t before = Pal_Mem_Test_allocatedBytes();
  Pal_Thread *t = (Pal_Thread *)&t;
  EXPECT_EQ(Pal_Thread_create(ctx, &t, 1, noop, nullptr, "x", 0), 1);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
  EXPECT_EQ(Pal_Thread_threadsExist(s), 0);
  EXPECT_EQ(s->runQueue, nullptr);
  s->model = savedModel;
}

// Creates a thread and lets it run and be freed.
int createAndRun(void *data) {
  (void)data;
  Pal_Thread *t = nullptr;
  int err = Pal_Thread_create(KeldaTest_context(), &t, 1, noop, nullptr, "x", 0);
  if (err != 0) return t == nullptr ? err : -1;
  Pal_Thread_detach(t);
  KeldaTest_lockHost();
  while (Pal_Thread_runScheduler(KeldaTest_core())) {
  }
  KeldaTest_unlockHost();
  return 0;
}

// Brings up a second scheduler on the same core and takes it down again.
int bringUpScheduler(void *data) {
  (void)data;
  Quarel_Context *core = KeldaTest_core();
  Pal_Thread_Scheduler *running = core->scheduler;
  core->scheduler = core->keldaContext->scheduler = nullptr;
  int err = Pal_Thread_initialiseSoftThreads(core, Quarel_ThreadModel_alienThreads());
  if (err == 0) {
    Pal_Thread_finaliseSoftThreads(core);
  } else if (core->scheduler != nullptr || core->keldaContext->scheduler != nullptr) {
    err = -1; // a failure must leave no scheduler behind
  }
  core->scheduler = core->keldaContext->scheduler = running;
  return err;
}

TEST_F(SoftThreads, EveryAllocationFailureIsCleanInCreationAndSetUp) {
  Pal_Mem_Test_Report report;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(createAndRun, nullptr, 0, &report), 0)
      << "allocation " << report.failedAt << " fault " << report.fault << " result "
      << report.result;
  EXPECT_EQ(report.allocations, 2u); // the record and its per-thread data
  EXPECT_EQ(Pal_Mem_Test_everyFailure(bringUpScheduler, nullptr, 0, &report), 0)
      << "allocation " << report.failedAt << " fault " << report.fault << " result "
      << report.result;
  EXPECT_EQ(report.allocations, 3u); // the scheduler and the host side's semaphore block
  EXPECT_EQ(Pal_Thread_threadsExist(s), 0);
}

void countingStart(void *thread) {
  startThreadCalls++;
  startedCurrent = engine->scheduler->current;
  startedBeforeBody = events.n == 0;
  (void)thread;
}

void *createUnstarted(Pal_Thread_Scheduler *sch, Pal_Thread *t, unsigned long stack) {
  void *handle = savedModel.createThread(sch, t, stack);
  t->flags &= ~(unsigned)Pal_Thread_Flag_Started;
  return handle;
}

void logOne(void *data) { events.add((int)(intptr_t)data); }

TEST_F(SoftThreads, TheSchedulerStartsOnlyThreadsTheModelLeftUnstarted) {
  setUpGlobals(ctx);
  savedModel = s->model;
  startThreadCalls = 0;
  s->model.startThread = countingStart;

  // The host-thread model starts its threads itself.
  Pal_Thread *t = spawn(1, logOne, (void *)1);
  EXPECT_NE(t->flags & Pal_Thread_Flag_Started, 0u);
  Pal_Thread_detach(t);
  ASSERT_FALSE(enter());
  EXPECT_EQ(startThreadCalls, 0);
  EXPECT_EQ(events.all(), std::vector<int>({1}));

  // A model that leaves the flag clear is asked once, just before the
  // thread's first switch.
  events.n = 0;
  s->model.createThread = createUnstarted;
  t = spawn(1, logOne, (void *)2);
  EXPECT_EQ(t->flags, 0u);
  Pal_Thread_detach(t);
  ASSERT_FALSE(enter());
  EXPECT_EQ(startThreadCalls, 1);
  EXPECT_EQ(startedCurrent, t);
  EXPECT_TRUE(startedBeforeBody);
  EXPECT_EQ(events.all(), std::vector<int>({2}));
  s->model = savedModel;
}

/* ---- yields ------------------------------------------------------------------------- */

struct Body {
  int id;
  int mode;
};

// Logs its id, yields as its mode says, logs its id + 100.
void yielder(void *data) {
  Body *b = (Body *)data;
  events.add(b->id);
  if (b->mode == 0) Pal_Thread_yield(engine);
  if (b->mode == 1) Pal_Thread_allowYield(engine);
  events.add(b->id + 100);
}

TEST_F(SoftThreads, AForcedYieldPassesOnlyToEqualOrHigherPriority) {
  setUpGlobals(ctx);
  Body a{1, 0}, b{2, 0}, low{3, 0};
  Pal_Thread *ta = spawn(5, yielder, &a);
  Pal_Thread *tb = spawn(5, yielder, &b);
  Pal_Thread *tl = spawn(4, yielder, &low);
  for (Pal_Thread *t : {ta, tb, tl}) Pal_Thread_detach(t);
  ASSERT_FALSE(enter());
  // Equal priorities take turns; the lower one only runs when both ended,
  // and its own yield returns at once.
  EXPECT_EQ(events.all(), std::vector<int>({1, 2, 101, 102, 3, 103}));
}

TEST_F(SoftThreads, AnAllowedYieldWithinTheThreadSliceDoesNotSwitch) {
  setUpGlobals(ctx);
  deterministicClock();
  static Body urgent{9, 2};
  auto creator = [](void *) {
    Pal_Thread *t;
    Pal_Thread_create(engine, &t, 7, yielder, &urgent, "urgent", 0);
    Pal_Thread_detach(t);
    events.add(1);
    Pal_Thread_allowYield(engine); // the creator is not preempted
    events.add(2);
    Pal_Thread_yield(engine);
    events.add(3);
  };
  Pal_Thread_detach(spawn(1, creator, nullptr));
  ASSERT_FALSE(enter());
  EXPECT_EQ(events.all(), std::vector<int>({1, 2, 9, 109, 3}));
}

// Counts its allowed yields (the one under way included) until the other
// thread has run.
struct Slicer {
  int yields;
  int yieldsWhenOtherRan[4];
  int turns;
} slicers[2];
int totalYields;
bool slicersStop;

void slicer(void *data) {
  intptr_t me = (intptr_t)data;
  Slicer &self = slicers[me], &other = slicers[1 - me];
  int seen = other.turns;
  self.turns++;
  while (!slicersStop) {
    self.yields++;
    totalYields++;
    Pal_Thread_allowYield(engine);
    if (other.turns != seen) {
      if (self.turns <= 4) self.yieldsWhenOtherRan[self.turns - 1] = self.yields;
      seen = other.turns;
      self.turns++;
      self.yields = 0;
    }
  }
}

TEST_F(SoftThreads, TheThreadSliceAndTheRunSliceFollowTheEngineClock) {
  setUpGlobals(ctx);
  deterministicClock();
  slicers[0] = slicers[1] = Slicer{};
  totalYields = 0;
  slicersStop = false;
  Pal_Thread *a = spawn(1, slicer, (void *)0);
  Pal_Thread *b = spawn(1, slicer, (void *)1);

  // Each clock read is worth 1 ms: a thread keeps the processor for 50 allowed
  // yields, and the run of 200 ms ends after 200 of them in all.
  EXPECT_EQ(runOnce(), 1); // threads are still runnable
  EXPECT_EQ(totalYields, 200);
  EXPECT_EQ(slicers[0].yieldsWhenOtherRan[0], 50);
  EXPECT_EQ(slicers[1].yieldsWhenOtherRan[0], 50);
  EXPECT_EQ(slicers[0].turns + slicers[1].turns, 4);
  EXPECT_EQ(slicers[1].yields, 50); // the run ended at the end of b's second slice

  // The tablet host's slice of 40 ms: the run ends after 40 yields, before a
  // thread slice (now also 40) could switch threads.
  Pal_Thread_setSlice(core, 40);
  EXPECT_EQ(runOnce(), 1);
  EXPECT_EQ(totalYields, 240);
  EXPECT_EQ(slicers[0].yieldsWhenOtherRan[1], 50); // a saw b's turn of the last run
  EXPECT_EQ(slicers[0].yields, 40);
  EXPECT_EQ(slicers[1].yields, 50);

  slicersStop = true;
  Pal_Thread_detach(a);
  Pal_Thread_detach(b);
  ASSERT_FALSE(enter());
}

int budgetYields;
bool budgetStop;
void budgetYielder(void *data) {
  (void)data;
  while (!budgetStop) {
    budgetYields++;
    Pal_Thread_yield(engine);
  }
}

TEST_F(SoftThreads, ARunEndsWhenItsBudgetOfReschedulesIsSpent) {
  setUpGlobals(ctx);
  deterministicClock(true); // the clock stands still: only the budget ends runs
  Pal_Thread_setSlice(core, 3);
  budgetYields = 0;
  budgetStop = false;
  Pal_Thread *a = spawn(1, budgetYielder, nullptr);
  Pal_Thread *b = spawn(1, budgetYielder, nullptr);
  EXPECT_EQ(runOnce(), 1);
  EXPECT_EQ(budgetYields, 300); // slice x 100 reschedules, the run's own first
  EXPECT_EQ(runOnce(), 1);
  EXPECT_EQ(budgetYields, 600);
  budgetStop = true;
  Pal_Thread_detach(a);
  Pal_Thread_detach(b);
  ASSERT_FALSE(enter());
}

bool spinStop;
void spinner(void *data) {
  (void)data;
  while (!spinStop) Pal_Thread_allowYield(engine);
}

TEST_F(SoftThreads, FiftyOneFullRunsSlowTheDeterministicClock) {
  setUpGlobals(ctx);
  deterministicClock();
  spinStop = false;
  Pal_Thread *t = spawn(1, spinner, nullptr);
  for (int run = 1; run <= 50; run++) ASSERT_EQ(runOnce(), 1);
  EXPECT_EQ(core->overrunRuns, 50u);
  EXPECT_EQ(core->clockShift, 0u);
  uint32_t before = DeterministicTimer_value(core);
  EXPECT_EQ(runOnce(), 1);
  EXPECT_EQ(core->overrunRuns, 0u);
  EXPECT_EQ(core->clockShift, 1u);
  EXPECT_EQ(core->clockCalls, 0u);
  EXPECT_GE(core->clockBase, before + 200); // rebased at the current value

  // Each counted read is now worth half a millisecond.
  uint32_t base = DeterministicTimer_value(core);
  EXPECT_EQ(runOnce(), 1);
  EXPECT_EQ(core->overrunRuns, 1u);
  EXPECT_GE(DeterministicTimer_value(core) - base, 200u);
  EXPECT_GE(core->clockCalls, 400u);

  // A run shorter than the slice resets the count.
  spinStop = true;
  Pal_Thread_detach(t);
  EXPECT_EQ(runOnce(), 0);
  EXPECT_EQ(core->overrunRuns, 0u);
  EXPECT_EQ(core->clockShift, 1u);
}

TEST_F(SoftThreads, YieldingToTheHostEndsTheRunAtOnce) {
  setUpGlobals(ctx);
  auto body = [](void *) {
    events.add(1);
    events.add(Pal_Thread_yieldImmediatelyToHost(engine));
    engine->core->shuttingDown = 1;
    events.add(Pal_Thread_yieldImmediatelyToHost(engine)); // refused, no yield
    engine->core->shuttingDown = 0;
    Pal_Thread_yieldToHostEnvironment(engine); // ends the run at the next yield point
    events.add(3);
    Pal_Thread_allowYield(engine);
    events.add(4);
  };
  Pal_Thread_detach(spawn(1, body, nullptr));
  EXPECT_EQ(runOnce(), 1);
  EXPECT_EQ(events.all(), std::vector<int>({1}));
  EXPECT_EQ(runOnce(), 1);
  EXPECT_EQ(events.all(), std::vector<int>({1, 1, 0, 3}));
  EXPECT_EQ(runOnce(), 0);
  EXPECT_EQ(events.all(), std::vector<int>({1, 1, 0, 3, 4}));
}

/* ---- ending, joining, detaching ------------------------------------------------------------ */

struct Probe {
  int threadsWhileRunning;
  int threadsAfterYield;
} probe;

TEST_F(SoftThreads, AnEndedThreadIsFreedOnlyOnceDetachedAndAfterTheNextReschedule) {
  setUpGlobals(ctx);
  Pal_Thread *ended = spawn(5, logOne, (void *)1);
  auto watcher = [](void *) {
    probe.threadsWhileRunning = Pal_Thread_threadsExist(engine->scheduler);
    Pal_Thread_yield(engine);
    probe.threadsAfterYield = Pal_Thread_threadsExist(engine->scheduler);
  };
  ASSERT_FALSE(enter());
  EXPECT_EQ(Pal_Thread_threadsExist(s), 1); // ended but neither joined nor detached
  EXPECT_EQ(s->finishedThreads, ended);
  EXPECT_EQ(Pal_Thread_detach(ended), 0);
  EXPECT_EQ(Pal_Thread_detach(ended), 0); // a second detach changes nothing
  EXPECT_EQ(Pal_Thread_threadsExist(s), 1);
  EXPECT_EQ(s->deadThreads, ended);
  Pal_Thread_detach(spawn(1, watcher, nullptr));
  ASSERT_FALSE(enter());
  // A new thread starts outside a reschedule: the record goes with the
  // watcher's first yield.
  EXPECT_EQ(probe.threadsWhileRunning, 2);
  EXPECT_EQ(probe.threadsAfterYield, 1);
  EXPECT_EQ(Pal_Thread_threadsExist(s), 0);
}

struct Joining {
  Pal_Thread *target;
  int results[3];
  unsigned targetPriority[2];
} joining;

TEST_F(SoftThreads, JoinWaitsLendsItsPriorityAndRefusesASecondJoiner) {
  setUpGlobals(ctx);
  auto target = [](void *) {
    events.add(1);
    Pal_Thread_yield(engine); // the joiners get to wait
    joining.targetPriority[0] = Pal_Thread_getPriority(Pal_Thread_self(engine));
    events.add(2);
  };
  auto firstJoiner = [](void *) {
    joining.results[0] = Pal_Thread_join(joining.target);
    events.add(3);
  };
  auto secondJoiner = [](void *) {
    joining.results[1] = Pal_Thread_join(joining.target);
    events.add(4);
  };
  joining.target = spawn(1, target, nullptr);
  Pal_Thread_detach(spawn(6, firstJoiner, nullptr));
  Pal_Thread_detach(spawn(6, secondJoiner, nullptr));
  ASSERT_FALSE(enter());
  EXPECT_EQ(joining.results[0], 0);
  EXPECT_EQ(joining.results[1], Pal_Thread_Error_JoinRefused);
  EXPECT_EQ(joining.targetPriority[0], 6u); // raised by its joiner until it ends
  // The joiners ran first; the target ran at 6 between them and its end.
  EXPECT_EQ(events.all(), std::vector<int>({4, 1, 2, 3}));
  EXPECT_EQ(Pal_Thread_threadsExist(s), 0);

  // A detached thread cannot be joined.
  auto late = [](void *) { joining.results[2] = Pal_Thread_join(joining.target); };
  joining.target = spawn(1, logOne, (void *)9);
  Pal_Thread_detach(joining.target);
  Pal_Thread_detach(spawn(2, late, nullptr));
  ASSERT_FALSE(enter());
  EXPECT_EQ(joining.results[2], Pal_Thread_Error_JoinRefused);
}

TEST_F(SoftThreads, ThreadsKnowTheirNameContextStackAndPerThreadData) {
  setUpGlobals(ctx);
  static Pal_Thread_Semaphore *sem;
  static unsigned long stack;
  static Kelda_Context *context;
  static const char *name;
  auto body = [](void *) {
    Pal_Thread *self = Pal_Thread_self(nullptr);
    sem = Pal_Thread_Common_getCondVarSem(engine);
    EXPECT_EQ((void *)sem, Pal_Thread_getCommonPerThreadData(self));
    stack = Pal_Thread_getFreeStackSize(engine, nullptr);
    context = Pal_Thread_context(nullptr);
    Pal_Thread_setName(self, "renamed");
    name = Pal_Thread_getName(self);
    EXPECT_EQ(Pal_Thread_isInScheduler(engine), 1);
  };
  Pal_Thread_detach(spawn(1, body, nullptr, "first"));
  ASSERT_FALSE(enter());
  ASSERT_NE(sem, nullptr);
  EXPECT_NE(sem, Pal_Thread_Common_getCondVarSem(ctx));
  EXPECT_GT(stack, 4096UL); // the room left on the host thread's real stack
  EXPECT_LT(stack, 1UL << 30);
  EXPECT_EQ(context, ctx);
  EXPECT_STREQ(name, "renamed");
}

} // namespace

namespace {

std::string dumped;
void captureDump(const char *text, void *data) {
  (void)data;
  dumped += text;
}

Pal_Thread_Mutex dumpM1, dumpM2;
Pal_Thread_Semaphore dumpGo;

TEST_F(SoftThreads, TheThreadDumpShowsStatesBlockersAndHeldMutexes) {
  setUpGlobals(ctx);
  Pal_Thread_mutexInit(ctx, &dumpM1);
  Pal_Thread_mutexInit(ctx, &dumpM2);
  Pal_Thread_semaphoreInit(ctx, &dumpGo, 0, 1);
  Pal_Thread *holder = spawn(1, [](void *) {
    Pal_Thread_doMutexLock(&dumpM1);
    Pal_Thread_doMutexLock(&dumpM2);
    Pal_Thread_semaphoreWait(&dumpGo);
    Pal_Thread_doMutexUnlock(&dumpM2);
    Pal_Thread_doMutexUnlock(&dumpM1);
  }, nullptr, "holder");
  ASSERT_FALSE(enter());
  Pal_Thread *waiter = spawn(3, [](void *) {
    Pal_Thread_doMutexLock(&dumpM1);
    Pal_Thread_doMutexUnlock(&dumpM1);
  }, nullptr, "waiter");
  ASSERT_FALSE(enter());

  dumped.clear();
  Pal_Debug_setCapture(captureDump, nullptr);
  EXPECT_EQ(Pal_Thread_showThreadInformation(), 0);
  Pal_Debug_setCapture(nullptr, nullptr);
  EXPECT_EQ(dumped.find("\n  ThreadId          Thread name cdirswlt  Blocker    Mutex Bpr Cpr "
                        "Run All Rescheduled at:\n\n"),
            0u);
  EXPECT_EQ(dumped.find("Current thread:"), std::string::npos); // the host side runs
  size_t w = dumped.find("              waiter       l ");
  size_t h = dumped.find("              holder      w  ");
  ASSERT_NE(w, std::string::npos) << dumped;
  ASSERT_NE(h, std::string::npos) << dumped;
  EXPECT_LT(w, h); // newest first
  // The holder's second mutex sits on a line of its own; the holder runs at
  // its waiter's priority; nothing is runnable, two threads exist.
  EXPECT_NE(dumped.find("\n" + std::string(50, ' '), h), std::string::npos);
  EXPECT_NE(dumped.find("   1   3   0   2 "), std::string::npos) << dumped;
  EXPECT_NE(dumped.find("   3   3   0   2 "), std::string::npos) << dumped;

  Pal_Thread_semaphoreSignal(&dumpGo);
  Pal_Thread_detach(holder);
  Pal_Thread_detach(waiter);
  ASSERT_FALSE(enter());
}

} // namespace
