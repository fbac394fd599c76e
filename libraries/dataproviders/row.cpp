/*
 * Gives a single row of typed values the data provider object interface: a vtable of slots plus
 * public DataProvider_Row_Call_ functions that dispatch through it. The data is a pair of
 * Single_Rows, values and names, created on first use or shared with a result set by
 * createFromResultSet. By-name slots look the column up in the names row and then work on the
 * values row. The public setters call the slot first and fire events only once it has succeeded,
 * while getString fires a transform event before it reads. The vtable must be set before any
 * public call, since each dispatches through it.
 */
#include "libraries/dataproviders/resultset.h"

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"

typedef DataProvider_Row DRow;
// Reads the table through the object, so a slot replaced after initVtable is the one that runs.
#define ROW_VT(self) DataProvider_vtable(DataProvider_RowVtable, self)

namespace {

const char *rowType(DataProvider_Base *) { return "Row"; }
int rowInit(DataProvider_Base *) { return 0; }

// A null data means that no slot ever needed the rows, or that they were already released;
// clearing the pointer at the end makes a second call harmless. The calls on values and names are
// the counterpart of the references taken in createFromResultSet. The DRow itself is not freed
// here.
void rowDestroy(DataProvider_Base *object) {
  DRow *r = (DRow *)object;
  if (r->data == nullptr) return;
  Single_Row_destroy(r->data->values);
  Single_Row_destroy(r->data->names);
  Pal_Mem_free(r->data);
  r->data = nullptr;
}

// Returns from the enclosing function on failure, so it fits only functions that return an int
// error code. It also covers a null self, which createSubclassData answers with Error_BadArgument.
// After it, self->data can be read.
#define ROW_DATA(self)                                                                                  \
  do {                                                                                                  \
    int e_ = DataProvider_Row_Internal_createSubclassData(self);                                        \
    if (e_ != 0) return e_;                                                                             \
  } while (0)

// The args are expanded after ROW_DATA, which is why they may dereference self->data without a
// check of their own.
#define ROW_GET(name, fn, params, args)                                                                 \
  int name params {                                                                                     \
    ROW_DATA(self);                                                                                     \
    return fn args;                                                                                     \
  }

// Column numbers pass through unchecked here, so the range check and its error code are left to
// the Single_Row functions. On a row that was never filled, even a getter allocates the empty pair
// of rows first.
ROW_GET(rIsNull, Single_Row_isNull, (DRow * self, int c, int *f), (self->data->values, c, f))
ROW_GET(rGetType, Single_Row_getTypeOfValue, (DRow * self, int c, int *t), (self->data->values, c, t))
ROW_GET(rGetInt, Single_Row_getInt, (DRow * self, int c, int32_t *v), (self->data->values, c, v))
ROW_GET(rGetLong, Single_Row_getLong, (DRow * self, int c, int64_t *v), (self->data->values, c, v))
ROW_GET(rGetString, Single_Row_getString, (DRow * self, int c, char *b, int32_t *l), (self->data->values, c, b, l))
ROW_GET(rGetBlob, Single_Row_getBlob, (DRow * self, int c, int32_t *l, void *b), (self->data->values, c, l, b))
ROW_GET(rIsNullN, Single_Row_isNullByName, (DRow * self, const char *n, int *f),
        (self->data->values, self->data->names, n, f))
ROW_GET(rGetTypeN, Single_Row_getTypeOfValueByName, (DRow * self, const char *n, int *t),
        (self->data->values, self->data->names, n, t))
ROW_GET(rGetIntN, Single_Row_getIntByName, (DRow * self, const char *n, int32_t *v),
        (self->data->values, self->data->names, n, v))
ROW_GET(rGetLongN, Single_Row_getLongByName, (DRow * self, const char *n, int64_t *v),
        (self->data->values, self->data->names, n, v))
ROW_GET(rGetStringN, Single_Row_getStringByName, (DRow * self, const char *n, char *b, int32_t *l),
        (self->data->values, self->data->names, n, b, l))
ROW_GET(rGetBlobN, Single_Row_getBlobByName, (DRow * self, const char *n, int32_t *l, void *b),
        (self->data->values, self->data->names, n, l, b))
ROW_GET(rSetIntN, Single_Row_setIntByName, (DRow * self, const char *n, int32_t v),
        (self->data->values, self->data->names, n, v))
ROW_GET(rSetLongN, Single_Row_setLongByName, (DRow * self, const char *n, int64_t v),
        (self->data->values, self->data->names, n, v))
ROW_GET(rSetStringN, Single_Row_setStringByName, (DRow * self, const char *n, const char *t),
        (self->data->values, self->data->names, n, t))
ROW_GET(rSetBlobN, Single_Row_setBlobByName, (DRow * self, const char *n, const void *d, int32_t l),
        (self->data->values, self->data->names, n, d, l))

int rSetInt(DRow *self, int column, int32_t value) {
  ROW_DATA(self);
  // Unlike rSetString, this setter gives negative numbers no meaning, so both they and zero are
  // refused.
  if (column <= 0) return DataProvider_Err_NoColumn;
  return Single_Row_setInt(self->data->values, column, value);
}

// A 64-bit value is refused by column number whatever the arguments, so the public setLong ends
// with this error and fires no event. The by-name slot rSetLongN does pass its value on to the
// values row.
int rSetLong(DRow *, int, int64_t) { return DataProvider_Err_RowType; }

// The sign of column selects the target: 3 stores text as the value of column 3, -3 stores it as
// the name of column 3, and 0 is refused. After createFromResultSet the names row is shared, so a
// new name is seen by every holder of that row.
int rSetString(DRow *self, int column, const char *text) {
  ROW_DATA(self);
  if (column == 0) return DataProvider_Err_NoColumn;
  if (column > 0) return Single_Row_setString(self->data->values, column, text);
  // A negative column names column -column.
  if (-(int64_t)column > SingleRow_MaxColumns) return DataProvider_Err_NoRow;
  // The range check is done in 64 bits because negating the lowest int would overflow. Once it has
  // passed, n lies between 1 and 2000 and this negation is exact.
  int n = -column;
  // Naming may run ahead of the columns named so far: with an empty names row, column -3 appends
  // three elements, the first two NULL and the third of string type.
  int err = Single_Row_ensureColumn(self->data->names, n, SingleRow_Type_String);
  if (err != 0) return err;
  Single_Row_Element *e = Single_Row_element(self->data->names, n);
  if (e == nullptr) return DataProvider_Err_NameColumn;
  // Tested before anything is cleared, so an element refused here keeps its content.
  if (e->type == SingleRow_Type_Integer || e->type == SingleRow_Type_Blob) return DataProvider_Err_RowType;
  // The element owns its text, so the old name has to be released before data is overwritten
  // below.
  Single_Row_clearRowValue(e);
  // A null text takes the name away but keeps the element, so the numbers of the columns after it
  // do not shift.
  if (text == nullptr) {
    e->type = SingleRow_Type_Null;
    return 0;
  }
  // The element needs a copy of its own because the caller keeps ownership of text. If the copy
  // fails, the old name is already gone and the element ends as NULL, not as a string without
  // data.
  char *copy = Ustring_strdup(text);
  e->type = copy != nullptr ? SingleRow_Type_String : SingleRow_Type_Null;
  e->data = copy;
  return copy != nullptr ? 0 : Error_OutOfMemory;
}

int rSetBlob(DRow *self, int column, const void *data, int32_t length) {
  ROW_DATA(self);
  if (column <= 0) return DataProvider_Err_NoColumn;
  return Single_Row_setBlob(self->data->values, column, data, length);
}

// fireEvent answers zero when the event was refused, the reverse of the error codes used here,
// hence the mapping. When called from a setter the value is already stored, so a refusal is
// reported to the caller but does not bring the old value back.
int rFireChanged(DRow *self, int column) {
  DataProvider_Event e = {};
  e.version = 1;
  e.kind = DataProvider_Event_DataChanged;
  e.row = -1;
  e.column = column;
  return DataProvider_Events_fireEvent(&self->base, &e) != 0 ? 0 : DataProvider_Err_EventRefused;
}

// The event carries a column number and not a name, so the names row is needed here, unlike in
// rFireChanged. The by-name setters fire this event alone; even setStringByName sends no validate
// event.
int rFireChangedN(DRow *self, const char *name) {
  ROW_DATA(self);
  DataProvider_Event e = {};
  e.version = 1;
  e.kind = DataProvider_Event_DataChanged;
  e.reason = 3;
  e.row = -1;
  e.column = Single_Row_getColumnFromColumnName(self->data->names, name);
  return DataProvider_Events_fireEvent(&self->base, &e) != 0 ? 0 : DataProvider_Err_EventRefused;
}

// In the public setString this runs after the text was stored, so a refusal suppresses the
// data-changed event and returns the error, while the new text stays in the row.
int rFireValidate(DRow *self, int column) {
  DataProvider_Event e = {};
  e.version = 1;
  e.kind = DataProvider_Event_Validate;
  e.row = -1;
  e.column = column;
  return DataProvider_Events_fireEvent(&self->base, &e) == 0 ? DataProvider_Err_EventRefused : 0;
}

int rFireTransform(DRow *self, int column, char *buffer, int32_t *length) {
  // A handler can refuse in two ways, by the result of fireEvent or by changing this flag through
  // the event. It starts at 1, so a handler that leaves it alone accepts.
  int accepted = 1;
  DataProvider_Event e = {};
  e.version = 1;
  e.kind = DataProvider_Event_Transform;
  e.row = -1;
  e.column = column;
  e.accepted = &accepted;
  // The order is length first and buffer second, the reverse of the parameters. Both, like the
  // accepted pointer, are the caller's or this function's own storage, so a handler must not keep
  // them after the event.
  e.extra[0] = length;
  e.extra[1] = buffer;
  int fired = DataProvider_Events_fireEvent(&self->base, &e);
  return fired != 0 && accepted == 1 ? 0 : DataProvider_Err_EventRefused;
}

int rUpdate(DRow *) { return 0; }

int rUseColumnByName(DRow *self, void *control, const char *name) {
  ROW_DATA(self);
  int column = Single_Row_getColumnFromColumnName(self->data->names, name);
  // Column numbers start at 1, so anything lower means that the name was not found.
  if (column < 1) return DataProvider_Err_RowName;
  // Calls the function directly and not through the vtable, so replacing the
  // useColumnForBitmapImage slot does not change the by-name variant.
  return DataProvider_Row_Internal_useColumnForBitmapImage(self, control, column);
}

} // namespace

