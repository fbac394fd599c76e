// The default command target on a scalable rectangle client in a default
// manager: the logarithmic zoom scale, pan limits, the point under the
// zoom origin, fit modes and centring far from the origin.
#include <gtest/gtest.h>

#include <math.h>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/display/default_layer.h"
#include "libraries/display/display.h"
#include "libraries/display/manager_default.h"
#include "libraries/display/simple_clients.h"
#include "libraries/display/tests/display_fixture.h"

namespace {

struct View {
  Kelda_Context *ctx = KeldaTest_context();
  TestHost host{640, 480};
  UnidispDisplay *display = nullptr;
  UnidispClient *constructor = nullptr, *root = nullptr, *box = nullptr;

  // A 200 × 100 box at (10, 10) with the command target installed.
  explicit View(int resolution = 96) {
    EXPECT_EQ(UnidispDisplay_create(ctx, 640, 480, resolution, TestHost::lock, TestHost::unlock,
                                    TestHost::update, nullptr, nullptr, &host, 0, &display),
              0);
    EXPECT_EQ(UnidispManagerDefaultConstructor_create(0, 0, &constructor), 0);
    EXPECT_EQ(UnidispClientDisplay_create(ctx, constructor, &root), 0);
    EXPECT_EQ(UnidispManager_displayAttach(root, display), 1);
    EXPECT_EQ(UnidispClientBox_create(ctx, root, 200, 100, 0xff3080c0, 0, &box), 0);
    Point o{10, 10};
    BoundingBox a{10, 10, 210, 110};
    EXPECT_EQ(UnidispManager_addClient(root, box, 4, nullptr, 0, &o, &a), 0);
    EXPECT_EQ(UnidispCommandTargetDefault_initialise(box, nullptr), 0);
  }
  // The box leaves the root and is destroyed while its manager still exists; the display is
  // detached before the root is destroyed.
  ~View() {
    UnidispManager_removeClient(root, box);
    UnidispClient_destroy(box);
    UnidispDisplay_destroy(UnidispManager_displayDetach(root));
    UnidispClient_destroy(root);
    UnidispClient_destroy(constructor);
  }
  IUnidispPanzoom *pz() {
    return (IUnidispPanzoom *)UnidispClient_queryInterface(box, iidUnidispPanzoom);
  }
  // The area in the root's coordinates, fetched anew on every call, so it shows the effect of the
  // last command.
  BoundingBox area() {
    BoundingBox a{0, 0, 0, 0};
    UnidispManager_getClientExtent(root, box, nullptr, &a);
    return a;
  }
  // The pointer refers to the parameter and is good only for the length of the call.
  void limits(BoundingBox b) { IUnidispPanzoom_setPanLimits(pz(), &b); }
};

// Evaluates its box argument once per edge, and again for the message, so pass only expressions
// without side effects. The open stream at the end lets a caller append more text.
#define EXPECT_BOX(b, X0, Y0, X1, Y1)                                                              \
  EXPECT_TRUE((b).x0 == (X0) && (b).y0 == (Y0) && (b).x1 == (X1) && (b).y1 == (Y1))                \
      << (b).x0 << "," << (b).y0 << "," << (b).x1 << "," << (b).y1

TEST(CommandTarget, LinearAndExponentialZoomScales) {
  // The scale is 2^(v / 128), so 128 steps double it: -384 gives 1/8 and 512 gives 16.
  const struct {
    int v;
    int32_t s;
  } cases[] = {{0, 0x10000}, {-128, 0x8000}, {-384, 0x2000}, {512, 0x100000}, {128, 0x20000}};
  for (auto k : cases) {
    EXPECT_EQ(UnidispCommandTarget_linearToExp(k.v), k.s) << k.v;
    EXPECT_EQ(UnidispCommandTarget_expToLinear(k.s), k.v) << k.v;
  }
  // Neighbouring steps are closest at the small end, about 44 units apart near 0x2000, so each
  // scale can still be turned back into exactly one step.
  for (int v = -384; v <= 512; v++) {
    int32_t s = UnidispCommandTarget_linearToExp(v);
    ASSERT_EQ(UnidispCommandTarget_expToLinear(s), v) << v;
    // Within one 16.16 step (and the truncation of small scales) of 2^(v/128).
    ASSERT_NEAR(s, 65536.0 * pow(2.0, v / 128.0), v < -128 ? 8.0 : 1.0 + s / 32768.0) << v;
  }
}

TEST(CommandTarget, PanStaysWithinTheLimits) {
  View w;
  w.limits({0, 0, 300, 200});
  // Narrower than the limits: it cannot leave them.
  EXPECT_EQ(IUnidispPanzoom_pan(w.pz(), -50, -50), 0);
  // From (10, 10) the full move would reach -40 on both axes; it stops at the limits' edge.
  EXPECT_BOX(w.area(), 0, 0, 200, 100);
  IUnidispPanzoom_pan(w.pz(), 1000, 1000);
  EXPECT_BOX(w.area(), 100, 100, 300, 200);
  // Wider on x (400 × 200 at scale 2): it keeps covering the limits.
  IUnidispPanzoom_setZoomOrig(w.pz(), 100, 100);
  // The zoom origin is the box's top-left corner, so that corner stays and the box grows right and
  // down, past the limits.
  IUnidispPanzoom_setZoomScale(w.pz(), 0x20000, 0x20000);
  EXPECT_BOX(w.area(), 100, 100, 500, 300);
  IUnidispPanzoom_pan(w.pz(), 0, 1000); // already outside on y: not further out
  EXPECT_BOX(w.area(), 100, 100, 500, 300);
  // On x the right edge may come in no further than 300, which leaves the left at 300 - 400 =
  // -100. On y the box is exactly as tall as the limits, so 0 is the only place that fits.
  IUnidispPanzoom_pan(w.pz(), -1000, -1000);
  EXPECT_BOX(w.area(), -100, 0, 300, 200);
  IUnidispPanzoom_pan(w.pz(), 1000, 0);
  EXPECT_BOX(w.area(), 0, 0, 400, 200);
}

TEST(CommandTarget, ThePointUnderTheZoomOriginStaysThere) {
  View w;
  IUnidispPanzoom_setZoomOrig(w.pz(), 137, 61);
  IUnidispAccurateExtent *acc =
      (IUnidispAccurateExtent *)UnidispClient_queryInterface(w.box, iidUnidispAccurateExtent);
  ASSERT_NE(acc, nullptr);
  // Content coordinates of the zoom origin at scale 1.
  const double ux = 137 - 10, uy = 61 - 10;
  // The steps add up to +500 and then come down to -200, inside the -384 to 512 range of the
  // scale. The bound of one pixel holds after every step, so rounding must not build up over the
  // 200 zooms. At scale 2 the left edge belongs at 137 - 127 × 2 = -117.
  for (int i = 0; i < 200; i++) {
    IUnidispPanzoom_zoom(w.pz(), i < 100 ? 5 : -7);
    double s = IUnidispPanzoom_getZoomScale(w.pz()) / 65536.0;
    // The accurate extent is in 16.16 pixels held in 64 bits, left edge first and then top.
    int64_t e[4];
    IUnidispAccurateExtent_getAccExtent(acc, e);
    ASSERT_NEAR(e[0] / 65536.0 + ux * s, 137, 1.0) << i;
    ASSERT_NEAR(e[1] / 65536.0 + uy * s, 61, 1.0) << i;
    BoundingBox a = w.area();
    ASSERT_NEAR(a.x0 + ux * s, 137, 1.0) << i;
  }
}

TEST(CommandTarget, FitModes) {
  // The limits are 400 × 300, so the width allows 400 / 200 = 2 and the height 300 / 100 = 3. Page
  // takes the smaller and Fill the larger. At scale 2 the box is 200 high and is centred with (300
  // - 200) / 2 = 50 above it. Stretch reports the width's scale although its height is scaled by
  // 3.
  const struct {
    int mode, config;
    int32_t scale;
    BoundingBox want;
  } cases[] = {
      {UnidispFit_Width, 0, 0x20000, {0, 50, 400, 250}},
      {UnidispFit_Height, 0, 0x30000, {0, 0, 600, 300}}, // wider than the limits: left-aligned
      {UnidispFit_Page, 0, 0x20000, {0, 50, 400, 250}},
      {UnidispFit_Stretch, 0, 0x20000, {0, 0, 400, 300}},
      {UnidispFit_NoScaling, 0, 0x10000, {10, 10, 210, 110}},
      {UnidispFit_Fill, 0, 0x30000, {0, 0, 600, 300}},
      {UnidispFit_PageInPlace, 0, 0x20000, {10, 10, 410, 210}},
      {UnidispFit_PageExtentKept, 0, 0x10000, {10, 10, 210, 110}}, // never resized
      {UnidispFit_None, 0, 0x10000, {10, 10, 210, 110}},           // never resized
      {UnidispFit_Configured, 0, 0x20000, {0, 50, 400, 250}},      // as fit page
      {UnidispFit_Configured, 1, 0x20000, {0, 0, 400, 300}},       // as stretch
      {UnidispFit_Configured, 4, 0x10000, {10, 10, 210, 110}},     // as none
  };
  for (auto k : cases) {
    // A new view for each case, so no mode, scale or position carries over.
    View w;
    w.limits({0, 0, 400, 300});
    IUnidispFitTo *fit = (IUnidispFitTo *)UnidispClient_queryInterface(w.box, iidUnidispFitTo);
    // The configured choice has to be in place before the mode that looks it up.
    IUnidispFitTo_setConfigMode(fit, k.config);
    IUnidispPanzoom_setFitToMode(w.pz(), k.mode);
    EXPECT_EQ(IUnidispPanzoom_getZoomScale(w.pz()), k.scale) << k.mode << "/" << k.config;
    BoundingBox a = w.area();
    EXPECT_BOX(a, k.want.x0, k.want.y0, k.want.x1, k.want.y1) << " mode " << k.mode;
    // The same mode again changes nothing.
    IUnidispPanzoom_pan(w.pz(), 0, 0);
    IUnidispPanzoom_setFitToMode(w.pz(), k.mode);
    a = w.area();
    EXPECT_BOX(a, k.want.x0, k.want.y0, k.want.x1, k.want.y1);
  }
}

TEST(CommandTarget, ZoomingOutAllTheWayLandsOnFitPage) {
  View w;
  // Fit page is 333 / 200 = 1.665, which falls between two zoom steps: step 94 is about 1.6637.
  // Zooming out must therefore stop at the fit scale itself and not at the nearest step.
  w.limits({0, 0, 333, 300});
  IUnidispPanzoom_setFitToMode(w.pz(), UnidispFit_Page);
  int32_t fit = IUnidispPanzoom_getZoomScale(w.pz());
  // The nearest 16.16 scale, 109117, makes the width 332.999, which still has to come out as 333
  // pixels.
  EXPECT_EQ(w.area().x1 - w.area().x0, 333);
  IUnidispPanzoom_setZoomOrig(w.pz(), 100, 100);
  IUnidispPanzoom_zoom(w.pz(), 40);
  EXPECT_GT(IUnidispPanzoom_getZoomScale(w.pz()), fit);
  IUnidispPanzoom_zoom(w.pz(), -1000);
  EXPECT_EQ(IUnidispPanzoom_getZoomScale(w.pz()), fit);
  EXPECT_EQ(w.area().x1 - w.area().x0, 333);
  BoundingBox before = w.area();
  IUnidispPanzoom_zoom(w.pz(), -1); // already at the minimum: nothing
  BoundingBox after = w.area();
  EXPECT_TRUE(BoundingBox_eq(&before, &after));
  IUnidispPanzoom_zoom(w.pz(), 100000); // clamps to 16×
  EXPECT_EQ(IUnidispPanzoom_getZoomScale(w.pz()), 0x100000);
}

TEST(CommandTarget, CentreOnABoxFarFromTheOrigin) {
  // At 128 pixels per inch the ratio is a whole number, 65536 / 128 = 512, so the box below
  // converts to pixels without rounding.
  View w(128); // 512 document units per pixel
  w.limits({0, 0, 400, 300});
  // Pixels {100000, 100000, 100100, 100050}: scale min(400/100, 300/50) = 4.
  BoundingBox doc{100000 * 512, 100000 * 512, 100100 * 512, 100050 * 512};
  IUnidispPanzoom_centreOnBox(w.pz(), &doc);
  BoundingBox a = w.area();
  // The middle of the box, pixel (100050, 100025), must land on the middle of the limits, (200,
  // 150). That puts the left edge at 200 - 400200 = -400000, which as a 16.16 value no longer fits
  // in 32 bits. The size is the client's 200 × 100 times 4.
  EXPECT_BOX(a, 200 - 4 * 100050, 150 - 4 * 100025, 200 - 4 * 100050 + 800,
             150 - 4 * 100025 + 400);
}

} // namespace

