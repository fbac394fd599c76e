// Cell fills: the walk over filled areas and the colour of one fill.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <string.h>

#include "libraries/excel/cell_fills.h"
#include "libraries/excel/tests/fill_cells.h"
#include "libraries/styles/edr_style_values.h"

namespace {

struct Sheet {
  CompactTable_Workbook *wb = nullptr;
  CompactTable *t = nullptr;
  explicit Sheet(int rows = 10, int columns = 6) {
    EXPECT_EQ(CompactTable_Workbook_create(0, &wb), 0);
    CompactTable_TableSizes *sizes = CompactTable_createTableSizes(rows, columns, 7000);
    EXPECT_EQ(CompactTable_create(&sizes, &t), 0);
    EXPECT_EQ(CompactTable_Workbook_addTable(wb, t, nullptr, nullptr), 0);
    CompactTable_XF plain = {};
    for (int i = 0; i < 16; i++) {
      plain.font = (uint16_t)i;
      CompactTable_Workbook_XF_getIndex(wb, &plain, 0);
    }
    for (int i = 0; i < 56; i++) wb->palette[i][0] = (uint8_t)i;
  }
  ~Sheet() {
    CompactTable_destroy(t);
    CompactTable_Workbook_destroy(wb);
  }
  uint16_t solid(uint8_t index) {
    CompactTable_XF x = {};
    x.fls = 1;
    x.icvFore = index;
    return (uint16_t)CompactTable_Workbook_XF_getIndex(wb, &x, 1);
  }
  void put(int r, int c, uint16_t xf) {
    CompactTable_CellAddress a = {r, c};
    CompactTable_getCellAtAddress(t, &a, 1)->xfIndex = xf;
  }
  // The whole walk, or with first <= last the walk over those rows.
  std::string walk(int32_t first = 0, int32_t last = -1) {
    std::string out;
    auto note = [](const CompactTable_Fill *f, void *data, int *) {
      std::string &o = *(std::string *)data;
      o += "(" + std::to_string(f->firstRow) + "," + std::to_string(f->firstColumn) + ")";
      if (f->last != nullptr) o += "-(" + std::to_string(f->last->row) + "," + std::to_string(f->last->column) + ")";
      o += ":" + std::to_string(f->foregroundIndex) + " ";
      return 0;
    };
    if (first <= last) {
      CompactTable_foreachFillInRows(t, first, last, note, &out);
      return out;
    }
    CompactTable_foreachFill(
        t,
        [](const CompactTable_Fill *f, void *data, int *) {
          std::string &o = *(std::string *)data;
          o += "(" + std::to_string(f->firstRow) + "," + std::to_string(f->firstColumn) + ")";
          if (f->last != nullptr) o += "-(" + std::to_string(f->last->row) + "," + std::to_string(f->last->column) + ")";
          o += ":" + std::to_string(f->foregroundIndex) + " ";
          return 0;
        },
        &out);
    return out;
  }
};

} // namespace

