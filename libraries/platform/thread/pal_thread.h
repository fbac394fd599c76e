// Soft threads: the engine's cooperative threads, its mutexes and semaphores.
//
// All engine code runs on soft threads, exactly one at a time. A thread keeps
// the processor until it reaches a yield point, waits on a mutex or a
// semaphore, or ends. The host drives the engine in runs
// (Pal_Thread_runScheduler): each run hands the processor to the most urgent
// runnable thread and gets it back when nothing is runnable, when the run's
// slice of time or its budget of reschedules is spent, or when a thread asks
// to return to the host. Priorities are unsigned; larger is more urgent;
// equal priorities take turns.
//
// Mutexes lend their waiters' priority to the owner and abort the engine on a
// relock or a wait cycle; semaphores count, and an interruptible wait is cut
// short by Pal_Thread_shutdown with 51. Both live in caller storage and hold
// no resources. Lock, unlock and wait only on a soft thread; a signal, an
// unblock or a shutdown request may come from anywhere.
//
// Long loops call Pal_Thread_allowYield or Pal_Thread_testShutdown.
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"

struct Pal_Thread;
struct Pal_Thread_Scheduler;
typedef struct Pal_Thread Pal_Thread;
typedef struct Pal_Thread_Scheduler Pal_Thread_Scheduler;

enum {
  // Pal_Thread_join of a detached thread, or of one another thread joins.
  Pal_Thread_Error_JoinRefused = 37
};

typedef struct Pal_Thread_Mutex Pal_Thread_Mutex;
struct Pal_Thread_Mutex {
  Pal_Thread *owner;                // null when free
  Pal_Thread_Mutex *next;           // link in the owner's held-mutex list
  Pal_Thread *waiters;              // by descending priority, FIFO among equals
  Pal_Thread_Scheduler *scheduler;  // null: every operation does nothing
};

typedef struct Pal_Thread_Semaphore Pal_Thread_Semaphore;
struct Pal_Thread_Semaphore {
  uint32_t count;
  uint32_t maximum; // a signal never raises count above it
  Pal_Thread_Scheduler *scheduler;
  Pal_Thread *waiters;
};

/* ---- set-up ---------------------------------------------------------------- */

// Thread-model initialiser: fills the scheduler's model words.
typedef void (*Pal_ThreadModel_Initialiser)(Quarel_Context *core);

// Makes the core's scheduler and lets modelInitialise fill its model; 0, or
// 1 with no scheduler left behind.
int Pal_Thread_initialiseSoftThreads(Quarel_Context *core, Pal_ThreadModel_Initialiser modelInitialise);
// Frees the scheduler; called once every soft thread has ended.
void Pal_Thread_finaliseSoftThreads(Quarel_Context *core);

// Hooks with nothing to do on this system.
int Pal_Thread_initialise(void);
void Pal_Thread_finalise(void);
int Pal_Thread_initialiseTLS(void);
void Pal_Thread_profileStart(void);
void Pal_Thread_profileStop(void);

/* ---- threads ----------------------------------------------------------------- */

// Creates a runnable thread that calls function(data) when first picked; the
// creator keeps the processor. name is not copied. 0, 1 (no memory or no
// host thread; nothing left behind) or 16 (null ctx, out or function).
int Pal_Thread_create(Kelda_Context *ctx, Pal_Thread **out, unsigned priority,
                      void (*function)(void *), void *data, const char *name,
                      unsigned stackSize);
// Waits for the thread to end, then releases it: the handle is dead
// afterwards. 0, or 37 when it is detached or another thread joins it.
int Pal_Thread_join(Pal_Thread *thread);
// The thread's record is freed once it has ended. 0.
int Pal_Thread_detach(Pal_Thread *thread);

// The running soft thread, or null on the host side. Null ctx: the core
// context held by the host is used.
Pal_Thread *Pal_Thread_self(Kelda_Context *ctx);
// The thread's engine context (the current thread's when null).
Kelda_Context *Pal_Thread_context(Pal_Thread *thread);
// "Not in scheduler" for null.
const char *Pal_Thread_getName(Pal_Thread *thread);
void Pal_Thread_setName(Pal_Thread *thread, const char *name);
unsigned Pal_Thread_getPriority(Pal_Thread *thread);
// Free stack of thread (the current one when null); 0 when there is none.
unsigned long Pal_Thread_getFreeStackSize(Kelda_Context *ctx, Pal_Thread *thread);

