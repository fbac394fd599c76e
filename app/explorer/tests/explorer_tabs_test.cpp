// The explorer's tab strip over real controls: its layout with either tab
// active, taps on the tabs, the home button's dimming and the strip hidden
// above its place.
#include <gtest/gtest.h>

#include "app/blades/tests/widget_fixture.h"
#include "app/explorer/screen/explorer_tabs.h"
#include <unistd.h>

#include "libraries/core/tests/support/test_fonts.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/url.h"
#include "libraries/fonts/font.h"
#include "libraries/strings/text/ustring.h"
#include "ui/ue2/base/ue2_members.h"

namespace {

// The font engine over the DejaVu fonts, which lay the tab labels out.
struct TabFonts {
  Kelda_Context *ctx = nullptr;
  bool started = false, fss = false;
  std::string dir;
  static Url *url(const std::string &text) {
    uint16_t *wide = ustrdupchar(text.c_str());
    Url *u = Url_createPrivate(wide);
    Pal_Mem_free(wide);
    return u;
  }
  bool start(Kelda_Context *c) {
    ctx = c;
    const std::string dejavuFolder = KeldaTest_fontFolder("dejavu");
    const char *dejavu = dejavuFolder.c_str();
    if (access(dejavu, R_OK) != 0 || Fs_initialise(ctx, Fs_Systems_registerFileFss) != 0) return false;
    fss = true;
    char tmpl[] = "/tmp/kelda_tabs_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return false;
    dir = tmpl;
    Url *engine = url("file://root" + dir + "/");
    started = Font_initialise(ctx, engine) == 0;
    Url_destroy(engine);
    if (!started) return false;
    Url *u = url(std::string("file://root") + dejavu);
    int err = Font_installFonts(ctx, u);
    Url_destroy(u);
    return err == 0;
  }
  void stop() {
    if (started) Font_finalise(ctx);
    if (fss) Fs_finalise(ctx, Fs_Systems_registerFileFss);
    if (!dir.empty()) rmdir(dir.c_str());
    started = fss = false;
    dir.clear();
  }
};

// A strip 300 × 40; the home panel 50 × 30 with a 40 × 20 button.
const char *TabsModel = R"(#metadata {
 name: tabs-test;
 version: 1;
}
panel.tabsLandscape {
 width: 300;
 height: 40;
}
panel.tabsPortrait {
 width: 200;
 height: 40;
}
panel.tabsHome {
 width: 50;
 height: 30;
}
button.tabsHome {
 width: 40;
 height: 20;
}
image.tabsHome {
 width: 16;
 height: 16;
}
image.tabsIconBlank {
 width: 16;
 height: 16;
}
image.tabsIconTemplates {
 width: 16;
 height: 16;
}
panel.tabsMargins {
 width: 2;
 height: 3;
}
panel.tabsPadding {
 width: 4;
 height: 5;
}
)";

