/*
 * Implements the generic result set, an object that holds a window of rows and answers navigation,
 * reads, writes and row operations by passing them to that window. Callers enter through the
 * DataProvider_ResultSet_Call_ functions, which reject a null object and jump through its class
 * table; the table built here leads to the static rs functions, and these lead to the window.
 * Because the jump goes through the table, a class that replaces a slot also changes what callers
 * and the file loader run. Creation must install the table before the window is initialised, and
 * destruction runs the class's own destroy before the shared base parts and the object's memory
 * are freed.
 */
#include "libraries/dataproviders/resultset.h"

#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"

typedef DataProvider_ResultSet RSet;
// Views the object's table as a result-set table. Usable only after
// DataProvider_Base_Class_setVtable has succeeded on the object.
#define RS_VT(self) DataProvider_vtable(DataProvider_ResultSetVtable, self)

namespace {

const char *resultSetType(DataProvider_Base *) { return "ResultSet"; }
int resultSetInit(DataProvider_Base *) { return 0; }

// Releases what the object owns but not the object itself, because
// DataProvider_ResultSet_Internal_create also calls this on failure, when the memory still belongs
// to its caller. The cast relies on base being the first member of the result set.
void resultSetDestroy(DataProvider_Base *object) {
  RSet *r = (RSet *)object;
  ResultSetWindow_destroy(&r->window);
  // Only the record's own block is freed; the pointers stored in it are not followed, so a driver
  // must release them itself.
  Pal_Mem_free(r->driver);
  r->driver = nullptr;
}

// The generic slots: each passes its arguments to the window.
#define RS_FWD0(name, fn)                                                                                \
  int name(RSet *self) { return fn(self->window); }
// params and args arrive as parenthesised lists, so the commas inside them do not split the
// macro's arguments. For example, rsMoveBy becomes a function of (self, n) that returns
// ResultSetWindow_moveBy(self->window, n).
#define RS_FWD(name, fn, params, args)                                                                   \
  int name params { return fn args; }

// These functions use self without a null check; the Call_ dispatchers make that check before a
// slot is reached.
RS_FWD0(rsFirst, ResultSetWindow_first)
RS_FWD0(rsLast, ResultSetWindow_last)
RS_FWD0(rsNext, ResultSetWindow_next)
RS_FWD0(rsPrevious, ResultSetWindow_previous)
RS_FWD0(rsBeforeFirst, ResultSetWindow_beforeFirst)
RS_FWD0(rsAfterLast, ResultSetWindow_afterLast)
RS_FWD0(rsUpdateRow, ResultSetWindow_updateRow)
RS_FWD0(rsInsertRow, ResultSetWindow_insertRow)
RS_FWD0(rsDeleteRow, ResultSetWindow_deleteRow)
RS_FWD(rsMoveTo, ResultSetWindow_moveTo, (RSet * self, int32_t n), (self->window, n))
RS_FWD(rsMoveBy, ResultSetWindow_moveBy, (RSet * self, int32_t n), (self->window, n))
RS_FWD(rsGetSize, ResultSetWindow_getSize, (RSet * self, int32_t *n), (self->window, n))
RS_FWD(rsIsNull, ResultSetWindow_isNull, (RSet * self, int c, int *f), (self->window, c, f))
RS_FWD(rsGetType, ResultSetWindow_getTypeOfValue, (RSet * self, int c, int *t), (self->window, c, t))
RS_FWD(rsGetInt, ResultSetWindow_getInt, (RSet * self, int c, int32_t *v), (self->window, c, v))
RS_FWD(rsGetLong, ResultSetWindow_getLong, (RSet * self, int c, int64_t *v), (self->window, c, v))
RS_FWD(rsGetString, ResultSetWindow_getString, (RSet * self, int c, char *b, int32_t *l), (self->window, c, b, l))
RS_FWD(rsGetBlob, ResultSetWindow_getBlob, (RSet * self, int c, int32_t *l, void *b), (self->window, c, l, b))
RS_FWD(rsIsNullN, ResultSetWindow_isNullByName, (RSet * self, const char *n, int *f), (self->window, n, f))
RS_FWD(rsGetTypeN, ResultSetWindow_getTypeOfValueByName, (RSet * self, const char *n, int *t), (self->window, n, t))
RS_FWD(rsGetIntN, ResultSetWindow_getIntByName, (RSet * self, const char *n, int32_t *v), (self->window, n, v))
RS_FWD(rsGetLongN, ResultSetWindow_getLongByName, (RSet * self, const char *n, int64_t *v), (self->window, n, v))
RS_FWD(rsGetStringN, ResultSetWindow_getStringByName, (RSet * self, const char *n, char *b, int32_t *l),
       (self->window, n, b, l))
RS_FWD(rsGetBlobN, ResultSetWindow_getBlobByName, (RSet * self, const char *n, int32_t *l, void *b),
       (self->window, n, l, b))
RS_FWD(rsSetInt, ResultSetWindow_setInt, (RSet * self, int c, int32_t v), (self->window, c, v))
RS_FWD(rsSetLong, ResultSetWindow_setLong, (RSet * self, int c, int64_t v), (self->window, c, v))
RS_FWD(rsSetString, ResultSetWindow_setString, (RSet * self, int c, const char *t), (self->window, c, t))
RS_FWD(rsSetBlob, ResultSetWindow_setBlob, (RSet * self, int c, const void *d, int32_t l), (self->window, c, d, l))
RS_FWD(rsSetIntN, ResultSetWindow_setIntByName, (RSet * self, const char *n, int32_t v), (self->window, n, v))
RS_FWD(rsSetLongN, ResultSetWindow_setLongByName, (RSet * self, const char *n, int64_t v), (self->window, n, v))
RS_FWD(rsSetStringN, ResultSetWindow_setStringByName, (RSet * self, const char *n, const char *t),
       (self->window, n, t))
RS_FWD(rsSetBlobN, ResultSetWindow_setBlobByName, (RSet * self, const char *n, const void *d, int32_t l),
       (self->window, n, d, l))

int rsGetRow(RSet *self, DataProvider_Row *row) {
  // The window hands out values first and names second, the same order in which the row's function
  // below takes them. Both have the same type, so the compiler would not notice a swap.
  Single_Row *values = nullptr, *names = nullptr;
  int err = ResultSetWindow_getRow(self->window, &values, &names);
  if (err != 0) return err;
  return DataProvider_Row_Internal_createFromResultSet(self->base.context, self, values, names, row);
}

// Runs op on a temporary row made a view of the current row.
int withTemporaryRow(RSet *self, void *bitmapControl, int column,
                     int (*op)(DataProvider_Row *, void *, int)) {
  // op gets a row that lives only for this call, so it must not keep the pointer.
  DataProvider_Row *row = nullptr;
  int err = DataProvider_Row_create(self->base.context, &row);
  if (err != 0) return err;
  // A direct call to rsGetRow, not a call through the table, so a class that replaces getRow does
  // not change the row used here.
  err = rsGetRow(self, row);
  if (err == 0) err = op(row, bitmapControl, column);
  // Runs whether filling the row or op failed, so once the row has been created each path destroys
  // it exactly once and the first error is still returned.
  DataProvider_Base_destroy(&row->base);
  return err;
}

int rsUseColumnForBitmap(RSet *self, void *control, int column) {
  return withTemporaryRow(self, control, column, DataProvider_Row_Internal_useColumnForBitmapImage);
}

int rsUseColumnByNameForBitmap(RSet *self, void *control, const char *name) {
  // Column numbers start at 1, so a lookup result below 1 means that the name is unknown. The
  // check comes before any temporary row is created.
  int column = ResultSetWindow_getColumnFromName(self->window, name);
  if (column < 1) return DataProvider_Err_RowName;
  return rsUseColumnForBitmap(self, control, column);
}

int rsUseBitmapForColumn(RSet *self, void *control, int column) {
  return withTemporaryRow(self, control, column, DataProvider_Row_Internal_useBitmapImageForColumn);
}

// Reads a whole file and stores it in a blob column (by name, or by number
// when name is null), then runs the class's updateRow.
int loadFile(RSet *self, const char *name, int column, const char *fileName) {
  // A result set without a context opens the file with a null engine.
  Kelda_Context *engine = self->base.context != nullptr ? self->base.context->engine : nullptr;
  Url *url = nullptr;
  int err = Url_fromFilename(fileName, &url, 1);
  if (err != 0) return err;
  File *file = nullptr;
  err = File_open(url, 1, &file, nullptr, engine);
  // Nothing has been opened at this point, so the URL is the only thing to release.
  if (err != 0) {
    Url_destroy(url);
    return err;
  }
  unsigned char *bytes = nullptr;
  uint64_t length = 0;
  err = File_readAll(file, &bytes, &length);
  // Blob lengths are int32_t. A file of 2,147,483,647 bytes still fits, while one of 2,147,483,648
  // would turn negative in the casts below and is reported as out of memory instead.
  if (err == 0 && length > 0x7FFFFFFF) err = Error_OutOfMemory;
  // An empty file leaves the column as it was, yet updateRow below still runs.
  if (err == 0 && length > 0)
    err = name != nullptr ? ResultSetWindow_setBlobByName(self->window, name, bytes, (int32_t)length)
                          : ResultSetWindow_setBlob(self->window, column, bytes, (int32_t)length);
  // Goes through the class table, so a driver's own updateRow is the one that writes the new blob.
  // It is skipped when reading or storing failed.
  if (err == 0) err = RS_VT(self)->updateRow(self);
  // The bytes stay the file's: File_close frees them.
  Url_destroy(url);
  // The file must stay open until the column has been set, since the set reads bytes that the
  // close frees. The result of closing never replaces err.
  int closed = File_close(file);
  if (closed == Error_OutOfMemory) Error_setIgnoreErrOom();
  return err;
}

int rsLoadBlobFromFile(RSet *self, const char *name, const char *fileName) {
  // Checks the name first, so an unknown column costs no file access.
  if (ResultSetWindow_getColumnFromName(self->window, name) < 1) return DataProvider_Err_RowName;
  return loadFile(self, name, 0, fileName);
}

int rsLoadBlobFromFileForColumn(RSet *self, const char *fileName, int column) {
  // A negative number is refused before the file is opened; other numbers go to the window as
  // given.
  if (column < 0) return DataProvider_Err_RowName;
  return loadFile(self, nullptr, column, fileName);
}

// Builds the event for the current row and turns the answer round: a nonzero result from firing
// becomes 0 (success), and 0 becomes DataProvider_Err_EventRefused.
int fireChanged(RSet *self, int column) {
  // The empty braces zero each field that is not set below.
  DataProvider_Event e = {};
  e.version = 1;
  e.kind = DataProvider_Event_DataChanged;
  e.row = ResultSetWindow_currentPos(self->window);
  e.column = column;
  return DataProvider_Events_fireEvent(&self->base, &e) != 0 ? 0 : DataProvider_Err_EventRefused;
}

} // namespace

