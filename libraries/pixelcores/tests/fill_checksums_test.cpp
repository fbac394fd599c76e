// Gradients (linear, circular and square, dithered and not) and tiles
// (repeat, mirror, smoothed) against checksums of pictures that were looked
// at once: a change to a core shows here. A mismatch writes the picture to
// the test's temporary directory for a look.
#include <gtest/gtest.h>

#include <string>

#include "libraries/pixelcores/gradient.h"
#include "libraries/images/linearfill.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/tests/raster_png.h"
#include "libraries/rasteriser/tile.h"

namespace {

const int W = 96, H = 64;

uint32_t checksum(const Wasp_Bitmap *b) {
  uint32_t h = 2166136261u;
  for (int y = 0; y < b->height; y++)
    for (int x = 0; x < b->width * 2; x++) {
      h ^= b->pixels[(ptrdiff_t)y * b->stride + x];
      h *= 16777619u;
    }
  return h;
}

void expectChecksum(const Wasp_Bitmap *b, uint32_t want, const std::string &name) {
  uint32_t got = checksum(b);
  if (getenv("KELDA_FILL_PNG") == nullptr && got == want)
    return;
  std::string path = ::testing::TempDir() + "fill-" + name + ".png";
  rasterWritePng(b, path);
  EXPECT_EQ(got, want) << name << " (written to " << path << ")";
}

TEST(FillChecksums, Gradients) {
  Gradient_StopList list = {3, {{0, Gradient_rampWord(255, 0, 0, 255)},
                                {128, Gradient_rampWord(0, 255, 0, 255)},
                                {255, Gradient_rampWord(0, 0, 255, 255)}}};
  Wasp_Bitmap *ramp = nullptr, *t = nullptr;
  ASSERT_EQ(Gradient_makeBitmap(&ramp, &list, 1), 0);
  Gradient_fillBitmap(ramp, &list, 1);
  ASSERT_EQ(Wasp_Bitmap_create(&t, W, H, Pixel_Format_b5g6r5, 96), 0);
  struct Case {
    const char *name;
    int linear, square, dither;
    uint32_t sum;
  } cases[] = {
      {"linear", 1, 0, 0, 0x42d2c3c0},   {"linear-dithered", 1, 0, 1, 0xd5f9ca47},
      {"circular", 0, 0, 0, 0xe6ba1214}, {"circular-dithered", 0, 0, 1, 0x31561c88},
      {"square", 0, 1, 0, 0x401a7a42},   {"square-dithered", 0, 1, 1, 0xab67c9ff},
  };
  // One ramp length is 48 pixels and the plane is turned a little; the
  // circle's centre lies one ramp length in from the bottom-left corner.
  for (const Case &k : cases) {
    ASSERT_EQ(ComplexFill_linearFill(t, 4 * 48, 4 * 6, -4 * 6, 4 * 48, 0, 0,
                                     0, 0, ramp, k.linear, k.dither, k.square),
              0);
    expectChecksum(t, k.sum, k.name);
  }
  Wasp_Bitmap_destroy(t);
  Wasp_Bitmap_destroy(ramp);
}

TEST(FillChecksums, Tiles) {
  Wasp_Bitmap *src = nullptr, *t = nullptr;
  ASSERT_EQ(Wasp_Bitmap_create(&src, 24, 20, Pixel_Format_b5g6r5, 96), 0);
  for (int r = 0; r < 20; r++)
    for (int c = 0; c < 24; c++)
      ((uint16_t *)(src->pixels + r * src->stride))[c] =
          (uint16_t)((r * 31 / 19) << 11 | (c * 63 / 23) << 5 | ((r + c) & 1 ? 31 : 0));
  ASSERT_EQ(Wasp_Bitmap_create(&t, W, H, Pixel_Format_b5g6r5, 96), 0);
  const Wasp_Transform turned = {0x17E00, 0x2000, -0x2000, 0x17E00, 5, 3};
  struct Case {
    const char *name;
    int mirror, smooth;
    uint32_t sum;
  } cases[] = {{"repeat", 0, 0, 0x3942d2ba},
               {"mirror", 1, 0, 0xeafaff8},
               {"smooth", 0, 1, 0xb3ad47fc},
               {"mirror-smooth", 1, 1, 0x5d03dcf}};
  for (const Case &k : cases) {
    ASSERT_EQ(Wasp_Bitmap_tile(src, t, &turned, 0, 0, k.mirror, k.smooth), 0);
    expectChecksum(t, k.sum, k.name);
  }
  Wasp_Bitmap_destroy(t);
  Wasp_Bitmap_destroy(src);
}

} // namespace
