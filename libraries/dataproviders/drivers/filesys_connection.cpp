#include <string.h>

#include "libraries/dataproviders/drivers/filesys_driver.h"
#include "libraries/dataproviders/drivers/sqlite_driver.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/platform/runtime/pal_string.h"

// The schema of "files.db", a format the explorer shares: kept as it stands.
extern const char FileSys_CreateScript[] =
    "BEGIN;"
    "CREATE TABLE IF NOT EXISTS Directory ( dir_id INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT NOT NULL, "
    "checkSum INTEGER, lastVisitedFull INTEGER, lastVisitedPartial INTEGER, search TEXT );"
    "CREATE TABLE IF NOT EXISTS File ( id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL,  type INTEGER "
    "NOT NULL,  createTime INTEGER, modifiedTime INTEGER, fileSize INTEGER NOT NULL, attrib INTEGER NOT NULL,  "
    "ranking INTEGER NOT NULL,  dir_id REFERENCES Directory(dir_id) NOT NULL );"
    "CREATE TABLE IF NOT EXISTS Image ( image_id INTEGER PRIMARY KEY AUTOINCREMENT, captureTime INTEGER, width "
    "INTEGER, height INTEGER, file_id, FOREIGN KEY (file_id) REFERENCES File(id) );"
    "CREATE TABLE IF NOT EXISTS Document ( doc_id INTEGER PRIMARY KEY AUTOINCREMENT, pageCount INTEGER, wordCount "
    "INTEGER, pictureCount INTEGER, viewingTime INTEGER, editCount INTEGER, acquisitionMethod INTEGER, page "
    "INTEGER, flowMode INTEGER, zoomLevel INTEGER, xScroll INTEGER, yScroll INTEGER, layoutWidth INTEGER, "
    "accessTime INTEGER, sendTime INTEGER, printTime INTEGER, presentTime INTEGER, file_id, UNIQUE (file_id), "
    "FOREIGN KEY (file_id) REFERENCES File(id) );"
    "CREATE TABLE IF NOT EXISTS Thumbnail ( thumb_id INTEGER PRIMARY KEY AUTOINCREMENT, thumbWidth INTEGER, "
    "thumbHeight INTEGER, thumb BLOB, file_id, UNIQUE (file_id), FOREIGN KEY (file_id) REFERENCES File(id) );"
    "CREATE INDEX IF NOT EXISTS Path_idx ON Directory(path);"
    "CREATE INDEX IF NOT EXISTS Name_idx ON File(name);"
    "CREATE INDEX IF NOT EXISTS FileSize_idx ON File(fileSize);"
    "CREATE INDEX IF NOT EXISTS AccessTime_idx ON Document(accessTime);"
    "COMMIT;";

namespace {

FileSys_ConnectionData *connData(DataProvider_Connection *c) {
  return c != nullptr ? (FileSys_ConnectionData *)c->driver : nullptr;
}

bool automatic(DataProvider_Connection *c) {
  return DataProvider_Base_Internal_convertToInt(DataProvider_Base_Internal_getValue(&c->base, "transaction")) != 0;
}

// Executes sql; on failure logs format with the code and message.
int execLogged(sqlite3 *db, const char *sql, const char *format) {
  char *message = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
  if (rc != SQLITE_OK && format != nullptr) Debug_printf(format, rc, message != nullptr ? message : "");
  sqlite3_free(message);
  return rc;
}

const char *connectionType(DataProvider_Base *) { return "FileSysConnection"; }

// The index file cannot be read as the index: set it aside and make a new
// one. Only createFilesTable gives it; the connection never returns it.
const int Damaged = -1;

// Whether a failure of SQLite's on the index says the file is not a sound
// index (rather than that it is busy, read-only or memory ran out).
bool damagedBy(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_FULL:
    case SQLITE_INTERRUPT:
    case SQLITE_AUTH:
      return false;
    default:
      return true;
  }
}

// Whether the schema object is one of the tables and indexes the creation
// script makes.
bool madeByScript(const char *type, const char *name) {
  const char *prefix = Pal_strcmp(type, "table") == 0 ? "CREATE TABLE IF NOT EXISTS "
                       : Pal_strcmp(type, "index") == 0 ? "CREATE INDEX IF NOT EXISTS "
                                                        : nullptr;
  if (prefix == nullptr) return false;
  size_t prefixLength = Pal_strlen(prefix), nameLength = Pal_strlen(name);
  for (const char *at = Pal_strstr(FileSys_CreateScript, prefix); at != nullptr;
       at = Pal_strstr(at + prefixLength, prefix)) {
    const char *statement = at + prefixLength;
    if (Pal_strncmp(statement, name, nameLength) == 0 && statement[nameLength] == ' ') return true;
  }
  return false;
}

