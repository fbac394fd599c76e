/*
 * Runs SQLite on the engine's files, memory, timers and threads by handing it a VFS, an allocator
 * and a mutex table, and gives the engine calls to open, close and delete databases. The shared
 * state is one KeldaDbContext in a slot of the calling thread's engine context; initialise puts it
 * there before SQLite starts, because the callbacks look it up. Handles whose URLs are equivalent
 * share a counted DbLock, which owns the engine file and the lock state. openFileMutex guards the
 * handle list and those counts, lockMutex the lock levels, and ioMutex a file's position together
 * with its transfer.
 */
#include "libraries/dataproviders/drivers/sqlite_os.h"

#include <stdarg.h>
#include <string.h>

#include "libraries/dataproviders/dataproviders_slot.h"
#include "libraries/files/file.h"
#include "libraries/files/file_utils.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/strings/text/ustring.h"

namespace {

// The engine is found through the calling thread, since SQLite's callbacks have no argument that
// could carry it.
Kelda_Context *getKeldaContext() { return Pal_Thread_context(Pal_Thread_self(nullptr)); }

// Null without an engine context, before initialise has filled the slot and after destroyState has
// cleared it, so callers test the result.
KeldaDbContext *state() {
  Kelda_Context *ctx = getKeldaContext();
  return ctx != nullptr ? DataProviders_slot(ctx)->keldaDbContext : nullptr;
}

// A failure of an engine call: out of memory is recorded before the SQLite
// code goes back.
void noteOom(int err) {
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
}

/* ---- memory ------------------------------------------------------------------------------ */

// Blocks carry their size in a 16-byte header, so that SQLite can ask it.
enum { Header = 16 };

void *memMalloc(int n) {
  if (n <= 0) return nullptr;
  // The pointer handed out lies 16 bytes into the block, which keeps an alignment of up to 16. A
  // request for 100 bytes takes 116, and memSize later reads back 100.
  unsigned char *p = (unsigned char *)Pal_Mem_malloc((size_t)n + Header);
  if (p == nullptr) {
    Error_setIgnoreErrOom(); // whatever code SQLite then gives, memory ran out
    return nullptr;
  }
  *(size_t *)p = (size_t)n;
  return p + Header;
}

void memFree(void *p) {
  // The allocator knows the block by its real start, 16 bytes before the pointer SQLite holds.
  if (p != nullptr) Pal_Mem_free((unsigned char *)p - Header);
}

// A null p is a plain allocation. A size of zero or less gives null and leaves the old block as it
// was.
void *memRealloc(void *p, int n) {
  if (p == nullptr) return memMalloc(n);
  if (n <= 0) return nullptr;
  // The header moves along with the data but still holds the old size, so it is written again
  // before the pointer goes back.
  unsigned char *q = (unsigned char *)Pal_Mem_realloc((unsigned char *)p - Header, (size_t)n + Header);
  if (q == nullptr) {
    Error_setIgnoreErrOom();
    return nullptr;
  }
  *(size_t *)q = (size_t)n;
  return q + Header;
}

int memSize(void *p) { return p != nullptr ? (int)*(size_t *)((unsigned char *)p - Header) : 0; }
// Rounds up to a multiple of 8: 13 becomes 20 & ~7 = 16, and 16 stays 16.
int memRoundup(int n) { return (n + 7) & ~7; }
int memInit(void *) { return SQLITE_OK; }
void memShutdown(void *) {}

/* ---- waiting ----------------------------------------------------------------------------- */

void sleep_callback(Kelda_Context *, void *info) {
  // The timer's data is the semaphore that waitLockSemaphore or keldaSleep registered, so the
  // signal ends their wait.
  Pal_Thread_semaphoreSignal((Pal_Thread_Semaphore *)((Event_TimerInfo *)info)->data);
}

// Waits on the semaphore at most *budget ms with the lock mutex released;
// lowers the budget by the time waited (to 0 when no timer could be set or
// the thread is shutting down).
void waitLockSemaphore(KeldaDbContext *s, Pal_Thread_Semaphore *semaphore, int *budget) {
  Kelda_Context *ctx = s->engine;
  uint32_t start = Pal_ms_clock();
  int id = 0;
  // The timer signals the same semaphore as keldaUnlock does. A wake therefore does not say
  // whether the lock came free or time ran out, and the caller must look at the lock state again.
  int err = ctx->events != nullptr
                ? Event_registerTimerFunctionRetId(ctx, ctx->events, *budget, 0, sleep_callback, semaphore, &id)
                : Error_MissingArgument;
  // keldaUnlock needs this mutex to change the state waited for, so holding it during the wait
  // would block the very change that ends it.
  Pal_Thread_doMutexUnlock(&s->lockMutex);
  if (err != 0) {
    noteOom(err);
    *budget = 0;
  } else {
    int waited = Pal_Thread_semaphoreWaitInterruptible(semaphore);
    // After a wake by keldaUnlock the timer is still pending. It has to go, or it could signal a
    // semaphore whose DbLock has since been freed.
    Event_deregisterTimerById(ctx->events, &id);
    if (waited != 0) {
      *budget = 0;
    } else {
      // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
      // Of a budget of 100, a wait of 30 ms leaves 70.
      uint32_t elapsed = Pal_ms_clock() - start;
      *budget = elapsed >= (uint32_t)*budget ? 0 : *budget - (int)elapsed;
    }
  }
  // Taken again on both paths, because the caller goes on to read the lock state and releases the
  // mutex itself.
  Pal_Thread_doMutexLock(&s->lockMutex);
}

/* ---- files ------------------------------------------------------------------------------- */

// A Url of a name in which "?" and "#" are part of the path: SQLite names
// (a database and "-journal" beside it) are file names, never queries.
Url *nameToUrl(const char *name) {
  size_t n = Pal_strlen(name), extra = 0;
  // An escaped character takes three bytes instead of one: "a?b" needs 3 + 2 + 1 = 6 bytes for
  // "a%3Fb" and its terminator.
  for (size_t i = 0; i < n; i++)
    if (name[i] == '?' || name[i] == '#') extra += 2;
  char *text = (char *)Pal_Mem_malloc(n + extra + 1);
  if (text == nullptr) return nullptr;
  char *o = text;
  // "?" becomes "%3F" and "#" becomes "%23"; the comparison adds 1 to '2' for the question mark.
  // Other characters, a percent sign included, pass unchanged.
  for (size_t i = 0; i < n; i++) {
    if (name[i] == '?' || name[i] == '#') {
      *o++ = '%';
      *o++ = '2' + (name[i] == '?');
      *o++ = name[i] == '?' ? 'F' : '3';
    } else {
      *o++ = name[i];
    }
  }
  *o = 0;
  // A null result is taken by the VFS callbacks as memory that ran out.
  Url *url = Url_createFromUtf8(text);
  Pal_Mem_free(text);
  return url;
}

// 0 with *exists set, or the engine's error.
int fileExists(Kelda_Context *ctx, const Url *url, int *exists) {
  *exists = 0;
  int err = File_exists(ctx, url, exists);
  noteOom(err);
  return err;
}

void destroyDbLock(DbLock *lock) {
  // The file is null when keldaOpen could not open it. Then nothing is closed or deleted here, and
  // keldaOpen removes a temporary file itself.
  if (lock->file != nullptr) {
    int err = File_close(lock->file);
    noteOom(err);
    // Deletion follows the close and needs the URL, which is destroyed further down. The flag is
    // that of the handle which created the lock.
    if (lock->flags & SQLITE_OPEN_DELETEONCLOSE) noteOom(File_delete(getKeldaContext(), lock->url));
  }
  Pal_Thread_semaphoreDestroy(&lock->readersSem);
  Pal_Thread_semaphoreDestroy(&lock->writerSem);
  Pal_Thread_doMutexDestroy(&lock->ioMutex);
  Url_destroy(lock->url);
  Pal_Mem_free(lock);
}

// The count is a plain integer, so callers hold the open-file mutex. The last handle to go closes
// the engine file.
void derefDbLock(DbLock *lock) {
  if (lock != nullptr && --lock->refCount <= 0) destroyDbLock(lock);
}

// With the open-file mutex held: drops the handle's DbLock, unlinks it and
// releases the mutex.
void closeKeldaFile(KeldaDbContext *s, KeldaFile *f) {
  derefDbLock(f->dbLock);
  for (KeldaFile **link = &s->openFiles; *link != nullptr; link = &(*link)->next) {
    if (*link == f) {
      *link = f->next;
      break;
    }
  }
  // This clears dbLock and the method table as well, so a later read or write through the handle
  // returns an error instead of reaching a lock that may be gone.
  memset(f, 0, sizeof *f);
  Pal_Thread_doMutexUnlock(&s->openFileMutex);
}

// On success the lock owns the URL and starts with one reference. On failure the URL stays with
// the caller, which must destroy it.
DbLock *createDbLock(Kelda_Context *ctx, Url *url) {
  DbLock *lock = (DbLock *)Pal_Mem_calloc(1, sizeof *lock);
  if (lock == nullptr) return nullptr;
  if (Pal_Thread_semaphoreInit(ctx, &lock->readersSem, 0, 1) != 0 ||
      Pal_Thread_semaphoreInit(ctx, &lock->writerSem, 0, 1) != 0 || Pal_Thread_mutexInit(ctx, &lock->ioMutex) != 0) {
    Pal_Mem_free(lock);
    return nullptr;
  }
  lock->url = url;
  lock->refCount = 1;
  return lock;
}

// The cast holds because SQLite reserves szOsFile bytes for a file, and fillTables sets that to
// the size of KeldaFile.
KeldaFile *kfile(sqlite3_file *file) { return (KeldaFile *)file; }

// Two names of one file: scheme and host compared without case, path and
// query exactly (the hash of Url_cmpEquivalent tells hosts apart by case).
bool equivalent(const Url *a, const Url *b) {
  return Url_cmp(a, b, Url_Scheme | Url_Authority | Url_Path | Url_Query) == 0;
}

/* ---- the state ------------------------------------------------------------------------------ */

void destroyState(Kelda_Context *ctx, KeldaDbContext *s, int mutexes) {
  // The argument counts the mutexes made, in the order of initialise: lockMutex, openFileMutex,
  // then the static ones. With 4, both of the first two and static mutexes 0 and 1 are destroyed.
  if (mutexes > 0) Pal_Thread_doMutexDestroy(&s->lockMutex);
  if (mutexes > 1) Pal_Thread_doMutexDestroy(&s->openFileMutex);
  for (int i = 0; i + 2 < mutexes && i < KeldaDb_StaticMutexCount; i++)
    Pal_Thread_doMutexDestroy(&s->staticMutexes[i].mutex);
  Pal_Mem_free(s->nullValue);
  // A failed initialise can come here before the context was put in the slot, so the slot is
  // cleared only when it holds this one.
  if (DataProviders_slot(ctx)->keldaDbContext == s) DataProviders_slot(ctx)->keldaDbContext = nullptr;
  Pal_Mem_free(s);
}

void fillTables(KeldaDbContext *s) {
  s->io = sqlite3_io_methods{};
  // Version 1 tells SQLite that the table ends before the shared-memory and memory-mapping
  // methods.
  s->io.iVersion = 1;
  s->io.xClose = keldaClose;
  s->io.xRead = keldaRead;
  s->io.xWrite = keldaWrite;
  s->io.xTruncate = keldaTruncate;
  s->io.xSync = keldaSync;
  s->io.xFileSize = keldaFileSize;
  s->io.xLock = keldaLock;
  s->io.xUnlock = keldaUnlock;
  s->io.xCheckReservedLock = keldaCheckReservedLock;
  s->io.xFileControl = keldaFileControl;
  s->io.xSectorSize = keldaSectorSize;
  s->io.xDeviceCharacteristics = keldaDeviceCharacteristics;
  s->vfs = sqlite3_vfs{};
  s->vfs.iVersion = 1;
  // SQLite allocates this many bytes for a file before it calls keldaOpen, which builds its
  // KeldaFile in them.
  s->vfs.szOsFile = (int)sizeof(KeldaFile);
  s->vfs.mxPathname = 512;
  // p_kelda_sqlite3_open asks for the VFS by this name, so the two must stay the same.
  s->vfs.zName = "kelda";
  s->vfs.xOpen = keldaOpen;
  s->vfs.xDelete = keldaDelete;
  s->vfs.xAccess = keldaAccess;
  s->vfs.xFullPathname = keldaFullPathname;
  s->vfs.xRandomness = keldaRandomness;
  s->vfs.xSleep = keldaSleep;
  s->vfs.xCurrentTime = keldaCurrentTime;
  s->vfs.xGetLastError = keldaGetLastError;
}

// Configures SQLite for this engine and starts it. SQLite's result.
int configureSqlite(KeldaDbContext *s) {
  s->mutexMethods = sqlite3_mutex_methods{keldaMutexInit, keldaMutexEnd,   keldaMutexAlloc, keldaMutexFree,
                                          keldaMutexEnter, keldaMutexTry,  keldaMutexLeave, nullptr, nullptr};
  s->memMethods = sqlite3_mem_methods{memMalloc, memFree, memRealloc, memSize, memRoundup, memInit, memShutdown,
                                      nullptr};
  // A configuration left by an earlier engine of this process goes first.
  sqlite3_shutdown();
  // SQLite refuses these settings with SQLITE_MISUSE while it is running, so they stand between
  // the shutdown and sqlite3_initialize. The first failure skips the remaining steps and becomes
  // the result.
  int rc = sqlite3_config(SQLITE_CONFIG_MUTEX, &s->mutexMethods);
  if (rc == SQLITE_OK) rc = sqlite3_config(SQLITE_CONFIG_MALLOC, &s->memMethods);
  if (rc == SQLITE_OK) rc = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, s->memStatus);
  if (rc == SQLITE_OK) rc = sqlite3_config(SQLITE_CONFIG_SERIALIZED);
  if (rc == SQLITE_OK) rc = sqlite3_config(SQLITE_CONFIG_LOOKASIDE, s->lookasideSize, s->lookasideCount);
  // File names are engine URLs: SQLite must not read "file:" names as its
  // own URIs ("?vfs=", "?mode=").
  if (rc == SQLITE_OK) rc = sqlite3_config(SQLITE_CONFIG_URI, 0);
  // This calls keldaMutexInit, which looks for the context. Were it not in the slot by now, that
  // callback would start a second initialise from inside this one.
  if (rc == SQLITE_OK) rc = sqlite3_initialize();
  if (rc == SQLITE_OK) rc = p_kelda_sqlite3_os_init();
  return rc;
}

} // namespace

