// Scan conversion: paths into edge buffers, checked through the coverage
// they give and drawn into a grey screen.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "libraries/rasteriser/wasp_error.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/edgebuffer.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/plotter.h"
#include "libraries/rasteriser/scanconv.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/tests/raster_png.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/core/tests/support/test_support.h"

namespace {

constexpr int32_t kRes = 96;
constexpr int32_t P = 256; // one pixel in path units (path resolution = screen's × 256)

struct Fixture {
  Wasp_Screen *screen = nullptr;
  Wasp_Path *path = nullptr;
  Wasp_Figure figure = {};
  Fixture(int32_t w = 64, int32_t h = 64) {
    EXPECT_EQ(Wasp_Screen_createAlphaAllocate(KeldaTest_context(), &screen, w, h,
                                              Pixel_Format_g8, kRes, 0),
              0);
    EXPECT_EQ(Wasp_Path_create(&path, kRes * 256), 0);
    figure.shapeKind = Wasp_FigureShape_Path;
    figure.shape.path.path = path;
  }
  ~Fixture() {
    Wasp_Path_destroy(path);
    Wasp_Screen_destroy(screen);
  }
  void polygon(const std::vector<std::pair<double, double>> &pts) {
    ASSERT_EQ(Wasp_Path_moveTo(path, (int32_t)lround(pts[0].first * P),
                               (int32_t)lround(pts[0].second * P)),
              0);
    for (size_t i = 1; i < pts.size(); i++)
      ASSERT_EQ(Wasp_Path_lineTo(path, (int32_t)lround(pts[i].first * P),
                                 (int32_t)lround(pts[i].second * P)),
                0);
  }
};

// Coverage of pixel row `row` (0 = the buffer's top), identity tuning.
std::vector<int> coverageRow(const Wasp_EdgeBuffer *e, int level, int row, int width) {
  std::vector<int> out;
  std::vector<uint8_t> c(width + 8);
  Wasp_CoverageFn fn = Wasp_Coverage_get(level, e->rule);
  fn(c.data(), e->rows + ((int64_t)row << level), 0, width);
  for (int i = 0; i < width; i++) out.push_back(c[i]);
  return out;
}

// Draws a buffer in white into the grey screen (y-up), identity tuning.
void draw(Wasp_Screen *s, const Wasp_EdgeBuffer *e, int level) {
  BoundingBox b;
  Wasp_EdgeBuffer_getBox(e, level, &b);
  uint8_t tuning[256];
  for (int i = 0; i < 256; i++) tuning[i] = (uint8_t)i;
  uint8_t colour = 255, alpha = 255;
  std::vector<uint8_t> row(b.x1 - b.x0 + 8);
  uint8_t *dst = (uint8_t *)s->colour.pixels + (ptrdiff_t)(s->colour.height - b.y1) *
                                                   s->colour.stride + b.x0;
  ASSERT_EQ(Wasp_EdgeBuffer_display(dst, s->colour.stride, (uintptr_t)&colour, 0,
                                    (uintptr_t)&alpha, 0, 0, b.x1 - b.x0, b.y1 - b.y0, e, e->rule,
                                    level, &Wasp_Plotter_g8_g8_c_g8_v, tuning, nullptr, 0,
                                    row.data()),
            0);
}

} // namespace

TEST(ScanConvert, RenderLineRowsAndDirections) {
  // Level 3 (S = 32, samples at 16 + 32i); four rows of 4 words each.
  uint32_t store[4][4] = {};
  uint32_t *rows[4] = {store[0], store[1], store[2], store[3]};
  struct Case {
    int64_t x0, y0, x1, y1;
    std::vector<int> counts;
    uint32_t first; // the first intercept of the first written row
  } cases[] = {
      {64, 0, 64, 128, {1, 1, 1, 1}, 2},                        // vertical, downwards: +
      {64, 128, 64, 0, {1, 1, 1, 1}, 2 | 0x80000000u},          // upwards: direction flag
      {0, 40, 500, 40, {0, 0, 0, 0}, 0},                        // horizontal: nothing
      {64, 16, 64, 48, {0, 1, 0, 0}, 2},                        // vertex on a sample line: once
      {64, -500, 64, -10, {0, 0, 0, 0}, 0},                     // above row 0
      {64, 200, 64, 900, {0, 0, 0, 0}, 0},                      // below the last row
      {64, 100, 64, 10000, {0, 0, 0, 1}, 2},                    // crossing the bottom
      {0, 0, 128, 128, {1, 1, 1, 1}, 0},                        // diagonal
  };
  for (const Case &c : cases) {
    memset(store, 0, sizeof store);
    Wasp_renderLine(c.x0, c.y0, c.x1, c.y1, rows, 4, 5);
    std::vector<int> counts;
    for (auto &r : store) counts.push_back((int)r[0]);
    EXPECT_EQ(counts, c.counts) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
    for (auto &r : store)
      if (r[0]) {
        EXPECT_EQ(r[1], c.first);
        break;
      }
  }
}

