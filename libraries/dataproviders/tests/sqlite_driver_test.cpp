// The SQLite driver over real database files: opening from specifiers,
// transactions, statements and bindings, metadata, result sets, the row
// write-back and the statement utilities.
#include <gtest/gtest.h>

#include <string.h>

#include "libraries/dataproviders/tests/sqlite_fixture.h"
#include "libraries/platform/print/pal_debug.h"

namespace {

// Drives the data-provider interface over database files in a private folder: a data source yields
// connections, a connection prepares statements, and a statement fills a result set whose rows can
// be written back. The driver calls run inside drive, on a soft thread, because they may wait on
// engine timers, which drive moves on. Most expectations about stored data are checked after
// drive, when the driver has closed the file and python3's own SQLite reads it back. Statements
// are destroyed before their connection and connections before their data source, except where a
// Query object holds the statement until the lambda ends.
class SqliteDriver : public SqliteEngine {};

TEST_F(SqliteDriver, SpecifierOpensTheSettingsFolderFileThroughTheKeldaVfs) {
  ASSERT_TRUE(drive([&] {
    // Passing null to sqlite3_vfs_find returns the default VFS, so this shows that an open which
    // names no VFS goes through kelda.
    EXPECT_STREQ(sqlite3_vfs_find(nullptr)->zName, "kelda");
    DataProvider_DataSource *d = source("SQLite:settings.db");
    DataProvider_Connection *c = nullptr;
    ASSERT_EQ(connect(d, nullptr, &c), 0);
    // 6 is SQLITE_OPEN_READWRITE (2) plus SQLITE_OPEN_CREATE (4), the flags in force when neither
    // specifier nor parameters give any; the create bit is what lets settings.db come into being
    // here.
    EXPECT_STREQ(DataProvider_Base_Internal_getValue(&c->base, "flags"), "6");
    EXPECT_EQ(d->sqliteConnections, 1);
    EXPECT_EQ(exec(c, "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT)"), 0);
    DataProvider_Statement *s = nullptr;
    ASSERT_EQ(DataProvider_Statement_create(dp, &s), 0);
    ASSERT_EQ(DataProvider_Connection_Call_prepareStatement(c, "INSERT INTO t(name) VALUES (?)", s), 0);
    // Bindings survive executions; text is copied at bind time; null binds NULL.
    char text[8] = "first";
    EXPECT_EQ(DataProvider_Statement_Call_setParameterString(s, 1, text), 0);
    // Changes the caller's buffer between the bind and the first execute: had the driver kept the
    // pointer, rows 1 and 2 would read XXXXX.
    strcpy(text, "XXXXX");
    EXPECT_EQ(DataProvider_Statement_Call_execute(s), 0);
    EXPECT_EQ(DataProvider_Statement_Call_execute(s), 0);
    EXPECT_EQ(DataProvider_Statement_Call_setParameterString(s, 1, nullptr), 0);
    EXPECT_EQ(DataProvider_Statement_Call_execute(s), 0);
    // Parameter numbers start at 1, so 0 is refused with the bind error.
    EXPECT_EQ(DataProvider_Statement_Call_setParameterString(s, 0, "x"), DataProvider_Err_Bind);
    DataProvider_Base_destroy(&s->base);
    DataProvider_Base_destroy(&c->base);
    EXPECT_EQ(d->sqliteConnections, 0);
    DataProvider_Base_destroy(&d->base);
  }));
  // Three executes give three rows: ids 1 and 2 carry the text of the one bind they share, and id
  // 3 the NULL bound after them.
  EXPECT_EQ(rows("settings.db", "SELECT id, name FROM t"), "1|first\n2|first\n3|NULL\n");
}

// SQLite never reads the name as a URI: "?mode=ro" and "?vfs=unix" are part
// of the file name, the open goes through the kelda VFS and can write.
TEST_F(SqliteDriver, UriLikeTextInAPathReachesTheVfsUnchanged) {
  const char *suffixes[] = {"?mode=ro", "?vfs=unix"};
  for (const char *suffix : suffixes) {
    // As a URI, the first name would open q.db read-only and the second would pick another VFS, so
    // a successful write to a file with the full name rules out both readings.
    std::string name = std::string("q.db") + suffix;
    std::string encoded = "databasePath=file%3A%2F%2Flocalhost";
    // Escapes the characters that have a meaning of their own in URLs or name=value parameters, so
    // "?mode=ro" travels as "%3Fmode%3Dro" inside the databasePath value. The folder name adds no
    // others: mkdtemp fills its pattern with letters and digits.
    for (char ch : dir + "/q.db" + suffix) {
      if (ch == '/') encoded += "%2F";
      else if (ch == '?') encoded += "%3F";
      else if (ch == '=') encoded += "%3D";
      else encoded += ch;
    }
    ASSERT_TRUE(drive([&] {
      // The specifier names a different file, so the file name check below also shows that the
      // databasePath parameter takes precedence over it.
      DataProvider_DataSource *d = source("SQLite:unused.db");
      DataProvider_Connection *c = nullptr;
      ASSERT_EQ(connect(d, encoded.c_str(), &c), 0) << suffix;
      sqlite3 *db = Sqlite_Connection_Internal_getHandle(c);
      EXPECT_STREQ(sqlite3_db_filename(db, "main"), url(name).c_str());
      // SQLite compiles one statement per prepare and exec prepares once, so the INSERT after the
      // semicolon is dropped without an error. The row 2 comes from the separate call that
      // follows.
      EXPECT_EQ(exec(c, "CREATE TABLE t(a); INSERT INTO t VALUES (1)"), 0);
      EXPECT_EQ(exec(c, "INSERT INTO t VALUES (2)"), 0);
      KeldaDbContext *s = p_kelda_Sqlite3GetKeldaDbContextOrNull();
      ASSERT_NE(s, nullptr);
      EXPECT_NE(s->openFiles, nullptr); // the file is the kelda VFS's
      DataProvider_Base_destroy(&c->base);
      DataProvider_Base_destroy(&d->base);
    }));
    EXPECT_TRUE(exists(name)) << suffix;
    // A URI reading would have cut the name at the question mark and created plain q.db.
    EXPECT_FALSE(exists("q.db")) << suffix;
    EXPECT_EQ(rows(name, "SELECT a FROM t"), "2\n") << suffix; // the first statement only
  }
}

TEST_F(SqliteDriver, ReadOnlyFlagsMakeWritesFail) {
  makeDb("ro.db", "CREATE TABLE t(a); INSERT INTO t VALUES (1);");
  ASSERT_TRUE(drive([&] {
    DataProvider_DataSource *d = source("SQLite:ro.db");
    DataProvider_Connection *c = nullptr;
    // flags=1 is SQLITE_OPEN_READONLY.
    ASSERT_EQ(connect(d, "flags=1", &c), 0);
    // Preparing an INSERT on a read-only handle succeeds; SQLite refuses when the statement steps,
    // hence the execute error and not the prepare error.
    EXPECT_EQ(exec(c, "INSERT INTO t VALUES (2)"), DataProvider_Err_Execute);
    // Execute also counts a statement that returns a row as a success.
    EXPECT_EQ(exec(c, "SELECT * FROM t"), 0);
    DataProvider_Base_destroy(&c->base);
    // A missing file without the create flag does not open.
    DataProvider_Connection *missing = nullptr;
    EXPECT_EQ(connect(d, "flags=2&databasePath=file%3A%2F%2Flocalhost%2Fnone%2Fmissing.db", &missing),
              DataProvider_Err_Open);
    // The first connection is closed and the failed open has left nothing behind in the count.
    EXPECT_EQ(d->sqliteConnections, 0);
    DataProvider_Base_destroy(&d->base);
  }));
  EXPECT_EQ(rows("ro.db", "SELECT a FROM t"), "1\n");
}

TEST_F(SqliteDriver, AutomaticTransactionsBeginRenewAfterCommitAndCommitAtClose) {
  makeDb("tx.db", "CREATE TABLE t(a);");
  ASSERT_TRUE(drive([&] {
    // Properties can follow the file name in the specifier, after a question mark, and then hold
    // for connections that do not override them.
    DataProvider_DataSource *d = source("SQLite:tx.db?transaction=true");
    DataProvider_Connection *c = nullptr;
    ASSERT_EQ(connect(d, nullptr, &c), 0);
    sqlite3 *db = Sqlite_Connection_Internal_getHandle(c);
    // sqlite3_get_autocommit returns 0 while a transaction is open, so 0 right after connect means
    // that the driver has already begun one.
    EXPECT_EQ(sqlite3_get_autocommit(db), 0); // inside a transaction at once
    EXPECT_EQ(exec(c, "INSERT INTO t VALUES (1)"), 0);
    EXPECT_EQ(DataProvider_Connection_Call_commit(c), 0);
    EXPECT_EQ(sqlite3_get_autocommit(db), 0); // renewed
    EXPECT_EQ(exec(c, "INSERT INTO t VALUES (2)"), 0);
    // Undoes the insert of 2 alone, since 1 was committed before. The insert of 3 then waits for
    // the commit made when the connection is destroyed, which gives the rows 1 and 3 checked at
    // the end.
    EXPECT_EQ(DataProvider_Connection_Call_rollback(c), 0);
    EXPECT_EQ(exec(c, "INSERT INTO t VALUES (3)"), 0);
    DataProvider_Base_destroy(&c->base); // commits
    // Without automatic mode a failed commit reports 0x9817.
    ASSERT_EQ(connect(d, "transaction=false", &c), 0);
    // The parameter given to connect overrides the specifier's transaction=true. With autocommit
    // on there is no open transaction, so the commit below has nothing to end and fails.
    EXPECT_EQ(sqlite3_get_autocommit(Sqlite_Connection_Internal_getHandle(c)), 1);
    EXPECT_EQ(DataProvider_Connection_Call_commit(c), DataProvider_Err_Commit);
    DataProvider_Base_destroy(&c->base);
    DataProvider_Base_destroy(&d->base);
  }));
  EXPECT_EQ(rows("tx.db", "SELECT a FROM t"), "1\n3\n");
}

TEST_F(SqliteDriver, StatementsKnowTheirTableByTheWholeIdentifier) {
  // The cases cover lower-case keywords, underscores and digits inside a name, and both quoting
  // styles. Doubled quotes inside a quoted name stand for one, so the fourth yields odd "name". A
  // null table means that no name is found: there is no FROM, or nothing follows it.
  const struct {
    const char *sql;
    const char *table;
  } cases[] = {
      {"SELECT * FROM Messages", "Messages"},
      {"select a, b from my_table where a > 1", "my_table"},
      {"SELECT x FROM t2x", "t2x"},
      {"SELECT * FROM \"odd \"\"name\"\"\" WHERE 1", "odd \"name\""},
      {"SELECT * FROM [br ack]", "br ack"},
      {"SELECT 1", nullptr},
      {"SELECT * FROM ", nullptr},
  };
  for (const auto &k : cases) {
    char *name = Sqlite_Statement_Internal_findTableName(k.sql);
    if (k.table == nullptr) EXPECT_EQ(name, nullptr) << k.sql;
    else EXPECT_STREQ(name, k.table) << k.sql;
    // The name is a fresh string that the caller frees; in the last two cases the pointer freed is
    // null.
    Pal_Mem_free(name);
  }
  ASSERT_TRUE(drive([&] {
    DataProvider_DataSource *d = source("SQLite:empty.db");
    DataProvider_Connection *c = nullptr;
    ASSERT_EQ(connect(d, nullptr, &c), 0);
    DataProvider_Statement *s = nullptr;
    ASSERT_EQ(DataProvider_Statement_create(dp, &s), 0);
    // This connection has no "query" property to fall back on, so an empty text is an error.
    EXPECT_EQ(DataProvider_Connection_Call_prepareStatement(c, "", s), DataProvider_Err_Prepare);
    DataProvider_Base_destroy(&s->base);
    ASSERT_EQ(DataProvider_Statement_create(dp, &s), 0);
    EXPECT_EQ(DataProvider_Connection_Call_prepareStatement(c, "SELEKT nonsense", s), DataProvider_Err_Prepare);
    DataProvider_Base_destroy(&s->base);
    DataProvider_Base_destroy(&c->base);
    // With a "query" property, an empty text prepares that query.
    ASSERT_EQ(connect(d, "query=SELECT%201", &c), 0);
    ASSERT_EQ(DataProvider_Statement_create(dp, &s), 0);
    // A null text counts as empty too, and the property arrives decoded: SELECT%201 is prepared as
    // SELECT 1.
    EXPECT_EQ(DataProvider_Connection_Call_prepareStatement(c, nullptr, s), 0);
    DataProvider_Base_destroy(&s->base);
    DataProvider_Base_destroy(&c->base);
    DataProvider_Base_destroy(&d->base);
  }));
}

// Holds a statement and its result set for one scope, so both are released even when a failed
// ASSERT leaves the lambda early.
struct Query {
  DataProvider_Statement *s = nullptr;
  DataProvider_ResultSet *r = nullptr;
  int err = 0;
  // The result set goes first because it reads through the statement. In tests that destroy the
  // connection by hand, this runs later still, when the lambda's locals are unwound.
  ~Query() {
    DataProvider_ResultSet_Call_destroy(&r);
    if (s != nullptr) DataProvider_Base_destroy(&s->base);
  }
};

// Stops at the first call that fails and leaves its code in q.err. Whatever was created by then
// stays in q for the destructor. A success does not choose a row: callers move to one with first
// or moveTo.
void runQuery(DataProviderContext *dp, DataProvider_Connection *c, const char *sql, Query &q) {
  q.err = DataProvider_Statement_create(dp, &q.s);
  if (q.err == 0) q.err = DataProvider_ResultSet_create(dp, &q.r);
  if (q.err == 0) q.err = DataProvider_Connection_Call_prepareStatement(c, sql, q.s);
  if (q.err == 0) q.err = DataProvider_Statement_Call_executeQuery(q.s, q.r);
}

TEST_F(SqliteDriver, MetadataListsTablesWithQuotesInCatalogueAndPattern) {
  // The table cat"alog has the columns of SQLite's own schema table, so it can be listed as a
  // catalogue. Its 'index' row must not appear among the tables. The user tables are created out
  // of alphabetical order to show that the listing sorts them.
  makeDb("meta.db", "CREATE TABLE beta(a); CREATE TABLE alpha(a); CREATE TABLE \"it's\"(a);"
                    "CREATE TABLE \"cat\"\"alog\"(type, name, tbl_name, rootpage, sql);"
                    "INSERT INTO \"cat\"\"alog\" VALUES ('table', 'listed', 'listed', 0, ''), "
                    "('index', 'skipped', 'x', 0, '');");
  ASSERT_TRUE(drive([&] {
    DataProvider_DataSource *d = source("SQLite:meta.db");
    DataProvider_Connection *c = nullptr;
    ASSERT_EQ(connect(d, nullptr, &c), 0);
    DataProvider_MetaData *m = nullptr;
    ASSERT_EQ(DataProvider_MetaData_create(dp, &m), 0);
    ASSERT_EQ(DataProvider_Connection_Call_getDatabaseMetadata(c, m), 0);
    // "*" and an empty text both mean no restriction; other patterns match as LIKE does. The
    // apostrophe tests the quoting of the pattern as a value and the double quote that of the
    // catalogue as an identifier.
    const struct {
      const char *catalogue, *pattern, *names;
    } cases[] = {
        {"*", "*", "alpha\nbeta\ncat\"alog\nit's\n"},
        {"", "it's%", "it's\n"},
        {"", "a%", "alpha\n"},
        {"cat\"alog", "", "listed\n"},
        {"cat\"alog", "l%", "listed\n"},
    };
    for (const auto &k : cases) {
      Query q;
      q.err = DataProvider_Statement_create(dp, &q.s);
      ASSERT_EQ(DataProvider_ResultSet_create(dp, &q.r), 0);
      ASSERT_EQ(DataProvider_MetaData_Call_getTables(m, k.catalogue, nullptr, k.pattern, q.s, q.r), 0) << k.pattern;
      std::string names;
      // A new result set stands before its first row, so the first next lands on row 1 and no name
      // is skipped.
      while (DataProvider_ResultSet_Call_next(q.r) == 0) {
        char buffer[64] = "";
        // Carries the buffer's capacity into the call; it is set again for each row because it is
        // passed by address.
        int32_t length = sizeof buffer;
        EXPECT_EQ(DataProvider_ResultSet_Call_getStringByName(q.r, "name", buffer, &length), 0);
        names += std::string(buffer) + "\n";
      }
      EXPECT_EQ(names, k.names) << k.catalogue << " " << k.pattern;
      // Metadata results have no table to write back into.
      EXPECT_EQ(DataProvider_ResultSet_Call_first(q.r), 0);
      // Leaves out the two passes over cat"alog, which is an ordinary table of this file. In the
      // other passes setting the column succeeds, as it changes the row in memory, and the error
      // comes from updateRow.
      if (k.catalogue[0] != 'c') {
        EXPECT_EQ(DataProvider_ResultSet_Call_setStringByName(q.r, "sql", "x"), 0);
        EXPECT_EQ(DataProvider_ResultSet_Call_updateRow(q.r), DataProvider_Err_WriteRow);
      }
    }
    Query cat;
    cat.err = DataProvider_Statement_create(dp, &cat.s);
    ASSERT_EQ(DataProvider_ResultSet_create(dp, &cat.r), 0);
    ASSERT_EQ(DataProvider_MetaData_Call_getCatalogues(m, cat.s, cat.r), 0);
    int32_t size = 0;
    EXPECT_EQ(DataProvider_ResultSet_Call_getSize(cat.r, &size), 0);
    EXPECT_EQ(size, 4);
    DataProvider_Base_destroy(&m->base);
    DataProvider_Base_destroy(&c->base);
    DataProvider_Base_destroy(&d->base);
  }));
}

TEST_F(SqliteDriver, RowsWriteBackWithQuotedNamesAndStoreTheNewRowId) {
  // "order" is an SQL keyword and "the size" contains a space, so the generated statements work
  // only if they quote column names. The id 5000000000 does not fit in 32 bits and would be
  // damaged by a narrower type on the way.
  makeDb("w.db", "CREATE TABLE my_table(id INTEGER PRIMARY KEY, \"order\" TEXT, \"the size\" INTEGER, pic BLOB);"
                 "INSERT INTO my_table VALUES (1, 'a', 10, NULL), (5000000000, 'b', 20, x'0102');");
  int64_t newId = 0;
  std::string debug;
  // A lambda without captures converts to a plain function pointer, so the string to append to
  // travels through the data argument.
  Pal_Debug_setCapture([](const char *text, void *data) { *(std::string *)data += text; }, &debug);
  ASSERT_TRUE(drive([&] {
    DataProvider_DataSource *d = source("SQLite:w.db");
    DataProvider_Connection *c = nullptr;
    ASSERT_EQ(connect(d, nullptr, &c), 0);
    Query q;
    runQuery(dp, c, "SELECT id, \"order\", \"the size\", pic FROM my_table ORDER BY id", q);
    ASSERT_EQ(q.err, 0);
    // Row numbers start at 1, so this is the row with id 5000000000.
    ASSERT_EQ(DataProvider_ResultSet_Call_moveTo(q.r, 2), 0);
    int64_t id = 0;
    EXPECT_EQ(DataProvider_ResultSet_Call_getLong(q.r, 1, &id), 0);
    EXPECT_EQ(id, 5000000000);
    // The id picks the row in the WHERE clause of the update, so the driver refuses to change it.
    EXPECT_EQ(DataProvider_ResultSet_Call_setInt(q.r, 1, 7), DataProvider_Err_IdColumn); // the id column
    EXPECT_EQ(DataProvider_ResultSet_Call_setString(q.r, 2, "second"), 0);
    EXPECT_EQ(DataProvider_ResultSet_Call_setInt(q.r, 3, 21), 0);
    EXPECT_EQ(DataProvider_ResultSet_Call_updateRow(q.r), 0); // UPDATE "my_table" SET "order"=?, "the size"=? WHERE "id"=?
    // From here the set calls fill a new row, and the next updateRow inserts it instead of
    // updating row 2.
    EXPECT_EQ(DataProvider_ResultSet_Call_insertRow(q.r), 0);
    // The negative column number is accepted, yet its text reaches no stored value: the new row
    // reads back as third and 30.
    EXPECT_EQ(DataProvider_ResultSet_Call_setString(q.r, -2, "order"), 0);
    EXPECT_EQ(DataProvider_ResultSet_Call_setString(q.r, 2, "third"), 0);
    EXPECT_EQ(DataProvider_ResultSet_Call_setInt(q.r, 3, 30), 0);
    EXPECT_EQ(DataProvider_ResultSet_Call_updateRow(q.r), 0); // INSERT INTO "my_table" ( "order", "the size", "pic" ) …
    EXPECT_EQ(DataProvider_ResultSet_Call_getLong(q.r, 1, &newId), 0);
    DataProvider_Base_destroy(&c->base);
    DataProvider_Base_destroy(&d->base);
  }));
  // Ends the capture while the string it writes to still exists.
  Pal_Debug_setCapture(nullptr, nullptr);
  // SQLite gives a new row the largest id plus one, here 5000000000 + 1, and the driver puts that
  // id into the row's first column.
  EXPECT_EQ(newId, 5000000001);
  // The debug lines show the statements and the lengths bound, never a value.
  EXPECT_NE(debug.find("update sql = UPDATE \"my_table\" SET \"order\"=?, \"the size\"=? WHERE \"id\"=?\n"),
            std::string::npos) << debug;
  // pic was not set on the new row, so the INSERT leaves it out and SQLite stores NULL, for which
  // hex gives an empty text.
  EXPECT_NE(debug.find("insert sql = INSERT INTO \"my_table\" ( \"order\", \"the size\" ) VALUES ( ?, ? );\n"),
            std::string::npos) << debug;
  // "second" has six bytes, so the logged length leaves out the terminator.
  EXPECT_NE(debug.find("bind_text 1 length=6\n"), std::string::npos) << debug;
  EXPECT_EQ(debug.find("second"), std::string::npos) << debug;
  EXPECT_EQ(rows("w.db", "SELECT id, \"order\", \"the size\", hex(pic) FROM my_table ORDER BY id"),
            "1|a|10|\n5000000000|second|21|0102\n5000000001|third|30|\n");
}

TEST_F(SqliteDriver, AFailedWriteKeepsTheChangeForTheNextAttempt) {
  makeDb("u.db", "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT UNIQUE); INSERT INTO t VALUES (1, 'a'), (2, 'b');");
  ASSERT_TRUE(drive([&] {
    DataProvider_DataSource *d = source("SQLite:u.db");
    DataProvider_Connection *c = nullptr;
    ASSERT_EQ(connect(d, nullptr, &c), 0);
    Query q;
    runQuery(dp, c, "SELECT id, name FROM t ORDER BY id", q);
    ASSERT_EQ(q.err, 0);
    ASSERT_EQ(DataProvider_ResultSet_Call_moveTo(q.r, 2), 0);
    EXPECT_EQ(DataProvider_ResultSet_Call_setString(q.r, 2, "a"), 0); // breaks the UNIQUE constraint
    EXPECT_EQ(DataProvider_ResultSet_Call_updateRow(q.r), DataProvider_Err_WriteRow);
    // Looks into the window at the row itself: the flag must still be set, or the change would be
    // lost without notice.
    Single_Row *row = ResultSetWindow_currentRow(q.r->window);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->changed, 1);
    // Once the cause is gone, the same change is written by the next move.
    ASSERT_EQ(exec(c, "UPDATE t SET name = 'z' WHERE id = 1"), 0);
    // Moving away from a changed row writes it first. Row 1 is now called z, so the pending "a"
    // for row 2 no longer collides and the move clears the flag.
    EXPECT_EQ(DataProvider_ResultSet_Call_first(q.r), 0);
    EXPECT_EQ(row->changed, 0);
    DataProvider_Base_destroy(&c->base);
    DataProvider_Base_destroy(&d->base);
  }));
  EXPECT_EQ(rows("u.db", "SELECT id, name FROM t ORDER BY id"), "1|z\n2|a\n");
}

