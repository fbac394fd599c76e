#include "libraries/excel/border_lists.h"

#include <string.h>

#include "libraries/excel/cell_format.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/platform/thread/pal_thread.h"

namespace {

const CompactTable_XF NoXf = {};

// Default runs that may hold the addresses looked at; null for all of them.
// hint (null for none) is the store index the last search ended at: the
// addresses of one line come near each other.
// slants is set where some XF of the workbook turns its text: only then
// may a position's line slant.
struct RunSet {
  const int32_t *index;
  int32_t count;
  int32_t *hint;
  bool slants;
};

int compareCell(const CompactTable_CellStore *st, int32_t index, int32_t row, int32_t column) {
  int32_t r = 0, c = 0;
  CompactTable_CellStore_address(st, index, &r, &c);
  if (r != row) return r < row ? -1 : 1;
  return c < column ? -1 : c > column ? 1 : 0;
}

// As CompactTable_findIndexForCell, searching from *hint outwards in
// steps that double, so that a search near the last costs a few steps.
int32_t findNear(const CompactTable_CellStore *st, int32_t *hint, int32_t row, int32_t column) {
  int32_t n = st->count, h = *hint < 0 ? 0 : *hint > n ? n : *hint;
  int32_t low = 0, high = n; // the answer lies in [low, high]
  if (h < n && compareCell(st, h, row, column) < 0) {
    low = h + 1;
    for (int32_t step = 1; low < n; step *= 2) {
      int32_t probe = h + step < n ? h + step : n - 1;
      if (compareCell(st, probe, row, column) >= 0) {
        high = probe;
        break;
      }
      low = probe + 1;
      if (probe == n - 1) break;
    }
  } else {
    high = h;
    for (int32_t step = 1; high > 0; step *= 2) {
      int32_t probe = h - step >= 0 ? h - step : 0;
      if (compareCell(st, probe, row, column) < 0) {
        low = probe + 1;
        break;
      }
      high = probe;
      if (probe == 0) break;
    }
  }
  while (low < high) {
    int32_t mid = low + (high - low) / 2;
    if (compareCell(st, mid, row, column) < 0)
      low = mid + 1;
    else
      high = mid;
  }
  *hint = low;
  return low;
}

// The XF of the cell at the address (its record's, or the defaults' where
// it has none); *exists (may be null) says whether it has a record. Looks
// only: a chunk of runs stays as it is.
const CompactTable_XF *xfOf(const CompactTable *t, int32_t row, int32_t column, bool *exists,
                            const RunSet *runs = nullptr) {
  CompactTable_CellAddress a = {row, column};
  if (exists != nullptr) *exists = false;
  bool found = false;
  uint16_t foundXf = 0;
  if (row != -1 && column != -1 && t->store != nullptr) {
    int32_t i = runs != nullptr && runs->hint != nullptr ? findNear(t->store, runs->hint, row, column)
                                                         : CompactTable_findIndexForCell(t, &a);
    found = i < t->store->count && compareCell(t->store, i, row, column) == 0;
    if (found) foundXf = CompactTable_CellStore_xf(t->store, i);
  }
  if (exists != nullptr) *exists = found;
  uint16_t x;
  if (runs == nullptr || row == -1 || column == -1) {
    x = found ? foundXf : CompactTable_getXfForCellAddress(t, &a, nullptr); // the defaults
  } else {
    // As CompactTable_getXfForCellAddress, the default runs limited to the set.
    if (found) {
      x = foundXf;
    } else {
      x = t->workbook != nullptr ? t->workbook->defaultXf : 0;
      for (int32_t k = 0; k < runs->count; k++) {
        const CompactTable_DefaultRun *r = &t->defaults->runs[runs->index[k]];
        if (row >= r->firstRow && row <= r->lastRow && column >= r->firstColumn && column <= r->lastColumn && r->xf > x)
          x = r->xf;
      }
    }
  }
  if (t->workbook == nullptr || x >= t->workbook->xfCount) return &NoXf;
  return &t->workbook->xfs[x];
}

int rotationAt(const CompactTable *t, int32_t row, int32_t column, const RunSet *runs) {
  return CompactTable_XF_getRotationAngle(xfOf(t, row, column, nullptr, runs));
}

void segmentAt(const CompactTable *t, CompactTable_LineSegment *l, int32_t line, int32_t i, int horizontal,
               const RunSet *runs);

int unset(uint32_t style) { return style == CompactTable_Line_None || style == CompactTable_Line_Grid; }

void clearLine(CompactTable_LineSegment *l) {
  l->style = CompactTable_Line_None;
  l->kind = 0;
}

// The merge areas a line runs through while the lines are walked in order:
// areas enter at their first line and leave after their last. For the
// vertical lines, the cells ordered by column as well.
struct MergeSweep {
  int32_t *order;   // merge indexes by the first line they cut
  int32_t next;     // the next of order to enter
  int32_t *active;  // indexes of the areas cutting the current line
  int32_t activeCount;
  int32_t *byColumn; // store indexes by column, then row; null when not made
  // The default runs the same way: by first line, and those reaching the
  // current line or the one before it. runOrder null: not swept.
  int32_t *runOrder;
  int32_t runNext;
  int32_t *runActive;
  int32_t runActiveCount;
  // The values of a line with nothing beside it, the same for every such
  // line of the list; plainCount 0 until one is met.
  CompactTable_LineSegment plain[2];
  int32_t plainCount;
  // Horizontal lines: the first cell of the row above the current line or
  // of a later row (cellsSwept set), and the segments a line with nothing
  // beside it comes out as (held by the sweep; empty until one is made).
  int32_t cellNext;
  int cellsSwept;
  CompactTable_BorderLine plainLine;
  int lastAlike; // the line last rebuilt took plainLine's segments
  // Horizontal lines: the line comes out as the one before it (the rows on
  // both sides of each hold equal cells, and the same default runs and no
  // merge area lie beside them).
  int sameAsPrevious;
  bool slants; // as RunSet's, found once for the walk
};

// Nothing lies beside horizontal line: no cell in the row above or below
// it, no default run and no merge area.
bool nothingBeside(const CompactTable *t, const MergeSweep *sweep, int32_t line) {
  if (!sweep->cellsSwept || sweep->runActiveCount != 0 || sweep->activeCount != 0) return false;
  if (sweep->runOrder == nullptr && t->defaults != nullptr && t->defaults->count != 0) return false;
  const CompactTable_CellStore *st = t->store;
  return st == nullptr || sweep->cellNext >= st->count || CompactTable_CellStore_row(st, sweep->cellNext) > line;
}

// Positions paired with an index, for sorting.
struct Key {
  int32_t position, index;
};

int compareKeys(const void *a, const void *b) {
  const Key *x = (const Key *)a, *y = (const Key *)b;
  if (x->position != y->position) return x->position < y->position ? -1 : 1;
  return x->index < y->index ? -1 : x->index > y->index ? 1 : 0;
}

// Indexes 0..n-1 ordered by their position (equal positions in index
// order), counted into place when every position lies in [low, high]
// (a span not much wider than n). Null out of memory; *outside is set
// (and null returned) when a position lies outside the span.
int32_t *orderCounted(int32_t n, int32_t (*position)(const void *, int32_t), const void *data, int32_t low,
                      int32_t high, bool *outside) {
  *outside = false;
  int64_t span = (int64_t)high - low + 1;
  auto *starts = (int32_t *)Pal_Mem_calloc((size_t)span + 1, sizeof(int32_t));
  auto *order = (int32_t *)Pal_Mem_malloc((size_t)(n > 0 ? n : 1) * sizeof(int32_t));
  if (starts == nullptr || order == nullptr) {
    Pal_Mem_free(starts);
    Pal_Mem_free(order);
    return nullptr;
  }
  for (int32_t k = 0; k < n; k++) {
    int32_t p = position(data, k);
    if (p < low || p > high) {
      *outside = true;
      Pal_Mem_free(starts);
      Pal_Mem_free(order);
      return nullptr;
    }
    starts[p - low + 1]++;
  }
  for (int64_t i = 0; i < span; i++) starts[i + 1] += starts[i];
  for (int32_t k = 0; k < n; k++) order[starts[position(data, k) - low]++] = k;
  Pal_Mem_free(starts);
  return order;
}

// As orderCounted over the positions' own span; positions spread far
// wider than n are sorted.
int32_t *orderBy(int32_t n, int32_t (*position)(const void *, int32_t), const void *data) {
  int32_t low = 0, high = -1;
  for (int32_t k = 0; k < n; k++) {
    int32_t p = position(data, k);
    if (k == 0 || p < low) low = p;
    if (k == 0 || p > high) high = p;
  }
  int64_t span = (int64_t)high - low + 1;
  if (n > 0 && span <= 4 * (int64_t)n + 1024) {
    bool outside = false;
    return orderCounted(n, position, data, low, high, &outside);
  }
  auto *keys = (Key *)Pal_Mem_malloc((size_t)(n > 0 ? n : 1) * sizeof(Key));
  auto *order = (int32_t *)Pal_Mem_malloc((size_t)(n > 0 ? n : 1) * sizeof(int32_t));
  if (keys == nullptr || order == nullptr) {
    Pal_Mem_free(keys);
    Pal_Mem_free(order);
    return nullptr;
  }
  for (int32_t k = 0; k < n; k++) keys[k] = {position(data, k), k};
  Pal_qsort(keys, (size_t)n, sizeof(Key), compareKeys);
  for (int32_t k = 0; k < n; k++) order[k] = keys[k].index;
  Pal_Mem_free(keys);
  return order;
}

// A growing list of positions.
struct Points {
  int32_t *v;
  int32_t n, cap;
  int64_t offered; // positions offered, those off the line too
};

int push(Points *p, int64_t value, int32_t count) {
  p->offered++;
  if (value < 0 || value >= count) return 0;
  if (p->n == p->cap) {
    int32_t cap = p->cap > 0 ? p->cap * 2 : 16;
    auto *grown = (int32_t *)Pal_Mem_realloc(p->v, (size_t)cap * sizeof(int32_t));
    if (grown == nullptr) return 1;
    p->v = grown;
    p->cap = cap;
  }
  p->v[p->n++] = (int32_t)value;
  return 0;
}

int comparePositions(const void *a, const void *b) {
  int32_t x = *(const int32_t *)a, y = *(const int32_t *)b;
  return x < y ? -1 : x > y ? 1 : 0;
}

// Sorts positions in place. Most lines' positions already come in order and
// are only checked; those of a vertical line come as two sorted runs one after
// the other (the cells of the column before it, then its own), and those of
// a horizontal line as short overlapping windows: the runs the positions
// come in are merged, in time that grows with the positions times the log
// of the runs.
void sortPositions(int32_t *v, int32_t n) {
  int32_t runs = 1;
  for (int32_t i = 1; i < n; i++) runs += v[i - 1] > v[i];
  if (runs == 1) return;
  if (n <= 32) {
    for (int32_t i = 1; i < n; i++) {
      int32_t x = v[i], j = i;
      for (; j > 0 && v[j - 1] > x; j--) v[j] = v[j - 1];
      v[j] = x;
    }
    return;
  }
  auto *other = (int32_t *)Pal_Mem_malloc((size_t)n * sizeof(int32_t));
  if (other == nullptr) {
    Pal_qsort(v, (size_t)n, sizeof(int32_t), comparePositions);
    return;
  }
  int32_t *from = v, *to = other;
  while (runs > 1) {
    // Each pass merges the runs two by two.
    runs = 0;
    for (int32_t i = 0; i < n;) {
      int32_t mid = i + 1;
      while (mid < n && from[mid - 1] <= from[mid]) mid++;
      int32_t end = mid;
      if (end < n) {
        end++;
        while (end < n && from[end - 1] <= from[end]) end++;
      }
      int32_t a = i, b = mid, k = i;
      while (a < mid && b < end) to[k++] = from[b] < from[a] ? from[b++] : from[a++];
      while (a < mid) to[k++] = from[a++];
      while (b < end) to[k++] = from[b++];
      runs++;
      i = end;
    }
    int32_t *t = from;
    from = to;
    to = t;
  }
  if (from != v) memcpy(v, from, (size_t)n * sizeof(int32_t));
  Pal_Mem_free(other);
}

// The index of the run holding position (starts sorted, starts[0] 0).
int32_t runAt(const int32_t *starts, int32_t n, int32_t position) {
  int32_t low = 0, high = n;
  while (high - low > 1) {
    int32_t mid = low + (high - low) / 2;
    if (starts[mid] <= position)
      low = mid;
    else
      high = mid;
  }
  return low;
}

// The first of the sweep's cells in column or after it.
int32_t firstInColumn(const CompactTable_CellStore *st, const int32_t *byColumn, int32_t column) {
  int32_t low = 0, high = st->count;
  while (low < high) {
    int32_t mid = low + (high - low) / 2;
    if (CompactTable_CellStore_column(st, byColumn[mid]) < column)
      low = mid + 1;
    else
      high = mid;
  }
  return low;
}

// The positions where the value of a line may change: around the cells and
// default runs beside it and at the ends of the merge areas cutting it.
// Between two of them every position has the same cells (none) and default
// runs on both sides, so the same value.
// *nothing is set when no cell, default run or merge area lies beside it;
// *empties is cleared when the cells of a vertical line's own column were
// walked and none of them is empty.
int lineBreaks(const CompactTable *t, int32_t line, int horizontal, const MergeSweep *sweep, int32_t count,
               Points *breaks, int *nothing, bool *empties) {
  const CompactTable_CellStore *st = t->store;
  int err = push(breaks, 0, count);
  // Column -1 always has the default format: the slant of position 0 may
  // differ from position 1's even inside a default run.
  if (horizontal && err == 0) err = push(breaks, 1, count);
  int64_t fixed = breaks->offered;
  if (horizontal) {
    // The row below also slants by its neighbours' rotation.
    for (int32_t row = line - 1; st != nullptr && row <= line && err == 0; row++) {
      CompactTable_CellAddress start = {row, INT32_MIN};
      for (int32_t k = CompactTable_findIndexForCell(t, &start); k < st->count && CompactTable_CellStore_row(st, k) == row && err == 0;
           k++) {
        int64_t c = CompactTable_CellStore_column(st, k);
        for (int64_t p = c - (row == line); p <= c + 1 + (row == line) && err == 0; p++) err = push(breaks, p, count);
      }
    }
  } else if (st != nullptr && sweep != nullptr && sweep->byColumn != nullptr &&
             (st->mergeCount == 0 || !sweep->slants)) {
    // A position's value follows from the formats of the two cells beside
    // it alone, without merge areas or where no text turns (a merge area
    // matters then only where it cuts the line, and those ends are breaks
    // of their own): where a column's cell has a neighbour in the row above
    // (below) of its own format, the value there is the same and no break
    // is needed. Empty cells keep theirs (text centred across them is
    // looked for cell by cell).
    const int32_t *by = sweep->byColumn;
    int32_t k = firstInColumn(st, by, line - 1);
    // Each cell with the one before it and the one after it along the list.
    struct Near {
      bool held;
      int32_t row, column;
      uint16_t xf;
      bool empty; // an empty cell of the line's own column
    };
    auto at = [&](int32_t j) {
      if (j < 0 || j >= st->count) return Near{false, 0, 0, 0, false};
      CompactTable_CellData scratch;
      const CompactTable_CellData *c = CompactTable_CellStore_read(st, by[j], &scratch);
      return Near{true, c->row, c->column, c->xfIndex, c->column == line && c->type == CompactTable_CellType_Empty};
    };
    auto alike = [](const Near &a, const Near &b, int32_t row) {
      return a.held && b.held && a.column == b.column && b.row == row && a.xf == b.xf && !a.empty && !b.empty;
    };
    Near before = at(k - 1), c = at(k);
    bool empty = false;
    for (; c.held && c.column <= line && err == 0; k++) {
      Near after = at(k + 1);
      empty = empty || c.empty;
      if (!alike(c, before, c.row - 1)) err = push(breaks, c.row, count);
      if (err == 0 && !alike(c, after, c.row + 1)) err = push(breaks, (int64_t)c.row + 1, count);
      before = c;
      c = after;
    }
    if (err == 0) *empties = empty;
  } else if (st != nullptr && sweep != nullptr && sweep->byColumn != nullptr) {
    for (int32_t k = firstInColumn(st, sweep->byColumn, line - 1); k < st->count && err == 0; k++) {
      const CompactTable_CellData copy = CompactTable_CellStore_copy(st, sweep->byColumn[k]), *c = &copy;
      if (c->column > line) break;
      err = push(breaks, c->row, count);
      if (err == 0) err = push(breaks, (int64_t)c->row + 1, count);
    }
  } else {
    for (int32_t k = 0; st != nullptr && k < st->count && err == 0; k++) {
      const CompactTable_CellData copy = CompactTable_CellStore_copy(st, k), *c = &copy;
      if (c->column != line && c->column != line - 1) continue;
      err = push(breaks, c->row, count);
      if (err == 0) err = push(breaks, (int64_t)c->row + 1, count);
    }
  }
  int swept = sweep != nullptr && sweep->runOrder != nullptr;
  int32_t runs = swept ? sweep->runActiveCount : t->defaults != nullptr ? t->defaults->count : 0;
  for (int32_t k = 0; k < runs && err == 0; k++) {
    const CompactTable_DefaultRun &r = t->defaults->runs[swept ? sweep->runActive[k] : k];
    int32_t lo = horizontal ? r.firstRow : r.firstColumn, hi = horizontal ? r.lastRow : r.lastColumn;
    if (hi < line - 1 || lo > line) continue;
    if (horizontal) {
      for (int64_t p = (int64_t)r.firstColumn - 1; p <= (int64_t)r.firstColumn + 1 && err == 0; p++)
        err = push(breaks, p, count);
      for (int64_t p = r.lastColumn; p <= (int64_t)r.lastColumn + 2 && err == 0; p++) err = push(breaks, p, count);
    } else {
      err = push(breaks, r.firstRow, count);
      if (err == 0) err = push(breaks, (int64_t)r.lastRow + 1, count);
    }
  }
  int32_t areas = sweep != nullptr ? sweep->activeCount : st != nullptr ? st->mergeCount : 0;
  for (int32_t k = 0; k < areas && err == 0; k++) {
    const CompactTable_MergeArea *a = &st->merges[sweep != nullptr ? sweep->active[k] : k];
    int32_t first = horizontal ? a->firstRow : a->firstColumn, last = horizontal ? a->lastRow : a->lastColumn;
    if (!(first < line && last >= line)) continue;
    err = push(breaks, horizontal ? a->firstColumn : a->firstRow, count);
    if (err == 0) err = push(breaks, (int64_t)(horizontal ? a->lastColumn : a->lastRow) + 1, count);
  }
  if (err != 0) return err;
  *nothing = breaks->offered == fixed;
  sortPositions(breaks->v, breaks->n);
  int32_t kept = 0;
  for (int32_t i = 0; i < breaks->n; i++)
    if (kept == 0 || breaks->v[kept - 1] != breaks->v[i]) breaks->v[kept++] = breaks->v[i];
  breaks->n = kept;
  return 0;
}

// The line's values run by run (runs[k] from starts[k] to the next start),
// with the merge areas and centring across cells applied; a vertical line
// whose column holds no empty cell (empties false) has none centred
// across it.
int lineRuns(CompactTable *t, int32_t line, int horizontal, const MergeSweep *sweep, int32_t count,
             const Points *breaks, CompactTable_LineSegment *runs, bool empties) {
  int32_t n = breaks->n;
  // The default runs beside the line by their start along it, and a window
  // of those that may hold positions p - 1 to p + 1 following p.
  const CompactTable_DefaultRuns *d = t->defaults;
  int swept = sweep != nullptr && sweep->runOrder != nullptr;
  int32_t candidates = swept ? sweep->runActiveCount : d != nullptr ? d->count : 0;
  auto *keys = (Key *)Pal_Mem_malloc((size_t)(candidates > 0 ? candidates : 1) * sizeof(Key));
  auto *window = (int32_t *)Pal_Mem_malloc((size_t)(candidates > 0 ? candidates : 1) * sizeof(int32_t));
  if (keys == nullptr || window == nullptr) {
    Pal_Mem_free(keys);
    Pal_Mem_free(window);
    return 1;
  }
  int32_t beside = 0;
  for (int32_t k = 0; k < candidates; k++) {
    int32_t index = swept ? sweep->runActive[k] : k;
    const CompactTable_DefaultRun &r = d->runs[index];
    int32_t lo = horizontal ? r.firstRow : r.firstColumn, hi = horizontal ? r.lastRow : r.lastColumn;
    if (hi < line - 1 || lo > line) continue;
    keys[beside++] = {horizontal ? r.firstColumn : r.firstRow, index};
  }
  Pal_qsort(keys, (size_t)beside, sizeof(Key), compareKeys);
  int32_t next = 0, held = 0, hint = 0;
  int64_t work = candidates;
  const bool slants = sweep != nullptr ? sweep->slants : CompactTable_Workbook_turnsText(t->workbook) != 0;
  for (int32_t k = 0; k < n; k++) {
    int64_t p = breaks->v[k];
    int32_t kept = 0;
    for (int32_t w = 0; w < held; w++) {
      const CompactTable_DefaultRun &r = d->runs[window[w]];
      if ((horizontal ? r.lastColumn : r.lastRow) >= p - 1) window[kept++] = window[w];
    }
    held = kept;
    for (; next < beside && keys[next].position <= p + 1; next++) {
      const CompactTable_DefaultRun &r = d->runs[keys[next].index];
      if ((horizontal ? r.lastColumn : r.lastRow) >= p - 1) window[held++] = keys[next].index;
    }
    RunSet set = {window, held, &hint, slants};
    segmentAt(t, &runs[k], line, breaks->v[k], horizontal, &set);
    work += 1 + held;
  }
  Pal_Mem_free(keys);
  Pal_Mem_free(window);
  if (t->borders != nullptr) t->borders->lineWork += work;
  const CompactTable_CellStore *st = t->store;
  // Lines through a merge area vanish: a count of the areas over each run.
  int32_t areas = sweep != nullptr ? sweep->activeCount : st != nullptr ? st->mergeCount : 0;
  if (areas > 0) {
    auto *over = (int32_t *)Pal_Mem_calloc((size_t)n + 1, sizeof(int32_t));
    if (over == nullptr) return 1;
    for (int32_t k = 0; k < areas; k++) {
      const CompactTable_MergeArea *a = &st->merges[sweep != nullptr ? sweep->active[k] : k];
      int32_t first = horizontal ? a->firstRow : a->firstColumn, last = horizontal ? a->lastRow : a->lastColumn;
      if (!(first < line && last >= line)) continue;
      int32_t from = horizontal ? a->firstColumn : a->firstRow, to = horizontal ? a->lastColumn : a->lastRow;
      if (from < 0) from = 0;
      if (to >= count) to = count - 1;
      if (from > to) continue;
      over[runAt(breaks->v, n, from)]++;
      over[runAt(breaks->v, n, to) + 1]--;
    }
    int32_t depth = 0;
    for (int32_t k = 0; k < n; k++) {
      depth += over[k];
      if (depth > 0) clearLine(&runs[k]);
    }
    Pal_Mem_free(over);
  }
  // Text centred across empty cells is not cut by the lines between them.
  if (!horizontal && st != nullptr && empties) {
    int32_t k = 0, end = st->count;
    if (sweep != nullptr && sweep->byColumn != nullptr) k = firstInColumn(st, sweep->byColumn, line);
    for (; k < end; k++) {
      int32_t index = sweep != nullptr && sweep->byColumn != nullptr ? sweep->byColumn[k] : k;
      const CompactTable_CellData copy = CompactTable_CellStore_copy(st, index), *c = &copy;
      if (sweep != nullptr && sweep->byColumn != nullptr && c->column != line) break;
      if (c->column != line || c->type != CompactTable_CellType_Empty || c->row < 0 || c->row >= count) continue;
      for (int32_t j = index - 1; j >= 0 && CompactTable_CellStore_row(st, j) == c->row; j--) {
        if (CompactTable_CellStore_copy(st, j).type == CompactTable_CellType_Empty) continue;
        int32_t last = CompactTable_lastCenterAtSelectionIndex(t, j);
        if (last >= 0 && CompactTable_CellStore_column(st, last) >= line) clearLine(&runs[runAt(breaks->v, n, c->row)]);
        break;
      }
    }
  }
  return 0;
}

// Segments from runs of equal values; a slanted position stands alone, as
// it joins no neighbour. The line shares them with lines of equal ones.
int createBorderFromRuns(CompactTable_BorderLists *lists, CompactTable_BorderLine *entry, const int32_t *starts,
                         const CompactTable_LineSegment *runs, int32_t n, int32_t count) {
  int64_t total = 0;
  for (int32_t k = 0; k < n; k++) {
    int32_t length = (k + 1 < n ? starts[k + 1] : count) - starts[k];
    if (runs[k].left != 0 || runs[k].right != 0)
      total += length;
    else if (k == 0 || !equalLineSegments(&runs[k - 1], &runs[k]))
      total++;
  }
  if (total > 0x7FFFFFF) return 1;
  int32_t segmentCount = (int32_t)total;
  CompactTable_BorderSegment one[2] = {};
  CompactTable_BorderSegment *segments = one;
  if (segmentCount > 2) {
    segments = (CompactTable_BorderSegment *)Pal_Mem_malloc((size_t)segmentCount * sizeof(CompactTable_BorderSegment));
    if (segments == nullptr) return 1;
  }
  int32_t s = -1;
  for (int32_t k = 0; k < n; k++) {
    const CompactTable_LineSegment &v = runs[k];
    int32_t last = (k + 1 < n ? starts[k + 1] : count) - 1;
    int slanted = v.left != 0 || v.right != 0;
    for (int32_t i = starts[k]; i <= last; i++) {
      if (s < 0 || slanted || (i == starts[k] && !equalLineSegments(&runs[k - 1], &v))) {
        CompactTable_BorderSegment *g = &segments[++s];
        memset(g, 0, sizeof *g);
        g->first = i;
        g->style = v.style;
        g->colourIndex = v.kind;
        memcpy(g->colour, v.colour, 4);
        g->slant[0] = v.left;
        g->slant[1] = v.right;
      }
      if (!slanted) i = last;
      segments[s].last = i;
    }
  }
  int err = CompactTable_BorderLists_setLine(lists, entry, segments, segmentCount);
  if (segments != one) Pal_Mem_free(segments);
  return err;
}

int rebuild(CompactTable *t, int32_t line, int horizontal, int mode, MergeSweep *sweep = nullptr);

int rebuild(CompactTable *t, int32_t line, int horizontal, int mode, MergeSweep *sweep) {
  if (t == nullptr || t->sizes == nullptr || t->borders == nullptr) return 16;
  int32_t lines = horizontal ? t->sizes->rowCount : t->sizes->columnCount;
  if (line < 0 || line > lines) return 8;
  // A horizontal line below the stored ones is made aside and stored only
  // when it comes out unlike the rest; a mark is stored.
  CompactTable_BorderLists *lists = t->borders;
  bool aside = horizontal && line >= lists->horizontalEnd && mode != CompactTable_Border_Mark;
  CompactTable_BorderLine scratch = {};
  CompactTable_BorderLine *entry = !horizontal ? &lists->vertical[line]
                                   : aside     ? &scratch
                                               : CompactTable_BorderLists_storeRow(lists, line);
  if (entry == nullptr) return 1;
  if (mode == CompactTable_Border_Mark) {
    entry->pending = 1;
    return 0;
  }
  if (mode == CompactTable_Border_RebuildIfMarked && !entry->pending) return 0;
  int32_t count = horizontal ? t->sizes->columnCount : t->sizes->rowCount;
  Points breaks = {};
  CompactTable_LineSegment *runs = nullptr;
  int err = 0;
  // A line with nothing beside it takes the segments such a line was
  // first made of.
  bool alike = horizontal && count > 0 && sweep != nullptr && sweep->plainLine.count > 0 &&
               nothingBeside(t, sweep, line);
  if (sweep != nullptr) sweep->lastAlike = alike;
  if (alike) {
    err = CompactTable_BorderLists_setLineAs(entry, &sweep->plainLine);
  } else if (horizontal && sweep != nullptr && sweep->sameAsPrevious && line > 0) {
    err = CompactTable_BorderLists_setLineAs(entry, CompactTable_BorderLists_row(lists, line - 1));
  } else if (count > 0) {
    int nothing = 0;
    bool empties = true;
    err = lineBreaks(t, line, horizontal, sweep, count, &breaks, &nothing, &empties);
    if (err == 0) {
      runs = (CompactTable_LineSegment *)Pal_Mem_malloc((size_t)breaks.n * sizeof(CompactTable_LineSegment));
      if (runs == nullptr) err = 1;
    }
    // A line with nothing beside it is the same as any other such line.
    int plain = err == 0 && nothing && sweep != nullptr && breaks.n <= 2;
    if (plain && sweep->plainCount == breaks.n) {
      memcpy(runs, sweep->plain, (size_t)breaks.n * sizeof(CompactTable_LineSegment));
    } else {
      if (err == 0) err = lineRuns(t, line, horizontal, sweep, count, &breaks, runs, empties);
      if (err == 0 && plain) {
        memcpy(sweep->plain, runs, (size_t)breaks.n * sizeof(CompactTable_LineSegment));
        sweep->plainCount = breaks.n;
      }
    }
    if (err == 0) err = createBorderFromRuns(lists, entry, breaks.v, runs, breaks.n, count);
    if (err == 0 && plain && horizontal && entry->count > 0)
      err = CompactTable_BorderLists_setLineAs(&sweep->plainLine, entry);
  } else if (err == 0) {
    err = createBorderFromRuns(lists, entry, breaks.v, runs, 0, count);
  }
  Pal_Mem_free(runs);
  Pal_Mem_free(breaks.v);
  if (aside) {
    if (err == 0 && !CompactTable_BorderLine_equal(&scratch, &lists->horizontalRest)) {
      CompactTable_BorderLine *held = CompactTable_BorderLists_storeRow(lists, line);
      if (held == nullptr) {
        err = 1;
      } else {
        CompactTable_BorderLine_clear(held);
        *held = scratch;
        CompactTable_BorderLists_shareRow(lists, line);
        return 0;
      }
    }
    CompactTable_BorderLine_clear(&scratch);
    return err;
  }
  entry->pending = err != 0;
  // A rebuilt row line joins the run of alike lines beside it.
  if (horizontal) CompactTable_BorderLists_shareRow(lists, line);
  return err;
}

} // namespace

