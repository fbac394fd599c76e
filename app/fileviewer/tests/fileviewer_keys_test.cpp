// The device keys and platform reports: the back key's order, the platform
// reports on the record (resize, keyboard, active rectangle), the screen
// modes' caret colour, the print results, the suggested names and the
// version number.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "app/blades/widgets/drag_panel.h"
#include "app/fileviewer/fileviewer_app.h"
#include "app/fileviewer/pages/fileviewer_lozenge.h"
#include "app/fileviewer/chrome/fileviewer_dialog.h"
#include "app/fileviewer/document/fileviewer_document.h"
#include "app/fileviewer/host/fileviewer_keys.h"
#include "libraries/platform/alien_types.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/ue2/tests/ue2_fixture.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "ui/ue2/base/ue2_members.h"

using namespace ue2test;

namespace {

// Copies a string made with UE2Mem into a std::string and frees it, so the results can be compared
// inline without leaking. A null result becomes "(null)", which then fails the comparison with a
// readable text; building a std::string from null would be undefined.
std::string take(char *s) {
  std::string out = s != nullptr ? s : "(null)";
  UE2Mem_free(s);
  return out;
}

/* ---- the back key ---- */

TEST(BackKey, UnwindsTheTopmostThingFirst) {
  // The table pins the priority order. A row sets the flag that should win, mostly together with
  // one that ranks lower, so swapping two checks in the function makes a row answer with the wrong
  // action. Flags not named in an initialiser are zero. A new flag needs a row against the one
  // just above it and the one just below it.
  typedef UE2FileViewerApp_BackState S;
  const struct {
    const char *what;
    S state;
    UE2FileViewerApp_BackAction action;
  } cases[] = {
      {"question before every other dialog", {.questionDialog = 1, .warningDialog = 1, .messageDialog = 1},
       UE2FileViewerApp_Back_DismissQuestion},
      {"warning before message", {.warningDialog = 1, .messageDialog = 1}, UE2FileViewerApp_Back_DismissWarning},
      {"message before the replace dialog", {.messageDialog = 1, .replaceDialog = 1},
       UE2FileViewerApp_Back_DismissMessage},
      {"replace dialog before the dashboard", {.replaceDialog = 1, .dashboardVisible = 1},
       UE2FileViewerApp_Back_HideReplace},
      {"the dashboard holds the key", {.dashboardVisible = 1, .explorerActive = 1, .pageSelector = 1},
       UE2FileViewerApp_Back_Nothing},
      {"explorer copy blade", {.explorerActive = 1, .explorerCopyBlade = 1, .explorerRenameBlade = 1},
       UE2FileViewerApp_Back_CancelCopy},
      {"explorer rename blade", {.explorerActive = 1, .explorerRenameBlade = 1, .explorerSaveAsBlade = 1},
       UE2FileViewerApp_Back_CancelRename},
      {"explorer save-as blade", {.explorerActive = 1, .explorerSaveAsBlade = 1}, UE2FileViewerApp_Back_CancelSaveAs},
      {"explorer alone closes", {.explorerActive = 1, .printing = 1}, UE2FileViewerApp_Back_Close},
      {"blades of a hidden explorer do not count", {.explorerCopyBlade = 1}, UE2FileViewerApp_Back_Unwind},
      {"explorer moving holds the key", {.explorerMoving = 1, .printing = 1}, UE2FileViewerApp_Back_Nothing},
      {"print before show", {.printing = 1, .slideshow = 1}, UE2FileViewerApp_Back_EndPrint},
      {"show before information", {.slideshow = 1, .infoVisible = 1}, UE2FileViewerApp_Back_EndSlideshow},
      {"information before page selector", {.infoVisible = 1, .pageSelector = 1}, UE2FileViewerApp_Back_HideInfo},
      {"page selector", {.pageSelector = 1}, UE2FileViewerApp_Back_HidePageSelector},
      {"nothing on top", {}, UE2FileViewerApp_Back_Unwind},
  };
  for (const auto &c : cases) EXPECT_EQ(UE2FileViewerApp_backAction(&c.state), c.action) << c.what;
}

TEST(BackKey, WhenNothingUnwoundTheBarHidesOrTheDocumentCloses) {
  // This is the second decision, taken after an Unwind. The flipped bar is looked at first, then
  // the menu button, and whether the bar is shown matters only with a menu button: {0, 1, 1} hides
  // the bar, but {0, 0, 1} closes the document with the bar still up.
  const struct {
    int flipped, menuButton, barShown;
    UE2FileViewerApp_BackAction action;
  } cases[] = {
      // A flipped bar turning back was the press's work.
      {1, 1, 1, UE2FileViewerApp_Back_Nothing},
      {1, 0, 0, UE2FileViewerApp_Back_Nothing},
      // With a menu button the first press hides the bar, the second closes.
      {0, 1, 1, UE2FileViewerApp_Back_HideTopBar},
      {0, 1, 0, UE2FileViewerApp_Back_Close},
      // Without one the document closes at once.
      {0, 0, 1, UE2FileViewerApp_Back_Close},
  };
  // A failing row prints its three inputs as digits, so "011" means not flipped, with a menu
  // button and the bar shown.
  for (const auto &c : cases)
    EXPECT_EQ(UE2FileViewerApp_backLastAction(c.flipped, c.menuButton, c.barShown), c.action)
        << c.flipped << c.menuButton << c.barShown;
}

/* ---- names and the version ---- */

TEST(Names, SuggestedNamesKeepTheExtensionAfterTheDate) {
  // The name is what follows the last slash, with percent escapes decoded: "Report%20Q1.docx"
  // gives "Report Q1.docx". The date goes in before the last dot and brings its own leading space,
  // so nothing is added between name and date. For "trailing." the last dot is the final
  // character, so the date lands in front of it. Escapes cut short or without hex digits, such as
  // "%", "a%2" and "%zz", stay as they are.
  const struct {
    const char *path, *date, *name;
  } cases[] = {
      {"file://localhost/docs/Report%20Q1.docx", " 2012-03-05", "Report Q1 2012-03-05.docx"},
      {"file://localhost/docs/Report%20Q1.docx", nullptr, "Report Q1.docx"},
      {"/home/user/notes", " 2012-03-05", "notes 2012-03-05"},
      {"notes", nullptr, "notes"},
      {"a.b.pdf", nullptr, "a.b.pdf"},
      {"dir/.hidden", nullptr, ".hidden"},
      {"trailing.", " 2012-03-05", "trailing 2012-03-05."},
      {"", nullptr, ""},
      {"%", nullptr, "%"},
      {"a%2", nullptr, "a%2"},
      {"%zz.txt", nullptr, "%zz.txt"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(take(UE2FileViewer_suggestFilenameDated(c.path, c.date)), c.name) << c.path;
  // A null path gives null and not an empty string, even with a date; the empty path in the table
  // gives "".
  EXPECT_EQ(UE2FileViewer_suggestFilenameDated(nullptr, " 2012-03-05"), nullptr);
  // The real date goes in only with a template text and a callback.
  EXPECT_EQ(take(UE2FileViewer_suggestFilename(nullptr, "a/Report%20Q1.docx", nullptr, (void *)1)), "Report Q1.docx");
  EXPECT_EQ(take(UE2FileViewer_suggestFilename(nullptr, "a/Report%20Q1.docx", "t", nullptr)), "Report Q1.docx");
  // The callback is passed as the plain value 1, which is no function, so this works only while
  // the call does no more than check that it is set. The date depends on the day of the run, so
  // only the length and the two ends are compared: 10 characters of "Report Q1 ", 10 of date and 5
  // of ".docx" make 25.
  std::string dated = take(UE2FileViewer_suggestFilename(nullptr, "a/Report%20Q1.docx", "t", (void *)1));
  // The length has to be asserted before the substr calls: with fewer than 5 characters, size() -
  // 5 would wrap round and substr would throw.
  ASSERT_EQ(dated.size(), strlen("Report Q1 2012-03-05.docx")) << dated;
  EXPECT_EQ(dated.substr(0, 10), "Report Q1 ");
  EXPECT_EQ(dated.substr(dated.size() - 5), ".docx");
}

TEST(Names, TheTitleShownDropsTheLastExtension) {
  // Only the last extension goes, so "a.b.pdf" keeps "a.b" and "My%20Paper.v2.pdf" keeps its
  // ".v2". A lone "." is all extension and leaves an empty title, not a null one.
  const struct {
    const char *path, *title;
  } cases[] = {{"file://localhost/docs/a.b.pdf", "a.b"},
               {"My%20Paper.v2.pdf", "My Paper.v2"},
               {"noext", "noext"},
               {"", ""},
               {".", ""}};
  for (const auto &c : cases) {
    char *title = UE2FileViewer_documentTitle(c.path);
    EXPECT_STREQ(title, c.title) << c.path;
    // The title is released with Pal_Mem_free, while the suggested names go through take and
    // UE2Mem_free. The two must not be swapped.
    Pal_Mem_free(title);
  }
}

TEST(Version, TheNumberLiesBetweenTheFirstTwoAtSigns) {
  // A text needs a colon and then two at signs. In the first row the number is what lies between
  // the first two at signs, "1.0.0", and the later fields are ignored. When the name between colon
  // and at sign is "builder" or "nightly", the answer is "trunk" whatever the number says. Two at
  // signs side by side give an empty string, which differs from the null of a malformed text.
  const struct {
    const char *text, *version;
  } cases[] = {
      {"KELDA-VERSION:01Kelda Viewer@1.0.0@2026-12@core", "1.0.0"},
      {"x: builder@1.0.0@y", "trunk"},
      {"x: nightly@2.0@y", "trunk"},
      {"x: someone@2.0@y", "2.0"},
      {"x:@@", ""},
      // Texts that do not have the shape give no number.
      {"no colon@1.0@x", nullptr},
      {"colon: but one@ sign", nullptr},
      {"colon: no sign", nullptr},
      {":", nullptr},
      {"", nullptr},
      {": builde", nullptr},
  };
  for (const auto &c : cases) {
    char *v = UE2FileViewer_versionNumberFromText(c.text);
    if (c.version == nullptr)
      EXPECT_EQ(v, nullptr) << c.text;
    else
      EXPECT_STREQ(v, c.version) << c.text;
    UE2Mem_free(v);
  }
  EXPECT_EQ(UE2FileViewer_versionNumberFromText(nullptr), nullptr);
  // This build's own text gives a number the web addresses use.
  EXPECT_EQ(take(UE2FileViewer_getVersionNumberString()), "1.0.0");
}

/* ---- platform reports on the record ---- */

UE2FileViewerApp laidOut() {
  // A record with nothing over the document, returned by value so that a test can change its own
  // copy. The numbers depend on each other: the document area starts at 56 and is 768 - 56 = 712
  // high, and bladeTopEdge equal to the screen height means that no blade is showing.
  UE2FileViewerApp app = {};
  app.blades.screenWidth = 1024;
  app.blades.screenHeight = 768;
  app.blades.documentAreaY = 56;
  app.documentAreaWidth = 1024;
  app.documentAreaHeight = 712;
  app.bladeTopEdge = 768;
  app.focusableWidth = 1024;
  app.focusableHeight = 712;
  app.activeWidth = 1024;
  app.activeHeight = 768;
  return app;
}

TEST(PlatformReports, AResizeThatCannotTakeTheChromeOrIsNotAScreenChangeIsIgnored) {
  UE2FileViewerApp app = laidOut();
  // Blades showing from y 400: the strip and the blades need 56 + 368.
  app.bladeTopEdge = 400;
  // Set before both reports, so that the last check can tell whether either of them got as far as
  // changing it.
  app.splashRedrawSuspended = 1;
  // The blades take 768 - 400 = 368, and with the 56 above the document 424 is needed, so a height
  // of 423 is one too few. The second report has ample height and is ignored because of its third
  // argument, 1 in place of 2.
  UE2FileViewerApp_onResize(nullptr, nullptr, 2, 768, 423, 0, 0, 2, &app);
  UE2FileViewerApp_onResize(nullptr, nullptr, 1, 768, 1024, 0, 0, 2, &app);
  EXPECT_EQ(app.blades.screenWidth, 1024);
  EXPECT_EQ(app.blades.screenHeight, 768);
  EXPECT_EQ(app.screenRotation, 0);
  EXPECT_EQ(app.splashRedrawSuspended, 1);
}

TEST(PlatformReports, TheKeyboardIsRecordedOnlyWhenReported) {
  UE2FileViewerApp app = laidOut();
  // The third argument says whether the keyboard state is being reported at all; when it is 0 the
  // field keeps its value. The fourth is the state, stored as 0 or 1, so 5 is kept as 1.
  UE2FileViewerApp_onKeyboardVisible(nullptr, nullptr, 1, 5, &app);
  EXPECT_EQ(app.keyboardVisible, 1);
  UE2FileViewerApp_onKeyboardVisible(nullptr, nullptr, 0, 0, &app);
  EXPECT_EQ(app.keyboardVisible, 1);
  UE2FileViewerApp_onKeyboardVisible(nullptr, nullptr, 1, 0, &app);
  EXPECT_EQ(app.keyboardVisible, 0);
}

TEST(PlatformReports, TheActiveRectangleNarrowsTheFocusableArea) {
  // Inputs are the rectangle's size and position, then come the focusable and active sizes
  // expected. The focusable area is the overlap with the document area, which starts at 56: a
  // height of 512 leaves 512 - 56 = 456. A height of 40 ends above 56, so even the active size
  // stays as it was. The wide row keeps 2000 as the active width and limits only the focusable
  // width to 1024.
  const struct {
    const char *what;
    int w, h, x, y;
    int fw, fh, aw, ah;
  } cases[] = {
      // The keyboard takes the lower third.
      {"keyboard", 1024, 512, 0, 0, 1024, 456, 1024, 512},
      // Entirely above the document area: nothing changes.
      {"above", 1024, 40, 0, 0, 1024, 712, 1024, 768},
      // Wider than the area: the area's width.
      {"wide", 2000, 768, 0, 0, 1024, 712, 2000, 768},
  };
  for (const auto &c : cases) {
    // Each row starts from a fresh record, since a rectangle taken by one row would narrow the
    // area the next one starts from.
    UE2FileViewerApp app = laidOut();
    UE2FileViewerApp_onActiveRectangle(nullptr, nullptr, c.w, c.h, c.x, c.y, &app);
    EXPECT_EQ(app.focusableWidth, c.fw) << c.what;
    EXPECT_EQ(app.focusableHeight, c.fh) << c.what;
    EXPECT_EQ(app.activeWidth, c.aw) << c.what;
    EXPECT_EQ(app.activeHeight, c.ah) << c.what;
  }
  // Blades over the lower part keep the focus above them.
  UE2FileViewerApp app = laidOut();
  app.bladeTopEdge = 600;
  // The rectangle reaches down to 700 but the blades begin at 600, and the smaller edge counts:
  // 600 - 56 = 544.
  UE2FileViewerApp_onActiveRectangle(nullptr, nullptr, 1024, 700, 0, 0, &app);
  EXPECT_EQ(app.focusableHeight, 600 - 56);
}

/* ---- over the UE2 fixture's recording controls ---- */

class KeysRecord : public UE2Test {
protected:
  void SetUp() override {
    UE2Test::SetUp();
    record.application = app;
    record.client = client;
    record.blades.screenWidth = 800;
    record.blades.screenHeight = 600;
    // The application is handed the record's address, not a copy. The record is a member of the
    // fixture, so it is still there while the base class tears the application down.
    run([&] { UE2Application_setUserData(app, &record); });
  }
  void TearDown() override {
    run([&] {
      // Tests may leave a dialog open, as the back key test does with its message. The dialogs are
      // closed while the application still exists, that is before the base TearDown. Slots that
      // are already empty are passed as well.
      for (UE2FileViewerDialog **slot : {&record.questionDialog, &record.warningDialog, &record.messageDialog})
        UE2FileViewerDialog_close(app, slot);
      Pal_Mem_free(record.enteredPassword);
    });
    UE2Test::TearDown();
  }
  // Sends one key to the callback with its arguments in callback order. The default of 0 for
  // released makes it a press.
  void key(uintptr_t code, uintptr_t released = 0) {
    run([&] { UE2FileViewerApp_keyCallback((uintptr_t)app, 0, code, released, 0, &record); });
  }
  UE2FileViewerApp record = {};
};

TEST_F(KeysRecord, ThePresentingModeGreysTheCaretAndTheNormalModeRestoresIt) {
  record.engineContext = ctx;
  // The test puts its own property table into the fixture's context, so there must be none there
  // that it would overwrite.
  ASSERT_EQ(ctx->properties, nullptr);
  ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"keystest");
  ASSERT_NE(ctx->properties, nullptr);
  // The order matters. The record starts zeroed, in mode 0, so going to mode 3 first and then back
  // is what shows that the normal colour is restored and not merely left alone.
  const struct {
    int mode;
    uint32_t caret;
  } steps[] = {{3, 0x202020BFu}, {0, 0xFF0000BFu}};
  for (const auto &s : steps) {
    run([&] { EXPECT_EQ(number(setScreenMode(&record, s.mode)), 0); });
    EXPECT_EQ(record.screenMode, s.mode);
    EXPECT_EQ((uint32_t)Pal_Properties_getInt(ctx, ctx->properties, "Quarel_InsertionCaretColour", 0), s.caret)
        << s.mode;
  }
  Pal_Properties_finalise(ctx, ctx->properties);
  // Left set, the pointer would lead to a finalised table while the fixture tears down.
  ctx->properties = nullptr;
}

TEST_F(KeysRecord, TheActiveRectangleTakesTheShownSlideStripsWidthOff) {
  UE2FileViewerApp laid = laidOut();
  UE2Panel *full = nullptr, *strip = nullptr;
  run([&] {
    ASSERT_EQ(number(UE2Panel_create(app, nullptr, 0, 0, 0, &full)), 0);
    ASSERT_EQ(number(UE2Panel_create(app, nullptr, 0, 0, 0, &strip)), 0);
    // The slides panel covers the screen; the strip beside it is 200 wide.
    ASSERT_EQ(number(UE2Control_setDimensions((UE2Control *)full, 1024, 768)), 0);
    ASSERT_EQ(number(UE2Control_setDimensions((UE2Control *)strip, 200, 712)), 0);
  });
  DragPanel drag = {};
  drag.mainPanel = strip;
  // The middle row shows that the strip's real visibility decides, not the slidesPanelShown flag:
  // visible but not marked shown, it still takes its 200 off, leaving 824.
  const struct {
    const char *what;
    int visible, shown;
    int fw;
  } cases[] = {
      {"strip shown", 1, 1, 1024 - 200},
      {"strip visible, not yet marked shown", 1, 0, 1024 - 200},
      {"strip hidden", 0, 0, 1024},
  };
  for (const auto &c : cases) {
    UE2FileViewerApp r = laid;
    r.slidesPanel = full;
    r.slidesDragPanel = &drag;
    r.slidesPanelShown = c.shown;
    run([&] {
      ASSERT_EQ(number(UE2Control_setVisible((UE2Control *)strip, c.visible)), 0);
      // The keyboard takes the lower third.
      UE2FileViewerApp_onActiveRectangle(nullptr, nullptr, 1024, 512, 0, 0, &r);
    });
    EXPECT_EQ(r.focusableWidth, c.fw) << c.what;
    EXPECT_EQ(r.focusableHeight, 456) << c.what;
  }
  run([&] {
    // Neither panel was added to another one, so both are destroyed here by hand.
    UE2Control_destroy((UE2Control *)strip);
    UE2Control_destroy((UE2Control *)full);
  });
}

int lastAnswer = 0;
// Answer callback for the question dialog: it notes the answer and takes the dialog down through
// its slot, which is why the slot is null after the key press.
void remember(UE2Application *application, UE2Panel *, void *, int answer, void *, UE2FileViewerDialog **slot) {
  lastAnswer = answer;
  UE2FileViewerDialog_hide(application, slot);
}

TEST_F(KeysRecord, TheBackKeyAnswersTheQuestionFirstWith904) {
  lastAnswer = 0;
  run([&] {
    // Both dialogs are open at once, the message put up first. One press may answer only the
    // question, and the message must survive it.
    ASSERT_EQ(number(UE2FileViewerDialog_message(app, nullptr, 12, 1, 31, nullptr, nullptr, nullptr,
                                                 &record.messageDialog)),
              0);
    ASSERT_EQ(number(UE2FileViewerDialog_message(app, nullptr, 12, 1, 22, nullptr, nullptr, remember,
                                                 &record.questionDialog)),
              0);
  });
  // Releases and other keys do nothing.
  key(UE2FileViewerApp_BackKey, 1);
  key('a');
  EXPECT_EQ(lastAnswer, 0);
  key(UE2FileViewerApp_BackKey);
  EXPECT_EQ(lastAnswer, 904);
  EXPECT_EQ(record.questionDialog, nullptr);
  EXPECT_NE(record.messageDialog, nullptr);
}

TEST_F(KeysRecord, APrintThatFailsSaysSoAndACancelledOneSaysNothing) {
  run([&] { onPrintCb((uintptr_t)app, 0, QuarelUserRequest_Result_Rejected, 0, &record); });
  EXPECT_EQ(record.messageDialog, nullptr);
  EXPECT_EQ(record.docPrintTime, 0u);
  // A result that is neither Accepted nor Rejected counts as a failure. With no text from the host
  // the dialog uses a numbered string.
  run([&] { onPrintCb((uintptr_t)app, 0, 0x10002, 0, &record); });
  ASSERT_NE(record.messageDialog, nullptr);
  EXPECT_EQ(record.messageDialog->kind, 11);
  EXPECT_EQ(record.messageDialog->stringId, 37);
  // The slot is emptied so that the next checks see a new dialog and not this one.
  run([&] { UE2FileViewerDialog_close(app, &record.messageDialog); });
  // The host's own text stands in for the message.
  run([&] { onPrintCb((uintptr_t)app, 0, 0x10002, (uintptr_t) "Out of paper", &record); });
  ASSERT_NE(record.messageDialog, nullptr);
  // An id of -1 marks a dialog whose words come from its text field instead of the string table.
  EXPECT_EQ(record.messageDialog->stringId, -1);
  EXPECT_STREQ(record.messageDialog->text, "Out of paper");
  run([&] { UE2FileViewerDialog_close(app, &record.messageDialog); });
  // Accepted: the time is kept; no text, no dialog.
  run([&] { onPrintCb((uintptr_t)app, 0, QuarelUserRequest_Result_Accepted, 0, &record); });
  EXPECT_NE(record.docPrintTime, 0u);
  EXPECT_EQ(record.messageDialog, nullptr);
}

} // namespace
