// Pivot-table parts: the pivot's area and layout.
#include <stdlib.h>
#include <string.h>

#include "libraries/excel/compact_table.h"
#include "libraries/excel/table_styles.h"

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/spreadsheetml/ssml_internal.h"
#include "libraries/spreadsheetml/ssml_table.h"
#include "libraries/spreadsheetml/ssml_tags.h"

namespace {

// The lists are embedded in the struct and own just their value arrays, so each array is released
// first and the struct last. A list that was never filled holds a null pointer.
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
  // Several callers ask for the ranges without knowing who came first, so an existing set is kept
  // and counts as success.
  if (pivot->ranges != nullptr) return 0;
  // The zeroed block makes each list empty, with count and capacity both 0, which is the state
  // addCellIndex grows from.
  pivot->ranges = (Ssml_PivotRanges *)Pal_Mem_calloc(1, sizeof(Ssml_PivotRanges));
  return pivot->ranges == nullptr ? Error_OutOfMemory : 0;
}

// Appends row and column as two neighbouring values. Readers step through these lists in twos, so
// when the column can't be stored the row is taken back and the count stays even.
int addCellPair(Ssml_IndexList *list, int32_t row, int32_t column) {
  int err = addCellIndex(list, row);
  if (err == 0 && (err = addCellIndex(list, column)) != 0) list->count--;
  return err;
}

// Chooses the list for a field depth, or returns null when there are no ranges, the depth is
// negative or the row field is the innermost. Callers must test for null wherever the innermost
// row field can occur.
Ssml_IndexList *validatePivotSubIndex(Ssml_PivotInfo *pivot, int isRow, int isSubtotal, int32_t depth) {
  if (pivot == nullptr || pivot->ranges == nullptr || depth < 0) return nullptr;
  // Three levels serve every depth: 0 has its own, and deeper ones alternate between 1 and 2.
  // Depths 0, 1, 2, 3, 4, 5 give levels 0, 1, 2, 1, 2, 1.
  int level = depth <= 2 ? depth : depth % 2 == 1 ? 1 : 2;
  Ssml_PivotRanges *r = pivot->ranges;
  if (isRow && !isSubtotal) {
    // With three row fields, depth 2 is the innermost. The sum is made in 64 bits because a depth
    // read from the file can be as large as 0x7FFFFFFF.
    if ((int64_t)depth + 1 == pivot->rowFieldCount) return nullptr; // the innermost field has no heading list
    return pivot->form == 2 ? &r->tabularRowHeadings[level] : &r->rowHeadings[level];
  }
  if (isRow) return &r->rowSubtotals[level];
  return isSubtotal ? &r->columnSubtotals[level] : &r->columnHeadings[level];
}

// Removes the (row, column) pairs that match a test by sliding the kept ones down in place, so
// their order is preserved. Removed pairs are appended to moved when it is given. That must be a
// different list, since an append would change the count and array being walked here.
int shrinkRange(Ssml_IndexList *list, int32_t a, int32_t b, int test, Ssml_IndexList *moved) {
  if (list == nullptr) return Error_MissingArgument;
  int32_t kept = 0;
  int err = 0;
  for (int32_t i = 0; i + 1 < list->count; i += 2) {
    int32_t row = list->values[i], column = list->values[i + 1];
    bool remove = false;
    switch (test) {
    // Test 0 removes the cells of column b below row a. With a = 5 and b = 3, (6, 3) goes while
    // (5, 3) and (6, 2) stay.
    case 0: remove = column == b && row > a; break;
    // Test 1 keeps two groups: cells left of column b down to row a, and cells of row a from
    // column b on. With a = 5 and b = 3, (4, 2) and (5, 3) stay while (4, 3) and (6, 2) go.
    case 1: remove = !((column < b && row <= a) || (row == a && column >= b)); break;
    case 2: remove = row == a && column >= b; break;
    // The remaining test cuts off everything from row a down and ignores b.
    default: remove = row >= a; break;
    }
    if (remove && moved != nullptr && err == 0) err = addCellPair(moved, row, column);
    if (!remove) {
      list->values[kept++] = row;
      list->values[kept++] = column;
    }
  }
  list->count = kept;
  // An emptied list returns to its initial state instead of being reallocated to size zero.
  // Capacity must drop to 0 along with the pointer, or the next addCellIndex would write through
  // null.
  if (kept == 0) {
    Pal_Mem_free(list->values);
    list->values = nullptr;
    list->capacity = 0;
  } else if (kept < list->capacity) {
    auto *shrunk = (int32_t *)Pal_Mem_realloc(list->values, (size_t)kept * sizeof(int32_t));
    // A failed shrink is harmless: the old block is still valid and the larger capacity still
    // describes it, so no error is raised.
    if (shrunk != nullptr) {
      list->values = shrunk;
      list->capacity = kept;
    }
  }
  return err;
}

