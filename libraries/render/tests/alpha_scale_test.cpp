// Shrinking a picture's alpha plane, as the screen does for small glyphs
// drawn from stencils.
#include <gtest/gtest.h>

#include "libraries/images/image_internal.h"
#include "libraries/pixelcores/scalers.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/render/renderer.h"

// (A named namespace keeps this file out of the test batches.)
namespace alphascale {

// A one-pixel line, shrunk four times, still shows at the quality the
// renderer and the image framework choose (the nearest pixel misses it).
TEST(AlphaScaling, AShrunkAlphaPlaneKeepsThinLines) {
  Wasp_Bitmap *plane = nullptr;
  ASSERT_EQ(Wasp_Bitmap_create(&plane, 16, 16, Pixel_Format_g8, 72 << 16), 0);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) Wasp_Bitmap_pixelAt(plane, x, y)[0] = x == 7 ? 255 : 0;
  const int qualities[] = {Renderer_Image_getScaleQuality(16, 16, 4, 4, Pixel_Format_g8, 0),
                           Image_Internal_getScaleQuality(16, 16, 4, 4, Pixel_Format_g8)};
  for (int quality : qualities) {
    Wasp_Bitmap *small = nullptr;
    ASSERT_EQ(Wasp_Bitmap_create(&small, 4, 4, Pixel_Format_g8, 72 << 16), 0);
    ASSERT_EQ(Wasp_Bitmap_scale(nullptr, plane, 4, 4, small, 0, 0, quality), 0);
    for (int y = 0; y < 4; y++) EXPECT_GT(Wasp_Bitmap_pixelAt(small, 1, y)[0], 32) << quality << " row " << y;
    Wasp_Bitmap_destroy(small);
  }
  Wasp_Bitmap_destroy(plane);
}

} // namespace alphascale
