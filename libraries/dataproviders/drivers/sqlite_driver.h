// The SQLite driver: connections, statements and metadata objects over an
// SQLite database opened through the engine's SQLite OS layer
// (sqlite_os.h). It is the driver of the scheme "sqlite": a data source
// "SQLite:name" opens its connections through Sqlite_Connection_Internal_create.
//
// A connection's properties: "databasePath" (the engine URL of the file),
// "transaction" (true: always inside a transaction that commit and
// rollback renew), "flags" (sqlite3_open_v2 flags, decimal, default 6),
// "windowsize", "pooled", and "query" (the SQL of a statement prepared with
// no text). Result sets and the row write-back are in sqlite_resultset.h.
//
// Two statement utilities (Db_Util_*) serve the other SQLite users.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/dataproviders/dataprovider_classes.h"
#include "libraries/dataproviders/drivers/sqlite_os.h"

struct DataProvider_ResultSet;

// Codes of the statement utilities.
enum {
  Db_Util_Err_Bind = 0x7130,    // binding the parameter failed
  Db_Util_Err_Step = 0x7131,    // a step failed
  Db_Util_Err_Reset = 0x7132,   // the reset after the step reported an error or misuse
  Db_Util_Err_Prepare = 0x7133  // the statement could not be prepared
};

// The private records of the driver's objects.
typedef struct Sqlite_ConnectionData {
  KeldaDbConnection handle; // the database, in the engine's connection list
  int32_t transactionOpen;
  int32_t counted;          // counted in the data source's SQLite connections
} Sqlite_ConnectionData;

typedef struct Sqlite_StatementData {
  sqlite3 *db;
  sqlite3_stmt *statement;
  char *tableName; // owned, or null
} Sqlite_StatementData;

/* ---- connections -------------------------------------------------------------------------- */

// The connection maker of the driver registry.
int Sqlite_Connection_Internal_create(DataProvider_DataSource *dataSource, const char *parameters,
                                      DataProvider_Connection *connection);
void Sqlite_Connection_Class_initVtable(DataProviderContext *context, DataProvider_Base *object);
// Fills the "flags" and "databasePath" defaults. A missing path becomes a
// new, empty file of a random name in the engine's private settings folder.
int Sqlite_Connection_Internal_setDefault(DataProvider_Base *connection);
int parseSqliteParams(DataProvider_Base *connection, const char *parameters, ...);
void Sqlite_Connection_Internal_destroy(DataProvider_Base *connection);
int Sqlite_Connection_Internal_init(DataProvider_Base *connection);
int Sqlite_Connection_Internal_begin(DataProvider_Connection *connection);
int Sqlite_Connection_Internal_commit(DataProvider_Connection *connection);
int Sqlite_Connection_Internal_rollback(DataProvider_Connection *connection);
int startTransactions(DataProvider_Connection *connection);
int Sqlite_Connection_Internal_prepareStatement(DataProvider_Connection *connection, const char *sql,
                                                DataProvider_Statement *statement);
int Sqlite_Connection_Internal_getDatabaseMetadata(DataProvider_Connection *connection,
                                                   DataProvider_MetaData *metadata);
// The connection's database handle, or null.
sqlite3 *Sqlite_Connection_Internal_getHandle(DataProvider_Connection *connection);

/* ---- statements ----------------------------------------------------------------------------- */

int Sqlite_Statement_Internal_create(DataProviderContext *context, DataProvider_Connection *connection,
                                     const char *sql, DataProvider_Statement *statement);
void Sqlite_Statement_Class_initVtable(DataProviderContext *context, DataProvider_Base *object);
void Sqlite_Statement_Internal_destroy(DataProvider_Base *statement);
int Sqlite_Statement_Internal_init(DataProvider_Base *statement);
// The table the statement's query reads (the whole identifier after the
// first "FROM ", quoted or not), or null.
const char *Sqlite_Statement_Internal_getTableName(DataProvider_Statement *statement);
// The table name of an SQL text as a new string, or null.
char *Sqlite_Statement_Internal_findTableName(const char *sql);
int Sqlite_Statement_Internal_setParameterInteger(DataProvider_Statement *statement, int index, int32_t value);
// Binds a copy of the text, or NULL for a null string.
int Sqlite_Statement_Internal_setParameterString(DataProvider_Statement *statement, int index, const char *text);
// Steps to the end (busy results retried with a growing sleep), then
// resets: 0 or 0x9810.
int Sqlite_Statement_Internal_execute(DataProvider_Statement *statement);
int Sqlite_Statement_Internal_executeQuery(DataProvider_Statement *statement,
                                           struct DataProvider_ResultSet *resultSet);

/* ---- metadata ------------------------------------------------------------------------------- */

int p_kelda_Sqlite_MetaData_Internal_create(DataProviderContext *context, DataProvider_Connection *connection,
                                            DataProvider_MetaData *metadata);
void p_kelda_Sqlite_MetaData_Class_initVtable(DataProviderContext *context, DataProvider_Base *object);
void p_kelda_Sqlite_MetaData_Internal_destroy(DataProvider_Base *metadata);
int p_kelda_Sqlite_MetaData_Internal_init(DataProvider_Base *metadata);
int p_kelda_Sqlite_MetaData_Internal_getCatalogues(DataProvider_MetaData *metadata,
                                                   DataProvider_Statement *statement,
                                                   struct DataProvider_ResultSet *resultSet);
int p_kelda_Sqlite_MetaData_Internal_getSchemas(DataProvider_MetaData *metadata, DataProvider_Statement *statement,
                                                struct DataProvider_ResultSet *resultSet);
// The tables of the catalogue (a table name; all of them when empty or "*")
// whose name is LIKE the pattern (all when empty or "*"). The catalogue is
// quoted as an identifier and the pattern bound, never spliced.
int p_kelda_Sqlite_MetaData_Internal_getTables(DataProvider_MetaData *metadata, const char *catalogue,
                                               const char *schemaPattern, const char *tablePattern,
                                               DataProvider_Statement *statement,
                                               struct DataProvider_ResultSet *resultSet);

/* ---- statement utilities -------------------------------------------------------------------- */

// abandon: reset, 0x7130. Else one step: not DONE or OK resets and gives
// 0x7131; otherwise the reset decides (0x7132 on error or misuse), else 0.
int Db_Util_stepAndReset(sqlite3_stmt *statement, int abandon);
typedef int (*Db_Util_RowFn)(sqlite3_stmt *statement, void *data);
// Prepares sql into *cachedStatement when it is still null, binds one
// parameter when parameterIndex > 0 (type 1: the int at parameterValue;
// otherwise the text), steps calling rowFunction per row, and resets.
int Db_Util_executeSql(sqlite3 *database, const char *sql, int sqlLength, int parameterIndex, int parameterType,
                       const void *parameterValue, Db_Util_RowFn rowFunction, void *rowData,
                       sqlite3_stmt **cachedStatement);

// Appends name to buffer as an SQL identifier: in double quotes, each
// double quote inside doubled. 0 or 1.
int Sqlite_quoteIdentifier(struct String_Buffer *buffer, const char *name);
