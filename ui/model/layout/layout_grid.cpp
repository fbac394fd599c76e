// The Grid kind of layout manager: children in the cells of a table of rows
// and columns, a highlighted cell (the display position) and a scroll
// offset (the drag position) that follows it in one of four modes.
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "ui/model/layout/layout_helpers.h"
#include "ui/model/layout/layout_properties.h"
#include "ui/model/ui_model_slot.h"

namespace {

// The lowest two bits of type hold the mode, read as type & 3; the Type values are flags added to
// it. 0x8002, for example, is ModeKeepInView with TypeStartY.
enum {
  ModeCentred = 0,
  ModeProportional = 1,
  ModeKeepInView = 2,
  ModeFree = 3,
  TypeNoFollow = 0x1000,
  TypeSkipDisabled = 0x2000,
  TypeNoHighlight = 0x4000,
  TypeStartY = 0x8000,
  TypeStartX = 0x10000,
  TypeReportFlag = 0x20000,
  // The largest index a per-cell size may have.
  MaxCellIndex = 65536
};

struct Grid {
  // Must stay first: grid() casts the LayoutManager pointer back to Grid.
  LayoutManager base;
  int type;
  int wrapType;
  // Zero or more is a fixed count (0 is treated as 1); −1 takes as many as fit the view. In a
  // table of fixed cells −2 derives the count from the number of children and the other axis, and
  // when both are −2 the columns are derived.
  int rows, cols; // configured
  // A negative step sizes that axis by the children and sends the whole table through recalcSized;
  // a positive one is the cell size before zoom.
  int32_t stepX, stepY;
  int32_t cellW, cellH;
  int32_t sepX, sepY;
  // Grid coordinate of the highlighted cell's start; it may lie between two cells while it is
  // being moved.
  LayoutPair display;
  // Scroll offset, with the margin left out: the view's left edge shows grid x = drag.x + marginL.
  LayoutPair drag;
  // 1 lets the next layout scroll after display in the centred and keep-in-view modes; moving the
  // drag position clears it, so that a layout does not recentre on display.
  int follow;
  LayoutManagerGrid_HighlightFn highlight;
  void *userData;
  int changeFlags;
  int realRows, realCols;
  int32_t totalW, totalH;
  int32_t rangeX, rangeY;
  // Allocated entries, which may exceed realCols because the arrays are not shrunk.
  int colCap;
  int32_t *colW;
  int rowCap;
  int32_t *rowH;
  int32_t marginL, marginR, marginT, marginB;
  LayoutAnimateInData animateIn;
  LayoutDragDrop *dragDrop;
  int childCap;
  LayoutPair *childSize;
  int childCount; // entries of childSize filled by the last recalculation
  LayoutPair *overrides;
  int overrideCap;
  LayoutManagerGrid_UnitConverterFn convert;
  void *convertData;
  int32_t zoom;
  int rangeDirty;
  int lastCount;
  int firstVisible, lastVisible;
  int firstRow, lastRow, firstCol, lastCol;
  // Starts at 1 and rises by 2 when the visible range differs, so a caller can compare it with the
  // value it kept.
  int stamp;
  LayoutPair reported;
  int32_t elasticL, elasticR, elasticMaxY, elasticMinY;
  int32_t elastic;
};

Grid *grid(LayoutManager *lm) { return (Grid *)lm; }

// Pixels times the 16.16 zoom, signed, rounded to the nearest pixel.
int32_t zoomed(int32_t v, int32_t zoom) { return Pal_saturate32(((int64_t)v * zoom + 0x8000) >> 16); }
void defaultConvert(void *, const LayoutPair *in, int32_t zoom, LayoutPair *out) {
  out->x = zoomed(in->x, zoom);
  out->y = zoomed(in->y, zoom);
}

void convert(Grid *g, LayoutPair in, LayoutPair *out) {
  *out = {0, 0};
  g->convert(g->convertData, &in, g->zoom, out);
}

LayoutPair viewOf(LayoutContainer *c) {
  LayoutPair v = {0, 0};
  if (c != nullptr) c->methods->element.getDimension(LayoutContainer_element(c), &v);
  return v;
}

int countOf(LayoutContainer *c) { return c != nullptr ? c->methods->getNumElements(c) : 0; }

// Grows an int32 array to at least n entries.
int growInts(int32_t **a, int *cap, int n) {
  if (n <= *cap) return 0;
  int32_t *p = (int32_t *)Pal_Mem_realloc(*a, (size_t)n * sizeof(int32_t));
  // *a and *cap keep their old values on failure, so they still describe the same array.
  if (p == nullptr) return Error_OutOfMemory;
  *a = p;
  *cap = n;
  return 0;
}

int growPairs(LayoutPair **a, int *cap, int n) {
  if (n <= *cap) return 0;
  LayoutPair *p = (LayoutPair *)Pal_Mem_realloc(*a, (size_t)n * sizeof(LayoutPair));
  if (p == nullptr) return Error_OutOfMemory;
  *a = p;
  *cap = n;
  return 0;
}

// Rounds up, so that a partly filled last row counts: 7 children in 3 columns need 3 rows.
int ceilDiv(int a, int b) { return b <= 0 ? a : (a + b - 1) / b; }
int atLeastOne(int v) { return v < 1 ? 1 : v; }

// Columns (or rows) of fixed cells that fit in a view: at least 1, and 1
// when a cell with its separation has no extent.
int fitting(int configured, int32_t step, int32_t view, int32_t cell, int32_t sep) {
  int c;
  // n cells have n − 1 separations, so one separation is added to the view before dividing: a view
  // of 320 with cells of 100 and separation 10 gives 330 / 110 = 3, and 3 × 100 + 2 × 10 is
  // exactly 320.
  if (configured >= 0) c = configured;
  else if (step == 0) c = 1;
  else if ((int64_t)cell + sep <= 0) c = 1;
  else c = (int)(((int64_t)view + sep) / ((int64_t)cell + sep));
  return c < 1 ? 1 : c;
}

void finishTotals(Grid *g, LayoutPair view) {
  // Free scrolling uses no margins and ranges over the part of the table that exceeds the view.
  // This runs after the other modes' values are set because it replaces them; the range is
  // negative when the table is smaller than the view.
  if ((g->type & 3) == ModeFree) {
    g->marginL = g->marginR = g->marginT = g->marginB = 0;
    g->rangeX = Pal_saturate32((int64_t)g->totalW - view.x);
    g->rangeY = Pal_saturate32((int64_t)g->totalH - view.y);
  }
}

int recalcFixed(Grid *g, LayoutPair view, int n) {
  int c = fitting(g->cols, g->stepX, view.x, g->cellW, g->sepX);
  int r = fitting(g->rows, g->stepY, view.y, g->cellH, g->sepY);
  if (g->cols == -2) c = atLeastOne(ceilDiv(n, r));
  else if (g->rows == -2) r = atLeastOne(ceilDiv(n, c));
  // Rows that would hold no child are dropped: 5 children with 3 columns and room for 4 rows give
  // 5 / 3 rounded up, 2 rows.
  if (g->rows < 0 && (int64_t)n < (int64_t)c * r) r = atLeastOne(ceilDiv(n, c));
  // Both arrays must have room before the counts are changed, because other methods index them up
  // to realCols and realRows.
  int rc = growInts(&g->colW, &g->colCap, c);
  if (rc == 0) rc = growInts(&g->rowH, &g->rowCap, r);
  if (rc != 0) return rc;
  for (int i = 0; i < c; i++) g->colW[i] = g->cellW;
  for (int i = 0; i < r; i++) g->rowH[i] = g->cellH;
  g->realCols = c;
  g->realRows = r;
  g->totalW = Pal_saturate32((int64_t)c * g->cellW + (int64_t)(c - 1) * g->sepX);
  g->totalH = Pal_saturate32((int64_t)r * g->cellH + (int64_t)(r - 1) * g->sepY);
  g->marginL = g->marginR = g->cellW / 2;
  g->marginT = g->marginB = g->cellH / 2;
  // Positions are cell starts, so the range ends at the start of the last cell: 3 columns of 100
  // with separation 10 total 320, and 320 − 100 = 220 is where the third begins.
  g->rangeX = Pal_saturate32((int64_t)g->totalW - g->cellW);
  g->rangeY = Pal_saturate32((int64_t)g->totalH - g->cellH);
  finishTotals(g, view);
  return 0;
}

struct SizeWalk {
  Grid *g;
  int index, n;
};

int recordSize(LayoutElement *e, void *data) {
  SizeWalk *w = (SizeWalk *)data;
  // childSize has n entries, so the walk ends there even if the container offers more slots.
  if (w->index >= w->n) return 0;
  Grid *g = w->g;
  int i = w->index++;
  LayoutPair s = {0, 0};
  // An override replaces both axes and goes through the unit converter. Otherwise the child's own
  // dimension counts, except on an axis with a step of 0 or more, which takes the cell size.
  if (i < g->overrideCap && g->overrides[i].x >= 0) {
    convert(g, g->overrides[i], &s);
  } else {
    if (e != nullptr) e->methods->getDimension(e, &s);
    if (g->stepX >= 0) s.x = g->cellW;
    if (g->stepY >= 0) s.y = g->cellH;
  }
  g->childSize[i] = s;
  return 1;
}

// Cells sized by the children: assigns child k to row k / c, column k mod
// c, dropping columns (or rows) that overflow the view as configured.
int recalcSized(Grid *g, LayoutPair view, int n, LayoutContainer *container) {
  if (n <= 0) return 0;
  int rc = growPairs(&g->childSize, &g->childCap, n);
  if (rc != 0) return rc;
  for (int i = 0; i < n; i++) g->childSize[i] = {0, 0};
  SizeWalk sw = {g, 0, n};
  container->methods->foreach(container, recordSize, &sw);
  g->childCount = n;
  // Without a fixed count or a positive step the columns start at n, a single row, and the loop
  // below may lower them.
  int c = g->cols >= 0 ? g->cols : g->stepX <= 0 ? n : fitting(-1, g->stepX, view.x, g->cellW, g->sepX);
  int r = g->rows >= 0 ? g->rows : g->stepY <= 0 ? n : fitting(-1, g->stepY, view.y, g->cellH, g->sepY);
  if (c < 1) c = 1;
  if (r < 1) r = 1;
  if (g->cols == -2) c = atLeastOne(ceilDiv(n, r));
  int usedCols = 0, usedRows = 0;
  int64_t totalW = 0, totalH = 0;
  for (;;) {
    // Grown again on each pass, because fewer rows can mean more columns than the arrays were
    // sized for.
    rc = growInts(&g->colW, &g->colCap, c);
    if (rc == 0) rc = growInts(&g->rowH, &g->rowCap, r);
    if (rc != 0) return rc;
    for (int i = 0; i < c; i++) g->colW[i] = 0;
    for (int i = 0; i < r; i++) g->rowH[i] = 0;
    usedCols = usedRows = 0;
    bool restart = false;
    if (g->cols == -2) {
      // Column by column.
      for (int col = 0; col < c && !restart; col++) {
        for (int row = 0; row < r; row++) {
          int k = row * c + col;
          if (k >= n) break;
          LayoutPair s = g->childSize[k];
          if (s.x > g->colW[col]) g->colW[col] = s.x;
          if (s.y > g->rowH[row]) g->rowH[row] = s.y;
          if (col + 1 > usedCols) usedCols = col + 1;
          if (row + 1 > usedRows) usedRows = row + 1;
          totalH = 0;
          for (int j = 0; j < usedRows; j++) totalH += g->rowH[j] + (j > 0 ? g->sepY : 0);
          // Removing a row changes which child is in which cell, so measuring restarts with the
          // columns recomputed. Six children of height 100 in 3 rows without separation exceed a
          // view of 250 at the third row, which gives r = 2 and c = 3.
          if (g->rows == -1 && totalH > view.y && r > 1) {
            r = col == 0 ? (row < 1 ? 1 : row) : r - 1;
            c = atLeastOne(ceilDiv(n, r));
            restart = true;
            break;
          }
        }
      }
    } else {
      int prevRow = 0;
      for (int k = 0; k < n; k++) {
        int row = k / c, col = k % c;
        if (row >= r) break;
        LayoutPair s = g->childSize[k];
        if (s.x > g->colW[col]) g->colW[col] = s.x;
        if (col + 1 > usedCols) usedCols = col + 1;
        totalW = 0;
        for (int j = 0; j < usedCols; j++) totalW += g->colW[j] + (j > 0 ? g->sepX : 0);
        // Fewer columns reassign the children, so measuring restarts. Four children of width 100
        // in a view of 250 without separation start with c = 4; the third brings the total to 300,
        // so c becomes 2. c falls at each such restart and a single column is accepted at whatever
        // width, so the loop ends.
        if (g->cols == -1 && totalW > view.x && c > 1) {
          c = row == 0 ? (col < 1 ? 1 : col) : c - 1;
          restart = true;
          break;
        }
        if (s.y > g->rowH[row]) g->rowH[row] = s.y;
        if (row + 1 > usedRows) usedRows = row + 1;
        totalH = 0;
        for (int j = 0; j < usedRows; j++) totalH += g->rowH[j] + (j > 0 ? g->sepY : 0);
        // The first two rows stay even when they are higher than the view. From the third on, a
        // row that goes past it loses its height and ends the walk; children outside the table are
        // hidden by layoutStep.
        if (g->rows == -1 && totalH > view.y && row >= 2) {
          totalH -= g->rowH[row] + g->sepY;
          g->rowH[row] = 0;
          usedRows = prevRow + 1;
          break;
        }
        prevRow = row;
      }
    }
    if (!restart) break;
  }
  totalW = 0;
  totalH = 0;
  for (int j = 0; j < usedCols; j++) totalW += g->colW[j] + (j > 0 ? g->sepX : 0);
  for (int j = 0; j < usedRows; j++) totalH += g->rowH[j] + (j > 0 ? g->sepY : 0);
  g->realCols = usedCols;
  g->realRows = usedRows;
  g->totalW = Pal_saturate32(totalW);
  g->totalH = Pal_saturate32(totalH);
  // Cells differ in size, so the margin is half the average one: 320 over 3 columns gives 106 / 2
  // = 53, and the range is 320 − 2 × 53 = 214.
  g->marginL = g->marginR = usedCols > 0 ? (g->totalW / usedCols) / 2 : 0;
  g->marginT = g->marginB = usedRows > 0 ? (g->totalH / usedRows) / 2 : 0;
  g->rangeX = Pal_saturate32((int64_t)g->totalW - 2 * (int64_t)g->marginL);
  g->rangeY = Pal_saturate32((int64_t)g->totalH - 2 * (int64_t)g->marginT);
  finishTotals(g, view);
  return 0;
}

int recalculate(Grid *g, LayoutContainer *c, LayoutPair view, int n) {
  int f = g->changeFlags;
  bool sized = g->stepX < 0 || g->stepY < 0;
  // Bit 2 rebuilds only when children size the table and no per-cell sizes were set; alone it
  // otherwise stays pending. Bits 1, 4 and 8 rebuild the table whatever its kind.
  bool want = (f & (1 | 4 | 8)) != 0 || ((f & 2) != 0 && sized && g->overrideCap == 0);
  if (!want) return 0;
  g->changeFlags = 0;
  if (f & 4) g->rangeDirty = 1;
  LayoutPair cell;
  convert(g, {g->stepX > 0 ? g->stepX : 0, g->stepY > 0 ? g->stepY : 0}, &cell);
  g->cellW = cell.x;
  g->cellH = cell.y;
  if (!sized) return recalcFixed(g, view, n);
  return recalcSized(g, view, n, c);
}

int32_t startOf(const int32_t *sizes, int count, int index, int32_t sep) {
  int64_t s = 0;
  for (int i = 0; i < index && i < count; i++) s += (int64_t)sep + sizes[i];
  return Pal_saturate32(s);
}

/* ---- positions (Part of the navigation) ---- */

// The cell holding a grid-coordinate point, and that cell's start.
void indexForPosition(Grid *g, LayoutPair p, LayoutPair *index, LayoutPair *start) {
  // Finds the nearest cell start: a point belongs to cell i until it reaches the cell's middle
  // plus one separation. With cells of 100 and separation 10, x = 59 gives column 0 and x = 60
  // gives column 1, start 110. Past the last middle the index is realCols, one beyond the table,
  // so a caller that reads colW with it must check or clamp it first.
  int64_t x = p.x < 0 ? 0 : p.x > g->totalW ? g->totalW : p.x;
  int64_t y = p.y < 0 ? 0 : p.y > g->totalH ? g->totalH : p.y;
  int64_t s = 0;
  int col = g->realCols;
  int64_t colStart = s;
  for (int i = 0; i < g->realCols; i++) {
    if (x < s + g->sepX + g->colW[i] / 2) {
      col = i;
      colStart = s;
      break;
    }
    s += (int64_t)g->sepX + g->colW[i];
    colStart = s;
  }
  s = 0;
  int row = g->realRows;
  int64_t rowStart = s;
  for (int i = 0; i < g->realRows; i++) {
    if (y < s + g->sepY + g->rowH[i] / 2) {
      row = i;
      rowStart = s;
      break;
    }
    s += (int64_t)g->sepY + g->rowH[i];
    rowStart = s;
  }
  if (index != nullptr) *index = {col, row};
  if (start != nullptr)
    *start = {Pal_saturate32(colStart), Pal_saturate32(rowStart)};
}

void positionForIndex(Grid *g, LayoutPair index, LayoutPair *out) {
  out->x = 0;
  out->y = 0;
  if (index.x >= 0 && index.x < g->colCap && g->realCols > 0) {
    int c = index.x < g->realCols - 1 ? index.x : g->realCols - 1;
    out->x = startOf(g->colW, g->realCols, c, g->sepX);
  }
  if (index.y >= 0 && index.y < g->rowCap && g->realRows > 0) {
    int r = index.y < g->realRows - 1 ? index.y : g->realRows - 1;
    out->y = startOf(g->rowH, g->realRows, r, g->sepY);
  }
}

// Scroll bounds {min x, min y, max x + 1, max y + 1} for an elastic factor.
void boundsOf(Grid *g, LayoutPair view, int32_t elastic, int64_t b[4]) {
  int mode = g->type & 3;
  int64_t W = view.x, H = view.y;
  // Centring puts drag at display − W / 2, so the bounds are the display range shifted by half the
  // view. A range of 220 and a view of 320 give −160 to 60, with b[2] = 61 as the exclusive end.
  if (mode == ModeCentred) {
    b[0] = -(W / 2);
    b[2] = (int64_t)g->rangeX + 1 - W / 2;
    b[1] = -(H / 2);
    b[3] = (int64_t)g->rangeY + 1 - H / 2;
  } else if (mode == ModeFree) {
    b[0] = 0;
    b[2] = (int64_t)g->rangeX + 1;
    b[1] = 0;
    b[3] = (int64_t)g->rangeY + 1;
  } else {
    // With a table wider than the view the scroll runs from the table's left edge to its right
    // edge: total 1000, view 320 and margin 50 give −50 to 630. A smaller table has one position,
    // at the start or centred, since (rangeX − W) / 2 + marginL is (totalW − W) / 2 up to
    // rounding.
    if (W < g->totalW) {
      b[0] = -(int64_t)g->marginL;
      b[2] = (int64_t)g->totalW - W - g->marginL + 1;
    } else {
      b[0] = (g->type & TypeStartX) ? -(int64_t)g->marginL : ((int64_t)g->rangeX - W) / 2;
      b[2] = b[0] + 1;
    }
    if (H < g->totalH) {
      b[1] = -(int64_t)g->marginT;
      b[3] = (int64_t)g->totalH - H - g->marginT + 1;
    } else {
      b[1] = (g->type & TypeStartY) ? -(int64_t)g->marginT : ((int64_t)g->rangeY - H) / 2;
      b[3] = b[1] + 1;
    }
  }
  // −1 keeps the hard bounds. Otherwise a side with an elastic margin gives way by margin ×
  // elastic plus 4: a margin of 40 at 0x8000 adds 24.
  if (elastic != -1) {
    auto ext = [elastic](int32_t margin) -> int64_t {
      return (((int64_t)margin * elastic) >> 16) + (margin != 0 ? 4 : 0);
    };
    b[0] -= ext(g->elasticL);
    b[2] += ext(g->elasticR);
    b[1] -= ext(g->elasticMinY);
    b[3] += ext(g->elasticMaxY);
  }
}

// One axis of the proportional mode.
int64_t proportional(int64_t display, int64_t total, int64_t view, int64_t range, int32_t margin,
                     int cells, bool start) {
  // Maps display from 0..range onto scroll from −margin to total − view − margin. Total 1000, view
  // 320, range 900 and margin 50 put display 450 at 450 × 680 / 900 − 50 = 290. The test for an
  // empty range also guards the division.
  if (total > view) {
    if (cells == 1 || range <= 0 || total - view <= 0) return -(int64_t)margin;
    return display * (total - view) / range - margin;
  }
  if (start) return -(int64_t)margin;
  return (range - view) / 2;
}

int64_t clampInto(int64_t v, int64_t lo, int64_t hiExclusive) {
  // The lower bound is applied last and wins when the interval is empty, as with lo 0 and
  // hiExclusive −49, which gives 0.
  if (v >= hiExclusive) v = hiExclusive - 1;
  if (v < lo) v = lo;
  return v;
}

// Moves the drag position after the display position.
void followDisplay(Grid *g, LayoutPair view, bool follow) {
  int mode = g->type & 3;
  int64_t W = view.x, H = view.y;
  if (mode == ModeCentred) {
    if (follow)
      g->drag = {Pal_saturate32(g->display.x - W / 2), Pal_saturate32(g->display.y - H / 2)};
  } else if (mode == ModeProportional) {
    g->drag.x = Pal_saturate32(
        proportional(g->display.x, g->totalW, W, g->rangeX, g->marginL, g->realCols, (g->type & TypeStartX) != 0));
    g->drag.y = Pal_saturate32(
        proportional(g->display.y, g->totalH, H, g->rangeY, g->marginT, g->realRows, (g->type & TypeStartY) != 0));
  } else if (mode == ModeKeepInView) {
    if (follow || g->type == ModeKeepInView) {
      int64_t x = (int64_t)g->display.x - g->marginL;
      // Scrolls by the least amount. A cell before the view is brought to its near edge, one
      // beyond the far edge just inside it; otherwise drag stays. With display 500, both margins
      // 50, a view of 320 and drag 0, x becomes 500 + 50 + 1 − 320 = 231.
      if (x >= g->drag.x) {
        x = (int64_t)g->display.x + g->marginR + 1 - W;
        if (x < g->drag.x) x = g->drag.x;
      }
      int64_t y = (int64_t)g->display.y - g->marginT;
      if (y >= g->drag.y) {
        y = (int64_t)g->display.y + g->marginB + 1 - H;
        if (y < g->drag.y) y = g->drag.y;
      }
      g->drag = {Pal_saturate32(x), Pal_saturate32(y)};
    }
    int64_t b[4];
    // Uses the elastic factor of the last setDragPos, so a layout during an elastic drag does not
    // pull the scroll back to the hard bounds.
    boundsOf(g, view, g->elastic, b);
    g->drag.x = Pal_saturate32(clampInto(g->drag.x, b[0], b[2]));
    g->drag.y = Pal_saturate32(clampInto(g->drag.y, b[1], b[3]));
  }
}

int64_t distanceSq(Grid *g, LayoutPair view, int col, int row) {
  LayoutPair p;
  positionForIndex(g, {col, row}, &p);
  int64_t cx = (int64_t)p.x + g->colW[col] / 2 - g->drag.x - g->marginL - view.x / 2;
  int64_t cy = (int64_t)p.y + g->rowH[row] / 2 - g->drag.y - g->marginT - view.y / 2;
  return cx * cx + cy * cy;
}

// Moves the highlight one step when the candidate is nearer the view's
// centre; true when it moved.
bool stepHighlight(Grid *g, LayoutPair view, LayoutPair *h, int dx, int dy) {
  if (g->realCols <= 0 || g->realRows <= 0) return false;
  int col = h->x < 0 ? 0 : h->x >= g->realCols ? g->realCols - 1 : h->x;
  int row = h->y < 0 ? 0 : h->y >= g->realRows ? g->realRows - 1 : h->y;
  int nc = col + dx, nr = row + dy;
  nc = nc < 0 ? 0 : nc >= g->realCols ? g->realCols - 1 : nc;
  nr = nr < 0 ? 0 : nr >= g->realRows ? g->realRows - 1 : nr;
  // Only a strictly nearer cell is accepted. This ends the loops in setDragPos: at the table's
  // edge the clamped candidate is the current cell, and its equal distance returns false.
  if (distanceSq(g, view, nc, nr) >= distanceSq(g, view, col, row)) return false;
  LayoutPair p;
  positionForIndex(g, {nc, nr}, &p);
  if (p.x != g->display.x || p.y != g->display.y) g->rangeDirty = 1;
  g->display = p;
  *h = {nc, nr};
  return true;
}

/* ---- the operations ---- */

int getDisplayPos2d(LayoutManager *lm, LayoutPair *out) {
  if (out != nullptr) *out = grid(lm)->display;
  return 0;
}

int setDisplayPos2d(LayoutManager *lm, int32_t x, int32_t y) {
  Grid *g = grid(lm);
  if (g->display.x == x && g->display.y == y) return 0;
  g->display = {x, y};
  g->rangeDirty = 1;
  if (!(g->type & TypeNoFollow)) g->follow = 1;
  return 0;
}

int getDragPos(LayoutManager *lm, LayoutContainer *c, LayoutPair *drag, int32_t bounds[4],
               int32_t elastic) {
  Grid *g = grid(lm);
  if (drag != nullptr) *drag = g->drag;
  if (bounds != nullptr) {
    int64_t b[4];
    boundsOf(g, viewOf(c), elastic, b);
    for (int i = 0; i < 4; i++)
      bounds[i] = Pal_saturate32(b[i]);
  }
  return 0;
}

void report(Grid *g, int flag) {
  if (g->highlight != nullptr) g->highlight(g->userData, flag);
}

int setDragPos(LayoutManager *lm, LayoutContainer *c, LayoutPair *drag, int final,
               int32_t elastic) {
  Grid *g = grid(lm);
  LayoutPair view = viewOf(c);
  g->elastic = elastic;
  bool moved = false;
  if (drag != nullptr && (drag->x != g->drag.x || drag->y != g->drag.y)) {
    LayoutPair before = g->display;
    // The wanted scroll is stored unclamped so that the highlight can be worked out from it;
    // followDisplay below then settles it, and the caller gets the result back through drag.
    g->drag = *drag;
    g->rangeDirty = 1;
    g->follow = 0;
    int mode = g->type & 3;
    if (mode != ModeFree && !(g->type & TypeNoFollow)) {
      if (mode == ModeCentred) {
        LayoutPair start;
        indexForPosition(
            g, {Pal_saturate32((int64_t)g->drag.x + view.x / 2), Pal_saturate32((int64_t)g->drag.y + view.y / 2)},
            nullptr, &start);
        g->display = start;
      } else if (mode == ModeProportional) {
        // The inverse of proportional(): with rangeX 900, marginL 50 and dw 680, drag 290 gives
        // 900 × 340 / 680 = 450. An axis that fits the view keeps its display.
        int64_t dw = (int64_t)g->totalW - view.x, dh = (int64_t)g->totalH - view.y;
        if (dw > 0)
          g->display.x = Pal_saturate32((int64_t)g->rangeX * ((int64_t)g->drag.x + g->marginL) / dw);
        if (dh > 0)
          g->display.y = Pal_saturate32((int64_t)g->rangeY * ((int64_t)g->drag.y + g->marginT) / dh);
      } else if (g->realCols > 0 && g->realRows > 0) {
        LayoutPair h;
        indexForPosition(g, g->display, &h, nullptr);
        if (view.x < g->totalW) {
          // The highlight is carried along when its cell leaves the view: forward while it starts
          // before the near edge, backward while it ends at or beyond the far edge.
          if ((int64_t)g->display.x - g->drag.x - g->marginL < 0) {
            while ((int64_t)g->display.x - g->drag.x - g->marginL < 0 &&
                   stepHighlight(g, view, &h, 1, 0)) {
            }
          } else {
            // h.x can be realCols when display lies past the last cell's middle, so it is checked
            // before colW is read.
            while (h.x >= 0 && h.x < g->realCols &&
                   (int64_t)g->display.x + g->colW[h.x] - g->drag.x - g->marginL >= view.x &&
                   stepHighlight(g, view, &h, -1, 0)) {
            }
          }
        }
        if (view.y < g->totalH) {
          if ((int64_t)g->display.y - g->drag.y - g->marginT < 0) {
            while ((int64_t)g->display.y - g->drag.y - g->marginT < 0 &&
                   stepHighlight(g, view, &h, 0, 1)) {
            }
          } else {
            while (h.y >= 0 && h.y < g->realRows &&
                   (int64_t)g->display.y + g->rowH[h.y] - g->drag.y - g->marginT >= view.y &&
                   stepHighlight(g, view, &h, 0, -1)) {
            }
          }
        }
      }
    }
    moved = before.x != g->display.x || before.y != g->display.y;
  }
  // Without TypeReportFlag a call counts as final. A call that is not final reports only a moved
  // highlight, with 0; a final one reports when display differs from the last position reported
  // that way, and otherwise passes 0 if the highlight moved.
  int flag = (g->type & TypeReportFlag) ? final : 1;
  if (flag == 0) {
    if (moved) report(g, 0);
  } else if (g->display.x != g->reported.x || g->display.y != g->reported.y) {
    g->reported = g->display;
    report(g, flag);
  } else if (moved) {
    report(g, 0);
  }
  // Comes after the callback, so a display position set there is the one followed.
  followDisplay(g, view, !(g->type & TypeNoFollow));
  if (drag != nullptr) *drag = g->drag;
  return 0;
}

int calculateDragPos2d(LayoutManager *, LayoutContainer *, int32_t penX, int32_t penY,
                       int32_t dragX, int32_t dragY, int32_t downX, int32_t downY,
                       LayoutPair *out) {
  // The scroll moves against the pen: drag 100, pen down at 200 and now at 170 gives 130.
  if (out != nullptr)
    *out = {Pal_saturate32((int64_t)dragX + downX - penX), Pal_saturate32((int64_t)dragY + downY - penY)};
  return 0;
}

struct EnabledTest {
  int index, at;
  int enabled;
};

int enabledStep(LayoutElement *e, void *data) {
  EnabledTest *t = (EnabledTest *)data;
  if (t->at++ < t->index) return 1;
  t->enabled = e != nullptr && e->methods->getEnabled(e) == 1;
  return 0;
}

// A cell is enabled when a child exists at its index and is enabled.
bool cellEnabled(LayoutContainer *c, int index) {
  if (index < 0) return false;
  EnabledTest t = {index, 0, 0};
  int rc = c->methods->foreach(c, enabledStep, &t);
  if (rc == Error_OutOfMemory) Error_setIgnoreErrOom();
  return t.enabled != 0;
}

int adjustNudge(LayoutManager *lm, LayoutContainer *c, const LayoutPair *display,
                LayoutPair *nudge) {
  Grid *g = grid(lm);
  // nudge carries cell steps in and a grid position out.
  if (nudge == nullptr) return 0;
  int cols = g->realCols, rows = g->realRows;
  int n = countOf(c);
  if ((int64_t)n > (int64_t)cols * rows) n = cols * rows;
  // Without cells the target stays where it is.
  if (n <= 0 || cols <= 0 || rows <= 0) {
    if (display != nullptr) *nudge = *display;
    return 0;
  }
  // Only cells with children can be reached: 7 children in 3 columns use 3 rows, and the last row
  // holds 7 − 3 × 2 = 1.
  if ((int64_t)n < (int64_t)cols * rows) rows = ceilDiv(n, cols);
  int last = n - cols * (rows - 1); // children in the last row
  int dx = nudge->x, dy = nudge->y;
  int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  bool testing = (g->type & TypeSkipDisabled) != 0;
  auto enabled = [&](int col, int row) { return !testing || cellEnabled(c, row * cols + col); };
  auto rowLength = [&](int row) { return row == rows - 1 ? last : cols; };
  LayoutPair here;
  indexForPosition(g, display != nullptr ? *display : g->display, &here, nullptr);
  // indexForPosition can return one past the end, and the last row may be short, so the start is
  // brought onto a child first.
  int col = here.x >= cols ? cols - 1 : here.x, row = here.y >= rows ? rows - 1 : here.y;
  if (row == rows - 1 && col >= last) col = last - 1;
  if (g->wrapType == 1 || g->wrapType == 2) {
    int startCol = col, startRow = row;
    int guard = cols * rows + 2;
    for (;;) {
      col += dx;
      // Wrap type 1 stays in the row, type 2 carries over to the next or previous one. From column
      // 2 of 3, a step of 1 gives column 0 in both, one row further with type 2. The row length is
      // read anew each time because the last row may be shorter.
      while (col >= rowLength(row)) {
        col -= rowLength(row);
        if (g->wrapType == 2) row = row + 1 >= rows ? 0 : row + 1;
      }
      while (col < 0) {
        if (g->wrapType == 2) row = row - 1 < 0 ? rows - 1 : row - 1;
        col += rowLength(row);
      }
      // Adding rows before the second remainder handles negative values: row −1 of 3 becomes 2.
      row = ((row + dy) % rows + rows) % rows;
      if (row == rows - 1 && col >= last) col = last - 1;
      if (!testing || enabled(col, row)) break;
      // After the first jump disabled cells are passed one at a time in the same direction; the
      // walk stops when it is back at its start, or when guard runs out because the start is not
      // met again.
      if (dx != 0) dx = sx;
      if (dy != 0) dy = sy;
      if ((col == startCol && row == startRow) || --guard <= 0 || (dx == 0 && dy == 0)) break;
    }
  } else {
    int from = col;
    int len = rowLength(row);
    col = col + dx < 0 ? 0 : col + dx > len - 1 ? len - 1 : col + dx;
    // The clamped target is disabled, so the search goes on in the same direction; if it leaves
    // the table, the column from before the nudge is kept.
    if (testing && dx != 0 && !enabled(col, row)) {
      int k = col;
      while (k >= 0 && k < cols && (k >= rowLength(row) || !enabled(k, row))) k += sx;
      col = k >= 0 && k < cols ? k : from;
    }
    int fromRow = row;
    row = row + dy < 0 ? 0 : row + dy > rows - 1 ? rows - 1 : row + dy;
    if (row == rows - 1 && col >= last) col = last - 1;
    if (testing && dy != 0 && !enabled(col, row)) {
      int k = row;
      while (k >= 0 && k < rows && ((k == rows - 1 && col >= last) || !enabled(col, k))) k += sy;
      row = k >= 0 && k < rows ? k : fromRow;
    }
  }
  positionForIndex(g, {col, row}, nudge);
  return 0;
}

int getPositionForIndex(LayoutManager *lm, const LayoutPair *index, LayoutPair *out) {
  if (index == nullptr || out == nullptr) return Error_MissingArgument;
  positionForIndex(grid(lm), *index, out);
  return 0;
}

int getIndexForPosition(LayoutManager *lm, const LayoutPair *position, LayoutPair *out) {
  if (position == nullptr || out == nullptr) return Error_MissingArgument;
  indexForPosition(grid(lm), *position, out, nullptr);
  return 0;
}

int setElasticMargins(LayoutManager *lm, int32_t left, int32_t right, int32_t maxY, int32_t minY) {
  Grid *g = grid(lm);
  g->elasticL = left;
  g->elasticR = right;
  g->elasticMaxY = maxY;
  g->elasticMinY = minY;
  g->changeFlags |= 8;
  return 0;
}

int getScrollForCell(LayoutManager *lm, int index, int32_t *x, int32_t *y) {
  Grid *g = grid(lm);
  uint32_t k = (uint32_t)g->cols;
  if (k == 0 || g->realCols <= 0 || g->realRows <= 0) return Error_BadArgument;
  uint32_t i = (uint32_t)index;
  uint32_t row = i / k, col = i % k;
  if (row >= (uint32_t)g->realRows || col >= (uint32_t)g->realCols) return Error_BadArgument;
  LayoutPair start;
  positionForIndex(g, {(int)col, (int)row}, &start);
  // Without a measured size the child is taken to fill its cell. The result places the child's own
  // edge at the view's start: cell start 220, width 100, child 60 and margin 50 give 220 + 20 − 50
  // = 190.
  LayoutPair child = {g->colW[col], g->rowH[row]};
  if (index >= 0 && index < g->childCount) child = g->childSize[index];
  if (x != nullptr)
    *x = Pal_saturate32((int64_t)start.x + (g->colW[col] - (int64_t)child.x) / 2 - g->marginL);
  if (y != nullptr)
    *y = Pal_saturate32((int64_t)start.y + (g->rowH[row] - (int64_t)child.y) / 2 - g->marginT);
  return 0;
}

int getCellAtPosition(LayoutManager *lm, int32_t px, int32_t py, int *index, int32_t *outX,
                      int32_t *outY) {
  Grid *g = grid(lm);
  if (index != nullptr) *index = -1;
  int64_t x = (int64_t)px + g->marginL + g->drag.x;
  int64_t y = (int64_t)py + g->marginT + g->drag.y;
  if (x < 0 || y < 0) return 0;
  int col = -1, row = -1;
  int64_t s = 0, colStart = 0, rowStart = 0;
  for (int i = 0; i < g->realCols; i++) {
    // The separation after a cell belongs to it: with cells of 100 and separation 10, column 1
    // covers 110 to 219. Unlike indexForPosition, this does not round to the nearest start.
    if (x >= s && x < s + g->colW[i] + g->sepX) {
      col = i;
      colStart = s;
      break;
    }
    s += (int64_t)g->colW[i] + g->sepX;
  }
  s = 0;
  for (int i = 0; i < g->realRows; i++) {
    if (y >= s && y < s + g->rowH[i] + g->sepY) {
      row = i;
      rowStart = s;
      break;
    }
    s += (int64_t)g->rowH[i] + g->sepY;
  }
  if (col < 0 || row < 0) return 0;
  int i = col + g->realCols * row;
  if (index != nullptr) *index = i;
  int64_t ox = colStart - g->marginL - g->drag.x, oy = rowStart - g->marginT - g->drag.y;
  if (i < g->childCount) {
    ox += (g->colW[col] - (int64_t)g->childSize[i].x) / 2;
    oy += (g->rowH[row] - (int64_t)g->childSize[i].y) / 2;
  }
  if (outX != nullptr)
    *outX = Pal_saturate32(ox);
  if (outY != nullptr)
    *outY = Pal_saturate32(oy);
  return 0;
}

/* ---- settings ---- */

int reconfigure(Grid *g, LayoutContainer *c) {
  // A running animate-in is cut short at the next layout. The table is rebuilt at once, so
  // getRealCounts can answer for the new settings before a layout has run, and follow lets that
  // layout scroll after display again.
  LayoutManager_Helper_abandonAnimateIn(&g->animateIn);
  g->rangeDirty = 1;
  g->follow = 1;
  g->changeFlags |= 8;
  return recalculate(g, c, viewOf(c), countOf(c));
}

int getRows(LayoutManager *lm, int *out) {
  if (out != nullptr) *out = grid(lm)->rows;
  return 0;
}
int getCols(LayoutManager *lm, int *out) {
  if (out != nullptr) *out = grid(lm)->cols;
  return 0;
}
int setRows(LayoutManager *lm, LayoutContainer *c, int rows) {
  Grid *g = grid(lm);
  if (g->rows == rows) return 0;
  g->rows = rows;
  return reconfigure(g, c);
}
int setCols(LayoutManager *lm, LayoutContainer *c, int cols) {
  Grid *g = grid(lm);
  if (g->cols == cols) return 0;
  g->cols = cols;
  return reconfigure(g, c);
}
int setType(LayoutManager *lm, LayoutContainer *c, int type) {
  Grid *g = grid(lm);
  if (g->type == type) return 0;
  g->type = type;
  return reconfigure(g, c);
}
int setStep(LayoutManager *lm, LayoutContainer *c, int32_t x, int32_t y) {
  Grid *g = grid(lm);
  g->changeFlags |= 8;
  if (g->stepX == x && g->stepY == y) return 0;
  g->stepX = x;
  g->stepY = y;
  return reconfigure(g, c);
}
int getRealCounts(LayoutManager *lm, LayoutContainer *, int *cols, int *rows, int32_t *rangeX,
                  int32_t *rangeY) {
  Grid *g = grid(lm);
  if (cols != nullptr) *cols = g->realCols;
  if (rows != nullptr) *rows = g->realRows;
  if (rangeX != nullptr) *rangeX = g->rangeX;
  if (rangeY != nullptr) *rangeY = g->rangeY;
  return 0;
}
int getType(LayoutManager *lm, int *out) {
  if (out != nullptr) *out = grid(lm)->type;
  return 0;
}
int getStep(LayoutManager *lm, int32_t *x, int32_t *y) {
  if (x != nullptr) *x = grid(lm)->stepX;
  if (y != nullptr) *y = grid(lm)->stepY;
  return 0;
}
int getWrapType(LayoutManager *lm, int *out) {
  if (out != nullptr) *out = grid(lm)->wrapType;
  return 0;
}
int setWrapType(LayoutManager *lm, int type) {
  grid(lm)->wrapType = type;
  return 0;
}
int setUnitConverter(LayoutManager *lm, LayoutManagerGrid_UnitConverterFn fn, void *userData) {
  Grid *g = grid(lm);
  g->convert = fn != nullptr ? fn : defaultConvert;
  g->convertData = fn != nullptr ? userData : nullptr;
  g->changeFlags |= 8;
  return 0;
}
int setCellSizeByIndex(LayoutManager *lm, int index, int32_t width, int32_t height) {
  Grid *g = grid(lm);
  if (index < 0 || index > MaxCellIndex) return Error_BadArgument;
  if (index >= g->overrideCap) {
    int old = g->overrideCap;
    // Leaves 128 entries from index on, so ascending indexes do not reallocate each time. New
    // entries are −1, which recordSize reads as not set; storing a width below 0 clears an entry
    // in the same way.
    int n = index + 128;
    LayoutPair *p = (LayoutPair *)Pal_Mem_realloc(g->overrides, (size_t)n * sizeof(LayoutPair));
    if (p == nullptr) return Error_OutOfMemory;
    for (int i = old; i < n; i++) p[i] = {-1, -1};
    g->overrides = p;
    g->overrideCap = n;
  }
  g->overrides[index] = {width, height};
  g->changeFlags |= 8;
  return 0;
}
int setZoomFactor(LayoutManager *lm, int32_t zoom) {
  grid(lm)->zoom = zoom;
  grid(lm)->changeFlags |= 8;
  return 0;
}
int getZoomFactor(LayoutManager *lm, int32_t *out) {
  if (out != nullptr) *out = grid(lm)->zoom;
  return 0;
}
int setCellSeparation(LayoutManager *lm, int32_t x, int32_t y) {
  grid(lm)->sepX = x;
  grid(lm)->sepY = y;
  grid(lm)->changeFlags |= 8;
  return 0;
}
int getCellSeparation(LayoutManager *lm, int32_t *x, int32_t *y) {
  if (x != nullptr) *x = grid(lm)->sepX;
  if (y != nullptr) *y = grid(lm)->sepY;
  return 0;
}
int onChange(LayoutManager *lm, int flags) {
  Grid *g = grid(lm);
  g->changeFlags |= flags;
  if (flags & 4) g->rangeDirty = 1;
  return 0;
}

/* ---- layout ---- */

struct CellConstraint {
  LayoutPair cell;
  LayoutPair *size;
};

int applyCell(LayoutProperty *p, void *data) {
  CellConstraint *cc = (CellConstraint *)data;
  int type = p->value.type;
  if (type != LayoutValue_Number && type != LayoutValue_Scale) return 0;
  int64_t raw = (int32_t)p->value.data.word;
  // Kinds 12 to 14 and 20 act on the width, 15 to 17 and 21 on the height: 12 and 15 raise the
  // size to v, 14 and 17 lower it to v, the rest set it. They work on the running size, so their
  // order matters. A scale is a 16.16 share of the cell: 0x8000 of 200 gives 100.
  bool width = p->kind >= 12 && p->kind <= 14 ? true : p->kind == 20;
  int64_t extent = width ? cc->cell.x : cc->cell.y;
  int64_t v = type == LayoutValue_Scale ? (raw * extent) >> 16 : raw;
  LayoutPair &s = *cc->size;
  switch (p->kind) {
  case 12:
    if (v > s.x)
      s.x = Pal_saturate32(v);
    break;
  case 13:
  case 20:
    s.x = Pal_saturate32(v);
    break;
  case 14:
    if (v < s.x)
      s.x = Pal_saturate32(v);
    break;
  case 15:
    if (v > s.y)
      s.y = Pal_saturate32(v);
    break;
  case 16:
  case 21:
    s.y = Pal_saturate32(v);
    break;
  case 17:
    if (v < s.y)
      s.y = Pal_saturate32(v);
    break;
  default: break;
  }
  return 0;
}

// The size a child takes in its cell.
void cellSize(LayoutElement *e, LayoutPair cell, LayoutPair *size) {
  *size = {0, 0};
  if (e == nullptr) return;
  e->methods->getDimension(e, size);
  CellConstraint cc = {cell, size};
  LayoutProperty filter = {};
  filter.kind = LayoutFilter_All;
  int rc = e->methods->foreachProperty(e, applyCell, &filter, &cc);
  if (rc == Error_OutOfMemory) Error_setIgnoreErrOom();
}

// The geometry the layout gives child i (true when it has a cell).
bool cellGeometry(Grid *g, LayoutElement *e, int i, LayoutPair *pos, LayoutPair *size) {
  if (g->realCols <= 0 || (int64_t)i >= (int64_t)g->realRows * g->realCols) return false;
  int row = i / g->realCols, col = i % g->realCols;
  cellSize(e, {g->colW[col], g->rowH[row]}, size);
  // Centred in the cell, then moved by the scroll: column start 110, width 100, child 60, drag 0
  // and margin 50 give 110 + 20 − 50 = 80.
  int64_t x = startOf(g->colW, g->realCols, col, g->sepX) + ((int64_t)g->colW[col] - size->x) / 2 -
              g->drag.x - g->marginL;
  int64_t y = startOf(g->rowH, g->realRows, row, g->sepY) + ((int64_t)g->rowH[row] - size->y) / 2 -
              g->drag.y - g->marginT;
  *pos = {Pal_saturate32(x), Pal_saturate32(y)};
  return true;
}

struct LayoutWalk {
  Grid *g;
  LayoutElement *only;
  int index;
  // False when the highlighted cell lies outside the table or has no child slot; highlightLevel
  // then returns 0 before it reads colW or rowH at hcell.
  bool present;
  LayoutPair hcell, hstart;
};

int32_t highlightLevel(LayoutWalk *w, int col, int row) {
  Grid *g = w->g;
  if (!w->present) return 0;
  if (col == w->hcell.x && row == w->hcell.y) return 256;
  int64_t s = 0, d = 0;
  if (row == w->hcell.y && (col == w->hcell.x - 1 || col == w->hcell.x + 1)) {
    s = g->colW[w->hcell.x];
    d = (int64_t)g->display.x - w->hstart.x;
    // Only the neighbour on the side display has moved towards gets a share: 50 into a cell of 100
    // gives 50 × 64 / 100 = 32, against 256 for the highlighted cell.
    if (s == 0 || (d < 0) != (col < w->hcell.x) || d == 0) return 0;
  } else if (col == w->hcell.x && (row == w->hcell.y - 1 || row == w->hcell.y + 1)) {
    s = g->rowH[w->hcell.y];
    d = (int64_t)g->display.y - w->hstart.y;
    if (s == 0 || (d < 0) != (row < w->hcell.y) || d == 0) return 0;
  } else {
    return 0;
  }
  int64_t level = (d < 0 ? -d : d) * 64 / s;
  return (int32_t)(level > 256 ? 256 : level < 0 ? 0 : level);
}

int layoutStep(LayoutElement *e, void *data) {
  LayoutWalk *w = (LayoutWalk *)data;
  Grid *g = w->g;
  // Counted before the tests, so an element laid out on its own still gets its right cell.
  int i = w->index++;
  if (e == nullptr) return 1;
  if (w->only != nullptr && e != w->only) return 1;
  LayoutPair pos, size;
  if (!cellGeometry(g, e, i, &pos, &size)) {
    e->methods->setVisibility(e, 0);
    return 1;
  }
  int32_t level = highlightLevel(w, i % g->realCols, i / g->realCols);
  int32_t z = 0;
  // The dragged child takes its place and z from the drag state, so the origin shift and the
  // animation are left out for it; its size and highlight are still handled below.
  if (!LayoutManager_DragDrop_layoutElement(g->dragDrop, e, &pos, &z)) {
    LayoutManager_Position_shiftByOrigin(e, &pos);
    LayoutManager_Helper_animate(&g->animateIn, e, nullptr, &pos, nullptr, nullptr, &level, &z,
                                 nullptr);
  }
  e->methods->setTranslation(e, &pos);
  if (!(g->type & TypeNoHighlight)) e->methods->setHighlight(e, level);
  e->methods->setZ(e, z);
  e->methods->setVisibility(e, 1);
  e->methods->setDimension(e, &size);
  return 1;
}

int layoutWith(LayoutManager *lm, LayoutContainer *c, LayoutElement *only) {
  Grid *g = grid(lm);
  LayoutManager_Helper_preAnimate(lm->context, &g->animateIn);
  LayoutPair view = viewOf(c);
  int n = countOf(c);
  int rc = recalculate(g, c, view, n);
  if (rc != 0 || n <= 0) {
    // No child was blended, so the post step ends a running animate-in here instead of leaving it
    // waiting.
    LayoutManager_Helper_postAnimate(&g->animateIn);
    return rc;
  }
  followDisplay(g, view, g->follow != 0);
  LayoutWalk w = {g, only, 0, false, {0, 0}, {0, 0}};
  indexForPosition(g, g->display, &w.hcell, &w.hstart);
  w.present = w.hcell.x < g->realCols && w.hcell.y < g->realRows &&
              (int64_t)w.hcell.x + (int64_t)w.hcell.y * g->realCols < n;
  rc = c->methods->foreach(c, layoutStep, &w);
  LayoutManager_Helper_postAnimate(&g->animateIn);
  return rc;
}

int gridLayout(LayoutManager *lm, LayoutContainer *c) { return layoutWith(lm, c, nullptr); }

int gridLayoutElement(LayoutManager *lm, LayoutContainer *c, LayoutElement *e) {
  return layoutWith(lm, c, e);
}

/* ---- hit tests ---- */

struct HitWalk {
  Grid *g;
  LayoutPair point;
  int col, row, index;
  bool real;
  LayoutPair found;
};

int hitStep(LayoutElement *e, void *data) {
  HitWalk *w = (HitWalk *)data;
  Grid *g = w->g;
  int columns = w->real ? g->realCols : g->cols;
  int i = w->index++;
  int col = w->col, row = w->row;
  if (++w->col >= columns) {
    w->col = 0;
    w->row++;
  }
  if (e == nullptr) return 1;
  LayoutPair pos = {0, 0}, size = {0, 0};
  // The real test works out where a layout would place the child now. The other uses the
  // translation it has, with the origin shift taken back and, for a dragged child, the place the
  // layout gave it.
  if (w->real) {
    if (!cellGeometry(g, e, i, &pos, &size)) return 1;
  } else {
    e->methods->getTranslation(e, &pos);
    LayoutManager_Position_shiftBackByOrigin(e, &pos);
    LayoutManager_DragDrop_getOriginalTranslation(g->dragDrop, e, &pos);
    e->methods->getDimension(e, &size);
  }
  // The walk goes on after a hit, so of overlapping children the last one wins. The right and
  // bottom edges are outside.
  if (w->point.x >= pos.x && w->point.x < (int64_t)pos.x + size.x && w->point.y >= pos.y &&
      w->point.y < (int64_t)pos.y + size.y)
    w->found = {col, row};
  return 1;
}

int hitTest(LayoutManager *lm, LayoutContainer *c, int32_t x, int32_t y, LayoutPair *out, bool real) {
  Grid *g = grid(lm);
  if (out != nullptr) *out = {-1, -1};
  if (real && countOf(c) <= 0) return 0;
  HitWalk w = {g, {x, y}, 0, 0, 0, real, {-1, -1}};
  int rc = c->methods->foreach(c, hitStep, &w);
  if (out != nullptr) *out = w.found;
  return rc;
}

int getSteppedSelectionCoord2d(LayoutManager *lm, LayoutContainer *c, int32_t x, int32_t y,
                               LayoutPair *out) {
  return hitTest(lm, c, x, y, out, false);
}

int getSteppedCoord2d(LayoutManager *lm, LayoutContainer *c, int32_t x, int32_t y,
                      LayoutPair *out) {
  return hitTest(lm, c, x, y, out, true);
}

/* ---- visible range ---- */

int getVisibleRangeChange(LayoutManager *lm, LayoutContainer *c, int *first, int *last,
                          int *count) {
  Grid *g = grid(lm);
  int n = countOf(c);
  if (g->rangeDirty || n != g->lastCount) {
    g->rangeDirty = 0;
    g->lastCount = n;
    LayoutPair view = viewOf(c);
    int rc = recalculate(g, c, view, n);
    if (rc == Error_OutOfMemory) Error_setIgnoreErrOom();
    if (n >= 1 && rc == 0 && g->realRows > 0 && g->realCols > 0) {
      followDisplay(g, view, g->follow != 0);
      auto scan = [](const int32_t *sizes, int count, int32_t sep, int64_t offset, int64_t extent,
                     int *firstOut, int *lastOut) {
        int64_t bottom = 0;
        int f = count - 1;
        for (int i = 0; i < count; i++) {
          // bottom is the end of row i. With rows of 100, separation 10, offset 150 and extent
          // 200, row 1 ends at 210 and is the first in view; rows 2 and 3 follow, ending at 320
          // and 430, and 430 − 150 = 280 passes the extent, so last is 3.
          bottom += sizes[i] + (i > 0 ? sep : 0);
          if (bottom - offset > 0) {
            f = i;
            break;
          }
        }
        int l = f;
        while (l + 1 < count && bottom - offset < extent) {
          l++;
          bottom += sizes[l] + sep;
        }
        *firstOut = f;
        *lastOut = l;
      };
      int fr, lr, fc, lc;
      scan(g->rowH, g->realRows, g->sepY, (int64_t)g->drag.y + g->marginT, view.y, &fr, &lr);
      scan(g->colW, g->realCols, g->sepX, (int64_t)g->drag.x + g->marginL, view.x, &fc, &lc);
      if (fr != g->firstRow || lr != g->lastRow || fc != g->firstCol || lc != g->lastCol)
        g->stamp += 2;
      g->firstRow = fr;
      g->lastRow = lr;
      g->firstCol = fc;
      g->lastCol = lc;
      g->firstVisible = fc + g->realCols * fr;
      // One past the bottom right cell, so the range is half open: 3 columns with rows 1 to 2 in
      // view give 3 to 9. It may exceed the child count when the last row is not full.
      g->lastVisible = lr * g->realCols + lc + 1;
    }
  }
  if (first != nullptr) *first = g->firstVisible;
  if (last != nullptr) *last = g->lastVisible;
  if (count != nullptr) *count = n;
  return g->stamp;
}

/* ---- animate-in, drag-drop, destruction ---- */

int gridAnimateIn(LayoutManager *lm, LayoutContainer *c, int32_t profile, int32_t reserved,
                  int32_t duration, int32_t stagger, void *userData, LayoutManager_DoneFn done) {
  return LayoutManager_Helper_animateIn(lm->context, c, &grid(lm)->animateIn, profile, reserved,
                                        duration, stagger, userData, done);
}

int gridStopAnimateIn(LayoutManager *lm) {
  LayoutManager_Helper_abandonAnimateIn(&grid(lm)->animateIn);
  return 0;
}

int gridDragStart(LayoutManager *lm, LayoutContainer *c, int index, int32_t x, int32_t y) {
  Grid *g = grid(lm);
  // Cleared before the create call, which returns early without writing it when c is null.
  LayoutManager_DragDrop_destroy(g->dragDrop);
  g->dragDrop = nullptr;
  return LayoutManager_DragDrop_create(c, index, x, y, &g->dragDrop);
}

int gridDrag(LayoutManager *lm, int32_t x, int32_t y) {
  LayoutManager_DragDrop_drag(grid(lm)->dragDrop, x, y);
  return 0;
}

int gridDragSwitch(LayoutManager *lm, int index) {
  return LayoutManager_DragDrop_switch(grid(lm)->dragDrop, index);
}

int gridDragStop(LayoutManager *lm) {
  LayoutManager_DragDrop_destroy(grid(lm)->dragDrop);
  // No layout runs here; the child returns to its cell at the next one.
  grid(lm)->dragDrop = nullptr;
  return 0;
}

void gridDestroy(LayoutManager *lm) {
  if (lm == nullptr) return;
  Grid *g = grid(lm);
  // Must come before the frees: the registered frame function holds a pointer into g, and the done
  // callback may run from here.
  LayoutManager_Helper_destroy(&g->animateIn);
  LayoutManager_DragDrop_destroy(g->dragDrop);
  Pal_Mem_free(g->childSize);
  Pal_Mem_free(g->colW);
  Pal_Mem_free(g->rowH);
  Pal_Mem_free(g->overrides);
  LayoutManagerImpl_destroyInstance(lm);
  Pal_Mem_free(g);
}

} // namespace

