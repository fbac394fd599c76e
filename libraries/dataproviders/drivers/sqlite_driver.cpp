/*
 * Plugs SQLite into the generic data provider classes by overriding entries of their method tables
 * and hanging a private record on each connection and statement. A connection gathers its
 * parameters, opens the database and, in automatic mode, begins a transaction that commit and
 * rollback renew. A statement takes the raw handle from its connection, is compiled when created,
 * and then takes parameters and runs. The metadata queries go down that same statement path. The
 * destroy methods of connections and statements also clean up half-made objects, so the order in
 * which the create methods set fields matters.
 */
#include "libraries/dataproviders/drivers/sqlite_driver.h"

#include <string.h>

#include "libraries/dataproviders/drivers/sqlite_resultset.h"
#include "libraries/dataproviders/resultset.h"
#include "libraries/files/file_utils.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/string_buffer.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Gives null for a null connection and also for one whose driver record is not made yet or is
// already gone, so callers need a single test.
Sqlite_ConnectionData *connData(DataProvider_Connection *c) {
  return c != nullptr ? (Sqlite_ConnectionData *)c->driver : nullptr;
}
Sqlite_StatementData *stmtData(DataProvider_Statement *s) {
  return s != nullptr ? (Sqlite_StatementData *)s->driver : nullptr;
}

// The property is looked up at each call and not kept in the record, so a changed value counts
// from the next call on.
bool automatic(DataProvider_Connection *c) {
  return DataProvider_Base_Internal_convertToInt(DataProvider_Base_Internal_getValue(&c->base, "transaction")) != 0;
}

// Only the result code is kept. The error text belongs to SQLite's allocator and must go back
// through sqlite3_free, which accepts the null left when there was no error.
int execSimple(sqlite3 *db, const char *sql) {
  char *message = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
  sqlite3_free(message);
  return rc;
}

const char *connectionType(DataProvider_Base *) { return "SqliteConnection"; }
const char *statementType(DataProvider_Base *) { return "SqliteStatement"; }
const char *metaDataType(DataProvider_Base *) { return "SqliteMetaData"; }

// Bytes from 0x80 up count as letters, which keeps names with UTF-8 characters whole. The
// parameter is unsigned because a plain char may be negative and would fail that comparison.
bool identifierStart(unsigned char c) {
  return (Pal_ctype(c) & (CType_Upper | CType_Lower)) != 0 || c == '_' || c >= 0x80;
}
// Digits and the dollar sign may continue a name but not begin one: t1$ is one name.
bool identifierPart(unsigned char c) { return identifierStart(c) || (Pal_ctype(c) & CType_Digit) != 0 || c == '$'; }

// The source range needs no terminator; one is added. The caller frees the result, which is null
// when memory runs out.
char *copyRange(const char *from, size_t n) {
  char *out = (char *)Pal_Mem_malloc(n + 1);
  if (out == nullptr) return nullptr;
  memcpy(out, from, n);
  out[n] = 0;
  return out;
}

// Steps a statement to its end with the busy back-off; the last result.
int stepAll(sqlite3_stmt *st) {
  int busy = 0;
  for (;;) {
    int rc = sqlite3_step(st);
    // For a generic error the reset gives the statement's specific code, and the tests below then
    // work on that code.
    if (rc == SQLITE_ERROR) rc = sqlite3_reset(st);
    if (rc == SQLITE_ROW) {
      int n = sqlite3_column_count(st);
      for (int i = 0; i < n; i++) (void)sqlite3_column_type(st, i);
      // A row means the statement got through, so the next busy spell starts again from the
      // shortest sleep.
      busy = 0;
      continue;
    }
    // The sleeps are 3, 6, 12 and 24 ms, 45 ms together; the fifth busy result in a row goes back
    // to the caller.
    if (rc == SQLITE_BUSY && busy <= 3) {
      sqlite3_sleep(3 << busy);
      busy++;
      continue;
    }
    return rc;
  }
}

