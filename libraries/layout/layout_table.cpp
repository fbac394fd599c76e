#include "libraries/layout/layout_table.h"

#include <string.h>

#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/tree/edr_focus.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/fonts/font.h"
#include "libraries/layout/block_background.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/layout_flow.h"
#include "libraries/layout/layout_status.h"
#include "libraries/layout/layout_style.h"
#include "libraries/layout/packer.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/kelda_seams.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/render/layout_objects.h"
#include "libraries/styles/edr_style.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_values.h"

namespace {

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

// The table layout's test seam on one engine: the cell count above which a
// table is streamed.
const char TableSeamsKey = 0;
struct TableSeams {
  Kelda_Seams header;
  int set;
  int32_t streamedCells;
};

int32_t streamedCells(Kelda_Context *ctx) {
  const auto *seams = (const TableSeams *)Kelda_Seams_find(ctx, &TableSeamsKey);
  return seams != nullptr && seams->set ? seams->streamedCells : HeldStyleCells;
}

int32_t valueOf(const Edr_Style_Context *style, int32_t property) {
  int32_t v = 0;
  Layout_Style_getValue(style, property, &v);
  return v;
}

int32_t max32(int32_t a, int32_t b) { return a > b ? a : b; }

// Out of stack: tell the document, then cut the branch off.
int stackExhausted(Layout_State *s) {
  Kelda_Context *ctx = s->ctx;
  if (ctx == nullptr || Pal_Thread_self(ctx) == nullptr ||
      Pal_Thread_getFreeStackSize(ctx, Pal_Thread_self(ctx)) > Layout_StackGuard)
    return 0;
  if (Edr_Event_dispatchInfoActual(ctx, Layout_Info_StackExhausted, s->doc, 0) == 1)
    Error_setIgnoreErrOom();
  return 1;
}

// A length, a plain number as pixels of 1/96 inch, clamped as every length
// the layout reads; *percent for a percentage (whole percent). 1 when a
// length or number was found.
int lengthOrPixels(const Edr_Style_Context *style, int32_t property, int32_t *value,
                   int32_t *percent) {
  Edr_Style_Word w[2] = {};
  uint16_t code = 0;
  Edr_Style_getProperty(style, property, &code, w);
  if (code == Edr_StyleV__Length) {
    *value = Layout_Style_clampLength(w[0].i);
    return 1;
  }
  if (code == Edr_StyleV__Number) {
    *value = Layout_Style_clampLength(Layout_sat((int64_t)w[0].i * 65536 / 96));
    return 1;
  }
  if (code == Edr_StyleV__Percent && percent != nullptr) *percent = w[0].i / 65536;
  return 0;
}

// A span: a number, or a length read as (value + 256) / 65536; 1 when
// absent or below 1, cap when above it.
int32_t spanOf(const Edr_Style_Context *style, int32_t property, int32_t cap) {
  Edr_Style_Word w[2] = {};
  uint16_t code = 0;
  Edr_Style_getProperty(style, property, &code, w);
  int64_t n = 1;
  if (code == Edr_StyleV__Number) n = w[0].i;
  if (code == Edr_StyleV__Length) n = ((int64_t)w[0].i + 256) / 65536;
  if (n < 1) n = 1;
  if (n > cap) n = cap;
  return (int32_t)n;
}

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

void releaseChain(Table *t, int32_t depth) {
  while (t->chainDepth > depth) Edr_Style_Context_destroy(t->chainStyles[--t->chainDepth]);
}

// The cell starts in the strip of columns being laid out.
inline int inStrip(const Table *t, const Cell *c) {
  return t->stripEnd == 0 || (c->col >= t->stripFirst && c->col < t->stripEnd);
}

// Frees the cells before end (from the first still held), a whole block
// at a time, and what they hold; a block with a cell from end on stays.
void releaseCells(Table *t, int32_t end) {
  if (end > t->cellCount) end = t->cellCount;
  int32_t stop = end == t->cellCount ? end : end / CellBlock * CellBlock;
  for (int32_t i = t->firstLive; i < stop; i++) {
    Cell *c = cellAt(t, i);
    Edr_Style_Context_destroy(c->style);
    Edr_Layout_List *lists[2] = {c->list, c->rest};
    for (Edr_Layout_List *l : lists) {
      if (l == nullptr) continue;
      Edr_Layout_List_destroyContent(l);
      Edr_Layout_List_destroy(l);
    }
  }
  for (int32_t b = t->firstLive / CellBlock; b < t->blockCount && b * CellBlock + CellBlock <= stop; b++) {
    Pal_Mem_free(t->cellBlocks[b]);
    t->cellBlocks[b] = nullptr;
  }
  if (stop == t->cellCount) {
    for (int32_t b = t->firstLive / CellBlock; b < t->blockCount; b++) {
      Pal_Mem_free(t->cellBlocks[b]);
      t->cellBlocks[b] = nullptr;
    }
  }
  if (stop > t->firstLive) t->firstLive = stop;
}

// A streamed table's cells of the rows before r0, placed for good (row
// spans end within a run of rows, and a run once placed is not
// visited again), are released a block at a time.
void releasePlacedCells(Table *t, int32_t r0) {
  int32_t end = t->firstLive;
  while (end < t->cellCount && cellAt(t, end)->row < r0) end++;
  if (end < t->cellCount) releaseCells(t, end);
}

void Table_free(Table *t) {
  Layout_LengthList_destroy(t->data.columnWidths);
  Layout_LengthList_destroy(t->data.explicitRows);
  Layout_LengthList_destroy(t->data.rows);
  t->data.columnWidths = t->data.explicitRows = t->data.rows = nullptr;
  releaseCells(t, t->cellCount);
  Pal_Mem_free(t->cellBlocks);
  Pal_Mem_free(t->occupancy);
  for (int32_t i = 0; i < t->columnStyleCapacity; i++) Edr_Style_Context_destroy(t->columnStyles[i]);
  Pal_Mem_free(t->columnStyles);
  Pal_Mem_free(t->groupFirst);
  int32_t **arrays[] = {&t->colMin, &t->colMax, &t->colFixed, &t->colPercent, &t->colWidth,
                        &t->rowHeight, &t->rowExplicit, &t->rowNext};
  for (int32_t **a : arrays) {
    Pal_Mem_free(*a);
    *a = nullptr;
  }
  t->cellBlocks = nullptr;
  t->blockCount = t->blockCapacity = 0;
  t->occupancy = nullptr;
  t->columnStyles = nullptr;
  t->groupFirst = nullptr;
  releaseChain(t, 0);
  Pal_Mem_free(t->chainObjects);
  Pal_Mem_free(t->chainStyles);
  Pal_Mem_free(t->path);
  t->chainObjects = nullptr;
  t->chainStyles = nullptr;
  t->path = nullptr;
  t->chainCapacity = 0;
}

// Grows a zeroed int array to hold at least count entries.
int growInts(int32_t **array, int32_t *capacity, int32_t count) {
  if (count <= *capacity) return 0;
  int32_t n = *capacity < 8 ? 8 : *capacity;
  while (n < count) n = n > 0x3FFFFFFF / 2 ? count : n * 2;
  int32_t *a = (int32_t *)Pal_Mem_realloc(*array, (size_t)n * sizeof(int32_t));
  if (a == nullptr) return 1;
  for (int32_t i = *capacity; i < n; i++) a[i] = 0;
  *array = a;
  *capacity = n;
  return 0;
}

void tableInfo(Table *t, Layout_State *s) {
  Edr_Style_Context *style = t->style;
  t->collapse = valueOf(style, Edr_StyleP_BorderCollapse) == Edr_StyleV_Collapse;
  t->spacingX = t->spacingY = OnePixel;
  lengthOrPixels(style, Edr_StyleP_BorderSpacingX, &t->spacingX, nullptr);
  lengthOrPixels(style, Edr_StyleP_BorderSpacingY, &t->spacingY, nullptr);
  if (t->spacingX < 0) t->spacingX = 0;
  if (t->spacingY < 0) t->spacingY = 0;
  if (t->collapse) t->spacingX = t->spacingY = 0;
  t->cellPadding = 0;
  lengthOrPixels(style, Edr_StyleP_KeldaCellPadding, &t->cellPadding, nullptr);
  if (t->cellPadding < 0) t->cellPadding = 0;
  Layout_Edges padding;
  Layout_Style_getMargins(style, &t->margins, &t->border, &padding, s->containingWidth);
  int32_t layout = valueOf(style, Edr_StyleP_TableLayout);
  t->fixedLayout = s->mode == 0 && layout == Edr_StyleV_Fixed;
  t->wordLayout = s->mode == 0 && layout == Edr_StyleV_KeldaWordTableLayout;
  t->cellBorders = valueOf(style, Edr_StyleP_KeldaTableCellBorders) == Edr_StyleV_KeldaTableCellBorders;
  t->rtl = valueOf(style, Edr_StyleP_Direction) == Edr_StyleV_Rtl;
  t->width = 0;
  t->widthPercent = 0;
  lengthOrPixels(style, Edr_StyleP_Width, &t->width, &t->widthPercent);
  if (t->width < 0) t->width = 0;
  t->height = 0;
  lengthOrPixels(style, Edr_StyleP_Height, &t->height, nullptr);
  if (t->height < 0) t->height = 0;
}

// Baseline, Bottom, Middle or Top, else 0.
int32_t verticalAlign(const Edr_Style_Context *style) {
  int32_t va = valueOf(style, Edr_StyleP_VerticalAlign);
  return va == Edr_StyleV_Baseline || va == Edr_StyleV_Bottom || va == Edr_StyleV_Middle ||
                 va == Edr_StyleV_Top
             ? va
             : 0;
}

// Merges the style of the cell's column into its (private) style.
int columnStyling(Table *t, Edr_Style_Context **style, int32_t column) {
  if (column >= t->columnStyleCount || t->columnStyles[column] == nullptr) return 0;
  int err = Edr_Style_Context_copyAndRelease(style);
  if (err != 0) return err;
  return Edr_Style_Context_merge(*style, t->columnStyles[column]);
}

int addCell(Table *t, Edr_Obj object, Edr_Style_Context *style, int32_t rowIndex,
            int32_t rowHeight) {
  // Move past the columns cells of earlier rows still cover.
  while (t->currentColumn < t->occupancyCount && t->occupancy[t->currentColumn] > 0)
    t->currentColumn++;
  if (t->currentColumn >= MaxColumns) {
    // Past the grid: the cell is dropped, and the reference it came with.
    Edr_Style_Context_destroy(style);
    return 0;
  }
  int err = columnStyling(t, &style, t->currentColumn);
  if (err != 0) {
    Edr_Style_Context_destroy(style);
    return err;
  }
  if (t->blockCount == 1 && t->cellCount == t->firstBlockCapacity && t->firstBlockCapacity < CellBlock) {
    // The first block grows (a short table, and each of the tables nested
    // in one another, takes little) until it is whole.
    int32_t n = t->firstBlockCapacity * 2 < CellBlock ? t->firstBlockCapacity * 2 : CellBlock;
    Cell *block = (Cell *)Pal_Mem_realloc(t->cellBlocks[0], (size_t)n * sizeof(Cell));
    if (block == nullptr) {
      Edr_Style_Context_destroy(style);
      return 1;
    }
    t->cellBlocks[0] = block;
    t->firstBlockCapacity = n;
  } else if (t->cellCount == t->blockCount * CellBlock) {
    // A new block: the first of 16 cells, the others whole.
    if (t->blockCount == t->blockCapacity) {
      int32_t n = t->blockCapacity < 8 ? 8 : t->blockCapacity * 2;
      Cell **blocks = (Cell **)Pal_Mem_realloc(t->cellBlocks, (size_t)n * sizeof(Cell *));
      if (blocks == nullptr) {
        Edr_Style_Context_destroy(style);
        return 1;
      }
      t->cellBlocks = blocks;
      t->blockCapacity = n;
    }
    int32_t n = t->blockCount == 0 ? 16 : CellBlock;
    Cell *block = (Cell *)Pal_Mem_malloc((size_t)n * sizeof(Cell));
    if (block == nullptr) {
      Edr_Style_Context_destroy(style);
      return 1;
    }
    if (t->blockCount == 0) t->firstBlockCapacity = n;
    t->cellBlocks[t->blockCount++] = block;
  }
  Cell *c = cellAt(t, t->cellCount);
  *c = Cell{};
  c->object = object;
  c->style = style;
  c->row = rowIndex;
  c->col = t->currentColumn;
  c->colSpan = spanOf(style, Edr_StyleP_KeldaTableColSpan, MaxColumns);
  if (c->colSpan > MaxColumns - c->col) c->colSpan = MaxColumns - c->col;
  c->rowSpan = spanOf(style, Edr_StyleP_KeldaTableRowSpan, MaxRows);
  if (c->rowSpan > MaxRows - rowIndex) c->rowSpan = MaxRows - rowIndex;
  lengthOrPixels(style, Edr_StyleP_Width, &c->width, &c->widthPercent);
  if (c->width < 0) c->width = 0;
  lengthOrPixels(style, Edr_StyleP_Height, &c->height, nullptr);
  if (rowHeight > 0) c->height = rowHeight;
  if (c->height < 0) c->height = 0;
  c->valign = verticalAlign(style);
  if (c->valign == Edr_StyleV_Baseline) c->valign = t->rowValign;
  Layout_Edges margins, padding;
  Layout_Style_getMargins(style, &margins, &c->border, &padding, t->state->containingWidth);
  int32_t p = t->cellPadding;
  c->padding = Layout_Edges{p, p, p, p};
  if (Edr_Style_isExplicitProperty(style, Edr_StyleP_PaddingTop)) c->padding.top = padding.top;
  if (Edr_Style_isExplicitProperty(style, Edr_StyleP_PaddingBottom))
    c->padding.bottom = padding.bottom;
  if (Edr_Style_isExplicitProperty(style, Edr_StyleP_PaddingLeft)) c->padding.left = padding.left;
  if (Edr_Style_isExplicitProperty(style, Edr_StyleP_PaddingRight))
    c->padding.right = padding.right;
  if (t->cellBorders) c->border = Layout_Edges{OnePixel, OnePixel, OnePixel, OnePixel};
  c->hidden = Layout_Style_isHidden(style, 1, 0);
  c->wordLeft = t->wordOffset;
  t->wordOffset = Layout_sat((int64_t)t->wordOffset + c->width);
  t->cellCount++;
  int32_t end = c->col + c->colSpan;
  if (growInts(&t->occupancy, &t->occupancyCapacity, end) != 0) return 1;
  if (end > t->occupancyCount) t->occupancyCount = end;
  if (end > t->columns) t->columns = end;
  if (rowIndex + c->rowSpan > t->rows) t->rows = rowIndex + c->rowSpan;
  for (int32_t i = c->col; i < end; i++)
    if (t->occupancy[i] < c->rowSpan) t->occupancy[i] = c->rowSpan;
  t->currentColumn = end;
  // A long table keeps no cell's context (see HeldStyleCells).
  if (!t->dropStyles && t->cellCount > HeldStyleCells) {
    t->dropStyles = 1;
    for (int32_t i = t->firstLive; i < t->cellCount; i++) {
      Edr_Style_Context_destroy(cellAt(t, i)->style);
      cellAt(t, i)->style = nullptr;
    }
  } else if (t->dropStyles) {
    Edr_Style_Context_destroy(c->style);
    c->style = nullptr;
  }
  return 0;
}

// The next context made under ctx (the context of group) is a first child
// when child is group's first group, as in the grid's walk.
void markFirstChild(Edr_Style_Context *ctx, Edr_Obj group, Edr_Obj child) {
  Edr_Obj first = Edr_getFirstObjectInGroup(group);
  while (first != nullptr && Edr_getObjectType(first) != Edr_ObjectType_Group) first = Edr_getNextObjectInGroup(first);
  if (first == child)
    Edr_Style_Context_setFlags(ctx, Edr_Style_Context_FirstChildPending);
  else
    Edr_Style_Context_clearFirstChildPending(ctx);
}

// Room for depth groups in the chain and the path buffer. 0 or 1.
int growChain(Table *t, int32_t depth) {
  if (depth <= t->chainCapacity) return 0;
  int32_t n = depth < 8 ? 8 : depth * 2;
  Edr_Obj *objects = (Edr_Obj *)Pal_Mem_realloc(t->chainObjects, (size_t)n * sizeof(Edr_Obj));
  if (objects == nullptr) return 1;
  t->chainObjects = objects;
  Edr_Style_Context **styles =
      (Edr_Style_Context **)Pal_Mem_realloc(t->chainStyles, (size_t)n * sizeof(Edr_Style_Context *));
  if (styles == nullptr) return 1;
  t->chainStyles = styles;
  Edr_Obj *path = (Edr_Obj *)Pal_Mem_realloc(t->path, (size_t)n * sizeof(Edr_Obj));
  if (path == nullptr) return 1;
  t->path = path;
  t->chainCapacity = n;
  return 0;
}

// The cell's style context with one reference for the caller: the one it
// keeps, or (once dropped) made again as the grid's walk made it, under the
// contexts of the groups between the table and the cell (kept in the chain
// for the cells that follow), the column's style merged in.
int cellStyle(Table *t, const Cell *c, Edr_Style_Context **out) {
  *out = nullptr;
  if (c->style != nullptr) {
    Edr_Style_Context_newRef(c->style);
    *out = c->style;
    return 0;
  }
  int32_t depth = 0;
  Edr_Obj up = Edr_getParentObject(c->object);
  for (; up != nullptr && up != t->object; up = Edr_getParentObject(up)) depth++;
  if (up == nullptr) depth = 0; // not under the table: made under the table's context
  if (growChain(t, depth) != 0) return 1;
  up = Edr_getParentObject(c->object);
  for (int32_t j = depth - 1; j >= 0; j--, up = Edr_getParentObject(up)) t->path[j] = up;
  int32_t same = 0;
  while (same < t->chainDepth && same < depth && t->chainObjects[same] == t->path[same]) same++;
  releaseChain(t, same);
  for (int32_t j = same; j < depth; j++) {
    Edr_Style_Context *parent = j == 0 ? t->style : t->chainStyles[j - 1];
    markFirstChild(parent, j == 0 ? t->object : t->path[j - 1], t->path[j]);
    Edr_Style_Context *cs = nullptr;
    int err = Edr_Style_Context_create(t->doc, &cs, parent, t->path[j]);
    if (err != 0) return err;
    t->chainObjects[j] = t->path[j];
    t->chainStyles[j] = cs;
    t->chainDepth = j + 1;
  }
  Edr_Style_Context *parent = depth == 0 ? t->style : t->chainStyles[depth - 1];
  markFirstChild(parent, depth == 0 ? t->object : t->path[depth - 1], c->object);
  Edr_Style_Context *cs = nullptr;
  int err = Edr_Style_Context_create(t->doc, &cs, parent, c->object);
  if (err == 0) err = columnStyling(t, &cs, c->col);
  if (err != 0) {
    Edr_Style_Context_destroy(cs);
    return err;
  }
  *out = cs;
  return 0;
}

int processRow(Table *t, Edr_Obj group, Edr_Style_Context *style, int isRow, int32_t rowIndex,
               int32_t rowHeight);

int processRowChildren(Table *t, Edr_Obj row, Edr_Style_Context *style, int32_t rowIndex,
                       int32_t rowHeight) {
  for (Edr_Obj child = Edr_getFirstObjectInGroup(row); child != nullptr;
       child = Edr_getNextObjectInGroup(child)) {
    if (Edr_getObjectType(child) != Edr_ObjectType_Group) continue;
    Edr_Style_Context *cs = nullptr;
    int err = Edr_Style_Context_create(t->doc, &cs, style, child);
    if (err != 0) return err;
    int32_t d = valueOf(cs, Edr_StyleP_Display);
    if (d == Edr_StyleV_TableCell) {
      if (valueOf(cs, Edr_StyleP_KeldaTableCellVerticalMerging) == Edr_StyleV_VerticallyMergedCell) {
        // Covered by the cell above that starts the merge; its width still
        // moves the row's next cell along in the Word table layout.
        int32_t w = 0;
        if (lengthOrPixels(cs, Edr_StyleP_Width, &w, nullptr) && w > 0)
          t->wordOffset = Layout_sat((int64_t)t->wordOffset + w);
        Edr_Style_Context_destroy(cs);
        continue;
      }
      err = addCell(t, child, cs, rowIndex, rowHeight); // takes the reference
      if (err != 0) return err;
      continue;
    }
    if (d == Edr_StyleV_TableRow) {
      int32_t valign = t->rowValign;
      err = processRow(t, child, cs, 1, 0, 0);
      t->rowValign = valign;
    } else if (d < Edr_StyleV_InlineTable || d > Edr_StyleV_TableRowGroup ||
             d < Edr_StyleV_Table)
      err = processRowChildren(t, child, cs, rowIndex, rowHeight);
    Edr_Style_Context_destroy(cs);
    if (err != 0) return err;
  }
  return 0;
}

int processRow(Table *t, Edr_Obj group, Edr_Style_Context *style, int, int32_t, int32_t) {
  if (t->currentRow >= MaxRows) return 0;
  int32_t rowIndex = t->currentRow++;
  t->currentColumn = 0;
  for (int32_t i = 0; i < t->occupancyCount; i++)
    if (t->occupancy[i] > 0) t->occupancy[i]--;
  if (rowIndex + 1 > t->rows) t->rows = rowIndex + 1;
  int32_t h = 0;
  if (!Layout_Style_getLength(style, Edr_StyleP_Height, &h) || h < 0) h = 0;
  t->rowValign = verticalAlign(style);
  // Every row's cells start again at the row's left margin (also outside
  // pages: carried over, the offsets would push each row further right).
  t->wordOffset = 0;
  lengthOrPixels(style, Edr_StyleP_MarginLeft, &t->wordOffset, nullptr);
  return processRowChildren(t, group, style, rowIndex, h);
}

// Column styles: one context per spanned column, built from the column's
// own rules; a child column absorbs its group's context.
int processColumnStyles(Table *t, Edr_Obj column, int isGroup) {
  int32_t span = 1;
  if (Edr_Style_Context *own = nullptr; Edr_Style_Context_createFromObject(t->doc, &own, column) == 0) {
    int32_t n = 0;
    if (Layout_Style_getNumber(own, Edr_StyleP_KeldaTableColSpan, &n) && n > 1)
      span = n > MaxColumns ? MaxColumns : n;
    Edr_Style_Context_destroy(own);
  } else {
    return 1;
  }
  int32_t start = t->columnStyleCount;
  if (start >= MaxColumns) return 0;
  if (span > MaxColumns - start) span = MaxColumns - start;
  int32_t need = start + span;
  if (need > t->columnStyleCapacity) {
    int32_t n = t->columnStyleCapacity == 0 ? (span > 10 ? span : 10) : t->columnStyleCapacity * 2;
    if (n < need) n = need;
    Edr_Style_Context **a =
        (Edr_Style_Context **)Pal_Mem_realloc(t->columnStyles, (size_t)n * sizeof(*a));
    if (a == nullptr) return 1;
    t->columnStyles = a;
    uint8_t *g = (uint8_t *)Pal_Mem_realloc(t->groupFirst, (size_t)n);
    if (g == nullptr) return 1;
    t->groupFirst = g;
    for (int32_t i = t->columnStyleCapacity; i < n; i++) {
      a[i] = nullptr;
      g[i] = 0;
    }
    t->columnStyleCapacity = n;
  }
  for (int32_t i = 0; i < span; i++) {
    Edr_Style_Context *ctx = nullptr;
    int err = Edr_Style_Context_createFromObject(t->doc, &ctx, column);
    if (err != 0) return err;
    Edr_Style_Context *older = t->columnStyles[start + i];
    if (older != nullptr) {
      err = Edr_Style_Context_merge(ctx, older);
      Edr_Style_Context_destroy(older);
      t->columnStyles[start + i] = nullptr;
      if (err != 0) {
        Edr_Style_Context_destroy(ctx);
        return err;
      }
    }
    t->columnStyles[start + i] = ctx;
    t->groupFirst[start + i] = isGroup && i == 0;
  }
  t->columnStyleCount = need;
  if (!isGroup) return 0;
  t->columnStyleCount = start;
  for (Edr_Obj child = Edr_getFirstObjectInGroup(column); child != nullptr;
       child = Edr_getNextObjectInGroup(child)) {
    if (Edr_getObjectType(child) != Edr_ObjectType_Group) continue;
    Edr_Style_Context *cs = nullptr;
    int err = Edr_Style_Context_create(t->doc, &cs, t->style, child);
    if (err != 0) return err;
    int isColumn = valueOf(cs, Edr_StyleP_Display) == Edr_StyleV_TableColumn;
    Edr_Style_Context_destroy(cs);
    if (!isColumn) break;
    err = processColumnStyles(t, child, 0);
    if (err != 0) return err;
  }
  if (t->columnStyleCount < need) t->columnStyleCount = need;
  return 0;
}

int processTableGroup(Table *t, Edr_Obj group, Edr_Style_Context *style, int depth) {
  if (depth > 64) return 0; // wrappers nested this deep add nothing
  Edr_Obj footer = nullptr;
  for (Edr_Obj child = Edr_getFirstObjectInGroup(group); child != nullptr;
       child = Edr_getNextObjectInGroup(child)) {
    if (Edr_getObjectType(child) != Edr_ObjectType_Group) continue;
    Edr_Style_Context *cs = nullptr;
    int err = Edr_Style_Context_create(t->doc, &cs, style, child);
    if (err != 0) return err;
    switch (valueOf(cs, Edr_StyleP_Display)) {
    case Edr_StyleV_TableRow:
      err = processRow(t, child, cs, 1, 0, 0);
      break;
    case Edr_StyleV_TableHeaderGroup:
    case Edr_StyleV_TableRowGroup:
      err = processTableGroup(t, child, cs, depth + 1);
      break;
    case Edr_StyleV_TableFooterGroup:
      footer = child;
      break;
    case Edr_StyleV_TableColumn:
      err = processColumnStyles(t, child, 0);
      break;
    case Edr_StyleV_TableColumnGroup:
      err = processColumnStyles(t, child, 1);
      break;
    case Edr_StyleV_TableCaption:
      t->caption = child;
      break;
    case Edr_StyleV_InlineTable:
    case Edr_StyleV_Table:
    case Edr_StyleV_TableCell:
      break;
    default:
      err = processTableGroup(t, child, cs, depth + 1);
      break;
    }
    Edr_Style_Context_destroy(cs);
    if (err != 0) return err;
  }
  if (footer != nullptr) {
    Edr_Style_Context *cs = nullptr;
    int err = Edr_Style_Context_create(t->doc, &cs, style, footer);
    if (err != 0) return err;
    err = processTableGroup(t, footer, cs, depth + 1);
    Edr_Style_Context_destroy(cs);
    return err;
  }
  return 0;
}

int buildGrid(Table *t) {
  int err = processTableGroup(t, t->object, t->style, 0);
  Pal_Mem_free(t->occupancy);
  t->occupancy = nullptr;
  t->occupancyCount = t->occupancyCapacity = 0;
  if (t->rows > MaxRows) t->rows = MaxRows;
  return err;
}

/* ---- minimum and maximum widths ------------------------------------------------------- */

int measureRun(const Layout_TextAttrs *attrs, const uint16_t *text, int32_t count,
               int32_t *width) {
  *width = 0;
  if (count <= 0) return 0;
  Font_Decoration deco;
  Layout_TextAttrs_decoration(attrs, &deco);
  int32_t box[4] = {};
  int fit = 0;
  int err = Font_measureText(attrs->font, attrs->fontSize, attrs->decoration, &deco, Font_NoLimit,
                             text, count, attrs->letterSpacing, attrs->wordSpacing, &fit, box);
  if (err != 0) return err;
  *width = box[2] > box[0] ? box[2] - box[0] + 1 : 0;
  return 0;
}

int widthsForChars(WidthsState *w, const uint16_t *chars, int32_t n, Edr_Style_Context *style,
                   int fixedWidth, int first, int last, int *atLineStart);

int widthsForText(WidthsState *w, Edr_Obj object, Edr_Style_Context *style, int fixedWidth,
                  int first, int last, int *atLineStart) {
  Edr_Text *text = Edr_getTextData(object);
  if (text == nullptr || text->length <= 0) return 0;
  if (text->chars != nullptr)
    return widthsForChars(w, text->chars, text->length, style, fixedWidth, first, last, atLineStart);
  // A narrow text is measured in its 16-bit form.
  uint16_t *wide = Edr_Text_dupChars(text, 0, text->length);
  if (wide == nullptr) return 1;
  int err = widthsForChars(w, wide, text->length, style, fixedWidth, first, last, atLineStart);
  Pal_Mem_free(wide);
  return err;
}

int widthsForChars(WidthsState *w, const uint16_t *chars, int32_t n, Edr_Style_Context *style,
                   int fixedWidth, int first, int last, int *atLineStart) {
  int32_t ws = w->whiteSpace;
  int collapse = ws == Edr_StyleV_Normal || ws == Edr_StyleV_Nowrap;
  int32_t start = 0;
  if (collapse && (first || *atLineStart)) {
    while (start < n && Layout_isSpace(chars[start])) start++;
    if (start == n) return 0;
  }
  Layout_TextAttrs attrs;
  int err = Layout_getTextAttrs(w->state, style, &attrs);
  if (err != 0) return err;
  if (!collapse) attrs.decoration &= ~(uint32_t)Layout_Text_Collapse;
  int32_t end = n;
  if (collapse && last)
    while (end > start && Layout_isSpace(chars[end - 1])) end--;
  int32_t whole = 0;
  err = measureRun(&attrs, chars + start, end - start, &whole);
  if (err != 0) return err;
  WidthsState_continueLine(w, whole);
  int endsWhite = Layout_isSpace(chars[n - 1]);
  if (ws == Edr_StyleV_Nowrap && !fixedWidth) {
    WidthsState_continueWord(w, whole);
  } else {
    int32_t pos = start;
    while (pos < end) {
      if (collapse) {
        while (pos < end && Layout_isSpace(chars[pos])) {
          pos++;
          w->word = 0;
        }
        if (pos >= end) break;
      }
      int32_t unit = pos;
      if (ws == Edr_StyleV_Pre) {
        while (unit < end && chars[unit] != 10) unit++;
      } else {
        while (unit < end && !Layout_isSpace(chars[unit])) unit++;
        if (unit == pos) unit++; // a space kept by the white-space mode is a unit of its own
      }
      int32_t width = 0;
      err = measureRun(&attrs, chars + pos, unit - pos, &width);
      if (err != 0) return err;
      WidthsState_continueWord(w, width);
      pos = unit;
      if (ws == Edr_StyleV_Pre && pos < end) {
        pos++; // the line feed starts the next unit
        w->word = 0;
      }
      // A word that ends the text without white space runs on into the
      // next object.
      if (pos < end || endsWhite) WidthsState_allowBreak(w);
    }
  }
  *atLineStart = endsWhite;
  return 0;
}

int tableMinMax(Layout_State *s, Edr_Obj table, Edr_Style_Context *style, int32_t *minimum,
                int32_t *maximum, int32_t *width);

int widthsForBlock(WidthsState *w, Edr_Obj block, Edr_Style_Context *style, int fixedWidth,
                   int *atLineStart) {
  Layout_State *s = w->state;
  if (stackExhausted(s)) return Layout_Status_StackExhausted;
  Pal_Thread_allowYield(s->ctx);
  int32_t savedContaining = s->containingWidth;
  int32_t width = 0;
  if (Layout_Style_getLength(style, Edr_StyleP_Width, &width) && width > 0) {
    if (valueOf(style, Edr_StyleP_Overflow) != Edr_StyleV_Visible &&
        valueOf(style, Edr_StyleP_Overflow) != 0) {
      w->minimum = max32(w->minimum, width);
      w->maximum = max32(w->maximum, width);
      return 0;
    }
    if (valueOf(style, Edr_StyleP_Display) != Edr_StyleV_TableCell) {
      w->minimum = max32(w->minimum, width);
      w->maximum = max32(w->maximum, width);
    }
    s->containingWidth = width;
    fixedWidth = 1;
  }
  int err = 0;
  Edr_Obj firstChild = Edr_getFirstObjectInGroup(block);
  for (Edr_Obj child = firstChild; child != nullptr && err == 0;
       child = Edr_getNextObjectInGroup(child)) {
    int isLast = Edr_getNextObjectInGroup(child) == nullptr;
    int32_t ws = valueOf(style, Edr_StyleP_WhiteSpace);
    w->whiteSpace = ws == 0 ? Edr_StyleV_Normal : ws;
    Edr_ObjectType type = Edr_getObjectType(child);
    if (type == Edr_ObjectType_Text) {
      err = widthsForText(w, child, style, fixedWidth, child == firstChild, isLast, atLineStart);
      continue;
    }
    if (type == Edr_ObjectType_Image) {
      Layout_Item item = {};
      item.style = style;
      item.object = child;
      int32_t iw = 0;
      err = Layout_Image_getWidth(s, &item, &iw);
      WidthsState_allowBreak(w);
      WidthsState_continueWord(w, iw);
      WidthsState_continueLine(w, iw);
      WidthsState_allowBreak(w);
      *atLineStart = 0;
      continue;
    }
    if (type != Edr_ObjectType_Group) continue;
    Edr_Style_Context *cs = nullptr;
    err = Edr_Style_Context_create(s->doc, &cs, style, child);
    if (err != 0) break;
    int32_t d = valueOf(cs, Edr_StyleP_Display);
    int32_t fl = valueOf(cs, Edr_StyleP_Float);
    int floats = fl == Edr_StyleV_Left || fl == Edr_StyleV_Right;
    int clears = valueOf(cs, Edr_StyleP_Clear) != 0 && valueOf(cs, Edr_StyleP_Clear) != Edr_StyleV_None;
    int absolute = Layout_Style_getPosition(cs) == Edr_StyleV_Absolute;
    int32_t cws = valueOf(cs, Edr_StyleP_WhiteSpace);
    w->whiteSpace = cws == 0 ? Edr_StyleV_Normal : cws;
    if (valueOf(cs, Edr_StyleP_KeldaBreak) == Edr_StyleV_BreakLine) {
      WidthsState_forceBreak(w);
      *atLineStart = 1;
    } else if ((d == Edr_StyleV_Block || d == Edr_StyleV_Compact || d == Edr_StyleV_ListItem ||
                d == Edr_StyleV_RunIn || d == Edr_StyleV_KeldaNewContextBlock) &&
               !absolute) {
      if (!floats || clears)
        WidthsState_forceBreak(w);
      else
        WidthsState_allowBreak(w);
      *atLineStart = 1;
      Layout_Edges m, b, p;
      Layout_Style_getMargins(cs, &m, &b, &p, s->containingWidth);
      int32_t delta = Layout_sat((int64_t)m.left + m.right + b.left + b.right + p.left + p.right);
      WidthsState_alterMargin(w, delta);
      int one = 1;
      err = widthsForBlock(w, child, cs, fixedWidth, &one);
      WidthsState_alterMargin(w, Layout_sat(-(int64_t)delta));
      if (!floats)
        WidthsState_forceBreak(w);
      else
        WidthsState_allowBreak(w);
      *atLineStart = 1;
    } else if (d == Edr_StyleV_Inline) {
      err = widthsForBlock(w, child, cs, fixedWidth, atLineStart);
    } else if (d == Edr_StyleV_Table && !absolute) {
      int32_t tmin = 0, tmax = 0, twidth = 0;
      err = tableMinMax(s, child, cs, &tmin, &tmax, &twidth);
      if (err == 0) {
        if (!floats) WidthsState_forceBreak(w); else WidthsState_allowBreak(w);
        WidthsState_continueWord(w, max32(tmin, twidth));
        WidthsState_continueLine(w, max32(tmax, twidth));
        if (!floats) WidthsState_forceBreak(w); else WidthsState_allowBreak(w);
        *atLineStart = 1;
      }
    }
    Edr_Style_Context_destroy(cs);
  }
  if (err == 0 && valueOf(style, Edr_StyleP_WhiteSpace) == Edr_StyleV_Nowrap && fixedWidth &&
      Layout_Style_getLength(style, Edr_StyleP_Width, &width))
    w->minimum = max32(w->minimum, width);
  s->containingWidth = savedContaining;
  return err;
}

/* ---- column widths --------------------------------------------------------------------- */

int allocColumns(Table *t) {
  int32_t n = t->columns > 0 ? t->columns : 1;
  int32_t **arrays[] = {&t->colMin, &t->colMax, &t->colFixed, &t->colPercent, &t->colWidth};
  for (int32_t **a : arrays) {
    Pal_Mem_free(*a);
    *a = (int32_t *)Pal_Mem_calloc((size_t)n, sizeof(int32_t));
    if (*a == nullptr) return 1;
  }
  return 0;
}

int32_t cellExtra(const Table *t, const Cell *c) {
  if (t->wordLayout) return 0;
  return Layout_sat((int64_t)c->padding.left + c->padding.right + c->border.left + c->border.right +
             t->spacingX);
}

// Spreads a constraint of a cell spanning columns s..e over list L.
void spreadConstraint(Table *t, int32_t *L, int32_t width, int32_t percent, int32_t s, int32_t e,
                      int isMinimum, int spreadPercent) {
  int64_t current = 0, preferredSum = 0, freePreferred = 0;
  int32_t percentSum = 0, freeCount = 0, empty = 0;
  int32_t span = e - s + 1;
  for (int32_t k = s; k <= e; k++) {
    int32_t cur = max32(t->colFixed[k], L[k]);
    int32_t pref = max32(t->colFixed[k], t->colMax[k]);
    current += cur;
    preferredSum += pref;
    if (t->colPercent[k] > 0) {
      percentSum += t->colPercent[k];
    } else {
      freeCount++;
      freePreferred += pref;
      if (cur == 0) empty++;
    }
  }
  int64_t excess = (int64_t)width - current;
  if (excess > 0) {
    if (empty == 0) {
      for (int32_t k = s; k <= e; k++) {
        if (current < 1 || preferredSum < 1)
          L[k] = Layout_sat(excess / span + 1);
        else
          L[k] = Layout_sat(max32(t->colFixed[k], L[k]) +
                     excess * max32(t->colFixed[k], t->colMax[k]) / preferredSum);
      }
    } else {
      for (int32_t k = s; k <= e; k++)
        if (t->colPercent[k] == 0 && max32(t->colFixed[k], L[k]) == 0)
          L[k] = Layout_sat((int64_t)L[k] + excess / empty);
    }
    if (isMinimum)
      for (int32_t k = s; k <= e; k++) t->colMax[k] = max32(t->colMax[k], t->colMin[k]);
    int64_t given = 0;
    for (int32_t k = s; k <= e; k++) given += L[k];
    if (width - given > 0) L[s] = Layout_sat(L[s] + (width - given));
  }
  int32_t y = percent - percentSum;
  if (spreadPercent && y > 0 && freeCount > 0) {
    for (int32_t k = s; k <= e; k++) {
      if (t->colPercent[k] != 0) continue;
      int32_t pref = max32(t->colMax[k], t->colFixed[k]);
      t->colPercent[k] = freePreferred > 0 ? (int32_t)((int64_t)y * pref / freePreferred)
                                           : y / freeCount;
    }
  }
}

int calculateWidths(Table *t) {
  Layout_State *s = t->state;
  int err = allocColumns(t);
  if (err != 0) return err;
  int32_t maxSpan = 1;
  for (int32_t i = t->firstLive; i < t->cellCount && err == 0; i++) {
    Cell *c = cellAt(t, i);
    if (t->fixedLayout && c->row != 0) continue;
    if (t->wordLayout) {
      c->minimum = c->maximum = c->width;
    } else {
      Edr_Style_Context *style = nullptr;
      err = cellStyle(t, c, &style);
      if (err == 0) err = Layout_ObjData_getMinMaxWidths(s, c->object, style, &c->minimum, &c->maximum);
      Edr_Style_Context_destroy(style);
    }
    if (c->minimum < 1) c->minimum = 1;
    if (c->maximum < 1) c->maximum = 1;
    if (c->colSpan > maxSpan) maxSpan = c->colSpan;
    if (c->colSpan > 1) continue;
    int32_t extra = cellExtra(t, c);
    int32_t k = c->col;
    if (c->width > 0) {
      if (t->colFixed[k] != -1) t->colFixed[k] = max32(t->colFixed[k], Layout_sat((int64_t)c->width + extra));
      t->colPercent[k] = c->widthPercent;
    } else if (c->widthPercent > 0) {
      t->colPercent[k] = c->widthPercent;
    } else if (t->colFixed[k] > 0 && t->colFixed[k] < Layout_sat((int64_t)c->maximum + extra)) {
      t->colFixed[k] = -1;
    }
    t->colMin[k] = max32(t->colMin[k], Layout_sat((int64_t)c->minimum + extra));
    t->colMax[k] = max32(t->colMax[k], Layout_sat((int64_t)c->maximum + extra));
  }
  if (err != 0) return err;
  for (int32_t k = 0; k < t->columns; k++)
    if (t->colFixed[k] < 0) t->colFixed[k] = 0;
  // Spanning cells, narrowest spans first.
  for (int32_t span = 2; span <= maxSpan; span++) {
    for (int32_t i = t->firstLive; i < t->cellCount; i++) {
      Cell *c = cellAt(t, i);
      if (c->colSpan != span || (t->fixedLayout && c->row != 0)) continue;
      int32_t extra = cellExtra(t, c);
      int32_t e = c->col + span - 1;
      spreadConstraint(t, t->colMin, Layout_sat((int64_t)c->minimum + extra), c->widthPercent, c->col, e, 1, 1);
      spreadConstraint(t, t->colMax, Layout_sat((int64_t)c->maximum + extra), c->widthPercent, c->col, e, 0, 0);
      if (c->width > 0)
        spreadConstraint(t, t->colFixed, Layout_sat((int64_t)c->width + extra), c->widthPercent, c->col, e, 0, 0);
    }
  }
  if (!t->fixedLayout) {
    for (int32_t k = 0; k < t->columns; k++) {
      t->colMax[k] = max32(t->colMax[k], t->colMin[k]);
      if (t->colFixed[k] > 0 && t->colFixed[k] < t->colMin[k]) t->colFixed[k] = t->colMin[k];
    }
  }
  int64_t E = (int64_t)t->border.left + t->border.right + t->spacingX;
  int64_t minimum = E, preferred = E;
  for (int32_t k = 0; k < t->columns; k++) {
    minimum += t->colMin[k];
    preferred += t->colFixed[k] > 0 ? max32(t->colFixed[k], t->colMin[k])
                                    : max32(t->colMax[k], t->colMin[k]);
  }
  t->minimum = Layout_sat(minimum);
  if (t->width > 0)
    t->maximum = t->width >= t->minimum ? t->width : t->minimum;
  else
    t->maximum = Layout_sat(preferred);
  return 0;
}

// Hands out h over the columns of one kind toward (or beyond) a target.
void handOut(int64_t *h, int32_t *widths, const int32_t *room, int32_t count) {
  int64_t total = 0;
  for (int32_t k = 0; k < count; k++)
    if (room[k] > 0) total += room[k];
  for (int32_t k = 0; k < count && *h > 0 && total > 0; k++) {
    if (room[k] <= 0) continue;
    int64_t share = *h * room[k] / total;
    total -= room[k];
    widths[k] = Layout_sat(widths[k] + share);
    *h -= share;
  }
}

// As handOut, but never more than the room of each column.
void handOutCapped(int64_t *h, int32_t *widths, const int32_t *room, int32_t count) {
  int64_t total = 0;
  for (int32_t k = 0; k < count; k++)
    if (room[k] > 0) total += room[k];
  for (int32_t k = 0; k < count && *h > 0 && total > 0; k++) {
    if (room[k] <= 0) continue;
    int64_t share = *h * room[k] / total;
    if (share > room[k]) share = room[k];
    total -= room[k];
    widths[k] = Layout_sat(widths[k] + share);
    *h -= share;
  }
}

// Fits the columns to areaWidth; returns the table's width.
int32_t fitWidths(Table *t, int32_t areaWidth, int32_t *room) {
  int32_t n = t->columns;
  int64_t G = max32(areaWidth, t->minimum);
  int64_t R = (int64_t)t->border.left + t->border.right + t->spacingX;
  int64_t fixedWidth = t->width;
  if (t->widthPercent > 0) fixedWidth = G * t->widthPercent / 100;
  int64_t O;
  if (fixedWidth > 0)
    O = t->state->mode != 0 && fixedWidth >= G ? G : fixedWidth;
  else
    O = G < t->maximum ? G : t->maximum;
  int32_t *pct = t->colPercent;
  int32_t total = 0;
  for (int32_t k = 0; k < n; k++) {
    t->colWidth[k] = t->colMin[k];
    if (pct[k] < 0) pct[k] = 0;
    if (total + pct[k] > 100) pct[k] = 100 - total;
    total += pct[k];
  }
  int64_t minSum = 0, preferredSum = 0;
  for (int32_t k = 0; k < n; k++) {
    minSum += t->colMin[k];
    if (pct[k] > 0) continue;
    preferredSum += t->colFixed[k] > 0 ? max32(t->colMin[k], t->colFixed[k]) : t->colMax[k];
  }
  int64_t T;
  if (fixedWidth > 0) {
    T = O - R;
  } else if (total >= 100) {
    T = G - R;
  } else {
    T = preferredSum + preferredSum * total / (100 - total);
    for (int32_t k = 0; k < n; k++)
      if (pct[k] > 0 && (int64_t)t->colMin[k] * 100 / pct[k] > T)
        T = (int64_t)t->colMin[k] * 100 / pct[k];
    if (T > G - R) T = G - R;
  }
  int64_t h = T - minSum;
  if (h > 0) {
    // a: percentage columns toward their share of T.
    for (int32_t k = 0; k < n; k++) {
      int64_t r = pct[k] > 0 ? T * pct[k] / 100 - t->colWidth[k] : 0;
      room[k] = r >= 1 ? Layout_sat(r) : 0;
    }
    handOutCapped(&h, t->colWidth, room, n);
    // b: fixed columns toward their width.
    for (int32_t k = 0; k < n; k++)
      room[k] = pct[k] == 0 && t->colFixed[k] > 0 ? max32(0, t->colFixed[k] - t->colWidth[k]) : 0;
    handOutCapped(&h, t->colWidth, room, n);
    // c: auto columns toward their maximum.
    for (int32_t k = 0; k < n; k++)
      room[k] = pct[k] == 0 && t->colFixed[k] == 0 ? max32(0, t->colMax[k] - t->colWidth[k]) : 0;
    handOutCapped(&h, t->colWidth, room, n);
    // d-f: beyond, in proportion to the maximum, fixed width, percentage.
    for (int32_t k = 0; k < n; k++) room[k] = pct[k] == 0 && t->colFixed[k] == 0 ? t->colMax[k] : 0;
    handOut(&h, t->colWidth, room, n);
    for (int32_t k = 0; k < n; k++) room[k] = pct[k] == 0 && t->colFixed[k] > 0 ? t->colFixed[k] : 0;
    handOut(&h, t->colWidth, room, n);
    for (int32_t k = 0; k < n; k++) room[k] = pct[k];
    handOut(&h, t->colWidth, room, n);
  }
  int64_t sum = R;
  for (int32_t k = 0; k < n; k++) sum += t->colWidth[k];
  return Layout_sat(sum);
}

// Auto, Fixed or the Word table layout.
int32_t tableLayoutOf(const Table *t) {
  return t->wordLayout ? Edr_StyleV_KeldaWordTableLayout : t->fixedLayout ? Edr_StyleV_Fixed : Edr_StyleV_Auto;
}

int prepareTable(Table *t, Layout_State *s, Edr_Obj table, Edr_Style_Context *style) {
  *t = Table{};
  t->state = s;
  t->doc = s->doc;
  t->object = table;
  t->style = style;
  if (stackExhausted(s)) return Layout_Status_StackExhausted;
  int err = Pal_Thread_testShutdown(s->ctx);
  if (err != 0) return err;
  tableInfo(t, s);
  t->data.table = table;
  t->data.tableLayout = tableLayoutOf(t);
  t->data.current = t->data.cellParent = t->data.first = s;
  err = buildGrid(t);
  if (err == 0) err = Pal_Thread_testShutdown(s->ctx);
  if (err == 0 && t->rows > 0 && t->columns > 0) err = calculateWidths(t);
  return err;
}

// The grid and the column constraints of a built table into the layout
// data of the table and of its cells (made when missing). 0 or 1.
int storeTable(Table *t, int widths) {
  Edr *doc = t->doc;
  if (Layout_ObjData_ensurePresent(doc, t->object) != 0) return 1;
  Layout_ObjData *d = (Layout_ObjData *)Edr_getObjectLayoutData(doc, t->object);
  d->row = t->rows;
  d->column = t->columns;
  d->width = t->width;
  d->widthPercent = t->widthPercent;
  d->height = t->height;
  d->spacingX = t->spacingX;
  d->spacingY = t->spacingY;
  d->cellPadding = t->cellPadding;
  d->marginLeft = t->margins.left;
  d->caption = t->caption;
  d->kind = (uint32_t)Edr_StyleV_Table | (uint32_t)tableLayoutOf(t) << Layout_ObjData_TableLayoutShift |
            (t->cellBorders ? (uint32_t)Edr_StyleV_KeldaTableCellBorders << Layout_ObjData_CellBordersShift
                            : 0) |
            (t->collapse ? (uint32_t)Layout_ObjData_BorderCollapse : 0);
  for (int32_t i = t->firstLive; i < t->cellCount; i++) {
    const Cell *c = cellAt(t, i);
    if (Layout_ObjData_ensurePresent(doc, c->object) != 0) return 1;
    Layout_ObjData *cd = (Layout_ObjData *)Edr_getObjectLayoutData(doc, c->object);
    cd->row = c->row;
    cd->column = c->col;
    cd->rowSpan = c->rowSpan;
    cd->columnSpan = c->colSpan;
    cd->minimumWidth = c->minimum;
    cd->maximumWidth = c->maximum;
    cd->width = c->width;
    cd->widthPercent = c->widthPercent;
    cd->height = c->height;
    cd->verticalAlign = (uint16_t)c->valign;
    cd->spacingX = t->spacingX;
    cd->spacingY = t->spacingY;
    cd->paddingTop = c->padding.top;
    cd->paddingBottom = c->padding.bottom;
    cd->paddingLeft = c->padding.left;
    cd->paddingRight = c->padding.right;
    cd->kind = (uint32_t)Edr_StyleV_TableCell | (t->collapse ? (uint32_t)Layout_ObjData_BorderCollapse : 0);
  }
  if (!widths) return 0;
  d->minimumWidth = t->minimum;
  d->maximumWidth = t->maximum;
  Layout_LengthList *lists[3] = {Layout_LengthList_create(), Layout_LengthList_create(),
                                 Layout_LengthList_create()};
  int err = 0;
  for (Layout_LengthList *l : lists)
    if (l == nullptr || (t->columns > 0 && Layout_LengthList_ensureSafeIndex(l, t->columns - 1) != 0))
      err = 1;
  if (err != 0) {
    for (Layout_LengthList *l : lists) Layout_LengthList_destroy(l);
    return err;
  }
  for (int32_t k = 0; k < t->columns && t->colMin != nullptr; k++) {
    lists[0]->entries[k].value = t->colFixed[k];
    lists[0]->entries[k].percent = t->colPercent[k];
    lists[1]->entries[k].value = t->colMin[k];
    lists[2]->entries[k].value = t->colMax[k];
  }
  for (Layout_LengthList *l : lists) l->count = t->columns;
  Layout_LengthList_destroy(d->widths);
  Layout_LengthList_destroy(d->minimum);
  Layout_LengthList_destroy(d->maximum);
  d->widths = lists[0];
  d->minimum = lists[1];
  d->maximum = lists[2];
  return 0;
}

int tableMinMax(Layout_State *s, Edr_Obj table, Edr_Style_Context *style, int32_t *minimum,
                int32_t *maximum, int32_t *width) {
  *minimum = *maximum = *width = 0;
  int err = Edr_Layout_Table_preprocessTable(s, table, style);
  const Layout_ObjData *d = (const Layout_ObjData *)Edr_getObjectLayoutData(s->doc, table);
  if (err == 0 && d != nullptr) {
    *minimum = d->minimumWidth;
    *maximum = d->maximumWidth;
    *width = d->width;
  }
  return err;
}

int dropData(Edr *doc, Edr_Obj obj, int *, int *, void *) {
  Layout_ObjData_ensureMissing(doc, obj);
  return 0;
}

/* ---- placing ----------------------------------------------------------------------------- */

int32_t sumRange(const int32_t *a, int32_t from, int32_t to) {
  int64_t s = 0;
  for (int32_t i = from; i < to; i++) s += a[i];
  return Layout_sat(s);
}

// Lays a block out in a bottomless area from x0 to x1 with its top at 0,
// into *list; *used gets the box of what it placed (invalid when nothing).
int layOutBox(Layout_State **state, Edr_Obj object, Edr_Style_Context *style, int32_t x0,
              int32_t x1, Edr_Layout_List **list, BoundingBox *used, int32_t *leftover) {
  Layout_State *s = *state;
  *list = nullptr;
  Layout_Box_invalidate(used);
  if (x1 <= x0) {
    if (x0 == INT32_MAX) x0--; // an edge at the end of the range keeps a column's width
    x1 = x0 + 1;
  }
  BoundingBox box = {x0, Unbounded, x1, 0};
  Packer *packer = nullptr;
  if (Packer_create(&box, &packer) != 0) return 1;
  Packer_setOverrun(packer, 0);
  Edr_Layout_List *l = Edr_Layout_List_create();
  if (l == nullptr) {
    Packer_destroy(packer);
    return 1;
  }
  Layout_FlowTarget saved;
  int32_t savedSuppress = s->marginSuppress;
  Layout_State_redirectFlow(s, l, packer, &box, &saved);
  Margin m;
  Margin_init(&m);
  Layout_Item item = {};
  item.style = style;
  item.object = object;
  int err = Layout_processBlockObject(state, &item, 0, 0, &m, 15);
  s = *state;
  *used = s->blockBox;
  // Floats lie outside the blocks that hold them but inside the box: what
  // the packer holds reaches down to the lowest of them (not when a break
  // took the whole bottomless area).
  BoundingBox *placed = nullptr;
  Packer_usedArea(packer, &placed);
  if (placed != nullptr && placed->x0 < placed->x1 && placed->y0 < placed->y1 &&
      placed->y0 != Unbounded) {
    if (!Layout_Box_valid(used))
      *used = *placed;
    else if (placed->y0 < used->y0)
      used->y0 = placed->y0;
  }
  if (leftover != nullptr) *leftover = Margin_value(&m);
  Layout_State_restoreFlow(s, &saved);
  s->marginSuppress = savedSuppress;
  Packer_destroy(packer);
  if (err != 0) {
    Edr_Layout_List_destroyContent(l);
    Edr_Layout_List_destroy(l);
    return err;
  }
  *list = l;
  return 0;
}

// Cell content box edges as laid out, relative to the table's left edge X.
void cellColumns(const Table *t, const Cell *c, int32_t X, int32_t *x0, int32_t *x1) {
  int32_t hx2 = t->spacingX;
  int32_t first = t->stripEnd != 0 ? t->stripFirst : 0;
  int32_t end = c->col + c->colSpan;
  if (t->stripEnd != 0 && end > t->stripEnd) end = t->stripEnd;
  int32_t before = sumRange(t->colWidth, first, c->col);
  int32_t cols = sumRange(t->colWidth, c->col, end);
  if (t->wordLayout && c->width > 0) {
    // Word tables place each cell after the cells before it in its row,
    // as wide as it says, wherever the grid's columns lie.
    before = c->wordLeft;
    cols = c->width;
  }
  *x0 = Layout_sat((int64_t)X + t->border.left + hx2 + before);
  *x1 = Layout_sat((int64_t)X + t->border.left + before + cols);
}

// Copies count values into *list (made when missing), one entry each. 0 or 1.
int toList(Layout_LengthList **list, const int32_t *values, int32_t count) {
  if (*list == nullptr && (*list = Layout_LengthList_create()) == nullptr) return 1;
  if (count > 0 && Layout_LengthList_ensureSafeIndex(*list, count - 1) != 0) return 1;
  for (int32_t k = 0; k < count; k++) (*list)->entries[k].value = values[k];
  (*list)->count = count;
  return 0;
}

// The table data's lists from the engine's arrays: the column widths (the
// strip's), and once they are settled the row heights.
int syncTableData(Table *t) {
  int err = toList(&t->data.columnWidths, t->colWidth, t->columns);
  if (err == 0 && t->rowHeight != nullptr) err = toList(&t->data.rows, t->rowHeight, t->rows);
  if (err == 0 && t->rowExplicit != nullptr)
    err = toList(&t->data.explicitRows, t->rowExplicit, t->rows);
  return err;
}

// Lays out the strip's cells whose first row is in [r0, r1).
int layOutCellsOfRows(Layout_State **state, Table *t, int32_t X, int32_t r0, int32_t r1) {
  int err0 = syncTableData(t);
  if (err0 != 0) return err0;
  for (int32_t i = t->firstLive; i < t->cellCount; i++) {
    Cell *c = cellAt(t, i);
    if (!inStrip(t, c) || c->row < r0 || c->row >= r1) continue;
    int err = Pal_Thread_testShutdown((*state)->ctx);
    if (err != 0) return err;
    int32_t bx0, bx1;
    cellColumns(t, c, X, &bx0, &bx1);
    int32_t x0 = Layout_sat((int64_t)bx0 + c->border.left + c->padding.left);
    int32_t x1 = Layout_sat((int64_t)bx1 - c->border.right - c->padding.right);
    c->layoutX = bx0;
    Layout_State *s = *state;
    uint32_t flags = s->flags;
    // The cell's own data while its content is laid out.
    Layout_CellData cell = {c->object, 0, c->wordLeft};
    Layout_CellData *savedCell = s->cellData;
    Layout_TableData *savedTable = Layout_getTableData(s);
    s->cellData = &cell;
    Layout_setTableData(s, &t->data);
    Edr_Style_Context *style = nullptr;
    err = cellStyle(t, c, &style);
    if (err == 0) err = layOutBox(state, c->object, style, x0, x1, &c->list, &c->used, nullptr);
    Edr_Style_Context_destroy(style);
    (*state)->flags = flags;
    (*state)->cellData = savedCell;
    Layout_setTableData(*state, savedTable);
    if (err != 0) return err;
  }
  return 0;
}

int layOutCells(Layout_State **state, Table *t, int32_t X) {
  return layOutCellsOfRows(state, t, X, 0, t->rows);
}

int32_t cellExtraHeight(const Table *t, const Cell *c) {
  return Layout_sat((int64_t)c->border.top + c->border.bottom + c->padding.top + c->padding.bottom +
             t->spacingY);
}

int32_t contentHeight(const Cell *c) {
  return Layout_Box_valid(&c->used) && c->used.y0 < 0 ? -c->used.y0 : 0;
}

int rowHeights(Table *t) {
  int32_t n = t->rows;
  t->rowHeight = (int32_t *)Pal_Mem_calloc((size_t)n, sizeof(int32_t));
  t->rowExplicit = (int32_t *)Pal_Mem_calloc((size_t)n, sizeof(int32_t));
  if (t->rowHeight == nullptr || t->rowExplicit == nullptr) return 1;
  int32_t maxSpan = 1;
  for (int32_t i = t->firstLive; i < t->cellCount; i++) {
    Cell *c = cellAt(t, i);
    if (!inStrip(t, c)) continue;
    if (c->rowSpan > maxSpan) maxSpan = c->rowSpan;
    if (c->rowSpan != 1) continue;
    int32_t extra = cellExtraHeight(t, c);
    int32_t need = Layout_sat((int64_t)max32(contentHeight(c), c->height) + extra);
    t->rowHeight[c->row] = max32(t->rowHeight[c->row], need);
    t->rowExplicit[c->row] = max32(t->rowExplicit[c->row], c->height);
  }
  // Row spans, narrowest first: what the rows lack is spread over them in
  // proportion to their heights (evenly when they have none).
  for (int32_t span = 2; span <= maxSpan; span++) {
    for (int32_t i = t->firstLive; i < t->cellCount; i++) {
      Cell *c = cellAt(t, i);
      if (c->rowSpan != span || !inStrip(t, c)) continue;
      int32_t end = c->row + span > n ? n : c->row + span;
      int32_t count = end - c->row;
      if (count <= 0) continue;
      int64_t need = (int64_t)max32(contentHeight(c), c->height) + cellExtraHeight(t, c);
      int64_t S = sumRange(t->rowHeight, c->row, end);
      int64_t D = need - S;
      if (D <= 0) continue;
      if (S < 1) {
        for (int32_t r = c->row; r < end; r++)
          t->rowHeight[r] = Layout_sat(t->rowHeight[r] + D / count + (r - c->row < D % count ? 1 : 0));
      } else {
        int64_t given = 0;
        for (int32_t r = c->row; r < end; r++) {
          int64_t g = D * t->rowHeight[r] / S;
          t->rowHeight[r] = Layout_sat(t->rowHeight[r] + g);
          given += g;
        }
        t->rowHeight[c->row] = Layout_sat(t->rowHeight[c->row] + (D - given));
      }
    }
  }
  // The table's own height goes to the rows without an explicit height.
  int64_t H = (int64_t)t->border.top + t->border.bottom + t->spacingY + sumRange(t->rowHeight, 0, n);
  if (t->height > H) {
    int64_t remaining = t->height - H;
    int32_t serve = 0;
    for (int32_t r = 0; r < n; r++)
      if (t->rowExplicit[r] <= 0) serve++;
    for (int32_t r = 0; r < n && serve > 0; r++) {
      if (t->rowExplicit[r] > 0) continue;
      int64_t g = remaining / serve--;
      t->rowHeight[r] = Layout_sat(t->rowHeight[r] + g);
      remaining -= g;
    }
  }
  return 0;
}

// A cell's box draws the sides its context keeps once for all equal
// cells, in a shorter record; left as it is when the context keeps no
// more sets or the box holds no sides.
int shareCellSides(Table *t, Edr_Layout_StaticObject **box) {
  Layout_BoxPart *b = (Layout_BoxPart *)Edr_Layout_StaticObject_part(*box);
  if (t->state->layoutContext == nullptr || b->missingSides == 6 || b->missingSides == Layout_BoxPart_SharedSides)
    return 0;
  Layout_BorderSide sides[6];
  for (int i = 0; i < 6; i++) sides[i] = *Layout_BoxPart_side(b, i);
  const Layout_BorderSide *shared = Layout_Table_sharedSides(t->state->layoutContext, sides);
  return shared != nullptr ? Edr_Layout_StaticObject_shareBoxSides(box, shared) : 0;
}

// A box object for the table or a cell over box.
int makeBox(Table *t, Edr_Style_Context *style, Edr_Obj object, const BoundingBox *box, int hidden,
            int cell, Edr_Layout_StaticObject **out) {
  int err = Layout_Utils_makeBorderObject(t->state, nullptr, style, object, box, nullptr, 1, 0, 0,
                                          out);
  if (err != 0 || *out == nullptr) return err;
  if (cell && t->cellBorders) {
    if (Edr_Layout_StaticObject_giveBoxSides(out) != 0) {
      Edr_Layout_StaticObject_destroy(*out);
      *out = nullptr;
      return 1;
    }
    Layout_BoxPart *b = (Layout_BoxPart *)Edr_Layout_StaticObject_part(*out);
    for (int i = 0; i < 4; i++) {
      b->sides[i].stroke = 4;
      b->sides[i].width = OnePixel;
    }
    (*out)->flags1 &= ~(uint32_t)Layout_Flag1_Hidden;
  }
  if (hidden) (*out)->flags1 |= Layout_Flag1_Hidden;
  if (cell && shareCellSides(t, out) != 0) {
    Edr_Layout_StaticObject_destroy(*out);
    *out = nullptr;
    return 1;
  }
  return 0;
}

// The picture fill (KeldaFillId) of the table or a cell, over its box inside
// the borders, drawn above the box's colour and below the content.
int addBackground(Table *t, Edr_Style_Context *style, Edr_Obj object, const BoundingBox *box,
                  const Layout_Edges *border, int hidden, Edr_Layout_List *list) {
  int32_t fillId = 0;
  if (style == nullptr || !Layout_Style_getNumber(style, Edr_StyleP_KeldaFillId, &fillId) ||
      fillId == 0)
    return 0;
  BoundingBox fb = {Layout_sat((int64_t)box->x0 + border->left), Layout_sat((int64_t)box->y0 + border->bottom),
                    Layout_sat((int64_t)box->x1 - border->right), Layout_sat((int64_t)box->y1 - border->top)};
  if (fb.x0 >= fb.x1 || fb.y0 >= fb.y1) return 0;
  Layout_Fill_Params *params = nullptr;
  int err = Layout_Fill_Params_create(style, fillId, &fb, &params);
  Edr_Layout_StaticObject *o = nullptr;
  if (err == 0) err = Layout_Fill_makeBackground(t->state, params, object, &o);
  Layout_Fill_Params_destroy(params);
  if (o != nullptr) {
    if (hidden) o->flags1 |= Layout_Flag1_Hidden;
    Edr_Layout_storeObject(t->state, list, o, 0);
  }
  return err;
}

typedef struct Placement {
  BoundingBox *result; // joins every box the table places, or null
  int32_t X;           // the table's left edge as the cells were laid out
  int32_t width;       // the table's width
  int paginated, floats;
  int32_t docType;
} Placement;

// Takes box (and the margin below it) from the packer and joins it to the
// state's block box. Nothing flows beside a table that does not float.
int placeBand(Layout_State *s, const Placement *pl, BoundingBox box, int32_t bottomMargin) {
  Layout_Box_join(&s->blockBox, &box);
  if (pl->result != nullptr) Layout_Box_join(pl->result, &box);
  box.y0 = Layout_sat((int64_t)box.y0 - bottomMargin);
  const BoundingBox *la = Packer_getLayoutArea(s->packer);
  if (!pl->floats) {
    if (box.x0 > la->x0) box.x0 = la->x0;
    if (box.x1 < la->x1) box.x1 = la->x1;
  }
  return box.y0 < box.y1 ? Packer_place(s->packer, &box) : 0;
}

// Emits rows [r0, r1) with the part's top at top and its left edge at x:
// the table's box, each cell's box and content, into the state's list;
// the part's box goes into the packer. *height gets the part's height.
int emitPart(Layout_State *s, Table *t, const Placement *pl, int32_t r0, int32_t r1, int32_t x,
             int32_t top, int32_t bottomMargin, int32_t *height) {
  int32_t hy2 = t->spacingY;
  int32_t rows = sumRange(t->rowHeight, r0, r1);
  int32_t h = Layout_sat((int64_t)t->border.top + t->border.bottom + hy2 + rows);
  *height = h;
  BoundingBox tb = {x, Layout_sat((int64_t)top - h), Layout_sat((int64_t)x + pl->width), top};
  Edr_Layout_List *part = Edr_Layout_List_create();
  if (part == nullptr) return 1;
  int err = 0;
  // Word documents keep their tables' boxes over what lies behind the text.
  int32_t docType = t->doc != nullptr ? t->doc->docType : 0;
  if (Edr_Layout_List_setZorder(part, docType == 301 || docType == 309 ? 2 : 0) == nullptr) err = 1;
  int hidden = Layout_Style_isHidden(t->style, 1, 0);
  Edr_Layout_StaticObject *box = nullptr;
  if (err == 0) err = makeBox(t, t->style, t->object, &tb, hidden, 0, &box);
  if (box != nullptr) Edr_Layout_storeObject(s, part, box, 0);
  if (err == 0) err = addBackground(t, t->style, t->object, &tb, &t->border, hidden, part);
  int32_t dxPart = x - pl->X;
  for (int32_t i = t->firstLive; i < t->cellCount && err == 0; i++) {
    Cell *c = cellAt(t, i);
    if (c->row < r0 || c->row >= r1 || !inStrip(t, c)) continue;
    int32_t bx0, bx1;
    cellColumns(t, c, x, &bx0, &bx1);
    int32_t above = sumRange(t->rowHeight, r0, c->row);
    int32_t end = c->row + c->rowSpan > t->rows ? t->rows : c->row + c->rowSpan;
    int32_t cy1 = Layout_sat((int64_t)top - t->border.top - hy2 - above);
    int32_t cy0 = Layout_sat((int64_t)cy1 - (sumRange(t->rowHeight, c->row, end) - hy2));
    if (cy0 > cy1) cy0 = cy1;
    int32_t shiftX = 0;
    if (t->rtl) {
      int32_t nx0 = Layout_sat((int64_t)tb.x0 + tb.x1 - bx1);
      shiftX = nx0 - bx0;
      bx1 = Layout_sat((int64_t)nx0 + (bx1 - bx0));
      bx0 = nx0;
    }
    BoundingBox cb = {bx0, cy0, bx1, cy1};
    // A cell below the cut of a split run shows on the next page only.
    if (t->bandSplit && cy0 >= cy1 && (c->list == nullptr || !Edr_Layout_List_hasContent(c->list)))
      continue;
    Edr_Layout_StaticObject *cellBox = nullptr;
    Edr_Style_Context *style = nullptr;
    err = cellStyle(t, c, &style);
    if (err == 0) err = makeBox(t, style, c->object, &cb, c->hidden || hidden, 1, &cellBox);
    if (err != 0) {
      Edr_Style_Context_destroy(style);
      break;
    }
    if (cellBox != nullptr && t->wordLayout) {
      // Word cells whose top and bottom borders match reach up over the
      // border above them by their own top border.
      const Layout_BoxPart *bp = (const Layout_BoxPart *)Edr_Layout_StaticObject_part(cellBox);
      const Layout_BorderSide &top = *Layout_BoxPart_side(bp, Layout_Side_Top);
      const Layout_BorderSide &bottom = *Layout_BoxPart_side(bp, Layout_Side_Bottom);
      if (top.stroke == bottom.stroke && top.width == bottom.width && top.width > 0) {
        cb.y1 = Layout_sat((int64_t)cb.y1 + top.width);
        cellBox->box.y1 = cb.y1;
      }
    }
    if (cellBox != nullptr) Edr_Layout_storeObject(s, part, cellBox, 0);
    err = addBackground(t, style, c->object, &cb, &c->border, c->hidden || hidden, part);
    Edr_Style_Context_destroy(style);
    if (err != 0) break;
    // Vertical alignment of the content within the cell.
    int32_t T = cb.y1 - c->border.top - c->padding.top;
    int32_t B = cb.y0 + c->border.bottom + c->padding.bottom;
    int32_t U = Layout_Box_valid(&c->used) ? c->used.y0 : 0;
    int32_t A = 0;
    int32_t dy;
    int32_t va = c->valign;
    if (va == Edr_StyleV_Baseline && !pl->paginated) va = Edr_StyleV_Middle;
    if (va == Edr_StyleV_Bottom)
      dy = B - U;
    else if (va == Edr_StyleV_Middle)
      dy = (int32_t)(((int64_t)B + T - A - U) / 2);
    else
      dy = T - A;
    if (c->list != nullptr) Edr_Layout_List_moveByOffset(c->list, dxPart + shiftX, dy);
  }
  if (err == 0 && Edr_Layout_List_setZorder(part, Layout_ZOrder_Normal) == nullptr) err = 1;
  for (int32_t i = t->firstLive; i < t->cellCount && err == 0; i++) {
    Cell *c = cellAt(t, i);
    if (c->row < r0 || c->row >= r1 || c->list == nullptr || !inStrip(t, c)) continue;
    err = Edr_Layout_List_concatenate(part, c->list);
    Edr_Layout_List_destroy(c->list);
    c->list = nullptr;
  }
  if (err == 0) err = Edr_Layout_List_concatenate(s->list, part);
  if (err != 0) Edr_Layout_List_destroyContent(part);
  Edr_Layout_List_destroy(part);
  if (err != 0) return err;
  return placeBand(s, pl, tb, bottomMargin);
}

// Moves the objects of list whose bottom lies below cut (laid-out
// coordinates) into *rest, raised so that the highest of them starts at 0.
// 0, or 1 with everything put back.
int splitList(Edr_Layout_List *list, int32_t cut, Edr_Layout_List **rest, int *kept) {
  *rest = nullptr;
  *kept = 0;
  if (list == nullptr || list->clipping) {
    *kept = list != nullptr && Edr_Layout_List_hasContent(list);
    return 0;
  }
  Edr_Layout_List *r = nullptr;
  int32_t top = (int32_t)0x80000000;
  for (Edr_Layout_Level *l = list->first; l != nullptr; l = l->next) {
    Edr_Layout_StaticObject **link = &l->first;
    while (*link != nullptr) {
      Edr_Layout_StaticObject *o = *link;
      if (o->box.y0 + o->dy >= cut) {
        *kept = 1;
        link = &o->next;
        continue;
      }
      if (r == nullptr) {
        r = Edr_Layout_List_create();
        if (r == nullptr) return 1; // nothing moved yet
      }
      if (Edr_Layout_List_setZorder(r, l->zorder) == nullptr) {
        // Put back what moved: the rest goes to the end of this level.
        Edr_Layout_List_concatenate(list, r);
        Edr_Layout_List_destroy(r);
        return 1;
      }
      *link = o->next;
      if (l->lastLink == &o->next) l->lastLink = link;
      o->next = nullptr;
      Edr_Layout_List_addToEnd(r, o);
      if (o->box.y1 + o->dy > top) top = o->box.y1 + o->dy;
    }
  }
  if (r != nullptr) Edr_Layout_List_moveByOffset(r, 0, -top);
  *rest = r;
  return 0;
}

// Undoes a split that gained nothing: every cell's rest is joined back
// below what it kept (or dropped when *err is already set).
void putBackRests(Table *t, int *err) {
  for (int32_t i = t->firstLive; i < t->cellCount; i++) {
    Cell *c = cellAt(t, i);
    if (c->rest == nullptr) continue;
    if (*err == 0) {
      BoundingBox b;
      Edr_Layout_List_getBoundingBox(c->list, &b);
      Edr_Layout_List_moveByOffset(c->rest, 0, Layout_Box_valid(&b) ? b.y0 : 0);
      if (Edr_Layout_List_concatenate(c->list, c->rest) != 0) *err = 1;
    } else {
      Edr_Layout_List_destroyContent(c->rest);
    }
    Edr_Layout_List_destroy(c->rest);
    c->rest = nullptr;
  }
}

// Splits the cells of row r (a row no span crosses) so that the row fits in
// room: what lies below goes on with the cells on the next page. 1 when the
// row was split.
int splitRow(Table *t, int32_t r, int32_t room, int *err) {
  *err = 0;
  int anyKept = 0, anyMoved = 0;
  for (int32_t i = t->firstLive; i < t->cellCount; i++) {
    Cell *c = cellAt(t, i);
    if (c->row != r || !inStrip(t, c)) continue;
    int32_t cellRoom = Layout_sat((int64_t)room - cellExtraHeight(t, c));
    int kept = 0;
    *err = splitList(c->list, -cellRoom, &c->rest, &kept);
    if (*err != 0) break;
    anyKept |= kept;
    anyMoved |= c->rest != nullptr;
  }
  if (*err == 0 && anyMoved && anyKept) {
    for (int32_t i = t->firstLive; i < t->cellCount; i++) {
      Cell *c = cellAt(t, i);
      if (c->row != r || !inStrip(t, c)) continue;
      if (c->list != nullptr) Edr_Layout_List_getBoundingBox(c->list, &c->used);
    }
    t->rowHeight[r] = room;
    return 1;
  }
  // Nothing to gain: put everything back.
  putBackRests(t, err);
  return 0;
}

// A split cell goes on with what was left of it: the part already placed
// is dropped.
void takeRest(Cell *c) {
  if (c->list != nullptr) {
    Edr_Layout_List_destroyContent(c->list);
    Edr_Layout_List_destroy(c->list);
  }
  c->list = c->rest;
  c->rest = nullptr;
  Layout_Box_invalidate(&c->used);
  if (c->list != nullptr) Edr_Layout_List_getBoundingBox(c->list, &c->used);
}

// After a split row's first part: its cells go on with what was left.
void continueRow(Table *t, int32_t r) {
  int32_t h = 0;
  for (int32_t i = t->firstLive; i < t->cellCount; i++) {
    Cell *c = cellAt(t, i);
    if (c->row != r || !inStrip(t, c)) continue;
    takeRest(c);
    h = max32(h, Layout_sat((int64_t)contentHeight(c) + cellExtraHeight(t, c)));
  }
  t->rowHeight[r] = h;
}

// Splits the run of rows r0..r1 (held together by row spans) that is
// taller than room: every cell keeps what lies above the cut and goes on
// with the rest on the next page; the rows' heights are cut to room, and
// what is left of them is kept for the next page. 1 when split.
int splitBand(Table *t, int32_t r0, int32_t r1, int32_t room, int *err) {
  *err = 0;
  if (t->rowNext == nullptr) {
    t->rowNext = (int32_t *)Pal_Mem_calloc((size_t)t->rows, sizeof(int32_t));
    if (t->rowNext == nullptr) {
      *err = 1;
      return 0;
    }
  }
  int anyKept = 0, anyMoved = 0;
  for (int32_t i = t->firstLive; i < t->cellCount; i++) {
    Cell *c = cellAt(t, i);
    if (c->row < r0 || c->row >= r1 || !inStrip(t, c)) continue;
    int64_t above = sumRange(t->rowHeight, r0, c->row);
    int32_t cellRoom = Layout_sat((int64_t)room - above - cellExtraHeight(t, c));
    int kept = 0;
    *err = splitList(c->list, cellRoom > 0 ? -cellRoom : 0, &c->rest, &kept);
    if (*err != 0) break;
    anyKept |= kept;
    anyMoved |= c->rest != nullptr;
  }
  if (*err == 0 && anyMoved && anyKept) {
    int64_t start = 0;
    for (int32_t r = r0; r < r1; r++) {
      int64_t end = start + t->rowHeight[r];
      int64_t below = (end > room ? end - room : 0) - (start > room ? start - room : 0);
      int64_t here = (end < room ? end : room) - (start < room ? start : room);
      t->rowNext[r] = Layout_sat(below);
      t->rowHeight[r] = Layout_sat(here);
      start = end;
    }
    for (int32_t i = t->firstLive; i < t->cellCount; i++) {
      Cell *c = cellAt(t, i);
      if (c->row < r0 || c->row >= r1 || c->rest == nullptr || !inStrip(t, c)) continue;
      Layout_Box_invalidate(&c->used);
      if (c->list != nullptr) Edr_Layout_List_getBoundingBox(c->list, &c->used);
    }
    t->bandSplit = 1;
    return 1;
  }
  putBackRests(t, err);
  return 0;
}

// After a split run's first part: the rows keep what was left of them,
// grown where a cell's remaining content needs more.
void continueBand(Table *t, int32_t r0, int32_t r1) {
  t->bandSplit = 0;
  for (int32_t r = r0; r < r1; r++) t->rowHeight[r] = t->rowNext[r];
  for (int32_t i = t->firstLive; i < t->cellCount; i++) {
    Cell *c = cellAt(t, i);
    if (c->row < r0 || c->row >= r1 || !inStrip(t, c)) continue;
    takeRest(c);
    if (c->list == nullptr) continue;
    int32_t end = c->row + c->rowSpan > r1 ? r1 : c->row + c->rowSpan;
    int64_t need = (int64_t)contentHeight(c) + cellExtraHeight(t, c);
    int64_t have = sumRange(t->rowHeight, c->row, end);
    if (have < need) t->rowHeight[end - 1] = Layout_sat(t->rowHeight[end - 1] + (need - have));
  }
}

// The end of the run of rows starting at r0 that no cell spans across.
int32_t bandEnd(const Table *t, const int32_t *reach, int32_t r0) {
  int32_t end = r0 + 1;
  for (int32_t r = r0; r < end && r < t->rows; r++)
    if (reach[r] > end) end = reach[r];
  return end > t->rows ? t->rows : end;
}

// A streamed table: lays out the cells of the rows from *laid on, through
// row want at least (a whole number of runs of rows, StreamRows or more),
// and settles those rows' heights. The heights of rows laid out before
// stay as they were (a split row's continuation changes its own): a row's
// height comes from its own run of rows only, since a streamed table has
// no height of its own to share out.
int layOutThrough(Layout_State **state, Table *t, int32_t X, const int32_t *reach, int32_t *laid,
                  int32_t want) {
  if (want <= *laid || *laid >= t->rows) return 0;
  int32_t goal = want > *laid + StreamRows ? want : *laid + StreamRows;
  int32_t end = *laid;
  while (end < goal && end < t->rows) end = bandEnd(t, reach, end);
  int err = layOutCellsOfRows(state, t, X, *laid, end);
  if (err != 0) return err;
  int32_t *height = t->rowHeight, *explicitHeight = t->rowExplicit;
  t->rowHeight = t->rowExplicit = nullptr;
  err = rowHeights(t);
  if (err == 0 && height != nullptr && explicitHeight != nullptr)
    for (int32_t r = 0; r < *laid; r++) {
      t->rowHeight[r] = height[r];
      t->rowExplicit[r] = explicitHeight[r];
    }
  Pal_Mem_free(height);
  Pal_Mem_free(explicitHeight);
  if (err == 0) err = syncTableData(t);
  if (err == 0) *laid = end;
  return err;
}

// Finds an area at least as wide as the table's minimum (or the containing
// width), moving to the next page once. *area null when there is none.
int findArea(Layout_State **state, const Table *t, BoundingBox *out) {
  Layout_State *s = *state;
  BoundingBox *a = nullptr;
  Packer_firstFreeArea(s->packer, &a, Packer_LeftToRight);
  if (a == nullptr) {
    int err = nextPageFirstArea(state, &a, Packer_LeftToRight, nullptr);
    if (err != 0) return err;
    if (a == nullptr) return Layout_Status_NoRoom;
  }
  s = *state;
  int broke = 0;
  for (;;) {
    if (s->pageSequence == nullptr || !s->pageSequence->paginated) break;
    int64_t w = (int64_t)a->x1 - a->x0;
    if (s->mode != 0) {
      if (w < t->minimum) return Layout_Status_NoRoom;
      break;
    }
    if (w >= s->containingWidth || w >= t->minimum) break;
    BoundingBox *last = a;
    Packer_nextFreeArea(s->packer, &a);
    if (a != nullptr) continue;
    if (broke) {
      a = last;
      break;
    }
    Layout_State *before = *state;
    int err = nextPageFirstArea(state, &a, Packer_LeftToRight, nullptr);
    if (err != 0) return err;
    if (*state == before || a == nullptr) {
      a = last;
      break;
    }
    s = *state;
    broke = 1;
  }
  *out = *a;
  return 0;
}

// The strip of columns from t->stripFirst: columns taken while they fit in
// areaWidth (at least one), the width left over spread over them in
// proportion to their room up to their maximum widths. Sets t->stripEnd and
// the strip's column widths (from the fitted ones); returns its table width.
int32_t nextStrip(Table *t, int32_t areaWidth, const int32_t *fitted) {
  int32_t n = t->columns;
  int64_t R = (int64_t)t->border.left + t->border.right + t->spacingX;
  int64_t avail = (int64_t)areaWidth - R;
  int32_t c0 = t->stripFirst, e = c0;
  int64_t used = 0;
  while (e < n && (e == c0 || used + fitted[e] <= avail)) used += fitted[e++];
  t->stripEnd = e;
  for (int32_t k = 0; k < n; k++) t->colWidth[k] = fitted[k];
  int64_t left = avail - used;
  if (!(c0 == 0 && e == n) && left > 0) {
    int64_t total = 0;
    for (int32_t k = c0; k < e; k++) total += max32(0, t->colMax[k] - t->colWidth[k]);
    for (int32_t k = c0; k < e && total > 0; k++) {
      int64_t room = max32(0, t->colMax[k] - t->colWidth[k]);
      int64_t share = left * room / total;
      t->colWidth[k] = Layout_sat(t->colWidth[k] + share);
      left -= share;
      total -= room;
    }
  }
  return Layout_sat(R + sumRange(t->colWidth, c0, e));
}

// Places the table in the state's first free area wide enough (or in
// *given); *result (when given) joins the boxes it placed.
int placeTable(Layout_State **state, Table *t, Edr_Style_Context *style, Margin *margin,
               const BoundingBox *given, BoundingBox *result) {
  BoundingBox area;
  int err = 0;
  if (given != nullptr)
    area = *given;
  else
    err = findArea(state, t, &area);
  if (err != 0) return err;
  Layout_State *s = *state;
  int32_t n = t->columns;
  int32_t *room = (int32_t *)Pal_Mem_calloc((size_t)n, sizeof(int32_t));
  if (room == nullptr) return 1;
  int32_t marginLeft = t->margins.left > 0 ? t->margins.left : 0;
  int32_t areaWidth = Layout_sat((int64_t)area.x1 - area.x0 - marginLeft -
                          (t->margins.right > 0 ? t->margins.right : 0));
  Placement pl = {};
  pl.result = result;
  pl.width = fitWidths(t, areaWidth, room);
  Pal_Mem_free(room);
  // In the flow mode a table wider than the view is cut into strips of
  // columns, one below the other.
  int strips = s->mode == 1 && pl.width > areaWidth && n > 1;
  int32_t *fitted = nullptr;
  t->stripFirst = 0;
  t->stripEnd = n;
  if (strips) {
    fitted = (int32_t *)Pal_Mem_malloc(sizeof(int32_t) * (size_t)n);
    if (fitted == nullptr) return 1;
    for (int32_t k = 0; k < n; k++) fitted[k] = t->colWidth[k];
    pl.width = nextStrip(t, areaWidth, fitted);
  }
  pl.paginated = s->pageSequence != nullptr && s->pageSequence->paginated;
  int32_t fl = valueOf(style, Edr_StyleP_Float);
  pl.floats = fl == Edr_StyleV_Left || fl == Edr_StyleV_Right;
  pl.docType = Edr_Internal_docType(s->doc);
  // Horizontal position: the left margin, then the alignment.
  int64_t shift = marginLeft;
  if (!pl.floats && pl.docType != 302) {
    int32_t align = Layout_Style_getTextAlign(style);
    int64_t spare = (int64_t)areaWidth - pl.width;
    if (spare > 0 && align == Edr_StyleV_Center) shift += spare / 2;
    if (spare > 0 && align == Edr_StyleV_Right) shift += spare;
  }
  int32_t offsetX = Layout_sat(shift);
  pl.X = Layout_sat((int64_t)area.x0 + offsetX);
  // The rows a run of rows reaches through its row spans.
  int32_t *reach = (int32_t *)Pal_Mem_calloc((size_t)t->rows, sizeof(int32_t));
  if (reach == nullptr) err = 1;
  if (err == 0) {
    for (int32_t r = 0; r < t->rows; r++) reach[r] = r + 1;
    for (int32_t i = t->firstLive; i < t->cellCount; i++) {
      Cell *c = cellAt(t, i);
      int32_t e = c->row + c->rowSpan > t->rows ? t->rows : c->row + c->rowSpan;
      if (e > reach[c->row]) reach[c->row] = e;
    }
  }
  int32_t bottomMargin = t->margins.bottom > 0 ? t->margins.bottom : 0;
  Margin_collapse(margin, t->margins.top);
  int32_t top = Layout_sat((int64_t)area.y1 - Margin_value(margin));
  int32_t fixedRows = Layout_sat((int64_t)t->border.top + t->border.bottom + t->spacingY);
  // A table that starts below other content and whose caption and first
  // rows do not fit moves to the next page first. When the first run of
  // rows settles its heights from its own cells (no caption, no height of
  // the table's own to share out, one strip, the cells in row order), only
  // that run's cells are laid out before the choice, and the page the table
  // leaves is finished before the rest of its cells are laid out.
  auto mayMove = [&]() {
    return pl.paginated && area.y0 != Unbounded && area.y1 < Packer_getLayoutArea(s->packer)->y1;
  };
  int32_t firstEnd = err == 0 ? bandEnd(t, reach, 0) : 0;
  int rowOrder = 1;
  for (int32_t i = 1; rowOrder && i < t->cellCount; i++) rowOrder = cellAt(t, i - 1)->row <= cellAt(t, i)->row;
  int early = err == 0 && mayMove() && !strips && t->caption == nullptr && t->height <= 0 && firstEnd < t->rows &&
              rowOrder;
  // A long table on pages whose rows settle their heights from their own
  // cells (as for an early choice) is streamed: its cells are laid out a
  // few runs of rows at a time, just before they are placed, and each page
  // it fills is finished as it moves to the next, so that the display draws
  // the first pages while the rest of the table is laid out. What it places
  // is what the one pass places.
  int stream = err == 0 && pl.paginated && area.y0 != Unbounded && !strips && t->caption == nullptr &&
               t->height <= 0 && rowOrder && t->cellCount > streamedCells((*state)->ctx);
  int32_t laid = 0; // a streamed table's rows laid out so far
  if (stream) early = 0;
  auto moveUnlessFirstRowsFit = [&](int64_t need) {
    if (top - need >= area.y0) return 0;
    BoundingBox *na = nullptr;
    Layout_State *before = *state;
    int e = nextPageFirstArea(state, &na, Packer_LeftToRight, nullptr);
    s = *state;
    if (e == 0 && *state != before && na != nullptr) {
      area = *na;
      top = area.y1;
    }
    return e;
  };
  if (err == 0 && stream) {
    err = layOutThrough(state, t, pl.X, reach, &laid, firstEnd);
    s = *state;
    Layout_State *before = *state;
    if (err == 0 && mayMove())
      err = moveUnlessFirstRowsFit((int64_t)fixedRows + sumRange(t->rowHeight, 0, firstEnd));
    if (err == 0 && *state != before) {
      t->state = *state;
      Pal_Thread_yield((*state)->ctx);
    }
  } else if (err == 0) {
    err = layOutCellsOfRows(state, t, pl.X, 0, early ? firstEnd : t->rows);
  }
  s = *state;
  Layout_State *beforeMove = *state;
  if (err == 0 && early) {
    err = rowHeights(t);
    if (err == 0) err = moveUnlessFirstRowsFit((int64_t)fixedRows + sumRange(t->rowHeight, 0, firstEnd));
    // The heights are settled again once every cell is laid out.
    Pal_Mem_free(t->rowHeight);
    Pal_Mem_free(t->rowExplicit);
    t->rowHeight = t->rowExplicit = nullptr;
    // The page the table left is finished: the display may draw it before
    // the rest of the cells are laid out.
    if (err == 0 && *state != beforeMove) Pal_Thread_yield((*state)->ctx);
    if (err == 0) err = layOutCellsOfRows(state, t, pl.X, firstEnd, t->rows);
    s = *state;
  }
  if (err == 0 && !stream) err = rowHeights(t);
  if (err == 0 && !stream) err = syncTableData(t);
  // The caption.
  Edr_Layout_List *captionList = nullptr;
  BoundingBox captionUsed;
  Layout_Box_invalidate(&captionUsed);
  int32_t captionHeight = 0;
  int captionBelow = 0;
  if (err == 0 && t->caption != nullptr) {
    Edr_Style_Context *cs = nullptr;
    err = Edr_Style_Context_create(s->doc, &cs, style, t->caption);
    if (err == 0) {
      captionBelow = valueOf(cs, Edr_StyleP_VerticalAlign) == Edr_StyleV_Bottom;
      int32_t leftover = 0;
      uint32_t flags = s->flags;
      err = layOutBox(state, t->caption, cs, pl.X, Layout_sat((int64_t)pl.X + pl.width), &captionList,
                      &captionUsed, &leftover);
      s = *state;
      s->flags = flags;
      if (Layout_Box_valid(&captionUsed) && captionUsed.y0 < 0)
        captionHeight = Layout_sat((int64_t)-captionUsed.y0 + leftover);
      Edr_Style_Context_destroy(cs);
    }
  }
  if (err == 0 && !early && !stream && mayMove())
    err = moveUnlessFirstRowsFit((int64_t)fixedRows + sumRange(t->rowHeight, 0, firstEnd) +
                                 (captionBelow ? 0 : captionHeight));
  int32_t x = Layout_sat((int64_t)area.x0 + offsetX);
  int32_t held = 0; // page locks claimed by the table's continuations
  if (err == 0 && captionList != nullptr && !captionBelow) {
    Edr_Layout_List_moveByOffset(captionList, x - pl.X, top);
    err = Edr_Layout_List_concatenate(s->list, captionList);
    Edr_Layout_List_destroy(captionList);
    captionList = nullptr;
    BoundingBox cb = {x, Layout_sat((int64_t)top - captionHeight), Layout_sat((int64_t)x + pl.width), top};
    if (err == 0 && captionHeight > 0) err = placeBand(s, &pl, cb, 0);
    top = cb.y0;
  }
  for (;;) {
    // A strip of columns (all of them unless the table is cut into strips).
    int lastStrip = !strips || t->stripEnd >= t->columns;
    int64_t stripHeight = 0;
    int32_t r0 = 0;
    while (err == 0 && r0 < t->rows) {
      // Take runs of rows while they fit; the first run of a part always.
      int32_t r1 = bandEnd(t, reach, r0);
      if (stream) {
        err = layOutThrough(state, t, pl.X, reach, &laid, r1);
        s = *state;
      }
      if (err != 0) break;
      int64_t used = (int64_t)fixedRows + sumRange(t->rowHeight, r0, r1);
      while (r1 < t->rows) {
        int32_t next = bandEnd(t, reach, r1);
        if (stream) {
          err = layOutThrough(state, t, pl.X, reach, &laid, next);
          s = *state;
        }
        if (err != 0) break;
        int64_t more = sumRange(t->rowHeight, r1, next);
        if (pl.paginated && area.y0 != Unbounded && top - used - more < area.y0) break;
        used += more;
        r1 = next;
      }
      if (err != 0) break;
      // A row, or a run of rows held together by row spans, taller than the
      // room left on the page is split there.
      int split = 0, band = r1 > r0 + 1;
      if (pl.paginated && area.y0 != Unbounded && r1 == bandEnd(t, reach, r0) && top - used < area.y0) {
        int64_t room = (int64_t)top - area.y0 - fixedRows;
        if (room > 0x10000 / 4)
          split = band ? splitBand(t, r0, r1, (int32_t)room, &err)
                       : splitRow(t, r0, (int32_t)room, &err);
        if (err != 0) break;
      }
      int last = r1 >= t->rows && !split;
      int32_t h = 0;
      err = emitPart(s, t, &pl, r0, r1, x, top,
                     last && lastStrip && !captionBelow ? bottomMargin : 0, &h);
      if (err != 0) break;
      top = Layout_sat((int64_t)top - h);
      stripHeight += h;
      if (split && band)
        continueBand(t, r0, r1);
      else if (split)
        continueRow(t, r0);
      else
        r0 = r1;
      if (stream && !split) releasePlacedCells(t, r0);
      if (last) break;
      // The table continues beyond its page: the page stays open until the
      // table ends, but for a streamed table, whose page is finished here.
      BoundingBox *na = nullptr;
      Layout_State *before = *state;
      if (!stream) Layout_claimPageLock(before);
      err = nextPageFirstArea(state, &na, Packer_LeftToRight, nullptr);
      if (!stream) {
        if (*state != before)
          held++;
        else
          Layout_dropPageLock(before, 1);
      }
      if (err != 0) break;
      s = *state;
      if (stream && *state != before) {
        // The table's boxes are made on the page it is on.
        t->state = *state;
        Pal_Thread_yield((*state)->ctx);
      }
      if (*state == before || na == nullptr) {
        // No further page: the rest continues below.
        continue;
      }
      area = *na;
      x = Layout_sat((int64_t)area.x0 + offsetX);
      top = area.y1;
    }
    if (err != 0 || lastStrip) break;
    // The next strip goes below this one, 1/64 of its height further down.
    top = Layout_sat((int64_t)top - stripHeight / 64);
    t->stripFirst = t->stripEnd;
    pl.width = nextStrip(t, areaWidth, fitted);
    int32_t **rows[] = {&t->rowHeight, &t->rowExplicit, &t->rowNext};
    for (int32_t **a : rows) {
      Pal_Mem_free(*a);
      *a = nullptr;
    }
    err = layOutCells(state, t, pl.X);
    s = *state;
    if (err == 0) err = rowHeights(t);
    if (err == 0) err = syncTableData(t);
    if (err != 0) break;
  }
  Pal_Mem_free(fitted);
  if (err == 0 && captionList != nullptr && pl.paginated && area.y0 != Unbounded &&
      (int64_t)top - captionHeight < area.y0) {
    // A caption below that does not fit under the last rows goes to the
    // next page.
    BoundingBox *na = nullptr;
    Layout_State *before = *state;
    err = nextPageFirstArea(state, &na, Packer_LeftToRight, nullptr);
    s = *state;
    if (err == 0 && *state != before && na != nullptr) {
      area = *na;
      x = Layout_sat((int64_t)area.x0 + offsetX);
      top = area.y1;
    }
  }
  if (err == 0 && captionList != nullptr) {
    Edr_Layout_List_moveByOffset(captionList, x - pl.X, top);
    err = Edr_Layout_List_concatenate(s->list, captionList);
    BoundingBox cb = {x, Layout_sat((int64_t)top - captionHeight), Layout_sat((int64_t)x + pl.width), top};
    if (err == 0 && captionHeight > 0) err = placeBand(s, &pl, cb, bottomMargin);
  }
  if (captionList != nullptr) {
    if (err != 0) Edr_Layout_List_destroyContent(captionList);
    Edr_Layout_List_destroy(captionList);
  }
  Pal_Mem_free(reach);
  // The pages the table held are finished now; after a failure the walk
  // finishes them.
  if (held > 0) {
    if (err == 0)
      err = Layout_releasePageLock(*state, held);
    else
      Layout_dropPageLock(*state, held);
  }
  return err;
}

} // namespace

