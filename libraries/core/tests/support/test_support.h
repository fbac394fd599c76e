// Support for every test program of the project: a main() that brings up a
// host context and an engine context before the tests run, and stand-ins for
// the engine's host-API entries that tests can watch.
//
// The entries record each call; a test may install its own handler, which
// then runs in place of the default behaviour (the default accepts).
#pragma once

#include <atomic>

#include "libraries/platform/alien_types.h"

// Brings up a host record and an engine context the way the host and the
// core do at start, so that engine code finds its context through the host:
// the core context lies at the start of the raw heap block, the engine heap
// is cold-initialised with growth on, and Pal_Mem_* allocate from it.
// Test, benchmark and fuzz programs call it once before any engine code.
int KeldaTest_startEngine(void);

// The contexts made by KeldaTest_startEngine. Never null while tests run.
Alien_Context *KeldaTest_host(void);
Quarel_Context *KeldaTest_core(void);
Kelda_Context *KeldaTest_context(void);

typedef int (*KeldaTest_TimerExpiryFn)(Quarel_Context *core, unsigned long timerId);
typedef int (*KeldaTest_UserRequestFn)(Quarel_Context *core, QuarelUserRequest_Request *request);

struct KeldaTest_EntryLog {
  std::atomic<int> timerExpiries;
  std::atomic<int> userRequestNotifies;
  KeldaTest_TimerExpiryFn onTimerExpiry;     // null: count only
  KeldaTest_UserRequestFn onUserRequestNotify; // null: count only, result 1
};

// Resets the counters and clears the handlers.
void KeldaTest_resetEntries(void);
KeldaTest_EntryLog *KeldaTest_entries(void);
