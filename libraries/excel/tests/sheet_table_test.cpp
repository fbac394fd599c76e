// The sheet table: cell lookup and insertion, default runs, merges, fill
// rotation, attached objects, the content array and address arithmetic.
#include <gtest/gtest.h>

#include <vector>

#include "libraries/excel/compact_table.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/strings/containers/arraylist.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Exercises the sheet table through its public calls and by reading its fields directly. The Sheet
// fixture owns one workbook with one table and is the base of most tests; those on address
// arithmetic need no table, and those on destruction order and allocation failure build their own.
// Cells are kept sorted by row and then column, and default runs, merges, typed values and
// attached objects sit beside them in separate lists. Several tests therefore check how a lookup
// combines these sources. Mind the argument order: addresses and runs put the row first, merge
// areas the column.
struct Sheet {
  CompactTable_Workbook *wb = nullptr;
  CompactTable *t = nullptr;
  // The checks are EXPECT because ASSERT cannot be used in a constructor.
  Sheet(int32_t rows = 100, int32_t columns = 20, int large = 0) {
    EXPECT_EQ(CompactTable_Workbook_create(large, &wb), 0);
    CompactTable_TableSizes *sizes = CompactTable_createTableSizes(rows, columns, 7000);
    EXPECT_EQ(CompactTable_create(&sizes, &t), 0);
    // A successful create takes over the sizes and clears the caller's pointer, so there is
    // nothing left to free here.
    EXPECT_EQ(sizes, nullptr);
    EXPECT_EQ(CompactTable_Workbook_addTable(wb, t, nullptr, nullptr), 0);
    // XFs 0..24 plain, so any index below 25 resolves.
    CompactTable_XF xf = {};
    // The font number differs on every pass, so the 25 formats are distinct and get separate
    // indices instead of sharing one.
    for (int i = 0; i < 25; i++) {
      xf.font = (uint16_t)i;
      CompactTable_Workbook_XF_getIndex(wb, &xf, 0);
    }
  }
  // A test that destroys the table itself must set t to nullptr, or it would be destroyed a second
  // time here.
  ~Sheet() {
    CompactTable_destroy(t);
    CompactTable_Workbook_destroy(wb);
  }
  // Creates a missing cell by default. Pass 0 for create to probe without changing the store.
  CompactTable_CellData *cell(int32_t row, int32_t column, int create = 1) {
    CompactTable_CellAddress a = {row, column};
    return CompactTable_getCellAtAddress(t, &a, create);
  }
  // Asks for the XF without making a cell, so an address with no record shows what the default
  // runs or the workbook supply.
  uint16_t xfAt(int32_t row, int32_t column) {
    CompactTable_CellAddress a = {row, column};
    return CompactTable_getXfForCellAddress(t, &a, nullptr);
  }
};

} // namespace

// A cell record holds the sheet's last row and column and its largest
// shared-string index as they were set, and no cell is made at an address
// its fields could not hold.
TEST(SheetTable, CellsHoldTheFarthestAddressesAndNoFarther) {
  Sheet s(1048576, 16384);
  CompactTable_CellData *far = s.cell(1048575, 16383);
  ASSERT_NE(far, nullptr);
  EXPECT_EQ(far->row, 1048575);
  EXPECT_EQ(far->column, 16383);
  EXPECT_EQ(far->sharedString, -1);
  // Indices are zero-based, so the largest one is a step below the maximum count. It is written
  // into the cell with the farthest address so that a field spilling into its neighbour would show
  // in the checks below.
  far->sharedString = CompactTable_MaxSharedStrings - 1;
  far->type = CompactTable_CellType_SharedString;
  far->valueType = CompactTable_Value_Unknown;
  // Looked up with create 0: the address must still be found after the other fields were filled to
  // their limits.
  CompactTable_CellData *again = s.cell(1048575, 16383, 0);
  ASSERT_EQ(again, far);
  EXPECT_EQ(again->row, 1048575);
  EXPECT_EQ(again->column, 16383);
  EXPECT_EQ(again->sharedString, CompactTable_MaxSharedStrings - 1);
  EXPECT_EQ(again->type, CompactTable_CellType_SharedString);
  EXPECT_EQ(again->valueType, CompactTable_Value_Unknown);
  again->valueType = 0;
  // One past the last row, one past the last column, the largest 32-bit row and a negative row.
  struct Case {
    int32_t row, column;
  } beyond[] = {{CompactTable_MaxCellRow + 1, 0}, {0, CompactTable_MaxCellColumn + 1}, {0x7FFFFFFF, 1}, {-1, 0}};
  for (const Case &c : beyond) EXPECT_EQ(s.cell(c.row, c.column), nullptr) << c.row << " " << c.column;
  // The refused addresses left nothing behind; only the first cell is stored.
  EXPECT_EQ(s.t->store->count, 1);
}

