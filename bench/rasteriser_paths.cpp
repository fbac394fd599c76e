// Drawing paths on a 1024 x 600 b5g6r5 screen, beside cairo doing the same
// on a CAIRO_FORMAT_RGB16_565 surface: fills of a glyph-sized outline, a
// 1,000-segment circle and a full-screen star at levels 2 and 3 under both
// rules; strokes with joins, caps and dashes; and a line of glyph masks
// plotted, beside pixman compositing a solid through a8 masks into r5g6b5.
//
// Fill arguments: {shape, level, rule}; cairo's: {shape, rule}.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <math.h>
#include <pixman.h>
#include <string.h>

#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/clipmask.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/rasteriser_slot.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/stroke.h"
#include "libraries/rasteriser/wasp.h"

namespace {

// Shapes are built as lists of move, line, curve and close steps in pixels, with y upwards, and
// replayed into either the project's own path (Ours) or a cairo context (Cairo), so both sides
// draw the same geometry. Path, figure and screen are set up before the timed loop, which then
// repeats the same drawing over the previous iteration's result without clearing it. The glyph
// pair instead turns an outline into a coverage mask once and times plotting that mask 80 times in
// a row.
constexpr int W = 1024, H = 600;
constexpr int32_t kRes = 96;
// Path units to the pixel. Ours scales coordinates by it and creates its path with kRes * 256 to
// match, so 5.5 pixels become 1408 units.
constexpr double P = 256;

// One path step: 'M' and 'L' use the first two values as x and y, 'C' uses six (two control
// points, then the end), and 'Z' uses none.
struct Op {
  char kind;
  double v[6];
};
using Shape = std::vector<Op>;

// A glyph-sized "O"-like outline with a counter (curves), at (x, y).
Shape glyph(double x, double y) {
  Shape s;
  // Adds a closed ellipse of four cubic curves, starting at its rightmost point. rev mirrors it in
  // y, which reverses the direction it is traced in.
  auto ring = [&](double cx, double cy, double rx, double ry, int rev) {
    // The usual control point distance, as a fraction of the radius, for a cubic that approximates
    // a quarter circle.
    const double k = 0.5522847498;
    double d = rev ? -1 : 1;
    s.push_back({'M', {cx + rx, cy}});
    s.push_back({'C', {cx + rx, cy + d * k * ry, cx + k * rx, cy + d * ry, cx, cy + d * ry}});
    s.push_back({'C', {cx - k * rx, cy + d * ry, cx - rx, cy + d * k * ry, cx - rx, cy}});
    s.push_back({'C', {cx - rx, cy - d * k * ry, cx - k * rx, cy - d * ry, cx, cy - d * ry}});
    s.push_back({'C', {cx + k * rx, cy - d * ry, cx + rx, cy - d * k * ry, cx + rx, cy}});
    s.push_back({'Z', {}});
  };
  // The two rings run in opposite directions, so inside the inner one the windings cancel (1 - 1 =
  // 0) and the counter stays empty under the winding rule as well as under even-odd.
  ring(x + 6, y + 8, 5.5, 7.5, 0);
  ring(x + 6, y + 8, 3.2, 5.6, 1);
  return s;
}

Shape circle() {
  Shape s;
  // 999 lines join the 1,000 points and the close adds the last segment. With radius 290 about y =
  // 300 the circle spans 10 to 590 and stays on the screen.
  for (int i = 0; i < 1000; i++) {
    double a = i * 2 * M_PI / 1000;
    s.push_back({i ? 'L' : 'M', {512 + 290 * cos(a), 300 + 290 * sin(a)}});
  }
  s.push_back({'Z', {}});
  return s;
}

Shape star() {
  Shape s;
  for (int i = 0; i < 5; i++) {
    // Steps of 144 degrees visit every second corner, so the edges cross and the middle is wound
    // twice: filled under the winding rule, empty under even-odd. The top corner lies at y = 630,
    // beyond the 600 rows, so clipping is part of the work.
    double a = M_PI / 2 + i * 4 * M_PI / 5;
    s.push_back({i ? 'L' : 'M', {512 + 600 * cos(a), 300 + 330 * sin(a)}});
  }
  s.push_back({'Z', {}});
  return s;
}

// An open line of 12 steep segments from x = 40 to x = 976, turning at y = 540 and y = 60. It is
// never closed, so both ends get caps.
Shape zigzag() {
  Shape s = {{'M', {40, 60}}};
  for (int i = 1; i <= 12; i++) s.push_back({'L', {40.0 + i * 78, i & 1 ? 540.0 : 60.0}});
  return s;
}

Shape shapeOf(int64_t k) { return k == 0 ? glyph(500, 290) : k == 1 ? circle() : star(); }

// Owns a screen and a path. fig and dc merely point at them, so neither may be used after the
// fixture is gone.
struct Ours {
  Wasp_Screen *screen = nullptr;
  Wasp_Path *path = nullptr;
  Wasp_Figure fig = {};
  Unidisp_WaspContext dc = {};
  // Dash and gap of 20 and 10 pixels in path units. The stroke takes the pattern as a bare pointer
  // without a count, hence the -1 after the last length.
  int32_t dashes[3] = {20 * 256, 10 * 256, -1};
  explicit Ours(const Shape &s) {
    Kelda_Context *ctx = KeldaTest_context();
    // A set edgeTuning shows that the rasteriser is already initialised on this context, so later
    // fixtures leave it as it is.
    if (!Rasteriser_slot(ctx)->edgeTuning) Wasp_initialise(ctx);
    Wasp_Screen_createAlphaAllocate(ctx, &screen, W, H, Pixel_Format_b5g6r5, kRes, 0);
    memset(screen->colour.pixels, 0, (size_t)screen->colour.stride * H);
    Wasp_Path_create(&path, kRes * 256);
    auto p = [](double v) { return (int32_t)lround(v * P); };
    for (const Op &o : s) {
      switch (o.kind) {
      case 'M': Wasp_Path_moveTo(path, p(o.v[0]), p(o.v[1])); break;
      case 'L': Wasp_Path_lineTo(path, p(o.v[0]), p(o.v[1])); break;
      case 'C':
        Wasp_Path_bezierTo(path, p(o.v[0]), p(o.v[1]), p(o.v[2]), p(o.v[3]), p(o.v[4]),
                           p(o.v[5]));
        break;
      default: Wasp_Path_close(path); break;
      }
    }
    fig.shapeKind = Wasp_FigureShape_Path;
    fig.shape.path.path = path;
    fig.colourKind = Wasp_FigureSource_Constant;
    fig.colour.constant.format = Pixel_Format_r8g8b8x8;
    // Red is in the low byte: 0xF0, 0xA0, 0x30, which is the 0.94, 0.63, 0.19 given to cairo and
    // the colour given to pixman.
    fig.colour.constant.value = 0x30A0F0;
    fig.alphaKind = Wasp_FigureSource_Constant;
    fig.alpha.constant.format = 1;
    fig.alpha.constant.value = 255;
    dc.screen = screen;
  }
  ~Ours() {
    Wasp_Path_destroy(path);
    Wasp_Screen_destroy(screen);
  }
};

struct Cairo {
  cairo_surface_t *surface;
  cairo_t *cr;
  explicit Cairo(const Shape &s) {
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB16_565, W, H);
    cr = cairo_create(surface);
    for (const Op &o : s) {
      switch (o.kind) {
      // Cairo's y grows downwards, so each y is taken from H: the zigzag's 60 becomes 540.
      case 'M': cairo_move_to(cr, o.v[0], H - o.v[1]); break;
      case 'L': cairo_line_to(cr, o.v[0], H - o.v[1]); break;
      case 'C':
        cairo_curve_to(cr, o.v[0], H - o.v[1], o.v[2], H - o.v[3], o.v[4], H - o.v[5]);
        break;
      default: cairo_close_path(cr); break;
      }
    }
    cairo_set_source_rgb(cr, 0.94, 0.63, 0.19);
  }
  ~Cairo() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
};

