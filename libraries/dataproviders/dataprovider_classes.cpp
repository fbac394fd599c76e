#include "libraries/dataproviders/dataprovider_classes.h"

#include "libraries/dataproviders/drivers/cloud_driver.h"
#include "libraries/dataproviders/drivers/filesys_driver.h"
#include "libraries/dataproviders/drivers/pop_driver.h"
#include "libraries/dataproviders/drivers/sqlite_driver.h"
#include "libraries/dataproviders/drivers/zip_driver.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/ustring.h"

const DataProvider_ConnectionCreateFn DataProvider_driverConnectionCreate[6] = {
    Sqlite_Connection_Internal_create, FileSys_Connection_Internal_create, nullptr, Pop_Connection_Internal_create,
    Zip_Connection_Internal_create,    Cloud_Connection_Internal_create};

namespace {

/* ---- data sources ---------------------------------------------------------------------- */

const char *dataSourceType(DataProvider_Base *) { return "DataSource"; }

void dataSourceDestroy(DataProvider_Base *object) {
  DataProvider_DataSource *d = (DataProvider_DataSource *)object;
  Pal_Mem_free(d->driverName);
  d->driverName = nullptr;
}

char *toUtf8(const uint16_t *s) {
  if (s == nullptr) return nullptr;
  size_t bytes = 0, units = 0;
  Ustring_calculateUtf8AndUnicodeSizes(s, &bytes, &units);
  char *out = (char *)Pal_Mem_malloc(bytes + 1);
  if (out != nullptr) Ustring_copyUnicodeToUtf8(out, s);
  return out;
}

uint16_t *fromUtf8(const char *s) {
  size_t n = Ustring_getLengthOfUtf8AsUnicode(s);
  uint16_t *out = (uint16_t *)Pal_Mem_malloc((n + 1) * sizeof(uint16_t));
  if (out != nullptr) Ustring_copyUtf8ToUnicode(out, s);
  return out;
}

const char *const SchemeNames[6] = {"sqlite", "filesys", nullptr, "pop", "zip", "cloud"};

int registerKind(DataProvider_DataSource *d, int kind) {
  if (SchemeNames[kind] == nullptr) return DataProvider_Err_NotSupported;
  return DataProvider_DataSource_addDataProvider(d, SchemeNames[kind], DataProvider_driverConnectionCreate[kind]);
}

int regSqlite(DataProvider_DataSource *d) { return DataProvider_DataSource_registerSqliteDataProvider(d); }
int regFileSys(DataProvider_DataSource *d) { return DataProvider_DataSource_registerFileSysDataProvider(d); }
int regWmm(DataProvider_DataSource *d) { return DataProvider_DataSource_registerWmmDataProvider(d); }
int regPop(DataProvider_DataSource *d) { return DataProvider_DataSource_registerPopDataProvider(d); }
int regZip(DataProvider_DataSource *d) { return DataProvider_DataSource_registerZipDataProvider(d); }
int regCloud(DataProvider_DataSource *d) { return DataProvider_DataSource_registerCloudDataProvider(d); }

// A driver entry added without a connection maker opens nothing: 0x9815.
int noConnectionMaker(DataProvider_DataSource *, const char *, DataProvider_Connection *) {
  return DataProvider_Err_NotSupported;
}

// The database path of a parsed specifier, or null (code in *err).
uint16_t *databasePath(Kelda_Context *engine, const uint16_t *authority, const uint16_t *path, int *err) {
  *err = 0;
  uint16_t *located = nullptr;
  bool bare = ustrchr(path, '/') == nullptr && ustrchr(path, '\\') == nullptr;
  uint16_t *settings =
      bare ? Pal_Properties_getString(engine, engine->properties, "Quarel_settingsPath", nullptr) : nullptr;
  if (settings != nullptr && settings[0] != 0) {
    int n = ustrlen(settings);
    bool slash = settings[n - 1] == '/' || settings[n - 1] == '\\';
    uint16_t *head = ustrdupchar("//localhost/");
    uint16_t *sep = ustrdupchar(slash ? "" : "/");
    if (head != nullptr && sep != nullptr) located = ustrconcat(head, settings, sep, path, (const uint16_t *)nullptr);
    Pal_Mem_free(head);
    Pal_Mem_free(sep);
    Pal_Mem_free(settings);
    if (located == nullptr) {
      *err = Error_OutOfMemory;
      return nullptr;
    }
  } else {
    Pal_Mem_free(settings);
  }
  const uint16_t *p = located != nullptr ? located : path;
  uint16_t *file = ustrdupchar("file:");
  uint16_t *slashes = ustrdupchar("//");
  uint16_t *result = nullptr;
  if (file != nullptr && slashes != nullptr) {
    if (authority != nullptr && authority[0] != 0)
      result = ustrconcat(file, slashes, authority, p, (const uint16_t *)nullptr);
    else
      result = ustrconcat(file, p, (const uint16_t *)nullptr);
  }
  Pal_Mem_free(file);
  Pal_Mem_free(slashes);
  Pal_Mem_free(located);
  if (result == nullptr) *err = Error_OutOfMemory;
  return result;
}

int setSpecifier(DataProvider_DataSource *d, const char *specifier) {
  Kelda_Context *engine = d->base.context != nullptr ? d->base.context->engine : nullptr;
  if (engine == nullptr || specifier == nullptr) return Error_BadArgument;
  uint16_t *wide = fromUtf8(specifier);
  if (wide == nullptr) return Error_OutOfMemory;
  Url *url = Url_createPrivateRaw(wide);
  Pal_Mem_free(wide);
  if (url == nullptr) return Error_OutOfMemory;
  uint16_t *scheme = nullptr, *authority = nullptr, *path = nullptr, *query = nullptr;
  Url_extractSegment(url, Url_Scheme, &scheme);
  Url_extractSegment(url, Url_Authority, &authority);
  Url_extractSegment(url, Url_Path, &path);
  Url_extractSegment(url, Url_Query, &query);
  Url_destroy(url);
  int err = 0;
  Pal_Mem_free(d->driverName);
  d->driverName = scheme != nullptr && scheme[0] != 0 ? toUtf8(scheme) : nullptr;
  if (scheme != nullptr && scheme[0] != 0 && d->driverName == nullptr) err = Error_OutOfMemory;
  if (err == 0 && query != nullptr) {
    char *q = toUtf8(query);
    if (q == nullptr) {
      err = Error_OutOfMemory;
    } else {
      DataProvider_Base_Internal_freeProperties(&d->base);
      err = DataProvider_Base_Internal_parseParams(&d->base, q, (const char *)nullptr);
      Pal_Mem_free(q);
    }
  }
  if (err == 0 && path != nullptr && path[0] != 0) {
    uint16_t *cut = ustrchr(path, '?');
    if (cut != nullptr) *cut = 0;
    if (path[0] == 0) {
      err = Error_BadArgument;
    } else {
      uint16_t *full = databasePath(engine, authority, path, &err);
      char *narrow = full != nullptr ? toUtf8(full) : nullptr;
      if (full != nullptr && narrow == nullptr) err = Error_OutOfMemory;
      if (narrow != nullptr) err = DataProvider_Base_Internal_setValue(&d->base, "databasePath", narrow);
      Pal_Mem_free(narrow);
      Pal_Mem_free(full);
    }
  }
  Pal_Mem_free(scheme);
  Pal_Mem_free(authority);
  Pal_Mem_free(path);
  Pal_Mem_free(query);
  return err;
}

int getConnection(DataProvider_DataSource *d, const char *parameters, DataProvider_Connection *connection) {
  if (d->driverName == nullptr) return 0;
  DataProviderContext *c = d->base.context;
  for (DataProvider_DriverEntry *e = c != nullptr ? c->drivers : nullptr; e != nullptr; e = e->next) {
    if (Pal_strcasecmp(e->name, d->driverName) != 0) continue;
    return (e->create != nullptr ? e->create : noConnectionMaker)(d, parameters, connection);
  }
  return DataProvider_Err_NoDriver;
}

/* ---- connections, statements, metadata, typed properties ------------------------------------ */

const char *connectionType(DataProvider_Base *) { return "Connection"; }
const char *statementType(DataProvider_Base *) { return "Statement"; }
const char *metaDataType(DataProvider_Base *) { return "MetaData"; }
const char *providerType(DataProvider_Base *) { return "DataProvider"; }

int none(DataProvider_Base *) { return 0; }
int connNone(DataProvider_Connection *) { return 0; }
int connPrepare(DataProvider_Connection *, const char *, DataProvider_Statement *) { return 0; }
int connMeta(DataProvider_Connection *, DataProvider_MetaData *) { return 0; }
int stNone(DataProvider_Statement *) { return 0; }
int stQuery(DataProvider_Statement *, DataProvider_ResultSet *) { return 0; }
int stString(DataProvider_Statement *, int, const char *) { return 0; }
int stInt(DataProvider_Statement *, int, int32_t) { return 0; }
int mdList(DataProvider_MetaData *, DataProvider_Statement *, DataProvider_ResultSet *) { return 0; }
int mdTables(DataProvider_MetaData *, const char *, const char *, const char *, DataProvider_Statement *,
             DataProvider_ResultSet *) {
  return 0;
}
int dpNone(DataProvider_DataProvider *) { return 0; }

void statementDestroy(DataProvider_Base *object) {
  DataProvider_Statement *s = (DataProvider_Statement *)object;
  Pal_Mem_free(s->buffer);
  s->buffer = nullptr;
}

template <typename T>
int makeObject(DataProviderContext *context, int index, int slots, DataProvider_InitVtableFn init, T **out) {
  if (out == nullptr) return Error_BadArgument;
  *out = nullptr;
  T *o = (T *)Pal_Mem_calloc(1, sizeof(T));
  if (o == nullptr) return Error_OutOfMemory;
  int err = DataProvider_Base_Class_setVtable(&o->base, context, index, slots, init);
  if (err != 0) {
    Pal_Mem_free(o);
    return err;
  }
  DataProvider_Base_Internal_create(context, &o->base);
  *out = o;
  return 0;
}

} // namespace