TEST(SheetTable, CellsStaySortedAndTakeTheirDefaultXf) {
  Sheet s;
  s.cell(5, 3);
  s.cell(2, 7);
  s.cell(5, 1);
  s.cell(9, 0);
  std::vector<std::pair<int, int>> order;
  for (int32_t i = 0; i < s.t->store->count; i++)
    order.push_back({(int)CompactTable_CellStore_row(s.t->store, i), (int)CompactTable_CellStore_column(s.t->store, i)});
  // The cells went in as (5,3), (2,7), (5,1), (9,0) and come out by row, then by column within row
  // 5.
  EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{2, 7}, {5, 1}, {5, 3}, {9, 0}}));
  // Below the last cell: the insertion index is the count, and creating appends.
  CompactTable_CellAddress below = {50, 0};
  EXPECT_EQ(CompactTable_findIndexForCell(s.t, &below), 4);
  // Records lie in sorted order in one flat array, so a later insertion ahead of a cell moves it
  // to another slot. Look a cell up again after inserting instead of keeping its pointer.
  EXPECT_EQ(s.cell(50, 0), &s.t->store->flat[4]);
  CompactTable_CellAddress at = {5, 3};
  EXPECT_EQ(CompactTable_findIndexForCell(s.t, &at), 2);
  // A probe for a missing cell returns null and inserts nothing, so the indices used below still
  // hold.
  EXPECT_EQ(s.cell(4, 4, 0), nullptr);
  EXPECT_EQ(CompactTable_CellStore_copy(s.t->store, 0).type, CompactTable_CellType_Empty);
  EXPECT_EQ(CompactTable_CellStore_copy(s.t->store, 0).sharedString, -1);
  // No default run exists yet, so a new cell takes the workbook's default XF, 15.
  EXPECT_EQ(CompactTable_CellStore_copy(s.t->store, 0).xfIndex, 15);

  // A row's default run with XF 20 beats the workbook's 15; of two runs
  // covering a cell the larger XF wins.
  CompactTable_DefaultRun run = {10, 0, 10, 19, 20};
  ASSERT_EQ(CompactTable_addDefaultCellInfo(s.t, &run), 0);
  // The cell is made after the run was added and takes its XF at creation, for the rule index as
  // well.
  EXPECT_EQ(s.cell(10, 4)->xfIndex, 20);
  EXPECT_EQ(s.cell(10, 4)->ruleIndex, 20);
  // Column 4, rows 0 to 30, XF 17. It crosses the row run at (10,4), where 20 beats 17.
  CompactTable_DefaultRun other = {0, 4, 30, 4, 17};
  ASSERT_EQ(CompactTable_addDefaultCellInfo(s.t, &other), 0);
  EXPECT_EQ(s.xfAt(10, 4), 20);
  // Row 11 is covered by the column run alone. Row 31 is one past its end and falls back to 15.
  EXPECT_EQ(s.xfAt(11, 4), 17);
  EXPECT_EQ(s.xfAt(31, 4), 15);
  // A negative row is not an error here: it gets the workbook's default.
  CompactTable_CellAddress none = {-1, 3};
  EXPECT_EQ(CompactTable_getXfForCellAddress(s.t, &none, nullptr), 15);

  EXPECT_TRUE(CompactTable_rowExists(s.t, 5));
  // Row 6 lies under the column run but has no cell. A default run alone does not make a row
  // exist.
  EXPECT_FALSE(CompactTable_rowExists(s.t, 6));
}

