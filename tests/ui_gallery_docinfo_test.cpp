// The UI gallery's "docinfo" screen run headless over pdf/tracemonkey.pdf:
// the information view of a fourteen-page document with its page strip
// filled, then its calendar face and the calendar's back.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "libraries/core/tests/support/test_folder.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace {

struct Shot {
  OpenHarness_Image image;
  std::string out;
};

// Runs the screen with the face asked for and reads its screenshot.
bool runFace(const std::string &face, Shot *shot) {
  char dir[] = "/tmp/ui-gallery-docinfo-XXXXXX";
  if (mkdtemp(dir) == nullptr) return false;
  std::string folder = dir, png = folder + "/docinfo-" + face + ".png", path = folder + "/script";
  // The viewer writes below its file folder: it gets a copy of the document.
  std::error_code ec;
  std::filesystem::copy_file(std::string(KELDA_CORPUS_DIR) + "/pdf/tracemonkey.pdf", folder + "/tracemonkey.pdf", ec);
  if (ec) return false;
  FILE *f = fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  fprintf(f, "0 wait idle 120000\n+0 screenshot %s\n+100 wait idle 20000\n+100 exit\n", png.c_str());
  fclose(f);
  ViewerRun run = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--script", path},
                                 {"KELDA_GALLERY=docinfo", "KELDA_DIRECTORY=" + folder,
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR,
                                  "KELDA_GALLERY_FILE=tracemonkey.pdf", "KELDA_GALLERY_FACE=" + face});
  shot->out = run.out;
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  std::vector<std::string> lines = OpenHarness_linesWith(run.out, {"Gallery: docinfo "});
  for (std::string &l : lines) l.erase(0, l.find("Gallery: docinfo ") + 17);
  EXPECT_EQ(lines, (std::vector<std::string>{"ready", "loaded pages 14", "shown " + face})) << run.out;
  bool read = OpenHarness_readPng(png, &shot->image);
  KeldaTest_dropFolder(folder);
  return read;
}

// How many pixels of the box are near the colour.
int countNear(const OpenHarness_Image &image, uint32_t colour, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) n += OpenHarness_nearColour(image.at(x, y), colour);
  return n;
}

TEST(UiGalleryDocInfo, TheViewShowsItsPartsAndItsCalendarFaces) {
  struct stat st;
  if (stat((std::string(KELDA_CORPUS_DIR) + "/pdf/tracemonkey.pdf").c_str(), &st) != 0)
    GTEST_SKIP() << "the corpus is absent";
  Shot preview, calendar, back;
  ASSERT_TRUE(runFace("preview", &preview)) << preview.out;
  const OpenHarness_Image &p = preview.image;
  const int W = p.width, H = p.height;
  // The action bar along the bottom; the first page's paper in the middle.
  EXPECT_GT(countNear(p, 0x1B1D20, 0, H - 60, W, H - 20), W * 20) << "no action bar";
  EXPECT_GT(countNear(p, 0xFFFFFF, W / 4, H / 3, W * 3 / 4, H * 2 / 3), 2000) << "no page";
  // The strip has replaced the blank page: the first page's text shows.
  int ink = 0;
  for (int y = H / 2 - 100; y < H / 2 + 100; y++)
    for (int x = W / 2 - 100; x < W / 2 + 100; x++) ink += (p.at(x, y) & 0xFF) < 100;
  EXPECT_GT(ink, 300) << "the blank page stayed";
  // No calendar on the preview face.
  EXPECT_EQ(countNear(p, 0xDFA1DA, 0, 0, W, H), 0);
  ASSERT_TRUE(runFace("calendar", &calendar)) << calendar.out;
  // The calendar's four coloured labels.
  for (uint32_t c : {0xDFA1DAu, 0xA3A2DFu, 0xDCBBA0u, 0xA2D7DFu})
    EXPECT_GT(countNear(calendar.image, c, 0, 0, W, H), 500) << std::hex << c;
  ASSERT_TRUE(runFace("back", &back)) << back.out;
  for (uint32_t c : {0xDFA1DAu, 0xA2D7DFu})
    EXPECT_GT(countNear(back.image, c, 0, 0, W, H), 500) << std::hex << c;
  // The back face's own colour where the front's shows on the calendar face.
  EXPECT_GT(countNear(back.image, 0x1B1D20, 0, H / 4, W, H * 3 / 4), countNear(calendar.image, 0x1B1D20, 0, H / 4, W, H * 3 / 4));
}

} // namespace