namespace {

void segmentAt(const CompactTable *t, CompactTable_LineSegment *l, int32_t line, int32_t i, int horizontal,
               const RunSet *runs) {
  {
    bool cellA = false, cellB = false;
    int32_t ar = horizontal ? line : i, ac = horizontal ? i : line;
    int32_t br = horizontal ? line - 1 : i, bc = horizontal ? i : line - 1;
    const CompactTable_XF *a = xfOf(t, ar, ac, &cellA, runs);
    const CompactTable_XF *b = xfOf(t, br, bc, &cellB, runs);
    int bSide = horizontal ? CompactTable_Border_Bottom : CompactTable_Border_Right;
    int aSide = horizontal ? CompactTable_Border_Top : CompactTable_Border_Left;
    const CompactTable_XF *chosen = b;
    bool chosenCell = cellB;
    int side = bSide;
    int32_t cr = br, cc = bc;
    if (unset(b->borderStyle[bSide])) {
      chosen = a;
      chosenCell = cellA;
      side = aSide;
      cr = ar;
      cc = ac;
    }
    l->style = (int32_t)chosen->borderStyle[side];
    l->kind = chosen->borderIndex[side];
    memcpy(l->colour, chosen->borderColour[side], 4);
    l->left = l->right = 0;
    CompactTable_CellAddress at = {cr, cc};
    if (runs != nullptr && !runs->slants) {
      // no text turned: no slant anywhere
    } else if (chosenCell && CompactTable_isMergedCell(t, &at)) {
      // no slant inside a merge area
    } else if (!horizontal) {
      l->left = l->right = (int16_t)CompactTable_XF_getRotationAngle(chosen);
    } else {
      int L = rotationAt(t, line, i - 1, runs), S = rotationAt(t, line, i, runs), R = rotationAt(t, line, i + 1, runs);
      int left = 0, right = 0;
      if (L > 0 && S < 0) {
        left = right = S;
      } else if (L > 0 && S > 0 && R == 0) {
        left = right = S;
      } else if (L == 0 && S > 0 && R != 0) {
        left = S;
        right = R;
      } else if (L == 0 && S == 0 && R > 0) {
        right = R;
      } else if (S == 0 && R == 0 && L != 0) {
        left = L;
      } else if (L < 0 && S > 0 && R == 0) {
        left = L;
      }
      l->left = (int16_t)left;
      l->right = (int16_t)right;
    }
    if (a->fls != 0 || b->fls != 0) {
      if (l->style == CompactTable_Line_Grid) l->style = CompactTable_Line_None;
    } else if (l->style == CompactTable_Line_None) {
      l->style = CompactTable_Line_Grid;
      l->kind = CompactTable_GridColour;
    }
  }
}

} // namespace

