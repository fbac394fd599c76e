// The records of the soft-thread scheduler and the thread model that carries
// out its switches.
//
// The scheduler decides who runs; the model moves execution. A model either
// backs every soft thread by a host thread (hostThreads 1: a switch wakes
// the target's host thread and parks the caller's) or switches execution
// contexts itself (hostThreads 0: the scheduler saves the caller's context
// with Pal_setjmp into the model's buffer for its handle before each switch,
// and the model's switchThread resumes the target and never returns).
//
// For the scheduler, the thread model and the mutexes; other code uses
// pal_thread.h.
#pragma once

#include <stdint.h>

#include "libraries/platform/runtime/pal_setjmp.h"
#include "libraries/platform/thread/pal_thread.h"

struct Pal_ThreadModel {
  int hostThreads; // 1: every soft thread has a host thread
  void (*finalise)(Pal_Thread_Scheduler *scheduler);
  // Handle of the thread's backing context, or null.
  void *(*createThread)(Pal_Thread_Scheduler *scheduler, Pal_Thread *thread,
                        unsigned long stackSize);
  void (*destroyThread)(Pal_Thread_Scheduler *scheduler, Pal_Thread *thread);
  // Runs the thread's body (Pal_Thread_run).
  void (*startThread)(void *thread);
  void (*switchThread)(Pal_Thread_Scheduler *scheduler, void *handle);
  void (*abortApp)(Quarel_Context *core);
  unsigned long (*getFreeStackSize)(Pal_Thread_Scheduler *scheduler, Pal_Thread *thread);
  Pal_JumpBuffer *(*getJumpBuffer)(void *handle);
  void (*nameThread)(Pal_Thread *thread, const char *name); // may be null
  void *hostHandle; // the host side's handle
};

enum {
  Pal_Thread_Flag_Detached = 0x01,
  Pal_Thread_Flag_Interruptible = 0x02,
  Pal_Thread_Flag_Started = 0x04,
  Pal_Thread_Flag_Shutdown = 0x08,
  Pal_Thread_Flag_WaitSemaphore = 0x10,
  Pal_Thread_Flag_WaitMutex = 0x20,
  Pal_Thread_Flag_Ended = 0x40,
  Pal_Thread_Flag_NotRunnable = 0x70
};

struct Pal_Thread {
  Pal_Thread *allNext;
  Pal_Thread *queueNext; // run queue, a waiter queue, finished or dead list
  void (*function)(void *);
  void *data;
  Pal_Thread_Semaphore *waitSemaphore;
  Pal_Thread_Mutex *waitMutex;
  Pal_Thread_Semaphore *interruptSemaphore;
  const char *name;
  const char *rescheduleFile;
  long rescheduleLine;
  uint32_t basePriority;
  uint32_t priority; // basePriority raised by inheritance
  Pal_Thread_Semaphore blockSemaphore;
  Pal_Thread_Mutex exitMutex; // held from creation to the end; first in the held list
  void *hostThread;
  unsigned flags;
  void *commonData;
};

struct Pal_Thread_Scheduler {
  Quarel_Context *core;
  Pal_Thread *current; // null while the host side runs
  Pal_Thread *runQueue;
  Pal_Thread *allThreads;
  Pal_Thread *finishedThreads;
  Pal_Thread *deadThreads;
  int runnableCount; // the current thread included
  int threadCount;
  int switchBudget;
  int switchBudgetReload;
  uint32_t runStart;
  int slice;
  uint32_t sliceEnd;
  int threadSlice;
  uint32_t threadDeadline;
  int inScheduler;
  int noReschedule;
  struct Pal_ThreadModel model;
  int criticalDepth;
  void *modelData; // the model's; freed with the scheduler
};

// Scheduler internals shared with the mutexes and the model.
void Pal_Thread_reschedule(Pal_Thread_Scheduler *scheduler);
void Pal_Thread_requeueThread(Pal_Thread *thread);
void Pal_Thread_yieldInternal(Kelda_Context *ctx, int force);
// Inserts behind every thread of equal or higher priority.
void Pal_Thread_enqueue(Pal_Thread **queue, Pal_Thread *thread);
// Removes thread from queue when it is there.
void Pal_Thread_unqueue(Pal_Thread **queue, Pal_Thread *thread);
// The body of every soft thread: runs its function, ends it, never returns.
void Pal_Thread_run(void);

static inline Pal_Thread_Scheduler *Pal_Thread_schedulerOf(Pal_Thread *thread) {
  return thread->exitMutex.scheduler;
}
