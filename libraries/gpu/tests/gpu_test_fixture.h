// A headless GPU for the GPU layer's tests: the host's EGL surfaceless
// back-end at a given size, screen 0 of the same size, GPU rendering
// switched on and the layer started; frames are read back through the
// layer's snapshot and can be written as PNG files.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "apps/tablet-alien/platform/tablet_platform.h"
#include "apps/tablet-alien/src/tablet_opengles.h"
#include "apps/tablet-alien/src/tests/gl_test_support.h"
#include "libraries/core/screen_db.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/gpu/gpu_slot.h"
#include "libraries/gpu/gpu_state.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/rasteriser/bitmap.h"

class GpuTest : public ::testing::Test {
 protected:
  // Override before SetUp runs to change the surface size.
  int width = 64, height = 48;

  void SetUp() override {
    TestGpu_keepDriverLoaded();
    tasksBefore = KeldaTest_taskCount();
    ac = KeldaTest_host();
    ctx = KeldaTest_context();
    savedWidth = ac->screenWidth;
    savedHeight = ac->screenHeight;
    TabletPlatform_Options options = {};
    options.backend = TabletPlatform_Backend_Headless;
    options.width = width;
    options.height = height;
    ASSERT_EQ(TabletPlatform_initialise(&options), 0);
    ASSERT_EQ(Tablet_initialiseOpenGLES(ac), 0);
    ASSERT_EQ(ScreenDB_initialise(ctx), 0);
    ASSERT_EQ(Kelda_Screen_initialise(ctx, &screen), 0);
    screen->width = width;
    screen->height = height;
    ASSERT_EQ(Screen_add(ctx, screen), 0);
    // A memory store for the settings, kept for the whole program.
    if (ctx->properties == nullptr)
      ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"gpu-tests");
    ASSERT_NE(ctx->properties, nullptr);
    Pal_Properties_setInt(ctx, ctx->properties, "Quarel_gpuRendering", 1, 0);
    ASSERT_EQ(Gpu_initialise(ctx), 0);
    state = Gpu_slot(ctx)->gpu;
    ASSERT_NE(state, nullptr);
  }

  void TearDown() override {
    Gpu_finalise(ctx);
    EXPECT_EQ(Gpu_slot(ctx)->gpu, nullptr);
    Pal_Properties_setInt(ctx, ctx->properties, "Quarel_gpuRendering", 0, 0);
    Screen_remove(ctx, screen);
    Kelda_Screen_finalise(screen);
    Tablet_finaliseOpenGLES(ac);
    TabletPlatform_finalise();
    ac->screenWidth = savedWidth;
    ac->screenHeight = savedHeight;
    // Every thread the driver started for the display has ended, so that
    // none is still winding down when the program exits and LeakSanitizer
    // stops the world.
    EXPECT_EQ(KeldaTest_taskCountReaching(tasksBefore), tasksBefore);
  }

  // The shown frame as bytes R, G, B, spare, top row first.
  std::vector<uint8_t> snapshot() {
    std::vector<uint8_t> pixels((size_t)width * height * 4, 0xEE);
    Wasp_Bitmap *bitmap = nullptr;
    EXPECT_EQ(Wasp_Bitmap_createFromPaddedBlock(&bitmap, width, height, Pixel_Format_r8g8b8x8, 96,
                                                pixels.data(), width * 4),
              0);
    Gpu_getDisplaySnapshot(bitmap);
    Wasp_Bitmap_destroy(bitmap);
    return pixels;
  }
  // Pixel (x, y) of a snapshot, y from the top.
  const uint8_t *at(const std::vector<uint8_t> &pixels, int x, int y) const {
    return &pixels[((size_t)y * width + x) * 4];
  }
  // Writes the snapshot for a reader to look at (opaque).
  void writePng(const std::vector<uint8_t> &pixels, const char *name) {
    std::vector<uint8_t> copy = pixels;
    for (size_t i = 3; i < copy.size(); i += 4) copy[i] = 255;
    // In the test's temporary folder: `make test` points it into the build tree.
    std::string path = ::testing::TempDir() + "gpu-" + name + "-" + std::to_string(getpid()) + ".png";
    TabletPlatform_writePng(path.c_str(), copy.data(), width, height, width * 4, 0);
    lastPng = path;
  }

  Alien_Context *ac = nullptr;
  Kelda_Context *ctx = nullptr;
  Kelda_Screen *screen = nullptr;
  Gpu_State *state = nullptr;
  int savedWidth = 0, savedHeight = 0;
  int tasksBefore = 0;
  std::string lastPng;
};
