// The sort-by tray over the viewer's UI model: its checks, its size, the
// options' taps and directions, the tab's drags and swipe, and the slides
// between its states.
#include <gtest/gtest.h>

#include <vector>

#include "app/explorer/screen/sort_by.h"
#include "app/explorer/tests/breadcrumb_fixture.h"
#include "ui/ue2/panels/ue2_grid.h"
#include "ui/ue2/graphics/ue2_image.h"

namespace sortbytest {

using crumbtest::textOf;

class SortByTest : public crumbtest::CrumbTest {
protected:
  void TearDown() override {
    run([&] { SortBy_destroy(tray); });
    CrumbTest::TearDown();
  }
  static void reported(SortBy *, int32_t value, void *data) { ((std::vector<int32_t> *)data)->push_back(value); }
  void make(int32_t value, int32_t state) {
    run([&] { ASSERT_EQ(textOf(SortBy_create(app, value, state, reported, &values, &tray)), ""); });
    ASSERT_NE(tray, nullptr);
  }
  // A release on option i, over it or away from it.
  void tap(int i, bool over = true) {
    if (over) mouse(tray->options[i].panel, 8);
    else mouse(tray->options[i].panel, 8, -5000, -5000);
  }
  // The tab dragged: started where the panel is, ended with it moved by dx
  // (the drag support moves the panel itself).
  void drag(int32_t dx) {
    mouse(tray->dragPanel, 64);
    int32_t px = x(tray->dragPanel);
    run([&] { EXPECT_EQ(UE2Control_setPosition((UE2Control *)tray->dragPanel, px + dx, 0), nullptr); });
    mouse(tray->dragPanel, 256);
    after(400);
  }
  int32_t state() {
    int32_t s = -1;
    run([&] { EXPECT_EQ(textOf(SortBy_getState(tray, &s)), ""); });
    return s;
  }
  void setState(int32_t s, int animate) {
    run([&] { EXPECT_EQ(textOf(SortBy_setState(tray, s, animate)), ""); });
  }

