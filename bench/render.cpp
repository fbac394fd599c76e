// The renderer's overhead: 10,000 small boxes and paths drawn as a chain of
// layout objects by Renderer_renderDisplayList, once all visible and once
// with 90 % of them outside the screen, beside the same figures drawn
// straight through the rasteriser's figure; and one compact path of 10,000
// paths beside 10,000 path objects. Arguments: {visible}: 1 all visible,
// 0 90 % culled.
#include <benchmark/benchmark.h>

#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/rasteriser_slot.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/render/box_renderer.h"
#include "libraries/render/compact_path.h"
#include "libraries/render/display_list.h"
#include "libraries/render/render_slot.h"
#include "libraries/render/renderer.h"
#include "libraries/render/text_path_renderer.h"

namespace {

// Scattered 10-pixel squares are drawn in four ways: as a chain of box and path objects, as bare
// rasteriser figures, as one compact path, and as separate path objects. The Bench fixture
// supplies the context, screen and renderer options, and place and a colour derived from the index
// give object i the same position and colour in each benchmark. Lists and paths are built before
// the timed loop, so only drawing is measured. Items are counted as N throughout, culled or not,
// which keeps the rates comparable.
constexpr int N = 10000, W = 512, H = 512, Dpi = 96;

// Pixels to units of 1/65536 inch, rounded towards zero: 96 gives 65536 and 10 gives 6826. The
// product is formed in 64 bits because it would overflow 32 from n = 32768 on.
int32_t px(int32_t n) { return (int32_t)((int64_t)n * 65536 / Dpi); }

// The screen draws into the pixels vector, which must therefore keep its size and outlive it. The
// destructor destroys the screen before the members go.
struct Bench {
  Kelda_Context *ctx = KeldaTest_context();
  std::vector<uint16_t> pixels = std::vector<uint16_t>((size_t)W * H, 0xFFFF);
  Wasp_Screen *screen = nullptr;
  Renderer_Target target = {};
  Renderer_Options options = {};
  Bench() {
    // Both set-ups are skipped when the context already has them, since each benchmark run builds
    // a new Bench.
    if (Rasteriser_slot(ctx)->edgeTuning == nullptr) Wasp_initialise(ctx);
    if (Render_slot(ctx)->renderer == nullptr) Renderer_initialiseCore(ctx);
    Wasp_Screen_create(ctx, &screen, W, H, Pixel_Format_b5g6r5, Dpi, pixels.data());
    target = {screen, nullptr, 0, 0};
    options.flags = Renderer_Flag_NoShutdownTest;
    options.boxQuality = options.pathQuality = 15;
    options.costPath = 377;
    options.costPathStroked = 993;
  }
  ~Bench() { Wasp_Screen_destroy(screen); }
};

// Where object i lies (pixels): on the screen, or for the culled run 90 %
// of them beyond its right edge.
void place(int i, bool visible, int *x, int *y) {
  *x = (i * 37) % (W - 12);
  *y = (i * 53) % (H - 12);
  // Adds 1024 to x, well past the 512 columns. Those left on the screen are i = 0, 10, 20 and so
  // on, 1,000 in number; being even, they are all boxes in objects().
  if (!visible && i % 10 != 0) *x += 2 * W;
}

// Returns a new path that the caller must destroy or hand on. Its resolution of 0x10000 to the
// inch matches the units of px.
Wasp_Path *square(int x, int y, int size) {
  Wasp_Path *p = nullptr;
  Wasp_Path_create(&p, 0x10000);
  BoundingBox b = {px(x), px(y), px(x + size), px(y + size)};
  Wasp_Path_box(p, &b);
  return p;
}

// Half boxes, half filled paths.
DisplayList *objects(Kelda_Context *ctx, bool visible) {
  DisplayList *l = DisplayList_create();
  for (int i = 0; i < N; i++) {
    int x, y;
    place(i, visible, &x, &y);
    // The multiplication wraps in unsigned arithmetic and scatters neighbouring indices over the
    // colours; the shift leaves 24 bits under an opaque top byte. i = 1 gives 0xFF9E3779.
    uint32_t colour = 0xFF000000u | (uint32_t)(i * 2654435761u >> 8);
    if (i % 2 == 0) {
      DisplayList_addBox(ctx, l, nullptr, px(x), px(y), px(10), px(10), nullptr, colour, 0, 0);
    } else {
      // Each path object gets its own zeroed style from the platform allocator. Style and path are
      // handed to the list and not freed here.
      Renderer_PathStyle *st = (Renderer_PathStyle *)Pal_Mem_calloc(1, sizeof(Renderer_PathStyle));
      DisplayList_addPath(ctx, l, nullptr, 0, 0, nullptr, square(x, y, 10), st, colour, 1);
    }
  }
  return l;
}

void BM_RenderDisplayList(benchmark::State &state) {
  Bench b;
  DisplayList *l = objects(b.ctx, state.range(0) != 0);
  for (auto _ : state) {
    // The largest bounding box and the identity transform add no clipping or scaling of their own,
    // so the screen's edge is what culls objects.
    int err = Renderer_renderDisplayList(b.ctx, l->head, BoundingBox_getMax(),
                                         Wasp_Transform_getId(), &b.target, &b.options, nullptr);
    benchmark::DoNotOptimize(err);
  }
  state.SetItemsProcessed(state.iterations() * N);
  DisplayList_destroy(l);
}

// The same figures straight through the rasteriser: one path per figure,
// drawn with the screen's figure, none culled beforehand.
void BM_FiguresDirect(benchmark::State &state) {
  Bench b;
  std::vector<Wasp_Path *> paths;
  std::vector<uint32_t> colours;
  for (int i = 0; i < N; i++) {
    int x, y;
    place(i, state.range(0) != 0, &x, &y);
    paths.push_back(square(x, y, 10));
    // No top byte here, because Renderer_setSolid receives the opacity separately as 255.
    colours.push_back((uint32_t)(i * 2654435761u >> 8));
  }
  Unidisp_WaspContext dc = {};
  dc.screen = b.screen;
  Wasp_Figure *f = b.screen->figure;
  for (auto _ : state) {
    for (int i = 0; i < N; i++) {
      f->shapeKind = Wasp_FigureShape_Path;
      // The figure belongs to the screen and is reused for each path, so its path settings are
      // cleared before the new ones are filled in.
      f->shape.path = {};
      f->shape.path.path = paths[i];
      f->shape.path.level = 3;
      f->shape.path.fillRule = 1;
      Renderer_setSolid(f, colours[i], 255);
      benchmark::DoNotOptimize(Wasp_Figure_display(f, nullptr, nullptr, &dc));
    }
  }
  state.SetItemsProcessed(state.iterations() * N);
  // The figure just pointed at the paths, so they are freed here, after the last draw.
  for (Wasp_Path *p : paths) Wasp_Path_destroy(p);
}

void BM_CompactPath(benchmark::State &state) {
  Bench b;
  CompactPath_Builder builder;
  CompactPath_initialise(&builder);
  for (int i = 0; i < N; i++) {
    int x, y;
    place(i, true, &x, &y);
    Wasp_Path *p = square(x, y, 10);
    CompactPath_Attrs a = CompactPath_defaultAttrs;
    a.fillColour = 0xFF000000u | (uint32_t)(i * 2654435761u >> 8);
    a.strokeColour = 0;
    CompactPath_addPath(&builder, p, &a);
    // The path can go as soon as it is added, so the builder must hold its own copy of the
    // outline.
    Wasp_Path_destroy(p);
  }
  DisplayList *l = DisplayList_create();
  // The whole builder goes in as a single object, so the loop below walks a list of one where
  // BM_PathObjects walks 10,000.
  DisplayList_addCompactPath(b.ctx, l, nullptr, &builder, 1);
  for (auto _ : state) {
    int err = DisplayList_draw(b.ctx, l, BoundingBox_getMax(), Wasp_Transform_getId(), &b.target,
                               &b.options);
    benchmark::DoNotOptimize(err);
  }
  state.SetItemsProcessed(state.iterations() * N);
  DisplayList_destroy(l);
}

// Draws the same squares in the same colours as BM_CompactPath through the same DisplayList_draw
// call, so the difference lies in how they are stored.
void BM_PathObjects(benchmark::State &state) {
  Bench b;
  DisplayList *l = DisplayList_create();
  for (int i = 0; i < N; i++) {
    int x, y;
    place(i, true, &x, &y);
    Renderer_PathStyle *st = (Renderer_PathStyle *)Pal_Mem_calloc(1, sizeof(Renderer_PathStyle));
    Wasp_Path *p = square(x, y, 10);
    // Compression happens before the path is handed to the list, outside the timed loop.
    Wasp_Path_compress(p);
    DisplayList_addPath(b.ctx, l, nullptr, 0, 0, nullptr, p, st,
                        0xFF000000u | (uint32_t)(i * 2654435761u >> 8), 1);
  }
  for (auto _ : state) {
    int err = DisplayList_draw(b.ctx, l, BoundingBox_getMax(), Wasp_Transform_getId(), &b.target,
                               &b.options);
    benchmark::DoNotOptimize(err);
  }
  state.SetItemsProcessed(state.iterations() * N);
  DisplayList_destroy(l);
}

} // namespace

BENCHMARK(BM_RenderDisplayList)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiguresDirect)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompactPath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathObjects)->Unit(benchmark::kMillisecond);
