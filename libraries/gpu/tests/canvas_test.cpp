// The canvas surfaces and styles, and the 2D canvas context drawing tables
// of commands onto a 16-bit canvas with an alpha plane.
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/gpu/canvas/canvas.h"
#include "libraries/gpu/canvas/canvas2d.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/wasp_error.h"
#include "libraries/rasteriser/tests/raster_png.h"

namespace {

const int32_t One = 0x10000;
const int W = 64, H = 48;
const int32_t Res = 72 * One;

// Style colours: alpha on top, then blue, green, red.
const uint32_t Red = 0xFF0000FFu, Green = 0xFF00FF00u, Blue = 0xFFFF0000u;
const uint16_t Red565 = 0xF800, Green565 = 0x07E0, Blue565 = 0x001F;

Canvas2D_Command cmd(intptr_t n, std::initializer_list<intptr_t> args = {}) {
  Canvas2D_Command c = {};
  c.word[0] = n;
  int i = 1;
  for (intptr_t a : args) c.word[i++] = a;
  return c;
}

struct Rig {
  Canvas *canvas = nullptr;
  Canvas2D *ctx = nullptr;
  Rig() {
    EXPECT_EQ(Canvas_create(KeldaTest_context(), W, H, Pixel_Format_b5g6r5, Res, &canvas), 0);
    EXPECT_EQ(Canvas2D_create(KeldaTest_context(), canvas, nullptr, &ctx), 0);
  }
  ~Rig() {
    Canvas2D_destroy(ctx);
    Canvas_destroy(canvas);
  }
  int run(const std::vector<Canvas2D_Command> &cmds) { return Canvas2D_cmds(ctx, cmds.data(), (int)cmds.size()); }
  // Canvas coordinates grow down from the top left.
  uint16_t colour(int x, int y) { return ((uint16_t *)(canvas->colour->pixels + y * canvas->colour->stride))[x]; }
  uint8_t alpha(int x, int y) { return canvas->alpha->pixels[y * canvas->alpha->stride + x]; }
  void save(const char *name) {
    // In the test's temporary folder: `make test` points it into the build tree.
    rasterWritePng(canvas->colour, ::testing::TempDir() + "canvas-" + std::string(name) + "-" + std::to_string(getpid()) + ".png");
  }
};

TEST(Canvas, SurfacesAndStyles) {
  Canvas *c = nullptr;
  ASSERT_EQ(Canvas_create(KeldaTest_context(), 0, 5, Pixel_Format_b5g6r5, Res, &c), 0);
  EXPECT_EQ(c->width, 0);
  EXPECT_EQ(c->colour->width, 1);
  EXPECT_EQ(c->colour->height, 1);
  EXPECT_EQ(c->alpha->pixels[0], 0);
  Canvas_destroy(c);

  const int32_t radial[6] = {1, 2, 3, 4, 5, 6};
  CanvasGradient *g = nullptr;
  ASSERT_EQ(CanvasGradient_createRadial(radial, &g), 0);
  int32_t geometry[4] = {9, 9, 9, 9};
  EXPECT_EQ(CanvasGradient_getLinear(g, geometry), 8);
  EXPECT_EQ(geometry[0], 9);
  const int capacities[] = {1, 2, 4, 4, 8};
  for (int i = 0; i < 5; i++) {
    CanvasGradient_Stop s = {i * One / 4, 0xFF000000u | (uint32_t)i};
    ASSERT_EQ(CanvasGradient_addColourStop(g, &s), 0);
    EXPECT_EQ(g->capacity, capacities[i]);
  }
  int32_t count = -1;
  CanvasGradient_Stop stops[5];
  EXPECT_EQ(CanvasGradient_getColourStops(g, stops, &count), 0);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(stops[4].colour, 0xFF000004u);
  EXPECT_EQ(CanvasGradient_getType(g), CanvasGradient_Radial);
  EXPECT_EQ(CanvasGradient_getType(nullptr), 2);
  CanvasGradient_destroy(g);

  CanvasPattern *p = (CanvasPattern *)&p;
  EXPECT_EQ(CanvasPattern_create(4, nullptr, &p), 8);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(CanvasPattern_create(3, nullptr, &p), 0);
  CanvasPattern_destroy(p);
}

TEST(Canvas2D, CommandBookkeeping) {
  Rig r;
  EXPECT_EQ(r.run({cmd(34), cmd(-1)}), 0);
  EXPECT_EQ(Canvas2D_cmds(r.ctx, nullptr, 0), 0);
  EXPECT_EQ(Canvas2D_cmd(nullptr, nullptr), 16);
  // Quality 4 is refused silently.
  EXPECT_EQ(r.run({cmd(Canvas2D_SetQuality, {2}), cmd(Canvas2D_SetQuality, {4})}), 0);
  Canvas2D_Command q = cmd(29);
  EXPECT_EQ(Canvas2D_get(r.ctx, &q), 0);
  EXPECT_EQ(q.word[1], 2);
  q = cmd(8);
  EXPECT_EQ(Canvas2D_get(r.ctx, &q), 8);
  // A line on an empty path starts one; curves need an open subpath.
  EXPECT_EQ(r.run({cmd(Canvas2D_LineTo, {5, 5})}), 0);
  EXPECT_EQ(r.run({cmd(Canvas2D_BeginPath), cmd(Canvas2D_Quadratic, {1, 1, 2, 2})}), 256);
  // Restoring the bottom state keeps it.
  EXPECT_EQ(r.run({cmd(Canvas2D_SetLineWidth, {7}), cmd(Canvas2D_Restore)}), 0);
  q = cmd(0);
  Canvas2D_get(r.ctx, &q);
  EXPECT_EQ(q.word[1], 7);
}

TEST(Canvas2D, StyleReferencesHoldAcrossSaveAndRestore) {
  Rig r;
  const int32_t line[4] = {0, 0, 10, 0};
  CanvasGradient *g = nullptr;
  ASSERT_EQ(CanvasGradient_createLinear(line, &g), 0);
  EXPECT_EQ(r.run({cmd(Canvas2D_SetFillStyle, {Canvas2D_Style_Gradient, (intptr_t)g})}), 0);
  EXPECT_EQ(g->refCount, 2);
  EXPECT_EQ(r.run({cmd(Canvas2D_Save), cmd(Canvas2D_Save)}), 0);
  EXPECT_EQ(g->refCount, 4);
  Canvas2D_Command q = cmd(Canvas2D_SetFillStyle);
  Canvas2D_get(r.ctx, &q);
  EXPECT_EQ(q.word[2], (intptr_t)g);
  EXPECT_EQ(g->refCount, 4);
  CanvasGradient_destroy(g); // the caller lets go; the states keep it
  EXPECT_EQ(r.run({cmd(Canvas2D_Restore), cmd(Canvas2D_Restore)}), 0);
  EXPECT_EQ(g->refCount, 1);
  EXPECT_EQ(r.run({cmd(Canvas2D_SetFillStyle, {Canvas2D_Style_Colour, (intptr_t)Red})}), 0); // frees it
}

TEST(Canvas2D, FillsStrokesAndTransforms) {
  Rig r;
  ASSERT_EQ(r.run({cmd(Canvas2D_SetFillStyle, {Canvas2D_Style_Colour, (intptr_t)Red}), cmd(Canvas2D_FillRect, {4, 4, 20, 12})}), 0);
  EXPECT_EQ(r.colour(10, 8), Red565);
  EXPECT_EQ(r.alpha(10, 8), 255);
  EXPECT_EQ(r.colour(30, 8), 0);
  EXPECT_EQ(r.alpha(30, 8), 0);
  EXPECT_EQ(r.colour(10, 20), 0); // canvas y grows downwards

  // A plain stroke outlines without filling.
  ASSERT_EQ(r.run({cmd(Canvas2D_SetStrokeStyle, {Canvas2D_Style_Colour, (intptr_t)Green}), cmd(Canvas2D_SetLineWidth, {2}),
                   cmd(Canvas2D_StrokeRect, {36, 4, 20, 12})}),
            0);
  EXPECT_EQ(r.colour(36, 10), Green565);
  EXPECT_EQ(r.colour(46, 10), 0);

  // Transforms move what is drawn afterwards.
  ASSERT_EQ(r.run({cmd(Canvas2D_SetFillStyle, {Canvas2D_Style_Colour, (intptr_t)Blue}), cmd(Canvas2D_Translate, {4, 30}),
                   cmd(Canvas2D_Scale, {2 * One, One}), cmd(Canvas2D_FillRect, {0, 0, 8, 8})}),
            0);
  EXPECT_EQ(r.colour(6, 34), Blue565);
  EXPECT_EQ(r.colour(18, 34), Blue565); // 16 wide after scaling
  EXPECT_EQ(r.colour(22, 34), 0);
  // Path points keep the transform they were added under.
  ASSERT_EQ(r.run({cmd(Canvas2D_Reset), cmd(Canvas2D_BeginPath), cmd(Canvas2D_Rect, {40, 30, 8, 8}),
                   cmd(Canvas2D_Translate, {100, 0}), cmd(Canvas2D_Fill)}),
            0);
  EXPECT_EQ(r.colour(44, 34), Blue565);
  r.save("fills");
}

TEST(Canvas2D, Gradients) {
  Rig r;
  // One colour and one alpha fill like a plain colour at that alpha.
  const int32_t line[4] = {0, 0, W, 0};
  CanvasGradient *flat = nullptr, *ramp = nullptr;
  ASSERT_EQ(CanvasGradient_createLinear(line, &flat), 0);
  CanvasGradient_Stop a = {0, 0x800000FFu}, b = {One, 0x800000FFu};
  CanvasGradient_addColourStop(flat, &a);
  CanvasGradient_addColourStop(flat, &b);
  ASSERT_EQ(r.run({cmd(Canvas2D_SetFillStyle, {Canvas2D_Style_Gradient, (intptr_t)flat}), cmd(Canvas2D_FillRect, {0, 0, W, 10})}), 0);
  EXPECT_EQ(r.colour(5, 5), Red565);
  EXPECT_NEAR(r.alpha(5, 5), 128, 1);
  EXPECT_NEAR(r.alpha(60, 5), 128, 1);

  // Red to blue across the canvas.
  ASSERT_EQ(CanvasGradient_createLinear(line, &ramp), 0);
  CanvasGradient_Stop c = {0, Red}, d = {One, Blue};
  CanvasGradient_addColourStop(ramp, &c);
  CanvasGradient_addColourStop(ramp, &d);
  ASSERT_EQ(r.run({cmd(Canvas2D_SetFillStyle, {Canvas2D_Style_Gradient, (intptr_t)ramp}), cmd(Canvas2D_FillRect, {0, 20, W, 20})}), 0);
  uint16_t left = r.colour(2, 30), right = r.colour(W - 3, 30);
  EXPECT_GT(left >> 11, right >> 11);       // more red on the left
  EXPECT_LT(left & 0x1F, right & 0x1F);     // more blue on the right
  EXPECT_EQ(r.alpha(32, 30), 255);
  r.save("gradients");
  CanvasGradient_destroy(flat);
  CanvasGradient_destroy(ramp);
}

TEST(Canvas2D, ClipsSaveAndRestore) {
  Rig r;
  ASSERT_EQ(r.run({cmd(Canvas2D_SetFillStyle, {Canvas2D_Style_Colour, (intptr_t)Red}), cmd(Canvas2D_Save),
                   cmd(Canvas2D_Rect, {10, 10, 20, 20}), cmd(Canvas2D_Clip), cmd(Canvas2D_FillRect, {0, 0, W, H})}),
            0);
  EXPECT_EQ(r.colour(20, 20), Red565);
  EXPECT_EQ(r.colour(5, 5), 0);
  EXPECT_EQ(r.colour(40, 20), 0);
  // clearRect under a clip clears nothing.
  ASSERT_EQ(r.run({cmd(Canvas2D_ClearRect, {0, 0, W, H})}), 0);
  EXPECT_EQ(r.colour(20, 20), Red565);
  // An outline stroke is clipped too.
  ASSERT_EQ(r.run({cmd(Canvas2D_SetStrokeStyle, {Canvas2D_Style_Colour, (intptr_t)Green}), cmd(Canvas2D_SetLineWidth, {4}),
                   cmd(Canvas2D_StrokeRect, {20, 20, 30, 20})}),
            0);
  EXPECT_EQ(r.colour(21, 25), Green565);
  EXPECT_EQ(r.colour(49, 25), 0); // the right edge lies outside the clip
  // After restore the clip is gone.
  ASSERT_EQ(r.run({cmd(Canvas2D_Restore), cmd(Canvas2D_SetFillStyle, {Canvas2D_Style_Colour, (intptr_t)Blue}),
                   cmd(Canvas2D_FillRect, {40, 0, 10, 10})}),
            0);
  EXPECT_EQ(r.colour(45, 5), Blue565);
  // clearRect without a clip makes pixels transparent black.
  ASSERT_EQ(r.run({cmd(Canvas2D_ClearRect, {40, 0, 5, 10})}), 0);
  EXPECT_EQ(r.colour(42, 5), 0);
  EXPECT_EQ(r.alpha(42, 5), 0);
  EXPECT_EQ(r.colour(47, 5), Blue565);
  r.save("clips");
}

// Command words keep any 32-bit value: a rectangle whose far corner lies
// beyond the 32-bit range is computed without overflow (the sanitizer build
// stops on a wrapped sum), and the context keeps drawing afterwards.
TEST(Canvas2D, RectanglesReachingPastTheIntegerRangeSaturate) {
  Rig r;
  const intptr_t far[][4] = {{10, 10, INT32_MAX, INT32_MAX}, {-5, -5, INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN}};
  ASSERT_EQ(r.run({cmd(Canvas2D_SetFillStyle, {Canvas2D_Style_Colour, (intptr_t)Red})}), 0);
  for (const auto &f : far) {
    SCOPED_TRACE(f[0]);
    // Drawn, or refused as a path too tall to scan-convert.
    for (int rc : {r.run({cmd(Canvas2D_FillRect, {f[0], f[1], f[2], f[3]})}),
                   r.run({cmd(Canvas2D_ClearRect, {f[0], f[1], f[2], f[3]})}),
                   r.run({cmd(Canvas2D_BeginPath), cmd(Canvas2D_Rect, {f[0], f[1], f[2], f[3]}), cmd(Canvas2D_Fill)})})
      EXPECT_TRUE(rc == 0 || rc == Error_Wasp_PathUnusable) << rc;
  }
  ASSERT_EQ(r.run({cmd(Canvas2D_ClearRect, {0, 0, W, H}), cmd(Canvas2D_FillRect, {40, 0, 10, 10})}), 0);
  EXPECT_EQ(r.colour(45, 5), Red565);
  EXPECT_EQ(r.colour(20, 20), 0);
}

TEST(Canvas2D, CompositeOperatorsWorkOnTheWholeSurface) {
  Rig r;
  ASSERT_EQ(r.run({cmd(Canvas2D_SetFillStyle, {Canvas2D_Style_Colour, (intptr_t)Red}), cmd(Canvas2D_FillRect, {0, 0, 30, 30})}), 0);
  // Destination-over keeps the red where it was and fills behind it.
  ASSERT_EQ(r.run({cmd(Canvas2D_SetGlobalCompOp, {4}), cmd(Canvas2D_SetFillStyle, {Canvas2D_Style_Colour, (intptr_t)Blue}),
                   cmd(Canvas2D_FillRect, {20, 20, 30, 20})}),
            0);
  EXPECT_EQ(r.colour(25, 25), Red565);
  EXPECT_EQ(r.colour(40, 35), Blue565);
  // Destination-in keeps the target only where the shape is, so the red
  // outside it goes.
  ASSERT_EQ(r.run({cmd(Canvas2D_SetGlobalCompOp, {6}), cmd(Canvas2D_SetFillStyle, {Canvas2D_Style_Colour, (intptr_t)Green}),
                   cmd(Canvas2D_FillRect, {0, 0, 10, 10})}),
            0);
  EXPECT_EQ(r.alpha(5, 5), 255);
  EXPECT_EQ(r.colour(5, 5), Red565);
  EXPECT_EQ(r.alpha(15, 15), 0);
  EXPECT_EQ(r.alpha(40, 35), 0);
}

} // namespace

namespace {

TEST(Canvas2D, ADetachedContextPaintsNothingButKeepsItsPath) {
  Rig r;
  Canvas2D_detach(r.ctx);
  EXPECT_EQ(r.run({cmd(Canvas2D_MoveTo, {1, 1}), cmd(Canvas2D_LineTo, {9, 9}), cmd(Canvas2D_Translate, {2, 2})}), 0);
  for (intptr_t n : {Canvas2D_Fill, Canvas2D_Stroke, Canvas2D_FillRect, Canvas2D_ClearRect, Canvas2D_StrokeRect,
                     Canvas2D_Clip, Canvas2D_DrawImage}) {
    Canvas2D_Command c = cmd(n, {0, 0, 4, 4});
    EXPECT_EQ(Canvas2D_cmd(r.ctx, &c), 16) << n;
  }
  EXPECT_EQ(r.alpha(5, 5), 0);
  Canvas2D_detach(nullptr);
}

} // namespace
