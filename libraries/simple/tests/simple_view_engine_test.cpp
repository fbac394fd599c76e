// The view of the framework over a running engine core: key pans and zoom
// keys queue their control events on the core's queue, continuous
// scrolling follows every document slot, thumbnail sides from the property
// store. The display facade and its document views are recording stand-ins.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "libraries/simple/tests/engine_start.h"
#include "libraries/simple/simple_internal.h"
#include "libraries/simple/tests/fake_display.h"
#include "libraries/core/app_event.h"
#include "libraries/core/screen_db.h"
#include "libraries/core/tests/core_fixture.h"
#include "libraries/core/user_request.h"
#include "libraries/files/url.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/event/locking.h"
#include "libraries/platform/event/shutdown.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/ui_hooks.h"
#include "libraries/start/kelda_start.h"

namespace {

struct View {
  UnidispDocView v;
  int32_t zoom;
};

int32_t viewZoom(UnidispDocView *v) { return ((View *)v)->zoom; }
void viewLimits(UnidispDocView *, int32_t *lo, int32_t *hi) {
  *lo = 0x1000;
  *hi = 0x80000;
}
void viewDestroy(UnidispDocView *v) { Pal_Mem_free(v); }
void viewBox(UnidispDocView *, BoundingBox *b) { *b = {0, 0, 480, 800}; }
int createView(CommonDispman *, Edr *, UnidispDocView **out) {
  auto *v = (View *)Pal_Mem_calloc(1, sizeof(View));
  if (v == nullptr) return Error_OutOfMemory;
  v->zoom = 0x10000;
  v->v.ops.destroy = viewDestroy;
  v->v.ops.getZoom = viewZoom;
  v->v.ops.getZoomLimits = viewLimits;
  v->v.ops.getPageBoundingBox = viewBox;
  *out = &v->v;
  return 0;
}
// The display side's posted-work queue, outliving every facade as the
// application's does; handed out only when a test asks for it.
struct PostedWork {
  void *key;
  void *data;
  Locking_ExecuteFn execute;
};
struct TestQueue {
  Locking_Base base;
  std::vector<PostedWork> items;
  bool handedOut = false;
};
TestQueue *queueOf(Locking_Base *lock) { return (TestQueue *)lock; }
int queuePost(Locking_Base *lock, void *key, void *data, Locking_ExecuteFn execute, Locking_CleanupFn,
              Locking_Queue_Item *) {
  queueOf(lock)->items.push_back({key, data, execute});
  return 0;
}
void queueClear(Locking_Base *lock, void *key) {
  for (PostedWork &w : queueOf(lock)->items)
    if (w.key == key) w.execute = nullptr, w.key = nullptr;
}
TestQueue Queue = [] {
  TestQueue q;
  q.base.callback.self = &q.base;
  q.base.callback.post = queuePost;
  q.base.callback.clear = queueClear;
  return q;
}();
void facadeManager(CommonDispman *, UnidispClient **manager, Locking_Base **lock, int *shared) {
  *manager = nullptr;
  *lock = Queue.handedOut ? &Queue.base : nullptr;
  *shared = 0;
}

// The facade's display manager and a column's item manager (never read here).
void finishFacade(CommonDispman *f) {
  f->ops.getUnidispManager = facadeManager;
  f->itemManager = (DocViewItemManager *)f;
}

Kelda_Screen Screen = FakeDisplay::screen();

// Takes every queued control event of the code off the queue: {a, b, c}.
struct Taken {
  int code;
  std::vector<std::vector<intptr_t>> events;
};
int takeControl(AppEvent *e, void *data) {
  auto *t = (Taken *)data;
  if (e->kind != 1 || e->e.code != t->code) return 0;
  t->events.push_back({e->e.data[0], e->e.data[1], e->e.data[2]});
  return 1;
}

class ViewEngine : public core_test::CoreEngine {
 protected:
  SimpleLib *lib = nullptr;
  SimpleDocument *doc = nullptr;

