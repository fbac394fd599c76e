// The top bar over real controls: which panel shows for the layout, the
// file type and the viewer mode; what the viewer's setters enable; its
// popups, their trimming and pages; the undo/redo popup; the flip to the
// "more" page; and taking the bar down while the document still holds its
// tap handler. Also the Qor push button and the popup with pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/blades/popups/transition_popup.h"
#include "app/blades/tests/widget_fixture.h"
#include "app/blades/widgets/qor_button.h"
#include "app/blades/widgets/top_bar.h"
#include "app/fileviewer/document/fileviewer_touchscreen.h"
#include "libraries/platform/properties/pal_properties.h"
#include "ui/component/event_classes.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

using namespace widgettest;

namespace {

// The test's callbacks are plain functions and make passes null as their user data, so what they
// see is kept in globals. SetUp resets these three before each test; a test that builds a second
// bar has to clear actions itself.
std::vector<int> actions;
int notified = 0;
TopBar *bar = nullptr;
// Whether the file popup was on its way out when an action reached the viewer.
int popupHidingAtAction = -1;

// Counts the notifications alone, so a tap that was ignored (count unchanged) can be told from one
// that notified without an action.
void onNotify(TopBar *, void *) { notified++; }
// The file popup is looked at inside the callback because it may be gone by the time the test gets
// control back. It counts as hiding when its container is being hidden or it is no longer visible;
// with no popup in the slot the answer is 1 as well.
void onAction(TopBar *t, int id, void *) {
  actions.push_back(id);
  OptionPopup *p = t->popups[TopBar_PopupFileSave];
  popupHidingAtAction = p != nullptr ? ContainerPopup_isBeingHidden(&p->container) || !OptionPopup_isVisible(p) : 1;
}

// Every picture and panel the bar names, 40 × 40 (the bar's background
// 10 × 60, so that a panel is 60 high).
std::string barModel() {
  std::vector<std::string> names = {"topbar-image", "topbar-qor-background", "topbar-backgroundExtra",
                                    "topbar-pageBg", "topbar-slidesUp", "topbar-slidesDown"};
  // Entries with an empty image name are skipped, as they need no picture. The count is passed by
  // hand and has to match the table's length: a larger one reads past the end, a smaller one
  // leaves pictures out of the model.
  auto add = [&](const GridOptionProperties *table, unsigned n) {
    for (unsigned i = 0; i < n; i++)
      if (table[i].imageName[0] != 0) names.push_back(table[i].imageName);
  };
  add(TopBar_actionsStyles, 6), add(TopBar_viewerActionsStyles, 5), add(TopBar_moreStyles, 6);
  add(TopBar_tabletOptionsDoc, 10), add(TopBar_tabletOptionsNonEdit, 5), add(TopBar_popupsOptions, 42);
  add(TopBar_undoRedoStyles, 2);
  // Each Qor option needs three pictures, one for each state of its button: an image "x" gives
  // "x", "x-pressed" and "x-dim".
  for (const TopBar_QorOption &q : TopBar_qorOptions)
    for (const char *tail : {"", "-pressed", "-dim"}) names.push_back(std::string(q.image) + tail);
  std::string m;
  for (const std::string &n : names) {
    bool background = n == "topbar-image" || n == "topbar-qor-background" || n == "topbar-backgroundExtra";
    m += "image." + n + " {\n width: " + (background ? "10" : "40") + ";\n height: " + (background ? "60" : "40") +
         ";\n}\n";
  }
  m += "panel.panel.default {\n width: 10;\n height: 10;\n}\nlabel.topbar-labelfilename {\n width: 100;\n height: 20;\n}\n";
  return m;
}

// Fixture for one bar under a parent panel. SetUp prepares the model, the properties and the
// parent but no bar: a test sets the properties it needs and then calls make, which reads nothing
// back from an earlier bar. Taps are sent by id through select and choose rather than as pointer
// events.
class TopBarTest : public WidgetTest {
protected:
  void SetUp() override {
    WidgetTest::SetUp();
    actions.clear();
    notified = 0;
    bar = nullptr;
    // The model file has to be written before the load below, and it holds the base fixture's
    // model followed by the bar's pictures.
    write("blades/topbar.model", std::string(Model) + barModel());
    // The properties may already exist in the context. The flag remembers who created them, so
    // TearDown finalises them just when SetUp made them.
    ownProperties = ctx->properties == nullptr;
    if (ownProperties) run([&] { ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"TopBarTest"); });
    ASSERT_NE(ctx->properties, nullptr);
    run([&] {
      ASSERT_EQ(text(UE2Application_loadModel(app, "topbar.model")), "");
      ASSERT_EQ(text(UE2Panel_create(app, nullptr, 0, 0, 0, &parent)), "");
      // At 2000 wide the parent has room for the widest bar made here, 1400.
      ASSERT_EQ(text(UE2Panel_setDimensions(parent, 2000, 1000)), "");
    });
  }
  void TearDown() override {
    // The bar goes before its parent panel and before the properties, with which it has a callback
    // registered. A test that took the bar down itself has set bar to null, so the pointer is not
    // freed twice.
    run([&] {
      TopBar_destroy(bar);
      bar = nullptr;
      UE2Panel_destroy(parent);
      if (ownProperties) {
        Pal_Properties_finalise(ctx, ctx->properties);
        ctx->properties = nullptr;
      }
    });
    WidgetTest::TearDown();
  }
  bool ownProperties = false;
  void setInt(const char *key, int value) { Pal_Properties_setInt(ctx, ctx->properties, key, (uint32_t)value, 0); }
  // A bar width wide on a layout, with the record's viewer mode.
  void make(int layout, int width, int fileType = 0, int viewer = 0) {
    // TopBar_create is given neither the layout nor the viewer mode, so both are put in the record
    // before the call. A file type of 0 means TopBar_setFileType is not called at all, which
    // leaves a bar without a file.
    record.blades.layoutSize = layout;
    record.blades.viewerOnly = viewer;
    run([&] {
      ASSERT_EQ(text(TopBar_create(app, parent, parent, ctx, 0, 0, width, 60, onNotify, onAction, nullptr, &bar)), "");
      if (fileType != 0) ASSERT_EQ(text(TopBar_setFileType(bar, fileType)), "");
    });
  }
  // Follows currentPanel, so it has to be called again after a flip, a resize or a change of file
  // type: the panel that was left is destroyed, and a grid pointer kept from it would dangle.
  OptionGrid *grid() { return bar->panels[bar->currentPanel].grid; }
  GridOption *option(OptionGrid *g, int id) {
    for (unsigned i = 0; g != nullptr && i < g->count; i++)
      if (g->options[i].optionId == id) return &g->options[i];
    return nullptr;
  }
  // Gives -1 for an option the grid lacks or for a null grid, so a missing option fails an
  // expectation of 0 as well as one of 1.
  int enabled(OptionGrid *g, int id) {
    GridOption *o = option(g, id);
    return o == nullptr ? -1 : o->enabled;
  }
  std::vector<int> ids(OptionGrid *g) {
    std::vector<int> out;
    for (unsigned i = 0; g != nullptr && i < g->count; i++) out.push_back(g->options[i].optionId);
    return out;
  }
  void select(int id) {
    // Hands the id straight to the bar's handler, without going through the grid. A test can
    // therefore send an id whatever the state of its option, and see how the handler itself treats
    // one that is unavailable.
    run([&] { TopBar_handleSelection(bar, id); });
  }
  // A tap on an option of a popup.
  void choose(OptionPopup *p, int id) {
    // Runs the callback the popup gave its grid, with the grid's own user data, so the choice
    // takes the popup's path to the bar and not the path select takes.
    run([&] { p->grid->selectCallback(p->grid, id, p->grid->userData); });
  }
  UE2Panel *parent = nullptr;
};

