// The framework's document services over a running engine core: saving
// through a temporary file and the edit results it reports, sending (a copy
// made for the send, never the source), the copy loop over short loans,
// the names a send accepts, search reports, the selection region, the
// pointer and the focusable rectangle, the history hooks, the
// authentication questions and the confirmations put to the host. The display facade and its document views are
// recording stand-ins; files live in the test's own folder.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "libraries/core/core_slot.h"
#include "libraries/dataproviders/dataproviders_slot.h"
#include "libraries/edr/edr_slot.h"
#include "libraries/network/network_slot.h"
#include "libraries/simple/tests/engine_start.h"
#include "libraries/simple/simple_internal.h"
#include "libraries/simple/tests/fake_display.h"
#include "libraries/edr/events/edr_doc_tracker.h"
#include "libraries/core/os_hooks.h"
#include "libraries/core/tests/core_fixture.h"
#include "libraries/core/user_request.h"
#include "libraries/docview/visual_search.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/tree/edr_domref.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/platform/event/worker.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/editing/edr_snippet.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/layout/layout.h"
#include "libraries/pdf/pdf_file.h"
#include "libraries/pdf/pdf_object.h"
#include "libraries/pdf/pdf_page.h"
#include "libraries/streams/estream.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/files/file.h"
#include "libraries/files/file_service.h"
#include "libraries/files/url.h"
#include "libraries/fonts/font.h"
#include "libraries/images/image.h"
#include "libraries/network/http_veneer.h"
#include "libraries/network/netman.h"
#include "libraries/network/tcp.h"
#include "libraries/network/tests/http_server.h"
#include "libraries/network/tests/tls_peer.h"
#include "apps/tablet-alien/src/tablet_tcp.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/event/shutdown.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/start/file_registrars.h"
#include "libraries/start/kelda_start.h"
#include "libraries/strings/text/ustring.h"
#include "tests/pdftotext_words.h"