void LayoutManagerGridImpl_initialise(LayoutManagerGrid_Methods *t) {
  LayoutManagerImpl_initialise(&t->base);
  t->base.layout = gridLayout;
  t->base.layoutElement = gridLayoutElement;
  t->base.destroy = gridDestroy;
  t->base.animateIn = gridAnimateIn;
  t->base.stopAnimateIn = gridStopAnimateIn;
  t->base.dragElementStart = gridDragStart;
  t->base.dragElement = gridDrag;
  t->base.dragElementSwitch = gridDragSwitch;
  t->base.dragElementStop = gridDragStop;
  t->base.getVisibleRangeChange = getVisibleRangeChange;
  t->getDisplayPos2d = getDisplayPos2d;
  t->setDisplayPos2d = setDisplayPos2d;
  t->getDragPos = getDragPos;
  t->setDragPos = setDragPos;
  t->calculateDragPos2d = calculateDragPos2d;
  t->adjustNudge = adjustNudge;
  t->getSteppedSelectionCoord2d = getSteppedSelectionCoord2d;
  t->getSteppedCoord2d = getSteppedCoord2d;
  t->getPositionForIndex = getPositionForIndex;
  t->getIndexForPosition = getIndexForPosition;
  t->setElasticMargins = setElasticMargins;
  t->getRows = getRows;
  t->setRows = setRows;
  t->getCols = getCols;
  t->setCols = setCols;
  t->getRealCounts = getRealCounts;
  t->getType = getType;
  t->setType = setType;
  t->getStep = getStep;
  t->setStep = setStep;
  t->getWrapType = getWrapType;
  t->setWrapType = setWrapType;
  t->setUnitConverter = setUnitConverter;
  t->setCellSizeByIndex = setCellSizeByIndex;
  t->setZoomFactor = setZoomFactor;
  t->getZoomFactor = getZoomFactor;
  t->setCellSeparation = setCellSeparation;
  t->getCellSeparation = getCellSeparation;
  t->getScrollForCell = getScrollForCell;
  t->getCellAtPosition = getCellAtPosition;
  t->onChange = onChange;
}