void DataProvider_Row_Class_initVtable(DataProviderContext *context, DataProvider_Base *object) {
  // Has to come first: the table built below takes notifyChildDestroy from what the base class put
  // there, and then replaces the whole table. Slots not listed in the initialiser become null.
  DataProvider_Base_Class_initVtable(context, object);
  *DataProvider_vtable(DataProvider_RowVtable, object) = DataProvider_RowVtable{
      .base = {.getType = rowType,
               .notifyChildDestroy = DataProvider_vtable(DataProvider_BaseVtable, object)->notifyChildDestroy,
               .destroy = rowDestroy,
               .init = rowInit},
      .isNull = rIsNull,
      .getTypeOfValue = rGetType,
      .getInt = rGetInt,
      .getLong = rGetLong,
      .getString = rGetString,
      .getBlob = rGetBlob,
      .isNullByName = rIsNullN,
      .getTypeOfValueByName = rGetTypeN,
      .getIntByName = rGetIntN,
      .getLongByName = rGetLongN,
      .getStringByName = rGetStringN,
      .getBlobByName = rGetBlobN,
      .setInt = rSetInt,
      .setLong = rSetLong,
      .setString = rSetString,
      .setBlob = rSetBlob,
      .setIntByName = rSetIntN,
      .setLongByName = rSetLongN,
      .setStringByName = rSetStringN,
      .setBlobByName = rSetBlobN,
      .fireDataChanged = rFireChanged,
      .fireDataChangedByName = rFireChangedN,
      .fireValidate = rFireValidate,
      .fireTransformString = rFireTransform,
      .update = rUpdate,
      .useColumnForBitmapImage = DataProvider_Row_Internal_useColumnForBitmapImage,
      .useColumnByNameForBitmapImage = rUseColumnByName,
      .useBitmapImageForColumn = DataProvider_Row_Internal_useBitmapImageForColumn,
  };
}

