#include "libraries/excel/cell_fills.h"

#include <string.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/styles/edr_style_values.h"

namespace {

const CompactTable_XF NoXf = {};

const CompactTable_XF *xfAt(const CompactTable *t, uint16_t x) {
  if (t->workbook == nullptr || x >= t->workbook->xfCount) return &NoXf;
  return &t->workbook->xfs[x];
}

void fromXf(CompactTable_Fill *f, const CompactTable_XF *xf) {
  memcpy(f->background, xf->rgbBack, 4);
  memcpy(f->foreground, xf->rgbFore, 4);
  f->pattern = (int32_t)xf->fls;
  f->backgroundIndex = xf->icvBack;
  f->foregroundIndex = xf->icvFore;
}

uint32_t pack(const uint8_t c[4]) {
  return (uint32_t)c[0] | (uint32_t)c[1] << 8 | (uint32_t)c[2] << 16 | (uint32_t)c[3] << 24;
}

const uint8_t *colourOf(const CompactTable *t, uint8_t index, const uint8_t *own) {
  if (index == CompactTable_OwnColour) return own;
  return t->workbook->palette[index < 56 ? index : 0];
}

} // namespace

int CompactTable_getCellFillColour(const CompactTable *t, const CompactTable_CellAddress *a, CompactTable_Fill *fill) {
  if (fill != nullptr) memset(fill, 0, sizeof *fill);
  if (t == nullptr || a == nullptr || fill == nullptr) return 0;
  fill->firstRow = a->row;
  fill->firstColumn = a->column;
  fromXf(fill, xfAt(t, CompactTable_getXfForCellAddress(t, a, nullptr)));
  if (fill->pattern != 0) return 1;
  return CompactTable_Tbl_getFill(t, a, fill);
}

uint32_t CompactTable_Fill_getRgb(const CompactTable *t, const CompactTable_Fill *fill) {
  if (t == nullptr || fill == nullptr || t->workbook == nullptr) {
    Edr_Style_Color c;
    Edr_Style_setStandardColor(&c, 17);
    uint8_t b[4] = {c.r, c.g, c.b, c.a};
    return pack(b);
  }
  const uint8_t *fore = colourOf(t, fill->foregroundIndex, fill->foreground);
  if (fill->pattern <= 1) return pack(fore);
  const uint8_t *back = colourOf(t, fill->backgroundIndex, fill->background);
  uint8_t mix[4] = {(uint8_t)((back[0] + fore[0]) / 2), (uint8_t)((back[1] + fore[1]) / 2),
                    (uint8_t)((back[2] + fore[2]) / 2), (uint8_t)((back[3] + fore[3]) / 4)};
  return pack(mix);
}

