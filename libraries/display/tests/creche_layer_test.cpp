// A container made by the creche layer inside a default manager: its
// children composite inside its area, hits name the container (never its
// inner content record), a sheltered container hides its children from hit
// tests, and children learn the container's area as their window extent.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/display/clientdb.h"
#include "libraries/display/creche_layer.h"
#include "libraries/display/manager_default.h"
#include "libraries/display/manager_hybrid.h"
#include "libraries/display/tests/display_fixture.h"

namespace {

// Drives a container through a small 80 × 64 display and compares the pixels the host receives
// with a picture painted afresh from the managers' own records. Nest builds the scene: a display
// client whose outer manager holds a background and a container, the container having an inner
// manager of its own. The tests send changes through the container or the root, commit where
// pixels matter, and read the outcome as pixels, hit lists or extents. A spy client takes the
// place of a child where the test must see which window extent a child is told.
struct Nest {
  Kelda_Context *ctx = KeldaTest_context();
  TestHost host{80, 64};
  UnidispDisplay *display = nullptr;
  UnidispClient *outerCtor = nullptr, *innerCtor = nullptr, *root = nullptr;
  TestRect *background, *container;
  UnidispClient *box; // the container's identity
  std::vector<TestRect *> kids;

  int hybridInside;
  // Checks use EXPECT because the ASSERT macros return from the enclosing function, which a
  // constructor does not allow.
  Nest(int sheltered, int hybrid) : hybridInside(hybrid) {
    EXPECT_EQ(UnidispDisplay_create(ctx, 80, 64, 96, TestHost::lock, TestHost::unlock,
                                    TestHost::update, nullptr, nullptr, &host, 0, &display),
              0);
    EXPECT_EQ(UnidispManagerDefaultConstructor_create(0, 0, &outerCtor), 0);
    if (hybridInside)
      EXPECT_EQ(UnidispManagerHybridConstructor_create(&innerCtor), 0);
    else
      EXPECT_EQ(UnidispManagerDefaultConstructor_create(0, 0, &innerCtor), 0);
    EXPECT_EQ(UnidispClientDisplay_create(ctx, outerCtor, &root), 0);
    EXPECT_EQ(UnidispManager_displayAttach(root, display), 1);
    background = TestRect_create(ctx, 0x00203040, 0);
    Point o{0, 0};
    EXPECT_EQ(UnidispManager_addClient(root, &background->base, 4, nullptr, -10, &o,
                                       BoundingBox_getMax()),
              0);
    container = TestRect_create(ctx, 0x00a0a0a0, 0);
    box = &container->base;
    // The creche calls below are not given the outer manager, so the rectangle's own manager
    // reference names the root first.
    IUnidispRefMan_setManager(&container->refMan, root);
    EXPECT_EQ(sheltered ? UnidispLayerCreche_addCrecheSheltered(ctx, innerCtor, box)
                        : UnidispLayerCreche_addCreche(ctx, innerCtor, box),
              0);
    Point co{12, 10};
    BoundingBox ca{12, 10, 62, 50};
    // The container is both manager and client in this call, which puts its own record in the
    // outer manager. A child passed with the same manager goes to the inner one instead. The area
    // is 50 × 40, and its origin (12, 10) is the offset between child and display coordinates.
    EXPECT_EQ(UnidispManager_addClient(box, box, 4, nullptr, 0, &co, &ca), 0);
    UnidispManager_commitUpdates(root);
  }
  // Clients leave their managers before those are destroyed, and the display is detached before
  // the root goes. Kids are removed without asking whether they are placed, although the random
  // test may already have taken one out. box points into container, so the layer has to be
  // destroyed before the rectangle that holds it.
  ~Nest() {
    for (TestRect *k : kids)
      UnidispManager_removeClient(box, &k->base);
    UnidispManager_removeClient(box, box);
    UnidispDisplay_destroy(UnidispManager_displayDetach(root));
    UnidispClient_destroy(root);
    UnidispClient_destroy(outerCtor);
    UnidispClient_destroy(innerCtor);
    TestRect_destroy(background);
    UnidispClient_destroy(box); // the layer; the rectangle's own destroy does nothing
    TestRect_destroy(container);
    for (TestRect *k : kids)
      TestRect_destroy(k);
  }
  // Valid only after the creche has been added: from then on the client's object is the layer, no
  // longer the rectangle.
  UnidispLayerCreche *layer() { return (UnidispLayerCreche *)box->object; }
  UnidispClientDB *outerDb() {
    UnidispClient *m = ((UnidispClientDisplay *)root->object)->manager;
    return ((UnidispManagerDefault *)m->object)->db;
  }
  // The object is an untyped pointer, so the cast has to follow the constructor that was chosen
  // for the inner manager.
  UnidispClientDB *innerDb() {
    void *m = layer()->inner->object;
    return hybridInside ? ((UnidispManagerHybrid *)m)->db : ((UnidispManagerDefault *)m)->db;
  }
  // Everything painted bottom to top; children inside the container's area.
  int mismatches() {
    Wasp_Bitmap *b = nullptr;
    Wasp_Bitmap_createRot(&b, 80, 64, Pixel_Format_b5g6r5, 96, 0);
    BoundingBox all{0, 0, 80, 64};
    UnidispClientDB *db = outerDb();
    for (int i = 0; i < UnidispClientDB_count(db); i++) {
      UnidispClientRec *rec = UnidispClientDB_item(db, i);
      BoundingBox a = rec->area;
      // The background was added with the largest box, so its area is cut to the bitmap before
      // painting.
      BoundingBox_intersect(&a, &all);
      if (rec->client != box) {
        TestRect_paint((TestRect *)rec->client->object, b, &a);
        continue;
      }
      UnidispClientDB *in = innerDb();
      for (int j = 0; j < UnidispClientDB_count(in); j++) {
        UnidispClientRec *k = UnidispClientDB_item(in, j);
        // Inner areas are relative to the container's origin. With the container at (12, 10), a
        // child at {5, 5, 15, 15} is painted at {17, 15, 27, 25}, less whatever falls outside the
        // visible part of the container.
        BoundingBox p = {k->area.x0 + rec->origin.x, k->area.y0 + rec->origin.y,
                         k->area.x1 + rec->origin.x, k->area.y1 + rec->origin.y};
        BoundingBox_intersect(&p, &a);
        // A child wholly outside the container leaves an inverted box here and is skipped. The
        // layer's content record stands for the container's own surface, so it is painted with the
        // container rectangle, at its place in the inner stacking order.
        if (p.x0 < p.x1 && p.y0 < p.y1)
          TestRect_paint(k->client == &layer()->content ? container : (TestRect *)k->client->object,
                         b, &p);
      }
    }
    // Counts the 16-bit pixels that differ, so zero is an exact match. The host's rows are 80
    // entries apart: pixel (3, 2) is entry 163.
    int bad = 0;
    for (int y = 0; y < 64; y++)
      for (int x = 0; x < 80; x++)
        bad += *(uint16_t *)Wasp_Bitmap_pixelAt(b, x, y) != host.colour[(size_t)y * 80 + x];
    Wasp_Bitmap_destroy(b);
    return bad;
  }
};

// The parameter picks the inner manager: 0 for the default one, 1 for the hybrid one.
class Creche : public ::testing::TestWithParam<int> {};

TEST_P(Creche, ChildrenCompositeInsideTheContainer) {
  Nest n(0, GetParam());
  ASSERT_EQ(n.mismatches(), 0);
  // The seed depends only on the parameter, so a failing step number repeats from run to run of
  // the same build.
  std::mt19937 rng(110 + GetParam());
  auto rnd = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int i = 0; i < 6; i++)
    n.kids.push_back(TestRect_create(n.ctx, (uint32_t)rnd(0, 0xffffff), i % 2));
  for (int step = 0; step < 200; step++) {
    TestRect *k = n.kids[rnd(0, (int)n.kids.size() - 1)];
    bool placed = UnidispClientDB_find(n.innerDb(), &k->base) != nullptr;
    int op = rnd(0, 6);
    // A kid that is not placed can only be added, whatever op was drawn. At x = 50 it starts
    // beyond the right edge of the initial 50-wide container, and at x = -10 it is partly or
    // wholly cut off on the left.
    if (!placed) {
      int x = rnd(-10, 50), y = rnd(-10, 40);
      Point o{x, y};
      BoundingBox a{x, y, x + rnd(4, 30), y + rnd(4, 30)};
      ASSERT_EQ(UnidispManager_addClient(n.box, &k->base, 4, nullptr, rnd(0, 5), &o, &a), 0);
    } else if (op == 0) {
      UnidispManager_removeClient(n.box, &k->base);
    } else if (op == 1) {
      UnidispManager_panClient(n.box, &k->base, rnd(-6, 6), rnd(-6, 6));
    } else if (op == 2) {
      // Writing the field tells no manager anything; the update call is what asks for the repaint.
      k->colour = (uint32_t)rnd(0, 0xffffff);
      UnidispManager_updateClientArea(n.box, &k->base, BoundingBox_getMax(), nullptr);
    } else if (op == 3) {
      // Moving the container leaves the kids' records alone, as they are relative to it, yet their
      // pixels must move too.
      UnidispManager_panClient(n.box, n.box, rnd(-5, 5), rnd(-5, 5));
    } else if (op == 4) {
      // The new area may run off the display, for example from x = 40 with a width of 60 to 100.
      int x = rnd(-10, 40), y = rnd(-10, 30);
      Point o{x, y};
      BoundingBox a{x, y, x + rnd(20, 60), y + rnd(20, 50)};
      UnidispManager_moveClient(n.box, n.box, &o, &a);
    } else if (op == 5) {
      n.container->colour = (uint32_t)rnd(0, 0xffffff);
      UnidispManager_updateClientArea(n.box, n.box, BoundingBox_getMax(), nullptr);
    } else {
      UnidispManager_setZ(n.box, &k->base, rnd(0, 5));
    }
    UnidispManager_commitUpdates(n.root);
    ASSERT_EQ(n.mismatches(), 0) << "step " << step << " op " << op;
  }
  TestDump(GetParam() ? "creche_hybrid" : "creche_default", UnidispDisplay_getBitmap(n.display));
}

