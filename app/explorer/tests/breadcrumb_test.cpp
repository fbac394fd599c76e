// The breadcrumb bar over the viewer's UI model: its checks, the crumbs a
// location gives, the moves between locations (added, shrunk away or
// rebuilt), taps on the crumbs and buttons, the strip's drag, the crumbs'
// widths and titles, the show and hide, and the sort choice it passes to
// the explorer.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "app/explorer/explorer/visual_explorer.h"
#include "app/explorer/screen/breadcrumb.h"
#include "app/explorer/screen/sort_by.h"
#include "app/explorer/tests/breadcrumb_fixture.h"
#include "ui/ue2/text/ue2_font.h"

namespace breadcrumbtest {

using crumbtest::textOf;

struct Click {
  int32_t index;
  std::string url;
};

class BreadCrumbTest : public crumbtest::CrumbTest {
protected:
  void TearDown() override {
    run([&] { BreadCrumb_destroy(bar); });
    free(explorer);
    CrumbTest::TearDown();
  }
  static void clicked(BreadCrumb *, int32_t index, const char *url, void *data) {
    ((std::vector<Click> *)data)->push_back({index, url != nullptr ? url : "(null)"});
  }
  void make(int32_t type, const char *url = nullptr, uint32_t levels = 0, const char *const *texts = nullptr) {
    run([&] {
      ASSERT_EQ(textOf(BreadCrumb_create(app, type, 0, levels, texts, url, &bar)), "");
      ASSERT_EQ(textOf(BreadCrumb_setClickHandler(bar, clicked, &clicks)), "");
    });
    ASSERT_NE(bar, nullptr);
  }
  void setPath(const char *url, const char *document = nullptr) {
    run([&] { EXPECT_EQ(textOf(BreadCrumb_setPath(bar, 2, url, document)), ""); });
  }
  // The texts of crumbs 1..n.
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (uint32_t i = 1; i <= bar->levels; i++) out.push_back(text(bar->crumbs[i]));
    return out;
  }
  // 1 when the crumb has the bold face of the "current" and final styles.
  int bold(UE2TextField *crumb) {
    int32_t weight = 0;
    run([&] {
      UE2Font *font = nullptr;
      ASSERT_EQ(UE2TextField_getFont(crumb, &font), nullptr);
      EXPECT_EQ(UE2Font_getWeight(font, &weight), nullptr);
      UE2Font_destroy(font);
    });
    return weight == 6;
  }
  // A bare visual explorer behind the screen's calls.
  VisualExplorer *withExplorer() {
    explorer = (VisualExplorer *)calloc(1, sizeof *explorer);
    explorer->application = app;
    explorer->client = UE2Application_getClientContext(app);
    record.explorer.visualExplorer = explorer;
    return explorer;
  }

  BreadCrumb *bar = nullptr;
  VisualExplorer *explorer = nullptr;
  std::vector<Click> clicks;
};

using V = std::vector<std::string>;

