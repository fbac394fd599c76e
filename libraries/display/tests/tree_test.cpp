// The display tree: renders of small trees against the same shapes drawn
// with the rasteriser's figures directly, group opacity (a single node
// drawn at scaled opacity, an offscreen group through a tone-mapped alpha
// plane), clips, caches and change bounds, node lifetimes, subsample and
// thumbnail policies, and hit testing in painting order.
//
// Set KELDA_TREE_PNG to a folder to get the renders as PNG files.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/display/display_slot.h"
#include "libraries/display/tree/cache.h"
#include "libraries/display/tests/support/tree_png.h"
#include "libraries/display/tree/disptree.h"
#include "libraries/pixelcores/gradient.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/wmf/vector_graphic.h"

namespace {

const int W = 120, H = 90;
const uint16_t Background = 0xFFFF;

// b5g6r5 words as the rasteriser writes them: red in the top five bits.
int red5(uint16_t v) { return v >> 11; }
int green6(uint16_t v) { return (v >> 5) & 63; }
int blue5(uint16_t v) { return v & 31; }

struct Screen {
  Wasp_Screen *screen = nullptr;
  std::vector<uint16_t> pixels;
  // A plain colour screen, or one with an alpha plane (as hit targets are).
  explicit Screen(int32_t resolution = 0x10000, bool alpha = false, int w = W, int h = H) {
    if (alpha) {
      EXPECT_EQ(Wasp_Screen_createAlphaAllocate(KeldaTest_context(), &screen, w, h, Pixel_Format_b5g6r5,
                                                resolution, Pixel_Format_g8),
                0);
      for (int y = 0; y < h; y++)
        memset(Wasp_Bitmap_pixelAt(&screen->alpha, 0, y), 0, (size_t)w);
    } else {
      pixels.assign((size_t)w * h, 0);
      EXPECT_EQ(Wasp_Screen_create(KeldaTest_context(), &screen, w, h, Pixel_Format_b5g6r5, resolution,
                                   pixels.data()),
                0);
    }
    for (int y = 0; y < h; y++) {
      uint16_t *row = (uint16_t *)Wasp_Bitmap_pixelAt(&screen->colour, 0, y);
      for (int x = 0; x < w; x++)
        row[x] = Background;
    }
  }
  ~Screen() { Wasp_Screen_destroy(screen); }
  // y up, as the rasteriser counts.
  uint16_t at(int x, int y) const {
    return ((const uint16_t *)Wasp_Bitmap_pixelAt(&screen->colour, 0, screen->colour.height - 1 - y))[x];
  }
  int differences(const Screen &o) const {
    int n = 0;
    for (int y = 0; y < screen->colour.height; y++)
      for (int x = 0; x < screen->colour.width; x++)
        n += at(x, y) != o.at(x, y);
    return n;
  }
  void dump(const char *name) const {
    dumpTreePng(name, screen->colour.width, screen->colour.height, [this](int x, int y) { return at(x, y); });
  }
};


// Draws path through t filled (or stroked) in 0xRRGGBBAA at opacity.
void reference(Wasp_Screen *screen, Wasp_Path *path, const Wasp_Transform *t, uint32_t colour, int opacity,
               int stroked = 0, int32_t width = 0, BoundingBox *clip = nullptr) {
  Wasp_Figure *f = nullptr;
  ASSERT_EQ(Wasp_Figure_create(&f), 0);
  f->shapeKind = Wasp_FigureShape_Path;
  f->shape.path.path = path;
  f->shape.path.level = 3;
  f->shape.path.transform = t;
  f->shape.path.stroked = stroked;
  f->shape.path.fillRule = 1;
  f->shape.path.stroke.flags = WASP_STROKE_FLAGS(Wasp_Stroke_Join_Mitre, Wasp_Stroke_Cap_Square, Wasp_Stroke_Cap_Square);
  f->shape.path.stroke.width = width;
  f->colourKind = Wasp_FigureSource_Constant;
  f->colour.constant.format = Pixel_Format_r8g8b8x8;
  f->colour.constant.value = (colour >> 24) | ((colour >> 8) & 0xFF00) | ((colour << 8) & 0xFF0000);
  f->alphaKind = Wasp_FigureSource_Constant;
  f->alpha.constant.format = Pixel_Format_g8;
  f->alpha.constant.value = (uint32_t)opacity;
  Unidisp_WaspContext dc = {};
  dc.screen = screen;
  dc.clip = clip;
  ASSERT_EQ(Wasp_Figure_display(f, nullptr, nullptr, &dc), 0);
  Wasp_Figure_destroy(f);
}

struct Tree {
  DispEng *eng = nullptr;
  DispTree *tree = nullptr;
  DispTree_Object *root = nullptr;
  Tree() {
    EXPECT_EQ(DispEng_initialise(KeldaTest_context(), &eng), 0);
    EXPECT_EQ(DispTree_create(DispEng_getDispTreeContext(eng), nullptr, &tree, &root), 0);
  }
  ~Tree() {
    DispTree_Object_destroy(tree, root);
    DispTree_destroy(tree);
    DispEng_finalise(eng);
  }
  // A rectangle shape appended under parent and owned by it.
  DispTree_Object *rect(DispTree_Object *parent, BoundingBox box, uint32_t fill, uint32_t bg = 0) {
    DispTree_Object *s = nullptr;
    EXPECT_EQ(DispTree_Shape_createRectangle(tree, &box, &s), 0);
    if (fill)
      DispTree_Shape_setSolidFill(tree, s, fill);
    DispTree_Shape_setBgColour(tree, s, bg);
    EXPECT_EQ(DispTree_Object_append(tree, parent, s), 0);
    DispTree_Object_destroy(tree, s);
    return s;
  }
  DispTree_Object *group(DispTree_Object *parent) {
    DispTree_Object *g = nullptr;
    EXPECT_EQ(DispTree_Object_create(tree, &g), 0);
    EXPECT_EQ(DispTree_Object_append(tree, parent, g), 0);
    DispTree_Object_destroy(tree, g);
    return g;
  }
  int render(Screen &s, BoundingBox *clip = nullptr) {
    DispTree_Target t = {s.screen, clip, 0, 0};
    return DispTree_Object_render(tree, root, &t);
  }
};

Wasp_Path *boxPath(BoundingBox b) {
  Wasp_Path *p = nullptr;
  EXPECT_EQ(Wasp_Path_create(&p, 0x10000), 0);
  EXPECT_EQ(Wasp_Path_box(p, &b), 0);
  return p;
}

TEST(DisplayTree, RendersEqualFiguresDrawnDirectly) {
  Tree t;
  // A translated, rotated group with a filled rectangle carrying an
  // outline and an ellipse; a hidden and a transparent subtree with opaque
  // content that must not show.
  DispTree_Object *g = t.group(t.root);
  DispTree_Object_setPos(t.tree, g, 30, 20);
  DispTree_Object_rotate(t.tree, g, 20 << 16);
  DispTree_Object *r = t.rect(g, {0, 0, 40, 25}, 0xE02020FF);
  DispTree_Shape_setLineThickness(t.tree, r, 3);
  DispTree_Shape_setLineColour(t.tree, r, 0x2020E0FF);
  DispTree_Object *e = nullptr;
  BoundingBox eb = {60, 40, 110, 80};
  ASSERT_EQ(DispTree_Shape_createEllipse(t.tree, &eb, &e), 0);
  DispTree_Shape_setSolidFill(t.tree, e, 0x20A040FF);
  ASSERT_EQ(DispTree_Object_append(t.tree, t.root, e), 0);
  DispTree_Object_destroy(t.tree, e);
  DispTree_Object *hidden = t.group(t.root);
  t.rect(hidden, {0, 0, W, H}, 0x000000FF);
  DispTree_Object_setVisible(t.tree, hidden, 0);
  DispTree_Object *clear = t.group(t.root);
  t.rect(clear, {0, 0, W, H}, 0x000000FF);
  DispTree_Object_setOpacity(t.tree, clear, 0);

  Screen got;
  ASSERT_EQ(t.render(got), 0);
  got.dump("tree_direct");

  Screen want;
  Wasp_Transform world = {0x10000, 0, 0, 0x10000, 0, 0};
  Wasp_Transform_rotate(&world, 20 << 16);
  world.tx = 30;
  world.ty = 20;
  Wasp_Path *rp = boxPath({0, 0, 40, 25});
  reference(want.screen, rp, &world, 0xE02020FF, 255);
  reference(want.screen, rp, &world, 0x2020E0FF, 255, 1, 3);
  reference(want.screen, DispTree_Shape_getPath(e), nullptr, 0x20A040FF, 255);
  Wasp_Path_destroy(rp);
  want.dump("tree_direct_reference");
  EXPECT_EQ(got.differences(want), 0);
  // Something was drawn: the ellipse's centre is green.
  EXPECT_GT(green6(got.at(85, 60)), 30);
  EXPECT_LT(red5(got.at(85, 60)), 8);

  // A screen resolution of 0 draws nothing.
  Screen none(0);
  ASSERT_EQ(t.render(none), 0);
  EXPECT_EQ(none.at(85, 60), Background);
}

TEST(DisplayTree, GroupOpacityDrawsOneNodeDirectlyAndOthersOffscreen) {
  // One fill-only rectangle under a group at 128: the same as the rectangle
  // drawn at opacity 128.
  {
    Tree t;
    DispTree_Object *g = t.group(t.root);
    t.rect(g, {10, 10, 60, 50}, 0x0000FFFF);
    DispTree_Object_setOpacity(t.tree, g, 128);
    Screen got, want;
    ASSERT_EQ(t.render(got), 0);
    Wasp_Path *p = boxPath({10, 10, 60, 50});
    reference(want.screen, p, nullptr, 0x0000FFFF, 128);
    Wasp_Path_destroy(p);
    EXPECT_EQ(got.differences(want), 0);
  }
  // Two overlapping rectangles under a group at 128: composited as one
  // layer, so the overlap shows the top rectangle at half strength, not a
  // mix of both.
  Tree t;
  DispTree_Object *g = t.group(t.root);
  t.rect(g, {10, 10, 60, 50}, 0xFF0000FF);
  t.rect(g, {40, 30, 100, 80}, 0x0000FFFF);
  DispTree_Object_setOpacity(t.tree, g, 128);
  Screen got;
  ASSERT_EQ(t.render(got), 0);
  got.dump("tree_group_opacity");
  uint16_t onlyRed = got.at(20, 20), overlap = got.at(50, 40), onlyBlue = got.at(80, 70);
  // Half red over white: red full, green and blue about half.
  EXPECT_EQ(red5(onlyRed), 31);
  EXPECT_NEAR(green6(onlyRed), 32, 2);
  EXPECT_NEAR(blue5(onlyRed), 16, 1);
  EXPECT_EQ(overlap, onlyBlue);
  EXPECT_EQ(blue5(onlyBlue), 31);
  EXPECT_NEAR(red5(onlyBlue), 16, 1);
  EXPECT_EQ(got.at(5, 5), Background);
  // A background colour makes one node two components: offscreen too,
  // and the same picture as the fill alone when both are one colour.
  Tree t2;
  DispTree_Object *g2 = t2.group(t2.root);
  t2.rect(g2, {10, 10, 60, 50}, 0x0000FFFF, 0x0000FFFF);
  DispTree_Object_setOpacity(t2.tree, g2, 128);
  Screen two;
  ASSERT_EQ(t2.render(two), 0);
  EXPECT_EQ(blue5(two.at(30, 30)), 31);
  EXPECT_NEAR(red5(two.at(30, 30)), 16, 1);
  // A group whose only node has solo opacity 0 draws nothing.
  Tree t3;
  DispTree_Object *g3 = t3.group(t3.root);
  DispTree_Object *r3 = t3.rect(g3, {10, 10, 60, 50}, 0x0000FFFF);
  DispTree_Object_setSoloOpacity(t3.tree, r3, 0);
  DispTree_Object_setOpacity(t3.tree, g3, 128);
  Screen nothing;
  ASSERT_EQ(t3.render(nothing), 0);
  EXPECT_EQ(nothing.at(30, 30), Background);
}

TEST(DisplayTree, ClipsLimitTheNodeButNotItsChildren) {
  Tree t;
  DispTree_Object *r = t.rect(t.root, {10, 10, 100, 80}, 0xFF0000FF);
  BoundingBox clip = {20, 20, 50, 40};
  DispTree_Object_setClip(t.tree, r, &clip);
  DispTree_Object_changed(t.tree, r, 1);
  Screen s;
  ASSERT_EQ(t.render(s), 0);
  EXPECT_EQ(red5(s.at(30, 30)), 31);
  EXPECT_EQ(s.at(15, 15), Background);
  EXPECT_EQ(s.at(60, 60), Background);
  // A target clip disjoint from the node's clip suppresses the node, not a
  // child shape.
  DispTree_Object *child = t.rect(r, {70, 50, 90, 70}, 0x00FF00FF);
  (void)child;
  Screen s2;
  BoundingBox target = {60, 0, W, H};
  ASSERT_EQ(t.render(s2, &target), 0);
  EXPECT_EQ(s2.at(30, 30), Background);
  EXPECT_GT(green6(s2.at(80, 60)), 60);
}

// A rectangle whose transform keeps the axes (scaled, flipped, moved by
// whole and by parts of a pixel), its fill or its background, opaque or at
// half its opacity, under a clip that cuts it or none: the same pixels as
// its path through the path filler.
TEST(DisplayTree, RectanglesThatKeepTheAxesDrawAsTheirPaths) {
  const Wasp_Transform transforms[] = {{0x10000, 0, 0, 0x10000, 0, 0},
                                       {0x14CCD, 0, 0, 0x14CCD, 3, 2},
                                       {-0x10000, 0, 0, 0xC000, 110, 5},
                                       {0xC000, 0, 0, -0x15555, 20, 85}};
  const BoundingBox boxes[] = {{10, 10, 60, 50}, {7, 9, 8, 40}, {0, 0, W, H}, {41, 3, 97, 4}};
  const BoundingBox cut = {13, 12, 50, 41};
  int inked = 0;
  for (const Wasp_Transform &world : transforms)
    for (const BoundingBox &box : boxes)
      for (int opacity : {255, 128})
        for (bool background : {false, true})
          for (bool clipped : {false, true}) {
            SCOPED_TRACE(testing::Message() << "world " << world.a << " " << world.d << " " << world.tx << " "
                                            << world.ty << " box " << box.x0 << "," << box.y0 << " " << box.x1
                                            << "," << box.y1 << " opacity " << opacity << " background "
                                            << background << " clipped " << clipped);
            Tree t;
            DispTree_Object *r = t.rect(t.root, box, background ? 0 : 0x2060E0FF, background ? 0x2060E0FF : 0);
            DispTree_Object_setTransform(t.tree, r, &world);
            DispTree_Object_setSoloOpacity(t.tree, r, opacity);
            BoundingBox clip = cut;
            Screen got, want;
            ASSERT_EQ(t.render(got, clipped ? &clip : nullptr), 0);
            Wasp_Path *p = boxPath(box);
            reference(want.screen, p, &world, 0x2060E0FF, opacity, 0, 0, clipped ? &clip : nullptr);
            Wasp_Path_destroy(p);
            EXPECT_EQ(got.differences(want), 0);
            inked += got.differences(Screen()) > 0;
          }
  // Most of them show.
  EXPECT_GT(inked, 64);
}

TEST(DisplayTree, ABackgroundThatIsTheClipFillsItExactly) {
  // Drawn with a clip that is exactly the rectangle (the plain fill of the
  // clip), and with a clip one pixel larger (the path): the same pixels.
  Tree t;
  DispTree_Object *r = t.rect(t.root, {10, 10, 40, 30}, 0, 0x0000FFFF);
  DispTree_Object_setPos(t.tree, r, 5, 4);
  BoundingBox exact = {15, 14, 45, 34}, wider = {14, 13, 46, 35};
  Screen a, b;
  ASSERT_EQ(t.render(a, &exact), 0);
  ASSERT_EQ(t.render(b, &wider), 0);
  EXPECT_EQ(a.differences(b), 0);
  EXPECT_EQ(blue5(a.at(15, 14)), 31);
  EXPECT_EQ(blue5(a.at(44, 33)), 31);
  EXPECT_EQ(a.at(45, 33), Background);
  EXPECT_EQ(a.at(14, 14), Background);
  // A clip of the same size elsewhere is not filled.
  BoundingBox aside = {60, 40, 90, 60};
  Screen c;
  ASSERT_EQ(t.render(c, &aside), 0);
  EXPECT_EQ(c.at(70, 50), Background);
}

TEST(DisplayTree, SettersMarkOnlyChangesAndRemovalReportsOldBoxesOnce) {
  Tree t;
  DispTree_Object *r = t.rect(t.root, {10, 10, 30, 20}, 0xFF0000FF);
  BoundingBox b;
  DispTree_Object_getChangeBounds(t.tree, t.root, &b);
  EXPECT_EQ(b.x0, 10);
  EXPECT_EQ(b.x1, 30);
  DispTree_Object_getChangeBounds(t.tree, t.root, &b);
  EXPECT_GE(b.x0, b.x1); // nothing changed since
  // Equal values mark nothing.
  DispTree_Object_setOpacity(t.tree, r, 255);
  DispTree_Object_setPos(t.tree, r, 0, 0);
  DispTree_Object_setVisible(t.tree, r, 1);
  DispTree_Shape_setSolidFill(t.tree, r, 0xFF0000FF);
  Wasp_Transform id = {0x10000, 0, 0, 0x10000, 0, 0};
  DispTree_Object_setTransform(t.tree, r, &id);
  DispTree_Object_getChangeBounds(t.tree, t.root, &b);
  EXPECT_GE(b.x0, b.x1);
  // A move reports the old and the new box.
  DispTree_Object_setPos(t.tree, r, 50, 0);
  DispTree_Object_getChangeBounds(t.tree, t.root, &b);
  EXPECT_EQ(b.x0, 10);
  EXPECT_EQ(b.x1, 80);
  // Removing: the old box once.
  DispTree_Object_createReference(t.tree, r);
  DispTree_Object_remove(t.tree, r);
  DispTree_Object_getChangeBounds(t.tree, t.root, &b);
  EXPECT_EQ(b.x0, 60);
  EXPECT_EQ(b.x1, 80);
  DispTree_Object_getChangeBounds(t.tree, t.root, &b);
  EXPECT_GE(b.x0, b.x1);
  DispTree_Object_destroy(t.tree, r); // detached and unreferenced: freed
  // Bounds grow by the stroke.
  DispTree_Object *s = t.rect(t.root, {10, 10, 30, 20}, 0);
  ASSERT_EQ(DispTree_Object_getBounds(t.tree, s, &b), 0);
  EXPECT_EQ(b.x0, 10);
  DispTree_Shape_setLineThickness(t.tree, s, 4);
  ASSERT_EQ(DispTree_Object_getBounds(t.tree, s, &b), 0);
  EXPECT_LT(b.x0, 10);
  EXPECT_GT(b.x1, 30);
  EXPECT_EQ(DispTree_Object_getBounds(nullptr, s, &b), 16);
}

TEST(DisplayTree, NodesLiveWhileReferencedLinkedOrRoot) {
  // Run under the sanitizers: every case must free everything.
  Tree t;
  DispTree_Object *parent = t.group(t.root);
  DispTree_Object *keep = t.rect(parent, {0, 0, 5, 5}, 0xFF);
  t.rect(parent, {0, 0, 5, 5}, 0xFF);
  DispTree_Object_createReference(t.tree, keep);
  DispTree_Object_createReference(t.tree, parent);
  DispTree_Object_remove(t.tree, parent);
  DispTree_Object_destroy(t.tree, parent); // frees the parent and one child
  // The survivor is detached, not left pointing at its freed parent.
  DispTree_Object *p = DispTree_Object_getParent(t.tree, keep);
  EXPECT_EQ(p, nullptr);
  DispTree_Object_destroy(t.tree, keep); // its last reference: freed
  // Linked nodes stay after their creator's release; the root stays after
  // its owner's release until the tree goes.
  DispTree_Object *c = t.group(t.root);
  DispTree_Object *first = DispTree_Object_getFirstChild(t.tree, t.root);
  EXPECT_EQ(first, c);
  DispTree_Object_destroy(t.tree, first);
  DispTree *bad = nullptr;
  DispTree_Object *badRoot = nullptr;
  DispTree_Options o;
  DispTree_Options_initialise(&o);
  o.resourceResolution = 0;
  EXPECT_EQ(DispTree_create(DispEng_getDispTreeContext(t.eng), &o, &bad, &badRoot), 16);
  EXPECT_EQ(bad, nullptr);
  EXPECT_EQ(DispTree_getResourceToTreeScale(t.tree), (int32_t)((0x10000LL << 16) / 96));
}

TEST(DisplayTree, SubsampleLevelsAndThumbnailPolicies) {
  Tree t;
  DispTree_Object *n = t.group(t.root);
  struct Case {
    int mode, first, second;
    int32_t scale;
    int32_t w, h;
    int wantFirst, wantSecond;
  } cases[] = {
      {0, 1, 3, 0x10000, 0, 0, 1, 3},       // fixed levels
      {1, 0, 8, 0x8000, 0, 0, 1, 1},        // by scale: a half is level 1
      {1, 0, 8, 0x4000, 0, 0, 2, 2},        // a quarter level 2
      {1, 0, 8, 0x9000, 0, 0, 0, 0},        // more than a half: level 0
      {1, 3, 8, 0x9000, 0, 0, 3, 3},        // clamped to the minimum
      {1, 0, 1, 0x1000, 0, 0, 1, 1},        // and to the maximum
      {2, 0, 1, 0x10000, 16, 16, 0, 0},     // threshold 1 stores 256
      {2, 0, 1000, 0x10000, 64, 64, 1, 1},  // threshold 1024: 4096 → 1024
      {5, 2, 2, 0x10000, 0, 0, 0, 0},       // unknown modes store 0
  };
  for (const Case &c : cases) {
    DispTree_Object_setSubsampleMode(t.tree, n, c.mode, c.first, c.second);
    Wasp_Transform tr = {c.scale, 0, 0, c.scale, 0, 0};
    int first = -1, second = -1;
    DispTree_Object_getSubsampleLevels(n, &first, &second, &tr, 1, 1, c.w, c.h);
    EXPECT_EQ(first, c.wantFirst) << "mode " << c.mode << " scale " << c.scale;
    EXPECT_EQ(second, c.wantSecond) << "mode " << c.mode << " scale " << c.scale;
  }
  // Policies 2 and 6 set the policy bits, anything else clears them; the
  // visibility bit is kept.
  for (int policy : {2, 6, 3, 0}) {
    DispTree_Object_setThumbnailPolicy(t.tree, n, policy);
    EXPECT_EQ(DispTree_Object_isVisible(n), 1);
  }
  EXPECT_EQ(DispTree_setThumbnailPolicy(t.tree, 6), 0);
}

TEST(DisplayTree, HitTestsTakeTheLastPaintedNode) {
  Tree t;
  DispTree_Object *low = t.rect(t.root, {10, 10, 60, 60}, 0xFF0000FF);
  DispTree_Object *high = t.rect(t.root, {30, 30, 80, 80}, 0x00FF0000); // fully transparent
  DispTree_Object *hiddenGroup = t.group(t.root);
  t.rect(hiddenGroup, {0, 0, W, H}, 0x0000FFFF);
  DispTree_Object_setVisible(t.tree, hiddenGroup, 0);
  DispTree_Object *outlined = t.rect(t.root, {90, 10, 110, 30}, 0);
  DispTree_Shape_setLineThickness(t.tree, outlined, 6);
  Screen hit(0x10000, true);
  DispTree_Target target = {hit.screen, nullptr, 0, 0};
  struct Case {
    Point p;
    DispTree_Object *want;
  } cases[] = {
      {{20, 20}, low}, {{40, 40}, high}, {{70, 70}, high}, {{5, 5}, nullptr},
      {{100, 20}, outlined}, // inside the path
      {{88, 20}, nullptr},   // on the outline only
  };
  for (const Case &c : cases) {
    DispTree_Object *got = nullptr;
    ASSERT_EQ(DispTree_Object_hitTest(t.tree, t.root, &c.p, &target, &got), 0);
    EXPECT_EQ(got, c.want) << c.p.x << "," << c.p.y;
    DispTree_Object_destroy(t.tree, got);
  }
}

TEST(DisplayTree, ShapeComponentsAndFlags) {
  Tree t;
  DispTree_Object *s = t.rect(t.root, {0, 0, 10, 10}, 0, 0x112233FF);
  DispTree_Shape_setLineThickness(t.tree, s, 1);
  const DispTree_NodeOps *ops = DispTree_Context_getOps(DispEng_getDispTreeContext(t.eng), DispTree_Kind_Shape);
  EXPECT_EQ(ops->numComponents(s), 3);
  DispTree_Shape_setLineColour(t.tree, s, 0);
  EXPECT_EQ(ops->numComponents(s), 2);
  // Bit 0 (made as a rectangle) cannot be changed; setRectangle works only
  // for rectangles.
  DispTree_Shape_setFlags(t.tree, s, 1, 0);
  BoundingBox nb = {0, 0, 20, 20};
  EXPECT_EQ(DispTree_Shape_setRectangle(t.tree, s, &nb), 0);
  BoundingBox b;
  ASSERT_EQ(DispTree_Object_getBounds(t.tree, s, &b), 0);
  EXPECT_EQ(b.x1, 20);
  Point pts[3] = {{0, 0}, {10, 0}, {5, 8}};
  DispTree_Object *poly = nullptr;
  ASSERT_EQ(DispTree_Shape_createPolygon(t.tree, 3, pts, &poly), 0);
  EXPECT_EQ(DispTree_Shape_setRectangle(t.tree, poly, &nb), 0);
  ASSERT_EQ(DispTree_Object_getBounds(t.tree, poly, &b), 0);
  EXPECT_EQ(b.x1, 10);
  DispTree_Object_destroy(t.tree, poly);
  // A join of 3 makes the software outline fail in the stroker; the render
  // walk reports nothing for it.
  DispTree_Shape_setLineColour(t.tree, s, 0xFF);
  DispTree_Shape_setLineJoinStyle(t.tree, s, 3);
  EXPECT_EQ(DispTree_Shape_getLineJoinStyle(s), 3);
  Screen sc;
  EXPECT_EQ(t.render(sc), 0);
}

TEST(DisplayTree, HandleCacheSharesBySourceAndKey) {
  DispTree_Cache *cache = nullptr;
  ASSERT_EQ(DispTree_Cache_create(&cache), 0);
  const uintptr_t key[4] = {0x10000, 0, 0, 0x10000};
  const uintptr_t other[4] = {0x8000, 0, 0, 0x8000};
  const uintptr_t extraA[6] = {1, 2, 3, 4, 5, 6};
  const uintptr_t extraB[6] = {9, 9, 9, 9, 9, 9};
  DispTree_CacheHandle *a = DispTree_Cache_addHandle(cache, 42, key, extraA);
  DispTree_CacheHandle *b = DispTree_Cache_addHandle(cache, 42, key, extraB);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b); // extra words take no part in identity
  EXPECT_EQ(a->refCount, 2);
  EXPECT_EQ(DispTree_Cache_compareHandle(a, 42, key, extraA), 1);
  EXPECT_EQ(DispTree_Cache_compareHandle(a, 42, key, extraB), 0); // the first extras were kept
  DispTree_CacheHandle *c = DispTree_Cache_addHandle(cache, 42, other, nullptr);
  DispTree_CacheHandle *d = DispTree_Cache_addHandle(cache, 43, key, nullptr);
  EXPECT_NE(c, a);
  EXPECT_NE(d, a);
  EXPECT_EQ(DispTree_Cache_compareHandle(c, 42, other, nullptr), 1);
  DispTree_Cache_releaseHandle(cache, a);
  DispTree_Cache_releaseHandle(cache, b); // freed and out of the table
  DispTree_CacheHandle *e = DispTree_Cache_addHandle(cache, 42, key, nullptr);
  EXPECT_EQ(e->refCount, 1);
  EXPECT_EQ(DispTree_Cache_compareHandle(e, 42, key, nullptr), 1);
  for (DispTree_CacheHandle *h : {c, d, e})
    DispTree_Cache_releaseHandle(cache, h);
  DispTree_Cache_releaseHandle(cache, nullptr);
  DispTree_Cache_destroy(cache);
}

