// The slideshow: what a page's transition declaration gives, the animation
// each move runs (made on the real animation engine and read back), and on
// real controls over the viewer's own UI model the show's taps, gestures
// and end screen; and which documents are the application's own.
#include <gtest/gtest.h>

#include <string>

#include "app/fileviewer/chrome/fileviewer_help.h"
#include "app/fileviewer/document/fileviewer_slideshow.h"
#include "app/fileviewer/fileviewer_app.h"
#include "app/fileviewer/tests/fileviewer_screen_fixture.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/animation/ue2_flux_animation.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace slideshow {

TEST(SlideshowTransitions, DeclarationsGiveTypeDurationAndDirection) {
  const struct {
    const char *declaration;
    int type, duration, direction;
  } cases[] = {
      {nullptr, 1, 500, 0},
      {"", 1, 500, 0},
      // The engine's own form of a slide's transition.
      {"type:cut; direction:any; speed:fast;", 23, 500, 0},
      {"type:CUT; speed:FASTEST", 23, 75, 0},
      {"type:blinds; direction:horz; speed:slow;", 2, 1000, 0x2001},
      {"type:checker; direction:vert", 10, 500, 0x2000},
      {"type:cover; direction:lu; speed:fastest", 3, 75, 0x4007},
      {"type:cover", 3, 500, 0x4000},
      {"type:wipe; direction:d; speed:veryslow", 5, 5000, 0x3002},
      {"type:pull; direction:rd", 9, 500, 0x3006},
      {"type:strips", 7, 500, 0x3011},
      {"type:push; direction:ru; speed:medium", 8, 750, 0x5003},
      {"type:push; direction:ld", 8, 500, 0x5001},
      {"type:circle; direction:l", 17, 500, 0x3004},
      {"type:wedge", 22, 500, 0x301A},
      {"type:zoom; speed:veryfast", 14, 300, 0},
      {"type:sparkle; speed:slow", 1, 1000, 0},
      {"speed:fast", 1, 500, 0},
  };
  for (const auto &c : cases) {
    int type = -1, duration = -1, direction = -1;
    UE2FileViewerSlideshow_readTransition(c.declaration, &type, &duration, &direction);
    const char *name = c.declaration != nullptr ? c.declaration : "(null)";
    EXPECT_EQ(type, c.type) << name;
    EXPECT_EQ(duration, c.duration) << name;
    EXPECT_EQ(direction, c.direction) << name;
  }
}

TEST(SlideshowDocuments, HelpGuidesAndTemplatesAreTheApplicationsOwn) {
  UE2FileViewerApp app = {};
  char help[] = "/res/help.mcf/help.pdf", start[] = "/res/help.mcf/getting-started.pptx";
  char presenter[] = "/res/help.mcf/presenter-ui.pptx", print[] = "/res/help.mcf/print-room-ui.pdf";
  app.helpDocumentPath = help, app.gettingStartedPath = start;
  app.presenterGuidePath = presenter, app.printRoomGuidePath = print;
  const struct {
    const char *path;
    int dashboard, help, system;
  } cases[] = {
      {"/res/help.mcf/help.pdf", 0, 1, 1},
      {"file://localhost/res/help.mcf/help.pdf", 0, 1, 1},
      // The help path followed by more is another document.
      {"/res/help.mcf/help.pdf.bak", 0, 0, 0},
      {"/res/help.mcf/help.pdf/res/help.mcf/help.pdf", 0, 0, 0},
      {"/home/help.pdf", 0, 0, 0},
      {"file://localhost/res/templates.mcf/letter.docx", 0, 0, 1},
      {"/res/help.mcf/presenter-ui.pptx", 0, 0, 0},
      {"/res/help.mcf/presenter-ui.pptx", 1, 0, 1},
      {"file://localhost/res/help.mcf/print-room-ui.pdf", 1, 0, 1},
      {nullptr, 1, 0, 0},
  };
  for (const auto &c : cases) {
    app.explorer.explorerDashboard = c.dashboard;
    const char *name = c.path != nullptr ? c.path : "(null)";
    EXPECT_EQ(isHelpDoc(&app, c.path), c.help) << name;
    EXPECT_EQ(UE2FileViewerApp_isSystemDocument(&app, c.path), c.system) << name;
  }
  EXPECT_EQ(UE2FileViewerApp_isSystemDocument(nullptr, help), 0);
  app.helpDocumentPath = nullptr;
  EXPECT_EQ(isHelpDoc(&app, help), 0);
}

