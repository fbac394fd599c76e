// Tiling, nine-patches and composite tiles, checked against a reference
// sampler written from the definitions.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <vector>

#include "libraries/platform/error.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/tests/raster_png.h"
#include "libraries/rasteriser/tile.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/rasteriser/wasp_error.h"

namespace {

constexpr int32_t kRes = 96;

// A g8 bitmap whose pixel at (column c, row r from the top) is value(c, r).
Wasp_Bitmap *grid(int w, int h, int format = Pixel_Format_g8) {
  Wasp_Bitmap *b = nullptr;
  EXPECT_EQ(Wasp_Bitmap_create(&b, w, h, format, kRes), 0);
  for (int r = 0; r < h; r++)
    for (int c = 0; c < w; c++) {
      uint8_t *p = b->pixels + (ptrdiff_t)r * b->stride;
      if (format == Pixel_Format_g8) p[c] = (uint8_t)(10 * r + c + 1);
      else ((uint16_t *)p)[c] = (uint16_t)(0x100 * r + c + 1);
    }
  return b;
}

int at(const Wasp_Bitmap *b, int c, int rowFromTop) {
  const uint8_t *p = b->pixels + (ptrdiff_t)rowFromTop * b->stride;
  return b->format == Pixel_Format_g8 ? p[c] : ((const uint16_t *)p)[c];
}

int mirrorIndex(int64_t i, int n) {
  int64_t m = ((i % (2 * n)) + 2 * n) % (2 * n);
  return (int)(m < n ? m : 2 * n - 1 - m);
}
int repeatIndex(int64_t i, int n) { return (int)(((i % n) + n) % n); }

} // namespace

TEST(Tile, RepeatAndMirrorFollowTheTranslation) {
  Wasp_Bitmap *src = grid(3, 2), *dst = nullptr;
  ASSERT_EQ(Wasp_Bitmap_create(&dst, 11, 7, Pixel_Format_g8, kRes), 0);
  struct Case {
    int32_t tx, ty, x, y, mirror;
  } cases[] = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {-5, 3, 2, -1, 0}, {0, 0, 0, 0, 1},
               {2, -1, -3, 4, 1}};
  for (const Case &k : cases) {
    Wasp_Transform t = {0x10000, 0, 0, 0x10000, k.tx, k.ty};
    ASSERT_EQ(Wasp_Bitmap_tile(src, dst, &t, k.x, k.y, k.mirror, 0), 0);
    for (int j = 0; j < 7; j++)     // rows from the bottom
      for (int i = 0; i < 11; i++) {
        // Source pixel under the centre of destination pixel (i, j).
        int64_t sx = (int64_t)k.x + i - k.tx, sy = (int64_t)k.y + j - k.ty;
        int64_t rowDown = 2 - 1 - sy; // rows of the source from its top
        int c = k.mirror ? mirrorIndex(sx, 3) : repeatIndex(sx, 3);
        int r = k.mirror ? mirrorIndex(rowDown, 2) : repeatIndex(rowDown, 2);
        ASSERT_EQ(at(dst, i, 6 - j), at(src, c, r))
            << "case " << k.tx << "," << k.ty << " mirror " << k.mirror << " at " << i << "," << j;
      }
  }
  Wasp_Bitmap_destroy(src);
  Wasp_Bitmap_destroy(dst);
}

TEST(Tile, ScaledAndTurnedTransformsSampleTheCentres) {
  // Scale 2: every source pixel covers 2 × 2 destination pixels; a quarter
  // turn maps source columns to destination rows.
  Wasp_Bitmap *src = grid(4, 3, Pixel_Format_b5g6r5), *dst = nullptr;
  ASSERT_EQ(Wasp_Bitmap_create(&dst, 8, 6, Pixel_Format_b5g6r5, kRes), 0);
  Wasp_Transform twice = {0x20000, 0, 0, 0x20000, 0, 0};
  ASSERT_EQ(Wasp_Bitmap_tile(src, dst, &twice, 0, 0, 0, 0), 0);
  for (int j = 0; j < 6; j++)
    for (int i = 0; i < 8; i++) EXPECT_EQ(at(dst, i, 5 - j), at(src, i / 2, 2 - j / 2));
  Wasp_Transform turn = {0, 0x10000, -0x10000, 0, 0, 0}; // (x, y) -> (-y, x)
  ASSERT_EQ(Wasp_Bitmap_tile(src, dst, &turn, 0, 0, 0, 0), 0);
  for (int j = 0; j < 6; j++)
    for (int i = 0; i < 8; i++) {
      // Figure (i, j) comes from source (j, -i - 1) in y-up pixels.
      int c = repeatIndex(j, 4), r = repeatIndex(2 - (-i - 1), 3);
      EXPECT_EQ(at(dst, i, 5 - j), at(src, c, r)) << i << "," << j;
    }
  Wasp_Bitmap_destroy(src);
  Wasp_Bitmap_destroy(dst);
}

