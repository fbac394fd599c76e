// Run-length images: the codes written for the named rows, the transparency
// test and its cache, drawing against a per-pixel reference (inside and half
// outside the screen, with and without an alpha plane), the missing plotter,
// copies and allocation failures.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <random>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/plotter_spread.h"
#include "libraries/rasteriser/tests/raster_png.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/squim.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/rasteriser/wasp_cpu.h"

namespace {

struct Layer {
  Wasp_Bitmap *colour = nullptr, *alpha = nullptr;
  Layer(int w, int h) {
    EXPECT_EQ(Wasp_Bitmap_create(&colour, w, h, 5, 1), 0);
    EXPECT_EQ(Wasp_Bitmap_create(&alpha, w, h, 1, 1), 0);
  }
  ~Layer() {
    Wasp_Bitmap_destroy(colour);
    Wasp_Bitmap_destroy(alpha);
  }
  uint16_t &c(int x, int y) { return *(uint16_t *)(void *)Wasp_Bitmap_pixelAt(colour, x, y); }
  uint8_t &a(int x, int y) { return *Wasp_Bitmap_pixelAt(alpha, x, y); }
};

// The bytes of row y's codes, end code included, walked by the layout; empty
// for a row entry of −1.
std::vector<uint8_t> rowCodes(const Wasp_Squim *s, int y) {
  const uint8_t *b = (const uint8_t *)s;
  int32_t offset;
  memcpy(&offset, b + 20 + 4 * y, 4);
  if (offset < 0) return {};
  const uint8_t *p = b + offset, *start = p;
  for (;;) {
    int cls = p[0] & 7, n;
    size_t size;
    switch (cls) {
    case 0: n = (p[0] >> 3) + 1, size = ((2 + n) & ~1) + 2 * n; break;
    case 4: n = (p[0] >> 3) + 1, size = ((2 + n) & ~1) + 2; break;
    case 1: size = 2; break;
    case 2: size = 2 + 2 * (p[1] + 1); break;
    case 3: size = 4; break;
    default: size = 2; break;
    }
    p += size;
    if (cls == 7) break;
  }
  return std::vector<uint8_t>(start, p);
}

TEST(Squim, NamedRows) {
  // Row 0 transparent; row 1 300 opaque identical; row 2 10 000 transparent
  // then one opaque; row 3 alpha 7 next to alpha 0 with different colours.
  Layer l(10001, 4);
  for (int x = 0; x < 10001; x++) {
    l.c(x, 0) = 0x1234, l.a(x, 0) = 0;
    l.c(x, 1) = 0xBEEF, l.a(x, 1) = x < 300 ? 255 : 0;
    l.c(x, 2) = 0x5555, l.a(x, 2) = x == 10000 ? 255 : 0;
    l.c(x, 3) = (uint16_t)x, l.a(x, 3) = x % 2 ? 7 : 0;
  }
  Wasp_Squim *s = Wasp_Squim_create(l.colour, l.alpha);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(rowCodes(s, 0).empty());
  EXPECT_TRUE(rowCodes(s, 3).empty()); // alpha 7 is transparent, colour then 0
  EXPECT_EQ(rowCodes(s, 1), (std::vector<uint8_t>{0xFB, 255, 0xEF, 0xBE, 0xFB, 43, 0xEF, 0xBE, 7, 0}));
  std::vector<uint8_t> row2 = rowCodes(s, 2);
  const uint16_t first = ((8192 - 1) << 3) | 1, second = ((1808 - 1) << 3) | 1;
  std::vector<uint8_t> want2 = {(uint8_t)first, (uint8_t)(first >> 8), (uint8_t)second,
                                (uint8_t)(second >> 8), 0, 0xFF, 0x55, 0x55, 7, 0};
  EXPECT_EQ(row2, want2);
  EXPECT_EQ(Wasp_Squim_getWidth(s), 10001);
  EXPECT_EQ(Wasp_Squim_getHeight(s), 4);
  EXPECT_EQ(Wasp_Squim_isTransparent(s), 1);
  Wasp_Squim_destroy(s);
}

TEST(Squim, TransparencyTestAndCache) {
  Layer l(40, 3);
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 40; x++) l.c(x, y) = (uint16_t)(x * 977 + y), l.a(x, y) = 255;
  Wasp_Squim *s = Wasp_Squim_create(l.colour, l.alpha);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Wasp_Squim_isTransparent(s), 0);
  // The answer is cached in the flags.
  int32_t flags;
  memcpy(&flags, (uint8_t *)s + 16, 4);
  EXPECT_EQ(flags, Wasp_Squim_Opaque);
  Wasp_Squim *copy = Wasp_Squim_copy(s);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(memcmp(copy, s, (size_t)Wasp_Squim_getSize(s)), 0);
  Wasp_Squim_destroy(copy);
  Wasp_Squim_destroy(s);
  l.a(39, 1) = 0; // a transparent end of one row
  s = Wasp_Squim_create(l.colour, l.alpha);
  EXPECT_EQ(Wasp_Squim_isTransparent(s), 1);
  Wasp_Squim_destroy(s);
  l.a(39, 1) = 255, l.a(5, 2) = 200;
  s = Wasp_Squim_create(l.colour, l.alpha);
  EXPECT_EQ(Wasp_Squim_isTransparent(s), 1);
  Wasp_Squim_destroy(s);
  EXPECT_EQ(Wasp_Squim_isTransparent(nullptr), 1);
  EXPECT_EQ(Wasp_Squim_copy(nullptr), nullptr);
}

