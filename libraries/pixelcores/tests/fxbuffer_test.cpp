/*
 * Exercises the FXCore state object and FXBuffer planes through their C functions, reading the
 * struct fields directly to check each result. A core supplies the clear values and a buffer
 * supplies the planes and the clip, so the clearing tests need both, while most of the others use
 * buffers alone. Later tests wrap memory held by vectors, bitmaps and screens, where a buffer only
 * borrows its planes and is destroyed before their owner. FXCore_initialise and the
 * FXCore_FXBuffer_create functions return 1 on success, whereas the Wasp_ create calls return 0,
 * so the assertions differ accordingly.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "libraries/pixelcores/fxcore.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/core/tests/support/test_support.h"

namespace {

struct CoreDeleter {
  void operator()(FXCore *c) const { FXCore_finalise(c); }
};

TEST(FxCore, DefaultsAndSetters) {
  FXCore *core = nullptr;
  ASSERT_EQ(FXCore_initialise(&core), 1);
  EXPECT_EQ(core->flags, 5u);
  EXPECT_EQ(core->clearColour, 0xFF000000u);
  EXPECT_EQ(core->zClearValue, INT32_MIN);
  EXPECT_EQ(core->srcBlend, 1);
  EXPECT_EQ(core->dstBlend, 0);
  // One sampled entry of each table shows that a new core starts with the library's shared blend
  // functions.
  EXPECT_EQ(core->srcBlendFns[5], FXBlend_srcFns[5]);
  EXPECT_EQ(core->dstBlendFns[8], FXBlend_dstFns[8]);
  // Modes 0 to 2 are stored unchanged, while 3 and -1 fall back to 0. Masking alone would not do,
  // since it would let 3 through.
  struct {
    int mode;
    uint32_t stored;
  } culls[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}};
  for (const auto &c : culls) {
    FXCore_setCullMode(core, c.mode);
    EXPECT_EQ(core->flags & FXCORE_CULL_MASK, c.stored) << c.mode;
    // The render buffer flag shares the word with the cull mode and must survive each change of
    // it.
    EXPECT_EQ(core->flags & FXCORE_RENDER_BUFFER, (uint32_t)FXCORE_RENDER_BUFFER);
  }
  FXCore_enableZBuffer(core, 1);
  FXCore_enableStencilBuffer(core, 1);
  FXCore_enableRenderBuffer(core, 0);
  // The low two bits hold the cull mode, so they are masked off. What remains must be exactly the
  // two buffers just enabled, which also shows that the render buffer bit was cleared.
  EXPECT_EQ(core->flags & ~3u, (uint32_t)(FXCORE_ZBUFFER | FXCORE_STENCIL));
  // Stencil values keep their low eight bits: 0x1FE is stored as 0xFE and 0x103 as 3.
  FXCore_setStencilClearValue(core, 0x1FE);
  FXCore_setStencilReferenceValue(core, 0x103);
  FXCore_setStencilWriteValue(core, 7);
  EXPECT_EQ(core->stencilClearValue, 0xFE);
  EXPECT_EQ(core->stencilReferenceValue, 3);
  EXPECT_EQ(core->stencilWriteValue, 7);
  EXPECT_EQ(FXCore_measureInitialise(), 0);
  // Null contexts are ignored.
  FXCore_setCullMode(nullptr, 1);
  FXCore_enableZBuffer(nullptr, 1);
  FXCore_finalise(core);
  FXCore_finalise(nullptr);
}

TEST(FxBuffer, ClearRespectsTheClip) {
  FXCore *core = nullptr;
  ASSERT_EQ(FXCore_initialise(&core), 1);
  // Red sits in the low byte here. At full strength it fills the top five bits of a 16-bit pixel,
  // which gives the 0xF800 expected below.
  FXCore_setRenderBufferClearColour(core, 0xFF0000FF); // red
  FXCore_setZBufferClearValue(core, 1234);
  FXCore_setStencilClearValue(core, 9);
  FXBuffer *b = nullptr;
  ASSERT_EQ(FXCore_FXBuffer_create(&b, 9, 5, 0, 15), 1);
  // Strides count bytes and rows are unpadded: 9 pixels take 18 bytes of colour and 9 of alpha.
  EXPECT_EQ(b->stride, 18);
  EXPECT_EQ(b->alphaStride, 9);
  memset(b->pixels, 0, 9 * 5 * 2);
  memset(b->zBuffer, 0, 9 * 5 * 4);
  memset(b->alphaBuffer, 0, 9 * 5);
  memset(b->stencilBuffer, 0, 9 * 5);
  // Boxes are half open, so {1, 1, 4, 3} covers columns 1 to 3 of rows 1 and 2, and {3, 4, 4, 5}
  // is a single pixel in the last row. The third box overhangs every side and must be cut to the
  // buffer; the fourth has equal x bounds and covers nothing.
  struct {
    BoundingBox clip;
  } clips[] = {{{1, 1, 4, 3}}, {{3, 4, 4, 5}}, {{-5, -5, 100, 100}}, {{5, 2, 5, 4}}};
  for (const auto &c : clips) {
    b->clip = c.clip;
    FXCore_FXBuffer_clear(core, b, 15);
    for (int y = 0; y < 5; y++)
      for (int x = 0; x < 9; x++) {
        bool in = x >= c.clip.x0 && x < c.clip.x1 && y >= c.clip.y0 && y < c.clip.y1;
        EXPECT_EQ(b->pixels[y * 9 + x], in ? 0xF800 : 0) << x << "," << y;
        // Alpha takes the stencil clear value, 9, and like colour changes only inside the clip.
        EXPECT_EQ(b->alphaBuffer[y * 9 + x], in ? 9 : 0);
        // Depth and stencil ignore the clip and are cleared across the whole buffer, even when the
        // clip is empty.
        EXPECT_EQ(b->zBuffer[y * 9 + x], 1234);
        EXPECT_EQ(b->stencilBuffer[y * 9 + x], 9);
      }
    // Colour and alpha go back to zero so that the next box cannot pass on pixels left by this
    // one.
    memset(b->pixels, 0, 9 * 5 * 2);
    memset(b->alphaBuffer, 0, 9 * 5);
  }
  FXCore_FXBuffer_clear(nullptr, b, 15);
  FXCore_FXBuffer_clear(core, nullptr, 15);
  FXCore_FXBuffer_destroy(b);
  FXCore_finalise(core);
}

TEST(FxBuffer, PlanesAndOwnership) {
  FXBuffer *b = nullptr;
  // A refused size returns 0 and leaves the output pointer as it was, here null.
  EXPECT_EQ(FXCore_FXBuffer_create(&b, 0, 5, 0, 1), 0);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(FXCore_FXBuffer_create(&b, 40000, 5, 0, 1), 0);
  ASSERT_EQ(FXCore_FXBuffer_create(&b, 4, 3, 0, FXBUFFER_COLOUR), 1);
  // An attached block that is too small is refused.
  std::vector<uint8_t> block(4 * 3);
  // Three rows at a stride of 4 need 12 bytes, so 11 is one short.
  FxCore_FxBuffer_createAlphaBufferFromBlock(b, block.data(), 11, 4);
  EXPECT_EQ(b->alphaBuffer, nullptr);
  FxCore_FxBuffer_createAlphaBufferFromBlock(b, block.data(), 12, 4);
  EXPECT_EQ(b->alphaBuffer, block.data());
  EXPECT_TRUE(b->flags & FXBUFFER_EXTERNAL_ALPHA);
  // Dropping the attached plane forgets it and its external mark, so a
  // plane made afterwards is owned (and freed with the buffer).
  FxCore_FxBuffer_destroyAlphaBuffer(b);
  EXPECT_EQ(b->alphaBuffer, nullptr);
  EXPECT_FALSE(b->flags & FXBUFFER_EXTERNAL_ALPHA);
  FxCore_FxBuffer_createAlphaBuffer(b);
  ASSERT_NE(b->alphaBuffer, nullptr);
  // A stencil block must hold every row at its stride, which clearing
  // writes: 5 + 5 + 4 bytes hold the pixels at a stride of 5, not the clear.
  FXCore *core = nullptr;
  ASSERT_EQ(FXCore_initialise(&core), 1);
  // The sixteenth byte lies beyond the 15 that get attached and keeps its 7 unless a clear runs
  // too far.
  std::vector<uint8_t> rows(5 * 3 + 1, 7);
  FxCore_FxBuffer_createStencilBufferFromBlock(b, rows.data(), 14, 5);
  EXPECT_EQ(b->stencilBuffer, nullptr);
  FxCore_FxBuffer_createStencilBufferFromBlock(b, rows.data(), 15, 5);
  ASSERT_EQ(b->stencilBuffer, rows.data());
  FXCore_FXBuffer_clear(core, b, FXBUFFER_STENCIL);
  // Byte 14 is the padding after the fourth pixel of the last row. It becomes 0, the new core's
  // stencil clear value, because the clear covers whole strides and not just the width.
  EXPECT_EQ(rows[14], 0);
  EXPECT_EQ(rows[15], 7); // past the block
  FXCore_finalise(core);
  // An owned plane made over an attached one replaces it. The external mark has to go with the old
  // plane, or destroying the buffer would treat the new one as the caller's and leak it.
  FxCore_FxBuffer_createStencilBufferFromBlock(b, block.data(), 12, 4);
  FxCore_FxBuffer_createStencilBuffer(b);
  EXPECT_FALSE(b->flags & FXBUFFER_EXTERNAL_STENCIL);
  EXPECT_EQ(FxCore_FxBuffer_createZBuffer(b), 0);
  FxCore_FxBuffer_destroyZBuffer(b);
  EXPECT_EQ(b->zBuffer, nullptr);
  FXCore_FXBuffer_destroy(b); // LeakSanitizer checks that everything owned went
  FXCore_FXBuffer_destroy(nullptr);

  // Caller pixels are never freed; null pixels are refused.
  std::vector<uint16_t> pixels(8 * 2);
  EXPECT_EQ(FXCore_FXBuffer_createFromBlock(&b, nullptr, 8, 2, 0, 1, 1), 0);
  ASSERT_EQ(FXCore_FXBuffer_createFromPaddedBlock(&b, pixels.data(), 4, 2, 0, 16, 1,
                                                  FXBUFFER_EXTERNAL_PIXELS),
            1);
  // The stride is 16 bytes, room for 8 pixels, yet the initial clip follows the width of 4.
  EXPECT_EQ(b->stride, 16);
  EXPECT_EQ(b->clip.x1, 4);
  EXPECT_EQ(b->clip.y1, 2);
  FXCore_FXBuffer_destroy(b);
}

struct AllocRun {
  unsigned planes;
};

// Creates a buffer and duplicates it, returning 1 if either step fails. The first buffer is
// released even when the duplicate fails, so a leak found under a forced failure comes from the
// library and not from this function.
int createWorkload(void *data) {
  AllocRun *run = (AllocRun *)data;
  FXBuffer *b = nullptr;
  if (!FXCore_FXBuffer_create(&b, 33, 17, 0, run->planes)) return 1;
  FXBuffer *copy = Fx_Util_dupFxBuffer(b);
  if (copy == nullptr) {
    FXCore_FXBuffer_destroy(b);
    return 1;
  }
  FXCore_FXBuffer_destroy(copy);
  FXCore_FXBuffer_destroy(b);
  return 0;
}

TEST(FxBuffer, EveryAllocationFailureEndsCleanly) {
  // Each mask adds one plane bit to the one before, so a failure can also strike after earlier
  // planes already exist and need freeing.
  for (unsigned planes : {1u, 3u, 7u, 15u}) {
    AllocRun run = {planes};
    Pal_Mem_Test_Report report;
    EXPECT_EQ(Pal_Mem_Test_everyFailure(createWorkload, &run, 0, &report), 0)
        << "planes " << planes << " allocation " << report.failedAt << " fault " << report.fault;
  }
}

TEST(FxBuffer, CopyAndDuplicate) {
  FXBuffer *a = nullptr, *b = nullptr, *c = nullptr;
  // The source has a stencil plane that b lacks, and c is one row shorter, so the copies below
  // meet both a missing plane and a size mismatch.
  ASSERT_EQ(FXCore_FXBuffer_create(&a, 5, 4, 0, FXBUFFER_COLOUR | FXBUFFER_ALPHA | FXBUFFER_STENCIL), 1);
  ASSERT_EQ(FXCore_FXBuffer_create(&b, 5, 4, 0, FXBUFFER_COLOUR | FXBUFFER_ALPHA), 1);
  ASSERT_EQ(FXCore_FXBuffer_create(&c, 5, 3, 0, FXBUFFER_COLOUR), 1);
  for (int i = 0; i < 20; i++) {
    a->pixels[i] = (uint16_t)(i * 1000);
    a->alphaBuffer[i] = (uint8_t)i;
    b->pixels[i] = 0;
  }
  for (int i = 0; i < 15; i++) c->pixels[i] = 7;
  FXCore_FXBuffer_copy(b, a);
  EXPECT_EQ(memcmp(a->pixels, b->pixels, 40), 0);
  EXPECT_EQ(memcmp(a->alphaBuffer, b->alphaBuffer, 20), 0);
  FXCore_FXBuffer_copy(c, a); // sizes differ: nothing
  EXPECT_EQ(c->pixels[0], 7);
  FXBuffer *d = Fx_Util_dupFxBuffer(a);
  ASSERT_NE(d, nullptr);
  // A duplicate carries colour and alpha but not the stencil plane.
  EXPECT_EQ(d->stencilBuffer, nullptr);
  EXPECT_EQ(memcmp(a->pixels, d->pixels, 40), 0);
  EXPECT_EQ(memcmp(a->alphaBuffer, d->alphaBuffer, 20), 0);
  Wasp_Bitmap *bm = Fx_Util_bitmapFromFxBuf(d), *am = Fx_Util_alphaBitmapFromFxBuf(d);
  ASSERT_TRUE(bm && am);
  EXPECT_EQ(bm->format, Pixel_Format_b5g6r5);
  EXPECT_EQ(bm->resolution, 72);
  // The bitmap is a view of d's own pixels and not a copy, so it is destroyed before d.
  EXPECT_EQ(bm->pixels, (uint8_t *)d->pixels);
  EXPECT_EQ(am->format, Pixel_Format_g8);
  // c was created without an alpha plane, so there is nothing to wrap.
  EXPECT_EQ(Fx_Util_alphaBitmapFromFxBuf(c), nullptr);
  Wasp_Bitmap_destroy(bm);
  Wasp_Bitmap_destroy(am);
  for (FXBuffer *x : {a, b, c, d}) FXCore_FXBuffer_destroy(x);
}

TEST(FxBuffer, WrappersOverBitmapsAndScreens) {
  std::vector<uint16_t> pixels(8 * 6);
  std::vector<uint8_t> mask(8 * 6), narrow(7 * 6);
  Wasp_Bitmap *bitmap = nullptr, *m = nullptr, *nm = nullptr;
  ASSERT_EQ(Wasp_Bitmap_createFromPaddedBlock(&bitmap, 8, 6, Pixel_Format_b5g6r5, 96,
                                              pixels.data(), 16), 0);
  ASSERT_EQ(Wasp_Bitmap_createFromPaddedBlock(&m, 8, 6, Pixel_Format_g8, 96, mask.data(), 8), 0);
  ASSERT_EQ(Wasp_Bitmap_createFromPaddedBlock(&nm, 7, 6, Pixel_Format_g8, 96, narrow.data(), 7), 0);
  // The mask is 7 pixels wide against the bitmap's 8, and the sizes must agree.
  EXPECT_EQ(Fx_Util_fxBufFromBitmapAndMask(bitmap, nm), nullptr);
  FXBuffer *b = Fx_Util_fxBufFromBitmapAndMask(bitmap, m);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->pixels, pixels.data());
  EXPECT_EQ(b->alphaBuffer, mask.data());
  EXPECT_EQ(b->flags, (uint32_t)(FXBUFFER_EXTERNAL_PIXELS | FXBUFFER_EXTERNAL_ALPHA));
  FXCore_FXBuffer_destroy(b); // frees neither plane

  Wasp_Screen *screen = nullptr;
  ASSERT_EQ(Wasp_Screen_createBitmapAlpha(KeldaTest_context(), &screen, bitmap, m), 0);
  b = Fx_Util_fxBufFromScreen(screen);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->pixels, pixels.data());
  EXPECT_EQ(b->alphaBuffer, mask.data());
  EXPECT_EQ(b->flags & FXBUFFER_GPU_SCREEN, 0u);
  FXCore_FXBuffer_destroy(b);

  // A drawing-context window: origin (2, 1) from the bottom, 3 x 2 pixels.
  Unidisp_WaspContext *dc = Unidisp_WaspContext_create();
  ASSERT_NE(dc, nullptr);
  dc->screen = screen;
  dc->originX = 2;
  dc->originY = 1;
  dc->clipBox = {2, 1, 4, 3};
  // The clip pointer refers to the box inside the context itself; the rotated cases later set it
  // to null.
  dc->clip = &dc->clipBox;
  b = Fx_Util_fxBufFromDC(dc, 3, 2);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->pixels, pixels.data() + 3 * 8 + 2); // row 6 - 1 - 2 = 3
  EXPECT_EQ(b->alphaBuffer, mask.data() + 3 * 8 + 2);
  EXPECT_EQ(b->clip.x0, 0);
  EXPECT_EQ(b->clip.y0, 0);
  // The clip box is in screen coordinates. Moved by the origin (2, 1) it ends at x = 4 - 2 = 2, so
  // the third column of the window is clipped away.
  EXPECT_EQ(b->clip.x1, 2);
  EXPECT_EQ(b->clip.y1, 2);
  FXCore_FXBuffer_destroy(b);
  // A window reaching outside the screen is refused.
  EXPECT_EQ(Fx_Util_fxBufFromDC(dc, 7, 2), nullptr);
  // On a rotated screen the window still spans h rows of memory: one that
  // runs past the foot is refused, one whose w would but whose h does not is
  // given (its alpha block cut at the foot).
  dc->clip = nullptr;
  // For rotation 1 the first pixel lies at row 6 - oy - w and column ox - h; for -1 it lies at row
  // 6 - oy and column ox. The last case therefore starts at row 6 - 2 - 2 = 2 and column 2 - 2 =
  // 0. Offsets count pixels, which serves both planes because each has 8 to a row.
  struct RotatedCase {
    int32_t rotation, ox, oy, w, h;
    int offset; // of the first pixel, -1 when refused
  } rotated[] = {
      {1, 5, 3, 1, 5, -1},         // rows 2..6 of 6
      {-1, 0, 3, 1, 5, -1},        // rows 3..7 of 6
      {-1, 2, 3, 4, 2, 3 * 8 + 2}, // rows 3..4; w = 4 would reach row 7
      {1, 2, 2, 2, 2, 2 * 8 + 0},  // rows 2..3
  };
  for (const RotatedCase &r : rotated) {
    SCOPED_TRACE(testing::Message() << "rotation " << r.rotation << " w " << r.w << " h " << r.h);
    Wasp_Screen_setRotation(screen, r.rotation);
    dc->originX = r.ox;
    dc->originY = r.oy;
    b = Fx_Util_fxBufFromDC(dc, r.w, r.h);
    if (r.offset < 0) {
      EXPECT_EQ(b, nullptr);
      FXCore_FXBuffer_destroy(b);
      continue;
    }
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->pixels, pixels.data() + r.offset);
    EXPECT_EQ(b->alphaBuffer, mask.data() + r.offset);
    FXCore_FXBuffer_destroy(b);
  }
  Wasp_Screen_setRotation(screen, 0);
  // The test destroys the screen itself, so the context gives up its pointer first.
  dc->screen = nullptr;
  Unidisp_WaspContext_destroy(dc);
  Wasp_Screen_destroy(screen);
  Wasp_Bitmap_destroy(bitmap);
  Wasp_Bitmap_destroy(m);
  Wasp_Bitmap_destroy(nm);
}

} // namespace