TEST_F(BreadCrumbTest, RefusesWhatIsMissing) {
  BreadCrumb *none = (BreadCrumb *)&clicks;
  int32_t a = 0, b = 0;
  UE2Control *c = nullptr;
  run([&] {
    EXPECT_EQ(textOf(BreadCrumb_create(nullptr, 0, 0, 0, nullptr, nullptr, &none)), "BreadCrumb_create invalid params");
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(textOf(BreadCrumb_create(app, 0, 0, 0, nullptr, nullptr, nullptr)), "BreadCrumb_create invalid params");
    EXPECT_EQ(textOf(BreadCrumb_create(app, 0, 2, 0, nullptr, nullptr, &none)), "BreadCrumb_create invalid params");
    EXPECT_EQ(textOf(BreadCrumb_create(app, 5, 0, 0, nullptr, nullptr, &none)), "BreadCrumb_create invalid type");
    EXPECT_EQ(textOf(BreadCrumb_create(app, -1, 0, 0, nullptr, nullptr, &none)), "BreadCrumb_create invalid type");
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(textOf(BreadCrumb_setPath(nullptr, 0, "file://a/", nullptr)), "BreadCrumb_setPath invalid params");
    EXPECT_EQ(textOf(BreadCrumb_setPosition(nullptr, 0, 0)), "BreadCrumb_setPosition invalid params");
    EXPECT_EQ(textOf(BreadCrumb_getPosition(nullptr, &a, &b)), "BreadCrumb_getPosition invalid params");
    EXPECT_EQ(textOf(BreadCrumb_getDimensions(nullptr, &a, &b)), "BreadCrumb_getDimensions invalid params");
    EXPECT_EQ(textOf(BreadCrumb_getControl(nullptr, &c)), "BreadCrumb_getControl invalid params");
    EXPECT_EQ(textOf(BreadCrumb_animate(nullptr, 1)), "BreadCrumb_animate invalid params");
    EXPECT_EQ(textOf(BreadCrumb_resize(nullptr, 1, 1)), "BreadCrumb_resize invalid params");
    EXPECT_EQ(textOf(BreadCrumb_setType(nullptr, 1)), "BreadCrumb_setType invalid params");
    BreadCrumb_destroy(nullptr);
  });
  make(BreadCrumb_TopLevel);
  run([&] {
    EXPECT_EQ(textOf(BreadCrumb_setClickHandler(bar, nullptr, &clicks)), "BreadCrumb_setClickHandler invalid params");
    EXPECT_EQ(textOf(BreadCrumb_setPath(bar, 0, nullptr, nullptr)), "BreadCrumb_setPath invalid params");
    EXPECT_EQ(textOf(BreadCrumb_getControl(bar, nullptr)), "BreadCrumb_getControl invalid params");
    // A bad direction is refused, but the bar is made visible first.
    EXPECT_EQ(textOf(BreadCrumb_setVisible(bar, 0)), "");
    EXPECT_EQ(textOf(BreadCrumb_animate(bar, 3)), "BreadCrumb_animate invalid params");
  });
  EXPECT_EQ(visible(bar->masterPanel), 1);
}

TEST_F(BreadCrumbTest, ALocationWithoutLevelsHasNoCrumbsButTheDriveIconShows) {
  const struct {
    int32_t type;
    const char *url;
  } cases[] = {{BreadCrumb_TopLevel, "file://localhost/a/b"}, {BreadCrumb_Folder, nullptr}, {BreadCrumb_Document, nullptr}};
  for (const auto &c : cases) {
    make(c.type, c.url);
    EXPECT_EQ(bar->levels, 0u) << c.type;
    EXPECT_EQ(bar->crumbs, nullptr) << c.type;
    EXPECT_EQ(visible(bar->driveIcon), 1);
    run([&] { BreadCrumb_destroy(bar); });
    bar = nullptr;
  }
}

TEST_F(BreadCrumbTest, CrumbsFollowTheLocationAndTheCallersTexts) {
  make(BreadCrumb_Folder, "file://localhost/docs/reports/2024");
  EXPECT_EQ(texts(), (V{"docs", "reports", "2024"}));
  EXPECT_EQ(bold(bar->crumbs[3]), 1);
  EXPECT_EQ(bold(bar->crumbs[2]), 0);
  EXPECT_EQ(bold(bar->crumbs[0]), 0); // the drive crumb is "previous"
  ASSERT_NE(bar->crumbs[0], nullptr);
  // Crumbs follow each other, each overlapping the one before.
  EXPECT_EQ(x(bar->crumbs[2]), x(bar->crumbs[1]) + width(bar->crumbs[1]) - bar->overlap);
  run([&] { BreadCrumb_destroy(bar); });
  bar = nullptr;

  static const char *const given[] = {"One", "Two"};
  make(BreadCrumb_Texts, nullptr, 2, given);
  EXPECT_EQ(texts(), (V{"One", "Two"}));
}

