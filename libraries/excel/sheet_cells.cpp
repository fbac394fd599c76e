#include "libraries/excel/sheet_cells.h"

#include <string.h>

#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/excel/border_lists.h"
#include "libraries/excel/cell_fills.h"
#include "libraries/excel/compact_table.h"
#include "libraries/fonts/font.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/layout_flow.h"
#include "libraries/layout/layout_style.h"
#include "libraries/layout/text_attrs.h"
#include "libraries/excel/excel_seams.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/fixed_point.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/render/layout_objects.h"
#include "libraries/render/renderer.h"
#include "libraries/strings/containers/autoarray.h"
#include "libraries/styles/edr_style.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/styles/edr_style_ids.h"

namespace {

constexpr int32_t Inset = 1747;
constexpr int32_t SpillUnbounded = (1 << 29) - 1;
constexpr int32_t LineWidth = 1638;
// A window holds the text of the cells of at most this many cell records
// (counted over whole rows); a range with more is drawn band by band.
constexpr int32_t WindowCells = 8192;
// Page coordinates are 32-bit and a page ends well before their limit: a
// taller sheet is laid out as pages of whole rows, each at most this tall
// (a single taller row makes a page of its own).
constexpr int64_t BandHeight = Layout_SheetCells_PageHeight;

/* ---- geometry ---- */

int64_t rowTop(const CompactTable_TableSizes *s, int32_t row) {
  if (row <= 0) return 0;
  if (row > s->rowCount) row = s->rowCount;
  return CompactTable_rowBottom(s, row - 1);
}

int64_t rowBottom(const CompactTable_TableSizes *s, int32_t row) {
  if (s->rowCount == 0) return 0;
  if (row >= s->rowCount) row = s->rowCount - 1;
  if (row < 0) return 0;
  return CompactTable_rowBottom(s, row);
}

} // namespace

// What the pages of one sheet hold in common: the columns' left edges
// (columns + 1, the last the right edge), their right ends as rulers give
// them, and the row ends of a page of rows of the default height from its
// top (evenRows of them, made when a page first asks). Held by each page's
// working record and rulers; the last to let go frees it.
struct SheetShared {
  int32_t users;
  int32_t columns;
  int64_t *lefts;
  int32_t *columnEnds;
  int32_t *evenEnds;
  int32_t evenRows;
};

namespace {

SheetShared *newShared(const CompactTable_TableSizes *s) {
  size_t columns = (size_t)s->columnCount;
  auto *h = (SheetShared *)Pal_Mem_malloc(sizeof(SheetShared) + (columns + 1) * sizeof(int64_t) +
                                          columns * sizeof(int32_t));
  if (h == nullptr) return nullptr;
  h->users = 1;
  h->columns = s->columnCount;
  h->lefts = (int64_t *)(h + 1);
  h->columnEnds = (int32_t *)(h->lefts + columns + 1);
  h->evenEnds = nullptr;
  h->evenRows = 0;
  h->lefts[0] = 0;
  for (int32_t c = 0; c < s->columnCount; c++) {
    h->lefts[c + 1] = h->lefts[c] + s->columnWidths[c];
    h->columnEnds[c] = (int32_t)h->lefts[c + 1];
  }
  return h;
}

void holdShared(SheetShared *h) { __atomic_add_fetch(&h->users, 1, __ATOMIC_RELAXED); }

int32_t clampTo(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }

// The first row whose bottom lies below distance y from the sheet's top.
int32_t rowAt(const CompactTable_TableSizes *s, int64_t y) { return CompactTable_rowAtDepth(s, y); }

// The last row of the page of rows that starts at row first: the rows
// that fit within BandHeight, at least one.
int32_t bandEnd(const CompactTable_TableSizes *s, int32_t first) {
  if (first >= s->rowCount) return s->rowCount - 1;
  int32_t last = rowAt(s, rowTop(s, first) + BandHeight) - 1;
  if (last >= s->rowCount) last = s->rowCount - 1;
  return last < first ? first : last;
}

} // namespace

// The rows of one page of a sheet: first to last, the first's top at
// distance top from the sheet's top (page y = sheet y + top).
struct CompactTable_Band {
  int32_t first, last;
  int64_t top;
};

namespace {

// Rows *first to *last cut to the band's: 0 when they miss it.
int clipRows(const CompactTable_Band *b, int32_t *first, int32_t *last) {
  if (*last < b->first || *first > b->last) return 0;
  if (*first < b->first) *first = b->first;
  if (*last > b->last) *last = b->last;
  return 1;
}

// h / tan(a) for -89 <= a <= 89, a != 0; else 0.
int32_t slantOffset(int64_t h, int32_t a) {
  if (a == 0 || a < -89 || a > 89) return 0;
  int32_t t = tanDegrees(a < 0 ? -a : a);
  if (t == 0) return 0;
  int64_t e = h * 65536 / t;
  return (int32_t)(a < 0 ? -e : e);
}

void packColour(uint8_t out[4], uint32_t rgba) {
  out[0] = (uint8_t)rgba, out[1] = (uint8_t)(rgba >> 8), out[2] = (uint8_t)(rgba >> 16), out[3] = (uint8_t)(rgba >> 24);
}

void segmentColour(const CompactTable *table, const CompactTable_BorderSegment *g, uint8_t out[4]) {
  if (g->colourIndex == CompactTable_OwnColour) {
    memcpy(out, g->colour, 4);
    return;
  }
  int index = g->colourIndex < 56 ? g->colourIndex : 0;
  if (table->workbook != nullptr) {
    memcpy(out, table->workbook->palette[index], 3);
    out[3] = 255;
  } else {
    out[0] = out[1] = out[2] = 0, out[3] = 255;
  }
}

/* ---- background ---- */

struct FillWalk {
  const CompactTable *table;
  const int64_t *lefts;
  int32_t originX;
  int64_t mirror; // 0 left to right
  Layout_CompactTable_Background *background;
  int32_t counted;
  Kelda_Context *ctx;
  CompactTable_Band band;
  int32_t walked;
};

// The fill's rows within the walk's band: 0 when it has none there.
int fillRows(const FillWalk *w, const CompactTable_Fill *fill, int32_t *first, int32_t *last) {
  *first = fill->firstRow;
  *last = fill->last != nullptr ? fill->last->row : fill->firstRow;
  return clipRows(&w->band, first, last);
}

int countFill(const CompactTable_Fill *fill, void *data, int *) {
  auto *w = (FillWalk *)data;
  if (++w->walked % 32 == 0) Pal_Thread_allowYield(w->ctx);
  int32_t first = 0, last = 0;
  if (fillRows(w, fill, &first, &last)) w->counted++;
  return 0;
}

int addFill(const CompactTable_Fill *fill, void *data, int *stop) {
  auto *w = (FillWalk *)data;
  Layout_CompactTable_Background *b = w->background;
  if (b->count >= w->counted) {
    *stop = 1;
    return 0;
  }
  const CompactTable_TableSizes *s = w->table->sizes;
  int32_t firstRow = 0, lastRow = 0;
  if (!fillRows(w, fill, &firstRow, &lastRow)) return 0;
  int32_t lastColumn = fill->last != nullptr ? fill->last->column : fill->firstColumn;
  int64_t left = w->originX + w->lefts[clampTo(fill->firstColumn, 0, s->columnCount)];
  int64_t right = w->originX + w->lefts[clampTo(lastColumn + 1, 0, s->columnCount)];
  int64_t top = rowTop(s, firstRow) - w->band.top, bottom = rowBottom(s, lastRow) - w->band.top;
  Layout_CompactTable_Fill &f = b->fills[b->count++];
  f.corner[0] = {(int32_t)left, (int32_t)-bottom};
  f.corner[1] = {(int32_t)right, (int32_t)-bottom};
  f.corner[2] = {(int32_t)right, (int32_t)-top};
  f.corner[3] = {(int32_t)left, (int32_t)-top};
  CompactTable_CellAddress first = {fill->firstRow, fill->firstColumn};
  CompactTable_CellAddress after = {fill->firstRow, lastColumn + 1};
  int leftSlant = 0, rightSlant = 0;
  CompactTable_getFillRotation(w->table, &first, 1, &leftSlant);
  CompactTable_getFillRotation(w->table, &after, 2, &rightSlant);
  int64_t h = bottom - top;
  f.corner[2].x += slantOffset(h, rightSlant);
  f.corner[3].x += slantOffset(h, leftSlant);
  if (w->mirror != 0) {
    for (Point &p : f.corner) p.x = (int32_t)(w->mirror - p.x);
    Point t = f.corner[0];
    f.corner[0] = f.corner[1], f.corner[1] = t;
    t = f.corner[2];
    f.corner[2] = f.corner[3], f.corner[3] = t;
  }
  packColour(f.colour, CompactTable_Fill_getRgb(w->table, fill));
  if (++w->walked % 32 == 0) Pal_Thread_allowYield(w->ctx);
  return 0;
}

/* ---- borders ---- */

// The first segment of a line (sorted, without overlaps) that may reach
// the band: the one at its first row or the first after it.
int32_t firstSegmentIn(const CompactTable_BorderLine *line, const CompactTable_Band *band) {
  int32_t insert = 0;
  int32_t at = CompactTable_BorderLine_find(line, band->first, &insert);
  return at >= 0 ? at : insert;
}

// The border lines of the band's rows: the horizontal lines at the tops
// of its rows and below its last row, and the vertical lines cut to its
// rows.
// Whether column line c holds the very block of segments of the line before.
bool sameAsBefore(const CompactTable_BorderLists *lists, int32_t c) {
  if (c <= 0) return false;
  const CompactTable_BorderLine &a = lists->vertical[c - 1], &b = lists->vertical[c];
  return a.count == b.count && (a.count == 0 || (a.shared && b.shared && a.segments == b.segments));
}

// Column lines alike over at least this many lines put the page's vertical
// segments in runs of lines (Layout_CompactTable_Borders).
const int32_t RunLines = 32;

int buildBorders(const CompactTable *table, SheetShared *shared, int32_t originX, int64_t mirror, Kelda_Context *ctx,
                 const CompactTable_Band *band, Layout_CompactTable_Borders *out) {
  const CompactTable_TableSizes *s = table->sizes;
  const CompactTable_BorderLists *lists = table->borders;
  const int64_t *lefts = shared->lefts;
  int32_t h = 0, v = 0, sl = 0;
  int32_t lastLine = band->last + 1 < s->rowCount ? band->last + 1 : s->rowCount;
  for (int32_t r = band->first; r <= lastLine; r++) {
    const CompactTable_BorderLine *line = CompactTable_BorderLists_row(lists, r);
    for (int32_t i = 0; i < line->count; i++)
      if (line->segments[i].style != 0) h++;
  }
  int32_t longest = 0;
  for (int32_t c = 0, stretch = 0; c <= s->columnCount; c++) {
    stretch = sameAsBefore(lists, c) ? stretch + 1 : 1;
    if (stretch > longest) longest = stretch;
  }
  bool inRuns = longest >= RunLines;
  // A line whose segments in the band slant is a run of its own (its
  // sloped segments are placed for it alone).
  int32_t runs = 0;
  bool joinable = false;
  for (int32_t c = 0; c <= s->columnCount; c++) {
    if (inRuns && joinable && sameAsBefore(lists, c)) continue;
    runs++;
    int32_t slanted = 0;
    for (int32_t i = firstSegmentIn(&lists->vertical[c], band); i < lists->vertical[c].count; i++) {
      const CompactTable_BorderSegment &g = lists->vertical[c].segments[i];
      if (g.first > band->last) break;
      int32_t first = g.first, last = g.last;
      if (g.style == 0 || !clipRows(band, &first, &last)) continue;
      if (g.slant[0] != 0)
        slanted++;
      else
        v++;
    }
    sl += slanted;
    joinable = slanted == 0;
  }
  out->horizontal = (Layout_CompactTable_HorizontalSegment *)Pal_Mem_calloc(h > 0 ? h : 1, sizeof *out->horizontal);
  out->vertical = (Layout_CompactTable_VerticalSegment *)Pal_Mem_calloc(v > 0 ? v : 1, sizeof *out->vertical);
  out->sloped = (Layout_CompactTable_SlopedSegment *)Pal_Mem_calloc(sl > 0 ? sl : 1, sizeof *out->sloped);
  if (out->horizontal == nullptr || out->vertical == nullptr || out->sloped == nullptr) return 1;
  if (inRuns) {
    out->runs = (Layout_CompactTable_VerticalRun *)Pal_Mem_calloc(runs, sizeof *out->runs);
    if (out->runs == nullptr) return 1;
    holdShared(shared);
    out->shared = shared;
    out->lefts = lefts;
    out->originX = originX;
    out->mirror = mirror;
  }
  // Column by column, left to right unless mirrored.
  out->verticalAscending = mirror == 0;
  for (int32_t r = band->first; r <= lastLine; r++) {
    const CompactTable_BorderLine &line = *CompactTable_BorderLists_row(lists, r);
    int64_t y = (r < s->rowCount ? rowTop(s, r) : s->totalHeight) - band->top;
    int64_t height = r < s->rowCount ? rowBottom(s, r) - rowTop(s, r) : 0;
    for (int32_t i = 0; i < line.count; i++) {
      const CompactTable_BorderSegment &g = line.segments[i];
      if (g.style == 0) continue;
      Layout_CompactTable_HorizontalSegment &o = out->horizontal[out->horizontalCount++];
      int64_t x0 = originX + lefts[clampTo(g.first, 0, s->columnCount)] + slantOffset(height, g.slant[0]);
      int64_t x1 = originX + lefts[clampTo(g.last + 1, 0, s->columnCount)] + slantOffset(height, g.slant[1]);
      if (mirror != 0) {
        int64_t t = mirror - x0;
        x0 = mirror - x1, x1 = t;
      }
      o.x0 = (int32_t)x0, o.x1 = (int32_t)x1, o.y = (int32_t)-y;
      segmentColour(table, &g, o.colour);
      o.width = g.style == CompactTable_Line_Double ? 2 * LineWidth : LineWidth;
      o.flags = (uint16_t)(g.style << 4 | 0xA);
    }
    if ((r + 1) % 128 == 0) Pal_Thread_allowYield(ctx);
  }
  joinable = false;
  for (int32_t c = 0; c <= s->columnCount; c++) {
    if (inRuns && joinable && sameAsBefore(lists, c)) {
      out->runs[out->runCount - 1].last = c;
      continue;
    }
    if (inRuns) out->runs[out->runCount++] = {c, c, out->verticalCount, out->verticalCount};
    joinable = true;
    const CompactTable_BorderLine &line = lists->vertical[c];
    int64_t x = originX + lefts[c];
    for (int32_t i = firstSegmentIn(&line, band); i < line.count; i++) {
      const CompactTable_BorderSegment &g = line.segments[i];
      if (g.first > band->last) break;
      int32_t first = g.first, last = g.last;
      if (g.style == 0 || !clipRows(band, &first, &last)) continue;
      int64_t top = rowTop(s, first) - band->top, bottom = rowBottom(s, last) - band->top;
      if (g.slant[0] != 0) joinable = false;
      if (g.slant[0] == 0) {
        Layout_CompactTable_VerticalSegment &o = out->vertical[out->verticalCount++];
        o.x = (int32_t)(mirror != 0 ? mirror - x : x);
        o.yTop = (int32_t)-top, o.yBottom = (int32_t)-bottom;
        segmentColour(table, &g, o.colour);
        o.width = g.style == CompactTable_Line_Double ? 2 * LineWidth : LineWidth;
        o.flags = (uint16_t)(g.style << 4 | 0xA);
      } else {
        Layout_CompactTable_SlopedSegment &o = out->sloped[out->slopedCount++];
        int64_t xTop = x + slantOffset(bottom - top, g.slant[0]);
        o.x0 = (int32_t)(mirror != 0 ? mirror - x : x), o.y0 = (int32_t)-bottom;
        o.x1 = (int32_t)(mirror != 0 ? mirror - xTop : xTop), o.y1 = (int32_t)-top;
        segmentColour(table, &g, o.colour);
        o.width = g.style == CompactTable_Line_Double ? LineWidth : LineWidth / 2;
        o.style = g.style;
      }
    }
    if (inRuns) out->runs[out->runCount - 1].to = out->verticalCount;
    if ((c + 1) % 256 == 0) Pal_Thread_allowYield(ctx);
  }
  return 0;
}

} // namespace

