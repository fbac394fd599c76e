// The rasteriser's pixel loops on a 256 x 256 tile and a 1024 x 600 screen,
// for every CPU variant this machine runs, beside memset/memcpy and pixman
// doing the same work: fills, edge and on runs (text-like and shape-like
// coverage, constant and mask alpha, with and without the g8 alpha plane),
// copies and transfers, and quarter turns.
//
// Arguments: {variant, size} with size 0 the tile and 1 the screen. Bytes
// processed are the destination's, so the rates compare directly.
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <string.h>

#include <random>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/plotter.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp_cpu.h"

namespace {

// The benchmarks share one fixture, Target, which holds a 16-bit screen, two coverage planes of
// opposite character and random source pixels, made from fixed seeds so that runs see the same
// data. Benchmarks that take a CPU variant call useVariant first and return at once if it is
// refused. The run benchmarks fetch a plotter, let it set up its span functions and then call
// these row by row, as the caller of a plotter must; the rest make whole-image calls. Rates come
// from Target::bytes, so they count colour pixels alone.
struct Size {
  int w, h;
} const sizes[2] = {{256, 256}, {1024, 600}};

// Coverage rows: text-like (short runs, many partial values) or shape-like
// (long opaque runs, a few edge pixels).
std::vector<uint8_t> coverage(int w, int h, bool text) {
  std::vector<uint8_t> c((size_t)w * h);
  // Fixed seeds give the same bytes on each run, and a different sequence for the two kinds.
  std::mt19937 rng(text ? 1 : 2);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t v;
      if (text) {
        uint32_t r = rng();
        // The low two bits choose the kind of pixel: a quarter clear, a quarter opaque and half
        // taken from the next byte. For r = 0x7F06 the low bits are 2, so v is 0x7F.
        v = (r & 3) == 0 ? 0 : (r & 3) == 1 ? 255 : (uint8_t)(r >> 8);
      } else {
        // The boundary wraps with x + y, giving a diagonal. For w = 256 and y = 100, x up to 155
        // lies left of its edge and is opaque, and from x = 160 on the edge has wrapped to 4 or
        // more, x is far to its right and the pixel is clear.
        int edge = (x + y) % w;
        v = x < edge - 1 ? 255 : x > edge + 1 ? 0 : (uint8_t)rng();
        // Overrides the choice above just after the wrap: in the same row, x = 156 to 159 have
        // edge 0 to 3 and extend the opaque run by four pixels.
        if (edge < 4) v = 255;
      }
      c[(size_t)y * w + x] = v;
    }
  return c;
}

// Owns its screen and frees it on destruction. cov, mask and src are packed, with no padding
// between rows, so row y starts at y * w elements; the run benchmarks depend on that.
struct Target {
  int w, h;
  Wasp_Screen *screen = nullptr;
  std::vector<uint8_t> cov, mask;
  std::vector<uint16_t> src;
  // size indexes the sizes table and must be 0 or 1. w and h are initialised first because the
  // body uses them for each allocation.
  Target(int64_t size, bool withAlpha, bool text) : w(sizes[size].w), h(sizes[size].h) {
    Wasp_Screen_createAlphaAllocate(KeldaTest_context(), &screen, w, h, 5, 1, withAlpha ? 1 : 0);
    // Besides giving blending something to work on, this writes the memory once before timing
    // starts, so the loops do not meet it untouched.
    memset(screen->colour.pixels, 0x35, (size_t)screen->colour.stride * h);
    if (withAlpha) memset(screen->alpha.pixels, 0x80, (size_t)screen->alpha.stride * h);
    cov = coverage(w, h, text);
    // The opposite kind to cov, so a benchmark using both does not multiply a pattern by itself.
    mask = coverage(w, h, !text);
    src.resize((size_t)w * h);
    std::mt19937 rng(3);
    for (auto &p : src) p = (uint16_t)rng();
  }
  ~Target() { Wasp_Screen_destroy(screen); }
  // Two bytes a pixel, without stride padding or the alpha plane: 131,072 for the tile and
  // 1,228,800 for the screen.
  size_t bytes() const { return (size_t)w * h * 2; }
};

