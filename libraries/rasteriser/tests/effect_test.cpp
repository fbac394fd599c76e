// Effect lists: creation and copies, set-up into the screen's work buffer,
// bands, and the stage pipeline; and the rasteriser's start-up state and
// drawing context.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/rasteriser_slot.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/rasteriser/wasp_effect.h"
#include "libraries/rasteriser/wasp_error.h"
#include "libraries/rasteriser/colour_filter.h"

namespace {

// The first four fields describe the sources on the way into Wasp_Effect_setup and the output of
// the last stage on the way out. The others are results, and -1 marks those that set-up has not
// written.
struct Sources {
  int colourIsBitmap, colourFormat, alphaIsMask, alphaFormat;
  Wasp_EffectBuffer stages = {nullptr, 0, 0};
  int32_t bandRows = -1;
  int fill = -1, alpha = -1;
};

TEST(Effect, ListsAndCopies) {
  // The data is on the heap because these lists are destroyed with 1. The tests that pass 0 give
  // their lists arrays that are not from the heap.
  uint8_t *table = (uint8_t *)Pal_Mem_malloc(256);
  int16_t *tint = (int16_t *)Pal_Mem_malloc(4);
  for (int i = 0; i < 256; i++) table[i] = (uint8_t)i;
  tint[0] = 128;
  tint[1] = 3;
  Wasp_Effect *fill = Wasp_Effect_createFill(Wasp_Effect_Gamma, table, nullptr);
  // A new effect goes in front of the list it is given, so Grey now comes before Gamma.
  fill = Wasp_Effect_createFill(Wasp_Effect_Grey, nullptr, fill);
  Wasp_Effect *alpha = Wasp_Effect_createAlpha(Wasp_Effect_AlphaTint, tint, nullptr);
  ASSERT_NE(fill, nullptr);
  Wasp_Effect *copy = Wasp_Effect_copyFill(fill);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->descriptor, Wasp_Effect_Grey);
  EXPECT_EQ(copy->data, nullptr);
  EXPECT_EQ(copy->next->descriptor, Wasp_Effect_Gamma);
  // The copy has its own table with equal bytes, so either list can be destroyed first.
  EXPECT_NE(copy->next->data, table);
  EXPECT_EQ(memcmp(copy->next->data, table, 256), 0);
  Wasp_Effect *acopy = Wasp_Effect_copyAlpha(alpha);
  EXPECT_EQ(((int16_t *)acopy->data)[1], 3);
  Wasp_Effect_destroyFill(copy, 1);
  Wasp_Effect_destroyAlpha(acopy, 1);
  struct W {
    static int run(void *list) {
      Wasp_Effect *c = Wasp_Effect_copyFill((Wasp_Effect *)list);
      // A failed copy shows only as null, so it is turned into the error code 1 for the failure
      // run.
      if (c == nullptr) return 1;
      Wasp_Effect_destroyFill(c, 1);
      return 0;
    }
  };
  Pal_Mem_Test_Report r;
  // The source list was built beforehand, so the failures fall on the copy's own allocations.
  EXPECT_EQ(Pal_Mem_Test_everyFailure(W::run, fill, 0, &r), 0) << r.failedAt;
  Wasp_Effect_destroyFill(fill, 1);
  Wasp_Effect_destroyAlpha(alpha, 1);
  Wasp_Effect_destroyFill(nullptr, 1);
  EXPECT_EQ(Wasp_Effect_scaleOpacity(255, 255), 255u);
  // A factor of 255 counts as one. A plain 128 * 255 >> 8 would give 127.
  EXPECT_EQ(Wasp_Effect_scaleOpacity(128, 255), 128u);
  EXPECT_EQ(Wasp_Effect_scaleOpacity(0, 255), 0u);
}

