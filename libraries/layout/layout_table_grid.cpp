// The table's grid: its cells gathered from the document with their
// spans and settings, their minimum and maximum widths, and the widths
// of its columns.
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

#include "libraries/layout/layout_table_internal.h"

namespace layout_table {

// Stays 0 when nothing is stored for the property, and callers read 0 as not set.
int32_t valueOf(const Edr_Style_Context *style, int32_t property) {
  int32_t v = 0;
  Layout_Style_getValue(style, property, &v);
  return v;
}

int32_t max32(int32_t a, int32_t b) { return a > b ? a : b; }

// Out of stack: tell the document, then cut the branch off.
int stackExhausted(Layout_State *s) {
  // Without a context or a current thread there is no stack to measure, and the walk goes on.
  Kelda_Context *ctx = s->ctx;
  if (ctx == nullptr || Pal_Thread_self(ctx) == nullptr ||
      Pal_Thread_getFreeStackSize(ctx, Pal_Thread_self(ctx)) > Layout_StackGuard)
    return 0;
  // The reply decides only whether Error_setIgnoreErrOom is called; the branch is cut off either
  // way.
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
  // The number 96 becomes 65536, one inch, and 48 becomes 32768.
  if (code == Edr_StyleV__Number) {
    *value = Layout_Style_clampLength(Layout_sat((int64_t)w[0].i * 65536 / 96));
    return 1;
  }
  // A percentage still returns 0 and leaves *value as it was, so callers set both results to their
  // defaults beforehand.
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
  // The 256 lets a length just short of a whole number count as that number: 131000 gives 2, where
  // plain division would give 1.
  if (code == Edr_StyleV__Length) n = ((int64_t)w[0].i + 256) / 65536;
  if (n < 1) n = 1;
  if (n > cap) n = cap;
  return (int32_t)n;
}

// Goes from the deepest context outward, since each was made under the one before it, and stops
// when depth contexts are left.
void releaseChain(Table *t, int32_t depth) {
  while (t->chainDepth > depth) Edr_Style_Context_destroy(t->chainStyles[--t->chainDepth]);
}

void Table_free(Table *t) {
  Layout_LengthList_destroy(t->data.columnWidths);
  Layout_LengthList_destroy(t->data.explicitRows);
  Layout_LengthList_destroy(t->data.rows);
  t->data.columnWidths = t->data.explicitRows = t->data.rows = nullptr;
  // The cells lie in cellBlocks, so they are released before the blocks are freed.
  releaseCells(t, t->cellCount);
  Pal_Mem_free(t->cellBlocks);
  Pal_Mem_free(t->occupancy);
  // Walks the capacity and not the count: processColumnStyles sets the count back while it works
  // on a group, and a failure there can leave contexts beyond it.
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
  // The capacity starts at 8 and doubles, so a count of 20 gives 32. When memory runs out, the old
  // array and capacity stay in use.
  if (count <= *capacity) return 0;
  int32_t n = *capacity < 8 ? 8 : *capacity;
  while (n < count) n = n > 0x3FFFFFFF / 2 ? count : n * 2;
  int32_t *a = (int32_t *)Pal_Mem_realloc(*array, (size_t)n * sizeof(int32_t));
  if (a == nullptr) return 1;
  // Zero in the new part is what addCell relies on, as it means that no earlier row covers the
  // column.
  for (int32_t i = *capacity; i < n; i++) a[i] = 0;
  *array = a;
  *capacity = n;
  return 0;
}

void tableInfo(Table *t, Layout_State *s) {
  Edr_Style_Context *style = t->style;
  t->collapse = valueOf(style, Edr_StyleP_BorderCollapse) == Edr_StyleV_Collapse;
  // Set before the lookups, because lengthOrPixels leaves the value alone when the style has no
  // length or number. The same pattern serves the padding, width and height below.
  t->spacingX = t->spacingY = OnePixel;
  lengthOrPixels(style, Edr_StyleP_BorderSpacingX, &t->spacingX, nullptr);
  lengthOrPixels(style, Edr_StyleP_BorderSpacingY, &t->spacingY, nullptr);
  if (t->spacingX < 0) t->spacingX = 0;
  if (t->spacingY < 0) t->spacingY = 0;
  // Collapsed borders leave no gaps, whatever spacing the style gives.
  if (t->collapse) t->spacingX = t->spacingY = 0;
  t->cellPadding = 0;
  lengthOrPixels(style, Edr_StyleP_KeldaCellPadding, &t->cellPadding, nullptr);
  if (t->cellPadding < 0) t->cellPadding = 0;
  Layout_Edges padding;
  Layout_Style_getMargins(style, &t->margins, &t->border, &padding, s->containingWidth);
  int32_t layout = valueOf(style, Edr_StyleP_TableLayout);
  // The fixed and the Word layout apply in mode 0 alone; in another mode the same table is laid
  // out as an automatic one.
  t->fixedLayout = s->mode == 0 && layout == Edr_StyleV_Fixed;
  t->wordLayout = s->mode == 0 && layout == Edr_StyleV_KeldaWordTableLayout;
  t->cellBorders = valueOf(style, Edr_StyleP_KeldaTableCellBorders) == Edr_StyleV_KeldaTableCellBorders;
  t->rtl = valueOf(style, Edr_StyleP_Direction) == Edr_StyleV_Rtl;
  t->width = 0;
  t->widthPercent = 0;
  // A percentage is kept apart in widthPercent and becomes a width in fitWidths, where the
  // available width is known.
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
  // Without a column style the context is left shared and no copy is made.
  if (column >= t->columnStyleCount || t->columnStyles[column] == nullptr) return 0;
  // The merge changes the context, so it works on a copy. This replaces *style, and the caller
  // must go on with the new pointer.
  int err = Edr_Style_Context_copyAndRelease(style);
  if (err != 0) return err;
  return Edr_Style_Context_merge(*style, t->columnStyles[column]);
}

// Takes over the reference to style on every path: it is stored in the cell or destroyed. Cells
// must arrive in row order, left to right, because the free column is found from currentColumn and
// occupancy.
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
    // The block may move as it grows, so pointers to cells taken before this call no longer hold
    // and must be fetched again with cellAt.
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
  // The slot is raw memory just past the last cell, so it is reset as a whole before its fields
  // are filled in.
  Cell *c = cellAt(t, t->cellCount);
  *c = Cell{};
  c->object = object;
  c->style = style;
  c->row = rowIndex;
  c->col = t->currentColumn;
  c->colSpan = spanOf(style, Edr_StyleP_KeldaTableColSpan, MaxColumns);
  // The span is cut at the edge of the grid: 10 columns starting 4 before MaxColumns become 4.
  // Rows are cut the same way below.
  if (c->colSpan > MaxColumns - c->col) c->colSpan = MaxColumns - c->col;
  c->rowSpan = spanOf(style, Edr_StyleP_KeldaTableRowSpan, MaxRows);
  if (c->rowSpan > MaxRows - rowIndex) c->rowSpan = MaxRows - rowIndex;
  lengthOrPixels(style, Edr_StyleP_Width, &c->width, &c->widthPercent);
  if (c->width < 0) c->width = 0;
  lengthOrPixels(style, Edr_StyleP_Height, &c->height, nullptr);
  // A height set on the row replaces the cell's own.
  if (rowHeight > 0) c->height = rowHeight;
  if (c->height < 0) c->height = 0;
  c->valign = verticalAlign(style);
  // A baseline cell takes the alignment of its row, which processRow stored before the cells were
  // gathered.
  if (c->valign == Edr_StyleV_Baseline) c->valign = t->rowValign;
  Layout_Edges margins, padding;
  Layout_Style_getMargins(style, &margins, &c->border, &padding, t->state->containingWidth);
  int32_t p = t->cellPadding;
  // The table's cell padding goes on all four sides first, and then each side the cell's style
  // sets explicitly replaces it.
  c->padding = Layout_Edges{p, p, p, p};
  if (Edr_Style_isExplicitProperty(style, Edr_StyleP_PaddingTop)) c->padding.top = padding.top;
  if (Edr_Style_isExplicitProperty(style, Edr_StyleP_PaddingBottom))
    c->padding.bottom = padding.bottom;
  if (Edr_Style_isExplicitProperty(style, Edr_StyleP_PaddingLeft)) c->padding.left = padding.left;
  if (Edr_Style_isExplicitProperty(style, Edr_StyleP_PaddingRight))
    c->padding.right = padding.right;
  if (t->cellBorders) c->border = Layout_Edges{OnePixel, OnePixel, OnePixel, OnePixel};
  c->hidden = Layout_Style_isHidden(style, 1, 0);
  // The left offset is the sum of what came before it in the row: with a row margin of 100 and
  // widths 300 and 200, the cells start at 100 and 400 and a third one at 600.
  c->wordLeft = t->wordOffset;
  t->wordOffset = Layout_sat((int64_t)t->wordOffset + c->width);
  // Counted before the occupancy grows, so that a cell whose row bookkeeping fails is still among
  // those Table_free releases.
  t->cellCount++;
  int32_t end = c->col + c->colSpan;
  if (growInts(&t->occupancy, &t->occupancyCapacity, end) != 0) return 1;
  if (end > t->occupancyCount) t->occupancyCount = end;
  if (end > t->columns) t->columns = end;
  // A span can reach below the last row met so far, and the table then has those rows too.
  if (rowIndex + c->rowSpan > t->rows) t->rows = rowIndex + c->rowSpan;
  // The count includes the current row, and processRow lowers it at the start of each row. A span
  // of 3 reads 3, then 2 and 1 in the next two rows, where the column is passed over, and 0 in the
  // one after, where it is free.
  for (int32_t i = c->col; i < end; i++)
    if (t->occupancy[i] < c->rowSpan) t->occupancy[i] = c->rowSpan;
  t->currentColumn = end;
  // A long table keeps no cell's context (see HeldStyleCells).
  if (!t->dropStyles && t->cellCount > HeldStyleCells) {
    t->dropStyles = 1;
    // At the switch the cells gathered so far give up their contexts too. From then on cellStyle
    // makes a context again when one is asked for.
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
  // Only groups count, so text or an image ahead of the child does not stop it from being the
  // first.
  Edr_Obj first = Edr_getFirstObjectInGroup(group);
  while (first != nullptr && Edr_getObjectType(first) != Edr_ObjectType_Group) first = Edr_getNextObjectInGroup(first);
  if (first == child)
    Edr_Style_Context_setFlags(ctx, Edr_Style_Context_FirstChildPending);
  else
    Edr_Style_Context_clearFirstChildPending(ctx);
}

// Room for depth groups in the chain and the path buffer. 0 or 1.
int growChain(Table *t, int32_t depth) {
  // The three arrays share one capacity, which is raised after all of them have grown. If a later
  // one fails, the earlier ones are merely larger than recorded.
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
    // The extra reference makes both ways alike for callers: they destroy what they get, whether
    // it was kept or made again.
    Edr_Style_Context_newRef(c->style);
    *out = c->style;
    return 0;
  }
  int32_t depth = 0;
  // Counts the groups strictly between the cell and the table: for a cell in a row in a row group,
  // depth is 2.
  Edr_Obj up = Edr_getParentObject(c->object);
  for (; up != nullptr && up != t->object; up = Edr_getParentObject(up)) depth++;
  if (up == nullptr) depth = 0; // not under the table: made under the table's context
  if (growChain(t, depth) != 0) return 1;
  up = Edr_getParentObject(c->object);
  // The parents are met from the inside out, so the path is filled from its end and path[0] is the
  // group directly under the table.
  for (int32_t j = depth - 1; j >= 0; j--, up = Edr_getParentObject(up)) t->path[j] = up;
  // Contexts shared with the previous cell are reused. The next cell of a row needs none made
  // again for its groups, and the first cell of the next row in the same row group needs the row's
  // alone.
  int32_t same = 0;
  while (same < t->chainDepth && same < depth && t->chainObjects[same] == t->path[same]) same++;
  releaseChain(t, same);
  for (int32_t j = same; j < depth; j++) {
    Edr_Style_Context *parent = j == 0 ? t->style : t->chainStyles[j - 1];
    // The mark is set on the parent right before the child's context is made, because it applies
    // to the next context created there.
    markFirstChild(parent, j == 0 ? t->object : t->path[j - 1], t->path[j]);
    Edr_Style_Context *cs = nullptr;
    int err = Edr_Style_Context_create(t->doc, &cs, parent, t->path[j]);
    if (err != 0) return err;
    t->chainObjects[j] = t->path[j];
    t->chainStyles[j] = cs;
    // Raised one step at a time, so that after a failure the chain counts exactly the contexts
    // that exist.
    t->chainDepth = j + 1;
  }
  Edr_Style_Context *parent = depth == 0 ? t->style : t->chainStyles[depth - 1];
  markFirstChild(parent, depth == 0 ? t->object : t->path[depth - 1], c->object);
  Edr_Style_Context *cs = nullptr;
  int err = Edr_Style_Context_create(t->doc, &cs, parent, c->object);
  // The column's style is merged last, as addCell does it, so that a context made again matches
  // the one that was dropped.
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

// Gathers the cells of one row. A group that is neither a cell, a row nor of a table type is a
// wrapper, and its children are taken as if they stood in the row directly.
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
    // A row within a row opens a grid row of its own through currentRow. It overwrites rowValign,
    // which is put back for the cells that follow in the outer row.
    if (d == Edr_StyleV_TableRow) {
      int32_t valign = t->rowValign;
      err = processRow(t, child, cs, 1, 0, 0);
      t->rowValign = valign;
    } else if (d < Edr_StyleV_InlineTable || d > Edr_StyleV_TableRowGroup ||
             d < Edr_StyleV_Table)
      err = processRowChildren(t, child, cs, rowIndex, rowHeight);
    // Reached for groups other than cells; a cell's context has gone to addCell or was destroyed
    // above.
    Edr_Style_Context_destroy(cs);
    if (err != 0) return err;
  }
  return 0;
}

