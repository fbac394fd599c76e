// Result sets and rows: the implementation objects behind the result-set
// and row interfaces.
//
// A result set owns one window (resultset_window.h) and maps every
// operation onto it; a driver switches the object to its own class table
// and re-initialises the window with its callbacks when its query runs. A
// row object is either a view of a result set's current row (sharing the
// very Single_Row by reference count) or a standalone row: negative columns
// of setString name its columns, positive ones set values. Rows fire a
// validate event before a string set takes effect, a data-changed event
// after every set, and a transform event before every string read.
#pragma once

#include <stdint.h>

#include "libraries/dataproviders/dataprovider_classes.h"
#include "libraries/dataproviders/resultset_window.h"

// The object behind every result-set call. base must stay the first member, because the class
// functions receive a DataProvider_Base pointer and cast it to this type.
typedef struct DataProvider_ResultSet {
  DataProvider_Base base;
  // Set to null on creation and not released by the generic destroy, so the result set does not
  // own it.
  DataProvider_Statement *statement; // the driver's statement, or null
  // Created by ResultSetWindow_initialise and released by ResultSetWindow_destroy. Both take the
  // address of this field, not its value.
  ResultSetWindow *window;           // owned
  // Freed with Pal_Mem_free, so it has to come from the matching allocator. The entries are not
  // freed with it.
  void **driver;                     // owned driver record, or null
} DataProvider_ResultSet;

// The two halves of a row: column names and column values, each a Single_Row. Here names come
// first, whereas ResultSetWindow_getRow and DataProvider_Row_Internal_createFromResultSet take
// values first, so take care when passing them on.
typedef struct DataProvider_RowData {
  Single_Row *names;
  Single_Row *values;
} DataProvider_RowData;

// A row object with its own class table. As with the result set, base comes first so that a base
// pointer and a row pointer can be converted into each other.
typedef struct DataProvider_Row {
  DataProvider_Base base;
  // Holding a row does not keep its result set alive.
  DataProvider_ResultSet *resultSet; // not counted
  // Marks that a transform event is being fired, so that a string read made from inside the
  // handler does not fire another one and recurse.
  int32_t transforming;
  // In a view these are the window's own rows, held by one more reference each, so they must be
  // given up by dropping the reference and not by freeing them.
  DataProvider_RowData *data;
} DataProvider_Row;


