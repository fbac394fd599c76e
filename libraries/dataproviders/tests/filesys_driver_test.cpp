// The file-index driver over real folders and a real "files.db": the
// schema, listings paged both ways, folder scans, the write-back to the
// files and the index, and the metadata.
#include <gtest/gtest.h>

#include <string.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "libraries/dataproviders/drivers/filesys_driver.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/dataproviders/tests/sqlite_fixture.h"
#include "libraries/files/file_path.h"
#include "libraries/files/file_service.h"
#include "libraries/platform/print/pal_debug.h"

namespace {

namespace fs = std::filesystem;

// The file's bytes, read in one go (empty for none).
std::string Slurp(const std::string &name) {
  // A missing file and an empty one both give an empty string. Comparisons with earlier, non-empty
  // contents therefore also show that the file exists.
  std::ifstream f(name, std::ios::binary);
  std::ostringstream bytes;
  if (f) bytes << f.rdbuf();
  return bytes.str();
}

// A file service wrapped for tests: folders whose path holds "broken" fail
// to open other than "not found", and names that begin with "hid" are
// listed as hidden.
Fss original;
// The name rememberingEnumerate saw last. hidingInfo needs it because its own call is not given a
// name.
std::string lastListed;
// Stays false until a test has indexed its folders, so the same folder can list well first and
// fail later.
bool breaking = false;

// Stands in for the service's open. The failure is a read error and not "not found", because a
// folder that can't be read must be told apart from one that has been deleted.
int failingOpen(File *file, const Url *url, uint32_t mode, uint32_t *granted, Kelda_Context *ctx) {
  char *text = Url_toUtf8String(url, Url_All);
  bool broken = breaking && text != nullptr && strstr(text, "broken") != nullptr;
  Pal_Mem_free(text);
  if (broken) return File_Err_Read;
  return original.open(file, url, mode, granted, ctx);
}

// Passes the listing through and keeps the name, narrowed to one byte per unit, which is enough
// for the plain names used here. After an error the remembered name is empty.
int rememberingEnumerate(File *file, const uint16_t **name) {
  int err = original.enumerateDirectory(file, name);
  lastListed.clear();
  for (const uint16_t *u = err == 0 ? *name : nullptr; u != nullptr && *u != 0; u++) lastListed += (char)*u;
  return err;
}

// Adds the hidden attribute to the real record, so the scan meets hidden entries whatever the host
// calls hidden.
int hidingInfo(File *file, uint32_t items, File_Info *record) {
  int err = original.getLastEnumInfo(file, items, record);
  if (err == 0 && lastListed.rfind("hid", 0) == 0) record->attributes |= File_Attr_Hidden;
  return err;
}

// Owns a statement and its result set, and destroys the result set first because it reads through
// the statement. Inside withIndex a Query local to the callback is gone before the connection is
// closed.
struct Query {
  DataProvider_Statement *s = nullptr;
  DataProvider_ResultSet *r = nullptr;
  int err = 0;
  ~Query() {
    DataProvider_ResultSet_Call_destroy(&r);
    if (s != nullptr) DataProvider_Base_destroy(&s->base);
  }
};

// Runs the driver over a temporary folder. HOME points there, so that folder is the one volume the
// driver sees. Tests work through a connection inside withIndex and afterwards read the index with
// plain SQL through index or dump, without the driver in between.
class FileIndex : public SqliteEngine {
protected:
  void SetUp() override {
    SqliteEngine::SetUp();
    home = getenv("HOME") != nullptr ? getenv("HOME") : "";
    setenv("HOME", dir.c_str(), 1); // the host's one volume
  }
  void TearDown() override {
    // Put back before the base class takes the engine down, and only when it was replaced, since
    // original holds nothing until then.
    if (wrapped) run([this] { Fs_get(ctx)->services[Fs_Slot_File] = original; });
    setenv("HOME", home.c_str(), 1);
    SqliteEngine::TearDown();
  }

  // Keeps the whole service in original before changing three of its entries, because the
  // replacements call on to it. Call this before the first scan that should see hidden or failing
  // entries.
  void wrapFileService() {
    run([this] {
      Fss &s = Fs_get(ctx)->services[Fs_Slot_File];
      original = s;
      s.open = failingOpen;
      s.enumerateDirectory = rememberingEnumerate;
      s.getLastEnumInfo = hidingInfo;
    });
    wrapped = true;
    breaking = false;
  }

  DataProvider_DataSource *fileSysSource() {
    DataProvider_DataSource *d = nullptr;
    EXPECT_EQ(DataProvider_DataSource_create(dp, &d), 0);
    EXPECT_EQ(DataProvider_DataSource_registerFileSysDataProvider(d), 0);
    EXPECT_EQ(DataProvider_DataSource_setSpecifier(d, "FileSys:files.db"), 0);
    return d;
  }

  // Prepares sql, applies the parameter string (index 0) and the bound
  // texts (1, 2 …), and runs it.
  void query(DataProvider_Connection *c, const char *sql, const std::string &parameters, Query &q,
             const std::vector<std::string> &bound = {}) {
    // The first failure stops the chain and stays in q.err, while q still owns whatever was made
    // up to then.
    q.err = DataProvider_Statement_create(dp, &q.s);
    if (q.err == 0) q.err = DataProvider_ResultSet_create(dp, &q.r);
    if (q.err == 0) q.err = DataProvider_Connection_Call_prepareStatement(c, sql, q.s);
    // For a knownFiles query the parameter string names the folder, and running the query brings
    // the index up to date for it first.
    if (q.err == 0 && !parameters.empty())
      q.err = DataProvider_Statement_Call_setParameterString(q.s, 0, parameters.c_str());
    for (size_t i = 0; q.err == 0 && i < bound.size(); i++)
      q.err = DataProvider_Statement_Call_setParameterString(q.s, (int)i + 1, bound[i].c_str());
    if (q.err == 0) q.err = DataProvider_Statement_Call_executeQuery(q.s, q.r);
  }

  // Refreshes the index for a folder (a listing of it, thrown away).
  int refresh(DataProvider_Connection *c, const std::string &parameters) {
    Query q;
    // No row has id 0, so the result is empty and what remains is the scan's effect on the index.
    query(c, "SELECT id, name FROM knownFiles WHERE id = 0", parameters, q);
    return q.err;
  }

  // Runs fn with a connection to "files.db".
  void withIndex(std::function<void(DataProvider_Connection *)> fn, const char *parameters = nullptr) {
    // The connection is closed again before withIndex returns, so the SQL checks that follow read
    // a database nobody holds open.
    ASSERT_TRUE(drive([&] {
      DataProvider_DataSource *d = fileSysSource();
      DataProvider_Connection *c = nullptr;
      ASSERT_EQ(connect(d, parameters, &c), 0);
      fn(c);
      DataProvider_Base_destroy(&c->base);
      DataProvider_Base_destroy(&d->base);
    }));
  }

  std::string folder(const std::string &name) {
    fs::create_directories(path(name));
    return path(name);
  }
  // The default content is one byte, which is the size 1 seen in the expected listings.
  void write(const std::string &name, const std::string &content = "x") { std::ofstream(path(name)) << content; }

