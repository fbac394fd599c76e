// Layout's and the document view's hooks into the sheet, chart and drawing
// code above them.
//
// Layout lays sheets, charts and drawings out through their own code, which
// sits with the readers above the document core; the document view reads a
// laid-out sheet's rulers and cells for its rulers, search and selection.
// The start list fills this table in the engine context
// (Layout_Slot::layoutHooks) when it starts the document model and clears
// it when it stops. A null table means those parts are absent: no object is
// of a sheet kind, sheet, chart and drawing objects lay out as nothing, and
// no sheet has a title or column names.
//
// The records below are layout's: the rulers a sheet's grid object keeps
// for the view, and the text cursor over a laid-out sheet.
#pragma once

#include <stdint.h>

#include "libraries/layout/layout_slot.h"
#include "libraries/layout/static_object.h"
#include "libraries/platform/kelda_context.h"

struct Edr;
struct Edr_Object;
struct Layout_State;
struct Layout_Item;
typedef struct CompactTable CompactTable;

// What the rulers of a document view read of a laid-out sheet block: the
// table's offsets, its column right edges and row bottoms (cumulative from
// the sheet's top left, in document units) and the half widths of the
// column and row lines. One allocation: the arrays follow the record.
typedef struct Layout_CompactTable_Rulers {
  int32_t x1, x2;  // the table's two horizontal offsets
  int32_t y;       // its vertical offset
  int32_t headerX; // the header layout's horizontal offset
  int32_t columns, rows;
  int32_t *columnEnds;
  int32_t *rowEnds;
  int32_t columnHalfWidth, rowHalfWidth;
  int32_t firstRow; // the sheet row of rowEnds[0] (a page of a tall sheet starts lower)
  // A block of the sheet's that the arrays may lie in, held with the
  // rulers of its other pages (the sheet code's; null when they follow the
  // record).
  void *shared;
} Layout_CompactTable_Rulers;

// Text cursors over laid-out sheets, for search and selection: the cell
// records and their runs in the order of the cell array. A number cell not
// yet shown has its display text made into the cursor's own buffer as the
// cursor passes it (the cell is left as it is); the buffer holds the last
// such text only.
typedef struct Layout_CompactTable_Extract {
  CompactTable *table;
  int32_t cell;
  int32_t run;
  uint16_t *made; // owned: the text made for the last number cell given, or null
  const struct Layout_Hooks *hooks; // the table whose startExtract made the cursor
} Layout_CompactTable_Extract;

// The bytes a column's name may need, NUL included.
enum { Layout_Hooks_MaxColumnRef = 8 };

struct Layout_Hooks {
  // The kinds of a sheet's grid and of its cells' text
  // (LayoutObject_CompactTable, LayoutObject_SheetCells).
  const LayoutObject_Ops *compactTable;
  const LayoutObject_Ops *sheetCells;

  // Laying out (Layout_processCompactTable, Layout_Chart_process,
  // Layout_Drawing_process); isChart: Edr_Chart_getObjectType gives a chart.
  int (*processCompactTable)(struct Layout_State *state, struct Layout_Item *item);
  int (*isChart)(struct Edr *doc, struct Edr_Object *object, int32_t **cache);
  int (*processChart)(struct Layout_State *state, const struct Layout_Item *item);
  int (*processDrawing)(struct Layout_State *state, const struct Layout_Item *item);

  // Pages of tall sheets (Layout_SheetCells_*).
  int32_t (*sheetNextPageRow)(Edr_Layout_StaticObject *object);
  int32_t (*sheetPageAt)(Edr_Layout_StaticObject *object, int64_t down, int64_t *top);
  int32_t (*sheetPageAfter)(Edr_Layout_StaticObject *object, int32_t firstRow, int *holds);
  int (*sheetLayOutPage)(Kelda_Context *ctx, Edr_Layout_StaticObject *object, int32_t firstRow,
                         Edr_Layout_StaticObject **table, Edr_Layout_StaticObject **text, int32_t *nextRow);
  int (*sheetPageRows)(Edr_Layout_StaticObject *object, int32_t *first, int32_t *last);
  int (*sheetCellBox)(Edr_Layout_StaticObject *object, int32_t row, int32_t column, BoundingBox *box);
  int (*sheetUsedBox)(Edr_Layout_StaticObject *object, BoundingBox *box);

  // Text cursors (Layout_CompactTable_*Extract*, gotoText,
  // firstCellOfRow); cellAddress gives the row and column of the cursor's
  // sheet's cell record cell: 1, or 0 when there is none.
  Layout_CompactTable_Extract *(*startExtract)(Edr_Layout_StaticObject *table);
  void (*gotoText)(Layout_CompactTable_Extract *cursor, int32_t cell, int32_t run);
  int32_t (*firstCellOfRow)(const Layout_CompactTable_Extract *cursor, int32_t row);
  int (*extractText)(Layout_CompactTable_Extract *cursor, const uint16_t **text, int32_t *length, int32_t *cell,
                     int32_t *run, const uint16_t *position);
  void (*finishExtract)(Layout_CompactTable_Extract *cursor);
  int (*cellAddress)(const Layout_CompactTable_Extract *cursor, int32_t cell, int32_t *row, int32_t *column);

  // The name of the workbook's sheet index, or null (no workbook or sheet).
  const uint16_t *(*sheetName)(struct Edr *doc, int index);
  // SSheet_Utils_getColumnRefString: a column's name into out
  // (Layout_Hooks_MaxColumnRef bytes); its length.
  int (*columnName)(int column, int absolute, char *out);
};

// The table of ctx, or null.
static inline const struct Layout_Hooks *Layout_hooksOf(const Kelda_Context *ctx) {
  return ctx != nullptr ? Layout_slot(ctx)->layoutHooks : nullptr;
}
// The table of doc's engine, or null (also for a null document).
const struct Layout_Hooks *Layout_hooksOfDocument(struct Edr *doc);
// The kinds of a sheet's grid and cells' text; null without the sheets.
static inline const LayoutObject_Ops *Layout_compactTableKind(const Kelda_Context *ctx) {
  const struct Layout_Hooks *h = Layout_hooksOf(ctx);
  return h != nullptr ? h->compactTable : nullptr;
}
static inline const LayoutObject_Ops *Layout_sheetCellsKind(const Kelda_Context *ctx) {
  const struct Layout_Hooks *h = Layout_hooksOf(ctx);
  return h != nullptr ? h->sheetCells : nullptr;
}
