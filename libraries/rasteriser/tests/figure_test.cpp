// Drawing figures: shapes, sources, plotters, providers and hit tests.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "libraries/rasteriser/rasteriser_slot.h"
#include "libraries/rasteriser/wasp_error.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/error.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/edgebuffer.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/scanconv.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/stroke.h"
#include "libraries/rasteriser/tests/raster_png.h"
#include "libraries/rasteriser/wasp.h"

namespace {

constexpr int32_t kRes = 96;
// One pixel measured in path units: paths here are made at a resolution of kRes * 256, so on a
// kRes screen 256 units span one pixel.
constexpr int32_t P = 256;

// Owns one screen for the length of a scope, with a drawing context aimed at it. The context
// starts zeroed, so there is no clip and the origin is (0, 0) until a test sets them.
struct Canvas {
  Wasp_Screen *screen = nullptr;
  Unidisp_WaspContext dc = {};
  Canvas(int32_t w, int32_t h, int format, int alphaFormat) {
    // A fatal ASSERT returns from the enclosing function, which a constructor can't do, hence the
    // non-fatal check.
    EXPECT_EQ(Wasp_Screen_createAlphaAllocate(KeldaTest_context(), &screen, w, h, format, kRes,
                                              alphaFormat),
              0);
    dc.screen = screen;
  }
  ~Canvas() { Wasp_Screen_destroy(screen); }
  // Rows are stored from the top while tests count y from the bottom: on a 100-row screen y 0
  // reads row 99. The x * 2 step holds for 16-bit pixels, so this doesn't suit the g8 screen, and
  // neither coordinate is range-checked.
  uint16_t px(int x, int y) const { // y up
    return *(const uint16_t *)(screen->colour.pixels +
                               (ptrdiff_t)(screen->colour.height - 1 - y) * screen->colour.stride +
                               x * 2);
  }
};

// Covers the whole screen unless the caller changes shapeKind afterwards. Fields left alone stay
// zero, which gives a path shape fill rule 0, level 0, no stroke, no transform and a null plotter.
Wasp_Figure solid(uint32_t rgb, uint32_t alpha) {
  Wasp_Figure f = {};
  f.shapeKind = Wasp_FigureShape_Screen;
  f.colourKind = Wasp_FigureSource_Constant;
  f.colour.constant.format = Pixel_Format_r8g8b8x8;
  f.colour.constant.value = rgb;
  f.alphaKind = Wasp_FigureSource_Constant;
  f.alpha.constant.format = 1;
  f.alpha.constant.value = alpha;
  return f;
}

// Joins five points on a circle in steps of 144 degrees, starting at the top, so the edges cross.
// The middle pentagon is wound twice and the spikes once, which is what tells the fill rules
// apart: rule 0 fills the middle and rule 1 leaves it empty. The caller destroys the path.
Wasp_Path *star(double cx, double cy, double r) {
  Wasp_Path *p = nullptr;
  EXPECT_EQ(Wasp_Path_create(&p, kRes * 256), 0);
  for (int i = 0; i < 5; i++) {
    double a = M_PI / 2 + i * 4 * M_PI / 5;
    int32_t x = (int32_t)lround((cx + r * cos(a)) * P), y = (int32_t)lround((cy + r * sin(a)) * P);
    // The first point has to be a move, as a line without an open subpath is an error.
    EXPECT_EQ(i ? Wasp_Path_lineTo(p, x, y) : Wasp_Path_moveTo(p, x, y), 0);
  }
  EXPECT_EQ(Wasp_Path_close(p), 0);
  return p;
}

struct ProviderLog {
  int gets = 0, releases = 0;
  // Starts as a non-null marker, so a release with a null bitmap can be told from no release at
  // all.
  Wasp_Bitmap *released = (Wasp_Bitmap *)1;
};

// Reports success but hands over no bitmap.
int getNothing(void *data, int *, Wasp_Bitmap **bitmap, BoundingBox *, BoundingBox *, int32_t,
               int32_t, Wasp_Screen *, int32_t) {
  ((ProviderLog *)data)->gets++;
  *bitmap = nullptr;
  return 0;
}
// Fails with a number the test can recognise when the display passes it on.
int getFailing(void *data, int *, Wasp_Bitmap **bitmap, BoundingBox *, BoundingBox *, int32_t,
               int32_t, Wasp_Screen *, int32_t) {
  ((ProviderLog *)data)->gets++;
  *bitmap = nullptr;
  return 77;
}
void release(void *data, Wasp_Bitmap *bitmap) {
  ((ProviderLog *)data)->releases++;
  ((ProviderLog *)data)->released = bitmap;
}

} // namespace

