// The generic data-provider classes: data sources (a specifier naming a
// driver and a database, and the registry of drivers by scheme), connections,
// statements, metadata objects and the typed-property placeholder.
//
// The generic operations succeed without effect; drivers replace them. A
// data source's specifier is "scheme:location?name=value&...": the scheme
// names the driver, the location becomes the "databasePath" property (a
// bare file name is placed in the engine's settings folder) and the query
// pairs become further properties.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/dataproviders/dataprovider.h"

struct DataProvider_ResultSet;

typedef struct DataProvider_DataSource {
  DataProvider_Base base;
  char *driverName; // owned; "SQLite" at creation, then the specifier's scheme or null
  int32_t sqliteConnections;
  int32_t fileSysConnections;
  int32_t popConnections;
} DataProvider_DataSource;

typedef struct DataProvider_Connection {
  DataProvider_Base base;
  DataProvider_DataSource *dataSource;
  void *driver;
} DataProvider_Connection;

typedef struct DataProvider_Statement {
  DataProvider_Base base;
  DataProvider_Connection *connection;
  void *buffer; // owned, freed with the statement
  void *driver;
} DataProvider_Statement;

typedef struct DataProvider_MetaData {
  DataProvider_Base base;
  void *driver;
  DataProvider_Connection *connection;
} DataProvider_MetaData;

typedef struct DataProvider_DataProvider {
  DataProvider_Base base;
} DataProvider_DataProvider;

typedef struct DataProvider_DataSourceVtable {
  DataProvider_BaseVtable base;
  int (*registerSqliteDataProvider)(DataProvider_DataSource *self);
  int (*registerFileSysDataProvider)(DataProvider_DataSource *self);
  int (*registerWmmDataProvider)(DataProvider_DataSource *self);
  int (*registerPopDataProvider)(DataProvider_DataSource *self);
  int (*registerZipDataProvider)(DataProvider_DataSource *self);
  int (*registerCloudDataProvider)(DataProvider_DataSource *self);
  int (*setSpecifier)(DataProvider_DataSource *self, const char *specifier);
  int (*getConnection)(DataProvider_DataSource *self, const char *parameters, DataProvider_Connection *connection);
} DataProvider_DataSourceVtable;

typedef struct DataProvider_ConnectionVtable {
  DataProvider_BaseVtable base;
  int (*prepareStatement)(DataProvider_Connection *self, const char *sql, DataProvider_Statement *statement);
  int (*getDatabaseMetadata)(DataProvider_Connection *self, DataProvider_MetaData *metadata);
  int (*begin)(DataProvider_Connection *self);
  int (*commit)(DataProvider_Connection *self);
  int (*rollback)(DataProvider_Connection *self);
} DataProvider_ConnectionVtable;

typedef struct DataProvider_StatementVtable {
  DataProvider_BaseVtable base;
  int (*execute)(DataProvider_Statement *self);
  int (*executeQuery)(DataProvider_Statement *self, struct DataProvider_ResultSet *resultSet);
  int (*setParameterString)(DataProvider_Statement *self, int index, const char *text);
  int (*setParameterInteger)(DataProvider_Statement *self, int index, int32_t value);
} DataProvider_StatementVtable;

typedef struct DataProvider_MetaDataVtable {
  DataProvider_BaseVtable base;
  int (*getCatalogues)(DataProvider_MetaData *self, DataProvider_Statement *statement,
                       struct DataProvider_ResultSet *resultSet);
  int (*getSchemas)(DataProvider_MetaData *self, DataProvider_Statement *statement,
                    struct DataProvider_ResultSet *resultSet);
  int (*getTables)(DataProvider_MetaData *self, const char *catalogue, const char *schemaPattern,
                   const char *tablePattern, DataProvider_Statement *statement,
                   struct DataProvider_ResultSet *resultSet);
} DataProvider_MetaDataVtable;

