// Table parts: a table's range, columns and style choice, queued as the
// sheet's table object; its style is resolved by ssml_table_style.cpp.
#include <string.h>

#include "libraries/excel/compact_table.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/spreadsheetml/ssml_internal.h"
#include "libraries/spreadsheetml/ssml_table.h"
#include "libraries/spreadsheetml/ssml_tags.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Text without digits gives 0. Both ends are clamped, so "3000000000" becomes 2147483647, and the
// lowest result is -2147483647, whose negation still fits in 32 bits.
int32_t readInt(const char *text) {
  if (text == nullptr) return 0;
  long long v = strtoll(text, nullptr, 10);
  return v > 0x7FFFFFFF ? 0x7FFFFFFF : v < -0x7FFFFFFF ? -0x7FFFFFFF : (int32_t)v;
}

// A DXF id attribute: -1 when absent or negative.
int32_t readDxf(const char *text) {
  if (text == nullptr) return -1;
  int32_t v = readInt(text);
  return v < 0 ? -1 : v;
}

// Makes a fresh current table, fills it from the attributes and queues it. A failure on the way
// destroys the current table, and the handlers of the child elements then find none and do
// nothing.
void startTable(Ssml_Context *c, const char **attributes) {
  Ssml_CurrentTable *t = Ssml_Table_createCurrent(c, 0);
  if (t == nullptr) return;
  int err = 0;
  // Attributes come as name and value pointers in turn, ended by a null name; the first error ends
  // the loop.
  for (int i = 0; attributes[i] != nullptr && attributes[i][0] != 0 && err == 0; i += 2) {
    const char *name = attributes[i], *value = attributes[i + 1];
    if (strcmp(name, "id") == 0) t->id = readInt(value);
    else if (strcmp(name, "ref") == 0) err = Ssml_Table_setRange(c, t, value);
    else if (strcmp(name, "name") == 0) {
      Pal_Mem_free(t->name);
      err = Ssml_Utils_toUnicode(value, strlen(value), &t->name);
    } else if (strcmp(name, "headerRowCount") == 0) {
      // The header row flag is set when the table is created, so only a leading '0' matters here;
      // the totals row starts off and needs a leading '1'.
      if (value[0] == '0') t->flags &= ~Ssml_Tbl_HeaderRow;
    } else if (strcmp(name, "totalsRowCount") == 0) {
      if (value[0] == '1') t->flags |= Ssml_Tbl_TotalsRow;
    } else if (strcmp(name, "headerRowDxfId") == 0) t->headerRowDxf = readDxf(value);
    else if (strcmp(name, "headerRowBorderDxfId") == 0) t->headerRowBorderDxf = readDxf(value);
    else if (strcmp(name, "tableBorderDxfId") == 0) t->tableBorderDxf = readDxf(value);
    else if (strcmp(name, "totalsRowBorderDxfId") == 0) t->totalsRowBorderDxf = readDxf(value);
    else if (strcmp(name, "totalsRowDxfId") == 0) t->totalsRowDxf = readDxf(value);
  }
  // Queued only after the loop, because the node copies the name and range and the attributes may
  // come in any order. A table without a range stays current but is not queued.
  if (err == 0 && t->hasRange) Ssml_Table_queueObject(c, t, Ssml_Obj_Table);
  // Queueing returns no result, so c->stop is tested along with err.
  if (err != 0 || c->stop) {
    Ssml_Table_destroyCurrent(c);
    Ssml_fail(c, err);
  }
}

void tableColumns(Ssml_Context *c, const char **attributes) {
  Ssml_CurrentTable *t = c->tableState != nullptr ? c->tableState->current : nullptr;
  if (t == nullptr) return;
  int32_t count = readInt(Ssml_Utils_attribute(attributes, "count"));
  if (count <= 0) return;
  // The count only sizes the array in advance, so a huge value in the file cannot force a huge
  // allocation.
  if (count > 4096) count = 4096; // more grow as they come
  Ssml_fail(c, Ssml_Table_growColumns(t, count));
}

void tableColumn(Ssml_Context *c, const char **attributes) {
  Ssml_CurrentTable *t = c->tableState != nullptr ? c->tableState->current : nullptr;
  if (t == nullptr) return;
  // The slot is reserved before the column is allocated, so storing the column afterwards cannot
  // fail.
  int err = Ssml_Table_growColumns(t, t->columnCount + 1);
  if (err != 0) return Ssml_fail(c, err);
  auto *col = (Ssml_TableColumn *)Pal_Mem_calloc(1, sizeof(Ssml_TableColumn));
  if (col == nullptr) return Ssml_fail(c, Error_OutOfMemory);
  // Zero from calloc would be a usable DXF id, so "none" has to be written explicitly.
  col->dataDxf = col->totalsRowDxf = col->headerRowDxf = -1;
  // From here the table owns the column: if reading an attribute fails, freeTable still releases
  // it.
  t->columns[t->columnCount++] = col;
  for (int i = 0; attributes[i] != nullptr && attributes[i][0] != 0 && err == 0; i += 2) {
    const char *name = attributes[i], *value = attributes[i + 1];
    if (strcmp(name, "name") == 0) {
      Pal_Mem_free(col->name);
      err = Ssml_Utils_toUnicode(value, strlen(value), &col->name);
    } else if (strcmp(name, "dataDxfId") == 0) col->dataDxf = readDxf(value);
    else if (strcmp(name, "headerRowDxfId") == 0) col->headerRowDxf = readDxf(value);
    else if (strcmp(name, "totalsRowDxfId") == 0) col->totalsRowDxf = readDxf(value);
  }
  Ssml_fail(c, err);
}