TEST(Effect, SetupAndBands) {
  Wasp_Screen *screen = nullptr;
  ASSERT_EQ(Wasp_Screen_createAlphaAllocate(KeldaTest_context(), &screen, 16, 16, 5, 1, 0), 0);
  Wasp_FigurePrepared prepared = {};
  prepared.width = 10;
  prepared.height = 40;
  // No effects: sources unchanged, one band.
  Sources s = {0, 8, 0, 1};
  ASSERT_EQ(Wasp_Effect_setup(screen, nullptr, &s.colourIsBitmap, &s.colourFormat, nullptr,
                              &s.alphaIsMask, &s.alphaFormat, &prepared, &s.stages, &s.bandRows,
                              &s.fill, &s.alpha),
            0);
  // Without stages no buffer space limits the band, so it spans the full height.
  EXPECT_EQ(s.bandRows, 40);
  EXPECT_EQ(s.colourFormat, 8);
  // Gamma on a constant colour: one 4-byte value, still a constant of format 8.
  uint8_t invert[256];
  for (int i = 0; i < 256; i++) invert[i] = (uint8_t)(255 - i);
  Wasp_Effect *gamma = Wasp_Effect_createFill(Wasp_Effect_Gamma, invert, nullptr);
  Sources c = {0, 8, 0, 1};
  ASSERT_EQ(Wasp_Effect_setup(screen, gamma, &c.colourIsBitmap, &c.colourFormat, nullptr,
                              &c.alphaIsMask, &c.alphaFormat, &prepared, &c.stages, &c.bandRows,
                              &c.fill, &c.alpha),
            0);
  EXPECT_EQ(c.fill, 1);
  EXPECT_EQ(c.colourIsBitmap, 0);
  EXPECT_EQ(c.colourFormat, 8);
  uint32_t colour = 0x00102030;
  const void *src = &colour, *asrc = nullptr;
  ptrdiff_t stride = 0, astride = 0;
  // The call moves src and stride on to the last stage's output, so src no longer points at colour
  // afterwards. The table inverts each channel: 0x10, 0x20 and 0x30 become 0xEF, 0xDF and 0xCF.
  Wasp_Effect_runBand(&c.stages, c.fill, c.alpha, 0, 0, 10, 40, &src, &stride, &asrc, &astride);
  EXPECT_EQ(*(const uint32_t *)src, 0x00EFDFCFu);
  // Two gammas on a b5g6r5 bitmap: the first writes padded rows, the second
  // works in place; a grey tint list on a mask follows after them.
  Wasp_Effect *two = Wasp_Effect_createFill(Wasp_Effect_Gamma, invert, gamma);
  int16_t tint[2] = {128, 0};
  Wasp_Effect *half = Wasp_Effect_createAlpha(Wasp_Effect_AlphaTint, tint, nullptr);
  Sources b = {1, 5, 1, 1};
  ASSERT_EQ(Wasp_Effect_setup(screen, two, &b.colourIsBitmap, &b.colourFormat, half,
                              &b.alphaIsMask, &b.alphaFormat, &prepared, &b.stages, &b.bandRows,
                              &b.fill, &b.alpha),
            0);
  // The stage records stand at the start of the buffer, the two fill stages first and the alpha
  // stage after them.
  const Wasp_EffectStage *st = (const Wasp_EffectStage *)b.stages.buffer;
  EXPECT_EQ(st[0].size, 20u);
  EXPECT_EQ(st[0].inPlace, 0);
  EXPECT_EQ(st[1].inPlace, 1);
  EXPECT_EQ(st[2].format, 1);
  // The in-place stage has no rows of its own and adds nothing to the divisor: 928 / 32 = 29. A
  // figure 40 rows high would take two bands, of 29 and 11.
  EXPECT_EQ(b.bandRows, 29); // (1024 - 3 records of 32) / (20 + 12)
  std::vector<uint16_t> pixels(10 * 3);
  // Mask rows are 10 pixels padded to 12 bytes.
  std::vector<uint8_t> mask(12 * 3, 200);
  for (size_t i = 0; i < pixels.size(); i++) pixels[i] = (uint16_t)(i * 977);
  src = pixels.data();
  stride = 20;
  asrc = mask.data();
  astride = 12;
  Wasp_Effect_runBand(&b.stages, b.fill, b.alpha, 0, 0, 10, 3, &src, &stride, &asrc, &astride);
  EXPECT_EQ(stride, 20);
  // Pixel 9 of row 2 is the last one, number 29.
  EXPECT_EQ(((const uint16_t *)src)[2 * 10 + 9], pixels[29]); // inverted twice
  // The tint halves the mask: 200 * 128 / 256 = 100.
  EXPECT_EQ(((const uint8_t *)asrc)[2 * 12 + 9], 100);
  EXPECT_GE((const uint8_t *)asrc, (const uint8_t *)src + 3 * 20); // after the colour rows
  // A buffer with room for 3 output rows only: bands of 3.
  Wasp_Screen_releaseBuffer(screen, 1);
  prepared.width = 500;
  prepared.height = 100;
  Sources t = {1, 5, 0, 1};
  t.stages = {nullptr, 0, 0};
  ASSERT_EQ(Wasp_Effect_setup(screen, gamma, &t.colourIsBitmap, &t.colourFormat, nullptr,
                              &t.alphaIsMask, &t.alphaFormat, &prepared, &t.stages, &t.bandRows,
                              &t.fill, &t.alpha),
            0);
  // A row of 500 pixels takes 1000 bytes, and used has already been taken off the space for rows.
  EXPECT_EQ(t.bandRows, (int32_t)((t.stages.size - t.stages.used) / 1000));
  // A source the effect cannot take.
  Sources g = {1, 1, 0, 1};
  EXPECT_EQ(Wasp_Effect_setup(screen, gamma, &g.colourIsBitmap, &g.colourFormat, nullptr,
                              &g.alphaIsMask, &g.alphaFormat, &prepared, &g.stages, &g.bandRows,
                              &g.fill, &g.alpha),
            Error_Wasp_EffectInput);
  // Gamma is the tail of two, so it gets no destroy call of its own. The 0 leaves the stack arrays
  // alone.
  Wasp_Effect_destroyFill(two, 0);
  Wasp_Effect_destroyAlpha(half, 0);
  Wasp_Screen_destroy(screen);
}

