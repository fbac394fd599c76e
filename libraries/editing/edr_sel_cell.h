// The cell selection kind: a rectangular block of cells of one spreadsheet
// table (an object of type 9), from one cell or merged area upward. It
// takes the text typed, pasted or deleted in a sheet, number formats and
// cell styles, draws its highlight rectangle, follows corner drags, and
// copies and pastes blocks through snippets with relative references kept.
//
// Snippet form: the section holds one group whose children are text
// objects, one per cell in row-major order; its named properties "addr_00"
// and "addr_01" hold the start and end address of a block, "addr_02" the
// address of a single cell, each as "%07d %05d" (row, space, column).
// Text handed to a cell may end with the source-address marker (the six
// characters U+0003 U+0006 U+0005 U+0014 U+0018 U+0012) and such an
// address: a formula's relative references then move by the distance from
// that cell.
#pragma once

#include <stdint.h>

#include "libraries/editing/edr_selection.h"

struct Edr;
struct Edr_Object;
struct CompactTable_CellAddress;

// The kind's private data; start at or before end after corner drags.
typedef struct Edr_Sel_CellData {
  uint32_t startRow, startColumn;
  uint32_t endRow, endColumn;
  int32_t swapState; // bit 0 columns swapped by drags, bit 1 rows
  struct Edr_Object *table; // claimed
} Edr_Sel_CellData;

// The cell or merged area under point (document coordinates, measured from
// the bottom-left corner of the table as laid out on the page whose rows
// start at firstRow: 0 for a sheet on one page, the page's first row for
// a later page of a tall sheet); mode is not used.
int Edr_Internal_createCompactTableSelection(struct Edr *doc, struct Edr_Object *table, const Point *point,
                                             int32_t firstRow, int mode, Edr_Sel **out);
// The block from start to end as given.
int Edr_Sel_Internal_createTableSelection(struct Edr *doc, struct Edr_Object *table,
                                          const struct CompactTable_CellAddress *start,
                                          const struct CompactTable_CellAddress *end, Edr_Sel **out);
// A new block of this kind with zeroed data (template ignored).
int Edr_Sel_createCellVTable(Edr_Sel_VTable *tmpl, Edr_Sel_VTable **out);
// The start and end addresses inside a block's data.
struct CompactTable_CellAddress *Edr_Sel_getCellStartAddr(Edr_Sel_VTable *vt);
struct CompactTable_CellAddress *Edr_Sel_getCellEndAddr(Edr_Sel_VTable *vt);
// The data of a cell block; null for another kind.
Edr_Sel_CellData *Edr_Sel_cellData(Edr_Sel *sel);

// The source-address marker and its address (at most 20 characters are
// written, the terminator included).
void Edr_Sel_Cell_writeMarker(uint16_t *out, int32_t row, int32_t column);
// Cuts a marker off text (in place): 1 and the address when it is followed
// by digits, a space and digits and nothing else; a marker without such an
// address is cut off and ignored (0).
int Edr_Sel_Cell_takeMarker(uint16_t *text, int32_t *row, int32_t *column);
// How many cell records the kind's block operations on ctx's engine have
// visited since the engine was first asked (for measuring; 0 then, and when
// out of memory).
uint64_t Edr_Sel_Cell_visitCount(struct Kelda_Context *ctx);