// Keeps the style's name and sets the flags that are switched on; nothing is applied to cells
// here.
void tableStyleInfo(Ssml_Context *c, const char **attributes) {
  Ssml_CurrentTable *t = c->tableState != nullptr ? c->tableState->current : nullptr;
  if (t == nullptr) return;
  static const struct {
    const char *name;
    uint32_t flag;
  } Flags[] = {{"showColumnStripes", Ssml_Tbl_ColumnStripes},
               {"showFirstColumn", Ssml_Tbl_FirstColumn},
               {"showLastColumn", Ssml_Tbl_LastColumn},
               {"showRowStripes", Ssml_Tbl_RowStripes}};
  for (int i = 0; attributes[i] != nullptr && attributes[i][0] != 0; i += 2) {
    const char *name = attributes[i], *value = attributes[i + 1];
    if (strcmp(name, "name") == 0) {
      Pal_Mem_free(t->styleName);
      // Cleared before the conversion, so that a failure does not leave a freed pointer for
      // freeTable to free again.
      t->styleName = nullptr;
      int err = Ssml_Utils_toUnicode(value, strlen(value), &t->styleName);
      if (err != 0) return Ssml_fail(c, err);
      continue;
    }
    // Flags are only ever added: a value that does not read as 1 leaves the flag as it was.
    if (Ssml_Utils_readBool(value, 0) != 1) continue;
    for (const auto &f : Flags)
      if (strcmp(name, f.name) == 0) t->flags |= f.flag;
  }
}

void XMLCALL startElement(void *user, const char *name, const char **attributes) {
  Ssml_Table_startElementHandler(user, name, attributes);
}
void XMLCALL endElement(void *user, const char *name) { Ssml_Table_endElementHandler(user, name); }

// Releases what the table owns: both names, the columns with their names, the overlay's contents
// and the pivot record. Queued nodes hold their own copies and are not touched.
void freeTable(Ssml_CurrentTable *t) {
  if (t == nullptr) return;
  Pal_Mem_free(t->name);
  Pal_Mem_free(t->styleName);
  for (int32_t i = 0; i < t->columnCount; i++) {
    if (t->columns[i] != nullptr) Pal_Mem_free(t->columns[i]->name);
    Pal_Mem_free(t->columns[i]);
  }
  Pal_Mem_free(t->columns);
  Ssml_FontOverlay_destroy(&t->overlay);
  Ssml_PivotInfo_destroy(t->pivot);
  Pal_Mem_free(t);
}

} // namespace

// The node gets its own copy of the name and range, so it does not depend on the table staying
// alive. Nodes are appended at the tail, which keeps them in the order they were queued.
void Ssml_Table_queueObject(Ssml_Context *c, Ssml_CurrentTable *t, int kind) {
  auto *d = (Ssml_NamedObjectData *)Pal_Mem_calloc(1, sizeof(Ssml_NamedObjectData));
  auto *node = (Ssml_AttachedNode *)Pal_Mem_calloc(1, sizeof(Ssml_AttachedNode));
  // A table without a name is queued with a null name; only a failed copy turns d into null and
  // leads to the out-of-memory branch.
  if (d != nullptr && t->name != nullptr && (d->name = ustrdup(t->name)) == nullptr) {
    Pal_Mem_free(d);
    d = nullptr;
  }
  if (d == nullptr || node == nullptr) {
    Pal_Mem_free(d);
    Pal_Mem_free(node);
    return Ssml_fail(c, Error_OutOfMemory);
  }
  node->kind = kind;
  node->data = d;
  node->firstRow = t->firstRow, node->firstColumn = t->firstColumn;
  node->lastRow = t->lastRow, node->lastColumn = t->lastColumn;
  Ssml_AttachedList *list = kind == Ssml_Obj_Table ? &c->tables : &c->pivots;
  if (list->tail != nullptr) list->tail->next = node;
  else list->head = node;
  list->tail = node;
}