class Slideshow : public fvtest::ModelTest {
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
    record.blades.screenWidth = 480, record.blades.screenHeight = 800;
    UE2Application_setUserData(app, &record);
  }
  void TearDown() override {
    run([&] {
      UE2Error *e = UE2FileViewerSlideshow_destroy(&record, &record.slideshow, 1);
      if (e != nullptr) UE2Error_destroy(e);
      UE2Window_destroy((UE2Window *)record.blades.mainWindow);
    });
    ModelTest::TearDown();
  }
  static std::string text(UE2Error *e) {
    if (e == nullptr) return "";
    char *t = nullptr;
    UE2Error_getError(e, &t);
    std::string s = t != nullptr ? t : "error";
    UE2Mem_free(t);
    UE2Error_destroy(e);
    return s;
  }
  int labelAlpha() {
    uint8_t alpha = 0;
    run([&] { EXPECT_EQ(UE2Label_getAlpha(record.slideshow->endLabel, &alpha), nullptr); });
    return alpha;
  }
  void mouse(uintptr_t kind) {
    run([&] { onMouseCb(0, 0, kind, 0, &record); });
  }
  void gesture(uintptr_t id) {
    run([&] { onGestureCb(0, 0, id, 0, &record); });
  }

  UE2FileViewerApp record = {};
};

// Each move's animation as the engine holds it: its kind's type word (the
// flip and wipe codes, the dissolve's 1) and its duration; every one waits
// for its first frame, however slow the new page is to draw.
TEST_F(Slideshow, EachMoveRunsItsTypesAnimationAndBackwardMovesFlip) {
  const struct {
    int type, duration, direction, backward;
    int word, ms, hidesPage;
  } cases[] = {
      {23, 500, 0, 0, UE2FluxAnimation_Dissolve, 75, 0},   // "cut"
      {1, 1000, 0x4008, 0, UE2FluxAnimation_Dissolve, 500, 0}, // none declared
      {6, 750, 0, 0, UE2FluxAnimation_Dissolve, 750, 0},   // "dissolve" keeps its speed
      {13, 300, 0, 0, UE2FluxAnimation_Dissolve, 300, 0},  // "fade"
      {14, 750, 0x4008, 0, 0x1008, 750, 0},               // "zoom" flips forwards
      {2, 1000, 0x2001, 0, 0x2001, 1000, 1},               // blinds
      {3, 500, 0x4007, 0, 0x4007, 500, 1},                 // cover
      {9, 500, 0x3006, 0, 0x3006, 500, 1},                 // pull wipes
      {15, 500, 0, 0, 0x3010, 500, 0},                     // plus
      {8, 750, 0x5002, 0, 0x5002, 750, 0},                 // push displaces
      {2, 1000, 0x2001, 1, 0x1009, 1000, 0},               // backwards: always the flip
      {23, 500, 0, 1, 0x1009, 500, 0},
      {14, 750, 0x4008, 1, 0x1009, 750, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.type * 10 + c.backward);
    run([&] {
      UE2Animation *a = nullptr;
      int hide = -1;
      ASSERT_EQ(text(UE2FileViewerSlideshow_makeTransition(&record, c.type, c.duration, c.direction, c.backward, &a,
                                                           &hide)),
                "");
      int32_t form = -1, curve = -1, word = -1, ms = -1, waits = -1;
      EXPECT_EQ(UE2FluxAnimation_getType(a, &form, &curve, &word), nullptr);
      EXPECT_EQ(UE2FluxAnimation_getDuration(a, &ms), nullptr);
      EXPECT_EQ(UE2FluxAnimation_getWaitForFirstFrame(a, &waits), nullptr);
      EXPECT_EQ(waits, 1);
      EXPECT_EQ(word, c.word);
      EXPECT_EQ(ms, c.ms);
      EXPECT_EQ(hide, c.hidesPage);
      if (c.type == 8) EXPECT_EQ((form << 8) | curve, (1 << 8) | 24);
      UE2Animation_destroy(a);
    });
  }
}

// A document without pages yet: the show stands over the window with its
// end label hidden; a tap shows the end screen, the next tap ends the show.
TEST_F(Slideshow, TapsReachTheEndScreenAndThenEndTheShow) {
  run([&] { ASSERT_EQ(text(UE2FileViewerSlideshow_create(&record, &record.slideshow)), ""); });
  ASSERT_NE(record.slideshow, nullptr);
  EXPECT_EQ(record.slideshow->shownPage, -1);
  EXPECT_EQ(record.slideshow->pageControl, nullptr);
  EXPECT_EQ(labelAlpha(), 0);
  // A second start leaves the running show alone.
  UE2FileViewerSlideshow *first = record.slideshow;
  run([&] { EXPECT_EQ(text(UE2FileViewerApp_startSlideshow(&record)), ""); });
  EXPECT_EQ(record.slideshow, first);

  // A release without its press is no tap; a swipe between them disarms it.
  mouse(8);
  EXPECT_EQ(record.slideshow->shownPage, -1);
  mouse(4);
  gesture(7);
  mouse(8);
  EXPECT_EQ(record.slideshow->shownPage, -1);

  // While a transition is pending, moves wait.
  record.slideshow->transitionPending = 1;
  gesture(2);
  EXPECT_EQ(record.slideshow->shownPage, -1);
  record.slideshow->transitionPending = 0;

  mouse(4);
  mouse(8);
  ASSERT_NE(record.slideshow, nullptr);
  EXPECT_EQ(record.slideshow->shownPage, 0); // the page count: the end screen
  EXPECT_EQ(labelAlpha(), 255);
  // Previous from the end screen with no page to go back to stays.
  gesture(3);
  ASSERT_NE(record.slideshow, nullptr);
  EXPECT_EQ(record.slideshow->shownPage, 0);

  mouse(4);
  mouse(8);
  EXPECT_EQ(record.slideshow, nullptr);
  // The window holds nothing of the show any more.
  int32_t count = -1;
  run([&] { EXPECT_EQ(UE2Panel_getControlCount((UE2Panel *)record.blades.mainWindow, &count), nullptr); });
  EXPECT_EQ(count, 0);
}