namespace {

std::vector<std::vector<intptr_t>> infos; // {code, words...} of the information events watched

int recordInfo(Quarel_Context *, int code, void *data, void *) {
  auto *d = (const intptr_t *)data;
  switch (code) {
  case 0x10018:
  case 0x1F100: infos.push_back({code, d[0]}); break;
  case 0x11000:
  case 0x11001: infos.push_back({code, d[0], d[1], d[2], d[3]}); break;
  case 0x1F000: {
    std::vector<intptr_t> e = {code};
    for (int i = 1; i < 13; i++) e.push_back(d[i]);
    infos.push_back(e);
    break;
  }
  default: break;
  }
  return 0;
}

// The stand-in document view: shows the slot's document; its selection
// limits are the test's.
struct View {
  UnidispDocView v;
  Edr *shown;
  int limitsResult, hasStart, hasEnd;
  Point start, end;
  BoundingBox box;
  std::vector<std::vector<intptr_t>> pastes; // {mode, x, y} of each paste asked of the view
};
View *lastView;
void viewDestroy(UnidispDocView *v) {
  using Pastes = std::vector<std::vector<intptr_t>>;
  ((View *)v)->pastes.~Pastes();
  Pal_Mem_free(v);
}
int viewReopen(UnidispDocView *v, Edr *doc) {
  ((View *)v)->shown = doc;
  return 0;
}
int viewDocAndPage(UnidispDocView *v, Edr **doc, int32_t *page) {
  if (doc != nullptr) *doc = ((View *)v)->shown;
  if (page != nullptr) *page = 0;
  return ((View *)v)->shown != nullptr;
}
int viewLimits(UnidispDocView *uv, int *start, int *end, Point *sp, Point *ep, Point *, BoundingBox *box,
               uint32_t *flags, uint32_t *caps) {
  auto *v = (View *)uv;
  *start = v->hasStart;
  *end = v->hasEnd;
  if (v->hasStart) *sp = v->start;
  if (v->hasEnd) *ep = v->end;
  if (v->hasStart) *box = v->box;
  *flags = 0x20;
  *caps = 0x7;
  return v->limitsResult;
}
// A paste lands (result 1) and is noted.
int viewPaste(UnidispDocView *uv, Edr *, int mode, int x, int y, int *result) {
  ((View *)uv)->pastes.push_back({mode, x, y});
  *result = 1;
  return 0;
}
int viewToScreen(UnidispDocView *, Edr *, const Point *in, Point *out) {
  *out = {in->x / 10, in->y / 10};
  return 0;
}
int createView(CommonDispman *, Edr *doc, UnidispDocView **out) {
  auto *v = (View *)Pal_Mem_calloc(1, sizeof(View));
  if (v == nullptr) return Error_OutOfMemory;
  new (&v->pastes) std::vector<std::vector<intptr_t>>();
  v->shown = doc;
  v->v.ops.destroy = viewDestroy;
  v->v.ops.reopen = viewReopen;
  v->v.ops.getDocAndPage = viewDocAndPage;
  v->v.ops.getSelectionLimits = viewLimits;
  v->v.ops.convertPointDocToScreen = viewToScreen;
  v->v.ops.pasteClip = viewPaste;
  lastView = v;
  *out = &v->v;
  return 0;
}
BoundingBox focusRect;
void facadeSetFocus(CommonDispman *, const BoundingBox *b) { focusRect = *b; }

Kelda_Screen Screen = FakeDisplay::screen();

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
void writeFile(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}
std::vector<std::string> listDir(const std::string &dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The document's writer: the bytes below into the file it is given.
std::string SavedBytes = "the new contents";
int writeDocument(Kelda_Context *, Edr *, const Url *target) {
  char *path = Url_toUtf8String(target, Url_Path);
  if (path == nullptr) return Error_OutOfMemory;
  writeFile(path, SavedBytes);
  Pal_Mem_free(path);
  return 0;
}

class Services : public core_test::CoreEngine {
 protected:
  SimpleLib *lib = nullptr;
  SimpleDocument *doc = nullptr;
  std::string dir;
  bool ownsFiles = false;
  bool ownsTcp = false; // a test that reaches the network started TCP
  bool ownsFonts = false, ownsImages = false;
  Edr *shownDoc = nullptr, *slotDoc = nullptr; // a laid-out document shown in the slot's place
  Edr_Object *slotRoot = nullptr;
  bool hadDirectory = false;
  std::string oldDirectory;

  // Runs fn(data) on a soft thread of its own and serves the engine until
  // done is set, 60 s at most. The host's own threads (the connections')
  // take the host lock the test holds as the host thread: they are let in.
  void runUntilDone(void (*fn)(void *), void *data, const std::atomic<bool> &done) {
    onCore([&] {
      Pal_Thread *t = nullptr;
      ASSERT_EQ(Pal_Thread_create(ctx, &t, 5, fn, data, "fetch", 0), 0);
      ASSERT_EQ(Pal_Thread_detach(t), 0);
    });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < deadline) {
      drain();
      onCore([] {});
      pthread_mutex_unlock(&host->lock);
      std::this_thread::yield();
      pthread_mutex_lock(&host->lock);
    }
  }

  void SetUp() override {
    // File URLs name paths from the root here.
    const char *old = getenv("KELDA_DIRECTORY");
    oldDirectory = old != nullptr ? old : "";
    hadDirectory = old != nullptr;
    setenv("KELDA_DIRECTORY", "/", 1);
    start(true);
    ASSERT_NE(core, nullptr);
    onCore([&] {
      ASSERT_EQ(SimpleTest_startEngine(ctx, true), 0);
      if (Fs_get(ctx) == nullptr) {
        ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerLegacy), 0);
        ownsFiles = true;
      }
      ASSERT_EQ(OsHooks_addInfoEventCbFn(core, recordInfo, nullptr, 1, nullptr), 0);
      SimpleLib_Config c = {};
      c.flowMode = 0x10000;
      c.renderBuffers = 1;
      c.autoDisplay = 1;
      FakeDisplay::use(createView, facadeSetFocus);
      c.displayConfig = FakeDisplay::config;
      c.scriptSetting = 2;
      c.featureTuning = SimpleApp_FeatureTuning_createDefaults(nullptr);
      ASSERT_EQ(SimpleLib_create(core, &c, &Screen, &lib), 0);
      doc = SimpleDocument_getCurrent(lib);
      ASSERT_NE(doc, nullptr);
      ASSERT_EQ(Edr_setSaveAsCallback(doc->doc, writeDocument), 0);
    });
    dir = home + "/files";
    mkdir(dir.c_str(), 0700);
    infos.clear();
  }
  void TearDown() override {
    onCore([&] {
      if (shownDoc != nullptr) {
        AppSimple_searchCancel(lib);
        ((View *)SimpleDocument_getDocView(doc))->shown = slotDoc;
        doc->doc = slotDoc;
        doc->root = slotRoot;
        Edr_destroy(shownDoc);
      }
      if (ownsFonts) Font_finalise(ctx);
      if (ownsImages) Kelda_Stop_subset(ctx, Kelda_StartSubset_Images);
      if (lib != nullptr) SimpleLib_destroy(&lib);
      OsHooks_removeInfoEventCbFn(core, recordInfo);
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
    if (ownsTcp) {
      Tcp_finalise(ctx);
      EXPECT_EQ(Tablet_Tcp_waitForConnectionsClosed(30000), 1);
    }
    CoreEngine::TearDown();
    if (hadDirectory)
      setenv("KELDA_DIRECTORY", oldDirectory.c_str(), 1);
    else
      unsetenv("KELDA_DIRECTORY");
  }
  void setString(const char *key, const std::string &value) {
    onCore([&] {
      uint16_t *wide = ustrdupchar(value.c_str());
      Pal_Properties_setString(ctx, ctx->properties, key, wide, 0);
      Pal_Mem_free(wide);
    });
  }
  // The slot shows the file at path (its URL), as a loaded document would.
  void showFile(const std::string &path) {
    onCore([&] {
      Url *url = nullptr;
      ASSERT_EQ(Url_fromFilename(path.c_str(), &url, 0), 0);
      ASSERT_EQ(Edr_setSourceUrl(doc->doc, url), 0);
      SimpleDocument_setUrl(doc, url);
    });
  }
  // On the core thread: the installed fonts (standing in for fonts a file
  // does not embed) and the image framework, for laying documents out.
  void layoutServices() { ASSERT_EQ(FakeDisplay::startLayoutServices(ctx, &ownsFonts, &ownsImages), 0); }
  // On the core thread: lays shown out and puts it in the slot's place (the
  // stand-in view shows it) until the test ends.
  void showLaidOut(Edr *shown) {
    Edr_readLockDocument(shown);
    int err = Layout_walkEdr(shown, nullptr);
    Edr_readUnlockDocument(shown);
    slotDoc = doc->doc;
    slotRoot = doc->root;
    shownDoc = shown;
    doc->doc = shown;
    doc->root = nullptr;
    ((View *)SimpleDocument_getDocView(doc))->shown = shown;
    ASSERT_EQ(err, 0);
  }
  // Runs until the engine has no work left (the save's worker included).
  void settle() {
    for (int i = 0; i < 200; i++) {
      drain();
      onCore([] {});
    }
  }
  std::vector<std::vector<intptr_t>> editResults() {
    std::vector<std::vector<intptr_t>> out;
    for (auto &e : infos)
      if (e[0] == 0x10018 || e[0] == 0x1F100) out.push_back(e);
    return out;
  }
};

// The file service of file URLs with its rename and copy made to fail, for
// the length of one test.
struct FailingMoves {
  Fss *service = nullptr;
  int (*rename)(Kelda_Context *, const Url *, const Url *) = nullptr;
  int (*copy)(Kelda_Context *, const Url *, const Url *) = nullptr;
  static int fail(Kelda_Context *, const Url *, const Url *) { return 780; }
  FailingMoves(Kelda_Context *ctx, bool renameFails, bool copyFails) {
    Url *url = Url_createFromUtf8("file:///tmp/x");
    uint32_t slot = 0;
    if (url != nullptr && Fs_getFssByScheme(url, &slot) == 0) service = &Fs_get(ctx)->services[slot];
    Url_destroy(url);
    if (service == nullptr) return;
    rename = service->rename;
    copy = service->copy;
    if (renameFails) service->rename = fail;
    if (copyFails) service->copy = fail;
  }
  ~FailingMoves() {
    if (service == nullptr) return;
    service->rename = rename;
    service->copy = copy;
  }
};

// A save over an existing file ends with one rename: the file holds the new
// contents, nothing else is left in the folder, the document's source is
// the file, and the application hears 0, 20, 1. When the rename fails a
// copy stands in; when both fail the old file is untouched, the written
// file is kept beside it and the result is 21.
TEST_F(Services, ASaveReplacesTheTargetOnlyOnceTheNewFileIsComplete) {
  struct Case {
    bool renameFails, copyFails;
    intptr_t result;
    const char *contents;
    size_t files;
  };
  const Case cases[] = {{false, false, 20, "the new contents", 1},
                        {true, false, 20, "the new contents", 1},
                        {true, true, 21, "the old contents", 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.result + (c.renameFails ? 100 : 0));
    std::string cmd = "rm -rf '" + dir + "'/*";
    ASSERT_EQ(system(cmd.c_str()), 0);
    std::string target = dir + "/report.docx";
    writeFile(target, "the old contents");
    infos.clear();
    {
      FailingMoves moves(ctx, c.renameFails, c.copyFails);
      ASSERT_NE(moves.service, nullptr);
      onCore([&] { ASSERT_EQ(AppSimple_saveDocument(lib, target.c_str()), 0); });
      settle();
    }
    EXPECT_EQ(editResults(), (std::vector<std::vector<intptr_t>>{{0x10018, 0}, {0x10018, c.result}, {0x10018, 1}}));
    EXPECT_EQ(readFile(target), c.contents);
    auto files = listDir(dir);
    EXPECT_EQ(files.size(), c.files);
    if (c.files == 2 && files.size() == 2) {
      std::string kept = dir + "/" + (files[0] == "report.docx" ? files[1] : files[0]);
      EXPECT_EQ(readFile(kept), "the new contents");
    } else {
      onCore([&] {
        Url *source = nullptr;
        ASSERT_EQ(Edr_getSourceUrl(doc->doc, &source), 0);
        char *text = Url_toUtf8String(source, Url_Path);
        EXPECT_STREQ(text, target.c_str());
        Pal_Mem_free(text);
        Url_destroy(source);
      });
    }
  }
}

// A copy saved under another name points the document at the copy; the
// application then points it back at its own file, source and slot alike.
TEST_F(Services, ADocumentSavedAsACopyIsPointedBackAtItsOwnFile) {
  std::string own = dir + "/letter.docx", copy = dir + "/StartupRestore.tmp";
  auto paths = [&](std::string *source, std::string *slot) {
    onCore([&] {
      Url *url = nullptr;
      ASSERT_EQ(Edr_getSourceUrl(doc->doc, &url), 0);
      char *text = Url_toUtf8String(url, Url_Path);
      *source = text != nullptr ? text : "";
      Pal_Mem_free(text);
      Url_destroy(url);
      text = Url_toUtf8String(SimpleDocument_getUrl(doc), Url_Path);
      *slot = text != nullptr ? text : "";
      Pal_Mem_free(text);
    });
  };
  onCore([&] { ASSERT_EQ(AppSimple_saveDocument(lib, copy.c_str()), 0); });
  settle();
  std::string source, slot;
  paths(&source, &slot);
  EXPECT_EQ(source, copy);
  EXPECT_EQ(slot, copy);
  onCore([&] { EXPECT_EQ(AppSimple_setDocumentSource(lib, own.c_str()), 0); });
  paths(&source, &slot);
  EXPECT_EQ(source, own);
  EXPECT_EQ(slot, own);
  onCore([&] { EXPECT_EQ(AppSimple_setDocumentSource(lib, nullptr), Error_MissingArgument); });
}

// An export sends the export result after the edit results and leaves the
// document's source alone; a save the engine fails reports 21.
TEST_F(Services, ExportAndFailedSaveReportTheirResults) {
  std::string source = dir + "/source.docx";
  writeFile(source, "source");
  showFile(source);
  std::string target = dir + "/out.pdf";
  onCore([&] { ASSERT_EQ(Edr_setSaveAsCallback(doc->doc, nullptr), 0); });
  onCore([&] { ASSERT_EQ(AppSimple_saveDocument(lib, target.c_str()), 0); });
  settle();
  EXPECT_EQ(editResults(), (std::vector<std::vector<intptr_t>>{{0x10018, 0}, {0x10018, 21}, {0x10018, 1}}));
  EXPECT_EQ(listDir(dir), (std::vector<std::string>{"source.docx"}));
  onCore([&] {
    EXPECT_EQ(AppSimple_exportDocument(lib, nullptr, 0, nullptr, 0), 8);
    EXPECT_EQ(AppSimple_exportAndSendDocument(lib, "x.pdf"), 1); // no settings folder
  });
}

// A send's name is one file in the settings folder: separators and parent
// steps are refused.
TEST_F(Services, SendNamesStayInTheSettingsFolder) {
  struct Case {
    const char *folder, *name, *joined;
  };
  const Case cases[] = {{"/s", "a.pdf", "/s/a.pdf"},  {"/s/", "a.pdf", "/s/a.pdf"}, {"/s", "../a.pdf", nullptr},
                        {"/s", "a/b.pdf", nullptr},   {"/s", "a\\b.pdf", nullptr},  {"/s", "..", nullptr},
                        {"/s", "", nullptr},          {"/s", nullptr, nullptr}};
  for (const Case &c : cases) {
    char *joined = AppSimple_joinSendName(c.folder, c.name);
    if (c.joined == nullptr)
      EXPECT_EQ(joined, nullptr) << c.name;
    else
      EXPECT_STREQ(joined, c.joined);
    Pal_Mem_free(joined);
  }
  setString("Quarel_settingsPath", dir);
  onCore([&] {
    EXPECT_EQ(AppSimple_exportAndSendDocument(lib, "../escape.pdf"), 8);
    EXPECT_EQ(AppSimple_sendDocument(lib, "sub/escape.docx"), 8);
  });
  settle();
  EXPECT_TRUE(listDir(dir).empty());
}

std::vector<std::string> attachments, subjects, mimes;
void answerMessage(Quarel_Context *core, QuarelUserRequest_Request *r, void *) {
  auto *m = (QuarelUserRequest_MessageEdit *)r->requestData;
  for (unsigned i = 0; i < m->attachmentCount; i++) {
    attachments.push_back(m->attachments[i]);
    mimes.push_back(m->mimetypes[i]);
  }
  subjects.push_back(m->subject);
  // What the host sees is read before the answer deletes it.
  attachments.push_back(readFile(m->attachments[0]));
  r->result = QuarelUserRequest_Result_Accepted;
  CommonUserRequest_internalNotify(core, r, nullptr);
}
void noTerminate(Quarel_Context *, void *) {}

// An unedited document is sent as a copy made for the send in the
// temporary folder: the source is neither written nor deleted, the copy is
// deleted once the host has answered, and no edit results are sent.
TEST_F(Services, SendingAnUneditedDocumentSendsACopyAndKeepsTheSource) {
  std::string source = dir + "/letter.docx";
  std::string bytes(10000, 'x');
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = (char)('a' + i % 26);
  writeFile(source, bytes);
  struct stat before;
  ASSERT_EQ(stat(source.c_str(), &before), 0);
  showFile(source);
  std::string temp = home + "/temp";
  mkdir(temp.c_str(), 0700);
  setString("FileTemporaryPath", temp + "/");
  attachments.clear();
  subjects.clear();
  mimes.clear();
  onCore([&] {
    ASSERT_EQ(CommonUserRequest_registerHandler(core, QuarelUserRequest_Type_MessageEdit, answerMessage, noTerminate,
                                                nullptr),
              1);
  });
  drain();
  onCore([&] { ASSERT_EQ(AppSimple_sendDocument(lib, nullptr), 0); });
  settle();
  ASSERT_EQ(attachments.size(), 2u);
  EXPECT_EQ(attachments[0].rfind(temp, 0), 0u) << attachments[0];
  EXPECT_EQ(attachments[1], bytes);
  EXPECT_EQ(readFile(source), bytes);
  struct stat after;
  ASSERT_EQ(stat(source.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtime, before.st_mtime);
  EXPECT_TRUE(listDir(temp).empty());
  EXPECT_EQ(listDir(dir), (std::vector<std::string>{"letter.docx"}));
  EXPECT_TRUE(editResults().empty());
  onCore([&] { CommonUserRequest_deRegisterHandler(core, QuarelUserRequest_Type_MessageEdit); });
}

// A send under a given name copies into the settings folder; once the host
// has answered, a file the send made is deleted and a file that was there
// before stays.
TEST_F(Services, ASendDeletesOnlyTheFileItMade) {
  std::string source = dir + "/letter.docx", settings = home + "/settings";
  writeFile(source, "the letter");
  showFile(source);
  mkdir(settings.c_str(), 0700);
  writeFile(settings + "/keep.docx", "older");
  setString("Quarel_settingsPath", settings);
  attachments.clear();
  subjects.clear();
  mimes.clear();
  onCore([&] {
    ASSERT_EQ(CommonUserRequest_registerHandler(core, QuarelUserRequest_Type_MessageEdit, answerMessage, noTerminate,
                                                nullptr),
              1);
  });
  drain();
  onCore([&] { ASSERT_EQ(AppSimple_sendDocument(lib, "keep.docx"), 0); });
  settle();
  onCore([&] { ASSERT_EQ(AppSimple_sendDocument(lib, "fresh.docx"), 0); });
  settle();
  ASSERT_EQ(attachments.size(), 4u);
  EXPECT_EQ(attachments[0], settings + "/keep.docx");
  EXPECT_EQ(attachments[1], "the letter");
  EXPECT_EQ(attachments[2], settings + "/fresh.docx");
  EXPECT_EQ(attachments[3], "the letter");
  EXPECT_EQ(listDir(settings), (std::vector<std::string>{"keep.docx"}));
  EXPECT_EQ(readFile(source), "the letter");
  onCore([&] { CommonUserRequest_deRegisterHandler(core, QuarelUserRequest_Type_MessageEdit); });
}

// The copy goes on after a short read loan: only an empty loan ends it.
int (*realRead)(File *, size_t, const unsigned char **, size_t *);
int shortRead(File *file, size_t maximum, const unsigned char **data, size_t *length) {
  int err = realRead(file, maximum < 1000 ? maximum : 1000, data, length);
  if (err == 0 && *length > 1000) *length = 1000;
  return err;
}

TEST_F(Services, TheCopyEndsOnlyOnAnEmptyLoan) {
  std::string from = dir + "/from.bin", to = dir + "/to.bin";
  std::string bytes(9000, 0);
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = (char)(i * 7);
  writeFile(from, bytes);
  onCore([&] {
    Url *a = nullptr, *b = nullptr;
    ASSERT_EQ(Url_fromFilename(from.c_str(), &a, 0), 0);
    ASSERT_EQ(Url_fromFilename(to.c_str(), &b, 0), 0);
    uint32_t slot = 0;
    ASSERT_EQ(Fs_getFssByScheme(a, &slot), 0);
    Fss *service = &Fs_get(ctx)->services[slot];
    realRead = service->read;
    service->read = shortRead;
    File *in = nullptr, *out = nullptr;
    ASSERT_EQ(File_open(a, File_Mode_Read, &in, nullptr, ctx), 0);
    ASSERT_EQ(File_open(b, File_Mode_Write, &out, nullptr, ctx), 0);
    EXPECT_EQ(SimpleSave_copyFile(in, out), 0);
    File_close(in);
    File_close(out);
    service->read = realRead;
    Url_destroy(a);
    Url_destroy(b);
  });
  EXPECT_EQ(readFile(to), bytes);
}

// The selection region: a selection reports its points and box with bit 0
// added to the flags; none reports zeros with the flags as given; a point
// not found keeps its sentinel.
TEST_F(Services, TheSelectionRegionCarriesItsPointsOrItsSentinels) {
  onCore([&] {
    View *v = (View *)SimpleDocument_getDocView(doc);
    ASSERT_NE(v, nullptr);
    v->hasStart = 1;
    v->start = {10, 20};
    v->box = {10, 20, 110, 60};
    AppSimple_getSelectionRegion(lib);
    v->hasStart = 0;
    AppSimple_getSelectionRegion(lib);
  });
  ASSERT_EQ(infos.size(), 2u);
  const int32_t Max = 0x7FFFFFFF;
  EXPECT_EQ(infos[0], (std::vector<intptr_t>{0x1F000, 0x21, 7, 10, 20, Max, Max, Max, Max, 10, 60, 110, 20}));
  EXPECT_EQ(infos[1], (std::vector<intptr_t>{0x1F000, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// The control's paste reaches the view at the point it names (its y counted
// up from the screen's bottom, turned back into the view's downward y),
// and hands back whether something was pasted; a clip without a snippet
// pastes nothing.
TEST_F(Services, APasteGoesToItsPointAndSaysWhetherItLanded) {
  const SimpleLib_Functions *table = SimpleLib_functions();
  onCore([&] {
    View *v = (View *)SimpleDocument_getDocView(doc);
    ASSERT_NE(v, nullptr);
    Clipboard_Object *clip = Clipboard_Object_create();
    ASSERT_NE(clip, nullptr);
    intptr_t pasted = -1;
    EXPECT_EQ(table->pasteClip(lib, clip, 1, 120, 500, &pasted), 0);
    EXPECT_EQ(pasted, 0);
    EXPECT_TRUE(v->pastes.empty());
    Edr_createReference(doc->doc);
    ASSERT_EQ(Clipboard_Object_setDocSnippet(clip, doc->doc), 0);
    EXPECT_EQ(table->pasteClip(lib, clip, 1, 120, Screen.height - 1 - 300, &pasted), 0);
    EXPECT_EQ(pasted, 1);
    EXPECT_EQ(v->pastes, (std::vector<std::vector<intptr_t>>{{1, 120, 300}}));
    EXPECT_EQ(table->pasteClip(nullptr, clip, 1, 0, 0, &pasted), Error_MissingArgument);
    EXPECT_EQ(pasted, 0);
    Clipboard_Object_destroy(clip);
  });
}

// Search steps without a search service, and a start with no text, report
// an error with their cause; a search of a slot whose view shows nothing
// reports "no document there".
TEST_F(Services, SearchFailuresReportTheirCauses) {
  onCore([&] {
    AppSimple_searchForward(lib); // no search running
    auto *start = (SimpleSearch_Start *)Pal_Mem_calloc(1, sizeof(SimpleSearch_Start));
    start->text = ustrdupchar("");
    AppSimple_searchStart(lib, start);
    ((View *)SimpleDocument_getDocView(doc))->shown = nullptr;
    start = (SimpleSearch_Start *)Pal_Mem_calloc(1, sizeof(SimpleSearch_Start));
    start->text = ustrdupchar("word");
    AppSimple_searchStart(lib, start);
  });
  ASSERT_EQ(infos.size(), 3u);
  EXPECT_EQ(infos[0][1], 0x10003);
  EXPECT_EQ(infos[0][3], 0x10000); // forward
  // The stand-in view shows no page: page word 0.
  EXPECT_EQ(infos[1], (std::vector<intptr_t>{0x11000, 0x10003, 0x10001, 0x10002, 0}));
  EXPECT_EQ(infos[2][2], 0x10003);
  EXPECT_EQ(AppSimple_searchParameter(40000), INT32_MAX);
  EXPECT_EQ(AppSimple_searchParameter(-40000), INT32_MIN);
  EXPECT_EQ(AppSimple_searchParameter(3), 3 * 65536);
}

// A step's report for a slot closed in the meantime is one error ("no
// document there"); a report of progress carries the page searched.
TEST_F(Services, AReportAfterCloseIsOneError) {
  onCore([&] {
    // A slot that has gone: its view key names nothing now.
    SimpleDocument gone = *doc;
    gone.viewKey = 0xBEEF;
    SimpleDocument *second = &gone;
    Layout_SearchResultInfo info;
    memset(&info, 0, sizeof info);
    info.kind = 1;
    info.page = 4;
    searchPostResult(second, 0, &info);
    info.kind = 4;
    searchPostResult(doc, 0, &info);
  });
  drain();
  onCore([] {});
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(infos[0], (std::vector<intptr_t>{0x11000, 0x10003, 0x10003, 0x10000, 0}));
  EXPECT_EQ(infos[1], (std::vector<intptr_t>{0x11000, 0x10004, 0x10000, 0x10002, 5}));
}

// A new start lets the screen move again even when the start itself fails.
TEST_F(Services, ANewStartUnblocksTheScreen) {
  onCore([&] {
    // A start that fails.
    doc->updatesBlocked = 1;
    SimpleScreen_blockUpdates(lib->screen, 1);
    auto *start = (SimpleSearch_Start *)Pal_Mem_calloc(1, sizeof(SimpleSearch_Start));
    start->text = ustrdupchar("");
    AppSimple_searchStart(lib, start);
    EXPECT_EQ(doc->updatesBlocked, 0);
    // A start that succeeds, on a laid-out paragraph.
    layoutServices();
    Edr *text = nullptr;
    Edr_Obj root = nullptr, section = nullptr, para = nullptr;
    ASSERT_EQ(Edr_create(ctx, &text, &root), 0);
    Edr_StyleSheet *sheet = nullptr;
    ASSERT_EQ(Edr_StyleSheet_create(ctx, Edr_StyleSheet_Author, &sheet), 0);
    ASSERT_EQ(Edr_StyleData_addStyleSheet(text->styleData, sheet), 0);
    ASSERT_EQ(Edr_Primitive_group(text, root, 2, 0, &section), 0);
    ASSERT_EQ(Edr_Primitive_group(text, section, 2, 0, &para), 0);
    uint16_t *words = ustrdupchar("a word to find");
    ASSERT_EQ(Edr_Primitive_text(text, para, 2, nullptr, words, (int32_t)ustrlen(words)), 0);
    Pal_Mem_free(words);
    Edr_Obj_releaseHandle(text, para);
    Edr_Obj_releaseHandle(text, section);
    Edr_Obj_releaseHandle(text, root);
    showLaidOut(text);
    doc->updatesBlocked = 1;
    SimpleScreen_blockUpdates(lib->screen, 1);
    infos.clear();
    start = (SimpleSearch_Start *)Pal_Mem_calloc(1, sizeof(SimpleSearch_Start));
    start->text = ustrdupchar("find");
    AppSimple_searchStart(lib, start);
    EXPECT_TRUE(infos.empty()); // no error
    EXPECT_EQ(doc->updatesBlocked, 0);
  });
}

// The pointer's point: the midpoint strictly inside, else a corner on the
// screen (edges count), else no move.
TEST_F(Services, ThePointerGoesToTheVisiblePartOfTheFocus) {
  struct Case {
    Point p0, p1;
    bool moves;
    Point at;
  };
  const int W = 480, H = 800;
  const Case cases[] = {{{10, 10}, {30, 50}, true, {20, 30}},
                        {{0, 10}, {0, 50}, true, {0, 30}},        // midpoint 0: the first corner
                        {{-40, 10}, {40, 50}, true, {40, 30}},    // midpoint 0, first corner off: the second
                        {{-50, 10}, {-10, 50}, false, {0, 0}},    // wholly left
                        {{10, 700}, {30, 1200}, true, {20, 700}}, // midpoint below: the first corner's y
                        {{W, 10}, {W + 100, 50}, true, {W, 30}}};
  for (const Case &c : cases) {
    Point at = {0, 0};
    EXPECT_EQ(SimpleApp_pointerPoint(c.p0, c.p1, W, H, &at) != 0, c.moves);
    if (c.moves) EXPECT_EQ(at.x * 10000 + at.y, c.at.x * 10000 + c.at.y);
  }
}

// The focusable rectangle: within the screen and ordered, edges and empty
// rectangles accepted.
TEST_F(Services, TheFocusableRectangleIsCheckedAgainstTheScreen) {
  struct Case {
    BoundingBox r;
    int accepted;
  };
  const Case cases[] = {{{0, 0, 480, 800}, 1}, {{0, 0, 481, 800}, 0}, {{10, 10, 5, 20}, 0},
                        {{5, 5, 5, 5}, 1},     {{-1, 0, 10, 10}, 0},  {{0, 0, 480, 801}, 0}};
  onCore([&] {
    for (const Case &c : cases) {
      focusRect = {-7, -7, -7, -7};
      EXPECT_EQ(SimpleApp_Focus_setFocusableRectangle(lib, &c.r), c.accepted);
      EXPECT_EQ(focusRect.x0, c.accepted ? c.r.x0 : -7);
      EXPECT_EQ(SimpleLib_setFocusableRectangle(lib, c.r.x0, c.r.y0, c.r.x1, c.r.y1), c.accepted ? 0 : 8);
    }
  });
}

// Two registrations share one pointer item; it goes with the last.
TEST_F(Services, PointerRegistrationsAreCounted) {
  onCore([&] {
    EXPECT_EQ(CommonPointer_registerHandlers(core), 1);
    EXPECT_EQ(CommonPointer_registerHandlers(core), 1);
    auto *item = (SimpleApp_PointerItem *)OsHooks_lookupContextItem(core, OsHooks_ContextItem_HostPointer);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->useCount, 2);
    CommonPointer_unregisterHandlers(core);
    EXPECT_EQ(OsHooks_lookupContextItem(core, OsHooks_ContextItem_HostPointer), item);
    CommonPointer_unregisterHandlers(core);
    EXPECT_EQ(OsHooks_lookupContextItem(core, OsHooks_ContextItem_HostPointer), nullptr);
    // Image animations of a view no slot holds: nothing, and no error.
    EXPECT_EQ(SimpleApp_restartImageAnimationsInternal(lib, (void *)(uintptr_t)0x7777), 0);
    EXPECT_EQ(SimpleApp_stopImageAnimationsInternal(lib, nullptr), 0);
    EXPECT_EQ(SimpleApp_restartImageAnimationsInternal(lib, nullptr), 0);
  });
}

// Without a history (or without data) the history hook does nothing.
TEST_F(Services, TheHistoryHookIsInertWithoutAHistory) {
  onCore([&] {
    intptr_t data[4] = {1, (intptr_t) "title", (intptr_t) "file:///a", (intptr_t) "text/plain"};
    EXPECT_EQ(DataProviders_slot(ctx)->history, nullptr);
    EXPECT_EQ(History_eventHandler(core, 0x1000A, data, 1), 0);
    EXPECT_EQ(History_eventHandler(core, 0x1000A, nullptr, 1), 0);
  });
}

// The download list's entries: "type/*" by prefix, "*" everything, else the
// whole type; case does not matter.
TEST_F(Services, DownloadableTypesMatchWithWildcards) {
  struct Case {
    const char *list, *mime;
    int matches;
  };
  const Case cases[] = {{"application/*", "application/pdf", 1},   {"application/*", "text/html", 0},
                        {"text/html application/PDF", "application/pdf", 1},
                        {"text/html", "text/htmlx", 0},             {"*", "image/png", 1},
                        {"image/png *", "text/plain", 1},            {"", "text/plain", 0},
                        {"  application/zip  ", "APPLICATION/ZIP", 1}};
  for (const Case &c : cases) EXPECT_EQ(CommonDownload_mimeMatches(c.list, c.mime), c.matches) << c.list << " " << c.mime;
}

// Table inserts go beside the selected range and number as many as are
// selected: rows 2-4 (columns 1-2) give three rows at 5 below, at 2 above;
// two columns at 3 after, at 1 before.
TEST_F(Services, TableInsertsNumberTheSelectedRange) {
  struct Case {
    int kind;
    int column;
    int32_t index, count;
  };
  const Case cases[] = {{0x10004, 0, 5, 3}, {0x10003, 0, 2, 3}, {0x10006, 1, 3, 2}, {0x10005, 1, 1, 2}};
  for (const Case &c : cases) {
    int column = -1;
    int32_t index = -1, count = -1;
    AppSimple_tableInsertPlace(c.kind, 1, 2, 2, 4, &column, &index, &count);
    EXPECT_EQ(column, c.column) << c.kind;
    EXPECT_EQ(index, c.index) << c.kind;
    EXPECT_EQ(count, c.count) << c.kind;
  }
  onCore([&] {
    // No table selected: 19 from the public entries.
    int32_t size = 0;
    EXPECT_EQ(SimpleLib_tableInsertRowColumn(lib, 0x10004), 19);
    EXPECT_EQ(SimpleLib_tableGetRowSize(lib, &size), 19);
    // The first page cannot move towards the start.
    EXPECT_EQ(SimpleLib_editPage(lib, 0x10003), 8);
  });
}

// Transition types by flags: the first match wins.
TEST_F(Services, TransitionTypesFollowTheirFlags) {
  EXPECT_EQ(SimpleApp_transitionType(0x8 | 0x2), 0x10001);
  EXPECT_EQ(SimpleApp_transitionType(0x2 | 0x40), 0x10002);
  EXPECT_EQ(SimpleApp_transitionType(0x40 | 0x20), 0x10004);
  EXPECT_EQ(SimpleApp_transitionType(0x20), 0x10003);
  EXPECT_EQ(SimpleApp_transitionType(0x1), 0x10000);
  struct Case {
    const char *url;
    int external;
  };
  const Case cases[] = {{"http://example.test/a", 1}, {"https://example.test/a", 1}, {"mailto:a@example.test", 1},
                        {"file:///etc/passwd", 0},     {"javascript:alert(1)", 0},    {"tel:123", 0}};
  for (const Case &c : cases) {
    Url *url = Url_createFromUtf8(c.url);
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(SimpleApp_mayOpenExternally(url), c.external) << c.url;
    Url_destroy(url);
  }
}

} // namespace

namespace {

std::vector<std::vector<std::string>> asked; // what the host was shown
const char *HostUser = "alice";
const char *HostPassword = "s3cret";
QuarelUserRequest_Result HostAnswer = QuarelUserRequest_Result_Accepted;
void answerAuth(Quarel_Context *core, QuarelUserRequest_Request *r, void *) {
  auto *a = (QuarelUserRequest_Authentication *)r->requestData;
  asked.push_back({std::to_string(a->fields), a->usernameDefault != nullptr ? a->usernameDefault : "<none>",
                   a->passwordDefault != nullptr ? a->passwordDefault : "<none>", a->realm, a->host});
  // The host answers the fields it was asked for.
  if (a->fields != QuarelUserRequest_Authentication_PasswordOnly) a->username = (char *)HostUser;
  if (a->fields != QuarelUserRequest_Authentication_UserNameOnly) a->password = (char *)HostPassword;
  r->result = HostAnswer;
  CommonUserRequest_internalNotify(core, r, nullptr);
}
void answerCertificate(Quarel_Context *core, QuarelUserRequest_Request *r, void *) {
  auto *c = (QuarelUserRequest_Certificate *)r->requestData;
  asked.push_back({std::to_string(c->error), c->host != nullptr ? c->host : "<none>", c->notBefore, c->notAfter});
  r->result = HostAnswer;
  CommonUserRequest_internalNotify(core, r, nullptr);
}
void noEnd(Quarel_Context *, void *) {}

std::string narrow16(const uint16_t *s) {
  std::string out;
  for (; s != nullptr && *s != 0; s++) out.push_back((char)*s);
  return out;
}

} // namespace

// The network layer's questions: the host is asked without blocking the
// core thread; an accepted answer is written into the question and the
// question proceeds, a refused one leaves the stored answers as they were
// and cancels it. Sub-kinds 0-3 ask for names and passwords (the defaults
// offered by kind), 4-7 about certificates (dates as HTTP dates).
TEST_F(Services, QuestionsOfTheNetworkLayerReachTheHostAndReturn) {
  struct Case {
    int kind;
    QuarelUserRequest_Result answer;
    std::vector<std::string> shown;
    int outcome; // 2 proceed, 3 cancel
    const char *user;
  };
  const std::string Fields[3] = {std::to_string(QuarelUserRequest_Authentication_UserNamePassword),
                                 std::to_string(QuarelUserRequest_Authentication_UserNameOnly),
                                 std::to_string(QuarelUserRequest_Authentication_PasswordOnly)};
  const char *Date0 = "Thu, 01 Jan 1970 00:00:00 GMT", *Date1 = "Sun, 09 Sep 2001 01:46:40 GMT";
  const Case cases[] = {
      {0, QuarelUserRequest_Result_Accepted, {Fields[1], "old", "<none>", "realm", "host.test"}, 2, "alice"},
      {1, QuarelUserRequest_Result_Accepted, {Fields[2], "<none>", "", "realm", "host.test"}, 2, "old"},
      {2, QuarelUserRequest_Result_Accepted, {Fields[0], "old", "", "realm", "host.test"}, 2, "alice"},
      {3, QuarelUserRequest_Result_Rejected, {Fields[0], "old", "", "realm", "host.test"}, 3, "old"},
      {4, QuarelUserRequest_Result_Accepted,
       {std::to_string(QuarelUserRequest_Certificate_HostError), "host.test", Date0, Date1}, 2, "old"},
      {5, QuarelUserRequest_Result_Rejected,
       {std::to_string(QuarelUserRequest_Certificate_AuthError), "dns.test", Date0, Date1}, 3, "old"},
      {6, QuarelUserRequest_Result_Accepted,
       {std::to_string(QuarelUserRequest_Certificate_DateError), "dns.test", Date0, Date1}, 2, "old"},
      {7, QuarelUserRequest_Result_Error,
       {std::to_string(QuarelUserRequest_Certificate_CertError), "dns.test", Date0, Date1}, 3, "old"}};
  onCore([&] {
    ASSERT_EQ(CommonUserRequest_registerHandler(core, QuarelUserRequest_Type_Authentication, answerAuth, noEnd, nullptr),
              1);
    ASSERT_EQ(CommonUserRequest_registerHandler(core, QuarelUserRequest_Type_Certificate, answerCertificate, noEnd,
                                                nullptr),
              1);
  });
  drain();
  // A request runs as a worker job, and the pool makes a worker's thread
  // for its first job, to keep: that thread is made before the heap is
  // counted.
  onCore([&] {
    Worker *warm = nullptr;
    ASSERT_EQ(Worker_createInternal(ctx, &warm, 2, [](void *) {}, nullptr, nullptr, 4096, "warm"), 0);
    Worker_join(warm);
  });
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kind);
    asked.clear();
    HostAnswer = c.answer;
    HttpAuthRequest *q = nullptr;
    size_t live = 0;
    onCore([&] {
      live = Heap_getAllocCount();
      ASSERT_EQ(httpVeneer_Auth_create(ctx, &q), 0);
      q->user = ustrdupchar("old");
      q->realm = Ustring_strdup("realm");
      q->host = Ustring_strdup("host.test");
      q->url = Ustring_strdup("http://host.test/private");
      q->dnsNames = ustrdupchar("dns.test");
      q->notBefore = 0;
      q->notAfter = 1000000000;
      httpVeneer_Auth_addRef(q); // the test's own
      void *words[2] = {(void *)(intptr_t)c.kind, q};
      Event e = {};
      e.type = Event_Type_Authentication;
      e.payload = words;
      EXPECT_EQ(SimpleAuth_handleEvent(ctx, &e, lib), 0);
      // Taken: the event's clean-up must not cancel it.
      EXPECT_EQ(q->answer, 1);
    });
    for (int i = 0; i < 100 && q->answer == 1; i++) onCore([] {});
    EXPECT_EQ(q->answer, c.outcome);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], c.shown);
    EXPECT_EQ(narrow16(q->user), c.user);
    if (c.kind <= 2) EXPECT_EQ(narrow16(q->password), c.kind == 0 ? "" : "s3cret");
    onCore([&] {
      Pal_Mem_free(q->dnsNames);
      q->dnsNames = nullptr;
      httpVeneer_Auth_releaseRef(q); // the test's own
      httpVeneer_Auth_releaseRef(q); // the creator's
    });
    // The question, the request's record and every text copied into or out
    // of it are gone, each freed once (a second free stops the run here).
    drain();
    onCore([&] { EXPECT_EQ(Heap_getAllocCount(), live); });
  }
  onCore([&] {
    CommonUserRequest_deRegisterHandler(core, QuarelUserRequest_Type_Authentication);
    CommonUserRequest_deRegisterHandler(core, QuarelUserRequest_Type_Certificate);
  });
}

