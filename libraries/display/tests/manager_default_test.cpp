// The default manager under a root display client over an in-memory
// display: after every change and commit the display shows exactly the
// scene painted bottom to top, every changed pixel was reported to the host,
// and panning re-renders only what it cannot copy.
#include <gtest/gtest.h>

#include <limits.h>
#include <random>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/display/clientdb.h"
#include "libraries/display/manager_default.h"
#include "libraries/display/manager_default_internal.h"
#include "libraries/display/manager_hybrid.h"
#include "libraries/display/tests/display_fixture.h"
#include "libraries/rasteriser/wasp_rotate.h"

namespace {

// Holds a display, the manager under test and the clients placed on it, and can paint its own
// reference picture to compare with what the host's memory shows. Tests put the rects they create
// into rects, which hands them to the destructor. The background lies under them all, so no
// display pixel is left without a painter.
struct Scene {
  Kelda_Context *ctx = KeldaTest_context();
  TestHost host;
  UnidispDisplay *display = nullptr;
  UnidispClient *constructor = nullptr;
  UnidispClient *root = nullptr;
  TestRect *background = nullptr;
  std::vector<TestRect *> rects;

  // A display of w × h buffer pixels shown at rotation; cache as given.
  int hybrid;
  // Rotation and cache are settled on the root before the display is attached, so the first commit
  // already paints with them. The cache argument reaches only the default manager's constructor.
  Scene(int w, int h, int rotation, int cache, int mode, int hybrid = 0)
      : host(w, h), hybrid(hybrid) {
    EXPECT_EQ(UnidispDisplay_create(ctx, w, h, 96, TestHost::lock, TestHost::unlock,
                                    TestHost::update, TestHost::alphaBuffer, TestHost::rightBuffer,
                                    &host, 0, &display),
              0);
    if (hybrid)
      EXPECT_EQ(UnidispManagerHybridConstructor_create(&constructor), 0);
    else
      EXPECT_EQ(UnidispManagerDefaultConstructor_create(cache, 0, &constructor), 0);
    EXPECT_EQ(UnidispClientDisplay_create(ctx, constructor, &root), 0);
    UnidispManager_displayRotate(root, rotation);
    if (cache) {
      IUnidispManCache *c =
          (IUnidispManCache *)UnidispClient_queryInterface(root, iidUnidispManCache);
      EXPECT_NE(c, nullptr);
      EXPECT_EQ(IUnidispManCache_setSize(c, w + 24, h + 12), 0);
      EXPECT_EQ(IUnidispManCache_setMode(c, mode, nullptr), 0);
    }
    EXPECT_EQ(UnidispManager_displayAttach(root, display), 1);
    background = TestRect_create(ctx, 0x00405060, 0);
    Point o{0, 0};
    // Kind 4 takes no reference client. The depth of -1000 keeps the background below the rects,
    // whose depths stay between -5 and 5, and the maximal area covers the display at any rotation.
    EXPECT_EQ(UnidispManager_addClient(root, &background->base, 4, nullptr, -1000, &o,
                                       BoundingBox_getMax()),
              0);
    UnidispManager_commitUpdates(root);
  }
  ~Scene() {
    // Detaching hands back the display, which is then destroyed apart from the root. The clients
    // go last, since the manager's records point at them until the root is gone.
    UnidispDisplay_destroy(UnidispManager_displayDetach(root));
    UnidispClient_destroy(root);
    UnidispClient_destroy(constructor);
    TestRect_destroy(background);
    for (TestRect *r : rects)
      TestRect_destroy(r);
  }
  // The casts hold only for a root made by UnidispClientDisplay_create. manager() is valid only
  // when hybrid is 0; db() picks the right type for either.
  void *managerObject() { return ((UnidispClientDisplay *)root->object)->manager->object; }
  UnidispManagerDefault *manager() { return (UnidispManagerDefault *)managerObject(); }
  UnidispClientDB *db() {
    return hybrid ? ((UnidispManagerHybrid *)managerObject())->db : manager()->db;
  }
  // The expected picture: every placed client painted bottom to top.
  Wasp_Bitmap *expected() {
    // The caller destroys the returned bitmap. It has the size and rotation of the display's
    // buffer, so clients can paint in rotated coordinates and mismatches() can still compare the
    // two pixel by pixel in buffer order.
    Wasp_Bitmap *b = nullptr;
    Wasp_Bitmap_createRot(&b, host.width, host.height, Pixel_Format_b5g6r5, 96,
                          UnidispManager_getRotation(root));
    UnidispClientDB *db = this->db();
    BoundingBox all;
    UnidispManager_getDisplayArea(root, &all);
    for (int i = 0; i < UnidispClientDB_count(db); i++) {
      UnidispClientRec *rec = UnidispClientDB_item(db, i);
      // A copy, so that clipping to the display leaves the record's own area alone. A client
      // wholly off the display gives an empty box and is skipped.
      BoundingBox a = rec->area;
      BoundingBox_intersect(&a, &all);
      if (a.x0 < a.x1 && a.y0 < a.y1)
        TestRect_paint((TestRect *)rec->client->object, b, &a);
    }
    return b;
  }
  // Pixels of the display that differ from the expected picture.
  int mismatches() {
    Wasp_Bitmap *b = expected();
    int bad = 0;
    for (int y = 0; y < host.height; y++)
      for (int x = 0; x < host.width; x++)
        if (*(uint16_t *)Wasp_Bitmap_pixelAt(b, x, y) != host.colour[(size_t)y * host.width + x])
          bad++;
    Wasp_Bitmap_destroy(b);
    return bad;
  }
};

// Tells whether the client is in the database, not whether it can be seen: one that is covered or
// off the display still counts.
bool shown(UnidispClientDB *db, TestRect *r) {
  return UnidispClientDB_find(db, &r->base) != nullptr;
}

struct OracleCase {
  int rotation;
  int cache;
  int mode;
  int slack = 32; // room in working lists beyond the minimum
  int hybrid = 0;
};

class Oracle : public ::testing::TestWithParam<OracleCase> {};

// Makes 300 random changes to nine rects, committing after each, and then requires two things: the
// display equals the reference picture, and the pixels that changed lie within the areas reported
// to the host. Reporting more than changed is allowed.
TEST_P(Oracle, DisplayEqualsTheScenePaintedBottomToTop) {
  const OracleCase k = GetParam();
  Scene s(72, 56, k.rotation, k.cache, k.mode, k.hybrid);
  ASSERT_EQ(s.mismatches(), 0);
  // Seeded from the case, so a failing step comes back on the next run. Rotation 1 with mode 1
  // gives 1234 + 7 + 1 = 1242; cache, slack and hybrid play no part, so cases differing only in
  // those go through the same changes.
  std::mt19937 rng(1234 + k.rotation * 7 + k.mode);
  auto rnd = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int i = 0; i < 9; i++)
    s.rects.push_back(TestRect_create(s.ctx, (uint32_t)rnd(0, 0xffffff), i % 3 == 0));
  UnidispClientDB *db = s.db();
  if (!k.hybrid)
    s.manager()->listSlack = k.slack;
  BoundingBox all;
  UnidispManager_getDisplayArea(s.root, &all);
  auto randomArea = [&](Point *o, BoundingBox *a) {
    // Corners run from -10 to the far edge and sides from 4 to 40, so an area may hang over an
    // edge or lie wholly outside: at x = -10 with width 4 it ends at -6.
    int x = rnd(-10, all.x1), y = rnd(-10, all.y1);
    *o = {x, y};
    *a = {x, y, x + rnd(4, 40), y + rnd(4, 40)};
  };
  for (int step = 0; step < 300; step++) {
    TestRect *r = s.rects[rnd(0, (int)s.rects.size() - 1)];
    std::vector<TestRect *> placed;
    for (TestRect *p : s.rects)
      if (shown(db, p))
        placed.push_back(p);
    std::vector<uint16_t> before = s.host.colour;
    s.host.reported.clear();
    int op = rnd(0, 7);
    if (!shown(db, r)) {
      Point o;
      BoundingBox a;
      randomArea(&o, &a);
      // Kinds 0 to 3 place the rect relative to a client already there, so with none placed only
      // kind 4 is possible.
      int kind = placed.empty() ? 4 : rnd(0, 4);
      UnidispClient *ref = kind == 4 ? nullptr : &placed[rnd(0, (int)placed.size() - 1)]->base;
      ASSERT_EQ(UnidispManager_addClient(s.root, &r->base, kind, ref, rnd(-5, 5), &o, &a), 0);
    } else if (op == 0) {
      UnidispManager_removeClient(s.root, &r->base);
    } else if (op == 1) {
      Point o;
      BoundingBox a;
      randomArea(&o, &a);
      UnidispManager_moveClient(s.root, &r->base, &o, &a);
    } else if (op == 2 || op == 3) {
      int dx = rnd(-9, 9), dy = rnd(-9, 9);
      if (getenv("DISPLAY_TEST_TRACE"))
        fprintf(stderr, "pan %d %d\n", dx, dy);
      UnidispManager_panClient(s.root, &r->base, dx, dy);
    } else if (op == 4) {
      UnidispManager_setZ(s.root, &r->base, rnd(-5, 5));
    } else if (op == 5) {
      // The manager cannot see a colour change by itself; the update call is what marks the
      // client's area for repainting.
      r->colour = (uint32_t)rnd(0, 0xffffff);
      UnidispManager_updateClientArea(s.root, &r->base, BoundingBox_getMax(), nullptr);
    } else if (op == 6) {
      // Nothing about the rect has changed here, so the picture must stay the same. The box can be
      // partly outside the client, or even empty or reversed, as with x from 20 to 0.
      BoundingBox b{rnd(-5, 20), rnd(-5, 20), rnd(0, 40), rnd(0, 40)};
      UnidispManager_updateClientArea(s.root, &r->base, &b, nullptr);
    } else {
      r->transparent = !r->transparent;
      UnidispManager_updateClientTransparency(s.root, &r->base);
    }
    UnidispManager_commitUpdates(s.root);
    // With tracing on, a mismatch lists the clients from the bottom up, with * for the rect just
    // changed and T for transparent ones, then the wrong pixels.
    if (getenv("DISPLAY_TEST_TRACE") && s.mismatches()) {
      for (int i = 0; i < UnidispClientDB_count(db); i++) {
        UnidispClientRec *q = UnidispClientDB_item(db, i);
        TestRect *t = (TestRect *)q->client->object;
        fprintf(stderr, "%d %s %d,%d,%d,%d%s\n", i, t == r ? "*" : " ", q->area.x0, q->area.y0,
                q->area.x1, q->area.y1, t->transparent ? " T" : "");
      }
      Wasp_Bitmap *e = s.expected();
      for (int y = 0; y < s.host.height; y++)
        for (int x = 0; x < s.host.width; x++)
          if (*(uint16_t *)Wasp_Bitmap_pixelAt(e, x, y) != s.host.colour[(size_t)y * s.host.width + x])
            fprintf(stderr, "(%d,%d) ", x, y);
      Wasp_Bitmap_destroy(e);
    }
    ASSERT_EQ(s.mismatches(), 0) << "step " << step << " op " << op;
    for (int y = 0; y < s.host.height; y++)
      for (int x = 0; x < s.host.width; x++)
        if (before[(size_t)y * s.host.width + x] != s.host.colour[(size_t)y * s.host.width + x]) {
          ASSERT_TRUE(s.host.insideReported(x, y)) << "step " << step << " at " << x << "," << y;
        }
  }
  char name[64];
  snprintf(name, sizeof name, "oracle_r%d_c%d_m%d", k.rotation, k.cache, k.mode);
  TestDump(name, UnidispDisplay_getBitmap(s.display));
}

