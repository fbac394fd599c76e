// The file viewer's document road: the tables of file types, colours, web
// addresses and open settings, the fit zooms and page texts, the dialogs'
// resources and answers, the busy indicator's reasons, the error dialogs
// and the close actions, over the recording controls of the UE2 fixture.
#include <gtest/gtest.h>
#include <limits.h>
#include <string.h>

#include <string>

#include "app/fileviewer/chrome/fileviewer_dialog.h"
#include "app/fileviewer/document/fileviewer_document.h"
#include "app/fileviewer/document/fileviewer_events.h"
#include "app/fileviewer/editing/fileviewer_selection.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/ue2/tests/ue2_fixture.h"

using namespace ue2test;

namespace {

TEST(FileViewerTypes, ExtensionsMimeTypesAndColours) {
  const struct {
    const char *extension;
    int type;
  } extensions[] = {{".txt", 1}, {".jpg", 6}, {".JPG", 0}, {".xl", 9},   {".pngs", 5}, {".wbmp", 3},
                    {".pps", 10}, {".PPS", 0}, {".html", 13}, {".exe", 0}, {"", 0},     {nullptr, 0}};
  for (const auto &e : extensions)
    EXPECT_EQ(UE2FileViewerApp_fileTypeFromExtension(e.extension), e.type) << (e.extension ? e.extension : "null");
  const struct {
    const char *mime;
    int type;
  } mimes[] = {{"application/pdf", 11},
               {"application/vnd.openxmlformats-officedocument.presentationml.slideshow", 10},
               {"image/x-ms-bmp", 2},
               {"APPLICATION/PDF", 0},
               {"image/x-wmf", 7},
               {nullptr, 0}};
  for (const auto &m : mimes) EXPECT_EQ(UE2FileViewerApp_fileTypeFromMime(m.mime), m.type) << (m.mime ? m.mime : "null");
  const struct {
    const char *name;
    uint32_t colour;
  } colours[] = {{"a.docx", 0x4DA7E5}, {"a.xlsx", 0xA1CF00}, {"a.pptx", 0xE28700}, {"a.pdf", 0xE12F00},
                 {"a.txt", 0xE2CA00},  {"a.png", 0xAB009D},  {"a.wbmp", 0xB4B4B4}, {"a.hwp", 0xB4B4B4},
                 {"noext", 0xB4B4B4},  {"dir.x/a.JPG", 0xB4B4B4}};
  for (const auto &c : colours) EXPECT_EQ(UE2FileViewerApp_fileColourFromName(c.name), c.colour) << c.name;
}

TEST(FileViewerTypes, WebAddressesNeedADocumentationHost) {
  UE2FileViewerApp app = {};
  app.blades.layoutSize = 600;
  char buffer[512];
  ASSERT_EQ(UE2FileViewerApp_getHelpUrl(&app, buffer, sizeof buffer), nullptr);
  std::string help = buffer;
  EXPECT_EQ(help.rfind("http://", 0), 0u) << help;
  EXPECT_NE(help.find("/docs/user-guide/lumen-studio/"), std::string::npos) << help;
  EXPECT_EQ(help.substr(help.size() - 29), "/TabletOS/tablet/introduction") << help;
  app.blades.layoutSize = 320;
  ASSERT_EQ(UE2FileViewerApp_getNewsfeedUrl(&app, buffer, sizeof buffer), nullptr);
  EXPECT_EQ(std::string(buffer).substr(strlen(buffer) - 15), "/TabletOS/Phone") << buffer;
  ASSERT_EQ(UE2FileViewerApp_getSupportUrl(&app, buffer, sizeof buffer), nullptr);
  EXPECT_EQ(std::string(buffer), std::string("http://") + UE2FileViewerApp_documentationHost + "/support");
  // Truncated to the buffer, terminated.
  char small[12];
  ASSERT_EQ(UE2FileViewerApp_getSupportUrl(&app, small, sizeof small), nullptr);
  EXPECT_EQ(strlen(small), sizeof small - 1);
  // Without a host there is no address.
  app.documentationHost = "";
  UE2Error *e = UE2FileViewerApp_getHelpUrl(&app, buffer, sizeof buffer);
  EXPECT_NE(e, nullptr);
  UE2Error_destroy(e);
  EXPECT_STREQ(buffer, "");
}

TEST(FileViewerOpen, SettingsFollowTheCaseSensitiveExtension) {
  UE2FileViewerApp app = {};
  char help[] = "file://localhost/res/help.mcf/help.pdf";
  app.helpDocumentPath = help;
  const struct {
    const char *path;
    int type, continuous, threshold, onDemand;
  } cases[] = {
      {"a/show.PPS", 0, 1, 0x280000, 0},    {"a/show.pps", 10, 1, 0x280000, 0}, {"a/photo.jpg", 6, 0, 0x1000000, 0},
      {"a/photo.bmp", 2, 0, 0x1000000, 0},  {"a/sheet.xls", 9, 0, 0x280000, 0}, {"a/paper.pdf", 11, 1, 0x280000, 1},
      {"a/notes.txt", 1, 1, 0x280000, 1},   {help, 11, 1, 0x280000, 0},         {"a/README", 0, 1, 0x280000, 0},
      {"a/drawing.wmf", 7, 1, 0x280000, 0},
  };
  for (const auto &c : cases) {
    UE2FileViewerApp_OpenSettings s;
    UE2FileViewerApp_openSettings(&app, c.path, &s);
    EXPECT_EQ(s.fileType, c.type) << c.path;
    EXPECT_EQ(s.continuousScrolling, c.continuous) << c.path;
    EXPECT_EQ(s.cachedFullDecodeThreshold, c.threshold) << c.path;
    EXPECT_EQ(s.onDemandRendering, c.onDemand) << c.path;
  }
}

TEST(FileViewerDocumentView, FitZoomsAreSixteenSixteenAndNeverDivideByZero) {
  const struct {
    uint32_t w, h;
    int columns, separation;
    uint32_t pw, ph, fitWidth, fitPage;
  } cases[] = {
      // Two columns of 290 pixels beside a 10-pixel gap; a page 580 wide.
      {590, 2000, 2, 10, 580u << 16, 800u << 16, 0x8000, 0x8000},
      // The height is the tighter fit.
      {600, 400, 1, 0, 600u << 16, 800u << 16, 0x10000, 0x8000},
      // No columns, no page width or height: 0x10000.
      {600, 400, 0, 0, 600u << 16, 800u << 16, 0x10000, 0x8000},
      {600, 400, 1, 0, 0, 800u << 16, 0x10000, 0x8000},
      {600, 400, 1, 0, 600u << 16, 0, 0x10000, 0x10000},
      // Gaps wider than the area leave no cell.
      {20, 400, 3, 50, 600u << 16, 800u << 16, 0, 0},
      // A tiny page: the zoom stops at what 16.16 holds.
      {60000, 60000, 1, 0, 1, 1, 0xFFFFFFFFu, 0xFFFFFFFFu},
  };
  for (const auto &c : cases) {
    uint32_t width = 1, page = 1;
    DocumentView_fitZooms(c.w, c.h, c.columns, c.separation, c.pw, c.ph, &width, &page);
    EXPECT_EQ(width, c.fitWidth) << c.w << " " << c.columns << " " << c.pw;
    EXPECT_EQ(page, c.fitPage) << c.w << " " << c.columns << " " << c.pw;
  }
}

TEST(FileViewerDocumentView, PageTextsHoldAnyTwoNumbersAndSizeTheLozenges) {
  char text[UE2FileViewerApp_PageTextSize];
  UE2FileViewerApp_pageText(INT_MIN, INT_MIN, text);
  EXPECT_STREQ(text, "-2147483648/-2147483648");
  const struct {
    int current, count, title, page;
  } cases[] = {{1, 9, 85, 15}, {12, 34, 85, 15}, {12, 345, 80, 20}, {123, 4567, 80, 20}, {1234, 5678, 75, 25}};
  for (const auto &c : cases) {
    UE2FileViewerApp_pageText(c.current, c.count, text);
    int title = 0, page = 0;
    UE2FileViewerApp_lozengeWidths(text, &title, &page);
    EXPECT_EQ(title, c.title) << text;
    EXPECT_EQ(page, c.page) << text;
  }
}

TEST(FileViewerDialogs, TypesChooseTheResourceDialogAndThePresentation) {
  const struct {
    int kind, type, resource, modal;
  } cases[] = {{11, 1, 1011, 1},    {11, 2, 1011, 1},    {12, 3, 1012, 1},    {12, 10, 1012, 1}, {12, 7, 1013, 1},
               {11, 1000, 1000, 1}, {12, 1010, 1010, 0}, {11, 1010, 1010, 1}, {12, 1013, 1013, 1}, {12, 42, 1010, 0},
               {11, 42, 1010, 1}};
  for (const auto &c : cases) {
    int resource = 0, modal = -1;
    UE2FileViewerDialog_resourceOf(c.kind, c.type, &resource, &modal);
    EXPECT_EQ(resource, c.resource) << c.kind << "/" << c.type;
    EXPECT_EQ(modal, c.modal) << c.kind << "/" << c.type;
  }
}

TEST(FileViewerPrompts, TheDeleteQuestionTakesTheNameAsItStands) {
  const struct {
    const char *format, *name, *text; // text null: refused
  } cases[] = {{"Delete %s?", "a.doc", "Delete a.doc?"},
               {"Delete %s?", "100%s %d %n.doc", "Delete 100%s %d %n.doc?"},
               {"%s", "", ""},
               {"Delete %d?", "a.doc", nullptr},
               {"Delete %s and %s?", "a.doc", nullptr},
               {"Delete 100%?", "a.doc", nullptr},
               {"Delete?", "a.doc", nullptr},
               {"Delete %s?%", "a.doc", nullptr}};
  for (const auto &c : cases) {
    char out[64];
    int ok = UE2FileViewerApp_deleteQuestionText(c.format, c.name, out, sizeof out);
    EXPECT_EQ(ok != 0, c.text != nullptr) << c.format;
    if (ok && c.text != nullptr) EXPECT_STREQ(out, c.text) << c.format;
  }
  char small[8];
  EXPECT_EQ(UE2FileViewerApp_deleteQuestionText("Delete %s?", "a-long-name.doc", small, sizeof small), 0);
}

/* ---- over the UE2 fixture's recording controls ---- */

class FileViewerRecord : public UE2Test {
protected:
  void SetUp() override {
    UE2Test::SetUp();
    record.application = app;
    record.client = client;
    record.blades.screenWidth = 800;
    record.blades.screenHeight = 600;
    run([&] { UE2Application_setUserData(app, &record); });
  }
  void TearDown() override {
    run([&] {
      for (UE2FileViewerDialog **slot : {&record.questionDialog, &record.warningDialog, &record.messageDialog})
        UE2FileViewerDialog_close(app, slot);
      UE2FileViewerApp_destroyBusy(&record);
      for (char **p : {&record.documentPath, &record.documentPassword, &record.enteredPassword,
                       &record.pendingOpenPath, &record.displayName})
        Pal_Mem_free(*p);
    });
    UE2Test::TearDown();
  }
  uintptr_t a() const { return (uintptr_t)app; }
  UE2FileViewerApp record = {};
};

int answers = 0;
bool sawItsDialog = false;

// Closes its own dialog and still looks at it afterwards.
void closesItself(UE2Application *application, UE2Panel *, void *, int answer, void *, UE2FileViewerDialog **slot) {
  answers = answer;
  UE2FileViewerDialog *mine = *slot;
  UE2FileViewerDialog_close(application, slot);
  sawItsDialog = mine->type == 1 && mine->kind == 11;
}

TEST_F(FileViewerRecord, AnAnswerThatClosesItsDialogEndsItOnceTheAnswerReturns) {
  answers = 0;
  sawItsDialog = false;
  run([&] {
    ASSERT_EQ(number(UE2FileViewerDialog_message(app, nullptr, 11, 1, 31, nullptr, nullptr, closesItself,
                                                 &record.messageDialog)),
              0);
    ASSERT_NE(record.messageDialog, nullptr);
    EXPECT_EQ(record.messageDialog->resourceId, 1011);
    UE2FileViewerDialog_answer(record.messageDialog, 1);
  });
  EXPECT_EQ(answers, 1);
  EXPECT_TRUE(sawItsDialog);
  EXPECT_EQ(record.messageDialog, nullptr);
  // The back key answers 904; a dialog without a callback only hides.
  run([&] {
    ASSERT_EQ(number(UE2FileViewerDialog_message(app, nullptr, 11, 1, 31, nullptr, nullptr, closesItself,
                                                 &record.messageDialog)),
              0);
    UE2FileViewerDialog_dismiss(app, &record.messageDialog);
  });
  EXPECT_EQ(answers, 904);
  EXPECT_EQ(record.messageDialog, nullptr);
}

TEST_F(FileViewerRecord, ErrorReportsShowTheirDialogsAndTheMemoryWarningOnce) {
  run([&] {
    record.busyReasons = 0;
    // The engine's memory report warns whatever is open.
    UE2FileViewerApp_onError(a(), 0, 0x10008, 0, nullptr);
    ASSERT_NE(record.warningDialog, nullptr);
    UE2FileViewerDialog_close(app, &record.warningDialog);
    record.memoryWarningShown = 0;
    record.documentPath = (char *)Pal_Mem_malloc(16);
    ASSERT_NE(record.documentPath, nullptr);
    strcpy(record.documentPath, "file:///a.docx");
    UE2FileViewerApp_onError(a(), 0, 0x10004, 0, nullptr);
    ASSERT_NE(record.messageDialog, nullptr);
    EXPECT_EQ(record.messageDialog->resourceId, 1011);
    EXPECT_EQ(record.messageDialog->stringId, 31);
    EXPECT_TRUE(record.messageDialog->modal);
    EXPECT_EQ(record.documentFailed, 1);

    UE2FileViewerApp_onError(a(), 0, 0x10008, 0, nullptr);
    ASSERT_NE(record.warningDialog, nullptr);
    EXPECT_FALSE(record.warningDialog->modal);
    EXPECT_EQ(record.warningDialog->stringId, 34);
    UE2FileViewerDialog_close(app, &record.warningDialog);
    UE2FileViewerApp_onError(a(), 0, 0x10008, 0, nullptr);
    EXPECT_EQ(record.warningDialog, nullptr); // once per document
    UE2FileViewerApp_onError(a(), 0, 0x10009, 0, nullptr);
    EXPECT_EQ(record.warningDialog, nullptr); // no dialog for other codes
    // A new document may warn again.
    UE2FileViewerApp_onDocumentClosed(a(), 0, nullptr);
    EXPECT_EQ(record.messageDialog, nullptr);
    UE2FileViewerApp_onError(a(), 0, 0x10008, 0, nullptr);
    EXPECT_NE(record.warningDialog, nullptr);
  });
}

TEST_F(FileViewerRecord, BusyReasonsHoldTheIndicatorAndItShowsOnlyAfterItsDelay) {
  run([&] {
    UE2FileViewerApp_showBusy(&record, 1);
    UE2FileViewerApp_showBusy(&record, 2);
    ASSERT_NE(record.busyImage, nullptr);
    EXPECT_EQ(record.busyReasons, 3u);
    EXPECT_FALSE(UE2FileViewerApp_busyVisible(&record));
    UE2FileViewerApp_hideBusy(&record, 1);
    EXPECT_NE(record.busyImage, nullptr); // reason 2 still holds it
    UE2FileViewerApp_hideBusy(&record, 8); // not held: nothing
    EXPECT_NE(record.busyImage, nullptr);
    // A delay that runs out shows it; a stopped one does not.
    UE2FileViewerApp_busyDelayDone(&record, 3);
    EXPECT_FALSE(UE2FileViewerApp_busyVisible(&record));
    UE2FileViewerApp_busyDelayDone(&record, 2);
    EXPECT_TRUE(UE2FileViewerApp_busyVisible(&record));
    UE2FileViewerApp_hideBusy(&record, 2);
    EXPECT_EQ(record.busyImage, nullptr);
    EXPECT_EQ(record.busyAnimation, nullptr);
    // Shown and hidden before the delay ends: never visible.
    UE2FileViewerApp_showBusy(&record, 4);
    UE2FileViewerApp_hideBusy(&record, 4);
    EXPECT_EQ(record.busyImage, nullptr);
  });
}

TEST_F(FileViewerRecord, CloseActionsAskSaveCloseOrIgnore) {
  run([&] {
    // Edited: the close asks, in the dialog of three buttons.
    record.documentEdited = 1;
    record.closeAction = 0;
    EXPECT_EQ(UE2FileViewerApp_queryShutdown(&record), 0);
    EXPECT_EQ(number(closeDocumentHandler(&record)), 0);
    ASSERT_NE(record.questionDialog, nullptr);
    EXPECT_EQ(record.questionDialog->resourceId, 1013);
    EXPECT_EQ(record.questionDialog->stringId, 22);
    // Without a window the record alone takes the answers: the question
    // has no panel of buttons here.
    EXPECT_EQ(record.questionDialog->panel, nullptr);
    // Cancel keeps the document and asks again next time.
    UE2FileViewerDialog_answer(record.questionDialog, 3);
    EXPECT_EQ(record.questionDialog, nullptr);
    EXPECT_EQ(record.closeAction, 0);
    EXPECT_EQ(record.documentEdited, 1);
    // The back key (904) closes without saving.
    EXPECT_EQ(number(closeDocumentHandler(&record)), 0);
    ASSERT_NE(record.questionDialog, nullptr);
    UE2FileViewerDialog_dismiss(app, &record.questionDialog);
    EXPECT_EQ(record.questionDialog, nullptr);
    EXPECT_EQ(record.documentEdited, 0);
    EXPECT_EQ(record.closeAction, 2);
    EXPECT_EQ(UE2FileViewerApp_queryShutdown(&record), 1);
    // A close without edits goes at once; a second one is ignored.
    EXPECT_EQ(number(closeDocumentHandler(&record)), 0);
    EXPECT_EQ(record.closeAction, 3);
    record.busyReasons = 1; // a close would release the loading reason
    EXPECT_EQ(number(closeDocumentHandler(&record)), 0);
    EXPECT_EQ(record.busyReasons, 1u);
    EXPECT_EQ(record.questionDialog, nullptr);
    record.busyReasons = 0;
    // A shutdown takes the configured action: 0 asks while edited.
    record.documentEdited = 1;
    record.shutdownCloseAction = 0;
    record.closeAction = 2;
    UE2FileViewerApp_requestShutdown(&record, 5);
    EXPECT_EQ(record.shutdownArgument, 5);
    EXPECT_NE(record.questionDialog, nullptr);
  });
}

TEST_F(FileViewerRecord, SavingBeforeCloseClosesOnlyOnceSaved) {
  run([&] {
    // Saved: the notice and busy reason while it runs, then the view closes.
    record.documentEdited = 1;
    record.closeAction = 0;
    UE2FileViewerApp_saveThenCloseResult(a(), 0, 0, &record);
    ASSERT_NE(record.questionDialog, nullptr);
    EXPECT_EQ(record.questionDialog->resourceId, 1000);
    EXPECT_EQ(record.busyReasons & 8, 8u);
    record.busyReasons |= 1; // the view's close releases the loading reason
    UE2FileViewerApp_saveThenCloseResult(a(), 0, 2, &record);
    EXPECT_EQ(record.questionDialog, nullptr);
    EXPECT_EQ(record.documentEdited, 0);
    EXPECT_EQ(record.closeAction, 2);
    EXPECT_EQ(record.busyReasons & 1, 0u);
    UE2FileViewerApp_saveThenCloseResult(a(), 0, 1, &record);
    EXPECT_EQ(record.busyReasons & 8, 0u);
    // Failed (3 and 4): the document stays open and edited, the failure is
    // shown and the next close asks again.
    for (uintptr_t failed : {3u, 4u}) {
      record.documentEdited = 1;
      record.closeAction = 2;
      UE2FileViewerApp_saveThenCloseResult(a(), 0, 0, &record);
      record.busyReasons |= 1;
      UE2FileViewerApp_saveThenCloseResult(a(), 0, failed, &record);
      EXPECT_EQ(record.busyReasons & 1, 1u) << failed; // the view stays
      record.busyReasons &= ~1u;
      EXPECT_EQ(record.questionDialog, nullptr) << failed;
      ASSERT_NE(record.messageDialog, nullptr) << failed;
      EXPECT_EQ(record.messageDialog->stringId, 21);
      EXPECT_EQ(record.closeAction, 0) << failed;
      EXPECT_EQ(record.documentEdited, 1) << failed;
      UE2FileViewerApp_saveThenCloseResult(a(), 0, 1, &record);
      EXPECT_EQ(record.busyReasons & 8, 0u);
      UE2FileViewerDialog_close(app, &record.messageDialog);
    }
    // "Save" on the question when the save cannot start (no control here)
    // is a failed save: nothing closes.
    record.closeAction = 0;
    ASSERT_EQ(number(closeDocumentHandler(&record)), 0);
    ASSERT_NE(record.questionDialog, nullptr);
    UE2FileViewerDialog_answer(record.questionDialog, 1);
    EXPECT_EQ(record.documentEdited, 1);
    EXPECT_EQ(record.closeAction, 0);
    ASSERT_NE(record.messageDialog, nullptr);
    EXPECT_EQ(record.messageDialog->stringId, 21);
    UE2FileViewerDialog_close(app, &record.messageDialog);
    // A silent save closes when it finishes, whatever its outcome; one
    // that cannot start closes at once.
    record.closeAction = 1;
    UE2FileViewerApp_silentSaveResult(a(), 0, 0, &record);
    EXPECT_EQ(record.busyReasons & 8, 8u);
    UE2FileViewerApp_silentSaveResult(a(), 0, 3, &record);
    EXPECT_EQ(record.closeAction, 1);
    UE2FileViewerApp_silentSaveResult(a(), 0, 1, &record);
    EXPECT_EQ(record.busyReasons & 8, 0u);
    EXPECT_EQ(record.closeAction, 2);
    record.closeAction = 1;
    EXPECT_EQ(number(closeDocumentHandler(&record)), 0);
    EXPECT_EQ(record.closeAction, 2);
    EXPECT_EQ(record.questionDialog, nullptr);
  });
}

// The host repeats its exit request while it waits; a tap on the document
// being saved raises the not-editable strip.
TEST_F(FileViewerRecord, AShutdownSaveAsksOnceAndClosesPastTheWarningStrip) {
  run([&] {
    record.documentEdited = 1;
    record.shutdownCloseAction = 0;
    // Another question ("Keep searching?") gives way to the save question.
    ASSERT_EQ(number(UE2FileViewerApp_message(app, nullptr, 12, 6, 53, nullptr, nullptr, &record.questionDialog)), 0);
    UE2FileViewerApp_requestShutdown(&record, 1);
    ASSERT_NE(record.questionDialog, nullptr);
    EXPECT_EQ(record.questionDialog->resourceId, 1013);
    EXPECT_EQ(record.questionDialog->stringId, 22);
    // "Save" hides the question while the save starts; then the save runs
    // under its notice. Neither is replaced by a second question.
    UE2FileViewerDialog_hideModal(app, &record.questionDialog);
    UE2FileViewerApp_requestShutdown(&record, 1);
    ASSERT_NE(record.questionDialog, nullptr);
    EXPECT_EQ(UE2FileViewerDialog_getHidingState(record.questionDialog), 1);
    UE2FileViewerApp_saveThenCloseResult(a(), 0, 0, &record);
    UE2FileViewerApp_requestShutdown(&record, 1);
    ASSERT_NE(record.questionDialog, nullptr);
    EXPECT_EQ(record.questionDialog->resourceId, 1000);
    UE2FileViewerApp_showNotEditableWarning(&record);
    ASSERT_NE(record.warningDialog, nullptr);
    // Saved: the strip goes with the notice and the view closes.
    record.busyReasons |= 1; // the view's close releases the loading reason
    UE2FileViewerApp_saveThenCloseResult(a(), 0, 2, &record);
    EXPECT_EQ(record.questionDialog, nullptr);
    EXPECT_EQ(record.warningDialog, nullptr);
    EXPECT_EQ(record.busyReasons & 1, 0u);
    EXPECT_EQ(UE2FileViewerApp_queryShutdown(&record), 1);
    UE2FileViewerApp_saveThenCloseResult(a(), 0, 1, &record);
  });
}

int splashDone = 0, splashDoneHeld = 0;
// Counts the splash-done calls, and those made while the application's
// redraws are held (a resume that succeeds, taken back at once).
void countSplashDone(UE2FileViewerApp *r) {
  splashDone++;
  UE2Error *e = r->application != nullptr ? UE2Application_resumeRedraw(r->application) : nullptr;
  if (r->application != nullptr && e == nullptr) {
    splashDoneHeld++;
    UE2Error_report(UE2Application_suspendRedraw(r->application));
  }
  if (e != nullptr) UE2Error_destroy(e);
}

// The splash over the recording controls, whose labels take no automatic
// size: the making stops at the first label with that error, and what was
// made goes with the splash. A splash goes when its hold ends or is
// stopped, and tells the host once. Its going from the hold draws nothing:
// the application's redraws are held while it goes, and the first screen's
// own step ends the hold.
TEST_F(FileViewerRecord, TheSplashGoesWithItsHoldAndSaysSoOnce) {
  record.hostCallbacks[UE2FileViewerApp_SplashScreenDone] = {(void *)countSplashDone, &record};
  char portrait[] = "res/splash-screen-portrait.jpg", landscape[] = "res/splash-screen-landscape.jpg";
  record.splashPortraitPath = portrait;
  record.splashLandscapePath = landscape;
  splashDone = 0;
  run([&] {
    EXPECT_NE(UE2FileViewerApp_createSplashScreen(&record), 0);
    ASSERT_NE(record.splashPanel, nullptr);
    EXPECT_NE(record.splashImage, nullptr);
    EXPECT_NE(record.splashVersionLabel, nullptr);
    EXPECT_EQ(record.splashNoticeLabel, nullptr);
    EXPECT_EQ(record.splashHoldAnimation, nullptr);
    UE2FileViewerApp_destroySplashScreen(&record);
    EXPECT_EQ(record.splashPanel, nullptr);
    EXPECT_EQ(record.splashImage, nullptr);
    EXPECT_EQ(record.splashVersionLabel, nullptr);
    EXPECT_EQ(splashDone, 1);
  });
  for (int status : {2, 3}) {
    SCOPED_TRACE(status);
    splashDone = splashDoneHeld = 0;
    run([&] {
      UE2Panel *panel = nullptr;
      ASSERT_EQ(number(UE2Panel_create(app, nullptr, 28, 0, 0, &panel)), 0);
      record.splashPanel = (UE2Control *)panel;
      // Other statuses of the hold leave it up.
      splashHoldCallback(a(), 0, 1, &record);
      EXPECT_NE(record.splashPanel, nullptr);
      splashHoldCallback(a(), 0, (uintptr_t)status, &record);
      EXPECT_EQ(record.splashPanel, nullptr);
      EXPECT_EQ(splashDone, 1);
      EXPECT_EQ(splashDoneHeld, 1);
      // The first screen's step has ended the hold: nothing is held now.
      EXPECT_NE(number(UE2Application_resumeRedraw(app)), 0);
      // Gone is gone: neither the hold nor a destroy says it again, and a
      // resize has nothing to lay out.
      splashHoldCallback(a(), 0, (uintptr_t)status, &record);
      UE2FileViewerApp_destroySplashScreen(&record);
      EXPECT_EQ(splashDone, 1);
      EXPECT_EQ(UE2FileViewerApp_resizeSplashScreen(&record, 10, 10, 1), 0);
    });
  }
  record.splashPortraitPath = record.splashLandscapePath = nullptr;
}

TEST_F(FileViewerRecord, AttributesAndInformationSetTheRecord) {
  run([&] {
    // Edited: ask before closing; not edited: close without asking.
    UE2FileViewerApp_onDocAttributesChanged(a(), 0, 1 | 4, nullptr);
    EXPECT_EQ(record.documentEdited, 1);
    EXPECT_EQ(record.closeAction, 0);
    EXPECT_EQ(record.documentDisplayed, 1);
    EXPECT_EQ(record.documentEditable, 0);
    UE2FileViewerApp_onDocAttributesChanged(a(), 0, 2, nullptr);
    EXPECT_EQ(record.documentEdited, 0);
    EXPECT_EQ(record.closeAction, 2);
    EXPECT_EQ(record.documentEditable, 1);
    // A capitalised ".PPS" is a show although its open settings are type 0.
    record.infoPending = 1;
    UE2FileViewerApp_onDocumentInfo(a(), 0, 0, (uintptr_t) "application/powerpoint",
                                    (uintptr_t) "file://localhost/talk.PPS", nullptr);
    EXPECT_EQ(record.blades.fileType, 10);
    EXPECT_EQ(record.presentingShow, 1);
    // Only the first information of a document counts.
    UE2FileViewerApp_onDocumentInfo(a(), 0, 0, (uintptr_t) "application/pdf", (uintptr_t) "file://localhost/a.pdf",
                                    nullptr);
    EXPECT_EQ(record.blades.fileType, 10);
  });
}

// The zoom limits a document reported are forgotten when the next one
// starts loading: its information (which may come before its own zoom
// report) must not show it at the last document's smallest zoom.
TEST_F(FileViewerRecord, ANewLoadForgetsTheLastDocumentsZoomLimit) {
  run([&] {
    UE2FileViewerApp_onZoom(a(), 0, 0x9562, 0x280E, 0x40000, 0x10006, nullptr);
    EXPECT_EQ(record.minimumZoom, 0x280Eu);
    record.openStarted = 1;
    UE2FileViewerApp_onDocumentLoading(a(), 0, (uintptr_t) "file://localhost/b.pdf", nullptr);
    EXPECT_EQ(record.minimumZoom, 0u);
    UE2FileViewerApp_onZoom(a(), 0, 0x5FCD, 0x5FCD, 0x40000, 0x10006, nullptr);
    EXPECT_EQ(record.minimumZoom, 0x5FCDu);
  });
}

// A load that only warned (an internal error, memory running out) and
// then shows no page failed: the error sheet, the record failed; with a
// page it loaded, the warning aside.
TEST_F(FileViewerRecord, AWarnedLoadWithNoPageFails) {
  for (uintptr_t code : {(uintptr_t)0x10007, (uintptr_t)0x10008}) {
    for (int pages : {0, 1}) {
      SCOPED_TRACE(testing::Message() << std::hex << code << " pages " << pages);
      run([&] {
        record.memoryWarningShown = 0;
        record.documentFailed = 0;
        record.loadPending = 1;
        record.pageCount = pages;
        UE2FileViewerApp_onError(a(), 0, code, 0, nullptr);
        EXPECT_EQ(record.documentFailed, 0);
        UE2FileViewerApp_onDocumentLoaded(a(), 0, 0, nullptr);
        EXPECT_EQ(record.documentFailed, pages == 0 ? 1 : 0);
        EXPECT_EQ(record.messageDialog != nullptr, pages == 0);
        EXPECT_EQ(record.loadErrorCode, 0);
        for (UE2FileViewerDialog **slot : {&record.warningDialog, &record.messageDialog})
          UE2FileViewerDialog_close(app, slot);
      });
    }
  }
}

int textEntryCancels = 0;
void countTextEntryCancel(void *) { textEntryCancels++; }

// The travel of a pan gesture: the page moves against the finger, a jump
// of a page or more is a page turn and no travel, nothing counts while the
// slides panel shows, and a start begins the count anew. Past the
// threshold the host's text entry goes while the keyboard shows.
TEST_F(FileViewerRecord, PanTravelCountsTheFingersMovesOnly) {
  record.hostCallbacks[UE2FileViewerApp_TextEntryCancel] = {(void *)countTextEntryCancel, &record};
  record.keyboardVisible = 1;
  record.panHideThreshold = 100;
  const struct {
    const char *what;
    int slidesPanel;
    int32_t moves[3][2]; // x, y after the start at (0, 0); the page is 500 high
    int32_t travelX, travelY;
    int cancels;
  } cases[] = {
      {"small moves add up", 0, {{-30, 10}, {-60, 20}, {-90, 30}}, 90, -30, 0},
      {"past the threshold across", 0, {{-50, 0}, {-101, 0}, {-101, 0}}, 101, 0, 2},
      {"past the threshold down", 0, {{0, 60}, {0, 120}, {0, 120}}, 0, -120, 2},
      {"a page turn does not count", 0, {{0, 40}, {0, 540}, {0, 580}}, 0, -80, 0},
      {"a turn of more than a page neither", 0, {{0, -20}, {0, -1020}, {0, -1040}}, 0, 40, 0},
      {"one page exactly is a turn", 0, {{0, 500}, {0, 510}, {0, 520}}, 0, -20, 0},
      {"the slides panel counts nothing", 1, {{-300, 300}, {-600, 400}, {-900, 450}}, 0, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    textEntryCancels = 0;
    record.slidesPanelShown = c.slidesPanel;
    record.panTravelX = record.panTravelY = 77; // a start clears them
    run([&] {
      int32_t report[4] = {0, 0, 400, 500};
      UE2FileViewerApp_onPan(a(), 0, (uintptr_t)report, 0x10003, nullptr);
      for (const auto &m : c.moves) {
        report[0] = m[0], report[1] = m[1];
        UE2FileViewerApp_onPan(a(), 0, (uintptr_t)report, 0x10004, nullptr);
      }
      UE2FileViewerApp_onPan(a(), 0, (uintptr_t)report, 0x10006, nullptr);
    });
    EXPECT_EQ(record.panTravelX, c.travelX);
    EXPECT_EQ(record.panTravelY, c.travelY);
    EXPECT_EQ(textEntryCancels, c.cancels);
    EXPECT_EQ(record.lastPanX, c.moves[2][0]);
    EXPECT_EQ(record.lastPanY, c.moves[2][1]);
  }
  record.slidesPanelShown = record.keyboardVisible = 0;
  record.hostCallbacks[UE2FileViewerApp_TextEntryCancel] = {};
}

// A pan's start takes the handles away until the next selection report;
// a shown selection moves against the pan, one not shown stays put.
TEST_F(FileViewerRecord, APanHidesTheHandlesAndMovesAShownSelection) {
  for (int shown : {1, 0}) {
    SCOPED_TRACE(shown);
    record.selectionState = Selection_HandlesWanted | (shown ? Selection_Shown : 0);
    record.handlesEnabled = 1;
    record.panX = record.panY = 0;
    record.startX = 100, record.startY = 200, record.endX = 140, record.endY = 220;
    run([&] {
      int32_t report[4] = {0, 0, 400, 500};
      UE2FileViewerApp_onPan(a(), 0, (uintptr_t)report, 0x10003, nullptr);
      report[0] = 10, report[1] = -4;
      UE2FileViewerApp_onPan(a(), 0, (uintptr_t)report, 0x10004, nullptr);
    });
    EXPECT_EQ(record.selectionState & Selection_HandlesWanted, 0);
    EXPECT_EQ(record.handlesEnabled, 0);
    EXPECT_EQ(record.startX, shown ? 90 : 100);
    EXPECT_EQ(record.startY, shown ? 204 : 200);
    EXPECT_EQ(record.endX, shown ? 130 : 140);
    EXPECT_EQ(record.endY, shown ? 224 : 220);
  }
  record.selectionState = 0;
}

TEST_F(FileViewerRecord, APasswordServesOneDocumentAndGoesWithIt) {
  run([&] {
    record.enteredPassword = (char *)Pal_Mem_malloc(7);
    strcpy(record.enteredPassword, "secret");
    record.infoPending = 1;
    UE2FileViewerApp_onDocumentInfo(a(), 0, 0, (uintptr_t) "application/pdf", (uintptr_t) "file://localhost/a.pdf",
                                    nullptr);
    ASSERT_NE(record.documentPassword, nullptr);
    EXPECT_STREQ(record.documentPassword, "secret");
    EXPECT_EQ(record.enteredPassword, nullptr);
    // A later request of the same document is answered with it once.
    UE2FileViewerApp_passwordRequested(0, 9, 0, &record);
    EXPECT_EQ(record.pendingRequest, 9);
    EXPECT_EQ(record.documentPassword, nullptr);
    ASSERT_NE(record.enteredPassword, nullptr);
    EXPECT_STREQ(record.enteredPassword, "secret");
    UE2FileViewerApp_onDocumentClosed(a(), 0, nullptr);
    EXPECT_EQ(record.documentPassword, nullptr);
    EXPECT_EQ(record.enteredPassword, nullptr);
    // Without one the password is asked for.
    UE2FileViewerApp_passwordRequested(0, 10, 0, &record);
    ASSERT_NE(record.questionDialog, nullptr);
    EXPECT_EQ(record.questionDialog->type, 10);
    EXPECT_EQ(record.questionDialog->stringId, 10);
  });
}

} // namespace