// Runs a generic set-up on an object that already lives, keeping its
// references and parent (its holders keep counting on them).
template <typename T, typename Fn> void setUpKeeping(DataProviderContext *context, T *object, Fn setUp) {
  // The copy must be taken before setUp runs, as setUp may overwrite the base. Only the two counts
  // and the parent are put back; the other base fields stay as setUp left them.
  DataProvider_Base kept = object->base;
  setUp(context, object);
  object->base.strong = kept.strong;
  object->base.weak = kept.weak;
  object->base.parent = kept.parent;
}

} // namespace

/* ---- connections ---------------------------------------------------------------------------- */

void Sqlite_Connection_Class_initVtable(DataProviderContext *context, DataProvider_Base *object) {
  // The generic table is filled first and the SQLite entries are laid over it. In the opposite
  // order the generic methods could replace them.
  DataProvider_Connection_Class_initVtable(context, object);
  DataProvider_ConnectionVtable *t = DataProvider_vtable(DataProvider_ConnectionVtable, object);
  t->base.getType = connectionType;
  t->base.destroy = Sqlite_Connection_Internal_destroy;
  t->base.init = Sqlite_Connection_Internal_init;
  t->prepareStatement = Sqlite_Connection_Internal_prepareStatement;
  t->getDatabaseMetadata = Sqlite_Connection_Internal_getDatabaseMetadata;
  t->begin = Sqlite_Connection_Internal_begin;
  t->commit = Sqlite_Connection_Internal_commit;
  t->rollback = Sqlite_Connection_Internal_rollback;
}

int Sqlite_Connection_Internal_init(DataProvider_Base *) { return 0; }

int Sqlite_Connection_Internal_setDefault(DataProvider_Base *connection) {
  if (DataProvider_Base_Internal_getValue(connection, "flags") == nullptr) {
    // 6 is SQLITE_OPEN_READWRITE (2) plus SQLITE_OPEN_CREATE (4), so a file that does not exist
    // yet is created.
    int err = DataProvider_Base_Internal_setValue(connection, "flags", "6");
    if (err != 0) return err;
  }
  // A path that is already set ends the work here, and no temporary name is requested.
  if (DataProvider_Base_Internal_getValue(connection, "databasePath") != nullptr) return 0;
  // A new database of a random name, created exclusively in the private
  // settings folder (never a guessable name in a shared folder).
  Kelda_Context *engine = connection->context != nullptr ? connection->context->engine : nullptr;
  static const uint16_t Prefix[] = {'d', 'b', 0};
  Url *url = nullptr;
  int err = File_getTempUrl(engine, nullptr, Prefix, &url);
  if (err != 0) return err;
  char *text = Url_toUtf8String(url, Url_All);
  Url_destroy(url);
  if (text == nullptr) return Error_OutOfMemory;
  err = DataProvider_Base_Internal_setValue(connection, "databasePath", text);
  Pal_Mem_free(text);
  return err;
}

// Has the variable-argument form in which it is handed to the parameter copying in the create
// method, but reads none of the extra arguments. Defaults come after parsing because they fill
// only properties that are still absent.
int parseSqliteParams(DataProvider_Base *connection, const char *parameters, ...) {
  int err = DataProvider_Base_Internal_parseParams(connection, parameters, (const char *)nullptr);
  if (err != 0) return err;
  return Sqlite_Connection_Internal_setDefault(connection);
}