TEST_F(Slideshow, ASwipeOnTheEndScreenEndsAndALongPressEndsAtOnce) {
  run([&] { ASSERT_EQ(text(UE2FileViewerApp_startSlideshow(&record)), ""); });
  gesture(2);
  ASSERT_NE(record.slideshow, nullptr);
  EXPECT_EQ(labelAlpha(), 255);
  gesture(2);
  EXPECT_EQ(record.slideshow, nullptr);

  run([&] { ASSERT_EQ(text(UE2FileViewerApp_startSlideshow(&record)), ""); });
  ASSERT_NE(record.slideshow, nullptr);
  mouse(32);
  EXPECT_EQ(record.slideshow, nullptr);
}

TEST_F(Slideshow, WithoutAnotherPageThereIsNoTransition) {
  run([&] { ASSERT_EQ(text(UE2FileViewerApp_startSlideshow(&record)), ""); });
  for (int target : {UE2FileViewerSlideshow_Next, UE2FileViewerSlideshow_Previous}) {
    int type = -1, duration = -1, direction = -1;
    run([&] {
      EXPECT_EQ(text(getTransitionToNextPage(&record, record.slideshow, &type, &duration, &direction, target)), "");
    });
    EXPECT_EQ(type, 0) << target;
    EXPECT_EQ(duration, 500) << target;
    EXPECT_EQ(direction, 0) << target;
  }
  run([&] {
    EXPECT_EQ(text(UE2FileViewerSlideshow_create(nullptr, nullptr)), "UE2FileViewerSlideshow_create invalid params");
    EXPECT_EQ(text(UE2FileViewerSlideshow_updateNumberOfPages(nullptr)), "");
  });
}

} // namespace slideshow

namespace dashboard {

TEST(DashboardRoad, TheFoldersTileOpensTheLastFolderUnlessTemplatesOrRecentWereShown) {
  const struct {
    const char *shown, *opens;
  } cases[] = {
      {nullptr, "file://home/"},
      {"file://templates", "file://home/"},
      {"FILE://Templates", "file://home/"},
      {"file://recentdocs", "file://home/"},
      {"file://home/letters/", "file://last/"},
      {"file://templates/letters", "file://last/"},
  };
  for (const auto &c : cases)
    EXPECT_STREQ(UE2FileViewerApp_dashboardFolder(c.shown), c.opens) << (c.shown != nullptr ? c.shown : "(none)");
}

TEST(DashboardRoad, ClosingReturnsToTheDashboardForItsGuidesHelpFromItAndTheBreadcrumb) {
  char guide[] = "/res/help.mcf/getting-started.pptx", letter[] = "/home/letter.docx";
  const struct {
    int dashboard, asked, help;
    char *path;
    int returns;
  } cases[] = {
      {1, 0, 0, letter, 0}, {1, 1, 0, letter, 1}, {1, 0, 1, letter, 1},
      {1, 0, 0, guide, 1},  {0, 1, 1, guide, 0},  {1, 0, 0, nullptr, 0},
  };
  for (const auto &c : cases) {
    UE2FileViewerApp app = {};
    app.gettingStartedPath = guide;
    app.explorer.explorerDashboard = c.dashboard, app.returnToDashboard = c.asked, app.helpFromDashboard = c.help;
    app.documentPath = c.path;
    EXPECT_EQ(UE2FileViewerApp_returnsToDashboard(&app), c.returns)
        << c.dashboard << c.asked << c.help << (c.path != nullptr ? c.path : "");
  }
}

TEST(DashboardRoad, TheBreadcrumbsHomeEndWaitsForTheExplorersAnimation) {
  UE2FileViewerApp app = {};
  // Stand-ins that must not be touched while the explorer moves.
  app.explorer.explorerAnimation = (UE2Animation *)&app;
  app.explorer.explorerInfoView = (DocumentInfoView *)&app;
  UE2FileViewerApp_breadCrumbClicked(nullptr, -1, nullptr, &app);
  EXPECT_EQ(app.returnToDashboard, 0);
  ASSERT_NE(app.explorer.explorerFolderUrl, nullptr);
  EXPECT_STREQ(app.explorer.explorerFolderUrl, "file://home/");
  Pal_Mem_free(app.explorer.explorerFolderUrl);
}

} // namespace dashboard
