// The top bar's commands by option id and the save road behind them: the
// save question, save as through the chooser (templates dated, archives
// never written in place), the typed name turned into a target (names that
// would leave the folder refused), export to PDF, the edit results of a
// save and the outcome shown, and sending. The document control is a
// recording object; the explorer's chooser is replaced by a recorder.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "app/explorer/screen/explorer_screen.h"
#include "app/fileviewer/chrome/fileviewer_chrome.h"
#include "app/fileviewer/chrome/fileviewer_dialog.h"
#include "app/fileviewer/document/fileviewer_document.h"
#include "app/fileviewer/document/fileviewer_events.h"
#include "app/fileviewer/host/fileviewer_keys.h"
#include "app/fileviewer/document/fileviewer_restore.h"
#include "app/fileviewer/document/fileviewer_save.h"
#include "libraries/files/file.h"
#include "libraries/files/file_fss.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_debug.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/interfaces/ctrl_fileviewer.h"
#include "ui/ue2/tests/ue2_fixture.h"
#include "ui/ue2/document/ue2_fileviewer.h"

using namespace ue2test;

namespace {

typedef std::vector<std::string> Lines;
typedef IControlBaseClass B;

enum : InterfaceID { FvRecId = 0x10F70C1 };

// What the save flow asks of the control, with the names in full.
int failSaves = 0;
int noView = 0;
IErrorClass *said(B *o, const std::string &line, bool canFail = false) {
  note(line);
  return canFail && failSaves ? IError_createError(o->base.context, 0x77) : nullptr;
}

IUnknownBaseClass *fvQuery(IUnknownBaseClass *o, InterfaceID id) {
  if (o == nullptr || (id != 0 && id != 0x106001B && id != FvRecId)) return nullptr;
  IUnknownBaseClass_addRef(o);
  return o;
}

void fvFill(void *table) {
  recFill(table);
  IControlFileViewer_Methods *t = (IControlFileViewer_Methods *)table;
  t->panel.interactive.common.unknown.queryInterface = fvQuery;
  t->saveDocument = [](B *o, const char *n) { return said(o, std::string("save ") + n, true); };
  t->exportDocument = [](B *o, const char *n) { return said(o, std::string("export ") + n, true); };
  t->sendDocument = [](B *o, const char *n) { return said(o, std::string("send ") + n); };
  t->exportAndSendDocument = [](B *o, const char *n) { return said(o, std::string("export and send ") + n); };
  t->setFlowMode = [](B *o, int32_t m) { return said(o, "flow " + std::to_string(m)); };
  t->printDocument = [](B *o, const int32_t *, int32_t, int32_t, const char *, uint8_t, int32_t, int32_t) {
    return said(o, "print");
  };
  t->undoOperation = [](B *o) { return said(o, "undo"); };
  t->redoOperation = [](B *o) { return said(o, "redo"); };
  t->cancelSelection = [](B *o) -> IErrorClass * { return said(o, "cancel selection"); };
  t->panToSelection = [](B *, int32_t flag) {
    char line[32];
    snprintf(line, sizeof line, "pan to selection %x", (unsigned)flag);
    note(line);
  };
  t->requestSelectionRegion = [](B *) { note("selection region"); };
  t->setReservedRectangle = [](B *, int32_t, int32_t, int32_t, int32_t) -> IErrorClass * { return nullptr; };
  t->getNumberOfUndoOperations = [](B *, int32_t *n) -> IErrorClass * { return *n = 0, nullptr; };
  t->getNumberOfRedoOperations = [](B *, int32_t *n) -> IErrorClass * { return *n = 0, nullptr; };
  // The view is on page 3 at twice the size, scrolled to (10, 20); with
  // noView, the document has no view to capture yet.
  t->getSingleViewState = [](B *o, int32_t index, intptr_t *name, int32_t *page, int32_t *flow, int32_t *zoom,
                             int32_t *x, int32_t *y, int32_t *width) -> IErrorClass * {
    note("get view " + std::to_string(index));
    *name = 0;
    if (noView) {
      *page = *flow = *zoom = *x = *y = *width = 0;
      said(o, "view none");
      return IError_createError(o->base.context, Error_NotFound);
    }
    *page = 3, *flow = 0x10000, *zoom = 0x20000, *x = 10, *y = 20, *width = 0;
    return said(o, "view state");
  };
  t->setSingleViewState = [](B *o, int32_t index, intptr_t, int32_t page, int32_t flow, int32_t zoom, int32_t x,
                             int32_t y, int32_t width) -> IErrorClass * {
    char line[96];
    snprintf(line, sizeof line, "view %d: page %d flow %x zoom %x at %d %d width %d", index, page, flow, zoom, x, y,
             width);
    return said(o, line);
  };
}

IUnknownBaseClass *createFileViewers(IUnknownBaseClass *self, CtrlRunTimeContext *rt, InterfaceID id, int32_t cid,
                                     const char *name, int32_t x, int32_t y) {
  if (id != 0x106001B) return cmCreateControl(self, rt, id, cid, name, x, y);
  Rec *r = (Rec *)IUnknownBaseClass_new(self->context, sizeof(Rec), FvRecId, IControlFileViewer_SlotCount, fvFill,
                                        recDestructor);
  if (r != nullptr) r->reported = 0x106001B, r->controlId = cid, r->enabled = 1;
  return (IUnknownBaseClass *)r;
}

// The chooser the save flow starts: it records the proposed name.
std::string proposed;
int chooserCalls = 0;
UE2Error *recordChooser(UE2FileViewerApp *, const char *name, void (*)(const char *, const char *, void *), void *) {
  chooserCalls++;
  proposed = name != nullptr ? name : "(null)";
  return nullptr;
}

std::string today() {
  time_t now = time(nullptr);
  struct tm tm;
  localtime_r(&now, &tm);
  char text[16];
  strftime(text, sizeof text, " %Y-%m-%d", &tm);
  return text;
}

char *dup(const char *s) {
  char *out = (char *)Pal_Mem_malloc(strlen(s) + 1);
  strcpy(out, s);
  return out;
}

class Commands : public UE2Test {
protected:
  void SetUp() override {
    UE2Test::SetUp();
    ((IControlMgr_Methods *)controlManager->methodTable)->createControl = createFileViewers;
    FileViewer_installUe2Hooks(ctx);
    ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
    failSaves = 0;
    proposed.clear();
    chooserCalls = 0;
    record.saveAsChooser = recordChooser;
    record.application = app;
    record.client = client;
    record.engineContext = ctx;
    record.blades.screenWidth = 800;
    record.blades.screenHeight = 600;
    run([&] {
      UE2Application_setUserData(app, &record);
      EXPECT_EQ(number(UE2FileViewer_create(app, "fv", 6, 1, 2, &record.blades.fileViewer)), 0);
    });
    take();
    char folder[] = "/tmp/kelda-commands-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    dir = folder;
  }
  void TearDown() override {
    run([&] {
      for (UE2FileViewerDialog **slot : {&record.questionDialog, &record.warningDialog, &record.messageDialog})
        UE2FileViewerDialog_close(app, slot);
      UE2FileViewerApp_destroyBusy(&record);
      clearRestoreFile(&record, &record.lastDocumentRestore);
      clearRestoreFile(&record, &record.helpRestore);
      for (char **p : {&record.documentPath, &record.displayName, &record.saveAsTarget, &record.explorer.saveAsExtension,
                       &record.explorer.exportExtension})
        Pal_Mem_free(*p);
    });
    FileViewer_removeUe2Hooks(ctx);
    Fs_finalise(ctx, Fs_Systems_registerFileFss);
    UE2Test::TearDown();
    std::string cmd = "rm -rf '" + dir + "'";
    if (system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
  }
  void open(const std::string &path) {
    Pal_Mem_free(record.documentPath);
    record.documentPath = dup(path.c_str());
  }
  void command(int id) {
    run([&] { UE2FileViewerApp_topBarCommand(&record, id); });
  }
  // The document control's calls since the last look (the dialogs' own
  // controls record theirs too).
  Lines calls() {
    Lines out;
    for (const std::string &line : take())
      for (const char *word :
           {"save ", "export ", "send ", "flow ", "undo", "redo", "cancel selection", "print", "view ",
            "pan to selection", "selection region"})
        if (line.rfind(word, 0) == 0) out.push_back(line);
    return out;
  }
  void result(int kind) {
    run([&] { onEditResultSaveDocumentCallback((uintptr_t)app, 0, kind, &record); });
  }
  int stringOf(UE2FileViewerDialog *d) { return d != nullptr ? d->stringId : 0; }

  UE2FileViewerApp record = {};
  std::string dir;
};

TEST_F(Commands, OptionIdsRunTheirCommandsAndOthersNothing) {
  open(dir + "/notes.docx");
  // Flow toggles between modes 1 and 2 and leaves any other alone.
  const struct {
    int flowMode;
    Lines expected;
  } flows[] = {{1, {"flow 2"}}, {2, {"flow 1"}}, {0, {}}, {3, {}}};
  for (const auto &f : flows) {
    record.flowMode = f.flowMode;
    command(115);
    EXPECT_EQ(calls(), f.expected) << "flow mode " << f.flowMode;
  }
  command(111);
  command(112);
  EXPECT_EQ(calls(), (Lines{"undo", "redo"}));
  // Print asks the host once; a second print while the first runs waits.
  command(120);
  command(120);
  EXPECT_EQ(calls(), Lines{"print"});
  run([&] { UE2FileViewerPrint_destroy(&record, &record.printing); });
  // Screen mode: 0 goes to 3, any other mode back to 0.
  const struct {
    int from, to;
  } modes[] = {{0, 3}, {3, 0}, {1, 0}};
  for (const auto &m : modes) {
    record.screenMode = m.from;
    command(116);
    EXPECT_EQ(record.screenMode, m.to) << "from " << m.from;
  }
  // 98 (insert shape, a blade's) and 113 are not commands here; neither is
  // an id outside every table.
  for (int id : {98, 113, 0, -1, 1000}) {
    command(id);
    EXPECT_EQ(calls(), Lines{}) << id;
    EXPECT_EQ(record.questionDialog, nullptr) << id;
    EXPECT_EQ(chooserCalls, 0) << id;
  }
  // Close: without edits the document closes at once, and a second close
  // while that is under way is ignored.
  record.closeAction = 0;
  command(101);
  EXPECT_EQ(record.closeAction, 3);
  // The option-select callback always answers success.
  run([&] { EXPECT_EQ(topBarSelectOptionCallback(nullptr, 98, nullptr, &record), nullptr); });
}

TEST_F(Commands, SaveAsksFirstAndSaveAsGoesToTheChooser) {
  open(dir + "/notes.docx");
  command(109);
  ASSERT_NE(record.questionDialog, nullptr);
  EXPECT_EQ(record.questionDialog->resourceId, 1013);
  EXPECT_EQ(stringOf(record.questionDialog), 22);
  EXPECT_EQ(chooserCalls, 0);
  calls();
  // "Save" writes the document where it is.
  run([&] { UE2FileViewerDialog_answer(record.questionDialog, 1); });
  EXPECT_EQ(calls(), (Lines{"cancel selection", "save " + dir + "/notes.docx"}));
  EXPECT_EQ(chooserCalls, 0);
  // Saved: the notice while it runs, then no edits and the name shown.
  record.documentEdited = 1;
  result(0);
  EXPECT_NE(record.questionDialog, nullptr); // the "saving" notice
  result(2);
  result(1);
  EXPECT_EQ(record.questionDialog, nullptr);
  EXPECT_EQ(record.documentEdited, 0);
  EXPECT_EQ(record.messageDialog, nullptr);
  EXPECT_STREQ(record.documentPath, (dir + "/notes.docx").c_str());
  // "Save as" on the question, and the save-as command, start the chooser
  // with the document's own name.
  command(109);
  ASSERT_NE(record.questionDialog, nullptr);
  run([&] { UE2FileViewerDialog_answer(record.questionDialog, 2); });
  EXPECT_EQ(chooserCalls, 1);
  EXPECT_EQ(proposed, "notes.docx");
  command(110);
  EXPECT_EQ(chooserCalls, 2);
  EXPECT_EQ(record.saveStatusCount, 1);
}

// Documents that cannot be written where they are go straight to save as:
// a template (its name dated), a document inside an archive, one whose
// in-place save failed.
TEST_F(Commands, DocumentsThatCannotBeWrittenInPlaceGoToSaveAs) {
  const struct {
    const char *path;
    int isTemplate;
    const char *displayName;
    std::string expected;
  } cases[] = {
      {"file://localhost/res/templates.mcf/Report%20Q1.docx", 1, "Report", "Report Q1" + today() + ".docx"},
      {"/tmp/letters.zip/Letter%20one.docx", 0, nullptr, "Letter one.docx"},
      {"/tmp/LETTERS.ZIP/notes", 0, nullptr, "notes"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    open(c.path);
    record.isTemplate = c.isTemplate;
    Pal_Mem_free(record.displayName);
    record.displayName = c.displayName != nullptr ? dup(c.displayName) : nullptr;
    chooserCalls = 0;
    command(109);
    EXPECT_EQ(record.questionDialog, nullptr);
    EXPECT_EQ(chooserCalls, 1);
    EXPECT_EQ(proposed, c.expected);
    // Once the chooser is up the template flag has done its work.
    EXPECT_EQ(record.isTemplate, 0);
    for (const std::string &line : calls()) EXPECT_EQ(line.rfind("save ", 0), std::string::npos) << line;
  }
  // A failed save in place offers another place instead of the message.
  open(dir + "/notes.docx");
  chooserCalls = 0;
  result(3);
  EXPECT_EQ(chooserCalls, 1);
  EXPECT_EQ(record.messageDialog, nullptr);
}

// A document that cannot be saved where it is (read-only) is saved under
// another name and closed in one go: the failed save before closing starts
// the chooser, whose save then closes the view under the new name.
TEST_F(Commands, AFailedSaveBeforeCloseOffersAnotherPlaceWhoseSaveCloses) {
  open(dir + "/notes.docx");
  record.documentEdited = 1;
  record.closeAction = 0;
  run([&] { EXPECT_EQ(number(closeDocumentHandler(&record)), 0); });
  ASSERT_NE(record.questionDialog, nullptr);
  calls();
  run([&] { UE2FileViewerDialog_answer(record.questionDialog, 1); });
  EXPECT_EQ(calls(), (Lines{"save " + dir + "/notes.docx"}));
  for (int failed : {3, 4}) {
    SCOPED_TRACE(failed);
    chooserCalls = 0;
    run([&] {
      UE2FileViewerApp_saveThenCloseResult((uintptr_t)app, 0, 0, &record);
      UE2FileViewerApp_saveThenCloseResult((uintptr_t)app, 0, failed, &record);
    });
    EXPECT_EQ(chooserCalls, 1);
    EXPECT_EQ(proposed, "notes.docx");
    EXPECT_EQ(record.messageDialog, nullptr);
    EXPECT_EQ(record.closeAction, 0);
    EXPECT_EQ(record.documentEdited, 1);
  }
  // The chooser's target is saved to, with the close's own results.
  record.saveAsTarget = dup((dir + "/copy.docx").c_str());
  run([&] {
    UE2FileViewerApp_saveThenCloseResult((uintptr_t)app, 0, 0, &record);
    UE2FileViewerApp_saveThenCloseResult((uintptr_t)app, 0, 2, &record);
    UE2FileViewerApp_saveThenCloseResult((uintptr_t)app, 0, 1, &record);
  });
  EXPECT_STREQ(record.documentPath, (dir + "/copy.docx").c_str());
  EXPECT_EQ(record.saveAsTarget, nullptr);
  EXPECT_EQ(record.documentEdited, 0);
  EXPECT_EQ(record.closeAction, 2);
  // The save to the chosen target failing too: the document stays, the
  // failure shows and the next close asks again.
  record.documentEdited = 1;
  record.saveAsTarget = dup((dir + "/copy2.docx").c_str());
  chooserCalls = 0;
  run([&] { UE2FileViewerApp_saveThenCloseResult((uintptr_t)app, 0, 3, &record); });
  EXPECT_EQ(chooserCalls, 0);
  EXPECT_EQ(record.saveAsTarget, nullptr);
  ASSERT_NE(record.messageDialog, nullptr);
  EXPECT_EQ(record.messageDialog->stringId, 21);
  EXPECT_EQ(record.closeAction, 0);
}

// Closing stores where the view was (page, flow mode, zoom, position) and
// leaves the selection; a document reopened from the index returns there
// once it has the page.
TEST_F(Commands, CloseCancelsTheSelectionAndTheViewStateComesBackOnReopen) {
  open(dir + "/notes.docx");
  record.closeAction = 2;
  run([&] { EXPECT_EQ(number(closeDocumentHandler(&record)), 0); });
  Lines seen = calls();
  EXPECT_NE(std::find(seen.begin(), seen.end(), "view state"), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), "cancel selection"), seen.end());
  EXPECT_EQ(record.closeAction, 3);
  // With a dashboard a close leaves the record able to close again.
  record.explorer.explorerDashboard = 1;
  record.closeAction = 2;
  run([&] { EXPECT_EQ(number(closeDocumentHandler(&record)), 0); });
  EXPECT_EQ(record.closeAction, 2);
  record.explorer.explorerDashboard = 0;
  calls();

