// The UI gallery's "text" screen run headless: labels whose text, font,
// colour and alignment are set through UE2 handles and elements read back
// what was set, draw their words where their alignment puts them (read back
// with tesseract) in their colours, and a tap changes eight properties of
// one label in one property cache, all of which the next screenshot shows.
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

// The box of the pixels of a colour (within the screen's precision) in a
// region: x0, y0, x1, y1 (inclusive), or x0 > x1 when there are none.
struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  int count = 0;
};
Box ink(const OpenHarness_Image &png, int x, int y, int w, int h, uint32_t colour) {
  Box b;
  for (int j = y; j < y + h; j++)
    for (int i = x; i < x + w; i++)
      if (near(png.at(i, j), colour)) {
        b.x0 = std::min(b.x0, i), b.x1 = std::max(b.x1, i);
        b.y0 = std::min(b.y0, j), b.y1 = std::max(b.y1, j);
        b.count++;
      }
  return b;
}

TEST(UiGalleryText, LabelsShowTheirFontColourAndAlignmentAndABatch) {
  if (system("command -v tesseract >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "tesseract-ocr is missing (scripts/setup installs it)";
  char dir[] = "/tmp/ui-gallery-text-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string folder = dir;
  std::string script = "4000 wait idle 1500\n"
                       "+0 screenshot " + folder + "/start.png\n"
                       "+1000 touch down 0 190 380\n"
                       "+1050 touch up 0 190 380\n"
                       "+2000 wait idle 1500\n"
                       "+0 screenshot " + folder + "/after.png\n"
                       "+1000 exit\n";
  std::string path = folder + "/script";
  FILE *f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs(script.c_str(), f);
  fclose(f);

  ViewerRun run = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--script", path}, {"KELDA_GALLERY=text"});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("failed"), std::string::npos) << run.out;
  std::vector<std::string> lines = OpenHarness_linesWith(run.out, {"Gallery: text "});
  for (std::string &l : lines) l.erase(0, l.find("Gallery: text ") + 14);
  const std::vector<std::string> expected = {
      "label id=2 text=Kelda text font=DejaVu Sans size=48 weight=6 colour=0xFFFFFF alignment=4",
      "label id=3 text=Red words font=DejaVu Sans size=40 weight=3 colour=0xFF0000 alignment=5",
      "label id=4 text=Right side font=DejaVu Sans size=36 weight=3 colour=0x00FF00 alignment=6",
      "label id=5 text=Tap me font=DejaVu Sans size=32 weight=3 colour=0xB0BEC5 alignment=5",
      "ready",
      "batch id=5 x=40 y=450",
      "label id=5 text=Batched font=DejaVu Sans size=44 weight=6 colour=0xFFFF00 alignment=5",
      "gone"};
  EXPECT_EQ(lines, expected) << run.out;

  OpenHarness_Image start, after;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/start.png", &start)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/after.png", &after)) << run.out;
  // The words, read back.
  EXPECT_EQ(OpenHarness_ocr(folder + "/start.png", 40, 30, 700, 80), "Kelda text");
  EXPECT_EQ(OpenHarness_ocr(folder + "/start.png", 40, 130, 700, 80), "Red words");
  EXPECT_EQ(OpenHarness_ocr(folder + "/start.png", 40, 230, 700, 80), "Right side");
  EXPECT_EQ(OpenHarness_ocr(folder + "/after.png", 40, 450, 700, 90), "Batched");
  // Colours and alignments: white ink at the left, red ink centred, green
  // ink at the right of their 700-pixel boxes, each at least 32 pixels tall.
  Box white = ink(start, 40, 30, 700, 80, 0xFFFFFF);
  Box red = ink(start, 40, 130, 700, 80, 0xFF0000);
  Box green = ink(start, 40, 230, 700, 80, 0x00FF00);
  ASSERT_GT(white.count, 200);
  ASSERT_GT(red.count, 200);
  ASSERT_GT(green.count, 200);
  EXPECT_LT(white.x0 - 40, 12);                         // left
  EXPECT_LT(std::abs((red.x0 + red.x1) / 2 - 390), 12); // centred in 40..740
  EXPECT_LT(740 - green.x1, 12);                        // right
  EXPECT_GE(white.y1 - white.y0, 32);
  EXPECT_EQ(ink(start, 40, 130, 700, 80, 0x0000FF).count, 0); // red, not swapped to blue
  // The batch: moved and resized on blue with a white border, yellow text
  // centred, the old place bare.
  EXPECT_TRUE(near(after.at(60, 360), 0x263238));
  EXPECT_TRUE(near(after.at(50, 465), 0x1565C0));
  EXPECT_TRUE(near(after.at(42, 495), 0xFFFFFF));
  EXPECT_TRUE(near(after.at(730, 530), 0x1565C0));
  Box yellow = ink(after, 40, 450, 700, 90, 0xFFFF00);
  ASSERT_GT(yellow.count, 200);
  EXPECT_LT(std::abs((yellow.x0 + yellow.x1) / 2 - 390), 12);
  EXPECT_GE(yellow.y1 - yellow.y0, 30);
  std::string cleanup = "rm -rf '" + folder + "'";
  if (!HasFailure()) EXPECT_EQ(system(cleanup.c_str()), 0);
}

} // namespace
