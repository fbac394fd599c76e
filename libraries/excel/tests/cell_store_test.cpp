// The sheet's cell store in chunks: runs of number cells held as their
// values, read back as the records they were, the edits that give a chunk
// its records again (a cell inserted into a run, a number replaced by a
// text), at the farthest address too, and those that keep its runs (rows
// and columns inserted and deleted, values stored by a recalculation).
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "libraries/excel/compact_table.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/strings/text/ustring.h"

namespace {

struct Sheet {
  CompactTable_Workbook *wb = nullptr;
  CompactTable *t = nullptr;
  Sheet() {
    EXPECT_EQ(CompactTable_Workbook_create(1, &wb), 0);
    CompactTable_TableSizes *sizes = CompactTable_createTableSizesStoring(1048576, 16, 16384, 7000);
    EXPECT_EQ(CompactTable_create(&sizes, &t), 0);
    EXPECT_EQ(CompactTable_Workbook_addTable(wb, t, nullptr, nullptr), 0);
    CompactTable_XF xf = {};
    for (int i = 0; i < 8; i++) {
      xf.font = (uint16_t)i;
      CompactTable_Workbook_XF_getIndex(wb, &xf, 0);
    }
  }
  ~Sheet() {
    CompactTable_destroy(t);
    CompactTable_Workbook_destroy(wb);
  }
};

CompactTable_CellData number(int32_t row, int32_t column, double value, uint16_t xf = 0, bool integer = false) {
  CompactTable_CellData c;
  memset(&c, 0, sizeof c);
  c.row = row;
  c.column = column;
  c.xfIndex = c.ruleIndex = xf;
  c.type = CompactTable_CellType_Number;
  c.sharedString = -1;
  c.valueType = integer ? CompactTable_Value_Int : CompactTable_Value_Double;
  if (integer) c.held.integer = (int32_t)value;
  else c.held.number = value;
  return c;
}

CompactTable_CellData empty(int32_t row, int32_t column, uint16_t xf = 0) {
  CompactTable_CellData c;
  memset(&c, 0, sizeof c);
  c.row = row;
  c.column = column;
  c.xfIndex = c.ruleIndex = xf;
  c.type = CompactTable_CellType_Empty;
  c.sharedString = -1;
  return c;
}

// Appends the cells and packs each chunk as it fills, as the reader does.
void fill(CompactTable_CellStore *st, const std::vector<CompactTable_CellData> &cells) {
  for (const CompactTable_CellData &c : cells) {
    const CompactTable_CellChunk *last = st->chunkCount > 0 ? &st->chunks[st->chunkCount - 1] : nullptr;
    if (last != nullptr && last->cells != nullptr && last->count >= CompactTable_CellStore_ChunkCells)
      ASSERT_EQ(CompactTable_CellStore_packLast(st, 4, nullptr, nullptr), 0);
    ASSERT_NE(CompactTable_CellStore_append(st, &c), nullptr);
  }
  ASSERT_EQ(CompactTable_CellStore_packLast(st, 4, nullptr, nullptr), 0);
}

// Each cell of the store against the records expected, by every reading.
void expectCells(const CompactTable *t, const std::vector<CompactTable_CellData> &want) {
  const CompactTable_CellStore *st = t->store;
  ASSERT_EQ(st->count, (int32_t)want.size());
  for (int32_t i = 0; i < st->count; i++) {
    SCOPED_TRACE(i);
    CompactTable_CellData scratch;
    const CompactTable_CellData *c = CompactTable_CellStore_read(st, i, &scratch);
    const CompactTable_CellData &w = want[i];
    EXPECT_EQ(c->row, w.row);
    EXPECT_EQ(c->column, w.column);
    EXPECT_EQ(CompactTable_CellStore_row(st, i), w.row);
    EXPECT_EQ(CompactTable_CellStore_column(st, i), w.column);
    EXPECT_EQ(c->xfIndex, w.xfIndex);
    EXPECT_EQ(c->ruleIndex, w.ruleIndex);
    EXPECT_EQ(c->type, w.type);
    EXPECT_EQ(c->valueType, w.valueType);
    EXPECT_EQ(c->sharedString, w.sharedString);
    if (w.valueType == CompactTable_Value_Double) EXPECT_EQ(c->held.number, w.held.number);
    if (w.valueType == CompactTable_Value_Int) EXPECT_EQ(c->held.integer, w.held.integer);
    if (w.text != nullptr) {
      ASSERT_NE(c->text, nullptr);
      EXPECT_EQ(ustrcmp(c->text, w.text), 0);
    } else {
      EXPECT_EQ(c->text, nullptr);
    }
    CompactTable_CellAddress a = {w.row, w.column};
    EXPECT_EQ(CompactTable_findIndexForCell(t, &a), i);
    // The address after it, held or not: the next cell's index.
    CompactTable_CellAddress after = {w.row, w.column + 1};
    EXPECT_EQ(CompactTable_findIndexForCell(t, &after), i + 1);
    EXPECT_EQ(CompactTable_getXfForCellAddress(t, &a, nullptr), w.xfIndex);
  }
}

int32_t numberChunks(const CompactTable_CellStore *st) {
  int32_t n = 0;
  for (int32_t c = 0; c < st->chunkCount; c++) n += st->chunks[c].cells == nullptr;
  return n;
}

// Rows of eight numbers, one row's run cut by a change of style, numbers
// between empty cells, and a row ending at the farthest address.
std::vector<CompactTable_CellData> someRows(int32_t rows) {
  std::vector<CompactTable_CellData> cells;
  // Row 20 leaves column 4 out: two runs side by side.
  for (int32_t r = 0; r < rows; r++)
    for (int32_t c = 0; c < 9; c++)
      if (c != (r == 20 ? 4 : 8))
        cells.push_back(number(r, c, r * 10 + c + 0.5, r == 3 && c >= 5 ? 2 : 0, r % 2 == 1));
  cells.push_back(empty(rows, 0, 1));
  for (int32_t c = 1; c < 4; c++) cells.push_back(number(rows, c, -c)); // three: too few for a run
  cells.push_back(empty(rows, 4, 1));
  for (int32_t c = 16376; c < 16384; c++) cells.push_back(number(1048575, c, c, 3));
  return cells;
}

} // namespace