INSTANTIATE_TEST_SUITE_P(
    Rotations, Oracle,
    ::testing::Values(OracleCase{0, 0, 1}, OracleCase{1, 0, 1}, OracleCase{2, 0, 1},
                      OracleCase{-1, 0, 1}, OracleCase{0, 1, 1}, OracleCase{0, 1, 2},
                      OracleCase{0, 1, 4}, OracleCase{1, 1, 1}, OracleCase{-1, 1, 2},
                      // Working lists that fill up: whole areas are drawn instead.
                      OracleCase{0, 0, 1, 0}, OracleCase{2, 1, 2, 0},
                      // The hybrid manager.
                      OracleCase{0, 0, 1, 32, 1}, OracleCase{1, 0, 1, 32, 1},
                      OracleCase{-1, 0, 1, 32, 1}));

// At a render alpha below 255 the hybrid manager lets every child draw its
// whole part, bottom to top: opaque children hide nothing.
TEST(ManagerHybrid, RenderAlphaBelowOpaqueDrawsEveryChild) {
  Scene s(80, 60, 0, 0, 0, 1);
  TestRect *a = TestRect_create(s.ctx, 0xff, 0), *b = TestRect_create(s.ctx, 0xff00, 0);
  s.rects = {a, b};
  Point o{0, 0};
  BoundingBox aa{10, 10, 50, 50}, bb{20, 20, 40, 40};
  ASSERT_EQ(UnidispManager_addClient(s.root, &a->base, 4, nullptr, 1, &o, &aa), 0);
  ASSERT_EQ(UnidispManager_addClient(s.root, &b->base, 4, nullptr, 2, &o, &bb), 0);
  UnidispManager_commitUpdates(s.root);
  ASSERT_EQ(s.mismatches(), 0);
  IUnidispManager *m = (IUnidispManager *)UnidispClient_queryInterface(
      ((UnidispClientDisplay *)s.root->object)->manager, iidUnidispManager);
  Wasp_Screen *screen = UnidispDisplay_getScreen(s.display);
  BoundingBox all{0, 0, 80, 60};
  for (int alpha : {255, 200}) {
    a->painted = b->painted = s.background->painted = 0;
    // The test renders straight to the screen rather than through a commit, so it takes the
    // display lock itself.
    ASSERT_TRUE(UnidispDisplay_lock(s.display));
    ASSERT_EQ(IUnidispManager_render(m, nullptr, screen, &o, &all, nullptr, alpha), 0);
    UnidispDisplay_unlock(s.display);
    EXPECT_EQ(s.mismatches(), 0);
    EXPECT_EQ(b->painted, 20 * 20);
    // The first rect covers 1600 pixels and the second, lying inside it, 400. At 255 the first
    // paints the 1200 left to it and the background the 4800 - 1600 = 3200 outside; at 200 both
    // paint in full.
    EXPECT_EQ(a->painted, alpha == 255 ? 40 * 40 - 20 * 20 : 40 * 40);
    EXPECT_EQ(s.background->painted, alpha == 255 ? 80 * 60 - 40 * 40 : 80 * 60);
  }
}

