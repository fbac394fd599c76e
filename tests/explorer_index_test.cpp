// A document index ("files.db" in the settings folder) that cannot be read:
// the viewer, started on it headless, sets it aside, says so in one line,
// makes a new one and lists my documents as it does with a fresh index. The
// damaged indexes: random bytes, a header whose page size and page count
// lie, a planted write-ahead log, tables replaced by views, and a trigger
// that would run a query without end.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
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
  fs::path folder, root, settings;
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
    // My documents lists its two files, as with the fresh index (below the
    // bars, whose sliding in the picture may have caught at another step).
    OpenHarness_Image got;
    ASSERT_TRUE(OpenHarness_readPng((folder / png).string(), &got));
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    int differing = 0;
    for (int y = ListingTop; y < got.height; y++)
      for (int x = 0; x < got.width; x++) differing += got.at(x, y) != want.at(x, y);
    EXPECT_EQ(differing, 0) << "my documents differs from the fresh index's: " << png;
  }
}

} // namespace