TEST(CellStore, NumberRunsReadBackAsTheirRecords) {
  Sheet s;
  std::vector<CompactTable_CellData> cells = someRows(40);
  fill(s.t->store, cells);
  expectCells(s.t, cells);
  const CompactTable_CellStore *st = s.t->store;
  EXPECT_EQ(st->flat, nullptr);
  EXPECT_GE(numberChunks(st), 2);
  // The number cells take their values and a little more: well under a
  // third of their records.
  EXPECT_LT(CompactTable_CellStore_bytes(st), (int64_t)cells.size() * (int64_t)sizeof(CompactTable_CellData) / 2);
  // A style change does not cut row 3's run (each cell names its look): one
  // run for the row.
  int runsOfRow3 = 0;
  for (int32_t c = 0; c < st->chunkCount; c++)
    for (int32_t r = 0; st->chunks[c].cells == nullptr && r < st->chunks[c].runCount; r++)
      runsOfRow3 += st->chunks[c].runs[r].row == 3;
  EXPECT_EQ(runsOfRow3, 1);
  // The farthest cell is found and its value read.
  CompactTable_CellAddress far = {1048575, 16383};
  CompactTable_CellFormat scratch;
  const CompactTable_CellFormat *v = CompactTable_getCellValue(s.t, &far, &scratch);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->type, CompactTable_Value_Double);
  EXPECT_EQ(v->value.number, 16383);
  // Made flat, the records are the same.
  ASSERT_EQ(CompactTable_CellStore_flatten(s.t->store), 0);
  EXPECT_EQ(s.t->store->chunks, nullptr);
  expectCells(s.t, cells);
}

// A shared string as the reader leaves one: its text that of the string,
// held as the cell's constant.
CompactTable_CellData sharedText(const CompactTable_Workbook *wb, int32_t row, int32_t column, int32_t index,
                                 uint16_t xf = 4) {
  CompactTable_CellData c = empty(row, column, xf);
  c.type = CompactTable_CellType_SharedString;
  c.sharedString = index;
  c.text = wb->sharedStrings[index].text;
  c.valueType = CompactTable_Value_String;
  return c;
}

int32_t addString(CompactTable_Workbook *wb, const char *text) {
  CompactTable_SharedString entry = {};
  entry.text = ustrdupchar(text);
  int32_t index = -1;
  EXPECT_EQ(CompactTable_SharedStrings_addString(wb, &entry, &index), 0);
  return index;
}

