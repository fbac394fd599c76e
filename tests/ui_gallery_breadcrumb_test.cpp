// The UI gallery's "breadcrumb" screen run headless over the packed tablet
// package: the long folder's bar slides its strip to show the last crumb
// and opens the sort-by tray at the right; the document's bar shows the
// spreadsheet as its last crumb, in green. The screenshot is checked where the bars'
// parts stand.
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

bool blueish(uint32_t c) {
  int r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
  return b > 150 && b > r + 60 && b > g + 20;
}
bool greenish(uint32_t c) {
  int r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
  return g > 110 && g > r + 50 && g > b + 30;
}

TEST(UiGalleryBreadcrumb, TheBarsShowTheirCrumbsAndTheSortByTray) {
  char dir[] = "/tmp/ui-gallery-breadcrumb-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string folder = dir, shot = folder + "/breadcrumb.png", path = folder + "/script";
  FILE *f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fprintf(f, "0 wait idle 60000\n+0 screenshot %s\n+100 wait idle 20000\n+100 exit\n", shot.c_str());
  fclose(f);
  ViewerRun run = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--script", path},
                                 {"KELDA_GALLERY=breadcrumb", "KELDA_DIRECTORY=" + folder,
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  std::vector<std::string> lines = OpenHarness_linesWith(run.out, {"Gallery: breadcrumb "});
  for (std::string &l : lines) l.erase(0, l.find("Gallery: breadcrumb ") + 20);
  ASSERT_EQ(lines.size(), 4u) << run.out;
  EXPECT_EQ(lines[0], "ready");
  // Eleven folder levels; three folder levels and the document.
  EXPECT_EQ(lines[1], "crumbs 11 4");
  int strip = 0, state = -1, trayX = 0, trayW = 0;
  ASSERT_EQ(sscanf(lines[2].c_str(), "strip %d", &strip), 1) << lines[2];
  EXPECT_LT(strip, 0) << "the long strip shows its end";
  ASSERT_EQ(sscanf(lines[3].c_str(), "sort-by %d %d %d", &state, &trayX, &trayW), 3) << lines[3];
  EXPECT_EQ(state, 0) << "open on a tablet";

  OpenHarness_Image image;
  ASSERT_TRUE(OpenHarness_readPng(shot, &image)) << run.out;
  const int W = image.width;
  EXPECT_EQ(trayX + trayW, W) << "the tray ends at the screen's right edge";
  // The current crumb of the long bar is blue and stands just left of the
  // tray; the bar's middle row has crumbs (not the bare bar) all along.
  const int row = 6 + 22;
  int blue = 0;
  for (int x = trayX - 240; x < trayX; x++) blue += blueish(image.at(x, row));
  EXPECT_GT(blue, 60) << "no current crumb before the tray";
  // The document's bar: its last crumb (the spreadsheet) is green, and no
  // crumb of it is the current folder's blue.
  int green = 0, docBlue = 0;
  for (int x = 0; x < W; x++) green += greenish(image.at(x, 90 + 22)), docBlue += blueish(image.at(x, 90 + 22));
  EXPECT_GT(green, 60) << "no spreadsheet crumb";
  EXPECT_EQ(docBlue, 0);
  KeldaTest_dropFolder(dir);
}

} // namespace
