// Fills and strokes compared with cairo's A8 rendering of the same geometry
// (cairo is y-down: its paths are flipped), and checksums of the same
// figures drawn through the built-in edge tuning table.
//
// Tolerance: coverage comes from an 8 × 8 sample grid and curves are
// flattened to within a quarter pixel, so only pixels the outline passes
// near may differ. Pixels whose 3 × 3 neighbourhood cairo leaves wholly
// empty or wholly covered must match exactly, and the mean difference over
// the figure's box may be at most 1 % of full coverage.
#include <gtest/gtest.h>

#include <cairo.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/rasteriser_slot.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/stroke.h"
#include "libraries/rasteriser/tests/raster_png.h"
#include "libraries/rasteriser/wasp.h"

namespace {

constexpr int kSize = 64;
constexpr int32_t kRes = 96;
// This must agree with the screen and path set up in drawOurs: kRes * 256 path units against kRes
// pixels leaves 256 units to the pixel, so 12.5 pixels is 3200 units.
constexpr double P = 256; // path units per pixel

// Coordinates are in pixels with y upwards. M and L use the first two values, C uses all six (two
// control points, then the end point), and Z uses none.
struct Op {
  char kind; // M, L, C, Z
  double v[6];
};

enum { Fill, Stroke };

// figures() fills this by position, so moving a field means editing each entry there. Fills leave
// the stroke fields at zero.
struct Figure {
  const char *name;
  int kind;
  int rule;        // fills: 0 non-zero, 1 even-odd
  int join, cap;   // strokes
  double width;    // strokes, pixels
  std::vector<double> dashes; // strokes, pixels
  std::vector<Op> ops;
};

// Four cubic quarter arcs, with the usual handle length of about 0.5523 r. The path starts at the
// rightmost point and runs anticlockwise with y upwards; reverse negates the vertical offsets,
// which turns it clockwise so that it can cut a hole under the non-zero rule.
void circle(std::vector<Op> &ops, double cx, double cy, double r, int reverse) {
  const double k = 0.5522847498 * r;
  double s = reverse ? -1 : 1;
  ops.push_back({'M', {cx + r, cy}});
  ops.push_back({'C', {cx + r, cy + s * k, cx + k, cy + s * r, cx, cy + s * r}});
  ops.push_back({'C', {cx - k, cy + s * r, cx - r, cy + s * k, cx - r, cy}});
  ops.push_back({'C', {cx - r, cy - s * k, cx - k, cy - s * r, cx, cy - s * r}});
  ops.push_back({'C', {cx + k, cy - s * r, cx + r, cy - s * k, cx + r, cy}});
  ops.push_back({'Z', {}});
}

// Each step turns 144 degrees, joining every second point, so the edges cross and wind twice round
// the central pentagon. Non-zero fills that pentagon and even-odd leaves it empty, which tells the
// two rules apart.
std::vector<Op> star() {
  std::vector<Op> ops;
  for (int i = 0; i < 5; i++) {
    double a = M_PI / 2 + i * 4 * M_PI / 5;
    ops.push_back({i ? 'L' : 'M', {32 + 29 * cos(a), 31 + 29 * sin(a)}});
  }
  ops.push_back({'Z', {}});
  return ops;
}

// The order matters: the fault test picks figures by index, and the expected checksums are listed
// in the same sequence.
std::vector<Figure> figures() {
  std::vector<Figure> f;
  f.push_back({"triangle", Fill, 0, 0, 0, 0, {}, {{'M', {6, 5}}, {'L', {58, 12.5}}, {'L', {20.3, 59}}, {'Z', {}}}});
  std::vector<Op> blob = {{'M', {8, 10}},
                          {'C', {60, 0, 70, 60, 30, 58}},
                          {'C', {10, 56, 22, 30, 8, 10}},
                          {'Z', {}}};
  f.push_back({"curves", Fill, 0, 0, 0, 0, {}, blob});
  f.push_back({"star non-zero", Fill, 0, 0, 0, 0, {}, star()});
  f.push_back({"star even-odd", Fill, 1, 0, 0, 0, {}, star()});
  // The outer square runs anticlockwise and both holes clockwise, so the winding inside a hole is
  // 1 - 1 = 0. The square must stay the first subpath with exactly five ops, because the fault
  // test keeps or copies it alone.
  std::vector<Op> holes = {{'M', {5, 5}}, {'L', {59, 5}}, {'L', {59, 59}}, {'L', {5, 59}}, {'Z', {}},
                           {'M', {12, 12}}, {'L', {12, 28.5}}, {'L', {29, 28.5}}, {'L', {29, 12}}, {'Z', {}}};
  circle(holes, 41, 41, 11.3, 1);
  f.push_back({"outline with holes", Fill, 0, 0, 0, 0, {}, holes});
  // Left open on purpose: without a close both ends show their caps, and the two inner corners
  // show the joins.
  std::vector<Op> zigzag = {{'M', {8, 12}}, {'L', {24, 50}}, {'L', {40, 16.5}}, {'L', {56, 48}}};
  f.push_back({"butt caps, mitre joins", Stroke, 0, Wasp_Stroke_Join_Mitre, Wasp_Stroke_Cap_Butt, 6, {}, zigzag});
  f.push_back({"round caps, round joins", Stroke, 0, Wasp_Stroke_Join_Round, Wasp_Stroke_Cap_Round, 6, {}, zigzag});
  f.push_back({"square caps, bevel joins", Stroke, 0, Wasp_Stroke_Join_Bevel, Wasp_Stroke_Cap_Square, 6, {}, zigzag});
  std::vector<Op> dashed = {{'M', {6, 8}}, {'C', {20, 70, 44, 70, 58, 8}}};
  f.push_back({"dashes", Stroke, 0, Wasp_Stroke_Join_Round, Wasp_Stroke_Cap_Butt, 3, {7, 3.5}, dashed});
  return f;
}

using Image = std::vector<uint8_t>; // kSize × kSize, top row first

// Values other than round and square fall through to butt, and in cairoJoin values other than
// round and bevel to mitre.
cairo_line_cap_t cairoCap(int cap) {
  return cap == Wasp_Stroke_Cap_Round    ? CAIRO_LINE_CAP_ROUND
         : cap == Wasp_Stroke_Cap_Square ? CAIRO_LINE_CAP_SQUARE
                                         : CAIRO_LINE_CAP_BUTT;
}
cairo_line_join_t cairoJoin(int join) {
  return join == Wasp_Stroke_Join_Round   ? CAIRO_LINE_JOIN_ROUND
         : join == Wasp_Stroke_Join_Bevel ? CAIRO_LINE_JOIN_BEVEL
                                          : CAIRO_LINE_JOIN_MITER;
}

// cairo's rendering, with y flipped so that memory rows match ours.
Image drawCairo(const Figure &f) {
  // A new cairo image surface starts fully transparent, so the bytes read back are pure coverage.
  cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_A8, kSize, kSize);
  cairo_t *cr = cairo_create(s);
  auto y = [](double v) { return kSize - v; };
  for (const Op &o : f.ops) {
    switch (o.kind) {
    case 'M': cairo_move_to(cr, o.v[0], y(o.v[1])); break;
    case 'L': cairo_line_to(cr, o.v[0], y(o.v[1])); break;
    case 'C':
      cairo_curve_to(cr, o.v[0], y(o.v[1]), o.v[2], y(o.v[3]), o.v[4], y(o.v[5]));
      break;
    default: cairo_close_path(cr); break;
    }
  }
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  if (f.kind == Fill) {
    cairo_set_fill_rule(cr, f.rule ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
  } else {
    cairo_set_line_width(cr, f.width);
    cairo_set_line_cap(cr, cairoCap(f.cap));
    cairo_set_line_join(cr, cairoJoin(f.join));
    // The zigzag's corners need mitres of only about 2.4 line widths, so neither this limit nor
    // the far larger one in drawOurs cuts them and the two stay comparable.
    cairo_set_miter_limit(cr, 10);
    if (!f.dashes.empty()) cairo_set_dash(cr, f.dashes.data(), (int)f.dashes.size(), 0);
    cairo_stroke(cr);
  }
  // cairo requires a flush before the surface's memory is read directly.
  cairo_surface_flush(s);
  Image out((size_t)kSize * kSize);
  const uint8_t *d = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  // Rows are copied one at a time because cairo chooses the stride, which may exceed the width.
  for (int r = 0; r < kSize; r++) memcpy(&out[(size_t)r * kSize], d + (ptrdiff_t)r * stride, kSize);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return out;
}

// Ours: white at full alpha on a black g8 screen at level 3, through the
// context's tuning table as it stands.
Image drawOurs(const Figure &f, int dropSubpathsAfter = 0) {
  Wasp_Screen *screen = nullptr;
  EXPECT_EQ(Wasp_Screen_createAlphaAllocate(KeldaTest_context(), &screen, kSize, kSize,
                                            Pixel_Format_g8, kRes, 0),
            0);
  // With a black background and white drawn at full alpha, each byte ends up as the coverage
  // itself and can be compared with cairo's A8 value.
  memset(screen->colour.pixels, 0, (size_t)screen->colour.stride * kSize);
  Wasp_Path *path = nullptr;
  EXPECT_EQ(Wasp_Path_create(&path, kRes * 256), 0);
  // Rounds to the nearest path unit: 20.3 pixels is 5196.8 units and becomes 5197.
  auto p = [](double v) { return (int32_t)lround(v * P); };
  int subpaths = 0;
  for (const Op &o : f.ops) {
    // Zero keeps the whole path, since the count is then never consulted. With 1 the loop stops at
    // the second move, leaving only the first subpath.
    if (o.kind == 'M' && dropSubpathsAfter && ++subpaths > dropSubpathsAfter) break;
    switch (o.kind) {
    case 'M': EXPECT_EQ(Wasp_Path_moveTo(path, p(o.v[0]), p(o.v[1])), 0); break;
    case 'L': EXPECT_EQ(Wasp_Path_lineTo(path, p(o.v[0]), p(o.v[1])), 0); break;
    case 'C':
      EXPECT_EQ(Wasp_Path_bezierTo(path, p(o.v[0]), p(o.v[1]), p(o.v[2]), p(o.v[3]), p(o.v[4]),
                                   p(o.v[5])),
                0);
      break;
    default: EXPECT_EQ(Wasp_Path_close(path), 0); break;
    }
  }
  std::vector<int32_t> dashes;
  for (double d : f.dashes) dashes.push_back(p(d));
  // The pattern is passed as a bare pointer without a length, so -1 marks its end. The vector has
  // to outlive the display call below.
  dashes.push_back(-1);
  Wasp_Figure fig = {};
  fig.shapeKind = Wasp_FigureShape_Path;
  fig.shape.path.path = path;
  fig.shape.path.level = 3;
  fig.shape.path.fillRule = f.rule;
  if (f.kind == Stroke) {
    fig.shape.path.stroked = 1;
    fig.shape.path.stroke.flags = WASP_STROKE_FLAGS(f.join, f.cap, f.cap);
    fig.shape.path.stroke.width = p(f.width);
    fig.shape.path.stroke.mitreLimit = INT32_MAX / 2;
    // An undashed stroke keeps the null pointer from the zero initialisation; otherwise it would
    // point at a list holding only the end mark.
    if (!f.dashes.empty()) fig.shape.path.stroke.dashPattern = dashes.data();
  }
  fig.colourKind = Wasp_FigureSource_Constant;
  fig.colour.constant.format = Pixel_Format_g8;
  fig.colour.constant.value = 255;
  fig.alphaKind = Wasp_FigureSource_Constant;
  fig.alpha.constant.format = 1;
  fig.alpha.constant.value = 255;
  Unidisp_WaspContext dc = {};
  dc.screen = screen;
  EXPECT_EQ(Wasp_Figure_display(&fig, nullptr, nullptr, &dc), 0) << f.name;
  Image out((size_t)kSize * kSize);
  // The pixels must be copied out before the screen is destroyed, and by its own stride.
  for (int r = 0; r < kSize; r++)
    memcpy(&out[(size_t)r * kSize], screen->colour.pixels + (ptrdiff_t)r * screen->colour.stride,
           kSize);
  Wasp_Path_destroy(path);
  Wasp_Screen_destroy(screen);
  return out;
}

struct Verdict {
  int wrongSolid = 0;  // pixels cairo leaves wholly in or out, that differ
  double meanDiff = 0; // over the box both images touch, in 0-255
  // Both conditions are needed: a small local error barely moves the mean, while many slightly
  // wrong edge pixels never count as solid. The mean may reach 2.55 of 255.
  bool pass() const { return wrongSolid == 0 && meanDiff <= 0.01 * 255; }
};

Verdict compare(const Image &ours, const Image &ref) {
  Verdict v;
  // The box starts inverted, so the first touched pixel sets all four sides and x1 stays -1 if
  // there is none.
  int x0 = kSize, y0 = kSize, x1 = -1, y1 = -1;
  for (int y = 0; y < kSize; y++)
    for (int x = 0; x < kSize; x++) {
      size_t i = (size_t)y * kSize + x;
      // Ink in either image extends the box, so stray marks far from the reference are averaged in
      // too.
      if (ours[i] || ref[i]) {
        x0 = x < x0 ? x : x0;
        y0 = y < y0 ? y : y0;
        x1 = x > x1 ? x : x1;
        y1 = y > y1 ? y : y1;
      }
      int lo = 255, hi = 0;
      for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) {
          int xx = x + dx, yy = y + dy;
          // Beyond the image counts as empty. A pixel on the border can therefore be wholly empty
          // but never wholly covered.
          int c = xx < 0 || yy < 0 || xx >= kSize || yy >= kSize ? 0 : ref[(size_t)yy * kSize + xx];
          lo = c < lo ? c : lo;
          hi = c > hi ? c : hi;
        }
      // No tolerance here: where all nine reference pixels are 255, a value of 254 is already
      // wrong.
      if ((hi == 0 || lo == 255) && ours[i] != ref[i]) v.wrongSolid++;
    }
  // Two blank images have no box to average over; the zero verdict returned then counts as a pass.
  if (x1 < 0) return v;
  double sum = 0;
  for (int y = y0; y <= y1; y++)
    for (int x = x0; x <= x1; x++) {
      size_t i = (size_t)y * kSize + x;
      sum += abs((int)ours[i] - (int)ref[i]);
    }
  // Both ends of the box are inclusive, hence the added ones.
  v.meanDiff = sum / ((double)(x1 - x0 + 1) * (y1 - y0 + 1));
  return v;
}

