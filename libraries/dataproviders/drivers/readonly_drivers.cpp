#include "libraries/dataproviders/drivers/readonly_drivers.h"

#include <string.h>

#include "libraries/dataproviders/drivers/cloud_driver.h"
#include "libraries/dataproviders/drivers/pop_driver.h"
#include "libraries/dataproviders/drivers/zip_driver.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/containers/arraylist.h"

typedef DataProvider_Row DRow;
typedef DataProvider_ResultSet RSet;

namespace {

const char *popStatementType(DataProvider_Base *) { return "PopStatement"; }
const char *zipStatementType(DataProvider_Base *) { return "ZipStatement"; }
const char *cloudStatementType(DataProvider_Base *) { return "CloudStatement"; }
const char *popRowType(DataProvider_Base *) { return "PopRow"; }
const char *zipRowType(DataProvider_Base *) { return "ZipRow"; }
const char *cloudRowType(DataProvider_Base *) { return "CloudRow"; }
const char *popMetaType(DataProvider_Base *) { return "PopMetaData"; }
const char *zipMetaType(DataProvider_Base *) { return "ZipMetaData"; }
const char *cloudMetaType(DataProvider_Base *) { return "CloudMetaData"; }

Single_Row *values(DRow *row) { return row->data != nullptr ? row->data->values : nullptr; }
Single_Row *names(DRow *row) { return row->data != nullptr ? row->data->names : nullptr; }

// The statement set-up shared by the three families: class switched,
// generic create, connection stored, driver record made.
int statementCreate(DataProviderContext *context, DataProvider_Connection *connection,
                    DataProvider_Statement *statement, int kind, DataProvider_InitVtableFn initVtable,
                    void (*destroy)(DataProvider_Base *), size_t recordSize) {
  if (statement == nullptr) return Error_BadArgument;
  int err = DataProvider_Base_Class_setVtable(&statement->base, context, (int)DataProvider_Class_DriverStatement + kind,
                                              8, initVtable);
  if (err != 0) return err;
  DataProvider_Base kept = statement->base;
  DataProvider_Statement_Internal_create(context, statement);
  ReadOnly_keepCounts(&statement->base, &kept);
  statement->connection = connection;
  statement->driver = Pal_Mem_calloc(1, recordSize);
  if (statement->driver == nullptr) {
    destroy(&statement->base);
    return Error_OutOfMemory;
  }
  return 0;
}

void statementTable(DataProviderContext *context, DataProvider_Base *object, const char *(*type)(DataProvider_Base *),
                    void (*destroy)(DataProvider_Base *), int (*init)(DataProvider_Base *),
                    int (*execute)(DataProvider_Statement *),
                    int (*executeQuery)(DataProvider_Statement *, RSet *),
                    int (*setString)(DataProvider_Statement *, int, const char *),
                    int (*setInteger)(DataProvider_Statement *, int, int32_t)) {
  DataProvider_Statement_Class_initVtable(context, object);
  DataProvider_StatementVtable *t = DataProvider_vtable(DataProvider_StatementVtable, object);
  t->base.getType = type;
  t->base.destroy = destroy;
  t->base.init = init;
  t->execute = execute;
  t->executeQuery = executeQuery;
  t->setParameterString = setString;
  t->setParameterInteger = setInteger;
}

void rowTable(DataProviderContext *context, DataProvider_Base *object, const char *(*type)(DataProvider_Base *)) {
  DataProvider_Row_Class_initVtable(context, object);
  DataProvider_RowVtable *t = DataProvider_vtable(DataProvider_RowVtable, object);
  t->base.getType = type;
  t->base.destroy = ReadOnlyRow_destroy;
  t->base.init = ReadOnlyRow_init;
  t->isNull = ReadOnlyRow_isNull;
  t->getTypeOfValue = ReadOnlyRow_getTypeOfValue;
  t->getInt = ReadOnlyRow_getInt;
  t->getLong = ReadOnlyRow_getLong;
  t->getString = ReadOnlyRow_getString;
  t->getBlob = ReadOnlyRow_getBlob;
  t->isNullByName = ReadOnlyRow_isNullByName;
  t->getTypeOfValueByName = ReadOnlyRow_getTypeOfValueByName;
  t->getIntByName = ReadOnlyRow_getIntByName;
  t->getLongByName = ReadOnlyRow_getLongByName;
  t->getStringByName = ReadOnlyRow_getStringByName;
  t->getBlobByName = ReadOnlyRow_getBlobByName;
  t->setInt = ReadOnlyRow_setInt;
  t->setLong = ReadOnlyRow_setLong;
  t->setString = ReadOnlyRow_setString;
  t->setBlob = ReadOnlyRow_setBlob;
  t->setIntByName = ReadOnlyRow_setIntByName;
  t->setLongByName = ReadOnlyRow_setLongByName;
  t->setStringByName = ReadOnlyRow_setStringByName;
  t->setBlobByName = ReadOnlyRow_setBlobByName;
}

int rowCreate(DataProviderContext *context, RSet *resultSet, Single_Row *row, Single_Row *namesRow, DRow *rowObject,
              int kind, DataProvider_InitVtableFn initVtable) {
  if (rowObject == nullptr) return Error_BadArgument;
  int err = DataProvider_Base_Class_setVtable(&rowObject->base, context, (int)DataProvider_Class_DriverRow + kind, 32,
                                              initVtable);
  if (err != 0) return err;
  err = DataProvider_Row_Internal_createFromResultSet(context, resultSet, row, namesRow, rowObject);
  if (err != 0) ReadOnlyRow_destroy(&rowObject->base);
  return err;
}

void metaTable(DataProviderContext *context, DataProvider_Base *object, const char *(*type)(DataProvider_Base *),
               int (*getTables)(DataProvider_MetaData *, const char *, const char *, const char *,
                                DataProvider_Statement *, RSet *)) {
  DataProvider_MetaData_Class_initVtable(context, object);
  DataProvider_MetaDataVtable *t = DataProvider_vtable(DataProvider_MetaDataVtable, object);
  t->base.getType = type;
  t->base.destroy = DataProvider_MetaData_Internal_destroy;
  t->base.init = ReadOnlyMetaData_init;
  t->getCatalogues = ReadOnlyMetaData_getCatalogues;
  t->getSchemas = ReadOnlyMetaData_getSchemas;
  t->getTables = getTables;
}

int metaCreate(DataProviderContext *context, DataProvider_Connection *connection, DataProvider_MetaData *metadata,
               int kind, DataProvider_InitVtableFn initVtable) {
  if (metadata == nullptr) return Error_BadArgument;
  int err = DataProvider_Base_Class_setVtable(&metadata->base, context, (int)DataProvider_Class_DriverMetaData + kind,
                                              7, initVtable);
  if (err != 0) return err;
  DataProvider_Base kept = metadata->base;
  DataProvider_MetaData_Internal_create(context, metadata);
  ReadOnly_keepCounts(&metadata->base, &kept);
  metadata->connection = connection;
  return 0;
}

Single_Row_Element *appendElement(Single_Row *row) {
  void *p = nullptr;
  if (row == nullptr || ArrayListStruct_allocate(row->values, &p) != 0) return nullptr;
  memset(p, 0, sizeof(Single_Row_Element));
  return (Single_Row_Element *)p;
}

} // namespace

