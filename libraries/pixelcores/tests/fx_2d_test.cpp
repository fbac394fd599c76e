/*
 * Draws points, lines and shapes into small 16-bit buffers and checks which pixels changed. Most
 * tests start from a fresh Canvas, whose buffer is filled with one background colour, so the set
 * of differing pixels is the shape that was drawn. One test also turns on stencil, blend and alpha
 * state in the core and compares horizontal spans with the same pixels drawn as points. The last
 * test puts several shapes and a stretched checker into a larger buffer, probes a few pixels and
 * writes the picture as a PNG.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <set>
#include <utility>
#include <vector>

#include "libraries/pixelcores/fx_2d.h"
#include "libraries/pixelcores/fxcore.h"

namespace {

// The top byte of a colour is its alpha, so this white is opaque.
const uint32_t White = 0xFFFFFFFF;
// A pixel counts as drawn when it differs from this value, so a test that relies on drawn() must
// not paint a colour that packs to 0x0841.
const uint16_t Background = 0x0841;

// Owns a core and a buffer, and releases the buffer before the core. The clip starts as the whole
// buffer, and tests pass its address with each drawing call.
struct Canvas {
  FXCore *core = nullptr;
  FXBuffer *b = nullptr;
  BoundingBox clip;
  explicit Canvas(unsigned planes = FXBUFFER_COLOUR, int32_t w = 24, int32_t h = 20) {
    FXCore_initialise(&core);
    FXCore_FXBuffer_create(&b, w, h, 0, planes);
    for (int i = 0; i < w * h; i++) {
      b->pixels[i] = Background;
      // The stencil and alpha planes exist only if asked for. The stencil alternates 0 and 1 by
      // index, which for an even width such as 24 means even columns hold 0 and odd columns hold
      // 1.
      if (b->stencilBuffer) b->stencilBuffer[i] = (uint8_t)(i % 2);
      if (b->alphaBuffer) b->alphaBuffer[i] = 50;
    }
    clip = {0, 0, w, h};
  }
  ~Canvas() {
    FXCore_FXBuffer_destroy(b);
    FXCore_finalise(core);
  }
  bool drawn(int x, int y) const { return b->pixels[y * b->width + x] != Background; }
  std::set<std::pair<int, int>> painted() const {
    std::set<std::pair<int, int>> s;
    for (int y = 0; y < b->height; y++)
      for (int x = 0; x < b->width; x++)
        if (drawn(x, y)) s.insert({x, y});
    return s;
  }
};

TEST(Fx2D, SpansAndPoints) {
  Canvas c;
  // The ends may come in either order, and the larger one is excluded: 10 and 5 paint columns 5 to
  // 9.
  FXCore2D_drawHLine(c.core, c.b, 10, 5, 3, White, &c.clip);
  for (int x = 0; x < 24; x++) EXPECT_EQ(c.drawn(x, 3), x >= 5 && x <= 9) << x;
  FXCore2D_drawHLine(c.core, c.b, 5, 5, 4, White, &c.clip);
  FXCore2D_drawVLine(c.core, c.b, -10, -2, 4, White, &c.clip); // above the clip
  FXCore2D_drawPoint(c.core, c.b, 24, 0, White, &c.clip);     // outside
  FXCore2D_drawPoint(c.core, c.b, -1, 0, White, &c.clip);
  // Still the five pixels of the first span, so the empty span, the clipped line and the two
  // outside points added nothing.
  EXPECT_EQ(c.painted().size(), 5u);
  // A vertical span takes its two rows first and the column last, and leaves out the larger row in
  // the same way.
  FXCore2D_drawVLine(c.core, c.b, 8, 6, 1, White, &c.clip);
  EXPECT_TRUE(c.drawn(1, 6));
  EXPECT_TRUE(c.drawn(1, 7));
  EXPECT_FALSE(c.drawn(1, 8));
  // A half-transparent point mixes a × new + (255 − a) × old.
  Canvas m;
  m.b->pixels[0] = 0;
  FXCore2D_drawPoint(m.core, m.b, 0, 0, 0x80FFFFFF, &m.clip);
  // The old pixel is black, so only 128 × 255 = 0x7F80 remains. Its top bits give 15 for red, 31
  // for green and 15 for blue, which pack to 0x7BEF.
  uint32_t v = 128 * 255;
  EXPECT_EQ(m.b->pixels[0], (uint16_t)((v & 0xF800) | ((v & 0xFC00) >> 5) | ((v >> 11) & 0x1F)));
  // Nulls draw nothing.
  FXCore2D_drawPoint(nullptr, c.b, 0, 0, White, &c.clip);
  FXCore2D_drawPoint(c.core, c.b, 0, 0, White, nullptr);
  EXPECT_FALSE(c.drawn(0, 0));
}

TEST(Fx2D, Lines) {
  Canvas c;
  // Unlike a span, a line includes both of its ends, so equal ends still paint one pixel.
  FXCore2D_drawLine(c.core, c.b, 4, 4, 4, 4, White, &c.clip);
  EXPECT_EQ(c.painted().size(), 1u);
  Canvas d;
  FXCore2D_drawLine(d.core, d.b, 2, 3, 12, 13, White, &d.clip);
  auto p = d.painted();
  EXPECT_EQ(p.size(), 11u);
  for (int i = 0; i <= 10; i++) EXPECT_TRUE(p.count({2 + i, 3 + i})) << i;
  // Every pixel of a shallow line in its own column, end points included,
  // in either direction.
  for (bool reversed : {false, true}) {
    Canvas e;
    if (reversed)
      FXCore2D_drawLine(e.core, e.b, 20, 9, 1, 2, White, &e.clip);
    else
      FXCore2D_drawLine(e.core, e.b, 1, 2, 20, 9, White, &e.clip);
    auto q = e.painted();
    // Columns 1 to 20 make 20 pixels. A column painted twice or a gap would change the count.
    EXPECT_EQ(q.size(), 20u);
    EXPECT_TRUE(q.count({1, 2}));
    EXPECT_TRUE(q.count({20, 9}));
  }
}

TEST(Fx2D, CirclesAndArcs) {
  Canvas c;
  // Radius 1: spans on rows 9 to 11, of which only row 10's has pixels
  // (right ends are excluded).
  FXCore2D_drawCircle(c.core, c.b, 10, 10, 1, White, 1, &c.clip);
  EXPECT_EQ(c.painted(), (std::set<std::pair<int, int>>{{9, 10}, {10, 10}}));
  Canvas o;
  FXCore2D_drawCircle(o.core, o.b, 10, 10, 6, White, 0, &o.clip);
  for (auto &p : o.painted()) {
    int dx = p.first - 10, dy = p.second - 10;
    // Squared distances from 29 to 43 are accepted, that is radii of about 5.4 to 6.6 around the
    // nominal 6.
    EXPECT_NEAR(dx * dx + dy * dy, 36, 7) << dx << "," << dy;
  }
  EXPECT_TRUE(o.drawn(16, 10));
  EXPECT_TRUE(o.drawn(10, 4));
  FXCore2D_drawCircle(o.core, o.b, 10, 10, 0, White, 1, &o.clip); // nothing

  // Start 0, end 90: the upper right quarter (and its two radii).
  Canvas a;
  // Angles are degrees in 16.16 fixed point, so 0x5A0000 is 90. Zero points up and angles grow
  // clockwise, so this arc runs from (10, 4) to (16, 10).
  FXCore2D_drawArc(a.core, a.b, 10, 10, 6, 0, 0x5A0000, White, 0, &a.clip);
  auto ap = a.painted();
  EXPECT_FALSE(ap.empty());
  for (auto &p : ap) {
    EXPECT_GE(p.first, 10);
    EXPECT_LE(p.second, 10);
  }
  EXPECT_TRUE(a.drawn(16, 10));
  EXPECT_TRUE(a.drawn(10, 4));
  EXPECT_TRUE(a.drawn(14, 6)); // on the arc between
  Canvas f;
  FXCore2D_drawArc(f.core, f.b, 10, 10, 6, 0, 0x5A0000, White, 1, &f.clip);
  for (auto &p : f.painted()) {
    EXPECT_GE(p.first, 10);
    EXPECT_LE(p.second, 10);
  }
  EXPECT_TRUE(f.drawn(12, 8));
  // A start of 45 degrees draws nothing; 360 degrees or more is the circle.
  Canvas n;
  FXCore2D_drawArc(n.core, n.b, 10, 10, 6, 0x2D0000, 0x5A0000, White, 0, &n.clip);
  EXPECT_TRUE(n.painted().empty());
  Canvas full, circle;
  // The end lies exactly 360 degrees after the start, so the shape must match the filled circle
  // pixel for pixel, although it does not start at 0.
  FXCore2D_drawArc(full.core, full.b, 10, 10, 6, 0x5A0000, 0x5A0000 + 0x1680000, White, 1,
                   &full.clip);
  FXCore2D_drawCircle(circle.core, circle.b, 10, 10, 6, White, 1, &circle.clip);
  EXPECT_EQ(full.painted(), circle.painted());
  // An end in another quadrant than the start, and an end that is no axis.
  Canvas w;
  // The arc starts at 180 and sweeps 135 degrees to 315. It passes 270 on the left but not 90 on
  // the right, so (17, 10) stays empty.
  FXCore2D_drawArc(w.core, w.b, 10, 10, 7, 0xB40000, 0xB40000 + 0x870000, White, 0, &w.clip);
  EXPECT_TRUE(w.drawn(10, 17)); // 180: straight down
  EXPECT_TRUE(w.drawn(3, 10));  // 270: left
  EXPECT_FALSE(w.drawn(17, 10));
}

TEST(Fx2D, EllipsesTrianglesRectangles) {
  Canvas e;
  // The radii are 8 across and 4 down, so the outline touches columns 4 and 20 and rows 6 and 14.
  FXCore2D_drawEllipse(e.core, e.b, 12, 10, 8, 4, White, 0, &e.clip);
  EXPECT_TRUE(e.drawn(20, 10));
  EXPECT_TRUE(e.drawn(4, 10));
  EXPECT_TRUE(e.drawn(12, 6));
  EXPECT_TRUE(e.drawn(12, 14));
  EXPECT_FALSE(e.drawn(12, 10));
  Canvas ef;
  FXCore2D_drawEllipse(ef.core, ef.b, 12, 10, 8, 4, White, 1, &ef.clip);
  EXPECT_TRUE(ef.drawn(12, 10));
  EXPECT_FALSE(ef.drawn(12, 5));

  // A filled triangle: every row between top and bottom, within the edges.
  Canvas t;
  FXCore2D_drawTriangle(t.core, t.b, 2, 2, 18, 2, 2, 18, White, 1, &t.clip);
  // The slanted edge from (18, 2) to (2, 18) satisfies x + y = 20. The limit of 21 lets it round
  // outwards by one pixel.
  for (auto &p : t.painted()) EXPECT_LE(p.first + p.second, 21) << p.first << "," << p.second;
  EXPECT_TRUE(t.drawn(2, 10));
  EXPECT_TRUE(t.drawn(10, 3));

  Canvas r;
  // The corners are given in reverse and must be put in order. Filled rectangles exclude the right
  // and bottom edges, so 5 to 10 covers 5 × 5 pixels.
  FXCore2D_drawRect(r.core, r.b, 10, 10, 5, 5, White, 1, &r.clip);
  auto rp = r.painted();
  EXPECT_EQ(rp.size(), 25u);
  EXPECT_TRUE(rp.count({5, 5}) && rp.count({9, 9}) && !rp.count({10, 10}));
  Canvas ro;
  FXCore2D_drawRect(ro.core, ro.b, 10, 10, 5, 5, White, 0, &ro.clip);
  auto op = ro.painted();
  // The outline does include row 10 and column 10, unlike the fill. It is the border of a 6 × 6
  // square, 4 × 5 = 20 pixels.
  EXPECT_EQ(op.size(), 20u);
  EXPECT_TRUE(op.count({10, 10}) && op.count({5, 10}) && !op.count({7, 7}));
}

TEST(Fx2D, SpanCoresFollowTheRenderState) {
  // Stencil on, render off: only stencil bytes equal to the reference change.
  Canvas s(FXBUFFER_COLOUR | FXBUFFER_STENCIL);
  FXCore_enableStencilBuffer(s.core, 1);
  FXCore_enableRenderBuffer(s.core, 0);
  FXCore_setStencilReferenceValue(s.core, 1);
  FXCore_setStencilWriteValue(s.core, 7);
  // The rectangle covers columns 2 to 5 of rows 2 and 3. Only columns 3 and 5 hold the reference
  // value 1, so four stencil bytes become 7 and the rest keep their pattern.
  FXCore2D_drawRect(s.core, s.b, 2, 2, 6, 4, White, 1, &s.clip);
  for (int y = 0; y < 20; y++)
    for (int x = 0; x < 24; x++) {
      int i = y * 24 + x;
      bool in = x >= 2 && x < 6 && y >= 2 && y < 4;
      EXPECT_EQ(s.b->stencilBuffer[i], in && i % 2 == 1 ? 7 : i % 2);
      EXPECT_EQ(s.b->pixels[i], Background);
    }
  // Points outside the clip leave the stencil alone too.
  FXCore2D_drawPoint(s.core, s.b, 23, 19, White, &s.clip);
  BoundingBox small = {0, 0, 5, 5};
  FXCore2D_drawPoint(s.core, s.b, 9, 9, White, &small);
  // Index 225 is odd, so this byte holds the reference value and would turn into 7 if the clip
  // were ignored.
  EXPECT_EQ(s.b->stencilBuffer[9 * 24 + 9], 1);

  struct Case {
    uint32_t flags;
    bool alphaPlane;
    uint8_t alpha;
  } cases[] = {{FXCORE_RENDER_BUFFER, false, 255}, {FXCORE_RENDER_BUFFER, false, 100},
               {FXCORE_BLEND, false, 100},         {FXCORE_BLEND, true, 100},
               {FXCORE_STENCIL | FXCORE_RENDER_BUFFER, false, 255},
               {FXCORE_STENCIL | FXCORE_RENDER_BUFFER, false, 77}};
  for (const Case &c : cases) {
    unsigned planes = FXBUFFER_COLOUR | FXBUFFER_STENCIL | (c.alphaPlane ? FXBUFFER_ALPHA : 0);
    Canvas span(planes), points(planes);
    for (Canvas *cv : {&span, &points}) {
      // Assigning the flags replaces the whole state, so a case runs with just the bits it lists.
      // Both canvases get the same settings, which leaves the drawing call as their only
      // difference.
      cv->core->flags = c.flags;
      cv->core->srcBlend = 5;
      cv->core->dstBlend = 5;
    }
    uint32_t colour = (uint32_t)c.alpha << 24 | 0x30C0F0;
    // The end 11 is excluded, so the span covers columns 3 to 10, the same pixels as the loop of
    // points.
    FXCore2D_drawHLine(span.core, span.b, 3, 11, 5, colour, &span.clip);
    for (int x = 3; x < 11; x++) FXCore2D_drawPoint(points.core, points.b, x, 5, colour, &points.clip);
    // Opaque and blended spans agree with points; alpha spans use the 5-bit
    // mix, so only agree approximately.
    for (int x = 0; x < 24; x++) {
      uint16_t a = span.b->pixels[5 * 24 + x], b = points.b->pixels[5 * 24 + x];
      if (c.alpha == 255 || (c.flags & FXCORE_BLEND)) {
        EXPECT_EQ(a, b) << c.flags << " " << x;
      } else {
        // This compares the top five bits of the pixel and allows one step of difference for the
        // coarser mix.
        EXPECT_NEAR(a >> 11, b >> 11, 1) << c.flags << " " << x;
      }
      // The stencil has no rounding to excuse a difference, so it must agree exactly in all the
      // cases, blended or not.
      EXPECT_EQ(span.b->stencilBuffer[5 * 24 + x], points.b->stencilBuffer[5 * 24 + x]);
      if (c.alphaPlane) {
        EXPECT_EQ(span.b->alphaBuffer[5 * 24 + x], points.b->alphaBuffer[5 * 24 + x]);
      }
    }
  }
}

} // namespace

#include <unistd.h>

#include <string>

#include "libraries/pixelcores/fx_stretch.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/tests/raster_png.h"

namespace {

// Shapes and a stretched picture in one buffer, written as a PNG for a
// reader to look at.
TEST(Fx2D, ShapesAndStretchWrittenForReview) {
  Canvas c(FXBUFFER_COLOUR, 128, 80);
  FXCore2D_drawRect(c.core, c.b, 0, 0, 128, 80, 0xFF202020, 1, &c.clip);
  // Red is the lowest byte of a colour, so 0xFF0000FF lands in the buffer as 0xF800, and
  // 0xFFFF0000 is blue.
  FXCore2D_drawCircle(c.core, c.b, 20, 20, 14, 0xFF0000FF, 1, &c.clip);           // red disc
  FXCore2D_drawCircle(c.core, c.b, 20, 20, 17, 0xFFFFFFFF, 0, &c.clip);           // outline
  FXCore2D_drawArc(c.core, c.b, 60, 20, 15, 0x5A0000, 0x1680000, 0xFF00FF00, 1, &c.clip);
  FXCore2D_drawEllipse(c.core, c.b, 100, 20, 20, 10, 0xFFFF0000, 0, &c.clip);     // blue
  FXCore2D_drawTriangle(c.core, c.b, 10, 75, 40, 45, 60, 75, 0xFF00FFFF, 1, &c.clip);
  FXCore2D_drawLine(c.core, c.b, 0, 79, 127, 40, 0xFFFFFFFF, &c.clip);
  FXCore2D_drawRect(c.core, c.b, 70, 50, 90, 70, 0x80FFFFFF, 1, &c.clip); // half white
  // A 4 x 4 checker stretched bilinearly to 32 x 24.
  FXBuffer *checker = nullptr;
  // Success is 1 here, whereas the bitmap functions return 0.
  ASSERT_EQ(FXCore_FXBuffer_create(&checker, 4, 4, 0, FXBUFFER_COLOUR), 1);
  // i + i / 4 has the same parity as column plus row, which shifts the pattern by one on alternate
  // rows: pixels 3 and 4 are both yellow, at the end of row 0 and the start of row 1.
  for (int i = 0; i < 16; i++) checker->pixels[i] = ((i + i / 4) & 1) ? 0xFFE0 : 0x001F;
  BoundingBox srcBox = {0, 0, 4, 4}, dstBox = {94, 50, 126, 74};
  FXCore_FXBuffer_stretchBlt(c.core, checker, c.b, &srcBox, &dstBox, 255, 1);
  // The stretch has already written its pixels into the canvas, so the checker is no longer
  // needed.
  FXCore_FXBuffer_destroy(checker);

  EXPECT_EQ(c.b->pixels[20 * 128 + 20], 0xF800);  // disc centre
  // This pixel is 6 right of and 10 above the centre (60, 20). 36 + 100 is less than 15² = 225, so
  // it is inside the radius and only the angles keep it empty. The two checks after it mirror the
  // offset into filled quarters.
  EXPECT_NE(c.b->pixels[10 * 128 + 66], 0x07E0);  // the sector leaves the upper right empty
  EXPECT_EQ(c.b->pixels[10 * 128 + 54], 0x07E0);  // and fills the other three quarters
  EXPECT_EQ(c.b->pixels[30 * 128 + 66], 0x07E0);
  Wasp_Bitmap *bitmap = Fx_Util_bitmapFromFxBuf(c.b);
  // Stops before the null pointer reaches the PNG writer. The bitmap is separate from the canvas
  // and has to be destroyed here.
  ASSERT_NE(bitmap, nullptr);
  // The process id in the name keeps test processes that run at the same time from overwriting one
  // another's picture.
  std::string path = ::testing::TempDir() + "fx-shapes-" + std::to_string(getpid()) + ".png";
  EXPECT_EQ(rasterWritePng(bitmap, path), 0);
  Wasp_Bitmap_destroy(bitmap);
}

} // namespace