// Rows whose columns take turns, text and number: each row one run of both
// kinds, read back as the records they were (the texts those of the
// strings, wherever the strings' array moves), in about a third of their
// records' room; a row whose texts change style stays one run (the chunks
// cut it now and then), and without
// the strings given the store packs its numbers alone.
TEST(CellStore, SharedStringsAndNumbersTakeTurnsInOneRun) {
  Sheet s;
  int32_t strings[3] = {addString(s.wb, "alpha"), addString(s.wb, "beta"), addString(s.wb, "gamma")};
  std::vector<CompactTable_CellData> cells;
  const int32_t Rows = 200;
  for (int32_t r = 0; r < Rows; r++)
    for (int32_t c = 0; c < 8; c++)
      cells.push_back(c % 2 == 0 ? sharedText(s.wb, r, c, strings[(r + c) % 3], r == 7 && c == 4 ? 5 : 4)
                                 : number(r, c, r * 8 + c + 0.25, 0, r % 3 == 0));
  CompactTable_CellStore *st = s.t->store;
  st->strings = &s.wb->sharedStrings;
  fill(st, cells);
  expectCells(s.t, cells);
  EXPECT_GE(numberChunks(st), 6);
  EXPECT_LT(CompactTable_CellStore_bytes(st), (int64_t)cells.size() * (int64_t)sizeof(CompactTable_CellData) * 2 / 5);
  int runsOfRow7 = 0, runs = 0;
  for (int32_t c = 0; c < st->chunkCount; c++)
    for (int32_t r = 0; st->chunks[c].cells == nullptr && r < st->chunks[c].runCount; r++) {
      runsOfRow7 += st->chunks[c].runs[r].row == 7;
      runs++;
    }
  EXPECT_EQ(runsOfRow7, 1); // its odd text names a look of its own
  EXPECT_LE(runs, Rows + 2 + 8);
  // More strings move the array: the texts read follow.
  for (int i = 0; i < 300; i++) addString(s.wb, ("more " + std::to_string(i)).c_str());
  expectCells(s.t, cells);
  // A text changed: its chunk gets its records, the strings theirs.
  CompactTable_CellData *edited = CompactTable_CellStore_edit(st, 8 * 100 + 2);
  ASSERT_NE(edited, nullptr);
  EXPECT_EQ(edited->type, CompactTable_CellType_SharedString);
  EXPECT_EQ(edited->text, s.wb->sharedStrings[edited->sharedString].text);
  expectCells(s.t, cells);
  ASSERT_EQ(CompactTable_CellStore_flatten(st), 0);
  expectCells(s.t, cells);

  Sheet plain;
  int32_t index = addString(plain.wb, "alpha");
  std::vector<CompactTable_CellData> mixed;
  for (int32_t r = 0; r < Rows; r++)
    for (int32_t c = 0; c < 8; c++)
      mixed.push_back(c % 2 == 0 ? sharedText(plain.wb, r, c, index) : number(r, c, r));
  fill(plain.t->store, mixed);
  expectCells(plain.t, mixed);
  EXPECT_EQ(numberChunks(plain.t->store), 0); // numbers one by one: too few for a run
}

// Cells appended after a chunk packed into runs and a few records go on
// where it left off.
TEST(CellStore, AppendsGoOnAfterAPackedChunk) {
  Sheet s;
  std::vector<CompactTable_CellData> cells;
  for (int32_t i = 0; i < CompactTable_CellStore_ChunkCells - 2; i++) cells.push_back(number(i / 8, i % 8, i));
  cells.push_back(empty(1000, 0));
  cells.push_back(empty(1000, 1));
  for (int32_t c = 2; c < 300; c++) cells.push_back(empty(1000, c));
  fill(s.t->store, cells);
  expectCells(s.t, cells);
}

// A full chunk without a stretch of numbers long enough for a run is left
// as it is, and finding that out takes no memory: a sheet of cells that
// never pack (bordered ones) pays nothing for the packing.
TEST(CellStore, AChunkWithNothingToPackTakesNoMemory) {
  Sheet s;
  std::vector<CompactTable_CellData> cells;
  // Rows of three numbers, an empty cell, three numbers and an empty cell.
  for (int32_t i = 0; i < CompactTable_CellStore_ChunkCells; i++)
    cells.push_back(i % 4 == 3 ? empty(i / 8, i % 8) : number(i / 8, i % 8, i));
  for (const CompactTable_CellData &c : cells) ASSERT_NE(CompactTable_CellStore_append(s.t->store, &c), nullptr);
  Pal_Mem_Test_failAllocation(1, 0);
  int err = CompactTable_CellStore_packLast(s.t->store, 4, nullptr, nullptr);
  unsigned long injected = Pal_Mem_Test_failuresInjected();
  Pal_Mem_Test_disarm();
  EXPECT_EQ(err, 0);
  EXPECT_EQ(injected, 0u);
  EXPECT_EQ(numberChunks(s.t->store), 0);
  expectCells(s.t, cells);
}