void ReadOnly_keepCounts(DataProvider_Base *object, const DataProvider_Base *kept) {
  object->strong = kept->strong;
  object->weak = kept->weak;
  object->parent = kept->parent;
}

/* ---- statements ------------------------------------------------------------------------------ */

void Pop_Statement_Class_initVtable(DataProviderContext *context, DataProvider_Base *object) {
  statementTable(context, object, popStatementType, Pop_Statement_Internal_destroy, Pop_Statement_Internal_init,
                 Pop_Statement_Internal_execute, Pop_Statement_Internal_executeQuery,
                 Pop_Statement_Internal_setParameterString, Pop_Statement_Internal_setParameterInteger);
}
int Pop_Statement_Internal_create(DataProviderContext *context, DataProvider_Connection *connection, const char *,
                                  DataProvider_Statement *statement) {
  return statementCreate(context, connection, statement, DataProvider_Driver_Pop, Pop_Statement_Class_initVtable,
                         Pop_Statement_Internal_destroy, sizeof(intptr_t));
}
int Pop_Statement_Internal_init(DataProvider_Base *) { return 0; }
int Pop_Statement_Internal_execute(DataProvider_Statement *) { return 0; }
int Pop_Statement_Internal_setParameterString(DataProvider_Statement *, int, const char *) { return 0; }
int Pop_Statement_Internal_setParameterInteger(DataProvider_Statement *, int, int32_t) { return 0; }
int Pop_Statement_Internal_executeQuery(DataProvider_Statement *statement, RSet *resultSet) {
  return Pop_ResultSet_Private_executeQuery(resultSet, statement);
}
void Pop_Statement_Internal_destroy(DataProvider_Base *object) {
  DataProvider_Statement *s = (DataProvider_Statement *)object;
  Pal_Mem_free(s->driver);
  s->driver = nullptr;
  DataProvider_Statement_Internal_destroy(object);
}