// What one pixel may become: drawn at its own alpha (codes of classes 0 and
// 4) or at its quantized alpha (classes 2 and 3); transparent-run pixels are
// left alone.
void candidates(bool plane, uint16_t s, uint32_t a, uint32_t g, uint16_t d, uint8_t da,
                uint16_t out[2], uint8_t outA[2]) {
  uint32_t q = a & 0xF8, m = q | (q >> 5);
  for (int k = 0; k < 2; k++) {
    uint16_t px = d;
    uint8_t pa = da;
    if (k == 0) {
      uint8_t cov = (uint8_t)a;
      if (plane)
        Wasp_blend_565_8(&px, &pa, s, Wasp_alphaTimesCoverage(g, cov));
      else
        Wasp_pixelCores->blend565b(&px, &s, &cov, 1, g);
    } else if (q != 0) {
      uint32_t p = m * (g + (g >> 7));
      if (p >= 0xF800) {
        px = s, pa = 255;
      } else if (plane) {
        Wasp_blend_565_8(&px, &pa, s, p >> 8);
      } else {
        px = (uint16_t)Wasp_blend565(s, px, Wasp_weight32(p >> 8));
      }
    }
    out[k] = px, outA[k] = pa;
  }
}

TEST(Squim, DrawsAsThePerPixelReference) {
  std::mt19937 rng(4);
  const int W = 70, H = 23;
  Layer l(W, H);
  // Runs of every kind: opaque stretches, transparent gaps, a shared alpha
  // with changing colours, one colour with changing alphas, noise.
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      int band = (x / 9 + y) % 5;
      l.c(x, y) = band == 3 ? 0x07E0 : (uint16_t)rng();
      l.a(x, y) = band == 0 ? 255 : band == 1 ? 0 : band == 2 ? 0x90 : (uint8_t)rng();
    }
  Wasp_Squim *s = Wasp_Squim_create(l.colour, l.alpha);
  ASSERT_NE(s, nullptr);
  struct {
    int ox, oy, g;
    bool plane;
  } cases[] = {{5, 3, 255, true}, {-30, 10, 200, true}, {40, -9, 128, false}, {3, 2, 255, false}};
  for (auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.ox << "," << c.oy << " g " << c.g << " plane " << c.plane);
    const int SW = 64, SH = 30;
    Wasp_Screen *screen = nullptr;
    ASSERT_EQ(Wasp_Screen_createAlphaAllocate(KeldaTest_context(), &screen, SW, SH, 5, 1,
                                              c.plane ? 1 : 0),
              0);
    for (int y = 0; y < SH; y++)
      for (int x = 0; x < SW; x++) {
        *(uint16_t *)(void *)Wasp_Bitmap_pixelAt(&screen->colour, x, y) = (uint16_t)(x * 31 + y);
        if (c.plane) *Wasp_Bitmap_pixelAt(&screen->alpha, x, y) = (uint8_t)(x * 3 + y * 5);
      }
    std::vector<uint16_t> before(SW * SH);
    std::vector<uint8_t> beforeA(SW * SH);
    for (int y = 0; y < SH; y++)
      for (int x = 0; x < SW; x++) {
        before[y * SW + x] = *(uint16_t *)(void *)Wasp_Bitmap_pixelAt(&screen->colour, x, y);
        beforeA[y * SW + x] = c.plane ? *Wasp_Bitmap_pixelAt(&screen->alpha, x, y) : 0;
      }
    Unidisp_WaspContext dc = {};
    dc.screen = screen;
    dc.originX = c.ox, dc.originY = c.oy;
    ASSERT_EQ(Wasp_Squim_display(s, &dc, (uint32_t)c.g), 0);
    for (int y = 0; y < SH; y++)
      for (int x = 0; x < SW; x++) {
        uint16_t got = *(uint16_t *)(void *)Wasp_Bitmap_pixelAt(&screen->colour, x, y);
        uint8_t gotA = c.plane ? *Wasp_Bitmap_pixelAt(&screen->alpha, x, y) : 0;
        // Screen memory row y is y-up row SH − 1 − y; the image's row from
        // the top is oy + H − 1 − (SH − 1 − y).
        int ix = x - c.ox, iy = c.oy + H - 1 - (SH - 1 - y);
        uint16_t d = before[y * SW + x];
        uint8_t da = beforeA[y * SW + x];
        if (ix < 0 || ix >= W || iy < 0 || iy >= H) {
          ASSERT_EQ(got, d) << x << "," << y;
          ASSERT_EQ(gotA, da) << x << "," << y;
          continue;
        }
        uint16_t want[2];
        uint8_t wantA[2];
        candidates(c.plane, l.c(ix, iy), l.a(ix, iy), (uint32_t)c.g, d, da, want, wantA);
        if ((l.a(ix, iy) & 0xF8) == 0) {
          // transparent: untouched, or drawn at its own tiny alpha inside a class-0/4 code
          ASSERT_TRUE((got == d && gotA == da) || (got == want[0] && gotA == wantA[0]))
              << x << "," << y;
        } else {
          ASSERT_TRUE((got == want[0] && (!c.plane || gotA == wantA[0])) ||
                      (got == want[1] && (!c.plane || gotA == wantA[1])))
              << x << "," << y << " got " << got << " want " << want[0] << "/" << want[1];
        }
      }
    Wasp_Screen_destroy(screen);
  }
  // No squim plotter for an r8g8b8x8 screen: 265 and nothing drawn.
  Wasp_Screen *rgb = nullptr;
  ASSERT_EQ(Wasp_Screen_createAlphaAllocate(KeldaTest_context(), &rgb, 8, 8, 8, 1, 0), 0);
  memset(rgb->colour.pixels, 0x3C, (size_t)rgb->colour.stride * 8);
  Unidisp_WaspContext dc = {};
  dc.screen = rgb;
  EXPECT_EQ(Wasp_Squim_display(s, &dc, 255), 265);
  for (int i = 0; i < rgb->colour.stride * 8; i++) ASSERT_EQ(rgb->colour.pixels[i], 0x3C);
  EXPECT_EQ(Wasp_Squim_display(nullptr, &dc, 255), 16);
  Wasp_Screen_destroy(rgb);
  Wasp_Squim_destroy(s);
}

