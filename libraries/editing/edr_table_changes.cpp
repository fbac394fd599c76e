// The change kinds that record edits of spreadsheet tables: cells,
// dimensions, merges, unmerges, rows and columns added and deleted, and
// worksheets moved and deleted.

#include <string.h>

#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_focus.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/editing/edr_changeset.h"
#include "libraries/editing/edr_selection.h"
#include "libraries/editing/edr_table.h"
#include "libraries/excel/cell_edit.h"
#include "libraries/excel/cell_format.h"
#include "libraries/excel/compact_table.h"
#include "libraries/excel/formula_list.h"
#include "libraries/excel/workbook.h"
#include "libraries/formula/cell_entry.h"
#include "libraries/formula/ssheet_recalc.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style_rule.h"

namespace {

// Which parts of a cell record are present.
enum {
  Cell_OldStyle = 0x1,
  Cell_NewStyle = 0x2,
  Cell_OldText = 0x4,
  Cell_NewText = 0x8,
  Cell_OldFormat = 0x10,
  Cell_NewFormat = 0x20,
  Cell_OldBorder = 0x40,
  Cell_NewBorder = 0x80,
  Cell_OldRotation = 0x100,
  Cell_NewRotation = 0x200,
  // The cell had no record before: undo takes away the record that the
  // change made.
  Cell_WasAbsent = 0x1000
};

struct CellChange {
  int flags;
  int32_t row, column;
  Edr_StyleRule *oldRule, *newRule;
  uint16_t *oldText, *newText;
  CompactTable_CellFormat *oldFormat, *newFormat;
  CompactTable_CellBorder oldBorder, newBorder;
  int16_t oldRotation, newRotation;
  // The cell's XF before: the style, border and rotation parts do not
  // carry its number format, so undo puts the XF itself back.
  uint16_t oldXf;
};

struct DimensionChange {
  int hasNewSize;
  int isRow;
  int32_t index;
  int32_t oldSize, newSize;
  // A column's stored width (1/256 character) before: the length above
  // does not give it back exactly.
  uint16_t oldChars;
};

struct MergeChange {
  CompactTable_MergeArea *oldArea, *newArea;
};

struct UnmergeChange {
  CompactTable_MergeArea *areas;
  int count;
  CompactTable_MergeArea *area;
};

struct LinesChange {
  int isRow;
  int32_t index, count;
};

struct SheetMove {
  int from, to;
};

struct SheetDelete {
  int position;
  CompactTable_Worksheet *sheet; // counted reference
};

CompactTable *tableOf(Edr_ChangeSet_Change *c) {
  CompactTable **slot = c->first != nullptr ? Edr_getCompactTableData(c->first) : nullptr;
  return slot != nullptr ? *slot : nullptr;
}

CompactTable *tableOf(Edr_Obj obj) {
  if (obj == nullptr || Edr_getObjectType(obj) != Edr_ObjectType_CompactTable) return nullptr;
  CompactTable **slot = Edr_getCompactTableData(obj);
  return slot != nullptr ? *slot : nullptr;
}

bool recording(Edr *doc) { return Edr_ChangeSet_isTransactionStarted(doc) > 0; }

/* ---- number-format clones ---- */

// A copy of the record that keeps any shared string it names alive until
// the copy is freed.
CompactTable_CellFormat *cloneFormat(CompactTable_Workbook *wb, const CompactTable_CellFormat *f, bool counted) {
  if (f == nullptr) return nullptr;
  CompactTable_CellFormat *copy;
  if (CompactTable_CellFormat_hasOwnString(f)) {
    copy = CompactTable_createCellFormat(f->type, f->row, f->column, CompactTable_CellFormat_inlineText(f));
    if (copy == nullptr) return nullptr;
    uint16_t *text = copy->value.string.text;
    *copy = *f;
    copy->value.string.text = text;
  } else {
    copy = CompactTable_createCellFormat(f->type, f->row, f->column, nullptr);
    if (copy == nullptr) return nullptr;
    *copy = *f;
    if (counted && f->type == CompactTable_Value_String && f->sharedString >= 0 && wb != nullptr)
      CompactTable_SharedString_addRef(wb, f->sharedString);
  }
  copy->pooled = 0; // the copy has a block of its own
  return copy;
}

void destroyFormat(CompactTable_Workbook *wb, CompactTable_CellFormat *f) {
  if (f == nullptr) return;
  if (f->type == CompactTable_Value_String && f->sharedString >= 0 && wb != nullptr)
    CompactTable_SharedString_release(wb, f->sharedString);
  CompactTable_CellFormat_destroy(f);
}

/* ---- the cell kind ---- */

int cellDestroy(Edr *, Edr_ChangeSet_Change *c) {
  auto *d = (CellChange *)c->data;
  if (d == nullptr) return 0;
  CompactTable *t = tableOf(c);
  CompactTable_Workbook *wb = t != nullptr ? t->workbook : nullptr;
  Edr_StyleRule_destroy(d->oldRule);
  Edr_StyleRule_destroy(d->newRule);
  Pal_Mem_free(d->oldText);
  Pal_Mem_free(d->newText);
  destroyFormat(wb, d->oldFormat);
  destroyFormat(wb, d->newFormat);
  Pal_Mem_free(d);
  c->data = nullptr;
  return 0;
}

// The formula engine's refusals of an entered text (its block) count as
// success while a cell is brought back.
bool entryRefusal(int err) { return err >= 0x6700 && err <= 0x670B; }

// Takes away the cell record at the address (the cell had none before).
void dropCellRecord(CompactTable *t, const CompactTable_CellAddress *a) {
  CompactTable_CellStore *st = t->store;
  if (st == nullptr) return;
  int32_t i = CompactTable_findIndexForCell(t, a);
  if (i >= st->count || CompactTable_CellStore_row(st, i) != a->row || CompactTable_CellStore_column(st, i) != a->column) return;
  CompactTable_CellData *cell = CompactTable_CellStore_edit(st, i);
  if (cell == nullptr) return Error_setIgnoreErrOom();
  clearAllCellDataStrings(t->workbook, cell);
  CompactTable_CellStore_remove(st, i); // its chunk holds records now: nothing to allocate
  CompactTable_cellXfChanged(t);
}

int cellRestore(Edr *doc, Edr_ChangeSet_Change *c, bool undo) {
  auto *d = (CellChange *)c->data;
  CompactTable *t = tableOf(c);
  if (d == nullptr || t == nullptr) return 0;
  Kelda_Context *ctx = doc->context;
  CompactTable_CellAddress a = {d->row, d->column};
  int err = 0;
  if (d->flags & (undo ? Cell_OldStyle : Cell_NewStyle)) {
    const Edr_StyleRule *from = undo ? d->oldRule : d->newRule;
    Edr_StyleRule *rule = nullptr;
    err = from != nullptr ? Edr_StyleRule_copy(&rule, from) : Edr_StyleRule_create(&rule);
    int rotation = undo ? d->oldRotation : d->newRotation;
    if (err == 0) err = CompactTable_setCellAttributes(ctx, t, &a, &rule, &rotation);
    Edr_StyleRule_destroy(rule);
  }
  if (err == 0 && (d->flags & (undo ? Cell_OldText : Cell_NewText))) {
    static const uint16_t empty[1] = {0};
    const uint16_t *text = undo ? d->oldText : d->newText;
    err = CompactTable_setCellContent(ctx, t, &a, 0, 0, text != nullptr ? text : empty, 2);
    if (entryRefusal(err)) err = 0;
  }
  if (err == 0 && (d->flags & (undo ? Cell_OldFormat : Cell_NewFormat))) {
    const CompactTable_CellFormat *from = undo ? d->oldFormat : d->newFormat;
    CompactTable_CellData *cell = from != nullptr ? CompactTable_getCellContainingAddress(t, &a, 0) : nullptr;
    if (from != nullptr && cell == nullptr) {
      err = Error_OutOfMemory;
    } else if (from != nullptr) {
      // The sheet's records hold no reference of their own to a shared
      // string: the copy handed over is not counted.
      CompactTable_CellFormat *fresh = cloneFormat(t->workbook, from, false);
      if (fresh == nullptr) {
        err = Error_OutOfMemory;
      } else {
        fresh->xf = cell->xfIndex;
        int changed = 0;
        err = CompactTable_setCellFormat(ctx, t, fresh, 2, &changed, 0);
      }
    }
  }
  if (err == 0 && (d->flags & (undo ? Cell_OldBorder : Cell_NewBorder))) {
    err = CompactTable_setCellBorder(ctx, t, &a, undo ? &d->oldBorder : &d->newBorder, 0);
    if (err == 0) Edr_recalculateNeeded(doc);
  }
  if (err == 0 && undo && (d->flags & Cell_WasAbsent)) dropCellRecord(t, &a);
  if (err == 0 && undo && !(d->flags & Cell_WasAbsent)) {
    CompactTable_CellData *cell = CompactTable_getCellAtAddress(t, &a, 0);
    if (cell != nullptr && t->workbook != nullptr && d->oldXf < t->workbook->xfCount) {
      cell->xfIndex = d->oldXf;
      CompactTable_cellXfChanged(t);
    }
  }
  return err;
}

int cellRevert(Edr *doc, Edr_ChangeSet_Change *c) { return cellRestore(doc, c, true); }
int cellApply(Edr *doc, Edr_ChangeSet_Change *c) { return cellRestore(doc, c, false); }

const Edr_ChangeSet_VTable CellKind = {cellRevert, cellApply, cellDestroy};

// Records one cell: its whole old state and the new part named by flags.
int recordCell(Edr *doc, Edr_Obj table, int32_t row, int32_t column, int flags, const Edr_StyleRule *rule,
               const uint16_t *text, const CompactTable_CellFormat *format) {
  if (!recording(doc)) return 0;
  CompactTable *t = tableOf(table);
  if (t == nullptr) return Error_Edit_NotTable;
  auto *d = (CellChange *)Pal_Mem_calloc(1, sizeof(CellChange));
  if (d == nullptr) return Error_OutOfMemory;
  Edr_ChangeSet_Change change = {};
  change.first = table;
  change.kind = &CellKind;
  change.data = d;
  d->flags = flags;
  d->row = row;
  d->column = column;
  CompactTable_CellAddress a = {row, column};
  Kelda_Context *ctx = doc->context;
  int err = 0;
  // Reading a cell's style or border makes its record: a cell without one
  // gives the parts that a record made later would need taken away.
  if (CompactTable_getCellAtAddress(t, &a, 0) == nullptr) {
    d->flags |= Cell_WasAbsent | Cell_OldText;
  } else {
    d->oldXf = CompactTable_getCellAtAddress(t, &a, 0)->xfIndex;
    err = CompactTable_getCellAttributes(t, &a, &d->oldRule, 1);
    if (err == 0) d->flags |= Cell_OldStyle;
    CompactTable_CellAddress at = a;
    if (err == 0) err = CompactTable_getCellContent(ctx, t, &at, &d->oldText);
    if (err == 0) d->flags |= Cell_OldText;
    if (err == 0) err = CompactTable_getCellBorder(ctx, t, &a, &d->oldBorder);
    if (err == 0) {
      d->flags |= Cell_OldBorder | Cell_OldRotation;
      d->oldRotation = (int16_t)CompactTable_getRawRotation(t, &a);
    }
  }
  CompactTable_CellFormat scratch;
  const CompactTable_CellFormat *old = err == 0 ? CompactTable_getCellValue(t, &a, &scratch) : nullptr;
  if (old != nullptr) {
    d->oldFormat = cloneFormat(t->workbook, old, true);
    if (d->oldFormat == nullptr) err = Error_OutOfMemory;
    d->flags |= Cell_OldFormat;
  }
  if (err == 0 && (flags & Cell_NewStyle) && rule != nullptr) err = Edr_StyleRule_copy(&d->newRule, rule);
  if (err == 0 && (flags & Cell_NewText) && text != nullptr) {
    d->newText = ustrdup(text);
    if (d->newText == nullptr) err = Error_OutOfMemory;
  }
  if (err == 0 && (flags & Cell_NewFormat)) {
    if (format == nullptr) {
      d->flags &= ~Cell_NewFormat;
    } else {
      d->newFormat = cloneFormat(t->workbook, format, true);
      if (d->newFormat == nullptr) err = Error_OutOfMemory;
    }
  }
  if (err == 0) return Edr_ChangeSet_addTransaction(doc, change);
  cellDestroy(doc, &change);
  return err;
}

/* ---- style-only changes ---- */

// A style rule shared by the records of consecutive cells of one table
// that were given an equal rule (a whole column styled alike holds one
// copy). It holds the records' one reference to the table: a reference per
// record would overflow the object's count on a long column.
struct SharedRule {
  int32_t references;
  Edr_StyleRule *rule;
  Edr_Obj table; // claimed
};

// The document's newest shared rule, for its next record to reuse; not a
// reference of its own: cleared when the rule goes. Each document keeps its
// own, so that one document's edits never displace another's (nor meet
// them unlocked).
SharedRule *newestRule(Edr *doc) {
  void **slot = Edr_ChangeSet_newestRuleSlot(doc);
  return slot != nullptr ? (SharedRule *)*slot : nullptr;
}

void setNewestRule(Edr *doc, SharedRule *r) {
  void **slot = Edr_ChangeSet_newestRuleSlot(doc);
  if (slot != nullptr) *slot = r;
}

void releaseRule(Edr *doc, SharedRule *r) {
  if (r == nullptr || --r->references > 0) return;
  if (newestRule(doc) == r) setNewestRule(doc, nullptr);
  if (r->table != nullptr) Edr_Object_releaseReference(doc, r->table);
  Edr_StyleRule_destroy(r->rule);
  Pal_Mem_free(r);
}

// A cell given a new style keeps the style parts it had as indexes (its
// text, value and borders do not change); redo applies the rule again.
struct StyleChange {
  int32_t row, column;
  uint16_t oldRule, oldFont, oldXf;
  uint8_t absent; // the cell had no record: undo takes it away
  SharedRule *rule;
};

CompactTable *styleTable(const StyleChange *d) { return d != nullptr && d->rule != nullptr ? tableOf(d->rule->table) : nullptr; }

int styleDestroy(Edr *doc, Edr_ChangeSet_Change *c) {
  auto *d = (StyleChange *)c->data;
  if (d != nullptr) releaseRule(doc, d->rule);
  Pal_Mem_free(d);
  c->data = nullptr;
  return 0;
}

int styleRevert(Edr *, Edr_ChangeSet_Change *c) {
  auto *d = (StyleChange *)c->data;
  CompactTable *t = styleTable(d);
  if (t == nullptr) return 0;
  CompactTable_CellAddress a = {d->row, d->column};
  if (d->absent) {
    dropCellRecord(t, &a);
    return 0;
  }
  CompactTable_CellData *cell = CompactTable_getCellAtAddress(t, &a, 0);
  if (cell == nullptr || t->workbook == nullptr || d->oldXf >= t->workbook->xfCount) return 0;
  cell->ruleIndex = d->oldRule;
  cell->fontIndex = d->oldFont;
  cell->xfIndex = d->oldXf;
  CompactTable_cellXfChanged(t);
  return 0;
}

int styleApply(Edr *doc, Edr_ChangeSet_Change *c) {
  auto *d = (StyleChange *)c->data;
  CompactTable *t = styleTable(d);
  if (t == nullptr) return 0;
  CompactTable_CellAddress a = {d->row, d->column};
  Edr_StyleRule *rule = nullptr;
  int err = Edr_StyleRule_copy(&rule, d->rule->rule);
  if (err == 0) err = CompactTable_setCellAttributes(doc->context, t, &a, &rule, nullptr);
  Edr_StyleRule_destroy(rule);
  return err;
}

const Edr_ChangeSet_VTable StyleKind = {styleRevert, styleApply, styleDestroy};

int recordStyle(Edr *doc, Edr_Obj table, int32_t row, int32_t column, const Edr_StyleRule *rule) {
  if (!recording(doc)) return 0;
  CompactTable *t = tableOf(table);
  if (t == nullptr) return Error_Edit_NotTable;
  if (rule == nullptr) return Error_MissingArgument;
  auto *d = (StyleChange *)Pal_Mem_calloc(1, sizeof(StyleChange));
  if (d == nullptr) return Error_OutOfMemory;
  d->row = row;
  d->column = column;
  CompactTable_CellAddress a = {row, column};
  const CompactTable_CellData *cell = CompactTable_getCellAtAddress(t, &a, 0);
  if (cell == nullptr) {
    d->absent = 1;
  } else {
    d->oldRule = cell->ruleIndex;
    d->oldFont = cell->fontIndex;
    d->oldXf = cell->xfIndex;
  }
  SharedRule *newest = newestRule(doc);
  if (newest != nullptr && newest->table == table && Edr_StyleRule_areRulesEqual(newest->rule, rule)) {
    d->rule = newest;
    d->rule->references++;
  } else {
    auto *shared = (SharedRule *)Pal_Mem_calloc(1, sizeof(SharedRule));
    int err = shared == nullptr ? Error_OutOfMemory : Edr_StyleRule_copy(&shared->rule, rule);
    if (err == 0) err = Edr_Object_claimReference(doc, table);
    if (err != 0) {
      if (shared != nullptr) Edr_StyleRule_destroy(shared->rule);
      Pal_Mem_free(shared);
      Pal_Mem_free(d);
      return err;
    }
    shared->references = 1;
    shared->table = table;
    d->rule = shared;
    setNewestRule(doc, shared);
  }
  Edr_ChangeSet_Change change = {};
  change.kind = &StyleKind;
  change.data = d;
  int err = Edr_ChangeSet_addTransaction(doc, change);
  if (err != 0) styleDestroy(doc, &change);
  return err;
}

/* ---- dimensions ---- */

int dimensionSet(Edr *doc, CompactTable *t, const DimensionChange *d, int32_t size) {
  if (d->isRow)
    CompactTable_setRowHeight(doc->context, t, d->index, size);
  else
    CompactTable_setColwFromInches(doc->context, t, d->index, size);
  return 0;
}

int dimensionRevert(Edr *doc, Edr_ChangeSet_Change *c) {
  auto *d = (DimensionChange *)c->data;
  CompactTable *t = tableOf(c);
  if (d == nullptr || t == nullptr) return 0;
  int err = dimensionSet(doc, t, d, d->oldSize);
  if (err == 0 && !d->isRow && d->oldChars != 0 && d->index < t->sizes->columnCount) {
    t->sizes->columnChars[d->index] = d->oldChars;
    CompactTable_setColumnWidths(t);
  }
  return err;
}

int dimensionApply(Edr *doc, Edr_ChangeSet_Change *c) {
  auto *d = (DimensionChange *)c->data;
  CompactTable *t = tableOf(c);
  return d != nullptr && t != nullptr && d->hasNewSize ? dimensionSet(doc, t, d, d->newSize) : 0;
}

int freeData(Edr *, Edr_ChangeSet_Change *c) {
  Pal_Mem_free(c->data);
  c->data = nullptr;
  return 0;
}

const Edr_ChangeSet_VTable DimensionKind = {dimensionRevert, dimensionApply, freeData};

int recordDimension(Edr *doc, Edr_Obj table, int isRow, int32_t index, int hasNewSize, int32_t newSize) {
  if (!recording(doc)) return 0;
  CompactTable *t = tableOf(table);
  if (t == nullptr) return Error_Edit_NotTable;
  auto *d = (DimensionChange *)Pal_Mem_calloc(1, sizeof(DimensionChange));
  if (d == nullptr) return Error_OutOfMemory;
  d->hasNewSize = hasNewSize;
  d->isRow = isRow != 0;
  d->index = index;
  d->newSize = newSize;
  d->oldSize = isRow ? CompactTable_getRowHeight(t, index) : CompactTable_getInchesFromColw(t, index);
  if (!isRow && t->sizes != nullptr && index >= 0 && index < t->sizes->columnCount)
    d->oldChars = t->sizes->columnChars[index];
  Edr_ChangeSet_Change change = {};
  change.first = table;
  change.kind = &DimensionKind;
  change.data = d;
  return Edr_ChangeSet_addTransaction(doc, change);
}

/* ---- merges ---- */

CompactTable_MergeArea *copyArea(const CompactTable_MergeArea *a) {
  if (a == nullptr) return nullptr;
  auto *copy = (CompactTable_MergeArea *)Pal_Mem_malloc(sizeof(CompactTable_MergeArea));
  if (copy != nullptr) *copy = *a;
  return copy;
}

int mergeRevert(Edr *doc, Edr_ChangeSet_Change *c) {
  auto *d = (MergeChange *)c->data;
  CompactTable *t = tableOf(c);
  if (d == nullptr || t == nullptr) return 0;
  if (d->newArea != nullptr) return CompactTable_removeMergeArea(doc->context, t, d->newArea);
  if (d->oldArea != nullptr) return CompactTable_addMergeArea(doc->context, t, d->oldArea, 1);
  return 0;
}

int mergeApply(Edr *doc, Edr_ChangeSet_Change *c) {
  auto *d = (MergeChange *)c->data;
  CompactTable *t = tableOf(c);
  if (d == nullptr || t == nullptr || d->newArea == nullptr) return 0;
  return CompactTable_addMergeArea(doc->context, t, d->newArea, 0);
}

int mergeDestroy(Edr *, Edr_ChangeSet_Change *c) {
  auto *d = (MergeChange *)c->data;
  if (d != nullptr) {
    Pal_Mem_free(d->oldArea);
    Pal_Mem_free(d->newArea);
  }
  return freeData(nullptr, c);
}

const Edr_ChangeSet_VTable MergeKind = {mergeRevert, mergeApply, mergeDestroy};

int recordMerge(Edr *doc, Edr_Obj table, const CompactTable_MergeArea *oldArea, const CompactTable_MergeArea *newArea) {
  auto *d = (MergeChange *)Pal_Mem_calloc(1, sizeof(MergeChange));
  if (d == nullptr) return Error_OutOfMemory;
  Edr_ChangeSet_Change change = {};
  change.first = table;
  change.kind = &MergeKind;
  change.data = d;
  d->oldArea = copyArea(oldArea);
  d->newArea = copyArea(newArea);
  if ((oldArea != nullptr && d->oldArea == nullptr) || (newArea != nullptr && d->newArea == nullptr)) {
    mergeDestroy(doc, &change);
    return Error_OutOfMemory;
  }
  return Edr_ChangeSet_addTransaction(doc, change);
}

// The addresses of the existing cell records in the rows first..last and
// columns first..last (an owned array, null when none).
int existingCells(CompactTable *t, int32_t firstRow, int32_t firstColumn, int32_t lastRow, int32_t lastColumn,
                  CompactTable_CellAddress **out, int32_t *count) {
  *out = nullptr;
  *count = 0;
  CompactTable_CellStore *st = t->store;
  if (st == nullptr) return 0;
  CompactTable_CellAddress from = {firstRow, 0};
  int32_t start = CompactTable_findIndexForCell(t, &from);
  int32_t n = 0;
  for (int32_t i = start; i < st->count && CompactTable_CellStore_row(st, i) <= lastRow; i++) {
    const CompactTable_CellData c = CompactTable_CellStore_copy(st, i);
    if (c.row >= firstRow && c.column >= firstColumn && c.column <= lastColumn) n++;
  }
  if (n == 0) return 0;
  auto *a = (CompactTable_CellAddress *)Pal_Mem_malloc((size_t)n * sizeof(CompactTable_CellAddress));
  if (a == nullptr) return Error_OutOfMemory;
  int32_t k = 0;
  for (int32_t i = start; i < st->count && CompactTable_CellStore_row(st, i) <= lastRow; i++) {
    const CompactTable_CellData c = CompactTable_CellStore_copy(st, i);
    if (c.row >= firstRow && c.column >= firstColumn && c.column <= lastColumn) a[k++] = {c.row, c.column};
  }
  *out = a;
  *count = n;
  return 0;
}

/* ---- unmerges ---- */

int unmergeRevert(Edr *doc, Edr_ChangeSet_Change *c) {
  auto *d = (UnmergeChange *)c->data;
  CompactTable *t = tableOf(c);
  int err = 0;
  for (int i = 0; d != nullptr && t != nullptr && err == 0 && i < d->count; i++)
    err = CompactTable_addMergeArea(doc->context, t, &d->areas[i], 1);
  return err;
}

int unmergeApply(Edr *doc, Edr_ChangeSet_Change *c) {
  auto *d = (UnmergeChange *)c->data;
  CompactTable *t = tableOf(c);
  if (d == nullptr || t == nullptr || d->area == nullptr) return 0;
  return CompactTable_removeMergeArea(doc->context, t, d->area);
}

int unmergeDestroy(Edr *, Edr_ChangeSet_Change *c) {
  auto *d = (UnmergeChange *)c->data;
  if (d != nullptr) {
    Pal_Mem_free(d->areas);
    Pal_Mem_free(d->area);
  }
  return freeData(nullptr, c);
}

const Edr_ChangeSet_VTable UnmergeKind = {unmergeRevert, unmergeApply, unmergeDestroy};

/* ---- rows and columns ---- */

int linesAddRevert(Edr *doc, Edr_ChangeSet_Change *c) {
  auto *d = (LinesChange *)c->data;
  return d != nullptr ? Edr_Table_deleteInternal(doc, c->first, !d->isRow, d->index, d->count) : 0;
}

int linesAddApply(Edr *doc, Edr_ChangeSet_Change *c) {
  auto *d = (LinesChange *)c->data;
  return d != nullptr ? Edr_Table_addInternal(doc, c->first, !d->isRow, d->index, d->count, 1) : 0;
}

// Undo of a deletion: the lines come back blank, without the formats a new
// line takes from its neighbours; the cell records before refill them.
int linesDeleteRevert(Edr *doc, Edr_ChangeSet_Change *c) {
  auto *d = (LinesChange *)c->data;
  if (d == nullptr) return 0;
  CompactTable *t = tableOf(c);
  int err = Edr_Table_addInternal(doc, c->first, !d->isRow, d->index, d->count, 1);
  for (int32_t i = 0; err == 0 && t != nullptr && i < d->count; i++)
    removeAllCellsFromRowOrColumn(t, d->isRow ? d->index + i : -1, d->isRow ? -1 : d->index + i);
  if (err == 0 && t != nullptr && t->content != nullptr) err = CompactTable_FillContentArray(t);
  return err;
}

const Edr_ChangeSet_VTable LinesAddKind = {linesAddRevert, linesAddApply, freeData};
// Undo brings the lines back, redo deletes them again.
const Edr_ChangeSet_VTable LinesDeleteKind = {linesDeleteRevert, linesAddRevert, freeData};

int recordLines(Edr *doc, Edr_Obj table, const Edr_ChangeSet_VTable *kind, int isRow, int32_t index, int32_t count) {
  auto *d = (LinesChange *)Pal_Mem_calloc(1, sizeof(LinesChange));
  if (d == nullptr) return Error_OutOfMemory;
  d->isRow = isRow != 0;
  d->index = index;
  d->count = count;
  Edr_ChangeSet_Change change = {};
  change.first = table;
  change.kind = kind;
  change.data = d;
  return Edr_ChangeSet_addTransaction(doc, change);
}

struct Dependents {
  Edr *doc;
  Edr_Obj table;
};

int recordDependent(void *data, int32_t row, int32_t column) {
  auto *d = (Dependents *)data;
  return recordCell(d->doc, d->table, row, column, 0, nullptr, nullptr, nullptr);
}

// A formula of some sheet naming the edited sheet, as it was before the
// lines went: undo puts it back (after the lines came back) and works the
// sheet out again; redo leaves the deletion to rewrite it.
struct FormulaKept {
  CompactTable *table;
  CompactTable_Formula *saved;
};

CompactTable_Formula *copyFormula(const CompactTable_Formula *f) {
  CompactTable_Formula *g = CompactTable_Formula_createWithCode(f->bytecode, f->totalLength);
  if (g == nullptr) return nullptr;
  g->row = f->row;
  g->column = f->column;
  g->kind = f->kind;
  g->flags = f->flags;
  g->sharedIndex = f->sharedIndex;
  g->tokenLength = f->tokenLength;
  g->totalLength = f->totalLength;
  return g;
}

int formulaKeptRevert(Edr *doc, Edr_ChangeSet_Change *c) {
  auto *d = (FormulaKept *)c->data;
  if (d == nullptr || d->saved == nullptr) return 0;
  CompactTable_Formula *g = copyFormula(d->saved);
  if (g == nullptr) return Error_OutOfMemory;
  int changed = 0;
  int err = CompactTable_setCellFormula(d->table, g, &changed); // takes g, freed when it fails
  if (err == 0) Error_signalOomIfOom(SSheet_recalc(doc->context, d->table, nullptr, 0, 1));
  return err;
}

int formulaKeptApply(Edr *, Edr_ChangeSet_Change *) { return 0; }

int formulaKeptDestroy(Edr *doc, Edr_ChangeSet_Change *c) {
  auto *d = (FormulaKept *)c->data;
  if (d != nullptr) CompactTable_Formula_destroy(d->saved);
  return freeData(doc, c);
}

const Edr_ChangeSet_VTable FormulaKeptKind = {formulaKeptRevert, formulaKeptApply, formulaKeptDestroy};

int recordOtherDependent(void *data, CompactTable *table, const CompactTable_Formula *f) {
  auto *dep = (Dependents *)data;
  if (f->tokenLength < 2 || f->bytecode == nullptr || f->range != nullptr) return 0;
  auto *d = (FormulaKept *)Pal_Mem_calloc(1, sizeof(FormulaKept));
  if (d == nullptr) return Error_OutOfMemory;
  d->table = table;
  d->saved = copyFormula(f);
  if (d->saved == nullptr) {
    Pal_Mem_free(d);
    return Error_OutOfMemory;
  }
  Edr_ChangeSet_Change change = {};
  change.first = dep->table;
  change.kind = &FormulaKeptKind;
  change.data = d;
  int err = Edr_ChangeSet_addTransaction(dep->doc, change);
  if (err != 0) formulaKeptDestroy(dep->doc, &change);
  return err;
}

/* ---- deleted lines kept whole ---- */

// What undo of a deletion of rows or columns needs beside the cells it
// records one by one: the lines' cells that a run can hold (plain numbers,
// truth values, errors and shared strings, merged with no other cell and
// without a formula record), kept in runs of a store of their own; the
// formula runs holding cells of the lines; and the runs whose formulas read
// the lines, and the formula records reading them. Each run is a copy with
// its model. Undo, once the lines are back, puts the cells into the sheet's
// runs, the runs and formulas back in place, and works the sheet out again. Each shared string kept is counted until the
// record goes.
struct LinesKept {
  CompactTable *table;
  CompactTable_CellStore cells;
  CompactTable_FormulaRuns runs;
  // Copies of the formula records reading the lines, as they were.
  CompactTable_Formula **formulas;
  int32_t formulaCount, formulaCapacity;
};

int linesKeptDestroy(Edr *doc, Edr_ChangeSet_Change *c) {
  auto *d = (LinesKept *)c->data;
  if (d != nullptr) {
    CompactTable_Workbook *wb = d->table != nullptr ? d->table->workbook : nullptr;
    for (int32_t i = 0; wb != nullptr && i < d->cells.count; i++) {
      CompactTable_CellData cell = CompactTable_CellStore_copy(&d->cells, i);
      if (cell.type == CompactTable_CellType_SharedString) CompactTable_SharedString_release(wb, cell.sharedString);
    }
    CompactTable_CellStore_clear(&d->cells, nullptr, nullptr);
    CompactTable_FormulaRuns_destroy(&d->runs);
    for (int32_t i = 0; i < d->formulaCount; i++) CompactTable_Formula_destroy(d->formulas[i]);
    Pal_Mem_free(d->formulas);
  }
  return freeData(doc, c);
}

// Keeps a copy of the plain cell, packed as the store's chunks fill.
int keepCell(LinesKept *d, const CompactTable_CellData *cell) {
  CompactTable_CellStore *st = &d->cells;
  const CompactTable_CellChunk *last = st->chunkCount > 0 ? &st->chunks[st->chunkCount - 1] : nullptr;
  if (last != nullptr && last->cells != nullptr && last->count >= CompactTable_CellStore_ChunkCells &&
      CompactTable_CellStore_packLast(st, 1, nullptr, nullptr) != 0)
    return Error_OutOfMemory;
  if (CompactTable_CellStore_append(st, cell) == nullptr) return Error_OutOfMemory;
  if (cell->type == CompactTable_CellType_SharedString) CompactTable_SharedString_addRef(d->table->workbook, cell->sharedString);
  return 0;
}

int keepRun(LinesKept *d, const CompactTable_FormulaRun *run) {
  for (int32_t k = 0; k < d->runs.count; k++)
    if (d->runs.runs[k].column == run->column && d->runs.runs[k].firstRow == run->firstRow) return 0;
  CompactTable_Formula *model = copyFormula(run->model);
  if (model == nullptr ||
      CompactTable_growArray((void **)&d->runs.runs, &d->runs.capacity, (int64_t)d->runs.count + 1,
                             sizeof(CompactTable_FormulaRun)) != 0) {
    CompactTable_Formula_destroy(model);
    return Error_OutOfMemory;
  }
  d->runs.runs[d->runs.count++] = {run->column, run->firstRow, run->lastRow, model};
  return 0;
}

// Keeps a copy of a formula record reading the lines: 0, or 2 for one a
// copy would not give back whole (an array's, a data table's, one kept as
// text), for the caller to record otherwise.
int keepFormula(LinesKept *d, const CompactTable_Formula *f) {
  if (f->tokenLength < 2 || f->bytecode == nullptr || f->range != nullptr || f->input != nullptr) return 2;
  CompactTable_Formula *copy = copyFormula(f);
  if (copy == nullptr || CompactTable_growArray((void **)&d->formulas, &d->formulaCapacity, (int64_t)d->formulaCount + 1,
                                                sizeof *d->formulas) != 0) {
    CompactTable_Formula_destroy(copy);
    return Error_OutOfMemory;
  }
  d->formulas[d->formulaCount++] = copy;
  return 0;
}

// Puts the cell kept back into the sheet: into its runs where they can
// take it, else as a record.
int restoreCell(CompactTable *t, const CompactTable_CellData *cell) {
  CompactTable_CellAddress a = {cell->row, cell->column};
  int err = CompactTable_CellStore_insertHeld(t->store, CompactTable_findIndexForCell(t, &a), cell);
  if (err == 1) return Error_OutOfMemory;
  if (err == 2) {
    CompactTable_CellData *made = CompactTable_getCellAtAddress(t, &a, 1);
    if (made == nullptr) return Error_OutOfMemory;
    clearAllCellDataStrings(t->workbook, made);
    *made = *cell;
  }
  if (cell->type == CompactTable_CellType_SharedString) CompactTable_SharedString_addRef(t->workbook, cell->sharedString);
  return 0;
}

// Takes every formula of the column's rows first to last away: runs inside
// go, a run across an end keeps its part outside (the part below a run of
// its own, its model the formula of its new first row), records go (a
// shared group's master handing its role to no other cell).
int clearFormulas(CompactTable *t, int32_t column, int32_t first, int32_t last) {
  CompactTable_FormulaRuns &runs = t->formulaRuns;
  for (int32_t k = 0; k < runs.count; k++) {
    CompactTable_FormulaRun &run = runs.runs[k];
    if (run.column != column || run.lastRow < first || run.firstRow > last) continue;
    if (run.lastRow > last) {
      auto *code = (uint8_t *)Pal_Mem_malloc(run.model->totalLength > 0 ? run.model->totalLength : 1);
      if (code == nullptr) return Error_OutOfMemory;
      CompactTable_Formula f;
      CompactTable_FormulaRun_formulaAt(&run, last + 1, &f, code);
      CompactTable_Formula *model = copyFormula(&f);
      Pal_Mem_free(code);
      if (model == nullptr || CompactTable_growArray((void **)&runs.runs, &runs.capacity, (int64_t)runs.count + 1,
                                                     sizeof(CompactTable_FormulaRun)) != 0) {
        CompactTable_Formula_destroy(model);
        return Error_OutOfMemory;
      }
      // The array may have moved.
      runs.runs[runs.count++] = {column, last + 1, runs.runs[k].lastRow, model};
    }
    CompactTable_FormulaRun &cut = runs.runs[k];
    if (cut.firstRow < first) {
      cut.lastRow = first - 1;
      continue;
    }
    CompactTable_Formula_destroy(cut.model);
    runs.runs[k] = runs.runs[--runs.count];
    k--;
  }
  CompactTable_FormulaRuns_sort(&runs);
  // The records go as they are: a master hands no role on, the group being
  // put back as it was.
  struct Range {
    int32_t column, first, last;
  } range = {column, first, last};
  if (t->formulas != nullptr)
    ArrayListPtr_enumerate(t->formulas, [](void *p, void *data) {
      auto *f = (const CompactTable_Formula *)p;
      auto *r = (const Range *)data;
      return f != nullptr && f->column == r->column && f->row >= r->first && f->row <= r->last ? -3 : 0;
    }, &range);
  return 0;
}

// Puts a run kept back: over the run of the same cells, else in the place
// of the formulas of its cells.
int restoreRun(CompactTable *t, const CompactTable_FormulaRun *kept) {
  CompactTable_FormulaRuns &runs = t->formulaRuns;
  for (int32_t k = 0; k < runs.count; k++) {
    CompactTable_FormulaRun &run = runs.runs[k];
    if (run.column != kept->column || run.firstRow != kept->firstRow || run.lastRow != kept->lastRow) continue;
    CompactTable_Formula *model = copyFormula(kept->model);
    if (model == nullptr) return Error_OutOfMemory;
    CompactTable_Formula_destroy(run.model);
    run.model = model;
    return 0;
  }
  int err = clearFormulas(t, kept->column, kept->firstRow, kept->lastRow);
  if (err != 0) return err;
  CompactTable_Formula *model = copyFormula(kept->model);
  if (model == nullptr || CompactTable_growArray((void **)&runs.runs, &runs.capacity, (int64_t)runs.count + 1,
                                                 sizeof(CompactTable_FormulaRun)) != 0) {
    CompactTable_Formula_destroy(model);
    return Error_OutOfMemory;
  }
  runs.runs[runs.count++] = {kept->column, kept->firstRow, kept->lastRow, model};
  CompactTable_FormulaRuns_sort(&runs);
  return 0;
}

int linesKeptRevert(Edr *doc, Edr_ChangeSet_Change *c) {
  auto *d = (LinesKept *)c->data;
  CompactTable *t = d != nullptr ? d->table : nullptr;
  if (t == nullptr || t->store == nullptr) return 0;
  int err = 0;
  for (int32_t i = 0; err == 0 && i < d->cells.count; i++) {
    CompactTable_CellData cell = CompactTable_CellStore_copy(&d->cells, i);
    err = restoreCell(t, &cell);
  }
  CompactTable_cellXfChanged(t);
  for (int32_t k = 0; err == 0 && k < d->runs.count; k++) err = restoreRun(t, &d->runs.runs[k]);
  // Each record in the place of what its cell holds now, as it was: a
  // shared group's master stays its master.
  for (int32_t i = 0; err == 0 && i < d->formulaCount; i++) {
    const CompactTable_Formula *f = d->formulas[i];
    if (CompactTable_findFormulaRun(t, f->row, f->column) != nullptr) err = clearFormulas(t, f->column, f->row, f->row);
    CompactTable_Formula *g = err == 0 ? copyFormula(f) : nullptr;
    if (err == 0) err = g == nullptr ? Error_OutOfMemory : CompactTable_addFormulaToList(&t->formulas, g); // takes g
  }
  if (err == 0) Error_signalOomIfOom(SSheet_recalc(doc->context, t, nullptr, 0, 1));
  if (err == 0 && t->content != nullptr) err = CompactTable_FillContentArray(t);
  return err;
}

int linesKeptApply(Edr *, Edr_ChangeSet_Change *) { return 0; }

const Edr_ChangeSet_VTable LinesKeptKind = {linesKeptRevert, linesKeptApply, linesKeptDestroy};

bool sameArea(const CompactTable_MergeArea &a, const CompactTable_MergeArea &b) {
  return a.firstColumn == b.firstColumn && a.firstRow == b.firstRow && a.lastColumn == b.lastColumn &&
         a.lastRow == b.lastRow;
}

/* ---- worksheets ---- */

CompactTable_Workbook *workbookOf(Edr *doc) { return CompactTable_Workbook_retrieveFromEdrLocked(doc); }

int sheetMoveRevert(Edr *doc, Edr_ChangeSet_Change *c) {
  auto *d = (SheetMove *)c->data;
  CompactTable_Workbook *wb = workbookOf(doc);
  return d != nullptr && wb != nullptr ? CompactTable_Workbook_moveWorksheet(wb, d->to - 1, d->from - 1) : 0;
}

int sheetMoveApply(Edr *doc, Edr_ChangeSet_Change *c) {
  auto *d = (SheetMove *)c->data;
  CompactTable_Workbook *wb = workbookOf(doc);
  return d != nullptr && wb != nullptr ? CompactTable_Workbook_moveWorksheet(wb, d->from - 1, d->to - 1) : 0;
}

const Edr_ChangeSet_VTable SheetMoveKind = {sheetMoveRevert, sheetMoveApply, freeData};

int sheetDeleteRevert(Edr *doc, Edr_ChangeSet_Change *c) {
  auto *d = (SheetDelete *)c->data;
  CompactTable_Workbook *wb = workbookOf(doc);
  if (d == nullptr || wb == nullptr || d->sheet == nullptr) return 0;
  return CompactTable_Workbook_addWorksheetByIndex(wb, d->sheet, d->position - 1);
}

int sheetDeleteApply(Edr *doc, Edr_ChangeSet_Change *c) {
  auto *d = (SheetDelete *)c->data;
  CompactTable_Workbook *wb = workbookOf(doc);
  return d != nullptr && wb != nullptr ? CompactTable_Workbook_deleteWorksheet(wb, d->position - 1) : 0;
}

int sheetDeleteDestroy(Edr *, Edr_ChangeSet_Change *c) {
  auto *d = (SheetDelete *)c->data;
  if (d != nullptr) CompactTable_Worksheet_destroy(d->sheet);
  return freeData(nullptr, c);
}

const Edr_ChangeSet_VTable SheetDeleteKind = {sheetDeleteRevert, sheetDeleteApply, sheetDeleteDestroy};

} // namespace