/* ---- data sources ---------------------------------------------------------------------- */

void DataProvider_DataSource_Class_initVtable(DataProviderContext *context, DataProvider_Base *object) {
  DataProvider_Base_Class_initVtable(context, object);
  DataProvider_DataSourceVtable *t = DataProvider_vtable(DataProvider_DataSourceVtable, object);
  t->base.getType = dataSourceType;
  t->base.destroy = dataSourceDestroy;
  t->registerSqliteDataProvider = regSqlite;
  t->registerFileSysDataProvider = regFileSys;
  t->registerWmmDataProvider = regWmm;
  t->registerPopDataProvider = regPop;
  t->registerZipDataProvider = regZip;
  t->registerCloudDataProvider = regCloud;
  t->setSpecifier = setSpecifier;
  t->getConnection = getConnection;
}

int DataProvider_DataSource_create(DataProviderContext *context, DataProvider_DataSource **dataSource) {
  int err = makeObject(context, DataProvider_Class_DataSource, 12, DataProvider_DataSource_Class_initVtable,
                       dataSource);
  if (err != 0) return err;
  (*dataSource)->driverName = Ustring_strdup("SQLite");
  if ((*dataSource)->driverName == nullptr) {
    Pal_Mem_free(*dataSource);
    *dataSource = nullptr;
    return Error_OutOfMemory;
  }
  return 0;
}

