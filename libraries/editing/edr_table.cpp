// Structural edits of spreadsheet tables: merges, sizes, rows and columns,
// and the worksheets of a workbook document.

#include "libraries/editing/edr_table.h"

#include "libraries/drawing/chart/edr_chart.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/editing/edr_changeset.h"
#include "libraries/editing/edr_editlock.h"
#include "libraries/editing/edr_selection.h"
#include "libraries/excel/cell_edit.h"
#include "libraries/excel/cell_fills.h"
#include "libraries/excel/cell_format.h"
#include "libraries/excel/compact_table.h"
#include "libraries/excel/formula_list.h"
#include "libraries/excel/workbook.h"
#include "libraries/formula/ssheet_edr.h"
#include "libraries/formula/ssheet_recalc.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/arraylist.h"
#include "libraries/styles/edr_style_rule.h"

namespace {

// Edits spreadsheet tables and keeps undo, charts and the selection in step with them. Merges,
// sizes and line edits take the edits lock, then the write lock, and record their changes inside a
// transaction; the write lock is dropped before finish sets the edited flag, notifies the manager
// and closes the transaction. Row and column edits run through publicLines, which also updates
// charts and selection. The worksheet functions number sheets from 1 when deleting or moving, and
// the hooks at the end pair them with the matching section operations. sheetOf yields an object's
// table, or null when it has none.
CompactTable *sheetOf(Edr_Obj obj) {
  if (obj == nullptr || Edr_getObjectType(obj) != Edr_ObjectType_CompactTable) return nullptr;
  CompactTable **slot = Edr_getCompactTableData(obj);
  return slot != nullptr ? *slot : nullptr;
}

// Ends a public edit: on success the edited flag and the document
// manager (whose answer is the result); then the transaction level the
// edit opened is closed, or cancelled on failure.
int finish(Edr *doc, int err, bool opened) {
  // Callers must have let the write lock go by now, while still holding the edits lock.
  Edr_EditLock_assertUnlocked(doc, "finish");
  if (err == 0) {
    Error_signalOomIfOom(Edr_setEditedFlag(doc, 1));
    // An error from the manager replaces the 0, so the transaction below is then cancelled,
    // although the edit itself went through.
    err = Edr_notifyDocManager(doc);
  }
  if (opened) {
    if (err == 0)
      Edr_ChangeSet_stopTransaction(doc);
    else
      Edr_ChangeSet_cancelTransaction(doc);
  }
  return err;
}

// Merging and unmerging share the locks, the checks and the transaction, and differ only in the
// change recorded and the table call made.
int mergeOrUnmerge(Edr *doc, Edr_Obj table, int32_t firstColumn, int32_t firstRow, int32_t lastColumn,
                   int32_t lastRow, bool merge) {
  if (doc == nullptr) return Error_Edit_NoDocument;
  Edr_ChangeSet_lockEdits(doc);
  int err = Edr_EditLock_write(doc);
  if (err != 0) {
    Edr_ChangeSet_unlockEdits(doc);
    return err;
  }
  // Tells finish whether there is a level to close. A wrong object or range fails before one is
  // opened, and cancelling then would hit a level that this function did not start.
  bool opened = false;
  CompactTable *t = sheetOf(table);
  // Both ends belong to the area, and columns come before rows. A single cell has equal ends and
  // passes the range test below.
  CompactTable_MergeArea area = {firstColumn, firstRow, lastColumn, lastRow};
  if (t == nullptr)
    err = Error_Edit_NotTable;
  else if (lastRow < firstRow || lastColumn < firstColumn)
    err = Error_BadArgument;
  else if ((err = Edr_ChangeSet_startTransactionLocked(doc)) == 0)
    opened = true;
  // Recorded before the table is touched, so an area that cannot be recorded is not altered
  // either.
  if (err == 0)
    err = merge ? Edr_ChangeSet_CompactTable_addMergeChange(doc, table, &area)
                : Edr_ChangeSet_CompactTable_addUnmergeChange(doc, table, &area);
  if (err == 0)
    err = merge ? CompactTable_addMergeArea(doc->context, t, &area, 0)
                : CompactTable_removeMergeArea(doc->context, t, &area);
  Edr_EditLock_unlock(doc);
  err = finish(doc, err, opened);
  Edr_ChangeSet_unlockEdits(doc);
  return err;
}

// Gives the largest size in the range, not the sum: rows of 10, 25 and 15 give 25. *size is 0
// after an error. Both ends are included, and a reversed range is refused.
int getSize(Edr *doc, Edr_Obj table, int32_t first, int32_t last, int32_t *size, bool rows) {
  if (size != nullptr) *size = 0;
  if (doc == nullptr) return Error_Edit_NoDocument;
  if (size == nullptr) return Error_MissingArgument;
  Edr_readLockDocument(doc);
  CompactTable *t = sheetOf(table);
  int err = t == nullptr ? (int)Error_Edit_NotTable : last < first ? (int)Error_BadArgument : 0;
  for (int32_t i = first; err == 0 && i <= last; i++) {
    int32_t s = rows ? CompactTable_getRowHeight(t, i) : CompactTable_getInchesFromColw(t, i);
    if (s > *size) *size = s;
  }
  Edr_readUnlockDocument(doc);
  return err;
}

// Gives each line of the range the same size, with one change recorded for each line but a single
// transaction around them all, so the range is closed or cancelled as a whole.
int setSize(Edr *doc, Edr_Obj table, int32_t first, int32_t last, int32_t size, bool rows) {
  if (doc == nullptr) return Error_Edit_NoDocument;
  Edr_ChangeSet_lockEdits(doc);
  int err = Edr_EditLock_write(doc);
  if (err != 0) {
    Edr_ChangeSet_unlockEdits(doc);
    return err;
  }
  bool opened = false;
  CompactTable *t = sheetOf(table);
  if (t == nullptr)
    err = Error_Edit_NotTable;
  else if (last < first)
    err = Error_BadArgument;
  else if ((err = Edr_ChangeSet_startTransactionLocked(doc)) == 0)
    opened = true;
  for (int32_t i = first; err == 0 && i <= last; i++) {
    // A size that cannot be recorded is still set.
    Error_signalOomIfOom(Edr_ChangeSet_CompactTable_addDimensionChange(doc, table, rows, i, size));
    if (rows)
      CompactTable_setRowHeight(doc->context, t, i, size);
    else
      CompactTable_setColwFromInches(doc->context, t, i, size);
  }
  Edr_EditLock_unlock(doc);
  err = finish(doc, err, opened);
  Edr_ChangeSet_unlockEdits(doc);
  return err;
}

/* ---- rows and columns ---- */

struct Room {
  // The question checkRoom puts to the formulas and fills. Both ends of the range are included,
  // and once busy is set no later check clears it.
  bool rows;
  int32_t from, to; // the lines that must be free
  bool busy;
};

// Only the line along the edited direction matters: the row when rows are added, the column
// otherwise. checkRoom reads the answer from busy and ignores the returned value.
int formulaInRoom(CompactTable_Formula *f, void *data) {
  auto *r = (Room *)data;
  int32_t line = r->rows ? f->row : f->column;
  if (line >= r->from && line <= r->to) r->busy = true;
  return r->busy ? 1 : 0;
}

// A fill without an end cell covers one line. Otherwise the test is for overlap, not containment:
// with the room at 98 to 99, a fill over 90 to 98 is busy because 98 >= 98 and 90 <= 99.
int fillInRoom(const CompactTable_Fill *f, void *data, int *stop) {
  auto *r = (Room *)data;
  int32_t first = r->rows ? f->firstRow : f->firstColumn;
  int32_t last = f->last != nullptr ? (r->rows ? f->last->row : f->last->column) : first;
  if (last >= r->from && first <= r->to) {
    r->busy = true;
    *stop = 1;
  }
  return 0;
}

// Whether count lines fit at the end of the workbook: the last count
// lines hold no typed value, formula or fill, and no merge area ends on
// the last line.
int checkRoom(CompactTable *t, bool rows, int32_t count) {
  // max is the index of the last line, not a count: with max = 99 and count = 2 the room is 98 to
  // 99.
  int32_t max = rows ? t->workbook->lastRow : t->workbook->lastColumn;
  Room room = {rows, max - count + 1, max, false};
  CompactTable_ValueWalk walk;
  CompactTable_ValueWalk_start(&walk, t);
  // Each walk below stops at the first content found, since one busy line is enough to refuse the
  // edit.
  for (const CompactTable_CellFormat *f; !room.busy && (f = CompactTable_ValueWalk_next(&walk, nullptr)) != nullptr;) {
    int32_t line = rows ? f->row : f->column;
    room.busy = line >= room.from && line <= room.to;
  }
  // The formulas as they are held: the runs' cells are given no records.
  for (int i = 0; !room.busy && t->formulas != nullptr && i < ArrayListPtr_size(t->formulas); i++) {
    void *p = nullptr;
    ArrayListPtr_get(t->formulas, i, &p);
    if (p != nullptr) formulaInRoom((CompactTable_Formula *)p, &room);
  }
  for (int32_t k = 0; !room.busy && k < t->formulaRuns.count; k++) {
    const CompactTable_FormulaRun &run = t->formulaRuns.runs[k];
    // A run lies in one column and spans several rows, so rows need the overlap test, while for
    // columns its single column is compared.
    room.busy = rows ? run.lastRow >= room.from && run.firstRow <= room.to
                     : run.column >= room.from && run.column <= room.to;
  }
  if (!room.busy) {
    int err = CompactTable_foreachFill(t, fillInRoom, &room);
    if (err != 0) return err;
  }
  for (int i = 0; t->store != nullptr && i < t->store->mergeCount && !room.busy; i++)
    room.busy = (rows ? t->store->merges[i].lastRow : t->store->merges[i].lastColumn) == max;
  return room.busy ? (int)Error_Edit_NoRoom : 0;
}

// Checks shared by insertion and deletion. A count of 0 passes even when the object is no sheet,
// and *t may then be null, so callers must return on a count of 0 before using it.
int checkLines(Edr *doc, Edr_Obj table, int32_t count, CompactTable **t) {
  *t = nullptr;
  if (doc == nullptr) return Error_Edit_NoDocument;
  if (table == nullptr) return Error_Edit_NoTable;
  if (count < 0) return Error_BadArgument;
  *t = sheetOf(table);
  if (count > 0 && (*t == nullptr || (*t)->workbook == nullptr)) return Error_Edit_NotTable;
  return 0;
}

// The sheet and those reading it worked out again after a row or column
// edit (the attached objects moved with each line).
int afterStructureChange(Edr *doc, CompactTable *t, int mode) {
  // Evaluation errors stay in the cells they concern; without memory the
  // values wait for the next recalculation.
  Error_signalOomIfOom(SSheet_recalc(doc->context, t, nullptr, 0, mode));
  // Other sheets reading this one by its name see its cells moved.
  for (CompactTable_Worksheet *w = t->workbook != nullptr ? t->workbook->sheets : nullptr; w != nullptr; w = w->next) {
    auto *other = (CompactTable *)w->content;
    // Leaves out sheets of another kind, those with no table, and t itself, which has just been
    // worked out; what remains is recalculated only if it reads t.
    if (w->kind == CompactTable_SheetKind_Worksheet && other != nullptr && other != t && CompactTable_readsTable(other, t))
      Error_signalOomIfOom(SSheet_recalc(doc->context, other, nullptr, 0, mode));
  }
  // The result is 0 in each case, so a failed recalculation does not cancel the structural edit.
  return 0;
}

// The charts of the workbook follow the sheet's rows and columns; run
// without the document lock (the reference texts are rewritten through
// the document), inside the caller's transaction.
int updateCharts(Edr *doc, Edr_Obj table, int code, int32_t index, int32_t count) {
  // The read lock is taken here just to look up the sheet's name and the limits, and is released
  // before the charts are updated.
  Edr_EditLock_assertUnlocked(doc, "Edr_Chart_updateTableStructure");
  Edr_readLockDocument(doc);
  CompactTable *t = sheetOf(table);
  CompactTable_Workbook *wb = t != nullptr ? t->workbook : nullptr;
  CompactTable_Worksheet *sheet = wb != nullptr ? CompactTable_Workbook_getTableWorksheetByPtr(wb, t) : nullptr;
  const uint16_t *name = sheet != nullptr ? CompactTable_Worksheet_getName(sheet) : nullptr;
  // The zeros stand in when there is no workbook; the name is then null as well, so such limits do
  // not reach the charts.
  Edr_Chart_Limits limits = {wb != nullptr ? wb->lastRow : 0, wb != nullptr ? wb->lastColumn : 0};
  Edr_readUnlockDocument(doc);
  // Without a worksheet name there is nothing by which to find the chart references, which counts
  // as success.
  if (name == nullptr) return 0;
  return Edr_Chart_updateTableStructure(doc, name, &limits, code, index, count);
}

// Brings a selected range [first, last] in step with count lines inserted
// (count > 0) or deleted (count < 0) at index.
void followLines(int32_t *bound, int32_t index, int32_t count) {
  // Inserting 3 lines at 5 leaves a bound of 4 alone and moves 5 to 8. Deleting 2 lines at 5
  // passes count = -2, so index - count is 7: a bound of 7 moves to 5, a bound of 6 lay in the
  // deleted lines and falls back to 5, and 4 stays.
  if (count > 0) {
    if (*bound >= index) *bound += count;
  } else if (*bound >= index - count) {
    *bound += count;
  } else if (*bound >= index) {
    *bound = index;
  }
}

// Moves the selection only when it lies in the edited table. It returns nothing, because by this
// time the edit is done and a selection that cannot be moved should not undo it; just a lack of
// memory is signalled.
void followSelection(Edr *doc, Edr_Obj table, bool columns, int32_t index, int32_t count) {
  Edr_EditLock_assertUnlocked(doc, "Edr_Sel_setTableColumnRow");
  Edr_Obj selected = nullptr;
  int32_t firstColumn = 0, firstRow = 0, lastColumn = 0, lastRow = 0;
  int err = Edr_Sel_getTableColumnRow(doc, &selected, &firstColumn, &firstRow, &lastColumn, &lastRow);
  if (err == 0 && selected == table) {
    followLines(columns ? &firstColumn : &firstRow, index, count);
    followLines(columns ? &lastColumn : &lastRow, index, count);
    // Cell addresses take the row first, the opposite of the order in which the selection was read
    // above.
    CompactTable_CellAddress start = {firstRow, firstColumn}, end = {lastRow, lastColumn};
    err = Edr_Sel_setTableColumnRow(doc, table, &start, &end);
    // A selection that does not support being set this way is left as it is.
    if (err == Error_Edit_NotSupported) err = 0;
  }
  if (selected != nullptr) Edr_Obj_releaseHandle(doc, selected);
  Error_signalOomIfOom(err);
}

// Runs with the write lock already held, hence the Locked transaction calls. It changes only the
// sheets and the change record; charts, selection and edited flag are left to publicLines.
int addInternal(Edr *doc, Edr_Obj table, int isColumn, int32_t index, int32_t count, int restore) {
  CompactTable *t = nullptr;
  int err = checkLines(doc, table, count, &t);
  if (err != 0 || count == 0) return err;
  bool rows = !isColumn;
  // Tested before the transaction is opened, so a refusal leaves nothing to cancel.
  if ((err = checkRoom(t, rows, count)) != 0) return err;
  // Lines brought back by undo move the attached objects as new lines do;
  // only the charts tell the two apart.
  (void)restore;
  if ((err = Edr_ChangeSet_startTransactionLocked(doc)) != 0) return err;
  // Each new line goes in at the same index, pushing the earlier ones on. The last argument is
  // true just for the final line, so with count = 3 the calls get false, false, true.
  for (int32_t i = 0; err == 0 && i < count; i++)
    err = rows ? CompactTable_insertRowAt(doc->context, t, index, i == count - 1)
               : CompactTable_insertColumnAt(doc->context, t, index, i == count - 1);
  if (err == 0) err = afterStructureChange(doc, t, 1);
  // One change stands for the whole count, not one for each line.
  if (err == 0) err = Edr_ChangeSet_CompactTable_addTableAddChange(doc, table, rows, index, count);
  if (err == 0)
    Edr_ChangeSet_stopTransactionLocked(doc);
  else
    Edr_ChangeSet_cancelTransactionLocked(doc);
  return err;
}

// Needs the write lock held, as addInternal does, but makes no check for room, since deleting
// pushes nothing past the end.
int deleteInternal(Edr *doc, Edr_Obj table, int isColumn, int32_t index, int32_t count) {
  CompactTable *t = nullptr;
  int err = checkLines(doc, table, count, &t);
  if (err != 0 || count == 0) return err;
  bool rows = !isColumn;
  if ((err = Edr_ChangeSet_startTransactionLocked(doc)) != 0) return err;
  // Recorded before the deletion, while the lines and their content still exist.
  err = Edr_ChangeSet_CompactTable_addTableDeleteChange(doc, table, rows, index, count);
  // The index stays the same because the lines behind move up: deleting 3 lines at 5 removes those
  // that were at 5, 6 and 7.
  for (int32_t i = 0; err == 0 && i < count; i++)
    err = rows ? CompactTable_deleteRowAt(doc->context, t, index, i == count - 1)
               : CompactTable_deleteColumnAt(doc->context, t, index, i == count - 1);
  if (err == 0) err = afterStructureChange(doc, t, 2);
  if (err == 0)
    Edr_ChangeSet_stopTransactionLocked(doc);
  else
    Edr_ChangeSet_cancelTransactionLocked(doc);
  return err;
}

// The full edit behind the six public row and column functions. The inner function opens its own
// level inside the one started here, so the sheet and its charts are kept or cancelled together.
// Steps run in a fixed order: the sheet under the write lock, then the charts and the selection
// without it, then finish.
int publicLines(Edr *doc, Edr_Obj table, bool columns, int32_t index, int32_t count, bool insert, bool restore) {
  if (doc == nullptr) return Error_Edit_NoDocument;
  Edr_ChangeSet_lockEdits(doc);
  // An outer level holds the chart updates made after the lock is let go
  // together with the edit.
  int err = Edr_ChangeSet_startTransaction(doc);
  if (err != 0) {
    Edr_ChangeSet_unlockEdits(doc);
    return err;
  }
  err = Edr_EditLock_write(doc);
  if (err == 0) {
    err = insert ? addInternal(doc, table, columns, index, count, restore)
                 : deleteInternal(doc, table, columns, index, count);
    // Released before the charts, since updateCharts, followSelection and finish each assert that
    // the lock is not held.
    Edr_EditLock_unlock(doc);
  }
  if (err == 0 && count > 0) {
    // Rows use 0 for inserted, 1 for restored and 2 for deleted; columns use 3, 4 and 5. A
    // restored column, for example, is 3 + 1 = 4.
    int code = insert ? (columns ? 3 : 0) + (restore ? 1 : 0) : (columns ? 5 : 2);
    err = updateCharts(doc, table, code, index, count);
  }
  // Reached only when the charts followed too. A deletion passes the count negated, as followLines
  // expects.
  if (err == 0 && count > 0) followSelection(doc, table, columns, index, insert ? count : -count);
  // A level is open by now, whatever failed in between, so finish is told to close it.
  err = finish(doc, err, true);
  Edr_ChangeSet_unlockEdits(doc);
  return err;
}

/* ---- worksheets ---- */

int newSheetTable(CompactTable **out) {
  // 30 rows of 15 points and 10 columns of 8 characters.
  CompactTable_TableSizes *sizes = CompactTable_createTableSizes(30, 10, 6002);
  if (sizes == nullptr) return Error_OutOfMemory;
  return CompactTable_create(&sizes, out);
}

} // namespace

