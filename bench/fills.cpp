// Tiles (repeat, mirror, smoothed), nine-patches, gradients and the
// complex-fill cache on a 256 x 256 tile and a 1024 x 600 screen of b5g6r5,
// beside pixman's REPEAT_NORMAL and REPEAT_REFLECT with the same transform,
// pixman's linear and radial gradients into r5g6b5, and memset as the floor.
// Arguments: {size} with 0 the tile and 1 the screen; the tiles also
// {mode}: 0 repeat, 1 mirror, 2 repeat smoothed; the gradients {kind}: 0
// linear, 1 circular (radial), 2 square, and ours {dither}.
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <string.h>

#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/images/complex_fill.h"
#include "libraries/pixelcores/gradient.h"
#include "libraries/images/linearfill.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/tile.h"

namespace {

// The benchmarks' first argument indexes this table unchecked, so the registrations at the end
// must keep it to 0 or 1.
struct Size {
  int w, h;
} const sizes[2] = {{256, 256}, {1024, 600}};

// A 48 x 40 source, scaled by 1.5 and turned slightly: the common case of a
// texture fill that is neither axis-aligned nor unit.
const Wasp_Transform kTransform = {0x17E00, 0x1000, -0x1000, 0x17E00, 7, 3};

// The caller owns the bitmap and must destroy it. The pattern gives each of the 1920 pixels its
// own value without wrapping: the last one is 39 * 1543 + 47 * 97 = 64736, still below 65536.
Wasp_Bitmap *source() {
  Wasp_Bitmap *s = nullptr;
  Wasp_Bitmap_create(&s, 48, 40, Pixel_Format_b5g6r5, 96);
  for (int r = 0; r < 40; r++)
    for (int c = 0; c < 48; c++)
      ((uint16_t *)(s->pixels + r * s->stride))[c] = (uint16_t)(r * 1543 + c * 97);
  return s;
}

void BM_Tile(benchmark::State &state) {
  Size z = sizes[state.range(0)];
  Wasp_Bitmap *src = source(), *dst = nullptr;
  Wasp_Bitmap_create(&dst, z.w, z.h, Pixel_Format_b5g6r5, 96);
  int mode = (int)state.range(1);
  for (auto _ : state) {
    // Mode 0 clears both flags, 1 sets only the mirror flag and 2 only the smoothing flag, so
    // mirrored and smoothed tiling are not timed together.
    int err = Wasp_Bitmap_tile(src, dst, &kTransform, 0, 0, mode == 1, mode == 2);
    benchmark::DoNotOptimize(err);
  }
  // Counts destination bytes at two per pixel, 131072 a pass for the tile. The memset and pixman
  // benchmarks count the same way, which makes their rates comparable.
  state.SetBytesProcessed(state.iterations() * (int64_t)z.w * z.h * 2);
  Wasp_Bitmap_destroy(src);
  Wasp_Bitmap_destroy(dst);
}

void BM_PixmanTile(benchmark::State &state) {
  Size z = sizes[state.range(0)];
  Wasp_Bitmap *src = source();
  std::vector<uint16_t> dst((size_t)z.w * z.h);
  // pixman takes the stride in bytes and wants it to be a multiple of four. The destination's z.w
  // * 2 gives 512 or 2048; an odd width would break that rule.
  pixman_image_t *s = pixman_image_create_bits(PIXMAN_r5g6b5, 48, 40, (uint32_t *)src->pixels,
                                               src->stride);
  pixman_image_t *d = pixman_image_create_bits(PIXMAN_r5g6b5, z.w, z.h, (uint32_t *)dst.data(),
                                               z.w * 2);
  // Figure to source, as pixman samples: the inverse of the fill's transform.
  pixman_transform_t t;
  pixman_transform_init_identity(&t);
  // The 16.16 factors become doubles: 0x17E00 / 65536 = 1.4921875 and 0x1000 / 65536 = 0.0625. The
  // offsets 7 and 3 are written out again here, so a change to those in kTransform must be
  // repeated or the two tilers draw different figures.
  pixman_f_transform_t f = {{{(double)kTransform.a / 65536, (double)kTransform.c / 65536, 7},
                             {(double)kTransform.b / 65536, (double)kTransform.d / 65536, 3},
                             {0, 0, 1}}};
  pixman_f_transform_t inv;
  pixman_f_transform_invert(&inv, &f);
  pixman_transform_from_pixman_f_transform(&t, &inv);
  pixman_image_set_transform(s, &t);
  int mode = (int)state.range(1);
  // Smoothed mode keeps the plain repeat and changes only the filter below, matching the flags
  // BM_Tile passes.
  pixman_image_set_repeat(s, mode == 1 ? PIXMAN_REPEAT_REFLECT : PIXMAN_REPEAT_NORMAL);
  pixman_image_set_filter(s, mode == 2 ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr, 0);
  for (auto _ : state)
    pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, z.w, z.h);
  state.SetBytesProcessed(state.iterations() * (int64_t)z.w * z.h * 2);
  // These images only wrap pixels held elsewhere: unref frees the wrappers, while src and the
  // vector keep their own memory until afterwards.
  pixman_image_unref(s);
  pixman_image_unref(d);
  Wasp_Bitmap_destroy(src);
}

