// A parsed worksheet becomes its sheet table: sized to its used range, its
// geometry computed, borders, blanks and grid lines laid onto the line
// model by rank, every cell's text turned into its display text and typed
// value, and the cells, merges, values and formulas handed to the table.
// Completing the sheet later adds the grid and the sheet's objects.
#include <stdlib.h>
#include <string.h>

#include "libraries/edr/edr.h"
#include "libraries/excel/border_lists.h"
#include "libraries/excel/cell_fills.h"
#include "libraries/excel/cell_format.h"
#include "libraries/excel/compact_table.h"
#include "libraries/excel/excel_slot.h"
#include "libraries/excel/formula_list.h"
#include "libraries/excel/numfmt/number_format.h"
#include "libraries/excel/workbook.h"
#include "libraries/formula/ssheet_bytecode.h"
#include "libraries/formula/ssheet_compiler.h"
#include "libraries/formula/ssheet_recalc.h"
#include "libraries/formula/ssheet_style.h"
#include "libraries/formula/ssheet_utils.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/spreadsheetml/ssml_internal.h"
#include "libraries/strings/containers/arraylist.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"

namespace {

const int32_t LineBlank = CompactTable_Line_None, LineNone = CompactTable_Line_Grid;
const int32_t CellMargin = 3494;
const uint16_t NoText[1] = {0};

const CompactTable_XF NoXf = [] {
  CompactTable_XF xf = {};
  for (int s = 0; s < 6; s++) xf.borderStyle[s] = CompactTable_Line_Grid;
  return xf;
}();

struct Build {
  Ssml_Context *c;
  Kelda_Context *ctx;
  CompactTable *table;
  CompactTable_Workbook *wb;
  CompactTable_BorderLists *lines;
  int32_t rows, columns;
  int grid;
  int anyRotation;
  uint32_t visits;
  // Cells by column (indexes into the cell array, rows ascending), or null
  // until a styled block walks columns.
  int32_t *byColumn, *columnStart;
  // The merge areas cutting the row of the cell pass.
  int32_t *mergeOrder, *active;
  int32_t mergeNext, activeCount, sweepRow;
  // Typed values without a string of their own, many to a block.
  CompactTable_CellFormatPool values;
  // The next formula cell read without a value (sorted) for the cell pass.
  int32_t unvaluedNext;
  // The cells came in order, each address once (no sort was needed).
  bool readInOrder;
  // Which numbers the cell pass leaves without a text until shown.
  CompactTable_NumberTexts numbers;
};

// A stable merge sort of n records by less.
template <typename T, typename Less>
int stableSort(T *a, int64_t n, Less less) {
  if (n < 2) return 0;
  // Records read in order (the common case) need no working copy.
  int64_t ordered = 1;
  while (ordered < n && !less(a[ordered], a[ordered - 1])) ordered++;
  if (ordered == n) return 0;
  T *tmp = (T *)Pal_Mem_malloc((size_t)n * sizeof(T));
  if (tmp == nullptr) return Error_OutOfMemory;
  T *from = a, *to = tmp;
  for (int64_t width = 1; width < n; width *= 2) {
    for (int64_t lo = 0; lo < n; lo += 2 * width) {
      int64_t mid = lo + width < n ? lo + width : n, hi = lo + 2 * width < n ? lo + 2 * width : n;
      int64_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) to[k++] = less(from[j], from[i]) ? from[j++] : from[i++];
      while (i < mid) to[k++] = from[i++];
      while (j < hi) to[k++] = from[j++];
    }
    T *t = from;
    from = to, to = t;
  }
  if (from != a) memcpy(a, from, (size_t)n * sizeof(T));
  Pal_Mem_free(tmp);
  return 0;
}

int testShutdown(Build *b, uint32_t every) {
  if (++b->visits % every != 0) return 0;
  return Pal_Thread_testShutdown(b->ctx);
}

const CompactTable_XF *xfOf(const CompactTable_Workbook *wb, uint32_t index) {
  return index < wb->xfCount ? &wb->xfs[index] : &NoXf;
}

bool hasBorder(const CompactTable_XF *xf) {
  for (int s = 0; s < 4; s++)
    if (xf->borderStyle[s] != (uint32_t)LineNone) return true;
  return false;
}

CompactTable_BorderSegment sideSegment(const CompactTable_XF *xf, int side, int32_t first, int32_t last) {
  CompactTable_BorderSegment s = {};
  s.first = first;
  s.last = last;
  s.style = (int32_t)xf->borderStyle[side];
  s.colourIndex = xf->borderIndex[side];
  memcpy(s.colour, xf->borderColour[side], 4);
  return s;
}

const uint8_t *paletteColour(const CompactTable_Workbook *wb, int slot) {
  return wb != nullptr ? wb->palette[slot] : SSheet_Palette_getDefaultColour(slot);
}

CompactTable_BorderSegment gridSegment(const CompactTable_Workbook *wb, int32_t first, int32_t last, int slot) {
  CompactTable_BorderSegment s = {};
  s.first = first;
  s.last = last;
  s.style = LineNone;
  s.colourIndex = CompactTable_OwnColour;
  memcpy(s.colour, paletteColour(wb, slot), 3);
  s.colour[3] = 255;
  return s;
}

// A null line is one that could not be stored for want of memory.
int place(CompactTable_BorderLine *line, const CompactTable_BorderSegment &s, int force) {
  if (line == nullptr) return Error_OutOfMemory;
  return CompactTable_BorderLine_place(line, &s, force);
}

/* ---- cell borders ---- */

// The borders of an XF over a block of rows and columns, with a slant pair.
int blockBorders(Build *b, int32_t r0, int32_t r1, int32_t c0, int32_t c1, const CompactTable_XF *xf, int16_t left,
                 int16_t right) {
  bool pair = left != 0 || right != 0;
  CompactTable_BorderLists *lines = b->lines;
  int err = 0;
  // A side the XF leaves without a line and no slant asks for is skipped
  // whole: a styled block walks one side at a time over sheet-wide ranges.
  bool across = pair || xf->borderStyle[CompactTable_Border_Top] != (uint32_t)LineNone ||
                xf->borderStyle[CompactTable_Border_Bottom] != (uint32_t)LineNone;
  bool down = pair || xf->borderStyle[CompactTable_Border_Left] != (uint32_t)LineNone ||
              xf->borderStyle[CompactTable_Border_Right] != (uint32_t)LineNone;
  for (int32_t r = r0; r <= r1 && err == 0 && across; r++) {
    CompactTable_BorderSegment top = sideSegment(xf, CompactTable_Border_Top, c0, c1);
    if (top.style != LineNone || pair) {
      top.slant[0] = left;
      top.slant[1] = right;
      err = place(CompactTable_BorderLists_storeRow(lines, r), top, 0);
    }
    if (err == 0 && pair) {
      CompactTable_BorderLine *line = CompactTable_BorderLists_storeRow(lines, r);
      if (c0 > 0 && left > 0) {
        int32_t i = CompactTable_BorderLine_find(line, c0 - 1, nullptr);
        if (i >= 0) {
          if (line->segments[i].last == c0 - 1 && line->segments[i].slant[1] == 0 &&
              (err = CompactTable_BorderLine_own(line, 0)) == 0)
            line->segments[i].slant[1] = left;
        } else if (b->grid) {
          CompactTable_BorderSegment g = gridSegment(b->wb, c0 - 1, c0 - 1, 15);
          g.slant[1] = left;
          err = place(line, g, 0);
        }
      }
      if (err == 0 && right < 0 && c1 + 1 < b->columns) {
        int32_t i = CompactTable_BorderLine_find(line, c1 + 1, nullptr);
        if (i >= 0) {
          if (line->segments[i].first == c1 + 1 && line->segments[i].slant[0] == 0 &&
              (err = CompactTable_BorderLine_own(line, 0)) == 0)
            line->segments[i].slant[0] = right;
        } else if (b->grid) {
          CompactTable_BorderSegment g = gridSegment(b->wb, c1 + 1, c1 + 1, 15);
          g.slant[0] = right;
          err = place(line, g, 0);
        }
      }
    }
    CompactTable_BorderSegment bottom = sideSegment(xf, CompactTable_Border_Bottom, c0, c1);
    if (err == 0 && bottom.style != LineNone) err = place(CompactTable_BorderLists_storeRow(lines, r + 1), bottom, 0);
  }
  for (int32_t col = c0; col <= c1 && err == 0 && down; col++) {
    CompactTable_BorderSegment l = sideSegment(xf, CompactTable_Border_Left, r0, r1);
    if (l.style != LineNone || left != 0) {
      l.slant[0] = left;
      err = place(&lines->vertical[col], l, 0);
    }
    CompactTable_BorderSegment r = sideSegment(xf, CompactTable_Border_Right, r0, r1);
    if (err == 0 && (r.style != LineNone || right != 0)) {
      r.slant[0] = right;
      err = place(&lines->vertical[col + 1], r, 0);
    }
  }
  return err;
}

/* ---- the cell pass's borders ---- */

// The same look: style and colour (the cell pass lays no slants).
bool alikeSides(const CompactTable_BorderSegment &a, const CompactTable_BorderSegment &b) {
  return a.style == b.style && a.colourIndex == b.colourIndex && memcmp(a.colour, b.colour, 4) == 0;
}

// Runs of segments along one horizontal line, in the order met.
struct SideRuns {
  CompactTable_BorderSegment *runs;
  int32_t count, capacity;
};

// The cells' sides of a sheet without turned text, laid a run at a time
// rather than a cell at a time: along a row, its cells' tops and bottoms
// gather as runs of equal segments for its two horizontal lines, each line
// laid onto a working copy once complete and stored only where it changes
// (as one run with the alike lines before it); down a vertical line, the
// run of equal segments the rows give it waits until it breaks. Two sides
// met at one position (a cell's right, its neighbour's left) settle by rank
// first, as laying them one after the other would.
struct CellSides {
  CompactTable_BorderSegment *down; // each vertical line's waiting run (empty: first > last)
  int32_t row;                      // the row whose sides gather, -1 before the first
  SideRuns above, below;            // line row (the row above's bottoms, then row's tops), line row + 1
  CompactTable_BorderLine work;
};

int sideAcross(SideRuns *list, const CompactTable_BorderSegment &s) {
  if (list->count > 0) {
    CompactTable_BorderSegment &last = list->runs[list->count - 1];
    if (last.last + 1 == s.first && alikeSides(last, s)) {
      last.last = s.last;
      return 0;
    }
  }
  if (list->count == list->capacity) {
    int32_t capacity = list->capacity < 16 ? 16 : list->capacity * 2;
    auto *grown = (CompactTable_BorderSegment *)Pal_Mem_realloc(list->runs, (size_t)capacity * sizeof(CompactTable_BorderSegment));
    if (grown == nullptr) return Error_OutOfMemory;
    list->runs = grown;
    list->capacity = capacity;
  }
  list->runs[list->count++] = s;
  return 0;
}

// Lays the count segments, in order, onto each of the horizontal lines
// first to last, a stretch of alike lines at a time: each stretch's result
// worked out once in work (the caller's, kept for the next call) and
// stored where it changes, shared with the lines of the same segments.
int layAcross(Build *b, CompactTable_BorderLine *work, int32_t first, int32_t last,
              const CompactTable_BorderSegment *segments, int32_t count) {
  CompactTable_BorderLists *lists = b->lines;
  int err = 0;
  for (int32_t at = first; at <= last && count > 0 && err == 0;) {
    int32_t k = CompactTable_BorderLists_runOf(lists, at);
    int32_t end = k < 0 ? last : (k + 1 < lists->horizontalRuns ? lists->horizontalFirst[k + 1] : lists->horizontalEnd) - 1;
    if (end > last) end = last;
    const CompactTable_BorderLine *held = CompactTable_BorderLists_row(lists, at);
    if (work->capacity < (uint32_t)held->count) {
      auto *grown = (CompactTable_BorderSegment *)Pal_Mem_realloc(work->segments,
                                                                  (size_t)held->count * sizeof(CompactTable_BorderSegment));
      if (grown == nullptr) return Error_OutOfMemory;
      work->segments = grown;
      work->capacity = (uint32_t)held->count;
    }
    if (held->count > 0) memcpy(work->segments, held->segments, (size_t)held->count * sizeof *work->segments);
    work->count = held->count;
    for (int32_t i = 0; i < count && err == 0; i++) err = CompactTable_BorderLine_place(work, &segments[i], 0);
    if (err == 0 && !CompactTable_BorderLine_equal(work, held)) {
      CompactTable_BorderLine made = {};
      if (CompactTable_BorderLists_setLine(lists, &made, work->segments, work->count) != 0) return Error_OutOfMemory;
      if (CompactTable_BorderLists_setRows(lists, at, end + 1, &made) != 0) err = Error_OutOfMemory;
      CompactTable_BorderLine_clear(&made);
    }
    at = end + 1;
  }
  return err;
}

// Lays the runs onto horizontal line line, in order, and empties them.
int finishAcross(Build *b, CellSides *w, int32_t line, SideRuns *list) {
  int err = layAcross(b, &w->work, line, line, list->runs, list->count);
  list->count = 0;
  return err;
}

// Moves the gathering on to row next (-1: the pass's end): the lines of
// the row before are complete but for the next row's tops on line next.
int nextRow(Build *b, CellSides *w, int32_t next) {
  int err = 0;
  if (w->row >= 0) {
    err = finishAcross(b, w, w->row, &w->above);
    if (err == 0 && next == w->row + 1) {
      SideRuns t = w->above;
      w->above = w->below;
      w->below = t;
    } else if (err == 0) {
      err = finishAcross(b, w, w->row + 1, &w->below);
    }
  }
  w->row = next;
  return err;
}

int flushDown(Build *b, CellSides *w, int32_t x) {
  CompactTable_BorderSegment &run = w->down[x];
  if (run.first > run.last) return 0;
  int err = CompactTable_BorderLine_place(&b->lines->vertical[x], &run, 0);
  run.first = 1, run.last = 0;
  return err;
}

// Lays the waiting runs of vertical lines first to last.
int flushDowns(Build *b, CellSides *w, int32_t first, int32_t last) {
  int err = 0;
  for (int32_t x = first; w->down != nullptr && x <= last && err == 0; x++) err = flushDown(b, w, x);
  return err;
}

// A cell's side s (one row) for vertical line x.
int sideDown(Build *b, CellSides *w, int32_t x, const CompactTable_BorderSegment &s) {
  CompactTable_BorderSegment &run = w->down[x];
  if (run.first <= run.last && run.last == s.first) {
    // A side there already: the stronger one holds the row.
    if (alikeSides(run, s) || CompactTable_lineStyleRank(s.style) <= CompactTable_lineStyleRank(run.style)) return 0;
    if (run.first < s.first) {
      CompactTable_BorderSegment before = run;
      before.last = s.first - 1;
      int err = CompactTable_BorderLine_place(&b->lines->vertical[x], &before, 0);
      if (err != 0) return err;
    }
    run = s;
    return 0;
  }
  if (run.first <= run.last && run.last + 1 == s.first && alikeSides(run, s)) {
    run.last = s.last;
    return 0;
  }
  int err = flushDown(b, w, x);
  run = s;
  return err;
}