INSTANTIATE_TEST_SUITE_P(InnerManagers, Creche, ::testing::Values(0, 1));

TEST(CrecheLayer, HitsNameTheContainerNeverItsInsides) {
  for (int sheltered : {0, 1}) {
    Nest n(sheltered, 0);
    TestRect *k = TestRect_create(n.ctx, 0xff, 0);
    // Handing the rectangle to kids leaves its removal and destruction to the fixture.
    n.kids.push_back(k);
    Point o{5, 5};
    BoundingBox a{5, 5, 15, 15};
    ASSERT_EQ(UnidispManager_addClient(n.box, &k->base, 4, nullptr, 0, &o, &a), 0);
    // (20, 18) is (8, 8) inside the container and so on the child, (40, 40) is on the container
    // alone, and (2, 2) misses it. The background lies under all three points but is expected only
    // at the last, since the search stops at the container.
    struct {
      int x, y;
      std::vector<UnidispClient *> want;
    } cases[] = {
        {20, 18, sheltered ? std::vector<UnidispClient *>{n.box} : std::vector<UnidispClient *>{&k->base, n.box}},
        {40, 40, {n.box}},
        {2, 2, {&n.background->base}},
    };
    for (auto &c : cases) {
      UnidispHitData *hits = nullptr;
      ASSERT_EQ(UnidispManager_findAt(n.root, c.x, c.y, &hits), 0);
      std::vector<UnidispClient *> got;
      for (int i = 0; i < UnidispHitData_getCount(hits); i++)
        got.push_back(UnidispHitData_getClient(hits, i));
      EXPECT_EQ(got, c.want) << "sheltered " << sheltered << " at " << c.x << "," << c.y;
      UnidispHitData_destroy(hits);
    }
    // The container's own findAt still finds the child, in its coordinates.
    IUnidispCreche *cr = (IUnidispCreche *)UnidispClient_queryInterface(n.box, iidUnidispCreche);
    UnidispHitData *hits = nullptr;
    ASSERT_EQ(IUnidispCreche_findAt(cr, 8, 8, 255, &hits), 0);
    ASSERT_EQ(UnidispHitData_getCount(hits), 1);
    EXPECT_EQ(UnidispHitData_getClient(hits, 0), &k->base);
    UnidispHitData_destroy(hits);
  }
}

