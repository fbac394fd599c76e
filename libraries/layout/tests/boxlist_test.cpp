#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "libraries/layout/boxlist.h"
#include "libraries/rasteriser/path.h"

namespace {

struct Poly {
  std::vector<std::vector<Point>> rings;
};

int onMove(const int32_t *pt, void *c, const int32_t *, const int32_t *) {
  ((Poly *)c)->rings.push_back({{pt[0], pt[1]}});
  return 0;
}
int onLine(const int32_t *pt, void *c, const int32_t *, const int32_t *) {
  ((Poly *)c)->rings.back().push_back({pt[0], pt[1]});
  return 0;
}

Poly rings(const Wasp_Path *path) {
  Wasp_Path_ElementFn table[16] = {};
  table[Wasp_PathTag_Move] = onMove;
  table[Wasp_PathTag_Line] = onLine;
  Poly p;
  EXPECT_EQ(Wasp_Path_processElements(path, table, &p), 0);
  return p;
}

// The corners of a ring with repeated and collinear points removed.
std::vector<Point> corners(std::vector<Point> r) {
  std::vector<Point> out;
  for (const Point &p : r)
    if (out.empty() || p.x != out.back().x || p.y != out.back().y) out.push_back(p);
  while (out.size() > 1 && out.back().x == out[0].x && out.back().y == out[0].y) out.pop_back();
  for (bool again = true; again && out.size() > 2;) {
    again = false;
    for (size_t i = 0; i < out.size(); i++) {
      const Point &a = out[(i + out.size() - 1) % out.size()], &b = out[i],
                  &c = out[(i + 1) % out.size()];
      if ((a.x == b.x && b.x == c.x) || (a.y == b.y && b.y == c.y)) {
        out.erase(out.begin() + (long)i);
        again = true;
        break;
      }
    }
  }
  return out;
}

// Even-odd point-in-polygon over all rings, at a point off the grid.
bool inside(const Poly &p, double x, double y) {
  bool in = false;
  for (const auto &r : p.rings)
    for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
      double xi = r[i].x, yi = r[i].y, xj = r[j].x, yj = r[j].y;
      if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
  return in;
}

BoxList *make(std::initializer_list<BoundingBox> boxes) {
  BoxList *l = nullptr;
  EXPECT_EQ(BoxList_createList(&l), 0);
  intptr_t i = 1;
  for (const BoundingBox &b : boxes) EXPECT_EQ(BoxList_addBox(l, (void *)i++, b.x0, b.y0, b.x1, b.y1), 0);
  return l;
}

TEST(BoxList, PerimeterOutlines) {
  struct Case {
    const char *name;
    std::initializer_list<BoundingBox> boxes;
    std::vector<std::vector<Point>> outlines;
  };
  const Case cases[] = {
      {"two touching boxes", {{0, 0, 10, 10}, {10, 0, 20, 5}},
       {{{0, 0}, {20, 0}, {20, 5}, {10, 5}, {10, 10}, {0, 10}}}},
      {"a box inside another", {{0, 0, 10, 10}, {2, 2, 5, 5}}, {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}},
      {"two identical boxes", {{0, 0, 10, 10}, {0, 0, 10, 10}}, {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}},
      {"two boxes far apart", {{0, 0, 10, 10}, {50, 0, 60, 10}},
       {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{50, 0}, {60, 0}, {60, 10}, {50, 10}}}},
      // A selection of three lines: the top one starts mid-line, the bottom
      // one ends mid-line (y upwards: the top line has the largest y).
      {"three selected lines", {{40, 20, 100, 30}, {0, 10, 100, 20}, {0, 0, 60, 10}},
       {{{0, 0}, {60, 0}, {60, 10}, {100, 10}, {100, 30}, {40, 30}, {40, 20}, {0, 20}}}},
  };
  for (const Case &c : cases) {
    BoxList *l = make(c.boxes);
    Wasp_Path *path = nullptr;
    ASSERT_EQ(BoxList_findPerimeter(l, &path), 0) << c.name;
    ASSERT_NE(path, nullptr) << c.name;
    Poly p = rings(path);
    ASSERT_EQ(p.rings.size(), c.outlines.size()) << c.name;
    for (size_t i = 0; i < p.rings.size(); i++) {
      std::vector<Point> got = corners(p.rings[i]);
      ASSERT_EQ(got.size(), c.outlines[i].size()) << c.name;
      for (size_t k = 0; k < got.size(); k++) {
        EXPECT_EQ(got[k].x, c.outlines[i][k].x) << c.name << " corner " << k;
        EXPECT_EQ(got[k].y, c.outlines[i][k].y) << c.name << " corner " << k;
      }
    }
    Wasp_Path_destroy(path);
    BoxList_destroyList(&l);
    EXPECT_EQ(l, nullptr);
  }
  BoxList *empty = nullptr;
  ASSERT_EQ(BoxList_createList(&empty), 0);
  Wasp_Path *path = (Wasp_Path *)1;
  EXPECT_EQ(BoxList_findPerimeter(empty, &path), 0);
  EXPECT_EQ(path, nullptr);
  BoxList_destroyList(&empty);
}

