// The framework's history in the test viewer, headless over corpus files
// (skipped without the corpus or pdftoppm): a second file opened in the
// same slot, then the key 'b', brings the first file back, and the screen
// shows its first page again.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/open_harness.h"
#include "tests/viewer_run.h"
#include "tests/viewer_script.h"

namespace fs = std::filesystem;

namespace {

// Of the 12-pixel cells inked in either image, the share (percent) inked in
// both or in neither.
int agreement(const OpenHarness_Image &a, const OpenHarness_Image &b) {
  auto dark = [](uint32_t c) {
    return c != 0xFFFFFFFFu && ((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255) < 3 * 128;
  };
  int agree = 0, inked = 0;
  for (int cy = 4; cy + 12 <= a.height && cy + 12 <= b.height; cy += 12)
    for (int cx = 4; cx + 12 <= a.width && cx + 12 <= b.width; cx += 12) {
      bool da = false, db = false;
      for (int y = cy; y < cy + 12; y++)
        for (int x = cx; x < cx + 12; x++) da = da || dark(a.at(x, y)), db = db || dark(b.at(x, y));
      if (!da && !db) continue;
      inked++;
      agree += da == db;
    }
  return inked > 0 ? agree * 100 / inked : 0;
}

// The first page of a corpus PDF as pdftoppm draws it at the screen's 170
// dots per inch.
bool reference(const std::string &name, const std::string &folder, OpenHarness_Image *image) {
  std::string out = folder + "/" + name;
  std::string command = "pdftoppm -r 170 -f 1 -l 1 -singlefile -png '" +
                        (fs::path(KELDA_CORPUS_DIR) / "pdf" / name).string() + "' '" + out + "' 2>/dev/null";
  return system(command.c_str()) == 0 && OpenHarness_readPng(out + ".png", image);
}

TEST(FrameworkHistory, BackAfterASecondFileShowsTheFirstAgain) {
  if (!fs::exists(fs::path(KELDA_CORPUS_DIR) / "pdf" / "mixedfonts.pdf")) GTEST_SKIP() << "no corpus";
  char dir[] = "/tmp/framework-history-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string folder = dir;
  OpenHarness_Image first, second;
  if (!reference("mixedfonts.pdf", folder, &first) || !reference("tracemonkey.pdf", folder, &second)) {
    fs::remove_all(folder);
    GTEST_SKIP() << "no pdftoppm";
  }
  // Each line counts from the end of the wait or screenshot before it, so
  // that the keys come after the viewer settled, not at once with the wait
  // behind them.
  ViewerScript events("wait idle 60000");
  events.at(10, "key down n");
  events.at(20, "key up n");
  events.at(70, "wait idle 60000");
  events.at(100, "screenshot " + folder + "/second.png");
  events.at(100, "key down b");
  events.at(20, "key up b");
  events.at(80, "wait idle 60000");
  // The reload waits for the core thread's next turn: a second wait, well
  // after it, sees it through.
  events.at(1100, "wait idle 60000");
  events.at(100, "screenshot " + folder + "/back.png");
  events.at(200, "exit");
  std::string script = folder + "/script";
  ASSERT_TRUE(events.write(script));
  OpenHarness_Copy copy(KELDA_CORPUS_DIR, {"pdf"});
  ViewerRun run = ViewerRun_exec(KELDA_VIEW_VIEWER, {"--headless", "--script", script},
                                 {"KELDA_DIRECTORY=" + copy.folder + "/pdf", "KELDA_VIEW_OPEN=mixedfonts.pdf",
                                  "KELDA_VIEW_NEXT=tracemonkey.pdf", "KELDA_VIEW_NO_GLIDE=1",
                                  "KELDA_VIEW_SETINT=FV_InitialZoom=6553600;FitSmallImages=0"});
  ASSERT_TRUE(WIFEXITED(run.status)) << run.out;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.out;
  // The first file loads, the second opens; the back step comes to the
  // session's first entry and its reload is the last load, which loaded.
  std::vector<std::string> lines = OpenHarness_linesWith(run.out, {"ViewGlue: load", "ViewGlue: next", "ViewGlue: back"});
  ASSERT_GE(lines.size(), 4u) << run.out;
  EXPECT_EQ(lines[0], "ViewGlue: load 0 0");
  EXPECT_EQ(lines[1], "ViewGlue: next 0");
  EXPECT_EQ(lines[lines.size() - 2], "ViewGlue: back 0");
  EXPECT_EQ(lines.back(), "ViewGlue: load 0 0");
  OpenHarness_Image shownSecond, shownBack;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/second.png", &shownSecond));
  ASSERT_TRUE(OpenHarness_readPng(folder + "/back.png", &shownBack));
  // Each screen is the page of the file it should show, not the other's.
  EXPECT_GT(agreement(shownSecond, second), agreement(shownSecond, first));
  EXPECT_GT(agreement(shownBack, first), 85);
  EXPECT_GT(agreement(shownBack, first), agreement(shownBack, second));
  fs::remove_all(folder);
}

} // namespace
