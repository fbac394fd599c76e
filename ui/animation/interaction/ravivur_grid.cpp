/*
 * Treats a two-dimensional grid as a run of cells numbered in reading order, on top of a touch
 * controller and a grid layout manager. Creation ties the objects together: one record is both the
 * manager's callback data and the controller's private data, so a call from either side can reach
 * the other. The index calls ask the manager for its real column count and turn an index into a
 * column and row for the controller. While there are no columns the index waits in pendingIndex,
 * until a later highlight call or manager callback can place it. The remaining calls go straight
 * to the controller or the manager.
 */
#include "ui/animation/interaction/ravivur_grid.h"

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

Ravivur_GridRecord *recordOf(Ravivur_Selection2d *c) {
  return (Ravivur_GridRecord *)Ravivur_Selection2d_getPrivateData(c);
}

// Null both for a controller without a record and for a record without a manager, so the
// forwarders need a single test.
LayoutManager *managerOf(Ravivur_Selection2d *c) {
  Ravivur_GridRecord *g = recordOf(c);
  return g != nullptr ? g->manager : nullptr;
}

const LayoutManagerGrid_Methods *ops(LayoutManager *lm) { return LayoutManagerGrid_methods(lm); }

// Asks for the counts the grid really uses in its container, since a requested count may be a code
// such as -1. Running out of memory is signalled here, but the error code still goes back and
// callers must stop on it.
int counts(Ravivur_GridRecord *g, int *columns, int *rows) {
  *columns = *rows = 0;
  int rc = ops(g->manager)->getRealCounts(g->manager, g->container, columns, rows, nullptr, nullptr);
  Error_signalOomIfOom(rc);
  return rc;
}

// Splits index over columns and animates there.
int highlightIndex(Ravivur_GridRecord *g, uint32_t index, uint32_t columns) {
  // With 3 columns, index 7 goes to column 7 % 3 = 1 and row 7 / 3 = 2. The column count must be
  // at least 1, which both callers check first.
  return Ravivur_Selection2d_setHighlight(g->controller, (int32_t)(index % columns),
                                          (int32_t)(index / columns));
}

// A highlight kept while the grid had no columns, set once it has.
void takeUpPending(Ravivur_GridRecord *g) {
  if (g->pendingIndex < 0 || g->controller == nullptr) return;
  int columns = 0, rows = 0;
  // On an error, or while there are still no columns, pendingIndex stays set and the next call
  // tries again.
  if (counts(g, &columns, &rows) != 0 || columns < 1) return;
  int32_t index = g->pendingIndex;
  // Cleared before the highlight is set, so a nested call from the manager or controller would not
  // place the same index twice.
  g->pendingIndex = -1;
  highlightIndex(g, (uint32_t)index, (uint32_t)columns);
}

// The manager calls this with the record it was given at creation. It brings the controller into
// line with the manager's own display position, then reports to the grid's owner if flag is set.
void gridHighlight(void *data, int flag) {
  Ravivur_GridRecord *g = (Ravivur_GridRecord *)data;
  // The manager is created before the controller, so a callback in between has nothing to move
  // yet.
  if (g->manager == nullptr || g->controller == nullptr) return;
  LayoutPair d = {0, 0};
  Error_signalOomIfOom(ops(g->manager)->getDisplayPos2d(g->manager, &d));
  Ravivur_Selection2d_moveDirect(g->controller, d.x, d.y);
  // Done after the move, so a waiting index wins over the position just copied.
  takeUpPending(g);
  if (flag != 0 && g->highlightCallback != nullptr) g->highlightCallback(g->callbackData);
}

} // namespace