TEST_F(BreadCrumbTest, MovesAddShrinkOrRebuildCrumbs) {
  make(BreadCrumb_Folder, "file://localhost/P/Q/R");
  UE2TextField *p = bar->crumbs[1], *q = bar->crumbs[2], *r = bar->crumbs[3];
  after(300);

  // Into a child: one crumb slides out from under R, which turns "previous".
  setPath("file://localhost/P/Q/R/S");
  EXPECT_EQ(texts(), (V{"P", "Q", "R", "S"}));
  EXPECT_EQ(bar->crumbs[3], r);
  EXPECT_NE(bar->lastCrumbSlide, nullptr);
  EXPECT_EQ(x(bar->crumbs[4]), x(r)); // starts under R
  EXPECT_EQ(bold(r), 0);
  EXPECT_EQ(bold(bar->crumbs[4]), 1);
  after(300);
  EXPECT_EQ(bar->lastCrumbSlide, nullptr);
  EXPECT_EQ(x(bar->crumbs[4]), x(r) + width(r) - bar->overlap);

  // Up to P: Q, R and S shrink away and P becomes current.
  setPath("file://localhost/P");
  EXPECT_NE(bar->shrink, nullptr);
  EXPECT_EQ(bar->pendingShrink, 1);
  after(300);
  EXPECT_EQ(bar->shrink, nullptr);
  EXPECT_EQ(bar->pendingShrink, -1);
  EXPECT_EQ(bar->levels, 1u);
  EXPECT_EQ(bar->crumbs[1], p);
  EXPECT_EQ(bold(p), 1);
  (void)q;

  // Elsewhere: the crumbs are built anew.
  setPath("file://localhost/X/Y");
  EXPECT_EQ(texts(), (V{"X", "Y"}));
  EXPECT_EQ(bar->shrink, nullptr);
}

TEST_F(BreadCrumbTest, ASiblingWhoseNameStartsTheSameIsNotAChild) {
  make(BreadCrumb_Folder, "file://localhost/a/b");
  setPath("file://localhost/a/bc");
  EXPECT_EQ(bar->shrink, nullptr); // rebuilt, not shrunk to "b"
  after(300);
  EXPECT_EQ(texts(), (V{"a", "bc"}));
  setPath("file://localhost/a/bc/d");
  EXPECT_EQ(texts(), (V{"a", "bc", "d"}));
}

TEST_F(BreadCrumbTest, HomeIsTheTopLevelAndTheSameLocationChangesNothing) {
  make(BreadCrumb_Folder, "file://localhost/a/b");
  UE2TextField *first = bar->crumbs[1];
  for (const char *same : {"file://localhost/a/b/", "a/b", "file://localhost/a/b"}) {
    setPath(same);
    EXPECT_EQ(bar->crumbs[1], first) << same;
    EXPECT_EQ(bar->levels, 2u) << same;
    EXPECT_EQ(bar->shrink, nullptr) << same;
  }
  setPath("file://home/");
  EXPECT_EQ(bar->levels, 0u);
  EXPECT_EQ(bar->crumbs, nullptr);
  EXPECT_EQ(bar->url, nullptr);
  EXPECT_EQ(bar->type, BreadCrumb_TopLevel);
  setPath("file://localhost/a/b", "b.doc");
  EXPECT_EQ(bar->type, BreadCrumb_Document);
  EXPECT_EQ(texts(), (V{"a", "b", "b.doc"}));
}

TEST_F(BreadCrumbTest, RecentDocumentsHideTheCrumbsAndTheSortBy) {
  record.explorer.explorerDashboard = 1;
  make(BreadCrumb_Folder, "file://localhost/a");
  ASSERT_NE(bar->sortBy, nullptr);
  setPath("file://localhost/b");
  after(400);
  EXPECT_EQ(bar->sortBy->state, SortBy_Shrunk); // not a tablet
  EXPECT_EQ(visible(bar->clipPanel), 1);
  setPath("file://recentdocs/");
  after(400);
  EXPECT_EQ(visible(bar->clipPanel), 0);
  EXPECT_EQ(bar->sortBy->state, SortBy_Hidden);
  setPath("file://localhost/c");
  EXPECT_EQ(visible(bar->clipPanel), 1);
}

