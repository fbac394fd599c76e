// The UI gallery's "widgets" screen run headless: an event script taps the
// buttons, the check box (twice) and a radio button, drags the slider's
// thumb and taps its track, types into the inline text field through the
// host's keys, taps the modal field (answered by the screen's preset),
// selects a list row and a grid cell. The trace follows each handler; the
// screenshots taken after "wait idle" show the states, and the large
// DejaVu Sans labels are read back with tesseract.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "libraries/core/tests/support/test_folder.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"
#include "tests/viewer_script.h"

namespace {

bool near(uint32_t got, uint32_t want) { return OpenHarness_nearColour(got, want); }

std::vector<std::string> widgetLines(const std::string &out) {
  std::vector<std::string> lines = OpenHarness_linesWith(out, {"Gallery: widgets "});
  for (std::string &line : lines)
    line.erase(0, 17);
  return lines;
}

TEST(UiGalleryWidgets, ControlsRespondToTouchAndTyping) {
  if (system("command -v tesseract >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "tesseract-ocr is missing (scripts/setup installs it)";
  std::string folder = KeldaTest_makeFolder("ui-gallery-widgets-");
  ASSERT_NE(folder, "");
  // The scene's fixed places (gallery_widgets.cpp), on a 1024 × 768 screen.
  struct Step {
    const char *what;
    int x, y, x2, y2;
  } steps[] = {
      {"tap", 88, 100, 0, 0},      // OK
      {"tap", 100, 158, 0, 0},     // the check box: indeterminate to unchecked
      {"tap", 150, 210, 0, 0},     // radio B
      {"drag", 87, 264, 150, 270}, // the slider's thumb, off its line
      {"tap", 220, 264, 0, 0},     // the slider's track
      {"tap", 160, 318, 0, 0},     // the inline field: editing starts
      {"key a", 0, 0, 0, 0},
      {"key b", 0, 0, 0, 0},
      {"shot typed", 0, 0, 0, 0},
      {"tap", 160, 374, 0, 0},     // the modal field: the preset answers
      {"tap", 600, 76, 0, 0},      // list row "Banana"
      {"tap", 632, 272, 0, 0},     // grid cell 1
      {"tap", 140, 160, 0, 0},     // the check box again: checked
  };
  // The steps start once the screen has settled, 400 ms apart; each
  // screenshot waits for the screen to settle.
  ViewerScript events("wait idle 60000");
  int t = 0;
  auto point = [](int x, int y) { return " 0 " + std::to_string(x) + " " + std::to_string(y); };
  for (const Step &s : steps) {
    std::string w = s.what;
    if (w == "tap") {
      events.line(t, "touch down" + point(s.x, s.y));
      events.line(t + 50, "touch up" + point(s.x, s.y));
    } else if (w == "drag") {
      events.line(t, "touch down" + point(s.x, s.y));
      events.line(t + 50, "touch move" + point((s.x + s.x2) / 2, s.y2));
      events.line(t + 100, "touch move" + point(s.x2, s.y2));
      events.line(t + 150, "touch up" + point(s.x2, s.y2));
    } else if (w.rfind("key ", 0) == 0) {
      events.line(t, "key down " + w.substr(4));
      events.line(t + 50, "key up " + w.substr(4));
    } else {
      events.settledShot(t - events.now(), folder + "/" + w.substr(5) + ".png");
    }
    t += 400;
  }
  events.settledShot(t - events.now(), folder + "/after.png");
  events.at(100, "exit");
  std::string path = folder + "/script";
  ASSERT_TRUE(events.write(path));

  ViewerRun run = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--script", path},
                                 {"KELDA_GALLERY=widgets"});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("widgets scene failed"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("still busy"), std::string::npos) << run.out;
  std::vector<std::string> lines = widgetLines(run.out);
  // Each handler's line, in the order the script drove them.
  const std::vector<std::string> expected = {
      "select ok 1",     "check 2",          "radio two 1",         "radio one 2",
      "value slider 60 8", "value slider 90 1", "edit begin field",   "text field Type hereab",
      "edit end field",  "edit begin modal", "text modal Preset answer", "list 1 1 0",
      "grid select 1",   "check 1"};
  size_t at = 0;
  for (const std::string &want : expected) {
    size_t found = at;
    while (found < lines.size() && lines[found] != want)
      found++;
    EXPECT_LT(found, lines.size()) << "missing or out of order: " << want << "\n" << run.out;
    if (found < lines.size())
      at = found + 1;
  }

  OpenHarness_Image typed, after;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/typed.png", &typed)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/after.png", &after)) << run.out;
  ASSERT_EQ(after.width, 1024);
  ASSERT_EQ(after.height, 768);
  EXPECT_TRUE(near(after.at(88, 86), 0x2E7D32));   // OK pressed once: green
  EXPECT_TRUE(near(after.at(248, 86), 0x1565C0));  // Cancel untouched
  EXPECT_TRUE(near(typed.at(24, 146), 0x9E9E9E));  // unchecked
  EXPECT_TRUE(near(after.at(24, 146), 0x2E7D32));  // checked
  EXPECT_TRUE(near(after.at(128, 200), 0xC62828)); // radio B checked
  EXPECT_TRUE(near(after.at(28, 200), 0x9E9E9E));  // radio A unchecked
  // The slider's thumb sits at 90 of 0..100 (x 16 + 216 - 12) on its line.
  EXPECT_TRUE(near(after.at(16 + 216, 250), 0xFFCA28)) << std::hex << after.at(232, 250);
  EXPECT_TRUE(near(after.at(90, 250), 0x263238));
  EXPECT_TRUE(near(after.at(632, 272), 0xFFFFFF)); // the selected grid cell
  // The caret shows in the field being edited (a dark column after the text).
  int dark = 0;
  for (int x = 120; x < 300; x++)
    dark += typed.at(x, 318) == 0x000000 || near(typed.at(x, 318), 0x101010);
  EXPECT_GT(dark, 0);
  // The selected row is highlighted somewhere in the list.
  int amber = 0;
  for (int y = 16; y < 216; y += 4)
    amber += near(after.at(700, y), 0xFFB300);
  EXPECT_GT(amber, 4);

  // Read back what a person reads.
  EXPECT_EQ(OpenHarness_ocr(folder + "/after.png", 8, 4, 300, 60, 200), "Widgets");
  EXPECT_EQ(OpenHarness_ocr(folder + "/after.png", 176, 76, 144, 48, 200), "Cancel");
  // (The caret after the text may read as a bar.)
  EXPECT_EQ(OpenHarness_ocr(folder + "/typed.png", 16, 296, 300, 44, 200).rfind("Type hereab", 0), 0u);
  EXPECT_EQ(OpenHarness_ocr(folder + "/after.png", 16, 352, 304, 44, 200), "Preset answer");
  EXPECT_NE(OpenHarness_ocr(folder + "/after.png", 16, 136, 304, 44, 200).find("Check"), std::string::npos);
  KeldaTest_dropFolder(folder);
}

} // namespace
