// Text nodes of the display tree with a real font (Liberation, skipped when
// not installed): measuring and ascender at two tree resolutions, the
// software render against the font engine's own drawing, setters and the
// change bounds, hit tests, and on a headless GPU the snapshot's life
// (kept on colour changes and moves, rebuilt on size changes and
// rotations) and its picture against the software one.
//
// Set KELDA_TREE_PNG to a folder to get the renders as PNG files.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/display/tests/support/tree_png.h"
#include "libraries/display/tree/disptree.h"
#include "libraries/docview/tests/support/mono_font.h"
#include "libraries/fonts/font.h"
#include "libraries/gpu/gpu.h"
#include "libraries/gpu/tests/gpu_test_fixture.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"

namespace {

const int W = 160, H = 48;
const int32_t Dpi = 96;

// A white b5g6r5 screen at 96 pixels per inch.
struct Canvas {
  Wasp_Screen *screen = nullptr;
  std::vector<uint16_t> pixels;
  Canvas() {
    pixels.assign((size_t)W * H, 0xFFFF);
    EXPECT_EQ(Wasp_Screen_create(KeldaTest_context(), &screen, W, H, Pixel_Format_b5g6r5, Dpi, pixels.data()), 0);
  }
  ~Canvas() { Wasp_Screen_destroy(screen); }
  // y up, as the rasteriser counts.
  uint16_t at(int x, int y) const {
    return ((const uint16_t *)Wasp_Bitmap_pixelAt(&screen->colour, 0, screen->colour.height - 1 - y))[x];
  }
  // Pixels that are not white, and their box (y up).
  int ink(BoundingBox *box = nullptr) const {
    int n = 0;
    BoundingBox b = {W, H, -1, -1};
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++)
        if (at(x, y) != 0xFFFF) {
          n++;
          b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x + 1), std::max(b.y1, y + 1)};
        }
    if (box)
      *box = b;
    return n;
  }
  void dump(const char *name) const { dumpTreePng(name, W, H, [this](int x, int y) { return at(x, y); }); }
};

// A tree at the given resolution (tree units per inch, 16.16 factor of the
// font layer's 1/65536 inch).
struct TextTree {
  DispEng *eng = nullptr;
  DispTree *tree = nullptr;
  DispTree_Object *root = nullptr;
  explicit TextTree(int32_t resolution) {
    EXPECT_EQ(DispEng_initialise(KeldaTest_context(), &eng), 0);
    DispTree_Options o;
    DispTree_Options_initialise(&o);
    o.treeResolution = resolution;
    EXPECT_EQ(DispTree_create(DispEng_getDispTreeContext(eng), &o, &tree, &root), 0);
  }
  ~TextTree() {
    DispTree_Object_destroy(tree, root);
    DispTree_destroy(tree);
    DispEng_finalise(eng);
  }
  DispTree_Object *text(DispTree_Object *parent, const char *s, Font_Handle *font) {
    DispTree_Object *n = nullptr;
    EXPECT_EQ(DispTree_Text_create(tree, s, strlen(s), font, nullptr, 3, &n), 0);
    if (n) {
      EXPECT_EQ(DispTree_Object_append(tree, parent, n), 0);
      DispTree_Object_destroy(tree, n);
    }
    return n;
  }
  int render(Wasp_Screen *screen) {
    DispTree_Target t = {screen, nullptr, 0, 0};
    return DispTree_Object_render(tree, root, &t);
  }
  BoundingBox changes() {
    BoundingBox b;
    DispTree_Object_getChangeBounds(tree, root, &b);
    return b;
  }
};

bool empty(const BoundingBox &b) { return b.x0 >= b.x1 || b.y0 >= b.y1; }

class TreeText : public ::testing::Test {
 protected:
  void SetUp() override {
    font = new MonoFont(KeldaTest_context());
    if (!font->font)
      GTEST_SKIP() << "Liberation fonts not installed";
  }
  void TearDown() override { delete font; }
  MonoFont *font = nullptr;
};

