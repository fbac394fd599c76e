// What the viewer draws over the document, on real controls with the
// animation engine on a clock the test steps: the lozenges' fades, big
// lozenges that go once hidden, the placements and the travel with the top
// bar; the scrollbar's
// geometry, its show and its delayed fade; the page dots' layout and
// highlight; and the theme numbers the file viewer's UI model gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/explorer/docinfo/page_indicator.h"
#include "app/fileviewer/chrome/fileviewer_chrome.h"
#include "app/fileviewer/fileviewer_app.h"
#include "app/fileviewer/pages/fileviewer_lozenge.h"
#include "app/fileviewer/pages/scrollbar.h"
#include "app/fileviewer/tests/fileviewer_screen_fixture.h"
#include "app/fileviewer/theme/fileviewer_theme.h"
#include "libraries/platform/time/pal_clock.h"
#include "ui/animation/animation.h"
#include "ui/animation/animation_class.h"
#include "ui/component/screen.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/interfaces/ctrl_base.h"
#include "ui/ue2/tests/ue2_real_fixture.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"

namespace overlays {


// The error's text ("" for none); the error is destroyed.
std::string textOf(UE2Error *e) {
  if (e == nullptr) return "";
  // UE2Error_getError hands out a string the caller must free. An error without a text becomes
  // "?", so it can't be mistaken for the "" that means no error.
  char *text = nullptr;
  UE2Error_getError(e, &text);
  std::string s = text != nullptr ? text : "?";
  UE2Mem_free(text);
  UE2Error_destroy(e);
  return s;
}

// Fixture with a record filled in by hand, a bare parent panel and helpers that read one property
// or make one call. The tests move the clock with after(), so the alpha values they read belong to
// known moments of a fade.
class Overlays : public fvtest::ModelTest {
protected:
  void SetUp() override {
    ModelTest::SetUp();
    // An ASSERT in the base SetUp leaves only that function, so the failure has to be checked here
    // before app is used.
    if (HasFatalFailure()) return;
    run([&] {
      ASSERT_EQ(UE2Application_getDimensions(app, &screenW, &screenH), nullptr);
      ASSERT_EQ(UE2Panel_create(app, nullptr, 1, 0, 0, &parent), nullptr);
    });
    record.application = app;
    record.blades.screenWidth = screenW;
    record.blades.screenHeight = screenH;
    UE2Application_setUserData(app, &record);
  }
  void TearDown() override {
    // The parent goes while the application is still alive, so before the base TearDown.
    run([&] { UE2Panel_destroy(parent); });
    ModelTest::TearDown();
  }
  // An ASSERT inside f returns from f alone and the test runs on after it. That is why pointers
  // filled in there are checked again outside where it matters.
  template <typename F> void on(F f) { run(f); }

  int visibleOf(UE2Panel *panel) {
    // Starts at -1, so a read that fails can't pass for hidden or shown.
    int32_t v = -1;
    on([&] { EXPECT_EQ(UE2Panel_getVisible(panel, &v), nullptr); });
    return v;
  }
  int alphaOf(UE2Panel *panel) {
    uint8_t a = 0;
    on([&] { EXPECT_EQ(UE2Panel_getAlpha(panel, &a), nullptr); });
    return a;
  }
  int sliderAlpha(Scrollbar *s) {
    uint8_t a = 0;
    on([&] { EXPECT_EQ(UE2Slider_getAlpha(s->slider, &a), nullptr); });
    return a;
  }
  UE2FileViewerLozenge *lozenge(int type, UE2FileViewerLozenge_ResizeOp op = nullptr) {
    // The lozenge is created into the member slot, overwriting what it held. An earlier lozenge
    // must have been destroyed or have gone by itself, or its pointer is lost. Without a resize
    // function the lozenge is placed in the centre.
    on([&] { EXPECT_EQ(textOf(UE2FileViewerLozenge_create(app, parent, type, op, nullptr, &made)), ""); });
    return made;
  }
  void show(UE2FileViewerLozenge **l, const char *text, uint32_t ms) {
    on([&] { EXPECT_EQ(textOf(UE2FileViewerLozenge_show(app, l, nullptr, nullptr, text, ms)), ""); });
  }

