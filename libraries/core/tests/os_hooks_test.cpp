// The host's door, the run states driven by the host timer, start-up and
// shut-down of the core, and the core thread's dispatch to the product.
#include <gtest/gtest.h>

#include "libraries/core/core_slot.h"
#include "libraries/core/qev.h"
#include "libraries/core/tests/core_fixture.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/event/event_cblist.h"

namespace core_test {
namespace {

int door(Quarel_Context *core, int code, intptr_t d0 = 0) {
  OsHooks_HostEvent e = {code, core, {d0, 0, 0, 0, 0}};
  return OsHooks_appEventSend(&e);
}

std::string debugText;
void captureDebug(const char *text, void *) { debugText += text; }

TEST_F(CoreEngine, StartMakesANewCoreWithItsRecords) {
  ASSERT_NE(core, nullptr);
  EXPECT_NE(core, saved);
  EXPECT_EQ(core->keldaContext->core, core);
  EXPECT_EQ(core->runState, OsHooks_RunState_Runnable);
  EXPECT_EQ(core->runPeriod, 20);
  EXPECT_NE(core->utcDifference, INT32_MIN); // the host gave its clock's
  EXPECT_EQ(core->keyBehaviourArgument, 1);
  EXPECT_EQ(OsHooks_isAppRunning(core, productEntry), 1);
  // A start event that names a core still makes a new one.
  OsHooks_HostEvent e = {AppEvent_Host_Start, core,
                         {(intptr_t)host, 0, (intptr_t)refusingEntry,
                          (intptr_t)Quarel_ThreadModel_alienThreads(), 1}};
  EXPECT_EQ(OsHooks_appEventSend(&e), 0); // the product refused: torn down again
  AlienEvent_setQuarelContext(host, core);
  EXPECT_NE(Core_hostSlot(core)->hooks, nullptr);
}

// Host events and what the door answers; the engine keeps running.
TEST_F(CoreEngine, HostEventsTable) {
  Pal_Debug_setCapture(captureDebug, nullptr);
  debugText.clear();
  struct Case {
    int code;
    int result;
    int queued; // events in the queue afterwards
  } cases[] = {
      {AppEvent_Host_RunScheduler, 1, 0}, {AppEvent_Host_Stop, 0, 0},
      {0x1000C, 0, 0},                     {AppEvent_Host_Hide, 1, 0},
      {AppEvent_Host_Expose, 1, 1},        {AppEvent_Host_KeyPress, 1, 2},
      {AppEvent_Host_KeyRelease, 1, 3},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(door(core, c.code, 65), c.result) << std::hex << c.code;
    EXPECT_EQ(AppEvent_noOfEvents(h->queue), c.queued) << std::hex << c.code;
    EXPECT_EQ(h->inEventSend, 0);
  }
  Pal_Debug_setCapture(nullptr, nullptr);
  EXPECT_EQ(debugText, "Stop event: unsupported\nunrecognised event\n");
  EXPECT_EQ(Recorded, std::vector<std::string>{"hide"});
  // The expose went to the head.
  EXPECT_EQ(h->queue->slots[h->queue->head].e.code, AppEvent_Host_Expose);
}

TEST_F(CoreEngine, SecondConcurrentCallerIsRefused) {
  h->inEventSend = 1; // as if another thread were inside the door
  EXPECT_EQ(door(core, AppEvent_Host_KeyPress, 65), 0);
  EXPECT_EQ(h->inEventSend, 1);
  EXPECT_EQ(AppEvent_noOfEvents(h->queue), 0);
  h->inEventSend = 0;
}

TEST_F(CoreEngine, RunStatesFollowTimerExpiriesAndRequests) {
  // A stale reference changes nothing.
  int state = core->runState;
  EXPECT_EQ(door(core, AppEvent_Host_TimerExpiry, (intptr_t)h->timerReference + 5), 1);
  EXPECT_EQ(core->runState, state);
  // Nothing runnable, no event timer: idle, no host timer.
  EXPECT_EQ(door(core, AppEvent_Host_TimerExpiry, (intptr_t)h->timerReference), 1);
  EXPECT_EQ(core->runState, OsHooks_RunState_Idle);
  EXPECT_EQ(core->nextDelay, -1);
  EXPECT_EQ(h->timerPending, 0);
  // Posted work arms one run period ahead.
  uint32_t before = core->clockBase;
  EXPECT_EQ(OsHooks_queueCustomEvent(core, [](Quarel_Context *, void *) {}, nullptr, nullptr), 0);
  EXPECT_EQ(core->runState, OsHooks_RunState_Busy);
  EXPECT_EQ(h->timerPending, 1);
  EXPECT_EQ(core->clockBase - before, 20u); // the deterministic clock moves by the delay asked
  uint32_t firstRequest = h->lastRunRequest;
  // A second request within three periods arms nothing; a later one does.
  core->clockBase += 30;
  OsHooks_requestNewSchedulerRun(core);
  EXPECT_EQ(h->lastRunRequest, firstRequest);
  core->clockBase += 40;
  OsHooks_requestNewSchedulerRun(core);
  EXPECT_NE(h->lastRunRequest, firstRequest);
  AppEvent_emptyQueue(h->queue);
}

// The host's shorter run period brings the run the product's start asked
// for (20 ms ahead) forward to it; a longer one, or an idle engine with no
// run asked for, arms nothing.
TEST_F(CoreEngine, AShorterRunPeriodBringsTheRunAskedForForward) {
  ASSERT_EQ(core->runState, OsHooks_RunState_Runnable);
  ASSERT_EQ(h->timerPending, 1);
  ASSERT_EQ(core->nextDelay, 20);
  uint32_t before = core->clockBase; // the deterministic clock moves by each delay asked
  QevCore_setTimeSlice(core, 30, 40);
  EXPECT_EQ(core->clockBase, before);
  EXPECT_EQ(core->nextDelay, 20);
  QevCore_setTimeSlice(core, 1, 40);
  EXPECT_EQ(core->runPeriod, 1);
  EXPECT_EQ(core->clockBase - before, 1u);
  EXPECT_EQ(core->nextDelay, 1);
  EXPECT_EQ(h->timerPending, 1);
  // Idle: nothing asked for, nothing armed.
  EXPECT_EQ(door(core, AppEvent_Host_TimerExpiry, (intptr_t)h->timerReference), 1);
  ASSERT_EQ(core->runState, OsHooks_RunState_Idle);
  QevCore_setTimeSlice(core, 20, 40);
  before = core->clockBase;
  QevCore_setTimeSlice(core, 1, 40);
  EXPECT_EQ(core->clockBase, before);
  EXPECT_EQ(h->timerPending, 0);
}

TEST_F(CoreEngine, ControlEventsOnlyForPanAndZoom) {
  EXPECT_EQ(OsHooks_queueControlEvent(core, 17, 1, 2, 3), 0);
  EXPECT_EQ(AppEvent_noOfEvents(h->queue), 0);
  EXPECT_EQ(OsHooks_queueControlEvent(core, AppEvent_Pan, 1, 2, 0), 0);
  EXPECT_EQ(OsHooks_queueControlEvent(core, AppEvent_Zoom, 1, 2, 3), 0);
  EXPECT_EQ(AppEvent_noOfEvents(h->queue), 2);
  AppEvent_emptyQueue(h->queue);
}

TEST_F(CoreEngine, ContextItemsAddReplaceAndRemove) {
  int a = 0, b = 0;
  EXPECT_EQ(OsHooks_lookupContextItem(core, 7), nullptr);
  EXPECT_EQ(OsHooks_addContextItem(core, 7, &a), 0);
  EXPECT_EQ(OsHooks_addContextItem(core, 7, &b), 0);
  EXPECT_EQ(OsHooks_lookupContextItem(core, 7), &b);
  OsHooks_removeContextItem(core, 7);
  EXPECT_EQ(OsHooks_lookupContextItem(core, 7), nullptr);
  EXPECT_EQ(OsHooks_addContextItem(nullptr, 1, &a), Error_MissingArgument);
}

int infoCalls;
int countInfo(Quarel_Context *, int, void *, void *) {
  infoCalls++;
  return 0;
}

TEST_F(CoreEngine, InformationEventsGoWhereTheirTargetSays) {
  infoCalls = 0;
  ASSERT_EQ(OsHooks_addInfoEventCbFn(core, countInfo, nullptr, 1, nullptr), 0);
  OsHooks_sendInfoEvent(core, 0x10002, nullptr); // both by default
  EXPECT_EQ(infoCalls, 1);
  EXPECT_EQ(OsHooks_setInfoEventTarget(core, 0x10002, Event_Target_Host), 0);
  EXPECT_EQ(OsHooks_getInfoEventTarget(core, 0x10002), Event_Target_Host);
  OsHooks_sendInfoEvent(core, 0x10002, nullptr);
  EXPECT_EQ(infoCalls, 1);
  EXPECT_EQ(OsHooks_setInfoEventTarget(core, 0x10002, 0), 0);
  EXPECT_EQ(OsHooks_getInfoEventTarget(core, 0x10002), Event_Target_Both);
  // A shut-down request filter takes 0x10009 over.
  static int filtered;
  filtered = 0;
  Oshooks_blockShutdownRequests(core, [](Quarel_Context *, int) { filtered++; });
  OsHooks_sendInfoEvent(core, 0x10009, nullptr);
  EXPECT_EQ(filtered, 1);
  EXPECT_EQ(infoCalls, 1);
  Oshooks_unblockShutdownRequests(core);
  OsHooks_removeInfoEventCbFn(core, countInfo);
}

// A resolve-before-shut-down function or the product can refuse; a refused
// shut-down changes nothing and commits nothing.
TEST_F(CoreEngine, RefusedShutDownChangesNothing) {
  static int asked, committed, answer;
  asked = committed = 0;
  answer = 0;
  ASSERT_EQ(OsHooks_registerResolveBeforeShutdownFunction(core,
                                                          [](Quarel_Context *, int commit) {
                                                            asked++;
                                                            committed += commit;
                                                            return answer;
                                                          }),
            0);
  EXPECT_EQ(QuarelApp_shutDown(core), 0);
  EXPECT_EQ(committed, 0);
  EXPECT_EQ(Core_slot(ctx)->shutdownStarted, 0);
  EXPECT_EQ(OsHooks_registerResolveBeforeShutdownFunction(core,
                                                          [](Quarel_Context *, int) { return 1; }),
            0);
  // The function agrees now, but the product refuses: still nothing committed.
  answer = 1;
  RefuseShutdown = 1;
  EXPECT_EQ(QuarelApp_shutDown(core), 0);
  EXPECT_EQ(committed, 0);
  EXPECT_NE(h->resolveBeforeShutdown, nullptr);
  EXPECT_EQ(h->shutdownStarted, 0);
  RefuseShutdown = 0;
  EXPECT_EQ(shutDown(), 1);
  EXPECT_GE(committed, 1);
}

// An abort while the product shuts down tears the engine down from the
// abort handler: the door reports it and nothing touches the core after.
TEST_F(CoreEngine, AnAbortDuringShutDownLeavesNoCoreBehind) {
  AbortInShutdown = 1;
  EXPECT_EQ(QuarelApp_shutDown(core), 0);
  AbortInShutdown = 0;
  core = nullptr;
  EXPECT_EQ(host->quarelContext, nullptr);
}

TEST_F(CoreEngine, ShutDownReturnsEveryHeapBlockToTheHost) {
  EXPECT_EQ(shutDown(), 1);
  EXPECT_EQ(host->quarelContext, nullptr);
  EXPECT_EQ(Tablet_Memory_currentAllocation(), liveBefore);
}

TEST(CoreStart, RefusedFlagsAndRefusingProductLeaveNothing) {
  Alien_Context *host = KeldaTest_host();
  Quarel_Context *saved = host->quarelContext;
  unsigned long live = Tablet_Memory_currentAllocation();
  ASSERT_EQ(AlienThread_start(host), 0);
  host->currentThread = host->mainThread;
  pthread_mutex_lock(&host->lock);
  EXPECT_EQ(QuarelApp_start(host, nullptr, productEntry, Quarel_ThreadModel_alienThreads(), 2), 0);
  EXPECT_EQ(host->quarelContext, saved); // refused before anything was made
  EXPECT_EQ(QuarelApp_start(host, nullptr, refusingEntry, Quarel_ThreadModel_alienThreads(), 1), 0);
  EXPECT_EQ(host->quarelContext, nullptr);
  AlienEvent_setQuarelContext(host, saved);
  pthread_mutex_unlock(&host->lock);
  EXPECT_EQ(Tablet_Memory_currentAllocation(), live);
  AlienThread_finalise(host);
  host->currentThread = nullptr;
}

/* ---- with a core thread ----------------------------------------------------------------- */

TEST_F(CoreThread, InputReachesTheProductInOrder) {
  QuarelPointer_down(core, 5, (QuarelPointerButton)0x8000, 10, 20);
  QuarelPointer_move(core, 6, (QuarelPointerButton)0x8000, 11, 21);
  QuarelPointer_up(core, 7, (QuarelPointerButton)0x8000, 12, 22);
  QuarelApp_keyPress(core, 10, nullptr);
  QuarelApp_keyRelease(core, 10);
  QuarelApp_keyboardVisible(core, 1, 1);
  QuarelScreen_setActiveRectangle(core, 1024, 512, 0, 0);
  QuarelScreen_resizeRotate(core, 768, 1024, 0, 0, QuarelRotation0);
  QuarelApp_commitText(core, "hello");
  QuarelApp_activate(core);
  QevDocument_stop(core, 1, (void *)3);
  drain();
  std::vector<std::string> want = {"pointerDown 5 32768 10 20",
                                   "pointerMove 6 32768 11 21",
                                   "pointerUp 7 32768 12 22",
                                   "keyPress 10 0",
                                   "keyRelease 10",
                                   "keyboardVisible 1 1",
                                   "setActiveRectangle 1024 512 0 0",
                                   "resizeRotate 768 1024 0 0 1",
                                   "committedText hello",
                                   "activate",
                                   "stopDocument 3"};
  EXPECT_EQ(Recorded, want);
}

TEST_F(CoreThread, RedrawGoesToTheHeadAndEmptySlotsDrop) {
  QuarelApp_keyPress(core, 1, nullptr);
  QuarelScreen_redraw(core);
  OsHooks_CoreEvent e;
  memset(&e, 0, sizeof e);
  e.code = 36; // no handler for it
  e.core = core;
  EXPECT_EQ(OsHooks_eventSend(&e, nullptr, 2), 1);
  QuarelScreen_physicalRotation(core, 1); // no handler: refused at once
  drain();
  EXPECT_EQ(Recorded, (std::vector<std::string>{"redraw", "keyPress 1 0"}));
}

// Configuration values: the core's special keys, and the product taking a
// value over.
TEST_F(CoreThread, ConfigurationKeysTable) {
  struct Case {
    const char *key;
    int value;
    const char *stringValue; // set as a string when not null
    const char *readKey;
    const char *want; // "" when nothing is stored
  } cases[] = {
      {"DefaultCharacterSet", 0x10002, nullptr, "DefaultCharacterSet", "GBK"},
      {"DefaultCharacterSet", 0x1000D, nullptr, "DefaultCharacterSet", "GBK"}, // unchanged
      {"DefaultCharacterSet", 0, "Big5", "DefaultCharacterSet", "Big5"},
      {"Quarel_placeholderWidthHeight", 40, nullptr, "DefaultImageWidth", "50"},
      {"Quarel_placeholderWidthHeight", 40, nullptr, "DefaultImageHeight", "50"},
      {"FV_singlePageLoad", 1, nullptr, "page.on.demand", "1"},
      {"Quarel_settingsPath", 0, "/s", "History.dir", "/s"},
      {"Quarel_settingsPath", 0, "/s", "Quarel_settingsPath", "/s"},
      {"Some_Key", 7, nullptr, "Some_Key", "7"},
  };
  for (const Case &c : cases) {
    if (c.stringValue != nullptr)
      EXPECT_EQ(QuarelConfig_setString(core, c.key, c.stringValue), 1);
    else
      EXPECT_EQ(QuarelConfig_setInt(core, c.key, c.value), 1);
    drain();
    std::string text;
    onCore([&] {
      uint16_t *got = Pal_Properties_getString(ctx, ctx->properties, c.readKey, nullptr);
      for (uint16_t *p = got; p != nullptr && *p != 0; p++) text += (char)*p;
      Pal_Mem_free(got);
    });
    EXPECT_EQ(text, c.want) << c.key << " -> " << c.readKey;
  }
  // The product takes the value: no property changes.
  TakeConfig = 2;
  EXPECT_EQ(QuarelConfig_setInt(core, "Taken_Key", 5), 1);
  drain();
  TakeConfig = 0;
  uint32_t value = 0;
  onCore([&] { value = Pal_Properties_getInt(ctx, ctx->properties, "Taken_Key", 99); });
  EXPECT_EQ(value, 99u);
}

TEST_F(CoreThread, ShutDownRunsTheProductsHandlerAndEndsTheThread) {
  EXPECT_EQ(shutDown(), 1);
  EXPECT_EQ(Recorded, (std::vector<std::string>{"shutdownPermission", "shutDownEvent"}));
  // Once shut-down started, new resolve functions are refused.
  EXPECT_EQ(RegisterDuringShutdown, std::vector<int>{Error_BadArgument});
  EXPECT_EQ(Tablet_Memory_currentAllocation(), liveBefore);
}

TEST_F(CoreThread, UserRequestNotifyReachesTheProduct) {
  QuarelUserRequest_Request request = {};
  request.result = QuarelUserRequest_Result_Accepted;
  EXPECT_EQ(QuarelUserRequest_notify(core, &request), 1);
  EXPECT_EQ(Recorded, std::vector<std::string>{"userRequestNotify"});
  EXPECT_EQ(QuarelUserRequest_notify(nullptr, &request), 0);
}

TEST_F(CoreThread, TcpNotificationsForNoConnectionWakeNothing) {
  // The TCP layer decides; a handle it does not know is never touched.
  EXPECT_EQ(QuarelTcp_notify(core, 4, nullptr), 0);
  EXPECT_EQ(QuarelTcp_notify(nullptr, 4, nullptr), 0);
}

} // namespace
} // namespace core_test