// All figures of one pass go onto the same canvas, so later expectations rely on what earlier
// figures left there. The two stars stand side by side, and each pixel checked is chosen for what
// covers it at that moment.
TEST(FigureDisplay, ShapesOnScreensWithAndWithoutAlphaPlane) {
  for (int alphaPlane : {0, 1}) {
    Canvas c(160, 100, Pixel_Format_b5g6r5, alphaPlane);
    Wasp_Figure back = solid(0x404040, 255);
    ASSERT_EQ(Wasp_Figure_display(&back, nullptr, nullptr, &c.dc), 0);
    // Colours are sampled from the screen and compared with later samples, so the checks don't
    // depend on how 24-bit values are reduced to b5g6r5.
    const uint16_t grey = c.px(0, 0);
    EXPECT_EQ(c.px(159, 99), grey);

    // A red star, filled under both rules.
    Wasp_Path *s1 = star(30, 50, 26), *s2 = star(85, 50, 26);
    Wasp_Figure fig = solid(0x0000FF, 255) /* r in the low byte */;
    fig.shapeKind = Wasp_FigureShape_Path;
    fig.shape.path.path = s1;
    fig.shape.path.level = 3;
    ASSERT_EQ(Wasp_Figure_display(&fig, nullptr, nullptr, &c.dc), 0);
    const uint16_t red = c.px(30, 50);
    EXPECT_NE(red, grey);
    fig.shape.path.path = s2;
    fig.shape.path.fillRule = 1;
    ASSERT_EQ(Wasp_Figure_display(&fig, nullptr, nullptr, &c.dc), 0);
    EXPECT_EQ(c.px(85, 50), grey); // even-odd: the centre stays empty
    EXPECT_EQ(c.px(85, 72), red);  // the top point is filled

    // A stroked star outline in white at half alpha, round joins and caps.
    Wasp_Figure stroke = solid(0xFFFFFF, 128);
    stroke.shapeKind = Wasp_FigureShape_Path;
    stroke.shape.path.path = s1;
    stroke.shape.path.level = 3;
    stroke.shape.path.stroked = 1;
    stroke.shape.path.stroke.flags =
        WASP_STROKE_FLAGS(Wasp_Stroke_Join_Round, Wasp_Stroke_Cap_Round, Wasp_Stroke_Cap_Round);
    // Widths are in path units like the coordinates, so this is 3 pixels, 1.5 to either side of
    // the line. The star's edges pass 26 * cos 72 = 8 pixels from its centre, which leaves (30,
    // 50) untouched, while the tip at (30, 76) lies on the outline.
    stroke.shape.path.stroke.width = 3 * P;
    ASSERT_EQ(Wasp_Figure_display(&stroke, nullptr, nullptr, &c.dc), 0);
    EXPECT_EQ(c.px(30, 50), red);         // inside, away from the outline
    EXPECT_NE(c.px(30, 76), red);         // on the top point's outline
    EXPECT_NE(c.px(30, 76), grey);

    // An edge-buffer figure placed by the context's origin.
    Wasp_Figure ebFig = solid(0x00FF00, 255);
    ebFig.shapeKind = Wasp_FigureShape_Path;
    ebFig.shape.path.path = s2;
    ebFig.shape.path.level = 2;
    ebFig.shape.path.fillRule = 1;
    Wasp_EdgeBuffer *e = nullptr;
    ASSERT_EQ(Wasp_EdgeBuffer_createFromPath(&e, &ebFig, c.screen, nullptr), 0);
    ebFig.shapeKind = Wasp_FigureShape_EdgeBuffer;
    ebFig.shape.edgeBuffer.edges = e;
    ebFig.shape.edgeBuffer.level = 2;
    // Moves the star's centre from (85, 50) to (135, 40) and its tip from y 76 to y 66, so (135,
    // 62) lies inside the top spike.
    c.dc.originX = 50;
    c.dc.originY = -10; // partly below the screen
    ASSERT_EQ(Wasp_Figure_display(&ebFig, nullptr, nullptr, &c.dc), 0);
    // The context is reused below; a leftover origin would shift the white star as well.
    c.dc.originX = c.dc.originY = 0;
    EXPECT_NE(c.px(135, 62), grey); // the top point, moved by (50, -10)
    EXPECT_NE(c.px(135, 62), red);
    EXPECT_EQ(c.px(135, 40), grey); // the even-odd centre
    // A clip on the context confines the drawing.
    BoundingBox clip = {0, 0, 20, 100};
    c.dc.clip = &clip;
    Wasp_Figure white = solid(0xFFFFFF, 255);
    white.shapeKind = Wasp_FigureShape_Path;
    white.shape.path.path = s1;
    ASSERT_EQ(Wasp_Figure_display(&white, nullptr, nullptr, &c.dc), 0);
    EXPECT_EQ(c.px(30, 50), red);
    EXPECT_NE(c.px(19, 50), red);
    c.dc.clip = nullptr;
    // Figures and context merely point at these objects, so they are freed once the last display
    // is done.
    Wasp_EdgeBuffer_destroy(e);
    Wasp_Path_destroy(s1);
    Wasp_Path_destroy(s2);
    // One image is enough: without this test the second pass would overwrite the first.
    if (!alphaPlane) {
      EXPECT_EQ(rasterWritePng(&c.screen->colour, "figures.png"), 0);
    }
  }
}

