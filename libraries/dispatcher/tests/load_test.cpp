// Loading documents end to end: the built-in agents (plain text among
// them), the tracker with a pending document, the dispatcher's translation
// run, the document manager laying the document out (over a
// layout the test drives) and the events that tell the application, with
// the corpus's text files and the ways a load fails.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libraries/core/agent_list.h"
#include "libraries/dispatcher/dispatcher.h"
#include "libraries/edr/edr_slot.h"
#include "libraries/edr/events/edr_doc_tracker.h"
#include "libraries/start/kelda_start.h"
#include "libraries/edr/events/edr_progress.h"
#include "libraries/edr/loading/cde_load.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/tree/edr_text.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/edr/tests/fake_layout.h"
#include "libraries/files/file.h"
#include "libraries/start/file_registrars.h"
#include "libraries/files/url.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/files/url_text.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/codepages/uconv_cjk.h"

namespace fs = std::filesystem;


namespace {

/* ---- the application's side ---------------------------------------------------------------- */

struct Seen {
  int type;
  int kind; // information kind or error category
  Edr *doc;
  intptr_t value;
  std::string message;
};
std::vector<Seen> seen;
std::vector<Edr *> shown; // documents a display was asked to draw

std::string utf8(const uint16_t *s) {
  if (s == nullptr) return "";
  char *u = UrlText_toUtf8(s);
  std::string out = u != nullptr ? u : "";
  Pal_Mem_free(u);
  return out;
}

// What the application framework does with the engine's events: the
// tracker follows them, and a record whose loads all completed shows its
// pending document.
void application(Kelda_Context *ctx, Event *e, void *, int *) {
  if (e->type == Event_Type_Information) {
    auto *p = (Edr_InfoEvent *)e->payload;
    seen.push_back({e->type, p->kind, p->weak, p->value, ""});
  } else if (e->type == Event_Type_Error) {
    auto *p = (Edr_ErrorEvent *)e->payload;
    seen.push_back({e->type, p->category, p->weak, p->value, utf8(p->message)});
  }
  DocTracker_handleEvent(Edr_slot(ctx)->docTracker, e);
  if (e->type == Event_Type_Information && ((Edr_InfoEvent *)e->payload)->kind == 17) {
    Edr *weak = ((Edr_InfoEvent *)e->payload)->weak;
    uint32_t id = DocTracker_getIdFromWeakEdr(Edr_slot(ctx)->docTracker, 0, weak);
    if (id != 0) {
      EXPECT_EQ(DocTracker_replaceWithPending(Edr_slot(ctx)->docTracker, id), 0);
    }
  }
}

int display(void *, void *, void *, void *pageRef, void *, void *, void *) {
  shown.push_back(((FakePageRef *)pageRef)->doc);
  return 0;
}

class Loading : public EdrTest {
protected:
  void SetUp() override {
    EdrTest::SetUp();
    layout.install(ctx);
    deterministicClock(true);
    core->clockBase = 1000;
    char tmpl[] = "/tmp/kelda-load-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    // A copy: a link would lead out of the file folder, which the host refuses.
    if (fs::exists(KELDA_CORPUS_DIR)) fs::copy(fs::absolute(KELDA_CORPUS_DIR), dir + "/corpus", fs::copy_options::recursive);
    std::ofstream(dir + "/empty.txt").close();
    std::ofstream(dir + "/limit.txt") << std::string(1000, 'a') << "\n";
    setenv("KELDA_DIRECTORY", dir.c_str(), 1);
    startEvents();
    run([this] {
      ASSERT_EQ(Event_startTimer(ctx, ctx->events), 0);
      ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerLegacy), 0);
      ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"loadtest");
      ASSERT_NE(ctx->properties, nullptr);
      ASSERT_EQ(DocTracker_initialise(ctx), 0);
      ASSERT_EQ(AgentList_initialise(ctx), 0);
      ASSERT_EQ(Uconv_initialise(ctx), 0);
      ASSERT_EQ(UconvCjk_installMaps(ctx), 0);
      ASSERT_EQ(Kelda_registerAllAgents(ctx), 0);
      for (int type : {Event_Type_Information, Event_Type_Error})
        ASSERT_EQ(Kelda_registerEventHandler(ctx, type, application, nullptr), 0);
    });
    startWorkers();
    seen.clear();
    shown.clear();
  }
  void TearDown() override {
    run([this] {
      for (int type : {Event_Type_Information, Event_Type_Error})
        Kelda_deregisterEventHandler(ctx, type, application, nullptr);
      AgentList_finalise(ctx);
      DocTracker_finalise(ctx);
      Pal_Properties_finalise(ctx, ctx->properties);
      ctx->properties = nullptr;
      Uconv_finalise(ctx);
      Fs_finalise(ctx, Fs_Systems_registerLegacy);
    });
    EdrTest::TearDown();
    fs::remove_all(dir);
  }

  struct Loaded {
    Edr *doc = nullptr;
    uint32_t id = 0;
    int result = -1;
  };
  // Loads path (under the test's folder) into a new pending document of a
  // new tracked record, with a display registered, and lets everything run.
  Loaded load(const std::string &path) {
    Loaded l;
    run([&] {
      ASSERT_EQ(DocTracker_add(Edr_slot(ctx)->docTracker, nullptr, 0, &l.id), 0);
      Edr_Obj root = nullptr;
      ASSERT_EQ(Kelda_documentCreate(ctx, &l.doc, &root), 0);
      ASSERT_EQ(DocTracker_setPending(Edr_slot(ctx)->docTracker, l.id, l.doc), 0);
      ASSERT_EQ(Edr_Display_registerUpdateFns(l.doc, this, (Edr_Display_DocumentUpdateFn)display, nullptr, nullptr,
                                              nullptr),
                0);
      Url *url = Url_createFromUtf8(("file://localhost/" + path).c_str());
      l.result = Dispatcher_translateDocument(ctx, l.doc, root, url, nullptr, 0);
      Edr_Obj_releaseHandle(l.doc, root);
    });
    return l;
  }
  void unload(Loaded &l) {
    run([&] {
      DocTracker_remove(Edr_slot(ctx)->docTracker, l.id);
      Kelda_documentDestroy(l.doc);
    });
  }
  std::vector<int> infoKinds(Edr *doc) {
    std::vector<int> k;
    for (auto &s : seen)
      if (s.type == Event_Type_Information && s.doc == doc) k.push_back(s.kind);
    return k;
  }
  const Seen *error(Edr *doc) {
    for (auto &s : seen)
      if (s.type == Event_Type_Error && s.doc == doc) return &s;
    return nullptr;
  }
  // The text of the first section, its page group's text objects and
  // link groups in order.
  static void collect(Edr_Obj group, std::u16string &out) {
    for (Edr_Obj o = Edr_getGroupData(group)->first; o != nullptr; o = o->next) {
      if (Edr_getObjectType(o) == Edr_ObjectType_Text) {
        Edr_Text *text = Edr_getTextData(o);
        for (int32_t i = 0; i < text->length; i++) out += (char16_t)Edr_Text_at(text, i);
      } else if (Edr_getObjectType(o) == Edr_ObjectType_Group) {
        collect(o, out);
      }
    }
  }
  static std::u16string text(Edr *doc) {
    std::u16string out;
    Edr_Obj section = Edr_getGroupData(doc->root)->first;
    if (section != nullptr) collect(section, out);
    return out;
  }
  // UTF-8 bytes as the reader stores them: no byte-order mark, line ends as
  // LF, the first space of a line as a no-break space.
  static std::u16string utf8AsStored(const std::string &bytes) {
    size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    uint16_t *u = nullptr;
    EXPECT_EQ(Uconv_toUnicodeN(bytes.data() + start, bytes.size() - start, &u, Uconv_Encoding_Utf8, nullptr), 0);
    std::u16string s((const char16_t *)u), out;
    Pal_Mem_free(u);
    bool lineStart = true;
    for (size_t i = 0; i < s.size(); i++) {
      char16_t c = s[i];
      if (c == u'\r') {
        out += u'\n';
        if (i + 1 < s.size() && s[i + 1] == u'\n') i++;
        lineStart = true;
        continue;
      }
      if (c == u' ' && lineStart) c = u'\u00A0';
      lineStart = c == u'\n';
      out += c;
    }
    return out;
  }
  std::string dir;
  FakeLayoutScope layout;
};