TEST(Effect, SetupSurvivesEveryAllocationFailure) {
  struct W {
    static int run(void *) {
      Wasp_Screen *screen = nullptr;
      int err = Wasp_Screen_createAlphaAllocate(KeldaTest_context(), &screen, 8, 8, 5, 1, 0);
      if (err != 0) return err;
      // No pixel passes through the table, so its contents do not matter.
      static uint8_t table[256];
      Wasp_Effect *gamma = Wasp_Effect_createFill(Wasp_Effect_Gamma, table, nullptr);
      if (gamma == nullptr) {
        Wasp_Screen_destroy(screen);
        return 1;
      }
      Wasp_FigurePrepared prepared = {};
      // An output row takes 4000 * 2 = 8000 bytes, far more than the 1024 of the buffer in the
      // test above.
      prepared.width = 4000;
      prepared.height = 8;
      Sources s = {1, 5, 0, 1};
      err = Wasp_Effect_setup(screen, gamma, &s.colourIsBitmap, &s.colourFormat, nullptr,
                              &s.alphaIsMask, &s.alphaFormat, &prepared, &s.stages, &s.bandRows,
                              &s.fill, &s.alpha);
      // The list and the screen are released whether or not set-up worked, and err is returned
      // only after that.
      Wasp_Effect_destroyFill(gamma, 0);
      Wasp_Screen_destroy(screen);
      return err;
    }
  };
  Pal_Mem_Test_Report r;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(W::run, nullptr, 0, &r), 0) << r.failedAt;
}