Ravivur_Selection2d *Ravivur_Grid_create(Kelda_Context *ctx, LayoutContainer *container, int type,
                                         int rows, int columns, int32_t x, int32_t y,
                                         int32_t stepX, int32_t stepY, int32_t settleDelay,
                                         int32_t duration, Ravivur_GridHighlightFn highlightCallback,
                                         Ravivur2d_StateFn stateCallback, void *callbackData,
                                         Animatee **out) {
  if (out != nullptr) *out = nullptr;
  Ravivur_GridRecord *g = (Ravivur_GridRecord *)Pal_Mem_calloc(1, sizeof(Ravivur_GridRecord));
  if (g == nullptr) return nullptr;
  g->container = container;
  g->highlightCallback = highlightCallback;
  g->callbackData = callbackData;
  // Zeroed memory would mean that cell 0 is waiting, so "nothing waiting" has to be written
  // explicitly.
  g->pendingIndex = -1;
  // The record is allocated and filled first because the manager receives it as callback data.
  int rc = LayoutManager_createLayoutManagerGrid(ctx, type, rows, columns, stepX, stepY,
                                                 gridHighlight, g, &g->manager);
  if (rc != 0) {
    Error_signalOomIfOom(rc);
    Pal_Mem_free(g);
    return nullptr;
  }
  // The state callback gets the same callbackData as the highlight callback.
  Ravivur_Selection2d *c = Ravivur_Selection2d_create(ctx, g->manager, container, x, y,
                                                      settleDelay, duration, stateCallback,
                                                      callbackData, out);
  if (c == nullptr) {
    Pal_Mem_free(g);
    return nullptr;
  }
  Ravivur_Selection2d_setPrivateData(c, g);
  // Set last: from here on gridHighlight no longer returns early.
  g->controller = c;
  return c;
}

int Ravivur_Grid_getHighlight(Ravivur_Selection2d *c, int32_t *index) {
  if (index != nullptr) *index = 0;
  Ravivur_GridRecord *g = recordOf(c);
  if (g == nullptr || index == nullptr) return 16;
  takeUpPending(g);
  // Still waiting after the attempt above, so the caller reads back the index it set rather than
  // the controller's cell.
  if (g->pendingIndex >= 0) {
    *index = g->pendingIndex;
    return 0;
  }
  int columns = 0, rows = 0;
  int rc = counts(g, &columns, &rows);
  if (rc != 0) return rc;
  int32_t col = 0, row = 0;
  Ravivur_Selection2d_getHighlight(c, &col, &row);
  *index = (int32_t)((int64_t)col + (int64_t)columns * row);
  return 0;
}

int Ravivur_Grid_setHighlight(Ravivur_Selection2d *c, int32_t index) {
  Ravivur_GridRecord *g = recordOf(c);
  if (g == nullptr) return 16;
  int columns = 0, rows = 0;
  int rc = counts(g, &columns, &rows);
  if (rc != 0) return rc;
  if (columns < 1) {
    // A negative index is kept as 0, because a negative pendingIndex means that nothing is
    // waiting.
    g->pendingIndex = index < 0 ? 0 : index;
    return 0;
  }
  // A newer highlight replaces one that was still waiting; otherwise the old one would be taken up
  // later and override it.
  g->pendingIndex = -1;
  highlightIndex(g, (uint32_t)index, (uint32_t)columns);
  return 0;
}

int Ravivur_Grid_nudgeHighlight(Ravivur_Selection2d *c, int32_t n) {
  Ravivur_GridRecord *g = recordOf(c);
  if (g == nullptr) return 16;
  // A waiting index is placed first, so that the nudge counts from it.
  takeUpPending(g);
  int columns = 0, rows = 0;
  int rc = counts(g, &columns, &rows);
  if (rc != 0) return rc;
  if (columns < 1) return 0;
  int32_t col = 0, row = 0;
  Ravivur_Selection2d_getHighlight(c, &col, &row);
  int64_t a = (int64_t)col + (int64_t)columns * row + n;
  // Stepping back from the first cell lands on the last: with 3 columns and 2 rows, cell 0 and n =
  // -1 give -1 + 6 = 5. The total is added once, and nothing is taken off beyond the last cell.
  if (a < 0) a += (int64_t)columns * rows;
  uint32_t u = (uint32_t)a;
  // The controller takes differences, not a target. In the example above cell 5 is column 2, row
  // 1, so from column 0, row 0 the nudge is (2, 1).
  Ravivur_Selection2d_nudgeHighlight(c, (int32_t)(u % (uint32_t)columns) - col,
                                     (int32_t)(u / (uint32_t)columns) - row);
  return 0;
}

