// A document slot's history session over a running engine with its
// history on: real files load through the framework, the history hears
// each one shown (and the thumbnail of its first page, as the display
// reports it), and back and forward reload the entries the session walks
// to. The display facade and its document views are stand-ins that show
// what they are given.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "libraries/dataproviders/dataproviders_slot.h"
#include "libraries/simple/tests/engine_start.h"
#include "libraries/simple/simple_internal.h"
#include "libraries/simple/tests/fake_display.h"
#include "libraries/core/os_hooks.h"
#include "libraries/core/tests/core_fixture.h"
#include "libraries/core/user_request.h"
#include "libraries/dataproviders/history/history.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/fonts/font.h"
#include "libraries/images/image.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/event/shutdown.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/start/file_registrars.h"
#include "libraries/start/kelda_start.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/text/ustring.h"

namespace {

// The stand-in document view: shows what it is opened or reopened on, from
// its page 0 (section 0) until another page is made the one viewed.
struct View {
  UnidispDocView v;
  Edr *shown;
  int32_t page;
};
void viewDestroy(UnidispDocView *v) { Pal_Mem_free(v); }
int viewReopen(UnidispDocView *v, Edr *doc) {
  ((View *)v)->shown = doc;
  ((View *)v)->page = 0;
  return 0;
}
int viewDocPageAndSection(UnidispDocView *v, Edr **doc, int32_t *page, int32_t *section) {
  *doc = ((View *)v)->shown;
  *page = ((View *)v)->page;
  *section = 0;
  return ((View *)v)->shown != nullptr;
}
int viewChangePage(UnidispDocView *v, Edr *, int32_t, int32_t, int32_t page, int) {
  ((View *)v)->page = page;
  return 0;
}
int viewDocAndPage(UnidispDocView *v, Edr **doc, int32_t *page) {
  if (doc != nullptr) *doc = ((View *)v)->shown;
  if (page != nullptr) *page = 0;
  return ((View *)v)->shown != nullptr;
}
int createView(CommonDispman *, Edr *doc, UnidispDocView **out) {
  auto *v = (View *)Pal_Mem_calloc(1, sizeof(View));
  if (v == nullptr) return Error_OutOfMemory;
  v->shown = doc;
  v->v.ops.destroy = viewDestroy;
  v->v.ops.reopen = viewReopen;
  v->v.ops.getDocAndPage = viewDocAndPage;
  v->v.ops.getViewDocPageAndSection = viewDocPageAndSection;
  v->v.ops.changePageViewed = viewChangePage;
  *out = &v->v;
  return 0;
}
Kelda_Screen Screen = FakeDisplay::screen();

std::vector<int> navigation; // the session's navigation codes, in order
void recordNavigation(int code, void *) { navigation.push_back(code); }

class History : public core_test::CoreEngine {
 protected:
  SimpleLib *lib = nullptr;
  SimpleDocument *doc = nullptr;
  std::string files, historyDir;
  bool ownsFiles = false, ownsFonts = false, ownsImages = false;
  bool hadDirectory = false;
  std::string oldDirectory;

  void SetUp() override {} // each test starts the engine it needs

