// The framework over a running engine core: creating and destroying the
// handle (every failing allocation unwinds), the answers without a handle,
// feature tuning from the property store, the engine event queue, and the
// document slots' limits and undo. The display facade is a recording
// stand-in chosen through the display-configuration hook.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "libraries/core/core_slot.h"
#include "libraries/simple/tests/engine_start.h"
#include "libraries/simple/simple_internal.h"
#include "libraries/dispatcher/dispatcher.h"
#include "libraries/edr/events/edr_doc_tracker.h"
#include "libraries/core/screen_db.h"
#include "libraries/core/tests/core_fixture.h"
#include "libraries/core/user_request.h"
#include "libraries/edr/edr.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/event/shutdown.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/start/kelda_start.h"
#include "libraries/core/os_hooks.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/platform/event/event_notify.h"
#include "libraries/platform/ui_hooks.h"

namespace {

std::vector<std::string> facadeCalls;
std::vector<std::vector<intptr_t>> infos; // information codes the core broadcast

void viewDestroy(UnidispDocView *v) {
  facadeCalls.push_back("view destroy");
  Pal_Mem_free(v);
}
void viewClose(UnidispDocView *) { facadeCalls.push_back("view close"); }
int viewReopen(UnidispDocView *, Edr *) {
  facadeCalls.push_back("view reopen");
  return 0;
}
int createView(CommonDispman *, Edr *, UnidispDocView **view) {
  auto *v = (UnidispDocView *)Pal_Mem_calloc(1, sizeof(UnidispDocView));
  if (v == nullptr) return Error_OutOfMemory;
  v->ops.destroy = viewDestroy;
  v->ops.close = viewClose;
  v->ops.reopen = viewReopen;
  *view = v;
  facadeCalls.push_back("view create");
  return 0;
}
void facadeDestroy(CommonDispman *f) { Pal_Mem_free(f); }
unsigned long failuresBeforeFacade; // failures injected when the facade was made
int facadeCreate(Kelda_Context *ctx, const CommonDispman_SharedConfig *, Kelda_Screen *screen, uint32_t colour,
                 CommonDispman **out) {
  failuresBeforeFacade = Pal_Mem_Test_failuresInjected();
  auto *f = (CommonDispman *)Pal_Mem_calloc(1, sizeof(CommonDispman));
  if (f == nullptr) return Error_OutOfMemory;
  f->context = ctx;
  f->screen = screen;
  f->colour = colour;
  f->ops.destroy = facadeDestroy;
  f->ops.createDocView = createView;
  *out = f;
  return 0;
}
void testDisplayConfig(void *record) {
  auto *config = (SimpleApp_DisplayConfig *)record;
  memset(config, 0, sizeof *config);
  config->create = facadeCreate;
}

int recordInfo(Quarel_Context *, int code, void *, void *) {
  infos.push_back({code});
  return 0;
}

Kelda_Screen TestScreen = [] {
  Kelda_Screen s = {};
  s.width = 480;
  s.height = 800;
  s.resolution = 160;
  return s;
}();

class Framework : public core_test::CoreEngine {
 protected:
  void SetUp() override {
    start(true);
    ASSERT_NE(core, nullptr);
    onCore([&] {
      ASSERT_EQ(SimpleTest_startEngine(ctx, false), 0);
      ASSERT_EQ(OsHooks_addInfoEventCbFn(core, recordInfo, nullptr, 1, nullptr), 0);
    });
    facadeCalls.clear();
    infos.clear();
  }
  void TearDown() override {
    onCore([&] {
      OsHooks_removeInfoEventCbFn(core, recordInfo);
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

  SimpleLib_Config config() {
    SimpleLib_Config c = {};
    c.flowMode = 0x10000;
    c.flowModeTextSize = 0xC0000;
    c.smartScrolling = 1;
    c.thumbnailsMax = 5;
    c.cacheMaxSize = 0x20000;
    c.renderBuffers = 5;
    c.autoDisplay = 1;
    c.displayConfig = testDisplayConfig;
    c.scriptSetting = 2;
    return c;
  }

  // Creates a handle on the core thread (with a copy of the built-in
  // tuning); 0 or the result.
  int create(SimpleLib **lib, SimpleLib_Config c) {
    int result = -1;
    onCore([&] {
      c.featureTuning = SimpleApp_FeatureTuning_createDefaults(nullptr);
      result = SimpleLib_create(core, &c, &TestScreen, lib);
      if (result != 0) Pal_Mem_free(c.featureTuning);
    });
    return result;
  }
  void destroy(SimpleLib **lib) {
    onCore([&] { SimpleLib_destroy(lib); });
  }
  void setInt(const char *key, uint32_t value) {
    onCore([&] { Pal_Properties_setInt(ctx, ctx->properties, key, value, 0); });
  }
};

TEST_F(Framework, CreateRegistersTheHandleAndDestroyUndoesIt) {
  SimpleLib *lib = nullptr;
  // The first handle warms the engine's caches up.
  ASSERT_EQ(create(&lib, config()), 0);
  destroy(&lib);
  size_t before = Pal_Mem_Test_allocatedBytes();
  ASSERT_EQ(create(&lib, config()), 0);
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(SimpleContext_self(core), lib);
  EXPECT_EQ(lib->created, 1);
  SimpleDocument *doc = SimpleDocument_getCurrent(lib);
  ASSERT_NE(doc, nullptr);
  EXPECT_NE(doc->viewKey, 0u);
  EXPECT_NE(doc->doc, nullptr);
  EXPECT_EQ(SimpleDocument_fromQuarelView(lib, SimpleDocument_toQuarelView(doc)), doc);
  EXPECT_EQ(SimpleLib_getScreenResolution(lib), 160);
  EXPECT_EQ(lib->background, 0x808080FFu);
  EXPECT_EQ(facadeCalls.back(), "view create");
  destroy(&lib);
  EXPECT_EQ(lib, nullptr);
  EXPECT_EQ(SimpleContext_self(core), nullptr);
  EXPECT_EQ(facadeCalls.back(), "view destroy");
  EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
}

// Every allocation of a create fails in turn (that one alone): each run
// either fails with a code, leaving the caller's tuning record the
// caller's, or gets over the failure; once the handle is destroyed and the
// engine has finished its deferred work, nothing of either is left. (A
// failure inside the document model's own creation of a document leaves a
// few of its blocks behind; those runs are held to a bound instead.)
TEST_F(Framework, EveryFailingAllocationOfCreateUnwinds) {
  SimpleLib *lib = nullptr;
  ASSERT_EQ(create(&lib, config()), 0); // warms the engine's caches up
  destroy(&lib);
  size_t baseline = Pal_Mem_Test_allocatedBytes();
  int failures = 0;
  for (unsigned long n = 1; n < 2000; n++) {
    int err = -1;
    unsigned long injected = 0;
    failuresBeforeFacade = 1;
    onCore([&] {
      SimpleLib_Config c = config();
      c.featureTuning = SimpleApp_FeatureTuning_createDefaults(nullptr);
      ASSERT_NE(c.featureTuning, nullptr);
      Pal_Mem_Test_failAllocation(n, 1);
      err = SimpleLib_create(core, &c, &TestScreen, &lib);
      injected = Pal_Mem_Test_failuresInjected();
      Pal_Mem_Test_disarm();
      if (err != 0) {
        EXPECT_EQ(lib, nullptr);
        Pal_Mem_free(c.featureTuning); // still the caller's
      }
    });
    if (err == 0) destroy(&lib);
    EXPECT_EQ(SimpleContext_self(core), nullptr) << "allocation " << n;
    size_t now = Pal_Mem_Test_allocatedBytes();
    if (failuresBeforeFacade != 0 || injected == 0)
      EXPECT_EQ(now, baseline) << "allocation " << n << " result " << err;
    else
      EXPECT_LE((long)now - (long)baseline, 1024) << "allocation " << n << " result " << err;
    baseline = now;
    if (injected == 0) break; // a run without a failure: every allocation was tried
    failures += err != 0;
  }
  EXPECT_GT(failures, 5);
}

TEST_F(Framework, EntriesWithoutAHandleAnswerTheirTable) {
  int value = 77;
  int32_t lo = 0, hi = 0;
  EXPECT_EQ(SimpleLib_startTransaction(nullptr, nullptr), 16);
  EXPECT_EQ(SimpleLib_getDocFlag(nullptr, nullptr, 1, &value), 16);
  EXPECT_EQ(SimpleLib_getDocFileType(nullptr, nullptr, &value), 16);
  EXPECT_EQ(SimpleLib_undoOperation(nullptr), 16);
  EXPECT_EQ(SimpleLib_getNumberOfUndoOperations(nullptr, &value), 16);
  EXPECT_EQ(SimpleLib_tableInsertRowColumn(nullptr, 7), 16);
  EXPECT_EQ(SimpleLib_getDocument(nullptr), nullptr);
  EXPECT_EQ(SimpleLib_getScreenResolution(nullptr), 0);
  EXPECT_EQ(SimpleLib_viewSelect(nullptr, nullptr), 0);
  EXPECT_EQ(SimpleLib_fitPage(nullptr, 1, 0), 0);
  EXPECT_EQ(SimpleLib_getCurrentZoom(nullptr), 0x10000);
  EXPECT_EQ(SimpleLib_getZoomCentreSetting(nullptr), 0x10000);
  SimpleLib_getZoomLimits(nullptr, &lo, &hi);
  EXPECT_EQ(lo, 0x10000);
  EXPECT_EQ(hi, 0x80000);
  BoundingBox box = {1, 2, 3, 4};
  SimpleLib_getPageBoundingBox(nullptr, &box);
  EXPECT_EQ(box.x0, 0x7FFFFFFF);
  EXPECT_EQ(box.y1, 0x7FFFFFFF);
  EXPECT_EQ(box.x1, (int32_t)0x80000000);
  Point offset = {5, 6};
  SimpleLib_getScreenOffset(nullptr, &offset);
  EXPECT_EQ(offset.x, 0);
  EXPECT_EQ(offset.y, 0);
  EXPECT_EQ(SimpleLib_saveDocument(nullptr, "x", 0, 0), 8);
  EXPECT_EQ(SimpleLib_printDocument(nullptr, nullptr, 0, 0, nullptr, 0, 0, 0), 8);
  EXPECT_EQ(SimpleLib_loadDocument(nullptr, nullptr, nullptr, 0, 0), 16);
  EXPECT_EQ(SimpleLib_getCommonDispman(nullptr), nullptr);
  SimpleLib_destroy(nullptr);
  SimpleLib *none = nullptr;
  SimpleLib_destroy(&none);
  EXPECT_EQ(value, 77);
}

TEST_F(Framework, DocFlagsMapTheirTypes) {
  SimpleLib *lib = nullptr;
  ASSERT_EQ(create(&lib, config()), 0);
  onCore([&] {
    int value = 55;
    EXPECT_EQ(SimpleLib_getDocFlag(lib, nullptr, 3, &value), 8);
    EXPECT_EQ(value, 55); // untouched
    EXPECT_EQ(SimpleLib_setDocFlag(lib, nullptr, 1, 1), 0);
    EXPECT_EQ(SimpleLib_getDocFlag(lib, nullptr, 1, &value), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(SimpleLib_getDocFlag(lib, nullptr, 4, &value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(SimpleLib_getDocFlag(lib, (void *)(uintptr_t)9999, 1, &value), 8);
    // Undo at version 0 changes nothing.
    int count = -1;
    EXPECT_EQ(SimpleLib_getNumberOfUndoOperations(lib, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(SimpleLib_undoOperation(lib), 19);
    EXPECT_EQ(SimpleLib_redoOperation(lib), 19);
  });
  destroy(&lib);
}

// Tuning overrides from the property store, read once.
TEST_F(Framework, TuningFollowsItsPropertiesOnce) {
  struct Row {
    const char *key;
    uint32_t value;
    double zoomOut, zoomLimitMax;
    int fitSmallImages;
  } rows[] = {
      {"FV_zoomOutAmount", 100, 1.4, 8.0, 1},
      {"FV_zoomOutAmount", 150, 1.4, 8.0, 1},
      {"FV_zoomOutAmount", 50, 1.5, 8.0, 1},
      {"FV_ZoomLimitMax", 400, 1.4, 4.0, 1},
      {"EnableImages", 0, 1.4, 8.0, 0},
  };
  for (const Row &r : rows) {
    onCore([&] {
      Pal_Properties_setInt(ctx, ctx->properties, "FV_zoomOutAmount", 60, 0);
      Pal_Properties_setInt(ctx, ctx->properties, "FV_ZoomLimitMax", 800, 0);
      Pal_Properties_setInt(ctx, ctx->properties, "EnableImages", 1, 0);
      Pal_Properties_setInt(ctx, ctx->properties, "FitSmallImages", 1, 0);
      Pal_Properties_setInt(ctx, ctx->properties, r.key, r.value, 0);
    });
    SimpleLib *lib = nullptr;
    ASSERT_EQ(create(&lib, config()), 0);
    const SimpleApp_FeatureTuning *t = lib->config.featureTuning;
    EXPECT_DOUBLE_EQ(t->zoomOutAmount, r.zoomOut) << r.key << " " << r.value;
    EXPECT_DOUBLE_EQ(t->zoomLimitMax, r.zoomLimitMax) << r.key << " " << r.value;
    EXPECT_EQ(t->fitSmallImages, r.fitSmallImages) << r.key << " " << r.value;
    EXPECT_DOUBLE_EQ(t->zoomOutRepeatAmount, 1.4);
    EXPECT_DOUBLE_EQ(t->tessalinOutAmount, 1.2);
    EXPECT_EQ(t->afterSmartScrolling[2], 1);
    EXPECT_EQ(lib->tuningPending, 0);
    // A second update does nothing.
    onCore([&] {
      Pal_Properties_setInt(ctx, ctx->properties, "FV_ZoomLimitMax", 200, 0);
      AppSimple_FeatureTuning_update(lib, lib->config.featureTuning);
    });
    EXPECT_DOUBLE_EQ(t->zoomLimitMax, r.zoomLimitMax);
    destroy(&lib);
  }
  SimpleApp_FeatureTuning *copy = SimpleApp_FeatureTuning_createDefaults(nullptr);
  ASSERT_NE(copy, nullptr);
  EXPECT_DOUBLE_EQ(copy->zoomLimitMin, 0.05);
  Pal_Mem_free(copy);
}

// "Quarel_maxDocuments" 2: a third slot is refused with 23555 and
// 0x1C001; the refused slot, never counted, is neither uncounted nor
// announced as removed.
TEST_F(Framework, SlotsStopAtTheMaximum) {
  setInt("Quarel_maxDocuments", 2);
  SimpleLib *lib = nullptr;
  ASSERT_EQ(create(&lib, config()), 0);
  onCore([&] {
    EXPECT_EQ(lib->documents->count, 1);
    infos.clear();
    SimpleDocument *second = nullptr, *third = nullptr;
    ASSERT_EQ(SimpleDocument_create(lib, &second), 0);
    EXPECT_EQ(SimpleDocument_create(lib, &third), 23555);
    EXPECT_EQ(third, nullptr);
    EXPECT_EQ(lib->documents->count, 2);
    std::vector<intptr_t> codes;
    for (const auto &row : infos) codes.push_back(row[0]);
    EXPECT_EQ(codes, (std::vector<intptr_t>{0x1C000, 0x1C001}));
    // Closing one of two slots destroys it and keeps a current slot.
    SimpleDocument_setCurrent(second);
    SimpleContext_closeDocument(lib, SimpleDocument_toQuarelView(second));
    EXPECT_EQ(lib->documents->count, 1);
    EXPECT_NE(SimpleDocument_getCurrent(lib), nullptr);
    EXPECT_NE(SimpleDocument_getCurrent(lib), second);
  });
  destroy(&lib);
  setInt("Quarel_maxDocuments", 1);
}

// Closing the only slot keeps its view key and shows an empty document.
TEST_F(Framework, ClosingTheOnlySlotKeepsIt) {
  SimpleLib *lib = nullptr;
  ASSERT_EQ(create(&lib, config()), 0);
  onCore([&] {
    SimpleDocument *doc = SimpleDocument_getCurrent(lib);
    uint32_t key = doc->viewKey;
    Edr *before = doc->doc;
    SimpleLib_closeDocument(lib, nullptr);
    EXPECT_EQ(SimpleDocument_getCurrent(lib), doc);
    EXPECT_EQ(doc->viewKey, key);
    EXPECT_NE(doc->doc, nullptr);
    EXPECT_NE(doc->doc, before);
    EXPECT_TRUE(SimpleDocument_checkFlags(doc, SimpleDoc_Closing));
    // A view that names no slot: 23554, and error 0x10002 with no view.
    EXPECT_EQ(SimpleLib_loadDocumentFromFilename(lib, (void *)(uintptr_t)4242, "x.txt", 0, 0), 23554);
    // A reload of a slot that never had a URL does nothing.
    EXPECT_EQ(SimpleLib_loadDocument(lib, nullptr, nullptr, 0, 0), 0);
  });
  EXPECT_NE(std::find(facadeCalls.begin(), facadeCalls.end(), "view reopen"), facadeCalls.end());
  destroy(&lib);
}

/* ---- the pending-load machine on a slot ------------------------------------------------------ */

Url *fileUrl(const char *name) {
  Url *url = nullptr;
  EXPECT_EQ(Url_fromFilename(name, &url, 1), 0);
  return url;
}

// The machine's roads on a live slot, each step checked at once (on the
// core thread, before any translation has run): loads queue behind a
// pending one, a third replaces the second, a loading slot stops first,
// the confirmation swaps the pending document in and the old document's
// end answers it.
TEST_F(Framework, PendingLoadsFollowTheirTable) {
  SimpleLib *lib = nullptr;
  ASSERT_EQ(create(&lib, config()), 0);
  onCore([&] {
    SimpleDocument *doc = SimpleDocument_getCurrent(lib);
    SimpleDocument_Load *l = doc->load;
    Edr *shown = doc->doc;
    // Idle: the load starts at once; the old document stays shown.
    Url *first = fileUrl("no-such-first.txt");
    ASSERT_EQ(SimpleDocument_startNewDocLoad(doc, first, 1), 0);
    EXPECT_EQ(l->state, SimpleLoad_Pending);
    EXPECT_TRUE(SimpleDocument_checkFlags(doc, SimpleDoc_Busy | SimpleDoc_Loading));
    ASSERT_NE(l->pendingDoc, nullptr);
    EXPECT_EQ(doc->doc, shown);
    EXPECT_EQ(SimpleDocument_getUrl(doc), first); // the pending URL while pending
    EXPECT_EQ(SimpleDocument_getEdrFlags(lib, l->pendingDoc) & DocTracker_Pending, DocTracker_Pending);
    // Queued during pending; a third replaces the second.
    ASSERT_EQ(SimpleDocument_startNewDocLoad(doc, fileUrl("no-such-second.txt"), 1), 0);
    Url *third = fileUrl("no-such-third.txt");
    ASSERT_EQ(SimpleDocument_startNewDocLoad(doc, third, 1), 0);
    EXPECT_EQ(l->state, SimpleLoad_Pending);
    EXPECT_EQ(l->queued, 1);
    EXPECT_EQ(l->queuedUrl, third);
    // The confirmation swaps the pending document in.
    Edr *pending = l->pendingDoc;
    facadeCalls.clear();
    infos.clear();
    SimpleDocument_handlePendingEvent(doc, SimpleLoad_Confirm);
    EXPECT_EQ(l->state, SimpleLoad_Swapping);
    EXPECT_EQ(doc->doc, pending);
    EXPECT_EQ(l->pendingDoc, nullptr);
    EXPECT_EQ(l->url, first);
    EXPECT_EQ(facadeCalls, (std::vector<std::string>{"view close", "view reopen"}));
    ASSERT_FALSE(infos.empty());
    EXPECT_EQ(infos.back()[0], 0x1000C);
    // The old document gone with a load queued: the translation is told to
    // stop and the slot waits for the end of the shown load (state 1).
    SimpleDocument_handlePendingEvent(doc, SimpleLoad_Destroyed);
    EXPECT_EQ(l->state, SimpleLoad_Stopping);
    EXPECT_TRUE(SimpleDocument_checkFlags(doc, SimpleDoc_Stopped));
    // That end starts the queued load.
    SimpleDocument_handlePendingEvent(doc, SimpleLoad_ShownEnded);
    EXPECT_EQ(l->state, SimpleLoad_Pending);
    EXPECT_EQ(l->queued, 0);
    EXPECT_EQ(l->pendingUrl, third);
    // A failed pending load is cancelled: back to idle, the shown one kept.
    SimpleDocument_handlePendingEvent(doc, SimpleLoad_PendingFailed);
    EXPECT_EQ(l->pendingDoc, nullptr);
    EXPECT_EQ(l->state, SimpleLoad_Idle);
    EXPECT_FALSE(SimpleDocument_checkFlags(doc, SimpleDoc_Busy));
    EXPECT_EQ(doc->doc, pending);
    // A slot still loading its shown document stops it first.
    Url *fourth = fileUrl("no-such-fourth.txt");
    ASSERT_EQ(SimpleDocument_startNewDocLoad(doc, fourth, 1), 0);
    EXPECT_EQ(l->state, SimpleLoad_Stopping);
    EXPECT_EQ(l->pendingDoc, nullptr);
    EXPECT_EQ(l->queuedUrl, fourth);
    SimpleDocument_handlePendingEvent(doc, SimpleLoad_SwapFailed); // a stop completed
    EXPECT_EQ(l->state, SimpleLoad_Pending);
    EXPECT_EQ(l->pendingUrl, fourth);
  });
  // The translations run (and fail: the files do not exist); the handle
  // then goes with whatever is pending.
  destroy(&lib);
}

/* ---- physical rotation ------------------------------------------------------------------------ */

// After the device turned, the screens are listed again in order of their
// natural orientation; a screen whose move fails for want of memory stays
// listed.
TEST_F(Framework, PhysicalRotationLosesNoScreen) {
  onCore([&] {
    bool ownDb = Core_slot(ctx)->screens == nullptr;
    if (ownDb) ASSERT_EQ(Kelda_Start_subset(ctx, Kelda_StartSubset_ScreenDatabase, nullptr), 0);
    int before = Kelda_Screen_getCount(ctx);
    Kelda_Screen *a = nullptr, *b = nullptr;
    ASSERT_EQ(Kelda_Screen_initialise(ctx, &a), 0);
    ASSERT_EQ(Kelda_Screen_initialise(ctx, &b), 0);
    a->flags = 1u << Kelda_Screen_RotationShift;                                      // natural 1, own 0
    b->flags = (0u << Kelda_Screen_RotationShift) | (1u << Kelda_Screen_InputRotationShift); // natural 0, own 1
    ASSERT_EQ(Screen_add(ctx, a), 0);
    ASSERT_EQ(Screen_add(ctx, b), 0);
    SimpleLib lib = {};
    lib.ctx = ctx;
    lib.core = core;
    lib.screen = SimpleScreen_create(a, 0);
    ASSERT_NE(lib.screen, nullptr);
    // Every move fails: both screens stay.
    Pal_Mem_Test_failAllocation(1, 0);
    EXPECT_EQ(AppSimple_physicalRotation(&lib, 1), 0);
    Pal_Mem_Test_disarm();
    EXPECT_EQ(Kelda_Screen_getCount(ctx), before + 2);
    // With memory: natural orientation 0 first, then 1.
    EXPECT_EQ(AppSimple_physicalRotation(&lib, 1), 0);
    ASSERT_EQ(Kelda_Screen_getCount(ctx), before + 2);
    EXPECT_EQ(Kelda_Screen_get(ctx, before), b);
    EXPECT_EQ(Kelda_Screen_get(ctx, before + 1), a);
    EXPECT_EQ(SimpleScreen_screen(lib.screen), a); // the screen of the remembered natural orientation
    SimpleScreen_destroy(lib.screen);
    Screen_remove(ctx, a);
    Screen_remove(ctx, b);
    Kelda_Screen_finalise(a);
    Kelda_Screen_finalise(b);
    if (ownDb) Kelda_Stop_subset(ctx, Kelda_StartSubset_ScreenDatabase);
  });
}

/* ---- the engine event queue --------------------------------------------------------------------- */

std::vector<intptr_t> processed;
int destroyOnFirst;
int processRecord(SimpleLib *lib, Event *e) {
  processed.push_back((intptr_t)e->dataWord);
  processed.push_back(Simple_EventQ_capacity(lib));
  if (destroyOnFirst) {
    destroyOnFirst = 0;
    Simple_EventQ_destroy(lib);
  }
  return 0;
}

struct QueueTest : Framework {
  SimpleLib lib = {};
  void SetUp() override {
    Framework::SetUp();
    lib.core = core;
    lib.ctx = ctx;
    processed.clear();
    destroyOnFirst = 0;
  }
  void enqueue(int n) {
    for (int i = 0; i < n; i++) {
      Event e = {};
      e.type = Event_Type_TwoWord;
      e.dataWord = (void *)(intptr_t)(i + 1);
      EXPECT_EQ(Simple_EventQ_enqueue(&lib, &e), 0);
    }
  }
};

// Nine events before the drain runs grow the array to 16; they are
// processed in order and the array returns to 8.
TEST_F(QueueTest, GrowsAndShrinksBackAround) {
  onCore([&] {
    ASSERT_EQ(Simple_EventQ_create(&lib, processRecord), 0);
    enqueue(9);
    EXPECT_EQ(Simple_EventQ_capacity(&lib), 16);
    EXPECT_EQ(Simple_EventQ_count(&lib), 9);
  });
  ASSERT_EQ(processed.size(), 18u);
  for (int i = 0; i < 9; i++) EXPECT_EQ(processed[2 * i], i + 1);
  EXPECT_EQ(Simple_EventQ_capacity(&lib), 8);
  EXPECT_EQ(Simple_EventQ_count(&lib), 0);
  onCore([&] { Simple_EventQ_destroy(&lib); });
  EXPECT_EQ(lib.eventQ, nullptr);
}

// Destroyed while a drain is posted: the events go at once, the record
// when the drain runs. Destroyed by the processing of an event: the drain
// stops and frees the record itself.
TEST_F(QueueTest, DestroyWhileADrainIsPostedOrRunning) {
  size_t before = Pal_Mem_Test_allocatedBytes();
  onCore([&] {
    ASSERT_EQ(Simple_EventQ_create(&lib, processRecord), 0);
    enqueue(3);
    Simple_EventQ_destroy(&lib);
  });
  EXPECT_TRUE(processed.empty());
  EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
  destroyOnFirst = 1;
  onCore([&] {
    ASSERT_EQ(Simple_EventQ_create(&lib, processRecord), 0);
    enqueue(4);
  });
  EXPECT_EQ(processed, (std::vector<intptr_t>{1, 8}));
  EXPECT_EQ(lib.eventQ, nullptr);
  EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
}

/* ---- questions to the user ---------------------------------------------------------- */

// A component lock that counts its levels (one thread holds it here).
int lockDepth = 0, locksTaken = 0;
const Kelda_CompLockHooks CountingLock = {
    .lock =
        [](Kelda_Context *) {
          lockDepth++;
          locksTaken++;
        },
    .unlock = [](Kelda_Context *) { lockDepth--; },
    .mutexHeldAssert = [](Kelda_Context *, int) {},
    .unlockAll =
        [](Kelda_Context *) {
          int depth = lockDepth;
          lockDepth = 0;
          return depth;
        },
    .relock = [](Kelda_Context *, int depth) { lockDepth += depth; },
};

struct Questions : Framework {
  void SetUp() override {
    Framework::SetUp();
    saved = ctx->compLockHooks;
    ctx->compLockHooks = &CountingLock;
    lockDepth = 0;
    // Non-blocking requests run on workers.
    onCore([&] {
      ASSERT_EQ(CommonUserRequest_initialise(core), 1);
      if (ctx->workerPool == nullptr) ASSERT_EQ(Kelda_Start_subset(ctx, Kelda_StartSubset_Workers, nullptr), 0);
    });
    answer = nullptr;
    depthsSeen.clear();
    requests.clear();
  }
  void TearDown() override {
    ctx->compLockHooks = saved;
    onCore([&] {
      CommonUserRequest_finalise(core);
      Kelda_Stop_subset(ctx, Kelda_StartSubset_Workers);
    });
    Framework::TearDown();
  }
  // The host's side: each request is answered from the core thread, that
  // is from within the asker's nested loop, with `answer` (null: rejected).
  static void handler(Quarel_Context *core, QuarelUserRequest_Request *r, void *) {
    requests.push_back(r->type);
    if (r->type == QuarelUserRequest_Type_String) {
      auto *s = (QuarelUserRequest_String *)r->requestData;
      stringSeen = {s->stringDefault != nullptr ? s->stringDefault : "", s->maxChar, s->multiline, s->secret,
                    (int)s->format.type, (int)s->format.data.required};
    }
    CommonUserRequest_claimReference(r);
    ASSERT_EQ(OsHooks_queueCustomEvent(core, answerOnCore, r, nullptr), 0);
  }
  static void noTerminate(Quarel_Context *, void *) {}
  static void answerOnCore(Quarel_Context *core, void *data) {
    auto *r = (QuarelUserRequest_Request *)data;
    depthsSeen.push_back(lockDepth);
    if (r->type == QuarelUserRequest_Type_Document_Password)
      ((QuarelUserRequest_Password *)r->requestData)->password = (char *)answer;
    else
      ((QuarelUserRequest_String *)r->requestData)->string = (char *)answer;
    r->result = answer != nullptr ? QuarelUserRequest_Result_Accepted : QuarelUserRequest_Result_Rejected;
    CommonUserRequest_internalNotify(core, r, nullptr);
    CommonUserRequest_releaseReference(r);
  }
  struct StringSeen {
    std::string text;
    int maxChar, multiline, secret, format, required;
    bool operator==(const StringSeen &) const = default;
  };
  static inline const char *answer;
  static inline std::vector<int> depthsSeen;
  static inline std::vector<int> requests;
  static inline StringSeen stringSeen;
  const Kelda_CompLockHooks *saved = nullptr;
};

// The nested loop runs without the lock at whatever depth its caller held
// it (a control's call and the framework's own entry), and takes that
// depth again afterwards.
TEST_F(Questions, TheNestedLoopRunsWithoutTheLockAtAnyDepth) {
  for (int held : {1, 2, 3}) {
    int seen = -1;
    onCore([&] {
      lockDepth = held;
      ASSERT_EQ(OsHooks_queueCustomEvent(
                    core,
                    [](Quarel_Context *q, void *p) {
                      *(int *)p = lockDepth;
                      OsHooks_stopEventLoop(q->keldaContext);
                    },
                    &seen, nullptr),
                0);
      EXPECT_EQ(OsHooks_startEventLoopCompLock(ctx), 0);
      EXPECT_EQ(lockDepth, held);
      lockDepth = 0;
    });
    EXPECT_EQ(seen, 0) << "held " << held;
  }
}

// A document's password: answered from within the nested loop (the lock
// dropped to its whole depth), a preset, or refused.
TEST_F(Questions, ThePasswordQuestionWaitsForItsAnswer) {
  SimpleLib *lib = nullptr;
  ASSERT_EQ(create(&lib, config()), 0);
  onCore([&] {
    ASSERT_EQ(CommonUserRequest_registerHandler(core, QuarelUserRequest_Type_Document_Password, handler, noTerminate,
                                                nullptr),
              1);
  });
  struct Case {
    const char *answer;
    const char *preset;
    int answered;
    const char *text;
    int loops;
  } cases[] = {{"s3cret", nullptr, 1, "s3cret", 1}, {nullptr, nullptr, 0, nullptr, 1}, {nullptr, "pre", 1, "pre", 0}};
  for (const Case &c : cases) {
    answer = c.answer;
    depthsSeen.clear();
    int answerWord = 7;
    char *text = nullptr;
    onCore([&] {
      if (c.preset != nullptr) ASSERT_EQ(CommonUserRequest_setNextPassword(core, c.preset), 0);
      ConfirmEvent confirm = {};
      confirm.kind = 4;
      confirm.answer = &answerWord;
      confirm.word[0] = &text;
      Event e = {};
      e.type = Event_Type_Confirmation;
      e.payload = &confirm;
      lockDepth = 2; // the control's call and the framework's entry
      SimpleLib_processEvent(lib, &e);
      EXPECT_EQ(lockDepth, 2);
      lockDepth = 0;
    });
    EXPECT_EQ(answerWord, c.answered) << (c.answer ? c.answer : "none");
    EXPECT_STREQ(text, c.text);
    Pal_Mem_free(text);
    EXPECT_EQ(depthsSeen, std::vector<int>(c.loops, 0));
  }
  onCore([&] { CommonUserRequest_deRegisterHandler(core, QuarelUserRequest_Type_Document_Password); });
  destroy(&lib);
}

// A password question whose wait is cut short (the engine shutting down)
// while a control still holds the request: the asker withdraws only its own
// reference, so the control's later Rejected answer and release reach a
// live request, and the request is cleaned up once, when the control lets go.
TEST_F(Questions, AQuestionCutShortLeavesTheControlsRequestAlive) {
  SimpleLib *lib = nullptr;
  ASSERT_EQ(create(&lib, config()), 0);
  static QuarelUserRequest_Request *kept;
  kept = nullptr;
  auto keeping = [](Quarel_Context *core, QuarelUserRequest_Request *r, void *) {
    CommonUserRequest_claimReference(r);
    kept = r;
    // Once the broker is done putting it, the nested loop ends without an
    // answer, as at shut-down.
    ASSERT_EQ(OsHooks_queueCustomEventNoReschedule(
                  core,
                  [](Quarel_Context *q, void *) {
                    // An event still waiting lets the loop see the shut-down.
                    OsHooks_queueCustomEvent(q, [](Quarel_Context *, void *) {}, nullptr, nullptr);
                    AppEvent_shutdown(Core_hostSlot(q)->hooks->queue);
                  },
                  nullptr, nullptr),
              0);
  };
  onCore([&] {
    ASSERT_EQ(CommonUserRequest_registerHandler(core, QuarelUserRequest_Type_Document_Password, keeping,
                                                noTerminate, nullptr),
              1);
  });
  int answerWord = 7;
  char *text = nullptr;
  bool done = false;
  // The question's nested loop outlives a first drain: the work is kept
  // here, not in onCore's own copy.
  std::function<void()> ask = [&] {
    ConfirmEvent confirm = {};
    confirm.kind = 4;
    confirm.answer = &answerWord;
    confirm.word[0] = &text;
    Event e = {};
    e.type = Event_Type_Confirmation;
    e.payload = &confirm;
    SimpleLib_processEvent(lib, &e);
    h->queue->shutDown = 0; // the test's engine goes on
    ASSERT_NE(kept, nullptr);
    // The control ends with the question still pending.
    kept->result = QuarelUserRequest_Result_Rejected;
    CommonUserRequest_internalNotify(core, kept, nullptr);
    CommonUserRequest_releaseReference(kept);
    done = true;
  };
  ASSERT_EQ(OsHooks_queueCustomEvent(
                core, [](Quarel_Context *, void *p) { (*(std::function<void()> *)p)(); }, &ask, nullptr),
            0);
  for (int i = 0; i < 100 && !done; i++) drain();
  ASSERT_TRUE(done);
  EXPECT_EQ(answerWord, 0);
  EXPECT_EQ(text, nullptr);
  onCore([&] { CommonUserRequest_deRegisterHandler(core, QuarelUserRequest_Type_Document_Password); });
  destroy(&lib);
}

// An input request: the host sees the request's fields; a request for a
// document that is no slot of the handle asks nothing.
TEST_F(Questions, TheInputRequestAsksTheHostForAText) {
  SimpleLib *lib = nullptr;
  ASSERT_EQ(create(&lib, config()), 0);
  onCore([&] {
    ASSERT_EQ(CommonUserRequest_registerHandler(core, QuarelUserRequest_Type_String, handler, noTerminate, nullptr), 1);
  });
  answer = "typed";
  static uint16_t defaultText[] = {'a', 'b', 0};
  static uint16_t spec[] = {'N', 0};
  struct Case {
    intptr_t flags;
    int format, mark;
    StringSeen want;
  } cases[] = {{5, 0, 0, {"ab", 12, 1, 1, QuarelUserRequest_FormatSpec_None, 0}},
               {0, 1, 2, {"ab", 12, 0, 0, QuarelUserRequest_FormatSpec_WCss, QuarelUserRequest_InputRequired_True}},
               {0, 1, 7,
                {"ab", 12, 0, 0, QuarelUserRequest_FormatSpec_WCss, QuarelUserRequest_InputRequired_NotSpecified}}};
  for (const Case &c : cases) {
    requests.clear();
    depthsSeen.clear();
    onCore([&] {
      Edr_RequestEvent r = {};
      r.kind = Edr_Request_Input;
      r.weak = SimpleDocument_getCurrent(lib)->doc;
      r.obj = (Edr_Obj)c.flags;
      r.text = defaultText;
      r.word4 = 12;
      r.textCount = c.format;
      r.word6 = c.mark;
      r.text2 = spec;
      Event e = {};
      e.type = Event_Type_Request;
      e.payload = &r;
      lockDepth = 1;
      SimpleLib_processEvent(lib, &e);
      EXPECT_EQ(lockDepth, 1);
      lockDepth = 0;
    });
    EXPECT_EQ(requests, std::vector<int>{QuarelUserRequest_Type_String});
    EXPECT_TRUE(stringSeen == c.want) << stringSeen.text << " " << stringSeen.format << " " << stringSeen.required;
    EXPECT_EQ(depthsSeen, std::vector<int>{0});
  }
  requests.clear();
  Edr *other = nullptr;
  onCore([&] {
    Edr_Obj root = nullptr;
    ASSERT_EQ(Kelda_documentCreate(ctx, &other, &root), 0);
    Edr_Obj_releaseHandle(other, root);
    Edr_RequestEvent r = {};
    r.kind = Edr_Request_Input;
    r.weak = other;
    Event e = {};
    e.type = Event_Type_Request;
    e.payload = &r;
    SimpleLib_processEvent(lib, &e);
    Kelda_documentDestroy(other);
  });
  EXPECT_TRUE(requests.empty());
  onCore([&] { CommonUserRequest_deRegisterHandler(core, QuarelUserRequest_Type_String); });
  destroy(&lib);
}

// Printing: the host answers in its own records (every field written);
// the application hears each printer and the search's end, and the print's
// end with the host's message.
TEST_F(Questions, PrinterSearchAndPrintingReportTheHostsAnswers) {
  SimpleLib *lib = nullptr;
  ASSERT_EQ(create(&lib, config()), 0);
  static std::vector<std::vector<intptr_t>> events;
  static QuarelPrint_PrinterInfo printers[2] = {{"id1", "Office", "first floor", QuarelPrint_Emulation_PCL6, 1},
                                                {"id2", "Lab", "", QuarelPrint_Emulation_GDI, 0}};
  static QuarelUserRequest_PrintDocument seen;
  static std::vector<unsigned> seenPages;
  static QuarelUserRequest_Result printResult;
  events.clear();
  auto host = [](Quarel_Context *core, QuarelUserRequest_Request *r, void *) {
    if (r->type == QuarelUserRequest_Type_SearchForPrinters) {
      auto *s = (QuarelUserRequest_SearchForPrinters *)r->requestData;
      *s = {nullptr, "any", printers, 2};
      r->result = QuarelUserRequest_Result_Accepted;
    } else {
      auto *p = (QuarelUserRequest_PrintDocument *)r->requestData;
      seen = *p;
      seen.identifier = nullptr;
      seenPages.assign(p->pages, p->pages + p->numPages);
      EXPECT_STREQ(p->identifier, "report");
      *p = {nullptr, nullptr, 0, 0, nullptr, 0, QuarelPrint_Emulation_Unknown, 0, "done"};
      r->result = printResult;
    }
    CommonUserRequest_internalNotify(core, r, nullptr);
  };
  onCore([&] {
    for (auto type : {QuarelUserRequest_Type_SearchForPrinters, QuarelUserRequest_Type_PrintDocument})
      ASSERT_EQ(CommonUserRequest_registerHandler(core, type, host, noTerminate, nullptr), 1);
    SimpleLib_setEventHandler(
        lib,
        [](void *, const intptr_t *e) {
          if (e[0] == 28)
            events.push_back({28, (intptr_t)std::string((const char *)e[2]).size(), e[5], e[6]});
          else if (e[0] == 29 || e[0] == 25)
            events.push_back({e[0], e[2], e[0] == 25 && e[3] != 0 ? (intptr_t)((const char *)e[3])[0] : 0});
        },
        nullptr, nullptr);
    EXPECT_EQ(SimpleLib_searchForPrinters(lib), 0);
  });
  EXPECT_EQ(events, (std::vector<std::vector<intptr_t>>{{28, 3, QuarelPrint_Emulation_PCL6, 1},
                                                          {28, 3, QuarelPrint_Emulation_GDI, 0},
                                                          {29, 0x10000, 0}}));
  const int32_t pages[3] = {0, 2, 5};
  for (auto result : {QuarelUserRequest_Result_Accepted, QuarelUserRequest_Result_Rejected,
                      QuarelUserRequest_Result_Error}) {
    events.clear();
    printResult = result;
    onCore([&] { EXPECT_EQ(SimpleLib_printDocument(lib, pages, 3, 2, "report", 1, 4, 3), 0); });
    EXPECT_EQ(seenPages, (std::vector<unsigned>{0, 2, 5}));
    EXPECT_EQ(seen.numCopies, 2u);
    EXPECT_EQ(seen.colour, 1);
    EXPECT_EQ(seen.emulation, QuarelPrint_Emulation_PCL5);
    EXPECT_EQ(seen.quality, 3u);
    intptr_t word = result == QuarelUserRequest_Result_Error ? 0x10002 : result;
    EXPECT_EQ(events, (std::vector<std::vector<intptr_t>>{{25, word, 'd'}}));
  }
  onCore([&] {
    EXPECT_EQ(SimpleLib_printDocument(lib, nullptr, 2, 0, nullptr, 0, 0, 0), 8);
    for (auto type : {QuarelUserRequest_Type_SearchForPrinters, QuarelUserRequest_Type_PrintDocument})
      CommonUserRequest_deRegisterHandler(core, type);
  });
  destroy(&lib);
}

// Every entry holds the component lock for its duration, whoever calls.
TEST_F(Questions, EntriesHoldTheComponentLock) {
  SimpleLib *lib = nullptr;
  ASSERT_EQ(create(&lib, config()), 0);
  onCore([&] {
    int value = 0;
    int32_t lo = 0, hi = 0;
    BoundingBox box;
    Point offset;
    const std::vector<std::pair<const char *, std::function<void()>>> entries = {
        {"getDocument", [&] { SimpleLib_getDocument(lib); }},
        {"viewSelect", [&] { SimpleLib_viewSelect(lib, nullptr); }},
        {"getDocFlag", [&] { SimpleLib_getDocFlag(lib, nullptr, 1, &value); }},
        {"setDocFlag", [&] { SimpleLib_setDocFlag(lib, nullptr, 1, 0); }},
        {"getNumberOfUndoOperations", [&] { SimpleLib_getNumberOfUndoOperations(lib, &value); }},
        {"getScreenResolution", [&] { SimpleLib_getScreenResolution(lib); }},
        {"getPageBoundingBox", [&] { SimpleLib_getPageBoundingBox(lib, &box); }},
        {"getScreenOffset", [&] { SimpleLib_getScreenOffset(lib, &offset); }},
        {"getZoomLimits", [&] { SimpleLib_getZoomLimits(lib, &lo, &hi); }},
        {"getCurrentZoom", [&] { SimpleLib_getCurrentZoom(lib); }},
        {"setPanLimits", [&] { SimpleLib_setPanLimits(lib); }},
        {"getPageCount", [&] { SimpleLib_getPageCount(lib, nullptr, &value); }},
        {"handleKeyEvent", [&] { SimpleLib_handleKeyEvent(lib, 0, 0, &value); }},
        {"setEventHandler", [&] { SimpleLib_setEventHandler(lib, nullptr, nullptr, nullptr); }},
        {"searchForPrinters", [&] { SimpleLib_searchForPrinters(lib); }},
        {"getSelectionRegion", [&] { SimpleLib_getSelectionRegion(lib); }},
        {"moveSelection", [&] { SimpleLib_moveSelection(lib, 1, 1, 0); }},
        {"cancelSelection", [&] { SimpleLib_cancelSelection(lib); }},
        {"setSelectionPoint", [&] { SimpleLib_setSelectionPoint(lib, 1, 1, 0); }},
        {"tableInsertRowColumn", [&] { SimpleLib_tableInsertRowColumn(lib, 0x10004); }},
        {"searchForward", [&] { SimpleLib_searchForward(lib); }},
        {"searchCancel", [&] { SimpleLib_searchCancel(lib); }},
        {"snapToResult", [&] { SimpleLib_snapToResult(lib); }},
        {"saveDocument", [&] { SimpleLib_saveDocument(lib, "/nonexistent/x.docx", 0, 0); }},
        {"exportAndSendDocument", [&] { SimpleLib_exportAndSendDocument(lib, "x.pdf", 0); }},
        {"setFocusableRectangle", [&] { SimpleLib_setFocusableRectangle(lib, 0, 0, 1, 1); }},
        {"setPointerToFocus", [&] { SimpleLib_setPointerToFocus(lib); }},
        {"stopStartImageAnimations", [&] { SimpleLib_stopStartImageAnimations(lib, 1); }},
    };
    for (const auto &[name, call] : entries) {
      locksTaken = 0;
      lockDepth = 0;
      call();
      EXPECT_GE(locksTaken, 1) << name;
      EXPECT_EQ(lockDepth, 0) << name;
    }
  });
  destroy(&lib);
}

} // namespace