struct Layout_SharedSides {
  Layout_SharedSides *next;
  Layout_BorderSide sides[6];
};

const Layout_BorderSide *Layout_Table_sharedSides(Layout_Context *context, const Layout_BorderSide sides[6]) {
  Layout_SharedSides **link = &context->sharedSides;
  for (Layout_SharedSides *s = *link; s != nullptr; link = &s->next, s = s->next) {
    if (memcmp(s->sides, sides, sizeof s->sides) != 0) continue;
    // The set met last goes first: a table's cells mostly repeat it.
    *link = s->next;
    s->next = context->sharedSides;
    context->sharedSides = s;
    return s->sides;
  }
  if (context->sharedSideSets >= Layout_Table_SharedSideSets) return nullptr;
  Layout_SharedSides *s = (Layout_SharedSides *)Pal_Mem_malloc(sizeof(Layout_SharedSides));
  if (s == nullptr) return nullptr; // the box keeps its own sides
  memcpy(s->sides, sides, sizeof s->sides);
  s->next = context->sharedSides;
  context->sharedSides = s;
  context->sharedSideSets++;
  return s->sides;
}

void Layout_Table_freeSharedSides(Layout_Context *context) {
  while (context->sharedSides != nullptr) {
    Layout_SharedSides *next = context->sharedSides->next;
    Pal_Mem_free(context->sharedSides);
    context->sharedSides = next;
  }
  context->sharedSideSets = 0;
}