/* ---- engine side ------------------------------------------------------------------------------ */

KeldaDbContext *p_kelda_Sqlite3GetKeldaDbContextOrNull(void) { return state(); }
KeldaDbContext *p_kelda_Sqlite3GetKeldaDbContext(void) { return state(); }

// Returns 1 when the context is ready, also on a repeated call, and 0 on failure with what was
// made so far released.
int p_kelda_sqlite3_kelda_initialise(void) {
  Kelda_Context *ctx = getKeldaContext();
  if (ctx == nullptr) return 0;
  if (DataProviders_slot(ctx)->keldaDbContext != nullptr) return 1;
  KeldaDbContext *s = (KeldaDbContext *)Pal_Mem_calloc(1, sizeof *s);
  if (s == nullptr) return 0;
  s->engine = ctx;
  s->memStatus = 0;
  s->coreMutex = 1;
  s->fullMutex = 1;
  s->maxStrlen = 0x7ffffffe;
  // Together with the count below, this gives a connection 32 small slots of 64 bytes, 2048 bytes
  // in all, for short-lived allocations.
  s->lookasideSize = 64;
  s->lookasideCount = 32;
  // Counts finished mutexes so that the fail path destroys exactly those. The order of creation
  // must match the order destroyState assumes.
  int made = 0;
  if (Pal_Thread_mutexInit(ctx, &s->lockMutex) != 0) goto fail;
  made++;
  if (Pal_Thread_mutexInit(ctx, &s->openFileMutex) != 0) goto fail;
  made++;
  if ((s->nullValue = Pal_Mem_calloc(1, 64)) == nullptr) goto fail;
  for (int i = 0; i < KeldaDb_StaticMutexCount; i++) {
    // The id lets keldaMutexFree tell a static mutex, which lives inside the context, from one on
    // the heap.
    s->staticMutexes[i].id = KeldaDb_StaticMutexFirst + i;
    if (Pal_Thread_mutexInit(ctx, &s->staticMutexes[i].mutex) != 0) goto fail;
    made++;
  }
  // Published before SQLite is configured, because its start-up already calls back into the mutex
  // functions and the VFS registration.
  DataProviders_slot(ctx)->keldaDbContext = s;
  if (configureSqlite(s) != SQLITE_OK) {
    // SQLite may be partly running here, so the full teardown is used, not the fail path. All
    // mutexes exist by now, as finalise assumes.
    p_kelda_sqlite3_kelda_finalise(0);
    return 0;
  }
  {
    uint16_t *settings = ctx->properties != nullptr
                             ? Pal_Properties_getString(ctx, ctx->properties, "Quarel_settingsPath", nullptr)
                             : nullptr;
    if (settings != nullptr) {
      size_t bytes = 0, units = 0;
      Ustring_calculateUtf8AndUnicodeSizes(settings, &bytes, &units);
      // sqlite3_malloc works only now that SQLite is configured, and the string must be released
      // with sqlite3_free. If it fails, tempDir stays null and initialise still succeeds.
      char *utf8 = (char *)sqlite3_malloc((int)bytes + 1);
      if (utf8 != nullptr) Ustring_copyUnicodeToUtf8(utf8, settings);
      s->tempDir = utf8;
      Pal_Mem_free(settings);
    }
  }
  return 1;
fail:
  destroyState(ctx, s, made);
  return 0;
}

