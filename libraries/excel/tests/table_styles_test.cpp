// Table and pivot-table styles: which element's differential format fills a
// cell of a table area.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "libraries/excel/cell_fills.h"
#include "libraries/excel/table_styles.h"
#include "libraries/excel/tests/fill_cells.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/arraylist.h"

namespace {

const uint16_t *u16(const char16_t *s) { return (const uint16_t *)s; }

// A 20 x 10 sheet (or of the size given) whose workbook has differential formats 0-5 in both
// lists: format i fills with colour index 10 + i, except format 5 which has
// no fill.
struct TableSheet {
  CompactTable_Workbook *wb = nullptr;
  CompactTable *t = nullptr;
  explicit TableSheet(int rows = 20, int columns = 10) {
    EXPECT_EQ(CompactTable_Workbook_create(1, &wb), 0);
    CompactTable_TableSizes *sizes = CompactTable_createTableSizes(rows, columns, 7000);
    EXPECT_EQ(CompactTable_create(&sizes, &t), 0);
    EXPECT_EQ(CompactTable_Workbook_addTable(wb, t, nullptr, nullptr), 0);
    CompactTable_XF plain = {};
    CompactTable_Workbook_XF_getIndex(wb, &plain, 0);
    for (int list = 0; list < 2; list++) {
      EXPECT_EQ(CompactTable_createDxfList(wb, list, 6), 0);
      for (int i = 0; i < 6; i++) {
        CompactTable_Dxf *d = CompactTable_addDxf(wb, list);
        memset(d, 0, sizeof *d);
        if (i == 5) continue;
        auto *f = (CompactTable_Fill *)Pal_Mem_calloc(1, sizeof(CompactTable_Fill));
        f->pattern = 1;
        f->foregroundIndex = (uint8_t)(10 + i);
        d->fill = f;
      }
    }
  }
  ~TableSheet() {
    CompactTable_destroy(t);
    CompactTable_Workbook_destroy(wb);
  }
  CompactTable_TblStyle *style(const char16_t *name, int kind = CompactTable_TblStyle_Custom) {
    CompactTable_TblStyle *s = nullptr;
    EXPECT_EQ(CompactTable_Tbl_addStyle(t, kind, u16(name), &s), 0);
    return s;
  }
  void area(const char16_t *name, int flags, int r0, int c0, int r1, int c1, CompactTable_Tbl_Pivot *pivot = nullptr) {
    CompactTable_CellAddress first = {r0, c0}, last = {r1, c1};
    EXPECT_EQ(CompactTable_Tbl_addInfo(t, u16(name), flags, &first, &last, &pivot), 0);
    EXPECT_EQ(pivot, nullptr);
  }
  // The table fill's colour index at a cell, or -1 for none.
  int at(int r, int c) {
    CompactTable_CellAddress a = {r, c};
    CompactTable_Fill f = {};
    f.firstRow = r;
    f.firstColumn = c;
    if (!CompactTable_Tbl_getFill(t, &a, &f)) return -1;
    EXPECT_EQ(f.firstRow, r); // the cell stays the caller's
    return f.foregroundIndex;
  }
};

} // namespace

TEST(TableStyles, SpecificElementsOverrideGeneralOnes) {
  TableSheet s;
  CompactTable_TblStyle *st = s.style(u"Plain");
  ASSERT_EQ(CompactTable_Tbl_addStyleElement(st, CompactTable_TblElement_WholeTable, 0, 0), 0);
  ASSERT_EQ(CompactTable_Tbl_addStyleElement(st, CompactTable_TblElement_HeaderRow, 4, 0), 0);
  ASSERT_EQ(CompactTable_Tbl_addStyleElement(st, CompactTable_TblElement_HeaderRow, 1, 0), 0); // replaces
  ASSERT_EQ(CompactTable_Tbl_addStyleElement(st, CompactTable_TblElement_TotalRow, 5, 0), 0);  // no fill
  ASSERT_EQ(CompactTable_Tbl_addStyleElement(st, CompactTable_TblElement_LastColumn, 9, 0), 0); // beyond the list
  EXPECT_EQ(ArrayListStruct_size(st->elements), 4);
  s.area(u"Plain", CompactTable_TblArea_HeaderRow | CompactTable_TblArea_TotalsRow | CompactTable_TblArea_LastColumn,
         2, 1, 6, 4);
  EXPECT_EQ(s.at(2, 1), 11); // header row
  EXPECT_EQ(s.at(2, 4), 11);
  EXPECT_EQ(s.at(4, 2), 10); // whole table
  EXPECT_EQ(s.at(6, 2), 10); // the total row's format has no fill: the walk goes on
  EXPECT_EQ(s.at(4, 4), 10); // the last column's format is not in the list
  EXPECT_EQ(s.at(1, 1), -1); // outside
  EXPECT_EQ(s.at(2, 5), -1);
  s.area(u"Unknown", 0, 10, 0, 12, 2);
  EXPECT_EQ(s.at(11, 1), -1);
}