// The caller supplies the object. Once its method table is set, any later failure runs the destroy
// method on it before the error is returned; a failure of the table itself returns at once.
int Sqlite_Connection_Internal_create(DataProvider_DataSource *dataSource, const char *parameters,
                                      DataProvider_Connection *connection) {
  if (connection == nullptr) return Error_BadArgument;
  DataProviderContext *context = connection->base.context;
  int err = DataProvider_Base_Class_setVtable(&connection->base, context, (int)DataProvider_Class_DriverConnection +
                                                                              DataProvider_Driver_Sqlite,
                                              9, Sqlite_Connection_Class_initVtable);
  if (err != 0) return err;
  setUpKeeping(context, connection, DataProvider_Connection_Internal_create);
  // Both fields are set before the steps that can fail because destroy reads them. A null driver
  // tells it that there is no database to close and no count to take back.
  connection->dataSource = dataSource;
  connection->driver = nullptr;
  if (dataSource != nullptr)
    err = DataProvider_Base_Internal_copyParams(&connection->base, &dataSource->base, parseSqliteParams,
                                                "databasePath", "databasePath", "transaction", "windowsize",
                                                "pooled", "query", (const char *)nullptr);
  Sqlite_ConnectionData *d = nullptr;
  if (err == 0) {
    // The zeroed record means no transaction open and not counted, which is what destroy must find
    // if the open below fails.
    d = (Sqlite_ConnectionData *)Pal_Mem_calloc(1, sizeof *d);
    if (d == nullptr) err = Error_OutOfMemory;
    connection->driver = d;
  }
  if (err == 0) err = parseSqliteParams(&connection->base, parameters);
  if (err == 0 && !p_kelda_sqlite3_kelda_initialise()) err = DataProvider_Err_Open;
  if (err == 0) {
    const char *path = DataProvider_Base_Internal_getValue(&connection->base, "databasePath");
    // With no property the number 6 is used. As an example of the mask, "70" is 64 + 4 + 2;
    // clearing the URI bit, 64, leaves 6.
    const char *flagsText = DataProvider_Base_Internal_getValue(&connection->base, "flags");
    // SQLite's own URI parsing stays off whatever the flags ask.
    int flags = (flagsText != nullptr ? Pal_atoi(flagsText) : 6) & ~SQLITE_OPEN_URI;
    if (path == nullptr || p_kelda_sqlite3_open(path, flags, &d->handle) != SQLITE_OK) err = DataProvider_Err_Open;
  }
  if (err == 0) {
    if (dataSource != nullptr) {
      // The connection is counted only after its open succeeded, and the record remembers it, so
      // destroy lowers the count exactly for those connections that raised it.
      dataSource->sqliteConnections++;
      d->counted = 1;
    }
    // Runs after the counting: when BEGIN fails, destroy closes the database and takes the count
    // back.
    err = startTransactions(connection);
  }
  if (err != 0) Sqlite_Connection_Internal_destroy(&connection->base);
  return err;
}

// Works on complete and half-made connections alike. The order is commit, close, free the record,
// settle the data source's count, and last the generic part.
void Sqlite_Connection_Internal_destroy(DataProvider_Base *object) {
  DataProvider_Connection *c = (DataProvider_Connection *)object;
  Sqlite_ConnectionData *d = connData(c);
  bool counted = false;
  if (d != nullptr) {
    // Only automatic mode commits here; with "transaction" false, changes begun by hand must be
    // committed by the caller beforehand. A failed commit is just printed, since this method
    // returns nothing, and the closing goes on.
    if (d->transactionOpen && automatic(c) && Sqlite_Connection_Internal_commit(c) != 0)
      Debug_printf("WARNING: failed to stop a transaction in progress\n");
    p_kelda_sqlite3_close(&d->handle);
    // Copied out because the record is freed before the data source's count is lowered.
    counted = d->counted != 0;
    Pal_Mem_free(d);
    c->driver = nullptr;
  }
  DataProvider_DataSource *ds = c->dataSource;
  if (ds != nullptr && counted) {
    ds->sqliteConnections--;
    // The three kinds of connection counted in a data source share the library set-up, so it is
    // ended only when none is left. With one file-system connection still counted, closing the
    // last SQLite connection finalises nothing.
    if (ds->sqliteConnections < 1 && ds->fileSysConnections < 1 && ds->popConnections < 1 &&
        !p_kelda_sqlite3_kelda_finalise(0))
      Debug_printf("WARNING: database(s) still open when connection closed\n");
  }
  DataProvider_Connection_Internal_destroy(object);
}