typedef struct DataProvider_DataProviderVtable {
  DataProvider_BaseVtable base;
  int (*getInt)(DataProvider_DataProvider *self);
  int (*getString)(DataProvider_DataProvider *self);
  int (*getBlob)(DataProvider_DataProvider *self);
  int (*setInt)(DataProvider_DataProvider *self);
  int (*setString)(DataProvider_DataProvider *self);
  int (*setBlob)(DataProvider_DataProvider *self);
  int (*setOpcc)(DataProvider_DataProvider *self);
  int (*setOpccByName)(DataProvider_DataProvider *self);
  int (*lock)(DataProvider_DataProvider *self);
  int (*unlock)(DataProvider_DataProvider *self);
} DataProvider_DataProviderVtable;

#define DATAPROVIDER_SLOT(type, field) (offsetof(type, field) / sizeof(void (*)(void)))
static_assert(DATAPROVIDER_SLOT(DataProvider_BaseVtable, init) == 3, "base slots");
static_assert(DATAPROVIDER_SLOT(DataProvider_DataSourceVtable, registerSqliteDataProvider) == 4, "slot");
static_assert(DATAPROVIDER_SLOT(DataProvider_DataSourceVtable, getConnection) == 11, "slot");
static_assert(sizeof(DataProvider_DataSourceVtable) == 12 * sizeof(void (*)(void)), "12 slots");
static_assert(DATAPROVIDER_SLOT(DataProvider_ConnectionVtable, rollback) == 8, "slot");
static_assert(sizeof(DataProvider_ConnectionVtable) == 9 * sizeof(void (*)(void)), "9 slots");
static_assert(DATAPROVIDER_SLOT(DataProvider_StatementVtable, execute) == 4, "slot");
static_assert(sizeof(DataProvider_StatementVtable) == 8 * sizeof(void (*)(void)), "8 slots");
static_assert(DATAPROVIDER_SLOT(DataProvider_MetaDataVtable, getTables) == 6, "slot");
static_assert(sizeof(DataProvider_MetaDataVtable) == 7 * sizeof(void (*)(void)), "7 slots");
static_assert(sizeof(DataProvider_DataProviderVtable) == 14 * sizeof(void (*)(void)), "14 slots");

// The connection makers of the drivers, by driver kind. WMM (kind 2) has
// no driver, so its entry is null: its data sources register nothing and
// fail with 0x9815.
extern const DataProvider_ConnectionCreateFn DataProvider_driverConnectionCreate[6];

/* ---- data sources ---------------------------------------------------------------------- */

int DataProvider_DataSource_create(DataProviderContext *context, DataProvider_DataSource **dataSource);
void DataProvider_DataSource_Class_initVtable(DataProviderContext *context, DataProvider_Base *object);
int DataProvider_DataSource_init(DataProvider_DataSource *dataSource);
int DataProvider_DataSource_registerSqliteDataProvider(DataProvider_DataSource *dataSource);
int DataProvider_DataSource_registerFileSysDataProvider(DataProvider_DataSource *dataSource);
int DataProvider_DataSource_registerWmmDataProvider(DataProvider_DataSource *dataSource);
int DataProvider_DataSource_registerPopDataProvider(DataProvider_DataSource *dataSource);
int DataProvider_DataSource_registerZipDataProvider(DataProvider_DataSource *dataSource);
int DataProvider_DataSource_registerCloudDataProvider(DataProvider_DataSource *dataSource);
// Registers a driver under a scheme (compared without case) unless one is
// there; 0 or 1.
int DataProvider_DataSource_addDataProvider(DataProvider_DataSource *dataSource, const char *scheme,
                                            DataProvider_ConnectionCreateFn create);
int DataProvider_DataSource_setSpecifier(DataProvider_DataSource *dataSource, const char *specifier);
// The driver of the data source's scheme turns connection into its own:
// 0 (also without a driver name), 0x9814 for an unknown scheme, else the
// driver's code.
int DataProvider_DataSource_getConnection(DataProvider_DataSource *dataSource, const char *parameters,
                                          DataProvider_Connection *connection);