TEST(TableStyles, RowAndColumnStripes) {
  TableSheet s;
  CompactTable_TblStyle *st = s.style(u"Striped", CompactTable_TblStyle_Default);
  ASSERT_EQ(CompactTable_Tbl_addStyleElement(st, CompactTable_TblElement_FirstRowStripe, 1, 0), 0);
  ASSERT_EQ(CompactTable_Tbl_addStyleElement(st, CompactTable_TblElement_SecondRowStripe, 2, 0), 0);
  ASSERT_EQ(CompactTable_Tbl_addStyleElement(st, CompactTable_TblElement_FirstColumnStripe, 3, 0), 0);
  ASSERT_EQ(CompactTable_Tbl_addStyleElement(st, CompactTable_TblElement_HeaderRow, 0, 0), 0);
  s.area(u"Striped", CompactTable_TblArea_RowStripes | CompactTable_TblArea_HeaderRow, 0, 0, 4, 2);
  s.area(u"Striped", CompactTable_TblArea_RowStripes, 10, 0, 12, 2);
  s.area(u"Striped", CompactTable_TblArea_ColumnStripes | CompactTable_TblArea_HeaderRow, 15, 0, 18, 3);
  const struct {
    int r, c, want;
  } cases[] = {{0, 0, 10}, {1, 0, 11}, {2, 1, 12}, {3, 2, 11}, // header, then stripes from the first data row
               {10, 0, 11}, {11, 0, 12}, {12, 0, 11},          // no header: the first row starts
               {15, 0, 10}, {16, 0, 13}, {16, 1, -1}, {17, 2, 13}};
  for (auto &c : cases) EXPECT_EQ(s.at(c.r, c.c), c.want) << c.r << "," << c.c;
}