int Ravivur_Grid_setColumnCount(Ravivur_Selection2d *c, int n) {
  Ravivur_GridRecord *g = recordOf(c);
  if (g == nullptr) return 16;
  int columns = 0, rows = 0;
  int rc = counts(g, &columns, &rows);
  if (rc != 0) return rc;
  int32_t col = 0, row = 0;
  // The cell and the old column count must both be read before setCols, because the index can be
  // worked out only from the two together.
  Ravivur_Selection2d_getHighlight(c, &col, &row);
  rc = ops(g->manager)->setCols(g->manager, g->container, n);
  if (rc != 0) return rc;
  // Below 1 the grid picks the count itself, so the division below needs the real one.
  if (n < 1) {
    int real = 0, realRows = 0;
    rc = counts(g, &real, &realRows);
    if (rc != 0) return rc;
    n = real;
  }
  if (n < 1) return 0;
  int32_t i = (int32_t)((int64_t)col + (int64_t)columns * row);
  // Index 7 was column 1, row 2 with 3 columns; with 4 it becomes column 3, row 1.
  Ravivur_Selection2d_moveToXY(c, i % n, i / n);
  // The manager holds a display position of its own, so it is moved to the same cell as the
  // controller.
  LayoutPair cell = {i % n, i / n}, at = {0, 0};
  rc = ops(g->manager)->getPositionForIndex(g->manager, &cell, &at);
  if (rc != 0) return rc;
  return ops(g->manager)->setDisplayPos2d(g->manager, at.x, at.y);
}

int Ravivur_Grid_setDragMargins(Ravivur_Selection2d *c, int32_t a, int32_t b, int32_t cc, int32_t d) {
  return Ravivur_Selection2d_setDragMargins(c, a, b, cc, d);
}
int Ravivur_Grid_getDragMargins(Ravivur_Selection2d *c, int32_t *a, int32_t *b, int32_t *cc,
                                int32_t *d) {
  return Ravivur_Selection2d_getDragMargins(c, a, b, cc, d);
}
int Ravivur_Grid_setDragPos(Ravivur_Selection2d *c, int32_t x, int32_t y) {
  return Ravivur_Selection2d_setDragPos(c, x, y);
}
int Ravivur_Grid_getDragPos(Ravivur_Selection2d *c, int32_t *rangeX, int32_t *x, int32_t *rangeY,
                            int32_t *y) {
  return Ravivur_Selection2d_getDragPos(c, rangeX, x, rangeY, y);
}
int Ravivur_Grid_getColRowAtPoint(Ravivur_Selection2d *c, int32_t x, int32_t y, int32_t *column,
                                  int32_t *row) {
  return Ravivur_Selection2d_getSteppedCoord(c, x, y, column, row);
}
int Ravivur_Grid_hitTest2d(Ravivur_Selection2d *c, int32_t x, int32_t y, int32_t *column,
                           int32_t *row) {
  return Ravivur_Selection2d_hitTest(c, x, y, column, row);
}
void Ravivur_Grid_getInertiaConfig(Ravivur_Selection2d *c, int32_t *velocityLimit,
                                   int32_t *deceleration) {
  Ravivur_Selection2d_getInertiaConfig(c, velocityLimit, deceleration);
}
void Ravivur_Grid_setInertiaConfig(Ravivur_Selection2d *c, int32_t velocityLimit,
                                   int32_t deceleration) {
  Ravivur_Selection2d_setInertiaConfig(c, velocityLimit, deceleration);
}
// The column and row calls from here on work on the controller alone and do not look at
// pendingIndex.
int Ravivur_Grid_nudgeHighlight2d(Ravivur_Selection2d *c, int32_t columns, int32_t rows) {
  return Ravivur_Selection2d_nudgeHighlight(c, columns, rows);
}
int Ravivur_Grid_getHighlight2d(Ravivur_Selection2d *c, int32_t *column, int32_t *row) {
  return Ravivur_Selection2d_getHighlight(c, column, row);
}
int Ravivur_Grid_setHighlight2d(Ravivur_Selection2d *c, int32_t column, int32_t row) {
  return Ravivur_Selection2d_setHighlight(c, column, row);
}
int Ravivur_Grid_moveToXY(Ravivur_Selection2d *c, int32_t column, int32_t row) {
  return Ravivur_Selection2d_moveToXY(c, column, row);
}

// Declares lm and may return, so it must stand at the start of a function returning int and cannot
// be the body of an unbraced if.
#define GRID_OR_16(c) \
  LayoutManager *lm = managerOf(c); \
  if (lm == nullptr) return 16