TEST_F(SqliteDriver, RowObjectsReadAndWriteTheirRow) {
  makeDb("r.db", "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT); INSERT INTO t VALUES (1, 'one');");
  ASSERT_TRUE(drive([&] {
    DataProvider_DataSource *d = source("SQLite:r.db");
    DataProvider_Connection *c = nullptr;
    ASSERT_EQ(connect(d, nullptr, &c), 0);
    Query q;
    runQuery(dp, c, "SELECT id, name FROM t", q);
    ASSERT_EQ(q.err, 0);
    ASSERT_EQ(DataProvider_ResultSet_Call_first(q.r), 0);
    DataProvider_Row *row = nullptr;
    ASSERT_EQ(DataProvider_Row_create(dp, &row), 0);
    ASSERT_EQ(DataProvider_ResultSet_Call_getRow(q.r, row), 0);
    // getRow replaces the vtable the object was created with by the driver's own, so the row calls
    // below reach the result set's row.
    EXPECT_EQ(row->base.vtable, DataProviderContext_getVtable(dp, DataProvider_Class_DriverRow));
    char name[16] = "";
    int32_t length = sizeof name;
    EXPECT_EQ(DataProvider_Row_Call_getStringByName(row, "name", name, &length), 0);
    EXPECT_STREQ(name, "one");
    EXPECT_EQ(DataProvider_Row_Call_setString(row, 2, "uno"), 0);
    EXPECT_EQ(DataProvider_Row_Call_fireValidate(row, 2), 0); // no handlers: handled
    // The change lives in the result set's current row and not in the row object, so updateRow can
    // still write it after the object is gone.
    DataProvider_Base_destroy(&row->base);
    EXPECT_EQ(DataProvider_ResultSet_Call_updateRow(q.r), 0);
    DataProvider_Base_destroy(&c->base);
    DataProvider_Base_destroy(&d->base);
  }));
  EXPECT_EQ(rows("r.db", "SELECT name FROM t"), "uno\n");
}

