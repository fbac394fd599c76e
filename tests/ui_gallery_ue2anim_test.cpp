// The UI gallery's "ue2anim" screen run headless: taps on its buttons play
// UE2 animations on the Conductor's clock (a move of a button, a property
// animation fading a label, a morph handing a button from one panel to
// another), Flux transitions between two panels (a
// dissolve from A to B, a flip back and a wipe through the wipe kind's own
// functions), apply a shadow and a grey effect to two pictures and link a
// slider's alpha to a label's. Every step waits for the screen to report
// idle (what the tap started has ended) and takes a screenshot of its end
// frame; the handlers' trace lines say what started and ended.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/open_harness.h"
#include "tests/viewer_run.h"
#include "tests/viewer_script.h"

namespace gallery_ue2anim {

// A colour as the 5-6-5 screen holds it.
uint32_t q565(uint32_t rgb) {
  uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  r >>= 3, g >>= 2, b >>= 3;
  r = r << 3 | r >> 2, g = g << 2 | g >> 4, b = b << 3 | b >> 2;
  return r << 16 | g << 8 | b;
}
// src over dst at alpha (of 255).
uint32_t blend(uint32_t src, uint32_t dst, uint32_t alpha) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
    out |= ((s * alpha + d * (255 - alpha) + 127) / 255) << shift;
  }
  return out;
}
bool within(uint32_t got, uint32_t want, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    int a = (int)((got >> shift) & 0xFF), b = (int)((want >> shift) & 0xFF);
    if (a - b > tolerance || b - a > tolerance) return false;
  }
  return true;
}

const uint32_t Backdrop = 0x263238, Mover = 0x1565C0, Amber = 0xFFB300, PanelA = 0x2E7D32, PanelB = 0x6A1B9A,
               Picture = 0xFF7043, Slider = 0x8D6E63, Linked = 0x00897B, MorphFrom = 0x455A64, MorphTo = 0x283593,
               Traveller = 0xE53935;

// A tap at ms on the script's clock on a button of gallery_ue2anim.cpp: a
// column at x 20 to 180, 48 high, every 60 from y 20.
void tap(ViewerScript &script, int ms, int button) {
  std::string y = std::to_string(20 + 60 * button + 24);
  script.line(ms, "touch down 0 100 " + y);
  script.line(ms + 50, "touch up 0 100 " + y);
}