int processRow(Table *t, Edr_Obj group, Edr_Style_Context *style, int, int32_t, int32_t) {
  // Rows past MaxRows are left out without an error, together with their cells.
  if (t->currentRow >= MaxRows) return 0;
  int32_t rowIndex = t->currentRow++;
  // The column restarts and the spans from above are counted down before any cell is placed, since
  // addCell takes a positive count for a covered column.
  t->currentColumn = 0;
  for (int32_t i = 0; i < t->occupancyCount; i++)
    if (t->occupancy[i] > 0) t->occupancy[i]--;
  // Counts the row even when it turns out to hold no cells.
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
  // This context serves only to read the span; the ones kept are made below, one for each column.
  if (Edr_Style_Context *own = nullptr; Edr_Style_Context_createFromObject(t->doc, &own, column) == 0) {
    int32_t n = 0;
    if (Layout_Style_getNumber(own, Edr_StyleP_KeldaTableColSpan, &n) && n > 1)
      span = n > MaxColumns ? MaxColumns : n;
    Edr_Style_Context_destroy(own);
  } else {
    return 1;
  }
  int32_t start = t->columnStyleCount;
  // Columns past the grid are left out without an error.
  if (start >= MaxColumns) return 0;
  if (span > MaxColumns - start) span = MaxColumns - start;
  int32_t need = start + span;
  if (need > t->columnStyleCapacity) {
    // Room starts at 10 or at the span, whichever is larger, then doubles, and is raised to need
    // where doubling is not enough.
    int32_t n = t->columnStyleCapacity == 0 ? (span > 10 ? span : 10) : t->columnStyleCapacity * 2;
    if (n < need) n = need;
    Edr_Style_Context **a =
        (Edr_Style_Context **)Pal_Mem_realloc(t->columnStyles, (size_t)n * sizeof(*a));
    if (a == nullptr) return 1;
    t->columnStyles = a;
    uint8_t *g = (uint8_t *)Pal_Mem_realloc(t->groupFirst, (size_t)n);
    if (g == nullptr) return 1;
    t->groupFirst = g;
    // Empty slots must be null: the loop below takes anything else for an older context to merge,
    // and columnStyling tests for null as well.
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
    // A context already in the slot comes from the enclosing column group. It is merged into the
    // column's own and then released.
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
  // Set back so that the child columns fill the group's own slots. A group of span 3 at column 2
  // fills 2 to 4; two child columns then take over 2 and 3, column 4 keeps the group's style, and
  // the count ends at 5.
  t->columnStyleCount = start;
  for (Edr_Obj child = Edr_getFirstObjectInGroup(column); child != nullptr;
       child = Edr_getNextObjectInGroup(child)) {
    if (Edr_getObjectType(child) != Edr_ObjectType_Group) continue;
    Edr_Style_Context *cs = nullptr;
    int err = Edr_Style_Context_create(t->doc, &cs, t->style, child);
    if (err != 0) return err;
    int isColumn = valueOf(cs, Edr_StyleP_Display) == Edr_StyleV_TableColumn;
    Edr_Style_Context_destroy(cs);
    // The first child group that is not a column ends the list of columns.
    if (!isColumn) break;
    err = processColumnStyles(t, child, 0);
    if (err != 0) return err;
  }
  if (t->columnStyleCount < need) t->columnStyleCount = need;
  return 0;
}

// Sorts the children by their display value: rows go into the grid, row groups and unknown
// wrappers are entered, and columns fill the column styles. Columns have to come before the rows
// to take effect, since addCell merges their styles as it meets each cell.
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
      // Held back until the loop is done, so that the footer's rows get the last row numbers
      // wherever the group stands in the document.
      footer = child;
      break;
    case Edr_StyleV_TableColumn:
      err = processColumnStyles(t, child, 0);
      break;
    case Edr_StyleV_TableColumnGroup:
      err = processColumnStyles(t, child, 1);
      break;
    // The caption adds no row; it is only noted, and storeTable passes it on.
    case Edr_StyleV_TableCaption:
      t->caption = child;
      break;
    // A table or a cell standing directly here, outside a row, adds nothing to the grid.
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
    // The loop has already destroyed the footer's first context, so another is made for the walk.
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
  // The occupancy matters only while cells are being placed; it is freed even when the walk
  // failed.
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
  // A run without characters is 0 wide and needs no font call.
  if (count <= 0) return 0;
  Font_Decoration deco;
  Layout_TextAttrs_decoration(attrs, &deco);
  int32_t box[4] = {};
  int fit = 0;
  // The whole run is measured with no width limit. Its width is the extent of the box plus one, so
  // a box from 0 to 500 gives 501, and one without extent gives 0.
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
  // Text held as 16-bit characters is measured in place; any other goes through a temporary copy
  // that is freed after success and failure alike.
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
  // White space at the start of a line takes no room. Text of nothing else leaves the sums and
  // *atLineStart as they were, so the next object still counts as starting the line.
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
  // The whole run feeds the maximum in one piece, while the loop below measures its words for the
  // minimum. For the text "to be" on a fresh line, the maximum is that of both words with the
  // space and the minimum that of the wider word.
  err = measureRun(&attrs, chars + start, end - start, &whole);
  if (err != 0) return err;
  WidthsState_continueLine(w, whole);
  // Looks at the text before its end was trimmed, because the next object has to know whether
  // white space came before it.
  int endsWhite = Layout_isSpace(chars[n - 1]);
  // Without a fixed width, nowrap text is a single word, and the minimum grows by as much as the
  // maximum.
  if (ws == Edr_StyleV_Nowrap && !fixedWidth) {
    WidthsState_continueWord(w, whole);
  } else {
    int32_t pos = start;
    while (pos < end) {
      if (collapse) {
        // Collapsed white space is not measured here; it just ends the word before it.
        while (pos < end && Layout_isSpace(chars[pos])) {
          pos++;
          w->word = 0;
        }
        if (pos >= end) break;
      }
      int32_t unit = pos;
      // Preformatted text breaks at line feeds alone, so a unit is a whole line with its spaces.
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
        // An empty line gives a unit of no characters, and stepping over the feed is then what
        // moves the loop on.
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
  // Blocks within blocks call this function again, so each level tests the stack before going
  // deeper.
  if (stackExhausted(s)) return Layout_Status_StackExhausted;
  Pal_Thread_allowYield(s->ctx);
  // Changed below for the children and put back at the end. The early return comes before the
  // change, so it has nothing to restore.
  int32_t savedContaining = s->containingWidth;
  int32_t width = 0;
  if (Layout_Style_getLength(style, Edr_StyleP_Width, &width) && width > 0) {
    // A box that does not let its content show outside has its set width as both minimum and
    // maximum, and its content is not walked.
    if (valueOf(style, Edr_StyleP_Overflow) != Edr_StyleV_Visible &&
        valueOf(style, Edr_StyleP_Overflow) != 0) {
      w->minimum = max32(w->minimum, width);
      w->maximum = max32(w->maximum, width);
      return 0;
    }
    // A cell's own width is left out, since calculateWidths brings it in through the cell's width
    // field.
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
    // Set again for each child, because a nested group leaves its own white-space mode behind in
    // w.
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
      // Breaks are allowed on both sides, so an image is a word of its own unless nowrap forbids
      // it.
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
    // An absolutely positioned block or table matches neither of its branches below, so its
    // content adds nothing to the widths.
    int absolute = Layout_Style_getPosition(cs) == Edr_StyleV_Absolute;
    int32_t cws = valueOf(cs, Edr_StyleP_WhiteSpace);
    w->whiteSpace = cws == 0 ? Edr_StyleV_Normal : cws;
    if (valueOf(cs, Edr_StyleP_KeldaBreak) == Edr_StyleV_BreakLine) {
      WidthsState_forceBreak(w);
      *atLineStart = 1;
    } else if ((d == Edr_StyleV_Block || d == Edr_StyleV_Compact || d == Edr_StyleV_ListItem ||
                d == Edr_StyleV_RunIn || d == Edr_StyleV_KeldaNewContextBlock) &&
               !absolute) {
      // A float that does not clear stays on the running line. Two floats of plain text, 100 and
      // 150 wide, make a maximum of 250 and a minimum of 150.
      if (!floats || clears)
        WidthsState_forceBreak(w);
      else
        WidthsState_allowBreak(w);
      *atLineStart = 1;
      Layout_Edges m, b, p;
      Layout_Style_getMargins(cs, &m, &b, &p, s->containingWidth);
      // The block's horizontal edges go into the margin, so they widen each word and line measured
      // inside it.
      int32_t delta = Layout_sat((int64_t)m.left + m.right + b.left + b.right + p.left + p.right);
      WidthsState_alterMargin(w, delta);
      // The block begins a line of its own, and its flag is kept apart from the caller's, which is
      // set again afterwards.
      int one = 1;
      err = widthsForBlock(w, child, cs, fixedWidth, &one);
      WidthsState_alterMargin(w, Layout_sat(-(int64_t)delta));
      if (!floats)
        WidthsState_forceBreak(w);
      else
        WidthsState_allowBreak(w);
      *atLineStart = 1;
    } else if (d == Edr_StyleV_Inline) {
      // Inline content shares the word, the line and the line-start flag with its surroundings, so
      // a word can run on across the element's edges.
      err = widthsForBlock(w, child, cs, fixedWidth, atLineStart);
    } else if (d == Edr_StyleV_Table && !absolute) {
      int32_t tmin = 0, tmax = 0, twidth = 0;
      err = tableMinMax(s, child, cs, &tmin, &tmax, &twidth);
      if (err == 0) {
        if (!floats) WidthsState_forceBreak(w); else WidthsState_allowBreak(w);
        // The table counts as one unbreakable piece, at least as wide as its set width. A table
        // that does not float also stands on a line of its own.
        WidthsState_continueWord(w, max32(tmin, twidth));
        WidthsState_continueLine(w, max32(tmax, twidth));
        if (!floats) WidthsState_forceBreak(w); else WidthsState_allowBreak(w);
        *atLineStart = 1;
      }
    }
    Edr_Style_Context_destroy(cs);
  }
  // With nowrap and a set width, the text was measured word by word, so the set width is brought
  // in here as the lower bound. This includes cells, which were passed over above.
  if (err == 0 && valueOf(style, Edr_StyleP_WhiteSpace) == Edr_StyleV_Nowrap && fixedWidth &&
      Layout_Style_getLength(style, Edr_StyleP_Width, &width))
    w->minimum = max32(w->minimum, width);
  s->containingWidth = savedContaining;
  return err;
}

/* ---- column widths --------------------------------------------------------------------- */

int allocColumns(Table *t) {
  // At least one entry is made, so the arrays are never of size zero. They start at 0, which
  // calculateWidths reads as not set, and after a failure those already made stay on the table.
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
  // The Word layout takes the cell's width as it stands. Otherwise a column holds the cell's edges
  // and one gap: padding 5 and 5, borders 1 and 1 and a spacing of 2 add 14.
  if (t->wordLayout) return 0;
  return Layout_sat((int64_t)c->padding.left + c->padding.right + c->border.left + c->border.right +
             t->spacingX);
}

// Spreads a constraint of a cell spanning columns s..e over list L.
void spreadConstraint(Table *t, int32_t *L, int32_t width, int32_t percent, int32_t s, int32_t e,
                      int isMinimum, int spreadPercent) {
  // Works on the table's arrays as spread does on length lists. A column's current width is the
  // larger of its fixed width and its value in L.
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
      // With values 50 and 50, maximums 100 and 200, no fixed widths and a constraint of 160, the
      // excess of 60 is split 20 to 40, giving 70 and 90.
      for (int32_t k = s; k <= e; k++) {
        if (current < 1 || preferredSum < 1)
          L[k] = Layout_sat(excess / span + 1);
        else
          L[k] = Layout_sat(max32(t->colFixed[k], L[k]) +
                     excess * max32(t->colFixed[k], t->colMax[k]) / preferredSum);
      }
    } else {
      // Here some columns have no width at all; they share the excess evenly and the others stay
      // as they are.
      for (int32_t k = s; k <= e; k++)
        if (t->colPercent[k] == 0 && max32(t->colFixed[k], L[k]) == 0)
          L[k] = Layout_sat((int64_t)L[k] + excess / empty);
    }
    // Keeps each maximum at or above its minimum before the cell's maximum is spread over the same
    // columns.
    if (isMinimum)
      for (int32_t k = s; k <= e; k++) t->colMax[k] = max32(t->colMax[k], t->colMin[k]);
    // Counts L's own values alone; what they lack of the constraint, division remainders included,
    // is added to the first column.
    int64_t given = 0;
    for (int32_t k = s; k <= e; k++) given += L[k];
    if (width - given > 0) L[s] = Layout_sat(L[s] + (width - given));
  }
  int32_t y = percent - percentSum;
  // A cell is spread up to three times but carries one percentage, so calculateWidths asks for
  // this part in the first of the calls only.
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
    // The fixed layout takes its columns from the first row alone.
    if (t->fixedLayout && c->row != 0) continue;
    if (t->wordLayout) {
      // In the Word layout the set widths stand for the content, which is not measured.
      c->minimum = c->maximum = c->width;
    } else {
      Edr_Style_Context *style = nullptr;
      err = cellStyle(t, c, &style);
      if (err == 0) err = Layout_ObjData_getMinMaxWidths(s, c->object, style, &c->minimum, &c->maximum);
      Edr_Style_Context_destroy(style);
    }
    // At least 1, so that a column with a cell of its own does not count as empty when the
    // minimums of spanning cells are spread.
    if (c->minimum < 1) c->minimum = 1;
    if (c->maximum < 1) c->maximum = 1;
    if (c->colSpan > maxSpan) maxSpan = c->colSpan;
    // Spanning cells wait until the single columns are known, since their constraints build on
    // those widths.
    if (c->colSpan > 1) continue;
    int32_t extra = cellExtra(t, c);
    int32_t k = c->col;
    if (c->width > 0) {
      // The value -1 marks a column that has turned automatic; a width in a later row does not
      // make it fixed again.
      if (t->colFixed[k] != -1) t->colFixed[k] = max32(t->colFixed[k], Layout_sat((int64_t)c->width + extra));
      t->colPercent[k] = c->widthPercent;
    } else if (c->widthPercent > 0) {
      t->colPercent[k] = c->widthPercent;
    } else if (t->colFixed[k] > 0 && t->colFixed[k] < Layout_sat((int64_t)c->maximum + extra)) {
      // A cell without a width needs more than the column's fixed width: at 100, a cell that wants
      // 150 makes the column automatic, while one that wants 80 leaves it fixed.
      t->colFixed[k] = -1;
    }
    t->colMin[k] = max32(t->colMin[k], Layout_sat((int64_t)c->minimum + extra));
    t->colMax[k] = max32(t->colMax[k], Layout_sat((int64_t)c->maximum + extra));
  }
  if (err != 0) return err;
  // The mark has done its work once all cells are read; from here on 0 means automatic.
  for (int32_t k = 0; k < t->columns; k++)
    if (t->colFixed[k] < 0) t->colFixed[k] = 0;
  // Spanning cells, narrowest spans first.
  for (int32_t span = 2; span <= maxSpan; span++) {
    for (int32_t i = t->firstLive; i < t->cellCount; i++) {
      Cell *c = cellAt(t, i);
      if (c->colSpan != span || (t->fixedLayout && c->row != 0)) continue;
      int32_t extra = cellExtra(t, c);
      int32_t e = c->col + span - 1;
      // The minimum goes first because it can raise the maximums that the second call starts from.
      spreadConstraint(t, t->colMin, Layout_sat((int64_t)c->minimum + extra), c->widthPercent, c->col, e, 1, 1);
      spreadConstraint(t, t->colMax, Layout_sat((int64_t)c->maximum + extra), c->widthPercent, c->col, e, 0, 0);
      if (c->width > 0)
        spreadConstraint(t, t->colFixed, Layout_sat((int64_t)c->width + extra), c->widthPercent, c->col, e, 0, 0);
    }
  }
  // Puts the widths in order, so that neither a maximum nor a fixed width lies below the column's
  // minimum. The fixed layout keeps its widths as given.
  if (!t->fixedLayout) {
    for (int32_t k = 0; k < t->columns; k++) {
      t->colMax[k] = max32(t->colMax[k], t->colMin[k]);
      if (t->colFixed[k] > 0 && t->colFixed[k] < t->colMin[k]) t->colFixed[k] = t->colMin[k];
    }
  }
  // Each column already holds one gap, and this adds the one more that a row needs: three columns
  // have four gaps.
  int64_t E = (int64_t)t->border.left + t->border.right + t->spacingX;
  int64_t minimum = E, preferred = E;
  for (int32_t k = 0; k < t->columns; k++) {
    minimum += t->colMin[k];
    preferred += t->colFixed[k] > 0 ? max32(t->colFixed[k], t->colMin[k])
                                    : max32(t->colMax[k], t->colMin[k]);
  }
  t->minimum = Layout_sat(minimum);
  // A set width takes the place of the content's preferred width but does not go below the
  // minimum.
  if (t->width > 0)
    t->maximum = t->width >= t->minimum ? t->width : t->minimum;
  else
    t->maximum = Layout_sat(preferred);
  return 0;
}