namespace {

// Per row of the walk, the spans of columns its merge areas and default
// runs paint, in column order: over each, the merge area that covers it
// (the first in array order, as a scan finds it) and the largest
// default-run XF. They come from the areas and runs that span the row, so
// a row costs its areas and runs, not its width.
struct Span {
  int32_t first, last;
  int32_t owner;  // merge index + 1, 0 for none
  uint16_t runXf; // largest run XF, 0 for none
};

// One end of an area or a run along the row: at column, entering or
// leaving (merge index, or run index with run set).
struct Edge {
  int32_t column;
  int32_t index;
  int8_t enters;
  int8_t run;
};

struct RowIndex {
  const CompactTable *t;
  int32_t columns;
  Span *spans;
  int32_t spanCount;
  Edge *edges;
  int32_t *merges;      // merge indexes by first row
  int32_t *runs;        // run indexes by first row
  int32_t nextMerge, nextRun;
  int32_t *activeMerges, activeMergeCount;
  int32_t *activeRuns, activeRunCount;
  int32_t *covering;    // merges and runs over the sweep's column
  // The last row the active areas and runs all reach; unchanged: the row
  // entered last is painted as the one before it (none entered or left).
  int32_t stableTo;
  int entered, unchanged;
};

int compareRowKeys(const void *a, const void *b) {
  uint64_t x = *(const uint64_t *)a, y = *(const uint64_t *)b;
  return x < y ? -1 : x > y;
}

// Indexes ordered by first row (stable); the sources mostly come in row
// order already, which this checks first. Others are sorted by a key of
// the row above the index, in O(n log n). 0, or 1 out of memory.
int sortByFirstRow(int32_t *order, int32_t n, const CompactTable *t, int merges) {
  auto rowOf = [&](int32_t i) { return merges ? t->store->merges[i].firstRow : t->defaults->runs[i].firstRow; };
  for (int32_t i = 0; i < n; i++) order[i] = i;
  bool sorted = true;
  for (int32_t i = 1; i < n && sorted; i++) sorted = rowOf(order[i - 1]) <= rowOf(order[i]);
  if (sorted) return 0;
  auto *keys = (uint64_t *)Pal_Mem_malloc((size_t)n * sizeof(uint64_t));
  if (keys == nullptr) return 1;
  for (int32_t i = 0; i < n; i++) keys[i] = (uint64_t)((uint32_t)rowOf(i) ^ 0x80000000u) << 32 | (uint32_t)i;
  Pal_qsort(keys, (size_t)n, sizeof(uint64_t), compareRowKeys);
  for (int32_t i = 0; i < n; i++) order[i] = (int32_t)(uint32_t)keys[i];
  Pal_Mem_free(keys);
  return 0;
}

void rowIndexFree(RowIndex *x) {
  Pal_Mem_free(x->spans);
  Pal_Mem_free(x->edges);
  Pal_Mem_free(x->merges);
  Pal_Mem_free(x->runs);
  Pal_Mem_free(x->activeMerges);
  Pal_Mem_free(x->activeRuns);
  Pal_Mem_free(x->covering);
}

int rowIndexInit(RowIndex *x, const CompactTable *t) {
  memset(x, 0, sizeof *x);
  x->t = t;
  x->columns = t->sizes->columnCount;
  int32_t m = t->store != nullptr ? t->store->mergeCount : 0;
  int32_t r = t->defaults != nullptr ? t->defaults->count : 0;
  size_t both = (size_t)(m + r > 0 ? m + r : 1);
  x->spans = (Span *)Pal_Mem_malloc(both * 2 * sizeof(Span));
  x->edges = (Edge *)Pal_Mem_malloc(both * 2 * sizeof(Edge));
  x->covering = (int32_t *)Pal_Mem_malloc(both * sizeof(int32_t));
  x->merges = (int32_t *)Pal_Mem_malloc((size_t)(m > 0 ? m : 1) * sizeof(int32_t));
  x->activeMerges = (int32_t *)Pal_Mem_malloc((size_t)(m > 0 ? m : 1) * sizeof(int32_t));
  x->runs = (int32_t *)Pal_Mem_malloc((size_t)(r > 0 ? r : 1) * sizeof(int32_t));
  x->activeRuns = (int32_t *)Pal_Mem_malloc((size_t)(r > 0 ? r : 1) * sizeof(int32_t));
  if (x->spans == nullptr || x->edges == nullptr || x->covering == nullptr || x->merges == nullptr ||
      x->activeMerges == nullptr || x->runs == nullptr || x->activeRuns == nullptr) {
    rowIndexFree(x);
    return 1;
  }
  if (sortByFirstRow(x->merges, m, t, 1) != 0 || sortByFirstRow(x->runs, r, t, 0) != 0) {
    rowIndexFree(x);
    return 1;
  }
  return 0;
}

int32_t clampColumn(int32_t c, int32_t columns) { return c < 0 ? 0 : c >= columns ? columns - 1 : c; }

// Keeps the active lists in index order (first match in array order).
void insertActive(int32_t *list, int32_t *count, int32_t index) {
  int32_t i = *count;
  while (i > 0 && list[i - 1] > index) {
    list[i] = list[i - 1];
    i--;
  }
  list[i] = index;
  (*count)++;
}

int compareEdges(const void *a, const void *b) {
  const Edge *x = (const Edge *)a, *y = (const Edge *)b;
  return x->column < y->column ? -1 : x->column > y->column;
}

void rowIndexEnter(RowIndex *x, int32_t row) {
  const CompactTable *t = x->t;
  int32_t m = t->store != nullptr ? t->store->mergeCount : 0;
  int32_t r = t->defaults != nullptr ? t->defaults->count : 0;
  bool enters = (x->nextMerge < m && t->store->merges[x->merges[x->nextMerge]].firstRow <= row) ||
                (x->nextRun < r && t->defaults->runs[x->runs[x->nextRun]].firstRow <= row);
  // Nothing enters or leaves: the columns keep their paint.
  x->unchanged = x->entered && !enters && row <= x->stableTo;
  if (x->unchanged) return;
  x->entered = 1;
  x->stableTo = INT32_MAX;
  x->spanCount = 0;
  // Areas and runs that ended above the row (a walk that starts below the
  // sheet's first rows passes them all) never become active.
  for (; x->nextMerge < m && t->store->merges[x->merges[x->nextMerge]].firstRow <= row; x->nextMerge++)
    if (t->store->merges[x->merges[x->nextMerge]].lastRow >= row)
      insertActive(x->activeMerges, &x->activeMergeCount, x->merges[x->nextMerge]);
  for (; x->nextRun < r && t->defaults->runs[x->runs[x->nextRun]].firstRow <= row; x->nextRun++)
    if (t->defaults->runs[x->runs[x->nextRun]].lastRow >= row)
      insertActive(x->activeRuns, &x->activeRunCount, x->runs[x->nextRun]);
  int32_t edgeCount = 0, kept = 0;
  for (int32_t i = 0; i < x->activeMergeCount; i++) {
    const CompactTable_MergeArea &a = t->store->merges[x->activeMerges[i]];
    if (a.lastRow < row) continue;
    if (a.lastRow < x->stableTo) x->stableTo = a.lastRow;
    x->activeMerges[kept++] = x->activeMerges[i];
    if (a.firstRow > row || a.lastColumn < 0 || a.firstColumn >= x->columns || a.firstColumn > a.lastColumn) continue;
    x->edges[edgeCount++] = {clampColumn(a.firstColumn, x->columns), x->activeMerges[i], 1, 0};
    x->edges[edgeCount++] = {clampColumn(a.lastColumn, x->columns) + 1, x->activeMerges[i], 0, 0};
  }
  x->activeMergeCount = kept;
  kept = 0;
  for (int32_t i = 0; i < x->activeRunCount; i++) {
    const CompactTable_DefaultRun &d = t->defaults->runs[x->activeRuns[i]];
    if (d.lastRow < row) continue;
    if (d.lastRow < x->stableTo) x->stableTo = d.lastRow;
    x->activeRuns[kept++] = x->activeRuns[i];
    if (d.firstRow > row || d.xf == 0 || d.lastColumn < 0 || d.firstColumn >= x->columns || d.firstColumn > d.lastColumn)
      continue;
    x->edges[edgeCount++] = {clampColumn(d.firstColumn, x->columns), x->activeRuns[i], 1, 1};
    x->edges[edgeCount++] = {clampColumn(d.lastColumn, x->columns) + 1, x->activeRuns[i], 0, 1};
  }
  x->activeRunCount = kept;
  if (edgeCount == 0) return;
  bool sorted = true;
  for (int32_t i = 1; i < edgeCount && sorted; i++) sorted = x->edges[i - 1].column <= x->edges[i].column;
  if (!sorted) Pal_qsort(x->edges, (size_t)edgeCount, sizeof(Edge), compareEdges);
  // The sweep: what covers each stretch between two ends, as spans; the
  // covering list holds merge indexes, and run indexes as -1 - index.
  int32_t cover = 0;
  for (int32_t i = 0; i < edgeCount;) {
    int32_t column = x->edges[i].column;
    for (; i < edgeCount && x->edges[i].column == column; i++) {
      const Edge &e = x->edges[i];
      int32_t key = e.run ? -1 - e.index : e.index;
      if (e.enters) {
        x->covering[cover++] = key;
      } else {
        for (int32_t k = 0; k < cover; k++)
          if (x->covering[k] == key) {
            x->covering[k] = x->covering[--cover];
            break;
          }
      }
    }
    int32_t end = i < edgeCount ? x->edges[i].column - 1 : x->columns - 1;
    if (cover == 0 || end < column) continue;
    int32_t owner = 0;
    uint16_t runXf = 0;
    for (int32_t k = 0; k < cover; k++) {
      int32_t key = x->covering[k];
      if (key >= 0) {
        if (owner == 0 || key + 1 < owner) owner = key + 1;
      } else if (t->defaults->runs[-1 - key].xf > runXf) {
        runXf = t->defaults->runs[-1 - key].xf;
      }
    }
    Span *last = x->spanCount > 0 ? &x->spans[x->spanCount - 1] : nullptr;
    if (last != nullptr && last->last + 1 == column && last->owner == owner && last->runXf == runXf)
      last->last = end;
    else
      x->spans[x->spanCount++] = {column, end, owner, runXf};
  }
}

} // namespace

