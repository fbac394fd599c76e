// The spreadsheet table a compact-table object owns, and what layout needs of
// the spreadsheet tables, in their least form: an opaque record the document
// model frees with the object, the operation table of spreadsheet blocks
// (bounding box only), the destroyers of a block's three parts, and no
// workbook. Laying tables out comes with the spreadsheet subsystem.
#pragma once

#include "libraries/layout/static_object.h"

typedef struct CompactTable CompactTable;
typedef struct Edr Edr;
struct Layout_State;
struct Layout_Item;

// Frees a table made by the spreadsheet readers; null allowed.
void CompactTable_destroy(CompactTable *table);

extern const LayoutObject_Ops *const LayoutObject_CompactTable;

// What the rulers of a document view read of a laid-out sheet block (the
// block part's rulers word): the table's offsets and its header layout, the
// column and row boundaries being cumulative right and bottom edges in
// document units. One allocation: the arrays follow the record.
typedef struct Layout_CompactTable_Rulers {
  int32_t x1, x2;  // the table's two horizontal offsets
  int32_t y;       // its vertical offset
  int32_t headerX; // the header layout's horizontal offset
  int32_t columns, rows;
  int32_t *columnEnds;
  int32_t *rowEnds;
} Layout_CompactTable_Rulers;
// A record with zeroed boundary arrays, freed by
// Layout_CompactTable_Rulers_destroy; null when the counts are negative or
// too large, or memory runs out.
Layout_CompactTable_Rulers *Layout_CompactTable_Rulers_create(int32_t columns, int32_t rows);

// The three owned parts of a spreadsheet block; null allowed.
void Layout_CompactTable_Background_destroy(void *background);
void Layout_CompactTable_Borders_destroy(void *borders);
void Layout_CompactTable_Rulers_destroy(void *rulers);

typedef struct CompactTable_Workbook CompactTable_Workbook;
typedef struct CompactTable_Worksheet CompactTable_Worksheet;
// Null: no workbook in this form.
CompactTable_Workbook *CompactTable_Workbook_retrieveFromEdr(Edr *doc);
CompactTable_Worksheet *CompactTable_Workbook_getWorksheetByIndex(CompactTable_Workbook *workbook,
                                                                  int index);
// The sheet's name (16-bit, NUL-terminated) or null.
const uint16_t *CompactTable_Worksheet_getName(const CompactTable_Worksheet *sheet);
// 0: nothing is laid out in this form.
int Layout_processCompactTable(struct Layout_State *state, struct Layout_Item *item);

// Rebuilds the table's border lists after its cells changed; 0, or 16 for
// a null table.
int CompactTable_recalculate(CompactTable *table);

// Text cursors over laid-out sheets, for search and selection: none in this
// form (start gives null, extraction reports the end).
typedef struct Layout_CompactTable_Extract Layout_CompactTable_Extract;
Layout_CompactTable_Extract *Layout_CompactTable_startExtract(Edr_Layout_StaticObject *table);
// The next cell's text: 0 text given, 2 at the end.
int Layout_CompactTable_extractText(Layout_CompactTable_Extract *cursor, const uint16_t **text,
                                    int32_t *length, Edr_Layout_StaticObject *run);
void Layout_CompactTable_finishExtract(Layout_CompactTable_Extract *cursor);