// Leaves data null, which is the state createSubclassData takes as not yet created. It must not
// run on a row that already has data, because the pointer would be lost.
int DataProvider_Row_Internal_create(DataProviderContext *context, DRow *row) {
  DataProvider_Base_Internal_create(context, &row->base);
  row->resultSet = nullptr;
  row->transforming = 0;
  row->data = nullptr;
  return 0;
}

int DataProvider_Row_create(DataProviderContext *context, DRow **out) {
  if (out == nullptr) return Error_BadArgument;
  *out = nullptr;
  DRow *r = (DRow *)Pal_Mem_calloc(1, sizeof *r);
  if (r == nullptr) return Error_OutOfMemory;
  int err = DataProvider_Base_Class_setVtable(&r->base, context, DataProvider_Class_Row, 32,
                                              DataProvider_Row_Class_initVtable);
  if (err == 0) err = DataProvider_Row_Internal_create(context, r);
  // No row data exists at this point, so only the object allocated above is released, and the
  // caller's pointer stays null.
  if (err != 0) {
    Pal_Mem_free(r);
    return err;
  }
  *out = r;
  return 0;
}

// Can be called any number of times: existing data is kept and 0 returned. On failure row->data
// stays null, so a later call simply tries again.
int DataProvider_Row_Internal_createSubclassData(DRow *row) {
  if (row == nullptr) return Error_BadArgument;
  if (row->data != nullptr) return 0;
  DataProvider_RowData *d = (DataProvider_RowData *)Pal_Mem_calloc(1, sizeof *d);
  if (d == nullptr) return Error_OutOfMemory;
  d->values = Single_Row_create(10, 10);
  d->names = Single_Row_create(10, 10);
  if (d->values == nullptr || d->names == nullptr) {
    Single_Row_destroy(d->values);
    Single_Row_destroy(d->names);
    Pal_Mem_free(d);
    return Error_OutOfMemory;
  }
  // Assigned last, so a row never points to a pair of which only one allocation succeeded.
  row->data = d;
  return 0;
}

