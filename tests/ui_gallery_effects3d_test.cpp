// The UI gallery's "effects3d" screen run headless, upright and turned a
// quarter: a box cached as an image is drawn once and shows its pattern,
// a box turned about its vertical axis keeps its halves either side of the
// axis and shows a fading reflection below, a box tipped about its
// horizontal axis keeps its halves either side, a box warped through a
// mesh shows its red half stretched.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/gallery_effects3d.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace {

const uint32_t Red = GalleryEffects_boxColour(0, GalleryEffects_BoxH - 1);
const uint32_t Blue = GalleryEffects_boxColour(GalleryEffects_BoxW - 1, GalleryEffects_BoxH - 1);
const uint32_t Band = GalleryEffects_boxColour(0, 0);

void checkShot(const OpenHarness_Image &png, const char *name) {
  SCOPED_TRACE(name);
  Point cells[GalleryEffects3D_Cells];
  GalleryEffects3D_layout(png.width, png.height, cells);
  const int W = GalleryEffects_BoxW, H = GalleryEffects_BoxH;
  // The cached box: its pattern, unchanged.
  Point c = cells[GalleryEffects3D_Cached];
  for (auto [x, y, want] : {std::tuple{10, 5, Band}, {30, 60, Red}, {130, 60, Blue}})
    EXPECT_TRUE(OpenHarness_nearColour(png.at(c.x + x, c.y + y), want))
        << "cached " << x << "," << y << " " << std::hex << png.at(c.x + x, c.y + y);
  EXPECT_TRUE(OpenHarness_nearColour(png.at(c.x - 5, c.y + 50), GalleryEffects_Background));
  // The turned box: red left of the axis, blue right of it, a gap then a
  // reflection below.
  Point t = cells[GalleryEffects3D_Tilted];
  EXPECT_TRUE(OpenHarness_nearColour(png.at(t.x + W / 2 - 8, t.y + 60), Red))
      << std::hex << png.at(t.x + W / 2 - 8, t.y + 60);
  EXPECT_TRUE(OpenHarness_nearColour(png.at(t.x + W / 2 + 8, t.y + 60), Blue))
      << std::hex << png.at(t.x + W / 2 + 8, t.y + 60);
  // In perspective the near (left) half is wider than the far one.
  int left = 0, right = 0;
  for (int x = t.x - 60; x < t.x + W + 60; x++)
    if (!OpenHarness_nearColour(png.at(x, t.y + H / 2), GalleryEffects_Background)) (x < t.x + W / 2 ? left : right)++;
  EXPECT_GT(left, right + 20);
  EXPECT_GT(right, 20);
  EXPECT_LT(right, W / 2);
  uint32_t near = png.at(t.x + W / 2 - 8, t.y + H + 8), far = png.at(t.x + W / 2 - 8, t.y + H + 50);
  EXPECT_GT((int)(near >> 16 & 0xFF) - (int)(near >> 8 & 0xFF), 30) << std::hex << near; // reddish
  EXPECT_LT((int)(far >> 16 & 0xFF) - (int)(far >> 8 & 0xFF), (int)(near >> 16 & 0xFF) - (int)(near >> 8 & 0xFF))
      << std::hex << far; // fading out
  // The tipped box: halves either side of the middle, the band on top.
  Point p = cells[GalleryEffects3D_Tipped];
  EXPECT_TRUE(OpenHarness_nearColour(png.at(p.x + 40, p.y + H / 2 + 5), Red)) << std::hex << png.at(p.x + 40, p.y + 55);
  EXPECT_TRUE(OpenHarness_nearColour(png.at(p.x + 120, p.y + H / 2 + 5), Blue));
  // The warped box: the middle point at three quarters stretches the red
  // half to the right and down; the corners stay.
  Point w = cells[GalleryEffects3D_Warped];
  EXPECT_TRUE(OpenHarness_nearColour(png.at(w.x + 100, w.y + 60), Red)) << std::hex << png.at(w.x + 100, w.y + 60);
  EXPECT_TRUE(OpenHarness_nearColour(png.at(w.x + W - 4, w.y + H - 4), Blue));
  EXPECT_TRUE(OpenHarness_nearColour(png.at(w.x + 4, w.y + 2), Band));
  EXPECT_TRUE(OpenHarness_nearColour(png.at(w.x + 3, w.y + H - 3), Red));
}

TEST(UiGalleryEffects3D, CachedTurnedAndTippedBoxesUprightAndTurned) {
  char dir[] = "/tmp/ui-gallery-effects3d-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string folder = dir;
  std::string script = folder + "/script";
  FILE *f = fopen(script.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fprintf(f,
          "3900 wait idle 30000\n"
          "+100 screenshot %s/upright.png\n"
          "+500 rotate 90\n"
          "+1400 wait idle 30000\n"
          "+100 screenshot %s/turned.png\n"
          "+1000 exit\n",
          folder.c_str(), folder.c_str());
  fclose(f);
  ViewerRun run = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--script", script},
                                 {"KELDA_GALLERY=effects3d"});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;
  std::vector<std::string> kinds = OpenHarness_linesWith(
      run.out, {"Gallery: effects3d 0", "Gallery: effects3d 1", "Gallery: effects3d 2", "Gallery: effects3d 3"});
  std::vector<std::string> want = {"Gallery: effects3d 0 1", "Gallery: effects3d 1 3", "Gallery: effects3d 2 3",
                                   "Gallery: effects3d 3 7", "Gallery: effects3d 0 1", "Gallery: effects3d 1 3",
                                   "Gallery: effects3d 2 3", "Gallery: effects3d 3 7"};
  EXPECT_EQ(kinds, want) << run.out;
  // Every redraw of the cached box comes from its image: drawn once when
  // placed and once into the image, in each layout, however often the
  // screen is drawn.
  std::vector<std::string> renders = OpenHarness_linesWith(run.out, {"Gallery: effects3d cached renders"});
  ASSERT_GT(renders.size(), 4u) << run.out;
  for (const std::string &line : renders) EXPECT_EQ(line, "Gallery: effects3d cached renders 2");
  EXPECT_EQ(run.out.find("AlienError_error"), std::string::npos) << run.out;

  OpenHarness_Image upright, turned;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/upright.png", &upright)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/turned.png", &turned)) << run.out;
  EXPECT_GT(upright.width, upright.height);
  EXPECT_LT(turned.width, turned.height);
  checkShot(upright, "upright");
  checkShot(turned, "turned");
  if (getenv("KELDA_GALLERY_KEEP") == nullptr) std::filesystem::remove_all(folder);
}

} // namespace
