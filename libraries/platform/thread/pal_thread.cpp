// The soft-thread scheduler: who runs, the queues, the engine time of runs
// and slices, thread creation, end, join and release, and the yield points.
//
// One soft thread runs at a time and the host side runs only while none
// does, so the scheduler and its records need no lock: only whoever runs
// changes them. How a switch moves execution is the thread model's business
// (pal_thread_model.h).
#include <limits.h>

#include "libraries/platform/kelda_context.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/platform/thread/pal_thread_model.h"

namespace {

// These three are the starting settings; Pal_Thread_setSlice can later change the values derived
// from them.
constexpr int kInitialSlice = 200;       // ms of one run
constexpr int kInitialThreadSlice = 50;  // ms between allowed switches
constexpr int kBudgetPerMs = 100;        // reschedules per run per ms of slice

bool runnable(const Pal_Thread *t) { return (t->flags & Pal_Thread_Flag_NotRunnable) == 0; }

// Signed difference of two engine times, so that comparisons survive the wrap.
int32_t timeDiff(uint32_t a, uint32_t b) { return (int32_t)(a - b); }

// For callers that have no engine context at hand, such as a thread's entry point.
Pal_Thread_Scheduler *hostScheduler(void) {
  Quarel_Context *core = AlienMemory_getQuarelContext();
  return core != nullptr ? core->scheduler : nullptr;
}

Pal_Thread_Scheduler *schedulerOf(Kelda_Context *ctx) {
  return ctx != nullptr ? ctx->scheduler : nullptr;
}

bool deterministic(Quarel_Context *core) {
  return core->keldaContext != nullptr && core->keldaContext->deterministicClock == 1;
}

// The deterministic clock: every read by the scheduler counts one call.
uint32_t deterministicTimer(Quarel_Context *core, int kick) {
  // Incomplete set-up reads as time 0 and is not counted.
  if (core == nullptr || core->keldaContext == nullptr || core->scheduler == nullptr) return 0;
  core->clockCalls++;
  return kick ? Kelda_Timer_getUpTime(core) : Kelda_Timer_getUpTimeNoKick(core);
}

// The engine time of a yield point or a run start: a kicking read, so due
// timers fire.
uint32_t engineTime(Pal_Thread_Scheduler *s) {
  Quarel_Context *core = s->core;
  if (deterministic(core)) return deterministicTimer(core, 1);
  return Kelda_Timer_getUpTime(core);
}

// Moves execution from the caller (from: its thread, or null for the host
// side) to handle. Models without host threads resume the caller here,
// through the jump buffer saved first.
void switchContext(Pal_Thread_Scheduler *s, Pal_Thread *from, void *handle) {
  // With host threads, switchThread itself is relied on to hold the caller; without them the
  // caller's place has to be saved before leaving.
  if (!s->model.hostThreads) {
    // The buffer belongs to the side being left, not to handle, because it is where a later switch
    // back will land.
    Pal_JumpBuffer *jb = s->model.getJumpBuffer(from != nullptr ? from->hostThread
                                                                : s->model.hostHandle);
    // The first return is 0 and goes on to the switch. A nonzero return means somebody has jumped
    // back here, so the function returns as if the switch had just finished.
    if (Pal_setjmp(jb->buffer) != 0) return;
  }
  s->model.switchThread(s, handle);
}

// Gives the processor to t, which must be on the run queue. It returns only when the caller is
// resumed, so the caller must have queued or parked itself beforehand.
void dispatch(Pal_Thread_Scheduler *s, Pal_Thread *from, Pal_Thread *t) {
  // Set before the switch, because a new thread finds its own record through current.
  s->current = t;
  // The running thread is on no queue; its queueNext is free for wait queues and the finished and
  // dead lists.
  Pal_Thread_unqueue(&s->runQueue, t);
  // The host thread is made at creation but started only on the first dispatch.
  if ((t->flags & Pal_Thread_Flag_Started) == 0) {
    s->model.startThread(t);
    t->flags |= Pal_Thread_Flag_Started;
  }
  switchContext(s, from, t->hostThread);
}

// Parks the caller and returns the processor to the host side.
void switchToHost(Pal_Thread_Scheduler *s, Pal_Thread *from) {
  // A null current is what marks the host side as running, so it must be in place before the host
  // resumes.
  s->current = nullptr;
  switchContext(s, from, s->model.hostHandle);
}

// Frees memory only. The host thread and the list links must already be dealt with, or never have
// been made.
void freeThreadRecord(Pal_Thread *t) {
  Pal_Thread_Common_destroyPerThreadData(t->commonData);
  Pal_Mem_free(t);
}

// A detached thread cannot release the host thread it is still running on when it ends. It is left
// on deadThreads, and a side that later passes through Pal_Thread_reschedule releases it here.
void freeDeadThreads(Pal_Thread_Scheduler *s) {
  while (s->deadThreads != nullptr) {
    Pal_Thread *t = s->deadThreads;
    // The dead list is linked through queueNext, so the head moves on before the record is freed.
    s->deadThreads = t->queueNext;
    Pal_Thread_Scheduler *owner = Pal_Thread_schedulerOf(t);
    Pal_Thread **link = &owner->allThreads;
    while (*link != nullptr && *link != t) link = &(*link)->allNext;
    if (*link == t) *link = t->allNext;
    owner->threadCount--;
    // The model still receives the record, so the host thread goes first and the record last.
    owner->model.destroyThread(owner, t);
    freeThreadRecord(t);
  }
}

} // namespace

