// Builds tile, nine-patch and gradient fills from the bytes: a small source
// bitmap, a transform, margins, a tile mode and flags, drawn through figures
// as colour and alpha sources on a small screen, twice (the second draw
// from the cache) and once scrolled; and a gradient style made into a fill
// with its ramp. Engine memory must come back once the handles are gone.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "fuzz/fuzz_bytes.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/images/complex_fill.h"
#include "libraries/pixelcores/gradient.h"
#include "libraries/images/linearfill.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/rasteriser/rasteriser_slot.h"

namespace {

// The bitmaps that the fills draw from. LLVMFuzzerTestOneInput creates and destroys them; alpha
// stays null when the input asks for none.
struct Source {
  Wasp_Bitmap *colour;
  Wasp_Bitmap *alpha;
};

// Callback through which a fill gets its source. It lends the pointer and keeps ownership with the
// caller, so the bitmaps must outlive the draws. Without an alpha bitmap it still returns 0 and
// hands back null, which leaves that case to the fill.
int claim(void *data, Wasp_Bitmap **out, int isAlpha) {
  Source *s = (Source *)data;
  *out = isAlpha ? s->alpha : s->colour;
  return 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int err = KeldaTest_startEngine();
  // The rasteriser is initialised only if its slot shows no edge tuning yet, so an engine start
  // that already did it isn't repeated.
  if (err == 0 && Rasteriser_slot(KeldaTest_context())->edgeTuning == NULL) err = Wasp_initialise(KeldaTest_context());
  if (err == 0) err = ComplexFill_initialise(KeldaTest_context());
  return err;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 2048) return 0;
  Kelda_Context *ctx = KeldaTest_context();
  // Everything below is read from this one stream in order. Adding, removing or moving a read
  // changes what all later bytes of an existing input mean.
  FuzzBytes in = {data, size};
  // Taken before the first allocation, so that the comparison at the end covers the bitmaps and
  // the screen as well as the fills.
  size_t before = Pal_Mem_Test_allocatedBytes();
  // Both sides lie between 1 and 24, never 0: a byte of 23 gives 24, and 24 gives 1 again.
  int w = in.byte() % 24 + 1, h = in.byte() % 24 + 1;
  Source src = {NULL, NULL};
  Wasp_Screen *screen = NULL;
  // A nonzero result is a failure and stops the chain. The screen comes last, so on failure only
  // the bitmaps may exist, and those not reached are still null. The resolution is 0 when its byte
  // is a multiple of 4, otherwise 96.
  if (Wasp_Bitmap_create(&src.colour, w, h, Pixel_Format_b5g6r5, in.byte() % 4 ? 96 : 0) ||
      ((in.byte() & 1) && Wasp_Bitmap_create(&src.alpha, w, h, Pixel_Format_g8, 96)) ||
      Wasp_Screen_createAlphaAllocate(ctx, &screen, 40, 32, Pixel_Format_b5g6r5, 96, 0)) {
    Wasp_Bitmap_destroy(src.colour);
    Wasp_Bitmap_destroy(src.alpha);
    return 0;
  }
  for (int r = 0; r < h; r++) {
    // Multiplying by 257 repeats the byte in both halves of the pixel, so 0x12 becomes 0x1212; the
    // largest, 255, gives 65535 and still fits.
    for (int c = 0; c < w; c++) ((uint16_t *)(src.colour->pixels + r * src.colour->stride))[c] = (uint16_t)(in.byte() * 257);
    if (src.alpha) memset(src.alpha->pixels + r * src.alpha->stride, in.byte(), (size_t)w);
  }
  Wasp_Transform t = {in.word(), in.word(), in.word(), in.word(), in.word() % 4096, in.word() % 4096};
  // Arbitrary words seldom make a usable matrix, so half of the flag values choose plain scaling
  // instead. Its factors run from 1 << 12 to 256 << 12, a byte of 15 giving 0x10000, with offsets
  // from -128 to 127.
  if (in.byte() & 1) t = {(int32_t)(in.byte() + 1) << 12, 0, 0, (int32_t)(in.byte() + 1) << 12, (int8_t)in.byte(), (int8_t)in.byte()};
  int32_t margins[4] = {in.word(), in.word(), in.word(), in.word()};
  // Masked margins fall between 0 and 15, near the bitmap's own size; the others stay arbitrary
  // words.
  for (int i = 0; i < 4; i++)
    if (in.byte() & 1) margins[i] &= 15;
  // The 40 by 32 screen with each edge moved by -128 to 127. The box may come out inverted: 100
  // for the left edge and -100 for the right give 100 to -60.
  BoundingBox clip = {(int8_t)in.byte(), (int8_t)in.byte(), 40 + (int8_t)in.byte(), 32 + (int8_t)in.byte()};