TEST(Tile, SmoothingBlendsAcrossTheSeam) {
  // Two columns, black and white: half-way between the last column and the
  // wrapped first one the blend is grey, and mirrored it is the edge's own.
  Wasp_Bitmap *src = nullptr, *dst = nullptr;
  ASSERT_EQ(Wasp_Bitmap_create(&src, 2, 1, Pixel_Format_b5g6r5, kRes), 0);
  ((uint16_t *)src->pixels)[0] = 0x0000;
  ((uint16_t *)src->pixels)[1] = 0xFFFF;
  ASSERT_EQ(Wasp_Bitmap_create(&dst, 4, 1, Pixel_Format_b5g6r5, kRes), 0);
  // Half-pixel shift: destination centres fall on source pixel edges.
  Wasp_Transform t = {0x10000, 0, 0, 0x10000, 0, 0};
  ASSERT_EQ(Wasp_Bitmap_tile(src, dst, &t, 0, 0, 0, 1), 0);
  // Nearest at centres: exact pixels; a half-pixel offset in 1/256 is not
  // expressible through x, so scale by 2 instead.
  Wasp_Transform half = {0x20000, 0, 0, 0x10000, 0, 0};
  ASSERT_EQ(Wasp_Bitmap_tile(src, dst, &half, 0, 0, 0, 1), 0);
  const uint16_t *d = (const uint16_t *)dst->pixels;
  // Centres at source u = 0.25, 0.75, 1.25, 1.75: a quarter, three quarters,
  // then white blending into the wrapped black.
  EXPECT_NE(d[0], 0x0000);
  EXPECT_NE(d[1], 0xFFFF);
  EXPECT_GT(d[1] & 0x1F, d[0] & 0x1F);
  EXPECT_EQ(d[2], d[1]);
  EXPECT_EQ(d[3], d[0]);
  // Mirrored, white lies next to white.
  ASSERT_EQ(Wasp_Bitmap_tile(src, dst, &half, 0, 0, 1, 1), 0);
  EXPECT_EQ(d[2], 0xFFFF);
  EXPECT_EQ(d[3], 0xFFFF);
  rasterWritePng(dst, "tile_smooth.png");
  Wasp_Bitmap_destroy(src);
  Wasp_Bitmap_destroy(dst);
}

TEST(Tile, NinePatchMapping) {
  Wasp_Bitmap *src = grid(5, 4), *dst = nullptr;
  // Identity: target = source size.
  ASSERT_EQ(Wasp_Bitmap_create(&dst, 5, 4, Pixel_Format_g8, kRes), 0);
  Wasp_NinePatch same = {1, 1, 1, 1, 5, 4};
  ASSERT_EQ(Wasp_Bitmap_9patch(src, dst, nullptr, 0, 0, &same), 0);
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 5; c++) EXPECT_EQ(at(dst, c, r), at(src, c, r));
  Wasp_Bitmap_destroy(dst);

  // Stretched to 9 × 4 with margins 2 left, 1 right: the middle (columns
  // 2-3) repeats; pixels beyond the target extend the borders.
  ASSERT_EQ(Wasp_Bitmap_create(&dst, 13, 4, Pixel_Format_g8, kRes), 0);
  Wasp_NinePatch wide = {2, 1, 0, 0, 9, 4};
  ASSERT_EQ(Wasp_Bitmap_9patch(src, dst, nullptr, -2, 0, &wide), 0);
  const int expect[13] = {0, 0, 0, 1, 2, 3, 2, 3, 2, 3, 4, 4, 4};
  for (int i = 0; i < 13; i++) EXPECT_EQ(at(dst, i, 0), at(src, expect[i], 0)) << i;
  Wasp_Bitmap_destroy(dst);

  // Margins larger than the source shrink in proportion (3 + 4 into 5 gives
  // 2 + 3); the start then gives up its last pixel as the single middle one.
  ASSERT_EQ(Wasp_Bitmap_create(&dst, 12, 1, Pixel_Format_g8, kRes), 0);
  Wasp_NinePatch over = {3, 4, 0, 0, 12, 4};
  ASSERT_EQ(Wasp_Bitmap_9patch(src, dst, nullptr, 0, 3, &over), 0);
  std::vector<int> row;
  for (int i = 0; i < 12; i++) row.push_back(at(dst, i, 0) - at(src, 0, 0));
  EXPECT_EQ(row, (std::vector<int>{0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 3, 4}));
  Wasp_Bitmap_destroy(dst);
  Wasp_Bitmap_destroy(src);
}