// Fills the whole table for this class. A class built on this one must put in its own slots after
// this call, because the assignment below overwrites each of them.
void DataProvider_ResultSet_Class_initVtable(DataProviderContext *context, DataProvider_Base *object) {
  // Must run first: the assignment below reads notifyChildDestroy from the table the base has just
  // filled and carries it over into the new one.
  DataProvider_Base_Class_initVtable(context, object);
  *DataProvider_vtable(DataProvider_ResultSetVtable, object) = DataProvider_ResultSetVtable{
      .base = {.getType = resultSetType,
               .notifyChildDestroy = DataProvider_vtable(DataProvider_BaseVtable, object)->notifyChildDestroy,
               .destroy = resultSetDestroy,
               .init = resultSetInit},
      .first = rsFirst,
      .last = rsLast,
      .next = rsNext,
      .previous = rsPrevious,
      .moveTo = rsMoveTo,
      .moveBy = rsMoveBy,
      .beforeFirst = rsBeforeFirst,
      .afterLast = rsAfterLast,
      .getSize = rsGetSize,
      .getRow = rsGetRow,
      .isNull = rsIsNull,
      .getTypeOfValue = rsGetType,
      .getInt = rsGetInt,
      .getLong = rsGetLong,
      .getString = rsGetString,
      .getBlob = rsGetBlob,
      .isNullByName = rsIsNullN,
      .getTypeOfValueByName = rsGetTypeN,
      .getIntByName = rsGetIntN,
      .getLongByName = rsGetLongN,
      .getStringByName = rsGetStringN,
      .getBlobByName = rsGetBlobN,
      .setInt = rsSetInt,
      .setLong = rsSetLong,
      .setString = rsSetString,
      .setBlob = rsSetBlob,
      .setIntByName = rsSetIntN,
      .setLongByName = rsSetLongN,
      .setStringByName = rsSetStringN,
      .setBlobByName = rsSetBlobN,
      .fireDataChanged = DataProvider_ResultSet_Internal_fireDataChanged,
      .fireDataChangedByName = DataProvider_ResultSet_Internal_fireDataChangedByName,
      .updateRow = rsUpdateRow,
      .insertRow = rsInsertRow,
      .deleteRow = rsDeleteRow,
      .useColumnForBitmapImage = rsUseColumnForBitmap,
      .useColumnByNameForBitmapImage = rsUseColumnByNameForBitmap,
      .loadBlobFromImageFile = rsLoadBlobFromFile,
      .loadBlobFromImageFileForColumn = rsLoadBlobFromFileForColumn,
      .useBitmapImageForColumn = rsUseBitmapForColumn,
  };
}