TEST(SheetTable, DefaultRunsGrowRightAndDownOnly) {
  Sheet s;
  // Fields are first row, first column, last row, last column and XF. Order matters: the third run
  // spans columns 0 to 5 and matches the first only after the second has widened it from 0-2 to
  // 0-5.
  CompactTable_DefaultRun runs[] = {
      {3, 0, 3, 2, 18}, // first
      {3, 3, 3, 5, 18}, // same rows, next column: grows right
      {4, 0, 4, 5, 18}, // same columns, next row: grows down
      {6, 0, 6, 5, 18}, // a gap: new run
      {7, 0, 7, 5, 19}, // another XF: new run
  };
  for (const CompactTable_DefaultRun &r : runs) ASSERT_EQ(CompactTable_addDefaultCellInfo(s.t, &r), 0);
  // Five runs are added and three remain: rows 3-4, row 6 and row 7. Row 7 touches row 6, but its
  // XF differs.
  ASSERT_EQ(s.t->defaults->count, 3);
  EXPECT_EQ(s.t->defaults->runs[0].lastColumn, 5);
  EXPECT_EQ(s.t->defaults->runs[0].lastRow, 4);
  EXPECT_EQ(s.t->defaults->runs[2].xf, 19);
}

TEST(SheetTable, MergesAndTheirEnds) {
  Sheet s;
  CompactTable_MergeArea m = {2, 1, 4, 3}; // columns 2-4, rows 1-3
  ASSERT_EQ(CompactTable_addMergeArea(s.t, &m), 0);
  // Addresses are row first, so in is row 2, column 3, inside the area.
  CompactTable_CellAddress in = {2, 3}, out = {0, 0}, end;
  EXPECT_TRUE(CompactTable_isMergedCell(s.t, &in));
  EXPECT_FALSE(CompactTable_isMergedCell(s.t, &out));
  CompactTable_mergedEnd(&end, s.t, &in);
  EXPECT_EQ(end.row, 3);
  EXPECT_EQ(end.column, 4);
  CompactTable_mergedEnd(&end, s.t, &out);
  // Outside a merge the end is the full size of the largest sheet, one past its last row and
  // column, although this sheet has only 100 rows and 20 columns. Callers must not use it as a
  // cell address.
  EXPECT_EQ(end.row, 1048576);
  EXPECT_EQ(end.column, 16384);
  CompactTable_CellAddress first, last;
  // For a merged address the result is the corners of the area, here (1,2) and (3,4).
  CompactTable_getAddressOfCellContainingAddress(s.t, &in, &first, &last);
  EXPECT_EQ(first.row, 1);
  EXPECT_EQ(first.column, 2);
  EXPECT_EQ(last.row, 3);
  // An unmerged address is its own container, and the last corner may be left out with null.
  CompactTable_getAddressOfCellContainingAddress(s.t, &out, &first, nullptr);
  EXPECT_EQ(first.row, 0);
}

TEST(SheetTable, CentreAcrossSelectionRunsThroughEmptyCentredCells) {
  Sheet s;
  CompactTable_XF centred = {};
  centred.grbit2 = 6;
  int cx = CompactTable_Workbook_XF_getIndex(s.wb, &centred, 0);
  // Makes five centred cells in row 1, at store indices 0 to 4. The lookup below takes such an
  // index, not an address.
  for (int c = 0; c < 5; c++) s.cell(1, c)->xfIndex = (uint16_t)cx;
  s.cell(1, 0)->type = CompactTable_CellType_Unicode;
  s.cell(1, 3)->type = CompactTable_CellType_Unicode; // not empty: the run stops before it
  s.cell(2, 0);                                       // plain XF
  // Starting at the text in column 0, the run passes the empty centred columns 1 and 2 and ends
  // before the text in column 3.
  EXPECT_EQ(CompactTable_lookupLastCenterAtSelection(s.t, 0), s.cell(1, 2));
  // From column 3 only the empty column 4 follows; the next record is in another row with a plain
  // XF.
  EXPECT_EQ(CompactTable_lookupLastCenterAtSelection(s.t, 3), s.cell(1, 4));
  // A start cell that is not centred is its own end. Index 6 is past the six stored cells and
  // gives null.
  EXPECT_EQ(CompactTable_lookupLastCenterAtSelection(s.t, 5), s.cell(2, 0));
  EXPECT_EQ(CompactTable_lookupLastCenterAtSelection(s.t, 6), nullptr);
}