// The handle stays owned by the connection. Statement creation turns a null result into
// DataProvider_Err_Prepare.
sqlite3 *Sqlite_Connection_Internal_getHandle(DataProvider_Connection *connection) {
  Sqlite_ConnectionData *d = connData(connection);
  return d != nullptr ? d->handle.db : nullptr;
}

// Without automatic mode this does nothing and reports success, which lets commit and rollback end
// with it in both modes.
int startTransactions(DataProvider_Connection *connection) {
  return automatic(connection) ? Sqlite_Connection_Internal_begin(connection) : 0;
}

int Sqlite_Connection_Internal_begin(DataProvider_Connection *connection) {
  Sqlite_ConnectionData *d = connData(connection);
  if (d == nullptr) return DataProvider_Err_Begin;
  // SQLite refuses a BEGIN inside a transaction, so none is sent while the flag is set; the call
  // then simply succeeds.
  if (!d->transactionOpen && execSimple(d->handle.db, "BEGIN") != SQLITE_OK) return DataProvider_Err_Begin;
  d->transactionOpen = 1;
  return 0;
}

int Sqlite_Connection_Internal_commit(DataProvider_Connection *connection) {
  Sqlite_ConnectionData *d = connData(connection);
  // SQLite also refuses COMMIT when no transaction is active, so in manual mode a commit without a
  // begin gives this error. On failure the flag keeps its value.
  if (d == nullptr || execSimple(d->handle.db, "COMMIT") != SQLITE_OK) return DataProvider_Err_Commit;
  // Must be cleared before startTransactions. With the flag still set, begin would skip its BEGIN
  // and report success with no transaction open.
  d->transactionOpen = 0;
  // An error from here is DataProvider_Err_Begin and concerns the next transaction; the work
  // before it is already committed.
  return startTransactions(connection);
}

// Follows the pattern of commit: the flag is cleared only after success, and automatic mode then
// opens the next transaction at once.
int Sqlite_Connection_Internal_rollback(DataProvider_Connection *connection) {
  Sqlite_ConnectionData *d = connData(connection);
  if (d == nullptr || execSimple(d->handle.db, "ROLLBACK") != SQLITE_OK) return DataProvider_Err_Rollback;
  d->transactionOpen = 0;
  return startTransactions(connection);
}

// The connection must not be null, because its context is read before the create method can test
// it.
int Sqlite_Connection_Internal_prepareStatement(DataProvider_Connection *connection, const char *sql,
                                                DataProvider_Statement *statement) {
  return Sqlite_Statement_Internal_create(connection->base.context, connection, sql, statement);
}

int Sqlite_Connection_Internal_getDatabaseMetadata(DataProvider_Connection *connection,
                                                   DataProvider_MetaData *metadata) {
  return p_kelda_Sqlite_MetaData_Internal_create(connection->base.context, connection, metadata);
}

/* ---- statements ------------------------------------------------------------------------------- */

void Sqlite_Statement_Class_initVtable(DataProviderContext *context, DataProvider_Base *object) {
  DataProvider_Statement_Class_initVtable(context, object);
  DataProvider_StatementVtable *t = DataProvider_vtable(DataProvider_StatementVtable, object);
  t->base.getType = statementType;
  t->base.destroy = Sqlite_Statement_Internal_destroy;
  t->base.init = Sqlite_Statement_Internal_init;
  t->execute = Sqlite_Statement_Internal_execute;
  t->executeQuery = Sqlite_Statement_Internal_executeQuery;
  t->setParameterString = Sqlite_Statement_Internal_setParameterString;
  t->setParameterInteger = Sqlite_Statement_Internal_setParameterInteger;
}

int Sqlite_Statement_Internal_init(DataProvider_Base *) { return 0; }

void Sqlite_Statement_Internal_destroy(DataProvider_Base *object) {
  DataProvider_Statement *s = (DataProvider_Statement *)object;
  Sqlite_StatementData *d = stmtData(s);
  if (d != nullptr) {
    // Finalising comes before the record is freed, since the record holds the only pointer used
    // here to reach it. SQLite accepts null, which is the case after a failed prepare.
    sqlite3_finalize(d->statement);
    Pal_Mem_free(d->tableName);
    Pal_Mem_free(d);
    s->driver = nullptr;
  }
  DataProvider_Statement_Internal_destroy(object);
}