void BM_Fill(benchmark::State &state) {
  Ours o(shapeOf(state.range(0)));
  o.fig.shape.path.level = (int32_t)state.range(1);
  o.fig.shape.path.fillRule = (int32_t)state.range(2);
  for (auto _ : state) {
    int err = Wasp_Figure_display(&o.fig, nullptr, nullptr, &o.dc);
    benchmark::DoNotOptimize(err);
  }
}

void BM_CairoFill(benchmark::State &state) {
  Cairo c(shapeOf(state.range(0)));
  cairo_set_fill_rule(c.cr, state.range(1) ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  for (auto _ : state) {
    // The preserving call keeps the path for the next iteration; plain cairo_fill would clear it
    // and leave later iterations with nothing to draw.
    cairo_fill_preserve(c.cr);
    cairo_surface_flush(c.surface);
  }
}

// Strokes: {0 mitre joins, butt caps; 1 round joins and caps; 2 dashed}.
void BM_Stroke(benchmark::State &state) {
  Ours o(zigzag());
  o.fig.shape.path.level = 3;
  o.fig.shape.path.stroked = 1;
  Wasp_Stroke &s = o.fig.shape.path.stroke;
  s.width = 8 * 256;
  // A length of 80 pixels, ten times the line width, where cairo's limit of 10 is the ratio
  // itself.
  s.mitreLimit = 80 * 256;
  int64_t k = state.range(0);
  s.flags = k == 0   ? WASP_STROKE_FLAGS(Wasp_Stroke_Join_Mitre, Wasp_Stroke_Cap_Butt,
                                         Wasp_Stroke_Cap_Butt)
            : k == 1 ? WASP_STROKE_FLAGS(Wasp_Stroke_Join_Round, Wasp_Stroke_Cap_Round,
                                         Wasp_Stroke_Cap_Round)
                     : WASP_STROKE_FLAGS(Wasp_Stroke_Join_Bevel, Wasp_Stroke_Cap_Square,
                                         Wasp_Stroke_Cap_Square);
  // Points into the fixture, which outlives the loop. For the other kinds the pattern stays null
  // and the line is solid.
  if (k == 2) s.dashPattern = o.dashes;
  for (auto _ : state) {
    int err = Wasp_Figure_display(&o.fig, nullptr, nullptr, &o.dc);
    benchmark::DoNotOptimize(err);
  }
}

void BM_CairoStroke(benchmark::State &state) {
  Cairo c(zigzag());
  int64_t k = state.range(0);
  cairo_set_line_width(c.cr, 8);
  // The zigzag's corners have a mitre ratio of about 6.2 (486 / 78), below 10, so cairo draws the
  // mitres rather than bevelling them.
  cairo_set_miter_limit(c.cr, 10);
  cairo_set_line_join(c.cr, k == 0 ? CAIRO_LINE_JOIN_MITER
                            : k == 1 ? CAIRO_LINE_JOIN_ROUND
                                     : CAIRO_LINE_JOIN_BEVEL);
  cairo_set_line_cap(c.cr, k == 0 ? CAIRO_LINE_CAP_BUTT
                           : k == 1 ? CAIRO_LINE_CAP_ROUND
                                    : CAIRO_LINE_CAP_SQUARE);
  const double d[2] = {20, 10};
  // Square caps add half the line width to both ends of a dash, so 20 on and 10 off show as 28 on
  // and 2 off.
  if (k == 2) cairo_set_dash(c.cr, d, 2, 0);
  for (auto _ : state) {
    cairo_stroke_preserve(c.cr);
    cairo_surface_flush(c.surface);
  }
}

// A line of 80 glyph masks, 12 x 16 each.
constexpr int kGlyphs = 80;

void BM_GlyphMasks(benchmark::State &state) {
  // The outline sits at the origin, so the mask's x and y below act as plain offsets.
  Ours o(glyph(0, 0));
  o.fig.shape.path.level = 3;
  Wasp_ClipMask *mask = nullptr;
  if (Wasp_ClipMask_createFromPath(&mask, &o.fig, o.screen, 0, nullptr) != 0) {
    state.SkipWithError("no mask");
    return;
  }
  Wasp_Figure m = o.fig;
  m.shapeKind = Wasp_FigureShape_ClipMask;
  m.shape.clipMask.mask = mask;
  m.shape.clipMask.unit = kRes;
  // The copy also took over the plotter field of the path figure. Clearing it means the mask
  // drawing does not start with a plotter left from another shape.
  m.plotter = nullptr;
  for (auto _ : state) {
    for (int i = 0; i < kGlyphs; i++) {
      // The last glyph starts at 948 and ends by 960, so the line fits in the 1,024 columns.
      m.shape.clipMask.x = 12 * i;
      m.shape.clipMask.y = 300;
      Wasp_Figure_display(&m, nullptr, nullptr, &o.dc);
    }
  }
  state.SetItemsProcessed(state.iterations() * kGlyphs);
  Wasp_ClipMask_destroy(mask);
}

void BM_PixmanGlyphMasks(benchmark::State &state) {
  // The same coverage as the mask, as an a8 image.
  Ours o(glyph(0, 0));
  o.fig.shape.path.level = 3;
  Wasp_ClipMask *mask = nullptr;
  if (Wasp_ClipMask_createFromPath(&mask, &o.fig, o.screen, 0, nullptr) != 0) {
    state.SkipWithError("no mask");
    return;
  }
  // pixman needs strides that are a multiple of 4 bytes, so the width is rounded up: 11 becomes 12
  // and 13 becomes 16.
  int gw = mask->width, gh = mask->height, stride = (gw + 3) & ~3;
  std::vector<uint8_t> a8((size_t)stride * gh);
  // A row's coverage begins 2 bytes past its rowTable offset. The rows are repacked at the a8
  // stride, after which the mask can be freed.
  for (int r = 0; r < gh; r++) memcpy(&a8[(size_t)r * stride], mask->data + mask->rowTable[r] + 2, gw);
  Wasp_ClipMask_destroy(mask);
  std::vector<uint16_t> dst((size_t)W * H);
  pixman_image_t *d = pixman_image_create_bits(PIXMAN_r5g6b5, W, H, (uint32_t *)dst.data(), W * 2);
  pixman_image_t *g = pixman_image_create_bits(PIXMAN_a8, gw, gh, (uint32_t *)a8.data(), stride);
  pixman_color_t colour = {0xF0F0, 0xA0A0, 0x3030, 0xFFFF};
  pixman_image_t *solid = pixman_image_create_solid_fill(&colour);
  // pixman counts rows from the top, so H - 300 - gh puts the mask's lower edge 300 rows above the
  // bottom, matching y = 300 in BM_GlyphMasks. A mask 16 high starts at row 284.
  for (auto _ : state)
    for (int i = 0; i < kGlyphs; i++)
      pixman_image_composite32(PIXMAN_OP_OVER, solid, g, d, 0, 0, 0, 0, 12 * i, H - 300 - gh, gw,
                               gh);
  state.SetItemsProcessed(state.iterations() * kGlyphs);
  // The images refer to a8 and dst without copying them, so they are released while both vectors
  // still exist.
  pixman_image_unref(solid);
  pixman_image_unref(g);
  pixman_image_unref(d);
}

// Twelve runs, with the arguments in the order BM_Fill reads them. Cairo's list has six, since it
// takes no level.
void fillArgs(benchmark::internal::Benchmark *b) {
  for (int shape = 0; shape < 3; shape++)
    for (int level = 2; level <= 3; level++)
      for (int rule = 0; rule < 2; rule++) b->Args({shape, level, rule});
}
void cairoFillArgs(benchmark::internal::Benchmark *b) {
  for (int shape = 0; shape < 3; shape++)
    for (int rule = 0; rule < 2; rule++) b->Args({shape, rule});
}

} // namespace

BENCHMARK(BM_Fill)->Apply(fillArgs);
BENCHMARK(BM_CairoFill)->Apply(cairoFillArgs);
BENCHMARK(BM_Stroke)->DenseRange(0, 2);
BENCHMARK(BM_CairoStroke)->DenseRange(0, 2);
BENCHMARK(BM_GlyphMasks);
BENCHMARK(BM_PixmanGlyphMasks);
