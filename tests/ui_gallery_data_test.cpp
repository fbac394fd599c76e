// The UI gallery's "data" screen run headless through the host's entry: the
// runtime holds the data-provider manager, the screen reads rows of the
// in-memory driver through a data source made by the application, and draws
// them as text under a title band; shutdown takes the manager down.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace {

TEST(UiGalleryData, RowsOfADataSourceAreShown) {
  char dir[] = "/tmp/ui-gallery-data-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string folder = dir;
  std::string script = folder + "/script";
  FILE *f = fopen(script.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // The screen answers the wait once its rows are read.
  fprintf(f, "+0 wait idle 60000\n+0 screenshot %s/data.png\n+100 exit\n", folder.c_str());
  fclose(f);
  ViewerRun run = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--script", script}, {"KELDA_GALLERY=data"});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;

  std::vector<std::string> runtime = OpenHarness_linesWith(run.out, {"Runtime: DataProviderManager"});
  EXPECT_EQ(runtime, (std::vector<std::string>{"Runtime: DataProviderManager", "Runtime: DataProviderManager down"}));
  std::vector<std::string> want = {"Gallery: screen data", "Gallery: data size 1000"};
  for (int i = 1; i <= 12; i++)
    want.push_back("Gallery: data row " + std::to_string(i) + " Row " + std::to_string(i) + " " + std::to_string(10 * i));
  want.push_back("Gallery: data row 1000 Row 1000 10000");
  EXPECT_EQ(OpenHarness_linesWith(run.out, {"Gallery: screen", "Gallery: data"}), want) << run.out;

  OpenHarness_Image png;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/data.png", &png)) << run.out;
  // The title band across the top, ink of the rows below it.
  EXPECT_TRUE(OpenHarness_nearColour(png.at(png.width - 4, 4), 0x2E5E4Eu)) << std::hex << png.at(png.width - 4, 4);
  EXPECT_TRUE(OpenHarness_nearColour(png.at(png.width - 4, png.height - 4), 0xF4F1E8u));
  int ink = 0;
  for (int y = 60; y < png.height; y++)
    for (int x = 0; x < png.width; x++) ink += OpenHarness_nearColour(png.at(x, y), 0x202020u) ? 1 : 0;
  // Thirteen lines of about twenty characters, each some 60 pixels of 9.
  EXPECT_GT(ink, 13 * 12 * 60);
  int title = 0;
  for (int y = 0; y < 60; y++)
    for (int x = 0; x < png.width; x++) title += OpenHarness_nearColour(png.at(x, y), 0xFFFFFFu) ? 1 : 0;
  EXPECT_GT(title, 10 * 60);
  if (getenv("KELDA_GALLERY_KEEP") == nullptr) std::filesystem::remove_all(folder);
}

} // namespace
