// The UI gallery's "overlays" screen run headless over pdf/tracemonkey.pdf:
// once the document is in, the title and page lozenges stand at the top,
// the scrollbar along the right edge and one page dot per page at the
// bottom, the first lit.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "libraries/core/tests/support/test_folder.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace {

double greyLevel(uint32_t c) { return 0.299 * (c >> 16 & 0xFF) + 0.587 * (c >> 8 & 0xFF) + 0.114 * (c & 0xFF); }

TEST(UiGalleryOverlays, TheDocumentShowsItsLozengesScrollbarAndPageDots) {
  struct stat st;
  if (stat((std::string(KELDA_CORPUS_DIR) + "/pdf/tracemonkey.pdf").c_str(), &st) != 0)
    GTEST_SKIP() << "the corpus is absent";
  char dir[] = "/tmp/ui-gallery-overlays-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string folder = dir, shot = folder + "/overlays.png", path = folder + "/script";
  FILE *f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fprintf(f, "0 wait idle 120000\n+0 screenshot %s\n+100 wait idle 20000\n+100 exit\n", shot.c_str());
  fclose(f);
  OpenHarness_Copy copy(KELDA_CORPUS_DIR, {"pdf"}); // the viewer writes into its file folder
  ASSERT_FALSE(copy.folder.empty());
  ViewerRun run = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--script", path},
                                 {"KELDA_GALLERY=overlays", "KELDA_DIRECTORY=" + copy.folder + "/pdf",
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR,
                                  "KELDA_GALLERY_FILE=tracemonkey.pdf"});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  std::vector<std::string> lines = OpenHarness_linesWith(run.out, {"Gallery: overlays "});
  for (std::string &l : lines) l.erase(0, l.find("Gallery: overlays ") + 18);
  ASSERT_EQ(lines, (std::vector<std::string>{"ready", "loaded pages 14", "overlays made"})) << run.out;

  OpenHarness_Image image;
  ASSERT_TRUE(OpenHarness_readPng(shot, &image)) << run.out;
  const int W = image.width, H = image.height;
  // The dots: fourteen on the strip's middle row, a cell more than them at
  // each end, the first lit (white), the others grey.
  const int y = H - 24 - 14, x0 = W / 2 - 8 * 20, x1 = W / 2 + 8 * 20;
  std::vector<int> runs;
  bool in = false;
  for (int x = x0 + 2; x < x1 - 2; x++) {
    bool dot = greyLevel(image.at(x, y)) > 90;
    if (dot && !in) runs.push_back(x);
    in = dot;
  }
  ASSERT_EQ(runs.size(), 14u);
  EXPECT_GT(greyLevel(image.at(runs[0] + 2, y)), 230.0);
  for (size_t i = 1; i < runs.size(); i++) {
    EXPECT_LT(greyLevel(image.at(runs[i] + 2, y)), 200.0) << i;
    EXPECT_NEAR(runs[i] - runs[i - 1], 20, 2) << i;
  }
  // The scrollbar: a strip 5 pixels in from the right edge, darker than the
  // surround to its left and right is not; it differs from both sides.
  int strip = 0;
  for (int y = H / 4; y < H * 3 / 4; y++)
    strip += !OpenHarness_nearColour(image.at(W - 8, y), image.at(W - 2, y));
  EXPECT_GT(strip, H / 4) << "no scrollbar";
  // The lozenges: dark boxes with light text, the title's from the left
  // margin over 80 % of the width, the page's at the right.
  const struct {
    int from, to;
  } lozenges[] = {{12, W * 80 / 100 - 3 * 10}, {W - W / 5, W - 12}};
  for (const auto &l : lozenges) {
    int light = 0, dark = 0;
    for (int ly = 12; ly < 40; ly++)
      for (int x = l.from; x < l.to; x++) {
        double g = greyLevel(image.at(x, ly));
        light += g > 200, dark += g < 120;
      }
    EXPECT_GT(dark, (l.to - l.from) * 28 / 2) << "no lozenge at " << l.from;
    EXPECT_GT(light, 20) << "no text at " << l.from;
  }
  KeldaTest_dropFolder(dir);
}

} // namespace
