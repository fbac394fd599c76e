// Clip masks: creation from paths, row codes, drawing with skips through
// figures, scaling, packing and their errors.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/clipmask.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/plotter.h"
#include "libraries/rasteriser/rasteriser_slot.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/tests/raster_png.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/rasteriser/wasp_error.h"

namespace {

constexpr int32_t kRes = 96;
constexpr int32_t P = 256;

// A g8 screen (or b5g6r5 with an alpha plane) and a path, with the identity
// tuning table while it lives.
struct Fixture {
  Wasp_Screen *screen = nullptr;
  Wasp_Path *path = nullptr;
  Wasp_Figure figure = {};
  Unidisp_WaspContext dc = {};
  Fixture(int32_t w = 64, int32_t h = 32, int format = Pixel_Format_g8, int alphaPlane = 0) {
    Kelda_Context *ctx = KeldaTest_context();
    started = Rasteriser_slot(ctx)->edgeTuning == nullptr;
    if (started) {
      EXPECT_EQ(Wasp_initialise(ctx), 0);
    }
    Wasp_modifyEdgeTuningLut(ctx, 1.0, 0, 0);
    EXPECT_EQ(Wasp_Screen_createAlphaAllocate(ctx, &screen, w, h, format, kRes, alphaPlane), 0);
    memset(screen->colour.pixels, 0, (size_t)screen->colour.stride * h);
    EXPECT_EQ(Wasp_Path_create(&path, kRes * 256), 0);
    figure.shapeKind = Wasp_FigureShape_Path;
    figure.shape.path.path = path;
    dc.screen = screen;
  }
  ~Fixture() {
    Wasp_Path_destroy(path);
    Wasp_Screen_destroy(screen);
    if (started)
      Wasp_finalise(KeldaTest_context());
    else
      memcpy(Rasteriser_slot(KeldaTest_context())->edgeTuning, Wasp_getDefaultEdgeTuningTable(), 256);
  }
  int started = 0;
  void rect(double x0, double y0, double x1, double y1) {
    double pts[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (int i = 0; i < 4; i++) {
      int32_t x = (int32_t)lround(pts[i][0] * P), y = (int32_t)lround(pts[i][1] * P);
      ASSERT_EQ(i ? Wasp_Path_lineTo(path, x, y) : Wasp_Path_moveTo(path, x, y), 0);
    }
    ASSERT_EQ(Wasp_Path_close(path), 0);
  }
  // Pixel (x, y) of the g8 screen, y up.
  int px(int x, int y) const {
    return screen->colour.pixels[(ptrdiff_t)(screen->colour.height - 1 - y) *
                                     screen->colour.stride + x];
  }
  int draw(Wasp_ClipMask *mask, uint32_t grey, int32_t unit = kRes, int32_t x = 0,
           int32_t y = 0) {
    Wasp_Figure f = {};
    f.shapeKind = Wasp_FigureShape_ClipMask;
    f.shape.clipMask.mask = mask;
    f.shape.clipMask.unit = unit;
    f.shape.clipMask.x = x;
    f.shape.clipMask.y = y;
    f.colourKind = Wasp_FigureSource_Constant;
    f.colour.constant.format = Pixel_Format_g8;
    f.colour.constant.value = grey;
    f.alphaKind = Wasp_FigureSource_Constant;
    f.alpha.constant.format = 1;
    f.alpha.constant.value = 255;
    return Wasp_Figure_display(&f, nullptr, nullptr, &dc);
  }
};

uint32_t codeAt(const Wasp_ClipMask *m, size_t offset) {
  return (uint32_t)m->data[offset] | ((uint32_t)m->data[offset + 1] << 8);
}

// Decodes mask row r (0 = top) into width bytes, -1 where the row ends.
std::vector<int> row(const Wasp_ClipMask *m, int r) {
  std::vector<int> out(m->width, -1);
  int32_t off = m->rowTable[r];
  if (off < 0) return out;
  const uint8_t *p = m->data + off;
  size_t x = 0;
  for (;;) {
    uint32_t code = p[0] | (p[1] << 8);
    p += 2;
    uint32_t cls = (code >> 13) & 3;
    uint32_t n = cls == 3 ? ((code >> 8) & 31) + 1 : code & 0x1FFF;
    for (uint32_t i = 0; i < n && x < out.size(); i++, x++)
      out[x] = cls == 0 ? 255 : cls == 1 ? 0 : cls == 2 ? p[i] : (int)(code & 0xFF);
    if (cls == 2) p += (n + 1) & ~1u;
    if (code & 0x8000) break;
  }
  return out;
}

// A hand-made packed mask from rows of codes (each a list of 16-bit words
// and bytes already laid out); rows with no bytes are empty.
struct HandMask {
  std::vector<uint8_t> block;
  Wasp_ClipMask *mask() { return (Wasp_ClipMask *)block.data(); }
  HandMask(int w, int x, int y, const std::vector<std::vector<uint8_t>> &rows) {
    size_t data = 0;
    for (const auto &r : rows) data += r.size();
    block.assign(sizeof(Wasp_ClipMask) + 4 * rows.size() + data, 0);
    Wasp_ClipMask *m = mask();
    m->width = (uint16_t)w;
    m->height = (uint16_t)rows.size();
    m->x = (int16_t)x;
    m->y = (int16_t)y;
    m->flags = kRes | Wasp_ClipMask_Packed;
    m->rowTable = (int32_t *)(block.data() + sizeof(Wasp_ClipMask));
    m->rowTableBytes = (uint32_t)(4 * rows.size());
    m->data = block.data() + sizeof(Wasp_ClipMask) + 4 * rows.size();
    m->dataBytes = (uint32_t)data;
    size_t at = 0;
    for (size_t i = 0; i < rows.size(); i++) {
      m->rowTable[i] = rows[i].empty() ? Wasp_ClipMask_EmptyRow : (int32_t)at;
      if (!rows[i].empty()) memcpy(m->data + at, rows[i].data(), rows[i].size());
      at += rows[i].size();
    }
  }
};

std::vector<uint8_t> code(uint32_t c) { return {(uint8_t)c, (uint8_t)(c >> 8)}; }
std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

} // namespace

TEST(ClipMask, RectangleGivesOneVerbatimCodePerRow) {
  Fixture f;
  f.rect(3, 2, 13, 6); // 10 × 4 pixels
  Wasp_ClipMask *m = nullptr;
  ASSERT_EQ(Wasp_ClipMask_createFromPath(&m, &f.figure, f.screen, 0, nullptr), 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->width, 10);
  EXPECT_EQ(m->height, 4);
  EXPECT_EQ(m->x, 3);
  EXPECT_EQ(m->y, 2);
  EXPECT_EQ(m->flags, (uint32_t)kRes | Wasp_ClipMask_Packed);
  EXPECT_EQ(m->rowTableBytes, 16u);
  EXPECT_EQ(m->dataBytes, 48u);
  EXPECT_EQ(Wasp_ClipMask_packedSize(m), sizeof(Wasp_ClipMask) + 16 + 48);
  const int32_t table[4] = {36, 24, 12, 0};
  for (int r = 0; r < 4; r++) {
    EXPECT_EQ(m->rowTable[r], table[r]);
    EXPECT_EQ(codeAt(m, (size_t)table[r]), 0xC000u | 10);
    EXPECT_EQ(row(m, r), std::vector<int>(10, 255));
  }
  Wasp_ClipMask_destroy(m);
}

TEST(ClipMask, CreationErrors) {
  Fixture f;
  Wasp_ClipMask *m = (Wasp_ClipMask *)1;
  // No points, and a zero-area path.
  EXPECT_EQ(Wasp_ClipMask_createFromPath(&m, &f.figure, f.screen, 0, nullptr),
            Error_Wasp_PathUnusable);
  EXPECT_EQ(m, nullptr);
  // A box wider than the 16-bit width field.
  f.rect(0, 0, 70000, 1);
  m = (Wasp_ClipMask *)1;
  EXPECT_EQ(Wasp_ClipMask_createFromPath(&m, &f.figure, f.screen, 0, nullptr),
            Error_Wasp_PathUnusable);
  EXPECT_EQ(m, nullptr);
  // A position outside the 16-bit x field.
  Wasp_Path_destroy(f.path);
  ASSERT_EQ(Wasp_Path_create(&f.path, kRes * 256), 0);
  f.figure.shape.path.path = f.path;
  f.rect(40000, 0, 40010, 1);
  EXPECT_EQ(Wasp_ClipMask_createFromPath(&m, &f.figure, f.screen, 0, nullptr),
            Error_Wasp_PathUnusable);
  EXPECT_EQ(m, nullptr);
}

TEST(ClipMask, OutlineEffectsKeepTheShapeMinusItsMovedCopy) {
  Fixture f;
  f.rect(0, 0, 6, 4);
  struct Case {
    int flags;
    int fullRow; // the row (0 = top) left whole
    int column;  // the one column left in the other rows
  } cases[] = {{Wasp_ClipMask_OutlineUpLeft, 3, 5}, {Wasp_ClipMask_OutlineDownRight, 0, 0}};
  for (const Case &c : cases) {
    Wasp_ClipMask *m = nullptr;
    ASSERT_EQ(Wasp_ClipMask_createFromPath(&m, &f.figure, f.screen, c.flags, nullptr), 0);
    ASSERT_EQ(m->width, 6);
    ASSERT_EQ(m->height, 4);
    for (int r = 0; r < 4; r++) {
      std::vector<int> want(6, 0);
      if (r == c.fullRow)
        want.assign(6, 255);
      else
        want[c.column] = 255;
      EXPECT_EQ(row(m, r), want) << "flags " << c.flags << " row " << r;
    }
    Wasp_ClipMask_destroy(m);
  }
  // Other flag values keep the plain shape.
  Wasp_ClipMask *m = nullptr;
  ASSERT_EQ(Wasp_ClipMask_createFromPath(&m, &f.figure, f.screen, 6 | 1, nullptr), 0);
  EXPECT_EQ(row(m, 1), std::vector<int>(6, 255));
  Wasp_ClipMask_destroy(m);
}

TEST(ClipMask, CoveragePassesTheTuningTableOnce) {
  Fixture f;
  f.rect(0, 0, 2.5, 1); // the third pixel half covered
  Wasp_ClipMask *m = nullptr;
  ASSERT_EQ(Wasp_ClipMask_createFromPath(&m, &f.figure, f.screen, 0, nullptr), 0);
  std::vector<int> plain = row(m, 0);
  Wasp_ClipMask_destroy(m);
  EXPECT_EQ(plain, (std::vector<int>{255, 255, 127}));
  uint8_t *t = Rasteriser_slot(KeldaTest_context())->edgeTuning;
  for (int i = 0; i < 256; i++) t[i] = (uint8_t)(255 - i);
  ASSERT_EQ(Wasp_ClipMask_createFromPath(&m, &f.figure, f.screen, 0, nullptr), 0);
  EXPECT_EQ(row(m, 0), (std::vector<int>{0, 0, 128}));
  // Drawing does not tune the stored coverage again.
  ASSERT_EQ(f.draw(m, 255), 0);
  EXPECT_EQ(f.px(0, 0), 0);
  EXPECT_EQ(f.px(2, 0), 128);
  Wasp_ClipMask_destroy(m);
}

TEST(ClipMask, LongRowsSplitIntoVerbatimCodes) {
  Fixture f(64, 8);
  f.rect(0, 0, 9000, 1);
  Wasp_ClipMask *m = nullptr;
  ASSERT_EQ(Wasp_ClipMask_createFromPath(&m, &f.figure, f.screen, 0, nullptr), 0);
  ASSERT_EQ(m->width, 9000);
  EXPECT_EQ(codeAt(m, 0), 0x4000u | 8190);
  EXPECT_EQ(codeAt(m, 8192), 0xC000u | 810);
  EXPECT_EQ(m->dataBytes, 4u + 9000);
  EXPECT_EQ(row(m, 0), std::vector<int>(9000, 255));
  // Drawn from inside the first code across the second.
  ASSERT_EQ(f.draw(m, 200, kRes, -8180, 0), 0);
  for (int x = 0; x < 64; x++) EXPECT_EQ(f.px(x, 0), 200) << x;
  EXPECT_EQ(f.px(0, 1), 0);
  // Scaling keeps the split.
  Wasp_ClipMask *s = nullptr;
  size_t size = 0;
  ASSERT_EQ(Wasp_ClipMask_scale(&s, &size, 1 << 20, m, 0x10000, 0x10000), 0);
  EXPECT_EQ(s->width, 9000);
  EXPECT_EQ(codeAt(s, (size_t)s->rowTable[0]), 0x4000u | 8190);
  std::vector<int> r = row(s, 0);
  EXPECT_EQ(r[0], 255);
  EXPECT_EQ(r[8190], 255);
  EXPECT_EQ(r[8999], 255);
  Pal_Mem_free(s);
  Wasp_ClipMask_destroy(m);
}

TEST(ClipMask, LimitKeepsTheMaskToTheTarget) {
  // A shape 60000 pixels square over a 64 × 32 target: its whole box is too
  // tall to scan-convert, but the part that can be drawn is small.
  Fixture f;
  f.rect(-30000, -30000, 30000, 30000);
  const BoundingBox target = {0, 0, 64, 32};
  Wasp_ClipMask *m = nullptr;
  EXPECT_EQ(Wasp_ClipMask_createFromPath(&m, &f.figure, f.screen, 0, nullptr),
            Error_Wasp_PathUnusable);
  size_t before = Pal_Mem_Test_allocatedBytes();
  ASSERT_EQ(Wasp_ClipMask_createFromPath(&m, &f.figure, f.screen, 0, &target), 0);
  EXPECT_EQ(m->x, 0);
  EXPECT_EQ(m->y, 0);
  EXPECT_EQ(m->width, 64);
  EXPECT_EQ(m->height, 32);
  EXPECT_EQ(Wasp_ClipMask_packedSize(m), sizeof(Wasp_ClipMask) + 32 * 4 + 32 * (2 + 64));
  // The mask and the screen's scan-conversion buffer together stay small.
  EXPECT_LT(Pal_Mem_Test_allocatedBytes() - before, (size_t)64 * 1024);
  for (int r = 0; r < 32; r++) EXPECT_EQ(row(m, r), std::vector<int>(64, 255)) << r;
  Wasp_ClipMask_destroy(m);
  // A shape partly inside a target away from the origin keeps the overlap,
  // outline effects included; a target the shape misses leaves nothing.
  Wasp_Path_destroy(f.path);
  ASSERT_EQ(Wasp_Path_create(&f.path, kRes * 256), 0);
  f.figure.shape.path.path = f.path;
  f.rect(5, 2, 9000, 7000);
  const BoundingBox away = {-20, 4, 40, 20};
  for (int flags : {0, (int)Wasp_ClipMask_OutlineUpLeft, (int)Wasp_ClipMask_OutlineDownRight}) {
    ASSERT_EQ(Wasp_ClipMask_createFromPath(&m, &f.figure, f.screen, flags, &away), 0);
    EXPECT_EQ(m->x, 5);
    EXPECT_EQ(m->y, 4);
    EXPECT_EQ(m->width, 35);
    EXPECT_EQ(m->height, 16);
    // Of the shape's edges only the left one lies inside the target, and
    // only the right-and-down outline keeps it; the row below the target is
    // what takes the bottom row away from the up-and-left outline.
    std::vector<int> want(35, flags ? 0 : 255);
    if (flags == Wasp_ClipMask_OutlineDownRight) want[0] = 255; // the left edge
    EXPECT_EQ(row(m, 0), want) << flags;
    Wasp_ClipMask_destroy(m);
  }
  const BoundingBox missed[] = {{-20, -20, 5, 40}, {0, 7000, 10, 7010}, {10, 10, 10, 20}};
  for (const BoundingBox &b : missed) {
    m = (Wasp_ClipMask *)1;
    EXPECT_EQ(Wasp_ClipMask_createFromPath(&m, &f.figure, f.screen, 0, &b),
              Error_Wasp_PathUnusable);
    EXPECT_EQ(m, nullptr);
  }
}

TEST(ClipMask, LimitedMaskDrawsTheSamePixels) {
  // A slanted, anti-aliased quadrilateral far larger than the screen with
  // one corner on it, and a small diamond hole, drawn through masks made
  // over the whole shape and over the screen or a clip: the pixels must not
  // change, under both rules and every outline effect.
  Fixture f(64, 32);
  auto polygon = [&f](std::initializer_list<std::pair<double, double>> points) {
    int i = 0;
    for (const auto &[x, y] : points) {
      int32_t px = (int32_t)lround(x * P), py = (int32_t)lround(y * P);
      ASSERT_EQ(i++ ? Wasp_Path_lineTo(f.path, px, py) : Wasp_Path_moveTo(f.path, px, py), 0);
    }
    ASSERT_EQ(Wasp_Path_close(f.path), 0);
  };
  polygon({{-700.3, -300.6}, {900.2, -200.4}, {50.7, 30.1}, {-600.5, 500.3}});
  polygon({{20.5, 16.25}, {32.5, 28.75}, {44.75, 16.5}, {32.25, 4.5}});
  const size_t bytes = (size_t)f.screen->colour.stride * 32;
  BoundingBox clip = {9, 3, 51, 27};
  const BoundingBox screenBox = {0, 0, 64, 32};
  for (int flags : {0, (int)Wasp_ClipMask_OutlineUpLeft, (int)Wasp_ClipMask_OutlineDownRight}) {
    for (int rule = 0; rule < 2; rule++) {
      for (const BoundingBox *target : {&screenBox, (const BoundingBox *)&clip}) {
        f.figure.shape.path.fillRule = rule;
        f.dc.clip = target == &clip ? &clip : nullptr;
        Wasp_ClipMask *whole = nullptr, *limited = nullptr;
        ASSERT_EQ(Wasp_ClipMask_createFromPath(&whole, &f.figure, f.screen, flags, nullptr), 0);
        ASSERT_EQ(Wasp_ClipMask_createFromPath(&limited, &f.figure, f.screen, flags, target), 0);
        EXPECT_LE(limited->width, target->x1 - target->x0);
        EXPECT_LE(limited->height, target->y1 - target->y0);
        memset(f.screen->colour.pixels, 0, bytes);
        ASSERT_EQ(f.draw(whole, 255), 0);
        std::vector<uint8_t> want(f.screen->colour.pixels, f.screen->colour.pixels + bytes);
        memset(f.screen->colour.pixels, 0, bytes);
        ASSERT_EQ(f.draw(limited, 255), 0);
        std::vector<uint8_t> got(f.screen->colour.pixels, f.screen->colour.pixels + bytes);
        const std::string where = "flags " + std::to_string(flags) + " rule " +
                                  std::to_string(rule) + " clip " + (f.dc.clip ? "1" : "0");
        EXPECT_EQ(got, want) << where;
        int lit = 0;
        for (uint8_t v : got) lit += v != 0;
        EXPECT_GT(lit, 0) << where;
        Wasp_ClipMask_destroy(whole);
        Wasp_ClipMask_destroy(limited);
      }
    }
  }
  f.dc.clip = nullptr;
}

namespace {

// A plotter that records what the walker asks for: per destination row (the
// cursor points at the row's number), on pixels as 255, off pixels as -1
// and edge coverage as is.
std::vector<std::vector<int>> plotLog;
void logPixels(void **cursor, int n, int value, const uint8_t **cov) {
  std::vector<int> &r = plotLog[*(const int *)cursor[0]];
  for (int i = 0; i < n; i++) r.push_back(cov ? (*cov)[i] : value);
  if (cov) *cov += n;
}
void recSetup(Wasp_PlotterSpans *s, Wasp_PlotWord *, Wasp_PlotWord *) {
  s->on_run = [](void **c, Wasp_PlotWord *, Wasp_PlotWord *, int n) { logPixels(c, n, 255, nullptr); };
  s->off_run = [](void **c, Wasp_PlotWord *, Wasp_PlotWord *, int n) { logPixels(c, n, -1, nullptr); };
  s->edge_run = [](void **c, Wasp_PlotWord *, Wasp_PlotWord *, int n, const uint8_t **cov) {
    logPixels(c, n, 0, cov);
  };
  s->edge_pixel = [](void **c, Wasp_PlotWord *, Wasp_PlotWord *, int v) {
    logPixels(c, 1, v, nullptr);
  };
}
const Wasp_Plotter recorder = {recSetup};

} // namespace

TEST(ClipMask, DrawingSkipsColumnsInsideEveryCodeClass) {
  // Rows (top first): on 5 then verbatim 5; off 2, repeat 4 × 90, on 4;
  // empty; a row whose codes end after 4 pixels.
  HandMask hm(10, 0, 0,
              {cat({code(0x0005), code(0xC005), {10, 20, 30, 40, 50, 0}}),
               cat({code(0x2002), code(0x6000 | (3 << 8) | 90), code(0x8004)}), {},
               cat({code(0xC004), {1, 2, 3, 4}})});
  const Wasp_ClipMask *m = hm.mask();
  struct Case {
    int skip, width;
    std::vector<std::vector<int>> rows; // top first
  } cases[] = {
      {0, 10,
       {{255, 255, 255, 255, 255, 10, 20, 30, 40, 50},
        {-1, -1, 90, 90, 90, 90, 255, 255, 255, 255},
        {},
        {1, 2, 3, 4}}},
      {3, 7,
       {{255, 255, 10, 20, 30, 40, 50}, {90, 90, 90, 255, 255, 255, 255}, {}, {4}}},
      {6, 3, {{20, 30, 40}, {255, 255, 255}, {}, {}}},
      {1, 3, {{255, 255, 255}, {-1, 90, 90}, {}, {2, 3, 4}}},
  };
  int rowIds[4] = {0, 1, 2, 3};
  for (const Case &c : cases) {
    plotLog.assign(4, {});
    Wasp_ClipMask_plot(rowIds, sizeof(int), m->rowTable, m->data, c.skip, c.width, 4, 0, 0, 0,
                       0, &recorder, nullptr, 0);
    EXPECT_EQ(plotLog, c.rows) << "skip " << c.skip;
  }
  // A band starting one row down draws rows 1-2 only.
  plotLog.assign(4, {});
  Wasp_ClipMask_plot(rowIds, sizeof(int), m->rowTable + 1, m->data, 0, 10, 2, 0, 0, 0, 0,
                     &recorder, nullptr, 0);
  EXPECT_EQ(plotLog[0], (std::vector<int>{-1, -1, 90, 90, 90, 90, 255, 255, 255, 255}));
  EXPECT_TRUE(plotLog[1].empty());
}

TEST(ClipMask, PreparationAndHitTests) {
  Fixture f;
  f.rect(0, 0, 4, 4);
  Wasp_ClipMask *m = nullptr;
  ASSERT_EQ(Wasp_ClipMask_createFromPath(&m, &f.figure, f.screen, 0, nullptr), 0);
  // The position is in 1/unit inch, rounded: 48/96 inch at 96 dpi is 48 px,
  // and 10/192 inch is 5 px.
  ASSERT_EQ(f.draw(m, 255, 192, 96, 10), 0);
  EXPECT_EQ(f.px(48, 5), 255);
  EXPECT_EQ(f.px(51, 8), 255);
  EXPECT_EQ(f.px(47, 5), 0);
  EXPECT_EQ(f.px(52, 5), 0);
  EXPECT_EQ(f.px(48, 9), 0);
  EXPECT_EQ(f.px(48, 4), 0);
  // Unit <= 0, another resolution.
  EXPECT_EQ(f.draw(m, 255, 0), Error_BadArgument);
  EXPECT_EQ(f.draw(m, 255, -5), Error_BadArgument);
  Wasp_ClipMask_setResolution(m, 300);
  EXPECT_EQ(m->flags, 300u | Wasp_ClipMask_Packed);
  EXPECT_EQ(f.draw(m, 255), Error_Wasp_ClipMaskResolution);
  Wasp_ClipMask_setResolution(m, kRes);
  // Hit tests never hit; a mask that forbids them says so.
  Wasp_Figure fig = {};
  fig.shapeKind = Wasp_FigureShape_ClipMask;
  fig.shape.clipMask = {m, kRes, 0, 0};
  int hit = 1;
  EXPECT_EQ(Wasp_Figure_checkPoint(&fig, 0, 0, f.screen, 1, 1, &hit), 0);
  EXPECT_EQ(hit, 0);
  m->flags |= Wasp_ClipMask_NoHitTest;
  hit = 1;
  EXPECT_EQ(Wasp_Figure_checkPoint(&fig, 0, 0, f.screen, 1, 1, &hit),
            Error_Wasp_ClipMaskNoHitTest);
  EXPECT_EQ(hit, 0);
  Wasp_ClipMask_destroy(m);
}

TEST(ClipMask, ScalingReducesWithABoxFilter) {
  HandMask full(4, 0, 0, {code(0x8004), code(0x8004), code(0x8004), code(0x8004)});
  Wasp_ClipMask *s = nullptr;
  size_t size = 0;
  ASSERT_EQ(Wasp_ClipMask_scale(&s, &size, 1 << 16, full.mask(), 0x8000, 0x8000), 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->width, 2);
  EXPECT_EQ(s->height, 2);
  EXPECT_EQ(s->flags, (uint32_t)kRes | Wasp_ClipMask_Packed);
  EXPECT_EQ(row(s, 0), (std::vector<int>{255, 255}));
  EXPECT_EQ(row(s, 1), (std::vector<int>{255, 255}));
  EXPECT_EQ(Wasp_ClipMask_packedSize(s) <= size, true);

  // A half-covered column averages; the block is reused when large enough.
  HandMask half(4, 8, -4, {code(0x8002), code(0x8002), code(0x8002), code(0x8002)});
  Wasp_ClipMask *before = s;
  ASSERT_EQ(Wasp_ClipMask_scale(&s, &size, 1 << 16, half.mask(), 0x8000, 0x8000), 0);
  EXPECT_EQ(s, before);
  EXPECT_EQ(s->x, 4);
  EXPECT_EQ(s->y, -2);
  EXPECT_EQ(row(s, 0), (std::vector<int>{255, 0}));

  // Too large for the limit: 268 and the block as it was.
  uint8_t saved[64];
  memcpy(saved, s, sizeof saved);
  EXPECT_EQ(Wasp_ClipMask_scale(&s, &size, 16, full.mask(), 0x8000, 0x8000),
            Error_Wasp_ClipMaskTooLarge);
  EXPECT_EQ(s, before);
  EXPECT_EQ(memcmp(saved, s, sizeof saved), 0);

  // An empty mask scales to an empty mask; factors above 1.0 are refused.
  HandMask empty(0, 0, 0, {});
  ASSERT_EQ(Wasp_ClipMask_scale(&s, &size, 1 << 16, empty.mask(), 0x8000, 0x8000), 0);
  EXPECT_EQ(s->width, 0);
  EXPECT_EQ(s->height, 0);
  EXPECT_EQ(s->data, nullptr);
  EXPECT_EQ(Wasp_ClipMask_scale(&s, &size, 1 << 16, full.mask(), 0x20000, 0x8000),
            Error_BadArgument);
  Pal_Mem_free(s);
}

TEST(ClipMask, ScaledMaskKeepsTheShapeAndDraws) {
  Fixture f(96, 64);
  // A ring: an outline with a hole, drawn as a 48 × 48 mask then halved.
  for (int pass = 0; pass < 2; pass++) {
    double r = pass ? 14 : 24;
    for (int i = 0; i <= 64; i++) {
      double a = (pass ? -1 : 1) * i * 2 * M_PI / 64;
      int32_t x = (int32_t)lround((24 + r * cos(a)) * P), y = (int32_t)lround((24 + r * sin(a)) * P);
      ASSERT_EQ(i ? Wasp_Path_lineTo(f.path, x, y) : Wasp_Path_moveTo(f.path, x, y), 0);
    }
    ASSERT_EQ(Wasp_Path_close(f.path), 0);
  }
  Wasp_ClipMask *m = nullptr;
  ASSERT_EQ(Wasp_ClipMask_createFromPath(&m, &f.figure, f.screen, 0, nullptr), 0);
  Wasp_ClipMask *s = nullptr;
  size_t size = 0;
  ASSERT_EQ(Wasp_ClipMask_scale(&s, &size, 1 << 20, m, 0x8000, 0x8000), 0);
  EXPECT_EQ(s->width, 24);
  EXPECT_EQ(s->height, 24);
  ASSERT_EQ(f.draw(m, 255, kRes, 0, 8), 0);
  ASSERT_EQ(f.draw(s, 160, kRes, 56, 20), 0);
  EXPECT_EQ(f.px(24, 32), 0);      // the full ring's hole
  EXPECT_EQ(f.px(24, 8 + 5), 255); // its band
  EXPECT_EQ(f.px(56 + 12, 20 + 12), 0);
  EXPECT_EQ(f.px(56 + 12, 20 + 2), 160);
  // Packing a copy gives the same rows.
  std::vector<uint8_t> block(Wasp_ClipMask_packedSize(s) + 16);
  Wasp_ClipMask *packed = (Wasp_ClipMask *)block.data();
  Wasp_ClipMask_pack(packed, s);
  EXPECT_NE(packed->flags & Wasp_ClipMask_Packed, 0u);
  for (int r = 0; r < 24; r++) EXPECT_EQ(row(packed, r), row(s, r));
  rasterWritePng(&f.screen->colour, "clipmask_ring.png");
  Pal_Mem_free(s);
  Wasp_ClipMask_destroy(m);
}

TEST(ClipMask, AllocationFailuresEndCleanly) {
  Fixture f;
  f.rect(1, 1, 20, 9);
  auto workload = [](void *data) -> int {
    Fixture *fx = (Fixture *)data;
    Wasp_Screen_releaseEdgeBuffer(fx->screen);
    Wasp_ClipMask *m = nullptr;
    int err = Wasp_ClipMask_createFromPath(&m, &fx->figure, fx->screen,
                                           Wasp_ClipMask_OutlineDownRight, nullptr);
    if (!err) {
      Wasp_ClipMask *s = nullptr;
      size_t size = 0;
      err = Wasp_ClipMask_scale(&s, &size, 1 << 20, m, 0xC000, 0x8000);
      if (!err) err = fx->draw(s, 255, kRes, 0, 0) ? -1 : 0;
      Pal_Mem_free(s);
    }
    Wasp_ClipMask_destroy(m);
    Wasp_Screen_releaseEdgeBuffer(fx->screen);
    Wasp_Screen_releaseBuffer(fx->screen, 2);
    return err;
  };
  Pal_Mem_Test_Report report = {};
  EXPECT_EQ(Pal_Mem_Test_everyFailure(workload, &f, 0, &report), 0)
      << report.failedAt << " fault " << report.fault;
}

TEST(ClipMask, FiguresWithEverySourceKind) {
  // A 6 × 4 mask at (2, 3) on b5g6r5 screens with and without an alpha
  // plane, from a constant or bitmap colour through a constant or g8 mask
  // alpha; pixels outside the mask stay as they were.
  for (int plane : {0, 1}) {
    Fixture f(12, 10, Pixel_Format_b5g6r5, plane);
    f.rect(2, 3, 8, 7);
    Wasp_ClipMask *m = nullptr;
    ASSERT_EQ(Wasp_ClipMask_createFromPath(&m, &f.figure, f.screen, 0, nullptr), 0);
    Wasp_Bitmap *colour = nullptr, *alpha = nullptr;
    ASSERT_EQ(Wasp_Bitmap_create(&colour, 12, 10, Pixel_Format_b5g6r5, kRes), 0);
    ASSERT_EQ(Wasp_Bitmap_create(&alpha, 12, 10, Pixel_Format_g8, kRes), 0);
    for (int r = 0; r < 10; r++) {
      for (int x = 0; x < 12; x++) ((uint16_t *)(colour->pixels + r * colour->stride))[x] = 0x07E0;
      memset(alpha->pixels + r * alpha->stride, 255, 12);
    }
    for (int colourKind : {Wasp_FigureSource_Constant, Wasp_FigureSource_Bitmap}) {
      for (int alphaKind : {Wasp_FigureSource_Constant, Wasp_FigureSource_Bitmap}) {
        memset(f.screen->colour.pixels, 0, (size_t)f.screen->colour.stride * 10);
        Wasp_Figure fig = {};
        fig.shapeKind = Wasp_FigureShape_ClipMask;
        fig.shape.clipMask = {m, kRes, 0, 0};
        fig.colourKind = colourKind;
        if (colourKind == Wasp_FigureSource_Constant)
          fig.colour.constant = {Pixel_Format_r8g8b8x8, 0x00FF00};
        else
          fig.colour.bitmap = {colour, 0, 0};
        fig.alphaKind = alphaKind;
        if (alphaKind == Wasp_FigureSource_Constant)
          fig.alpha.constant = {1, 255};
        else
          fig.alpha.bitmap = {alpha, 0, 0};
        ASSERT_EQ(Wasp_Figure_display(&fig, nullptr, nullptr, &f.dc), 0)
            << plane << colourKind << alphaKind;
        auto px = [&](int x, int y) {
          return ((const uint16_t *)(f.screen->colour.pixels +
                                     (ptrdiff_t)(9 - y) * f.screen->colour.stride))[x];
        };
        EXPECT_EQ(px(2, 3), 0x07E0) << plane << colourKind << alphaKind;
        EXPECT_EQ(px(7, 6), 0x07E0);
        EXPECT_EQ(px(1, 3), 0);
        EXPECT_EQ(px(8, 6), 0);
        EXPECT_EQ(px(2, 7), 0);
        EXPECT_EQ(px(2, 2), 0);
      }
    }
    Wasp_Bitmap_destroy(colour);
    Wasp_Bitmap_destroy(alpha);
    Wasp_ClipMask_destroy(m);
  }
}
