// Building the outline of every Office preset shape type at a typical size
// (2 by 1.5 inches in 16.16) beside building as many rectangles with the
// path calls alone, the floor any preset can reach.
#include <benchmark/benchmark.h>

#include "libraries/powerpoint/escher/escher_shapes.h"
#include "libraries/rasteriser/path.h"

namespace {

constexpr int32_t W = 2 * 65536, H = 3 * 32768;

void BM_EveryPresetType(benchmark::State &state) {
  for (auto _ : state) {
    for (int type = 1; type < Escher_ShapeTypeCount; type++) {
      Wasp_Path *path = nullptr;
      Wasp_Path_create(&path, 0x10000);
      Escher_ExtraPath *extra = nullptr;
      Escher_makeAdjustedPath(path, type, W, H, nullptr, &extra);
      benchmark::DoNotOptimize(Wasp_Path_getInternalDataSize(path));
      Escher_destroyExtraPaths(extra);
      Wasp_Path_destroy(path);
    }
  }
  state.SetItemsProcessed(state.iterations() * (Escher_ShapeTypeCount - 1));
}

void BM_RectanglesWithThePathCalls(benchmark::State &state) {
  for (auto _ : state) {
    for (int type = 1; type < Escher_ShapeTypeCount; type++) {
      Wasp_Path *path = nullptr;
      Wasp_Path_create(&path, 0x10000);
      Wasp_Path_moveTo(path, 0, 0);
      Wasp_Path_lineTo(path, W, 0);
      Wasp_Path_lineTo(path, W, H);
      Wasp_Path_lineTo(path, 0, H);
      Wasp_Path_close(path);
      benchmark::DoNotOptimize(Wasp_Path_getInternalDataSize(path));
      Wasp_Path_destroy(path);
    }
  }
  state.SetItemsProcessed(state.iterations() * (Escher_ShapeTypeCount - 1));
}

} // namespace

BENCHMARK(BM_EveryPresetType);
BENCHMARK(BM_RectanglesWithThePathCalls);