// The bitmap borrows the image's storage without copying it; the cast is there because the pixel
// pointer is not const.
void writeGrey(const Image &img, const std::string &name) {
  Wasp_Bitmap b = {};
  b.pixels = const_cast<uint8_t *>(img.data());
  b.width = kSize;
  b.height = kSize;
  b.stride = kSize;
  b.format = Pixel_Format_g8;
  rasterWritePng(&b, name);
}

std::string fileName(const char *name) {
  std::string s = name;
  for (char &c : s)
    if (c == ' ' || c == ',') c = '_';
  return s;
}

// Sets the identity tuning table while it lives; restores what was there.
struct IdentityTuning {
  // Records whether this object did the initialising, so that the destructor finalises only what
  // it started and leaves an already running rasteriser alone.
  int started = 0;
  uint8_t saved[256];
  IdentityTuning() {
    Kelda_Context *ctx = KeldaTest_context();
    started = Rasteriser_slot(ctx)->edgeTuning == nullptr;
    if (started) {
      EXPECT_EQ(Wasp_initialise(ctx), 0);
    }
    // The table must exist before it can be saved, so this comes after the initialisation and
    // before the identity values overwrite it.
    memcpy(saved, Rasteriser_slot(ctx)->edgeTuning, 256);
    Wasp_modifyEdgeTuningLut(ctx, 1.0, 0, 0);
  }
  ~IdentityTuning() {
    Kelda_Context *ctx = KeldaTest_context();
    // The saved bytes go back before any finalise, while the table is still there to write to.
    memcpy(Rasteriser_slot(ctx)->edgeTuning, saved, 256);
    if (started) Wasp_finalise(ctx);
  }
};