int Layout_Table_Test_setStreamedCells(Kelda_Context *ctx, int32_t cells) {
  auto *seams = (TableSeams *)Kelda_Seams_make(ctx, &TableSeamsKey, sizeof(TableSeams));
  if (seams == nullptr) return Error_OutOfMemory;
  seams->streamedCells = cells;
  seams->set = 1;
  return 0;
}

int Layout_ObjData_getMinMaxWidths(Layout_State *state, Edr_Obj block, Edr_Style_Context *style,
                                   int32_t *minimum, int32_t *maximum) {
  WidthsState w;
  WidthsState_initialise(&w, state, style);
  int atLineStart = 1;
  int err = widthsForBlock(&w, block, style, 0, &atLineStart);
  *minimum = w.minimum;
  *maximum = w.maximum;
  return err;
}

int Layout_Table_measure(Layout_State *state, Edr_Obj table, Edr_Style_Context *style,
                         int32_t areaWidth, int32_t *rows, int32_t *columns, int32_t *minimum,
                         int32_t *maximum, int32_t *widths, int32_t max) {
  Table t;
  int err = prepareTable(&t, state, table, style);
  *rows = t.rows;
  *columns = t.columns;
  *minimum = t.minimum;
  *maximum = t.maximum;
  if (err == 0 && t.rows > 0 && t.columns > 0) {
    int32_t *room = (int32_t *)Pal_Mem_calloc((size_t)t.columns, sizeof(int32_t));
    if (room == nullptr) {
      err = 1;
    } else {
      fitWidths(&t, areaWidth, room);
      Pal_Mem_free(room);
      for (int32_t k = 0; k < t.columns && k < max; k++) widths[k] = t.colWidth[k];
    }
  }
  Table_free(&t);
  return err;
}

