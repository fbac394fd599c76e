// Gradient complex fills: linear cores, dither period, padding, two-colour
// ramps, the cache after a scroll and the formats without cores.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/pixelcores/gradient.h"
#include "libraries/images/linearfill.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/tests/raster_png.h"
#include "libraries/rasteriser/wasp_error.h"

namespace {

// A linear gradient across box from fraction x0 to x1 of its width.
struct Linear {
  Kelda_Context *ctx = KeldaTest_context();
  Gradient_Style *style = nullptr;
  Gradient_Fill *fill = nullptr;
  ComplexFill_LinearDesc d = {};
  Linear(BoundingBox box, int32_t x0, int32_t x1, uint32_t from, uint32_t to, int shape) {
    EXPECT_EQ(ComplexFill_initialise(ctx), 0);
    EXPECT_EQ(Gradient_Style_create(&style, 2), 0);
    style->kind = Gradient_Style_Linear;
    style->geometry[0] = x0;
    style->geometry[1] = 0x8000;
    style->geometry[2] = x1;
    style->geometry[3] = 0x8000;
    style->stops[0] = {0, from};
    style->stops[1] = {0x10000, to};
    EXPECT_EQ(Gradient_Fill_create(&fill, style, &box), 0);
    d.ramp = fill->ramp;
    d.transform = &fill->transform;
    d.owner = ctx;
    d.shape = shape;
  }
  ~Linear() {
    ComplexFill_CacheHandle_invalidate(d.handle);
    Gradient_Fill_destroy(fill);
    Gradient_Style_destroy(style);
    ComplexFill_finalise(ctx);
  }
  int draw(BoundingBox area, Wasp_Bitmap **out, int format = Pixel_Format_b5g6r5) {
    BoundingBox extent = area;
    return (format == Pixel_Format_g8 ? ComplexFill_LinearAlpha_create
                                      : ComplexFill_LinearBitmap_create)(
        &d, &format, out, &area, &extent, 0, 0, nullptr, 96);
  }
};

uint16_t px(const Wasp_Bitmap *b, int x, int rowDown) {
  return ((const uint16_t *)(b->pixels + (ptrdiff_t)rowDown * b->stride))[x];
}
std::vector<uint16_t> row(const Wasp_Bitmap *b, int rowDown) {
  std::vector<uint16_t> r;
  for (int x = 0; x < b->width; x++) r.push_back(px(b, x, rowDown));
  return r;
}

} // namespace

TEST(LinearFill, HorizontalRowsRepeatAndDitherHasPeriod32) {
  for (int shape : {Gradient_Shape_ClampFirst, Gradient_Shape_LinearFill}) {
    Linear g({0, 0, 64, 40}, 0, 0x10000, Gradient_stopColour(255, 0, 0, 255),
             Gradient_stopColour(0, 0, 255, 255), shape);
    Wasp_Bitmap *b = nullptr;
    ASSERT_EQ(g.draw({0, 0, 64, 40}, &b), 0);
    int period = shape & Gradient_Shape_Dither ? 32 : 1;
    for (int r = 0; r + period < 40; r++) EXPECT_EQ(row(b, r), row(b, r + period)) << r;
    EXPECT_NE(px(b, 0, 0), px(b, 63, 0));
    if (period == 32) {
      EXPECT_NE(row(b, 0), row(b, 1));
    }
    ComplexFill_LinearBitmap_destroy(&g.d, b);
  }
}

TEST(LinearFill, PaddingBeforeAndAfterTheRamp) {
  // One ramp length of 32 pixels starting at x = 16: pixels before it take
  // entry 0, pixels past it entry 255.
  Wasp_Bitmap *ramp = nullptr, *t = nullptr;
  Gradient_StopList list = {2, {{0, Gradient_rampWord(255, 0, 0, 255)},
                                {255, Gradient_rampWord(0, 255, 0, 255)}}};
  ASSERT_EQ(Gradient_makeBitmap(&ramp, &list, 1), 0);
  Gradient_fillBitmap(ramp, &list, 1);
  ASSERT_EQ(Wasp_Bitmap_create(&t, 64, 2, Pixel_Format_b5g6r5, 100), 0);
  ASSERT_EQ(ComplexFill_linearFill(t, 4 * 32, 0, 0, 4 * 32, 16, 0, 0, 0, ramp, 1, 0, 0), 0);
  EXPECT_EQ(px(t, 0, 0), 0xF800);
  EXPECT_EQ(px(t, 15, 1), 0xF800);
  EXPECT_EQ(px(t, 48, 0), 0x07E0);
  EXPECT_EQ(px(t, 63, 1), 0x07E0);
  EXPECT_NE(px(t, 32, 0), 0xF800);
  EXPECT_NE(px(t, 32, 0), 0x07E0);
  Wasp_Bitmap_destroy(t);
  Wasp_Bitmap_destroy(ramp);
}

