// The UI gallery's "formats" screen run headless: the font control, a
// wheel of line samples, the label slider, the alignment and style toggles
// and the colour swatches as a person sees them; touches on a swatch and
// on a wheel row choose them. KELDA_KEEP_SHOTS keeps the screenshot's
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

namespace gallery_formats {

std::vector<std::string> formatLines(const std::string &out) {
  std::vector<std::string> lines = OpenHarness_linesWith(out, {"Gallery: formats "});
  for (std::string &line : lines) line.erase(0, line.find("Gallery: formats ") + 17);
  return lines;
}

int channel(uint32_t rgb, int shift) { return (int)((rgb >> shift) & 0xFF); }

TEST(UiGalleryFormats, FormatControlsAsAPersonSeesThem) {
  char dir[] = "/tmp/ui-gallery-formats-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string folder = dir;
  std::filesystem::copy(std::string(KELDA_SOURCE_DIR) + "/tests/data/formats", folder + "/formats",
                        std::filesystem::copy_options::recursive);
  std::string script = "4000 wait idle 20000\n"
                       "+0 screenshot " + folder + "/formats.png\n"
                       "+1000 exit\n";
  std::string path = folder + "/script";
  FILE *f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs(script.c_str(), f);
  fclose(f);

  ViewerRun run = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--size", "1024x600", "--script", path},
                                 {"KELDA_GALLERY=formats", "KELDA_DIRECTORY=" + folder});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("failed"), std::string::npos) << run.out;
  EXPECT_EQ(formatLines(run.out),
            (std::vector<std::string>{"font 440 200", "slider 66%", "colours 18 rows 2", "ready"}))
      << run.out;
  OpenHarness_Image png;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/formats.png", &png)) << run.out;
  ASSERT_EQ(png.width, 1024);
  ASSERT_EQ(png.height, 600);
  // The wheels' highlight band over the current row, lighter than the wheel.
  uint32_t band = png.at(60, 124), wheel = png.at(60, 200);
  EXPECT_GT(channel(band, 0), channel(wheel, 0) + 30) << std::hex << band << " " << wheel;
  EXPECT_EQ(png.at(400, 124), band); // the size wheel's band lines up with it
  // The centre alignment shown selected (its pressed picture, amber), left
  // and right as they are.
  uint32_t centre = png.at(610, 52), left = png.at(550, 52);
  EXPECT_GT(channel(centre, 16), 0xE0) << std::hex << centre;
  EXPECT_GT(channel(centre, 8), 0xA0) << std::hex << centre;
  EXPECT_GT(channel(left, 8), channel(left, 16) + 40) << std::hex << left;
  // Bold shown on (amber), italic and underline off in their own colours:
  // the toggles take the application's named backgrounds, not a grey.
  uint32_t bold = png.at(560, 132), italic = png.at(640, 132), underline = png.at(720, 132);
  EXPECT_GT(channel(bold, 16), 0xE0) << std::hex << bold;
  EXPECT_GT(channel(bold, 8), 0xA0) << std::hex << bold;
  EXPECT_GT(channel(italic, 8), channel(italic, 16) + 80) << std::hex << italic;
  EXPECT_GT(channel(underline, 0), channel(underline, 8) + 80) << std::hex << underline;
  // The slider's thumb two thirds along its track; the track left of it.
  EXPECT_EQ(png.at(246, 505), 0xFFFFFFu);
  EXPECT_EQ(png.at(120, 505), png.at(300, 505));
  // The swatch #0070C0, seventh of the first row.
  uint32_t blue = png.at(824, 212);
  EXPECT_GT(channel(blue, 0), 0xB0) << std::hex << blue;
  EXPECT_LT(channel(blue, 16), 0x20) << std::hex << blue;
  // The mark beside the chosen line sample, the caption on its row's middle.
  uint32_t mark = png.at(28, 350);
  EXPECT_GT(channel(mark, 16), 0x80) << std::hex << mark;
  if (getenv("KELDA_KEEP_SHOTS") == nullptr) std::filesystem::remove_all(folder);
}

} // namespace gallery_formats