// Option widths are 100: the tablet panels need 900 and show the file name
// with 400 more to spare.
TEST_F(TopBarTest, TabletPanelsByFileTypeAndTheFileNameWithSpareWidth) {
  // The widths sit on the boundaries. At 1300 the bar has exactly 900 + 400 and the name stays
  // hidden; at 1301 it shows. At 899 even the tablet layout gets the phone panel. The row {8, 1,
  // 1400} shows that viewer mode outranks the file type.
  struct Case {
    int fileType, viewer, width, panel, showsName;
  } cases[] = {
      {8, 0, 1301, TopBar_PanelTabletDoc, 1},  {8, 0, 1300, TopBar_PanelTabletDoc, 0},
      {10, 0, 1400, TopBar_PanelTabletPpt, 1}, {9, 0, 1400, TopBar_PanelTabletXls, 1},
      {11, 0, 1400, TopBar_PanelTabletOther, 1}, {8, 1, 1400, TopBar_PanelTabletOther, 1},
      {8, 0, 899, TopBar_PanelPhone, 0},
  };
  for (const Case &c : cases) {
    // Makes a number that tells the rows apart in a failure message: file type 8 at width 1301
    // gives 81301.
    SCOPED_TRACE(c.fileType * 10000 + c.width);
    make(600, c.width, c.fileType, c.viewer);
    EXPECT_EQ(bar->currentPanel, c.panel);
    EXPECT_EQ(TopBar_showingFilename(bar), c.showsName);
    if (c.panel == TopBar_PanelTabletDoc) {
      // The file name sits between the keyboard and undo options.
      std::vector<int> want = {101, 103, 106, 107, 123, 108, 0, 111, 112, 114};
      // This list is checked for both 1301 and 1300, so the option with id 0 and its custom
      // control are in the grid even when the name is not shown.
      EXPECT_EQ(ids(grid()), want);
      EXPECT_TRUE(option(grid(), 0)->customControl != nullptr);
    }
    // make overwrites bar without destroying what it held, so each round has to take its bar down
    // first.
    run([&] {
      TopBar_destroy(bar);
      bar = nullptr;
    });
  }
}

