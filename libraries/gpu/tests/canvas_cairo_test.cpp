// The 2D canvas beside cairo: the same rectangles, filled and stroked
// paths, colours, global alpha and a linear gradient drawn by both on
// white, compared pixel by pixel after rounding cairo's picture to 5-6-5.
// Edges are anti-aliased differently, so the comparison allows a few
// steps per channel and a small share of edge pixels beyond that.
#include <cairo.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <functional>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/gpu/canvas/canvas.h"
#include "libraries/gpu/canvas/canvas2d.h"
#include "libraries/rasteriser/bitmap.h"

namespace {

// Checks the canvas by drawing the same picture with cairo and counting the pixels that agree. A
// Step pairs two closures, one issuing canvas commands and one making the matching cairo calls.
// The tests build lists of steps, and compare plays them in order on two fresh surfaces, then
// returns the counts the tests judge. Later steps draw over earlier ones, so their order is part
// of the picture.
const int W = 96, H = 64;
const int32_t One = 0x10000;

struct Colour {
  uint8_t r, g, b, a;
  // Packs red into the lowest byte and alpha into the highest: {229, 57, 53, 255} becomes
  // 0xFF3539E5.
  uint32_t canvas() const { return (uint32_t)a << 24 | (uint32_t)b << 16 | (uint32_t)g << 8 | r; }
};

// One drawing step, told to both.
struct Step {
  std::function<void(Canvas2D *)> canvas;
  std::function<void(cairo_t *)> cairo;
};

// word[0] takes the command and the arguments follow from word[1]; words without an argument stay
// 0.
Canvas2D_Command cmd(intptr_t n, std::initializer_list<intptr_t> args = {}) {
  Canvas2D_Command c = {};
  c.word[0] = n;
  int i = 1;
  for (intptr_t a : args) c.word[i++] = a;
  return c;
}
// A failing command is reported with its number, but the rest still run.
void run(Canvas2D *c, std::initializer_list<Canvas2D_Command> cmds) {
  for (const Canvas2D_Command &x : cmds) EXPECT_EQ(Canvas2D_cmd(c, &x), 0) << x.word[0];
}

// The closures copy their values, so the Step can outlive this call. The fill style is set every
// time, because an earlier step may have left another colour.
Step fillRect(Colour k, int x, int y, int w, int h) {
  return {[=](Canvas2D *c) {
            run(c, {cmd(Canvas2D_SetFillStyle, {Canvas2D_Style_Colour, (intptr_t)k.canvas()}),
                    cmd(Canvas2D_FillRect, {x, y, w, h})});
          },
          [=](cairo_t *cr) {
            cairo_set_source_rgba(cr, k.r / 255.0, k.g / 255.0, k.b / 255.0, k.a / 255.0);
            cairo_rectangle(cr, x, y, w, h);
            cairo_fill(cr);
          }};
}

// points must hold at least one entry, since points[0] is read. cairo_fill clears its path
// afterwards; on the canvas side BeginPath is issued before each path.
Step fillPath(Colour k, std::vector<std::pair<int, int>> points) {
  return {[=](Canvas2D *c) {
            run(c, {cmd(Canvas2D_SetFillStyle, {Canvas2D_Style_Colour, (intptr_t)k.canvas()}), cmd(Canvas2D_BeginPath)});
            run(c, {cmd(Canvas2D_MoveTo, {points[0].first, points[0].second})});
            for (size_t i = 1; i < points.size(); i++) run(c, {cmd(Canvas2D_LineTo, {points[i].first, points[i].second})});
            run(c, {cmd(Canvas2D_ClosePath), cmd(Canvas2D_Fill)});
          },
          [=](cairo_t *cr) {
            cairo_set_source_rgba(cr, k.r / 255.0, k.g / 255.0, k.b / 255.0, k.a / 255.0);
            cairo_move_to(cr, points[0].first, points[0].second);
            for (size_t i = 1; i < points.size(); i++) cairo_line_to(cr, points[i].first, points[i].second);
            cairo_close_path(cr);
            cairo_fill(cr);
          }};
}

// The path stays open, so it has two ends with caps. Join and cap are set on both sides, 2 beside
// cairo's bevel and 0 beside its butt; cairo's default join is a mitre, so without the call its
// corners would differ.
Step strokePath(Colour k, int width, std::vector<std::pair<int, int>> points) {
  return {[=](Canvas2D *c) {
            run(c, {cmd(Canvas2D_SetStrokeStyle, {Canvas2D_Style_Colour, (intptr_t)k.canvas()}),
                    cmd(Canvas2D_SetLineWidth, {width}), cmd(Canvas2D_SetLineJoin, {2}), cmd(Canvas2D_SetLineCap, {0}),
                    cmd(Canvas2D_BeginPath)});
            run(c, {cmd(Canvas2D_MoveTo, {points[0].first, points[0].second})});
            for (size_t i = 1; i < points.size(); i++) run(c, {cmd(Canvas2D_LineTo, {points[i].first, points[i].second})});
            run(c, {cmd(Canvas2D_Stroke)});
          },
          [=](cairo_t *cr) {
            cairo_set_source_rgba(cr, k.r / 255.0, k.g / 255.0, k.b / 255.0, k.a / 255.0);
            cairo_set_line_width(cr, width);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
            cairo_move_to(cr, points[0].first, points[0].second);
            for (size_t i = 1; i < points.size(); i++) cairo_line_to(cr, points[i].first, points[i].second);
            cairo_stroke(cr);
          }};
}

// close counts the pixels within the tolerance, and worst is the largest channel difference met.
struct Comparison {
  int total = 0, close = 0, worst = 0;
};

// Draws steps on both over white and compares; tolerance in 8-bit steps.
Comparison compare(const std::vector<Step> &steps, int tolerance) {
  Comparison out;
  Canvas *canvas = nullptr;
  Canvas2D *c = nullptr;
  EXPECT_EQ(Canvas_create(KeldaTest_context(), W, H, Pixel_Format_b5g6r5, 72 * One, &canvas), 0);
  EXPECT_EQ(Canvas2D_create(KeldaTest_context(), canvas, nullptr, &c), 0);
  // total and close are still 0 here, and 0 > 0 is false, so the caller's percentage check fails
  // as well.
  if (!canvas || !c) return out;
  run(c, {cmd(Canvas2D_SetFillStyle, {Canvas2D_Style_Colour, (intptr_t)0xFFFFFFFFu}), cmd(Canvas2D_FillRect, {0, 0, W, H})});
  cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, W, H);
  cairo_t *cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  for (const Step &step : steps) {
    step.canvas(c);
    step.cairo(cr);
  }
  // cairo requires a flush before its pixels are read directly, so that pending drawing has
  // reached memory.
  cairo_surface_flush(s);
  const uint8_t *data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      uint16_t p = ((uint16_t *)(canvas->colour->pixels + y * canvas->colour->stride))[x];
      // Channels move to the top of 8 bits with the low bits zero, so full red is 248, not 255.
      // cairo's pixel is masked to the same form below: 229 becomes 224.
      int r = (p >> 11) << 3, g = ((p >> 5) & 63) << 2, b = (p & 31) << 3;
      uint32_t q = *(const uint32_t *)(data + y * stride + x * 4);
      int qr = (q >> 16) & 0xF8, qg = (q >> 8) & 0xFC, qb = q & 0xF8;
      // A pixel is judged by its worst channel, not by a sum of the three.
      int d = abs(r - qr);
      if (abs(g - qg) > d) d = abs(g - qg);
      if (abs(b - qb) > d) d = abs(b - qb);
      out.total++;
      out.close += d <= tolerance;
      if (d > out.worst) out.worst = d;
    }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  // The drawing context goes before the canvas it was created on.
  Canvas2D_destroy(c);
  Canvas_destroy(canvas);
  return out;
}