int DataProvider_DataSource_init(DataProvider_DataSource *d) {
  return d != nullptr ? DataProvider_vtable(DataProvider_BaseVtable, d)->init(&d->base) : Error_BadArgument;
}

int DataProvider_DataSource_registerSqliteDataProvider(DataProvider_DataSource *d) {
  return registerKind(d, DataProvider_Driver_Sqlite);
}
int DataProvider_DataSource_registerFileSysDataProvider(DataProvider_DataSource *d) {
  return registerKind(d, DataProvider_Driver_FileSys);
}
int DataProvider_DataSource_registerWmmDataProvider(DataProvider_DataSource *) { return DataProvider_Err_NotSupported; }
int DataProvider_DataSource_registerPopDataProvider(DataProvider_DataSource *d) {
  return registerKind(d, DataProvider_Driver_Pop);
}
int DataProvider_DataSource_registerZipDataProvider(DataProvider_DataSource *d) {
  return registerKind(d, DataProvider_Driver_Zip);
}
int DataProvider_DataSource_registerCloudDataProvider(DataProvider_DataSource *d) {
  return registerKind(d, DataProvider_Driver_Cloud);
}

int DataProvider_DataSource_addDataProvider(DataProvider_DataSource *d, const char *scheme,
                                            DataProvider_ConnectionCreateFn create) {
  if (d == nullptr || d->base.context == nullptr || scheme == nullptr) return Error_BadArgument;
  DataProvider_DriverEntry **link = &d->base.context->drivers;
  for (; *link != nullptr; link = &(*link)->next)
    if (Pal_strcasecmp((*link)->name, scheme) == 0) return 0;
  DataProvider_DriverEntry *e = (DataProvider_DriverEntry *)Pal_Mem_calloc(1, sizeof *e);
  if (e == nullptr || (e->name = Ustring_strdup(scheme)) == nullptr) {
    Pal_Mem_free(e);
    return Error_OutOfMemory;
  }
  e->create = create;
  *link = e;
  return 0;
}

