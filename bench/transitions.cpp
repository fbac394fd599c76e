// The transitions' frames at 1024 x 768 b5g6r5 beside pixman: the dissolve
// and the bitmap blend beside OVER with a solid mask, the slide beside
// rectangle copies, the wipes beside a composite through an a8 mask, the
// ripple's wave step and drawing at grid scales 1 and 2, and the page curl
// beside a plain copy of a bitmap of the same size. The page turn's counter
// "heap" is the engine memory it holds while it runs (cap 64 MiB).
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <string.h>

#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/pixelcores/fxcore.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"
#include "ui/animation/transitions/bitmap_blend.h"
#include "ui/animation/transitions/page_curl.h"
#include "ui/animation/transitions/ripple.h"
#include "ui/animation/transitions/transition_common.h"

namespace {

// W must stay a multiple of 4: the wipe peer's a8 mask has rows of W bytes, and pixman takes only
// row strides made of whole 32-bit words. A b5g6r5 row is W * 2 = 2,048 bytes.
const int W = 1024, H = 768;

struct Pictures {
  std::vector<uint16_t> a, b, screenPixels;
  Wasp_Bitmap *in = nullptr, *out = nullptr;
  Wasp_Screen *screen = nullptr;
  Unidisp_WaspContext *dc = nullptr;
  Pictures() : a((size_t)W * H), b((size_t)W * H), screenPixels((size_t)W * H) {
    for (size_t i = 0; i < a.size(); i++) {
      // The multiply and shift scatter the pixel values and the cast keeps the low 16 bits, so the
      // two pictures are neither flat nor equal: for i = 1, a gets 0x9E3779B1 >> 7 = 0x13C6EF3,
      // cut to 0x6EF3, and b gets 0x9E37 >> 3 = 0x13C6.
      a[i] = (uint16_t)(i * 2654435761u >> 7);
      b[i] = (uint16_t)(i * 40503u >> 3);
    }
    Wasp_Bitmap_createFromPaddedBlock(&in, W, H, Pixel_Format_b5g6r5, 96, a.data(), W * 2);
    Wasp_Bitmap_createFromPaddedBlock(&out, W, H, Pixel_Format_b5g6r5, 96, b.data(), W * 2);
    Wasp_Screen_create(KeldaTest_context(), &screen, W, H, Pixel_Format_b5g6r5, 96, screenPixels.data());
    dc = Unidisp_WaspContext_create();
    dc->screen = screen;
    dc->clip = nullptr;
  }
  ~Pictures() {
    // The context goes before the screen it points to. The pixel vectors are freed after this
    // body, so they outlast what was made over them.
    Unidisp_WaspContext_destroy(dc);
    Wasp_Screen_destroy(screen);
    Wasp_Bitmap_destroy(in);
    Wasp_Bitmap_destroy(out);
  }
  void *create(int id, uint32_t parameter, const void *extra = nullptr) {
    void *data = nullptr;
    FluxTransition_ops(id)->create(&data, parameter, 60, extra, in, nullptr, out, nullptr, nullptr,
                                   nullptr, W, H, W, H, KeldaTest_context());
    return data;
  }
  void frames(benchmark::State &st, int id, uint32_t parameter, int32_t p) {
    void *data = create(id, parameter);
    if (data == nullptr) {
      st.SkipWithError("create failed");
      return;
    }
    for (auto _ : st) FluxTransition_ops(id)->setProgress(data, KeldaTest_context(), p, dc);
    FluxTransition_ops(id)->destroy(data, KeldaTest_context());
    st.SetItemsProcessed(st.iterations());
  }
};

// The image borrows v's memory instead of copying it, so v must hold W * H pixels and outlive the
// image, which the caller unrefs. Drawing into an image over screenPixels writes that vector.
pixman_image_t *image(std::vector<uint16_t> &v) {
  return pixman_image_create_bits(PIXMAN_r5g6b5, W, H, (uint32_t *)v.data(), W * 2);
}

void BM_DissolveFrame(benchmark::State &st) { Pictures p; p.frames(st, FluxModule_Dissolve, 0, 0x8000); }
BENCHMARK(BM_DissolveFrame);

void BM_DissolvePixmanOverPeer(benchmark::State &st) {
  Pictures p;
  pixman_image_t *src = image(p.a), *under = image(p.b), *dst = image(p.screenPixels);
  // pixman's colours have 16 bits a channel: alpha 0x8080 is 0x80 in both bytes, 32,896 / 65,535
  // or about 0.502. The r5g6b5 source has no alpha and counts as opaque, so OVER gives about 0.502
  // of src and 0.498 of under.
  pixman_color_t half = {0, 0, 0, 0x8080};
  pixman_image_t *mask = pixman_image_create_solid_fill(&half);
  for (auto _ : st) {
    // Laying under down again each time keeps the blend the same; without it, OVER would mix src
    // into the previous result and dst would drift towards src.
    pixman_image_composite32(PIXMAN_OP_SRC, under, nullptr, dst, 0, 0, 0, 0, 0, 0, W, H);
    pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, 0, 0, 0, 0, 0, 0, W, H);
  }
  for (pixman_image_t *i : {src, under, dst, mask}) pixman_image_unref(i);
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_DissolvePixmanOverPeer);

