// The UI gallery's "topbar" screen run headless with the viewer's own
// theme: the bar across the top of a tablet screen with its options in
// order, the file name, undo lit, and the insert popup's page of shapes
// standing under the insert option. A tap on the back option hands the
// action over. KELDA_KEEP_SHOTS keeps the screenshot's folder.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace gallery_topbar {

std::vector<std::string> topbarLines(const std::string &out) {
  std::vector<std::string> lines = OpenHarness_linesWith(out, {"Gallery: topbar "});
  for (std::string &line : lines) line.erase(0, line.find("Gallery: topbar ") + 16);
  return lines;
}

// The numbers after a line's prefix.
std::vector<int> numbers(const std::vector<std::string> &lines, const std::string &prefix) {
  std::vector<int> v;
  for (const std::string &line : lines)
    if (line.rfind(prefix, 0) == 0) {
      std::istringstream in(line.substr(prefix.size()));
      for (int n; in >> n;) v.push_back(n);
      break;
    }
  return v;
}

double grey(uint32_t c) { return ((c & 0xFF) + (c >> 8 & 0xFF) + (c >> 16 & 0xFF)) / 3.0; }

TEST(UiGalleryTopBar, TheBarAndItsShapesPopupAsAPersonSeesThem) {
  char dir[] = "/tmp/ui-gallery-topbar-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string folder = dir;
  std::filesystem::copy(std::string(KELDA_SOURCE_DIR) + "/app/fileviewer/resources/model", folder + "/topbar",
                        std::filesystem::copy_options::recursive);
  // The options' pictures, which the model names beside it.
  for (const auto &entry : std::filesystem::directory_iterator(std::string(KELDA_SOURCE_DIR) + "/app/blades/resources/images"))
    if (entry.path().filename().string().rfind("topbar-", 0) == 0)
      std::filesystem::copy_file(entry.path(), folder + "/topbar/" + entry.path().filename().string());
  std::string script = "0 wait idle 30000\n"
                       "+0 screenshot " + folder + "/topbar.png\n"
                       "+0 touch down 0 48 20\n"
                       "+100 touch up 0 48 20\n"
                       "+100 wait idle 20000\n"
                       "+0 exit\n";
  std::string path = folder + "/script";
  FILE *f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs(script.c_str(), f);
  fclose(f);

  ViewerRun run = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--size", "1024x600", "--script", path},
                                 {"KELDA_GALLERY=topbar", "KELDA_DIRECTORY=" + folder});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("failed"), std::string::npos) << run.out;
  std::vector<std::string> lines = topbarLines(run.out);
  // The bar is as wide as the screen and one option row high; its options
  // stand in the table's order; the popup opened its second page.
  EXPECT_EQ(numbers(lines, "bar "), (std::vector<int>{1024, 56})) << run.out;
  std::vector<int> back = numbers(lines, "option 101 "), file = numbers(lines, "option 103 "),
                   insert = numbers(lines, "option 123 "), undo = numbers(lines, "option 111 "),
                   popup = numbers(lines, "popup ");
  ASSERT_EQ(back.size(), 4u) << run.out;
  ASSERT_EQ(insert.size(), 4u) << run.out;
  ASSERT_EQ(undo.size(), 4u) << run.out;
  ASSERT_EQ(popup.size(), 4u) << run.out;
  EXPECT_EQ(back[0], 0);
  EXPECT_LT(back[0], file[0]);
  EXPECT_LT(insert[0], undo[0]);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "shapes page 1"), lines.end()) << run.out;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "action 101"), lines.end()) << run.out;

  OpenHarness_Image png;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/topbar.png", &png)) << run.out;
  ASSERT_EQ(png.width, 1024);
  // The bar's own colour across the top, the window's below it.
  EXPECT_TRUE(OpenHarness_nearColour(png.at(1000, 52), 0x1E2833));
  EXPECT_TRUE(OpenHarness_nearColour(png.at(1000, 300), 0x3A3F48));
  // Undo lit (something to undo), keyboard dimmed (not available).
  // (The tile's colour shows in the picture's margin, left of its sign.)
  EXPECT_TRUE(OpenHarness_nearColour(png.at(undo[0] + undo[2] / 2 - 13, undo[1] + 18), 0xE0A030));
  // The shapes popup stands below the bar around the insert option's
  // centre, three rows of tiles on the light body.
  int cx = insert[0] + insert[2] / 2;
  EXPECT_GE(popup[1], 56 - 4) << run.out;
  EXPECT_LE(popup[0], cx);
  EXPECT_GE(popup[0] + popup[2], cx);
  EXPECT_GE(popup[3], 3 * 56) << run.out;
  EXPECT_GT(grey(png.at(popup[0] + 6, popup[1] + popup[3] - 6)), 220.0);
  int tiles = 0;
  for (int y = popup[1]; y < popup[1] + popup[3]; y++)
    tiles += OpenHarness_nearColour(png.at(cx, y), 0x90A4B8);
  EXPECT_GT(tiles, 40) << "shape tiles under the insert option";
  if (getenv("KELDA_KEEP_SHOTS") == nullptr) std::filesystem::remove_all(folder);
}

} // namespace gallery_topbar