// Checks that the schema holds only what the creation script makes (and
// SQLite's bookkeeping of it: the AUTOINCREMENT sequence table, the indexes
// of UNIQUE clauses): no view, no trigger, no other table. 0, Damaged, or
// FileSys_Err_Folder when the file is busy.
int checkSchema(sqlite3 *db) {
  sqlite3_stmt *st = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT type, name, sql FROM sqlite_schema", -1, &st, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(st);
    return damagedBy(rc) ? Damaged : FileSys_Err_Folder;
  }
  int result = 0;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    const char *type = (const char *)sqlite3_column_text(st, 0);
    const char *name = (const char *)sqlite3_column_text(st, 1);
    const char *sql = (const char *)sqlite3_column_text(st, 2);
    if (type == nullptr || name == nullptr) {
      result = Damaged;
      break;
    }
    if (Pal_strcmp(type, "table") == 0 && Pal_strcmp(name, "sqlite_sequence") == 0) continue;
    if (Pal_strcmp(type, "index") == 0 && Pal_strncmp(name, "sqlite_autoindex_", 17) == 0 && sql == nullptr)
      continue;
    if (!madeByScript(type, name)) {
      Debug_printf("FileSys: the index holds a %s %s it does not make\n", type, name);
      result = Damaged;
      break;
    }
  }
  if (result == 0 && rc != SQLITE_DONE) result = damagedBy(rc) ? Damaged : FileSys_Err_Folder;
  sqlite3_finalize(st);
  return result;
}

// Whether every page of the index reads as SQLite wrote it.
int checkPages(sqlite3 *db) {
  sqlite3_stmt *st = nullptr;
  int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &st, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(st);
  int result = 0;
  if (rc == SQLITE_ROW) {
    const char *answer = (const char *)sqlite3_column_text(st, 0);
    if (answer == nullptr || Pal_strcmp(answer, "ok") != 0) result = Damaged;
  } else {
    result = damagedBy(rc) ? Damaged : FileSys_Err_Folder;
  }
  sqlite3_finalize(st);
  return result;
}

int parseFileSysParams(DataProvider_Base *connection, const char *parameters, ...) {
  return DataProvider_Base_Internal_parseParams(connection, parameters, (const char *)nullptr);
}

// The version check and, when needed, the schema's creation.
int createFilesTable(sqlite3 *db) {
  sqlite3_stmt *st = nullptr;
  int prepared = sqlite3_prepare_v2(db, "PRAGMA user_version;", -1, &st, nullptr);
  if (prepared != SQLITE_OK) {
    sqlite3_finalize(st);
    Debug_printf("FileSys_Connection_createFilesTable failed\n");
    return damagedBy(prepared) ? Damaged : FileSys_Err_Folder;
  }
  int rc = SQLITE_BUSY;
  for (int attempt = 0; attempt < 5; attempt++) {
    rc = sqlite3_step(st);
    if (rc == SQLITE_ERROR) rc = sqlite3_reset(st);
    if (rc != SQLITE_BUSY) break;
    if (attempt < 4) sqlite3_sleep(3 << attempt);
  }
  if (rc != SQLITE_ROW && rc != SQLITE_BUSY && damagedBy(rc)) {
    sqlite3_finalize(st);
    Debug_printf("FileSys_Connection_createFilesTable failed\n");
    return Damaged;
  }
  if (rc == SQLITE_ROW) {
    const unsigned char *version = sqlite3_column_text(st, 0);
    bool current = version != nullptr && Pal_strcmp((const char *)version, "7") == 0;
    int reset = sqlite3_reset(st);
    // A schema other than the one made here, or pages that do not read,
    // make the file another program's or a damaged one.
    int check = checkSchema(db);
    if (check == 0 && current) check = checkPages(db);
    if (check != 0) {
      sqlite3_finalize(st);
      Debug_printf("FileSys_Connection_createFilesTable failed\n");
      return check;
    }
    if (!current) {
      execLogged(db, "DROP TABLE Directory;DROP TABLE File;DROP TABLE Image;DROP TABLE Document;DROP TABLE Thumbnail;",
                 "DROPPING TABLES FAILED err=%d, errmsg=%s\n");
      execLogged(db, "PRAGMA user_version=7;", "SETTING SCHEMA FAILED err=%d, errmsg=%s\n");
    }
    if (reset != SQLITE_OK && reset != SQLITE_BUSY) {
      sqlite3_finalize(st);
      Debug_printf("FileSys_Connection_createFilesTable failed\n");
      return DataProvider_Err_Execute;
    }
  }
  sqlite3_finalize(st);
  int created = execLogged(db, FileSys_CreateScript, "CREATE TABLES FAILED err=%d, errmsg=%s\n");
  if (created != SQLITE_OK) {
    // A failed script leaves its transaction open.
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    Debug_printf("FileSys_Connection_createFilesTable failed\n");
    return damagedBy(created) ? Damaged : FileSys_Err_Folder;
  }
  return 0;
}

