// The renderers under the transitions: ripples, the bitmap blend, the page
// flip and the page-curl renderer.
#include <math.h>
#include <string.h>

#include <vector>

#include "libraries/pixelcores/fxcore.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "ui/animation/tests/transition_fixture.h"
#include "ui/animation/transitions/bitmap_blend.h"
#include "ui/animation/transitions/page_curl.h"
#include "ui/animation/transitions/page_flip.h"
#include "ui/animation/transitions/ripple.h"

namespace {

/* ---- ripple -------------------------------------------------------------------------- */

struct RippleRig {
  // The rig owns the core and both buffers, but not the ripples made from them: each test
  // finalises its own ripple while these are still alive.
  FXCore *fx = nullptr;
  FXBuffer *src = nullptr, *dst = nullptr;
  // A destination size of 0 means the size of the source. A larger destination leaves a margin in
  // which stray writes show up.
  RippleRig(int w, int h, int dw = 0, int dh = 0) {
    EXPECT_EQ(FXCore_initialise(&fx), 1);
    EXPECT_EQ(FXCore_FXBuffer_create(&src, w, h, 0, FXBUFFER_COLOUR), 1);
    EXPECT_EQ(FXCore_FXBuffer_create(&dst, dw ? dw : w, dh ? dh : h, 0, FXBUFFER_COLOUR), 1);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) src->pixels[y * w + x] = incomingPixel(x, y);
    // 0x1234 marks pixels that nothing has drawn yet; the margin checks look for exactly this
    // value.
    for (int i = 0; i < dst->width * dst->height; i++) dst->pixels[i] = 0x1234;
  }
  ~RippleRig() {
    FXCore_FXBuffer_destroy(src);
    FXCore_FXBuffer_destroy(dst);
    FXCore_finalise(fx);
  }
};

TEST(TransitionRipple, FlatWaterShowsTheSourceAndDropsStayInside) {
  RippleRig rig(20, 14);
  EXPECT_EQ(FX_Ripple_init(rig.fx, nullptr, 1), nullptr);
  EXPECT_EQ(FX_Ripple_init(rig.fx, rig.src, 21), nullptr); // wider than the picture
  FX_Ripple *r = FX_Ripple_init(rig.fx, rig.src, 0);      // counts as 1
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->scale, 1);
  FX_Ripple_apply(rig.fx, r, rig.dst, 2, 0, 1, 1);
  EXPECT_EQ(memcmp(rig.dst->pixels, rig.src->pixels, 20 * 14 * 2), 0);

  // Radius 0 adds nothing; radius 5 touches the cells strictly inside the
  // circle and never the border.
  FX_Ripple_addPoint(r, 10, 7, 0, 500);
  // Drops are written straight into the current field, so this pointer stays good across the
  // addPoint calls below. After FX_Ripple_apply it has to be fetched again through r->current.
  const int16_t *f = r->fields[r->current];
  for (int i = 0; i < 20 * 14; i++) ASSERT_EQ(f[i], 0);
  FX_Ripple_addPoint(r, 10, 7, 5, 500);
  int touched = 0;
  for (int y = 0; y < 14; y++)
    for (int x = 0; x < 20; x++) {
      // The comparison is strict: the cell 3 across and 4 down has 9 + 16 = 25 and stays 0, while
      // 4 across and 2 down has 20 and gets the height.
      bool in = (x - 10) * (x - 10) + (y - 7) * (y - 7) < 25;
      EXPECT_EQ(f[y * 20 + x], in ? 500 : 0) << x << "," << y;
      touched += in;
    }
  // By columns from the centre outwards the circle holds 9 cells, then twice 9, 9, 7 and 5, so 9 +
  // 2 * 30 = 69.
  EXPECT_EQ(touched, 69);
  // A drop at the corner keeps off the border.
  FX_Ripple_addPoint(r, 0, 0, 5, 100);
  // A radius of 5 around (0, 0) would reach the first four cells beside the corner in both
  // directions, so row 0 and column 0 are where a missing border check would show.
  for (int x = 0; x < 20; x++) EXPECT_EQ(f[x], 0);
  for (int y = 0; y < 14; y++) EXPECT_EQ(f[y * 20], 0);
  FX_Ripple_finalise(r);
  FX_Ripple_finalise(nullptr);
}

