// Tables and column sets in flow layout.
//
// A table is laid out in three passes over its document subtree. The grid
// pass gives every cell its row and column (spans capped at 1,000 columns
// and 65,534 rows) and reads the settings table layout needs (sizes,
// spacing, padding, borders, column styles, the caption). The widths pass
// measures the minimum and maximum content width of every cell without
// laying it out, spreads the constraints of spanning cells over their
// columns, and fits the columns to the area the table gets. The placing
// pass lays every cell's content out in a bottomless area of its column
// width, settles the row heights (row spans, explicit heights, the table's
// own height), and places the rows from the top down: a run of rows that
// no cell spans across moves whole to the next page when it does not fit.
// Cells get a box object for their borders and background behind their
// content, aligned to their vertical alignment; right-to-left tables are
// mirrored.
//
// The records around the engine: the per-object layout data a table keeps
// on its groups between layouts (Layout_ObjData), the length lists of its
// columns and rows with their multi-column constraints (Layout_LengthList),
// the data of one layout of a table (Layout_TableData, on the table's
// state while it is laid out) and of one cell (Layout_CellData, on the
// state while the cell's content is laid out).
//
// Layout_processColumns lays a column set out through the block processor.
#pragma once

#include <stdint.h>

#include "libraries/layout/layout_state.h"

struct Edr_Object;
struct Edr_Style_Context;
struct Edr_Layout_StaticObject;
struct Layout_Fill_Params;
struct Margin;

/* ---- length lists ------------------------------------------------------------------ */

// A constraint of a cell spanning several columns, kept at its last column,
// in ascending order of span, one node per span.
typedef struct Layout_LengthConstraint {
  struct Layout_LengthConstraint *next;
  int32_t width, percent, span;
} Layout_LengthConstraint;

// One column or row: width (-1: a fixed width cancelled by wider content)
// or height; percentage; a pending row-spanning cell (first row, rows,
// height needed); the column's constraints; a row's highest continuation.
typedef struct Layout_LengthEntry {
  int32_t value;
  int32_t percent;
  int32_t spanStart, spanCount, spanNeed;
  Layout_LengthConstraint *constraints;
  int32_t parts;
} Layout_LengthEntry;

typedef struct Layout_LengthList {
  Layout_LengthEntry *entries;
  int32_t current; // the row being processed (row lists)
  int32_t count, capacity;
} Layout_LengthList;

// Null when out of memory.
Layout_LengthList *Layout_LengthList_create(void);
// Frees the constraints, the entries and the list; null accepted.
void Layout_LengthList_destroy(Layout_LengthList *list);
// Room for entry index (new entries zeroed, count unchanged). 0, or 1 with
// the list unchanged.
int Layout_LengthList_ensureSafeIndex(Layout_LengthList *list, int32_t index);
// A cell's constraint over span columns from firstColumn: one column keeps
// the wider width (unless cancelled) and takes the percentage; several
// columns keep it for Layout_LengthList_processConstraints. 0 or 1.
int Layout_LengthList_addConstraint(Layout_LengthList *list, int32_t width, int32_t percent,
                                    int32_t firstColumn, int32_t span);
void Layout_LengthList_deleteConstraints(Layout_LengthList *list);
// Spreads the multi-column constraints of the three lists over their
// columns, column by column, narrowest span first (ties: minimum, maximum,
// widths), and frees them.
void Layout_LengthList_processConstraints(Layout_LengthList *minimum, Layout_LengthList *maximum,
                                          Layout_LengthList *widths);

/* ---- per-object layout data --------------------------------------------------------- */

// Column style entry of a table: the column's own style (owned) and whether
// it starts or ends a column group.
typedef struct Layout_ColumnStyle {
  struct Edr_Style_Context *style;
  int32_t firstOfGroup, lastOfGroup;
} Layout_ColumnStyle;

enum {
  Layout_ObjData_DisplayMask = 0x3FF,
  Layout_ObjData_CellBordersShift = 10,
  Layout_ObjData_TableLayoutShift = 20,
  Layout_ObjData_BorderCollapse = 0x40000000
};

