#include "libraries/dataproviders/resultset_window.h"

#include <string.h>

#include "libraries/dataproviders/dataprovider.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/containers/arraylist.h"
#include "libraries/strings/text/ustring.h"

namespace {

void destroyRowPointer(void *row) { Single_Row_destroy((Single_Row *)row); }

int rowCount(ResultSetWindow *w) { return w->rows != nullptr ? ArrayListPtr_size(w->rows) : 0; }

Single_Row *rowAt(ResultSetWindow *w, int index) {
  void *p = nullptr;
  if (w->rows != nullptr) ArrayListPtr_get(w->rows, index, &p);
  return (Single_Row *)p;
}

void setPosition(ResultSetWindow *w, int position) {
  w->position = position;
  w->current = position >= 0 ? rowAt(w, position) : nullptr;
}

void releaseRows(ResultSetWindow *w) {
  if (w->rows != nullptr && rowCount(w) > 0) ArrayListPtr_splice(w->rows, 0, rowCount(w) - 1, nullptr, nullptr);
}

// Runs the initial load once.
int prepare(ResultSetWindow *w) {
  if (w->state != ResultSetWindow_State_Empty) return 0;
  if (w->initialLoad != nullptr) {
    int err = w->initialLoad(w->owner, w->capacity, w->rows, &w->names, &w->loadCounter, &w->columnCount,
                             &w->state, &w->types);
    if (err != 0) {
      w->state = ResultSetWindow_State_Empty;
      return err;
    }
  }
  w->state = w->savedState = ResultSetWindow_State_Loaded;
  return 0;
}

// Writes the current row back when it changed. 0 when nothing to do.
int writeBackCurrent(ResultSetWindow *w) {
  Single_Row *row = w->current;
  if (!w->writeBack || w->writeRow == nullptr || row == nullptr || !row->changed) return 0;
  int n = Single_Row_size(row);
  int32_t *columns = (int32_t *)Pal_Mem_malloc(((size_t)n + 1) * sizeof(int32_t));
  if (columns == nullptr) return Error_OutOfMemory;
  int k = 0;
  for (int c = 1; c <= n; c++)
    if (Single_Row_element(row, c)->changed && c != w->idColumn) columns[k++] = c - 1;
  columns[k] = -1;
  int err = w->writeRow(w->owner, row, w->names, columns, 0);
  Pal_Mem_free(columns);
  if (err != 0) return err;
  row->changed = 0;
  for (int c = 1; c <= n; c++) Single_Row_element(row, c)->changed = 0;
  return 0;
}

// One forward or backward batch. *added is the number of rows it brought.
int load(ResultSetWindow *w, bool forward, int *added) {
  *added = 0;
  ResultSetWindow_LoadFn fn = forward ? w->loadForward : w->loadBackward;
  if (fn == nullptr) return 0;
  ArrayListPtr *fresh = nullptr;
  int err = ArrayListPtr_create(100, 100, destroyRowPointer, &fresh);
  if (err != 0) return err;
  err = fn(w->owner, w->rows, w->columnCount, w->types, w->loaderParameter1, w->loaderParameter2, fresh);
  int n = ArrayListPtr_size(fresh);
  if (err != 0 || n == 0) {
    ArrayListPtr_destroy(&fresh);
    return err;
  }
  int count = rowCount(w);
  bool onRow = w->position >= 0;
  if (!forward) ArrayListPtr_reverse(fresh);
  err = ArrayListPtr_splice(w->rows, forward ? count : 0, forward ? count - 1 : -1, fresh, nullptr);
  ArrayListPtr_destroy(&fresh);
  if (err != 0) return err;
  *added = n;
  if (forward) {
    int excess = w->capacity > 0 ? rowCount(w) - w->capacity : 0;
    if (excess > 0) {
      ArrayListPtr_splice(w->rows, 0, excess - 1, nullptr, nullptr);
      w->windowStart += excess;
      if (onRow) w->position -= excess;
    }
  } else {
    w->windowStart -= n;
    if (w->windowStart < 0) w->windowStart = 0;
    if (onRow) w->position += n;
    int excess = w->capacity > 0 ? rowCount(w) - w->capacity : 0;
    if (excess > 0) ArrayListPtr_splice(w->rows, rowCount(w) - excess, rowCount(w) - 1, nullptr, nullptr);
  }
  // A current row dropped from the window leaves no current row.
  if (onRow && (w->position < 0 || w->position >= rowCount(w))) w->position = ResultSetWindow_BeforeFirst;
  w->current = w->position >= 0 ? rowAt(w, w->position) : nullptr;
  return 0;
}

// Throws the loaded rows away and loads the result from its start again.
int reload(ResultSetWindow *w) {
  releaseRows(w);
  w->windowStart = 0;
  w->current = nullptr;
  w->position = ResultSetWindow_BeforeFirst;
  if (w->initialLoad != nullptr) {
    int state = w->state;
    int err = w->initialLoad(w->owner, w->capacity, w->rows, &w->names, &w->loadCounter, &w->columnCount,
                             &state, &w->types);
    if (err != 0) return err;
  }
  if (rowCount(w) == 0) {
    int added = 0;
    return load(w, true, &added);
  }
  return 0;
}

// Loads forward until nothing more comes.
int loadToEnd(ResultSetWindow *w) {
  for (;;) {
    int added = 0;
    int err = load(w, true, &added);
    if (err != 0 || added == 0) return err == DataProvider_Err_NoRow ? 0 : err;
  }
}

// Makes the 0-based row t of the whole result current, loading as needed.
// 0x9802 when the result has no such row (the position is then after the
// last row).
int moveToAbsolute(ResultSetWindow *w, int t) {
  if (t < 0) return DataProvider_Err_NoRow;
  if (t < w->windowStart && w->loadBackward == nullptr) {
    int err = reload(w);
    if (err != 0) return err;
  }
  if (rowCount(w) == 0) {
    int added = 0;
    int err = load(w, true, &added);
    if (err != 0 && err != DataProvider_Err_NoRow) return err;
  }
  while (t < w->windowStart) {
    int added = 0;
    int err = load(w, false, &added);
    if (err != 0) return err;
    if (added == 0) break;
  }
  while (t >= w->windowStart + rowCount(w) && w->loadForward != nullptr) {
    int added = 0;
    int err = load(w, true, &added);
    if (err != 0 && err != DataProvider_Err_NoRow) return err;
    if (added == 0) break;
  }
  if (t >= w->windowStart && t < w->windowStart + rowCount(w)) {
    setPosition(w, t - w->windowStart);
    return 0;
  }
  setPosition(w, ResultSetWindow_AfterLast);
  return DataProvider_Err_NoRow;
}

// The result of a move: its own error first, else the write-back's.
int moveResult(int move, int writeBack) { return move != 0 ? move : writeBack; }

int typedNullOf(int type) {
  switch (type) {
  case SingleRow_Type_Integer: return SingleRow_Type_NullInteger;
  case SingleRow_Type_String: return SingleRow_Type_NullString;
  default: return SingleRow_Type_NullBlob;
  }
}

// The element a getter reads: 0x9802 when there is none.
int readElement(ResultSetWindow *w, int column, Single_Row_Element **e, int *type) {
  *e = nullptr;
  if (w == nullptr || w->current == nullptr) return DataProvider_Err_NoRow;
  *e = Single_Row_element(w->current, column);
  if (*e == nullptr) return DataProvider_Err_NoRow;
  *type = ResultSetWindow_getColumnType(w, *e, column - 1);
  return 0;
}

// The element a setter writes, in the insert row or the current row.
int writeElement(ResultSetWindow *w, int column, int type, Single_Row_Element **e, Single_Row **row) {
  *e = nullptr;
  if (w == nullptr) return DataProvider_Err_NoRow;
  if (column > SingleRow_MaxColumns) return DataProvider_Err_NoRow;
  if (w->state == ResultSetWindow_State_Inserting && w->insertRow != nullptr) {
    if (column <= 0) return DataProvider_Err_NoRow;
    int err = ResultSetWindow_ensureColumn(w, w->insertRow, column - 1, type);
    if (err != 0) return err;
    *row = w->insertRow;
  } else {
    if (column == w->idColumn) return DataProvider_Err_IdColumn;
    *row = w->current;
  }
  *e = Single_Row_element(*row, column);
  if (*e == nullptr) return DataProvider_Err_NoRow;
  if (w->initialLoad == nullptr && w->insertRow != nullptr) (*e)->type = typedNullOf(type);
  return 0;
}

bool allowed(int setType, int elementType) {
  switch (setType) {
  case SingleRow_Type_Integer:
    return elementType == SingleRow_Type_Integer || elementType == SingleRow_Type_NullInteger;
  case SingleRow_Type_String:
    return elementType == SingleRow_Type_String || elementType == SingleRow_Type_Null ||
           elementType == SingleRow_Type_NullString;
  default:
    return elementType == SingleRow_Type_Blob || elementType == SingleRow_Type_Null ||
           elementType == SingleRow_Type_NullString || elementType == SingleRow_Type_NullBlob;
  }
}

void releaseValue(Single_Row_Element *e) {
  if (e->type == SingleRow_Type_Blob) e->changed = 1;
  Single_Row_clearRowValue(e);
}

void changed(Single_Row *row, Single_Row_Element *e) {
  e->changed = 1;
  row->changed = 1;
}

int nameColumn(ResultSetWindow *w, int n, const char *text) {
  if (n > SingleRow_MaxColumns) return DataProvider_Err_NoRow;
  if (w->columnCount < n) w->columnCount = n;
  if (w->names == nullptr && (w->names = Single_Row_create(10, 10)) == nullptr) return Error_OutOfMemory;
  int err = ResultSetWindow_ensureColumn(w, w->names, n - 1, SingleRow_Type_String);
  if (err != 0) return err;
  Single_Row_Element *e = Single_Row_element(w->names, n);
  if (!allowed(SingleRow_Type_String, e->type)) return DataProvider_Err_WindowType;
  Single_Row_clearRowValue(e);
  if (text == nullptr) {
    e->type = SingleRow_Type_Null;
  } else if ((e->data = Ustring_strdup(text)) == nullptr) {
    e->type = SingleRow_Type_Null;
    return Error_OutOfMemory;
  } else {
    e->type = SingleRow_Type_String;
  }
  changed(w->names, e);
  return 0;
}

int32_t *allColumnsBut(int count, int idColumn) {
  int32_t *columns = (int32_t *)Pal_Mem_malloc(((size_t)count + 1) * sizeof(int32_t));
  if (columns == nullptr) return nullptr;
  int k = 0;
  for (int c = 1; c <= count; c++)
    if (c != idColumn) columns[k++] = c - 1;
  columns[k] = -1;
  return columns;
}

} // namespace