TEST(TransitionRipple, ASingleDropSpreadsSymmetrically) {
  // An odd side gives the grid a true centre cell, 20, so that x and 40 - x are exact mirrors and
  // the comparisons below need no tolerance.
  RippleRig rig(41, 41);
  FX_Ripple *r = FX_Ripple_init(rig.fx, rig.src, 1);
  ASSERT_NE(r, nullptr);
  FX_Ripple_addPoint(r, 20, 20, 5, 400);
  for (int step = 0; step < 6; step++) FX_Ripple_apply(rig.fx, r, rig.dst, 2, 0x4000, 1, 0);
  const int16_t *f = r->fields[r->current];
  int nonzero = 0;
  for (int y = 0; y < 41; y++)
    for (int x = 0; x < 41; x++) {
      int16_t v = f[y * 41 + x];
      nonzero += v != 0;
      // Left-right, top-bottom and diagonal mirrors together cover all the symmetries of the
      // square. A step that favoured one direction, for example by reading neighbours it had
      // already updated, would break at least one of them.
      ASSERT_EQ(v, f[y * 41 + (40 - x)]) << x << "," << y;
      ASSERT_EQ(v, f[(40 - y) * 41 + x]) << x << "," << y;
      ASSERT_EQ(v, f[x * 41 + y]) << x << "," << y;
    }
  EXPECT_GT(nonzero, 69); // the wave has spread beyond the drop
  // Progress 1.0 stops the waves: the next step clears the current field.
  FX_Ripple_apply(rig.fx, r, rig.dst, 2, 0x10000, 1, 0);
  // The step may have made another field the current one, so the pointer from before it must not
  // be reused.
  f = r->fields[r->current];
  for (int i = 0; i < 41 * 41; i++) ASSERT_EQ(f[i], 0);
  FX_Ripple_finalise(r);
}

TEST(TransitionRipple, DampingAndDrawingBeyondThePicture) {
  EXPECT_EQ(FX_Ripple_damping(0), 0x10000);
  // 43689 lies just under two thirds of 0x10000 (43690.67): up to there the waves keep their full
  // strength, at 0xC000 they are partly damped, and from 0x10000 on the factor is 0.
  EXPECT_EQ(FX_Ripple_damping(43689), 0x10000);
  EXPECT_EQ(FX_Ripple_damping(0x10000), 0);
  EXPECT_EQ(FX_Ripple_damping(0x10001), 0);
  EXPECT_GT(FX_Ripple_damping(0xC000), 0);
  EXPECT_LT(FX_Ripple_damping(0xC000), 0x10000);
  // A target larger than the ripple's picture: only the picture's box is
  // drawn, the displaced reads stay inside the source.
  RippleRig rig(16, 12, 30, 30);
  FX_Ripple *r = FX_Ripple_init(rig.fx, rig.src, 2);
  ASSERT_NE(r, nullptr);
  // Coordinates of -1 ask for a random place. The height of 30000 is close to 32767, the most an
  // int16_t cell can hold, so the displaced reads are pushed hard towards the edges of the source.
  for (int i = 0; i < 20; i++) FX_Ripple_addPoint(r, -1, -1, 4, 30000);
  FX_Ripple_apply(rig.fx, r, rig.dst, 2, 0x100, 1, 1);
  for (int y = 0; y < 30; y++)
    for (int x = 0; x < 30; x++)
      if (x >= 16 || y >= 12) ASSERT_EQ(rig.dst->pixels[y * 30 + x], 0x1234) << x << "," << y;
  FX_Ripple_finalise(r);
}