Ssml_CurrentTable *Ssml_Table_createCurrent(Ssml_Context *c, int pivot) {
  if (c->tableState == nullptr) {
    c->tableState = (Ssml_TableState *)Pal_Mem_calloc(1, sizeof(Ssml_TableState));
    if (c->tableState == nullptr) {
      Ssml_fail(c, Error_OutOfMemory);
      return nullptr;
    }
  }
  // The state record is reused and holds one current table at a time, so the previous one is freed
  // first.
  Ssml_Table_destroyCurrent(c);
  auto *t = (Ssml_CurrentTable *)Pal_Mem_calloc(1, sizeof(Ssml_CurrentTable));
  if (t == nullptr) {
    Ssml_fail(c, Error_OutOfMemory);
    return nullptr;
  }
  // A plain table starts with 0x10, a pivot table with 0x04 | 0x20 = 0x24.
  t->flags = pivot ? (Ssml_Tbl_LastColumn | Ssml_Tbl_TotalsRow) : Ssml_Tbl_HeaderRow;
  t->headerRowDxf = t->headerRowBorderDxf = t->tableBorderDxf = t->totalsRowBorderDxf = t->totalsRowDxf = -1;
  c->tableState->current = t;
  return t;
}

int Ssml_Table_setRange(Ssml_Context *c, Ssml_CurrentTable *t, const char *ref) {
  int32_t fc = 0, fr = 0, lc = 0, lr = 0;
  int err = Ssml_Utils_resolveRefs(ref, &fc, &fr, &lc, &lr, nullptr);
  if (err != 0) return err;
  CompactTable *table = c->ws.table;
  // Without a sheet table to ask, the limits are 1048576 rows and 16384 columns.
  int32_t rows = table != nullptr ? table->sizes->rowCount : 0x100000;
  int32_t columns = table != nullptr ? table->sizes->columnCount : 0x4000;
  // Only the end is clamped. On a sheet of 100 rows, a range over row indexes 120 to 130 gets lr =
  // 99, and fr > lr then rejects it.
  if (lc >= columns) lc = columns - 1;
  if (lr >= rows) lr = rows - 1;
  if (fr < 0 || fc < 0 || fr > lr || fc > lc) return 0; // an empty range: no table area
  t->firstRow = fr, t->firstColumn = fc, t->lastRow = lr, t->lastColumn = lc;
  t->rowCount = lr - fr + 1;
  t->columnCountOfRange = lc - fc + 1;
  // Widened before multiplying: 1048576 * 16384 = 17179869184 does not fit in 32 bits.
  t->cellCount = (int64_t)t->rowCount * t->columnCountOfRange;
  t->hasRange = 1;
  return 0;
}

// Capacity doubles, or jumps to need when that is larger: from 4 with need 5 it becomes 8, from 0
// with need 300 it becomes 300. columnCount is left to the caller.
int Ssml_Table_growColumns(Ssml_CurrentTable *t, int32_t need) {
  if (need <= t->columnCapacity) return 0;
  // This bound also keeps the doubling above it within int32_t, since capacity is below need
  // whenever it is doubled.
  if (need > 0x3FFFFFF) return Error_OutOfMemory;
  int32_t capacity = t->columnCapacity * 2 > need ? t->columnCapacity * 2 : need;
  auto **grown = (Ssml_TableColumn **)Pal_Mem_realloc(t->columns, (size_t)capacity * sizeof(Ssml_TableColumn *));
  if (grown == nullptr) return Error_OutOfMemory;
  // Reallocation leaves the added slots undefined; zeroing makes them null pointers.
  memset(grown + t->columnCapacity, 0, (size_t)(capacity - t->columnCapacity) * sizeof(Ssml_TableColumn *));
  t->columns = grown;
  t->columnCapacity = capacity;
  return 0;
}

// Keeps the state record for the next table. Clearing current matters, as the child element
// handlers test it before use.
void Ssml_Table_destroyCurrent(Ssml_Context *c) {
  if (c == nullptr || c->tableState == nullptr) return;
  freeTable(c->tableState->current);
  c->tableState->current = nullptr;
}

void Ssml_Table_setHandlers(XML_Parser parser) {
  XML_SetElementHandler(parser, startElement, endElement);
  // Everything read here comes from attributes, so text between the elements is not requested.
  XML_SetCharacterDataHandler(parser, nullptr);
}

// The parser's user data must be the Ssml_Context. Once c->stop is set, further elements are
// ignored, as in the end handler.
void Ssml_Table_startElementHandler(void *ctx, const char *name, const char **attributes) {
  Ssml_Context *c = (Ssml_Context *)ctx;
  if (c == nullptr || c->stop) return;
  switch (Ssml_Utils_getStartTagId(c, name, attributes)) {
  case S_table: startTable(c, attributes); break;
  case S_tableColumns: tableColumns(c, attributes); break;
  case S_tableColumn: tableColumn(c, attributes); break;
  case S_tableStyleInfo: tableStyleInfo(c, attributes); break;
  default: break;
  }
}

void Ssml_Table_endElementHandler(void *ctx, const char *name) {
  Ssml_Context *c = (Ssml_Context *)ctx;
  if (c == nullptr || c->stop) return;
  if (Ssml_Utils_getEndTagId(c, name) == S_table) Ssml_Table_endTable(c);
}

// Also frees a table that is still current. The caller's pointer to the state is not cleared and
// must not be used afterwards.
void Ssml_Table_destroy(Ssml_TableState *state) {
  if (state == nullptr) return;
  freeTable(state->current);
  Pal_Mem_free(state);
}