int cellSides(Build *b, CellSides *w, int32_t row, int32_t column, const CompactTable_XF *xf) {
  if (w->down == nullptr) {
    w->down = (CompactTable_BorderSegment *)Pal_Mem_malloc(((size_t)b->columns + 1) * sizeof *w->down);
    if (w->down == nullptr) return Error_OutOfMemory;
    for (int32_t x = 0; x <= b->columns; x++) w->down[x].first = 1, w->down[x].last = 0;
  }
  int err = row != w->row ? nextRow(b, w, row) : 0;
  CompactTable_BorderSegment top = sideSegment(xf, CompactTable_Border_Top, column, column);
  if (err == 0 && top.style != LineNone) err = sideAcross(&w->above, top);
  CompactTable_BorderSegment bottom = sideSegment(xf, CompactTable_Border_Bottom, column, column);
  if (err == 0 && bottom.style != LineNone) err = sideAcross(&w->below, bottom);
  CompactTable_BorderSegment left = sideSegment(xf, CompactTable_Border_Left, row, row);
  if (err == 0 && left.style != LineNone) err = sideDown(b, w, column, left);
  CompactTable_BorderSegment right = sideSegment(xf, CompactTable_Border_Right, row, row);
  if (err == 0 && right.style != LineNone) err = sideDown(b, w, column + 1, right);
  return err;
}

// Lays everything still waiting and lets the working memory go.
int finishSides(Build *b, CellSides *w, int err) {
  if (err == 0) err = nextRow(b, w, -1);
  if (err == 0) err = flushDowns(b, w, 0, b->columns);
  Pal_Mem_free(w->down);
  Pal_Mem_free(w->above.runs);
  Pal_Mem_free(w->below.runs);
  Pal_Mem_free(w->work.segments);
  return err;
}

} // namespace

int Ssml_Worksheet_setInnerBordersNone(CompactTable_BorderLists *lines, int32_t firstRow, int32_t lastRow,
                                       int32_t firstColumn, int32_t lastColumn) {
  if (lines == nullptr) return Error_MissingArgument;
  int err = 0;
  CompactTable_BorderSegment blank = {};
  blank.style = LineBlank;
  for (int32_t col = firstColumn + 1; col <= lastColumn && err == 0; col++) {
    blank.first = firstRow, blank.last = lastRow;
    err = CompactTable_BorderLine_place(&lines->vertical[col], &blank, 0);
  }
  for (int32_t row = firstRow + 1; row <= lastRow && err == 0; row++) {
    blank.first = firstColumn, blank.last = lastColumn;
    err = CompactTable_BorderLine_place(CompactTable_BorderLists_storeRow(lines, row), &blank, 0);
    if (err == 0) CompactTable_BorderLists_shareRow(lines, row);
  }
  return err;
}

int Ssml_Worksheet_putLine(CompactTable_BorderLine *list, int32_t position, int32_t style, const uint8_t colour[4],
                           int keep, int32_t keptStyle) {
  if (list == nullptr) return Error_MissingArgument;
  if (keep) {
    int32_t i = CompactTable_BorderLine_find(list, position, nullptr);
    if (i >= 0) {
      const CompactTable_BorderSegment &held = list->segments[i];
      const uint8_t *grey = SSheet_Palette_getDefaultColour(15);
      bool defaultGrey = held.colourIndex == CompactTable_GridColour ||
                         (held.colourIndex == CompactTable_OwnColour && grey != nullptr && memcmp(held.colour, grey, 3) == 0);
      bool replaceable = held.style == LineNone || (held.style == keptStyle && (keptStyle != LineBlank || defaultGrey));
      if (!replaceable) return 0;
    }
  }
  CompactTable_BorderSegment s = {};
  s.first = s.last = position;
  s.style = style;
  s.colourIndex = CompactTable_OwnColour;
  if (colour != nullptr) memcpy(s.colour, colour, 4);
  return CompactTable_BorderLine_place(list, &s, 1);
}

namespace {

int forcedBlanks(Build *b, int32_t r0, int32_t r1, int32_t c0, int32_t c1) {
  int err = 0;
  CompactTable_BorderSegment blank = {};
  blank.style = LineBlank;
  for (int32_t col = c0 + 1; col <= c1 && err == 0; col++) {
    blank.first = r0, blank.last = r1;
    err = place(&b->lines->vertical[col], blank, 1);
  }
  for (int32_t row = r0 + 1; row <= r1 && err == 0; row++) {
    blank.first = c0, blank.last = c1;
    err = place(CompactTable_BorderLists_storeRow(b->lines, row), blank, 1);
    if (err == 0) CompactTable_BorderLists_shareRow(b->lines, row);
  }
  return err;
}

/* ---- styled rows and columns ---- */

// The first index of the row's cells.
int32_t rowStart(const Ssml_Worksheet *ws, int32_t row) {
  int32_t low = 0, high = ws->cells.count;
  while (low < high) {
    int32_t mid = low + (high - low) / 2;
    if (CompactTable_CellStore_row(&ws->cells, mid) < row) low = mid + 1;
    else high = mid;
  }
  return low;
}

// Cells by column, for the walks down one column's gaps (built on first use).
int indexColumns(Build *b) {
  const Ssml_Worksheet *ws = &b->c->ws;
  b->columnStart = (int32_t *)Pal_Mem_calloc((size_t)b->columns + 1, sizeof(int32_t));
  int32_t n = ws->cells.count;
  b->byColumn = (int32_t *)Pal_Mem_malloc((size_t)(n > 0 ? n : 1) * sizeof(int32_t));
  if (b->columnStart == nullptr || b->byColumn == nullptr) return Error_OutOfMemory;
  for (int32_t i = 0; i < n; i++) b->columnStart[CompactTable_CellStore_column(&ws->cells, i) + 1]++;
  for (int32_t col = 0; col < b->columns; col++) b->columnStart[col + 1] += b->columnStart[col];
  int32_t *fill = (int32_t *)Pal_Mem_malloc((size_t)b->columns * sizeof(int32_t));
  if (fill == nullptr) return Error_OutOfMemory;
  memcpy(fill, b->columnStart, (size_t)b->columns * sizeof(int32_t));
  for (int32_t i = 0; i < n; i++) b->byColumn[fill[CompactTable_CellStore_column(&ws->cells, i)]++] = i;
  Pal_Mem_free(fill);
  return 0;
}

// Rebuilds the vertical lines first to last by make(line, x), each shared
// once made. Lines of one kind (kind(x), asked once for each line in
// order, >= 0: make does the same to each) that held the same segments
// before take the result of the last line of that kind made, shared,
// without make: a pass over every column of a wide sheet costs the lines
// that differ, not a rebuild of each.
template <typename Kind, typename Make>
int rebuildColumnLines(Build *b, int32_t first, int32_t last, Kind kind, Make make) {
  CompactTable_BorderLists *lists = b->lines;
  const CompactTable_BorderSegment *before = nullptr;
  int32_t beforeCount = -1; // -1: the line made held a block of its own
  int64_t madeKind = -1;
  const CompactTable_BorderLine *made = nullptr;
  int err = 0;
  for (int32_t x = first; x <= last && err == 0; x++) {
    CompactTable_BorderLine *line = &lists->vertical[x];
    int64_t k = kind(x);
    if (made != nullptr && k >= 0 && k == madeKind && line->count == beforeCount &&
        (beforeCount == 0 || (line->shared && line->segments == before))) {
      if ((x & 4095) == 0) Pal_Thread_allowYield(b->ctx);
      err = CompactTable_BorderLists_setLineAs(line, made);
      continue;
    }
    if ((err = testShutdown(b, 255)) != 0) break;
    bool comparable = line->count == 0 || line->shared;
    before = comparable ? line->segments : nullptr;
    beforeCount = comparable ? line->count : -1;
    err = make(line, x);
    if (err == 0) CompactTable_BorderLists_share(lists, line);
    made = line;
    madeKind = k;
  }
  return err;
}

// A styled block whose left and right sides go on the vertical lines: its
// rows and columns, its XF, and whether custom-format rows break its
// columns' runs.
struct DownBlock {
  int32_t r0, r1, c0, c1;
  const CompactTable_XF *xf;
  bool skipCustomRows;
};

// Calls fn(from, to) for each stretch of rows r0..r1 of the column that
// holds no cell (nor, with skipCustomRows, a custom-format row), in order;
// the first error stops.
template <typename Fn> int columnGaps(Build *b, int32_t col, int32_t r0, int32_t r1, bool skipCustomRows, Fn fn) {
  const Ssml_Worksheet *ws = &b->c->ws;
  const Ssml_Sheet *sheet = b->c->sheet;
  int32_t k = b->columnStart[col], end = b->columnStart[col + 1];
  int32_t ri = 0;
  int32_t from = r0;
  int err = 0;
  while (from <= r1 && err == 0) {
    // The next break at or after from: a cell of the column or a custom row.
    while (k < end && CompactTable_CellStore_row(&ws->cells, b->byColumn[k]) < from) k++;
    int32_t next = k < end ? CompactTable_CellStore_row(&ws->cells, b->byColumn[k]) : INT32_MAX;
    int32_t after = next; // the last row of the break
    if (skipCustomRows && sheet != nullptr) {
      while (ri < sheet->rowCount && Ssml_RowInfo_last(&sheet->rows[ri]) < from) ri++;
      for (int32_t j = ri; j < sheet->rowCount && sheet->rows[j].row < next; j++)
        if (sheet->rows[j].customFormat && Ssml_RowInfo_last(&sheet->rows[j]) >= from) {
          next = sheet->rows[j].row > from ? sheet->rows[j].row : from;
          after = Ssml_RowInfo_last(&sheet->rows[j]);
          break;
        }
    }
    int32_t to = next - 1 < r1 ? next - 1 : r1;
    if (to >= from) err = fn(from, to);
    if (next == INT32_MAX || after >= r1) break;
    from = after + 1;
  }
  return err;
}

// The left and right sides of the blocks over the gaps of their columns,
// line by line: on each vertical line, block by block in order, the right
// side of the column before it, then the left side of the column after it.
// A line inside every block between two columns without cells gets what
// the lines like it get, made once for each run of lines alike before.
int blockSides(Build *b, const DownBlock *blocks, int32_t count) {
  if (count <= 0) return 0;
  // The column index (four bytes a cell) only when a column walk needs it.
  int err = b->columnStart == nullptr ? indexColumns(b) : 0;
  if (err != 0) return err;
  int32_t first = blocks[0].c0, last = blocks[0].c1 + 1;
  for (int32_t i = 1; i < count; i++) {
    if (blocks[i].c0 < first) first = blocks[i].c0;
    if (blocks[i].c1 + 1 > last) last = blocks[i].c1 + 1;
  }
  auto empty = [&](int32_t col) { return b->columnStart[col + 1] == b->columnStart[col]; };
  auto kind = [&](int32_t x) -> int64_t {
    if (x == 0 || x >= b->columns || !empty(x - 1) || !empty(x)) return -1;
    for (int32_t i = 0; i < count; i++)
      if (blocks[i].c0 >= x || blocks[i].c1 < x) return -1;
    return 0;
  };
  auto side = [&](CompactTable_BorderLine *line, const DownBlock &d, int32_t col, int which) {
    if (col < d.c0 || col > d.c1 || d.xf->borderStyle[which] == (uint32_t)LineNone) return 0;
    return columnGaps(b, col, d.r0, d.r1, d.skipCustomRows,
                      [&](int32_t from, int32_t to) { return place(line, sideSegment(d.xf, which, from, to), 0); });
  };
  return rebuildColumnLines(b, first, last, kind, [&](CompactTable_BorderLine *line, int32_t x) {
    int answer = 0;
    for (int32_t i = 0; i < count && answer == 0; i++) {
      answer = side(line, blocks[i], x - 1, CompactTable_Border_Right);
      if (answer == 0) answer = side(line, blocks[i], x, CompactTable_Border_Left);
    }
    return answer;
  });
}

// A block of rows r0..r1 and columns c0..c1 with the XF's borders where no
// cell exists (and, for columns, no custom-format row lies): horizontal
// sides row by row over the gaps of each row, vertical sides column by
// column over the gaps of each column.
// With sidesLater the vertical sides are left to the caller (blockSides).
int styledBlock(Build *b, int32_t r0, int32_t r1, int32_t c0, int32_t c1, const CompactTable_XF *xf, bool skipCustomRows,
                bool sidesLater = false) {
  const Ssml_Worksheet *ws = &b->c->ws;
  const Ssml_Sheet *sheet = b->c->sheet;
  bool horizontal = xf->borderStyle[CompactTable_Border_Top] != (uint32_t)LineNone ||
                    xf->borderStyle[CompactTable_Border_Bottom] != (uint32_t)LineNone;
  bool vertical = xf->borderStyle[CompactTable_Border_Left] != (uint32_t)LineNone ||
                  xf->borderStyle[CompactTable_Border_Right] != (uint32_t)LineNone;
  int err = 0;
  CompactTable_XF sides = *xf;
  if (horizontal) {
    // Horizontal sides only: the vertical ones follow per column. Each
    // line, once done, joins the run of alike lines before it: rows alike
    // down the block hold a run, not a line each.
    sides.borderStyle[CompactTable_Border_Left] = sides.borderStyle[CompactTable_Border_Right] = LineNone;
    // A stretch of rows without cells (nor custom rows, when they are
    // skipped) takes the same sides on each row: its lines are laid a
    // stretch of alike lines at a time, not a row at a time.
    CompactTable_BorderSegment top = sideSegment(xf, CompactTable_Border_Top, c0, c1);
    CompactTable_BorderSegment bottom = sideSegment(xf, CompactTable_Border_Bottom, c0, c1);
    CompactTable_BorderSegment between[2];
    int32_t betweenCount = 0;
    if (bottom.style != LineNone) between[betweenCount++] = bottom;
    if (top.style != LineNone) between[betweenCount++] = top;
    CompactTable_BorderLine work = {};
    int32_t custom = 0; // the next of the sheet's row records that may be a custom row at or after r
    for (int32_t r = r0; r <= r1 && err == 0;) {
      if ((err = testShutdown(b, 255)) != 0) break;
      int32_t customFirst = INT32_MAX, customLast = -1;
      if (skipCustomRows && sheet != nullptr) {
        while (custom < sheet->rowCount &&
               (Ssml_RowInfo_last(&sheet->rows[custom]) < r || !sheet->rows[custom].customFormat))
          custom++;
        if (custom < sheet->rowCount)
          customFirst = sheet->rows[custom].row > r ? sheet->rows[custom].row : r,
          customLast = Ssml_RowInfo_last(&sheet->rows[custom]);
      }
      if (customFirst == r) {
        r = customLast + 1;
        continue;
      }
      int32_t i = rowStart(ws, r);
      int32_t cellRow = i < ws->cells.count ? CompactTable_CellStore_row(&ws->cells, i) : INT32_MAX;
      if (cellRow > r) {
        int32_t end = r1;
        if (cellRow - 1 < end) end = cellRow - 1;
        if (customFirst - 1 < end) end = customFirst - 1;
        // Line r takes the first row's top, the lines inside the stretch
        // the bottom of the row above and then their own row's top, and the
        // line below it the last row's bottom.
        if (top.style != LineNone) err = layAcross(b, &work, r, r, &top, 1);
        if (err == 0 && end > r) err = layAcross(b, &work, r + 1, end, between, betweenCount);
        if (err == 0 && bottom.style != LineNone) err = layAcross(b, &work, end + 1, end + 1, &bottom, 1);
        r = end + 1;
        continue;
      }
      int32_t from = c0;
      for (; i < ws->cells.count && CompactTable_CellStore_row(&ws->cells, i) == r && err == 0; i++) {
        int32_t col = CompactTable_CellStore_column(&ws->cells, i);
        if (col < from) continue;
        if (col > c1) break;
        if (col > from) err = blockBorders(b, r, r, from, col - 1, &sides, 0, 0);
        from = col + 1;
      }
      if (err == 0 && from <= c1) err = blockBorders(b, r, r, from, c1, &sides, 0, 0);
      // The walk is done with the line above the row: lines alike (those
      // of a span styled alike) share one block and one run.
      if (err == 0) CompactTable_BorderLists_shareRow(b->lines, r);
      r++;
    }
    Pal_Mem_free(work.segments);
    if (err == 0) CompactTable_BorderLists_shareRow(b->lines, r1 + 1);
  }
  if (vertical && err == 0 && !sidesLater) {
    DownBlock block = {r0, r1, c0, c1, xf, skipCustomRows};
    err = blockSides(b, &block, 1);
  }
  return err;
}

int attachColumns(Build *b, bool *rowsDone);

int styledRows(Build *b) {
  const Ssml_Sheet *sheet = b->c->sheet;
  int err = 0;
  for (int32_t i = 0; sheet != nullptr && i < sheet->rowCount && err == 0;) {
    const Ssml_RowInfo &info = sheet->rows[i];
    uint32_t style = (uint32_t)info.style < b->wb->xfCount ? (uint32_t)info.style : 0;
    // Following records alike take one run and one row object.
    int32_t j = i;
    while (j + 1 < sheet->rowCount && sheet->rows[j + 1].row == Ssml_RowInfo_last(&sheet->rows[j]) + 1 &&
           Ssml_RowInfo_alike(&sheet->rows[j + 1], &info))
      j++;
    int32_t last = Ssml_RowInfo_last(&sheet->rows[j]);
    CompactTable_DefaultRun run = {info.row, 0, last, 0x3FFF, (uint16_t)style};
    if (info.customFormat) err = CompactTable_addDefaultCellInfo(b->table, &run);
    Ssml_RowData data = {(int32_t)style, info.outlineLevel, info.collapsed, info.hidden, info.phonetic, info.height};
    if (err == 0)
      err = CompactTable_attachObject(b->table, Ssml_AttachedObj_Row_destructor, info.row, 0, last, 0x3FFF, &data,
                                      sizeof data);
    i = j + 1;
  }
  // The styled rows' vertical sides go on each column's line in one pass
  // over the lines, all the rows' sides on a line at once.
  DownBlock *sides = nullptr;
  int32_t sideCount = 0, sideCapacity = 0;
  for (int32_t i = 0; sheet != nullptr && i < sheet->rowCount && err == 0; i++) {
    const Ssml_RowInfo &info = sheet->rows[i];
    if (!info.customFormat || info.row >= b->rows) continue;
    uint32_t style = (uint32_t)info.style < b->wb->xfCount ? (uint32_t)info.style : 0;
    const CompactTable_XF *xf = xfOf(b->wb, style);
    // Consecutive custom rows of one style make one block.
    int32_t last = Ssml_RowInfo_last(&info) < b->rows ? Ssml_RowInfo_last(&info) : b->rows - 1;
    while (i + 1 < sheet->rowCount && sheet->rows[i + 1].customFormat && sheet->rows[i + 1].row == last + 1 &&
           (uint32_t)sheet->rows[i + 1].style == (uint32_t)info.style && last + 1 < b->rows) {
      last = Ssml_RowInfo_last(&sheet->rows[++i]);
      if (last >= b->rows) last = b->rows - 1;
    }
    if (!hasBorder(xf)) continue;
    err = styledBlock(b, info.row, last, 0, b->columns - 1, xf, false, true);
    if (err != 0 || (xf->borderStyle[CompactTable_Border_Left] == (uint32_t)LineNone &&
                     xf->borderStyle[CompactTable_Border_Right] == (uint32_t)LineNone))
      continue;
    if (sideCount == sideCapacity) {
      int32_t capacity = sideCapacity < 16 ? 16 : sideCapacity * 2;
      auto *grown = (DownBlock *)Pal_Mem_realloc(sides, (size_t)capacity * sizeof(DownBlock));
      if (grown == nullptr) {
        err = Error_OutOfMemory;
        break;
      }
      sides = grown;
      sideCapacity = capacity;
    }
    sides[sideCount++] = {info.row, last, 0, b->columns - 1, xf, false};
  }
  if (err == 0) err = blockSides(b, sides, sideCount);
  Pal_Mem_free(sides);
  return err;
}

int attachColumns(Build *b, bool *rowsDone) {
  const Ssml_Sheet *sheet = b->c->sheet;
  int err = 0;
  for (int32_t i = 0; sheet != nullptr && i < sheet->columnCount && err == 0; i++) {
    const Ssml_ColumnInfo &info = sheet->columns[i];
    CompactTable_DefaultRun run = {0, info.firstColumn, 0xFFFFF, info.lastColumn, info.style};
    Ssml_ColumnData data = {info.style, info.outlineLevel, info.collapsed, info.hidden, info.phonetic, info.width};
    bool inSheet = info.firstColumn < b->columns;
    if (inSheet && info.style >= b->wb->xfCount) return Ssml_Err_BadColumnStyle;
    if (info.style < b->wb->xfCount) err = CompactTable_addDefaultCellInfo(b->table, &run);
    if (err == 0)
      err = CompactTable_attachObject(b->table, Ssml_AttachedObj_Column_destructor, 0, info.firstColumn, 0xFFFFF,
                                      info.lastColumn, &data, sizeof data);
    if (err != 0 || !inSheet) continue;
    const CompactTable_XF *xf = xfOf(b->wb, info.style);
    int32_t last = info.lastColumn < b->columns ? info.lastColumn : b->columns - 1;
    if (hasBorder(xf)) err = styledBlock(b, 0, b->rows - 1, info.firstColumn, last, xf, true);
    if (err == 0 && !*rowsDone) {
      *rowsDone = true;
      err = styledRows(b);
    }
  }
  return err;
}

/* ---- derived display rules ---- */

uint32_t hashKey(const uint32_t key[3]) {
  uint32_t h = key[0] * 2654435761u;
  h ^= key[1] * 40503u + (h >> 15);
  h ^= key[2] * 2246822519u + (h >> 13);
  return h;
}

Ssml_DerivedRule *findDerived(Ssml_Context *c, const uint32_t key[3]) {
  if (c->derivedCapacity == 0) return nullptr;
  for (uint32_t h = hashKey(key) & (uint32_t)(c->derivedCapacity - 1);; h = (h + 1) & (uint32_t)(c->derivedCapacity - 1)) {
    Ssml_DerivedRule *d = &c->derived[h];
    if (d->key[0] == 0) return d;
    if (memcmp(d->key, key, sizeof d->key) == 0) return d;
  }
}

int growDerived(Ssml_Context *c) {
  if ((int64_t)(c->derivedCount + 1) * 2 <= c->derivedCapacity) return 0;
  int32_t capacity = c->derivedCapacity == 0 ? 64 : c->derivedCapacity * 2;
  auto *slots = (Ssml_DerivedRule *)Pal_Mem_calloc((size_t)capacity, sizeof(Ssml_DerivedRule));
  if (slots == nullptr) return Error_OutOfMemory;
  Ssml_DerivedRule *old = c->derived;
  int32_t oldCapacity = c->derivedCapacity;
  c->derived = slots;
  c->derivedCapacity = capacity;
  for (int32_t i = 0; i < oldCapacity; i++)
    if (old[i].key[0] != 0) *findDerived(c, old[i].key) = old[i];
  Pal_Mem_free(old);
  return 0;
}

} // namespace

