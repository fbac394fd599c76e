// The JPEG encoder and the one-call decoder from memory: complete output
// trimmed to its length, round trips within a small tolerance, and the
// refusals.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>

#include "libraries/images/jpeg/jpeg_encoder.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"

namespace {

// A smooth picture: a colour ramp across, a brightness ramp down.
Wasp_Bitmap *ramp(int32_t w, int32_t h) {
  Wasp_Bitmap *b = nullptr;
  EXPECT_EQ(Wasp_Bitmap_create(&b, w, h, Pixel_Format_b5g6r5, 72), 0);
  for (int32_t y = 0; y < h; y++)
    for (int32_t x = 0; x < w; x++) {
      int r = x * 31 / (w > 1 ? w - 1 : 1), g = y * 63 / (h > 1 ? h - 1 : 1), bl = 31 - r;
      ((uint16_t *)Wasp_Bitmap_pixelAt(b, 0, y))[x] = (uint16_t)(r << 11 | g << 5 | bl);
    }
  return b;
}

TEST(JpegEncoder, OnePixelGivesACompleteJpegOfExactLength) {
  Wasp_Bitmap *b = ramp(1, 1);
  uint8_t *data = nullptr;
  size_t length = 0;
  ASSERT_EQ(Jpeg_fromBitmap(b, &data, &length, 90), 0);
  ASSERT_GT(length, 4u);
  EXPECT_EQ(data[0], 0xFF);
  EXPECT_EQ(data[1], 0xD8);
  EXPECT_EQ(data[length - 2], 0xFF);
  EXPECT_EQ(data[length - 1], 0xD9);
  Pal_Mem_free(data);
  Wasp_Bitmap_destroy(b);
}

TEST(JpegEncoder, RoundTripStaysClose) {
  Wasp_Bitmap *b = ramp(64, 48);
  uint8_t *data = nullptr;
  size_t length = 0;
  ASSERT_EQ(Jpeg_fromBitmap(b, &data, &length, 90), 0);
  EXPECT_GT(length, 512u); // the buffer grew past its first 512 bytes
  Wasp_Bitmap *back = nullptr;
  ASSERT_EQ(Jpeg_toBitmap(data, length, &back), 0);
  ASSERT_EQ(back->width, 64);
  ASSERT_EQ(back->height, 48);
  EXPECT_EQ(back->resolution, 72);
  int worst = 0;
  for (int32_t y = 0; y < 48; y++)
    for (int32_t x = 0; x < 64; x++) {
      uint16_t p = ((uint16_t *)Wasp_Bitmap_pixelAt(b, 0, y))[x], q = ((uint16_t *)Wasp_Bitmap_pixelAt(back, 0, y))[x];
      int dr = abs((p >> 11) - (q >> 11)), dg = abs(((p >> 5) & 63) - ((q >> 5) & 63)) / 2,
          db = abs((p & 31) - (q & 31));
      worst = std::max({worst, dr, dg, db});
    }
  EXPECT_LE(worst, 2); // in 5-bit steps
  // Half of the data does not decode; no data is refused.
  Wasp_Bitmap *none = nullptr;
  EXPECT_EQ(Jpeg_toBitmap(data, length / 2, &none), Jpeg_Err_Decode);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(Jpeg_toBitmap(data, 0, &none), Error_BadArgument);
  Pal_Mem_free(data);
  Wasp_Bitmap_destroy(back);
  Wasp_Bitmap_destroy(b);
}

TEST(JpegEncoder, RefusesOtherFormats) {
  Wasp_Bitmap *b = nullptr;
  ASSERT_EQ(Wasp_Bitmap_create(&b, 4, 4, Pixel_Format_r8g8b8x8, 72), 0);
  uint8_t *data = (uint8_t *)1;
  size_t length = 9;
  EXPECT_EQ(Jpeg_fromBitmap(b, &data, &length, 90), Jpeg_Err_Encode);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(length, 0u);
  Wasp_Bitmap_destroy(b);
}

} // namespace