// Takes back the latest depth 0 subtotal row and closes the item list. While itemsOpen is 0,
// rowItem records no further subtotal rows; startItems opens it again for the next list.
void removeFirstRowSubTotalLastEntry(Ssml_PivotInfo *pivot) {
  if (pivot == nullptr) return;
  if (pivot->ranges != nullptr && pivot->ranges->rowSubtotals[0].count > 0) pivot->ranges->rowSubtotals[0].count--;
  pivot->itemsOpen = 0;
}

int addCellIndex(Ssml_IndexList *list, int32_t value) {
  if (list == nullptr) return Error_MissingArgument;
  if (list->count == list->capacity) {
    // Capacity starts at 8 and doubles, computed in 64 bits so that the doubling can't overflow
    // before the limit is checked. On failure the list keeps its old array and count.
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

// The font overlay is a member of the pivot, so its contents are released while the pivot still
// exists. The ranges may be null if no layout list was ever needed.
void Ssml_PivotInfo_destroy(Ssml_PivotInfo *pivot) {
  if (pivot == nullptr) return;
  Ssml_FontOverlay_destroy(&pivot->pageOverlay);
  freeRanges(pivot->ranges);
  Pal_Mem_free(pivot);
}

namespace {

// Reads a count or offset that can't be negative: null, text without a number and values below 0
// give 0, and larger ones stop at 0x7FFFFFFF. Later code relies on this when it uses a depth to
// pick a level.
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
  // Attributes arrive as alternating names and values ended by a null name, hence the step of two.
  // The loop also ends at the first error, which is handled once below.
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
  // Decided after the loop because the two attributes may come in either order. Without a false
  // compact the form stays 0, whatever outline says. A false compact gives 1 when outline is true
  // and otherwise 2, the tabular form.
  if (compact != nullptr && Ssml_Utils_readBool(compact, 1) == 0)
    t->pivot->form = outline != nullptr && Ssml_Utils_readBool(outline, 0) == 1 ? 1 : 2;
  if (err != 0) {
    // The half-built table is discarded before the error is reported, so later elements don't find
    // it as the current one.
    Ssml_Table_destroyCurrent(c);
    Ssml_fail(c, err);
  }
}

// Takes the pivot's area and offsets from its first location element; a repeated one is ignored,
// so the object isn't queued twice. The field and item elements depend on this having run, because
// lists are kept only for a table with a range.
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
      // The file counts the header row from 1 and the code from 0, so 1 becomes 0 and 2 becomes 1.
      // A value of 0 also gives 0.
      int32_t v = readInt(value);
      p->firstHeaderRow = v >= 1 ? v - 1 : 0;
    } else if (strcmp(name, "rowPageCount") == 0) p->rowPageCount = readInt(value);
    else if (strcmp(name, "colPageCount") == 0) p->columnPageCount = readInt(value);
  }
  if (err != 0) return Ssml_fail(c, err);
  if (!t->hasRange) return;
  // Counts and offsets stay inside the pivot's range.
  if (p->firstDataColumn > t->columnCountOfRange - 1) p->firstDataColumn = t->columnCountOfRange - 1;
  // Offsets count from the range's first row, so in a range of 10 rows an offset of 12 becomes 9,
  // the last row.
  if (p->firstDataRow > t->rowCount - 1) p->firstDataRow = t->rowCount - 1;
  if (p->firstHeaderRow > t->rowCount - 1) p->firstHeaderRow = t->rowCount - 1;
  Ssml_Table_queueObject(c, t, Ssml_Obj_Pivot);
  // The page fields above the pivot; an area above row 0 is dropped.
  if (p->rowPageCount >= 1 && p->columnPageCount >= 1) {
    // One row is left between the page fields and the pivot. With firstRow 5 and a rowPageCount of
    // 2, the area covers rows 2 to 3 and row 4 stays outside. 64-bit sums keep large counts from
    // wrapping before the check against row 0.
    int64_t first = (int64_t)t->firstRow - p->rowPageCount - 1, last = (int64_t)t->firstRow - 2;
    int64_t lastColumn = (int64_t)t->firstColumn + p->columnPageCount;
    if (first >= 0 && last >= first) {
      CompactTable *table = c->ws.table;
      int32_t columns = table != nullptr ? table->sizes->columnCount : 0x4000;
      p->hasPageRange = 1;
      p->pageRange[0] = (int32_t)first;
      p->pageRange[1] = t->firstColumn;
      p->pageRange[2] = (int32_t)last;
      // The last column is inclusive, so an area reaching past the sheet ends at columns - 1.
      p->pageRange[3] = (int32_t)(lastColumn < columns ? lastColumn : columns - 1);
    }
  }
}