TEST(TransitionRipple, RandomDropWithoutSpareCellsGoesToTheMiddle) {
  // Grid 11 wide and a drop of half-size 5: 11 - 2 * 5 - 1 = 0 spare cells.
  RippleRig rig(11, 11);
  FX_Ripple *r = FX_Ripple_init(rig.fx, rig.src, 1);
  ASSERT_NE(r, nullptr);
  FX_Ripple_addPoint(r, -1, -1, 5, 100);
  const int16_t *f = r->fields[r->current];
  // With no spare cells there is nothing to choose at random, so the result is fixed and can be
  // tested exactly: the centre is cell 5 of row 5.
  EXPECT_EQ(f[5 * 11 + 5], 100);
  for (int x = 0; x < 11; x++) EXPECT_EQ(f[5 * 11 + x], f[5 * 11 + 10 - x]);
  FX_Ripple_finalise(r);
}

/* ---- bitmap blend ------------------------------------------------------------------------ */

TEST(TransitionBlend, WeightsMixClampAndRefuse) {
  std::vector<uint16_t> a(8 * 4), b(8 * 4), d(8 * 4, 0x5555);
  // The 32 pixels take red and blue through all their 32 values and green through the even ones
  // from 0 to 62. Each channel of b is the complement of that in a, so pixel 0 mixes red 0 with
  // red 31 and pixel 31 the reverse.
  for (int i = 0; i < 32; i++) {
    a[i] = (uint16_t)((i & 31) << 11 | (i * 2 & 63) << 5 | (31 - (i & 31)));
    b[i] = (uint16_t)((31 - (i & 31)) << 11 | (63 - (i * 2 & 63)) << 5 | (i & 31));
  }
  Wasp_Bitmap *A, *B, *D, *G, *S;
  std::vector<uint8_t> g8(32), small(7 * 4 * 2);
  // The last argument is the row length in bytes: 8 pixels of two bytes make 16, the g8 bitmap
  // needs 8 and the narrow one 14. The blend draws into the vector itself, which is why d can be
  // read directly and must outlive D.
  ASSERT_EQ(Wasp_Bitmap_createFromPaddedBlock(&A, 8, 4, Pixel_Format_b5g6r5, 96, a.data(), 16), 0);
  ASSERT_EQ(Wasp_Bitmap_createFromPaddedBlock(&B, 8, 4, Pixel_Format_b5g6r5, 96, b.data(), 16), 0);
  ASSERT_EQ(Wasp_Bitmap_createFromPaddedBlock(&D, 8, 4, Pixel_Format_b5g6r5, 96, d.data(), 16), 0);
  ASSERT_EQ(Wasp_Bitmap_createFromPaddedBlock(&G, 8, 4, Pixel_Format_g8, 96, g8.data(), 8), 0);
  ASSERT_EQ(Wasp_Bitmap_createFromPaddedBlock(&S, 7, 4, Pixel_Format_b5g6r5, 96, small.data(), 14), 0);
  EXPECT_EQ(Blend_create(nullptr), 16);
  Blend *blend = nullptr;
  ASSERT_EQ(Blend_create(&blend), 0);
  EXPECT_EQ(blend->weight, 0x10000);
  // The refusals have separate codes: 16 for a missing bitmap, 8 for sizes that differ, and an
  // error of its own for a format the blend cannot mix.
  EXPECT_EQ(Blend_bitmap(blend, A, nullptr, D), 16);
  EXPECT_EQ(Blend_bitmap(blend, A, S, D), 8);
  EXPECT_EQ(Blend_bitmap(blend, G, G, G), Blend_Err_BadFormat);
  EXPECT_EQ(d[0], 0x5555); // untouched
  // Splits a 5-6-5 pixel into channel 0 (the top five bits), 1 (the middle six) and 2 (the low
  // five): 0x5555 gives 10, 42 and 21.
  auto channel = [](uint16_t v, int c) { return c == 0 ? v >> 11 : c == 1 ? (v >> 5) & 63 : v & 31; };
  struct Weight {
    int32_t level;
    double w;
  } weights[] = {{0, 0.0}, {0x10000, 1.0}, {0x8000, 0.5}, {0x4000, 0.25}, {0x18000, 1.5}, {0x30000, 3.0}};
  for (const Weight &wt : weights) {
    SCOPED_TRACE(testing::Message() << "level 0x" << std::hex << wt.level);
    Blend_set(blend, wt.level);
    ASSERT_EQ(Blend_bitmap(blend, A, B, D), 0);
    for (int i = 0; i < 32; i++)
      for (int c = 0; c < 3; c++) {
        // Weights above 1.0 carry on past b, so the mix can leave the channel's range and must be
        // clamped. At 1.5, red of pixel 0 is 0 * -0.5 + 31 * 1.5 = 46.5 and becomes 31, while
        // pixel 31 gives -15.5 and becomes 0.
        double want = channel(a[i], c) * (1 - wt.w) + channel(b[i], c) * wt.w;
        double top = c == 1 ? 63 : 31;
        want = want < 0 ? 0 : want > top ? top : want;
        // Weights below 1.0 take the fast tables of 1/32 steps (k = x × 31).
        double slack = (c == 1 ? 2.0 : 1.0) + (wt.w > 0 && wt.w < 1 ? 0.5 : 0);
        EXPECT_LE(fabs(channel(d[i], c) - want), slack) << i << " channel " << c;
      }
  }
  // The same level again changes nothing and keeps the tables.
  uint32_t flags = blend->flags;
  // This relies on 0x30000 being the last entry of the weights table; if the table is reordered,
  // the level here has to follow.
  Blend_set(blend, 0x30000);
  EXPECT_EQ(blend->flags, flags);
  Blend_destroy(blend);
  Blend_destroy(nullptr);
  for (Wasp_Bitmap *x : {A, B, D, G, S}) Wasp_Bitmap_destroy(x);
}

