// Rows and columns inserted and deleted one at a time.
#include "libraries/excel/tests/cell_edit_fixture.h"

#include <string>
#include <utility>
#include <vector>

#include "libraries/excel/cell_format.h"
#include "libraries/excel/formula_list.h"
#include "libraries/formula/tests/eval_test_support.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"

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
  putNumber(s, 3, 1, 11);
  ASSERT_EQ(CompactTable_deleteRowAt(ctx, s.t, 2, 0), 0);
  ASSERT_NE(s.value(2, 1), nullptr); // its value went with it, the next one moved up
  EXPECT_EQ(s.value(2, 1)->value.number, 11);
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

/* ---- references, refusals, neighbour formats and the sheet's limit ---- */

namespace {

// A sheet with formulas typed into it, read back as the user would edit
// them.
struct RefSheet : evaltest::EvalSheet {
  std::string content(int r, int c) {
    CompactTable_CellAddress a = {r, c};
    uint16_t *text = nullptr;
    int err = CompactTable_getCellContent(ctx, s.t, &a, &text);
    std::string out = err != 0 ? "error" : text == nullptr ? "" : narrow(text);
    Pal_Mem_free(text);
    return out;
  }
};

struct RefCase {
  const char *formula;
  const char *afterInsert; // a row inserted at row 5
  const char *afterDelete; // row 5 deleted
};

} // namespace

TEST(RowColumnEdit, ReferencesFollowInsertedAndDeletedRows) {
  const RefCase cases[] = {
      {"=A5", "=A6", "=#REF!"},
      {"=A4", "=A4", "=A4"},
      {"=A6", "=A7", "=A5"},
      {"=$A$6*2", "=$A$7*2", "=$A$5*2"},
      {"=SUM(A2:A5)", "=SUM(A2:A6)", "=SUM(A2:A4)"},
      {"=SUM(A5:A8)", "=SUM(A6:A9)", "=SUM(A5:A7)"},
      {"=SUM(A5:A5)", "=SUM(A6:A6)", "=SUM(#REF!)"},
      {"=SUM(A6:B9)", "=SUM(A7:B10)", "=SUM(A5:B8)"},
      {"=SUM(A1:A4)", "=SUM(A1:A4)", "=SUM(A1:A4)"},
      {"=SUM(A:A)", "=SUM(A:A)", "=SUM(A:A)"},
      {"=A5+1.2.3", "=A6+1.2.3", "=#REF!+1.2.3"}, // kept as text: rewritten as text
  };
  for (bool insert : {true, false}) {
    RefSheet e;
    for (int i = 0; i < (int)(sizeof cases / sizeof *cases); i++) {
      CompactTable_CellAddress a = {0, i};
      std::u16string t = evaltest::wide(cases[i].formula);
      // A formula kept as text is stored; its evaluation fails.
      int err = CompactTable_setCellContent(e.ctx, e.s.t, &a, 0, 0, (const uint16_t *)t.c_str(), 0);
      ASSERT_TRUE(err == 0 || err == 0x6700) << i;
    }
    // A formula below the edit moves with its row and keeps its target.
    ASSERT_EQ(e.type("C20", "=A1+A30"), 0);
    ASSERT_EQ(insert ? CompactTable_insertRowAt(e.ctx, e.s.t, 4, 0) : CompactTable_deleteRowAt(e.ctx, e.s.t, 4, 0), 0);
    for (int i = 0; i < (int)(sizeof cases / sizeof *cases); i++)
      EXPECT_EQ(e.content(0, i), insert ? cases[i].afterInsert : cases[i].afterDelete)
          << cases[i].formula << (insert ? " insert" : " delete");
    EXPECT_EQ(e.content(insert ? 20 : 18, 2), insert ? "=A1+A31" : "=A1+A29");
    EXPECT_EQ(CompactTable_numCellFormulas(e.s.t), (int)(sizeof cases / sizeof *cases) + 1);
  }
}

TEST(RowColumnEdit, ReferencesFollowInsertedAndDeletedColumns) {
  RefSheet e;
  ASSERT_EQ(e.type("A10", "=C1+B1+SUM(B1:D1)+SUM(C1:C2)"), 0);
  ASSERT_EQ(e.type("E10", "=A10"), 0);
  ASSERT_EQ(CompactTable_insertColumnAt(e.ctx, e.s.t, 2, 0), 0);
  EXPECT_EQ(e.content(9, 0), "=D1+B1+SUM(B1:E1)+SUM(D1:D2)");
  EXPECT_EQ(e.content(9, 5), "=A10");
  ASSERT_EQ(CompactTable_deleteColumnAt(e.ctx, e.s.t, 3, 0), 0);
  EXPECT_EQ(e.content(9, 0), "=#REF!+B1+SUM(B1:D1)+SUM(#REF!)");
  EXPECT_EQ(e.content(9, 4), "=A10");
}

TEST(RowColumnEdit, DependentsAreTheFormulasReferringIntoTheRange) {
  RefSheet e;
  ASSERT_EQ(e.type("A1", "=B5"), 0);
  ASSERT_EQ(e.type("A2", "=SUM(B1:B4)"), 0);
  ASSERT_EQ(e.type("A3", "=SUM(C1:D9)"), 0);
  e.type("A4", "=1.2.3"); // kept as text: always a dependent
  ASSERT_EQ(e.type("A6", "=7"), 0);
  std::string found;
  auto collect = [](void *data, int32_t row, int32_t column) {
    *(std::string *)data += std::to_string(row) + "," + std::to_string(column) + " ";
    return 0;
  };
  ASSERT_EQ(CompactTable_findDependencies(e.s.t, 4, 0, 4, 9, collect, &found), 0);
  EXPECT_EQ(found, "0,0 2,0 3,0 ");
  auto stop = [](void *, int32_t, int32_t) { return 5; };
  EXPECT_EQ(CompactTable_findDependencies(e.s.t, 0, 0, 9, 9, stop, nullptr), 5);
}

// Kinds of attached objects for the rules below: each counts the objects
// it is given to free.
namespace {
int fixedFreed = 0, keptFreed = 0, plainFreed = 0;
void fixedKind(CompactTable_AttachedObject *) { fixedFreed++; }
void keptKind(CompactTable_AttachedObject *) { keptFreed++; }
void plainKind(CompactTable_AttachedObject *) { plainFreed++; }
} // namespace

