// Coverage from hand-made edge buffers: levels, rules, windows, the tuning
// pass through a plotter, the walkers' hit test and the buffer records.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <vector>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/rasteriser/edgebuffer.h"
#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/plotter.h"

namespace {

const uint32_t D = 0x80000000u; // an edge running towards smaller y

// A stand-alone buffer (engine heap) from rows of intercept values.
Wasp_EdgeBuffer *makeBuffer(const std::vector<std::vector<uint32_t>> &rows, int level,
                            int rule = 0) {
  size_t words = 0;
  for (auto &r : rows) words += 1 + r.size();
  size_t bytes = rows.size() * sizeof(uint32_t *) + words * 4;
  Wasp_EdgeBuffer *e = (Wasp_EdgeBuffer *)Pal_Mem_malloc(sizeof *e);
  e->rows = (uint32_t **)Pal_Mem_malloc(bytes);
  e->size = bytes;
  e->count = (int32_t)rows.size();
  e->data = (uint32_t *)(e->rows + rows.size());
  uint32_t *p = e->data;
  for (size_t i = 0; i < rows.size(); i++) {
    e->rows[i] = p;
    *p++ = (uint32_t)rows[i].size();
    for (uint32_t v : rows[i]) *p++ = v;
  }
  e->lastRowGroup = e->rows + e->count - (1 << level);
  e->y = 0;
  e->x0 = 0;
  e->x1 = 16;
  e->rule = rule;
  return e;
}

std::vector<int> coverageOf(const std::vector<std::vector<uint32_t>> &group, int level, int rule,
                            int32_t xOffset, int32_t width) {
  Wasp_EdgeBuffer *e = makeBuffer(group, level, rule);
  std::vector<uint8_t> c(width + 4, 0xAB);
  Wasp_Coverage_get(level, rule)(c.data(), e->rows, xOffset, width);
  EXPECT_EQ(c[width], 0xAB) << "wrote past the width";
  Wasp_EdgeBuffer_destroy(e);
  return std::vector<int>(c.begin(), c.begin() + width);
}

TEST(Coverage, LevelsAndRules) {
  // Whole pixels 4-6 covered in every sub-row.
  for (int level = 0; level < 4; level++) {
    uint32_t N = 1u << level;
    std::vector<std::vector<uint32_t>> g(N, {4 * N, (7 * N) | D});
    for (int rule : {0, 1}) {
      auto c = coverageOf(g, level, rule, 0, 9);
      EXPECT_EQ(c, (std::vector<int>{0, 0, 0, 0, 255, 255, 255, 0, 0})) << level << rule;
    }
  }
  // Level 0 gives 0 or 255 only; a partial sample count rounds per sub-row.
  EXPECT_EQ(coverageOf({{1, 3 | D}}, 0, 0, 0, 4), (std::vector<int>{0, 255, 255, 0}));
  // Level 3: one sample of sub-row 0 gives 3, one sample of sub-row 1 adds 4.
  std::vector<std::vector<uint32_t>> one(8, std::vector<uint32_t>{});
  one[0] = {0, 1 | D};
  EXPECT_EQ(coverageOf(one, 3, 0, 0, 2), (std::vector<int>{3, 0}));
  one[1] = {0, 1 | D};
  EXPECT_EQ(coverageOf(one, 3, 0, 0, 2), (std::vector<int>{7, 0}));
  // Two spans meeting inside a pixel add up as one.
  uint32_t N = 4;
  std::vector<std::vector<uint32_t>> meet(N, {0, (3 * N + 2) | D, 3 * N + 2, (5 * N) | D});
  std::vector<std::vector<uint32_t>> whole(N, {0, (5 * N) | D});
  EXPECT_EQ(coverageOf(meet, 2, 1, 0, 6), coverageOf(whole, 2, 1, 0, 6));
  // Windows: an offset past every span gives zeros; a width ending inside a
  // span stops there; a span straddling the window's start counts from it.
  EXPECT_EQ(coverageOf(whole, 2, 0, 9, 3), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(coverageOf(whole, 2, 0, 3, 1), (std::vector<int>{255}));
  std::vector<std::vector<uint32_t>> straddle(N, {2, (6 * N + 1) | D});
  EXPECT_EQ(coverageOf(straddle, 2, 0, 1, 6), (std::vector<int>{255, 255, 255, 255, 255, 63}));
}

TEST(Coverage, WindingRules) {
  // Two overlapping spans on each row: same direction (union under
  // non-zero) or opposite (overlap empty); even-odd empties the overlap.
  std::vector<std::vector<uint32_t>> same(1, {0, 2, 4 | D, 6 | D});
  std::vector<std::vector<uint32_t>> opposite(1, {0, 2 | D, 4 | D, 6});
  EXPECT_EQ(coverageOf(same, 0, 0, 0, 7), (std::vector<int>{255, 255, 255, 255, 255, 255, 0}));
  EXPECT_EQ(coverageOf(opposite, 0, 0, 0, 7), (std::vector<int>{255, 255, 0, 0, 255, 255, 0}));
  EXPECT_EQ(coverageOf(same, 0, 1, 0, 7), (std::vector<int>{255, 255, 0, 0, 255, 255, 0}));
  // Unbalanced rows stay within their count.
  EXPECT_EQ(coverageOf({{2}}, 0, 0, 0, 4), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(coverageOf({{1, 3, 5}}, 0, 1, 0, 6), (std::vector<int>{0, 255, 255, 0, 0, 0}));
  EXPECT_EQ(coverageOf({{}}, 2 - 2, 0, 0, 3), (std::vector<int>{0, 0, 0}));
}

TEST(Coverage, DisplayThroughPlotterAndTuning) {
  // Two pixel rows at level 1: row 0 (top) covers pixels 1-2, row 1 pixel 3.
  Wasp_EdgeBuffer *e = makeBuffer({{2, 6 | D}, {2, 6 | D}, {6, 8 | D}, {6, 8 | D}}, 1);
  uint8_t dst[2][8] = {};
  uint8_t tuning[256];
  for (int i = 0; i < 256; i++) tuning[i] = (uint8_t)(255 - i); // visible in the output
  uint8_t colour = 255, alpha = 255, row[8];
  ASSERT_EQ(Wasp_EdgeBuffer_display(dst[0], 8, (uintptr_t)&colour, 0, (uintptr_t)&alpha, 0, 0, 5,
                                    2, e, 0, 1, &Wasp_Plotter_g8_g8_c_g8_v, tuning, nullptr, 0,
                                    row),
            0);
  // Memory row 0 is the buffer's last pixel row (y-up).
  EXPECT_EQ(dst[0][3], 0);   // full coverage tuned to 0
  EXPECT_EQ(dst[0][0], 255); // no coverage tuned to 255
  EXPECT_EQ(dst[1][1], 0);
  EXPECT_EQ(dst[1][3], 255);
  EXPECT_EQ(dst[0][5], 0); // beyond the width: untouched
  EXPECT_EQ(Wasp_EdgeBuffer_display(dst[0], 8, (uintptr_t)&colour, 0, (uintptr_t)&alpha, 0, 0,
                                    5, 2, e, 0, 4, &Wasp_Plotter_g8_g8_c_g8_v, tuning, nullptr, 0,
                                    row),
            8); // a bad level draws nothing
  Wasp_EdgeBuffer_destroy(e);
}

// The tuning pass equals a lookup of every pixel, whatever the tuning keeps:
// runs of clear and full pixels of every length and alignment, and tunings
// that keep both ends, one of them or neither.
TEST(Coverage, TuningPassEqualsALookupOfEachPixel) {
  uint8_t gamma[256], inverse[256], lifted[256], capped[256];
  for (int i = 0; i < 256; i++) {
    gamma[i] = (uint8_t)(i == 255 ? 255 : i * i / 255);
    inverse[i] = (uint8_t)(255 - i);
    lifted[i] = (uint8_t)(i < 250 ? i + 5 : 255);
    capped[i] = (uint8_t)(i * 200 / 255);
  }
  const uint8_t *tunings[] = {gamma, inverse, lifted, capped, Wasp_EdgeTuning_identity()};
  // Runs of 0, of 255 and of partial values, 1 to 19 pixels long.
  std::vector<uint8_t> coverage;
  for (int k = 0; coverage.size() < 300; k++) {
    uint8_t value = k % 3 == 0 ? 0 : k % 3 == 1 ? 255 : (uint8_t)(40 + k);
    coverage.insert(coverage.end(), (size_t)(1 + k * 7 % 19), value);
  }
  for (const uint8_t *tuning : tunings) {
    for (size_t start : {0, 1, 3, 7}) {
      for (size_t n : {0, 1, 7, 8, 9, 16, 63, 250}) {
        std::vector<uint8_t> got(coverage.begin() + (long)start, coverage.begin() + (long)(start + n));
        std::vector<uint8_t> want = got;
        for (uint8_t &v : want) v = tuning[v];
        Wasp_EdgeTuning_apply(tuning, got.data(), got.size());
        EXPECT_EQ(got, want) << "start " << start << ", " << n << " pixels";
      }
    }
  }
}

TEST(EdgeBuffer, HitTest) {
  Wasp_EdgeBuffer *e = makeBuffer({{2, 3, 4 | D, 5 | D}}, 0);
  struct {
    int32_t x;
    int rule, inside;
  } cases[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 1}, {3, 0, 1}, {4, 0, 1}, {5, 0, 0},
               {2, 1, 1}, {3, 1, 0}, {4, 1, 1}, {9, 1, 0}, {-3, 1, 0}};
  for (auto &c : cases) {
    int r = -1;
    Wasp_EdgeBuffer_hit(c.x, e, c.rule, &r);
    EXPECT_EQ(r, c.inside) << c.x << " rule " << c.rule;
  }
  Wasp_EdgeBuffer_destroy(e);
}

TEST(EdgeBuffer, WalkersMeasureCoverage) {
  Wasp_EdgeBuffer *e = makeBuffer({{2, 6 | D}, {3, 6 | D}, {0, 8 | D}, {}}, 2);
  Wasp_Walker w;
  SetupNonZero4(&w);
  Wasp_WalkCursor cursor[4];
  int32_t distance[4];
  uint8_t flags = 0xF;
  w.first(e->rows, cursor, distance);
  int32_t out = 0;
  w.edge(4, cursor, distance, &flags, &out); // the first pixel: 2 + 1 + 4 + 0 samples
  EXPECT_EQ(out, 7 << 4);
  w.edge(4, cursor, distance, &flags, &out); // 2 + 2 + 4 + 0
  EXPECT_EQ(out, 8 << 4);
  Wasp_EdgeBuffer_destroy(e);
}

TEST(EdgeBuffer, Records) {
  Wasp_EdgeBuffer *e = makeBuffer(std::vector<std::vector<uint32_t>>(80, {8, 16 | D}), 3);
  BoundingBox box;
  Wasp_EdgeBuffer_getBox(e, 3, &box);
  EXPECT_EQ(box.y1 - box.y0, 10);
  Wasp_EdgeBuffer_offset(e, 3, -2);
  Wasp_EdgeBuffer_getBox(e, 3, &box);
  EXPECT_EQ(box.x0, 3);
  EXPECT_EQ(box.y0, -2);
  Wasp_EdgeBuffer *c = Wasp_EdgeBuffer_copy(e);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c->rows, e->rows);
  EXPECT_EQ(c->lastRowGroup - c->rows, e->lastRowGroup - e->rows);
  EXPECT_EQ(c->rows[79][2], 16u | D);
  EXPECT_GE((uint8_t *)c->rows[0], (uint8_t *)c->rows);
  EXPECT_LT((uint8_t *)c->rows[79], (uint8_t *)c->rows + c->size);
  Wasp_EdgeBuffer_destroy(c);
  struct W {
    static int run(void *b) {
      Wasp_EdgeBuffer *c = Wasp_EdgeBuffer_copy((Wasp_EdgeBuffer *)b);
      if (c == nullptr) return 1;
      Wasp_EdgeBuffer_destroy(c);
      return 0;
    }
  };
  Pal_Mem_Test_Report r;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(W::run, e, 0, &r), 0);
  Wasp_EdgeBuffer_destroy(e);
  Wasp_EdgeBuffer_destroy(nullptr);
}

} // namespace

