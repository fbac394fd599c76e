// A client placed over the maximum box (a full-screen background) drawn by a
// default manager on a GPU screen: its snapshot covers the screen.
#include <gtest/gtest.h>

#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/display/manager_default.h"
#include "libraries/display/tests/display_fixture.h"
#include "libraries/gpu/tests/gpu_test_fixture.h"
#include "libraries/rasteriser/screen.h"

namespace {

// One green rectangle goes through a default manager, a display and a GPU target of 80 by 64, and
// pixels are read back to see that it fills the target. SetUp fixes the size before the base
// set-up runs, and the host and display then use the same width and height. Each of the two passes
// clears the target, asks the manager for the whole area, commits and only then takes the picture.
class MaxAreaGpu : public GpuTest {
 protected:
  void SetUp() override {
    width = 80;
    height = 64;
    GpuTest::SetUp();
  }
};

TEST_F(MaxAreaGpu, AFullScreenBackgroundFillsTheScreen) {
  TestHost host(width, height);
  UnidispDisplay *display = nullptr;
  UnidispClient *ctor = nullptr, *root = nullptr;
  ASSERT_EQ(UnidispDisplay_create(ctx, width, height, 96, TestHost::lock, TestHost::unlock,
                                  TestHost::update, nullptr, nullptr, &host, 0, &display),
            0);
  ASSERT_EQ(UnidispManagerDefaultConstructor_create(0, 0, &ctor), 0);
  ASSERT_EQ(UnidispClientDisplay_create(ctx, ctor, &root), 0);
  ASSERT_EQ(UnidispManager_displayAttach(root, display), 1);
  TestRect *background = TestRect_create(ctx, 0x0000ff00, 0); // green
  Point o{0, 0};
  ASSERT_EQ(UnidispManager_addClient(root, &background->base, 4, nullptr, -10, &o,
                                     BoundingBox_getMax()),
            0);
  BoundingBox whole{0, 0, width, height};
  for (int pass = 0; pass < 2; pass++) { // the second frame reuses the cached model
    Gpu_beginRendering();
    Gpu_clearScreen(0x000000FF);
    Gpu_endRendering();
    // The clear happens behind the manager's back and changes no client, so the redraw has to be
    // asked for explicitly.
    UnidispManager_updateDisplayArea(root, &whole);
    UnidispManager_commitUpdates(root);
    std::vector<uint8_t> shot = snapshot();
    writePng(shot, "display-max-area");
    // The four corners and the middle; 79 and 63 are the last column and row, where a snapshot cut
    // too short would show first.
    for (auto p : {Point{0, 0}, Point{79, 0}, Point{0, 63}, Point{79, 63}, Point{40, 32}}) {
      const uint8_t *q = at(shot, p.x, p.y);
      EXPECT_TRUE(q[0] < 10 && q[1] > 245 && q[2] < 10)
          << pass << ": " << p.x << "," << p.y << " " << (int)q[0] << " " << (int)q[1] << " "
          << (int)q[2] << " " << lastPng;
    }
  }
  UnidispManager_removeClient(root, &background->base);
  UnidispDisplay_destroy(UnidispManager_displayDetach(root));
  UnidispClient_destroy(root);
  UnidispClient_destroy(ctor);
  TestRect_destroy(background);
}

} // namespace