TEST(SheetTable, FillRotationModes) {
  Sheet s;
  CompactTable_XF rotated = {};
  // A real border is needed here: without one the cell's rotation does not count for its fill.
  rotated.borderStyle[CompactTable_Border_Top] = CompactTable_Line_Thin;
  CompactTable_XF_setRotationAngle(&rotated, 45);
  int r45 = CompactTable_Workbook_XF_getIndex(s.wb, &rotated, 0);
  // The same struct is changed and registered again. The first index keeps its angle of 45, as the
  // cases for row 0 show.
  CompactTable_XF_setRotationAngle(&rotated, 90);
  int r90 = CompactTable_Workbook_XF_getIndex(s.wb, &rotated, 0);
  CompactTable_XF gridOnly = rotated;
  gridOnly.borderStyle[CompactTable_Border_Top] = CompactTable_Line_Grid; // counts as unset
  CompactTable_XF_setRotationAngle(&gridOnly, 30);
  int grid = CompactTable_Workbook_XF_getIndex(s.wb, &gridOnly, 0);

  auto put = [&](int r, int c, int xf, int type) {
    CompactTable_CellData *d = s.cell(r, c);
    d->xfIndex = (uint16_t)xf;
    d->type = type;
  };
  put(0, 1, r45, CompactTable_CellType_Unicode);
  put(1, 1, r90, CompactTable_CellType_Unicode);
  put(2, 1, r45, CompactTable_CellType_Empty);
  put(3, 1, grid, CompactTable_CellType_Unicode);
  put(4, 1, r45, CompactTable_CellType_Unicode);
  // Columns 1 to 2 of row 4, which makes the rotated cell at (4,1) part of a merge.
  CompactTable_MergeArea m = {1, 4, 2, 4};
  CompactTable_addMergeArea(s.t, &m);

  // Cells not put above, such as (0,2) and (1,0), have no record. In mode 2, (0,2) takes 45 from
  // (0,1), while (1,1) sets its own 90 aside and finds nothing at (1,0), so the result is 0.
  struct Case {
    int row, column, mode, want;
  } cases[] = {
      {0, 1, 0, 45},  {0, 1, 1, 45},  {0, 1, 2, 45}, // the cell's own rotation
      {0, 2, 0, 0},   {0, 2, 1, 0},   {0, 2, 2, 45}, // right neighbour: only mode 2 looks left past no borders
      {1, 1, 0, 90},  {1, 1, 2, 0},                  // mode 2 treats 90 as 0 and looks left
      {2, 1, 0, 0},   {2, 1, 1, 0},                  // empty cell
      {3, 1, 0, 0},                                  // grid lines are no border
      {4, 1, 0, 0},                                  // merged cell
      {0, 0, 2, 0},                                  // column 0 has no left neighbour
  };
  for (const Case &c : cases) {
    CompactTable_CellAddress a = {c.row, c.column};
    // Starts at a value that no case expects, so a call that leaves the result unset fails the
    // check.
    int rotation = -1;
    EXPECT_EQ(CompactTable_getFillRotation(s.t, &a, c.mode, &rotation), 0);
    EXPECT_EQ(rotation, c.want) << c.row << "," << c.column << " mode " << c.mode;
  }
  CompactTable_CellAddress a = {0, 1};
  EXPECT_EQ(CompactTable_getRawRotation(s.t, &a), 45);
}

namespace {
int destroyed = 0;
// The function passed to attachObject does two jobs: its address identifies the kind of object,
// and it is called when an object of that kind goes away. A second kind therefore needs a
// different function, even if it does nothing.
void countDestroyed(CompactTable_AttachedObject *) { destroyed++; }
void otherKind(CompactTable_AttachedObject *) {}
} // namespace

