// What the file viewer draws over a document while the user scrolls,
// through the host's entry, headless: a drag that brings the second page of
// pdf/tracemonkey.pdf under the centre of the window makes the application
// report page 2 of 14 once, the page lozenge shows at the top right and
// the scrollbar along the right edge while the finger moves, and both are
// gone a few seconds later. The drag ends at rest, so that the view stays
// where the finger left it and two screenshots differ only by what is
// drawn over the pages.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace fs = std::filesystem;

namespace {

double greyOf(uint32_t c) { return 0.299 * (c >> 16 & 0xFF) + 0.587 * (c >> 8 & 0xFF) + 0.114 * (c & 0xFF); }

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

TEST(FileViewerOverlays, ScrollingToPageTwoShowsItsNumberAndTheScrollbar) {
  fs::path corpus = KELDA_CORPUS_DIR;
  if (access((corpus / "pdf/tracemonkey.pdf").c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  char dir[] = "/tmp/kelda-fvoverlays-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  fs::path folder = dir;
  std::string during = (folder / "during.png").string(), after = (folder / "after.png").string();
  {
    // A drag of 450 pixels up, started well after the load has settled
    // (the script's times count from its start), held still and then let
    // go.
    std::ofstream out(folder / "script");
    out << "0 wait idle 120000\n";
    const int start = 20000;
    out << start << " touch down 0 500 650\n";
    int t = start;
    for (int y = 625; y >= 200; y -= 25) out << (t += 20) << " touch move 0 500 " << y << "\n";
    out << (t += 200) << " touch move 0 500 200\n";
    out << (t += 20) << " touch up 0 500 200\n";
    out << start + 700 << " screenshot " << during << "\n";
    out << start + 5000 << " screenshot " << after << "\n";
    out << start + 5000 << " wait idle 60000\n" << start + 5100 << " exit\n";
  }
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", (folder / "script").string(),
                                                      "pdf/tracemonkey.pdf"},
                                 {"KELDA_DIRECTORY=" + corpus.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  EXPECT_EQ(OpenHarness_count(run.out, "FileViewer: page 2/14"), 1) << run.out;
  EXPECT_EQ(OpenHarness_count(run.out, "FileViewer: page 3/14"), 0) << run.out;

  OpenHarness_Image shown, gone;
  ASSERT_TRUE(OpenHarness_readPng(during, &shown)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng(after, &gone)) << run.out;
  ASSERT_EQ(shown.width, gone.width);
  const int W = shown.width, H = shown.height;
  // The page lozenge: a box at the top right, about 15 % of the width, in
  // front of the page, with its lighter text in it.
  Region lozenge = differing(shown, gone, W / 2, 0, W - 20, 200);
  ASSERT_FALSE(lozenge.empty()) << "no page lozenge";
  EXPECT_NEAR(lozenge.width(), W * 15 / 100, 12) << lozenge.x0 << "," << lozenge.y0;
  EXPECT_GT(lozenge.height(), 16);
  EXPECT_LT(lozenge.height(), 60);
  EXPECT_NEAR(lozenge.x1, W - 10, 12);
  double face = greyOf(shown.at(lozenge.x0 + 3, lozenge.y0 + 3));
  int text = 0;
  for (int y = lozenge.y0; y <= lozenge.y1; y++)
    for (int x = lozenge.x0; x <= lozenge.x1; x++) text += greyOf(shown.at(x, y)) > face + 80;
  EXPECT_GT(text, 20) << "the lozenge shows no text";
  // The scrollbar: a thin strip 5 pixels in from the right edge, down the
  // document; nothing else differs below the lozenge.
  Region bar = differing(shown, gone, W - 40, 200, W, H);
  ASSERT_FALSE(bar.empty()) << "no scrollbar";
  EXPECT_GE(bar.x0, W - 5 - 6);
  EXPECT_LE(bar.x1, W - 5 - 1);
  EXPECT_GT(bar.height(), (H - 200) / 2);
  EXPECT_TRUE(differing(shown, gone, 0, 200, W - 40, H).empty()) << "the view moved between the screenshots";
  if (getenv("KELDA_OPEN_KEEP") == nullptr) fs::remove_all(folder);
}

} // namespace