/* ---- queues ------------------------------------------------------------------ */

void Pal_Thread_enqueue(Pal_Thread **queue, Pal_Thread *thread) {
  while (*queue != nullptr && (*queue)->priority >= thread->priority) queue = &(*queue)->queueNext;
  // The walk passes entries of equal priority, so a newcomer lands behind its equals. Adding 3 to
  // a queue of 5, 3, 1 gives 5, 3, 3, 1 with the new thread third.
  thread->queueNext = *queue;
  *queue = thread;
}

// A thread that is not on the queue leaves both the queue and the thread untouched.
void Pal_Thread_unqueue(Pal_Thread **queue, Pal_Thread *thread) {
  while (*queue != nullptr && *queue != thread) queue = &(*queue)->queueNext;
  if (*queue == thread) {
    *queue = thread->queueNext;
    // Cleared only on a match, since otherwise the link may belong to another list the thread is
    // on.
    thread->queueNext = nullptr;
  }
}

// Puts a thread in its right place after its priority has changed. Removal and reinsertion also
// place it behind others of the same priority.
void Pal_Thread_requeueThread(Pal_Thread *thread) {
  Pal_Thread_Scheduler *s = Pal_Thread_schedulerOf(thread);
  // An ended thread uses queueNext for the finished or dead list, and the running thread is on no
  // queue. Queueing either would corrupt a list or let a thread be picked wrongly.
  if ((thread->flags & Pal_Thread_Flag_Ended) != 0 || thread == s->current) return;
  Pal_Thread **queue;
  // A waiting thread is queued on the object it waits for, so its new priority has to count there
  // and not on the run queue.
  if ((thread->flags & Pal_Thread_Flag_WaitSemaphore) != 0)
    queue = &thread->waitSemaphore->waiters;
  else if ((thread->flags & Pal_Thread_Flag_WaitMutex) != 0)
    queue = &thread->waitMutex->waiters;
  else
    queue = &s->runQueue;
  Pal_Thread_unqueue(queue, thread);
  Pal_Thread_enqueue(queue, thread);
}

/* ---- choosing the next thread ------------------------------------------------------ */