// Text settings of one style rule, resolved at layout for every rule the
// cells use, with one use of the document's cached copy of its attributes.
struct CompactTable_RuleText {
  Layout_TextAttrs attrs;
  Layout_TextAttrs *cached;
  int32_t ascent, descent; // descent positive
  Layout_Colour colour;
  int32_t align;      // Left, Center, Right, Justify, Filled
  int32_t whiteSpace; // Wrap or Nowrap
  int32_t vertical;   // Top, Center, Bottom, Justify
  int32_t indent;
  int32_t rotation; // degrees, counter-clockwise
};

struct Layout_CompactTable {
  Edr_Obj object;
  CompactTable *table;
  // The settings of the rules the cells use, and per cell rule and per font
  // rule of the workbook the place of its settings there plus one (0: none).
  CompactTable_RuleText *rules;
  int32_t ruleCount, ruleCapacity;
  int32_t *cellSlots;
  int32_t cellRuleCount;
  int32_t *fontSlots;
  int32_t fontRuleCount;
  int64_t *lefts;
  int32_t columns; // the columns lefts covers
  int32_t originX;
  int64_t mirror;
  Pal_Thread_Mutex mutex;
  int mutexReady;
  // The window: text objects of the cells that meet rows first[0] to
  // last[0] and columns first[1] to last[1], in sheet coordinates.
  int32_t first[2], last[2];
  Edr_Layout_StaticObject *window;
  int32_t held;
  // Where the window's text spills out of its cells (sheet coordinates).
  Layout_SheetCells_Spill *spills;
  int32_t spillCount, spillCapacity;
  // The rows of the sheet's page this object stands for; its coordinates
  // are those of the sheet moved up by the band's top.
  CompactTable_Band band;
  // The sheet's merge areas in order of their first rows (their places in
  // the sheet's list), and for each the lowest last row of it and those
  // before it; mergeCount the number of areas the sheet had then.
  int32_t *mergeOrder, *mergeReach;
  int32_t mergeCount;
  SheetShared *shared; // lefts lie in it
  Kelda_Context *ctx; // the engine laying out (its test counters)
  // Set while a cell whose text was made for its layout alone is laid out:
  // its text objects then hold copies of their pieces, freed with them.
  int copyTexts;
};