TEST(RowColumnEdit, ArraysAndAttachedObjectsThatCannotFollowRefuseBeingCut) {
  Sheet s;
  // An array formula filling rows 3-5 of column B, a two-row one in rows
  // 10-11 of column D.
  auto array = [&](int r0, int r1, int c) {
    CompactTable_Formula *f = CompactTable_Formula_create();
    auto *range = (CompactTable_CellAddress *)Pal_Mem_malloc(2 * sizeof(CompactTable_CellAddress));
    range[0] = {r0, c};
    range[1] = {r1, c};
    f->row = r0;
    f->column = c;
    f->kind = CompactTable_Formula_Array;
    f->range = range;
    ASSERT_EQ(CompactTable_addFormulaToList(&s.t->formulas, f), 0);
  };
  array(3, 5, 1);
  array(10, 11, 3);
  // Objects that follow any edit (rows 20-22 of column A, and a sheet-wide
  // one), a fixed-size one (rows 30-32 of column C), never-dropped ones
  // (E41 alone, rows 44-45 of column F).
  ASSERT_EQ(CompactTable_attachObject(s.t, nullptr, 20, 0, 22, 0, nullptr, 0), 0);
  ASSERT_EQ(CompactTable_attachObject(s.t, nullptr, 0, 0, s.wb->lastRow, s.wb->lastColumn, nullptr, 0), 0);
  ASSERT_EQ(CompactTable_attachObject(s.t, fixedKind, 30, 2, 32, 2, nullptr, 0), 0);
  ASSERT_EQ(CompactTable_attachObject(s.t, keptKind, 40, 4, 40, 4, nullptr, 0), 0);
  ASSERT_EQ(CompactTable_attachObject(s.t, keptKind, 44, 5, 45, 5, nullptr, 0), 0);
  CompactTable_setAttachedKindRules(s.t, fixedKind, CompactTable_Attached_FixedSize);
  CompactTable_setAttachedKindRules(s.t, keptKind, CompactTable_Attached_NeverDrop);
  struct Case {
    bool row, insert;
    int at, expected;
  } cases[] = {
      {true, false, 4, 0x6709},  {true, false, 3, 0x6709},  {true, true, 4, 0x6709},  {true, true, 5, 0x6709},
      {true, true, 3, 0},        {true, true, 11, 0},       {true, false, 2, 0},      {false, false, 1, 0},
      // Ordinary objects follow: no refusal through them.
      {true, false, 21, 0},      {true, false, 20, 0},      {true, true, 21, 0},      {true, true, 20, 0},
      {false, false, 0, 0},      {false, true, 0, 0},
      // A fixed-size object refuses edits through it, not beside it.
      {true, false, 31, 0x6708}, {true, false, 30, 0x6708}, {true, true, 31, 0x6708}, {true, false, 32, 0x6708},
      {true, true, 30, 0},       {true, true, 33, 0},       {true, false, 29, 0},     {false, false, 2, 0x6708},
      {false, true, 2, 0},       {false, true, 3, 0},
      // A never-dropped object refuses losing its last line only.
      {true, false, 40, 0x6708}, {false, false, 4, 0x6708}, {true, true, 40, 0},      {false, true, 4, 0},
      {true, false, 44, 0},      {false, false, 5, 0x6708},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(allowRowColInsertDelete(s.t, c.at, c.row, c.insert), c.expected)
        << (c.row ? "row " : "column ") << c.at << (c.insert ? " insert" : " delete");
  }
  // A refusal changes nothing.
  EXPECT_EQ(CompactTable_deleteRowAt(ctx, s.t, 4, 0), 0x6709);
  EXPECT_EQ(CompactTable_deleteRowAt(ctx, s.t, 31, 0), 0x6708);
  EXPECT_EQ(s.t->sizes->rowCount, 50);
  CompactTable_AttachedKind *fixed = CompactTable_getAttachedObjectList(s.t, fixedKind);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(fixed->first->firstRow, 30);
  // An array moves whole with an insertion above it.
  ASSERT_EQ(CompactTable_insertRowAt(ctx, s.t, 2, 0), 0);
  CompactTable_CellAddress at = {4, 1};
  const CompactTable_Formula *f = CompactTable_findCellFormula(s.t, &at);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(((const CompactTable_CellAddress *)f->range)[1].row, 6);
  EXPECT_EQ(fixed->first->firstRow, 31);
  EXPECT_EQ(fixed->first->lastRow, 33);
}

TEST(RowColumnEdit, AttachedObjectsFollowTheirLines) {
  Sheet s;
  plainFreed = 0;
  int32_t lastRow = s.wb->lastRow, lastColumn = s.wb->lastColumn;
  // B3:C4, D10 alone, a record over every row of column F, one over every
  // column of row 8, and the sheet-wide one.
  ASSERT_EQ(CompactTable_attachObject(s.t, plainKind, 2, 1, 3, 2, nullptr, 0), 0);
  ASSERT_EQ(CompactTable_attachObject(s.t, plainKind, 9, 3, 9, 3, nullptr, 0), 0);
  ASSERT_EQ(CompactTable_attachObject(s.t, plainKind, 0, 5, lastRow, 5, nullptr, 0), 0);
  ASSERT_EQ(CompactTable_attachObject(s.t, plainKind, 7, 0, 7, lastColumn, nullptr, 0), 0);
  ASSERT_EQ(CompactTable_attachObject(s.t, plainKind, 0, 0, lastRow, lastColumn, nullptr, 0), 0);
  auto ranges = [&]() {
    std::string out;
    CompactTable_AttachedKind *k = CompactTable_getAttachedObjectList(s.t, plainKind);
    for (CompactTable_AttachedObject *o = k != nullptr ? k->first : nullptr; o != nullptr; o = o->next)
      out = std::to_string(o->firstRow) + "," + std::to_string(o->firstColumn) + ":" + std::to_string(o->lastRow) +
            "," + std::to_string(o->lastColumn) + " " + out;
    return out;
  };
  std::string R = std::to_string(lastRow), C = std::to_string(lastColumn);
  // A row above everything but the sheet-wide and column-wide objects.
  ASSERT_EQ(CompactTable_insertRowAt(ctx, s.t, 0, 0), 0);
  EXPECT_EQ(ranges(), "3,1:4,2 10,3:10,3 0,5:" + R + ",5 8,0:8," + C + " 0,0:" + R + "," + C + " ");
  // A row inside B4:C5 grows it; one through the row record moves it on.
  ASSERT_EQ(CompactTable_insertRowAt(ctx, s.t, 4, 0), 0);
  EXPECT_EQ(ranges(), "3,1:5,2 11,3:11,3 0,5:" + R + ",5 9,0:9," + C + " 0,0:" + R + "," + C + " ");
  // Column B goes: the area shrinks, D12 and column F move left.
  ASSERT_EQ(CompactTable_deleteColumnAt(ctx, s.t, 1, 0), 0);
  EXPECT_EQ(ranges(), "3,1:5,1 11,2:11,2 0,4:" + R + ",4 9,0:9," + C + " 0,0:" + R + "," + C + " ");
  EXPECT_EQ(plainFreed, 0);
  // The only cell of C12 goes, then the only row of the row record: both
  // are freed through their kind.
  ASSERT_EQ(CompactTable_deleteColumnAt(ctx, s.t, 2, 0), 0);
  ASSERT_EQ(CompactTable_deleteRowAt(ctx, s.t, 9, 0), 0);
  EXPECT_EQ(ranges(), "3,1:5,1 0,3:" + R + ",3 0,0:" + R + "," + C + " ");
  EXPECT_EQ(plainFreed, 2);
}