char *Sqlite_Statement_Internal_findTableName(const char *sql) {
  if (sql == nullptr) return nullptr;
  const char *p = sql;
  for (; *p != 0; p++) {
    // Letters match in either case. Each byte is tested for the terminator before the next is
    // read, so the comparison never runs past the end of a short text.
    if (Pal_toupper((unsigned char)p[0]) == 'F' && p[1] != 0 && Pal_toupper((unsigned char)p[1]) == 'R' &&
        p[2] != 0 && Pal_toupper((unsigned char)p[2]) == 'O' && p[3] != 0 &&
        Pal_toupper((unsigned char)p[3]) == 'M' && p[4] == ' ')
      break;
  }
  if (*p == 0) return nullptr;
  // p stands on the F; five bytes skip the word and the blank that the match has just proved to be
  // there.
  p += 5;
  while (*p != 0 && *p != '"' && *p != '`' && *p != '[' && !identifierStart((unsigned char)*p)) p++;
  if (*p == 0) return nullptr;
  if (*p == '"' || *p == '`' || *p == '[') {
    // A quoted name: up to the closing quote, a doubled quote standing for one.
    char close = *p == '[' ? ']' : *p;
    String_Buffer b;
    String_Buffer_initialise(&b);
    const char *q = p + 1;
    for (; *q != 0; q++) {
      // Two closing quotes in a row put one into the name and the scan goes on: "my ""t""" gives
      // my "t". Brackets have no such doubling, so the first ] ends the name.
      if (*q == close) {
        if (close != ']' && q[1] == close) {
          q++;
        } else {
          break;
        }
      }
      if (String_Buffer_append(q, 1, &b) != 0) {
        String_Buffer_free(&b);
        return nullptr;
      }
    }
    char *name = nullptr;
    // A text that ends before the closing quote gives null, not a partial name.
    if (*q != close || b.string == nullptr || String_Buffer_claim(&b, &name) != 0) name = nullptr;
    String_Buffer_free(&b);
    return name;
  }
  const char *start = p;
  while (*p != 0 && identifierPart((unsigned char)*p)) p++;
  return copyRange(start, (size_t)(p - start));
}

int Sqlite_Statement_Internal_create(DataProviderContext *context, DataProvider_Connection *connection,
                                     const char *sql, DataProvider_Statement *statement) {
  if (statement == nullptr || connection == nullptr) return Error_BadArgument;
  int err = DataProvider_Base_Class_setVtable(&statement->base, context,
                                              (int)DataProvider_Class_DriverStatement + DataProvider_Driver_Sqlite, 8,
                                              Sqlite_Statement_Class_initVtable);
  if (err != 0) return err;
  setUpKeeping(context, statement, DataProvider_Statement_Internal_create);
  // The pointer is stored with no reference taken here.
  statement->connection = connection;
  Sqlite_StatementData *d = (Sqlite_StatementData *)Pal_Mem_calloc(1, sizeof *d);
  if (d == nullptr) {
    Sqlite_Statement_Internal_destroy(&statement->base);
    return Error_OutOfMemory;
  }
  statement->driver = d;
  d->db = Sqlite_Connection_Internal_getHandle(connection);
  // A null or empty text falls back to the connection's "query" property; if that is missing too,
  // creation fails with DataProvider_Err_Prepare.
  if (sql == nullptr || sql[0] == 0) sql = DataProvider_Base_Internal_getValue(&connection->base, "query");
  if (sql == nullptr || d->db == nullptr ||
      sqlite3_prepare_v2(d->db, sql, (int)Pal_strlen(sql), &d->statement, nullptr) != SQLITE_OK) {
    Sqlite_Statement_Internal_destroy(&statement->base);
    return DataProvider_Err_Prepare;
  }
  // The name is taken from the text that was really compiled, including the fallback. Finding none
  // leaves null and is not an error.
  d->tableName = Sqlite_Statement_Internal_findTableName(sql);
  return 0;
}