namespace {

using Cells = Layout_CompactTable;

/* ---- cells ---- */

int32_t sheetCellCount(const CompactTable *t) { return t->store != nullptr ? t->store->count : 0; }

// A copy of cell record index (a number of a run is held as its value alone).
CompactTable_CellData cellAt(const CompactTable *t, int32_t index) {
  CompactTable_CellData scratch;
  return *CompactTable_CellStore_read(t->store, index, &scratch);
}
int32_t rowAt(const CompactTable *t, int32_t index) { return CompactTable_CellStore_row(t->store, index); }
int32_t columnAt(const CompactTable *t, int32_t index) { return CompactTable_CellStore_column(t->store, index); }

// The index of the first cell record in a row at or after row.
int32_t firstCellOfRow(const CompactTable *t, int32_t row) {
  int32_t low = 0, high = sheetCellCount(t);
  while (low < high) {
    int32_t mid = low + (high - low) / 2;
    if (rowAt(t, mid) < row)
      low = mid + 1;
    else
      high = mid;
  }
  return low;
}

// The index of the cell record at (row, column), or -1.
int32_t findCell(const CompactTable *t, int32_t row, int32_t column) {
  int32_t low = firstCellOfRow(t, row), high = firstCellOfRow(t, row + 1);
  while (low < high) {
    int32_t mid = low + (high - low) / 2;
    int32_t c = columnAt(t, mid);
    if (c == column) return mid;
    if (c < column)
      low = mid + 1;
    else
      high = mid;
  }
  return -1;
}

// A number's display text is made when it is first laid out (layCell), so a
// number cell counts as holding text before it has one.
int cellHasText(const CompactTable_CellData *cell) {
  if (cell->type == CompactTable_CellType_Empty) return 0;
  if (cell->type == CompactTable_CellType_Number) return 1;
  for (const CompactTable_CellData *r = cell; r != nullptr; r = CompactTable_CellData_nextRun(r))
    if (r->text != nullptr && r->text[0] != 0) return 1;
  return 0;
}

int compareKeys(const void *a, const void *b) {
  int64_t x = *(const int64_t *)a, y = *(const int64_t *)b;
  return x < y ? -1 : x > y;
}

// Orders the sheet's merge areas by their first rows (see Cells). 0 or 1.
int indexMerges(Cells *c) {
  const CompactTable_CellStore *st = c->table->store;
  int32_t n = st->mergeCount;
  c->mergeCount = 0;
  if (n == 0) return 0;
  auto *keys = (int64_t *)Pal_Mem_malloc((size_t)n * sizeof(int64_t));
  c->mergeOrder = (int32_t *)Pal_Mem_malloc((size_t)n * sizeof(int32_t));
  c->mergeReach = (int32_t *)Pal_Mem_malloc((size_t)n * sizeof(int32_t));
  if (keys == nullptr || c->mergeOrder == nullptr || c->mergeReach == nullptr) {
    Pal_Mem_free(keys);
    return 1;
  }
  for (int32_t i = 0; i < n; i++) keys[i] = (int64_t)st->merges[i].firstRow * 65536 + i;
  Pal_qsort(keys, (size_t)n, sizeof(int64_t), compareKeys);
  for (int32_t i = 0; i < n; i++) {
    int32_t m = (int32_t)(keys[i] - (keys[i] >> 16 << 16));
    c->mergeOrder[i] = m;
    int32_t last = st->merges[m].lastRow;
    c->mergeReach[i] = i > 0 && c->mergeReach[i - 1] > last ? c->mergeReach[i - 1] : last;
  }
  Pal_Mem_free(keys);
  c->mergeCount = n;
  return 0;
}

// A walk over the merge areas that meet rows r0 to r1: through the index,
// from the last area that starts by r1 back while any before it reaches r0,
// or over them all when the sheet's areas are no longer those indexed.
struct MergeWalk {
  const Cells *c;
  int32_t at, r0, r1;
  int indexed;
  uint64_t *visits; // the engine's count of the areas looked at, while a test asks; else null
};

MergeWalk mergesIn(const Cells *c, int32_t r0, int32_t r1) {
  const CompactTable_CellStore *st = c->table->store;
  Excel_Seams *seams = Excel_seams(c->ctx);
  MergeWalk w = {c, 0, r0, r1, c->mergeOrder != nullptr && c->mergeCount == st->mergeCount,
                 seams != nullptr ? &seams->mergeVisits : nullptr};
  if (w.indexed) {
    int32_t low = 0, high = c->mergeCount;
    while (low < high) {
      int32_t mid = low + (high - low) / 2;
      if (st->merges[c->mergeOrder[mid]].firstRow <= r1)
        low = mid + 1;
      else
        high = mid;
    }
    w.at = low - 1;
  }
  return w;
}

const CompactTable_MergeArea *nextMerge(MergeWalk *w) {
  const CompactTable_CellStore *st = w->c->table->store;
  if (w->indexed) {
    while (w->at >= 0 && w->c->mergeReach[w->at] >= w->r0) {
      if (w->visits != nullptr) ++*w->visits;
      const CompactTable_MergeArea &m = st->merges[w->c->mergeOrder[w->at--]];
      if (m.lastRow >= w->r0 && m.firstRow <= w->r1) return &m;
    }
    return nullptr;
  }
  while (w->at < st->mergeCount) {
    if (w->visits != nullptr) ++*w->visits;
    const CompactTable_MergeArea &m = st->merges[w->at++];
    if (m.lastRow >= w->r0 && m.firstRow <= w->r1) return &m;
  }
  return nullptr;
}

const CompactTable_MergeArea *mergeAt(const Cells *c, int32_t row, int32_t column) {
  MergeWalk w = mergesIn(c, row, row);
  for (const CompactTable_MergeArea *m = nextMerge(&w); m != nullptr; m = nextMerge(&w))
    if (column >= m->firstColumn && column <= m->lastColumn) return m;
  return nullptr;
}

/* ---- text settings ---- */

int resolve(Layout_State *state, Edr_Style_Context *style, Edr_StyleRule *rule, CompactTable_RuleText *out) {
  Edr_Style_Context_useSingleRule(style, rule);
  int err = Layout_getTextAttrs(state, style, &out->attrs);
  if (err == 0) {
    out->attrs.decoration &= ~(uint32_t)Layout_Text_Collapse;
    int32_t a = 0, d = 0;
    if (out->attrs.font != nullptr) err = Font_getVerticalExtent(out->attrs.font, out->attrs.fontSize, &a, &d);
    out->ascent = a, out->descent = d < 0 ? -d : d;
  }
  if (err == 0) err = Layout_TextAttrs_getCached(&state->layoutContext->cache, &out->attrs, &out->cached);
  if (err == 0) {
    Layout_Style_getColor(style, Edr_StyleP_Color, &out->colour, 1);
    int32_t align = Edr_StyleV_Left;
    Layout_Style_getValue(style, Edr_StyleP_TextAlign, &align);
    switch (align) {
    case Edr_StyleV_Center: case Edr_StyleV_Selection: align = Edr_StyleV_Center; break;
    case Edr_StyleV_Right: case Edr_StyleV_Justify: case Edr_StyleV_Filled: break;
    default: align = Edr_StyleV_Left; break;
    }
    out->align = align;
    int32_t ws = 0;
    Layout_Style_getValue(style, Edr_StyleP_WhiteSpace, &ws);
    out->whiteSpace = ws == Edr_StyleV_Wrap ? Edr_StyleV_Wrap : Edr_StyleV_Nowrap;
    int32_t v = Edr_StyleV_Bottom;
    Layout_Style_getValue(style, Edr_StyleP_KeldaTextBoxVerticalAlignment, &v);
    out->vertical = v == Edr_StyleV_Top || v == Edr_StyleV_Center || v == Edr_StyleV_Justify ? v : Edr_StyleV_Bottom;
    out->indent = 0;
    Layout_Style_getLength(style, Edr_StyleP_TextIndent, &out->indent);
    if (out->indent < 0) out->indent = 0;
    out->rotation = 0;
    Layout_Style_getNumber(style, Edr_StyleP_KeldaCellRotation, &out->rotation);
    if (out->rotation < -90 || out->rotation > 90) out->rotation = 0;
  }
  Edr_Style_Context_useSingleRule(style, nullptr);
  return err;
}

// The index of the cell rule of a cell (the default XF's when its own is
// missing), or -1.
int32_t cellRuleIndex(const Cells *c, const CompactTable_CellData *cell) {
  const CompactTable_Workbook *wb = c->table->workbook;
  if (wb == nullptr || wb->cellRules == nullptr) return -1;
  int32_t index = cell->ruleIndex;
  if (index >= c->cellRuleCount || wb->cellRules->rules[index] == nullptr) index = wb->defaultXf;
  if (index < 0 || index >= c->cellRuleCount || wb->cellRules->rules[index] == nullptr) return -1;
  return index;
}

// The index of a run's own font rule, or -1.
int32_t fontRuleIndex(const Cells *c, const CompactTable_CellData *run) {
  const CompactTable_Workbook *wb = c->table->workbook;
  if (wb == nullptr || run->fontIndex == 0 || run->fontIndex > c->fontRuleCount ||
      wb->fontRules[run->fontIndex - 1] == nullptr)
    return -1;
  return run->fontIndex - 1;
}

// The settings of the cell's rule, or null when the cell has none resolved.
CompactTable_RuleText *cellRule(Cells *c, const CompactTable_CellData *cell) {
  int32_t index = cellRuleIndex(c, cell);
  return index >= 0 && c->cellSlots[index] > 0 ? &c->rules[c->cellSlots[index] - 1] : nullptr;
}

// The run's text settings: its font rule's face, size and colour with the
// cell rule's placement.
CompactTable_RuleText *runRule(Cells *c, const CompactTable_CellData *run, CompactTable_RuleText *cell) {
  int32_t index = fontRuleIndex(c, run);
  return index >= 0 && c->fontSlots[index] > 0 ? &c->rules[c->fontSlots[index] - 1] : cell;
}

// Resolves rule into a new place of the sheet's settings; *slot its place
// plus one. 0 or an error (*slot unchanged).
int addRule(Cells *c, Layout_State *state, Edr_Style_Context *style, Edr_StyleRule *rule, int32_t *slot) {
  if (c->ruleCount == c->ruleCapacity) {
    int32_t capacity = c->ruleCapacity > 0 ? c->ruleCapacity * 2 : 8;
    auto *rules = (CompactTable_RuleText *)Pal_Mem_realloc(c->rules, (size_t)capacity * sizeof(CompactTable_RuleText));
    if (rules == nullptr) return 1;
    c->rules = rules;
    c->ruleCapacity = capacity;
  }
  CompactTable_RuleText *r = &c->rules[c->ruleCount];
  memset(r, 0, sizeof *r);
  int err = resolve(state, style, rule, r);
  if (err != 0) return err;
  *slot = ++c->ruleCount;
  return 0;
}

// Resolves the rules of every cell with text: once each, however many cells
// use it.
int resolveRules(Cells *c, Layout_State *state, Edr_Style_Context *style) {
  const CompactTable *t = c->table;
  const CompactTable_Workbook *wb = t->workbook;
  int32_t count = sheetCellCount(t);
  for (int32_t i = 0; i < count; i++) {
    if ((i + 1) % 1024 == 0) Pal_Thread_allowYield(state->ctx);
    const CompactTable_CellData record = cellAt(t, i), *cell = &record;
    if (!cellHasText(cell)) continue;
    int32_t index = cellRuleIndex(c, cell);
    if (index < 0) continue;
    if (c->cellSlots[index] == 0) {
      int err = addRule(c, state, style, wb->cellRules->rules[index], &c->cellSlots[index]);
      if (err != 0) return err;
    }
    for (const CompactTable_CellData *run = cell; run != nullptr; run = CompactTable_CellData_nextRun(run)) {
      int32_t f = fontRuleIndex(c, run);
      if (f < 0 || c->fontSlots[f] != 0) continue;
      int err = addRule(c, state, style, wb->fontRules[f], &c->fontSlots[f]);
      if (err != 0) return err;
    }
  }
  return 0;
}

/* ---- cell text ---- */

int makeText(CompactTable_RuleText *rt, Edr_Obj source, const uint16_t *text, int32_t length, int32_t width,
             int copy, Edr_Layout_StaticObject **out) {
  *out = nullptr;
  Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(LayoutObject_Text, 0);
  if (o == nullptr) return 1;
  auto *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
  o->source = source;
  t->length = length;
  t->text = (uint16_t *)text;
  if (copy) {
    t->text = (uint16_t *)Pal_Mem_malloc(((size_t)length + 1) * sizeof(uint16_t));
    if (t->text == nullptr) {
      Edr_Layout_StaticObject_destroy(o);
      return 1;
    }
    memcpy(t->text, text, (size_t)length * sizeof(uint16_t));
    t->text[length] = 0;
    o->flags1 |= Layout_Flag1_OwnsData;
  }
  t->colour = rt->colour;
  // One more use of the cached record the sheet holds, given back when the
  // object is destroyed.
  t->attrs = rt->cached;
  t->attrs->refCount++;
  o->flags2 |= Layout_Flag2_CachedAttrs;
  o->box = BoundingBox{0, -rt->descent, width, rt->ascent};
  *out = o;
  return 0;
}

struct Line {
  Edr_Layout_StaticObject *first, *last;
  int32_t width, ascent, descent;
};

void appendToLine(Line *line, Edr_Layout_StaticObject *o, CompactTable_RuleText *rt, int32_t width) {
  o->dx = line->width;
  if (line->last != nullptr)
    line->last->next = o;
  else
    line->first = o;
  line->last = o;
  line->width += width;
  if (rt->ascent > line->ascent) line->ascent = rt->ascent;
  if (rt->descent > line->descent) line->descent = rt->descent;
}

void freeChain(Edr_Layout_StaticObject *o) {
  while (o != nullptr) {
    Edr_Layout_StaticObject *next = o->next;
    Edr_Layout_StaticObject_destroy(o);
    o = next;
  }
}

// Lays one cell's runs into lines within room (no limit when not wrapping).
int layLines(Cells *c, const CompactTable_CellData *cell, CompactTable_RuleText *cellText, int wrap, int32_t room,
             Line *lines, int32_t maxLines, int32_t *lineCount) {
  int32_t n = 0;
  lines[0] = Line{};
  int err = 0;
  for (const CompactTable_CellData *run = cell; run != nullptr && err == 0; run = CompactTable_CellData_nextRun(run)) {
    if (run->text == nullptr) continue;
    CompactTable_RuleText *rt = runRule(c, run, cellText);
    const uint16_t *p = run->text;
    while (*p != 0 && err == 0) {
      if (*p == 10 || *p == 13) {
        // A line break: a new line when wrapping, else nothing shown.
        int pair = p[0] == 13 && p[1] == 10;
        p += 1 + pair;
        if (wrap && n + 1 < maxLines) {
          if (lines[n].ascent == 0) lines[n].ascent = rt->ascent, lines[n].descent = rt->descent;
          lines[++n] = Line{};
        }
        continue;
      }
      // A piece: up to the next break (and, when wrapping, past the spaces
      // that follow the next word).
      const uint16_t *end = p;
      if (wrap) {
        while (*end == ' ') end++;
        while (*end != 0 && *end != ' ' && *end != 10 && *end != 13) end++;
      } else {
        while (*end != 0 && *end != 10 && *end != 13) end++;
      }
      int32_t width = 0;
      err = Layout_TextAttrs_measure(&rt->attrs, p, (int32_t)(end - p), &width);
      if (err != 0) break;
      if (wrap && lines[n].first != nullptr && lines[n].width + width > room && n + 1 < maxLines) {
        lines[++n] = Line{};
        while (*p == ' ') p++; // spaces at the break go
        if (p == end) continue;
        err = Layout_TextAttrs_measure(&rt->attrs, p, (int32_t)(end - p), &width);
        if (err != 0) break;
      }
      Edr_Layout_StaticObject *o = nullptr;
      err = makeText(rt, c->object, p, (int32_t)(end - p), width, c->copyTexts, &o);
      if (err != 0) break;
      appendToLine(&lines[n], o, rt, width);
      p = end;
    }
  }
  if (err != 0) {
    for (int32_t i = 0; i <= n; i++) freeChain(lines[i].first);
    return err;
  }
  if (lines[n].ascent == 0) lines[n].ascent = cellText->ascent, lines[n].descent = cellText->descent;
  *lineCount = n + 1;
  return 0;
}

// Rotated text: lines laid out along the rotated direction (as long as the
// cell's height allows at that angle), turned, and the turned block placed
// in the cell by its alignments: left, centre or right, and top, centre or
// bottom (the default). A right-to-left sheet turns the text the other way
// and places it in the mirrored cell with left and right exchanged.
int layRotated(Cells *c, Edr_Layout_List *out, const CompactTable_CellData *cell, CompactTable_RuleText *rt,
               int64_t left, int64_t right, int64_t top, int64_t bottom) {
  int32_t a = c->mirror != 0 ? -rt->rotation : rt->rotation;
  int64_t sine = sinDegrees(a < 0 ? -a : a), cosine = sinDegrees(90 - (a < 0 ? -a : a));
  if (sine <= 0) return 0;
  int64_t along = (bottom - top) * 65536 / sine - 2 * Inset;
  int wrap = rt->whiteSpace == Edr_StyleV_Wrap;
  if (along < 1) return 0;
  enum { MaxLines = 16 };
  Line lines[MaxLines];
  int32_t count = 0;
  int err = layLines(c, cell, rt, wrap, (int32_t)(along > 0x7FFFFFFF ? 0x7FFFFFFF : along), lines, MaxLines, &count);
  if (err != 0) return err;
  int64_t s = a < 0 ? -sine : sine;
  Wasp_Transform turn = {(int32_t)cosine, (int32_t)s, (int32_t)-s, (int32_t)cosine, 0, 0};
  // The lines turned about the first baseline's start, and their extent.
  Edr_Layout_StaticObject *first = nullptr, *last = nullptr;
  BoundingBox extent = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  int64_t lineTop = 0;
  for (int32_t i = 0; i < count; i++) {
    Line &l = lines[i];
    int64_t baseline = lineTop - (i == 0 ? 0 : l.ascent);
    Edr_Layout_StaticObject *o = l.first;
    l.first = nullptr;
    while (o != nullptr) {
      Edr_Layout_StaticObject *next = o->next;
      o->next = nullptr;
      int64_t ox = o->dx, oy = baseline;
      if (err == 0) err = Wasp_Transform_dup(&turn, &o->transform);
      if (err != 0) {
        Edr_Layout_StaticObject_destroy(o);
        o = next;
        continue;
      }
      o->dx = (int32_t)((ox * cosine - oy * s) / 65536);
      o->dy = (int32_t)((ox * s + oy * cosine) / 65536);
      Point corner[4] = {{o->box.x0, o->box.y0}, {o->box.x1, o->box.y0}, {o->box.x1, o->box.y1}, {o->box.x0, o->box.y1}};
      Point q[4];
      Wasp_Transform_transformPoints(corner, 4, q, &turn);
      BoundingBox b = {q[0].x, q[0].y, q[0].x, q[0].y};
      for (int k = 1; k < 4; k++) BoundingBox_update(&b, q[k]);
      o->box = b;
      BoundingBox placed = {o->dx + b.x0, o->dy + b.y0, o->dx + b.x1, o->dy + b.y1};
      BoundingBox_join(&extent, &placed);
      if (last != nullptr)
        last->next = o;
      else
        first = o;
      last = o;
      o = next;
    }
    lineTop = baseline - l.descent;
  }
  // The cell, inside its insets, in the sheet's coordinates.
  int64_t x0 = c->originX + left + Inset, x1 = c->originX + right - Inset;
  if (c->mirror != 0) {
    int64_t mirrored = c->mirror - x1;
    x1 = c->mirror - x0;
    x0 = mirrored;
  }
  int64_t yTop = -top - Inset, yBottom = -bottom + Inset;
  int32_t align = rt->align;
  if (c->mirror != 0) align = align == Edr_StyleV_Right ? Edr_StyleV_Left : align == Edr_StyleV_Center ? align : Edr_StyleV_Right;
  int64_t dx = align == Edr_StyleV_Center ? (x0 + x1 - extent.x0 - (int64_t)extent.x1) / 2
               : align == Edr_StyleV_Right ? x1 - extent.x1
                                           : x0 - extent.x0;
  int64_t dy = rt->vertical == Edr_StyleV_Top      ? yTop - extent.y1
               : rt->vertical == Edr_StyleV_Center ? (yTop + yBottom - extent.y0 - (int64_t)extent.y1) / 2
                                                   : yBottom - extent.y0;
  for (Edr_Layout_StaticObject *o = first; o != nullptr;) {
    Edr_Layout_StaticObject *next = o->next;
    o->next = nullptr;
    o->dx = (int32_t)(o->dx + dx);
    o->dy = (int32_t)(o->dy + dy);
    Edr_Layout_List_addToEnd(out, o);
    o = next;
  }
  return err;
}

// Notes where a cell's text (the objects of list, cropped) reaches out of
// the cell's own columns, left to right in sheet coordinates.
int noteSpill(Cells *c, Edr_Layout_List *list, int64_t left, int64_t right, int64_t top, int64_t bottom) {
  int64_t x0 = INT64_MAX, x1 = INT64_MIN;
  for (Edr_Layout_StaticObject *o = Edr_Layout_List_getStart(list); o != nullptr; o = o->next) {
    if (o->box.x0 > o->box.x1) continue;
    if ((int64_t)o->box.x0 + o->dx < x0) x0 = (int64_t)o->box.x0 + o->dx;
    if ((int64_t)o->box.x1 + o->dx > x1) x1 = (int64_t)o->box.x1 + o->dx;
  }
  int64_t cellLeft = c->originX + left, cellRight = c->originX + right;
  if (c->mirror != 0) {
    int64_t t = c->mirror - cellRight;
    cellRight = c->mirror - cellLeft, cellLeft = t;
  }
  if (x0 > x1 || (x0 >= cellLeft && x1 <= cellRight)) return 0;
  if (c->spillCount == c->spillCapacity) {
    int32_t capacity = c->spillCapacity > 0 ? c->spillCapacity * 2 : 32;
    size_t bytes = (size_t)capacity * sizeof(Layout_SheetCells_Spill);
    auto *items = (Layout_SheetCells_Spill *)Pal_Mem_realloc(c->spills, bytes);
    if (items == nullptr) return 1;
    c->spills = items;
    c->spillCapacity = capacity;
  }
  c->spills[c->spillCount++] = {(int32_t)x0, (int32_t)x1, (int32_t)-bottom, (int32_t)-top};
  return 0;
}

// Lays the text of cell record index out onto out: placed by its alignment,
// cropped to its cell, its merge area or the free room beside it. With
// spills set, notes where unwrapped text spills out of the cell. With made,
// a number cell not yet shown keeps no text: the text laid out is made for
// the caller, who frees *made once done with out. A number held in a run
// of the store is laid out as with made, its text objects holding copies.
int layCell(Cells *c, Edr_Layout_List *out, int32_t index, int spills = 0, uint16_t **made = nullptr) {
  CompactTable *t = c->table;
  const CompactTable_TableSizes *s = t->sizes;
  const CompactTable_CellData record = cellAt(t, index);
  const CompactTable_CellData *cell = &record;
  if (!cellHasText(cell) || cell->row >= s->rowCount || cell->column >= c->columns) return 0;
  // A number's text is made and kept as it is first shown; that of a
  // number held in a run (its value alone) is made for this layout, which
  // keeps copies of it, so that the run stays packed.
  CompactTable_CellData shownRecord;
  uint16_t *ownMade = nullptr;
  if (cell->type == CompactTable_CellType_Number && made == nullptr && CompactTable_CellStore_inRuns(t->store, index)) {
    c->copyTexts = 1;
    int err = layCell(c, out, index, spills, &ownMade);
    c->copyTexts = 0;
    Pal_Mem_free(ownMade);
    return err;
  }
  if (cell->type == CompactTable_CellType_Number && made != nullptr) {
    *made = nullptr;
    int err = CompactTable_numberCellText(t, cell, made);
    if (err != 0) return err;
    if (*made == nullptr || (*made)[0] == 0) return 0;
    shownRecord = *cell;
    shownRecord.text = *made;
    shownRecord.type = CompactTable_CellType_Unicode;
    cell = &shownRecord;
  } else if (cell->type == CompactTable_CellType_Number) {
    CompactTable_CellData *shown = CompactTable_CellStore_edit(t->store, index);
    if (shown == nullptr) return 1;
    int err = CompactTable_showCellText(t, shown);
    if (err != 0) return err;
    cell = shown;
  }
  int err = 0;
  if (!cellHasText(cell)) return 0;
  CompactTable_RuleText *rt = cellRule(c, cell);
  if (rt == nullptr) return 0;

  const CompactTable_MergeArea *merge = mergeAt(c, cell->row, cell->column);
  int32_t lastColumn = cell->column, lastRow = cell->row;
  if (merge != nullptr) {
    lastColumn = merge->lastColumn, lastRow = merge->lastRow;
  } else {
    int32_t end = CompactTable_lastCenterAtSelectionIndex(t, index);
    if (end >= 0 && rowAt(t, end) == cell->row) lastColumn = columnAt(t, end);
  }
  int64_t left = c->lefts[clampTo(cell->column, 0, c->columns)];
  int64_t right = c->lefts[clampTo(lastColumn + 1, 0, c->columns)];
  int64_t top = rowTop(s, cell->row) - c->band.top, bottom = rowBottom(s, lastRow) - c->band.top;
  int64_t width = right - left;
  int wrap = rt->whiteSpace == Edr_StyleV_Wrap || rt->align == Edr_StyleV_Justify;
  int32_t align = rt->align;

  // The room beside the cell into which unwrapped text may spill.
  int64_t leftSpace = 0, rightSpace = 0;
  if (!wrap && merge == nullptr) {
    int64_t limitLeft = 0, limitRight = -1;
    for (int32_t i = index - 1; i >= 0; i--) {
      const CompactTable_CellData near = cellAt(t, i), *n = &near;
      if (n->row != cell->row) break;
      if (cellHasText(n) || mergeAt(c, n->row, n->column) != nullptr) {
        limitLeft = c->lefts[clampTo(n->column + 1, 0, c->columns)];
        break;
      }
    }
    int32_t count = sheetCellCount(t);
    for (int32_t i = index + 1; i < count; i++) {
      const CompactTable_CellData near = cellAt(t, i), *n = &near;
      if (n->row != cell->row) break;
      if (n->column > lastColumn && (cellHasText(n) || mergeAt(c, n->row, n->column) != nullptr)) {
        limitRight = c->lefts[clampTo(n->column, 0, c->columns)];
        break;
      }
    }
    MergeWalk walk = mergesIn(c, cell->row, cell->row);
    for (const CompactTable_MergeArea *m = nextMerge(&walk); m != nullptr; m = nextMerge(&walk)) {
      const CompactTable_MergeArea &a = *m;
      int64_t aLeft = c->lefts[clampTo(a.firstColumn, 0, c->columns)];
      int64_t aRight = c->lefts[clampTo(a.lastColumn + 1, 0, c->columns)];
      if (a.firstColumn > lastColumn && (limitRight < 0 || aLeft < limitRight)) limitRight = aLeft;
      if (a.lastColumn < cell->column && aRight > limitLeft) limitLeft = aRight;
    }
    leftSpace = left - limitLeft;
    rightSpace = limitRight < 0 ? SpillUnbounded : limitRight - right;
    if (leftSpace < 0) leftSpace = 0;
    if (rightSpace < 0) rightSpace = 0;
  }
  if (rt->rotation != 0) return layRotated(c, out, cell, rt, left, right, top, bottom);
  int64_t room = width - 2 * Inset - rt->indent;
  if (room < 1) return 0;

  enum { MaxLines = 64 };
  Line lines[MaxLines];
  int32_t count = 0;
  err = layLines(c, cell, rt, wrap, (int32_t)room, lines, MaxLines, &count);
  if (err != 0) return err;

  // Vertical placement: lines stacked from the top, then moved down by the
  // room left for bottom and centred text.
  int64_t height = 0;
  for (int32_t i = 0; i < count; i++) height += lines[i].ascent + lines[i].descent;
  int64_t cellHeight = bottom - top, shift = 0;
  if (cellHeight > height) {
    if (rt->vertical == Edr_StyleV_Bottom) shift = cellHeight - height;
    if (rt->vertical == Edr_StyleV_Center) shift = (cellHeight - height) / 2;
  }
  int64_t cursor = -(top + shift);
  int64_t cropLeft = left + Inset, cropRight = right - Inset;
  if (!wrap && merge == nullptr) {
    if (align == Edr_StyleV_Left) cropRight += rightSpace;
    if (align == Edr_StyleV_Center) cropLeft -= leftSpace, cropRight += rightSpace;
    if (align == Edr_StyleV_Right) cropLeft -= leftSpace;
  }
  if (cropRight > left + SpillUnbounded) cropRight = left + SpillUnbounded;
  Edr_Layout_List *cellList = Edr_Layout_List_create();
  if (cellList == nullptr) {
    for (int32_t i = 0; i < count; i++) freeChain(lines[i].first);
    return 1;
  }
  for (int32_t i = 0; i < count; i++) {
    Line &l = lines[i];
    int64_t x;
    if (align == Edr_StyleV_Right)
      x = right - Inset - l.width;
    else if (align == Edr_StyleV_Center)
      x = left + (width - l.width) / 2;
    else
      x = left + Inset + rt->indent;
    int64_t baseline = cursor - l.ascent;
    for (Edr_Layout_StaticObject *o = l.first; o != nullptr;) {
      Edr_Layout_StaticObject *next = o->next;
      o->next = nullptr;
      int64_t ox = c->originX + x + o->dx;
      if (c->mirror != 0) ox = c->mirror - (ox + (o->box.x1 - o->box.x0));
      o->dx = (int32_t)ox;
      o->dy = (int32_t)baseline;
      Edr_Layout_List_addToEnd(cellList, o);
      o = next;
    }
    cursor -= l.ascent + l.descent;
  }
  int64_t cl = c->originX + cropLeft, cr = c->originX + cropRight;
  if (c->mirror != 0) {
    int64_t a = c->mirror - cr;
    cr = c->mirror - cl, cl = a;
  }
  // Text shows within the cell's rows (a line mostly outside them goes).
  BoundingBox crop = {(int32_t)cl, (int32_t)-bottom, (int32_t)cr, (int32_t)-top};
  err = Edr_Layout_List_cropToBox(cellList, &crop, 0);
  if (err == 0 && spills && !wrap && merge == nullptr) err = noteSpill(c, cellList, left, right, top, bottom);
  if (err == 0)
    err = Edr_Layout_List_concatenate(out, cellList);
  else
    Edr_Layout_List_destroyContent(cellList);
  Edr_Layout_List_destroy(cellList);
  return err;
}

/* ---- ranges ---- */

int addIndex(AutoArray *x, int32_t index) { return AutoArray_add(x, (uintptr_t)index) ? 0 : 1; }

int compareIndexes(const void *a, const void *b) {
  uintptr_t x = *(const uintptr_t *)a, y = *(const uintptr_t *)b;
  return x < y ? -1 : x > y;
}

// Sorts and drops repeats.
void sortIndexes(AutoArray *x) {
  if (x->count < 2) return;
  Pal_qsort(x->items, x->count, sizeof(uintptr_t), compareIndexes);
  uint32_t n = 1;
  for (uint32_t i = 1; i < x->count; i++)
    if (x->items[n - 1] != x->items[i]) x->items[n++] = x->items[i];
  x->count = n;
}

// The cells whose text may show in rows r0-r1 and columns c0-c1: the cells
// there, in each row the nearest cell with text on either side (its text
// may spill in), and the first cells of merge areas that reach in.
int collectCells(const Cells *c, const int32_t range[4], AutoArray *out) {
  const CompactTable *t = c->table;
  int32_t r0 = range[0], r1 = range[1], c0 = range[2], c1 = range[3];
  int32_t i = firstCellOfRow(t, r0), end = firstCellOfRow(t, r1 + 1);
  int err = 0;
  while (i < end && err == 0) {
    int32_t row = rowAt(t, i), j = i;
    while (j < end && rowAt(t, j) == row) j++;
    int32_t k = i;
    while (k < j && columnAt(t, k) < c0) k++;
    for (int32_t m = k - 1; m >= i; m--)
      if (const CompactTable_CellData cell = cellAt(t, m); cellHasText(&cell)) {
        err = addIndex(out, m);
        break;
      }
    int32_t m = k;
    for (; m < j && columnAt(t, m) <= c1 && err == 0; m++) err = addIndex(out, m);
    for (; m < j && err == 0; m++)
      if (const CompactTable_CellData cell = cellAt(t, m); cellHasText(&cell)) {
        err = addIndex(out, m);
        break;
      }
    i = j;
  }
  MergeWalk walk = mergesIn(c, r0, r1);
  for (const CompactTable_MergeArea *m = err == 0 ? nextMerge(&walk) : nullptr; m != nullptr && err == 0;
       m = nextMerge(&walk)) {
    const CompactTable_MergeArea &a = *m;
    if (a.lastColumn < c0 || a.firstColumn > c1) continue;
    if (a.firstRow >= r0 && a.firstColumn >= c0 && a.firstColumn <= c1) continue; // among those above
    int32_t index = findCell(t, a.firstRow, a.firstColumn);
    if (index >= 0) err = addIndex(out, index);
  }
  if (err == 0) sortIndexes(out);
  return err;
}

// Lays the text of the cells of the range out as a chain (*chain, *held
// objects); with spills set, the cells' spills replace the noted ones. 0
// or an error (nothing made).
int layRange(Cells *c, const int32_t range[4], Edr_Layout_StaticObject **chain, int32_t *held, int spills = 0) {
  *chain = nullptr;
  *held = 0;
  AutoArray cells;
  AutoArray_initialise(&cells);
  int err = collectCells(c, range, &cells);
  Edr_Layout_List *list = err == 0 ? Edr_Layout_List_create() : nullptr;
  if (err == 0 && list == nullptr) err = 1;
  if (spills) c->spillCount = 0;
  for (uint32_t i = 0; i < cells.count && err == 0; i++) err = layCell(c, list, (int32_t)cells.items[i], spills);
  AutoArray_finalise(&cells);
  if (list == nullptr) return err;
  if (err != 0) {
    Edr_Layout_List_destroyContent(list);
    Edr_Layout_List_destroy(list);
    return err;
  }
  *chain = Edr_Layout_List_getStart(list);
  Edr_Layout_List_destroy(list);
  for (Edr_Layout_StaticObject *o = *chain; o != nullptr; o = o->next) (*held)++;
  return 0;
}

// The first column whose right edge lies right of x (from the sheet's left).
int32_t columnAt(const Cells *c, int64_t x) {
  int32_t low = 0, high = c->columns;
  while (low < high) {
    int32_t mid = low + (high - low) / 2;
    if (c->lefts[mid + 1] <= x)
      low = mid + 1;
    else
      high = mid;
  }
  return low;
}

// The rows and columns of the sheet that box (sheet coordinates) meets:
// range = first row, last row, first column, last column. Columns are
// clamped to the sheet's, so that a box beside the sheet still gets the
// text that spills out to it. 0 when the box misses the sheet's rows.
int rangeOf(const Cells *c, const BoundingBox *box, int32_t range[4]) {
  const CompactTable_TableSizes *s = c->table->sizes;
  if (s->rowCount <= 0 || c->columns <= 0 || box->x0 > box->x1 || box->y0 > box->y1) return 0;
  // Distances down from the sheet's top, within the band's rows.
  const CompactTable_Band &b = c->band;
  int64_t top = b.top - (int64_t)box->y1, bottom = b.top - (int64_t)box->y0;
  if (b.last < b.first || bottom < b.top || top >= rowBottom(s, b.last)) return 0;
  range[0] = rowAt(s, top < b.top ? b.top : top);
  range[1] = rowAt(s, bottom > b.top ? bottom - 1 : b.top);
  if (range[0] < b.first) range[0] = b.first;
  if (range[0] > b.last || range[0] >= s->rowCount) return 0;
  if (range[1] > b.last) range[1] = b.last;
  if (range[1] >= s->rowCount) range[1] = s->rowCount - 1;
  int64_t x0 = (int64_t)box->x0 - c->originX, x1 = (int64_t)box->x1 - c->originX;
  if (c->mirror != 0) {
    int64_t t = c->mirror - box->x1 - c->originX;
    x1 = c->mirror - box->x0 - c->originX;
    x0 = t;
  }
  range[2] = clampTo(columnAt(c, x0), 0, c->columns - 1);
  range[3] = clampTo(columnAt(c, x1 > x0 ? x1 - 1 : x1), range[2], c->columns - 1);
  return 1;
}

// Cell records in rows r0 to r1.
int32_t cellsInRows(const CompactTable *t, int32_t r0, int32_t r1) {
  return firstCellOfRow(t, r1 + 1) - firstCellOfRow(t, r0);
}

void dropWindow(Cells *c) {
  freeChain(c->window);
  c->window = nullptr;
  c->held = 0;
  c->spillCount = 0;
  c->first[0] = c->first[1] = 0;
  c->last[0] = c->last[1] = -1;
}

int covers(const Cells *c, const int32_t range[4]) {
  return c->window != nullptr && range[0] >= c->first[0] && range[1] <= c->last[0] && range[2] >= c->first[1] &&
         range[3] <= c->last[1];
}

// A window around range: half as much again on every side, or the range
// alone when that holds too many cells. 0 when even the range holds too
// many, else 1 with the window in out.
int windowFor(const Cells *c, const int32_t range[4], int32_t out[4]) {
  const CompactTable *t = c->table;
  int32_t rows = range[1] - range[0] + 1, columns = range[3] - range[2] + 1;
  out[0] = range[0] - rows / 2 < c->band.first ? c->band.first : range[0] - rows / 2;
  out[1] = range[1] + rows / 2 > c->band.last ? c->band.last : range[1] + rows / 2;
  if (out[1] >= t->sizes->rowCount) out[1] = t->sizes->rowCount - 1;
  out[2] = clampTo(range[2] - columns / 2, 0, c->columns - 1);
  out[3] = clampTo(range[3] + columns / 2, out[2], c->columns - 1);
  if (cellsInRows(t, out[0], out[1]) <= WindowCells) return 1;
  memcpy(out, range, 4 * sizeof(int32_t));
  return cellsInRows(t, range[0], range[1]) <= WindowCells;
}

// Makes the window cover range when it does not: 1 when it does then, 0
// when the range is too large for a window or on an error (*err).
int windowOver(Cells *c, const int32_t range[4], int *err) {
  *err = 0;
  if (covers(c, range)) return 1;
  int32_t window[4];
  if (!windowFor(c, range, window)) return 0;
  dropWindow(c);
  Edr_Layout_StaticObject *chain = nullptr;
  int32_t held = 0;
  *err = layRange(c, window, &chain, &held, 1);
  if (*err != 0) {
    c->spillCount = 0;
    return 0;
  }
  c->window = chain, c->held = held;
  c->first[0] = window[0], c->last[0] = window[1], c->first[1] = window[2], c->last[1] = window[3];
  return 1;
}

Cells *cellsOf(Edr_Layout_StaticObject *o) {
  if (o == nullptr || o->kind != LayoutObject_SheetCells) return nullptr;
  return ((Layout_SheetCellsPart *)Edr_Layout_StaticObject_part(o))->cells;
}

// The object's own transform with its offset: what takes its cells' places
// to the page.
Wasp_Transform ownTransform(const Edr_Layout_StaticObject *o) {
  Wasp_Transform own = o->transform != nullptr ? *o->transform : *Wasp_Transform_getId();
  own.tx += o->dx;
  own.ty += o->dy;
  return own;
}

int drawChain(Kelda_Context *ctx, Edr_Layout_StaticObject *first, const BoundingBox *visible,
              const Wasp_Transform *full, Renderer_Target *target, Renderer_Options *options, Renderer_Info *info) {
  for (Edr_Layout_StaticObject *o = first; o != nullptr; o = o->next) {
    BoundingBox b = {o->box.x0 + o->dx, o->box.y0 + o->dy, o->box.x1 + o->dx, o->box.y1 + o->dy};
    if (BoundingBox_isOutside(&b, visible)) continue;
    int err = o->kind->draw(ctx, o, visible, full, target, options, info);
    if (err != 0) return err;
  }
  return 0;
}

// The rows of range band by band (each of at most WindowCells cell records,
// at least one row): band gets the rows from first, *next the row after.
void bandOf(const Cells *c, const int32_t range[4], int32_t first, int32_t rows, int32_t band[4]) {
  memcpy(band, range, 4 * sizeof(int32_t));
  band[0] = first;
  int32_t last = first;
  if (rows > 0) {
    last = first + rows - 1;
  } else {
    int32_t start = firstCellOfRow(c->table, first);
    int32_t low = first, high = range[1];
    // The last row whose cells from first stay within the bound.
    while (low < high) {
      int32_t mid = low + (high - low + 1) / 2;
      if (firstCellOfRow(c->table, mid + 1) - start <= WindowCells)
        low = mid;
      else
        high = mid - 1;
    }
    last = low;
  }
  band[1] = last > range[1] ? range[1] : last;
}

/* ---- the object's operations ---- */

int sheetCellsDraw(Kelda_Context *ctx, Edr_Layout_StaticObject *o, const BoundingBox *visible,
                   const Wasp_Transform *view, Renderer_Target *target, Renderer_Options *options,
                   Renderer_Info *info) {
  Cells *c = cellsOf(o);
  if (c == nullptr || c->table == nullptr || c->table->sizes == nullptr || c->table->store == nullptr) return 0;
  Wasp_Transform own = ownTransform(o);
  Wasp_Transform full = own;
  if (view != nullptr) Wasp_Transform_update(&full, view);
  BoundingBox local = *visible;
  BoundingBox_transformInverse(&local, &own);
  int32_t range[4];
  if (!rangeOf(c, &local, range)) return 0;
  if (c->mutexReady) Pal_Thread_doMutexLock(&c->mutex);
  int err = 0;
  int kept = windowOver(c, range, &err);
  if (err == 0 && !kept) {
    // Too many cells to keep: each band is laid out, drawn and freed.
    for (int32_t row = range[0]; row <= range[1] && err == 0;) {
      int32_t band[4];
      bandOf(c, range, row, 0, band);
      Edr_Layout_StaticObject *chain = nullptr;
      int32_t held = 0;
      err = layRange(c, band, &chain, &held);
      if (err == 0) err = drawChain(ctx, chain, &local, &full, target, options, info);
      freeChain(chain);
      row = band[1] + 1;
      if (err == 0) err = Renderer_testShutdown(ctx, options);
    }
    if (c->mutexReady) Pal_Thread_doMutexUnlock(&c->mutex);
    return err;
  }
  if (err == 0) err = drawChain(ctx, c->window, &local, &full, target, options, info);
  if (c->mutexReady) Pal_Thread_doMutexUnlock(&c->mutex);
  return err;
}

int sheetCellsCost(Kelda_Context *, Edr_Layout_StaticObject *, const BoundingBox *, const Wasp_Transform *,
                   Renderer_Target *, Renderer_Options *, uint32_t *cost) {
  *cost = 0xFFFFFFFF;
  return 0;
}

// The box is the one worked out at layout: the sheet and the text that
// spills beyond it.
int sheetCellsGetBBox(Kelda_Context *, Edr_Layout_StaticObject *o, BoundingBox *box) {
  *box = o->box;
  return 0;
}

// The cells' part owns the sheet's working layout record.
void sheetCellsDestroyPart(Edr_Layout_StaticObject *o) {
  Layout_CompactTable_destroy(((Layout_SheetCellsPart *)Edr_Layout_StaticObject_part(o))->cells, 1);
}

const LayoutObject_Ops sheetCellsOps = {sheetCellsDraw, sheetCellsCost, sheetCellsGetBBox,
                                        (int)sizeof(Layout_SheetCellsPart), sheetCellsDestroyPart};

// Joins the extent of the text that may reach beyond the sheet's edges:
// that of the last cell with text of each row (it may spill out on the
// right) and of every turned text. Nothing is kept.
int measureOverflow(Cells *c, Kelda_Context *ctx, BoundingBox *extent) {
  const CompactTable *t = c->table;
  int32_t start = firstCellOfRow(t, c->band.first), count = firstCellOfRow(t, c->band.last + 1);
  Edr_Layout_List *list = Edr_Layout_List_create();
  if (list == nullptr) return 1;
  int err = 0;
  auto measure = [&](int32_t index) {
    // Nothing is kept: a number's text is made for the measure alone.
    uint16_t *made = nullptr;
    err = layCell(c, list, index, 0, &made);
    if (err == 0) {
      BoundingBox b;
      Edr_Layout_List_getBoundingBox(list, &b);
      Layout_Box_join(extent, &b);
    }
    Edr_Layout_List_destroyContent(list);
    Pal_Mem_free(made);
  };
  int32_t pending = -1;
  for (int32_t i = start; i < count && err == 0; i++) {
    if ((i + 1) % 256 == 0) Pal_Thread_allowYield(ctx);
    const CompactTable_CellData record = cellAt(t, i), *cell = &record;
    if (pending >= 0 && rowAt(t, pending) != cell->row) {
      measure(pending);
      pending = -1;
    }
    if (err != 0 || !cellHasText(cell)) continue;
    CompactTable_RuleText *rt = cellRule(c, cell);
    if (rt != nullptr && rt->rotation != 0) {
      measure(i);
      continue;
    }
    pending = i;
  }
  if (err == 0 && pending >= 0) measure(pending);
  Edr_Layout_List_destroy(list);
  return err;
}

// The rows and columns of the sheet that box (page coordinates, the
// object's offset taken off) meets, or all of them without a box. 0 when
// there are none.
int pageRange(const Cells *c, const Edr_Layout_StaticObject *o, const BoundingBox *box, int32_t range[4]) {
  if (box != nullptr) {
    BoundingBox local = {box->x0 - o->dx, box->y0 - o->dy, box->x1 - o->dx, box->y1 - o->dy};
    return rangeOf(c, &local, range);
  }
  int32_t last = c->band.last < c->table->sizes->rowCount ? c->band.last : c->table->sizes->rowCount - 1;
  if (c->columns <= 0 || last < c->band.first) return 0;
  range[0] = c->band.first, range[1] = last, range[2] = 0, range[3] = c->columns - 1;
  return 1;
}

} // namespace