// Adds the style name and display flags to the current table. Flags are only switched on here: an
// attribute that is false or absent leaves its flag as it was.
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
      // The name is text, so it must not reach the boolean test below.
      continue;
    }
    if (Ssml_Utils_readBool(value, 0) != 1) continue;
    for (const auto &f : Flags)
      if (strcmp(name, f.name) == 0) t->flags |= f.flag;
  }
}

// Returns null when there is no current table or when the current one is not a pivot, so the
// element handlers can ignore a stray element with one check.
Ssml_CurrentTable *currentPivot(Ssml_Context *c) {
  Ssml_CurrentTable *t = c->tableState != nullptr ? c->tableState->current : nullptr;
  return t != nullptr && t->pivot != nullptr ? t : nullptr;
}

// Layout lists are kept only for a located pivot the style engine will
// walk; a larger one is styled without them.
bool keepsLists(const Ssml_CurrentTable *t) { return t->hasRange && t->cellCount <= Ssml_Pivot_MaxListedCells; }

// The header row of the column fields.
int32_t headerRow(const Ssml_CurrentTable *t) { return t->firstRow + t->pivot->firstHeaderRow + 1; }

// colFields: one heading cell per data column for each field depth.
int columnFields(Ssml_CurrentTable *t) {
  Ssml_PivotInfo *p = t->pivot;
  int32_t n = p->columnFieldCount;
  if (n <= 0 || !keepsLists(t)) return 0;
  int err = initialisePivotRanges(p);
  int32_t h = headerRow(t);
  // Each depth takes one header row, from h down to the end of the range. With h = 3 and two
  // fields, rows 3 and 4 are filled from the first data column to the last column.
  for (int32_t d = 0; d < n && err == 0 && (int64_t)h + d <= t->lastRow; d++) {
    Ssml_IndexList *list = validatePivotSubIndex(p, 0, 0, d);
    for (int64_t col = (int64_t)t->firstColumn + p->firstDataColumn; col <= t->lastColumn && err == 0; col++)
      err = addCellPair(list, h + d, (int32_t)col);
  }
  return err;
}

