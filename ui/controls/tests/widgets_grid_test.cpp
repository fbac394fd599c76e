// Grid panels and lists: highlight moves and their events, the highlight
// kept across column changes, focus modes with wrap types, the attached
// slider, auto-scroll while a child is dragged out, list cells, selection
// modes, the list event and the select key's single toggle.
#include <gtest/gtest.h>

#include "libraries/platform/error.h"

#include "libraries/strings/containers/collection.h"
#include "ui/animation/interaction/ravivur_grid.h"
#include "ui/controls/panels/grid.h"
#include "ui/controls/panels/slider.h"
#include "ui/controls/tests/widgets_fixture.h"

namespace {

Ravivur_Selection2d *G(UIControl_Control *c) { return ((UIControl_Panel_Grid *)c)->controller; }

class GridTest : public WidgetsTest {
protected:
  // A grid of n 100 × 100 children, 3 columns, not on the screen.
  UIControl_Control *grid(int n, int w = 300, int h = 100) {
    if (!uc)
      openWidgets();
    UIControl_Panel_Grid *g = nullptr;
    EXPECT_EQ(UIControl_Panel_Grid_create(uc, &g), 0);
    UIControl_Control *c = (UIControl_Control *)g;
    EXPECT_EQ(UIControl_Control_init(c, uc), 0);
    UIControl_Control_setDimensions(c, w, h);
    EXPECT_EQ(UIControl_Panel_Grid_setCellSize(c, 100, 100), 0);
    for (int i = 0; i < n; i++)
      EXPECT_EQ(UIControl_Container_add(c, leaf(0x808080, 0, 0, 100, 100)), 0);
    owned.push_back(c);
    return c;
  }
  UIControl_Control *list(int n, int w = 200, int h = 300) {
    if (!uc)
      openWidgets();
    UIControl_List *l = nullptr;
    EXPECT_EQ(UIControl_List_create(uc, &l), 0);
    UIControl_Control *c = (UIControl_Control *)l;
    EXPECT_EQ(UIControl_Control_init(c, uc), 0);
    UIControl_Control_setDimensions(c, w, h);
    for (int i = 0; i < n; i++)
      EXPECT_EQ(UIControl_Container_add(c, leaf(0x808080, 0, 0, 50, 50)), 0);
    UIControl_List_update(c);
    owned.push_back(c);
    return c;
  }
  void TearDown() override {
    for (UIControl_Control *c : owned)
      UIControl_Object_destroy(&c->object);
    owned.clear();
    WidgetsTest::TearDown();
  }
  std::vector<UIControl_Control *> owned;
};

TEST_F(GridTest, HighlightMovesAtOnceWhenHiddenAndReportsOnce) {
  UIControl_Control *g = grid(12);
  EventLog log;
  log.listen(g, 5, 0, UIControl_Grid_Highlight | UIControl_Grid_Highlight2d);
  EXPECT_EQ(UIControl_Panel_Grid_setHighlight(g, 7), 1);
  int32_t col = -1, row = -1;
  UIControl_Panel_Grid_getHighlight2d(g, &col, &row);
  EXPECT_EQ(col, 1);
  EXPECT_EQ(row, 2);
  ASSERT_EQ(log.events.size(), 2u);
  EXPECT_EQ(log.events[0].sub, (uint32_t)UIControl_Grid_Highlight2d);
  EXPECT_EQ(log.events[1].d0, 7);
  EXPECT_EQ(UIControl_Panel_Grid_setHighlight(g, 7), 0);
  EXPECT_EQ(log.events.size(), 2u);
  // Cell 5 of 3 columns is (2, 1); with 4 columns it is (1, 1).
  UIControl_Panel_Grid_setHighlight(g, 5);
  ASSERT_EQ(UIControl_Panel_Grid_setColumnCount(g, 4), 0);
  UIControl_Panel_Grid_getHighlight2d(g, &col, &row);
  EXPECT_EQ(col, 1);
  EXPECT_EQ(row, 1);
  int32_t index = -1;
  UIControl_Panel_Grid_getHighlight(g, &index);
  EXPECT_EQ(index, 5);
  // Arrow keys nudge by rows and columns.
  UIControl_UIEvent down = {UIControl_UIEvent_Key, 0, {0xFFFF02, 0, 0, 0}};
  UIControl_Control_processUIEvent(g, &down, 2);
  UIControl_Panel_Grid_getHighlight(g, &index);
  EXPECT_EQ(index, 9);
}

// Moving the highlight, changing the columns and pressing on the grid are
// handled moves, never a shortage of memory.
TEST_F(GridTest, HandledMovesMarkNoShortageOfMemory) {
  UIControl_Control *g = grid(12);
  Error_readIgnoreErrOom();
  UIControl_Panel_Grid_setHighlight(g, 5);
  ASSERT_EQ(UIControl_Panel_Grid_setColumnCount(g, 4), 0);
  UIControl_Panel_Grid_setHighlight2d(g, 1, 2);
  UIControl_UIEvent down = {UIControl_UIEvent_Key, 0, {0xFFFF02, 0, 0, 0}};
  UIControl_Control_processUIEvent(g, &down, 2);
  // A drag that brings another cell under the highlight reports the change.
  Ravivur_Selection2d_setDragPos(((UIControl_Panel_Grid *)g)->controller, 0, 400);
  EXPECT_EQ(Error_readIgnoreErrOom(), 0);
}

TEST_F(GridTest, FocusModesSetTheWrapType) {
  UIControl_Control *g = grid(3);
  int wrap = -1;
  EXPECT_EQ(UIControl_Panel_Grid_setFocusMode(g, 0x24), 0);
  Ravivur_Grid_getWrapType(G(g), &wrap);
  EXPECT_EQ(wrap, 1);
  EXPECT_EQ(UIControl_Panel_Grid_getFocusMode(g) & 0xE, 4u);
  EXPECT_EQ(UIControl_Panel_Grid_setFocusMode(g, 0x46), 8);
  Ravivur_Grid_getWrapType(G(g), &wrap);
  EXPECT_EQ(wrap, 2);
  EXPECT_EQ(UIControl_Panel_Grid_setFocusMode(nullptr, 0x24), 8);
}

TEST_F(GridTest, TheAttachedSliderFollowsTheActiveArea) {
  UIControl_Control *g = grid(12); // 4 rows of 100 in a 100-high grid
  UIControl_Slider *s = nullptr;
  ASSERT_EQ(UIControl_Slider_create(uc, &s), 0);
  UIControl_Control *sc = (UIControl_Control *)s;
  ASSERT_EQ(UIControl_Control_init(sc, uc), 0);
  owned.push_back(sc);
  UIControl_Control_setDimensions(sc, 20, 200);
  UIControl_Slider_setSnap(sc, 0);
  UIControl_Control *thumb = leaf(0xFFFFFF, 0, 0, 20, 20);
  UIControl_Container_add(sc, leaf(0x404040, 0, 0, 20, 200));
  UIControl_Container_add(sc, thumb);
  ASSERT_EQ(UIControl_Panel_Grid_setRowCount(g, 4), 0);
  int32_t rx, x, ry, y;
  ASSERT_EQ(UIControl_Panel_Grid_getScrollDetails(g, &rx, &x, &ry, &y), 0);
  ASSERT_EQ(ry, 301); // 400 of content in 100: positions 0 to 300
  ASSERT_EQ(UIControl_Panel_Grid_setScrollDetails(g, 0, 100), 0); // one cell down
  ASSERT_EQ(UIControl_Panel_Grid_getScrollDetails(g, &rx, &x, &ry, &y), 0);
  ASSERT_EQ(y, 100);
  UIControl_Panel_Grid_attachSlider(g, sc);
  UIControl_Panel_Grid_setActiveArea(g, 0, 10, 0, 40);
  ASSERT_EQ(UIControl_Panel_Grid_Internal_onLayout(g), 0);
  EXPECT_EQ(UIControl_SliderBase_getMin(sc), -50);
  // Minimum -h/2, maximum h/2 + (h + R + top - bottom), value top + P.
  EXPECT_EQ(UIControl_SliderBase_getMax(sc), 50 + 100 + 301 + 10 - 40);
  EXPECT_EQ(UIControl_SliderBase_getValue(sc), 110);
  EXPECT_EQ(thumb->height, 100 * 200 / 471);
  // No active area: the plain range.
  UIControl_Panel_Grid_setActiveArea(g, 0, 0, 0, 0);
  ASSERT_EQ(UIControl_Panel_Grid_Internal_onLayout(g), 0);
  EXPECT_EQ(UIControl_SliderBase_getMax(sc), 50 + 301);
  EXPECT_EQ(thumb->height, 100 * 200 / 401);
  // An active area taller than everything: the denominator falls below 0
  // and the thumb takes the slider's whole height.
  UIControl_Panel_Grid_setActiveArea(g, 0, 0, 0, 1000);
  ASSERT_EQ(UIControl_Panel_Grid_Internal_onLayout(g), 0);
  EXPECT_EQ(thumb->height, 200);
}

TEST_F(GridTest, ADraggedChildOutsideScrollsTheGridUntilItIsBack) {
  UIControl_Control *g = grid(6, 300, 200);
  // On the screen with a background, so that it has render bounds.
  place(g, 0x303030, 0, 0, 300, 200);
  ASSERT_EQ(UIControl_Container_add((UIControl_Control *)top, g), 0);
  UIControl_Control *child = UIControl_Container_get(g, 0);
  UIControl_Panel_Grid *pg = (UIControl_Panel_Grid *)g;
  UIControl_Event start = {1, 0x10000, 0, {10, 10}};
  ASSERT_NE(UIControl_Panel_Grid_Internal_onEventhandler(g, child, &start), 0u);
  // Past the right edge: the pen goes from the centre to the left by the
  // overflow on each drag event.
  UIControl_Control_setPosition(child, 300 - child->width + 20, 10);
  UIControl_Event drag = {1, 0x20000, 0, {300 - child->width + 20, 10}};
  UIControl_Panel_Grid_Internal_onEventhandler(g, child, &drag);
  // The panel's drag placed the child; its overflow past the right edge is
  // what the pen moves by.
  int32_t gx0, gy0, gx1, gy1, cx0, cy0, cx1, cy1;
  UIControl_Control_getRenderBounds(g, &gx0, &gy0, &gx1, &gy1);
  UIControl_Control_getRenderBounds(child, &cx0, &cy0, &cx1, &cy1);
  int32_t over = cx1 - gx1;
  ASSERT_GT(over, 0);
  ASSERT_EQ(pg->autoScroll, 1);
  EXPECT_EQ(pg->autoX, (gx0 + gx1) / 2 - over);
  EXPECT_EQ(pg->autoY, (gy0 + gy1) / 2);
  UIControl_Panel_Grid_Internal_onEventhandler(g, child, &drag);
  EXPECT_EQ(pg->autoX, (gx0 + gx1) / 2 - 2 * over);
  // Back inside: the pen is cancelled.
  UIControl_Control_setPosition(child, 50, 10);
  UIControl_Event back = {1, 0x20000, 0, {50, 10}};
  UIControl_Panel_Grid_Internal_onEventhandler(g, child, &back);
  EXPECT_EQ(pg->autoScroll, 0);
}

TEST_F(GridTest, ListCellsFollowItsSizeAndChildCount) {
  UIControl_Control *l = list(3);
  int rows = 0, columns = 0;
  int32_t w = 0, h = 0;
  UIControl_Panel_Grid_getRowCount(l, &rows);
  UIControl_Panel_Grid_getColumnCount(l, &columns);
  UIControl_Panel_Grid_getCellSize(l, &w, &h);
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(columns, 1);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 100);
  EXPECT_EQ(UIControl_List_setCellSize(l, 40), 3); // has children and a size
  int32_t cs = -1;
  UIControl_List_getCellSize(l, &cs);
  EXPECT_EQ(cs, 0);
  UIControl_Control *empty = list(0);
  UIControl_Panel_Grid_getRowCount(empty, &rows);
  UIControl_Panel_Grid_getColumnCount(empty, &columns);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(columns, 1);
  EXPECT_EQ(UIControl_List_selectByIndex(l, 3, 1), 8);
  EXPECT_EQ(UIControl_List_selectByIndex(l, -1, 1), 8);
}