  // One line per entry: folder path, id, name, size and attributes. Entries with attribute 4 are
  // folders, and their size is shown as "-" because it depends on the host's file system.
  std::string dump() {
    return index("SELECT d.path, f.id, f.name, CASE WHEN f.attrib & 4 THEN '-' ELSE f.fileSize END, "
                            "f.attrib FROM File f JOIN Directory d ON f.dir_id = d.dir_id ORDER BY d.path, f.name");
  }

  static std::string text(DataProvider_ResultSet *r, const char *column) {
    char buffer[256] = "";
    int32_t length = sizeof buffer;
    if (DataProvider_ResultSet_Call_getStringByName(r, column, buffer, &length) != 0) return "<none>";
    return buffer;
  }

  // The rows of a query on "files.db".
  std::string index(const std::string &sql) { return rows("files.db", sql + " "); }

  std::string home;
  bool wrapped = false;
};

/* ---- the schema ------------------------------------------------------------------------------------ */

TEST_F(FileIndex, TheSchemaIsMadeKeptAtVersionSevenAndRebuiltOtherwise) {
  // Leaves out the objects SQLite makes for itself, such as sqlite_sequence and the automatic
  // indexes, so the list holds what the schema creates.
  const std::string objects = "SELECT type || ' ' || name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY "
                              "type, name";
  const std::string expected = "index AccessTime_idx\nindex Dir_idx\nindex FileSize_idx\nindex Name_idx\nindex Path_idx\n"
                               "index PresentTime_idx\nindex PrintTime_idx\n"
                               "table Directory\ntable Document\ntable File\ntable Image\ntable Thumbnail\n";
  struct Case {
    const char *name;
    int version; // 0: no file yet
    // The number of Directory rows afterwards. Each prepared file holds the one row "/kept", so 1
    // means the index was kept and 0 that it was made anew.
    const char *kept;
  } cases[] = {{"new", 0, "0\n"}, {"seven", 7, "1\n"}, {"six", 6, "0\n"}};
  for (const Case &k : cases) {
    std::string file = std::string(k.name) + ".db";
    if (k.version != 0)
      makeDb(file, "CREATE TABLE Directory ( dir_id INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT NOT NULL, "
                   "checkSum INTEGER, lastVisitedFull INTEGER, lastVisitedPartial INTEGER, search TEXT );"
                   "INSERT INTO Directory (path) VALUES ('/kept');PRAGMA user_version=" +
                       std::to_string(k.version) + ";");
    // The parameter overrides the "files.db" of the specifier, so each case works on its own file.
    std::string encoded = "databasePath=" + url(file);
    // Opening the connection is enough to create or rebuild the schema, so the callback runs no
    // query.
    withIndex([&](DataProvider_Connection *c) { EXPECT_NE(c, nullptr); }, encoded.c_str());
    EXPECT_EQ(rows(file, objects), expected) << k.name;
    EXPECT_EQ(rows(file, "PRAGMA user_version"), "7\n") << k.name;
    EXPECT_EQ(rows(file, "SELECT count(*) FROM Directory"), k.kept) << k.name;
  }
  // The creation text is stored as written (a format shared with the explorer).
  EXPECT_NE(rows("new.db", "SELECT sql FROM sqlite_master WHERE name = 'File' ")
                .find("name TEXT NOT NULL,  type INTEGER NOT NULL,  createTime"),
            std::string::npos);
}

// An index that cannot be read as the index (damaged, another program's, or
// holding what the program never makes) is kept aside as it was, beside the
// files SQLite keeps with it, and a new one is made in its place.
TEST_F(FileIndex, AnUnreadableIndexIsSetAsideAndMadeAgain) {
  const std::string objects = "SELECT type || ' ' || name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY "
                              "type, name";
  const std::string expected = "index AccessTime_idx\nindex Dir_idx\nindex FileSize_idx\nindex Name_idx\nindex Path_idx\n"
                               "index PresentTime_idx\nindex PrintTime_idx\n"
                               "table Directory\ntable Document\ntable File\ntable Image\ntable Thumbnail\n";
  // A script that makes a valid index of version 7 with the marker row "/old". The cases damage it
  // in different ways, and the marker tells a kept index (one row) from a new one (none).
  const std::string sound = std::string("c = sqlite3.connect(db)\nc.executescript('''") + FileSys_CreateScript +
                            "PRAGMA user_version=7;INSERT INTO Directory (path) VALUES (\"/old\");''')\nc.commit()\n";
  const struct {
    const char *what;
    std::string make;   // python writing db ("files.db") and what lies beside it
    // Null when the case plants nothing. Otherwise the planted file has to move aside together
    // with the index.
    const char *beside; // a file SQLite keeps beside the index, planted
  } cases[] = {
      {"random bytes", "import random\nopen(db, 'wb').write(random.Random(7).randbytes(8192))", nullptr},
      {"a header whose page size and count lie",
       sound + "c.close()\nb = bytearray(open(db, 'rb').read())\nb[16:18] = (512).to_bytes(2, 'big')\n"
               "b[28:32] = (0x7fffffff).to_bytes(4, 'big')\nopen(db, 'wb').write(bytes(b))",
       nullptr},
      {"a planted write-ahead log",
       sound + "c.execute('PRAGMA journal_mode=WAL')\nc.close()\nimport random\n"
               "open(db + '-wal', 'wb').write(random.Random(3).randbytes(4096))",
       "-wal"},
      {"tables replaced by views",
       sound + "c.executescript('DROP TABLE File; CREATE VIEW File AS SELECT 1 AS id;"
               "DROP TABLE Image; CREATE VIEW Image AS SELECT 2 AS image_id;')\nc.close()",
       nullptr},
      {"a trigger",
       sound + "c.executescript('CREATE TRIGGER hog AFTER INSERT ON Directory BEGIN "
               "SELECT count(*) FROM (WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) "
               "SELECT x FROM n); END;')\nc.close()",
       nullptr},
      {"a table with a planted CHECK",
       sound + "sql = c.execute(\"SELECT sql FROM sqlite_schema WHERE name = 'File'\").fetchone()[0]\n"
               "c.executescript('DROP TABLE File; ' + sql[:-1] + ', CHECK (length(name) < 0));')\nc.close()",
       nullptr},
      {"an index with another column",
       sound + "c.executescript('DROP INDEX Name_idx; CREATE INDEX Name_idx ON File(name, type);')\nc.close()",
       nullptr},
  };
  const std::string encoded = "databasePath=" + url("files.db");
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    // Clears what the previous case left, so a "files.db.damaged" found below comes from this
    // case.
    for (const char *name : {"files.db", "files.db-wal", "files.db.damaged", "files.db.damaged-wal"})
      fs::remove(path(name));
    // An empty result means the script ran without printing anything, errors included.
    ASSERT_EQ(py(k.make, path("files.db")), "");
    // Read before the connection opens, since opening it replaces the file.
    std::string before = Slurp(path("files.db"));
    std::string beside = k.beside != nullptr ? std::string("files.db") + k.beside : "";
    std::string besideBefore = k.beside != nullptr ? Slurp(path(beside)) : "";
    // Runs a scan as well as opening the file, so the new index is shown to work and not just to
    // exist.
    withIndex([&](DataProvider_Connection *c) { EXPECT_EQ(refresh(c, "path=" + url("")), 0); },
              encoded.c_str());
    EXPECT_EQ(rows("files.db", objects), expected);
    EXPECT_EQ(rows("files.db", "PRAGMA user_version"), "7\n");
    EXPECT_EQ(rows("files.db", "SELECT count(*) FROM Directory WHERE path = \"/old\" "), "0\n");
    EXPECT_EQ(Slurp(path("files.db.damaged")), before);
    if (k.beside != nullptr) {
      // A log left beside the new index would carry the old file's name for it, and SQLite would
      // take it for the new one's.
      EXPECT_FALSE(exists(beside));
      EXPECT_EQ(Slurp(path(std::string("files.db.damaged") + k.beside)), besideBefore);
    }
  }
  // A sound index is kept as it is.
  for (const char *name : {"files.db", "files.db.damaged"}) fs::remove(path(name));
  // The counterpart of the cases above: the same script without any damage. Without it, a driver
  // that set every index aside would pass.
  ASSERT_EQ(py(sound + "c.close()", path("files.db")), "");
  withIndex([&](DataProvider_Connection *c) { EXPECT_NE(c, nullptr); }, encoded.c_str());
  EXPECT_EQ(rows("files.db", "SELECT count(*) FROM Directory WHERE path = \"/old\" "), "1\n");
  EXPECT_FALSE(exists("files.db.damaged"));
}

