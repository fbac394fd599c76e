// The chrome on real controls with the animation engine on a clock the test
// steps: the layout pass at three screen sizes, the top bar's slides (their
// time in proportion to the way left, a toggle while moving ignored, the
// document area with and without a menu button), the auto-hide and its
// cancel, and the tap on the top strip.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "app/blades/blades/blade.h"
#include "app/blades/blades/blade_manager.h"
#include "app/blades/blades/option_blade.h"
#include "app/blades/popups/option_popup.h"
#include "app/blades/widgets/background_panel.h"
#include "app/blades/widgets/drag_panel.h"
#include "app/blades/widgets/top_bar.h"
#include "app/explorer/screen/breadcrumb.h"
#include "app/fileviewer/editing/fileviewer_livescrap.h"
#include "app/fileviewer/pages/fileviewer_lozenge.h"
#include "app/fileviewer/fileviewer_app.h"
#include "app/fileviewer/blades/fileviewer_blades.h"
#include "app/fileviewer/chrome/fileviewer_chrome.h"
#include "app/fileviewer/document/fileviewer_document.h"
#include "app/fileviewer/document/fileviewer_save.h"
#include "app/explorer/screen/explorer_screen.h"
#include "libraries/platform/memory/pal_mem.h"
#include "app/fileviewer/theme/fileviewer_theme.h"
#include "libraries/platform/time/pal_clock.h"
#include "ui/animation/animation.h"
#include "ui/animation/animation_class.h"
#include "ui/component/screen.h"
#include "ui/component/ue2/ue2_application.h"
#include "app/fileviewer/tests/fileviewer_screen_fixture.h"
#include "ui/ue2/tests/ue2_real_fixture.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace chrome {

class Chrome : public fvtest::ModelTest {
protected:
  void SetUp() override {
    ModelTest::SetUp();
    if (HasFatalFailure()) return;
    run([&] {
      UE2Window *window = nullptr;
      ASSERT_EQ(UE2Window_create(app, nullptr, 2, 0, 0, &window), nullptr);
      record.blades.mainWindow = (UE2Control *)window;
    });
    record.application = app;
    record.client = client;
    UE2Application_setUserData(app, &record);
  }
  void TearDown() override {
    run([&] {
      UE2FileViewerApp_destroyChrome(&record);
      UE2Window_destroy((UE2Window *)record.blades.mainWindow);
    });
    ModelTest::TearDown();
  }
  // The top bar built and laid out on a screen of w × h.
  void build(int w = 480, int h = 800) {
    fvtest::screenWidth = w, fvtest::screenHeight = h;
    run([&] {
      ASSERT_EQ(UE2FileViewerApp_buildTopBar(&record), nullptr);
      ASSERT_EQ(positionControls(&record, 1), nullptr);
    });
  }
  int barY() {
    int32_t x = 0, y = 0;
    run([&] { EXPECT_EQ(UE2Panel_getPosition(record.topBarPanel, &x, &y), nullptr); });
    return y;
  }
  void toggle(uint32_t ms) {
    run([&] { EXPECT_EQ(UE2FileViewerApp_toggleTopBar(&record, ms), nullptr); });
  }

  UE2FileViewerApp record = {};
};

TEST_F(Chrome, TheModelGivesTheCaretsThemeNumbers) {
  const struct {
    const char *name;
    int32_t x, y;
  } rows[] = {{"panel.caretOffsetDragDistance", 0, 40}, {"panel.caretPanMargin", 10, 10}, {"panel.no-such-panel", 0, 0}};
  for (const auto &r : rows) {
    int32_t x = -1, y = -1;
    run([&] { EXPECT_EQ(UE2FileViewer_modelPosition(app, r.name, &x, &y), nullptr); });
    EXPECT_EQ(x, r.x) << r.name;
    EXPECT_EQ(y, r.y) << r.name;
  }
}