int ResultSetWindow_initialise(void *owner, ResultSetWindow **window, int32_t capacity, int32_t flagWord,
                               int32_t idColumn, ResultSetWindow_CountFn count,
                               ResultSetWindow_InitialLoadFn initialLoad, ResultSetWindow_LoadFn loadForward,
                               ResultSetWindow_LoadFn loadBackward, int32_t loaderParameter1,
                               int32_t *loaderParameter2, ResultSetWindow_WriteRowFn writeRow,
                               ResultSetWindow_DeleteRowFn deleteRow, int32_t writeBack) {
  if (window == nullptr) return Error_BadArgument;
  ResultSetWindow *w = *window;
  if (w == nullptr) {
    w = (ResultSetWindow *)Pal_Mem_calloc(1, sizeof *w);
    if (w == nullptr) return Error_OutOfMemory;
    *window = w;
  }
  w->capacity = capacity;
  w->owner = owner;
  w->idColumn = idColumn;
  w->writeBack = writeBack;
  w->flagWord = flagWord;
  w->loaderParameter1 = loaderParameter1;
  w->loaderParameter2 = loaderParameter2;
  w->state = ResultSetWindow_State_Empty;
  w->columnCount = -1;
  w->position = ResultSetWindow_BeforeFirst;
  w->windowStart = 0;
  w->loadCounter = -1;
  if (w->rows == nullptr) {
    int err = ArrayListPtr_create(100, 100, destroyRowPointer, &w->rows);
    if (err != 0) return err;
  }
  w->current = nullptr;
  Pal_Mem_free(w->types);
  w->types = nullptr;
  w->count = count;
  w->initialLoad = initialLoad;
  w->loadForward = loadForward;
  w->loadBackward = loadBackward;
  w->writeRow = writeRow;
  w->deleteRow = deleteRow;
  return 0;
}

