/*
 * Checks stretched blits and the two ripple cores by drawing into small buffers and comparing
 * pixels, either with values worked out by hand or with a second drawing that must agree. The
 * stretch tests share a fixture that makes a core and two buffers, fills the source with varied
 * pixels and marks the destination with 0x1234, so an untouched pixel can be told from a drawn
 * one. Blend and stencil state lives on the core and has to be set before the blit that depends on
 * it. The ripple tests need no core and work on plain vectors.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "libraries/pixelcores/fx_blit.h"
#include "libraries/pixelcores/fx_stretch.h"
#include "libraries/pixelcores/fxcore.h"

namespace {

// Owns the core and both buffers; the destructor frees the buffers before the core.
struct Buffers {
  FXCore *core = nullptr;
  FXBuffer *src = nullptr, *dst = nullptr;
  Buffers(int32_t sw, int32_t sh, int32_t dw, int32_t dh, unsigned srcPlanes = FXBUFFER_COLOUR,
          unsigned dstPlanes = FXBUFFER_COLOUR) {
    FXCore_initialise(&core);
    FXCore_FXBuffer_create(&src, sw, sh, 0, srcPlanes);
    FXCore_FXBuffer_create(&dst, dw, dh, 0, dstPlanes);
    // The unsigned product wraps and scatters the index, so neighbouring pixels differ and a
    // sample taken one column off shows up. Two fixtures of equal size get equal sources, which
    // lets their results be compared.
    for (int i = 0; i < sw * sh; i++) src->pixels[i] = (uint16_t)(i * 2654435761u >> 9);
    for (int i = 0; i < dw * dh; i++) {
      dst->pixels[i] = 0x1234;
      // 7 is neither 0 nor 255, so a write of either value is visible.
      if (dst->alphaBuffer) dst->alphaBuffer[i] = 7;
      if (dst->stencilBuffer) dst->stencilBuffer[i] = 0;
    }
  }
  ~Buffers() {
    FXCore_FXBuffer_destroy(src);
    FXCore_FXBuffer_destroy(dst);
    FXCore_finalise(core);
  }
  std::vector<uint16_t> pixels() const {
    return std::vector<uint16_t>(dst->pixels, dst->pixels + dst->width * dst->height);
  }
};

TEST(FxStretch, EqualSizesAreAPlainBlit) {
  Buffers a(10, 8, 12, 12), b(10, 8, 12, 12);
  // Both boxes are 8 x 6, so the scale is one and even filter 1 has nothing to mix.
  BoundingBox srcBox = {1, 1, 9, 7}, dstBox = {3, 2, 11, 8};
  FXCore_FXBuffer_stretchBlt(a.core, a.src, a.dst, &srcBox, &dstBox, 200, 1);
  FXCore_FXBuffer_bitBlt(b.core, b.src, b.dst, &srcBox, 3, 2, 200);
  EXPECT_EQ(a.pixels(), b.pixels());
}

// Doubling 2 x 2: the last destination column and row repeat the last
// source column and row, on the opaque core and on the general path (run
// under a stencil that always passes).
TEST(FxStretch, BilinearDoublingRepeatsTheLastColumnAndRow) {
  for (bool opaquePath : {true, false}) {
    Buffers t(2, 2, 4, 4);
    t.src->pixels[0] = 0xF800;
    t.src->pixels[1] = 0x07E0;
    t.src->pixels[2] = 0x001F;
    t.src->pixels[3] = 0xFFFF;
    BoundingBox srcBox = {0, 0, 2, 2}, dstBox = {0, 0, 4, 4};
    if (!opaquePath) {
      FxCore_FxBuffer_createStencilBuffer(t.dst);
      // One byte for each of the 4 x 4 pixels. The plane was added after the constructor ran, so
      // the fixture's own clearing did not reach it.
      memset(t.dst->stencilBuffer, 0, 16);
      FXCore_enableStencilBuffer(t.core, 1);
    }
    FXCore_FXBuffer_stretchBlt(t.core, t.src, t.dst, &srcBox, &dstBox, 255, 1);
    // Columns 2 and 3 both sample column 1, rows 2 and 3 both row 1.
    for (int y = 0; y < 4; y++) EXPECT_EQ(t.dst->pixels[y * 4 + 3], t.dst->pixels[y * 4 + 2]);
    for (int x = 0; x < 4; x++) EXPECT_EQ(t.dst->pixels[12 + x], t.dst->pixels[8 + x]);
    // The exact corner colours are asked of the opaque core alone; the general path is held to the
    // repeats above.
    if (opaquePath) {
      EXPECT_EQ(t.dst->pixels[0], 0xF800);
      EXPECT_EQ(t.dst->pixels[3], 0x07E0);
      EXPECT_EQ(t.dst->pixels[12], 0x001F);
      EXPECT_EQ(t.dst->pixels[15], 0xFFFF);
    }
  }
}

TEST(FxStretch, ClippedDestinationMatchesTheUnclippedResult) {
  for (int filter : {0, 1}) {
    Buffers full(7, 5, 20, 16), clipped(7, 5, 20, 16);
    BoundingBox srcBox = {0, 0, 7, 5}, dstBox = {2, 1, 19, 14};
    clipped.dst->clip = {5, 4, 12, 16};
    FXCore_FXBuffer_stretchBlt(full.core, full.src, full.dst, &srcBox, &dstBox, 255, filter);
    FXCore_FXBuffer_stretchBlt(clipped.core, clipped.src, clipped.dst, &srcBox, &dstBox, 255,
                               filter);
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 20; x++) {
        // The clip ends at row 16 but the box at row 14. Rows 14 and 15 need no case of their own,
        // as the full drawing leaves 0x1234 there too.
        bool in = x >= 5 && x < 12 && y >= 4;
        EXPECT_EQ(clipped.dst->pixels[y * 20 + x], in ? full.dst->pixels[y * 20 + x] : 0x1234)
            << filter << " " << x << "," << y;
      }
  }
}

TEST(FxStretch, StencilledBilinearDrawsEveryRow) {
  Buffers t(3, 3, 7, 9, FXBUFFER_COLOUR, FXBUFFER_COLOUR | FXBUFFER_STENCIL);
  FXCore_enableStencilBuffer(t.core, 1);
  FXCore_setStencilWriteValue(t.core, 5);
  BoundingBox srcBox = {0, 0, 3, 3}, dstBox = {0, 0, 7, 9};
  FXCore_FXBuffer_stretchBlt(t.core, t.src, t.dst, &srcBox, &dstBox, 255, 1);
  // The plane starts at 0, so a row that was skipped would still read 0 here.
  for (int i = 0; i < 63; i++) EXPECT_EQ(t.dst->stencilBuffer[i], 5) << i;
}

TEST(FxStretch, FilterTwoDrawsNothingAndOverwriteSetsAlpha) {
  Buffers t(3, 3, 7, 9, FXBUFFER_COLOUR, FXBUFFER_COLOUR | FXBUFFER_ALPHA);
  BoundingBox srcBox = {0, 0, 3, 3}, dstBox = {0, 0, 7, 9};
  FXCore_FXBuffer_stretchBlt(t.core, t.src, t.dst, &srcBox, &dstBox, 255, 2);
  for (int i = 0; i < 63; i++) EXPECT_EQ(t.dst->pixels[i], 0x1234);
  t.core->flags |= FXCORE_BLEND; // (1, 0) by default
  FXCore_FXBuffer_stretchBlt(t.core, t.src, t.dst, &srcBox, &dstBox, 255, 1);
  for (int i = 0; i < 63; i++) EXPECT_EQ(t.dst->alphaBuffer[i], 255);
  FXCore_FXBuffer_stretchBlt(t.core, t.src, t.dst, &srcBox, &dstBox, 100, 1);
  // The source has no alpha plane and counts as 255, so this is 25500 >> 8 = 99.
  for (int i = 0; i < 63; i++) EXPECT_EQ(t.dst->alphaBuffer[i], (100 * 255) >> 8);
}

// Source boxes reaching past the source are sampled inside it (the sanitizer
// would report a read outside).
TEST(FxStretch, SamplesStayInsideTheSource) {
  for (int filter : {0, 1})
    for (uint32_t flags : {(uint32_t)FXCORE_RENDER_BUFFER, (uint32_t)FXCORE_BLEND}) {
      Buffers t(4, 3, 16, 16, FXBUFFER_COLOUR | FXBUFFER_ALPHA);
      memset(t.src->alphaBuffer, 200, 12);
      // Assigned rather than or-ed in, so each pass runs with exactly one of the two flag sets.
      t.core->flags = flags;
      t.core->srcBlend = 5;
      t.core->dstBlend = 5;
      // The box is 46 x 33 over a 4 x 3 source, reaching past it on all four sides.
      BoundingBox srcBox = {-6, -3, 40, 30}, dstBox = {0, 0, 16, 16};
      FXCore_FXBuffer_stretchBlt(t.core, t.src, t.dst, &srcBox, &dstBox, 255, filter);
      EXPECT_NE(t.dst->pixels[0], 0x1234);
      // No part of this box touches the source. Nothing is asserted about the pixels; the call has
      // to finish without a stray read.
      BoundingBox farAway = {100, 100, 140, 130};
      FXCore_FXBuffer_stretchBlt(t.core, t.src, t.dst, &farAway, &dstBox, 255, filter);
    }
}

TEST(FxStretch, NearestPaths) {
  Buffers t(2, 1, 4, 1);
  t.src->pixels[0] = 0xFFFF;
  t.src->pixels[1] = 0x0000;
  // Two columns stretched to four: the step is half a texel, so each source pixel appears twice.
  BoundingBox srcBox = {0, 0, 2, 1}, dstBox = {0, 0, 4, 1};
  FXCore_FXBuffer_stretchBlt(t.core, t.src, t.dst, &srcBox, &dstBox, 255, 0);
  uint16_t expected[4] = {0xFFFF, 0xFFFF, 0x0000, 0x0000};
  for (int i = 0; i < 4; i++) EXPECT_EQ(t.dst->pixels[i], expected[i]) << i;
  // Half alpha: the 5-bit mix with f = 16.
  for (int i = 0; i < 4; i++) t.dst->pixels[i] = 0;
  FXCore_FXBuffer_stretchBlt(t.core, t.src, t.dst, &srcBox, &dstBox, 128, 0);
  // White over black: 31 * 16 >> 5 = 15 for red and blue, 63 * 16 >> 5 = 31 for green.
  EXPECT_EQ(t.dst->pixels[0], (uint16_t)(15 << 11 | 31 << 5 | 15));
}

TEST(FxRipple, ApplyCoreOnAFlatMap) {
  const int W = 6, H = 5;
  for (int shift : {0, 1, 4, 31})
    for (int16_t v : {(int16_t)100, (int16_t)-77}) {
      std::vector<int16_t> current(W * H, v), next(W * H, 0);
      // The last argument is the number of interior rows, H - 2 = 3, not the height of the map;
      // the outer ring of next must stay 0.
      FX_Ripple_applyCore(current.data(), next.data(), shift, 0xF000, W, H - 2);
      // On a flat map with next at 0 the neighbours give 2v before damping. For v = 100 and shift
      // 4 that is 200 - 12 = 188, and 188 * 0xF000 >> 16 = 176. Shift 0 damps everything to 0; for
      // v = -77, shift 31 takes away -1, leaving -153.
      int32_t t = 2 * v - ((2 * v) >> shift);
      int16_t expected = (int16_t)(((int64_t)t * 0xF000) >> 16);
      for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
          bool interior = x >= 1 && x <= W - 2 && y >= 1 && y <= H - 2;
          EXPECT_EQ(next[y * W + x], interior ? expected : 0) << shift << " " << x << "," << y;
        }
    }
}

TEST(FxRipple, OpaqueCore) {
  const int W = 8, H = 4;
  std::vector<uint16_t> src(W * H), dst(W * H, 0);
  for (int i = 0; i < W * H; i++) src[i] = (uint16_t)(i * 997);
  // One row more than the picture, because the slope at a row also uses the row below it.
  std::vector<int16_t> flat(W * (H + 1), 0);
  FX_Ripple_opaqueCore(src.data(), dst.data(), flat.data(), W, H, 0, 0, 0, src.data(),
                       src.data() + W * H, 0xABCD);
  EXPECT_EQ(src, dst);
  // A steep height field points samples outside the source: the fill is used.
  std::vector<int16_t> steep(W * (H + 1), 0);
  for (int x = 0; x < W; x++) steep[x] = 8000; // row 0 high, row 1 low: dy large
  FX_Ripple_opaqueCore(src.data(), dst.data(), steep.data(), W, 1, 0, 0, 0, src.data(),
                       src.data() + W * H, 0xABCD);
  EXPECT_EQ(dst[0], src[0]);
  // dst still held the copy from the first run, so finding the fill here proves that this pixel
  // was written again. The first and last columns keep the source colour despite the slope.
  EXPECT_EQ(dst[3], 0xABCD);
  EXPECT_EQ(dst[W - 1], src[W - 1]);
}

} // namespace
