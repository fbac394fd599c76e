// The steps of stopping the worker pool, shared by its shut-down callback,
// Worker_finalise and the clean-up of a failed Worker_initialise. Each acts
// on the engine context's pool and does nothing when there is none.
#pragma once

#include "libraries/platform/alien_types.h"

// Marks the pool stopping and asks every worker thread to stop.
void Worker_finaliseThreads(Kelda_Context *ctx);
// Waits for every worker thread to end (a join that ran out of memory is
// recorded as dropped).
void Worker_finaliseJoin(Kelda_Context *ctx);
// Frees the slots' names and semaphores, the pool's mutex and the pool, and
// clears the engine context's slot. The threads must have been joined.
void Worker_finaliseData(Kelda_Context *ctx);