// Kept on a table, row group, row or cell between layouts (zeroed at
// creation). Widths and heights are 16.16 inches.
typedef struct Layout_ObjData {
  int32_t row;    // table: row count; row and cell: row index
  int32_t column; // table: column count; cell: column index
  int32_t rowSpan, columnSpan;
  int32_t minimumWidth, maximumWidth;
  int32_t contentHeight;
  int32_t width, height;               // fixed, 0 when none
  int32_t widthPercent, heightPercent; // whole percent
  uint16_t verticalAlign;
  int32_t spacingX, spacingY;
  int32_t cellPadding;
  int32_t paddingTop, paddingBottom, paddingLeft, paddingRight;
  int32_t marginLeft;
  struct Edr_Layout_StaticObject *box; // owned: borders and background
  Layout_LengthList *widths, *minimum, *maximum; // owned
  uint32_t kind; // display, cell-borders mode, table layout, border collapse
  struct Layout_Fill_Params *fill; // owned
  struct Edr_Object *caption;      // not owned
  Layout_ColumnStyle *columnStyles; // owned
  int32_t columnStyleCapacity, columnStyleCount;
} Layout_ObjData;

// Null when out of memory.
Layout_ObjData *Layout_ObjData_create(void);
// Attaches a zeroed record to obj when it has none. 0 or 1.
int Layout_ObjData_ensurePresent(Edr *doc, struct Edr_Object *obj);
// Detaches and destroys obj's record.
void Layout_ObjData_ensureMissing(Edr *doc, struct Edr_Object *obj);

/* ---- the border sides cells share ------------------------------------------------------ */

struct Layout_Context;
struct Layout_BorderSide;

// The six sides of a box part kept once in context for every cell box that
// draws them (the same pointer for equal sides, until the context is
// finalised); null when the context keeps as many sets as it takes
// (Layout_Table_SharedSideSets) or is out of memory.
const struct Layout_BorderSide *Layout_Table_sharedSides(struct Layout_Context *context,
                                                         const struct Layout_BorderSide sides[6]);
// Frees the context's shared sides: every box pointing at them must be gone.
void Layout_Table_freeSharedSides(struct Layout_Context *context);
enum { Layout_Table_SharedSideSets = 64 };

/* ---- one layout of a table, one cell ------------------------------------------------ */

typedef struct Layout_TableData {
  struct Edr_Object *table;
  int32_t tableLayout;             // Auto, Fixed or the Word table layout
  Layout_LengthList *columnWidths; // owned
  Layout_LengthList *explicitRows; // owned
  Layout_LengthList *rows;         // owned
  Layout_State *current;           // the latest part
  Layout_State *cellParent;
  Layout_ObjData *row;             // the current row's data
  int32_t wordLeft;                // Word table layout: the running left offset
  Layout_State *first;
} Layout_TableData;

typedef struct Layout_CellData {
  struct Edr_Object *cell;
  int32_t continuation; // 0 for a cell's first part
  int32_t wordLeft;     // Word table layout: the cell's left offset in its row
} Layout_CellData;

// 0 or 1.
int Layout_TableData_create(Layout_TableData **data);
// Frees the lists and the record; null accepted.
void Layout_TableData_destroy(Layout_TableData *data);
Layout_TableData *Layout_getTableData(Layout_State *state);
void Layout_setTableData(Layout_State *state, Layout_TableData *data);
Layout_CellData *Layout_getCellData(Layout_State *state);

/* ---- minimum and maximum widths ------------------------------------------------------ */

// The running state of a minimum and maximum width computation.
typedef struct WidthsState {
  Layout_State *state;
  Edr *doc;
  int32_t minimum; // widest unbreakable run, with the margin in force
  int32_t maximum; // widest line, with the margin in force
  int32_t word, line, margin;
  int32_t whiteSpace;
  int fixedCell; // started for a table cell with a Width length
} WidthsState;

void WidthsState_initialise(WidthsState *w, Layout_State *state, struct Edr_Style_Context *style);
void WidthsState_continueWord(WidthsState *w, int32_t width);
void WidthsState_continueLine(WidthsState *w, int32_t width);
void WidthsState_allowBreak(WidthsState *w);
void WidthsState_forceBreak(WidthsState *w);
void WidthsState_alterMargin(WidthsState *w, int32_t delta);
// Measures block's content and stores its minimum and maximum widths in
// the block's layout data (made when missing). 0, 4116 or an error.
int Layout_ObjData_setMinMaxWidths(Layout_State *state, struct Edr_Object *block,
                                   struct Edr_Style_Context *style);

/* ---- the stages of a table ------------------------------------------------------------- */

// The grid of table: its row and column counts go into its layout data
// (made when missing). 0 or an error.
int Elt_buildBasicTable(Layout_State *state, struct Edr_Object *table,
                        struct Edr_Style_Context *style);