void ResultSetWindow_destroy(ResultSetWindow **window) {
  if (window == nullptr || *window == nullptr) return;
  ResultSetWindow *w = *window;
  Single_Row_destroy(w->names);
  ArrayListPtr_destroy(&w->rows);
  Single_Row_destroy(w->insertRow);
  Pal_Mem_free(w->types);
  Pal_Mem_free(w);
  *window = nullptr;
}

Single_Row *ResultSetWindow_newRow(int32_t rowNumber, int32_t columnCount) {
  Single_Row *row = Single_Row_create(columnCount > 0 ? columnCount : 0, 10);
  if (row == nullptr) return nullptr;
  row->marker = SqliteWriteRowFn;
  row->rowNumber = rowNumber;
  return row;
}

/* ---- navigation ------------------------------------------------------------------------ */

int ResultSetWindow_next(ResultSetWindow *w) {
  if (w == nullptr) return DataProvider_Err_NoRow;
  int err = prepare(w);
  if (err != 0) return err;
  if (w->position == ResultSetWindow_AfterLast) return DataProvider_Err_NoRow;
  int r = writeBackCurrent(w);
  if (w->position < 0) return moveResult(moveToAbsolute(w, 0), r);
  if (w->position + 1 < rowCount(w)) {
    setPosition(w, w->position + 1);
    return r;
  }
  int target = w->windowStart + w->position + 1;
  return moveResult(moveToAbsolute(w, target), r);
}

