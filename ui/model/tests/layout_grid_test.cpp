// The Grid kind: cells, layout, positions, scroll bounds, nudging and hit
// tests.
#include <gtest/gtest.h>

#include "ui/model/tests/layout_fixture.h"

namespace {

struct GridCase {
  int type, rows, cols;
  int32_t stepX, stepY;
};

class GridTest : public LayoutTest {
protected:
  std::vector<int> reports;
  static void onHighlight(void *data, int flag) { ((GridTest *)data)->reports.push_back(flag); }

  LayoutManager *make(TestContainer &panel, GridCase c, int children, LayoutPair child = {50, 50}) {
    for (int i = 0; i < children; i++) panel.add(ctx, "c" + std::to_string(i), child);
    LayoutManager *lm = nullptr;
    EXPECT_EQ(LayoutManager_createLayoutManagerGrid(ctx, c.type, c.rows, c.cols, c.stepX, c.stepY,
                                                    onHighlight, this, &lm),
              0);
    panel.install(lm);
    return lm;
  }
  static const LayoutManagerGrid_Methods *ops(LayoutManager *lm) {
    return LayoutManagerGrid_methods(lm);
  }
  static void counts(LayoutManager *lm, LayoutContainer *c, int *cols, int *rows, int32_t *rx = nullptr) {
    ops(lm)->getRealCounts(lm, c, cols, rows, rx, nullptr);
  }
};

TEST_F(GridTest, CountsOfFixedCells) {
  struct Case {
    GridCase g;
    int32_t sepX, zoom;
    int children;
    int wantCols, wantRows;
    int32_t wantRangeX;
  } cases[] = {
      // (320 + 10) / 110 = 3 columns, (200 + 10) / 60 = 3 rows.
      {{0, -1, -1, 100, 50}, 10, 0x10000, 9, 3, 3, 220},
      // Fewer children than cells: rows shrink to ceil(4 / 3).
      {{0, -1, -1, 100, 50}, 10, 0x10000, 4, 3, 2, 220},
      // Columns from the child count: ceil(7 / 2).
      {{0, 2, -2, 100, 50}, 0, 0x10000, 7, 4, 2, 300},
      // Half zoom: cells of 50 × 25, (320 + 10) / 60 = 5 columns.
      {{0, -1, -1, 100, 50}, 10, 0x8000, 20, 5, 4, 240},
      // A step of 0 gives one column.
      {{0, -1, -1, 0, 50}, 10, 0x10000, 4, 1, 3, 0},
      // A cell and separation without extent give one column.
      {{0, -1, -1, 100, 50}, -100, 0x10000, 4, 1, 3, 0},
      // Free scrolling: the range is the total less the view.
      {{3, 3, 3, 100, 50}, 0, 0x10000, 9, 3, 3, -20},
  };
  for (const Case &c : cases) {
    TestContainer panel(ctx, 320, 200, &log);
    LayoutManager *lm = make(panel, c.g, c.children);
    ops(lm)->setCellSeparation(lm, c.sepX, 10);
    ops(lm)->setZoomFactor(lm, c.zoom);
    EXPECT_EQ(panel.layout(), 0);
    int cols = 0, rows = 0;
    int32_t rx = 0;
    counts(lm, panel.container(), &cols, &rows, &rx);
    EXPECT_EQ(cols, c.wantCols) << c.g.cols << " " << c.sepX << " " << c.zoom;
    EXPECT_EQ(rows, c.wantRows) << c.g.cols << " " << c.sepX << " " << c.zoom;
    EXPECT_EQ(rx, c.wantRangeX) << c.g.cols << " " << c.sepX << " " << c.zoom;
  }
}

TEST_F(GridTest, CountsOfCellsSizedByTheChildren) {
  // Columns as many as fit: 60 + 10 + 80 + 10 + 70 > 200 drops to 2 columns.
  TestContainer panel(ctx, 200, 300, &log);
  LayoutManager *lm = make(panel, {3, 3, -1, -1, -1}, 0);
  int32_t widths[] = {60, 80, 70, 40, 30};
  for (int i = 0; i < 5; i++) panel.add(ctx, "c", {widths[i], 20 + 10 * i});
  ops(lm)->setCellSeparation(lm, 10, 5);
  EXPECT_EQ(panel.layout(), 0);
  int cols = 0, rows = 0;
  counts(lm, panel.container(), &cols, &rows);
  EXPECT_EQ(cols, 2);
  EXPECT_EQ(rows, 3);
  // Column widths 70 (60, 70, 30) and 80 (80, 40); row heights 30, 50 and
  // 60; child 3 sits in column 1 of row 1.
  EXPECT_EQ(panel.children[3]->pos.x, 70 + 10 + (80 - 40) / 2);
  EXPECT_EQ(panel.children[3]->pos.y, 30 + 5 + (50 - 50) / 2);
  // A per-cell size of 30 for child 1 lets three columns fit (60 + 30 +
  // 70 and the separations): child 1 keeps its own size of 80, centred on
  // its column of 30.
  EXPECT_EQ(ops(lm)->setCellSizeByIndex(lm, 1, 30, 10), 0);
  EXPECT_EQ(panel.layout(), 0);
  counts(lm, panel.container(), &cols, &rows);
  EXPECT_EQ(cols, 3);
  EXPECT_EQ(panel.children[1]->pos.x, 60 + 10 + (30 - 80) / 2);
}

TEST_F(GridTest, PerCellSizesOutsideTheTableAreRefused) {
  TestContainer panel(ctx, 200, 300, &log);
  LayoutManager *lm = make(panel, {3, 3, -1, -1, -1}, 2);
  for (int index : {-1, 65537, INT32_MAX}) EXPECT_EQ(ops(lm)->setCellSizeByIndex(lm, index, 5, 5), 8);
  EXPECT_EQ(ops(lm)->setCellSizeByIndex(lm, 65536, 5, 5), 0);
  EXPECT_EQ(panel.layout(), 0);
}

TEST_F(GridTest, LayoutPlacesHighlightsAndHidesChildren) {
  TestContainer panel(ctx, 300, 300, &log);
  LayoutManager *lm = make(panel, {3, 3, 3, 100, 100}, 10);
  EXPECT_EQ(panel.layout(), 0);
  EXPECT_EQ(panel.children[4]->pos.x, 125);
  EXPECT_EQ(panel.children[4]->pos.y, 125);
  EXPECT_EQ(panel.children[0]->highlight, 256);
  EXPECT_EQ(panel.children[1]->highlight, 0);
  EXPECT_EQ(panel.children[9]->visible, 0);
  // Half-way from cell 0 toward cell 1: cell 1 is highlighted and cell 0,
  // on the side the display position points to, gets 50 × 64 / 100.
  ops(lm)->setDisplayPos2d(lm, 50, 0);
  EXPECT_EQ(panel.layout(), 0);
  EXPECT_EQ(panel.children[1]->highlight, 256);
  EXPECT_EQ(panel.children[0]->highlight, 32);
  EXPECT_EQ(panel.children[2]->highlight, 0);
  // More columns show the tenth child again.
  EXPECT_EQ(ops(lm)->setCols(lm, panel.container(), 4), 0);
  EXPECT_EQ(panel.layout(), 0);
  EXPECT_EQ(panel.children[9]->visible, 1);
  EXPECT_EQ(panel.children[9]->pos.x, 125);
  EXPECT_EQ(panel.children[9]->pos.y, 225);
}

TEST_F(GridTest, DragBoundsPerModeAndElasticMargins) {
  struct Case {
    int type;
    int32_t W;
    int32_t elastic;
    int32_t want[4];
  } cases[] = {
      {0, 300, -1, {-150, -150, 51, 51}},       // either end cell can be centred
      {1, 200, -1, {-50, -50, 51, 51}},         // content larger than the view
      {2, 300, -1, {-50, -50, -49, -49}},       // content as large: one value
      {2 | 0x10000 | 0x8000, 400, -1, {-50, -50, -49, -49}},
      {2, 400, -1, {-100, -100, -99, -99}},     // centred: (200 - 400) / 2
      {3, 200, -1, {0, 0, 101, 101}},
      {2, 200, 0x10000, {-74, -50 - 4 - 15, 51 + 4 + 10, 51 + 4 + 5}},
      {2, 200, 0, {-54, -54, 55, 55}},          // margins not 0 add 4
  };
  for (const Case &c : cases) {
    TestContainer panel(ctx, c.W, c.W, &log);
    LayoutManager *lm = make(panel, {c.type, 3, 3, 100, 100}, 9);
    ops(lm)->setElasticMargins(lm, 20, 10, 5, 15);
    EXPECT_EQ(panel.layout(), 0);
    int32_t b[4] = {};
    LayoutPair drag;
    EXPECT_EQ(ops(lm)->getDragPos(lm, panel.container(), &drag, b, c.elastic), 0);
    for (int i = 0; i < 4; i++) EXPECT_EQ(b[i], c.want[i]) << "type " << c.type << " at " << i;
  }
}

TEST_F(GridTest, ProportionalModeWithoutARangeKeepsToTheMargin) {
  // Two columns overlapping completely: range 0 and content wider than the
  // view.
  TestContainer panel(ctx, 50, 300, &log);
  LayoutManager *lm = make(panel, {1, 1, 2, 100, 100}, 2);
  ops(lm)->setCellSeparation(lm, -100, 0);
  ops(lm)->setDisplayPos2d(lm, 30, 0);
  EXPECT_EQ(panel.layout(), 0);
  LayoutPair drag = {1, 1};
  ops(lm)->getDragPos(lm, panel.container(), &drag, nullptr, -1);
  EXPECT_EQ(drag.x, -50);
}

TEST_F(GridTest, ModesMoveTheDragAndTheHighlight) {
  {
    // Centred: the drag centres the highlighted cell.
    TestContainer panel(ctx, 300, 300, &log);
    LayoutManager *lm = make(panel, {0, 3, 3, 100, 100}, 9);
    ops(lm)->setDisplayPos2d(lm, 200, 100);
    EXPECT_EQ(panel.layout(), 0);
    LayoutPair drag;
    ops(lm)->getDragPos(lm, panel.container(), &drag, nullptr, -1);
    EXPECT_EQ(drag.x, 50);
    EXPECT_EQ(drag.y, -50);
    // Dragging picks the cell under the centre.
    drag = {-150, 50};
    EXPECT_EQ(ops(lm)->setDragPos(lm, panel.container(), &drag, 1, -1), 0);
    LayoutPair display;
    ops(lm)->getDisplayPos2d(lm, &display);
    EXPECT_EQ(display.x, 0);
    EXPECT_EQ(display.y, 200);
    EXPECT_EQ(drag.x, -150);
    EXPECT_EQ(drag.y, 50);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], 1);
  }
  {
    // Keep in view: a highlight scrolled off the left edge steps right
    // while each step is nearer the centre.
    reports.clear();
    TestContainer panel(ctx, 200, 100, &log);
    LayoutManager *lm = make(panel, {2, 1, 5, 100, 100}, 5);
    EXPECT_EQ(panel.layout(), 0);
    LayoutPair drag = {250, -50};
    EXPECT_EQ(ops(lm)->setDragPos(lm, panel.container(), &drag, 0, -1), 0);
    LayoutPair display;
    ops(lm)->getDisplayPos2d(lm, &display);
    EXPECT_EQ(display.x, 300);
    EXPECT_EQ(drag.x, 250);
    // The same position again reports nothing new.
    EXPECT_EQ(ops(lm)->setDragPos(lm, panel.container(), &drag, 0, -1), 0);
    EXPECT_EQ(reports.size(), 1u);
  }
}