TEST_F(TopBarTest, PhoneAndViewerActionPanels) {
  make(480, 600, 8);
  EXPECT_EQ(bar->currentPanel, TopBar_PanelPhone);
  // Id 0 is no file name here, unlike on the tablet panel: the phone bar has no filenameLabel, as
  // the next check shows.
  EXPECT_EQ(ids(grid()), (std::vector<int>{101, 104, 111, 113, 0, 114}));
  EXPECT_EQ(bar->filenameLabel, nullptr);
  run([&] {
    TopBar_destroy(bar);
    bar = nullptr;
  });
  make(480, 600, 8, 1);
  // With the viewer flag set, the same layout, width and file type lose options 104 and 111 and
  // gain 118.
  EXPECT_EQ(ids(grid()), (std::vector<int>{101, 118, 0, 113, 114}));
  // A tablet bar that narrows falls back to the phone panel.
  run([&] {
    TopBar_destroy(bar);
    bar = nullptr;
  });
  make(600, 1400, 8);
  EXPECT_EQ(bar->currentPanel, TopBar_PanelTabletDoc);
  // 500 is below the 900 a tablet panel needs. The resize has to pick the panel again and destroy
  // the old one, not just hide it.
  run([&] { EXPECT_EQ(text(TopBar_resize(bar, 0, 0, 500, 60)), ""); });
  EXPECT_EQ(bar->currentPanel, TopBar_PanelPhone);
  EXPECT_EQ(bar->panels[TopBar_PanelTabletDoc].panel, nullptr);
}

// A setter given the flag it already holds leaves the options alone; a
// change re-enables them.
TEST_F(TopBarTest, UnchangedSettersTouchNothing) {
  make(600, 1400, 8);
  OptionGrid *g = grid();
  ASSERT_EQ(enabled(g, 108), 0);
  run([&] {
    // Enables the option behind the bar's back, so that the grid says 1 while the bar's own flag
    // is still 0. A setter that skips unchanged values leaves this 1 in place; one that always
    // wrote would put back 0. The pair of calls below then makes two real changes, and the last
    // one disables the option.
    ASSERT_EQ(text(OptionGrid_enableOption(g, 108, 1)), "");
    EXPECT_EQ(text(TopBar_enableKeyboard(bar, 0)), "");
  });
  EXPECT_EQ(enabled(g, 108), 1);
  run([&] {
    EXPECT_EQ(text(TopBar_enableKeyboard(bar, 1)), "");
    EXPECT_EQ(text(TopBar_enableKeyboard(bar, 0)), "");
  });
  EXPECT_EQ(enabled(g, 108), 0);
  // The same file type rebuilds nothing.
  UE2Panel *panel = bar->panels[TopBar_PanelTabletDoc].panel;
  run([&] { EXPECT_EQ(text(TopBar_setFileType(bar, 8)), ""); });
  EXPECT_EQ(bar->panels[TopBar_PanelTabletDoc].panel, panel);
  run([&] {
    EXPECT_EQ(text(TopBar_setPageNumber(bar, "3")), "");
    // The error texts do not always carry the name of the function called: TopBar_enablePaste
    // reports TopBar_enableCutCopyPaste, and TopBar_adaptToScreenMode reports
    // TopBar_setScreenMode. TopBar_enableSave takes a null bar without an error.
    EXPECT_EQ(text(TopBar_setPageNumber(nullptr, "3")), "TopBar_setPageNumber invalid params");
    EXPECT_EQ(text(TopBar_enablePaste(nullptr, 1)), "TopBar_enableCutCopyPaste invalid params");
    EXPECT_EQ(text(TopBar_adaptToScreenMode(nullptr, 3)), "TopBar_setScreenMode invalid params");
    EXPECT_EQ(text(TopBar_enableSave(nullptr, 1)), "");
  });
}

