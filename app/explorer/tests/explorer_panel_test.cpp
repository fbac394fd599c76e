// The explorer's container layer over a real grid and math path: cell
// arithmetic, the templates row, forwarding, the pinch relay and clearing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/explorer/explorer/timeline.h"
#include "app/explorer/tests/explorer_fixture.h"
#include "ui/component/event_classes.h"
#include "ui/ue2/text/ue2_label.h"

using namespace explorertest;

namespace {

// The callbacks append to this file-wide list, and it outlives a single test. A test that compares
// it therefore clears it right after binding, so that neither an earlier test nor the binding
// itself adds entries.
std::vector<std::string> reported;

// The ends are written as signed numbers, so a negative index stays visible in the text, as in
// "range -2 4".
void onRange(VisualExplorer *, UE2Control *, int32_t first, int32_t last) {
  reported.push_back("range " + std::to_string(first) + " " + std::to_string(last));
}
void onPinch(VisualExplorer *, UE2Control *, int32_t phase, int32_t x, int32_t y, int32_t change) {
  reported.push_back("pinch " + std::to_string(phase) + " " + std::to_string(x) + "," + std::to_string(y) + " " +
                   std::to_string(change));
}
// Clearing hands the control over together with its reference, so this callback has to destroy it
// once the id is noted. An empty cell has no id of its own and shows up as -1.
void onReturn(VisualExplorer *, UE2Control *control) {
  int32_t id = 0;
  UE2Error_destroy(UE2Control_getID(control, &id));
  reported.push_back("return " + std::to_string(id));
  UE2Control_destroy(control);
}

// With 300 wide cells and gaps of 10, three columns need 920 of the 1000 pixels and a fourth would
// need 1230. The three then share what the two gaps leave: 980 / 3 = 326 in whole pixels, with 2
// left over.
TEST_F(ExplorerTest, GridCellsShareTheSpareWidth) {
  struct Case {
    int32_t width, cell, separation, columns, cellWidth;
  } cases[] = {
      {1000, 300, 10, 3, 326}, // (1000 - 2 x 10) / 3
      {1000, 1000, 10, 1, 1000},
      {200, 300, 10, 1, 200},  // narrower than a cell: one column
      {1000, 0, 10, 1, 1000},  // no cell width yet
  };
  for (const Case &c : cases) {
    int32_t columns = 0, width = 0;
    VisualExplorer_Panel_columns(c.width, c.cell, c.separation, &columns, &width);
    EXPECT_EQ(columns, c.columns) << c.width << " " << c.cell;
    EXPECT_EQ(width, c.cellWidth) << c.width << " " << c.cell;
  }
  // The first table row again, now through a real grid. The separation is set before the resize
  // and has to be read from the grid: without gaps the cells would come out as 1000 / 3 = 333, not
  // 326. The height of 120 is passed on unchanged.
  run([&] {
    record();
    UE2Grid *g = grid(1000, 600);
    ASSERT_EQ(number(UE2Grid_setCellSeparation(g, 10, 10)), 0);
    ASSERT_EQ(number(VisualExplorer_Panel_init(x, g, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)),
              0);
    ASSERT_EQ(number(VisualExplorer_Panel_resize(x, 300, 120)), 0);
    int32_t columns = 0, w = 0, h = 0;
    EXPECT_EQ(number(UE2Grid_getColumnCount(g, &columns)), 0);
    EXPECT_EQ(number(UE2Grid_getCellSize(g, &w, &h)), 0);
    EXPECT_EQ(columns, 3);
    EXPECT_EQ(w, 326);
    EXPECT_EQ(h, 120);
    // A zero size keeps the grid's current cell size.
    ASSERT_EQ(number(VisualExplorer_Panel_resize(x, 0, 0)), 0);
    EXPECT_EQ(number(UE2Grid_getCellSize(g, &w, &h)), 0);
    EXPECT_EQ(h, 120);
  });
}

// The limit on the height is inclusive: 480 still gives one row, 481 does not. A landscape shape
// alone is not enough either, since 400 by 300 is refused.
TEST_F(ExplorerTest, TemplatesOnALandscapeGridTakeOneRow) {
  EXPECT_TRUE(VisualExplorer_Panel_templatesInOneRow(800, 480));
  EXPECT_FALSE(VisualExplorer_Panel_templatesInOneRow(800, 481));
  EXPECT_FALSE(VisualExplorer_Panel_templatesInOneRow(400, 300));
  EXPECT_FALSE(VisualExplorer_Panel_templatesInOneRow(480, 480));
  run([&] {
    record();
    // Mode and templates type are in place before the resize, because the layout depends on them
    // as well as on the grid's size.
    x->mode = VisualExplorer_Mode_Templates;
    x->templatesType = VisualExplorer_Templates_All;
    UE2Grid *g = grid(800, 480);
    ASSERT_EQ(number(VisualExplorer_Panel_init(x, g, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)),
              0);
    ASSERT_EQ(number(VisualExplorer_Panel_resize(x, 150, 200)), 0);
    int32_t columns = 0, rows = 0;
    EXPECT_EQ(number(UE2Grid_getColumnCount(g, &columns)), 0);
    EXPECT_EQ(number(UE2Grid_getRowCount(g, &rows)), 0);
    // Dividing the width would give 800 / 150 = 5 columns, so 18 shows that the single row is not
    // laid out to fit the grid's width.
    EXPECT_EQ(columns, 18);
    EXPECT_EQ(rows, 1);
    // One pixel higher: the ordinary layout.
    ASSERT_EQ(number(UE2Grid_setDimensions(g, 800, 481)), 0);
    ASSERT_EQ(number(VisualExplorer_Panel_resize(x, 150, 200)), 0);
    EXPECT_EQ(number(UE2Grid_getColumnCount(g, &columns)), 0);
    // Back to counting by width: 5 x 150 = 750 fits into 800, a sixth cell would need 900.
    EXPECT_EQ(columns, 5);
  });
}

// The grid's relay drops a range when either end is -1. The path's relay is not as strict: a first
// index of -2 goes through to the same callback.
TEST_F(ExplorerTest, RangesWithANegativeIndexAreNotForwarded) {
  run([&] {
    record();
    UE2Grid *g = grid(300, 300);
    UE2MathPath *p = path(300, 300);
    ASSERT_EQ(number(VisualExplorer_Panel_init(x, g, p, nullptr, nullptr, nullptr, onRange, nullptr, nullptr)), 0);
    reported.clear();
    // The relays are called directly with the control's address and the indexes as unsigned words.
    // A negative index arrives as a huge value and has to be narrowed to 32 bits to read as -2
    // again.
    uintptr_t gc = (uintptr_t)&g->panel.control;
    VisualExplorer_Panel_gridRangeCb(0, gc, 3, 9, 0, x);
    VisualExplorer_Panel_gridRangeCb(0, gc, (uintptr_t)-1, 9, 0, x);
    VisualExplorer_Panel_gridRangeCb(0, gc, 0, (uintptr_t)-1, 0, x);
    VisualExplorer_Panel_pathRangeCb(0, (uintptr_t)&p->panel.control, (uintptr_t)-2, 4, 0, x);
    EXPECT_EQ(reported, (std::vector<std::string>{"range 3 9", "range -2 4"}));
  });
}

TEST_F(ExplorerTest, ModeChoosesTheContainer) {
  run([&] {
    record();
    UE2Grid *g = grid(300, 300);
    UE2MathPath *p = path(300, 300);
    UE2Label *third = nullptr;
    ASSERT_EQ(number(UE2Label_create(app, nullptr, 7, 0, 0, &third)), 0);
    ASSERT_EQ(number(VisualExplorer_Panel_init(x, g, p, &third->control, nullptr, nullptr, nullptr, nullptr, nullptr)),
              0);
    EXPECT_EQ(VisualExplorer_Panel_currentContainer(x), &g->panel.control);
    // Setting the mode is enough to change the answer, as the current container is worked out from
    // the mode at each call. What is shown on screen is checked only after switchContainer.
    x->mode = VisualExplorer_Mode_Recent;
    EXPECT_EQ(VisualExplorer_Panel_currentContainer(x), &p->panel.control);
    ASSERT_EQ(number(VisualExplorer_Panel_switchContainer(x, 1)), 0);
    // Starting at -1, which is neither hidden nor shown, makes a getter that writes nothing fail
    // the checks. The third control stays visible beside the path.
    int32_t gv = -1, pv = -1, tv = -1;
    EXPECT_EQ(number(UE2Grid_getVisible(g, &gv)), 0);
    EXPECT_EQ(number(UE2MathPath_getVisible(p, &pv)), 0);
    EXPECT_EQ(number(UE2Control_getVisible(&third->control, &tv)), 0);
    EXPECT_EQ(gv, 0);
    EXPECT_EQ(pv, 1);
    EXPECT_EQ(tv, 1);
    // Binding again changes nothing.
    EXPECT_EQ(number(VisualExplorer_Panel_init(x, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                               nullptr)),
              0);
    // The second binding passed null for the grid, yet the first one is kept.
    EXPECT_EQ(x->ui.grid, g);
    // The path container reports no scroll position.
    int32_t a = 7, b = 7;
    // Both values start at 7, so the zeros must have been written by the call.
    EXPECT_EQ(number(VisualExplorer_Panel_getScrollDetails(x, &a, &b)), 0);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
  });
}

// Phase 0 starts a pinch, 1 moves it and 2 ends it. The position is the midpoint of the two
// fingers and the change is the difference in their distance: from 0 and 300 to 0 and 200 the
// centre goes from 150 to 100 and the change is 200 - 300 = -100. The end repeats the last centre
// with a change of 0.
TEST_F(ExplorerTest, PinchesOnAContainerAreReportedInPhases) {
  run([&] {
    record();
    UE2Grid *g = grid(300, 300);
    ASSERT_EQ(number(VisualExplorer_Panel_init(x, g, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, onPinch)),
              0);
    reported.clear();
    uintptr_t gc = (uintptr_t)&g->panel.control;
    // Kind 4 puts a finger down, 128 moves it and 8 lifts it. The finger's index sits in the low
    // bits beside 0x8000, so finger 1 is sent as 0x8001. The event lives on the stack and is valid
    // only during the call.
    auto finger = [&](int32_t kind, int32_t index, int32_t px, int32_t py) {
      ControlEvent_Pointer p = {{px, py, 0, 0, 0, 0, 0x8000 | index}};
      VisualeExplorer_Panel_onMouseCb(0, gc, (uintptr_t)kind, (uintptr_t)&p, x);
    };
    finger(4, 0, 0, 100);
    finger(4, 1, 300, 100); // both down: the pinch starts at the centre
    finger(128, 1, 300, 100); // no change: nothing
    finger(128, 1, 200, 100); // 100 closer
    finger(8, 0, 0, 100);     // a finger lifts: the pinch ends
    finger(128, 1, 100, 100); // one finger alone: nothing
    EXPECT_EQ(reported, (std::vector<std::string>{"pinch 0 150,100 0", "pinch 1 100,100 -100", "pinch 2 100,100 0"}));
  });
}

// Controls come back from the last cell to the first, so the two empty cells precede 1002 and
// 1001.
TEST_F(ExplorerTest, ClearHandsEveryControlBackAndReleasesTheSlots) {
  run([&] {
    record();
    UE2Grid *g = grid(300, 300);
    ASSERT_EQ(number(VisualExplorer_Panel_init(x, g, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)),
              0);
    for (int32_t id : {1001, 1002}) {
      UE2Label *l = nullptr;
      ASSERT_EQ(number(UE2Label_create(app, nullptr, id, 0, 0, &l)), 0);
      ASSERT_EQ(number(UE2Grid_addControl(g, &l->control)), 0);
      // Drops the test's own reference; the grid holds another, which keeps the label alive until
      // it is cleared.
      UE2Label_destroy(l);
    }
    // The argument is the total wanted, not the number to add: two labels and a reserve of 4 make
    // four cells.
    ASSERT_EQ(number(VisualExplorer_Panel_reserve(x, 4)), 0); // two empty cells after them
    int32_t count = 0;
    EXPECT_EQ(number(UE2Grid_getControlCount(g, &count)), 0);
    EXPECT_EQ(count, 4);
    // Slots are filled in by hand, zeroed so that only the first has a text. The text comes from
    // the Pal allocator because clearing releases it, while the array itself must survive to be
    // read at the end.
    x->ui.slots = (VisualExplorerSlot *)Pal_Mem_calloc(2, sizeof(VisualExplorerSlot));
    x->ui.slotCount = x->ui.slotCapacity = 2;
    x->ui.slots[0].text = (char *)Pal_Mem_malloc(4);
    reported.clear();
    ASSERT_EQ(number(VisualExplorer_Panel_clear(x, onReturn)), 0);
    EXPECT_EQ(reported, (std::vector<std::string>{"return -1", "return -1", "return 1002", "return 1001"}));
    EXPECT_EQ(number(UE2Grid_getControlCount(g, &count)), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(x->ui.slots[0].text, nullptr);
  });
}

} // namespace
