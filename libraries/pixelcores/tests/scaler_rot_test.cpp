// Rotating scaler: flags, logical offsets, orientations, windows, caching,
// one-pixel sources, the dithered passes, memory, and scaleRot.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "libraries/pixelcores/scalers.h"
#include "libraries/pixelcores/tests/scaler_test_util.h"
#include "libraries/platform/memory/pal_mem_test.h"

namespace {

// Drives the rotating scaler through Scaler_Request records, which hold the source, the scaled
// size, the destination window inside it, the orientation flags and the set of core functions to
// run. Expected pixels come from equivalent requests, whole-image runs or arithmetic written out
// in the tests. The flags keep quarter turns in the low two bits and a mirror in bit 2; combining
// adds the turns modulo 4 and toggles the mirror, so 7 with 7 gives 2. A cache handle, when
// passed, carries contribution tables from one Scaler_scale call to the next, and the caller
// invalidates it at the end.
TEST(ScalerRot, FlagsCombine) {
  const uint32_t cases[][3] = {{3, 1, 0}, {5, 4, 1}, {4, 1, 5}, {2, 3, 1}, {7, 7, 2}, {0, 0, 0}};
  for (auto &c : cases) EXPECT_EQ(Scaler_Flags_combine(c[0], c[1]), c[2]) << c[0] << "," << c[1];
}

TEST(ScalerRot, LogicalOffsets) {
  // A logical window is given in displayed coordinates and must be turned into the stored ones.
  // For flags 1 the sizes swap and x becomes 50 - 7 - 20 = 23 while y becomes 5; for flags 3 x is
  // 7 and y is 100 - 5 - 10 = 85. Flags 2 counts both offsets from the far edges. The mirror bit
  // alone moves nothing.
  struct {
    uint32_t flags;
    int sw, sh, x, y, w, h;
    int wantSw, wantSh, wantX, wantY, wantW, wantH;
  } cases[] = {
      {1, 100, 50, 5, 7, 10, 20, 50, 100, 23, 5, 20, 10},
      {3, 100, 50, 5, 7, 10, 20, 50, 100, 7, 85, 20, 10},
      {2, 100, 50, 5, 7, 10, 20, 100, 50, 85, 23, 10, 20},
      {0, 100, 50, 5, 7, 10, 20, 100, 50, 5, 7, 10, 20},
      {4, 100, 50, 5, 7, 10, 20, 100, 50, 5, 7, 10, 20},
  };
  // The logical call writes what a direct call of the expected request writes.
  srand(9);
  Wasp_Bitmap *src = ScalerTest_noise(6, 5, 1);
  for (auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags);
    // The buffers start with different values, so a pixel that neither call writes makes them
    // unequal.
    std::vector<uint8_t> a((size_t)c.wantW * c.wantH, 1), b(a.size(), 2);
    // The window is logical, but the stride is already that of the stored rows, which are wantW
    // bytes long.
    Scaler_Request rq = {src->pixels, 6, 5, src->stride, a.data(), c.sw, c.sh, c.wantW,
                         c.x,         c.y, c.w, c.h,     c.flags,  &Scaler_Cores_g8_Interpolated};
    ASSERT_EQ(Scaler_scaleLogical(&rq, nullptr, 0), 0);
    Scaler_Request direct = {src->pixels, 6,       5,       src->stride, b.data(),
                             c.wantSw,    c.wantSh, c.wantW, c.wantX,     c.wantY,
                             c.wantW,     c.wantH,  c.flags, &Scaler_Cores_g8_Interpolated};
    ASSERT_EQ(Scaler_scale(&direct, nullptr), 0);
    EXPECT_EQ(a, b);
  }
  Wasp_Bitmap_destroy(src);
}

// Source pixel (column, row) that a destination pixel of a same-size
// orientation shows.
void sourceOf(uint32_t flags, int W, int H, int p, int q, int *c, int *r) {
  switch (flags & 3) {
  case 1: *c = q, *r = H - 1 - p; break;
  case 2: *c = W - 1 - p, *r = H - 1 - q; break;
  case 3: *c = W - 1 - q, *r = p; break;
  default: *c = p, *r = q; break;
  }
  // The mirror acts on the source column after the turn has been resolved. For a 5 x 3 source,
  // destination (0, 0) shows (0, 2) under flags 1 and (4, 2) under flags 5.
  if (flags & 4) *c = W - 1 - *c;
}