  // The engine with its document agents; the history started as the
  // engine's start list starts it, keeping its lists and thumbnails in the
  // test's folder (withHistory false: "History.enable" 0).
  void startEngine(bool withHistory) {
    const char *old = getenv("KELDA_DIRECTORY");
    oldDirectory = old != nullptr ? old : "";
    hadDirectory = old != nullptr;
    setenv("KELDA_DIRECTORY", "/", 1); // file URLs name paths from the root
    start(true);
    ASSERT_NE(core, nullptr);
    files = home + "/files";
    historyDir = home + "/history/";
    mkdir(files.c_str(), 0700);
    onCore([&] {
      ASSERT_EQ(SimpleTest_startEngine(ctx, true), 0);
      if (Fs_get(ctx) == nullptr) {
        ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerLegacy), 0);
        ownsFiles = true;
      }
      ASSERT_EQ(Uconv_initialise(ctx), 0);
      ASSERT_EQ(Kelda_Start_subset(ctx, Kelda_StartSubset_Agents, nullptr), 0);
      ASSERT_EQ(Kelda_registerAllAgents(ctx), 0);
      uint16_t *dir = ustrdupchar(historyDir.c_str());
      Pal_Properties_setString(ctx, ctx->properties, "History.dir", dir, 0);
      Pal_Mem_free(dir);
      Pal_Properties_setInt(ctx, ctx->properties, "History.enable", withHistory ? 1 : 0, 0);
      ASSERT_EQ(Kelda_Start_subset(ctx, Kelda_StartSubset_History, nullptr), 0);
    });
  }
  void create() {
    onCore([&] {
      SimpleLib_Config c = {};
      c.flowMode = 0x10000;
      c.renderBuffers = 1;
      c.autoDisplay = 1;
      FakeDisplay::use(createView);
      c.displayConfig = FakeDisplay::config;
      c.scriptSetting = 2;
      c.featureTuning = SimpleApp_FeatureTuning_createDefaults(nullptr);
      ASSERT_EQ(SimpleLib_create(core, &c, &Screen, &lib), 0);
      doc = SimpleDocument_getCurrent(lib);
      ASSERT_NE(doc, nullptr);
    });
  }
  void TearDown() override {
    if (core != nullptr) {
      onCore([&] {
        if (lib != nullptr) SimpleLib_destroy(&lib);
        Kelda_Stop_subset(ctx, Kelda_StartSubset_History);
        if (ownsFonts) Font_finalise(ctx);
        if (ownsImages) Kelda_Stop_subset(ctx, Kelda_StartSubset_Images);
        Kelda_Stop_subset(ctx, Kelda_StartSubset_Agents);
        Uconv_finalise(ctx);
        if (ownsFiles) Fs_finalise(ctx, Fs_Systems_registerLegacy);
        Kelda_Stop_subset(ctx, Kelda_StartSubset_DocumentEngine);
        Kelda_Stop_subset(ctx, Kelda_StartSubset_Workers);
        Kelda_Stop_subset(ctx, Kelda_StartSubset_Tracker);
        CommonUserRequest_finalise(core);
        ShutdownCallbacks_run(ctx);
        Event_stopTimer(ctx, ctx->events);
        Event_finalise(&ctx->events);
        ShutdownCallbacks_finalise(ctx);
      });
    }
    CoreEngine::TearDown();
    if (hadDirectory)
      setenv("KELDA_DIRECTORY", oldDirectory.c_str(), 1);
    else
      unsetenv("KELDA_DIRECTORY");
  }

  std::string writeText(const char *name, const std::string &text) {
    std::string path = files + "/" + name;
    std::ofstream(path) << text;
    return path;
  }
  // The address the slot shows (its load settled), or "" while it loads.
  std::string shownUrl() {
    std::string out;
    onCore([&] {
      SimpleDocument_Load *l = doc->load;
      if (l->state != SimpleLoad_Idle || l->pendingDoc != nullptr || l->url == nullptr) return;
      char *text = Url_toUtf8String(l->url, Url_Path);
      if (text != nullptr) out = text;
      Pal_Mem_free(text);
    });
    return out;
  }
  // Serves the engine until the slot shows path (a bounded wait).
  bool waitShown(const std::string &path) {
    for (int i = 0; i < 3000; i++) {
      if (shownUrl() == path) return true;
      core->clockBase += 20; // the document manager's layout timers come due
      drain();
      // The host's timer thread takes the host lock the test holds.
      pthread_mutex_unlock(&host->lock);
      sched_yield();
      pthread_mutex_lock(&host->lock);
    }
    return false;
  }
  // What the display does once it has drawn the shown document: lays it
  // out, reports its first page's thumbnail and the end of its loading.
  // True once the slot's load has ended and the history entry of the
  // session's current position has its thumbnail.
  bool reportFirstThumbnail() {
    bool ok = false;
    onCore([&] {
      ASSERT_EQ(FakeDisplay::startLayoutServices(ctx, &ownsFonts, &ownsImages), 0);
      Edr_readLockDocument(doc->doc);
      int err = Layout_walkEdr(doc->doc, nullptr);
      Edr_readUnlockDocument(doc->doc);
      ASSERT_EQ(err, 0);
      ASSERT_EQ(Edr_Event_dispatchThumb(doc->doc, ctx, 0, 0, 0), 0);
      // Its display drawn, the document manager reports the loading complete.
      ASSERT_EQ(Edr_Event_dispatchInfoActual(ctx, 15, doc->doc, 0), 0);
    });
    int key = 0;
    onCore([&] { key = (int)SimpleDocument_getSessionKey(doc); });
    for (int i = 0; i < 500 && !ok; i++) {
      drain();
      onCore([&] {
        History_Session *s = History_getSessionFromKey(ctx, key);
        ok = s != nullptr && !(doc->load->flags & SimpleDoc_Loading) &&
             History_Session_getThumbnailUrl(ctx, key, s->current) != nullptr;
        if (ok) Url_destroy(History_Session_getThumbnailUrl(ctx, key, s->current));
      });
    }
    return ok;
  }
  void load(const std::string &path) {
    onCore([&] { EXPECT_EQ(SimpleLib_loadDocumentFromFilename(lib, nullptr, path.c_str(), 0, 0), 0); });
  }
  std::vector<std::string> sessionUrls() {
    std::vector<std::string> out;
    onCore([&] {
      int key = (int)SimpleDocument_getSessionKey(doc);
      for (int i = 0; i < History_Session_getSize(ctx, key); i++) {
        Url *u = History_Session_getUrl(ctx, key, i);
        char *text = u != nullptr ? Url_toUtf8String(u, Url_Path) : nullptr;
        out.push_back(text != nullptr ? text : "?");
        Pal_Mem_free(text);
        Url_destroy(u);
      }
    });
    return out;
  }
  int position() {
    int p = -1;
    onCore([&] {
      History_Session *s = History_getSessionFromKey(ctx, (int)SimpleDocument_getSessionKey(doc));
      p = s != nullptr ? s->current : -1;
    });
    return p;
  }
};