TEST(LinearFill, TwoColourAlphaRampEndsAt254) {
  Wasp_Bitmap *ramp = nullptr, *t = nullptr;
  Gradient_StopList list = {2, {{0, 0x00000000}, {255, 0xFF000000}}};
  ASSERT_EQ(Gradient_makeBitmap(&ramp, &list, 0), 0);
  ASSERT_EQ(ramp->width, 2);
  Gradient_fillBitmap(ramp, &list, 0);
  ASSERT_EQ(Wasp_Bitmap_create(&t, 256, 1, Pixel_Format_g8, 100), 0);
  // One ramp length over 256 pixels.
  ASSERT_EQ(ComplexFill_linearFill(t, 4 * 256, 0, 0, 4 * 256, 0, 0, 0, 0, ramp, 1, 0, 0), 0);
  EXPECT_EQ(t->pixels[0], 0);
  EXPECT_EQ(t->pixels[128], 127);
  EXPECT_EQ(t->pixels[255], 254);
  // A format without cores is left untouched.
  Wasp_Bitmap *wide = nullptr;
  ASSERT_EQ(Wasp_Bitmap_create(&wide, 4, 1, Pixel_Format_r8g8b8x8, 100), 0);
  memset(wide->pixels, 0x5A, 16);
  EXPECT_EQ(ComplexFill_linearFill(wide, 1024, 0, 0, 1024, 0, 0, 0, 0, ramp, 1, 0, 0),
            Error_Wasp_UnsupportedFormat);
  EXPECT_EQ(wide->pixels[5], 0x5A);
  Wasp_Bitmap_destroy(wide);
  Wasp_Bitmap_destroy(t);
  Wasp_Bitmap_destroy(ramp);
}

TEST(LinearFill, ScrolledGradientIsAViewOfTheCachedBitmap) {
  Linear g({0, 0, 64, 32}, 0, 0x10000, Gradient_stopColour(0, 0, 0, 255),
           Gradient_stopColour(255, 255, 255, 255), Gradient_Shape_ClampFirst);
  Wasp_Bitmap *a = nullptr, *v = nullptr, *fresh = nullptr;
  ASSERT_EQ(g.draw({0, 0, 64, 32}, &a), 0);
  ComplexFill_LinearBitmap_destroy(&g.d, a);
  ASSERT_EQ(g.draw({0, 0, 64, 32}, &v), 0);
  EXPECT_EQ(v, a); // exact hit
  ComplexFill_LinearBitmap_destroy(&g.d, v);
  // The gradient scrolled left by 6: the area (0..40) lies inside.
  g.fill->transform.tx -= 6;
  ASSERT_EQ(g.draw({0, 2, 40, 20}, &v), 0);
  EXPECT_NE(v, a);
  EXPECT_EQ(g.d.handle->bitmap, a);
  ComplexFill_LinearDesc other = g.d;
  other.handle = nullptr;
  BoundingBox area = {0, 2, 40, 20}, extent = area;
  int format = Pixel_Format_b5g6r5;
  ASSERT_EQ(ComplexFill_LinearBitmap_create(&other, &format, &fresh, &area, &extent, 0, 0, nullptr, 96), 0);
  for (int r = 0; r < 18; r++) EXPECT_EQ(row(v, r), row(fresh, r)) << r;
  ComplexFill_LinearBitmap_destroy(&other, fresh);
  ComplexFill_CacheHandle_invalidate(other.handle);
  ComplexFill_LinearBitmap_destroy(&g.d, v);
  EXPECT_EQ(g.d.handle->entry.references, 0);
}

TEST(LinearFill, PictureOfDiagonalGradients) {
  Wasp_Bitmap *sheet = nullptr;
  ASSERT_EQ(Wasp_Bitmap_create(&sheet, 128, 64, Pixel_Format_b5g6r5, 96), 0);
  for (int dither = 0; dither < 2; dither++) {
    Linear g({0, 0, 64, 64}, 0, 0x10000, Gradient_stopColour(20, 40, 160, 255),
             Gradient_stopColour(250, 220, 40, 255),
             dither ? Gradient_Shape_LinearFill : Gradient_Shape_ClampFirst);
    g.style->geometry[1] = 0;
    g.style->geometry[3] = 0x10000; // top-left to bottom-right
    g.style->scaled = dither; // the dithered one scaled, the plain one not
    Gradient_Fill_destroy(g.fill);
    BoundingBox box = {0, 0, 64, 64};
    ASSERT_EQ(Gradient_Fill_create(&g.fill, g.style, &box), 0);
    g.d.ramp = g.fill->ramp;
    g.d.transform = &g.fill->transform;
    Wasp_Bitmap *b = nullptr;
    ASSERT_EQ(g.draw(box, &b), 0);
    Wasp_Bitmap_transferOffset(b, sheet, 64 * dither, 0);
    // Scaled: from the first colour at the top left to the second at the
    // bottom right. Unscaled: the style's variant turned by a quarter, from
    // the bottom left to the top right.
    int from = dither ? px(b, 2, 2) : px(b, 2, 61), to = dither ? px(b, 61, 61) : px(b, 61, 2);
    EXPECT_LT(from >> 11, 8);
    EXPECT_GT(to >> 11, 24);
    ComplexFill_LinearBitmap_destroy(&g.d, b);
  }
  rasterWritePng(sheet, "linear_gradients.png");
  Wasp_Bitmap_destroy(sheet);
}