  SortBy *tray = nullptr;
  std::vector<int32_t> values;
};

TEST_F(SortByTest, RefusesWhatIsMissing) {
  SortBy *none = (SortBy *)&values;
  int32_t a = 0, b = 0;
  run([&] {
    EXPECT_EQ(textOf(SortBy_create(nullptr, 0, 0, reported, nullptr, &none)), "SortBy_create invalid params");
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(textOf(SortBy_create(app, 0, 0, nullptr, nullptr, &none)), "SortBy_create invalid params");
    EXPECT_EQ(textOf(SortBy_create(app, 0, 0, reported, nullptr, nullptr)), "SortBy_create invalid params");
    EXPECT_EQ(textOf(SortBy_getState(nullptr, &a)), "SortBy_getState invalid params");
    EXPECT_EQ(textOf(SortBy_setState(nullptr, 0, 0)), "SortBy_setState invalid params");
    EXPECT_EQ(textOf(SortBy_getDimensions(nullptr, &a, &b)), "SortBy_getDimensions invalid params");
    EXPECT_EQ(textOf(SortBy_getMinimumDimensions(nullptr, &a, &b)), "SortBy_getMinimumDimensions invalid params");
    EXPECT_EQ(textOf(SortBy_getShrunkDimensions(nullptr, &a, &b)), "SortBy_getShrunkDimensions invalid params");
    EXPECT_EQ(textOf(SortBy_setDimensions(nullptr, 1, 1)), "SortBy_setDimensions invalid params");
    EXPECT_EQ(textOf(SortBy_setPosition(nullptr, 1, 1)), "SortBy_setPosition invalid params");
    EXPECT_EQ(textOf(SortBy_setVisible(nullptr, 1)), "SortBy_setVisible invalid params");
    EXPECT_EQ(textOf(SortBy_addToPanel(nullptr, nullptr)), "SortBy_addToPanel invalid params");
    EXPECT_EQ(textOf(SortBy_removeFromPanel(nullptr, nullptr)), "SortBy_removeFromPanel invalid params");
  });
  make(0, SortBy_Expanded);
  run([&] {
    EXPECT_EQ(textOf(SortBy_setState(tray, 3, 0)), "SortBy_setState invalid params");
    EXPECT_EQ(textOf(SortBy_setState(tray, -1, 0)), "SortBy_setState invalid params");
  });
  EXPECT_EQ(state(), SortBy_Expanded);
}

TEST_F(SortByTest, StartsAtItsMinimumSizeWithTheInitialOptionActive) {
  make(5, SortBy_Expanded); // document, up
  EXPECT_EQ(tray->activeIndex, 2);
  for (int i = 0; i < SortBy_OptionCount; i++) {
    EXPECT_EQ(tray->options[i].active, i == 2) << i;
    EXPECT_EQ(tray->options[i].downValue, 2 * i);
    EXPECT_EQ(tray->options[i].upValue, 2 * i + 1);
  }
  EXPECT_EQ(tray->options[2].up, 1);
  EXPECT_EQ(visible(tray->options[2].upImage), 1);
  EXPECT_EQ(visible(tray->options[2].downImage), 0);
  EXPECT_EQ(visible(tray->options[0].upImage), 0);
  ASSERT_GT(tray->optionWidth, 0);
  ASSERT_GT(tray->tabWidth, 0);
  int32_t w = 0, h = 0, mw = 0, mh = 0, sw = 0, sh = 0;
  run([&] {
    EXPECT_EQ(SortBy_getDimensions(tray, &w, &h), nullptr);
    EXPECT_EQ(SortBy_getMinimumDimensions(tray, &mw, &mh), nullptr);
    EXPECT_EQ(SortBy_getShrunkDimensions(tray, &sw, &sh), nullptr);
  });
  EXPECT_EQ(mw, tray->splitterWidth + 4 * tray->optionWidth + 2 * tray->tabWidth);
  EXPECT_EQ(mh, tray->optionHeight);
  EXPECT_EQ(w, mw);
  EXPECT_EQ(h, mh);
  EXPECT_EQ(sw, tray->tabWidth);
  EXPECT_EQ(sh, tray->optionHeight);
  // No sort value: no option is active.
  run([&] { SortBy_destroy(tray); });
  tray = nullptr;
  make(-1, SortBy_Expanded);
  for (const SortByOption &o : tray->options) EXPECT_EQ(o.active, 0);
}

TEST_F(SortByTest, ANewOptionReportsItsDirectionAndTheActiveOneFlips) {
  make(0, SortBy_Expanded);
  const struct {
    int option;
    int32_t value;
  } taps[] = {
      {0, 1}, // the active option flips up
      {0, 0}, // and back down
      {3, 6}, // a new option reports its own direction, unflipped
      {3, 7}, {1, 2}, {3, 7}, // each option keeps its direction
  };
  for (const auto &t : taps) {
    tap(t.option);
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.back(), t.value) << "option " << t.option;
    EXPECT_EQ(tray->activeIndex, t.option);
    EXPECT_EQ(visible(tray->options[t.option].upImage), t.value % 2);
    EXPECT_EQ(visible(tray->options[t.option].downImage), 1 - t.value % 2);
  }
  EXPECT_EQ(values.size(), std::size(taps));
  int active = 0;
  for (const SortByOption &o : tray->options) active += o.active;
  EXPECT_EQ(active, 1);
  UE2Control *parent = nullptr;
  run([&] { EXPECT_EQ(UE2Control_getParent((UE2Control *)tray->activeMarker, &parent), nullptr); });
  EXPECT_TRUE(UE2Control_equals(parent, (UE2Control *)tray->options[3].panel));
  run([&] { UE2Control_destroy(parent); });
}

TEST_F(SortByTest, AReleaseAwayFromTheOptionMovesTheMarkerButReportsNothing) {
  make(0, SortBy_Expanded);
  tap(2, false);
  EXPECT_TRUE(values.empty());
  EXPECT_EQ(tray->activeIndex, 2);
  EXPECT_EQ(tray->options[0].active, 0);
  EXPECT_EQ(tray->options[2].active, 1);
  // The next tap on it is a tap on the active option: it flips.
  tap(2);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0], 5);
}