  ComplexFill_TiledDesc tile;
  memset(&tile, 0, sizeof tile);
  tile.claim = claim;
  tile.userData = &src;
  tile.nominalResolution = (in.byte() & 1) ? 0x10000 : in.word();
  tile.transform = &t;
  tile.owner = ctx;
  tile.useResolution = in.byte() & 1;
  tile.tileMode = in.byte() & 1;
  tile.noDirect = in.byte() & 1;
  // The mask lets through bits 0 and 2 only, so flags is 0, 1, 4 or 5.
  tile.flags = in.byte() & 5;
  tile.clip = (in.byte() & 1) ? &clip : NULL;
  // Copied before any draw, while the handle is still zero from the memset, so the colour and
  // alpha fills each keep a cache handle of their own.
  ComplexFill_TiledDesc alphaTile = tile;
  ComplexFill_9PatchDesc patch;
  memset(&patch, 0, sizeof patch);
  patch.claim = claim;
  patch.userData = &src;
  patch.nominalResolution = tile.nominalResolution;
  patch.transform = &t;
  patch.owner = ctx;
  patch.margins = margins;
  patch.targetWidth = in.word() % 100000;
  patch.targetHeight = in.word() % 100000;

  Unidisp_WaspContext dc;
  memset(&dc, 0, sizeof dc);
  dc.screen = screen;
  Wasp_Figure fig;
  memset(&fig, 0, sizeof fig);
  fig.shapeKind = Wasp_FigureShape_Screen;
  fig.colourKind = Wasp_FigureSource_Provider;
  fig.alphaKind = Wasp_FigureSource_Provider;
  fig.alpha.provider.get = ComplexFill_AlphaTiled_create;
  fig.alpha.provider.release = ComplexFill_AlphaTiled_destroy;
  fig.alpha.provider.data = &alphaTile;
  // The descriptors live across all passes, which lets a later pass find what an earlier one
  // cached. The alpha source stays alphaTile throughout, while the colour source alternates
  // between tile and nine-patch.
  for (int pass = 0; pass < 3; pass++) {
    dc.originX = pass == 2 ? (int8_t)in.byte() : 0;
    dc.originY = pass == 2 ? (int8_t)in.byte() : 0;
    fig.colour.provider.get = ComplexFill_BitmapTiled_create;
    fig.colour.provider.release = ComplexFill_BitmapTiled_destroy;
    fig.colour.provider.data = &tile;
    Wasp_Figure_display(&fig, NULL, NULL, &dc);
    fig.colour.provider.get = ComplexFill_Bitmap9Patch_create;
    fig.colour.provider.release = ComplexFill_Bitmap9Patch_destroy;
    fig.colour.provider.data = &patch;
    Wasp_Figure_display(&fig, NULL, NULL, &dc);
  }
  // The cached fills have to be let go before the final count, or their memory would look like a
  // leak.
  ComplexFill_CacheHandle_invalidate(tile.handle);
  ComplexFill_CacheHandle_invalidate(alphaTile.handle);
  ComplexFill_CacheHandle_invalidate(patch.handle);

  // A gradient style from the rest.
  Gradient_Style *style = NULL;
  // Between 2 and 20 stops: a byte of 18 gives 20, and 19 gives 2.
  if (Gradient_Style_create(&style, in.byte() % 19 + 2) == 0) {
    style->kind = in.byte() % 3;
    for (int i = 0; i < 4; i++) style->geometry[i] = in.word();
    style->scaled = in.byte() & 1;
    // The stops go in as read, neither sorted nor clamped, so the ramp is also built from
    // positions out of order.
    for (int i = 0; i < style->count; i++) {
      Gradient_Stop s = {in.word(), (uint32_t)in.word()};
      Gradient_StyleStops_fill(style, i, &s);
    }
    BoundingBox box = {in.word() % 5000, in.word() % 5000, 0, 0};
    box.x1 = box.x0 + in.word() % 5000;
    box.y1 = box.y0 + in.word() % 5000;
    Gradient_Fill *fill = NULL;
    if (Gradient_Fill_create(&fill, style, &box) == 0) {
      // Drawn as a colour and an alpha gradient, then scrolled.
      ComplexFill_LinearDesc lin;
      memset(&lin, 0, sizeof lin);
      // The ramp and the transform are borrowed from fill, so it is destroyed only after the draws
      // and after both handles are invalidated.
      lin.ramp = fill->ramp;
      lin.transform = &fill->transform;
      lin.owner = ctx;
      lin.nominalResolution = (in.byte() & 1) ? 0x10000 : in.word();
      lin.useResolution = in.byte() & 1;
      lin.shape = in.byte();
      ComplexFill_LinearDesc linAlpha = lin;
      fig.colour.provider.get = ComplexFill_LinearBitmap_create;
      fig.colour.provider.release = ComplexFill_LinearBitmap_destroy;
      fig.colour.provider.data = &lin;
      fig.alpha.provider.get = ComplexFill_LinearAlpha_create;
      fig.alpha.provider.release = ComplexFill_LinearAlpha_destroy;
      fig.alpha.provider.data = &linAlpha;
      // Only originX is set here; originY keeps the value from the last tiled pass.
      for (int pass = 0; pass < 2; pass++) {
        dc.originX = pass ? (int8_t)in.byte() : 0;
        Wasp_Figure_display(&fig, NULL, NULL, &dc);
      }
      ComplexFill_CacheHandle_invalidate(lin.handle);
      ComplexFill_CacheHandle_invalidate(linAlpha.handle);
      Gradient_Fill_destroy(fill);
    }
    Gradient_Style_destroy(style);
  }
  Wasp_Screen_destroy(screen);
  Wasp_Bitmap_destroy(src.colour);
  Wasp_Bitmap_destroy(src.alpha);
  // The comparison is exact: one byte more or less aborts. Whatever an input allocates must be
  // released above this line.
  if (Pal_Mem_Test_allocatedBytes() != before) abort();
  return 0;
}
