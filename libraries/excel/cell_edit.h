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

/* ---- row heights, column widths and cell rectangles ---- */

// Lengths are in 1/65536 inch.
typedef struct CompactTable_Box {
  int64_t x0, y0, x1, y1;
} CompactTable_Box;
typedef struct CompactTable_Point {
  int64_t x, y;
} CompactTable_Point;

// A row's height; 0 for a null sheet or a row outside it.
int32_t CompactTable_getRowHeight(const CompactTable *sheet, int32_t row);
// Sets a row's height, moving the offsets of the rows from it on; a row
// outside the sheet is ignored.
void CompactTable_setRowHeight(Kelda_Context *ctx, CompactTable *sheet, int32_t row, int32_t height);
// The column's stored width as a length (no cell margin), rounded up to a
// whole hundredth of an inch when it falls just short; 0 outside the sheet.
int32_t CompactTable_getInchesFromColw(const CompactTable *sheet, int32_t column);
// Sets the column's stored width from a length and formats its values again.
void CompactTable_setColwFromInches(Kelda_Context *ctx, CompactTable *sheet, int32_t column, int64_t width);
int CompactTable_isValidCellSize(const CompactTable *sheet, int64_t width, int64_t height);
// Gives row first + order[j] the height row first + j had. 16 null argument,
// 8 a range past the sheet or an order entry outside 0 .. count - 1
// (nothing changed), 1 out of memory.
int CompactTable_reorderRowHeights(Kelda_Context *ctx, CompactTable *sheet, const int32_t *order, int32_t first,
                                   int32_t count);
// The rectangle of the cell or of the merge area holding it: x from the
// sheet's left edge (mirrored on a right-to-left sheet), y negated. 16 null
// sheet or box.
int CompactTable_getCellBounds(const CompactTable *sheet, int32_t column, int32_t row, CompactTable_MergeArea *range,
                               CompactTable_Box *box);
// The cell under a point (y growing downward; x mirrored and written back
// on a right-to-left sheet): the covering area's first and last cell. 16
// null argument, 8 a point outside the sheet.
int CompactTable_getCellAtPoint(CompactTable *sheet, CompactTable_Point *point, CompactTable_CellAddress *first,
                                CompactTable_CellAddress *last);

// Fit a row's height (a column's width) to the texts of its cells, measured
// with their fonts; a merged cell in the line leaves it as it is. Mode 0
// only grows, 1 only shrinks, 2 does either (a row never below the default
// height once it differs from it; a column never shrinks). 16 null sheet, 8
// a line outside the sheet or a workbook without style rules.
int CompactTable_resizeRowToFitContent(Kelda_Context *ctx, CompactTable *sheet, int32_t row, int mode);
int CompactTable_resizeColumnToFitContent(Kelda_Context *ctx, CompactTable *sheet, int32_t column, int mode);
// After a style change given as style text: a cell outside merge areas
// whose style names "font-size" gets its row fitted, and its column too
// when it holds a number. 16 null argument.
int CompactTable_resizeCellForStyle(Kelda_Context *ctx, CompactTable *sheet, const CompactTable_CellAddress *address,
                                    const char *style);
// The box of the cell's texts measured with their fonts (x from 0, y
// downwards from the baseline); 1 when measured, 0 for a cell without text
// or measurable font.
int getBoundingBoxForCellContents(Kelda_Context *ctx, CompactTable *sheet, const CompactTable_CellAddress *address,
                                  CompactTable_Box *box);

// The value record at a position, the display text its cell holds and the
// XF of the cell, else of the record, else the workbook's default. Each
// output may be null. A value the cell holds is handed out as a copy in the
// sheet (heldValue), valid until the next such lookup. 16 null sheet.
int CompactTable_getFormattedCellValue(CompactTable *sheet, int32_t row, int32_t column,
                                       CompactTable_CellFormat **format, const uint16_t **text, uint16_t *xf);

/* ---- rows and columns inserted and deleted ---- */

// Inserts a row (column) at the index, or deletes the one there: cells,
// typed values, formulas and every reference to the moved lines, merge
// areas, default formats, table areas, sizes and border lists follow (the
// flag also rebuilds the lines across). A new line takes the formats of
// the one before it, with the borders both neighbours share. At the
// workbook's limit an insertion drops the last row (column) with all it
// held. 16 missing structures, 8 an index outside the sheet or the
// deletion of its only row (column), 0x6708 an attached object or 0x6709
// an array formula spanning the line (nothing changed then), 1 out of
// memory (the sheet is left consistent, the edit made).
int CompactTable_insertRowAt(Kelda_Context *ctx, CompactTable *sheet, int32_t row, int rebuildColumns);
int CompactTable_insertColumnAt(Kelda_Context *ctx, CompactTable *sheet, int32_t column, int rebuildRows);
int CompactTable_deleteRowAt(Kelda_Context *ctx, CompactTable *sheet, int32_t row, int rebuildColumns);
int CompactTable_deleteColumnAt(Kelda_Context *ctx, CompactTable *sheet, int32_t column, int rebuildRows);
// Calls back with the cell of each formula that refers into the range (a
// formula kept as text always counts; a data table by its input cells);
// the callback's first non-zero result ends the walk and is returned.
int CompactTable_findDependencies(CompactTable *sheet, int32_t firstRow, int32_t firstColumn, int32_t lastRow,
                                  int32_t lastColumn, int (*callback)(void *data, int32_t row, int32_t column),
                                  void *data);
// The same, but a formula run with a cell that refers into the range is
// handed to runCallback whole (null: its cells one by one to callback),
// before the cells of the records; the run is valid during the call.
int CompactTable_findDependentRuns(CompactTable *sheet, int32_t firstRow, int32_t firstColumn, int32_t lastRow,
                                   int32_t lastColumn, int (*callback)(void *data, int32_t row, int32_t column),
                                   int (*runCallback)(void *data, const CompactTable_FormulaRun *run), void *data);

// Calls back with each formula of any sheet of the workbook (this one
// included) whose references naming this sheet by name reach into the
// range, with its table; the callback's first non-zero result ends the
// walk and is returned.
int CompactTable_findOtherSheetDependencies(CompactTable *sheet, int32_t firstRow, int32_t firstColumn,
                                            int32_t lastRow, int32_t lastColumn,
                                            int (*callback)(void *data, CompactTable *table,
                                                            const CompactTable_Formula *formula),
                                            void *data);
// Whether a formula of the reader refers to the table by its sheet name.
int CompactTable_readsTable(const CompactTable *reader, CompactTable *table);

// 0x6709 when an array formula, 0x6708 when an attached object spans the
// line so that the insertion (insert set) or deletion there would cut it;
// else 0.
int allowRowColInsertDelete(CompactTable *sheet, int32_t position, int rows, int insert);
// Removes every cell, formula and typed value of the row (column -1) or
// the column (row -1), releasing their strings.
void removeAllCellsFromRowOrColumn(CompactTable *sheet, int32_t row, int32_t column);
// Gives the new cell at the address the formats of its neighbour before it
// (rows set: the row above; else the column to the left), keeping a border
// only where the neighbour after it has the same; nothing is created for
// the default format. 16 null argument, 1 out of memory.
int createEmptyCell(CompactTable *sheet, const CompactTable_CellAddress *address, int rows);
