// What the table and pivot-table readers share: the record of the table
// being read, its columns and pivot layout, the sparse font overlays the
// style engine merges into cells, and the style engine's operations.
#pragma once

#include <stdint.h>

#include "libraries/spreadsheetml/ssml_internal.h"

struct CompactTable_Dxf;
struct Ssml_TableStyle;

// Flags of a table or pivot table.
enum {
  Ssml_Tbl_ColumnStripes = 0x01, Ssml_Tbl_FirstColumn = 0x02, Ssml_Tbl_LastColumn = 0x04, Ssml_Tbl_RowStripes = 0x08,
  Ssml_Tbl_HeaderRow = 0x10, Ssml_Tbl_TotalsRow = 0x20, Ssml_Tbl_ColumnHeaders = 0x40, Ssml_Tbl_RowHeaders = 0x80
};

typedef struct Ssml_TableColumn {
  uint16_t *name;
  int32_t dataDxf, totalsRowDxf, headerRowDxf; // -1 none
} Ssml_TableColumn;

// Font properties the style engine gives cells of an area, kept only for
// the cells it reaches (open addressing by the cell's row and column).
typedef struct Ssml_OverlayEntry {
  int32_t row, column; // row -1: an empty slot
  Ssml_Font *font;
} Ssml_OverlayEntry;
typedef struct Ssml_FontOverlay {
  Ssml_OverlayEntry *entries;
  int32_t count, capacity;
} Ssml_FontOverlay;

void Ssml_FontOverlay_destroy(Ssml_FontOverlay *overlay);

// A list of integers or of (row, column) pairs that grows.
typedef struct Ssml_IndexList {
  int32_t *values;
  int32_t count, capacity;
} Ssml_IndexList;

// Where a pivot table's structural cells lie (absolute rows and columns).
typedef struct Ssml_PivotRanges {
  Ssml_IndexList rowHeadings[3];          // rows
  Ssml_IndexList columnHeadings[3];       // (row, column)
  Ssml_IndexList rowSubtotals[3];         // rows
  Ssml_IndexList columnSubtotals[3];      // (row, column)
  Ssml_IndexList tabularRowHeadings[3];   // (row, column)
  Ssml_IndexList blankRows;               // (row, column)
  Ssml_IndexList grandTotalColumns;       // columns
  Ssml_IndexList grandTotalRows;          // rows
  Ssml_IndexList removedColumnHeadings;   // (row, column)
  Ssml_IndexList firstColumnSubtotals;    // columns
  int32_t pendingHeaderArea[4];           // first row, first column, last row, last column
  int hasPendingHeaderArea;
} Ssml_PivotRanges;

typedef struct Ssml_PivotInfo {
  Ssml_FontOverlay pageOverlay;
  Ssml_PivotRanges *ranges;
  int32_t form; // 0 compact, 1 outline, 2 tabular
  int hasPageRange;
  int32_t pageRange[4]; // first row, first column, last row, last column
  int32_t firstDataColumn, firstDataRow, firstHeaderRow;
  int32_t rowPageCount, columnPageCount;
  int32_t rowFieldCount, columnFieldCount, dataFieldCount, rowItemCount, columnItemCount;
  int32_t itemCounter;
  int pageArea;
  int itemsOpen;
  int subtotalAtTop;
  int located; // location was read
} Ssml_PivotInfo;

void Ssml_PivotInfo_destroy(Ssml_PivotInfo *pivot);

typedef struct Ssml_CurrentTable {
  uint16_t *name;
  uint16_t *styleName;
  Ssml_FontOverlay overlay;
  int hasRange;
  int32_t firstRow, firstColumn, lastRow, lastColumn;
  int64_t cellCount;
  int32_t rowCount, columnCountOfRange;
  uint32_t flags;
  Ssml_TableColumn **columns;
  int32_t columnCapacity, columnCount;
  Ssml_PivotInfo *pivot;
  int32_t id;
  int32_t headerRowDxf, headerRowBorderDxf, tableBorderDxf, totalsRowBorderDxf, totalsRowDxf;
  int builtIn;
} Ssml_CurrentTable;

