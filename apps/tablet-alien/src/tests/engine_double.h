// Stand-ins for the engine's host-API entries, for the host library's own
// tests, which run the host services without the engine core. Every other
// program links the real core.
//
// The entries record each call; a test may install its own handler, which
// then runs in place of the default behaviour (the default accepts).
#pragma once

#include <atomic>

#include "libraries/platform/alien_tcp.h"
#include "libraries/platform/alien_types.h"

typedef int (*KeldaTest_TimerExpiryFn)(Quarel_Context *core, unsigned long timerId);
typedef int (*KeldaTest_UserRequestFn)(Quarel_Context *core, QuarelUserRequest_Request *request);
typedef int (*KeldaTest_TcpNotifyFn)(Quarel_Context *core, unsigned requestSeqNum,
                                     void *requestHandle);

struct KeldaTest_EntryLog {
  std::atomic<int> timerExpiries;
  std::atomic<int> userRequestNotifies;
  KeldaTest_TimerExpiryFn onTimerExpiry;     // null: count only
  KeldaTest_UserRequestFn onUserRequestNotify; // null: count only, result 1
  std::atomic<int> tcpNotifies;
  KeldaTest_TcpNotifyFn onTcpNotify; // null: count only, result 1
  // Key presses and releases still to refuse as a full queue does (result
  // 0, recorded with " refused" after the entry's name).
  std::atomic<int> keysRefused;
};

// Every other host-API entry the stand-ins receive is recorded in order:
// its name and up to five arguments as numbers (pointers as their address).
struct KeldaTest_Call {
  const char *entry;
  long args[5];
};
int KeldaTest_callCount(void);
// Call i (0 the oldest since the last reset); entry null when out of range.
KeldaTest_Call KeldaTest_call(int i);

// Resets the counters, the recorded calls and clears the handlers.
void KeldaTest_resetEntries(void);
KeldaTest_EntryLog *KeldaTest_entries(void);
