// The 2D canvas beside cairo: 1,000 filled paths (triangles and
// quadrilaterals of varied colours and sizes) drawn into a 512 x 512
// picture per iteration, by the canvas into its 5-6-5 surface with an
// alpha plane and by cairo into an RGB24 image surface. The counter
// "paths_per_s" gives the rate; compare the two rows for the ratio.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/gpu/canvas/canvas.h"
#include "libraries/gpu/canvas/canvas2d.h"
#include "libraries/rasteriser/bitmap.h"

namespace {

const int S = 512, Paths = 1000;

struct Shape {
  int n;
  int x[4], y[4];
  uint32_t colour; // 0xAABBGGRR
};

std::vector<Shape> shapes() {
  std::vector<Shape> out;
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) & 0xFFFF;
  };
  for (int i = 0; i < Paths; i++) {
    Shape s;
    s.n = 3 + (int)(next() % 2);
    int cx = (int)(next() % S), cy = (int)(next() % S), r = 4 + (int)(next() % 40);
    for (int k = 0; k < s.n; k++) {
      s.x[k] = cx + (int)(next() % (2 * r)) - r;
      s.y[k] = cy + (int)(next() % (2 * r)) - r;
    }
    s.colour = 0xFF000000u | (next() << 8) | (next() & 0xFF);
    out.push_back(s);
  }
  return out;
}

Canvas2D_Command cmd(intptr_t n, intptr_t a = 0, intptr_t b = 0) {
  Canvas2D_Command c = {};
  c.word[0] = n;
  c.word[1] = a;
  c.word[2] = b;
  return c;
}

void BM_CanvasPaths(benchmark::State &state) {
  std::vector<Shape> list = shapes();
  Canvas *canvas = nullptr;
  Canvas2D *c = nullptr;
  if (Canvas_create(KeldaTest_context(), S, S, Pixel_Format_b5g6r5, 72 << 16, &canvas) ||
      Canvas2D_create(KeldaTest_context(), canvas, nullptr, &c)) {
    state.SkipWithError("no canvas");
    return;
  }
  std::vector<Canvas2D_Command> cmds;
  for (const Shape &s : list) {
    cmds.push_back(cmd(Canvas2D_SetFillStyle, Canvas2D_Style_Colour, (intptr_t)s.colour));
    cmds.push_back(cmd(Canvas2D_BeginPath));
    cmds.push_back(cmd(Canvas2D_MoveTo, s.x[0], s.y[0]));
    for (int k = 1; k < s.n; k++) cmds.push_back(cmd(Canvas2D_LineTo, s.x[k], s.y[k]));
    cmds.push_back(cmd(Canvas2D_ClosePath));
    cmds.push_back(cmd(Canvas2D_Fill));
  }
  for (auto _ : state) {
    for (const Canvas2D_Command &x : cmds) {
      int err = Canvas2D_cmd(c, &x);
      // 266: a shape with nothing inside it (a flat random triangle).
      if (err != 0 && err != 266) state.SkipWithError("a command failed");
    }
  }
  state.counters["paths_per_s"] = benchmark::Counter((double)Paths, benchmark::Counter::kIsIterationInvariantRate);
  Canvas2D_destroy(c);
  Canvas_destroy(canvas);
}
BENCHMARK(BM_CanvasPaths)->Unit(benchmark::kMillisecond);

void BM_CairoPaths(benchmark::State &state) {
  std::vector<Shape> list = shapes();
  cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, S, S);
  cairo_t *cr = cairo_create(s);
  for (auto _ : state) {
    for (const Shape &p : list) {
      cairo_set_source_rgb(cr, (p.colour & 0xFF) / 255.0, ((p.colour >> 8) & 0xFF) / 255.0,
                           ((p.colour >> 16) & 0xFF) / 255.0);
      cairo_move_to(cr, p.x[0], p.y[0]);
      for (int k = 1; k < p.n; k++) cairo_line_to(cr, p.x[k], p.y[k]);
      cairo_close_path(cr);
      cairo_fill(cr);
    }
    cairo_surface_flush(s);
  }
  state.counters["paths_per_s"] = benchmark::Counter((double)Paths, benchmark::Counter::kIsIterationInvariantRate);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}
BENCHMARK(BM_CairoPaths)->Unit(benchmark::kMillisecond);

} // namespace