TEST(FigureDisplay, SourcesPlottersAndProviders) {
  Canvas c(20, 10, Pixel_Format_b5g6r5, 0);
  // Clears the screen so that a zero pixel means nothing was drawn there. The 10 is the screen
  // height.
  memset(c.screen->colour.pixels, 0, (size_t)c.screen->colour.stride * 10);
  Wasp_Figure f = solid(0xFFFFFF, 0); // alpha 0: nothing drawn
  ASSERT_EQ(Wasp_Figure_display(&f, nullptr, nullptr, &c.dc), 0);
  EXPECT_EQ(c.px(5, 5), 0);
  EXPECT_EQ(f.plotter, nullptr);

  // An alpha provider with no bitmap draws opaque, and is released with null.
  ProviderLog log;
  f.alphaKind = Wasp_FigureSource_Provider;
  // In order: the get callback, the release callback and the data pointer both receive. The figure
  // is the one that drew nothing above, with just its alpha source replaced.
  f.alpha.provider = {getNothing, release, &log};
  ASSERT_EQ(Wasp_Figure_display(&f, nullptr, nullptr, &c.dc), 0);
  EXPECT_EQ(c.px(5, 5), 0xFFFF);
  EXPECT_EQ(log.gets, 1);
  EXPECT_EQ(log.releases, 1);
  EXPECT_EQ(log.released, nullptr);
  // A failing provider's error is the result; it is still released.
  f.alpha.provider.get = getFailing;
  EXPECT_EQ(Wasp_Figure_display(&f, nullptr, nullptr, &c.dc), 77);
  // The log is shared with the successful call, so the count goes from 1 to 2.
  EXPECT_EQ(log.releases, 2);

  // A g8 screen has no plotter for an r8g8b8x8 colour.
  Canvas g(8, 8, Pixel_Format_g8, 0);
  Wasp_Figure h = solid(0xFFFFFF, 255);
  EXPECT_EQ(Wasp_Figure_display(&h, nullptr, nullptr, &g.dc), Error_Wasp_NoPlotter);
  EXPECT_EQ(h.plotter, nullptr);
  // Unknown shape kinds return 8.
  h.shapeKind = 9;
  // Displayed on the b5g6r5 screen, where r8g8b8x8 colours do have a plotter, so the error can
  // come from the shape kind alone.
  EXPECT_EQ(Wasp_Figure_display(&h, nullptr, nullptr, &c.dc), Error_BadArgument);

  // A bitmap colour whose box misses the screen draws nothing.
  Wasp_Bitmap *b = nullptr;
  ASSERT_EQ(Wasp_Bitmap_create(&b, 4, 4, Pixel_Format_b5g6r5, kRes), 0);
  Wasp_Figure bm = solid(0, 255);
  bm.colourKind = Wasp_FigureSource_Bitmap;
  // The 4 by 4 bitmap sits at (100, 100), far outside the 20 by 10 screen.
  bm.colour.bitmap = {b, 100, 100};
  EXPECT_EQ(Wasp_Figure_display(&bm, nullptr, nullptr, &c.dc), 0);
  int hit = -1;
  // Hit testing isn't limited to the screen: (101, 101) is off it yet inside the bitmap's box,
  // which starts at 100, so it hits, and x 99 misses. The -1 before the call shows whether the
  // result was written.
  EXPECT_EQ(Wasp_Figure_checkPoint(&bm, 0, 0, c.screen, 101, 101, &hit), 0);
  EXPECT_EQ(hit, 1);
  EXPECT_EQ(Wasp_Figure_checkPoint(&bm, 0, 0, c.screen, 99, 101, &hit), 0);
  EXPECT_EQ(hit, 0);
  Wasp_Bitmap_destroy(b);
}