const LayoutObject_Ops *const LayoutObject_SheetCells = &sheetCellsOps;

void Layout_CompactTable_destroy(Layout_CompactTable *c, int) {
  if (c == nullptr) return;
  freeChain(c->window);
  for (int32_t i = 0; i < c->ruleCount; i++) Layout_TextAttrs_releaseCached(c->rules[i].cached);
  Pal_Mem_free(c->rules);
  Pal_Mem_free(c->cellSlots);
  Pal_Mem_free(c->fontSlots);
  if (c->shared != nullptr) Layout_SheetCells_releaseShared(c->shared);
  Pal_Mem_free(c->mergeOrder);
  Pal_Mem_free(c->mergeReach);
  if (c->mutexReady) Pal_Thread_doMutexDestroy(&c->mutex);
  Pal_Mem_free(c->spills);
  Pal_Mem_free(c);
}

int Layout_SheetCells_layOut(Edr_Layout_StaticObject *o, const BoundingBox *box, int32_t firstRow, int32_t rows,
                             Edr_Layout_StaticObject **chain, int32_t *nextRow) {
  if (chain != nullptr) *chain = nullptr;
  if (nextRow != nullptr) *nextRow = -1;
  Cells *c = cellsOf(o);
  if (c == nullptr || chain == nullptr || rows < 0) return 16;
  if (c->table == nullptr || c->table->sizes == nullptr || c->table->store == nullptr) return 0;
  int32_t range[4];
  if (!pageRange(c, o, box, range)) return 0;
  if (rows > 0) {
    if (firstRow > range[1]) return 0;
    int32_t band[4];
    bandOf(c, range, firstRow > range[0] ? firstRow : range[0], rows, band);
    if (nextRow != nullptr && band[1] < range[1]) *nextRow = band[1] + 1;
    memcpy(range, band, sizeof band);
  }
  int32_t held = 0;
  int err = layRange(c, range, chain, &held);
  if (err != 0) {
    if (nextRow != nullptr) *nextRow = -1;
    return err;
  }
  for (Edr_Layout_StaticObject *t = *chain; t != nullptr; t = t->next) {
    t->dx += o->dx;
    t->dy += o->dy;
  }
  return 0;
}