// A soft-edged sprite drawn over a checkerboard, written as squim_sprite.png
// to look at; its opaque middle is copied exactly.
TEST(Squim, SpriteOverCheckerboard) {
  const int W = 48, H = 48;
  Layer l(W, H);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      double d = hypot(x - 23.5, y - 23.5);
      double a = d < 16 ? 1 : d > 22 ? 0 : (22 - d) / 6;
      l.a(x, y) = (uint8_t)(a * 255 + 0.5);
      l.c(x, y) = (uint16_t)((x * 31 / W) << 11 | (y * 63 / H) << 5 | 20);
    }
  Wasp_Squim *s = Wasp_Squim_create(l.colour, l.alpha);
  ASSERT_NE(s, nullptr);
  Wasp_Screen *screen = nullptr;
  ASSERT_EQ(Wasp_Screen_createAlphaAllocate(KeldaTest_context(), &screen, 100, 60, 5, 1, 0), 0);
  for (int y = 0; y < 60; y++)
    for (int x = 0; x < 100; x++)
      *(uint16_t *)(void *)Wasp_Bitmap_pixelAt(&screen->colour, x, y) =
          ((x / 6 + y / 6) & 1) ? 0xFFFF : 0x8410;
  Unidisp_WaspContext dc = {};
  dc.screen = screen;
  for (int i = 0; i < 3; i++) {
    dc.originX = -10 + 40 * i, dc.originY = 6;
    ASSERT_EQ(Wasp_Squim_display(s, &dc, i == 1 ? 128 : 255), 0);
  }
  // The third (opaque) sprite's pixel (24, 24) at screen x 94, y-up row 6 + 47 − 24.
  EXPECT_EQ(*(uint16_t *)(void *)Wasp_Bitmap_pixelAt(&screen->colour, 70 + 24, 60 - 1 - (6 + 23)),
            l.c(24, 24));
  EXPECT_EQ(rasterWritePng(&screen->colour, "squim_sprite.png"), 0);
  Wasp_Screen_destroy(screen);
  Wasp_Squim_destroy(s);
}

