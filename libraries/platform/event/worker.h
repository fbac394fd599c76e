// The worker pool: eight soft threads that run short-lived background jobs.
//
// A job names its urgency class (0, 1 or 2; 2 is the most urgent) and the
// stack it needs. It runs at once on the first idle worker (in ascending
// stack order) with a large enough stack, or waits in its class's queue.
// Lower classes may not take the last idle workers: class 2 needs one idle
// worker, class 1 two and class 0 three. The submitter later joins the job
// (waits for it and frees it), detaches it (it is freed when it ends) or
// shuts it down (cancels it while queued, or asks its worker to stop).
//
// function(data) does the work; cleanup(data), when given, runs after it,
// or instead of it when the job is cancelled before it started or the pool
// shuts down.
#pragma once

#include "libraries/platform/alien_types.h"

enum {
  Worker_Error_Stopping = 55, // the pool is shutting down (or absent)
  // The job needs a larger stack than any worker has: it could never run.
  Worker_Error_StackTooLarge = 8 // [too large]
};

enum { Worker_Count = 8, Worker_LargestStack = 0x4800 };

typedef struct Worker Worker;
typedef void (*Worker_Fn)(void *data);

// Creates ctx's pool, or counts one more reference to the existing one. 0 or
// the first failing code (no pool is left behind).
int Worker_initialise(Kelda_Context *ctx);
// Drops one reference; the last one stops the workers and frees the pool.
void Worker_finalise(Kelda_Context *ctx);
// Submits a job; *out is the handle to join, detach or shut it down. 0, 1
// (memory), 55 (pool stopping or absent), 8 (a class outside 0-2, null out
// or function) or Worker_Error_StackTooLarge; *out is null on failure. name
// is not copied.
int Worker_createInternal(Kelda_Context *ctx, Worker **out, int jobClass, Worker_Fn function,
                          void *data, Worker_Fn cleanup, unsigned stackNeeded, const char *name);
// Waits until the job has ended, then frees it. A queued job is taken off
// its queue and only cleaned up. Null does nothing.
void Worker_join(Worker *job);
// The job is freed when it ends (at once when it has). Null does nothing.
void Worker_detach(Worker *job);
// Cancels a queued job (cleanup runs now) or asks the worker running it to
// stop; it cannot fail. The job must still be joined or detached.
void Worker_shutdown(Worker *job);