namespace {

// A table area's reach (rows r0 to r1, columns c0 to c1).
struct Reach {
  int32_t r0, r1, c0, c1;
};

// A fill being gathered: the cells from its first address to lastRow and
// lastColumn, of one paint (or a merged area, given whole).
struct Run {
  CompactTable_Fill fill;
  int32_t lastRow, lastColumn;
  bool merged;
  bool endsOnCell; // its last column holds a cell record
};

// The runs of one row, in column order.
struct RowRuns {
  Run *runs;
  int32_t count, capacity;
  bool joinable; // no merged area, no slanted side: rows of equal runs may join
};

int addRun(RowRuns *h, const Run &run) {
  if (h->count == h->capacity) {
    int32_t capacity = h->capacity < 16 ? 16 : h->capacity * 2;
    auto *grown = (Run *)Pal_Mem_realloc(h->runs, (size_t)capacity * sizeof(Run));
    if (grown == nullptr) return 1;
    h->runs = grown;
    h->capacity = capacity;
  }
  h->runs[h->count++] = run;
  return 0;
}

bool samePaint(const CompactTable_Fill &a, const CompactTable_Fill &b) {
  return a.pattern == b.pattern && a.backgroundIndex == b.backgroundIndex && a.foregroundIndex == b.foregroundIndex &&
         memcmp(a.background, b.background, 4) == 0 && memcmp(a.foreground, b.foreground, 4) == 0;
}

// Whether the two rows' runs cover the same columns with the same paint.
bool sameRuns(const RowRuns &a, const RowRuns &b) {
  if (a.count != b.count) return false;
  for (int32_t i = 0; i < a.count; i++)
    if (a.runs[i].fill.firstColumn != b.runs[i].fill.firstColumn || a.runs[i].lastColumn != b.runs[i].lastColumn ||
        !samePaint(a.runs[i].fill, b.runs[i].fill))
      return false;
  return true;
}

// The slant of the side of the fills between columns column - 1 and column
// of the row (rotated text with borders slants the sides of its fill):
// 0 when both meet straight. mode 1 asks for the side's left fill only
// (its right side), 2 for its right fill only (its left side), 3 both.
bool slanted(const CompactTable *t, int32_t row, int32_t column, int mode) {
  CompactTable_CellAddress at = {row, column};
  int right = 0, left = 0;
  if (mode & 1) CompactTable_getFillRotation(t, &at, 2, &right);
  if (mode & 2) CompactTable_getFillRotation(t, &at, 1, &left);
  return right != 0 || left != 0;
}

// Gives the run to the callback: a single cell without a last address.
int giveRun(const Run &run, CompactTable_FillFn callback, void *data, bool *stopped) {
  CompactTable_Fill fill = run.fill;
  CompactTable_CellAddress last = {run.lastRow, run.lastColumn};
  fill.last = run.lastRow != fill.firstRow || run.lastColumn != fill.firstColumn ? &last : nullptr;
  int stop = 0;
  int result = callback(&fill, data, &stop);
  *stopped = stop != 0;
  return result;
}

// The fills of rows first to last (within the rows in use), row by row, as
// runs of equal paint: the cells of a row next to each other that show one
// fill are one area, and rows next to each other whose runs are alike join
// them (a run is given with the last address it reaches; a merged area as
// it is, and a run whose side slants row by row). A row visits the columns
// that may give a fill: its cells, the columns its merge areas and default
// runs paint, and the columns of the table areas that reach it (every
// column only when the sheet's default format is itself filled); rows
// without cells, merge areas or tables that paint as the row before are
// passed over up to the next that holds a cell or where an area, a run or
// a table begins or ends, their runs joined to that row's. The walk costs
// the cells and areas the sheet holds, not the addresses up to its last
// cell.
int walkFills(CompactTable *t, int32_t first, int32_t last, CompactTable_FillFn callback, void *data) {
  RowIndex x;
  if (rowIndexInit(&x, t) != 0) return 1;
  const CompactTable_CellStore *st = t->store;
  int32_t cellCount = st != nullptr ? st->count : 0;
  uint16_t defaultXf = t->workbook != nullptr ? t->workbook->defaultXf : 0;
  bool everyColumn = xfAt(t, defaultXf)->fls != 0;
  int32_t reachCount = 0;
  Reach *reach = nullptr;
  for (int32_t range[4]; CompactTable_Tbl_reach(t, reachCount, range);) reachCount++;
  if (reachCount > 0) {
    reach = (Reach *)Pal_Mem_malloc((size_t)reachCount * sizeof(Reach));
    if (reach == nullptr) {
      rowIndexFree(&x);
      return 1;
    }
    for (int32_t i = 0; i < reachCount; i++) {
      int32_t range[4];
      CompactTable_Tbl_reach(t, i, range);
      reach[i] = {range[0], range[1], range[2], range[3]};
    }
  }
  // Only a format with a fill, or a table's style, paints: without either
  // in the workbook there is nothing to walk for.
  bool filled = false;
  for (uint32_t i = 0; t->workbook != nullptr && i < t->workbook->xfCount && !filled; i++)
    filled = t->workbook->xfs[i].fls != 0;
  if (!filled && reachCount == 0) {
    rowIndexFree(&x);
    return 0;
  }
  int32_t mergeCount = st != nullptr ? st->mergeCount : 0;
  int32_t runCount = t->defaults != nullptr ? t->defaults->count : 0;
  // The first cell record at or after the first row; the address and XF
  // of the one looked at last, kept (each cell read once).
  int32_t cursor = CompactTable_firstCellIndexOfRow(t, first);
  int32_t seen = -1, seenRow = 0, seenColumn = 0;
  uint16_t seenXf = 0;
  auto look = [&](int32_t i) {
    if (i == seen) return;
    seen = i;
    CompactTable_CellData scratch;
    const CompactTable_CellData *cell = CompactTable_CellStore_read(st, i, &scratch);
    seenRow = cell->row;
    seenColumn = cell->column;
    seenXf = cell->xfIndex;
  };
  auto rowAt = [&](int32_t i) {
    look(i);
    return seenRow;
  };
  auto columnAt = [&](int32_t i) {
    look(i);
    return seenColumn;
  };
  int32_t rows = last + 1 < t->sizes->rowsInUse ? last + 1 : t->sizes->rowsInUse, columns = t->sizes->columnCount;
  int result = 0;
  bool stopped = false;
  uint32_t visits = 0;
  auto shutdown = [&]() {
    return ++visits % 256 == 0 && t->context != nullptr ? Pal_Thread_testShutdown(t->context) : 0;
  };
  // held: the runs of the rows up to the last walked, joined (their last
  // row the last of those rows) and not given yet; row: this row's.
  RowRuns held = {}, row = {};
  auto give = [&](RowRuns *list) {
    for (int32_t i = 0; i < list->count && result == 0 && !stopped; i++)
      result = giveRun(list->runs[i], callback, data, &stopped);
    list->count = 0;
  };
  // plain: the row before had no cells, no merge area and no table. A row
  // like it, painted the same, gives the same runs.
  bool plain = false;
  for (int32_t r = first; r < rows && result == 0 && !stopped; r++) {
    rowIndexEnter(&x, r);
    while (cursor < cellCount && rowAt(cursor) < r) cursor++;
    bool cells = cursor < cellCount && rowAt(cursor) == r;
    bool tabled = false;
    for (int32_t i = 0; i < reachCount && !tabled; i++) tabled = reach[i].r0 <= r && r <= reach[i].r1;
    bool plainRow = !tabled && !cells && x.activeMergeCount == 0;
    if (plain && plainRow && x.unchanged) {
      // Painted as this row up to the next where anything begins or ends.
      int32_t next = rows;
      if (cursor < cellCount && rowAt(cursor) < next) next = rowAt(cursor);
      if (x.stableTo < next - 1) next = x.stableTo + 1;
      if (x.nextMerge < mergeCount && st->merges[x.merges[x.nextMerge]].firstRow < next)
        next = st->merges[x.merges[x.nextMerge]].firstRow;
      if (x.nextRun < runCount && t->defaults->runs[x.runs[x.nextRun]].firstRow < next)
        next = t->defaults->runs[x.runs[x.nextRun]].firstRow;
      for (int32_t i = 0; i < reachCount; i++)
        if (reach[i].r0 > r && reach[i].r0 < next) next = reach[i].r0;
      if (next > r + 1) r = next - 1;
      for (int32_t i = 0; i < held.count; i++) held.runs[i].lastRow = r;
      result = shutdown();
      continue;
    }
    row.count = 0;
    row.joinable = true;
    int32_t sp = 0;
    for (int32_t c = 0; c < columns;) {
      // The next column that may give a fill: the span there or the next,
      // the next cell, a table's columns (every column when the default
      // format is filled).
      while (sp < x.spanCount && x.spans[sp].last < c) sp++;
      int32_t next = everyColumn ? c : INT32_MAX;
      if (cursor < cellCount && rowAt(cursor) == r && columnAt(cursor) < next)
        next = columnAt(cursor) < c ? c : columnAt(cursor);
      if (sp < x.spanCount && x.spans[sp].first < next) next = x.spans[sp].first < c ? c : x.spans[sp].first;
      for (int32_t i = 0; i < reachCount; i++)
        if (reach[i].r0 <= r && r <= reach[i].r1 && c <= reach[i].c1) {
          int32_t from = reach[i].c0 > c ? reach[i].c0 : c;
          if (from < next) next = from;
        }
      if (next >= columns) break;
      c = next + 1;
      int32_t col = next;
      if ((result = shutdown()) != 0) break;
      while (cursor < cellCount &&
             (rowAt(cursor) < r || (rowAt(cursor) == r && columnAt(cursor) < col)))
        cursor++;
      int onCell = cursor < cellCount && rowAt(cursor) == r && columnAt(cursor) == col;
      const Span *span = sp < x.spanCount && x.spans[sp].first <= col ? &x.spans[sp] : nullptr;
      // Columns without cells, merge areas or tables up to the next of them
      // paint alike: one stretch.
      int32_t stretch = col;
      if (!onCell && (span == nullptr || span->owner == 0)) {
        bool tabledHere = false;
        stretch = span != nullptr ? span->last : sp < x.spanCount ? x.spans[sp].first - 1 : columns - 1;
        if (cursor < cellCount && rowAt(cursor) == r && columnAt(cursor) - 1 < stretch)
          stretch = columnAt(cursor) - 1;
        for (int32_t i = 0; i < reachCount; i++) {
          if (reach[i].r0 > r || r > reach[i].r1 || reach[i].c1 < col) continue;
          if (reach[i].c0 <= col) tabledHere = true;
          else if (reach[i].c0 - 1 < stretch) stretch = reach[i].c0 - 1;
        }
        if (tabledHere || stretch < col) stretch = col;
        c = stretch + 1;
      }
      uint16_t xf = 0;
      if (onCell) {
        look(cursor++);
        xf = seenXf;
      }
      const CompactTable_MergeArea *area = span != nullptr && span->owner != 0 ? &st->merges[span->owner - 1] : nullptr;
      if (area != nullptr && (area->firstRow != r || area->firstColumn != col)) {
        c = span->last + 1; // the rest of the area's columns in this row give nothing
        continue;
      }
      if (!onCell) xf = span != nullptr && span->runXf > defaultXf ? span->runXf : defaultXf;
      Run run = {};
      run.fill.firstRow = r;
      run.fill.firstColumn = col;
      run.lastRow = r;
      run.lastColumn = stretch;
      run.endsOnCell = onCell != 0;
      CompactTable_CellAddress at = {r, col};
      fromXf(&run.fill, xfAt(t, xf));
      if (area != nullptr && (area->lastRow != r || area->lastColumn != col)) {
        run.lastRow = area->lastRow;
        run.lastColumn = area->lastColumn;
        run.merged = true;
      }
      if (run.fill.pattern == 0 && !CompactTable_Tbl_getFill(t, &at, &run.fill)) continue;
      // A slant needs a cell with text on one side or the other.
      Run *open = row.count > 0 ? &row.runs[row.count - 1] : nullptr;
      bool touches = open != nullptr && open->lastColumn == col - 1;
      bool slant = (touches && open->endsOnCell) || onCell ? slanted(t, r, col, 3) : false;
      if (touches && !open->merged && !run.merged && samePaint(open->fill, run.fill) && !slant) {
        open->lastColumn = stretch;
        open->endsOnCell = onCell != 0;
        continue;
      }
      if (run.merged || slant) row.joinable = false;
      if (open != nullptr && open->endsOnCell && slanted(t, r, open->lastColumn + 1, 1)) row.joinable = false;
      if ((result = addRun(&row, run)) != 0) break;
    }
    if (result != 0) break;
    if (row.count > 0 && row.runs[row.count - 1].endsOnCell &&
        slanted(t, r, row.runs[row.count - 1].lastColumn + 1, 1))
      row.joinable = false;
    // Joined to the rows held when its runs are theirs; else those are
    // given and this row's held in their place (or given, when it may not
    // join the rows after it).
    if (held.joinable && row.joinable && held.count > 0 && held.runs[0].lastRow == r - 1 && sameRuns(held, row)) {
      for (int32_t i = 0; i < held.count; i++) held.runs[i].lastRow = r;
    } else {
      give(&held);
      if (row.joinable) {
        RowRuns swap = held;
        held = row;
        row = swap;
      } else {
        give(&row);
      }
    }
    plain = plainRow;
  }
  if (result == 0 && !stopped) give(&held);
  Pal_Mem_free(held.runs);
  Pal_Mem_free(row.runs);
  Pal_Mem_free(reach);
  rowIndexFree(&x);
  return result;
}

} // namespace