// The string belongs to the statement and is valid until the statement is destroyed.
const char *Sqlite_Statement_Internal_getTableName(DataProvider_Statement *statement) {
  Sqlite_StatementData *d = stmtData(statement);
  return d != nullptr ? d->tableName : nullptr;
}

// SQLite numbers parameters from 1 and refuses a bind while a statement is in the middle of its
// rows. Bindings survive a reset, so a value stays for later runs until it is bound again.
int Sqlite_Statement_Internal_setParameterInteger(DataProvider_Statement *statement, int index, int32_t value) {
  Sqlite_StatementData *d = stmtData(statement);
  if (d == nullptr || sqlite3_bind_int(d->statement, index, value) != SQLITE_OK) return DataProvider_Err_Bind;
  return 0;
}

int Sqlite_Statement_Internal_setParameterString(DataProvider_Statement *statement, int index, const char *text) {
  Sqlite_StatementData *d = stmtData(statement);
  if (d == nullptr) return DataProvider_Err_Bind;
  // The length -1 reads up to the terminator, and SQLITE_TRANSIENT makes SQLite take its own copy,
  // so the caller may free the text right after the call.
  int rc = text != nullptr ? sqlite3_bind_text(d->statement, index, text, -1, SQLITE_TRANSIENT)
                           : sqlite3_bind_null(d->statement, index);
  return rc != SQLITE_OK ? DataProvider_Err_Bind : 0;
}

int Sqlite_Statement_Internal_execute(DataProvider_Statement *statement) {
  Sqlite_StatementData *d = stmtData(statement);
  // The statement can be null after a successful create: SQLite accepts a text of only blanks or
  // comments and compiles nothing.
  if (d == nullptr || d->statement == nullptr) return DataProvider_Err_Execute;
  // stepAll resets a statement whose step failed and gives that error: the
  // reset below then answers OK, so the steps' own end decides too.
  int rc = stepAll(d->statement);
  int reset = sqlite3_reset(d->statement);
  return rc != SQLITE_DONE || reset != SQLITE_OK ? DataProvider_Err_Execute : 0;
}

int Sqlite_Statement_Internal_executeQuery(DataProvider_Statement *statement, DataProvider_ResultSet *resultSet) {
  return Sqlite_ResultSet_Private_executeQuery(resultSet, statement);
}

/* ---- metadata ----------------------------------------------------------------------------------- */

void p_kelda_Sqlite_MetaData_Class_initVtable(DataProviderContext *context, DataProvider_Base *object) {
  DataProvider_MetaData_Class_initVtable(context, object);
  DataProvider_MetaDataVtable *t = DataProvider_vtable(DataProvider_MetaDataVtable, object);
  t->base.getType = metaDataType;
  t->base.destroy = p_kelda_Sqlite_MetaData_Internal_destroy;
  t->base.init = p_kelda_Sqlite_MetaData_Internal_init;
  t->getCatalogues = p_kelda_Sqlite_MetaData_Internal_getCatalogues;
  t->getSchemas = p_kelda_Sqlite_MetaData_Internal_getSchemas;
  t->getTables = p_kelda_Sqlite_MetaData_Internal_getTables;
}

int p_kelda_Sqlite_MetaData_Internal_init(DataProvider_Base *) { return 0; }
void p_kelda_Sqlite_MetaData_Internal_destroy(DataProvider_Base *object) {
  DataProvider_MetaData_Internal_destroy(object);
}

int p_kelda_Sqlite_MetaData_Internal_create(DataProviderContext *context, DataProvider_Connection *connection,
                                            DataProvider_MetaData *metadata) {
  if (metadata == nullptr) return Error_BadArgument;
  int err = DataProvider_Base_Class_setVtable(&metadata->base, context,
                                              (int)DataProvider_Class_DriverMetaData + DataProvider_Driver_Sqlite, 7,
                                              p_kelda_Sqlite_MetaData_Class_initVtable);
  if (err != 0) return err;
  setUpKeeping(context, metadata, DataProvider_MetaData_Internal_create);
  metadata->connection = connection;
  return 0;
}

