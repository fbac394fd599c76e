// Grid handles: a container that lays its children out in cells of rows
// and columns, scrolls them by dragging and flinging and keeps one cell
// highlighted. The handle is a container handle (UE2Grid, ue2_panel.h);
// identity, the shared control and container members and the handler
// setters are in ue2_members.h, the selector members (highlight, style,
// type, drag margins) in ue2_selector.h. This header has the grid's own.
//
// Cell indices count from 0 in row-major order over the laid-out column
// count; two-value members and 2-D events give the column first. Column
// and row counts pass to the grid unchanged (0 or -2 along the scrolling
// direction let the grid derive the count from its children). Cell sizes
// are inches when the cell-size unit is 1, pixels otherwise; -1, -1 makes
// each cell as large as its child or its per-index size. The zoom factor
// and the fling maximum speed are 16.16 (the speed in pixels per ms, a
// negative value meaning no limit); the deceleration is 1/65536 pixel per
// ms per ms.
//
// The grid type word: layout kind in the low two bits, flags 0x1000 to
// 0x20000 kept, other bits dropped; reading it back gives kinds 1 and 2
// as set and 0 for kinds 0 and 3.
//
// Cached members (column and row counts, cell size, type, highlight, 2-D
// highlight, style, fling) wait in an open cache and reach the grid in one
// flush at endPropertyCache, where rows are applied before columns and the
// highlight after the counts, sizes and type. The others act at once.
#pragma once

#include <stdint.h>

#include "ui/ue2/panels/ue2_selector.h"

UE2Error *UE2Grid_endPropertyCache(UE2Grid *handle);

UE2Error *UE2Grid_setColumnCount(UE2Grid *handle, int32_t count);
UE2Error *UE2Grid_getColumnCount(UE2Grid *handle, int32_t *out);
UE2Error *UE2Grid_setRowCount(UE2Grid *handle, int32_t count);
UE2Error *UE2Grid_getRowCount(UE2Grid *handle, int32_t *out);
UE2Error *UE2Grid_setCellSize(UE2Grid *handle, int32_t width, int32_t height);
UE2Error *UE2Grid_getCellSize(UE2Grid *handle, int32_t *width, int32_t *height);
UE2Error *UE2Grid_setHighlight2d(UE2Grid *handle, int32_t column, int32_t row);
UE2Error *UE2Grid_getHighlight2d(UE2Grid *handle, int32_t *column, int32_t *row);
UE2Error *UE2Grid_setInertiaConfig(UE2Grid *handle, int32_t maxSpeed, int32_t deceleration);
UE2Error *UE2Grid_getInertiaConfig(UE2Grid *handle, int32_t *maxSpeed, int32_t *deceleration);

// 1: cell sizes in inches (times zoom and the display's resolution);
// anything else: pixels (times zoom).
UE2Error *UE2Grid_setCellSizeUnits(UE2Grid *handle, int32_t unit);
// The size of one cell; 0x10000003 for a negative index, the grid's error
// for one far beyond its children.
UE2Error *UE2Grid_setCellSizeByIndex(UE2Grid *handle, int32_t index, int32_t width, int32_t height);
UE2Error *UE2Grid_setCellSeparation(UE2Grid *handle, int32_t horizontal, int32_t vertical);
UE2Error *UE2Grid_getCellSeparation(UE2Grid *handle, int32_t *horizontal, int32_t *vertical);
UE2Error *UE2Grid_setZoomFactor(UE2Grid *handle, int32_t zoom);
UE2Error *UE2Grid_getZoomFactor(UE2Grid *handle, int32_t *out);
// Positions from the start of the scroll ranges, in pixels.
UE2Error *UE2Grid_setScrollDetails(UE2Grid *handle, int32_t x, int32_t y);
// Any out may be null.
UE2Error *UE2Grid_getScrollDetails(UE2Grid *handle, int32_t *horizontalRange, int32_t *x, int32_t *verticalRange,
                                   int32_t *y);
// The scroll position that brings the cell, centred in its column and row,
// to the view origin; engine code 8 for a cell beyond the laid-out ones.
UE2Error *UE2Grid_getScrollForCell(UE2Grid *handle, int32_t index, int32_t *x, int32_t *y);
// Only top and bottom are used: they narrow an attached slider's mapping.
UE2Error *UE2Grid_setActiveArea(UE2Grid *handle, int32_t left, int32_t top, int32_t right, int32_t bottom);
// The slider follows the grid's vertical scrolling (range, value and its
// thumb's height) until another is attached; a null slider detaches, a
// handle that is no slider gives 0x10000003.
UE2Error *UE2Grid_attachSlider(UE2Grid *handle, UE2Slider *slider);