void Pal_Thread_reschedule(Pal_Thread_Scheduler *s) {
  // Leaves before the dead threads are freed too, so they stay until reschedules are allowed
  // again.
  if (s->noReschedule) return;
  Pal_Thread *cur = s->current;
  if (s->switchBudget == 0) {
    // The run is over: back to the host side.
    if (cur != nullptr) {
      // runnableCount includes the running thread, so one that has blocked or ended is taken off
      // the count here, as it gives up the processor. One that can still run goes back on the
      // queue and stays counted.
      if (!runnable(cur))
        s->runnableCount--;
      else
        Pal_Thread_enqueue(&s->runQueue, cur);
      // Comes back when a later run picks this thread again.
      switchToHost(s, cur);
    }
  } else {
    // Each call costs one, even when no switch follows, so a run ends even if its time check never
    // does it. A budget of 20000 allows 20000 calls, and the next one returns to the host.
    s->switchBudget--;
    Pal_Thread *head = s->runQueue;
    if (head == nullptr) {
      // With nobody else queued, a runnable thread simply carries on; a blocked or ended one
      // leaves only the host to run.
      if (cur != nullptr && !runnable(cur)) {
        s->runnableCount--;
        switchToHost(s, cur);
      }
    } else if (cur == nullptr) {
      dispatch(s, nullptr, head);
    } else if (!runnable(cur)) {
      s->runnableCount--;
      dispatch(s, cur, head);
    } else if (head->priority >= cur->priority) {
      // Queueing the caller first puts it behind its equals, which is how they take turns. A
      // caller of priority 5 with 5, 5 queued becomes third and the first of them runs; with only
      // 3 queued it would have kept the processor.
      Pal_Thread_enqueue(&s->runQueue, cur);
      dispatch(s, cur, s->runQueue);
    }
  }
  // After a switch this line runs only once the caller has the processor back, so it clears up
  // threads that ended in the meantime.
  freeDeadThreads(s);
}

void Pal_Thread_yieldInternal(Kelda_Context *ctx, int force) {
  Pal_Thread_Scheduler *s = schedulerOf(ctx);
  if (s == nullptr || s->noReschedule) return;
  s->inScheduler = 1;
  uint32_t now = engineTime(s);
  // Once the run's time is up, a zero budget makes the reschedule below return to the host, forced
  // or not. With a run started at 1000 and a slice of 200, this happens from 1200 on.
  if (timeDiff(s->sliceEnd, now) <= 0) {
    s->switchBudget = 0;
  } else if (timeDiff(s->threadDeadline, now) > 0 && !force) {
    // An unforced yield before the deadline costs only a clock read. With a deadline of 1050, a
    // call at 1049 returns here and one at 1050 reschedules.
    s->inScheduler = 0;
    return;
  }
  // The deadline is shared by all threads, so it is renewed before the switch to give whoever runs
  // next a full thread slice.
  s->threadDeadline = now + (uint32_t)s->threadSlice;
  Pal_Thread_reschedule(s);
  s->inScheduler = 0;
}

// The body of every soft thread. It takes no argument and relies on dispatch having set current to
// the new thread.
void Pal_Thread_run(void) {
  Pal_Thread_Scheduler *s = hostScheduler();
  Pal_Thread *t = s->current;
  // The dispatching side set this flag and has not returned yet, so the new thread clears it
  // before running engine code.
  s->inScheduler = 0;
  t->function(t->data);

  // Set before the exit mutex is released, so that a joiner or a later detach sees the thread as
  // ended.
  t->flags |= Pal_Thread_Flag_Ended | Pal_Thread_Flag_Shutdown;
  // A detached thread can be freed as soon as it is off the processor; any other waits on
  // finishedThreads until it is joined or detached.
  Pal_Thread **list = (t->flags & Pal_Thread_Flag_Detached) != 0 ? &s->deadThreads
                                                                  : &s->finishedThreads;
  t->queueNext = *list;
  *list = t;
  // Must follow the listing above, because the joiner's detach looks for the thread on
  // finishedThreads.
  Pal_Thread_doMutexUnlock(&t->exitMutex); // hands it to the joiner, if any
  s->inScheduler = 1;
  Pal_Thread_reschedule(s); // an ended thread is never queued again
}

/* ---- set-up and tear-down ---------------------------------------------------------- */