int Layout_SheetCells_forEachText(Edr_Layout_StaticObject *o, const BoundingBox *box, Layout_SheetCells_TextFn fn,
                                  void *data) {
  Cells *c = cellsOf(o);
  if (c == nullptr || fn == nullptr) return 16;
  if (c->table == nullptr || c->table->sizes == nullptr || c->table->store == nullptr) return 0;
  int32_t range[4];
  if (!pageRange(c, o, box, range)) return 0;
  int err = 0;
  for (int32_t row = range[0]; row <= range[1] && err == 0;) {
    int32_t band[4];
    bandOf(c, range, row, 0, band);
    Edr_Layout_StaticObject *chain = nullptr;
    int32_t held = 0;
    err = layRange(c, band, &chain, &held);
    for (Edr_Layout_StaticObject *t = chain; t != nullptr && err == 0; t = t->next) {
      t->dx += o->dx;
      t->dy += o->dy;
      err = fn(t, data);
    }
    freeChain(chain);
    row = band[1] + 1;
  }
  return err;
}

int Layout_SheetCells_spills(Edr_Layout_StaticObject *o, const BoundingBox *box, Layout_SheetCells_Spill **spills,
                             int32_t *count) {
  if (spills != nullptr) *spills = nullptr;
  if (count != nullptr) *count = 0;
  Cells *c = cellsOf(o);
  if (c == nullptr || box == nullptr || spills == nullptr || count == nullptr) return 16;
  if (c->table == nullptr || c->table->sizes == nullptr || c->table->store == nullptr) return 0;
  // The range as drawing finds it, through the object's own transform.
  Wasp_Transform own = ownTransform(o);
  BoundingBox local = *box;
  BoundingBox_transformInverse(&local, &own);
  int32_t range[4];
  if (!rangeOf(c, &local, range)) return 0;
  if (c->mutexReady) Pal_Thread_doMutexLock(&c->mutex);
  int err = 0;
  if (windowOver(c, range, &err) && c->spillCount > 0) {
    *spills = (Layout_SheetCells_Spill *)Pal_Mem_malloc((size_t)c->spillCount * sizeof **spills);
    if (*spills == nullptr) {
      err = 1;
    } else {
      for (int32_t i = 0; i < c->spillCount; i++) {
        Layout_SheetCells_Spill g = c->spills[i];
        g.x0 += o->dx, g.x1 += o->dx, g.yBottom += o->dy, g.yTop += o->dy;
        (*spills)[i] = g;
      }
      *count = c->spillCount;
    }
  }
  if (c->mutexReady) Pal_Thread_doMutexUnlock(&c->mutex);
  return err;
}