void Zip_Statement_Class_initVtable(DataProviderContext *context, DataProvider_Base *object) {
  statementTable(context, object, zipStatementType, Zip_Statement_Internal_destroy, Zip_Statement_Internal_init,
                 Zip_Statement_Internal_execute, Zip_Statement_Internal_executeQuery,
                 Zip_Statement_Internal_setParameterString, Zip_Statement_Internal_setParameterInteger);
}
int Zip_Statement_Internal_create(DataProviderContext *context, DataProvider_Connection *connection, const char *,
                                  DataProvider_Statement *statement) {
  return statementCreate(context, connection, statement, DataProvider_Driver_Zip, Zip_Statement_Class_initVtable,
                         Zip_Statement_Internal_destroy, sizeof(intptr_t));
}
int Zip_Statement_Internal_init(DataProvider_Base *) { return 0; }
int Zip_Statement_Internal_execute(DataProvider_Statement *) { return 0; }
int Zip_Statement_Internal_setParameterString(DataProvider_Statement *, int, const char *) { return 0; }
int Zip_Statement_Internal_setParameterInteger(DataProvider_Statement *, int, int32_t) { return 0; }
int Zip_Statement_Internal_executeQuery(DataProvider_Statement *statement, RSet *resultSet) {
  return Zip_ResultSet_Private_executeQuery(resultSet, statement);
}
void Zip_Statement_Internal_destroy(DataProvider_Base *object) {
  DataProvider_Statement *s = (DataProvider_Statement *)object;
  Pal_Mem_free(s->driver);
  s->driver = nullptr;
  DataProvider_Statement_Internal_destroy(object);
}

void Cloud_Statement_Class_initVtable(DataProviderContext *context, DataProvider_Base *object) {
  statementTable(context, object, cloudStatementType, Cloud_Statement_Internal_destroy, Cloud_Statement_Internal_init,
                 Cloud_Statement_Internal_execute, Cloud_Statement_Internal_executeQuery,
                 Cloud_Statement_Internal_setParameterString, Cloud_Statement_Internal_setParameterInteger);
}
int Cloud_Statement_Internal_create(DataProviderContext *context, DataProvider_Connection *connection,
                                    const char *sql, DataProvider_Statement *statement) {
  int err = statementCreate(context, connection, statement, DataProvider_Driver_Cloud, Cloud_Statement_Class_initVtable,
                            Cloud_Statement_Internal_destroy, sizeof(Cloud_StatementData));
  if (err != 0) return err;
  Cloud_StatementData *d = (Cloud_StatementData *)statement->driver;
  err = Cloud_extractFolderPath(sql, &d->folderPath);
  if (err != 0) Cloud_Statement_Internal_destroy(&statement->base);
  return err;
}
int Cloud_Statement_Internal_init(DataProvider_Base *) { return 0; }
int Cloud_Statement_Internal_execute(DataProvider_Statement *) { return 0; }
int Cloud_Statement_Internal_setParameterString(DataProvider_Statement *, int, const char *) { return 0; }
int Cloud_Statement_Internal_setParameterInteger(DataProvider_Statement *, int, int32_t) { return 0; }
int Cloud_Statement_Internal_executeQuery(DataProvider_Statement *statement, RSet *resultSet) {
  return Cloud_ResultSet_Private_executeQuery(resultSet, statement);
}
void Cloud_Statement_Internal_destroy(DataProvider_Base *object) {
  DataProvider_Statement *s = (DataProvider_Statement *)object;
  Cloud_StatementData *d = (Cloud_StatementData *)s->driver;
  if (d != nullptr) Pal_Mem_free(d->folderPath);
  Pal_Mem_free(d);
  s->driver = nullptr;
  DataProvider_Statement_Internal_destroy(object);
}
const char *Cloud_Statement_Internal_folderPath(DataProvider_Statement *statement) {
  Cloud_StatementData *d = statement != nullptr ? (Cloud_StatementData *)statement->driver : nullptr;
  return d != nullptr ? d->folderPath : nullptr;
}