TEST_F(SqliteDriver, ABusyDatabaseIsRetriedThenReported) {
  makeDb("busy.db", "CREATE TABLE t(a); INSERT INTO t VALUES (1);");
  int execute = -1, load = -1;
  // Engine time stands still except when drive moves it, so the difference at the end measures the
  // waiting done by the driver.
  uint32_t started = core->clockBase;
  ASSERT_TRUE(drive([&] {
    DataProvider_DataSource *d = source("SQLite:busy.db");
    DataProvider_Connection *holder = nullptr, *c = nullptr;
    ASSERT_EQ(connect(d, nullptr, &holder), 0);
    ASSERT_EQ(connect(d, nullptr, &c), 0);
    // Both statements are prepared while the database is free.
    DataProvider_Statement *insert = nullptr;
    ASSERT_EQ(DataProvider_Statement_create(dp, &insert), 0);
    ASSERT_EQ(DataProvider_Connection_Call_prepareStatement(c, "INSERT INTO t VALUES (3)", insert), 0);
    Query q;
    runQuery(dp, c, "SELECT a FROM t", q);
    ASSERT_EQ(q.err, 0);
    // Keeps readers out as well as writers, so both the insert and the loading of the query's rows
    // must wait.
    ASSERT_EQ(exec(holder, "BEGIN EXCLUSIVE"), 0);
    ASSERT_EQ(exec(holder, "INSERT INTO t VALUES (2)"), 0);
    // The codes are kept in outer variables and checked after drive, so a wrong code does not keep
    // the holder from committing.
    execute = DataProvider_Statement_Call_execute(insert);
    DataProvider_Base_destroy(&insert->base);
    // The query ran before the lock was taken, but its rows are fetched here, which is why the
    // load still meets the lock.
    load = DataProvider_ResultSet_Call_first(q.r);
    ASSERT_EQ(exec(holder, "COMMIT"), 0);
    DataProvider_Base_destroy(&c->base);
    DataProvider_Base_destroy(&holder->base);
    DataProvider_Base_destroy(&d->base);
  }));
  EXPECT_EQ(execute, DataProvider_Err_Execute);
  EXPECT_EQ(load, DataProvider_Err_Statement);
  // One round is 5 * 100 + 45 = 545 ms, and the insert and the load make it 1090 ms of engine
  // time. It is a lower bound because the clock jumps from one due timer to the next.
  EXPECT_GE(core->clockBase - started, 2u * (5 * 100 + 45)); // five lock waits and four sleeps, twice
  EXPECT_EQ(rows("busy.db", "SELECT a FROM t"), "1\n2\n");
}