TEST(CanvasBesideCairo, RectanglesPathsAndStrokesMatch) {
  std::vector<Step> steps = {
      fillRect({229, 57, 53, 255}, 4, 4, 30, 20),
      fillRect({30, 136, 229, 128}, 20, 12, 30, 30), // half transparent over the red
      fillPath({67, 160, 71, 255}, {{60, 4}, {92, 30}, {52, 36}}),
      strokePath({94, 53, 177, 255}, 4, {{6, 56}, {30, 40}, {54, 58}, {90, 44}}),
  };
  // 16 is two steps of a 5-bit channel or four of the 6-bit one.
  Comparison c = compare(steps, 16);
  // More than 97 percent in whole numbers: of 96 * 64 = 6144 pixels at least 5960 must be close,
  // so up to 184 may differ.
  EXPECT_GT(c.close * 100, c.total * 97) << c.close << " of " << c.total << ", worst " << c.worst;
}

TEST(CanvasBesideCairo, AGradientMatchesAlongItsLength) {
  CanvasGradient *g = nullptr;
  const int32_t geometry[4] = {8, 0, 88, 0};
  // ASSERT ends the test on failure, because the lines below use g.
  ASSERT_EQ(CanvasGradient_createLinear(geometry, &g), 0);
  // Offsets are 16.16, so One matches cairo's 1. Colours are packed as in Colour::canvas:
  // 0xFF47A043 is red 0x43, green 0xA0, blue 0x47.
  CanvasGradient_Stop a = {0, 0xFF47A043}, b = {One, 0xFF35D8FD}; // green to yellow
  CanvasGradient_addColourStop(g, &a);
  CanvasGradient_addColourStop(g, &b);
  // The closure copies only the pointer, so g must live until compare has returned.
  Step gradient = {[=](Canvas2D *c) {
                     run(c, {cmd(Canvas2D_SetFillStyle, {Canvas2D_Style_Gradient, (intptr_t)g}),
                             cmd(Canvas2D_FillRect, {8, 8, 80, 48})});
                   },
                   [](cairo_t *cr) {
                     cairo_pattern_t *p = cairo_pattern_create_linear(8, 0, 88, 0);
                     cairo_pattern_add_color_stop_rgb(p, 0, 0x43 / 255.0, 0xA0 / 255.0, 0x47 / 255.0);
                     cairo_pattern_add_color_stop_rgb(p, 1, 0xFD / 255.0, 0xD8 / 255.0, 0x35 / 255.0);
                     cairo_set_source(cr, p);
                     cairo_rectangle(cr, 8, 8, 80, 48);
                     cairo_fill(cr);
                     cairo_pattern_destroy(p);
                   }};
  Comparison c = compare({gradient}, 16);
  CanvasGradient_destroy(g);
  EXPECT_GT(c.close * 100, c.total * 97) << c.close << " of " << c.total << ", worst " << c.worst;
}

} // namespace
