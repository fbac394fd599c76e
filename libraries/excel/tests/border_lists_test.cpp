// Border segment lists: which cell gives a line its border, grid lines,
// fills, merges, centring across cells and slants.
#include <gtest/gtest.h>

#include <string.h>

#include <random>

#include <string>
#include <vector>

#include "libraries/excel/border_lists.h"
#include "libraries/platform/memory/pal_mem_test.h"

namespace {

struct Sheet {
  CompactTable_Workbook *wb = nullptr;
  CompactTable *t = nullptr;
  Sheet(int rows = 6, int columns = 6) {
    EXPECT_EQ(CompactTable_Workbook_create(1, &wb), 0); // default XF 0
    CompactTable_TableSizes *sizes = CompactTable_createTableSizes(rows, columns, 7000);
    EXPECT_EQ(CompactTable_create(&sizes, &t), 0);
    EXPECT_EQ(CompactTable_Workbook_addTable(wb, t, nullptr, nullptr), 0);
    CompactTable_XF plain = {};
    CompactTable_Workbook_XF_getIndex(wb, &plain, 0);
  }
  ~Sheet() {
    CompactTable_destroy(t);
    CompactTable_Workbook_destroy(wb);
  }
  CompactTable_CellData *put(int r, int c, const CompactTable_XF &xf, int type = CompactTable_CellType_Unicode) {
    CompactTable_CellAddress a = {r, c};
    CompactTable_CellData *d = CompactTable_getCellAtAddress(t, &a, 1);
    d->xfIndex = (uint16_t)CompactTable_Workbook_XF_getIndex(wb, &xf, 1);
    d->type = type;
    return d;
  }
  CompactTable_CellData *cell(int r, int c) {
    CompactTable_CellAddress a = {r, c};
    return CompactTable_getCellAtAddress(t, &a, 0);
  }
  // The segments of a line as "first-last:style" joined by spaces, slants
  // shown when set.
  std::string line(int horizontal, int n) {
    EXPECT_EQ(horizontal ? createHorizontalBorder(t, n, 0) : createVerticalBorder(t, n, 0), 0);
    const CompactTable_BorderLine &e =
        horizontal ? *CompactTable_BorderLists_row(t->borders, n) : t->borders->vertical[n];
    std::string out;
    for (int i = 0; i < e.count; i++) {
      const CompactTable_BorderSegment &s = e.segments[i];
      out += (i ? " " : "") + std::to_string(s.first) + "-" + std::to_string(s.last) + ":" + std::to_string(s.style);
      if (s.slant[0] != 0 || s.slant[1] != 0)
        out += "/" + std::to_string(s.slant[0]) + "," + std::to_string(s.slant[1]);
    }
    return out;
  }
};

// Segments as "first-last:style" joined by spaces, with the colour kind,
// colour and slants when set.
std::string segmentsOf(const CompactTable_BorderLine &e) {
  std::string out;
  for (int i = 0; i < e.count; i++) {
    const CompactTable_BorderSegment &g = e.segments[i];
    out += (i ? " " : "") + std::to_string(g.first) + "-" + std::to_string(g.last) + ":" + std::to_string(g.style);
    if (g.colourIndex != 0 && g.colourIndex != CompactTable_GridColour) out += "#" + std::to_string(g.colourIndex);
    if (g.colour[0] | g.colour[1] | g.colour[2] | g.colour[3])
      for (int b = 0; b < 4; b++) out += "." + std::to_string(g.colour[b]);
    if (g.slant[0] != 0 || g.slant[1] != 0) out += "/" + std::to_string(g.slant[0]) + "," + std::to_string(g.slant[1]);
  }
  return out;
}

CompactTable_XF border(int side, int style) {
  CompactTable_XF x = {};
  x.borderStyle[side] = (uint32_t)style;
  return x;
}

enum { Centring = 1, Colouring = 2 };

// A random format of the random sheets, its font its number: a side's
// border, then each with one chance in odds a fill, a rotation and (with
// Centring) centring across; with Colouring, one chance in four of a
// side's colour.
template <class Pick> CompactTable_XF randomKind(Pick &pick, int font, int odds, int what) {
  CompactTable_XF x = border(pick(6), pick(8));
  x.fls = (uint32_t)(pick(odds) == 0);
  if (pick(odds) == 0) CompactTable_XF_setRotationAngle(&x, pick(181) - 90);
  if ((what & Centring) && pick(odds) == 0) x.grbit2 = 6;
  if ((what & Colouring) && pick(4) == 0) x.borderColour[pick(6)][0] = (uint8_t)pick(256);
  x.font = (uint16_t)font;
  return x;
}

} // namespace

TEST(BorderLists, AnUnborderedSheetHasOneGridSegmentPerLine) {
  Sheet s;
  ASSERT_EQ(recalculateVerticalBorders(nullptr, s.t, 0), 0);
  ASSERT_EQ(recalculateHorizontalBorders(nullptr, s.t, 0), 0);
  for (int c = 0; c <= 6; c++) {
    ASSERT_EQ(s.t->borders->vertical[c].count, 1);
    EXPECT_EQ(s.t->borders->vertical[c].segments[0].style, CompactTable_Line_Grid);
    EXPECT_EQ(s.t->borders->vertical[c].segments[0].colourIndex, CompactTable_GridColour);
    EXPECT_EQ(s.t->borders->vertical[c].segments[0].last, 5);
  }
  EXPECT_EQ(s.line(1, 6), "0-5:14");
  EXPECT_EQ(createVerticalBorder(s.t, 7, 0), 8);
  EXPECT_EQ(createHorizontalBorder(nullptr, 0, 0), 16);
}

