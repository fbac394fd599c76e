// Region lists against a pixel-grid model: adding, excising, clipping, a
// full list, and the copy-safe order of sort in all four directions.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "libraries/display/region/region.h"
#include "libraries/platform/memory/pal_mem_test.h"

namespace {

// Region lists are checked by painting their boxes on a small grid of pixels and comparing that
// with the same operation done pixel by pixel. Random boxes come from fixed seeds, so a failing
// round number can be run again with the same data. The sort test goes further: it copies pixels
// in the order the list gives and compares the result with a copy that reads only untouched
// pixels. Boxes are half-open throughout, with x1 and y1 just outside.
const int G = 48; // the grid: coordinates 0 .. G-1

struct Grid {
  // One byte per pixel, row by row. Painting only sets bytes, so overlapping boxes leave the same
  // grid as their union.
  std::vector<uint8_t> v = std::vector<uint8_t>(G * G, 0);
  void paint(const BoundingBox &b) {
    for (int y = std::max(b.y0, 0); y < std::min(b.y1, G); y++)
      for (int x = std::max(b.x0, 0); x < std::min(b.x1, G); x++)
        v[y * G + x] = 1;
  }
  bool operator==(const Grid &o) const { return v == o.v; }
  // One-way test: true when every pixel set in o is set here too, while extra pixels here are
  // accepted.
  bool covers(const Grid &o) const {
    for (int i = 0; i < G * G; i++)
      if (o.v[i] && !v[i])
        return false;
    return true;
  }
};

int paintIt(void *data, BoundingBox *b) {
  ((Grid *)data)->paint(*b);
  return 0;
}
Grid covered(DispKit_RegionList *l) {
  Grid g;
  DispKit_RegionList_iterate(l, paintIt, &g);
  return g;
}
int countIt(void *data, BoundingBox *) {
  ++*(int *)data;
  return 0;
}
int count(DispKit_RegionList *l) {
  int n = 0;
  DispKit_RegionList_iterate(l, countIt, &n);
  return n;
}

// Makes a box that is never empty and never leaves the grid. Corners start at 0 to 46 and sides
// are 1 to 12 long before the cap: x0 = 46 with length 12 gives x1 = 58, cut to 48, so the box
// ends up 2 wide.
BoundingBox randomBox(std::mt19937 &rng) {
  int x0 = (int)(rng() % (G - 1)), y0 = (int)(rng() % (G - 1));
  int x1 = x0 + 1 + (int)(rng() % 12), y1 = y0 + 1 + (int)(rng() % 12);
  return {x0, y0, std::min(x1, G), std::min(y1, G)};
}

TEST(RegionList, AddKeepsExactlyTheUnionAndCombineOnlyGrowsIt) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; round++) {
    bool combine = round % 2;
    // Even rounds have 64 places and must store the exact union. Odd rounds have only 4 for 12
    // boxes, so they must combine, and may then cover pixels that were never added.
    DispKit_RegionList *l = DispKit_RegionList_create(combine ? 4 : 64, combine ? 1 : 0);
    ASSERT_NE(l, nullptr);
    DispKit_RegionList_setCombineLimit(l, (int64_t)(rng() % 50));
    Grid want;
    for (int k = 0; k < 12; k++) {
      BoundingBox b = randomBox(rng);
      ASSERT_EQ(DispKit_RegionList_add(l, &b), 0);
      want.paint(b);
      Grid got = covered(l);
      if (combine) {
        ASSERT_TRUE(got.covers(want)) << round << "/" << k;
        ASSERT_LE(count(l), 4);
      } else {
        ASSERT_TRUE(got == want) << round << "/" << k;
      }
    }
    DispKit_RegionList_destroy(l);
  }
}

