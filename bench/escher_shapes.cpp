// Building the outline of every Office preset shape type at a typical size
// (2 by 1.5 inches in 16.16) beside building as many rectangles with the
// path calls alone, the floor any preset can reach. Likewise every DrawingML
// preset drawn from its compiled program into a document, beside as many
// rectangles built with the path calls and put into the document the same
// way.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "libraries/edr/edr_slot.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/drawing/escher/escher_drawing.h"
#include "libraries/drawing/escher/escher_metadata.h"
#include "libraries/drawing/escher/escher_properties.h"
#include "libraries/drawing/escher/escher_shapes.h"
#include "libraries/rasteriser/path.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"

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

// On a soft thread: a document, and every DrawingML preset (or a rectangle
// for each) drawn into a group of its own with a fill and a line.
struct PresetWork {
  bool rectangles;
  int err;
};

void drawPresets(void *data) {
  PresetWork *w = (PresetWork *)data;
  if (Edr_slot(engine)->cde == nullptr && Kelda_Start_subset(engine, Kelda_StartSubset_DocumentEngine, nullptr) != 0) {
    w->err = 1;
    return;
  }
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  if ((w->err = Edr_create(engine, &doc, &root)) != 0) return;
  Escher escher{};
  escher.context = engine;
  escher.drawingml = 1;
  Escher_Shape shape{};
  Edr_Style_Property fill, line;
  Edr_Style_clearProperty(&fill);
  Edr_Style_clearProperty(&line);
  const uint8_t f[4] = {0xE0, 0xA0, 0x40, 0xFF}, l[4] = {0x40, 0x20, 0, 0xFF};
  Edr_Style_setPropertyColor(&fill, Edr_StyleP_Color, f);
  Edr_Style_setPropertyColor(&line, Edr_StyleP_KeldaStrokeColor, l);
  for (int i = 0; i < Escher_Metadata_PresetCount && w->err == 0; i++) {
    Edr_Obj group = nullptr;
    w->err = Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &group);
    if (w->err != 0) break;
    if (w->rectangles) {
      Wasp_Path *path = nullptr;
      w->err = Wasp_Path_create(&path, 0x10000);
      Wasp_Path_moveTo(path, 0, 0);
      Wasp_Path_lineTo(path, W, 0);
      Wasp_Path_lineTo(path, W, -H);
      Wasp_Path_lineTo(path, 0, -H);
      Wasp_Path_close(path);
      if (w->err == 0) w->err = Edr_Primitive_style(doc, group, Edr_InsertPosition_LastChild, nullptr, &line);
      if (w->err == 0) w->err = Edr_Primitive_style(doc, group, Edr_InsertPosition_LastChild, nullptr, &fill);
      if (w->err == 0) w->err = Edr_Primitive_path(doc, group, Edr_InsertPosition_LastChild, nullptr, path);
    } else {
      shape.shapeType = (uint32_t)i;
      w->err = Escher_Metadata_createShape(&escher, &shape, doc, group, W, H, 0, 0, &line, nullptr, &fill, nullptr);
    }
    Edr_Obj_releaseHandle(doc, group);
  }
  Edr_Style_destroyProperty(&fill);
  Edr_Style_destroyProperty(&line);
  Edr_Obj_releaseHandle(doc, root);
  Edr_destroy(doc);
}

void BM_EveryDrawingmlPreset(benchmark::State &state) {
  if (!engineUp()) {
    state.SkipWithError("no engine");
    return;
  }
  PresetWork w = {state.range(0) != 0, 0};
  for (auto _ : state) onSoftThread(drawPresets, &w);
  if (w.err != 0) state.SkipWithError("drawing failed");
  state.SetItemsProcessed(state.iterations() * Escher_Metadata_PresetCount);
}

} // namespace

BENCHMARK(BM_EveryPresetType);
BENCHMARK(BM_RectanglesWithThePathCalls);
// 0: the presets; 1: the floor, rectangles.
BENCHMARK(BM_EveryDrawingmlPreset)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