// Sets up an object whose memory the caller has already provided. On failure it releases the
// window and driver record, and the caller still has to free the memory.
int DataProvider_ResultSet_Internal_create(DataProviderContext *context, RSet *r) {
  DataProvider_Base_Internal_create(context, &r->base);
  // Both pointers are cleared before the window is initialised, because the failure path below
  // frees driver.
  r->statement = nullptr;
  r->driver = nullptr;
  int err = ResultSetWindow_initialise(r, &r->window, 0, 1, -1, nullptr, nullptr, nullptr, nullptr, -1, nullptr,
                                       nullptr, nullptr, 1);
  if (err != 0) resultSetDestroy(&r->base);
  return err;
}

int DataProvider_ResultSet_create(DataProviderContext *context, RSet **out) {
  // After this check *out is null on every failure, so a caller never sees a half-built object.
  if (out == nullptr) return Error_BadArgument;
  *out = nullptr;
  // Zeroed memory leaves window null until it is initialised.
  RSet *r = (RSet *)Pal_Mem_calloc(1, sizeof *r);
  if (r == nullptr) return Error_OutOfMemory;
  // 44 is the number of slots in DataProvider_ResultSetVtable, which the size assertion in
  // resultset.h also states; a new slot has to change both.
  int err = DataProvider_Base_Class_setVtable(&r->base, context, DataProvider_Class_ResultSet, 44,
                                              DataProvider_ResultSet_Class_initVtable);
  if (err == 0) err = DataProvider_ResultSet_Internal_create(context, r);
  if (err != 0) {
    Pal_Mem_free(r);
    return err;
  }
  *out = r;
  return 0;
}