void BM_NinePatch(benchmark::State &state) {
  Size z = sizes[state.range(0)];
  Wasp_Bitmap *src = source(), *dst = nullptr;
  Wasp_Bitmap_create(&dst, z.w, z.h, Pixel_Format_b5g6r5, 96);
  // The last two values are the destination's own size, so the patch is stretched to the whole
  // bitmap that the byte count assumes.
  Wasp_NinePatch p = {8, 8, 6, 6, z.w, z.h};
  for (auto _ : state) {
    int err = Wasp_Bitmap_9patch(src, dst, nullptr, 0, 0, &p);
    benchmark::DoNotOptimize(err);
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)z.w * z.h * 2);
  Wasp_Bitmap_destroy(src);
  Wasp_Bitmap_destroy(dst);
}

void BM_Memset(benchmark::State &state) {
  Size z = sizes[state.range(0)];
  std::vector<uint16_t> dst((size_t)z.w * z.h);
  for (auto _ : state) {
    // memset counts bytes and size() counts 16-bit pixels, hence the doubling.
    memset(dst.data(), 0x5A, dst.size() * 2);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)z.w * z.h * 2);
}

// Hands out the bitmap given as userData without copying it, so the benchmark remains its owner
// and must keep it alive while the descriptor is in use.
int claimSource(void *data, Wasp_Bitmap **out, int) {
  *out = (Wasp_Bitmap *)data;
  return 0;
}

// A complex fill drawn again over the same area (a hit) or over a new one
// each time (a miss: render, and no caching after four).
void BM_ComplexFill(benchmark::State &state) {
  Size z = sizes[state.range(0)];
  bool hit = state.range(1) != 0;
  Kelda_Context *ctx = KeldaTest_context();
  ComplexFill_initialise(ctx);
  Wasp_Screen *screen = nullptr;
  Wasp_Screen_createAlphaAllocate(ctx, &screen, z.w, z.h, Pixel_Format_b5g6r5, 96, 0);
  Wasp_Bitmap *src = source();
  // The descriptor lives outside the loop so that its handle carries over from one pass to the
  // next.
  ComplexFill_TiledDesc d = {};
  d.claim = claimSource;
  d.userData = src;
  d.transform = &kTransform;
  d.owner = ctx;
  int32_t shift = 0;
  for (auto _ : state) {
    // Both boxes are rebuilt each pass because they go in by non-const pointer; a change made to
    // them by the call cannot leak into the next pass.
    BoundingBox area = {0, 0, z.w, z.h}, extent = area;
    // Misses run through origins 1, 2, ... 63, 0, 1, so neighbouring passes always differ and an
    // origin returns only after 64 passes.
    int32_t origin = hit ? 0 : (shift = (shift + 1) % 64);
    int format = 0;
    Wasp_Bitmap *b = nullptr;
    ComplexFill_BitmapTiled_create(&d, &format, &b, &area, &extent, origin, 0, screen, 96);
    ComplexFill_BitmapTiled_destroy(&d, b);
  }
  // The handle is dropped while the source, screen and context it was used with still exist;
  // finalising the context comes last.
  ComplexFill_CacheHandle_invalidate(d.handle);
  Wasp_Bitmap_destroy(src);
  Wasp_Screen_destroy(screen);
  ComplexFill_finalise(ctx);
}

