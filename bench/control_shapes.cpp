// Control backgrounds at 1024 × 768: full frames of one control whose shape
// shows a 256 × 192 picture stretched, tiled (at its own size), fitted to
// cover and as a nine-patch, drawn through the display manager; beside
// them pixman compositing the same picture the same way into a 5-6-5
// buffer (the nine-patch as its nine scaled pieces). The engine draws the
// control's display tree into a screen of its own; its fills keep the
// scaled picture between frames, which pixman, called plainly, does not.
// The engine's peak heap during the frames is reported as peak_bytes.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <stdio.h>

#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/display/display.h"
#include "libraries/display/manager_default.h"
#include "libraries/display/tree/disptree.h"
#include "libraries/images/image.h"
#include "libraries/images/images_slot.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/rasteriser_slot.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"
#include "ui/component/comp_lock.h"
#include "ui/component/iunknown.h"
#include "ui/controls/graphics/bitmap.h"
#include "ui/controls/base/interactive.h"
#include "ui/controls/panels/panel.h"
#include "ui/controls/graphics/shape.h"

namespace {

// Two benchmarks paint the same background for the style given as argument, one through a UI
// control and the other through pixman, and both read their source colours from colourAt so the
// pictures agree. Screen's constructor builds the stack from display up to control and hands the
// picture to the control's shape; its destructor takes that stack down again. The shape benchmark
// renders the control's tree directly, so the Host buffer is not where its timed frames land. The
// pixman benchmark turns each style into calls of piece. Set-up stays outside the timed loops.
const int W = 1024, H = 768, PW = 256, PH = 192, Margin = 24;

// Goes into the features table below, so the control context starts its display engine through
// this hook.
int makeDispEng(Kelda_Context *ctx, DispEng **out) { return DispEng_initialise(ctx, out); }

// The picture: a diagonal colour ramp with a frame Margin wide.
uint32_t colourAt(int x, int y) {
  // With Margin 24 the ramp covers x 24 to 231 and y 24 to 167. The frame is as wide as the patch
  // margins set on the shape, so a nine-patch keeps its thickness while the ramp scales.
  bool edge = x < Margin || y < Margin || x >= PW - Margin || y >= PH - Margin;
  if (edge)
    return 0xFF603090;
  // Red grows with x and green with y; blue stays at 0x80. For example (128, 96) gives 128 * 255 /
  // 256 = 127 and 96 * 255 / 192 = 127, so 0xFF7F7F80.
  return 0xFF000000u | (uint32_t)(x * 255 / PW) << 16 | (uint32_t)(y * 255 / PH) << 8 | 0x80;
}

// Backs the display's callbacks: the user pointer is the Host itself and lock hands out the start
// of its pixels. It must outlive the display, which holds as a member of Screen because the
// destructor body destroys the display before members go.
struct Host {
  std::vector<uint16_t> pixels = std::vector<uint16_t>((size_t)W * H);
  static void *lock(void *user) { return ((Host *)user)->pixels.data(); }
  static void unlock(void *, UnidispDisplay *) {}
  static void update(void *, int, int, int, int) {}
  static void *none(void *) { return nullptr; }
};

// The display is given the address of host, and the destructor releases every handle held here, so
// a Screen has to stay where it was built and must not be copied.
struct Screen {
  Kelda_Context *ctx = KeldaTest_context();
  Host host;
  UnidispDisplay *display = nullptr;
  UnidispClient *constructor = nullptr, *root = nullptr;
  UIControlContext *uc = nullptr;
  UIControl_Control *top = nullptr, *box = nullptr;
  // Set only if this Screen started the image library; the destructor stops the library in that
  // case alone and leaves one that was already running.
  bool ownImages = false;

