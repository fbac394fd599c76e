// Pivot-table parts: the pivot's area and layout.
#include <stdlib.h>
#include <string.h>

#include "libraries/excel/compact_table.h"

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/spreadsheetml/ssml_internal.h"
#include "libraries/spreadsheetml/ssml_table.h"
#include "libraries/spreadsheetml/ssml_tags.h"

namespace {

void freeRanges(Ssml_PivotRanges *r) {
  if (r == nullptr) return;
  Ssml_IndexList *lists[] = {&r->blankRows, &r->grandTotalColumns, &r->grandTotalRows, &r->removedColumnHeadings,
                             &r->firstColumnSubtotals};
  for (Ssml_IndexList *l : lists) Pal_Mem_free(l->values);
  for (int k = 0; k < 3; k++) {
    Pal_Mem_free(r->rowHeadings[k].values);
    Pal_Mem_free(r->columnHeadings[k].values);
    Pal_Mem_free(r->rowSubtotals[k].values);
    Pal_Mem_free(r->columnSubtotals[k].values);
    Pal_Mem_free(r->tabularRowHeadings[k].values);
  }
  Pal_Mem_free(r);
}

} // namespace

int initialisePivotRanges(Ssml_PivotInfo *pivot) {
  if (pivot == nullptr) return Error_MissingArgument;
  if (pivot->ranges != nullptr) return 0;
  pivot->ranges = (Ssml_PivotRanges *)Pal_Mem_calloc(1, sizeof(Ssml_PivotRanges));
  return pivot->ranges == nullptr ? Error_OutOfMemory : 0;
}

int addCellIndex(Ssml_IndexList *list, int32_t value) {
  if (list == nullptr) return Error_MissingArgument;
  if (list->count == list->capacity) {
    int64_t capacity = list->capacity == 0 ? 8 : (int64_t)list->capacity * 2;
    if (capacity > 0x3FFFFFFF) return Error_OutOfMemory;
    auto *grown = (int32_t *)Pal_Mem_realloc(list->values, (size_t)capacity * sizeof(int32_t));
    if (grown == nullptr) return Error_OutOfMemory;
    list->values = grown;
    list->capacity = (int32_t)capacity;
  }
  list->values[list->count++] = value;
  return 0;
}

void Ssml_PivotInfo_destroy(Ssml_PivotInfo *pivot) {
  if (pivot == nullptr) return;
  Ssml_FontOverlay_destroy(&pivot->pageOverlay);
  freeRanges(pivot->ranges);
  Pal_Mem_free(pivot);
}

