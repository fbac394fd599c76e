// The SQLite OS layer: how SQLite reaches files, mutexes, time and
// randomness inside the engine.
//
// The layer registers the VFS "kelda" as SQLite's default. Database and
// journal names are engine URLs served through the file API; locking is
// kept inside the engine (a DbLock shared by every handle open on
// equivalent URLs), and SQLite's mutexes are recursive wrappers over the
// engine's soft-thread mutexes. SQLite allocates from the engine heap.
//
// SQLite's configuration is process-wide: one engine per process uses it.
// The per-engine state (KeldaDbContext) hangs in the engine context; the
// SQLite driver, the engine's database set-up and the other SQLite users
// create it on first need (p_kelda_sqlite3_kelda_initialise) and finalise it.
// Every call runs on a soft thread of the engine.
#pragma once

#include <sqlite3.h>
#include <stdint.h>

#include "libraries/platform/thread/pal_thread.h"

struct Kelda_Context;
struct Url;
struct File;

// A recursive mutex: the soft-thread mutex, its owner, SQLite's id and the
// recursion count.
typedef struct KeldaMutex {
  Pal_Thread_Mutex mutex;
  Pal_Thread *owner;
  int id;
  int count;
} KeldaMutex;

// Lock levels, SQLite's scale.
enum {
  KeldaLock_None = 0,
  KeldaLock_Shared = 1,
  KeldaLock_Reserved = 2,
  KeldaLock_Pending = 3,
  KeldaLock_Exclusive = 4
};

// The lock state and open File shared by the handles of one database file.
typedef struct DbLock {
  Pal_Thread_Semaphore readersSem; // SHARED requesters wait here
  Pal_Thread_Semaphore writerSem;  // the PENDING writer waits here
  Pal_Thread_Mutex ioMutex;        // one position-and-transfer at a time
  struct File *file;
  struct Url *url;                 // owned
  uint32_t flags;                  // DELETEONCLOSE and EXCLUSIVE of the first open; 0x01 read-only
  int32_t waitingReaders;
  int32_t refCount;
  int32_t holders;                 // handles at SHARED or above
  uint8_t state;
} DbLock;

// The record SQLite allocates for an open file.
typedef struct KeldaFile {
  const sqlite3_io_methods *methods; // null after a failed open
  DbLock *dbLock;
  struct KeldaFile *next;
  uint32_t flags;
  uint8_t level;
} KeldaFile;

// A database handle opened through the engine; it sits in the engine's list
// of open connections until closed. A forced finalise closes the handle
// and clears db.
typedef struct KeldaDbConnection {
  sqlite3 *db;
  struct KeldaDbConnection *next;
  // Called (when set) the first time a read on the database finds it
  // damaged; the open clears it, its owner may set it after.
  void (*readFailed)(struct KeldaDbConnection *connection);
} KeldaDbConnection;

enum { KeldaDb_StaticMutexFirst = 2, KeldaDb_StaticMutexCount = 12 }; // ids 2 to 13

typedef struct KeldaDbContext {
  struct Kelda_Context *engine;
  // SQLite's configuration for this engine.
  int memStatus;
  int coreMutex;
  int fullMutex;
  int maxStrlen;
  int lookasideSize;
  int lookasideCount;
  sqlite3_io_methods io;
  sqlite3_vfs vfs;
  sqlite3_mutex_methods mutexMethods;
  sqlite3_mem_methods memMethods;
  KeldaMutex staticMutexes[KeldaDb_StaticMutexCount];
  Pal_Thread_Mutex lockMutex;     // guards every DbLock's state and counters
  Pal_Thread_Mutex openFileMutex; // guards the open-file list
  KeldaFile *openFiles;           // newest first
  KeldaDbConnection *connections; // open connections of this engine
  char *tempDir;                  // UTF-8, from sqlite3_malloc, or null
  void *nullValue;                // a zeroed record for SQLite's column accessors
  int registered;                 // the VFS is registered with SQLite
} KeldaDbContext;

/* ---- engine side -------------------------------------------------------------------------- */