// Two files shown one after the other make the slot's session [a, b]; back
// reloads a and forward b again, each walk reported to the registered
// function, and neither reload adds an entry. Past either end nothing moves.
TEST_F(History, BackAndForwardWalkTheSlotsSession) {
  startEngine(true);
  create();
  std::string a = writeText("a.txt", "The first file.\n"), b = writeText("b.txt", "The second file.\n");
  intptr_t key = 0;
  onCore([&] { key = SimpleLib_getHistorySessionKey(lib, nullptr); });
  ASSERT_GT(key, 0);
  load(a);
  ASSERT_TRUE(waitShown(a));
  ASSERT_TRUE(reportFirstThumbnail());
  load(b);
  ASSERT_TRUE(waitShown(b));
  ASSERT_TRUE(reportFirstThumbnail());
  EXPECT_EQ(sessionUrls(), (std::vector<std::string>{a, b}));
  navigation.clear();
  onCore([&] { EXPECT_EQ(SimpleLib_registerForSessionHistoryEvents(lib, recordNavigation, nullptr, nullptr), 1); });

  int result = -2;
  onCore([&] { result = SimpleLib_goBack(lib, nullptr); });
  EXPECT_EQ(result, 0);
  ASSERT_TRUE(waitShown(a));
  ASSERT_TRUE(reportFirstThumbnail());
  EXPECT_EQ(sessionUrls(), (std::vector<std::string>{a, b}));
  EXPECT_EQ(position(), 0);
  onCore([&] { result = SimpleLib_goBack(lib, nullptr); }); // already first
  EXPECT_EQ(result, 0);

  onCore([&] { result = SimpleLib_goForward(lib, nullptr); });
  EXPECT_EQ(result, 1);
  ASSERT_TRUE(waitShown(b));
  ASSERT_TRUE(reportFirstThumbnail());
  EXPECT_EQ(sessionUrls(), (std::vector<std::string>{a, b}));
  EXPECT_EQ(position(), 1);
  ASSERT_FALSE(navigation.empty());
  EXPECT_EQ(navigation.front(), 1); // first of several
  EXPECT_EQ(navigation.back(), 3);  // last of several
}