namespace {

int32_t readInt(const char *text) {
  if (text == nullptr) return 0;
  long long v = strtoll(text, nullptr, 10);
  return v > 0x7FFFFFFF ? 0x7FFFFFFF : v < 0 ? 0 : (int32_t)v;
}

void startDefinition(Ssml_Context *c, const char **attributes) {
  Ssml_CurrentTable *t = Ssml_Table_createCurrent(c, 1);
  if (t == nullptr) return;
  t->pivot = (Ssml_PivotInfo *)Pal_Mem_calloc(1, sizeof(Ssml_PivotInfo));
  if (t->pivot == nullptr) {
    Ssml_Table_destroyCurrent(c);
    return Ssml_fail(c, Error_OutOfMemory);
  }
  const char *compact = nullptr, *outline = nullptr;
  int err = 0;
  for (int i = 0; attributes[i] != nullptr && attributes[i][0] != 0 && err == 0; i += 2) {
    const char *name = attributes[i], *value = attributes[i + 1];
    if (strcmp(name, "name") == 0) {
      Pal_Mem_free(t->name);
      t->name = nullptr;
      err = Ssml_Utils_toUnicode(value, strlen(value), &t->name);
    } else if (strcmp(name, "rowGrandTotals") == 0) {
      if (Ssml_Utils_readBool(value, 1) == 0) t->flags &= ~Ssml_Tbl_TotalsRow;
    } else if (strcmp(name, "colGrandTotals") == 0) {
      if (Ssml_Utils_readBool(value, 1) == 0) t->flags &= ~Ssml_Tbl_LastColumn;
    } else if (strcmp(name, "compact") == 0) {
      compact = value;
    } else if (strcmp(name, "outline") == 0) {
      outline = value;
    }
  }
  if (compact != nullptr && Ssml_Utils_readBool(compact, 1) == 0)
    t->pivot->form = outline != nullptr && Ssml_Utils_readBool(outline, 0) == 1 ? 1 : 2;
  if (err != 0) {
    Ssml_Table_destroyCurrent(c);
    Ssml_fail(c, err);
  }
}

void location(Ssml_Context *c, const char **attributes) {
  Ssml_CurrentTable *t = c->tableState != nullptr ? c->tableState->current : nullptr;
  if (t == nullptr || t->pivot == nullptr || t->pivot->located) return;
  Ssml_PivotInfo *p = t->pivot;
  p->located = 1;
  int err = 0;
  for (int i = 0; attributes[i] != nullptr && attributes[i][0] != 0 && err == 0; i += 2) {
    const char *name = attributes[i], *value = attributes[i + 1];
    if (strcmp(name, "ref") == 0) err = Ssml_Table_setRange(c, t, value);
    else if (strcmp(name, "firstDataCol") == 0) p->firstDataColumn = readInt(value);
    else if (strcmp(name, "firstDataRow") == 0) p->firstDataRow = readInt(value);
    else if (strcmp(name, "firstHeaderRow") == 0) {
      int32_t v = readInt(value);
      p->firstHeaderRow = v >= 1 ? v - 1 : 0;
    } else if (strcmp(name, "rowPageCount") == 0) p->rowPageCount = readInt(value);
    else if (strcmp(name, "colPageCount") == 0) p->columnPageCount = readInt(value);
  }
  if (err != 0) return Ssml_fail(c, err);
  if (!t->hasRange) return;
  // Counts and offsets stay inside the pivot's range.
  if (p->firstDataColumn > t->columnCountOfRange - 1) p->firstDataColumn = t->columnCountOfRange - 1;
  if (p->firstDataRow > t->rowCount - 1) p->firstDataRow = t->rowCount - 1;
  if (p->firstHeaderRow > t->rowCount - 1) p->firstHeaderRow = t->rowCount - 1;
  Ssml_Table_queueObject(c, t, Ssml_Obj_Pivot);
  // The page fields above the pivot; an area above row 0 is dropped.
  if (p->rowPageCount >= 1 && p->columnPageCount >= 1) {
    int64_t first = (int64_t)t->firstRow - p->rowPageCount - 1, last = (int64_t)t->firstRow - 2;
    int64_t lastColumn = (int64_t)t->firstColumn + p->columnPageCount;
    if (first >= 0 && last >= first) {
      CompactTable *table = c->ws.table;
      int32_t columns = table != nullptr ? table->sizes->columnCount : 0x4000;
      p->hasPageRange = 1;
      p->pageRange[0] = (int32_t)first;
      p->pageRange[1] = t->firstColumn;
      p->pageRange[2] = (int32_t)last;
      p->pageRange[3] = (int32_t)(lastColumn < columns ? lastColumn : columns - 1);
    }
  }
}

void styleInfo(Ssml_Context *c, const char **attributes) {
  Ssml_CurrentTable *t = c->tableState != nullptr ? c->tableState->current : nullptr;
  if (t == nullptr) return;
  static const struct {
    const char *name;
    uint32_t flag;
  } Flags[] = {{"showColStripes", Ssml_Tbl_ColumnStripes}, {"showColHeaders", Ssml_Tbl_ColumnHeaders},
               {"showLastColumn", Ssml_Tbl_LastColumn},   {"showRowStripes", Ssml_Tbl_RowStripes},
               {"showRowHeaders", Ssml_Tbl_RowHeaders}};
  for (int i = 0; attributes[i] != nullptr && attributes[i][0] != 0; i += 2) {
    const char *name = attributes[i], *value = attributes[i + 1];
    if (strcmp(name, "name") == 0) {
      Pal_Mem_free(t->styleName);
      t->styleName = nullptr;
      int err = Ssml_Utils_toUnicode(value, strlen(value), &t->styleName);
      if (err != 0) return Ssml_fail(c, err);
      continue;
    }
    if (Ssml_Utils_readBool(value, 0) != 1) continue;
    for (const auto &f : Flags)
      if (strcmp(name, f.name) == 0) t->flags |= f.flag;
  }
}

void fieldCount(Ssml_Context *c, const char **attributes, int32_t Ssml_PivotInfo::*field) {
  Ssml_CurrentTable *t = c->tableState != nullptr ? c->tableState->current : nullptr;
  if (t == nullptr || t->pivot == nullptr) return;
  t->pivot->*field = readInt(Ssml_Utils_attribute(attributes, "count"));
}

} // namespace

void Ssml_PivotTable_startElementHandler(void *ctx, const char *name, const char **attributes) {
  Ssml_Context *c = (Ssml_Context *)ctx;
  if (c == nullptr || c->stop) return;
  switch (Ssml_Utils_getStartTagId(c, name, attributes)) {
  case S_pivotTableDefinition: startDefinition(c, attributes); break;
  case S_location: location(c, attributes); break;
  case S_rowFields: fieldCount(c, attributes, &Ssml_PivotInfo::rowFieldCount); break;
  case S_colFields: fieldCount(c, attributes, &Ssml_PivotInfo::columnFieldCount); break;
  case S_dataFields: fieldCount(c, attributes, &Ssml_PivotInfo::dataFieldCount); break;
  case S_pivotTableStyleInfo: styleInfo(c, attributes); break;
  default: break;
  }
}

void Ssml_PivotTable_endElementHandler(void *ctx, const char *name) {
  Ssml_Context *c = (Ssml_Context *)ctx;
  if (c == nullptr || c->stop) return;
  if (Ssml_Utils_getEndTagId(c, name) == S_pivotTableDefinition) Ssml_Table_endTable(c);
}

namespace {
void XMLCALL startElement(void *user, const char *name, const char **attributes) {
  Ssml_PivotTable_startElementHandler(user, name, attributes);
}
void XMLCALL endElement(void *user, const char *name) { Ssml_PivotTable_endElementHandler(user, name); }
} // namespace

void Ssml_PivotTable_setHandlers(XML_Parser parser) {
  XML_SetElementHandler(parser, startElement, endElement);
  XML_SetCharacterDataHandler(parser, nullptr);
}