// rowFields in tabular form: every field but the innermost heads a column.
int rowFields(Ssml_CurrentTable *t) {
  Ssml_PivotInfo *p = t->pivot;
  int32_t n = p->rowFieldCount;
  if (n <= 0 || p->form != 2 || !keepsLists(t)) return 0;
  int err = initialisePivotRanges(p);
  // The bound d + 1 < n leaves out the very depth for which validatePivotSubIndex returns null, so
  // the list below is valid. With three row fields and firstColumn 0, columns 0 and 1 get heading
  // cells on the data rows.
  for (int32_t d = 0; d + 1 < n && err == 0 && (int64_t)t->firstColumn + d <= t->lastColumn; d++) {
    Ssml_IndexList *list = validatePivotSubIndex(p, 1, 0, d);
    for (int64_t row = (int64_t)t->firstRow + p->firstDataRow; row <= t->lastRow && err == 0; row++)
      err = addCellPair(list, (int32_t)row, t->firstColumn + d);
  }
  return err;
}

// Stores the count of row, column or data fields through the member pointer, then builds the
// heading cells for row and column fields. The form must already be known, since it decides the
// limit for row fields.
void fieldCount(Ssml_Context *c, const char **attributes, int32_t Ssml_PivotInfo::*field) {
  Ssml_CurrentTable *t = currentPivot(c);
  if (t == nullptr) return;
  int32_t count = readInt(Ssml_Utils_attribute(attributes, "count"));
  // Column fields take a header row each, and row fields outside compact
  // form a column each: a count beyond them means no more of them.
  int32_t limit = field == &Ssml_PivotInfo::columnFieldCount                     ? t->rowCount
                  : field == &Ssml_PivotInfo::rowFieldCount && t->pivot->form != 0 ? t->columnCountOfRange
                                                                                   : 0x7FFFFFFF;
  if (t->hasRange && count > limit) count = limit;
  // Stored before the lists are built, because columnFields, rowFields and validatePivotSubIndex
  // read the count from the pivot.
  t->pivot->*field = count;
  int err = 0;
  if (field == &Ssml_PivotInfo::columnFieldCount) err = columnFields(t);
  else if (field == &Ssml_PivotInfo::rowFieldCount) err = rowFields(t);
  if (err != 0) Ssml_fail(c, err);
}

void startItems(Ssml_Context *c, const char **attributes, bool rows) {
  Ssml_CurrentTable *t = currentPivot(c);
  if (t == nullptr) return;
  Ssml_PivotInfo *p = t->pivot;
  // The i elements look the same in both lists; the pushed entry is how item tells rows from
  // columns. endItems removes it.
  Ssml_Utils_pushElement(&c->stack, rows ? Ssml_El_RowItems : Ssml_El_ColItems);
  (rows ? p->rowItemCount : p->columnItemCount) = readInt(Ssml_Utils_attribute(attributes, "count"));
  // Positions are counted afresh for each list, and a list closed early by a subtotal in the
  // previous one is opened again.
  p->itemCounter = 0;
  p->itemsOpen = 1;
  if (keepsLists(t) && initialisePivotRanges(p) != 0) Ssml_fail(c, Error_OutOfMemory);
}

// These values are positions in the Names table of itemType, so reordering that table would change
// what they select.
enum { Item_Blank = 1, Item_Data = 4, Item_Grand = 6 };

// Needs an exact match, including case. A missing or unknown type counts as data; names other than
// blank, data and grand are treated as subtotals by the callers.
int32_t itemType(const char *text) {
  static const char *const Names[] = {"avg",  "blank",   "count", "countA", "data",   "default", "grand", "max",
                                      "min",  "product", "stdDev", "stdDevP", "sum",  "var",     "varP"};
  if (text == nullptr) return Item_Data;
  size_t length = strlen(text);
  // Comparing lengths first keeps "count" from matching the start of "countA" and keeps memcmp
  // inside both strings.
  for (int32_t k = 0; k < (int32_t)(sizeof Names / sizeof Names[0]); k++)
    if (strlen(Names[k]) == length && memcmp(Names[k], text, length) == 0) return k;
  return Item_Data;
}