// Rows of every order a path gives: in order (a table's rules), nearly in
// order, reversed and shuffled (too many moves for sorting by insertion),
// each long enough to reach past the insertion budget. Every row comes out
// in x order with the same intercepts, directions kept.
TEST(ScanConvert, SortsEveryRowOfInterceptsByX) {
  const uint32_t down = (uint32_t)Wasp_Intercept_Down;
  std::vector<std::vector<uint32_t>> cases;
  std::vector<uint32_t> up, near, reversed, shuffled;
  for (uint32_t i = 0; i < 300; i++) {
    up.push_back(i * 3 | (i & 1 ? down : 0));
    near.push_back((i ^ 1) * 3);
    reversed.push_back((299 - i) * 5 | (i % 3 == 0 ? down : 0));
    shuffled.push_back((i * 7919u) % 1009u | (i & 2 ? down : 0));
  }
  cases = {up, near, reversed, shuffled, {}, {7}, {9 | down, 9, 9 | down, 2}};
  std::vector<std::vector<uint32_t>> storage;
  std::vector<uint32_t *> rows;
  for (const auto &c : cases) {
    std::vector<uint32_t> row = {(uint32_t)c.size()};
    row.insert(row.end(), c.begin(), c.end());
    storage.push_back(row);
  }
  for (auto &s : storage) rows.push_back(s.data());
  Wasp_sortIntercepts(rows.data(), (int32_t)rows.size());
  for (size_t r = 0; r < cases.size(); r++) {
    std::vector<uint32_t> got(storage[r].begin() + 1, storage[r].end()), want = cases[r];
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end(), [](uint32_t a, uint32_t b) {
      return (a & (uint32_t)Wasp_Intercept_XMask) < (b & (uint32_t)Wasp_Intercept_XMask);
    })) << "row " << r;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << "row " << r;
  }
}

TEST(ScanConvert, SquareCoverageAtLevels) {
  for (int level : {0, 3}) {
    Fixture f;
    f.polygon({{1, 1}, {5, 1}, {5, 4}, {1, 4}}); // left open: the walk closes it
    f.figure.shape.path.level = level;
    Wasp_EdgeBuffer *e = nullptr;
    ASSERT_EQ(Wasp_EdgeBuffer_createFromPath(&e, &f.figure, f.screen, nullptr), 0);
    BoundingBox b;
    Wasp_EdgeBuffer_getBox(e, level, &b);
    EXPECT_EQ(b.x0, 1);
    EXPECT_EQ(b.y0, 1);
    EXPECT_EQ(b.x1, 5);
    EXPECT_EQ(b.y1, 4);
    EXPECT_EQ(f.screen->buffers[0], nullptr); // the block went to the buffer
    for (int r = 0; r < 3; r++)
      EXPECT_EQ(coverageRow(e, level, r, 4), (std::vector<int>{255, 255, 255, 255})) << level;
    Wasp_EdgeBuffer_destroy(e);
  }
}

