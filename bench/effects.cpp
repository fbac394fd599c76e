// Finishing effects on a 1024 × 600 screen: convolution (blur, blur11 and a
// smeared blur) on g8 and b5g6r5, the two blend cores, source-over
// compositing and run-length image drawing against plotting its source
// bitmap through a figure. Beside them: pixman's separable convolution on
// the same size, pixman OVER with a constant mask (a cross-fade), pixman
// OVER for compositing (premultiplied conversion outside the timing) and
// memcpy of the output as the floor. Bytes processed are the output's.
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <string.h>

#include <random>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/pixelcores/convolve.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/squim.h"
#include "libraries/rasteriser/wasp.h"

namespace {

// Rows of 1024, 2048 or 4096 bytes are all multiples of 4, which pixman demands of a row stride.
// noise() has the 1024 written out as its ramp length, so a change of W must be made there too.
const int W = 1024, H = 600;

// A fixed seed gives the same bytes on every run. The smooth form climbs from 0 to 255 over 1024
// bytes with 0 to 7 of noise added; near the top it wraps, as 255 + 7 = 262 is stored as 6. In g8
// that is one ramp to a row, in b5g6r5 two.
std::vector<uint8_t> noise(size_t n, int seed, bool smooth) {
  std::vector<uint8_t> v(n);
  std::mt19937 rng(seed);
  for (size_t i = 0; i < n; i++) v[i] = smooth ? (uint8_t)((i % 1024) / 4 + (rng() & 7)) : (uint8_t)rng();
  return v;
}

// The vector must hold H full rows of the format. Callers keep it in place and at its size until
// the bitmap is destroyed.
Wasp_Bitmap *wrap(std::vector<uint8_t> &bytes, int format) {
  Wasp_Bitmap *b = nullptr;
  Wasp_Bitmap_createFromPaddedBlock(&b, W, H, format, 1, bytes.data(),
                                    W * Pixel_getSize(format));
  return b;
}

// {kernel: 0 blur, 1 blur11, 2 blur11 after smear 3; format 1 or 5}
void BM_Convolve(benchmark::State &state) {
  int kernel = (int)state.range(0), format = (int)state.range(1);
  size_t bytes = (size_t)W * H * Pixel_getSize(format);
  std::vector<uint8_t> in = noise(bytes, 1, true), out(bytes);
  // Only bytes above 200 survive. The ramp adds at most 7, so these all lie in columns 776 and up
  // of a g8 row, leaving a ragged band near the right edge.
  if (kernel == 2)
    for (auto &v : in) v = v > 200 ? v : 0; // a sparse shape to grow
  Wasp_Bitmap *a = wrap(in, format), *b = wrap(out, format);
  Convolve *c = nullptr;
  // Kernels 1 and 2 share the same standard convolution; they differ in the smear of 3 passed
  // below and in the input.
  Convolve_createStandard(kernel == 0 ? 0 : 1, &c);
  for (auto _ : state) {
    Convolve_smearedBitmap(c, a, b, kernel == 2 ? 3 : 0, 255);
    // Makes the compiler treat the output as read, so the writes can't be dropped.
    benchmark::ClobberMemory();
  }
  Convolve_destroy(c);
  Wasp_Bitmap_destroy(a);
  Wasp_Bitmap_destroy(b);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes);
  const char *names[] = {"blur", "blur11", "smear3+blur11"};
  state.SetLabel(std::string(names[kernel]) + (format == 1 ? " g8" : " b5g6r5"));
  if (kernel == 2 && format != 1) state.SkipWithError("smear is g8 only");
}
// The product also yields the smear on b5g6r5, which is reported as an error in place of a time.
BENCHMARK(BM_Convolve)
    ->ArgsProduct({{0, 1, 2}, {1, 5}})
    ->Unit(benchmark::kMicrosecond);

// pixman's separable convolution (Gaussian, no scaling) on the same size.
void BM_PixmanConvolve(benchmark::State &state) {
  int format = (int)state.range(0);
  int size = format == 1 ? 1 : 2;
  size_t bytes = (size_t)W * H * size;
  // Same seed and shape as in BM_Convolve, so both libraries blur identical bytes.
  std::vector<uint8_t> in = noise(bytes, 1, true), out(bytes);
  // pixman names channels from the high bits down, so its r5g6b5 stands in for format 5.
  pixman_format_code_t pf = format == 1 ? PIXMAN_a8 : PIXMAN_r5g6b5;
  pixman_image_t *src = pixman_image_create_bits(pf, W, H, (uint32_t *)in.data(), W * size);
  pixman_image_t *dst = pixman_image_create_bits(pf, W, H, (uint32_t *)out.data(), W * size);
  int n = 0;
  // A scale of one with an impulse as the sampling kernel leaves the plain Gaussian, and zero
  // subsample bits mean a single phase. n receives the number of values, which the filter call
  // needs.
  pixman_fixed_t *params = pixman_filter_create_separable_convolution(
      &n, pixman_fixed_1, pixman_fixed_1, PIXMAN_KERNEL_GAUSSIAN, PIXMAN_KERNEL_GAUSSIAN,
      PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_IMPULSE, 0, 0);
  pixman_image_set_filter(src, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n);
  // Repeats the edge pixels outwards; by default pixels outside the image count as transparent and
  // would darken the border.
  pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
  // pixman_image_set_filter has taken its own copy, and the array is the caller's to free.
  free(params);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, W, H);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes);
  state.SetLabel(format == 1 ? "pixman gaussian g8" : "pixman gaussian b5g6r5");
}
BENCHMARK(BM_PixmanConvolve)->Arg(1)->Arg(5)->Unit(benchmark::kMicrosecond);