// Red, green, blue over half the area's width.
Wasp_Bitmap *gradientRamp() {
  // Stop positions run from 0 to 255, so 128 puts green about halfway, as 0.5 does in the pixman
  // version.
  Gradient_StopList list = {3, {{0, Gradient_rampWord(255, 0, 0, 255)},
                                {128, Gradient_rampWord(0, 255, 0, 255)},
                                {255, Gradient_rampWord(0, 0, 255, 255)}}};
  Wasp_Bitmap *ramp = nullptr;
  if (Gradient_makeBitmap(&ramp, &list, 1) != 0) return nullptr;
  Gradient_fillBitmap(ramp, &list, 1);
  return ramp;
}

void BM_Gradient(benchmark::State &state) {
  Size z = sizes[state.range(0)];
  int kind = (int)state.range(1), dither = (int)state.range(2);
  Wasp_Bitmap *ramp = gradientRamp(), *dst = nullptr;
  Wasp_Bitmap_create(&dst, z.w, z.h, Pixel_Format_b5g6r5, 96);
  // For the 256-pixel tile this is 4 * 128 = 512, four units to a pixel. The fill takes it twice,
  // giving both axes the same scale.
  int32_t length = 4 * (z.w / 2); // one ramp length: half the width
  for (auto _ : state) {
    // Kind 1 leaves both kind flags false, which selects the circular gradient.
    int err = ComplexFill_linearFill(dst, length, 0, 0, length, 0, 0, 0, 0, ramp, kind == 0,
                                     dither, kind == 2);
    benchmark::DoNotOptimize(err);
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)z.w * z.h * 2);
  Wasp_Bitmap_destroy(ramp);
  Wasp_Bitmap_destroy(dst);
}

void BM_PixmanGradient(benchmark::State &state) {
  Size z = sizes[state.range(0)];
  std::vector<uint16_t> dst((size_t)z.w * z.h);
  pixman_image_t *d = pixman_image_create_bits(PIXMAN_r5g6b5, z.w, z.h, (uint32_t *)dst.data(),
                                               z.w * 2);
  pixman_gradient_stop_t stops[3] = {{pixman_double_to_fixed(0), {0xFFFF, 0, 0, 0xFFFF}},
                                     {pixman_double_to_fixed(0.5), {0, 0xFFFF, 0, 0xFFFF}},
                                     {pixman_double_to_fixed(1), {0, 0, 0xFFFF, 0xFFFF}}};
  pixman_image_t *g;
  if (state.range(1) == 0) {
    pixman_point_fixed_t p1 = {0, 0}, p2 = {pixman_int_to_fixed(z.w / 2), 0};
    g = pixman_image_create_linear_gradient(&p1, &p2, stops, 3);
  } else {
    pixman_point_fixed_t c = {0, 0};
    // Both circles share the top left corner as centre, with radii 0 and half the width, so the
    // screen shows a quarter of the disc.
    g = pixman_image_create_radial_gradient(&c, &c, 0, pixman_int_to_fixed(z.w / 2), stops, 3);
  }
  // The ramp ends at half the width. Padding continues its last colour, blue, over the rest; with
  // pixman's default of no repeat that area would come out black.
  pixman_image_set_repeat(g, PIXMAN_REPEAT_PAD);
  for (auto _ : state)
    pixman_image_composite32(PIXMAN_OP_SRC, g, nullptr, d, 0, 0, 0, 0, 0, 0, z.w, z.h);
  state.SetBytesProcessed(state.iterations() * (int64_t)z.w * z.h * 2);
  pixman_image_unref(g);
  pixman_image_unref(d);
}

// Shared by both tile benchmarks so that each of ours has a pixman run with the same arguments,
// from {0, 0} to {1, 2}.
void tileArgs(benchmark::internal::Benchmark *b) {
  for (int size = 0; size < 2; size++)
    for (int mode = 0; mode < 3; mode++) b->Args({size, mode});
}

} // namespace

BENCHMARK(BM_Tile)->Apply(tileArgs);
BENCHMARK(BM_PixmanTile)->Apply(tileArgs);
BENCHMARK(BM_NinePatch)->DenseRange(0, 1);
BENCHMARK(BM_Gradient)->ArgsProduct({{0, 1}, {0, 1, 2}, {0, 1}});
// Only kinds 0 and 1 are registered: the function draws any nonzero kind as radial, so a 2 would
// not give a square gradient.
BENCHMARK(BM_PixmanGradient)->ArgsProduct({{0, 1}, {0, 1}});
BENCHMARK(BM_Memset)->DenseRange(0, 1);
// The second argument is 0 for misses and 1 for hits.
BENCHMARK(BM_ComplexFill)->ArgsProduct({{0, 1}, {0, 1}});