TEST(SheetTable, AttachedObjectsFollowRowChanges) {
  Sheet s;
  destroyed = 0;
  int payload = 42;
  // Rows 3 to 9 of column 0, then rows 5 to 7 of the same column and kind, so both land in one
  // list.
  ASSERT_EQ(CompactTable_attachObject(s.t, countDestroyed, 3, 0, 9, 0, &payload, sizeof payload), 0);
  ASSERT_EQ(CompactTable_attachObject(s.t, countDestroyed, 5, 0, 7, 0, &payload, sizeof payload), 0);
  ASSERT_EQ(CompactTable_attachObject(s.t, otherKind, 1, 1, 1, 1, nullptr, 0), 0);
  CompactTable_AttachedKind *k = CompactTable_getAttachedObjectList(s.t, countDestroyed);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(*(int *)CompactTable_attachedObjectData(k->first), 42);
  EXPECT_EQ(k->first->firstRow, 5); // newest first
  // The list of kinds is newest first too: otherKind was attached last and stands at the head.
  EXPECT_EQ(s.t->attached->kind, otherKind);

  // Deleting rows 5-7 drops the second object and shrinks the first.
  ASSERT_EQ(CompactTable_Workbook_updateTableStructure(s.wb, s.t, 2, 5, 3), 0);
  EXPECT_EQ(destroyed, 1);
  // Fetched again, because a structure change can remove objects and whole lists, leaving old
  // pointers dangling.
  k = CompactTable_getAttachedObjectList(s.t, countDestroyed);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->first->next, nullptr);
  // Rows 3-9 lose the three deleted rows and become 3-6. The object at 5-7 lay wholly inside them
  // and was destroyed.
  EXPECT_EQ(k->first->firstRow, 3);
  EXPECT_EQ(k->first->lastRow, 6);
  // Deleting row 1 empties the other kind's list, which goes.
  ASSERT_EQ(CompactTable_Workbook_updateTableStructure(s.wb, s.t, 2, 1, 1), 0);
  EXPECT_EQ(CompactTable_getAttachedObjectList(s.t, otherKind), nullptr);
  // A count of 0 is refused with 8 and a missing workbook with 16, so the two failures can be told
  // apart.
  EXPECT_EQ(CompactTable_Workbook_updateTableStructure(s.wb, s.t, 2, 1, 0), 8);
  EXPECT_EQ(CompactTable_Workbook_updateTableStructure(nullptr, s.t, 2, 1, 1), 16);
  CompactTable_destroy(s.t); // the table destructor passes the last object on
  // Keeps the fixture's destructor from destroying the table again.
  s.t = nullptr;
  EXPECT_EQ(destroyed, 2);
  // Destroying the table also took its sheet off the workbook, which held no other.
  EXPECT_EQ(s.wb->sheets, nullptr);
}

TEST(SheetTable, RangeAdjustment) {
  const int32_t L = 0xFFFF;
  // The change selects the operation: 0 inserts rows, 2 deletes rows, 3 inserts columns. Where
  // keep is 0, the wanted addresses are only placeholders.
  struct Case {
    int change, position, count;
    int32_t first, last; // rows; last -1 for a single address
    int keep;
    int32_t wantFirst, wantLast;
  } cases[] = {
      {0, 5, 2, 3, 9, 1, 3, 11},       // insert: range over the position grows
      {0, 5, 2, 5, 9, 1, 7, 11},       // insert: range from the position moves
      {0, 5, 2, 1, 4, 1, 1, 4},        // insert: range above stays
      {0, 5, 2, 5, L - 1, 1, 7, L},    // insert: last clamps to the limit
      {0, 5, 2, L - 1, L, 0, 0, 0},    // insert: pushed off the sheet
      {0, 5, 2, L, -1, 0, 0, 0},       // insert: a single address at the last row drops
      {0, 5, 2, 6, -1, 1, 8, 0},       // insert: a single address moves
      {0, 5, 2, 4, -1, 1, 4, 0},       // insert: above stays
      {2, 5, 3, 6, 10, 1, 5, 7},       // delete 5-7 from 6-10
      {2, 5, 3, 2, 6, 1, 2, 4},        // delete 5-7 from 2-6
      {2, 5, 3, 5, 7, 0, 0, 0},        // delete 5-7 from 5-7
      {2, 5, 3, 2, 12, 1, 2, 9},       // delete inside a range
      {2, 5, 3, 9, 12, 1, 6, 9},       // delete above a range
      {2, 5, 3, 2, L, 1, 2, L},        // a last at the limit stays
      {2, 5, 3, 0, L, 1, 0, L},        // a whole column is untouched
      {2, 5, 3, 6, -1, 0, 0, 0},       // a single address inside drops
      {2, 5, 3, 9, -1, 1, 6, 0},       // a single address after moves back
      {1, 5, 3, 6, 9, 1, 6, 9},        // kinds 1 and 4 change nothing
  };
  // The limits are the last valid row and column, not counts. Inserting 2 rows at 5 moves a first
  // row of 65534 to 65536, past 65535, so the range drops; a last row there is clamped to 65535
  // instead.
  CompactTable_CellAddress limits = {L, 255};
  for (const Case &c : cases) {
    CompactTable_CellAddress first = {c.first, 2}, last = {c.last, 3};
    int keep = -1;
    // A null last address marks a single cell, which drops when it is pushed off or deleted, since
    // there is no range to shrink.
    ASSERT_EQ(CompactTable_CellAddress_adjustRange(&first, c.last < 0 ? nullptr : &last, &limits, c.change,
                                                   c.position, c.count, &keep),
              0);
    EXPECT_EQ(keep, c.keep) << c.first << "-" << c.last;
    // Once a range is dropped its addresses mean nothing, so they are not compared.
    if (!c.keep) continue;
    EXPECT_EQ(first.row, c.wantFirst) << c.first << "-" << c.last;
    EXPECT_EQ(first.column, 2);
    if (c.last >= 0) {
      EXPECT_EQ(last.row, c.wantLast) << c.first << "-" << c.last;
    }
  }
  // Columns use the column limit.
  CompactTable_CellAddress first = {1, 250}, last = {2, 254};
  int keep = 0;
  // Inserting 3 columns at column 0 moves 250 to 253; 254 would become 257 and is clamped to 255.
  // Rows stay as they were.
  ASSERT_EQ(CompactTable_CellAddress_adjustRange(&first, &last, &limits, 3, 0, 3, &keep), 0);
  EXPECT_EQ(first.column, 253);
  EXPECT_EQ(last.column, 255);
  EXPECT_EQ(first.row, 1);
  // A change kind outside the known ones, a count of 0, or a null first address, limits or keep
  // gives error 8. A null last address is not among them, because it has a meaning of its own.
  struct Bad {
    int change, count;
    bool nullFirst, nullLimits, nullKeep;
  } bad[] = {{6, 1, false, false, false}, {-1, 1, false, false, false}, {0, 0, false, false, false},
             {0, 1, true, false, false},  {0, 1, false, true, false},   {0, 1, false, false, true}};
  for (const Bad &b : bad)
    EXPECT_EQ(CompactTable_CellAddress_adjustRange(b.nullFirst ? nullptr : &first, &last,
                                                   b.nullLimits ? nullptr : &limits, b.change, 0, b.count,
                                                   b.nullKeep ? nullptr : &keep),
              8);
}