int Edr_ChangeSet_CompactTable_initialise(Edr *doc) {
  Edr_ChangeSet_setVTable(doc, Edr_ChangeSet_Kind_Cell, &CellKind);
  Edr_ChangeSet_setVTable(doc, Edr_ChangeSet_Kind_RowColumnSize, &DimensionKind);
  Edr_ChangeSet_setVTable(doc, Edr_ChangeSet_Kind_Merge, &MergeKind);
  Edr_ChangeSet_setVTable(doc, Edr_ChangeSet_Kind_Unmerge, &UnmergeKind);
  Edr_ChangeSet_setVTable(doc, Edr_ChangeSet_Kind_AddRowsColumns, &LinesAddKind);
  Edr_ChangeSet_setVTable(doc, Edr_ChangeSet_Kind_DeleteRowsColumns, &LinesDeleteKind);
  Edr_ChangeSet_setVTable(doc, Edr_ChangeSet_Kind_MoveSheet, &SheetMoveKind);
  Edr_ChangeSet_setVTable(doc, Edr_ChangeSet_Kind_DeleteSheet, &SheetDeleteKind);
  return 0;
}

int Edr_ChangeSet_CompactTable_addStyleChange(Edr *doc, Edr_Obj table, int32_t row, int32_t column,
                                              const Edr_StyleRule *rule) {
  // Styling a merge area's first cell restyles the whole area: that
  // record keeps the rule it had, which undo spreads over the area again.
  CompactTable *t = tableOf(table);
  CompactTable_CellAddress a = {row, column};
  if (t != nullptr && CompactTable_isMergedCell(t, &a))
    return recordCell(doc, table, row, column, Cell_NewStyle, rule, nullptr, nullptr);
  return recordStyle(doc, table, row, column, rule);
}