int CompactTable_foreachFill(CompactTable *t, CompactTable_FillFn callback, void *data) {
  if (t == nullptr || callback == nullptr || t->sizes == nullptr || t->sizes->rowsInUse <= 0) return 0;
  return walkFills(t, 0, t->sizes->rowsInUse - 1, callback, data);
}

int CompactTable_foreachFillInRows(CompactTable *t, int32_t firstRow, int32_t lastRow, CompactTable_FillFn callback,
                                   void *data) {
  if (t == nullptr || callback == nullptr || t->sizes == nullptr || t->sizes->rowsInUse <= 0) return 0;
  if (lastRow < firstRow || lastRow < 0 || firstRow >= t->sizes->rowsInUse) return 0;
  // A merged area is given at its first cell: the walk starts at the first
  // row of any area that reaches down into the rows.
  int32_t start = firstRow < 0 ? 0 : firstRow;
  const CompactTable_CellStore *st = t->store;
  for (int32_t i = 0; st != nullptr && i < st->mergeCount; i++) {
    const CompactTable_MergeArea &a = st->merges[i];
    if (a.firstRow < start && a.lastRow >= firstRow && a.firstRow >= 0) start = a.firstRow;
  }
  return walkFills(t, start, lastRow, callback, data);
}

namespace {

struct Bin {
  uint32_t best;
  uint32_t distance;
  uint32_t weight;
  int used;
};

const uint8_t Levels[4] = {0x00, 0x80, 0xD0, 0xFF};

int level(uint8_t v) { return v > 240 ? 3 : v > 176 ? 2 : v < 65 ? 0 : 1; }

void addToBins(Bin *bins, const uint8_t c[4], uint32_t weight) {
  int i = level(c[0]) << 4 | level(c[1]) << 2 | level(c[2]);
  Bin &b = bins[i];
  b.used = 1;
  b.weight = b.weight > 0xFFFFFFFFu - weight ? 0xFFFFFFFFu : b.weight + weight;
  int dr = c[0] - Levels[(i >> 4) & 3], dg = c[1] - Levels[(i >> 2) & 3], db = c[2] - Levels[i & 3];
  uint32_t d = (uint32_t)((dr < 0 ? -dr : dr) + (dg < 0 ? -dg : dg) + (db < 0 ? -db : db));
  if (d < b.distance) {
    b.distance = d;
    b.best = pack(c);
  }
}

struct Gather {
  const CompactTable *t;
  uint32_t *out;
  int n, max;
  int overflow;
  Bin *bins;
};

// The colours a fill shows: its foreground, and its background when patterned.
int fillColours(const CompactTable *t, const CompactTable_Fill *f, const uint8_t *colours[2]) {
  colours[0] = colourOf(t, f->foregroundIndex, f->foreground);
  if (f->pattern < 2) return 1;
  colours[1] = colourOf(t, f->backgroundIndex, f->background);
  return 2;
}

int passA(const CompactTable_Fill *f, void *data, int *) {
  auto *g = (Gather *)data;
  const uint8_t *colours[2];
  int k = fillColours(g->t, f, colours);
  for (int i = 0; i < k; i++) {
    uint32_t c = pack(colours[i]);
    int seen = 0;
    for (int j = 0; j < g->n && !seen; j++) seen = g->out[j] == c;
    if (seen) continue;
    if (g->n == g->max) {
      g->n = 0;
      g->overflow = 1;
      return 1;
    }
    g->out[g->n++] = c;
  }
  return 0;
}

int passB(const CompactTable_Fill *f, void *data, int *) {
  auto *g = (Gather *)data;
  uint32_t weight = 1;
  if (f->last != nullptr) {
    uint64_t cells = (uint64_t)(f->last->row - f->firstRow + 1) * (uint64_t)(f->last->column - f->firstColumn + 1);
    weight = cells > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)cells;
  }
  const uint8_t *colours[2];
  int k = fillColours(g->t, f, colours);
  for (int i = 0; i < k; i++) addToBins(g->bins, colours[i], weight);
  return 0;
}