void calculateLineSegmentAt(const CompactTable *t, CompactTable_LineSegment *l, int32_t line, int32_t i,
                            int horizontal) {
  segmentAt(t, l, line, i, horizontal, nullptr);
}

void calculateLineSegmentPerCell(const CompactTable *t, CompactTable_LineSegment *lines, int32_t line,
                                 int horizontal) {
  int32_t count = horizontal ? t->sizes->columnCount : t->sizes->rowCount;
  for (int32_t i = 0; i < count; i++) calculateLineSegmentAt(t, &lines[i], line, i, horizontal);
}

int equalLineSegments(const CompactTable_LineSegment *a, const CompactTable_LineSegment *b) {
  if (a->style != b->style || a->kind != b->kind) return 0;
  if (a->left != 0 || a->right != 0 || b->left != 0 || b->right != 0) return 0;
  return a->kind != CompactTable_OwnColour || memcmp(a->colour, b->colour, 4) == 0;
}

int32_t calculateNumberOfUniqueLineSegments(const CompactTable_LineSegment *lines, int32_t count) {
  int32_t runs = 0;
  for (int32_t i = 0; i < count; i++)
    if (i == 0 || !equalLineSegments(&lines[i - 1], &lines[i])) runs++;
  return runs;
}

int createBorderFromLineSegments(CompactTable_BorderLine *entry, const CompactTable_LineSegment *lines, int32_t count) {
  int32_t runs = calculateNumberOfUniqueLineSegments(lines, count);
  if (CompactTable_BorderLine_own(entry, runs) != 0) return 1;
  CompactTable_BorderSegment *segments = entry->segments;
  if (runs != entry->count) {
    segments = (CompactTable_BorderSegment *)Pal_Mem_realloc(entry->segments,
                                                               (size_t)(runs > 0 ? runs : 1) * sizeof(CompactTable_BorderSegment));
    if (segments == nullptr) return 1;
    entry->segments = segments;
    entry->capacity = runs > 0 ? runs : 1;
  }
  int32_t n = -1;
  for (int32_t i = 0; i < count; i++) {
    if (i == 0 || !equalLineSegments(&lines[i - 1], &lines[i])) {
      CompactTable_BorderSegment *s = &segments[++n];
      memset(s, 0, sizeof *s);
      s->first = i;
      s->style = lines[i].style;
      s->colourIndex = lines[i].kind;
      memcpy(s->colour, lines[i].colour, 4);
      s->slant[0] = lines[i].left;
      s->slant[1] = lines[i].right;
    }
    segments[n].last = i;
  }
  entry->count = runs;
  return 0;
}