// The class table of a result set. Slots are found by position, so their order is part of the
// contract with each class that fills such a table; the assertions below pin it.
// DataProvider_ResultSet_Class_initVtable supplies the generic entries, and the Call_ functions
// jump through whatever entries are in force. The int results are 0 for success or an error code.
typedef struct DataProvider_ResultSetVtable {
  DataProvider_BaseVtable base;
  int (*first)(DataProvider_ResultSet *self);
  int (*last)(DataProvider_ResultSet *self);
  int (*next)(DataProvider_ResultSet *self);
  int (*previous)(DataProvider_ResultSet *self);
  // The generic moveTo and moveBy hand their number to the window as given, without a range check
  // of their own.
  int (*moveTo)(DataProvider_ResultSet *self, int32_t rowNumber);
  int (*moveBy)(DataProvider_ResultSet *self, int32_t offset);
  int (*beforeFirst)(DataProvider_ResultSet *self);
  int (*afterLast)(DataProvider_ResultSet *self);
  int (*getSize)(DataProvider_ResultSet *self, int32_t *count);
  // Fills a row that the caller has already created and makes it a view of the current row; it
  // does not allocate the row object.
  int (*getRow)(DataProvider_ResultSet *self, struct DataProvider_Row *row);
  int (*isNull)(DataProvider_ResultSet *self, int column, int *flag);
  int (*getTypeOfValue)(DataProvider_ResultSet *self, int column, int *type);
  int (*getInt)(DataProvider_ResultSet *self, int column, int32_t *value);
  int (*getLong)(DataProvider_ResultSet *self, int column, int64_t *value);
  // Takes the buffer before the length, while getBlob takes the length before the buffer.
  int (*getString)(DataProvider_ResultSet *self, int column, char *buffer, int32_t *length);
  int (*getBlob)(DataProvider_ResultSet *self, int column, int32_t *length, void *buffer);
  // The generic by-name slots call the window's by-name functions directly and do not pass through
  // the numbered slots. A class that replaces only getInt therefore leaves getIntByName as it was,
  // and has to replace both to change both.
  int (*isNullByName)(DataProvider_ResultSet *self, const char *name, int *flag);
  int (*getTypeOfValueByName)(DataProvider_ResultSet *self, const char *name, int *type);
  int (*getIntByName)(DataProvider_ResultSet *self, const char *name, int32_t *value);
  int (*getLongByName)(DataProvider_ResultSet *self, const char *name, int64_t *value);
  int (*getStringByName)(DataProvider_ResultSet *self, const char *name, char *buffer, int32_t *length);
  int (*getBlobByName)(DataProvider_ResultSet *self, const char *name, int32_t *length, void *buffer);
  int (*setInt)(DataProvider_ResultSet *self, int column, int32_t value);
  int (*setLong)(DataProvider_ResultSet *self, int column, int64_t value);
  int (*setString)(DataProvider_ResultSet *self, int column, const char *text);
  // length is signed 32-bit, which limits one blob to 2,147,483,647 bytes; the file loaders refuse
  // anything longer.
  int (*setBlob)(DataProvider_ResultSet *self, int column, const void *data, int32_t length);
  int (*setIntByName)(DataProvider_ResultSet *self, const char *name, int32_t value);
  int (*setLongByName)(DataProvider_ResultSet *self, const char *name, int64_t value);
  int (*setStringByName)(DataProvider_ResultSet *self, const char *name, const char *text);
  int (*setBlobByName)(DataProvider_ResultSet *self, const char *name, const void *data, int32_t length);
  // Returns 0 when the event is accepted and DataProvider_Err_EventRefused when it is not. The
  // event carries the window's current position as its row.
  int (*fireDataChanged)(DataProvider_ResultSet *self, int column);
  int (*fireDataChangedByName)(DataProvider_ResultSet *self, const char *name);
  // Also run by the generic file loaders once they have stored the blob, so a replacement must
  // expect calls that did not come from the application directly.
  int (*updateRow)(DataProvider_ResultSet *self);
  int (*insertRow)(DataProvider_ResultSet *self);
  int (*deleteRow)(DataProvider_ResultSet *self);
  // bitmapControl is passed on untouched to the row function, which works on a temporary view of
  // the current row.
  int (*useColumnForBitmapImage)(DataProvider_ResultSet *self, void *bitmapControl, int column);
  // An unknown name gives DataProvider_Err_RowName; a known one is turned into its number and
  // handled like the numbered form.
  int (*useColumnByNameForBitmapImage)(DataProvider_ResultSet *self, void *bitmapControl, const char *name);
  // Stores the file's bytes exactly as read, with no check that they are an image. Both arguments
  // are strings, so the compiler will not catch a swapped name and fileName.
  int (*loadBlobFromImageFile)(DataProvider_ResultSet *self, const char *name, const char *fileName);
  // Here the file name comes before the column, the reverse of the by-name form.
  int (*loadBlobFromImageFileForColumn)(DataProvider_ResultSet *self, const char *fileName, int column);
  // The opposite direction to useColumnForBitmapImage: the control's image is meant for the
  // column. It uses the same kind of temporary row.
  int (*useBitmapImageForColumn)(DataProvider_ResultSet *self, void *bitmapControl, int column);
} DataProvider_ResultSetVtable;