// At scale 1 every orientation moves pixels exactly, for both formats.
TEST(ScalerRot, OrientationsAtScaleOne) {
  srand(3);
  for (int format : {1, 5}) {
    Wasp_Bitmap *src = ScalerTest_noise(5, 3, format);
    int size = Pixel_getSize(format);
    for (uint32_t flags = 0; flags < 8; flags++) {
      SCOPED_TRACE(testing::Message() << "format " << format << " flags " << flags);
      // An odd number of quarter turns swaps width and height, so scale 1 needs a 3 x 5
      // destination for the 5 x 3 source.
      int dw = flags & 1 ? 3 : 5, dh = flags & 1 ? 5 : 3;
      std::vector<uint8_t> dst((size_t)dw * dh * size);
      Scaler_Request rq = {src->pixels, 5,  3,  src->stride, dst.data(), dw, dh,
                           dw * size,   0,  0,  dw,          dh,         flags,
                           format == 1 ? &Scaler_Cores_g8_Interpolated
                                       : &Scaler_Cores_b5g6r5_Interpolated};
      ASSERT_EQ(Scaler_scale(&rq, nullptr), 0);
      for (int q = 0; q < dh; q++)
        for (int p = 0; p < dw; p++) {
          int c, r;
          sourceOf(flags, 5, 3, p, q, &c, &r);
          ASSERT_EQ(memcmp(&dst[((size_t)q * dw + p) * size], Wasp_Bitmap_pixelAt(src, c, r),
                           size),
                    0)
              << p << "," << q;
        }
    }
    Wasp_Bitmap_destroy(src);
  }
}

// For every orientation, core set and direction, four windows give the
// pixels of one call, into padded and flipped destinations.
TEST(ScalerRot, WindowsJoinForEveryOrientation) {
  // The sizes grow both axes, shrink both, and mix one of each, since every combination runs a
  // different pass. The one-pixel widths and heights leave no second source pixel to blend with on
  // that axis.
  struct {
    int sw, sh, w, h;
  } sizes[] = {{7, 5, 19, 23}, {40, 30, 13, 9}, {9, 20, 30, 6}, {20, 9, 6, 30}, {1, 1, 5, 4},
               {1, 6, 9, 3}};
  const Scaler_Cores *sets[] = {&Scaler_Cores_g8_Interpolated, &Scaler_Cores_b5g6r5_Interpolated,
                                &Scaler_Cores_b5g6r5_to_b4g4r4x4_Interpolated};
  srand(11);
  for (auto &s : sizes)
    for (int set = 0; set < 3; set++)
      for (uint32_t flags = 0; flags < 8; flags++) {
        SCOPED_TRACE(testing::Message() << s.sw << "x" << s.sh << "->" << s.w << "x" << s.h
                                        << " set " << set << " flags " << flags);
        int size = set == 0 ? 1 : 2;
        Wasp_Bitmap *src = ScalerTest_noise(s.sw, s.sh, set == 0 ? 1 : 5);
        std::vector<uint8_t> whole((size_t)s.w * s.h * size, 0xEE);
        Scaler_Request rq = {src->pixels, s.sw, s.sh, src->stride, whole.data(), s.w, s.h,
                             s.w * size,  0,    0,    s.w,         s.h,          flags, sets[set]};
        ASSERT_EQ(Scaler_scale(&rq, nullptr), 0);
        // The 4-bit format leaves the top four bits of each word at zero, and those sit in the odd
        // bytes on a little-endian machine. An unwritten pixel would show up here too, because
        // 0xEE has those bits set.
        if (set == 2) {
          for (size_t i = 1; i < whole.size(); i += 2) ASSERT_EQ(whole[i] & 0xF0, 0) << i;
        }
        // The smallest height is 3 and the smallest width 5, so both cuts are at least 1 and none
        // of the four windows is empty.
        int xs = s.w / 2, ys = s.h / 3;
        const int win[4][4] = {{0, 0, xs, ys},
                               {xs, 0, s.w - xs, ys},
                               {0, ys, xs, s.h - ys},
                               {xs, ys, s.w - xs, s.h - ys}};
        for (auto &w : win) {
          // Three spare pixels per row make the stride differ from the window width, so code that
          // confuses the two puts rows in the wrong place.
          int stride = (w[2] + 3) * size;
          std::vector<uint8_t> part((size_t)stride * w[3], 0xEE);
          // The copy keeps the source, the scaled size, the flags and the cores; only the
          // destination and the window change. Dithering therefore has to follow the position in
          // the scaled image and not in the window, or the parts would not match.
          Scaler_Request pr = rq;
          // Row 0 goes to the last row of the buffer, and the negative stride walks back towards
          // its start.
          pr.dst = part.data() + (size_t)(w[3] - 1) * stride;
          pr.dstStride = -stride;
          pr.xOffset = w[0], pr.yOffset = w[1], pr.dstWidth = w[2], pr.dstHeight = w[3];
          ASSERT_EQ(Scaler_scale(&pr, nullptr), 0);
          for (int r = 0; r < w[3]; r++)
            ASSERT_EQ(memcmp(pr.dst - (ptrdiff_t)r * stride,
                             &whole[((size_t)(w[1] + r) * s.w + w[0]) * size], (size_t)w[2] * size),
                      0)
                << "window " << w[0] << "," << w[1] << " row " << r;
        }
        Wasp_Bitmap_destroy(src);
      }
}