TEST_F(Chrome, TheLayoutGivesTheDocumentWhatTheBarLeaves) {
  const struct {
    int w, h;
  } screens[] = {{1024, 768}, {768, 1024}, {480, 800}};
  for (const auto &s : screens) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    TearDown();
    SetUp();
    build(s.w, s.h);
    int32_t w = 0, h = 0;
    run([&] { EXPECT_EQ(UE2Panel_getDimensions(record.topBarPanel, &w, &h), nullptr); });
    EXPECT_EQ(w, s.w);
    EXPECT_EQ(h, 56);
    EXPECT_EQ(barY(), 0);
    EXPECT_EQ(record.blades.documentAreaY, 56);
    EXPECT_EQ(record.reservedTopHeight, 56);
    EXPECT_EQ(record.documentAreaWidth, s.w);
    EXPECT_EQ(record.documentAreaHeight, s.h - 56);
    // No blades: the whole area may take the focus.
    EXPECT_EQ(record.focusableWidth, s.w);
    EXPECT_EQ(record.focusableHeight, s.h - 56);
    EXPECT_EQ(record.panHideThreshold, 70u);
    // With the bar hidden a pass leaves it above the screen and the
    // document where the bar's slide leaves it: below the bar's strip
    // without a menu button (a tap there brings the bar back), the whole
    // height with one; the reserved strip goes either way.
    record.topBarShown = 0;
    run([&] { EXPECT_EQ(positionControls(&record, 0), nullptr); });
    EXPECT_EQ(barY(), -56);
    EXPECT_EQ(record.blades.documentAreaY, 56);
    EXPECT_EQ(record.reservedTopHeight, 0);
    EXPECT_EQ(record.documentAreaHeight, s.h - 56);
    record.hasMenuButton = 1;
    run([&] { EXPECT_EQ(positionControls(&record, 0), nullptr); });
    EXPECT_EQ(record.blades.documentAreaY, 0);
    EXPECT_EQ(record.reservedTopHeight, 0);
    EXPECT_EQ(record.documentAreaHeight, s.h);
  }
}

void noSelect(OptionBlade *, int, void *) {}

// A blade showing when the screen turns takes the new width and rests on
// the new bottom edge; the document may take the focus down to it only.
TEST_F(Chrome, AShownBladeFollowsATurnAndTheFocusEndsAboveIt) {
  build(480, 800);
  run([&] {
    ASSERT_EQ(UE2FileViewerApp_initialiseBlades(&record), nullptr);
    ASSERT_EQ(OptionBlade_create(app, "insert", record.blades.mainWindow, nullptr, noSelect, nullptr, nullptr, nullptr,
                                 nullptr, 0, &record, &record.insertionBlade),
              nullptr);
    for (int id = 1; id <= 4; id++) ASSERT_EQ(OptionBlade_addOption(record.insertionBlade, "blade-copy", 0, id, 0), nullptr);
    ASSERT_EQ(OptionBlade_setRowCount(record.insertionBlade, -1), nullptr);
    ASSERT_EQ(Blade_resize(&record.insertionBlade->base, 480, 800), nullptr);
    ASSERT_EQ(BladeManager_showBlade(record.blades.bladeManager, &record.insertionBlade->base), nullptr);
    ASSERT_EQ(positionControls(&record, 1), nullptr);
  });
  Blade *blade = &record.insertionBlade->base;
  ASSERT_GT(blade->height, 0);
  EXPECT_EQ(record.bladeTopEdge, 800 - blade->height);
  EXPECT_EQ(record.focusableHeight, 800 - blade->height - 56);
  fvtest::screenWidth = 800, fvtest::screenHeight = 480;
  run([&] { ASSERT_EQ(positionControls(&record, 1), nullptr); });
  EXPECT_EQ(blade->screenWidth, 800);
  EXPECT_EQ(blade->screenHeight, 480);
  int32_t x = -1, y = -1, w = 0, h = 0;
  run([&] {
    EXPECT_EQ(UE2Control_getPosition((UE2Control *)blade->panel, &x, &y), nullptr);
    EXPECT_EQ(UE2Control_getDimensions((UE2Control *)blade->contentPanel, &w, &h), nullptr);
  });
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 480 - blade->height);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(record.bladeTopEdge, 480 - blade->height);
  EXPECT_EQ(record.documentAreaWidth, 800);
  EXPECT_EQ(record.focusableWidth, 800);
  EXPECT_EQ(record.focusableHeight, 480 - blade->height - 56);
  run([&] {
    UE2FileViewerApp_destroyBlades(&record);
  });
}

void noPopupSelect(OptionPopup *, int, void *) {}