int Edr_ChangeSet_CompactTable_addTextChange(Edr *doc, Edr_Obj table, int32_t row, int32_t column,
                                             const uint16_t *text) {
  return recordCell(doc, table, row, column, Cell_NewText, nullptr, text, nullptr);
}

int Edr_ChangeSet_CompactTable_addFormatChange(Edr *doc, Edr_Obj table, int32_t row, int32_t column,
                                               const CompactTable_CellFormat *format) {
  return recordCell(doc, table, row, column, Cell_NewFormat, nullptr, nullptr, format);
}

int Edr_ChangeSet_CompactTable_addDimensionChange(Edr *doc, Edr_Obj table, int isRow, int32_t index,
                                                  int32_t newSize) {
  return recordDimension(doc, table, isRow, index, 1, newSize);
}

int Edr_ChangeSet_CompactTable_addMergeChange(Edr *doc, Edr_Obj table, const CompactTable_MergeArea *area) {
  if (!recording(doc)) return 0;
  CompactTable *t = tableOf(table);
  if (t == nullptr) return Error_Edit_NotTable;
  if (area == nullptr) return Error_MissingArgument;
  // Merging moves content to the first cell and takes the others away: the
  // cells that exist, and the first cell, are brought back by undo.
  CompactTable_CellAddress *cells = nullptr;
  int32_t count = 0;
  int err = existingCells(t, area->firstRow, area->firstColumn, area->lastRow, area->lastColumn, &cells, &count);
  bool firstSeen = false;
  for (int32_t i = 0; err == 0 && i < count; i++) {
    firstSeen = firstSeen || (cells[i].row == area->firstRow && cells[i].column == area->firstColumn);
    err = recordCell(doc, table, cells[i].row, cells[i].column, 0, nullptr, nullptr, nullptr);
  }
  Pal_Mem_free(cells);
  if (err == 0 && !firstSeen) err = recordCell(doc, table, area->firstRow, area->firstColumn, 0, nullptr, nullptr, nullptr);
  if (err == 0) err = recordMerge(doc, table, nullptr, area);
  return err;
}