TEST(UiGalleryUE2Anim, TapsPlayAnimationsTransitionsAndEffects) {
  char dir[] = "/tmp/ui-gallery-ue2anim-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string folder = dir;
  // Step name and button; each ends with "wait idle" and a screenshot, and
  // what follows a wait counts from its end.
  const struct {
    const char *name;
    int button;
  } Steps[] = {{"move", 0}, {"fade", 1}, {"morph", 2}, {"dissolve", 3}, {"flip", 4}, {"wipe", 5}};
  ViewerScript script;
  script.line(4000, "wait idle 30000");
  script.line(4000, "screenshot " + folder + "/start.png");
  int t = 5000;
  for (auto s : Steps) {
    tap(script, t, s.button);
    script.line(t + 100, "wait idle 30000");
    script.line(t + 100, "screenshot " + folder + "/" + s.name + ".png");
    t += 1000;
  }
  tap(script, t, 6);
  tap(script, t + 100, 7);
  tap(script, t + 200, 8);
  script.line(t + 300, "wait idle 30000");
  script.line(t + 300, "screenshot " + folder + "/effects.png");
  script.line(t + 2000, "exit");
  std::string path = folder + "/script";
  ASSERT_TRUE(script.write(path));

  ViewerRun run = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--size", "1024x768", "--script", path},
                                 {"KELDA_GALLERY=ue2anim"});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("failed"), std::string::npos) << run.out;
  std::vector<std::string> lines = OpenHarness_linesWith(run.out, {"Gallery: ue2anim "});
  for (std::string &line : lines) line.erase(0, line.find("Gallery: ue2anim ") + 17);
  // Each animation ends (2: finished) before the next tap starts another.
  const std::vector<std::string> expected = {
      "ready",         "move started",    "move ended 2",   "fade started",   "fade ended 2",
      "morph started", "morph ended 2",   "dissolve started", "dissolve ended 2", "flip started",
      "flip ended 2",  "wipe started",    "wipe ended 2",   "shadow applied", "grey applied",
      "link applied",  "gone"};
  EXPECT_EQ(lines, expected) << run.out;

  struct Probe {
    const char *shot;
    int x, y;
    uint32_t colour;
    int tolerance;
  };
  const Probe Probes[] = {
      {"start", 600, 700, Backdrop, 4},
      {"start", 230, 30, Mover, 4},
      {"start", 500, 30, Backdrop, 4},
      {"start", 230, 115, Amber, 4},
      {"start", 230, 370, PanelA, 4}, // B is hidden
      {"start", 800, 410, Picture, 4},
      {"start", 886, 466, Backdrop, 4},
      {"start", 800, 610, Picture, 4},
      {"start", 725, 105, Linked, 4},
      // The button at its target, 480,20 (200 wide): gone from its start.
      {"move", 230, 30, Backdrop, 4},
      {"move", 490, 30, Mover, 4},
      {"move", 675, 75, Mover, 4},
      {"move", 685, 50, Backdrop, 4},
      // The label at alpha 64 over the backdrop.
      {"fade", 230, 115, blend(Amber, Backdrop, 64), 8},
      // The morph: the red button over the grey initial panel, which lies
      // over the indigo final one; at the end the button is the final
      // panel's, at the same place on screen, and the emptied initial
      // panel is hidden.
      {"start", 230, 210, MorphFrom, 4},
      {"start", 500, 250, MorphTo, 4},
      {"start", 245, 225, Traveller, 4},
      {"morph", 230, 210, MorphTo, 4},
      {"morph", 410, 310, MorphTo, 4},
      {"morph", 245, 225, Traveller, 4},
      {"morph", 335, 265, Traveller, 4},
      {"morph", 345, 275, MorphTo, 4},
      // The transitions' end frames: the incoming panel shown, the other
      // hidden.
      {"dissolve", 230, 370, PanelB, 4},
      {"dissolve", 510, 550, PanelB, 4},
      {"flip", 230, 370, PanelA, 4},
      {"flip", 510, 550, PanelA, 4},
      {"wipe", 230, 370, PanelB, 4},
      {"wipe", 510, 550, PanelB, 4},
      // The "gallery" shadow, black and 12 down and right, beside the first
      // picture; the picture itself unchanged.
      {"effects", 800, 410, Picture, 4},
      {"effects", 886, 466, 0x000000, 24},
      {"effects", 800, 366, Picture, 4},
      {"effects", 725, 465, Backdrop, 8},
      // The slider's alpha (96) reached the label.
      {"effects", 725, 25, blend(Slider, Backdrop, 96), 8},
      {"effects", 725, 105, blend(Linked, Backdrop, 96), 8},
      // The earlier end frames hold.
      {"effects", 490, 30, Mover, 4},
      {"effects", 230, 370, PanelB, 4},
  };
  std::string loaded;
  OpenHarness_Image image;
  for (const Probe &p : Probes) {
    if (loaded != p.shot) {
      ASSERT_TRUE(OpenHarness_readPng(folder + "/" + p.shot + ".png", &image)) << p.shot << "\n" << run.out;
      loaded = p.shot;
    }
    uint32_t got = image.at(p.x, p.y);
    EXPECT_TRUE(within(got, q565(p.colour), p.tolerance))
        << p.shot << " at " << p.x << "," << p.y << ": " << std::hex << got << " want " << p.colour;
  }
  // The grey picture: its three channels alike, no longer orange.
  ASSERT_TRUE(OpenHarness_readPng(folder + "/effects.png", &image));
  uint32_t grey = image.at(800, 610);
  int r = (int)(grey >> 16 & 0xFF), g = (int)(grey >> 8 & 0xFF), b = (int)(grey & 0xFF);
  EXPECT_LE(abs(r - g), 8) << std::hex << grey;
  EXPECT_LE(abs(g - b), 8) << std::hex << grey;
  EXPECT_GT(r, 100) << std::hex << grey;
  std::string cleanup = "rm -rf '" + folder + "'";
  if (!HasFailure()) EXPECT_EQ(system(cleanup.c_str()), 0);
}

} // namespace gallery_ue2anim