  void SetUp() override {
    start(true);
    ASSERT_NE(core, nullptr);
    onCore([&] {
      ASSERT_EQ(SimpleTest_startEngine(ctx, false), 0);
    });
  }
  void TearDown() override {
    onCore([&] {
      if (lib != nullptr) SimpleLib_destroy(&lib);
      Kelda_Stop_subset(ctx, Kelda_StartSubset_DocumentEngine);
      Kelda_Stop_subset(ctx, Kelda_StartSubset_Tracker);
      CommonUserRequest_finalise(core);
      ShutdownCallbacks_run(ctx);
      Event_stopTimer(ctx, ctx->events);
      Event_finalise(&ctx->events);
      ShutdownCallbacks_finalise(ctx);
    });
    CoreEngine::TearDown();
  }
  void setInt(const char *key, uint32_t value) {
    onCore([&] { Pal_Properties_setInt(ctx, ctx->properties, key, value, 0); });
  }
  // A handle with one current slot; tuning adjusted by tune before the
  // record is handed over.
  void create(void (*tune)(SimpleApp_FeatureTuning *) = nullptr) {
    onCore([&] {
      SimpleLib_Config c = {};
      c.flowMode = 0x10000;
      c.smartScrolling = 1;
      c.renderBuffers = 1;
      c.autoDisplay = 1;
      FakeDisplay::use(createView, nullptr, finishFacade);
      c.displayConfig = FakeDisplay::config;
      c.scriptSetting = 2;
      c.featureTuning = SimpleApp_FeatureTuning_createDefaults(nullptr);
      if (tune != nullptr) tune(c.featureTuning);
      ASSERT_EQ(SimpleLib_create(core, &c, &Screen, &lib), 0);
      doc = SimpleDocument_getCurrent(lib);
      if (doc == nullptr) {
        ASSERT_EQ(SimpleDocument_create(lib, &doc), 0);
        SimpleDocument_setCurrent(doc);
      }
    });
  }
  std::vector<std::vector<intptr_t>> take(int code) {
    Taken t = {code, {}};
    AppEvent_removeCustom(OsHooks_getEventQueue(core), &t, takeControl);
    return t.events;
  }
};

TEST_F(ViewEngine, KeyPansQueueOnePanAtEachRotation) {
  create();
  for (int rotation : {0, 1}) {
    std::vector<std::vector<intptr_t>> events;
    onCore([&] {
      SimpleScreen_setDrawRotation(lib->screen, rotation);
      int handled = 0;
      AppSimple_handleKeyEvent(lib, 0x10003, 0, &handled, 0); // up, first press
      EXPECT_EQ(handled, 1);
      events = take(16);
    });
    ASSERT_EQ(events.size(), 1u) << rotation;
    EXPECT_EQ(events[0], (std::vector<intptr_t>{0, 32, 0x10004})) << rotation;
  }
  // An auto-repeat of the rotate key is not handled.
  onCore([&] {
    SimpleScreen_setDrawRotation(lib->screen, 0);
    int handled = 1;
    AppSimple_handleKeyEvent(lib, 0x10008, 2, &handled, 0);
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(SimpleScreen_rotation(lib->screen), 0);
  });
}

TEST_F(ViewEngine, AZoomKeyStepsInThreeEvents) {
  create();
  std::vector<std::vector<intptr_t>> events;
  onCore([&] {
    int handled = 0;
    AppSimple_handleKeyEvent(lib, 0x10007, 0, &handled, 0);
    events = take(19);
  });
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], (std::vector<intptr_t>{-1, -1, 74274}));
  EXPECT_EQ(events[1], (std::vector<intptr_t>{-1, -1, 83012}));
  EXPECT_EQ(events[2], (std::vector<intptr_t>{-1, -1, 91752}));
}

// Step counts come from the property store: 0 would divide by zero and a
// huge count would queue millions of events; both are held to 1-16.
TEST_F(ViewEngine, ZoomAndPanIterationsAreClamped) {
  struct {
    uint32_t value;
    size_t zooms;
  } rows[] = {{0, 1}, {0xFFFFFFFFu, 1}, {1000000, 16}};
  for (const auto &r : rows) {
    setInt("FV_zoomIterations", r.value);
    setInt("FV_panIterations", r.value);
    create();
    std::vector<std::vector<intptr_t>> zooms, pans;
    onCore([&] {
      int handled = 0;
      AppSimple_handleKeyEvent(lib, 0x10007, 0, &handled, 0);
      zooms = take(19);
      AppSimple_handleKeyEvent(lib, 0x10004, 0, &handled, 0);
      pans = take(16);
      SimpleLib_destroy(&lib);
    });
    EXPECT_EQ(zooms.size(), r.zooms) << r.value;
    ASSERT_FALSE(zooms.empty());
    EXPECT_EQ(zooms.back()[2], 91752) << r.value;
    intptr_t total = 0;
    for (const auto &p : pans) total += p[1];
    EXPECT_EQ(total, -32) << r.value; // the whole step arrives, however split
    EXPECT_LE(pans.size(), 16u);
  }
}