int LayoutManager_createLayoutManagerGrid(Kelda_Context *ctx, int type, int rows, int columns,
                                          int32_t stepX, int32_t stepY,
                                          LayoutManagerGrid_HighlightFn highlightCallback,
                                          void *userData, LayoutManager **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  if (ctx == nullptr || UiModel_slot(ctx)->layoutManagers == nullptr) return Error_BadArgument;
  Grid *g = (Grid *)Pal_Mem_calloc(1, sizeof(Grid));
  if (g == nullptr) return Error_OutOfMemory;
  LayoutManagerImpl_instantiate(ctx, &g->base);
  g->base.methods = &UiModel_slot(ctx)->layoutManagers->grid.base;
  g->type = type;
  g->rows = rows;
  g->cols = columns;
  g->stepX = stepX;
  g->stepY = stepY;
  g->highlight = highlightCallback;
  g->userData = userData;
  g->follow = 1;
  // Forces the first layout to build the table.
  g->changeFlags = 8;
  g->convert = defaultConvert;
  g->zoom = 0x10000;
  g->rangeDirty = 1;
  g->firstVisible = 0;
  g->lastVisible = -1;
  g->stamp = 1;
  // The smallest value on both axes, so that the first final setDragPos at an ordinary position is
  // reported.
  g->reported = {(int32_t)0x80000000, (int32_t)0x80000000};
  g->elastic = -1;
  LayoutManager_Helper_clearAnimateInData(&g->animateIn);
  *out = &g->base;
  return 0;
}