int startTransactionsOf(DataProvider_Connection *c) {
  return automatic(c) ? FileSys_Connection_Internal_begin(c) : 0;
}

} // namespace

void FileSys_Connection_Class_initVtable(DataProviderContext *context, DataProvider_Base *object) {
  DataProvider_Connection_Class_initVtable(context, object);
  DataProvider_ConnectionVtable *t = DataProvider_vtable(DataProvider_ConnectionVtable, object);
  t->base.getType = connectionType;
  t->base.destroy = FileSys_Connection_Internal_destroy;
  t->base.init = FileSys_Connection_Internal_init;
  t->prepareStatement = FileSys_Connection_Internal_prepareStatement;
  t->getDatabaseMetadata = FileSys_Connection_Internal_getDatabaseMetadata;
  t->begin = FileSys_Connection_Internal_begin;
  t->commit = FileSys_Connection_Internal_commit;
  t->rollback = FileSys_Connection_Internal_rollback;
}

int FileSys_Connection_Internal_init(DataProvider_Base *) { return 0; }

// Whether the top folder of a file URL's path (its first segment below the
// authority) is there. A path is only given missing folders inside a top
// folder that exists: the settings folder of a fresh home is made in that
// home, but no home is made in a file root that does not hold one.
static bool topFolderExists(Kelda_Context *engine, const char *path) {
  const char *scheme = Pal_strstr(path, "://");
  if (scheme == nullptr) return false;
  const char *p = Pal_strchr(scheme + 3, '/'); // after the authority
  if (p == nullptr) return false;
  while (*p == '/') p++;
  const char *end = Pal_strchr(p, '/');
  if (end == nullptr || end == p) return false; // no folder to make
  size_t n = (size_t)(end - path);
  char *top = (char *)Pal_Mem_malloc(n + 1);
  if (top == nullptr) {
    Error_setIgnoreErrOom();
    return false;
  }
  memcpy(top, path, n);
  top[n] = 0;
  Url *url = Url_createFromUtf8(top);
  Pal_Mem_free(top);
  int exists = 0;
  if (url == nullptr) Error_setIgnoreErrOom();
  else if (File_exists(engine, url, &exists) != 0) exists = 0;
  Url_destroy(url);
  return exists != 0;
}

// Makes the missing folders a database that may be created lives in (the
// settings folder of a fresh home is not there yet), inside an existing
// top folder. A failure is left for the open to report.
static void makeFolders(DataProviderContext *context, const char *path) {
  Kelda_Context *engine = context != nullptr ? context->engine : nullptr;
  if (engine == nullptr || !topFolderExists(engine, path)) return;
  Url *url = Url_createFromUtf8(path);
  if (url == nullptr) {
    Error_setIgnoreErrOom();
    return;
  }
  Error_signalOomIfOom(File_createPath(url, engine));
  Url_destroy(url);
}

// Renames path + suffix to path + ".damaged" + suffix, replacing an older
// copy set aside there. 0 when there was nothing to move or it moved.
static int moveAside(Kelda_Context *engine, const char *path, const char *suffix) {
  size_t n = Pal_strlen(path), k = Pal_strlen(suffix);
  char *from = (char *)Pal_Mem_malloc(n + k + 1);
  char *to = (char *)Pal_Mem_malloc(n + k + 9);
  int err = from != nullptr && to != nullptr ? 0 : Error_OutOfMemory;
  Url *source = nullptr, *target = nullptr;
  if (err == 0) {
    memcpy(from, path, n);
    memcpy(from + n, suffix, k + 1);
    memcpy(to, path, n);
    memcpy(to + n, ".damaged", 8);
    memcpy(to + n + 8, suffix, k + 1);
    source = Url_createFromUtf8(from);
    target = Url_createFromUtf8(to);
    if (source == nullptr || target == nullptr) err = Error_OutOfMemory;
  }
  int exists = 0;
  if (err == 0 && File_exists(engine, source, &exists) == 0 && exists) {
    int old = 0;
    if (File_exists(engine, target, &old) == 0 && old) File_delete(engine, target);
    err = File_rename(engine, source, target);
  }
  Url_destroy(source);
  Url_destroy(target);
  Pal_Mem_free(from);
  Pal_Mem_free(to);
  return err;
}