// Selects the variant in range(0) and labels the run with its name. On false the state already
// carries the skip error, so the caller has to return without entering its loop.
bool useVariant(benchmark::State &state) {
  if (!Wasp_Cpu_Test_force((int)state.range(0))) {
    state.SkipWithError("variant not supported by this CPU");
    return false;
  }
  state.SetLabel(Wasp_Cpu_name((int)state.range(0)));
  return true;
}

void sizesAndVariants(benchmark::internal::Benchmark *b) {
  for (int v = 0; v < Wasp_Cpu_VariantCount; v++)
    for (int s = 0; s < 2; s++) b->Args({v, s});
}
// The leading 0 fills the variant's place, which keeps the size at range(1) for Target in each
// benchmark.
void sizesOnly(benchmark::internal::Benchmark *b) {
  for (int s = 0; s < 2; s++) b->Args({0, s});
}

/* ---- fills ------------------------------------------------------------------------ */

void BM_Fill_Ours(benchmark::State &state) {
  if (!useVariant(state)) return;
  Target t(state.range(1), false, false);
  for (auto _ : state) Wasp_Screen_clearRgb(t.screen, 0x336699);
  state.SetBytesProcessed((int64_t)state.iterations() * t.bytes());
}
BENCHMARK(BM_Fill_Ours)->Apply(sizesAndVariants);

