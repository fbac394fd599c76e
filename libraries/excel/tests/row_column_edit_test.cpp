// Rows and columns inserted and deleted one at a time.
#include "libraries/excel/tests/cell_edit_fixture.h"

#include "libraries/excel/cell_format.h"
#include "libraries/platform/memory/pal_mem.h"

using celledit::narrow;
using celledit::Sheet;

namespace {

// No soft thread here: the row and column edits get no context, so their
// border rebuilds do not yield; the value store only needs one to exist.
Kelda_Context *const ctx = nullptr;
Kelda_Context *const valueCtx = (Kelda_Context *)&narrow;

void putNumber(Sheet &s, int r, int c, double v) {
  CompactTable_CellFormat *d = CompactTable_createCellFormat(CompactTable_Value_Double, r, c, nullptr);
  ASSERT_NE(d, nullptr);
  d->value.number = v;
  d->xf = 15;
  ASSERT_EQ(CompactTable_setCellFormat(valueCtx, s.t, d, 0, nullptr, 0), 0);
}

} // namespace

TEST(RowColumnEdit, CellsValuesMergesAndHeightsMoveWithTheirRows) {
  Sheet s;
  putNumber(s, 2, 1, 7);
  putNumber(s, 5, 1, 9);
  CompactTable_setRowHeight(ctx, s.t, 2, 20000);
  CompactTable_MergeArea inside = {0, 3, 1, 6}, below = {3, 8, 4, 8};
  ASSERT_EQ(CompactTable_addMergeArea(ctx, s.t, &inside, 1), 0);
  ASSERT_EQ(CompactTable_addMergeArea(ctx, s.t, &below, 1), 0);

  ASSERT_EQ(CompactTable_insertRowAt(ctx, s.t, 4, 0), 0);
  EXPECT_EQ(s.t->sizes->rowCount, 51);
  ASSERT_NE(s.value(2, 1), nullptr); // above: stays
  ASSERT_NE(s.value(6, 1), nullptr); // below: one down
  EXPECT_EQ(s.value(5, 1), nullptr);
  EXPECT_EQ(CompactTable_getRowHeight(s.t, 2), 20000);
  EXPECT_EQ(CompactTable_getRowHeight(s.t, 4), CompactTable_getRowHeight(s.t, 3)); // as the row above
  EXPECT_EQ(s.t->store->merges[0].lastRow, 7); // grew
  EXPECT_EQ(s.t->store->merges[1].firstRow, 9); // moved

  // Deleting the row again gives the sheet back; a one-row area goes with
  // its row.
  ASSERT_EQ(CompactTable_deleteRowAt(ctx, s.t, 4, 0), 0);
  EXPECT_EQ(s.t->sizes->rowCount, 50);
  ASSERT_NE(s.value(5, 1), nullptr);
  EXPECT_EQ(s.t->store->merges[0].lastRow, 6);
  ASSERT_EQ(CompactTable_deleteRowAt(ctx, s.t, 8, 0), 0);
  EXPECT_EQ(s.t->store->mergeCount, 1);
  ASSERT_EQ(CompactTable_deleteRowAt(ctx, s.t, 2, 0), 0);
  EXPECT_EQ(s.value(2, 1), nullptr); // its value went with it
  ASSERT_NE(s.value(4, 1), nullptr);
}

TEST(RowColumnEdit, ColumnsKeepTheirWidthsAndTheLastOneCannotGo) {
  Sheet s;
  s.t->sizes->columnChars[2] = 5000;
  CompactTable_setColumnWidths(s.t);
  putNumber(s, 1, 3, 4);
  ASSERT_EQ(CompactTable_insertColumnAt(ctx, s.t, 3, 1), 0);
  EXPECT_EQ(s.t->sizes->columnCount, 11);
  EXPECT_EQ(s.t->sizes->columnChars[3], 5000); // as the column to its left
  ASSERT_NE(s.value(1, 4), nullptr);
  ASSERT_EQ(CompactTable_deleteColumnAt(ctx, s.t, 2, 1), 0);
  EXPECT_EQ(s.t->sizes->columnChars[2], 5000);
  ASSERT_NE(s.value(1, 3), nullptr);

  struct Case {
    int rows, columns;
    bool row, insert;
    int at, expected;
  } cases[] = {
      {1, 3, true, false, 0, 8},   // the only row
      {3, 1, false, false, 0, 8},  // the only column
      {3, 3, true, false, 3, 8},   // past the last row
      {3, 3, true, true, 4, 8},    // beyond the end
      {3, 3, true, true, 3, 0},    // at the end
  };
  for (const Case &c : cases) {
    CompactTable_Workbook *wb = nullptr;
    CompactTable *t = nullptr;
    ASSERT_EQ(celledit::makeSheet(&wb, &t, c.rows, c.columns), 0);
    int err = c.row ? (c.insert ? CompactTable_insertRowAt(ctx, t, c.at, 0) : CompactTable_deleteRowAt(ctx, t, c.at, 0))
                    : (c.insert ? CompactTable_insertColumnAt(ctx, t, c.at, 0)
                                : CompactTable_deleteColumnAt(ctx, t, c.at, 0));
    EXPECT_EQ(err, c.expected) << c.rows << "x" << c.columns << " at " << c.at;
    celledit::freeSheet(wb, t);
  }
  EXPECT_EQ(CompactTable_insertRowAt(ctx, nullptr, 0, 0), 16);
}