int Edr_ChangeSet_CompactTable_addUnmergeChange(Edr *doc, Edr_Obj table, const CompactTable_MergeArea *area) {
  if (!recording(doc)) return 0;
  CompactTable *t = tableOf(table);
  if (t == nullptr) return Error_Edit_NotTable;
  if (area == nullptr) return Error_MissingArgument;
  auto *d = (UnmergeChange *)Pal_Mem_calloc(1, sizeof(UnmergeChange));
  if (d == nullptr) return Error_OutOfMemory;
  Edr_ChangeSet_Change change = {};
  change.first = table;
  change.kind = &UnmergeKind;
  change.data = d;
  int err = CompactTable_retrieveMergeAreas(nullptr, t, area, &d->areas, &d->count);
  if (err == 0) {
    d->area = copyArea(area);
    if (d->area == nullptr) err = Error_OutOfMemory;
  }
  if (err == 0) return Edr_ChangeSet_addTransaction(doc, change);
  unmergeDestroy(doc, &change);
  return err;
}

int Edr_ChangeSet_CompactTable_addTableAddChange(Edr *doc, Edr_Obj table, int isRow, int32_t index, int32_t count) {
  if (!recording(doc)) return 0;
  if (tableOf(table) == nullptr) return Error_Edit_NotTable;
  return recordLines(doc, table, &LinesAddKind, isRow, index, count);
}