namespace {

// The words of the first pages as pdftotext lays them out: page, text and
// box in points, y down from the page's top.
typedef PdfTextWord PdfWord;

std::vector<PdfWord> pdftotextWords(const std::string &pdf, int lastPage) {
  return PdfTextWords_run("pdftotext -bbox-layout -l " + std::to_string(lastPage) + " '" + pdf + "' - 2>/dev/null",
                          nullptr);
}

std::vector<std::vector<intptr_t>> listReports; // 0x11001: status, cause, direction, page, id, offset
std::vector<std::string> listTexts;

int recordList(Quarel_Context *, int code, void *data, void *) {
  if (code != 0x11001) return 0;
  auto *d = (const intptr_t *)data;
  if (d[0] == 0x10004) return 0; // progress
  listReports.push_back({d[0], d[1], d[2], d[3], d[4], d[5]});
  listTexts.push_back(d[6] != 0 ? (const char *)d[6] : "");
  return 0;
}

} // namespace

// A result-list search of a real PDF through the framework: each forward
// step reports one hit with its page, id and surrounding text until the
// list's maximum (3); the fourth step reports error 0x10005. Each hit's box
// lies on a word pdftotext finds holding the searched text, on that page.
TEST_F(Services, AListSearchOfAPdfStopsAtItsMaximumAndFindsThePeersWords) {
  std::string pdf = std::string(KELDA_CORPUS_DIR) + "/pdf/tracemonkey.pdf";
  if (access(pdf.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  if (system("pdftotext -v > /dev/null 2>&1") != 0) GTEST_SKIP() << "no pdftotext";
  std::string bytes = readFile(pdf);
  Edr *pdfDoc = nullptr;
  onCore([&] {
    layoutServices();
    Edr_Obj root = nullptr;
    ASSERT_EQ(Edr_create(ctx, &pdfDoc, &root), 0);
    Edr_StyleSheet *sheet = nullptr;
    ASSERT_EQ(Edr_StyleSheet_create(ctx, Edr_StyleSheet_Author, &sheet), 0);
    ASSERT_EQ(Edr_StyleData_addStyleSheet(pdfDoc->styleData, sheet), 0);
    ASSERT_EQ(Edr_setStringDictionary(pdfDoc, Ustrdict_createExt(pdfDictionarySeeds, 1)), 0);
    PDFFile *file = nullptr;
    ASSERT_EQ(PDFFile_OpenStream(&file, ctx, EStream_fromMemory(bytes.data(), bytes.size()), pdfDoc), 0);
    file->parentGroup = root;
    int err = PDFFile_Convert(file);
    PDFFile_Close(file, pdfDoc);
    Edr_Obj_releaseHandle(pdfDoc, root);
    showLaidOut(pdfDoc);
    ASSERT_EQ(err, 0);
    ASSERT_EQ(OsHooks_addInfoEventCbFn(core, recordList, nullptr, 1, nullptr), 0);
  });
  listReports.clear();
  listTexts.clear();
  const char *Word = "compiler";
  onCore([&] {
    // A start that succeeds lets a screen held still by an earlier step
    // move again.
    doc->updatesBlocked = 1;
    SimpleScreen_blockUpdates(lib->screen, 1);
    auto *start = (SimpleSearch_Start *)Pal_Mem_calloc(1, sizeof(SimpleSearch_Start));
    start->text = ustrdupchar(Word);
    start->matchCase = 1;
    start->list = 1;
    start->maximum = 3;
    start->before = 4;
    start->after = 4;
    AppSimple_searchStart(lib, start);
    EXPECT_EQ(doc->updatesBlocked, 0);
  });
  for (int i = 0; i < 4; i++) {
    size_t seen = listReports.size();
    onCore([&] { AppSimple_searchForward(lib); });
    for (int j = 0; j < 2000 && listReports.size() == seen; j++) settle();
    ASSERT_EQ(listReports.size(), seen + 1) << "step " << i;
  }
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(listReports[i][0], 0x10000) << i;
    EXPECT_EQ(listReports[i][4], i);
    EXPECT_NE(listTexts[i].find(Word), std::string::npos) << listTexts[i];
  }
  EXPECT_EQ(listReports[3][0], 0x10003);
  EXPECT_EQ(listReports[3][1], 0x10005);
  // The hits against pdftotext's words.
  auto words = pdftotextWords(pdf, 3);
  ASSERT_FALSE(words.empty());
  onCore([&] {
    for (int id = 0; id < 3; id++) {
      Layout_SearchResultInfo info;
      ASSERT_EQ(Edr_Layout_searchGetResultInfo(pdfDoc, id, &info), 0);
      EXPECT_EQ(info.page + 1, listReports[id][3]);
      // Document units are 1/65536 inch; y grows upwards from the page's top.
      double x0 = info.box.x0 * 72.0 / 65536, x1 = info.box.x1 * 72.0 / 65536;
      double top = -info.box.y1 * 72.0 / 65536, bottom = -info.box.y0 * 72.0 / 65536;
      bool matched = false;
      for (const PdfWord &w : words) {
        if (w.page != info.page || w.text.find(Word) == std::string::npos) continue;
        if (x0 > w.x0 - 2 && x1 < w.x1 + 2 && std::abs(top - w.y0) < 2.5 && std::abs(bottom - w.y1) < 2.5)
          matched = true;
      }
      EXPECT_TRUE(matched) << "hit " << id << " page " << info.page << " at " << x0 << "," << top << " " << x1
                           << "," << bottom;
    }
    OsHooks_removeInfoEventCbFn(core, recordList);
  });
}

namespace {
int externalCreated = 0;
int countExternal(Kelda_Context *, void *, void *, void *) {
  externalCreated++;
  return 21252; // made nothing: the link goes no further
}
} // namespace

// A link marked external is launched outside the engine only for web and
// mail addresses; a local file or a script address is not launched.
TEST_F(Services, OnlyWebAndMailLinksAreLaunchedOutside) {
  struct Case {
    const char *target;
    int launched;
  };
  const Case cases[] = {{"http://127.0.0.1/a", 1},   {"https://127.0.0.1/a", 1}, {"mailto:a@example.test", 1},
                        {"file:///etc/passwd", 0}, {"javascript:alert(1)", 0}};
  onCore([&] { Cde_setExternalDocHandlers(ctx, nullptr, nullptr, countExternal, nullptr); });
  for (const Case &c : cases) {
    externalCreated = 0;
    onCore([&] {
      Edr_DomRef ref = {};
      Edr_setNewRootDomRef(&ref);
      Edr_TransitionEvent t = {};
      Edr_WeakRef_create(&t.weak, doc->doc);
      t.target = Url_createFromUtf8(c.target);
      ASSERT_NE(t.target, nullptr);
      t.ref = &ref;
      t.flags = 0x81;
      Event e = {};
      e.payload = &t;
      SimpleApp_handleTransition(ctx, &e, lib);
      Edr_WeakRef_destroy(t.weak);
      Url_destroy(t.target);
    });
    EXPECT_EQ(externalCreated, c.launched) << c.target;
  }
}

// Following links, with the test host's own answer (it accepts every
// transition): a refresh of the shown document reloads it with load flag
// 0x4 (cache rule 3), a refresh to another address does not; a link into a
// frame that says so loads the frame without asking (the slot is not set
// loading), otherwise the host is asked first.
TEST_F(Services, RefreshReloadsAndFramesLoadWithoutAsking) {
  std::string source = dir + "/shown.html";
  writeFile(source, "<p>x</p>");
  showFile(source);
  // Blocking questions are answered by the host through the broker.
  OsHooks_Handler savedNotify = Core_hostSlot(core)->hooks->handlers.userRequestNotify;
  Core_hostSlot(core)->hooks->handlers.userRequestNotify = CommonUserRequest_hostNotify;
  struct Case {
    const char *target; // null: the shown file
    int cacheRule;      // of the queued load
  };
  const Case cases[] = {{nullptr, 3}, {"file:///nowhere/other.html", 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cacheRule);
    onCore([&] {
      Url *target = nullptr;
      if (c.target != nullptr)
        target = Url_createFromUtf8(c.target);
      else
        ASSERT_EQ(Url_fromFilename(source.c_str(), &target, 0), 0);
      ASSERT_NE(target, nullptr);
      Edr_DomRef ref = {};
      Edr_setNewRootDomRef(&ref);
      Edr_TransitionEvent t = {};
      Edr_WeakRef_create(&t.weak, doc->doc);
      t.target = target;
      t.ref = &ref;
      t.flags = 0x20;
      Event e = {};
      e.payload = &t;
      // The load machine may take the queued address on at once.
      auto queued = [&] { return doc->load->queuedUrl != nullptr ? doc->load->queuedUrl : doc->load->pendingUrl; };
      Url *before = queued();
      SimpleApp_handleTransition(ctx, &e, lib);
      Url *after = queued();
      EXPECT_TRUE(after != nullptr && after != before);
      if (after != nullptr) EXPECT_EQ(Url_getCacheRule(after), c.cacheRule);
      Edr_WeakRef_destroy(t.weak);
      Url_destroy(target);
    });
    drain();
  }
  // A frame of the shown document.
  for (int noAsk = 1; noAsk >= 0; noAsk--) {
    SCOPED_TRACE(noAsk);
    onCore([&] {
      Edr_Obj root = nullptr, frame = nullptr;
      ASSERT_EQ(Edr_getRoot(doc->doc, &root), 0);
      ASSERT_EQ(Edr_Primitive_group(doc->doc, root, 2, Edr_GroupType_Frame, &frame), 0);
      Edr_Obj_releaseHandle(doc->doc, root);
      SimpleDocument_setFlags(doc, SimpleDoc_FrameLoading | SimpleDoc_Loading, 0);
      Edr_DomRef ref = {};
      ref.kind = Edr_DomRef_Place;
      Edr_WeakRef_create(&ref.doc, doc->doc);
      ref.object = frame;
      Edr_TransitionEvent t = {};
      t.target = Url_createFromUtf8("file:///nowhere/inner.html");
      t.ref = &ref;
      t.flags = 0x10 * noAsk;
      Event e = {};
      e.payload = &t;
      SimpleApp_handleTransition(ctx, &e, lib);
      EXPECT_EQ(SimpleDocument_checkFlags(doc, SimpleDoc_Loading) != 0, noAsk == 0);
      EXPECT_TRUE(SimpleDocument_checkFlags(doc, SimpleDoc_FrameLoading));
      Url_destroy(t.target);
      Edr_WeakRef_destroy(ref.doc);
      Edr_Obj_releaseHandle(doc->doc, frame);
    });
    drain();
  }
  Core_hostSlot(core)->hooks->handlers.userRequestNotify = savedNotify;
}

namespace {

// A fetch on a soft thread of its own: the whole body, or the error.
struct Fetch {
  Kelda_Context *ctx = nullptr;
  std::string url, body;
  std::string post; // a POST body to send, when not empty
  int error = 0;
  std::atomic<bool> done{false};
};
void runFetch(void *data) {
  auto *f = (Fetch *)data;
  Kelda_Context *ctx = f->ctx;
  Url *url = Url_createFromUtf8(f->url.c_str());
  if (url != nullptr && !f->post.empty()) {
    auto *body = (unsigned char *)Pal_Mem_malloc(f->post.size());
    if (body != nullptr) memcpy(body, f->post.data(), f->post.size());
    Url_setMethod(url, 1);
    Url_setPostBuffer(url, nullptr, nullptr, body, body != nullptr ? (uint32_t)f->post.size() : 0);
  }
  File *file = nullptr;
  int err = url == nullptr ? Error_OutOfMemory : File_open(url, File_Mode_Read, &file, nullptr, ctx);
  while (err == 0) {
    const unsigned char *bytes = nullptr;
    size_t length = 0;
    err = File_read(file, 4096, &bytes, &length);
    if (err != 0) break;
    f->body.append((const char *)bytes, length);
    err = File_readDone(file, length);
    if (length == 0) break;
  }
  if (file != nullptr) File_close(file);
  Url_destroy(url);
  f->error = err;
  f->done = true;
}

} // namespace

// A server on the loopback asks for Basic credentials: the network layer's
// question (a name and a password) reaches the host through the framework;
// an accepted answer is sent back to the server, which then serves the
// page; after a refused one no credentials are sent and the fetch ends
// with the server's refusal (no body).
TEST_F(Services, ABasicChallengeIsAnsweredThroughTheHost) {
  ASSERT_EQ(Tcp_initialise(ctx), 0);
  ownsTcp = true;
  // The test engine's deterministic clock limits fetches to its own test
  // host; this test's server is on the loopback.
  int clock = ctx->deterministicClock;
  ctx->deterministicClock = 0;
  onCore([&] {
    ASSERT_NE(Network_slot(ctx)->netMan, nullptr);
    ASSERT_EQ(NetMan_configure(Network_slot(ctx)->netMan), 0);
    ASSERT_EQ(CommonUserRequest_registerHandler(core, QuarelUserRequest_Type_Authentication, answerAuth, noEnd, nullptr),
              1);
  });
  drain();
  struct Case {
    QuarelUserRequest_Result answer;
    const char *body;
    bool refused;
  };
  const Case cases[] = {{QuarelUserRequest_Result_Accepted, "welcome", false},
                        {QuarelUserRequest_Result_Rejected, "", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.body);
    // A server of its own: credentials that worked are kept per server.
    ScriptServer server([](const std::string &request, int, int) {
      if (request.find("Authorization: Basic YWxpY2U6czNjcmV0\r\n") == std::string::npos)
        return reply("HTTP/1.1 401 No\r\nWWW-Authenticate: Basic realm=\"kelda\"\r\nContent-Length: 0\r\n\r\n");
      return reply(ok("welcome"));
    });
    asked.clear();
    HostAnswer = c.answer;
    Fetch f;
    f.ctx = ctx;
    f.url = server.url("/private");
    runUntilDone(runFetch, &f, f.done);
    ASSERT_TRUE(f.done);
    EXPECT_EQ(f.body, c.body);
    EXPECT_EQ(f.error, 0);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0][0], std::to_string(QuarelUserRequest_Authentication_UserNamePassword));
    EXPECT_EQ(asked[0][3], "\"kelda\"");
    EXPECT_EQ(asked[0][4], "127.0.0.1");
    int authorised = 0;
    for (const std::string &r : server.requests())
      authorised += r.find("Authorization: Basic YWxpY2U6czNjcmV0") != std::string::npos;
    EXPECT_EQ(authorised, c.refused ? 0 : 1);
  }
  onCore([&] { CommonUserRequest_deRegisterHandler(core, QuarelUserRequest_Type_Authentication); });
  ctx->deterministicClock = clock;
}

