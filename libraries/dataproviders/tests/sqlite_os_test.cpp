// The SQLite OS layer (files, locks, temporary names, mutexes, the state),
// the result-set loaders and the engine's database set-up.
#include <gtest/gtest.h>

#include <string.h>

#include <set>
#include <vector>

#include "libraries/dataproviders/dataproviders_slot.h"
#include "libraries/dataproviders/drivers/db_setup.h"
#include "libraries/dataproviders/drivers/resultset_loaders.h"
#include "libraries/dataproviders/tests/sqlite_fixture.h"
#include "libraries/files/file_service.h"
#include "libraries/files/url.h"
#include "libraries/strings/containers/arraylist.h"

namespace {

// Calls the kelda VFS and mutex functions directly, then the loaders that turn prepared statements
// into rows, then the engine's database set-up. In the VFS tests a record passes through xOpen,
// the lock, read and write calls, and keldaClose; records opened on equivalent URLs share one
// dbLock, whose reference count, holders and state the tests inspect. To observe a wait, a test
// starts a soft thread, lets it block with enter, and ends the wait from another thread. The
// loader tests get an open handle and an empty row list from withDb, and the set-up tests read the
// data-provider slot of the context.
const int MainDb = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MAIN_DB;

class SqliteOs : public SqliteEngine {
protected:
  sqlite3_vfs *vfs() { return sqlite3_vfs_find("kelda"); }
  // A file record of the VFS's size, kept until the test ends.
  sqlite3_file *record() {
    // SQLite leaves the allocation of file records to the caller, with the size in szOsFile. Each
    // record has its own heap block, so pointers handed out earlier stay valid when the outer
    // vector grows.
    records.emplace_back(vfs()->szOsFile, 0);
    return (sqlite3_file *)records.back().data();
  }
  KeldaFile *k(sqlite3_file *f) { return (KeldaFile *)f; }
  // The records outlive the single drive calls because several tests open files in one and close
  // them in another.
  std::vector<std::vector<char>> records;
};

TEST_F(SqliteOs, EquivalentUrlsShareOneFileAndOneLockState) {
  sqlite3_file *a = record(), *b = record(), *c = record();
  ASSERT_TRUE(drive([&] {
    int out = 0;
    ASSERT_EQ(vfs()->xOpen(vfs(), url("a.db").c_str(), a, MainDb, &out), SQLITE_OK);
    EXPECT_EQ(out, MainDb);
    // Scheme and host ignore case, so this names the same file as url("a.db"); the path keeps its
    // case.
    std::string spelt = "FILE://LOCALHOST" + dir + "/a.db";
    ASSERT_EQ(vfs()->xOpen(vfs(), spelt.c_str(), b, MainDb, nullptr), SQLITE_OK);
    ASSERT_EQ(vfs()->xOpen(vfs(), url("b.db").c_str(), c, MainDb, nullptr), SQLITE_OK);
    EXPECT_EQ(k(a)->dbLock, k(b)->dbLock);
    EXPECT_NE(k(a)->dbLock, k(c)->dbLock);
    // Two handles share the lock record, those of a and b; c has one of its own.
    EXPECT_EQ(k(a)->dbLock->refCount, 2);
    // A write through one handle is read through the other.
    ASSERT_EQ(keldaWrite(a, "0123456789", 10, 0), SQLITE_OK);
    char buffer[20];
    // Fills the buffer with a non-zero byte first, so the zeros checked below must have been
    // written by the read.
    memset(buffer, 0xAA, sizeof buffer);
    EXPECT_EQ(keldaRead(b, buffer, 20, 0), SQLITE_IOERR_SHORT_READ); // past the end: zero-filled
    EXPECT_EQ(memcmp(buffer, "0123456789\0\0\0\0\0\0\0\0\0\0", 20), 0);
    memset(buffer, 0xAA, sizeof buffer);
    // Starts wholly beyond the 10 bytes of the file: still a short read with the buffer zeroed,
    // not a plain I/O error.
    EXPECT_EQ(keldaRead(b, buffer, 4, 100), SQLITE_IOERR_SHORT_READ);
    EXPECT_EQ(memcmp(buffer, "\0\0\0\0", 4), 0);
    EXPECT_EQ(keldaRead(b, buffer, 4, 2), SQLITE_OK);
    EXPECT_EQ(memcmp(buffer, "2345", 4), 0);
    sqlite3_int64 size = 0;
    EXPECT_EQ(keldaFileSize(a, &size), SQLITE_OK);
    EXPECT_EQ(size, 10);
    // Shortens the file through one handle, and the other must report the new size at once.
    EXPECT_EQ(keldaTruncate(b, 4), SQLITE_OK);
    EXPECT_EQ(keldaFileSize(a, &size), SQLITE_OK);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(keldaSync(a, 0), SQLITE_OK);
    int level = -1;
    EXPECT_EQ(keldaFileControl(a, SQLITE_FCNTL_LOCKSTATE, &level), SQLITE_OK);
    EXPECT_EQ(level, KeldaLock_None);
    EXPECT_EQ(keldaClose(a), SQLITE_OK);
    EXPECT_EQ(keldaClose(b), SQLITE_OK);
    EXPECT_EQ(keldaClose(c), SQLITE_OK);
  }));
  EXPECT_TRUE(exists("a.db"));
}

TEST_F(SqliteOs, AWriterWaitsAsPendingAndGetsExclusiveWhenTheReaderLeaves) {
  sqlite3_file *w = record(), *r = record(), *late = record();
  ASSERT_TRUE(drive([&] {
    for (sqlite3_file *f : {w, r, late}) ASSERT_EQ(vfs()->xOpen(vfs(), url("l.db").c_str(), f, MainDb, nullptr), SQLITE_OK);
    ASSERT_EQ(keldaLock(w, KeldaLock_Shared), SQLITE_OK);
    ASSERT_EQ(keldaLock(r, KeldaLock_Shared), SQLITE_OK);
    ASSERT_EQ(keldaLock(w, KeldaLock_Reserved), SQLITE_OK);
    // One handle at a time can hold RESERVED, though other readers may keep SHARED beside it.
    EXPECT_EQ(keldaLock(r, KeldaLock_Reserved), SQLITE_BUSY);
    int reserved = 0;
    // Asked through r, which holds just SHARED: the answer tells whether some handle on the file
    // has RESERVED, not whether this one has.
    EXPECT_EQ(keldaCheckReservedLock(r, &reserved), SQLITE_OK);
    EXPECT_EQ(reserved, 1);
    // A SHARED handle asking EXCLUSIVE beside another reader: busy at once.
    uint32_t before = core->clockBase;
    // w already holds RESERVED and will need r's SHARED lock gone, so if r waited here the two
    // could block each other. The unchanged clock shows that no wait took place.
    EXPECT_EQ(keldaLock(r, KeldaLock_Exclusive), SQLITE_BUSY);
    EXPECT_EQ(core->clockBase, before);
    // PENDING is a state reached on the way to EXCLUSIVE and cannot be asked for.
    EXPECT_EQ(keldaLock(r, KeldaLock_Pending), SQLITE_MISUSE);
  }));
  // Declared outside the threads because they write their results later, when they are woken; -1
  // means that the call has not returned.
  int writer = -1, reader = -1;
  start([&] { writer = keldaLock(w, KeldaLock_Exclusive); });
  // Uses enter and not drive, so the clock stands still and the waiting calls do not run into
  // their time limit.
  enter();
  EXPECT_EQ(writer, -1); // waiting
  EXPECT_EQ(k(w)->level, KeldaLock_Pending);
  start([&] { reader = keldaLock(late, KeldaLock_Shared); });
  enter();
  EXPECT_EQ(reader, -1); // new readers wait behind the pending writer
  // r was the last other holder of SHARED, so its unlock wakes the writer, which goes from PENDING
  // to EXCLUSIVE.
  ASSERT_TRUE(drive([&] { EXPECT_EQ(keldaUnlock(r, KeldaLock_None), SQLITE_OK); }));
  EXPECT_EQ(writer, SQLITE_OK);
  EXPECT_EQ(k(w)->level, KeldaLock_Exclusive);
  EXPECT_EQ(reader, -1);
  ASSERT_TRUE(drive([&] { EXPECT_EQ(keldaUnlock(w, KeldaLock_Shared), SQLITE_OK); }));
  EXPECT_EQ(reader, SQLITE_OK); // woken when the writer stepped down
  // The holders are now w, stepped down to SHARED, and late, which has just got its SHARED lock.
  EXPECT_EQ(k(w)->dbLock->holders, 2);
  EXPECT_EQ(k(w)->dbLock->state, KeldaLock_Shared);
  ASSERT_TRUE(drive([&] {
    // r is left out because it has already gone down to no lock.
    for (sqlite3_file *f : {w, late}) EXPECT_EQ(keldaUnlock(f, KeldaLock_None), SQLITE_OK);
    for (sqlite3_file *f : {w, r, late}) EXPECT_EQ(keldaClose(f), SQLITE_OK);
  }));
}

TEST_F(SqliteOs, AWriterThatWaitsTooLongIsBusyAndStaysPending) {
  sqlite3_file *w = record(), *r = record();
  int writer = -1;
  ASSERT_TRUE(drive([&] {
    for (sqlite3_file *f : {w, r}) ASSERT_EQ(vfs()->xOpen(vfs(), url("p.db").c_str(), f, MainDb, nullptr), SQLITE_OK);
    ASSERT_EQ(keldaLock(w, KeldaLock_Shared), SQLITE_OK);
    ASSERT_EQ(keldaLock(r, KeldaLock_Shared), SQLITE_OK);
    ASSERT_EQ(keldaLock(w, KeldaLock_Reserved), SQLITE_OK);
    // r keeps its SHARED lock, so the call blocks while drive moves the clock from timer to timer
    // until the wait gives up.
    writer = keldaLock(w, KeldaLock_Exclusive);
  }));
  EXPECT_EQ(writer, SQLITE_BUSY);
  // Staying PENDING keeps new readers behind the writer, so a later attempt has just the present
  // ones to wait for.
  EXPECT_EQ(k(w)->level, KeldaLock_Pending);
  ASSERT_TRUE(drive([&] {
    for (sqlite3_file *f : {r, w}) EXPECT_EQ(keldaUnlock(f, KeldaLock_None), SQLITE_OK);
    // Unlocking must also clear the pending state, or the file would stay closed to new readers.
    EXPECT_EQ(k(w)->dbLock->state, KeldaLock_None);
    for (sqlite3_file *f : {w, r}) EXPECT_EQ(keldaClose(f), SQLITE_OK);
  }));
}

TEST_F(SqliteOs, DeleteOnCloseFilesAreNotSharedAndTemporaryNamesNeverRepeat) {
  sqlite3_file *d = record(), *again = record();
  std::vector<sqlite3_file *> temps;
  for (int i = 0; i < 4; i++) temps.push_back(record());
  const int TempFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_DELETEONCLOSE |
                        SQLITE_OPEN_EXCLUSIVE | SQLITE_OPEN_TEMP_DB;
  std::set<std::string> names;
  ASSERT_TRUE(drive([&] {
    ASSERT_EQ(vfs()->xOpen(vfs(), url("d.db").c_str(), d, MainDb | SQLITE_OPEN_DELETEONCLOSE, nullptr), SQLITE_OK);
    // A file that will vanish when its handle closes cannot be shared, so a second open of the
    // same URL is refused.
    EXPECT_EQ(vfs()->xOpen(vfs(), url("d.db").c_str(), again, MainDb, nullptr), SQLITE_CANTOPEN);
    // SQLite closes a file after a failed open if its methods are set, so null tells it that there
    // is nothing to close.
    EXPECT_EQ(k(again)->methods, nullptr);
    // The refused open has not kept a reference to the lock record.
    EXPECT_EQ(k(d)->dbLock->refCount, 1);
    for (sqlite3_file *t : temps) {
      // A null name asks the VFS to make up a temporary one.
      ASSERT_EQ(vfs()->xOpen(vfs(), nullptr, t, TempFlags, nullptr), SQLITE_OK);
      char *name = Url_toUtf8String(k(t)->dbLock->url, Url_All);
      names.insert(name);
      // The set has its own copy of the text, so the string made by Url_toUtf8String can be freed
      // here.
      Pal_Mem_free(name);
    }
  }));
  EXPECT_TRUE(exists("d.db"));
  // A set drops duplicates, so equal sizes mean that the names differ from one another.
  EXPECT_EQ(names.size(), temps.size());
  for (const std::string &n : names) {
    std::string file = n.substr(n.rfind('/') + 1);
    // Searching backwards from position 0 can match at the very start alone, so this tests the
    // prefix.
    EXPECT_EQ(file.rfind("etilqs_", 0), 0u) << n;
    // The name must end in the folder, one slash and the file name, so the folder has to start
    // that many characters before the end.
    EXPECT_EQ(n.find(dir), n.size() - file.size() - dir.size() - 1) << n; // in the private settings folder
    EXPECT_TRUE(exists(file)) << n;
  }
  ASSERT_TRUE(drive([&] {
    EXPECT_EQ(keldaClose(d), SQLITE_OK);
    for (sqlite3_file *t : temps) EXPECT_EQ(keldaClose(t), SQLITE_OK);
  }));
  // The files were there while open, as checked above; closing is what removes them.
  EXPECT_FALSE(exists("d.db"));
  for (const std::string &n : names) EXPECT_FALSE(exists(n.substr(n.rfind('/') + 1))) << n;
}

// A service whose write lends no room.
int noRoom(File *, size_t, unsigned char **buffer, size_t *available) {
  // The pointer is valid and the call succeeds, so the missing room is the one thing wrong. The
  // array is static because the caller uses the pointer after the return.
  static unsigned char none[1];
  *buffer = none;
  *available = 0;
  return 0;
}
int noneDone(File *, size_t) { return 0; }

TEST_F(SqliteOs, AWriteLoanWithoutRoomFailsAsFull) {
  sqlite3_file *f = record();
  int rc = -1;
  ASSERT_TRUE(drive([&] {
    ASSERT_EQ(vfs()->xOpen(vfs(), url("full.db").c_str(), f, MainDb, nullptr), SQLITE_OK);
    // A reference into the live service table: the replaced functions serve file writes for the
    // whole engine until they are put back.
    Fss &service = Fs_get(ctx)->services[Fs_Slot_File];
    auto write = service.write;
    auto writeDone = service.writeDone;
    service.write = noRoom;
    service.writeDone = noneDone;
    rc = keldaWrite(f, "abc", 3, 0);
    // The real functions return before the close, so the file is closed by the service that opened
    // it.
    service.write = write;
    service.writeDone = writeDone;
    EXPECT_EQ(keldaClose(f), SQLITE_OK);
  }));
  EXPECT_EQ(rc, SQLITE_FULL);
}

TEST_F(SqliteOs, MutexesAreRecursiveAndTryOnlySucceedsForTheOwner) {
  ASSERT_TRUE(drive([&] {
    sqlite3_mutex *m = keldaMutexAlloc(SQLITE_MUTEX_FAST);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(keldaMutexTry(m), SQLITE_BUSY); // free: busy at once
    keldaMutexEnter(m);
    keldaMutexEnter(m);
    // Try succeeds because this thread already owns the mutex, and it adds a level of its own.
    EXPECT_EQ(keldaMutexTry(m), SQLITE_OK);
    keldaMutexLeave(m);
    keldaMutexLeave(m);
    // The third leave matches the successful try; with two, the mutex would still be held and the
    // next try would not be busy.
    keldaMutexLeave(m);
    EXPECT_EQ(keldaMutexTry(m), SQLITE_BUSY);
    keldaMutexFree(m);
    // A static type yields the same mutex on each request and is not freed by the caller.
    EXPECT_EQ(keldaMutexAlloc(SQLITE_MUTEX_STATIC_MAIN), keldaMutexAlloc(SQLITE_MUTEX_STATIC_MAIN));
    // An unknown type gives null.
    EXPECT_EQ(keldaMutexAlloc(99), nullptr);
  }));
}

TEST_F(SqliteOs, FinaliseRefusesWhileConnectionsAreOpenUnlessForced) {
  ASSERT_TRUE(drive([&] {
    // This call and finalise return 1 for success and 0 for refusal, unlike the functions that
    // return SQLite codes.
    ASSERT_EQ(p_kelda_sqlite3_kelda_initialise(), 1);
    KeldaDbContext *s = p_kelda_Sqlite3GetKeldaDbContextOrNull();
    KeldaDbConnection h;
    ASSERT_EQ(p_kelda_sqlite3_open(url("f.db").c_str(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &h), SQLITE_OK);
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(h.db, "SELECT 1", -1, &st, nullptr), SQLITE_OK); // keeps the close from succeeding
    // The refusal changes nothing: the state is the same object and still lists the open
    // connection.
    EXPECT_EQ(p_kelda_sqlite3_kelda_finalise(0), 0);
    EXPECT_EQ(p_kelda_Sqlite3GetKeldaDbContextOrNull(), s);
    EXPECT_EQ(s->connections, &h);
    // The forced form closes the connection itself and clears its handle, which lets the owner's
    // later close find nothing left to do and still return SQLITE_OK.
    EXPECT_EQ(p_kelda_sqlite3_kelda_finalise(1), 1);
    EXPECT_EQ(h.db, nullptr);
    EXPECT_EQ(p_kelda_Sqlite3GetKeldaDbContextOrNull(), nullptr);
    EXPECT_EQ(p_kelda_sqlite3_close(&h), SQLITE_OK); // the connection's own close after a forced one
    EXPECT_EQ(p_kelda_sqlite3_kelda_initialise(), 1); // a later start works again
  }));
}

// The engine's databases run nothing a file brings: a trigger does not
// fire, a view does not read, and the schema cannot be written; the journal
// can still be switched off.
TEST_F(SqliteOs, HandlesAreDefensiveWithoutTriggersOrViews) {
  makeDb("d.db", "CREATE TABLE t (x INTEGER); CREATE TABLE log (x INTEGER);"
                 "CREATE TRIGGER fire AFTER INSERT ON t BEGIN INSERT INTO log VALUES (new.x); END;"
                 "CREATE VIEW v AS SELECT x FROM t;");
  ASSERT_TRUE(drive([&] {
    ASSERT_EQ(p_kelda_sqlite3_kelda_initialise(), 1);
    KeldaDbConnection h;
    ASSERT_EQ(p_kelda_sqlite3_open(url("d.db").c_str(), SQLITE_OPEN_READWRITE, &h), SQLITE_OK);
    EXPECT_NE(sqlite3_exec(h.db, "SELECT * FROM v", nullptr, nullptr, nullptr), SQLITE_OK);
    // The insert succeeds although its trigger is switched off; the counts at the end show 1 row
    // in t and 0 in log.
    EXPECT_EQ(sqlite3_exec(h.db, "INSERT INTO t VALUES (1)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_exec(h.db, "PRAGMA writable_schema=ON", nullptr, nullptr, nullptr);
    EXPECT_NE(sqlite3_exec(h.db, "DELETE FROM sqlite_schema WHERE name = 'log'", nullptr, nullptr, nullptr),
              SQLITE_OK);
    // In defensive mode SQLite ignores a plain request to turn the journal off, so the mode is
    // read back to prove that this call has had its effect.
    p_kelda_sqlite3_journalOff(h.db);
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(h.db, "PRAGMA journal_mode", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ((const char *)sqlite3_column_text(st, 0), "off");
    // The text compared above belongs to the statement and ends with it, so the finalise comes
    // after the comparison.
    sqlite3_finalize(st);
    EXPECT_EQ(p_kelda_sqlite3_close(&h), SQLITE_OK);
    EXPECT_EQ(p_kelda_sqlite3_kelda_finalise(0), 1);
  }));
  EXPECT_EQ(rows("d.db", "SELECT count(*) FROM t"), "1\n");
  EXPECT_EQ(rows("d.db", "SELECT count(*) FROM log"), "0\n");
}

/* ---- loaders --------------------------------------------------------------------------------- */

class Loaders : public SqliteEngine {
protected:
  void SetUp() override {
    SqliteEngine::SetUp();
    // The first row has NULL in both name and data, a later name is NULL after a text has been
    // seen, and one blob is empty but not NULL. The loaders treat these cases differently.
    makeDb("l.db", "CREATE TABLE t(id INTEGER, name TEXT, data BLOB);"
                   "INSERT INTO t VALUES (1, NULL, NULL), (2, 'b', x'00ff'), (3, NULL, x''), (4, 'd', NULL);");
  }
  // Runs fn with an open handle on l.db and a fresh row list.
  void withDb(std::function<void(sqlite3 *, ArrayListPtr *)> fn) {
    ASSERT_TRUE(drive([&] {
      KeldaDbConnection h;
      ASSERT_EQ(p_kelda_sqlite3_open(url("l.db").c_str(), SQLITE_OPEN_READWRITE, &h), SQLITE_OK);
      ArrayListPtr *list = nullptr;
      // The list owns its rows: the callback destroys each one when the list lets go of it.
      ASSERT_EQ(ArrayListPtr_create(10, 10, [](void *r) { Single_Row_destroy((Single_Row *)r); }, &list), 0);
      // fn must finalise the statements it prepares, because the close below is expected to
      // succeed and an open statement would prevent that.
      fn(h.db, list);
      ArrayListPtr_destroy(&list);
      EXPECT_EQ(p_kelda_sqlite3_close(&h), SQLITE_OK);
    }));
  }
  static Single_Row *at(ArrayListPtr *list, int i) {
    void *p = nullptr;
    ArrayListPtr_get(list, i, &p);
    return (Single_Row *)p;
  }
};

TEST_F(Loaders, InitialLoadNumbersRowsTypesColumnsAndReadsLaterNullTextAsEmpty) {
  withDb([&](sqlite3 *db, ArrayListPtr *rows) {
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT id, name, data FROM t ORDER BY id", -1, &st, nullptr), SQLITE_OK);
    Single_Row *names = nullptr;
    // The starting values of -1 differ from what a load stores, so it can be seen whether a value
    // was written.
    int32_t counter = -1, columns = -1, *types = nullptr;
    ASSERT_EQ(ResultSet_initialLoad(st, 0, rows, &names, &counter, &columns, &types), 0);
    ASSERT_EQ(ArrayListPtr_size(rows), 4);
    // The counter ends at 3 for four rows, one below the number of the last row.
    EXPECT_EQ(counter, 3);
    EXPECT_EQ(columns, 3);
    char text[8];
    int32_t length = sizeof text;
    // The names come back as a row of their own, with the column name as the text of each element.
    EXPECT_EQ(Single_Row_getString(names, 2, text, &length), 0);
    EXPECT_STREQ(text, "name");
    // The first row's NULLs are typed NULL; later rows take the column's type.
    EXPECT_EQ(Single_Row_element(at(rows, 0), 2)->type, SingleRow_Type_Null);
    EXPECT_EQ(Single_Row_element(at(rows, 1), 2)->type, SingleRow_Type_String);
    EXPECT_EQ(types[0], SQLITE_INTEGER);
    // name is NULL in the first row, yet its type is TEXT, so a leading NULL does not settle the
    // type of a column.
    EXPECT_EQ(types[1], SQLITE_TEXT);
    EXPECT_EQ(types[2], SQLITE_BLOB);
    Single_Row_Element *e = Single_Row_element(at(rows, 2), 2); // NULL in a text column: empty text
    EXPECT_EQ(e->type, SingleRow_Type_String);
    EXPECT_STREQ((const char *)e->data, "");
    e = Single_Row_element(at(rows, 1), 3);
    // For a blob, word0 holds the length in bytes, which is why x'00ff' with its leading zero byte
    // survives.
    EXPECT_EQ(e->word0, 2u);
    EXPECT_EQ(memcmp(e->data, "\x00\xff", 2), 0);
    EXPECT_EQ(Single_Row_element(at(rows, 2), 3)->word0, 0u); // empty blob
    for (int i = 0; i < 4; i++) EXPECT_EQ(at(rows, i)->rowNumber, i + 1);
    // A statement of another shape is refused; the rows stay.
    sqlite3_stmt *other = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT id, name FROM t", -1, &other, nullptr), SQLITE_OK);
    // The earlier load fixed three columns and this statement returns two.
    EXPECT_EQ(ResultSet_initialLoad(other, 0, rows, &names, &counter, &columns, &types), DataProvider_Err_Statement);
    EXPECT_EQ(ArrayListPtr_size(rows), 4);
    // A query without rows stores nothing.
    Single_Row *noNames = nullptr;
    int32_t noCounter = -1, noColumns = -1, *noTypes = nullptr;
    // Empties the list first, so the size of 0 checked below shows that the query added no row.
    ArrayListPtr_splice(rows, 0, 3, nullptr, nullptr);
    sqlite3_stmt *none = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT * FROM t WHERE id > 9", -1, &none, nullptr), SQLITE_OK);
    EXPECT_EQ(ResultSet_initialLoad(none, 0, rows, &noNames, &noCounter, &noColumns, &noTypes), 0);
    EXPECT_EQ(noNames, nullptr);
    EXPECT_EQ(noColumns, -1);
    EXPECT_EQ(noCounter, -1);
    EXPECT_EQ(ArrayListPtr_size(rows), 0);
    int32_t count = 0;
    sqlite3_stmt *countSt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM t", -1, &countSt, nullptr), SQLITE_OK);
    EXPECT_EQ(ResultSet_countResults(countSt, &count), 0);
    EXPECT_EQ(count, 4);
    for (sqlite3_stmt *s : {st, other, none, countSt}) sqlite3_finalize(s);
    // The names row and the type array are not part of the list, so the caller releases them.
    Single_Row_destroy(names);
    Pal_Mem_free(types);
  });
}

TEST_F(Loaders, BatchesBindTheAnchorRowAndNumberOnwards) {
  withDb([&](sqlite3 *db, ArrayListPtr *rows) {
    // The anchor: a loaded row whose column 2 is the text "b", numbered 7.
    Single_Row *anchor = ResultSetWindow_newRow(7, 2);
    ASSERT_EQ(Single_Row_ensureColumn(anchor, 2, SingleRow_Type_String), 0);
    Single_Row_element(anchor, 1)->type = SingleRow_Type_Integer;
    Single_Row_element(anchor, 1)->word0 = 2;
    // The text is allocated on the heap because the row owns its data; two bytes hold "b" and its
    // terminator.
    Single_Row_element(anchor, 2)->data = Pal_Mem_malloc(2);
    memcpy(Single_Row_element(anchor, 2)->data, "b", 2);
    ASSERT_EQ(ArrayListPtr_add(rows, anchor), 0);
    int32_t types[2] = {SQLITE_INTEGER, SQLITE_TEXT};
    // Lists the anchor's columns to bind, in the order of the statement's parameters: here its
    // column 2, the text "b", goes into the first.
    const int32_t parameters[1] = {2};
    ArrayListPtr *fresh = nullptr;
    ASSERT_EQ(ArrayListPtr_create(10, 10, [](void *r) { Single_Row_destroy((Single_Row *)r); }, &fresh), 0);
    sqlite3_stmt *down = nullptr, *up = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT id, name FROM t WHERE coalesce(name, '') > ? ORDER BY id", -1, &down, nullptr), SQLITE_OK);
    // The names count as '', 'b', '' and 'd', and 'd' alone is greater than 'b'. The one new row
    // therefore has id 4 and gets number 7 + 1 = 8.
    EXPECT_EQ(ResultSet_loadDown(down, rows, 2, types, 1, parameters, fresh), 0);
    ASSERT_EQ(ArrayListPtr_size(fresh), 1);
    EXPECT_EQ(at(fresh, 0)->rowNumber, 8);
    EXPECT_EQ(Single_Row_element(at(fresh, 0), 1)->word0, 4u);
    const int32_t byId[1] = {1};
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT id, name FROM t WHERE id < ? ORDER BY id DESC", -1, &up, nullptr), SQLITE_OK);
    // Binds the anchor's id 2, so id 1 is found and numbered 7 - 1 = 6. Loading upwards counts
    // down, hence the descending order, which brings the nearest row first. The row is added
    // behind the one already in fresh.
    EXPECT_EQ(ResultSet_loadUp(up, rows, 2, types, 1, byId, fresh), 0);
    ASSERT_EQ(ArrayListPtr_size(fresh), 2);
    EXPECT_EQ(at(fresh, 1)->rowNumber, 6);
    EXPECT_EQ(Single_Row_element(at(fresh, 1), 1)->word0, 1u);
    ArrayListPtr *empty = nullptr;
    ASSERT_EQ(ArrayListPtr_create(1, 1, [](void *r) { Single_Row_destroy((Single_Row *)r); }, &empty), 0);
    // Without a loaded row there is no value to bind and no number to count from.
    EXPECT_EQ(ResultSet_loadDown(down, empty, 2, types, 1, parameters, fresh), DataProvider_Err_NoAnchor);
    ArrayListPtr_destroy(&empty);
    ArrayListPtr_destroy(&fresh);
    sqlite3_finalize(down);
    sqlite3_finalize(up);
  });
}

/* ---- the engine's database set-up -------------------------------------------------------------- */

class DbSetup : public SqliteEngine {};

TEST_F(DbSetup, DbDeleteRemovesTheListedFilesAndJournalsAndIsCleared) {
  // The contents are not databases; the set-up deletes by name and need not open them.
  for (const char *f : {"one.db", "one.db-journal", "two.db", "two.db-journal", "kept.db"}) std::ofstream(path(f)) << "x";
  const struct {
    std::string list;
    std::vector<std::string> gone;
  } cases[] = {
      {url("one.db") + "," + url("two.db"), {"one.db", "one.db-journal", "two.db", "two.db-journal"}},
      {"", {}},
  };
  for (const auto &k : cases) {
    ASSERT_TRUE(drive([&] {
      // The engine start has already made a record, and Db_initialise keeps an existing one, so
      // the new DbDelete value would not be acted on without this.
      Db_finalise(ctx);
      EXPECT_EQ(DataProviders_slot(ctx)->dbRecord, nullptr);
      uint16_t *list = ustrdupchar(k.list.c_str());
      Pal_Properties_setString(ctx, ctx->properties, "DbDelete", list, 0);
      Pal_Mem_free(list);
      EXPECT_EQ(Db_initialise(), 0);
      Db_Record *record = DataProviders_slot(ctx)->dbRecord;
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(Db_initialise(), 0); // a second call keeps the record
      EXPECT_EQ(DataProviders_slot(ctx)->dbRecord, record);
      // The property is cleared once it has been used, so a later set-up does not delete the same
      // databases again.
      EXPECT_EQ(Pal_Properties_getString(ctx, ctx->properties, "DbDelete", nullptr), nullptr);
      EXPECT_NE(p_kelda_Sqlite3GetKeldaDbContextOrNull(), nullptr);
    }));
    // The list names just the two databases; their journals must go with them, since a leftover
    // journal could be applied to a new database of the same name.
    for (const std::string &f : k.gone) EXPECT_FALSE(exists(f)) << f;
    EXPECT_TRUE(exists("kept.db"));
  }
}

TEST_F(DbSetup, RegisteringATableAgainKeepsTheLatestName) {
  ASSERT_TRUE(drive([&] {
    // The name is a fresh copy that the test does not free: registering hands it over.
    EXPECT_EQ(Db_registerCalendarTable(ctx, Ustring_strdup("first")), 0);
    EXPECT_EQ(Db_registerCalendarTable(ctx, Ustring_strdup("second")), 0);
    EXPECT_EQ(Db_registerCallLogTable(ctx, Ustring_strdup("calls")), 0);
    ASSERT_NE(DataProviders_slot(ctx)->dbDeviceTables, nullptr);
    EXPECT_STREQ(DataProviders_slot(ctx)->dbDeviceTables->calendar, "second");
    EXPECT_STREQ(DataProviders_slot(ctx)->dbDeviceTables->callLog, "calls");
    // A table that was not registered has a null name, even when the record exists because of the
    // others.
    EXPECT_EQ(DataProviders_slot(ctx)->dbDeviceTables->messages, nullptr);
    // A null context and a null name are accepted and report success.
    EXPECT_EQ(Db_registerMessagesTable(nullptr, nullptr), 0);
  }));
}

} // namespace