TEST(RowColumnEdit, NewLinesTakeTheFormatsOfTheirNeighbours) {
  Sheet s;
  CompactTable_XF filled = s.wb->xfs[15];
  filled.fls = 1;
  filled.icvFore = 10;
  CompactTable_XF bordered = filled;
  bordered.borderStyle[CompactTable_Border_Bottom] = 5;
  int plain = -1, thick = -1;
  ASSERT_EQ(getOrCreateXFi(s.t, &filled, &plain), 0);
  ASSERT_EQ(getOrCreateXFi(s.t, &bordered, &thick), 0);
  auto put = [&](int r, int c, int xf) {
    CompactTable_CellAddress a = {r, c};
    CompactTable_getCellAtAddress(s.t, &a, 1)->xfIndex = (uint16_t)xf;
    CompactTable_cellXfChanged(s.t);
  };
  put(2, 0, thick); // filled with a bottom border, nothing below
  put(2, 1, thick); // the row below carries the same border
  put(3, 1, thick);
  put(2, 2, plain);
  ASSERT_EQ(CompactTable_insertRowAt(ctx, s.t, 3, 1), 0);
  ASSERT_NE(s.cell(3, 0), nullptr);
  EXPECT_EQ(s.cell(3, 0)->xfIndex, plain); // the fill, not the border
  EXPECT_EQ(s.cell(3, 1)->xfIndex, thick);
  EXPECT_EQ(s.cell(3, 2)->xfIndex, plain);
  EXPECT_EQ(s.cell(3, 3), nullptr); // the default: no cell
  // Inside a merge area the new cell takes the area's format.
  CompactTable_MergeArea area = {5, 6, 5, 8};
  ASSERT_EQ(CompactTable_addMergeArea(ctx, s.t, &area, 1), 0);
  put(6, 5, plain);
  put(7, 5, thick);
  put(8, 5, plain);
  ASSERT_EQ(CompactTable_insertRowAt(ctx, s.t, 8, 0), 0);
  EXPECT_EQ(s.t->store->merges[0].lastRow, 9);
  EXPECT_EQ(s.cell(8, 5)->xfIndex, thick); // the area starts before the row above
  EXPECT_EQ(CompactTable_validateTableStructure(s.t), 0);
}

TEST(RowColumnEdit, InsertingIntoAFullSheetDropsItsLastLine) {
  for (bool rows : {true, false}) {
    RefSheet e;
    int32_t lastRow = e.s.wb->lastRow, lastColumn = e.s.wb->lastColumn;
    CompactTable_Workbook *wb = nullptr;
    CompactTable *t = nullptr;
    ASSERT_EQ(celledit::makeSheet(&wb, &t, rows ? lastRow + 1 : 8, rows ? 4 : lastColumn + 1), 0);
    std::swap(e.s.wb, wb);
    std::swap(e.s.t, t);
    celledit::freeSheet(wb, t);
    int32_t last = rows ? lastRow : lastColumn;
    auto name = [&](int line) {
      char b[16];
      SSheet_Utils_getCellRefString(rows ? 0 : line, rows ? line : 0, 0, 0, b);
      return std::string(b);
    };
    // The last line holds a value, a formula and the end of a merge area;
    // formulas refer to it.
    CompactTable_CellAddress lastCell = {rows ? last : 0, rows ? 0 : last};
    ASSERT_EQ(e.type(name(last).c_str(), "7"), 0);
    ASSERT_EQ(e.type(name(last - 1).c_str(), "=" + name(last) + "*2"), 0);
    ASSERT_EQ(e.type(rows ? "B1" : "A2", "=SUM(" + name(1) + ":" + name(last) + ")"), 0);
    CompactTable_MergeArea m = rows ? CompactTable_MergeArea{1, last - 2, 1, last} : CompactTable_MergeArea{last - 2, 1, last, 1};
    ASSERT_EQ(CompactTable_addMergeArea(e.ctx, e.s.t, &m, 1), 0);
    ASSERT_EQ(rows ? CompactTable_insertRowAt(e.ctx, e.s.t, 0, 0) : CompactTable_insertColumnAt(e.ctx, e.s.t, 0, 0), 0);
    EXPECT_EQ(rows ? e.s.t->sizes->rowCount : e.s.t->sizes->columnCount, last + 1);
    // The 7 dropped off (not wrapped to the first line); the formula above
    // it moved into its place, its reference gone.
    EXPECT_EQ(e.cell(name(last).c_str()), "num 14");
    EXPECT_EQ(e.content(lastCell.row, lastCell.column), "=#REF!*2");
    EXPECT_EQ(e.s.value(0, 0), nullptr);
    EXPECT_EQ(e.content(1, 1), "=SUM(" + name(2) + ":" + name(last) + ")");
    EXPECT_EQ(rows ? e.s.t->store->merges[0].lastRow : e.s.t->store->merges[0].lastColumn, last);
    EXPECT_EQ(rows ? e.s.t->store->merges[0].firstRow : e.s.t->store->merges[0].firstColumn, last - 1);
    for (int32_t i = 0; i < e.s.t->store->count; i++)
      EXPECT_LE(rows ? CompactTable_CellStore_row(e.s.t->store, i) : CompactTable_CellStore_column(e.s.t->store, i), last);
    EXPECT_EQ(CompactTable_validateTableStructure(e.s.t), 0);
  }
}