// Used bins' indexes, heaviest first (stable).
int heaviest(const Bin *bins, int order[64]) {
  int n = 0;
  for (int i = 0; i < 64; i++)
    if (bins[i].used) order[n++] = i;
  for (int i = 1; i < n; i++)
    for (int j = i; j > 0 && bins[order[j]].weight > bins[order[j - 1]].weight; j--) {
      int x = order[j];
      order[j] = order[j - 1];
      order[j - 1] = x;
    }
  return n;
}

} // namespace

int CompactTable_getFillColours(CompactTable *t, uint32_t **colours, int maximum, int *count) {
  if (colours != nullptr) *colours = nullptr;
  if (count != nullptr) *count = 0;
  if (t == nullptr || colours == nullptr || count == nullptr || maximum <= 0 || t->workbook == nullptr) return 16;
  auto *out = (uint32_t *)Pal_Mem_malloc((size_t)maximum * sizeof(uint32_t));
  if (out == nullptr) return 1;
  Bin bins[64];
  for (Bin &b : bins) b = {0, 0xFFFFFFFFu, 0, 0};
  Gather g = {t, out, 0, maximum, 0, bins};
  int err = CompactTable_foreachFill(t, passA, &g);
  if (err != 0 && err != 1) {
    Pal_Mem_free(out);
    return err;
  }
  if (!g.overflow && g.n == maximum) {
    *colours = out;
    *count = g.n;
    return 0;
  }
  int n = 0;
  int order[64];
  if (g.overflow) {
    err = CompactTable_foreachFill(t, passB, &g);
    if (err != 0) {
      Pal_Mem_free(out);
      return err;
    }
    int used = heaviest(bins, order);
    if (used > maximum) {
      for (int i = 0; i < maximum; i++) out[n++] = bins[order[i]].best;
    } else {
      for (int i = 0; i < 64; i++)
        if (bins[i].used) out[n++] = bins[i].best;
    }
  } else {
    n = g.n;
  }
  if (n < maximum) {
    if (!g.overflow)
      for (int i = 0; i < g.n; i++) {
        uint8_t c[4] = {(uint8_t)out[i], (uint8_t)(out[i] >> 8), (uint8_t)(out[i] >> 16), (uint8_t)(out[i] >> 24)};
        addToBins(bins, c, 1);
      }
    for (int i = 0; i < 56; i++) addToBins(bins, t->workbook->palette[i], 1);
    int used = heaviest(bins, order);
    for (int i = 0; i < used && n < maximum; i++) {
      uint32_t c = bins[order[i]].best;
      int seen = 0;
      for (int j = 0; j < n && !seen; j++) seen = out[j] == c;
      if (!seen) out[n++] = c;
    }
  }
  *colours = out;
  *count = n;
  return 0;
}