// Takes boxes by value so that a braced list can be passed, with the call's parentheses keeping
// its commas from splitting the macro argument.
bool same(BoundingBox a, BoundingBox b) { return BoundingBox_eq(&a, &b); }

// Keeps the last window extent it was told, and lives on the test's stack.
struct ExtentSpy {
  UnidispClient base;
  IUnidispDisplayable displayable;
  BoundingBox told{0, 0, 0, 0};
};

void *spyQuery(void *object, UnidispIid iid) {
  return iid == iidUnidispDisplayable ? &((ExtentSpy *)object)->displayable : nullptr;
}
void spyNoDestroy(void *) {}
// Copies the box, so the test can read it after the caller's box is gone.
void spyInform(void *object, const BoundingBox *box) { ((ExtentSpy *)object)->told = *box; }
int spyRender(void *, Unidisp_WaspContext *, Wasp_Screen *, const Point *, const BoundingBox *,
              const BoundingBox *, const UnidispChange *, int) {
  return 0;
}

TEST(CrecheLayer, ChildrenLearnTheContainerAreaOrThePassedThroughWindow) {
  Nest n(0, 0);
  ExtentSpy spy;
  UnidispClient_initialise(&spy.base, spyQuery, spyNoDestroy);
  spy.base.object = &spy;
  IUnidispDisplayable_defaultInit(&spy.displayable, &spy, spyRender, 1);
  // Set after the default set-up, so that the set-up cannot overwrite it.
  spy.displayable.informWindowExtent = spyInform;
  Point o{0, 0};
  BoundingBox a{0, 0, 5, 5};
  ASSERT_EQ(UnidispManager_addClient(n.box, &spy.base, 4, nullptr, 0, &o, &a), 0);
  // Pass-through off: the container's whole area in its own coordinates.
  EXPECT_TRUE(same(spy.told, {0, 0, 50, 40}));
  // Pass-through on: what the outer window shows of the container.
  IUnidispCreche *cr = (IUnidispCreche *)UnidispClient_queryInterface(n.box, iidUnidispCreche);
  IUnidispCreche_setPassThroughWindowExtent(cr, 1);
  IUnidispDisplayable *d =
      (IUnidispDisplayable *)UnidispClient_queryInterface(n.box, iidUnidispDisplayable);
  // Less the container's origin (12, 10), this window becomes {8, 10, 28, 20} for the children.
  BoundingBox window{20, 20, 40, 30};
  IUnidispDisplayable_informWindowExtent(d, &window);
  EXPECT_TRUE(same(spy.told, {8, 10, 28, 20}));
  // Removing the container empties the inner extent.
  UnidispManager_removeClient(n.box, &spy.base);
  UnidispManager_removeClient(n.box, n.box);
  UnidispManagerDefault *inner = (UnidispManagerDefault *)n.layer()->inner->object;
  EXPECT_TRUE(same(inner->extent, {0, 0, 0, 0}));
  // Puts the container back where the constructor had it, so the teardown starts from a placed
  // container.
  Point co{12, 10};
  BoundingBox ca{12, 10, 62, 50};
  ASSERT_EQ(UnidispManager_addClient(n.box, n.box, 4, nullptr, 0, &co, &ca), 0);
}

} // namespace