// Returns 1 when no context is left and 0 when connections keep it alive. Without force, a single
// open connection is enough to refuse.
int p_kelda_sqlite3_kelda_finalise(int force) {
  Kelda_Context *ctx = getKeldaContext();
  KeldaDbContext *s = ctx != nullptr ? DataProviders_slot(ctx)->keldaDbContext : nullptr;
  if (s == nullptr) return 1;
  if (s->connections != nullptr) {
    if (!force) return 0;
    KeldaDbConnection *c = s->connections;
    while (c != nullptr) {
      int rc = sqlite3_close(c->db);
      // sqlite3_close refuses while prepared statements exist, so these are finalized and the
      // close is tried once more.
      if (rc != SQLITE_OK) {
        sqlite3_stmt *previous = nullptr, *st;
        // The first remaining statement is asked for each time, as the last one was just freed.
        // Getting the same pointer again ends the loop, so it cannot spin on a statement that will
        // not go.
        while ((st = sqlite3_next_stmt(c->db, nullptr)) != nullptr && st != previous) {
          sqlite3_finalize(st);
          previous = st;
        }
        rc = sqlite3_close(c->db);
      }
      if (rc == SQLITE_OK) {
        // The connection object belongs to the code that opened it, so it is unlinked here and not
        // freed.
        c->db = nullptr;
        for (KeldaDbConnection **link = &s->connections; *link != nullptr; link = &(*link)->next) {
          if (*link == c) {
            *link = c->next;
            break;
          }
        }
        // The walk starts over from the head after a removal. Each restart has shortened the list,
        // so it ends even when some connections cannot be closed.
        c = s->connections;
      } else {
        c = c->next;
      }
    }
    if (s->connections != nullptr) return 0;
  }
  // The string came from SQLite's allocator and is found through the slot, so it goes before
  // SQLite shuts down and before the context is destroyed.
  p_kelda_sqlite3_clear_temp_directory();
  // The VFS structure lies inside the context, and SQLite would keep a pointer into freed memory
  // if it stayed registered.
  if (s->registered) sqlite3_vfs_unregister(&s->vfs);
  s->registered = 0;
  // SQLite may still use its mutexes and allocator while it shuts down, so the context that holds
  // the static mutexes is destroyed after it.
  sqlite3_shutdown();
  destroyState(ctx, s, 2 + KeldaDb_StaticMutexCount);
  return 1;
}