int Ssml_Worksheet_deriveRule(Ssml_Context *c, CompactTable_CellData *cell, int kind, uint32_t value) {
  if (c == nullptr || cell == nullptr || c->workbook == nullptr) return Error_MissingArgument;
  CompactTable_Workbook *wb = c->workbook;
  CompactTable_CellRules *rules = wb->cellRules;
  if (rules == nullptr) return 0;
  uint32_t key[3] = {kind == 1 ? (uint32_t)cell->xfIndex + 1 : (uint32_t)cell->ruleIndex + 1, (uint32_t)kind, value};
  if (memcmp(key, c->lastDerivedKey, sizeof key) == 0) {
    cell->ruleIndex = c->lastDerivedIndex;
    return 0;
  }
  int err = growDerived(c);
  if (err != 0) return err;
  Ssml_DerivedRule *slot = findDerived(c, key);
  if (slot->key[0] != 0) {
    cell->ruleIndex = slot->index;
    memcpy(c->lastDerivedKey, key, sizeof key);
    c->lastDerivedIndex = slot->index;
    return 0;
  }
  if (rules->count >= 0xFFFF) return 0; // the list is full: the cell keeps its rule
  Edr_StyleRule *rule = nullptr;
  if (kind == 1) {
    CompactTable_XF xf = *xfOf(wb, cell->xfIndex);
    xf.grbit2 = (uint16_t)((xf.grbit2 & ~7u) | (value & 7u));
    err = Edr_StyleRule_create(&rule);
    if (err == 0) err = SSheet_Style_createStyleRule(&xf, &wb->palette[0][0], rule);
  } else {
    const Edr_StyleRule *base = cell->ruleIndex < rules->count ? rules->rules[cell->ruleIndex] : nullptr;
    err = base != nullptr ? Edr_StyleRule_copy(&rule, base) : Edr_StyleRule_create(&rule);
    if (err == 0) {
      Edr_Style_Property p = {};
      uint8_t rgba[4] = {(uint8_t)value, (uint8_t)(value >> 8), (uint8_t)(value >> 16), (uint8_t)(value >> 24)};
      Edr_Style_setPropertyColor(&p, Edr_StyleP_KeldaAltColor, rgba);
      err = Edr_StyleRule_addProperty(rule, &p);
      Edr_Style_destroyProperty(&p);
    }
  }
  Edr *doc = c->ooxml != nullptr ? c->ooxml->document : nullptr;
  if (err == 0 && doc != nullptr) err = Edr_writeLockDocument(doc);
  if (err == 0) {
    auto *grown = (Edr_StyleRule **)Pal_Mem_realloc(rules->rules, ((size_t)rules->count + 1) * sizeof(Edr_StyleRule *));
    if (grown == nullptr) {
      err = Error_OutOfMemory;
    } else {
      rules->rules = grown;
      rules->rules[rules->count] = rule;
      rule = nullptr;
      slot->index = rules->count++;
      memcpy(slot->key, key, sizeof key);
      c->derivedCount++;
      cell->ruleIndex = slot->index;
      memcpy(c->lastDerivedKey, key, sizeof key);
      c->lastDerivedIndex = slot->index;
    }
    if (doc != nullptr) Edr_writeUnlockDocument(doc);
  }
  Edr_StyleRule_destroy(rule);
  return err;
}

namespace {

/* ---- cell values ---- */

int startMergeSweep(Build *b) {
  const Ssml_Worksheet *ws = &b->c->ws;
  b->sweepRow = -1;
  if (ws->mergeCount == 0) return 0;
  b->mergeOrder = (int32_t *)Pal_Mem_malloc((size_t)ws->mergeCount * sizeof(int32_t));
  b->active = (int32_t *)Pal_Mem_malloc((size_t)ws->mergeCount * sizeof(int32_t));
  if (b->mergeOrder == nullptr || b->active == nullptr) return Error_OutOfMemory;
  for (int32_t i = 0; i < ws->mergeCount; i++) b->mergeOrder[i] = i;
  const CompactTable_MergeArea *m = ws->merges;
  return stableSort(b->mergeOrder, ws->mergeCount,
                    [m](int32_t x, int32_t y) { return m[x].firstRow < m[y].firstRow; });
}

// The merge area holding the cell; rows are asked in ascending order.
bool isMerged(Build *b, int32_t row, int32_t column, int32_t *mergeIndex) {
  const Ssml_Worksheet *ws = &b->c->ws;
  if (b->mergeOrder == nullptr) return false;
  if (row != b->sweepRow) {
    int32_t kept = 0;
    for (int32_t k = 0; k < b->activeCount; k++)
      if (ws->merges[b->active[k]].lastRow >= row) b->active[kept++] = b->active[k];
    b->activeCount = kept;
    while (b->mergeNext < ws->mergeCount && ws->merges[b->mergeOrder[b->mergeNext]].firstRow <= row) {
      int32_t m = b->mergeOrder[b->mergeNext++];
      if (ws->merges[m].lastRow >= row) b->active[b->activeCount++] = m;
    }
    b->sweepRow = row;
  }
  for (int32_t k = 0; k < b->activeCount; k++) {
    const CompactTable_MergeArea &m = ws->merges[b->active[k]];
    if (column >= m.firstColumn && column <= m.lastColumn) {
      if (mergeIndex != nullptr) *mergeIndex = b->active[k];
      return true;
    }
  }
  return false;
}

// The whole text of a cell and its runs, in a new string.
uint16_t *wholeText(const CompactTable_CellData *cell) {
  size_t n = 0;
  for (const CompactTable_CellData *r = cell; r != nullptr; r = CompactTable_CellData_nextRun(r))
    if (r->text != nullptr) n += (size_t)ustrlen(r->text);
  uint16_t *out = (uint16_t *)Pal_Mem_malloc((n + 1) * sizeof(uint16_t));
  if (out == nullptr) return nullptr;
  size_t at = 0;
  for (const CompactTable_CellData *r = cell; r != nullptr; r = CompactTable_CellData_nextRun(r)) {
    if (r->text == nullptr) continue;
    size_t k = (size_t)ustrlen(r->text);
    memcpy(out + at, r->text, k * sizeof(uint16_t));
    at += k;
  }
  out[at] = 0;
  return out;
}

} // namespace

double Ssml_cellNumber(const CompactTable_CellData *cell) {
  double v = 0;
  memcpy(&v, &cell->text, sizeof v);
  return v;
}

void Ssml_setCellNumber(CompactTable_CellData *cell, double value) {
  static_assert(sizeof cell->text >= sizeof value, "a cell's text pointer holds a number");
  memcpy(&cell->text, &value, sizeof value);
}

void Ssml_readNumberText(const char *text, int32_t *valueType, int32_t *integer, double *number) {
  const char *digits = text[0] == '-' ? text + 1 : text;
  // Most values are whole numbers of a few digits: read at once.
  int32_t whole = 0;
  const char *p = digits;
  for (; *p >= '0' && *p <= '9' && p - digits < 9; p++) whole = whole * 10 + (*p - '0');
  if (*p == 0 && p != digits) {
    *integer = digits == text ? whole : -whole;
    return;
  }
  // So are short decimals ("7.5", "0.01"): their digits as a whole number
  // over a power of ten, both exact in a double, so that the quotient is
  // the value strtod rounds the text to.
  if (*p == '.' && p != digits) {
    static const double Tens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    uint64_t m = (uint64_t)whole;
    int places = 0, count = (int)(p - digits);
    const char *q = p + 1;
    for (; *q >= '0' && *q <= '9' && count < 15; q++, count++, places++) m = m * 10 + (uint64_t)(*q - '0');
    if (*q == 0 && places > 0) {
      double v = (double)m / Tens[places];
      *valueType = CompactTable_Value_Double;
      *number = digits == text ? v : -v;
      return;
    }
  }
  size_t n = strlen(digits);
  bool floating = n > 10 || strchr(text, '.') != nullptr;
  for (const char *p = text; *p != 0 && !floating; p++)
    if ((*p == 'E' || *p == 'e') && (p[1] == '+' || p[1] == '-' || (p[1] >= '0' && p[1] <= '9'))) floating = true;
  if (!floating && n == 10) {
    double v = strtod(text, nullptr);
    if (v > 2147483647.0 + 2.220446049250313e-16 || v < -2147483648.0 - 2.220446049250313e-16) floating = true;
  }
  if (floating) {
    *valueType = CompactTable_Value_Double;
    *number = strtod(text, nullptr);
  } else {
    long long v = strtoll(text, nullptr, 10);
    *integer = v > 0x7FFFFFFF ? 0x7FFFFFFF : v < -0x7FFFFFFF - 1 ? (int32_t)(-0x7FFFFFFF - 1) : (int32_t)v;
  }
}