TEST(ScanConvert, LimitedBufferKeepsTheCoverageInsideTheLimit) {
  // A slanted triangle thousands of pixels across with a small hole, whole
  // and within a box on the screen: the limited buffer covers only the box,
  // and its coverage there is the whole buffer's, under both rules.
  Fixture f;
  f.polygon({{-3000.3, -2000.7}, {4000.6, -1500.2}, {200.4, 3000.9}});
  ASSERT_EQ(Wasp_Path_close(f.path), 0);
  f.polygon({{20.5, 10.25}, {30.25, 25.5}, {40.75, 12.5}});
  f.figure.shape.path.level = 3;
  const BoundingBox limit = {10, 5, 50, 30};
  for (int rule : {0, 1}) {
    f.figure.shape.path.fillRule = rule;
    Wasp_EdgeBuffer *whole = nullptr, *part = nullptr;
    ASSERT_EQ(Wasp_EdgeBuffer_createFromPath(&whole, &f.figure, f.screen, nullptr), 0);
    ASSERT_EQ(Wasp_EdgeBuffer_createFromPath(&part, &f.figure, f.screen, &limit), 0);
    BoundingBox w, b;
    Wasp_EdgeBuffer_getBox(whole, 3, &w);
    Wasp_EdgeBuffer_getBox(part, 3, &b);
    EXPECT_EQ(b.x0, 10);
    EXPECT_EQ(b.y0, 5);
    EXPECT_EQ(b.x1, 50);
    EXPECT_EQ(b.y1, 30);
    EXPECT_EQ(part->count, 25 * 8);
    EXPECT_LT(part->size * 100, whole->size);
    Wasp_CoverageFn fn = Wasp_Coverage_get(3, rule);
    for (int r = 0; r < 25; r++) {
      uint8_t want[48] = {}, got[48] = {};
      fn(want, whole->rows + (int64_t)(r + b.y0 - w.y0) * 8, b.x0 - w.x0, 40);
      fn(got, part->rows + (int64_t)r * 8, 0, 40);
      EXPECT_EQ(memcmp(want, got, 40), 0) << "rule " << rule << " row " << r;
    }
    Wasp_EdgeBuffer_destroy(whole);
    Wasp_EdgeBuffer_destroy(part);
  }
  // A limit the shape misses: nothing, without an error.
  const BoundingBox away = {5000, 0, 5100, 10};
  Wasp_EdgeBuffer *e = (Wasp_EdgeBuffer *)1;
  EXPECT_EQ(Wasp_EdgeBuffer_createFromPath(&e, &f.figure, f.screen, &away), 0);
  EXPECT_EQ(e, nullptr);
}

TEST(ScanConvert, HalfPixelEdgesAndRules) {
  Fixture f;
  // A square from 0.5 to 2.5: half coverage at the sides at level 3.
  f.polygon({{0.5, 0}, {2.5, 0}, {2.5, 1}, {0.5, 1}});
  ASSERT_EQ(Wasp_Path_close(f.path), 0);
  // The same square again: non-zero keeps it, even-odd cancels it.
  f.polygon({{0.5, 0}, {2.5, 0}, {2.5, 1}, {0.5, 1}});
  f.figure.shape.path.level = 3;
  for (int rule : {0, 1}) {
    f.figure.shape.path.fillRule = rule;
    Wasp_EdgeBuffer *e = nullptr;
    ASSERT_EQ(Wasp_EdgeBuffer_createFromPath(&e, &f.figure, f.screen, nullptr), 0);
    EXPECT_EQ(e->rule, rule);
    std::vector<int> want = rule ? std::vector<int>{0, 0, 0} : std::vector<int>{128, 255, 128};
    std::vector<int> got = coverageRow(e, 3, 0, 3);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(got[i], want[i], 1) << rule << " " << i;
    Wasp_EdgeBuffer_destroy(e);
  }
}

TEST(ScanConvert, GapIsAnEdgeWhenFilled) {
  Fixture f;
  ASSERT_EQ(Wasp_Path_moveTo(f.path, 0, 0), 0);
  ASSERT_EQ(Wasp_Path_lineTo(f.path, 4 * P, 0), 0);
  ASSERT_EQ(Wasp_Path_gapTo(f.path, 4 * P, 2 * P), 0);
  ASSERT_EQ(Wasp_Path_lineTo(f.path, 0, 2 * P), 0);
  ASSERT_EQ(Wasp_Path_close(f.path), 0);
  Wasp_EdgeBuffer *e = nullptr;
  ASSERT_EQ(Wasp_EdgeBuffer_createFromPath(&e, &f.figure, f.screen, nullptr), 0);
  EXPECT_EQ(coverageRow(e, 0, 0, 4), (std::vector<int>{255, 255, 255, 255}));
  Wasp_EdgeBuffer_destroy(e);
}

