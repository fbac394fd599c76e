/*
 * Checks the packer, which hands out the free rectangles left around placed boxes inside a margin
 * box. Coordinates grow upwards, so y0 is the bottom edge and y1 the top, and the area's top is y
 * = 0. Most tests place boxes and compare the full list from allAreas, where order counts too. The
 * walk over free areas is state inside the packer, so a test that stops midway depends on the
 * calls before it.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "libraries/layout/packer.h"

// Both operators stay at global scope: std::vector's comparison and gtest find them by
// argument-dependent lookup, which would not see them in the unnamed namespace below.
static bool operator==(const BoundingBox &a, const BoundingBox &b) {
  return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

static std::ostream &operator<<(std::ostream &os, const BoundingBox &b) {
  return os << "{" << b.x0 << ", " << b.y0 << ", " << b.x1 << ", " << b.y1 << "}";
}

namespace {

// Starts a new walk and runs it to the null that ends it, which leaves the packer past its last
// area. Tests that go on from a given area must call Packer_firstFreeArea again.
std::vector<BoundingBox> allAreas(Packer *p, int direction = Packer_LeftToRight) {
  std::vector<BoundingBox> v;
  BoundingBox *a = nullptr;
  for (Packer_firstFreeArea(p, &a, direction); a != nullptr; Packer_nextFreeArea(p, &a))
    v.push_back(*a);
  return v;
}

struct PackerTest : ::testing::Test {
  Packer *p = nullptr;
  BoundingBox area = {0, -1000, 1000, 0};
  void SetUp() override { ASSERT_EQ(Packer_create(&area, &p), 0); }
  void TearDown() override { Packer_destroy(p); }
};

TEST_F(PackerTest, TheFirstAreaIsTheMarginBox) {
  Packer_setMargins(p, 10, 20, 30, 40);
  // Margins are given as left, right, top, bottom: the box is 0 + 10, -1000 + 40, 1000 - 20, 0 -
  // 30, and its width 980 - 10 = 970.
  EXPECT_EQ(allAreas(p), (std::vector<BoundingBox>{{10, -960, 980, -30}}));
  int32_t l, r, t, b;
  Packer_getMargins(p, &l, &r, &t, &b);
  EXPECT_EQ(l, 10);
  EXPECT_EQ(r, 20);
  EXPECT_EQ(t, 30);
  EXPECT_EQ(b, 40);
  EXPECT_EQ(Packer_maxWidth(p), 970);
  EXPECT_TRUE(Packer_canOverrun(p));

  // Margins that leave no room give a margin box 1 unit wide (and high).
  Packer_setMargins(p, 600, 600, 600, 600);
  // The left and bottom margins win: x0 is 600 and y0 is -1000 + 600, and the opposite edges are
  // put 1 beyond them.
  EXPECT_EQ(allAreas(p), (std::vector<BoundingBox>{{600, -400, 601, -399}}));
}

TEST_F(PackerTest, ABoxInTheMiddleLeavesFourAreas) {
  BoundingBox b = {400, -600, 600, -400};
  ASSERT_EQ(Packer_place(p, &b), 0);
  EXPECT_FALSE(Packer_canOverrun(p));
  // Free areas overlap: the top left corner {0, -400, 400, 0} is in both the area above and the
  // one on the left.
  EXPECT_EQ(allAreas(p), (std::vector<BoundingBox>{{0, -400, 1000, 0}, // above
                                                   {0, -1000, 400, 0},   // left
                                                   {600, -1000, 1000, 0}, // right
                                                   {0, -1000, 1000, -600}})); // below
  BoundingBox *used = nullptr;
  Packer_usedArea(p, &used);
  EXPECT_EQ(*used, b);
}

TEST_F(PackerTest, EdgeContactDoesNotSplit) {
  BoundingBox b = {0, -1000, 1000, -600};
  ASSERT_EQ(Packer_place(p, &b), 0);
  std::vector<BoundingBox> before = allAreas(p);
  BoundingBox touching = {0, -600 - 100, 1000, -600}; // lies in placed space, shares its top edge
  BoundingBox under = {200, -1000, 300, -1000};       // empty
  ASSERT_EQ(Packer_place(p, &under), 0);
  EXPECT_EQ(allAreas(p), before);
  // A box whose top edge meets the free area's bottom edge splits nothing.
  ASSERT_EQ(Packer_place(p, &touching), 0);
  EXPECT_EQ(allAreas(p), (std::vector<BoundingBox>{{0, -600, 1000, 0}}));
}

TEST_F(PackerTest, FloatsAtTheTopAreHandedOutInWritingOrder) {
  BoundingBox left = {100, -200, 300, 0}, right = {700, -300, 900, 0};
  ASSERT_EQ(Packer_place(p, &left), 0);
  ASSERT_EQ(Packer_place(p, &right), 0);
  std::vector<BoundingBox> ltr = allAreas(p);
  ASSERT_GE(ltr.size(), 4u);
  EXPECT_EQ(ltr[0], (BoundingBox{0, -1000, 100, 0}));
  EXPECT_EQ(ltr[1], (BoundingBox{300, -1000, 700, 0}));
  EXPECT_EQ(ltr[2], (BoundingBox{900, -1000, 1000, 0}));
  for (size_t i = 3; i < ltr.size(); i++) EXPECT_LT(ltr[i].y1, 0) << i;
  std::vector<BoundingBox> rtl = allAreas(p, Packer_RightToLeft);
  EXPECT_EQ(rtl[0], ltr[2]);
  EXPECT_EQ(rtl[2], ltr[0]);

  // More space further along the line: after the first gap, yes; after the
  // last, no.
  BoundingBox *a = nullptr;
  BoundingBox first = {0, -20, 100, 0}, last = {900, -20, 1000, 0};
  Packer_firstFreeArea(p, &a, Packer_LeftToRight);
  EXPECT_EQ(Packer_moreSpaceOnLine(p, &first), 1);
  Packer_firstFreeArea(p, &a, Packer_LeftToRight);
  EXPECT_EQ(Packer_moreSpaceOnLine(p, &last), 0);
  // The iteration goes on where it was.
  Packer_nextFreeArea(p, &a);
  EXPECT_EQ(*a, ltr[1]);
}

TEST_F(PackerTest, TopMaxWidth) {
  BoundingBox line = {0, -100, 1000, 0};
  ASSERT_EQ(Packer_place(p, &line), 0);
  EXPECT_EQ(Packer_topMaxWidth(p), 1000);
  // The line takes the full width at the top, so the width is measured below it: 1000, then 1000 -
  // 50 - 150.
  Packer_setMargins(p, 50, 150, 0, 0);
  EXPECT_EQ(Packer_topMaxWidth(p), 800);
}

TEST_F(PackerTest, ClearanceBelowFloats) {
  EXPECT_EQ(Packer_clear(p, 2), 0);
  EXPECT_EQ(Packer_getClearance(p), 0);
  BoundingBox left = {0, -250, 300, 0}, right = {800, -400, 1000, 0};
  ASSERT_EQ(Packer_place(p, &left), 0);
  ASSERT_EQ(Packer_place(p, &right), 0);
  // Clearance is a depth from the top: 0 gives the 250 of the left float, whose bottom is at -250,
  // and 1 gives the 400 of the right one. Free areas then start at -400.
  Packer_clear(p, 0);
  EXPECT_EQ(Packer_getClearance(p), 250);
  Packer_clear(p, 1);
  EXPECT_EQ(Packer_getClearance(p), 400);
  EXPECT_EQ(allAreas(p)[0].y1, -400);
}

TEST_F(PackerTest, TheLastColumnEndsTheIteration) {
  BoundingBox c1 = {0, -1000, 450, 0}, c2 = {550, -1000, 1000, 0};
  Packer_setLayoutArea(p, &c1);
  Packer_setMargins(p, 0, 0, 0, 0);
  ASSERT_EQ(Packer_addLayoutArea(p, &c2), 0);
  std::vector<BoundingBox> v = allAreas(p);
  EXPECT_EQ(v, (std::vector<BoundingBox>{c1, c2}));
  EXPECT_TRUE(Packer_wasLayoutAreaChanged(p)); // past the last column
  BoundingBox *a = nullptr;
  Packer_firstFreeArea(p, &a, Packer_LeftToRight);
  EXPECT_FALSE(Packer_wasLayoutAreaChanged(p));
  EXPECT_EQ(*a, c1);
  // Filling the first column moves placing into the second.
  Packer_nextFreeArea(p, &a);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(*a, c2);
  BoundingBox in2 = {550, -100, 1000, 0};
  ASSERT_EQ(Packer_place(p, &in2), 0);
  // Reading the flag clears it, so the second call gives false.
  EXPECT_TRUE(Packer_hasStartedNewLayoutArea(p));
  EXPECT_FALSE(Packer_hasStartedNewLayoutArea(p));
  Packer_LayoutArea *node = nullptr;
  Packer_nextLayoutArea(p, &node);
  EXPECT_EQ(node, nullptr);
}

// Random placements against a brute-force model of the free space: no
// handed-out area overlaps a placed box, and areas and boxes together cover
// the margin box.
TEST(PackerModel, RandomPlacementsMatchTheModel) {
  // The fixed seed and plain remainders give the same boxes on each run.
  std::mt19937 rng(1234);
  for (int round = 0; round < 40; round++) {
    BoundingBox area = {0, -64, 64, 0};
    Packer *p = nullptr;
    ASSERT_EQ(Packer_create(&area, &p), 0);
    Packer_setMargins(p, 2, 3, 1, 4);
    std::vector<BoundingBox> placed;
    int n = 1 + (int)(rng() % 12);
    for (int i = 0; i < n; i++) {
      int32_t x0 = (int32_t)(rng() % 64), y0 = -(int32_t)(rng() % 64);
      // The top edge is y0 here and sizes are 1 to 20, so no box is empty, but some can reach
      // outside the area: x0 = 60 with width 20 ends at 80, past 64.
      BoundingBox b = {x0, y0 - 1 - (int32_t)(rng() % 20), x0 + 1 + (int32_t)(rng() % 20), y0};
      ASSERT_EQ(Packer_place(p, &b), 0);
      placed.push_back(b);
    }
    std::vector<BoundingBox> areas = allAreas(p);
    BoundingBox m = p->margin;
    // Strict comparisons let an area and a box share an edge.
    for (const BoundingBox &a : areas)
      for (const BoundingBox &b : placed)
        ASSERT_FALSE(a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1)
            << "round " << round << " area " << a << " box " << b;
    // Unit cells of the margin box, tested at their centres (doubled).
    for (int32_t x = m.x0; x < m.x1; x++)
      for (int32_t y = m.y0; y < m.y1; y++) {
        // Doubling keeps centres whole and off every edge: cell 5 has centre 11, while edges
        // become even numbers.
        int64_t cx = 2 * (int64_t)x + 1, cy = 2 * (int64_t)y + 1;
        auto in = [&](const BoundingBox &b) {
          return 2 * (int64_t)b.x0 < cx && cx < 2 * (int64_t)b.x1 && 2 * (int64_t)b.y0 < cy &&
                 cy < 2 * (int64_t)b.y1;
        };
        // A cell may lie in several areas; one in no box and no area is free space that the packer
        // lost.
        bool covered = false;
        for (const BoundingBox &b : placed) covered = covered || in(b);
        for (const BoundingBox &a : areas) covered = covered || in(a);
        ASSERT_TRUE(covered) << "round " << round << " cell " << x << "," << y;
      }
    Packer_destroy(p);
  }
}

} // namespace