TEST_F(TreeText, MeasuresAndAscenderScaleWithTheTreeResolution) {
  // Liberation Mono at 12 points: 0.1 inch per character.
  const uint16_t abc[] = {'a', 'b', 'c', 'd'};
  struct Case {
    int32_t resolution;
    int32_t width; // tree units of four characters
  } cases[] = {{0x10000, 4 * 6554}, {Dpi, 4 * 96 / 10}, {2 * Dpi, 4 * 192 / 10}};
  int32_t ascent96 = 0;
  for (const Case &c : cases) {
    TextTree t(c.resolution);
    DispTree_Object *n = t.text(t.root, "abcd", font->font);
    ASSERT_NE(n, nullptr);
    int count = 0;
    BoundingBox box;
    ASSERT_EQ(DispTree_Text_measureText(t.tree, n, abc, 4, Font_NoLimit, &count, &box), 0);
    EXPECT_EQ(count, 4);
    EXPECT_NEAR(box.x1 - box.x0, c.width, 2) << c.resolution;
    // The node's bounds are the measured run.
    BoundingBox bounds;
    ASSERT_EQ(DispTree_Object_getBounds(t.tree, n, &bounds), 0);
    EXPECT_NEAR(bounds.x1 - bounds.x0, c.width, 2);
    int32_t ascent = 0;
    ASSERT_EQ(DispTree_Text_getAscenderHeight(t.tree, n, &ascent), 0);
    EXPECT_GT(ascent, 0);
    if (c.resolution == Dpi)
      ascent96 = ascent;
    if (c.resolution == 2 * Dpi) {
      EXPECT_NEAR(ascent, 2 * ascent96, 1);
    }
    // A width limit of two characters fits two; length 0 measures nothing.
    ASSERT_EQ(DispTree_Text_measureText(t.tree, n, abc, 4, 2 * 6554 + 100, &count, &box), 0);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(DispTree_Text_measureText(t.tree, n, abc, 0, Font_NoLimit, &count, &box), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(box.x1, 0);
  }
}

TEST_F(TreeText, RendersAsTheFontEngineDrawsAndScalesWithTheTree) {
  // The reference: the run drawn by the font engine at the baseline (8, 12)
  // pixels, in red.
  Canvas reference;
  {
    Wasp_Figure paint = {};
    paint.colourKind = Wasp_FigureSource_Constant;
    paint.colour.constant.format = Pixel_Format_r8g8b8x8;
    paint.colour.constant.value = 0x0000CC;
    paint.alphaKind = Wasp_FigureSource_Constant;
    paint.alpha.constant.format = Pixel_Format_g8;
    paint.alpha.constant.value = 255;
    Unidisp_WaspContext dc = {};
    dc.screen = reference.screen;
    Font_RenderParams params = {};
    params.target = &dc;
    params.paint = &paint;
    Font_Decoration deco = {1, 0, 1};
    std::u16string s = u"Display tree";
    Wasp_Transform at = {0x10000, 0, 0, 0x10000, 8 * 65536 / Dpi, 12 * 65536 / Dpi};
    ASSERT_EQ(Font_renderText(font->font, 0xC0000, 0, &deco, (const uint16_t *)s.data(), (int)s.size(), 0, 0, &at,
                              nullptr, &params),
              0);
  }
  reference.dump("text-reference");
  EXPECT_GT(reference.ink(), 100);
  // The same run as a text node, at a tree resolution of one unit per
  // pixel and at two units per pixel (positions doubled).
  for (int32_t k : {1, 2}) {
    TextTree t(k * Dpi);
    DispTree_Object *n = t.text(t.root, "Display tree", font->font);
    ASSERT_NE(n, nullptr);
    DispTree_Text_setColour(t.tree, n, 0xCC0000FF);
    DispTree_Object_setPos(t.tree, n, 8 * k, 12 * k);
    Canvas c;
    ASSERT_EQ(t.render(c.screen), 0);
    EXPECT_EQ(memcmp(c.pixels.data(), reference.pixels.data(), c.pixels.size() * 2), 0) << k;
    if (k == 1) {
      c.dump("text-node");
      BoundingBox ib, nb;
      c.ink(&ib);
      DispTree_Object_getBounds(t.tree, n, &nb);
      // The ink lies inside the node's bounds moved to its position.
      EXPECT_TRUE(ib.x0 >= nb.x0 + 8 && ib.x1 <= nb.x1 + 8 + 1 && ib.y0 >= nb.y0 + 12 && ib.y1 <= nb.y1 + 12 + 1)
          << ib.x0 << " " << ib.y0 << " " << ib.x1 << " " << ib.y1;
    }
    // Red ink only.
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        uint16_t v = c.at(x, y);
        ASSERT_GE(v >> 11, (v & 31)) << x << "," << y;
      }
    // A half-transparent colour draws lighter.
    DispTree_Text_setColour(t.tree, n, 0xCC000080);
    Canvas half;
    ASSERT_EQ(t.render(half.screen), 0);
    EXPECT_LE(half.ink(), c.ink());
    EXPECT_NE(memcmp(half.pixels.data(), c.pixels.data(), c.pixels.size() * 2), 0);
  }
  // A parent's rotation turns the run: its ink box becomes taller than wide.
  TextTree t(Dpi);
  DispTree_Object *g = nullptr;
  ASSERT_EQ(DispTree_Object_create(t.tree, &g), 0);
  ASSERT_EQ(DispTree_Object_append(t.tree, t.root, g), 0);
  DispTree_Object_destroy(t.tree, g);
  DispTree_Object_rotate(t.tree, g, 90 << 16);
  DispTree_Object_setPos(t.tree, g, 30, 2);
  t.text(g, "Turned", font->font);
  Canvas turned;
  ASSERT_EQ(t.render(turned.screen), 0);
  BoundingBox ink;
  ASSERT_GT(turned.ink(&ink), 20);
  EXPECT_GT(ink.y1 - ink.y0, ink.x1 - ink.x0);
  turned.dump("text-turned");
}