void BM_BlendBitmap(benchmark::State &st) {
  Pictures p;
  Wasp_Bitmap *dst = nullptr;
  Wasp_Bitmap_createFromPaddedBlock(&dst, W, H, Pixel_Format_b5g6r5, 96, p.screenPixels.data(), W * 2);
  Blend *blend = nullptr;
  Blend_create(&blend);
  Blend_set(blend, (int32_t)st.range(0));
  for (auto _ : st) Blend_bitmap(blend, p.out, p.in, dst);
  Blend_destroy(blend);
  Wasp_Bitmap_destroy(dst);
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_BlendBitmap)->Arg(0x8000)->Arg(0x18000);

void BM_SlideFrame(benchmark::State &st) { Pictures p; p.frames(st, FluxModule_Slide, 0x50, 0x8000); }
BENCHMARK(BM_SlideFrame);

void BM_SlidePixmanRectanglesPeer(benchmark::State &st) {
  Pictures p;
  pixman_image_t *in = image(p.a), *out = image(p.b), *dst = image(p.screenPixels);
  for (auto _ : st) {
    // Columns 512 to 1,023 of in land on columns 0 to 511 of dst, and the next call puts columns 0
    // to 511 of out on the right half. The two rectangles cover dst exactly once, so it needs no
    // clearing.
    pixman_image_composite32(PIXMAN_OP_SRC, in, nullptr, dst, W / 2, 0, 0, 0, 0, 0, W / 2, H);
    pixman_image_composite32(PIXMAN_OP_SRC, out, nullptr, dst, 0, 0, 0, 0, W / 2, 0, W / 2, H);
  }
  for (pixman_image_t *i : {in, out, dst}) pixman_image_unref(i);
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_SlidePixmanRectanglesPeer);

void BM_WipeFrame(benchmark::State &st) {
  Pictures p;
  p.frames(st, FluxModule_Wipe, (uint32_t)st.range(0), 0x8000);
}
// A rectangle from the left, circles in 3 x 3 cells, a diagonal.
BENCHMARK(BM_WipeFrame)->Arg(0x100)->Arg(0xF12)->Arg(0x130);

void BM_WipePixmanA8MaskPeer(benchmark::State &st) {
  Pictures p;
  // The mask is 255 inside a circle of radius 300 about (512, 384), the middle of the picture, and
  // 0 elsewhere, with no soft edge. In row 384, x = 811 gives 299 * 299 = 89,401 < 90,000 and is
  // inside; x = 812 gives 90,000 and is outside.
  std::vector<uint8_t> a8((size_t)W * H);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) a8[(size_t)y * W + x] = (x - 512) * (x - 512) + (y - 384) * (y - 384) < 300 * 300 ? 255 : 0;
  pixman_image_t *in = image(p.a), *out = image(p.b), *dst = image(p.screenPixels);
  pixman_image_t *mask = pixman_image_create_bits(PIXMAN_a8, W, H, (uint32_t *)a8.data(), W);
  for (auto _ : st) {
    pixman_image_composite32(PIXMAN_OP_SRC, out, nullptr, dst, 0, 0, 0, 0, 0, 0, W, H);
    pixman_image_composite32(PIXMAN_OP_OVER, in, mask, dst, 0, 0, 0, 0, 0, 0, W, H);
  }
  for (pixman_image_t *i : {in, out, dst, mask}) pixman_image_unref(i);
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_WipePixmanA8MaskPeer);