namespace {

// Records a line's cell that a run cannot hold, or that a column's undo
// does not keep whole, with the merge area it lies in (once each).
int recordLineCell(Edr *doc, Edr_Obj table, CompactTable *t, const CompactTable_CellAddress &a,
                   CompactTable_MergeArea **seen, int *seenCount) {
  int err = recordCell(doc, table, a.row, a.column, 0, nullptr, nullptr, nullptr);
  if (err != 0 || !CompactTable_isMergedCell(t, &a)) return err;
  CompactTable_CellAddress first = a, end = a;
  CompactTable_getAddressOfCellContainingAddress(t, &a, &first, &end);
  CompactTable_MergeArea area = {first.column, first.row, end.column, end.row};
  for (int k = 0; k < *seenCount; k++)
    if (sameArea((*seen)[k], area)) return 0;
  auto *grown = (CompactTable_MergeArea *)Pal_Mem_realloc(*seen, ((size_t)*seenCount + 1) * sizeof area);
  if (grown == nullptr) return Error_OutOfMemory;
  *seen = grown;
  (*seen)[(*seenCount)++] = area;
  return recordMerge(doc, table, &area, nullptr);
}

// Whether the undo of a line's deletion can keep the cell whole: a plain
// cell of a run's kind, merged with no other.
bool keepable(CompactTable *t, const CompactTable_CellData &cell) {
  if (!CompactTable_CellStore_isPlainNumber(&cell) && !CompactTable_CellStore_isPlainString(&cell)) return false;
  CompactTable_CellAddress a = {cell.row, cell.column};
  return !CompactTable_isMergedCell(t, &a);
}

// Keeps the runs and records of the shared group (its other cells), which
// a removed master's role moves through.
int keepGroup(LinesKept *kept, const CompactTable *t, int32_t group) {
  int err = 0;
  for (int32_t k = 0; err == 0 && k < t->formulaRuns.count; k++) {
    const CompactTable_FormulaRun &run = t->formulaRuns.runs[k];
    if (run.model->kind == CompactTable_Formula_Shared && run.model->sharedIndex == group) err = keepRun(kept, &run);
  }
  for (int i = 0; err == 0 && t->formulas != nullptr && i < ArrayListPtr_size(t->formulas); i++) {
    void *p = nullptr;
    ArrayListPtr_get(t->formulas, i, &p);
    auto *f = (const CompactTable_Formula *)p;
    if (f != nullptr && f->kind == CompactTable_Formula_Shared && f->sharedIndex == group) {
      err = keepFormula(kept, f);
      if (err == 2) err = 0; // a group's cells are plain formulas
    }
  }
  return err;
}

struct LinesDependents {
  Dependents dep;
  LinesKept *kept;
};

int keepDependentRun(void *data, const CompactTable_FormulaRun *run) { return keepRun(((LinesDependents *)data)->kept, run); }

// A formula record reading the lines: kept as a copy, or recorded with its
// cell where a copy would not give it back whole.
int keepDependent(void *data, int32_t row, int32_t column) {
  auto *d = (LinesDependents *)data;
  CompactTable_CellAddress a = {row, column};
  const CompactTable_Formula *f = CompactTable_findCellFormula(d->kept->table, &a);
  int err = f != nullptr ? keepFormula(d->kept, f) : 2;
  return err == 2 ? recordDependent(&d->dep, row, column) : err;
}

// A line's cells and formulas for its undo: the runs holding cells of it,
// the cells a run can hold and their formula records (with the shared
// groups of the masters among them) kept whole in *kept, the other cells
// recorded one by one.
int recordLine(Edr *doc, Edr_Obj table, CompactTable *t, bool rows, int32_t line, LinesKept *kept,
               CompactTable_MergeArea **seen, int *seenCount) {
  // The line's formula records, in order along it (the list is by row,
  // then column).
  const CompactTable_Formula **records = nullptr;
  int32_t count = 0, capacity = 0;
  int err = 0;
  for (int i = 0; err == 0 && t->formulas != nullptr && i < ArrayListPtr_size(t->formulas); i++) {
    void *p = nullptr;
    ArrayListPtr_get(t->formulas, i, &p);
    auto *f = (const CompactTable_Formula *)p;
    if (f == nullptr || (rows ? f->row : f->column) != line) continue;
    if (CompactTable_growArray((void **)&records, &capacity, (int64_t)count + 1, sizeof *records) != 0) err = Error_OutOfMemory;
    else records[count++] = f;
  }
  for (int32_t k = 0; err == 0 && k < t->formulaRuns.count; k++) {
    const CompactTable_FormulaRun &run = t->formulaRuns.runs[k];
    if (rows ? run.firstRow <= line && run.lastRow >= line : run.column == line) err = keepRun(kept, &run);
  }
  CompactTable_CellAddress *cells = nullptr;
  int32_t n = 0;
  if (err == 0)
    err = rows ? existingCells(t, line, 0, line, INT32_MAX, &cells, &n) : existingCells(t, 0, line, INT32_MAX, line, &cells, &n);
  for (int32_t i = 0, r = 0; err == 0 && i < n; i++) {
    CompactTable_CellData cell;
    if (!CompactTable_readCell(t, &cells[i], &cell, nullptr)) continue;
    int32_t place = rows ? cell.column : cell.row;
    while (r < count && (rows ? records[r]->column : records[r]->row) < place) r++;
    const CompactTable_Formula *f = r < count && (rows ? records[r]->column : records[r]->row) == place ? records[r] : nullptr;
    int kept2 = keepable(t, cell) ? 0 : 2;
    if (kept2 == 0 && f != nullptr) kept2 = keepFormula(kept, f);
    if (kept2 == 0 && f != nullptr && f->kind == CompactTable_Formula_SharedMaster) kept2 = keepGroup(kept, t, f->sharedIndex);
    if (kept2 == 0) err = keepCell(kept, &cell);
    else if (kept2 == 2) err = recordLineCell(doc, table, t, cells[i], seen, seenCount);
    else err = kept2;
  }
  Pal_Mem_free(cells);
  Pal_Mem_free(records);
  return err;
}

} // namespace