TEST(ScanConvert, UnusablePaths) {
  {
    Fixture f; // no points
    Wasp_EdgeBuffer *e = (Wasp_EdgeBuffer *)1;
    EXPECT_EQ(Wasp_EdgeBuffer_createFromPath(&e, &f.figure, f.screen, nullptr),
              Error_Wasp_PathUnusable);
    EXPECT_EQ(e, nullptr);
  }
  {
    Fixture f; // horizontal only: an empty box
    f.polygon({{0, 3}, {10, 3}});
    Wasp_EdgeBuffer *e = nullptr;
    EXPECT_EQ(Wasp_EdgeBuffer_createFromPath(&e, &f.figure, f.screen, nullptr),
              Error_Wasp_PathUnusable);
  }
  {
    Fixture f; // taller than 65536 sub-rows at level 3
    f.polygon({{0, 0}, {4, 0}, {4, 8193}, {0, 8193}});
    f.figure.shape.path.level = 3;
    Wasp_EdgeBuffer *e = nullptr;
    EXPECT_EQ(Wasp_EdgeBuffer_createFromPath(&e, &f.figure, f.screen, nullptr),
              Error_Wasp_PathUnusable);
    f.figure.shape.path.level = 2; // 32772 sub-rows: fine
    ASSERT_EQ(Wasp_EdgeBuffer_createFromPath(&e, &f.figure, f.screen, nullptr), 0);
    EXPECT_EQ(e->count, 8193 * 4);
    Wasp_EdgeBuffer_destroy(e);
  }
  {
    Fixture f; // a screen resolution of 0 draws nothing
    f.polygon({{0, 0}, {4, 0}, {4, 4}});
    f.screen->colour.resolution = 0;
    Wasp_EdgeBuffer *e = nullptr;
    EXPECT_EQ(Wasp_EdgeBuffer_createFromPath(&e, &f.figure, f.screen, nullptr),
              Error_Wasp_PathUnusable);
  }
}

TEST(ScanConvert, HostileCoordinatesStayBounded) {
  Fixture f;
  // Tall edges far outside the rows, and coordinates near ±2^31.
  ASSERT_EQ(Wasp_Path_moveTo(f.path, INT32_MIN + 5, INT32_MIN + 7), 0);
  ASSERT_EQ(Wasp_Path_lineTo(f.path, INT32_MAX - 3, INT32_MAX - 1), 0);
  ASSERT_EQ(Wasp_Path_lineTo(f.path, 3 * P, INT32_MAX), 0);
  ASSERT_EQ(Wasp_Path_lineTo(f.path, INT32_MIN, 2 * P), 0);
  for (int level = 0; level < 4; level++) {
    f.figure.shape.path.level = level;
    Wasp_EdgeBuffer eb = {};
    Wasp_FigurePrepared prepared = {};
    BoundingBox clip = {0, 0, 64, 64};
    int err = Wasp_createEBFromPath(&eb, &f.figure, f.screen, &clip, &prepared);
    EXPECT_TRUE(err == 0 || err == Error_Wasp_PathUnusable) << err;
    if (err == 0) {
      for (int32_t r = 0; r < eb.count; r++) EXPECT_LE(eb.rows[r][0], 8u);
    }
  }
}

TEST(ScanConvert, ManyTallEdgesDrawWithinTheCapAndGiveTheMemoryBack) {
  // 30,000 edges, each crossing every row of the screen and far beyond.
  Fixture f;
  for (int i = 0; i < 30000; i++) {
    int32_t x = (i % 60 + 2) * P + i % 7, y = (i & 1) ? 4000000 * P / 256 : -4000000 * P / 256;
    ASSERT_EQ(i ? Wasp_Path_lineTo(f.path, x, y) : Wasp_Path_moveTo(f.path, x, y), 0);
  }
  Wasp_Figure fig = f.figure;
  fig.colourKind = Wasp_FigureSource_Constant;
  fig.colour.constant = {Pixel_Format_g8, 255};
  fig.alphaKind = Wasp_FigureSource_Constant;
  fig.alpha.constant = {1, 255};
  Unidisp_WaspContext dc = {};
  dc.screen = f.screen;
  // After the first drawing the screen keeps only its grown work path and
  // span buffer: every later drawing ends where it began.
  size_t settled = 0;
  for (int level : {0, 3}) {
    for (int rule = 0; rule < 2; rule++) {
      fig.shape.path.level = level;
      fig.shape.path.fillRule = rule;
      int err = Wasp_Figure_display(&fig, nullptr, nullptr, &dc);
      EXPECT_TRUE(err == 0 || err == Error_OutOfMemory) << level << " " << err;
      EXPECT_LE(f.screen->bufferSizes[0], (size_t)Wasp_ScanConvert_MaxBytes);
      Wasp_Screen_releaseEdgeBuffer(f.screen);
      EXPECT_EQ(f.screen->buffers[0], nullptr);
      if (!settled) settled = Pal_Mem_Test_allocatedBytes();
      EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), settled) << level << " " << rule;
    }
  }
}