void BM_Fill_Memset(benchmark::State &state) {
  Target t(state.range(1), false, false);
  for (auto _ : state) {
    memset(t.screen->colour.pixels, 0x5A, (size_t)t.screen->colour.stride * t.h);
    // Tells the compiler that the written memory may be read, so it cannot drop the repeated
    // memset.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed((int64_t)state.iterations() * t.bytes());
}
BENCHMARK(BM_Fill_Memset)->Apply(sizesOnly);

void BM_Fill_Pixman(benchmark::State &state) {
  Target t(state.range(1), false, false);
  // pixman_fill takes its stride in 32-bit words, hence the division by 4, and the pixel depth in
  // bits.
  for (auto _ : state)
    pixman_fill((uint32_t *)t.screen->colour.pixels, t.screen->colour.stride / 4, 16, 0, 0, t.w,
                t.h, 0x3366);
  state.SetBytesProcessed((int64_t)state.iterations() * t.bytes());
}
BENCHMARK(BM_Fill_Pixman)->Apply(sizesOnly);

/* ---- edge and on runs ------------------------------------------------------------------ */

// range(2): 0 text-like, 1 shape-like; range(3): 0 constant alpha 255,
// 1 constant alpha 190, 2 mask alpha; range(4): alpha plane.
void BM_EdgeRun_Ours(benchmark::State &state) {
  if (!useVariant(state)) return;
  bool plane = state.range(4) != 0;
  Target t(state.range(1), plane, state.range(2) == 0);
  int alphaKind = (int)state.range(3);
  // Mask alpha and the alpha plane each select a different plotter, so the choice is made once,
  // outside the timed loop.
  const Wasp_Plotter *p = Wasp_getPlotter(5, 8, 1, 0, alphaKind == 2, plane);
  uint32_t colour = 0x336699;
  uint8_t alpha = alphaKind == 0 ? 255 : 190;
  for (auto _ : state) {
    // Both words hold addresses and go to setup by pointer, which lets it replace them. They are
    // therefore made afresh in each iteration.
    Wasp_PlotWord c = (Wasp_PlotWord)&colour;
    Wasp_PlotWord a = alphaKind == 2 ? (Wasp_PlotWord)t.mask.data() : (Wasp_PlotWord)&alpha;
    Wasp_PlotterSpans spans;
    p->setup(&spans, &c, &a);
    for (int y = 0; y < t.h; y++) {
      // One pointer for each plane, at the start of row y. The second is null when the screen has
      // no alpha plane.
      void *cursor[2] = {t.screen->colour.pixels + (ptrdiff_t)y * t.screen->colour.stride,
                         plane ? t.screen->alpha.pixels + (ptrdiff_t)y * t.screen->alpha.stride
                               : nullptr};
      const uint8_t *cov = t.cov.data() + (size_t)y * t.w;
      // The span function gets copies, so a row cannot disturb the next one's start. A constant
      // alpha is reused as it is, while mask alpha moves on by whole rows: y = 2 at width 256 adds
      // 512 bytes.
      Wasp_PlotWord cc = c, ac = alphaKind == 2 ? a + (Wasp_PlotWord)y * t.w : a;
      spans.edge_run(cursor, &cc, &ac, t.w, &cov);
    }
  }
  state.SetBytesProcessed((int64_t)state.iterations() * t.bytes());
}
// 24 combinations for each variant, in the order that BM_EdgeRun_Ours reads them.
void edgeArgs(benchmark::internal::Benchmark *b) {
  for (int v = 0; v < Wasp_Cpu_VariantCount; v++)
    for (int s = 0; s < 2; s++)
      for (int shape = 0; shape < 2; shape++)
        for (int alpha = 0; alpha < 3; alpha++)
          for (int plane = 0; plane < 2; plane++) b->Args({v, s, shape, alpha, plane});
}
BENCHMARK(BM_EdgeRun_Ours)->Apply(edgeArgs);

// Solid colour through an a8 coverage mask onto r5g6b5 (what our constant
// colour edge runs do).
void BM_EdgeRun_PixmanSolid(benchmark::State &state) {
  Target t(state.range(1), false, state.range(2) == 0);
  pixman_image_t *dst = pixman_image_create_bits(
      PIXMAN_r5g6b5, t.w, t.h, (uint32_t *)t.screen->colour.pixels, t.screen->colour.stride);
  // The coverage is used in place with its width as the stride, which pixman accepts because 256
  // and 1024 are multiples of 4.
  pixman_image_t *mask = pixman_image_create_bits(PIXMAN_a8, t.w, t.h, (uint32_t *)t.cov.data(),
                                                  t.w);
  // The channels of 0x336699 with red in the low byte, each byte doubled to 16 bits. Alpha 190 is
  // 0xBE and so becomes 0xBEBE.
  pixman_color_t colour = {0x9999, 0x6666, 0x3333, (uint16_t)(state.range(3) == 0 ? 0xFFFF : 0xBEBE)};
  pixman_image_t *solid = pixman_image_create_solid_fill(&colour);
  for (auto _ : state)
    pixman_image_composite32(PIXMAN_OP_OVER, solid, mask, dst, 0, 0, 0, 0, 0, 0, t.w, t.h);
  pixman_image_unref(solid);
  pixman_image_unref(mask);
  pixman_image_unref(dst);
  state.SetBytesProcessed((int64_t)state.iterations() * t.bytes());
}
// Alpha takes just the two constant kinds here, as the coverage already occupies pixman's mask.
BENCHMARK(BM_EdgeRun_PixmanSolid)->Apply([](benchmark::internal::Benchmark *b) {
  for (int s = 0; s < 2; s++)
    for (int shape = 0; shape < 2; shape++)
      for (int alpha = 0; alpha < 2; alpha++) b->Args({0, s, shape, alpha});
});

// b5g6r5 source pixels through an a8 mask (our bitmap colour with mask alpha).
void BM_BitmapRun_Ours(benchmark::State &state) {
  if (!useVariant(state)) return;
  Target t(state.range(1), false, state.range(2) == 0);
  const Wasp_Plotter *p = Wasp_getPlotter(5, 5, 1, 1, 1, 0);
  for (auto _ : state) {
    Wasp_PlotWord c = (Wasp_PlotWord)t.src.data(), a = (Wasp_PlotWord)t.cov.data();
    Wasp_PlotterSpans spans;
    p->setup(&spans, &c, &a);
    // c and a are not reset between rows, unlike in the edge runs: on_run gets them by pointer and
    // is relied on to move them past t.w pixels. With packed source and coverage rows that is the
    // start of the next row.
    for (int y = 0; y < t.h; y++) {
      void *cursor[1] = {t.screen->colour.pixels + (ptrdiff_t)y * t.screen->colour.stride};
      spans.on_run(cursor, &c, &a, t.w);
    }
  }
  state.SetBytesProcessed((int64_t)state.iterations() * t.bytes());
}
BENCHMARK(BM_BitmapRun_Ours)->Apply([](benchmark::internal::Benchmark *b) {
  for (int v = 0; v < Wasp_Cpu_VariantCount; v++)
    for (int s = 0; s < 2; s++)
      for (int shape = 0; shape < 2; shape++) b->Args({v, s, shape});
});

void BM_BitmapRun_Pixman(benchmark::State &state) {
  Target t(state.range(1), false, state.range(2) == 0);
  pixman_image_t *dst = pixman_image_create_bits(
      PIXMAN_r5g6b5, t.w, t.h, (uint32_t *)t.screen->colour.pixels, t.screen->colour.stride);
  pixman_image_t *src =
      pixman_image_create_bits(PIXMAN_r5g6b5, t.w, t.h, (uint32_t *)t.src.data(), t.w * 2);
  pixman_image_t *mask = pixman_image_create_bits(PIXMAN_a8, t.w, t.h, (uint32_t *)t.cov.data(),
                                                  t.w);
  // An r5g6b5 source has no alpha of its own, so the mask alone decides how much of the
  // destination remains.
  for (auto _ : state)
    pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, 0, 0, 0, 0, 0, 0, t.w, t.h);
  pixman_image_unref(src);
  pixman_image_unref(mask);
  pixman_image_unref(dst);
  state.SetBytesProcessed((int64_t)state.iterations() * t.bytes());
}
BENCHMARK(BM_BitmapRun_Pixman)->Apply([](benchmark::internal::Benchmark *b) {
  for (int s = 0; s < 2; s++)
    for (int shape = 0; shape < 2; shape++) b->Args({0, s, shape});
});

