// Brushes at every rotation: each paint on a turned bitmap gives the pixels
// of the same paint on an unturned one.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/display/region/brush.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/wasp_rotate.h"

namespace {

// Memory address of displayed pixel (x, y).
uint16_t *at(Wasp_Bitmap *b, int x, int y) {
  BoundingBox p{x, y, x + 1, y + 1}, u;
  Wasp_Rotate_unrotateBox(&p, &u, b, 1);
  return (uint16_t *)Wasp_Bitmap_pixelAt(b, u.x0, u.y0);
}

// A bitmap of w × h displayed pixels stored turned by rotation r.
Wasp_Bitmap *make(int w, int h, int r, uint32_t seed) {
  Wasp_Bitmap *b = nullptr;
  bool odd = r == 1 || r == -1;
  EXPECT_EQ(Wasp_Bitmap_create(&b, odd ? h : w, odd ? w : h, Pixel_Format_b5g6r5, 96), 0);
  Wasp_Bitmap_setRotation(b, r);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      *at(b, x, y) = (uint16_t)((seed * 2654435761u) ^ (uint32_t)(y * 1000 + x) * 40503u);
  return b;
}

std::vector<uint16_t> shown(Wasp_Bitmap *b, int w, int h) {
  std::vector<uint16_t> v;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      v.push_back(*at(b, x, y));
  return v;
}

TEST(Brush, EveryPaintIsRotationIndependent) {
  Kelda_Context *ctx = KeldaTest_context();
  DispKit_Brush *brush = nullptr;
  ASSERT_EQ(DispKit_Brush_create(ctx, &brush), 0);
  const int W = 40, H = 30;
  const BoundingBox box{5, 4, 23, 17};
  for (int op = 0; op < 5; op++) {
    std::vector<uint16_t> want;
    for (int r : {0, 1, 2, -1}) {
      Wasp_Bitmap *t = make(W, H, r, 1);
      Wasp_Bitmap *s = make(8, 6, r, 2);
      switch (op) {
      case 0: DispKit_Brush_setPlaneFill(brush, 0x00336699u); break;
      case 1: DispKit_Brush_setPlainBlend(brush, 0x00ff8000, 0x80); break;
      case 2: DispKit_Brush_setBitmapFill(brush, s, 7, 6); break;
      case 3: DispKit_Brush_setBlockCopy(brush, 3, -2); break;
      case 4: DispKit_Brush_setBlockCopy(brush, -4, 5); break;
      }
      ASSERT_EQ(DispKit_Brush_paint(brush, t, &box), 0);
      std::vector<uint16_t> got = shown(t, W, H);
      if (r == 0) {
        want = got;
        std::vector<uint16_t> before = shown(make(W, H, 0, 1), W, H);
        // The paint changed the box and nothing outside it.
        int changedInside = 0;
        for (int y = 0; y < H; y++)
          for (int x = 0; x < W; x++) {
            bool in = x >= box.x0 && x < box.x1 && y >= box.y0 && y < box.y1;
            if (!in)
              ASSERT_EQ(got[y * W + x], before[y * W + x]) << op << " " << x << "," << y;
            else if (got[y * W + x] != before[y * W + x])
              changedInside++;
          }
        EXPECT_GT(changedInside, op == 2 ? 40 : 100) << op;
        if (op == 2) { // source pixel (0, 0) lands at (7, 6)
          EXPECT_EQ(got[6 * W + 7], *at(s, 0, 0));
        }
        if (op == 3) { // pixels move by (3, -2)
          EXPECT_EQ(got[10 * W + 10], before[12 * W + 7]);
        }
        if (op == 0) { // red 0x99 in the low byte: b5g6r5 of (r 0x99, g 0x66, b 0x33)
          EXPECT_EQ(got[5 * W + 6], (uint16_t)((0x99 >> 3) << 11 | (0x66 >> 2) << 5 | 0x33 >> 3));
        }
      } else {
        EXPECT_EQ(got, want) << "op " << op << " rotation " << r;
      }
      Wasp_Bitmap_destroy(t);
      Wasp_Bitmap_destroy(s);
    }
  }
  DispKit_Brush_destroy(brush);
  DispKit_Brush_destroy(nullptr);
}

} // namespace
