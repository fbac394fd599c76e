// The UI gallery's "selectors" screen run headless: taps select two list
// items, "Next" turns the transition list to its second page, a drag
// drags the slider's thumb, scrolls the grid, and the screen turns. The trace follows the client
// calls; the screenshots after "wait idle" show the canvas drawing in its
// model coordinates and colours, the selected items, the page and the
// grid shifted by the drag.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace {

bool near(uint32_t got, uint32_t want) { return OpenHarness_nearColour(got, want); }

std::vector<std::string> selectorLines(const std::string &out) {
  std::vector<std::string> lines = OpenHarness_linesWith(out, {"Gallery: selectors "});
  for (std::string &line : lines) line.erase(0, 19);
  return lines;
}

TEST(UiGallerySelectors, ListsPagesGridAndCanvasThroughTheirInterfaces) {
  char dir[] = "/tmp/ui-gallery-selectors-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string folder = dir;
  // Places of gallery_selectors.cpp: grid 20,20 200×300 (cells 40 high);
  // list 20,360 (items 50 apart); pages 670,20 300×200, "Next" 830,240
  // 140×50; slider 270,400 400×40; canvas 700,360 300×300.
  std::string script =
      "4000 wait idle 1500\n"
      "4000 screenshot " + folder + "/start.png\n"
      "6000 touch down 0 120 385\n"
      "6050 touch up 0 120 385\n"
      "6400 touch down 0 120 485\n"
      "6450 touch up 0 120 485\n"
      "7000 wait idle 1500\n"
      "8000 touch down 0 900 265\n"
      "8050 touch up 0 900 265\n"
      "8500 wait idle 1500\n"
      "8500 screenshot " + folder + "/next.png\n"
      // The slider's thumb (at value 25 of 0-100, centred on x 370) dragged
      // 100 px right: the value follows by 25.
      "9000 touch down 0 370 420\n"
      "9100 touch move 0 390 420\n"
      "9200 touch move 0 430 420\n"
      "9300 touch move 0 470 420\n"
      "9400 touch up 0 470 420\n"
      "10000 wait idle 1500\n"
      "10000 screenshot " + folder + "/slid.png\n"
      // A drag of 120 px up over the grid.
      "10500 touch down 0 120 280\n"
      "10600 touch move 0 120 240\n"
      "10700 touch move 0 120 200\n"
      "10800 touch move 0 120 160\n"
      "10900 touch up 0 120 160\n"
      "11500 wait idle 1500\n"
      "11500 screenshot " + folder + "/scrolled.png\n"
      "12000 rotate 90\n"
      "12500 wait idle 1500\n"
      "12500 screenshot " + folder + "/turned.png\n"
      "14000 exit\n";
  std::string path = folder + "/script";
  FILE *f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs(script.c_str(), f);
  fclose(f);

  ViewerRun run = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--script", path}, {"KELDA_GALLERY=selectors"});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("selectors scene failed"), std::string::npos) << run.out;
  std::vector<std::string> lines = selectorLines(run.out);
  const std::vector<std::string> expected = {"ready", "list 0 1", "list 2 1", "page 1",
                                             "value id=30 v=50 reason=8"};
  size_t at = 0;
  for (const std::string &want : expected) {
    size_t found = at;
    while (found < lines.size() && lines[found] != want) found++;
    EXPECT_LT(found, lines.size()) << "missing or out of order: " << want << "\n" << run.out;
    if (found < lines.size()) at = found + 1;
  }

  OpenHarness_Image start, next, slid, scrolled, turned;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/start.png", &start)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/next.png", &next));
  ASSERT_TRUE(OpenHarness_readPng(folder + "/slid.png", &slid));
  ASSERT_TRUE(OpenHarness_readPng(folder + "/scrolled.png", &scrolled));
  ASSERT_TRUE(OpenHarness_readPng(folder + "/turned.png", &turned));
  // The canvas: its model coordinates from the canvas's top left (700,360).
  EXPECT_TRUE(near(start.at(700 + 80, 360 + 60), 0xE53935));  // the filled rectangle
  EXPECT_TRUE(near(start.at(700 + 90, 360 + 122), 0x1E88E5)); // the stroke's top corner
  EXPECT_TRUE(near(start.at(700 + 200, 360 + 60), 0xECEFF1));  // the canvas's own background
  EXPECT_TRUE(near(start.at(700 + 24, 360 + 245), 0x43A047));  // the gradient: green at its start
  EXPECT_TRUE(near(start.at(700 + 276, 360 + 245), 0xFDD835)); // yellow at its end
  // Pages, list items and the slider's thumb at value 25.
  EXPECT_TRUE(near(start.at(700, 50), 0x00897B));
  EXPECT_TRUE(near(next.at(700, 50), 0x8E24AA));
  EXPECT_TRUE(near(start.at(30, 370), 0x546E7A));
  EXPECT_TRUE(near(next.at(30, 370), 0x2E7D32));
  EXPECT_TRUE(near(next.at(30, 420), 0x546E7A));
  EXPECT_TRUE(near(next.at(30, 470), 0x2E7D32));
  EXPECT_TRUE(near(start.at(370, 420), 0xFFB300));
  EXPECT_TRUE(near(slid.at(470, 420), 0xFFB300)); // moved by the 100 px the value implies
  EXPECT_TRUE(near(slid.at(370, 420), 0x37474F));
  // The grid after the drag is the grid before it moved up, over the rows
  // both show: find the shift that matches best (the drag is 120 px; a
  // fling may carry it further) and require a near-exact match there.
  int bestShift = -1, bestSame = 0, total = 0;
  for (int shift = 1; shift <= 280; shift++) {
    int same = 0, count = 0;
    for (int y = 20 + shift; y < 320; y += 3)
      for (int x = 24; x < 216; x += 6) {
        count++;
        same += near(scrolled.at(x, y - shift), start.at(x, y));
      }
    if (count > 0 && same * 1000 / count > (bestShift < 0 ? -1 : bestSame * 1000 / total)) {
      bestShift = shift;
      bestSame = same;
      total = count;
    }
  }
  EXPECT_GE(bestShift, 100) << bestSame << " of " << total;
  EXPECT_GT(bestSame * 100, total * 95) << "shift " << bestShift;
  // Turned, the screen is built again for the new size: the pages and the
  // canvas go below the slider (pages 300,460; canvas 300,720).
  EXPECT_EQ(turned.width, 768);
  EXPECT_TRUE(near(turned.at(300 + 80, 720 + 60), 0xE53935));
  EXPECT_TRUE(near(turned.at(300 + 276, 720 + 245), 0xFDD835));
  EXPECT_TRUE(near(turned.at(310, 470), 0x00897B)); // built afresh: the first page
  std::string cleanup = "rm -rf '" + folder + "'";
  if (!HasFailure()) EXPECT_EQ(system(cleanup.c_str()), 0);
  else printf("screens kept in %s\n", folder.c_str());
}

} // namespace
