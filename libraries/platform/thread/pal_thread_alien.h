// The host-thread model: every soft thread is backed by a host thread of the
// host's thread service, and a switch wakes the target's host thread and
// parks the caller's. Also the engine's abort path.
#pragma once

#include "libraries/platform/thread/pal_thread.h"

// The initialiser a host passes when it starts the engine.
Pal_ThreadModel_Initialiser Quarel_ThreadModel_alienThreads(void);
// Fills the model words of core's scheduler.
void Pal_Thread_Alien_initialise(Quarel_Context *core);

// Aborts every soft thread and returns control to where the host's call
// entered the engine (the core's abort jump buffer). Called by Pal_abort.
void Pal_Thread_abort(Quarel_Context *core);