int ResultSetWindow_previous(ResultSetWindow *w) {
  if (w == nullptr) return DataProvider_Err_NoRow;
  int err = prepare(w);
  if (err != 0) return err;
  if (w->position == ResultSetWindow_BeforeFirst) return DataProvider_Err_NoRow;
  int r = writeBackCurrent(w);
  if (w->position < 0) {
    // From after the last row: the last row of the result.
    err = loadToEnd(w);
    if (err != 0) return err;
    if (rowCount(w) == 0) {
      setPosition(w, ResultSetWindow_BeforeFirst);
      return DataProvider_Err_NoRow;
    }
    setPosition(w, rowCount(w) - 1);
    return r;
  }
  if (w->position > 0) {
    setPosition(w, w->position - 1);
    return r;
  }
  int target = w->windowStart - 1;
  if (target < 0) {
    setPosition(w, ResultSetWindow_BeforeFirst);
    return moveResult(DataProvider_Err_NoRow, r);
  }
  return moveResult(moveToAbsolute(w, target), r);
}

int ResultSetWindow_first(ResultSetWindow *w) {
  if (w == nullptr) return DataProvider_Err_NoRow;
  int err = prepare(w);
  if (err != 0) return err;
  int r = writeBackCurrent(w);
  return moveResult(moveToAbsolute(w, 0), r);
}

int ResultSetWindow_last(ResultSetWindow *w) {
  if (w == nullptr) return DataProvider_Err_NoRow;
  int err = prepare(w);
  if (err != 0) return err;
  int r = writeBackCurrent(w);
  if (rowCount(w) == 0 && (err = moveToAbsolute(w, 0)) != 0) return err;
  if ((err = loadToEnd(w)) != 0) return err;
  if (rowCount(w) == 0) {
    setPosition(w, ResultSetWindow_AfterLast);
    return DataProvider_Err_NoRow;
  }
  setPosition(w, rowCount(w) - 1);
  return r;
}

// Moves to one of the two places outside the rows (before the first, after
// the last), writing back the row it leaves.
static int moveOutside(ResultSetWindow *w, int32_t place) {
  if (w == nullptr) return DataProvider_Err_NoRow;
  if (w->position == place) return 0;
  int err = prepare(w);
  if (err != 0) return err;
  int r = writeBackCurrent(w);
  w->position = place;
  return r;
}

int ResultSetWindow_beforeFirst(ResultSetWindow *w) { return moveOutside(w, ResultSetWindow_BeforeFirst); }

int ResultSetWindow_afterLast(ResultSetWindow *w) { return moveOutside(w, ResultSetWindow_AfterLast); }

int ResultSetWindow_moveTo(ResultSetWindow *w, int32_t rowNumber) {
  if (w == nullptr) return DataProvider_Err_NoRow;
  int err = prepare(w);
  if (err != 0) return err;
  if (rowNumber < 1) return DataProvider_Err_NoRow;
  int r = writeBackCurrent(w);
  return moveResult(moveToAbsolute(w, rowNumber - 1), r);
}

