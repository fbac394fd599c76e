// Stand-ins for the engine's host-API entries, for test programs that run
// the host services without the engine core.
#include <mutex>
#include <vector>

#include "libraries/core/quarel_api.h"
#include "apps/tablet-alien/src/tests/engine_double.h"

// Static storage starts zeroed, so even before the first reset the counters are 0 and no handler
// is installed.
static KeldaTest_EntryLog entryLog;

// Built at first use, so an entry called during static initialisation still finds it ready.
static std::mutex &callMutex(void) {
  static std::mutex m;
  return m;
}

// Takes no lock itself: callers hold callMutex for as long as they use the list.
static std::vector<KeldaTest_Call> &calls(void) {
  static std::vector<KeldaTest_Call> v;
  return v;
}

// Arguments left out are stored as 0, so a test cannot tell them from a real 0. Only the pointer
// to the name is kept, which is why the entries pass string literals.
static void record(const char *entry, long a = 0, long b = 0, long c = 0, long d = 0,
                   long e = 0) {
  std::lock_guard<std::mutex> guard(callMutex());
  calls().push_back(KeldaTest_Call{entry, {a, b, c, d, e}});
}

int KeldaTest_callCount(void) {
  std::lock_guard<std::mutex> guard(callMutex());
  return (int)calls().size();
}

// Returns a copy made under the lock, so it stays valid when a later call makes the list grow or a
// reset clears it.
KeldaTest_Call KeldaTest_call(int i) {
  std::lock_guard<std::mutex> guard(callMutex());
  if (i < 0 || i >= (int)calls().size()) return KeldaTest_Call{nullptr, {0, 0, 0, 0, 0}};
  return calls()[(size_t)i];
}

KeldaTest_EntryLog *KeldaTest_entries(void) { return &entryLog; }

// The handlers are plain pointers changed outside the lock, so call this while no other thread can
// be inside an entry.
void KeldaTest_resetEntries(void) {
  entryLog.timerExpiries = 0;
  entryLog.userRequestNotifies = 0;
  entryLog.onTimerExpiry = nullptr;
  entryLog.onUserRequestNotify = nullptr;
  entryLog.tcpNotifies = 0;
  entryLog.onTcpNotify = nullptr;
  entryLog.keysRefused = 0;
  std::lock_guard<std::mutex> guard(callMutex());
  calls().clear();
}

// The count goes up before the handler runs, so a handler already sees its own call counted. No
// lock is held meanwhile, so it may use the call log. Expiries are not in that log and do not
// change KeldaTest_callCount. The default result is 0 here, but 1 for the two notify entries
// below.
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

int QuarelTcp_notify(Quarel_Context *core, unsigned requestSeqNum, void *requestHandle) {
  entryLog.tcpNotifies++;
  if (entryLog.onTcpNotify != nullptr)
    return entryLog.onTcpNotify(core, requestSeqNum, requestHandle);
  return 1;
}

int QuarelNetwork_connectionReady(Quarel_Context *core, QuarelConnectionResult result) {
  (void)core;
  record("QuarelNetwork_connectionReady", (long)result);
  return 1;
}

// The document's name is recorded by its first character.
int QuarelApp_loadDocument(Quarel_Context *core, const char **pathPtr, void *view, int flags) {
  (void)core;
  // A path "sub/a.pdf" is stored as 115, the code of 's'; a null pointer or null path is stored as
  // 0.
  record("QuarelApp_loadDocument", pathPtr != nullptr && *pathPtr != nullptr ? (long)(*pathPtr)[0] : 0, (long)view,
         flags);
  return 1;
}

// 1 (queued), or 0 while the test has keys refused.
static int keyTaken(void) {
  // Presses and releases use up the same counter: set to 3, it refuses the next three key calls of
  // either kind and takes the fourth.
  if (entryLog.keysRefused <= 0) return 1;
  entryLog.keysRefused--;
  return 0;
}

int QuarelApp_keyPress(Quarel_Context *core, int keyCode, void *keyHandler) {
  (void)core;
  // Asked once and kept, since each call may use up a refusal; the recorded name and the result
  // then agree.
  int taken = keyTaken();
  record(taken ? "QuarelApp_keyPress" : "QuarelApp_keyPress refused", keyCode, (long)keyHandler);
  return taken;
}

int QuarelApp_keyRelease(Quarel_Context *core, int keyCode) {
  (void)core;
  int taken = keyTaken();
  record(taken ? "QuarelApp_keyRelease" : "QuarelApp_keyRelease refused", keyCode);
  return taken;
}

int QuarelApp_activate(Quarel_Context *core) {
  (void)core;
  record("QuarelApp_activate");
  return 1;
}

int QuarelApp_deactivate(Quarel_Context *core) {
  (void)core;
  record("QuarelApp_deactivate");
  return 1;
}

void QuarelApp_keyboardVisible(Quarel_Context *core, int present, int visible) {
  (void)core;
  record("QuarelApp_keyboardVisible", present, visible);
}

int QuarelScreen_resizeRotate(Quarel_Context *core, int width, int height, int a, int b,
                              QuarelRotation rotation) {
  (void)core;
  // Fills all five slots, so the rotation is read from args[4].
  record("QuarelScreen_resizeRotate", width, height, a, b, (long)rotation);
  return 0;
}

int QuarelScreen_redraw(Quarel_Context *core) {
  (void)core;
  record("QuarelScreen_redraw");
  return 0;
}

// Recorded under a name of its own, so a test can tell a redraw that may be left undrawn from a
// plain one.
int QuarelScreen_redrawAsked(Quarel_Context *core) {
  (void)core;
  record("QuarelScreen_redrawAsked");
  return 0;
}

int QuarelScreen_setActiveRectangle(Quarel_Context *core, int width, int height, int x, int y) {
  (void)core;
  record("QuarelScreen_setActiveRectangle", width, height, x, y);
  return 0;
}

int QuarelPointer_down(Quarel_Context *core, unsigned long ms, QuarelPointerButton button,
                       int x, int y) {
  (void)core;
  // The time comes first in the parameters but last in the record: button, x, y, then ms in
  // args[3]. Move and up keep the same order, so a test can read the three alike.
  record("QuarelPointer_down", (long)button, x, y, (long)ms);
  return 0;
}

int QuarelPointer_move(Quarel_Context *core, unsigned long ms, QuarelPointerButton button,
                       int x, int y) {
  (void)core;
  record("QuarelPointer_move", (long)button, x, y, (long)ms);
  return 0;
}

int QuarelPointer_up(Quarel_Context *core, unsigned long ms, QuarelPointerButton button, int x,
                     int y) {
  (void)core;
  record("QuarelPointer_up", (long)button, x, y, (long)ms);
  return 0;
}