int DataProvider_DataSource_setSpecifier(DataProvider_DataSource *d, const char *specifier) {
  if (d == nullptr) return Error_BadArgument;
  return DataProvider_vtable(DataProvider_DataSourceVtable, d)->setSpecifier(d, specifier);
}

int DataProvider_DataSource_getConnection(DataProvider_DataSource *d, const char *parameters,
                                          DataProvider_Connection *connection) {
  if (d == nullptr) return Error_BadArgument;
  return DataProvider_vtable(DataProvider_DataSourceVtable, d)->getConnection(d, parameters, connection);
}

void DataProvider_DataSource_Internal_destroyOneDataSource(DataProvider_DriverEntry *entry) {
  if (entry == nullptr) return;
  Pal_Mem_free(entry->name);
  Pal_Mem_free(entry);
}

/* ---- connections, statements, metadata ------------------------------------------------------- */

void DataProvider_Connection_Class_initVtable(DataProviderContext *context, DataProvider_Base *object) {
  DataProvider_Base_Class_initVtable(context, object);
  DataProvider_ConnectionVtable *t = DataProvider_vtable(DataProvider_ConnectionVtable, object);
  t->base.getType = connectionType;
  t->base.destroy = DataProvider_Connection_Internal_destroy;
  t->base.init = none;
  t->prepareStatement = connPrepare;
  t->getDatabaseMetadata = connMeta;
  t->begin = t->commit = t->rollback = connNone;
}

void DataProvider_Statement_Class_initVtable(DataProviderContext *context, DataProvider_Base *object) {
  DataProvider_Base_Class_initVtable(context, object);
  DataProvider_StatementVtable *t = DataProvider_vtable(DataProvider_StatementVtable, object);
  t->base.getType = statementType;
  t->base.destroy = DataProvider_Statement_Internal_destroy;
  t->base.init = none;
  t->execute = stNone;
  t->executeQuery = stQuery;
  t->setParameterString = stString;
  t->setParameterInteger = stInt;
}