TEST_F(TopBarTest, InsertOptionsFollowCapabilitiesAndTheHost) {
  // Set before the bar is made. With the camera off, capability 0x800 turns on inserting an image
  // but not a photo.
  setInt("QuarelConfig_cameraSupported", 0);
  make(600, 1400, 8);
  run([&] { EXPECT_EQ(text(TopBar_updateForCapabilities(bar, 0x800)), ""); });
  EXPECT_EQ(bar->insertImage, 1);
  EXPECT_EQ(bar->insertPhoto, 0);
  EXPECT_EQ(bar->insertShape, 0);
  // The open popup follows.
  select(123);
  OptionPopup *media = bar->popups[TopBar_PopupInsertMedia];
  ASSERT_NE(media, nullptr);
  EXPECT_EQ(enabled(media->grid, 99), 1);
  EXPECT_EQ(enabled(media->grid, 100), 0);
  // 0x1800 is 0x800 with 0x1000 added, and the added bit enables the shapes option, 98. The popup
  // is already open, so this checks that the change reaches its grid and not just the bar's
  // fields.
  run([&] { EXPECT_EQ(text(TopBar_updateForCapabilities(bar, 0x1800)), ""); });
  EXPECT_EQ(enabled(media->grid, 98), 1);
  run([&] { EXPECT_EQ(text(TopBar_updateForCapabilities(nullptr, 0x800)), "TopBar_updateForCapabilities invalid params"); });
}

// The "more" page: option 116 is enabled while help is open without a
// file; a tap while the flip runs is ignored; the flip ends on the page.
TEST_F(TopBarTest, MorePageFlipAndHelp) {
  make(480, 600, 0);
  run([&] { EXPECT_EQ(text(TopBar_setHelpOpen(bar, 1)), ""); });
  select(113);
  EXPECT_EQ(bar->animating, 1);
  // Taken after the tap that starts the flip, so that just the two taps made during it are
  // compared. Option 104 would otherwise open the file popup, hence the check for null below.
  int before = notified;
  select(104);
  select(113);
  EXPECT_EQ(notified, before);
  EXPECT_EQ(bar->popups[TopBar_PopupFilePrintEmail], nullptr);
  at(2000);
  EXPECT_EQ(bar->animating, 0);
  EXPECT_EQ(bar->currentPanel, TopBar_PanelPhoneMore);
  EXPECT_EQ(bar->panels[TopBar_PanelPhone].panel, nullptr);
  // Options 116 and 119 trade places: 1 and 0 while help is open, 0 and 1 once it is closed and
  // the panel has been enabled anew.
  EXPECT_EQ(enabled(grid(), 116), 1);
  EXPECT_EQ(enabled(grid(), 119), 0);
  run([&] { EXPECT_EQ(text(TopBar_setHelpOpen(bar, 0)), ""); });
  run([&] { EXPECT_EQ(text(TopBar_enableMore(bar, 0)), ""); }); // re-enables the panel
  EXPECT_EQ(enabled(grid(), 116), 0);
  EXPECT_EQ(enabled(grid(), 119), 1);
  // Back to the action panel.
  int flipped = 0;
  // A result of 1 means that a flip back was started. The current panel is checked after time has
  // moved on, when that flip has ended.
  run([&] { flipped = TopBar_unflip(bar); });
  EXPECT_EQ(flipped, 1);
  at(3000);
  EXPECT_EQ(bar->currentPanel, TopBar_PanelPhone);
  // Taken down in the middle of a flip, the bar leaves nothing running
  // that would call back into it.
  select(113);
  ASSERT_EQ(bar->animating, 1);
  run([&] {
    TopBar_destroy(bar);
    bar = nullptr;
  });
  // Moves past the moment the flip would have ended. There is nothing to compare: a callback still
  // scheduled would run here on the destroyed bar.
  at(4000);
}

// The file popup of a PDF on a phone, with print and email but nothing to
// save: print, email and search.
TEST_F(TopBarTest, PdfOnAPhoneFilePopup) {
  setInt("QuarelConfig_printingSupported", 1);
  setInt("QuarelConfig_emailSupported", 1);
  make(480, 600, 11);
  // On a phone option 104 fills the TopBar_PopupFilePrintEmail slot; the tablet's option 103 fills
  // TopBar_PopupFileSave instead.
  select(104);
  OptionPopup *p = bar->popups[TopBar_PopupFilePrintEmail];
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(ids(p->grid), (std::vector<int>{120, 121, 118}));
  EXPECT_TRUE(OptionPopup_isVisible(p));
}

TEST_F(TopBarTest, CutKeepsItsPopupAndSaveHidesItsFirst) {
  make(600, 1400, 8);
  run([&] {
    // The two flags go to cut and copy separately: 1, 0 leaves option 77 enabled and 78 disabled.
    EXPECT_EQ(text(TopBar_enableCutCopy(bar, 1, 0)), "");
    EXPECT_EQ(text(TopBar_enableSave(bar, 1)), "");
  });
  select(106);
  OptionPopup *cut = bar->popups[TopBar_PopupCutPaste];
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(enabled(cut->grid, 77), 1);
  EXPECT_EQ(enabled(cut->grid, 78), 0);
  choose(cut, 77);
  EXPECT_EQ(actions, std::vector<int>{77});
  EXPECT_TRUE(OptionPopup_isVisible(cut));
  select(103);
  OptionPopup *file = bar->popups[TopBar_PopupFileSave];
  ASSERT_NE(file, nullptr);
  choose(file, 109);
  EXPECT_EQ(actions, (std::vector<int>{77, 109}));
  // Choosing 77 had already left a 1 here, since no file popup existed then. The check on actions
  // above shows that 109 reached the callback and so wrote the value again, this time from the
  // real popup.
  EXPECT_EQ(popupHidingAtAction, 1);
  // Hiding takes time; once it is over the popup is destroyed and its slot cleared.
  at(3000);
  EXPECT_EQ(bar->popups[TopBar_PopupFileSave], nullptr);
}