// The start checks only what a start reads; a page it does not read found
// damaged by a later read runs the whole check, which sets the index aside
// (the next connection makes a new one).
TEST_F(FileIndex, ADamagedPageALaterReadFindsSetsTheIndexAside) {
  const std::string encoded = "databasePath=" + url("files.db");
  // Rows enough for File to span leaves; the last leaf's bytes overwritten.
  ASSERT_EQ(py(std::string("c = sqlite3.connect(db)\nc.executescript('''") + FileSys_CreateScript +
                   "PRAGMA user_version=7;INSERT INTO Directory (path) VALUES (\"/old\");''')\n"
                   "c.executemany('INSERT INTO File (name, type, fileSize, attrib, ranking, dir_id) VALUES (?, 0, 0, 0, "
                   "0, 1)', [('name%05d' % i,) for i in range(3000)])\nc.commit()\n"
                   "root = c.execute(\"SELECT rootpage FROM sqlite_schema WHERE name = 'File'\").fetchone()[0]\n"
                   "size = c.execute('PRAGMA page_size').fetchone()[0]\nc.close()\n"
                   "b = bytearray(open(db, 'rb').read())\nat = (root - 1) * size\nassert b[at] == 5\n"
                   "last = int.from_bytes(b[at + 8:at + 12], 'big')\n"
                   "b[(last - 1) * size:last * size] = bytes([0xA5]) * size\nopen(db, 'wb').write(bytes(b))",
               path("files.db")),
            "");
  // The script above took File's root page, checked that it is an interior table page (type 5 in
  // SQLite's file format) and followed its right-most child pointer at offset 8. The overwritten
  // page is therefore the last leaf, which reading the first names alone doesn't reach.
  std::string before = Slurp(path("files.db"));
  withIndex(
      [&](DataProvider_Connection *c) {
        // The start's checks pass: the index is kept ...
        EXPECT_FALSE(exists("files.db.damaged"));
        Query q;
        query(c, "SELECT name FROM File ORDER BY id", "", q);
        // ... until a read reaches the damaged page (the first row's read
        // loads the window, which reads to the damaged leaf).
        int err = q.err == 0 ? DataProvider_ResultSet_Call_next(q.r) : q.err;
        EXPECT_NE(err, 0);
        // Checked while the connection is still open: the index moves at the moment the damage is
        // found and not when the connection closes.
        EXPECT_TRUE(exists("files.db.damaged"));
        EXPECT_FALSE(exists("files.db"));
      },
      encoded.c_str());
  // The copy set aside is the damaged file byte for byte, with no attempt to mend it.
  EXPECT_EQ(Slurp(path("files.db.damaged")), before);
  withIndex([&](DataProvider_Connection *c) { EXPECT_NE(c, nullptr); }, encoded.c_str());
  EXPECT_EQ(rows("files.db", "SELECT count(*) FROM File"), "0\n");
}

// Memory that runs out while a sound index is opened is not damage: whichever
// allocation fails, the index is neither set aside nor dropped nor changed.
TEST_F(FileIndex, AnAllocationFailureAtTheOpenLeavesASoundIndexAsItIs) {
  const std::string encoded = "databasePath=" + url("files.db");
  ASSERT_EQ(py(std::string("c = sqlite3.connect(db)\nc.executescript('''") + FileSys_CreateScript +
                   "PRAGMA user_version=7;INSERT INTO Directory (path) VALUES (\"/old\");''')\nc.commit()\nc.close()",
               path("files.db")),
            "");
  const std::string before = Slurp(path("files.db"));
  // Declared outside the loop because the check at the end needs the last value. The loop tries
  // each n up to 1200 and then steps by 13, so later allocations are sampled: 1213, 1226 and so
  // on, staying below 20000.
  unsigned long failed = 0;
  // Every allocation of the open and the schema's check, then every 13th.
  for (unsigned long n = 1; n < 20000; n += n < 1200 ? 1 : 13) {
    // Kept for the failure messages only. An open that runs out of memory may or may not succeed,
    // and both are fine as long as the file is untouched.
    int err = -1;
    ASSERT_TRUE(drive([&] {
      DataProvider_DataSource *d = fileSysSource();
      DataProvider_Connection *c = nullptr;
      // Armed after the data source exists, so the count covers the allocations of the connect
      // alone. It is disarmed before the clean-up for the same reason.
      Pal_Mem_Test_failAllocation(n, 1);
      err = connect(d, encoded.c_str(), &c);
      failed = Pal_Mem_Test_failuresInjected();
      Pal_Mem_Test_disarm();
      // A failed connect may leave no connection, so the pointer is tested first.
      if (c != nullptr) DataProvider_Base_destroy(&c->base);
      DataProvider_Base_destroy(&d->base);
    }));
    ASSERT_FALSE(exists("files.db.damaged")) << "allocation " << n << " error " << std::hex << err;
    ASSERT_EQ(Slurp(path("files.db")), before) << "allocation " << n << " error " << std::hex << err;
    // If nothing was made to fail, the open needed fewer than n allocations and every later n
    // would run the same way.
    if (failed == 0) break; // past the open's last allocation
  }
  // Fails when the loop reached its limit while allocations were still being hit, so a longer open
  // can't shorten the coverage unnoticed.
  EXPECT_EQ(failed, 0u) << "the open made more allocations than were tried";
}

