// The UI gallery's "panels" screen run headless: taps focus controls (the
// focused one is outlined), a cursor key moves the focus, a draggable
// control is dragged along a horizontal line, a control is hidden, shown
// and raised; the trace names each event and the screenshots show it.
#include <gtest/gtest.h>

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

// The gallery's panel lines, without their "Gallery: panels " marker.
std::vector<std::string> panelLines(const std::string &out) {
  std::vector<std::string> lines = OpenHarness_linesWith(out, {"Gallery: panels "});
  for (std::string &line : lines) line.erase(0, 16);
  return lines;
}

// The scene's geometry for a screen W × H (as gallery_panels.cpp lays it out).
struct Layout {
  int W, H, pw, ph;
  Layout(int w, int h) : W(w), H(h), pw(w / 2 - 24), ph(h - 48) {}
  int leftX() const { return 16; }
  int rightX() const { return W / 2 + 8; }
  // Centres of the leaves in screen coordinates.
  int redX() const { return leftX() + 16 + pw / 6; }
  int redY() const { return 24 + 16 + ph / 8; }
  int blueX() const { return leftX() + pw / 5 + pw / 6; }
  int blueY() const { return 24 + ph / 3 + 8 + ph / 8; }
  int greenX() const { return leftX() + 16 + pw / 4 + pw / 6; }
  int greenY() const { return 24 + 16 + ph / 6 + ph / 16; }
  // A point where blue lies over green.
  int overlapX() const { return leftX() + (16 + pw / 4 + pw / 5 + pw / 3) / 2; }
  int overlapY() const { return 24 + (ph / 3 + 8 + 16 + ph / 6 + ph / 4) / 2; }
  int orangeX() const { return rightX() + 16 + pw / 10; }
  int orangeY() const { return 24 + ph / 2 + 40 + ph / 12; }
};