int ResultSetWindow_moveBy(ResultSetWindow *w, int32_t offset) {
  if (w == nullptr) return DataProvider_Err_NoRow;
  int err = prepare(w);
  if (err != 0) return err;
  if (offset == 0) return 0;
  if (offset == 1) return ResultSetWindow_next(w);
  if (offset == -1) return ResultSetWindow_previous(w);
  int64_t target;
  if (w->position >= 0) {
    target = (int64_t)w->windowStart + w->position + offset;
  } else if (w->position == ResultSetWindow_AfterLast && offset < 0) {
    if ((err = loadToEnd(w)) != 0) return err;
    target = (int64_t)w->windowStart + rowCount(w) + offset;
  } else if (w->position != ResultSetWindow_AfterLast && offset > 0) {
    target = (int64_t)offset - 1;
  } else {
    return DataProvider_Err_NoRow;
  }
  if (target < 0 || target > 0x7FFFFFFF) return DataProvider_Err_NoRow;
  int r = writeBackCurrent(w);
  return moveResult(moveToAbsolute(w, (int)target), r);
}

int ResultSetWindow_getSize(ResultSetWindow *w, int32_t *count) {
  if (w == nullptr || count == nullptr) return DataProvider_Err_NoRow;
  int err = prepare(w);
  if (err != 0) return err;
  if (w->count != nullptr) return w->count(w->owner, count);
  *count = rowCount(w);
  return 0;
}

int ResultSetWindow_sizeLoaded(ResultSetWindow *w) { return w != nullptr ? rowCount(w) : 0; }
int ResultSetWindow_currentPos(ResultSetWindow *w) { return w != nullptr ? w->windowStart + w->position : 0; }
Single_Row *ResultSetWindow_currentRow(ResultSetWindow *w) { return w != nullptr ? w->current : nullptr; }

int ResultSetWindow_getRow(ResultSetWindow *w, Single_Row **row, Single_Row **names) {
  if (row != nullptr) *row = nullptr;
  if (names != nullptr) *names = nullptr;
  if (w == nullptr) return DataProvider_Err_NoRow;
  Single_Row *r = w->insertRow != nullptr ? w->insertRow : w->current;
  if (r == nullptr) return DataProvider_Err_NoRow;
  for (int c = 1; c <= w->columnCount && c <= Single_Row_size(r); c++)
    ResultSetWindow_getColumnType(w, Single_Row_element(r, c), c - 1);
  if (row != nullptr) *row = r;
  if (names != nullptr) *names = w->names;
  return 0;
}

/* ---- values ------------------------------------------------------------------------------ */

int ResultSetWindow_getColumnType(ResultSetWindow *w, Single_Row_Element *e, int i) {
  if (e == nullptr) return 0;
  bool hasType = w != nullptr && w->types != nullptr && i >= 0 && i < w->columnCount;
  if (e->type == SingleRow_Type_Unknown) {
    int t = 0;
    if (hasType) {
      if (w->types[i] == SingleRow_Type_Null) w->types[i] = SingleRow_Type_String;
      t = w->types[i];
    }
    e->type = t;
    return t;
  }
  if (e->type == SingleRow_Type_Null) {
    if (!hasType) return e->type;
    if (w->types[i] == SingleRow_Type_Null) w->types[i] = SingleRow_Type_String;
    int t = w->types[i];
    if (t == SingleRow_Type_String) e->type = SingleRow_Type_NullString;
    else if (t == SingleRow_Type_Blob) e->type = SingleRow_Type_NullBlob;
    else if (t == SingleRow_Type_Integer) e->type = SingleRow_Type_NullInteger;
  }
  return e->type;
}

int ResultSetWindow_useMetaDataToGetColumnType(ResultSetWindow *w, int i) {
  if (w != nullptr && w->types != nullptr && i >= 0 && i < w->columnCount) w->types[i] = SingleRow_Type_String;
  return SingleRow_Type_String;
}

int ResultSetWindow_getInt(ResultSetWindow *w, int column, int32_t *value) {
  Single_Row_Element *e;
  int type = 0;
  int err = readElement(w, column, &e, &type);
  if (err != 0) return err;
  if (type != SingleRow_Type_Integer) return DataProvider_Err_WindowType;
  if (value != nullptr) *value = (int32_t)e->word0;
  return 0;
}

int ResultSetWindow_getLong(ResultSetWindow *w, int column, int64_t *value) {
  Single_Row_Element *e;
  int type = 0;
  int err = readElement(w, column, &e, &type);
  if (err != 0) return err;
  if (type != SingleRow_Type_Integer) return DataProvider_Err_WindowType;
  if (value != nullptr) *value = (int64_t)(((uint64_t)e->word1 << 32) | e->word0);
  return 0;
}