TEST_F(BreadCrumbTest, TapsReportTheLevelAndItsLocation) {
  make(BreadCrumb_Folder, "file://localhost/a/b/c");
  after(300);
  mouse(bar->crumbs[3], 1); // the current folder
  EXPECT_TRUE(clicks.empty());
  mouse(bar->crumbs[1], 1);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].index, 1);
  EXPECT_EQ(clicks[0].url, "file://localhost/a/");
  // While the shrink runs every tap is ignored.
  ASSERT_NE(bar->shrink, nullptr);
  mouse(bar->homeButton, 1);
  mouse(bar->crumbs[0], 1);
  EXPECT_EQ(clicks.size(), 1u);
  after(300);
  EXPECT_EQ(bar->levels, 1u);
  EXPECT_EQ(texts(), V{"a"});

  mouse(bar->crumbs[0], 1);
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_EQ(clicks[1].index, 0);
  EXPECT_EQ(clicks[1].url, "file://home/");
  EXPECT_EQ(bar->levels, 0u);
  mouse(bar->homeButton, 1);
  ASSERT_EQ(clicks.size(), 3u);
  EXPECT_EQ(clicks[2].index, -1);
  EXPECT_EQ(clicks[2].url, "file://home/");
}

// The information view gives the document's own location with its name:
// the name is the last crumb once, from a folder's crumbs or from none, and
// a tap on its folder's crumb reports that folder.
TEST_F(BreadCrumbTest, ADocumentsOwnLocationShowsItsNameOnce) {
  for (const char *before : {"file://localhost/a/b", (const char *)nullptr}) {
    SCOPED_TRACE(before != nullptr ? before : "no crumbs");
    clicks.clear();
    make(BreadCrumb_Folder, before);
    after(300);
    setPath("file://localhost/a/b/c.doc", "c.doc");
    EXPECT_EQ(texts(), (V{"a", "b", "c.doc"}));
    after(300);
    mouse(bar->crumbs[2], 1);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].url, "file://localhost/a/b/");
    run([&] { BreadCrumb_destroy(bar); });
    bar = nullptr;
  }
}

TEST_F(BreadCrumbTest, ASecondTapMeasuresFromWhereTheFirstLeftTheBar) {
  make(BreadCrumb_Folder, "file://localhost/a/b/c/d");
  after(300);
  mouse(bar->crumbs[2], 1);
  after(300);
  // The explorer has not yet told the bar where it went.
  ASSERT_EQ(bar->levels, 2u);
  mouse(bar->crumbs[1], 1);
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_EQ(clicks[0].url, "file://localhost/a/b/");
  EXPECT_EQ(clicks[1].url, "file://localhost/a/");
  after(300);
  // Its report of the folder the tap chose changes nothing more.
  UE2TextField *first = bar->crumbs[1];
  setPath("file://localhost/a");
  EXPECT_EQ(bar->crumbs[1], first);
  EXPECT_EQ(bar->shrink, nullptr);
}

TEST_F(BreadCrumbTest, TheStripDragsOnlyWithinItsRange) {
  make(BreadCrumb_Folder,
       "file://localhost/first folder/second folder/third folder/fourth folder/fifth folder/sixth folder");
  after(300);
  ASSERT_LT(bar->stripMinimumX, 0);
  EXPECT_EQ(x(bar->strip), bar->stripMinimumX); // its end shows
  UE2TextField *c = bar->crumbs[2];
  const struct {
    int32_t dx, expected;
  } moves[] = {{40, bar->stripMinimumX + 40}, {10000, 0}, {-30, -30}, {-10000, bar->stripMinimumX}};
  for (const auto &m : moves) {
    mouse(c, 64, 0, 0);
    mouse(c, 128, m.dx, 0);
    EXPECT_EQ(x(bar->strip), m.expected) << m.dx;
  }
  // A strip that fits cannot move.
  setPath("file://localhost/x");
  after(300);
  EXPECT_EQ(bar->stripMinimumX, 0);
  mouse(bar->crumbs[1], 64, 0, 0);
  mouse(bar->crumbs[1], 128, -50, 0);
  EXPECT_EQ(x(bar->strip), 0);
}