// Creates the calling engine's state: 1 when it exists afterwards (also when
// it existed already), 0 on failure (nothing left behind).
int p_kelda_sqlite3_kelda_initialise(void);
// 1 when the state is gone (also when there was none); 0 when connections
// are still open and force is 0, or when forced closing left one open.
int p_kelda_sqlite3_kelda_finalise(int force);
KeldaDbContext *p_kelda_Sqlite3GetKeldaDbContext(void);
KeldaDbContext *p_kelda_Sqlite3GetKeldaDbContextOrNull(void);
// Frees and clears the temporary folder; 0.
int p_kelda_sqlite3_clear_temp_directory(void);
// Deletes a database file (UTF-8 name, or Url) through File_delete: 1 for a
// null argument or a name that does not parse, else File_delete's result.
int p_kelda_sqlite3_delete(const char *name);
int p_kelda_sqlite3_delete_url(const struct Url *url);
void p_kelda_sqlite3KeldaDebug_printf(const char *format, ...);
void p_kelda_sqlite3KeldaFprintf(struct File *file, const char *format, ...);

// Opens name (an engine URL in UTF-8) through the kelda VFS with
// sqlite3_open_v2 and enters the handle in the engine's connection list.
// The databases opened here are the engine's own, and nothing in a file
// runs code: the handle is defensive (no writable schema), with triggers and
// views off and the schema untrusted. SQLite's result; the handle in
// connection->db (closed and cleared on failure).
int p_kelda_sqlite3_open(const char *name, int flags, KeldaDbConnection *connection);
// Tells the connection of db that a statement on it failed with rc: a
// failure that says the file is damaged (SQLITE_CORRUPT, SQLITE_NOTADB)
// reaches the connection's readFailed, once. Any other code, or a handle
// that is not in the engine's list, is left alone.
void p_kelda_sqlite3_readFailed(sqlite3 *db, int rc);
// Runs "PRAGMA journal_mode=OFF" on an open handle (defensive handles refuse
// it otherwise); the pragma's result is not checked.
void p_kelda_sqlite3_journalOff(sqlite3 *db);
// Leaves the list and closes the handle (null handle accepted); SQLite's
// result of the close.
int p_kelda_sqlite3_close(KeldaDbConnection *connection);

/* ---- SQLite side -------------------------------------------------------------------------- */

int p_kelda_sqlite3_os_init(void);
int p_kelda_sqlite3_os_end(void);

int keldaOpen(sqlite3_vfs *vfs, const char *name, sqlite3_file *file, int flags, int *outFlags);
int keldaDelete(sqlite3_vfs *vfs, const char *name, int syncDir);
int keldaAccess(sqlite3_vfs *vfs, const char *name, int flags, int *out);
int keldaFullPathname(sqlite3_vfs *vfs, const char *name, int size, char *out);
int keldaRandomness(sqlite3_vfs *vfs, int size, char *out);
int keldaSleep(sqlite3_vfs *vfs, int microseconds);
int keldaCurrentTime(sqlite3_vfs *vfs, double *out);
int keldaGetLastError(sqlite3_vfs *vfs, int size, char *out);

int keldaClose(sqlite3_file *file);
int keldaRead(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset);
int keldaWrite(sqlite3_file *file, const void *buffer, int amount, sqlite3_int64 offset);
int keldaTruncate(sqlite3_file *file, sqlite3_int64 size);
int keldaSync(sqlite3_file *file, int flags);
int keldaFileSize(sqlite3_file *file, sqlite3_int64 *size);
int keldaLock(sqlite3_file *file, int level);
int keldaUnlock(sqlite3_file *file, int level);
int keldaCheckReservedLock(sqlite3_file *file, int *out);
int keldaFileControl(sqlite3_file *file, int op, void *arg);
int keldaSectorSize(sqlite3_file *file);
int keldaDeviceCharacteristics(sqlite3_file *file);

int keldaMutexInit(void);
int keldaMutexEnd(void);
sqlite3_mutex *keldaMutexAlloc(int id);
void keldaMutexFree(sqlite3_mutex *mutex);
void keldaMutexEnter(sqlite3_mutex *mutex);
int keldaMutexTry(sqlite3_mutex *mutex);
void keldaMutexLeave(sqlite3_mutex *mutex);