int32_t Layout_SheetCells_held(Edr_Layout_StaticObject *o, int32_t range[4], Edr_Layout_StaticObject **first) {
  if (first != nullptr) *first = nullptr;
  Cells *c = cellsOf(o);
  if (c == nullptr) return -1;
  if (first != nullptr) *first = c->window;
  if (range != nullptr) {
    range[0] = c->first[0], range[1] = c->last[0];
    range[2] = c->first[1], range[3] = c->last[1];
  }
  return c->held;
}

/* ---- layout ---- */

namespace {

// The rulers of the band of c: the column ends the sheet's pages share,
// and the row ends of a band of rows of the default height shared too, or
// the band's own. Null out of memory.
Layout_CompactTable_Rulers *bandRulers(Cells *c) {
  const CompactTable_TableSizes *s = c->table->sizes;
  const CompactTable_Band &band = c->band;
  SheetShared *h = c->shared;
  int32_t rows = band.last >= band.first ? band.last - band.first + 1 : 0;
  int32_t own = rows;
  if (band.first >= s->rowsStored && rows > 0) {
    if (h->evenEnds == nullptr) {
      h->evenEnds = (int32_t *)Pal_Mem_malloc((size_t)rows * sizeof(int32_t));
      if (h->evenEnds == nullptr) return nullptr;
      for (int32_t r = 0; r < rows; r++) h->evenEnds[r] = (int32_t)((int64_t)(r + 1) * s->defaultRowHeight);
      h->evenRows = rows;
    }
    if (rows <= h->evenRows) own = 0;
  }
  size_t bytes = sizeof(Layout_CompactTable_Rulers) + (size_t)own * sizeof(int32_t);
  auto *rulers = (Layout_CompactTable_Rulers *)Pal_Mem_calloc(1, bytes);
  if (rulers == nullptr) return nullptr;
  holdShared(h);
  rulers->shared = h;
  rulers->columns = c->columns;
  rulers->rows = rows;
  rulers->columnEnds = h->columnEnds;
  rulers->rowEnds = own > 0 ? (int32_t *)(rulers + 1) : h->evenEnds;
  for (int32_t r = 0; r < own; r++)
    rulers->rowEnds[r] = (int32_t)(CompactTable_rowBottom(s, band.first + r) - band.top);
  return rulers;
}

// Builds the fills, borders and rulers of the band of c and the two
// objects of the page that shows it: *table (the grid) and *text (the
// cells' text, whose box takes in the text that reaches beyond the band's
// edges, and which takes c over); with later, the borders are left to be
// made when the grid is first drawn. 0 or an error (nothing made, c left
// to the caller).
int buildBand(Cells *c, Kelda_Context *ctx, Edr_Obj source, Edr_Layout_StaticObject **table,
              Edr_Layout_StaticObject **text, bool later = false) {
  *table = *text = nullptr;
  CompactTable *t = c->table;
  const CompactTable_TableSizes *s = t->sizes;
  const CompactTable_Band &band = c->band;
  int32_t rows = band.last >= band.first ? band.last - band.first + 1 : 0;
  int64_t height = rows > 0 ? rowBottom(s, band.last) - band.top : 0;
  int err = 0;
  auto *background = (Layout_CompactTable_Background *)Pal_Mem_calloc(1, sizeof(Layout_CompactTable_Background));
  auto *borders =
      later ? nullptr : (Layout_CompactTable_Borders *)Pal_Mem_calloc(1, sizeof(Layout_CompactTable_Borders));
  Layout_CompactTable_Rulers *rulers = bandRulers(c);
  if (background == nullptr || (borders == nullptr && !later) || rulers == nullptr) err = 1;

  // Background fills.
  FillWalk walk = {t, c->lefts, c->originX, c->mirror, background, 0, ctx, band, 0};
  if (err == 0) err = CompactTable_foreachFillInRows(t, band.first, band.last, countFill, &walk);
  if (err == 0 && walk.counted > 0) {
    background->fills = (Layout_CompactTable_Fill *)Pal_Mem_calloc(walk.counted, sizeof(Layout_CompactTable_Fill));
    if (background->fills == nullptr) err = 1;
    if (err == 0) err = CompactTable_foreachFillInRows(t, band.first, band.last, addFill, &walk);
  }
  BoundingBox extent = {c->originX, (int32_t)-height, (int32_t)(c->originX + s->totalWidth), 0};
  if (err == 0) err = measureOverflow(c, ctx, &extent);
  if (err == 0 && borders != nullptr) err = buildBorders(t, c->shared, c->originX, c->mirror, ctx, &band, borders);
  if (err == 0) {
    rulers->x1 = c->originX;
    rulers->firstRow = band.first;
    if (borders != nullptr && borders->verticalCount > 0) {
      int32_t half = CompactTable_getLineHalfWidth(borders->vertical[0].width, borders->vertical[0].flags >> 4);
      rulers->columnHalfWidth = rulers->rowHalfWidth = half;
    }
  }
  Edr_Layout_StaticObject *o = nullptr, *cells = nullptr;
  if (err == 0) {
    o = Edr_Layout_StaticObject_create(LayoutObject_CompactTable, 0);
    cells = Edr_Layout_StaticObject_create(LayoutObject_SheetCells, 0);
    if (o == nullptr || cells == nullptr) err = 1;
  }
  if (err != 0) {
    Pal_Mem_free(o);
    Pal_Mem_free(cells);
    Layout_CompactTable_Background_destroy(background);
    Layout_CompactTable_Borders_destroy(borders);
    Layout_CompactTable_Rulers_destroy(rulers);
    return err;
  }
  auto *part = (Layout_CompactTablePart *)Edr_Layout_StaticObject_part(o);
  part->background = background;
  part->borders = borders;
  part->rulers = rulers;
  part->sheetCells = cells;
  o->source = source;
  BoundingBox box = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  if (borders != nullptr) CompactTable_getBBox(ctx, o, &box);
  BoundingBox sheet = {c->originX, (int32_t)-height, (int32_t)(c->originX + s->totalWidth), 0};
  if (box.x0 > box.x1) box = sheet;
  BoundingBox_join(&box, &sheet);
  o->box = box;
  ((Layout_SheetCellsPart *)Edr_Layout_StaticObject_part(cells))->cells = c;
  cells->source = source;
  cells->box = extent;
  *table = o;
  *text = cells;
  return 0;
}

// A copy of c's settings for another band of the same sheet, with no
// window; null when memory runs out.
Cells *copyCells(const Cells *c, Kelda_Context *ctx) {
  Cells *n = (Cells *)Pal_Mem_calloc(1, sizeof(Cells));
  if (n == nullptr) return nullptr;
  n->object = c->object;
  n->table = c->table;
  n->ctx = ctx;
  n->columns = c->columns;
  n->originX = c->originX;
  n->mirror = c->mirror;
  n->cellRuleCount = c->cellRuleCount;
  n->fontRuleCount = c->fontRuleCount;
  n->last[0] = n->last[1] = -1;
  n->rules = (CompactTable_RuleText *)Pal_Mem_malloc((c->ruleCount > 0 ? (size_t)c->ruleCount : 1) *
                                                     sizeof(CompactTable_RuleText));
  n->cellSlots = (int32_t *)Pal_Mem_malloc((c->cellRuleCount > 0 ? (size_t)c->cellRuleCount : 1) * sizeof(int32_t));
  n->fontSlots = (int32_t *)Pal_Mem_malloc((c->fontRuleCount > 0 ? (size_t)c->fontRuleCount : 1) * sizeof(int32_t));
  holdShared(c->shared);
  n->shared = c->shared;
  n->lefts = c->lefts;
  if (n->rules == nullptr || n->cellSlots == nullptr || n->fontSlots == nullptr) {
    Layout_CompactTable_destroy(n, 1);
    return nullptr;
  }
  // Each copy holds a use of every cached record it refers to.
  for (int32_t i = 0; i < c->ruleCount; i++) {
    n->rules[i] = c->rules[i];
    n->rules[i].cached->refCount++;
  }
  n->ruleCount = n->ruleCapacity = c->ruleCount;
  if (c->cellRuleCount > 0) memcpy(n->cellSlots, c->cellSlots, (size_t)c->cellRuleCount * sizeof(int32_t));
  if (c->fontRuleCount > 0) memcpy(n->fontSlots, c->fontSlots, (size_t)c->fontRuleCount * sizeof(int32_t));
  if (indexMerges(n) != 0) {
    Layout_CompactTable_destroy(n, 1);
    return nullptr;
  }
  if (Pal_Thread_mutexInit(ctx, &n->mutex) == 0) n->mutexReady = 1;
  return n;
}

} // namespace