TEST(CellStore, EditsGiveAChunkItsRecords) {
  static const uint16_t Text[] = {'h', 'i', 0};
  const struct Case {
    const char *name;
    bool local; // the chunks of the cells changed alone get records
    // Changes the store and the cells expected alike.
    void (*edit)(CompactTable *t, std::vector<CompactTable_CellData> *want);
  } cases[] = {
      {"a cell inserted into the middle of a run", true,
       [](CompactTable *t, std::vector<CompactTable_CellData> *want) {
         // Row 2's cells at columns 0-7 are one run: an empty record comes
         // before its cell 3, then the number goes.
         CompactTable_CellData *c = CompactTable_CellStore_insert(t->store, 2 * 8 + 3);
         ASSERT_NE(c, nullptr);
         *c = empty(2, 3, 1);
         ASSERT_EQ(CompactTable_CellStore_remove(t->store, 2 * 8 + 4), 0);
         (*want)[2 * 8 + 3] = empty(2, 3, 1);
         // A cell made in the gap of row 20, between two runs.
         CompactTable_CellAddress at = {20, 4};
         const CompactTable_CellData *made = CompactTable_getCellAtAddress(t, &at, 1);
         ASSERT_NE(made, nullptr);
         want->insert(want->begin() + 20 * 8 + 4, empty(20, 4, made->xfIndex));
       }},
      {"a number replaced by a text", true,
       [](CompactTable *t, std::vector<CompactTable_CellData> *want) {
         CompactTable_CellAddress at = {7, 4};
         CompactTable_CellData *c = CompactTable_getCellAtAddress(t, &at, 0);
         ASSERT_NE(c, nullptr);
         EXPECT_EQ(c->held.integer, 74);
         CompactTable_CellData_setNextRun(c, nullptr);
         c->type = CompactTable_CellType_Unicode;
         c->text = ustrdup(Text);
         ASSERT_NE(c->text, nullptr);
         CompactTable_CellData &w = (*want)[7 * 8 + 4];
         w.type = CompactTable_CellType_Unicode;
         w.valueType = 0;
         w.text = (uint16_t *)Text;
       }},
      {"the farthest cell removed", true,
       [](CompactTable *t, std::vector<CompactTable_CellData> *want) {
         ASSERT_EQ(CompactTable_CellStore_remove(t->store, t->store->count - 1), 0);
         want->pop_back();
       }},
      {"a column inserted through the runs, which split", true,
       [](CompactTable *t, std::vector<CompactTable_CellData> *want) {
         ASSERT_EQ(CompactTable_CellStore_splitLines(t->store, 0, -1, 3), 0);
         ASSERT_EQ(CompactTable_CellStore_moveLines(t->store, 0, 3, 1), 0);
         for (CompactTable_CellData &w : *want)
           if (w.column >= 3) w.column++;
       }},
      {"a row deleted", true,
       [](CompactTable *t, std::vector<CompactTable_CellData> *want) {
         ASSERT_EQ(CompactTable_CellStore_splitLines(t->store, 1, 9, 0), 0);
         ASSERT_EQ(CompactTable_CellStore_removeIf(t->store, [](void *, CompactTable_CellData *c) {
           return c->row == 9 ? 1 : 0;
         }, nullptr), 0);
         ASSERT_EQ(CompactTable_CellStore_moveLines(t->store, 1, 9, -1), 0);
         std::vector<CompactTable_CellData> kept;
         for (CompactTable_CellData w : *want) {
           if (w.row == 9) continue;
           if (w.row > 9) w.row--;
           kept.push_back(w);
         }
         *want = kept;
       }},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    Sheet s;
    std::vector<CompactTable_CellData> want = someRows(40);
    fill(s.t->store, want);
    int32_t before = numberChunks(s.t->store);
    k.edit(s.t, &want);
    if (HasFatalFailure()) return;
    expectCells(s.t, want);
    // Only the chunks touched were given records.
    if (k.local) EXPECT_GE(numberChunks(s.t->store), before - 2);
  }
}