  // The index's record arrives with the open and is applied once.
  UE2FileViewerExplorer_ViewState *view =
      (UE2FileViewerExplorer_ViewState *)UE2Mem_calloc(1, sizeof(UE2FileViewerExplorer_ViewState));
  ASSERT_NE(view, nullptr);
  view->url = UE2String_duplicate((dir + "/notes.docx").c_str());
  view->page = 3, view->flowMode = 0x10000, view->zoomLevel = 0x20000, view->xScroll = 10, view->yScroll = 20;
  run([&] { UE2FileViewerApp_openDocument(&record, (dir + "/notes.docx").c_str(), 0, view); });
  ASSERT_EQ(record.currentRestore, &record.lastDocumentRestore);
  ASSERT_NE(record.lastDocumentRestore.viewState, nullptr);
  run([&] { restoreDocumentView(&record); });
  EXPECT_EQ(calls(), Lines{"view 1: page 3 flow 10000 zoom 20000 at 10 20 width 0"});
  EXPECT_EQ(record.lastDocumentRestore.viewState, nullptr);
  run([&] { restoreDocumentView(&record); });
  EXPECT_EQ(calls(), Lines{});
}

// A document read again (after a save) whose view is not there yet has no
// view state to keep: its close stores nothing and says nothing. Before,
// each such close was said as an error.
TEST_F(Commands, ACloseBeforeTheDocumentHasItsViewKeepsNoViewAndSaysNothing) {
  open(dir + "/notes.docx");
  record.closeAction = 2;
  noView = 1;
  std::string reported;
  Pal_Debug_setCapture([](const char *text, void *data) { *(std::string *)data += text; }, &reported);
  run([&] { EXPECT_EQ(number(closeDocumentHandler(&record)), 0); });
  Pal_Debug_setCapture(nullptr, nullptr);
  noView = 0;
  Lines seen = calls();
  EXPECT_NE(std::find(seen.begin(), seen.end(), "view none"), seen.end()) << ::testing::PrintToString(seen);
  EXPECT_EQ(reported.find("): error 0x"), std::string::npos) << reported;
  EXPECT_EQ(record.closeAction, 3);
}

// A close of the document that fails is said on the debug output (with
// where it failed and the error's number), and the view is left all the
// same.
TEST_F(Commands, AFailedCloseIsSaid) {
  open(dir + "/notes.docx");
  DocumentView view = {}; // no control behind it: its close fails
  record.documentView = &view;
  std::string reported;
  Pal_Debug_setCapture([](const char *text, void *data) { *(std::string *)data += text; }, &reported);
  run([&] { EXPECT_EQ(number(closeView(&record)), 0); });
  Pal_Debug_setCapture(nullptr, nullptr);
  record.documentView = nullptr;
  EXPECT_NE(reported.find("closeView (" ), std::string::npos) << reported;
  EXPECT_NE(reported.find("fileviewer_close.cpp:"), std::string::npos) << reported;
  EXPECT_NE(reported.find("): error 0x"), std::string::npos) << reported;
}

// The failed-open line names what did not open, also a load without an
// address, with the control's number and meaning and the engine's code in
// words (out of memory said as such); a password in the address is not
// printed; an engine error without text of its own is said by its name.
TEST_F(Commands, TheFailedOpenLineSaysWhatAndWhy) {
  const struct {
    const char *path;
    int code, engine;
    const char *line;
  } cases[] = {
      {"file://localhost/a.docx", 0x10004, 1,
       "FileViewer: file://localhost/a.docx did not open: error 0x10004 (document translation failed), engine error 1: "
       "Error_OutOfMemory: out of memory\n"},
      {"", 0x10006, 0,
       "FileViewer: the document (no address) did not open: error 0x10006 (no format agent recognised the document), "
       "the engine gave no code\n"},
      {nullptr, 0x10005, 19,
       "FileViewer: the document (no address) did not open: error 0x10005 (document is password protected), engine "
       "error 19: Error_NotFound: no such key, item or index\n"},
      {"http://reader:secret@127.0.0.1:9/r.pdf", 0x10004, 0,
       "FileViewer: http://127.0.0.1:9/r.pdf did not open: error 0x10004 (document translation failed), the engine "
       "gave no code\n"},
  };
  for (const auto &c : cases) {
    std::string reported;
    Pal_Debug_setCapture([](const char *text, void *data) { *(std::string *)data += text; }, &reported);
    UE2FileViewerApp_reportFailedOpenCode(c.path, c.code, c.engine);
    Pal_Debug_setCapture(nullptr, nullptr);
    EXPECT_EQ(reported, c.line);
  }
  std::string reported;
  Pal_Debug_setCapture([](const char *text, void *data) { *(std::string *)data += text; }, &reported);
  run([&] {
    UE2Error *e = UE2Error_createErrorNum(client, 16);
    UE2FileViewerApp_reportFailedOpen("file://localhost/b.pdf", e, 0);
    UE2Error_destroy(e);
  });
  Pal_Debug_setCapture(nullptr, nullptr);
  EXPECT_EQ(reported, "FileViewer: file://localhost/b.pdf did not open: error 0x10: Error_MissingArgument: a null "
                      "pointer where one is required\n");
}

// Help keeps its own record when it closes: its path, the screen mode and
// where the view was, for its next opening; the last document's record
// becomes current again.
TEST_F(Commands, ClosingHelpKeepsItsScreenModeAndViewForItsNextOpening) {
  char help[] = "file://localhost/res/help.mcf/help.pdf";
  record.helpDocumentPath = help;
  open(help);
  record.screenMode = 3;
  record.currentRestore = &record.helpRestore;
  run([&] { EXPECT_EQ(number(closeView(&record)), 0); });
  record.helpDocumentPath = nullptr;
  ASSERT_NE(record.helpRestore.path, nullptr);
  EXPECT_STREQ(record.helpRestore.path, help);
  EXPECT_EQ(record.helpRestore.screenMode, 3);
  ASSERT_NE(record.helpRestore.viewState, nullptr);
  EXPECT_EQ(record.helpRestore.viewState->values[0], 3);
  EXPECT_EQ(record.helpRestore.reopened, 0);
  EXPECT_EQ(record.currentRestore, &record.lastDocumentRestore);
  EXPECT_EQ(record.lastDocumentRestore.path, nullptr);
}

TEST_F(Commands, TypedNamesBecomeTargetsInsideTheirFolder) {
  const struct {
    const char *folder, *name, *extension;
    const char *expected; // null: refused
  } cases[] = {
      {"/docs", "Report", ".docx", "/docs/Report.docx"},
      {"/docs/", "Report.DOCX", ".docx", "/docs/Report.DOCX"},
      {"/docs", "Report.PDF", ".pdf", "/docs/Report.PDF"},
      {"/docs", "Report.txt", ".pdf", "/docs/Report.txt.pdf"},
      {"/docs", "Report.txt", nullptr, "/docs/Report.txt"},
      {"https://host/a b/", "c d", ".docx", "https://host/a%20b/c%20d.docx"},
      // The storage service's API folders are written through its content
      // folders; a folder shorter than the API prefix is left alone.
      {"dropbox://api.dropbox.com/work", "a", ".txt", "dropbox://api-content.dropbox.com/0/files/dropbox/work/a.txt"},
      {"dropbox://api", "a", ".txt", "dropbox://api/a.txt"},
      // Names that would leave the folder, or say nothing.
      {"/docs", "", ".docx", nullptr},
      {"/docs", "..", ".docx", nullptr},
      {"/docs", "../escape", ".docx", nullptr},
      {"/docs", "sub/name", ".docx", nullptr},
      {"/docs", "sub\\name", ".docx", nullptr},
      {"/docs", nullptr, ".docx", nullptr},
  };
  for (const auto &c : cases) {
    char *target = UE2FileViewer_saveAsTarget(c.folder, c.name, c.extension);
    SCOPED_TRACE(std::string(c.folder) + " + " + (c.name != nullptr ? c.name : "(null)"));
    if (c.expected == nullptr)
      EXPECT_EQ(target, nullptr) << target;
    else
      EXPECT_STREQ(target, c.expected);
    Pal_Mem_free(target);
  }
}

TEST_F(Commands, TheChoosersAnswerSavesAsksBeforeReplacingAndRefusesBadNames) {
  open(dir + "/notes.docx");
  record.explorer.saveAsExtension = dup(".docx");
  run([&] { filenameCb(dir.c_str(), "copy", &record); });
  EXPECT_EQ(calls(), (Lines{"save " + dir + "/copy.docx"}));
  EXPECT_EQ(record.explorer.saveAsExtension, nullptr);
  // Saved: the document is the copy now.
  result(2);
  EXPECT_STREQ(record.documentPath, (dir + "/copy.docx").c_str());
  EXPECT_EQ(record.saveAsTarget, nullptr);

  // A name that is there already is only replaced when the user says so
  // (the question's answers; the host's file system decides whether it is
  // there).
  const std::string taken = dir + "/taken.docx";
  for (int answer : {2, 1}) {
    record.saveAsTarget = dup(taken.c_str());
    record.explorer.saveAsExtension = dup(".docx");
    run([&] {
      ASSERT_EQ(number(UE2FileViewerApp_message(app, nullptr, 12, 5, 65, nullptr, filenameExistsCb,
                                                &record.questionDialog)),
                0);
      UE2FileViewerDialog_answer(record.questionDialog, answer);
    });
    EXPECT_EQ(calls(), answer == 1 ? Lines{"save " + taken} : Lines{}) << answer;
    EXPECT_EQ(record.saveAsTarget == nullptr, answer != 1) << answer;
    EXPECT_EQ(record.questionDialog, nullptr);
    Pal_Mem_free(record.explorer.saveAsExtension);
    record.explorer.saveAsExtension = nullptr;
  }

  // A failed save as shows the message once the explorer has gone, and
  // the document stays what it was.
  record.saveStatusCount = 1;
  record.saveAsTarget = dup(taken.c_str());
  result(3);
  EXPECT_EQ(record.saveAsTarget, nullptr);
  EXPECT_STREQ(record.documentPath, (dir + "/copy.docx").c_str());
  EXPECT_EQ(stringOf(record.messageDialog), 21);
  run([&] { UE2FileViewerDialog_close(app, &record.messageDialog); });

  // A name that would leave the folder is refused with the same message;
  // nothing is written.
  for (const char *bad : {"../outside", "", "a/b"}) {
    run([&] { filenameCb(dir.c_str(), bad, &record); });
    EXPECT_EQ(calls(), Lines{}) << bad;
    EXPECT_EQ(stringOf(record.messageDialog), 21) << bad;
    run([&] { UE2FileViewerDialog_close(app, &record.messageDialog); });
  }
}

TEST_F(Commands, ExportToPdfNamesTheTargetForPdfAndLeavesTheDocumentAlone) {
  open(dir + "/slides.pptx");
  command(125);
  EXPECT_EQ(record.exportingPdf, 1);
  EXPECT_EQ(chooserCalls, 1);
  EXPECT_EQ(proposed, "slides.pdf");
  EXPECT_STREQ(record.explorer.exportExtension, ".pdf");
  // The chooser hands back the name typed, with the export's extension.
  calls();
  const struct {
    const char *typed;
    std::string written;
  } names[] = {{"Deck.PDF", dir + "/Deck.PDF"}, {"Deck", dir + "/Deck.pdf"}};
  for (const auto &n : names) {
    record.explorer.saveAsExtension = dup(".pdf");
    run([&] { filenameCb(dir.c_str(), n.typed, &record); });
    EXPECT_EQ(calls(), (Lines{"export " + n.written})) << n.typed;
    EXPECT_EQ(record.saveAsTarget, nullptr);
  }
  result(2);
  EXPECT_STREQ(record.documentPath, (dir + "/slides.pptx").c_str());
  EXPECT_EQ(record.exportingPdf, 0);
  EXPECT_EQ(record.messageDialog, nullptr);
  // An export abandoned in the chooser leaves nothing behind: save as
  // proposes the document's own kind again.
  command(125);
  EXPECT_EQ(proposed, "slides.pdf");
  command(110);
  EXPECT_EQ(record.exportingPdf, 0);
  EXPECT_EQ(proposed, "slides.pptx");
  // A failed export says so with its own message.
  record.exportingPdf = 1;
  record.saveStatusCount = 1;
  result(4);
  EXPECT_EQ(stringOf(record.messageDialog), 449);
  EXPECT_EQ(record.exportingPdf, 0);
}

TEST_F(Commands, TheOutcomeShowsOncePerSave) {
  record.saveStatusCount = 0;
  record.saveSucceeded = 0;
  run([&] { UE2FileViewer_displaySaveStatus(&record); });
  EXPECT_EQ(record.messageDialog, nullptr);
  record.saveStatusCount = 1;
  run([&] {
    UE2FileViewer_displaySaveStatus(&record);
    UE2FileViewer_displaySaveStatus(&record);
  });
  EXPECT_EQ(stringOf(record.messageDialog), 21);
  EXPECT_EQ(record.saveStatusCount, 0);
}

TEST_F(Commands, SendingReportsItsOutcomeAndLosesNothing) {
  open(dir + "/My%20notes.docx");
  command(121);
  command(126);
  EXPECT_EQ(calls(), (Lines{"send My notes.docx", "export and send My notes.pdf"}));
  EXPECT_EQ(record.exportingPdf, 1);
  record.exportingPdf = 0;
  const struct {
    uintptr_t result;
    const char *text;
    int stringId; // of the message shown; 0 none
  } reports[] = {{0x10002, nullptr, 38}, {0x10002, "no mail account", -1}, {0x10001, nullptr, 0}};
  for (const auto &r : reports) {
    run([&] { UE2FileViewerApp_onSend((uintptr_t)app, 0, r.result, (uintptr_t)r.text, &record); });
    if (r.stringId == 0) {
      EXPECT_EQ(record.messageDialog, nullptr) << r.result;
    } else {
      ASSERT_NE(record.messageDialog, nullptr) << r.result;
      EXPECT_EQ(record.messageDialog->stringId, r.stringId) << r.result;
    }
    run([&] { UE2FileViewerDialog_close(app, &record.messageDialog); });
  }
  EXPECT_EQ(record.docSendTime, 0u);
  EXPECT_STREQ(record.documentPath, (dir + "/My%20notes.docx").c_str());
  run([&] { UE2FileViewerApp_onSend((uintptr_t)app, 0, 0x10000, 0, &record); });
  EXPECT_NE(record.docSendTime, 0u);
  EXPECT_EQ(record.messageDialog, nullptr);
}

// The document area's update ends by keeping up with the selection: a pan
// to it while it is followed; with no popup over it, nothing otherwise.
TEST_F(Commands, TheDocumentAreaUpdatePansToAFollowedSelection) {
  for (int follow : {1, 0}) {
    SCOPED_TRACE(follow);
    record.followSelection = follow;
    take();
    run([&] { updateFVSizeCallback(app, record.blades.screenHeight); });
    EXPECT_EQ(calls(), follow ? Lines{"pan to selection 10002"} : Lines{});
  }
}

} // namespace