namespace {

// The colour rule of a number shown through a format whose section for the
// value names a colour.
int colourRule(Ssml_Context *c, CompactTable_CellData *cell, const uint16_t *code, const void *value, int32_t kind) {
  CompactTable_getFormattingStringSection(&code, CompactTable_getFmtSectionFromCellValue(value, kind));
  Edr_Style_Color colour = {0, 0, 0, 255};
  if (!CompactTable_getFormatColor(code, &colour)) return 0;
  uint32_t packed = (uint32_t)colour.r | (uint32_t)colour.g << 8 | (uint32_t)colour.b << 16 | (uint32_t)colour.a << 24;
  return Ssml_Worksheet_deriveRule(c, cell, 2, packed);
}

// The error literal an error cell read keeps as its number (its place among
// the literals).
const char *errorOfSlot(double slot) {
  int e = slot >= 0 && slot < 7 ? (int)slot : 0;
  return SSheet_boolerrs[e].text;
}

int convertCell(Build *b, CompactTable_CellData *cell, int32_t valueType) {
  Ssml_Context *c = b->c;
  CompactTable_Workbook *wb = b->wb;
  const CompactTable_XF *xf = xfOf(wb, cell->xfIndex);
  int32_t shared = cell->type == CompactTable_CellType_SharedString ? cell->sharedString : -1;
  int err = 0;
  if (shared >= 0 && shared < wb->sharedStringCount && wb->sharedStrings[shared].runCount > 0 &&
      wb->sharedStrings[shared].runs != nullptr) {
    const CompactTable_SharedString *ss = &wb->sharedStrings[shared];
    err = ss->text == nullptr ? 0 : Ssml_splitRuns(cell, ss->text, ss->runs, ss->runCount);
    if (err != 0) return err;
  }
  // The automatic alignment of a general cell format.
  if ((xf->grbit2 & 7) == 0) {
    uint32_t align = xf->ifmt == 49 ? 1
                     : valueType == 2 || valueType == 3 ? 3
                     : valueType == 1 || valueType == 4 ? 2
                                                         : 0;
    if (align != 0 && (err = Ssml_Worksheet_deriveRule(c, cell, 1, align)) != 0) return err;
  }
  bool isNumber = cell->type == CompactTable_CellType_Number;
  if ((cell->text == nullptr && !isNumber) || valueType == 8 || valueType == 0) {
    if (cell->type == CompactTable_CellType_SharedString && shared >= 0) CompactTable_SharedString_addRef(wb, shared);
    return 0;
  }
  // The value as read, before its display text replaces it.
  CompactTable_SharedString string = {};
  uint16_t *whole = nullptr;
  if (valueType == CompactTable_Value_String) {
    if (shared >= 0 && shared < wb->sharedStringCount) {
      string = wb->sharedStrings[shared];
    } else {
      whole = wholeText(cell);
      if (whole == nullptr) return Error_OutOfMemory;
      string.text = whole;
    }
  }
  int32_t integer = 0;
  double number = 0;
  const char *errorText = nullptr;
  char *utf8 = nullptr;
  if (isNumber) {
    double v = Ssml_cellNumber(cell);
    cell->text = nullptr;
    if (valueType == CompactTable_Value_Int || valueType == CompactTable_Value_Bool) integer = (int32_t)v;
    else if (valueType == CompactTable_Value_Error) errorText = errorOfSlot(v);
    else number = v;
  } else if (valueType != CompactTable_Value_String && valueType != CompactTable_Value_Error) {
    size_t size = 0, units = 0;
    Ustring_calculateUtf8AndUnicodeSizes(cell->text, &size, &units);
    utf8 = (char *)Pal_Mem_malloc(size > 0 ? size : 1);
    if (utf8 == nullptr) return Error_OutOfMemory;
    Ustring_copyUnicodeToUtf8(utf8, cell->text);
  }
  switch (valueType) {
  case CompactTable_Value_Bool:
    if (!isNumber) integer = atoi(utf8) != 0;
    break;
  case CompactTable_Value_Int:
    if (isNumber) break;
    if (cell->type == CompactTable_CellType_Unicode) Ssml_readNumberText(utf8, &valueType, &integer, &number);
    else valueType = 8;
    break;
  case CompactTable_Value_Double:
    if (!isNumber) number = strtod(utf8, nullptr);
    break;
  case CompactTable_Value_Error: {
    if (isNumber) break;
    const SSheet_BoolErr *e = SSheet_Error_getBoolErrFromString(cell->text);
    errorText = e != nullptr ? e->text : nullptr;
    break;
  }
  default: break;
  }
  Pal_Mem_free(utf8);
  if (valueType == 8 || (valueType == CompactTable_Value_Error && errorText == nullptr)) {
    Pal_Mem_free(whole);
    if (shared >= 0 && cell->type == CompactTable_CellType_SharedString) CompactTable_SharedString_addRef(wb, shared);
    return 0;
  }
  bool chained = CompactTable_CellData_nextRun(cell) != nullptr;
  int32_t merge = -1;
  bool merged = !chained && valueType != CompactTable_Value_String && isMerged(b, cell->row, cell->column, &merge);
  // A number shown through a format of one section and no colour or
  // condition keeps no text: its text is made when it is shown, from the
  // same value, format and column width. So does a number of another
  // format once the first of its format and class showed a text that was
  // not empty, with the colour that text named.
  // A truth value or error read here gets its text now, as it always has.
  const void *value = valueType == CompactTable_Value_Double ? (const void *)&number : (const void *)&integer;
  int numberClass = -1;
  if (isNumber && !merged && !chained &&
      (valueType == CompactTable_Value_Int || valueType == CompactTable_Value_Double)) {
    int coloured = 0;
    if (!CompactTable_NumberTexts_later(&b->numbers, cell->xfIndex, valueType, value, (int32_t)c->sheetFlags, &coloured,
                                        &numberClass))
      cell->type = CompactTable_CellType_Unicode;
    else if (coloured && (err = colourRule(c, cell, CompactTable_Workbook_getFormatStringByIndex(wb, xf->ifmt), value,
                                           valueType)) != 0)
      return err;
  } else if (isNumber && (merged || valueType == CompactTable_Value_Bool || valueType == CompactTable_Value_Error ||
                          !CompactTable_NumberTexts_isPlain(&b->numbers, cell->xfIndex))) {
    cell->type = CompactTable_CellType_Unicode;
  }
  DataFormatResult result = {};
  if (!chained && valueType != CompactTable_Value_String && cell->type != CompactTable_CellType_Number) {
    int32_t width = 0;
    if (merged) {
      const CompactTable_MergeArea &m = c->ws.merges[merge];
      for (int32_t k = m.firstColumn; k <= m.lastColumn && k < b->columns; k++) width += b->table->sizes->columnChars[k];
    } else {
      width = b->table->sizes->columnChars[cell->column];
    }
    DataFormatRequest rq = {};
    rq.formatIndex = xf->ifmt;
    rq.formatCode = CompactTable_Workbook_getFormatStringByIndex(wb, xf->ifmt);
    rq.kind = valueType;
    rq.value = valueType == CompactTable_Value_Error ? (const void *)errorText : value;
    rq.displayFlags = (int32_t)c->sheetFlags;
    rq.context = b->ctx;
    rq.columnWidth = width;
    rq.locale = (const char *)c->locale;
    rq.bufferSize = 255;
    err = CompactTable_decodeXLSDataFormat(&rq, &result);
    if (err != 0) {
      Pal_Mem_free(whole);
      return err;
    }
    CompactTable_NumberTexts_note(&b->numbers, xf->ifmt, numberClass, result.text == nullptr || result.text[0] == 0,
                                  result.colour);
    if (result.text != nullptr && (cell->text == nullptr || ustrcmp(result.text, cell->text) != 0)) {
      if (cell->type != CompactTable_CellType_SharedString && !CompactTable_TextBlock_holds(c->ws.texts, cell->text))
        Pal_Mem_free(cell->text);
      cell->type = CompactTable_CellType_Unicode;
      cell->sharedString = -1;
      if (result.text[0] == 0) {
        Pal_Mem_free(result.text);
        cell->text = nullptr;
        cell->type = CompactTable_CellType_Empty;
      } else {
        cell->text = result.text;
      }
      result.text = nullptr;
    }
    Pal_Mem_free(result.text);
    result.text = nullptr;
    if (isNumber && cell->text == nullptr) cell->type = CompactTable_CellType_Empty;
    if (result.colour && (err = colourRule(c, cell, rq.formatCode, rq.value, valueType)) != 0) {
      Pal_Mem_free(whole);
      return err;
    }
  }
  if (cell->type == CompactTable_CellType_SharedString && shared >= 0) CompactTable_SharedString_addRef(wb, shared);
  bool own = valueType == CompactTable_Value_String && shared < 0;
  // A constant the cell can hold needs no record.
  CompactTable_CellFormat held = {};
  held.type = valueType;
  held.sharedString = shared;
  held.value.integer = integer;
  if (valueType == CompactTable_Value_Double) held.value.number = number;
  if (valueType == CompactTable_Value_Error) held.value.error = (char *)errorText;
  if (!own && CompactTable_canHoldValue(cell, &held)) {
    Pal_Mem_free(whole);
    CompactTable_holdCellValue(cell, &held);
    return 0;
  }
  CompactTable_CellFormat *f =
      own ? CompactTable_createCellFormat(valueType, cell->row, cell->column, string.text != nullptr ? string.text : NoText)
          : CompactTable_CellFormatPool_take(&b->values, valueType, cell->row, cell->column);
  Pal_Mem_free(whole);
  if (f == nullptr) return Error_OutOfMemory;
  f->ifmt = xf->ifmt;
  f->xf = cell->xfIndex;
  switch (valueType) {
  case CompactTable_Value_Bool:
  case CompactTable_Value_Int: f->value.integer = integer; break;
  case CompactTable_Value_Double: f->value.number = number; break;
  case CompactTable_Value_Error: f->value.error = (char *)errorText; break;
  case CompactTable_Value_String:
    if (!own) {
      f->sharedString = shared;
      f->value.string.text = string.text;
    }
    break;
  default: break;
  }
  return CompactTable_appendFormat(&b->table->cellFormats, f, nullptr);
}

/* ---- sorting ---- */


bool cellBefore(const CompactTable_CellData &a, const CompactTable_CellData &b) {
  return a.row < b.row || (a.row == b.row && a.column < b.column);
}

// Gives back the room of the value types beyond the cells (in place: the
// array only shrinks).
void trimCells(Ssml_Worksheet *ws) {
  int32_t n = ws->cells.count;
  if (n >= ws->typeCapacity || n == 0) return;
  auto *types = (uint8_t *)Pal_Mem_realloc(ws->valueTypes, (size_t)n);
  if (types == nullptr) return;
  ws->valueTypes = types;
  ws->typeCapacity = n;
}

void freeCell(const Ssml_Worksheet *ws, CompactTable_CellData *cell);

// The cells in chunks sorted chunk by chunk, each new chunk packed as the
// reader packs a full one; their value types follow them.
int sortChunks(Ssml_Worksheet *ws) {
  int32_t n = ws->cells.count;
  struct Sorting {
    Ssml_Worksheet *ws;
    uint8_t *types;
  } s = {ws, (uint8_t *)Pal_Mem_malloc((size_t)n)};
  if (s.types == nullptr) return Error_OutOfMemory;
  memcpy(s.types, ws->valueTypes, (size_t)n); // cells the sort leaves in place keep theirs
  int err = CompactTable_CellStore_sort(
      &ws->cells, 4,
      [](void *d, int32_t i, const CompactTable_CellData *) { return ((Sorting *)d)->types[i] == Ssml_Value_Packed ? 1 : 0; },
      [](void *d, int32_t from, int32_t to) { ((Sorting *)d)->types[to] = ((Sorting *)d)->ws->valueTypes[from]; },
      [](void *d, CompactTable_CellData *cell) { freeCell(((Sorting *)d)->ws, cell); }, &s);
  // Failing, the cells kept are those moved, with their types.
  Pal_Mem_free(ws->valueTypes);
  ws->valueTypes = s.types;
  ws->typeCapacity = n;
  ws->unsorted = 0;
  return err != 0 ? Error_OutOfMemory : 0;
}

// A stable sort of the cells with their value types: their indexes are
// sorted (eight bytes a cell at most, where a copy of the cells would take
// forty-one), then the cells are moved along the permutation's cycles.
int sortCells(Ssml_Worksheet *ws) {
  int32_t n = ws->cells.count;
  if (n < 2) {
    ws->unsorted = 0;
    return 0;
  }
  if (ws->cells.chunks != nullptr) return sortChunks(ws);
  auto *order = (int32_t *)Pal_Mem_malloc((size_t)n * sizeof(int32_t));
  if (order == nullptr) return Error_OutOfMemory;
  for (int32_t i = 0; i < n; i++) order[i] = i;
  const CompactTable_CellData *cells = ws->cells.flat;
  int err = stableSort(order, n, [cells](int32_t x, int32_t y) { return cellBefore(cells[x], cells[y]); });
  if (err != 0) {
    Pal_Mem_free(order);
    return err;
  }
  // The cell at i comes from order[i]; a place filled is marked as its own.
  for (int32_t start = 0; start < n; start++) {
    if (order[start] == start) continue;
    CompactTable_CellData held = ws->cells.flat[start];
    uint8_t heldType = ws->valueTypes[start];
    int32_t at = start;
    for (;;) {
      int32_t from = order[at];
      order[at] = at;
      if (from == start) {
        ws->cells.flat[at] = held;
        ws->valueTypes[at] = heldType;
        break;
      }
      ws->cells.flat[at] = ws->cells.flat[from];
      ws->valueTypes[at] = ws->valueTypes[from];
      at = from;
    }
  }
  Pal_Mem_free(order);
  ws->unsorted = 0;
  return 0;
}

void freeCell(const Ssml_Worksheet *ws, CompactTable_CellData *cell) {
  for (CompactTable_CellData *run = CompactTable_CellData_nextRun(cell); run != nullptr;) {
    CompactTable_CellData *next = CompactTable_CellData_nextRun(run);
    Pal_Mem_free(run->text);
    Pal_Mem_free(run);
    run = next;
  }
  if (cell->type == CompactTable_CellType_Number) cell->type = CompactTable_CellType_Unicode; // a value, no block
  else if (cell->type != CompactTable_CellType_SharedString && !CompactTable_TextBlock_holds(ws->texts, cell->text))
    Pal_Mem_free(cell->text);
  cell->text = nullptr;
  CompactTable_CellData_setNextRun(cell, nullptr);
}

// Drops cells beyond the size and earlier cells of a repeated address (the
// last one read stands).
int compactCells(Build *b) {
  Ssml_Worksheet *ws = &b->c->ws;
  // Most sheets have nothing to drop: their cells stay as they are. Read
  // in order, no address comes twice and the last cell has the last row.
  bool drop = false;
  if (b->readInOrder && ws->cells.count > 0)
    drop = ws->lastCellRow >= b->rows || ws->widestColumn >= b->columns;
  for (int32_t i = 0; i < ws->cells.count && !drop && !b->readInOrder; i++) {
    int32_t row = CompactTable_CellStore_row(&ws->cells, i), column = CompactTable_CellStore_column(&ws->cells, i);
    drop = row >= b->rows || column >= b->columns ||
           (i + 1 < ws->cells.count && CompactTable_CellStore_row(&ws->cells, i + 1) == row &&
            CompactTable_CellStore_column(&ws->cells, i + 1) == column);
  }
  if (!drop) {
    trimCells(ws);
    return 0;
  }
  // Each cell that goes is freed and marked where it lies (its chunk given
  // records, the others left packed), its value type dropped; then the
  // marked ones leave the store.
  CompactTable_CellStore *st = &ws->cells;
  int32_t kept = 0, row = 0, column = 0, nextRow = 0, nextColumn = 0;
  if (st->count > 0) CompactTable_CellStore_address(st, 0, &nextRow, &nextColumn);
  for (int32_t i = 0; i < st->count; i++) {
    int err = testShutdown(b, 256);
    if (err != 0) return err;
    row = nextRow, column = nextColumn;
    if (i + 1 < st->count) CompactTable_CellStore_address(st, i + 1, &nextRow, &nextColumn);
    bool beyond = row >= b->rows || column >= b->columns;
    bool repeated = i + 1 < st->count && nextRow == row && nextColumn == column;
    if (beyond || repeated) {
      CompactTable_CellData *cell = CompactTable_CellStore_edit(st, i);
      if (cell == nullptr) return Error_OutOfMemory;
      freeCell(ws, cell);
      cell->row = -1;
      cell->column = -1;
      continue;
    }
    ws->valueTypes[kept++] = ws->valueTypes[i];
  }
  if (CompactTable_CellStore_removeIf(st, [](void *, CompactTable_CellData *cell) { return cell->row < 0 ? 1 : 0; },
                                      nullptr) != 0)
    return Error_OutOfMemory;
  trimCells(ws);
  return 0;
}

// The formulas in address order, the last one of an address standing,
// those beyond the size dropped, into the table's list, which takes over
// their array.
int handFormulas(Build *b) {
  Ssml_Worksheet *ws = &b->c->ws;
  // Runs past the sheet's size are dropped with the records.
  for (int32_t i = 0; i < ws->formulaRuns.count; i++) {
    const CompactTable_FormulaRun &run = ws->formulaRuns.runs[i];
    if (run.lastRow < b->rows && run.column < b->columns) continue;
    int err = Ssml_Worksheet_expandRuns(ws);
    if (err != 0) return err;
    break;
  }
  CompactTable_FormulaRuns_sort(&ws->formulaRuns);
  b->table->formulaRuns = ws->formulaRuns;
  memset(&ws->formulaRuns, 0, sizeof ws->formulaRuns);
  int32_t n = ws->formulaCount;
  if (ws->formulasUnsorted && n > 1) {
    int err = stableSort(ws->formulas, n, [](const CompactTable_Formula *x, const CompactTable_Formula *y) {
      return x->row < y->row || (x->row == y->row && x->column < y->column);
    });
    if (err != 0) return err;
  }
  int32_t kept = 0;
  for (int32_t i = 0; i < n; i++) {
    CompactTable_Formula *f = ws->formulas[i];
    bool repeated = i + 1 < n && ws->formulas[i + 1]->row == f->row && ws->formulas[i + 1]->column == f->column;
    if (repeated || f->row >= b->rows || f->column >= b->columns) CompactTable_Formula_destroy(f);
    else ws->formulas[kept++] = f;
  }
  CompactTable_Formula **formulas = ws->formulas;
  int32_t capacity = ws->formulaCapacity;
  ws->formulas = nullptr;
  ws->formulaCount = ws->formulaCapacity = 0;
  if (kept > 0 && kept < capacity) {
    // Shrinking: in place.
    auto *trimmed = (CompactTable_Formula **)Pal_Mem_realloc(formulas, (size_t)kept * sizeof *formulas);
    if (trimmed != nullptr) formulas = trimmed, capacity = kept;
  }
  if (kept == 0) {
    Pal_Mem_free(formulas);
    return 0;
  }
  if (b->table->formulas == nullptr) return CompactTable_adoptFormulaList(&b->table->formulas, formulas, kept, capacity);
  int err = 0;
  for (int32_t i = 0; i < kept; i++) {
    if (err == 0) err = CompactTable_addFormulaToList(&b->table->formulas, formulas[i]);
    else CompactTable_Formula_destroy(formulas[i]);
  }
  Pal_Mem_free(formulas);
  return err;
}

/* ---- formulas naming other sheets ---- */

// The workbook's sheet names in upper case, in the order of the workbook
// part, which is the order the sheets take in the workbook.
int makeSheetKeys(Ssml_Context *c) {
  if (c->sheetKeys != nullptr) return 0;
  int32_t n = 0;
  for (Ssml_Sheet *s = c->sheetsHead; s != nullptr; s = s->next) n++;
  if (n == 0) return 0;
  auto **keys = (char **)Pal_Mem_calloc((size_t)n, sizeof(char *));
  if (keys == nullptr) return Error_OutOfMemory;
  int32_t i = 0;
  for (Ssml_Sheet *s = c->sheetsHead; s != nullptr; s = s->next, i++) {
    if (s->name == nullptr) continue;
    size_t utf8 = 0, utf16 = 0;
    Ustring_calculateUtf8AndUnicodeSizes(s->name, &utf8, &utf16);
    char *key = (char *)Pal_Mem_malloc(utf8 > 0 ? utf8 : 1);
    if (key != nullptr) {
      key[0] = 0;
      Ustring_copyUnicodeToUtf8(key, s->name);
    }
    if (key == nullptr || !SSheet_formulaToUpper(&key)) {
      Pal_Mem_free(key);
      for (int32_t k = 0; k < i; k++) Pal_Mem_free(keys[k]);
      Pal_Mem_free(keys);
      return Error_OutOfMemory;
    }
    keys[i] = key;
  }
  c->sheetKeys = keys;
  c->sheetKeyCount = n;
  return 0;
}

// The sheet's position; a sheet the workbook does not have gets a field no
// sheet has, which reads as #REF!.
int sheetByName(void *data, const char *name) {
  auto *c = (Ssml_Context *)data;
  for (int32_t i = 0; i < c->sheetKeyCount; i++)
    if (c->sheetKeys[i] != nullptr && strcmp(c->sheetKeys[i], name) == 0) return i;
  return 0xFFFF;
}

int compareShared(const void *a, const void *b) {
  int32_t x = (*(const CompactTable_Formula *const *)a)->sharedIndex;
  int32_t y = (*(const CompactTable_Formula *const *)b)->sharedIndex;
  return x < y ? -1 : x > y ? 1 : 0;
}

// Formulas kept as text because they name other sheets, compiled now that
// the sheet names are known; a shared formula's other cells from its
// first cell's text, moved by their distance from it. A formula that still
// does not compile stays as it is.
int compileOtherSheets(Build *b) {
  ArrayListPtr *list = b->table->formulas;
  int n = list != nullptr ? ArrayListPtr_size(list) : 0;
  CompactTable_Formula **masters = nullptr;
  int32_t masterCount = 0;
  int err = 0;
  bool keys = false;
  for (int i = 0; i < n && err == 0; i++) {
    void *p = nullptr;
    ArrayListPtr_get(list, i, &p);
    auto *f = (CompactTable_Formula *)p;
    if (f->tokenLength != 1 || f->bytecode == nullptr || f->kind == CompactTable_Formula_DataTable ||
        strchr((const char *)f->bytecode, '!') == nullptr)
      continue;
    if (!keys) {
      err = makeSheetKeys(b->c);
      keys = true;
      if (err != 0) break;
    }
    SSheet_FormulaText source = {b->ctx, (const char *)f->bytecode, (int32_t)strlen((const char *)f->bytecode), 0, 0};
    if (f->kind == CompactTable_Formula_Shared) {
      if (masters == nullptr) {
        masters = (CompactTable_Formula **)Pal_Mem_malloc((size_t)n * sizeof(CompactTable_Formula *));
        if (masters == nullptr) {
          err = Error_OutOfMemory;
          break;
        }
        for (int k = 0; k < n; k++) {
          void *q = nullptr;
          ArrayListPtr_get(list, k, &q);
          if (((CompactTable_Formula *)q)->kind == CompactTable_Formula_SharedMaster)
            masters[masterCount++] = (CompactTable_Formula *)q;
        }
        Pal_qsort(masters, (size_t)masterCount, sizeof(CompactTable_Formula *), compareShared);
      }
      CompactTable_Formula key = {};
      key.sharedIndex = f->sharedIndex;
      CompactTable_Formula *wanted = &key;
      auto **found = (CompactTable_Formula **)Pal_bsearch(&wanted, masters, (size_t)masterCount,
                                                          sizeof(CompactTable_Formula *), compareShared);
      if (found == nullptr) continue;
      source.rowOffset = f->row - (*found)->row;
      source.columnOffset = f->column - (*found)->column;
    }
    SSheet_Bytecode code = {};
    code.columnLimit = b->wb->lastColumn;
    code.rowLimit = b->wb->lastRow;
    int result = SSheet_convertFormulaWithSheets(&source, sheetByName, b->c, &code);
    if (result == Error_OutOfMemory) err = result;
    if (result == 0 && code.tokens != nullptr && code.length > 0) {
      // The text of a shared formula's other cell lies in the record's own block.
      if (f->bytecode != (void *)(f + 1)) Pal_Mem_free(f->bytecode);
      f->bytecode = code.tokens;
      f->tokenLength = f->totalLength = code.length;
      code.tokens = nullptr;
    }
    Pal_Mem_free(code.tokens);
  }
  Pal_Mem_free(masters);
  return err;
}

// Whether the formula's tokens refer to another sheet.
bool reachesOtherSheet(const CompactTable_Formula *f) {
  if (f->tokenLength < 2 || f->bytecode == nullptr) return false;
  const uint8_t *t = (const uint8_t *)f->bytecode;
  for (uint32_t p = 0; p < f->tokenLength;) {
    uint32_t size = SSheet_tokenSize(t + p, f->tokenLength - p);
    if (size == 0) return false;
    uint8_t code = SSheet_getTokenCode(t[p]);
    if (code >= SSheet_tRef3d && code <= SSheet_tAreaErr3d) return true;
    p += size;
  }
  return false;
}

// A general cell format aligns a worked-out number right, a truth value or
// an error centred, as for values read; a colour the format names stays.
int alignResult(Ssml_Context *c, Kelda_Context *ctx, CompactTable *table, CompactTable_CellAddress address) {
  CompactTable_CellFormat scratch;
  const CompactTable_CellFormat *value = CompactTable_getCellValue(table, &address, &scratch);
  CompactTable_CellData *cell = CompactTable_getCellAtAddress(table, &address, 0);
  if (value == nullptr || cell == nullptr) return 0;
  const CompactTable_XF *xf = xfOf(c->workbook, cell->xfIndex);
  int type = value->type;
  uint32_t align = type == CompactTable_Value_Int || type == CompactTable_Value_Double ? 3
                   : type == CompactTable_Value_Bool || type == CompactTable_Value_Error ? 2
                                                                                          : 0;
  if ((xf->grbit2 & 7) != 0 || xf->ifmt == 49 || align == 0) return 0;
  int err = Ssml_Worksheet_deriveRule(c, cell, 1, align);
  if (err == 0) err = CompactTable_updateCellColor(ctx, table, &address, nullptr);
  return err;
}

// Keeps the formula cells read without a value for the pass over the
// whole workbook, with their rules before alignment.
int keepUnvalued(Build *b, CompactTable_Formula *const *formulas, int32_t count) {
  Ssml_Context *c = b->c;
  if (count > INT32_MAX - c->unvaluedCount) return Error_OutOfMemory;
  if (c->unvaluedCount + count > c->unvaluedCapacity) {
    int64_t capacity = (int64_t)c->unvaluedCount + count;
    if (capacity < 2 * (int64_t)c->unvaluedCapacity) capacity = 2 * (int64_t)c->unvaluedCapacity;
    if (capacity > INT32_MAX) capacity = INT32_MAX;
    auto *grown = (Ssml_Unvalued *)Pal_Mem_realloc(c->unvalued, (size_t)capacity * sizeof(Ssml_Unvalued));
    if (grown == nullptr) return Error_OutOfMemory;
    c->unvalued = grown;
    c->unvaluedCapacity = (int32_t)capacity;
  }
  for (int32_t i = 0; i < count; i++) {
    CompactTable_CellAddress address = {formulas[i]->row, formulas[i]->column};
    const CompactTable_CellData *cell = CompactTable_getCellAtAddress(b->table, &address, 0);
    c->unvalued[c->unvaluedCount++] = {b->table, address.row, address.column,
                                       cell != nullptr ? cell->ruleIndex : (uint16_t)0};
    if (reachesOtherSheet(formulas[i])) c->unvaluedReachOthers = 1;
  }
  return 0;
}

// Whether the cell is a formula cell read without a value.
bool unvaluedCell(Build *b, const CompactTable_CellData *cell) {
  Ssml_Worksheet *ws = &b->c->ws;
  while (b->unvaluedNext < ws->unvaluedCount) {
    const Ssml_CellAt &at = ws->unvalued[b->unvaluedNext];
    if (at.row > cell->row || (at.row == cell->row && at.column >= cell->column)) break;
    b->unvaluedNext++;
  }
  if (b->unvaluedNext >= ws->unvaluedCount) return false;
  const Ssml_CellAt &at = ws->unvalued[b->unvaluedNext];
  return at.row == cell->row && at.column == cell->column && cell->type == CompactTable_CellType_Empty;
}

// A formula cell read without a value whose result will be worked out
// gets an empty value record in its place in the sorted list, which its
// result then overwrites without moving the records after it.
int holdPlace(Build *b, const CompactTable_CellData *cell) {
  if (b->ctx == nullptr) return 0;
  CompactTable_CellAddress address = {cell->row, cell->column};
  const CompactTable_Formula *f = CompactTable_findCellFormula(b->table, &address);
  if (f == nullptr || f->tokenLength < 2) return 0;
  ArrayListPtr *values = b->table->cellFormats;
  int n = values != nullptr ? ArrayListPtr_size(values) : 0;
  if (n > 0) {
    void *p = nullptr;
    ArrayListPtr_get(values, n - 1, &p);
    const CompactTable_CellFormat *last = (const CompactTable_CellFormat *)p;
    if (last->row == cell->row && last->column == cell->column) return 0; // it has a value
  }
  if (cell->valueType != 0) return 0; // it holds a value
  CompactTable_CellFormat *place =
      CompactTable_CellFormatPool_take(&b->values, CompactTable_Value_Empty, cell->row, cell->column);
  if (place == nullptr) return Error_OutOfMemory;
  place->xf = cell->xfIndex;
  return CompactTable_appendFormat(&b->table->cellFormats, place, nullptr);
}

int sortUnvalued(Ssml_Worksheet *ws) {
  return stableSort(ws->unvalued, ws->unvaluedCount, [](const Ssml_CellAt &x, const Ssml_CellAt &y) {
    return x.row < y.row || (x.row == y.row && x.column < y.column);
  });
}

// The results of the formulas read without a value, worked out over the
// built table; cells read with a value keep it.
int evaluateUnvalued(Build *b) {
  Ssml_Worksheet *ws = &b->c->ws;
  int32_t n = ws->unvaluedCount;
  if (n == 0 || b->ctx == nullptr) return 0;
  auto **formulas = (CompactTable_Formula **)Pal_Mem_malloc((size_t)n * sizeof(CompactTable_Formula *));
  int err = formulas == nullptr ? Error_OutOfMemory : 0;
  int32_t count = 0;
  for (int32_t i = 0; i < n && err == 0; i++) {
    const Ssml_CellAt &at = ws->unvalued[i];
    if (i > 0 && at.row == ws->unvalued[i - 1].row && at.column == ws->unvalued[i - 1].column) continue;
    CompactTable_CellAddress address = {at.row, at.column};
    CompactTable_Formula *f = CompactTable_findCellFormula(b->table, &address);
    // A later record of the same cell may have brought a value.
    CompactTable_CellFormat scratch;
    const CompactTable_CellFormat *value = CompactTable_getCellValue(b->table, &address, &scratch);
    if (f == nullptr || (value != nullptr && value->type != CompactTable_Value_Empty)) continue;
    const CompactTable_CellData *cell = CompactTable_getCellAtAddress(b->table, &address, 0);
    if (cell == nullptr || cell->type != CompactTable_CellType_Empty) continue;
    formulas[count++] = f;
  }
  // Kept before alignment for the pass over the whole workbook.
  if (err == 0) err = keepUnvalued(b, formulas, count);
  if (err == 0) err = SSheet_evaluateFormulas(b->ctx, b->table, formulas, count);
  for (int32_t i = 0; i < count && err == 0; i++)
    err = alignResult(b->c, b->ctx, b->table, {formulas[i]->row, formulas[i]->column});
  // A result that cannot be stored leaves its cell blank; only a lack of
  // memory stops the load.
  if (err != Error_OutOfMemory) err = 0;
  Pal_Mem_free(formulas);
  Pal_Mem_free(ws->unvalued);
  ws->unvalued = nullptr;
  ws->unvaluedCount = ws->unvaluedCapacity = 0;
  return err;
}

int sortRowsAndColumns(Ssml_Sheet *sheet) {
  if (sheet == nullptr) return 0;
  int err = stableSort(sheet->rows, sheet->rowCount, [](const Ssml_RowInfo &a, const Ssml_RowInfo &b) { return a.row < b.row; });
  if (err == 0)
    err = stableSort(sheet->columns, sheet->columnCount,
                     [](const Ssml_ColumnInfo &a, const Ssml_ColumnInfo &b) { return a.firstColumn < b.firstColumn; });
  if (err != 0) return err;
  // Spans do not overlap: a span starting inside the previous one begins after it.
  int32_t kept = 0;
  for (int32_t i = 0; i < sheet->columnCount; i++) {
    Ssml_ColumnInfo info = sheet->columns[i];
    if (kept > 0 && info.firstColumn <= sheet->columns[kept - 1].lastColumn)
      info.firstColumn = sheet->columns[kept - 1].lastColumn + 1;
    if (info.firstColumn > info.lastColumn) continue;
    sheet->columns[kept++] = info;
  }
  sheet->columnCount = (uint16_t)kept;
  return 0;
}

/* ---- the sheet's size and geometry ---- */

int sizeSheet(Build *b, CompactTable_TableSizes **out) {
  Ssml_Context *c = b->c;
  Ssml_Worksheet *ws = &c->ws;
  Ssml_Sheet *sheet = c->sheet;
  int32_t rows = ws->rowCount, columns = ws->columnCount;
  int32_t usedRows = ws->usedRows;
  bool trimmedColumns = false;
  if (rows < 30) {
    rows = usedRows = 30;
  } else {
    int64_t kept = (int64_t)(sheet->lastRow < 0 ? 0 : sheet->lastRow) + 31;
    if (kept > 1048576) kept = 1048576;
    if (kept < rows) {
      while (sheet->rowCount > 0 && sheet->rows[sheet->rowCount - 1].row >= kept) {
        sheet->rowCount--;
        int err = testShutdown(b, 255);
        if (err != 0) return err;
      }
      // A run of rows reaching past the kept ones ends at the last of them.
      for (int32_t i = 0; i < sheet->rowCount; i++)
        if (Ssml_RowInfo_last(&sheet->rows[i]) >= kept) sheet->rows[i].more = (uint32_t)(kept - 1 - sheet->rows[i].row);
      rows = (int32_t)kept;
      if (usedRows > rows) usedRows = rows;
    }
  }
  if (columns < 10) {
    columns = 10;
  } else {
    int64_t kept = (int64_t)(sheet->lastColumn < 0 ? 0 : sheet->lastColumn) + 21;
    if (kept > 16384) kept = 16384;
    if (kept < columns) {
      while (sheet->columnCount > 0 && sheet->columns[sheet->columnCount - 1].firstColumn >= kept) sheet->columnCount--;
      if (sheet->columnCount > 0 && sheet->columns[sheet->columnCount - 1].lastColumn >= kept)
        sheet->columns[sheet->columnCount - 1].lastColumn = (int32_t)kept - 1;
      columns = (int32_t)kept;
      trimmedColumns = true;
    }
  }
  (void)trimmedColumns;
  b->rows = rows;
  b->columns = columns;
  // Rows: the first record of a row with a height gives it; hidden rows
  // take none. Bottoms are kept down to the last row of a height of its
  // own; the rows below it are of the default height.
  auto heightOf = [&](int32_t &ri, int32_t r) {
    int64_t height = ws->defaultRowHeight;
    bool seen = false, hidden = false;
    // Records in order of their first rows, each for a run of rows.
    while (ri < sheet->rowCount && Ssml_RowInfo_last(&sheet->rows[ri]) < r) ri++;
    for (int32_t k = ri; k < sheet->rowCount && sheet->rows[k].row <= r; k++) {
      if (Ssml_RowInfo_last(&sheet->rows[k]) < r) continue;
      if (!seen && sheet->rows[k].height > 0) height = sheet->rows[k].height, seen = true;
      if (sheet->rows[k].hidden) hidden = true;
    }
    return hidden ? 0 : height;
  };
  int32_t stored = 0;
  for (int32_t ri = 0; ri < sheet->rowCount; ri++) {
    // Only a record of a height or of hidden rows gives rows heights of their
    // own (looked at from it on: a record before it for the same rows has
    // had its turn).
    const Ssml_RowInfo &info = sheet->rows[ri];
    if (info.row >= rows) break;
    if (info.height == 0 && !info.hidden) continue;
    int32_t last = Ssml_RowInfo_last(&info) < rows ? Ssml_RowInfo_last(&info) : rows - 1;
    for (int32_t r = last; r >= info.row && r >= stored; r--) {
      int32_t at = ri;
      if (heightOf(at, r) != ws->defaultRowHeight) {
        stored = r + 1;
        break;
      }
    }
  }
  CompactTable_TableSizes *s = CompactTable_createTableSizesStoring(rows, stored, columns, ws->charWidth);
  if (s == nullptr) return Error_OutOfMemory;
  s->rowsInUse = usedRows;
  s->defaultRowHeight = ws->defaultRowHeight;
  s->defaultColumnWidth = ws->defaultColumnWidth;
  s->defaultColumnChars = ws->defaultColumnChars;
  int64_t bottom = 0;
  int32_t ri = 0;
  for (int32_t r = 0; r < stored; r++) {
    bottom += heightOf(ri, r);
    s->rowBottoms[r] = bottom;
  }
  s->totalHeight = rows > 0 ? CompactTable_rowBottom(s, rows - 1) : 0;
  for (int32_t col = 0; col < columns; col++) {
    s->columnChars[col] = 2048;
    s->columnWidths[col] = ws->defaultColumnWidth;
  }
  for (int32_t i = 0; i < sheet->columnCount; i++) {
    const Ssml_ColumnInfo &info = sheet->columns[i];
    for (int32_t col = info.firstColumn; col <= info.lastColumn && col < columns; col++) {
      uint16_t chars = info.hidden ? 0 : info.width;
      s->columnChars[col] = chars;
      s->columnWidths[col] = (int32_t)((int64_t)chars * ws->charWidth / 256) + CellMargin;
    }
  }
  s->totalWidth = 0;
  for (int32_t col = 0; col < columns; col++) s->totalWidth += s->columnWidths[col];
  *out = s;
  return 0;
}

void clampMerges(Build *b) {
  Ssml_Worksheet *ws = &b->c->ws;
  int32_t kept = 0;
  for (int32_t i = 0; i < ws->mergeCount; i++) {
    CompactTable_MergeArea m = ws->merges[i];
    if (m.firstRow >= b->rows || m.firstColumn >= b->columns) continue;
    if (m.lastRow >= b->rows) m.lastRow = b->rows - 1;
    if (m.lastColumn >= b->columns) m.lastColumn = b->columns - 1;
    ws->merges[kept++] = m;
  }
  ws->mergeCount = kept;
}

/* ---- the cell pass ---- */

int rotationOf(const CompactTable_Workbook *wb, const CompactTable_CellData *cell) {
  if (cell->text == nullptr && cell->type != CompactTable_CellType_Number) return 0;
  const CompactTable_XF *xf = xfOf(wb, cell->xfIndex);
  if (!hasBorder(xf)) return 0;
  int a = CompactTable_XF_getRotationAngle(xf);
  return a == 90 || a == -90 ? 0 : a;
}

// A packed number cell in a merge area is shown as a text made up front:
// it goes back to the form it was read in and is converted as others are.
int convertMerged(Build *b, int32_t index) {
  CompactTable_CellData *cell = CompactTable_CellStore_edit(&b->c->ws.cells, index);
  if (cell == nullptr) return Error_OutOfMemory;
  int32_t valueType = cell->valueType;
  double value = valueType == CompactTable_Value_Int ? (double)cell->held.integer : cell->held.number;
  CompactTable_CellData_setNextRun(cell, nullptr);
  cell->ruleIndex = cell->xfIndex;
  Ssml_setCellNumber(cell, value);
  b->c->ws.valueTypes[index] = (uint8_t)valueType;
  return convertCell(b, cell, valueType);
}

int cellPass(Build *b) {
  Ssml_Worksheet *ws = &b->c->ws;
  CompactTable_CellStore *st = &ws->cells;
  CompactTable_Workbook *wb = b->wb;
  int err = 0;
  int32_t spanStart = -1; // index of the cell that opens a centre-across span
  // The cells before, at and after i, each read once: the one before read
  // again when the pass changed it (no cell but i's changes at i).
  CompactTable_CellData before = {}, at = {}, after = {};
  bool changed = false;
  // The chunk the cell lies in, for a pass over a chunk of runs; its cells
  // change nothing where no merge area cuts them and no text turns.
  int32_t chunk = 0;
  bool skipRuns = st->chunks != nullptr && !b->anyRotation && ws->mergeCount == 0;
  CellSides sides = {};
  sides.row = -1;
  for (int32_t i = 0; i < st->count && err == 0; i++) {
    if ((err = testShutdown(b, 255)) != 0) break;
    if (i == 0) {
      at = CompactTable_CellStore_copy(st, 0);
    } else {
      before = changed ? CompactTable_CellStore_copy(st, i - 1) : at;
      at = after;
    }
    if (i + 1 < st->count) after = CompactTable_CellStore_copy(st, i + 1);
    changed = false;
    const CompactTable_CellData *cell = &at;
    const CompactTable_CellData *prev = i > 0 ? &before : nullptr;
    const CompactTable_CellData *next = i + 1 < st->count ? &after : nullptr;
    const CompactTable_XF *xf = xfOf(wb, cell->xfIndex);
    int16_t left = 0, right = 0;
    if (b->anyRotation && !isMerged(b, cell->row, cell->column, nullptr)) {
      int own = rotationOf(wb, cell);
      left = right = (int16_t)own;
      if (own == 0 && prev != nullptr && prev->row == cell->row && prev->column == cell->column - 1 &&
          !isMerged(b, cell->row, cell->column - 1, nullptr))
        left = (int16_t)rotationOf(wb, prev);
      if (next != nullptr && next->row == cell->row && next->column == cell->column + 1 &&
          !isMerged(b, cell->row, cell->column + 1, nullptr)) {
        int r = rotationOf(wb, next);
        if (r != 0) right = (int16_t)r;
      }
    }
    if (!b->anyRotation && hasBorder(xf))
      err = cellSides(b, &sides, cell->row, cell->column, xf);
    else if (hasBorder(xf) || left != 0 || right != 0)
      err = blockBorders(b, cell->row, cell->row, cell->column, cell->column, xf, left, right);
    // Centre across selection: spans of empty cells after the opening one.
    if (err == 0) {
      bool centred = (xf->grbit2 & 7) == 6;
      bool continues = spanStart >= 0 && centred && cell->type == CompactTable_CellType_Empty &&
                       cell->row == prev->row && cell->column == prev->column + 1;
      if (!continues) spanStart = centred ? i : -1;
      bool ends = spanStart >= 0 &&
                  !(next != nullptr && next->row == cell->row && next->column == cell->column + 1 &&
                    next->type == CompactTable_CellType_Empty && (xfOf(wb, next->xfIndex)->grbit2 & 7) == 6);
      if (ends && i > spanStart) {
        // The span's sides laid first: the blanks go over them.
        int32_t from = CompactTable_CellStore_column(st, spanStart);
        err = flushDowns(b, &sides, from + 1, cell->column);
        if (err == 0) err = forcedBlanks(b, cell->row, cell->row, from, cell->column);
      }
      if (ends) spanStart = -1;
    }
    // A cell packed as it was read has its final form, unless it lies in a
    // merge area.
    if (ws->valueTypes[i] == Ssml_Value_Packed) {
      if (err == 0 && cell->type == CompactTable_CellType_Number &&
          (cell->valueType == CompactTable_Value_Int || cell->valueType == CompactTable_Value_Double) &&
          isMerged(b, cell->row, cell->column, nullptr)) {
        err = convertMerged(b, i);
        changed = true;
      }
      // A packed cell has no border, and neither turns nor centres its
      // text: the chunk's cells up to its last, which the cell after it
      // may need, are passed over.
      if (err == 0 && skipRuns && spanStart < 0) {
        while (chunk < st->chunkCount && st->chunks[chunk].first + st->chunks[chunk].count <= i) chunk++;
        const CompactTable_CellChunk *k = chunk < st->chunkCount ? &st->chunks[chunk] : nullptr;
        int32_t last = k != nullptr && k->cells == nullptr ? k->first + k->count - 1 : i;
        if (last - 1 > i) {
          i = last - 1;
          at = CompactTable_CellStore_copy(st, i);
          after = CompactTable_CellStore_copy(st, last);
          changed = false;
        }
      }
      continue;
    }
    // A formula without a value is aligned by its result's type once known.
    bool unvalued = ws->unvaluedCount > 0 && unvaluedCell(b, cell);
    CompactTable_CellData *record = err == 0 ? CompactTable_CellStore_edit(st, i) : nullptr;
    if (err == 0 && record == nullptr) err = Error_OutOfMemory;
    changed = true;
    if (err == 0) err = convertCell(b, record, unvalued ? (int32_t)CompactTable_Value_String : (int32_t)ws->valueTypes[i]);
    if (err == 0 && unvalued) err = holdPlace(b, record);
  }
  return finishSides(b, &sides, err);
}

// The number cell as convertCell leaves a number of a plain format outside
// merge areas: its rule aligned as a general format aligns numbers, its
// value held.
int packNumber(Ssml_Context *c, CompactTable_CellData *cell, int32_t valueType) {
  const CompactTable_XF *xf = xfOf(c->workbook, cell->xfIndex);
  if ((xf->grbit2 & 7) == 0) {
    int err = Ssml_Worksheet_deriveRule(c, cell, 1, xf->ifmt == 49 ? 1 : 3);
    if (err != 0) return err;
  }
  double v = Ssml_cellNumber(cell);
  cell->text = nullptr;
  CompactTable_CellFormat held = {};
  held.type = valueType;
  held.sharedString = -1;
  if (valueType == CompactTable_Value_Int) held.value.integer = (int32_t)v;
  else held.value.number = v;
  CompactTable_holdCellValue(cell, &held);
  return 0;
}

// A truth value or error read (kept as a number), as convertCell leaves one
// of a plain format outside merge areas, but with its text made when shown:
// its rule aligned as a general format aligns them (centred), its value
// held.
int packConstant(Ssml_Context *c, CompactTable_CellData *cell, int32_t valueType) {
  const CompactTable_XF *xf = xfOf(c->workbook, cell->xfIndex);
  if ((xf->grbit2 & 7) == 0) {
    int err = Ssml_Worksheet_deriveRule(c, cell, 1, xf->ifmt == 49 ? 1 : 2);
    if (err != 0) return err;
  }
  double v = Ssml_cellNumber(cell);
  cell->text = nullptr;
  CompactTable_CellFormat held = {};
  held.type = valueType;
  held.sharedString = -1;
  if (valueType == CompactTable_Value_Bool) held.value.integer = (int32_t)v;
  else held.value.error = (char *)errorOfSlot(v);
  CompactTable_holdCellValue(cell, &held);
  return 0;
}

// The shared-string cell as convertCell leaves one whose string has no
// runs: its rule aligned as a general text format aligns text, the string
// held as its constant and given one more use.
int packString(Ssml_Context *c, CompactTable_CellData *cell) {
  CompactTable_Workbook *wb = c->workbook;
  const CompactTable_XF *xf = xfOf(wb, cell->xfIndex);
  if ((xf->grbit2 & 7) == 0 && xf->ifmt == 49) {
    int err = Ssml_Worksheet_deriveRule(c, cell, 1, 1);
    if (err != 0) return err;
  }
  CompactTable_SharedString_addRef(wb, cell->sharedString);
  CompactTable_CellFormat held = {};
  held.type = CompactTable_Value_String;
  held.sharedString = cell->sharedString;
  CompactTable_holdCellValue(cell, &held);
  return 0;
}

// Whether a shared-string cell read can be packed: its string's text, no
// runs of its own or of the string's.
bool plainString(const CompactTable_Workbook *wb, const CompactTable_CellData *cell) {
  int32_t index = cell->sharedString;
  if (cell->type != CompactTable_CellType_SharedString || index < 0 || index >= wb->sharedStringCount) return false;
  const CompactTable_SharedString *string = &wb->sharedStrings[index];
  return cell->text != nullptr && cell->text == string->text && string->runCount == 0 && cell->fontIndex == 0 &&
         CompactTable_CellData_nextRun(cell) == nullptr;
}

} // namespace