int p_kelda_sqlite3_clear_temp_directory(void) {
  KeldaDbContext *s = state();
  if (s != nullptr) {
    sqlite3_free(s->tempDir);
    s->tempDir = nullptr;
  }
  return 0;
}

// Returns 1 for a null URL and otherwise the engine's own result, where 0 is success.
int p_kelda_sqlite3_delete_url(const Url *url) {
  if (url == nullptr) return 1;
  return File_delete(getKeldaContext(), url);
}

int p_kelda_sqlite3_delete(const char *name) {
  if (name == nullptr) return 1;
  // The name gets the same escaping as in keldaOpen, so it leads to the same file.
  Url *url = nameToUrl(name);
  if (url == nullptr) return 1;
  int err = p_kelda_sqlite3_delete_url(url);
  Url_destroy(url);
  return err;
}

void p_kelda_sqlite3KeldaDebug_printf(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  // Formatting goes through SQLite's printf, so its own conversions such as %q and %Q work here,
  // and the text must be released with sqlite3_free.
  char *text = sqlite3_vmprintf(format, ap);
  va_end(ap);
  // The finished text is passed as an argument and not as the format, because a percent sign in it
  // would otherwise be read as a conversion.
  if (text != nullptr) Debug_printf("%s", text);
  sqlite3_free(text);
}

void p_kelda_sqlite3KeldaFprintf(File *file, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  char *text = sqlite3_vmprintf(format, ap);
  va_end(ap);
  if (text == nullptr) return;
  if (file == nullptr) {
    Debug_printf("%s", text);
  } else {
    size_t n = Pal_strlen(text), done = 0;
    while (done < n) {
      unsigned char *buffer = nullptr;
      // At most 4096 bytes are asked for at a time, and the engine may lend less. With full loans,
      // 5000 bytes go out as 4096 and 904.
      size_t available = 0, want = n - done > 4096 ? 4096 : n - done;
      if (File_write(file, want, &buffer, &available) != 0) break;
      size_t k = available < want ? available : want;
      if (k > 0) memcpy(buffer, text + done, k);
      // The loan is handed back even when nothing was copied. A loan without room then ends the
      // loop, which would otherwise repeat for ever.
      if (File_writeDone(file, k) != 0 || k == 0) break;
      done += k;
    }
  }
  sqlite3_free(text);
}

int p_kelda_sqlite3_open(const char *name, int flags, KeldaDbConnection *connection) {
  // The fields are set before the first return, so after a failed open the connection holds a null
  // db and p_kelda_sqlite3_close can still be called on it.
  connection->db = nullptr;
  connection->next = nullptr;
  connection->readFailed = nullptr;
  if (name == nullptr) return SQLITE_CANTOPEN;
  KeldaDbContext *s = state();
  if (s == nullptr) return SQLITE_MISUSE;
  int rc = sqlite3_open_v2(name, &connection->db, flags, "kelda");
  if (rc != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails, and it must be closed to release
    // it.
    sqlite3_close(connection->db);
    connection->db = nullptr;
    return rc;
  }
  sqlite3 *db = connection->db;
  // Limits what a database file can bring along: direct writes to shadow tables and to the schema
  // are refused, triggers and views stored in the file are not run, and its schema cannot call
  // functions that are not marked harmless.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  // The list links the caller's own object, which must therefore stay in place until it is closed.
  connection->next = s->connections;
  s->connections = connection;
  return SQLITE_OK;
}

void p_kelda_sqlite3_readFailed(sqlite3 *db, int rc) {
  // Extended result codes keep the primary code in the low byte: SQLITE_CORRUPT_VTAB is 267, and
  // 267 & 0xFF is 11, SQLITE_CORRUPT.
  int primary = rc & 0xFF;
  if (db == nullptr || (primary != SQLITE_CORRUPT && primary != SQLITE_NOTADB)) return;
  KeldaDbContext *s = state();
  for (KeldaDbConnection *c = s != nullptr ? s->connections : nullptr; c != nullptr; c = c->next) {
    if (c->db != db) continue;
    void (*fn)(KeldaDbConnection *) = c->readFailed;
    c->readFailed = nullptr; // once
    // The callback pointer was cleared first, so a further read failure inside fn does not call it
    // again. The connection is not touched afterwards, so fn may take it off the list.
    if (fn != nullptr) fn(c);
    return;
  }
}

