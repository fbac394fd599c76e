// Sheet layout that follows the view. A sheet is laid out as two static
// objects: the compact-table object (fills, borders and rulers, whose size
// follows the rows, columns and styled areas, never the cells) and one
// sheet-cells object that stands for the text of every cell. The cells'
// text objects are made only for the range that is drawn: the sheet-cells
// object keeps those of a window around the last range drawn (a bounded
// number of cells) and lays out a new window when the view leaves it. A
// range too large for a window is drawn band by band, and a caller that
// needs the text of the whole sheet (export) walks it the same way.
//
// What the page needs of all the cells is worked out once, at layout: the
// text settings of the styles the cells use and the extent of text that
// spills beyond the sheet's right edge, so that the page's size and scroll
// extent are those of the whole sheet.
#pragma once

#include <stdint.h>

#include "libraries/layout/static_object.h"

// The working record of a sheet's layout (Layout_CompactTable, freed by
// Layout_CompactTable_destroy), held by the sheet-cells object.
typedef struct Layout_CompactTable Layout_SheetCells;

extern const LayoutObject_Ops *const LayoutObject_SheetCells;

typedef struct Layout_SheetCellsPart {
  Layout_SheetCells *cells; // owned
} Layout_SheetCellsPart;

// The text objects of the cells whose text may meet box (page coordinates;
// null: the whole sheet), laid out afresh and placed on the page (the
// object's offset added; a transform of the object is not applied), as a
// chain the caller owns and frees with Edr_Layout_StaticObject_destroy.
// rows and firstRow pick a band of the range: rows > 0 lays out at most
// that many rows from firstRow (a row of the sheet), *nextRow the row after
// the band or -1 at the end; rows 0 the whole range. 0, 1 out of memory or
// a text error (*chain null), 16 for another kind of object.
int Layout_SheetCells_layOut(Edr_Layout_StaticObject *object, const BoundingBox *box, int32_t firstRow,
                             int32_t rows, Edr_Layout_StaticObject **chain, int32_t *nextRow);

// Calls fn with each text object of the cells meeting box (as for
// Layout_SheetCells_layOut), band by band so that few are held at a time;
// the objects are freed after the call. Stops at the first non-zero result
// of fn, which it returns; else 0 or an error.
typedef int (*Layout_SheetCells_TextFn)(Edr_Layout_StaticObject *text, void *data);
int Layout_SheetCells_forEachText(Edr_Layout_StaticObject *object, const BoundingBox *box,
                                  Layout_SheetCells_TextFn fn, void *data);

// Where unwrapped text spills out of its cell: the text spans x0 to x1
// across the cell's rows, yBottom to yTop (page coordinates, the object's
// offset added).
typedef struct Layout_SheetCells_Spill {
  int32_t x0, x1, yBottom, yTop;
} Layout_SheetCells_Spill;

// The spills of the cells whose text may meet box (page coordinates), from
// the window that drawing box uses (laid out now when the window does not
// cover it). *spills is the caller's, freed with Pal_Mem_free (null when
// *count is 0). A range too large for a window gives none. 0, 1 out of
// memory or a text error, 16 for another kind of object.
int Layout_SheetCells_spills(Edr_Layout_StaticObject *object, const BoundingBox *box,
                             Layout_SheetCells_Spill **spills, int32_t *count);

// The number of text objects the sheet-cells object holds now (its
// window), the rows and columns the window covers (first row, last row,
// first column, last column; last below first: none) and, with first, the
// window's first object (the object keeps it; valid until the next draw).
// -1 for another kind of object. range and first may be null.
int32_t Layout_SheetCells_held(Edr_Layout_StaticObject *object, int32_t range[4],
                               Edr_Layout_StaticObject **first);

// A sheet taller than Layout_SheetCells_PageHeight (256 inches) is laid
// out as several pages of whole rows, each as many rows as fit in that
// height (at least one): the sheet's layout makes the first, whose rows
// start at the sheet's top, and the page code the others, one after
// another, each placed as the first page places its sheet.
enum { Layout_SheetCells_PageHeight = 0x1000000 };
//
// The first row of the page after the one whose sheet-cells object is
// given, or -1 when that page ends the sheet (or for another object).
int32_t Layout_SheetCells_nextPageRow(Edr_Layout_StaticObject *object);

// The page, counted from the one whose sheet-cells object is given (0),
// whose rows hold distance down from the top of that page's rows (the last
// page below the sheet's last row, the given one above its first), and in
// *top the distance of that page's first row down from there; -1 for
// another object.
int32_t Layout_SheetCells_pageAt(Edr_Layout_StaticObject *object, int64_t down, int64_t *top);

// The first row of the page after the one of the same sheet as object
// whose rows start at firstRow (-1 when that page ends the sheet or for
// another object), and in *holds whether that page shows more than the
// empty grid: cells, merged areas, tables, rows or columns styled with a
// fill or borders over some of the sheet's rows. A filled default format
// and a column styled down every row show on each page made and make none
// by themselves. A page that holds nothing need not be made.
int32_t Layout_SheetCells_pageAfter(Edr_Layout_StaticObject *object, int32_t firstRow, int *holds);

// The objects of the page of the same sheet as object whose rows start at
// firstRow: *table (the grid, with its rulers numbered from firstRow) and
// *text (the cells' text), both the caller's, with the page's rows from y
// = 0 down and placed with object's offsets; *nextRow the first row of the
// page after, or -1. 0 (nothing made when firstRow is outside the sheet),
// 1 out of memory or a text error, 16 for another kind of object.
int Layout_SheetCells_layOutPage(struct Kelda_Context *ctx, Edr_Layout_StaticObject *object, int32_t firstRow,
                                 Edr_Layout_StaticObject **table, Edr_Layout_StaticObject **text,
                                 int32_t *nextRow);

// The borders of a grid object of a later page of a tall sheet, made when
// it is first drawn (its rulers and fills are made with it at layout): 0
// (made, or nothing to make), 1 out of memory.
int Layout_SheetCells_makeBorders(struct Kelda_Context *ctx, Edr_Layout_StaticObject *table);
// Lets go of a block the pages of a sheet share (Layout_CompactTable_Rulers::shared).
void Layout_SheetCells_releaseShared(void *shared);

// The rows of the page of a sheet that object (the grid or the cells' text
// of a sheet's page) shows: 1 with the first and last row, 0 for another
// object (nothing set).
int Layout_SheetCells_pageRows(Edr_Layout_StaticObject *object, int32_t *first, int32_t *last);

// The box of the cell at row and column (of its merge area when it starts
// one) on the page of the sheet whose cells' text object is given, in page
// coordinates with the object's offset added: 1 when the row is one of the
// page's, else 0 (*box not set).
int Layout_SheetCells_cellBox(Edr_Layout_StaticObject *object, int32_t row, int32_t column, BoundingBox *box);

// The box of what the page's rows of the sheet hold (its cells, the merged
// areas and tables that meet those rows), in the coordinates of
// Layout_SheetCells_cellBox, found from the cells and areas the sheet holds:
// 1, or 0 when the page's rows hold none of them (*box not set).
int Layout_SheetCells_usedBox(Edr_Layout_StaticObject *object, BoundingBox *box);

// How many merge areas laying out cells' text on ctx's engine has looked at
// since the engine was first asked (for measuring; 0 then, and when out of
// memory): a cell looks only at those that start in rows near its own.
uint64_t Layout_SheetCells_mergeVisits(struct Kelda_Context *ctx);