int DataProvider_ResultSet_init(RSet *self) {
  return self != nullptr ? RS_VT(self)->base.init(&self->base) : Error_BadArgument;
}

// Takes the address of the caller's pointer so that it can be set to null; a second call with the
// same variable then does nothing. Other copies of the pointer are left dangling.
void DataProvider_ResultSet_Call_destroy(RSet **resultSet) {
  if (resultSet == nullptr || *resultSet == nullptr) return;
  RSet *r = *resultSet;
  // The class's destroy comes first, while the table, base and context are still in place. The
  // properties, the text and finally the object follow, since each is reached through r.
  RS_VT(r)->base.destroy(&r->base);
  DataProvider_Base_Internal_freeProperties(&r->base);
  Pal_Mem_free(r->base.text);
  Pal_Mem_free(r);
  *resultSet = nullptr;
}

int DataProvider_ResultSet_Internal_fireDataChanged(RSet *self, int column) { return fireChanged(self, column); }

// An unknown name is not refused here: the event is fired with whatever the lookup returned, a
// column below 1.
int DataProvider_ResultSet_Internal_fireDataChangedByName(RSet *self, const char *name) {
  return fireChanged(self, ResultSetWindow_getColumnFromName(self->window, name));
}

// Dispatchers: the slot of the object's class in force.
#define RS_CALL(name, slot, params, args)                                                               \
  int DataProvider_ResultSet_Call_##name params {                                                        \
    return self != nullptr ? RS_VT(self)->slot args : Error_BadArgument;                                 \
  }