// Edits in a fixed pseudo-random order against a plain list of the records
// expected: the store reads back the same cells after each stretch of them.
TEST(CellStore, RandomEditsAgreeWithAPlainList) {
  Sheet s;
  std::vector<CompactTable_CellData> want;
  uint32_t seed = 12345;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int32_t r = 0; r < 300; r++)
    for (int32_t c = 0; c < 12; c++)
      if (next(5) != 0) want.push_back(next(7) == 0 ? empty(r * 2, c * 2, 1) : number(r * 2, c * 2, r * 100 + c, (uint16_t)(c / 6)));
  fill(s.t->store, want);
  expectCells(s.t, want);
  for (int step = 0; step < 400; step++) {
    int32_t n = (int32_t)want.size();
    switch (next(4)) {
    case 0: { // a cell at a free address (odd rows and columns are free)
      CompactTable_CellAddress at = {(int32_t)next(300) * 2 + 1, (int32_t)next(12) * 2 + 1};
      CompactTable_CellData *c = CompactTable_getCellAtAddress(s.t, &at, 1);
      ASSERT_NE(c, nullptr);
      CompactTable_CellData made = *c;
      auto pos = want.begin();
      while (pos != want.end() && (pos->row < at.row || (pos->row == at.row && pos->column < at.column))) ++pos;
      if (pos == want.end() || pos->row != at.row || pos->column != at.column) want.insert(pos, made);
      break;
    }
    case 1: // a cell removed
      if (n > 0) {
        int32_t i = (int32_t)next((uint32_t)n);
        ASSERT_EQ(CompactTable_CellStore_remove(s.t->store, i), 0);
        want.erase(want.begin() + i);
      }
      break;
    case 2: // a number's value changed through its record
      if (n > 0) {
        int32_t i = (int32_t)next((uint32_t)n);
        CompactTable_CellData *c = CompactTable_CellStore_edit(s.t->store, i);
        ASSERT_NE(c, nullptr);
        if (c->valueType == CompactTable_Value_Double) {
          c->held.number += 0.5;
          want[i].held.number += 0.5;
        }
      }
      break;
    default: { // a row inserted above a row
      int32_t at = (int32_t)next(600);
      ASSERT_EQ(CompactTable_CellStore_splitLines(s.t->store, 1, -1, 0), 0);
      ASSERT_EQ(CompactTable_CellStore_moveLines(s.t->store, 1, at, 1), 0);
      for (CompactTable_CellData &w : want)
        if (w.row >= at) w.row++;
      break;
    }
    }
    if (step % 40 == 39) {
      SCOPED_TRACE(step);
      expectCells(s.t, want);
      if (HasFatalFailure()) return;
    }
  }
}

namespace {

// The two stores' cells, field by field.
void expectSameCells(const CompactTable_CellStore *a, const CompactTable_CellStore *b) {
  ASSERT_EQ(a->count, b->count);
  for (int32_t i = 0; i < a->count; i++) {
    SCOPED_TRACE(i);
    CompactTable_CellData x = CompactTable_CellStore_copy(a, i), y = CompactTable_CellStore_copy(b, i);
    ASSERT_EQ(x.row, y.row);
    ASSERT_EQ(x.column, y.column);
    EXPECT_EQ(x.type, y.type);
    EXPECT_EQ(x.xfIndex, y.xfIndex);
    EXPECT_EQ(x.ruleIndex, y.ruleIndex);
    EXPECT_EQ(x.valueType, y.valueType);
    EXPECT_EQ(x.sharedString, y.sharedString);
    if (x.valueType == CompactTable_Value_Double) EXPECT_EQ(x.held.number, y.held.number);
    if (x.valueType == CompactTable_Value_Int) EXPECT_EQ(x.held.integer, y.held.integer);
  }
}

} // namespace

