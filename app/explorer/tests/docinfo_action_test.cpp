// The information view's action bar: cell layouts in a row and a column,
// removal, enabling, selection and its argument errors.
#include <gtest/gtest.h>

#include "app/explorer/docinfo/docinfo_action.h"
#include "app/explorer/tests/docinfo_fixture.h"
#include "ui/ue2/panels/ue2_grid.h"

using namespace docinfotest;

namespace {

// Checks action bars built from one six-entry table by laying them out at known sizes and reading
// the grid, buttons and panel back through the UE2 getters. The bodies run inside run, where make
// creates and sizes a bar and cells collects its grid's measurements. Failures come back as errors
// that text turns into strings, so an empty string stands for success. Items are addressed by
// table position as well as by id: 139 is items[4] and 141 comes third, so reordering the entries
// breaks the tests.
const DocumentInfoView_ActionEntry Actions[] = {
    {"documentInfoView-actions-copy", 136, 0},  {"documentInfoView-actions-rename", 137, 0},
    {"documentInfoView-actions-slideshow", 141, 0}, {"documentInfoView-actions-share", 138, 0},
    {"documentInfoView-actions-print", 139, 0}, {"documentInfoView-actions-delete", 140, 0},
};

class ActionBarTest : public DocInfoTest {
protected:
  // EXPECT is used because a gtest ASSERT cannot stand in a function that returns a value. A
  // failed creation comes back as null, which the caller has to test for.
  DocumentInfoView_Action *make(int32_t type, int32_t autoExpand, int32_t w, int32_t h, int32_t n = 6) {
    DocumentInfoView_Action *bar = nullptr;
    EXPECT_EQ(text(DocumentInfoView_Action_create(app, Actions, n, type, autoExpand, &bar)), "");
    if (bar != nullptr) EXPECT_EQ(text(DocumentInfoView_Action_setDimensions(bar, w, h)), "");
    return bar;
  }
  struct Cells {
    int cw, ch, margin0, margin1, margin2, margin3;
    Box grid;
  };
  Cells cells(DocumentInfoView_Action *bar) {
    Cells c{};
    EXPECT_EQ(text(UE2Grid_getCellSize(bar->grid, &c.cw, &c.ch)), "");
    EXPECT_EQ(text(UE2Grid_getDragMargins(bar->grid, &c.margin0, &c.margin1, &c.margin2, &c.margin3)), "");
    c.grid = boxOf(bar->grid);
    return c;
  }
};

TEST_F(ActionBarTest, LaysItsCellsOutByTypeAndExpansion) {
  // The phone row takes 480 / 4.5 = 106 per cell and half a cell, 53, as drag margin; the phone
  // column takes 300 / 5.5 = 54 and 27. The tablet row needs 6 × 100 = 600 and starts at (1024 -
  // 600) / 2 = 212; the tablet column needs 4 × 60 = 240 and starts at (600 - 240) / 2 = 180.
  struct Case {
    const char *what;
    int type, autoExpand, w, h, n;
    int cw, ch, m0, m2;
    Box grid;
  } cases[] = {
      // Six 100-wide cells on a 480 phone row: four and a half show.
      {"phone row", 0, 1, 480, 60, 6, 106, 60, 53, 0, {0, 0, 480, 60}},
      // Wide enough: the cells stretch to fill.
      {"stretched row", 0, 1, 900, 60, 6, 150, 60, 0, 0, {0, 0, 900, 60}},
      // A tablet row keeps its cells and centres the grid.
      {"tablet row", 0, 0, 1024, 60, 6, 100, 60, 0, 0, {212, 0, 600, 60}},
      {"crowded tablet row", 0, 0, 480, 70, 6, 106, 70, 53, 0, {0, 0, 480, 70}},
      {"phone column", 1, 1, 70, 300, 6, 100, 54, 0, 27, {0, 0, 70, 300}},
      {"tablet column", 1, 0, 70, 600, 4, 70, 60, 0, 0, {0, 180, 70, 240}},
      {"other type", 7, 0, 300, 60, 6, 0, 0, 0, 0, {0, 0, 0, 0}},
  };
  run([&] {
    for (const Case &k : cases) {
      SCOPED_TRACE(k.what);
      DocumentInfoView_Action *bar = make(k.type, k.autoExpand, k.w, k.h, k.n);
      ASSERT_NE(bar, nullptr);
      Cells c = cells(bar);
      EXPECT_EQ(c.cw, k.cw);
      EXPECT_EQ(c.ch, k.ch);
      EXPECT_EQ(c.margin0, k.m0);
      EXPECT_EQ(c.margin1, k.m0);
      EXPECT_EQ(c.margin2, k.m2);
      EXPECT_EQ(c.margin3, k.m2);
      EXPECT_EQ(c.grid, k.grid);
      // Other types have cells of 0, for which the formula would ask for -20. In a 106 × 60 cell
      // the 40 × 40 button lands at (33, 10).
      if (k.type == 0 || k.type == 1) {
        // Each button centred in its cell.
        Box b = boxOf(bar->items[0]->button);
        EXPECT_EQ(b.x, (k.cw - 40) / 2);
        EXPECT_EQ(b.y, (k.ch - 40) / 2);
      }
      DocumentInfoView_Action_destroy(bar);
    }
  });
}

TEST_F(ActionBarTest, EmptyCellsAndEmptyBarsLayWithoutDividingByZero) {
  run([&] {
    DocumentInfoView_Action *bar = make(0, 1, 480, 60, 0);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(cells(bar).cw, 0);
    ASSERT_EQ(text(DocumentInfoView_Action_setType(bar, 1)), "");
    DocumentInfoView_Action_destroy(bar);
    // A model without a cell size.
    bar = make(0, 1, 480, 60);
    bar->cellWidth = bar->cellHeight = 0;
    // The bar already has this size and must still lay itself out again: the cell width of 480 / 6
    // = 80 shows that it did.
    ASSERT_EQ(text(DocumentInfoView_Action_setDimensions(bar, 480, 60)), "");
    EXPECT_EQ(cells(bar).cw, 480 / 6);
    // Without expansion a cell keeps its own width, here 0, so the grid is 0 wide and centring
    // puts it at 480 / 2 = 240.
    ASSERT_EQ(text(DocumentInfoView_Action_setAutoExpand(bar, 0)), "");
    EXPECT_EQ(cells(bar).cw, 0);
    EXPECT_EQ(cells(bar).grid, (Box{240, 0, 0, 60}));
    // Set as a field because DocumentInfoView_Action_setType would also resize the bar to the
    // screen's height.
    bar->type = 1;
    ASSERT_EQ(text(DocumentInfoView_Action_setDimensions(bar, 0, 0)), "");
    EXPECT_EQ(cells(bar).ch, 0);
    DocumentInfoView_Action_destroy(bar);
  });
}

TEST_F(ActionBarTest, RemovingAndDisablingActions) {
  run([&] {
    DocumentInfoView_Action *bar = make(0, 0, 1024, 60);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(text(DocumentInfoView_Action_removeAction(bar, 138)), "");
    ASSERT_EQ(text(DocumentInfoView_Action_removeAction(bar, 139)), "");
    // Removing again succeeds and changes nothing.
    ASSERT_EQ(text(DocumentInfoView_Action_removeAction(bar, 139)), "");
    // Asserted because the loop below indexes four items.
    ASSERT_EQ(bar->count, 4);
    int32_t ids[4] = {};
    for (int i = 0; i < 4; i++) EXPECT_EQ(text(UE2Button_getID(bar->items[i]->button, &ids[i])), "");
    EXPECT_EQ(ids[0], 136);
    EXPECT_EQ(ids[1], 137);
    EXPECT_EQ(ids[2], 141);
    EXPECT_EQ(ids[3], 140);
    // Removal lays the bar out again without a call to setDimensions: four cells of 100 start at
    // (1024 - 400) / 2 = 312.
    EXPECT_EQ(cells(bar).grid, (Box{312, 0, 400, 60}));
    int32_t children = 0;
    EXPECT_EQ(text(UE2Grid_getControlCount(bar->grid, &children)), "");
    EXPECT_EQ(children, 4);

    // This disables one action's cell and leaves its neighbour and the panel enabled;
    // setPanelEnabled below acts on the panel itself.
    ASSERT_EQ(text(DocumentInfoView_Action_setEnabled(bar, 137, 0)), "");
    EXPECT_EQ(enabled(bar->items[1]->cell), 0);
    EXPECT_EQ(enabled(bar->items[0]->cell), 1);
    EXPECT_EQ(enabled(bar->panel), 1);
    ASSERT_EQ(text(DocumentInfoView_Action_setEnabled(bar, 137, 1)), "");
    EXPECT_EQ(enabled(bar->items[1]->cell), 1);
    // An id no action has is no error.
    EXPECT_EQ(text(DocumentInfoView_Action_setEnabled(bar, 999, 0)), "");
    ASSERT_EQ(text(DocumentInfoView_Action_setPanelEnabled(bar, 0)), "");
    EXPECT_EQ(enabled(bar->panel), 0);
    ASSERT_EQ(text(DocumentInfoView_Action_setPanelEnabled(bar, 1)), "");
    EXPECT_EQ(enabled(bar->panel), 1);
    DocumentInfoView_Action_destroy(bar);
  });
}

// Keeps the last selection reported. The bar is given its address as handler data, so it has to
// outlive the bar's use of the handler.
struct Chosen {
  DocumentInfoView_Action *bar = nullptr;
  int32_t id = -1;
};
void onChosen(DocumentInfoView_Action *bar, int32_t id, UE2Button *, void *data) {
  ((Chosen *)data)->bar = bar;
  ((Chosen *)data)->id = id;
}

TEST_F(ActionBarTest, SelectionReportsTheActionAndArgumentsAreChecked) {
  run([&] {
    DocumentInfoView_Action *bar = make(1, 0, 70, 600);
    ASSERT_NE(bar, nullptr);
    Chosen chosen;
    ASSERT_EQ(text(DocumentInfoView_Action_setOnSelectHandler(bar, onChosen, &chosen)), "");
    actionItemselectHandler((uintptr_t)app, (uintptr_t)bar->items[4]->button, bar);
    EXPECT_EQ(chosen.bar, bar);
    EXPECT_EQ(chosen.id, 139);
    // The type restyles the bar and sizes it along the screen's height.
    record.blades.screenHeight = 500;
    // The type is already 1, yet the height goes from 600 to 500: an unchanged type is not
    // skipped.
    ASSERT_EQ(text(DocumentInfoView_Action_setType(bar, 1)), "");
    EXPECT_EQ(boxOf(bar->panel).h, 500);
    EXPECT_EQ(boxOf(bar->panel).w, 70);
    DocumentInfoView_Action_destroy(bar);
    DocumentInfoView_Action_destroy(nullptr);

    // The non-null start value shows that create clears the result even when it rejects its
    // parameters.
    DocumentInfoView_Action *out = (DocumentInfoView_Action *)1;
    EXPECT_EQ(text(DocumentInfoView_Action_create(nullptr, Actions, 6, 0, 0, &out)),
              "DocumentInfoView_Action_create invalid params");
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(text(DocumentInfoView_Action_removeAction(nullptr, 1)), "DocumentInfoView_Action_removeAction invalid params");
    EXPECT_EQ(text(DocumentInfoView_Action_setPanelEnabled(nullptr, 1)),
              "DocumentInfoView_Action_setPanelEnabled invalid params");
  });
}

} // namespace
