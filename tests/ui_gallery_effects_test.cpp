// The UI gallery's "effects" screen run headless, upright and turned a
// quarter: boxes under the animation effects layer turned and scaled, and
// turned, scaled and faded, compared with pixman's drawing of the same box
// through the same transforms; the page-turn and transition boxes show the
// plain box while their renderers are not built.
#include <gtest/gtest.h>

#include <math.h>
#include <pixman.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/gallery_effects.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace {

const int W = GalleryEffects_BoxW, H = GalleryEffects_BoxH;

// The linear part of a cell's transform (scale, then rotation).
struct Linear {
  double a, b, c, d;
};
Linear linearOf(const GalleryEffects_Cell &cell) {
  double r = cell.rotation / 65536.0 * M_PI / 180, s = cell.scale / 65536.0;
  return {s * cos(r), s * sin(r), -s * sin(r), s * cos(r)};
}

// The box's source coordinates (y down) under screen pixel (X, Y); the
// transform works y up about the box's bottom-left corner.
void sourceOf(const GalleryEffects_Cell &cell, int X, int Y, double *i, double *j) {
  Linear m = linearOf(cell);
  double det = m.a * m.d - m.b * m.c;
  double u = X + 0.5 - cell.x, v = cell.y + H - (Y + 0.5);
  double su = (m.d * u - m.c * v) / det, sv = (-m.b * u + m.a * v) / det;
  *i = su;
  *j = H - sv;
}

// Draws a cell over the picture with pixman (bilinear, OVER, the cell's
// alpha as a solid mask).
void pixmanCell(std::vector<uint32_t> &picture, int width, int height, const GalleryEffects_Cell &cell) {
  std::vector<uint32_t> box((size_t)W * H);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) box[(size_t)y * W + x] = 0xFF000000u | GalleryEffects_boxColour(x, y);
  pixman_image_t *src = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, box.data(), W * 4);
  pixman_image_t *dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, picture.data(), width * 4);
  Linear m = linearOf(cell);
  double det = m.a * m.d - m.b * m.c;
  double i00 = m.d / det, i01 = -m.c / det, i10 = -m.b / det, i11 = m.a / det;
  double ux = -cell.x, vy = cell.y + H; // u = X + ux, v = vy - Y
  pixman_transform_t t;
  pixman_transform_init_identity(&t);
  t.matrix[0][0] = pixman_double_to_fixed(i00);
  t.matrix[0][1] = pixman_double_to_fixed(-i01);
  t.matrix[0][2] = pixman_double_to_fixed(i00 * ux + i01 * vy);
  t.matrix[1][0] = pixman_double_to_fixed(-i10);
  t.matrix[1][1] = pixman_double_to_fixed(i11);
  t.matrix[1][2] = pixman_double_to_fixed(H - (i10 * ux + i11 * vy));
  pixman_image_set_transform(src, &t);
  pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  pixman_color_t alpha = {0, 0, 0, (uint16_t)(cell.alpha * 257)};
  pixman_image_t *mask = pixman_image_create_solid_fill(&alpha);
  pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, 0, 0, 0, 0, 0, 0, width, height);
  pixman_image_unref(mask);
  pixman_image_unref(src);
  pixman_image_unref(dst);
}

int channelDiff(uint32_t a, uint32_t b) {
  int m = 0;
  for (int s = 0; s < 24; s += 8) m = std::max(m, abs((int)((a >> s) & 0xFF) - (int)((b >> s) & 0xFF)));
  return m;
}

// Largest channel difference allowed from pixman's picture away from the
// boxes' edges: a 16-bit screen rounds to 8 levels, and the two blend the
// faded box with slightly different scales.
const int Tolerance = 16;