// A client placed before it has an area (the empty box) is sized at its
// origin when it resizes, instead of adding its size to the empty box's
// edge.
TEST(CommandTarget, AClientWithoutAnAreaResizesAtItsOrigin) {
  // Built by hand because View places its box with a real area, and this case needs one that has
  // none yet.
  Kelda_Context *ctx = KeldaTest_context();
  TestHost host{640, 480};
  UnidispDisplay *display = nullptr;
  UnidispClient *constructor = nullptr, *root = nullptr, *box = nullptr;
  ASSERT_EQ(UnidispDisplay_create(ctx, 640, 480, 96, TestHost::lock, TestHost::unlock,
                                  TestHost::update, nullptr, nullptr, &host, 0, &display),
            0);
  ASSERT_EQ(UnidispManagerDefaultConstructor_create(0, 0, &constructor), 0);
  ASSERT_EQ(UnidispClientDisplay_create(ctx, constructor, &root), 0);
  ASSERT_EQ(UnidispManager_displayAttach(root, display), 1);
  ASSERT_EQ(UnidispClientBox_create(ctx, root, 200, 100, 0xff3080c0, 0, &box), 0);
  Point o{30, 40};
  BoundingBox empty = *BoundingBox_getMinInvalid();
  ASSERT_EQ(UnidispManager_addClient(root, box, 4, nullptr, 0, &o, &empty), 0);
  ASSERT_EQ(UnidispCommandTargetDefault_initialise(box, nullptr), 0);
  // The size comes from the client, 200 × 100, and the position from the origin given when it was
  // added, hence {30, 40, 230, 140}.
  UnidispClient_resize(box);
  BoundingBox a{0, 0, 0, 0};
  UnidispManager_getClientExtent(root, box, nullptr, &a);
  EXPECT_BOX(a, 30, 40, 230, 140);
  UnidispManager_removeClient(root, box);
  UnidispClient_destroy(box);
  UnidispDisplay_destroy(UnidispManager_displayDetach(root));
  UnidispClient_destroy(root);
  UnidispClient_destroy(constructor);
}