int p_kelda_Sqlite_MetaData_Internal_getCatalogues(DataProvider_MetaData *metadata, DataProvider_Statement *statement,
                                                   DataProvider_ResultSet *resultSet) {
  // The source_name column tells the rows of the two schema tables apart, so the UNION cannot
  // merge an entry of one with an equal entry of the other.
  static const char Sql[] =
      "SELECT 'System Catalogue' AS catalogue, 'sqlite_master' AS source_name, type,name,tbl_name,sql FROM "
      "sqlite_master UNION SELECT  'System Catalogue' AS catalogue, 'sqlite_temp_master' AS source_name, "
      "type,name,tbl_name,sql FROM sqlite_temp_master;";
  int err = Sqlite_Statement_Internal_create(metadata->base.context, metadata->connection, Sql, statement);
  if (err != 0) return err;
  return Sqlite_ResultSet_Private_executeQuery(resultSet, statement);
}

int p_kelda_Sqlite_MetaData_Internal_getSchemas(DataProvider_MetaData *, DataProvider_Statement *,
                                                DataProvider_ResultSet *) {
  return 0;
}

// The name a"b becomes "a""b". The name must not be null. On failure the buffer may hold part of
// the identifier, and the caller still has to free it.
int Sqlite_quoteIdentifier(String_Buffer *buffer, const char *name) {
  if (String_Buffer_append("\"", 1, buffer) != 0) return Error_OutOfMemory;
  for (const char *p = name; *p != 0; p++) {
    if (String_Buffer_append(p, 1, buffer) != 0) return Error_OutOfMemory;
    if (*p == '"' && String_Buffer_append("\"", 1, buffer) != 0) return Error_OutOfMemory;
  }
  return String_Buffer_append("\"", 1, buffer) != 0 ? Error_OutOfMemory : 0;
}

int p_kelda_Sqlite_MetaData_Internal_getTables(DataProvider_MetaData *metadata, const char *catalogue,
                                               const char *, const char *tablePattern,
                                               DataProvider_Statement *statement,
                                               DataProvider_ResultSet *resultSet) {
  // Null, empty and "*" all mean no restriction, for the catalogue and the pattern alike.
  bool oneCatalogue = catalogue != nullptr && catalogue[0] != 0 && Pal_strcmp(catalogue, "*") != 0;
  bool pattern = tablePattern != nullptr && tablePattern[0] != 0 && Pal_strcmp(tablePattern, "*") != 0;
  String_Buffer b;
  String_Buffer_initialise(&b);
  int err = 0;
  if (oneCatalogue) {
    // A table name cannot be a bound parameter in SQL, so it goes into the text quoted. Catalogue
    // sqlite_master with pattern a% gives SELECT * FROM "sqlite_master" WHERE type='table' AND
    // name LIKE ? with a% bound.
    if (String_Buffer_append("SELECT * FROM ", -1, &b) != 0 || Sqlite_quoteIdentifier(&b, catalogue) != 0 ||
        String_Buffer_append(" ", -1, &b) != 0)
      err = Error_OutOfMemory;
  } else if (String_Buffer_append("SELECT * FROM (SELECT * FROM sqlite_master UNION ALL SELECT * FROM "
                                  "sqlite_temp_master) ",
                                  -1, &b) != 0) {
    err = Error_OutOfMemory;
  }
  // Only the form without a pattern sorts by name; with a pattern the order of the rows is not
  // fixed.
  if (err == 0 && String_Buffer_append(pattern ? "WHERE type='table' AND name LIKE ?" : "WHERE type='table' ORDER BY name",
                                       -1, &b) != 0)
    err = Error_OutOfMemory;
  if (err == 0) err = Sqlite_Statement_Internal_create(metadata->base.context, metadata->connection, b.string, statement);
  // The text can go now, before the query runs: the compiled statement does not need it, and the
  // table name was copied out of it.
  String_Buffer_free(&b);
  // Binding has to wait until the statement exists and must come before the query is executed. The
  // pattern is the only parameter, hence index 1.
  if (err == 0 && pattern) err = Sqlite_Statement_Internal_setParameterString(statement, 1, tablePattern);
  if (err != 0) return err;
  return Sqlite_ResultSet_Private_executeQuery(resultSet, statement);
}