// Switching continuous scrolling off frees the record of every slot.
TEST_F(ViewEngine, ContinuousScrollingOffFreesEveryRecord) {
  setInt("Quarel_maxDocuments", 2);
  create();
  SimpleDocument *second = nullptr;
  onCore([&] {
    ContScroll_enableContinuousScrollingMode(lib, 1);
    ASSERT_NE(doc->contScroll, nullptr);
    ASSERT_EQ(SimpleDocument_create(lib, &second), 0); // made while the mode is on
    EXPECT_NE(second->contScroll, nullptr);
    ContScroll_enableContinuousScrollingMode(lib, 0);
    EXPECT_EQ(doc->contScroll, nullptr);
    EXPECT_EQ(second->contScroll, nullptr);
    EXPECT_EQ(FeatureAccess_get(lib, FeatureAccess_ContScroll), nullptr);
  });
}

// The views of a continuous column, as the mode's table hands them out by
// index; the mode hears its views closed and reopened.
UnidispDocView *columnViews[2];
std::vector<std::string> columnCalls;
UnidispDocView *columnView(SimpleDocument *, int index) { return index >= 0 && index < 2 ? columnViews[index] : nullptr; }
void columnClose(SimpleDocument *) { columnCalls.push_back("close"); }
void columnReopen(SimpleDocument *) { columnCalls.push_back("reopen"); }
void upperPage(UnidispDocView *, BoundingBox *b) { *b = {0, 0, 480, 400}; }
void lowerPage(UnidispDocView *, BoundingBox *b) { *b = {0, 500, 480, 900}; }

// With continuous scrolling on, the view at a point is the column's view
// whose page holds it, else the nearest (the first of equals); closing the
// slot's document closes and reopens the column's view.
TEST_F(ViewEngine, ContinuousScrollingPicksTheColumnsViewAtAPoint) {
  create();
  onCore([&] {
    ASSERT_EQ(createView(nullptr, nullptr, &columnViews[0]), 0);
    ASSERT_EQ(createView(nullptr, nullptr, &columnViews[1]), 0);
    columnViews[0]->ops.getPageBoundingBox = upperPage;
    columnViews[1]->ops.getPageBoundingBox = lowerPage;
    ContScroll_Ops table = {};
    table.getDocView = columnView;
    table.closeDoc = columnClose;
    table.reopenDoc = columnReopen;
    lib->features->slot[FeatureAccess_ContScroll] = &table;
    struct {
      int x, y, view;
    } rows[] = {{10, 100, 0}, {10, 600, 1}, {10, 450, 0}, {10, 480, 1}, {600, 950, 1}};
    for (const auto &r : rows)
      EXPECT_EQ(SimpleDocument_getDocViewAtPoint(doc, r.x, r.y), columnViews[r.view]) << r.x << "," << r.y;
    columnCalls.clear();
    SimpleDocument_close(lib, doc);
    EXPECT_EQ(columnCalls, (std::vector<std::string>{"close", "reopen"}));
    lib->features->slot[FeatureAccess_ContScroll] = nullptr;
    // Without the mode the slot's own view answers.
    EXPECT_EQ(SimpleDocument_getDocViewAtPoint(doc, 10, 600), SimpleDocument_getDocView(doc));
    viewDestroy(columnViews[0]);
    viewDestroy(columnViews[1]);
  });
}