int Ravivur_Grid_getRowCount(Ravivur_Selection2d *c, int *out) {
  GRID_OR_16(c);
  return ops(lm)->getRows(lm, out);
}
int Ravivur_Grid_setRowCount(Ravivur_Selection2d *c, int rows) {
  GRID_OR_16(c);
  // recordOf needs no test of its own here, since the macro has already found a manager through
  // the same record. The same holds wherever the container is passed below.
  return ops(lm)->setRows(lm, recordOf(c)->container, rows);
}
int Ravivur_Grid_getColumnCount(Ravivur_Selection2d *c, int *out) {
  GRID_OR_16(c);
  return ops(lm)->getCols(lm, out);
}
// Unlike the internal counts, this passes the ranges on too and returns an out-of-memory code
// without signalling it.
int Ravivur_Grid_getRealCounts(Ravivur_Selection2d *c, int *columns, int *rows, int32_t *rangeX,
                               int32_t *rangeY) {
  GRID_OR_16(c);
  return ops(lm)->getRealCounts(lm, recordOf(c)->container, columns, rows, rangeX, rangeY);
}
int Ravivur_Grid_getType(Ravivur_Selection2d *c, int *out) {
  GRID_OR_16(c);
  return ops(lm)->getType(lm, out);
}
int Ravivur_Grid_setType(Ravivur_Selection2d *c, int type) {
  GRID_OR_16(c);
  return ops(lm)->setType(lm, recordOf(c)->container, type);
}
int Ravivur_Grid_getStep(Ravivur_Selection2d *c, int32_t *x, int32_t *y) {
  GRID_OR_16(c);
  return ops(lm)->getStep(lm, x, y);
}
int Ravivur_Grid_setStep(Ravivur_Selection2d *c, int32_t x, int32_t y) {
  GRID_OR_16(c);
  return ops(lm)->setStep(lm, recordOf(c)->container, x, y);
}
int Ravivur_Grid_getWrapType(Ravivur_Selection2d *c, int *out) {
  GRID_OR_16(c);
  return ops(lm)->getWrapType(lm, out);
}
int Ravivur_Grid_setWrapType(Ravivur_Selection2d *c, int type) {
  GRID_OR_16(c);
  return ops(lm)->setWrapType(lm, type);
}
int Ravivur_Grid_setUnitConverter(Ravivur_Selection2d *c, LayoutManagerGrid_UnitConverterFn fn,
                                  void *userData) {
  GRID_OR_16(c);
  return ops(lm)->setUnitConverter(lm, fn, userData);
}
int Ravivur_Grid_setCellSizeByIndex(Ravivur_Selection2d *c, int index, int32_t width,
                                    int32_t height) {
  GRID_OR_16(c);
  return ops(lm)->setCellSizeByIndex(lm, index, width, height);
}
int Ravivur_Grid_setZoomFactor(Ravivur_Selection2d *c, int32_t zoom) {
  GRID_OR_16(c);
  return ops(lm)->setZoomFactor(lm, zoom);
}
int Ravivur_Grid_getZoomFactor(Ravivur_Selection2d *c, int32_t *out) {
  GRID_OR_16(c);
  return ops(lm)->getZoomFactor(lm, out);
}
int Ravivur_Grid_setCellSeparation(Ravivur_Selection2d *c, int32_t x, int32_t y) {
  GRID_OR_16(c);
  return ops(lm)->setCellSeparation(lm, x, y);
}
int Ravivur_Grid_getCellSeparation(Ravivur_Selection2d *c, int32_t *x, int32_t *y) {
  GRID_OR_16(c);
  return ops(lm)->getCellSeparation(lm, x, y);
}
int Ravivur_Grid_getScrollForCell(Ravivur_Selection2d *c, int index, int32_t *x, int32_t *y) {
  GRID_OR_16(c);
  return ops(lm)->getScrollForCell(lm, index, x, y);
}
int Ravivur_Grid_getCellAtPosition(Ravivur_Selection2d *c, int32_t x, int32_t y, int *index,
                                   int32_t *outX, int32_t *outY) {
  GRID_OR_16(c);
  return ops(lm)->getCellAtPosition(lm, x, y, index, outX, outY);
}
// As in the other manager forwarders, the manager's result is returned unchanged.
int Ravivur_Grid_onChange(Ravivur_Selection2d *c, int flags) {
  GRID_OR_16(c);
  return ops(lm)->onChange(lm, flags);
}