/* ---- rows ---------------------------------------------------------------------------------- */

void Pop_Row_Class_initVtable(DataProviderContext *context, DataProvider_Base *object) {
  rowTable(context, object, popRowType);
}
void Zip_Row_Class_initVtable(DataProviderContext *context, DataProvider_Base *object) {
  rowTable(context, object, zipRowType);
}
void Cloud_Row_Class_initVtable(DataProviderContext *context, DataProvider_Base *object) {
  rowTable(context, object, cloudRowType);
}
int Pop_Row_Internal_create(DataProviderContext *context, RSet *resultSet, Single_Row *row, Single_Row *namesRow,
                            DRow *rowObject) {
  return rowCreate(context, resultSet, row, namesRow, rowObject, DataProvider_Driver_Pop, Pop_Row_Class_initVtable);
}
int Zip_Row_Internal_create(DataProviderContext *context, RSet *resultSet, Single_Row *row, Single_Row *namesRow,
                            DRow *rowObject) {
  return rowCreate(context, resultSet, row, namesRow, rowObject, DataProvider_Driver_Zip, Zip_Row_Class_initVtable);
}
int Cloud_Row_Internal_create(DataProviderContext *context, RSet *resultSet, Single_Row *row, Single_Row *namesRow,
                              DRow *rowObject) {
  return rowCreate(context, resultSet, row, namesRow, rowObject, DataProvider_Driver_Cloud,
                   Cloud_Row_Class_initVtable);
}

int ReadOnlyRow_init(DataProvider_Base *) { return 0; }
void ReadOnlyRow_destroy(DataProvider_Base *object) {
  DRow *r = (DRow *)object;
  if (r->data == nullptr) return;
  Single_Row_destroy(r->data->values);
  Single_Row_destroy(r->data->names);
  Pal_Mem_free(r->data);
  r->data = nullptr;
}