namespace {

std::vector<std::vector<uint32_t>> rowsOf(const Wasp_EdgeBuffer *e) {
  std::vector<std::vector<uint32_t>> out;
  for (int32_t i = 0; i < e->count; i++)
    out.push_back(std::vector<uint32_t>(e->rows[i] + 1, e->rows[i] + 1 + e->rows[i][0]));
  return out;
}

} // namespace

TEST(EdgeBufferSets, IntersectionAndSubtraction) {
  using Rows = std::vector<std::vector<uint32_t>>;
  struct Case {
    Rows a, b;
    int ruleA, ruleB;
    Rows meet, minus;
  } cases[] = {
      // [10, 50) and [30, 70)
      {{{10, 50}}, {{30, 70}}, 1, 1, {{30, 50 | D}}, {{10, 30 | D}}},
      // Itself: its own spans as pairs; nothing left after subtraction.
      {{{10, 20, 40, 50}}, {{10, 20, 40, 50}}, 1, 1, {{10, 20 | D, 40, 50 | D}}, {{}}},
      // Non-zero overlap counted once, minus an even-odd region.
      {{{10, 30 | D, 20, 40 | D}}, {{25, 28}}, 0, 1, {{25, 28 | D}}, {{10, 25 | D, 28, 40 | D}}},
      // A span ending where the other's starts stays whole.
      {{{10, 20}}, {{20, 30}}, 1, 1, {{}}, {{10, 20 | D}}},
  };
  for (const Case &c : cases) {
    // Rows sorted by x, as scan conversion leaves them.
    Rows a = c.a;
    for (auto &r : a)
      std::sort(r.begin(), r.end(), [](uint32_t p, uint32_t q) { return (p & ~D) < (q & ~D); });
    Wasp_EdgeBuffer *ea = makeBuffer(a, 0, c.ruleA), *eb = makeBuffer(c.b, 0, c.ruleB);
    Wasp_EdgeBuffer *r = nullptr;
    ASSERT_EQ(Wasp_EdgeBuffer_intersect(ea, eb, &r, 0), 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->rule, 1);
    EXPECT_EQ(rowsOf(r), c.meet);
    Wasp_EdgeBuffer_destroy(r);
    ASSERT_EQ(Wasp_EdgeBuffer_minus(ea, eb, &r, 0), 0);
    EXPECT_EQ(rowsOf(r), c.minus);
    Wasp_EdgeBuffer_destroy(r);
    Wasp_EdgeBuffer_destroy(ea);
    Wasp_EdgeBuffer_destroy(eb);
  }
}