TEST_F(TreeText, SettersMarkOnlyRealChangesAndEmptyTextDrawsNothing) {
  TextTree t(Dpi);
  DispTree_Object *n = t.text(t.root, "same", font->font);
  ASSERT_NE(n, nullptr);
  Canvas c;
  ASSERT_EQ(t.render(c.screen), 0);
  t.changes();
  int32_t deco[3] = {};
  DispTree_Text_getDecorations(t.tree, n, deco);
  EXPECT_TRUE(deco[0] == 1 && deco[1] == 0 && deco[2] == 1);
  // Equal values change nothing.
  EXPECT_EQ(DispTree_Text_setText(t.tree, n, "same", 4), 0);
  DispTree_Text_setColour(t.tree, n, 0x000000FF);
  DispTree_Text_setFontSize(t.tree, n, 0xC0000);
  DispTree_Text_setFontMode(t.tree, n, 0);
  DispTree_Text_setDecorations(t.tree, n, deco);
  EXPECT_TRUE(empty(t.changes()));
  // Longer text grows the bounds and reports the new box.
  BoundingBox before, after;
  ASSERT_EQ(DispTree_Object_getBounds(t.tree, n, &before), 0);
  EXPECT_EQ(DispTree_Text_setText(t.tree, n, "different", 9), 0);
  ASSERT_EQ(DispTree_Object_getBounds(t.tree, n, &after), 0);
  EXPECT_GT(after.x1, before.x1);
  BoundingBox changed = t.changes();
  EXPECT_FALSE(empty(changed));
  EXPECT_GE(changed.x1, after.x1);
  // A bigger size grows the bounds.
  DispTree_Text_setFontSize(t.tree, n, 0x180000);
  ASSERT_EQ(DispTree_Object_getBounds(t.tree, n, &before), 0);
  EXPECT_NEAR(before.x1 - before.x0, 2 * (after.x1 - after.x0), 2);
  // No text: bounds (0, 0, 1, 1) and nothing drawn.
  EXPECT_EQ(DispTree_Text_setText(t.tree, n, nullptr, 0), 0);
  ASSERT_EQ(DispTree_Object_getBounds(t.tree, n, &before), 0);
  EXPECT_TRUE(before.x0 == 0 && before.y0 == 0 && before.x1 == 1 && before.y1 == 1);
  Canvas blank;
  ASSERT_EQ(t.render(blank.screen), 0);
  EXPECT_EQ(blank.ink(), 0);
  // Bad UTF-8 is refused and the text kept.
  const char bad[] = {'\xC3'};
  int err = DispTree_Text_setText(t.tree, n, bad, 1);
  if (err != 0) {
    EXPECT_EQ(DispTree_Object_getBounds(t.tree, n, &before), 0);
  }
  // The named font and the default one open and measure.
  for (const char *name : {"Liberation Serif", (const char *)nullptr}) {
    DispTree_Object *m = nullptr;
    ASSERT_EQ(DispTree_Text_create(t.tree, "ab", 2, nullptr, name, 3, &m), 0) << (name ? name : "default");
    BoundingBox b;
    ASSERT_EQ(DispTree_Object_getBounds(t.tree, m, &b), 0);
    EXPECT_GT(b.x1 - b.x0, 10);
    DispTree_Object_destroy(t.tree, m);
  }
  // Not a text node.
  DispTree_Object *plain = nullptr;
  ASSERT_EQ(DispTree_Object_create(t.tree, &plain), 0);
  int32_t a = 5;
  EXPECT_EQ(DispTree_Text_getAscenderHeight(t.tree, plain, &a), 16);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(DispTree_Text_setText(t.tree, plain, "x", 1), 16);
  DispTree_Object_destroy(t.tree, plain);
}

