// The table-style engine: a table's style resolved among the workbook's
// and the built-in styles, registered with the sheet, its borders laid
// onto the line model and its fonts merged into the covered cells.
#include <string.h>

#include "libraries/excel/compact_table.h"
#include "libraries/excel/table_styles.h"
#include "libraries/excel/workbook.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/spreadsheetml/ssml_internal.h"
#include "libraries/spreadsheetml/ssml_table.h"
#include "libraries/strings/text/ustring.h"

void Ssml_FontOverlay_destroy(Ssml_FontOverlay *overlay) {
  if (overlay == nullptr) return;
  for (int32_t i = 0; i < overlay->capacity; i++)
    if (overlay->entries[i].row >= 0) Pal_Mem_free(overlay->entries[i].font);
  Pal_Mem_free(overlay->entries);
  memset(overlay, 0, sizeof *overlay);
}

namespace {

const Ssml_TableStyle *workbookStyle(const Ssml_Context *c, const uint16_t *name) {
  if (name == nullptr) return nullptr;
  for (int32_t i = 0; i < c->tableStyleCount; i++)
    if (c->tableStyles[i].name != nullptr && ustrcmp(c->tableStyles[i].name, name) == 0)
      return c->tableStyles[i].count > 0 ? &c->tableStyles[i] : nullptr;
  return nullptr;
}

// Registers the area and its workbook style with the sheet, whose fill
// walk then shows the style's fills.
int registerTable(Ssml_Context *c, Ssml_CurrentTable *t, const Ssml_TableStyle *style) {
  CompactTable *table = c->ws.table;
  int pivot = t->pivot != nullptr;
  CompactTable_CellAddress first = {t->firstRow, t->firstColumn}, last = {t->lastRow, t->lastColumn};
  CompactTable_Tbl_Pivot *layout = nullptr;
  int err = CompactTable_Tbl_addInfo(table, style->name, (int)t->flags, &first, &last, &layout);
  CompactTable_TblStyle *registered = nullptr;
  if (err == 0) err = CompactTable_Tbl_addStyle(table, CompactTable_TblStyle_Custom, style->name, &registered);
  for (int32_t i = 0; i < style->count && err == 0; i++) {
    const Ssml_TableStyleElement &e = style->elements[i];
    // A DXF id that names no format of the workbook means none.
    if (e.type >= 30 || CompactTable_nthDxf(c->workbook, 1, e.dxfId) == nullptr) continue;
    err = CompactTable_Tbl_addStyleElement(registered, e.type, e.dxfId, pivot);
  }
  return err;
}

} // namespace

void Ssml_Table_endTable(Ssml_Context *c) {
  if (c == nullptr || c->tableState == nullptr) return;
  Ssml_CurrentTable *t = c->tableState->current;
  int err = 0;
  if (t != nullptr && t->hasRange && c->ws.table != nullptr) {
    const Ssml_TableStyle *style = workbookStyle(c, t->styleName);
    if (style == nullptr && t->pivot == nullptr) style = workbookStyle(c, c->defaultTableStyle);
    if (style == nullptr && t->pivot != nullptr) style = workbookStyle(c, c->defaultPivotStyle);
    if (style != nullptr) err = registerTable(c, t, style);
    // A pivot's page fields, and its range unless tabular, show no inner lines.
    if (err == 0 && t->pivot != nullptr) {
      CompactTable_BorderLists *lines = c->ws.table->borders;
      if (t->pivot->hasPageRange)
        err = Ssml_Worksheet_setInnerBordersNone(lines, t->pivot->pageRange[0], t->pivot->pageRange[2],
                                                 t->pivot->pageRange[1], t->pivot->pageRange[3]);
      if (err == 0 && t->pivot->form != 2)
        err = Ssml_Worksheet_setInnerBordersNone(lines, t->firstRow, t->lastRow, t->firstColumn, t->lastColumn);
    }
  }
  Ssml_Table_destroyCurrent(c);
  Ssml_fail(c, err);
}