int ReadOnlyRow_isNull(DRow *r, int c, int *f) { return Single_Row_isNull(values(r), c, f); }
int ReadOnlyRow_getTypeOfValue(DRow *r, int c, int *t) { return Single_Row_getTypeOfValue(values(r), c, t); }
int ReadOnlyRow_getInt(DRow *r, int c, int32_t *v) { return Single_Row_getInt(values(r), c, v); }
int ReadOnlyRow_getLong(DRow *r, int c, int64_t *v) { return Single_Row_getLong(values(r), c, v); }
int ReadOnlyRow_getString(DRow *r, int c, char *b, int32_t *l) { return Single_Row_getString(values(r), c, b, l); }
int ReadOnlyRow_getBlob(DRow *r, int c, int32_t *l, void *b) { return Single_Row_getBlob(values(r), c, l, b); }
int ReadOnlyRow_isNullByName(DRow *r, const char *n, int *f) {
  return Single_Row_isNullByName(values(r), names(r), n, f);
}
int ReadOnlyRow_getTypeOfValueByName(DRow *r, const char *n, int *t) {
  return Single_Row_getTypeOfValueByName(values(r), names(r), n, t);
}
int ReadOnlyRow_getIntByName(DRow *r, const char *n, int32_t *v) {
  return Single_Row_getIntByName(values(r), names(r), n, v);
}
int ReadOnlyRow_getLongByName(DRow *r, const char *n, int64_t *v) {
  return Single_Row_getLongByName(values(r), names(r), n, v);
}
int ReadOnlyRow_getStringByName(DRow *r, const char *n, char *b, int32_t *l) {
  return Single_Row_getStringByName(values(r), names(r), n, b, l);
}
int ReadOnlyRow_getBlobByName(DRow *r, const char *n, int32_t *l, void *b) {
  return Single_Row_getBlobByName(values(r), names(r), n, l, b);
}
int ReadOnlyRow_setInt(DRow *, int, int32_t) { return ReadOnly_Err_RowReadOnly; }
int ReadOnlyRow_setLong(DRow *, int, int64_t) { return ReadOnly_Err_RowReadOnly; }
int ReadOnlyRow_setString(DRow *, int, const char *) { return ReadOnly_Err_RowReadOnly; }
int ReadOnlyRow_setBlob(DRow *, int, const void *, int32_t) { return ReadOnly_Err_RowReadOnly; }
namespace {
int setByName(DRow *r, const char *name) {
  return Single_Row_getColumnFromColumnName(names(r), name) < 1 ? (int)DataProvider_Err_RowName : (int)ReadOnly_Err_RowReadOnly;
}
} // namespace
int ReadOnlyRow_setIntByName(DRow *r, const char *n, int32_t) { return setByName(r, n); }
int ReadOnlyRow_setLongByName(DRow *r, const char *n, int64_t) { return setByName(r, n); }
int ReadOnlyRow_setStringByName(DRow *r, const char *n, const char *) { return setByName(r, n); }
int ReadOnlyRow_setBlobByName(DRow *r, const char *n, const void *, int32_t) { return setByName(r, n); }

/* ---- metadata ------------------------------------------------------------------------------- */

void Pop_MetaData_Class_initVtable(DataProviderContext *context, DataProvider_Base *object) {
  metaTable(context, object, popMetaType, Pop_MetaData_Internal_getTables);
}
void Zip_MetaData_Class_initVtable(DataProviderContext *context, DataProvider_Base *object) {
  metaTable(context, object, zipMetaType, Zip_MetaData_Internal_getTables);
}
void Cloud_MetaData_Class_initVtable(DataProviderContext *context, DataProvider_Base *object) {
  metaTable(context, object, cloudMetaType, Cloud_MetaData_Internal_getTables);
}
int Pop_MetaData_Internal_create(DataProviderContext *context, DataProvider_Connection *connection,
                                 DataProvider_MetaData *metadata) {
  return metaCreate(context, connection, metadata, DataProvider_Driver_Pop, Pop_MetaData_Class_initVtable);
}
int Zip_MetaData_Internal_create(DataProviderContext *context, DataProvider_Connection *connection,
                                 DataProvider_MetaData *metadata) {
  return metaCreate(context, connection, metadata, DataProvider_Driver_Zip, Zip_MetaData_Class_initVtable);
}
int Cloud_MetaData_Internal_create(DataProviderContext *context, DataProvider_Connection *connection,
                                   DataProvider_MetaData *metadata) {
  return metaCreate(context, connection, metadata, DataProvider_Driver_Cloud, Cloud_MetaData_Class_initVtable);
}
int ReadOnlyMetaData_init(DataProvider_Base *) { return 0; }
int ReadOnlyMetaData_getCatalogues(DataProvider_MetaData *, DataProvider_Statement *, RSet *) { return 0; }
int ReadOnlyMetaData_getSchemas(DataProvider_MetaData *, DataProvider_Statement *, RSet *) { return 0; }

/* ---- helpers ---------------------------------------------------------------------------------- */