int createVerticalBorder(CompactTable *sheet, int32_t column, int mode) { return rebuild(sheet, column, 0, mode); }
int createHorizontalBorder(CompactTable *sheet, int32_t row, int mode) { return rebuild(sheet, row, 1, mode); }

namespace {

// Whether rows holding the store's cells [a, aEnd) and [b, bEnd) hold them
// in the same columns with the same formats.
bool equalRows(const CompactTable_CellStore *st, int32_t a, int32_t aEnd, int32_t b, int32_t bEnd) {
  if (aEnd - a != bEnd - b) return false;
  if (a == aEnd) return true;
  int32_t heldA = 0, heldB = 0;
  const CompactTable_CellData *ra = CompactTable_CellStore_records(st, a, &heldA);
  const CompactTable_CellData *rb = CompactTable_CellStore_records(st, b, &heldB);
  if (ra != nullptr && rb != nullptr && aEnd <= heldA && bEnd <= heldB) {
    // Both rows held as records: compared in place.
    for (int32_t i = 0; i < aEnd - a; i++)
      if (ra[i].column != rb[i].column || ra[i].xfIndex != rb[i].xfIndex) return false;
    return true;
  }
  for (; a < aEnd; a++, b++)
    if (CompactTable_CellStore_column(st, a) != CompactTable_CellStore_column(st, b) || CompactTable_CellStore_copy(st, a).xfIndex != CompactTable_CellStore_copy(st, b).xfIndex) return false;
  return true;
}

// The first of the store's cells from index at on in a row from row on.
int32_t rowStart(const CompactTable_CellStore *st, int32_t at, int32_t row) {
  while (st != nullptr && at < st->count) {
    int32_t end = 0;
    const CompactTable_CellData *r = CompactTable_CellStore_records(st, at, &end);
    if (r == nullptr) {
      if (CompactTable_CellStore_row(st, at) >= row) break;
      at++;
      continue;
    }
    // A block of records walked in place.
    int32_t i = 0;
    while (at + i < end && r[i].row < row) i++;
    at += i;
    if (at < end) break;
  }
  return at;
}

// Frees what a sweep holds; null arrays are allowed.
void freeSweep(MergeSweep *s) {
  Pal_Mem_free(s->order);
  Pal_Mem_free(s->active);
  Pal_Mem_free(s->byColumn);
  Pal_Mem_free(s->runOrder);
  Pal_Mem_free(s->runActive);
  CompactTable_BorderLine_clear(&s->plainLine);
}

// Every line of one list in order, the merge areas swept along.
int recalculate(Kelda_Context *ctx, CompactTable *sheet, int horizontal, int mode) {
  if (sheet == nullptr || sheet->sizes == nullptr || sheet->borders == nullptr) return 16;
  int32_t lines = horizontal ? sheet->sizes->rowCount : sheet->sizes->columnCount;
  const CompactTable_CellStore *st = sheet->store;
  int32_t merges = st != nullptr && mode != CompactTable_Border_Mark ? st->mergeCount : 0;
  MergeSweep sweep = {};
  sweep.slants = CompactTable_Workbook_turnsText(sheet->workbook) != 0;
  MergeSweep *use = mode != CompactTable_Border_Mark ? &sweep : nullptr;
  if (merges > 0) {
    sweep.order = (int32_t *)Pal_Mem_malloc((size_t)merges * sizeof(int32_t));
    sweep.active = (int32_t *)Pal_Mem_malloc((size_t)merges * sizeof(int32_t));
    if (sweep.order == nullptr || sweep.active == nullptr) {
      freeSweep(&sweep);
      return 1;
    }
    // By first line: pairs of (first line, index) sorted, then the indexes.
    auto *pairs = (int64_t *)Pal_Mem_malloc((size_t)merges * sizeof(int64_t));
    if (pairs == nullptr) {
      freeSweep(&sweep);
      return 1;
    }
    for (int32_t m = 0; m < merges; m++) {
      int32_t first = horizontal ? st->merges[m].firstRow : st->merges[m].firstColumn;
      pairs[m] = (int64_t)first * 65536 + m; // at most 65,535 areas
    }
    Pal_qsort(pairs, (size_t)merges, sizeof(int64_t), [](const void *a, const void *b) {
      int64_t x = *(const int64_t *)a, y = *(const int64_t *)b;
      return x < y ? -1 : x > y ? 1 : 0;
    });
    for (int32_t m = 0; m < merges; m++) sweep.order[m] = (int32_t)(pairs[m] - (pairs[m] >> 16) * 65536);
    Pal_Mem_free(pairs);
    use = &sweep;
  }
  if (!horizontal && st != nullptr && st->count > 0 && mode != CompactTable_Border_Mark) {
    // The cells by column (rows in order within one), for the cells beside
    // each vertical line. A sheet's cells lie in its columns: counted into
    // place over them, without a first pass for their span.
    int32_t (*column)(const void *, int32_t) = [](const void *c, int32_t k) {
      return CompactTable_CellStore_column((const CompactTable_CellStore *)c, k);
    };
    bool counted = lines > 0 && lines <= 4 * (int64_t)st->count + 1024, outside = false;
    if (counted) sweep.byColumn = orderCounted(st->count, column, st, 0, lines - 1, &outside);
    if (!counted || outside) sweep.byColumn = orderBy(st->count, column, st);
    if (sweep.byColumn == nullptr) {
      freeSweep(&sweep);
      return 1;
    }
    use = &sweep;
  }
  const CompactTable_DefaultRuns *d = sheet->defaults;
  int32_t runs = d != nullptr && mode != CompactTable_Border_Mark ? d->count : 0;
  if (runs > 0) {
    int32_t (*first)(const void *, int32_t) =
        horizontal ? +[](const void *r, int32_t k) { return ((const CompactTable_DefaultRun *)r)[k].firstRow; }
                   : +[](const void *r, int32_t k) { return ((const CompactTable_DefaultRun *)r)[k].firstColumn; };
    sweep.runOrder = orderBy(runs, first, d->runs);
    sweep.runActive = (int32_t *)Pal_Mem_malloc((size_t)runs * sizeof(int32_t));
    if (sweep.runOrder == nullptr || sweep.runActive == nullptr) {
      freeSweep(&sweep);
      return 1;
    }
    use = &sweep;
  }
  int err = 0;
  if (horizontal && mode != CompactTable_Border_Mark) {
    sweep.cellsSwept = 1;
    use = &sweep;
  }
  // Horizontal lines rebuilt at once: where three rows in a row hold equal
  // cells, with the same default runs over all three and no merge area
  // beside them, the line between the last two is the one before it. The
  // rows are compared as the lines are walked, each cell a few times.
  bool repeat = horizontal && mode == CompactTable_Border_RebuildNow;
  int32_t *touching = nullptr, touchingCount = 0, touchNext = 0;
  if (repeat && merges > 0) {
    touching = (int32_t *)Pal_Mem_malloc((size_t)merges * sizeof(int32_t));
    if (touching == nullptr) repeat = false;
  }
  // Store indexes where rows line - 2, line - 1, line and line + 1 start.
  int32_t starts[4] = {0, 0, 0, 0};
  bool earlierEqual = false; // rows line - 2 and line - 1 were equal
  int32_t earlierRuns = -1;  // the default runs beside the line before
  // Every line rebuilt in order: the old runs aside, the new ones built
  // at the end of the list, and the old ones back should a line fail.
  CompactTable_RunsAside aside = {};
  bool setAside = horizontal && mode == CompactTable_Border_RebuildNow &&
                  CompactTable_BorderLists_setRunsAside(sheet->borders, lines + 1, &aside) == 0;
  for (int32_t line = 0; line <= lines && err == 0; line++) {
    if (repeat) {
      starts[0] = starts[1], starts[1] = starts[2], starts[2] = starts[3];
      starts[3] = rowStart(st, line == 0 ? 0 : starts[2], line + 1);
      if (line == 0) {
        starts[2] = 0;
        starts[3] = rowStart(st, 0, 1);
      }
    }
    // Lines like the plain one or the one before take little each: a yield
    // every 16 of them.
    bool cheap = sweep.lastAlike || sweep.sameAsPrevious;
    if (ctx != nullptr && (!cheap || (line & 15) == 0)) Pal_Thread_allowYield(ctx);
    if (sweep.cellsSwept)
      while (st != nullptr && sweep.cellNext < st->count && CompactTable_CellStore_row(st, sweep.cellNext) < line - 1) sweep.cellNext++;
    if (sweep.runOrder != nullptr) {
      // Runs reaching this line or the one before stay; runs from here on enter.
      int32_t kept = 0;
      for (int32_t k = 0; k < sweep.runActiveCount; k++) {
        const CompactTable_DefaultRun &r = d->runs[sweep.runActive[k]];
        if ((horizontal ? r.lastRow : r.lastColumn) >= line - 1) sweep.runActive[kept++] = sweep.runActive[k];
      }
      sweep.runActiveCount = kept;
      while (sweep.runNext < runs) {
        const CompactTable_DefaultRun &r = d->runs[sweep.runOrder[sweep.runNext]];
        if ((horizontal ? r.firstRow : r.firstColumn) > line) break;
        if ((horizontal ? r.lastRow : r.lastColumn) >= line - 1)
          sweep.runActive[sweep.runActiveCount++] = sweep.runOrder[sweep.runNext];
        sweep.runNext++;
      }
    }
    if (use != nullptr) {
      // Leave: areas whose last line is behind; enter: areas cut from here.
      int32_t kept = 0;
      for (int32_t k = 0; k < sweep.activeCount; k++) {
        const CompactTable_MergeArea &a = st->merges[sweep.active[k]];
        if ((horizontal ? a.lastRow : a.lastColumn) >= line) sweep.active[kept++] = sweep.active[k];
      }
      sweep.activeCount = kept;
      while (sweep.next < merges) {
        const CompactTable_MergeArea &a = st->merges[sweep.order[sweep.next]];
        if ((horizontal ? a.firstRow : a.firstColumn) >= line) break;
        if ((horizontal ? a.lastRow : a.lastColumn) >= line) sweep.active[sweep.activeCount++] = sweep.order[sweep.next];
        sweep.next++;
      }
    }
    if (repeat) {
      // Merge areas over rows line - 2 to line.
      while (touchNext < merges && st->merges[sweep.order[touchNext]].firstRow <= line)
        touching[touchingCount++] = sweep.order[touchNext++];
      int32_t kept = 0;
      for (int32_t k = 0; k < touchingCount; k++)
        if (st->merges[touching[k]].lastRow >= line - 2) touching[kept++] = touching[k];
      touchingCount = kept;
      bool equal = line >= 1 && equalRows(st, starts[1], starts[2], starts[2], starts[3]);
      bool covered = true; // every default run beside the line covers rows line - 2 to line
      for (int32_t k = 0; k < sweep.runActiveCount && covered; k++) {
        const CompactTable_DefaultRun &r = d->runs[sweep.runActive[k]];
        covered = r.firstRow <= line - 2 && r.lastRow >= line;
      }
      sweep.sameAsPrevious = line >= 2 && equal && earlierEqual && covered && touchingCount == 0 &&
                             earlierRuns == sweep.runActiveCount;
      earlierEqual = equal;
      earlierRuns = sweep.runActiveCount;
    }
    err = rebuild(sheet, line, horizontal, mode, use);
  }
  if (setAside) CompactTable_BorderLists_endRunsAside(sheet->borders, &aside, err == 0);
  Pal_Mem_free(touching);
  freeSweep(&sweep);
  return err;
}

} // namespace

int recalculateVerticalBorders(Kelda_Context *ctx, CompactTable *sheet, int mode) {
  return recalculate(ctx, sheet, 0, mode);
}

int recalculateHorizontalBorders(Kelda_Context *ctx, CompactTable *sheet, int mode) {
  return recalculate(ctx, sheet, 1, mode);
}

int CompactTable_recalculate(CompactTable *table) {
  if (table == nullptr) return 16;
  int err = recalculateVerticalBorders(nullptr, table, CompactTable_Border_RebuildIfMarked);
  if (err == 0) err = recalculateHorizontalBorders(nullptr, table, CompactTable_Border_RebuildIfMarked);
  return err;
}