// With the window it reads set, a row keeps only what the fill rule sees
// of the intercepts outside it and at each x: 1,001 rectangles of
// alternating turn, far wider than the screen, leave a few intercepts a row
// instead of 2,002, and the coverage is the same as without the window.
TEST(ScanConvert, AWindowKeepsOnlyWhatItsRowsShow) {
  Fixture f;
  for (int i = 0; i < 1001; i++) {
    double l = -100000, r = 100000;
    if (i % 2) f.polygon({{l, 10}, {r, 10}, {r, 20}, {l, 20}});
    else f.polygon({{l, 10}, {l, 20}, {r, 20}, {r, 10}});
    ASSERT_EQ(Wasp_Path_close(f.path), 0);
  }
  f.polygon({{30.5, 40}, {34, 40}, {34, 44}, {30.5, 44}});
  for (int level : {0, 3}) {
    for (int rule : {0, 1}) {
      f.figure.shape.path.level = level;
      f.figure.shape.path.fillRule = rule;
      Wasp_FigurePrepared prepared = {};
      BoundingBox clip = {0, 0, 64, 64};
      ASSERT_EQ(Wasp_Path_prepare(&f.figure, f.screen, 0, 0, &prepared, &clip, nullptr), 0);
      const int32_t xOffset = (int32_t)(intptr_t)prepared.shape[4], width = clip.x1 - clip.x0;
      const int32_t height = clip.y1 - clip.y0;
      std::vector<std::vector<uint8_t>> coverage[2];
      uint32_t widest[2] = {0, 0};
      for (int windowed = 0; windowed < 2; windowed++) {
        Wasp_EdgeBuffer e = {};
        e.count = height << level;
        if (windowed) e.x0 = xOffset, e.x1 = xOffset + width;
        ASSERT_EQ(Wasp_Path_scanConvert(prepared.shape, &e), 0);
        for (int32_t r = 0; r < e.count; r++) widest[windowed] = std::max(widest[windowed], e.rows[r][0]);
        Wasp_CoverageFn fn = Wasp_Coverage_get(level, e.rule);
        for (int32_t row = 0; row < height; row++) {
          std::vector<uint8_t> c(width + 8);
          fn(c.data(), e.rows + ((int64_t)row << level), xOffset, width);
          c.resize(width);
          coverage[windowed].push_back(c);
        }
        Wasp_Screen_releaseEdgeBuffer(f.screen);
      }
      EXPECT_EQ(coverage[0], coverage[1]) << level << " " << rule;
      EXPECT_GE(widest[0], 2002u);
      EXPECT_LE(widest[1], 4u) << level << " " << rule;
      // The band and the square are drawn.
      int full = 0;
      for (auto &row : coverage[1])
        for (uint8_t v : row) full += v == 255;
      EXPECT_EQ(full, 10 * 64 + 3 * 4) << level << " " << rule;
    }
  }
}

// A stroke width scaled up with a large transform saturates instead of
// wrapping: 4 units under a scale of 16,384 is a stroke far wider than the
// line is long, not one of no width.
TEST(ScanConvert, ScaledStrokeWidthsSaturate) {
  Fixture f;
  ASSERT_EQ(Wasp_Path_moveTo(f.path, 0, 0), 0);
  ASSERT_EQ(Wasp_Path_lineTo(f.path, 10 * P, 0), 0);
  Wasp_Transform t = {1 << 30, 0, 0, 1 << 30, 0, 0};
  f.figure.shape.path.transform = &t;
  f.figure.shape.path.stroked = 1;
  f.figure.shape.path.stroke = {WASP_STROKE_FLAGS(0, 0, 0), 1 << 18, 0, 0, 0, nullptr};
  BoundingBox box;
  ASSERT_EQ(Wasp_Path_getRenderBox(nullptr, &f.figure, kRes, &box), 0);
  EXPECT_GT((int64_t)box.y1 - box.y0, (int64_t)box.x1 - box.x0);
}