// Turns row into a view of a result's row by sharing values and names instead of copying them, so
// a change made through this object is made in the result's own row. On entry row->data must be
// null or valid, because createSubclassData reads it. The resultSet pointer is stored without
// taking a reference.
int DataProvider_Row_Internal_createFromResultSet(DataProviderContext *context, DataProvider_ResultSet *resultSet,
                                                  Single_Row *values, Single_Row *names, DRow *row) {
  if (row == nullptr) return Error_BadArgument;
  row->base.context = context;
  int err = DataProvider_Row_Internal_createSubclassData(row);
  if (err != 0) return err;
  // The pair held so far, often the empty one just created, is dropped before its pointers are
  // replaced.
  Single_Row_destroy(row->data->values);
  Single_Row_destroy(row->data->names);
  row->data->values = values;
  row->data->names = names;
  // A window row created with count 1 stands at 2 afterwards, one for its earlier holder and one
  // for this object.
  if (values != nullptr) values->references++;
  if (names != nullptr) names->references++;
  row->resultSet = resultSet;
  return 0;
}

// Stores the control's picture as JPEG bytes in the column. The blob goes straight to the values
// row, so no data-changed event is fired.
int DataProvider_Row_Internal_useBitmapImageForColumn(DRow *self, void *control, int column) {
  if (column <= 0) return DataProvider_Err_NoColumn;
  const DataProvider_ControlHooks *h = DataProvider_controlHooks(self->base.context);
  if (h == nullptr) return DataProvider_Err_NotSupported;
  int32_t length = 0;
  uint8_t *bytes = nullptr;
  int err = h->bitmapGetJpegData(control, &length, &bytes);
  if (err == 0) err = DataProvider_Row_Internal_createSubclassData(self);
  if (err == 0) err = Single_Row_setBlob(self->data->values, column, bytes, length);
  // Reached on success and failure alike. Freeing the bytes after a successful set relies on the
  // element holding its own copy.
  Pal_Mem_free(bytes);
  return err;
}

