// The UI gallery's "image" screen run headless over the corpus: image
// controls show their loading placeholders until a tap asks for their
// pictures, then the pictures decoded in the background (a progressive JPEG
// through its decode events in order, a large JPEG in each subsample mode
// and thumbnail policy, a PNG) and, for damaged pictures, the damaged
// placeholder with a decode event 0x8 carrying the failure's code; a header
// claiming more than the memory cap does not size its control.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <string>
#include <algorithm>
#include <vector>

#include "libraries/core/tests/support/test_folder.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace {

bool near(uint32_t got, uint32_t want) { return OpenHarness_nearColour(got, want); }

// How many pixels of a colour a box holds.
int count(const OpenHarness_Image &png, int x, int y, int w, int h, uint32_t colour) {
  int n = 0;
  for (int j = y; j < y + h; j++)
    for (int i = x; i < x + w; i++) n += near(png.at(i, j), colour) ? 1 : 0;
  return n;
}

// The distinct colours (to the screen's precision, coarsely) in a box.
size_t colours(const OpenHarness_Image &png, int x, int y, int w, int h) {
  std::vector<uint32_t> seen;
  for (int j = y; j < y + h; j += 3)
    for (int i = x; i < x + w; i += 3) {
      uint32_t c = png.at(i, j) & 0xE0E0E0;
      bool known = false;
      for (uint32_t s : seen) known = known || s == c;
      if (!known) seen.push_back(c);
    }
  return seen.size();
}

TEST(UiGalleryImage, PlaceholdersThenPicturesAndTheDamagedPlaceholder) {
  struct stat st;
  if (stat((std::string(KELDA_CORPUS_DIR) + "/jpeg/cat.jpg").c_str(), &st) != 0)
    GTEST_SKIP() << "the corpus is absent";
  std::string folder = KeldaTest_makeFolder("ui-gallery-image-");
  ASSERT_NE(folder, "");
  std::string script = "4000 wait idle 1500\n"
                       "+0 screenshot " + folder + "/placeholders.png\n"
                       "+1000 touch down 0 150 140\n"
                       "+1050 touch up 0 150 140\n"
                       "+2000 wait idle 20000\n"
                       "+0 screenshot " + folder + "/pictures.png\n"
                       "+1000 exit\n";
  std::string path = folder + "/script";
  FILE *f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs(script.c_str(), f);
  fclose(f);

  ViewerRun run = ViewerRun_exec(
      KELDA_GALLERY_VIEWER, {"--headless", "--script", path},
      {"KELDA_GALLERY=image", std::string("KELDA_GALLERY_CORPUS=") + KELDA_CORPUS_DIR, "TMPDIR=" + folder});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("failed"), std::string::npos) << run.out;
  std::vector<std::string> lines = OpenHarness_linesWith(run.out, {"Gallery: image "});
  for (std::string &l : lines) l.erase(0, l.find("Gallery: image ") + 15);
  auto of = [&](int id) {
    std::vector<std::string> mine;
    std::string prefix = "decode id=" + std::to_string(id) + " ";
    for (const std::string &l : lines)
      if (l.compare(0, prefix.size(), prefix) == 0) mine.push_back(l.substr(prefix.size()));
    return mine;
  };
  ASSERT_GE(lines.size(), 3u) << run.out;
  EXPECT_EQ(lines[0], "ready");
  EXPECT_EQ(lines.back(), "gone");
  auto asked = std::find(lines.begin(), lines.end(), "asked");
  auto settled = std::find(lines.begin(), lines.end(), "settled");
  EXPECT_LT(asked, settled) << run.out;
  // The progressive JPEG: its information, then the thumbnail under way and
  // decoded, then the full picture, which is then ready; nothing failed.
  std::vector<std::string> cat = of(2), main;
  for (const std::string &l : cat)
    if (l == "code=0x1" || l == "code=0x2" || l == "code=0x20" || l == "code=0x80" || l == "code=0x100")
      main.push_back(l);
  EXPECT_EQ(main, (std::vector<std::string>{"code=0x1", "code=0x2", "code=0x20", "code=0x80", "code=0x100"}))
      << run.out;
  auto ready = std::find(cat.begin(), cat.end(), "code=0x4");
  EXPECT_NE(ready, cat.end()) << run.out;
  EXPECT_GT(ready - cat.begin(), std::find(cat.begin(), cat.end(), "code=0x80") - cat.begin());
  EXPECT_EQ(std::find(cat.begin(), cat.end(), "code=0x8"), cat.end());
  // Damaged pictures fail with their codes and are never shown.
  for (int id : {5, 7, 8, 9}) {
    std::vector<std::string> damaged = of(id);
    ASSERT_FALSE(damaged.empty()) << id << run.out;
    EXPECT_EQ(damaged.back().compare(0, 15, "code=0x8 error="), 0) << id << " " << damaged.back();
    EXPECT_NE(damaged.back(), "code=0x8 error=0x0") << id;
    EXPECT_EQ(std::find(damaged.begin(), damaged.end(), "code=0x100"), damaged.end()) << id;
  }
  // The large JPEG in each subsample mode and thumbnail policy arrives.
  for (int id : {3, 10, 11, 12}) {
    std::vector<std::string> landscape = of(id);
    EXPECT_NE(std::find(landscape.begin(), landscape.end(), "code=0x100"), landscape.end()) << id << run.out;
  }
  // A header claiming more than the memory cap did not size its control.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "size id=9 220x165"), lines.end()) << run.out;

  OpenHarness_Image before, after;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/placeholders.png", &before)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/pictures.png", &after)) << run.out;
  const int xs[] = {40, 290, 540, 790};
  for (int y : {60, 290, 520})
    for (int x : xs) {
      if (y == 520 && x == 790) continue;
      // Before the tap: the grey loading card with its dark cross; the two
      // pictures whose headers could not be read (found when their sizes
      // were asked for) already show the damaged card.
      bool early = y == 290 && (x == 290 || x == 540);
      EXPECT_GT(count(before, x, y, 220, 165, early ? 0xC03030 : 0xB0B0B0), 220 * 165 / 2) << x << "," << y;
      EXPECT_GT(count(before, x, y, 220, 165, early ? 0xFFFFFF : 0x303030), 80) << x << "," << y;
    }
  // After: pictures of many colours, the damaged ones red cards with a
  // white cross, at their controls' own size.
  struct Box {
    int x, y;
  } pictures[] = {{40, 60}, {290, 60}, {540, 60}, {40, 520}, {290, 520}, {540, 520}},
    damaged[] = {{790, 60}, {290, 290}, {540, 290}, {790, 290}};
  for (const Box &b : pictures) {
    EXPECT_LT(count(after, b.x, b.y, 220, 165, 0xB0B0B0), 220 * 165 / 4) << b.x << "," << b.y;
    EXPECT_GT(colours(after, b.x, b.y, 220, 165), 12u) << b.x << "," << b.y;
  }
  for (const Box &b : damaged) {
    EXPECT_GT(count(after, b.x, b.y, 220, 165, 0xC03030), 220 * 165 / 2) << b.x << "," << b.y;
    EXPECT_GT(count(after, b.x, b.y, 220, 165, 0xFFFFFF), 200) << b.x << "," << b.y;
  }
  // Outside the pictures: the window's colour.
  EXPECT_TRUE(near(after.at(20, 400), 0x263238));
  KeldaTest_dropFolder(folder);
}

} // namespace