int Edr_Table_mergeCells(Edr *doc, Edr_Obj table, int32_t firstColumn, int32_t firstRow, int32_t lastColumn,
                         int32_t lastRow) {
  return mergeOrUnmerge(doc, table, firstColumn, firstRow, lastColumn, lastRow, true);
}

int Edr_Table_unmergeCells(Edr *doc, Edr_Obj table, int32_t firstColumn, int32_t firstRow, int32_t lastColumn,
                           int32_t lastRow) {
  return mergeOrUnmerge(doc, table, firstColumn, firstRow, lastColumn, lastRow, false);
}

int Edr_Table_getColumnSize(Edr *doc, Edr_Obj table, int32_t firstColumn, int32_t lastColumn, int32_t *size) {
  return getSize(doc, table, firstColumn, lastColumn, size, false);
}

int Edr_Table_getRowSize(Edr *doc, Edr_Obj table, int32_t firstRow, int32_t lastRow, int32_t *size) {
  return getSize(doc, table, firstRow, lastRow, size, true);
}

int Edr_Table_setColumnSize(Edr *doc, Edr_Obj table, int32_t firstColumn, int32_t lastColumn, int32_t size) {
  return setSize(doc, table, firstColumn, lastColumn, size, false);
}

int Edr_Table_setRowSize(Edr *doc, Edr_Obj table, int32_t firstRow, int32_t lastRow, int32_t size) {
  return setSize(doc, table, firstRow, lastRow, size, true);
}