// This is 32-bit FNV-1a, relying on unsigned wrap-around. The result depends on byte order as well
// as values, so a shifted figure changes it.
uint32_t checksum(const Image &img) {
  uint32_t h = 2166136261u;
  for (uint8_t b : img) h = (h ^ b) * 16777619u;
  return h;
}

} // namespace

TEST(CairoGolden, FillsAndStrokesMatchCairo) {
  // Must come before any drawing: cairo's coverage is untuned, so ours has to pass through
  // unchanged to be comparable.
  IdentityTuning identity;
  std::vector<Figure> all = figures();
  // Two rows of nine 64-pixel cells, 576 by 128 pixels.
  Image sheet((size_t)kSize * kSize * all.size() * 2);
  for (size_t k = 0; k < all.size(); k++) {
    const Figure &f = all[k];
    Image ours = drawOurs(f), ref = drawCairo(f);
    Verdict v = compare(ours, ref);
    EXPECT_TRUE(v.pass()) << f.name << ": " << v.wrongSolid << " solid pixels differ, mean "
                          << v.meanDiff;
    if (!v.pass()) {
      Image diff(ours.size());
      // The bytes are promoted to int before the subtraction, so a negative difference does not
      // wrap.
      for (size_t i = 0; i < diff.size(); i++) diff[i] = (uint8_t)abs(ours[i] - ref[i]);
      std::string base = "golden_" + fileName(f.name);
      writeGrey(ours, base + "_ours.png");
      writeGrey(ref, base + "_cairo.png");
      writeGrey(diff, base + "_diff.png");
    }
    // A sheet for people: ours above, cairo below, one column per figure.
    for (int r = 0; r < kSize; r++)
      for (int c = 0; c < kSize; c++) {
        // Row r of the sheet spans every figure, so figure k starts k * kSize bytes into it.
        sheet[(size_t)r * kSize * all.size() + k * kSize + c] = ours[(size_t)r * kSize + c];
        sheet[(size_t)(r + kSize) * kSize * all.size() + k * kSize + c] =
            ref[(size_t)r * kSize + c];
      }
  }
  Wasp_Bitmap b = {};
  b.pixels = sheet.data();
  b.width = (int32_t)(kSize * all.size());
  b.height = 2 * kSize;
  b.stride = b.width;
  b.format = Pixel_Format_g8;
  rasterWritePng(&b, "golden_sheet.png");
}