void checkShot(const OpenHarness_Image &png, const char *name) {
  SCOPED_TRACE(name);
  GalleryEffects_Cell cells[GalleryEffects_Cells];
  GalleryEffects_layout(png.width, png.height, cells);
  std::vector<uint32_t> ref((size_t)png.width * png.height, 0xFF000000u | GalleryEffects_Background);
  pixmanCell(ref, png.width, png.height, cells[GalleryEffects_Turned]);
  pixmanCell(ref, png.width, png.height, cells[GalleryEffects_Faded]);
  // Compare every pixel whose source lies clearly inside or outside the
  // turned boxes (and away from the band and halves inside them).
  int compared = 0, bad = 0;
  for (int y = 0; y < png.height; y++)
    for (int x = 0; x < png.width; x++) {
      bool skip = false;
      for (int k : {GalleryEffects_Turned, GalleryEffects_Faded}) {
        double i, j;
        sourceOf(cells[k], x, y, &i, &j);
        auto near = [](double v, double edge) { return fabs(v - edge) < 2; };
        bool inside = i > -2 && i < W + 2 && j > -2 && j < H + 2;
        if (inside && (near(i, 0) || near(i, W) || near(i, W / 2) || near(j, 0) || near(j, H) || near(j, H / 5)))
          skip = true;
      }
      // The page-turn and transition cells are compared below.
      for (int k : {GalleryEffects_Page, GalleryEffects_Flux})
        if (x >= cells[k].x - 2 && x < cells[k].x + W + 2 && y >= cells[k].y - 2 && y < cells[k].y + H + 2)
          skip = true;
      if (skip) continue;
      compared++;
      uint32_t want = ref[(size_t)y * png.width + x] & 0xFFFFFF, got = png.at(x, y);
      if (channelDiff(got, want) > Tolerance && bad++ < 20)
        ADD_FAILURE() << x << "," << y << " " << std::hex << got << " pixman " << want;
    }
  EXPECT_GT(compared, png.width * png.height / 2);
  EXPECT_EQ(bad, 0);
  // The transition cell half way through its cover: the partner has slid
  // in over the left half (showing its own right half), the box keeps the
  // right half. The page at half progress still lies flat at its top left
  // and has curled away from its bottom right, showing the background.
  const GalleryEffects_Cell &c = cells[GalleryEffects_Flux];
  const int half = GalleryEffects_BoxW / 2;
  EXPECT_TRUE(OpenHarness_nearColour(png.at(c.x + 10, c.y + 5), GalleryEffects_boxColour(10 + half, 5)));
  EXPECT_TRUE(OpenHarness_nearColour(png.at(c.x + 20, c.y + 60), GalleryEffects_boxColour(20 + half, 60)));
  EXPECT_TRUE(OpenHarness_nearColour(png.at(c.x + 140, c.y + 60), GalleryEffects_boxColour(140, 60)));
  const GalleryEffects_Cell &page = cells[GalleryEffects_Page];
  EXPECT_TRUE(OpenHarness_nearColour(png.at(page.x + 10, page.y + 5), GalleryEffects_boxColour(10, 5)));
  EXPECT_TRUE(OpenHarness_nearColour(png.at(page.x + 140, page.y + 60), GalleryEffects_Background))
      << std::hex << png.at(page.x + 140, page.y + 60);
}

TEST(UiGalleryEffects, TurnedScaledAndFadedBoxesMatchPixmanUprightAndTurned) {
  char dir[] = "/tmp/ui-gallery-effects-XXXXXX";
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
                                 {"KELDA_GALLERY=effects"});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;
  // Both layouts: transforms under the first two, a page-turn client under
  // the page, a Flux client under the transition.
  std::vector<std::string> want = {"Gallery: screen effects", "Gallery: effects 0 6", "Gallery: effects 1 6",
                                   "Gallery: effects 2 5",    "Gallery: effects 3 4", "Gallery: effects 0 6",
                                   "Gallery: effects 1 6",    "Gallery: effects 2 5", "Gallery: effects 3 4"};
  EXPECT_EQ(OpenHarness_linesWith(run.out, {"Gallery: "}), want) << run.out;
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
