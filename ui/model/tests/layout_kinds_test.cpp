// The Box, Constrained and Border kinds, drag-drop and the initial speed.
#include <gtest/gtest.h>

#include "ui/model/layout/initial_speed.h"
#include "ui/model/tests/layout_fixture.h"

namespace {

// Runs the Box, Constrained and Border kinds against small panels and compares where the children
// end up, then follows a drag through its steps and checks the speed worked out from recent
// samples. The layout tests share one path: add children with known places, create a manager by
// kind number (0 Box, 1 Constrained, otherwise Border), install it in the panel and call the
// panel's layout. Install comes before layout, and the tests leave the manager to the panel, since
// the fixture's TearDown expects none alive.
LayoutManager *make(Kelda_Context *ctx, int kind) {
  LayoutManager *lm = nullptr;
  int rc = kind == 0   ? LayoutManager_createLayoutManagerBox(ctx, &lm)
           : kind == 1 ? LayoutManager_createLayoutManagerConstrained(ctx, &lm)
                       : LayoutManager_createLayoutManagerBorder(ctx, &lm);
  EXPECT_EQ(rc, 0);
  return lm;
}

/* ---- Box ---- */

TEST_F(LayoutTest, BoxSpreadsChildrenAlongItsDirection) {
  // Four children on 200 px stand 50 apart, and a display position of 256 is one such step, so 128
  // adds 25. Directions 1 and 3 count from the far edge less the child's own size: 200 - 0 - 20 =
  // 180, then 130. Across the direction a child is centred; heights alternate between 10 and 12,
  // which gives 45 and 44.
  struct Case {
    int direction;
    int32_t displayPos;
    int32_t W, H;
    std::vector<LayoutPair> want;
  } cases[] = {
      {0, 0, 200, 100, {{0, 45}, {50, 44}, {100, 45}, {150, 44}}},
      {0, 128, 200, 100, {{25, 45}, {75, 44}, {125, 45}, {175, 44}}},
      {1, 0, 200, 100, {{180, 45}, {130, 44}, {80, 45}, {30, 44}}},
      {2, 0, 100, 200, {{40, 0}, {40, 50}, {40, 100}, {40, 150}}},
      {3, 0, 100, 200, {{40, 190}, {40, 138}, {40, 90}, {40, 38}}},
      {0, -256, 200, 100, {{-50, 45}, {0, 44}, {50, 45}, {100, 44}}}, // no wrapping
      {7, 0, 200, 100, {{0, 45}, {50, 44}, {100, 45}, {150, 44}}},    // other values: 0
      {0, 0, 0, 100, {{1, 1}, {1, 1}, {1, 1}, {1, 1}}},               // width 0: untouched
  };
  for (const Case &c : cases) {
    TestContainer panel(ctx, c.W, c.H, &log);
    panel.direction = c.direction;
    for (int i = 0; i < 4; i++) panel.add(ctx, "c", {20, 10 + (i & 1) * 1 + (i & 1)}, {1, 1});
    LayoutManager *lm = make(ctx, 0);
    lm->methods->setDisplayPos(lm, c.displayPos);
    panel.install(lm);
    EXPECT_EQ(panel.layout(), 0);
    for (int i = 0; i < 4; i++) {
      EXPECT_EQ(panel.children[i]->pos.x, c.want[i].x) << "d " << c.direction << " i " << i;
      EXPECT_EQ(panel.children[i]->pos.y, c.want[i].y) << "d " << c.direction << " i " << i;
    }
  }
}

TEST_F(LayoutTest, BoxAccessorsAndAnEnumerationError) {
  TestContainer panel(ctx, 200, 100, &log);
  panel.add(ctx, "a", {20, 10}, {3, 4});
  LayoutManager *lm = make(ctx, 0);
  panel.install(lm);
  // Starts off 0, so that reading 0 afterwards proves the call wrote it.
  int32_t pos = 5;
  EXPECT_EQ(lm->methods->getDisplayPos(lm, &pos), 0);
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(lm->methods->calculateDragPos(lm, panel.container(), 0, 0, 0, 9, 9, &pos), 0);
  EXPECT_EQ(pos, 0);
  int index = 5;
  EXPECT_EQ(lm->methods->getSteppedSelectionCoord(lm, panel.container(), 10, 10, &index), 0);
  EXPECT_EQ(index, 0);
  // A count of 0 beside a child lays nothing out (no division by it).
  panel.countOverride = 0;
  EXPECT_EQ(panel.layout(), 0);
  EXPECT_EQ(panel.children[0]->pos.x, 3);
  // The count is restored first, so the failed layout below can come only from the enumerator. Its
  // code 1 is passed on and the child stays at x 3.
  panel.countOverride = -1;
  panel.enumeratorError = 1;
  EXPECT_EQ(panel.layout(), 1);
  EXPECT_EQ(panel.children[0]->pos.x, 3);
}

TEST_F(LayoutTest, BoxOnAWidePanelDoesNotOverflow) {
  // 40,000 px: W × t reaches 40000 × 0xC000, beyond 32 bits.
  TestContainer panel(ctx, 40000, 100, &log);
  for (int i = 0; i < 4; i++) panel.add(ctx, "c", {20, 10});
  LayoutManager *lm = make(ctx, 0);
  panel.install(lm);
  EXPECT_EQ(panel.layout(), 0);
  for (int i = 0; i < 4; i++) EXPECT_EQ(panel.children[i]->pos.x, 10000 * i);
  // One step further: the last child at 40000 × 0x10000 >> 16.
  lm->methods->setDisplayPos(lm, 256);
  EXPECT_EQ(panel.layout(), 0);
  // The last child needs 40000 × 0x10000 = 2,621,440,000, above the signed 32-bit limit of
  // 2,147,483,647, so the product must be formed in 64 bits.
  for (int i = 0; i < 4; i++) EXPECT_EQ(panel.children[i]->pos.x, 10000 * (i + 1));
  // Direction 1 and a far display position.
  panel.direction = 1;
  lm->methods->setDisplayPos(lm, 256 * 1000);
  EXPECT_EQ(panel.layout(), 0);
  // 1000 steps of a quarter width are 250 widths. From the right edge that is 40000 - 250 × 40000
  // - 20, the same as the value here.
  EXPECT_EQ(panel.children[0]->pos.x, -40000 * 249 - 20);
}

/* ---- Constrained ---- */

TEST_F(LayoutTest, ConstrainedAppliesConstraintsInListOrder) {
  // The panel is 200 × 100 and the child starts at 10,20 with size 50 × 30. A scale is a 16.16
  // share of the panel. A number of 0 or less for 13 or 16 counts back from the panel's size: -20
  // gives 180. Later entries see earlier results: right at -10 uses the new width, 200 - 10 - 100
  // = 90. For the vertical centre, height 100 - 69 = 31 gives y 50 - 31 / 2 = 35. A value of type
  // Word changes nothing.
  struct Case {
    const char *name;
    std::vector<std::pair<int32_t, LayoutValue>> props;
    LayoutPair wantPos, wantSize;
  } cases[] = {
      {"none", {}, {10, 20}, {50, 30}},
      {"left and half width", {{8, LayoutValue_number(5)}, {13, LayoutValue_scale(0x8000)}}, {5, 20}, {100, 30}},
      {"then right", {{8, LayoutValue_number(5)}, {13, LayoutValue_scale(0x8000)}, {9, LayoutValue_number(-10)}},
       {90, 20}, {100, 30}},
      {"width as a number", {{13, LayoutValue_number(-20)}}, {10, 20}, {180, 30}},
      {"vertical centre", {{16, LayoutValue_number(-69)}, {18, LayoutValue_number(50)}}, {10, 35}, {50, 31}},
      {"minimum after width", {{13, LayoutValue_number(-190)}, {12, LayoutValue_number(25)}}, {10, 20}, {25, 30}},
      {"maximum", {{14, LayoutValue_number(40)}, {17, LayoutValue_scale(0x1000)}}, {10, 20}, {40, 6}},
      {"bottom and top", {{10, LayoutValue_number(-5)}}, {10, 65}, {50, 30}},
      {"horizontal centre, added sizes", {{22, LayoutValue_number(10)}, {25, LayoutValue_number(2)}, {19, LayoutValue_scale(0x8000)}},
       {70, 20}, {60, 32}},
      {"suggested sizes", {{20, LayoutValue_percentage(100)}, {21, LayoutValue_number(0)}}, {10, 20}, {200, 100}},
      {"a value of another type", {{8, LayoutValue{LayoutValue_Word, 0, {77}}}}, {10, 20}, {50, 30}},
  };
  for (const Case &c : cases) {
    TestContainer panel(ctx, 200, 100, &log);
    TestNode *a = panel.add(ctx, "a", {50, 30}, {10, 20});
    // Properties go in as listed, since the layout applies them in that order.
    for (const auto &p : c.props) constrain(a, p.first, p.second);
    panel.install(make(ctx, 1));
    EXPECT_EQ(panel.layout(), 0) << c.name;
    EXPECT_EQ(a->pos.x, c.wantPos.x) << c.name;
    EXPECT_EQ(a->pos.y, c.wantPos.y) << c.name;
    EXPECT_EQ(a->dim.x, c.wantSize.x) << c.name;
    EXPECT_EQ(a->dim.y, c.wantSize.y) << c.name;
  }
}

TEST_F(LayoutTest, ConstrainedRelativeScaleAppliesOnceAtTheNextLayout) {
  TestContainer panel(ctx, 150, 100, &log);
  TestNode *a = panel.add(ctx, "a", {20, 10}, {40, 10});
  TestNode *b = panel.add(ctx, "b", {20, 10}, {-40, 10});
  constrain(a, 2, LayoutValue_number(0));
  constrain(a, 4, LayoutValue_number(0)); // x counts once per pass
  constrain(b, 2, LayoutValue_number(0));
  LayoutManager *lm = make(ctx, 1);
  panel.install(lm);
  // The scale is 150 / 100 = 1.5, so 40 becomes 60. Applying it for both of a's properties would
  // give 90.
  EXPECT_EQ(lm->methods->setRelativeScale(lm, LayoutManager_relativeScale(100, 150), 0x10000), 0);
  EXPECT_EQ(panel.layout(), 0);
  EXPECT_EQ(a->pos.x, 60);
  EXPECT_EQ(b->pos.x, -60); // a negative position scales too
  int32_t sx = 0, sy = 0;
  lm->methods->getRelativeScale(lm, &sx, &sy);
  EXPECT_EQ(sx, 0x10000);
  EXPECT_EQ(sy, 0x10000);
  // The first layout used the scale up and set it back to 1.0; a leftover 1.5 would move a on to
  // 90 here.
  EXPECT_EQ(panel.layout(), 0);
  EXPECT_EQ(a->pos.x, 60);
}

TEST_F(LayoutTest, ConstrainedOnAWidePanelDoesNotOverflow) {
  TestContainer panel(ctx, 40000, 100, &log);
  TestNode *a = panel.add(ctx, "a", {20, 10}, {35000, 10});
  TestNode *b = panel.add(ctx, "b", {20, 10});
  constrain(a, 2, LayoutValue_number(0));
  constrain(b, 19, LayoutValue_scale(0xF000)); // 0xF000 × 40000 is beyond 31 bits
  LayoutManager *lm = make(ctx, 1);
  panel.install(lm);
  lm->methods->setRelativeScale(lm, 0x20000, 0x10000); // 35000 × 0x20000 is beyond 32 bits
  EXPECT_EQ(panel.layout(), 0);
  EXPECT_EQ(a->pos.x, 70000);
  // 0xF000 is 15/16, so the centre lies at 37500, less half the width of 20. Without a property of
  // kind 2, b is not touched by the relative scale.
  EXPECT_EQ(b->pos.x, 37500 - 10);
}

TEST_F(LayoutTest, ConstrainedDisabledPropertyAndEmptyPanel) {
  TestContainer panel(ctx, 200, 100, &log);
  TestNode *a = panel.add(ctx, "a", {50, 30}, {10, 20});
  constrain(a, 13, LayoutValue_number(-20));
  LayoutProperty *widths = nullptr;
  LayoutProperties_createFilter(13, nullptr, &widths);
  // A disabled property stays in the list but has no effect: the width remains 50 until enabling
  // brings it back as 200 - 20 = 180.
  LayoutProperties_disableProperties(a->props, widths);
  LayoutManager *lm = make(ctx, 1);
  panel.install(lm);
  EXPECT_EQ(panel.layout(), 0);
  EXPECT_EQ(a->dim.x, 50);
  LayoutProperties_enableProperties(a->props, widths);
  EXPECT_EQ(panel.layout(), 0);
  EXPECT_EQ(a->dim.x, 180);
  LayoutProperties_destroyProperty(widths);
  // Height 0: the children stay, the relative scale is reset.
  panel.dim = {200, 0};
  a->dim = {50, 30};
  lm->methods->setRelativeScale(lm, 0x20000, 0x20000);
  // Forgets the earlier layouts, so an empty log means the children were not touched.
  log.clear();
  EXPECT_EQ(panel.layout(), 0);
  EXPECT_TRUE(log.empty());
  int32_t sx = 0, sy = 0;
  lm->methods->getRelativeScale(lm, &sx, &sy);
  EXPECT_EQ(sx, 0x10000);
  EXPECT_EQ(sy, 0x10000);
}

/* ---- Border ---- */

struct BorderChild {
  const char *name;
  // The region is itself a property kind, 26 to 30 in the cases below, and is added without a
  // value.
  int32_t region; // 0: none
  std::vector<std::pair<int32_t, LayoutValue>> props;
  LayoutPair at, size; // before
};

struct BorderCase {
  const char *name;
  int32_t W, H;
  std::vector<BorderChild> children;
  // Matched to the children by index, so the order of both lists must agree.
  std::vector<std::pair<LayoutPair, LayoutPair>> want; // position and size of each child after
  bool disableRegions = false;
};

TEST_F(LayoutTest, BorderPlacesRegionsInOrder) {
  // Edges take their strip and the centre gets what is left. The top's 20 percent is 0x3333, so
  // 300 × 13107 / 65536 drops to 59, and left and centre share the remaining 241. A number counts
  // back from the panel: -250 leaves a bottom of 50, starting at 250. The right region ignores its
  // offset of 3 and stays at 360. Of two tops only the later is placed, and the earlier keeps its
  // old place and size.
  BorderCase cases[] = {
      {"top, left and centre",
       400, 300,
       {{"top", 26, {{16, LayoutValue_percentage(20)}}, {1, 1}, {5, 5}},
        {"left", 28, {{13, LayoutValue_percentage(25)}}, {1, 1}, {5, 5}},
        {"centre", 30, {{13, LayoutValue_number(0)}}, {1, 1}, {5, 5}}},
       {{{0, 0}, {400, 59}}, {{0, 59}, {100, 241}}, {{100, 59}, {300, 241}}}},
      {"bottom as a number",
       400, 300,
       {{"bottom", 27, {{16, LayoutValue_number(-250)}}, {1, 1}, {5, 5}}},
       {{{0, 250}, {400, 50}}}},
      {"right and its offset",
       400, 300,
       {{"right", 29, {{13, LayoutValue_number(-360)}, {8, LayoutValue_number(3)}}, {1, 1}, {5, 5}}},
       {{{360, 0}, {40, 300}}}},
      {"two tops: the later one wins",
       400, 300,
       {{"first", 26, {{16, LayoutValue_number(-280)}}, {1, 1}, {5, 5}},
        {"second", 26, {{16, LayoutValue_number(-290)}}, {1, 1}, {5, 5}}},
       {{{1, 1}, {5, 5}}, {{0, 0}, {400, 10}}}},
      {"an edge without a size covers the panel",
       400, 300,
       {{"left", 28, {}, {1, 1}, {5, 5}}},
       {{{0, 0}, {400, 300}}}},
      {"width 0 places nothing",
       0, 300,
       {{"top", 26, {{16, LayoutValue_number(-280)}}, {1, 1}, {5, 5}}},
       {{{1, 1}, {5, 5}}}},
      {"a disabled region",
       400, 300,
       {{"top", 26, {{16, LayoutValue_number(-280)}}, {1, 1}, {5, 5}}},
       {{{1, 1}, {5, 5}}},
       true},
  };
  for (const BorderCase &c : cases) {
    TestContainer panel(ctx, c.W, c.H, &log);
    for (const BorderChild &bc : c.children) {
      TestNode *n = panel.add(ctx, bc.name, bc.size, bc.at);
      if (bc.region != 0) {
        LayoutProperty *p = nullptr;
        ASSERT_EQ(LayoutProperties_createTypeConstraint(bc.region, &p), 0);
        LayoutProperties_addProperty(n->props, p);
      }
      for (const auto &p : bc.props) constrain(n, p.first, p.second);
      if (c.disableRegions) {
        LayoutProperty *f = nullptr;
        // Filter 48 covers the region kinds only. The size property stays enabled, which shows
        // that a size without a region places nothing.
        LayoutProperties_createFilter(48, nullptr, &f);
        LayoutProperties_disableProperties(n->props, f);
        LayoutProperties_destroyProperty(f);
      }
    }
    LayoutManager *lm = make(ctx, 2);
    panel.install(lm);
    // A scale of 2.0 is set to show that Border does not apply it to the results, yet resets it to
    // 1.0, even when nothing is placed.
    lm->methods->setRelativeScale(lm, 0x20000, 0x20000);
    EXPECT_EQ(panel.layout(), 0) << c.name;
    for (size_t i = 0; i < c.want.size(); i++) {
      TestNode *n = panel.children[i];
      EXPECT_EQ(n->pos.x, c.want[i].first.x) << c.name << " " << n->name;
      EXPECT_EQ(n->pos.y, c.want[i].first.y) << c.name << " " << n->name;
      EXPECT_EQ(n->dim.x, c.want[i].second.x) << c.name << " " << n->name;
      EXPECT_EQ(n->dim.y, c.want[i].second.y) << c.name << " " << n->name;
    }
    int32_t sx = 0, sy = 0;
    lm->methods->getRelativeScale(lm, &sx, &sy);
    EXPECT_EQ(sx, 0x10000) << c.name;
  }
}

/* ---- drag-drop ---- */

TEST_F(LayoutTest, DraggedChildFollowsThePenOnTopAndASwitchSwapsPlaces) {
  TestContainer panel(ctx, 200, 100, &log);
  TestNode *a = panel.add(ctx, "a", {20, 10}, {10, 10});
  TestNode *b = panel.add(ctx, "b", {20, 10}, {50, 10});
  TestNode *c = panel.add(ctx, "c", {20, 10}, {90, 10});
  a->z = 3;
  b->z = 1;
  c->z = 7;
  constrain(a, 8, LayoutValue_number(10));
  constrain(b, 8, LayoutValue_number(50));
  // Being dragged, b also moves vertically, so it needs a constraint that brings y back to 10 at a
  // later layout.
  constrain(b, 11, LayoutValue_number(10));
  constrain(c, 8, LayoutValue_number(90));
  LayoutManager *lm = make(ctx, 1);
  panel.install(lm);

  // Beyond the last child: no drag.
  EXPECT_EQ(lm->methods->dragElementStart(lm, panel.container(), 3, 0, 0), 0);
  EXPECT_EQ(((LayoutManagerConstrained *)lm)->drag, nullptr);
  EXPECT_EQ(lm->methods->dragElementSwitch(lm, 1), 16);

  EXPECT_EQ(lm->methods->dragElementStart(lm, panel.container(), 1, 100, 100), 0);
  // Movement is measured from the start point 100,100, not from the previous call: 110,95 shifts b
  // by 10,-5, and 130 later gives 50 + 30 = 80.
  EXPECT_EQ(lm->methods->dragElement(lm, 110, 95), 0);
  EXPECT_EQ(b->pos.x, 60);
  EXPECT_EQ(b->pos.y, 5);
  EXPECT_EQ(b->z, 8); // one above the highest sibling
  LayoutPair laid = {0, 0};
  LayoutManager_DragDrop_getOriginalTranslation(((LayoutManagerConstrained *)lm)->drag, b->element(), &laid);
  EXPECT_EQ(laid.x, 50); // hit tests see the laid-out place
  EXPECT_EQ(laid.y, 10);
  EXPECT_EQ(lm->methods->dragElement(lm, 130, 95), 0);
  EXPECT_EQ(b->pos.x, 80);

  // The panel moves b to the front of its children: a switch finds it at
  // its new index, and the child now at index 1 is no longer dragged.
  panel.children = {b, a, c};
  // The switch takes b's new index. The start point is kept, so a pen at 131 puts b at 50 + 31 =
  // 81.
  EXPECT_EQ(lm->methods->dragElementSwitch(lm, 0), 0);
  EXPECT_EQ(lm->methods->dragElement(lm, 131, 95), 0);
  EXPECT_EQ(b->pos.x, 81);
  EXPECT_EQ(b->z, 9); // above everything again, its own z of 8 included
  EXPECT_EQ(a->pos.x, 10);
  // -1: b returns to its laid-out place.
  EXPECT_EQ(lm->methods->dragElementSwitch(lm, -1), 0);
  // The layout must run after the switch, since it is what applies b's constraints again and
  // undoes the shift.
  EXPECT_EQ(panel.layout(), 0);
  EXPECT_EQ(b->pos.x, 50);
  EXPECT_EQ(b->pos.y, 10);
  EXPECT_EQ(lm->methods->dragElementStop(lm), 0);
  EXPECT_EQ(((LayoutManagerConstrained *)lm)->drag, nullptr);
}

/* ---- initial speed ---- */

TEST(InitialSpeed, WindowsOfRecentSamples) {
  InitialSpeed *t = nullptr;
  ASSERT_EQ(InitialSpeed_create(&t), 0);
  int32_t vx = 5, vy = 5;
  // One sample spans no distance, so both speeds are written as 0 over the 5 they start with.
  InitialSpeed_addPoint(t, 0, 0, 1000);
  InitialSpeed_calculateVelocity(t, 1000, &vx, &vy);
  EXPECT_EQ(vx, 0);
  EXPECT_EQ(vy, 0);
  InitialSpeed_addPoint(t, 10, -10, 1020);
  InitialSpeed_calculateVelocity(t, 1020, &vx, &vy);
  // Speed is distance over time in 16.16: 10 / 20 = 0.5 is 32768.
  EXPECT_EQ(vx, 32768);
  EXPECT_EQ(vy, -32768);
  // Asked later without a new sample, the same distance of 10 is divided by 70 instead of 20, so
  // standing still lowers the speed to 9362. The y result may be left out.
  InitialSpeed_calculateVelocity(t, 1120, &vx, nullptr);
  EXPECT_EQ(vx, 10 * 65536 / 70);
  InitialSpeed_destroy(t);

  // Two samples at one time: no time passed, no speed.
  ASSERT_EQ(InitialSpeed_create(&t), 0);
  InitialSpeed_addPoint(t, 0, 0, 500);
  InitialSpeed_addPoint(t, 30, 0, 500);
  InitialSpeed_calculateVelocity(t, 500, &vx, &vy);
  EXPECT_EQ(vx, 0);
  InitialSpeed_destroy(t);

  // After 40 samples the newest 32 count.
  ASSERT_EQ(InitialSpeed_create(&t), 0);
  // The first 8 samples lie far off, so a single survivor would spoil the result. The buffer holds
  // 32 and wraps: samples 32 to 39 overwrite them and the next slot is 40 - 32 = 8. The rest
  // advance 1000 per time unit, 31000 / 31 in total.
  for (int i = 0; i < 40; i++) InitialSpeed_addPoint(t, i < 8 ? -1000000 : i * 1000, 0, 1000 + i);
  EXPECT_EQ(t->count, 32);
  EXPECT_EQ(t->next, 8);
  InitialSpeed_calculateVelocity(t, 1039, &vx, nullptr);
  EXPECT_EQ(vx, 1000 * 65536); // samples 8 to 39 only
  InitialSpeed_destroy(t);
  // Destroying null is allowed, while creating without a place for the result is refused with 16.
  InitialSpeed_destroy(nullptr);
  EXPECT_EQ(InitialSpeed_create(nullptr), 16);
}

} // namespace
