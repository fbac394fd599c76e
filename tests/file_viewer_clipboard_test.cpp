// A word copied in the viewer reaches the host's clipboard, through the
// host's entry on a copy of the corpus's docx/sample.docx on a phone-sized
// screen (480 x 800): a double tap selects "Aenean", the selection blade's
// cut/paste option opens the popup and its copy option copies the word.
// Headless, the host traces what it was handed ("Host: clipboard <n>
// bytes"); in a real window under a private Xvfb, another X client reads the
// word back from the CLIPBOARD selection while the viewer runs (with xclip
// or xsel, skipped when neither is installed).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "apps/tablet-alien/src/tests/xvfb_server.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"
#include "tests/viewer_script.h"

namespace fs = std::filesystem;

namespace {

// How the viewer is left running after the copy, for the X11 road to read
// the selection while its owner lives.
const int HoldAfterCopyMs = 15000;

struct CopyRun {
  fs::path folder;
  ViewerRun run;
};

// Copies the corpus document into a new folder and writes the script of
// the copy, the exit coming holdMs after it; false without the corpus.
bool prepare(CopyRun *c, int holdMs) {
  fs::path source = fs::path(KELDA_CORPUS_DIR) / "docx/sample.docx";
  if (access(source.c_str(), R_OK) != 0) return false;
  char dir[] = "/tmp/kelda-fvclip-XXXXXX";
  if (mkdtemp(dir) == nullptr) return false;
  c->folder = dir;
  fs::copy_file(source, c->folder / "sample.docx");
  chmod((c->folder / "sample.docx").c_str(), 0644);
  // The lines after the viewer first settled (the document loaded, the top
  // bar hidden), each dt after the one before.
  ViewerScript events("wait idle 120000");
  auto at = [&](int dt, const std::string &what) { events.at(dt, what); };
  auto tap = [&](int dt, int x, int y) { events.tap(dt, x, y); };
  // "Aenean" on the first paragraph's second line; the blade's cut/paste
  // option is its third, the popup's copy its second.
  tap(0, 168, 190);
  tap(100, 168, 190);
  at(1500, "wait idle 60000");
  tap(300, 240, 708);
  at(1500, "wait idle 60000");
  tap(300, 240, 610);
  at(1500, "wait idle 60000");
  at(holdMs, "exit");
  if (!events.write((c->folder / "script").string())) return false;
  return true;
}

std::vector<std::string> viewerArgs(const CopyRun &c) {
  return {"--size", "480x800", "--script", (c.folder / "script").string(), "sample.docx"};
}

std::vector<std::string> viewerEnv(const CopyRun &c) {
  return {"KELDA_DIRECTORY=" + c.folder.string(), std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR};
}

TEST(FileViewerClipboard, ACopiedWordIsHandedToTheHost) {
  CopyRun c;
  if (!prepare(&c, 0)) GTEST_SKIP() << "no corpus";
  std::vector<std::string> args = viewerArgs(c);
  args.insert(args.begin(), "--headless");
  c.run = ViewerRun_exec(KELDA_START_VIEWER, args, viewerEnv(c));
  ASSERT_TRUE(WIFEXITED(c.run.status) && WEXITSTATUS(c.run.status) == 0) << c.run.out;
  EXPECT_EQ(OpenHarness_findings(c.run.out), "") << c.run.out;
  // The word, and the space the double tap takes with it.
  EXPECT_EQ(OpenHarness_linesWith(c.run.out, {"Host: clipboard "}),
            (std::vector<std::string>{"Host: clipboard 7 bytes"}))
      << c.run.out;
  fs::remove_all(c.folder);
}

TEST(FileViewerClipboard, ACopiedWordIsOnTheDesktopClipboardInARealWindow) {
  if (!XvfbServer_available()) GTEST_SKIP() << "Xvfb is not installed";
  std::string reader = access("/usr/bin/xclip", X_OK) == 0   ? "/usr/bin/xclip -o -selection clipboard"
                       : access("/usr/bin/xsel", X_OK) == 0 ? "/usr/bin/xsel --clipboard --output"
                                                             : "";
  if (reader.empty()) GTEST_SKIP() << "neither xclip nor xsel is installed";
  CopyRun c;
  if (!prepare(&c, HoldAfterCopyMs)) GTEST_SKIP() << "no corpus";
  std::string display, error;
  pid_t server = XvfbServer_start("480x800x24", &display, &error);
  ASSERT_GT(server, 0) << error;
  std::vector<std::string> env = viewerEnv(c);
  env.push_back("DISPLAY=" + display);
  std::atomic<bool> ended{false};
  std::thread viewer([&] {
    c.run = ViewerRun_exec("/usr/bin/timeout", {"180", KELDA_START_VIEWER, viewerArgs(c)[0], viewerArgs(c)[1],
                                                viewerArgs(c)[2], viewerArgs(c)[3], viewerArgs(c)[4]},
                           env);
    ended = true;
  });
  // Read while the viewer owns the selection: until the word comes or the
  // viewer has ended (itself bounded), each read bounded by a timeout.
  std::string got;
  std::string command = "DISPLAY=" + display + " /usr/bin/timeout 5 " + reader + " 2>/dev/null";
  while (!ended && got.find("Aenean") == std::string::npos) got = ViewerRun_output(command);
  viewer.join();
  XvfbServer_stop(server);
  ASSERT_TRUE(WIFEXITED(c.run.status) && WEXITSTATUS(c.run.status) == 0) << c.run.out;
  EXPECT_EQ(got, "Aenean ") << c.run.out;
  EXPECT_EQ(OpenHarness_linesWith(c.run.out, {"Host: clipboard "}),
            (std::vector<std::string>{"Host: clipboard 7 bytes"}))
      << c.run.out;
  fs::remove_all(c.folder);
}

} // namespace