// Flat colours keep their value through every dither word; a 1 × 1 source
// fills any window; b4g4r4x4 of flat colours follows the field rules.
TEST(ScalerRot, FlatColoursAndOnePixelSources) {
  const uint8_t grey = 200;
  std::vector<uint8_t> out(33 * 35);
  // The window lies strictly inside the 70 x 80 image, at columns 20 to 52 and rows 31 to 65, so
  // neither offset is zero.
  Scaler_Request rq = {&grey, 1, 1, 1, out.data(), 70, 80, 33, 20, 31, 33, 35, 1,
                       &Scaler_Cores_g8_Interpolated};
  ASSERT_EQ(Scaler_scale(&rq, nullptr), 0);
  for (uint8_t v : out) ASSERT_EQ(v, 200);

  for (uint16_t colour : {0x0000, 0xFFFF, 0x1234, 0xF800, 0x07E0, 0x001F, 0x8410}) {
    SCOPED_TRACE(colour);
    std::vector<uint16_t> src(12 * 10, colour), dst(40 * 40);
    for (int grow = 0; grow < 2; grow++)
      for (uint32_t flags : {0u, 1u, 6u}) {
        // Scaling 12 x 10 to 5 x 5 runs the shrinking passes and to 40 x 40 the growing ones. The
        // stride stays at 80 bytes for both, which is why the check indexes with 40. A width of 40
        // also goes past the 32 dither words of a row, so the pattern has to wrap.
        int n = grow ? 40 : 5;
        Scaler_Request r = {(uint8_t *)src.data(), 12, 10, 24, (uint8_t *)dst.data(), n, n, 80,
                            0, 0, n, n, flags, &Scaler_Cores_b5g6r5_Interpolated};
        ASSERT_EQ(Scaler_scale(&r, nullptr), 0);
        for (int y = 0; y < n; y++)
          for (int x = 0; x < n; x++) ASSERT_EQ(dst[(size_t)y * 40 + x], colour) << x << "," << y;
      }
  }
  // b4g4r4x4: white stays white; black stays black.
  for (uint16_t colour : {0x0000, 0xFFFF}) {
    std::vector<uint16_t> src(4 * 4, colour), dst(9 * 9);
    Scaler_Request r = {(uint8_t *)src.data(), 4, 4, 8, (uint8_t *)dst.data(), 9, 9, 18,
                        0, 0, 9, 9, 1, &Scaler_Cores_b5g6r5_to_b4g4r4x4_Interpolated};
    ASSERT_EQ(Scaler_scale(&r, nullptr), 0);
    for (uint16_t v : dst) ASSERT_EQ(v, colour ? 0x0FFF : 0);
  }
}