// A statement whose table another connection dropped fails when it steps
// (SQLite re-prepares it and finds no table): execute reports it, whatever
// the statement is, rather than the clean reset that follows.
TEST_F(SqliteDriver, ExecuteReportsARuntimeErrorAfterTheTableWasDropped) {
  makeDb("drop.db", "CREATE TABLE t(a); INSERT INTO t VALUES (1);");
  static const char *const Statements[] = {"INSERT INTO t VALUES (2)", "SELECT a FROM t", "DELETE FROM t"};
  for (const char *sql : Statements) {
    SCOPED_TRACE(sql);
    // The previous pass dropped the table, so it is made again; IF NOT EXISTS covers the first
    // pass, where it is still there.
    makeDb("drop.db", "CREATE TABLE IF NOT EXISTS t(a);");
    int execute = -1;
    ASSERT_TRUE(drive([&] {
      DataProvider_DataSource *d = source("SQLite:drop.db");
      DataProvider_Connection *other = nullptr, *c = nullptr;
      ASSERT_EQ(connect(d, nullptr, &other), 0);
      ASSERT_EQ(connect(d, nullptr, &c), 0);
      DataProvider_Statement *s = nullptr;
      ASSERT_EQ(DataProvider_Statement_create(dp, &s), 0);
      ASSERT_EQ(DataProvider_Connection_Call_prepareStatement(c, sql, s), 0);
      // The statement on c is already prepared, so the drop makes its compiled form stale without
      // c being told.
      ASSERT_EQ(exec(other, "DROP TABLE t"), 0);
      execute = DataProvider_Statement_Call_execute(s);
      DataProvider_Base_destroy(&s->base);
      DataProvider_Base_destroy(&c->base);
      DataProvider_Base_destroy(&other->base);
      DataProvider_Base_destroy(&d->base);
    }));
    EXPECT_EQ(execute, DataProvider_Err_Execute);
  }
}