int Layout_processTable(Layout_State **state, Edr_Style_Context *style, Edr_Obj table,
                        Margin *margin) {
  Layout_State *s = *state;
  int32_t *inside = s->insideTable;
  int32_t savedInside = inside != nullptr ? *inside : 0;
  if (inside != nullptr) *inside = 1;
  Table t;
  int err = prepareTable(&t, s, table, style);
  if (err == 0 && t.rows > 0 && t.columns > 0)
    err = placeTable(state, &t, style, margin, nullptr, nullptr);
  Table_free(&t);
  if (inside != nullptr) *inside = savedInside;
  return err;
}

void Edr_Layout_Table_dropCache(Edr *doc, Edr_Obj section) {
  if (doc != nullptr && section != nullptr) Edr_traverse(doc, dropData, nullptr, nullptr, 1, section);
}

/* ---- the stages under their own names ----------------------------------------------------- */

namespace {

// A list of count entries (count set), or null when out of memory.
int sizeList(Layout_LengthList *list, int32_t count) {
  if (count > 0 && Layout_LengthList_ensureSafeIndex(list, count - 1) != 0) return 1;
  for (int32_t k = 0; k < count; k++) list->entries[k] = Layout_LengthEntry{};
  list->count = count;
  return 0;
}

} // namespace