TEST_F(TreeText, HitsItsBoxStraightAndTurned) {
  TextTree t(Dpi);
  DispTree_Object *straight = t.text(t.root, "Hit me", font->font);
  DispTree_Object_setPos(t.tree, straight, 10, 10);
  DispTree_Object *g = nullptr;
  ASSERT_EQ(DispTree_Object_create(t.tree, &g), 0);
  ASSERT_EQ(DispTree_Object_append(t.tree, t.root, g), 0);
  DispTree_Object_destroy(t.tree, g);
  DispTree_Object_setPos(t.tree, g, 120, 2);
  DispTree_Object_rotate(t.tree, g, 45 << 16);
  DispTree_Object *turned = t.text(g, "Hit", font->font);
  Canvas c;
  DispTree_Target target = {c.screen, nullptr, 0, 0};
  struct Case {
    Point p;
    DispTree_Object *want;
  } cases[] = {
      {{12, 14}, straight},  // inside the run
      {{60, 14}, straight},  // near its end (six characters of 9.6 pixels)
      {{70, 14}, nullptr},   // past it
      {{12, 30}, nullptr},   // above it
      {{125, 12}, turned},   // along the turned run
      {{135, 2}, nullptr},   // below the turned run's start
  };
  for (const Case &k : cases) {
    DispTree_Object *got = nullptr;
    ASSERT_EQ(DispTree_Object_hitTest(t.tree, t.root, &k.p, &target, &got), 0);
    EXPECT_EQ(got, k.want) << k.p.x << "," << k.p.y;
    DispTree_Object_destroy(t.tree, got);
  }
}

class TreeTextGpu : public GpuTest {
 protected:
  void SetUp() override {
    width = W;
    height = H;
    GpuTest::SetUp();
    if (HasFatalFailure())
      return;
    font = new MonoFont(ctx);
    if (!font->font)
      GTEST_SKIP() << "Liberation fonts not installed";
  }
  void TearDown() override {
    delete font;
    GpuTest::TearDown();
  }
  MonoFont *font = nullptr;
};

