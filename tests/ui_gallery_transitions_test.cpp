// The UI gallery's "transitions" screen run headless: taps on its buttons
// play transitions between its two pictures through the Flux registry;
// once the gallery reports idle the stage shows the other picture. After
// `rotate 90` a tap plays the last transition again on the turned screen.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/open_harness.h"
#include "tests/viewer_run.h"
#include "tests/viewer_script.h"

namespace {

bool near(uint32_t got, uint32_t want) { return OpenHarness_nearColour(got, want); }

// A tap at ms on the script's clock on the centre of button i in the
// gallery's column of buttons.
void tap(ViewerScript &script, int ms, int i) {
  std::string p = std::to_string(480 + (i % 2) * 76 + 35) + " " + std::to_string(40 + (i / 2) * 34 + 14);
  script.line(ms, "touch down 0 " + p);
  script.line(ms + 100, "touch up 0 " + p);
}

TEST(UiGalleryTransitions, ButtonsPlayTransitionsBetweenThePictures) {
  char dir[] = "/tmp/ui-gallery-trans-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string folder = dir;
  std::string script = folder + "/script";
  // Buttons: 2 wipe-left, 18 page-curl, 11 flip-cube; the rotated replay
  // taps beside the buttons. What follows a wait counts from its end.
  ViewerScript s;
  s.line(3900, "wait idle 30000");
  s.line(4000, "screenshot " + folder + "/sky.png");
  tap(s, 4500, 2);
  s.line(5000, "screenshot " + folder + "/wipe-mid.png");
  s.line(5100, "wait idle 30000");
  s.line(5200, "screenshot " + folder + "/field.png");
  tap(s, 5500, 18);
  s.line(5950, "screenshot " + folder + "/curl-mid.png");
  s.line(6100, "wait idle 30000");
  s.line(6200, "screenshot " + folder + "/sky-again.png");
  tap(s, 6500, 11);
  s.line(6900, "screenshot " + folder + "/cube-mid.png");
  s.line(7100, "wait idle 30000");
  s.line(7200, "rotate 90");
  s.line(7300, "wait idle 30000");
  s.line(7400, "touch down 0 20 20");
  s.line(7500, "touch up 0 20 20");
  s.line(7900, "screenshot " + folder + "/rotated-mid.png");
  s.line(8100, "wait idle 30000");
  s.line(8200, "screenshot " + folder + "/rotated.png");
  s.line(8500, "exit");
  ASSERT_TRUE(s.write(script));
  ViewerRun run = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--script", script},
                                 {"KELDA_GALLERY=transitions"});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Gallery: screen transitions"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("refused"), std::string::npos) << run.out;
  for (const char *name : {"wipe-left", "page-curl"}) {
    EXPECT_NE(run.out.find(std::string("Gallery: transition ") + name + " started"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(std::string("Gallery: transition ") + name + " ended"), std::string::npos) << run.out;
  }
  EXPECT_EQ(OpenHarness_count(run.out, "Gallery: transition flip-cube ended"), 2) << run.out;

  OpenHarness_Image sky, field, again;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/sky.png", &sky)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/field.png", &field)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/sky-again.png", &again)) << run.out;
  // Stage points: the sun, the dark square, a square of the field's check.
  struct Probe {
    const OpenHarness_Image *png;
    int x, y;
    uint32_t want;
    const char *what;
  } probes[] = {
      {&sky, 40 + 290, 40 + 90, 0xF8E040, "the sun"},
      {&field, 40 + 100, 40 + 200, 0x301810, "the dark square after the wipe"},
      {&field, 40 + 20, 40 + 20, 0xC02818, "the field's first square"},
      {&again, 40 + 290, 40 + 90, 0xF8E040, "the sun after the page curl"},
  };
  for (const Probe &p : probes)
    EXPECT_TRUE(near(p.png->at(p.x, p.y), p.want))
        << p.what << ": " << std::hex << p.png->at(p.x, p.y) << " want " << p.want;
  if (getenv("KELDA_GALLERY_KEEP") == nullptr) std::filesystem::remove_all(folder);
}

} // namespace