TEST_F(SortByTest, StatesSlideIntoPlaceAndTheSameStateStartsNothing) {
  make(0, SortBy_Expanded);
  run([&] { EXPECT_EQ(textOf(SortBy_setPosition(tray, 100, 10)), ""); });
  EXPECT_EQ(x(tray->container), 100);
  setState(SortBy_Expanded, 1);
  EXPECT_EQ(tray->move, nullptr);

  setState(SortBy_Shrunk, 1);
  EXPECT_NE(tray->move, nullptr);
  after(400);
  EXPECT_EQ(tray->move, nullptr);
  EXPECT_EQ(state(), SortBy_Shrunk);
  // Shrunk: the container reaches a tab further left and only the tab shows
  // at the right end.
  EXPECT_EQ(x(tray->container), 100 - tray->tabOffset);
  EXPECT_EQ(x(tray->dragPanel) + x(tray->dragContainer), tray->width - tray->tabWidth);
  EXPECT_EQ(visible(tray->container), 1);

  setState(SortBy_Hidden, 1);
  EXPECT_EQ(visible(tray->container), 1); // until the slide ends
  after(400);
  EXPECT_EQ(visible(tray->container), 0);

  setState(SortBy_Expanded, 0); // at once
  EXPECT_EQ(tray->move, nullptr);
  EXPECT_EQ(visible(tray->container), 1);
  EXPECT_EQ(x(tray->dragPanel) + x(tray->dragContainer), 0);
  setState(SortBy_Hidden, 0);
  EXPECT_EQ(visible(tray->container), 0);
}

TEST_F(SortByTest, DragsOfTheTabEndOpenOrShrunk) {
  make(0, SortBy_Shrunk);
  run([&] { EXPECT_EQ(textOf(SortBy_setPosition(tray, 0, 0)), ""); });
  // A drag that ends where it started changes nothing.
  drag(0);
  EXPECT_EQ(state(), SortBy_Shrunk);
  EXPECT_EQ(tray->move, nullptr);
  // A short drag left leaves the tab right of the last option: still shrunk.
  drag(-(tray->optionWidth / 2));
  EXPECT_EQ(state(), SortBy_Shrunk);
  EXPECT_EQ(x(tray->dragPanel) + x(tray->dragContainer), tray->width - tray->tabWidth);
  // Far enough left, it opens.
  drag(-2 * tray->optionWidth);
  EXPECT_EQ(state(), SortBy_Expanded);
  EXPECT_EQ(x(tray->dragPanel) + x(tray->dragContainer), 0);
  // Any drag right ends shrunk.
  drag(5);
  EXPECT_EQ(state(), SortBy_Shrunk);
  // A release on the shrunk tab opens it; a swipe right shrinks it again.
  mouse(tray->dragPanel, 8);
  after(400);
  EXPECT_EQ(state(), SortBy_Expanded);
  gesture(tray->options[1].panel, 3);
  after(400);
  EXPECT_EQ(state(), SortBy_Shrunk);
  gesture(tray->options[1].panel, 3); // shrunk already: nothing
  EXPECT_EQ(tray->move, nullptr);
}

TEST_F(SortByTest, CellsShareTheGridButNeverFallBelowTheOptionWidth) {
  make(0, SortBy_Expanded);
  const int32_t ow = tray->optionWidth, fixed = tray->tabWidth + tray->splitterWidth;
  const struct {
    int32_t width, cell;
  } cases[] = {
      {fixed + 4 * ow, ow},             // exactly four options
      {fixed + 2 * ow, ow},             // narrower: cells keep the option width
      {fixed + 8 * ow, 2 * ow},         // wider: a quarter of the grid each
      {fixed + 4 * ow + 1, (4 * ow + 1) / 4},
  };
  for (const auto &c : cases) {
    run([&] { EXPECT_EQ(textOf(SortBy_setDimensions(tray, c.width, tray->optionHeight)), ""); });
    int32_t cw = 0, ch = 0;
    run([&] { EXPECT_EQ(UE2Grid_getCellSize(tray->grid, &cw, &ch), nullptr); });
    EXPECT_EQ(cw, c.cell) << c.width;
    EXPECT_GE(cw, ow);
    EXPECT_EQ(width(tray->grid), c.width - fixed);
    EXPECT_EQ(x(tray->splitter), c.width - fixed);
    EXPECT_EQ(width(tray->options[0].panel), cw);
  }
}

} // namespace sortbytest
