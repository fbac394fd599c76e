// Table and pivot-table styles of a sheet: the areas of its tables (list
// objects) and pivot tables with their display flags and layouts, and the
// named styles they use, each a set of style elements pointing at the
// workbook's differential formats. Only fills are taken from them: the fill
// walk asks CompactTable_Tbl_getFill for a cell without a fill of its own.
#pragma once

#include <stdint.h>

#include "libraries/excel/compact_table.h"

struct CompactTable_Fill;
typedef struct ArrayListStruct ArrayListStruct;

enum {
  CompactTable_TblStyle_Default = 0, // a built-in style: differential formats of list 0
  CompactTable_TblStyle_Custom = 1   // list 1
};

// Style element types, as the table-style vocabulary names them.
enum {
  CompactTable_TblElement_WholeTable = 0,
  CompactTable_TblElement_PageFieldLabels,
  CompactTable_TblElement_PageFieldValues,
  CompactTable_TblElement_FirstColumnStripe,
  CompactTable_TblElement_SecondColumnStripe,
  CompactTable_TblElement_FirstRowStripe,
  CompactTable_TblElement_SecondRowStripe,
  CompactTable_TblElement_LastColumn,
  CompactTable_TblElement_FirstColumn,
  CompactTable_TblElement_HeaderRow,
  CompactTable_TblElement_TotalRow,
  CompactTable_TblElement_FirstHeaderCell,
  CompactTable_TblElement_LastHeaderCell,
  CompactTable_TblElement_FirstTotalCell,
  CompactTable_TblElement_LastTotalCell,
  CompactTable_TblElement_FirstSubtotalColumn,
  CompactTable_TblElement_SecondSubtotalColumn,
  CompactTable_TblElement_ThirdSubtotalColumn,
  CompactTable_TblElement_BlankRow,
  CompactTable_TblElement_FirstSubtotalRow,
  CompactTable_TblElement_SecondSubtotalRow,
  CompactTable_TblElement_ThirdSubtotalRow,
  CompactTable_TblElement_FirstColumnSubheading,
  CompactTable_TblElement_SecondColumnSubheading,
  CompactTable_TblElement_ThirdColumnSubheading,
  CompactTable_TblElement_FirstRowSubheading,
  CompactTable_TblElement_SecondRowSubheading,
  CompactTable_TblElement_ThirdRowSubheading,
  CompactTable_TblElement_GrandTotalColumn, // a pivot style's lastColumn
  CompactTable_TblElement_GrandTotalRow     // a pivot style's totalRow
};

// Area flags.
enum {
  CompactTable_TblArea_ColumnStripes = 0x01,
  CompactTable_TblArea_FirstColumn = 0x02,
  CompactTable_TblArea_LastColumn = 0x04,
  CompactTable_TblArea_RowStripes = 0x08,
  CompactTable_TblArea_HeaderRow = 0x10,
  CompactTable_TblArea_TotalsRow = 0x20,
  CompactTable_TblArea_ColumnHeaders = 0x40,
  CompactTable_TblArea_RowHeaders = 0x80
};

typedef struct CompactTable_TblStyleElement {
  int32_t type;
  int32_t dxf; // in the list of the style's kind
} CompactTable_TblStyleElement;

typedef struct CompactTable_TblStyle {
  int32_t kind;
  uint16_t *name;
  ArrayListStruct *elements; // by type, descending; one per type
} CompactTable_TblStyle;

// Cells of a pivot layout: blocks of (row, column) pairs relative to the
// origin given when the block was added; the newest block first.
typedef struct CompactTable_Tbl_CellBlock {
  int32_t count;
  struct CompactTable_Tbl_CellBlock *next;
  CompactTable_CellAddress cells[1]; // count entries
} CompactTable_Tbl_CellBlock;

// Values relative to the base given when they were set.
typedef struct CompactTable_Tbl_Indexes {
  int32_t count;
  int32_t *values;
} CompactTable_Tbl_Indexes;

// L0 row-heading columns, L1 first data row offset, L2 first header row
// offset, L3 row-heading form (0 one column, 1 a column per level, 2
// tabular), L4 and L5 the page-field block's width and height, L6 level-1
// row subheadings shown, L7 and L8 first-column subtotal banding.
typedef struct CompactTable_Tbl_Pivot {
  int32_t layout[9];
  CompactTable_Tbl_CellBlock *columnHeadings[3];
  CompactTable_Tbl_Indexes rowHeadings[3];
  CompactTable_Tbl_CellBlock *columnSubTotals[3];
  CompactTable_Tbl_Indexes rowSubTotals[3];
  CompactTable_Tbl_CellBlock *tabularRowHeadings[3];
  CompactTable_Tbl_Indexes firstColumnSubTotal;
  CompactTable_Tbl_Indexes grandTotalColumn;
  CompactTable_Tbl_Indexes grandTotalRow;
  CompactTable_Tbl_CellBlock *blankRows;
} CompactTable_Tbl_Pivot;