// The star's centre is (32, 32) and its tip is at y 52. The centre hits under rule 0 and not under
// rule 1, (32, 48) is inside the top spike, and the two corner points lie outside the star.
TEST(FigureDisplay, PathHitTests) {
  Canvas c(64, 64, Pixel_Format_b5g6r5, 0);
  Wasp_Path *s = star(32, 32, 20);
  Wasp_Figure f = solid(0, 255);
  f.shapeKind = Wasp_FigureShape_Path;
  f.shape.path.path = s;
  struct Case {
    int x, y, rule, hit;
  } cases[] = {{32, 32, 0, 1}, {32, 32, 1, 0}, {32, 48, 0, 1}, {2, 2, 0, 0}, {63, 63, 1, 0}};
  for (const Case &k : cases) {
    f.shape.path.fillRule = k.rule;
    int hit = -1;
    EXPECT_EQ(Wasp_Figure_checkPoint(&f, 0, 0, c.screen, k.x, k.y, &hit), 0);
    EXPECT_EQ(hit, k.hit) << k.x << "," << k.y << " rule " << k.rule;
  }
  Wasp_Path_destroy(s);
}

// Draws each rectangle once as a path and once as a box, on equal fresh canvases, and requires
// identical pixels. An ASSERT that fails here leaves this helper only, so the caller still runs on
// and restores the tuning.
void boxesCoverAsThePathFillerDoes(uint32_t alpha) {
  struct Case {
    int32_t x0, y0, x1, y1; // 1/256 pixel at 96 dpi
    // Scales are 16.16, so 65536 is 1, and the last two values move in path units. In the last
    // case x 20.39 to 21.08 is mirrored to 69.12 to 69.81: the edges swap order and the box falls
    // within a single pixel column.
    Wasp_Transform t;
  } cases[] = {
      {10 * P + 37, 20 * P + 200, 60 * P + 91, 20 * P + 250, {65536, 0, 0, 65536, 0, 0}},
      {10 * P + 128, 5 * P, 10 * P + 300, 70 * P + 17, {65536, 0, 0, 65536, 0, 0}},
      {-5 * P, 30 * P + 77, 200 * P, 34 * P + 190, {65536, 0, 0, 65536, 0, 0}},
      {3 * P + 1, 3 * P + 255, 40 * P + 129, 41 * P + 127, {91750, 0, 0, -70000, 13 * P + 77, 75 * P + 3}},
      {20 * P + 99, 10 * P, 21 * P + 20, 50 * P, {-65536, 0, 0, 65536, 90 * P + 51, -3 * P - 9}},
  };
  // The first clip is the whole canvas, the second cuts through shapes. Its left edge at 12 splits
  // the second rectangle, which the origin of 1 moves to x 11.5 to 12.17.
  const BoundingBox clips[] = {{0, 0, 100, 80}, {12, 7, 57, 33}};
  for (int level = 0; level <= 3; level++) {
    // Guards against both drawings agreeing because neither drew anything. The scaled and flipped
    // rectangle alone covers about 52 by 40 pixels under the full clip, which passes the 2000
    // required.
    size_t inked = 0; // pixels the cases touch, at this level
    for (const Case &c : cases) {
      for (const BoundingBox &clipBox : clips) {
        // Index 0 holds the path's pixels, index 1 the box's.
        std::vector<uint16_t> got[2];
        for (int box : {0, 1}) {
          Canvas canvas(100, 80, Pixel_Format_b5g6r5, 0);
          Wasp_Figure back = solid(0xFFFFFF, 255);
          ASSERT_EQ(Wasp_Figure_display(&back, nullptr, nullptr, &canvas.dc), 0);
          BoundingBox clip = clipBox;
          canvas.dc.clip = &clip;
          canvas.dc.originX = 1;
          Wasp_Figure f = solid(0x204080, alpha);
          Wasp_Path *path = nullptr;
          if (box) {
            f.shapeKind = Wasp_FigureShape_Box;
            f.shape.box.x0 = c.x0, f.shape.box.y0 = c.y0, f.shape.box.x1 = c.x1, f.shape.box.y1 = c.y1;
            // Must equal the path's resolution below, or the same coordinates would mean another
            // size.
            f.shape.box.resolution = kRes * 256;
            f.shape.box.level = level;
            f.shape.box.transform = &c.t;
          } else {
            ASSERT_EQ(Wasp_Path_create(&path, kRes * 256), 0);
            ASSERT_EQ(Wasp_Path_moveTo(path, c.x0, c.y0), 0);
            ASSERT_EQ(Wasp_Path_lineTo(path, c.x1, c.y0), 0);
            ASSERT_EQ(Wasp_Path_lineTo(path, c.x1, c.y1), 0);
            ASSERT_EQ(Wasp_Path_lineTo(path, c.x0, c.y1), 0);
            ASSERT_EQ(Wasp_Path_close(path), 0);
            f.shapeKind = Wasp_FigureShape_Path;
            f.shape.path.path = path;
            f.shape.path.level = level;
            f.shape.path.transform = &c.t;
          }
          ASSERT_EQ(Wasp_Figure_display(&f, nullptr, nullptr, &canvas.dc), 0);
          // In the box run path is still null here.
          Wasp_Path_destroy(path);
          for (int y = 0; y < 80; y++)
            for (int x = 0; x < 100; x++) got[box].push_back(canvas.px(x, y));
        }
        for (uint16_t v : got[0]) inked += v != 0xFFFF;
        EXPECT_EQ(got[0], got[1]) << "level " << level << " case " << c.x0 << " clip " << clipBox.x0;
      }
    }
    EXPECT_GT(inked, 2000u) << "level " << level;
  }
}

