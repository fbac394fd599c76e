// Merging and unmerging cells.
#include "libraries/excel/tests/cell_edit_fixture.h"

#include <string>
#include <vector>

#include "libraries/excel/border_lists.h"

#include "libraries/excel/cell_fills.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"

using celledit::narrow;
using celledit::Sheet;

namespace {

Kelda_Context *const ctx = (Kelda_Context *)&narrow;

void setBorder(Sheet &s, int r, int c, int side, int style) {
  CompactTable_CellAddress a = {r, c};
  CompactTable_CellBorder b = {};
  ASSERT_EQ(CompactTable_getCellBorder(ctx, s.t, &a, &b), 0);
  b.style[side] = (uint32_t)style;
  ASSERT_EQ(CompactTable_setCellBorder(ctx, s.t, &a, &b, 1), 0);
}

int setNumber(Sheet &s, int r, int c, double v, uint16_t ifmt) {
  CompactTable_CellFormat *d = CompactTable_createCellFormat(CompactTable_Value_Double, r, c, nullptr);
  if (d == nullptr) return 1;
  d->value.number = v;
  d->ifmt = ifmt;
  d->xf = 15;
  return CompactTable_setCellFormat(ctx, s.t, d, 0, nullptr, 0);
}

} // namespace

TEST(MergeAreas, TheFirstContentMovesToTheFirstCellAndTheRestGoes) {
  Sheet s;
  ASSERT_EQ(setNumber(s, 3, 2, 2.5, 2), 0); // 2.50 in row 3, column 2
  CompactTable_CellAddress other = {3, 3}; // an empty record after it
  ASSERT_NE(CompactTable_getCellAtAddress(s.t, &other, 1), nullptr);
  CompactTable_MergeArea m = {1, 2, 3, 3}; // columns 1-3, rows 2-3
  ASSERT_EQ(CompactTable_addMergeArea(ctx, s.t, &m, 0), 0);
  // The first cell holds the number, formatted as before, and its value.
  ASSERT_NE(s.cell(2, 1), nullptr);
  EXPECT_EQ(narrow(s.cell(2, 1)->text), "2.50");
  ASSERT_NE(s.value(2, 1), nullptr);
  EXPECT_EQ(s.value(2, 1)->value.number, 2.5);
  EXPECT_EQ(s.value(3, 2), nullptr);
  // Every cell of the area exists again, empty but the first.
  for (int r = 2; r <= 3; r++)
    for (int c = 1; c <= 3; c++) {
      ASSERT_NE(s.cell(r, c), nullptr) << r << "," << c;
      if (r != 2 || c != 1) {
        EXPECT_EQ(s.cell(r, c)->text, nullptr);
      }
    }
  CompactTable_CellAddress inner = {3, 3};
  EXPECT_EQ(CompactTable_getCellContainingAddress(s.t, &inner, 0), s.cell(2, 1));
  CompactTable_CellAddress first, last;
  CompactTable_getCellExtent(s.t, &inner, &first, &last);
  EXPECT_EQ(first.row * 100 + first.column, 201);
  EXPECT_EQ(last.row * 100 + last.column, 303);
  CompactTable_CellAddress outside = {9, 9};
  CompactTable_getCellExtent(s.t, &outside, &first, &last);
  EXPECT_EQ(first.row * 100 + first.column, 909);
  EXPECT_EQ(last.row * 100 + last.column, 909);
  EXPECT_EQ(CompactTable_validateTableStructure(s.t), 0);
}

TEST(MergeAreas, OnlyBordersAllEdgeCellsAgreeOnSurvive) {
  Sheet s;
  // Bottom row 4, columns 1-3: all thin; a thick bottom on only one of them
  // would disagree. Top row 2: thick on two of three cells.
  for (int c = 1; c <= 3; c++) setBorder(s, 4, c, CompactTable_Border_Bottom, CompactTable_Line_Thin);
  setBorder(s, 2, 1, CompactTable_Border_Top, CompactTable_Line_Thick);
  setBorder(s, 2, 2, CompactTable_Border_Top, CompactTable_Line_Thick);
  CompactTable_CellAddress a = {2, 3};
  ASSERT_NE(CompactTable_getCellAtAddress(s.t, &a, 1), nullptr);
  CompactTable_MergeArea m = {1, 2, 3, 4};
  ASSERT_EQ(CompactTable_addMergeArea(ctx, s.t, &m, 0), 0);
  for (int c = 1; c <= 3; c++) {
    EXPECT_EQ(s.xf(4, c).borderStyle[CompactTable_Border_Bottom], (uint32_t)CompactTable_Line_Thin) << c;
    EXPECT_EQ(s.xf(2, c).borderStyle[CompactTable_Border_Top], 0u) << c;
    EXPECT_EQ(s.xf(3, c).borderStyle[CompactTable_Border_Bottom], 0u) << c;
  }
  // The horizontal line under row 4 carries the thin border across.
  const CompactTable_BorderLine &line = *CompactTable_BorderLists_row(s.t->borders, 5);
  bool thin = false;
  for (int i = 0; i < line.count; i++)
    thin |= line.segments[i].style == CompactTable_Line_Thin && line.segments[i].first <= 1 &&
            line.segments[i].last >= 3;
  EXPECT_TRUE(thin);
}