namespace {

// The host's side of the blocking questions: the recording stand-in the
// host offers every request first. It takes the confirmations (while it is
// installed), notes what each showed and answers as the test says; what it
// does not take the host refuses.
struct HostQuestion {
  int type;
  std::vector<std::string> shown;
};
std::vector<HostQuestion> hostQuestions;
bool HostTakesQuestions = true;
QuarelUserRequest_Result HostResult = QuarelUserRequest_Result_Accepted;
const char *HostFileName = nullptr;
QuarelUserRequest_Validate HostValidation = QuarelUserRequest_Validate_Accepted;

std::string shownText(const char *s) { return s != nullptr ? s : "<none>"; }

int answerConfirmation(Alien_Context *ac, QuarelUserRequest_Request *r) {
  std::vector<std::string> shown;
  void *d = r->requestData;
  switch (r->type) {
  case QuarelUserRequest_Type_Cookie: {
    auto *c = (QuarelUserRequest_Cookie *)d;
    shown = {shownText(c->name), shownText(c->domain), shownText(c->data), std::to_string(c->action),
             std::to_string(c->type)};
    break;
  }
  case QuarelUserRequest_Type_Redirect: {
    auto *c = (QuarelUserRequest_Redirect *)d;
    shown = {shownText(c->sourceUrl), shownText(c->destinationUrl), std::to_string(c->insecure),
             std::to_string(c->httpStatus), std::to_string(c->postData), std::to_string(c->contentType)};
    break;
  }
  case QuarelUserRequest_Type_ChooseFileName: {
    auto *c = (QuarelUserRequest_ChooseFileName *)d;
    shown = {shownText(c->defaultFileName)};
    c->fileName = (char *)HostFileName;
    break;
  }
  case QuarelUserRequest_Type_ValidateFileName: {
    auto *c = (QuarelUserRequest_ValidateFileName *)d;
    shown = {shownText(c->fileName), std::to_string(c->response)};
    c->response = HostValidation;
    break;
  }
  case QuarelUserRequest_Type_FormAutoComplete:
    shown = {std::to_string(((QuarelUserRequest_FormAutoComplete *)d)->type)};
    break;
  case QuarelUserRequest_Type_HttpReferrer: {
    auto *c = (QuarelUserRequest_HttpReferrer *)d;
    shown = {shownText(c->referrerUrl), shownText(c->targetUrl)};
    break;
  }
  case QuarelUserRequest_Type_InsecureObjects:
    shown = {shownText(((QuarelUserRequest_InsecureObjects *)d)->parentUrl)};
    break;
  default:
    return 0;
  }
  if (!HostTakesQuestions) return 0;
  hostQuestions.push_back({r->type, shown});
  r->result = HostResult;
  QuarelUserRequest_notify(ac->quarelContext, r);
  return 1;
}

// Installs the stand-in, with the host's answers routed to the broker, for
// the length of a test.
struct RecordingHost {
  RecordingHost(Alien_Context *host, Quarel_Context *core) : host(host), core(core) {
    saved = Core_hostSlot(core)->hooks->handlers.userRequestNotify;
    Core_hostSlot(core)->hooks->handlers.userRequestNotify = CommonUserRequest_hostNotify;
    host->userRequestObserver = answerConfirmation;
    hostQuestions.clear();
    HostTakesQuestions = true;
  }
  ~RecordingHost() {
    host->userRequestObserver = nullptr;
    Core_hostSlot(core)->hooks->handlers.userRequestNotify = saved;
  }
  Alien_Context *host;
  Quarel_Context *core;
  OsHooks_Handler saved;
};

} // namespace