// The frees of a registry entry.
void DataProvider_DataSource_Internal_destroyOneDataSource(DataProvider_DriverEntry *entry);

/* ---- connections, statements, metadata ------------------------------------------------------- */

int DataProvider_Connection_create(DataProviderContext *context, DataProvider_Connection **connection);
int DataProvider_Statement_create(DataProviderContext *context, DataProvider_Statement **statement);
int DataProvider_MetaData_create(DataProviderContext *context, DataProvider_MetaData **metadata);
int DataProvider_DataProvider_create(DataProviderContext *context, DataProvider_DataProvider **provider);
void DataProvider_Connection_Internal_create(DataProviderContext *context, DataProvider_Connection *connection);
void DataProvider_Statement_Internal_create(DataProviderContext *context, DataProvider_Statement *statement);
void DataProvider_MetaData_Internal_create(DataProviderContext *context, DataProvider_MetaData *metadata);
void DataProvider_Connection_Internal_destroy(DataProvider_Base *connection);
void DataProvider_Statement_Internal_destroy(DataProvider_Base *statement);
void DataProvider_MetaData_Internal_destroy(DataProvider_Base *metadata);
void DataProvider_Connection_Class_initVtable(DataProviderContext *context, DataProvider_Base *object);
void DataProvider_Statement_Class_initVtable(DataProviderContext *context, DataProvider_Base *object);
void DataProvider_MetaData_Class_initVtable(DataProviderContext *context, DataProvider_Base *object);
void DataProvider_DataProvider_Class_initVtable(DataProviderContext *context, DataProvider_Base *object);
int DataProvider_Connection_init(DataProvider_Connection *connection);
int DataProvider_Statement_init(DataProvider_Statement *statement);
int DataProvider_MetaData_init(DataProvider_MetaData *metadata);
int DataProvider_DataProvider_init(DataProvider_DataProvider *provider);

int DataProvider_Connection_Call_prepareStatement(DataProvider_Connection *c, const char *sql,
                                                  DataProvider_Statement *statement);
int DataProvider_Connection_Call_getDatabaseMetadata(DataProvider_Connection *c, DataProvider_MetaData *metadata);
int DataProvider_Connection_Call_begin(DataProvider_Connection *c);
int DataProvider_Connection_Call_commit(DataProvider_Connection *c);
int DataProvider_Connection_Call_rollback(DataProvider_Connection *c);
int DataProvider_Statement_Call_executeQuery(DataProvider_Statement *s, struct DataProvider_ResultSet *resultSet);
int DataProvider_Statement_Call_execute(DataProvider_Statement *s);
int DataProvider_Statement_Call_setParameterString(DataProvider_Statement *s, int index, const char *text);
int DataProvider_Statement_Call_setParameterInteger(DataProvider_Statement *s, int index, int32_t value);
// Runs the class clean-up, frees the record and clears the pointer.
void DataProvider_Statement_Call_destroy(DataProvider_Statement **statement);
int DataProvider_MetaData_Call_getCatalogues(DataProvider_MetaData *m, DataProvider_Statement *statement,
                                             struct DataProvider_ResultSet *resultSet);
int DataProvider_MetaData_Call_getSchemas(DataProvider_MetaData *m, DataProvider_Statement *statement,
                                          struct DataProvider_ResultSet *resultSet);
int DataProvider_MetaData_Call_getTables(DataProvider_MetaData *m, const char *catalogue,
                                         const char *schemaPattern, const char *tablePattern,
                                         DataProvider_Statement *statement,
                                         struct DataProvider_ResultSet *resultSet);
// The engine property prefix + "." + index as an integer or as a new 16-bit
// copy (null when empty or equal to the default).
int DataProvider_MetaData_Internal_getPropAsInt(struct Kelda_Context *engine, int index, const char *prefix,
                                                int def);
uint16_t *DataProvider_MetaData_Internal_getProp(struct Kelda_Context *engine, int index, const char *prefix,
                                                 const uint16_t *def);