// The bare insertion, for a caller that already holds the write lock and sees to charts, selection
// and edited flag itself.
int Edr_Table_addInternal(Edr *doc, Edr_Obj table, int isColumn, int32_t index, int32_t count, int restore) {
  return addInternal(doc, table, isColumn, index, count, restore);
}

// The bare deletion, under the same conditions as Edr_Table_addInternal.
int Edr_Table_deleteInternal(Edr *doc, Edr_Obj table, int isColumn, int32_t index, int32_t count) {
  return deleteInternal(doc, table, isColumn, index, count);
}

int Edr_Table_addRow(Edr *doc, Edr_Obj table, int32_t index, int32_t count) {
  return publicLines(doc, table, false, index, count, true, false);
}

int Edr_Table_addColumn(Edr *doc, Edr_Obj table, int32_t index, int32_t count) {
  return publicLines(doc, table, true, index, count, true, false);
}

// Differs from Edr_Table_addRow only in the code given to the charts, 1 instead of 0.
int Edr_Table_restoreRow(Edr *doc, Edr_Obj table, int32_t index, int32_t count) {
  return publicLines(doc, table, false, index, count, true, true);
}

// Differs from Edr_Table_addColumn only in the code given to the charts, 4 instead of 3.
int Edr_Table_restoreColumn(Edr *doc, Edr_Obj table, int32_t index, int32_t count) {
  return publicLines(doc, table, true, index, count, true, true);
}