// Each line makes one public function. For example, DataProvider_ResultSet_Call_moveBy(self, n)
// returns the result of the moveBy slot, or Error_BadArgument when self is null. Only self is
// checked; the other arguments reach the slot untouched.
RS_CALL(first, first, (RSet * self), (self))
RS_CALL(last, last, (RSet * self), (self))
RS_CALL(next, next, (RSet * self), (self))
RS_CALL(previous, previous, (RSet * self), (self))
RS_CALL(moveTo, moveTo, (RSet * self, int32_t n), (self, n))
RS_CALL(moveBy, moveBy, (RSet * self, int32_t n), (self, n))
RS_CALL(beforeFirst, beforeFirst, (RSet * self), (self))
RS_CALL(afterLast, afterLast, (RSet * self), (self))
RS_CALL(getSize, getSize, (RSet * self, int32_t *n), (self, n))
RS_CALL(getRow, getRow, (RSet * self, DataProvider_Row *row), (self, row))
RS_CALL(isNull, isNull, (RSet * self, int c, int *f), (self, c, f))
RS_CALL(getTypeOfValue, getTypeOfValue, (RSet * self, int c, int *t), (self, c, t))
RS_CALL(getInt, getInt, (RSet * self, int c, int32_t *v), (self, c, v))
RS_CALL(getLong, getLong, (RSet * self, int c, int64_t *v), (self, c, v))
RS_CALL(getString, getString, (RSet * self, int c, char *b, int32_t *l), (self, c, b, l))
RS_CALL(getBlob, getBlob, (RSet * self, int c, int32_t *l, void *b), (self, c, l, b))
RS_CALL(isNullByName, isNullByName, (RSet * self, const char *n, int *f), (self, n, f))
RS_CALL(getTypeOfValueByName, getTypeOfValueByName, (RSet * self, const char *n, int *t), (self, n, t))
RS_CALL(getIntByName, getIntByName, (RSet * self, const char *n, int32_t *v), (self, n, v))
RS_CALL(getLongByName, getLongByName, (RSet * self, const char *n, int64_t *v), (self, n, v))
RS_CALL(getStringByName, getStringByName, (RSet * self, const char *n, char *b, int32_t *l), (self, n, b, l))
RS_CALL(getBlobByName, getBlobByName, (RSet * self, const char *n, int32_t *l, void *b), (self, n, l, b))
RS_CALL(setInt, setInt, (RSet * self, int c, int32_t v), (self, c, v))
RS_CALL(setLong, setLong, (RSet * self, int c, int64_t v), (self, c, v))
RS_CALL(setString, setString, (RSet * self, int c, const char *t), (self, c, t))
RS_CALL(setBlob, setBlob, (RSet * self, int c, const void *d, int32_t l), (self, c, d, l))
RS_CALL(setIntByName, setIntByName, (RSet * self, const char *n, int32_t v), (self, n, v))
RS_CALL(setLongByName, setLongByName, (RSet * self, const char *n, int64_t v), (self, n, v))
RS_CALL(setStringByName, setStringByName, (RSet * self, const char *n, const char *t), (self, n, t))
RS_CALL(setBlobByName, setBlobByName, (RSet * self, const char *n, const void *d, int32_t l), (self, n, d, l))
RS_CALL(fireDataChanged, fireDataChanged, (RSet * self, int c), (self, c))
RS_CALL(fireDataChangedByName, fireDataChangedByName, (RSet * self, const char *n), (self, n))
RS_CALL(updateRow, updateRow, (RSet * self), (self))
RS_CALL(insertRow, insertRow, (RSet * self), (self))
RS_CALL(deleteRow, deleteRow, (RSet * self), (self))
RS_CALL(useColumnForBitmapImage, useColumnForBitmapImage, (RSet * self, void *b, int c), (self, b, c))
RS_CALL(useColumnByNameForBitmapImage, useColumnByNameForBitmapImage, (RSet * self, void *b, const char *n),
        (self, b, n))
RS_CALL(loadBlobFromImageFile, loadBlobFromImageFile, (RSet * self, const char *n, const char *f), (self, n, f))
RS_CALL(loadBlobFromImageFileForColumn, loadBlobFromImageFileForColumn, (RSet * self, const char *f, int c),
        (self, f, c))
RS_CALL(useBitmapImageForColumn, useBitmapImageForColumn, (RSet * self, void *b, int c), (self, b, c))

int DataProvider_ResultSet_Call_getDouble(RSet *, int, double *) { return 0; }
int DataProvider_ResultSet_Call_setDouble(RSet *, int, double) { return 0; }
int DataProvider_ResultSet_Call_getDoubleByName(RSet *, const char *, double *) { return 0; }
int DataProvider_ResultSet_Call_setDoubleByName(RSet *, const char *, double) { return 0; }
