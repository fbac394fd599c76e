// The UI gallery's "layout" screen run headless: a tap animates the
// children of a Box, a Constrained and a Border panel into place; at rest
// every box sits where the managers' formulas put it, upright and after a
// quarter turn.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace {

const int Margin = 12;

bool near(uint32_t got, uint32_t want) { return OpenHarness_nearColour(got, want); }

int scaled(int percent, int extent) { return (int)(((int64_t)percent * 0x10000 / 100 * extent) >> 16); }

const uint32_t Panel = 0xE8E8E8;

// The probes of one screenshot: each box's centre (and a point the Box's
// scroll uncovered) against the colour the formulas give.
void probe(const OpenHarness_Image &png, const char *name) {
  int W = png.width, H = png.height;
  int pw = (W - 4 * Margin) / 3, ph = H - 2 * Margin;
  auto expect = [&](int panel, int x, int y, uint32_t colour, const char *what) {
    int sx = Margin + panel * (pw + Margin) + x, sy = Margin + y;
    EXPECT_TRUE(near(png.at(sx, sy), colour))
        << name << " " << what << " at (" << sx << ", " << sy << "): " << std::hex << png.at(sx, sy)
        << " want " << colour;
  };
  // Box, five children 48 wide, scrolled by half a step: child i at
  // x = (W × t) >> 16 with t = ((128 + 256 i) × 256) / 5.
  const uint32_t boxColours[5] = {0xC03030, 0x30A030, 0x3040C0, 0xD0A020, 0x9040B0};
  for (int i = 0; i < 5; i++) {
    int64_t t = ((128 + 256 * i) * 256) / 5;
    int x = (int)((pw * t) >> 16), h = 40 + 20 * (i % 3);
    int y = (ph - h) >> 1;
    if (x + 24 < pw) expect(0, x + 12, y + h / 2, boxColours[i], "box child");
  }
  expect(0, 4, (ph >> 1), Panel, "box start, scrolled away");
  // Constrained: a at (10, 10) of 50 % × 30 %; b 40 % × 25 % at the
  // bottom-right corner, 10 in; m 60 × 60 centred, drawn with alpha 200
  // until the animate-in, which brings every alpha back to 255.
  int aw = scaled(50, pw), ah = scaled(30, ph);
  expect(1, 10 + aw / 2, 10 + ah / 2, 0x2080C0, "anchored top-left");
  expect(1, 10 + aw + 3, 10 + ah / 2, Panel, "right of the top-left child");
  int bw = scaled(40, pw), bh = scaled(25, ph);
  expect(1, pw - 10 - bw + 3, ph - 10 - bh + 3, 0xC04080, "anchored bottom-right");
  expect(1, pw - 7, ph - 7, Panel, "the bottom-right margin");
  expect(1, scaled(50, pw), scaled(50, ph), 0x40C040, "centred");
  // Border: top 15 %, bottom at most 30, left 20 %, right 25 %, centre.
  int top = scaled(15, ph), bottom = 30, left = scaled(20, pw), right = scaled(25, pw);
  expect(2, pw / 2, top / 2, 0xC03030, "top");
  expect(2, pw / 2, ph - bottom / 2, 0x3040C0, "bottom");
  expect(2, left / 2, ph / 2, 0x30A030, "left");
  expect(2, pw - right / 2, ph / 2, 0xD0A020, "right");
  expect(2, left + 2, top + 2, 0x707070, "centre's corner");
  expect(2, pw - right - 3, ph - bottom - 3, 0x707070, "centre's far corner");
}

TEST(UiGalleryLayout, BoxesFlyIntoPlaceAndFollowARotation) {
  char dir[] = "/tmp/ui-gallery-layout-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string folder = dir;
  std::string script = folder + "/script";
  FILE *f = fopen(script.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // The screen answers busy until the tap has come (KELDA_GALLERY_TAPS):
  // the engine may take a redraw asked for at start-up after the tap was
  // queued, but before it. The turn's wait is doubled for the same reason.
  fprintf(f,
          "0 wait idle 60000\n"
          "+3000 touch down 0 10 20\n"
          "+3050 touch up 0 10 20\n"
          "+3100 wait idle 60000\n"
          "+0 screenshot %s/rest.png\n"
          "+100 rotate 90\n"
          "+1100 wait idle 60000\n"
          "+0 wait idle 60000\n"
          "+0 screenshot %s/turned.png\n"
          "+100 exit\n",
          folder.c_str(), folder.c_str());
  fclose(f);
  ViewerRun run = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--script", script},
                                 {"KELDA_GALLERY=layout", "KELDA_GALLERY_TAPS=1"});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("still busy"), std::string::npos) << run.out;
  EXPECT_EQ(OpenHarness_count(run.out, "Gallery: screen layout"), 1) << run.out;
  EXPECT_EQ(OpenHarness_count(run.out, "Gallery: layout tap"), 1) << run.out;
  for (const char *panel : {"box", "constrained", "border"})
    EXPECT_EQ(OpenHarness_count(run.out, std::string("Gallery: layout done ") + panel + "\n"), 1) << run.out;
  EXPECT_EQ(OpenHarness_count(run.out, "failed"), 0) << run.out;

  OpenHarness_Image rest, turned;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/rest.png", &rest)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/turned.png", &turned)) << run.out;
  EXPECT_GT(rest.width, rest.height);
  EXPECT_LT(turned.width, turned.height);
  probe(rest, "upright");
  probe(turned, "turned");
  if (getenv("KELDA_GALLERY_KEEP") == nullptr) std::filesystem::remove_all(folder);
}

} // namespace