TEST(BorderLists, TheCellBeforeTheLineWinsUnlessItHasNoBorder) {
  Sheet s;
  s.put(1, 1, border(CompactTable_Border_Right, CompactTable_Line_Thick));
  s.put(1, 2, border(CompactTable_Border_Left, CompactTable_Line_Thin));
  s.put(2, 2, border(CompactTable_Border_Left, CompactTable_Line_Thin));
  EXPECT_EQ(s.line(0, 2), "0-0:14 1-1:5 2-2:1 3-5:14");
  s.put(4, 0, border(CompactTable_Border_Bottom, CompactTable_Line_Double));
  EXPECT_EQ(s.line(1, 5), "0-0:6 1-5:14");
}

TEST(BorderLists, FillsHideGridLinesButKeepBorders) {
  Sheet s;
  CompactTable_XF filled = border(CompactTable_Border_Top, CompactTable_Line_Dashed);
  filled.fls = 1;
  s.put(2, 2, filled);
  EXPECT_EQ(s.line(0, 2), "0-1:14 2-2:0 3-5:14");
  EXPECT_EQ(s.line(0, 3), "0-1:14 2-2:0 3-5:14");
  EXPECT_EQ(s.line(1, 2), "0-1:14 2-2:3 3-5:14");
  EXPECT_EQ(s.line(1, 3), "0-1:14 2-2:0 3-5:14");
}

TEST(BorderLists, LinesInsideMergeAreasVanish) {
  Sheet s;
  CompactTable_MergeArea m = {1, 1, 3, 2}; // columns 1-3, rows 1-2
  ASSERT_EQ(CompactTable_addMergeArea(s.t, &m), 0);
  EXPECT_EQ(s.line(0, 1), "0-5:14"); // outer edge
  EXPECT_EQ(s.line(0, 2), "0-0:14 1-2:0 3-5:14");
  EXPECT_EQ(s.line(0, 4), "0-5:14");
  EXPECT_EQ(s.line(1, 2), "0-0:14 1-3:0 4-5:14");
  EXPECT_EQ(s.line(1, 3), "0-5:14");
}

TEST(BorderLists, CentringAcrossEmptyCellsHidesTheLinesBetween) {
  Sheet s;
  CompactTable_XF centred = {};
  centred.grbit2 = 6;
  s.put(1, 1, centred);
  s.put(1, 2, centred, CompactTable_CellType_Empty);
  s.put(1, 3, centred, CompactTable_CellType_Empty);
  s.put(1, 4, CompactTable_XF{}, CompactTable_CellType_Empty); // not centred: the span stops
  // Plain text spilling over empty cells leaves the lines.
  s.put(3, 1, CompactTable_XF{});
  s.put(3, 2, CompactTable_XF{}, CompactTable_CellType_Empty);
  EXPECT_EQ(s.line(0, 2), "0-0:14 1-1:0 2-5:14");
  EXPECT_EQ(s.line(0, 3), "0-0:14 1-1:0 2-5:14");
  EXPECT_EQ(s.line(0, 4), "0-5:14");
}

TEST(BorderLists, RotatedTextSlantsTheLineAbove) {
  Sheet s;
  CompactTable_XF r45 = {}, r30 = {};
  CompactTable_XF_setRotationAngle(&r45, 45);
  CompactTable_XF_setRotationAngle(&r30, 30);
  s.put(2, 2, r45);
  s.put(2, 3, r30);
  // Rotations 0, 0, 45, 30, 0, 0 along row 2: each slanted segment stands
  // alone, (45, 30) at column 2 where its neighbours are rotated 0 and 30.
  EXPECT_EQ(s.line(1, 2), "0-0:14 1-1:14/0,45 2-2:14/45,30 3-3:14/30,30 4-4:14/30,0 5-5:14");
  // A rotated cell between unrotated ones keeps slants (0, 0); its
  // neighbours lean towards it.
  Sheet t;
  t.put(2, 3, r30);
  t.put(2, 1, CompactTable_XF{});
  EXPECT_EQ(t.line(1, 2), "0-1:14 2-2:14/0,30 3-3:14 4-4:14/30,0 5-5:14");
  Sheet u;
  EXPECT_EQ(u.line(1, 2), "0-5:14");
  // A vertical line takes the chosen cell's rotation on both ends.
  CompactTable_XF bordered = border(CompactTable_Border_Left, CompactTable_Line_Thin);
  CompactTable_XF_setRotationAngle(&bordered, -20);
  s.put(4, 5, bordered);
  EXPECT_EQ(s.line(0, 5), "0-3:14 4-4:1/-20,-20 5-5:14");
}

TEST(BorderLists, MarkedLinesAreRebuiltOnce) {
  Sheet s;
  ASSERT_EQ(recalculateVerticalBorders(nullptr, s.t, 0), 0);
  s.put(1, 1, border(CompactTable_Border_Left, CompactTable_Line_Medium));
  ASSERT_EQ(createVerticalBorder(s.t, 1, CompactTable_Border_Mark), 0);
  EXPECT_EQ(s.t->borders->vertical[1].count, 1); // only marked
  ASSERT_EQ(createVerticalBorder(s.t, 2, CompactTable_Border_RebuildIfMarked), 0);
  ASSERT_EQ(CompactTable_recalculate(s.t), 0);
  EXPECT_EQ(s.t->borders->vertical[1].count, 3);
  EXPECT_EQ(s.t->borders->vertical[1].pending, 0);
  EXPECT_EQ(CompactTable_recalculate(nullptr), 16);
}