int Edr_Layout_Table_preprocessTable(Layout_State *state, Edr_Obj table, Edr_Style_Context *style) {
  const Layout_ObjData *d = (const Layout_ObjData *)Edr_getObjectLayoutData(state->doc, table);
  if (d != nullptr && d->widths != nullptr && d->minimum != nullptr && d->maximum != nullptr)
    return 0;
  return Elt_calculateTableWidths(state, table, style);
}

int Elt_buildBasicTable(Layout_State *state, Edr_Obj table, Edr_Style_Context *style) {
  Table t = {};
  t.state = state;
  t.doc = state->doc;
  t.object = table;
  t.style = style;
  tableInfo(&t, state);
  int err = buildGrid(&t);
  if (err == 0) err = storeTable(&t, 0);
  if (err != 0) Layout_ObjData_ensureMissing(state->doc, table);
  Table_free(&t);
  return err;
}

void Elt_dropCache(Layout_State *state, Edr_Obj table) {
  if (state != nullptr && table != nullptr)
    Edr_traverse(state->doc, dropData, nullptr, nullptr, 1, table);
}

int Elt_calculateTableWidths(Layout_State *state, Edr_Obj table, Edr_Style_Context *style) {
  Table t;
  int err = prepareTable(&t, state, table, style);
  if (err == 0) err = storeTable(&t, 1);
  Table_free(&t);
  return err;
}

