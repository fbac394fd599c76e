// Soft-thread mutexes as the containers and maps use them.
//
// A mutex lives in its user's storage and belongs to the scheduler of the
// engine context that initialised it; without a scheduler every operation
// on it does nothing. This header carries only the mutex record and its four
// calls until the soft-thread scheduler provides them; the scheduler's own
// header then takes this record over unchanged.
#pragma once

#include "libraries/platform/alien_types.h"

struct Pal_Thread;
struct Pal_Thread_Scheduler;

typedef struct Pal_Thread_Mutex {
  struct Pal_Thread *owner;        // null when free
  struct Pal_Thread_Mutex *next;   // link in the owner's held-mutex list
  struct Pal_Thread *waiters;      // priority-ordered waiting threads
  struct Pal_Thread_Scheduler *scheduler;
} Pal_Thread_Mutex;

// Initialises m free, with no waiters, for the context's scheduler. 0.
int Pal_Thread_mutexInit(Kelda_Context *ctx, Pal_Thread_Mutex *m);
void Pal_Thread_doMutexLock(Pal_Thread_Mutex *m);
void Pal_Thread_doMutexUnlock(Pal_Thread_Mutex *m);
// Does nothing; the user must not destroy a held mutex.
void Pal_Thread_doMutexDestroy(Pal_Thread_Mutex *m);