TEST(CairoGolden, ComparisonCatchesTypicalFaults) {
  IdentityTuning identity;
  std::vector<Figure> all = figures();
  // These indices follow the order in figures().
  const Figure &tri = all[0], &nz = all[2], &eo = all[3], &holes = all[4];
  Image ref = drawCairo(tri), ours = drawOurs(tri);
  // The undamaged picture has to pass first; otherwise the failures expected below would prove
  // nothing about the damage.
  ASSERT_TRUE(compare(ours, ref).pass());
  // A mirror.
  Image mirrored(ours.size());
  for (int y = 0; y < kSize; y++)
    for (int x = 0; x < kSize; x++)
      mirrored[(size_t)y * kSize + x] = ours[(size_t)y * kSize + kSize - 1 - x];
  EXPECT_FALSE(compare(mirrored, ref).pass());
  // One row off, either way.
  for (int d : {-1, 1}) {
    // The row with no source stays black, as if the figure had slid off that edge.
    Image shifted(ours.size(), 0);
    for (int y = 0; y < kSize; y++)
      if (y + d >= 0 && y + d < kSize)
        memcpy(&shifted[(size_t)y * kSize], &ours[(size_t)(y + d) * kSize], kSize);
    EXPECT_FALSE(compare(shifted, ref).pass()) << d;
  }
  // The wrong rule.
  EXPECT_FALSE(compare(drawOurs(nz), drawCairo(eo)).pass());
  // The swap is tried in both directions, so that a filled pentagon and a missing one are each
  // caught.
  EXPECT_FALSE(compare(drawOurs(eo), drawCairo(nz)).pass());
  // Lost edges (the holes' subpaths), and a doubled edge: under even-odd
  // a second copy of the outer square cancels it.
  EXPECT_FALSE(compare(drawOurs(holes, 1), drawCairo(holes)).pass());
  Figure doubled = holes;
  // Even-odd counts crossings: with the square doubled the ring has 2 and goes empty, while the
  // holes have 3 and fill.
  doubled.rule = 1;
  std::vector<Op> outer(holes.ops.begin(), holes.ops.begin() + 5);
  doubled.ops.insert(doubled.ops.end(), outer.begin(), outer.end());
  // The reference is the same outline under the same rule without the extra copy, so the doubled
  // edge is the only difference.
  Figure single = holes;
  single.rule = 1;
  EXPECT_FALSE(compare(drawOurs(doubled), drawCairo(single)).pass());
}