// Removes the layout data of every group of table's subtree.
void Elt_dropCache(Layout_State *state, struct Edr_Object *table);
// The column constraints of table: its minimum, maximum and widths lists
// (one entry per column) and its minimum and maximum widths go into its
// layout data. 0 or an error.
int Elt_calculateTableWidths(Layout_State *state, struct Edr_Object *table,
                             struct Edr_Style_Context *style);
// Fits the columns of table to area: columnWidths gets one entry per
// column, *tableWidth the table's width. 0 or an error.
int Elt_fitTableWidths(Layout_State *state, struct Edr_Object *table,
                       struct Edr_Style_Context *style, const BoundingBox *area,
                       Layout_LengthList *columnWidths, int32_t *tableWidth);
// Lays every cell of table out in columns of columnWidths, settles the row
// heights (rows, with each row's largest explicit height in explicitRows)
// and gives the table's height and row count. 0 or an error.
int Elt_calculateTableHeights(Layout_State **state, struct Edr_Object *table,
                              struct Edr_Style_Context *style, Layout_LengthList *columnWidths,
                              Layout_LengthList *explicitRows, Layout_LengthList *rows,
                              int32_t *tableHeight, int32_t *rowCount);
// Builds the grid when the table has no layout data and the column
// constraints unless they are cached. 0 or an error.
int Edr_Layout_Table_preprocessTable(Layout_State *state, struct Edr_Object *table,
                                     struct Edr_Style_Context *style);
// Lays table out at the top of area into the state's list; *result gets its
// box. 0, 4099 or an error.
int Edr_Layout_Table_layoutTable(Layout_State **state, struct Edr_Object *table,
                                 struct Edr_Style_Context *style, const BoundingBox *area,
                                 BoundingBox *result);
// Adds the fill of data over box (inside its borders) to the state's list.
// 0 or an error.
int Layout_Table_addBackground(Layout_State *state, Layout_ObjData *data,
                               struct Edr_Layout_StaticObject *box, struct Edr_Object *obj);

// Tables of more cells than this, on pages, are streamed when their rows
// settle their heights from their own cells (one strip of columns, no
// caption, no height of the table's own, cells in row order): laid out a
// few runs of rows at a time, each page they fill finished as they move
// to the next. 256; a test sets another count on its engine (0: every
// such table, INT32_MAX: none) to compare with the one pass.
int Layout_Table_Test_setStreamedCells(struct Kelda_Context *ctx, int32_t cells);

// Places a table at the state's first free area (moving to a later page
// when none is wide enough); the state may move on to a later page. 0,
// 4099 (no room), 4116 (the nesting is too deep for the stack), 51 or 1.
int Layout_processTable(Layout_State **state, struct Edr_Style_Context *style,
                        struct Edr_Object *table, struct Margin *margin);
// The columns of a column block: their widths and gaps, and the area they
// fill on the latest page.
typedef struct Layout_ColData Layout_ColData;
// 0 or 1.
int Layout_ColData_create(Layout_ColData **data);
// Null accepted.
void Layout_ColData_destroy(Layout_ColData *data);
Layout_ColData *Layout_getColData(Layout_State *state);
void Layout_setColData(Layout_State *state, Layout_ColData *data);
// Builds the columns of area into the column state's data, lays block out
// in them and gives the box the columns take; *columnState is where the
// block ended (a later page's column state). 0 or an error.
int Edr_Layout_buildCols(Layout_State **columnState, struct Edr_Object *block,
                         struct Edr_Style_Context *style, const BoundingBox *area, BoundingBox *box);
int Layout_processColumns(Layout_State **state, struct Edr_Style_Context *style,
                          struct Edr_Object *block, struct Margin *margin);
// Drops the table widths kept on the groups of a section.
void Edr_Layout_Table_dropCache(Edr *doc, struct Edr_Object *section);

// The minimum width (widest piece that cannot be broken) and maximum width
// (width without breaks other than forced ones) of block's content, in
// 16.16 inches, measured without laying it out. 0, 4116 or an error.
int Layout_ObjData_getMinMaxWidths(Layout_State *state, struct Edr_Object *block,
                                   struct Edr_Style_Context *style, int32_t *minimum,
                                   int32_t *maximum);

// The results of the grid and widths passes of a table, for tests: its
// row and column counts, minimum and maximum widths, and the column widths
// fitted to areaWidth (columns entries written, at most max). 0 or an error.
int Layout_Table_measure(Layout_State *state, struct Edr_Object *table,
                         struct Edr_Style_Context *style, int32_t areaWidth, int32_t *rows,
                         int32_t *columns, int32_t *minimum, int32_t *maximum,
                         int32_t *widths, int32_t max);