int Pal_Thread_initialiseSoftThreads(Quarel_Context *core, Pal_ThreadModel_Initialiser modelInitialise) {
  if (core == nullptr || core->keldaContext == nullptr || modelInitialise == nullptr) return 1;
  Pal_Thread_Scheduler *s = (Pal_Thread_Scheduler *)Pal_Mem_calloc(1, sizeof *s);
  if (s == nullptr) return Error_OutOfMemory;
  s->core = core;
  s->criticalDepth = 0;
  s->slice = kInitialSlice;
  s->threadSlice = kInitialThreadSlice;
  // Gives 200 * 100 = 20000 reschedules per run.
  s->switchBudgetReload = kInitialSlice * kBudgetPerMs;
  core->clockBase = 0;
  core->clockCalls = 0;
  core->clockShift = 0;
  core->overrunRuns = 0;
  // Both pointers are set before modelInitialise, which is given only the core and has to reach
  // the scheduler through it.
  core->scheduler = s;
  core->keldaContext->scheduler = s;
  modelInitialise(core);
  if (Pal_Thread_Common_initialise(core->keldaContext) != 0) {
    // Undoes the set-up and clears both pointers, so that later calls find no scheduler.
    if (s->model.finalise != nullptr) s->model.finalise(s);
    Pal_Mem_free(s);
    core->scheduler = nullptr;
    core->keldaContext->scheduler = nullptr;
    return 1;
  }
  return 0;
}

// A second call does nothing, because the core's scheduler pointer is cleared at the end.
void Pal_Thread_finaliseSoftThreads(Quarel_Context *core) {
  if (core == nullptr || core->scheduler == nullptr) return;
  Pal_Thread_Scheduler *s = core->scheduler;
  if (core->keldaContext != nullptr) Pal_Thread_Common_finalise(core->keldaContext);
  if (s->model.finalise != nullptr) s->model.finalise(s);
  // Freed only after the model's own finalise has run, which may still need it.
  Pal_Mem_free(s->modelData);
  Pal_Mem_free(s);
  core->scheduler = nullptr;
  if (core->keldaContext != nullptr) core->keldaContext->scheduler = nullptr;
}

int Pal_Thread_initialise(void) { return 0; }
void Pal_Thread_finalise(void) {}
int Pal_Thread_initialiseTLS(void) { return 0; }
void Pal_Thread_profileStart(void) {}
void Pal_Thread_profileStop(void) {}

/* ---- threads -------------------------------------------------------------------------- */

int Pal_Thread_create(Kelda_Context *ctx, Pal_Thread **out, unsigned priority,
                      void (*function)(void *), void *data, const char *name,
                      unsigned stackSize) {
  if (ctx == nullptr || out == nullptr || function == nullptr) return 16;
  *out = nullptr;
  Pal_Thread_Scheduler *s = ctx->scheduler;
  if (s == nullptr) return 1;
  // Zeroed memory gives the new thread no flags, no waiters and no queue links.
  Pal_Thread *t = (Pal_Thread *)Pal_Mem_calloc(1, sizeof *t);
  if (t == nullptr) return Error_OutOfMemory;
  int err = Pal_Thread_Common_createPerThreadData(ctx, &t->commonData);
  if (err != 0) {
    Pal_Mem_free(t);
    return err;
  }
  // Starts empty with room for one signal, so Pal_Thread_block waits unless an unblock came first.
  t->blockSemaphore.count = 0;
  t->blockSemaphore.maximum = 1;
  t->blockSemaphore.scheduler = s;
  t->exitMutex.scheduler = s;
  // The caller's stack size is raised by 8192, so a request for 65536 asks the model for 73728.
  t->hostThread = s->model.createThread(s, t, (unsigned long)stackSize + 8192);
  if (t->hostThread == nullptr) {
    // The thread is on no list yet, so freeing the record is enough.
    freeThreadRecord(t);
    return 1;
  }
  t->basePriority = priority;
  t->priority = priority;
  t->name = name;
  if (s->model.nameThread != nullptr) s->model.nameThread(t, name);
  t->function = function;
  t->data = data;
  // The thread owns its exit mutex from birth, which is what makes a joiner wait. It is set
  // directly because the creator, not the new thread, is running.
  t->exitMutex.owner = t;

  // Only queued: even a more urgent new thread waits for the creator's next reschedule.
  Pal_Thread_enqueue(&s->runQueue, t);
  s->runnableCount++;
  t->allNext = s->allThreads;
  s->allThreads = t;
  s->threadCount++;
  *out = t;
  return 0;
}