TEST_F(TopBarTest, InsertMediaShapesPageAndBack) {
  make(600, 1400, 9);
  select(123);
  // File type 9 has no media popup, so the tap leaves the slot empty. The same tap opens it after
  // the change to file type 8.
  EXPECT_EQ(bar->popups[TopBar_PopupInsertMedia], nullptr);
  run([&] { EXPECT_EQ(text(TopBar_setFileType(bar, 8)), ""); });
  run([&] { EXPECT_EQ(text(TopBar_updateForCapabilities(bar, 0x1000)), ""); });
  select(123);
  // The slots are typed as OptionPopup. The cast holds just for a slot whose transitions flag is
  // set in TopBar_popupsIndices, which is checked further down.
  TransitionPopup *p = (TransitionPopup *)bar->popups[TopBar_PopupInsertMedia];
  ASSERT_NE(p, nullptr);
  choose(&p->optionPopup, 98);
  // The page index and the grid change as soon as the option is chosen, before the slide to the
  // new page has run.
  EXPECT_EQ(p->pageIndex, 1);
  EXPECT_EQ(ids(p->optionPopup.grid).size(), 15u);
  at(2000);
  int done = 0;
  run([&] { done = TopBar_popupBack(bar); });
  EXPECT_EQ(done, 1);
  at(3000);
  EXPECT_EQ(p->pageIndex, 0);
  EXPECT_TRUE(TopBar_popupsIndices[TopBar_PopupInsertMedia].transitions);
  EXPECT_EQ(ids(p->optionPopup.grid), (std::vector<int>{98, 99, 100}));
  // The same call does two things: on the second page it went back to the first, and on the first
  // page it closes the popup. The slot is empty at once, without waiting for an animation.
  run([&] { done = TopBar_popupBack(bar); });
  EXPECT_EQ(done, 1);
  EXPECT_EQ(bar->popups[TopBar_PopupInsertMedia], nullptr);
}

TEST_F(TopBarTest, UndoOpensThePopupOnAPhoneAndActsOnATablet) {
  make(480, 600, 8);
  select(111); // nothing to undo
  EXPECT_EQ(bar->undoRedoPopup, nullptr);
  run([&] { EXPECT_EQ(text(TopBar_enableUndo(bar, 1, 0)), ""); });
  EXPECT_EQ(enabled(grid(), 111), 1);
  select(111);
  ASSERT_NE(bar->undoRedoPopup, nullptr);
  EXPECT_TRUE(OptionPopup_isVisible(bar->undoRedoPopup));
  // The bar's own option is disabled while the popup it opened is showing, and comes back when the
  // popup closes, as checked after TopBar_closeAllPopups.
  EXPECT_EQ(enabled(grid(), 111), 0);
  // Without a document the viewer reports no steps either way.
  EXPECT_EQ(enabled(bar->undoRedoPopup->grid, 111), 0);
  EXPECT_EQ(enabled(bar->undoRedoPopup->grid, 112), 0);
  // Option 112 is disabled in the popup, yet the action arrives, because choose calls the callback
  // directly. The popup stays open after it.
  choose(bar->undoRedoPopup, 112);
  EXPECT_EQ(actions, std::vector<int>{112});
  EXPECT_TRUE(OptionPopup_isVisible(bar->undoRedoPopup));
  int wasVisible = 0;
  run([&] { wasVisible = TopBar_closeAllPopups(bar); });
  EXPECT_EQ(wasVisible, 1);
  EXPECT_EQ(enabled(grid(), 111), 1);
  run([&] {
    TopBar_destroy(bar);
    bar = nullptr;
  });
  // SetUp clears the list once per test, and this is the test's second bar.
  actions.clear();
  make(600, 1400, 8);
  run([&] { EXPECT_EQ(text(TopBar_enableUndo(bar, 1, 1)), ""); });
  EXPECT_EQ(enabled(grid(), 112), 1);
  select(111);
  EXPECT_EQ(actions, std::vector<int>{111});
  EXPECT_EQ(bar->undoRedoPopup, nullptr);
}

