// The gallery's "data" screen over an SQLite database, through the host's
// real entry, headless: the settings folder holds a database python3's
// sqlite3 wrote, and the settings file asks (property "DbDelete") for two
// other databases of the folder to be deleted at the start. The start
// deletes both and their journals; the screen lists the table's rows; the
// process ends clean.
#include <gtest/gtest.h>

#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace {

// Writes text as a UTF-16LE file with a byte-order mark.
std::string readUtf16(const std::string &path) {
  // Reads byte pairs, low byte first, and keeps the low byte where the high one is 0: 44 00 gives
  // "D", while the mark FF FE is dropped because FE is not 0. A file that can't be opened gives an
  // empty string.
  std::string text;
  std::ifstream f(path, std::ios::binary);
  int lo, hi;
  while ((lo = f.get()) != EOF && (hi = f.get()) != EOF)
    if (hi == 0) text.push_back((char)lo);
  return text;
}

// Runs the gallery with only the environment listed here, nothing inherited, and returns its
// stdout and stderr merged. If the spawn fails, *status keeps the caller's value.
std::string runGallery(const std::string &home, const std::string &script, int *status) {
  std::vector<std::string> env = {"HOME=" + home,
                                  std::string("LSAN_OPTIONS=suppressions=") + KELDA_LSAN_SUPPRESSIONS,
                                  "PATH=/usr/bin:/bin", "KELDA_GALLERY=data", "KELDA_GALLERY_DATA=SQLite:rows.db",
                                  "KELDA_DIRECTORY=/", ViewerRun_fonts()};
  std::vector<std::string> args = {KELDA_GALLERY_VIEWER, "--headless", "--script", script};
  // These arrays point into the strings of env and args, so neither vector may change before the
  // spawn; both arrays must end in a null pointer.
  std::vector<char *> envp, argv;
  for (std::string &e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid;
  std::string out;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end has to go before the loop below, or read would never report
  // end of file.
  close(fds[1]);
  // The pipe is drained before waiting: a child blocked on a full pipe would never exit.
  if (rc == 0) {
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, (size_t)n);
    waitpid(pid, status, 0);
  }
  close(fds[0]);
  return out;
}

TEST(UiGallerySqlite, StartDeletesListedDatabasesAndTheDataScreenListsATable) {
  char dir[] = "/tmp/ui-gallery-sqlite-XXXXXX";
  // mkdtemp replaces the X's in place, hence a writable array.
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string home = dir, settings = home + "/.config/kelda";
  std::filesystem::create_directories(settings);
  // One byte each is enough, as only the files' existence is checked later; kept.db is not listed
  // for deletion and must survive.
  for (const char *f : {"old.db", "old.db-journal", "older.db", "older.db-journal", "kept.db"})
    std::ofstream(settings + "/" + f) << "x";
  // Thirty rows with size 7 * id, so row 30 is "Item 30" with 210.
  std::string make = "/usr/bin/python3 -c \"import sqlite3; c = sqlite3.connect('" + settings +
                     "/rows.db'); c.execute('CREATE TABLE rows(id INTEGER PRIMARY KEY, name TEXT, size INTEGER)'); "
                     "c.executemany('INSERT INTO rows VALUES (?, ?, ?)', [(i, 'Item %d' % i, 7 * i) for i in range(1, 31)]); "
                     "c.commit()\"";
  ASSERT_EQ(system(make.c_str()), 0);
  std::string prefix = "file://localhost" + settings + "/";
  ViewerRun_writeUtf16(settings + "/property.dat", "[default]\r\nDbDelete=" + prefix + "old.db," + prefix + "older.db\r\n");
  std::string script = home + "/script";
  // The temporary stream closes at the end of the statement, so the script is complete on disk
  // before the gallery starts.
  std::ofstream(script) << "+0 wait idle 60000\n+0 screenshot " << home << "/data.png\n+100 exit\n";

  // -1 does not count as a normal exit, so a failed spawn fails the check below.
  int status = -1;
  std::string out = runGallery(home, script, &status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << out;

  for (const char *f : {"old.db", "old.db-journal", "older.db", "older.db-journal"})
    EXPECT_FALSE(std::filesystem::exists(settings + "/" + f)) << f;
  EXPECT_TRUE(std::filesystem::exists(settings + "/kept.db"));
  std::string saved = readUtf16(settings + "/property.dat");
  EXPECT_EQ(saved.find("old.db"), std::string::npos) << saved; // the list was cleared

  // Compared as a whole, so order counts and an extra row line fails: rows 1 to 12, then 30.
  std::vector<std::string> want = {"Gallery: screen data", "Gallery: data size 30"};
  for (int i = 1; i <= 12; i++)
    want.push_back("Gallery: data row " + std::to_string(i) + " Item " + std::to_string(i) + " " + std::to_string(7 * i));
  want.push_back("Gallery: data row 30 Item 30 210");
  EXPECT_EQ(OpenHarness_linesWith(out, {"Gallery: screen", "Gallery: data"}), want) << out;

  OpenHarness_Image png;
  ASSERT_TRUE(OpenHarness_readPng(home + "/data.png", &png)) << out;
  EXPECT_TRUE(OpenHarness_nearColour(png.at(png.width - 4, 4), 0x2E5E4Eu));
  int ink = 0;
  for (int y = 60; y < png.height; y++)
    for (int x = 0; x < png.width; x++) ink += OpenHarness_nearColour(png.at(x, y), 0x202020u) ? 1 : 0;
  EXPECT_GT(ink, 13 * 12 * 60);
  // Setting the variable, even to nothing, keeps the folder; a failed ASSERT returns earlier and
  // leaves it too.
  if (getenv("KELDA_GALLERY_KEEP") == nullptr) std::filesystem::remove_all(home);
}

} // namespace