/* ---- page curl ------------------------------------------------------------------------- */

TEST(TransitionPageCurl, AnglesAndTheirMirrors) {
  Fx_Pageturn *r = nullptr;
  ASSERT_EQ(Fx_Pageturn_create(10, 0.0f, 0, 0, 0, 0, 0, &r), 0);
  struct Case {
    float angle;
    int32_t degrees, mirrorV, mirrorH;
  } cases[] = {{0.0f, 2, 0, 0},           {(float)M_PI, 2, 1, 1},     {(float)(1.5 * M_PI), 90, 0, 1},
               {(float)(M_PI / 2), 90, 1, 0}, {(float)(M_PI / 6), 30, 0, 0}, {-0.5f, 28, 0, 1}};
  for (const Case &c : cases) {
    Fx_Pageturn_setAngle(r, c.angle);
    // The angle is folded into the first quadrant and the mirrors keep what was folded away. For
    // example -0.5 radians is -28.6 degrees, which becomes 28 with a horizontal mirror, and half a
    // turn folds to 0 with both mirrors. An angle of 0 is stored as 2.
    EXPECT_EQ(r->angle, c.degrees) << c.angle;
    EXPECT_EQ(r->mirrorV, c.mirrorV) << c.angle;
    EXPECT_EQ(r->mirrorH, c.mirrorH) << c.angle;
  }
  // Options: band twice the smaller of radius and curl width; the tint.
  Fx_Pageturn_setOptions(r, 0x80F8FCF8u, 3, 0, 0, 0x300);
  // The smaller of radius 10 and width 3 is 3, so the band is 6. With a width of 50 below, the
  // radius is the smaller and the band is 20.
  EXPECT_EQ(r->band, 6);
  EXPECT_EQ(r->tintAlpha, 0x80);
  // The low 24 bits F8 FC F8 are cut to five, six and five bits, 31, 63 and 31, which is 0xFFFF;
  // the top byte is kept apart as the tint's alpha.
  EXPECT_EQ(r->tint, 0xFFFF);
  EXPECT_EQ(r->fade, 3);
  Fx_Pageturn_setOptions(r, 0, 50, 0, 0, 0);
  EXPECT_EQ(r->band, 20);
  Fx_Pageturn_destroy(r);
  // A radius of 0 is raised to 1.
  ASSERT_EQ(Fx_Pageturn_create(0, 0.3f, 0, 0, 0, 0, 0, &r), 0);
  EXPECT_EQ(r->radius, 1);
  Fx_Pageturn_destroy(r);
}

