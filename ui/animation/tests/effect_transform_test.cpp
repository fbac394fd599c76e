// The transform display client: activation and the transformed extent, hit
// tests through the inverse, the cached bitmap drawn through the transform
// (compared with pixman's affine compositing) on a screen in each of its
// four rotations, opacity, and a content update dropping the cache.
#include <gtest/gtest.h>

#include <math.h>
#include <pixman.h>

#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/images/image_cache.h"
#include "libraries/images/complex_fill.h"
#include "libraries/rasteriser/wasp.h"
#include "ui/animation/effect_transform.h"
#include "ui/animation/tests/effect_fixture.h"

namespace {

// Puts a transform client between a recording manager and a pattern content, then checks the calls
// each side receives and the pixels that reach a test screen. Apart from the table of extents, the
// tests build a Rig, send a matrix as an animatee message, and then read the recorders or the
// client's own fields. The four factors of a matrix are 16.16 fixed point and its offsets whole
// pixels, in a frame with y up from the content's bottom-left corner, while extents and screens
// have y down. Drawing is compared only away from the content's edges, where anti-aliasing may
// differ.
const int CW = 40, CH = 30; // the content
const Point ContentOrigin = {20, 10};
// Has to stay ContentOrigin plus CW x CH (20 + 40 = 60, 10 + 30 = 40), as the reference drawing
// and the edge tests mix these constants freely.
const BoundingBox ContentExtent = {20, 10, 60, 40};
const int SW = 100, SH = 70; // the screen as shown

// The content: a gradient, red rising to the right, green downwards.
uint32_t gradient(int i, int j) { return 0x000080u | (uint32_t)(i * 6) << 16 | (uint32_t)(j * 8) << 8; }

// Positive degrees turn anticlockwise as seen, since y runs up in the matrix frame. Rounding
// matters: for 30 degrees at 1.25 the sine term is 0.625 x 65536 = 40960, and truncating a product
// that falls just short of it would give 40959.
EffectTransform_Matrix62 turnAndScale(double degrees, double scale, int tx, int ty) {
  double r = degrees * M_PI / 180;
  return {(int32_t)lround(cos(r) * scale * 65536), (int32_t)lround(sin(r) * scale * 65536),
          (int32_t)lround(-sin(r) * scale * 65536), (int32_t)lround(cos(r) * scale * 65536), tx, ty};
}

// The client holds on to the manager and content given to it, so all three live together here. The
// destructor body runs before the members go, which means both are still there when the client is
// destroyed and makes its last calls.
struct Rig {
  Kelda_Context *ctx = KeldaTest_context();
  RecordingManager man;
  PatternClient content;
  UnidispClient *client = nullptr;
  Rig(bool pattern = false) {
    EXPECT_EQ(ComplexFill_initialise(ctx), 0);
    RecordingManager_init(&man);
    man.origin = ContentOrigin;
    man.extent = ContentExtent;
    PatternClient_init(&content, ContentOrigin.x, ContentOrigin.y, CW, CH, 0xFF);
    if (pattern) {
      // The plain fill made by the init call is replaced by one rectangle per pixel, so that a
      // sample taken from the wrong place shows up as a wrong colour.
      content.rects.clear();
      for (int j = 0; j < CH; j++)
        for (int i = 0; i < CW; i++) {
          uint32_t c = gradient(i, j);
          // Swaps red and blue, because the content's rectangles keep red in the low byte while
          // gradient() gives 0xRRGGBB. Pixel (1, 1) is 0x060880 there and becomes 0x800806 here.
          uint32_t rgbx = (c >> 16 & 0xFF) | (c & 0xFF00) | (c & 0xFF) << 16;
          content.rects.push_back({{i, j, i + 1, j + 1}, rgbx, 255});
        }
    }
    EXPECT_EQ(UnidispEffectTransform_create(ctx, &content.base, &content.base, 0, &man.base, &client), 0);
  }
  ~Rig() {
    UnidispClient_destroy(client);
    ComplexFill_finalise(ctx);
  }
  // Reaches past the interfaces to the client's state, for checks that no message answers, such as
  // whether a bitmap is cached.
  UnidispEffectTransform *fx() { return (UnidispEffectTransform *)client->object; }
  // The message carries the matrix by address, and tests pass temporaries, which last only until
  // this call returns. The default size is that of six 32-bit values; another size can be given to
  // provoke a refusal.
  int set(const EffectTransform_Matrix62 &m, int32_t size = 24) {
    return Animatee_sendMessage((Animatee *)UnidispClient_queryInterface(client, iidUnidispAnimatee),
                                EffectTransform_Matrix, (intptr_t)&m, size);
  }
  IUnidispDisplayable *displayable() {
    return (IUnidispDisplayable *)UnidispClient_queryInterface(client, iidUnidispDisplayable);
  }
  IUnidispManClient *manClient() {
    return (IUnidispManClient *)UnidispClient_queryInterface(client, iidUnidispManClient);
  }
  // Draws the client over grey on a screen shown as SW x SH.
  Wasp_Screen *draw(int rotation, int opacity = 255) {
    // For a quarter turn the stored screen is 70 x 100, so that it is still shown as 100 x 70 and
    // one clip and one set of pixel positions serve every rotation.
    bool quarter = rotation == 1 || rotation == -1;
    Wasp_Screen *s = TestScreen_create(ctx, quarter ? SH : SW, quarter ? SW : SH, Pixel_Format_b5g6r5, rotation,
                                       0x808080);
    Unidisp_WaspContext dc = {};
    // The area comes from the transform the client holds now, so set() has to come before draw().
    // It also assumes the content is still at ContentExtent.
    BoundingBox area = UnidispEffectTransform_transformedExtent(&fx()->transform, &ContentOrigin, &ContentExtent);
    BoundingBox clip = {0, 0, SW, SH};
    EXPECT_EQ(IUnidispDisplayable_render(displayable(), &dc, s, &ContentOrigin, &area, &clip, nullptr, opacity), 0);
    // The caller owns the screen and has to destroy it.
    return s;
  }
};

TEST(EffectTransform, IdentityStaysInactiveUntilATransformArrives) {
  Rig r;
  // The message is accepted, hence the 1, but an identity alone does not activate the client or
  // disturb the manager.
  EXPECT_EQ(r.set({0x10000, 0, 0, 0x10000, 0, 0}), 1);
  EXPECT_EQ(r.fx()->active, 0);
  EXPECT_TRUE(r.man.calls.empty());
  EXPECT_EQ(r.set({0x10000, 0, 0, 0x10000, 0, 0}, 12), 0); // wrong size: nothing stored
  // While inactive the manager answers the extent.
  Point o;
  BoundingBox e;
  EXPECT_EQ(IUnidispManClient_getClientExtent(r.manClient(), &r.content.base, &o, &e), 1);
  EXPECT_EQ(r.man.count("extent"), 1);

  EffectTransform_Matrix62 quarter = {0, 0x10000, -0x10000, 0, 0, 0};
  EXPECT_EQ(r.set(quarter), 1);
  EXPECT_EQ(r.fx()->active, 1);
  // Activation reaches the manager as exactly one call of each kind: transparency, move and
  // update.
  EXPECT_EQ(r.man.count("transparency"), 1);
  EXPECT_EQ(r.man.count("move"), 1);
  EXPECT_EQ(r.man.count("update"), 1);
  // The quarter turn of 40 x 30 about its bottom-left corner: 30 x 40 to
  // the left of it, grown by one.
  BoundingBox want = {20 - 31, 40 - 41, 20 + 1, 40 + 1};
  EXPECT_TRUE(BoundingBox_eq(&r.man.movedExtent, &want));
  EXPECT_EQ(r.man.movedOrigin.x, 20);
  // Now the client answers the untransformed extent itself.
  r.man.calls.clear();
  EXPECT_EQ(IUnidispManClient_getClientExtent(r.manClient(), &r.content.base, &o, &e), 1);
  EXPECT_TRUE(BoundingBox_eq(&e, &ContentExtent));
  EXPECT_TRUE(r.man.calls.empty());
  // The same transform again changes nothing; back to the identity puts the
  // client back where it was (and it stays active).
  EXPECT_EQ(r.set(quarter), 1);
  EXPECT_TRUE(r.man.calls.empty());
  EXPECT_EQ(r.set({0x10000, 0, 0, 0x10000, 0, 0}), 1);
  // Once active, even the identity goes through the transformed extent, so the content's box comes
  // back one pixel larger on each side rather than exact.
  BoundingBox grown = {19, 9, 61, 41};
  EXPECT_TRUE(BoundingBox_eq(&r.man.movedExtent, &grown));
  EXPECT_EQ(r.fx()->active, 1);
  EffectTransform_Matrix62 got = {};
  // The get flag turns the same message word into a read that fills the caller's matrix. The batch
  // flag further down is refused with 0.
  EXPECT_EQ(Animatee_sendMessage((Animatee *)UnidispClient_queryInterface(r.client, iidUnidispAnimatee),
                                 (uint32_t)EffectTransform_Matrix | Animatee_Get, (intptr_t)&got, 24),
            1);
  EXPECT_EQ(got.a, 0x10000);
  EXPECT_EQ(Animatee_sendMessage((Animatee *)UnidispClient_queryInterface(r.client, iidUnidispAnimatee),
                                 (uint32_t)EffectTransform_Matrix | Animatee_Batch, (intptr_t)&got, 24),
            0);
}

// Extents turn and scale about their bottom-left corner. In the first case that is (5, 57): the
// width of 100 goes up and the height of 50 goes left, giving x -45 to 5 and y -43 to 57, then one
// pixel more on each side. An empty extent gives an all-zero box and is not grown.
TEST(EffectTransform, TransformedExtents) {
  struct Case {
    const char *what;
    EffectTransform_Matrix62 m;
    Point origin;
    BoundingBox extent, want;
  } cases[] = {
      {"quarter turn of 100 x 50", {0, 0x10000, -0x10000, 0, 0, 0}, {5, 7}, {5, 7, 105, 57}, {5 - 51, 57 - 101, 6, 58}},
      {"identity grows by one", {0x10000, 0, 0, 0x10000, 0, 0}, {0, 0}, {0, 0, 10, 10}, {-1, -1, 11, 11}},
      {"double size", {0x20000, 0, 0, 0x20000, 0, 0}, {0, 0}, {0, 0, 10, 10}, {-1, -11, 21, 11}},
      {"moved by whole pixels, y up", {0x10000, 0, 0, 0x10000, 3, 4}, {0, 0}, {0, 0, 10, 10}, {2, -5, 14, 7}},
      {"empty extent", {0, 0x10000, -0x10000, 0, 0, 0}, {0, 0}, {10, 10, 10, 20}, {0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    BoundingBox got = UnidispEffectTransform_transformedExtent(&c.m, &c.origin, &c.extent);
    EXPECT_TRUE(BoundingBox_eq(&got, &c.want)) << got.x0 << "," << got.y0 << "," << got.x1 << "," << got.y1;
  }
}

TEST(EffectTransform, ManagerCallsKeepTheUntransformedExtent) {
  Rig r;
  r.set({0x20000, 0, 0, 0x20000, 0, 0});
  Point o = {0, 0};
  BoundingBox moved = {0, 0, 10, 10};
  IUnidispManClient_moveClient(r.manClient(), &r.content.base, &o, &moved);
  BoundingBox want = {-1, -11, 21, 11};
  EXPECT_TRUE(BoundingBox_eq(&r.man.movedExtent, &want));
  // The client moves its own copy of the extent to {5, 6, 15, 16} and reports a move instead.
  // Doubled about (5, 16) that is {5, -4, 25, 16}, and growing it by one gives the box expected
  // below.
  IUnidispManClient_panClient(r.manClient(), &r.content.base, 5, 6);
  EXPECT_EQ(r.man.count("pan"), 0); // the pan itself is not passed on
  want = {4, -5, 26, 17};
  EXPECT_TRUE(BoundingBox_eq(&r.man.movedExtent, &want));
  // An empty extent is not panned; the transformed extent is recomputed.
  BoundingBox empty = {3, 3, 3, 3};
  IUnidispManClient_moveClient(r.manClient(), &r.content.base, &o, &empty);
  IUnidispManClient_panClient(r.manClient(), &r.content.base, 5, 6);
  EXPECT_TRUE(BoundingBox_eq(&r.fx()->childExtent, &empty));
  BoundingBox none = {0, 0, 0, 0};
  EXPECT_TRUE(BoundingBox_eq(&r.man.movedExtent, &none));
  Point added = {1, 1};
  BoundingBox addedExtent = {1, 1, 4, 4};
  // Adding also reports the transformed box: the 3 x 3 extent doubled about (1, 4) is {1, -2, 7,
  // 4} before it grows.
  EXPECT_EQ(IUnidispManClient_addClient(r.manClient(), &r.content.base, 4, nullptr, 0, &added, &addedExtent), 0);
  want = {0, -3, 8, 5};
  EXPECT_TRUE(BoundingBox_eq(&r.man.movedExtent, &want));
}

TEST(EffectTransform, HitTestsMapBackThroughTheInverse) {
  Rig r;
  struct Case {
    EffectTransform_Matrix62 m;
    Point in, want;
  } cases[] = {
      {{0x20000, 0, 0, 0x20000, 0, 0}, {20, 10}, {10, 5}},
      {{0x10000, 0, 0, 0x10000, 4, 6}, {10, 10}, {6, 16}},
      {{0, 0x10000, -0x10000, 0, 0, 0}, {3, 7}, {7, -3}},
  };
  for (const Case &c : cases) {
    r.set(c.m);
    // One Rig serves all the cases and its hit counter runs on, so each case measures from its own
    // starting count.
    int before = r.content.hits;
    UnidispHitData *hits = nullptr;
    // Fresh hit data for each case keeps earlier hits out of the count of 1 checked below.
    ASSERT_EQ(UnidispHitData_create(&hits), 0);
    IUnidispDisplayable_hitTest(r.displayable(), c.in.x, c.in.y, 0, hits);
    EXPECT_EQ(r.content.hits, before + 1);
    EXPECT_EQ(r.content.lastHit.x, c.want.x);
    EXPECT_EQ(r.content.lastHit.y, c.want.y);
    EXPECT_EQ(UnidispHitData_getCount(hits), 1);
    UnidispHitData_destroy(hits);
  }
  // A singular transform leaves nothing to hit.
  r.set({0x10000, 0x10000, 0x10000, 0x10000, 0, 0});
  int before = r.content.hits;
  UnidispHitData *hits = nullptr;
  ASSERT_EQ(UnidispHitData_create(&hits), 0);
  // All four factors are 1, so the determinant is 1 x 1 - 1 x 1 = 0 and there is no inverse. The
  // client answers 0 without asking the content.
  EXPECT_EQ(IUnidispDisplayable_hitTest(r.displayable(), 0, 0, 0, hits), 0);
  EXPECT_EQ(r.content.hits, before);
  EXPECT_EQ(UnidispHitData_getCount(hits), 0);
  UnidispHitData_destroy(hits);
}

/* ---- drawing ------------------------------------------------------------------------------------ */

uint32_t channelDiff(uint32_t a, uint32_t b) {
  uint32_t m = 0;
  for (int s = 0; s < 24; s += 8) {
    // Both sides are made signed before subtracting, as an unsigned difference would wrap when b
    // is the larger.
    int d = (int)((a >> s) & 0xFF) - (int)((b >> s) & 0xFF);
    m = std::max(m, (uint32_t)(d < 0 ? -d : d));
  }
  return m;
}

// pixman's drawing of the content through the transform over grey, as
// 0xRRGGBB pixels of the SW x SH screen.
std::vector<uint32_t> pixmanReference(const EffectTransform_Matrix62 &m, pixman_filter_t filter) {
  // The destination starts as opaque grey, the same background draw() uses. Both vectors have to
  // outlive the pixman images, which work directly on this memory.
  std::vector<uint32_t> src((size_t)CW * CH), dst((size_t)SW * SH, 0xFF808080u);
  for (int j = 0; j < CH; j++)
    for (int i = 0; i < CW; i++) src[(size_t)j * CW + i] = 0xFF000000u | gradient(i, j);
  pixman_image_t *s = pixman_image_create_bits(PIXMAN_a8r8g8b8, CW, CH, src.data(), CW * 4);
  pixman_image_t *d = pixman_image_create_bits(PIXMAN_a8r8g8b8, SW, SH, dst.data(), SW * 4);
  // Destination pixel (X, Y) to source: the content's y-up frame has its
  // origin at the extent's bottom-left corner (20, 40).
  double a = m.a / 65536.0, b = m.b / 65536.0, c = m.c / 65536.0, dd = m.d / 65536.0;
  // The transform must be invertible, since everything below divides by this determinant.
  double det = a * dd - b * c;
  double i00 = dd / det, i01 = -c / det, i10 = -b / det, i11 = a / det;
  // For half size moved by (5, -4), ux is -25 and vy is 44. The matrix below then gives source x =
  // 2X - 50 and source y = 2Y - 58, so the drawn content starts at screen pixel (25, 29).
  double ux = -ContentExtent.x0 - m.tx, vy = ContentExtent.y1 - m.ty; // u = X + ux, v = vy - Y
  pixman_transform_t t;
  pixman_transform_init_identity(&t);
  t.matrix[0][0] = pixman_double_to_fixed(i00);
  // The signs of the off-diagonal terms turn because v falls as Y rises, and because source rows
  // count down from the top while the content frame counts up. No half pixel is added, as pixman
  // itself samples at pixel centres.
  t.matrix[0][1] = pixman_double_to_fixed(-i01);
  t.matrix[0][2] = pixman_double_to_fixed(i00 * ux + i01 * vy);
  t.matrix[1][0] = pixman_double_to_fixed(-i10);
  t.matrix[1][1] = pixman_double_to_fixed(i11);
  t.matrix[1][2] = pixman_double_to_fixed(CH - (i10 * ux + i11 * vy));
  pixman_image_set_transform(s, &t);
  pixman_image_set_filter(s, filter, nullptr, 0);
  // The source does not repeat, so pixels that map outside it are transparent and leave the grey
  // as it was.
  pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0, 0, SW, SH);
  pixman_image_unref(s);
  pixman_image_unref(d);
  for (uint32_t &p : dst) p &= 0xFFFFFF;
  return dst;
}

// Where the source sample of a screen pixel lies at least margin pixels
// inside the content (the edges are anti-aliased differently).
bool wellInside(const EffectTransform_Matrix62 &m, int X, int Y, double margin) {
  double a = m.a / 65536.0, b = m.b / 65536.0, c = m.c / 65536.0, d = m.d / 65536.0;
  double det = a * d - b * c;
  // Uses pixel centres, hence the halves. Under the identity, pixel (20, 39) maps to (0.5, 0.5) in
  // the content and is too near the corner for a margin of 1, while (22, 37) maps to (2.5, 2.5)
  // and passes.
  double u = X + 0.5 - ContentExtent.x0 - m.tx, v = ContentExtent.y1 - (Y + 0.5) - m.ty;
  double si = (d * u - c * v) / det, sj = (-b * u + a * v) / det;
  return si > margin && si < CW - margin && sj > margin && sj < CH - margin;
}
// Not the opposite of wellInside: the band within margin of an edge, on either side, satisfies
// neither, and the drawing tests skip it.
bool wellOutside(const EffectTransform_Matrix62 &m, int X, int Y, double margin) {
  double a = m.a / 65536.0, b = m.b / 65536.0, c = m.c / 65536.0, d = m.d / 65536.0;
  double det = a * d - b * c;
  double u = X + 0.5 - ContentExtent.x0 - m.tx, v = ContentExtent.y1 - (Y + 0.5) - m.ty;
  double si = (d * u - c * v) / det, sj = (-b * u + a * v) / det;
  return si < -margin || si > CW + margin || sj < -margin || sj > CH + margin;
}

// Largest channel difference (from pixman) inside and outside the drawn
// content; the b5g6r5 screen alone accounts for up to 7.
const uint32_t Tolerance = 16;

TEST(EffectTransform, BitmapDrawingMatchesPixman) {
  struct Case {
    const char *what;
    EffectTransform_Matrix62 m;
    int smooth;
    pixman_filter_t filter;
  } cases[] = {
      {"quarter turn, nearest", {0, 0x10000, -0x10000, 0, 30, 0}, 0, PIXMAN_FILTER_NEAREST},
      {"half size moved, nearest", {0x8000, 0, 0, 0x8000, 5, -4}, 0, PIXMAN_FILTER_NEAREST},
      {"turned 30 degrees and scaled, bilinear", turnAndScale(30, 1.25, 10, -20), 1, PIXMAN_FILTER_BILINEAR},
      {"turned -100 degrees and shrunk, bilinear", turnAndScale(-100, 0.8, 30, 30), 1, PIXMAN_FILTER_BILINEAR},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A new Rig for each case, so no transform or cached bitmap carries over from the one before.
    Rig r(true);
    // Has to agree with the pixman filter of the case: 0 goes with nearest and 1 with bilinear.
    r.fx()->smooth = c.smooth;
    r.set(c.m);
    Wasp_Screen *s = r.draw(0);
    TestScreen_dump(s, c.what);
    std::vector<uint32_t> ref = pixmanReference(c.m, c.filter);
    int compared = 0, worst = 0;
    for (int y = 0; y < SH; y++)
      for (int x = 0; x < SW; x++) {
        if (!wellInside(c.m, x, y, 1.5) && !wellOutside(c.m, x, y, 1.5)) continue;
        uint32_t got = TestScreen_pixel(s, x, y), want = ref[(size_t)y * SW + x];
        worst = std::max(worst, (int)channelDiff(got, want));
        if (channelDiff(got, want) > Tolerance && compared < 1000)
          ADD_FAILURE() << x << "," << y << " got " << std::hex << got << " pixman " << want;
        compared++;
      }
    // Guards against a comparison that passes because nearly every pixel was skipped.
    EXPECT_GT(compared, SW * SH / 2);
    RecordProperty("worst", worst);
    Wasp_Screen_destroy(s);
  }
}

TEST(EffectTransform, EveryRotationShowsTheSamePicture) {
  EffectTransform_Matrix62 m = turnAndScale(30, 1.25, 10, -20);
  Rig r(true);
  r.set(m);
  Wasp_Screen *upright = r.draw(0);
  for (int rotation : {1, 2, -1}) {
    SCOPED_TRACE(rotation);
    Wasp_Screen *s = r.draw(rotation);
    // The rotated width is the width as shown, so equal x and y name the same place on this screen
    // and on the upright one.
    ASSERT_EQ(Wasp_Screen_getRotWidth(s), SW);
    int differ = 0;
    // Edge pixels are covered as the stored rows run, which turns with the
    // screen: only they may differ, by their anti-aliasing.
    for (int y = 0; y < SH; y++)
      for (int x = 0; x < SW; x++)
        if (!wellInside(m, x, y, 1) && !wellOutside(m, x, y, 1)) {
          continue;
        } else if (channelDiff(TestScreen_pixel(s, x, y), TestScreen_pixel(upright, x, y)) > Tolerance) {
          differ++;
          ADD_FAILURE() << x << "," << y << " " << std::hex << TestScreen_pixel(s, x, y) << " upright "
                        << TestScreen_pixel(upright, x, y);
        }
    EXPECT_EQ(differ, 0);
    Wasp_Screen_destroy(s);
  }
  Wasp_Screen_destroy(upright);
}

// On a side-by-side stereo screen each eye shows the content squeezed to
// half its width: eye column i shows what the plain screen shows at 2i.
TEST(EffectTransform, SideBySideStereoDrawsEachEyeAtHalfWidth) {
  // A plain move without turn or scale, so that column i of an eye corresponds exactly to column
  // 2i of the plain screen.
  EffectTransform_Matrix62 m = turnAndScale(0, 1.0, 6, -4);
  Rig r(true);
  r.set(m);
  Wasp_Screen *plain = r.draw(0);
  Wasp_Screen *s = TestScreen_create(r.ctx, SW, SH, Pixel_Format_b5g6r5, 0, 0x808080);
  ASSERT_EQ(Wasp_Screen_setStereo(s, 10), 0);
  Unidisp_WaspContext dc = {};
  // The area and clip are given in full-width coordinates; the halving for each eye is left to the
  // render.
  BoundingBox area = UnidispEffectTransform_transformedExtent(&r.fx()->transform, &ContentOrigin, &ContentExtent);
  BoundingBox clip = {0, 0, SW, SH};
  ASSERT_EQ(IUnidispDisplayable_render(r.displayable(), &dc, s, &ContentOrigin, &area, &clip, nullptr, 255), 0);
  // Stereo is switched off before reading, so that the pixels are addressed as one picture of 100
  // columns with the second eye starting at column 50.
  Wasp_Screen_setStereo(s, 0);
  const int half = SW / 2;
  int compared = 0, differ = 0;
  for (int y = 0; y < SH; y++)
    for (int i = 1; i < half - 1; i++) {
      // Compare away from the content's edges, where the plain screen's
      // neighbours agree.
      uint32_t a = TestScreen_pixel(plain, 2 * i, y), b = TestScreen_pixel(plain, 2 * i + 1, y);
      uint32_t c = TestScreen_pixel(plain, 2 * i - 1, y);
      // The first and last rows have no neighbour on one side and are compared with themselves
      // there.
      uint32_t up = TestScreen_pixel(plain, 2 * i, y > 0 ? y - 1 : y);
      uint32_t down = TestScreen_pixel(plain, 2 * i, y < SH - 1 ? y + 1 : y);
      // Neighbouring gradient pixels differ by 6 in red or 8 in green, well under 24, while at the
      // content's edges red or green jumps by about 100 or more against the grey. This drops the
      // edges and keeps the inside.
      if (channelDiff(a, b) > 24 || channelDiff(a, c) > 24 || channelDiff(a, up) > 24 ||
          channelDiff(a, down) > 24)
        continue;
      compared++;
      for (int eye : {0, half})
        if (channelDiff(TestScreen_pixel(s, eye + i, y), a) > Tolerance) {
          differ++;
          // Prints the first seven mismatches only; the count goes on and decides the result
          // below.
          if (differ < 8)
            ADD_FAILURE() << "eye " << eye << " column " << i << " row " << y << " " << std::hex
                          << TestScreen_pixel(s, eye + i, y) << " plain " << a;
        }
    }
  EXPECT_GT(compared, SW * SH / 3);
  EXPECT_EQ(differ, 0);
  Wasp_Screen_destroy(s);
  Wasp_Screen_destroy(plain);
}

TEST(EffectTransform, OpacityFadesTheContent) {
  Rig r;
  // Any transform other than the identity makes the client active. A move up by one pixel does so
  // and still leaves (40, 20) well within the red.
  r.set({0x10000, 0, 0, 0x10000, 0, 1});
  Wasp_Screen *s = r.draw(0, 128);
  // Red at half strength over grey.
  uint32_t p = TestScreen_pixel(s, 40, 20);
  // An opacity of 128 weighs 129 / 256, leaving 127 / 256 for the grey: red comes to about 191 and
  // blue to about 63. The margin of 10 allows for the coarse channels of the b5g6r5 screen.
  EXPECT_NEAR((int)(p >> 16), (255 * 129 + 128 * 127) / 256, 10);
  EXPECT_NEAR((int)(p & 0xFF), 128 * 127 / 256, 10);
  Wasp_Screen_destroy(s);
}

TEST(EffectTransform, ContentUpdateDropsTheCache) {
  Rig r;
  r.set({0x10000, 0, 0, 0x10000, 3, 0});
  Wasp_Screen *s = r.draw(0);
  EXPECT_EQ(r.content.renders, 1);
  ASSERT_NE(r.fx()->bitmap, nullptr);
  Wasp_Screen_destroy(s);
  s = r.draw(0);
  EXPECT_EQ(r.content.renders, 1); // drawn from the cache
  Wasp_Screen_destroy(s);
  BoundingBox b = {0, 0, 1, 1};
  // The area named is a single pixel, yet the whole bitmap goes. The update is also passed on,
  // which makes two with the one from activation.
  IUnidispManClient_updateClientArea(r.manClient(), &r.content.base, &b, nullptr);
  EXPECT_EQ(r.fx()->bitmap, nullptr);
  EXPECT_EQ(r.man.count("update"), 2);
  // Changed only after the cache was dropped; otherwise the next draw would still show the kept
  // red. The rectangle has blue in its high byte, while the screen is read as 0xRRGGBB.
  r.content.rects[0].colour = 0xFF0000; // now blue
  s = r.draw(0);
  EXPECT_EQ(r.content.renders, 2);
  EXPECT_EQ(TestScreen_pixel(s, 40, 20), 0x0000FFu);
  Wasp_Screen_destroy(s);
  // The image cache may reclaim the bitmap between renders.
  size_t none = 0;
  // A limit of zero evicts the bitmap made by the last draw, and the client's own pointer has to
  // be cleared with it or it would be left dangling.
  ImageCache_setMaxSize(r.ctx, none);
  EXPECT_EQ(r.fx()->bitmap, nullptr);
  // Restores the limit, so that later use of this context is not left with an empty cache.
  ImageCache_setMaxSize(r.ctx, ImageCache_DefaultMaxSize);
}

TEST(EffectTransform, DestroyPutsTheClientBack) {
  Rig r;
  r.set({0x20000, 0, 0, 0x20000, 0, 0});
  UnidispClient_destroy(r.client);
  // Keeps the Rig's destructor from destroying the same client a second time.
  r.client = nullptr;
  // The last move gives the manager the content's exact extent, neither doubled nor grown by one.
  EXPECT_TRUE(BoundingBox_eq(&r.man.movedExtent, &ContentExtent));
}

} // namespace