TEST(CairoGolden, BuiltInTuningChecksums) {
  // Reviewed once by eye (golden_sheet.png and these figures through the
  // built-in table); a change here changes what every glyph and edge looks
  // like.
  Kelda_Context *ctx = KeldaTest_context();
  int started = Rasteriser_slot(ctx)->edgeTuning == nullptr;
  if (started) {
    ASSERT_EQ(Wasp_initialise(ctx), 0);
  }
  uint8_t saved[256];
  memcpy(saved, Rasteriser_slot(ctx)->edgeTuning, 256);
  // Copied in explicitly, since the context may hold another table when this test runs.
  memcpy(Rasteriser_slot(ctx)->edgeTuning, Wasp_getDefaultEdgeTuningTable(), 256);
  const uint32_t expected[] = {2258912258u, 2706680074u, 1269312591u, 2635713501u, 913532774u,
                               3313065668u, 1856854776u, 3971803214u, 3788627662u};
  std::vector<Figure> all = figures();
  // Stops before the loop if a figure is added without a checksum, because expected[k] would
  // otherwise read past the array.
  ASSERT_EQ(all.size(), sizeof expected / sizeof expected[0]);
  Image sheet((size_t)kSize * kSize * all.size());
  for (size_t k = 0; k < all.size(); k++) {
    Image ours = drawOurs(all[k]);
    // A mismatch does not end the loop, so the sheet still shows every figure for inspection.
    EXPECT_EQ(checksum(ours), expected[k]) << all[k].name;
    for (int r = 0; r < kSize; r++)
      memcpy(&sheet[(size_t)r * kSize * all.size() + k * kSize], &ours[(size_t)r * kSize], kSize);
  }
  Wasp_Bitmap b = {};
  b.pixels = sheet.data();
  b.width = (int32_t)(kSize * all.size());
  b.height = kSize;
  b.stride = b.width;
  b.format = Pixel_Format_g8;
  rasterWritePng(&b, "golden_builtin_tuning.png");
  memcpy(Rasteriser_slot(ctx)->edgeTuning, saved, 256);
  if (started) Wasp_finalise(ctx);
}
