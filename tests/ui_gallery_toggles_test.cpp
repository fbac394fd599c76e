// The UI gallery's "ue2" screen run headless with state images: the check
// box and the two radio buttons, made as typed handles, show solid squares
// the test draws (green checked, red unchecked, blue indeterminate); taps
// give their check-state traces (a radio tap checks one and unchecks the
// other, in that order) and exactly those images.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace {

bool near(uint32_t got, uint32_t want) { return OpenHarness_nearColour(got, want); }

const uint32_t Green = 0x00C000, Red = 0xE00000, Blue = 0x0000E0;

// Pixels of colour in the toggle at x, y (180 or 240 × 52), and the box
// they fill.
struct Square {
  int count = 0, x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};
Square square(const OpenHarness_Image &png, int x, int y, uint32_t colour) {
  Square s;
  for (int j = y; j < y + 52; j++)
    for (int i = x; i < x + 180; i++)
      if (near(png.at(i, j), colour)) {
        s.count++;
        s.x0 = std::min(s.x0, i), s.y0 = std::min(s.y0, j), s.x1 = std::max(s.x1, i), s.y1 = std::max(s.y1, j);
      }
  return s;
}

TEST(UiGalleryToggles, StateImagesFollowTaps) {
  char dir[] = "/tmp/ui-gallery-toggles-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string folder = dir;
  struct {
    const char *name, *colour;
  } images[] = {{"checked", "#00C000"}, {"unchecked", "#E00000"}, {"indeterminate", "#0000E0"}};
  for (auto &i : images) {
    std::string cmd = "/usr/bin/convert -size 32x32 'xc:" + std::string(i.colour) + "' '" + folder + "/" + i.name +
                      ".png'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  // Check box 40,140; radio "One" 320,140; "Two" 520,140.
  std::string script = "4000 wait idle 1500\n"
                       "+0 screenshot " + folder + "/s0.png\n"
                       "+1000 touch down 0 160 166\n+1050 touch up 0 160 166\n"
                       "+1500 touch down 0 420 166\n+1550 touch up 0 420 166\n"
                       "+2000 wait idle 1500\n"
                       "+0 screenshot " + folder + "/s1.png\n"
                       "+500 touch down 0 620 166\n+550 touch up 0 620 166\n"
                       "+800 touch down 0 160 166\n+850 touch up 0 160 166\n"
                       "+1100 touch down 0 620 166\n+1150 touch up 0 620 166\n"
                       "+1500 wait idle 1500\n"
                       "+0 screenshot " + folder + "/s2.png\n"
                       "+500 exit\n";
  std::string path = folder + "/script";
  FILE *f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs(script.c_str(), f);
  fclose(f);
  // The screen's UI model, where the gallery reads it.
  std::filesystem::copy(std::string(KELDA_SOURCE_DIR) + "/tests/data/ue2", folder + "/ue2",
                        std::filesystem::copy_options::recursive);
  ViewerRun run = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--script", path},
                                 {"KELDA_GALLERY=ue2", "KELDA_DIRECTORY=" + folder,
                                  "KELDA_GALLERY_STATE_IMAGES=file:///"});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("failed"), std::string::npos) << run.out;
  std::vector<std::string> lines;
  for (std::string l : OpenHarness_linesWith(run.out, {"Gallery: ue2 checkstate"}))
    lines.push_back(l.erase(0, l.find("checkstate")));
  // The second tap on "Two" (checked already) changes nothing.
  const std::vector<std::string> expected = {"checkstate id=12 v=2", "checkstate id=14 v=1",
                                             "checkstate id=15 v=1", "checkstate id=14 v=2",
                                             "checkstate id=12 v=1"};
  EXPECT_EQ(lines, expected) << run.out;

  OpenHarness_Image s[3];
  for (int i = 0; i < 3; i++)
    ASSERT_TRUE(OpenHarness_readPng(folder + "/s" + std::to_string(i) + ".png", &s[i])) << run.out;
  struct {
    int shot, x;
    uint32_t colour;
  } want[] = {{0, 40, Blue},  {0, 320, Red},   {0, 520, Red},  // new: indeterminate, unchecked
              {1, 40, Red},   {1, 320, Green}, {1, 520, Red},  // box tapped, "One" tapped
              {2, 40, Green}, {2, 320, Red},   {2, 520, Green}};
  for (auto &w : want) {
    Square q = square(s[w.shot], w.x, 140, w.colour);
    // The whole 32-pixel square at the left, centred vertically, and no
    // other state's image.
    EXPECT_EQ(q.count, 32 * 32) << "shot " << w.shot << " x " << w.x;
    EXPECT_EQ(q.x0, w.x) << "shot " << w.shot << " x " << w.x;
    EXPECT_EQ(q.y0, 150) << "shot " << w.shot << " x " << w.x;
    for (uint32_t other : {Green, Red, Blue})
      if (other != w.colour) EXPECT_EQ(square(s[w.shot], w.x, 140, other).count, 0) << w.shot << " " << w.x;
  }
  std::string cleanup = "rm -rf '" + folder + "'";
  if (!HasFailure()) EXPECT_EQ(system(cleanup.c_str()), 0);
}

} // namespace