namespace {

// Every grid line of the sheet, segment by segment, and whether it waits
// for a rebuild.
std::vector<std::string> gridLines(Sheet &s) {
  std::vector<std::string> lines;
  auto describe = [&](const char *kind, int32_t at, const CompactTable_BorderLine &l) {
    std::string d = std::string(kind) + std::to_string(at) + (l.pending ? " pending" : "");
    for (int32_t i = 0; i < l.count; i++) {
      const CompactTable_BorderSegment &g = l.segments[i];
      d += " " + std::to_string(g.first) + "-" + std::to_string(g.last) + ":" + std::to_string(g.style) + "/" +
           std::to_string(g.colourIndex) + "/" + std::to_string(g.slant[0]) + "," + std::to_string(g.slant[1]);
    }
    lines.push_back(d);
  };
  for (int32_t c = 0; c <= s.t->sizes->columnCount; c++) describe("column ", c, s.t->borders->vertical[c]);
  for (int32_t r = 0; r <= s.t->sizes->rowCount; r++)
    describe("row ", r, *CompactTable_BorderLists_row(s.t->borders, r));
  return lines;
}

} // namespace

// Merged over cells with borders of their own and beside bordered cells,
// the areas leave every grid line as a rebuild of every line from the
// cells makes it: no line inside or around them is stale or left waiting.
TEST(MergeAreas, LeaveEveryLineAsAFullRebuildMakesIt) {
  Sheet s;
  setBorder(s, 2, 1, CompactTable_Border_Top, CompactTable_Line_Thick);
  setBorder(s, 3, 2, CompactTable_Border_Right, CompactTable_Line_Thin);
  setBorder(s, 4, 3, CompactTable_Border_Bottom, CompactTable_Line_Thin);
  setBorder(s, 3, 4, CompactTable_Border_Left, CompactTable_Line_Thick);
  setBorder(s, 7, 6, CompactTable_Border_Left, CompactTable_Line_Thin);
  setBorder(s, 9, 5, CompactTable_Border_Top, CompactTable_Line_Thick);
  auto rebuildAll = [&] {
    ASSERT_EQ(recalculateVerticalBorders(nullptr, s.t, CompactTable_Border_RebuildNow), 0);
    ASSERT_EQ(recalculateHorizontalBorders(nullptr, s.t, CompactTable_Border_RebuildNow), 0);
  };
  rebuildAll(); // every line made, as a loaded sheet's are
  const CompactTable_MergeArea areas[] = {{1, 2, 3, 4}, {5, 6, 6, 8}, {0, 0, 9, 0}};
  for (const CompactTable_MergeArea &m : areas) ASSERT_EQ(CompactTable_addMergeArea(ctx, s.t, &m, 0), 0);
  std::vector<std::string> merged = gridLines(s);
  rebuildAll();
  std::vector<std::string> rebuilt = gridLines(s);
  ASSERT_EQ(merged.size(), rebuilt.size());
  for (size_t i = 0; i < merged.size(); i++) EXPECT_EQ(merged[i], rebuilt[i]);
}

TEST(MergeAreas, FillOfTheFirstContentSpreadsOverTheArea) {
  Sheet s;
  CompactTable_Fill fill = {};
  fill.firstRow = 1;
  fill.firstColumn = 1;
  fill.pattern = 1;
  fill.foregroundIndex = 12;
  ASSERT_EQ(CompactTable_setCellFillColour(s.t, &fill), 0);
  CompactTable_MergeArea m = {1, 1, 2, 2};
  ASSERT_EQ(CompactTable_addMergeArea(ctx, s.t, &m, 0), 0);
  for (int r = 1; r <= 2; r++)
    for (int c = 1; c <= 2; c++) {
      EXPECT_EQ(s.xf(r, c).fls, 1u);
      EXPECT_EQ(s.xf(r, c).icvFore, 12);
    }
}