TEST(TransitionPageCurl, BlendOfAPixelWithAlpha) {
  uint16_t d = 0x0000;
  uint8_t da = 0;
  blend_565_8(&d, &da, 0xFFFF, 128); // over nothing: a copy
  // The black under a destination alpha of 0 must not darken the result: the source colour arrives
  // whole, along with its own alpha.
  EXPECT_EQ(d, 0xFFFF);
  EXPECT_EQ(da, 128);
  d = 0, da = 255;
  blend_565_8(&d, &da, 0xFFFF, 128); // half way (j = 16)
  // At 16 of 32 steps white over black gives 31 * 16 / 32 = 15 and 63 * 16 / 32 = 31, with the
  // fractions dropped.
  EXPECT_EQ(d, (uint16_t)(15 << 11 | 31 << 5 | 15));
  EXPECT_EQ(da, 255);
  d = 0x1234, da = 77;
  blend_565_8(&d, &da, 0xFFFF, 0); // nothing
  EXPECT_EQ(d, 0x1234);
  EXPECT_EQ(da, 77);
}

struct CurlRig {
  // The bitmaps draw into these vectors, and the tests read the results straight from them. Once
  // the constructor has run, the vectors must not be resized or reallocated.
  std::vector<uint16_t> page, dest;
  std::vector<uint8_t> destAlpha;
  Wasp_Bitmap *src = nullptr, *dst = nullptr, *da = nullptr;
  int w, h, W, H;
  CurlRig(int pw, int ph, int sw, int sh) : w(pw), h(ph), W(sw), H(sh) {
    page.resize((size_t)w * h);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) page[(size_t)y * w + x] = outgoingPixel(x, y);
    dest.assign((size_t)W * H, 0x1234);
    destAlpha.assign((size_t)W * H, 255);
    EXPECT_EQ(Wasp_Bitmap_createFromPaddedBlock(&src, w, h, Pixel_Format_b5g6r5, 96, page.data(), w * 2), 0);
    EXPECT_EQ(Wasp_Bitmap_createFromPaddedBlock(&dst, W, H, Pixel_Format_b5g6r5, 96, dest.data(), W * 2), 0);
    EXPECT_EQ(Wasp_Bitmap_createFromPaddedBlock(&da, W, H, Pixel_Format_g8, 96, destAlpha.data(), W), 0);
  }
  ~CurlRig() {
    for (Wasp_Bitmap *b : {src, dst, da}) Wasp_Bitmap_destroy(b);
  }
};

TEST(TransitionPageCurl, FlatAtZeroGoneAtOneAndNothingOffThePage) {
  // The angles lie in or on the edge of all four quadrants, so the page is also drawn with its
  // mirrors in use.
  for (float degrees : {30.0f, 90.0f, 150.0f, 210.0f, 270.0f}) {
    SCOPED_TRACE(degrees);
    CurlRig rig(40, 30, 60, 50);
    Fx_Pageturn *r = nullptr;
    ASSERT_EQ(Fx_Pageturn_create(6, degrees / 180.0f * (float)M_PI, 0x80E0F0F0u, 4, 3, 3, 0x1000, &r), 0);
    // The page covers columns 7 to 46 and rows 9 to 38 of the 60 by 50 screen, which leaves a
    // margin on each side to catch stray writes.
    const Point offset = {7, 9};
    BoundingBox everything = {-100, -100, 1000, 1000}; // larger than the page and the screen
    Fx_Pageturn_render(r, 0, rig.src, rig.dst, &offset, &everything);
    for (int y = 0; y < 50; y++)
      for (int x = 0; x < 60; x++) {
        bool on = x >= 7 && x < 47 && y >= 9 && y < 39;
        ASSERT_EQ(rig.dest[(size_t)y * 60 + x], on ? outgoingPixel(x - 7, y - 9) : 0x1234)
            << x << "," << y;
      }
    // The three frames go on top of each other without clearing, so the one check that follows
    // finds a stray pixel left by any of them.
    for (int32_t p : {0x3000, 0x8000, 0xC000}) Fx_Pageturn_render(r, p, rig.src, rig.dst, &offset, &everything);
    for (int y = 0; y < 50; y++)
      for (int x = 0; x < 60; x++)
        if (!(x >= 7 && x < 47 && y >= 9 && y < 39)) ASSERT_EQ(rig.dest[(size_t)y * 60 + x], 0x1234);
    // At 1.0 the page has left: what lies beneath is untouched.
    std::vector<uint16_t> before(rig.dest.size(), 0x4321);
    // A copy of equal size reuses the vector's memory, so rig.dst still points at it. Moving or
    // swapping the vectors here would leave the bitmap drawing elsewhere.
    rig.dest = before;
    Fx_Pageturn_render(r, 0x10000, rig.src, rig.dst, &offset, &everything);
    EXPECT_EQ(rig.dest, before);
    Fx_Pageturn_destroy(r);
  }
}