// What the layout pass re-lays besides the bar and the blades, on a screen
// turned from 480 x 800 to 800 x 480: a title lozenge goes at once when the
// bar shows the file name itself; the search blade, the splash, the
// backdrop and the breadcrumb (while no information view is there) take the
// new screen; a scrap being dragged keeps its place under the finger; the
// cut, copy and paste popup stands by the option of the last selection
// blade there is.
TEST_F(Chrome, ThePassReLaysTheOverlaysPopupsAndScreensItHolds) {
  build(480, 800);
  BackgroundPanel *backdrop = nullptr;
  BreadCrumb *crumb = nullptr;
  const char *const texts[] = {"Home"};
  run([&] {
    ASSERT_EQ(UE2FileViewerApp_createLozenges(&record), nullptr);
    UE2FileViewer_showFilename(&record, "file://localhost/docs/paper.pdf", 5000);
    // The splash's picture is not there: its panel is made all the same.
    (void)UE2FileViewerApp_createSplashScreen(&record);
    ASSERT_EQ(BackgroundPanel_create(app, &backdrop), nullptr);
    ASSERT_EQ(BreadCrumb_create(app, 0, 0, 1, texts, nullptr, &crumb), nullptr);
    ASSERT_EQ(UE2FileViewerApp_initialiseBlades(&record), nullptr);
    for (OptionBlade **blade : {&record.spreadsheetSelectionBlade, &record.selectionBlade, &record.searchBlade}) {
      ASSERT_EQ(OptionBlade_create(app, "select", record.blades.mainWindow, nullptr, noSelect, nullptr, nullptr, nullptr,
                                   nullptr, 0, &record, blade),
                nullptr);
      for (int id : {13, 30})
        ASSERT_EQ(OptionBlade_addOption(*blade, "blade-copy", 0, id, 0), nullptr);
      ASSERT_EQ(OptionBlade_setRowCount(*blade, -1), nullptr);
    }
    ASSERT_EQ(OptionPopup_create(app, "option-popup", (UE2Panel *)record.blades.mainWindow, 0, nullptr, noPopupSelect,
                                 nullptr, 0, &record, 0, &record.optionPopup),
              nullptr);
    ASSERT_EQ(UE2Panel_create(app, nullptr, 77, 0, 0, &record.scrapPanel), nullptr);
    ASSERT_EQ(Blade_resize(&record.searchBlade->base, 480, 800), nullptr);
  });
  // A scrap held at (100 + 5, 200 + 6), its panel's corner (10, 20) from
  // the finger.
  LiveScrap scrap = {};
  scrap.app = &record;
  scrap.event = {{100, 200, 5, 6, 10, 20, 0}};
  record.liveScrap = &scrap;
  ASSERT_NE(record.titleLozenge, nullptr);
  ASSERT_NE(record.splashPanel, nullptr);
  record.explorer.explorerBackground = backdrop;
  record.explorer.explorerBreadCrumb = crumb;
  auto visible = [&](UE2Panel *panel) {
    int32_t on = -1;
    run([&] { EXPECT_EQ(UE2Panel_getVisible(panel, &on), nullptr); });
    return on;
  };
  auto size = [&](UE2Control *control) {
    int32_t w = 0, h = 0;
    run([&] { EXPECT_EQ(UE2Control_getDimensions(control, &w, &h), nullptr); });
    return std::to_string(w) + "x" + std::to_string(h);
  };
  EXPECT_EQ(visible(record.titleLozenge->panel), 1);
  record.topBar->showingFilename = 1;
  fvtest::screenWidth = 800, fvtest::screenHeight = 480;
  run([&] { ASSERT_EQ(positionControls(&record, 1), nullptr); });
  EXPECT_EQ(visible(record.titleLozenge->panel), 0);
  EXPECT_EQ(record.searchBlade->base.screenWidth, 800);
  EXPECT_EQ(record.searchBlade->base.screenHeight, 480);
  int32_t sx = 0, sy = 0;
  run([&] { EXPECT_EQ(UE2Panel_getPosition(record.scrapPanel, &sx, &sy), nullptr); });
  EXPECT_EQ(sx, 800 - 206 - 10);
  EXPECT_EQ(sy, 105 - 20);
  EXPECT_EQ(size(record.splashPanel), "800x480");
  EXPECT_EQ(size((UE2Control *)backdrop->panel), "800x480");
  int32_t crumbW = 0, crumbH = 0;
  run([&] { EXPECT_EQ(UE2Panel_getDimensions(crumb->masterPanel, &crumbW, &crumbH), nullptr); });
  EXPECT_EQ(crumbW, 800);
  // The popup where the selection blade's option 13 puts it, the last of
  // the two blades: the spreadsheet's option 30 came first.
  int32_t px = 0, py = 0, qx = 0, qy = 0;
  run([&] {
    EXPECT_EQ(BasePopup_getPosition(&record.optionPopup->container.base, &px, &py), nullptr);
    UE2Control *option = nullptr;
    ASSERT_EQ(OptionBlade_getOptionControl(record.selectionBlade, 13, &option), nullptr);
    ASSERT_EQ(OptionPopup_positionByControl(record.optionPopup, option), nullptr);
    EXPECT_EQ(BasePopup_getPosition(&record.optionPopup->container.base, &qx, &qy), nullptr);
  });
  EXPECT_EQ(px, qx);
  EXPECT_EQ(py, qy);
  record.liveScrap = nullptr;
  run([&] {
    OptionPopup_destroy(record.optionPopup);
    record.optionPopup = nullptr;
    OptionBlade_destroy(record.searchBlade);
    record.searchBlade = nullptr;
    UE2Panel_destroy(record.scrapPanel);
    record.scrapPanel = nullptr;
    UE2FileViewerApp_destroyBlades(&record);
    BreadCrumb_destroy(crumb);
    BackgroundPanel_destroy(backdrop);
    UE2FileViewerApp_destroySplashScreen(&record);
    UE2FileViewerApp_destroyLozenges(&record);
  });
  record.explorer.explorerBackground = nullptr;
  record.explorer.explorerBreadCrumb = nullptr;
}

