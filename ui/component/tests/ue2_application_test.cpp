// The UE2 application API: handles and their references, start and stop,
// handlers on the command thread, messages, and the client's farewell.
#include <gtest/gtest.h>

#include "libraries/platform/memory/pal_mem_test.h"

#include "libraries/strings/containers/collection.h"
#include "ui/component/tests/app_fixture.h"
#include "ui/component/ue2/ue2_application.h"
#include "libraries/core/screen_db.h"
#include "ui/component/screen.h"
#include "ui/component/ue2/ue2_client.h"

using namespace apptest;

namespace {

typedef std::vector<std::string> Lines;

// Takes over the error: reads its number, then destroys it, so a result can go straight in from
// the call that made it. A null error is success and gives 0 here, since UE2Error_getNumber writes
// UE2Error_Unknown for null and that would look like a failure.
int number(UE2Error *e) {
  int n = 0;
  UE2Error_getNumber(e, &n);
  UE2Error_destroy(e);
  return e == nullptr ? 0 : n;
}

// Labels a log entry by the application's id, so tests with several applications can tell their
// entries apart. The error goes straight to UE2Error_destroy, which accepts null.
std::string who(UE2Application *app) {
  int32_t id = 0;
  UE2Error_destroy(UE2Application_getID(app, &id));
  return "app" + std::to_string(id);
}

// The data is read as a C string, so this handler must be registered with one.
void onStart(UE2ClientContext *, UE2Application *app, void *data) {
  note(who(app) + " start " + (const char *)data);
}
void onStop(UE2ClientContext *, UE2Application *app, int32_t code, void *) {
  note(who(app) + " stop " + std::to_string(code));
}
void onForeground(UE2ClientContext *, UE2Application *app, void *) { note(who(app) + " foreground"); }
void onBackground(UE2ClientContext *, UE2Application *app, void *) { note(who(app) + " background"); }
// Asks for the id through who(), so the handle must still answer while its destroy handler runs.
void onDestroy(UE2ClientContext *, UE2Application *app, void *) { note(who(app) + " destroy"); }
// Notes the stage, the size as width x height and the rotation; the two unnamed values between
// height and rotation are left out of the log.
void onResize(UE2ClientContext *, UE2Application *app, int32_t stage, int32_t w, int32_t h, int32_t,
              int32_t, int32_t rot, void *) {
  note(who(app) + " resize " + std::to_string(stage) + " " + std::to_string(w) + "x" +
       std::to_string(h) + " " + std::to_string(rot));
}
void onKeyboard(UE2ClientContext *, UE2Application *app, int32_t flag, int32_t shown, void *) {
  note(who(app) + " keyboard " + std::to_string(flag) + " " + std::to_string(shown));
}
void onMsg(UE2Application *, uintptr_t first, uintptr_t second, void *) {
  note("msg " + std::to_string(first) + " " + std::to_string(second));
}
// Notes the first value alone, which is enough to pair a cleanup with its message.
void msgCleanup(UE2Application *, uintptr_t first, uintptr_t) { note("cleanup " + std::to_string(first)); }

// Adds a client, tied to the component manager of the base fixture, to each test. Handlers write
// to the shared log through note(), and take() returns what was logged since the last take().
class UE2AppTest : public AppTest {
protected:
  void SetUp() override {
    AppTest::SetUp();
    // An ASSERT in this lambda leaves the lambda and not SetUp, so a failure here is recorded but
    // does not itself stop the rest of SetUp.
    run([&] {
      client = UE2Client_initialise();
      ASSERT_NE(client, nullptr);
      ASSERT_EQ(UE2Client_initialiseLocal(ctx, components, client, nullptr, nullptr, nullptr, nullptr), 1);
    });
  }
  void TearDown() override {
    // Works from the context and not from the client pointer, so it also serves the test that has
    // already finalised its client and set the pointer to null.
    run([&] { UE2Client_finaliseAll(ctx); });
    AppTest::TearDown();
  }
  // Holds the handler lock: queued calls wait until it is let go.
  void hold(bool on) {
    // The guard is set up on taking alone; letting go must find the same guard that was locked.
    // Each hold(true) therefore needs its hold(false) before drain(), or the queued calls would
    // wait for the lock and the queue would not empty.
    if (on) UE2Event_SyncData_initialise(ctx, &guard);
    UE2Event_SyncData_lock(&guard, on ? 1 : 0);
  }
  UE2Event_SyncData guard = {};
  // Runs every queued handler call; afterwards the thread takes no more.
  void drain() {
    run([&] { UE2Event_queueWaitEmpty(ctx); });
  }
  // Set to null by a test that finalises the client itself.
  UE2ClientContext *client = nullptr;
};

// Counts the references through the test: two creations make 2, the lookup by id makes 3, two
// destroys leave 1. The second lookup makes 2 again and the last two destroys reach 0, when the
// application is gone from the client and the manager.
TEST_F(UE2AppTest, OneIdMakesOneHandleWithAReferencePerCreation) {
  run([&] {
    UE2Application *first = nullptr, *second = nullptr, *byId = nullptr;
    EXPECT_EQ(UE2Application_create(client, "one", 7, &first), nullptr);
    // The id decides, not the name: another name with id 7 still gives the first handle.
    EXPECT_EQ(UE2Application_create(client, "other name", 7, &second), nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->references, 2);
    // Adds no reference, which is why no destroy answers to this call in the count.
    EXPECT_EQ(UE2Application_getCurrentApp(client), first);
    EXPECT_EQ(UE2Application_getApplicationById(client, 7, &byId), nullptr);
    EXPECT_EQ(byId, first);
    UE2Application_destroy(byId);
    UE2Application_destroy(first);
    EXPECT_EQ(UE2Application_getApplicationById(client, 7, &byId), nullptr);
    ASSERT_EQ(byId, second); // still there: one reference left
    UE2Application_destroy(byId);
    UE2Application_destroy(second);
    // An unknown id is not an error: the call succeeds and sets the handle to null.
    EXPECT_EQ(UE2Application_getApplicationById(client, 7, &byId), nullptr);
    EXPECT_EQ(byId, nullptr);
    EXPECT_EQ(Collection_getCount(manager->applications), 0);
    EXPECT_EQ(UE2Application_getCurrentApp(client), nullptr);

    // Id 0 comes from the name; bad arguments are told apart.
    UE2Application *empty = nullptr;
    EXPECT_EQ(UE2Application_create(client, "", 0, &empty), nullptr);
    EXPECT_EQ(who(empty), "app5382");
    // Starts as a pointer that is not null, so the check shows that the getter wrote it. The name
    // comes back as a string the caller must free, even when it is empty.
    char *name = (char *)1;
    EXPECT_EQ(UE2Application_getName(empty, &name), nullptr);
    EXPECT_STREQ(name, "");
    Pal_Mem_free(name);
    // With id 0 and no name there is nothing to take an id from. The failure also clears the
    // output, so this variable no longer holds the handle made above.
    EXPECT_EQ(number(UE2Application_create(client, nullptr, 0, &empty)), UE2Error_BadArgument);
    EXPECT_EQ(empty, nullptr);
    // Both arguments are bad; the handle is judged first.
    EXPECT_EQ(number(UE2Application_getID(nullptr, nullptr)), UE2Error_InvalidHandle);
    UE2Application *made = nullptr;
    // Gets the lost handle back by its id. The lookup adds a reference to the one from the
    // creation, hence two destroys.
    EXPECT_EQ(UE2Application_getApplicationById(client, 5382, &made), nullptr);
    UE2Application_destroy(made);
    UE2Application_destroy(made);
  });
}

// Starts two applications and stops the second, then compares the whole log at the end, because
// the handlers run on the command thread and not inside these calls.
TEST_F(UE2AppTest, StartStopAndForegroundRunTheirHandlersInOrder) {
  UE2Application *a1 = nullptr, *a2 = nullptr;
  run([&] {
    ASSERT_EQ(UE2Application_create(client, "a", 1, &a1), nullptr);
    ASSERT_EQ(UE2Application_create(client, "b", 2, &a2), nullptr);
    for (UE2Application *app : {a1, a2}) {
      EXPECT_EQ(UE2Application_setOnStartHandler(app, onStart, (void *)"data"), nullptr);
      EXPECT_EQ(UE2Application_setOnStopHandler(app, onStop, nullptr), nullptr);
      EXPECT_EQ(UE2Application_setOnForegroundHandler(app, onForeground, nullptr), nullptr);
      EXPECT_EQ(UE2Application_setOnBackgroundHandler(app, onBackground, nullptr), nullptr);
    }
    EXPECT_EQ(UE2Application_start(a1, 1), nullptr);
    // The refused start leaves no entry: the expected log has a single start for app1.
    EXPECT_EQ(number(UE2Application_start(a1, 0)), UE2Error_AlreadyStarted);
    EXPECT_EQ(UE2Application_start(a2, 1), nullptr);
    EXPECT_EQ(UE2Application_getCurrentApp(client), a2);
    // The state reads 0 while the application runs and 1 once it has been stopped.
    EXPECT_EQ(UE2Application_getState(a2), 0);
    EXPECT_EQ(UE2Application_stop(a2), nullptr);
    EXPECT_EQ(number(UE2Application_stop(a2)), UE2Error_NotStarted);
    EXPECT_EQ(UE2Application_getState(a2), 1);
    EXPECT_EQ(UE2Application_getCurrentApp(client), a1); // raised when a2 stopped
  });
  drain();
  // The application coming forward is told before the one going back: app2 foreground precedes
  // app1 background, and on the stop app1 foreground precedes app2 background. The stop handler
  // comes last, with code 0.
  EXPECT_EQ(take(), (Lines{"app1 start data", "app1 foreground", "app2 start data", "app2 foreground",
                           "app1 background", "app1 foreground", "app2 background", "app2 stop 0"}));
}

TEST_F(UE2AppTest, ClearingOneHandlerLeavesTheOthers) {
  UE2Application *app = nullptr;
  run([&] {
    ASSERT_EQ(UE2Application_create(client, "r", 3, &app), nullptr);
    EXPECT_EQ(UE2Application_setOnResizeHandler(app, onResize, nullptr), nullptr);
    EXPECT_EQ(UE2Application_setOnKeyboardVisibleHandler(app, onKeyboard, nullptr), nullptr);
    // Keeps the first resize in the queue until its handler has been cleared; without the hold it
    // could run before that and be logged.
    hold(true);
    // The manager's methods are called here with the component lock held, and it is let go before
    // the next call through the client API.
    Comp_lock(ctx);
    m()->notifyScreenResize(manager, 2, 480, 640, 0, 0, 2);
    Comp_unlock(ctx);
    EXPECT_EQ(UE2Application_setOnResizeHandler(app, nullptr, nullptr), nullptr);
    // Clearing a handler never set is no failure.
    EXPECT_EQ(UE2Application_setOnActivateHandler(app, nullptr, nullptr), nullptr);
    Comp_lock(ctx);
    // By now there is no resize handler, while the keyboard handler set beside it must still be
    // called.
    m()->notifyScreenResize(manager, 4, 640, 480, 0, 0, 1);
    m()->notifyKeyboardVisible(manager, 1, 0);
    Comp_unlock(ctx);
    hold(false);
  });
  drain();
  // The first resize was queued while its handler was set; it runs with the
  // handler in force when it runs, so it is skipped too.
  EXPECT_EQ(take(), (Lines{"app3 keyboard 1 0"}));
}

TEST_F(UE2AppTest, AMessageToADestroyedApplicationRunsOnlyItsCleanup) {
  run([&] {
    UE2Application *app = nullptr;
    ASSERT_EQ(UE2Application_create(client, "m", 4, &app), nullptr);
    // No handler was ever set: nothing to deliver to; cleaned up at once.
    EXPECT_EQ(UE2Application_postMsg(app, 1, 0, msgCleanup), nullptr);
    // This take() also empties the log, so the later checks do not see cleanup 1 again.
    EXPECT_EQ(take(), (Lines{"cleanup 1"}));
    EXPECT_EQ(UE2Application_setOnMsgHandler(app, onMsg, nullptr), nullptr);
    EXPECT_EQ(UE2Application_setOnDestroyHandler(app, onDestroy, nullptr), nullptr);
    // Keeps both messages undelivered until the application has been destroyed.
    hold(true);
    EXPECT_EQ(UE2Application_postMsg(app, 2, 20, msgCleanup), nullptr);
    // A message may have no cleanup; this one then vanishes without an entry.
    EXPECT_EQ(UE2Application_postMsg(app, 3, 30, nullptr), nullptr);
    // The destroy handler runs at once; the queued messages find the
    // sink's guard destroyed (the sink itself is held by them).
    UE2Application_destroy(app);
    EXPECT_EQ(take(), (Lines{"app4 destroy"}));
    hold(false);
  });
  drain();
  // No msg entry for either message, and a cleanup for the one that had it.
  EXPECT_EQ(take(), (Lines{"cleanup 2"}));
}

TEST_F(UE2AppTest, MessagesReachTheHandlerInOrder) {
  UE2Application *app = nullptr;
  run([&] {
    ASSERT_EQ(UE2Application_create(client, "m", 5, &app), nullptr);
    EXPECT_EQ(UE2Application_setOnMsgHandler(app, onMsg, nullptr), nullptr);
    EXPECT_EQ(UE2Application_postMsg(app, 1, 10, msgCleanup), nullptr);
    EXPECT_EQ(UE2Application_postMsg(app, 2, 20, msgCleanup), nullptr);
  });
  drain();
  // A message is cleaned up right after its handler, before the next message is delivered.
  EXPECT_EQ(take(), (Lines{"msg 1 10", "cleanup 1", "msg 2 20", "cleanup 2"}));
  // After the queue drained, posts are refused and cleaned up.
  run([&] {
    EXPECT_NE(number(UE2Application_postMsg(app, 3, 30, msgCleanup)), 0);
    EXPECT_EQ(take(), (Lines{"cleanup 3"}));
  });
}

// A message whose post fails at any allocation is cleaned up once and never
// delivered.
TEST_F(UE2AppTest, AMessageWhosePostRunsOutOfMemoryIsCleanedUpOnce) {
  UE2Application *app = nullptr;
  Lines delivered;
  run([&] {
    ASSERT_EQ(UE2Application_create(client, "m", 5, &app), nullptr);
    EXPECT_EQ(UE2Application_setOnMsgHandler(app, onMsg, nullptr), nullptr);
    // Keeps accepted messages in the queue, so that take() inside the loop sees just the cleanup
    // of the post that failed.
    hold(true);
    // Lets allocation n of each post fail in turn. When a post makes fewer than n allocations
    // nothing fails and the message is accepted, which is why the outcome is read from the
    // injection count.
    for (unsigned long n = 1; n <= 5; n++) {
      Pal_Mem_Test_failAllocation(n, 1);
      UE2Error *e = UE2Application_postMsg(app, n, 0, msgCleanup);
      bool failed = Pal_Mem_Test_failuresInjected() != 0;
      // Disarmed before the checks, so that a failure not yet used cannot strike a later
      // allocation.
      Pal_Mem_Test_disarm();
      if (failed) {
        EXPECT_NE(number(e), 0) << n;
        EXPECT_EQ(take(), (Lines{"cleanup " + std::to_string(n)})) << n;
      } else {
        EXPECT_EQ(e, nullptr) << n;
        // Written in the format of onMsg and msgCleanup, to be compared with the log after the
        // drain.
        delivered.push_back("msg " + std::to_string(n) + " 0");
        delivered.push_back("cleanup " + std::to_string(n));
      }
    }
    hold(false);
  });
  drain();
  // At least one post must have got through, or comparing two empty lists would prove nothing.
  EXPECT_FALSE(delivered.empty());
  EXPECT_EQ(take(), delivered);
}

TEST_F(UE2AppTest, TheClientStopsAndDropsItsApplicationsWhenItGoes) {
  run([&] {
    UE2Application *app = nullptr, *again = nullptr;
    ASSERT_EQ(UE2Application_create(client, "f", 6, &app), nullptr);
    // A second reference that the test does not give back: the client must drop the application
    // whatever its count.
    ASSERT_EQ(UE2Application_create(client, "f", 6, &again), nullptr);
    EXPECT_EQ(UE2Application_setOnDestroyHandler(app, onDestroy, nullptr), nullptr);
    EXPECT_EQ(UE2Application_start(app, 1), nullptr);
    Sink *s = makeSink(ctx, 1);
    Comp_lock(ctx);
    // Listens on the manager's own object for id 6, so that the stop is seen from the engine side
    // as well as through the client handle.
    IApplicationClass *engineSide = m()->getApplication(manager, 6);
    EXPECT_EQ(a(engineSide)->registerEventHandler(engineSide, ApplicationEvent_Stopped, &s->base), nullptr);
    Comp_unlock(ctx);
    // Throws away what was logged so far, so that the next check covers the farewell alone.
    take();
    UE2Client_finalise(client);
    client = nullptr;
    // The application is stopped first and its handle destroyed after. Both entries are there
    // without a drain, so they were made during UE2Client_finalise.
    EXPECT_EQ(take(), (Lines{"sink1 stopped 0", "app6 destroy"}));
    EXPECT_EQ(Collection_getCount(manager->applications), 0);
    // Gives back the test's own reference to the sink.
    IUnknown_release(s);
  });
}

TEST_F(UE2AppTest, TheScreenIsFoundWhenItRegistersAfterTheManager) {
  // Returns 0 on success, as do the screen calls below, unlike UE2Client_initialiseLocal, which
  // returns 1.
  ASSERT_EQ(ScreenDB_initialise(ctx), 0);
  Kelda_Screen *ks = nullptr;
  ASSERT_EQ(Kelda_Screen_initialise(ctx, &ks), 0);
  ks->width = 320;
  ks->height = 200;
  ASSERT_EQ(Screen_add(ctx, ks), 0);
  run([&] {
    IScreenClass *screen = nullptr;
    ASSERT_EQ(Screen_create(ctx, &screen), 0);
    Comp_lock(ctx);
    // The manager is already there from the fixture, so it has to notice a screen that arrives
    // later.
    EXPECT_EQ(ComponentManager_registerComponent(components, &screen->base), nullptr);
    Comp_unlock(ctx);
    UE2Application *app = nullptr;
    ASSERT_EQ(UE2Application_create(client, "s", 9, &app), nullptr);
    int32_t w = 0, h = 0, rotation = 0;
    EXPECT_EQ(UE2Application_getDimensions(app, &w, &h), nullptr);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    EXPECT_EQ(UE2Application_getRotation(app, &rotation), nullptr);
    // The test sets a size but no rotation, so 1 is what a new screen reports; without a screen
    // the next test reads 0.
    EXPECT_EQ(rotation, 1);
    UE2Application_destroy(app);
    // Once the screen leaves, the manager forgets it.
    Comp_lock(ctx);
    // Unregistered before the test's own reference is released, so the screen still exists while
    // the manager lets go of it.
    ComponentManager_unregisterComponent(components, &screen->base);
    EXPECT_EQ(manager->screen, nullptr);
    IUnknown_release(screen);
    Comp_unlock(ctx);
  });
  ScreenDB_finalise(ctx);
}

TEST_F(UE2AppTest, ScreenCallsWithoutAScreenAndRedrawNesting) {
  run([&] {
    UE2Application *app = nullptr;
    ASSERT_EQ(UE2Application_create(client, "s", 8, &app), nullptr);
    // The outputs start at 1 so that a 0 written by a call can be seen.
    int32_t w = 1, h = 1, rotation = 1, mode = 1;
    EXPECT_EQ(number(UE2Application_getDimensions(app, &w, &h)), 8);
    // A missing output is reported before the missing screen.
    EXPECT_EQ(number(UE2Application_getDimensions(app, nullptr, &h)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2Application_getRotation(app, &rotation)), 8);
    // The rotation is set to 0 although the call failed.
    EXPECT_EQ(rotation, 0);
    // Unlike size and rotation, the mode can be read without a screen.
    EXPECT_EQ(UE2Application_getScreenMode(app, &mode), nullptr);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(UE2Application_suspendRedraw(app), nullptr);
    EXPECT_EQ(UE2Application_resumeRedraw(app), nullptr);
    // One suspend allows one resume; the second has nothing left to undo and is refused, leaving
    // no entry in the log below.
    EXPECT_EQ(number(UE2Application_resumeRedraw(app)), 0x8E06);
    UE2Application_cancelDrag(app);
    EXPECT_EQ(take(), (Lines{"suspendRedraw", "resumeRedraw", "cancelDrag"}));
    UE2Application_destroy(app);
  });
}

// The plain-value read of a model integer: the value where the model has
// it, 0 (with the error let go) where it has not or there is no application.
TEST_F(UE2AppTest, AModelIntegerReadsAsZeroWhereTheModelHasNone) {
  write("app/app.model", "#metadata {\n name: app;\n}\nbutton.main {\n width: 20;\n}\n");
  run([&] {
    UE2Application *app = nullptr;
    ASSERT_EQ(UE2Application_create(client, "m", 9, &app), nullptr);
    ASSERT_EQ(UE2Application_loadModel(app, "file:///app/app.model"), nullptr);
    EXPECT_EQ(UE2Application_modelInt(app, "button.main", "width"), 20);
    // The height is missing from a control that exists, the next control is missing altogether,
    // and last the application is null. A caller cannot tell such a 0 from a stored one.
    EXPECT_EQ(UE2Application_modelInt(app, "button.main", "height"), 0);
    EXPECT_EQ(UE2Application_modelInt(app, "button.other", "width"), 0);
    EXPECT_EQ(UE2Application_modelInt(nullptr, "button.main", "width"), 0);
    UE2Application_destroy(app);
  });
}

} // namespace