  explicit Screen(int style) {
    // The context comes from the test support and may already have its rasteriser, which a filled
    // edgeTuning shows. The destructor does not stop it, so a later Screen skips this step.
    if (!Rasteriser_slot(ctx)->edgeTuning)
      Wasp_initialise(ctx);
    if (Images_slot(ctx)->images == nullptr) {
      Image_initialise(ctx, nullptr, Image_Start_NoWorkers, Pixel_Format_b5g6r5);
      ownImages = true;
    }
    UnidispDisplay_create(ctx, W, H, 96, Host::lock, Host::unlock, Host::update, Host::none, Host::none,
                          &host, 0, &display);
    // The root client is made from this constructor, and the display can be attached only once the
    // root exists.
    UnidispManagerDefaultConstructor_create(0, 0, &constructor);
    UnidispClientDisplay_create(ctx, constructor, &root);
    UnidispManager_displayAttach(root, display);
    VTableManager_initialise(ctx);
    Comp_initialise(ctx);
    UIControlContext_Features f = {};
    f.dispEngInitialise = makeDispEng;
    int err = UIControlContext_initialise(ctx, root, &f, 0, &uc);
    if (err)
      fprintf(stderr, "no control context: %d\n", err);
    UIControl_Panel *p = nullptr;
    UIControl_Panel_create(uc, &p);
    top = (UIControl_Control *)p;
    UIControl_Control_init(top, uc);
    UIControl_Control_setDimensions(top, W, H);
    UIControl_Panel_setRoot(p);
    UIControl_Panel_show(p, 1);
    // The control is put together by hand from zeroed memory, and box points into that block. The
    // destroy entry is written after setVtable, which gives the object its table.
    UIControl_Interactive *i = (UIControl_Interactive *)Pal_Mem_calloc(1, sizeof(UIControl_Interactive));
    box = &i->control;
    UIControl_Object_Internal_setVtable(&box->object, uc, 0, 40);
    UIControl_Interactive_Internal_create(uc, box);
    box->object.vtable->destroy = UIControl_Interactive_Internal_destroy;
    UIControl_Control_init(box, uc);
    UIControl_Control_setFlags(box, UIControl_Flag_Snap, UIControl_Flag_Snap);
    UIControl_Control_setDimensions(box, W, H);
    UIControl_Container_add(top, box);
    std::vector<uint8_t> bgra((size_t)PW * PH * 4);
    for (int y = 0; y < PH; y++)
      for (int x = 0; x < PW; x++) {
        uint32_t c = colourAt(x, y);
        uint8_t *q = &bgra[((size_t)y * PW + x) * 4];
        // The low byte of the colour is blue, so the bytes go out as blue, green, red, alpha: the
        // frame colour 0xFF603090 becomes 90 30 60 FF.
        q[0] = (uint8_t)c;
        q[1] = (uint8_t)(c >> 8);
        q[2] = (uint8_t)(c >> 16);
        q[3] = 255;
      }
    UIControl_Bitmap *b = nullptr;
    UIControl_Bitmap_create(uc, &b);
    UIControl_Bitmap_init(b, ctx);
    UIControl_Bitmap_setPixels(b, PW, PH, bgra.data());
    UIControl_Shape *s = nullptr;
    UIControl_Control_getShape(box, 1, &s);
    UIControl_Shape_setBgColourFill(s, 0);
    // All four sides are equal, so their order does not matter, and they match the m used for the
    // pixman pieces. They are set for every style.
    const int32_t margins[4] = {Margin, Margin, Margin, Margin};
    UIControl_Shape_setPatchMargins(s, margins);
    UIControl_Shape_addBackground(s, b);
    UIControl_Shape_setBackgroundStyle(s, style);
    // Ends this function's own hold on the bitmap; from here on the frames reach the picture
    // through the shape.
    UIControl_Object_destroy(&b->object);
  }
  // Order matters: the child goes before its parent, controls before their context, and the
  // context before the component and vtable layers it was started on.
  ~Screen() {
    UIControl_Object_destroy(&box->object);
    UIControl_Object_destroy(&top->object);
    UIControlContext_finalise(uc);
    Comp_finalise(ctx);
    VTableManager_finalise(ctx);
    // Detaching returns the display, which is destroyed before the root it was attached to.
    UnidispDisplay_destroy(UnidispManager_displayDetach(root));
    UnidispClient_destroy(root);
    UnidispClient_destroy(constructor);
    if (ownImages)
      Image_finalise(ctx);
  }
};

void BM_ShapeBackground(benchmark::State &state) {
  Screen s((int)state.range(0));
  // The control's display tree drawn into a screen of its own: the shape's
  // fill is the whole of the work.
  std::vector<uint16_t> out((size_t)W * H);
  Wasp_Screen *screen = nullptr;
  // The screen draws into out's memory, so it is destroyed at the end of the function, before the
  // vector is released.
  Wasp_Screen_create(s.ctx, &screen, W, H, Pixel_Format_b5g6r5, 96, out.data());
  DispTree_Target target = {screen, nullptr, 0, 0};
  // Reset after set-up, so that a peak reached while building the Screen or converting the picture
  // does not count.
  Heap_resetPeakAlloc();
  for (auto _ : state)
    benchmark::DoNotOptimize(DispTree_Object_render(s.box->tree, s.box->root, &target));
  state.counters["peak_bytes"] = (double)Heap_getPeakAlloc();

  // An item is one pixel, 786,432 a frame, as in the pixman benchmark, so the two rates compare
  // directly.
  state.SetItemsProcessed(state.iterations() * (int64_t)W * H);
  Wasp_Screen_destroy(screen);
}
BENCHMARK(BM_ShapeBackground)
    ->ArgName("style")
    ->Arg(UIControl_Shape_Stretch)
    ->Arg(UIControl_Shape_Tile)
    ->Arg(UIControl_Shape_Fit)
    ->Arg(UIControl_Shape_NinePatch)
    ->Unit(benchmark::kMillisecond);

// Composites source box (sx, sy, sw, sh) of the picture onto destination
// box (dx, dy, dw, dh).
void piece(pixman_image_t *src, pixman_image_t *dst, int sx, int sy, int sw, int sh, int dx, int dy, int dw,
           int dh, pixman_repeat_t repeat) {
  // A pixman transform maps destination to source, hence sw / dw and not its inverse: stretching
  // 256 to 1024 gives 0.25, so destination x 400 reads source x 100. Scaling comes before
  // translating, which keeps sx and sy in unscaled source pixels.
  pixman_f_transform_t f;
  pixman_f_transform_init_identity(&f);
  pixman_f_transform_scale(&f, nullptr, (double)sw / dw, (double)sh / dh);
  pixman_f_transform_translate(&f, nullptr, sx, sy);
  pixman_transform_t t;
  pixman_transform_from_pixman_f_transform(&t, &f);
  // Transform and repeat are state kept on src; setting both on each call stops one piece's values
  // from leaking into the next.
  pixman_image_set_transform(src, &t);
  pixman_image_set_repeat(src, repeat);
  // The source origin is 0, 0 because the transform already adds sx and sy; dx and dy move only
  // the destination.
  pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, dx, dy, dw, dh);
}