// The bar takes no taps while a document closes, and the next document
// opened has it back.
TEST_F(Chrome, TheBarIsDisabledWhileClosingAndEnabledByTheNextOpen) {
  build(480, 800);
  auto enabled = [&] {
    int32_t on = -1;
    run([&] { EXPECT_EQ(UE2Control_getEnabled((UE2Control *)record.topBar->mainPanel, &on), nullptr); });
    return on;
  };
  EXPECT_EQ(enabled(), 1);
  record.closeAction = 2;
  run([&] { UE2Error_destroy(closeDocumentHandler(&record)); });
  EXPECT_EQ(enabled(), 0);
  run([&] { UE2FileViewerApp_openDocument(&record, "file:///next.txt", 0, nullptr); });
  EXPECT_EQ(enabled(), 1);
  // A save before closing that fails hands over to the save-as chooser:
  // the document stays open meanwhile, with its bar.
  record.closeAction = 2;
  run([&] { UE2Error_destroy(closeDocumentHandler(&record)); });
  EXPECT_EQ(enabled(), 0);
  record.documentPath = (char *)Pal_Mem_malloc(20);
  strcpy(record.documentPath, "file:///locked.txt");
  record.saveAsChooser = [](UE2FileViewerApp *, const char *, void (*)(const char *, const char *, void *),
                            void *) -> UE2Error * { return nullptr; };
  run([&] { UE2FileViewerApp_saveThenCloseResult((uintptr_t)app, 0, 3, &record); });
  record.saveAsChooser = nullptr;
  EXPECT_EQ(enabled(), 1);
  EXPECT_EQ(record.closeAction, 0);
  Pal_Mem_free(record.documentPath);
  record.documentPath = nullptr;
}

TEST_F(Chrome, ASlideTakesItsTimeAndASecondToggleWhileMovingDoesNothing) {
  build();
  toggle(300);
  EXPECT_EQ(record.topBarShown, 0);
  EXPECT_EQ(record.reservedTopHeight, 0);
  EXPECT_EQ(record.blades.documentAreaY, 56); // no menu button: the document keeps its top
  after(150);
  EXPECT_GT(barY(), -56);
  EXPECT_LT(barY(), 0);
  toggle(300); // ignored while moving
  EXPECT_EQ(record.topBarShown, 0);
  after(160);
  EXPECT_EQ(barY(), -56);
  EXPECT_EQ(record.topBarAnimation, nullptr);
  // Back in, then out with a menu button: the document takes the strip.
  toggle(300);
  after(310);
  EXPECT_EQ(barY(), 0);
  EXPECT_EQ(record.blades.documentAreaY, 56);
  record.hasMenuButton = 1;
  toggle(0);
  after(10);
  EXPECT_EQ(barY(), -56);
  EXPECT_EQ(record.blades.documentAreaY, 0);
  EXPECT_EQ(record.documentAreaHeight, 800);
}