// Every tabular heading cell of row at or right of column leaves the
// lists of levels 1-2 (0-2 when all is set).
int dropTabularCells(Ssml_PivotRanges *r, int32_t row, int32_t column, bool all) {
  int err = 0;
  for (int level = all ? 0 : 1; level < 3 && err == 0; level++)
    err = shrinkRange(&r->tabularRowHeadings[level], row, column, 2, nullptr);
  return err;
}

// Files one row item under its type. Here p is the sheet row and repeat the field depth of the
// item. Subtotals need the most care: one at depth 0 may be withdrawn again when a deeper one
// follows before a data row has cleared subtotalAtTop.
int rowItem(Ssml_CurrentTable *t, int32_t type, int32_t repeat, int32_t p) {
  Ssml_PivotInfo *pv = t->pivot;
  Ssml_PivotRanges *r = pv->ranges;
  bool tabular = pv->form == 2;
  int level = repeat <= 2 ? repeat : repeat % 2 == 1 ? 1 : 2;
  // A depth beyond the range is held at its last column, with the sum made in 64 bits.
  int32_t column = (int32_t)((int64_t)t->firstColumn + repeat > t->lastColumn ? t->lastColumn
                                                                              : t->firstColumn + repeat);
  int err = 0;
  switch (type) {
  case Item_Blank:
    err = addCellPair(&r->blankRows, p, column);
    // A blank row shows no headings from its column on. At depth 0 that is the whole row, so level
    // 0 is cleared too.
    if (err == 0 && tabular) err = dropTabularCells(r, p, column, repeat == 0);
    return err;
  case Item_Data: {
    // In tabular form the heading cells were already laid out by rowFields, so a data row adds
    // none and just clears the flag.
    if (!tabular) {
      Ssml_IndexList *list = validatePivotSubIndex(pv, 1, 0, repeat);
      if (list == nullptr) return 0; // the innermost field: nothing recorded, the flag kept
      err = addCellIndex(list, p);
    }
    pv->subtotalAtTop = 0;
    return err;
  }
  case Item_Grand: return addCellIndex(&r->grandTotalRows, p);
  default: break;
  }
  if (!pv->itemsOpen) return 0;
  // Remembers that a depth 0 subtotal was met, so that the next deeper subtotal can tell whether a
  // data row came in between.
  if (repeat == 0) pv->subtotalAtTop = 1;
  if (tabular) {
    if (validatePivotSubIndex(pv, 1, 0, repeat) == nullptr) {
      if (pv->subtotalAtTop && repeat >= 1) {
        removeFirstRowSubTotalLastEntry(pv);
        // The tabular headings are cut from the row before this one downward: for p = 12, rows 11
        // and below leave all three levels.
        for (int k = 0; k < 3 && err == 0; k++) err = shrinkRange(&r->tabularRowHeadings[k], p - 1, 0, 3, nullptr);
      }
      return err;
    }
    err = dropTabularCells(r, p, column, repeat == 0);
  } else if (pv->subtotalAtTop && repeat >= 1) {
    removeFirstRowSubTotalLastEntry(pv);
    return 0;
  }
  if (err == 0) err = addCellIndex(&r->rowSubtotals[level], p);
  return err;
}

// True for a cell with its own text or a shared string index of 0 or more. A missing table or a
// missing cell counts as no text.
bool cellHasText(Ssml_Context *c, int32_t row, int32_t column) {
  if (c->ws.table == nullptr) return false;
  const CompactTable_CellStore *store = c->ws.table->store;
  int32_t index = 0;
  if (!Ssml_Utils_cellExists(nullptr, store, column, row, &index)) return false;
  return CompactTable_CellStore_copy(store, index).text != nullptr || CompactTable_CellStore_copy(store, index).sharedString >= 0;
}