void p_kelda_sqlite3_journalOff(sqlite3 *db) {
  if (db == nullptr) return;
  // Defensive mode makes SQLite ignore a change to journal_mode=OFF, so it is lifted for this one
  // statement and set again right after.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr);
  sqlite3_exec(db, "PRAGMA journal_mode=OFF", nullptr, nullptr, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
}

int p_kelda_sqlite3_close(KeldaDbConnection *connection) {
  if (connection == nullptr) return SQLITE_OK;
  KeldaDbContext *s = state();
  // Without a context the link starts as null and the loop is skipped; the database handle is
  // closed all the same.
  for (KeldaDbConnection **link = s != nullptr ? &s->connections : nullptr; link != nullptr && *link != nullptr;
       link = &(*link)->next) {
    if (*link == connection) {
      *link = connection->next;
      break;
    }
  }
  connection->next = nullptr;
  int rc = sqlite3_close(connection->db);
  connection->db = nullptr;
  return rc;
}

/* ---- SQLite side: the VFS ------------------------------------------------------------------ */

int p_kelda_sqlite3_os_init(void) {
  KeldaDbContext *s = state();
  // Called without a context, this runs the whole initialise, which comes back here through
  // configureSqlite to register the VFS.
  if (s == nullptr) return p_kelda_sqlite3_kelda_initialise() ? SQLITE_OK : SQLITE_NOMEM;
  fillTables(s);
  // The 1 makes this the default VFS, so connections opened without a VFS name use it too.
  int rc = sqlite3_vfs_register(&s->vfs, 1);
  if (rc == SQLITE_OK) s->registered = 1;
  return rc;
}

int p_kelda_sqlite3_os_end(void) { return SQLITE_OK; }

int keldaOpen(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags) {
  KeldaFile *f = kfile(file);
  // Done before the first return: SQLite calls xClose after a failed open unless the method table
  // is null.
  memset(f, 0, sizeof *f);
  KeldaDbContext *s = state();
  if (s == nullptr) return SQLITE_CANTOPEN;
  Kelda_Context *ctx = s->engine;
  Url *url = nullptr;
  // SQLite passes a null name when it wants a temporary file and leaves the choice of name to the
  // VFS.
  bool temporary = name == nullptr;
  if (temporary) {
    // A new file of a random name, created exclusively in the private
    // settings folder: never one that exists, never one another open takes.
    static const uint16_t Prefix[] = {'e', 't', 'i', 'l', 'q', 's', '_', 0};
    int err = File_getTempUrl(ctx, nullptr, Prefix, &url);
    if (err != 0) {
      noteOom(err);
      return err == Error_OutOfMemory ? SQLITE_NOMEM : SQLITE_CANTOPEN;
    }
  } else {
    // Memory that ran out is said as such: the file is not unopenable.
    url = nameToUrl(name);
    if (url == nullptr) return SQLITE_NOMEM;
    int exists = 0;
    int err = fileExists(ctx, url, &exists);
    if (err == Error_OutOfMemory) {
      Url_destroy(url);
      return SQLITE_NOMEM;
    }
    // An exclusive open needs a file known to be absent, and an open without CREATE one known to
    // be present, so a failed check refuses both. With CREATE alone the check does not decide, and
    // File_open does.
    if (((flags & SQLITE_OPEN_EXCLUSIVE) && (exists || err != 0)) ||
        (!(flags & SQLITE_OPEN_CREATE) && (err != 0 || !exists))) {
      Url_destroy(url);
      return SQLITE_CANTOPEN;
    }
  }

  // Held from the search to the end of the open. Otherwise two threads could each make a lock for
  // the same file, or one could find a lock whose file is not open yet.
  Pal_Thread_doMutexLock(&s->openFileMutex);
  f->methods = &s->io;
  f->flags = (uint32_t)flags;
  f->level = KeldaLock_None;
  DbLock *lock = nullptr;
  for (KeldaFile *o = s->openFiles; o != nullptr; o = o->next) {
    if (o->dbLock != nullptr && equivalent(o->dbLock->url, url)) {
      lock = o->dbLock;
      break;
    }
  }
  bool first = lock == nullptr;
  if (first) {
    lock = createDbLock(ctx, url);
    if (lock == nullptr) {
      memset(f, 0, sizeof *f);
      Pal_Thread_doMutexUnlock(&s->openFileMutex);
      if (temporary) (void)File_delete(ctx, url); // a file left behind is harmless
      // createDbLock takes the URL only on success, so here it is still this function's to
      // destroy.
      Url_destroy(url);
      return SQLITE_NOMEM;
    }
  } else {
    lock->refCount++;
  }
  f->dbLock = lock;
  // Linked before the file is opened, so that the failure paths below can undo everything through
  // closeKeldaFile, which also releases the mutex.
  f->next = s->openFiles;
  s->openFiles = f;

  const uint32_t special = SQLITE_OPEN_DELETEONCLOSE | SQLITE_OPEN_EXCLUSIVE;
  if (first) {
    lock->flags = (uint32_t)flags & special;
    int err;
    if (lock->flags != 0) {
      err = File_open(lock->url, 21, &lock->file, nullptr, ctx);
    } else {
      err = 0;
      bool tried = (flags & SQLITE_OPEN_READWRITE) != 0;
      if (tried) err = File_open(lock->url, 19, &lock->file, nullptr, ctx);
      // Memory that ran out is not a file that cannot be written.
      if (!tried || (err != Error_OutOfMemory && (err != 0 || lock->file == nullptr))) {
        lock->file = nullptr;
        err = File_open(lock->url, 17, &lock->file, nullptr, ctx);
        lock->flags |= SQLITE_OPEN_READONLY;
        // A file that cannot be opened for writing is opened for reading, and SQLite learns of it
        // through the flags: READWRITE | CREATE, 2 + 4, becomes READONLY, 1.
        flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
      }
    }
    if (err != 0 || lock->file == nullptr) {
      noteOom(err);
      lock->file = nullptr;
      // Must come before closeKeldaFile, which destroys the lock together with this URL. With the
      // file null, destroyDbLock deletes nothing itself.
      if (temporary) (void)File_delete(ctx, lock->url); // a file left behind is harmless
      f->methods = nullptr;
      closeKeldaFile(s, f);
      return err == Error_OutOfMemory ? SQLITE_NOMEM : SQLITE_CANTOPEN;
    }
  } else {
    // The existing lock has its own equivalent URL, so this one is no longer needed.
    Url_destroy(url);
    // An exclusive or delete-on-close file is not shared, whichever of the two opens asked for
    // that. closeKeldaFile gives back the reference just taken, and the earlier handle keeps its
    // file.
    if (((uint32_t)flags & special) != 0 || (lock->flags & special) != 0) {
      f->methods = nullptr;
      closeKeldaFile(s, f);
      return SQLITE_CANTOPEN;
    }
  }
  f->flags = (uint32_t)flags | ((lock->flags & SQLITE_OPEN_READONLY) ? SQLITE_OPEN_READONLY : 0);
  Pal_Thread_doMutexUnlock(&s->openFileMutex);
  if (outFlags != nullptr) *outFlags = flags;
  return SQLITE_OK;
}

int keldaDelete(sqlite3_vfs *, const char *name, int) {
  Url *url = nameToUrl(name);
  if (url == nullptr) return SQLITE_NOMEM;
  int err = File_delete(getKeldaContext(), url);
  Url_destroy(url);
  noteOom(err);
  return err != 0 ? SQLITE_IOERR : SQLITE_OK;
}

int keldaAccess(sqlite3_vfs *, const char *name, int, int *out) {
  *out = 0;
  Url *url = nameToUrl(name);
  if (url == nullptr) return SQLITE_NOMEM;
  // The kind of access SQLite asks about is ignored; existence alone decides the answer.
  int exists = 0;
  int err = fileExists(getKeldaContext(), url, &exists);
  Url_destroy(url);
  if (err != 0) return SQLITE_ERROR;
  *out = exists ? 1 : 0;
  return SQLITE_OK;
}

int keldaFullPathname(sqlite3_vfs *, const char *name, int size, char *out) {
  if (size <= 0) return SQLITE_CANTOPEN;
  size_t n = Pal_strlen(name);
  // Names are engine URLs and count as full already, so the name is copied as it is, with one byte
  // kept for the terminator.
  if (n >= (size_t)size) n = (size_t)size - 1;
  memcpy(out, name, n);
  out[n] = 0;
  return SQLITE_OK;
}

int keldaRandomness(sqlite3_vfs *, int size, char *out) {
  for (int i = 0; i < size; i++) out[i] = (char)(Pal_rand() & 0xFF);
  return size;
}

int keldaSleep(sqlite3_vfs *, int microseconds) {
  KeldaDbContext *s = state();
  if (s == nullptr || microseconds < 0) return 0;
  // Rounds up, so a short request still waits: 1500 microseconds become 2 ms, and 2000 is returned
  // as the time slept.
  int ms = (microseconds + 999) / 1000;
  Kelda_Context *ctx = s->engine;
  Pal_Thread_Semaphore semaphore;
  if (Pal_Thread_semaphoreInit(ctx, &semaphore, 0, 1) != 0) return 0;
  int id = 0;
  int err = ctx->events != nullptr
                ? Event_registerTimerFunctionRetId(ctx, ctx->events, ms, 0, sleep_callback, &semaphore, &id)
                : Error_MissingArgument;
  int result = 0;
  if (err == 0) {
    int waited = Pal_Thread_semaphoreWaitInterruptible(&semaphore);
    // The timer refers to a semaphore on this stack frame, so it is removed before the semaphore
    // is destroyed and the function returns.
    Event_deregisterTimerById(ctx->events, &id);
    if (waited == 0) result = ms * 1000;
  } else {
    noteOom(err);
  }
  Pal_Thread_semaphoreDestroy(&semaphore);
  return result;
}

// Gives the Julian day: seconds since 1970 divided by 86400, plus 2440587.5, the Julian day of
// that epoch. 43200 seconds give 2440588.0.
int keldaCurrentTime(sqlite3_vfs *, double *out) {
  *out = (double)Pal_time(nullptr) / 86400.0 + 2440587.5;
  return SQLITE_OK;
}

int keldaGetLastError(sqlite3_vfs *, int, char *) { return 0; }

/* ---- SQLite side: files ---------------------------------------------------------------------- */

int keldaClose(sqlite3_file *file) {
  KeldaFile *f = kfile(file);
  KeldaDbContext *s = state();
  if (f == nullptr || s == nullptr) return SQLITE_ERROR;
  // Released by closeKeldaFile, not here.
  Pal_Thread_doMutexLock(&s->openFileMutex);
  closeKeldaFile(s, f);
  return SQLITE_OK;
}

int keldaRead(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset) {
  KeldaFile *f = kfile(file);
  if (f->dbLock == nullptr || amount < 0 || offset < 0) return SQLITE_IOERR;
  DbLock *lock = f->dbLock;
  unsigned char *out = (unsigned char *)buffer;
  size_t remaining = (size_t)amount;
  // Handles of one file share a single file position, so the seek and the transfer must not be
  // split by another thread's.
  Pal_Thread_doMutexLock(&lock->ioMutex);
  int err = File_setPos(lock->file, (uint64_t)offset);
  while (err == 0 && remaining > 0) {
    const unsigned char *data = nullptr;
    size_t lent = 0;
    err = File_read(lock->file, remaining < 4096 ? remaining : 4096, &data, &lent);
    if (err != 0) break;
    size_t k = lent < remaining ? lent : remaining;
    if (k > 0) memcpy(out, data, k);
    err = File_readDone(lock->file, k);
    out += k;
    remaining -= k;
    // An empty loan without an error means the end of the file.
    if (lent == 0) break;
  }
  Pal_Thread_doMutexUnlock(&lock->ioMutex);
  if (err != 0) {
    noteOom(err);
    return SQLITE_IOERR;
  }
  if (remaining > 0) {
    // SQLite expects the missing part of a short read to be zeros. Reading 4096 bytes from a file
    // of 100 copies 100, clears 3996 and returns SQLITE_IOERR_SHORT_READ.
    memset(out, 0, remaining);
    return SQLITE_IOERR_SHORT_READ;
  }
  return SQLITE_OK;
}

int keldaWrite(sqlite3_file *file, const void *buffer, int amount, sqlite3_int64 offset) {
  KeldaFile *f = kfile(file);
  if (f->dbLock == nullptr || amount < 0 || offset < 0) return SQLITE_FULL;
  DbLock *lock = f->dbLock;
  const unsigned char *in = (const unsigned char *)buffer;
  size_t remaining = (size_t)amount;
  Pal_Thread_doMutexLock(&lock->ioMutex);
  int err = File_setPos(lock->file, (uint64_t)offset);
  while (err == 0 && remaining > 0) {
    unsigned char *loan = nullptr;
    size_t available = 0;
    err = File_write(lock->file, remaining < 4096 ? remaining : 4096, &loan, &available);
    if (err != 0) break;
    // The loan may be smaller than asked for, so only what fits is copied and the loop goes on
    // with the rest.
    size_t k = available < remaining ? available : remaining;
    if (k > 0) memcpy(loan, in, k);
    err = File_writeDone(lock->file, k);
    // A loan without room never progresses: the medium is full.
    if (err == 0 && k == 0) err = File_Err_Write;
    if (err != 0) break;
    in += k;
    remaining -= k;
    uint64_t position = 0;
    err = File_getPos(lock->file, &position);
  }
  Pal_Thread_doMutexUnlock(&lock->ioMutex);
  if (err != 0) {
    noteOom(err);
    return SQLITE_FULL;
  }
  return SQLITE_OK;
}

int keldaTruncate(sqlite3_file *file, sqlite3_int64 size) {
  KeldaFile *f = kfile(file);
  if (f->dbLock == nullptr || size < 0) return SQLITE_IOERR;
  Pal_Thread_doMutexLock(&f->dbLock->ioMutex);
  int err = File_truncate(f->dbLock->file, (uint64_t)size);
  Pal_Thread_doMutexUnlock(&f->dbLock->ioMutex);
  noteOom(err);
  return err != 0 ? SQLITE_IOERR : SQLITE_OK;
}

int keldaSync(sqlite3_file *file, int) {
  KeldaFile *f = kfile(file);
  if (f->dbLock == nullptr) return SQLITE_IOERR_FSYNC;
  Pal_Thread_doMutexLock(&f->dbLock->ioMutex);
  int err = File_flush(f->dbLock->file);
  Pal_Thread_doMutexUnlock(&f->dbLock->ioMutex);
  noteOom(err);
  return err != 0 ? SQLITE_IOERR_FSYNC : SQLITE_OK;
}

int keldaFileSize(sqlite3_file *file, sqlite3_int64 *size) {
  KeldaFile *f = kfile(file);
  *size = 0;
  if (f->dbLock == nullptr) return SQLITE_IOERR;
  Pal_Thread_doMutexLock(&f->dbLock->ioMutex);
  uint64_t position = 0;
  void *value = nullptr;
  int err = File_getPos(f->dbLock->file, &position);
  if (err == 0) err = File_getInfo(f->dbLock->file, File_Info_Length, &value);
  Pal_Thread_doMutexUnlock(&f->dbLock->ioMutex);
  // A length that is missing without an error is turned into one, since the pointer is read below.
  if (err == 0 && value == nullptr) err = File_Err_UnknownItem;
  if (err != 0) {
    noteOom(err);
    return SQLITE_IOERR;
  }
  *size = (sqlite3_int64) * (const uint64_t *)value;
  return SQLITE_OK;
}

// Locks live in memory only: level is what this handle holds, state the strongest lock on the
// file, and holders the number of handles with a lock of some kind. No lock is placed on the file
// itself.
int keldaLock(sqlite3_file *file, int level) {
  KeldaFile *f = kfile(file);
  KeldaDbContext *s = state();
  if (f == nullptr || f->dbLock == nullptr || s == nullptr) return SQLITE_ERROR;
  if (f->level >= level) return SQLITE_OK;
  DbLock *d = f->dbLock;
  // Milliseconds for the whole call: each wait takes its share, so repeated wakes do not lengthen
  // it.
  int budget = 100;
  int rc = SQLITE_OK;
  Pal_Thread_doMutexLock(&s->lockMutex);
  switch (level) {
  case KeldaLock_Shared: {
    // Readers may join a Reserved writer, which is not yet writing to the database file. Pending
    // and Exclusive keep them out.
    bool granted = d->state <= KeldaLock_Reserved;
    if (!granted) {
      d->waitingReaders++;
      while (budget > 0) {
        waitLockSemaphore(s, &d->readersSem, &budget);
        if (d->state <= KeldaLock_Reserved) {
          // keldaUnlock wakes a single reader, so that one passes the signal on. waitingReaders
          // still includes the caller, hence more than 1.
          if (d->waitingReaders > 1) Pal_Thread_semaphoreSignal(&d->readersSem);
          granted = true;
          break;
        }
      }
      d->waitingReaders--;
    }
    if (granted) {
      f->level = KeldaLock_Shared;
      // Only an unlocked file is raised to Shared; a Reserved state set by another handle must
      // stay.
      if (d->state == KeldaLock_None) d->state = KeldaLock_Shared;
      // A handle is counted once, here. Reserved and Exclusive are reached by handles already
      // counted, so they add nothing.
      d->holders++;
    } else {
      rc = SQLITE_BUSY;
    }
    break;
  }
  case KeldaLock_Reserved:
    // Only one handle can be Reserved. A second one gets SQLITE_BUSY at once, without waiting.
    if (d->state == KeldaLock_None || d->state == KeldaLock_Shared)
      f->level = d->state = KeldaLock_Reserved;
    else
      rc = SQLITE_BUSY;
    break;
  case KeldaLock_Exclusive: {
    // This handle already has its Shared lock, so a count of 1 means that no other handle is using
    // the file.
    bool granted = d->holders == 1;
    if (!granted) {
      // A handle going straight from Shared to Exclusive does not wait for other readers and stays
      // at Shared.
      if (f->level == KeldaLock_Shared) {
        rc = SQLITE_BUSY;
        break;
      }
      // Pending stops new readers, so the count can only fall while the writer waits. If the
      // budget runs out, the handle keeps Pending, and its next attempt goes on from there.
      if (f->level == KeldaLock_Reserved && d->state == KeldaLock_Reserved) f->level = d->state = KeldaLock_Pending;
      while (budget > 0) {
        waitLockSemaphore(s, &d->writerSem, &budget);
        if (d->holders == 1) {
          granted = true;
          break;
        }
      }
    }
    if (granted)
      f->level = d->state = KeldaLock_Exclusive;
    else
      rc = SQLITE_BUSY;
    break;
  }
  default:
    rc = SQLITE_MISUSE;
    break;
  }
  Pal_Thread_doMutexUnlock(&s->lockMutex);
  return rc;
}

int keldaUnlock(sqlite3_file *file, int level) {
  KeldaFile *f = kfile(file);
  KeldaDbContext *s = state();
  if (f == nullptr || f->dbLock == nullptr || s == nullptr) return SQLITE_ERROR;
  if (f->level <= level) return SQLITE_OK;
  DbLock *d = f->dbLock;
  Pal_Thread_doMutexLock(&s->lockMutex);
  // Only the one handle above Shared can step down to Shared. It remains a holder, so the count
  // does not change.
  if (level == KeldaLock_Shared) {
    d->state = KeldaLock_Shared;
  } else {
    // The last holder clears the state, and a leaving writer lowers it to Shared for the readers
    // that remain. A leaving reader does not touch it, so another handle's Reserved or Pending
    // survives.
    if (--d->holders <= 0) {
      d->holders = 0;
      d->state = KeldaLock_None;
    } else if (f->level > KeldaLock_Shared) {
      d->state = KeldaLock_Shared;
    }
  }
  f->level = (uint8_t)level;
  Pal_Thread_Semaphore *wake = nullptr;
  // With three holders, one of them Pending, the first reader to leave makes it 2 and wakes
  // nobody; the second makes it 1 and wakes the writer. Waiting readers are woken only when the
  // state lets them in.
  if (d->state == KeldaLock_Pending && d->holders == 1)
    wake = &d->writerSem;
  else if (d->state <= KeldaLock_Reserved && d->waitingReaders > 0)
    wake = &d->readersSem;
  Pal_Thread_doMutexUnlock(&s->lockMutex);
  if (wake != nullptr) {
    // Signalled after the mutex is released, so that the woken thread can take it. The semaphore
    // stays valid, as this handle still has its reference to the lock.
    Pal_Thread_semaphoreSignal(wake);
    Pal_Thread_yield(s->engine);
  }
  return SQLITE_OK;
}

int keldaCheckReservedLock(sqlite3_file *file, int *out) {
  KeldaFile *f = kfile(file);
  *out = f->dbLock != nullptr && f->dbLock->state >= KeldaLock_Reserved ? 1 : 0;
  return SQLITE_OK;
}

int keldaFileControl(sqlite3_file *file, int op, void *arg) {
  if (op == SQLITE_FCNTL_LOCKSTATE) {
    *(int *)arg = kfile(file)->level;
    return SQLITE_OK;
  }
  // Tells SQLite that the operation is not handled here, so it falls back on its own behaviour.
  return SQLITE_NOTFOUND;
}

int keldaSectorSize(sqlite3_file *) { return 512; }
// Zero promises nothing about atomic or ordered writes, so SQLite takes no shortcuts in journaling
// or syncing.
int keldaDeviceCharacteristics(sqlite3_file *) { return 0; }

/* ---- SQLite side: mutexes -------------------------------------------------------------------- */

int keldaMutexInit(void) {
  // During configureSqlite the context is already there and this does nothing. If SQLite is
  // started by some other call, the engine side is set up from here.
  if (state() != nullptr) return SQLITE_OK;
  return p_kelda_sqlite3_kelda_initialise() ? SQLITE_OK : SQLITE_ERROR;
}

int keldaMutexEnd(void) { return SQLITE_OK; }

sqlite3_mutex *keldaMutexAlloc(int id) {
  KeldaDbContext *s = state();
  // Static mutexes are part of the context: the same id gives the same mutex on each call, and an
  // id past the last one gives null.
  if (id >= KeldaDb_StaticMutexFirst) {
    int i = id - KeldaDb_StaticMutexFirst;
    if (s == nullptr || i >= KeldaDb_StaticMutexCount) return nullptr;
    return (sqlite3_mutex *)&s->staticMutexes[i];
  }
  if (id != SQLITE_MUTEX_FAST && id != SQLITE_MUTEX_RECURSIVE) return nullptr;
  // Taken straight from the engine's allocator, because SQLite sets up its mutexes before its own
  // memory functions.
  KeldaMutex *m = (KeldaMutex *)Pal_Mem_calloc(1, sizeof *m);
  if (m == nullptr) return nullptr;
  m->id = id;
  if (Pal_Thread_mutexInit(s != nullptr ? s->engine : getKeldaContext(), &m->mutex) != 0) {
    Pal_Mem_free(m);
    return nullptr;
  }
  return (sqlite3_mutex *)m;
}

void keldaMutexFree(sqlite3_mutex *mutex) {
  KeldaMutex *m = (KeldaMutex *)mutex;
  // Static mutexes are left alone, as destroyState destroys them with the context.
  if (m == nullptr || m->id >= KeldaDb_StaticMutexFirst) return;
  Pal_Thread_doMutexDestroy(&m->mutex);
  Pal_Mem_free(m);
}

void keldaMutexEnter(sqlite3_mutex *mutex) {
  KeldaMutex *m = (KeldaMutex *)mutex;
  Pal_Thread *self = Pal_Thread_self(nullptr);
  // A thread that already has the mutex only raises the count, for fast and recursive mutexes
  // alike. Two enters and two leaves run through 1, 2, 1, 0, and the last one unlocks.
  if (m->count > 0 && m->owner == self) {
    m->count++;
    return;
  }
  Pal_Thread_doMutexLock(&m->mutex);
  m->owner = self;
  m->count = 1;
}

int keldaMutexTry(sqlite3_mutex *mutex) {
  KeldaMutex *m = (KeldaMutex *)mutex;
  if (m->count > 0 && m->owner == Pal_Thread_self(nullptr)) {
    m->count++;
    return SQLITE_OK;
  }
  // A mutex the thread does not hold gives SQLITE_BUSY even when it is free. SQLite allows this,
  // as it uses the try call only as an optimisation.
  return SQLITE_BUSY;
}

void keldaMutexLeave(sqlite3_mutex *mutex) {
  KeldaMutex *m = (KeldaMutex *)mutex;
  // A leave without a matching enter is ignored, so the count does not go below zero and the mutex
  // is not unlocked twice.
  if (m->count <= 0) return;
  if (--m->count == 0) Pal_Thread_doMutexUnlock(&m->mutex);
}