// A fresh home has no settings folder yet: the index makes it, under the
// engine's file root, when it opens; a home that is not there is not made.
TEST_F(FileIndex, TheSettingsFolderIsMadeWhenMissing) {
  // The folder lies inside the test's own home, which exists, so the missing levels below it may
  // be created.
  std::string settings = path("home/.config/kelda");
  ASSERT_FALSE(fs::exists(settings));
  run([&] {
    uint16_t *wide = ustrdupchar(settings.c_str());
    Pal_Properties_setString(ctx, ctx->properties, "Quarel_settingsPath", wide, 0);
    Pal_Mem_free(wide);
  });
  // No parameters are given, so "files.db" from the specifier is looked up in the settings folder
  // set above.
  withIndex([&](DataProvider_Connection *c) { EXPECT_NE(c, nullptr); });
  EXPECT_TRUE(fs::is_regular_file(settings + "/files.db"));
  EXPECT_EQ(rows("home/.config/kelda/files.db", "PRAGMA user_version"), "7\n");
  // A home missing from the file root is not made there: the run keeps its
  // index in memory.
  std::string stray = "/kelda-no-such-home-" + std::to_string(getpid());
  run([&] {
    uint16_t *wide = ustrdupchar((stray + "/.config/kelda").c_str());
    Pal_Properties_setString(ctx, ctx->properties, "Quarel_settingsPath", wide, 0);
    Pal_Mem_free(wide);
  });
  ASSERT_TRUE(drive([&] {
    DataProvider_DataSource *d = fileSysSource();
    DataProvider_Connection *c = nullptr;
    EXPECT_EQ(connect(d, nullptr, &c), 0);
    // The driver's SQLite handle is asked where its main database lives. SQLite gives no name, or
    // an empty one, for a database in memory.
    sqlite3 *db = c != nullptr ? FileSys_Connection_Internal_getHandle(c) : nullptr;
    ASSERT_NE(db, nullptr);
    const char *file = sqlite3_db_filename(db, "main");
    EXPECT_TRUE(file == nullptr || file[0] == 0) << file;
    if (c != nullptr) DataProvider_Base_destroy(&c->base);
    DataProvider_Base_destroy(&d->base);
  }));
  EXPECT_FALSE(fs::exists(stray));
  std::error_code ignored;
  // Removes the folder in case the expectation above failed, so that nothing stays behind in the
  // host's root.
  fs::remove_all(stray, ignored);
}

// A connection opened with "transaction=yes" has a transaction open from the start, and its commit
// opens the next one. A connection without the option has none, so a commit on it is an error.
TEST_F(FileIndex, TransactionsAndASecondConnection) {
  std::string debug;
  // Collects the debug output, where the text "CREATE TABLES" would show that the schema was made.
  Pal_Debug_setCapture([](const char *t, void *data) { *(std::string *)data += t; }, &debug);
  ASSERT_TRUE(drive([&] {
    DataProvider_DataSource *d = fileSysSource();
    DataProvider_Connection *a = nullptr, *b = nullptr;
    ASSERT_EQ(connect(d, "transaction=yes", &a), 0);
    EXPECT_EQ(d->fileSysConnections, 1);
    FileSys_ConnectionData *data = (FileSys_ConnectionData *)a->driver;
    EXPECT_EQ(data->transactionOpen, 1);
    EXPECT_EQ(DataProvider_Connection_Call_begin(a), 0);
    EXPECT_EQ(DataProvider_Connection_Call_commit(a), 0);
    EXPECT_EQ(data->transactionOpen, 1); // opened again
    // A refresh needs its own transaction.
    Query q;
    query(a, "SELECT id FROM knownFiles", "path=" + dir, q);
    // The scan has to begin a transaction itself, and SQLite doesn't nest them, so it fails while
    // the connection's own is open.
    EXPECT_EQ(q.err, DataProvider_Err_Begin);
    // Drops the output of the first connection, which did make the schema, so the search below
    // covers the second alone.
    debug.clear();
    ASSERT_EQ(connect(d, nullptr, &b), 0);
    EXPECT_EQ(debug.find("CREATE TABLES"), std::string::npos);
    EXPECT_EQ(d->fileSysConnections, 2);
    EXPECT_EQ(DataProvider_Connection_Call_commit(b), DataProvider_Err_Commit); // none open
    DataProvider_Base_destroy(&b->base);
    DataProvider_Base_destroy(&a->base);
    // The count on the data source follows its open connections: 1, 2, and 0 after both are
    // destroyed.
    EXPECT_EQ(d->fileSysConnections, 0);
    DataProvider_Base_destroy(&d->base);
  }));
  // The capture writes into the local string, so it has to be switched off before the test
  // returns.
  Pal_Debug_setCapture(nullptr, nullptr);
}

// A query on knownFiles is rewritten for paging, but just in the exact form the parser expects.
// "select" in small letters isn't recognised and reaches SQLite, which knows no such table.
// "path=?" without spaces is a syntax error, while "path = ?" is accepted. A query on a real table
// goes through unchanged.
TEST_F(FileIndex, StatementsRewriteOnlyTheQueriesTheyCanPage) {
  withIndex(
      [&](DataProvider_Connection *c) {
        struct Case {
          const char *sql;
          int err;
          // A part of the SQL that is really prepared. With windowsize=50 a page is half the
          // window, hence "LIMIT 25". Null where the prepare fails.
          const char *mainHas;
        } cases[] = {
            {"", 0, "LIMIT 25"}, // the connection's "query", half the window
            {"select id from knownFiles", DataProvider_Err_Prepare, nullptr}, // not rewritten: no such table
            {"SELECT id FROM knownFiles WHERE path=? ORDER BY name", SqlParser_Err_Syntax, nullptr},
            {"SELECT id FROM knownFiles WHERE path = ? ORDER BY name", 0, "WHERE path = ? ORDER BY name LIMIT 25"},
            {"SELECT count(*) FROM File", 0, "SELECT count(*) FROM File"},
        };
        for (const Case &k : cases) {
          DataProvider_Statement *s = nullptr;
          ASSERT_EQ(DataProvider_Statement_create(dp, &s), 0);
          EXPECT_EQ(DataProvider_Connection_Call_prepareStatement(c, k.sql, s), k.err) << k.sql;
          if (k.err == 0) {
            FileSys_StatementData *d = (FileSys_StatementData *)s->driver;
            // sqlite3_sql returns the text the statement was prepared from, which makes the
            // rewriting visible.
            EXPECT_NE(std::string(sqlite3_sql(d->main)).find(k.mainHas), std::string::npos) << sqlite3_sql(d->main);
            // A parameter string without a path lists the root.
            EXPECT_EQ(DataProvider_Statement_Call_setParameterString(s, 0, "recursive=0"), 0);
            EXPECT_STREQ(DataProvider_Base_Internal_getValue(&s->base, "path"), "file://localhost/");
          }
          DataProvider_Base_destroy(&s->base);
        }
      },
      "windowsize=50&query=SELECT%20id%20FROM%20knownFiles");
}

/* ---- listings ---------------------------------------------------------------------------------------- */

const char ListingSql[] = "SELECT id,name,type,path,fileSize,modifiedTime,attrib,accessTime,ranking FROM knownFiles "
                          "WHERE path=";
// Sorts folders (attribute 4) before archives (2) before plain files (0), then by name without
// regard to case.
const char ListingOrder[] = " ORDER BY (attrib&6) DESC, name COLLATE NOCASE";