// The class table of a row. It has no navigation slots, so operations of the same name sit at
// other positions than in the result-set table: getInt is slot 16 there and slot 6 here. The two
// tables must never be used for each other's objects.
typedef struct DataProvider_RowVtable {
  DataProvider_BaseVtable base;
  int (*isNull)(DataProvider_Row *self, int column, int *flag);
  int (*getTypeOfValue)(DataProvider_Row *self, int column, int *type);
  int (*getInt)(DataProvider_Row *self, int column, int32_t *value);
  int (*getLong)(DataProvider_Row *self, int column, int64_t *value);
  int (*getString)(DataProvider_Row *self, int column, char *buffer, int32_t *length);
  int (*getBlob)(DataProvider_Row *self, int column, int32_t *length, void *buffer);
  int (*isNullByName)(DataProvider_Row *self, const char *name, int *flag);
  int (*getTypeOfValueByName)(DataProvider_Row *self, const char *name, int *type);
  int (*getIntByName)(DataProvider_Row *self, const char *name, int32_t *value);
  int (*getLongByName)(DataProvider_Row *self, const char *name, int64_t *value);
  int (*getStringByName)(DataProvider_Row *self, const char *name, char *buffer, int32_t *length);
  int (*getBlobByName)(DataProvider_Row *self, const char *name, int32_t *length, void *buffer);
  int (*setInt)(DataProvider_Row *self, int column, int32_t value);
  int (*setLong)(DataProvider_Row *self, int column, int64_t value);
  int (*setString)(DataProvider_Row *self, int column, const char *text);
  int (*setBlob)(DataProvider_Row *self, int column, const void *data, int32_t length);
  int (*setIntByName)(DataProvider_Row *self, const char *name, int32_t value);
  int (*setLongByName)(DataProvider_Row *self, const char *name, int64_t value);
  int (*setStringByName)(DataProvider_Row *self, const char *name, const char *text);
  int (*setBlobByName)(DataProvider_Row *self, const char *name, const void *data, int32_t length);
  int (*fireDataChanged)(DataProvider_Row *self, int column);
  int (*fireDataChangedByName)(DataProvider_Row *self, const char *name);
  // fireValidate and fireTransformString exist only for rows; the result-set table has no such
  // slots.
  int (*fireValidate)(DataProvider_Row *self, int column);
  // Takes the same column, buffer and length as getString, the read it belongs to.
  int (*fireTransformString)(DataProvider_Row *self, int column, char *buffer, int32_t *length);
  // The row's counterpart of updateRow. Rows have no slots for inserting or deleting.
  int (*update)(DataProvider_Row *self);
  int (*useColumnForBitmapImage)(DataProvider_Row *self, void *bitmapControl, int column);
  int (*useColumnByNameForBitmapImage)(DataProvider_Row *self, void *bitmapControl, const char *name);
  int (*useBitmapImageForColumn)(DataProvider_Row *self, void *bitmapControl, int column);
} DataProvider_RowVtable;

// These checks stop the build when a slot is added, removed or moved ahead of a checked one. The
// base table takes slots 0 to 3, so the first slot of the class itself is 4.
static_assert(DATAPROVIDER_SLOT(DataProvider_ResultSetVtable, first) == 4, "slot");
// Eight moves and getSize fill slots 4 to 12.
static_assert(DATAPROVIDER_SLOT(DataProvider_ResultSetVtable, getRow) == 13, "slot");
// After getRow come six reads by number and six by name, slots 14 to 25.
static_assert(DATAPROVIDER_SLOT(DataProvider_ResultSetVtable, setInt) == 26, "slot");
// Four setters by number and four by name fill slots 26 to 33.
static_assert(DATAPROVIDER_SLOT(DataProvider_ResultSetVtable, fireDataChanged) == 34, "slot");
static_assert(DATAPROVIDER_SLOT(DataProvider_ResultSetVtable, updateRow) == 36, "slot");
// Three row operations (36 to 38) and four bitmap or file slots (39 to 42) come before this last
// one.
static_assert(DATAPROVIDER_SLOT(DataProvider_ResultSetVtable, useBitmapImageForColumn) == 43, "slot");
// Catches a slot added at the end, which the position checks above would miss. The same 44 is
// passed to DataProvider_Base_Class_setVtable in resultset.cpp.
static_assert(sizeof(DataProvider_ResultSetVtable) == 44 * sizeof(void (*)(void)), "44 slots");
static_assert(DATAPROVIDER_SLOT(DataProvider_RowVtable, isNull) == 4, "slot");
// Twelve reads, slots 4 to 15, come first: 4 + 12 = 16.
static_assert(DATAPROVIDER_SLOT(DataProvider_RowVtable, setInt) == 16, "slot");
static_assert(DATAPROVIDER_SLOT(DataProvider_RowVtable, fireDataChanged) == 24, "slot");
// Four event slots, 24 to 27, come before update, against two in the result-set table.
static_assert(DATAPROVIDER_SLOT(DataProvider_RowVtable, update) == 28, "slot");
// update and the three bitmap slots are 28 to 31, which gives 32 in all.
static_assert(sizeof(DataProvider_RowVtable) == 32 * sizeof(void (*)(void)), "32 slots");