// An indirect screen is drawn through its cell, as a direct one would be.
TEST(Squim, IndirectScreenDrawsThroughItsCell) {
  Layer l(9, 5);
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 9; x++) l.c(x, y) = (uint16_t)(x * 1000 + y), l.a(x, y) = (uint8_t)(x * 30);
  Wasp_Squim *s = Wasp_Squim_create(l.colour, l.alpha);
  ASSERT_NE(s, nullptr);
  std::vector<uint16_t> direct(12 * 8, 0x1111), indirect(12 * 8, 0x1111);
  uint8_t *cell = (uint8_t *)indirect.data();
  Wasp_Screen *a = nullptr, *b = nullptr;
  ASSERT_EQ(Wasp_Screen_create(KeldaTest_context(), &a, 12, 8, 5, 1, direct.data()), 0);
  ASSERT_EQ(Wasp_Screen_createEx(KeldaTest_context(), &b, 12, 8, 5, 1, &cell, Wasp_Screen_Indirect),
            0);
  Unidisp_WaspContext dc = {};
  dc.originX = 2, dc.originY = 1;
  dc.screen = a;
  ASSERT_EQ(Wasp_Squim_display(s, &dc, 255), 0);
  dc.screen = b;
  ASSERT_EQ(Wasp_Squim_display(s, &dc, 255), 0);
  EXPECT_EQ(direct, indirect);
  EXPECT_NE(direct, std::vector<uint16_t>(12 * 8, 0x1111));
  Wasp_Screen_destroy(a);
  Wasp_Screen_destroy(b);
  Wasp_Squim_destroy(s);
}

struct Job {
  Layer *layer;
};
int createWork(void *data) {
  Wasp_Squim *s = Wasp_Squim_create(((Job *)data)->layer->colour, ((Job *)data)->layer->alpha);
  if (s == nullptr) return 1;
  Wasp_Squim_destroy(s);
  return 0;
}

TEST(Squim, EveryAllocationFailureGivesNull) {
  Layer l(600, 40);
  std::mt19937 rng(1);
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 600; x++) l.c(x, y) = (uint16_t)rng(), l.a(x, y) = (uint8_t)rng();
  Job j{&l};
  Pal_Mem_Test_Report r;
  // The final shrink may fail harmlessly: the larger block is kept.
  EXPECT_EQ(Pal_Mem_Test_everyFailure(createWork, &j, Pal_Mem_Test_AllowRecovery, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault;
}

} // namespace
