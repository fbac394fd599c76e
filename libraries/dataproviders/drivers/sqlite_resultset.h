// SQLite result sets and rows: an executed query's result is loaded in one
// pass into the result set's window, and rows handed out are bound to the
// write-back, which writes a changed or new row into the table the query
// reads with an UPDATE or INSERT built from the changed columns (every
// identifier quoted, every value bound). After an insert the new row id is
// stored in the window's id column (the first column when it is an
// INTEGER).
#pragma once

#include <sqlite3.h>
#include <stdint.h>

#include "libraries/dataproviders/resultset.h"

struct ArrayListPtr;

// Makes resultSet an SQLite result set of the statement. 0 or an error (the
// result set's driver data is then released).
int Sqlite_ResultSet_Private_executeQuery(DataProvider_ResultSet *resultSet, DataProvider_Statement *statement);
void Sqlite_ResultSet_Class_initVtable(DataProviderContext *context, DataProvider_Base *object);
void Sqlite_ResultSet_Internal_destroy(DataProvider_Base *resultSet);
int Sqlite_ResultSet_Internal_init(DataProvider_Base *resultSet);
int Sqlite_ResultSet_Internal_getRow(DataProvider_ResultSet *resultSet, DataProvider_Row *row);

// The window's initial-load callback (owner: the result set).
int Sqlite_initialLoad(void *resultSet, int32_t capacity, struct ArrayListPtr *loadedRows, Single_Row **namesRow,
                       int32_t *loadCounter, int32_t *columnCount, int32_t *state, int32_t **columnTypes);
// The window's write callback: columns are 0-based indexes ended by a
// negative value; insert is non-zero for a new row. The row's changed
// marks are cleared only when the write succeeded.
int Sqlite_writeRow(void *resultSet, Single_Row *row, Single_Row *headerRow, int32_t *columns, int insert);
// Binds the listed columns' values of row to parameters from firstParameter.
int bindColumns(Single_Row *row, const int32_t *columns, int firstParameter, sqlite3_stmt *statement);

int Sqlite_Row_Internal_create(DataProviderContext *context, DataProvider_ResultSet *resultSet, Single_Row *dataRow,
                               Single_Row *headerRow, DataProvider_Row *row);
void Sqlite_Row_Class_initVtable(DataProviderContext *context, DataProvider_Base *object);
void Sqlite_Row_Internal_destroy(DataProvider_Base *row);
int Sqlite_Row_Internal_init(DataProvider_Base *row);
int Sqlite_Row_Internal_isNull(DataProvider_Row *row, int column, int *result);
int Sqlite_Row_Internal_getTypeOfValue(DataProvider_Row *row, int column, int *type);
int Sqlite_Row_Internal_getInt(DataProvider_Row *row, int column, int32_t *value);
int Sqlite_Row_Internal_getLong(DataProvider_Row *row, int column, int64_t *value);
int Sqlite_Row_Internal_getString(DataProvider_Row *row, int column, char *buffer, int32_t *length);
int Sqlite_Row_Internal_getBlob(DataProvider_Row *row, int column, int32_t *length, void *buffer);
int Sqlite_Row_Internal_isNullByName(DataProvider_Row *row, const char *name, int *result);
int Sqlite_Row_Internal_getTypeOfValueByName(DataProvider_Row *row, const char *name, int *type);
int Sqlite_Row_Internal_getIntByName(DataProvider_Row *row, const char *name, int32_t *value);
int Sqlite_Row_Internal_getLongByName(DataProvider_Row *row, const char *name, int64_t *value);
int Sqlite_Row_Internal_getStringByName(DataProvider_Row *row, const char *name, char *buffer, int32_t *length);
int Sqlite_Row_Internal_getBlobByName(DataProvider_Row *row, const char *name, int32_t *length, void *buffer);
int Sqlite_Row_Internal_setInt(DataProvider_Row *row, int column, int32_t value);
int Sqlite_Row_Internal_setLong(DataProvider_Row *row, int column, int64_t value);
int Sqlite_Row_Internal_setString(DataProvider_Row *row, int column, const char *text);
int Sqlite_Row_Internal_setBlob(DataProvider_Row *row, int column, const void *data, int32_t length);
int Sqlite_Row_Internal_setIntByName(DataProvider_Row *row, const char *name, int32_t value);
int Sqlite_Row_Internal_setLongByName(DataProvider_Row *row, const char *name, int64_t value);
int Sqlite_Row_Internal_setStringByName(DataProvider_Row *row, const char *name, const char *text);
int Sqlite_Row_Internal_setBlobByName(DataProvider_Row *row, const char *name, const void *data, int32_t length);
int Sqlite_Row_Internal_fireDataChanged(DataProvider_Row *row, int column);
int Sqlite_Row_Internal_fireDataChangedByName(DataProvider_Row *row, const char *name);
int Sqlite_Row_Internal_fireValidate(DataProvider_Row *row, int column);
int Sqlite_Row_Internal_fireTransformString(DataProvider_Row *row, int column, char *buffer, int32_t *length);