/* ---- result sets -------------------------------------------------------------------------- */

int DataProvider_ResultSet_create(DataProviderContext *context, DataProvider_ResultSet **resultSet);
// For an object whose memory and class table are already in place; DataProvider_ResultSet_create
// does those steps and then calls this. After an error the caller still owns the memory.
int DataProvider_ResultSet_Internal_create(DataProviderContext *context, DataProvider_ResultSet *resultSet);
// Replaces the whole table, so slots of a more specific class have to be set after it.
void DataProvider_ResultSet_Class_initVtable(DataProviderContext *context, DataProvider_Base *object);
// Runs the class's init slot and returns Error_BadArgument for null. The generic slot does nothing
// and returns 0.
int DataProvider_ResultSet_init(DataProvider_ResultSet *self);
// Frees the object and sets the caller's pointer to null. A null argument, or a pointer that is
// already null, is ignored.
void DataProvider_ResultSet_Call_destroy(DataProvider_ResultSet **resultSet);
// This and the by-name form are the generic slot bodies. Calling them directly bypasses a class's
// replacement, which the Call_ forms respect, and they do not check self for null.
int DataProvider_ResultSet_Internal_fireDataChanged(DataProvider_ResultSet *self, int column);
int DataProvider_ResultSet_Internal_fireDataChangedByName(DataProvider_ResultSet *self, const char *name);