int Pal_Thread_detach(Pal_Thread *thread) {
  if (thread == nullptr || (thread->flags & Pal_Thread_Flag_Detached) != 0) return 0;
  thread->flags |= Pal_Thread_Flag_Detached;
  // A thread that is still running needs only the flag, which Pal_Thread_run checks at its end.
  // One that has already ended is moved to the dead list here and freed by a later reschedule.
  if ((thread->flags & Pal_Thread_Flag_Ended) != 0) {
    Pal_Thread_Scheduler *s = Pal_Thread_schedulerOf(thread);
    Pal_Thread_unqueue(&s->finishedThreads, thread);
    thread->queueNext = s->deadThreads;
    s->deadThreads = thread;
  }
  return 0;
}

int Pal_Thread_join(Pal_Thread *thread) {
  if (thread == nullptr) return 16;
  // A waiter on the exit mutex is another joiner. Letting in a second would leave it with a record
  // the first one releases.
  if ((thread->flags & Pal_Thread_Flag_Detached) != 0 || thread->exitMutex.waiters != nullptr)
    return Pal_Thread_Error_JoinRefused;
  if ((thread->flags & Pal_Thread_Flag_Ended) == 0) {
    // Waits for the end, lending the thread our priority meanwhile.
    Pal_Thread_doMutexLock(&thread->exitMutex);
    // The mutex served only to wait for the end, so it is given up before the record is handed
    // over to be freed.
    Pal_Thread_doMutexUnlock(&thread->exitMutex);
  }
  return Pal_Thread_detach(thread);
}

Pal_Thread *Pal_Thread_self(Kelda_Context *ctx) {
  Pal_Thread_Scheduler *s = ctx != nullptr ? ctx->scheduler : hostScheduler();
  return s != nullptr ? s->current : nullptr;
}

// Tries the given thread, then the running one, then the context of the host's core, so it also
// works on the host side.
Kelda_Context *Pal_Thread_context(Pal_Thread *thread) {
  if (thread == nullptr) thread = Pal_Thread_self(nullptr);
  if (thread != nullptr) return Pal_Thread_schedulerOf(thread)->core->keldaContext;
  Quarel_Context *core = AlienMemory_getQuarelContext();
  return core != nullptr ? core->keldaContext : nullptr;
}

const char *Pal_Thread_getName(Pal_Thread *thread) {
  return thread != nullptr ? thread->name : "Not in scheduler";
}

void Pal_Thread_setName(Pal_Thread *thread, const char *name) {
  if (thread == nullptr) return;
  // Only the pointer is kept, so the text must last as long as the thread uses it.
  thread->name = name;
  Pal_Thread_Scheduler *s = Pal_Thread_schedulerOf(thread);
  if (s->model.nameThread != nullptr) s->model.nameThread(thread, name);
}

unsigned Pal_Thread_getPriority(Pal_Thread *thread) {
  return thread != nullptr ? thread->priority : 0;
}

unsigned long Pal_Thread_getFreeStackSize(Kelda_Context *ctx, Pal_Thread *thread) {
  Pal_Thread_Scheduler *s = ctx != nullptr ? ctx->scheduler : hostScheduler();
  if (s == nullptr) return 0;
  if (thread == nullptr) thread = s->current;
  if (thread == nullptr || s->model.getFreeStackSize == nullptr) return 0;
  return s->model.getFreeStackSize(s, thread);
}

/* ---- per-thread data ------------------------------------------------------------------- */

void *Pal_Thread_getCommonPerThreadData(Pal_Thread *thread) {
  return thread != nullptr ? thread->commonData : nullptr;
}

// The per-thread block is just one semaphore, and out stays null on failure.
int Pal_Thread_Common_createPerThreadData(Kelda_Context *ctx, void **out) {
  *out = nullptr;
  Pal_Thread_Semaphore *sem = (Pal_Thread_Semaphore *)Pal_Mem_malloc(sizeof *sem);
  if (sem == nullptr) return Error_OutOfMemory;
  Pal_Thread_semaphoreInit(ctx, sem, 0, 1);
  *out = sem;
  return 0;
}

void Pal_Thread_Common_destroyPerThreadData(void *block) { Pal_Mem_free(block); }