TEST_F(Loading, EveryCorpusTextLoadsEndToEnd) {
  fs::path folder = fs::path(KELDA_CORPUS_DIR) / "txt";
  if (!fs::exists(folder)) GTEST_SKIP() << "no corpus at " << folder;
  std::vector<std::string> names;
  for (auto &e : fs::directory_iterator(folder))
    if (e.is_regular_file()) {
      names.push_back(e.path().filename().string());
    }
  std::sort(names.begin(), names.end());
  ASSERT_FALSE(names.empty());
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    seen.clear();
    shown.clear();
    Loaded l = load("corpus/txt/" + name);
    ASSERT_EQ(l.result, 0);
    // The text sniffer refuses the unmarked UTF-16 files (NULs) and those
    // with C1 bytes no detected encoding explains; their local file's type
    // (from the name) and the name agree on the text agent, so they load.
    // This one's extension names no type and its content matches none.
    static const char *const refused[] = {"utf-32.be"};
    if (std::find(std::begin(refused), std::end(refused), name) != std::end(refused)) {
      const Seen *e = error(l.doc);
      ASSERT_NE(e, nullptr);
      EXPECT_TRUE(e->value == AgentList_Err_Inconclusive || e->value == AgentList_Err_Unrecognised) << e->value;
      unload(l);
      continue;
    }
    std::vector<int> kinds = infoKinds(l.doc);
    auto at = [&](int kind) { return std::find(kinds.begin(), kinds.end(), kind) - kinds.begin(); };
    const Seen *failed = error(l.doc);
    ASSERT_EQ(failed, nullptr) << failed->kind << " " << failed->value << " " << failed->message;
    EXPECT_LT(at(0), at(9));                                     // started, then translated
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 15), 1);    // loading complete, once
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 16), 0);
    EXPECT_LT(at(15), at(17));                                   // then the record's loads
    EXPECT_NE(std::find(shown.begin(), shown.end(), l.doc), shown.end()); // a pass reached the display
    EXPECT_EQ(DocTracker_getEdrFlags(Edr_slot(ctx)->docTracker, 0, l.doc), DocTracker_Main);
    std::ifstream f(folder / name, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(text(l.doc).empty());
    // The UTF-8 files read back exactly.
    if (name == "ascii.txt" || name == "utf-8.txt" || name == "sample-english.bom.txt") {
      EXPECT_EQ(text(l.doc), utf8AsStored(bytes));
    }
    unload(l);
  }
}