// Following an anchor to another page records, after the entry of the
// document, the page left ("#page-1" for page 0) and then the address
// reached, each a new current entry of the slot's session.
TEST_F(History, AnAnchorJumpAddsThePageLeftAndTheAddressReached) {
  std::string pdf = std::string(KELDA_CORPUS_DIR) + "/pdf/tracemonkey.pdf";
  if (access(pdf.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  startEngine(true);
  create();
  load(pdf);
  ASSERT_TRUE(waitShown(pdf));
  ASSERT_TRUE(reportFirstThumbnail());
  ASSERT_EQ(sessionUrls(), (std::vector<std::string>{pdf}));
  std::vector<std::string> whole;
  onCore([&] {
    int32_t pages = 0;
    ASSERT_EQ(Edr_Layout_countPages(doc->doc, &pages), 0);
    ASSERT_GE(pages, 3);
    Url *reached = Url_copy(SimpleDocument_getUrl(doc));
    ASSERT_NE(reached, nullptr);
    uint16_t *fragment = ustrdupchar("page-3");
    ASSERT_EQ(Url_alterSegment(reached, 0x10, fragment), 1);
    EXPECT_EQ(AppSimple_panToAnchorDestination(lib, doc, doc->doc, fragment, reached, 1), 0);
    Pal_Mem_free(fragment);
    Url_destroy(reached);
    int key = (int)SimpleDocument_getSessionKey(doc);
    for (int i = 0; i < History_Session_getSize(ctx, key); i++) {
      char *text = History_Session_getUrlUtf8(ctx, key, i);
      whole.push_back(text != nullptr ? text : "?");
      Pal_Mem_free(text);
    }
  });
  std::string base = "file://localhost" + pdf;
  EXPECT_EQ(whole, (std::vector<std::string>{base, base + "#page-1", base + "#page-3"}));
  EXPECT_EQ(position(), 2);
}

// The history hears a document reported again (its address, then its
// file information) as the entry it already has: no second entry is made,
// and a title given with the report renames the entry. Another address
// makes a new entry.
TEST_F(History, AReportRepeatingTheCurrentEntryAddsNone) {
  startEngine(true);
  create();
  onCore([&] {
    intptr_t key = SimpleDocument_getSessionKey(doc);
    intptr_t view = (intptr_t)SimpleDocument_toQuarelView(doc);
    const char *a = "file://localhost/tmp/a.txt", *b = "file://localhost/tmp/b.txt";
    intptr_t address[2] = {view, (intptr_t)a};
    History_eventHandler(core, 0x1000C, address, key);
    History_eventHandler(core, 0x1000C, address, key);
    intptr_t info[4] = {view, (intptr_t) "Chapter one", (intptr_t)a, (intptr_t) "text/plain"};
    History_eventHandler(core, 0x1000A, info, key);
    ASSERT_EQ(History_Session_getSize(ctx, (int)key), 1);
    char *title = History_Session_getTitle(ctx, (int)key, 0);
    EXPECT_STREQ(title, "Chapter one");
    Pal_Mem_free(title);
    address[1] = (intptr_t)b;
    History_eventHandler(core, 0x1000C, address, key);
    EXPECT_EQ(History_Session_getSize(ctx, (int)key), 2);
  });
}

// Until the handle registers its own, the history's reloads load into the
// current slot.
TEST_F(History, TheContextsReloadLoadsIntoTheCurrentSlot) {
  startEngine(false);
  create();
  std::string a = writeText("a.txt", "Reloaded.\n");
  onCore([&] { SimpleContext_historyReloadFn(ctx, 1, lib, ("file://localhost" + a).c_str()); });
  EXPECT_TRUE(waitShown(a));
}

// Without the history every slot has session 0: back and forward move
// nothing and reload nothing.
TEST_F(History, WithoutTheHistoryNothingMoves) {
  startEngine(false);
  create();
  std::string a = writeText("a.txt", "Only one.\n");
  load(a);
  ASSERT_TRUE(waitShown(a));
  onCore([&] {
    EXPECT_EQ(DataProviders_slot(ctx)->history, nullptr);
    EXPECT_EQ(SimpleLib_getHistorySessionKey(lib, nullptr), 0);
    EXPECT_EQ(SimpleLib_goBack(lib, nullptr), -1);
    EXPECT_EQ(SimpleLib_registerForSessionHistoryEvents(lib, recordNavigation, nullptr, nullptr), 0);
  });
  EXPECT_EQ(shownUrl(), a);
}

// Each slot holds a session of its own while it lives; the handle takes its
// reload function and its shutdown entry away when it goes, so that the
// history, which outlives it, never calls into a freed handle. The entry
// cuts the history short when the core goes down under the handle.
TEST_F(History, SessionsAndHooksLiveWithTheHandle) {
  startEngine(true);
  onCore([&] { Pal_Properties_setInt(ctx, ctx->properties, "Quarel_maxDocuments", 2, 0); });
  create();
  onCore([&] {
    SimpleDocument *second = nullptr;
    ASSERT_EQ(SimpleDocument_create(lib, &second), 0);
    int k1 = (int)SimpleDocument_getSessionKey(doc), k2 = (int)SimpleDocument_getSessionKey(second);
    EXPECT_GT(k1, 0);
    EXPECT_GT(k2, 0);
    EXPECT_NE(k1, k2);
    EXPECT_EQ(SimpleDocument_fromSessionKey(lib, k2), second);
    SimpleDocument_destroy(lib, second);
    EXPECT_EQ(History_getSessionFromKey(ctx, k2), nullptr);
    EXPECT_NE(History_getSessionFromKey(ctx, k1), nullptr);
    // The handle's own reload, which loads into the slot of the session
    // that moved, not into whichever slot is current.
    EXPECT_EQ(DataProviders_slot(ctx)->history->reloadFn, SimpleLib_historyReload);
    EXPECT_EQ(DataProviders_slot(ctx)->history->reloadData, lib);
    EXPECT_NE(lib->historyShutdownId, 0);
  });
  auto entryCount = [&] {
    int n = 0;
    for (Shutdown_Entry *e = core->shutdownList->head; e != nullptr; e = e->next)
      if (e->callback == forceHistoryShutdown) n++;
    return n;
  };
  onCore([&] { EXPECT_EQ(entryCount(), 1); });
  onCore([&] {
    SimpleLib_destroy(&lib);
    EXPECT_EQ(DataProviders_slot(ctx)->history->reloadFn, nullptr);
    EXPECT_EQ(DataProviders_slot(ctx)->history->sessions->key < 0 && DataProviders_slot(ctx)->history->sessions->next->key < 0, true); // the globals only
    EXPECT_EQ(entryCount(), 0);
  });
  // A second handle's entry, run as the core's shutdown runs it.
  create();
  onCore([&] {
    for (Shutdown_Entry *e = core->shutdownList->head; e != nullptr; e = e->next)
      if (e->callback == forceHistoryShutdown) e->callback(core, e->data);
    EXPECT_EQ(DataProviders_slot(ctx)->history, nullptr);
  });
}

} // namespace
