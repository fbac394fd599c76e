// The outline overlay on a rectangle in a default manager: the frame's
// pixels, redraws only when the outline word changes, and nothing drawn
// at alpha 0 or where the area misses the edges.
#include <gtest/gtest.h>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/display/manager_default.h"
#include "libraries/display/outline_layer.h"
#include "libraries/display/tests/display_fixture.h"
#include "libraries/rasteriser/screen.h"

namespace {

TEST(OutlineLayer, FramesTheClientAndRedrawsOnlyOnChange) {
  Kelda_Context *ctx = KeldaTest_context();
  TestHost host(64, 48);
  UnidispDisplay *display = nullptr;
  UnidispClient *ctor = nullptr, *root = nullptr;
  ASSERT_EQ(UnidispDisplay_create(ctx, 64, 48, 96, TestHost::lock, TestHost::unlock,
                                  TestHost::update, nullptr, nullptr, &host, 0, &display),
            0);
  ASSERT_EQ(UnidispManagerDefaultConstructor_create(0, 0, &ctor), 0);
  ASSERT_EQ(UnidispClientDisplay_create(ctx, ctor, &root), 0);
  ASSERT_EQ(UnidispManager_displayAttach(root, display), 1);
  TestRect *r = TestRect_create(ctx, 0x00808080, 0);
  IUnidispRefMan_setManager(&r->refMan, root);
  ASSERT_EQ(UnidispOverlayOutline_initialise(ctx, &r->base), 0);
  Point o{10, 8};
  BoundingBox a{10, 8, 40, 30};
  ASSERT_EQ(UnidispManager_addClient(root, &r->base, 4, nullptr, 0, &o, &a), 0);
  UnidispManager_commitUpdates(root);
  IUnidispOverlayOutline *ol =
      (IUnidispOverlayOutline *)UnidispClient_queryInterface(&r->base, iidUnidispOverlayOutline);
  ASSERT_NE(ol, nullptr);
  // Recolouring while disabled redraws nothing; enabling redraws once.
  r->renders = 0;
  IUnidispOverlayOutline_setColour(ol, 0x0000ff);
  UnidispManager_commitUpdates(root);
  EXPECT_EQ(r->renders, 0);
  IUnidispOverlayOutline_enable(ol, 1);
  UnidispManager_commitUpdates(root);
  EXPECT_EQ(r->renders, 1);
  IUnidispOverlayOutline_enable(ol, 1);
  UnidispManager_commitUpdates(root);
  EXPECT_EQ(r->renders, 1);
  auto at = [&](int x, int y) { return host.colour[(size_t)y * 64 + x]; };
  const uint16_t red = 0xf800, grey = at(20, 20);
  EXPECT_NE(grey, red);
  for (int x = 10; x < 40; x++) {
    EXPECT_EQ(at(x, 8), red) << x;
    EXPECT_EQ(at(x, 29), red) << x;
  }
  for (int y = 8; y < 30; y++) {
    EXPECT_EQ(at(10, y), red) << y;
    EXPECT_EQ(at(39, y), red) << y;
  }
  EXPECT_EQ(at(11, 9), grey);
  EXPECT_EQ(at(38, 28), grey);

  // Direct renders: inside the frame, and at alpha 0, no band is drawn.
  IUnidispDisplayable *d =
      (IUnidispDisplayable *)UnidispClient_queryInterface(&r->base, iidUnidispDisplayable);
  ASSERT_TRUE(UnidispDisplay_lock(display));
  Wasp_Screen *screen = UnidispDisplay_getScreen(display);
  r->colour = 0x00ff00; // green content
  BoundingBox inside{12, 10, 38, 28};
  ASSERT_EQ(IUnidispDisplayable_render(d, nullptr, screen, &o, &a, &inside, nullptr, 255), 0);
  EXPECT_EQ(at(12, 10), 0x07e0);
  EXPECT_EQ(at(37, 27), 0x07e0);
  r->colour = 0xff0000; // blue content at alpha 0: no frame over it
  BoundingBox whole = a;
  ASSERT_EQ(IUnidispDisplayable_render(d, nullptr, screen, &o, &a, &whole, nullptr, 0), 0);
  UnidispDisplay_unlock(display);
  EXPECT_EQ(at(10, 8), 0x001f);
  EXPECT_EQ(at(39, 29), 0x001f);

  UnidispDisplay_destroy(UnidispManager_displayDetach(root));
  UnidispManager_removeClient(root, &r->base);
  UnidispClient_destroy(&r->base);
  TestRect_destroy(r);
  UnidispClient_destroy(root);
  UnidispClient_destroy(ctor);
}

} // namespace