void DataProvider_MetaData_Class_initVtable(DataProviderContext *context, DataProvider_Base *object) {
  DataProvider_Base_Class_initVtable(context, object);
  DataProvider_MetaDataVtable *t = DataProvider_vtable(DataProvider_MetaDataVtable, object);
  t->base.getType = metaDataType;
  t->base.destroy = DataProvider_MetaData_Internal_destroy;
  t->base.init = none;
  t->getCatalogues = t->getSchemas = mdList;
  t->getTables = mdTables;
}

void DataProvider_DataProvider_Class_initVtable(DataProviderContext *context, DataProvider_Base *object) {
  DataProvider_Base_Class_initVtable(context, object);
  DataProvider_DataProviderVtable *t = DataProvider_vtable(DataProvider_DataProviderVtable, object);
  t->base.getType = providerType;
  t->getInt = t->getString = t->getBlob = t->setInt = t->setString = t->setBlob = dpNone;
  t->setOpcc = t->setOpccByName = t->lock = t->unlock = dpNone;
}

void DataProvider_Connection_Internal_create(DataProviderContext *context, DataProvider_Connection *c) {
  DataProvider_Base_Internal_create(context, &c->base);
  c->dataSource = nullptr;
}

void DataProvider_Statement_Internal_create(DataProviderContext *context, DataProvider_Statement *s) {
  DataProvider_Base_Internal_create(context, &s->base);
  s->connection = nullptr;
  s->driver = nullptr;
}

void DataProvider_MetaData_Internal_create(DataProviderContext *context, DataProvider_MetaData *m) {
  DataProvider_Base_Internal_create(context, &m->base);
  m->driver = nullptr;
}

void DataProvider_Connection_Internal_destroy(DataProvider_Base *) {}
void DataProvider_Statement_Internal_destroy(DataProvider_Base *object) { statementDestroy(object); }
void DataProvider_MetaData_Internal_destroy(DataProvider_Base *) {}

int DataProvider_Connection_create(DataProviderContext *context, DataProvider_Connection **out) {
  int err = makeObject(context, DataProvider_Class_Connection, 9, DataProvider_Connection_Class_initVtable, out);
  if (err == 0) DataProvider_Connection_Internal_create(context, *out);
  return err;
}

int DataProvider_Statement_create(DataProviderContext *context, DataProvider_Statement **out) {
  int err = makeObject(context, DataProvider_Class_Statement, 8, DataProvider_Statement_Class_initVtable, out);
  if (err == 0) DataProvider_Statement_Internal_create(context, *out);
  return err;
}

int DataProvider_MetaData_create(DataProviderContext *context, DataProvider_MetaData **out) {
  int err = makeObject(context, DataProvider_Class_MetaData, 7, DataProvider_MetaData_Class_initVtable, out);
  if (err == 0) DataProvider_MetaData_Internal_create(context, *out);
  return err;
}

int DataProvider_DataProvider_create(DataProviderContext *context, DataProvider_DataProvider **out) {
  return makeObject(context, DataProvider_Class_DataProvider, 14, DataProvider_DataProvider_Class_initVtable, out);
}

#define DP_INIT(fn, type)                                                                                 \
  int fn(type *o) { return o != nullptr ? DataProvider_vtable(DataProvider_BaseVtable, o)->init(&o->base) : Error_BadArgument; }
DP_INIT(DataProvider_Connection_init, DataProvider_Connection)
DP_INIT(DataProvider_Statement_init, DataProvider_Statement)
DP_INIT(DataProvider_MetaData_init, DataProvider_MetaData)
DP_INIT(DataProvider_DataProvider_init, DataProvider_DataProvider)

#define CONN(c) DataProvider_vtable(DataProvider_ConnectionVtable, c)
#define STMT(s) DataProvider_vtable(DataProvider_StatementVtable, s)
#define META(m) DataProvider_vtable(DataProvider_MetaDataVtable, m)