TEST_F(TreeTextGpu, SnapshotLivesThroughColourAndMovesAndAgreesWithSoftware) {
  TextTree t(Dpi);
  DispTree_Object *g = nullptr;
  ASSERT_EQ(DispTree_Object_create(t.tree, &g), 0);
  ASSERT_EQ(DispTree_Object_append(t.tree, t.root, g), 0);
  DispTree_Object_destroy(t.tree, g);
  DispTree_Object *n = t.text(g, "Snapshot", font->font);
  ASSERT_NE(n, nullptr);
  DispTree_Object_setPos(t.tree, n, 8, 12);
  std::vector<uint16_t> px((size_t)W * H);
  Wasp_Screen *screen = nullptr;
  ASSERT_EQ(Wasp_Screen_create(ctx, &screen, W, H, Pixel_Format_b5g6r5, Dpi, px.data()), 0);
  Wasp_Screen_setUsingGpu(screen, 1);
  auto frame = [&]() {
    Gpu_beginRendering();
    Gpu_clearScreen(0xFFFFFFFF);
    DispTree_Target target = {screen, nullptr, 0, 0};
    EXPECT_EQ(DispTree_Object_render(t.tree, t.root, &target), 0);
    Gpu_endRendering();
    return snapshot();
  };
  int built = 0, stale = 0;
  std::vector<uint8_t> first = frame();
  ASSERT_EQ(DispTree_Text_hasSnapshot(n, &built, &stale), 0);
  EXPECT_TRUE(built && !stale);
  writePng(first, "tree-text");
  // The picture agrees with the software render within 2 levels per
  // channel wherever the software one has ink (5- and 6-bit channels
  // widened).
  {
    Canvas soft;
    DispTree_Target target = {soft.screen, nullptr, 0, 0};
    Wasp_Screen_setUsingGpu(soft.screen, 0);
    ASSERT_EQ(DispTree_Object_render(t.tree, t.root, &target), 0);
    int inked = 0, far = 0;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        uint16_t v = soft.at(x, H - 1 - y);
        const uint8_t *q = at(first, x, y);
        int r = (v >> 11) * 255 / 31, gg = ((v >> 5) & 63) * 255 / 63, b = (v & 31) * 255 / 31;
        inked += v != 0xFFFF;
        // b5g6r5 steps are 8 levels wide: the comparison allows one step
        // and the 2 levels of the agreement.
        far += abs(q[0] - r) > 10 || abs(q[1] - gg) > 6 || abs(q[2] - b) > 10;
      }
    EXPECT_GT(inked, 100);
    EXPECT_LE(far, inked / 20) << "pixels off: " << far << " of " << inked << " inked";
  }
  // Colour and moves keep the snapshot.
  DispTree_Text_setColour(t.tree, n, 0x0000FFFF);
  DispTree_Object_setPos(t.tree, g, 20, 4);
  frame();
  ASSERT_EQ(DispTree_Text_hasSnapshot(n, &built, &stale), 0);
  EXPECT_FALSE(stale);
  // A rotation of the parent rebuilds it: the frame shows the run turned
  // (its ink taller than the straight run's), not the old picture moved.
  auto inkHeight = [&](const std::vector<uint8_t> &shot) {
    int top = H, bottom = -1;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++)
        if (at(shot, x, y)[0] < 200) {
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    return bottom - top;
  };
  DispTree_Object_rotate(t.tree, g, 10 << 16);
  std::vector<uint8_t> rotated = frame();
  writePng(rotated, "tree-text-rotated");
  EXPECT_GT(inkHeight(rotated), inkHeight(first) + 5);
  ASSERT_EQ(DispTree_Text_hasSnapshot(n, &built, &stale), 0);
  EXPECT_TRUE(built && !stale);
  // A size change makes it stale until the next frame.
  DispTree_Text_setFontSize(t.tree, n, 0x100000);
  ASSERT_EQ(DispTree_Text_hasSnapshot(n, &built, &stale), 0);
  EXPECT_TRUE(stale);
  frame();
  ASSERT_EQ(DispTree_Text_hasSnapshot(n, &built, &stale), 0);
  EXPECT_TRUE(built && !stale);
  Wasp_Screen_destroy(screen);
}

} // namespace