TEST_F(GridTest, NudgesWrapAndSkipDisabledChildren) {
  struct Case {
    int type, wrap;
    LayoutPair from, nudge, want;
    std::vector<int> disabled;
  } cases[] = {
      {3, 0, {200, 0}, {1, 0}, {200, 0}, {}},     // clamped at the row's end
      {3, 1, {200, 0}, {1, 0}, {0, 0}, {}},       // round within the row
      {3, 2, {200, 0}, {1, 0}, {0, 100}, {}},     // into the next row
      {3, 2, {200, 200}, {1, 0}, {0, 0}, {}},     // from the last cell to the first
      {3, 2, {0, 0}, {-1, 0}, {200, 200}, {}},    // back from the first to the last
      {3, 1, {0, 0}, {0, -1}, {0, 200}, {}},      // rows wrap too
      {3 | 0x2000, 0, {0, 0}, {1, 0}, {200, 0}, {1}},
      {3 | 0x2000, 1, {0, 0}, {1, 0}, {200, 0}, {1}},
      {3 | 0x2000, 0, {0, 0}, {0, 1}, {0, 200}, {3}},
      {3 | 0x2000, 1, {0, 0}, {1, 0}, {0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {3 | 0x2000, 0, {0, 0}, {1, 0}, {0, 0}, {1, 2}},
  };
  for (const Case &c : cases) {
    TestContainer panel(ctx, 300, 300, &log);
    LayoutManager *lm = make(panel, {c.type, 3, 3, 100, 100}, 9);
    for (int i : c.disabled) panel.children[i]->enabled = 0;
    ops(lm)->setWrapType(lm, c.wrap);
    EXPECT_EQ(panel.layout(), 0);
    LayoutPair target = c.nudge;
    EXPECT_EQ(ops(lm)->adjustNudge(lm, panel.container(), &c.from, &target), 0);
    EXPECT_EQ(target.x, c.want.x) << "wrap " << c.wrap << " from " << c.from.x << "," << c.from.y;
    EXPECT_EQ(target.y, c.want.y) << "wrap " << c.wrap << " from " << c.from.x << "," << c.from.y;
  }
}

TEST_F(GridTest, NudgesAndScrollsWithoutCells) {
  TestContainer panel(ctx, 300, 300, &log);
  LayoutManager *lm = make(panel, {3, 3, 0, 100, 100}, 0);
  EXPECT_EQ(panel.layout(), 0);
  LayoutPair from = {40, 70}, target = {1, 1};
  EXPECT_EQ(ops(lm)->adjustNudge(lm, panel.container(), &from, &target), 0);
  EXPECT_EQ(target.x, 40);
  EXPECT_EQ(target.y, 70);
  int32_t x = 5, y = 5;
  EXPECT_EQ(ops(lm)->getScrollForCell(lm, 0, &x, &y), 8);
  // Children but a configured column count of 0.
  panel.add(ctx, "a", {50, 50});
  EXPECT_EQ(panel.layout(), 0);
  EXPECT_EQ(ops(lm)->getScrollForCell(lm, 0, &x, &y), 8);
}

TEST_F(GridTest, HitTestsAndCellPositions) {
  TestContainer panel(ctx, 300, 300, &log);
  LayoutManager *lm = make(panel, {3, 3, 3, 100, 100}, 9);
  EXPECT_EQ(panel.layout(), 0);
  LayoutPair cell;
  EXPECT_EQ(ops(lm)->getSteppedCoord2d(lm, panel.container(), 130, 240, &cell), 0);
  EXPECT_EQ(cell.x, 1);
  EXPECT_EQ(cell.y, 2);
  EXPECT_EQ(ops(lm)->getSteppedSelectionCoord2d(lm, panel.container(), 130, 240, &cell), 0);
  EXPECT_EQ(cell.x, 1);
  EXPECT_EQ(cell.y, 2);
  // Between children: nothing.
  EXPECT_EQ(ops(lm)->getSteppedCoord2d(lm, panel.container(), 110, 240, &cell), 0);
  EXPECT_EQ(cell.x, -1);
  int index = 0;
  int32_t x = 0, y = 0;
  EXPECT_EQ(ops(lm)->getCellAtPosition(lm, 210, 120, &index, &x, &y), 0);
  EXPECT_EQ(index, 5);
  EXPECT_EQ(ops(lm)->getCellAtPosition(lm, -1, 120, &index, &x, &y), 0);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(ops(lm)->getScrollForCell(lm, 5, &x, &y), 0);
  EXPECT_EQ(x, 200);
  EXPECT_EQ(y, 100);
  LayoutPair pos, idx = {2, 7};
  ops(lm)->getPositionForIndex(lm, &idx, &pos);
  EXPECT_EQ(pos.x, 200);
  EXPECT_EQ(pos.y, 0); // beyond the row array
  LayoutPair at = {260, 149};
  ops(lm)->getIndexForPosition(lm, &at, &idx);
  EXPECT_EQ(idx.x, 3); // past the last column's middle: the column count
  EXPECT_EQ(idx.y, 1);
  EXPECT_EQ(ops(lm)->calculateDragPos2d(lm, panel.container(), 10, 20, 100, 100, 30, 50, &pos), 0);
  EXPECT_EQ(pos.x, 120);
  EXPECT_EQ(pos.y, 130);
}

TEST_F(GridTest, VisibleRangeFollowsTheDrag) {
  TestContainer panel(ctx, 200, 200, &log);
  LayoutManager *lm = make(panel, {3, 4, 4, 100, 100}, 16);
  int first = 0, last = 0, count = 0;
  int stamp = lm->methods->getVisibleRangeChange(lm, panel.container(), &first, &last, &count);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 1 * 4 + 1 + 1);
  EXPECT_EQ(count, 16);
  LayoutPair drag = {150, 100};
  ops(lm)->setDragPos(lm, panel.container(), &drag, 1, -1);
  int stamp2 = lm->methods->getVisibleRangeChange(lm, panel.container(), &first, &last, &count);
  EXPECT_EQ(stamp2, stamp + 2);
  EXPECT_EQ(first, 1 + 4 * 1);
  EXPECT_EQ(last, 2 * 4 + 3 + 1);
  EXPECT_EQ(lm->methods->getVisibleRangeChange(lm, panel.container(), &first, &last, &count), stamp2);
}

TEST_F(GridTest, SettersRecalculateOnlyOnChange) {
  TestContainer panel(ctx, 300, 300, &log);
  LayoutManager *lm = make(panel, {3, 3, 3, 100, 100}, 4);
  EXPECT_EQ(ops(lm)->setRows(lm, panel.container(), 3), 0);
  int rows = 0, cols = 0;
  counts(lm, panel.container(), &cols, &rows);
  EXPECT_EQ(rows, 0); // unchanged: nothing recalculated yet
  EXPECT_EQ(ops(lm)->setRows(lm, panel.container(), 2), 0);
  counts(lm, panel.container(), &cols, &rows);
  EXPECT_EQ(rows, 2);
  int32_t sx, sy;
  ops(lm)->getStep(lm, &sx, &sy);
  EXPECT_EQ(sx, 100);
  int32_t zoom = 0;
  ops(lm)->getZoomFactor(lm, &zoom);
  EXPECT_EQ(zoom, 0x10000);
}

} // namespace