namespace {
int rebuildAll(void *) {
  CompactTable_Workbook *wb = nullptr;
  int err = CompactTable_Workbook_create(1, &wb);
  CompactTable_TableSizes *sizes = err == 0 ? CompactTable_createTableSizes(8, 8, 7000) : nullptr;
  CompactTable *t = nullptr;
  if (err == 0) err = sizes == nullptr ? 1 : CompactTable_create(&sizes, &t);
  if (err == 0) err = CompactTable_Workbook_addTable(wb, t, nullptr, nullptr);
  CompactTable_XF x = {};
  x.borderStyle[CompactTable_Border_Top] = CompactTable_Line_Thin;
  if (err == 0 && CompactTable_Workbook_XF_getIndex(wb, &x, 0) < 0) err = 1;
  for (int i = 0; err == 0 && i < 8; i++) {
    CompactTable_CellAddress a = {i, (i * 3) % 8};
    CompactTable_CellData *c = CompactTable_getCellAtAddress(t, &a, 1);
    if (c == nullptr) err = 1;
  }
  CompactTable_DefaultRun run = {2, 0, 3, 7, 1};
  if (err == 0) err = CompactTable_addDefaultCellInfo(t, &run);
  CompactTable_MergeArea m = {1, 4, 2, 6};
  if (err == 0) err = CompactTable_addMergeArea(t, &m);
  if (err == 0) err = recalculateVerticalBorders(nullptr, t, 0);
  if (err == 0) err = recalculateHorizontalBorders(nullptr, t, 0);
  // A shared line written gets its own copy first.
  CompactTable_BorderSegment thick = {};
  thick.first = 2, thick.last = 3, thick.style = CompactTable_Line_Thick;
  if (err == 0) err = CompactTable_BorderLine_place(CompactTable_BorderLists_storeRow(t->borders, 7), &thick, 1);
  CompactTable_destroy(t);
  CompactTable_Workbook_destroy(wb);
  return err;
}
} // namespace