TEST_F(BreadCrumbTest, CrumbWidthsKeepWithinTheirLimitsAndLongTitlesAreCutBetweenCharacters) {
  const int32_t minimum = 64, maximum = 220; // "dummy.breadCrumbMinMaxWidth"
  // Every name but the first needs more than the maximum; the cut must not
  // split the two-, three- and four-byte characters they are made of.
  std::string two, three, four;
  for (int i = 0; i < 40; i++) two += "\xC3\xA9", three += "\xE6\x96\x87", four += "\xF0\x9F\x93\x81";
  std::string url = "file://localhost/a/" + two + "/" + three + "/" + four;
  make(BreadCrumb_Folder, url.c_str());
  EXPECT_EQ(width(bar->crumbs[1]), minimum);
  for (uint32_t i = 2; i <= 4; i++) {
    EXPECT_EQ(width(bar->crumbs[i]), maximum) << i;
    std::string t = text(bar->crumbs[i]);
    const std::string &whole = i == 2 ? two : i == 3 ? three : four;
    size_t unit = i; // bytes per character
    ASSERT_GE(t.size(), 3u);
    EXPECT_EQ(t.substr(t.size() - 3), "\xE2\x80\xA6") << i;
    std::string head = t.substr(0, t.size() - 3);
    EXPECT_GT(head.size(), 0u) << i;
    EXPECT_LT(head.size(), whole.size()) << i;
    EXPECT_EQ(head.size() % unit, 0u) << i;
    EXPECT_EQ(whole.compare(0, head.size(), head), 0) << i;
  }
}

TEST_F(BreadCrumbTest, TheMaximumWinsOverALargerMinimum) {
  // A model whose minimum crumb width (300) is above its maximum (120).
  std::string model = fvtest::modelSourceText("fileviewer.model");
  const std::string limits = "dummy.breadCrumbMinMaxWidth {\n width: 64;\n height: 220;\n}";
  size_t at = model.find(limits);
  ASSERT_NE(at, std::string::npos);
  model.replace(at, limits.size(), "dummy.breadCrumbMinMaxWidth {\n width: 300;\n height: 120;\n}");
  write("fileviewer.model", model);
  run([&] { ASSERT_EQ(UE2Application_loadModel(app, "file:///fileviewer.model"), nullptr); });
  make(BreadCrumb_Folder, "file://localhost/a/a rather longer folder name than fits");
  EXPECT_EQ(width(bar->crumbs[1]), 120);
  EXPECT_EQ(width(bar->crumbs[2]), 120);
  EXPECT_EQ(text(bar->crumbs[1]), "a");
}

TEST_F(BreadCrumbTest, ShowAndHideSlideTheBarAndSettleTheSortBy) {
  record.explorer.explorerDashboard = 1;
  run([&] { ASSERT_EQ(textOf(BreadCrumb_create(app, BreadCrumb_Folder, 1, 0, nullptr, "file://localhost/a", &bar)), ""); });
  int32_t h = bar->barHeight;
  EXPECT_EQ(y(bar->barPanel), -h);
  EXPECT_EQ(alpha(bar->barPanel), 0);
  run([&] { EXPECT_EQ(textOf(BreadCrumb_animate(bar, BreadCrumb_Show)), ""); });
  EXPECT_EQ(bar->transitionDirection, BreadCrumb_Show);
  after(400);
  EXPECT_EQ(bar->transitionDirection, 0);
  EXPECT_EQ(y(bar->barPanel), bar->paddingY);
  EXPECT_EQ(alpha(bar->barPanel), 255);
  EXPECT_EQ(visible(bar->masterPanel), 1);
  EXPECT_EQ(bar->sortBy->state, SortBy_Shrunk); // a folder, not on a tablet
  // Already there: nothing starts.
  run([&] { EXPECT_EQ(textOf(BreadCrumb_animate(bar, BreadCrumb_Show)), ""); });
  EXPECT_EQ(bar->showHide, nullptr);
  run([&] { EXPECT_EQ(textOf(BreadCrumb_animate(bar, BreadCrumb_Hide)), ""); });
  after(400);
  EXPECT_EQ(y(bar->barPanel), -h);
  EXPECT_EQ(alpha(bar->barPanel), 0);
  EXPECT_EQ(bar->sortBy->state, SortBy_Hidden);
  // Hidden, its panel across the screen takes no taps from what lies under
  // it; showing again brings it back.
  EXPECT_EQ(visible(bar->masterPanel), 0);
  run([&] { EXPECT_EQ(textOf(BreadCrumb_animate(bar, BreadCrumb_Show)), ""); });
  after(400);
  EXPECT_EQ(visible(bar->masterPanel), 1);
  EXPECT_EQ(y(bar->barPanel), bar->paddingY);
}

