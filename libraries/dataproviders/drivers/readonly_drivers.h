// The objects shared by the read-only listing drivers: the POP3 mailbox
// driver (pop_driver.h), the ZIP folder driver (zip_driver.h) and the cloud
// folder driver (cloud_driver.h).
//
// Each driver has one statement class (the SQL text is ignored, except for
// the cloud driver's folder path), one row class (a second view of a result
// set's current row: getters read the shared Single_Row, setters are
// refused) and one metadata class (only getTables answers, with the
// driver's own table). The three families differ only in their class
// indexes and in the driver's executeQuery and getTables.
#pragma once

#include <stdint.h>

#include "libraries/dataproviders/dataprovider_classes.h"
#include "libraries/dataproviders/resultset.h"

// Codes of the read-only drivers.
enum {
  ReadOnly_Err_RowReadOnly = 0x980C,  // a value of a read-only row cannot be set
  Pop_Err_CreateTable = 0x9813,       // the mail table cannot be made
  Pop_Err_Protocol = 0x981F,          // a POP3 failure, a refused update or delete
  Zip_Err_Archive = 0x9820,           // the archive path is missing or gone; writes
  Cloud_Err_Unusable = 0x9821,        // not signed in, objects missing; writes and deletes
  Cloud_Err_SignInPending = 0x9822,   // handed out while the sign-in runs
  Cloud_Err_NoCredentials = 0x9823,   // no stored token and no user name and password
  Cloud_Err_Listing = 0x9824          // an online-documents page request failed
};

// The cloud statement's record; POP3 and ZIP statements keep the word alone.
typedef struct Cloud_StatementData {
  intptr_t word;    // handed to result sets; always 0
  char *folderPath; // owned, or null
} Cloud_StatementData;

/* ---- statements ------------------------------------------------------------------------------ */

int Pop_Statement_Internal_create(DataProviderContext *context, DataProvider_Connection *connection,
                                  const char *sql, DataProvider_Statement *statement);
void Pop_Statement_Class_initVtable(DataProviderContext *context, DataProvider_Base *statement);
int Pop_Statement_Internal_init(DataProvider_Base *statement);
int Pop_Statement_Internal_execute(DataProvider_Statement *statement);
int Pop_Statement_Internal_executeQuery(DataProvider_Statement *statement, DataProvider_ResultSet *resultSet);
int Pop_Statement_Internal_setParameterString(DataProvider_Statement *statement, int index, const char *text);
int Pop_Statement_Internal_setParameterInteger(DataProvider_Statement *statement, int index, int32_t value);
void Pop_Statement_Internal_destroy(DataProvider_Base *statement);

int Zip_Statement_Internal_create(DataProviderContext *context, DataProvider_Connection *connection,
                                  const char *sql, DataProvider_Statement *statement);
void Zip_Statement_Class_initVtable(DataProviderContext *context, DataProvider_Base *statement);
int Zip_Statement_Internal_init(DataProvider_Base *statement);
int Zip_Statement_Internal_execute(DataProvider_Statement *statement);
int Zip_Statement_Internal_executeQuery(DataProvider_Statement *statement, DataProvider_ResultSet *resultSet);
int Zip_Statement_Internal_setParameterString(DataProvider_Statement *statement, int index, const char *text);
int Zip_Statement_Internal_setParameterInteger(DataProvider_Statement *statement, int index, int32_t value);
void Zip_Statement_Internal_destroy(DataProvider_Base *statement);

// Keeps the folder path named by the SQL text (cloud_driver.h).
int Cloud_Statement_Internal_create(DataProviderContext *context, DataProvider_Connection *connection,
                                    const char *sql, DataProvider_Statement *statement);
void Cloud_Statement_Class_initVtable(DataProviderContext *context, DataProvider_Base *statement);
int Cloud_Statement_Internal_init(DataProvider_Base *statement);
int Cloud_Statement_Internal_execute(DataProvider_Statement *statement);
int Cloud_Statement_Internal_executeQuery(DataProvider_Statement *statement, DataProvider_ResultSet *resultSet);
int Cloud_Statement_Internal_setParameterString(DataProvider_Statement *statement, int index, const char *text);
int Cloud_Statement_Internal_setParameterInteger(DataProvider_Statement *statement, int index, int32_t value);
void Cloud_Statement_Internal_destroy(DataProvider_Base *statement);
// The folder path of a cloud statement, or null.
const char *Cloud_Statement_Internal_folderPath(DataProvider_Statement *statement);

/* ---- rows ---------------------------------------------------------------------------------- */

// Makes rowObject a view of row and names (one reference taken on each).
int Pop_Row_Internal_create(DataProviderContext *context, DataProvider_ResultSet *resultSet, Single_Row *row,
                            Single_Row *namesRow, DataProvider_Row *rowObject);
void Pop_Row_Class_initVtable(DataProviderContext *context, DataProvider_Base *row);
int Zip_Row_Internal_create(DataProviderContext *context, DataProvider_ResultSet *resultSet, Single_Row *row,
                            Single_Row *namesRow, DataProvider_Row *rowObject);
void Zip_Row_Class_initVtable(DataProviderContext *context, DataProvider_Base *row);
int Cloud_Row_Internal_create(DataProviderContext *context, DataProvider_ResultSet *resultSet, Single_Row *row,
                              Single_Row *namesRow, DataProvider_Row *rowObject);
void Cloud_Row_Class_initVtable(DataProviderContext *context, DataProvider_Base *row);

