// The UI gallery's "textfield" screen run headless: a tap on the modal
// field raises a text request whose answer ("abc") the field then shows,
// with its editing start and finish reported to the application; a tap on
// the inline field shows the host's keyboard, typed keys reach it through
// the application's key routing, and a tap elsewhere ends the edit with
// the typed text in the field. The words are read back with tesseract.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "tests/open_harness.h"
#include "tests/viewer_run.h"
#include "tests/viewer_script.h"

namespace {

int count(const OpenHarness_Image &png, int x, int y, int w, int h, uint32_t colour) {
  int n = 0;
  for (int j = y; j < y + h; j++)
    for (int i = x; i < x + w; i++) n += OpenHarness_nearColour(png.at(i, j), colour) ? 1 : 0;
  return n;
}

TEST(UiGalleryTextField, ModalAndInlineEntry) {
  if (system("command -v tesseract >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "tesseract-ocr is missing (scripts/setup installs it)";
  char dir[] = "/tmp/ui-gallery-textfield-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string folder = dir;
  std::string script = "4000 wait idle 1500\n"
                       "4000 screenshot " + folder + "/start.png\n"
                       "5000 touch down 0 300 75\n" // the modal field
                       "5050 touch up 0 300 75\n"
                       "6000 wait idle 1500\n"
                       "6000 screenshot " + folder + "/modal.png\n"
                       "7000 touch down 0 300 195\n" // the inline field
                       "7050 touch up 0 300 195\n"
                       "7500 wait idle 1500\n";
  int at = 8000;
  for (char c : std::string("hello")) {
    script += std::to_string(at) + " key down " + c + "\n";
    script += std::to_string(at + 10) + " key up " + c + "\n";
    at += 20;
  }
  script += "9000 wait idle 1500\n"
            "9000 screenshot " + folder + "/typed.png\n"
            "10000 touch down 0 140 310\n" // elsewhere: the Done button
            "10050 touch up 0 140 310\n"
            "11000 wait idle 1500\n"
            "11000 screenshot " + folder + "/done.png\n"
            "12000 exit\n";
  std::string path = folder + "/script";
  FILE *f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs(ViewerScript::fromClock(script).text().c_str(), f);
  fclose(f);

  ViewerRun run =
      ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--script", path}, {"KELDA_GALLERY=textfield"});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("failed"), std::string::npos) << run.out;
  std::vector<std::string> lines = OpenHarness_linesWith(run.out, {"Gallery: textfield ", "Host: keyboard"});
  for (std::string &l : lines)
    if (l.rfind("Gallery: textfield ", 0) == 0) l.erase(0, 19);
  const std::vector<std::string> expected = {
      "field id=5 text=\"Tap to enter\" mode=2",
      "field id=6 text=\"\" mode=1",
      "ready",
      "editStart id=5",
      "editFinish id=5 text=\"abc\"",
      "Host: keyboard shown",
      "editStart id=6",
      "Host: keyboard hidden",
      "editFinish id=6 text=\"hello\"",
      "gone"};
  EXPECT_EQ(lines, expected) << run.out;

  OpenHarness_Image typed, done;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/typed.png", &typed)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/done.png", &done)) << run.out;
  EXPECT_EQ(OpenHarness_ocr(folder + "/start.png", 40, 40, 600, 70), "Tap to enter");
  EXPECT_EQ(OpenHarness_ocr(folder + "/modal.png", 40, 40, 600, 70), "abc");
  EXPECT_EQ(OpenHarness_ocr(folder + "/done.png", 40, 160, 600, 70), "hello");
  // The typed words in yellow; while editing the caret adds a yellow bar
  // after them, gone once the edit ended.
  int words = count(done, 40, 160, 600, 70, 0xFFFF00);
  EXPECT_GT(words, 150);
  EXPECT_GT(count(typed, 40, 160, 600, 70, 0xFFFF00), words + 20);
  EXPECT_TRUE(OpenHarness_nearColour(done.at(600, 200), 0x455A64));
  std::string cleanup = "rm -rf '" + folder + "'";
  if (!HasFailure()) EXPECT_EQ(system(cleanup.c_str()), 0);
}

} // namespace