int ResultSetWindow_getTypeOfValue(ResultSetWindow *w, int column, int *type) {
  Single_Row_Element *e;
  int t = 0;
  int err = readElement(w, column, &e, &t);
  if (err == 0 && type != nullptr) *type = t;
  return err;
}

int ResultSetWindow_isNull(ResultSetWindow *w, int column, int *flag) {
  if (w == nullptr || w->current == nullptr) return DataProvider_Err_NoRow;
  Single_Row_Element *e = Single_Row_element(w->current, column);
  if (e == nullptr) return DataProvider_Err_NoRow;
  if (flag != nullptr) *flag = e->type >= SingleRow_Type_Null && e->type <= SingleRow_Type_NullBlob ? 1 : 0;
  return 0;
}

int ResultSetWindow_getString(ResultSetWindow *w, int column, char *buffer, int32_t *length) {
  Single_Row_Element *e;
  int type = 0;
  int err = readElement(w, column, &e, &type);
  if (err != 0) return err;
  char digits[16];
  const char *text;
  if (type == SingleRow_Type_String) {
    text = e->data != nullptr ? (const char *)e->data : "";
  } else if (type == SingleRow_Type_Integer) {
    usnprintfchar(digits, sizeof digits, "%d", (int32_t)e->word0);
    text = digits;
  } else if (type >= SingleRow_Type_NullString && type <= SingleRow_Type_NullBlob) {
    text = "";
  } else {
    return DataProvider_Err_WindowType;
  }
  size_t n = Pal_strlen(text) + 1;
  if (buffer != nullptr) memcpy(buffer, text, n);
  if (length != nullptr) *length = (int32_t)n;
  return 0;
}

int ResultSetWindow_getBlob(ResultSetWindow *w, int column, int32_t *length, void *buffer) {
  Single_Row_Element *e;
  int type = 0;
  int err = readElement(w, column, &e, &type);
  if (err != 0) return err;
  if (type == SingleRow_Type_Blob) {
    if (buffer != nullptr && e->data != nullptr) memcpy(buffer, e->data, e->word0);
    if (length != nullptr) *length = (int32_t)e->word0;
    return 0;
  }
  if (type >= SingleRow_Type_NullString && type <= SingleRow_Type_NullBlob) {
    if (length != nullptr) *length = 0;
    return 0;
  }
  return DataProvider_Err_WindowType;
}

int ResultSetWindow_setInt(ResultSetWindow *w, int column, int32_t value) {
  Single_Row_Element *e;
  Single_Row *row = nullptr;
  int err = writeElement(w, column, SingleRow_Type_Integer, &e, &row);
  if (err != 0) return err;
  if (!allowed(SingleRow_Type_Integer, e->type)) return DataProvider_Err_WindowType;
  releaseValue(e);
  e->type = SingleRow_Type_Integer;
  e->word0 = (uint32_t)value;
  changed(row, e);
  return 0;
}

int ResultSetWindow_setLong(ResultSetWindow *w, int column, int64_t value) {
  Single_Row_Element *e;
  Single_Row *row = nullptr;
  int err = writeElement(w, column, SingleRow_Type_Integer, &e, &row);
  if (err != 0) return err;
  if (!allowed(SingleRow_Type_Integer, e->type)) return DataProvider_Err_WindowType;
  releaseValue(e);
  e->type = SingleRow_Type_Integer;
  e->word0 = (uint32_t)(uint64_t)value;
  e->word1 = (uint32_t)((uint64_t)value >> 32);
  changed(row, e);
  return 0;
}

int ResultSetWindow_setString(ResultSetWindow *w, int column, const char *text) {
  if (w != nullptr && column < 0 && w->state == ResultSetWindow_State_Inserting) {
    if (-(int64_t)column > SingleRow_MaxColumns) return DataProvider_Err_NoRow;
    return nameColumn(w, -column, text);
  }
  Single_Row_Element *e;
  Single_Row *row = nullptr;
  int err = writeElement(w, column, SingleRow_Type_String, &e, &row);
  if (err != 0) return err;
  if (!allowed(SingleRow_Type_String, e->type)) return DataProvider_Err_WindowType;
  releaseValue(e);
  if (text == nullptr) {
    e->type = SingleRow_Type_Null;
  } else if ((e->data = Ustring_strdup(text)) == nullptr) {
    e->type = SingleRow_Type_Null;
    return Error_OutOfMemory;
  } else {
    e->type = SingleRow_Type_String;
  }
  changed(row, e);
  return 0;
}