// Field rules of the dithered passes against a straightforward reference:
// a 2-pixel line stretched horizontally, each output dithered by its word.
TEST(ScalerRot, DitheredPassMatchesFieldRules) {
  // Both rows are equal and the scaled height is also 2, so only the horizontal blend contributes
  // and the reference needs no vertical weights.
  const uint16_t src[2 * 2] = {0x1234, 0xFEDC, 0x1234, 0xFEDC};
  std::vector<uint16_t> d565(32 * 2), d444(32 * 2);
  for (int set = 0; set < 2; set++) {
    // Both operands are lvalues of the same type, so the conditional names the vector itself and
    // data() points at the buffer that is checked later, not at a copy.
    Scaler_Request r = {(const uint8_t *)src, 2, 2, 4, (uint8_t *)(set ? d444 : d565).data(),
                        64, 2, 64, 5, 0, 32, 2, 0,
                        set ? &Scaler_Cores_b5g6r5_to_b4g4r4x4_Interpolated
                            : &Scaler_Cores_b5g6r5_Interpolated};
    ASSERT_EQ(Scaler_scale(&r, nullptr), 0);
  }
  uint8_t table[40];
  // Builds the horizontal weights for the same 2 to 64 stretch, offset 5 and 32 outputs. The
  // result must be 0 because the reference blends source pixels 0 and 1 only.
  int32_t count, first = Wasp_Scaler_make_contrib_up(table, 2, 64, 5, 32, &count);
  ASSERT_EQ(first, 0);
  const uint32_t *k565 = Scaler_b5g6r5_getDitherTable();
  for (int y = 0; y < 2; y++)
    for (int i = 0; i < 32; i++) {
      // The low six bits are the weight of the left pixel in 32nds; the right pixel gets the rest.
      uint32_t w = table[i] & 63;
      // The sums stay 32 times too large so that the dither can decide the rounding. With w = 16
      // red is 16 * 2 + 16 * 31 = 528, which becomes 16 when D is 0 and 17 when D is 31.
      uint32_t Ar = w * (0x1234 >> 11) + (32 - w) * (0xFEDC >> 11);
      uint32_t Ag = w * ((0x1234 >> 5) & 63) + (32 - w) * ((0xFEDC >> 5) & 63);
      uint32_t Ab = w * (0x1234 & 31) + (32 - w) * (0xFEDC & 31);
      // The column index starts at the window offset, so output 27 wraps to dither word 0.
      uint32_t D = (k565[y * 32 + ((5 + i) & 31)] >> 10) & 31;
      // The limit matters for the 4-bit fields: full red gives 992 + 62 = 1054, and 1054 >> 6 is
      // 16, one too many. The 5 and 6-bit fields end exactly at their maximum, as in (992 + 31) >>
      // 5 = 31.
      auto cap = [](uint32_t v, uint32_t m) { return v > m ? m : v; };
      uint32_t want565 = cap((Ar + D) >> 5, 31) << 11 | cap((Ag / 2 + D / 2) >> 4, 63) << 5 |
                         cap((Ab / 2 + D / 2) >> 4, 31);
      // Blue sits in the low four bits, green above it and red in bits 8 to 11, which reverses the
      // order of the 565 word.
      uint32_t want444 = cap((Ab / 2 + D) >> 5, 15) | cap((Ag / 2 + 2 * D) >> 6, 15) << 4 |
                         cap((Ar + 2 * D) >> 6, 15) << 8;
      ASSERT_EQ(d565[(size_t)y * 32 + i], want565) << i;
      ASSERT_EQ(d444[(size_t)y * 32 + i], want444) << i;
    }
}

// A provider that counts rebuilds: calls where the slot does not already
// hold the table asked for.
int rebuilds = 0;
int countingBuild(Scaler_Contrib **slot, int32_t a, int32_t b, int32_t c, int32_t d, int32_t *f,
                  int32_t *n) {
  // The comparison has to come before the call, which may replace the table in the slot. All four
  // parameters must match for the slot to count as a hit.
  if (*slot == nullptr || (*slot)->a != a || (*slot)->b != b || (*slot)->c != c ||
      (*slot)->d != d)
    rebuilds++;
  return Scaler_Pre_Interpolated(slot, a, b, c, d, f, n);
}
// The 8-bit passes with the counting provider in both build entries, so a table is counted whether
// its axis grows or shrinks.
const Scaler_Cores countingCores = {
    .pixelShift = 0,
    .buildUp = countingBuild,
    .releaseUp = Scaler_Post_Interpolated,
    .buildDown = countingBuild,
    .releaseDown = Scaler_Post_Interpolated,
    .scaleUp = Scaler_g8_ScaleUp,
    .scaleUpXD = Scaler_g8_ScaleUpXD,
    .scaleUpYD = Scaler_g8_ScaleUpYD,
    .scaleDown = Scaler_g8_ScaleDown,
    .scaleDownXD = Scaler_g8_ScaleDownXD,
    .scaleDownYD = Scaler_g8_ScaleDownYD,
};