// Random boxes that each touch the ones before: the outline encloses
// exactly their union, sampled at the centres of unit cells.
TEST(BoxList, PerimeterEnclosesTheUnionOfTouchingBoxes) {
  std::mt19937 rng(99);
  for (int round = 0; round < 300; round++) {
    std::vector<BoundingBox> boxes;
    BoxList *l = nullptr;
    ASSERT_EQ(BoxList_createList(&l), 0);
    int n = 1 + (int)(rng() % 6);
    for (int i = 0; i < n; i++) {
      int32_t w = 1 + (int32_t)(rng() % 8), h = 1 + (int32_t)(rng() % 8);
      BoundingBox b = {0, 0, w, h};
      if (!boxes.empty()) {
        // Placed so that it touches or overlaps an earlier box.
        const BoundingBox &o = boxes[rng() % boxes.size()];
        int32_t x0 = o.x0 - w + (int32_t)(rng() % (uint32_t)(o.x1 - o.x0 + w + 1));
        int32_t y0 = o.y0 - h + (int32_t)(rng() % (uint32_t)(o.y1 - o.y0 + h + 1));
        b = {x0, y0, x0 + w, y0 + h};
      }
      boxes.push_back(b);
      ASSERT_EQ(BoxList_addBox(l, nullptr, b.x0, b.y0, b.x1, b.y1), 0);
    }
    Wasp_Path *path = nullptr;
    ASSERT_EQ(BoxList_findPerimeter(l, &path), 0);
    Poly p = rings(path);
    for (int32_t x = -40; x < 40; x++)
      for (int32_t y = -40; y < 40; y++) {
        double cx = x + 0.5, cy = y + 0.5;
        bool inUnion = false;
        for (const BoundingBox &b : boxes)
          inUnion = inUnion || (b.x0 < cx && cx < b.x1 && b.y0 < cy && cy < b.y1);
        if (inside(p, cx, cy) != inUnion) {
          std::string d;
          for (const BoundingBox &b : boxes)
            d += "[" + std::to_string(b.x0) + "," + std::to_string(b.y0) + "," + std::to_string(b.x1) + "," + std::to_string(b.y1) + "] ";
          d += "rings:";
          for (auto &r : p.rings) { d += " |"; for (auto &q : r) d += " (" + std::to_string(q.x) + "," + std::to_string(q.y) + ")"; }
          FAIL() << "round " << round << " at " << x << "," << y << " " << d;
        }
      }
    Wasp_Path_destroy(path);
    BoxList_destroyList(&l);
  }
}

TEST(BoxList, ConnectedPartAndConcatenation) {
  int a = 0, b = 0;
  BoxList *l = nullptr;
  ASSERT_EQ(BoxList_createList(&l), 0);
  BoxList_addBox(l, &b, 100, 100, 110, 110); // far away
  BoxList_addBox(l, &a, 0, 0, 10, 10);
  BoxList_addBox(l, &b, 10, 10, 20, 20); // touches a only at a corner
  BoxList_addBox(l, &b, 20, 0, 30, 10);  // touches the one before at a corner
  int other = 0;
  BoxList_ensureConnected(&l, &other); // owns nothing: unchanged
  int count = 0;
  for (BoxList *n = l; n != nullptr; n = n->next) count++;
  EXPECT_EQ(count, 4);
  BoxList_ensureConnected(&l, &a);
  std::vector<int32_t> xs;
  for (BoxList *n = l; n != nullptr; n = n->next) xs.push_back(n->x0);
  EXPECT_EQ(xs, (std::vector<int32_t>{0, 10, 20}));

  BoxList *empty = nullptr;
  ASSERT_EQ(BoxList_createList(&empty), 0);
  BoxList_concatenate(&l, &empty);
  EXPECT_EQ(empty, nullptr);
  BoundingBox bounds;
  BoxList_getBounds(l, &bounds);
  EXPECT_EQ(bounds.x1, 30);
  EXPECT_EQ(bounds.y1, 20);
  BoxList_destroyList(&l);
}

// A selection of far more boxes than a page's usual few hundred (a line
// box per line over a long page, each line ragged): the outline is traced
// around exactly their union, not their bounding box.
TEST(BoxList, APerimeterOfManyBoxesIsTheirOutline) {
  for (int32_t lines : {257, 2000}) {
    SCOPED_TRACE(lines);
    BoxList *l = nullptr;
    ASSERT_EQ(BoxList_createList(&l), 0);
    std::vector<BoundingBox> boxes;
    for (int32_t i = 0; i < lines; i++) {
      // y upwards: the first line is the highest; it starts mid-line, the
      // last ends mid-line, and each line ends where its text does.
      int32_t y0 = (lines - 1 - i) * 10;
      BoundingBox b = {i == 0 ? 400 : 0, y0, i == lines - 1 ? 300 : 900 + (i % 7) * 10, y0 + 10};
      boxes.push_back(b);
      ASSERT_EQ(BoxList_addBox(l, nullptr, b.x0, b.y0, b.x1, b.y1), 0);
    }
    Wasp_Path *path = nullptr;
    ASSERT_EQ(BoxList_findPerimeter(l, &path), 0);
    ASSERT_NE(path, nullptr);
    Poly p = rings(path);
    ASSERT_EQ(p.rings.size(), 1u);
    EXPECT_GT(corners(p.rings[0]).size(), 4u);
    for (int32_t i = 0; i < lines; i += lines / 50) {
      const BoundingBox &b = boxes[(size_t)i];
      double cy = b.y0 + 5;
      EXPECT_TRUE(inside(p, b.x0 + 0.5, cy)) << i;
      EXPECT_TRUE(inside(p, b.x1 - 0.5, cy)) << i;
      EXPECT_FALSE(inside(p, b.x1 + 0.5, cy)) << i;
    }
    EXPECT_FALSE(inside(p, 100.5, (lines - 1) * 10 + 5)); // before the first line's start
    EXPECT_FALSE(inside(p, 600.5, 5));                    // after the last line's end
    Wasp_Path_destroy(path);
    BoxList_destroyList(&l);
  }
}

} // namespace