int ResultSetWindow_setBlob(ResultSetWindow *w, int column, const void *data, int32_t length) {
  Single_Row_Element *e;
  Single_Row *row = nullptr;
  int err = writeElement(w, column, SingleRow_Type_Blob, &e, &row);
  if (err != 0) return err;
  if (!allowed(SingleRow_Type_Blob, e->type)) return DataProvider_Err_WindowType;
  void *copy = nullptr;
  if (length > 0) {
    copy = Pal_Mem_malloc((size_t)length);
    if (copy == nullptr) return Error_OutOfMemory;
    if (data != nullptr) memcpy(copy, data, (size_t)length);
    else memset(copy, 0, (size_t)length);
  }
  releaseValue(e);
  if (copy != nullptr) {
    e->type = SingleRow_Type_Blob;
    e->word0 = (uint32_t)length;
    e->data = copy;
  } else {
    e->type = SingleRow_Type_Null;
  }
  changed(row, e);
  return 0;
}

int ResultSetWindow_getColumnFromName(ResultSetWindow *w, const char *name) {
  if (w == nullptr || w->names == nullptr) return -1;
  return Single_Row_getColumnFromColumnName(w->names, name);
}

#define WINDOW_BY_NAME(unknown, call, ...)                                                               \
  {                                                                                                      \
    int column = ResultSetWindow_getColumnFromName(w, name);                                             \
    return column < 1 ? (unknown) : call(w, column, __VA_ARGS__);                                         \
  }

int ResultSetWindow_getIntByName(ResultSetWindow *w, const char *name, int32_t *value)
    WINDOW_BY_NAME(DataProvider_Err_WindowName, ResultSetWindow_getInt, value)
int ResultSetWindow_getLongByName(ResultSetWindow *w, const char *name, int64_t *value)
    WINDOW_BY_NAME(DataProvider_Err_WindowName, ResultSetWindow_getLong, value)
int ResultSetWindow_getTypeOfValueByName(ResultSetWindow *w, const char *name, int *type)
    WINDOW_BY_NAME(DataProvider_Err_WindowName, ResultSetWindow_getTypeOfValue, type)
int ResultSetWindow_isNullByName(ResultSetWindow *w, const char *name, int *flag)
    WINDOW_BY_NAME(DataProvider_Err_NoRow, ResultSetWindow_isNull, flag)
int ResultSetWindow_getStringByName(ResultSetWindow *w, const char *name, char *buffer, int32_t *length)
    WINDOW_BY_NAME(DataProvider_Err_WindowName, ResultSetWindow_getString, buffer, length)
int ResultSetWindow_getBlobByName(ResultSetWindow *w, const char *name, int32_t *length, void *buffer)
    WINDOW_BY_NAME(DataProvider_Err_WindowName, ResultSetWindow_getBlob, length, buffer)
int ResultSetWindow_setIntByName(ResultSetWindow *w, const char *name, int32_t value)
    WINDOW_BY_NAME(DataProvider_Err_WindowName, ResultSetWindow_setInt, value)
int ResultSetWindow_setLongByName(ResultSetWindow *w, const char *name, int64_t value)
    WINDOW_BY_NAME(DataProvider_Err_WindowName, ResultSetWindow_setLong, value)
int ResultSetWindow_setStringByName(ResultSetWindow *w, const char *name, const char *text)
    WINDOW_BY_NAME(DataProvider_Err_WindowName, ResultSetWindow_setString, text)
int ResultSetWindow_setBlobByName(ResultSetWindow *w, const char *name, const void *data, int32_t length)
    WINDOW_BY_NAME(DataProvider_Err_WindowName, ResultSetWindow_setBlob, data, length)

int ResultSetWindow_getDouble(ResultSetWindow *, int, double *) { return 0; }
int ResultSetWindow_setDouble(ResultSetWindow *, int, double) { return 0; }
int ResultSetWindow_getDoubleByName(ResultSetWindow *w, const char *name, double *) {
  return ResultSetWindow_getColumnFromName(w, name) < 1 ? DataProvider_Err_WindowName : 0;
}
int ResultSetWindow_setDoubleByName(ResultSetWindow *w, const char *name, double) {
  return ResultSetWindow_getColumnFromName(w, name) < 1 ? DataProvider_Err_WindowName : 0;
}