TEST(RegionList, EdgeCasesOfAdd) {
  DispKit_RegionList *l = DispKit_RegionList_create(2, 0);
  BoundingBox a{0, 0, 10, 10}, inner{2, 2, 5, 5}, below{0, 10, 10, 14};
  // The box inside a and the second copy of a add no pixels, so the list must stay at one region.
  ASSERT_EQ(DispKit_RegionList_add(l, &a), 0);
  ASSERT_EQ(DispKit_RegionList_add(l, &inner), 0);
  ASSERT_EQ(DispKit_RegionList_add(l, &a), 0);
  EXPECT_EQ(count(l), 1);
  ASSERT_EQ(DispKit_RegionList_add(l, &below), 0); // shares both vertical edges
  ASSERT_EQ(count(l), 1);
  EXPECT_EQ(l->first->box.y1, 14);
  // Full outside combine mode: 0x5900 and unchanged.
  BoundingBox far1{30, 30, 31, 31}, far2{40, 40, 41, 41};
  // Takes the second and last place, so the next box finds the list full.
  ASSERT_EQ(DispKit_RegionList_add(l, &far1), 0);
  Grid before = covered(l);
  EXPECT_EQ(DispKit_RegionList_add(l, &far2), DispKit_Err_RegionListFull);
  EXPECT_TRUE(covered(l) == before);
  // The same in combine mode absorbs the box into the last region.
  l->flags = DispKit_RegionList_Combine;
  EXPECT_EQ(DispKit_RegionList_add(l, &far2), 0);
  EXPECT_EQ(count(l), 2);
  Grid want = before;
  want.paint(far2);
  EXPECT_TRUE(covered(l).covers(want));
  // Corners that only touch combine when the limit allows the waste.
  DispKit_RegionList *c = DispKit_RegionList_create(8, 1);
  // Each box has 4 pixels and the square around both has 16, so joining them wastes 8. That is why
  // they stay apart at first and become one region once the limit is 8.
  BoundingBox p{0, 0, 2, 2}, q{2, 2, 4, 4};
  DispKit_RegionList_add(c, &p);
  DispKit_RegionList_add(c, &q);
  EXPECT_EQ(count(c), 2);
  DispKit_RegionList_empty(c);
  DispKit_RegionList_setCombineLimit(c, 8);
  DispKit_RegionList_add(c, &p);
  DispKit_RegionList_add(c, &q);
  EXPECT_EQ(count(c), 1);
  DispKit_RegionList_destroy(c);
  DispKit_RegionList_destroy(l);
  DispKit_RegionList_destroy(nullptr);
}

TEST(RegionList, ExciseAndIntersectAgainstTheGrid) {
  std::mt19937 rng(11);
  for (int round = 0; round < 200; round++) {
    // A box cut out of one region can leave up to four pieces, so the list gets far more places
    // than the six boxes added.
    DispKit_RegionList *l = DispKit_RegionList_create(256, 0);
    for (int k = 0; k < 6; k++) {
      BoundingBox b = randomBox(rng);
      ASSERT_EQ(DispKit_RegionList_add(l, &b), 0);
    }
    Grid before = covered(l);
    BoundingBox c = randomBox(rng);
    if (round % 2 == 0) {
      ASSERT_EQ(DispKit_RegionList_excise(l, &c), 0);
      Grid want = before;
      for (int y = c.y0; y < c.y1; y++)
        for (int x = c.x0; x < c.x1; x++)
          want.v[y * G + x] = 0;
      ASSERT_TRUE(covered(l) == want) << round;
    } else {
      DispKit_RegionList_intersect(l, &c);
      // Starts blank, so pixels outside c stay clear and those inside keep their earlier value.
      Grid want;
      for (int y = c.y0; y < c.y1; y++)
        for (int x = c.x0; x < c.x1; x++)
          want.v[y * G + x] = before.v[y * G + x];
      ASSERT_TRUE(covered(l) == want) << round;
    }
    DispKit_RegionList_destroy(l);
  }
  // A box out of the middle leaves four strips; an empty box empties on intersect.
  DispKit_RegionList *l = DispKit_RegionList_create(8, 0);
  // The last box has rows 5 to 8 but no columns, which makes it empty although its height is not
  // zero.
  BoundingBox r{0, 0, 30, 30}, mid{10, 10, 20, 20}, none{5, 5, 5, 9};
  DispKit_RegionList_add(l, &r);
  ASSERT_EQ(DispKit_RegionList_excise(l, &mid), 0);
  EXPECT_EQ(count(l), 4);
  DispKit_RegionList_intersect(l, &none);
  EXPECT_EQ(DispKit_RegionList_isEmpty(l), 1);
  BoundingBox out;
  // With nothing left to take, this pop answers 0.
  EXPECT_EQ(DispKit_RegionList_pop(l, &out), 0);
  DispKit_RegionList_destroy(l);
}