void BM_Ripple(benchmark::State &st) {
  FXCore *fx = nullptr;
  FXBuffer *src = nullptr, *dst = nullptr;
  FXCore_initialise(&fx);
  FXCore_FXBuffer_create(&src, W, H, 0, FXBUFFER_COLOUR);
  FXCore_FXBuffer_create(&dst, W, H, 0, FXBUFFER_COLOUR);
  FX_Ripple *r = FX_Ripple_init(fx, src, (int32_t)st.range(0));
  for (int i = 0; i < 250; i++) FX_Ripple_addPoint(r, -1, -1, 5, 500);
  bool draw = st.range(1) != 0;
  // Exactly one of the last two flags is true: a row with draw 0 passes true, false and one with
  // draw 1 passes false, true, so no row times both halves of the work.
  for (auto _ : st) FX_Ripple_apply(fx, r, dst, 2, 0x4000, !draw, draw);
  FX_Ripple_finalise(r);
  FXCore_FXBuffer_destroy(src);
  FXCore_FXBuffer_destroy(dst);
  FXCore_finalise(fx);
  st.SetItemsProcessed(st.iterations());
}
// (scale, draw): the wave step and the drawing at scales 1 and 2.
BENCHMARK(BM_Ripple)->Args({1, 0})->Args({2, 0})->Args({1, 1})->Args({2, 1});

void BM_PageCurl(benchmark::State &st) {
  Pictures p;
  Wasp_Bitmap *dst = nullptr;
  Wasp_Bitmap_createFromPaddedBlock(&dst, W, H, Pixel_Format_b5g6r5, 96, p.screenPixels.data(), W * 2);
  Fx_Pageturn *r = nullptr;
  Fx_Pageturn_create(160, 0.5f, 0x80E0F0F0u, 40, 4, 4, 0x1000, &r);
  Point origin = {0, 0};
  for (auto _ : st) Fx_Pageturn_renderAlpha(r, 0x8000, p.out, nullptr, dst, nullptr, &origin, nullptr, 0);
  Fx_Pageturn_destroy(r);
  Wasp_Bitmap_destroy(dst);
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_PageCurl);

void BM_PageCurlBitmapCopyPeer(benchmark::State &st) {
  Pictures p;
  for (auto _ : st) {
    for (int y = 0; y < H; y++)
      memcpy(p.screenPixels.data() + (size_t)y * W, p.b.data() + (size_t)y * W, (size_t)W * 2);
    // Makes the compiler treat the copied pixels as used, so that it can't drop the memcpy calls.
    benchmark::DoNotOptimize(p.screenPixels.data());
  }
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_PageCurlBitmapCopyPeer);

void BM_PageTurnFrame(benchmark::State &st) {
  Pictures p;
  // Read after Pictures has made its own bitmaps and screen, so that the difference taken below
  // holds only what create leaves allocated; what setProgress allocates later isn't in it.
  size_t before = Pal_Mem_Test_allocatedBytes();
  void *data = p.create((int)st.range(0), st.range(0) == FluxModule_PageTurnHQ ? 30 : 0);
  size_t held = Pal_Mem_Test_allocatedBytes() - before;
  if (data == nullptr) {
    st.SkipWithError("create failed");
    return;
  }
  for (auto _ : st) FluxTransition_ops((int)st.range(0))->setProgress(data, KeldaTest_context(), 0x8000, p.dc);
  FluxTransition_ops((int)st.range(0))->destroy(data, KeldaTest_context());
  st.counters["heap"] = (double)held;
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_PageTurnFrame)->Arg(FluxModule_PageTurn)->Arg(FluxModule_PageTurnHQ);

} // namespace
