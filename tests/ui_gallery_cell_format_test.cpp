// The UI gallery's "cellformat" screen runs headless: the cell format blade
// with currency chosen, its sub-blade, and the number panels, with the
// application's own strings, as a person sees them. KELDA_KEEP_SHOTS keeps
// the screenshot's folder.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace gallery_cell_format {

namespace fs = std::filesystem;

std::vector<std::string> screenLines(const std::string &out) {
  std::string prefix = "Gallery: cellformat ";
  std::vector<std::string> lines = OpenHarness_linesWith(out, {prefix});
  for (std::string &line : lines) line.erase(0, line.find(prefix) + prefix.size());
  return lines;
}

int channel(uint32_t rgb, int shift) { return (int)((rgb >> shift) & 0xFF); }

// The colour of (x, y) as "rrggbb", for messages.
std::string hex(uint32_t rgb) {
  char t[8];
  snprintf(t, sizeof t, "%06x", rgb & 0xFFFFFFu);
  return t;
}

TEST(UiGalleryCellFormat, BladeSubBladeAndNumberPanels) {
  char dir[] = "/tmp/ui-gallery-cellformat-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string folder = dir;
  fs::create_directories(folder + "/cellformat/en-gb");
  fs::copy_file(std::string(KELDA_SOURCE_DIR) + "/tests/data/cellformat/cellformat.model",
                folder + "/cellformat/cellformat.model");
  fs::copy_file(std::string(KELDA_SOURCE_DIR) + "/app/fileviewer/resources/model/en-gb/string-table.src",
                folder + "/cellformat/en-gb/string-table.src");
  std::string script = "4000 wait idle 20000\n"
                       "+0 screenshot " + folder + "/cellformat.png\n"
                       "+1000 exit\n";
  std::string path = folder + "/script";
  FILE *f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs(script.c_str(), f);
  fclose(f);
  ViewerRun run = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--size", "1024x600", "--script", path},
                                 {"KELDA_GALLERY=cellformat", "KELDA_DIRECTORY=" + folder});
  OpenHarness_Image png;
  OpenHarness_readPng(folder + "/cellformat.png", &png);
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("failed"), std::string::npos) << run.out;
  EXPECT_EQ(screenLines(run.out),
            (std::vector<std::string>{"blade Cell Format Blade y 8 h 200", "blade Control Blade y 216 h 200",
                                      "panel chooser x 8", "panel number x 262", "panel date x 516",
                                      "panel custom x 770", "ready"}))
      << run.out;
  ASSERT_EQ(png.width, 1024) << run.out;
  ASSERT_EQ(png.height, 600);
  // The number panel's separator ticked (green), its scientific row not
  // (slate); the custom panel's add and edit rows both enabled (amber)
  // with a typed code chosen; the chooser's rows not pressed (slate).
  struct Spot {
    int x, y;
    uint32_t colour;
  } spots[] = {{488, 520, 0x66BB6A}, {488, 566, 0x546E7A}, {996, 520, 0xFFCA28},
               {996, 566, 0xFFCA28}, {108, 454, 0x546E7A}, {234, 562, 0x546E7A}};
  for (const Spot &s : spots) {
    uint32_t got = png.at(s.x, s.y);
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(channel(got, shift), channel(s.colour, shift), 6) << s.x << "," << s.y << " " << hex(got);
  }
  if (getenv("KELDA_KEEP_SHOTS") == nullptr) fs::remove_all(folder);
}

} // namespace gallery_cell_format