TEST(ManagerHybrid, ChildClippingHidesChildrenOutsideIt) {
  Scene s(80, 60, 0, 0, 0, 1);
  TestRect *a = TestRect_create(s.ctx, 0xff, 0);
  s.rects = {a};
  Point o{0, 0};
  BoundingBox aa{10, 10, 50, 50};
  ASSERT_EQ(UnidispManager_addClient(s.root, &a->base, 4, nullptr, 1, &o, &aa), 0);
  UnidispManager_commitUpdates(s.root);
  IUnidispManager *m = (IUnidispManager *)UnidispClient_queryInterface(
      ((UnidispClientDisplay *)s.root->object)->manager, iidUnidispManager);
  s.host.reported.clear();
  a->painted = s.background->painted = 0;
  BoundingBox clip{0, 0, 30, 30};
  IUnidispManager_setChildClipping(m, &clip);
  UnidispManager_commitUpdates(s.root);
  // The old clip was the max box: the whole screen is redrawn, and every
  // child (none is the base client here) draws only inside the clip.
  ASSERT_EQ(s.host.reported.size(), 1u);
  // The clip cuts the rect to x and y from 10 to 30, 400 pixels, and leaves the background 900 -
  // 400 = 500.
  EXPECT_EQ(a->painted, 20 * 20);
  EXPECT_EQ(s.background->painted, 30 * 30 - 20 * 20);
}