void BM_PixmanBackground(benchmark::State &state) {
  std::vector<uint16_t> picture((size_t)PW * PH), out((size_t)W * H);
  for (int y = 0; y < PH; y++)
    for (int x = 0; x < PW; x++) {
      uint32_t c = colourAt(x, y);
      // Keeps the top 5, 6 and 5 bits of red, green and blue: 0xFF603090 gives 12, 12 and 18,
      // packed as 0x6192.
      picture[(size_t)y * PW + x] = (uint16_t)((c >> 19 & 31) << 11 | (c >> 10 & 63) << 5 | (c >> 3 & 31));
    }
  // pixman uses the vectors' memory in place, so both must outlive the images. Strides are in
  // bytes, 512 and 2048, and must be multiples of four.
  pixman_image_t *src = pixman_image_create_bits(PIXMAN_r5g6b5, PW, PH, (uint32_t *)picture.data(), PW * 2);
  pixman_image_t *dst = pixman_image_create_bits(PIXMAN_r5g6b5, W, H, (uint32_t *)out.data(), W * 2);
  pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  int style = (int)state.range(0);
  const int m = Margin;
  for (auto _ : state) {
    switch (style) {
    case UIControl_Shape_Stretch:
      piece(src, dst, 0, 0, PW, PH, 0, 0, W, H, PIXMAN_REPEAT_NONE);
      break;
    case UIControl_Shape_Tile:
      // Equal source and destination sizes make the scale 1, and the normal repeat wraps reads
      // past the picture, so x 300 reads column 44. The frame holds 4 × 4 copies.
      piece(src, dst, 0, 0, W, H, 0, 0, W, H, PIXMAN_REPEAT_NORMAL); // at its own size
      break;
    case UIControl_Shape_Fit: {
      int tw = H * PW / PH; // 1024: the picture's 4:3 fills 1024 × 768 exactly
      // As tw equals W here, the centring offset is 0 and the call matches the one for Stretch.
      piece(src, dst, 0, 0, PW, PH, (W - tw) / 2, 0, tw, H, PIXMAN_REPEAT_NONE);
      break;
    }
    default: {
      // Corners stay 24 × 24 at scale 1. The middle column goes from 208 to 976 pixels and the
      // middle row from 144 to 720, so edge pieces stretch along one axis and the centre along
      // both.
      const int sx[3] = {0, m, PW - m}, sw[3] = {m, PW - 2 * m, m};
      const int sy[3] = {0, m, PH - m}, sh[3] = {m, PH - 2 * m, m};
      const int dx[3] = {0, m, W - m}, dw[3] = {m, W - 2 * m, m};
      const int dy[3] = {0, m, H - m}, dh[3] = {m, H - 2 * m, m};
      for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
          piece(src, dst, sx[c], sy[r], sw[c], sh[r], dx[c], dy[r], dw[c], dh[r], PIXMAN_REPEAT_PAD);
    }
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)W * H);
  pixman_image_unref(src);
  pixman_image_unref(dst);
}
BENCHMARK(BM_PixmanBackground)
    ->ArgName("style")
    ->Arg(UIControl_Shape_Stretch)
    ->Arg(UIControl_Shape_Tile)
    ->Arg(UIControl_Shape_Fit)
    ->Arg(UIControl_Shape_NinePatch)
    ->Unit(benchmark::kMillisecond);

} // namespace