int Elt_fitTableWidths(Layout_State *state, Edr_Obj table, Edr_Style_Context *style,
                       const BoundingBox *area, Layout_LengthList *columnWidths,
                       int32_t *tableWidth) {
  *tableWidth = 0;
  Table t;
  int err = prepareTable(&t, state, table, style);
  int32_t n = t.columns;
  int32_t *room = err == 0 && n > 0 ? (int32_t *)Pal_Mem_calloc((size_t)n, sizeof(int32_t)) : nullptr;
  if (err == 0 && n > 0 && room == nullptr) err = 1;
  if (err == 0) err = sizeList(columnWidths, n);
  if (err == 0 && n > 0) {
    *tableWidth = fitWidths(&t, Layout_sat((int64_t)area->x1 - area->x0), room);
    for (int32_t k = 0; k < n; k++) columnWidths->entries[k].value = t.colWidth[k];
  } else if (err == 0) {
    *tableWidth = Layout_sat((int64_t)t.border.left + t.border.right + t.spacingX);
  }
  Pal_Mem_free(room);
  Table_free(&t);
  return err;
}

int Elt_calculateTableHeights(Layout_State **state, Edr_Obj table, Edr_Style_Context *style,
                              Layout_LengthList *columnWidths, Layout_LengthList *explicitRows,
                              Layout_LengthList *rows, int32_t *tableHeight, int32_t *rowCount) {
  *tableHeight = 0;
  *rowCount = 0;
  Table t;
  int err = prepareTable(&t, *state, table, style);
  if (err == 0 && (t.rows == 0 || t.columns == 0)) {
    Table_free(&t);
    return sizeList(rows, 0) != 0 || sizeList(explicitRows, 0) != 0 ? 1 : 0;
  }
  // The cells take the widths they are given.
  for (int32_t k = 0; err == 0 && k < t.columns; k++)
    t.colWidth[k] = k < columnWidths->count ? columnWidths->entries[k].value : 0;
  if (err == 0) err = layOutCells(state, &t, 0);
  if (err == 0) err = rowHeights(&t);
  if (err == 0) err = sizeList(rows, t.rows);
  if (err == 0) err = sizeList(explicitRows, t.rows);
  if (err == 0) {
    for (int32_t r = 0; r < t.rows; r++) {
      rows->entries[r].value = t.rowHeight[r];
      explicitRows->entries[r].value = t.rowExplicit[r];
    }
    *rowCount = t.rows;
    int64_t h = (int64_t)t.border.top + t.border.bottom + t.spacingY + sumRange(t.rowHeight, 0, t.rows);
    *tableHeight = t.height > h ? t.height : Layout_sat(h);
  }
  Table_free(&t);
  return err;
}