TEST(Tile, HostileInputsAndErrors) {
  Wasp_Bitmap *src = grid(3, 3), *dst = nullptr, *wide = nullptr;
  ASSERT_EQ(Wasp_Bitmap_create(&dst, 6, 5, Pixel_Format_g8, kRes), 0);
  ASSERT_EQ(Wasp_Bitmap_create(&wide, 6, 5, Pixel_Format_b5g6r5, kRes), 0);
  EXPECT_EQ(Wasp_Bitmap_tile(src, wide, nullptr, 0, 0, 0, 0), Error_Wasp_FormatPair);
  Wasp_Bitmap bad = *dst;
  bad.format = Pixel_Format_None;
  EXPECT_EQ(Wasp_Bitmap_tile(src, &bad, nullptr, 0, 0, 0, 0), Error_Wasp_UnsupportedFormat);
  // Singular, huge and wrapping transforms, hostile margins and positions:
  // a picture made of source pixels, never a read outside it.
  const Wasp_Transform ts[] = {{0, 0, 0, 0, 0, 0},
                               {INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN},
                               {1, 0, 0, 1, 0, 0},
                               {0x10000, 0x7FFFFFFF, 3, 0x10000, -7, 9}};
  const Wasp_NinePatch ps[] = {{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 5, 5},
                               {-5, -5, -5, -5, -3, INT32_MIN},
                               {0, 0, 0, 0, INT32_MAX, INT32_MAX}};
  for (const Wasp_Transform &t : ts)
    for (int32_t pos : {0, INT32_MAX, INT32_MIN}) {
      for (int mode = 0; mode < 2; mode++) {
        ASSERT_EQ(Wasp_Bitmap_tile(src, dst, &t, pos, ~pos, mode, 0), 0);
        for (int i = 0; i < 6; i++) EXPECT_GE(at(dst, i, 2), 1);
      }
      for (const Wasp_NinePatch &p : ps) ASSERT_EQ(Wasp_Bitmap_9patch(src, dst, &t, pos, pos, &p), 0);
    }
  Wasp_Bitmap_destroy(src);
  Wasp_Bitmap_destroy(dst);
  Wasp_Bitmap_destroy(wide);
}