// Hands the column's blob to the control wrapped in a data blob object. Ownership moves in two
// steps, the bytes to the blob and then the blob to the control, and each exit frees what has not
// moved on yet.
int DataProvider_Row_Internal_useColumnForBitmapImage(DRow *self, void *control, int column) {
  ROW_DATA(self);
  const DataProvider_ControlHooks *h = DataProvider_controlHooks(self->base.context);
  if (h == nullptr) return DataProvider_Err_NotSupported;
  void *blob = nullptr;
  int err = h->dataBlobCreate(h->controlContext(control), &blob);
  if (err != 0) return err;
  int32_t length = 0;
  // Without a buffer this call only reports the length; the second call below fills the buffer
  // allocated from it.
  err = Single_Row_getBlob(self->data->values, column, &length, nullptr);
  uint8_t *bytes = nullptr;
  if (err == 0) {
    // Asks for at least one byte, so that an empty blob is not mistaken for a failed allocation if
    // a request for zero bytes returns null.
    bytes = (uint8_t *)Pal_Mem_malloc(length > 0 ? (size_t)length : 1);
    if (bytes == nullptr) {
      h->dataBlobDestroy(&blob);
      return Error_OutOfMemory;
    }
    err = Single_Row_getBlob(self->data->values, column, &length, bytes);
  }
  if (err == 0) {
    h->dataBlobSetBlob(blob, bytes, length); // the blob owns the bytes now
    bytes = nullptr;
    err = h->bitmapSetDataBlob(control, blob);
    // After success the blob is left to the control and must not be destroyed here. After a
    // failure, destroying it also disposes of the bytes it took over.
    if (err != 0) h->dataBlobDestroy(&blob);
    return err;
  }
  // Only a failed getBlob leads here. The blob has not received the bytes, so the two are released
  // separately.
  h->dataBlobDestroy(&blob);
  Pal_Mem_free(bytes);
  return err;
}

int DataProvider_Row_Internal_getDouble(DRow *, int, double *) { return DataProvider_Err_RowType; }
int DataProvider_Row_Internal_setDouble(DRow *, int, double) { return DataProvider_Err_RowType; }

int DataProvider_Row_init(DRow *self) {
  return self != nullptr ? ROW_VT(self)->base.init(&self->base) : Error_BadArgument;
}

// The null check is made before the vtable is read, so slots reached this way can rely on a
// non-null self.
#define ROW_CALL(name, slot, params, args)                                                               \
  int DataProvider_Row_Call_##name params {                                                              \
    return self != nullptr ? ROW_VT(self)->slot args : Error_BadArgument;                                \
  }

// These calls add nothing to their slot. getString and the setters are missing from the list
// because they also fire events; getStringByName is in it and therefore sends no transform event.
ROW_CALL(isNull, isNull, (DRow * self, int c, int *f), (self, c, f))
ROW_CALL(getTypeOfValue, getTypeOfValue, (DRow * self, int c, int *t), (self, c, t))
ROW_CALL(getInt, getInt, (DRow * self, int c, int32_t *v), (self, c, v))
ROW_CALL(getLong, getLong, (DRow * self, int c, int64_t *v), (self, c, v))
ROW_CALL(getBlob, getBlob, (DRow * self, int c, int32_t *l, void *b), (self, c, l, b))
ROW_CALL(isNullByName, isNullByName, (DRow * self, const char *n, int *f), (self, n, f))
ROW_CALL(getTypeOfValueByName, getTypeOfValueByName, (DRow * self, const char *n, int *t), (self, n, t))
ROW_CALL(getIntByName, getIntByName, (DRow * self, const char *n, int32_t *v), (self, n, v))
ROW_CALL(getLongByName, getLongByName, (DRow * self, const char *n, int64_t *v), (self, n, v))
ROW_CALL(getStringByName, getStringByName, (DRow * self, const char *n, char *b, int32_t *l), (self, n, b, l))
ROW_CALL(getBlobByName, getBlobByName, (DRow * self, const char *n, int32_t *l, void *b), (self, n, l, b))
ROW_CALL(fireDataChanged, fireDataChanged, (DRow * self, int c), (self, c))
ROW_CALL(fireDataChangedByName, fireDataChangedByName, (DRow * self, const char *n), (self, n))
ROW_CALL(fireValidate, fireValidate, (DRow * self, int c), (self, c))
ROW_CALL(fireTransformString, fireTransformString, (DRow * self, int c, char *b, int32_t *l), (self, c, b, l))
ROW_CALL(update, update, (DRow * self), (self))
ROW_CALL(useColumnForBitmapImage, useColumnForBitmapImage, (DRow * self, void *b, int c), (self, b, c))
ROW_CALL(useColumnByNameForBitmapImage, useColumnByNameForBitmapImage, (DRow * self, void *b, const char *n),
         (self, b, n))