TEST(Wasp, EdgeTuning) {
  Kelda_Context *ctx = KeldaTest_context();
  // The table is taken out of the context's slot so that start-up has to make one, and is put back
  // at the end for the tests that follow.
  uint8_t *before = Rasteriser_slot(ctx)->edgeTuning;
  Rasteriser_slot(ctx)->edgeTuning = nullptr;
  ASSERT_EQ(Wasp_initialise(ctx), 0);
  ASSERT_NE(Rasteriser_slot(ctx)->edgeTuning, nullptr);
  EXPECT_EQ(Rasteriser_slot(ctx)->edgeTuning[0], 0);
  // The default tuning is symmetric: 1 rises by 31 to 32 and 254 falls by 31 to 223, while both
  // ends and the middle stay as they are.
  EXPECT_EQ(Rasteriser_slot(ctx)->edgeTuning[1], 32);
  EXPECT_EQ(Rasteriser_slot(ctx)->edgeTuning[254], 223);
  EXPECT_EQ(Rasteriser_slot(ctx)->edgeTuning[255], 255);
  for (int i = 124; i <= 132; i++) EXPECT_EQ(Rasteriser_slot(ctx)->edgeTuning[i], i);
  Wasp_modifyEdgeTuningLut(ctx, 1.0, 0, 0);
  for (int i = 0; i < 256; i++) ASSERT_EQ(Rasteriser_slot(ctx)->edgeTuning[i], i);
  uint8_t *table = Rasteriser_slot(ctx)->edgeTuning;
  ASSERT_EQ(Wasp_initialise(ctx), 0); // a second start-up keeps the table and its tuning
  EXPECT_EQ(Rasteriser_slot(ctx)->edgeTuning, table);
  // Still 1 from the identity tuning. A rebuilt default table would give 32.
  EXPECT_EQ(Rasteriser_slot(ctx)->edgeTuning[1], 1);
  Rendering_finalise(ctx);
  EXPECT_EQ(Rasteriser_slot(ctx)->edgeTuning, nullptr);
  // A null context is refused with 8, while a failed allocation gives 1 and leaves the slot empty.
  EXPECT_EQ(Rendering_initialise(nullptr), 8);
  Pal_Mem_Test_failAllocation(1, 1);
  EXPECT_EQ(Rendering_initialise(ctx), 1);
  Pal_Mem_Test_disarm();
  EXPECT_EQ(Rasteriser_slot(ctx)->edgeTuning, nullptr);
  Rasteriser_slot(ctx)->edgeTuning = before;
}

TEST(Wasp, DrawingContext) {
  std::vector<uint16_t> mem(100 * 100);
  Wasp_Screen *screen = nullptr;
  ASSERT_EQ(Wasp_Screen_create(KeldaTest_context(), &screen, 100, 100, 5, 1, mem.data()), 0);
  Unidisp_WaspContext *dc = Unidisp_WaspContext_create();
  ASSERT_NE(dc, nullptr);
  // The clip pointer refers to the context's own box, so later changes to clipBox show through it.
  EXPECT_EQ(dc->clip, &dc->clipBox);
  Point p = {10, 20};
  BoundingBox box = {0, 0, 50, 40};
  // The screen's y runs the other way: originY is 100 - 20 - 30 = 50, and the box's y range of 0
  // to 40 becomes 60 to 100. The box is not shifted by the point.
  Unidisp_WaspContext_getDc(nullptr, dc, screen, &p, &box, 30);
  EXPECT_EQ(dc->screen, screen);
  EXPECT_EQ(dc->originX, 10);
  EXPECT_EQ(dc->originY, 50);
  EXPECT_EQ(dc->clipBox.x0, 0);
  EXPECT_EQ(dc->clipBox.y0, 60);
  EXPECT_EQ(dc->clipBox.x1, 50);
  EXPECT_EQ(dc->clipBox.y1, 100);
  // Flipped, the y range is 50 to 130, and the screen cuts it to 100. The x range of -20 to 500 is
  // cut to 0 to 100.
  BoundingBox outside = {-20, -30, 500, 50};
  Unidisp_WaspContext_getDc(nullptr, dc, screen, &p, &outside, 30);
  EXPECT_EQ(dc->clipBox.x0, 0);
  EXPECT_EQ(dc->clipBox.y0, 50);
  EXPECT_EQ(dc->clipBox.x1, 100);
  EXPECT_EQ(dc->clipBox.y1, 100);
  Unidisp_WaspContext_setSuppressFuzzyRedraw(dc, 1);
  EXPECT_EQ(Unidisp_WaspContext_getSuppressFuzzyRedraw(dc), 1);
  Unidisp_WaspContext_destroy(dc);
  Unidisp_WaspContext_destroy(nullptr);
  // The drawing context only refers to the screen, which needs its own destroy call.
  Wasp_Screen_destroy(screen);
}

} // namespace