int Pal_Thread_Common_initialise(Kelda_Context *ctx) {
  void **block = (void **)Pal_Mem_malloc(sizeof *block);
  if (block == nullptr) return Error_OutOfMemory;
  if (Pal_Thread_Common_createPerThreadData(ctx, block) != 0) {
    Pal_Mem_free(block);
    return 1;
  }
  // The context holds a pointer to a cell that in turn holds the semaphore, hence the double step
  // in Pal_Thread_Common_getCondVarSem.
  ctx->perThreadData = block;
  return 0;
}

void Pal_Thread_Common_finalise(Kelda_Context *ctx) {
  void **block = (void **)ctx->perThreadData;
  // Cleared first, so a repeated call finds nothing to free.
  ctx->perThreadData = nullptr;
  if (block == nullptr) return;
  Pal_Thread_Common_destroyPerThreadData(*block);
  Pal_Mem_free(block);
}

// A soft thread gets its own semaphore and the host side gets the context's, so the two never wait
// on the same one. Null means neither exists.
Pal_Thread_Semaphore *Pal_Thread_Common_getCondVarSem(Kelda_Context *ctx) {
  Pal_Thread *cur = Pal_Thread_self(ctx);
  if (cur != nullptr && cur->commonData != nullptr) return (Pal_Thread_Semaphore *)cur->commonData;
  if (ctx == nullptr || ctx->perThreadData == nullptr) return nullptr;
  return (Pal_Thread_Semaphore *)*(void **)ctx->perThreadData;
}

/* ---- yield points ------------------------------------------------------------------------ */

void Pal_Thread_yield(Kelda_Context *ctx) { Pal_Thread_yieldInternal(ctx, 1); }

void Pal_Thread_allowYield(Kelda_Context *ctx) { Pal_Thread_yieldInternal(ctx, 0); }

int Pal_Thread_testShutdown(Kelda_Context *ctx) {
  Pal_Thread_Scheduler *s = schedulerOf(ctx);
  if (s == nullptr) return 0;
  // Tested before the yield, so a request that arrives while other threads run is reported by the
  // next call, not this one.
  if (s->current != nullptr && (s->current->flags & Pal_Thread_Flag_Shutdown) != 0) return 51;
  Pal_Thread_yieldInternal(ctx, 0);
  return 0;
}

void Pal_Thread_cancelShutdown(Kelda_Context *ctx) {
  Pal_Thread_Scheduler *s = schedulerOf(ctx);
  if (s != nullptr && s->current != nullptr) s->current->flags &= ~(unsigned)Pal_Thread_Flag_Shutdown;
}

// Changes only the scheduler's state; the caller keeps running until it next reaches the
// scheduler. The zero budget catches direct reschedules and the times catch yields.
void Pal_Thread_yieldToHostEnvironment(Kelda_Context *ctx) {
  Pal_Thread_Scheduler *s = schedulerOf(ctx);
  if (s == nullptr) return;
  s->switchBudget = 0;
  // The run's start is already past, so the time check fires at once. A plain 0 could look like
  // the future, since times are compared by signed difference.
  s->sliceEnd = s->runStart;
  s->threadDeadline = s->runStart;
}

int Pal_Thread_yieldImmediatelyToHost(Kelda_Context *ctx) {
  if (ctx == nullptr) return 0;
  int r = Pal_Thread_testShutdown(ctx);
  // Checked after the test above, which may itself have yielded and let the shutdown begin.
  if ((ctx->core != nullptr && ctx->core->shuttingDown) || r != 0) return 0;
  Pal_Thread_yieldToHostEnvironment(ctx);
  Pal_Thread_yield(ctx);
  return 1;
}

/* ---- host side and settings ----------------------------------------------------------------- */