uint64_t Layout_SheetCells_mergeVisits(Kelda_Context *ctx) {
  Excel_Seams *seams = Excel_makeSeams(ctx);
  return seams != nullptr ? seams->mergeVisits : 0;
}

int Layout_SheetCells_pageRows(Edr_Layout_StaticObject *o, int32_t *first, int32_t *last) {
  if (o == nullptr || first == nullptr || last == nullptr) return 0;
  if (o->kind == LayoutObject_CompactTable) {
    auto *r = (const Layout_CompactTable_Rulers *)((Layout_CompactTablePart *)Edr_Layout_StaticObject_part(o))->rulers;
    if (r == nullptr) return 0;
    *first = r->firstRow, *last = r->firstRow + r->rows - 1;
    return 1;
  }
  Cells *c = cellsOf(o);
  if (c == nullptr) return 0;
  *first = c->band.first, *last = c->band.last;
  return 1;
}

int Layout_SheetCells_cellBox(Edr_Layout_StaticObject *o, int32_t row, int32_t column, BoundingBox *box) {
  Cells *c = cellsOf(o);
  if (c == nullptr || box == nullptr || c->table == nullptr || c->table->sizes == nullptr || c->lefts == nullptr)
    return 0;
  const CompactTable_TableSizes *s = c->table->sizes;
  if (row < c->band.first || row > c->band.last || row >= s->rowCount || column < 0 || column >= c->columns)
    return 0;
  int32_t lastRow = row, lastColumn = column;
  if (const CompactTable_MergeArea *m = mergeAt(c, row, column))
    if (m->firstRow == row && m->firstColumn == column) lastRow = m->lastRow, lastColumn = m->lastColumn;
  int64_t left = c->originX + c->lefts[column];
  int64_t right = c->originX + c->lefts[clampTo(lastColumn + 1, column + 1, c->columns)];
  if (c->mirror != 0) {
    int64_t a = c->mirror - right;
    right = c->mirror - left, left = a;
  }
  int64_t top = rowTop(s, row) - c->band.top, bottom = rowBottom(s, lastRow) - c->band.top;
  *box = BoundingBox{(int32_t)(left + o->dx), (int32_t)(o->dy - bottom), (int32_t)(right + o->dx),
                     (int32_t)(o->dy - top)};
  return 1;
}

int Layout_SheetCells_usedBox(Edr_Layout_StaticObject *o, BoundingBox *box) {
  Cells *c = cellsOf(o);
  if (c == nullptr || box == nullptr || c->table == nullptr || c->table->sizes == nullptr || c->lefts == nullptr ||
      c->band.last < c->band.first)
    return 0;
  const CompactTable *t = c->table;
  const int32_t b0 = c->band.first, b1 = c->band.last;
  int32_t r0 = INT32_MAX, r1 = -1, c0 = INT32_MAX, c1 = -1;
  auto take = [&](int32_t firstRow, int32_t lastRow, int32_t firstColumn, int32_t lastColumn) {
    if (lastRow < b0 || firstRow > b1 || lastColumn < firstColumn) return;
    if (firstRow < b0) firstRow = b0;
    if (lastRow > b1) lastRow = b1;
    if (firstRow < r0) r0 = firstRow;
    if (lastRow > r1) r1 = lastRow;
    if (firstColumn < c0) c0 = firstColumn;
    if (lastColumn > c1) c1 = lastColumn;
  };
  // The cell records of the page's rows, in row order: the first and the
  // last give the rows, and the cells, walked once in order, the columns.
  const int32_t start = firstCellOfRow(t, b0), end = firstCellOfRow(t, b1 + 1);
  if (start < end) {
    int32_t left = INT32_MAX, right = -1;
    for (int32_t i = start; i < end; i++) {
      int32_t column = columnAt(t, i);
      if (column < left) left = column;
      if (column > right) right = column;
    }
    take(rowAt(t, start), rowAt(t, end - 1), left, right);
  }
  MergeWalk w = mergesIn(c, b0, b1);
  for (const CompactTable_MergeArea *m = nextMerge(&w); m != nullptr; m = nextMerge(&w))
    take(m->firstRow, m->lastRow, m->firstColumn, m->lastColumn);
  int32_t reach[4];
  for (int i = 0; CompactTable_Tbl_reach(t, i, reach); i++) take(reach[0], reach[1], reach[2], reach[3]);
  if (r1 < 0) return 0;
  c0 = clampTo(c0, 0, c->columns - 1), c1 = clampTo(c1, c0, c->columns - 1);
  BoundingBox first, last;
  if (!Layout_SheetCells_cellBox(o, r0, c0, &first) || !Layout_SheetCells_cellBox(o, r1, c1, &last)) return 0;
  *box = first;
  BoundingBox_join(box, &last);
  return 1;
}