TEST(DisplayTree, GradientFillsRunAcrossTheShapeAndGiveWayToSolidFills) {
  Tree t;
  DispTree_Object *r = t.rect(t.root, {10, 10, 110, 40}, 0);
  Gradient_Style *style = nullptr;
  ASSERT_EQ(Gradient_Style_create(&style, 2), 0);
  style->kind = Gradient_Style_Linear;
  style->geometry[0] = 0;
  style->geometry[1] = 0;
  style->geometry[2] = 0x10000; // left to right
  style->geometry[3] = 0;
  Gradient_Stop a = {0, Gradient_stopColour(255, 0, 0, 255)}, b = {0x10000, Gradient_stopColour(0, 0, 255, 255)};
  ASSERT_EQ(Gradient_StyleStops_fill(style, 0, &a), 0);
  ASSERT_EQ(Gradient_StyleStops_fill(style, 1, &b), 0);
  ASSERT_EQ(DispTree_Shape_setGradientFill(t.tree, r, style), 0);
  EXPECT_EQ(DispTree_Shape_getFillType(r), DispTree_Fill_Gradient);
  Screen s;
  ASSERT_EQ(t.render(s), 0);
  ASSERT_EQ(t.render(s), 0); // the second draw goes through the kept fill caches
  s.dump("tree_gradient");
  uint16_t left = s.at(12, 25), mid = s.at(60, 25), right = s.at(107, 25);
  EXPECT_GT(red5(left), 28);
  EXPECT_LT(blue5(left), 4);
  EXPECT_GT(blue5(right), 28);
  EXPECT_LT(red5(right), 4);
  EXPECT_NEAR(red5(mid), 15, 3);
  EXPECT_NEAR(blue5(mid), 15, 3);
  EXPECT_EQ(s.at(5, 25), Background);
  // A solid fill replaces it (the gradient and its caches are freed).
  DispTree_Shape_setSolidFill(t.tree, r, 0x00FF00FF);
  EXPECT_EQ(DispTree_Shape_getFillType(r), DispTree_Fill_Solid);
  Screen s2;
  ASSERT_EQ(t.render(s2), 0);
  EXPECT_GT(green6(s2.at(60, 25)), 60);
  // And a gradient left on a node is freed with it.
  ASSERT_EQ(DispTree_Shape_setGradientFill(t.tree, r, style), 0);
  ASSERT_EQ(t.render(s2), 0);
  Gradient_Style_destroy(style);
}