TEST(SheetTable, AddressComparisons) {
  CompactTable_CellAddress first = {5, 5}, last = {8, 8};
  // The order is that of reading row by row. (6,9) is right of the range, but more of its rows
  // follow, so the result is -1; (8,9) is right of the last row, so the result is 1. A negative
  // row counts as behind the range.
  struct Case {
    int row, column, want;
  } cases[] = {{4, 6, -1}, {9, 6, 1}, {6, 4, -1}, {6, 6, 0}, {6, 9, -1}, {8, 9, 1}, {-1, 6, 1}};
  for (const Case &c : cases) {
    CompactTable_CellAddress a = {c.row, c.column};
    EXPECT_EQ(CompactTable_CellAddress_compareAddressWithRange(&a, &first, &last), c.want) << c.row << "," << c.column;
    // The corners may be given in either order here, unlike in cellWithinRange below.
    EXPECT_EQ(CompactTable_CellAddress_compareAddressWithRange(&a, &last, &first), c.want) << "swapped";
  }
  CompactTable_CellAddress a = {6, 6}, far = {20, 20}, before = {0, 0};
  EXPECT_EQ(CompactTable_CellAddress_cellWithinRange(&a, nullptr, &first, &last), 1);
  EXPECT_EQ(CompactTable_CellAddress_cellWithinRange(&far, nullptr, &first, &last), 0);
  // With a second address the first two form a span. (0,0) to (20,20) surrounds the range without
  // either corner lying in it, and still counts.
  EXPECT_EQ(CompactTable_CellAddress_cellWithinRange(&before, &far, &first, &last), 1);
  EXPECT_EQ(CompactTable_CellAddress_cellWithinRange(&a, nullptr, &last, &first), 0); // inverted
  EXPECT_EQ(CompactTable_CellAddress_compareAddress(&a, &far), -1);
  EXPECT_EQ(CompactTable_CellAddress_compareAddress(&far, &a), 1);
  // Zero does not prove two addresses equal: a null one gives it too.
  EXPECT_EQ(CompactTable_CellAddress_compareAddress(&a, nullptr), 0);
  int64_t cells = 0;
  int32_t rows = 0, columns = 0;
  EXPECT_EQ(CompactTable_CellAddress_cellRangeInfo(&first, &far, &cells, &rows, &columns), 0);
  // Both ends count, so 5 to 20 is 16 rows and 16 columns. The total is 64-bit because a full
  // sheet has 1048576 * 16384 cells, more than 32 bits hold.
  EXPECT_EQ(cells, 256);
  EXPECT_EQ(rows, 16);
  EXPECT_EQ(CompactTable_CellAddress_cellRangeInfo(nullptr, &far, &cells, nullptr, nullptr), 16);
}

