// The UI gallery's "shapes" screen run headless: the four background
// styles, a thick border, a gradient, a border panel and a constrained
// panel laid out by their managers, a box moved and faded by a tap
// through the animation engine, and an image control showing its
// placeholder until the tap asks for its picture, decoded in the
// background. The screenshots are compared with what the
// gallery's pictures must give, the stretched gradient also with Pillow's
// own resize of the same picture.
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

// Channels within tolerance of each other.
bool close(uint32_t a, uint32_t b, int tolerance) {
  for (int s = 0; s < 24; s += 8) {
    int d = (int)(a >> s & 255) - (int)(b >> s & 255);
    if (d < -tolerance || d > tolerance) return false;
  }
  return true;
}

uint32_t blend(uint32_t over, uint32_t under, int alpha) {
  uint32_t out = 0;
  for (int s = 0; s < 24; s += 8) {
    uint32_t a = over >> s & 255, b = under >> s & 255;
    out |= ((a * alpha + b * (255 - alpha) + 127) / 255) << s;
  }
  return out;
}

// Pillow's bilinear resize of the gallery's 64 × 16 gradient to 160 × 100,
// sampled along row 50 at every x listed; empty when Pillow is missing.
std::vector<uint32_t> pillowGradient(const std::vector<int> &xs) {
  std::string cmd =
      "/usr/bin/python3 -c \"from PIL import Image\n"
      "im = Image.new('RGB', (64, 16))\n"
      "im.putdata([(255 - x * 4, 0x20, x * 4) for y in range(16) for x in range(64)])\n"
      "im = im.resize((160, 100), Image.BILINEAR)\n"
      "import sys\n"
      "for x in map(int, sys.argv[1:]): r, g, b = im.getpixel((x, 50)); print(r << 16 | g << 8 | b)\n\"";
  for (int x : xs) cmd += " " + std::to_string(x);
  cmd += " 2>/dev/null";
  std::vector<uint32_t> out;
  FILE *p = popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  unsigned v = 0;
  while (fscanf(p, "%u", &v) == 1) out.push_back(v);
  pclose(p);
  if (out.size() != xs.size()) out.clear();
  return out;
}