// Files one column item under its type, with p as the sheet column. A subtotal also reshapes the
// heading cells that columnFields laid out, so colFields must have been handled before the column
// items.
int columnItem(Ssml_Context *c, Ssml_CurrentTable *t, int32_t type, int32_t repeat, int32_t dataField, int32_t p) {
  Ssml_PivotInfo *pv = t->pivot;
  Ssml_PivotRanges *r = pv->ranges;
  int level = repeat <= 2 ? repeat : repeat % 2 == 1 ? 1 : 2;
  int err = 0;
  switch (type) {
  case Item_Blank: {
    int32_t column = (int32_t)((int64_t)t->firstColumn + repeat > t->lastColumn ? t->lastColumn
                                                                                : t->firstColumn + repeat);
    return addCellPair(&r->blankRows, p, column);
  }
  case Item_Data:
    // The second data field at depth 0 marks the column before it: for p = 6, column 5 is
    // recorded. Other data columns add nothing.
    return dataField == 1 && repeat == 0 ? addCellIndex(&r->firstColumnSubtotals, p - 1) : 0;
  case Item_Grand: return addCellIndex(&r->grandTotalColumns, p);
  default: break;
  }
  int32_t h = headerRow(t), n = pv->columnFieldCount;
  if (repeat == 0 && n >= 1) {
    // Row q is the last header row of the column fields. With h = 3 and two fields it is 4, so a
    // data row of 5 lies outside the header rows and passes the first test.
    int64_t q = (int64_t)h + n - 1, dataRow = (int64_t)t->firstRow + pv->firstDataRow;
    if ((dataRow < h || dataRow > q) && q <= t->lastRow && cellHasText(c, (int32_t)q, p)) {
      // Text in that header cell ends the recording of subtotals for this list. The area from here
      // to the range's last cell is noted as top row, left column, bottom row and right column.
      pv->itemsOpen = 0;
      r->hasPendingHeaderArea = 1;
      r->pendingHeaderArea[0] = h, r->pendingHeaderArea[1] = p;
      r->pendingHeaderArea[2] = t->lastRow, r->pendingHeaderArea[3] = t->lastColumn;
      // Headings taken out are set aside rather than lost, because Ssml_Pivot_createLayout
      // restores them when there are several data fields.
      for (int k = 0; k < 3 && err == 0; k++)
        err = shrinkRange(&r->columnHeadings[k], (int32_t)q, p, 1, &r->removedColumnHeadings);
    }
  }
  int64_t row = (int64_t)h + repeat;
  if (err != 0 || !pv->itemsOpen || row > t->lastRow) return err;
  err = addCellPair(&r->columnSubtotals[level], (int32_t)row, p);
  // For each level, the other levels to search, with -1 as the end. Level 0 is never searched, and
  // a level never lists itself, since shrinkRange can't move pairs into the list it is compacting.
  static const int Others[3][2] = {{1, 2}, {2, -1}, {1, -1}};
  // Headings below the subtotal cell in its column join the subtotal's level. With h = 3 and a
  // depth 0 subtotal in column 7, the heading (4, 7) moves from level 1 to level 0.
  for (int k = 0; k < 2 && err == 0 && Others[level][k] >= 0; k++)
    err = shrinkRange(&r->columnHeadings[Others[level][k]], (int32_t)row, p, 0, &r->columnHeadings[level]);
  return err;
}

void item(Ssml_Context *c, const char **attributes) {
  Ssml_CurrentTable *t = currentPivot(c);
  uint8_t open = Ssml_Utils_peekElement(&c->stack);
  // An item outside an item list, or of a pivot without lists, is ignored.
  if (t == nullptr || (open != Ssml_El_RowItems && open != Ssml_El_ColItems) || t->pivot->ranges == nullptr ||
      !keepsLists(t))
    return;
  Ssml_PivotInfo *pv = t->pivot;
  bool rows = open == Ssml_El_RowItems;
  // The position follows from the item's order in its list: with firstRow 2 and firstDataRow 3,
  // the third item has counter 2 and lands on row 7.
  int64_t p = rows ? (int64_t)t->firstRow + pv->firstDataRow + pv->itemCounter
                   : (int64_t)t->firstColumn + pv->firstDataColumn + pv->itemCounter;
  // Advanced before any item is skipped or classified, so every item takes up one row or column,
  // whatever its type.
  if (pv->itemCounter < 0x7FFFFFFF) pv->itemCounter++;
  if (p > (rows ? t->lastRow : t->lastColumn)) return;
  int32_t repeat = readInt(Ssml_Utils_attribute(attributes, "r"));
  int32_t dataField = readInt(Ssml_Utils_attribute(attributes, "i"));
  int32_t type = itemType(Ssml_Utils_attribute(attributes, "t"));
  int err = rows ? rowItem(t, type, repeat, (int32_t)p) : columnItem(c, t, type, repeat, dataField, (int32_t)p);
  if (err != 0) Ssml_fail(c, err);
}