// Copies the pixels of each region from (x - mx, y - my), in place, in the
// list's order; each region is copied as one block (overlap-safe within it).
void copyInPlace(std::vector<int> &px, DispKit_RegionList *l, int mx, int my) {
  // Each region is read whole into tmp before any of it is written, so it may overlap its own
  // source. Writes of earlier regions are seen by later ones, which is what makes the list's order
  // matter. The canvas is 96 wide, and 96 is added before the remainder to keep indexes positive:
  // x = 0 with mx = 3 reads column 93.
  for (DispKit_RegionNode *n = l->first; n; n = n->next) {
    const BoundingBox &b = n->box;
    std::vector<int> tmp;
    for (int y = b.y0; y < b.y1; y++)
      for (int x = b.x0; x < b.x1; x++)
        tmp.push_back(px[(y - my + 2 * G) % (2 * G) * 2 * G + (x - mx + 2 * G) % (2 * G)]);
    size_t i = 0;
    for (int y = b.y0; y < b.y1; y++)
      for (int x = b.x0; x < b.x1; x++)
        px[y * 2 * G + x] = tmp[i++];
  }
}

typedef bool Pred(const BoundingBox &, const BoundingBox &);
// True when the boxes share at least one row; boxes that only touch, such as rows 0 to 5 and 5 to
// 10, do not. The next function does the same for columns.
bool rows(const BoundingBox &a, const BoundingBox &b) { return a.y0 < b.y1 && b.y0 < a.y1; }
bool cols(const BoundingBox &a, const BoundingBox &b) { return a.x0 < b.x1 && b.x0 < a.x1; }

