// The default manager's opaque cache driven through "unidisp.man-cache":
// panning everything in mode 2 costs no rendering until the extent leaves
// the cache, mode 3 freezes the picture until it is left, and a zoom
// transform draws the cached image scaled over the background colour.
#include <gtest/gtest.h>

#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/display/clientdb.h"
#include "libraries/display/manager_default.h"
#include "libraries/display/tests/display_fixture.h"
#include "libraries/rasteriser/transform.h"

namespace {

struct Cached {
  Kelda_Context *ctx = KeldaTest_context();
  TestHost host{64, 48};
  UnidispDisplay *display = nullptr;
  UnidispClient *ctor = nullptr, *root = nullptr;
  IUnidispManCache *cache = nullptr;
  TestRect *page;
  std::vector<TestRect *> rects;

  Cached() {
    EXPECT_EQ(UnidispDisplay_create(ctx, 64, 48, 96, TestHost::lock, TestHost::unlock,
                                    TestHost::update, nullptr, nullptr, &host, 0, &display),
              0);
    EXPECT_EQ(UnidispManagerDefaultConstructor_create(1, 0, &ctor), 0);
    EXPECT_EQ(UnidispClientDisplay_create(ctx, ctor, &root), 0);
    cache = (IUnidispManCache *)UnidispClient_queryInterface(root, iidUnidispManCache);
    EXPECT_EQ(IUnidispManCache_setSize(cache, 64 + 32, 48 + 32), 0);
    EXPECT_EQ(UnidispManager_displayAttach(root, display), 1);
    // A page larger than the screen, with a stripe so that moves show.
    page = add(0x00c0c0c0, -40, -40, 104, 88, 0);
    add(0x000000ff, 10, -40, 20, 88, 1);
    UnidispManager_commitUpdates(root);
  }
  ~Cached() {
    for (TestRect *r : rects) {
      UnidispManager_removeClient(root, &r->base);
      TestRect_destroy(r);
    }
    UnidispDisplay_destroy(UnidispManager_displayDetach(root));
    UnidispClient_destroy(root);
    UnidispClient_destroy(ctor);
  }
  TestRect *add(uint32_t colour, int x, int y, int w, int h, int z) {
    TestRect *r = TestRect_create(ctx, colour, 0);
    Point o{x, y};
    BoundingBox a{x, y, x + w, y + h};
    EXPECT_EQ(UnidispManager_addClient(root, &r->base, 4, nullptr, z, &o, &a), 0);
    rects.push_back(r);
    return r;
  }
  UnidispManagerDefault *manager() {
    return (UnidispManagerDefault *)((UnidispClientDisplay *)root->object)->manager->object;
  }
  int64_t painted() {
    int64_t n = 0;
    for (TestRect *r : rects)
      n += r->painted;
    return n;
  }
  void resetCounts() {
    for (TestRect *r : rects)
      r->painted = 0;
  }
  // Pixels that differ from the scene painted bottom to top.
  int mismatches() {
    Wasp_Bitmap *b = nullptr;
    Wasp_Bitmap_create(&b, 64, 48, Pixel_Format_b5g6r5, 96);
    BoundingBox all{0, 0, 64, 48};
    UnidispClientDB *db = manager()->db;
    for (int i = 0; i < UnidispClientDB_count(db); i++) {
      UnidispClientRec *rec = UnidispClientDB_item(db, i);
      BoundingBox a = rec->area;
      BoundingBox_intersect(&a, &all);
      if (a.x0 < a.x1 && a.y0 < a.y1)
        TestRect_paint((TestRect *)rec->client->object, b, &a);
    }
    int bad = 0;
    for (int y = 0; y < 48; y++)
      for (int x = 0; x < 64; x++)
        bad += *(uint16_t *)Wasp_Bitmap_pixelAt(b, x, y) != host.colour[(size_t)y * 64 + x];
    Wasp_Bitmap_destroy(b);
    return bad;
  }
};

TEST(OpaqueCache, PanningAllInModeTwoRendersOnlyWhenTheExtentLeavesTheCache) {
  Cached c;
  ASSERT_EQ(c.mismatches(), 0);
  ASSERT_EQ(IUnidispManCache_setMode(c.cache, 2, nullptr), 0);
  // Margins of 16 on each side: a pan of 10 stays inside.
  c.resetCounts();
  ASSERT_EQ(IUnidispManCache_panAll(c.cache, 10, 6), 0);
  UnidispManager_commitUpdates(c.root);
  EXPECT_EQ(c.painted(), 0);
  EXPECT_EQ(c.mismatches(), 0);
  // Another 10 leaves it: the cache re-centres by one copy and two strips.
  ASSERT_EQ(IUnidispManCache_panAll(c.cache, 10, 0), 0);
  UnidispManager_commitUpdates(c.root);
  EXPECT_GT(c.painted(), 0);
  EXPECT_LT(c.painted(), 96 * 80 / 2);
  EXPECT_EQ(c.mismatches(), 0);
  // Back to mode 1: re-centred, the picture unchanged.
  ASSERT_EQ(IUnidispManCache_setMode(c.cache, 1, nullptr), 0);
  UnidispManager_commitUpdates(c.root);
  EXPECT_EQ(c.mismatches(), 0);
  for (int i = 0; i < 6; i++) {
    ASSERT_EQ(IUnidispManCache_panAll(c.cache, -7, 5), 0);
    UnidispManager_commitUpdates(c.root);
    ASSERT_EQ(c.mismatches(), 0) << i;
  }
}

TEST(OpaqueCache, ModeThreeFreezesThePictureUntilItIsLeft) {
  Cached c;
  ASSERT_EQ(IUnidispManCache_setMode(c.cache, 3, nullptr), 0);
  std::vector<uint16_t> before = c.host.colour;
  c.add(0x0000ff00, 20, 20, 10, 10, 5);
  UnidispManager_panClient(c.root, &c.page->base, 3, 3);
  UnidispManager_commitUpdates(c.root);
  EXPECT_EQ(c.host.colour, before);
  ASSERT_EQ(IUnidispManCache_setMode(c.cache, 1, nullptr), 0);
  UnidispManager_commitUpdates(c.root);
  EXPECT_EQ(c.mismatches(), 0);
  // The same mode again changes nothing.
  EXPECT_EQ(IUnidispManCache_setMode(c.cache, 1, nullptr), 0);
}

TEST(OpaqueCache, AZoomTransformDrawsTheCacheScaled) {
  Cached c;
  Wasp_Transform t;
  Wasp_Transform_setId(&t);
  t.tx = 32, t.ty = 24;
  // Unit scales: drawn as it is, whatever the centre.
  ASSERT_EQ(IUnidispManCache_setTransform(c.cache, &t, 0x00000000, 1), 0);
  UnidispManager_commitUpdates(c.root);
  EXPECT_EQ(c.mismatches(), 0);
  ASSERT_EQ(IUnidispManCache_setMode(c.cache, 3, nullptr), 0);
  t.a = t.d = 0x8000; // half size about the middle of the screen
  ASSERT_EQ(IUnidispManCache_setTransform(c.cache, &t, 0x00ff0000, 1), 0);
  UnidispManager_commitUpdates(c.root);
  TestDump("cache_zoom_half", UnidispDisplay_getBitmap(c.display));
  auto at = [&](int x, int y) { return c.host.colour[(size_t)y * 64 + x]; };
  // The stripe x 10-30 of the screen (cache 26-46 of 96) lands at
  // 32 + (x - 32) / 2: about x 21-31 around the centre.
  uint16_t stripe = 0xf800, page = at(60, 2);
  EXPECT_EQ(at(26, 24), stripe);
  EXPECT_NE(at(36, 24), stripe);
  EXPECT_NE(at(18, 24), stripe);
  (void)page;
  // The same transform and colour again: nothing.
  c.host.reported.clear();
  ASSERT_EQ(IUnidispManCache_setTransform(c.cache, &t, 0x00ff0000, 1), 0);
  UnidispManager_commitUpdates(c.root);
  EXPECT_TRUE(c.host.reported.empty());
}

TEST(OpaqueCache, AVisibleFirstHintDrawsThePartUnderTheExtentFirst) {
  Cached c;
  ASSERT_EQ(IUnidispManCache_setMode(c.cache, 0, nullptr), 0);
  c.page->logClips = true;
  int hint = 1;
  ASSERT_EQ(IUnidispManCache_setMode(c.cache, 1, &hint), 0);
  UnidispManager_commitUpdates(c.root);
  EXPECT_EQ(c.mismatches(), 0);
  // Cache 96 × 80 centred on the 64 × 48 extent: the extent is at (16, 16).
  ASSERT_GE(c.page->clips.size(), 5u);
  BoundingBox first = c.page->clips[0], visible{16, 16, 80, 64};
  EXPECT_TRUE(BoundingBox_isBoxInside(&visible, &first));
  // The part under the extent comes first, then only the margins (the
  // screen itself is drawn from the cache: the page renders nothing there).
  bool margins = false;
  for (const BoundingBox &b : c.page->clips) {
    bool inside = BoundingBox_isBoxInside(&visible, &b);
    if (!inside)
      margins = true;
    EXPECT_TRUE(margins ? BoundingBox_isOutside(&b, &visible) : inside);
  }
  EXPECT_TRUE(margins);
}

// A client showing bands of two colours four rows high, scrolled by
// bandShift rows: the content of a container whose children scroll.
int bandShift = 0;

int bandedRender(void *object, Unidisp_WaspContext *, Wasp_Screen *screen, const Point *origin,
                 const BoundingBox *, const BoundingBox *clip, const UnidispChange *, int) {
  TestRect *r = (TestRect *)object;
  r->painted += (int64_t)(clip->x1 - clip->x0) * (clip->y1 - clip->y0);
  for (int y = clip->y0; y < clip->y1; y++) {
    r->colour = ((y - origin->y + bandShift) % 8 + 8) % 8 < 4 ? 0x0000ff00 : 0x00ff00ff;
    BoundingBox row{clip->x0, y, clip->x1, y + 1};
    TestRect_paint(r, Wasp_Screen_getAsBitmap(screen), &row);
  }
  return 0;
}

TestRect *addBanded(Cached &c, bool cover) {
  TestRect *r = TestRect_create(c.ctx, 0, 0);
  r->displayable.render = bandedRender;
  Point o{4, 4};
  BoundingBox a{4, 4, 60, 44};
  EXPECT_EQ(UnidispManager_addClient(c.root, &r->base, 4, nullptr, 2, &o, &a), 0);
  c.rects.push_back(r);
  if (cover)
    c.add(0x000000ff, 20, 10, 20, 20, 3);
  UnidispManager_commitUpdates(c.root);
  return r;
}

TEST(OpaqueCache, ScrollingAChildsContentMovesWhatWasDrawnAndDrawsOnlyWhatIsRevealed) {
  // painted: what the banded child draws for the scroll, -1 for its whole
  // visible area (an update with a change record was held back).
  struct Case {
    int dx, dy;
    bool change, cover;
    int64_t painted;
  } cases[] = {
      {0, -3, false, false, 56 * 3},
      {0, 5, false, false, 56 * 5},
      {4, -2, false, false, 56 * 2 + 4 * 38},
      {0, -3, true, false, 56 * 40},
      {0, 6, false, true, -1},
  };
  for (const Case &k : cases) {
    bandShift = 0;
    Cached c;
    ASSERT_EQ(IUnidispManCache_setMode(c.cache, 1, nullptr), 0);
    TestRect *banded = addBanded(c, k.cover);
    c.resetCounts();
    IUnidispManCache_beginScroll(c.cache, &banded->base);
    // Bands are rows: a sideways step leaves them as they were.
    bandShift -= k.dy;
    UnidispChange change = {&banded->base, nullptr, 0};
    UnidispManager_updateClientArea(c.root, &banded->base, BoundingBox_getMax(),
                                    k.change ? &change : nullptr);
    EXPECT_EQ(banded->painted, 0) << k.dy;
    IUnidispManCache_endScroll(c.cache, &banded->base, k.dx, k.dy);
    UnidispManager_commitUpdates(c.root);
    if (k.painted >= 0)
      EXPECT_EQ(banded->painted, k.painted) << k.dx << " " << k.dy;
    else
      EXPECT_LT(banded->painted, 56 * 40 - 20 * 20) << k.dy;
    // The same scene drawn from scratch.
    Cached fresh;
    ASSERT_EQ(IUnidispManCache_setMode(fresh.cache, 1, nullptr), 0);
    addBanded(fresh, k.cover);
    EXPECT_EQ(c.host.colour, fresh.host.colour) << k.dx << " " << k.dy << " " << k.change;
  }
  bandShift = 0;
}

} // namespace
