// The ZIP folder driver: lists the entries of an archive, or of a folder
// inside it, as read-only rows. It reads nothing of the archive format: the
// file API's services present archives and their folders as directories,
// and the driver turns each listed entry into a row of eight columns
// (name, attrib, type, modifiedTime, size, packed, path, accessTime).
//
// It is the driver of the scheme "zip": a data source "ZIP:" + the archive's
// URL opens connections through Zip_Connection_Internal_create. Connection
// properties: "path" (the archive URL, must exist), "dir" (the folder to
// list, "path" when empty), "flat" (a truth value, default "true").
#pragma once

#include <stdint.h>

#include "libraries/dataproviders/drivers/readonly_drivers.h"

#include "libraries/strings/containers/arraylist.h"

int Zip_Connection_Internal_create(DataProvider_DataSource *dataSource, const char *parameters,
                                   DataProvider_Connection *connection);
int parseZipParams(DataProvider_Base *connection, const char *parameters, ...);
void Zip_Connection_Class_initVtable(DataProviderContext *context, DataProvider_Base *connection);
void Zip_Connection_Internal_destroy(DataProvider_Base *connection);
int Zip_Connection_Internal_init(DataProvider_Base *connection);
int Zip_Connection_Internal_prepareStatement(DataProvider_Connection *connection, const char *sql,
                                             DataProvider_Statement *statement);
int Zip_Connection_Internal_getDatabaseMetadata(DataProvider_Connection *connection, DataProvider_MetaData *metadata);
int Zip_Connection_Internal_begin(DataProvider_Connection *connection);
int Zip_Connection_Internal_commit(DataProvider_Connection *connection);
int Zip_Connection_Internal_rollback(DataProvider_Connection *connection);

int Zip_ResultSet_Private_executeQuery(DataProvider_ResultSet *resultSet, DataProvider_Statement *statement);
void Zip_ResultSet_Class_initVtable(DataProviderContext *context, DataProvider_Base *resultSet);
void Zip_ResultSet_Internal_destroy(DataProvider_Base *resultSet);
int Zip_ResultSet_Internal_init(DataProvider_Base *resultSet);
int Zip_ResultSet_Internal_getRow(DataProvider_ResultSet *resultSet, DataProvider_Row *rowObject);
// The window's callbacks: the whole folder is listed at the first move;
// rows cannot be written (0x9820).
int Zip_initialLoad(void *resultSet, int32_t capacity, struct ArrayListPtr *rows, Single_Row **namesRow,
                    int32_t *loadCounter, int32_t *columnCount, int32_t *state, int32_t **columnTypes);
int Zip_writeRow(void *resultSet, Single_Row *row, Single_Row *names, int32_t *columns, int insert);
