// The UI gallery's "ue2" screen run headless: the controls window driven
// through UE2 handles. Taps select the button and step the check box, a key
// press reaches the key target through its filter (another key does not),
// a tap on the label moves it through one property cache, and a hold and a
// move drag a button. Each handler writes a trace line on the UE2 event
// thread; the screenshots show what the handlers changed.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace {

bool near(uint32_t got, uint32_t want) { return OpenHarness_nearColour(got, want); }

std::vector<std::string> ue2Lines(const std::string &out) {
  std::vector<std::string> lines = OpenHarness_linesWith(out, {"Gallery: ue2 "});
  for (std::string &line : lines) line.erase(0, line.find("Gallery: ue2 ") + 13);
  return lines;
}

// Places of gallery_ue2.cpp: button 40,40 240×64; label 320,40 360×64;
// check box 40,140 240×52; key target 40,240; drag source 40,340.
const char *Strokes =
    "6000 touch down 0 160 72\n"
    "6050 touch up 0 160 72\n"
    "6500 touch down 0 160 166\n"
    "6550 touch up 0 160 166\n"
    "7000 key down 97\n"
    "7050 key up 97\n"
    "7100 key down 61523\n" // right: the one key the target takes
    "7150 key up 61523\n"
    "7500 touch down 0 400 72\n"
    "7550 touch up 0 400 72\n";

TEST(UiGalleryUE2, HandlersAnswerThroughHandles) {
  char dir[] = "/tmp/ui-gallery-ue2-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string folder = dir;
  std::string script = "4000 wait idle 1500\n"
                       "4000 screenshot " + folder + "/start.png\n" + Strokes +
                       "8000 wait idle 1500\n"
                       "8000 screenshot " + folder + "/after.png\n"
                       // Held, then moved: a drag of the last button.
                       "10000 touch down 0 160 366\n"
                       "10600 touch move 0 161 366\n"
                       "10700 touch move 0 200 366\n"
                       "10800 touch up 0 200 366\n"
                       "11500 wait idle 1500\n"
                       "11500 screenshot " + folder + "/dragged.png\n"
                       "13000 exit\n";
  std::string path = folder + "/script";
  FILE *f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs(script.c_str(), f);
  fclose(f);

  ViewerRun run = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--script", path}, {"KELDA_GALLERY=ue2"});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("failed"), std::string::npos) << run.out;
  std::vector<std::string> lines = ue2Lines(run.out);
  const std::vector<std::string> expected = {"ready",
                                             "select id=7",
                                             "checkstate id=12 v=2",
                                             "key id=5 0xFFFF04 down",
                                             "key id=5 0xFFFF04 up",
                                             "batch id=3 x=360 y=50",
                                             "drag start id=9",
                                             "gone"};
  size_t at = 0;
  for (const std::string &want : expected) {
    size_t found = at;
    while (found < lines.size() && lines[found] != want) found++;
    EXPECT_LT(found, lines.size()) << "missing or out of order: " << want << "\n" << run.out;
    if (found < lines.size()) at = found + 1;
  }
  // The filtered key reached no handler; the label moved once.
  int keys = 0, batches = 0;
  for (const std::string &l : lines) {
    keys += l.rfind("key ", 0) == 0;
    batches += l.rfind("batch ", 0) == 0;
  }
  EXPECT_EQ(keys, 2) << run.out;
  EXPECT_EQ(batches, 1) << run.out;

  OpenHarness_Image start, after, dragged;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/start.png", &start)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/after.png", &after));
  ASSERT_TRUE(OpenHarness_readPng(folder + "/dragged.png", &dragged));
  EXPECT_TRUE(near(start.at(600, 600), 0x263238));  // the window
  EXPECT_TRUE(near(start.at(44, 44), 0x1565C0));    // the button
  EXPECT_TRUE(near(start.at(324, 44), 0x37474F));   // the label where it was made
  EXPECT_TRUE(near(start.at(44, 144), 0xFFB300));   // indeterminate
  EXPECT_TRUE(near(after.at(44, 44), 0x2E7D32));    // selected
  EXPECT_TRUE(near(after.at(44, 144), 0x9E9E9E));   // unchecked
  // The label moved to 360,50 and resized to 300×54 in one batch.
  EXPECT_TRUE(near(after.at(324, 44), 0x263238));
  EXPECT_TRUE(near(after.at(364, 54), 0x5D4037));
  EXPECT_TRUE(near(after.at(656, 100), 0x5D4037));
  EXPECT_TRUE(near(after.at(664, 54), 0x263238));
  // Dragged 40 px to the right.
  EXPECT_TRUE(near(dragged.at(44, 344), 0x263238));
  EXPECT_TRUE(near(dragged.at(84, 344), 0x6A1B9A));
  std::string cleanup = "rm -rf '" + folder + "'";
  if (!HasFailure()) EXPECT_EQ(system(cleanup.c_str()), 0);
}

} // namespace