TEST(MergeAreas, RecordsReplaceInnerAreasAndUnmergeOnlyWhatLiesInside) {
  Sheet s;
  CompactTable_MergeArea small = {1, 1, 2, 2}, overlap = {2, 5, 4, 6};
  ASSERT_EQ(CompactTable_addMergeArea(ctx, s.t, &small, 1), 0);
  ASSERT_EQ(CompactTable_addMergeArea(ctx, s.t, &overlap, 1), 0);
  // Record only: no cell was made.
  EXPECT_EQ(s.t->store->count, 0);
  CompactTable_MergeArea big = {0, 0, 3, 3};
  ASSERT_EQ(CompactTable_addMergeArea(ctx, s.t, &big, 1), 0);
  ASSERT_EQ(s.t->store->mergeCount, 2);
  EXPECT_EQ(s.t->store->merges[0].lastColumn, 3); // replaced in place
  CompactTable_MergeArea beside = {3, 4, 5, 5};    // overlaps the second only
  ASSERT_EQ(CompactTable_addMergeArea(ctx, s.t, &beside, 1), 0);
  EXPECT_EQ(s.t->store->mergeCount, 3);

  CompactTable_MergeArea *areas = nullptr;
  int count = -1;
  CompactTable_MergeArea all = {0, 0, 9, 49};
  ASSERT_EQ(CompactTable_retrieveMergeAreas(ctx, s.t, &all, &areas, &count), 0);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(areas[2].firstColumn, 3);
  Pal_Mem_free(areas);
  CompactTable_MergeArea none = {8, 40, 9, 49};
  ASSERT_EQ(CompactTable_retrieveMergeAreas(ctx, s.t, &none, &areas, &count), 0);
  EXPECT_EQ(areas, nullptr);
  EXPECT_EQ(count, 0);

  // Partly overlapping: columns 0-4, rows 0-5 hold the first and the
  // third; the second (columns 2-4, rows 5-6) stays.
  CompactTable_MergeArea part = {0, 0, 5, 5};
  ASSERT_EQ(CompactTable_removeMergeArea(ctx, s.t, &part), 0);
  ASSERT_EQ(s.t->store->mergeCount, 1);
  EXPECT_EQ(s.t->store->merges[0].lastRow, 6);
  ASSERT_EQ(CompactTable_removeMergeArea(ctx, s.t, &all), 0);
  EXPECT_EQ(s.t->store->mergeCount, 0);
  EXPECT_EQ(s.t->store->merges, nullptr);
  EXPECT_EQ(CompactTable_removeMergeArea(ctx, nullptr, &all), 16);
}

TEST(MergeAreas, TheCountStopsAtSixteenBits) {
  Sheet s;
  s.t->store->mergeCount = 0xFFFF;
  CompactTable_MergeArea m = {1, 1, 2, 2};
  // Nothing held lies inside, so the area would be appended.
  auto *held = (CompactTable_MergeArea *)Pal_Mem_calloc(0xFFFF, sizeof(CompactTable_MergeArea));
  ASSERT_NE(held, nullptr);
  for (int i = 0; i < 0xFFFF; i++) held[i] = {9, 40, 9, 41};
  s.t->store->merges = held;
  s.t->store->mergeCapacity = 0xFFFF;
  EXPECT_EQ(CompactTable_addMergeArea(ctx, s.t, &m, 0), 14);
  EXPECT_EQ(s.t->store->mergeCount, 0xFFFF);
}

namespace {
int mergeWork(void *) {
  CompactTable_Workbook *wb = nullptr;
  CompactTable *t = nullptr;
  int err = celledit::makeSheet(&wb, &t, 10, 6);
  for (int i = 0; err == 0 && i < 6; i++) {
    CompactTable_CellFormat *f = CompactTable_createCellFormat(CompactTable_Value_Double, 1 + i % 3, 1 + i % 2, nullptr);
    if (f == nullptr) {
      err = 1;
      break;
    }
    f->value.number = i;
    f->xf = 15;
    f->ifmt = (uint16_t)(i % 2 == 0 ? 0 : 10);
    err = CompactTable_setCellFormat(ctx, t, f, 0, nullptr, 0);
  }
  CompactTable_MergeArea m = {0, 0, 2, 3};
  if (err == 0) err = CompactTable_addMergeArea(ctx, t, &m, 0);
  if (t != nullptr && CompactTable_validateTableStructure(t) != 0) err = 99;
  celledit::freeSheet(wb, t);
  return err;
}
} // namespace

