// Screens: creation, work buffers, clearing, block copies, plotting and
// stereo eyes.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/plotter.h"
#include "libraries/rasteriser/plotter_spread.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/rasteriser/wasp_error.h"
#include "libraries/rasteriser/wasp_rotate.h"

namespace {

// Reads one 16-bit pixel. Stride is in bytes, so the row offset is added before the cast and the
// column is doubled. Row 0 is the top of the picture, while boxes count y from the bottom: on an
// 8-row screen y 0 is memory row 7. Nothing checks the range.
uint16_t px16(const Wasp_Screen *s, int col, int memRow) {
  return *(const uint16_t *)(Wasp_Screen_colourPixels(s) + (ptrdiff_t)memRow * s->colour.stride +
                             col * 2);
}
// Reads one byte from the alpha plane, whose stride differs from the colour stride. The screen
// must have been created with an alpha plane.
uint8_t pxA(const Wasp_Screen *s, int col, int memRow) {
  return Wasp_Screen_alphaPixels(s)[(ptrdiff_t)memRow * s->alpha.stride + col];
}

// A new figure starts with a constant colour and a constant alpha, both of value 0, and no plotter
// chosen. Destroying null has to be accepted, which the last line exercises.
TEST(Figure, Defaults) {
  Wasp_Figure *f = nullptr;
  ASSERT_EQ(Wasp_Figure_create(&f), 0);
  EXPECT_EQ(f->shapeKind, Wasp_FigureShape_Screen);
  EXPECT_EQ(f->colourKind, Wasp_FigureSource_Constant);
  EXPECT_EQ(f->colour.constant.format, 8);
  EXPECT_EQ(f->colour.constant.value, 0u);
  EXPECT_EQ(f->alphaKind, Wasp_FigureSource_Constant);
  EXPECT_EQ(f->alpha.constant.format, 1);
  EXPECT_EQ(f->alpha.constant.value, 0u);
  EXPECT_EQ(f->plotter, nullptr);
  Wasp_Figure_destroy(f);
  Wasp_Figure_destroy(nullptr);
}

// Goes through the ways of making a screen: over a caller's bitmap, with memory of its own, and
// empty. It ends with sizes that must be refused without leaking.
TEST(Screen, CreationForms) {
  Kelda_Context *ctx = KeldaTest_context();
  // Ten rows of 64 bytes. A row of 20 two-byte pixels takes 40, leaving 24 bytes of padding, so a
  // stride computed from the width instead of taken from the bitmap would show.
  std::vector<uint8_t> mem(64 * 10);
  Wasp_Bitmap *b = nullptr;
  ASSERT_EQ(Wasp_Bitmap_createFromPaddedBlock(&b, 20, 10, 5, 96, mem.data(), 64), 0);
  Wasp_Bitmap_setRotation(b, 1);
  Wasp_Screen *s = nullptr;
  ASSERT_EQ(Wasp_Screen_createBitmap(ctx, &s, b), 0);
  EXPECT_EQ(s->colour.stride, 64);
  EXPECT_EQ(s->colour.rotation, 1);
  EXPECT_EQ(s->alpha.rotation, 1);
  EXPECT_EQ(s->alpha.format, 0);
  EXPECT_EQ(Wasp_Screen_getAsAlphaBitmap(s), nullptr);
  EXPECT_EQ(Wasp_Screen_getAsBitmap(s), &s->colour);
  // The colour bitmap is the first member of the screen, so a pointer to one can be cast to the
  // other. Moving that member would break such casts.
  EXPECT_EQ((void *)Wasp_Screen_getAsBitmap(s), (void *)s);
  EXPECT_EQ(s->path->resolution, 96);
  EXPECT_EQ(s->context, ctx);
  // Rotation 1 is a quarter turn, so the turned width of a 20 x 10 screen is its height.
  EXPECT_EQ(Wasp_Screen_getRotWidth(s), 10);
  int inside = 0;
  EXPECT_EQ(Wasp_Screen_checkPoint(s, -100, 1 << 30, &inside), 0);
  EXPECT_EQ(inside, 1);
  Wasp_Screen_destroy(s);
  Wasp_Bitmap_destroy(b);

  ASSERT_EQ(Wasp_Screen_createAlphaAllocate(ctx, &s, 10, 10, 5, 1, 1), 0);
  // Rows are padded to a multiple of 4 bytes: 10 pixels of 2 bytes give 20, which stands, while 10
  // alpha bytes become 12.
  EXPECT_EQ(s->colour.stride, 20);
  EXPECT_EQ(s->alpha.stride, 12);
  EXPECT_EQ(s->colour.ownsPixels, 1);
  EXPECT_EQ(s->alpha.ownsPixels, 1);
  EXPECT_NE(Wasp_Screen_getAsAlphaBitmap(s), nullptr);
  // 10 x 20 + 32 and 10 x 12 + 32 bytes, as counted by the memory used.
  EXPECT_EQ(Wasp_Screen_getMemoryUsed(s), 200u + 120u + 64u);
  Wasp_Screen_destroy(s);

  ASSERT_EQ(Wasp_Screen_createEmpty(ctx, &s), 0);
  // An empty screen holds the address 4 instead of null, so a null check does not recognise it,
  // and the address must not be read.
  EXPECT_EQ((uintptr_t)s->colour.pixels, 4u);
  EXPECT_EQ(s->colour.format, 8);
  Wasp_Screen_destroy(s);
  Wasp_Screen_destroy(nullptr);

  // Zero, negative and oversized sides. 32768 x 1 needs just 64 KiB and is still refused, so the
  // limit is on the length of a side as well as on the total size.
  struct {
    int32_t w, h;
  } hostile[] = {{0, 10}, {10, 0}, {-1, 5}, {32768, 1}, {INT32_MAX, INT32_MAX}};
  size_t before = Pal_Mem_Test_allocatedBytes();
  for (auto &c : hostile) {
    EXPECT_EQ(Wasp_Screen_createAlphaAllocate(ctx, &s, c.w, c.h, 5, 1, 1), 8);
    // Before the first round s still holds the address of the screen destroyed above, so null here
    // shows that a failed creation overwrites the caller's pointer.
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(Wasp_Screen_create(ctx, &s, c.w, c.h, 5, 1, mem.data()), 8);
  }
  EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
}

// The workload has to hand back its error and free what it made on whichever path it leaves,
// because the harness runs it with allocations failing and looks at what remains.
TEST(Screen, EveryAllocationFailureLeavesNothing) {
  struct W {
    static int run(void *) {
      Wasp_Screen *s = nullptr;
      int err = Wasp_Screen_createAlphaAllocate(KeldaTest_context(), &s, 33, 17, 5, 1, 1);
      if (err != 0) return err;
      // The modes are switched without going back to 0 in between, so a failure can also strike
      // while the eyes of the previous mode exist. The closing 0 releases the last pair.
      for (uint32_t mode : {2u, 4u, 6u, 8u, 10u, 12u, 14u, 16u, 0u}) {
        err = Wasp_Screen_setStereo(s, mode);
        if (err != 0) {
          // Never left half switched.
          if (s->left != nullptr || s->right != nullptr || Wasp_Screen_isStereo(s)) err = -1;
          break;
        }
      }
      Wasp_Screen_destroy(s);
      return err;
    }
  };
  Pal_Mem_Test_Report r;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(W::run, nullptr, 0, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault << " result " << r.result;
}

// A work buffer starts at 1024 bytes and doubles until the request fits: 1025 gives 2048, and 5000
// passes 2048 and 4096 to reach 8192. A smaller request keeps the block it has.
TEST(Screen, ResizeBuffer) {
  Wasp_Screen *s = nullptr;
  uint16_t px = 0;
  ASSERT_EQ(Wasp_Screen_create(KeldaTest_context(), &s, 1, 1, 5, 1, &px), 0);
  struct {
    size_t from, need, want;
  } cases[] = {{0, 10, 1024}, {0, 1025, 2048}, {0, 5000, 8192}, {1024, 1025, 2048},
               {2048, 100, 2048}};
  for (auto &c : cases) {
    // Empties the slot so that a case starts from its own size and not from the one the previous
    // case reached.
    Wasp_Screen_releaseBuffer(s, 1);
    void *buf = nullptr;
    size_t size = 0;
    if (c.from != 0) Wasp_Screen_resizeBuffer(s, 1, c.from, &buf, &size);
    // The starting sizes are themselves reachable by doubling, so growing to them gives exactly
    // that size.
    ASSERT_EQ(size, c.from);
    void *old = buf;
    Wasp_Screen_resizeBuffer(s, 1, c.need, &buf, &size);
    EXPECT_EQ(size, c.want) << c.from << " " << c.need;
    ASSERT_NE(buf, nullptr);
    if (c.need <= c.from) {
      EXPECT_EQ(buf, old);
    }
    // Writes the full reported size, so that a block shorter than its size says can be caught by a
    // memory checker.
    memset(buf, 1, size);
  }
  // Sizes that cannot be reached by doubling, or no memory: null and 0,
  // with the old block kept.
  void *buf;
  size_t size;
  void *kept = s->buffers[1];
  // In 64 bits doubling ends at 2 to the 63, still below SIZE_MAX, and one more step would wrap to
  // 0. The growth has to stop there instead of looping or returning a small block.
  Wasp_Screen_resizeBuffer(s, 1, SIZE_MAX, &buf, &size);
  EXPECT_EQ(buf, nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(s->buffers[1], kept);
  // Makes the next allocation fail. The 1 MiB request exceeds the 2048 bytes held, so it has to
  // allocate. Disarming follows at once to keep the failure away from later calls.
  Pal_Mem_Test_failAllocation(1, 1);
  Wasp_Screen_resizeBuffer(s, 1, 1 << 20, &buf, &size);
  Pal_Mem_Test_disarm();
  EXPECT_EQ(buf, nullptr);
  EXPECT_EQ(s->buffers[1], kept);
  EXPECT_EQ(s->bufferSizes[1], 2048u);
  Wasp_Screen_releaseEdgeBuffer(s);
  Wasp_Screen_destroy(s);
}

TEST(Screen, Clearing) {
  Kelda_Context *ctx = KeldaTest_context();
  Wasp_Screen *s = nullptr;
  ASSERT_EQ(Wasp_Screen_createAlphaAllocate(ctx, &s, 4, 8, 5, 1, 0), 0);
  ASSERT_EQ(Wasp_Screen_clearRgb(s, 0), 0);
  // Boxes count y upwards, so y 0 to 1 is the bottom line of the picture, memory row 7 of 8.
  BoundingBox bottom = {0, 0, 4, 1};
  ASSERT_EQ(Wasp_Screen_clearRgbRect(s, 0xFFFFFF, 255, &bottom), 0);
  for (int r = 0; r < 8; r++) EXPECT_EQ(px16(s, 2, r), r == 7 ? 0xFFFF : 0) << r;
  // No alpha plane: alpha 128 blends over what is there.
  ASSERT_EQ(Wasp_Screen_clearRgbA(s, 0xFFFFFF, 128), 0);
  // Row 0 was black, so white at alpha 128 gives the half blend, written as weight 16. Row 7 was
  // already white and blending white over it changes nothing.
  EXPECT_EQ(px16(s, 0, 0), Wasp_blend565(0xFFFF, 0, 16));
  EXPECT_EQ(px16(s, 0, 7), 0xFFFF);
  // The 5 is the format of the colour passed in. With no plotter for that pairing the call reports
  // an error and does not convert the value.
  EXPECT_EQ(Wasp_Screen_clear(s, 5, 0), Error_Wasp_NoPlotter);
  // One box misses the screen and counts as success. The other spans the whole int32 range, where
  // x1 - x0 would overflow, so it has to be clipped before its size is taken.
  BoundingBox outside = {10, 10, 20, 20}, huge = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  EXPECT_EQ(Wasp_Screen_clearRgbRect(s, 0x0000FF, 255, &outside), 0);
  EXPECT_EQ(Wasp_Screen_clearRgbRect(s, 0x0000FF, 255, &huge), 0);
  // The colour's lowest byte is red: 0x0000FF becomes the top five bits of the 16-bit pixel,
  // 0xF800.
  EXPECT_EQ(px16(s, 3, 3), 0xF800);
  Wasp_Screen_destroy(s);

  // With an alpha plane the colour is written opaquely and alpha goes to its plane.
  ASSERT_EQ(Wasp_Screen_createAlphaAllocate(ctx, &s, 5, 3, 5, 1, 1), 0);
  ASSERT_EQ(Wasp_Screen_clearRgbA(s, 0x00FF00, 128), 0);
  EXPECT_EQ(px16(s, 4, 2), 0x07E0);
  EXPECT_EQ(pxA(s, 4, 2), 128);
  Wasp_Screen_destroy(s);

  // g8 screens clear with a g8 colour, not with an rgb one.
  uint8_t grey[4 * 2];
  ASSERT_EQ(Wasp_Screen_create(ctx, &s, 4, 2, 1, 1, grey), 0);
  EXPECT_EQ(Wasp_Screen_clear(s, 1, 77), 0);
  // The last of the 4 x 2 bytes, so the clear reached the end of the second row.
  EXPECT_EQ(grey[7], 77);
  EXPECT_EQ(Wasp_Screen_clearRgb(s, 0), Error_Wasp_NoPlotter);
  Wasp_Screen_destroy(s);
}

// An indirect screen is given the address of a cell that holds the pixel pointer, and follows the
// cell at each clear. The cell must therefore outlive the screen.
TEST(Screen, IndirectScreensClearThroughTheirCells) {
  std::vector<uint16_t> a(8, 0), b(8, 0); // two rows of stride 8 bytes
  uint8_t *cell = (uint8_t *)a.data();
  Wasp_Screen *s = nullptr;
  ASSERT_EQ(Wasp_Screen_createEx(KeldaTest_context(), &s, 3, 2, 5, 1, &cell,
                                 Wasp_Screen_Indirect),
            0);
  ASSERT_EQ(Wasp_Screen_clearRgb(s, 0xFFFFFF), 0);
  // Three pixels take 6 bytes, padded to 8, so a row is four elements and index 5 is row 1, column
  // 1.
  EXPECT_EQ(a[5], 0xFFFF);
  cell = (uint8_t *)b.data();
  ASSERT_EQ(Wasp_Screen_clearRgb(s, 0xFF), 0);
  EXPECT_EQ(b[0], 0xF800);
  // The first buffer keeps its white, so the second clear went to the new buffer alone.
  EXPECT_EQ(a[0], 0xFFFF);
  Wasp_Screen_destroy(s);
}

// Copies a box so that its lower left corner lands on (px, py), and compares all 400 pixels with a
// model worked out from a snapshot. Source and target may overlap.
TEST(Screen, BlockCopy) {
  Wasp_Screen *s = nullptr;
  ASSERT_EQ(Wasp_Screen_createAlphaAllocate(KeldaTest_context(), &s, 20, 20, 1, 1, 0), 0);
  // Numbers the pixels in memory order. The byte wraps after 255, so a value returns 12 rows and
  // 16 columns further on; neighbouring pixels still differ.
  auto fill = [&] {
    for (int r = 0; r < 20; r++)
      for (int c = 0; c < 20; c++) s->colour.pixels[r * s->colour.stride + c] = (uint8_t)(r * 20 + c);
  };
  auto at = [&](int c, int y) { return s->colour.pixels[(19 - y) * s->colour.stride + c]; };
  // The first case moves up by 5 with y 5 to 9 in both source and target, so the order of rows
  // matters; the second overlaps within the rows. The offset counts from the unclipped corner:
  // with x0 = -5, y0 = -5 and a target of (2, 3), pixel (0, 0) lands on (7, 8).
  struct {
    BoundingBox box;
    int32_t px, py;
  } cases[] = {{{0, 0, 10, 10}, 0, 5},
               {{0, 0, 10, 10}, 5, 0},
               {{3, 4, 9, 13}, 7, 1},
               // Reaching outside: clipped to the screen at both ends.
               {{-5, -5, 30, 30}, 2, 3},
               {{4, 4, 30, 30}, -3, -2}};
  for (auto &c : cases) {
    fill();
    std::vector<uint8_t> orig(s->colour.pixels, s->colour.pixels + 20 * s->colour.stride);
    auto was = [&](int col, int y) { return orig[(19 - y) * s->colour.stride + col]; };
    Wasp_Screen_blockCopy(s, &c.box, c.px, c.py);
    for (int y = 0; y < 20; y++)
      for (int x = 0; x < 20; x++) {
        // Runs the move backwards: finds the pixel that would land on (x, y). It counts as moved
        // if it lies in both the box and the screen; otherwise (x, y) must keep its old value.
        int sx = x - c.px + c.box.x0, sy = y - c.py + c.box.y0;
        bool moved = sx >= c.box.x0 && sx < c.box.x1 && sy >= c.box.y0 && sy < c.box.y1 &&
                     sx >= 0 && sx < 20 && sy >= 0 && sy < 20;
        ASSERT_EQ(at(x, y), moved ? was(sx, sy) : was(x, y)) << x << "," << y;
      }
  }
  // Hostile offsets copy nothing.
  fill();
  // With x0 at -50, a target of INT32_MAX overflows when the shift is taken in 32 bits. A target
  // of 10 is a shift of 60, which carries all 20 columns off the screen.
  BoundingBox big = {-50, -50, 70, 70};
  Wasp_Screen_blockCopy(s, &big, INT32_MAX, INT32_MIN);
  Wasp_Screen_blockCopy(s, &big, 10, 10);
  EXPECT_EQ(at(10, 10), 9 * 20 + 10);
  Wasp_Screen_destroy(s);
}

// The target step is a whole row, 8 bytes, but the source step is what remains after the 6 bytes
// read, 8 - 6 = 2. Swapping the two conventions would skew the second row.
TEST(Screen, PlotStepsTheCursors) {
  std::vector<uint16_t> dst(4 * 3, 0), src(4 * 3);
  for (size_t i = 0; i < src.size(); i++) src[i] = (uint16_t)(i + 1);
  uint8_t alpha = 255;
  // Two rows of a bitmap colour, source rows 4 pixels apart.
  Wasp_Screen_plot(dst.data(), 8, 3, 2, (uintptr_t)src.data(), 8 - 6, (uintptr_t)&alpha, 0,
                   &Wasp_Plotter_b5g6r5_b5g6r5_b_g8_v, nullptr, 0);
  // Row 1 starts at element 4 in both buffers, hence the value 5. Elements 3 and 8 stay 0: the
  // column past the width and the row past the height are not written.
  EXPECT_EQ(dst[0], 1);
  EXPECT_EQ(dst[2], 3);
  EXPECT_EQ(dst[3], 0);
  EXPECT_EQ(dst[4], 5);
  EXPECT_EQ(dst[8], 0);
}

TEST(Stereo, ScanlinesAndSplitViews) {
  Kelda_Context *ctx = KeldaTest_context();
  Wasp_Screen *s = nullptr;
  ASSERT_EQ(Wasp_Screen_createAlphaAllocate(ctx, &s, 6, 7, 5, 1, 1), 0);
  Wasp_Screen_setRotation(s, 2);
  ASSERT_EQ(Wasp_Screen_setStereo(s, 2), 0);
  EXPECT_EQ(Wasp_Screen_isStereo(s), 1);
  // The left eye takes memory rows 0, 2, 4 and 6 and the right one 1, 3 and 5. Both are views into
  // the screen's memory with twice its stride, the right one starting a row later.
  EXPECT_EQ(s->left->colour.height, 4);
  EXPECT_EQ(s->right->colour.height, 3);
  EXPECT_EQ(s->left->colour.stride, 2 * s->colour.stride);
  EXPECT_EQ(s->right->colour.pixels, s->colour.pixels + s->colour.stride);
  EXPECT_EQ(s->right->alpha.pixels, s->alpha.pixels + s->alpha.stride);
  EXPECT_EQ(s->left->colour.rotation, 2);
  EXPECT_EQ(Wasp_Screen_getStereoId(s->left), (uint32_t)Wasp_Screen_LeftEye);
  EXPECT_EQ(Wasp_Screen_getStereoId(s->right), (uint32_t)Wasp_Screen_RightEye);
  EXPECT_EQ(Wasp_Screen_getFlags(s->right) & Wasp_Screen_StereoMask, 2u);
  // Row 1 of the right eye is memory row 3 of the screen.
  memset(s->colour.pixels, 0, (size_t)s->colour.stride * 7);
  *(uint16_t *)(s->right->colour.pixels + s->right->colour.stride) = 0xBEEF;
  EXPECT_EQ(px16(s, 0, 3), 0xBEEF);
  uint32_t mode;
  Wasp_Screen *l, *r;
  // Asked through an eye, the call gives the mode and that eye alone, with null for the other.
  // Asked about null it gives mode 0.
  Wasp_Screen_getStereo(s->right, &mode, &l, &r);
  EXPECT_EQ(mode, 2u);
  EXPECT_EQ(l, nullptr);
  EXPECT_EQ(r, s->right);
  Wasp_Screen_getStereo(nullptr, &mode, &l, &r);
  EXPECT_EQ(mode, 0u);
  Wasp_Transform t;
  Wasp_Screen_getStereoTransform(s, &t);
  // The transform is 16.16 fixed point: 0x10000 is 1 and 0x8000 is one half, since an eye has half
  // the screen's rows.
  EXPECT_EQ(t.a, 0x10000);
  EXPECT_EQ(t.d, 0x8000);
  EXPECT_EQ(Wasp_Screen_setStereo(s, 2 | 0x20), 0); // same mode: nothing changes
  Wasp_Screen_destroy(s);

  // Side by side on 101 x 50: 51 and 50 wide, the right one 102 bytes on.
  ASSERT_EQ(Wasp_Screen_createAlphaAllocate(ctx, &s, 101, 50, 5, 1, 1), 0);
  ASSERT_EQ(Wasp_Screen_setStereo(s, 10), 0);
  // The odd column goes to the left eye, 101 = 51 + 50. The right view starts 51 pixels in, which
  // is 102 bytes of colour but 51 bytes of alpha, and keeps the full stride.
  EXPECT_EQ(s->left->colour.width, 51);
  EXPECT_EQ(s->right->colour.width, 50);
  EXPECT_EQ(s->left->colour.pixels, s->colour.pixels);
  EXPECT_EQ(s->right->colour.pixels, s->colour.pixels + 102);
  EXPECT_EQ(s->right->colour.stride, s->colour.stride);
  EXPECT_EQ(s->right->alpha.pixels, s->alpha.pixels + 51);
  Wasp_Screen_getStereoTransform(s, &t);
  EXPECT_EQ(t.a, 0x8000);
  // Views of a one-row screen cannot be made: the screen stays in mode 0.
  Wasp_Screen *thin = nullptr;
  ASSERT_EQ(Wasp_Screen_createAlphaAllocate(ctx, &thin, 5, 1, 5, 1, 1), 0);
  // Splitting one row by scanlines would leave the right eye with no rows, so the switch fails and
  // must leave no left eye behind.
  EXPECT_EQ(Wasp_Screen_setStereo(thin, 2), 8);
  EXPECT_EQ(Wasp_Screen_isStereo(thin), 0);
  EXPECT_EQ(thin->left, nullptr);
  Wasp_Screen_destroy(thin);
  Wasp_Screen_destroy(s);
}

TEST(Stereo, GeometryAndMemory) {
  // Along the halved axis the origin rounds up, 5 to 3 and -3 to -1, while area edges divide
  // towards zero, 3 to 1, 11 to 5 and -1 to 0. Mode 6 keeps full-size eyes, so nothing changes.
  struct {
    uint32_t mode;
    Point origin;
    BoundingBox area;
    Point wantOrigin;
    BoundingBox wantArea;
  } cases[] = {
      {2, {3, 5}, {1, 3, 9, 11}, {3, 3}, {1, 1, 9, 5}},
      {4, {5, 3}, {3, 1, 11, 9}, {3, 3}, {1, 1, 5, 9}},
      {10, {-3, 0}, {-3, 0, -1, 4}, {-1, 0}, {-1, 0, 0, 4}},
      {6, {5, 3}, {3, 1, 11, 9}, {5, 3}, {3, 1, 11, 9}},
  };
  for (auto &c : cases) {
    Point o;
    BoundingBox a;
    Wasp_Screen_updateStereoOriginArea(c.mode, &c.origin, &o, &c.area, &a);
    EXPECT_EQ(o.x, c.wantOrigin.x) << c.mode;
    EXPECT_EQ(o.y, c.wantOrigin.y) << c.mode;
    EXPECT_EQ(a.x0, c.wantArea.x0) << c.mode;
    EXPECT_EQ(a.y0, c.wantArea.y0) << c.mode;
    EXPECT_EQ(a.x1, c.wantArea.x1) << c.mode;
    EXPECT_EQ(a.y1, c.wantArea.y1) << c.mode;
  }
  Wasp_Screen *s = nullptr;
  ASSERT_EQ(Wasp_Screen_createAlphaAllocate(KeldaTest_context(), &s, 10, 10, 5, 1, 1), 0);
  // 384 bytes for colour, alpha and their extra 64. Modes whose eyes are views into the screen add
  // nothing, those with a second buffer double it to 768, and from 16 on the reported use is 0.
  size_t m = 200 + 120 + 64;
  struct {
    uint32_t mode;
    size_t used;
  } memory[] = {{0, m}, {2, m}, {8, m}, {10, m}, {4, 2 * m}, {6, 2 * m}, {12, 2 * m},
                {14, 2 * m}, {16, 0}, {18, 0}, {30, 0}};
  for (auto &c : memory) {
    ASSERT_EQ(Wasp_Screen_setStereo(s, c.mode), 0) << c.mode;
    EXPECT_EQ(Wasp_Screen_getMemoryUsed(s), c.used) << c.mode;
  }
  Wasp_Screen_destroy(s);
}

TEST(Stereo, RecombineAndDecombine) {
  Kelda_Context *ctx = KeldaTest_context();
  Wasp_Screen *s = nullptr;
  ASSERT_EQ(Wasp_Screen_createAlphaAllocate(ctx, &s, 5, 2, 5, 1, 0), 0);
  BoundingBox all = {0, 0, 5, 2};
  // Mode 6 takes red from the left eye and green and blue from the right; mode 12 takes red and
  // green from the left and blue from the right. So 0x1234 keeps 0x1220 and gains 0x1F, making
  // 0x123F.
  struct {
    uint32_t mode;
    uint16_t left, right, want;
  } cases[] = {{6, 0xFFFF, 0x0000, 0xF800}, {6, 0x0000, 0xFFFF, 0x07FF},
               {12, 0xFFFF, 0x0000, 0xFFE0}, {12, 0x1234, 0xFFFF, 0x123F}};
  for (auto &c : cases) {
    ASSERT_EQ(Wasp_Screen_setStereo(s, c.mode), 0);
    // The left eye is the screen's own memory; fill it after the right.
    Wasp_Screen_clear(s->right, 8, 0); // make sure nothing stale counts
    for (int i = 0; i < 5; i++) {
      ((uint16_t *)s->right->colour.pixels)[i] = c.right;
      ((uint16_t *)s->right->colour.pixels)[s->right->colour.stride / 2 + i] = c.right;
      ((uint16_t *)s->colour.pixels)[i] = c.left;
      ((uint16_t *)s->colour.pixels)[s->colour.stride / 2 + i] = c.left;
    }
    Wasp_Screen_stereoRecombine(s, &all);
    EXPECT_EQ(px16(s, 4, 1), c.want) << c.mode;
    // Decombining copies the combined screen back to the right eye. The left eye needs no copy
    // because it is the screen's own memory.
    Wasp_Screen_stereoDecombine(s, &all);
    EXPECT_EQ(((uint16_t *)s->right->colour.pixels)[0], c.want);
    // Two cases in a row use the same mode, and setting the current mode again changes nothing, so
    // going through 0 is what gives the next case new eyes.
    Wasp_Screen_setStereo(s, 0);
  }
  // Columns: even screen columns from the left eye, odd from the right.
  ASSERT_EQ(Wasp_Screen_setStereo(s, 4), 0);
  EXPECT_EQ(s->left->colour.width, 3);
  EXPECT_EQ(s->right->colour.width, 2);
  for (int r = 0; r < 2; r++)
    for (int i = 0; i < 3; i++) {
      ((uint16_t *)(s->left->colour.pixels + r * s->left->colour.stride))[i] = (uint16_t)(10 + i);
      if (i < 2)
        ((uint16_t *)(s->right->colour.pixels + r * s->right->colour.stride))[i] =
            (uint16_t)(20 + i);
    }
  Wasp_Screen_stereoRecombine(s, &all);
  uint16_t want[5] = {10, 20, 11, 21, 12};
  for (int i = 0; i < 5; i++) EXPECT_EQ(px16(s, i, 0), want[i]) << i;
  // Wipes the left eye so that what is found there afterwards came from decombining.
  memset(s->left->colour.pixels, 0, (size_t)s->left->colour.stride * 2);
  BoundingBox odd = {1, 0, 4, 2};
  Wasp_Screen_stereoDecombine(s, &odd); // x0 odd: the first pixel is the right eye's
  // The box covers screen columns 1 to 3. Column 2, holding 11, is the left eye's column 1; its
  // column 0 belongs to screen column 0, outside the box, and stays 0.
  EXPECT_EQ(((uint16_t *)s->left->colour.pixels)[1], 11);
  EXPECT_EQ(((uint16_t *)s->left->colour.pixels)[0], 0);
  // Eyes do nothing; other modes do nothing.
  Wasp_Screen_stereoRecombine(s->left, &all);
  Wasp_Screen_destroy(s);
}

TEST(Stereo, EyesOfAnIndirectScreenFollowItsBuffer) {
  std::vector<uint16_t> a(4 * 4, 0), b(4 * 4, 0);
  uint8_t *cell = (uint8_t *)a.data();
  Wasp_Screen *s = nullptr;
  ASSERT_EQ(Wasp_Screen_createEx(KeldaTest_context(), &s, 4, 4, 5, 1, &cell,
                                 Wasp_Screen_Indirect),
            0);
  ASSERT_EQ(Wasp_Screen_setStereo(s, 2), 0);
  // The eyes were set up while the cell pointed at the first buffer. Asking for them again has to
  // bring their pointers up to date, with the right one a row of 8 bytes further on.
  cell = (uint8_t *)b.data(); // the device buffer moved
  uint32_t mode;
  Wasp_Screen *l, *r;
  Wasp_Screen_getStereo(s, &mode, &l, &r);
  EXPECT_EQ(l->colour.pixels, (uint8_t *)b.data());
  EXPECT_EQ(r->colour.pixels, (uint8_t *)b.data() + 8);
  Wasp_Screen_destroy(s);
}

TEST(Stereo, PackedColumnsAndDualScreen) {
  Kelda_Context *ctx = KeldaTest_context();
  Wasp_Screen *s = nullptr;
  ASSERT_EQ(Wasp_Screen_createAlphaAllocate(ctx, &s, 4, 1, 5, 1, 0), 0);
  ASSERT_EQ(Wasp_Screen_setStereo(s, 16), 0);
  EXPECT_EQ(s->right->colour.pixels, s->left->colour.pixels);
  uint16_t *eye = (uint16_t *)s->left->colour.pixels;
  for (int i = 0; i < 4; i++) eye[i] = (uint16_t)(1 + i);
  // The eyes have memory apart from the screen's, so this clear leaves the values just written to
  // them.
  memset(s->colour.pixels, 0, 8);
  BoundingBox all = {0, 0, 4, 1};
  Wasp_Screen_stereoUpdateFromSide(s, s->left, &all);
  Wasp_Screen_stereoUpdateFromSide(s, s->right, &all);
  // Even columns of the eye memory, 1 and 3, end in the left half of the screen and odd columns, 2
  // and 4, in the right half.
  uint16_t want[4] = {1, 3, 2, 4};
  for (int i = 0; i < 4; i++) EXPECT_EQ(px16(s, i, 0), want[i]) << i;
  BoundingBox huge = {-100, -100, 1000, 1000};
  Wasp_Screen_stereoUpdateFromSide(s, s->left, &huge); // clipped, no write outside
  Wasp_Screen_destroy(s);

  std::vector<uint16_t> lm(12), rm(12), mm(12);
  Wasp_Bitmap *lb = nullptr, *rb = nullptr;
  ASSERT_EQ(Wasp_Bitmap_createFromBlock(&lb, 4, 3, 5, 1, lm.data(), 24), 0);
  ASSERT_EQ(Wasp_Bitmap_createFromBlock(&rb, 4, 3, 5, 1, rm.data(), 24), 0);
  ASSERT_EQ(Wasp_Screen_create(ctx, &s, 4, 3, 5, 1, mm.data()), 0);
  // The screen leaves its own block and takes over the left bitmap's pixels, so drawing to it and
  // to the left eye hits the same memory. The pixels still belong to the vectors.
  ASSERT_EQ(Wasp_Screen_alterBitmapDualScreenStereo(ctx, s, lb, rb), 0);
  EXPECT_EQ(s->colour.pixels, (uint8_t *)lm.data());
  EXPECT_EQ(s->left->colour.pixels, (uint8_t *)lm.data());
  EXPECT_EQ(s->right->colour.pixels, (uint8_t *)rm.data());
  EXPECT_EQ(s->flags & Wasp_Screen_StereoMask, 14u);
  Wasp_Screen_destroy(s);
  Wasp_Bitmap_destroy(lb);
  Wasp_Bitmap_destroy(rb);
}


// On a turned screen the drawing context, the sub-area views and update
// reports name the same pixels for a display box, and a display turned by
// -1 (a quarter turn clockwise of the picture) has its top-left corner at
// the screen's top-right: the drawing origin lands there and content drawn
// along the display's x runs down the screen.
TEST(Rotate, DrawingContextsAndSubareaViewsAgreeOnTurnedScreens) {
  // Unequal sides make a swap of width and height visible. The width is a multiple of 4, so rows
  // of one-byte pixels have no padding and row * W + column finds a pixel.
  const int W = 12, H = 8;
  struct Case {
    int rotation;
    int cornerCol, cornerRow; // memory pixel of display pixel (0, 0)
    int alongCol, alongRow;   // memory step of display x + 1
  } cases[] = {{0, 0, 0, 1, 0}, {-1, W - 1, 0, 0, 1}, {1, 0, H - 1, 0, -1}, {2, W - 1, H - 1, -1, 0}};
  for (const Case &c : cases) {
    std::vector<uint8_t> mem((size_t)W * H, 0);
    Wasp_Screen *s = nullptr;
    ASSERT_EQ(Wasp_Screen_create(KeldaTest_context(), &s, W, H, 1, 1, mem.data()), 0);
    Wasp_Screen_setRotation(s, c.rotation);
    BoundingBox box = {1, 2, 4, 5};
    Unidisp_WaspContext dc = {};
    Point origin = {0, 0};
    Unidisp_WaspContext_getDc(nullptr, &dc, s, &origin, &box, 0);
    // The context turns the display box into a y-up screen box, and clearing through it marks the
    // pixels the context means.
    ASSERT_EQ(Wasp_Screen_clearRect(s, Pixel_Format_g8, 200, 255, &dc.clipBox), 0);
    // The sub-area view of the same box holds exactly the cleared pixels.
    Wasp_Bitmap view = {};
    Wasp_Bitmap_alterFromBitmapSubarea(&view, &s->colour, &box);
    int inView = 0, set = 0;
    for (int r = 0; r < view.height; r++)
      for (int x = 0; x < view.width; x++) inView += *Wasp_Bitmap_pixelAt(&view, x, r) == 200;
    for (uint8_t v : mem) set += v == 200;
    // The box is 3 x 3. Nine marked pixels in the view and nine in the whole memory together prove
    // that both name the same set; either count alone would not.
    EXPECT_EQ(inView, 9) << c.rotation;
    EXPECT_EQ(set, 9) << c.rotation;
    // The display's top-left pixel and the one after it along x.
    std::fill(mem.begin(), mem.end(), 0);
    BoundingBox corner = {0, 0, 2, 1};
    Unidisp_WaspContext_getDc(nullptr, &dc, s, &origin, &corner, 0);
    Wasp_Screen_clearRect(s, Pixel_Format_g8, 200, 255, &dc.clipBox);
    // With rotation -1 the corner is column 11, row 0, and the next pixel along the display's x is
    // one row down, memory index 12 + 11 = 23.
    EXPECT_EQ(mem[(size_t)c.cornerRow * W + c.cornerCol], 200) << c.rotation;
    EXPECT_EQ(mem[(size_t)(c.cornerRow + c.alongRow) * W + c.cornerCol + c.alongCol], 200)
        << c.rotation;
    // The origin (y up, from the bottom row) is that corner, and the content
    // turn carries the display's x to the same step (the y-down step flipped).
    int32_t ox, oy;
    Wasp_Rotate_displayPointToScreenUp(0, 0, &ox, &oy, s);
    EXPECT_EQ(dc.originX, ox);
    // The origin is a point on the pixel grid's lines, not a pixel. At the right edge it is 12
    // while the last column is 11, hence the 1 taken off; at the left edge both are 0. The row
    // works alike after flipping y: at the bottom 8 - 0 - 1 = 7.
    EXPECT_EQ(ox - (c.cornerCol == W - 1 ? 1 : 0), c.cornerCol) << c.rotation;
    EXPECT_EQ(H - oy - (c.cornerRow == H - 1 ? 1 : 0), c.cornerRow) << c.rotation;
    Point step;
    // Sends a step of one pixel, 0x10000, through the turn. With rotation -1 it comes out as (0,
    // 0x10000), down the screen, matching the memory step in the table.
    Wasp_Transform_transformPoint(&step, Point{0x10000, 0}, Wasp_Rotate_getDisplayTurnTx(s));
    EXPECT_EQ(step.x, c.alongCol * 0x10000) << c.rotation;
    EXPECT_EQ(step.y, c.alongRow * 0x10000) << c.rotation;
    Wasp_Screen_destroy(s);
  }
}

} // namespace
