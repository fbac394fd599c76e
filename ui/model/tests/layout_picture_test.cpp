// Pictures of laid-out panels: the test container's children, placed by
// the Box, Constrained and Border managers, are painted as rectangles
// (colour, alpha, z order) into a bitmap and compared with the same scene
// drawn by PIL from the managers' formulas (layout_pictures.py).
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "ui/model/tests/layout_fixture.h"

namespace {

// The script is given only a scene name and an output path, so the size it draws at must agree
// with these; otherwise differences() returns -1.
const int W = 240, H = 160;

// Rows run from the top, three bytes per pixel without padding: channel c of (x, y) is at (y * w +
// x) * 3 + c.
struct Bitmap {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
};

// Paints the children in z order (ties in child order) over white.
Bitmap paint(TestContainer &panel) {
  Bitmap b;
  b.w = panel.dim.x;
  b.h = panel.dim.y;
  b.rgb.assign((size_t)b.w * b.h * 3, 255);
  std::vector<TestNode *> order(panel.children.begin(), panel.children.end());
  // Sorting a copy of the pointers leaves the panel's child order alone. The sort must be stable
  // because children of equal z, such as all five in the border scene, have to keep that order.
  std::stable_sort(order.begin(), order.end(), [](TestNode *a, TestNode *c) { return a->z < c->z; });
  for (TestNode *n : order) {
    int a = n->alpha;
    uint8_t src[3] = {(uint8_t)(n->colour >> 16), (uint8_t)(n->colour >> 8), (uint8_t)n->colour};
    // Clips to the bitmap: a child may start at a negative position or reach past the edge, and
    // its pixels there would index outside their row or outside rgb.
    for (int y = std::max(n->pos.y, 0); y < std::min(n->pos.y + n->dim.y, b.h); y++)
      for (int x = std::max(n->pos.x, 0); x < std::min(n->pos.x + n->dim.x, b.w); x++)
        for (int c = 0; c < 3; c++) {
          uint8_t &d = b.rgb[((size_t)y * b.w + x) * 3 + c];
          // Adding 127 rounds to nearest: grey 0x80 at alpha 200 over white is (128 * 200 + 255 *
          // 55 + 127) / 255 = 155.
          d = (uint8_t)((src[c] * a + d * (255 - a) + 127) / 255);
        }
  }
  return b;
}

bool readPpm(const std::string &path, Bitmap *b) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int max = 0;
  f >> magic >> b->w >> b->h >> max;
  // Takes the single whitespace byte after the maximum; left in place, it would shift every
  // channel by one byte.
  f.get();
  if (magic != "P6" || max != 255 || b->w <= 0 || b->h <= 0) return false;
  b->rgb.resize((size_t)b->w * b->h * 3);
  f.read((char *)b->rgb.data(), (std::streamsize)b->rgb.size());
  // A file with too few pixel bytes sets the stream's fail bit, so a short picture returns false.
  return (bool)f;
}

Bitmap reference(const char *scene) {
  char name[] = "/tmp/layout-picture-XXXXXX";
  // mkstemp creates the file to claim a unique name; the descriptor is closed at once because the
  // script and readPpm work through the name.
  int fd = mkstemp(name);
  EXPECT_GE(fd, 0);
  close(fd);
  std::string cmd = std::string("/usr/bin/python3 " KELDA_SOURCE_DIR "/ui/model/tests/layout_pictures.py ") +
                    scene + " " + name;
  Bitmap b;
  EXPECT_EQ(system(cmd.c_str()), 0) << cmd;
  EXPECT_TRUE(readPpm(name, &b)) << scene;
  unlink(name);
  return b;
}

// The number of pixels that differ by more than 2 in a channel; the first
// one is reported.
int differences(const Bitmap &got, const Bitmap &want, std::string *first) {
  // Unequal sizes answer -1 before anything is indexed, with first left as it was.
  if (got.w != want.w || got.h != want.h) return -1;
  int bad = 0;
  for (int y = 0; y < got.h; y++)
    for (int x = 0; x < got.w; x++)
      for (int c = 0; c < 3; c++) {
        size_t i = ((size_t)y * got.w + x) * 3 + c;
        // The bytes are promoted to int before the subtraction, so a negative difference survives
        // for abs.
        if (abs(got.rgb[i] - want.rgb[i]) <= 2) continue;
        // Counts channel values: a pixel off in all three adds 3.
        if (bad++ == 0) {
          std::ostringstream s;
          s << "(" << x << ", " << y << ") channel " << c << ": " << (int)got.rgb[i] << " vs "
            << (int)want.rgb[i];
          *first = s.str();
        }
      }
  return bad;
}