// Sets a damaged index aside with the files SQLite keeps beside it, and says
// so in a report (the host writes reports to standard error). 0 when the path is free for a new index.
static int setAside(DataProviderContext *context, const char *path) {
  Kelda_Context *engine = context != nullptr ? context->engine : nullptr;
  if (engine == nullptr || path == nullptr || Pal_strstr(path, "://") == nullptr) return FileSys_Err_Folder;
  int err = moveAside(engine, path, "");
  if (err != 0) {
    Debug_printf("FileSys: the damaged index could not be set aside err=%d\n", err);
    return err == Error_OutOfMemory ? err : FileSys_Err_Folder;
  }
  Error_signalOomIfOom(moveAside(engine, path, "-wal"));
  Error_signalOomIfOom(moveAside(engine, path, "-journal"));
  Error_signalOomIfOom(moveAside(engine, path, "-shm"));
  const char *name = Pal_strrchr(path, '/');
  name = name != nullptr ? name + 1 : path;
  Pal_Debug_report("The document index %s could not be read: it is kept as %s.damaged and a new one is made\n", name,
                   name);
  return 0;
}

// Opens the index file of a connection: defensive, without a rollback
// journal.
static int openIndex(FileSys_ConnectionData *d, const char *path, int flags) {
  int rc = path != nullptr ? p_kelda_sqlite3_open(path, flags, &d->handle) : SQLITE_MISUSE;
  if (rc != SQLITE_OK) {
    Debug_printf("DB OPEN FAILED path=%s err=%d\n", path != nullptr ? path : "(null)", rc);
    Debug_printf("openDatabase failed\n");
    return DataProvider_Err_Open;
  }
  p_kelda_sqlite3_journalOff(d->handle.db);
  Debug_printf("DB OPEN SUCCEEDED db=%p\n", (void *)d->handle.db);
  return 0;
}

int FileSys_Connection_Internal_create(DataProvider_DataSource *dataSource, const char *parameterString,
                                       DataProvider_Connection *connection) {
  if (connection == nullptr) return Error_BadArgument;
  DataProviderContext *context = connection->base.context;
  int err = DataProvider_Base_Class_setVtable(&connection->base, context,
                                              (int)DataProvider_Class_DriverConnection + DataProvider_Driver_FileSys,
                                              9, FileSys_Connection_Class_initVtable);
  if (err != 0) return err;
  DataProvider_Base kept = connection->base;
  DataProvider_Connection_Internal_create(context, connection);
  connection->base.strong = kept.strong;
  connection->base.weak = kept.weak;
  connection->base.parent = kept.parent;
  connection->dataSource = dataSource;
  connection->driver = nullptr;
  if (dataSource != nullptr)
    err = DataProvider_Base_Internal_copyParams(&connection->base, &dataSource->base, parseFileSysParams,
                                                "databasePath", "databasePath", "transaction", "windowsize",
                                                "pooled", "query", (const char *)nullptr);
  FileSys_ConnectionData *d = nullptr;
  if (err == 0) {
    d = (FileSys_ConnectionData *)Pal_Mem_calloc(1, sizeof *d);
    if (d == nullptr) err = Error_OutOfMemory;
    connection->driver = d;
  }
  if (err == 0) err = DataProvider_Base_Internal_parseParams(&connection->base, parameterString, (const char *)nullptr);
  if (err == 0) err = Sqlite_Connection_Internal_setDefault(&connection->base);
  if (err == 0 && !p_kelda_sqlite3_kelda_initialise()) err = DataProvider_Err_Open;
  const char *path = DataProvider_Base_Internal_getValue(&connection->base, "databasePath");
  const char *flagsText = DataProvider_Base_Internal_getValue(&connection->base, "flags");
  // SQLite's own URI parsing stays off whatever the flags ask.
  int flags = (flagsText != nullptr ? Pal_atoi(flagsText) : 6) & ~SQLITE_OPEN_URI;
  if (err == 0) {
    if (path != nullptr && (flags & SQLITE_OPEN_CREATE) != 0) makeFolders(context, path);
    err = openIndex(d, path, flags);
  }
  if (err == 0) {
    if (dataSource != nullptr) {
      dataSource->fileSysConnections++;
      d->counted = 1;
    }
    if (dataSource == nullptr || dataSource->fileSysConnections == 1) {
      err = createFilesTable(d->handle.db);
      // An index that cannot be read (damaged, or another program's file)
      // is kept aside and made again: it can be rebuilt from the folders.
      if (err == Damaged && (flags & SQLITE_OPEN_CREATE) != 0) {
        int rc = p_kelda_sqlite3_close(&d->handle);
        if (rc != SQLITE_OK) Debug_printf("WARNING: failed to close database err=%d\n", rc);
        err = setAside(context, path);
        if (err == 0) err = openIndex(d, path, flags);
        if (err == 0) err = createFilesTable(d->handle.db);
      }
      if (err == Damaged) err = FileSys_Err_Folder;
    }
  }
  if (err == 0) {
    err = startTransactionsOf(connection);
    if (err != 0) Debug_printf("startTransactions failed\n");
  }
  if (err != 0) FileSys_Connection_Internal_destroy(&connection->base);
  return err;
}

