// The FX software renderer's hot loops at 1024 x 600, beside the raw work or
// pixman: the opaque blit beside memcpy and pixman_blt, the alpha-128 blit
// beside pixman OVER with a constant mask, the bilinear stretch beside
// pixman's bilinear scale, the span fill beside memset, and the ripple cores.
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <string.h>

#include <vector>

#include "libraries/pixelcores/fx_2d.h"
#include "libraries/pixelcores/fx_blit.h"
#include "libraries/pixelcores/fx_stretch.h"
#include "libraries/pixelcores/fx_triangle.h"
#include "libraries/pixelcores/fxcore.h"
#include "libraries/rasteriser/wasp_cpu.h"

namespace {

// Each benchmark's destination is W by H 16-bit pixels and bytes() credits that whole frame, so a
// new loop should cover the full frame once per iteration to stay comparable with its peers.
const int W = 1024, H = 600;

// Owns the core and both buffers for the length of one benchmark. Only the source's size varies;
// the destination stays W by H. Set-up and teardown fall outside the timed loops.
struct Buffers {
  FXCore *core = nullptr;
  FXBuffer *src = nullptr, *dst = nullptr;
  Buffers(int sw = W, int sh = H) {
    FXCore_initialise(&core);
    FXCore_FXBuffer_create(&src, sw, sh, 0, FXBUFFER_COLOUR);
    FXCore_FXBuffer_create(&dst, W, H, 0, FXBUFFER_COLOUR);
    // The unsigned product wraps at 32 bits and the cast keeps its bits 7 to 22, which gives
    // varied but repeatable pixels: i = 1 gives 0x6EF3. The flat index treats the rows as packed,
    // with no padding between them.
    for (int i = 0; i < sw * sh; i++) src->pixels[i] = (uint16_t)(i * 2654435761u >> 7);
    // Gives the blends, which read the destination, a known start, and touches its memory before
    // timing begins.
    memset(dst->pixels, 0, (size_t)W * H * 2);
  }
  ~Buffers() {
    FXCore_FXBuffer_destroy(src);
    FXCore_FXBuffer_destroy(dst);
    FXCore_finalise(core);
  }
};

// Counts destination bytes, 1024 * 600 * 2 = 1,228,800 an iteration, even where a stretch reads a
// smaller source. The cast comes first so that the whole product is 64-bit.
void bytes(benchmark::State &st) { st.SetBytesProcessed((int64_t)st.iterations() * W * H * 2); }

// Differs from BM_BlitAlpha128 only in the last argument, 255 against 128, so the gap between the
// two is the cost of blending.
void BM_BlitOpaque(benchmark::State &st) {
  Buffers b;
  BoundingBox all = {0, 0, W, H};
  for (auto _ : st) FXCore_FXBuffer_bitBlt(b.core, b.src, b.dst, &all, 0, 0, 255);
  bytes(st);
}
BENCHMARK(BM_BlitOpaque);

void BM_BlitOpaqueMemcpyPeer(benchmark::State &st) {
  Buffers b;
  for (auto _ : st) {
    memcpy(b.dst->pixels, b.src->pixels, (size_t)W * H * 2);
    // Marks the copied pixels as used, so the compiler can't drop or merge copies that nothing
    // here reads.
    benchmark::DoNotOptimize(b.dst->pixels);
  }
  bytes(st);
}
BENCHMARK(BM_BlitOpaqueMemcpyPeer);

void BM_BlitOpaquePixmanPeer(benchmark::State &st) {
  Buffers b;
  // pixman_blt takes strides in 32-bit words, not bytes or pixels: a row of 1024 16-bit pixels is
  // 1024 * 2 / 4 = 512 words.
  for (auto _ : st)
    pixman_blt((uint32_t *)b.src->pixels, (uint32_t *)b.dst->pixels, W * 2 / 4, W * 2 / 4, 16, 16,
               0, 0, 0, 0, W, H);
  bytes(st);
}
BENCHMARK(BM_BlitOpaquePixmanPeer);

void BM_BlitAlpha128(benchmark::State &st) {
  Buffers b;
  BoundingBox all = {0, 0, W, H};
  for (auto _ : st) FXCore_FXBuffer_bitBlt(b.core, b.src, b.dst, &all, 0, 0, 128);
  bytes(st);
}
BENCHMARK(BM_BlitAlpha128);

void BM_BlitAlpha128PixmanPeer(benchmark::State &st) {
  Buffers b;
  // The image wraps b's pixels without owning them, so b must outlive it. The stride here is in
  // bytes, 2048 a row.
  pixman_image_t *s = pixman_image_create_bits(PIXMAN_r5g6b5, W, H, (uint32_t *)b.src->pixels, W * 2);
  pixman_image_t *d = pixman_image_create_bits(PIXMAN_r5g6b5, W, H, (uint32_t *)b.dst->pixels, W * 2);
  // Channels are 16 bits wide, so 0x8080 is 128/255. The r5g6b5 source has no alpha and counts as
  // opaque; the mask's alpha alone sets the blend.
  pixman_color_t half = {0, 0, 0, 0x8080};
  pixman_image_t *mask = pixman_image_create_solid_fill(&half);
  for (auto _ : st) pixman_image_composite32(PIXMAN_OP_OVER, s, mask, d, 0, 0, 0, 0, 0, 0, W, H);
  pixman_image_unref(mask);
  pixman_image_unref(s);
  pixman_image_unref(d);
  bytes(st);
}
BENCHMARK(BM_BlitAlpha128PixmanPeer);

void BM_StretchBilinear(benchmark::State &st) {
  Buffers b(640, 360);
  BoundingBox srcBox = {0, 0, 640, 360}, dstBox = {0, 0, W, H};
  for (auto _ : st) FXCore_FXBuffer_stretchBlt(b.core, b.src, b.dst, &srcBox, &dstBox, 255, 1);
  bytes(st);
}
BENCHMARK(BM_StretchBilinear);

void BM_StretchBilinearPixmanPeer(benchmark::State &st) {
  Buffers b(640, 360);
  pixman_image_t *s = pixman_image_create_bits(PIXMAN_r5g6b5, 640, 360, (uint32_t *)b.src->pixels, 640 * 2);
  pixman_image_t *d = pixman_image_create_bits(PIXMAN_r5g6b5, W, H, (uint32_t *)b.dst->pixels, W * 2);
  pixman_transform_t t;
  // The transform maps destination to source, hence the inverse of the enlargement: 640 / 1024 =
  // 0.625 across and 360 / 600 = 0.6 down.
  pixman_transform_init_scale(&t, pixman_double_to_fixed(640.0 / W), pixman_double_to_fixed(360.0 / H));
  pixman_image_set_transform(s, &t);
  pixman_image_set_filter(s, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  for (auto _ : st) pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, W, H);
  pixman_image_unref(s);
  pixman_image_unref(d);
  bytes(st);
}
BENCHMARK(BM_StretchBilinearPixmanPeer);

// Opaque spans run on the rasteriser's fill: argument 0 its portable loop,
// 1 its widest CPU variant.
void forceVariant(benchmark::State &st) {
  // The argument comes from the Arg(0) and Arg(1) registrations; the best variant depends on the
  // machine, so the label records which one was chosen.
  int variant = st.range(0) ? Wasp_Cpu_best() : Wasp_Cpu_Portable;
  Wasp_Cpu_Test_force(variant);
  st.SetLabel(Wasp_Cpu_name(variant));
}

void BM_SpanFill(benchmark::State &st) {
  Buffers b;
  BoundingBox all = {0, 0, W, H};
  forceVariant(st);
  for (auto _ : st) FXCore2D_drawRect(b.core, b.dst, 0, 0, W, H, 0xFF336699, 1, &all);
  // The forced variant outlasts the call that set it, so it is undone here, before later
  // benchmarks run in the same process.
  Wasp_Cpu_Test_force(-1);
  bytes(st);
}
BENCHMARK(BM_SpanFill)->Arg(0)->Arg(1);

void BM_SpanFillMemsetPeer(benchmark::State &st) {
  Buffers b;
  for (auto _ : st) {
    memset(b.dst->pixels, 0x5A, (size_t)W * H * 2);
    benchmark::DoNotOptimize(b.dst->pixels);
  }
  bytes(st);
}
BENCHMARK(BM_SpanFillMemsetPeer);

// The two triangles meet on the diagonal from (W, 0) to (0, H) and together cover the rectangle
// BM_SpanFill draws, in the same colour, so the two benchmarks can be compared directly.
void BM_FlatTriangles(benchmark::State &st) {
  Buffers b;
  BoundingBox all = {0, 0, W, H};
  FXCore3D_ScreenVertex t1[3] = {{0, 0, 0, 0, 0, {}}, {W, 0, 0, 0, 0, {}}, {0, H, 0, 0, 0, {}}};
  FXCore3D_ScreenVertex t2[3] = {{W, 0, 0, 0, 0, {}}, {W, H, 0, 0, 0, {}}, {0, H, 0, 0, 0, {}}};
  forceVariant(st);
  for (auto _ : st) {
    FXCore3D_drawTriangleType(b.core, b.dst, t1, 0xFF336699, nullptr, FXCore3D_Style_Flat, &all);
    FXCore3D_drawTriangleType(b.core, b.dst, t2, 0xFF336699, nullptr, FXCore3D_Style_Flat, &all);
  }
  Wasp_Cpu_Test_force(-1);
  bytes(st);
}
BENCHMARK(BM_FlatTriangles)->Arg(0)->Arg(1);

void BM_RippleApply(benchmark::State &st) {
  std::vector<int16_t> a((size_t)W * H), c((size_t)W * H);
  // Heights run from 0 to 976, well within int16_t, and repeat every 977 entries.
  for (size_t i = 0; i < a.size(); i++) a[i] = (int16_t)(i * 31 % 977);
  for (auto _ : st) {
    FX_Ripple_applyCore(a.data(), c.data(), 5, 0xF000, W, H - 2);
    benchmark::DoNotOptimize(c.data());
  }
  bytes(st);
}
BENCHMARK(BM_RippleApply);

void BM_RippleDraw(benchmark::State &st) {
  Buffers b;
  // Holds one row more than the H rows passed to the core; keep that extra row if the size
  // changes. The last two pointers in the call mark the source's start and one past its last
  // pixel.
  std::vector<int16_t> h((size_t)W * (H + 1));
  for (size_t i = 0; i < h.size(); i++) h[i] = (int16_t)(i * 31 % 97);
  for (auto _ : st)
    FX_Ripple_opaqueCore(b.src->pixels, b.dst->pixels, h.data(), W, H, 0, 0, 0, b.src->pixels,
                         b.src->pixels + W * H, 0);
  bytes(st);
}
BENCHMARK(BM_RippleDraw);

} // namespace