// The members every row family shares: getters read the view, setters give
// 0x980C (by name: 0x980B for a name that is no column).
int ReadOnlyRow_init(DataProvider_Base *row);
void ReadOnlyRow_destroy(DataProvider_Base *row);
int ReadOnlyRow_isNull(DataProvider_Row *row, int column, int *flag);
int ReadOnlyRow_getTypeOfValue(DataProvider_Row *row, int column, int *type);
int ReadOnlyRow_getInt(DataProvider_Row *row, int column, int32_t *value);
int ReadOnlyRow_getLong(DataProvider_Row *row, int column, int64_t *value);
int ReadOnlyRow_getString(DataProvider_Row *row, int column, char *buffer, int32_t *length);
int ReadOnlyRow_getBlob(DataProvider_Row *row, int column, int32_t *length, void *buffer);
int ReadOnlyRow_isNullByName(DataProvider_Row *row, const char *name, int *flag);
int ReadOnlyRow_getTypeOfValueByName(DataProvider_Row *row, const char *name, int *type);
int ReadOnlyRow_getIntByName(DataProvider_Row *row, const char *name, int32_t *value);
int ReadOnlyRow_getLongByName(DataProvider_Row *row, const char *name, int64_t *value);
int ReadOnlyRow_getStringByName(DataProvider_Row *row, const char *name, char *buffer, int32_t *length);
int ReadOnlyRow_getBlobByName(DataProvider_Row *row, const char *name, int32_t *length, void *buffer);
int ReadOnlyRow_setInt(DataProvider_Row *row, int column, int32_t value);
int ReadOnlyRow_setLong(DataProvider_Row *row, int column, int64_t value);
int ReadOnlyRow_setString(DataProvider_Row *row, int column, const char *text);
int ReadOnlyRow_setBlob(DataProvider_Row *row, int column, const void *data, int32_t length);
int ReadOnlyRow_setIntByName(DataProvider_Row *row, const char *name, int32_t value);
int ReadOnlyRow_setLongByName(DataProvider_Row *row, const char *name, int64_t value);
int ReadOnlyRow_setStringByName(DataProvider_Row *row, const char *name, const char *text);
int ReadOnlyRow_setBlobByName(DataProvider_Row *row, const char *name, const void *data, int32_t length);

/* ---- metadata ------------------------------------------------------------------------------- */

int Pop_MetaData_Internal_create(DataProviderContext *context, DataProvider_Connection *connection,
                                 DataProvider_MetaData *metadata);
void Pop_MetaData_Class_initVtable(DataProviderContext *context, DataProvider_Base *metadata);
int Zip_MetaData_Internal_create(DataProviderContext *context, DataProvider_Connection *connection,
                                 DataProvider_MetaData *metadata);
void Zip_MetaData_Class_initVtable(DataProviderContext *context, DataProvider_Base *metadata);
int Cloud_MetaData_Internal_create(DataProviderContext *context, DataProvider_Connection *connection,
                                   DataProvider_MetaData *metadata);
void Cloud_MetaData_Class_initVtable(DataProviderContext *context, DataProvider_Base *metadata);
// init, getCatalogues and getSchemas of every family: 0, no rows.
int ReadOnlyMetaData_init(DataProvider_Base *metadata);
int ReadOnlyMetaData_getCatalogues(DataProvider_MetaData *metadata, DataProvider_Statement *statement,
                                   DataProvider_ResultSet *resultSet);
int ReadOnlyMetaData_getSchemas(DataProvider_MetaData *metadata, DataProvider_Statement *statement,
                                DataProvider_ResultSet *resultSet);

// The drivers' own getTables.
int Pop_MetaData_Internal_getTables(DataProvider_MetaData *metadata, const char *catalogue, const char *schemaPattern,
                                    const char *tablePattern, DataProvider_Statement *statement,
                                    DataProvider_ResultSet *resultSet);
int Zip_MetaData_Internal_getTables(DataProvider_MetaData *metadata, const char *catalogue, const char *schemaPattern,
                                    const char *tablePattern, DataProvider_Statement *statement,
                                    DataProvider_ResultSet *resultSet);
int Cloud_MetaData_Internal_getTables(DataProvider_MetaData *metadata, const char *catalogue,
                                      const char *schemaPattern, const char *tablePattern,
                                      DataProvider_Statement *statement, DataProvider_ResultSet *resultSet);

/* ---- helpers of the drivers ------------------------------------------------------------------- */

// Runs a generic set-up on an object that already lives, keeping its
// references and parent.
void ReadOnly_keepCounts(DataProvider_Base *object, const DataProvider_Base *kept);
// Makes resultSet a driver result set: class switched, generic create,
// statement stored, a driver record of words words, the window
// re-initialised (capacity 0, all rows loaded at once, write-back off).
int ReadOnly_ResultSet_setUp(DataProvider_ResultSet *resultSet, DataProvider_Statement *statement, int classIndex,
                             DataProvider_InitVtableFn initVtable, int words,
                             ResultSetWindow_InitialLoadFn initialLoad, ResultSetWindow_WriteRowFn writeRow,
                             ResultSetWindow_DeleteRowFn deleteRow);
// Frees the window and the driver record of a driver result set.
void ReadOnly_ResultSet_destroy(DataProvider_ResultSet *resultSet);
// Makes *names (reference count 1) and *types from the column table when
// the names row is still missing. 0, 1, or the list's error.
int ReadOnly_makeColumns(const char *const *names, const int32_t *types, int count, Single_Row **namesRow,
                         int32_t **columnTypes, int32_t *columnCount);
// Element appenders on a row of a result: 0 or 1 (a failed text leaves a
// NULL element).
int ReadOnly_appendInt(Single_Row *row, int64_t value);
int ReadOnly_appendString(Single_Row *row, const char *text);
int ReadOnly_appendNull(Single_Row *row);
// Appends row to the loaded rows; on failure releases it. 0 or 1.
int ReadOnly_addRow(struct ArrayListPtr *rows, Single_Row *row);