typedef struct CompactTable_TblInfo {
  int32_t flags;
  uint16_t *styleName;
  int32_t firstRow, firstColumn, lastRow, lastColumn;
  CompactTable_Tbl_Pivot *pivot; // null for a plain table
} CompactTable_TblInfo;

struct CompactTable_Tbl {
  ArrayListStruct *styles; // CompactTable_TblStyle, by name
  ArrayListStruct *areas;  // CompactTable_TblInfo, in the order added
};

// The style of that name on the sheet, added (empty) when absent. 16 null
// argument, 1 out of memory.
int CompactTable_Tbl_addStyle(CompactTable *table, int kind, const uint16_t *name, CompactTable_TblStyle **style);
// Adds or replaces the element of the type (a pivot style stores totalRow
// and lastColumn as its grand totals).
int CompactTable_Tbl_addStyleElement(CompactTable_TblStyle *style, int type, int dxf, int pivot);
// Appends an area using the named style; the pivot layout (may be null) is
// taken over and *pivot cleared.
int CompactTable_Tbl_addInfo(CompactTable *table, const uint16_t *styleName, int flags,
                             const CompactTable_CellAddress *first, const CompactTable_CellAddress *last,
                             CompactTable_Tbl_Pivot **pivot);
// A new pivot layout of L0-L8 (the tenth value is not kept). 1 out of memory.
int CompactTable_Tbl_Pivot_create(int32_t l0, int32_t l1, int32_t l2, int32_t l3, int32_t l4, int32_t l5, int32_t l6,
                                  int32_t l7, int32_t l8, int32_t unused, CompactTable_Tbl_Pivot **pivot);
void CompactTable_Tbl_Pivot_destroy(CompactTable_Tbl_Pivot **pivot);
// Blocks of cells; level 0-2 (19 above). origin may be null (absolute).
int CompactTable_Tbl_Pivot_addColumnHeadings(CompactTable_Tbl_Pivot *pivot, int level, int count,
                                             const CompactTable_CellAddress *cells,
                                             const CompactTable_CellAddress *origin);
int CompactTable_Tbl_Pivot_addColumnSubTotals(CompactTable_Tbl_Pivot *pivot, int level, int count,
                                              const CompactTable_CellAddress *cells);
int CompactTable_Tbl_Pivot_addBlankRows(CompactTable_Tbl_Pivot *pivot, int count, const CompactTable_CellAddress *cells,
                                        const CompactTable_CellAddress *origin);
// One block per run of consecutive cells in one column.
int CompactTable_Tbl_Pivot_addTabularRowHeadings(CompactTable_Tbl_Pivot *pivot, int level, int count,
                                                 const CompactTable_CellAddress *cells,
                                                 const CompactTable_CellAddress *origin);
// Index arrays (a count of 0 leaves the array unset).
int CompactTable_Tbl_Pivot_addRowHeadings(CompactTable_Tbl_Pivot *pivot, int level, int count, const int32_t *values,
                                          int32_t base);
int CompactTable_Tbl_Pivot_addRowSubTotals(CompactTable_Tbl_Pivot *pivot, int level, int count, const int32_t *values,
                                           int32_t base);
int CompactTable_Tbl_Pivot_addFirstColSubTotal(CompactTable_Tbl_Pivot *pivot, int count, const int32_t *values,
                                               int32_t base);
int CompactTable_Tbl_Pivot_addGrandTotalCol(CompactTable_Tbl_Pivot *pivot, int count, const int32_t *values,
                                            int32_t base);
int CompactTable_Tbl_Pivot_addGrandTotalRow(CompactTable_Tbl_Pivot *pivot, int count, const int32_t *values,
                                            int32_t base);
// Moves every area after rows or columns were inserted (positive delta) or
// deleted (negative) at the positions.
void CompactTable_Tbl_adjustCells(CompactTable *table, int32_t columnPosition, int32_t columnDelta,
                                  int32_t rowPosition, int32_t rowDelta);
// Frees the record with its areas and styles; null allowed.
void CompactTable_Tbl_destroy(struct CompactTable_Tbl *record);
// Prints the sheet's table areas and styles on a debug stream.
void CompactTable_Tbl_dump(int stream, const CompactTable *table);