TEST(ScalerRot, CacheHandleKeepsTables) {
  srand(4);
  Wasp_Bitmap *src = ScalerTest_noise(8, 6, 1);
  std::vector<uint8_t> a(20 * 15), b(a.size());
  Scaler_Request rq = {src->pixels, 8, 6, src->stride, a.data(), 40, 30, 20, 3, 4, 20, 15, 0,
                       &countingCores};
  Scaler_CacheHandle *cache = nullptr;
  rebuilds = 0;
  ASSERT_EQ(Scaler_scale(&rq, &cache), 0);
  ASSERT_NE(cache, nullptr);
  // One table for each axis.
  EXPECT_EQ(rebuilds, 2);
  rq.dst = b.data();
  ASSERT_EQ(Scaler_scale(&rq, &cache), 0);
  EXPECT_EQ(rebuilds, 2);
  EXPECT_EQ(a, b);
  rq.xOffset = 5;
  ASSERT_EQ(Scaler_scale(&rq, &cache), 0);
  EXPECT_EQ(rebuilds, 3); // the x table alone
  // Field c holds the window offset the table was built for, and slot b belongs to the x axis.
  EXPECT_EQ(cache->b->c, 5);
  // An empty window keeps the tables; a bad window is refused and keeps them.
  rq.dstWidth = 0;
  EXPECT_EQ(Scaler_scale(&rq, &cache), 0);
  // Column 21 plus 20 columns ends at 41, one past the scaled width of 40. The check below still
  // finds the table for offset 5, so the refusal has to come before any table is rebuilt.
  rq.dstWidth = 20, rq.xOffset = 21;
  EXPECT_EQ(Scaler_scale(&rq, &cache), 8);
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->b->c, 5);
  // Another core set's release function makes the slots rebuild.
  rq.xOffset = 5;
  rq.cores = &Scaler_Cores_g8_Interpolated;
  ASSERT_EQ(Scaler_scale(&rq, &cache), 0);
  EXPECT_EQ(cache->releaseA, Scaler_Post_Interpolated);
  Scaler_CacheHandle_invalidate(&cache);
  EXPECT_EQ(cache, nullptr);
  // Invalidating clears the caller's pointer, so a second call sees a null handle; a null address
  // is accepted as well.
  Scaler_CacheHandle_invalidate(&cache);
  Scaler_CacheHandle_invalidate(nullptr);
  Wasp_Bitmap_destroy(src);

  // Initialising counts its users: after two calls the first finalise keeps the state, and only
  // the second releases it and clears the pointer.
  void *state = nullptr;
  ASSERT_EQ(Scaler_initialise(&state), 0);
  ASSERT_EQ(Scaler_initialise(&state), 0);
  Scaler_finalise(&state);
  EXPECT_NE(state, nullptr);
  Scaler_finalise(&state);
  EXPECT_EQ(state, nullptr);
}

struct RotJob {
  bool cached;
  uint32_t flags;
  int w, h;
};

// Scales a 5 x 1 source with or without a cache and returns the scaler's error. The local handle
// is invalidated on success and is already null after a failure, so no table outlives the call.
int rotWork(void *data) {
  RotJob *j = (RotJob *)data;
  uint16_t src[5 * 1] = {1, 2, 3, 4, 5};
  std::vector<uint16_t> dst((size_t)j->w * j->h);
  Scaler_Request rq = {(uint8_t *)src, 5, 1, 10, (uint8_t *)dst.data(), j->w, j->h, j->w * 2,
                       0, 0, j->w, j->h, j->flags, &Scaler_Cores_b5g6r5_Interpolated};
  Scaler_CacheHandle *cache = nullptr;
  int err = Scaler_scale(&rq, j->cached ? &cache : nullptr);
  // The second pass runs with the tables of the first still in the handle.
  if (err == 0 && j->cached) err = Scaler_scale(&rq, &cache);
  // 99 keeps this broken rule apart from the error 1 that a failed allocation is expected to give.
  if (err && cache != nullptr) return 99; // a failure must drop the handle
  Scaler_CacheHandle_invalidate(&cache);
  return err;
}