namespace {

// A 256-entry alpha ramp whose entry i is i, so that a g8 target shows the
// ramp index each pixel took.
Wasp_Bitmap *indexRamp() {
  Wasp_Bitmap *ramp = nullptr;
  Gradient_StopList list = {2, {{0, 0x00000000}, {255, 0xFF000000}}};
  EXPECT_EQ(Gradient_makeBitmap(&ramp, &list, 1), 0);
  Gradient_fillBitmap(ramp, &list, 1);
  return ramp;
}

uint8_t g8(const Wasp_Bitmap *b, int x, int yUp) {
  return b->pixels[(ptrdiff_t)(b->height - 1 - yUp) * b->stride + x];
}

} // namespace

TEST(RadialFill, RadiusTable) {
  const uint16_t *L = Wasp_Table_getRadLUT();
  EXPECT_EQ(L[16 * 17 + 16], 0);
  EXPECT_EQ(L[16 * 17 + 0], 16383);
  EXPECT_EQ(L[0 * 17 + 16], 16383);
  EXPECT_EQ(L[8 * 17 + 8], 11585);
  EXPECT_EQ(L[15 * 17 + 15], 1448);
  EXPECT_EQ(L[16 * 17 + 15], 1024);
}

TEST(RadialFill, CircularCentreEdgesAndSymmetry) {
  // One ramp length is 32 pixels; the centre lies at pixel (32, 32).
  Wasp_Bitmap *ramp = indexRamp(), *t = nullptr;
  ASSERT_EQ(Wasp_Bitmap_create(&t, 64, 64, Pixel_Format_g8, 100), 0);
  ASSERT_EQ(ComplexFill_linearFill(t, 128, 0, 0, 128, 0, 0, 0, 0, ramp, 0, 0, 0), 0);
  EXPECT_EQ(g8(t, 32, 32), 0);
  EXPECT_GE(g8(t, 0, 32), 254);  // one ramp length away
  EXPECT_GE(g8(t, 32, 0), 254);
  EXPECT_GE(g8(t, 2, 2), 254);   // farther
  EXPECT_NEAR(g8(t, 48, 32), 128, 3); // half way
  EXPECT_NEAR(g8(t, 44, 44), 136, 3); // 12·√2 of 32 pixels
  for (int k = 1; k < 32; k++) {
    EXPECT_NEAR(g8(t, 32 + k, 32), g8(t, 32 - k, 32), 1) << k;
    EXPECT_NEAR(g8(t, 32, 32 + k), g8(t, 32, 32 - k), 1) << k;
    EXPECT_NEAR(g8(t, 32 + k, 32), g8(t, 32, 32 + k), 1) << k;
  }
  // Colour targets: the two-colour and dithered forms agree at the ends.
  Wasp_Bitmap *c = nullptr;
  Gradient_StopList two = {2, {{0, Gradient_rampWord(255, 0, 0, 255)},
                               {255, Gradient_rampWord(0, 0, 255, 255)}}};
  Wasp_Bitmap *ramp2 = nullptr;
  ASSERT_EQ(Gradient_makeBitmap(&ramp2, &two, 0), 0);
  Gradient_fillBitmap(ramp2, &two, 0);
  ASSERT_EQ(Wasp_Bitmap_create(&c, 64, 64, Pixel_Format_b5g6r5, 100), 0);
  for (int dither : {0, 1}) {
    ASSERT_EQ(ComplexFill_linearFill(c, 128, 0, 0, 128, 0, 0, 0, 0, ramp2, 0, dither, 0), 0);
    if (dither) {
      EXPECT_EQ(rasterWritePng(c, ::testing::TempDir() + "circular_gradient.png"), 0);
    }
    uint16_t centre = ((uint16_t *)(c->pixels + 31 * c->stride))[32];
    uint16_t corner = ((uint16_t *)(c->pixels + 63 * c->stride))[0];
    EXPECT_GE(centre >> 11, 29) << dither; // red
    EXPECT_GE(corner & 31, 29) << dither;  // blue
  }
  Wasp_Bitmap_destroy(c);
  Wasp_Bitmap_destroy(ramp2);
  Wasp_Bitmap_destroy(t);
  Wasp_Bitmap_destroy(ramp);
}