TEST_F(Loading, FailedLoadsEndInTheirErrorEvents) {
  struct Case {
    const char *path;
    int category;
    int code;
    const char *message; // null: not compared
    bool corpus;
    uint32_t limit; // "translateFileSize"
  } cases[] = {
      {"corpus/zip/files_and_dirs.zip", 0, AgentList_Err_Unrecognised, "application/zip", true, 0xFFFFFFFFu},
      {"empty.txt", 1, AgentList_Err_NoData, "No data received", false, 0xFFFFFFFFu},
      {"limit.txt", 3, Cde_Error_TooLarge, nullptr, false, 1000},
      {"missing.txt", 3, File_Err_Open, nullptr, false, 0xFFFFFFFFu},
  };
  Pal_Properties_setInt(ctx, ctx->properties, "Quarel_AllowEmptyFiles", 0, 0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    if (c.corpus && !fs::exists(fs::path(KELDA_CORPUS_DIR) / "zip")) continue;
    Pal_Properties_setInt(ctx, ctx->properties, "translateFileSize", c.limit, 0);
    seen.clear();
    Loaded l = load(c.path);
    ASSERT_EQ(l.result, 0); // failures come as events
    const Seen *e = error(l.doc);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, c.category);
    EXPECT_EQ(e->value, c.code);
    if (c.message != nullptr) {
      EXPECT_EQ(e->message, c.message);
    }
    std::vector<int> kinds = infoKinds(l.doc);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 9), 0);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 16), 1); // the load completes, failed
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 15), 0);
    unload(l);
  }
  // One byte less than the limit plus its line end: the limit itself loads.
  Pal_Properties_setInt(ctx, ctx->properties, "translateFileSize", 1001, 0);
  seen.clear();
  Loaded l = load("limit.txt");
  EXPECT_EQ(error(l.doc), nullptr);
  EXPECT_EQ(text(l.doc), std::u16string(1000, u'a') + u"\n");
  unload(l);
}

TEST_F(Loading, DispatcherArgumentsAndASecondLoadWhileOneRuns) {
  run([&] {
    EXPECT_EQ(Dispatcher_translateDocument(nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
    Edr *doc = (Edr *)1;
    Edr_Obj root = (Edr_Obj)1;
    ASSERT_EQ(Kelda_documentCreate(ctx, &doc, &root), 0);
    EXPECT_EQ(Dispatcher_translateDocument(ctx, doc, root, nullptr, nullptr, 0), Error_BadArgument);
    EXPECT_EQ(Dispatcher_translateDocument(ctx, doc, nullptr, Url_createFromUtf8("file://localhost/empty.txt"),
                                           nullptr, 0),
              Error_BadArgument);
    float w = 1, h = 1;
    EXPECT_NE(Kelda_getDocumentSize(doc, 0, 0, &w, &h), 0); // nothing laid out
    EXPECT_EQ(w, 0.0f);
    EXPECT_EQ(h, 0.0f);
    // A run already claimed: the second call does nothing and consumes its URL.
    ASSERT_EQ(Edr_lockDaWorker(doc), 1);
    EXPECT_EQ(Cde_loadDoc(ctx, doc, Url_createFromUtf8("file://localhost/empty.txt"), nullptr, 0), 0);
    Edr_unlockDaWorker(doc);
    Edr_Obj_releaseHandle(doc, root);
    Kelda_documentDestroy(doc);
  });
}

} // namespace
