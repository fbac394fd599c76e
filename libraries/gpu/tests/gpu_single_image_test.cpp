#include <gtest/gtest.h>

#include <vector>

#include "libraries/gpu/tests/gpu_test_fixture.h"

namespace {

const int32_t One = 0x10000;

class GpuSingleImageTest : public GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    Gpu_SingleImage_setActive(1);
  }
  Gpu_SingleImage &view() { return state->singleImage; }
};

TEST_F(GpuSingleImageTest, ActivationSwapsGpuRendering) {
  EXPECT_EQ(Gpu_SingleImage_isEnabled(), 1);
  EXPECT_EQ(Gpu_isEnabled(), 0);
  Gpu_SingleImage_setActive(0);
  EXPECT_EQ(Gpu_SingleImage_isEnabled(), 0);
  EXPECT_EQ(Gpu_isEnabled(), 1);
  // Without GPU rendering in the settings nothing changes.
  Pal_Properties_setInt(ctx, ctx->properties, "Quarel_gpuRendering", 0, 0);
  Gpu_SingleImage_setActive(1);
  EXPECT_EQ(Gpu_SingleImage_isEnabled(), 0);
  EXPECT_EQ(Gpu_isEnabled(), 1);
}

TEST_F(GpuSingleImageTest, PanTurnsWithTheScreen) {
  struct {
    int rotation;
    int32_t x, y;
  } cases[] = {{0, 10, 3}, {1, -3, 10}, {2, -10, -3}, {3, 3, -10}, {7, 10, 3}};
  for (const auto &c : cases) {
    Gpu_SingleImage_resetPanAndZoom();
    Gpu_setScreenRotation(c.rotation);
    Gpu_SingleImage_pan(10, 3);
    EXPECT_EQ(view().panX, 10 * One);
    EXPECT_EQ(view().rotatedPanX, c.x * One) << c.rotation;
    EXPECT_EQ(view().rotatedPanY, c.y * One) << c.rotation;
  }
}

TEST_F(GpuSingleImageTest, ZoomKeepsThePointUnderTheFinger) {
  Gpu_SingleImage_pan(10, -4);
  Gpu_SingleImage_setZoom(2 * One, width / 2, height / 2);
  EXPECT_EQ(view().zoom, 2 * One);
  EXPECT_EQ(view().panX, 20 * One);
  EXPECT_EQ(view().panY, -8 * One);
  // About another point: that point stays where it is.
  Gpu_SingleImage_resetPanAndZoom();
  Gpu_SingleImage_setZoom(2 * One, width / 2 + 10, height / 2);
  EXPECT_EQ(view().panX, -10 * One);
  // Zooms of 0 or below are ignored.
  Gpu_SingleImage_setZoom(0, 0, 0);
  Gpu_SingleImage_setZoom(-One, 0, 0);
  EXPECT_EQ(view().zoom, 2 * One);
  // Off, nothing moves.
  Gpu_SingleImage_setActive(0);
  Gpu_SingleImage_pan(5, 5);
  Gpu_SingleImage_setZoom(One, 0, 0);
  EXPECT_EQ(view().panX, -10 * One);
  EXPECT_EQ(view().zoom, 2 * One);
}

TEST_F(GpuSingleImageTest, ResetImageCoversTheScreenExactly) {
  std::vector<uint16_t> pixels((size_t)width * height);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      pixels[(size_t)y * width + x] = (uint16_t)((x / 2) << 11 | y << 5 | (x + y) % 32);
  // Nothing to draw: no frame, and the mutex is left free.
  Gpu_beginRendering();
  Gpu_clearScreen(0x00FF00FF);
  Gpu_endRendering();
  Gpu_SingleImage_render();
  EXPECT_EQ(state->bracketOpen, 0);
  EXPECT_EQ(state->singleImage.image, 0u);
  std::vector<uint8_t> shot = snapshot();
  EXPECT_EQ(at(shot, 5, 5)[1], 255); // still the green of the last frame

  // An area one beyond the buffer is refused.
  Gpu_SingleImage_updateImage(pixels.data(), width, height, width * 2, 1, 0, width, height);
  EXPECT_EQ(view().image, 0u);
  Gpu_blockUpdates();
  Gpu_SingleImage_updateImage(pixels.data(), width, height, width * 2, 0, 0, width, height);
  EXPECT_EQ(view().image, 0u);
  Gpu_unblockUpdates();
  Gpu_SingleImage_updateImage(pixels.data(), width, height, width * 2, 0, 0, width, height);
  ASSERT_NE(view().image, 0u);
  EXPECT_EQ(view().width, width);

  Gpu_SingleImage_pan(7, 7);
  Gpu_SingleImage_setZoom(3 * One, 1, 1);
  Gpu_SingleImage_resetPanAndZoom();
  Gpu_SingleImage_render();
  EXPECT_EQ(state->bracketOpen, 0);
  shot = snapshot();
  writePng(shot, "single-image");
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      uint16_t v = pixels[(size_t)y * width + x];
      int r5 = v >> 11, g6 = (v >> 5) & 63, b5 = v & 31;
      const uint8_t *p = at(shot, x, y);
      ASSERT_NEAR(p[0], (r5 << 3) | (r5 >> 2), 1) << x << "," << y;
      ASSERT_NEAR(p[1], (g6 << 2) | (g6 >> 4), 1) << x << "," << y;
      ASSERT_NEAR(p[2], (b5 << 3) | (b5 >> 2), 1) << x << "," << y;
    }

  // Panned right by 10 pixels: the image moves with it over grey.
  Gpu_SingleImage_pan(10, 0);
  Gpu_SingleImage_render();
  shot = snapshot();
  writePng(shot, "single-image-panned");
  EXPECT_EQ(at(shot, 5, 20)[0], 0x80);
  EXPECT_EQ(at(shot, 5, 20)[1], 0x80);
  const uint8_t *moved = at(shot, 30, 20);
  uint16_t v = pixels[(size_t)20 * width + 20];
  EXPECT_NEAR(moved[1], ((v >> 5) & 63) << 2 | ((v >> 5) & 63) >> 4, 1);
}

TEST_F(GpuSingleImageTest, ScreenFilled) {
  // The image is taken as the host's largest size: at zoom 1 centred it
  // covers the screen; panned far off it does not.
  EXPECT_EQ(Gpu_SingleImage_isScreenFilled(), 1);
  unsigned maxW = 0;
  AlienGpu_getMaxImageSize(ac, &maxW, nullptr);
  Gpu_SingleImage_pan((int)maxW, 0);
  EXPECT_EQ(Gpu_SingleImage_isScreenFilled(), 0);
}

} // namespace