TEST(ManagerDefault, PanCopiesWhatWasVisibleAndRendersTheRest) {
  Scene s(100, 80, 0, 0, 0);
  TestRect *a = TestRect_create(s.ctx, 0x0000c0ff, 0);
  TestRect *b = TestRect_create(s.ctx, 0x00ff4000, 0);
  s.rects = {a, b};
  // A hangs off the left edge; B covers part of it.
  Point oa{-20, 10}, ob{5, 30};
  BoundingBox aa{-20, 10, 30, 60}, bb{5, 30, 15, 40};
  ASSERT_EQ(UnidispManager_addClient(s.root, &a->base, 4, nullptr, 1, &oa, &aa), 0);
  ASSERT_EQ(UnidispManager_addClient(s.root, &b->base, 4, nullptr, 2, &ob, &bb), 0);
  UnidispManager_commitUpdates(s.root);
  a->painted = b->painted = s.background->painted = 0;
  // Nothing for a pan by (0, 0).
  UnidispManager_panClient(s.root, &a->base, 0, 0);
  UnidispManager_commitUpdates(s.root);
  EXPECT_EQ(a->painted + b->painted + s.background->painted, 0);
  // A moves right by 5. Everything whose source showed A is copied; A
  // renders only the strip coming in from off screen (5 × 50) and the strip
  // right of B whose source B hid (5 × 10).
  UnidispManager_panClient(s.root, &a->base, 5, 0);
  UnidispManager_commitUpdates(s.root);
  // A now spans x from -15 to 35. Its columns 0 to 5 come from -5 to 0, off the display, and
  // columns 15 to 20 from 10 to 15, which B covered for 10 rows: 250 + 50 = 300.
  EXPECT_EQ(a->painted, 5 * 50 + 5 * 10);
  EXPECT_EQ(s.background->painted, 0);
  EXPECT_EQ(b->painted, 0);
  EXPECT_EQ(s.mismatches(), 0);
  // Up by 4: the background fills the strip A leaves at the bottom (35 × 4);
  // A renders only the 10 × 4 strip above B whose source B hid. Diagonal
  // pans keep the picture right too.
  a->painted = s.background->painted = 0;
  UnidispManager_panClient(s.root, &a->base, 0, -4);
  UnidispManager_commitUpdates(s.root);
  EXPECT_EQ(s.mismatches(), 0);
  // A's bottom edge goes from 60 to 56 over the visible columns 0 to 35, baring 140 pixels. Rows
  // 26 to 30 above B come from rows 30 to 34, where B hid ten columns.
  EXPECT_EQ(s.background->painted, 35 * 4);
  EXPECT_EQ(a->painted, 10 * 4);
  EXPECT_EQ(b->painted, 0);
  for (Point d : {Point{-3, 2}, Point{4, 5}, Point{-6, -1}}) {
    UnidispManager_panClient(s.root, &a->base, d.x, d.y);
    UnidispManager_commitUpdates(s.root);
    EXPECT_EQ(s.mismatches(), 0);
  }
  TestDump("pan_under_cover", UnidispDisplay_getBitmap(s.display));
}

