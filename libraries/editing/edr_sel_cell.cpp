// The cell selection kind.

#include "libraries/editing/edr_sel_cell.h"

#include <string.h>

#include "libraries/edr/edr_slot.h"
#include "libraries/layout/visual_traverse.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_text.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/editing/edr_changeset.h"
#include "libraries/editing/edr_editlock.h"
#include "libraries/editing/edr_sel_text.h"
#include "libraries/editing/edr_snippet.h"
#include "libraries/editing/edr_table.h"
#include "libraries/excel/cell_edit.h"
#include "libraries/excel/cell_format.h"
#include "libraries/excel/compact_table.h"
#include "libraries/excel/sheet_cells.h"
#include "libraries/formula/cell_entry.h"
#include "libraries/layout/static_object.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style_rule.h"

namespace {

// Separates a cell's text from the address of the cell it was copied from. No unit is zero, so a
// partial match at the end of a text stops at the terminator.
const uint16_t Marker[6] = {0x0003, 0x0006, 0x0005, 0x0014, 0x0018, 0x0012};
// Property names set on a snippet's group. A copied block carries the first two (its corners) and
// a single copied cell the third; the paste chooses its path by which of them can be read.
const uint16_t AddrStart[] = {'a', 'd', 'd', 'r', '_', '0', '0', 0};
const uint16_t AddrEnd[] = {'a', 'd', 'd', 'r', '_', '0', '1', 0};
const uint16_t AddrSingle[] = {'a', 'd', 'd', 'r', '_', '0', '2', 0};
const uint16_t Empty[1] = {0};


Edr_Sel_CellData *cellOf(Edr_Sel_VTable *vt) { return (Edr_Sel_CellData *)vt->data; }

// Null for a null object and for one that is not a compact table, which most callers turn into
// Error_Edit_NotTable. The edits look the sheet up again under each lock they take instead of
// keeping the pointer across an unlock.
CompactTable *sheetOf(Edr_Obj table) {
  if (table == nullptr || Edr_getObjectType(table) != Edr_ObjectType_CompactTable) return nullptr;
  CompactTable **slot = Edr_getCompactTableData(table);
  return slot != nullptr ? *slot : nullptr;
}

CompactTable_CellAddress startOf(const Edr_Sel_CellData *d) { return {(int32_t)d->startRow, (int32_t)d->startColumn}; }
CompactTable_CellAddress endOf(const Edr_Sel_CellData *d) { return {(int32_t)d->endRow, (int32_t)d->endColumn}; }

// Blocks are copied and destroyed under any lock a caller holds: their
// table is held by a counted reference, taken and dropped without a lock.
int claim(Edr *doc, Edr_Obj obj, Edr_Obj *out) {
  *out = nullptr;
  // A null object is a success that leaves *out null. After a failed claim *out is null too, so
  // cellDestroy has no reference to release.
  int err = obj != nullptr ? Edr_Object_claimReference(doc, obj) : 0;
  if (err == 0) *out = obj;
  return err;
}

/* ---- the address marker ---- */

// Up to digits characters of decimal digits, at least one: the value and
// the characters used.
int readNumber(const uint16_t *p, int32_t *value) {
  // Nine digits at most keep the value within int32_t (999999999). A tenth digit stays unread, and
  // readAddress then fails because it expects a space or the end there. The result is 0 when p
  // does not start with a digit.
  int n = 0;
  int64_t v = 0;
  while (p[n] >= '0' && p[n] <= '9' && n < 9) v = v * 10 + (p[n++] - '0');
  *value = (int32_t)v;
  return n;
}

/* ---- spreadsheet errors as events ---- */

int eventCode(int err) {
  if (err == 0x6700) return 19;
  if (err >= 0x6701 && err <= 0x6706) return 21;
  if (err == 0x6707) return 20;
  if (err == 0x6708) return 22;
  if (err == 0x670A || err == 0x670B) return 23;
  return 0;
}

// 0x6709 lies inside the range but has no event code, so it counts as an ordinary error: it ends a
// run of entries and cancels the transaction instead of being shown as a refusal.
bool isSheetError(int err) { return err >= 0x6700 && err <= 0x670B && eventCode(err) != 0; }

// Reports a refused entry to the user (after the lock is let go).
int reportSheetError(Edr *doc, int err) {
  Edr_EditLock_assertUnlocked(doc, "Edr_Event_dispatchErrorActual");
  return Edr_Event_dispatchErrorActual(doc, doc->context, eventCode(err), err, nullptr);
}

int notifyEdited(Edr *doc) {
  Edr_EditLock_assertUnlocked(doc, "Edr_notifyDocManager");
  // A failure to set the flag does not stop the notification; its code only goes to
  // Error_signalOomIfOom.
  Error_signalOomIfOom(Edr_setEditedFlag(doc, 1));
  return Edr_notifyDocManager(doc);
}

// Enters text into one cell: recorded, parsed and stored under the write
// lock in a transaction level of its own. A refusal of the sheet comes
// back as its code with the cell unchanged and the level closed.
int enterText(Edr *doc, Edr_Obj table, int32_t row, int32_t column, const uint16_t *text) {
  if (text == nullptr || table == nullptr) return Error_MissingArgument;
  int err = Edr_EditLock_write(doc);
  if (err != 0) return err;
  CompactTable *t = sheetOf(table);
  err = t == nullptr ? (int)Error_Edit_NotTable : Edr_ChangeSet_startTransactionLocked(doc);
  if (err != 0) {
    Edr_EditLock_unlock(doc);
    return err;
  }
  // Edr_Sel_Cell_takeMarker cuts the text where the marker begins, so it works on a private copy
  // and the caller's text stays whole for the next cell.
  uint16_t *copy = ustrdup(text);
  // The source starts out as the target cell: text without a marker then gives offsets of 0. Text
  // copied from row 2, column 1 and entered at row 5, column 3 gives a column offset of 2 and a
  // row offset of 3.
  int32_t sourceRow = row, sourceColumn = column;
  if (copy == nullptr) err = Error_OutOfMemory;
  if (err == 0) Edr_Sel_Cell_takeMarker(copy, &sourceRow, &sourceColumn);
  // Recorded before the sheet is touched, while the cell still has its old content.
  if (err == 0) err = Edr_ChangeSet_CompactTable_addTextChange(doc, table, row, column, copy);
  CompactTable_CellAddress a = {row, column};
  // The sheet takes the column offset first.
  if (err == 0) err = CompactTable_setCellContent(doc->context, t, &a, column - sourceColumn, row - sourceRow, copy, 2);
  // A refusal closes the level with stop, because cancel discards the records of the open version,
  // which may belong to an outer transaction that already holds the cells entered before this one.
  if (err == 0 || isSheetError(err))
    Edr_ChangeSet_stopTransactionLocked(doc);
  else
    Edr_ChangeSet_cancelTransactionLocked(doc);
  Edr_EditLock_unlock(doc);
  Pal_Mem_free(copy);
  return err;
}

// After a run of entries: refusals become error events, the document is
// marked edited and its manager told.
int finishEntries(Edr *doc, int err) {
  // A refusal that was dispatched no longer counts as a failure: err becomes the dispatch's own
  // result, and on 0 the document is still marked edited, since other cells of the run may have
  // been changed. Must run with no document lock held.
  if (isSheetError(err)) {
    err = reportSheetError(doc, err);
    if (err != 0) return err;
  }
  if (err != 0) return err;
  return notifyEdited(doc);
}

// The addresses of the existing cell records of the block (owned array).
int existingInBlock(CompactTable *t, const Edr_Sel_CellData *d, CompactTable_CellAddress **out, int32_t *count) {
  *out = nullptr;
  *count = 0;
  CompactTable_CellStore *st = t->store;
  if (st == nullptr || d->endRow < d->startRow || d->endColumn < d->startColumn) return 0;
  // The search starts at column 0 of the first row, so that no record of that row is passed over;
  // the columns are filtered in the loop.
  CompactTable_CellAddress from = {(int32_t)d->startRow, 0};
  int32_t first = CompactTable_findIndexForCell(t, &from);
  int32_t n = 0;
  // The first pass counts and the second fills an array of exactly that size. Without a match the
  // function returns after the first pass with *out null and a count of 0.
  for (int pass = 0; pass < 2; pass++) {
    n = 0;
    // Relies on the store being ordered by row: the first record past endRow ends the scan, while
    // one in a wrong column is just skipped. For rows 1 to 2 and columns 1 to 2, record (1,5) is
    // skipped, (2,1) is taken and (3,0) ends the loop.
    for (int32_t i = first; i < st->count && (uint32_t)CompactTable_CellStore_row(st, i) <= d->endRow; i++) {
      const CompactTable_CellData c = CompactTable_CellStore_copy(st, i);
      if ((uint32_t)c.column < d->startColumn || (uint32_t)c.column > d->endColumn) continue;
      if (pass == 1) (*out)[n] = {c.row, c.column};
      n++;
    }
    if (pass == 0) {
      if (n == 0) return 0;
      *out = (CompactTable_CellAddress *)Pal_Mem_malloc((size_t)n * sizeof(CompactTable_CellAddress));
      if (*out == nullptr) return Error_OutOfMemory;
    }
  }
  *count = n;
  return 0;
}

// Calls fn for each existing cell of the block (read under the read lock
// first), asking every 1024 cells whether the engine is shutting down.
template <typename Fn> int eachExistingCell(Edr *doc, Edr_Sel_CellData *d, Fn fn) {
  // The addresses are collected first and the read lock is released before fn runs, because the
  // callbacks take the write lock themselves. Working from a list also keeps the walk steady when
  // fn changes the cell store. The first error from fn ends the walk.
  CompactTable_CellAddress *cells = nullptr;
  int32_t count = 0;
  Edr_readLockDocument(doc);
  CompactTable *t = sheetOf(d->table);
  int err = t == nullptr ? (int)Error_Edit_NotTable : existingInBlock(t, d, &cells, &count);
  Edr_readUnlockDocument(doc);
  Edr_Sel_Counters *counters = Edr_Sel_counters(doc->context);
  for (int32_t i = 0; err == 0 && i < count; i++) {
    if (i > 0 && (i & 1023) == 0 && (err = Pal_Thread_testShutdown(doc->context)) != 0) break;
    if (counters != nullptr) counters->cellVisits++;
    err = fn(cells[i]);
  }
  Pal_Mem_free(cells);
  return err;
}

/* ---- slots ---- */

Edr_Obj cellFirstObject(Edr *, Edr_Sel_VTable *vt) { return cellOf(vt)->table; }

// The table stands for the whole block, so fn runs once and its stop flag has nothing left to
// stop.
int cellForeach(Edr *doc, Edr_Sel_VTable *vt, Edr_Sel_ObjFn fn, void *data) {
  int stop = 0;
  return cellOf(vt)->table != nullptr ? fn(doc, cellOf(vt)->table, &stop, data) : 0;
}

// A block of cells counts as a selection whatever its cells hold, blank ones included.
int cellIsEmpty(Edr *, Edr_Sel_VTable *) { return 0; }

// The swap state takes part: the same rectangle dragged out from another corner is a different
// selection, because extending it would move another edge.
int cellEquals(Edr_Sel_VTable *a, Edr_Sel_VTable *b) {
  const Edr_Sel_CellData *x = cellOf(a), *y = cellOf(b);
  return x->swapState == y->swapState && x->startRow == y->startRow && x->startColumn == y->startColumn &&
         x->endRow == y->endRow && x->endColumn == y->endColumn;
}

int cellIntersects(Edr *, Edr_Sel_VTable *vt, Edr_Sel_VTable *other, int *flag) {
  *flag = 0;
  // The equals function serves as the tag of the kind. The data of another kind is not an
  // Edr_Sel_CellData, so it must not be read through cellOf; such a pair simply does not
  // intersect.
  if (other == nullptr || other->equals != vt->equals) return 0;
  Edr_Sel_CellData *d = cellOf(vt), *o = cellOf(other);
  CompactTable_CellAddress s = startOf(d), e = endOf(d), os = startOf(o), oe = endOf(o);
  *flag = CompactTable_CellAddress_cellWithinRange(&s, &e, &os, &oe) != 0;
  return 0;
}

// Also takes half-built blocks, with no data or no table yet, which is how the failure paths of
// cellCopy and Edr_Sel_Internal_createTableSelection use it. The reference is released before the
// data that holds the pointer is freed.
int cellDestroy(Edr *doc, Edr_Sel_VTable *vt) {
  if (vt == nullptr) return 0;
  if (vt->data != nullptr && cellOf(vt)->table != nullptr) Edr_Object_releaseReference(doc, cellOf(vt)->table);
  Pal_Mem_free(vt->data);
  Pal_Mem_free(vt);
  return 0;
}

int cellCopy(Edr *doc, Edr_Sel_VTable *vt, Edr_Sel_VTable **out) {
  *out = nullptr;
  Edr_Sel_VTable *n = nullptr;
  int err = Edr_Sel_createCellVTable(nullptr, &n);
  if (err != 0) return err;
  *cellOf(n) = *cellOf(vt);
  // The struct copy brought along a table pointer for which the new block holds no reference. It
  // is cleared until the claim succeeds; otherwise cellDestroy on the failure path would release
  // the original's reference.
  cellOf(n)->table = nullptr;
  err = claim(doc, cellOf(vt)->table, &cellOf(n)->table);
  if (err != 0) {
    cellDestroy(doc, n);
    return err;
  }
  *out = n;
  return 0;
}

// Each output may be null. The table comes back with a reference of its own that the caller must
// release, and when that claim fails the addresses are left unwritten. The corners are given as
// stored, without sorting them.
int cellGetCells(Edr *doc, Edr_Sel_VTable *vt, Edr_Obj *table, void *start, void *end) {
  Edr_Sel_CellData *d = cellOf(vt);
  if (table != nullptr) {
    *table = nullptr;
    if (d->table != nullptr) {
      int err = Edr_Object_claimReference(doc, d->table);
      if (err != 0) return err;
      *table = d->table;
    }
  }
  if (start != nullptr) *(CompactTable_CellAddress *)start = startOf(d);
  if (end != nullptr) *(CompactTable_CellAddress *)end = endOf(d);
  return 0;
}

int cellGetTableColumnRow(Edr *doc, Edr_Sel_VTable *vt, Edr_Obj *table, int32_t *firstColumn, int32_t *firstRow,
                          int32_t *lastColumn, int32_t *lastRow) {
  Edr_Sel_CellData *d = cellOf(vt);
  // Unlike cellGetCells this sorts the corners, so first is never greater than last, and it hands
  // out the table as a claimed handle. The numbers are written before the claim and stand even if
  // it fails.
  if (firstColumn != nullptr) *firstColumn = (int32_t)(d->startColumn < d->endColumn ? d->startColumn : d->endColumn);
  if (lastColumn != nullptr) *lastColumn = (int32_t)(d->startColumn < d->endColumn ? d->endColumn : d->startColumn);
  if (firstRow != nullptr) *firstRow = (int32_t)(d->startRow < d->endRow ? d->startRow : d->endRow);
  if (lastRow != nullptr) *lastRow = (int32_t)(d->startRow < d->endRow ? d->endRow : d->startRow);
  if (table == nullptr) return 0;
  *table = nullptr;
  return d->table != nullptr ? Edr_Obj_claimHandle(doc, d->table, table) : 0;
}

// On success the caller owns *text and frees it with Pal_Mem_free, as cellCopyToSnippet does. It
// is set to null first, so a caller may free it after an error as well.
int cellText(Edr *doc, Edr_Obj table, int32_t row, int32_t column, uint16_t **text) {
  if (doc == nullptr || text == nullptr) return Error_MissingArgument;
  *text = nullptr;
  Edr_readLockDocument(doc);
  CompactTable *t = sheetOf(table);
  CompactTable_CellAddress a = {row, column};
  int err = t == nullptr ? (int)Error_Edit_NotTable : CompactTable_getCellContent(doc->context, t, &a, text);
  Edr_readUnlockDocument(doc);
  return err;
}

int cellGetAsText(Edr *doc, Edr_Sel_VTable *vt, uint16_t **text) {
  Edr_Sel_CellData *d = vt != nullptr ? cellOf(vt) : nullptr;
  if (d == nullptr) return Error_MissingArgument;
  // The start cell alone speaks for the block.
  return cellText(doc, d->table, (int32_t)d->startRow, (int32_t)d->startColumn, text);
}

int cellGetCellText(Edr *doc, Edr_Sel_VTable *vt, int32_t row, int32_t column, uint16_t **text) {
  return cellText(doc, cellOf(vt)->table, row, column, text);
}

// Sets every cell of the block that lies on the sheet to the text.
int cellSetText(Edr *doc, Edr_Sel_VTable *vt, const uint16_t *text) {
  if (doc == nullptr || text == nullptr) return Error_MissingArgument;
  Edr_Sel_CellData *d = cellOf(vt);
  Edr_readLockDocument(doc);
  CompactTable *t = sheetOf(d->table);
  // The sheet's size is read once and the lock released, because enterText takes the write lock
  // for each cell. Without a sheet both sizes are 0 and the loops do nothing.
  uint32_t rows = t != nullptr && t->sizes != nullptr ? (uint32_t)t->sizes->rowCount : 0;
  uint32_t columns = t != nullptr && t->sizes != nullptr ? (uint32_t)t->sizes->columnCount : 0;
  Edr_readUnlockDocument(doc);
  int err = 0, refused = 0;
  uint32_t n = 0;
  Edr_Sel_Counters *counters = Edr_Sel_counters(doc->context);
  // Visits blank positions too, unlike the walks over existing cells, so the limits of the sheet
  // matter: a block reaching far past the last row ends at rowCount. The same test keeps the
  // unsigned counter from running on when endRow is the largest uint32_t.
  for (uint32_t r = d->startRow; err == 0 && r <= d->endRow && r < rows; r++)
    for (uint32_t c = d->startColumn; err == 0 && c <= d->endColumn && c < columns; c++) {
      if (++n % 1024 == 0 && (err = Pal_Thread_testShutdown(doc->context)) != 0) break;
      if (counters != nullptr) counters->cellVisits++;
      err = enterText(doc, d->table, (int32_t)r, (int32_t)c, text);
      // A refused cell does not keep the others from getting the text. The refusal is remembered
      // and err cleared; after the loops the last one is reported once.
      if (isSheetError(err)) {
        refused = err;
        err = 0;
      }
    }
  return finishEntries(doc, err != 0 ? err : refused);
}

int cellSetCellText(Edr *doc, Edr_Sel_VTable *vt, intptr_t row, intptr_t column, const uint16_t *text) {
  if (doc == nullptr || text == nullptr) return Error_MissingArgument;
  // row and column are addresses on the sheet, not offsets into the block.
  return finishEntries(doc, enterText(doc, cellOf(vt)->table, (int32_t)row, (int32_t)column, text));
}

// Empties the existing cells of the block; the block survives.
int cellErase(Edr *doc, Edr_Sel_VTable **vt) {
  if (doc == nullptr || vt == nullptr || *vt == nullptr) return Error_MissingArgument;
  Edr_Sel_CellData *d = cellOf(*vt);
  int refused = 0;
  // Positions without a record are already blank, so the cost follows the number of records and
  // not the size of the block. Each cell goes through enterText with an empty text, which records
  // it for undo.
  int err = eachExistingCell(doc, d, [&](CompactTable_CellAddress a) {
    int e = enterText(doc, d->table, a.row, a.column, Empty);
    if (isSheetError(e)) refused = e;
    // Returning 0 for a refusal keeps the walk going; other errors end it.
    return isSheetError(e) ? 0 : e;
  });
  return finishEntries(doc, err != 0 ? err : refused);
}

// Here format is the address of a string pointer that receives the start cell's format string,
// whereas cellSetCellFormat takes the string itself through the same type.
int cellGetCellFormat(Edr *doc, Edr_Sel_VTable *vt, void *format) {
  if (doc == nullptr || format == nullptr) return Error_MissingArgument;
  Edr_Sel_CellData *d = cellOf(vt);
  Edr_readLockDocument(doc);
  CompactTable *t = sheetOf(d->table);
  CompactTable_CellAddress a = startOf(d);
  int err = t == nullptr ? (int)Error_Edit_NotTable
                         : CompactTable_getCellFormatString(doc->context, t, &a, (uint16_t **)format);
  Edr_readUnlockDocument(doc);
  return err;
}

// Gives the existing cells of the block the number format.
int cellSetCellFormat(Edr *doc, Edr_Sel_VTable *vt, void *format) {
  if (doc == nullptr || format == nullptr) return Error_MissingArgument;
  const uint16_t *code = (const uint16_t *)format;
  Edr_Sel_CellData *d = cellOf(vt);
  // No transaction level is opened here, unlike in enterText: the records go to whatever
  // transaction the caller has open. The first error ends the walk, and the manager is then not
  // told.
  int err = eachExistingCell(doc, d, [&](CompactTable_CellAddress a) {
    int e = Edr_EditLock_write(doc);
    if (e != 0) return e;
    CompactTable *t = sheetOf(d->table);
    CompactTable_CellFormat *value = nullptr;
    // The parsed form is needed just for the change record and is freed after it; the sheet is
    // given the format string.
    e = CompactTable_getCellFormatFromString(doc->context, t, &a, code, &value);
    if (e == 0) e = Edr_ChangeSet_CompactTable_addFormatChange(doc, d->table, a.row, a.column, value);
    Pal_Mem_free(value);
    if (e == 0) e = CompactTable_setCellFormatString(doc->context, t, &a, code);
    Edr_EditLock_unlock(doc);
    return e;
  });
  return err != 0 ? err : notifyEdited(doc);
}

// The object argument is ignored; the rule returned is that of the block's start cell.
int cellGetStyleRule(Edr *doc, Edr_Sel_VTable *vt, Edr_Obj, Edr_StyleRule **rule) {
  if (rule == nullptr) return Error_MissingArgument;
  *rule = nullptr;
  Edr_Sel_CellData *d = cellOf(vt);
  Edr_readLockDocument(doc);
  CompactTable *t = sheetOf(d->table);
  CompactTable_CellAddress a = startOf(d);
  int err = t == nullptr ? (int)Error_Edit_NotTable : CompactTable_getCellAttributes(t, &a, rule, 1);
  Edr_readUnlockDocument(doc);
  return err;
}

// A plain, case-sensitive search for the letters, which also matches inside a longer property
// name. The answer merely decides whether the cells are refitted. The inner loop cannot pass the
// end of css, because the terminator differs from each letter of the name.
bool mentionsFontSize(const uint16_t *css) {
  static const char Name[] = "font-size";
  for (const uint16_t *p = css; *p != 0; p++) {
    int i = 0;
    while (Name[i] != 0 && p[i] == (uint16_t)Name[i]) i++;
    if (Name[i] == 0) return true;
  }
  return false;
}

// Refits the cell's row (and a number's column) to a new font size, each
// change recorded beside the style's so that undo gives back the old size.
// Write lock held.
int refitCell(Edr *doc, Edr_Obj table, CompactTable *t, CompactTable_CellAddress a, const char *css) {
  Kelda_Context *ctx = doc->context;
  // Read before the resize, which changes the sheet directly and keeps no old sizes for the
  // records below.
  int32_t height = CompactTable_getRowHeight(t, a.row), width = CompactTable_getInchesFromColw(t, a.column);
  int err = CompactTable_resizeCellForStyle(ctx, t, &a, css);
  if (err == Error_BadArgument) return 0; // a sheet without style rules has nothing to measure with
  int32_t newHeight = CompactTable_getRowHeight(t, a.row), newWidth = CompactTable_getInchesFromColw(t, a.column);
  // The records read the old size from the sheet: it is put back for them.
  if (err == 0 && newHeight != height) {
    // With an old height of 300 and a new one of 400, the sheet goes back to 300, the record takes
    // 300 as old and 400 as new, and the sheet is set to 400 again. That last step runs even if
    // recording fails, so the sheet keeps the fitted size.
    CompactTable_setRowHeight(ctx, t, a.row, height);
    err = Edr_ChangeSet_CompactTable_addDimensionChange(doc, table, 1, a.row, newHeight);
    CompactTable_setRowHeight(ctx, t, a.row, newHeight);
  }
  if (err == 0 && newWidth != width) {
    CompactTable_setColwFromInches(ctx, t, a.column, width);
    // The 0 marks a column, as the 1 above marks a row.
    err = Edr_ChangeSet_CompactTable_addDimensionChange(doc, table, 0, a.column, newWidth);
    CompactTable_setColwFromInches(ctx, t, a.column, newWidth);
  }
  return err;
}

// Applies the CSS declarations to the existing cells of the block, each
// recorded, under the write lock cell by cell.
int cellSetStyle(Edr *doc, Edr_Sel_VTable *vt, const uint16_t *css) {
  if (doc == nullptr || css == nullptr) return Error_MissingArgument;
  Edr_Sel_CellData *d = cellOf(vt);
  if (d->table == nullptr) return 0;
  Kelda_Context *ctx = doc->context;
  if (ctx == nullptr || Edr_slot(ctx)->cssParserFuncs == nullptr) return Error_NotFound;
  // A new font size refits each cell's row (and a number's column).
  char *css8 = mentionsFontSize(css) ? Ustring_dupUnicodeToLatin1(css) : nullptr;
  // css8 is null either because no font size is mentioned or because the conversion failed; the
  // second search tells the two apart.
  if (css8 == nullptr && mentionsFontSize(css)) return Error_OutOfMemory;
  int err = eachExistingCell(doc, d, [&](CompactTable_CellAddress a) {
    // The lock is taken twice per cell: the present rule is fetched under the read lock, the CSS
    // is merged with no lock held, and the write lock covers just the recording and the storing.
    Edr_readLockDocument(doc);
    CompactTable *t = sheetOf(d->table);
    Edr_StyleRule *rule = nullptr;
    int e = CompactTable_getCellAttributes(t, &a, &rule, 0);
    Edr_readUnlockDocument(doc);
    // A cell without a rule starts from an empty one, so the merge has something to write into.
    if (e == 0 && rule == nullptr) e = Edr_StyleRule_create(&rule);
    if (e == 0) e = Edr_Sel_mergeCss(doc, rule, css);
    if (e == 0) e = Edr_EditLock_write(doc);
    if (e == 0) {
      // Looked up again, since the document was unlocked during the merge.
      t = sheetOf(d->table);
      e = t == nullptr ? (int)Error_Edit_NotTable : Edr_ChangeSet_CompactTable_addStyleChange(doc, d->table, a.row, a.column, rule);
      if (e == 0) e = CompactTable_setCellAttributes(ctx, t, &a, &rule, nullptr);
      // Done under the same write lock as the style, so that no reader of the document meets the
      // new font size in a row of the old height.
      if (e == 0 && css8 != nullptr) e = refitCell(doc, d->table, t, a, css8);
      Edr_EditLock_unlock(doc);
    }
    Edr_StyleRule_destroy(rule);
    return e;
  });
  Pal_Mem_free(css8);
  return err != 0 ? err : notifyEdited(doc);
}

int cellGetCapabilities(Edr *doc, Edr_Sel_VTable *vt, uint32_t *bits) {
  *bits = 0xC;
  Edr_Sel_CellData *d = cellOf(vt);
  if (d->table == nullptr) return 0;
  *bits |= 0x7C1;
  Edr_readLockDocument(doc);
  CompactTable *t = sheetOf(d->table);
  // sf and ef start as the raw corners, so without a sheet the comparison below falls back to the
  // addresses themselves.
  CompactTable_CellAddress s = startOf(d), e = endOf(d), sf = s, ef = e;
  if (t != nullptr) {
    CompactTable_getAddressOfCellContainingAddress(t, &s, &sf, nullptr);
    CompactTable_getAddressOfCellContainingAddress(t, &e, &ef, nullptr);
  }
  Edr_readUnlockDocument(doc);
  // Both corners are first mapped to the cell that contains them, so a merged area counts as one
  // cell. If (2,1) to (3,2) is merged, both ends map to the same address and the bit is set.
  if (CompactTable_CellAddress_isEqual(&sf, &ef)) *bits |= 0x2;
  return 0;
}

// The distance of a sheet's row from the sheet's top.
int64_t rowTopOf(const CompactTable *t, int32_t row) {
  // A row's top is the bottom of the row before it, and a row past the end is held at the bottom
  // of the last one. With three rows of 100 each, row 2 gives 200 and row 9 gives 300.
  if (t == nullptr || t->sizes == nullptr || row <= 0) return 0;
  return CompactTable_rowBottom(t->sizes, row < t->sizes->rowCount ? row - 1 : t->sizes->rowCount - 1);
}

int cellPopulateBoxList(Edr *doc, Edr_Sel_VTable *vt, Edr_Layout_StaticObject *laidOut, Point *first, Point *second,
                        int *mode) {
  Edr_Sel_CellData *d = cellOf(vt);
  CompactTable *t = sheetOf(d->table);
  if (t == nullptr || laidOut == nullptr) return Error_MissingArgument;
  (void)doc;
  CompactTable_Box a = {}, b = {};
  int err = CompactTable_getCellBounds(t, (int32_t)d->startColumn, (int32_t)d->startRow, nullptr, &a);
  if (err == 0) err = CompactTable_getCellBounds(t, (int32_t)d->endColumn, (int32_t)d->endRow, nullptr, &b);
  if (err != 0) return err;
  // The points are in the laid-out grid's own space, as its box is: the
  // caller places them on the page with the grid's offset.
  int64_t left = laidOut->box.x0, top = laidOut->box.y1;
  // Sheet coordinates are 0 at the top and negative below it, so y1 is the upper edge and y0 the
  // lower one. Taking the smallest and largest edges of both corner cells covers merged cells and
  // corners in either order.
  int64_t x0 = a.x0 < b.x0 ? a.x0 : b.x0, y0 = a.y0 < b.y0 ? a.y0 : b.y0;
  int64_t x1 = a.x1 > b.x1 ? a.x1 : b.x1, y1 = a.y1 > b.y1 ? a.y1 : b.y1;
  // A page of a tall sheet shows its rows from its top: nothing when the
  // cells lie on other pages, else the part on this one.
  int32_t pageFirst = 0, pageLast = -1;
  if (Layout_SheetCells_pageRows(laidOut, &pageFirst, &pageLast) && pageLast >= pageFirst) {
    int64_t pageTop = rowTopOf(t, pageFirst);
    // The page ends where the next page's first row begins, or at the sheet's full height when it
    // holds the last row.
    int64_t pageBottom = pageLast + 1 < t->sizes->rowCount ? rowTopOf(t, pageLast + 1) : t->sizes->totalHeight;
    // -y0 is the depth of the block's lower edge and -y1 that of its upper edge. A block that just
    // touches the page's edge is not on it. Mode 2 leaves both points unset.
    if (-y0 <= pageTop || -y1 >= pageBottom) {
      *mode = 2;
      return 0;
    }
    // For a page from 1000 to 2000 and cells from 900 to 1200, y1 becomes -1000 and y0 stays
    // -1200. Adding the page top then gives 0 and -200, measured from the top of this page's grid.
    if (-y1 < pageTop) y1 = -pageTop;
    if (-y0 > pageBottom) y0 = -pageBottom;
    y0 += pageTop, y1 += pageTop;
  }
  *first = Point{(int32_t)(left + x0), (int32_t)(top + y0)};
  *second = Point{(int32_t)(left + x1), (int32_t)(top + y1)};
  *mode = 1;
  return 0;
}

int cellGenerateTextSelection(Edr *, Edr_Sel_VTable *, Edr_Sel *sel, Edr_Sel **out) {
  *out = sel;
  return 0;
}

// The laid-out grid of a sheet's page whose rows start at row.
struct PageGrid {
  // The first row of the wanted page. pageGridCb fills box and sets found at the first grid that
  // matches.
  int32_t row;
  BoundingBox box;
  int found;
};

int pageGridCb(Edr_Layout_StaticObject *o, void *data, Edr_Layout_Page *, Layout_Container *, Point offset,
               int *stop) {
  auto *g = (PageGrid *)data;
  int32_t first = 0, last = 0;
  // A sheet is laid out as one grid per page; the first row shown tells them apart.
  if (o->kind != LayoutObject_CompactTable || !Layout_SheetCells_pageRows(o, &first, &last) || first != g->row)
    return 0;
  // The grid's box is moved by the object's own shift and by the offset handed to the callback.
  g->box = BoundingBox{o->box.x0 + o->dx + offset.x, o->box.y0 + o->dy + offset.y, o->box.x1 + o->dx + offset.x,
                       o->box.y1 + o->dy + offset.y};
  g->found = 1;
  *stop = 1;
  return 0;
}

// The first and last cell of the merged area (or the cell) under point,
// which is relative to the laid-out sheet on the page whose rows start at
// firstRow (the first page of a sheet starts at its first row).
int cellAt(Edr *doc, Edr_Obj table, const Point *point, int32_t firstRow, CompactTable_CellAddress *first,
           CompactTable_CellAddress *last) {
  if (point == nullptr) return Error_MissingArgument;
  PageGrid grid = {firstRow, {}, 0};
  // Only a later page needs the search. For the first page, or when no grid starts at firstRow,
  // the bounds of the whole object are used and firstRow goes back to 0, so that no page depth is
  // added below.
  int err = firstRow > 0 ? Edr_Visual_apply(doc, table, pageGridCb, &grid) : 0;
  if (err == 0 && !grid.found) {
    firstRow = 0;
    err = Edr_Visual_getSingleObjBounds(doc, table, &grid.box);
  }
  if (err != 0) return err;
  BoundingBox box = grid.box;
  Edr_readLockDocument(doc);
  CompactTable *t = sheetOf(table);
  // The point is measured upwards from the bottom of the box, the sheet downwards from its top. In
  // a box 1000 high, a point at 800 on a page that starts 3000 down gives 1000 - 800 + 3000 =
  // 3200.
  CompactTable_Point p = {point->x, (int64_t)(box.y1 - box.y0) - point->y + rowTopOf(t, firstRow)};
  err = t == nullptr ? (int)Error_Edit_NotTable : CompactTable_getCellAtPoint(t, &p, first, last);
  Edr_readUnlockDocument(doc);
  return err;
}

int cellReset(Edr *doc, Edr_Sel_VTable *vt, Edr_Obj obj, int32_t start, int, const Point *point, int mode,
              Edr_Sel **out) {
  *out = nullptr;
  Edr_Sel_CellData *d = cellOf(vt);
  // A block stays on its table: a point on another object cannot extend it.
  if (obj != d->table) return Error_Edit_NotEditable;
  if (Edr_getObjectType(obj) != Edr_ObjectType_CompactTable) return 0;
  CompactTable_CellAddress f = {}, l = {};
  int err = cellAt(doc, obj, point, start, &f, &l);
  if (err != 0) return err;
  // Bit 1 says that the columns have been swapped, bit 2 the rows: the edge where the selection
  // began is then stored as the end.
  int32_t swap = d->swapState;
  uint32_t sc = d->startColumn, ec = d->endColumn, sr = d->startRow, er = d->endRow;
  // Mode 7 sets the start edges. Mode 5 moves the edge where the selection began and mode 6 the
  // opposite one, and the swap bit tells which stored edge that is. In the remaining cases the
  // point sets the end. Columns and rows are decided separately.
  bool pointStartsColumns = mode == 7 || (mode == 5 && !(swap & 1)) || (mode == 6 && (swap & 1));
  bool pointStartsRows = mode == 7 || (mode == 5 && !(swap & 2)) || (mode == 6 && (swap & 2));
  if (pointStartsColumns)
    sc = (uint32_t)f.column;
  else
    ec = (uint32_t)l.column;
  if (pointStartsRows)
    sr = (uint32_t)f.row;
  else
    er = (uint32_t)l.row;
  // Columns 3 to 5, unswapped, in mode 6 with a point in column 1: the end becomes 1, the pair is
  // sorted to 1 to 3 and the bit is set. A following point in column 2 then replaces the start and
  // gives 2 to 3, so column 3 stays fixed.
  if (ec < sc) {
    uint32_t x = sc;
    sc = ec;
    ec = x;
    swap ^= 1;
  }
  if (er < sr) {
    uint32_t x = sr;
    sr = er;
    er = x;
    swap ^= 2;
  }
  CompactTable_CellAddress s = {(int32_t)sr, (int32_t)sc}, e = {(int32_t)er, (int32_t)ec};
  err = Edr_Sel_Internal_createTableSelection(doc, obj, &s, &e, out);
  // A new block starts with a swap state of 0, so it has to be carried over here or the next
  // extension would move the wrong edge.
  if (err == 0 && *out != nullptr) cellOf((*out)->vt)->swapState = swap;
  return err;
}

// width digits at least (more when the number needs them); the count.
int writeNumber(uint16_t *out, int32_t value, int width) {
  // Digits are produced lowest first and then written in reverse. An int32_t has at most ten, so
  // the buffer holds them and the padding of the widths used here. A negative value is written as
  // 0, and no terminator is added.
  char digits[12];
  int n = 0;
  uint32_t v = value < 0 ? 0 : (uint32_t)value;
  do {
    digits[n++] = (char)('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n < width) digits[n++] = '0';
  for (int i = 0; i < n; i++) out[i] = (uint16_t)digits[n - 1 - i];
  return n;
}

// "%07d %05d" of row and column.
void writeAddress(uint16_t *out, int32_t row, int32_t column) {
  // Row 12, column 3 gives "0000012 00003". Numbers longer than their width are written in full,
  // so out needs room for up to 22 units with the terminator.
  int n = writeNumber(out, row, 7);
  out[n++] = ' ';
  n += writeNumber(out + n, column, 5);
  out[n] = 0;
}

// Reads "row column" (digits, a space, digits, nothing after).
bool readAddress(const uint16_t *p, int32_t *row, int32_t *column) {
  // A missing property arrives as null and reads as no address. The outputs may be partly written
  // when the result is false, so they count only after a true result.
  if (p == nullptr) return false;
  int n = readNumber(p, row);
  if (n == 0 || p[n] != ' ') return false;
  int m = readNumber(p + n + 1, column);
  return m > 0 && p[n + 1 + m] == 0;
}

int setAddress(Edr *snippet, Edr_Obj group, const uint16_t *name, CompactTable_CellAddress a) {
  uint16_t text[24];
  writeAddress(text, a.row, a.column);
  return Edr_Obj_setW3CPropertyString(snippet, group, name, text);
}

int appendText(Edr *snippet, Edr_Obj group, const uint16_t *text) {
  // A null text still adds an empty text object. pasteBlock finds a cell by its position among the
  // group's children, so a skipped blank cell would shift all cells after it.
  return Edr_Primitive_text(snippet, group, Edr_InsertPosition_LastChild, nullptr, text != nullptr ? text : Empty,
                            text != nullptr ? ustrlen(text) : 0);
}

int cellCopyToSnippet(Edr *doc, Edr_Sel_VTable *vt, Edr *snippet, Edr_Obj section) {
  Edr_Sel_CellData *d = cellOf(vt);
  Edr_Obj group = nullptr;
  int err = Edr_Primitive_group(snippet, section, Edr_InsertPosition_LastChild, 0, &group);
  if (err != 0) return err;
  CompactTable_CellAddress s = startOf(d), e = endOf(d);
  if (CompactTable_CellAddress_isEqual(&s, &e)) {
    uint16_t *text = nullptr;
    err = cellText(doc, d->table, s.row, s.column, &text);
    if (err == 0) err = appendText(snippet, group, text);
    Pal_Mem_free(text);
    if (err == 0) err = setAddress(snippet, group, AddrSingle, s);
  } else {
    err = setAddress(snippet, group, AddrStart, s);
    if (err == 0) err = setAddress(snippet, group, AddrEnd, e);
    // One text object per cell, row by row and blank cells included; pasteBlock reads them back in
    // the same order.
    for (uint32_t r = d->startRow; err == 0 && r <= d->endRow; r++)
      for (uint32_t c = d->startColumn; err == 0 && c <= d->endColumn; c++) {
        uint16_t *text = nullptr;
        err = cellText(doc, d->table, (int32_t)r, (int32_t)c, &text);
        if (err == 0) err = appendText(snippet, group, text);
        Pal_Mem_free(text);
      }
  }
  Edr_Obj_releaseHandle(snippet, group);
  return err;
}

// text followed by the marker and the address (a new string).
uint16_t *withMarker(const uint16_t *text, int32_t row, int32_t column) {
  size_t n = ustrlen(text);
  // The marker takes 6 units and the address at most 22 with its terminator, so 32 extra units are
  // enough.
  auto *out = (uint16_t *)Pal_Mem_malloc((n + 32) * sizeof(uint16_t));
  if (out == nullptr) return nullptr;
  memcpy(out, text, n * sizeof(uint16_t));
  Edr_Sel_Cell_writeMarker(out + n, row, column);
  return out;
}

int pasteBlock(Edr *doc, Edr_Sel_CellData *d, Edr *snippet, Edr_Obj group, CompactTable_CellAddress from,
               CompactTable_CellAddress to) {
  // The size comes from the copied corners, not from the target block, of which only the start
  // cell is used. From (2,1) to (4,2) gives three rows and two columns.
  int32_t rows = to.row - from.row + 1, columns = to.column - from.column + 1;
  if (rows <= 0 || columns <= 0) return 0;
  // Room on the sheet: missing columns and rows are added after the last.
  Edr_readLockDocument(doc);
  CompactTable *t = sheetOf(d->table);
  int32_t haveRows = t != nullptr ? t->sizes->rowCount : 0, haveColumns = t != nullptr ? t->sizes->columnCount : 0;
  Edr_readUnlockDocument(doc);
  if (t == nullptr) return Error_Edit_NotTable;
  int err = 0;
  // Computed in 64 bits so that the sum cannot overflow. Four columns pasted at column 24 of a
  // sheet with 26 need 24 + 4 - 26 = 2 more; a result of 0 or less adds nothing.
  int64_t needColumns = (int64_t)d->startColumn + columns - haveColumns;
  int64_t needRows = (int64_t)d->startRow + rows - haveRows;
  if (needColumns > 0) err = Edr_Table_addColumn(doc, d->table, haveColumns, (int32_t)needColumns);
  if (err == 0 && needRows > 0) err = Edr_Table_addRow(doc, d->table, haveRows, (int32_t)needRows);
  Edr_readLockDocument(snippet);
  Edr_Obj child = Edr_getFirstObjectInGroup(group);
  Edr_readUnlockDocument(snippet);
  for (int32_t i = 0; err == 0 && i < rows && child != nullptr; i++)
    for (int32_t j = 0; err == 0 && j < columns && child != nullptr; j++) {
      // The snippet is locked just to read one child and step to the next, and is unlocked before
      // the text is entered into the document.
      Edr_readLockDocument(snippet);
      uint16_t *text = nullptr;
      if (Edr_getObjectType(child) == Edr_ObjectType_Text) {
        const Edr_Text *data = Edr_getTextData(child);
        if (data != nullptr && data->length > 0) {
          text = (uint16_t *)Pal_Mem_malloc(((size_t)data->length + 1) * sizeof(uint16_t));
          if (text == nullptr) {
            err = Error_OutOfMemory;
          } else {
            Edr_Text_copyChars(data, 0, data->length, text);
            text[data->length] = 0;
          }
        }
      }
      child = Edr_getNextObjectInGroup(child);
      Edr_readUnlockDocument(snippet);
      // A child that is blank or not a text still uses up its position, but the target cell keeps
      // what it has.
      if (err == 0 && text != nullptr) {
        // Each cell carries its own source address, so the offset is the same all over the block.
        // Copied from (2,1) and pasted at (5,3), the cell from (3,1) lands at (6,3), again three
        // rows and two columns on.
        uint16_t *marked = withMarker(text, from.row + i, from.column + j);
        if (marked == nullptr) err = Error_OutOfMemory;
        // Finishing each entry by itself reports a refusal at once and turns it into success, so
        // the paste goes on with the next cell.
        if (err == 0)
          err = finishEntries(doc, enterText(doc, d->table, (int32_t)d->startRow + i, (int32_t)d->startColumn + j, marked));
        Pal_Mem_free(marked);
      }
      Pal_Mem_free(text);
    }
  return err;
}

int cellPasteFromSnippet(Edr *doc, Edr_Sel **, Edr_Sel_VTable *vt, Edr *snippet, Edr_Obj section, int) {
  Edr_Sel_CellData *d = cellOf(vt);
  Edr_readLockDocument(snippet);
  Edr_Obj group = section != nullptr ? Edr_getFirstObjectInGroup(section) : nullptr;
  bool isGroup = group != nullptr && Edr_getObjectType(group) == Edr_ObjectType_Group;
  // The property strings belong to the snippet, so they are parsed into addresses before its lock
  // is released.
  const uint16_t *start = isGroup ? Edr_Internal_getW3CProperty(group, AddrStart) : nullptr;
  const uint16_t *end = isGroup ? Edr_Internal_getW3CProperty(group, AddrEnd) : nullptr;
  const uint16_t *single = isGroup ? Edr_Internal_getW3CProperty(group, AddrSingle) : nullptr;
  CompactTable_CellAddress from = {}, to = {}, source = {};
  bool block = readAddress(start, &from.row, &from.column) && readAddress(end, &to.row, &to.column);
  bool cell = !block && readAddress(single, &source.row, &source.column);
  Edr_readUnlockDocument(snippet);
  if (group == nullptr) return 0;
  if (block) return pasteBlock(doc, d, snippet, group, from, to);
  // Without a block address the snippet is taken as one text, which cellSetText puts into every
  // cell of the target block lying on the sheet. The marker is added only when a single cell was
  // copied, so that its offset can be worked out for each target.
  uint16_t *text = nullptr;
  int err = Edr_Sel_getSnippetText(snippet, &text);
  if (err != 0 || text == nullptr) return err;
  uint16_t *marked = cell ? withMarker(text, source.row, source.column) : nullptr;
  if (cell && marked == nullptr) err = Error_OutOfMemory;
  if (err == 0) err = cellSetText(doc, vt, marked != nullptr ? marked : text);
  Pal_Mem_free(marked);
  Pal_Mem_free(text);
  return err;
}

// Template that Edr_Sel_createCellVTable copies into each new block, which then gets data of its
// own. Null slots are operations this kind does not provide.
const Edr_Sel_VTable cellKind = {
    .firstObject = cellFirstObject,
    .lastObject = cellFirstObject,
    .foreach = cellForeach,
    .reset = cellReset,
    .copyToSnippet = cellCopyToSnippet,
    .pasteFromSnippet = cellPasteFromSnippet,
    .pasteFromSnippetAtPosition = nullptr,
    .normalise = nullptr,
    .setStyle = cellSetStyle,
    .getStyleRule = cellGetStyleRule,
    .setHoldingRule = nullptr,
    .getShapeStyle = nullptr,
    .getCells = cellGetCells,
    .getTableColumnRow = cellGetTableColumnRow,
    .getCellFormat = cellGetCellFormat,
    .setCellFormat = cellSetCellFormat,
    .getAsText = cellGetAsText,
    .setText = cellSetText,
    .getCellText = cellGetCellText,
    .setCellText = cellSetCellText,
    .setPosition = nullptr,
    .setDimensions = nullptr,
    .setBounds = nullptr,
    .copy = cellCopy,
    .erase = cellErase,
    .destroy = cellDestroy,
    .equals = cellEquals,
    .isEmpty = cellIsEmpty,
    .intersects = cellIntersects,
    .getCapabilities = cellGetCapabilities,
    .move = nullptr,
    .populateBoxList = cellPopulateBoxList,
    .generateTextSelection = cellGenerateTextSelection,
    .createVTable = Edr_Sel_createCellVTable,
    .data = nullptr,
};

} // namespace

void Edr_Sel_Cell_writeMarker(uint16_t *out, int32_t row, int32_t column) {
  // out needs room for the marker's 6 units and up to 22 more for the address and its terminator.
  memcpy(out, Marker, sizeof Marker);
  writeAddress(out + 6, row, column);
}

int Edr_Sel_Cell_takeMarker(uint16_t *text, int32_t *row, int32_t *column) {
  if (text == nullptr) return 0;
  for (uint16_t *p = text; *p != 0; p++) {
    // Compared unit by unit: the text may end inside a partial marker.
    int k = 0;
    while (k < 6 && p[k] == Marker[k]) k++;
    if (k < 6) continue;
    int32_t r = 0, c = 0;
    // Parsed into locals, so the caller's row and column change only when the whole address is
    // good. The text is cut at the marker in either case: "=A1", the marker and "0000002 00001"
    // leave "=A1" with row 2, column 1 and a result of 1.
    bool ok = readAddress(p + 6, &r, &c);
    *p = 0;
    if (!ok) return 0;
    *row = r;
    *column = c;
    return 1;
  }
  return 0;
}

uint64_t Edr_Sel_Cell_visitCount(Kelda_Context *ctx) {
  // Uses the making call, while the cell walks count only when counters are already there.
  Edr_Sel_Counters *counters = Edr_Sel_makeCounters(ctx);
  return counters != nullptr ? counters->cellVisits : 0;
}

int Edr_Sel_createCellVTable(Edr_Sel_VTable *, Edr_Sel_VTable **out) {
  *out = nullptr;
  auto *vt = (Edr_Sel_VTable *)Pal_Mem_malloc(sizeof(Edr_Sel_VTable));
  if (vt == nullptr) return Error_OutOfMemory;
  *vt = cellKind;
  // Zeroed data means cell (0,0), no table and no swap. The block and its data are separate
  // allocations owned by the caller, and cellDestroy frees both.
  vt->data = Pal_Mem_calloc(1, sizeof(Edr_Sel_CellData));
  if (vt->data == nullptr) {
    Pal_Mem_free(vt);
    return Error_OutOfMemory;
  }
  *out = vt;
  return 0;
}

CompactTable_CellAddress *Edr_Sel_getCellStartAddr(Edr_Sel_VTable *vt) {
  // Points into the block itself, so writing through it moves the selection, and it is valid only
  // while the block lives. The cast needs startRow and startColumn to lie side by side in the
  // order of CompactTable_CellAddress; the same holds for the end address.
  return vt != nullptr && vt->data != nullptr ? (CompactTable_CellAddress *)&cellOf(vt)->startRow : nullptr;
}

CompactTable_CellAddress *Edr_Sel_getCellEndAddr(Edr_Sel_VTable *vt) {
  return vt != nullptr && vt->data != nullptr ? (CompactTable_CellAddress *)&cellOf(vt)->endRow : nullptr;
}

Edr_Sel_CellData *Edr_Sel_cellData(Edr_Sel *sel) {
  // Tells the kind by its equals function, so a selection of another kind gives null instead of
  // data read as the wrong type.
  if (sel == nullptr || sel->vt == nullptr || sel->vt->equals != cellEquals) return nullptr;
  return cellOf(sel->vt);
}

int Edr_Sel_Internal_createTableSelection(Edr *doc, Edr_Obj table, const CompactTable_CellAddress *start,
                                          const CompactTable_CellAddress *end, Edr_Sel **out) {
  *out = nullptr;
  if (doc == nullptr || table == nullptr || start == nullptr || end == nullptr) return Error_MissingArgument;
  Edr_Sel_VTable *vt = nullptr;
  int err = Edr_Sel_createCellVTable(nullptr, &vt);
  if (err != 0) return err;
  Edr_Sel_CellData *d = cellOf(vt);
  // The corners are stored as given. Sorting them is up to the caller, as cellReset does before it
  // calls this.
  d->startRow = (uint32_t)start->row;
  d->startColumn = (uint32_t)start->column;
  d->endRow = (uint32_t)end->row;
  d->endColumn = (uint32_t)end->column;
  err = claim(doc, table, &d->table);
  if (err != 0) {
    cellDestroy(doc, vt);
    return err;
  }
  return Edr_Sel_createVT(doc, vt, out);
}

int Edr_Internal_createCompactTableSelection(Edr *doc, Edr_Obj table, const Point *point, int32_t firstRow, int,
                                             Edr_Sel **out) {
  *out = nullptr;
  CompactTable_CellAddress first = {}, last = {};
  int err = cellAt(doc, table, point, firstRow, &first, &last);
  if (err != 0) return err;
  // A point inside a merged area selects the whole area, since cellAt returns its first and last
  // cell.
  return Edr_Sel_Internal_createTableSelection(doc, table, &first, &last, out);
}