TEST(TableStyles, PivotLayouts) {
  TableSheet s;
  CompactTable_TblStyle *st = s.style(u"Pivot");
  ASSERT_EQ(CompactTable_Tbl_addStyleElement(st, CompactTable_TblElement_TotalRow, 1, 1), 0); // grand-total row
  ASSERT_EQ(CompactTable_Tbl_addStyleElement(st, CompactTable_TblElement_PageFieldLabels, 2, 1), 0);
  ASSERT_EQ(CompactTable_Tbl_addStyleElement(st, CompactTable_TblElement_PageFieldValues, 3, 1), 0);
  ASSERT_EQ(CompactTable_Tbl_addStyleElement(st, CompactTable_TblElement_FirstSubtotalRow, 4, 1), 0);
  ASSERT_EQ(CompactTable_Tbl_addStyleElement(st, CompactTable_TblElement_FirstColumnSubheading, 0, 1), 0);
  const auto *first = (const CompactTable_TblStyleElement *)nullptr;
  void *e = nullptr;
  ArrayListStruct_getPtr(st->elements, 0, &e);
  first = (const CompactTable_TblStyleElement *)e;
  EXPECT_EQ(first->type, CompactTable_TblElement_GrandTotalRow);

  CompactTable_Tbl_Pivot *p = nullptr;
  // One row-heading column, data from row 2, headers from row 0; a page
  // block 1 wide and 2 high above the table.
  ASSERT_EQ(CompactTable_Tbl_Pivot_create(1, 2, 0, 0, 1, 2, 0, 0, 0, 99, &p), 0);
  const int32_t subtotal[] = {9};
  ASSERT_EQ(CompactTable_Tbl_Pivot_addRowSubTotals(p, 0, 1, subtotal, 5), 0); // row 4 of the table
  const int32_t grand[] = {10, 10};
  ASSERT_EQ(CompactTable_Tbl_Pivot_addGrandTotalRow(p, 2, grand, 5), 0); // row 5
  const CompactTable_CellAddress heading[] = {{6, 3}}, origin = {5, 2};
  ASSERT_EQ(CompactTable_Tbl_Pivot_addColumnHeadings(p, 0, 1, heading, &origin), 0);
  EXPECT_EQ(CompactTable_Tbl_Pivot_addColumnHeadings(p, 3, 1, heading, &origin), 19);
  s.area(u"Pivot", CompactTable_TblArea_TotalsRow | CompactTable_TblArea_ColumnHeaders, 5, 2, 10, 5, p);
  EXPECT_EQ(s.at(2, 2), 12);  // page-field label (rows 2-3, column 2)
  EXPECT_EQ(s.at(3, 3), 13);  // page-field value
  EXPECT_EQ(s.at(3, 4), -1);  // beyond the block's width
  EXPECT_EQ(s.at(9, 3), 14);  // subtotal row
  EXPECT_EQ(s.at(10, 5), 11); // grand-total row
  EXPECT_EQ(s.at(6, 3), 10);  // column subheading cell (relative to its origin)
  EXPECT_EQ(s.at(7, 3), -1);

  // Inserting two rows above and a column before moves the area.
  CompactTable_Tbl_adjustCells(s.t, 0, 1, 1, 2);
  EXPECT_EQ(s.at(11, 6), 14);
  EXPECT_EQ(s.at(12, 6), 11);
}

TEST(TableStyles, TheFillWalkShowsTableFills) {
  TableSheet s;
  CompactTable_TblStyle *st = s.style(u"Head");
  ASSERT_EQ(CompactTable_Tbl_addStyleElement(st, CompactTable_TblElement_HeaderRow, 2, 0), 0);
  s.area(u"Head", CompactTable_TblArea_HeaderRow, 1, 1, 3, 2);
  std::string seen;
  CompactTable_foreachFill(
      s.t,
      [](const CompactTable_Fill *f, void *d, int *) {
        *(std::string *)d += std::to_string(f->firstRow) + "," + std::to_string(f->firstColumn) +
                             (f->last != nullptr ? "-" + std::to_string(f->last->row) + "," +
                                                       std::to_string(f->last->column)
                                                 : "") +
                             ":" + std::to_string(f->foregroundIndex) + " ";
        return 0;
      },
      &seen);
  EXPECT_EQ(seen, "1,1-1,2:12 ");
}

namespace {

std::string fillsOf(CompactTable *t, int32_t first = 0, int32_t last = -1) {
  std::string seen;
  auto note = [](const CompactTable_Fill *f, void *d, int *) {
    *(std::string *)d += "(" + std::to_string(f->firstRow) + "," + std::to_string(f->firstColumn) + ")" +
                         (f->last != nullptr ? "-(" + std::to_string(f->last->row) + "," +
                                                   std::to_string(f->last->column) + ")"
                                             : "") +
                         ":" + std::to_string(f->foregroundIndex) + " ";
    return 0;
  };
  if (first <= last)
    CompactTable_foreachFillInRows(t, first, last, note, &seen);
  else
    CompactTable_foreachFill(t, note, &seen);
  return seen;
}

// The fills a scan of every address finds: the cell's own, else its table's.
std::string scanOf(CompactTable *t) {
  std::string seen;
  for (int32_t r = 0; r < t->sizes->rowsInUse; r++)
    for (int32_t c = 0; c < t->sizes->columnCount; c++) {
      CompactTable_CellAddress a = {r, c};
      CompactTable_Fill f = {};
      if (CompactTable_getCellFillColour(t, &a, &f))
        seen += "(" + std::to_string(r) + "," + std::to_string(c) + "):" + std::to_string(f.foregroundIndex) + " ";
    }
  return seen;
}

} // namespace

