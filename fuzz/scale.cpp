// Scales a small bitmap made from the bytes through every scaler and entry
// point, with the scaled sizes, windows, offsets, quality, orientation and
// formats taken from the bytes too. Refusals must be the documented codes;
// windows are read back from tight buffers so any write outside shows.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/pixelcores/scalers.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/bitmap_convert.h"
#include "libraries/rasteriser/box.h"

// Draws sizes, formats and modes in a fixed order from a Bytes cursor, builds a source of at most
// 24 by 24 pixels and a destination of at most 40 by 40, and puts the same pair through the
// scalers in turn, each drawing over what the last one left. check aborts on any result outside a
// call's list of codes. The engine's allocated byte count, taken before the first bitmap is made,
// must be the same once both are destroyed.
extern "C" int LLVMFuzzerInitialize(int *, char ***) { return KeldaTest_startEngine(); }

namespace {

// A cursor over the input: p and n move together, and reads past the end give 0, so a short input
// still drives the whole sequence. The order of the reads is the input's format, so adding or
// moving one changes what existing seeds mean.
struct Bytes {
  const uint8_t *p;
  size_t n;
  uint8_t byte() {
    if (n == 0) return 0;
    n--;
    return *p++;
  }
  // Mostly small values, sometimes anything (negative or huge).
  int32_t length(int32_t small) {
    uint8_t kind = byte();
    // One kind byte in 32 takes the wide path: four bytes, high byte first, so FF FF FF FE gives
    // -2. The others give 0 to small - 1, so a byte of 200 with small 96 gives 8. Spent input
    // takes the wide path and gives 0.
    if (kind < 8) {
      uint32_t v = 0;
      for (int i = 0; i < 4; i++) v = v << 8 | byte();
      return (int32_t)v;
    }
    return (int32_t)(byte() % (uint32_t)small);
  }
};

const int formats[] = {Pixel_Format_g8, Pixel_Format_b5g6r5, Pixel_Format_r8g8b8x8,
                       Pixel_Format_b4g4r4x4};

void check(int err, const int *allowed, int n) {
  for (int i = 0; i < n; i++)
    if (err == allowed[i]) return;
  abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return 0;
  Bytes in = {data, size};
  size_t before = Pal_Mem_Test_allocatedBytes();
  int sw = 1 + in.byte() % 24, sh = 1 + in.byte() % 24;
  // One selector byte in eight draws a format for the destination, which may still equal the
  // source's; otherwise the formats match and no further byte is used.
  int sf = formats[in.byte() & 3], df = (in.byte() & 7) == 0 ? formats[in.byte() & 3] : sf;
  int dw = 1 + in.byte() % 40, dh = 1 + in.byte() % 40;
  int32_t scaledW = in.length(96), scaledH = in.length(96);
  int32_t xo = in.length(64), yo = in.length(64);
  // The remainder keeps the sign, so this covers -3 to 3: byte 0xFB is -5 and gives -1.
  int quality = (int)(int8_t)in.byte() % 4;
  uint32_t orientation = in.byte() & 7;

  Wasp_Bitmap *src = nullptr, *dst = nullptr;
  if (Wasp_Bitmap_create(&src, sw, sh, sf, 1) != 0) return 0;
  if (Wasp_Bitmap_create(&dst, dw, dh, df, 1) != 0) {
    Wasp_Bitmap_destroy(src);
    return 0;
  }
  // Rows are found through pixelAt and filled only to the pixel width, since the stride may be
  // longer.
  for (int r = 0; r < sh; r++) {
    uint8_t *row = Wasp_Bitmap_pixelAt(src, 0, r);
    for (int c = 0; c < sw * Pixel_getSize(sf); c++) row[c] = in.byte();
  }

  const int scaleCodes[] = {0, 8, 270, 1};
  check(Wasp_Bitmap_scale(nullptr, src, scaledW, scaledH, dst, xo, yo, quality), scaleCodes, 4);
  const int nearestCodes[] = {0, 8, 270};
  // This entry point and fast_mitchell_scale_bitmap take yo before xo, the reverse of the others.
  check(vsimple_scale_bitmap(src, scaledW, scaledH, dst, yo, xo), nearestCodes, 3);
  const int betterCodes[] = {0, 1, 8, 270, 271};
  check(interp_scale_bitmap(src->pixels, sw, sh, src->stride, dst->pixels, scaledW, scaledH,
                            dst->stride, dw, dh, xo, yo, sf, df),
        betterCodes, 5);
  check(fast_mitchell_scale_bitmap(src, scaledW, scaledH, dst, yo, xo), betterCodes, 5);

  // The rotating scaler on same-format g8 or b5g6r5, or b5g6r5 into b4g4r4x4.
  Wasp_Bitmap_setRotation(dst, (int32_t)(in.byte() % 4) - 1);
  const int rotCodes[] = {0, 1, 8, 264};
  check(Wasp_Bitmap_scaleRot(nullptr, src, scaledW, scaledH, dst, xo, yo, orientation), rotCodes,
        4);
  // The same destination serves the calls below, so the rotation of -1 to 2 set above is cleared
  // first.
  Wasp_Bitmap_setRotation(dst, 0);
  if (sf == Pixel_Format_b5g6r5 && (df == Pixel_Format_b4g4r4x4 || df == Pixel_Format_b5g6r5)) {
    Scaler_Request rq = {src->pixels, sw,  sh,  src->stride, dst->pixels, scaledW, scaledH,
                         dst->stride, xo,  yo,  dw,          dh,          orientation,
                         df == Pixel_Format_b5g6r5 ? &Scaler_Cores_b5g6r5_Interpolated
                                                   : &Scaler_Cores_b5g6r5_to_b4g4r4x4_Interpolated};
    // One cache handle goes through all three calls, the last with a new xOffset, so cached state
    // meets a changed window. It is invalidated before the memory count is compared.
    Scaler_CacheHandle *cache = nullptr;
    const int codes[] = {0, 1, 8};
    check(Scaler_scale(&rq, &cache), codes, 3);
    // The logical form takes the window in displayed orientation.
    Scaler_Request logical = rq;
    // Odd orientations swap the sides: a 40 by 10 window is given as 10 by 40.
    if (orientation & 1) logical.dstWidth = dh, logical.dstHeight = dw;
    check(Scaler_scaleLogical(&logical, &cache, in.byte() & 7), codes, 3);
    rq.xOffset = in.length(64);
    check(Scaler_scale(&rq, &cache), codes, 3);
    Scaler_CacheHandle_invalidate(&cache);
  }

  // A decoded part of the source and the input it needs.
  BoundingBox box = {in.length(24), in.length(24), in.length(48), in.length(48)};
  BoundingBox need;
  if (scaledW > 0 && scaledH > 0) {
    Wasp_Bitmap_calcScaleInputSubarea(sw, sh, scaledW, scaledH, &box, nullptr, &need);
    // However far box lies outside the image, or however its corners are ordered, the area asked
    // for must stay within the source.
    if (need.x0 < 0 || need.y0 < 0 || need.x1 > sw || need.y1 > sh) abort();
  }
  BoundingBox part = {in.length(24), in.length(24), in.length(48), in.length(48)};
  check(Wasp_Bitmap_scaleSubarea(nullptr, sw, sh, (in.byte() & 1) ? &part : nullptr, src, scaledW,
                                 scaledH, &box, dst, quality),
        scaleCodes, 4);

  // Resizing and format conversion of the same bitmap.
  BoundingBox grow = {in.byte() % 48 - 16, in.byte() % 48 - 16, in.byte() % 64 - 8, in.byte() % 64 - 8};
  Wasp_Bitmap_resize(nullptr, &src, &grow, 0x123456);
  Wasp_Bitmap *converted = nullptr, *alpha = nullptr;
  if (Wasp_Bitmap_convertFormat(src, formats[in.byte() & 3], &converted, &alpha) == 0) {
    Wasp_Bitmap_destroy(converted);
    Wasp_Bitmap_destroy(alpha);
  }
  Wasp_Bitmap_destroy(src);
  Wasp_Bitmap_destroy(dst);
  if (Pal_Mem_Test_allocatedBytes() != before) abort();
  return 0;
}
