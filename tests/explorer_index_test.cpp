// A document index ("files.db" in the settings folder) that cannot be read:
// the viewer, started on it headless, sets it aside, says so in one line,
// makes a new one and lists my documents as it does with a fresh index. The
// damaged indexes: random bytes, a header whose page size and page count
// lie, a planted write-ahead log, tables replaced by views, a trigger that
// would run a query without end, and a table with a planted CHECK. An index
// that cannot be opened at all (a folder, a FIFO, a device, a socket or a
// link out of the file folder in its place) is set aside the same way;
// where nothing can be set aside (the settings folder cannot be written,
// files.db.damaged is a folder, the settings folder is a plain file) the run
// goes on with an index in memory, says so in one line, and my documents
// lists as well.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tests/dashboard_road.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace fs = std::filesystem;

namespace {

const int64_t Clock = 1797000000;         // the fixed wall clock
const int MyDocumentsX = 168, MyDocumentsY = 156; // the first cell of home's listing
const int ListingTop = 110;                       // the listing's top, below the bars
const char *Said = "The document index files.db could not be read: it is kept as files.db.damaged and a new one "
                   "is made";
const char *InMemory = "The document index files.db could not be opened: this run keeps its index in memory";

class ExplorerIndex : public ::testing::Test {
protected:
  void SetUp() override {
    char dir[] = "/tmp/kelda-explorer-index-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    folder = dir;
    root = folder / "files";
    settings = root / "home" / ".config" / "kelda";
    fs::create_directories(root / "home" / "Documents");
    fs::create_directories(settings);
    std::ofstream(root / "home" / "Documents" / "notes.txt") << "notes\n";
    std::ofstream(root / "home" / "Documents" / "letter.txt") << "letter\n";
  }
  void TearDown() override {
    if (immutable) (void)system(("chattr -i '" + settings.string() + "' 2>/dev/null").c_str());
    std::error_code ignored; // the settings folder may be gone or a file
    fs::permissions(settings, fs::perms::owner_all, fs::perm_options::add, ignored);
    if (!HasFailure() && getenv("KELDA_OPEN_KEEP") == nullptr) fs::remove_all(folder);
    else fprintf(stderr, "kept for a look: %s\n", folder.c_str());
  }
  // Starts the viewer, goes from the dashboard into my documents and takes
  // its picture as png.
  ViewerRun toMyDocuments(const fs::path &png) {
    int t = 0;
    std::string s = DashboardRoad_toExplorer(&t);
    s += std::to_string(++t) + " wait idle 30000\n";
    std::string at = " 0 " + std::to_string(MyDocumentsX) + " " + std::to_string(MyDocumentsY) + "\n";
    s += std::to_string(++t) + " touch down" + at;
    s += std::to_string(++t) + " touch up" + at;
    s += std::to_string(++t) + " wait idle 30000\n";
    s += std::to_string(t) + " screenshot " + png.string() + "\n";
    s += std::to_string(++t) + " exit\n";
    std::ofstream(folder / "script") << s;
    return ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", (folder / "script").string()},
                          {"HOME=/home", "TZ=UTC", "KELDA_FIXED_TIME=" + std::to_string(Clock),
                           "KELDA_DIRECTORY=" + root.string(),
                           std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  }
  // Runs a python3 program with db the index's path.
  void python(const std::string &program) {
    std::ofstream(folder / "make.py") << "import sqlite3, random\ndb = '" << (settings / "files.db").string()
                                      << "'\n" << program << "\n";
    ASSERT_EQ(system(("/usr/bin/python3 " + (folder / "make.py").string()).c_str()), 0);
  }
  // Whether my documents in png lists as in want, below the bars (whose
  // sliding in the picture may have caught at another step).
  void expectListing(const OpenHarness_Image &want, const fs::path &png) {
    OpenHarness_Image got;
    ASSERT_TRUE(OpenHarness_readPng(png.string(), &got));
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    int differing = 0;
    for (int y = ListingTop; y < got.height; y++)
      for (int x = 0; x < got.width; x++) differing += got.at(x, y) != want.at(x, y);
    EXPECT_EQ(differing, 0) << "my documents differs from the fresh index's: " << png;
  }
  // Makes the settings folder one the viewer cannot write: immutable when
  // run as root (whom permissions do not stop), else without write bits.
  bool makeUnwritable() {
    if (geteuid() != 0) {
      fs::permissions(settings, fs::perms::owner_read | fs::perms::owner_exec);
      return true;
    }
    immutable = system(("chattr +i '" + settings.string() + "' 2>/dev/null").c_str()) == 0;
    return immutable;
  }
  fs::path folder, root, settings;
  bool immutable = false;
};

TEST_F(ExplorerIndex, AnUnreadableIndexIsSetAsideAndMyDocumentsListsAsWithANewOne) {
  // The picture of my documents with a fresh index.
  ViewerRun fresh = toMyDocuments(folder / "fresh.png");
  ASSERT_TRUE(WIFEXITED(fresh.status) && WEXITSTATUS(fresh.status) == 0) << fresh.out;
  EXPECT_EQ(OpenHarness_count(fresh.out, Said), 0) << fresh.out;
  OpenHarness_Image want;
  ASSERT_TRUE(OpenHarness_readPng((folder / "fresh.png").string(), &want));

  // The index that run made is the sound one the damaged ones start from.
  ASSERT_TRUE(fs::exists(settings / "files.db"));
  fs::copy_file(settings / "files.db", folder / "sound.db");
  const std::string sound = "import shutil\nshutil.copyfile('" + (folder / "sound.db").string() +
                            "', db)\nc = sqlite3.connect(db)\n";
  const struct {
    const char *what;
    std::string make;
  } cases[] = {
      {"random", "open(db, 'wb').write(random.Random(7).randbytes(8192))"},
      {"header", sound + "c.close()\nb = bytearray(open(db, 'rb').read())\nb[16:18] = (512).to_bytes(2, 'big')\n"
                         "b[28:32] = (0x7fffffff).to_bytes(4, 'big')\nopen(db, 'wb').write(bytes(b))"},
      {"wal", sound + "c.execute('PRAGMA journal_mode=WAL')\nc.close()\n"
                      "open(db + '-wal', 'wb').write(random.Random(3).randbytes(4096))"},
      {"views", sound + "c.executescript('DROP TABLE File; CREATE VIEW File AS SELECT 1 AS id;"
                        "DROP TABLE Directory; CREATE VIEW Directory AS SELECT 2 AS dir_id;')\nc.close()"},
      {"trigger", sound + "c.executescript('CREATE TRIGGER hog BEFORE INSERT ON Directory BEGIN "
                          "SELECT count(*) FROM (WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) "
                          "SELECT x FROM n); END;')\nc.close()"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    for (const char *name : {"files.db", "files.db-wal", "files.db-journal", "files.db.damaged", "files.db.damaged-wal"})
      fs::remove(settings / name);
    python(k.make);
    std::string png = std::string(k.what) + ".png";
    ViewerRun damaged = toMyDocuments(folder / png);
    ASSERT_TRUE(WIFEXITED(damaged.status) && WEXITSTATUS(damaged.status) == 0) << damaged.out;
    EXPECT_EQ(OpenHarness_count(damaged.out, Said), 1) << damaged.out;
    EXPECT_TRUE(fs::exists(settings / "files.db.damaged"));
    // My documents lists its two files, as with the fresh index.
    expectListing(want, folder / png);
  }
}

TEST_F(ExplorerIndex, AnIndexThatCannotBeOpenedNeverLeavesMyDocumentsEmpty) {
  ViewerRun fresh = toMyDocuments(folder / "fresh.png");
  ASSERT_TRUE(WIFEXITED(fresh.status) && WEXITSTATUS(fresh.status) == 0) << fresh.out;
  OpenHarness_Image want;
  ASSERT_TRUE(OpenHarness_readPng((folder / "fresh.png").string(), &want));
  fs::copy_file(settings / "files.db", folder / "sound.db");
  const fs::path db = settings / "files.db";
  const fs::path outside = folder / "outside.db"; // beside the file folder, not in it
  std::ofstream(outside) << "another program's file";
  enum Outcome { SetAside, Memory };
  const struct {
    const char *what;
    Outcome outcome;
    std::function<std::string()> make; // empty, or why the case cannot be made here
  } cases[] = {
      {"folder", SetAside, [&] { fs::create_directory(db); return std::string(); }},
      {"fifo", SetAside, [&] { return mkfifo(db.c_str(), 0600) == 0 ? "" : "no FIFO"; }},
      {"device", SetAside,
       [&] { return mknod(db.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0 ? "" : "no device node may be made"; }},
      {"socket", SetAside,
       [&] {
         int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address = {};
         address.sun_family = AF_UNIX;
         snprintf(address.sun_path, sizeof address.sun_path, "%s", db.c_str());
         bool made = fd >= 0 && bind(fd, (sockaddr *)&address, sizeof address) == 0;
         if (fd >= 0) close(fd);
         return made ? "" : "no socket (path too long?)";
       }},
      {"link", SetAside, [&] { fs::create_symlink(outside, db); return std::string(); }},
      {"check", SetAside,
       [&] {
         fs::copy_file(folder / "sound.db", db);
         python("c = sqlite3.connect(db)\nsql = c.execute(\"SELECT sql FROM sqlite_schema WHERE name = 'File'\")"
                ".fetchone()[0]\nc.executescript('DROP TABLE File; ' + sql[:-1] + ', CHECK (length(name) < 0))')\n"
                "c.close()");
         return std::string();
       }},
      {"unwritable", Memory,
       [&] {
         std::ofstream(db) << std::string(8192, 'x');
         return makeUnwritable() ? "" : "the settings folder cannot be made unwritable";
       }},
      {"damaged-folder", Memory,
       [&] {
         std::ofstream(db) << std::string(8192, 'x');
         fs::create_directories(settings / "files.db.damaged" / "kept");
         return std::string();
       }},
      {"settings-file", Memory,
       [&] {
         fs::remove_all(settings);
         std::ofstream(settings) << "not a folder\n";
         return std::string();
       }},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    if (immutable) (void)system(("chattr -i '" + settings.string() + "'").c_str());
    immutable = false;
    if (!fs::is_directory(fs::symlink_status(settings))) fs::remove(settings);
    fs::create_directories(settings);
    fs::permissions(settings, fs::perms::owner_all, fs::perm_options::add);
    for (const char *name : {"files.db", "files.db-wal", "files.db-journal", "files.db.damaged"})
      fs::remove_all(settings / name);
    std::string skipped = k.make();
    if (!skipped.empty()) {
      fprintf(stderr, "[ SKIPPED  ] %s: %s\n", k.what, skipped.c_str());
      continue;
    }
    std::string png = std::string(k.what) + ".png";
    ViewerRun run = toMyDocuments(folder / png);
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
    EXPECT_EQ(OpenHarness_count(run.out, Said), k.outcome == SetAside ? 1 : 0) << run.out;
    EXPECT_EQ(OpenHarness_count(run.out, InMemory), k.outcome == Memory ? 1 : 0) << run.out;
    EXPECT_EQ(OpenHarness_count(run.out, "could not start"), 0) << run.out;
    if (k.outcome == SetAside) {
      EXPECT_TRUE(fs::exists(fs::symlink_status(settings / "files.db.damaged")));
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(db)));
    }
    expectListing(want, folder / png);
  }
  // The link was moved, not what it led to.
  std::ifstream in(outside);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            "another program's file");
}

// A file SQLite keeps beside the index planted as a folder, a FIFO, a
// device or a socket beside a sound index: a rollback journal or a
// write-ahead log the index cannot be opened past sets the index aside with
// it and a new one is made; shared memory an index without a log never
// reads is left alone. Either way the home screen starts and my documents
// lists as with a fresh index.
TEST_F(ExplorerIndex, AStrayFileBesideASoundIndexNeverLeavesMyDocumentsEmpty) {
  ViewerRun fresh = toMyDocuments(folder / "fresh.png");
  ASSERT_TRUE(WIFEXITED(fresh.status) && WEXITSTATUS(fresh.status) == 0) << fresh.out;
  OpenHarness_Image want;
  ASSERT_TRUE(OpenHarness_readPng((folder / "fresh.png").string(), &want));
  fs::copy_file(settings / "files.db", folder / "sound.db");
  // Each kind of planted file, made at a path: empty, or why it cannot be
  // made here.
  const std::function<std::string(const fs::path &)> folderAt = [](const fs::path &p) {
    fs::create_directory(p);
    return std::string();
  };
  const std::function<std::string(const fs::path &)> fifoAt = [](const fs::path &p) {
    return std::string(mkfifo(p.c_str(), 0600) == 0 ? "" : "no FIFO");
  };
  const std::function<std::string(const fs::path &)> deviceAt = [](const fs::path &p) {
    return std::string(mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0 ? "" : "no device node may be made");
  };
  const std::function<std::string(const fs::path &)> socketAt = [](const fs::path &p) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "%s", p.c_str());
    bool made = fd >= 0 && bind(fd, (sockaddr *)&address, sizeof address) == 0;
    if (fd >= 0) close(fd);
    return std::string(made ? "" : "no socket (path too long?)");
  };
  const struct {
    const char *beside, *kind;
    std::function<std::string(const fs::path &)> make;
    bool setAside;
  } cases[] = {
      {"-journal", "folder", folderAt, true}, {"-journal", "fifo", fifoAt, true},
      {"-journal", "device", deviceAt, true}, {"-journal", "socket", socketAt, true},
      {"-shm", "folder", folderAt, false},    {"-shm", "fifo", fifoAt, false},
      {"-shm", "device", deviceAt, false},    {"-shm", "socket", socketAt, false},
      {"-wal", "fifo", fifoAt, true},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(std::string(k.beside) + " " + k.kind);
    for (const char *name : {"files.db", "files.db-wal", "files.db-journal", "files.db-shm", "files.db.damaged",
                             "files.db.damaged-wal", "files.db.damaged-journal", "files.db.damaged-shm"})
      fs::remove_all(settings / name);
    fs::copy_file(folder / "sound.db", settings / "files.db");
    const fs::path planted = settings / (std::string("files.db") + k.beside);
    std::string skipped = k.make(planted);
    if (!skipped.empty()) {
      fprintf(stderr, "[ SKIPPED  ] %s: %s\n", k.kind, skipped.c_str());
      continue;
    }
    std::string png = std::string(k.kind) + k.beside + ".png";
    ViewerRun run = toMyDocuments(folder / png);
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
    EXPECT_EQ(OpenHarness_count(run.out, "could not start"), 0) << run.out;
    EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
    EXPECT_EQ(OpenHarness_count(run.out, Said), k.setAside ? 1 : 0) << run.out;
    EXPECT_EQ(OpenHarness_count(run.out, InMemory), 0) << run.out;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(settings / "files.db")));
    if (k.setAside) {
      EXPECT_TRUE(fs::exists(fs::symlink_status(settings / "files.db.damaged")));
      EXPECT_TRUE(fs::exists(fs::symlink_status(settings / (std::string("files.db.damaged") + k.beside))));
      EXPECT_FALSE(fs::exists(fs::symlink_status(planted)));
    }
    expectListing(want, folder / png);
  }
}

} // namespace