void endItems(Ssml_Context *c) {
  uint8_t open = Ssml_Utils_peekElement(&c->stack);
  // Pops only an entry that startItems pushed. Without a current pivot nothing was pushed, and the
  // stack must stay as it is.
  if (open != Ssml_El_RowItems && open != Ssml_El_ColItems) return;
  Ssml_Utils_popElement(&c->stack);
  Ssml_CurrentTable *t = currentPivot(c);
  if (t != nullptr) t->pivot->itemCounter = 0;
}

} // namespace

// The handlers build on each other in document order: the definition creates the pivot and its
// form, location gives the range, the field counts lay out headings, and the items then refine
// them. A step whose predecessor is missing does little or nothing.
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
  case S_rowItems: startItems(c, attributes, true); break;
  case S_colItems: startItems(c, attributes, false); break;
  case S_i: item(c, attributes); break;
  default: break;
  }
}

void Ssml_PivotTable_endElementHandler(void *ctx, const char *name) {
  Ssml_Context *c = (Ssml_Context *)ctx;
  if (c == nullptr || c->stop) return;
  switch (Ssml_Utils_getEndTagId(c, name)) {
  case S_pivotTableDefinition: Ssml_Table_endTable(c); break;
  case S_rowItems:
  case S_colItems: endItems(c); break;
  default: break;
  }
}