TEST_F(Chrome, TurningBackMidwayTakesTheTimeOfTheWayLeft) {
  build();
  toggle(0);
  after(10);
  ASSERT_EQ(barY(), -56);
  toggle(300);
  after(150);
  int y = barY();
  ASSERT_GT(y, -56);
  // Out again from where it is: the way left over the full travel's speed
  // (56 pixels in 300 ms are 186 pixels a second).
  run([&] { EXPECT_EQ(animateTopBar(&record, 0, 300), nullptr); });
  const int ms = (y + 56) * 1000 / 186;
  EXPECT_LT(ms, 330);
  after(ms - 30);
  EXPECT_GT(barY(), -56);
  after(40);
  EXPECT_EQ(barY(), -56);
}

TEST_F(Chrome, TheBarHidesItselfAfterTheLoadUnlessCancelled) {
  build();
  record.topBarAutoHide = 1;
  run([&] { UE2FileViewerApp_startTopbarAutohide(&record); });
  after(2490);
  EXPECT_EQ(record.topBarShown, 1);
  after(20);
  EXPECT_EQ(record.topBarShown, 0);
  after(300);
  EXPECT_EQ(barY(), -56);

  // Cancelled (an option of the bar was picked): it stays.
  toggle(0);
  after(10);
  record.topBarAutoHide = 1;
  run([&] { UE2FileViewerApp_startTopbarAutohide(&record); });
  after(1000);
  run([&] { topBarSelectCallback(nullptr, 3, nullptr, &record); });
  EXPECT_EQ(record.autoHideDelay, nullptr);
  after(3000);
  EXPECT_EQ(record.topBarShown, 1);
  // A delay that reports it was stopped never toggles.
  record.topBarAutoHide = 1;
  run([&] {
    UE2FileViewerApp_startTopbarAutohide(&record);
    animationDelayTopbarCallback(0, 0, 3, &record);
  });
  EXPECT_EQ(record.autoHideDelay, nullptr);
  EXPECT_EQ(record.topBarShown, 1);
  EXPECT_EQ(record.topBarAnimation, nullptr);
}

TEST_F(Chrome, ATapOnTheTopStripBringsTheHiddenBarBack) {
  build();
  const struct {
    bool shown;
    int y, handled;
  } taps[] = {{false, 0, 1}, {false, 55, 1}, {false, 56, 0}, {false, -1, 0}, {true, 10, 0}};
  for (const auto &t : taps) {
    SCOPED_TRACE(std::to_string(t.y) + (t.shown ? " shown" : " hidden"));
    if ((record.topBarShown != 0) != t.shown) {
      toggle(0);
      after(10);
    }
    int handled = -1;
    run([&] { handled = topbarAreaFvClicked(app, 100, t.y, &record); });
    EXPECT_EQ(handled, t.handled);
    EXPECT_EQ(record.topBarShown, t.shown || t.handled ? 1 : 0);
    after(310);
  }
}

// The sheet tabs follow the pages reported: a report that changes them
// lays the chrome out again, one that leaves them as they were (a sheet's
// further pages found while it loads, a move within it) moves no control,
// as a hidden bar that a pass would take off the screen shows. (Without
// the engine each page is a tab.)
TEST_F(Chrome, APageReportThatLeavesTheTabsAsTheyWereMovesNoControl) {
  build();
  record.blades.fileType = ViewerFile_Sheet;
  run([&] {
    ASSERT_EQ(UE2FileViewerApp_buildPagesDragPanel(&record), nullptr);
    UE2FileViewerApp_dragPanelsOnPageChange(&record, 1, 1);
  });
  EXPECT_EQ(barY(), 0);
  record.topBarShown = 0;
  run([&] { UE2FileViewerApp_dragPanelsOnPageChange(&record, 1, 1); });
  EXPECT_EQ(barY(), 0) << "the same tabs laid the chrome out again";
  // A report of no pages takes the tabs away: the chrome is laid out again.
  run([&] { UE2FileViewerApp_dragPanelsOnPageChange(&record, 1, 0); });
  EXPECT_LT(barY(), 0);
}

} // namespace chrome