int Edr_Table_deleteRow(Edr *doc, Edr_Obj table, int32_t index, int32_t count) {
  return publicLines(doc, table, false, index, count, false, false);
}

int Edr_Table_deleteColumn(Edr *doc, Edr_Obj table, int32_t index, int32_t count) {
  return publicLines(doc, table, true, index, count, false, false);
}

// Fills a section that must already exist with an empty table and enters that table in the
// workbook. sectionIndex counts from 0 among the root's children. The steps depend on each other:
// the table goes into the document first, then the section gets its style rule, and only then is
// the sheet named in the workbook, recalculated and given its visibility.
int Edr_Table_addBlankWorksheet(Edr *doc, int sectionIndex) {
  if (doc == nullptr) return Error_Edit_NoDocument;
  CompactTable_Workbook *wb = CompactTable_Workbook_retrieveFromEdr(doc);
  if (wb == nullptr) return Error_Edit_NotTable;
  // The name is this function's own copy and is freed at the end, on success and failure alike.
  uint16_t *name = CompactTable_Workbook_getUniqueNewSheetName(wb);
  if (name == nullptr) return Error_OutOfMemory;
  CompactTable *t = nullptr;
  int err = newSheetTable(&t);
  Edr_Obj section = nullptr;
  if (err == 0) {
    Edr_readLockDocument(doc);
    section = Edr_getRootGroup(doc) != nullptr ? Edr_getFirstObjectInGroup(Edr_getRootGroup(doc)) : nullptr;
    // Index 2 steps on twice from the first section and so reaches the third. Running past the end
    // leaves null, which becomes an error below.
    for (int i = 0; section != nullptr && i < sectionIndex; i++) section = Edr_getNextObjectInGroup(section);
    // The loop does not run for a negative index and would leave the first section chosen, so that
    // case is cleared here.
    if (sectionIndex < 0) section = nullptr;
    // The claimed handle keeps the section usable after the read lock is gone; it is released near
    // the end.
    if (section != nullptr) err = Edr_Obj_claimHandle(doc, section, &section);
    Edr_readUnlockDocument(doc);
    if (err == 0 && section == nullptr) err = Error_Edit_NoTable;
  }
  // Read while the table is still held here, before the document takes it over; a failed creation
  // gives 0 for both.
  int32_t width = t != nullptr ? (int32_t)t->sizes->totalWidth : 0;
  int32_t height = t != nullptr ? (int32_t)t->sizes->totalHeight : 0;
  // The document takes the table over from here, also on failure.
  if (err == 0) {
    err = Edr_Primitive_compactTable(doc, section, Edr_InsertPosition_FirstChild, nullptr, t);
  } else {
    // Reached when the section was not found or the table could not be made, so ownership has not
    // passed on yet.
    CompactTable_destroy(t);
  }
  Edr_StyleRule *rule = nullptr;
  if (err == 0) err = Edr_StyleRule_create(&rule);
  if (err == 0) err = SSheet_Edr_addWorksheetRule(rule, sectionIndex, 49152, 45875, 49152, 45875, width, height,
                                                  nullptr, 0);
  if (err == 0) {
    err = Edr_Obj_setGroupAttrStyleRule(doc, section, rule);
    // The call above has taken the rule over, so the pointer is cleared to keep the destroy below
    // from freeing it again.
    rule = nullptr;
  }
  Edr_StyleRule_destroy(rule);
  CompactTable_Worksheet *sheet = nullptr;
  // The table belongs to the document by now. It is still used here, but only while err is 0,
  // since after a failed insertion it may be gone.
  if (err == 0) err = CompactTable_Workbook_addTable(wb, t, name, &sheet);
  if (err == 0) err = CompactTable_recalculate(t);
  if (err == 0) err = CompactTable_Worksheet_setVisibility(sheet, 1);
  if (section != nullptr) Edr_Obj_releaseHandle(doc, section);
  Pal_Mem_free(name);
  return err;
}