// Walks the listing by moveTo from the first row to the last and back.
std::vector<std::string> walk(DataProvider_ResultSet *r, int rows, bool backwards, const char *column = "name") {
  std::vector<std::string> names;
  for (int i = 0; i < rows; i++) {
    // Positions start at 1. For three rows the backward walk visits 3, 2, 1.
    int n = backwards ? rows - i : i + 1;
    if (int err = DataProvider_ResultSet_Call_moveTo(r, n); err != 0) {
      // A row that can't be reached ends the walk with a marker holding its position and code, so
      // the comparison shows where paging stopped.
      names.push_back("<missing " + std::to_string(n) + ": " + std::to_string(err) + ">");
      break;
    }
    // The position is part of each entry, so a row that is right in content but served at the
    // wrong place still counts as a difference.
    names.push_back(std::to_string(n) + ":" + [&] {
      char buffer[64] = "";
      int32_t length = sizeof buffer;
      DataProvider_ResultSet_Call_getStringByName(r, column, buffer, &length);
      return std::string(buffer);
    }());
  }
  return names;
}

// Lists 1000 files and 5 folders through a window of 200 rows, once with the path written into the
// SQL and once bound, and compares both directions with the order SQLite gives directly.
TEST_F(FileIndex, AThousandFilesPageBothWaysAsTheDirectQueryOrdersThem) {
  std::string list = folder("list");
  for (int i = 0; i < 1000; i++) {
    char name[32];
    // 7919 has no factor in common with 1000, so the products give each number from 0 to 999 once
    // and no two names are alike. The creation order is scattered, and the mixed case of "aBcD"
    // puts NOCASE to the test.
    snprintf(name, sizeof name, "%c%03d.%s", "aBcD"[i % 4], (i * 7919) % 1000, i % 3 ? "doc" : "txt");
    write("list/" + std::string(name));
  }
  for (int i = 0; i < 5; i++) folder("list/sub" + std::to_string(i));
  // Index 0 holds the run with the path in the SQL, index 1 the run with it bound.
  std::vector<std::string> forward[2], backward[2];
  int32_t sizes[2] = {};
  for (int bound = 0; bound < 2; bound++) {
    withIndex([&](DataProvider_Connection *c) {
      Query q;
      // The space before "?" is needed, since the parser refuses "path=?".
      std::string sql = std::string(ListingSql) + (bound ? " ?" : "'" + list + "'") + ListingOrder;
      query(c, sql.c_str(), "windowsize=200&path=" + list, q, bound ? std::vector<std::string>{list}
                                                                   : std::vector<std::string>{});
      ASSERT_EQ(q.err, 0);
      forward[bound] = walk(q.r, 1005, false);
      backward[bound] = walk(q.r, 1005, true);
      // At most 200 of the 1005 rows may be loaded at a time, so both walks had to drop pages and
      // load them again.
      EXPECT_LE(ResultSetWindow_sizeLoaded(q.r->window), 200);
      EXPECT_EQ(DataProvider_ResultSet_Call_getSize(q.r, &sizes[bound]), 0);
    });
  }
  // The same rows straight from SQLite.
  std::string direct = index("SELECT name FROM File LEFT JOIN Directory ON File.dir_id = Directory.dir_id "
                                        "WHERE path = '" + list + "' ORDER BY (attrib&6) DESC, name COLLATE NOCASE, id");
  // Splits the output at its line ends and numbers the names from 1, in the same form as walk.
  std::vector<std::string> expected;
  size_t at = 0;
  for (int n = 1; at < direct.size(); n++) {
    size_t end = direct.find('\n', at);
    expected.push_back(std::to_string(n) + ":" + direct.substr(at, end - at));
    at = end + 1;
  }
  // Stops here on a wrong count, because the next line reads the first element.
  ASSERT_EQ(expected.size(), 1005u);
  EXPECT_EQ(expected[0].substr(0, 6), "1:sub0"); // folders first
  for (int bound = 0; bound < 2; bound++) {
    EXPECT_EQ(forward[bound], expected) << bound << " first difference at " << [&] {
      size_t i = 0;
      while (i < forward[bound].size() && i < expected.size() && forward[bound][i] == expected[i]) i++;
      return std::to_string(i) + ": " + (i < forward[bound].size() ? forward[bound][i] : "-") + " / " +
             (i < expected.size() ? expected[i] : "-");
    }();
    // The backward walk ran from 1005 to 1, so it is turned round before the comparison.
    std::vector<std::string> reversed(backward[bound].rbegin(), backward[bound].rend());
    EXPECT_EQ(reversed, expected) << bound;
    EXPECT_EQ(sizes[bound], 1005) << bound;
  }
}

