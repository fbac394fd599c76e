// The UI gallery's "blades" screen run headless: the explorer background's
// glow ends 7.5 % of the height above the bottom, the captioned option grid
// fills the screen's width with its spacer, a tap on an option selects it,
// a tap on the disabled option does nothing, and the disabled option shows
// at a quarter of its alpha. KELDA_KEEP_SHOTS keeps the screenshot's
// folder.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace gallery_blades {

std::vector<std::string> bladesLines(const std::string &out) {
  std::vector<std::string> lines = OpenHarness_linesWith(out, {"Gallery: blades "});
  for (std::string &line : lines) line.erase(0, line.find("Gallery: blades ") + 16);
  return lines;
}

// One channel of a colour (shift 16 red, 8 green, 0 blue).
int channel(uint32_t rgb, int shift) { return (int)((rgb >> shift) & 0xFF); }

TEST(UiGalleryBlades, GridsAndTheBackgroundAsAPersonSeesThem) {
  char dir[] = "/tmp/ui-gallery-blades-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string folder = dir;
  std::filesystem::copy(std::string(KELDA_SOURCE_DIR) + "/tests/data/blades", folder + "/blades",
                        std::filesystem::copy_options::recursive);
  // The save option's picture is centred at (75, 341), the disabled help
  // option's at (949, 341).
  std::string script = "4000 wait idle 20000\n"
                       "+0 screenshot " + folder + "/blades.png\n"
                       "+1000 touch down 0 75 341\n"
                       "+1050 touch up 0 75 341\n"
                       "+1500 touch down 0 949 341\n"
                       "+1550 touch up 0 949 341\n"
                       "+2000 wait idle 20000\n"
                       "+1000 exit\n";
  std::string path = folder + "/script";
  FILE *f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs(script.c_str(), f);
  fclose(f);

  ViewerRun run = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--size", "1024x600", "--script", path},
                                 {"KELDA_GALLERY=blades", "KELDA_DIRECTORY=" + folder});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("failed"), std::string::npos) << run.out;
  EXPECT_EQ(bladesLines(run.out),
            (std::vector<std::string>{"glow bottom 555", "grid 1024 110", "ready", "select 10"}))
      << run.out;

  OpenHarness_Image png;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/blades.png", &png)) << run.out;
  ASSERT_EQ(png.width, 1024);
  ASSERT_EQ(png.height, 600);
  // The save picture in full colour (green over the band).
  uint32_t save = png.at(75, 341);
  EXPECT_GT(channel(save, 8), 0x80) << std::hex << save;
  EXPECT_LT(channel(save, 16), 0x60) << std::hex << save;
  // The disabled help picture: red at 63/255 over the dark band, so far
  // from the picture's own red.
  uint32_t help = png.at(949, 341), band = png.at(949, 422);
  EXPECT_GT(channel(help, 16), channel(band, 16) + 20) << std::hex << help << " " << band;
  EXPECT_LT(channel(help, 16), 0x90) << std::hex << help;
  // The glow ends at y = 555: above it the glow over the pattern, below
  // it the pattern alone, as beside the glow.
  EXPECT_NE(png.at(512, 553), png.at(512, 557));
  EXPECT_EQ(png.at(512, 557), png.at(100, 557));
  EXPECT_NE(png.at(512, 553), png.at(100, 553));
  if (getenv("KELDA_KEEP_SHOTS") == nullptr) std::filesystem::remove_all(folder);
}

} // namespace gallery_blades