TEST(UiGalleryShapes, BackgroundsPanelsAndATappedBox) {
  char dir[] = "/tmp/ui-gallery-shapes-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string folder = dir;
  std::string script = folder + "/script";
  FILE *f = fopen(script.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fprintf(f,
          "3900 wait idle 30000\n"
          "+100 screenshot %s/before.png\n"
          "+500 touch down 0 900 700\n"
          "+600 touch up 0 900 700\n"
          "+700 wait idle 30000\n"
          "+100 screenshot %s/rest.png\n"
          "+700 exit\n",
          folder.c_str(), folder.c_str());
  fclose(f);
  ViewerRun run = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--script", script},
                                 {"KELDA_GALLERY=shapes"});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;
  EXPECT_EQ(OpenHarness_count(run.out, "Gallery: shapes ready"), 1) << run.out;
  EXPECT_EQ(OpenHarness_count(run.out, "Gallery: shapes animations started"), 1) << run.out;
  EXPECT_EQ(OpenHarness_count(run.out, "Gallery: shapes animation ended"), 2) << run.out;
  EXPECT_NE(run.out.find("Gallery: shapes animation ended 0"), std::string::npos) << run.out;

  OpenHarness_Image before, rest;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/before.png", &before)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/rest.png", &rest)) << run.out;
  const uint32_t back = 0x283040;
  EXPECT_TRUE(near(before.at(800, 600), back)) << std::hex << before.at(800, 600);

  // Stretch (20, 20, 160 × 100): the 64 × 16 gradient across the width.
  EXPECT_TRUE(close(before.at(21, 70), 0xFB2004, 12)) << std::hex << before.at(21, 70);
  EXPECT_TRUE(close(before.at(178, 70), 0x0420FB, 12)) << std::hex << before.at(178, 70);
  std::vector<int> xs = {5, 40, 80, 120, 155};
  std::vector<uint32_t> pil = pillowGradient(xs);
  for (size_t i = 0; i < pil.size(); i++)
    EXPECT_TRUE(close(before.at(20 + xs[i], 70), pil[i], 16))
        << "x " << xs[i] << std::hex << " got " << before.at(20 + xs[i], 70) << " Pillow " << pil[i];
  // Tile (200, 20): the 16 × 16 checker at its own size, 8-pixel squares.
  for (int y = 0; y < 100; y += 7)
    for (int x = 0; x < 160; x += 7) {
      uint32_t want = ((x / 8 + y / 8) & 1) ? 0x202020 : 0xF0F0F0;
      ASSERT_TRUE(near(before.at(200 + x, 20 + y), want)) << x << "," << y;
    }
  // Fit (380, 20, 100 × 100): the 200 × 100 stripes cover it, centred:
  // the green and blue stripes show, each 50 wide.
  EXPECT_TRUE(near(before.at(382, 70), 0x30B040)) << std::hex << before.at(382, 70);
  EXPECT_TRUE(near(before.at(427, 70), 0x30B040));
  EXPECT_TRUE(near(before.at(432, 70), 0x3050D0));
  EXPECT_TRUE(near(before.at(476, 70), 0x3050D0));
  // Copied one to one up to its edges: no blend of the hidden stripes.
  EXPECT_TRUE(near(before.at(380, 70), 0x30B040)) << std::hex << before.at(380, 70);
  EXPECT_TRUE(near(before.at(479, 70), 0x3050D0)) << std::hex << before.at(479, 70);
  // Nine-patch (500, 20, 160 × 100): 8-pixel purple edges round a pale centre.
  for (int x : {501, 506, 653, 658}) EXPECT_TRUE(near(before.at(x, 70), 0x6030A0)) << x;
  for (int y : {21, 26, 113, 118}) EXPECT_TRUE(near(before.at(580, y), 0x6030A0)) << y;
  EXPECT_TRUE(near(before.at(580, 70), 0xF8F0FF));
  EXPECT_TRUE(near(before.at(509, 29), 0xF8F0FF));
  // A border 10 thick inside the box, the colour within.
  EXPECT_TRUE(near(before.at(24, 190), 0xC02020)) << std::hex << before.at(24, 190);
  EXPECT_TRUE(near(before.at(100, 190), 0xF0E070));
  // The gradient runs from blue on the left to pink on the right.
  uint32_t gl = before.at(202, 190), gr = before.at(357, 190);
  EXPECT_GT(gl & 255, gl >> 16 & 255) << std::hex << gl;
  EXPECT_GT(gr >> 16 & 255, gr & 255) << std::hex << gr;
  // The border panel (20, 260, 200 × 140): header 30 high, side 40 wide.
  EXPECT_TRUE(near(before.at(120, 270), 0x30A050)) << std::hex << before.at(120, 270);
  EXPECT_TRUE(near(before.at(30, 350), 0x3060C0));
  EXPECT_TRUE(near(before.at(150, 350), 0xF8F8F8));
  // The constrained panel (240, 260, 200 × 140): half its width, right
  // aligned, 40 down, 60 high.
  EXPECT_TRUE(near(before.at(345, 330), 0x8040C0)) << std::hex << before.at(345, 330);
  EXPECT_TRUE(near(before.at(335, 330), 0xD0D0E0));
  EXPECT_TRUE(near(before.at(345, 295), 0xD0D0E0));
  EXPECT_TRUE(near(before.at(345, 365), 0xD0D0E0));

  // The orange box: at (500, 160) before; after the tap at (560, 300) with
  // alpha 96, and gone from where it was.
  EXPECT_TRUE(near(before.at(550, 190), 0xF08020)) << std::hex << before.at(550, 190);
  EXPECT_TRUE(near(rest.at(520, 170), back)) << std::hex << rest.at(520, 170);
  uint32_t faded = blend(0xF08020, back, 96);
  EXPECT_TRUE(near(rest.at(610, 330), faded)) << std::hex << rest.at(610, 330) << " " << faded;
  EXPECT_TRUE(near(rest.at(655, 355), faded));
  EXPECT_TRUE(near(rest.at(665, 330), back));
  // The image control (680, 20, 160 × 120): its placeholder (grey) until
  // the tap asks for the picture, which is then decoded in the background
  // on the image queue: the picture asked for is there (0x4), no error.
  // The placeholder, a 32 × 24 grey card crossed by dark diagonals, is
  // stretched five times: its corners and its crossing are dark, the card
  // between them grey.
  EXPECT_TRUE(near(before.at(760, 30), 0xB0B0B0)) << std::hex << before.at(760, 30);
  EXPECT_TRUE(near(before.at(760, 130), 0xB0B0B0)) << std::hex << before.at(760, 130);
  EXPECT_TRUE(near(before.at(700, 100), 0xB0B0B0)) << std::hex << before.at(700, 100);
  for (auto p : {std::pair<int, int>{682, 22}, {837, 22}, {687, 137}, {762, 82}})
    EXPECT_TRUE(near(before.at(p.first, p.second), 0x303030))
        << p.first << "," << p.second << std::hex << " " << before.at(p.first, p.second);
  std::vector<std::string> shown = OpenHarness_linesWith(run.out, {"Gallery: shapes picture shown "});
  ASSERT_EQ(shown.size(), 1u) << run.out;
  unsigned status = 0;
  int error = -1;
  ASSERT_EQ(sscanf(shown[0].c_str() + shown[0].find("shown ") + 6, "%x %d", &status, &error), 2) << shown[0];
  EXPECT_NE(status & 0x4u, 0u) << shown[0];
  EXPECT_EQ(error, 0) << shown[0];
  EXPECT_FALSE(near(rest.at(760, 30), 0xB0B0B0)) << std::hex << rest.at(760, 30); // the placeholder is gone
  // The picture, 160 × 120 at its own size: three bands 40 high, orange,
  // rose and indigo, across the whole width.
  const struct {
    int y;
    uint32_t colour;
  } bands[] = {{21, 0xF0A030}, {59, 0xF0A030}, {61, 0xD04060}, {99, 0xD04060}, {101, 0x302070}, {138, 0x302070}};
  for (const auto &band : bands)
    for (int x : {681, 760, 838})
      EXPECT_TRUE(near(rest.at(x, band.y), band.colour))
          << x << "," << band.y << std::hex << " " << rest.at(x, band.y) << " " << band.colour;
  EXPECT_TRUE(near(rest.at(760, 141), back)) << std::hex << rest.at(760, 141);
  if (getenv("KELDA_GALLERY_KEEP") == nullptr) std::filesystem::remove_all(folder);
}

} // namespace