int32_t Layout_SheetCells_pageAt(Edr_Layout_StaticObject *o, int64_t down, int64_t *top) {
  if (top != nullptr) *top = 0;
  Cells *c = cellsOf(o);
  if (c == nullptr || c->table == nullptr || c->table->sizes == nullptr || c->band.last < c->band.first) return -1;
  const CompactTable_TableSizes *s = c->table->sizes;
  int32_t page = 0, first = c->band.first, last = c->band.last;
  while (last + 1 < s->rowCount && rowBottom(s, last) - c->band.top <= down) {
    first = last + 1;
    last = bandEnd(s, first);
    page++;
  }
  if (top != nullptr) *top = rowTop(s, first) - c->band.top;
  return page;
}

int32_t Layout_SheetCells_nextPageRow(Edr_Layout_StaticObject *o) {
  Cells *c = cellsOf(o);
  if (c == nullptr || c->table == nullptr || c->table->sizes == nullptr) return -1;
  return c->band.last >= c->band.first && c->band.last + 1 < c->table->sizes->rowCount ? c->band.last + 1 : -1;
}

namespace {

// Whether rows first to last of t show more than the empty grid does, or
// than every row of the sheet shows: a filled default format and a column
// styled down all the sheet's rows paint each page that is made, and make
// none by themselves, as the empty grid makes none.
bool rowsHold(const CompactTable *t, int32_t first, int32_t last) {
  if (CompactTable_firstCellIndexOfRow(t, first) < CompactTable_firstCellIndexOfRow(t, last + 1)) return true;
  const CompactTable_Workbook *wb = t->workbook;
  for (int32_t i = 0; t->store != nullptr && i < t->store->mergeCount; i++)
    if (t->store->merges[i].firstRow <= last && t->store->merges[i].lastRow >= first) return true;
  int32_t lastRow = t->sizes->rowCount - 1;
  for (int32_t i = 0; t->defaults != nullptr && i < t->defaults->count; i++) {
    const CompactTable_DefaultRun &d = t->defaults->runs[i];
    if (d.firstRow > last || d.lastRow < first || wb == nullptr || d.xf >= wb->xfCount) continue;
    if (d.firstRow <= 0 && d.lastRow >= lastRow) continue; // down every row
    // A styled row or column shows its fill and its borders.
    const CompactTable_XF &x = wb->xfs[d.xf];
    bool shows = x.fls != 0;
    for (int k = 0; k < 6 && !shows; k++) shows = x.borderStyle[k] != 0;
    if (shows) return true;
  }
  int32_t reach[4];
  for (int i = 0; CompactTable_Tbl_reach(t, i, reach); i++)
    if (reach[0] <= last && reach[1] >= first) return true;
  return false;
}

} // namespace

int32_t Layout_SheetCells_pageAfter(Edr_Layout_StaticObject *o, int32_t firstRow, int *holds) {
  if (holds != nullptr) *holds = 1;
  Cells *c = cellsOf(o);
  if (c == nullptr || c->table == nullptr || c->table->sizes == nullptr) return -1;
  const CompactTable_TableSizes *s = c->table->sizes;
  if (firstRow < 0 || firstRow >= s->rowCount) return -1;
  int32_t last = bandEnd(s, firstRow);
  if (holds != nullptr) *holds = rowsHold(c->table, firstRow, last);
  return last + 1 < s->rowCount ? last + 1 : -1;
}

int Layout_SheetCells_layOutPage(Kelda_Context *ctx, Edr_Layout_StaticObject *o, int32_t firstRow,
                                 Edr_Layout_StaticObject **table, Edr_Layout_StaticObject **text, int32_t *nextRow) {
  if (table != nullptr) *table = nullptr;
  if (text != nullptr) *text = nullptr;
  if (nextRow != nullptr) *nextRow = -1;
  Cells *c = cellsOf(o);
  if (c == nullptr || table == nullptr || text == nullptr) return 16;
  const CompactTable_TableSizes *s = c->table != nullptr ? c->table->sizes : nullptr;
  if (s == nullptr || c->table->store == nullptr || c->table->borders == nullptr || firstRow < 0 ||
      firstRow >= s->rowCount)
    return 0;
  Cells *n = copyCells(c, ctx);
  if (n == nullptr) return 1;
  n->band = CompactTable_Band{firstRow, bandEnd(s, firstRow), rowTop(s, firstRow)};
  int err = buildBand(n, ctx, o->source, table, text, true);
  if (err != 0) {
    Layout_CompactTable_destroy(n, 1);
    return err;
  }
  // Placed where the first page has its sheet.
  (*table)->dx = (*text)->dx = o->dx;
  (*table)->dy = (*text)->dy = o->dy;
  if (nextRow != nullptr && n->band.last + 1 < s->rowCount) *nextRow = n->band.last + 1;
  return 0;
}

/* ---- layout ---- */

int Layout_processCompactTable(Layout_State *state, Layout_Item *item) {
  if (state == nullptr || item == nullptr || item->object == nullptr) return 16;
  CompactTable **slot = Edr_getCompactTableData(item->object);
  CompactTable *table = slot != nullptr ? *slot : nullptr;
  if (table == nullptr || table->sizes == nullptr || table->store == nullptr || table->borders == nullptr)
    return 0;
  const CompactTable_TableSizes *s = table->sizes;
  Cells *c = (Cells *)Pal_Mem_calloc(1, sizeof(Cells));
  if (c == nullptr) return 1;
  c->object = item->object;
  c->table = table;
  c->ctx = state->ctx;
  c->originX = state->block.lineStartX;
  c->columns = s->columnCount;
  c->last[0] = c->last[1] = -1;
  // The first page of a tall sheet holds its first rows; the page code
  // adds the pages of the others (Layout_SheetCells_layOutPage).
  c->band = CompactTable_Band{0, s->rowCount > 0 ? bandEnd(s, 0) : -1, 0};
  int err = 0;
  Edr_Style_Context *style = item->style;
  if (style != nullptr) {
    Edr_Style_Context_newRef(style);
    err = Edr_Style_Context_copyAndRelease(&style);
    if (err != 0) {
      Edr_Style_Context_destroy(style); // the reference taken above
      Layout_CompactTable_destroy(c, 1);
      return err;
    }
  }
  if (Pal_Thread_mutexInit(state->ctx, &c->mutex) == 0) c->mutexReady = 1;
  const CompactTable_Workbook *wb = table->workbook;
  c->cellRuleCount = wb != nullptr && wb->cellRules != nullptr ? wb->cellRules->count : 0;
  c->fontRuleCount = wb != nullptr ? wb->fontRuleCount : 0;
  c->cellSlots = (int32_t *)Pal_Mem_calloc(c->cellRuleCount > 0 ? c->cellRuleCount : 1, sizeof(int32_t));
  c->fontSlots = (int32_t *)Pal_Mem_calloc(c->fontRuleCount > 0 ? c->fontRuleCount : 1, sizeof(int32_t));
  c->shared = newShared(s);
  c->lefts = c->shared != nullptr ? c->shared->lefts : nullptr;
  if (c->cellSlots == nullptr || c->fontSlots == nullptr || c->lefts == nullptr) err = 1;
  if (err == 0) err = indexMerges(c);
  if (err == 0 && table->rightToLeft) c->mirror = s->totalWidth + 2 * (int64_t)c->originX;
  if (err == 0 && style != nullptr) err = resolveRules(c, state, style);
  Edr_Style_Context_destroy(style);
  Edr_Layout_StaticObject *o = nullptr, *text = nullptr;
  if (err == 0) err = buildBand(c, state->ctx, item->object, &o, &text);
  if (err != 0) {
    Layout_CompactTable_destroy(c, 1);
    return err;
  }
  if (c->band.last + 1 < s->rowCount) {
    // A sheet of several pages: its line holds all its rows (as far as
    // page coordinates reach), so that what follows in the flow comes
    // below them; the page code moves it to the sheet's last page.
    int32_t all = (int32_t)-(s->totalHeight < 0x40000000 ? s->totalHeight : 0x40000000);
    if (o->box.y0 > all) o->box.y0 = all;
    text->box.y0 = o->box.y0;
  }
  BoundingBox box = o->box, extent = text->box;
  Edr_Layout_List_setZorder(state->lineList, 0);
  Edr_Layout_List_addToBeginning(state->lineList, o);
  Edr_Layout_List_setZorder(state->lineList, Layout_ZOrder_Normal);
  Edr_Layout_List_addToEnd(state->lineList, text);
  int32_t reached = box.x1 > extent.x1 ? box.x1 : extent.x1;
  if (reached > state->block.lineStartX) state->block.lineStartX = reached;
  // The sheet may reach past the line's end: a page that follows its
  // content grows to hold all of it.
  if (reached > state->rightmostX) state->rightmostX = reached;
  return 0;
}

void Layout_SheetCells_releaseShared(void *shared) {
  auto *h = (SheetShared *)shared;
  if (h == nullptr || __atomic_sub_fetch(&h->users, 1, __ATOMIC_ACQ_REL) != 0) return;
  Pal_Mem_free(h->evenEnds);
  Pal_Mem_free(h);
}

int Layout_SheetCells_makeBorders(Kelda_Context *ctx, Edr_Layout_StaticObject *table) {
  if (table == nullptr || table->kind != LayoutObject_CompactTable) return 0;
  auto *part = (Layout_CompactTablePart *)Edr_Layout_StaticObject_part(table);
  Cells *c = part->borders == nullptr && part->sheetCells != nullptr ? cellsOf(part->sheetCells) : nullptr;
  if (c == nullptr || c->table == nullptr || c->table->sizes == nullptr || c->table->borders == nullptr) return 0;
  if (c->mutexReady) Pal_Thread_doMutexLock(&c->mutex);
  int err = 0;
  if (part->borders == nullptr) {
    auto *borders = (Layout_CompactTable_Borders *)Pal_Mem_calloc(1, sizeof(Layout_CompactTable_Borders));
    err = borders == nullptr ? 1 : buildBorders(c->table, c->shared, c->originX, c->mirror, ctx, &c->band, borders);
    if (err != 0) {
      Layout_CompactTable_Borders_destroy(borders);
    } else {
      auto *rulers = (Layout_CompactTable_Rulers *)part->rulers;
      if (rulers != nullptr && borders->verticalCount > 0) {
        int32_t half = CompactTable_getLineHalfWidth(borders->vertical[0].width, borders->vertical[0].flags >> 4);
        rulers->columnHalfWidth = rulers->rowHalfWidth = half;
      }
      part->borders = borders;
    }
  }
  if (c->mutexReady) Pal_Thread_doMutexUnlock(&c->mutex);
  return err;
}
