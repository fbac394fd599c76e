/*
 * Checks how a rectangle is copied between 5-6-5 buffers: which inner loop is chosen, how the box
 * is clipped, and what blending and stencilling leave in the colour, alpha and stencil planes.
 * Fixture gives a case its own core and two buffers filled with known patterns; the tests change
 * core state, blit, then compare planes with values worked out here. The test of the chooser needs
 * no buffers, and the general blend case takes its expected pixels from the factor tables.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "libraries/pixelcores/fx_blit.h"
#include "libraries/pixelcores/fxcore.h"

namespace {

// Owns the core and both buffers and frees them in its destructor, so it must not be copied.
// Planes are filled as flat arrays of w * h entries with no padding between rows, and the tests
// index them as y * 8 + x.
struct Fixture {
  FXCore *core = nullptr;
  FXBuffer *src = nullptr, *dst = nullptr;
  Fixture(unsigned srcPlanes, unsigned dstPlanes, int32_t w = 8, int32_t h = 6) {
    FXCore_initialise(&core);
    FXCore_FXBuffer_create(&src, w, h, 0, srcPlanes);
    FXCore_FXBuffer_create(&dst, w, h, 0, dstPlanes);
    for (int i = 0; i < w * h; i++) {
      // Source pixels all differ, so a copy from the wrong offset shows up. Source alpha wraps at
      // 256 (entry 24 is 264 - 256 = 8), and the stencil cycles through 0, 1 and 2, so each value
      // marks a third of the plane.
      src->pixels[i] = (uint16_t)(0x1000 + i * 37);
      dst->pixels[i] = 0x8410;
      if (src->alphaBuffer) src->alphaBuffer[i] = (uint8_t)(i * 11);
      if (dst->alphaBuffer) dst->alphaBuffer[i] = 100;
      if (dst->stencilBuffer) dst->stencilBuffer[i] = (uint8_t)(i % 3);
    }
  }
  ~Fixture() {
    FXCore_FXBuffer_destroy(src);
    FXCore_FXBuffer_destroy(dst);
    FXCore_finalise(core);
  }
  // Adds the blend bit and keeps the other flags, such as the render bit the core starts with.
  void setBlend(int s, int d) {
    core->flags |= FXCORE_BLEND;
    core->srcBlend = s;
    core->dstBlend = d;
  }
};

// Every row of the core-selection table.
TEST(FxBlit, CoreSelection) {
  const uint32_t B = FXCORE_BLEND, S = FXCORE_STENCIL, R = FXCORE_RENDER_BUFFER;
  // The rows fix the order of decisions. Without the render bit, stencilling takes the no-render
  // core even with blending on. Pair (5, 5) is split by which alpha planes exist, (1, 0) is an
  // overwrite, and the other pairs go to a general core. nullptr is expected when no flag is set.
  struct Case {
    uint32_t flags;
    int srcBlend, dstBlend, srcAlpha, dstAlpha, alpha;
    FX_BlitCore expected;
  } cases[] = {
      {R, 1, 0, 0, 0, 255, FX_BitBlt_core},
      {R, 1, 0, 0, 0, 128, FX_BitBlt_coreBlend},
      {0, 1, 0, 1, 1, 255, nullptr},
      {S | R, 1, 0, 0, 0, 255, FX_BitBlt_coreStencil},
      {S, 1, 0, 0, 0, 255, FX_BitBlt_coreStencilNoRenderBuf},
      {B | S, 5, 5, 1, 1, 255, FX_BitBlt_coreStencilNoRenderBuf},
      {B, 5, 5, 1, 1, 255, FX_BitBlt_coreBlendSrcDstAlpha},
      {B | R, 5, 5, 1, 0, 255, FX_BitBlt_coreBlendSrcAlpha},
      {B, 5, 5, 0, 1, 255, FX_BitBlt_coreBlendDstAlpha},
      {B, 5, 5, 0, 0, 255, FX_BitBlt_coreBlend},
      {B, 1, 0, 1, 1, 255, FX_BitBlt_coreBlendAlphaOverwrite},
      {B, 2, 3, 0, 0, 255, FX_BitBlt_coreBlendGeneral},
      {B | S | R, 5, 5, 1, 1, 255, FX_BitBlt_coreStencilBlendSrcDstAlpha},
      {B | S | R, 5, 5, 1, 0, 255, FX_BitBlt_coreStencilBlendSrcAlpha},
      {B | S | R, 5, 5, 0, 1, 255, FX_BitBlt_coreStencilBlendDstAlpha},
      {B | S | R, 5, 5, 0, 0, 255, FX_BitBlt_coreStencil},
      {B | S | R, 1, 0, 0, 0, 255, FX_BitBlt_coreStencilBlendAlphaOverwrite},
      {B | S | R, 6, 7, 0, 0, 255, FX_BitBlt_coreStencilBlendGeneral},
  };
  FXCore *core = nullptr;
  ASSERT_EQ(FXCore_initialise(&core), 1);
  int row = 0;
  for (const Case &c : cases) {
    core->flags = c.flags;
    core->srcBlend = c.srcBlend;
    core->dstBlend = c.dstBlend;
    EXPECT_EQ(FX_BitBlt_chooseCore(core, c.srcAlpha, c.dstAlpha, c.alpha), c.expected)
        << "row " << row;
    row++;
  }
  FXCore_finalise(core);
}

TEST(FxBlit, OpaqueAndHalfCopies) {
  Fixture f(FXBUFFER_COLOUR, FXBUFFER_COLOUR);
  BoundingBox all = {0, 0, 8, 6};
  FXCore_FXBuffer_bitBlt(f.core, f.src, f.dst, &all, 0, 0, 255);
  EXPECT_EQ(memcmp(f.src->pixels, f.dst->pixels, 8 * 6 * 2), 0);

  Fixture h(FXBUFFER_COLOUR, FXBUFFER_COLOUR);
  for (int i = 0; i < 48; i++) {
    h.src->pixels[i] = 0xFFFF;
    h.dst->pixels[i] = 0x0000;
  }
  // Half of 31, 63 and 31, rounded down, is 15, 31 and 15, which packs to 0x7BEF.
  FXCore_FXBuffer_bitBlt(h.core, h.src, h.dst, &all, 0, 0, 128);
  // f = 16: each channel halfway.
  EXPECT_EQ(h.dst->pixels[0], (uint16_t)(15 << 11 | 31 << 5 | 15));
}

TEST(FxBlit, ClippingOfDestinationAndSource) {
  Fixture f(FXBUFFER_COLOUR, FXBUFFER_COLOUR | FXBUFFER_STENCIL);
  f.core->flags |= FXCORE_STENCIL;
  std::vector<uint16_t> before(f.dst->pixels, f.dst->pixels + 48);
  std::vector<uint8_t> stencilBefore(f.dst->stencilBuffer, f.dst->stencilBuffer + 48);
  f.dst->clip = {2, 2, 5, 5};
  // Right and bottom edges are exclusive: this box covers columns and rows 0 and 1, just short of
  // the clip that starts at 2.
  BoundingBox box = {0, 0, 2, 2};
  FXCore_FXBuffer_bitBlt(f.core, f.src, f.dst, &box, 0, 0, 255); // wholly outside the clip
  EXPECT_EQ(memcmp(before.data(), f.dst->pixels, 96), 0);
  EXPECT_EQ(memcmp(stencilBefore.data(), f.dst->stencilBuffer, 48), 0);

  // A source box reaching past the source: clipped, the destination moved
  // by the same amount.
  Fixture s(FXBUFFER_COLOUR, FXBUFFER_COLOUR);
  BoundingBox wide = {-2, -1, 20, 20};
  FXCore_FXBuffer_bitBlt(s.core, s.src, s.dst, &wide, 0, 0, 255);
  for (int y = 0; y < 6; y++)
    for (int x = 0; x < 8; x++) {
      // Cutting 2 columns and 1 row from the start of the box shifts the target to (2, 1): source
      // (0, 0) lands there and source (5, 4) reaches the last pixel (7, 5). The rest keeps the
      // fill colour.
      bool copied = x >= 2 && y >= 1;
      EXPECT_EQ(s.dst->pixels[y * 8 + x], copied ? s.src->pixels[(y - 1) * 8 + (x - 2)] : 0x8410)
          << x << "," << y;
    }
  // Nulls and empty boxes do nothing.
  BoundingBox empty = {3, 3, 3, 5};
  FXCore_FXBuffer_bitBlt(s.core, s.src, s.dst, &empty, 0, 0, 255);
  FXCore_FXBuffer_bitBlt(nullptr, s.src, s.dst, &wide, 0, 0, 255);
  FXCore_FXBuffer_bitBlt(s.core, s.src, s.dst, nullptr, 0, 0, 255);
}

TEST(FxBlit, AlphaBlendingCases) {
  BoundingBox all = {0, 0, 8, 6};
  {
    // (5,5), no alpha planes, alpha 255: exact copy.
    Fixture f(FXBUFFER_COLOUR, FXBUFFER_COLOUR);
    f.setBlend(5, 5);
    FXCore_FXBuffer_bitBlt(f.core, f.src, f.dst, &all, 0, 0, 255);
    EXPECT_EQ(memcmp(f.src->pixels, f.dst->pixels, 96), 0);
  }
  {
    // (5,5), destination alpha only, alpha 255: destination alpha 255.
    Fixture f(FXBUFFER_COLOUR, FXBUFFER_COLOUR | FXBUFFER_ALPHA);
    f.setBlend(5, 5);
    FXCore_FXBuffer_bitBlt(f.core, f.src, f.dst, &all, 0, 0, 255);
    for (int i = 0; i < 48; i++) EXPECT_EQ(f.dst->alphaBuffer[i], 255);
    EXPECT_EQ(memcmp(f.src->pixels, f.dst->pixels, 96), 0);
  }
  {
    // Source alpha 0 at constant alpha 255 leaves the destination alone;
    // 255 copies.
    Fixture f(FXBUFFER_COLOUR | FXBUFFER_ALPHA, FXBUFFER_COLOUR);
    f.setBlend(5, 5);
    f.src->alphaBuffer[0] = 0;
    f.src->alphaBuffer[1] = 255;
    f.src->alphaBuffer[2] = 128;
    FXCore_FXBuffer_bitBlt(f.core, f.src, f.dst, &all, 0, 0, 255);
    EXPECT_EQ(f.dst->pixels[0], 0x8410);
    EXPECT_EQ(f.dst->pixels[1], f.src->pixels[1]);
    EXPECT_NE(f.dst->pixels[2], 0x8410);
    EXPECT_NE(f.dst->pixels[2], f.src->pixels[2]);
  }
  {
    // (1,0) onto a buffer without alpha: colour copied, nothing else.
    Fixture f(FXBUFFER_COLOUR | FXBUFFER_ALPHA, FXBUFFER_COLOUR);
    f.setBlend(1, 0);
    // The constant alpha of 90 does not scale the colour for this pair, so the copy is still
    // exact.
    FXCore_FXBuffer_bitBlt(f.core, f.src, f.dst, &all, 0, 0, 90);
    EXPECT_EQ(memcmp(f.src->pixels, f.dst->pixels, 96), 0);
  }
  {
    // (1,0) with a destination alpha plane: alpha = (k × As) >> 8, k = 200 + 1.
    Fixture f(FXBUFFER_COLOUR | FXBUFFER_ALPHA, FXBUFFER_COLOUR | FXBUFFER_ALPHA);
    f.setBlend(1, 0);
    FXCore_FXBuffer_bitBlt(f.core, f.src, f.dst, &all, 0, 0, 200);
    // Entry 10 has source alpha 110: 201 * 110 = 22110, and >> 8 gives 86. The old destination
    // alpha of 100 plays no part.
    for (int i = 0; i < 48; i++)
      EXPECT_EQ(f.dst->alphaBuffer[i], (201 * f.src->alphaBuffer[i]) >> 8);
  }
  {
    // Any other pair goes through the factor tables, pixel by pixel.
    Fixture f(FXBUFFER_COLOUR | FXBUFFER_ALPHA, FXBUFFER_COLOUR | FXBUFFER_ALPHA);
    f.setBlend(FXBlend_Src_DstColor, FXBlend_Dst_OneMinusSrcColor);
    // The blit overwrites the destination in place, so its old pixels are kept as input for the
    // expected values.
    std::vector<uint16_t> d0(f.dst->pixels, f.dst->pixels + 48);
    FXCore_FXBuffer_bitBlt(f.core, f.src, f.dst, &all, 0, 0, 255);
    for (int i = 0; i < 48; i++) {
      // At constant alpha 255 the scale is 256, so the source alpha comes through unchanged. The
      // 100 passed below is the destination alpha set by the fixture.
      uint8_t as = (uint8_t)((256 * f.src->alphaBuffer[i]) >> 8), a = 0;
      uint16_t expected = FXBlend_combine(
          FXBlend_srcFns[2](f.src->pixels[i], d0[i], as, 100),
          FXBlend_dstFns[3](f.src->pixels[i], d0[i], as, 100), &a);
      EXPECT_EQ(f.dst->pixels[i], expected) << i;
      EXPECT_EQ(f.dst->alphaBuffer[i], a) << i;
    }
  }
}

TEST(FxBlit, Stencil) {
  BoundingBox all = {0, 0, 8, 6};
  {
    // Render off: only stencil bytes equal to the reference change.
    Fixture f(FXBUFFER_COLOUR, FXBUFFER_COLOUR | FXBUFFER_STENCIL);
    FXCore_enableStencilBuffer(f.core, 1);
    FXCore_enableRenderBuffer(f.core, 0);
    FXCore_setStencilReferenceValue(f.core, 1);
    FXCore_setStencilWriteValue(f.core, 9);
    FXCore_FXBuffer_bitBlt(f.core, f.src, f.dst, &all, 0, 0, 255);
    for (int i = 0; i < 48; i++) {
      EXPECT_EQ(f.dst->stencilBuffer[i], i % 3 == 1 ? 9 : i % 3);
      EXPECT_EQ(f.dst->pixels[i], 0x8410);
    }
  }
  {
    // Render on: colour where the test passes.
    Fixture f(FXBUFFER_COLOUR, FXBUFFER_COLOUR | FXBUFFER_STENCIL);
    // Rendering is on from initialisation, so it is not enabled here; only colour is compared, so
    // the write value is left alone.
    FXCore_enableStencilBuffer(f.core, 1);
    FXCore_setStencilReferenceValue(f.core, 2);
    FXCore_FXBuffer_bitBlt(f.core, f.src, f.dst, &all, 0, 0, 255);
    for (int i = 0; i < 48; i++)
      EXPECT_EQ(f.dst->pixels[i], i % 3 == 2 ? f.src->pixels[i] : 0x8410) << i;
  }
  {
    // Stencil testing without a stencil plane draws nothing.
    Fixture f(FXBUFFER_COLOUR, FXBUFFER_COLOUR);
    FXCore_enableStencilBuffer(f.core, 1);
    FXCore_FXBuffer_bitBlt(f.core, f.src, f.dst, &all, 0, 0, 255);
    EXPECT_EQ(f.dst->pixels[5], 0x8410);
  }
}

} // namespace