TEST_F(GridTest, SingleSelectionReportsTheOldChildThenTheNew) {
  UIControl_Control *l = list(3);
  EventLog log;
  log.listen(l, 5, 0, UIControl_List_Event);
  ASSERT_EQ(UIControl_List_selectByIndex(l, 0, 1), 0);
  log.events.clear();
  ASSERT_EQ(UIControl_List_selectByIndex(l, 2, 1), 0);
  // Highlight events (kind 1) come with the move; the selection ones have kind 0.
  std::vector<std::vector<intptr_t>> sel;
  for (auto &e : log.events)
    if (e.d2 == 0)
      sel.push_back({e.d0, e.d1});
  EXPECT_EQ(sel, (std::vector<std::vector<intptr_t>>{{0, 0}, {2, 1}}));
  int n = 0;
  UIControl_List_getSelectedCount(l, &n);
  EXPECT_EQ(n, 1);
  // Highlight 1 → 2 reports (1, 0, 1) then (2, 1, 1).
  UIControl_List_setHighlight(l, 1);
  log.events.clear();
  UIControl_List_setHighlight(l, 2);
  ASSERT_EQ(log.events.size(), 2u);
  EXPECT_EQ(log.events[0].d0, 1);
  EXPECT_EQ(log.events[0].d1, 0);
  EXPECT_EQ(log.events[0].d2, 1);
  EXPECT_EQ(log.events[1].d0, 2);
  EXPECT_EQ(log.events[1].d1, 1);
  EXPECT_EQ(UIControl_List_getSelectedCount(nullptr, &n), 16);
}