TEST(Tile, CompositeTiles) {
  Wasp_Bitmap *src = grid(3, 2), *alpha = grid(3, 2), *c = nullptr, *ca = nullptr;
  // A row of 3 × 2 g8 is 4 bytes: 8 bytes a tile, 16 with the alpha.
  int32_t cx = 10, cy = 7, tw = 30, th = 20;
  EXPECT_EQ(Wasp_Bitmap_compositeTile(src, alpha, &c, &ca, &cx, &cy, &tw, &th, 31),
            Error_Wasp_BudgetTooSmall);
  EXPECT_EQ(cx, 10);
  EXPECT_EQ(c, nullptr);
  // 100 bytes: 6 tiles; 6 across (fewer than 10), one row.
  ASSERT_EQ(Wasp_Bitmap_compositeTile(src, alpha, &c, &ca, &cx, &cy, &tw, &th, 100), 0);
  EXPECT_EQ(c->width, 18);
  EXPECT_EQ(c->height, 2);
  EXPECT_EQ(ca->width, 18);
  EXPECT_EQ(cx, 2);
  EXPECT_EQ(cy, 7);
  EXPECT_EQ(tw, 180);
  EXPECT_EQ(th, 20);
  for (int i = 0; i < 18; i++) EXPECT_EQ(at(c, i, 1), at(src, i % 3, 1));
  Wasp_Bitmap_destroy(c);
  Wasp_Bitmap_destroy(ca);
  // 3 across fit 4 times down within 16 × 8 bytes: 3 × 4 cells.
  cx = 3, cy = 9, tw = 1, th = 1;
  ASSERT_EQ(Wasp_Bitmap_compositeTile(src, nullptr, &c, nullptr, &cx, &cy, &tw, &th, 128), 0);
  EXPECT_EQ(c->width, 9);
  EXPECT_EQ(c->height, 2 * 5);
  EXPECT_EQ(cx, 1);
  EXPECT_EQ(cy, 2);
  EXPECT_EQ(at(c, 7, 9), at(src, 1, 1));
  Wasp_Bitmap_destroy(c);
  cx = 0;
  EXPECT_EQ(Wasp_Bitmap_compositeTile(src, nullptr, &c, nullptr, &cx, &cy, &tw, &th, 128),
            Error_BadArgument);
  Wasp_Bitmap_destroy(src);
  Wasp_Bitmap_destroy(alpha);
}

TEST(Tile, PictureOfTilesAndANinePatch) {
  // A 16 × 16 source: a blue frame two pixels wide around a red-to-green
  // ramp. Turned and repeated, mirrored, smoothed, and as a nine-patch
  // stretched to 60 × 30 (the frame keeps its width).
  Wasp_Bitmap *src = nullptr, *dst = nullptr;
  ASSERT_EQ(Wasp_Bitmap_create(&src, 16, 16, Pixel_Format_b5g6r5, kRes), 0);
  for (int r = 0; r < 16; r++)
    for (int c = 0; c < 16; c++) {
      bool frame = r < 2 || c < 2 || r >= 14 || c >= 14;
      uint16_t red = (uint16_t)(31 - c * 2), green = (uint16_t)(r * 4);
      ((uint16_t *)(src->pixels + r * src->stride))[c] =
          frame ? 0x001F : (uint16_t)((red << 11) | (green << 5));
    }
  ASSERT_EQ(Wasp_Bitmap_create(&dst, 256, 64, Pixel_Format_b5g6r5, kRes), 0);
  Wasp_Bitmap part = *dst;
  part.width = 64;
  Wasp_Transform turn = {0xDDB4, 0x8000, -0x8000, 0xDDB4, 3, 5}; // 30 degrees
  ASSERT_EQ(Wasp_Bitmap_tile(src, &part, &turn, 0, 0, 0, 0), 0);
  part.pixels = dst->pixels + 64 * 2;
  ASSERT_EQ(Wasp_Bitmap_tile(src, &part, &turn, 0, 0, 1, 0), 0);
  part.pixels = dst->pixels + 128 * 2;
  Wasp_Transform big = {0x28000, 0, 0, 0x28000, 0, 0};
  ASSERT_EQ(Wasp_Bitmap_tile(src, &part, &big, 0, 0, 0, 1), 0);
  part.pixels = dst->pixels + 192 * 2;
  Wasp_NinePatch patch = {2, 2, 2, 2, 60, 30};
  Wasp_Transform place = {0x10000, 0, 0, 0x10000, 2, 17};
  ASSERT_EQ(Wasp_Bitmap_9patch(src, &part, &place, 0, 0, &patch), 0);
  // The nine-patch's frame: blue at its corners and edges, ramp inside.
  auto px = [&](int x, int yUp) {
    return ((const uint16_t *)(dst->pixels + (ptrdiff_t)(63 - yUp) * dst->stride))[192 + x];
  };
  EXPECT_EQ(px(2, 17), 0x001F);
  EXPECT_EQ(px(61, 46), 0x001F);
  EXPECT_EQ(px(30, 18), 0x001F);
  EXPECT_NE(px(30, 30), 0x001F);
  EXPECT_NE(px(30, 19), 0x001F);
  rasterWritePng(dst, "tile_sheet.png");
  Wasp_Bitmap_destroy(src);
  Wasp_Bitmap_destroy(dst);
}
