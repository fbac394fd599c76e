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

// The schema of "files.db", a format the explorer shares: kept as it stands,
// with three indexes more.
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
    // Added to the explorer's format, which it reads without them: a
    // folder's files, and the documents last printed or presented, found
    // without a walk over every row.
    "CREATE INDEX IF NOT EXISTS Dir_idx ON File(dir_id);"
    "CREATE INDEX IF NOT EXISTS PrintTime_idx ON Document(printTime);"
    "CREATE INDEX IF NOT EXISTS PresentTime_idx ON Document(presentTime);"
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
  if (rc == SQLITE_IOERR_NOMEM) return false;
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

// The connection's code for a failure of SQLite's on the index: Damaged,
// out of memory, or FileSys_Err_Folder (busy, read-only, full).
int failureOf(int rc) {
  if ((rc & 0xFF) == SQLITE_NOMEM || rc == SQLITE_IOERR_NOMEM) return Error_OutOfMemory;
  return damagedBy(rc) ? Damaged : FileSys_Err_Folder;
}

// A column's text that came back null: out of memory when SQLite says so,
// else a value that is not there.
bool outOfMemory(sqlite3 *db) { return sqlite3_errcode(db) == SQLITE_NOMEM; }

// Checks that the schema holds only what the creation script makes, word
// for word (and SQLite's bookkeeping of it: the AUTOINCREMENT sequence
// table, the indexes of UNIQUE clauses): no view, no trigger, no other
// table, no table or index whose text differs (a CHECK, a default, another
// column). The script is run on a database in memory and each object of
// the index is looked up there by its type, name, table and text. Objects
// the index lacks are made by the script. An index of another version is
// held to the names alone: its tables are dropped and made again. 0,
// Damaged, out of memory, or FileSys_Err_Folder when the file is busy.
int checkSchema(sqlite3 *db, bool current) {
  KeldaDbConnection made = {};
  int rc = p_kelda_sqlite3_open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &made);
  if (rc == SQLITE_OK) rc = sqlite3_exec(made.db, FileSys_CreateScript, nullptr, nullptr, nullptr);
  sqlite3_stmt *want = nullptr, *st = nullptr;
  if (rc == SQLITE_OK)
    rc = sqlite3_prepare_v2(made.db, "SELECT 1 FROM sqlite_schema WHERE type = ?1 AND name = ?2 AND tbl_name = ?3 "
                                     "AND (sql IS ?4 OR ?5)",
                            -1, &want, nullptr);
  int result = 0;
  if (rc != SQLITE_OK) {
    // Only memory can fail on the database made here.
    result = Error_OutOfMemory;
  } else {
    rc = sqlite3_prepare_v2(db, "SELECT type, name, tbl_name, sql FROM sqlite_schema", -1, &st, nullptr);
    if (rc != SQLITE_OK) result = failureOf(rc);
  }
  while (result == 0 && (rc = sqlite3_step(st)) == SQLITE_ROW) {
    const char *type = (const char *)sqlite3_column_text(st, 0);
    const char *name = (const char *)sqlite3_column_text(st, 1);
    const char *table = (const char *)sqlite3_column_text(st, 2);
    const char *sql = (const char *)sqlite3_column_text(st, 3);
    if (type == nullptr || name == nullptr || table == nullptr ||
        (sql == nullptr && sqlite3_column_type(st, 3) != SQLITE_NULL)) {
      result = outOfMemory(db) ? Error_OutOfMemory : Damaged;
      break;
    }
    sqlite3_reset(want);
    bool bound = sqlite3_bind_text(want, 1, type, -1, SQLITE_TRANSIENT) == SQLITE_OK &&
                 sqlite3_bind_text(want, 2, name, -1, SQLITE_TRANSIENT) == SQLITE_OK &&
                 sqlite3_bind_text(want, 3, table, -1, SQLITE_TRANSIENT) == SQLITE_OK &&
                 (sql != nullptr ? sqlite3_bind_text(want, 4, sql, -1, SQLITE_TRANSIENT)
                                 : sqlite3_bind_null(want, 4)) == SQLITE_OK &&
                 sqlite3_bind_int(want, 5, current ? 0 : 1) == SQLITE_OK;
    int found = bound ? sqlite3_step(want) : SQLITE_NOMEM;
    if (found == SQLITE_DONE) {
      Debug_printf("FileSys: the index holds a %s %s it does not make\n", type, name);
      result = Damaged;
    } else if (found != SQLITE_ROW) {
      result = Error_OutOfMemory;
    }
  }
  if (result == 0 && rc != SQLITE_DONE) result = failureOf(rc);
  sqlite3_finalize(st);
  sqlite3_finalize(want);
  p_kelda_sqlite3_close(&made);
  return result;
}