void FileSys_Connection_Internal_destroy(DataProvider_Base *object) {
  DataProvider_Connection *c = (DataProvider_Connection *)object;
  FileSys_ConnectionData *d = connData(c);
  bool counted = false;
  if (d != nullptr) {
    if (d->transactionOpen && automatic(c)) {
      // The commit would open the next transaction: commit alone here.
      if (execLogged(d->handle.db, "COMMIT", "TRANSACTION COMMIT FAILED err=%d, errmsg=%s\n") != SQLITE_OK)
        Debug_printf("WARNING: failed to stop a transaction in progress\n");
      d->transactionOpen = 0;
    }
    int rc = p_kelda_sqlite3_close(&d->handle);
    if (rc != SQLITE_OK) Debug_printf("WARNING: failed to close database err=%d\n", rc);
    counted = d->counted != 0;
    Pal_Mem_free(d);
    c->driver = nullptr;
  }
  DataProvider_DataSource *ds = c->dataSource;
  if (ds != nullptr) {
    if (counted) ds->fileSysConnections--;
    if (counted && ds->sqliteConnections < 1 && ds->fileSysConnections < 1 && ds->popConnections < 1 &&
        !p_kelda_sqlite3_kelda_finalise(0))
      Debug_printf("WARNING: database(s) still open when connection closed\n");
    c->dataSource = nullptr;
  }
  DataProvider_Connection_Internal_destroy(object);
}

sqlite3 *FileSys_Connection_Internal_getHandle(DataProvider_Connection *connection) {
  FileSys_ConnectionData *d = connData(connection);
  return d != nullptr ? d->handle.db : nullptr;
}

int FileSys_Connection_Internal_begin(DataProvider_Connection *connection) {
  FileSys_ConnectionData *d = connData(connection);
  if (d == nullptr) return DataProvider_Err_Begin;
  if (!d->transactionOpen &&
      execLogged(d->handle.db, "BEGIN", "TRANSACTION BEGIN FAILED err=%d, errmsg=%s\n") != SQLITE_OK)
    return DataProvider_Err_Begin;
  d->transactionOpen = 1;
  return 0;
}

int FileSys_Connection_Internal_commit(DataProvider_Connection *connection) {
  FileSys_ConnectionData *d = connData(connection);
  if (d == nullptr ||
      execLogged(d->handle.db, "COMMIT", "TRANSACTION COMMIT FAILED err=%d, errmsg=%s\n") != SQLITE_OK)
    return DataProvider_Err_Commit;
  d->transactionOpen = 0;
  return startTransactionsOf(connection);
}

int FileSys_Connection_Internal_rollback(DataProvider_Connection *connection) {
  FileSys_ConnectionData *d = connData(connection);
  if (d == nullptr ||
      execLogged(d->handle.db, "ROLLBACK", "TRANSACTION ROLLBACK FAILED err=%d, errmsg=%s\n") != SQLITE_OK)
    return DataProvider_Err_Rollback;
  d->transactionOpen = 0;
  return startTransactionsOf(connection);
}

int FileSys_Connection_Internal_prepareStatement(DataProvider_Connection *connection, const char *sql,
                                                 DataProvider_Statement *statement) {
  return FileSys_Statement_Internal_create(connection->base.context, connection, sql, 0, 1, statement);
}

int FileSys_Connection_Internal_getDatabaseMetadata(DataProvider_Connection *connection,
                                                    DataProvider_MetaData *metadata) {
  return FileSys_MetaData_Internal_create(connection->base.context, connection, metadata);
}
