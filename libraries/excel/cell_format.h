// Cell formats: finding or appending the XF a cell needs, the sheet's sorted
// list of typed cell values (CompactTable_CellFormat), and a cell's display
// text made from its value by the number-format engine.
#pragma once

#include <stdint.h>

#include "libraries/excel/compact_table.h"

// The cell-format lookup: the first XF equal to xf (the font reference and
// the own format code take no part), else a new one. 0 and *index; 14 when
// the list is full; 1 out of memory; 16 for a null argument.
int getOrCreateXFi(CompactTable *sheet, const CompactTable_XF *xf, int *index);
// Whether two XFs are equal for the cell-format lookup.
int CompactTable_XF_isEqualFormat(const CompactTable_XF *a, const CompactTable_XF *b);

// A zeroed record of the given value type at (row, column); a non-null text
// is stored inside the record (shared-string index -1). Null out of memory.
CompactTable_CellFormat *CompactTable_createCellFormat(int type, int32_t row, int32_t column, const uint16_t *text);
// Frees a typed-value record however it was made (null allowed); the
// destructor of every list of typed values.
void CompactTable_CellFormat_destroy(void *format);
// Typed-value records for many cells at once: records of no string of their
// own carved out of shared blocks, each block sized for the records still
// expected (at most 2,048 records). A block goes back to the heap when the
// pool is finished and its last record destroyed.
typedef struct CompactTable_CellFormatPool {
  struct CompactTable_CellFormatBlock *block; // the block being carved, or null
  int32_t expected;                           // records the caller still expects
} CompactTable_CellFormatPool;
// A zeroed record of the given type at (row, column), shared-string index
// -1, from the pool; null out of memory.
CompactTable_CellFormat *CompactTable_CellFormatPool_take(CompactTable_CellFormatPool *pool, int type, int32_t row,
                                                          int32_t column);
// Lets go of the block being carved; the pool may be used again.
void CompactTable_CellFormatPool_finish(CompactTable_CellFormatPool *pool);
// Where a record keeps a string of its own.
const uint16_t *CompactTable_CellFormat_inlineText(const CompactTable_CellFormat *format);
// Whether the record's string is its own, stored inside it.
int CompactTable_CellFormat_hasOwnString(const CompactTable_CellFormat *format);

// The count of cell records that use the XF, from the sheet's kept counts
// (built at first use, then brought up to date from the cells handed out
// since); -1 out of memory.
int32_t CompactTable_xfUsers(CompactTable *sheet, uint16_t xf);
// The cell was handed out to a caller who may change its XF (created: it is
// new); the kept counts look at it again at their next use.
void CompactTable_noteCellHandedOut(CompactTable *sheet, const CompactTable_CellData *cell, int created);
void CompactTable_dropXfUse(CompactTable *sheet);

// Gives the cell at the record's position its display text and XF. Without
// create, a string record and a missing cell are left alone. 16 without a
// context (for a value), 8 for a type that has no text, 1 out of memory.
int formatCell(Kelda_Context *ctx, CompactTable_CellFormat *format, CompactTable *sheet, int create);
struct CompactTable_FormatColumn {
  Kelda_Context *ctx;
  CompactTable *sheet;
  int32_t column;
};
// Enumeration callback: formats the record again when it lies in the column.
int formatCellCol(void *format, void *column);
// Formats every value of the column again, records and held values.
void CompactTable_formatColumnValues(Kelda_Context *ctx, CompactTable *sheet, int32_t column);

// Sets the value at the record's position (the record is taken over). Mode
// 2 keeps an existing record's format and XF, mode 1 only a nonzero format,
// mode 0 neither. *changed is 0 when an equal record was there. With
// resize 1 a number's column widens to show it whole.
int CompactTable_setCellFormat(Kelda_Context *ctx, CompactTable *sheet, CompactTable_CellFormat *format, int mode,
                               int *changed, int resize);
// Gives the cell's style rule the colour its number format names for its
// value (KeldaAltColor), or takes it away when the format names none; a
// cell without a value record, with an error, or without a format string
// is left alone. *changed (may be null) tells whether the rule changed. 16
// null sheet or address, 1 out of memory.
int CompactTable_updateCellColor(Kelda_Context *ctx, CompactTable *sheet, const CompactTable_CellAddress *address,
                                 int *changed);
// Puts the record (taken over) in the sorted list, creating it: a record at
// the same position is replaced (overwritten in place unless either holds
// its own string), an equal one leaves the list unchanged.
int CompactTable_appendFormat(ArrayListPtr **list, CompactTable_CellFormat *format, int *changed);
// The record of the list at the address, or null. Looks at the list alone:
// a sheet's values are found with CompactTable_getCellValue.
CompactTable_CellFormat *CompactTable_findCellFormat(const ArrayListPtr *list, const CompactTable_CellAddress *address);

// The typed value at the address: the record of the table's list, else
// scratch filled from the value the cell there holds, else null. A record
// may be changed through the pointer; scratch is a copy (changing it
// changes nothing), so a caller who changes, removes or keeps the value
// calls CompactTable_materializeCellValue first.
CompactTable_CellFormat *CompactTable_getCellValue(const CompactTable *table, const CompactTable_CellAddress *address,
                                                   CompactTable_CellFormat *scratch);
