// Runs one transition module chosen by the bytes: its parameter word,
// picture sizes up to 64, optional masks, the screen's rotation and the
// drawing context's origin and clip, then a sequence of setProgress,
// advance and skip calls, and destroy. Creation must answer a documented
// code, nothing may be drawn outside the screen (the sanitizers watch) and
// engine memory must not grow.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"
#include "ui/animation/transitions/transition_common.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return KeldaTest_startEngine(); }

namespace {

// Once the bytes run out every read gives 0, so a short input still yields a full set of
// parameters.
struct Bytes {
  const uint8_t *p;
  size_t n;
  uint8_t byte() {
    if (n == 0) return 0;
    n--;
    return *p++;
  }
  uint32_t word() { return (uint32_t)byte() | (uint32_t)byte() << 8 | (uint32_t)byte() << 16 | (uint32_t)byte() << 24; }
};

void expect(bool ok) {
  if (!ok) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return 0;
  Bytes in = {data, size};
  // Taken before the first allocation here, so the check at the end also covers runs where a
  // bitmap, the screen or the module could not be created.
  size_t before = Pal_Mem_Test_allocatedBytes();
  Kelda_Context *ctx = KeldaTest_context();
  int id = in.byte() % 7;
  uint32_t parameter = in.word();
  int steps = in.byte() % 70;
  int w = in.byte() % 65, h = in.byte() % 65;
  uint8_t flags = in.byte();
  bool inMask = flags & 1, outMask = flags & 2, screenAlpha = flags & 4, clip = flags & 8;
  int32_t rotations[4] = {0, 1, 2, -1};
  int32_t rotation = rotations[(flags >> 4) & 3];
  // The side exceeds the larger picture dimension by 1 to 16: w 64, h 10 and a byte of 20 give 1 +
  // 64 + 4 = 69.
  int S = 1 + (w > h ? w : h) + in.byte() % 16;
  Wasp_Bitmap *bitmaps[4] = {};
  // Stays true when either dimension is 0: the module is then created with null pictures and
  // masks.
  bool made = true;
  if (w > 0 && h > 0) {
    // Slots 0 and 1 hold the pictures, 2 and 3 their masks. The chain stops at the first failure,
    // and whatever was made stays in the array for the loop at the end to destroy.
    made = Wasp_Bitmap_create(&bitmaps[0], w, h, Pixel_Format_b5g6r5, 96) == 0 &&
           Wasp_Bitmap_create(&bitmaps[1], w, h, Pixel_Format_b5g6r5, 96) == 0 &&
           (!inMask || Wasp_Bitmap_create(&bitmaps[2], w, h, Pixel_Format_g8, 96) == 0) &&
           (!outMask || Wasp_Bitmap_create(&bitmaps[3], w, h, Pixel_Format_g8, 96) == 0);
    // Each row is filled with one input byte, across w pixels of the bitmap's own format.
    for (Wasp_Bitmap *b : bitmaps)
      if (b != nullptr)
        for (int y = 0; y < h; y++) memset(b->pixels + (ptrdiff_t)y * b->stride, in.byte(), (size_t)w * Pixel_getSize(b->format));
  }
  Wasp_Screen *screen = nullptr;
  Unidisp_WaspContext *dc = Unidisp_WaspContext_create();
  if (made && dc != nullptr &&
      (screenAlpha ? Wasp_Screen_createAlphaAllocate(ctx, &screen, S, S, Pixel_Format_b5g6r5, 96, Pixel_Format_g8)
                   : Wasp_Screen_createAlphaAllocate(ctx, &screen, S, S, Pixel_Format_b5g6r5, 96, 0)) == 0) {
    Wasp_Screen_setRotation(screen, rotation);
    dc->screen = screen;
    dc->originX = in.byte() % (S + 1);
    dc->originY = in.byte() % (S + 1);
    if (clip) {
      // The first two values span -128..127 and the last two 0..79, so a start may lie beyond its
      // end, as with 100 and 20.
      dc->clipBox = {(int8_t)in.byte(), (int8_t)in.byte(), in.byte() % 80, in.byte() % 80};
      dc->clip = &dc->clipBox;
    } else {
      dc->clip = nullptr;
    }
    const FluxModule *m = FluxTransition_ops(id);
    void *instance = nullptr;
    // Each picture is passed with its mask after it, hence the index order 0, 2, 1, 3.
    int rc = m->create(&instance, parameter, steps, nullptr, bitmaps[0], bitmaps[2], bitmaps[1], bitmaps[3],
                       nullptr, nullptr, w, h, w, h, ctx);
    expect(rc == 0 || rc == 1 || rc == 8);
    // An instance must exist exactly when creation succeeds, so a failed create leaves nothing to
    // destroy.
    expect((rc == 0) == (instance != nullptr));
    if (rc == 0) {
      // At most 12 calls, fewer when the input runs out. Operation bytes 0..127 set the progress,
      // 128..199 advance and 200..255 skip.
      for (int k = 0; k < 12 && in.n > 0; k++) {
        uint8_t op = in.byte();
        // The progress is a signed 16-bit value times 3, so it runs from -98304 to 98301, negative
        // values included.
        if (op < 128)
          m->setProgress(instance, ctx, (int32_t)((int64_t)(int16_t)(in.byte() | in.byte() << 8) * 3), dc);
        else if (op < 200)
          m->advance(instance, ctx, dc);
        else
          m->skip(instance, ctx);
      }
      m->destroy(instance, ctx);
    }
  }
  Unidisp_WaspContext_destroy(dc);
  Wasp_Screen_destroy(screen);
  for (Wasp_Bitmap *b : bitmaps) Wasp_Bitmap_destroy(b);
  expect(Pal_Mem_Test_allocatedBytes() == before);
  return 0;
}