int Ssml_Worksheet_packCells(Ssml_Context *c) {
  if (c == nullptr || c->workbook == nullptr) return 0;
  Ssml_Worksheet *ws = &c->ws;
  CompactTable_CellStore *st = &ws->cells;
  if (st->chunks == nullptr || st->chunkCount == 0) return 0;
  CompactTable_CellChunk *k = &st->chunks[st->chunkCount - 1];
  if (k->cells == nullptr) return 0;
  CompactTable_Workbook *wb = c->workbook;
  st->strings = &wb->sharedStrings;
  for (int32_t j = 0; j < k->count; j++) {
    int32_t i = k->first + j;
    CompactTable_CellData *cell = &k->cells[j];
    int32_t valueType = ws->valueTypes[i];
    if (valueType == CompactTable_Value_String && plainString(wb, cell)) {
      // As numbers, but the format does not matter: a text is shown as it is.
      if (!CompactTable_isPackableXf(wb, xfOf(wb, cell->xfIndex), 0, (uint32_t)LineNone)) continue;
      int err = packString(c, cell);
      if (err != 0) return err;
      ws->valueTypes[i] = Ssml_Value_Packed;
      continue;
    }
    if (valueType != CompactTable_Value_Int && valueType != CompactTable_Value_Double &&
        valueType != CompactTable_Value_Bool && valueType != CompactTable_Value_Error)
      continue;
    if (cell->type != CompactTable_CellType_Number || cell->fontIndex != 0 || cell->sharedString != -1 ||
        CompactTable_CellData_nextRun(cell) != nullptr)
      continue;
    if (!CompactTable_isPackableXf(wb, xfOf(wb, cell->xfIndex), 1, (uint32_t)LineNone)) continue;
    int err = valueType == CompactTable_Value_Bool || valueType == CompactTable_Value_Error
                  ? packConstant(c, cell, valueType)
                  : packNumber(c, cell, valueType);
    if (err != 0) return err;
    ws->valueTypes[i] = Ssml_Value_Packed;
  }
  // Runs of fewer numbers save less than their chunk costs.
  return CompactTable_CellStore_packLast(
      st, 4, [](void *w, int32_t i, const CompactTable_CellData *) {
        return ((const Ssml_Worksheet *)w)->valueTypes[i] == Ssml_Value_Packed ? 1 : 0;
      }, ws);
}