TEST(ScalerRot, EveryAllocationFailureGivesOne) {
  const RotJob jobs[] = {{false, 0, 12, 7}, {true, 1, 3, 2}, {true, 5, 2, 9}, {false, 2, 3, 1}};
  // The job is copied because the harness hands rotWork a plain void pointer, which the address of
  // a const element does not convert to.
  for (RotJob j : jobs) {
    Pal_Mem_Test_Report r;
    EXPECT_EQ(Pal_Mem_Test_everyFailure(rotWork, &j, 0, &r), 0)
        << "allocation " << r.failedAt << " fault " << r.fault << " result " << r.result;
  }
}

// scaleRot: the format check, the rotation tag mapping and windows given in
// the displayed orientation.
TEST(ScalerRot, ScaleRotHonoursTheRotationTag) {
  srand(8);
  Wasp_Bitmap *src = ScalerTest_noise(6, 4, 5), *rgb = nullptr, *g = ScalerTest_noise(6, 4, 1);
  ASSERT_EQ(Wasp_Bitmap_create(&rgb, 12, 8, Pixel_Format_r8g8b8x8, 1), 0);
  memset(rgb->pixels, 0x5A, (size_t)rgb->stride * 8);
  EXPECT_EQ(Wasp_Bitmap_scaleRot(nullptr, g, 12, 8, rgb, 0, 0, 0), 264);
  EXPECT_EQ(Wasp_Bitmap_scaleRot(nullptr, src, 12, 8, rgb, 0, 0, 0), 264);
  for (int i = 0; i < rgb->stride * 8; i++) ASSERT_EQ(rgb->pixels[i], 0x5A);
  // Pairs of rotation tag and scaler flags. The flags undo the tag, that is -tag modulo 4: tag 1
  // needs 3 and tag -1 needs 1.
  const int32_t tags[][2] = {{0, 0}, {1, 3}, {2, 2}, {-1, 1}};
  for (auto &t : tags) {
    SCOPED_TRACE(t[0]);
    Wasp_Bitmap *dst = nullptr;
    // A displayed window of 5 × 3 of a 12 × 9 scaled image at (4, 2).
    bool odd = t[0] == 1 || t[0] == -1;
    // With a quarter-turn tag the stored bitmap is 3 wide and 5 high, although it displays as 5 x
    // 3.
    ASSERT_EQ(Wasp_Bitmap_createRot(&dst, odd ? 3 : 5, odd ? 5 : 3, 5, 1, t[0]), 0);
    ASSERT_EQ(Wasp_Bitmap_scaleRot(nullptr, src, 12, 9, dst, 4, 2, 0), 0);
    std::vector<uint16_t> want((size_t)dst->width * dst->height);
    // The reference takes the window in displayed terms, at (4, 2) and 5 x 3, while its stride
    // follows the stored width.
    Scaler_Request rq = {src->pixels, 6, 4, src->stride, (uint8_t *)want.data(), 12, 9,
                         dst->width * 2, 4, 2, 5, 3, (uint32_t)t[1],
                         &Scaler_Cores_b5g6r5_Interpolated};
    ASSERT_EQ(Scaler_scaleLogical(&rq, nullptr, 0), 0);
    for (int r = 0; r < dst->height; r++)
      ASSERT_EQ(memcmp(Wasp_Bitmap_pixelAt(dst, 0, r), &want[(size_t)r * dst->width],
                       (size_t)dst->width * 2),
                0);
    // Columns 8 to 12 overrun the scaled width of 12 by one, so the window is refused.
    EXPECT_EQ(Wasp_Bitmap_scaleRot(nullptr, src, 12, 9, dst, 8, 2, 0), 8);
    Wasp_Bitmap_destroy(dst);
  }
  Wasp_Bitmap_destroy(src);
  Wasp_Bitmap_destroy(g);
  Wasp_Bitmap_destroy(rgb);
}

} // namespace