TEST_F(GridTest, MultipleSelectionFallsBackToTheFirstSelected) {
  UIControl_Control *l = list(4);
  ASSERT_EQ(UIControl_List_setSelectionMode(l, 1), 0);
  ASSERT_EQ(UIControl_List_selectByIndex(l, 1, 1), 0);
  ASSERT_EQ(UIControl_List_selectByIndex(l, 3, 1), 0);
  int n = 0;
  UIControl_List_getSelectedCount(l, &n);
  EXPECT_EQ(n, 2);
  ASSERT_EQ(UIControl_List_setSelectionMode(l, 0), 0);
  UIControl_List_getSelectedCount(l, &n);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(Collection_get(((UIControl_List *)l)->selected, 0), UIControl_Container_get(l, 1));
  // Removing a selected child leaves the set too.
  ASSERT_EQ(UIControl_Container_removeByIndex(l, 1), 0);
  UIControl_List_getSelectedCount(l, &n);
  EXPECT_EQ(n, 0);
  // Bulk select and deselect.
  ASSERT_EQ(UIControl_List_setSelectionMode(l, 1), 0);
  ASSERT_EQ(UIControl_List_resetSelected(l, 1), 0);
  UIControl_List_getSelectedCount(l, &n);
  EXPECT_EQ(n, 3);
  ASSERT_EQ(UIControl_List_resetSelected(l, 0), 0);
  UIControl_List_getSelectedCount(l, &n);
  EXPECT_EQ(n, 0);
}

TEST_F(GridTest, TheSelectKeyTogglesOnceWithoutAListListener) {
  UIControl_Control *l = list(3);
  EventLog log;
  log.listen(l, 5, 0, UIControl_Grid_Select);
  UIControl_List_setHighlight(l, 1);
  UIControl_UIEvent select = {UIControl_UIEvent_Key, 0, {0xFFFF05, 0, 0, 0}};
  UIControl_Control_processUIEvent(l, &select, 2);
  int n = 0;
  UIControl_List_getSelectedCount(l, &n);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(log.events.size(), 1u); // the grid's select event, once
  UIControl_Control_processUIEvent(l, &select, 2);
  UIControl_List_getSelectedCount(l, &n);
  EXPECT_EQ(n, 0);
}

} // namespace
