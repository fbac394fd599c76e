// The grid controller: what a grid panel holds. A grid layout manager
// driven by a two-dimensional touch controller; the value a caller keeps is
// the controller itself, and the grid's own record hangs on it as its
// private data. Adds reading-order highlight arithmetic (a cell as one
// index, column + columns × row over the grid's real column count) and
// forwards the grid's settings to the layout manager.
#pragma once

#include <stdint.h>

#include "ui/animation/interaction/ravivur_selection2d.h"
#include "ui/model/layout/layout_manager.h"

typedef void (*Ravivur_GridHighlightFn)(void *data);

typedef struct Ravivur_GridRecord {
  LayoutManager *manager;
  LayoutContainer *container;
  Ravivur_Selection2d *controller;
  Ravivur_GridHighlightFn highlightCallback; // the grid moved the highlight itself
  void *callbackData;
  int32_t pendingIndex; // a highlight set while the grid had no columns, or -1
} Ravivur_GridRecord;

// Makes the grid manager (type: 0 for none of the type bits; rows and
// columns a count, -1 as many as fit, -2 from the child count) and its
// controller showing (x, y). Null when memory runs out or the manager cannot
// be made; out as for the controller.
Ravivur_Selection2d *Ravivur_Grid_create(struct Kelda_Context *ctx, LayoutContainer *container,
                                         int type, int rows, int columns, int32_t x, int32_t y,
                                         int32_t stepX, int32_t stepY, int32_t settleDelay,
                                         int32_t duration, Ravivur_GridHighlightFn highlightCallback,
                                         Ravivur2d_StateFn stateCallback, void *callbackData,
                                         Animatee **out);

// The highlighted cell as one index; 0 on a manager error (callers use only
// the index). A highlight set before the grid had columns reads as set.
int Ravivur_Grid_getHighlight(Ravivur_Selection2d *c, int32_t *index);
// Animates to the cell; before the grid has columns the index is kept and
// taken up once it has.
int Ravivur_Grid_setHighlight(Ravivur_Selection2d *c, int32_t index);
// Moves the highlight n cells in reading order, wrapping below 0; nothing
// without columns.
int Ravivur_Grid_nudgeHighlight(Ravivur_Selection2d *c, int32_t n);
// Changes the column count (below 1: the grid chooses) and keeps the
// highlighted index.
int Ravivur_Grid_setColumnCount(Ravivur_Selection2d *c, int n);

int Ravivur_Grid_setDragMargins(Ravivur_Selection2d *c, int32_t a, int32_t b, int32_t cc, int32_t d);
int Ravivur_Grid_getDragMargins(Ravivur_Selection2d *c, int32_t *a, int32_t *b, int32_t *cc,
                                int32_t *d);
int Ravivur_Grid_setDragPos(Ravivur_Selection2d *c, int32_t x, int32_t y);
int Ravivur_Grid_getDragPos(Ravivur_Selection2d *c, int32_t *rangeX, int32_t *x, int32_t *rangeY,
                            int32_t *y);
int Ravivur_Grid_getColRowAtPoint(Ravivur_Selection2d *c, int32_t x, int32_t y, int32_t *column,
                                  int32_t *row);
int Ravivur_Grid_hitTest2d(Ravivur_Selection2d *c, int32_t x, int32_t y, int32_t *column,
                           int32_t *row);
void Ravivur_Grid_getInertiaConfig(Ravivur_Selection2d *c, int32_t *velocityLimit,
                                   int32_t *deceleration);
void Ravivur_Grid_setInertiaConfig(Ravivur_Selection2d *c, int32_t velocityLimit,
                                   int32_t deceleration);
int Ravivur_Grid_nudgeHighlight2d(Ravivur_Selection2d *c, int32_t columns, int32_t rows);
int Ravivur_Grid_getHighlight2d(Ravivur_Selection2d *c, int32_t *column, int32_t *row);
int Ravivur_Grid_setHighlight2d(Ravivur_Selection2d *c, int32_t column, int32_t row);
int Ravivur_Grid_moveToXY(Ravivur_Selection2d *c, int32_t column, int32_t row);

// Forwarders to the grid layout manager; 16 without a grid.
int Ravivur_Grid_getRowCount(Ravivur_Selection2d *c, int *out);
int Ravivur_Grid_setRowCount(Ravivur_Selection2d *c, int rows);
int Ravivur_Grid_getColumnCount(Ravivur_Selection2d *c, int *out);
int Ravivur_Grid_getRealCounts(Ravivur_Selection2d *c, int *columns, int *rows, int32_t *rangeX,
                               int32_t *rangeY);
int Ravivur_Grid_getType(Ravivur_Selection2d *c, int *out);
int Ravivur_Grid_setType(Ravivur_Selection2d *c, int type);
int Ravivur_Grid_getStep(Ravivur_Selection2d *c, int32_t *x, int32_t *y);
int Ravivur_Grid_setStep(Ravivur_Selection2d *c, int32_t x, int32_t y);
int Ravivur_Grid_getWrapType(Ravivur_Selection2d *c, int *out);
int Ravivur_Grid_setWrapType(Ravivur_Selection2d *c, int type);
int Ravivur_Grid_setUnitConverter(Ravivur_Selection2d *c, LayoutManagerGrid_UnitConverterFn fn,
                                  void *userData);
int Ravivur_Grid_setCellSizeByIndex(Ravivur_Selection2d *c, int index, int32_t width,
                                    int32_t height);
int Ravivur_Grid_setZoomFactor(Ravivur_Selection2d *c, int32_t zoom);
int Ravivur_Grid_getZoomFactor(Ravivur_Selection2d *c, int32_t *out);
int Ravivur_Grid_setCellSeparation(Ravivur_Selection2d *c, int32_t x, int32_t y);
int Ravivur_Grid_getCellSeparation(Ravivur_Selection2d *c, int32_t *x, int32_t *y);
int Ravivur_Grid_getScrollForCell(Ravivur_Selection2d *c, int index, int32_t *x, int32_t *y);
int Ravivur_Grid_getCellAtPosition(Ravivur_Selection2d *c, int32_t x, int32_t y, int *index,
                                   int32_t *outX, int32_t *outY);
int Ravivur_Grid_onChange(Ravivur_Selection2d *c, int flags);