/* ---- copies, transfers and turns ---------------------------------------------------------- */

void BM_Transfer_Ours(benchmark::State &state) {
  Target t(state.range(1), false, false);
  Wasp_Bitmap *src = nullptr;
  Wasp_Bitmap_createMatching(&src, &t.screen->colour);
  // Writes the source once before the timing, so the first transfer does not read untouched
  // memory.
  memset(src->pixels, 1, (size_t)src->stride * t.h);
  for (auto _ : state) Wasp_Bitmap_transfer(src, &t.screen->colour, nullptr);
  Wasp_Bitmap_destroy(src);
  state.SetBytesProcessed((int64_t)state.iterations() * t.bytes());
}
BENCHMARK(BM_Transfer_Ours)->Apply(sizesOnly);

void BM_TransferOffset_Ours(benchmark::State &state) {
  Target t(state.range(1), false, false);
  Wasp_Bitmap *src = nullptr;
  Wasp_Bitmap_createMatching(&src, &t.screen->colour);
  memset(src->pixels, 1, (size_t)src->stride * t.h);
  // Zero offsets make this the same full copy as BM_Transfer_Ours, so the two entry points can be
  // compared.
  for (auto _ : state) Wasp_Bitmap_transferOffset(src, &t.screen->colour, 0, 0);
  Wasp_Bitmap_destroy(src);
  state.SetBytesProcessed((int64_t)state.iterations() * t.bytes());
}
BENCHMARK(BM_TransferOffset_Ours)->Apply(sizesOnly);

void BM_Copy_Memcpy(benchmark::State &state) {
  Target t(state.range(1), false, false);
  for (auto _ : state) {
    // One call for the whole image, which treats the screen's rows as packed like those of src.
    memcpy(t.screen->colour.pixels, t.src.data(), t.bytes());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed((int64_t)state.iterations() * t.bytes());
}
BENCHMARK(BM_Copy_Memcpy)->Apply(sizesOnly);

void BM_Copy_PixmanBlt(benchmark::State &state) {
  Target t(state.range(1), false, false);
  // Both strides are in 32-bit words: a row of 256 pixels is 512 bytes, or 128 words.
  for (auto _ : state)
    pixman_blt((uint32_t *)t.src.data(), (uint32_t *)t.screen->colour.pixels, t.w * 2 / 4,
               t.screen->colour.stride / 4, 16, 16, 0, 0, 0, 0, t.w, t.h);
  state.SetBytesProcessed((int64_t)state.iterations() * t.bytes());
}
BENCHMARK(BM_Copy_PixmanBlt)->Apply(sizesOnly);

void BM_QuarterTurn_Ours(benchmark::State &state) {
  Target t(state.range(1), false, false);
  // The turned bitmap is allocated by the call and freed in the loop, so the rate includes both.
  for (auto _ : state) {
    Wasp_Bitmap *out = nullptr;
    Wasp_Bitmap_rotate90(&t.screen->colour, &out);
    Wasp_Bitmap_destroy(out);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * t.bytes());
}
BENCHMARK(BM_QuarterTurn_Ours)->Apply(sizesOnly);

} // namespace
