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
#include "tests/viewer_script.h"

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
  // Each screenshot but the held one waits for the screen to settle; the
  // strokes keep their pace, and the hold lasts at least its 600 ms.
  ViewerScript events;
  events.settledShot(0, folder + "/start.png");
  // A tap on the button.
  events.at(300, "touch down 0 160 72");
  events.at(50, "touch up 0 160 72");
  // A 3 px wobble within 200 ms still selects.
  events.at(450, "touch down 0 160 72");
  events.at(100, "touch move 0 163 72");
  events.at(100, "touch up 0 163 72");
  events.settledShot(300, folder + "/selected.png");
  // Held for 600 ms, then one pixel: a drag starts.
  events.at(300, "touch down 0 160 72");
  events.at(50, "screenshot " + folder + "/pressed.png");
  events.at(550, "touch move 0 161 72");
  events.at(100, "touch up 0 161 72");
  // The first check box: indeterminate, unchecked, checked.
  events.at(300, "touch down 0 160 166");
  events.at(50, "touch up 0 160 166");
  events.settledShot(350, folder + "/unchecked.png");
  events.at(300, "touch down 0 160 166");
  events.at(50, "touch up 0 160 166");
  // The right radio button.
  events.at(350, "touch down 0 420 406");
  events.at(50, "touch up 0 420 406");
  events.settledShot(350, folder + "/after.png");
  events.at(300, "rotate 90");
  events.settledShot(500, folder + "/turned.png");
  events.at(100, "exit");
  std::string path = folder + "/script";
  ASSERT_TRUE(events.write(path));

  // The screen's model at "/controls" under the engine's folder.
  std::filesystem::copy(std::string(KELDA_SOURCE_DIR) + "/tests/data/controls", folder + "/controls",
                        std::filesystem::copy_options::recursive);
  ViewerRun run = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--script", path},
                                 {"KELDA_GALLERY=controls", "KELDA_DIRECTORY=" + folder});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("controls scene failed"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("controls model failed"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("still busy"), std::string::npos) << run.out;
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
