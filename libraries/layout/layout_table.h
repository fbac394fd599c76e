// Tables and column sets in flow layout.
//
// A table is laid out in three passes over its document subtree. The grid
// pass gives every cell its row and column (spans capped at 1,000 columns
// and 65,534 rows) and reads the settings table layout needs (sizes,
// spacing, padding, borders, column styles, the caption). The widths pass
// measures the minimum and maximum content width of every cell without
// laying it out, spreads the constraints of spanning cells over their
// columns, and fits the columns to the area the table gets. The placing
// pass lays every cell's content out in a bottomless area of its column
// width, settles the row heights (row spans, explicit heights, the table's
// own height), and places the rows from the top down: a run of rows that
// no cell spans across moves whole to the next page when it does not fit.
// Cells get a box object for their borders and background behind their
// content, aligned to their vertical alignment; right-to-left tables are
// mirrored.
//
// Layout_processColumns lays a column set out through the block processor.
#pragma once

#include <stdint.h>

#include "libraries/layout/layout_state.h"

struct Edr_Object;
struct Edr_Style_Context;
struct Margin;

// Places a table at the state's first free area (moving to a later page
// when none is wide enough); the state may move on to a later page. 0,
// 4099 (no room), 4116 (the nesting is too deep for the stack), 51 or 1.
int Layout_processTable(Layout_State **state, struct Edr_Style_Context *style,
                        struct Edr_Object *table, struct Margin *margin);
int Layout_processColumns(Layout_State **state, struct Edr_Style_Context *style,
                          struct Edr_Object *block, struct Margin *margin);
// Drops the table widths kept on the groups of a section.
void Edr_Layout_Table_dropCache(Edr *doc, struct Edr_Object *section);

// The minimum width (widest piece that cannot be broken) and maximum width
// (width without breaks other than forced ones) of block's content, in
// 16.16 inches, measured without laying it out. 0, 4116 or an error.
int Layout_ObjData_getMinMaxWidths(Layout_State *state, struct Edr_Object *block,
                                   struct Edr_Style_Context *style, int32_t *minimum,
                                   int32_t *maximum);

// The results of the grid and widths passes of a table, for tests: its
// row and column counts, minimum and maximum widths, and the column widths
// fitted to areaWidth (columns entries written, at most max). 0 or an error.
int Layout_Table_measure(Layout_State *state, struct Edr_Object *table,
                         struct Edr_Style_Context *style, int32_t areaWidth, int32_t *rows,
                         int32_t *columns, int32_t *minimum, int32_t *maximum,
                         int32_t *widths, int32_t max);