int Pal_Thread_runScheduler(Quarel_Context *core) {
  if (core == nullptr || core->scheduler == nullptr) return 0;
  Pal_Thread_Scheduler *s = core->scheduler;
  bool det = deterministic(core);
  // A read without a kick, so measuring the run does not fire timers.
  if (det) core->runStartClock = deterministicTimer(core, 0);
  // With nothing queued there is no run at all, and the kicking read of the clock is skipped.
  if (s->runQueue != nullptr) {
    uint32_t now = engineTime(s);
    s->runStart = now;
    s->switchBudget = s->switchBudgetReload;
    s->threadDeadline = now + (uint32_t)s->threadSlice;
    s->sliceEnd = now + (uint32_t)s->slice;
    s->inScheduler = 1;
    // Returns when a thread switches back to the host, so everything below comes after the whole
    // run.
    Pal_Thread_reschedule(s);
    s->inScheduler = 0;
  }
  if (det) {
    // Adapt the clock rate: after 51 consecutive runs that used their whole
    // slice, each counted read is worth half as much.
    uint32_t now = deterministicTimer(core, 0);
    // This clock wraps at 0x7FFFFFFF. From 0x7FFFFFF0 to 5 the result is 5 + 15 = 20.
    uint32_t elapsed = now >= core->runStartClock ? now - core->runStartClock
                                                  : now + 0x7FFFFFFFu - core->runStartClock;
    // One run shorter than the slice starts the count again.
    if ((int32_t)elapsed < s->slice) {
      core->overrunRuns = 0;
    } else if (++core->overrunRuns > 50) {
      // The time reached so far becomes the base as the count of reads restarts from zero at the
      // new rate.
      core->clockBase = now;
      core->overrunRuns = 0;
      core->clockShift++;
      core->clockCalls = 0;
    }
  }
  return s->runQueue != nullptr;
}

void Pal_Thread_setSlice(Quarel_Context *core, int ms) {
  if (ms < 0 || core == nullptr || core->scheduler == nullptr) return;
  Pal_Thread_Scheduler *s = core->scheduler;
  // The end of a run is fixed at its start, so a new length counts from the next run.
  s->slice = ms;
  if (ms < s->threadSlice) {
    // Moves the current deadline by the same amount. Going from 50 to 20 adds -30, which works as
    // a subtraction in unsigned arithmetic. A longer slice set later does not raise threadSlice
    // again.
    s->threadDeadline += (uint32_t)(ms - s->threadSlice);
    s->threadSlice = ms;
  }
  // Above INT_MAX / 100, which is 21474836, the product would overflow, so the budget stops at
  // INT_MAX.
  s->switchBudgetReload = ms > INT_MAX / kBudgetPerMs ? INT_MAX : ms * kBudgetPerMs;
}

int Pal_Thread_getSlice(Quarel_Context *core) {
  return core != nullptr && core->scheduler != nullptr ? core->scheduler->slice : 0;
}

void Pal_Thread_timerRequest(Quarel_Context *core, int ms) {
  if (core == nullptr) return;
  core->clockBase += (uint32_t)ms;
}

void Pal_Thread_blockReschedules(Kelda_Context *ctx, int value) {
  Pal_Thread_Scheduler *s = schedulerOf(ctx);
  if (s != nullptr) s->noReschedule = value;
}

int Pal_Thread_isInScheduler(Kelda_Context *ctx) {
  Pal_Thread_Scheduler *s = schedulerOf(ctx);
  // Tells whether a soft thread is running; the inScheduler field is not consulted.
  return s != nullptr && s->current != nullptr;
}

int Pal_Thread_runnableThreads(Kelda_Context *ctx) {
  Pal_Thread_Scheduler *s = schedulerOf(ctx);
  return s != nullptr ? s->runnableCount : 0;
}

int Pal_Thread_threadsExist(Pal_Thread_Scheduler *scheduler) {
  // Ended threads count until their records are freed.
  return scheduler != nullptr ? scheduler->threadCount : 0;
}

int Pal_Thread_enteringCriticalSection(Kelda_Context *ctx) {
  Pal_Thread_Scheduler *s = schedulerOf(ctx);
  if (s == nullptr) return 0;
  // The old depth decides: 0 for the outermost entry, 1 for a nested one. Each entry needs a
  // matching leave.
  return s->criticalDepth++ > 0;
}

void Pal_Thread_leavingCriticalSection(Kelda_Context *ctx) {
  Pal_Thread_Scheduler *s = schedulerOf(ctx);
  if (s != nullptr) s->criticalDepth--;
}

int Pal_Thread_inCriticalSection(Kelda_Context *ctx) {
  Pal_Thread_Scheduler *s = schedulerOf(ctx);
  return s != nullptr && s->criticalDepth > 0;
}