// Each confirmation the engine sends reaches the host as its own question,
// with the event's words; the answer cell is cleared first, so anything
// but an acceptance (a refusal, an error, a host that takes no questions)
// leaves it at 0. A question about a view of no slot of the handle is not
// asked at all. A redirect says whether it moves the shown document, one of
// its frames or something else.
TEST_F(Services, ConfirmationsReachTheHostAndRefuseUnlessAccepted) {
  RecordingHost recording(host, core);
  char *resultText = nullptr; // the result-text slot of a file-name question
  Edr_WeakRef weak = nullptr;
  // The slot shows https://a.test/ with a frame from https://a.test/frame.
  Edr *frame = nullptr;
  onCore([&] {
    Edr_WeakRef_create(&weak, doc->doc);
    Url *page = Url_createFromUtf8("https://a.test/"), *inner = Url_createFromUtf8("https://a.test/frame");
    ASSERT_EQ(Edr_setSourceUrl(doc->doc, page), 0);
    Edr_Obj root = nullptr;
    ASSERT_EQ(Edr_create(ctx, &frame, &root), 0);
    Edr_Obj_releaseHandle(frame, root);
    ASSERT_EQ(Edr_setSourceUrl(frame, inner), 0);
    uint32_t id = DocTracker_getIdFromEdr(Edr_slot(ctx)->docTracker, 0, doc->doc);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(DocTracker_addSubEdr(Edr_slot(ctx)->docTracker, id, frame), 0);
    Url_destroy(page);
    Url_destroy(inner);
  });
  Edr_ConfirmRecord referrer = {1, weak, 0, (char *)"https://a.test/page", (char *)"http://b.test/img", 0};
  Edr_ConfirmRecord insecure = {2, weak, 0, (char *)"https://a.test/page", nullptr, 0};
  void *view = SimpleDocument_toQuarelView(doc);
  int stranger = 0; // a view of no slot
  auto w = [](intptr_t v) { return (void *)v; };
  const std::string Acc = std::to_string(QuarelUserRequest_Result_Accepted);
  struct Case {
    const char *name;
    int kind;
    void *identifier;
    std::vector<void *> words;
    bool takes;
    QuarelUserRequest_Result result;
    const char *fileName;
    QuarelUserRequest_Validate validation;
    int type; // the question the host saw (0: none)
    std::vector<std::string> shown;
    int answer;
    const char *text; // in the result-text slot
  };
  const auto Yes = QuarelUserRequest_Result_Accepted, No = QuarelUserRequest_Result_Rejected,
             Err = QuarelUserRequest_Result_Error;
  const auto Valid = QuarelUserRequest_Validate_Accepted;
  const Case cases[] = {
      {"cookie received, replacing, from a script", 0, view, {w(0), w(1), (void *)"id", (void *)"a.test", (void *)"42", w(1)},
       true, Yes, nullptr, Valid, QuarelUserRequest_Type_Cookie,
       {"id", "a.test", "42", std::to_string(QuarelUserRequest_Cookie_ReceiveReplace),
        std::to_string(QuarelUserRequest_Cookie_Javascript)}, 1, nullptr},
      {"cookie sent, refused", 0, nullptr, {w(1), w(1), (void *)"id", (void *)"a.test", nullptr, w(0)}, true, No,
       nullptr, Valid, QuarelUserRequest_Type_Cookie,
       {"id", "a.test", "<none>", std::to_string(QuarelUserRequest_Cookie_Send),
        std::to_string(QuarelUserRequest_Cookie_Server)}, 0, nullptr},
      {"cookie received", 0, nullptr, {w(0), w(0), (void *)"id", (void *)"a.test", (void *)"1", w(0)}, true, Err,
       nullptr, Valid, QuarelUserRequest_Type_Cookie,
       {"id", "a.test", "1", std::to_string(QuarelUserRequest_Cookie_Receive),
        std::to_string(QuarelUserRequest_Cookie_Server)}, 0, nullptr},
      {"insecure redirect, accepted", 1, view,
       {(void *)"https://a.test/", (void *)"http://a.test/", w(1), w(302), w(0)}, true, Yes, nullptr, Valid,
       QuarelUserRequest_Type_Redirect,
       {"https://a.test/", "http://a.test/", "1", "302", "0", std::to_string(QuarelContentType_MainDocument)}, 1,
       nullptr},
      {"redirected POST, refused", 1, nullptr, {(void *)"http://a.test/f", (void *)"http://a.test/g", w(0), w(307), w(1)},
       true, No, nullptr, Valid, QuarelUserRequest_Type_Redirect,
       {"http://a.test/f", "http://a.test/g", "0", "307", "1", std::to_string(QuarelContentType_EmbeddedContent)}, 0,
       nullptr},
      {"redirect of a frame", 1, nullptr,
       {(void *)"https://a.test/frame", (void *)"https://b.test/", w(0), w(301), w(0)}, true, Yes, nullptr, Valid,
       QuarelUserRequest_Type_Redirect,
       {"https://a.test/frame", "https://b.test/", "0", "301", "0", std::to_string(QuarelContentType_FrameDocument)},
       1, nullptr},
      {"redirect, no one to ask", 1, nullptr, {(void *)"https://a.test/", (void *)"http://a.test/", w(1), w(301), w(0)},
       false, Yes, nullptr, Valid, 0, {}, 0, nullptr},
      {"redirect about another view", 1, &stranger,
       {(void *)"https://a.test/", (void *)"http://a.test/", w(1), w(301), w(0)}, true, Yes, nullptr, Valid, 0, {}, 1,
       nullptr},
      {"file name chosen", 2, nullptr, {w(0), (void *)"a.txt", &resultText}, true, Yes, "b.txt", Valid,
       QuarelUserRequest_Type_ChooseFileName, {"a.txt"}, 1, "b.txt"},
      {"file name refused", 2, nullptr, {w(0), (void *)"a.txt", &resultText}, true, No, "b.txt", Valid,
       QuarelUserRequest_Type_ChooseFileName, {"a.txt"}, 0, nullptr},
      {"file name validated", 2, nullptr, {w(1), (void *)"c.txt", &resultText}, true, Yes, nullptr, Valid,
       QuarelUserRequest_Type_ValidateFileName, {"c.txt", std::to_string(QuarelUserRequest_Validate_Rejected)}, 1,
       nullptr},
      {"file name to be ignored", 2, nullptr, {w(1), (void *)"c.txt", &resultText}, true, Yes, nullptr,
       QuarelUserRequest_Validate_Ignore, QuarelUserRequest_Type_ValidateFileName,
       {"c.txt", std::to_string(QuarelUserRequest_Validate_Rejected)}, 2, nullptr},
      {"file name rejected", 2, nullptr, {w(1), (void *)"c.txt", &resultText}, true, Yes, nullptr,
       QuarelUserRequest_Validate_Rejected, QuarelUserRequest_Type_ValidateFileName,
       {"c.txt", std::to_string(QuarelUserRequest_Validate_Rejected)}, 0, nullptr},
      {"form saved", 3, nullptr, {w(1)}, true, Yes, nullptr, Valid, QuarelUserRequest_Type_FormAutoComplete,
       {std::to_string(QuarelUserRequest_FormAutoComplete_Save)}, 1, nullptr},
      {"form filled, refused", 3, nullptr, {w(0)}, true, No, nullptr, Valid, QuarelUserRequest_Type_FormAutoComplete,
       {std::to_string(QuarelUserRequest_FormAutoComplete_Fill)}, 0, nullptr},
      {"referrer", 5, nullptr, {&referrer}, true, Yes, nullptr, Valid, QuarelUserRequest_Type_HttpReferrer,
       {"https://a.test/page", "http://b.test/img"}, 1, nullptr},
      {"insecure content, refused", 5, nullptr, {&insecure}, true, No, nullptr, Valid,
       QuarelUserRequest_Type_InsecureObjects, {"https://a.test/page"}, 0, nullptr},
      {"insecure content, no one to ask", 5, nullptr, {&insecure}, false, Yes, nullptr, Valid, 0, {}, 0, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    hostQuestions.clear();
    HostTakesQuestions = c.takes;
    HostResult = c.result;
    HostFileName = c.fileName;
    HostValidation = c.validation;
    int cell = 1; // a sender's "yes" must not stand unasked
    resultText = nullptr;
    onCore([&] {
      ConfirmEvent confirm = {};
      confirm.kind = c.kind;
      confirm.identifier = c.identifier;
      confirm.answer = &cell;
      for (size_t i = 0; i < c.words.size(); i++) confirm.word[i] = c.words[i];
      Event e = {};
      e.type = Event_Type_Confirmation;
      e.payload = &confirm;
      SimpleLib_processEvent(lib, &e);
    });
    EXPECT_EQ(cell, c.answer);
    if (c.type == 0) {
      EXPECT_TRUE(hostQuestions.empty());
    } else {
      ASSERT_EQ(hostQuestions.size(), 1u);
      EXPECT_EQ(hostQuestions[0].type, c.type);
      EXPECT_EQ(hostQuestions[0].shown, c.shown);
    }
    EXPECT_EQ(shownText(resultText), shownText(c.text));
    Pal_Mem_free(resultText);
  }
  onCore([&] {
    Edr_WeakRef_destroy(weak);
    uint32_t id = DocTracker_getIdFromEdr(Edr_slot(ctx)->docTracker, 0, doc->doc);
    DocTracker_removeSubEdr(Edr_slot(ctx)->docTracker, id, frame);
    Edr_destroy(frame);
  });
}

// Redirects reach the host through the engine's own path: the HTTP client
// on its thread asks with a confirmation event, the framework's filter
// queues it and the core thread puts it to the host. An https page that
// redirects to http is followed only when the host says yes; a "no", or a
// host that takes no questions, stops the load before the http server is
// reached. A redirect that keeps a POST body asks as well.
TEST_F(Services, RedirectsAskTheHostBeforeTheyAreFollowed) {
  TestCertificates certs;
  ASSERT_TRUE(certs.make());
  ASSERT_EQ(Tcp_initialise(ctx), 0);
  ownsTcp = true;
  int clock = ctx->deterministicClock;
  ctx->deterministicClock = 0;
  onCore([&] {
    ASSERT_NE(Network_slot(ctx)->netMan, nullptr);
    ASSERT_EQ(NetMan_configure(Network_slot(ctx)->netMan), 0);
  });
  drain();
  RecordingHost recording(host, core);
  ScriptServer plain([](const std::string &request, int, int) {
    if (request.rfind("POST /form ", 0) == 0)
      return reply("HTTP/1.1 307 Again\r\nLocation: /done\r\nContent-Length: 0\r\n\r\n");
    return reply(ok("plain page"));
  });
  struct Case {
    const char *name;
    bool post;
    bool takes;
    QuarelUserRequest_Result result;
    bool followed;
  };
  const Case cases[] = {{"https to http, yes", false, true, QuarelUserRequest_Result_Accepted, true},
                        {"https to http, no", false, true, QuarelUserRequest_Result_Rejected, false},
                        {"https to http, no one to ask", false, false, QuarelUserRequest_Result_Accepted, false},
                        {"POST kept, yes", true, true, QuarelUserRequest_Result_Accepted, true},
                        {"POST kept, no", true, true, QuarelUserRequest_Result_Rejected, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TlsPeer origin({certs.pair("good"), "redirect=302," + plain.url("/page")});
    ASSERT_GT(origin.port, 0);
    hostQuestions.clear();
    HostTakesQuestions = c.takes;
    HostResult = c.result;
    size_t served = plain.requests().size();
    Fetch f;
    f.ctx = ctx;
    std::string source = c.post ? plain.url("/form") : "https://127.0.0.1:" + std::to_string(origin.port) + "/start";
    std::string target = c.post ? plain.url("/done") : plain.url("/page");
    f.url = source;
    if (c.post) f.post = "a=1";
    runUntilDone(runFetch, &f, f.done);
    ASSERT_TRUE(f.done);
    if (c.takes) {
      ASSERT_EQ(hostQuestions.size(), 1u);
      EXPECT_EQ(hostQuestions[0].type, QuarelUserRequest_Type_Redirect);
      EXPECT_EQ(hostQuestions[0].shown,
                (std::vector<std::string>{source, target, c.post ? "0" : "1", c.post ? "307" : "302",
                                          c.post ? "1" : "0", std::to_string(QuarelContentType_EmbeddedContent)}));
    } else {
      EXPECT_TRUE(hostQuestions.empty());
    }
    std::vector<std::string> requests = plain.requests();
    size_t reached = requests.size() - served - (c.post ? 1 : 0); // the target's requests
    if (c.followed) {
      EXPECT_EQ(f.error, 0);
      EXPECT_EQ(f.body, "plain page");
      EXPECT_EQ(reached, 1u);
      if (c.post) {
        EXPECT_TRUE(requests.back().rfind("POST /done ", 0) == 0) << requests.back();
      }
    } else {
      EXPECT_NE(f.error, 0);
      EXPECT_EQ(f.body, "");
      EXPECT_EQ(reached, 0u);
    }
  }
  ctx->deterministicClock = clock;
  certs.remove();
}

namespace {

std::vector<std::vector<intptr_t>> networkInfos; // {code, status or 0, content type}

int recordNetwork(Quarel_Context *, int code, void *data, void *) {
  auto *d = (const intptr_t *)data;
  if (code == 0x1001A) networkInfos.push_back({code, d[1], d[4]});
  if (code == 0x1001E) networkInfos.push_back({code, 0, d[3]});
  if (code == 0x10024 || code == 0x10030) networkInfos.push_back({code, d[1], d[3]});
  if (code == 0x10018) networkInfos.push_back({code, d[0], 0});
  return 0;
}

std::vector<std::vector<intptr_t>> hostErrors; // {error, cause}
int recordError(Quarel_Context *, int code, void *data, void *) {
  hostErrors.push_back({code, ((QuarelErrorData *)data)->errorCause});
  return 0;
}

} // namespace

// Network notifications say whether they concern the shown document: only
// its own status code is kept, and only its own redirect moves the slot to
// the new address; a picture's leaves the slot alone.
TEST_F(Services, NetworkNotificationsTellTheShownDocumentFromOtherContent) {
  onCore([&] {
    Url *page = Url_createFromUtf8("https://a.test/");
    ASSERT_EQ(Edr_setSourceUrl(doc->doc, page), 0);
    SimpleDocument_setUrl(doc, page); // the slot takes it
    ASSERT_EQ(OsHooks_addInfoEventCbFn(core, recordNetwork, nullptr, 1, nullptr), 0);
  });
  struct Case {
    const char *name;
    int kind;
    const char *url, *destination;
    int status;
    int type;
    int statusKept;
    const char *slotUrl;
  };
  const Case cases[] = {
      {"a picture's status", 0, "https://a.test/a.png", nullptr, 404, QuarelContentType_EmbeddedContent, 0,
       "https://a.test/"},
      {"the page's status", 0, "https://a.test/", nullptr, 200, QuarelContentType_MainDocument, 200,
       "https://a.test/"},
      {"a picture's redirect", 2, "https://a.test/a.png", "https://b.test/a.png", 0,
       QuarelContentType_EmbeddedContent, 200, "https://a.test/"},
      {"the page's redirect", 2, "https://a.test/", "https://b.test/", 0, QuarelContentType_MainDocument, 200,
       "https://b.test/"},
      // The slot's new address before a document has been read from it.
      {"the new address's status", 0, "https://b.test/", nullptr, 201, QuarelContentType_MainDocument, 201,
       "https://b.test/"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    networkInfos.clear();
    std::string slotUrl;
    onCore([&] {
      NotifyEvent n = {};
      n.kind = c.kind;
      if (c.kind == 0) {
        n.word[1] = (void *)(intptr_t)c.status;
        n.word[3] = (void *)c.url;
      } else {
        n.word[1] = (void *)c.url;
        n.word[2] = (void *)c.destination;
      }
      Event e = {};
      e.type = Event_Type_Notify;
      e.payload = &n;
      SimpleLib_processEvent(lib, &e);
      char *text = nullptr;
      AppSimple_getFileUrl(doc, &text);
      slotUrl = text != nullptr ? text : "<none>";
      Pal_Mem_free(text);
    });
    ASSERT_EQ(networkInfos.size(), 1u);
    EXPECT_EQ(networkInfos[0][0], c.kind == 0 ? 0x1001A : 0x1001E);
    EXPECT_EQ(networkInfos[0][1], c.kind == 0 ? c.status : 0);
    EXPECT_EQ(networkInfos[0][2], c.type);
    EXPECT_EQ(doc->statusCode, c.statusKept);
    EXPECT_EQ(slotUrl, c.slotUrl);
  }
  onCore([&] { OsHooks_removeInfoEventCbFn(core, recordNetwork); });
}

// Network errors map their values onto the host's (value 0 reports
// nothing); with reduced activity reports a level goes out only when it is
// higher than any reported for the document before, and never outside 0-3.
TEST_F(Services, NetworkErrorsAndActivityLevelsAsReported) {
  onCore([&] {
    Pal_Properties_setInt(ctx, ctx->properties, "Quarel_ReducedNotifyNetworkActivity", 1, 0);
    ASSERT_EQ(OsHooks_addInfoEventCbFn(core, recordNetwork, nullptr, 1, nullptr), 0);
  });
  networkInfos.clear();
  const std::pair<int, int> sent[] = {{5, 0}, {5, 1}, {5, 14}, {8, 1}, {8, 1}, {8, 2}, {8, 4}, {8, 0}};
  onCore([&] {
    for (auto [kind, value] : sent) {
      NotifyEvent n = {};
      n.kind = kind;
      n.word[1] = (void *)(intptr_t)value;
      n.word[2] = (void *)"https://a.test/x";
      Event e = {};
      e.type = Event_Type_Notify;
      e.payload = &n;
      SimpleLib_processEvent(lib, &e);
    }
  });
  const intptr_t Embedded = QuarelContentType_EmbeddedContent;
  EXPECT_EQ(networkInfos, (std::vector<std::vector<intptr_t>>{{0x10024, 0x10000, Embedded},
                                                              {0x10024, 0x1000D, Embedded},
                                                              {0x10030, 1, Embedded},
                                                              {0x10030, 2, Embedded}}));
  onCore([&] {
    OsHooks_removeInfoEventCbFn(core, recordNetwork);
    Pal_Properties_setInt(ctx, ctx->properties, "Quarel_ReducedNotifyNetworkActivity", 0, 0);
  });
}

namespace {
std::vector<uintptr_t> externalDestroyed;
void recordExternalDestroy(Kelda_Context *, void *doc) { externalDestroyed.push_back((uintptr_t)doc); }
} // namespace

// An error of an external document (fetched for the host, in no slot)
// destroys it; an error of a document the tracker does not hold at all
// destroys nothing.
TEST_F(Services, AnExternalDocumentsErrorDestroysIt) {
  Edr *external = nullptr, *stranger = nullptr;
  uint32_t id = 0;
  int info = 0;
  onCore([&] {
    Edr_Obj root = nullptr;
    ASSERT_EQ(Edr_create(ctx, &external, &root), 0);
    Edr_Obj_releaseHandle(external, root);
    ASSERT_EQ(Edr_create(ctx, &stranger, &root), 0);
    Edr_Obj_releaseHandle(stranger, root);
    ASSERT_EQ(DocTracker_add(Edr_slot(ctx)->docTracker, &info, 1, &id), 0);
    ASSERT_EQ(DocTracker_setMainEdr(Edr_slot(ctx)->docTracker, id, external), 0);
    Cde_setExternalDocHandlers(ctx, nullptr, nullptr, nullptr, recordExternalDestroy);
  });
  externalDestroyed.clear();
  for (Edr *edr : {stranger, external}) {
    onCore([&] {
      Edr_ErrorEvent error = {};
      error.category = 3;
      Edr_WeakRef_create(&error.weak, edr);
      Event e = {};
      e.type = Event_Type_Error;
      e.payload = &error;
      SimpleLib_processEvent(lib, &e);
      Edr_WeakRef_destroy(error.weak);
    });
  }
  EXPECT_EQ(externalDestroyed, (std::vector<uintptr_t>{id}));
  onCore([&] {
    Cde_setExternalDocHandlers(ctx, nullptr, nullptr, nullptr, nullptr);
    DocTracker_remove(Edr_slot(ctx)->docTracker, id);
    Edr_destroy(external);
    Edr_destroy(stranger);
  });
}

// Document errors reach the host only for the slot's top-level documents:
// a translation failure of a document still loading (kind 18) marks the slot
// and ends the load; a frame's errors are silent, except the edit results.
TEST_F(Services, DocumentErrorsReachTheHostOnlyForTopLevelDocuments) {
  Edr *pending = nullptr, *frame = nullptr;
  uint32_t id = 0;
  onCore([&] {
    id = DocTracker_getIdFromEdr(Edr_slot(ctx)->docTracker, 0, doc->doc);
    ASSERT_NE(id, 0u);
    Edr_Obj root = nullptr;
    ASSERT_EQ(Edr_create(ctx, &pending, &root), 0);
    Edr_Obj_releaseHandle(pending, root);
    ASSERT_EQ(Edr_create(ctx, &frame, &root), 0);
    Edr_Obj_releaseHandle(frame, root);
    ASSERT_EQ(DocTracker_setPending(Edr_slot(ctx)->docTracker, id, pending), 0);
    ASSERT_EQ(DocTracker_addSubEdr(Edr_slot(ctx)->docTracker, id, frame), 0);
    ASSERT_EQ(OsHooks_addErrorEventCbFn(core, recordError, nullptr, 1, nullptr), 0);
    ASSERT_EQ(OsHooks_addInfoEventCbFn(core, recordNetwork, nullptr, 1, nullptr), 0);
  });
  struct Case {
    const char *name;
    Edr *edr;
    int kind;
    std::vector<std::vector<intptr_t>> errors;
    std::vector<std::vector<intptr_t>> infos;
    int flags; // of the slot afterwards
  };
  const Case cases[] = {
      {"a frame's failure", frame, 3, {}, {}, 0},
      {"a frame's edit result", frame, 21, {}, {{0x10018, 0x1000, 0}}, 0},
      {"the pending document's failure", pending, 18,
       {{QuarelDocumentError_DocumentTranslationFailed, QuarelErrorCause_Unknown}}, {},
       SimpleDoc_KeptError | SimpleDoc_PendingError},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    hostErrors.clear();
    networkInfos.clear();
    int flags = 0;
    onCore([&] {
      SimpleDocument_setFlags(doc, SimpleDoc_KeptError | SimpleDoc_PendingError, 0);
      Edr_ErrorEvent error = {};
      error.category = c.kind;
      Edr_WeakRef_create(&error.weak, c.edr);
      Event e = {};
      e.type = Event_Type_Error;
      e.payload = &error;
      SimpleLib_processEvent(lib, &e);
      Edr_WeakRef_destroy(error.weak);
      for (int f : {SimpleDoc_KeptError, SimpleDoc_PendingError})
        if (SimpleDocument_checkFlags(doc, f)) flags |= f;
    });
    EXPECT_EQ(hostErrors, c.errors);
    EXPECT_EQ(networkInfos, c.infos);
    EXPECT_EQ(flags, c.flags);
  }
  onCore([&] {
    SimpleDocument_setFlags(doc, SimpleDoc_KeptError | SimpleDoc_PendingError, 0);
    OsHooks_removeErrorEventCbFn(core, recordError);
    OsHooks_removeInfoEventCbFn(core, recordNetwork);
    DocTracker_removeSubEdr(Edr_slot(ctx)->docTracker, id, frame);
    DocTracker_cancelPending(Edr_slot(ctx)->docTracker, id);
    Edr_destroy(frame);
    Edr_destroy(pending);
  });
}