namespace {


} // namespace

int Ssml_Worksheet_createSheet(Ssml_Context *c) {
  if (c == nullptr) return Error_MissingArgument;
  if (c->workbook == nullptr || c->sheet == nullptr || !c->ws.started) return Error_MissingArgument;
  Build b = {};
  b.c = c;
  b.ctx = c->ooxml != nullptr ? c->ooxml->context : nullptr;
  b.wb = c->workbook;
  b.grid = (c->sheet->flags & Ssml_Sheet_ShowGrid) != 0;
  b.anyRotation = CompactTable_Workbook_turnsText(b.wb);
  Ssml_Worksheet *ws = &c->ws;
  int err = sortRowsAndColumns(c->sheet);
  if (err == 0) err = Ssml_Worksheet_packCells(c);
  trimCells(ws);
  b.readInOrder = !ws->unsorted;
  if (err == 0 && ws->unsorted) err = sortCells(ws);
  CompactTable_TableSizes *sizes = nullptr;
  if (err == 0) err = sizeSheet(&b, &sizes);
  if (err == 0) err = compactCells(&b);
  if (err == 0) clampMerges(&b);
  CompactTable *table = nullptr;
  if (err == 0) err = CompactTable_create(&sizes, &table);
  CompactTable_destroyTableSizes(&sizes);
  if (err == 0) {
    b.table = table;
    b.lines = table->borders;
    table->rightToLeft = (c->sheet->flags & Ssml_Sheet_RightToLeft) != 0;
    table->displayFlags = (int32_t)(c->sheetFlags & 3);
    err = CompactTable_Workbook_addTable(b.wb, table, c->sheet->name, &ws->entry);
  }
  if (err == 0 && ws->entry != nullptr) CompactTable_Worksheet_setVisibility(ws->entry, c->sheet->state);
  if (err == 0 && (c->sheet->columnCount > 0 || c->sheet->rowCount > 0 || ws->cells.count > 0)) {
    bool rowsDone = false;
    err = attachColumns(&b, &rowsDone);
    if (err == 0 && !rowsDone) err = styledRows(&b);
  }
  if (err == 0) err = startMergeSweep(&b);
  // The formulas go to the table before the cell pass, which keeps places
  // for the results of those read without a value.
  if (err == 0) err = handFormulas(&b);
  if (err == 0 && b.ctx != nullptr) err = compileOtherSheets(&b);
  if (err == 0 && ws->unvaluedCount > 1) err = sortUnvalued(ws);
  // The typed values' list sized once for the values a cell cannot hold:
  // strings of their own, and formulas read without a value.
  if (err == 0 && table->cellFormats == nullptr) {
    // Cells packed into runs hold no string of their own: only the full
    // records are looked at.
    int32_t values = 0;
    const CompactTable_CellStore *st = &ws->cells;
    auto count = [&](const CompactTable_CellData *cells, int32_t first, int32_t n) {
      for (int32_t j = 0; j < n; j++)
        values += cells[j].text != nullptr && ws->valueTypes[first + j] == CompactTable_Value_String &&
                  cells[j].type != CompactTable_CellType_SharedString;
    };
    if (st->chunks == nullptr && st->flat != nullptr) count(st->flat, 0, st->count);
    for (int32_t k = 0; k < st->chunkCount; k++)
      if (st->chunks[k].cells != nullptr) count(st->chunks[k].cells, st->chunks[k].first, st->chunks[k].count);
    values += ws->unvaluedCount;
    if (values > 8) err = ArrayListPtr_create(values, 8, CompactTable_CellFormat_destroy, &table->cellFormats);
    b.values.expected = values;
  }
  if (err == 0) err = CompactTable_NumberTexts_start(&b.numbers, b.wb);
  if (err == 0) err = cellPass(&b);
  CompactTable_NumberTexts_finish(&b.numbers);
  CompactTable_CellFormatPool_finish(&b.values);
  for (int32_t i = 0; i < ws->mergeCount && err == 0; i++) {
    const CompactTable_MergeArea &m = ws->merges[i];
    err = forcedBlanks(&b, m.firstRow, m.lastRow, m.firstColumn, m.lastColumn);
  }
  Pal_Mem_free(b.byColumn);
  Pal_Mem_free(b.columnStart);
  Pal_Mem_free(b.mergeOrder);
  Pal_Mem_free(b.active);
  if (err == 0) {
    // Hand-over: the table takes the cells and merges (it has the values
    // and formulas already).
    CompactTable_CellStore *store = table->store;
    store->flat = ws->cells.flat;
    store->count = ws->cells.count;
    store->capacity = ws->cells.capacity;
    store->chunks = ws->cells.chunks;
    store->chunkCount = ws->cells.chunkCount;
    store->chunkCapacity = ws->cells.chunkCapacity;
    store->strings = ws->cells.strings;
    CompactTable_adoptPackedTexts(table, &ws->texts);
    memset(&ws->cells, 0, sizeof ws->cells);
    if (ws->mergeCount > 0) {
      table->store->merges = ws->merges;
      table->store->mergeCount = (uint16_t)ws->mergeCount;
      table->store->mergeCapacity = ws->mergeCapacity;
      ws->merges = nullptr;
      ws->mergeCount = ws->mergeCapacity = 0;
    }
    err = evaluateUnvalued(&b);
  }
  if (err == 0) CompactTable_packCellTexts(table);
  // The content array (an entry per cell) is left to the code that needs it:
  // the .xls writer builds it when it saves.
  if (err != 0) {
    if (table != nullptr) CompactTable_destroy(table);
    ws->table = nullptr;
    ws->entry = nullptr;
    Ssml_fail(c, err);
    return err;
  }
  ws->table = table;
  if (b.ctx != nullptr && Excel_slot(b.ctx)->validateSheetTables) CompactTable_validateTableStructure(table);
  return 0;
}