TEST(CellFills, TheWalkVisitsFilledAreasInAddressOrder) {
  Sheet s;
  s.put(5, 1, s.solid(3));
  s.put(0, 4, s.solid(7));
  // A default run fills a block; a cell record inside it overrides it.
  CompactTable_DefaultRun run = {2, 2, 3, 3, s.solid(9)};
  ASSERT_EQ(CompactTable_addDefaultCellInfo(s.t, &run), 0);
  s.put(3, 3, 15);
  // A 2 x 3 merged area gives one fill with its last cell.
  CompactTable_MergeArea m = {0, 7, 2, 8}; // columns 0-2, rows 7-8
  ASSERT_EQ(CompactTable_addMergeArea(s.t, &m), 0);
  s.put(7, 0, s.solid(5));
  // Cells next to each other of one paint are one area.
  EXPECT_EQ(s.walk(), "(0,4):7 (2,2)-(2,3):9 (3,2):9 (5,1):3 (7,0)-(8,2):5 ");

  // Stopping and errors end the walk.
  int calls = 0;
  EXPECT_EQ(CompactTable_foreachFill(
                s.t,
                [](const CompactTable_Fill *, void *data, int *stop) {
                  ++*(int *)data;
                  *stop = 1;
                  return 0;
                },
                &calls),
            0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(CompactTable_foreachFill(s.t, [](const CompactTable_Fill *, void *, int *) { return 7; }, nullptr), 7);
  s.t->sizes->rowsInUse = 0;
  EXPECT_EQ(s.walk(), "");
}

// The walk over some rows: the areas of those rows, and a merged area that
// reaches into them from above with the areas of the rows from its first.
TEST(CellFills, TheWalkOverRowsGivesTheAreasThatMeetThem) {
  Sheet s(40, 4);
  for (int r = 0; r < 40; r += 3) s.put(r, 1, s.solid((uint8_t)(r % 50)));
  CompactTable_MergeArea m = {2, 10, 3, 16}; // columns 2-3, rows 10-16
  ASSERT_EQ(CompactTable_addMergeArea(s.t, &m), 0);
  s.put(10, 2, s.solid(44));
  EXPECT_EQ(s.walk(20, 25), "(21,1):21 (24,1):24 ");
  EXPECT_EQ(s.walk(14, 18), "(10,2)-(16,3):44 (12,1):12 (15,1):15 (18,1):18 ");
  EXPECT_EQ(s.walk(39, 60), "(39,1):39 ");
  EXPECT_EQ(s.walk(40, 60), "");
}

// Areas listed from the last row up (as some writers list them): the walk
// over rows far down passes every area that ended above them, and gives
// those from the first row of the one reaching into them.
TEST(CellFills, TheWalkOverLowRowsPassesTheAreasAboveThem) {
  Sheet s(3000, 4);
  for (int r = 2999; r >= 0; r--) {
    CompactTable_MergeArea m = {1, r, 2, r};
    ASSERT_EQ(CompactTable_addMergeArea(s.t, &m), 0);
    s.put(r, 1, s.solid((uint8_t)(r % 50)));
  }
  CompactTable_MergeArea tall = {3, 2990, 3, 2999};
  ASSERT_EQ(CompactTable_addMergeArea(s.t, &tall), 0);
  s.put(2990, 3, s.solid(7));
  // From the first row of the area reaching into them, as the walk gives.
  std::string from2990;
  for (int r = 2990; r <= 2996; r++) {
    from2990 += "(" + std::to_string(r) + ",1)-(" + std::to_string(r) + ",2):" + std::to_string(r % 50) + " ";
    if (r == 2990) from2990 += "(2990,3)-(2999,3):7 ";
  }
  EXPECT_EQ(s.walk(2995, 2996), from2990);
  EXPECT_EQ(s.walk(10, 10), "(10,1)-(10,2):10 ");
}

TEST(CellFills, OneCellsFillAndItsColour) {
  Sheet s;
  s.put(1, 1, s.solid(4));
  CompactTable_CellAddress a = {1, 1}, b = {2, 2};
  CompactTable_Fill f;
  EXPECT_EQ(CompactTable_getCellFillColour(s.t, &a, &f), 1);
  EXPECT_EQ(f.last, nullptr);
  EXPECT_EQ(CompactTable_Fill_getRgb(s.t, &f) & 0xFF, 4u);
  EXPECT_EQ(CompactTable_getCellFillColour(s.t, &b, &f), 0);

  CompactTable_Fill grey = {};
  grey.pattern = 2;
  grey.foregroundIndex = grey.backgroundIndex = CompactTable_OwnColour;
  uint8_t white[4] = {255, 255, 255, 255}, black[4] = {0, 0, 0, 255};
  memcpy(grey.foreground, white, 4);
  memcpy(grey.background, black, 4);
  EXPECT_EQ(CompactTable_Fill_getRgb(s.t, &grey), 0x7F7F7F7Fu); // alpha is a quarter of the sum
  CompactTable_Fill beyond = {};
  beyond.pattern = 1;
  beyond.foregroundIndex = 60;
  s.wb->palette[0][1] = 0x22;
  EXPECT_EQ(CompactTable_Fill_getRgb(s.t, &beyond) & 0xFFFF, 0x2200u);
  Edr_Style_Color c;
  Edr_Style_setStandardColor(&c, 17);
  EXPECT_EQ(CompactTable_Fill_getRgb(nullptr, &grey),
            (uint32_t)c.r | (uint32_t)c.g << 8 | (uint32_t)c.b << 16 | (uint32_t)c.a << 24);
}

#include "libraries/platform/memory/pal_mem.h"

TEST(CellFills, RepresentativeColours) {
  // Exactly N distinct fill colours come back in sheet order.
  Sheet s(20, 6);
  for (int i = 0; i < 8; i++) s.put(i, 0, s.solid((uint8_t)(8 + i)));
  uint32_t *colours = nullptr;
  int count = 0;
  ASSERT_EQ(CompactTable_getFillColours(s.t, &colours, 8, &count), 0);
  ASSERT_EQ(count, 8);
  for (int i = 0; i < 8; i++) EXPECT_EQ(colours[i] & 0xFF, (uint32_t)(8 + i)) << i;
  Pal_Mem_free(colours);
  // A ninth colour overflows: the result comes from the bins, at most N
  // distinct colours.
  s.put(9, 0, s.solid(30));
  ASSERT_EQ(CompactTable_getFillColours(s.t, &colours, 8, &count), 0);
  ASSERT_GE(count, 1);
  ASSERT_LE(count, 8);
  for (int i = 0; i < count; i++)
    for (int j = 0; j < i; j++) EXPECT_NE(colours[i], colours[j]);
  Pal_Mem_free(colours);
  // A sheet without fills gets colours from the palette through the bins:
  // a palette of one bin gives one colour, a varied one N.
  Sheet empty;
  ASSERT_EQ(CompactTable_getFillColours(empty.t, &colours, 4, &count), 0);
  EXPECT_EQ(count, 1);
  Pal_Mem_free(colours);
  for (int i = 0; i < 56; i++) {
    empty.wb->palette[i][0] = (uint8_t)(i * 4);
    empty.wb->palette[i][1] = (uint8_t)(255 - i * 4);
    empty.wb->palette[i][2] = (uint8_t)(i * 37);
  }
  ASSERT_EQ(CompactTable_getFillColours(empty.t, &colours, 4, &count), 0);
  EXPECT_EQ(count, 4);
  Pal_Mem_free(colours);
}

#include <random>

namespace {

// The walk as a scan of every address would make it.
std::string referenceWalk(CompactTable *t) {
  std::string out;
  for (int r = 0; r < t->sizes->rowsInUse; r++)
    for (int c = 0; c < t->sizes->columnCount; c++) {
      CompactTable_CellAddress at = {r, c}, first, last;
      CompactTable_getAddressOfCellContainingAddress(t, &at, &first, &last);
      if (first.row != r || first.column != c) continue;
      uint16_t x = CompactTable_getXfForCellAddress(t, &at, nullptr);
      const CompactTable_XF *xf = x < t->workbook->xfCount ? &t->workbook->xfs[x] : nullptr;
      if (xf == nullptr || xf->fls == 0) continue;
      out += "(" + std::to_string(r) + "," + std::to_string(c) + ")";
      if (last.row != r || last.column != c) out += "-(" + std::to_string(last.row) + "," + std::to_string(last.column) + ")";
      out += ":" + std::to_string(xf->icvFore) + " ";
    }
  return out;
}

} // namespace

TEST(CellFills, TheWalkMatchesAScanOfEveryAddressOnRandomSheets) {
  std::mt19937 random(7);
  // Later rounds: tall sheets with runs over many rows and few cells, where
  // the walk passes over rows painted like a quiet row before them.
  for (int round = 0; round < 80; round++) {
    bool tall = round >= 40;
    int rows = 1 + (int)(random() % (tall ? 400 : 40)), columns = 1 + (int)(random() % 20);
    Sheet s(rows, columns);
    uint16_t xfs[6];
    for (int i = 0; i < 6; i++) xfs[i] = i < 2 ? (uint16_t)i : s.solid((uint8_t)(20 + i));
    auto pick = [&](int n) { return (int)(random() % (unsigned)n); };
    for (int i = pick(30); i > 0; i--) s.put(pick(rows + 3), pick(columns + 2), xfs[pick(6)]);
    for (int i = pick(8); i > 0; i--) {
      int r = pick(rows + 2) - 1, c = pick(columns + 2) - 1;
      CompactTable_DefaultRun run = {r, c, r + pick(tall ? 300 : 6) - 1, c + pick(6) - 1, xfs[pick(6)]};
      ASSERT_EQ(CompactTable_addDefaultCellInfo(s.t, &run), 0);
    }
    for (int i = pick(10); i > 0; i--) {
      int r = pick(rows + 2) - 1, c = pick(columns + 2) - 1; // overlapping, inverted and outside areas too
      CompactTable_MergeArea m = {c, r, c + pick(5) - 1, r + pick(tall ? 50 : 5) - 1};
      ASSERT_EQ(CompactTable_addMergeArea(s.t, &m), 0);
    }
    if (pick(4) == 0) s.t->sizes->rowsInUse = pick(rows);
    // The same cells painted alike, each once, merged areas given whole,
    // in no more areas than the scan's.
    std::string walked = s.walk(), scanned = referenceWalk(s.t);
    EXPECT_EQ(FillTest_cells(walked), FillTest_cells(scanned)) << "round " << round;
    EXPECT_LE(FillTest_areas(walked), FillTest_areas(scanned)) << "round " << round;
    for (size_t at = 0; (at = scanned.find(")-(", at)) != std::string::npos; at++) {
      size_t from = scanned.rfind('(', at), to = scanned.find(' ', at);
      std::string area = scanned.substr(from, to - from);
      CompactTable_CellAddress first = {0, 0}, cell, last;
      sscanf(area.c_str(), "(%d,%d)", &first.row, &first.column);
      CompactTable_getAddressOfCellContainingAddress(s.t, &first, &cell, &last);
      if (last.row != cell.row || last.column != cell.column)
        EXPECT_NE(walked.find(area), std::string::npos) << area << " round " << round;
    }
  }
}