// A merge added to a sheet held in runs gives records to the chunks of the
// cells it covers alone, and leaves the same cells as on a flat store: the
// first cell's content (or, where it has none, the first covered cell's),
// empty cells over the rest of the area.
TEST(CellStore, AMergeGivesRecordsOnlyToTheChunksItCovers) {
  const struct Case {
    const char *name;
    CompactTable_MergeArea area; // first column, first row, last column, last row
    int32_t row, column; // a cell whose number the first cell holds after
    double value;
  } cases[] = {
      {"a block whose first cell has a number", {0, 100, 2, 101}, 100, 0, 1000.5},
      {"a block whose first cell is missing", {4, 20, 5, 21}, 20, 5, 205.5},
      {"across a chunk's edge and past the row's cells", {6, 31, 11, 33}, 31, 6, 316},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    Sheet packed, flat;
    std::vector<CompactTable_CellData> cells = someRows(2000);
    fill(packed.t->store, cells);
    fill(flat.t->store, cells);
    ASSERT_EQ(CompactTable_CellStore_flatten(flat.t->store), 0);
    int32_t chunks = numberChunks(packed.t->store);
    int64_t bytes = CompactTable_CellStore_bytes(packed.t->store);
    ASSERT_EQ(CompactTable_addMergeArea(nullptr, packed.t, &k.area, 0), 0);
    ASSERT_EQ(CompactTable_addMergeArea(nullptr, flat.t, &k.area, 0), 0);
    const CompactTable_CellStore *st = packed.t->store;
    EXPECT_EQ(st->flat, nullptr);
    EXPECT_GE(numberChunks(st), chunks - 2);
    EXPECT_LT(CompactTable_CellStore_bytes(st), bytes + 4 * CompactTable_CellStore_ChunkCells * (int64_t)sizeof(CompactTable_CellData));
    EXPECT_TRUE(CompactTable_CellStore_inRuns(st, st->count - 1));
    expectSameCells(st, flat.t->store);
    CompactTable_CellAddress first = {k.area.firstRow, k.area.firstColumn};
    CompactTable_CellData *c = CompactTable_getCellAtAddress(packed.t, &first, 0);
    ASSERT_NE(c, nullptr);
    double held = c->valueType == CompactTable_Value_Int ? c->held.integer : c->held.number;
    EXPECT_EQ(held, k.value);
    for (int32_t r = k.area.firstRow; r <= k.area.lastRow; r++)
      for (int32_t col = k.area.firstColumn; col <= k.area.lastColumn; col++) {
        if (r == first.row && col == first.column) continue;
        CompactTable_CellAddress at = {r, col};
        const CompactTable_CellData *e = CompactTable_getCellAtAddress(packed.t, &at, 0);
        ASSERT_NE(e, nullptr) << r << "," << col;
        EXPECT_EQ(e->type, CompactTable_CellType_Empty) << r << "," << col;
      }
  }
}

// Cells appended out of order (rows shuffled, some rows backwards, an
// address given twice) and packed as they come are sorted into the chunks
// the same cells appended in order make, the cells of one address in the
// order they came, each cell's move told.
TEST(CellStore, CellsAppendedOutOfOrderAreSortedIntoPackedChunks) {
  std::vector<CompactTable_CellData> ordered = someRows(600);
  std::vector<int32_t> rows;
  for (int32_t r = 0; r <= 600; r++) rows.push_back(r);
  uint32_t seed = 99;
  for (size_t i = rows.size() - 1; i > 0; i--) {
    seed = seed * 1103515245u + 12345u;
    std::swap(rows[i], rows[(seed >> 8) % (uint32_t)(i + 1)]);
  }
  std::vector<CompactTable_CellData> shuffled;
  for (int32_t r : rows) {
    std::vector<CompactTable_CellData> row;
    for (const CompactTable_CellData &c : ordered)
      if (c.row == r) row.push_back(c);
    if (r % 3 == 0) std::reverse(row.begin(), row.end());
    shuffled.insert(shuffled.end(), row.begin(), row.end());
  }
  for (const CompactTable_CellData &c : ordered)
    if (c.row == 1048575) shuffled.push_back(c);
  // Row 7's column 2 once more, later: it follows the first one.
  CompactTable_CellData again = number(7, 2, -1);
  shuffled.push_back(again);
  ordered.insert(ordered.begin() + 7 * 8 + 3, again);

  Sheet in, out;
  fill(in.t->store, ordered);
  fill(out.t->store, shuffled);
  struct Moves {
    std::vector<CompactTable_CellData> *from;
    std::vector<int32_t> to;
  } moves = {&shuffled, std::vector<int32_t>(shuffled.size(), -1)};
  ASSERT_EQ(CompactTable_CellStore_sort(out.t->store, 4, nullptr,
                                        [](void *d, int32_t from, int32_t to) { ((Moves *)d)->to[from] = to; },
                                        nullptr, &moves),
            0);
  EXPECT_EQ(numberChunks(out.t->store), numberChunks(in.t->store));
  EXPECT_EQ(CompactTable_CellStore_bytes(out.t->store), CompactTable_CellStore_bytes(in.t->store));
  const int32_t Twice = 7 * 8 + 3;
  EXPECT_EQ(CompactTable_CellStore_copy(out.t->store, Twice - 1).held.integer, 72);
  EXPECT_EQ(CompactTable_CellStore_copy(out.t->store, Twice).held.number, -1);
  // Without the second, every cell is where the ordered list has it.
  ASSERT_EQ(CompactTable_CellStore_remove(out.t->store, Twice), 0);
  std::vector<CompactTable_CellData> once = ordered;
  once.erase(once.begin() + Twice);
  expectCells(out.t, once);
  for (size_t i = 0; i < shuffled.size(); i++) {
    ASSERT_GE(moves.to[i], 0) << i;
    EXPECT_EQ(ordered[moves.to[i]].row, shuffled[i].row);
    EXPECT_EQ(ordered[moves.to[i]].column, shuffled[i].column);
  }
}