// A glide's next frame waits in the display side's queue, which outlives
// the handle; destroying the handle withdraws it, so that it never runs on
// the freed handle.
void tallPage(UnidispDocView *, BoundingBox *b) { *b = {0, -2000, 480, 800}; }
void screenLimits(UnidispDocView *, BoundingBox *b) { *b = {0, 0, 480, 800}; }
TEST_F(ViewEngine, DestroyingTheHandleWithdrawsAGlidesPostedFrame) {
  create();
  Queue.items.clear();
  Queue.handedOut = true;
  onCore([&] {
    UnidispDocView *view = nullptr;
    ASSERT_EQ(createView(nullptr, nullptr, &view), 0);
    view->ops.getPageBoundingBox = tallPage;
    view->ops.getPagePanLimits = screenLimits;
    SimpleDocument_setDocView(doc, view);
    auto *glide = (Simple_InertialOps *)FeatureAccess_get(lib, FeatureAccess_Inertial);
    ASSERT_NE(glide, nullptr);
    Simple_InertialScrolling_pan(glide->state, 0, 0, 1000, 0x10003);
    Simple_InertialScrolling_pan(glide->state, 0, -100, 1010, 0x10004);
    Simple_InertialScrolling_pan(glide->state, 0, 0, 1012, 0x10005);
  });
  ASSERT_EQ(Queue.items.size(), 1u);
  EXPECT_EQ(Queue.items[0].data, lib);
  onCore([&] { SimpleLib_destroy(&lib); });
  Queue.handedOut = false;
  EXPECT_EQ(Queue.items[0].execute, nullptr);
  Queue.items.clear();
}

// A Conductor that only records its one conductee, and a component lock
// that is held by nobody else: the test runs the conductee's steps itself.
struct FakeConductee {
  Conductor_StepFn step = nullptr;
  void *data = nullptr;
  int registrations = 0, reschedules = 0;
} Pacer;
int pacerRegister(Kelda_Context *, Conductor_StepFn step, Conductor_ShutdownFn, void *data) {
  Pacer.step = step, Pacer.data = data, Pacer.registrations++;
  return 0;
}
int pacerDeregister(Kelda_Context *, Conductor_StepFn step, void *data) {
  if (step != Pacer.step || data != Pacer.data) return 0;
  Pacer.step = nullptr, Pacer.data = nullptr;
  return 1;
}
int pacerReschedule(Kelda_Context *, Conductor_StepFn step, void *data, int32_t delay) {
  if (step != Pacer.step || data != Pacer.data || delay != 0) return 0;
  Pacer.reschedules++;
  return 1;
}
int noUpdateFn(Kelda_Context *, Conductor_UpdateFn, void *) { return 0; }
void noUpdateFnGone(Kelda_Context *, Conductor_UpdateFn, void *) {}
uint32_t noTime(Kelda_Context *) { return 0; }
int32_t linear(int32_t progress, int32_t) { return progress; }
int notConductor(Kelda_Context *) { return 0; }
const Kelda_ConductorHooks FakeConductor = {.registerConductee = pacerRegister,
                                            .deregisterConductee = pacerDeregister,
                                            .reschedule = pacerReschedule,
                                            .registerUnlockedUpdateFn = noUpdateFn,
                                            .deregisterUnlockedUpdateFn = noUpdateFnGone,
                                            .getTime = noTime,
                                            .applyProfile = linear,
                                            .isRunningOnConductorThread = notConductor};
void noLock(Kelda_Context *) {}
void noAssert(Kelda_Context *, int) {}
int noLevels(Kelda_Context *) { return 0; }
void noRelock(Kelda_Context *, int) {}
const Kelda_CompLockHooks FreeLock = {
    .lock = noLock, .unlock = noLock, .mutexHeldAssert = noAssert, .unlockAll = noLevels, .relock = noRelock};
// The glide's clock, moved on by the test.
uint32_t GlideNow = 0;
uint32_t glideClock(void *) { return GlideNow; }

