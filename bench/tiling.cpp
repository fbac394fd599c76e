// Tiled rendering: the time from a new extent and window to the first
// visible tiles, beside rendering the same area straight into one screen,
// and tiles rendered per second. The page is a synthetic numbered grid drawn
// pixel by pixel, so both sides do the same drawing work.
#include <benchmark/benchmark.h>

#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/render/tiling/tiling_context.h"
#include "libraries/render/tiling/tiling_item.h"

namespace {

Kelda_Context *engine;
const int32_t ScreenW = 1280, ScreenH = 800;

uint16_t pagePixel(int32_t x, int32_t y) {
  if (x % 40 == 0 || y % 40 == 0)
    return 0x0841;
  uint32_t n = (uint32_t)(x / 40) * 37 + (uint32_t)(y / 40) * 101 + 5;
  return (uint16_t)(((n * 2654435761u) >> 8) | 0x2104);
}

long tilesRendered;
int render(void *, Tiling_Item *, Wasp_Screen *screen, const Point *origin, const BoundingBox *clip) {
  Wasp_Bitmap *b = Wasp_Screen_getAsBitmap(screen);
  for (int32_t y = clip->y0; y < clip->y1; y++) {
    uint16_t *row = (uint16_t *)Wasp_Bitmap_pixelAt(b, 0, y);
    for (int32_t x = clip->x0; x < clip->x1; x++)
      row[x] = pagePixel(x - origin->x, y - origin->y);
  }
  tilesRendered++;
  return 0;
}

int visibleReady;
void state(void *, Tiling_Item *, uint32_t, uint32_t n) {
  visibleReady |= (n & Tiling_ItemState_VisibleReady) != 0;
}

// Runs fn on a soft thread and the scheduler until everything is idle.
template <typename F> void onSoftThread(F fn) {
  static F *body;
  body = &fn;
  Pal_Thread *t;
  Pal_Thread_create(engine, &t, 2, [](void *) { (*body)(); }, nullptr, "bench", 0);
  Pal_Thread_detach(t);
  KeldaTest_runSchedulerToIdle();
}

Tiling_Item *item;

bool setUp() {
  if (engine)
    return item != nullptr;
  if (KeldaTest_startSoftThreads() != 0)
    return false;
  engine = KeldaTest_context();
  onSoftThread([] {
    if (Tiling_Context_create(engine) == 0 &&
        Tiling_Context_setConfig(engine, -1, -1, -1, ScreenW, ScreenH) == 0)
      Tiling_Item_create(engine, nullptr, render, state, &item);
  });
  return item != nullptr;
}

void BM_TilingFirstVisibleTiles(benchmark::State &st) {
  if (!setUp()) {
    st.SkipWithError("tiling could not start");
    return;
  }
  // A page exactly one screen large: once the visible tiles are there the
  // thread has nothing more to do, so running to idle measures them.
  BoundingBox extent = {0, 0, ScreenW, ScreenH};
  tilesRendered = 0;
  for (auto _ : st) {
    visibleReady = 0;
    onSoftThread([&] {
      Tiling_Item_setExtent(item, &extent, 0x10000, 0x10000, 1);
      Tiling_Item_setWindow(item, &extent);
    });
    if (!visibleReady) {
      st.SkipWithError("visible tiles never became ready");
      return;
    }
    BoundingBox none = *BoundingBox_getMinInvalid();
    onSoftThread([&] { Tiling_Item_setWindow(item, &none); });
  }
  st.counters["tiles/s"] = benchmark::Counter((double)tilesRendered, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TilingFirstVisibleTiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DirectRenderOfTheSameArea(benchmark::State &st) {
  Kelda_Context *ctx = KeldaTest_context();
  std::vector<uint16_t> pixels((size_t)ScreenW * ScreenH);
  Wasp_Screen *screen = nullptr;
  if (Wasp_Screen_create(ctx, &screen, ScreenW, ScreenH, Pixel_Format_b5g6r5, 1, pixels.data())) {
    st.SkipWithError("no screen");
    return;
  }
  Point origin = {0, 0};
  BoundingBox clip = {0, 0, ScreenW, ScreenH};
  for (auto _ : st) {
    render(nullptr, nullptr, screen, &origin, &clip);
    benchmark::DoNotOptimize(pixels.data());
  }
  Wasp_Screen_destroy(screen);
}
BENCHMARK(BM_DirectRenderOfTheSameArea)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
