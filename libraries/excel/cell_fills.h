// Cell fills: the walk over a sheet's filled areas in address order, the
// fill of one cell, and the one colour a fill shows.
#pragma once

#include "libraries/excel/compact_table.h"

typedef struct CompactTable_Fill {
  int32_t firstRow;
  int32_t firstColumn;
  CompactTable_CellAddress *last; // last cell of a merged area or of a run of cells, else null
  uint8_t background[4];
  uint8_t foreground[4];
  int32_t pattern; // 0 none, 1 solid, 2+ patterned
  uint8_t backgroundIndex;
  uint8_t foregroundIndex;
} CompactTable_Fill;

// fill is valid during the call only; a nonzero result ends the walk with
// it, a nonzero *stop ends it after this area.
typedef int (*CompactTable_FillFn)(const CompactTable_Fill *fill, void *data, int *stop);
// Every filled area, row by row, as runs of equal paint: cells next to each
// other in a row that show one fill (their sides not slanted) are given as
// one area, and so are the runs of rows next to each other that paint
// alike (fill->last the run's last cell), a merged area as it is. 0, the
// callback's result, or the shutdown code when the thread is asked to stop.
int CompactTable_foreachFill(CompactTable *table, CompactTable_FillFn callback, void *data);
// The same walk over the filled areas that meet rows firstRow to lastRow
// (a merged area that reaches into them from above with the rows from its
// first one, whose other areas are given too).
int CompactTable_foreachFillInRows(CompactTable *table, int32_t firstRow, int32_t lastRow,
                                   CompactTable_FillFn callback, void *data);
// The fill of the address: 1 when it shows one, else 0.
int CompactTable_getCellFillColour(const CompactTable *table, const CompactTable_CellAddress *address,
                                   CompactTable_Fill *fill);
// Gives the cell at the fill's first address (created when missing) the
// fill's pattern and colours. 16 null argument, 1 out of memory.
int CompactTable_setCellFillColour(CompactTable *table, const CompactTable_Fill *fill);
// The fill's colour packed red in bits 0-7 up to alpha in 24-31.
uint32_t CompactTable_Fill_getRgb(const CompactTable *table, const CompactTable_Fill *fill);
// At most maximum distinct colours (packed as CompactTable_Fill_getRgb's
// bytes red, green, blue, alpha) that stand for the sheet's fills, in a new
// array owned by the caller. 0, or 1 out of memory (*colours null).
int CompactTable_getFillColours(CompactTable *table, uint32_t **colours, int maximum, int *count);
// The fill a table style gives the address: 1 and *fill replaced, or 0.
int CompactTable_Tbl_getFill(const CompactTable *table, const CompactTable_CellAddress *address,
                             CompactTable_Fill *fill);
// The cells the styles of the sheet's table area i may reach: reach[0..3]
// its first and last row and first and last column (a pivot table's page
// fields above it included); 0 when there is no area i, else 1.
int CompactTable_Tbl_reach(const CompactTable *table, int i, int32_t reach[4]);
