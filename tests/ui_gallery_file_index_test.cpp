// The UI gallery's "data" screen over the file index, through the host's
// real entry, headless: "FileSys:files.db" in the settings folder lists a
// folder of 30 files (scanned into the index on the first listing), a drag
// up shows the next page and a drag down the first again.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace {

std::string row(int n) {
  char name[16];
  snprintf(name, sizeof name, "file%02d.txt", n);
  return name;
}

TEST(UiGalleryFileIndex, AFolderListedFromTheIndexPagesByADrag) {
  char dir[] = "/tmp/ui-gallery-index-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string home = dir, list = home + "/list";
  std::filesystem::create_directories(list);
  for (int i = 1; i <= 30; i++) std::ofstream(list + "/" + row(i)) << std::string((size_t)i, 'x');
  std::string first = home + "/first.png", next = home + "/next.png", back = home + "/back.png";
  std::string script = home + "/script";
  // Each screenshot waits for the screen to have read its page; the drags
  // keep their pace.
  std::ofstream(script) << "+0 wait idle 60000\n+0 screenshot " << first << "\n"
                        << "+300 touch down 0 300 600\n+400 touch move 0 300 200\n+500 touch up 0 300 200\n"
                        << "+800 wait idle 60000\n+0 screenshot " << next << "\n"
                        << "+300 touch down 0 300 200\n+400 touch move 0 300 600\n+500 touch up 0 300 600\n"
                        << "+800 wait idle 60000\n+0 screenshot " << back << "\n+100 exit\n";
  ViewerRun run = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--script", script},
                                 {"KELDA_GALLERY=data", "KELDA_GALLERY_DATA=FileSys:files.db",
                                  "KELDA_GALLERY_FOLDER=" + list, "XDG_CONFIG_HOME=" + home + "/config",
                                  "KELDA_DIRECTORY=/"});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;

  // Each page is read anew: rows 1-12, 13-24, 1-12; ids follow the scan's
  // order, which is the names' order.
  std::vector<std::string> want = {"Gallery: screen data"};
  for (int top : {1, 13, 1}) {
    want.push_back("Gallery: data size 30");
    want.push_back("Gallery: data page " + std::to_string(top));
    for (int i = top; i < top + 12; i++)
      want.push_back("Gallery: data row " + std::to_string(i) + " " + row(i) + " " + std::to_string(i));
  }
  EXPECT_EQ(OpenHarness_linesWith(run.out, {"Gallery: screen", "Gallery: data"}), want) << run.out;
  EXPECT_TRUE(std::filesystem::exists(home + "/config/kelda/files.db"));

  // The pages differ where the rows are and agree in the band.
  OpenHarness_Image a, b, c;
  ASSERT_TRUE(OpenHarness_readPng(first, &a)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng(next, &b)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng(back, &c)) << run.out;
  EXPECT_TRUE(OpenHarness_nearColour(a.at(a.width - 4, 4), 0x2E5E4Eu));
  int differ = 0, same = 0;
  for (int y = 100; y < a.height && y < b.height; y++)
    for (int x = 0; x < a.width && x < b.width; x++) {
      differ += a.at(x, y) != b.at(x, y);
      same += a.at(x, y) == c.at(x, y);
    }
  EXPECT_GT(differ, 1000);
  EXPECT_EQ(same, (a.height - 100) * a.width);
  if (getenv("KELDA_GALLERY_KEEP") == nullptr) std::filesystem::remove_all(home);
}

} // namespace