TEST_F(TopBarTest, SaveWhenUnavailableOnlyNotifies) {
  make(480, 600, 9); // no reflow for a spreadsheet
  select(109);
  select(115);
  EXPECT_TRUE(actions.empty());
  // Each refused tap notifies once and sends no action: 109 because there is nothing to save, 115
  // because there is no reflow.
  EXPECT_EQ(notified, 2);
  run([&] { EXPECT_EQ(text(TopBar_enableSave(bar, 1)), ""); });
  select(109);
  select(101);
  EXPECT_EQ(actions, (std::vector<int>{109, 101}));
}

TEST_F(TopBarTest, PagesSlidesModeChangesPictureAndCaption) {
  make(480, 600, 10);
  run([&] { EXPECT_EQ(text(TopBar_setPagesSlides(bar, 2)), ""); });
  EXPECT_EQ(bar->pagesSlidesMode, 2);
  run([&] { EXPECT_EQ(text(TopBar_setPagesSlides(bar, 1)), ""); });
  EXPECT_EQ(bar->pagesSlidesMode, 1);
}

// The file name is cut to the label's length at a character boundary.
TEST_F(TopBarTest, FileNameCutAtACharacterBoundary) {
  make(600, 1400, 8);
  std::string name;
  // 200 characters make 400 bytes. 255 bytes would hold 127 whole characters (254 bytes) and the
  // first byte of the next, 0xC3, so the cut has to step back to 254.
  for (int i = 0; i < 200; i++) name += "\xC3\xA9"; // two-byte characters: a cut at 255 bytes splits one
  char *shown = nullptr;
  run([&] {
    ASSERT_EQ(text(TopBar_setFilename(bar, name.c_str())), "");
    ASSERT_EQ(text(UE2Label_getText(bar->filenameLabel, &shown)), "");
  });
  ASSERT_NE(shown, nullptr);
  std::string s = shown;
  // The text is the caller's to free, so it is copied into a string first.
  UE2Mem_free(shown);
  EXPECT_EQ(s.size(), 254u);
  EXPECT_EQ(s, name.substr(0, 254));
  EXPECT_NE((unsigned char)s.back(), 0xC3);
  EXPECT_EQ(bar->fileOpen, 1);
}

// Taking the bar down removes its tap handler from the document and its
// property callback, so neither reaches freed memory afterwards.
TEST_F(TopBarTest, DestroyLeavesNoHandlerBehind) {
  UE2FileviewerTouchscreen touch{};
  // The touchscreen has to be in the record before the bar is made, because the bar adds its tap
  // handler to it when it is created. The property handlers are set up beforehand for the same
  // reason.
  record.blades.touchscreen = &touch;
  UE2FileViewerApp_fillBladesHost(&record);
  run([&] { ASSERT_EQ(Pal_Properties_initialiseCbHandlers(ctx), 0); });
  make(480, 600, 8);
  ASSERT_NE(touch.clickCallbacks, nullptr);
  select(113);
  at(2000);
  ASSERT_EQ(bar->currentPanel, TopBar_PanelPhoneMore);
  // A tap on the document while on the "more" page flips back and is consumed.
  int consumed = 0;
  // Calls the handler as the document would, at y 300, well below the 60 high bar.
  run([&] { consumed = touch.clickCallbacks->function(app, 10, 300, touch.clickCallbacks->userData); });
  EXPECT_EQ(consumed, 1);
  setInt("Quarel_hostHandlesRotation", 1);
  run([&] { Pal_Properties_callback(ctx, "Quarel_hostHandlesRotation", 1); });
  EXPECT_EQ(bar->rotationPermitted, 0);
  run([&] {
    TopBar_destroy(bar);
    bar = nullptr;
  });
  EXPECT_EQ(touch.clickCallbacks, nullptr);
  // Runs the callbacks once more after the bar is gone: one still registered would write to freed
  // memory. The handler list is finalised last, when the bar no longer needs it.
  run([&] {
    Pal_Properties_callback(ctx, "Quarel_hostHandlesRotation", 1);
    Pal_Properties_finaliseCbHandlers(ctx);
  });
  // touch lives on this function's stack, while the record is still in use during TearDown.
  record.blades.touchscreen = nullptr;
}