int Edr_Layout_Table_layoutTable(Layout_State **state, Edr_Obj table, Edr_Style_Context *style,
                                 const BoundingBox *area, BoundingBox *result) {
  Layout_Box_invalidate(result);
  Table t;
  int err = prepareTable(&t, *state, table, style);
  if (err == 0 && t.rows > 0 && t.columns > 0) {
    Margin m;
    Margin_init(&m);
    err = placeTable(state, &t, style, &m, area, result);
  }
  if (err != 0 || !Layout_Box_valid(result)) *result = BoundingBox{area->x0, area->y1, area->x0, area->y1};
  Table_free(&t);
  return err;
}

int Layout_ObjData_setMinMaxWidths(Layout_State *state, Edr_Obj block, Edr_Style_Context *style) {
  int32_t minimum = 0, maximum = 0;
  int err = Layout_ObjData_getMinMaxWidths(state, block, style, &minimum, &maximum);
  if (err == 0) err = Layout_ObjData_ensurePresent(state->doc, block);
  if (err != 0) return err;
  Layout_ObjData *d = (Layout_ObjData *)Edr_getObjectLayoutData(state->doc, block);
  d->minimumWidth = minimum;
  d->maximumWidth = maximum;
  return 0;
}

int Layout_Table_addBackground(Layout_State *state, Layout_ObjData *data,
                               Edr_Layout_StaticObject *box, Edr_Obj obj) {
  if (data == nullptr || data->fill == nullptr || box == nullptr) return 0;
  const Layout_BoxPart *b = (const Layout_BoxPart *)Edr_Layout_StaticObject_part(box);
  Layout_Fill_Params params = *data->fill;
  params.box = BoundingBox{Layout_sat((int64_t)box->box.x0 + Layout_BoxPart_side(b, Layout_Side_Left)->width),
                           Layout_sat((int64_t)box->box.y0 + Layout_BoxPart_side(b, Layout_Side_Bottom)->width),
                           Layout_sat((int64_t)box->box.x1 - Layout_BoxPart_side(b, Layout_Side_Right)->width),
                           Layout_sat((int64_t)box->box.y1 - Layout_BoxPart_side(b, Layout_Side_Top)->width)};
  return Layout_Fill_addBackground(state, state->list, &params, obj);
}