// position counts from 1, so 1 removes worksheet 0. A document without a workbook has nothing to
// remove and gives 0.
int Edr_Table_deleteWorksheet(Edr *doc, int position) {
  if (doc == nullptr) return Error_Edit_NoDocument;
  if (CompactTable_Workbook_retrieveFromEdr(doc) == nullptr) return 0;
  Edr_ChangeSet_lockEdits(doc);
  int err = Edr_EditLock_write(doc);
  if (err == 0) {
    // The lookup above was only a test made without the lock; the workbook is fetched again under
    // it.
    CompactTable_Workbook *wb = CompactTable_Workbook_retrieveFromEdrLocked(doc);
    // Recorded ahead of the deletion, while the worksheet is still there.
    err = Edr_ChangeSet_CompactTable_addDeleteSlideChange(doc, position);
    if (err == 0 && wb != nullptr) err = CompactTable_Workbook_deleteWorksheet(wb, position - 1);
    Edr_EditLock_unlock(doc);
  }
  Edr_ChangeSet_unlockEdits(doc);
  return err;
}

// Both positions count from 1: from 3 to 1 moves worksheet 2 to place 0. The move is recorded only
// after it has succeeded, and a document without a workbook gives 0.
int Edr_Table_moveWorksheet(Edr *doc, int from, int to) {
  if (doc == nullptr) return Error_Edit_NoDocument;
  Edr_ChangeSet_lockEdits(doc);
  int err = Edr_EditLock_write(doc);
  if (err == 0) {
    CompactTable_Workbook *wb = CompactTable_Workbook_retrieveFromEdrLocked(doc);
    if (wb != nullptr) err = CompactTable_Workbook_moveWorksheet(wb, from - 1, to - 1);
    if (err == 0 && wb != nullptr) err = Edr_ChangeSet_CompactTable_addMoveSlideChange(doc, from, to);
    Edr_EditLock_unlock(doc);
  }
  Edr_ChangeSet_unlockEdits(doc);
  return err;
}