// Adds one per row to the int behind data; returning 0 lets the run go on to the next row.
int countRows(sqlite3_stmt *, void *data) {
  ++*(int *)data;
  return 0;
}

TEST_F(SqliteDriver, ExecuteSqlPreparesOnceAndStepAndResetReportsFailures) {
  makeDb("util.db", "CREATE TABLE t(a INTEGER, b TEXT UNIQUE); INSERT INTO t VALUES (1, 'x'), (2, 'y'), (2, 'z');");
  ASSERT_TRUE(drive([&] {
    KeldaDbConnection h;
    ASSERT_EQ(p_kelda_sqlite3_open(url("util.db").c_str(), SQLITE_OPEN_READWRITE, &h), SQLITE_OK);
    sqlite3_stmt *cached = nullptr;
    const char sql[] = "SELECT b FROM t WHERE a = ?";
    int count = 0, two = 2;
    EXPECT_EQ(Db_Util_executeSql(h.db, sql, -1, 1, 1, &two, countRows, &count, &cached), 0);
    sqlite3_stmt *first = cached;
    // The first call prepares and stores the statement in cached, and this one must reuse it. Two
    // rows have a = 2, so two full runs count 4, which also shows that the statement was reset in
    // between.
    EXPECT_EQ(Db_Util_executeSql(h.db, sql, -1, 1, 1, &two, countRows, &count, &cached), 0);
    EXPECT_EQ(cached, first);
    EXPECT_EQ(count, 4);
    sqlite3_finalize(cached);
    // A statement left in cached would be used again instead of preparing the new text, and this
    // one has just been finalised.
    cached = nullptr;
    EXPECT_EQ(Db_Util_executeSql(h.db, "SELEKT", -1, 0, 0, nullptr, nullptr, nullptr, &cached), Db_Util_Err_Prepare);
    sqlite3_stmt *insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(h.db, "INSERT INTO t VALUES (3, 'x')", -1, &insert, nullptr), SQLITE_OK);
    // A nonzero second argument stands for an earlier bind failure. It takes precedence: the same
    // statement reports the step error once the argument is 0.
    EXPECT_EQ(Db_Util_stepAndReset(insert, 1), Db_Util_Err_Bind);
    EXPECT_EQ(Db_Util_stepAndReset(insert, 0), Db_Util_Err_Step); // UNIQUE
    sqlite3_finalize(insert);
    EXPECT_EQ(p_kelda_sqlite3_close(&h), SQLITE_OK);
  }));
}

} // namespace
