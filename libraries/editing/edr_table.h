// Structural edits of spreadsheet tables held in a document, and the change
// kinds of the undo history that record edits of those tables.
//
// A table is an Edr object of type 9 holding a CompactTable. Cell
// addresses are {row, column}; areas {first column, first row, last
// column, last row}. Merging, unmerging, sizes, row and column insertion
// and deletion run in a transaction of their own; the worksheet calls
// (add, delete, move) act on the document's workbook. Worksheet positions
// count from 1 in the workbook's sheet order; the blank worksheet's
// section index counts from 0.
//
// The change kinds (registry indices 0 to 7: cell, dimension, merge,
// unmerge, table add, table delete, worksheet move, worksheet delete) are
// recorded by the makers below, which do nothing and return 0 without an
// open transaction and are called with the document write lock held,
// before the change is made. A maker that fails frees what it built and
// records nothing; a structural maker that fails partway has already
// added records, which the caller's cancelled transaction discards.
#pragma once

#include <stdint.h>

struct Edr;
struct Edr_Object;
struct Edr_StyleRule;
struct CompactTable_CellFormat;
struct CompactTable_MergeArea;

/* ---- change records ------------------------------------------------------------------ */

// Cell changes: the cell's whole old state (style, content, number format,
// border, rotation) and the new style, text or format (a null format
// records the old state only).
int Edr_ChangeSet_CompactTable_addStyleChange(struct Edr *doc, struct Edr_Object *table, int32_t row,
                                              int32_t column, const struct Edr_StyleRule *rule);
int Edr_ChangeSet_CompactTable_addTextChange(struct Edr *doc, struct Edr_Object *table, int32_t row, int32_t column,
                                             const uint16_t *text);
int Edr_ChangeSet_CompactTable_addFormatChange(struct Edr *doc, struct Edr_Object *table, int32_t row,
                                               int32_t column, const struct CompactTable_CellFormat *format);
// A row height (isRow) or column width about to become newSize.
int Edr_ChangeSet_CompactTable_addDimensionChange(struct Edr *doc, struct Edr_Object *table, int isRow, int32_t index,
                                                  int32_t newSize);
// The area about to be merged (each existing cell's old state first).
int Edr_ChangeSet_CompactTable_addMergeChange(struct Edr *doc, struct Edr_Object *table,
                                              const struct CompactTable_MergeArea *area);
// The merge areas lying inside the area, about to be removed.
int Edr_ChangeSet_CompactTable_addUnmergeChange(struct Edr *doc, struct Edr_Object *table,
                                                const struct CompactTable_MergeArea *area);
// count rows (isRow) or columns inserted at index.
int Edr_ChangeSet_CompactTable_addTableAddChange(struct Edr *doc, struct Edr_Object *table, int isRow, int32_t index,
                                                 int32_t count);
// count rows or columns about to be deleted from index, with the cells
// that depend on them and everything needed to bring them back.
int Edr_ChangeSet_CompactTable_addTableDeleteChange(struct Edr *doc, struct Edr_Object *table, int isRow,
                                                    int32_t index, int32_t count);
// A worksheet moved from one position to another (counted from 1).
int Edr_ChangeSet_CompactTable_addMoveSlideChange(struct Edr *doc, int from, int to);
// The worksheet at the position (from 1) about to be deleted; the record
// keeps a reference to it.
int Edr_ChangeSet_CompactTable_addDeleteSlideChange(struct Edr *doc, int position);

/* ---- table edits ------------------------------------------------------------------------- */

// 1543 not a table, 8 a range whose last index is before its first.
int Edr_Table_mergeCells(struct Edr *doc, struct Edr_Object *table, int32_t firstColumn, int32_t firstRow,
                         int32_t lastColumn, int32_t lastRow);
int Edr_Table_unmergeCells(struct Edr *doc, struct Edr_Object *table, int32_t firstColumn, int32_t firstRow,
                           int32_t lastColumn, int32_t lastRow);
// The largest column width (row height) of the range, in 1/65536 inch.
int Edr_Table_getColumnSize(struct Edr *doc, struct Edr_Object *table, int32_t firstColumn, int32_t lastColumn,
                            int32_t *size);
int Edr_Table_getRowSize(struct Edr *doc, struct Edr_Object *table, int32_t firstRow, int32_t lastRow, int32_t *size);
int Edr_Table_setColumnSize(struct Edr *doc, struct Edr_Object *table, int32_t firstColumn, int32_t lastColumn,
                            int32_t size);
int Edr_Table_setRowSize(struct Edr *doc, struct Edr_Object *table, int32_t firstRow, int32_t lastRow, int32_t size);
// count blank rows or columns inserted at index (restore: bringing back
// ones deleted before); count deleted from index. The current cell
// selection follows. 1536 null document, 1537 null table, 1543 not a
// table, 1574 no room at the end of the workbook.
int Edr_Table_addRow(struct Edr *doc, struct Edr_Object *table, int32_t index, int32_t count);
int Edr_Table_addColumn(struct Edr *doc, struct Edr_Object *table, int32_t index, int32_t count);
int Edr_Table_restoreRow(struct Edr *doc, struct Edr_Object *table, int32_t index, int32_t count);
int Edr_Table_restoreColumn(struct Edr *doc, struct Edr_Object *table, int32_t index, int32_t count);
int Edr_Table_deleteRow(struct Edr *doc, struct Edr_Object *table, int32_t index, int32_t count);
int Edr_Table_deleteColumn(struct Edr *doc, struct Edr_Object *table, int32_t index, int32_t count);
// The insertion and deletion themselves, for a caller holding the write
// lock (the public calls and the change records).
int Edr_Table_addInternal(struct Edr *doc, struct Edr_Object *table, int isColumn, int32_t index, int32_t count,
                          int restore);
int Edr_Table_deleteInternal(struct Edr *doc, struct Edr_Object *table, int isColumn, int32_t index, int32_t count);

// An empty worksheet as the first child of the section at sectionIndex
// (from 0). 1543 no workbook, 1537 no such section. Not recorded.
int Edr_Table_addBlankWorksheet(struct Edr *doc, int sectionIndex);
// Positions from 1; a document without a workbook does nothing (0).
int Edr_Table_deleteWorksheet(struct Edr *doc, int position);
int Edr_Table_moveWorksheet(struct Edr *doc, int from, int to);

// The editing hooks of a workbook document, which both workbook readers
// install: sections added, deleted and moved with their worksheets (the
// hooks count sections from 0, worksheet positions from 1), the cells'
// editability, and cells as the default selection unit.
const struct Edr_DocumentEditCallbacks *Edr_Table_workbookEditCallbacks(void);