/* ---- allocation failures ---- */

namespace {

bool inconsistent = false;

// A sheet with values, formulas (tokens and text), a merge area and a
// bordered cell, then each of the four edits; the sheet is checked after
// each, and everything is freed whatever failed.
int editUnderFailures(void *) {
  CompactTable_Workbook *wb = nullptr;
  CompactTable *t = nullptr;
  int err = celledit::makeSheet(&wb, &t, 20, 6);
  for (int i = 0; err == 0 && i < 4; i++) {
    CompactTable_CellFormat *d = CompactTable_createCellFormat(CompactTable_Value_Double, 2 + i, 1, nullptr);
    if (d == nullptr) {
      err = 1;
      break;
    }
    d->value.number = i;
    d->xf = 15;
    err = CompactTable_setCellFormat(valueCtx, t, d, 0, nullptr, 0);
  }
  const char *text = "SUM(B3:B6)+B4";
  const uint8_t ref[6] = {0x44, 4, 0, 0, 1, 0xC0}; // B5, relative
  for (int k = 0; err == 0 && k < 2; k++) {
    CompactTable_Formula *f = CompactTable_Formula_create();
    void *bytes = Pal_Mem_malloc(k == 0 ? strlen(text) + 1 : sizeof ref);
    if (f == nullptr || bytes == nullptr) {
      CompactTable_Formula_destroy(f);
      Pal_Mem_free(bytes);
      err = 1;
      break;
    }
    if (k == 0) memcpy(bytes, text, strlen(text) + 1);
    else memcpy(bytes, ref, sizeof ref);
    f->row = 10 + k;
    f->column = 2;
    f->bytecode = bytes;
    f->tokenLength = k == 0 ? 1 : sizeof ref;
    f->totalLength = (uint16_t)(k == 0 ? strlen(text) + 1 : sizeof ref);
    err = CompactTable_addFormulaToList(&t->formulas, f);
  }
  // The same text kept in its record's own block: an edit replaces it.
  if (err == 0) {
    CompactTable_Formula *f = CompactTable_Formula_createWithCode(text, (uint32_t)strlen(text) + 1);
    if (f == nullptr) {
      err = 1;
    } else {
      f->row = 12;
      f->column = 2;
      f->tokenLength = 1;
      f->totalLength = (uint16_t)(strlen(text) + 1);
      err = CompactTable_addFormulaToList(&t->formulas, f);
    }
  }
  CompactTable_MergeArea area = {3, 4, 4, 7};
  if (err == 0) err = CompactTable_addMergeArea(nullptr, t, &area, 1);
  if (err == 0) {
    CompactTable_XF xf = wb->xfs[15];
    xf.fls = 1;
    xf.borderStyle[0] = 2;
    int index = -1;
    err = getOrCreateXFi(t, &xf, &index);
    CompactTable_CellAddress a = {8, 0};
    CompactTable_CellData *cell = err == 0 ? CompactTable_getCellAtAddress(t, &a, 1) : nullptr;
    if (err == 0 && cell == nullptr) err = 1;
    if (err == 0) {
      cell->xfIndex = (uint16_t)index;
      CompactTable_cellXfChanged(t);
    }
  }
  if (err == 0) err = CompactTable_FillContentArray(t);
  for (int step = 0; err == 0 && step < 4; step++) {
    switch (step) {
    case 0: err = CompactTable_insertRowAt(ctx, t, 5, 1); break;
    case 1: err = CompactTable_insertColumnAt(ctx, t, 1, 1); break;
    case 2: err = CompactTable_deleteRowAt(ctx, t, 3, 1); break;
    default: err = CompactTable_deleteColumnAt(ctx, t, 2, 1); break;
    }
    if (CompactTable_validateTableStructure(t) != 0) inconsistent = true;
  }
  celledit::freeSheet(wb, t);
  return err;
}

} // namespace

// A formula whose text lies in its record's block follows an inserted row
// as one with a block of its own does.
TEST(RowColumnEdit, CodeInTheRecordsBlockFollowsAnInsertedRow) {
  CompactTable_Workbook *wb = nullptr;
  CompactTable *t = nullptr;
  ASSERT_EQ(celledit::makeSheet(&wb, &t, 20, 6), 0);
  const char *text = "SUM(B3:B6)+B4";
  CompactTable_Formula *f = CompactTable_Formula_createWithCode(text, (uint32_t)strlen(text) + 1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->sharedIndex, -1);
  f->row = 10;
  f->column = 2;
  f->tokenLength = 1;
  f->totalLength = (uint16_t)(strlen(text) + 1);
  ASSERT_EQ(CompactTable_addFormulaToList(&t->formulas, f), 0);
  ASSERT_EQ(CompactTable_insertRowAt(ctx, t, 4, 1), 0);
  CompactTable_CellAddress a = {11, 2};
  const CompactTable_Formula *moved = CompactTable_findCellFormula(t, &a);
  ASSERT_NE(moved, nullptr);
  EXPECT_STREQ((const char *)moved->bytecode, "SUM(B3:B7)+B4");
  celledit::freeSheet(wb, t);
}