  int32_t screenW = 0, screenH = 0;
  UE2Panel *parent = nullptr;
  // A member and not a local, because the lozenge keeps to the slot it was created with: a big one
  // sets it to null when its fade-out ends, long after the call that started the fade.
  UE2FileViewerLozenge *made = nullptr;
  UE2FileViewerApp record = {};
};

TEST_F(Overlays, TheModelGivesEveryThemeNumber) {
  // The numbers here are the ones other tests rely on: 10 by 10 as the lozenges' margin and
  // offset, 20 by 20 as the page dots' cell, 32 as a small lozenge's height. A width of 0 means
  // the model sets none. An unknown name is no error and gives 0 by 0.
  const struct {
    const char *name;
    int32_t width, height;
  } rows[] = {
      {"panel.lozenge-panelDummy", 10, 10}, {"panel.pageIndicator.cell", 20, 20}, {"panel.lozenge-panel", 0, 32},
      {"panel.lozenge-panel-big", 0, 56},   {"label.scrollbar-track", 6, 100},    {"panel.no-such-panel", 0, 0},
  };
  for (const auto &r : rows) {
    // Both start at -1, so a size of 0 has to have been written by the call.
    int32_t w = -1, h = -1;
    on([&] { EXPECT_EQ(UE2FileViewer_modelSize(app, r.name, &w, &h), nullptr); });
    EXPECT_EQ(w, r.width) << r.name;
    EXPECT_EQ(h, r.height) << r.name;
  }
}

TEST_F(Overlays, LozengeCallsRefuseWhatIsMissing) {
  UE2FileViewerLozenge *none = nullptr;
  // Types 4 and -1 lie just outside the valid range, whose last type is 3. The error texts are
  // compared whole, so rewording one means changing it here too. A refused create leaves the slot
  // null.
  on([&] {
    EXPECT_EQ(textOf(UE2FileViewerLozenge_create(app, parent, 4, nullptr, nullptr, &none)),
              "UE2FileViewerLozenge_create invalid params");
    EXPECT_EQ(textOf(UE2FileViewerLozenge_create(app, parent, -1, nullptr, nullptr, &none)),
              "UE2FileViewerLozenge_create invalid params");
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(textOf(UE2FileViewerLozenge_resize(app, &none, 100, 100, 1)),
              "UE2FileViewerLozenge_resizeError invalid params");
    EXPECT_EQ(textOf(UE2FileViewerLozenge_setWidth(app, &none, 50)), "UE2FileViewerLozenge_setWidth invalid params");
    int32_t x = 0, y = 0;
    EXPECT_EQ(textOf(UE2FileViewerLozenge_getPosition(nullptr, &x, &y)),
              "UE2FileViewerLozenge_getPosition invalid param");
    EXPECT_EQ(textOf(UE2FileViewerLozenge_addToMoveAnimation(nullptr, nullptr)),
              "UE2FileViewerLozenge_addToAnimation invalid param");
    // Hiding or destroying no lozenge does nothing.
    UE2FileViewerLozenge_hide(app, 1, &none);
    EXPECT_EQ(UE2FileViewerLozenge_destroy(app, &none), nullptr);
  });
}

// Fade in over 250 ms, stay for the display time, fade out over 250 ms.
TEST_F(Overlays, APageLozengeFadesInStaysAndFadesOut) {
  UE2FileViewerLozenge *l = lozenge(UE2FileViewerLozenge_Page);
  ASSERT_NE(l, nullptr);
  // Hidden, it takes no pointer: it is not visible.
  EXPECT_EQ(alphaOf(l->panel), 0);
  EXPECT_EQ(visibleOf(l->panel), 0);
  show(&l, "2/14", 1000);
  EXPECT_EQ(visibleOf(l->panel), 1);
  char *text = nullptr;
  on([&] { EXPECT_EQ(UE2Label_getText(l->label, &text), nullptr); });
  EXPECT_STREQ(text, "2/14");
  UE2Mem_free(text);
  // Half-way through the fade-in, so the alpha must lie strictly between the ends; the exact value
  // would depend on the easing and on the frame.
  after(125);
  int half = alphaOf(l->panel);
  EXPECT_GT(half, 0);
  EXPECT_LT(half, 255);
  // (Each animation starts with the frame after its call: a frame of 10 ms
  // is allowed at each end.)
  after(135);
  EXPECT_EQ(alphaOf(l->panel), 255);
  // The fade-in takes 250 ms and the display 1000, so the fade-out runs from 1250 to 1500. The
  // waits add up to 125, 260, 1200, 1385 and 1600: in the fade-in, after it, still shown, in the
  // fade-out, after it.
  after(940); // 1200 ms in: still within the display time
  EXPECT_EQ(alphaOf(l->panel), 255);
  after(185);
  int fading = alphaOf(l->panel);
  EXPECT_GT(fading, 0);
  EXPECT_LT(fading, 255);
  after(215);
  EXPECT_EQ(alphaOf(l->panel), 0);
  EXPECT_EQ(visibleOf(l->panel), 0);
  // Both pointers are cleared when their animation ends. Later calls read them to tell whether a
  // fade is running.
  EXPECT_EQ(l->showAnimation, nullptr);
  EXPECT_EQ(l->hideAnimation, nullptr);
  EXPECT_EQ(made, l) << "small lozenges outlive their fade-out";
  on([&] { EXPECT_EQ(UE2FileViewerLozenge_destroy(app, &made), nullptr); });
  EXPECT_EQ(made, nullptr);
}

TEST_F(Overlays, ShowingAgainWhileShownStartsNoSecondFade) {
  UE2FileViewerLozenge *l = lozenge(UE2FileViewerLozenge_Title);
  show(&l, "one", 1000);
  UE2Animation *first = l->showAnimation;
  after(100);
  show(&l, "two", 1000);
  // The same animation must still be running. A second fade started here would begin from a
  // lozenge that is already partly visible.
  EXPECT_EQ(l->showAnimation, first);
  // The first fade's times hold: out by 1500 ms (and a frame or two).
  after(1430);
  // This is 1530 ms after the first show. Had the second show, at 100 ms, started the times again,
  // the lozenge would be fading until 1600 and would still be visible here.
  EXPECT_EQ(alphaOf(l->panel), 0);
  // Showing while it fades out turns it round from where it stands.
  show(&l, "three", 1000);
  // The fade-out runs from 1250 to 1500 ms after the show, so 1400 is inside it, with the alpha
  // already well down.
  after(1400);
  EXPECT_NE(l->hideAnimation, nullptr);
  int fading = alphaOf(l->panel);
  show(&l, "four", 1000);
  // The fade-out has to be dropped at once, otherwise two animations would pull the same alpha in
  // opposite directions.
  EXPECT_EQ(l->hideAnimation, nullptr);
  after(130);
  EXPECT_GT(alphaOf(l->panel), fading);
  after(140);
  EXPECT_EQ(alphaOf(l->panel), 255);
  on([&] { UE2FileViewerLozenge_destroy(app, &made); });
}

// An immediate hide ends any fade at once, the fade-in too (which would
// otherwise bring the lozenge back after it was hidden).
TEST_F(Overlays, AnImmediateHideEndsEveryFade) {
  UE2FileViewerLozenge *l = lozenge(UE2FileViewerLozenge_Page);
  const struct {
    const char *when;
    // 100 ms lies in the fade-in, which ends at 250, and 1375 is the middle of the fade-out, which
    // runs from 1250 to 1500.
    uint32_t wait;
  } cases[] = {{"fading in", 100}, {"fading out", 1375}};
  for (const auto &c : cases) {
    show(&l, "5/9", 1000);
    after(c.wait);
    EXPECT_GT(alphaOf(l->panel), 0) << c.when;
    // A second argument of 0 hides at once, 1 hides with a fade.
    on([&] { UE2FileViewerLozenge_hide(app, 0, &made); });
    EXPECT_EQ(alphaOf(l->panel), 0) << c.when;
    EXPECT_EQ(visibleOf(l->panel), 0) << c.when;
    // The two waits catch what might have survived. 300 ms is longer than a whole fade-in, and
    // with the 1700 after it the time exceeds the full 1500 ms of showing, so a leftover fade-out
    // would have run as well.
    after(300);
    EXPECT_EQ(alphaOf(l->panel), 0) << c.when;
    after(1700);
    EXPECT_EQ(alphaOf(l->panel), 0) << c.when;
    EXPECT_EQ(l->showAnimation, nullptr) << c.when;
    EXPECT_EQ(l->hideAnimation, nullptr) << c.when;
  }
  // The same lozenge served both rows, which also shows that it can be shown again after an
  // immediate hide.
  on([&] { UE2FileViewerLozenge_destroy(app, &made); });
}

TEST_F(Overlays, BigLozengesGoOnceHidden) {
  // Type 2 stays whatever its display time, until hidden.
  UE2FileViewerLozenge *l = lozenge(UE2FileViewerLozenge_Big);
  // A display time of 10 ms followed by a wait of ten seconds: for this type the time is not used.
  show(&l, "Saved", 10);
  after(10000);
  EXPECT_EQ(alphaOf(l->panel), 255);
  ASSERT_EQ(made, l);
  on([&] { UE2FileViewerLozenge_hide(app, 1, &made); });
  after(270);
  // The fade takes 250 ms and 20 are allowed for frames. From here l points at a destroyed lozenge
  // and must not be read until it is set again.
  EXPECT_EQ(made, nullptr);
  // Type 3 fades out by itself and goes too; an immediate hide takes it at
  // once.
  l = lozenge(UE2FileViewerLozenge_BigAuto);
  show(&l, "Exported", 500);
  // 250 ms in, 500 shown and 250 out make 1000, with 100 to spare. The show was given the local l,
  // yet it is made that becomes null, the slot passed at creation.
  after(1100);
  EXPECT_EQ(made, nullptr);
  lozenge(UE2FileViewerLozenge_BigAuto);
  // This one was never shown, so there is no fade to wait for, and the slot is already null when
  // the call returns.
  on([&] { UE2FileViewerLozenge_hide(app, 0, &made); });
  EXPECT_EQ(made, nullptr);
}

TEST_F(Overlays, PlacementsFollowTheWidthPercentAndTheDocumentArea) {
  const int32_t margin = 10, offset = 10; // the model's lozenge-panelDummy
  record.blades.documentAreaY = 40;
  // On a screen 1000 wide, 20 percent puts the page lozenge at 1000 - 200 - 10 = 790, and 85
  // percent makes the title 850 - 30 = 820 wide. These two stand at 10 + 40 = 50, below the start
  // of the document area. The centred one ignores that area and is shifted by margin and offset
  // from the true centre: at 50 percent its x is 250 - 10 = 240.
  const struct {
    const char *name;
    UE2FileViewerLozenge_ResizeOp op;
    int32_t percent, x, y, w;
  } rows[] = {
      // The page lozenge keeps its right edge a margin from the screen's.
      {"page 20", resizePageLozenge, 20, screenW - screenW / 5 - margin, offset + 40, screenW / 5},
      {"page 50", resizePageLozenge, 50, screenW - screenW / 2 - margin, offset + 40, screenW / 2},
      {"title 85", resizeDocTitleLozenge, 85, margin, offset + 40, screenW * 85 / 100 - 3 * margin},
      // The centred placement (32 high, from the model).
      {"centred 50", nullptr, 50, (screenW - screenW / 2) / 2 - margin, (screenH - 32) / 2 - offset, screenW / 2},
  };
  for (const auto &r : rows) {
    lozenge(UE2FileViewerLozenge_Page, r.op);
    ASSERT_NE(made, nullptr) << r.name;
    EXPECT_EQ(made->marginX, margin);
    EXPECT_EQ(made->offsetY, offset);
    int32_t x = 0, y = 0, w = 0, h = 0;
    on([&] {
      // Setting the width also places the lozenge through its resize function, so the position can
      // be read straight after.
      EXPECT_EQ(UE2FileViewerLozenge_setWidth(app, &made, r.percent), nullptr);
      EXPECT_EQ(UE2FileViewerLozenge_getPosition(made, &x, &y), nullptr);
      EXPECT_EQ(UE2Panel_getDimensions(made->panel, &w, &h), nullptr);
      EXPECT_EQ(UE2FileViewerLozenge_destroy(app, &made), nullptr);
    });
    EXPECT_EQ(x, r.x) << r.name;
    EXPECT_EQ(y, r.y) << r.name;
    EXPECT_EQ(w, r.w) << r.name;
    EXPECT_EQ(h, 32) << r.name;
  }
}

TEST_F(Overlays, TheApplicationsLozengesShowTheTitleAndThePage) {
  // The main window is set before the lozenges are created; here the fixture's plain panel serves
  // as one, and TearDown destroys it.
  record.blades.mainWindow = (UE2Control *)parent;
  on([&] { EXPECT_EQ(UE2FileViewerApp_createLozenges(&record), nullptr); });
  ASSERT_NE(record.titleLozenge, nullptr);
  ASSERT_NE(record.pageLozenge, nullptr);
  on([&] { UE2FileViewer_showFilename(&record, "file://localhost/docs/My%20Paper.v2.pdf", 5000); });
  char *text = nullptr;
  on([&] { EXPECT_EQ(UE2Label_getText(record.titleLozenge->label, &text), nullptr); });
  EXPECT_STREQ(text, "My Paper.v2");
  UE2Mem_free(text);
  after(300);
  EXPECT_EQ(alphaOf(record.titleLozenge->panel), 255);
  on([&] { UE2FileViewerApp_destroyLozenges(&record); });
  EXPECT_EQ(record.titleLozenge, nullptr);
  EXPECT_EQ(record.pageLozenge, nullptr);
}

// The application's lozenges stand under the top bar and travel with it:
// up by the bar's height when it hides, down when it shows, and where the
// bar leaves them at rest even when a slide turns back half-way.
TEST_F(Overlays, TheApplicationsLozengesTravelWithTheTopBar) {
  UE2Window *window = nullptr;
  on([&] { ASSERT_EQ(UE2Window_create(app, nullptr, 2, 0, 0, &window), nullptr); });
  record.blades.mainWindow = (UE2Control *)window;
  on([&] {
    // The bar is built and placed before the lozenges are created, so that its height is known
    // when they get their first position, the offset plus that height.
    ASSERT_EQ(UE2FileViewerApp_buildTopBar(&record), nullptr);
    ASSERT_EQ(positionControls(&record, 1), nullptr);
    ASSERT_EQ(UE2FileViewerApp_createLozenges(&record), nullptr);
  });
  const int32_t bar = UE2FileViewerApp_topBarHeight(&record), offset = 10;
  ASSERT_GT(bar, 0);
  auto tops = [&] {
    int32_t x = 0, page = 0, title = 0;
    on([&] {
      EXPECT_EQ(UE2FileViewerLozenge_getPosition(record.pageLozenge, &x, &page), nullptr);
      EXPECT_EQ(UE2FileViewerLozenge_getPosition(record.titleLozenge, &x, &title), nullptr);
    });
    // Both lozenges must stand at the same height at each check, so the one value returned speaks
    // for the two.
    EXPECT_EQ(page, title);
    return page;
  };
  EXPECT_EQ(tops(), offset + bar);
  on([&] { EXPECT_EQ(UE2FileViewerApp_toggleTopBar(&record, 300), nullptr); });
  after(400);
  EXPECT_EQ(tops(), offset);
  // Shown again, and hidden once more half-way down.
  on([&] { EXPECT_EQ(UE2FileViewerApp_toggleTopBar(&record, 300), nullptr); });
  after(150);
  // (The showing slide's easing may carry it past its end for a while.)
  EXPECT_GT(tops(), offset);
  // The showing slide is 150 ms into its 300 when this turns it back. Moving up by the full bar
  // height from such a point would leave the lozenges too high, so the end must be the exact
  // offset and not a sum of moves.
  on([&] { EXPECT_EQ(animateTopBar(&record, 0, 300), nullptr); });
  after(400);
  EXPECT_EQ(tops(), offset);
  // What was put on the window goes first and the window last. The record's pointer is then
  // cleared, as it would otherwise lead to a destroyed window.
  on([&] {
    UE2FileViewerApp_destroyLozenges(&record);
    UE2FileViewerApp_destroyChrome(&record);
    UE2Window_destroy(window);
  });
  record.blades.mainWindow = nullptr;
}

/* ---- scrollbar ---- */

TEST_F(Overlays, TheScrollbarRunsDownTheRightEdge) {
  Scrollbar *s = nullptr;
  on([&] { ASSERT_EQ(Scrollbar_create(app, &s), nullptr); });
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(sliderAlpha(s), 0);
  // The bar is 6 wide and keeps 5 from the edges. For a width of 480 that gives x = 480 - 6 - 5 =
  // 469. Its top is y + 5, and its length is height - y - 10, so 768 - 76 - 10 = 682. The last row
  // would come to 20 - 30 - 10 = -20 and is held at 0.
  const struct {
    int32_t y, width, height;
    int32_t x, top, length;
  } rows[] = {
      {0, 480, 800, 469, 5, 790},
      {76, 1024, 768, 1013, 81, 682},
      // No room: a scrollbar of no length, not a negative one.
      {30, 100, 20, 89, 35, 0},
  };
  for (const auto &r : rows) {
    int32_t tw = 0, th = 0, sw = 0, sh = 0, sx = 0, sy = 0;
    on([&] {
      // Track and slider must always get the same size, since the one lies along the other. The
      // 123 has no part in the geometry checked here.
      EXPECT_EQ(Scrollbar_fitTo(s, 123, r.y, r.width, r.height), nullptr);
      EXPECT_EQ(UE2Label_getDimensions(s->track, &tw, &th), nullptr);
      EXPECT_EQ(UE2Slider_getDimensions(s->slider, &sw, &sh), nullptr);
      EXPECT_EQ(UE2Slider_getPosition(s->slider, &sx, &sy), nullptr);
    });
    EXPECT_EQ(tw, 6);
    EXPECT_EQ(th, r.length) << r.height;
    EXPECT_EQ(sw, 6);
    EXPECT_EQ(sh, r.length) << r.height;
    EXPECT_EQ(sx, r.x) << r.width;
    EXPECT_EQ(sy, r.top) << r.y;
  }
  on([&] { Scrollbar_destroy(s); });
}

TEST_F(Overlays, TheScrollbarShowsAtOnceAndFadesTwoSecondsAfterTheHide) {
  Scrollbar *s = nullptr;
  on([&] { ASSERT_EQ(Scrollbar_create(app, &s), nullptr); });
  on([&] { EXPECT_EQ(Scrollbar_show(s), nullptr); });
  // The smallest step is enough for the fade-in to finish, in contrast to the slow fade-out.
  after(1);
  EXPECT_EQ(sliderAlpha(s), 255);
  EXPECT_EQ(s->showAnimation, nullptr);
  on([&] { EXPECT_EQ(Scrollbar_hide(s), nullptr); });
  // The fade-out waits 2000 ms and then takes 250. The checks come at 1999, still full, at 2124,
  // half-way, and at 2269, when it is over.
  after(1999);
  EXPECT_EQ(sliderAlpha(s), 255);
  after(125);
  int fading = sliderAlpha(s);
  EXPECT_GT(fading, 0);
  EXPECT_LT(fading, 255);
  after(145);
  EXPECT_EQ(sliderAlpha(s), 0);
  EXPECT_EQ(s->hideAnimation, nullptr);
  // Hidden, another hide starts nothing.
  on([&] { EXPECT_EQ(Scrollbar_hide(s), nullptr); });
  EXPECT_EQ(s->hideAnimation, nullptr);
  on([&] { Scrollbar_destroy(s); });
}

TEST_F(Overlays, ScrollingOnKeepsTheScrollbarUp) {
  Scrollbar *s = nullptr;
  on([&] { ASSERT_EQ(Scrollbar_create(app, &s), nullptr); });
  // Show after show: one fade-in.
  on([&] {
    // All these calls happen without the clock moving, so the fade-in started by the first show is
    // still running at each of them.
    EXPECT_EQ(Scrollbar_show(s), nullptr);
    UE2Animation *first = s->showAnimation;
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(Scrollbar_show(s), nullptr);
    EXPECT_EQ(s->showAnimation, first);
    // A hide while the fade-in runs waits for it.
    EXPECT_EQ(Scrollbar_hide(s), nullptr);
    EXPECT_EQ(s->hidePending, 1);
    EXPECT_EQ(s->hideAnimation, nullptr);
  });
  after(1);
  // Once the fade-in ended, the waiting hide was turned into a real one. The bar is still fully
  // visible because the two-second delay has only begun.
  EXPECT_EQ(s->hidePending, 0);
  EXPECT_NE(s->hideAnimation, nullptr);
  EXPECT_EQ(sliderAlpha(s), 255);
  // Scrolling again within the two seconds: it stays up.
  after(1500);
  on([&] { EXPECT_EQ(Scrollbar_show(s), nullptr); });
  // Showing again cancels the hide and doesn't just postpone it: the 3000 ms that follow go well
  // past the 2250 at which the old one would have ended.
  EXPECT_EQ(s->hideAnimation, nullptr);
  after(3000);
  EXPECT_EQ(sliderAlpha(s), 255);
  on([&] { Scrollbar_destroy(s); });
}

/* ---- page indicator ---- */

TEST_F(Overlays, DotsSitCentredInTheirCells) {
  // Three cells of 20 take 60, so in a panel of 100 they start at (100 - 60) / 2 = 20, and a dot
  // of 10 sits 5 further in: 25, 45, 65. Across, (30 - 10) / 2 = 10. With only 40 of length the
  // start is 0 and not -10, and the last dot, at 45, lies beyond the panel.
  const struct {
    const char *name;
    int32_t type, w, h;
    std::vector<std::pair<int32_t, int32_t>> at;
  } rows[] = {
      {"row", PageIndicator_Portrait, 100, 30, {{25, 10}, {45, 10}, {65, 10}}},
      {"column", PageIndicator_Landscape, 30, 100, {{10, 25}, {10, 45}, {10, 65}}},
      // A panel shorter than the row starts it at its edge.
      {"short row", PageIndicator_Portrait, 40, 30, {{5, 10}, {25, 10}, {45, 10}}},
  };
  for (const auto &r : rows) {
    PageIndicator *p = nullptr;
    std::vector<std::pair<int32_t, int32_t>> at;
    on([&] {
      ASSERT_EQ(textOf(PageIndicator_create(app, 1, 3, r.type, &p)), "");
      EXPECT_EQ(p->cellWidth, 20);
      EXPECT_EQ(p->cellHeight, 20);
      // The dots get a fixed size before the panel does, because setting the panel's dimensions is
      // what lays them out.
      for (int i = 0; i < 3; i++) EXPECT_EQ(UE2Image_setDimensions(p->dots[i], 10, 10), nullptr);
      EXPECT_EQ(PageIndicator_setDimensions(p, r.w, r.h), nullptr);
      for (int i = 0; i < 3; i++) {
        int32_t x = 0, y = 0;
        EXPECT_EQ(UE2Image_getPosition(p->dots[i], &x, &y), nullptr);
        // The positions are copied out, since the indicator is destroyed before they are compared.
        at.push_back({x, y});
      }
      PageIndicator_destroy(p);
    });
    EXPECT_EQ(at, r.at) << r.name;
  }
}

TEST_F(Overlays, TurningTheIndicatorRestylesItAndStacksTheDots) {
  PageIndicator *p = nullptr;
  on([&] {
    ASSERT_EQ(PageIndicator_create(app, 0, 2, PageIndicator_Portrait, &p), nullptr);
    for (int i = 0; i < 2; i++) EXPECT_EQ(UE2Image_setDimensions(p->dots[i], 10, 10), nullptr);
    // The turn must change the style as well as the direction, as the style is what gives the
    // panel its size in the new direction.
    EXPECT_EQ(PageIndicator_setType(p, PageIndicator_Landscape), nullptr);
    EXPECT_STREQ(IControlBaseClass_getStyle((IControlBaseClass *)((UE2Control *)p->panel)->controlInterface),
                 "panel.documentInfoView.pageIndicator.landscape");
    // The landscape style's width (the model's 20) and a column's length.
    int32_t w = 0, h = 0;
    EXPECT_EQ(PageIndicator_getDimensions(p, &w, &h), nullptr);
    EXPECT_EQ(w, 20);
    // Two cells take 40 of the 60, so the column starts at 10 and the dots stand at 15 and 35.
    EXPECT_EQ(PageIndicator_setDimensions(p, 30, 60), nullptr);
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    EXPECT_EQ(UE2Image_getPosition(p->dots[0], &x0, &y0), nullptr);
    EXPECT_EQ(UE2Image_getPosition(p->dots[1], &x1, &y1), nullptr);
    EXPECT_EQ(x0, 10);
    EXPECT_EQ(x1, 10);
    EXPECT_EQ(y0, 15);
    EXPECT_EQ(y1, 35);
    PageIndicator_destroy(p);
  });
}

TEST_F(Overlays, TheHighlightMovesOnlyToAnotherDot) {
  // Copies the style name, so the result stays valid after the dot's style changes. A dot without
  // a style gives "".
  auto style = [](UE2Image *dot) {
    const char *s = IControlBaseClass_getStyle((IControlBaseClass *)((UE2Control *)dot)->controlInterface);
    return std::string(s != nullptr ? s : "");
  };
  const std::string plain = "image.pageIndicator.indicator", lit = "image.pageIndicator.indicator.highlight";
  PageIndicator *p = nullptr;
  on([&] {
    ASSERT_EQ(PageIndicator_create(app, 1, 4, PageIndicator_Portrait, &p), nullptr);
    EXPECT_EQ(style(p->dots[1]), lit);
    EXPECT_EQ(style(p->dots[0]), plain);
    // Choosing the page that is already current must succeed and leave the dot lit, not clear it
    // as the previous one.
    EXPECT_EQ(PageIndicator_updateCurrentPage(p, 1), nullptr);
    EXPECT_EQ(style(p->dots[1]), lit);
    EXPECT_EQ(PageIndicator_updateCurrentPage(p, 3), nullptr);
    EXPECT_EQ(style(p->dots[1]), plain);
    EXPECT_EQ(style(p->dots[3]), lit);
    // Past the dots: refused, the highlight stays.
    EXPECT_NE(textOf(PageIndicator_updateCurrentPage(p, 4)), "");
    EXPECT_NE(textOf(PageIndicator_updateCurrentPage(p, -1)), "");
    EXPECT_EQ(p->current, 3);
    EXPECT_EQ(style(p->dots[3]), lit);
    PageIndicator_destroy(p);
  });
}

TEST_F(Overlays, TheIndicatorHoldsAtMostFiftyDots) {
  // 50 is the boundary and must be kept whole, more is cut down to the maximum, and a negative
  // count is taken as none.
  const struct {
    int32_t count, dots;
  } rows[] = {{80, PageIndicator_MaxDots}, {50, 50}, {0, 0}, {-3, 0}};
  for (const auto &r : rows) {
    PageIndicator *p = nullptr;
    int32_t children = -1;
    on([&] {
      ASSERT_EQ(PageIndicator_create(app, 0, r.count, PageIndicator_Portrait, &p), nullptr);
      EXPECT_EQ(UE2Panel_getControlCount(p->panel, &children), nullptr);
      // Laying out must also work with no dots at all, as the last two rows have.
      EXPECT_EQ(PageIndicator_setDimensions(p, 200, 20), nullptr);
      PageIndicator_destroy(p);
    });
    EXPECT_EQ(children, r.dots) << r.count;
  }
  on([&] {
    // Missing arguments are reported as errors, while destroying null is simply allowed, so
    // callers can clean up without a check.
    EXPECT_EQ(textOf(PageIndicator_create(nullptr, 0, 3, 0, nullptr)), "PageIndicator_create invalid params");
    EXPECT_EQ(textOf(PageIndicator_setType(nullptr, 1)), "PageIndicator_setStyle invalid params");
    EXPECT_EQ(textOf(PageIndicator_resize(nullptr)), "PageIndicator_resize invalid params");
    PageIndicator_destroy(nullptr);
  });
}

} // namespace overlays