int Edr_ChangeSet_CompactTable_addTableDeleteChange(Edr *doc, Edr_Obj table, int isRow, int32_t index,
                                                    int32_t count) {
  if (!recording(doc)) return 0;
  CompactTable *t = tableOf(table);
  if (t == nullptr) return Error_Edit_NotTable;
  if (count <= 0) return 0;
  const CompactTable_TableSizes *z = t->sizes;
  int32_t lastRow = z != nullptr ? z->rowCount - 1 : 0, lastColumn = z != nullptr ? z->columnCount - 1 : 0;
  int32_t last = index + count - 1;
  // 1: the formulas of any sheet that reach into the deleted lines by the
  // sheet's name (undone last, once this sheet's cells are back), then the
  // cells whose formulas refer into them, the formula runs among them kept
  // whole (with the lines' own cells and runs, put back once the lines are).
  Dependents dep = {doc, table};
  const CompactTable_Workbook *wb = t->workbook;
  int err = 0;
  if (wb != nullptr)
    err = isRow ? CompactTable_findOtherSheetDependencies(t, index, 0, last, wb->lastColumn, recordOtherDependent, &dep)
                : CompactTable_findOtherSheetDependencies(t, 0, index, wb->lastRow, last, recordOtherDependent, &dep);
  if (err != 0) return err;
  auto *kept = (LinesKept *)Pal_Mem_calloc(1, sizeof(LinesKept));
  if (kept == nullptr) return Error_OutOfMemory;
  kept->table = t;
  kept->cells.strings = t->store != nullptr ? t->store->strings : nullptr;
  Edr_ChangeSet_Change keptChange = {};
  keptChange.first = table;
  keptChange.kind = &LinesKeptKind;
  keptChange.data = kept;
  LinesDependents ld = {dep, kept};
  err = isRow ? CompactTable_findDependentRuns(t, index, 0, last, lastColumn, keepDependent, keepDependentRun, &ld)
              : CompactTable_findDependentRuns(t, 0, index, lastRow, last, keepDependent, keepDependentRun, &ld);
  // 2: each line's cells, the merge areas they lie in, its size.
  CompactTable_MergeArea *seen = nullptr;
  int seenCount = 0;
  for (int32_t line = index; err == 0 && line <= last; line++) {
    err = recordLine(doc, table, t, isRow != 0, line, kept, &seen, &seenCount);
    if (err == 0) err = recordDimension(doc, table, isRow, line, 0, 0);
  }
  Pal_Mem_free(seen);
  // 3: what the lines keep whole, undone once they are back; then the
  // deletion itself.
  if (err == 0) {
    err = Edr_ChangeSet_addTransaction(doc, keptChange);
    if (err != 0) linesKeptDestroy(doc, &keptChange);
  } else {
    linesKeptDestroy(doc, &keptChange);
  }
  if (err == 0) err = recordLines(doc, table, &LinesDeleteKind, isRow, index, count);
  return err;
}

int Edr_ChangeSet_CompactTable_addMoveSlideChange(Edr *doc, int from, int to) {
  if (!recording(doc) || workbookOf(doc) == nullptr) return 0;
  auto *d = (SheetMove *)Pal_Mem_calloc(1, sizeof(SheetMove));
  if (d == nullptr) return Error_OutOfMemory;
  d->from = from;
  d->to = to;
  Edr_ChangeSet_Change change = {};
  change.kind = &SheetMoveKind;
  change.data = d;
  return Edr_ChangeSet_addTransaction(doc, change);
}

int Edr_ChangeSet_CompactTable_addDeleteSlideChange(Edr *doc, int position) {
  CompactTable_Workbook *wb = workbookOf(doc);
  if (!recording(doc) || wb == nullptr) return 0;
  auto *d = (SheetDelete *)Pal_Mem_calloc(1, sizeof(SheetDelete));
  if (d == nullptr) return Error_OutOfMemory;
  d->position = position;
  d->sheet = CompactTable_Workbook_getWorksheetRefByIndex(wb, position - 1);
  Edr_ChangeSet_Change change = {};
  change.kind = &SheetDeleteKind;
  change.data = d;
  return Edr_ChangeSet_addTransaction(doc, change);
}
