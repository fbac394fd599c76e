// Unsaved edits kept across a deactivation, as a person meets them,
// through the host's real entry, headless: a letter is edited and the
// viewer sent to the background, where the process is ended without
// warning (killed once the copy is written). The next start reopens the
// letter with its edit, under its own name, and drops the record; saving
// it from the top bar writes the letter itself.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "libraries/core/tests/support/test_folder.h"
#include "tests/made_documents.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"

extern char **environ;

namespace fs = std::filesystem;

namespace {

const int W = 1280, H = 800;

std::string wordDocument() {
  std::string body;
  for (const char *text : {"Heading", "Second", "Third", "Standard"})
    body += std::string("<w:p><w:r><w:rPr><w:sz w:val=\"56\"/></w:rPr><w:t>") + text + "</w:t></w:r></w:p>";
  return MadeDocuments_wordPackage(body);
}

std::string documentXml(const fs::path &docx) {
  std::string command = "/usr/bin/unzip -p '" + docx.string() + "' word/document.xml";
  return ViewerRun_output(command);
}

// The document's text: what its elements hold, their tags left out.
std::string documentText(const fs::path &docx) {
  std::string xml = documentXml(docx), text;
  bool inTag = false;
  for (char c : xml) {
    if (c == '<') inTag = true;
    else if (c == '>') inTag = false;
    else if (!inTag) text += c;
  }
  return text;
}

std::vector<std::string> tap(int x, int y) {
  std::string at = std::to_string(x) + " " + std::to_string(y);
  return {"0 touch down 0 " + at, "0 touch up 0 " + at, "0 wait idle 30000"};
}

void writeScript(const fs::path &path, const std::vector<std::vector<std::string>> &steps, const fs::path &folder) {
  std::ofstream script(path);
  for (const auto &step : steps)
    for (std::string line : step) {
      size_t at = line.find("%s");
      if (at != std::string::npos) line.replace(at, 2, folder.string());
      script << line << "\n";
    }
}

// Runs the viewer until its output shows marker (or for three minutes
// without a word), then ends it at once, as the platform ends an
// application in the background. Its output so far.
std::string runUntilKilled(const std::vector<std::string> &args, const std::vector<std::string> &env,
                           const std::string &marker) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  std::vector<std::string> all = {KELDA_START_VIEWER};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char *> argv, envp;
  std::vector<std::string> e = env;
  for (std::string &a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string &x : e) envp.push_back(x.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, KELDA_START_VIEWER, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  if (rc == 0) {
    // The output is waited for with a generous bound: a viewer that never
    // gets there is ended all the same.
    char buffer[4096];
    struct pollfd ready = {fds[0], POLLIN, 0};
    while (out.find(marker) == std::string::npos && poll(&ready, 1, 180000) > 0) {
      ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, (size_t)n);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  close(fds[0]);
  return out;
}

TEST(FileViewerRestore, EditsKeptInTheBackgroundReopenAtTheNextStart) {
  char dir[] = "/tmp/kelda-fvrestore-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  fs::path folder = dir, home = folder / "home", letter = folder / "letter.docx";
  fs::create_directories(home);
  std::ofstream(letter, std::ios::binary) << wordDocument();
  fs::path copy = home / ".config/kelda/StartupRestore.tmp";
  // The host chooses the file folder itself, as for a person's start on a
  // document: the settings folder under HOME must be reached all the same.
  std::vector<std::string> env = {"HOME=" + home.string(), std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR};

  // A tap under the text puts the caret in its last line, where "Z" is
  // typed; then the background.
  writeScript(folder / "edit",
              {{"0 wait idle 120000"}, tap(W / 2, 20), tap(442, 207), {"0 key down Z", "0 key up Z", "0 wait idle 30000"},
               {"0 screenshot %s/edited.png", "0 window inactive", "0 wait idle 30000", "120000 exit"}},
              folder);
  std::vector<std::string> spawnEnv = env;
  spawnEnv.push_back(std::string("LSAN_OPTIONS=suppressions=") + KELDA_LSAN_SUPPRESSIONS);
  spawnEnv.push_back("PATH=/usr/bin:/bin");
  spawnEnv.push_back(ViewerRun_fonts());
  std::string first = runUntilKilled({"--headless", "--size", std::to_string(W) + "x" + std::to_string(H), "--script",
                                      (folder / "edit").string(), letter.string()},
                                     spawnEnv, "FileViewer: unsaved edits kept");
  ASSERT_NE(first.find("FileViewer: unsaved edits kept"), std::string::npos) << first;
  EXPECT_TRUE(fs::exists(copy)) << first;
  EXPECT_EQ(documentText(letter).find('Z'), std::string::npos) << "the letter itself is untouched";

  // The next start: the letter with its edit, saved from the top bar (the
  // save question answered "save"), then a normal exit.
  writeScript(folder / "start",
              {{"0 wait idle 120000", "0 screenshot %s/restored.png"}, tap(W / 2, 20),
               {"0 screenshot %s/bar.png"}, tap(144, 20), tap(42, 90), {"0 screenshot %s/ask.png"},
               tap(W - 86, H - 38), {"0 exit"}},
              folder);
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER,
                                 {"--headless", "--size", std::to_string(W) + "x" + std::to_string(H), "--script",
                                  (folder / "start").string()},
                                 env);
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  EXPECT_EQ(OpenHarness_linesWith(run.out, {"restoring the unsaved edits"}).size(), 1u) << run.out;
  // The copy loaded; the chrome names the letter.
  EXPECT_EQ(OpenHarness_count(run.out, "FileViewer: loading file://localhost" + copy.string()), 1) << run.out;
  EXPECT_EQ(OpenHarness_count(run.out, "FileViewer: loaded file://localhost" + letter.string()), 1) << run.out;
  EXPECT_EQ(OpenHarness_linesWith(run.out, {"top bar action 109"}).size(), 1u) << run.out;
  EXPECT_NE(documentText(letter).find('Z'), std::string::npos) << run.out;
  // The record went once the letter had loaded: the next start opens
  // nothing of it (the property file holds 16-bit text).
  std::ifstream in(home / ".config/kelda/property.dat", std::ios::binary);
  std::string store((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string wide;
  for (char c : std::string("StartupRestore")) wide += std::string(1, c) + '\0';
  EXPECT_FALSE(store.empty());
  EXPECT_EQ(store.find(wide), std::string::npos);
  // The copy itself went with the normal exit that followed.
  EXPECT_FALSE(fs::exists(copy)) << run.out;

  OpenHarness_Image bar;
  ASSERT_TRUE(OpenHarness_readPng((folder / "bar.png").string(), &bar)) << run.out;
  // The bar names the letter, and save is lit: the document came back edited.
  int light = 0;
  for (int x = 620; x < 940; x++)
    for (int y = 10; y < 48; y++) light += ((bar.at(x, y) & 0xFF) + (bar.at(x, y) >> 8 & 0xFF) + (bar.at(x, y) >> 16)) / 3 > 180;
  EXPECT_GT(light, 40) << "the file name";

  const char *keep = getenv("KELDA_VIEW_PNG");
  if (keep != nullptr)
    for (const char *shot : {"edited", "restored", "bar", "ask"})
      fs::copy_file(folder / (std::string(shot) + ".png"), fs::path(keep) / (std::string("restore-") + shot + ".png"),
                    fs::copy_options::overwrite_existing);
  KeldaTest_dropFolder(folder);
}

} // namespace
