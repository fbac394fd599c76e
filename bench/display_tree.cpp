// A display tree of 1,000 small rectangle shapes (solid fill, every fourth
// with an outline) rendered into a 1280 × 800 screen, beside the same
// rectangles drawn with the rasteriser's figures alone: the cost of the
// tree walk, its caches and culling over the drawing itself.
#include <benchmark/benchmark.h>

#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/display/tree/disptree.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"

namespace {

// boxOf and colourOf give both benchmarks the same N rectangles, and both draw into a Screen of
// the same format. BM_TreeRender builds its tree beforehand and times only the render from the
// root. BM_FiguresAlone builds its paths beforehand and times setting up and displaying the
// screen's figure for each one. A change to the shapes in one has to be matched in the other for
// the comparison to hold.
const int W = 1280, H = 800, N = 1000;

// The remainders keep each 40 by 30 box inside the screen: i = 100 gives x = 3700 % 1240 = 1220
// and y = 5300 % 770 = 680.
BoundingBox boxOf(int i) {
  int x = (i * 37) % (W - 40), y = (i * 53) % (H - 30);
  return BoundingBox{x, y, x + 40, y + 30};
}
// The unsigned product wraps and spreads the colours; the low byte, the alpha, is forced to
// opaque. For i = 1 the result is 0x9E3779FF.
uint32_t colourOf(int i) { return ((uint32_t)(i * 2654435761u) & 0xFFFFFF00u) | 0xFF; }

// The destructor body destroys the screen before the pixel vector it draws into is freed.
struct Screen {
  std::vector<uint16_t> pixels = std::vector<uint16_t>((size_t)W * H);
  Wasp_Screen *screen = nullptr;
  Screen() { Wasp_Screen_create(KeldaTest_context(), &screen, W, H, Pixel_Format_b5g6r5, 0x10000, pixels.data()); }
  ~Screen() { Wasp_Screen_destroy(screen); }
};

void BM_TreeRender(benchmark::State &state) {
  DispEng *eng = nullptr;
  DispEng_initialise(KeldaTest_context(), &eng);
  DispTree *tree = nullptr;
  DispTree_Object *root = nullptr;
  DispTree_create(DispEng_getDispTreeContext(eng), nullptr, &tree, &root);
  for (int i = 0; i < N; i++) {
    BoundingBox b = boxOf(i);
    DispTree_Object *s = nullptr;
    DispTree_Shape_createRectangle(tree, &b, &s);
    DispTree_Shape_setSolidFill(tree, s, colourOf(i));
    if (i % 4 == 0)
      DispTree_Shape_setLineThickness(tree, s, 2);
    DispTree_Object_append(tree, root, s);
    // The local handle is given up only after the append; the shape goes on being drawn through
    // root.
    DispTree_Object_destroy(tree, s);
  }
  Screen sc;
  DispTree_Target target = {sc.screen, nullptr, 0, 0};
  for (auto _ : state)
    benchmark::DoNotOptimize(DispTree_Object_render(tree, root, &target));
  DispTree_Object_destroy(tree, root);
  DispTree_destroy(tree);
  DispEng_finalise(eng);
}
BENCHMARK(BM_TreeRender)->Unit(benchmark::kMillisecond);

void BM_FiguresAlone(benchmark::State &state) {
  std::vector<Wasp_Path *> paths(N);
  for (int i = 0; i < N; i++) {
    BoundingBox b = boxOf(i);
    Wasp_Path_create(&paths[(size_t)i], 0x10000);
    Wasp_Path_box(paths[(size_t)i], &b);
  }
  Screen sc;
  Wasp_Figure *f = sc.screen->figure;
  Unidisp_WaspContext dc = {};
  dc.screen = sc.screen;
  for (auto _ : state) {
    for (int i = 0; i < N; i++) {
      // The path settings are cleared for each rectangle because the outline pass below leaves
      // stroked set, and the next fill would otherwise be drawn as an outline.
      f->shapeKind = Wasp_FigureShape_Path;
      f->shape.path = {};
      f->shape.path.path = paths[(size_t)i];
      f->shape.path.level = 3;
      f->shape.path.fillRule = 1;
      uint32_t c = colourOf(i);
      f->colourKind = Wasp_FigureSource_Constant;
      f->colour.constant.format = Pixel_Format_r8g8b8x8;
      // Reorders the channels from red in the top byte to red in the lowest: 0x9E3779FF becomes
      // 0x0079379E. The alpha is dropped here and supplied separately as a constant 255.
      f->colour.constant.value = (c >> 24) | ((c >> 8) & 0xFF00) | ((c << 8) & 0xFF0000);
      f->alphaKind = Wasp_FigureSource_Constant;
      f->alpha.constant.format = Pixel_Format_g8;
      f->alpha.constant.value = 255;
      // Cleared before both displays, after the figure's settings change, so that nothing left
      // from the previous draw is carried over.
      f->plotter = nullptr;
      Wasp_Figure_display(f, nullptr, nullptr, &dc);
      // The same test as in the tree, so 250 of the 1000 rectangles get a second, stroked display,
      // 1250 displays per iteration.
      if (i % 4 == 0) {
        f->shape.path.stroked = 1;
        f->shape.path.stroke.flags = WASP_STROKE_FLAGS(0, 2, 2);
        f->shape.path.stroke.width = 2;
        f->colour.constant.value = 0;
        f->plotter = nullptr;
        Wasp_Figure_display(f, nullptr, nullptr, &dc);
      }
    }
  }
  // The figure belongs to the screen, which outlives the paths, so its pointer is cleared before
  // they are destroyed.
  f->shape.path.path = nullptr;
  for (Wasp_Path *p : paths)
    Wasp_Path_destroy(p);
}
BENCHMARK(BM_FiguresAlone)->Unit(benchmark::kMillisecond);

} // namespace