typedef struct Ssml_TableState {
  Ssml_CurrentTable *current;
  const void *run; // the style elements being applied (the style engine's own record)
} Ssml_TableState;

// A fresh current table (the one left over freed); null out of memory
// (stored as the context's error).
Ssml_CurrentTable *Ssml_Table_createCurrent(Ssml_Context *c, int pivot);
void Ssml_Table_destroyCurrent(Ssml_Context *c);
// The range of a ref, clamped to the sheet; an empty or inverted range
// leaves the table without one. 0 or the reference's error.
int Ssml_Table_setRange(Ssml_Context *c, Ssml_CurrentTable *t, const char *ref);
int Ssml_Table_growColumns(Ssml_CurrentTable *t, int32_t need);
// Queues the current table (kind 6) or pivot table (kind 4) for the sheet.
void Ssml_Table_queueObject(Ssml_Context *c, Ssml_CurrentTable *t, int kind);

// The style engine (ssml_table_style.cpp).
int processTableStyles(Ssml_Context *c, const struct Ssml_TableStyle *style, int32_t elementCount, int dxfList);
int applyWholeTableStyle(Ssml_Context *c, const struct CompactTable_Dxf *dxf);
int applyTableColumnDxfs(Ssml_Context *c);
int applyTableHeaderTotalsRowDxfs(Ssml_Context *c, Ssml_CurrentTable *table);
// mode 0 style elements, 1 the table part's own formats. start/end: row
// and column pairs; a null end is the single cell at start.
int applyDxf(Ssml_Context *c, const struct CompactTable_Dxf *dxf, const int32_t *start, const int32_t *end, int mode);
int applyBorders(Ssml_Context *c, const Ssml_Border *outer, const Ssml_Border *inner, const int32_t *start,
                 const int32_t *end, int mode, int force);
int changeLine(const Ssml_Border *border, struct CompactTable_BorderLine *lines, int side, int32_t neighbourStyle,
               int32_t defaultStyle, int32_t position, int mode, int force, int builtIn);
// The four side styles of a cell's format (its own, its row's, its
// column's; none without one): bottom, top, left, right.
int getXf(Ssml_Context *c, int32_t row, int32_t column, int32_t sides[4]);
int applyFonts(Ssml_Context *c, int pageArea);

// Pivot layout lists (ssml_pivot.cpp): the ranges record made on first
// need, and one integer appended to a list. 0 or 1 out of memory.
int initialisePivotRanges(Ssml_PivotInfo *pivot);
int addCellIndex(Ssml_IndexList *list, int32_t value);
// Appends a (row, column) pair.
int addCellPair(Ssml_IndexList *list, int32_t row, int32_t column);
// The list a row or column item of the depth goes to (depths past 2 fold
// onto levels 1 and 2); null for a heading of the innermost row field or
// before the ranges record exists.
Ssml_IndexList *validatePivotSubIndex(Ssml_PivotInfo *pivot, int isRow, int isSubtotal, int32_t depth);
// Removes (row, column) pairs of the list by test against a (row) and b
// (column): 0 column b below row a; 1 all but those left of b at or above
// a and those of row a at or right of b; 2 row a at or right of b; 3 rows
// at or below a. Removed pairs go to moved when given. 0 or 1.
int shrinkRange(Ssml_IndexList *list, int32_t a, int32_t b, int test, Ssml_IndexList *moved);
// Drops the newest level-0 row subtotal and closes the item list.
void removeFirstRowSubTotalLastEntry(Ssml_PivotInfo *pivot);
// Pivots of more cells than this are styled without layout lists.
enum { Ssml_Pivot_MaxListedCells = 1 << 22 };
// The sheet's layout of the current pivot from its lists (null for a plain
// table); the removed column headings are folded in first. 0 or 1.
int Ssml_Pivot_createLayout(Ssml_CurrentTable *t, struct CompactTable_Tbl_Pivot **layout);