// Per-thread data: a semaphore (count 0, maximum 1) per thread, and one for
// code running on the host side, kept in the engine context.
void *Pal_Thread_getCommonPerThreadData(Pal_Thread *thread);
int Pal_Thread_Common_initialise(Kelda_Context *ctx);
void Pal_Thread_Common_finalise(Kelda_Context *ctx);
int Pal_Thread_Common_createPerThreadData(Kelda_Context *ctx, void **out);
void Pal_Thread_Common_destroyPerThreadData(void *block);
Pal_Thread_Semaphore *Pal_Thread_Common_getCondVarSem(Kelda_Context *ctx);

/* ---- yield points (do nothing without a scheduler) ------------------------ */

// Hands the processor to any runnable thread of equal or higher priority.
void Pal_Thread_yield(Kelda_Context *ctx);
// Switches only when the thread's slice or the run is over.
void Pal_Thread_allowYield(Kelda_Context *ctx);
// 51 when the current thread is asked to shut down (no yield); else an
// allowed yield and 0.
int Pal_Thread_testShutdown(Kelda_Context *ctx);
// Clears the current thread's shut-down request; cannot fail.
void Pal_Thread_cancelShutdown(Kelda_Context *ctx);
// Ends the run at the next yield point of any kind.
void Pal_Thread_yieldToHostEnvironment(Kelda_Context *ctx);
// Returns to the host now; 1 when the thread runs again, 0 (no yield) when
// the engine is shutting down or the thread is asked to.
int Pal_Thread_yieldImmediatelyToHost(Kelda_Context *ctx);

/* ---- host side and settings ---------------------------------------------------- */

// One run, from the host side; 1 when threads are still queued afterwards.
int Pal_Thread_runScheduler(Quarel_Context *core);
void Pal_Thread_setSlice(Quarel_Context *core, int ms);
int Pal_Thread_getSlice(Quarel_Context *core);
// Deterministic clock: moves engine time on by ms.
void Pal_Thread_timerRequest(Quarel_Context *core, int ms);
// Nonzero blocks every reschedule.
void Pal_Thread_blockReschedules(Kelda_Context *ctx, int value);
int Pal_Thread_isInScheduler(Kelda_Context *ctx);
int Pal_Thread_runnableThreads(Kelda_Context *ctx);
int Pal_Thread_threadsExist(Pal_Thread_Scheduler *scheduler);

// Nesting of the memory manager's critical section.
int Pal_Thread_enteringCriticalSection(Kelda_Context *ctx);
void Pal_Thread_leavingCriticalSection(Kelda_Context *ctx);
int Pal_Thread_inCriticalSection(Kelda_Context *ctx);

// Prints the thread table on the debug output. 0.
int Pal_Thread_showThreadInformation(void);

/* ---- mutexes, semaphores, priorities ------------------------------------------ */

int Pal_Thread_mutexInit(Kelda_Context *ctx, Pal_Thread_Mutex *m);
void Pal_Thread_doMutexLock(Pal_Thread_Mutex *m);
void Pal_Thread_doMutexUnlock(Pal_Thread_Mutex *m);
void Pal_Thread_doMutexDestroy(Pal_Thread_Mutex *m);

int Pal_Thread_semaphoreInit(Kelda_Context *ctx, Pal_Thread_Semaphore *s, unsigned initial,
                             unsigned maximum);
void Pal_Thread_semaphoreWait(Pal_Thread_Semaphore *s);
// 0, or 51 when a shutdown was requested before or during the wait.
int Pal_Thread_semaphoreWaitInterruptible(Pal_Thread_Semaphore *s);
void Pal_Thread_semaphoreSignal(Pal_Thread_Semaphore *s);
void Pal_Thread_semaphoreValue(Pal_Thread_Semaphore *s, unsigned *out);
void Pal_Thread_semaphoreDestroy(Pal_Thread_Semaphore *s);

// Waits until Pal_Thread_unblock (interruptible: 0 or 51). Unblocks made
// while the thread does not wait collapse into one.
int Pal_Thread_block(Kelda_Context *ctx);
int Pal_Thread_unblock(Pal_Thread *thread);

// Asks the thread to shut down and cuts an interruptible wait short; cannot
// fail.
void Pal_Thread_shutdown(Pal_Thread *thread);
void Pal_Thread_setPriority(Pal_Thread *thread, unsigned priority);