TEST(SheetTable, ContentArrayOfTheLargestSheet) {
  Sheet s(1048576, 16384, 1);
  EXPECT_EQ(s.t->sizes->totalHeight, (int64_t)1048576 * 13653); // beyond 32 bits
  // The bottom of the last row must equal the total height, so the running sum has to be 64-bit as
  // well.
  EXPECT_EQ(CompactTable_rowBottom(s.t->sizes, 1048575), s.t->sizes->totalHeight);
  // Made out of order on purpose: the content array must still come out sorted.
  s.cell(1048575, 16383);
  s.cell(0, 0);
  s.cell(500000, 7);
  // Typed values, one of them where no cell record is.
  ASSERT_EQ(ArrayListPtr_create(4, 4, Pal_Mem_free, &s.t->cellFormats), 0);
  auto *f1 = (CompactTable_CellFormat *)Pal_Mem_calloc(1, sizeof(CompactTable_CellFormat));
  *f1 = {};
  f1->row = 500000;
  f1->column = 7;
  auto *f2 = (CompactTable_CellFormat *)Pal_Mem_calloc(1, sizeof(CompactTable_CellFormat));
  f2->row = 600000;
  f2->column = 1;
  // The list was created with Pal_Mem_free as its destructor, so it owns both values from here on.
  // They are added in row order.
  ArrayListPtr_add(s.t->cellFormats, f1);
  ArrayListPtr_add(s.t->cellFormats, f2);
  ASSERT_EQ(CompactTable_FillContentArray(s.t), 0);
  // Three cells and two values make four entries, because the value at (500000,7) shares its entry
  // with the cell there.
  ASSERT_EQ(ArrayListPtr_size(s.t->content), 4);
  std::vector<std::pair<int, int>> order;
  for (int i = 0; i < 4; i++) {
    void *e = nullptr;
    ArrayListPtr_get(s.t->content, i, &e);
    auto *entry = (CompactTable_ContentEntry *)e;
    order.push_back({entry->row, entry->column});
    if (entry->row == 500000) {
      EXPECT_EQ(entry->format, f1);
      EXPECT_NE(entry->cell, nullptr);
    }
    if (entry->row == 600000) {
      // A value without a cell record still gets an entry, so whoever reads the content array must
      // check cell for null.
      EXPECT_EQ(entry->cell, nullptr);
    }
  }
  EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{0, 0}, {500000, 7}, {600000, 1}, {1048575, 16383}}));
  // Row 600000 has a typed value but no cell, and that is enough for it to exist.
  EXPECT_TRUE(CompactTable_rowExists(s.t, 600000));
}

TEST(SheetTable, NoContentArrayWithoutRowsOrColumns) {
  for (auto dims : {std::pair<int, int>{0, 5}, {5, 0}}) {
    Sheet s(dims.first, dims.second);
    // This is a success without a result: content stays null instead of becoming an empty list, so
    // readers must check for it.
    ASSERT_EQ(CompactTable_FillContentArray(s.t), 0);
    EXPECT_EQ(s.t->content, nullptr);
  }
}

TEST(SheetTable, ColumnWidthsFromCharacters) {
  Sheet s(2, 3);
  s.t->sizes->charWidth = 1000;
  s.t->sizes->columnChars[1] = 300; // 1000 * 300 / 256 = 1171 (truncated)
  CompactTable_setColumnWidths(s.t);
  // Column 0 has no character count of its own and gets a default of 8000, eight times the
  // character width. The same 3494 is added to every column.
  EXPECT_EQ(s.t->sizes->columnWidths[0], 8000 + 3494);
  EXPECT_EQ(s.t->sizes->columnWidths[1], 1171 + 3494);
  // Columns 0 and 2 are 11494 wide and column 1 is 4665, 27653 together.
  EXPECT_EQ(s.t->sizes->totalWidth, 2 * (8000 + 3494) + 1171 + 3494);
}