namespace {

// A plain cell of each kind a run holds, by its address.
enum Kind { Doubles, Integers, Truths, Errors, Texts, ByTurns };

CompactTable_CellData plainCell(const CompactTable_Workbook *wb, Kind kind, int32_t r, int32_t c) {
  if (kind == ByTurns) kind = (Kind)((r + c) % 5);
  CompactTable_CellData cell = number(r, c, r * 10 + c + 0.5, c == 7 ? 2 : 0, kind == Integers);
  if (kind == Truths) {
    cell.valueType = CompactTable_Value_Bool;
    cell.held.integer = (r + c) % 2;
  } else if (kind == Errors) {
    cell.valueType = CompactTable_Value_Error;
    cell.held.error = (r + c) % 2 ? "#N/A" : "#DIV/0!";
  } else if (kind == Texts) {
    cell = sharedText(wb, r, c, (r * 3 + c) % 4, c == 7 ? 2 : 0);
  }
  return cell;
}

int32_t runCount(const CompactTable_CellStore *st) {
  int32_t n = 0;
  for (int32_t c = 0; c < st->chunkCount; c++) n += st->chunks[c].cells == nullptr ? st->chunks[c].runCount : 0;
  return n;
}

} // namespace

// Columns and rows inserted and deleted through a sheet of 600 rows of 9
// cells held in runs, for each kind of cell a run holds: the cells read as
// those of the sheet built afresh with the edit's result, every chunk keeps
// its runs (no cell is given a record, 32 bytes each), a deleted column's
// runs join up again, and the store takes no more memory than it did, but
// for the run an inserted column cuts in each row.
TEST(CellStore, RowAndColumnEditsKeepTheRunsOfEveryKind) {
  const struct Edit {
    const char *name;
    bool rows, insert;
    int32_t at;
  } edits[] = {
      {"a column deleted in the middle", false, false, 3}, {"the first column deleted", false, false, 0},
      {"the last column of the cells deleted", false, false, 8}, {"a column inserted in the middle", false, true, 3},
      {"a column inserted before the first", false, true, 0}, {"a row deleted", true, false, 5},
      {"the first row deleted", true, false, 0}, {"a row inserted", true, true, 5},
  };
  const Kind kinds[] = {Doubles, Integers, Truths, Errors, Texts, ByTurns};
  const int32_t Rows = 600, Columns = 9;
  for (Kind kind : kinds)
    for (const Edit &e : edits) {
      SCOPED_TRACE(std::string(e.name) + ", kind " + std::to_string(kind));
      Sheet edited, rebuilt;
      for (Sheet *s : {&edited, &rebuilt}) {
        for (const char *text : {"alpha", "beta", "gamma", "delta"}) addString(s->wb, text);
        s->t->store->strings = &s->wb->sharedStrings;
      }
      std::vector<CompactTable_CellData> cells, want;
      for (int32_t r = 0; r < Rows; r++)
        for (int32_t c = 0; c < Columns; c++) cells.push_back(plainCell(edited.wb, kind, r, c));
      fill(edited.t->store, cells);
      for (const CompactTable_CellData &c : cells) {
        int32_t line = e.rows ? c.row : c.column;
        if (!e.insert && line == e.at) continue;
        CompactTable_CellData moved = plainCell(rebuilt.wb, kind, c.row, c.column);
        int32_t by = (e.insert ? line >= e.at : line > e.at) ? e.insert ? 1 : -1 : 0;
        if (e.rows) moved.row = moved.row + by;
        else moved.column = moved.column + by;
        want.push_back(moved);
        // A new row's cell takes the format of the one above it where that
        // is not the default.
        if (e.rows && e.insert && c.row == e.at - 1 && c.xfIndex != 0) want.push_back(empty(e.at, c.column, c.xfIndex));
      }
      std::stable_sort(want.begin(), want.end(), [](const CompactTable_CellData &a, const CompactTable_CellData &b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
      });
      fill(rebuilt.t->store, want);
      const CompactTable_CellStore *st = edited.t->store;
      ASSERT_EQ(numberChunks(st), st->chunkCount);
      int32_t runsBefore = runCount(st);
      int64_t bytes = CompactTable_CellStore_bytes(st);
      size_t heap = Pal_Mem_Test_allocatedBytes();
      int err = e.rows ? e.insert ? CompactTable_insertRowAt(nullptr, edited.t, e.at, 0)
                                  : CompactTable_deleteRowAt(nullptr, edited.t, e.at, 0)
                       : e.insert ? CompactTable_insertColumnAt(nullptr, edited.t, e.at, 0)
                                  : CompactTable_deleteColumnAt(nullptr, edited.t, e.at, 0);
      ASSERT_EQ(err, 0);
      expectSameCells(st, rebuilt.t->store);
      // The formatted cell a new row takes is a record: its chunk alone
      // holds records.
      int64_t made = e.rows && e.insert ? 2 * CompactTable_CellStore_ChunkCells * (int64_t)sizeof(CompactTable_CellData) : 0;
      EXPECT_EQ(numberChunks(st), st->chunkCount - (made > 0 ? 1 : 0));
      bool cuts = !e.rows && e.insert && e.at > 0;
      // A row's run parted by a chunk's edge counts once more.
      EXPECT_LE(runCount(st), (cuts ? runsBefore + Rows : runsBefore) + st->chunkCount);
      if (!cuts) EXPECT_LE(CompactTable_CellStore_bytes(st), bytes + made);
      EXPECT_LE(Pal_Mem_Test_allocatedBytes(), heap + (cuts ? Rows * 16 : 0) + made + 4096);
    }
}