TEST_F(BreadCrumbTest, PositionAndSizeCountThePadding) {
  make(BreadCrumb_Folder, "file://localhost/a/b");
  int32_t px = 0, py = 0, w = 0, h = 0;
  run([&] {
    EXPECT_EQ(textOf(BreadCrumb_setPosition(bar, 30, 40)), "");
    EXPECT_EQ(textOf(BreadCrumb_getPosition(bar, &px, &py)), "");
    EXPECT_EQ(textOf(BreadCrumb_setDimensions(bar, 300, 40)), "");
    EXPECT_EQ(textOf(BreadCrumb_getDimensions(bar, &w, &h)), "");
  });
  EXPECT_EQ(px, 30);
  EXPECT_EQ(py, 40);
  EXPECT_EQ(x(bar->masterPanel), 30 - bar->paddingX);
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 40);
  EXPECT_EQ(width(bar->masterPanel), 300 + 2 * bar->paddingX);
  EXPECT_EQ(x(bar->corners) + width(bar->corners), 300);
  // The home button dims while a flow holds the explorer in its folder.
  for (int on : {0, 1}) {
    run([&] { EXPECT_EQ(textOf(BreadCrumb_enableHomeButton(bar, on)), ""); });
    EXPECT_EQ(alpha(bar->homeIcon), on ? 255 : 120);
    int32_t enabled = -1;
    run([&] { EXPECT_EQ(UE2Control_getEnabled((UE2Control *)bar->homeButton, &enabled), nullptr); });
    EXPECT_EQ(enabled, on);
  }
  // A new screen width re-lays the bar and hides the rounding mask.
  run([&] { EXPECT_EQ(textOf(BreadCrumb_resize(bar, 800, 480)), ""); });
  EXPECT_EQ(width(bar->masterPanel), 800);
  EXPECT_EQ(bar->barWidth, 800 - 2 * bar->paddingX);
  EXPECT_EQ(visible(bar->corners), 0);
}

TEST_F(BreadCrumbTest, SortValuesBecomeTheExplorersOrderAndTransition) {
  const struct {
    int32_t value, order, transition, known;
  } table[] = {
      {0, 0, 4, 1}, {1, 1, 3, 1}, {2, 4, 4, 1}, {3, 5, 3, 1}, {4, 6, 4, 1},
      {5, 7, 3, 1}, {6, 3, 3, 1}, {7, 2, 4, 1}, {8, 0, 4, 0}, {-1, 0, 4, 0},
  };
  for (const auto &t : table) {
    int32_t order = -9, transition = -9;
    EXPECT_EQ(BreadCrumb_sortOrder(t.value, &order, &transition), t.known) << t.value;
    if (t.known) EXPECT_EQ(order, t.order) << t.value;
    EXPECT_EQ(transition, t.transition) << t.value;
  }
  // Through the tray: size, then back by name.
  record.explorer.explorerDashboard = 1;
  withExplorer()->sortOrder = -1;
  make(BreadCrumb_Folder, "file://localhost/a");
  run([&] { EXPECT_EQ(textOf(SortBy_setState(bar->sortBy, SortBy_Expanded, 0)), ""); });
  mouse(bar->sortBy->options[3].panel, 8);
  EXPECT_EQ(explorer->sortOrder, 3);
  mouse(bar->sortBy->options[0].panel, 8);
  EXPECT_EQ(explorer->sortOrder, 0);
}

TEST_F(BreadCrumbTest, FinalStylesFollowTheFileType) {
  const struct {
    int32_t type;
    const char *style;
  } table[] = {
      {0x10000, "panel.breadCrumbFinalIMG"},   {0x100000, "panel.breadCrumbFinalTXT"},
      {0x200000, "panel.breadCrumbFinalXLS"},  {0x400000, "panel.breadCrumbFinalDOC"},
      {0x800000, "panel.breadCrumbFinalPPT"},  {0x1000000, "panel.breadCrumbFinalPDF"},
      {0, "panel.breadCrumbFinalUNKNOWN"},     {0x410000, "panel.breadCrumbFinalUNKNOWN"},
  };
  for (const auto &t : table) EXPECT_STREQ(BreadCrumb_finalStyle(t.type), t.style) << t.type;
}

} // namespace breadcrumbtest