TEST(SheetTable, WorkbookDestroyedBeforeOrAfterItsTables) {
  for (int workbookFirst = 0; workbookFirst < 2; workbookFirst++) {
    CompactTable_Workbook *wb = nullptr;
    ASSERT_EQ(CompactTable_Workbook_create(0, &wb), 0);
    CompactTable *tables[2] = {};
    for (CompactTable *&t : tables) {
      CompactTable_TableSizes *sizes = CompactTable_createTableSizes(10, 10, 7000);
      ASSERT_EQ(CompactTable_create(&sizes, &t), 0);
      ASSERT_EQ(CompactTable_Workbook_addTable(wb, t, nullptr, nullptr), 0);
      CompactTable_CellAddress a = {1, 1};
      // The text is handed to the cell and not freed here; the table's destruction has to release
      // it in both orders.
      CompactTable_getCellAtAddress(t, &a, 1)->text = ustrdupchar("x");
    }
    EXPECT_EQ(CompactTable_Workbook_getTableWorksheetByPtr(wb, tables[1]), CompactTable_Workbook_getWorksheetByIndex(wb, 1));
    if (workbookFirst) {
      CompactTable_Workbook_destroy(wb);
      // The workbook clears the link in its tables when it goes, so destroying them afterwards
      // does not reach into freed memory.
      EXPECT_EQ(tables[0]->workbook, nullptr);
      CompactTable_destroy(tables[0]);
      CompactTable_destroy(tables[1]);
    } else {
      CompactTable_destroy(tables[0]);
      // Removing the first table closes the gap in the sheet list: one sheet is left, and index 1
      // no longer exists.
      EXPECT_EQ(CompactTable_Workbook_getWorksheetByIndex(wb, 1), nullptr);
      CompactTable_destroy(tables[1]);
      EXPECT_EQ(wb->sheets, nullptr);
      CompactTable_Workbook_destroy(wb);
    }
  }
}

namespace {
// The workload for the allocation failure test. It must report any failure as a nonzero result and
// release what it built on every path, so it uses no test macros and a single exit after the table
// is created.
int buildSheet(void *) {
  CompactTable_TableSizes *sizes = CompactTable_createTableSizes(50, 10, 7000);
  if (sizes == nullptr) return 1;
  CompactTable *t = nullptr;
  // The sizes are not freed here when create fails, so create has to dispose of them even then.
  int err = CompactTable_create(&sizes, &t);
  for (int i = 0; err == 0 && i < 40; i++) {
    // 13 and 7 have no common factor, so the 40 addresses all differ. They do not arrive in order:
    // i = 13 gives (0,6), which goes in ahead of rows already stored.
    CompactTable_CellAddress a = {i % 13, i % 7};
    // A null cell is the only sign of failure here, so it is turned into an error code.
    if (CompactTable_getCellAtAddress(t, &a, 1) == nullptr) err = 1;
    // Neighbouring rows get different XFs, which stops the runs from merging: 40 stay separate and
    // the list has to grow.
    CompactTable_DefaultRun run = {i, 0, i, 3, (uint16_t)(i % 3)};
    if (err == 0) err = CompactTable_addDefaultCellInfo(t, &run);
    // Column i, rows 20 to 21, so no two areas overlap.
    CompactTable_MergeArea m = {i, 20, i, 21};
    if (err == 0) err = CompactTable_addMergeArea(t, &m);
    if (err == 0) err = CompactTable_attachObject(t, nullptr, i, 0, i, 0, &i, sizeof i);
  }
  if (err == 0) err = CompactTable_FillContentArray(t);
  // Reached after a failure too, when the table may be only partly filled.
  CompactTable_destroy(t);
  return err;
}
} // namespace

TEST(SheetTable, EveryAllocationFailureIsCleanAndLeakFree) {
  Pal_Mem_Test_Report r;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(buildSheet, nullptr, 0, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault;
  // Guards against an empty pass: with very few runs, hardly any allocation would have been made
  // to fail.
  EXPECT_GT(r.runs, 10u);
}