// {0 fast blend w = 12, 1 exact blend x = 1.5, 2 pixman OVER with a constant
// mask of 12/32, 3 memcpy}
void BM_Blend(benchmark::State &state) {
  int kind = (int)state.range(0);
  size_t bytes = (size_t)W * H * 2;
  std::vector<uint8_t> a = noise(bytes, 2, false), b = noise(bytes, 3, false), out(bytes);
  Wasp_Bitmap *A = wrap(a, 5), *B = wrap(b, 5), *O = wrap(out, 5);
  // The fast tables use all 512 entries, 256 for each byte of a pixel. The exact ones need only
  // 64, enough for a 6-bit green.
  std::vector<int32_t> f(512), s(512);
  // Spreads a pixel's three channels, times t, over one 32-bit word: green from bit 0, the low
  // 5-bit channel from bit 11, the high one from bit 22. For t = 12 the low byte 0x41 gives 24 +
  // 24576: green 2 and low channel 1, each times 12. The constant adds 8 to each field, so two
  // tables together add 16, half of 32, for rounding. Unsigned arithmetic is needed because the
  // top field reaches bit 31.
  auto fast = [](std::vector<int32_t> &v, uint32_t t) {
    for (uint32_t k = 0; k < 256; k++) {
      v[k] = (int32_t)(((t * (k & 0xE0)) >> 5) + t * (k & 0x1F) * 2048);
      v[256 + k] = (int32_t)(t * (k & 7) * 8 + ((t * (k & 0xF8)) << 19) + 0x02004008);
    }
  };
  // The weights must add up to 32. Full green then sums to 63 * 32 + 16 = 2032, just below the
  // 2048 where it would run into the next channel.
  if (kind == 0) fast(f, 20), fast(s, 12);
  // The factors are -0.5 and 1.5 in 16.16 and add up to one, so equal inputs are kept: for 10,
  // -327680 + 983040 is 10 * 65536. The result can leave the channel's range when the inputs
  // differ.
  if (kind == 1)
    for (int i = 0; i < 64; i++) f[i] = i * (65536 - 0x18000), s[i] = i * 0x18000;
  Blend_Tables t = {f.data(), s.data()};
  pixman_image_t *pa = pixman_image_create_bits(PIXMAN_r5g6b5, W, H, (uint32_t *)b.data(), W * 2);
  pixman_image_t *po = pixman_image_create_bits(PIXMAN_r5g6b5, W, H, (uint32_t *)out.data(), W * 2);
  // Only alpha counts in the mask: 12 * 65535 / 32 is 24575, or 0.375, the weight the fast blend
  // gives its second picture.
  pixman_color_t grey = {0, 0, 0, (uint16_t)(12 * 0xFFFF / 32)};
  pixman_image_t *mask = pixman_image_create_solid_fill(&grey);
  // OVER blends b into what the output already holds, so it has to start as a. Later iterations go
  // on from the previous result.
  memcpy(out.data(), a.data(), bytes);
  for (auto _ : state) {
    switch (kind) {
    case 0: Blend_b5g6r5_fast(&t, A, B, O); break;
    case 1: Blend_b5g6r5(&t, A, B, O); break;
    case 2: pixman_image_composite32(PIXMAN_OP_OVER, pa, mask, po, 0, 0, 0, 0, 0, 0, W, H); break;
    default: memcpy(out.data(), a.data(), bytes); break;
    }
    benchmark::ClobberMemory();
  }
  // Releases the image headers only; the pixels belong to the vectors.
  pixman_image_unref(pa);
  pixman_image_unref(po);
  pixman_image_unref(mask);
  Wasp_Bitmap_destroy(A);
  Wasp_Bitmap_destroy(B);
  Wasp_Bitmap_destroy(O);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes);
  const char *names[] = {"fast blend", "exact blend", "pixman OVER const mask", "memcpy"};
  state.SetLabel(names[kind]);
}
BENCHMARK(BM_Blend)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// {0 source-over compositing of b5g6r5 + g8 screens, 1 pixman OVER of
// premultiplied a8r8g8b8, 2 memcpy of the colour plane}
void BM_Composite(benchmark::State &state) {
  int kind = (int)state.range(0);
  Wasp_Screen *src = nullptr, *dst = nullptr;
  Wasp_Screen_createAlphaAllocate(KeldaTest_context(), &src, W, H, 5, 1, 1);
  Wasp_Screen_createAlphaAllocate(KeldaTest_context(), &dst, W, H, 5, 1, 1);
  std::mt19937 rng(9);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      *(uint16_t *)(void *)Wasp_Bitmap_pixelAt(&src->colour, x, y) = (uint16_t)rng();
      *(uint16_t *)(void *)Wasp_Bitmap_pixelAt(&dst->colour, x, y) = (uint16_t)rng();
      // Mixes the cases a compositor may treat apart: about a quarter of the source pixels are
      // transparent, a quarter opaque and the rest random. The destination is opaque where r is 2
      // and random elsewhere.
      uint32_t r = rng() & 3;
      *Wasp_Bitmap_pixelAt(&src->alpha, x, y) = r == 0 ? 0 : r == 1 ? 255 : (uint8_t)rng();
      *Wasp_Bitmap_pixelAt(&dst->alpha, x, y) = (uint8_t)(r == 2 ? 255 : rng());
    }
  std::vector<uint32_t> ps((size_t)W * H), pd((size_t)W * H), saved;
  for (auto &v : ps) v = rng() & 0x7F7F7F7F;
  // The top byte is alpha, so the destination is opaque, and OVER keeps it opaque through every
  // iteration.
  for (auto &v : pd) v = rng() | 0xFF000000;
  pixman_image_t *is = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, ps.data(), W * 4);
  pixman_image_t *id = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, pd.data(), W * 4);
  std::vector<uint8_t> copy((size_t)W * H * 2);
  for (auto _ : state) {
    if (kind == 0) Composite_composite(Composite_SourceOver, src, dst);
    else if (kind == 1) pixman_image_composite32(PIXMAN_OP_OVER, is, nullptr, id, 0, 0, 0, 0, 0, 0, W, H);
    else memcpy(copy.data(), src->colour.pixels, copy.size());
    benchmark::ClobberMemory();
  }
  pixman_image_unref(is);
  pixman_image_unref(id);
  Wasp_Screen_destroy(src);
  Wasp_Screen_destroy(dst);
  // Counts pixels rather than bytes, since the three kinds handle 3, 4 and 2 bytes for each pixel.
  state.SetItemsProcessed((int64_t)state.iterations() * W * H);
  const char *names[] = {"source over b5g6r5+g8", "pixman OVER a8r8g8b8", "memcpy colour"};
  state.SetLabel(names[kind]);
}
BENCHMARK(BM_Composite)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// {0 a run-length image drawn, 1 its source bitmap and mask drawn through a
// figure}: a sprite sheet of soft discs, half transparent.
void BM_Squim(benchmark::State &state) {
  int kind = (int)state.range(0);
  Wasp_Bitmap *colour = nullptr, *alpha = nullptr, *target = nullptr;
  Wasp_Bitmap_create(&colour, W, H, 5, 1);
  Wasp_Bitmap_create(&alpha, W, H, 1, 1);
  Wasp_Bitmap_create(&target, W, H, 5, 1);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      // Distance from the centre of a 64 x 64 tile, squared. Inside 400 (radius 20) the mask is
      // 255, then it falls from 200 to 1 and is 0 from 600 on: 24 pixels off centre, 576 gives 24.
      int dx = x % 64 - 32, dy = y % 64 - 32, d2 = dx * dx + dy * dy;
      *(uint16_t *)(void *)Wasp_Bitmap_pixelAt(colour, x, y) = (uint16_t)(x * 64 + y);
      *Wasp_Bitmap_pixelAt(alpha, x, y) = d2 < 400 ? 255 : d2 < 600 ? (uint8_t)(600 - d2) : 0;
    }
  Wasp_Squim *sq = Wasp_Squim_create(colour, alpha);
  Wasp_Screen *screen = nullptr;
  Wasp_Screen_createBitmap(KeldaTest_context(), &screen, target);
  Unidisp_WaspContext dc = {};
  dc.screen = screen;
  // The figure is the screen's own; it is not destroyed here and must not be used after the screen
  // is gone.
  Wasp_Figure *f = screen->figure;
  for (auto _ : state) {
    if (kind == 0) {
      Wasp_Squim_display(sq, &dc, 255);
    } else {
      // Filled in again for every draw, so this set-up is part of the figure's time.
      f->shapeKind = Wasp_FigureShape_Screen;
      f->colourKind = Wasp_FigureSource_Bitmap;
      f->colour.bitmap = {colour, 0, 0};
      f->alphaKind = Wasp_FigureSource_Bitmap;
      f->alpha.bitmap = {alpha, 0, 0};
      Wasp_Figure_display(f, nullptr, nullptr, &dc);
    }
    benchmark::ClobberMemory();
  }
  Wasp_Squim_destroy(sq);
  // The screen draws into target and is destroyed before it.
  Wasp_Screen_destroy(screen);
  Wasp_Bitmap_destroy(colour);
  Wasp_Bitmap_destroy(alpha);
  Wasp_Bitmap_destroy(target);
  state.SetBytesProcessed((int64_t)state.iterations() * W * H * 2);
  state.SetLabel(kind == 0 ? "squim" : "figure of bitmap and mask");
}
BENCHMARK(BM_Squim)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