class LayoutPictureTest : public LayoutTest {
protected:
  void SetUp() override {
    LayoutTest::SetUp();
    // Skipping in SetUp keeps the test body from running, so reference() is not called without
    // PIL.
    if (system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
      GTEST_SKIP() << "python3-pil is missing (scripts/setup installs it)";
  }
  TestNode *child(TestContainer &panel, LayoutPair size, uint32_t colour, int alpha, int z) {
    TestNode *n = panel.add(ctx, "c", size);
    n->colour = colour;
    n->alpha = alpha;
    n->z = z;
    return n;
  }
  void compare(TestContainer &panel, const char *scene) {
    Bitmap want = reference(scene);
    Bitmap got = paint(panel);
    std::string first;
    EXPECT_EQ(differences(got, want, &first), 0) << scene << ": " << first;
  }
};

TEST_F(LayoutPictureTest, BoxMatchesTheReference) {
  TestContainer panel(ctx, W, H, &log);
  // The z values 2, 0, 3, 1 differ from child order: painting goes second, fourth, first, third.
  child(panel, {80, 40}, 0xC03030, 255, 2);
  child(panel, {80, 20}, 0x30A030, 160, 0);
  child(panel, {80, 60}, 0x3040C0, 200, 3);
  child(panel, {80, 30}, 0xD0A020, 255, 1);
  LayoutManager *lm = nullptr;
  ASSERT_EQ(LayoutManager_createLayoutManagerBox(ctx, &lm), 0);
  lm->methods->setDisplayPos(lm, 64);
  panel.install(lm);
  ASSERT_EQ(panel.layout(), 0);
  compare(panel, "box");
}

TEST_F(LayoutPictureTest, ConstrainedMatchesTheReference) {
  TestContainer panel(ctx, W, H, &log);
  TestNode *a = child(panel, {5, 5}, 0x2080C0, 255, 0);
  constrain(a, LayoutKind_Left, LayoutValue_number(10));
  constrain(a, LayoutKind_Top, LayoutValue_number(10));
  constrain(a, LayoutKind_Width, LayoutValue_percentage(50));
  constrain(a, LayoutKind_Height, LayoutValue_number(-100));
  TestNode *b = child(panel, {100, 50}, 0xC04080, 255, 1);
  constrain(b, LayoutKind_Right, LayoutValue_number(-10));
  constrain(b, LayoutKind_Bottom, LayoutValue_number(-10));
  // With the highest z and alpha 128, this child is painted last and blends about half with
  // whatever lies under it.
  TestNode *c = child(panel, {60, 60}, 0x40C040, 128, 5);
  constrain(c, LayoutKind_HCentre, LayoutValue_percentage(50));
  constrain(c, LayoutKind_VCentre, LayoutValue_percentage(50));
  LayoutManager *lm = nullptr;
  ASSERT_EQ(LayoutManager_createLayoutManagerConstrained(ctx, &lm), 0);
  panel.install(lm);
  ASSERT_EQ(panel.layout(), 0);
  compare(panel, "constrained");
}

TEST_F(LayoutPictureTest, BorderMatchesTheReference) {
  TestContainer panel(ctx, W, H, &log);
  struct Region {
    int32_t kind;
    uint32_t colour;
    int alpha;
    int32_t sizeKind;
    LayoutValue size;
  } regions[] = {
      {LayoutKind_CentreRegion, 0x808080, 200, 0, {}},
      {LayoutKind_TopRegion, 0xC03030, 255, LayoutKind_Height, LayoutValue_percentage(20)},
      {LayoutKind_BottomRegion, 0x3040C0, 255, LayoutKind_Height, LayoutValue_number(-140)},
      {LayoutKind_LeftRegion, 0x30A030, 255, LayoutKind_Width, LayoutValue_percentage(25)},
      {LayoutKind_RightRegion, 0xD0A020, 255, LayoutKind_Width, LayoutValue_number(-200)},
  };
  for (const Region &r : regions) {
    TestNode *n = child(panel, {3, 3}, r.colour, r.alpha, 0);
    LayoutProperty *p = nullptr;
    ASSERT_EQ(LayoutProperties_createTypeConstraint(r.kind, &p), 0);
    LayoutProperties_addProperty(n->props, p);
    // The centre region's sizeKind of 0 leaves it without a size constraint; the other four set
    // one dimension each.
    if (r.sizeKind != 0) constrain(n, r.sizeKind, r.size);
  }
  // The centre child comes first in child order, so it is painted first;
  // the reference paints it last, over nothing it overlaps.
  LayoutManager *lm = nullptr;
  ASSERT_EQ(LayoutManager_createLayoutManagerBorder(ctx, &lm), 0);
  panel.install(lm);
  ASSERT_EQ(panel.layout(), 0);
  compare(panel, "border");
}

} // namespace
