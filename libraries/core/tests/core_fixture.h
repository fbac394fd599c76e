// A fixture that starts a real engine through the host's door: the host
// thread service, QuarelApp_start with a recording test product, and the
// deterministic clock frozen at 1000 ms. The test runs as the host thread,
// holding the host mutex throughout (the host's timer thread waits on it),
// and shuts the engine down at the end unless the test already did.
//
// The product's handlers append "slot args" lines to Recorded; with
// coreThread set, the product starts a soft thread that opens a property
// store in a private home folder and runs the core event loop.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "apps/tablet-alien/src/alien_context.h"
#include "apps/tablet-alien/src/alien_thread.h"
#include "apps/tablet-alien/src/alien_timer.h"
#include "libraries/core/core_slot.h"
#include "libraries/platform/runtime/pal_abort.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/core/os_hooks.h"
#include "libraries/core/quarel_api.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/thread/pal_thread_alien.h"

namespace core_test {

inline std::vector<std::string> Recorded;
inline bool WantCoreThread;
inline int RefuseShutdown; // shutdownPermission answers 0 while set
inline int AbortInShutdown; // shutdownPermission aborts the engine while set
inline int TakeConfig;     // configSet answers this
inline std::vector<int> RegisterDuringShutdown;

inline std::string words(const char *name, intptr_t a, intptr_t b, intptr_t c, intptr_t d,
                         intptr_t e, int n) {
  std::string s = name;
  intptr_t w[5] = {a, b, c, d, e};
  for (int i = 0; i < n; i++) s += " " + std::to_string((long)w[i]);
  return s;
}

#define CORE_TEST_HANDLER(fname, n, result)                                                  \
  inline int fname##Handler(Quarel_Context *, intptr_t a, intptr_t b, intptr_t c, intptr_t d, \
                            intptr_t e) {                                                     \
    Recorded.push_back(words(#fname, a, b, c, d, e, n));                                     \
    return result;                                                                            \
  }

CORE_TEST_HANDLER(keyPress, 2, 0)
CORE_TEST_HANDLER(keyRelease, 1, 0)
CORE_TEST_HANDLER(hide, 0, 0)
CORE_TEST_HANDLER(expose, 0, 0)
CORE_TEST_HANDLER(pointerDown, 4, 0)
CORE_TEST_HANDLER(pointerMove, 4, 0)
CORE_TEST_HANDLER(pointerUp, 4, 0)
CORE_TEST_HANDLER(resizeRotate, 5, 0)
CORE_TEST_HANDLER(setActiveRectangle, 4, 0)
CORE_TEST_HANDLER(keyboardVisible, 2, 0)
CORE_TEST_HANDLER(stopDocument, 1, 0)
CORE_TEST_HANDLER(closeDocument, 1, 0)
CORE_TEST_HANDLER(activate, 0, 0)
CORE_TEST_HANDLER(userRequestNotify, 0, 1)

inline int configSetHandler(Quarel_Context *, intptr_t a, intptr_t, intptr_t, intptr_t, intptr_t) {
  Recorded.push_back(a == 0 ? "configSet reload" : "configSet");
  return TakeConfig;
}

inline int redrawHandler(Quarel_Context *, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) {
  Recorded.push_back("redraw");
  return 0;
}

inline int committedTextHandler(Quarel_Context *, intptr_t a, intptr_t, intptr_t, intptr_t,
                                intptr_t) {
  Recorded.push_back(std::string("committedText ") + (const char *)a);
  return 0;
}

inline int shutDownEventHandler(Quarel_Context *core, intptr_t, intptr_t, intptr_t, intptr_t,
                                intptr_t) {
  Recorded.push_back("shutDownEvent");
  RegisterDuringShutdown.push_back(OsHooks_registerResolveBeforeShutdownFunction(
      core, [](Quarel_Context *, int) { return 1; }));
  return 0;
}

inline int shutdownPermissionHandler(Quarel_Context *, intptr_t, intptr_t, intptr_t, intptr_t,
                                     intptr_t) {
  Recorded.push_back("shutdownPermission");
  if (AbortInShutdown) Pal_abort();
  return RefuseShutdown ? 0 : 1;
}

// The slots the tests watch; every other slot stays empty.
inline OsHooks_Handlers testHandlers() {
  OsHooks_Handlers t = {};
  t.keyPress = keyPressHandler;
  t.keyRelease = keyReleaseHandler;
  t.hide = hideHandler;
  t.expose = exposeHandler;
  t.shutDownEvent = shutDownEventHandler;
  t.configSet = configSetHandler;
  t.pointerDown = pointerDownHandler;
  t.pointerMove = pointerMoveHandler;
  t.pointerUp = pointerUpHandler;
  t.resizeRotate = resizeRotateHandler;
  t.redraw = redrawHandler;
  t.setActiveRectangle = setActiveRectangleHandler;
  t.userRequestNotify = userRequestNotifyHandler;
  t.stopDocument = stopDocumentHandler;
  t.closeDocument = closeDocumentHandler;
  t.committedText = committedTextHandler;
  t.keyboardVisible = keyboardVisibleHandler;
  t.activate = activateHandler;
  t.shutdownPermission = shutdownPermissionHandler;
  return t;
}

inline void coreThread(void *data) {
  Quarel_Context *core = (Quarel_Context *)data;
  Kelda_Context *ctx = core->keldaContext;
  ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"coretest");
  Pal_Properties_initialiseCbHandlers(ctx);
  OsHooks_processEvents(ctx);
  Pal_Properties_finaliseCbHandlers(ctx);
  Pal_Properties_finalise(ctx, ctx->properties);
  ctx->properties = nullptr;
}

inline int productEntry(Quarel_Context *core, void *) {
  OsHooks_Handlers table = testHandlers();
  OsHooks_registerHandlers(core, &table);
  if (!WantCoreThread) return 1;
  Pal_Thread *t = nullptr;
  if (Pal_Thread_create(core->keldaContext, &t, 4, coreThread, core, "core", 0) != 0) return 0;
  Pal_Thread_detach(t);
  return 1;
}

inline int refusingEntry(Quarel_Context *, void *) { return 0; }

class CoreEngine : public ::testing::Test {
 protected:
  void SetUp() override { start(); }
  void TearDown() override { stop(); }

  void start(bool withCoreThread = false, Quarel_ProductEntry entry = productEntry) {
    Recorded.clear();
    RegisterDuringShutdown.clear();
    RefuseShutdown = 0;
    TakeConfig = 0;
    WantCoreThread = withCoreThread;
    host = KeldaTest_host();
    saved = host->quarelContext;
    char dir[] = "/tmp/coretest-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    home = dir;
    oldHome = getenv("HOME") != nullptr ? getenv("HOME") : "";
    setenv("HOME", home.c_str(), 1);
    liveBefore = Tablet_Memory_currentAllocation();
    ASSERT_EQ(AlienThread_start(host), 0);
    host->currentThread = host->mainThread;
    pthread_mutex_lock(&host->lock);
    locked = true;
    started = QuarelApp_start(host, nullptr, entry, Quarel_ThreadModel_alienThreads(), 1);
    core = host->quarelContext;
    if (!started || core == saved) {
      core = nullptr;
      return;
    }
    ctx = core->keldaContext;
    h = Core_hostSlot(core)->hooks;
    ctx->deterministicClock = 1;
    core->clockShift = 32; // frozen: tests move clockBase themselves
    core->clockBase = 1000;
    core->lastUpTime = 0;
    drain();
  }

  // Runs the scheduler until no thread is runnable.
  void drain() {
    for (int i = 0; i < 10000 && OsHooks_runScheduler(core); i++) {
    }
  }

  // Runs fn on the core thread (a custom event) and waits for it.
  void onCore(std::function<void()> fn) {
    ASSERT_EQ(OsHooks_queueCustomEvent(
                  core, [](Quarel_Context *, void *p) { (*(std::function<void()> *)p)(); }, &fn,
                  nullptr),
              0);
    drain();
  }

  // Shuts the engine down (when it still runs) and gives the test core back.
  int shutDown() {
    int result = 1;
    if (core != nullptr) {
      result = QuarelApp_shutDown(core);
      if (result == 1) core = nullptr;
    }
    return result;
  }

  void stop() {
    if (host == nullptr) return; // never started: a case that skipped first
    if (core != nullptr) {
      RefuseShutdown = 0;
      EXPECT_EQ(shutDown(), 1);
    }
    AlienEvent_setQuarelContext(host, saved);
    if (locked) pthread_mutex_unlock(&host->lock);
    locked = false;
    Tablet_Timer_destroy(host);
    AlienThread_finalise(host);
    host->currentThread = nullptr;
    setenv("HOME", oldHome.c_str(), 1);
    std::string rm = "rm -rf '" + home + "'";
    EXPECT_EQ(system(rm.c_str()), 0);
  }

  Alien_Context *host = nullptr;
  Quarel_Context *saved = nullptr;
  Quarel_Context *core = nullptr;
  Kelda_Context *ctx = nullptr;
  OsHooks_State *h = nullptr;
  int started = 0;
  bool locked = false;
  unsigned long liveBefore = 0;
  std::string home, oldHome;
};

// The same engine with the product's core thread running its event loop.
class CoreThread : public CoreEngine {
 protected:
  void SetUp() override { start(true); }
};

} // namespace core_test