TEST(DisplayTree, AGradientsVaryingAlphaIsScaledByTheNodesOpacity) {
  // Opaque black fading to transparent, over white: at half opacity the
  // opaque end is a mid grey, not black.
  Tree t;
  DispTree_Object *r = t.rect(t.root, {10, 10, 110, 40}, 0);
  Gradient_Style *style = nullptr;
  ASSERT_EQ(Gradient_Style_create(&style, 2), 0);
  style->kind = Gradient_Style_Linear;
  style->geometry[2] = 0x10000;
  Gradient_Stop a = {0, Gradient_stopColour(0, 0, 0, 255)}, b = {0x10000, Gradient_stopColour(0, 0, 0, 0)};
  ASSERT_EQ(Gradient_StyleStops_fill(style, 0, &a), 0);
  ASSERT_EQ(Gradient_StyleStops_fill(style, 1, &b), 0);
  ASSERT_EQ(DispTree_Shape_setGradientFill(t.tree, r, style), 0);
  Screen full;
  ASSERT_EQ(t.render(full), 0);
  EXPECT_LT(red5(full.at(12, 25)), 3);
  DispTree_Object_setSoloOpacity(t.tree, r, 128);
  Screen half;
  ASSERT_EQ(t.render(half), 0);
  EXPECT_NEAR(red5(half.at(12, 25)), 15, 3);
  EXPECT_EQ(half.at(108, 25), Background);
  Gradient_Style_destroy(style);
}