/* ---- statement utilities ------------------------------------------------------------------------ */

int Db_Util_stepAndReset(sqlite3_stmt *statement, int abandon) {
  if (abandon) {
    sqlite3_reset(statement);
    return Db_Util_Err_Bind;
  }
  int rc = sqlite3_step(statement);
  // A row counts as a failure here, so this suits only statements that return none, such as an
  // INSERT or UPDATE.
  if (rc != SQLITE_DONE && rc != SQLITE_OK) {
    int reset = sqlite3_reset(statement);
    // After a generic SQLITE_ERROR the code from the reset is passed on, as it can be more
    // specific; any other step result is passed as it is.
    p_kelda_sqlite3_readFailed(sqlite3_db_handle(statement), rc == SQLITE_ERROR ? reset : rc);
    return Db_Util_Err_Step;
  }
  rc = sqlite3_reset(statement);
  return rc == SQLITE_ERROR || rc == SQLITE_MISUSE ? Db_Util_Err_Reset : 0;
}

// The caller owns the cached statement and finalises it. It is compiled on the first call; later
// calls ignore sql and reuse it, so one cache pointer must serve one SQL text and one database.
// Each run ends with a reset, which leaves it ready for the next.
int Db_Util_executeSql(sqlite3 *database, const char *sql, int sqlLength, int parameterIndex, int parameterType,
                       const void *parameterValue, Db_Util_RowFn rowFunction, void *rowData,
                       sqlite3_stmt **cachedStatement) {
  if (cachedStatement == nullptr) return Db_Util_Err_Prepare;
  if (*cachedStatement == nullptr && sqlite3_prepare_v2(database, sql, sqlLength, cachedStatement, nullptr) != SQLITE_OK)
    return Db_Util_Err_Prepare;
  sqlite3_stmt *st = *cachedStatement;
  int recorded = 0;
  if (parameterIndex > 0) {
    // Type 1 reads through the pointer, so the value must then not be null. With an index of 0 or
    // less nothing is bound and the value is not looked at.
    int rc = parameterType == 1 ? sqlite3_bind_int(st, parameterIndex, *(const int *)parameterValue)
                                : sqlite3_bind_text(st, parameterIndex, (const char *)parameterValue, -1,
                                                    SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) recorded = Db_Util_Err_Bind;
  }
  int sleeps = 0;
  while (recorded == 0) {
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      int r = rowFunction != nullptr ? rowFunction(st, rowData) : 0;
      // A nonzero answer from the row function ends the stepping early; the reset below still
      // runs.
      if (r != 0) {
        recorded = r;
        break;
      }
      continue;
    }
    // At most four sleeps, 3, 6, 12 and 24 ms, for the whole run: unlike in stepAll, a row does
    // not start the count again.
    if (rc == SQLITE_BUSY && sleeps < 4) {
      sqlite3_sleep(3 << sleeps);
      sleeps++;
      continue;
    }
    if (rc == SQLITE_ERROR || rc == SQLITE_MISUSE) recorded = Db_Util_Err_Step;
    if (rc != SQLITE_DONE && rc != SQLITE_ERROR) p_kelda_sqlite3_readFailed(database, rc);
    break;
  }
  int rc = sqlite3_reset(st);
  if (rc != SQLITE_OK) p_kelda_sqlite3_readFailed(database, rc);
  if (rc == SQLITE_ERROR || rc == SQLITE_MISUSE) return recorded != 0 ? recorded : Db_Util_Err_Reset;
  return 0;
}