/* ---- completing the sheet ---- */

namespace {

// Horizontal lines from to to (after the lines held when the walk began)
// blank over columns first to last.
struct BlankBand {
  int32_t from, to, first, last;
};

struct FillBlanks {
  Build *b;
  int err;
  // The horizontal lines held when the walk began: the lines after them are
  // the rest's, and the blanks fills put on them are gathered as bands.
  int32_t stored;
  BlankBand *bands;
  int32_t bandCount, bandCapacity;
  // The fills in the order met: rows from to to, columns first to last,
  // whose blanks go on the vertical lines first to last + 1.
  BlankBand *downs;
  int32_t downCount, downCapacity;
};

int growBands(BlankBand **bands, int32_t *count, int32_t *capacity, const BlankBand &band) {
  if (*count == *capacity) {
    int32_t more = *capacity < 16 ? 16 : *capacity * 2;
    auto *grown = (BlankBand *)Pal_Mem_realloc(*bands, (size_t)more * sizeof(BlankBand));
    if (grown == nullptr) return Error_OutOfMemory;
    *bands = grown;
    *capacity = more;
  }
  (*bands)[(*count)++] = band;
  return 0;
}

int addDown(FillBlanks *w, const BlankBand &fill) { return growBands(&w->downs, &w->downCount, &w->downCapacity, fill); }

int addBand(FillBlanks *w, const BlankBand &band) { return growBands(&w->bands, &w->bandCount, &w->bandCapacity, band); }

int compareBandStarts(const void *a, const void *b) {
  int32_t x = ((const BlankBand *)a)->from, y = ((const BlankBand *)b)->from;
  return x < y ? -1 : x > y;
}

int compareLines(const void *a, const void *b) {
  int32_t x = *(const int32_t *)a, y = *(const int32_t *)b;
  return x < y ? -1 : x > y;
}

bool sameSegments(const CompactTable_BorderLine &a, const CompactTable_BorderLine &b) {
  return a.count == b.count &&
         (a.count == 0 || memcmp(a.segments, b.segments, (size_t)a.count * sizeof(CompactTable_BorderSegment)) == 0);
}

// Puts the gathered bands on the horizontal lines after those held when the
// walk began: the lines between two band ends are alike, so each stretch of
// them shares one block, and the stretch that reaches the sheet's bottom
// line becomes the rest's. Costs the bands, not the lines.
int placeBands(FillBlanks *w) {
  Build *b = w->b;
  CompactTable_BorderLists *lists = b->lines;
  int32_t n = w->bandCount, bottom = b->rows; // the last horizontal line
  if (n == 0) return 0;
  Pal_qsort(w->bands, (size_t)n, sizeof(BlankBand), compareBandStarts);
  auto *points = (int32_t *)Pal_Mem_malloc((size_t)n * 2 * sizeof(int32_t));
  auto *active = (int32_t *)Pal_Mem_malloc((size_t)n * sizeof(int32_t));
  if (points == nullptr || active == nullptr) {
    Pal_Mem_free(points);
    Pal_Mem_free(active);
    return Error_OutOfMemory;
  }
  for (int32_t i = 0; i < n; i++) points[2 * i] = w->bands[i].from, points[2 * i + 1] = w->bands[i].to + 1;
  Pal_qsort(points, (size_t)n * 2, sizeof(int32_t), compareLines);
  int32_t pointCount = 0;
  for (int32_t i = 0; i < n * 2; i++)
    if (pointCount == 0 || points[pointCount - 1] != points[i]) points[pointCount++] = points[i];
  CompactTable_BorderSegment blank = {};
  blank.style = LineBlank;
  // The stretch waiting to be put: lines start to end - 1 alike (content;
  // the rest's as they are when rest is set).
  CompactTable_BorderLine content = {}, pending = {};
  int32_t start = 0, end = 0, activeCount = 0, next = 0;
  bool waiting = false, pendingRest = true;
  int err = 0;
  auto flush = [&](bool last) {
    if (!waiting || pendingRest) return 0;
    if (last && end > bottom) {
      // Down to the bottom line: the lines before keep the rest's segments.
      if (start > 0 && CompactTable_BorderLists_storeRow(lists, start - 1) == nullptr) return (int)Error_OutOfMemory;
      return CompactTable_BorderLists_setLineAs(&lists->horizontalRest, &pending);
    }
    return CompactTable_BorderLists_setRows(lists, start, end, &pending) != 0 ? (int)Error_OutOfMemory : 0;
  };
  for (int32_t k = 0; k < pointCount && err == 0 && points[k] <= bottom; k++) {
    int32_t p = points[k], stop = k + 1 < pointCount ? points[k + 1] : bottom + 1;
    if (stop > bottom + 1) stop = bottom + 1;
    int32_t kept = 0;
    for (int32_t i = 0; i < activeCount; i++)
      if (w->bands[active[i]].to >= p) active[kept++] = active[i];
    activeCount = kept;
    while (next < n && w->bands[next].from <= p) {
      if (w->bands[next].to >= p) active[activeCount++] = next;
      next++;
    }
    bool rest = activeCount == 0;
    if (!rest) {
      err = CompactTable_BorderLists_setLineAs(&content, &lists->horizontalRest);
      for (int32_t i = 0; i < activeCount && err == 0; i++) {
        blank.first = w->bands[active[i]].first, blank.last = w->bands[active[i]].last;
        err = place(&content, blank, 0);
      }
      if (err != 0) break;
    }
    if (waiting && rest == pendingRest && (rest || sameSegments(content, pending))) {
      end = stop;
      continue;
    }
    if ((err = flush(false)) != 0) break;
    CompactTable_BorderLine_clear(&pending);
    if (!rest) {
      pending = content;
      content = {};
      CompactTable_BorderLists_share(lists, &pending);
    }
    waiting = true, pendingRest = rest, start = p, end = stop;
  }
  if (err == 0) err = flush(true);
  CompactTable_BorderLine_clear(&content);
  CompactTable_BorderLine_clear(&pending);
  Pal_Mem_free(points);
  Pal_Mem_free(active);
  return err;
}

// Puts the fills' blanks on the vertical lines, line by line: each line
// takes the blanks of the fills across it (the lines c0 to c1 + 1 of a
// fill's columns c0 to c1) in the order the fills were met. Between two
// lines where a fill starts or ends the fills across are the same, so lines
// alike before stay alike, and the work follows the fills' edges, not the
// fills times the columns they cross.
int placeDownBlanks(FillBlanks *w) {
  Build *b = w->b;
  int32_t n = w->downCount;
  if (n == 0) return 0;
  // The fills by their first line and by the line after their last, and the
  // ones across the line walked as a set of bits in the order met.
  auto *byStart = (int32_t *)Pal_Mem_malloc((size_t)n * 2 * sizeof(int32_t));
  auto *across = (uint64_t *)Pal_Mem_calloc(((size_t)n + 63) / 64, sizeof(uint64_t));
  if (byStart == nullptr || across == nullptr) {
    Pal_Mem_free(byStart);
    Pal_Mem_free(across);
    return Error_OutOfMemory;
  }
  int32_t *byEnd = byStart + n;
  for (int32_t i = 0; i < n; i++) byStart[i] = byEnd[i] = i;
  const BlankBand *downs = w->downs;
  if (stableSort(byStart, n, [&](int32_t x, int32_t y) { return downs[x].first < downs[y].first; }) != 0 ||
      stableSort(byEnd, n, [&](int32_t x, int32_t y) { return downs[x].last < downs[y].last; }) != 0) {
    Pal_Mem_free(byStart);
    Pal_Mem_free(across);
    return Error_OutOfMemory;
  }
  int32_t first = downs[byStart[0]].first, last = 0;
  for (int32_t i = 0; i < n; i++)
    if (downs[i].last + 1 > last) last = downs[i].last + 1;
  int32_t nextStart = 0, nextEnd = 0, count = 0;
  int64_t kind = -1;
  CompactTable_BorderSegment blank = {};
  blank.style = LineBlank;
  int err = rebuildColumnLines(
      b, first, last,
      [&](int32_t x) {
        bool changed = false;
        for (; nextStart < n && downs[byStart[nextStart]].first <= x; nextStart++, changed = true, count++)
          across[byStart[nextStart] / 64] |= 1ull << (byStart[nextStart] % 64);
        for (; nextEnd < n && downs[byEnd[nextEnd]].last + 1 < x; nextEnd++, changed = true, count--)
          across[byEnd[nextEnd] / 64] &= ~(1ull << (byEnd[nextEnd] % 64));
        if (changed) kind++;
        return kind;
      },
      [&](CompactTable_BorderLine *line, int32_t) {
        int answer = 0;
        for (int32_t word = 0, left = count; left > 0 && word * 64 < n && answer == 0; word++)
          for (uint64_t bits = across[word]; bits != 0 && answer == 0; bits &= bits - 1, left--) {
            const BlankBand &d = downs[word * 64 + __builtin_ctzll(bits)];
            blank.first = d.from, blank.last = d.to;
            answer = place(line, blank, 0);
          }
        return answer;
      });
  Pal_Mem_free(byStart);
  Pal_Mem_free(across);
  return err;
}

int blankFill(const CompactTable_Fill *fill, void *data, int *stop) {
  auto *w = (FillBlanks *)data;
  Build *b = w->b;
  int32_t r0 = fill->firstRow, c0 = fill->firstColumn;
  int32_t r1 = fill->last != nullptr ? fill->last->row : r0, c1 = fill->last != nullptr ? fill->last->column : c0;
  if (r0 >= b->rows || c0 >= b->columns) return 0;
  if (r1 >= b->rows) r1 = b->rows - 1;
  if (c1 >= b->columns) c1 = b->columns - 1;
  CompactTable_BorderSegment blank = {};
  blank.style = LineBlank;
  int err = 0;
  // The lines after those held when the walk began are put as bands.
  if (r1 + 1 >= w->stored) err = addBand(w, {r0 > w->stored ? r0 : w->stored, r1 + 1, c0, c1});
  for (int32_t r = r0; r <= r1 + 1 && r < w->stored && err == 0; r++) {
    blank.first = c0, blank.last = c1;
    err = place(CompactTable_BorderLists_storeRow(b->lines, r), blank, 0);
    if (err == 0 && r > r0) {
      CompactTable_BorderLine *line = CompactTable_BorderLists_storeRow(b->lines, r);
      int32_t i = c0 > 0 ? CompactTable_BorderLine_find(line, c0 - 1, nullptr) : -1;
      if (i >= 0 && line->segments[i].style == LineNone && line->segments[i].last == c0 - 1 &&
          line->segments[i].slant[1] > 0 && (err = CompactTable_BorderLine_own(line, 0)) == 0)
        line->segments[i].slant[1] = 0;
      i = err == 0 ? CompactTable_BorderLine_find(line, c1 + 1, nullptr) : -1;
      if (i >= 0 && line->segments[i].style == LineNone && line->segments[i].first == c1 + 1 &&
          line->segments[i].slant[0] < 0 && (err = CompactTable_BorderLine_own(line, 0)) == 0)
        line->segments[i].slant[0] = 0;
    }
    if (err == 0) CompactTable_BorderLists_shareRow(b->lines, r);
  }
  // The column lines' blanks are put once the fills are all met, each line
  // given those of the fills across it at once.
  if (err == 0) err = addDown(w, {r0, r1, c0, c1});
  if ((r1 + c1 + 2) % 128 == 0) Pal_Thread_allowYield(b->ctx);
  if (err != 0) {
    w->err = err;
    *stop = 1;
  }
  return 0;
}

int attachList(CompactTable *table, Ssml_AttachedList *list, CompactTable_AttachedObjectFn kind, size_t size) {
  int err = 0;
  while (list->head != nullptr && err == 0) {
    Ssml_AttachedNode *n = list->head;
    err = CompactTable_attachObject(table, kind, n->firstRow, n->firstColumn, n->lastRow, n->lastColumn, n->data, size);
    if (err != 0) break;
    list->head = n->next;
    if (list->head == nullptr) list->tail = nullptr;
    Pal_Mem_free(n->data); // the attached copy owns its strings now
    Pal_Mem_free(n);
  }
  return err;
}

} // namespace