TEST(DisplayTree, OnlyTheFullConfigurationInstallsTheMetafileTextHook) {
  Kelda_Context *ctx = KeldaTest_context();
  // Without the metafile player's hooks even the full configuration has none.
  DispEng *bare = nullptr;
  ASSERT_EQ(DispEng_initialise(ctx, &bare), 0);
  EXPECT_EQ(DispTree_Context_getWmfOutputText(DispEng_getDispTreeContext(bare)), nullptr);
  DispEng_finalise(bare);
  Display_slot(ctx)->vectorGraphicHooks = &VectorGraphic_displayHooks; // as the start list does
  DispEng *full = nullptr, *lite = nullptr;
  ASSERT_EQ(DispEng_initialise(ctx, &full), 0);
  ASSERT_EQ(DispEng_initialiseLite(ctx, &lite), 0);
  EXPECT_EQ(DispTree_Context_getWmfOutputText(DispEng_getDispTreeContext(full)),
            (void *)VectorGraphic_createDispTreeText);
  EXPECT_EQ(DispTree_Context_getWmfOutputText(DispEng_getDispTreeContext(lite)), nullptr);
  // The reduced configuration has no image or text kinds.
  EXPECT_EQ(DispTree_Context_getOps(DispEng_getDispTreeContext(lite), DispTree_Kind_Text)->render, nullptr);
  DispEng_finalise(full);
  DispEng_finalise(lite);
  DispEng_finalise(nullptr);
  Display_slot(ctx)->vectorGraphicHooks = nullptr;
}

} // namespace