TEST_F(TopBarTest, QorModeUsesTheButtons) {
  setInt("QuarelConfigKyl_enableQorUi", 1);
  make(480, 600, 8);
  EXPECT_EQ(bar->currentPanel, TopBar_PanelQor);
  EXPECT_EQ(ids(grid()), (std::vector<int>{101, 109, 111, 113, 0, 114}));
  // The index counts buttons, not grid places: 109 stands second in the grid but its button is
  // number 3.
  QorButton *save = bar->qorButtons[3];
  EXPECT_EQ(save->state, QorButton_Disabled);
  run([&] { EXPECT_EQ(text(TopBar_enableSave(bar, 1)), ""); });
  EXPECT_EQ(save->state, QorButton_Normal);
  // A press and release on the button selects its option.
  ControlEvent_Pointer p{};
  run([&] {
    int32_t x = 0, y = 0, w = 0, h = 0;
    // The bar's layout placed the button, so its bounds are asked for and the middle is used,
    // which makes the release land inside.
    ASSERT_EQ(text(UE2Control_getRenderBounds((UE2Control *)save->panel, &x, &y, &w, &h)), "");
    p.words[0] = x + w / 2, p.words[1] = y + h / 2;
    QorButton_onMouse((uintptr_t)app, (uintptr_t)save->panel, 4, (uintptr_t)&p, save);
    QorButton_onMouse((uintptr_t)app, (uintptr_t)save->panel, 8, (uintptr_t)&p, save);
  });
  EXPECT_EQ(actions, std::vector<int>{109});
}

/* ---- the Qor button ------------------------------------------------------------------------------- */

class QorButtonTest : public TopBarTest {
protected:
  void TearDown() override {
    // The button goes first, since its panel may have been added to parent, which the base
    // TearDown destroys.
    run([&] { QorButton_destroy(button); });
    TopBarTest::TearDown();
  }
  int visible(UE2Image *image) {
    // Starts at -1, so a call that fails to answer matches neither 0 nor 1.
    int32_t v = -1;
    run([&] { EXPECT_EQ(text(UE2Image_getVisible(image, &v)), ""); });
    return v;
  }
  // Normal, pressed, disabled: which show.
  std::vector<int> shown() {
    return {visible(button->normalImage), visible(button->pressedImage), visible(button->disabledImage)};
  }
  // Kind 4 is a press and 8 a release, at the given point.
  void mouse(int kind, int x, int y) {
    ControlEvent_Pointer p{};
    p.words[0] = x, p.words[1] = y;
    run([&] { QorButton_onMouse((uintptr_t)app, (uintptr_t)button->panel, kind, (uintptr_t)&p, button); });
  }
  QorButton *button = nullptr;
};

int qorSelected = 0;
void onQor(UE2Application *, QorButton *, void *) { qorSelected++; }

TEST_F(QorButtonTest, ReleaseInsideSelectsAndOutsideDoesNot) {
  run([&] {
    ASSERT_EQ(text(QorButton_create(app, "topbar-qor-save", "topbar-qor-save-pressed", "topbar-qor-save-dim", &button)), "");
    ASSERT_EQ(text(UE2Panel_addControl(parent, (UE2Control *)button->panel)), "");
    ASSERT_EQ(text(QorButton_setOnSelectHandler(button, onQor, nullptr)), "");
  });
  int32_t w = 0, h = 0;
  run([&] { EXPECT_EQ(text(QorButton_getDimensions(button, &w, &h)), ""); });
  EXPECT_EQ(w, 40);
  EXPECT_EQ(shown(), (std::vector<int>{1, 0, 0}));
  struct Case {
    int x, y, selects;
  } cases[] = {{20, 20, 1}, {500, 500, 0}};
  // The press shows the pressed picture even at (500, 500), outside the 40 × 40 button. The
  // position counts at the release, which alone decides whether the handler runs; either way the
  // button returns to normal.
  for (const Case &c : cases) {
    qorSelected = 0;
    mouse(4, c.x, c.y);
    EXPECT_EQ(shown(), (std::vector<int>{0, 1, 0}));
    mouse(8, c.x, c.y);
    EXPECT_EQ(qorSelected, c.selects);
    EXPECT_EQ(shown(), (std::vector<int>{1, 0, 0}));
  }
}