int DataProvider_Connection_Call_prepareStatement(DataProvider_Connection *c, const char *sql,
                                                  DataProvider_Statement *statement) {
  return c != nullptr ? CONN(c)->prepareStatement(c, sql, statement) : Error_BadArgument;
}
int DataProvider_Connection_Call_getDatabaseMetadata(DataProvider_Connection *c, DataProvider_MetaData *m) {
  return c != nullptr ? CONN(c)->getDatabaseMetadata(c, m) : Error_BadArgument;
}
int DataProvider_Connection_Call_begin(DataProvider_Connection *c) {
  return c != nullptr ? CONN(c)->begin(c) : Error_BadArgument;
}
int DataProvider_Connection_Call_commit(DataProvider_Connection *c) {
  return c != nullptr ? CONN(c)->commit(c) : Error_BadArgument;
}
int DataProvider_Connection_Call_rollback(DataProvider_Connection *c) {
  return c != nullptr ? CONN(c)->rollback(c) : Error_BadArgument;
}
int DataProvider_Statement_Call_executeQuery(DataProvider_Statement *s, DataProvider_ResultSet *resultSet) {
  return s != nullptr ? STMT(s)->executeQuery(s, resultSet) : Error_BadArgument;
}
int DataProvider_Statement_Call_execute(DataProvider_Statement *s) {
  return s != nullptr ? STMT(s)->execute(s) : Error_BadArgument;
}
int DataProvider_Statement_Call_setParameterString(DataProvider_Statement *s, int index, const char *text) {
  return s != nullptr ? STMT(s)->setParameterString(s, index, text) : Error_BadArgument;
}
int DataProvider_Statement_Call_setParameterInteger(DataProvider_Statement *s, int index, int32_t value) {
  return s != nullptr ? STMT(s)->setParameterInteger(s, index, value) : Error_BadArgument;
}

void DataProvider_Statement_Call_destroy(DataProvider_Statement **statement) {
  if (statement == nullptr || *statement == nullptr) return;
  DataProvider_Statement *s = *statement;
  STMT(s)->base.destroy(&s->base);
  DataProvider_Base_Internal_freeProperties(&s->base);
  Pal_Mem_free(s->base.text);
  Pal_Mem_free(s);
  *statement = nullptr;
}

int DataProvider_MetaData_Call_getCatalogues(DataProvider_MetaData *m, DataProvider_Statement *s,
                                             DataProvider_ResultSet *r) {
  return m != nullptr ? META(m)->getCatalogues(m, s, r) : Error_BadArgument;
}
int DataProvider_MetaData_Call_getSchemas(DataProvider_MetaData *m, DataProvider_Statement *s,
                                          DataProvider_ResultSet *r) {
  return m != nullptr ? META(m)->getSchemas(m, s, r) : Error_BadArgument;
}
int DataProvider_MetaData_Call_getTables(DataProvider_MetaData *m, const char *catalogue, const char *schema,
                                         const char *table, DataProvider_Statement *s, DataProvider_ResultSet *r) {
  return m != nullptr ? META(m)->getTables(m, catalogue, schema, table, s, r) : Error_BadArgument;
}

int DataProvider_MetaData_Internal_getPropAsInt(Kelda_Context *engine, int index, const char *prefix, int def) {
  if (engine == nullptr || prefix == nullptr) return def;
  char name[100];
  usnprintfchar(name, sizeof name, "%s.%d", prefix, index);
  return (int)Pal_Properties_getInt(engine, engine->properties, name, (uint32_t)def);
}

uint16_t *DataProvider_MetaData_Internal_getProp(Kelda_Context *engine, int index, const char *prefix,
                                                 const uint16_t *def) {
  if (engine == nullptr || prefix == nullptr) return nullptr;
  char name[100];
  usnprintfchar(name, sizeof name, "%s.%d", prefix, index);
  uint16_t *v = Pal_Properties_getString(engine, engine->properties, name, index == 0 ? def : nullptr);
  if (v != nullptr && (v[0] == 0 || (def != nullptr && ustrcmp(v, def) == 0))) {
    Pal_Mem_free(v);
    return nullptr;
  }
  return v;
}