TEST(CrecheLayer, AnEmptyAreaAwayFromTheOriginTakesNoRoom) {
  Nest n(0, 1);
  // A container placed with an origin and the empty seed box (as a hidden
  // control asks to be) moves without overflowing and keeps no extent.
  Point o{30, 20};
  UnidispManager_removeClient(n.root, n.box);
  ASSERT_EQ(UnidispManager_addClient(n.box, n.box, 4, nullptr, 0, &o, BoundingBox_getMinInvalid()),
            0);
  UnidispManager_commitUpdates(n.root);
  UnidispHitData *hits = nullptr;
  // Had the container kept its 50 × 40 size at (30, 20), this point would hit it; only the
  // background may answer.
  ASSERT_EQ(UnidispManager_findAt(n.root, 35, 25, &hits), 0);
  ASSERT_EQ(UnidispHitData_getCount(hits), 1);
  EXPECT_EQ(UnidispHitData_getClient(hits, 0), &n.background->base);
  UnidispHitData_destroy(hits);
}

TEST(CrecheLayer, AHiddenChildOfAHybridContainerIsSkippedWhenDrawn) {
  Nest n(0, 1);
  TestRect *k = TestRect_create(n.ctx, 0xff, 0);
  n.kids.push_back(k);
  Point o{5, 5};
  ASSERT_EQ(UnidispManager_addClient(n.box, &k->base, 4, nullptr, 0, &o,
                                     BoundingBox_getMinInvalid()),
            0);
  // Asks for the whole display to be redrawn. Without it a count of zero renders could just mean
  // that nothing needed painting.
  UnidispManager_updateDisplayArea(n.root, BoundingBox_getMax());
  UnidispManager_commitUpdates(n.root);
  EXPECT_EQ(k->renders, 0);
}