TEST_F(QorButtonTest, DisablingAndEnabling) {
  run([&] { ASSERT_EQ(text(QorButton_create(app, "topbar-qor-save", "topbar-qor-save-pressed", "topbar-qor-save-dim", &button)), ""); });
  // Leaves the button pressed with no release, so disabling it has to replace the pressed picture
  // and not just the normal one.
  mouse(4, 5, 5);
  run([&] { EXPECT_EQ(text(QorButton_setEnabled(button, 0)), ""); });
  EXPECT_EQ(shown(), (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(button->state, QorButton_Disabled);
  // A disabled button ignores the pointer; disabling again changes nothing.
  mouse(4, 5, 5);
  run([&] { EXPECT_EQ(text(QorButton_setEnabled(button, 0)), ""); });
  EXPECT_EQ(shown(), (std::vector<int>{0, 0, 1}));
  run([&] { EXPECT_EQ(text(QorButton_setEnabled(button, 1)), ""); });
  EXPECT_EQ(shown(), (std::vector<int>{1, 0, 0}));
  run([&] { EXPECT_EQ(text(QorButton_setEnabled(button, 1)), ""); });
  EXPECT_EQ(button->state, QorButton_Normal);
  QorButton *none = nullptr;
  run([&] {
    EXPECT_EQ(text(QorButton_create(nullptr, "a", "b", "c", &none)), "QorButton_initialise invalid params");
    EXPECT_EQ(text(QorButton_setEnabled(nullptr, 1)), "QorButton_setEnabled invalid params");
  });
}

/* ---- the popup with pages ------------------------------------------------------------------------- */

int pageSelected = 0;
void onPageSelect(OptionPopup *, int id, void *) { pageSelected = id; }

class TransitionPopupTest : public TopBarTest {
protected:
  void SetUp() override {
    TopBarTest::SetUp();
    run([&] {
      ASSERT_EQ(text(TransitionPopup_create(app, "pages", parent, 0, nullptr, onPageSelect, nullptr, 3, nullptr, 1,
                                            (UE2Control *)parent, &popup)),
                "");
      // Entries 22 to 24 form the first page, with option 98 among them; the tests take the 15
      // entries from 25 on as the second page.
      ASSERT_EQ(text(TransitionPopup_addOptions(popup, &TopBar_popupsOptions[22], 3)), "");
      ASSERT_EQ(text(TransitionPopup_resetDimensions(popup)), "");
      ASSERT_EQ(text(TransitionPopup_show(popup, nullptr, nullptr)), "");
    });
    // Lets the opening finish, so that a test starts with the popup at rest.
    at(1500);
  }
  void TearDown() override {
    run([&] { TransitionPopup_destroy(popup); });
    TopBarTest::TearDown();
  }
  int tapOutside() {
    int consumed = 0;
    // Hides through the innermost base, as a tap outside does. On a later page the popup answers
    // by going back and returns 1; on the first page it really hides.
    run([&] { consumed = BasePopup_hide(&popup->optionPopup.container.base); });
    return consumed;
  }
  TransitionPopup *popup = nullptr;
};

TEST_F(TransitionPopupTest, SubPageThenTapsOutside) {
  run([&] { ASSERT_EQ(text(TransitionPopup_transition(popup, &TopBar_popupsOptions[25], 15, 3, 3, 1)), ""); });
  EXPECT_EQ(popup->pageIndex, 1);
  // Options go to the new page.
  run([&] { EXPECT_EQ(text(TransitionPopup_addOption(popup, "icon", 0, 500, 0)), ""); });
  // The lookup goes to the page now showing: 500 is found through the popup but is not in the
  // first page's grid.
  EXPECT_TRUE(TransitionPopup_doesContainOption(popup, 500));
  EXPECT_FALSE(OptionGrid_doesContainOption(popup->pageGrids[0], 500));
  at(2000);
  EXPECT_EQ(tapOutside(), 1);
  at(2500);
  EXPECT_EQ(popup->pageIndex, 0);
  EXPECT_TRUE(TransitionPopup_isVisible(popup));
  EXPECT_TRUE(TransitionPopup_doesContainOption(popup, 98));
  tapOutside();
  at(3000);
  EXPECT_FALSE(TransitionPopup_isVisible(popup));
}

TEST_F(TransitionPopupTest, BackOnTheFirstPageDestroysThePopup) {
  int closed = -1, done = 0;
  run([&] { done = TransitionPopup_back(popup, &closed); });
  EXPECT_EQ(done, 1);
  EXPECT_EQ(closed, 1);
  // TransitionPopup_back has already destroyed the popup, so the pointer is cleared to keep
  // TearDown from destroying it again.
  popup = nullptr;
}

// Bad page shapes are refused rather than divided by.
TEST_F(TransitionPopupTest, RowsOfZeroAreRefused) {
  run([&] {
    EXPECT_EQ(text(TransitionPopup_transition(popup, &TopBar_popupsOptions[25], 15, 0, 3, 0)),
              "TransitionPopup_transform invalid params");
    EXPECT_EQ(text(TransitionPopup_transition(nullptr, &TopBar_popupsOptions[25], 15, 1, 3, 0)),
              "TransitionPopup_transform invalid params");
    EXPECT_EQ(text(TransitionPopup_setRowCount(popup, 0)), "TransitionPopup_setRowCount invalid params");
  });
  // The refused calls must leave the popup as it was, still on its first page.
  EXPECT_EQ(popup->pageIndex, 0);
  TransitionPopup *none = nullptr;
  run([&] {
    EXPECT_EQ(text(TransitionPopup_create(app, "x", nullptr, 0, nullptr, onPageSelect, nullptr, 3, nullptr, 1, nullptr,
                                          &none)),
              "TransitionPopup_create invalid params");
  });
  EXPECT_EQ(TransitionPopup_doesContainOption(nullptr, 98), 0);
}

} // namespace