// Scratch filled from the value the cell holds (row, column, its XF and
// the XF's format, type, value, shared string; pooled 0), or null when it
// holds none.
CompactTable_CellFormat *CompactTable_heldCellValue(const CompactTable *table, const CompactTable_CellData *cell,
                                                    CompactTable_CellFormat *scratch);
// Whether a cell could hold the record's value in place of the record: a
// Bool, Int, Double or static Error, or a String naming the cell's shared
// string (the cell a shared-string cell of no further runs).
int CompactTable_canHoldValue(const CompactTable_CellData *cell, const CompactTable_CellFormat *value);
// Puts the record's value into the cell (CompactTable_canHoldValue is
// true); the record is left alone.
void CompactTable_holdCellValue(CompactTable_CellData *cell, const CompactTable_CellFormat *value);
// Turns the value the cell at the address holds into a record of the
// table's list; the cell then holds none. 0 (also when it holds none), 1
// out of memory (nothing changed).
int CompactTable_materializeCellValue(CompactTable *table, const CompactTable_CellAddress *address);
// Takes the typed value at the address away, record or held.
void CompactTable_removeCellValue(CompactTable *table, const CompactTable_CellAddress *address);

// A walk over a table's typed values in address order, the records of its
// list and the values its cells hold together. The table's cells and list
// must not gain or lose entries during the walk.
typedef struct CompactTable_ValueWalk {
  const CompactTable *table;
  int32_t record; // the next index in the list
  int32_t cell;   // the next index in the cell array
  CompactTable_CellFormat scratch;
} CompactTable_ValueWalk;
void CompactTable_ValueWalk_start(CompactTable_ValueWalk *walk, const CompactTable *table);
// The next value: a record of the list, or the walk's scratch filled from a
// held value (*held 1; held may be null); null at the end.
CompactTable_CellFormat *CompactTable_ValueWalk_next(CompactTable_ValueWalk *walk, int *held);
void CompactTable_sortFormats(ArrayListPtr *list);
// Removes and frees the record at the address.
void removeExistingFormat(ArrayListPtr *list, const CompactTable_CellAddress *address);
void CompactTable_cleanupCellFormat(ArrayListPtr **list);

// The six sides of a cell's border (bottom, top, left, right, the two
// diagonals).
typedef struct CompactTable_CellBorder {
  uint8_t kind[6]; // palette index, or 240 for the colour beside it
  uint8_t colour[6][4];
  uint32_t style[6];
} CompactTable_CellBorder;
// Gives the cell (created when missing) an XF with these borders, then
// rebuilds (immediate) or marks the four lines around it. 16 for a null
// argument, 14 when the XF list is full, 1 out of memory.
int CompactTable_setCellBorder(Kelda_Context *ctx, CompactTable *sheet, const CompactTable_CellAddress *address,
                               const CompactTable_CellBorder *border, int immediate);
int CompactTable_getCellBorder(Kelda_Context *ctx, CompactTable *sheet, const CompactTable_CellAddress *address,
                               CompactTable_CellBorder *border);

struct Edr_StyleRule;
struct CompactTable_Fill;
// A new XF for the cell from its current one: the fill, the rotation, the
// format of its typed value, the parent style, and the font and alignment
// of the rule (each when given); the cells of a merge area it starts take
// the XF too, each keeping its own borders. 8 without the cell's XF, 14 a
// full list, 1 out of memory.
int CompactTable_setCellXF(CompactTable_CellData *cell, const struct Edr_StyleRule *font,
                           const struct CompactTable_Fill *fill, CompactTable *sheet, const int *rotation);
// Applies a document style rule (taken over; *rule is always cleared) to the
// cell at the address, or to the merge area holding it: its background
// becomes the fill, the rest the cell's style rule, font and alignment.
// 16 null argument, 19 no cells, 1 out of memory.
int CompactTable_setCellAttributes(Kelda_Context *ctx, CompactTable *sheet, const CompactTable_CellAddress *address,
                                   struct Edr_StyleRule **rule, const int *rotation);
// The cell's style rule with its fill as BackgroundColor (a new rule or
// null, owned by the caller); with includeFont also its font and, without a
// fill, BackgroundColor None. 16 null argument, 1 out of memory.
int CompactTable_getCellAttributes(CompactTable *sheet, const CompactTable_CellAddress *address,
                                   struct Edr_StyleRule **rule, int includeFont);

// Cell strings: release the cell's text (a shared string loses a reference,
// its own text goes to the workbook's deleted strings), leaving it empty;
// the second also frees the further runs.
void destroyCellDataString(CompactTable_Workbook *workbook, CompactTable_CellData *cell);
void clearAllCellDataStrings(CompactTable_Workbook *workbook, CompactTable_CellData *cell);
void CompactTable_setCellDataSharedString(CompactTable_CellData *cell, int32_t index);