TEST(RadialFill, SquareRepeatsEveryTwoRampLengths) {
  Wasp_Bitmap *ramp = indexRamp(), *t = nullptr;
  ASSERT_EQ(Wasp_Bitmap_create(&t, 192, 192, Pixel_Format_g8, 100), 0);
  ASSERT_EQ(ComplexFill_linearFill(t, 128, 0, 0, 128, 0, 0, 0, 0, ramp, 0, 0, 1), 0);
  for (int y = 0; y < 128; y += 7)
    for (int x = 0; x < 128; x += 5) {
      EXPECT_EQ(g8(t, x, y), g8(t, x + 64, y)) << x << "," << y;
      EXPECT_EQ(g8(t, x, y), g8(t, x, y + 64)) << x << "," << y;
    }
  EXPECT_EQ(g8(t, 0, 0), 0);
  EXPECT_GE(g8(t, 32, 5), 254); // on the line u = one ramp length
  EXPECT_GE(g8(t, 5, 32), 254);
  EXPECT_NEAR(g8(t, 16, 8), 128, 2); // the larger coordinate decides
  Wasp_Bitmap_destroy(t);
  Wasp_Bitmap_destroy(ramp);
}

TEST(RadialFill, GeneralRouteCoordinatesRadiusAndRamp) {
  Wasp_Bitmap *work = nullptr;
  ASSERT_EQ(Wasp_Bitmap_create(&work, 128, 1, Pixel_Format_r8g8b8x8, 100), 0);
  auto word = [&](int x) { return ((const uint32_t *)work->pixels)[x]; };
  // Mirrored and clamped: beyond two ramp lengths the coordinate is 0.
  ASSERT_EQ(Wasp_Bitmap_CFill_fill(work, 128, 0, 0, 128, 0, 0, 0, 0, 1, 0, 1, 0), 0);
  EXPECT_EQ(word(16) & 0xFFFF, 8192u);
  EXPECT_EQ(word(48) & 0xFFFF, 8191u); // mirrored on the way back
  EXPECT_EQ(word(64) & 0xFFFF, 0u);
  EXPECT_EQ(word(100) & 0xFFFF, 0u);
  // Clamped only: past one ramp length 0x3FFF.
  ASSERT_EQ(Wasp_Bitmap_CFill_fill(work, 128, 0, 0, 128, 0, 0, 0, 0, 0, 0, 1, 0), 0);
  EXPECT_EQ(word(40) & 0xFFFF, 0x3FFFu);
  // Repeating: period one ramp length.
  ASSERT_EQ(Wasp_Bitmap_CFill_fill(work, 128, 0, 0, 128, 0, 0, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(word(40) & 0xFFFF, word(8) & 0xFFFF);
  // The radius pass: the point (16384, 16384) is distance 0, a corner far.
  ((uint32_t *)work->pixels)[0] = 0x3FFF3FFF;
  ((uint32_t *)work->pixels)[1] = 0;
  ((uint32_t *)work->pixels)[2] = 0x3FFF0000;
  ASSERT_EQ(Wasp_Bitmap_CFill_filterCircle(work), 0);
  EXPECT_LE(word(0), 8u);
  EXPECT_GE(word(1), 16300u);
  EXPECT_NEAR((double)word(2), 16383.0, 100.0);
  // The ramp pass reads (c >> 6) as the index.
  Wasp_Bitmap *ramp = indexRamp();
  ((uint32_t *)work->pixels)[0] = 100 << 6;
  ASSERT_EQ(Wasp_Bitmap_CFill_renderBitmap8(work, ramp), 0);
  EXPECT_NEAR((double)word(0), 100.0, 1.0);
  Wasp_Bitmap *notWork = nullptr;
  ASSERT_EQ(Wasp_Bitmap_create(&notWork, 4, 1, Pixel_Format_g8, 100), 0);
  EXPECT_EQ(Wasp_Bitmap_CFill_fill(notWork, 128, 0, 0, 128, 0, 0, 0, 0, 0, 0, 0, 0),
            Error_Wasp_UnsupportedFormat);
  EXPECT_EQ(Wasp_Bitmap_CFill_filterCircle(notWork), Error_Wasp_UnsupportedFormat);
  EXPECT_EQ(Wasp_Bitmap_CFill_renderBitmap565(notWork, ramp), Error_Wasp_UnsupportedFormat);
  Wasp_Bitmap_destroy(notWork);
  Wasp_Bitmap_destroy(ramp);
  Wasp_Bitmap_destroy(work);
}