// A glide's frames come at the Conductor's pace: each frame asks the pacer
// for the next, which posts one frame each time it runs and is due again a
// frame time later; a frame run at once after the one before would spin
// for the whole glide. Once the glide rests the pacer waits, a new glide
// wakes it, and destroying the handle withdraws it.
TEST_F(ViewEngine, AGlidesFramesArePostedOneAtEachRunOfItsPacer) {
  create();
  Queue.items.clear();
  Queue.handedOut = true;
  Pacer = {};
  Simple_InertialOps *glide = nullptr;
  auto fling = [&](uint32_t t) {
    GlideNow = t + 12;
    onCore([&] {
      Simple_InertialScrolling_pan(glide->state, 0, 0, t, 0x10003);
      Simple_InertialScrolling_pan(glide->state, 0, -100, t + 10, 0x10004);
      Simple_InertialScrolling_pan(glide->state, 0, 0, t + 12, 0x10005);
    });
  };
  // Runs the pacer and the frames it posts until the glide rests (at most
  // limit runs); answers the runs.
  auto runGlide = [&](int limit) {
    int runs = 0;
    for (; runs < limit && Simple_InertialScrolling_moving(glide->state); runs++) {
      int32_t due = 0;
      GlideNow += 16;
      onCore([&] { due = Pacer.step(Pacer.data, 0, 0); });
      EXPECT_EQ(due, Conductor_NextFrame);
      EXPECT_EQ(Queue.items.size(), 1u) << "run " << runs;
      if (Queue.items.empty()) break;
      PostedWork w = Queue.items.back();
      Queue.items.clear();
      onCore([&] { w.execute(w.key, w.data); });
      EXPECT_TRUE(Queue.items.empty()) << "a frame posted the next itself";
    }
    return runs;
  };
  onCore([&] {
    UnidispDocView *view = nullptr;
    ASSERT_EQ(createView(nullptr, nullptr, &view), 0);
    view->ops.getPageBoundingBox = tallPage;
    view->ops.getPagePanLimits = screenLimits;
    SimpleDocument_setDocView(doc, view);
    glide = (Simple_InertialOps *)FeatureAccess_get(lib, FeatureAccess_Inertial);
    if (glide != nullptr) Simple_InertialScrolling_setClock(glide->state, glideClock, nullptr);
    ctx->conductorHooks = &FakeConductor;
    ctx->compLockHooks = &FreeLock;
  });
  ASSERT_NE(glide, nullptr);
  fling(1000);
  ASSERT_EQ(Pacer.registrations, 1);
  EXPECT_EQ(Pacer.data, lib);
  EXPECT_TRUE(Queue.items.empty()) << "the first frame waits for the pacer";
  int runs = runGlide(5000);
  EXPECT_GT(runs, 1);
  EXPECT_FALSE(Simple_InertialScrolling_moving(glide->state));
  // At rest the pacer posts nothing and waits to be woken.
  int32_t due = 0;
  onCore([&] { due = Pacer.step(Pacer.data, 0, 0); });
  EXPECT_EQ(due, Conductor_Forever);
  EXPECT_TRUE(Queue.items.empty());
  fling(5000);
  EXPECT_EQ(Pacer.registrations, 1);
  EXPECT_EQ(Pacer.reschedules, 1);
  EXPECT_GT(runGlide(5000), 1);
  onCore([&] {
    SimpleLib_destroy(&lib);
    ctx->conductorHooks = nullptr;
    ctx->compLockHooks = nullptr;
  });
  Queue.handedOut = false;
  EXPECT_EQ(Pacer.step, nullptr) << "the pacer outlives the handle";
  Queue.items.clear();
}

// Thumbnail sides from the property store are held to 2048.
TEST_F(ViewEngine, ThumbnailSidesAreBounded) {
  create();
  setInt("Quarel_thumbnailWidth", 100000);
  setInt("Quarel_thumbnailHeight", 300);
  onCore([&] {
    EXPECT_EQ(AppSimple_thumbnailSide(lib, "Quarel_thumbnailWidth"), 2048);
    EXPECT_EQ(AppSimple_thumbnailSide(lib, "Quarel_thumbnailHeight"), 300);
    AppSimple_initThumbnailSize(lib, 0x10000);
    EXPECT_EQ(Pal_Properties_getInt(ctx, ctx->properties, "Quarel_thumbMaxSize", 0), 1048u);
    AppSimple_initThumbnailSize(lib, 0x10001);
    EXPECT_EQ(Pal_Properties_getInt(ctx, ctx->properties, "Quarel_thumbMaxSize", 0), 4096u);
  });
}

// Leaving page 2 (0-based) for an anchor records the page left, 1-based,
// as the fragment "page-3" of the document's address.
TEST_F(ViewEngine, AnAnchorJumpRecordsThePageLeft) {
  create();
  onCore([&] {
    SimpleDocument_setUrl(doc, Url_createFromUtf8("file://localhost/paper.pdf"));
    char *text = AppSimple_anchorHistoryText(doc, 2);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "file://localhost/paper.pdf#page-3");
    Pal_Mem_free(text);
  });
}

} // namespace