ROW_CALL(useBitmapImageForColumn, useBitmapImageForColumn, (DRow * self, void *b, int c), (self, b, c))

int DataProvider_Row_Call_getString(DRow *self, int column, char *buffer, int32_t *length) {
  if (self == nullptr) return Error_BadArgument;
  // Guards against recursion: a transform handler that calls getString on the same row finds the
  // flag set and gets the plain value, instead of firing the event again without end.
  if (!self->transforming) {
    self->transforming = 1;
    int err = ROW_VT(self)->fireTransformString(self, column, buffer, length);
    // Reset before the error is looked at, otherwise one refusal would switch off the transform
    // event for this row for good.
    self->transforming = 0;
    if (err != 0) return err;
  }
  return ROW_VT(self)->getString(self, column, buffer, length);
}

// A set followed by its events; the first error wins.
#define ROW_SET(name, params, args, column, validate)                                                    \
  int DataProvider_Row_Call_##name params {                                                              \
    if (self == nullptr) return Error_BadArgument;                                                       \
    int err = ROW_VT(self)->name args;                                                                   \
    if (err != 0) return err;                                                                            \
    if (validate && (err = ROW_VT(self)->fireValidate(self, column)) != 0) return err;                   \
    return ROW_VT(self)->fireDataChanged(self, column);                                                  \
  }

// Only setString asks for validation. For setString(row, 2, text) the order is store, validate
// event for column 2, data-changed event for column 2. When a name is set with -2, both events
// carry -2, which lets a handler tell a new name from a new value.
ROW_SET(setInt, (DRow * self, int c, int32_t v), (self, c, v), c, false)
ROW_SET(setLong, (DRow * self, int c, int64_t v), (self, c, v), c, false)
ROW_SET(setBlob, (DRow * self, int c, const void *d, int32_t l), (self, c, d, l), c, false)
ROW_SET(setString, (DRow * self, int c, const char *t), (self, c, t), c, true)

#define ROW_SET_NAME(name, params, args)                                                                 \
  int DataProvider_Row_Call_##name params {                                                              \
    if (self == nullptr) return Error_BadArgument;                                                       \
    int err = ROW_VT(self)->name args;                                                                   \
    return err != 0 ? err : ROW_VT(self)->fireDataChangedByName(self, n);                                \
  }

ROW_SET_NAME(setIntByName, (DRow * self, const char *n, int32_t v), (self, n, v))
ROW_SET_NAME(setLongByName, (DRow * self, const char *n, int64_t v), (self, n, v))
ROW_SET_NAME(setStringByName, (DRow * self, const char *n, const char *t), (self, n, t))
ROW_SET_NAME(setBlobByName, (DRow * self, const char *n, const void *d, int32_t l), (self, n, d, l))

int DataProvider_Row_Call_getDouble(DRow *, int, double *) { return 0; }
int DataProvider_Row_Call_setDouble(DRow *, int, double) { return 0; }
int DataProvider_Row_Call_getDoubleByName(DRow *, const char *, double *) { return 0; }
int DataProvider_Row_Call_setDoubleByName(DRow *, const char *, double) { return 0; }
