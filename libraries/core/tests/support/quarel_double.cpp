// Stand-ins for the engine's host-API entries, for test programs that run
// the host services without the engine core.
#include "libraries/core/quarel_api.h"
#include "libraries/core/tests/support/test_support.h"

static KeldaTest_EntryLog entryLog;

KeldaTest_EntryLog *KeldaTest_entries(void) { return &entryLog; }

void KeldaTest_resetEntries(void) {
  entryLog.timerExpiries = 0;
  entryLog.userRequestNotifies = 0;
  entryLog.onTimerExpiry = nullptr;
  entryLog.onUserRequestNotify = nullptr;
}

int QuarelApp_timerExpiry(Quarel_Context *core, unsigned long timerId) {
  entryLog.timerExpiries++;
  if (entryLog.onTimerExpiry != nullptr) return entryLog.onTimerExpiry(core, timerId);
  return 0;
}

int QuarelUserRequest_notify(Quarel_Context *core, QuarelUserRequest_Request *request) {
  entryLog.userRequestNotifies++;
  if (entryLog.onUserRequestNotify != nullptr) return entryLog.onUserRequestNotify(core, request);
  return 1;
}