// From here on the Call_ functions return Error_BadArgument for a null self and otherwise the
// result of the slot with the same name. Other arguments are not checked at this level.
int DataProvider_ResultSet_Call_first(DataProvider_ResultSet *self);
int DataProvider_ResultSet_Call_last(DataProvider_ResultSet *self);
int DataProvider_ResultSet_Call_next(DataProvider_ResultSet *self);
int DataProvider_ResultSet_Call_previous(DataProvider_ResultSet *self);
int DataProvider_ResultSet_Call_moveTo(DataProvider_ResultSet *self, int32_t rowNumber);
int DataProvider_ResultSet_Call_moveBy(DataProvider_ResultSet *self, int32_t offset);
int DataProvider_ResultSet_Call_beforeFirst(DataProvider_ResultSet *self);
int DataProvider_ResultSet_Call_afterLast(DataProvider_ResultSet *self);
int DataProvider_ResultSet_Call_getSize(DataProvider_ResultSet *self, int32_t *count);
// row has to come from DataProvider_Row_create first, and the caller still destroys it afterwards.
int DataProvider_ResultSet_Call_getRow(DataProvider_ResultSet *self, struct DataProvider_Row *row);
int DataProvider_ResultSet_Call_isNull(DataProvider_ResultSet *self, int column, int *flag);
int DataProvider_ResultSet_Call_getTypeOfValue(DataProvider_ResultSet *self, int column, int *type);
int DataProvider_ResultSet_Call_getInt(DataProvider_ResultSet *self, int column, int32_t *value);
int DataProvider_ResultSet_Call_getLong(DataProvider_ResultSet *self, int column, int64_t *value);
int DataProvider_ResultSet_Call_getString(DataProvider_ResultSet *self, int column, char *buffer, int32_t *length);
int DataProvider_ResultSet_Call_getBlob(DataProvider_ResultSet *self, int column, int32_t *length, void *buffer);
int DataProvider_ResultSet_Call_isNullByName(DataProvider_ResultSet *self, const char *name, int *flag);
int DataProvider_ResultSet_Call_getTypeOfValueByName(DataProvider_ResultSet *self, const char *name, int *type);
int DataProvider_ResultSet_Call_getIntByName(DataProvider_ResultSet *self, const char *name, int32_t *value);
int DataProvider_ResultSet_Call_getLongByName(DataProvider_ResultSet *self, const char *name, int64_t *value);
int DataProvider_ResultSet_Call_getStringByName(DataProvider_ResultSet *self, const char *name, char *buffer, int32_t *length);
int DataProvider_ResultSet_Call_getBlobByName(DataProvider_ResultSet *self, const char *name, int32_t *length, void *buffer);
int DataProvider_ResultSet_Call_setInt(DataProvider_ResultSet *self, int column, int32_t value);
int DataProvider_ResultSet_Call_setLong(DataProvider_ResultSet *self, int column, int64_t value);
int DataProvider_ResultSet_Call_setString(DataProvider_ResultSet *self, int column, const char *text);
int DataProvider_ResultSet_Call_setBlob(DataProvider_ResultSet *self, int column, const void *data, int32_t length);
int DataProvider_ResultSet_Call_setIntByName(DataProvider_ResultSet *self, const char *name, int32_t value);
int DataProvider_ResultSet_Call_setLongByName(DataProvider_ResultSet *self, const char *name, int64_t value);
int DataProvider_ResultSet_Call_setStringByName(DataProvider_ResultSet *self, const char *name, const char *text);
int DataProvider_ResultSet_Call_setBlobByName(DataProvider_ResultSet *self, const char *name, const void *data, int32_t length);
// Goes through the class table, unlike the Internal_ function of the same purpose.
int DataProvider_ResultSet_Call_fireDataChanged(DataProvider_ResultSet *self, int column);
int DataProvider_ResultSet_Call_fireDataChangedByName(DataProvider_ResultSet *self, const char *name);
int DataProvider_ResultSet_Call_updateRow(DataProvider_ResultSet *self);
int DataProvider_ResultSet_Call_insertRow(DataProvider_ResultSet *self);
int DataProvider_ResultSet_Call_deleteRow(DataProvider_ResultSet *self);
int DataProvider_ResultSet_Call_useColumnForBitmapImage(DataProvider_ResultSet *self, void *bitmapControl, int column);
int DataProvider_ResultSet_Call_useColumnByNameForBitmapImage(DataProvider_ResultSet *self, void *bitmapControl, const char *name);
// With the generic class, success means that the blob was stored and updateRow also succeeded. If
// updateRow fails, the column has already been set in the window.
int DataProvider_ResultSet_Call_loadBlobFromImageFile(DataProvider_ResultSet *self, const char *name, const char *fileName);
int DataProvider_ResultSet_Call_loadBlobFromImageFileForColumn(DataProvider_ResultSet *self, const char *fileName, int column);
int DataProvider_ResultSet_Call_useBitmapImageForColumn(DataProvider_ResultSet *self, void *bitmapControl, int column);
int DataProvider_ResultSet_Call_getDouble(DataProvider_ResultSet *self, int column, double *value);
int DataProvider_ResultSet_Call_setDouble(DataProvider_ResultSet *self, int column, double value);
int DataProvider_ResultSet_Call_getDoubleByName(DataProvider_ResultSet *self, const char *name, double *value);
int DataProvider_ResultSet_Call_setDoubleByName(DataProvider_ResultSet *self, const char *name, double value);

/* ---- rows ------------------------------------------------------------------------------------ */

int DataProvider_Row_create(DataProviderContext *context, DataProvider_Row **row);
// Separate from DataProvider_Row_create in the same way as for result sets: this one receives an
// existing object, and create hands one back.
int DataProvider_Row_Internal_create(DataProviderContext *context, DataProvider_Row *row);
void DataProvider_Row_Class_initVtable(DataProviderContext *context, DataProvider_Base *object);
int DataProvider_Row_Internal_createSubclassData(DataProvider_Row *row);
// Makes row a view of a result set's row (one more reference on each row).
int DataProvider_Row_Internal_createFromResultSet(DataProviderContext *context, DataProvider_ResultSet *resultSet,
                                                  Single_Row *values, Single_Row *names, DataProvider_Row *row);