TEST(RegionList, SortedBlockCopiesMatchACopyThroughASpareBuffer) {
  std::mt19937 rng(3);
  const int moves[4][2] = {{3, 2}, {-3, 2}, {3, -2}, {-3, -2}};
  int checked = 0;
  for (int round = 0; round < 400; round++) {
    int mx = moves[round % 4][0], my = moves[round % 4][1];
    // Dividing by 4 first gives each of the four moves every failure case in turn. The order must
    // be right even when a work array could not be allocated.
    int fail = (round / 4) % 3; // 0 none, 1 the first work array, 2 the second
    DispKit_RegionList *l = DispKit_RegionList_create(64, 0);
    for (int k = 0; k < 8; k++) {
      BoundingBox b = randomBox(rng);
      DispKit_RegionList_excise(l, &b); // keep the regions disjoint
      ASSERT_EQ(DispKit_RegionList_add(l, &b), 0);
    }
    // A region emptied in place is dropped by sort.
    if (l->first && round % 5 == 0)
      l->first->box.x1 = l->first->box.x0;
    // Taken after the region was emptied, so its removal by sort does not count as lost coverage.
    Grid before = covered(l);
    if (fail)
      Pal_Mem_Test_failAllocation((unsigned long)fail, 1);
    // sort takes the offset from a region to its source, which is the move with its signs turned
    // round.
    DispKit_RegionList_sort(l, -mx, -my);
    // Disarmed before the checks, so a failure that sort did not reach cannot hit a later
    // allocation.
    Pal_Mem_Test_disarm();
    ASSERT_TRUE(covered(l) == before);
    std::vector<BoundingBox> order;
    for (DispKit_RegionNode *n = l->first; n; n = n->next) {
      ASSERT_LT(n->box.x0, n->box.x1);
      order.push_back(n->box);
    }
    ASSERT_EQ(l->last, order.empty() ? nullptr : l->last);
    // Skip the rare layouts whose precedence has a cycle: no order is safe.
    size_t m = order.size();
    std::vector<std::vector<bool>> reach(m, std::vector<bool>(m));
    // True when a must be copied before b: a lies ahead of b in the direction of the move within
    // shared rows or columns, or b would overwrite pixels that a still has to read. For mx = 3, a
    // region over columns 10 to 14 reads columns 7 to 11. The address test stops a region from
    // conflicting with itself.
    auto p = [&](const BoundingBox &a, const BoundingBox &b) {
      bool h = mx <= 0 ? (b.x0 >= a.x1 && rows(a, b)) : (b.x1 <= a.x0 && rows(a, b));
      bool v = my <= 0 ? (b.y0 >= a.y1 && cols(a, b)) : (b.y1 <= a.y0 && cols(a, b));
      bool source = a.x0 - mx < b.x1 && b.x0 < a.x1 - mx && a.y0 - my < b.y1 && b.y0 < a.y1 - my;
      return h || v || (source && &a != &b);
    };
    for (size_t i = 0; i < m; i++)
      for (size_t j = 0; j < m; j++)
        reach[i][j] = p(order[i], order[j]);
    // Extends the direct pairs to chains, so that a before b and b before c gives a before c. The
    // middle region k has to be the outer loop. A region that then comes before itself lies on a
    // cycle.
    for (size_t k = 0; k < m; k++)
      for (size_t i = 0; i < m; i++)
        for (size_t j = 0; j < m; j++)
          if (reach[i][k] && reach[k][j])
            reach[i][j] = true;
    bool cycle = false;
    for (size_t i = 0; i < m; i++)
      cycle = cycle || reach[i][i];
    if (cycle) {
      DispKit_RegionList_destroy(l);
      continue;
    }
    // A canvas of 96 by 96 in which every pixel has its own value, so a pixel taken from the wrong
    // place shows up.
    std::vector<int> px(4 * G * G);
    for (size_t i = 0; i < px.size(); i++)
      px[i] = (int)i;
    std::vector<int> want = px;
    for (const BoundingBox &b : order)
      for (int y = b.y0; y < b.y1; y++)
        for (int x = b.x0; x < b.x1; x++)
          want[y * 2 * G + x] = px[(y - my + 2 * G) % (2 * G) * 2 * G + (x - mx + 2 * G) % (2 * G)];
    copyInPlace(px, l, mx, my);
    ASSERT_TRUE(px == want) << "round " << round << " move " << mx << "," << my;
    checked++;
    DispKit_RegionList_destroy(l);
  }
  // Keeps the skipped layouts from hollowing out the test: over 300 of the 400 rounds must really
  // be compared.
  EXPECT_GT(checked, 300);

  // Two side by side: moving left copies the left one first, moving right the right one.
  DispKit_RegionList *l = DispKit_RegionList_create(4, 0);
  BoundingBox left{0, 0, 5, 5}, right{5, 1, 10, 4};
  DispKit_RegionList_add(l, &left);
  DispKit_RegionList_add(l, &right);
  // An offset of -1 is a move to the right by 1. The right region then reads column 4, which the
  // left one overwrites, so the right one has to go first.
  DispKit_RegionList_sort(l, -1, 0);
  EXPECT_EQ(l->first->box.x0, 5);
  DispKit_RegionList_sort(l, 1, 0);
  EXPECT_EQ(l->first->box.x0, 0);
  EXPECT_EQ(l->last->box.x0, 5);
  EXPECT_EQ(l->last->prev, l->first);
  DispKit_RegionList_destroy(l);
}

} // namespace