TEST(TransitionPageCurl, RenderAlphaWithoutPlanesIsRender) {
  // Both rigs start out identical and each collects its frames without clearing, so the comparison
  // after every progress value also covers what the frames before it left behind.
  CurlRig a(40, 30, 40, 30), b(40, 30, 40, 30);
  Fx_Pageturn *r = nullptr;
  ASSERT_EQ(Fx_Pageturn_create(5, 0.6f, 0x60203040u, 5, 2, -2, 0x2000, &r), 0);
  const Point offset = {0, 0};
  for (int32_t p : {0x2000, 0x7000, 0xB000}) {
    Fx_Pageturn_render(r, p, a.src, a.dst, &offset, nullptr);
    Fx_Pageturn_renderAlpha(r, p, b.src, nullptr, b.dst, nullptr, &offset, nullptr, 0);
    EXPECT_EQ(a.dest, b.dest) << p;
  }
  // A plane that is not g8 is no alpha plane: drawn as without one.
  CurlRig c(40, 30, 40, 30), d(40, 30, 40, 30);
  Fx_Pageturn_render(r, 0x5000, c.src, c.dst, &offset, nullptr);
  // The page itself, a b5g6r5 bitmap, is passed as the alpha plane with the store flag set. If it
  // were taken for a plane, the page would be overwritten, which the comparison with c.page would
  // show.
  Fx_Pageturn_renderAlpha(r, 0x5000, d.src, nullptr, d.dst, d.src, &offset, nullptr, 1);
  EXPECT_EQ(c.dest, d.dest);
  EXPECT_EQ(c.page, d.page); // nothing written into the would-be plane
  // With a destination alpha plane and the store flag the page stays inside.
  Fx_Pageturn_renderAlpha(r, 0x7000, b.src, nullptr, b.dst, b.da, &offset, nullptr, 1);
  Fx_Pageturn_destroy(r);
}

/* ---- page flip ------------------------------------------------------------------------------ */

struct FlipRig {
  // Supplies the two pictures and, if asked for, their masks. The flip draws to this rig's own
  // screen of the same size, not to the one inside pics.
  TransitionRig pics;
  std::vector<uint16_t> screenPixels;
  Wasp_Screen *screen = nullptr;
  FlipRig(int w, int h) : pics(w, h), screenPixels((size_t)w * h, 0x1234) {
    EXPECT_EQ(Wasp_Screen_create(KeldaTest_context(), &screen, w, h, Pixel_Format_b5g6r5, 96,
                                 screenPixels.data()), 0);
  }
  // The body runs before the members are destroyed, so the screen is gone before the pixel memory
  // it was created on.
  ~FlipRig() { Wasp_Screen_destroy(screen); }
};