TEST(ScanConvert, AllocationFailuresEndCleanly) {
  Fixture f;
  f.polygon({{1, 1}, {30, 2}, {12, 40}});
  f.figure.shape.path.level = 3;
  auto workload = [](void *data) -> int {
    Fixture *fx = (Fixture *)data;
    Wasp_Screen_releaseBuffer(fx->screen, 0);
    Wasp_EdgeBuffer *e = nullptr;
    int err = Wasp_EdgeBuffer_createFromPath(&e, &fx->figure, fx->screen, nullptr);
    if (err) {
      Wasp_Screen_releaseBuffer(fx->screen, 0);
      return e == nullptr ? err : -1;
    }
    Wasp_EdgeBuffer_destroy(e);
    return 0;
  };
  Pal_Mem_Test_Report report = {};
  EXPECT_EQ(Pal_Mem_Test_everyFailure(workload, &f, 0, &report), 0) << report.failedAt;
}

TEST(ScanConvert, DrawsFiguresIntoAScreen) {
  Fixture f(128, 96);
  memset(f.screen->colour.pixels, 0, (size_t)f.screen->colour.stride * 96);
  // A five-pointed star, self-intersecting: even-odd leaves its centre empty.
  std::vector<std::pair<double, double>> star;
  for (int i = 0; i < 5; i++) {
    double a = M_PI / 2 + i * 4 * M_PI / 5;
    star.push_back({32 + 28 * cos(a), 48 + 28 * sin(a)});
  }
  for (int rule : {0, 1}) {
    Wasp_Path_clear(f.path);
    for (auto &p : star) p.first += rule * 62;
    f.polygon(star);
    for (auto &p : star) p.first -= rule * 62;
    f.figure.shape.path.level = 3;
    f.figure.shape.path.fillRule = rule;
    Wasp_EdgeBuffer *e = nullptr;
    ASSERT_EQ(Wasp_EdgeBuffer_createFromPath(&e, &f.figure, f.screen, nullptr), 0);
    draw(f.screen, e, 3);
    Wasp_EdgeBuffer_destroy(e);
  }
  // A circle from four cubic quarters, below the stars.
  Wasp_Path_clear(f.path);
  const int32_t cx = 64 * P, cy = 10 * P, r = 8 * P, k = (int32_t)(0.5523 * r);
  ASSERT_EQ(Wasp_Path_moveTo(f.path, cx + r, cy), 0);
  ASSERT_EQ(Wasp_Path_bezierTo(f.path, cx + r, cy + k, cx + k, cy + r, cx, cy + r), 0);
  ASSERT_EQ(Wasp_Path_bezierTo(f.path, cx - k, cy + r, cx - r, cy + k, cx - r, cy), 0);
  ASSERT_EQ(Wasp_Path_bezierTo(f.path, cx - r, cy - k, cx - k, cy - r, cx, cy - r), 0);
  ASSERT_EQ(Wasp_Path_bezierTo(f.path, cx + k, cy - r, cx + r, cy - k, cx + r, cy), 0);
  f.figure.shape.path.fillRule = 0;
  Wasp_EdgeBuffer *e = nullptr;
  ASSERT_EQ(Wasp_EdgeBuffer_createFromPath(&e, &f.figure, f.screen, nullptr), 0);
  draw(f.screen, e, 3);
  Wasp_EdgeBuffer_destroy(e);
  const uint8_t *px = (const uint8_t *)f.screen->colour.pixels;
  auto at = [&](int x, int y) { return px[(ptrdiff_t)(95 - y) * f.screen->colour.stride + x]; };
  EXPECT_EQ(at(32, 48), 255);      // non-zero star: centre filled
  EXPECT_EQ(at(94, 48), 0);        // even-odd star: centre empty
  EXPECT_EQ(at(32, 72), 255);      // a point's inside
  EXPECT_EQ(at(64, 10), 255);      // the circle's centre
  EXPECT_EQ(at(64 + 7, 10 + 7), 0); // outside the circle, inside its box
  EXPECT_EQ(rasterWritePng(&f.screen->colour, "scanconv_figures.png"), 0);
}
