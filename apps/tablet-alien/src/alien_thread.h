// The host thread service's own records: backing-thread records and the
// semaphore pool. The engine sees only the calls of
// libraries/platform/alien_thread.h; main() starts and finalises the service.
#pragma once

#include <pthread.h>
#include <semaphore.h>

#include "libraries/platform/alien_thread.h"

// One per backing thread (and one, the main record, for the host side).
struct AlienThread {
  pthread_t wthread;        // the host thread (for the main record: its registrar)
  sem_t *semaphore;         // process-private, taken from the pool
  volatile bool shuttingDown; // set while the record is destroyed
  AlienThread *next;        // link in the host context's threadList
};

// Node of the free list of semaphores (a stack).
struct SemaphorePool {
  sem_t *semaphore;
  SemaphorePool *next;
};

// Fills the semaphore pool (32) and makes the main record; 0, or -1 with
// nothing left behind. main() then sets currentThread to the main record.
int AlienThread_start(Alien_Context *context);

// Destroys any record still alive and every pooled semaphore. Called once
// after the engine has shut down.
void AlienThread_finalise(Alien_Context *context);