int ResultSetWindow_ensureColumn(ResultSetWindow *w, Single_Row *row, int columnIndex, int type) {
  if (w == nullptr || row == nullptr || columnIndex < 0) return DataProvider_Err_NoRow;
  if (columnIndex >= SingleRow_MaxColumns) return DataProvider_Err_NoRow;
  while (Single_Row_size(row) <= columnIndex) {
    void *p = nullptr;
    if (ArrayListStruct_allocate(row->values, &p) != 0) return Error_OutOfMemory;
    memset(p, 0, sizeof(Single_Row_Element));
    ((Single_Row_Element *)p)->type = type;
  }
  return 0;
}

/* ---- row changes -------------------------------------------------------------------------- */

int ResultSetWindow_insertRow(ResultSetWindow *w) {
  if (w == nullptr) return DataProvider_Err_NoRow;
  if (w->insertRow != nullptr) {
    Single_Row_destroy(w->insertRow);
    w->insertRow = nullptr;
  } else {
    w->savedState = w->state;
  }
  w->insertRow = Single_Row_create(5, 5);
  if (w->insertRow == nullptr) return Error_OutOfMemory;
  w->state = ResultSetWindow_State_Inserting;
  return 0;
}

int ResultSetWindow_updateRow(ResultSetWindow *w) {
  if (w == nullptr) return DataProvider_Err_NoRow;
  if (w->state != ResultSetWindow_State_Inserting || w->insertRow == nullptr) return writeBackCurrent(w);
  Single_Row *row = w->insertRow;
  int err = ArrayListPtr_add(w->rows, row);
  if (err != 0) return err;
  w->state = w->savedState;
  int result = 0;
  if (w->writeBack && w->writeRow != nullptr) {
    int32_t *columns = allColumnsBut(Single_Row_size(row), w->idColumn);
    if (columns == nullptr) {
      result = Error_OutOfMemory;
    } else {
      result = w->writeRow(w->owner, row, w->names, columns, 1);
      Pal_Mem_free(columns);
      if (result == 0) {
        row->changed = 0;
        for (int c = 1; c <= Single_Row_size(row); c++) Single_Row_element(row, c)->changed = 0;
      }
    }
  }
  w->current = row;
  w->insertRow = nullptr;
  return result;
}

int ResultSetWindow_deleteRow(ResultSetWindow *w) {
  if (w == nullptr || w->current == nullptr) return 0;
  int r = w->deleteRow != nullptr ? w->deleteRow(w->owner, w->current, w->names) : 0;
  if (w->position >= 0 && w->position < rowCount(w))
    ArrayListPtr_splice(w->rows, w->position, w->position, nullptr, nullptr);
  if (w->position >= 0 && w->position < rowCount(w)) {
    setPosition(w, w->position);
  } else if (w->position > 0) {
    setPosition(w, w->position - 1);
  } else {
    w->current = nullptr;
  }
  return r;
}

void ResultSetWindow_reinit(ResultSetWindow *w) {
  if (w == nullptr) return;
  releaseRows(w);
  w->state = ResultSetWindow_State_Empty;
  w->position = ResultSetWindow_BeforeFirst;
  w->windowStart = 0;
  w->current = nullptr;
}

int ResultSetWindow_getIdColumn(ResultSetWindow *w) { return w != nullptr ? w->idColumn : -1; }
void ResultSetWindow_setIdColumn(ResultSetWindow *w, int column) {
  if (w != nullptr) w->idColumn = column;
}
void *ResultSetWindow_getChangesHandler(ResultSetWindow *w) { return w != nullptr ? w->changesHandler : nullptr; }
void ResultSetWindow_setChangesHandler(ResultSetWindow *w, void *handler) {
  if (w != nullptr) w->changesHandler = handler;
}
void ResultSetWindow_setOwner(ResultSetWindow *w, void *owner) {
  if (w != nullptr) w->owner = owner;
}

void printWindow(ResultSetWindow *w) {
  for (int i = 0; w != nullptr && i < rowCount(w); i++) printRow(rowAt(w, i), nullptr);
}

void printRow(Single_Row *row, const char *) {
  for (int c = 1; c <= Single_Row_size(row); c++) (void)Single_Row_element(row, c);
}
