// What the file viewer draws over a document while the user scrolls,
// through the host's entry, headless, on pdf/tracemonkey.pdf: a drag shows
// the scrollbar along the right edge while the finger moves, and it fades
// a few seconds after the finger has gone. The drag ends at rest, so that
// the view stays where the finger left it and the two screenshots differ
// only by what is drawn over the pages.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "libraries/core/tests/support/test_folder.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"
#include "tests/viewer_script.h"

namespace fs = std::filesystem;

namespace {

struct Region {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, pixels = 0;
  bool empty() const { return pixels == 0; }
  int width() const { return x1 - x0 + 1; }
  int height() const { return y1 - y0 + 1; }
};

// The box of the pixels within [x0, x1) × [y0, y1) that differ between the
// two pictures.
Region differing(const OpenHarness_Image &a, const OpenHarness_Image &b, int x0, int y0, int x1, int y1) {
  Region r;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++)
      if (!OpenHarness_nearColour(a.at(x, y), b.at(x, y))) {
        r.x0 = std::min(r.x0, x), r.y0 = std::min(r.y0, y);
        r.x1 = std::max(r.x1, x), r.y1 = std::max(r.y1, y);
        r.pixels++;
      }
  return r;
}

TEST(FileViewerOverlays, TheScrollbarShowsWhileScrollingAndFadesAfterwards) {
  fs::path corpus = KELDA_CORPUS_DIR;
  if (access((corpus / "pdf/tracemonkey.pdf").c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  char dir[] = "/tmp/kelda-fvoverlays-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  fs::path folder = dir;
  std::string settled = (folder / "settled.png").string(), during = (folder / "during.png").string(),
              after = (folder / "after.png").string();
  {
    // A drag of 300 pixels up once the load has settled, held still and
    // then let go; the times count from the settled screen.
    ViewerScript script;
    script.settledShot(0, settled, 120000);
    script.line(0, "touch down 0 500 600");
    int t = 0;
    for (int y = 575; y >= 300; y -= 25) script.line(t += 20, "touch move 0 500 " + std::to_string(y));
    script.line(t += 200, "touch move 0 500 300");
    script.line(t += 20, "touch up 0 500 300");
    script.line(700, "screenshot " + during);
    script.line(5000, "screenshot " + after);
    script.line(5000, "wait idle 60000");
    script.line(5100, "exit");
    ASSERT_TRUE(script.write((folder / "script").string()));
  }
  OpenHarness_Copy copy(corpus.string(), {"pdf"}); // the viewer writes into its file folder
  ASSERT_FALSE(copy.folder.empty());
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", (folder / "script").string(),
                                                      "pdf/tracemonkey.pdf"},
                                 {"KELDA_DIRECTORY=" + copy.folder,
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  EXPECT_NE(run.out.find("FileViewer: page 1/14"), std::string::npos) << run.out;

  OpenHarness_Image before, shown, gone;
  ASSERT_TRUE(OpenHarness_readPng(settled, &before)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng(during, &shown)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng(after, &gone)) << run.out;
  ASSERT_EQ(shown.width, gone.width);
  const int W = shown.width, H = shown.height;
  // The drag moved the pages.
  EXPECT_FALSE(differing(before, gone, 0, 0, W - 40, H).empty()) << "the drag moved nothing";
  // The scrollbar: a thin strip 5 pixels in from the right edge, down the
  // document, while the finger moved; nothing else differs.
  Region bar = differing(shown, gone, 0, 0, W, H);
  ASSERT_FALSE(bar.empty()) << "no scrollbar";
  EXPECT_GE(bar.x0, W - 5 - 6);
  EXPECT_LE(bar.x1, W - 5 - 1);
  EXPECT_GT(bar.height(), H / 2);
  KeldaTest_dropFolder(folder);
}

// Scrolling down until the second page covers the centre of the screen
// makes it the current page: the host hears of page 2 once, however many
// frames the drags draw, and the page lozenge says so.
TEST(FileViewerOverlays, ScrollingToTheSecondPageReportsItOnce) {
  fs::path corpus = KELDA_CORPUS_DIR;
  if (access((corpus / "pdf/tracemonkey.pdf").c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  char dir[] = "/tmp/kelda-fvpage2-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  fs::path folder = dir;
  std::string shot = (folder / "page2.png").string();
  {
    // Drags of 400 pixels up, each held still before it is let go so that
    // nothing flings on.
    ViewerScript script("wait idle 120000");
    int t = 0;
    for (int drag = 0; drag < 2; drag++) {
      script.line(t, "touch down 0 500 540");
      for (int y = 515; y >= 140; y -= 25) script.line(t += 20, "touch move 0 500 " + std::to_string(y));
      script.line(t += 200, "touch move 0 500 140");
      script.line(t += 20, "touch up 0 500 140");
      t += 1500;
    }
    script.line(t, "screenshot " + shot);
    script.line(t, "wait idle 60000");
    script.line(t + 100, "exit");
    ASSERT_TRUE(script.write((folder / "script").string()));
  }
  OpenHarness_Copy copy(corpus.string(), {"pdf"}); // the viewer writes into its file folder
  ASSERT_FALSE(copy.folder.empty());
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", (folder / "script").string(),
                                                      "pdf/tracemonkey.pdf"},
                                 {"KELDA_DIRECTORY=" + copy.folder,
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  size_t first = run.out.find("FileViewer: page 2/14");
  ASSERT_NE(first, std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("FileViewer: page 2/14", first + 1), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("FileViewer: page 3/14"), std::string::npos) << run.out;
  KeldaTest_dropFolder(folder);
}

} // namespace