TEST(RowColumnEdit, EveryAllocationFailureLeavesAConsistentSheetAndNoLeak) {
  Pal_Mem_Test_Report r;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(editUnderFailures, nullptr, Pal_Mem_Test_AllowRecovery, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault;
  EXPECT_GT(r.runs, 20u);
  EXPECT_FALSE(inconsistent);
}

// Replacing a shared group's master hands the role to the group's leftmost
// column's topmost record; none of the group's source records is copied
// any more. A record without tokens only deletes.
TEST(FormulaList, AReplacedMasterHandsOnItsGroup) {
  Sheet s;
  auto add = [&](int r, int c, int kind, int group) {
    CompactTable_Formula *f = CompactTable_Formula_create();
    f->row = r;
    f->column = c;
    f->kind = kind;
    f->sharedIndex = group;
    f->flags = CompactTable_Formula_FromSource;
    f->bytecode = Pal_Mem_calloc(1, 3);
    f->tokenLength = f->totalLength = 3;
    ASSERT_EQ(CompactTable_addFormulaToList(&s.t->formulas, f), 0);
  };
  add(1, 1, CompactTable_Formula_SharedMaster, 0);
  add(1, 3, CompactTable_Formula_Shared, 0);
  add(2, 0, CompactTable_Formula_Shared, 0);
  add(5, 5, CompactTable_Formula_Normal, -1);
  CompactTable_Formula *typed = CompactTable_Formula_create();
  typed->row = 1;
  typed->column = 1;
  typed->bytecode = Pal_Mem_calloc(1, 3);
  typed->tokenLength = typed->totalLength = 3;
  int changed = 0;
  ASSERT_EQ(CompactTable_setCellFormula(s.t, typed, &changed), 0);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(CompactTable_numCellFormulas(s.t), 4);
  CompactTable_CellAddress a = {2, 0}, b = {1, 3}, c = {5, 5}, at = {1, 1};
  EXPECT_EQ(CompactTable_findCellFormula(s.t, &a)->kind, CompactTable_Formula_SharedMaster);
  EXPECT_EQ(CompactTable_findCellFormula(s.t, &b)->kind, CompactTable_Formula_Shared);
  EXPECT_EQ(CompactTable_findCellFormula(s.t, &a)->flags & CompactTable_Formula_FromSource, 0);
  EXPECT_EQ(CompactTable_findCellFormula(s.t, &b)->flags & CompactTable_Formula_FromSource, 0);
  EXPECT_NE(CompactTable_findCellFormula(s.t, &c)->flags & CompactTable_Formula_FromSource, 0);
  EXPECT_EQ(CompactTable_findCellFormula(s.t, &at)->sharedIndex, 0);
  CompactTable_Formula *none = CompactTable_Formula_create();
  none->row = 5;
  none->column = 5;
  ASSERT_EQ(CompactTable_setCellFormula(s.t, none, &changed), 0);
  EXPECT_EQ(CompactTable_findCellFormula(s.t, &c), nullptr);
  EXPECT_EQ(CompactTable_numCellFormulas(s.t), 3);
  EXPECT_EQ(CompactTable_setCellFormula(nullptr, nullptr, &changed), 16);
  CompactTable_destroyFormulaList(s.t);
  EXPECT_EQ(CompactTable_numCellFormulas(s.t), 0);
}

// A reader's array of records in address order becomes the list as it is:
// found, grown and replaced in like any other; a second one finds the list
// there and is freed with its records.
TEST(FormulaList, AnAdoptedArrayIsTheList) {
  Sheet s;
  auto record = [](int r, int c) {
    CompactTable_Formula *f = CompactTable_Formula_createWithCode("A1", 3);
    f->row = r;
    f->column = c;
    f->tokenLength = 1;
    f->totalLength = 3;
    return f;
  };
  auto **array = (CompactTable_Formula **)Pal_Mem_malloc(4 * sizeof(CompactTable_Formula *));
  ASSERT_NE(array, nullptr);
  array[0] = record(0, 1), array[1] = record(0, 3), array[2] = record(2, 0);
  ASSERT_EQ(CompactTable_adoptFormulaList(&s.t->formulas, array, 3, 4), 0);
  EXPECT_EQ(CompactTable_numCellFormulas(s.t), 3);
  ASSERT_EQ(CompactTable_addFormulaToList(&s.t->formulas, record(4, 4)), 0);
  ASSERT_EQ(CompactTable_addFormulaToList(&s.t->formulas, record(5, 0)), 0);
  ASSERT_EQ(CompactTable_addFormulaToList(&s.t->formulas, record(1, 0)), 0);
  CompactTable_Formula *again = record(0, 3);
  again->flags = 4;
  ASSERT_EQ(CompactTable_addFormulaToList(&s.t->formulas, again), 0);
  EXPECT_EQ(CompactTable_numCellFormulas(s.t), 6);
  const int32_t order[][2] = {{0, 1}, {0, 3}, {1, 0}, {2, 0}, {4, 4}, {5, 0}};
  for (int i = 0; i < 6; i++) {
    void *p = nullptr;
    ArrayListPtr_get(s.t->formulas, i, &p);
    EXPECT_EQ(((CompactTable_Formula *)p)->row, order[i][0]);
    EXPECT_EQ(((CompactTable_Formula *)p)->column, order[i][1]);
  }
  CompactTable_CellAddress replaced = {0, 3};
  EXPECT_EQ(CompactTable_findCellFormula(s.t, &replaced), again);
  auto **second = (CompactTable_Formula **)Pal_Mem_malloc(sizeof(CompactTable_Formula *));
  ASSERT_NE(second, nullptr);
  second[0] = record(9, 9);
  EXPECT_EQ(CompactTable_adoptFormulaList(&s.t->formulas, second, 1, 1), 16);
  EXPECT_EQ(CompactTable_adoptFormulaList(nullptr, nullptr, 0, 0), 16);
  EXPECT_EQ(CompactTable_numCellFormulas(s.t), 6);
  CompactTable_destroyFormulaList(s.t);
  EXPECT_EQ(CompactTable_numCellFormulas(s.t), 0);
}

namespace {

// A shared group down column B (its master a record at B1, its other cells
// B2:B10 a run) and cells with a formula each down column C (C1:C10, a
// run), each reading the A cell beside it.
void putRuns(Sheet &s) {
  auto model = [](int32_t row, int32_t column, int kind, int32_t group) {
    // tRef A<row+1> (both parts relative), tInt 2, tMul.
    const uint8_t code[] = {0x24, (uint8_t)row, 0, 0, 0, 0xC0, 0x1E, 2, 0, 0x05};
    CompactTable_Formula *f = CompactTable_Formula_createWithCode(code, sizeof code);
    f->row = row;
    f->column = column;
    f->kind = (uint8_t)kind;
    f->sharedIndex = group;
    f->tokenLength = f->totalLength = sizeof code;
    return f;
  };
  ASSERT_EQ(CompactTable_addFormulaToList(&s.t->formulas, model(0, 1, CompactTable_Formula_SharedMaster, 0)), 0);
  CompactTable_FormulaRuns &runs = s.t->formulaRuns;
  runs.runs = (CompactTable_FormulaRun *)Pal_Mem_malloc(2 * sizeof(CompactTable_FormulaRun));
  ASSERT_NE(runs.runs, nullptr);
  runs.runs[0] = {1, 1, 9, model(1, 1, CompactTable_Formula_Shared, 0)};
  runs.runs[1] = {2, 0, 9, model(0, 2, CompactTable_Formula_Normal, -1)};
  runs.count = runs.capacity = 2;
}

// The formula of the cell, read without changing the sheet: its record,
// or for a cell of a run its formula made into made and code; null for
// none.
const CompactTable_Formula *heldFormula(const CompactTable *t, int32_t row, int32_t column, CompactTable_Formula *made,
                                        uint8_t code[64]) {
  const CompactTable_Formula *f = nullptr;
  for (int i = 0; t->formulas != nullptr && i < ArrayListPtr_size(t->formulas) && f == nullptr; i++) {
    void *p = nullptr;
    ArrayListPtr_get(t->formulas, i, &p);
    auto *g = (const CompactTable_Formula *)p;
    if (g->row == row && g->column == column) f = g;
  }
  const CompactTable_FormulaRun *run = CompactTable_findFormulaRun(t, row, column);
  if (run == nullptr) return f;
  EXPECT_EQ(f, nullptr) << "a record and a run at " << row << "," << column;
  CompactTable_FormulaRun_formulaAt(run, row, made, code);
  return made;
}

// Each formula of B1:C10 (its kind, group and code), read without changing
// the sheet.
std::string formulasOf(const CompactTable *t) {
  std::string out;
  for (int32_t row = 0; row < 10; row++)
    for (int32_t column = 1; column <= 2; column++) {
      CompactTable_Formula made;
      uint8_t code[64];
      const CompactTable_Formula *f = heldFormula(t, row, column, &made, code);
      out += std::to_string(row) + "," + std::to_string(column) + ":";
      if (f == nullptr) {
        out += "none ";
        continue;
      }
      out += std::to_string(f->kind) + "/" + std::to_string(f->sharedIndex) + "/";
      for (int k = 0; k < f->tokenLength; k++) out += std::to_string(((const uint8_t *)f->bytecode)[k]) + ".";
      out += " ";
    }
  return out;
}

} // namespace

// A formula removed from a cell of a run splits the run (its first, a
// middle and its last cell), and a removed master hands its role to the
// group's next cell, taken out of its run: the same formulas as when each
// was a record. With each allocation from the n-th on failing, the removal
// says it ran out of memory and the formulas stay as they were.
TEST(FormulaList, AFormulaRemovedFromARunSplitsItOrSaysMemoryRanOut) {
  const int32_t cells[][2] = {{5, 2}, {0, 2}, {9, 2}, {0, 1}, {5, 1}};
  for (const auto &cell : cells) {
    SCOPED_TRACE(std::to_string(cell[0]) + "," + std::to_string(cell[1]));
    std::string expected;
    {
      Sheet records;
      putRuns(records);
      ASSERT_EQ(CompactTable_unpackFormulaRuns(records.t), 0);
      int removed = 0;
      ASSERT_EQ(CompactTable_removeCellFormula(records.t, cell[0], cell[1], nullptr, &removed), 0);
      EXPECT_EQ(removed, 1);
      expected = formulasOf(records.t);
    }
    bool done = false;
    for (unsigned long n = 1; !done && n < 50; n++) {
      Sheet s;
      putRuns(s);
      const std::string before = formulasOf(s.t);
      int32_t group = -2;
      int removed = -1;
      Pal_Mem_Test_failAllocation(n, 0);
      int err = CompactTable_removeCellFormula(s.t, cell[0], cell[1], &group, &removed);
      done = Pal_Mem_Test_failuresInjected() == 0;
      Pal_Mem_Test_disarm();
      if (err != 0) {
        EXPECT_EQ(err, 1) << n;
        EXPECT_EQ(removed, 0) << n;
        EXPECT_EQ(formulasOf(s.t), before) << n;
        EXPECT_EQ(CompactTable_numCellFormulas(s.t), 20) << n;
      } else {
        EXPECT_EQ(removed, 1) << n;
        EXPECT_EQ(group, cell[0] == 0 && cell[1] == 1 ? 0 : -1) << n;
        EXPECT_EQ(formulasOf(s.t), expected) << n;
        EXPECT_EQ(CompactTable_numCellFormulas(s.t), 19) << n;
        // Only the run the cell lay in changed.
        EXPECT_LE(s.t->formulaRuns.count, 3) << n;
        EXPECT_GE(s.t->formulaRuns.count, 1) << n;
      }
    }
    EXPECT_TRUE(done);
  }
}

// A sheet that keeps the bottoms of its first rows only (those below are
// of the default height): heights set, rows put in and taken out above,
// within and below the kept rows leave every row where a sheet that keeps
// them all has it, and the rows below the last of a height of its own stay
// unkept.
TEST(RowColumnEdit, RowsBelowTheKeptOnesFollowTheDefaultHeight) {
  CompactTable_Workbook *wb = nullptr;
  ASSERT_EQ(CompactTable_Workbook_create(0, &wb), 0);
  CompactTable_TableSizes *sizes = CompactTable_createTableSizesStoring(200, 5, 10, 7000);
  ASSERT_NE(sizes, nullptr);
  CompactTable *t = nullptr;
  ASSERT_EQ(CompactTable_create(&sizes, &t), 0);
  ASSERT_EQ(CompactTable_Workbook_addTable(wb, t, nullptr, nullptr), 0);
  CompactTable_XF xf = {};
  for (int i = 0; i < 16; i++) {
    xf.font = (uint16_t)i;
    ASSERT_GE(CompactTable_Workbook_XF_getIndex(wb, &xf, 0), 0);
  }
  wb->defaultXf = 15;
  const int32_t d = t->sizes->defaultRowHeight;
  std::vector<int64_t> heights(200, d);
  auto check = [&](const char *step) {
    SCOPED_TRACE(step);
    const CompactTable_TableSizes *z = t->sizes;
    ASSERT_EQ(z->rowCount, (int32_t)heights.size());
    int64_t bottom = 0;
    for (int32_t r = 0; r < z->rowCount; r++) {
      bottom += heights[r];
      ASSERT_EQ(CompactTable_rowBottom(z, r), bottom) << r;
      ASSERT_EQ(CompactTable_rowAtDepth(z, bottom - 1), r) << r;
    }
    EXPECT_EQ(z->totalHeight, bottom);
    EXPECT_EQ(CompactTable_rowAtDepth(z, bottom), z->rowCount);
    EXPECT_LE(t->borders->horizontalEnd, z->rowCount + 1);
  };
  check("made");
  CompactTable_setRowHeight(ctx, t, 3, 30000), heights[3] = 30000;
  CompactTable_setRowHeight(ctx, t, 120, 20000), heights[120] = 20000;
  check("heights");
  EXPECT_EQ(t->sizes->rowsStored, 121);
  ASSERT_EQ(CompactTable_insertRowAt(ctx, t, 150, 0), 0); // below the kept rows: of the default height
  heights.insert(heights.begin() + 150, d);
  check("inserted below");
  EXPECT_EQ(t->sizes->rowsStored, 121);
  ASSERT_EQ(CompactTable_insertRowAt(ctx, t, 121, 0), 0); // takes the height of the row above
  heights.insert(heights.begin() + 121, 20000);
  check("inserted after a kept row");
  ASSERT_EQ(CompactTable_insertRowAt(ctx, t, 4, 0), 0);
  heights.insert(heights.begin() + 4, 30000);
  check("inserted within");
  ASSERT_EQ(CompactTable_deleteRowAt(ctx, t, 2, 0), 0);
  heights.erase(heights.begin() + 2);
  ASSERT_EQ(CompactTable_deleteRowAt(ctx, t, 190, 0), 0);
  heights.erase(heights.begin() + 190);
  check("deleted");
  EXPECT_LT(t->sizes->rowsStored, 130);

  CompactTable_destroy(t);
  CompactTable_Workbook_destroy(wb);
}

namespace {

// Reference tokens: a cell, or an area, each part relative where its flag
// is set.
void refToken(std::vector<uint8_t> &code, int32_t row, int32_t column, bool relativeRow, bool relativeColumn) {
  uint16_t word = (uint16_t)(column | (relativeRow ? 0x8000 : 0) | (relativeColumn ? 0x4000 : 0));
  code.insert(code.end(), {0x24, (uint8_t)row, (uint8_t)(row >> 8), (uint8_t)(row >> 16), (uint8_t)word,
                           (uint8_t)(word >> 8)});
}

void areaToken(std::vector<uint8_t> &code, int32_t row1, int32_t row2, int32_t column, bool relativeFirst,
               bool relativeLast) {
  uint16_t w1 = (uint16_t)(column | (relativeFirst ? 0xC000 : 0)), w2 = (uint16_t)(column | (relativeLast ? 0xC000 : 0));
  code.insert(code.end(), {0x25, (uint8_t)row1, (uint8_t)(row1 >> 8), (uint8_t)(row1 >> 16), (uint8_t)row2,
                           (uint8_t)(row2 >> 8), (uint8_t)(row2 >> 16), (uint8_t)w1, (uint8_t)(w1 >> 8), (uint8_t)w2,
                           (uint8_t)(w2 >> 8)});
}

CompactTable_Formula *tokens(const std::vector<uint8_t> &code, int32_t row, int32_t column, int kind, int32_t group,
                             uint8_t flags) {
  CompactTable_Formula *f = CompactTable_Formula_createWithCode(code.data(), (uint32_t)code.size());
  f->row = row;
  f->column = column;
  f->kind = (uint8_t)kind;
  f->sharedIndex = group;
  f->flags = flags;
  f->tokenLength = f->totalLength = (uint16_t)code.size();
  return f;
}

// Runs down columns B to G, as a reader makes them, beside records: each
// run's model is written for its first row.
//   B3:B16  =A<r>*2                  (the cell beside)
//   C2:C17  =B<r-1>+1                (the cell above)
//   D1:D13  =$A$5+A<r+2>             (absolute, and below)
//   E4:E11  =SUM(A<r-2>:A<r+2>)+SUM($A$1:A<r>)  (areas, one end absolute)
//   F1 (master, a record), F2:F12    =E<r>*3, shared group 0, read from the file
//   G1 (master, a record), G2:G9     =$F<r>*3, shared group 1, read from the file
//   H5 (a record)                    =A5
void putMixedRuns(Sheet &s) {
  const uint8_t FromSource = CompactTable_Formula_FromSource;
  struct Run {
    int32_t column, first, last;
    int kind;
    int32_t group;
    uint8_t flags;
    std::vector<uint8_t> code;
  };
  std::vector<Run> runs;
  std::vector<uint8_t> c;
  refToken(c, 2, 0, true, true), c.insert(c.end(), {0x1E, 2, 0, 0x05});
  runs.push_back({1, 2, 15, 0, -1, 0, c});
  c.clear(), refToken(c, 0, 1, true, true), c.insert(c.end(), {0x1E, 1, 0, 0x03});
  runs.push_back({2, 1, 16, 0, -1, 0, c});
  c.clear(), refToken(c, 4, 0, false, false), refToken(c, 2, 0, true, true), c.push_back(0x03);
  runs.push_back({3, 0, 12, 0, -1, 0, c});
  c.clear(), areaToken(c, 1, 5, 0, true, true), areaToken(c, 0, 3, 0, false, true), c.push_back(0x03);
  runs.push_back({4, 3, 10, 0, -1, 0, c});
  std::vector<uint8_t> f, g;
  refToken(f, 0, 4, true, true), f.insert(f.end(), {0x1E, 3, 0, 0x05});
  refToken(g, 0, 5, true, false), g.insert(g.end(), {0x1E, 3, 0, 0x05});
  ASSERT_EQ(CompactTable_addFormulaToList(&s.t->formulas, tokens(f, 0, 5, CompactTable_Formula_SharedMaster, 0, FromSource)), 0);
  ASSERT_EQ(CompactTable_addFormulaToList(&s.t->formulas, tokens(g, 0, 6, CompactTable_Formula_SharedMaster, 1, FromSource)), 0);
  c.clear(), refToken(c, 4, 0, true, true);
  ASSERT_EQ(CompactTable_addFormulaToList(&s.t->formulas, tokens(c, 4, 7, 0, -1, 0)), 0);
  f.clear(), refToken(f, 1, 4, true, true), f.insert(f.end(), {0x1E, 3, 0, 0x05});
  runs.push_back({5, 1, 11, CompactTable_Formula_Shared, 0, FromSource, f});
  g.clear(), refToken(g, 1, 5, true, false), g.insert(g.end(), {0x1E, 3, 0, 0x05});
  runs.push_back({6, 1, 8, CompactTable_Formula_Shared, 1, FromSource, g});
  CompactTable_FormulaRuns &held = s.t->formulaRuns;
  held.runs = (CompactTable_FormulaRun *)Pal_Mem_malloc(runs.size() * sizeof(CompactTable_FormulaRun));
  ASSERT_NE(held.runs, nullptr);
  for (const Run &r : runs)
    held.runs[held.count++] = {r.column, r.first, r.last, tokens(r.code, r.first, r.column, r.kind, r.group, r.flags)};
  held.capacity = held.count;
}

// Every formula of the first 25 rows and 10 columns (its kind, group,
// flags and code), read without changing the sheet.
std::string everyFormula(const CompactTable *t) {
  std::string out;
  for (int32_t row = 0; row < 25; row++)
    for (int32_t column = 0; column < 10; column++) {
      CompactTable_Formula made;
      uint8_t code[64];
      const CompactTable_Formula *f = heldFormula(t, row, column, &made, code);
      if (f == nullptr) continue;
      out += std::to_string(row) + "," + std::to_string(column) + ":" + std::to_string(f->kind) + "/" +
             std::to_string(f->sharedIndex) + "/" + std::to_string(f->flags) + "/";
      for (int k = 0; k < f->tokenLength; k++) out += std::to_string(((const uint8_t *)f->bytecode)[k]) + ".";
      out += "\n";
    }
  return out;
}

struct LineCase {
  bool rows, insert;
  int32_t at;
};

int editLine(CompactTable *t, const LineCase &e) {
  if (e.rows) return e.insert ? CompactTable_insertRowAt(ctx, t, e.at, 0) : CompactTable_deleteRowAt(ctx, t, e.at, 0);
  return e.insert ? CompactTable_insertColumnAt(ctx, t, e.at, 0) : CompactTable_deleteColumnAt(ctx, t, e.at, 0);
}

const LineCase lineCases[] = {
    // Rows: before every run, at a run's first and last row, inside, past
    // them all; the deleted row 5 is read absolutely ($A$5), row 1 holds
    // the masters.
    {true, true, 0}, {true, true, 2}, {true, true, 6}, {true, true, 16}, {true, true, 30},
    {true, false, 0}, {true, false, 4}, {true, false, 6}, {true, false, 15}, {true, false, 16}, {true, false, 30},
    // Columns: before all, between a run and the column it reads, in the
    // group's columns, past them; deleting A or B cuts what the runs read.
    {false, true, 0}, {false, true, 2}, {false, true, 5}, {false, true, 9},
    {false, false, 0}, {false, false, 1}, {false, false, 3}, {false, false, 5}, {false, false, 6},
};

std::string caseName(const LineCase &e) {
  return std::string(e.insert ? "insert " : "delete ") + (e.rows ? "row " : "column ") + std::to_string(e.at);
}

} // namespace

// A row or column inserted or deleted on a sheet whose formulas lie in runs
// leaves the formulas (their cells, code, #REF! where a reference is cut,
// kind, group and flags) a sheet holding each as a record is left with,
// and keeps them in runs: only runs the edit cuts split.
TEST(RowColumnEdit, RunsFollowAnEditAsTheirRecordsWould) {
  for (const LineCase &e : lineCases) {
    SCOPED_TRACE(caseName(e));
    Sheet records, runs;
    putMixedRuns(records);
    putMixedRuns(runs);
    ASSERT_EQ(CompactTable_unpackFormulaRuns(records.t), 0);
    ASSERT_EQ(editLine(records.t, e), 0);
    ASSERT_EQ(editLine(runs.t, e), 0);
    EXPECT_EQ(everyFormula(runs.t), everyFormula(records.t));
    EXPECT_EQ(CompactTable_numCellFormulas(runs.t), CompactTable_numCellFormulas(records.t));
    // The records are the three there were at most; a run splits where
    // the edit meets its cells or what they read (a few pieces each), not
    // into its cells.
    EXPECT_LE(ArrayListPtr_size(runs.t->formulas), 3);
    EXPECT_GE(runs.t->formulaRuns.count, 4);
    EXPECT_LE(runs.t->formulaRuns.count, 24);
  }
}

// Cells reading a deleted row are found among the runs as among records,
// in address order.
TEST(RowColumnEdit, DependantsAreFoundInRunsAsInRecords) {
  auto found = [](CompactTable *t, int32_t row) {
    std::vector<std::pair<int32_t, int32_t>> cells;
    EXPECT_EQ(CompactTable_findDependencies(t, row, 0, row, 9, [](void *data, int32_t r, int32_t c) {
                ((std::vector<std::pair<int32_t, int32_t>> *)data)->push_back({r, c});
                return 0;
              }, &cells),
              0);
    return cells;
  };
  for (int32_t row : {0, 4, 9}) {
    Sheet records, runs;
    putMixedRuns(records);
    putMixedRuns(runs);
    ASSERT_EQ(CompactTable_unpackFormulaRuns(records.t), 0);
    auto expected = found(records.t, row);
    EXPECT_FALSE(expected.empty()) << row;
    EXPECT_EQ(found(runs.t, row), expected) << row;
    EXPECT_EQ(runs.t->formulas != nullptr ? ArrayListPtr_size(runs.t->formulas) : 0, 3) << row;
  }
}

// With each allocation from the n-th on failing, a row inserted into runs
// either says memory ran out with every formula as it was, or is made (the
// sheet consistent, the formulas those of the edit).
TEST(RowColumnEdit, ARowInsertedIntoRunsLosesNothingWhenMemoryRunsOut) {
  for (const LineCase &e : {LineCase{true, true, 6}, LineCase{true, false, 6}, LineCase{false, false, 1}}) {
    SCOPED_TRACE(caseName(e));
    std::string before, after;
    {
      Sheet s;
      putMixedRuns(s);
      before = everyFormula(s.t);
      ASSERT_EQ(editLine(s.t, e), 0);
      after = everyFormula(s.t);
    }
    bool done = false;
    int refused = 0;
    for (unsigned long n = 1; !done && n < 400; n++) {
      Sheet s;
      putMixedRuns(s);
      Pal_Mem_Test_failAllocation(n, 0);
      int err = editLine(s.t, e);
      done = Pal_Mem_Test_failuresInjected() == 0;
      Pal_Mem_Test_disarm();
      std::string now = everyFormula(s.t);
      EXPECT_EQ(CompactTable_validateTableStructure(s.t), 0) << n;
      if (err == 0) {
        EXPECT_EQ(now, after) << n;
        continue;
      }
      EXPECT_EQ(err, 1) << n;
      EXPECT_TRUE(now == before || now == after) << n;
      refused += now == before;
    }
    EXPECT_TRUE(done);
    EXPECT_GT(refused, 0);
  }
}