TEST(BorderLists, EveryAllocationFailureIsCleanAndLeakFree) {
  Pal_Mem_Test_Report r;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(rebuildAll, nullptr, 0, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault;
  EXPECT_GT(r.runs, 10u);
}

#include "libraries/excel/cell_format.h"

TEST(BorderLists, SettingACellsBorderRebuildsOrMarksItsFourLines) {
  Sheet s;
  ASSERT_EQ(recalculateVerticalBorders(nullptr, s.t, 0), 0);
  ASSERT_EQ(recalculateHorizontalBorders(nullptr, s.t, 0), 0);
  CompactTable_CellBorder b = {};
  b.style[CompactTable_Border_Bottom] = CompactTable_Line_Double;
  b.style[CompactTable_Border_Right] = CompactTable_Line_Thin;
  b.kind[CompactTable_Border_Right] = CompactTable_OwnColour;
  b.colour[CompactTable_Border_Right][2] = 0x80;
  CompactTable_CellAddress a = {2, 3};
  ASSERT_EQ(CompactTable_setCellBorder(nullptr, s.t, &a, &b, 0), 0);
  EXPECT_EQ(CompactTable_BorderLists_row(s.t->borders, 3)->pending, 1);
  EXPECT_EQ(s.t->borders->vertical[4].pending, 1);
  EXPECT_EQ(s.t->borders->vertical[5].pending, 0);
  ASSERT_EQ(CompactTable_recalculate(s.t), 0);
  ASSERT_EQ(CompactTable_BorderLists_row(s.t->borders, 3)->count, 3);
  EXPECT_EQ(CompactTable_BorderLists_row(s.t->borders, 3)->segments[1].style, CompactTable_Line_Double);
  ASSERT_EQ(s.t->borders->vertical[4].count, 3);
  EXPECT_EQ(s.t->borders->vertical[4].segments[1].colour[2], 0x80);
  CompactTable_CellBorder back;
  ASSERT_EQ(CompactTable_getCellBorder(nullptr, s.t, &a, &back), 0);
  EXPECT_EQ(memcmp(&back, &b, sizeof b), 0);
  // A second cell with the same borders shares the XF; immediate rebuilds now.
  CompactTable_CellAddress next = {4, 3};
  ASSERT_EQ(CompactTable_setCellBorder(nullptr, s.t, &next, &b, 1), 0);
  EXPECT_EQ(s.cell(4, 3)->xfIndex, s.cell(2, 3)->xfIndex);
  EXPECT_EQ(CompactTable_BorderLists_row(s.t->borders, 5)->pending, 0);
  EXPECT_EQ(CompactTable_BorderLists_row(s.t->borders, 5)->segments[1].style, CompactTable_Line_Double);
  EXPECT_EQ(CompactTable_setCellBorder(nullptr, s.t, nullptr, &b, 1), 16);
}

#include "libraries/excel/cell_edit.h"

// Lines of equal segments point at one block of the lists; a line written
// (placed on, rebuilt, cleared, moved by an edit) changes alone, and a
// block goes with its last line.
TEST(BorderLists, AlikeLinesShareOneBlockAndEditsStayOnTheirLine) {
  Sheet s;
  ASSERT_EQ(recalculateVerticalBorders(nullptr, s.t, 0), 0);
  ASSERT_EQ(recalculateHorizontalBorders(nullptr, s.t, 0), 0);
  CompactTable_BorderLists *l = s.t->borders;
  EXPECT_EQ(sizeof(CompactTable_BorderLine), 16u);
  for (int n = 0; n <= 6; n++) {
    EXPECT_TRUE(CompactTable_BorderLists_row(l, n)->shared);
    EXPECT_EQ(CompactTable_BorderLists_row(l, n)->segments, CompactTable_BorderLists_row(l, 0)->segments);
    EXPECT_EQ(l->vertical[n].segments, l->vertical[0].segments);
  }
  // Row and column lines of a square sheet are alike too.
  EXPECT_EQ(CompactTable_BorderLists_row(l, 0)->segments, l->vertical[0].segments);
  EXPECT_EQ(l->sharedCount, 1);
  CompactTable_BorderSegment thick = {};
  thick.first = 1, thick.last = 2, thick.style = CompactTable_Line_Thick;
  ASSERT_EQ(CompactTable_BorderLine_place(CompactTable_BorderLists_storeRow(l, 2), &thick, 1), 0);
  EXPECT_FALSE(CompactTable_BorderLists_row(l, 2)->shared);
  EXPECT_EQ(segmentsOf(*CompactTable_BorderLists_row(l, 2)), "0-0:14 1-2:5 3-5:14");
  for (int n = 0; n <= 6; n++)
    if (n != 2) EXPECT_EQ(segmentsOf(*CompactTable_BorderLists_row(l, n)), "0-5:14") << n;
  // Placing what a shared line holds already leaves it shared.
  CompactTable_BorderSegment grid = CompactTable_BorderLists_row(l, 4)->segments[0];
  ASSERT_EQ(CompactTable_BorderLine_place(CompactTable_BorderLists_storeRow(l, 4), &grid, 1), 0);
  EXPECT_EQ(CompactTable_BorderLists_row(l, 4)->segments, CompactTable_BorderLists_row(l, 0)->segments);
  ASSERT_EQ(CompactTable_BorderLine_fillGaps(CompactTable_BorderLists_storeRow(l, 4), &grid, 0, 5), 0);
  EXPECT_TRUE(CompactTable_BorderLists_row(l, 4)->shared);
  // Two lines made alike share again.
  ASSERT_EQ(CompactTable_BorderLine_place(CompactTable_BorderLists_storeRow(l, 3), &thick, 1), 0);
  CompactTable_BorderLists_shareRow(l, 2);
  CompactTable_BorderLists_shareRow(l, 3);
  EXPECT_EQ(CompactTable_BorderLists_row(l, 2)->segments, CompactTable_BorderLists_row(l, 3)->segments);
  EXPECT_EQ(l->sharedCount, 2);
  // Rebuilt from the cells (which have no borders) they go back to the
  // plain block, and theirs goes.
  ASSERT_EQ(createHorizontalBorder(s.t, 2, 0), 0);
  EXPECT_EQ(l->sharedCount, 2);
  ASSERT_EQ(createHorizontalBorder(s.t, 3, 0), 0);
  EXPECT_EQ(l->sharedCount, 1);
  EXPECT_EQ(CompactTable_BorderLists_row(l, 3)->segments, CompactTable_BorderLists_row(l, 0)->segments);
  // A cell border rebuilds its lines alone.
  s.put(1, 1, border(CompactTable_Border_Bottom, CompactTable_Line_Double));
  ASSERT_EQ(createHorizontalBorder(s.t, 2, 0), 0);
  EXPECT_EQ(segmentsOf(*CompactTable_BorderLists_row(l, 2)), "0-0:14 1-1:6 2-5:14");
  EXPECT_EQ(segmentsOf(*CompactTable_BorderLists_row(l, 1)), "0-5:14");
  // Rows inserted and deleted: the lines move, the shared ones with them.
  ASSERT_EQ(CompactTable_insertRowAt(nullptr, s.t, 0, 1), 0);
  ASSERT_EQ(s.t->sizes->rowCount, 7);
  EXPECT_EQ(segmentsOf(*CompactTable_BorderLists_row(l, 3)), "0-0:14 1-1:6 2-5:14");
  for (int n = 0; n <= 7; n++)
    if (n != 3) EXPECT_EQ(segmentsOf(*CompactTable_BorderLists_row(l, n)), "0-5:14") << n;
  ASSERT_EQ(CompactTable_deleteRowAt(nullptr, s.t, 2, 1), 0);
  EXPECT_EQ(segmentsOf(*CompactTable_BorderLists_row(l, 2)), "0-5:14");
  for (int n = 0; n <= 6; n++) EXPECT_EQ(segmentsOf(*CompactTable_BorderLists_row(l, n)), "0-5:14") << n;
  // Cleared lines let their blocks go.
  for (int n = 0; n <= 6; n++) CompactTable_BorderLine_clear(&l->vertical[n]);
  EXPECT_EQ(l->sharedCount, 1);
  EXPECT_EQ(l->vertical[3].count, 0);
  for (int n = 0; n <= 6; n++) CompactTable_BorderLine_clear(CompactTable_BorderLists_storeRow(l, n));
  EXPECT_EQ(l->sharedCount, 0);
  EXPECT_EQ(CompactTable_BorderLine_own(nullptr, 0), 16);
}

namespace {

// A line as the walk of every address along it gives it: each position's
// value, cleared inside merge areas and between cells centred across, then
// joined into segments.
std::string walkEveryAddress(CompactTable *t, int horizontal, int line) {
  int count = horizontal ? t->sizes->columnCount : t->sizes->rowCount;
  std::vector<CompactTable_LineSegment> v(count > 0 ? count : 1);
  calculateLineSegmentPerCell(t, v.data(), line, horizontal);
  const CompactTable_CellStore *st = t->store;
  for (int k = 0; k < st->mergeCount; k++) {
    const CompactTable_MergeArea &a = st->merges[k];
    int first = horizontal ? a.firstRow : a.firstColumn, last = horizontal ? a.lastRow : a.lastColumn;
    if (!(first < line && last >= line)) continue;
    int from = horizontal ? a.firstColumn : a.firstRow, to = horizontal ? a.lastColumn : a.lastRow;
    for (int i = from < 0 ? 0 : from; i <= to && i < count; i++)
      v[i].style = CompactTable_Line_None, v[i].kind = 0;
  }
  for (int k = 0; !horizontal && k < st->count; k++) {
    const CompactTable_CellData c = CompactTable_CellStore_copy(st, k);
    if (c.column != line || c.type != CompactTable_CellType_Empty || c.row < 0 || c.row >= count) continue;
    for (int j = k - 1; j >= 0 && CompactTable_CellStore_row(st, j) == c.row; j--) {
      if (CompactTable_CellStore_copy(st, j).type == CompactTable_CellType_Empty) continue;
      const CompactTable_CellData *end = CompactTable_lookupLastCenterAtSelection(t, j);
      if (end != nullptr && end->column >= line) v[c.row].style = CompactTable_Line_None, v[c.row].kind = 0;
      break;
    }
  }
  CompactTable_BorderLine e = {};
  EXPECT_EQ(createBorderFromLineSegments(&e, v.data(), count), 0);
  std::string out = segmentsOf(e);
  Pal_Mem_free(e.segments);
  return out;
}

} // namespace

// On random sheets (cells with borders, fills, rotations and centring
// across, default runs over rows, columns and blocks, merges, cells beyond
// the sheet) every line, rebuilt alone or with its whole list, has exactly
// the segments the walk of every address gives.
TEST(BorderLists, LinesMatchTheWalkOfEveryAddress) {
  std::mt19937 random(11);
  auto pick = [&](int n) { return (int)(random() % (unsigned)n); };
  // The rounds from 200 on turn no text: merge areas then matter only
  // where they cut a line.
  for (int round = 0; round < 300; round++) {
    int rows = 1 + pick(30), columns = 1 + pick(20);
    Sheet s(rows, columns);
    CompactTable_XF kinds[7];
    for (int i = 0; i < 7; i++) kinds[i] = randomKind(pick, i, 3, Centring | Colouring);
    kinds[6] = {}; // plain
    if (round >= 200)
      for (CompactTable_XF &k : kinds) CompactTable_XF_setRotationAngle(&k, 0);
    for (int i = pick(30); i > 0; i--)
      s.put(pick(rows + 2), pick(columns + 2), kinds[pick(7)],
            pick(2) ? CompactTable_CellType_Empty : CompactTable_CellType_Unicode);
    for (int i = pick(6); i > 0; i--) {
      int r = pick(rows + 2) - 1, c = pick(columns + 2) - 1, shape = pick(3);
      // A block, whole rows or whole columns.
      CompactTable_DefaultRun run = {shape == 2 ? 0 : r, shape == 1 ? 0 : c,
                                     shape == 2 ? rows - 1 : r + pick(5) - 1,
                                     shape == 1 ? columns - 1 : c + pick(5) - 1,
                                     (uint16_t)CompactTable_Workbook_XF_getIndex(s.wb, &kinds[pick(7)], 1)};
      ASSERT_EQ(CompactTable_addDefaultCellInfo(s.t, &run), 0);
    }
    for (int i = pick(4); i > 0; i--) {
      int r = pick(rows), c = pick(columns);
      CompactTable_MergeArea m = {c, r, c + pick(3), r + pick(3)};
      ASSERT_EQ(CompactTable_addMergeArea(s.t, &m), 0);
    }
    ASSERT_EQ(recalculateHorizontalBorders(nullptr, s.t, 0), 0);
    ASSERT_EQ(recalculateVerticalBorders(nullptr, s.t, 0), 0);
    for (int horizontal = 0; horizontal < 2; horizontal++)
      for (int n = 0; n <= (horizontal ? rows : columns); n++) {
        auto e = [&] {
          return horizontal ? CompactTable_BorderLists_row(s.t->borders, n) : &s.t->borders->vertical[n];
        };
        std::string swept = segmentsOf(*e()), expected = walkEveryAddress(s.t, horizontal, n);
        EXPECT_EQ(swept, expected) << "round " << round << (horizontal ? " row line " : " column line ") << n;
        ASSERT_EQ(horizontal ? createHorizontalBorder(s.t, n, 0) : createVerticalBorder(s.t, n, 0), 0);
        EXPECT_EQ(segmentsOf(*e()), expected) << "alone: round " << round << " line " << n;
      }
    // Lines share a block exactly when their segments are equal, and alike
    // row lines next to each other are one run.
    CompactTable_BorderLists *l = s.t->borders;
    for (int horizontal = 0; horizontal < 2; horizontal++) {
      auto list = [&](int a) { return horizontal ? CompactTable_BorderLists_row(l, a) : &l->vertical[a]; };
      int lines = (horizontal ? rows : columns) + 1;
      for (int a = 0; a < lines; a++) {
        EXPECT_TRUE(list(a)->count == 0 || list(a)->shared) << "round " << round;
        for (int b = a + 1; b < lines; b++)
          EXPECT_EQ(CompactTable_BorderLine_equal(list(a), list(b)) != 0, list(a)->segments == list(b)->segments)
              << "round " << round << " lines " << a << " and " << b;
      }
    }
    for (int k = 0; k < l->horizontalRuns; k++) {
      const CompactTable_BorderLine &next = k + 1 < l->horizontalRuns ? l->horizontal[k + 1] : l->horizontalRest;
      EXPECT_FALSE(CompactTable_BorderLine_equal(&l->horizontal[k], &next)) << "round " << round << " run " << k;
    }
    // A segment placed on one line, and a line rebuilt, change no other.
    std::vector<std::string> before[2];
    for (int n = 0; n <= rows; n++) before[1].push_back(segmentsOf(*CompactTable_BorderLists_row(l, n)));
    for (int n = 0; n <= columns; n++) before[0].push_back(segmentsOf(l->vertical[n]));
    int horizontal = pick(2), n = pick((horizontal ? rows : columns) + 1);
    CompactTable_BorderLine *line = horizontal ? CompactTable_BorderLists_storeRow(l, n) : &l->vertical[n];
    CompactTable_BorderSegment g = {};
    int along = horizontal ? columns : rows;
    g.first = pick(along), g.last = g.first + pick(along - g.first), g.style = 1 + pick(13);
    ASSERT_EQ(CompactTable_BorderLine_place(line, &g, 1), 0);
    EXPECT_FALSE(line->shared);
    for (int h = 0; h < 2; h++)
      for (int k = 0; k <= (h ? rows : columns); k++)
        if (h != horizontal || k != n)
          EXPECT_EQ(segmentsOf(h ? *CompactTable_BorderLists_row(l, k) : l->vertical[k]), before[h][k])
              << "round " << round;
    ASSERT_EQ(horizontal ? createHorizontalBorder(s.t, n, 0) : createVerticalBorder(s.t, n, 0), 0);
    for (int h = 0; h < 2; h++)
      for (int k = 0; k <= (h ? rows : columns); k++)
        EXPECT_EQ(segmentsOf(h ? *CompactTable_BorderLists_row(l, k) : l->vertical[k]), before[h][k])
            << "round " << round;
  }
}

// A sheet of 65,536 x 256 with a few styled cells, a styled column and a
// merge: building its lists looks at a few positions per line, not at every
// address.
TEST(BorderLists, ABigSparseSheetBuildsFromItsStyledContent) {
  Sheet s(65536, 256);
  s.put(65535, 255, border(CompactTable_Border_Bottom, 2));
  s.put(10, 3, border(CompactTable_Border_Left, 1));
  CompactTable_XF centred = {};
  centred.grbit2 = 6;
  s.put(20, 4, centred);
  s.put(20, 5, centred, CompactTable_CellType_Empty);
  CompactTable_DefaultRun column = {0, 7, 65535, 7,
                                    (uint16_t)CompactTable_Workbook_XF_getIndex(s.wb, &centred, 1)};
  ASSERT_EQ(CompactTable_addDefaultCellInfo(s.t, &column), 0);
  CompactTable_MergeArea m = {1, 100, 2, 30000};
  ASSERT_EQ(CompactTable_addMergeArea(s.t, &m), 0);
  s.t->borders->lineWork = 0;
  ASSERT_EQ(recalculateVerticalBorders(nullptr, s.t, 0), 0);
  ASSERT_EQ(recalculateHorizontalBorders(nullptr, s.t, 0), 0);
  // 65,537 + 257 lines, each a handful of positions (every address would be
  // about 33.5 million).
  EXPECT_LT(s.t->borders->lineWork, 20 * (65537 + 257));
  // Styled rows, every other one of the first 2,000: each vertical line
  // meets them all, each horizontal line only its neighbours' (every run
  // tried at every line would be over 100 million).
  CompactTable_XF top = border(CompactTable_Border_Top, 1);
  for (int r = 40000; r < 42000; r += 2) {
    CompactTable_DefaultRun row = {r, 0, r, 255, (uint16_t)CompactTable_Workbook_XF_getIndex(s.wb, &top, 1)};
    ASSERT_EQ(CompactTable_addDefaultCellInfo(s.t, &row), 0);
  }
  s.t->borders->lineWork = 0;
  ASSERT_EQ(recalculateVerticalBorders(nullptr, s.t, 0), 0);
  ASSERT_EQ(recalculateHorizontalBorders(nullptr, s.t, 0), 0);
  EXPECT_LT(s.t->borders->lineWork, 5000000);
  EXPECT_EQ(segmentsOf(*CompactTable_BorderLists_row(s.t->borders, 40002)), "0-255:1");
  EXPECT_EQ(segmentsOf(*CompactTable_BorderLists_row(s.t->borders, 40003)), walkEveryAddress(s.t, 1, 40003));
  EXPECT_EQ(segmentsOf(*CompactTable_BorderLists_row(s.t->borders, 65536)), "0-254:14 255-255:2");
  EXPECT_EQ(segmentsOf(s.t->borders->vertical[3]), "0-9:14 10-10:1 11-65535:14");
  EXPECT_EQ(segmentsOf(s.t->borders->vertical[2]), "0-99:14 100-30000:0 30001-65535:14");
  EXPECT_EQ(segmentsOf(s.t->borders->vertical[5]), "0-19:14 20-20:0 21-65535:14");
  EXPECT_EQ(segmentsOf(*CompactTable_BorderLists_row(s.t->borders, 20)), walkEveryAddress(s.t, 1, 20));
}

// Sheets whose rows repeat a few patterns (the same cells in the same
// formats row after row, as a long table holds them), with default runs
// and merge areas among them: every horizontal line of the whole list's
// rebuild has the segments the walk of every address gives, and a long
// run of equal rows costs the lines' walk for its first rows only.
TEST(BorderLists, RowsOfEqualCellsGiveTheLinesOfTheWalkOfEveryAddress) {
  std::mt19937 random(29);
  auto pick = [&](int n) { return (int)(random() % (unsigned)n); };
  for (int round = 0; round < 150; round++) {
    int rows = 1 + pick(40), columns = 1 + pick(12);
    Sheet s(rows, columns);
    CompactTable_XF kinds[5];
    for (int i = 0; i < 5; i++) kinds[i] = randomKind(pick, i, 4, 0);
    // Three patterns of cells, each row one of them, in runs.
    std::vector<std::pair<int, int>> patterns[3];
    for (auto &p : patterns)
      for (int c = 0; c < columns + 1; c++)
        if (pick(2) == 0) p.push_back({c, pick(5)});
    for (int r = 0; r < rows + 1;) {
      int k = pick(3), n = 1 + pick(6);
      for (; n > 0 && r < rows + 1; n--, r++)
        for (auto &cell : patterns[k]) s.put(r, cell.first, kinds[cell.second]);
    }
    for (int i = pick(3); i > 0; i--) {
      int r = pick(rows + 1) - 1, c = pick(columns + 1) - 1, shape = pick(3);
      CompactTable_DefaultRun run = {shape == 2 ? 0 : r, shape == 1 ? 0 : c,
                                     shape == 2 ? rows - 1 : r + pick(8) - 1,
                                     shape == 1 ? columns - 1 : c + pick(5) - 1,
                                     (uint16_t)CompactTable_Workbook_XF_getIndex(s.wb, &kinds[pick(5)], 1)};
      ASSERT_EQ(CompactTable_addDefaultCellInfo(s.t, &run), 0);
    }
    for (int i = pick(3); i > 0; i--) {
      int r = pick(rows), c = pick(columns);
      CompactTable_MergeArea m = {c, r, c + pick(3), r + pick(4)};
      ASSERT_EQ(CompactTable_addMergeArea(s.t, &m), 0);
    }
    ASSERT_EQ(recalculateHorizontalBorders(nullptr, s.t, 0), 0);
    for (int n = 0; n <= rows; n++)
      EXPECT_EQ(segmentsOf(*CompactTable_BorderLists_row(s.t->borders, n)), walkEveryAddress(s.t, 1, n))
          << "round " << round << " row line " << n;
  }
  // 10,000 rows of 8 bordered cells.
  Sheet s(10000, 8);
  CompactTable_XF boxed = {};
  for (int side = 0; side < 4; side++) boxed.borderStyle[side] = 1;
  for (int r = 0; r < 10000; r++)
    for (int c = 0; c < 8; c++) s.put(r, c, boxed);
  s.t->borders->lineWork = 0;
  ASSERT_EQ(recalculateHorizontalBorders(nullptr, s.t, 0), 0);
  EXPECT_LT(s.t->borders->lineWork, 1000); // each line walked: about 80,000
  for (int n : {0, 1, 2, 3, 5000, 9999, 10000})
    EXPECT_EQ(segmentsOf(*CompactTable_BorderLists_row(s.t->borders, n)), walkEveryAddress(s.t, 1, n)) << n;
  // Its columns' lines, each beside 20,000 cells (every other row's cell
  // in column 3 without its border).
  for (int r = 0; r < 10000; r += 2) s.cell(r, 3)->xfIndex = 0;
  ASSERT_EQ(recalculateVerticalBorders(nullptr, s.t, 0), 0);
  for (int n = 0; n <= 8; n++) EXPECT_EQ(segmentsOf(s.t->borders->vertical[n]), walkEveryAddress(s.t, 0, n)) << n;
}

// Sheets without merge areas whose columns hold runs of cells of one format
// (a long table's columns), with empty cells among them (some centred
// across from the cell before), rotations, fills and default runs: every
// vertical line of the whole list's rebuild, and each rebuilt alone, has
// the segments the walk of every address gives; a column of thousands of
// equal cells costs its line a few positions.
TEST(BorderLists, ColumnsOfEqualCellsGiveTheLinesOfTheWalkOfEveryAddress) {
  std::mt19937 random(41);
  auto pick = [&](int n) { return (int)(random() % (unsigned)n); };
  for (int round = 0; round < 150; round++) {
    int rows = 1 + pick(40), columns = 1 + pick(10);
    Sheet s(rows, columns);
    CompactTable_XF kinds[5];
    for (int i = 0; i < 5; i++) kinds[i] = randomKind(pick, i, 4, Centring);
    // Each column in runs: no cell, or cells of one kind, empty or not.
    for (int c = 0; c < columns + 1; c++)
      for (int r = 0; r < rows + 1;) {
        int n = 1 + pick(8), kind = pick(6), type = pick(5) == 0 ? CompactTable_CellType_Empty
                                                                  : CompactTable_CellType_Unicode;
        for (; n > 0 && r < rows + 1; n--, r++)
          if (kind < 5) s.put(r, c, kinds[kind], type);
      }
    for (int i = pick(3); i > 0; i--) {
      int r = pick(rows + 1) - 1, c = pick(columns + 1) - 1, shape = pick(3);
      CompactTable_DefaultRun run = {shape == 2 ? 0 : r, shape == 1 ? 0 : c,
                                     shape == 2 ? rows - 1 : r + pick(8) - 1,
                                     shape == 1 ? columns - 1 : c + pick(5) - 1,
                                     (uint16_t)CompactTable_Workbook_XF_getIndex(s.wb, &kinds[pick(5)], 1)};
      ASSERT_EQ(CompactTable_addDefaultCellInfo(s.t, &run), 0);
    }
    ASSERT_EQ(recalculateVerticalBorders(nullptr, s.t, 0), 0);
    for (int n = 0; n <= columns; n++) {
      std::string expected = walkEveryAddress(s.t, 0, n);
      EXPECT_EQ(segmentsOf(s.t->borders->vertical[n]), expected) << "round " << round << " column line " << n;
      ASSERT_EQ(createVerticalBorder(s.t, n, 0), 0);
      EXPECT_EQ(segmentsOf(s.t->borders->vertical[n]), expected) << "alone: round " << round << " line " << n;
    }
  }
  // 10,000 rows of 8 bordered cells, a header row of its own format above
  // them and every cell of column 5 from row 5,000 on unbordered.
  Sheet s(10001, 8);
  CompactTable_XF boxed = {}, header = border(CompactTable_Border_Bottom, 2);
  for (int side = 0; side < 4; side++) boxed.borderStyle[side] = 1;
  for (int c = 0; c < 8; c++) s.put(0, c, header);
  for (int r = 1; r <= 10000; r++)
    for (int c = 0; c < 8; c++) s.put(r, c, boxed);
  for (int r = 5000; r <= 10000; r++) s.cell(r, 5)->xfIndex = 0;
  s.t->borders->lineWork = 0;
  ASSERT_EQ(recalculateVerticalBorders(nullptr, s.t, 0), 0);
  EXPECT_LT(s.t->borders->lineWork, 100); // each row a position: about 180,000
  for (int n = 0; n <= 8; n++) EXPECT_EQ(segmentsOf(s.t->borders->vertical[n]), walkEveryAddress(s.t, 0, n)) << n;
}

namespace {

// The runs of horizontal lines as text: each run's first line, mark and
// segments, then the runs' end and the rest's segments.
std::string runsOf(const CompactTable_BorderLists *l) {
  std::string out;
  for (int k = 0; k < l->horizontalRuns; k++)
    out += std::to_string(l->horizontalFirst[k]) + (l->horizontal[k].pending ? "*" : "") + " " +
           segmentsOf(l->horizontal[k]) + "\n";
  return out + "end " + std::to_string(l->horizontalEnd) + " rest " + segmentsOf(l->horizontalRest) + "\n";
}

// Stretches of rows with bottom borders of one style over a span of
// columns (alike lines in runs), with random cells, slants, default runs
// and merge areas among them, the last rows unstyled.
void tallBorderedSheet(Sheet &s, unsigned seed) {
  std::mt19937 random(seed);
  auto pick = [&](int n) { return (int)(random() % (unsigned)n); };
  int rows = s.t->sizes->rowCount, columns = s.t->sizes->columnCount;
  for (int r = 0; r < rows - 10;) {
    int n = 1 + pick(12), style = pick(8), from = pick(columns), to = from + pick(columns - from);
    for (; n > 0 && r < rows - 10; n--, r++)
      for (int c = from; c <= to && style != 0; c++) s.put(r, c, border(CompactTable_Border_Bottom, style));
  }
  for (int i = 0; i < 5; i++) {
    CompactTable_XF x = randomKind(pick, i, 3, Centring | Colouring);
    for (int j = 0; j < 6; j++) s.put(pick(rows), pick(columns), x);
  }
  CompactTable_XF top = border(CompactTable_Border_Top, 2);
  CompactTable_DefaultRun run = {pick(rows / 2), 0, rows / 2 + pick(rows / 2), columns - 1,
                                 (uint16_t)CompactTable_Workbook_XF_getIndex(s.wb, &top, 1)};
  ASSERT_EQ(CompactTable_addDefaultCellInfo(s.t, &run), 0);
  for (int i = 0; i < 4; i++) {
    int r = pick(rows - 3), c = pick(columns - 2);
    CompactTable_MergeArea m = {c, r, c + 1 + pick(2), r + 1 + pick(3)};
    ASSERT_EQ(CompactTable_addMergeArea(s.t, &m), 0);
  }
}

enum { NoRunsYet, StaleRuns, MarkedLines };

// The sheet before its full rebuild: never built, built and then
// restyled, or every line marked (a run each).
void prepare(Sheet &s, unsigned seed, int start) {
  tallBorderedSheet(s, seed);
  if (start == StaleRuns) {
    ASSERT_EQ(recalculateHorizontalBorders(nullptr, s.t, CompactTable_Border_RebuildNow), 0);
    tallBorderedSheet(s, seed + 100);
  }
  if (start == MarkedLines) ASSERT_EQ(recalculateHorizontalBorders(nullptr, s.t, CompactTable_Border_Mark), 0);
}

} // namespace

// A full rebuild of the horizontal lines gives exactly the runs that
// rebuilding each line in turn among the runs held gives, whatever runs
// the sheet held before.
TEST(BorderLists, AFullRebuildGivesTheRunsOfRebuildingLineByLine) {
  struct Case {
    unsigned seed;
    int rows, columns, start;
  } cases[] = {{3, 400, 12, NoRunsYet}, {5, 400, 12, StaleRuns}, {7, 300, 9, MarkedLines}, {9, 60, 4, StaleRuns}};
  for (const Case &c : cases) {
    SCOPED_TRACE("seed " + std::to_string(c.seed));
    Sheet whole(c.rows, c.columns), byLine(c.rows, c.columns);
    prepare(whole, c.seed, c.start);
    prepare(byLine, c.seed, c.start);
    ASSERT_EQ(recalculateHorizontalBorders(nullptr, whole.t, CompactTable_Border_RebuildNow), 0);
    for (int n = 0; n <= c.rows; n++) ASSERT_EQ(createHorizontalBorder(byLine.t, n, CompactTable_Border_RebuildNow), 0);
    EXPECT_EQ(runsOf(whole.t->borders), runsOf(byLine.t->borders));
    EXPECT_GT(whole.t->borders->horizontalRuns, c.rows / 20);
    for (int n = 0; n <= c.rows; n++)
      EXPECT_EQ(segmentsOf(*CompactTable_BorderLists_row(whole.t->borders, n)), walkEveryAddress(whole.t, 1, n)) << n;
  }
}

// A full rebuild refused an allocation fails and leaves the runs it found,
// or succeeds with the runs a rebuild gives; either way nothing leaks.
TEST(BorderLists, AFullRebuildOutOfMemoryLeavesTheRunsAsTheyWere) {
  const int rows = 60, columns = 6;
  Sheet twin(rows, columns);
  prepare(twin, 21, StaleRuns);
  std::string before = runsOf(twin.t->borders);
  ASSERT_EQ(recalculateHorizontalBorders(nullptr, twin.t, CompactTable_Border_RebuildNow), 0);
  std::string after = runsOf(twin.t->borders);
  ASSERT_NE(before, after);
  int failures = 0;
  for (unsigned long n = 1; n < 100000; n++) {
    Sheet s(rows, columns);
    prepare(s, 21, StaleRuns);
    size_t blocks = Pal_Mem_Test_allocatedBlocks();
    Pal_Mem_Test_failAllocation(n, 1);
    int err = recalculateHorizontalBorders(nullptr, s.t, CompactTable_Border_RebuildNow);
    bool refused = Pal_Mem_Test_failuresInjected() != 0;
    Pal_Mem_Test_disarm();
    if (!refused) {
      EXPECT_EQ(err, 0);
      EXPECT_EQ(runsOf(s.t->borders), after);
      break;
    }
    if (err != 0) {
      failures++;
      EXPECT_EQ(runsOf(s.t->borders), before) << "allocation " << n;
      EXPECT_EQ(Pal_Mem_Test_allocatedBlocks(), blocks) << "allocation " << n;
    } else {
      EXPECT_EQ(runsOf(s.t->borders), after) << "allocation " << n;
    }
    if (HasFailure()) break;
  }
  EXPECT_GT(failures, 20);
}