TEST(ManagerDefault, HitTestReportsTheUpperClientAndItsAncestors) {
  Scene s(100, 80, 0, 0, 0);
  TestRect *a = TestRect_create(s.ctx, 0xff, 0), *b = TestRect_create(s.ctx, 0xff00, 0);
  s.rects = {a, b};
  Point o{0, 0};
  BoundingBox aa{10, 10, 60, 60}, bb{20, 20, 40, 40};
  ASSERT_EQ(UnidispManager_addClient(s.root, &a->base, 4, nullptr, 1, &o, &aa), 0);
  ASSERT_EQ(UnidispManager_addClient(s.root, &b->base, 2, &a->base, 0, &o, &bb), 0);
  UnidispHitData *hits = nullptr;
  ASSERT_EQ(UnidispManager_findAt(s.root, 25, 25, &hits), 0);
  ASSERT_EQ(UnidispHitData_getCount(hits), 2);
  EXPECT_EQ(UnidispHitData_getClient(hits, 0), &b->base);
  // The background covers both points tested but is in neither result: A is listed after B as its
  // ancestor, not merely as something lower.
  EXPECT_EQ(UnidispHitData_getClient(hits, 1), &a->base);
  UnidispHitData_destroy(hits);
  ASSERT_EQ(UnidispManager_findAt(s.root, 15, 15, &hits), 0);
  ASSERT_EQ(UnidispHitData_getCount(hits), 1);
  EXPECT_EQ(UnidispHitData_getClient(hits, 0), &a->base);
  UnidispHitData_destroy(hits);
}

// A box reaching towards the ends of the int range moves without wrapping:
// its far edges stay at the ends.
TEST(ManagerDefault, MovingABoxHoldsItsEdgesAtTheEndsOfTheRange) {
  BoundingBox b{INT_MIN + 5, -20, INT_MAX - 5, 20};
  // Moving right by 10 would put x1 at INT_MAX + 5, so it is held at INT_MAX while x0 moves in
  // full; the box gets narrower rather than wrapping. Moving left does the same to x0.
  BoundingBox right = MgrDef_moved(&b, 10, 3);
  EXPECT_EQ(right.x0, INT_MIN + 15);
  EXPECT_EQ(right.x1, INT_MAX);
  EXPECT_EQ(right.y0, -17);
  EXPECT_EQ(right.y1, 23);
  BoundingBox left = MgrDef_moved(&b, -10, 0);
  EXPECT_EQ(left.x0, INT_MIN);
  EXPECT_EQ(left.x1, INT_MAX - 15);
}

} // namespace
