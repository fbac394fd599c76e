// The MathPath, MathPathFunc and TransitionList kinds.
#include <math.h>

#include <gtest/gtest.h>

#include "ui/model/tests/layout_fixture.h"

namespace {

// A typical test adds children and installs a manager through path() or pages(), runs layout(),
// and reads the results back from the nodes. Display positions count 256 per child, so 3 * 256
// stands on child 3.
class PathTest : public LayoutTest {
protected:
  LayoutManager *path(TestContainer &panel, int32_t type, int children, LayoutPair child = {50, 50}) {
    for (int i = 0; i < children; i++) panel.add(ctx, "c" + std::to_string(i), child);
    LayoutManager *lm = nullptr;
    EXPECT_EQ(LayoutManager_createLayoutManagerMathPath(ctx, type, &lm), 0);
    panel.install(lm);
    return lm;
  }
  LayoutManager *pages(TestContainer &panel, int children) {
    for (int i = 0; i < children; i++) panel.add(ctx, "p" + std::to_string(i), {panel.dim.x, panel.dim.y});
    LayoutManager *lm = nullptr;
    EXPECT_EQ(LayoutManager_createLayoutManagerTransitionList(ctx, &lm), 0);
    panel.install(lm);
    return lm;
  }
  static const LayoutManagerMathPath_Methods *ops(LayoutManager *lm) {
    return LayoutManagerMathPath_methods(lm);
  }
};

// Angles are fractions of a turn: 0x10000 is a whole turn, 0x4000 a quarter. The arctangent table
// covers slopes 0 to 1 in sixteenths and ends at an eighth of a turn, 0x2000. The sine table has
// 64 steps to the turn, in 16.16 fixed point.
TEST(MathPathTables, MatchTheirFormulas) {
  for (int i = 0; i <= 16; i++)
    EXPECT_EQ(atnTbl[i], (int32_t)lround(atan(i / 16.0) * 32768 / M_PI)) << i;
  // The sine table holds its products truncated toward zero (6423 for
  // 6423.55), and exact quarter turns.
  for (int i = 0; i <= 64; i++)
    EXPECT_EQ(sinTbl[i], (int32_t)(i % 16 == 0 ? lround(sin(2 * M_PI * i / 64) * 65536)
                                                : trunc(sin(2 * M_PI * i / 64) * 65536)))
        << i;
  // The table sine and the depth.
  EXPECT_EQ(LayoutManagerMathPath_sin(0x4000), 0x10000);
  EXPECT_EQ(LayoutManagerMathPath_sin(0x8000 + 0x10000), 0);
  EXPECT_EQ(LayoutManagerMathPath_depth(0), 0);
  EXPECT_EQ(LayoutManagerMathPath_depth(0x8000), 0x10000);
  EXPECT_EQ(LayoutManagerMathPath_depth(0x4000), 0x8000);
}

TEST(MathPathAngles, LlamaAnglesAndThreeDimensionalTypes) {
  struct Case {
    // Angles are taken about (100, 100): larger x is 0, larger y is 0x4000. The centre itself has
    // no direction and answers 0. The last point is 16 across and 50 down, so it lies atan(16 /
    // 50), about 17.7° or 3230 units, short of the quarter turn.
    int32_t x, y, want;
  } cases[] = {{100, 150, 0x4000}, {50, 100, 0x8000}, {100, 50, 0xC000}, {150, 150, 0x2000},
               {150, 100, 0},      {100, 100, 0},      {150, 50, 0xE000},  {116, 150, 0x4000 - 3233}};
  for (const Case &c : cases)
    EXPECT_NEAR(LayoutManagerMathPath_getLlamaAngle(c.x, c.y, 100, 100), c.want, 8)
        << c.x << "," << c.y;
  EXPECT_EQ(LayoutManagerMathPath_getLlamaAngle(150, 150, 100, 100), 0x2000);
  EXPECT_EQ(LayoutManagerMathPath_getLlamaAngle(100, 50, 100, 100), 0xC000);
  // The 0x40000000 bit does not hide type 7, yet -1, which has that bit set too, is no 3D type.
  EXPECT_TRUE(LayoutManager_is3DMathPathType(7 | 0x40000000));
  EXPECT_TRUE(LayoutManager_is3DMathPathType(6));
  EXPECT_FALSE(LayoutManager_is3DMathPathType(9));
  EXPECT_FALSE(LayoutManager_is3DMathPathType(5));
  EXPECT_FALSE(LayoutManager_is3DMathPathType(-1));
}

TEST_F(PathTest, EllipseDepthScalesAndFades) {
  TestContainer panel(ctx, 300, 300, &log);
  LayoutManager *lm = path(panel, 0, 2);
  // Both strengths are 1.0, so scale and alpha fall by the whole depth: the front child at depth 0
  // keeps 0x10000 and 255, the one half a turn round at depth 1.0 drops to 0.
  ops(lm)->setDepthProperties(lm, 0x10000, 0x10000);
  EXPECT_EQ(panel.layout(), 0);
  TestNode *front = panel.children[0], *back = panel.children[1];
  EXPECT_EQ(front->pos.x, 125);
  EXPECT_EQ(front->pos.y, 25);
  EXPECT_EQ(front->scale.x, 0x10000);
  EXPECT_EQ(front->alpha, 255);
  EXPECT_EQ(front->highlight, 256);
  EXPECT_EQ(back->scale.x, 0);
  EXPECT_EQ(back->alpha, 0);
  EXPECT_EQ(back->z, -0x10000);
  // Scaled to nothing, the back child has no half-size to subtract, so this is the path point
  // itself. The front child's point (150, 50) is moved by 25 each way to (125, 25).
  EXPECT_EQ(back->pos.x, 150);
  EXPECT_EQ(back->pos.y, 250);
  int index = 5;
  EXPECT_EQ(lm->methods->getSteppedSelectionCoord(lm, panel.container(), 130, 30, &index), 0);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(lm->methods->getSteppedSelectionCoord(lm, panel.container(), 10, 10, &index), 0);
  EXPECT_EQ(index, -1);
}

TEST_F(PathTest, WidePanelsDoNotOverflow) {
  // sin × 2cx passes 32 bits beyond 32,768 px: a quarter turn round a ring
  // 40,000 px wide lies at 20,000 + 40,000 / 3.
  TestContainer panel(ctx, 40000, 300, &log);
  // Zero-sized children make pos.x the ring point itself. On the left, 20,000 - 13,333.3 rounds
  // down, hence 13334 against 13333 on the right.
  path(panel, 2, 4, {0, 0});
  EXPECT_EQ(panel.layout(), 0);
  EXPECT_EQ(panel.children[1]->pos.x, 20000 + 13333);
  EXPECT_EQ(panel.children[3]->pos.x, 20000 - 13334);
}

TEST_F(PathTest, DisplayRangeSpreadsTheShownChildrenOverThePath) {
  TestContainer panel(ctx, 300, 300, &log);
  LayoutManager *lm = path(panel, 2, 10);
  LayoutPair range = {-2, 2};
  // Two either side of the current child gives five slots, so the ring is divided by 5, not by the
  // 10 children. The list wraps: 8 and 9 stand before child 0.
  ops(lm)->setDisplayRange(lm, &range);
  EXPECT_EQ(panel.layout(), 0);
  for (int i = 0; i < 10; i++)
    EXPECT_EQ(panel.children[i]->visible, i <= 2 || i >= 8 ? 1 : 0) << i;
  // Ring positions at angles 0, 1/5, 2/5 (after) and 3/5, 4/5 (before).
  auto xAt = [](double turn) { return 150 + (int)floor(sin(2 * M_PI * turn) * 300 / 3) - 25; };
  EXPECT_EQ(panel.children[0]->pos.x, 125);
  EXPECT_NEAR(panel.children[1]->pos.x, xAt(0.2), 2);
  EXPECT_NEAR(panel.children[8]->pos.x, xAt(0.6), 2);
  EXPECT_NEAR(panel.children[9]->pos.x, xAt(0.8), 2);
  EXPECT_EQ(panel.children[0]->highlight, 256);
  EXPECT_EQ(panel.children[9]->highlight, 0);
  int first = 0, last = 0, count = 0;
  int stamp = lm->methods->getVisibleRangeChange(lm, panel.container(), &first, &last, &count);
  EXPECT_EQ(count, 10);
  lm->methods->setDisplayPos(lm, 256 * 4);
  // Moving to child 4 shifts the shown range to 4 - 2 and 4 + 2, and that change raises the stamp
  // by 2.
  EXPECT_EQ(lm->methods->getVisibleRangeChange(lm, panel.container(), &first, &last, &count), stamp + 2);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(last, 6);
}

TEST_F(PathTest, HighlightLevelsOnAWrappingRing) {
  TestContainer panel(ctx, 300, 300, &log);
  LayoutManager *lm = path(panel, 2, 4);
  lm->methods->setDisplayPos(lm, -64); // a quarter step before child 0
  EXPECT_EQ(panel.layout(), 0);
  int32_t pos = 0;
  lm->methods->getDisplayPos(lm, &pos);
  // Four children make a ring of 1024, so -64 is stored as 960, or 3.75 steps. Child 0 is then 64
  // away and gets 256 - 64 = 192; child 3 is 192 away and gets 64.
  EXPECT_EQ(pos, 1024 - 64);
  EXPECT_EQ(panel.children[0]->highlight, 192);
  EXPECT_EQ(panel.children[3]->highlight, 64);
  EXPECT_EQ(panel.children[1]->highlight, 0);
}

TEST_F(PathTest, PenMotionMovesThePosition) {
  struct Case {
    int32_t type, W, H;
    int32_t downX, downY, x, y;
    // In 1/256 of a child. Type 2 gives 4 * 12800 / 200 = 256, one child for 100 px; types 4 and 5
    // give twice that, and type 1 adds 64 for each axis. On the ellipse the pen goes from angle
    // 0x4000 to 0, a quarter of the 1024 ring, again 256.
    int32_t want;
  } cases[] = {
      {2, 300, 300, 200, 0, 100, 0, 4 * (100 << 7) / 200},
      {3, 300, 300, 0, 200, 0, 100, 4 * (100 << 7) / 200},
      {4, 300, 300, 200, 0, 100, 0, 4 * (100 << 8) / 200},
      {5, 300, 300, 0, 200, 0, 100, 4 * (100 << 8) / 200},
      {1, 300, 300, 200, 200, 100, 100, 4 * (100 << 5) / 200 * 2},
      // Counter-clockwise a quarter turn round the ellipse.
      {0, 300, 300, 150, 250, 250, 150, 4 * 0x40},
      // A panel of 1 px: no distance to divide by.
      {2, 1, 1, 200, 0, 100, 0, 0},
      {1, 1, 1, 200, 200, 100, 100, 0},
  };
  for (const Case &c : cases) {
    TestContainer panel(ctx, c.W, c.H, &log);
    LayoutManager *lm = path(panel, c.type, 4);
    int32_t out = -1;
    EXPECT_EQ(lm->methods->calculateDragPos(lm, panel.container(), c.downX, c.downY, 0, c.x, c.y, &out), 0);
    EXPECT_EQ(out, c.want) << "type " << c.type << " W " << c.W;
  }
}

TEST_F(PathTest, FunctionPathGivesPathPositions) {
  TestContainer panel(ctx, 300, 300, &log);
  for (int i = 0; i < 10; i++) panel.add(ctx, "c", {50, 50});
  LayoutManager *lm = nullptr;
  ASSERT_EQ(LayoutManager_createLayoutManagerMathPathFunc(ctx, 9, 0, 0x10000, &lm), 0);
  panel.install(lm);
  LayoutPair range = {-2, 2};
  ops(lm)->setDisplayRange(lm, &range);
  EXPECT_EQ(panel.layout(), 0);
  int shown[] = {8, 9, 0, 1, 2};
  for (int k = 0; k < 5; k++) {
    // Each shown child receives property 49 with its signed distance from the current child in
    // 16.16: child 8 gets -0x20000, child 0 gets 0, child 2 gets 0x20000.
    EXPECT_EQ(panel.children[shown[k]]->lastProperty, 49);
    EXPECT_EQ(panel.children[shown[k]]->lastPropertyValue, (k - 2) * 0x10000) << shown[k];
  }
  EXPECT_EQ(panel.children[4]->lastProperty, -1);
  EXPECT_EQ(panel.children[0]->highlight, 0); // not given to the child
  int index = 0;
  lm->methods->setDisplayPos(lm, 3 * 256);
  EXPECT_EQ(lm->methods->getSteppedSelectionCoord(lm, panel.container(), 0, 0, &index), 0);
  EXPECT_EQ(index, 3);
  // A pen dragged left by the panel's width: n × 128 (n = 5 displayed).
  int32_t out = 0;
  EXPECT_EQ(lm->methods->calculateDragPos(lm, panel.container(), 300, 0, 0, 0, 0, &out), 0);
  EXPECT_EQ(out, 5 * 128);
  // A drag scale of 0 leaves the position.
  const LayoutManagerMathPathFunc_Methods *f = LayoutManagerMathPathFunc_methods(lm);
  // Both modes hand back the start position 77. The settings read afterwards are those of the last
  // pass; the locals start at 5, so a getter that writes nothing would be caught.
  for (int32_t mode : {0, 1}) {
    f->setInputSettings(lm, mode, 0);
    EXPECT_EQ(lm->methods->calculateDragPos(lm, panel.container(), 300, 300, 77, 0, 0, &out), 0);
    EXPECT_EQ(out, 77);
  }
  int32_t mode = 5, scale = 5;
  f->getInputSettings(lm, &mode, &scale);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(scale, 0);
}

TEST_F(PathTest, TransitionPagesSlide) {
  struct Case {
    int pages;
    int32_t position;
    int leaving, arriving;
    // 576 is 2.25 pages: page 2 has slid left by a quarter of 320, to -80, and page 3 follows one
    // width behind at 240. With three pages, -64 wraps to 704, or 2.75, so page 2 is at -240 and
    // page 0 comes in at 80. An arriving of -1 means that only one page shows.
    int32_t leavingX, arrivingX, leavingLevel, arrivingLevel;
  } cases[] = {
      {4, 512, 2, -1, 0, 0, 256, 0},
      {4, 576, 2, 3, -80, 240, 192, 64},
      {3, -64, 2, 0, -(320 * 192) / 256, (64 * 320) / 256, 64, 192},
  };
  for (const Case &c : cases) {
    TestContainer panel(ctx, 320, 200, &log);
    LayoutManager *lm = pages(panel, c.pages);
    lm->methods->setDisplayPos(lm, c.position);
    EXPECT_EQ(panel.layout(), 0);
    int shown = 0;
    for (TestNode *n : panel.children) shown += n->visible;
    EXPECT_EQ(shown, c.arriving < 0 ? 1 : 2);
    TestNode *out = panel.children[c.leaving];
    EXPECT_EQ(out->visible, 1);
    EXPECT_EQ(out->pos.x, c.leavingX);
    EXPECT_EQ(out->pos.y, 0);
    EXPECT_EQ(out->highlight, c.leavingLevel);
    if (c.arriving >= 0) {
      TestNode *in = panel.children[c.arriving];
      EXPECT_EQ(in->pos.x, c.arrivingX);
      EXPECT_EQ(in->highlight, c.arrivingLevel);
    }
  }
}

TEST_F(PathTest, TransitionListCountsPageChangesAndHitsThePageShown) {
  TestContainer panel(ctx, 320, 200, &log);
  LayoutManager *lm = pages(panel, 4);
  int first, last, count;
  int stamp = lm->methods->getVisibleRangeChange(lm, panel.container(), &first, &last, &count);
  lm->methods->setDisplayPos(lm, 512);
  // A change of range adds 2 to the stamp, whether one end moves or both: 512 shows page 2 alone,
  // 520 brings in page 3, and 560 still spans 2 to 3 and leaves the stamp as it is.
  EXPECT_EQ(lm->methods->getVisibleRangeChange(lm, panel.container(), &first, &last, &count), stamp + 2);
  lm->methods->setDisplayPos(lm, 520);
  EXPECT_EQ(lm->methods->getVisibleRangeChange(lm, panel.container(), &first, &last, &count), stamp + 4);
  lm->methods->setDisplayPos(lm, 560);
  EXPECT_EQ(lm->methods->getVisibleRangeChange(lm, panel.container(), &first, &last, &count), stamp + 4);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(last, 3);
  EXPECT_EQ(count, 4);
  // The hit test answers the page at the display position.
  struct Hit {
    int32_t position, wrapping;
    // The nearest page answers, with halves going up: 640 is 2.5 and gives 3. Wrapping turns 1000,
    // nearly 4, into page 0, and -200 into 824, nearest to page 3. Without wrapping both give -1.
    int want;
  } hits[] = {{576, 1, 2}, {640, 1, 3}, {1000, 1, 0}, {-64, 1, 0}, {-200, 1, 3}, {-200, 0, -1}, {1000, 0, -1}};
  const LayoutManagerTransitionList_Methods *t = LayoutManagerTransitionList_methods(lm);
  for (const Hit &h : hits) {
    t->setWrapping(lm, h.wrapping);
    lm->methods->setDisplayPos(lm, h.position);
    int index = 9;
    EXPECT_EQ(lm->methods->getSteppedSelectionCoord(lm, panel.container(), 0, 0, &index), 0);
    EXPECT_EQ(index, h.want) << h.position;
  }
  // Dragging a full width moves one page; vertically a full height.
  int32_t out = 0;
  // The move is added to the start position passed in, not to the manager's own: 100 + 256 = 356.
  // In mode 1 with scale 0x8000, one half, a full height adds 128.
  EXPECT_EQ(lm->methods->calculateDragPos(lm, panel.container(), 320, 0, 100, 0, 0, &out), 0);
  EXPECT_EQ(out, 356);
  t->setInputSettings(lm, 1, 0x8000);
  EXPECT_EQ(lm->methods->calculateDragPos(lm, panel.container(), 0, 200, 100, 0, 0, &out), 0);
  EXPECT_EQ(out, 228);
}

} // namespace