// The sort column isn't among the selected ones, yet paging needs its value to find where the next
// page starts. 450 rows don't fit in a window of 200, so the walk has to cross pages both ways.
// 7919 and 450 share no factor, so the names are distinct.
TEST_F(FileIndex, AListingOrderedByAColumnItDoesNotSelectPagesToTheEnd) {
  std::string list = folder("unselected");
  for (int i = 0; i < 450; i++) write("unselected/f" + std::to_string((i * 7919) % 450) + ".doc");
  std::vector<std::string> forward, backward;
  withIndex([&](DataProvider_Connection *c) {
    Query q;
    query(c, "SELECT id, type FROM knownFiles WHERE path = ? ORDER BY name", "windowsize=200&path=" + list, q, {list});
    ASSERT_EQ(q.err, 0);
    // Compared by id, since the name isn't part of the result.
    forward = walk(q.r, 450, false, "id");
    backward = walk(q.r, 450, true, "id");
  });
  // The id settles the order of equal names, as in the paged query.
  std::string direct = index("SELECT id FROM File JOIN Directory USING (dir_id) WHERE path = '" + list +
                             "' ORDER BY name, id");
  std::vector<std::string> expected;
  size_t at = 0;
  for (int n = 1; at < direct.size(); n++) {
    size_t end = direct.find('\n', at);
    expected.push_back(std::to_string(n) + ":" + direct.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(expected.size(), 450u);
  EXPECT_EQ(forward, expected);
  EXPECT_EQ(std::vector<std::string>(backward.rbegin(), backward.rend()), expected);
}

TEST_F(FileIndex, AListingHoldsOnlyItsOwnFolder) {
  folder("one");
  folder("two");
  for (int i = 0; i < 3; i++) write("one/a" + std::to_string(i));
  for (int i = 0; i < 5; i++) write("two/b" + std::to_string(i));
  withIndex([&](DataProvider_Connection *c) {
    // The other folder is indexed first, so its five rows are already in the database when "one"
    // is listed.
    ASSERT_EQ(refresh(c, "path=" + path("two")), 0);
    for (const char *name : {"one", "two"}) {
      Query q;
      std::string sql = std::string(ListingSql) + "'" + path(name) + "'" + ListingOrder;
      query(c, sql.c_str(), "path=" + path(name), q);
      ASSERT_EQ(q.err, 0);
      int32_t size = 0;
      // Read before the walk, so the size is compared with the rows that are then really served.
      EXPECT_EQ(DataProvider_ResultSet_Call_getSize(q.r, &size), 0);
      std::set<std::string> names;
      while (DataProvider_ResultSet_Call_next(q.r) == 0) names.insert(text(q.r, "name"));
      // The set drops repeated names, so a row served twice makes it smaller than the reported
      // size.
      EXPECT_EQ((int)names.size(), size) << name;
      // The second letter tells the folders apart: 'n' is "one" with three files in a, otherwise
      // it is "two" with five in b.
      EXPECT_EQ(size, name[1] == 'n' ? 3 : 5) << name;
      for (const std::string &n : names) EXPECT_EQ(n[0], name[1] == 'n' ? 'a' : 'b') << n;
    }
  });
}

/* ---- scans ----------------------------------------------------------------------------------------------- */

TEST_F(FileIndex, ScansRecordNewChangedAndDeletedEntries) {
  // Gives "hidden.doc" and "hid.txt" the hidden attribute, which keeps them out of the expected
  // rows below.
  wrapFileService();
  folder("s/sub/deep");
  write("s/a.doc", "1");
  write("s/hidden.doc");
  write("s/pack.zip");
  write("s/sub/b.txt");
  write("s/sub/deep/c.txt");
  write("s/sub/hid.txt");
  const std::string root = path("s"), params = "recursive=1&path=" + root;
  std::string first, second;
  withIndex([&](DataProvider_Connection *c) { ASSERT_EQ(refresh(c, params), 0); });
  first = dump();
  // Hidden entries never appear; the archive is a folder (attrib 2).
  EXPECT_EQ(first, root + "|1|a.doc|1|0\n" + root + "|2|pack.zip|1|2\n" + root + "|3|sub|-|4\n" + root +
                       "/sub|4|b.txt|1|0\n" + root + "/sub|5|deep|-|4\n" + root + "/sub/deep|6|c.txt|1|0\n");
  // In the starting folder lastVisitedFull is 0, in the two folders below it is not. search is
  // NULL in all three, because the scan had no extension filter.
  EXPECT_EQ(index("SELECT path, lastVisitedFull = 0, search IS NULL FROM Directory ORDER BY path"),
            root + "|1|1\n" + root + "/sub|0|1\n" + root + "/sub/deep|0|1\n");
  // Unchanged: nothing moves.
  withIndex([&](DataProvider_Connection *c) { ASSERT_EQ(refresh(c, params), 0); });
  // The ids are part of the dump, so this also shows that no row was deleted and inserted again.
  EXPECT_EQ(dump(), first);
  // A changed size is an update of the same row; a vanished folder takes
  // everything below it.
  write("s/a.doc", "12345");
  // Three indexed entries lie in or below this folder besides its own row, and they have to go
  // from File and Directory alike.
  fs::remove_all(path("s/sub"));
  write("s/new.txt");
  withIndex([&](DataProvider_Connection *c) { ASSERT_EQ(refresh(c, params), 0); });
  // a.doc keeps id 1 and shows its new size 5, while new.txt gets 7, the next after the six ids of
  // the first scan.
  EXPECT_EQ(dump(), root + "|1|a.doc|5|0\n" + root + "|7|new.txt|1|0\n" + root + "|2|pack.zip|1|2\n");
  EXPECT_EQ(index("SELECT path FROM Directory ORDER BY path"), root + "\n");
}

// Folder names may hold the characters SQLite's GLOB treats as special. Removing such a folder
// must delete its own rows and not those of folders its name would match.
TEST_F(FileIndex, FoldersNamedLikePatternsRemoveOnlyTheirOwnRows) {
  // Each folder holds a folder "in" with a file "f": a pattern "p/a*/*"
  // would reach "p/ab/in".
  for (const char *name : {"a*", "a?", "[x]", "ab", "x", "a"}) {
    folder(std::string("p/") + name + "/in");
    write(std::string("p/") + name + "/in/f");
  }
  const std::string root = path("p"), params = "recursive=1&path=" + root;
  withIndex([&](DataProvider_Connection *c) { ASSERT_EQ(refresh(c, params), 0); });
  // The starting folder, six folders in it and an "in" in each: 1 + 6 + 6 = 13.
  EXPECT_EQ(index("SELECT count(*) FROM Directory"), "13\n");
  // Read as patterns, "a*" would also cover "a" and "ab", "[x]" would cover "x" instead of itself,
  // and "a?" would cover "ab".
  for (const char *gone : {"a*", "[x]", "a?"}) {
    fs::remove_all(path(std::string("p/") + gone));
    withIndex([&](DataProvider_Connection *c) { ASSERT_EQ(refresh(c, params), 0); });
    // substr counts from 1, so this start drops the root and leaves texts such as "/ab/in".
    std::string from = std::to_string(root.size() + 1);
    std::string dirs = index("SELECT substr(path, " + from + ") FROM Directory ORDER BY path");
    std::string files =
        index("SELECT substr(path, " + from + ") FROM File JOIN Directory USING (dir_id) WHERE name = 'f' ORDER BY path");
    // The line end belongs to the search text, so just a whole path matches.
    EXPECT_EQ(dirs.find(std::string("/") + gone + "/in\n"), std::string::npos) << gone;
    for (const char *stays : {"ab", "x", "a"}) {
      EXPECT_NE(dirs.find(std::string("/") + stays + "/in\n"), std::string::npos) << gone << " took " << stays;
      EXPECT_NE(files.find(std::string("/") + stays + "/in\n"), std::string::npos) << gone << " took " << stays;
    }
  }
}

// The starting path is stored as it was given, with its slash, and the name of a subfolder is
// joined without adding a second one.
TEST_F(FileIndex, AFolderGivenWithATrailingSeparatorHasNoDoubleOne) {
  folder("t/sub");
  write("t/sub/f");
  const std::string root = path("t") + "/", params = "recursive=1&path=" + root;
  withIndex([&](DataProvider_Connection *c) { ASSERT_EQ(refresh(c, params), 0); });
  EXPECT_EQ(index("SELECT path FROM Directory ORDER BY path"), root + "\n" + root + "sub\n");
  // The removal must build the subfolder's path the same way as the insertion did, or its rows
  // would stay in the index.
  fs::remove_all(path("t/sub"));
  withIndex([&](DataProvider_Connection *c) { ASSERT_EQ(refresh(c, params), 0); });
  EXPECT_EQ(index("SELECT path FROM Directory ORDER BY path"), root + "\n");
  EXPECT_EQ(index("SELECT count(*) FROM File"), "0\n");
}

// A folder that can't be read says nothing about its files, so its rows must stay. Treating the
// error as an empty folder would delete them all.
TEST_F(FileIndex, AFolderThatFailsToListKeepsItsRows) {
  wrapFileService();
  folder("k/brokenlater");
  write("k/brokenlater/kept.doc");
  write("k/top.doc");
  const std::string root = path("k");
  withIndex([&](DataProvider_Connection *c) { ASSERT_EQ(refresh(c, "recursive=1&path=" + root), 0); });
  std::string before = dump();
  // Makes sure the row was indexed in the first place. Otherwise the check at the end would blame
  // the failed scan for a row that never existed.
  ASSERT_NE(before.find("kept.doc"), std::string::npos);
  // "broken" in the path now fails every open of the folder.
  breaking = true;
  // Created before the failing scan: finding it in the index afterwards shows that the scan went
  // on past the subfolder.
  write("k/new.doc");
  withIndex([&](DataProvider_Connection *c) {
    // A subfolder's failure leaves its rows; the refresh goes on.
    EXPECT_EQ(refresh(c, "recursive=1&path=" + root), 0);
    // The starting folder's failure is the refresh's result.
    EXPECT_EQ(refresh(c, "path=" + root + "/brokenlater"), File_Err_Read);
  });
  std::string after = dump();
  EXPECT_NE(after.find("kept.doc"), std::string::npos) << after;
  EXPECT_NE(after.find("new.doc"), std::string::npos) << after;
}

// The size is 5 * 2^30 + 1 bytes. Cut to 32 bits it would be stored as 1073741825, so the check
// finds a lost upper half. The file is sparse and takes up hardly any disk space.
TEST_F(FileIndex, ASparseFileAboveFourGigabytesKeepsItsSize) {
  folder("big");
  write("big/huge.bin", "");
  fs::resize_file(path("big/huge.bin"), 5368709121ull);
  withIndex([&](DataProvider_Connection *c) { ASSERT_EQ(refresh(c, "path=" + path("big")), 0); });
  EXPECT_EQ(index("SELECT fileSize FROM File WHERE name = 'huge.bin'"), "5368709121\n");
  fs::remove(path("big/huge.bin"));
}

// The extension filter applies to files: "b.txt" is left out, while the folder "sub" is listed
// although it matches neither extension.
TEST_F(FileIndex, APartialScanListsMatchingNamesAndFolders) {
  folder("e/sub");
  write("e/a.doc");
  write("e/b.txt");
  withIndex([&](DataProvider_Connection *c) { ASSERT_EQ(refresh(c, "extensions=.doc,.xls&path=" + path("e")), 0); });
  EXPECT_EQ(index("SELECT name FROM File ORDER BY name"), "a.doc\nsub\n");
  // The filter is stored with the folder and lastVisitedFull is 0, which marks the folder as not
  // fully indexed.
  EXPECT_EQ(index("SELECT search, lastVisitedFull FROM Directory"), ".doc,.xls|0\n");
}

// A filtered scan may add to a fully indexed folder but must not take its silence about other
// names for a deletion: b.txt doesn't match ".doc" and still stays.
TEST_F(FileIndex, AFilteredScanOfAFullyIndexedFolderKeepsTheOtherNames) {
  folder("m");
  write("m/a.doc");
  write("m/b.txt");
  const std::string params = "path=" + path("m");
  withIndex([&](DataProvider_Connection *c) { ASSERT_EQ(refresh(c, params), 0); });
  write("m/c.doc");
  withIndex([&](DataProvider_Connection *c) { ASSERT_EQ(refresh(c, "extensions=.doc&" + params), 0); });
  EXPECT_EQ(index("SELECT name FROM File ORDER BY name"), "a.doc\nb.txt\nc.doc\n");
  // search stays NULL, so the folder still counts as fully indexed and isn't narrowed to the
  // filter of the last scan.
  EXPECT_EQ(index("SELECT search IS NULL FROM Directory"), "1\n");
  // The next full scan sees the whole folder again.
  write("m/b.txt", "longer");
  withIndex([&](DataProvider_Connection *c) { ASSERT_EQ(refresh(c, params), 0); });
  // The size of b.txt changes from 1 to 6, the length of "longer", so the full scan looked at the
  // file the filter had passed over.
  EXPECT_EQ(index("SELECT name, fileSize FROM File ORDER BY name"), "a.doc|1\nb.txt|6\nc.doc|1\n");
}

/* ---- write-back ------------------------------------------------------------------------------------------ */

TEST_F(FileIndex, RowsRenameMoveCreateAndDeleteTheirFiles) {
  // Creates the parent "w" as well. The apostrophe in the file names is deliberate: it would end
  // an SQL string if a name were pasted into a statement unquoted.
  folder("w/other");
  write("w/Bob's notes.doc", "notes");
  const std::string root = path("w"), other = path("w/other");
  withIndex([&](DataProvider_Connection *c) {
    ASSERT_EQ(refresh(c, "recursive=1&path=" + root), 0);
    Query q;
    std::string sql = std::string("SELECT id, name, path, fileSize FROM knownFiles WHERE path = ?") + ListingOrder;
    query(c, sql.c_str(), "path=" + root, q, {root});
    ASSERT_EQ(q.err, 0);
    // Row 1 is the folder "other", since folders sort first, so the file is row 2.
    ASSERT_EQ(DataProvider_ResultSet_Call_moveTo(q.r, 2), 0);
    // Stops the test if the order is different, before the wrong entry gets renamed.
    ASSERT_EQ(text(q.r, "name"), "Bob's notes.doc");
    // Refused names change nothing.
    for (const char *bad : {"a/b.doc", "..", ".", "a\\b", ""}) {
      // Setting a value doesn't check it. The name is judged when updateRow writes the row back.
      EXPECT_EQ(DataProvider_ResultSet_Call_setStringByName(q.r, "name", bad), 0);
      EXPECT_EQ(DataProvider_ResultSet_Call_updateRow(q.r), FileSys_Err_BadName) << bad;
    }
    // The row can still be edited after the refusals, and this value takes the place of the last
    // refused one.
    EXPECT_EQ(DataProvider_ResultSet_Call_setStringByName(q.r, "name", "Bob's notes (2).doc"), 0);
    EXPECT_EQ(DataProvider_ResultSet_Call_updateRow(q.r), 0);
    EXPECT_TRUE(exists("w/Bob's notes (2).doc"));
    // A path outside every volume is refused.
    EXPECT_EQ(DataProvider_ResultSet_Call_setStringByName(q.r, "path", "/etc"), 0);
    // Only the temporary folder is a volume here, so "/etc" lies outside it.
    EXPECT_EQ(DataProvider_ResultSet_Call_updateRow(q.r), FileSys_Err_BadName);
    // This path leads back to the same folder, but it is refused because of its ".." part.
    EXPECT_EQ(DataProvider_ResultSet_Call_setStringByName(q.r, "path", (root + "/../w").c_str()), 0);
    EXPECT_EQ(DataProvider_ResultSet_Call_updateRow(q.r), FileSys_Err_BadName);
    // A new path on an existing row moves the file. This is accepted because the folder is inside
    // the volume and written without detours.
    EXPECT_EQ(DataProvider_ResultSet_Call_setStringByName(q.r, "path", other.c_str()), 0);
    EXPECT_EQ(DataProvider_ResultSet_Call_updateRow(q.r), 0);
    EXPECT_TRUE(exists("w/other/Bob's notes (2).doc"));
    // A new row makes its file and lands with its id.
    EXPECT_EQ(DataProvider_ResultSet_Call_insertRow(q.r), 0);
    EXPECT_EQ(DataProvider_ResultSet_Call_setString(q.r, -2, "name"), 0);
    EXPECT_EQ(DataProvider_ResultSet_Call_setString(q.r, 2, "Bob's new.doc"), 0);
    EXPECT_EQ(DataProvider_ResultSet_Call_updateRow(q.r), 0);
    int64_t id = 0;
    // The id is read from the row just written, without running the query again, so the update
    // must have brought it back into the window.
    EXPECT_EQ(DataProvider_ResultSet_Call_getLong(q.r, 1, &id), 0);
    EXPECT_GT(id, 0);
    uint32_t category = 0, rank = 0;
    // Type and ranking of a new row come from the file's extension, so any name ending in ".doc"
    // gives the expected values.
    uint32_t type = FilePath_fileType("x.doc", &category, &rank) | category;
    EXPECT_EQ(index("SELECT id, type, ranking FROM File WHERE name = 'Bob''s new.doc'"),
              std::to_string(id) + "|" + std::to_string(type) + "|" + std::to_string(rank) + "\n");
    // No path was set on the new row, so the file goes to the folder of the listing.
    EXPECT_TRUE(exists("w/Bob's new.doc"));
    // A name with a NUL inside (a blob value) is refused.
    EXPECT_EQ(DataProvider_ResultSet_Call_insertRow(q.r), 0);
    // The length 3 is passed along, so the value reaches the check whole. Taken as a C string it
    // would end at the NUL and look like the valid name "a".
    EXPECT_EQ(DataProvider_ResultSet_Call_setBlob(q.r, 2, "a\0b", 3), 0);
    EXPECT_EQ(DataProvider_ResultSet_Call_updateRow(q.r), FileSys_Err_BadName);
  });
  // Deleting the row deletes the file, then the row.
  withIndex([&](DataProvider_Connection *c) {
    Query q;
    // The doubled quote is SQL's way of writing an apostrophe inside a string.
    query(c, "SELECT id, name FROM knownFiles WHERE name = 'Bob''s new.doc'", "path=" + root, q);
    ASSERT_EQ(q.err, 0);
    ASSERT_EQ(DataProvider_ResultSet_Call_first(q.r), 0);
    EXPECT_EQ(DataProvider_ResultSet_Call_deleteRow(q.r), 0);
  });
  EXPECT_FALSE(exists("w/Bob's new.doc"));
  EXPECT_EQ(index("SELECT count(*) FROM File WHERE name = 'Bob''s new.doc'"), "0\n");
  // A crafted name is a name like any other: no row of another file moved.
  EXPECT_EQ(index("SELECT name, path FROM File JOIN Directory USING (dir_id) WHERE name LIKE 'Bob%'"),
            "Bob's notes (2).doc|" + other + "\n");
}

// A thumbnail has its own id and names its file in file_id. Writing thumbWidth must go by the
// file, and a file without a thumbnail gets a new row.
TEST_F(FileIndex, AThumbnailChangeReachesTheRowOfItsFile) {
  folder("th");
  for (const char *name : {"a.jpg", "b.jpg", "c.jpg"}) write(std::string("th/") + name);
  const std::string root = path("th");
  withIndex([&](DataProvider_Connection *c) { ASSERT_EQ(refresh(c, "path=" + root), 0); });
  // The ids are needed as they stand, because the thumbnails planted next refer to files 1 and 3.
  ASSERT_EQ(index("SELECT id, name FROM File ORDER BY id"), "1|a.jpg\n2|b.jpg\n3|c.jpg\n");
  // Thumbnails numbered apart from their files: a's is thumbnail 3, c's 1.
  makeDb("files.db", "INSERT INTO Thumbnail (thumb_id, thumbWidth, file_id) VALUES (1, 10, 3), (3, 30, 1);");
  withIndex([&](DataProvider_Connection *c) {
    Query q;
    query(c, "SELECT id, name, thumbWidth FROM knownFiles WHERE path = ? ORDER BY name", "path=" + root, q, {root});
    ASSERT_EQ(q.err, 0);
    // The new widths are 71 and 72. Had the update used a.jpg's file id 1 as a thumbnail id, it
    // would have changed the thumbnail of c.jpg.
    for (int n : {1, 2}) { // a.jpg, then b.jpg which has no thumbnail yet
      ASSERT_EQ(DataProvider_ResultSet_Call_moveTo(q.r, n), 0);
      EXPECT_EQ(DataProvider_ResultSet_Call_setIntByName(q.r, "thumbWidth", 70 + n), 0);
      EXPECT_EQ(DataProvider_ResultSet_Call_updateRow(q.r), 0);
    }
  });
  // a.jpg keeps thumbnail 3 with the new width, b.jpg gets the new number 4, and c.jpg still has
  // its 10.
  EXPECT_EQ(index("SELECT file_id, thumb_id, thumbWidth FROM Thumbnail ORDER BY file_id"),
            "1|3|71\n2|4|72\n3|1|10\n");
}

/* ---- metadata ------------------------------------------------------------------------------------------------ */

TEST_F(FileIndex, MetadataListsTheCatalogueAndTheVolumes) {
  withIndex([&](DataProvider_Connection *c) {
    DataProvider_MetaData *m = nullptr;
    ASSERT_EQ(DataProvider_MetaData_create(dp, &m), 0);
    ASSERT_EQ(DataProvider_Connection_Call_getDatabaseMetadata(c, m), 0);
    Query cat;
    ASSERT_EQ(DataProvider_Statement_create(dp, &cat.s), 0);
    ASSERT_EQ(DataProvider_ResultSet_create(dp, &cat.r), 0);
    ASSERT_EQ(DataProvider_MetaData_Call_getCatalogues(m, cat.s, cat.r), 0);
    std::vector<std::string> sources;
    while (DataProvider_ResultSet_Call_next(cat.r) == 0)
      sources.push_back(text(cat.r, "source_name") + " " + text(cat.r, "name"));
    // Fifteen schema entries (with sqlite_sequence and two automatic
    // indexes), then the one volume.
    ASSERT_EQ(sources.size(), 16u) << testing::PrintToString(sources);
    // The volume comes after the schema entries and is the folder HOME was set to.
    EXPECT_EQ(sources.back(), "filesys " + std::string("file://localhost") + dir) << testing::PrintToString(sources);
    Query tables;
    ASSERT_EQ(DataProvider_Statement_create(dp, &tables.s), 0);
    ASSERT_EQ(DataProvider_ResultSet_create(dp, &tables.r), 0);
    ASSERT_EQ(DataProvider_MetaData_Call_getTables(m, "volumes", nullptr, nullptr, tables.s, tables.r), 0);
    ASSERT_EQ(DataProvider_ResultSet_Call_next(tables.r), 0);
    EXPECT_EQ(text(tables.r, "type"), "root");
    EXPECT_EQ(text(tables.r, "name"), "file://localhost" + dir);
    // Just checks that the column exists and can be read, since its value depends on the host.
    EXPECT_NE(text(tables.r, "accountName"), "<none>");
    // A second row would mean a second volume.
    EXPECT_NE(DataProvider_ResultSet_Call_next(tables.r), 0);
    Query all;
    ASSERT_EQ(DataProvider_Statement_create(dp, &all.s), 0);
    ASSERT_EQ(DataProvider_ResultSet_create(dp, &all.r), 0);
    // With "*" the tables and the volume come in one result. The schema's indexes are not tables
    // and are left out, hence 7 rows and not 16.
    ASSERT_EQ(DataProvider_MetaData_Call_getTables(m, "*", nullptr, "*", all.s, all.r), 0);
    std::vector<std::string> names;
    while (DataProvider_ResultSet_Call_next(all.r) == 0) names.push_back(text(all.r, "name"));
    ASSERT_EQ(names.size(), 7u); // five tables, sqlite_sequence, the volume
    EXPECT_EQ(names[0], "Directory");
    DataProvider_Base_destroy(&m->base);
  });
}

} // namespace