class ExplorerTabsTest : public widgettest::WidgetTest {
protected:
  void SetUp() override {
    WidgetTest::SetUp();
    write("tabs/tabs.model", TabsModel);
    write("tabs/en-gb/string-table.src",
          "MaxStringId=300\n[a]\nId=201\nValue=\"Templates\"\n[b]\nId=218\nValue=\"Blank\"\n");
    record.blades.screenWidth = 300;
    record.blades.screenHeight = 200;
    run([&] {
      // The tab labels are laid out with the font engine.
      ASSERT_TRUE(fonts.start(ctx)) << "the DejaVu fonts are missing";
      ASSERT_EQ(UE2Application_setResourcePath(app, "file:///tabs/"), nullptr);
      ASSERT_EQ(UE2Application_loadModel(app, "tabs.model"), nullptr);
    });
  }
  void TearDown() override {
    run([&] {
      ExplorerTabs_destroy(tabs);
      UE2Event_queueWaitEmpty(ctx);
      fonts.stop();
    });
    WidgetTest::TearDown();
  }
  void make(int initial) {
    run([&] { ASSERT_EQ(widgettest::text(ExplorerTabs_create(app, initial, &tabs)), ""); });
    ASSERT_NE(tabs, nullptr);
  }
  struct Box {
    int32_t x, y, w, h;
    bool operator==(const Box &o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
  };
  Box box(UE2Panel *p) {
    Box b = {};
    run([&] {
      EXPECT_EQ(UE2Panel_getPosition(p, &b.x, &b.y), nullptr);
      EXPECT_EQ(UE2Panel_getDimensions(p, &b.w, &b.h), nullptr);
    });
    return b;
  }
  ExplorerTabs *tabs = nullptr;
  TabFonts fonts;
};

// The home panel is 50 wide and 30 high: each tab gets (300 − 50) / 2 =
// 125; the active tab spans the strip's height, the inactive one the home
// panel's, and the bases fill under the inactive tab.
TEST_F(ExplorerTabsTest, TheActiveTabIsTallAndTheBasesFillBelowTheOther) {
  make(0);
  EXPECT_EQ(tabs->width, 300);
  EXPECT_EQ(tabs->height, 40);
  EXPECT_EQ(box(tabs->tabs[0]->panel), (Box{50, 0, 125, 40}));
  EXPECT_EQ(box(tabs->tabs[1]->panel), (Box{175, 0, 125, 30}));
  EXPECT_EQ(box(tabs->baseLeft), (Box{0, 30, 50, 10}));
  EXPECT_EQ(box(tabs->baseRight), (Box{175, 30, 125, 10}));
  run([&] { ASSERT_EQ(selectTab(tabs, 1), nullptr); });
  EXPECT_EQ(box(tabs->tabs[0]->panel), (Box{50, 0, 125, 30}));
  EXPECT_EQ(box(tabs->tabs[1]->panel), (Box{175, 0, 125, 40}));
  // With the templates active the left base spans home and the blank tab.
  EXPECT_EQ(box(tabs->baseLeft), (Box{0, 30, 175, 10}));
  Box right = box(tabs->baseRight);
  EXPECT_EQ(right.w, 0);
  EXPECT_EQ(right.h, 0);
  // The meta panel (icon, label) sits centred in its tab.
  Box meta = box(tabs->tabs[1]->metaPanel);
  EXPECT_EQ(meta.x, (125 - meta.w) / 2);
  EXPECT_EQ(meta.h, 16 + 2 * 3);
}

int calls = 0;
void count(ExplorerTab *, void *, ExplorerTab *) { calls++; }

TEST_F(ExplorerTabsTest, TappingTheActiveTabDoesNothing) {
  make(1);
  calls = 0;
  for (ExplorerTab *tab : {tabs->tabs[0], tabs->tabs[1]}) tab->callback = count;
  run([&] { tabMouseHandler(0, (uintptr_t)tabs->tabs[1]->panel, 1, 0, tabs); });
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(tabs->selected, 1);
  // A press is not a tap.
  run([&] { tabMouseHandler(0, (uintptr_t)tabs->tabs[0]->panel, 4, 0, tabs); });
  EXPECT_EQ(calls, 0);
  run([&] { tabMouseHandler(0, (uintptr_t)tabs->tabs[0]->panel, 1, 0, tabs); });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(tabs->selected, 0);
}

TEST_F(ExplorerTabsTest, HiddenAboveItsPlaceUntilShownAndTheHomeButtonDims) {
  make(0);
  uint8_t alpha = 1;
  int32_t x = -1, y = 0;
  run([&] {
    ASSERT_EQ(ExplorerTabs_animate(tabs, 1, tabs), nullptr);
    EXPECT_EQ(UE2Panel_getAlpha(tabs->root, &alpha), nullptr);
    EXPECT_EQ(UE2Panel_getPosition(tabs->root, &x, &y), nullptr);
  });
  EXPECT_EQ(alpha, 0);
  EXPECT_EQ(y, -40);
  // Shown with the slide: the animation ends in place and opaque.
  run([&] { ASSERT_EQ(ExplorerTabs_animate(tabs, 2, nullptr), nullptr); });
  EXPECT_NE(tabs->animation, nullptr);
  at(2000);
  at(3000);
  run([&] {
    EXPECT_EQ(UE2Panel_getAlpha(tabs->root, &alpha), nullptr);
    EXPECT_EQ(UE2Panel_getPosition(tabs->root, &x, &y), nullptr);
  });
  EXPECT_EQ(tabs->animation, nullptr);
  EXPECT_EQ(alpha, 255);
  EXPECT_EQ(y, 0);
  run([&] {
    ASSERT_EQ(ExplorerTabs_enableHomeButton(tabs, 0), nullptr);
    EXPECT_EQ(UE2Control_getAlpha((UE2Control *)tabs->homeImage, &alpha), nullptr);
  });
  EXPECT_EQ(alpha, 120);
  run([&] {
    ASSERT_EQ(ExplorerTabs_enableHomeButton(tabs, 1), nullptr);
    EXPECT_EQ(UE2Control_getAlpha((UE2Control *)tabs->homeImage, &alpha), nullptr);
  });
  EXPECT_EQ(alpha, 255);
}

// A strip destroyed while it slides takes its animation with it: the
// animation's end never reaches the freed record.
TEST_F(ExplorerTabsTest, DestroyingMidSlideStopsTheSlide) {
  make(0);
  run([&] {
    ASSERT_EQ(ExplorerTabs_animate(tabs, 1, nullptr), nullptr);
    ASSERT_NE(tabs->animation, nullptr);
    ExplorerTabs_destroy(tabs);
    tabs = nullptr;
  });
  at(2000);
  at(3000);
}

TEST_F(ExplorerTabsTest, ArgumentsAreChecked) {
  run([&] {
    ExplorerTabs *out = (ExplorerTabs *)1;
    UE2Error *e = ExplorerTabs_create(nullptr, 0, &out);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(widgettest::text(e), "ExplorerTabs_create invalid params");
    EXPECT_EQ(widgettest::text(ExplorerTabs_getDimensions(nullptr, nullptr, nullptr)),
              "ExplorerTabs_getDimensions invalid params");
    EXPECT_EQ(widgettest::text(selectTab(nullptr, 0)), "selectTab invalid params");
    ExplorerTabs_destroy(nullptr);
  });
}

} // namespace
