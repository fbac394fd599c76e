// Cell editing: merging and unmerging cells, typed text turned into values
// and formulas, and a cell's content given back as text to edit. Every
// operation expects the document's write lock to be held by its caller.
#pragma once

#include <stdint.h>

#include "libraries/excel/cell_format.h"

/* ---- merge areas ---- */

// The first cell of the first merge area holding the address, else the
// cell at the address; created when missing with create set.
CompactTable_CellData *CompactTable_getCellContainingAddress(CompactTable *sheet,
                                                             const CompactTable_CellAddress *address, int create);
// The first and last cell of the area covering the address, or the address
// twice when no cell record covers it.
void CompactTable_getCellExtent(CompactTable *sheet, const CompactTable_CellAddress *address,
                                CompactTable_CellAddress *first, CompactTable_CellAddress *last);
// Merges the range: an area lying inside it is replaced, else the range is
// added. Unless recordOnly, the first content moves to the first cell, the
// other cells go, every cell takes the first content's fill and the outer
// borders all edge cells agreed on. 16 null argument, 14 when 65,535 areas
// are held, 1 out of memory; errors of the XF and border steps are returned.
int CompactTable_addMergeArea(Kelda_Context *ctx, CompactTable *sheet, const CompactTable_MergeArea *range,
                              int recordOnly);
// Removes every merge area lying inside the range; cells are left alone.
int CompactTable_removeMergeArea(Kelda_Context *ctx, CompactTable *sheet, const CompactTable_MergeArea *range);
// A new array (owned by the caller; null when none) of the areas lying
// inside the range, in list order. 16 null argument, 1 out of memory.
int CompactTable_retrieveMergeAreas(Kelda_Context *ctx, CompactTable *sheet, const CompactTable_MergeArea *range,
                                    CompactTable_MergeArea **areas, int *count);

// What merging gathers of one side of the area's cells: style 15 while no
// cell offered the side, 0 once two cells disagreed.
typedef struct CompactTable_BorderCollector {
  uint8_t kind[6];
  uint8_t colour[6][4];
  uint32_t style[6];
} CompactTable_BorderCollector;
void updateBorderFromCellData(CompactTable *sheet, CompactTable_BorderCollector *collector,
                              const CompactTable_CellData *cell, int side);
