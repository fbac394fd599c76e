// The UI gallery's "animation" screen run headless: a tap starts a move, a
// zoom, a fade, a sequence and a repeat through the animation engine
// component, and once the gallery reports idle the boxes are at their end
// positions, sizes and alphas.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace {

// Compares with the harness's tolerance instead of exactly, so small differences in a drawn colour
// do not fail a probe.
bool near(uint32_t got, uint32_t want) { return OpenHarness_nearColour(got, want); }

// Source-over for each 8-bit channel, with alpha from 0 to 255; adding 127 before the division
// rounds to the nearest value. Blue 0x3050E0 at alpha 64 over grey 0x808080 gives 0x6C7498: its
// low channel is (224 * 64 + 128 * 191 + 127) / 255 = 152.
uint32_t blend(uint32_t over, uint32_t under, int alpha) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    uint32_t a = (over >> shift) & 0xFF, b = (under >> shift) & 0xFF;
    out |= ((a * alpha + b * (255 - alpha) + 127) / 255) << shift;
  }
  return out;
}

TEST(UiGalleryAnimation, BoxesComeToRestWhereTheirAnimationsEnd) {
  // mkdtemp writes the final name over the X's, so this must be a writable array.
  char dir[] = "/tmp/ui-gallery-anim-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string folder = dir;
  std::string script = folder + "/script";
  FILE *f = fopen(script.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // The first picture is taken before the tap that starts the animations, the second only after
  // the wait that follows it.
  fprintf(f,
          "3900 wait idle 30000\n"
          "+100 screenshot %s/before.png\n"
          "+500 touch down 0 10 10\n"
          "+600 touch up 0 10 10\n"
          "+700 wait idle 30000\n"
          "+100 screenshot %s/rest.png\n"
          "+700 exit\n",
          folder.c_str(), folder.c_str());
  // Closing flushes the script, which the viewer's process reads next.
  fclose(f);
  ViewerRun run = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--script", script},
                                 {"KELDA_GALLERY=animation"});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Gallery: screen animation"), std::string::npos) << run.out;
  EXPECT_EQ(OpenHarness_count(run.out, "Gallery: animations started"), 1) << run.out;
  // Exactly one ending for each of the five animations: the sequence's steps and the repeat's runs
  // must not report their own.
  EXPECT_EQ(OpenHarness_count(run.out, "Gallery: animation ended"), 5) << run.out;
  EXPECT_NE(run.out.find("Gallery: animation ended 0"), std::string::npos) << run.out;

  OpenHarness_Image before, rest;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/before.png", &before)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/rest.png", &rest)) << run.out;
  const uint32_t grey = 0x808080, red = 0xE03030, green = 0x30C030, blue = 0x3050E0,
                 yellow = 0xE0E020, magenta = 0xD030D0;
  // One pixel to check. Positions that change colour are probed in both states: (250, 340) is grey
  // before and green at rest, so only a box that has grown passes.
  struct Probe {
    const OpenHarness_Image *png;
    int x, y;
    uint32_t want;
    const char *what;
  } probes[] = {
      {&before, 100, 80, red, "red box at its start"},
      {&before, 460, 80, grey, "red box not yet moved"},
      {&before, 250, 340, grey, "green box at its own size"},
      {&rest, 100, 80, grey, "red box gone from its start"},
      {&rest, 460, 80, red, "red box moved to (400, 40)"},
      {&rest, 250, 340, green, "green box doubled about its top left"},
      {&rest, 100, 460, blend(blue, grey, 64), "blue box faded to 64"},
      {&rest, 660, 80, grey, "yellow box gone from its start"},
      {&rest, 860, 80, blend(yellow, grey, 128), "yellow box moved, then faded to 128"},
      {&rest, 660, 340, grey, "magenta box gone from its start"},
      {&rest, 660, 540, magenta, "magenta box at the end of its second run"},
  };
  for (const Probe &p : probes)
    EXPECT_TRUE(near(p.png->at(p.x, p.y), p.want))
        << p.what << ": " << std::hex << p.png->at(p.x, p.y) << " want " << p.want;
  // Failed EXPECTs still reach this removal, so set the variable to look at the pictures; a failed
  // ASSERT returns earlier and leaves the folder.
  if (getenv("KELDA_GALLERY_KEEP") == nullptr) std::filesystem::remove_all(folder);
}

} // namespace