// Hands out h over the columns of one kind toward (or beyond) a target.
void handOut(int64_t *h, int32_t *widths, const int32_t *room, int32_t count) {
  // Both the amount and the total shrink along the way, so the last column with room takes what
  // rounding left. Sharing 10 over three equal rooms gives 3, 3 and 4.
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
  // What the caps hold back stays in *h for the next kind of column: 10 over rooms of 4 and 2
  // hands out 4 and 2 and leaves 4.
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
  // The space to fill is never less than the table's minimum, so a narrow area makes the table
  // stick out instead of squeezing its columns.
  int64_t G = max32(areaWidth, t->minimum);
  int64_t R = (int64_t)t->border.left + t->border.right + t->spacingX;
  int64_t fixedWidth = t->width;
  // A percentage takes the place of a set length and is resolved against that space.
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
    // Percentages are cut off at 100 from left to right, so 60 and 50 become 60 and 40 and later
    // columns get 0.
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
    // T is the target for the columns alone, so the borders and the extra gap come off.
    T = O - R;
  } else if (total >= 100) {
    // Percentages that add up to 100 leave no share for other columns to set the scale by, so the
    // table takes all the space.
    T = G - R;
  } else {
    // Chosen so that the columns without a percentage fill what the others leave: 300 beside 25
    // percent gives 400, of which 300 is 75 percent.
    T = preferredSum + preferredSum * total / (100 - total);
    // A percentage column must also fit its minimum: 50 at 10 percent calls for a target of 500.
    for (int32_t k = 0; k < n; k++)
      if (pct[k] > 0 && (int64_t)t->colMin[k] * 100 / pct[k] > T)
        T = (int64_t)t->colMin[k] * 100 / pct[k];
    if (T > G - R) T = G - R;
  }
  // Columns start at their minimums, and h is what is left to hand out. At 0 or below they stay
  // there.
  int64_t h = T - minSum;
  if (h > 0) {
    // a: percentage columns toward their share of T.
    for (int32_t k = 0; k < n; k++) {
      // With a target of 400, a column of 25 percent that is now 40 wide has room for 60 more.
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
    // This step has no cap, so with any automatic column that has a maximum it uses up all of h.
    // The two steps after it matter when there is none.
    handOut(&h, t->colWidth, room, n);
    for (int32_t k = 0; k < n; k++) room[k] = pct[k] == 0 && t->colFixed[k] > 0 ? t->colFixed[k] : 0;
    handOut(&h, t->colWidth, room, n);
    for (int32_t k = 0; k < n; k++) room[k] = pct[k];
    handOut(&h, t->colWidth, room, n);
  }
  // Summed anew from the columns, because the minimums may have kept the result above the target.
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
  // The basic fields are filled in by now, so the table can be freed after this and any later
  // failure, with what was built until then still on it.
  if (stackExhausted(s)) return Layout_Status_StackExhausted;
  int err = Pal_Thread_testShutdown(s->ctx);
  if (err != 0) return err;
  // Has to come before buildGrid, since addCell reads the table's padding and border settings, and
  // before tableLayoutOf, which reads the layout flags.
  tableInfo(t, s);
  t->data.table = table;
  t->data.tableLayout = tableLayoutOf(t);
  t->data.current = t->data.cellParent = t->data.first = s;
  err = buildGrid(t);
  if (err == 0) err = Pal_Thread_testShutdown(s->ctx);
  // A table without rows or columns gets no width arrays, and its minimum and maximum stay 0.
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
  // Several settings share this word: the table's display value, with the layout and cell border
  // values shifted above it and a flag for collapsed borders.
  d->kind = (uint32_t)Edr_StyleV_Table | (uint32_t)tableLayoutOf(t) << Layout_ObjData_TableLayoutShift |
            (t->cellBorders ? (uint32_t)Edr_StyleV_KeldaTableCellBorders << Layout_ObjData_CellBordersShift
                            : 0) |
            (t->collapse ? (uint32_t)Layout_ObjData_BorderCollapse : 0);
  for (int32_t i = t->firstLive; i < t->cellCount; i++) {
    const Cell *c = cellAt(t, i);
    // A failure partway leaves the records made so far on their objects.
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
  // Without widths the grid is stored alone, and length lists from an earlier pass stay in place.
  if (!widths) return 0;
  d->minimumWidth = t->minimum;
  d->maximumWidth = t->maximum;
  Layout_LengthList *lists[3] = {Layout_LengthList_create(), Layout_LengthList_create(),
                                 Layout_LengthList_create()};
  int err = 0;
  for (Layout_LengthList *l : lists)
    if (l == nullptr || (t->columns > 0 && Layout_LengthList_ensureSafeIndex(l, t->columns - 1) != 0))
      err = 1;
  // All three lists are made ready before the old ones are touched, so a failure leaves the
  // table's stored lists whole.
  if (err != 0) {
    for (Layout_LengthList *l : lists) Layout_LengthList_destroy(l);
    return err;
  }
  // With no width arrays the loop does not run, and the entries keep their zeros.
  for (int32_t k = 0; k < t->columns && t->colMin != nullptr; k++) {
    lists[0]->entries[k].value = t->colFixed[k];
    lists[0]->entries[k].percent = t->colPercent[k];
    lists[1]->entries[k].value = t->colMin[k];
    lists[2]->entries[k].value = t->colMax[k];
  }
  // ensureSafeIndex makes room without raising the count, and valueAt would read every column as 0
  // if it were left at 0.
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
  // The results come back through the table's layout data, which is read afterwards; on an error
  // all three outputs stay 0.
  int err = Edr_Layout_Table_preprocessTable(s, table, style);
  const Layout_ObjData *d = (const Layout_ObjData *)Edr_getObjectLayoutData(s->doc, table);
  if (err == 0 && d != nullptr) {
    *minimum = d->minimumWidth;
    *maximum = d->maximumWidth;
    *width = d->width;
  }
  return err;
}

// Can be run on any object, since one without layout data is passed over.
int dropData(Edr *doc, Edr_Obj obj, int *, int *, void *) {
  Layout_ObjData_ensureMissing(doc, obj);
  return 0;
}

} // namespace layout_table