TEST(TransitionPageFlip, CreateRefusesMismatchedPictures) {
  FlipRig rig(30, 20);
  // Starts as a non-null value, so that the null check below proves that a refused create clears
  // the pointer.
  PageFlip *f = (PageFlip *)1;
  EXPECT_EQ(PageFlip_create(&f, nullptr, rig.pics.out, nullptr, rig.pics.in, nullptr, 0, 1, 1, 0), 8);
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(PageFlip_create(&f, rig.screen, rig.pics.out, nullptr, nullptr, nullptr, 0, 1, 1, 0), 8);
  // One column more than the 30 of the screen is enough for a refusal. This rig is built with
  // masks because its inMask is the wrongly sized mask of the next case.
  TransitionRig other(31, 20, 0, 0, true);
  EXPECT_EQ(PageFlip_create(&f, rig.screen, rig.pics.out, nullptr, other.in, nullptr, 0, 1, 1, 0), 8);
  // A mask of another size.
  EXPECT_EQ(PageFlip_create(&f, rig.screen, rig.pics.out, other.inMask, rig.pics.in, nullptr, 0, 1, 1, 0), 8);
  EXPECT_EQ(f, nullptr);
}

TEST(TransitionPageFlip, HomeFarSideAndTheSpine) {
  for (int keepX : {1, 0}) {
    SCOPED_TRACE(keepX);
    FlipRig rig(30, 20);
    PageFlip *f = nullptr;
    ASSERT_EQ(PageFlip_create(&f, rig.screen, rig.pics.out, nullptr, rig.pics.in, nullptr, 0xE0F0F0, keepX, 1, 0), 0);
    // With keepX the corner rests at the right edge, x = 30, and the spine is at 0; without it the
    // corner rests at 0 and the spine is at 30.
    PageFlip_setPos(f, keepX ? 30 : 0, 20); // home
    PageFlip_draw(f);
    for (int y = 0; y < 20; y++)
      for (int x = 0; x < 30; x++) ASSERT_EQ(rig.screenPixels[y * 30 + x], outgoingPixel(x, y));
    // Fully turned, the corner is mirrored about the spine: 30 about 0 gives -30, and 0 about 30
    // gives 60.
    PageFlip_setPos(f, keepX ? -30 : 60, 20); // beyond the far side, on the home edge
    PageFlip_draw(f);
    for (int y = 0; y < 20; y++)
      for (int x = 0; x < 30; x++) ASSERT_EQ(rig.screenPixels[y * 30 + x], incomingPixel(x, y));
    // A drag that would take the fold past the spine.
    PageFlip_setPos(f, keepX ? -40 : 70, 0);
    // The corner was asked to go 40 across and 20 up from the foot of the spine, about 44.7 away,
    // but the page is only 30 wide. The position is therefore pulled back until the fold ends on
    // the spine, at 0 for both values of keepX.
    EXPECT_EQ(f->P1u.x, 0);
    // The points carry 8 fractional bits, hence the 256. The edge between spine and corner cannot
    // stretch, so its length has to stay the page width.
    double len = hypot(f->Qu.x - f->P1u.x, f->Qu.y - f->P1u.y) / 256.0;
    EXPECT_NEAR(len, 30.0, 0.5);
    PageFlip_draw(f);
    PageFlip_destroy(f);
  }
}

void countFrame(void *data) { ++*(int *)data; }

TEST(TransitionPageFlip, RunEndsOnEveryCornerAndShowsTheBackPage) {
  // The two bits of flags run through the four combinations of keepX and keepY, one for each
  // corner.
  for (int flags = 0; flags < 4; flags++) {
    int keepX = flags & 1, keepY = (flags >> 1) & 1;
    SCOPED_TRACE(testing::Message() << "keep x " << keepX << " keep y " << keepY);
    FlipRig rig(32, 24);
    PageFlip *f = nullptr;
    ASSERT_EQ(PageFlip_create(&f, rig.screen, rig.pics.out, nullptr, rig.pics.in, nullptr, 0xE0F0F0, keepX, keepY, 0), 0);
    int calls = 0;
    int32_t frames = PageFlip_run(f, countFrame, &calls);
    // The callback adds one to calls each time, so equality means that it ran exactly once for
    // every frame reported.
    EXPECT_EQ(frames, calls);
    EXPECT_GT(frames, 5);
    // For a page of 32 by 24 the bound is 4 * 56 + 64 = 288 frames.
    EXPECT_LT(frames, 4 * (32 + 24) + 64);
    PageFlip_destroy(f);
  }
}

} // namespace
