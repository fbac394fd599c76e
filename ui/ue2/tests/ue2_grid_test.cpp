// Grid handles over real grids: counts, sizes, type and fling through an
// open cache and its flush, scrolling to a cell, cell sizes in inches, the
// handle checks, and an attached slider.
#include <gtest/gtest.h>

#include "ui/interfaces/ctrl_selector.h"
#include "ui/ue2/panels/ue2_grid.h"
#include "libraries/platform/error.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/animation/ue2_transitionlist.h"
#include "ui/ue2/tests/ue2_real_fixture.h"

using namespace ue2test;

namespace {

// Drives grid handles against a real grid and compares what the getters, the control's own method
// table and an attached slider report. grid() creates the handle and fills it with labels from
// make(), while slots() and object() reach the control beneath the handle, so that a test can tell
// a cached value from an applied one. The bodies run inside run(), and number() gives the error
// code that is compared. A test that runs to its end destroys the handles it made.
class UE2GridTest : public UE2RealTest {
protected:
  // On the test's soft thread: a grid of n labels, 100 × 100, each 20 × 10.
  UE2Grid *grid(int n) {
    UE2Grid *g = nullptr;
    // The helper returns a value, so it can use only the EXPECT macros: gtest's ASSERT macros need
    // a void function. A failed create comes back as null, which a test can stop on with
    // ASSERT_NE.
    EXPECT_EQ(number(UE2Grid_create(app, nullptr, 30, 0, 0, &g)), 0);
    if (g == nullptr) return nullptr;
    EXPECT_EQ(number(UE2Grid_setDimensions(g, 100, 100)), 0);
    for (int i = 0; i < n; i++) {
      // Labels take the IDs 100, 101 and on, apart from 30 for the grid and 31 to 38 for the
      // tests' other controls.
      UE2Control *child = make(UE2Control_LabelID, 100 + i);
      EXPECT_EQ(number(UE2Control_setDimensions(child, 20, 10)), 0);
      EXPECT_EQ(number(UE2Grid_addControl(g, child)), 0);
      // The tests go on using the cells after this, so from here the child lives on through the
      // grid alone.
      UE2Control_destroy(child);
    }
    return g;
  }
  // Creates a control through the generic constructor, with a plain handle of UE2Control's size.
  // The event class is fixed to the label's, so an ID other than UE2Control_LabelID would need its
  // own event class passed in.
  UE2Control *make(InterfaceID id, int32_t controlId) {
    UE2Control *h = nullptr;
    EXPECT_EQ(number(UE2Control_createInternal(app, nullptr, controlId, 0, 0, id, sizeof(UE2Control),
                                               UE2Control_getInterfaceGeneric, UE2Control_destroyGeneric,
                                               IControlLabelEventClass_new, &h)),
              0);
    return h;
  }
  // The control's own method table. A call through it goes past the handle and so past an open
  // property cache, which shows what the grid really holds.
  static const IControlGrid_Methods *slots(UE2Grid *g) {
    return (const IControlGrid_Methods *)g->panel.control.controlInterface->methodTable;
  }
  static IControlObj *object(UE2Grid *g) { return (IControlObj *)g->panel.control.controlInterface; }
};

TEST_F(UE2GridTest, NullHandlesAndMissingOuts) {
  run([&] {
    // v starts at 5, so the 0 expected after a refused call can only have been stored by the
    // getter.
    int32_t v = 5, a = 0, b = 0;
    EXPECT_EQ(number(UE2Grid_getColumnCount(nullptr, &v)), UE2Error_InvalidHandle);
    EXPECT_EQ(v, 0);
    v = 5;
    EXPECT_EQ(number(UE2Grid_getRowCount(nullptr, &v)), UE2Error_InvalidHandle);
    EXPECT_EQ(v, 0);
    // Members that act at once touch nothing for a null handle.
    UE2Error *(*const calls[])() = {
        [] { return UE2Grid_setActiveArea(nullptr, 0, 0, 1, 1); },
        [] { return UE2Grid_setCellSizeUnits(nullptr, 1); },
        [] { return UE2Grid_setZoomFactor(nullptr, 0x10000); },
        [] { return UE2Grid_setCellSeparation(nullptr, 1, 1); },
        [] { return UE2Grid_setCellSizeByIndex(nullptr, 0, 1, 1); },
        [] { return UE2Grid_setScrollDetails(nullptr, 0, 0); },
        [] { return UE2Grid_attachSlider(nullptr, nullptr); },
        [] { return UE2Grid_setDragMargins(nullptr, 1, 2, 3, 4); },
        [] { return UE2Grid_setColumnCount(nullptr, 1); },
        [] { return UE2Grid_setInertiaConfig(nullptr, 1, 1); },
        [] { return UE2Grid_endPropertyCache(nullptr); },
    };
    // The lambdas capture nothing, which is what lets them convert to plain function pointers and
    // share one loop.
    for (auto call : calls) EXPECT_EQ(number(call()), UE2Error_InvalidHandle);

    UE2Grid *g = grid(0);
    ASSERT_NE(g, nullptr);
    // A pair is read whole or not at all: one null out-pointer is enough for a refusal, even when
    // the other is good.
    EXPECT_EQ(number(UE2Grid_getCellSize(g, &a, nullptr)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2Grid_getHighlight2d(g, nullptr, &b)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2Grid_getCellSeparation(g, &a, nullptr)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2Grid_getZoomFactor(g, nullptr)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2Grid_getScrollForCell(g, 0, nullptr, &b)), UE2Error_BadArgument);
    // Here the outs are optional: with all four null the call still succeeds.
    EXPECT_EQ(number(UE2Grid_getScrollDetails(g, nullptr, nullptr, nullptr, nullptr)), 0);
    // A negative cell index is refused here, not handed to the layout.
    EXPECT_EQ(number(UE2Grid_setCellSizeByIndex(g, -1, 10, 10)), UE2Error_BadArgument);
    // The grid has no children, yet index 0 is accepted: a size can be set for a cell that nothing
    // fills yet.
    EXPECT_EQ(number(UE2Grid_setCellSizeByIndex(g, 0, 10, 10)), 0);
    UE2Grid_destroy(g);
  });
}

TEST_F(UE2GridTest, TheCacheHoldsValuesUntilItsFlush) {
  run([&] {
    UE2Grid *g = grid(10);
    ASSERT_NE(g, nullptr);
    // Applied at once, before the cache opens. The grid then holds four rows of one column, which
    // can be told apart from the batched two rows of five.
    UE2Grid_setRowCount(g, 4);
    UE2Grid_setColumnCount(g, 1);
    ASSERT_EQ(number(UE2Grid_beginPropertyCache(g)), 0);
    EXPECT_EQ(number(UE2Grid_setRowCount(g, 2)), 0);
    EXPECT_EQ(number(UE2Grid_setColumnCount(g, 5)), 0);
    EXPECT_EQ(number(UE2Grid_setType(g, 3)), 0);
    // While cached, -1 reads back as it was given. Once applied it reads as 2147483647, the
    // largest int32_t.
    EXPECT_EQ(number(UE2Grid_setInertiaConfig(g, -1, 16)), 0);
    EXPECT_EQ(number(UE2Grid_setCellSize(g, 30, 12)), 0);
    // Cell 7 lies outside the old four cells and inside the new ten, so its position after the
    // flush shows that it was placed with the new counts.
    EXPECT_EQ(number(UE2Grid_setHighlight(g, 7)), 0);
    EXPECT_EQ(number(UE2Grid_setFocusIndex(g, 4)), 0);
    int32_t v = 0, a = 0, b = 0;
    // Read back from the cache; the grid still has its old values.
    EXPECT_EQ(number(UE2Grid_getColumnCount(g, &v)), 0);
    EXPECT_EQ(v, 5);
    // Asks the control itself, past the cache: it still has the one column set before the batch.
    EXPECT_EQ(slots(g)->getColumnCount(object(g)), 1);
    EXPECT_EQ(number(UE2Grid_getType(g, &v)), 0);
    EXPECT_EQ(v, 3);
    EXPECT_EQ(number(UE2Grid_getInertiaConfig(g, &a, &b)), 0);
    EXPECT_EQ(a, -1);
    EXPECT_EQ(b, 16);
    EXPECT_EQ(number(UE2Grid_getCellSize(g, &a, &b)), 0);
    EXPECT_EQ(a, 30);
    EXPECT_EQ(b, 12);
    ASSERT_EQ(number(UE2Grid_endPropertyCache(g)), 0);
    // Two rows of five columns, not five rows of two.
    EXPECT_EQ(number(UE2Grid_getRowCount(g, &v)), 0);
    EXPECT_EQ(v, 2);
    EXPECT_EQ(number(UE2Grid_getColumnCount(g, &v)), 0);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(number(UE2Grid_getType(g, &v)), 0);
    EXPECT_EQ(v, 0); // kind 3 reads as 0 once applied
    EXPECT_EQ(number(UE2Grid_getInertiaConfig(g, &a, &b)), 0);
    EXPECT_EQ(a, 2147483647);
    EXPECT_EQ(b, 16);
    EXPECT_EQ(number(UE2Grid_getFocusIndex(g, &v)), 0);
    EXPECT_EQ(v, 4);
    // Cell 7 is column 2 of row 1 over five columns.
    EXPECT_EQ(number(UE2Grid_getHighlight(g, &v)), 0);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(number(UE2Grid_getHighlight2d(g, &a, &b)), 0);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    // Without a cache the type and fling are applied at once.
    EXPECT_EQ(number(UE2Grid_setType(g, 0x3002 | 0x40)), 0);
    EXPECT_EQ(number(UE2Grid_getType(g, &v)), 0);
    EXPECT_EQ(v, 0x3002);
    // Now the second value is -1. Either of the two turns it into 2147483647 by itself, while the
    // other value is kept as given.
    EXPECT_EQ(number(UE2Grid_setInertiaConfig(g, 0x20000, -1)), 0);
    EXPECT_EQ(number(UE2Grid_getInertiaConfig(g, &a, &b)), 0);
    EXPECT_EQ(a, 0x20000);
    EXPECT_EQ(b, 2147483647);
    UE2Grid_destroy(g);
  });
}

// A batch ended through the panel's members is the grid's batch: its own
// values are flushed with the container's.
TEST_F(UE2GridTest, ABatchEndedAsAPanelKeepsTheGridsValues) {
  run([&] {
    UE2Grid *g = grid(10);
    ASSERT_NE(g, nullptr);
    UE2Grid_setRowCount(g, 4);
    UE2Grid_setColumnCount(g, 1);
    // The panel's function opens the batch but the grid's setters fill it, so the cache made here
    // must also have room for the grid's own values.
    ASSERT_EQ(number(UE2Panel_beginPropertyCache((UE2Panel *)g)), 0);
    EXPECT_EQ(number(UE2Grid_setRowCount(g, 2)), 0);
    EXPECT_EQ(number(UE2Grid_setColumnCount(g, 5)), 0);
    EXPECT_EQ(number(UE2Grid_setHighlight(g, 7)), 0);
    ASSERT_EQ(number(UE2Panel_endPropertyCache((UE2Panel *)g)), 0);
    int32_t v = 0;
    // Read from the control and not through the handle: the five columns have really been applied.
    EXPECT_EQ(slots(g)->getColumnCount(object(g)), 5);
    EXPECT_EQ(number(UE2Grid_getRowCount(g, &v)), 0);
    EXPECT_EQ(v, 2);
    EXPECT_EQ(number(UE2Grid_getHighlight(g, &v)), 0);
    EXPECT_EQ(v, 7);
    UE2Grid_destroy(g);
  });
}

// Distances are taken between the scroll positions of two cells, so an offset common to both
// cancels out and only the cell sizes and counts matter.
TEST_F(UE2GridTest, ScrollForCellMarginsAndZoom) {
  run([&] {
    UE2Grid *g = grid(6);
    ASSERT_NE(g, nullptr);
    UE2Grid_setColumnCount(g, 2);
    UE2Grid_setRowCount(g, 3);
    UE2Grid_setCellSize(g, 40, 30);
    // Both start at -7 to show that a refused call stores nothing.
    int32_t x = -7, y = -7;
    // Cells 0 to 5 are laid out; 6 is beyond the three rows.
    EXPECT_EQ(number(UE2Grid_getScrollForCell(g, 6, &x, &y)), 8);
    EXPECT_EQ(x, -7);
    EXPECT_EQ(number(UE2Grid_getScrollForCell(g, -1, &x, &y)), 8);
    int32_t x0 = 0, y0 = 0, x5 = 0, y5 = 0;
    EXPECT_EQ(number(UE2Grid_getScrollForCell(g, 0, &x0, &y0)), 0);
    // Over two columns cell 5 is column 1 of row 2, so it lies 1 × 40 to the right of cell 0 and 2
    // × 30 = 60 below it.
    EXPECT_EQ(number(UE2Grid_getScrollForCell(g, 5, &x5, &y5)), 0);
    EXPECT_EQ(x5 - x0, 40);
    EXPECT_EQ(y5 - y0, 60);
    // Zoom 1.5 multiplies the cell sizes at the next layout.
    EXPECT_EQ(number(UE2Grid_setZoomFactor(g, 0x18000)), 0);
    EXPECT_EQ(number(UE2Grid_update(g)), 0);
    int32_t zoom = 0;
    EXPECT_EQ(number(UE2Grid_getZoomFactor(g, &zoom)), 0);
    EXPECT_EQ(zoom, 0x18000);
    EXPECT_EQ(number(UE2Grid_getScrollForCell(g, 0, &x0, &y0)), 0);
    EXPECT_EQ(number(UE2Grid_getScrollForCell(g, 5, &x5, &y5)), 0);
    EXPECT_EQ(x5 - x0, 60);
    EXPECT_EQ(y5 - y0, 90);
    // Halves round: 41 × 1.5 = 61.5 and 25 × 1.5 = 37.5.
    EXPECT_EQ(number(UE2Grid_setCellSize(g, 41, 25)), 0);
    EXPECT_EQ(number(UE2Grid_update(g)), 0);
    EXPECT_EQ(number(UE2Grid_getScrollForCell(g, 0, &x0, &y0)), 0);
    EXPECT_EQ(number(UE2Grid_getScrollForCell(g, 5, &x5, &y5)), 0);
    EXPECT_EQ(x5 - x0, 62);
    // The size is rounded before it is multiplied by the rows: 37.5 becomes 38 and two rows give
    // 76. Rounding only the sum would give 75.
    EXPECT_EQ(y5 - y0, 76);

    // Four different values, so two margins swapped on the way in or out would show.
    EXPECT_EQ(number(UE2Grid_setDragMargins(g, 1, 2, 3, 4)), 0);
    int32_t m[4] = {};
    EXPECT_EQ(number(UE2Grid_getDragMargins(g, &m[0], &m[1], &m[2], &m[3])), 0);
    EXPECT_EQ(m[0], 1);
    EXPECT_EQ(m[1], 2);
    EXPECT_EQ(m[2], 3);
    EXPECT_EQ(m[3], 4);
    EXPECT_EQ(number(UE2Grid_setCellSeparation(g, 5, 6)), 0);
    EXPECT_EQ(number(UE2Grid_getCellSeparation(g, &x, &y)), 0);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
    UE2Grid_destroy(g);
  });
}

// In inches, a cell is size × zoom × the display's resolution, rounded.
TEST_F(UE2GridTest, CellSizesInInches) {
  run([&] {
    UE2Grid *g = grid(2);
    ASSERT_NE(g, nullptr);
    const int64_t dpi = 96; // the fixture's display
    UE2Grid_setColumnCount(g, 1);
    UE2Grid_setRowCount(g, 2);
    // Units of 1 make the cell sizes inches in 16.16, so the width 0x10000 below is one inch.
    EXPECT_EQ(number(UE2Grid_setCellSizeUnits(g, 1)), 0);
    const int32_t zooms[] = {0x10000, 0x18000, 0x4000};
    const int32_t heights[] = {0x8000, 0x1C000, 0x12345};
    for (int32_t zoom : zooms)
      for (int32_t h : heights) {
        EXPECT_EQ(number(UE2Grid_setZoomFactor(g, zoom)), 0);
        EXPECT_EQ(number(UE2Grid_setCellSize(g, 0x10000, h)), 0);
        // With a single column cell 1 lies directly below cell 0, so the difference in y is the
        // height of one row.
        int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        EXPECT_EQ(number(UE2Grid_getScrollForCell(g, 0, &x0, &y0)), 0);
        EXPECT_EQ(number(UE2Grid_getScrollForCell(g, 1, &x1, &y1)), 0);
        // Height and zoom have 16 fraction bits each, so their product has 32. Adding 0x80000000
        // is adding a half before the shift drops them. Height 0x8000 (0.5) at zoom 0x18000 (1.5)
        // gives 0.75 × 96 = 72, and 0x12345 at the same zoom gives about 163.84, so 164. The
        // product needs 64 bits: 0x8000 × 0x10000 is already 2^31.
        int32_t expected = (int32_t)(((int64_t)h * zoom * dpi + 0x80000000LL) >> 32);
        // Nine combinations share this line, so the message names the one that failed.
        EXPECT_EQ(y1 - y0, expected) << "zoom " << zoom << " height " << h;
      }
    UE2Grid_destroy(g);
  });
}

TEST_F(UE2GridTest, OnlyGridHandlesAreGrids) {
  run([&] {
    UE2Grid *g = grid(0);
    UE2MathPath *p = nullptr;
    UE2Panel *panel = nullptr;
    ASSERT_EQ(number(UE2MathPath_create(app, nullptr, 31, 0, 0, &p)), 0);
    ASSERT_EQ(number(UE2Panel_create(app, nullptr, 32, 0, 0, &panel)), 0);
    // Grid, math path and panel handles are all built on a panel, so the base pointer alone does
    // not tell them apart. The conversion answers null unless the control really is a grid.
    EXPECT_EQ(UE2Grid_fromControl(&g->panel.control, 0), g);
    EXPECT_EQ(UE2Grid_fromControl(&p->panel.control, 0), nullptr);
    EXPECT_EQ(UE2Grid_fromControl(&panel->control, 0), nullptr);
    // The other direction works: a grid is a panel too, and the result is the panel inside the
    // same handle.
    EXPECT_EQ(UE2Panel_fromControl(&g->panel.control, 0), &g->panel);
    // Grid members refuse a handle of another container type.
    EXPECT_EQ(number(UE2Grid_setColumnCount((UE2Grid *)panel, 2)), UE2Error_InvalidHandle);
    EXPECT_EQ(number(UE2Grid_endPropertyCache((UE2Grid *)p)), UE2Error_InvalidHandle);
    UE2MathPath_destroy(p);
    UE2Panel_destroy(panel);
    UE2Grid_destroy(g);
  });
}

// An attached slider spans the grid's scrolling: minus half the grid's
// height to half of it plus the range, valued at the scroll position.
TEST_F(UE2GridTest, AnAttachedSliderFollowsTheScrolling) {
  run([&] {
    UE2Grid *g = grid(10);
    ASSERT_NE(g, nullptr);
    UE2Grid_setColumnCount(g, 1);
    UE2Grid_setRowCount(g, 10);
    UE2Grid_setCellSize(g, 100, 30); // 300 px of cells in a 100 px grid
    UE2Slider *s = nullptr;
    ASSERT_EQ(number(UE2Slider_create(app, nullptr, 33, 0, 0, &s)), 0);
    UE2Control *label = make(UE2Control_LabelID, 34);
    // The slider is judged by what the handle is and not by the pointer's type, so a label cast to
    // a slider is refused. The grid handle itself is good, hence BadArgument and not
    // InvalidHandle.
    EXPECT_EQ(number(UE2Grid_attachSlider(g, (UE2Slider *)label)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2Grid_attachSlider(g, s)), 0);
    EXPECT_EQ(number(UE2Grid_setType(g, 2)), 0); // scrolls by pixels, not by cells
    EXPECT_EQ(number(UE2Grid_setScrollDetails(g, 0, 50)), 0);
    int32_t hr = 0, x = 0, vr = 0, y = 0;
    EXPECT_EQ(number(UE2Grid_getScrollDetails(g, &hr, &x, &vr, &y)), 0);
    EXPECT_EQ(y, 50);
    // Only a lower bound is checked here. The value itself serves below as the measure for the
    // slider's maximum.
    EXPECT_GT(vr, 100);
    EXPECT_EQ(number(UE2Grid_update(g)), 0);
    const IControlSliderBase_Methods *m =
        (const IControlSliderBase_Methods *)s->panel.control.controlInterface->methodTable;
    IControlObj *so = (IControlObj *)s->panel.control.controlInterface;
    int32_t lo = 0, hi = 0, value = 0;
    // The slider's methods return a reference-counted object that the test does not look at, so it
    // is released at once and not leaked.
    IUnknown_release(m->getMin(so, &lo));
    IUnknown_release(m->getMax(so, &hi));
    IUnknown_release(m->getValue(so, &value));
    // Half of the grid's 100 px height is 50, so the ends are -50 and 50 + vr, and the value is
    // the scroll position 50 set above.
    EXPECT_EQ(lo, -50);
    EXPECT_EQ(hi, 50 + vr);
    EXPECT_EQ(value, 50);
    // Null detaches: the slider no longer follows.
    EXPECT_EQ(number(UE2Grid_attachSlider(g, nullptr)), 0);
    // 120 differs from the last position, so a slider that was still attached would move away from
    // 50.
    EXPECT_EQ(number(UE2Grid_setScrollDetails(g, 0, 120)), 0);
    EXPECT_EQ(number(UE2Grid_update(g)), 0);
    IUnknown_release(m->getValue(so, &value));
    EXPECT_EQ(value, 50);
    UE2Control_destroy(label);
    UE2Slider_destroy(s);
    UE2Grid_destroy(g);
  });
}


// A highlight set before the grid has laid its cells out is kept.
TEST_F(UE2GridTest, AHighlightBeforeTheFirstLayout) {
  run([&] {
    UE2Grid *g = grid(10);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(number(UE2Grid_setColumnCount(g, 2)), 0);
    EXPECT_EQ(number(UE2Grid_setRowCount(g, 5)), 0);
    // No update has been called since the cells were added. Over two columns 5 = 2 × 2 + 1, which
    // is column 1 of row 2.
    EXPECT_EQ(number(UE2Grid_setHighlight(g, 5)), 0);
    int32_t v = 0, column = -1, row = -1;
    EXPECT_EQ(number(UE2Grid_getHighlight(g, &v)), 0);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(number(UE2Grid_getHighlight2d(g, &column, &row)), 0);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(row, 2);
    UE2Grid_destroy(g);
  });
}

// Moving a highlight is no failure: nothing reports a lost allocation.
TEST_F(UE2GridTest, MovingHighlightsReportsNoLostMemory) {
  run([&] {
    UE2Grid *g = grid(12);
    UE2TransitionList *l = nullptr;
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(number(UE2TransitionList_create(app, nullptr, 35, 0, 0, &l)), 0);
    for (int i = 0; i < 3; i++) {
      UE2Control *page = make(UE2Control_LabelID, 36 + i);
      EXPECT_EQ(number(UE2TransitionList_addControl(l, page)), 0);
      UE2Control_destroy(page);
    }
    // The result is dropped: this reading clears what the setup may have left, so the next one
    // speaks for the highlight calls alone.
    Error_readIgnoreErrOom();
    EXPECT_EQ(number(UE2Grid_setColumnCount(g, 3)), 0);
    EXPECT_EQ(number(UE2Grid_setRowCount(g, 4)), 0);
    EXPECT_EQ(number(UE2Grid_setHighlight(g, 7)), 0);
    // Column 2 of row 3 over three columns is cell 3 × 3 + 2 = 11, the index read back at the end.
    EXPECT_EQ(number(UE2Grid_setHighlight2d(g, 2, 3)), 0);
    EXPECT_EQ(number(UE2TransitionList_setHighlight(l, 2)), 0);
    // Page 2 is the last of three, so this nudge starts from the end of the list and must still
    // succeed.
    EXPECT_EQ(number(UE2TransitionList_nudgeHighlight(l, 1)), 0);
    EXPECT_EQ(Error_readIgnoreErrOom(), 0);
    int32_t v = 0;
    EXPECT_EQ(number(UE2Grid_getHighlight(g, &v)), 0);
    EXPECT_EQ(v, 11);
    UE2TransitionList_destroy(l);
    UE2Grid_destroy(g);
  });
}

} // namespace