int ReadOnly_ResultSet_setUp(RSet *resultSet, DataProvider_Statement *statement, int classIndex,
                             DataProvider_InitVtableFn initVtable, int words, ResultSetWindow_InitialLoadFn initialLoad,
                             ResultSetWindow_WriteRowFn writeRow, ResultSetWindow_DeleteRowFn deleteRow) {
  if (resultSet == nullptr) return Error_BadArgument;
  DataProviderContext *context = resultSet->base.context;
  int err = DataProvider_Base_Class_setVtable(&resultSet->base, context, classIndex, 44, initVtable);
  if (err != 0) return err;
  // A new listing: whatever an earlier query left goes.
  ReadOnly_ResultSet_destroy(resultSet);
  DataProvider_Base kept = resultSet->base;
  err = DataProvider_ResultSet_Internal_create(context, resultSet);
  ReadOnly_keepCounts(&resultSet->base, &kept);
  if (err != 0) return err;
  resultSet->statement = statement;
  resultSet->driver = (void **)Pal_Mem_calloc((size_t)words, sizeof(void *));
  if (resultSet->driver == nullptr) {
    ReadOnly_ResultSet_destroy(resultSet);
    return Error_OutOfMemory;
  }
  if (statement != nullptr && statement->driver != nullptr) resultSet->driver[0] = *(void **)statement->driver;
  err = ResultSetWindow_initialise(resultSet, &resultSet->window, 0, 1, -1, nullptr, initialLoad, nullptr, nullptr, -1,
                                   nullptr, writeRow, deleteRow, 0);
  if (err != 0) ReadOnly_ResultSet_destroy(resultSet);
  return err;
}

void ReadOnly_ResultSet_destroy(RSet *resultSet) {
  ResultSetWindow_destroy(&resultSet->window);
  Pal_Mem_free(resultSet->driver);
  resultSet->driver = nullptr;
}

int ReadOnly_makeColumns(const char *const *columnNames, const int32_t *types, int count, Single_Row **namesRow,
                         int32_t **columnTypes, int32_t *columnCount) {
  if (*namesRow != nullptr) return 0;
  Single_Row *row = Single_Row_create(count, 10);
  int32_t *t = (int32_t *)Pal_Mem_calloc((size_t)count, sizeof(int32_t));
  if (row == nullptr || t == nullptr) {
    Single_Row_destroy(row);
    Pal_Mem_free(t);
    return Error_OutOfMemory;
  }
  int err = 0;
  for (int i = 0; i < count && err == 0; i++) {
    err = ReadOnly_appendString(row, columnNames[i]);
    t[i] = types[i];
  }
  Pal_Mem_free(*columnTypes);
  *columnTypes = t;
  *namesRow = row;
  *columnCount = count;
  return err;
}

int ReadOnly_appendInt(Single_Row *row, int64_t value) {
  Single_Row_Element *e = appendElement(row);
  if (e == nullptr) return Error_OutOfMemory;
  e->type = SingleRow_Type_Integer;
  e->word0 = (uint32_t)(uint64_t)value;
  e->word1 = (uint32_t)((uint64_t)value >> 32);
  return 0;
}

int ReadOnly_appendString(Single_Row *row, const char *text) {
  Single_Row_Element *e = appendElement(row);
  if (e == nullptr) return Error_OutOfMemory;
  const char *t = text != nullptr ? text : "";
  size_t n = Pal_strlen(t) + 1;
  char *copy = (char *)Pal_Mem_malloc(n);
  if (copy == nullptr) {
    e->type = SingleRow_Type_Null;
    return Error_OutOfMemory;
  }
  memcpy(copy, t, n);
  e->type = SingleRow_Type_String;
  e->data = copy;
  return 0;
}

int ReadOnly_appendNull(Single_Row *row) {
  Single_Row_Element *e = appendElement(row);
  if (e == nullptr) return Error_OutOfMemory;
  e->type = SingleRow_Type_Null;
  return 0;
}

int ReadOnly_addRow(ArrayListPtr *rows, Single_Row *row) {
  if (ArrayListPtr_add(rows, row) != 0) {
    Single_Row_destroy(row);
    return Error_OutOfMemory;
  }
  return 0;
}