TEST(MergeAreas, EveryAllocationFailureIsCleanAndLeakFree) {
  Pal_Mem_Test_Report r;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(mergeWork, nullptr, Pal_Mem_Test_AllowRecovery, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault;
}

// Among many merges a cell resolves to the first area (by position) that
// covers it, as a walk of all of them finds it: areas made out of row order,
// overlapping ones, a tall one over the others, and the answers still right
// after the areas change in place (an inner area replaced, areas unmerged,
// a row inserted and deleted) and after areas are added.
TEST(MergeAreas, ManyMergesResolveAsAWalkOfAllOfThem) {
  CompactTable_Workbook *wb = nullptr;
  CompactTable *t = nullptr;
  ASSERT_EQ(celledit::makeSheet(&wb, &t, 1500, 24), 0);
  std::vector<CompactTable_MergeArea> made;
  uint32_t seed = 12345;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (int32_t)((seed >> 8) % n);
  };
  made.push_back({20, 5, 21, 1300}); // tall, far down the order's first rows
  for (int i = 0; i < 600; i++) {
    int32_t row = next(1450), column = next(20);
    made.push_back({column, row, column + next(3), row + next(4)});
  }
  for (const CompactTable_MergeArea &m : made) ASSERT_EQ(CompactTable_addMergeArea(t, &m), 0);

  auto check = [&](const char *when) {
    const CompactTable_CellStore *st = t->store;
    int wrong = 0;
    for (int32_t row = 0; row < 1500 && wrong < 5; row++)
      for (int32_t column = 0; column < 24 && wrong < 5; column++) {
        const CompactTable_MergeArea *expect = nullptr;
        for (int i = 0; i < st->mergeCount && expect == nullptr; i++) {
          const CompactTable_MergeArea &m = st->merges[i];
          if (row >= m.firstRow && row <= m.lastRow && column >= m.firstColumn && column <= m.lastColumn)
            expect = &m;
        }
        CompactTable_CellAddress a = {row, column}, first = {-1, -1}, last = {-1, -1};
        CompactTable_getAddressOfCellContainingAddress(t, &a, &first, &last);
        bool merged = CompactTable_isMergedCell(t, &a) != 0;
        CompactTable_CellAddress wantFirst = expect ? CompactTable_CellAddress{expect->firstRow, expect->firstColumn} : a;
        CompactTable_CellAddress wantLast = expect ? CompactTable_CellAddress{expect->lastRow, expect->lastColumn} : a;
        if (merged != (expect != nullptr) || first.row != wantFirst.row || first.column != wantFirst.column ||
            last.row != wantLast.row || last.column != wantLast.column) {
          ADD_FAILURE() << when << ": row " << row << " column " << column << " resolves to " << first.row << ","
                        << first.column << "-" << last.row << "," << last.column << ", the walk to " << wantFirst.row
                        << "," << wantFirst.column << "-" << wantLast.row << "," << wantLast.column;
          wrong++;
        }
      }
  };
  check("as made");
  // An area over the first one replaces it in place (record only).
  CompactTable_MergeArea over = {made[1].firstColumn, made[1].firstRow, made[1].lastColumn + 1, made[1].lastRow + 2};
  ASSERT_EQ(CompactTable_addMergeArea(ctx, t, &over, 1), 0);
  check("an area replaced in place");
  CompactTable_MergeArea band = {0, 600, 23, 700};
  ASSERT_EQ(CompactTable_removeMergeArea(ctx, t, &band), 0);
  check("a band unmerged");
  ASSERT_EQ(CompactTable_insertRowAt(nullptr, t, 400, 1), 0);
  check("a row inserted");
  ASSERT_EQ(CompactTable_deleteRowAt(nullptr, t, 10, 1), 0);
  check("a row deleted");
  CompactTable_MergeArea added = {0, 650, 3, 651};
  ASSERT_EQ(CompactTable_addMergeArea(t, &added), 0);
  check("an area added");
  celledit::freeSheet(wb, t);
}