int Ssml_Worksheet_completeSheet(Ssml_Context *c) {
  if (c == nullptr) return Error_MissingArgument;
  CompactTable *table = c->ws.table;
  if (table == nullptr || c->sheet == nullptr) return Error_MissingArgument;
  Build b = {};
  b.c = c;
  b.ctx = c->ooxml != nullptr ? c->ooxml->context : nullptr;
  b.wb = c->workbook;
  b.table = table;
  b.lines = table->borders;
  b.rows = table->sizes->rowCount;
  b.columns = table->sizes->columnCount;
  int err = 0;
  if (c->sheet->flags & Ssml_Sheet_ShowGrid) {
    FillBlanks w = {&b, 0, b.lines->horizontalEnd, nullptr, 0, 0, nullptr, 0, 0};
    err = CompactTable_foreachFill(table, blankFill, &w);
    if (err == 0) err = w.err;
    if (err == 0) err = placeBands(&w);
    if (err == 0) err = placeDownBlanks(&w);
    Pal_Mem_free(w.bands);
    Pal_Mem_free(w.downs);
    CompactTable_BorderSegment grid = gridSegment(b.wb, 0, 0, 15);
    // Each line shared once complete: the lines with nothing but the grid
    // (most of a sheet's) all hold one block.
    // The runs of lines, then the one all below them equal.
    for (int32_t k = 0; k <= b.lines->horizontalRuns && err == 0; k++) {
      if ((err = testShutdown(&b, 256)) != 0) break;
      CompactTable_BorderLine *line = k < b.lines->horizontalRuns ? &b.lines->horizontal[k] : &b.lines->horizontalRest;
      err = CompactTable_BorderLine_fillGaps(line, &grid, 0, b.columns - 1);
      CompactTable_BorderLists_share(b.lines, line);
    }
    if (err == 0) CompactTable_BorderLists_joinAll(b.lines);
    if (err == 0)
      err = rebuildColumnLines(
          &b, 0, b.columns, [](int32_t) { return (int64_t)0; },
          [&](CompactTable_BorderLine *line, int32_t) { return CompactTable_BorderLine_fillGaps(line, &grid, 0, b.rows - 1); });
  } else {
    CompactTable_BorderSegment white = gridSegment(b.wb, b.columns - 1, b.columns - 1, 1);
    err = place(CompactTable_BorderLists_storeRow(b.lines, 0), white, 0);
    white.first = white.last = b.rows - 1;
    if (err == 0) err = place(&b.lines->vertical[0], white, 0);
    if (err == 0) CompactTable_BorderLists_shareAll(b.lines, b.rows, b.columns);
  }
  // Defined names of this sheet.
  for (Ssml_AttachedNode **p = &c->names.head; *p != nullptr && err == 0;) {
    Ssml_AttachedNode *n = *p;
    const Ssml_DefinedNameData *d = (const Ssml_DefinedNameData *)n->data;
    if (d == nullptr || d->sheetName == nullptr || c->sheet->name == nullptr || ustrcmp(d->sheetName, c->sheet->name) != 0) {
      p = &n->next;
      continue;
    }
    err = CompactTable_attachObject(table, Ssml_AttachedObj_DefinedNameData_destructor, n->firstRow, n->firstColumn,
                                    n->lastRow, n->lastColumn, n->data, sizeof(Ssml_DefinedNameData));
    if (err != 0) break;
    *p = n->next;
    if (c->names.tail == n) {
      c->names.tail = nullptr;
      for (Ssml_AttachedNode *t = c->names.head; t != nullptr; t = t->next) c->names.tail = t;
    }
    Pal_Mem_free(n->data);
    Pal_Mem_free(n);
  }
  if (err == 0) err = attachList(table, &c->hyperlinks, Ssml_AttachedObj_Hyperlink_destructor, sizeof(Ssml_HyperlinkData));
  if (err == 0) err = attachList(table, &c->panes, Ssml_AttachedObj_Pane_destructor, sizeof(Ssml_PaneData));
  if (err == 0 && c->sheet->properties.data != nullptr) {
    const Ssml_AttachedNode &n = c->sheet->properties;
    err = CompactTable_attachObject(table, Ssml_AttachedObj_SheetProperties_destructor, n.firstRow, n.firstColumn,
                                    n.lastRow, n.lastColumn, n.data, sizeof(Ssml_SheetPropertiesData));
    if (err == 0) {
      Pal_Mem_free(c->sheet->properties.data);
      c->sheet->properties.data = nullptr;
    }
  }
  if (err == 0) err = attachList(table, &c->comments, Ssml_AttachedObj_Comments_destructor, sizeof(Ssml_CommentData));
  if (err == 0) err = attachList(table, &c->tables, Ssml_AttachedObj_Table_destructor, sizeof(Ssml_NamedObjectData));
  if (err == 0) err = attachList(table, &c->pivots, Ssml_AttachedObj_Pivot_destructor, sizeof(Ssml_NamedObjectData));
  // A table's columns and filter and a pivot table's layout are written as
  // read, moved but never resized: no row or column edit runs through them.
  // A defined name's later nodes, a frozen pane and a comment's note shape
  // need their node: no edit takes its last line away.
  CompactTable_setAttachedKindRules(table, Ssml_AttachedObj_Table_destructor, CompactTable_Attached_FixedSize);
  CompactTable_setAttachedKindRules(table, Ssml_AttachedObj_Pivot_destructor, CompactTable_Attached_FixedSize);
  CompactTable_setAttachedKindRules(table, Ssml_AttachedObj_DefinedNameData_destructor, CompactTable_Attached_NeverDrop);
  CompactTable_setAttachedKindRules(table, Ssml_AttachedObj_Pane_destructor, CompactTable_Attached_NeverDrop);
  CompactTable_setAttachedKindRules(table, Ssml_AttachedObj_Comments_destructor, CompactTable_Attached_NeverDrop);
  return err;
}

int Ssml_Worksheet_evaluateAcrossSheets(Ssml_Context *c) {
  if (c == nullptr) return 0;
  Kelda_Context *ctx = c->ooxml != nullptr ? c->ooxml->context : nullptr;
  int32_t n = c->unvaluedCount;
  int err = 0;
  if (c->unvaluedReachOthers && n > 0 && ctx != nullptr) {
    // The sheets in the order their formulas were kept, each once.
    auto **sheets = (CompactTable **)Pal_Mem_malloc((size_t)n * sizeof(CompactTable *));
    auto *items = (SSheet_SheetFormula *)Pal_Mem_malloc((size_t)n * sizeof(SSheet_SheetFormula));
    int32_t sheetCount = 0, count = 0;
    if (sheets == nullptr || items == nullptr) err = Error_OutOfMemory;
    for (int32_t i = 0; i < n && err == 0; i++) {
      const Ssml_Unvalued &u = c->unvalued[i];
      if (sheetCount == 0 || sheets[sheetCount - 1] != u.table) sheets[sheetCount++] = u.table;
      CompactTable_CellAddress address = {u.row, u.column};
      CompactTable_Formula *f = CompactTable_findCellFormula(u.table, &address);
      if (f != nullptr) items[count++] = {sheetCount - 1, f};
    }
    if (err == 0) err = SSheet_evaluateWorkbookFormulas(ctx, sheets, sheetCount, items, count);
    // Each result aligned afresh from the cell's own rule.
    for (int32_t i = 0; i < n && err == 0; i++) {
      const Ssml_Unvalued &u = c->unvalued[i];
      CompactTable_CellAddress address = {u.row, u.column};
      CompactTable_CellData *cell = CompactTable_getCellAtAddress(u.table, &address, 0);
      if (cell == nullptr) continue;
      cell->ruleIndex = u.rule;
      err = alignResult(c, ctx, u.table, address);
    }
    Pal_Mem_free(sheets);
    Pal_Mem_free(items);
    // A result that cannot be stored leaves its cell as it was; only a
    // lack of memory stops the load.
    if (err != Error_OutOfMemory) err = 0;
  }
  Ssml_Worksheet_freeAcrossSheets(c);
  return err;
}

void Ssml_Worksheet_freeAcrossSheets(Ssml_Context *c) {
  if (c == nullptr) return;
  Pal_Mem_free(c->unvalued);
  c->unvalued = nullptr;
  c->unvaluedCount = c->unvaluedCapacity = 0;
  c->unvaluedReachOthers = 0;
  for (int32_t i = 0; i < c->sheetKeyCount; i++) Pal_Mem_free(c->sheetKeys[i]);
  Pal_Mem_free(c->sheetKeys);
  c->sheetKeys = nullptr;
  c->sheetKeyCount = 0;
}