// Whether the pages a start reads are sound, at a cost that does not grow
// with the index: the folders' table and its indexes whole (they hold a row
// a folder), and the first rows of every other table, which reads their
// roots and the pages down to their first leaves. SQLite itself refuses a
// header whose page count passes the file's end. A read that fails later
// runs the whole check (indexReadFailed).
int checkPages(sqlite3 *db) {
  sqlite3_stmt *st = nullptr;
  int result = 0;
  static const char *const Checks[] = {
      "PRAGMA quick_check(Directory)",
      "SELECT (SELECT count(*) FROM (SELECT 1 FROM File LIMIT 1)) + (SELECT count(*) FROM (SELECT 1 FROM Document "
      "LIMIT 1)) + (SELECT count(*) FROM (SELECT 1 FROM Thumbnail LIMIT 1)) + (SELECT count(*) FROM (SELECT 1 FROM "
      "Image LIMIT 1))"};
  for (const char *sql : Checks) {
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      if (sqlite3_column_type(st, 0) == SQLITE_TEXT) {
        const char *answer = (const char *)sqlite3_column_text(st, 0);
        if (answer == nullptr) result = outOfMemory(db) ? Error_OutOfMemory : Damaged;
        else if (Pal_strcmp(answer, "ok") != 0) result = Damaged;
      }
    } else {
      result = failureOf(rc);
    }
    sqlite3_finalize(st);
    st = nullptr;
    if (result != 0) break;
  }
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
    return failureOf(prepared);
  }
  int rc = SQLITE_BUSY;
  bool current = false;
  for (int attempt = 0; attempt < 5; attempt++) {
    rc = sqlite3_step(st);
    if (rc == SQLITE_ERROR) rc = sqlite3_reset(st);
    if (rc != SQLITE_BUSY) break;
    if (attempt < 4) sqlite3_sleep(3 << attempt);
  }
  if (rc != SQLITE_ROW && rc != SQLITE_BUSY && rc != SQLITE_DONE) {
    sqlite3_finalize(st);
    Debug_printf("FileSys_Connection_createFilesTable failed\n");
    return failureOf(rc);
  }
  if (rc == SQLITE_ROW) {
    // The version as a number: no text to allocate, so a version that
    // does not read can only be another one.
    current = sqlite3_column_int(st, 0) == FileSys_SchemaVersion;
    int reset = sqlite3_reset(st);
    // A schema other than the one made here, or pages that do not read,
    // make the file another program's or a damaged one.
    int check = checkSchema(db, current);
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
    return failureOf(created);
  }
  // The pages of an index kept as it was (what the script made is sound).
  return current ? checkPages(db) : 0;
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
// copy set aside there. 0 when it moved, NothingThere when there was
// nothing of that name to move. The name itself is moved, whatever it is
// (a folder, a device node, a link, which is not followed).
const int NothingThere = -2;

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
  if (err == 0) {
    int old = 0;
    // An older copy that cannot be deleted (a folder) is left for the
    // rename to fail on; none there is the usual case.
    if (File_exists(engine, target, &old) == 0 && old) (void)File_delete(engine, target);
    // The rename is tried whatever the source is: a link that leads out of
    // the file folder does not exist for File_exists, yet can be moved.
    err = File_rename(engine, source, target);
    if (err != 0 && err != Error_OutOfMemory) {
      int exists = 0;
      if (File_exists(engine, source, &exists) == 0 && !exists) err = NothingThere;
    }
  }
  Url_destroy(source);
  Url_destroy(target);
  Pal_Mem_free(from);
  Pal_Mem_free(to);
  return err;
}

// Sets an index that cannot be opened or read aside, with the files SQLite
// keeps beside it, and says so in a report (the host writes reports to
// standard error). 0 when the path is free for a new index, NothingThere
// when nothing was there to move.
static int setAside(DataProviderContext *context, const char *path) {
  Kelda_Context *engine = context != nullptr ? context->engine : nullptr;
  if (engine == nullptr || path == nullptr || Pal_strstr(path, "://") == nullptr) return FileSys_Err_Folder;
  int err = moveAside(engine, path, "");
  if (err == NothingThere) return err;
  if (err != 0) {
    Debug_printf("FileSys: the damaged index could not be set aside err=%d\n", err);
    return err == Error_OutOfMemory ? err : FileSys_Err_Folder;
  }
  static const char *const Beside[] = {"-wal", "-journal", "-shm"};
  for (const char *beside : Beside) {
    int moved = moveAside(engine, path, beside);
    Error_signalOomIfOom(moved == NothingThere ? 0 : moved);
  }
  const char *name = Pal_strrchr(path, '/');
  name = name != nullptr ? name + 1 : path;
  Pal_Debug_report("The document index %s could not be read: it is kept as %s.damaged and a new one is made\n", name,
                   name);
  return 0;
}