TEST(UiGalleryPanels, TapsFocusDragsHidesAndRestacks) {
  char dir[] = "/tmp/ui-gallery-panels-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string folder = dir;
  // A first run only to learn the screen's size from a screenshot.
  std::string probeScript = folder + "/probe";
  ViewerScript probe;
  probe.settledShot(0, folder + "/start.png");
  probe.at(0, "exit");
  ASSERT_TRUE(probe.write(probeScript));
  ViewerRun first = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--script", probeScript},
                                   {"KELDA_GALLERY=panels"});
  ASSERT_TRUE(WIFEXITED(first.status) && WEXITSTATUS(first.status) == 0) << first.out;
  OpenHarness_Image start;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/start.png", &start)) << first.out;
  Layout L(start.width, start.height);
  EXPECT_TRUE(near(start.at(4, 4), 0x303030)) << std::hex << start.at(4, 4);
  EXPECT_TRUE(near(start.at(L.leftX() + 4, 30), 0xE8E8E8));
  EXPECT_TRUE(near(start.at(L.redX(), L.redY()), 0xC03030));
  EXPECT_TRUE(near(start.at(L.orangeX(), L.orangeY()), 0xE08020));

  std::string script = folder + "/script";
  int ox = L.orangeX(), oy = L.orangeY();
  auto at = [](int x, int y) { return " 0 " + std::to_string(x) + " " + std::to_string(y); };
  // Each screenshot waits for the screen to settle; the strokes keep their
  // pace.
  ViewerScript events("wait idle 60000");
  events.at(0, "touch down" + at(L.redX(), L.redY()));
  events.at(50, "touch up" + at(L.redX(), L.redY()));
  events.settledShot(150, folder + "/focused.png");
  events.at(300, "key down 0xF054"); // cursor down: the next control of the left panel
  events.at(50, "key up 0xF054");
  events.at(150, "touch down" + at(ox, oy));
  events.at(50, "touch move" + at(ox + 30, oy + 25));
  events.at(50, "touch move" + at(ox + 60, oy + 40));
  events.at(50, "touch up" + at(ox + 60, oy + 40));
  events.settledShot(150, folder + "/dragged.png");
  events.at(100, "touch down" + at(L.blueX(), L.blueY()));
  events.at(50, "touch up" + at(L.blueX(), L.blueY()));
  events.at(50, "key down 104"); // h: hide the focused control
  events.at(50, "key up 104");
  events.settledShot(150, folder + "/hidden.png");
  events.at(100, "key down 115"); // s: show it again
  events.at(50, "key up 115");
  events.at(50, "touch down" + at(L.greenX(), L.greenY()));
  events.at(50, "touch up" + at(L.greenX(), L.greenY()));
  events.settledShot(50, folder + "/under.png");
  events.at(100, "key down 114"); // r: raise the focused control
  events.at(50, "key up 114");
  events.settledShot(150, folder + "/raised.png");
  events.at(200, "exit");
  ASSERT_TRUE(events.write(script));
  ViewerRun run = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--script", script},
                                 {"KELDA_GALLERY=panels"});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("failed"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("still busy"), std::string::npos) << run.out;
  std::vector<std::string> lines = panelLines(run.out);
  auto has = [&](const std::string &line) {
    for (const std::string &l : lines)
      if (l == line) return true;
    return false;
  };
  EXPECT_TRUE(has("tap red")) << run.out;
  EXPECT_TRUE(has("focus red")) << run.out;
  EXPECT_TRUE(has("focus green")) << run.out; // the cursor key moved it on
  EXPECT_TRUE(has("tap orange")) << run.out;
  EXPECT_TRUE(has("focus blue")) << run.out;
  EXPECT_TRUE(has("hide blue")) << run.out;
  EXPECT_TRUE(has("show blue")) << run.out;
  EXPECT_TRUE(has("focus red")) << run.out; // blue was hidden: the focus moved on
  EXPECT_TRUE(has("tap green")) << run.out;
  EXPECT_TRUE(has("raise green")) << run.out;
  // The drag keeps the height it started at.
  int starts = 0, ends = 0;
  for (const std::string &l : lines) {
    if (l.rfind("drag start orange", 0) == 0) starts++;
    if (l.rfind("drag end orange", 0) == 0) {
      ends++;
      EXPECT_EQ(l, "drag end orange " + std::to_string(ox + 60) + " " + std::to_string(oy));
    }
  }
  EXPECT_EQ(starts, 1) << run.out;
  EXPECT_EQ(ends, 1) << run.out;

  OpenHarness_Image focusedPng, dragged, hidden, under, raised;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/focused.png", &focusedPng)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/dragged.png", &dragged)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/hidden.png", &hidden)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/under.png", &under)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/raised.png", &raised)) << run.out;
  // The focused red box is outlined in black; its middle stays red.
  int redLeft = L.leftX() + 16;
  EXPECT_TRUE(near(focusedPng.at(redLeft, L.redY()), 0x000000))
      << std::hex << focusedPng.at(redLeft, L.redY());
  EXPECT_TRUE(near(focusedPng.at(L.redX(), L.redY()), 0xC03030));
  // The orange box moved 60 to the right and not down.
  EXPECT_TRUE(near(dragged.at(ox + 60, oy), 0xE08020)) << std::hex << dragged.at(ox + 60, oy);
  EXPECT_TRUE(near(dragged.at(ox - L.pw / 10 + 2, oy), 0xC8D8F0));
  EXPECT_FALSE(near(dragged.at(ox + 60, oy + L.ph / 12 + 4), 0xE08020));
  // Hidden: the left panel shows through where blue was.
  EXPECT_TRUE(near(hidden.at(L.blueX(), L.blueY()), 0xE8E8E8)) << std::hex << hidden.at(L.blueX(), L.blueY());
  EXPECT_TRUE(near(under.at(L.blueX(), L.blueY()), 0x3040C0));
  // Raised: green now lies over blue where they overlap.
  EXPECT_TRUE(near(under.at(L.overlapX(), L.overlapY()), 0x3040C0))
      << std::hex << under.at(L.overlapX(), L.overlapY());
  EXPECT_TRUE(near(raised.at(L.overlapX(), L.overlapY()), 0x30A030))
      << std::hex << raised.at(L.overlapX(), L.overlapY());
  if (getenv("KELDA_GALLERY_KEEP") == nullptr) std::filesystem::remove_all(folder);
}

} // namespace
