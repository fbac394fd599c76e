// The warning strip the file viewer drops down when memory runs out, seen
// through the application on a tablet screen (1280 x 800), headless: a word
// typed into a table while every engine allocation is refused for some
// redraws (the test viewer's KELDA_START_EDIT_EXHAUST) makes the edit's
// layout run out of memory, and the viewer warns.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "libraries/core/tests/support/test_folder.h"
#include "tests/made_documents.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"
#include "tests/viewer_script.h"

namespace fs = std::filesystem;

namespace {

const int W = 1280, H = 800;
// The bar's middle and its File option, the file popup's Save under it.
const int BarY = 20, File = 144, SaveX = 42, SaveY = 84;

// A paragraph above a table of rows x 4 cells.
std::string table(int rows) {
  std::string body = "<w:p><w:r><w:t>A table</w:t></w:r></w:p><w:tbl><w:tblGrid>";
  for (int c = 0; c < 4; c++) body += "<w:gridCol w:w=\"2254\"/>";
  body += "</w:tblGrid>";
  for (int r = 1; r <= rows; r++) {
    body += "<w:tr>";
    for (int c = 1; c <= 4; c++)
      body += "<w:tc><w:p><w:r><w:t>r" + std::to_string(r) + "c" + std::to_string(c) + "</w:t></w:r></w:p></w:tc>";
    body += "</w:tr>";
  }
  return body + "</w:tbl><w:p/>";
}

// The strip's pale yellow.
bool strip(uint32_t p) {
  int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
  return r > 235 && g > 215 && b > 140 && b < 220;
}

// The rows of the screen's right half (clear of the file popup) that are
// the strip's yellow over most of that half: the strip's top and bottom,
// or -1 for both without a strip.
std::pair<int, int> stripRows(const OpenHarness_Image &image) {
  int top = -1, bottom = -1;
  for (int y = 0; y < image.height; y++) {
    int n = 0;
    for (int x = image.width / 2; x < image.width - 20; x++) n += strip(image.at(x, y));
    if (n * 10 > (image.width / 2 - 20) * 9) {
      if (top < 0) top = y;
      bottom = y;
    }
  }
  return {top, bottom};
}

// With the top bar shown, the warning that memory ran out drops down under
// the bar, not over it: File on the bar then opens its popup, the warning
// staying; a tap on the strip takes it away, the bar staying.
TEST(FileViewerWarning, TheMemoryWarningStandsUnderTheBarWhichStillAnswers) {
  char dir[] = "/tmp/kelda-fvwarn-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  fs::path folder = dir, home = folder / "files" / "home";
  fs::create_directories(home / "Documents");
  std::ofstream(home / "Documents" / "table.docx", std::ios::binary) << MadeDocuments_wordPackage(table(300));
  ViewerScript s("wait idle 120000");
  // A word of the second column's fifth cell selected, the bar shown, then
  // the word typed over.
  s.tap(0, 500, 125);
  s.tap(100, 500, 125);
  s.at(100, "wait idle 60000");
  s.tap(0, W / 2, BarY);
  s.at(100, "wait idle 30000");
  for (char c : std::string("Qz")) {
    s.at(50, std::string("key down ") + c);
    s.at(50, std::string("key up ") + c);
  }
  s.settledShot(50, (folder / "warned.png").string(), 120000);
  s.tap(100, File, BarY);
  s.settledShot(100, (folder / "file.png").string(), 30000);
  s.tap(100, File, BarY);
  s.at(100, "wait idle 30000");
  s.tap(100, W - 300, 100);
  s.settledShot(100, (folder / "tapped.png").string(), 30000);
  s.at(0, "exit");
  ASSERT_TRUE(s.write((folder / "script").string()));
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER,
                                 {"--headless", "--size", std::to_string(W) + "x" + std::to_string(H), "--script",
                                  (folder / "script").string(), "home/Documents/table.docx"},
                                 {"HOME=/home", "KELDA_DIRECTORY=" + (folder / "files").string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR,
                                  "KELDA_START_EDIT_EXHAUST=10"});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  ASSERT_NE(run.out.find("FileViewer: error 65544"), std::string::npos) << "no memory warning\n" << run.out;
  OpenHarness_Image warned, file, tapped;
  ASSERT_TRUE(OpenHarness_readPng((folder / "warned.png").string(), &warned)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng((folder / "file.png").string(), &file)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng((folder / "tapped.png").string(), &tapped)) << run.out;
  // The bar's dark band at the top, the strip below it.
  auto [top, bottom] = stripRows(warned);
  EXPECT_GT(top, 40) << "the warning lies over the bar";
  EXPECT_LT(top, 120);
  EXPECT_GT(bottom, top + 20);
  uint32_t bar = warned.at(W / 2, BarY);
  EXPECT_LT(((bar >> 16) & 255) + ((bar >> 8) & 255) + (bar & 255), 200) << std::hex << bar;
  // File opened its popup, its Save icon blue, over the strip that stays.
  uint32_t save = file.at(SaveX, SaveY);
  EXPECT_GT(save & 255, ((save >> 16) & 255) + 60) << "no file popup: " << std::hex << save;
  EXPECT_EQ(stripRows(file).first, top);
  // The tap took the strip away and left the bar.
  EXPECT_EQ(stripRows(tapped).first, -1);
  EXPECT_EQ(tapped.at(W / 2, BarY), bar);
  if (!HasFailure()) KeldaTest_dropFolder(folder.string());
  else printf("kept for a look: %s\n", dir);
}

} // namespace
