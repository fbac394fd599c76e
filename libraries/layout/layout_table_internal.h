// What the files of the table layout share: the table's grid of cells as
// it is built and laid out, the record of a table being placed, and the
// steps each file gives the others. layout_table_grid.cpp builds the grid
// and works out the columns' widths; layout_table_rows.cpp lays the cells
// out and settles and splits the rows; layout_table_borders.cpp makes the
// boxes, borders and backgrounds of a part of the table; layout_table_stream.cpp
// lays a long table out a few runs of rows at a time as it is placed; and
// layout_table.cpp places the table, in the mode it chooses, and offers the
// layout's entries.
#pragma once

#include <stdint.h>

#include "libraries/layout/layout_table.h"
#include "libraries/layout/layout_state.h"

namespace layout_table {

enum {
  MaxColumns = 1000,  // columns of a grid; a larger span counts as the cap
  MaxRows = 65534,    // rows of a grid
  Unbounded = (int32_t)0x80000000,
  OnePixel = 682,     // 1/96 inch
  // Cells a table keeps the style contexts of: past them, a cell's context
  // is dropped once its settings are read and made again where its content
  // is measured, laid out and boxed, so that a long table holds the
  // contexts of one cell and its groups at a time, not of all its cells.
  HeldStyleCells = 256,
  // Rows a streamed table lays out at a time (at least; up to the end of
  // a run of rows that row spans hold together).
  StreamRows = 64,
  // Cells a block of a table's cells holds.
  CellBlock = 512
};

/* ---- the grid ------------------------------------------------------------------------ */

typedef struct Cell {
  Edr_Obj object;
  Edr_Style_Context *style; // one reference, or null once dropped (Table::dropStyles)
  int32_t row, col, rowSpan, colSpan;
  int32_t width, widthPercent, height;
  int32_t valign;
  Layout_Edges border, padding;
  int32_t minimum, maximum;
  Edr_Layout_List *list; // laid-out content, or null
  Edr_Layout_List *rest; // content continued on the next page, or null
  BoundingBox used;      // the content's box as laid out (top at 0)
  int32_t layoutX;       // the content box's x0 as laid out
  int32_t wordLeft;      // Word table layout: the cell's left offset within its row
  int hidden;
} Cell;

typedef struct Table {
  Layout_State *state;
  Edr *doc;
  Edr_Obj object;
  Edr_Style_Context *style; // not owned
  // The cells in blocks of CellBlock; a streamed table releases the blocks
  // of the rows it has placed (cells before firstLive are gone).
  Cell **cellBlocks;
  int32_t cellCount, blockCount, blockCapacity, firstLive;
  int32_t firstBlockCapacity; // cells the first block has room for (it grows to a whole block)
  int32_t rows, columns;
  int32_t *occupancy;
  int32_t occupancyCount, occupancyCapacity;
  int32_t currentRow, currentColumn;
  int32_t rowValign;  // the row's vertical alignment, taken by its Baseline cells
  int32_t wordOffset; // Word table layout: where the row's next cell starts
  Edr_Obj caption;
  Edr_Style_Context **columnStyles; // owned contexts, null entries allowed
  uint8_t *groupFirst;
  int32_t columnStyleCount, columnStyleCapacity;
  int collapse, cellBorders, fixedLayout, wordLayout, rtl;
  int32_t spacingX, spacingY, cellPadding;
  Layout_Edges border, margins;
  int32_t width, widthPercent, height;
  int32_t minimum, maximum;
  int32_t *colMin, *colMax, *colFixed, *colPercent, *colWidth;
  int32_t *rowHeight, *rowExplicit;
  int32_t *rowNext; // a split run's row heights on the next page
  int bandSplit;    // the part being emitted ends inside a run of spanned rows
  // The strip of columns being laid out (flow mode 1, a table wider than
  // the view); stripEnd 0: all columns.
  int32_t stripFirst, stripEnd;
  Layout_TableData data; // what the cells see of the table while laid out
  // The cells' contexts are dropped once read (past HeldStyleCells cells):
  // the groups from the table down to the last cell whose context was made
  // again, each with its context (one reference), and a path buffer.
  int dropStyles;
  Edr_Obj *chainObjects;
  Edr_Style_Context **chainStyles;
  int32_t chainDepth, chainCapacity;
  Edr_Obj *path;
} Table;

inline Cell *cellAt(const Table *t, int32_t i) {
  return &t->cellBlocks[i / CellBlock][i % CellBlock];
}

// The cell starts in the strip of columns being laid out.
inline int inStrip(const Table *t, const Cell *c) {
  return t->stripEnd == 0 || (c->col >= t->stripFirst && c->col < t->stripEnd);
}

typedef struct Placement {
  BoundingBox *result; // joins every box the table places, or null
  int32_t X;           // the table's left edge as the cells were laid out
  int32_t width;       // the table's width
  int paginated, floats;
  int32_t docType;
} Placement;

// How a table's cells are laid out around the choice of its first page:
// all of them before the rows are placed (one pass); the first run of rows
// first, so that the page is chosen and the page the table leaves is
// finished before the rest are laid out (the early choice); or a few runs
// of rows at a time, just before they are placed, each page finished as
// the table moves to the next (streaming). What is placed is the same.
enum TableMode { TableMode_OnePass, TableMode_Early, TableMode_Stream };

// A table being placed: where it stands, the rows a run of rows reaches
// through its row spans, and its caption once laid out.
struct TablePlace {
  Layout_State **state;
  Table *t;
  Edr_Style_Context *style;
  TableMode mode;
  BoundingBox area;    // the area the table's current part is placed in
  Placement pl;
  int32_t areaWidth;   // the width the columns were fitted to
  int32_t offsetX;     // the table's left edge in its area
  int32_t x, top;      // where the next part goes
  int32_t fixedRows;   // what the rows take beside their heights
  int32_t bottomMargin;
  int32_t firstEnd;    // the end of the first run of rows
  int32_t laid;        // a streamed table's rows laid out so far
  int32_t firstRow;    // the row placed first: 0, or where a layout begun inside the table starts
  int32_t held;        // page locks claimed by the table's continuations
  int strips;          // the table is cut into strips of columns
  int32_t *fitted;     // the fitted column widths, when cut into strips
  int32_t *reach;      // the rows a run of rows reaches through its row spans
  Edr_Layout_List *captionList;
  int32_t captionHeight;
  int captionBelow;
};

// layout_table_grid.cpp
int32_t valueOf(const Edr_Style_Context *style, int32_t property);
int32_t max32(int32_t a, int32_t b);
int stackExhausted(Layout_State *s);
int lengthOrPixels(const Edr_Style_Context *style, int32_t property, int32_t *value,
                   int32_t *percent);
int32_t spanOf(const Edr_Style_Context *style, int32_t property, int32_t cap);
void releaseChain(Table *t, int32_t depth);
void Table_free(Table *t);
int growInts(int32_t **array, int32_t *capacity, int32_t count);
void tableInfo(Table *t, Layout_State *s);
int32_t verticalAlign(const Edr_Style_Context *style);
int columnStyling(Table *t, Edr_Style_Context **style, int32_t column);
int addCell(Table *t, Edr_Obj object, Edr_Style_Context *style, int32_t rowIndex,
            int32_t rowHeight);
void markFirstChild(Edr_Style_Context *ctx, Edr_Obj group, Edr_Obj child);
int growChain(Table *t, int32_t depth);
int cellStyle(Table *t, const Cell *c, Edr_Style_Context **out);
int processRowChildren(Table *t, Edr_Obj row, Edr_Style_Context *style, int32_t rowIndex,
                       int32_t rowHeight);
int processRow(Table *t, Edr_Obj group, Edr_Style_Context *style, int, int32_t, int32_t);
int processColumnStyles(Table *t, Edr_Obj column, int isGroup);
int processTableGroup(Table *t, Edr_Obj group, Edr_Style_Context *style, int depth);
int buildGrid(Table *t);
/* ---- minimum and maximum widths ------------------------------------------------------- */

int measureRun(const Layout_TextAttrs *attrs, const uint16_t *text, int32_t count,
               int32_t *width);
int widthsForText(WidthsState *w, Edr_Obj object, Edr_Style_Context *style, int fixedWidth,
                  int first, int last, int *atLineStart);
int widthsForChars(WidthsState *w, const uint16_t *chars, int32_t n, Edr_Style_Context *style,
                   int fixedWidth, int first, int last, int *atLineStart);
int widthsForBlock(WidthsState *w, Edr_Obj block, Edr_Style_Context *style, int fixedWidth,
                   int *atLineStart);
/* ---- column widths --------------------------------------------------------------------- */

int allocColumns(Table *t);
int32_t cellExtra(const Table *t, const Cell *c);
void spreadConstraint(Table *t, int32_t *L, int32_t width, int32_t percent, int32_t s, int32_t e,
                      int isMinimum, int spreadPercent);
int calculateWidths(Table *t);
void handOut(int64_t *h, int32_t *widths, const int32_t *room, int32_t count);
void handOutCapped(int64_t *h, int32_t *widths, const int32_t *room, int32_t count);
int32_t fitWidths(Table *t, int32_t areaWidth, int32_t *room);
int32_t tableLayoutOf(const Table *t);
int prepareTable(Table *t, Layout_State *s, Edr_Obj table, Edr_Style_Context *style);
int storeTable(Table *t, int widths);
int tableMinMax(Layout_State *s, Edr_Obj table, Edr_Style_Context *style, int32_t *minimum,
                int32_t *maximum, int32_t *width);
int dropData(Edr *doc, Edr_Obj obj, int *, int *, void *);

// layout_table_rows.cpp
/* ---- placing ----------------------------------------------------------------------------- */

int32_t sumRange(const int32_t *a, int32_t from, int32_t to);
int layOutBox(Layout_State **state, Edr_Obj object, Edr_Style_Context *style, int32_t x0,
              int32_t x1, Edr_Layout_List **list, BoundingBox *used, int32_t *leftover);
void cellColumns(const Table *t, const Cell *c, int32_t X, int32_t *x0, int32_t *x1);
int toList(Layout_LengthList **list, const int32_t *values, int32_t count);
int syncTableData(Table *t);
int layOutCellsOfRows(Layout_State **state, Table *t, int32_t X, int32_t r0, int32_t r1);
int layOutCells(Layout_State **state, Table *t, int32_t X);
int32_t cellExtraHeight(const Table *t, const Cell *c);
int32_t contentHeight(const Cell *c);
int rowHeights(Table *t);
int splitList(Edr_Layout_List *list, int32_t cut, Edr_Layout_List **rest, int *kept);
void putBackRests(Table *t, int *err);
int splitRow(Table *t, int32_t r, int32_t room, int *err);
void takeRest(Cell *c);
void continueRow(Table *t, int32_t r);
int splitBand(Table *t, int32_t r0, int32_t r1, int32_t room, int *err);
void continueBand(Table *t, int32_t r0, int32_t r1);
int32_t bandEnd(const Table *t, const int32_t *reach, int32_t r0);

// layout_table_borders.cpp
int shareCellSides(Table *t, Edr_Layout_StaticObject **box);
int makeBox(Table *t, Edr_Style_Context *style, Edr_Obj object, const BoundingBox *box, int hidden,
            int cell, Edr_Layout_StaticObject **out);
int addBackground(Table *t, Edr_Style_Context *style, Edr_Obj object, const BoundingBox *box,
                  const Layout_Edges *border, int hidden, Edr_Layout_List *list);
int placeBand(Layout_State *s, const Placement *pl, BoundingBox box, int32_t bottomMargin);
int emitPart(Layout_State *s, Table *t, const Placement *pl, int32_t r0, int32_t r1, int32_t x,
             int32_t top, int32_t bottomMargin, int32_t *height);

// layout_table_stream.cpp
int32_t streamedCells(Kelda_Context *ctx);
void releaseCells(Table *t, int32_t end);
void releasePlacedCells(Table *t, int32_t r0);
int layOutThrough(Layout_State **state, Table *t, int32_t X, const int32_t *reach, int32_t *laid,
                  int32_t want);
int streamThrough(TablePlace *p, int32_t want);
void followStreamedPage(TablePlace *p, Layout_State *before);
int layOutStreamStart(TablePlace *p);
int32_t restartRow(TablePlace *p, Edr_Obj cell);
void noteRowStart(TablePlace *p, Layout_State *before, int32_t row);

// layout_table.cpp
int findArea(Layout_State **state, const Table *t, BoundingBox *out);
int32_t nextStrip(Table *t, int32_t areaWidth, const int32_t *fitted);
int startPlacement(TablePlace *p, const BoundingBox *given, BoundingBox *result);
int rowReach(TablePlace *p);
bool mayMove(const TablePlace *p);
TableMode chooseMode(const TablePlace *p);
int moveUnlessFirstRowsFit(TablePlace *p, int64_t need);
int64_t firstRowsHeight(const TablePlace *p);
int layOutOnePass(TablePlace *p);
int chooseOnePassPage(TablePlace *p);
int layOutEarlyChoice(TablePlace *p);
int layOutCaption(TablePlace *p);
int placeCaption(TablePlace *p, int32_t bottomMargin);
int takeRows(TablePlace *p, int32_t r0, int32_t *end, int64_t *used);
int continueOnNextPage(TablePlace *p, int32_t row);
int placeStrip(TablePlace *p, int lastStrip, int64_t *stripHeight);
int nextStripBelow(TablePlace *p, int64_t stripHeight);
int placeStrips(TablePlace *p);
int placeCaptionBelow(TablePlace *p);
int endPlacement(TablePlace *p, int err);
int placeTable(Layout_State **state, Table *t, Edr_Style_Context *style, Margin *margin,
               const BoundingBox *given, BoundingBox *result, Edr_Obj restartCell);

} // namespace layout_table
