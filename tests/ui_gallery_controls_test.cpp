// The UI gallery's "controls" screen run headless: a window built through
// the control manager, with a button, a label, three check boxes and a
// radio pair, driven by an event script through the manager's pointer
// routing: a tap and a small wobble select the button, a hold followed by
// a one-pixel move starts a drag, taps step a check box through its states
// and check a radio button, and the screen turns. The controls come from
// the screen's UI model (tests/data/controls), whose pointer-down set
// colours the button while it is held. The trace follows each client
// call; the screenshots taken after "wait idle" show the colours.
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

std::vector<std::string> controlLines(const std::string &out) {
  std::vector<std::string> lines = OpenHarness_linesWith(out, {"Gallery: controls "});
  for (std::string &line : lines) line.erase(0, 18);
  return lines;
}

TEST(UiGalleryControls, TheWindowReactsThroughTheControlManager) {
  char dir[] = "/tmp/ui-gallery-controls-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string folder = dir;
  // Places of gallery_controls.cpp: button 40,40 240×64; label 320,40;
  // check boxes 40,140+70i 240×52; radios 40 and 300,380 240×52.
  // Each "wait idle" may hold the script up to 1.5 s: the strokes that
  // are timed (the hold) start well after one, when the script is on time.
  std::string script =
      "4000 wait idle 1500\n"
      "4000 screenshot " + folder + "/start.png\n"
      // A tap on the button.
      "6000 touch down 0 160 72\n"
      "6050 touch up 0 160 72\n"
      // A 3 px wobble within 200 ms still selects.
      "6500 touch down 0 160 72\n"
      "6600 touch move 0 163 72\n"
      "6700 touch up 0 163 72\n"
      "7000 wait idle 1500\n"
      "7000 screenshot " + folder + "/selected.png\n"
      // Held for 600 ms, then one pixel: a drag starts.
      "9000 touch down 0 160 72\n"
      "9050 screenshot " + folder + "/pressed.png\n"
      "9600 touch move 0 161 72\n"
      "9700 touch up 0 161 72\n"
      // The first check box: indeterminate, unchecked, checked.
      "10000 touch down 0 160 166\n"
      "10050 touch up 0 160 166\n"
      "10400 wait idle 1500\n"
      "10400 screenshot " + folder + "/unchecked.png\n"
      "12400 touch down 0 160 166\n"
      "12450 touch up 0 160 166\n"
      // The right radio button.
      "12800 touch down 0 420 406\n"
      "12850 touch up 0 420 406\n"
      "13200 wait idle 1500\n"
      "13200 screenshot " + folder + "/after.png\n"
      "15000 rotate 90\n"
      "15500 wait idle 1500\n"
      "15500 screenshot " + folder + "/turned.png\n"
      "17500 exit\n";
  std::string path = folder + "/script";
  FILE *f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs(script.c_str(), f);
  fclose(f);

  // The screen's model at "/controls" under the engine's folder.
  std::filesystem::copy(std::string(KELDA_SOURCE_DIR) + "/tests/data/controls", folder + "/controls",
                        std::filesystem::copy_options::recursive);
  ViewerRun run = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--script", path},
                                 {"KELDA_GALLERY=controls", "KELDA_DIRECTORY=" + folder});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("controls scene failed"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("controls model failed"), std::string::npos) << run.out;
  std::vector<std::string> lines = controlLines(run.out);
  const std::vector<std::string> expected = {"ready",   "select 1",  "select 2", "drag start",
                                             "check 0 2", "check 0 1", "radio 1 1"};
  size_t at = 0;
  for (const std::string &want : expected) {
    size_t found = at;
    while (found < lines.size() && lines[found] != want) found++;
    EXPECT_LT(found, lines.size()) << "missing or out of order: " << want << "\n" << run.out;
    if (found < lines.size()) at = found + 1;
  }
  // The hold selects nothing more.
  int selects = 0;
  for (const std::string &l : lines) selects += l.rfind("select ", 0) == 0;
  EXPECT_EQ(selects, 2) << run.out;

  OpenHarness_Image start, selected, pressed, unchecked, after;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/start.png", &start)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/pressed.png", &pressed));
  ASSERT_TRUE(OpenHarness_readPng(folder + "/selected.png", &selected));
  ASSERT_TRUE(OpenHarness_readPng(folder + "/unchecked.png", &unchecked));
  ASSERT_TRUE(OpenHarness_readPng(folder + "/after.png", &after));
  EXPECT_TRUE(near(start.at(600, 600), 0x263238));  // the window
  EXPECT_TRUE(near(start.at(44, 44), 0x1565C0));    // the button, blue
  EXPECT_TRUE(near(start.at(324, 44), 0x37474F));   // the label
  EXPECT_TRUE(near(start.at(44, 144), 0xFFB300));   // indeterminate
  EXPECT_TRUE(near(selected.at(44, 44), 0x2E7D32)); // selected: green
  EXPECT_TRUE(near(pressed.at(44, 44), 0xEF6C00));  // held: the model's pressed colour
  EXPECT_TRUE(near(unchecked.at(44, 144), 0x9E9E9E));
  EXPECT_TRUE(near(after.at(44, 144), 0x2E7D32));   // checked
  EXPECT_TRUE(near(after.at(44, 214), 0xFFB300));   // the second box untouched
  EXPECT_TRUE(near(after.at(304, 384), 0xC62828));  // the right radio button
  EXPECT_TRUE(near(after.at(44, 384), 0x9E9E9E));   // the left one
  // Turned, the window is built again for the new size, upright.
  OpenHarness_Image turned;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/turned.png", &turned));
  EXPECT_EQ(turned.width, 768);
  EXPECT_TRUE(near(turned.at(44, 44), 0x1565C0));
  EXPECT_TRUE(near(turned.at(600, 900), 0x263238));
  std::string cleanup = "rm -rf '" + folder + "'";
  if (!HasFailure()) EXPECT_EQ(system(cleanup.c_str()), 0);
}

} // namespace
