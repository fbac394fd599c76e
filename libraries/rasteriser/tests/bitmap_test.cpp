// Bitmap records, flips, turns, copies and transfers.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/geom_standin.h"
#include "libraries/rasteriser/wasp_error.h"
#include "libraries/rasteriser/wasp_rotate.h"

namespace {

// A g8 bitmap from rows of values, memory row 0 first.
Wasp_Bitmap *g8(std::vector<std::vector<int>> rows) {
  Wasp_Bitmap *b = nullptr;
  // The width comes from the first row, so there must be at least one row and none may be longer
  // than the first. The caller destroys the result.
  EXPECT_EQ(Wasp_Bitmap_create(&b, (int32_t)rows[0].size(), (int32_t)rows.size(), 1, 1), 0);
  // Steps by the stride, not the width, because rows are padded: three g8 pixels take four bytes.
  for (size_t r = 0; r < rows.size(); r++)
    for (size_t c = 0; c < rows[r].size(); c++) b->pixels[r * b->stride + c] = (uint8_t)rows[r][c];
  return b;
}

// Reads one byte per pixel, so it suits one-byte formats. Going through Wasp_Bitmap_pixelAt keeps
// padding out of the result and lets flipped bitmaps, whose stride is negative, be compared with
// ordinary ones.
std::vector<std::vector<int>> rowsOf(const Wasp_Bitmap *b) {
  std::vector<std::vector<int>> out;
  for (int r = 0; r < b->height; r++) {
    std::vector<int> row;
    for (int c = 0; c < b->width; c++) row.push_back(*Wasp_Bitmap_pixelAt(b, c, r));
    out.push_back(row);
  }
  return out;
}

TEST(Bitmap, SizesAndFormats) {
  const int sizes[10] = {0, 1, 2, 2, 2, 2, 2, 4, 4, 2};
  for (int f = 0; f < 10; f++) EXPECT_EQ(Pixel_getSize(f), sizes[f]) << f;
  EXPECT_EQ(Pixel_bestFormat(2), 5);
  EXPECT_EQ(Pixel_bestFormat(3), 5);
  EXPECT_EQ(Pixel_bestFormat(4), 5);
  EXPECT_EQ(Pixel_bestFormat(8), 8);
  struct {
    // The stride is the row's bytes rounded up to a multiple of four: 3 pixels of 2 bytes are 6,
    // stored as 8, and 32767 pixels of 4 bytes are exactly 131068.
    int w, format, stride;
  } strides[] = {{3, 5, 8}, {3, 1, 4}, {5, 1, 8}, {1, 8, 4}, {32767, 8, 131068}};
  for (auto &c : strides) {
    Wasp_Bitmap *b = nullptr;
    ASSERT_EQ(Wasp_Bitmap_create(&b, c.w, 2, c.format, 1), 0);
    EXPECT_EQ(b->stride, c.stride) << c.w << " " << c.format;
    EXPECT_EQ(b->ownsPixels, 1);
    EXPECT_EQ(b->rotation, 0);
    Wasp_Bitmap_destroy(b);
  }
}

TEST(Bitmap, HostileSizesAreRefusedBeforeAllocating) {
  // The error depends on the kind of bad input: a zero side or format 0 gives 1, while a negative
  // side, a side above 32767 or a format outside 0 to 9 gives 8.
  struct {
    int32_t w, h;
    int format, err;
  } cases[] = {{0, 5, 1, 1},       {5, 0, 5, 1},          {-1, 5, 1, 8},   {5, -7, 1, 8},
               {32768, 1, 1, 8},   {1, 32768, 1, 8},      {INT32_MAX, INT32_MAX, 8, 8},
               {4, 4, 10, 8},      {4, 4, -1, 8},         {4, 4, 0, 1}};
  // Comparing the byte count before and after shows that no refused call leaves memory behind.
  size_t before = Pal_Mem_Test_allocatedBytes();
  for (auto &c : cases) {
    Wasp_Bitmap *b = (Wasp_Bitmap *)&c; // must be cleared
    EXPECT_EQ(Wasp_Bitmap_create(&b, c.w, c.h, c.format, 1), c.err) << c.w << "x" << c.h;
    EXPECT_EQ(b, nullptr);
  }
  EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
}

TEST(Bitmap, Blocks) {
  uint8_t block[200];
  Wasp_Bitmap *b = nullptr;
  // Ten 2-byte pixels make a 20-byte row, so ten rows need exactly 200 bytes and 199 is one short.
  EXPECT_EQ(Wasp_Bitmap_createFromBlock(&b, 10, 10, 5, 1, block, 199), Error_Wasp_BlockTooSmall);
  EXPECT_EQ(b, nullptr);
  ASSERT_EQ(Wasp_Bitmap_createFromBlock(&b, 10, 10, 5, 1, block, 200), 0);
  EXPECT_EQ(b->ownsPixels, 0);
  EXPECT_EQ(b->pixels, block);
  Wasp_Bitmap_destroy(b); // must not free the block
  // Sizes whose product would overflow are refused, not wrapped past the check.
  EXPECT_EQ(Wasp_Bitmap_createFromBlock(&b, 0x10000, 0x10000, 8, 1, block, 200), 8);
  // Unlike Wasp_Bitmap_create, wrapping caller memory accepts format 0. A resolution of 0, a zero
  // side, an unknown format and null pixels are each refused with 8.
  struct {
    int32_t w, h;
    int format, res;
    void *px;
    int err;
  } padded[] = {{4, 4, 1, 0, block, 8},  {0, 4, 1, 1, block, 8}, {4, 0, 1, 1, block, 8},
                {4, 4, 10, 1, block, 8}, {4, 4, 1, 1, nullptr, 8}, {4, 4, 0, 1, block, 0}};
  for (auto &c : padded) {
    EXPECT_EQ(Wasp_Bitmap_createFromPaddedBlock(&b, c.w, c.h, c.format, c.res, c.px, 64), c.err);
    // Runs after refusals too. On the first pass b still holds the bitmap destroyed above, so a
    // refused call has to clear it or this would destroy it twice.
    Wasp_Bitmap_destroy(b);
  }
  ASSERT_EQ(Wasp_Bitmap_createEmpty(&b), 0);
  // The empty bitmap's pixel pointer is the number 4: not null, yet no memory to read, and
  // destroying the bitmap must not free it.
  EXPECT_EQ((uintptr_t)b->pixels, 4u);
  EXPECT_EQ(b->format, 8);
  EXPECT_EQ(b->stride, 4);
  Wasp_Bitmap_destroy(b);
}

TEST(Bitmap, AlterReplaceAndRotationTag) {
  Wasp_Bitmap *a = nullptr, *b = nullptr;
  // The last argument is the rotation tag. It leaves the stored 10 x 20 size alone and only swaps
  // what the getRot calls report.
  ASSERT_EQ(Wasp_Bitmap_createRot(&a, 10, 20, 5, 1, 1), 0);
  EXPECT_EQ(Wasp_Bitmap_getRotWidth(a), 20);
  EXPECT_EQ(Wasp_Bitmap_getRotHeight(a), 10);
  for (int32_t rot : {0, 2}) {
    Wasp_Bitmap_setRotation(a, rot);
    EXPECT_EQ(Wasp_Bitmap_getRotWidth(a), 10);
  }
  // 3 is not a turn the size getters handle, so the width reads 0. The tag itself is still stored,
  // and Wasp_Bitmap_createSimilar copies it while taking the format from its argument.
  Wasp_Bitmap_setRotation(a, 3);
  EXPECT_EQ(Wasp_Bitmap_getRotWidth(a), 0);
  ASSERT_EQ(Wasp_Bitmap_createSimilar(&b, a, 1), 0);
  EXPECT_EQ(b->rotation, 3);
  EXPECT_EQ(b->format, 1);
  // Altering an owning bitmap frees its pixels (the leak check would see it).
  size_t before = Pal_Mem_Test_allocatedBytes();
  uint8_t mem[64];
  Wasp_Bitmap_alterFromBlock(b, 4, 4, 1, 1, mem);
  EXPECT_LT(Pal_Mem_Test_allocatedBytes(), before);
  EXPECT_EQ(b->ownsPixels, 0);
  EXPECT_EQ(b->rotation, 3);
  // Moves the buffer rather than copying it: b takes over a's pixels and their ownership, and a is
  // left null and not owning. That is why both can be destroyed below without freeing the pixels
  // twice.
  Wasp_Bitmap_replaceBuffer(b, a);
  EXPECT_EQ(b->width, 10);
  EXPECT_EQ(b->ownsPixels, 1);
  EXPECT_EQ(a->pixels, nullptr);
  EXPECT_EQ(a->ownsPixels, 0);
  Wasp_Bitmap_destroy(a);
  Wasp_Bitmap_destroy(b);
}

TEST(Bitmap, TurnTable) {
  // With a source of width w and height h, the pixel at row r, column c goes to row w-1-c, column
  // r for rotate90 and to row c, column h-1-r for rotate270. The flipY forms reverse the resulting
  // rows, so rotate90flipY is a plain transpose. For example, 3 at (0, 2) lands at (0, 0) under
  // rotate90.
  typedef int (*Turn)(const Wasp_Bitmap *, Wasp_Bitmap **);
  struct {
    const char *name;
    Turn turn;
    std::vector<std::vector<int>> rows;
  } cases[] = {
      {"rotate90", Wasp_Bitmap_rotate90, {{3, 6}, {2, 5}, {1, 4}}},
      {"rotate270", Wasp_Bitmap_rotate270, {{4, 1}, {5, 2}, {6, 3}}},
      {"rotate90flipY", Wasp_Bitmap_rotate90flipY, {{1, 4}, {2, 5}, {3, 6}}},
      {"rotate270flipY", Wasp_Bitmap_rotate270flipY, {{6, 3}, {5, 2}, {4, 1}}},
  };
  Wasp_Bitmap *src = g8({{1, 2, 3}, {4, 5, 6}});
  for (auto &c : cases) {
    Wasp_Bitmap *out = nullptr;
    ASSERT_EQ(c.turn(src, &out), 0) << c.name;
    EXPECT_EQ(rowsOf(out), c.rows) << c.name;
    Wasp_Bitmap_destroy(out);
  }
  // These keep the width and height, so they can also work in place: a null second argument
  // changes the source itself, which is why it is not const here.
  typedef int (*Mirror)(Wasp_Bitmap *, Wasp_Bitmap **);
  struct {
    const char *name;
    Mirror op;
    std::vector<std::vector<int>> rows;
  } mirrors[] = {{"rotate180", Wasp_Bitmap_rotate180, {{6, 5, 4}, {3, 2, 1}}},
                 {"flipX", Wasp_Bitmap_flipX, {{3, 2, 1}, {6, 5, 4}}},
                 {"flipY", Wasp_Bitmap_flipY, {{4, 5, 6}, {1, 2, 3}}}};
  for (auto &c : mirrors) {
    Wasp_Bitmap *out = nullptr;
    ASSERT_EQ(c.op(src, &out), 0) << c.name;
    EXPECT_EQ(rowsOf(out), c.rows) << c.name << " copy";
    Wasp_Bitmap_destroy(out);
    // Each operation needs a fresh bitmap because it overwrites its input. The shared src must
    // survive the copying form, or the next case would start from wrong pixels.
    Wasp_Bitmap *inPlace = g8({{1, 2, 3}, {4, 5, 6}});
    ASSERT_EQ(c.op(inPlace, nullptr), 0);
    EXPECT_EQ(rowsOf(inPlace), c.rows) << c.name << " in place";
    Wasp_Bitmap_destroy(inPlace);
  }
  Wasp_Bitmap_destroy(src);
}

TEST(Bitmap, HalfTurnInPlaceReversesTheMiddleRow) {
  // With an odd height the middle row has no partner to swap with and must be reversed on its own.
  // Swapping row pairs alone would leave 4 5 6 as it is; the one-row bitmap below is the smallest
  // such case.
  Wasp_Bitmap *b = g8({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  ASSERT_EQ(Wasp_Bitmap_rotate180(b, nullptr), 0);
  EXPECT_EQ(rowsOf(b), (std::vector<std::vector<int>>{{9, 8, 7}, {6, 5, 4}, {3, 2, 1}}));
  Wasp_Bitmap_destroy(b);
  b = g8({{1, 2, 3}});
  ASSERT_EQ(Wasp_Bitmap_rotate180(b, nullptr), 0);
  EXPECT_EQ(rowsOf(b), (std::vector<std::vector<int>>{{3, 2, 1}}));
  Wasp_Bitmap_destroy(b);
}

TEST(Bitmap, WidePixelsRefuseTurnsButCopy) {
  Wasp_Bitmap *b = nullptr, *out = nullptr;
  ASSERT_EQ(Wasp_Bitmap_createRot(&b, 3, 2, 8, 1, 1), 0);
  memset(b->pixels, 7, (size_t)b->stride * 2);
  // Operations that move single pixels refuse the 4-byte format. A vertical flip only reorders
  // whole rows, so it still works, as does a plain copy.
  EXPECT_EQ(Wasp_Bitmap_flipX(b, &out), Error_Wasp_UnsupportedFormat);
  EXPECT_EQ(Wasp_Bitmap_rotate90(b, &out), Error_Wasp_UnsupportedFormat);
  EXPECT_EQ(Wasp_Bitmap_rotate180(b, &out), Error_Wasp_UnsupportedFormat);
  EXPECT_EQ(out, nullptr);
  ASSERT_EQ(Wasp_Bitmap_flipY(b, &out), 0);
  Wasp_Bitmap_destroy(out);
  ASSERT_EQ(Wasp_Bitmap_copy(b, &out), 0);
  // A copy drops the source's rotation tag, whereas Wasp_Bitmap_createSimilar keeps it.
  EXPECT_EQ(out->rotation, 0);
  // Three 4-byte pixels fill a 12-byte row with no padding, so 24 bytes are the whole bitmap.
  EXPECT_EQ(memcmp(out->pixels, b->pixels, 24), 0);
  Wasp_Bitmap_destroy(out);
  Wasp_Bitmap_destroy(b);
}

TEST(Bitmap, QuickFlipYAndNegativeStrides) {
  Wasp_Bitmap *b = nullptr;
  std::vector<uint8_t> mem(32);
  ASSERT_EQ(Wasp_Bitmap_createFromPaddedBlock(&b, 2, 4, 1, 1, mem.data(), 8), 0);
  // No pixel moves: the pointer goes to the last row, 3 * 8 = 24 bytes on, and the stride changes
  // sign. A second call undoes both.
  Wasp_Bitmap_quickFlipY(b);
  EXPECT_EQ(b->pixels, mem.data() + 24);
  EXPECT_EQ(b->stride, -8);
  // Copies and turns walk flipped bitmaps unchanged.
  for (int r = 0; r < 4; r++) mem[r * 8] = (uint8_t)(r + 1);
  Wasp_Bitmap *c = nullptr;
  // The copy follows the negative stride, so its row 0 comes from memory row 3, which holds 4.
  ASSERT_EQ(Wasp_Bitmap_copy(b, &c), 0);
  EXPECT_EQ(rowsOf(c)[0][0], 4);
  EXPECT_EQ(rowsOf(c)[3][0], 1);
  Wasp_Bitmap_destroy(c);
  Wasp_Bitmap_quickFlipY(b);
  EXPECT_EQ(b->pixels, mem.data());
  EXPECT_EQ(b->stride, 8);
  Wasp_Bitmap_quickFlipY(nullptr);
  Wasp_Bitmap_destroy(b);
}

TEST(Bitmap, TransferOffset) {
  Wasp_Bitmap *src = g8({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}});
  Wasp_Bitmap *dst = g8({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
  // A negative offset skips source pixels: destination (column 0, row 0) takes source (2, 1),
  // which is 7. Column 2 would need source column 4, past the width, so it keeps its 0.
  Wasp_Bitmap_transferOffset(src, dst, -2, -1);
  EXPECT_EQ(rowsOf(dst), (std::vector<std::vector<int>>{{7, 8, 0}, {11, 12, 0}, {15, 16, 0}}));
  Wasp_Bitmap *before = nullptr;
  ASSERT_EQ(Wasp_Bitmap_copy(dst, &before), 0);
  // None of these three offsets leaves an overlap: 3 is the destination's width and -4 the
  // source's, negated. INT32_MIN has no 32-bit negation, so the clipping must not depend on
  // negating it.
  Wasp_Bitmap_transferOffset(src, dst, 3, 0);
  Wasp_Bitmap_transferOffset(src, dst, INT32_MIN, INT32_MIN);
  Wasp_Bitmap_transferOffset(src, dst, -4, 0);
  EXPECT_EQ(rowsOf(dst), rowsOf(before));
  Wasp_Bitmap *wide = nullptr;
  ASSERT_EQ(Wasp_Bitmap_create(&wide, 3, 3, 5, 1), 0);
  Wasp_Bitmap_transferOffset(src, wide, 0, 0); // formats differ: nothing, no read past
  Wasp_Bitmap_destroy(wide);
  // Rotated destination: (2, 3) on a 10 x 20 destination of rotation 1 with a
  // 4 x 6 source lands at (3, 12).
  Wasp_Bitmap *big = nullptr, *small = nullptr;
  ASSERT_EQ(Wasp_Bitmap_createRot(&big, 10, 20, 1, 1, 1), 0);
  ASSERT_EQ(Wasp_Bitmap_create(&small, 4, 6, 1, 1), 0);
  memset(big->pixels, 0, (size_t)big->stride * 20);
  memset(small->pixels, 9, (size_t)small->stride * 6);
  // Under rotation 1, x becomes the given y, 3, and y is counted back from the far edge: 20 - 2 -
  // 6 = 12. The source then covers columns 3 to 6 and rows 12 to 17; the checks take two opposite
  // corners and neighbours just outside.
  Wasp_Bitmap_transferOffsetRot(small, big, 2, 3);
  EXPECT_EQ(*Wasp_Bitmap_pixelAt(big, 3, 12), 9);
  EXPECT_EQ(*Wasp_Bitmap_pixelAt(big, 2, 12), 0);
  EXPECT_EQ(*Wasp_Bitmap_pixelAt(big, 3, 11), 0);
  EXPECT_EQ(*Wasp_Bitmap_pixelAt(big, 6, 17), 9);
  EXPECT_EQ(*Wasp_Bitmap_pixelAt(big, 7, 17), 0);
  Wasp_Bitmap_destroy(big);
  Wasp_Bitmap_destroy(small);
  Wasp_Bitmap_destroy(before);
  Wasp_Bitmap_destroy(src);
  Wasp_Bitmap_destroy(dst);
}

TEST(Bitmap, TransferAtTheSamePlace) {
  Wasp_Bitmap *src = g8({{1, 2, 3}, {4, 5, 6}});
  Wasp_Bitmap *dst = g8({{0, 0, 0}, {0, 0, 0}});
  // The box's y runs from the last memory row backwards: y from 0 to 1 in a bitmap of height 2 is
  // memory row 1. Wasp_Bitmap_alterFromBitmapSubarea counts from memory row 0 instead.
  BoundingBox lastRow = {0, 0, 3, 1};
  Wasp_Bitmap_transfer(src, dst, &lastRow);
  EXPECT_EQ(rowsOf(dst), (std::vector<std::vector<int>>{{0, 0, 0}, {4, 5, 6}}));
  BoundingBox huge = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  Wasp_Bitmap_transfer(src, dst, &huge); // clipped to the source
  EXPECT_EQ(rowsOf(dst), rowsOf(src));
  // Different strides: row by row; flipped destination: rows with its stride.
  std::vector<uint8_t> mem(2 * 16, 0);
  Wasp_Bitmap *padded = nullptr;
  ASSERT_EQ(Wasp_Bitmap_createFromPaddedBlock(&padded, 3, 2, 1, 1, mem.data(), 16), 0);
  Wasp_Bitmap_quickFlipY(padded);
  // A null box means the whole source.
  Wasp_Bitmap_transfer(src, padded, nullptr);
  EXPECT_EQ(rowsOf(padded), rowsOf(src));
  EXPECT_EQ(mem[0], 4); // memory row 0 of the block is the flipped bitmap's last row
  EXPECT_EQ(mem[3], 0); // padding untouched
  // A destination smaller than the source, or of another format, gets nothing.
  Wasp_Bitmap *tiny = g8({{0, 0}});
  // Nothing is clipped to a destination that is too small, unlike Wasp_Bitmap_transferOffset,
  // which copies the part that overlaps.
  Wasp_Bitmap_transfer(src, tiny, nullptr);
  EXPECT_EQ(rowsOf(tiny), (std::vector<std::vector<int>>{{0, 0}}));
  Wasp_Bitmap_destroy(tiny);
  Wasp_Bitmap_destroy(padded);
  Wasp_Bitmap_destroy(src);
  Wasp_Bitmap_destroy(dst);
}

TEST(Bitmap, RotatedCopies) {
  Wasp_Bitmap *b = g8({{1, 2, 3}, {4, 5, 6}});
  size_t before = Pal_Mem_Test_allocatedBytes();
  int32_t dx = 9, dy = 9;
  // For rotation 0 the result is the source itself, not a copy, so a caller must not destroy both.
  // The offsets are still written, here from 9 to 0.
  EXPECT_EQ(getRotBm(0, b, &dx, &dy), b);
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 0);
  EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
  // The offsets are the negated source sides, 3 wide and 2 high: minus the height in x for
  // rotation 1, both sides for 2, and minus the width in y for -1. These results are new bitmaps
  // that the caller destroys.
  struct {
    int32_t rot, dx, dy;
  } cases[] = {{1, -2, 0}, {2, -3, -2}, {-1, 0, -3}};
  for (auto &c : cases) {
    Wasp_Bitmap *r = getRotBm(c.rot, b, &dx, &dy);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->rotation, c.rot);
    EXPECT_EQ(dx, c.dx);
    EXPECT_EQ(dy, c.dy);
    Wasp_Bitmap_destroy(r);
  }
  Wasp_Bitmap_destroy(b);
}

TEST(Bitmap, EveryAllocationFailureLeavesNothing) {
  struct W {
    static int run(void *) {
      // Starting from null lets the cleanup run after a failure at any step, since steps not
      // reached leave their pointer null.
      Wasp_Bitmap *a = nullptr, *b = nullptr, *c = nullptr;
      int err = Wasp_Bitmap_create(&a, 30, 20, 5, 1);
      if (err == 0) err = Wasp_Bitmap_rotate90(a, &b);
      if (err == 0) err = Wasp_Bitmap_flipY(a, nullptr);
      if (err == 0) err = Wasp_Bitmap_copy(a, &c);
      Wasp_Bitmap_destroy(a);
      Wasp_Bitmap_destroy(b);
      Wasp_Bitmap_destroy(c);
      return err;
    }
  };
  Pal_Mem_Test_Report r;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(W::run, nullptr, 0, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault;
}

TEST(Rotate, PointsAndBoxes) {
  int32_t x, y;
  // Direction 1 maps (x, y) to (height - y, x). The height itself is used, not height - 1, so (0,
  // 0) gives x = 50: points are pixel corners, not pixel indices.
  rotatePoint(0, 0, &x, &y, 100, 50, 1, 1);
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 0);
  rotatePoint(99, 49, &x, &y, 100, 50, 1, 1);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 99);
  // Direction 0 turns the other way, to (y, width - x): (20, 100 - 10).
  rotatePoint(10, 20, &x, &y, 100, 50, 1, 0);
  EXPECT_EQ(x, 20);
  EXPECT_EQ(y, 90);
  BoundingBox whole = {0, 0, 100, 50}, out;
  for (int dir : {0, 1}) {
    rotateBox(&whole, &out, 100, 50, 1, dir);
    EXPECT_EQ(out.x0, 0);
    EXPECT_EQ(out.y0, 0);
    EXPECT_EQ(out.x1, 50);
    EXPECT_EQ(out.y1, 100);
  }
  BoundingBox b = {10, 20, 30, 40};
  // A half turn mirrors both axes and swaps the edges so that x0 stays below x1: x0 = 100 - 30 =
  // 70 and x1 = 100 - 10 = 90. Its sign makes no difference.
  for (int rot : {2, -2}) {
    rotateBox(&b, &out, 100, 50, rot, 1);
    EXPECT_EQ(out.x0, 70);
    EXPECT_EQ(out.y0, 10);
    EXPECT_EQ(out.x1, 90);
    EXPECT_EQ(out.y1, 30);
  }
  // Rotation 3 is not a known turn here, so the box comes back unchanged.
  rotateBox(&b, &out, 100, 50, 3, 1);
  EXPECT_EQ(out.x0, 10);
  EXPECT_EQ(out.y1, 40);
  int32_t w, h;
  Wasp_Rotate_rotateDims(2, 100, 50, &w, &h);
  EXPECT_EQ(w, 100);
  Wasp_Rotate_rotateDims(-1, 100, 50, &w, &h);
  EXPECT_EQ(w, 50);
  EXPECT_EQ(h, 100);
}

TEST(Rotate, RoundTripsAndTransforms) {
  Wasp_Bitmap *b = nullptr;
  ASSERT_EQ(Wasp_Bitmap_createRot(&b, 100, 50, 1, 1, -1), 0);
  for (int dir : {0, 1})
    for (int32_t px : {0, 1, 37, 99})
      for (int32_t py : {0, 13, 49}) {
        int32_t x, y, ux, uy;
        // The inverse needs the same direction flag and the same bitmap, because the unturned size
        // and the rotation are read from it.
        Wasp_Rotate_rotatePoint(px, py, &x, &y, b, dir);
        Wasp_Rotate_unrotatePoint(x, y, &ux, &uy, b, dir);
        EXPECT_EQ(ux, px);
        EXPECT_EQ(uy, py);
      }
  for (int32_t rot : {0, 1, 2, -1}) {
    Wasp_Bitmap_setRotation(b, rot);
    BoundingBox box = {3, 4, 30, 40}, r, u;
    Wasp_Rotate_rotateBox(&box, &r, b, 1);
    Wasp_Rotate_unrotateBox(&r, &u, b, 1);
    EXPECT_EQ(u.x0, 3);
    EXPECT_EQ(u.y0, 4);
    EXPECT_EQ(u.x1, 30);
    EXPECT_EQ(u.y1, 40);
  }
  Wasp_Bitmap_setRotation(b, -2);
  // Compares addresses: the result is the very object that Wasp_Transform_getId returns.
  EXPECT_EQ(Wasp_Rotate_getRotTx(b), Wasp_Transform_getId());
  Wasp_Bitmap_setRotation(b, 1);
  const Wasp_Transform *t = Wasp_Rotate_getRotTx(b);
  EXPECT_EQ(t->b, 0x10000);
  EXPECT_EQ(t->c, -0x10000);
  Wasp_Bitmap_destroy(b);
}

TEST(Rotate, SubareaViews) {
  Wasp_Bitmap *b = nullptr, *view = nullptr;
  ASSERT_EQ(Wasp_Bitmap_create(&b, 10, 10, 1, 1), 0);
  // Altering needs an existing record, so the view starts empty and is then pointed at one area
  // after another.
  ASSERT_EQ(Wasp_Bitmap_createEmpty(&view), 0);
  BoundingBox box = {2, 3, 6, 8};
  Wasp_Bitmap_alterFromBitmapSubarea(view, b, &box);
  EXPECT_EQ(view->width, 4);
  EXPECT_EQ(view->height, 5);
  // The view shares b's pixels and stride, starting 3 rows and 2 bytes in, so it must not be used
  // once b is destroyed.
  EXPECT_EQ(view->pixels, b->pixels + 3 * b->stride + 2);
  EXPECT_EQ(view->stride, b->stride);
  EXPECT_EQ(view->ownsPixels, 0);
  // A box reaching outside is clipped rather than viewing memory past the source.
  BoundingBox outside = {-5, 8, 40, 400};
  // The box is cut to x 0 to 10 and y 8 to 10, which leaves the last two rows.
  Wasp_Bitmap_alterFromBitmapSubarea(view, b, &outside);
  EXPECT_EQ(view->width, 10);
  EXPECT_EQ(view->height, 2);
  EXPECT_EQ(view->pixels, b->pixels + 8 * b->stride);
  BoundingBox away = {50, 50, 60, 60};
  Wasp_Bitmap_alterFromBitmapSubarea(view, b, &away);
  EXPECT_EQ(view->width, 0);
  Wasp_Bitmap_destroy(view);
  Wasp_Bitmap_destroy(b);
}

} // namespace