// A value stored at a cell of a run by a recalculation (the cell's number
// format kept) goes into the run: a number, a whole number, a truth value,
// an error where the chunk held none (a look of its own), read back as
// stored, the chunk still in runs; a text, which no run holds, gives the
// cell a record.
TEST(CellStore, ValuesStoredAtCellsOfARunStayInIt) {
  const struct Case {
    const char *name;
    int type;
    double number;
    const char *error;
    bool inRuns;
  } cases[] = {
      {"a number", CompactTable_Value_Double, 2.25, nullptr, true},
      {"a whole number", CompactTable_Value_Int, 7, nullptr, true},
      {"a truth value", CompactTable_Value_Bool, 1, nullptr, true},
      {"an error", CompactTable_Value_Error, 0, "#REF!", true},
      {"a text", CompactTable_Value_String, 0, nullptr, false},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    Sheet s;
    std::vector<CompactTable_CellData> cells = someRows(100);
    fill(s.t->store, cells);
    int32_t chunks = numberChunks(s.t->store);
    CompactTable_CellAddress at = {50, 3};
    CompactTable_CellFormat *f = CompactTable_createCellFormat(k.type, at.row, at.column,
                                                               k.type == CompactTable_Value_String ? (const uint16_t *)u"text" : nullptr);
    ASSERT_NE(f, nullptr);
    if (k.type == CompactTable_Value_Double) f->value.number = k.number;
    if (k.type == CompactTable_Value_Int || k.type == CompactTable_Value_Bool) f->value.integer = (int32_t)k.number;
    if (k.type == CompactTable_Value_Error) f->value.error = (char *)k.error;
    if (k.type == CompactTable_Value_String) f->sharedString = -1;
    int changed = 0;
    ASSERT_EQ(CompactTable_setCellFormat((Kelda_Context *)&s, s.t, f, 2, &changed, 0), 0);
    EXPECT_EQ(changed, 1);
    CompactTable_CellFormat scratch;
    const CompactTable_CellFormat *v = CompactTable_getCellValue(s.t, &at, &scratch);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->type, k.type);
    if (k.type == CompactTable_Value_Double) EXPECT_EQ(v->value.number, k.number);
    if (k.type == CompactTable_Value_Int || k.type == CompactTable_Value_Bool) EXPECT_EQ(v->value.integer, k.number);
    if (k.type == CompactTable_Value_Error) EXPECT_STREQ(v->value.error, k.error);
    int32_t i = CompactTable_findIndexForCell(s.t, &at);
    EXPECT_EQ(CompactTable_CellStore_inRuns(s.t->store, i) != 0, k.inRuns);
    EXPECT_EQ(numberChunks(s.t->store), k.inRuns ? chunks : chunks - 1);
    // The other cells are as they were.
    std::vector<CompactTable_CellData> others = cells;
    others.erase(others.begin() + i);
    ASSERT_EQ(CompactTable_CellStore_remove(s.t->store, i), 0);
    Sheet plain;
    fill(plain.t->store, others);
    expectSameCells(s.t->store, plain.t->store);
  }
}