// This function and the next share one signature because the result set passes either of them as a
// callback to the same helper. That helper destroys the row as soon as the call returns, so
// neither may keep the pointer.
int DataProvider_Row_Internal_useColumnForBitmapImage(DataProvider_Row *self, void *bitmapControl, int column);
int DataProvider_Row_Internal_useBitmapImageForColumn(DataProvider_Row *self, void *bitmapControl, int column);
int DataProvider_Row_Internal_getDouble(DataProvider_Row *self, int column, double *value);
int DataProvider_Row_Internal_setDouble(DataProvider_Row *self, int column, double value);
int DataProvider_Row_init(DataProvider_Row *self);

int DataProvider_Row_Call_isNull(DataProvider_Row *self, int column, int *flag);
int DataProvider_Row_Call_getTypeOfValue(DataProvider_Row *self, int column, int *type);
int DataProvider_Row_Call_getInt(DataProvider_Row *self, int column, int32_t *value);
int DataProvider_Row_Call_getLong(DataProvider_Row *self, int column, int64_t *value);
// Fires the transform event first (unless one is being fired), then reads.
int DataProvider_Row_Call_getString(DataProvider_Row *self, int column, char *buffer, int32_t *length);
int DataProvider_Row_Call_getBlob(DataProvider_Row *self, int column, int32_t *length, void *buffer);
int DataProvider_Row_Call_isNullByName(DataProvider_Row *self, const char *name, int *flag);
int DataProvider_Row_Call_getTypeOfValueByName(DataProvider_Row *self, const char *name, int *type);
int DataProvider_Row_Call_getIntByName(DataProvider_Row *self, const char *name, int32_t *value);
int DataProvider_Row_Call_getLongByName(DataProvider_Row *self, const char *name, int64_t *value);
// The row forms keep the argument orders of the result set: the buffer comes before the length for
// strings and after it for blobs.
int DataProvider_Row_Call_getStringByName(DataProvider_Row *self, const char *name, char *buffer, int32_t *length);
int DataProvider_Row_Call_getBlobByName(DataProvider_Row *self, const char *name, int32_t *length, void *buffer);
// Set, then (strings) validate, then data changed; the first error.
int DataProvider_Row_Call_setInt(DataProvider_Row *self, int column, int32_t value);
int DataProvider_Row_Call_setLong(DataProvider_Row *self, int column, int64_t value);
int DataProvider_Row_Call_setString(DataProvider_Row *self, int column, const char *text);
int DataProvider_Row_Call_setBlob(DataProvider_Row *self, int column, const void *data, int32_t length);
int DataProvider_Row_Call_setIntByName(DataProvider_Row *self, const char *name, int32_t value);
int DataProvider_Row_Call_setLongByName(DataProvider_Row *self, const char *name, int64_t value);
int DataProvider_Row_Call_setStringByName(DataProvider_Row *self, const char *name, const char *text);
int DataProvider_Row_Call_setBlobByName(DataProvider_Row *self, const char *name, const void *data, int32_t length);
int DataProvider_Row_Call_fireDataChanged(DataProvider_Row *self, int column);
int DataProvider_Row_Call_fireDataChangedByName(DataProvider_Row *self, const char *name);
int DataProvider_Row_Call_fireValidate(DataProvider_Row *self, int column);
int DataProvider_Row_Call_fireTransformString(DataProvider_Row *self, int column, char *buffer, int32_t *length);
int DataProvider_Row_Call_update(DataProvider_Row *self);
int DataProvider_Row_Call_useColumnForBitmapImage(DataProvider_Row *self, void *bitmapControl, int column);
int DataProvider_Row_Call_useColumnByNameForBitmapImage(DataProvider_Row *self, void *bitmapControl, const char *name);
int DataProvider_Row_Call_useBitmapImageForColumn(DataProvider_Row *self, void *bitmapControl, int column);
int DataProvider_Row_Call_getDouble(DataProvider_Row *self, int column, double *value);
int DataProvider_Row_Call_setDouble(DataProvider_Row *self, int column, double value);
int DataProvider_Row_Call_getDoubleByName(DataProvider_Row *self, const char *name, double *value);
int DataProvider_Row_Call_setDoubleByName(DataProvider_Row *self, const char *name, double value);