// Turns the collected lists into the style engine's pivot layout. Success with a null layout means
// the table is no pivot, so callers must check the pointer too. A pivot without lists still gets a
// layout made from its counts and offsets.
int Ssml_Pivot_createLayout(Ssml_CurrentTable *t, CompactTable_Tbl_Pivot **layout) {
  if (layout == nullptr) return Error_MissingArgument;
  *layout = nullptr;
  if (t == nullptr || t->pivot == nullptr) return 0;
  Ssml_PivotInfo *p = t->pivot;
  Ssml_PivotRanges *r = p->ranges;
  int err = 0;
  // Headings a column subtotal took out count again when several data fields show.
  if (r != nullptr) {
    Ssml_IndexList *removed = &r->removedColumnHeadings;
    // Restored cells go to level 0, whichever level they came from. With one data field or none
    // the loop doesn't run and the cells are dropped.
    for (int32_t i = 0; p->dataFieldCount > 1 && i + 1 < removed->count && err == 0; i += 2)
      err = addCellPair(&r->columnHeadings[0], removed->values[i], removed->values[i + 1]);
    // Emptied after use, so a second call doesn't add the same headings again.
    Pal_Mem_free(removed->values);
    *removed = {};
  }
  if (err == 0)
    err = CompactTable_Tbl_Pivot_create(p->firstDataColumn, p->firstDataRow, p->firstHeaderRow, p->form,
                                        p->columnPageCount, p->rowPageCount, p->rowFieldCount, p->columnFieldCount,
                                        p->dataFieldCount, p->rowItemCount, layout);
  if (err != 0 || r == nullptr) return err;
  CompactTable_CellAddress origin = {t->firstRow, t->firstColumn};
  CompactTable_CellAddress *cells = nullptr;
  // (row, column) pairs as cell addresses, in a buffer reused per list.
  auto addresses = [&cells](const Ssml_IndexList &list) -> int {
    // The previous list's buffer is released first, and an empty list leaves cells null. Callers
    // take null as nothing to add, not as an error.
    Pal_Mem_free(cells);
    cells = nullptr;
    if (list.count < 2) return 0;
    cells = (CompactTable_CellAddress *)Pal_Mem_malloc((size_t)(list.count / 2) * sizeof(CompactTable_CellAddress));
    if (cells == nullptr) return Error_OutOfMemory;
    for (int32_t i = 0; i + 1 < list.count; i += 2) cells[i / 2] = {list.values[i], list.values[i + 1]};
    return 0;
  };
  for (int level = 0; level < 3 && err == 0; level++) {
    if ((err = addresses(r->columnHeadings[level])) == 0 && cells != nullptr)
      err = CompactTable_Tbl_Pivot_addColumnHeadings(*layout, level, r->columnHeadings[level].count / 2, cells,
                                                     &origin);
    // Row headings and row subtotals are plain row numbers rather than pairs, so the count is
    // passed undivided and no address buffer is needed.
    if (err == 0)
      err = CompactTable_Tbl_Pivot_addRowHeadings(*layout, level, r->rowHeadings[level].count,
                                                  r->rowHeadings[level].values, t->firstRow);
    if (err == 0 && (err = addresses(r->columnSubtotals[level])) == 0 && cells != nullptr)
      err = CompactTable_Tbl_Pivot_addColumnSubTotals(*layout, level, r->columnSubtotals[level].count / 2, cells);
    if (err == 0 && (err = addresses(r->tabularRowHeadings[level])) == 0 && cells != nullptr)
      err = CompactTable_Tbl_Pivot_addTabularRowHeadings(*layout, level, r->tabularRowHeadings[level].count / 2,
                                                         cells, &origin);
    if (err == 0)
      err = CompactTable_Tbl_Pivot_addRowSubTotals(*layout, level, r->rowSubtotals[level].count,
                                                   r->rowSubtotals[level].values, t->firstRow);
  }
  if (err == 0 && (err = addresses(r->blankRows)) == 0 && cells != nullptr)
    err = CompactTable_Tbl_Pivot_addBlankRows(*layout, r->blankRows.count / 2, cells, &origin);
  // Every path after the lambda comes through here, including failures, so the last buffer is
  // released exactly once.
  Pal_Mem_free(cells);
  if (err == 0)
    err = CompactTable_Tbl_Pivot_addGrandTotalCol(*layout, r->grandTotalColumns.count, r->grandTotalColumns.values,
                                                  t->firstColumn);
  if (err == 0)
    err = CompactTable_Tbl_Pivot_addGrandTotalRow(*layout, r->grandTotalRows.count, r->grandTotalRows.values,
                                                  t->firstRow);
  if (err == 0)
    err = CompactTable_Tbl_Pivot_addFirstColSubTotal(*layout, r->firstColumnSubtotals.count,
                                                     r->firstColumnSubtotals.values, t->firstColumn);
  // A partly filled layout is not handed out: it is destroyed, and any failure while filling it is
  // reported as out of memory.
  if (err != 0) {
    CompactTable_Tbl_Pivot_destroy(layout);
    return Error_OutOfMemory;
  }
  return 0;
}

namespace {
// Expat calls its handlers with the XMLCALL convention, so these wrappers carry it and forward to
// the public functions, which are declared without it.
void XMLCALL startElement(void *user, const char *name, const char **attributes) {
  Ssml_PivotTable_startElementHandler(user, name, attributes);
}
void XMLCALL endElement(void *user, const char *name) { Ssml_PivotTable_endElementHandler(user, name); }
} // namespace

// The parser's user data must be the Ssml_Context, because the handlers cast it without a check of
// its type.
void Ssml_PivotTable_setHandlers(XML_Parser parser) {
  XML_SetElementHandler(parser, startElement, endElement);
  // Pivot data is read from attributes alone, so a text handler set earlier on this parser is
  // switched off.
  XML_SetCharacterDataHandler(parser, nullptr);
}