/* ---- the workbook's editing hooks ---- */

namespace {

// The section has to come first, because Edr_Table_addBlankWorksheet looks it up by index to put
// the table in it.
int addWorksheetSection(Edr *doc, int n) {
  int err = Edr_addSection(doc, n);
  return err != 0 ? err : Edr_Table_addBlankWorksheet(doc, (int16_t)n);
}

// Hooks count sections from 0 and the worksheet functions count from 1, hence n + 1; worksheet n
// is what goes in the end. If the section cannot be deleted, the worksheet stays too.
int deleteWorksheetSection(Edr *doc, int n) {
  int err = Edr_deleteSection(doc, n);
  return err != 0 ? err : Edr_Table_deleteWorksheet(doc, n + 1);
}

// Both indexes are raised by 1 for the same reason, so section order and worksheet order change
// alike.
int moveWorksheetSection(Edr *doc, int from, int to) {
  int err = Edr_moveSection(doc, from, to);
  return err != 0 ? err : Edr_Table_moveWorksheet(doc, from + 1, to + 1);
}

int isCellEditable(Edr *doc, Edr_Obj obj, int *editable, void *) { return SSheet_Edr_isObjEditable(doc, obj, editable); }

int cellsByDefault(int *unit) {
  if (unit == nullptr) return Error_MissingArgument;
  *unit = 3;
  return 0;
}

} // namespace

const Edr_DocumentEditCallbacks *Edr_Table_workbookEditCallbacks(void) {
  // Built once on first use and shared by all callers, who get a pointer that stays valid for the
  // rest of the program. Hooks not set here stay zero from the empty initialiser.
  static const Edr_DocumentEditCallbacks hooks = [] {
    Edr_DocumentEditCallbacks h = {};
    h.editable = 1;
    h.moveSection = moveWorksheetSection;
    h.deleteSection = deleteWorksheetSection;
    h.addSection = addWorksheetSection;
    h.isObjEditable = isCellEditable;
    h.selectionDefaultUnit = cellsByDefault;
    return h;
  }();
  return &hooks;
}