// A read during the run found the index damaged: the whole check runs, and
// when it fails as well the index is set aside (the run goes on with the
// file it has open; the next start makes a new index).
static void indexReadFailed(KeldaDbConnection *handle) {
  FileSys_ConnectionData *d = (FileSys_ConnectionData *)handle;
  sqlite3_stmt *st = nullptr;
  int rc = sqlite3_prepare_v2(handle->db, "PRAGMA quick_check(1)", -1, &st, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(st);
  bool damaged = false;
  if (rc == SQLITE_ROW) {
    const char *answer = (const char *)sqlite3_column_text(st, 0);
    damaged = answer != nullptr && Pal_strcmp(answer, "ok") != 0;
  } else {
    damaged = failureOf(rc) == Damaged;
  }
  sqlite3_finalize(st);
  Debug_printf("FileSys: a read failed; the whole check says %s\n", damaged ? "damaged" : "sound");
  if (damaged && d->path != nullptr) Error_signalOomIfOom(setAside(d->context, d->path));
}

// Opens the index file of a connection: defensive, without a rollback
// journal.
static int openIndex(FileSys_ConnectionData *d, const char *path, int flags) {
  int rc = path != nullptr ? p_kelda_sqlite3_open(path, flags, &d->handle) : SQLITE_MISUSE;
  if (rc != SQLITE_OK) {
    Debug_printf("DB OPEN FAILED path=%s err=%d\n", path != nullptr ? path : "(null)", rc);
    Debug_printf("openDatabase failed\n");
    return rc == SQLITE_NOMEM ? (int)Error_OutOfMemory : (int)DataProvider_Err_Open;
  }
  p_kelda_sqlite3_journalOff(d->handle.db);
  Debug_printf("DB OPEN SUCCEEDED db=%p\n", (void *)d->handle.db);
  return 0;
}

// Closes the index file of a connection, if one is open.
static void closeIndex(FileSys_ConnectionData *d) {
  if (d->handle.db == nullptr) return;
  int rc = p_kelda_sqlite3_close(&d->handle);
  if (rc != SQLITE_OK) Debug_printf("WARNING: failed to close database err=%d\n", rc);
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
  bool creating = path != nullptr && (flags & SQLITE_OPEN_CREATE) != 0;
  bool tried = err == 0; // the index itself was reached
  // Memory that runs out on the way (SQLite's allocations and the file
  // service's note it in the dropped out-of-memory word) is not the file's
  // fault, whatever code the failure then took.
  int droppedBefore = Error_readIgnoreErrOom();
  if (err == 0) {
    if (creating) makeFolders(context, path);
    err = openIndex(d, path, flags);
  }
  bool first = dataSource == nullptr || dataSource->fileSysConnections == 0;
  if (err == 0 && first) err = createFilesTable(d->handle.db);
  bool ranOut = Error_readIgnoreErrOom() != 0;
  if (droppedBefore || ranOut) Error_setIgnoreErrOom(); // kept for whoever reads it next
  if (err != 0 && ranOut) err = Error_OutOfMemory;
  // An index that cannot be opened or read (damaged, another program's
  // file, a folder or a device in its place) is kept aside and made again:
  // it can be rebuilt from the folders. Where that cannot be done (it is
  // busy, its folder cannot be written, the settings folder is a file) the
  // run goes on with an index in memory, as a run without a settings folder
  // does. Out of memory is passed on.
  if (tried && err != 0 && err != Error_OutOfMemory && creating && first && Pal_strcmp(path, ":memory:") != 0) {
    closeIndex(d);
    int aside = err == FileSys_Err_Folder ? err : setAside(context, path);
    if (aside == 0) {
      err = openIndex(d, path, flags);
      if (err == 0) err = createFilesTable(d->handle.db);
      if (err != 0) closeIndex(d);
    }
    if (err != 0 && aside != Error_OutOfMemory) {
      err = openIndex(d, ":memory:", flags);
      if (err == 0) err = createFilesTable(d->handle.db);
      if (err == 0) {
        const char *name = Pal_strrchr(path, '/');
        Pal_Debug_report("The document index %s could not be opened: this run keeps its index in memory\n",
                         name != nullptr ? name + 1 : path);
      }
    } else if (aside == Error_OutOfMemory) {
      err = aside;
    }
  }
  if (err == Damaged) err = FileSys_Err_Folder;
  // The index file (not one in memory) is checked whole when a read on it
  // fails during the run.
  const char *opened = err == 0 && d->handle.db != nullptr ? sqlite3_db_filename(d->handle.db, "main") : nullptr;
  if (err == 0 && opened != nullptr && opened[0] != 0 && path != nullptr) {
    size_t n = Pal_strlen(path) + 1;
    d->path = (char *)Pal_Mem_malloc(n);
    if (d->path != nullptr) {
      memcpy(d->path, path, n);
      d->context = context;
      d->handle.readFailed = indexReadFailed;
    } else {
      Error_setIgnoreErrOom(); // the run goes on without the check
    }
  }
  if (tried && d->handle.db != nullptr && dataSource != nullptr) {
    dataSource->fileSysConnections++;
    d->counted = 1;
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
    Pal_Mem_free(d->path);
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