// A table on a sheet whose one other cell lies at the last row and column:
// the walk gives the table's fills and the far cell's, and costs what the
// sheet holds (a visit of every address up to the far cell would not end).
TEST(TableStyles, TheFillWalkOverATableAndAFarCellFollowsWhatTheSheetHolds) {
  TableSheet s(1048576, 16384);
  CompactTable_TblStyle *st = s.style(u"Banded");
  ASSERT_EQ(CompactTable_Tbl_addStyleElement(st, CompactTable_TblElement_HeaderRow, 2, 0), 0);
  ASSERT_EQ(CompactTable_Tbl_addStyleElement(st, CompactTable_TblElement_FirstRowStripe, 3, 0), 0);
  s.area(u"Banded", CompactTable_TblArea_HeaderRow | CompactTable_TblArea_RowStripes, 0, 0, 3, 1);
  CompactTable_XF solid = {};
  solid.fls = 1;
  solid.icvFore = 40;
  uint16_t xf = (uint16_t)CompactTable_Workbook_XF_getIndex(s.wb, &solid, 1);
  CompactTable_CellAddress far = {1048575, 16383};
  CompactTable_getCellAtAddress(s.t, &far, 1)->xfIndex = xf;
  ASSERT_EQ(s.t->sizes->rowsInUse, 1048576);
  EXPECT_EQ(fillsOf(s.t), "(0,0)-(0,1):12 (1,0)-(1,1):13 (3,0)-(3,1):13 (1048575,16383):40 ");
  EXPECT_EQ(fillsOf(s.t, 1000, 500000), "");
  EXPECT_EQ(fillsOf(s.t, 1048000, 1048575), "(1048575,16383):40 ");
}

// On random sheets with tables, cells and default runs, the walk gives
// what a scan of every address finds.
TEST(TableStyles, TheFillWalkMatchesAScanOfEveryAddress) {
  std::mt19937 random(11);
  auto pick = [&](int n) { return (int)(random() % (unsigned)n); };
  for (int round = 0; round < 60; round++) {
    int rows = 1 + pick(round < 30 ? 40 : 300), columns = 1 + pick(20);
    TableSheet s(rows, columns);
    CompactTable_TblStyle *st = s.style(u"Random");
    ASSERT_EQ(CompactTable_Tbl_addStyleElement(st, CompactTable_TblElement_HeaderRow, 0, 0), 0);
    ASSERT_EQ(CompactTable_Tbl_addStyleElement(st, CompactTable_TblElement_FirstRowStripe, 1, 0), 0);
    ASSERT_EQ(CompactTable_Tbl_addStyleElement(st, CompactTable_TblElement_FirstColumnStripe, 2, 0), 0);
    ASSERT_EQ(CompactTable_Tbl_addStyleElement(st, CompactTable_TblElement_LastColumn, 3, 0), 0);
    for (int i = pick(4); i > 0; i--) {
      int r = pick(rows + 2) - 1, c = pick(columns + 2) - 1;
      s.area(u"Random", pick(64), r, c, r + pick(12), c + pick(5));
    }
    CompactTable_XF solid = {};
    solid.fls = 1;
    for (int i = pick(20); i > 0; i--) {
      solid.icvFore = (uint8_t)(30 + pick(4));
      CompactTable_CellAddress a = {pick(rows), pick(columns)};
      CompactTable_getCellAtAddress(s.t, &a, 1)->xfIndex =
          pick(3) == 0 ? 0 : (uint16_t)CompactTable_Workbook_XF_getIndex(s.wb, &solid, 1);
    }
    for (int i = pick(4); i > 0; i--) {
      solid.icvFore = (uint8_t)(40 + pick(4));
      int r = pick(rows), c = pick(columns);
      CompactTable_DefaultRun run = {r, c, r + pick(round < 30 ? 6 : 200), c + pick(4),
                                     (uint16_t)CompactTable_Workbook_XF_getIndex(s.wb, &solid, 1)};
      ASSERT_EQ(CompactTable_addDefaultCellInfo(s.t, &run), 0);
    }
    EXPECT_EQ(FillTest_cells(fillsOf(s.t)), FillTest_cells(scanOf(s.t))) << "round " << round;
  }
}