TEST(EdgeBufferSets, PlacementAndFailures) {
  // Level 1 (S = 128): two rows per pixel row.
  Wasp_EdgeBuffer *a = makeBuffer({{2, 10}, {2, 10}, {2, 10}, {2, 10}}, 1, 1);
  Wasp_EdgeBuffer *b = makeBuffer({{0, 4}, {0, 4}}, 1, 1);
  Wasp_EdgeBuffer *r = (Wasp_EdgeBuffer *)1;
  b->y = 4 * 128; // below a's last row: no common row
  EXPECT_EQ(Wasp_EdgeBuffer_intersect(a, b, &r, 1), 0);
  EXPECT_EQ(r, nullptr);
  ASSERT_EQ(Wasp_EdgeBuffer_minus(a, b, &r, 1), 0);
  EXPECT_EQ(rowsOf(r), (std::vector<std::vector<uint32_t>>(4, {2, 10 | D})));
  Wasp_EdgeBuffer_destroy(r);
  // b one pixel row down and two pixels right: rows 2-3 of a, x rebased.
  b->y = 256;
  b->x0 = 2;
  ASSERT_EQ(Wasp_EdgeBuffer_intersect(a, b, &r, 1), 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->y, 256);
  EXPECT_EQ(r->count, 2);
  EXPECT_EQ(r->x0, 2);
  EXPECT_EQ(rowsOf(r), (std::vector<std::vector<uint32_t>>(2, {0, 4 | D})));
  EXPECT_EQ(r->lastRowGroup, r->rows);
  Wasp_EdgeBuffer_destroy(r);
  ASSERT_EQ(Wasp_EdgeBuffer_minus(a, b, &r, 1), 0);
  EXPECT_EQ(rowsOf(r), (std::vector<std::vector<uint32_t>>{
                           {2, 10 | D}, {2, 10 | D}, {2, 4 | D, 8, 10 | D}, {2, 4 | D, 8, 10 | D}}));
  Wasp_EdgeBuffer_destroy(r);
  // Side by side: no horizontal overlap, empty rows.
  b->x0 = 20;
  b->x1 = 30;
  ASSERT_EQ(Wasp_EdgeBuffer_intersect(a, b, &r, 1), 0);
  EXPECT_GE(r->x0, r->x1);
  EXPECT_EQ(rowsOf(r), (std::vector<std::vector<uint32_t>>(2)));
  Wasp_EdgeBuffer_destroy(r);
  // Every allocation failure: 1, nothing left, *out null.
  for (unsigned long n = 1; n <= 2; n++) {
    size_t before = Pal_Mem_Test_allocatedBytes();
    Pal_Mem_Test_failAllocation(n, 1);
    r = (Wasp_EdgeBuffer *)1;
    EXPECT_EQ(Wasp_EdgeBuffer_minus(a, b, &r, 1), 1);
    EXPECT_EQ(r, nullptr);
    Pal_Mem_Test_failAllocation(n, 1);
    EXPECT_EQ(Wasp_EdgeBuffer_intersect(a, b, &r, 1), 1);
    Pal_Mem_Test_disarm();
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
  }
  Wasp_EdgeBuffer_destroy(a);
  Wasp_EdgeBuffer_destroy(b);
}