// A box figure gives each pixel the coverage the path filler gives the same
// rectangle as a closed path: rectangles at fractional positions, thinner
// and wider than a pixel, cut by the clip, under scaled, flipped and moved
// transforms, at every anti-aliasing level, opaque and half transparent,
// through the identity tuning, one that keeps full coverage and one that
// does not.
TEST(FigureDisplay, BoxCoversAsThePathFillerDoes) {
  // Both tables map 0 to 0. keepsFull halves values below 128 and keeps the rest, so 127 becomes
  // 63 and 255 stays 255; dimsFull lowers full coverage too, 255 becoming 191.
  uint8_t keepsFull[256], dimsFull[256];
  for (int i = 0; i < 256; i++) {
    keepsFull[i] = (uint8_t)(i < 128 ? i / 2 : i);
    dimsFull[i] = (uint8_t)(i * 3 / 4);
  }
  Kelda_Context *ctx = KeldaTest_context();
  // The tuning belongs to the context the tests share, and the tables live on this function's
  // stack. The old pointer has to go back before returning, or later drawing would read dead
  // memory.
  uint8_t *saved = Rasteriser_slot(ctx)->edgeTuning;
  for (uint8_t *tuning : {(uint8_t *)nullptr, keepsFull, dimsFull})
    for (uint32_t alpha : {255u, 128u}) {
      // The last table entry names the tuning in failure messages: 0 for none, 255 for keepsFull,
      // 191 for dimsFull.
      SCOPED_TRACE(testing::Message() << "alpha " << alpha << " tuning " << (tuning == nullptr ? 0 : tuning[255]));
      Rasteriser_slot(ctx)->edgeTuning = tuning;
      boxesCoverAsThePathFillerDoes(alpha);
    }
  Rasteriser_slot(ctx)->edgeTuning = saved;
}

// A box is drawn only under a transform that keeps the axes.
TEST(FigureDisplay, BoxRefusesATurningTransform) {
  Canvas canvas(20, 20, Pixel_Format_b5g6r5, 0);
  Wasp_Figure f = solid(0, 255);
  // A quarter turn: x and y trade places, so even a transform that would leave the sides upright
  // and level is refused.
  const Wasp_Transform turn = {0, 65536, -65536, 0, 0, 0};
  f.shapeKind = Wasp_FigureShape_Box;
  f.shape.box = {0, 0, 5 * P, 5 * P, kRes * 256, 3, &turn};
  EXPECT_EQ(Wasp_Figure_display(&f, nullptr, nullptr, &canvas.dc), Error_BadArgument);
}
