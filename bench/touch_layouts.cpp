// The touch panels' layout managers: one layout pass over a panel of 1,000
// children under the Grid kind (fixed cells, 25 columns), the MathPath kind
// (an ellipse with depth scaling and fading) and the MathPath3d kind (a
// carousel, a row and a fan), through the operation tables of a test
// container of plain geometry records, each moving its position between
// passes. Counters: microseconds per child, and one pass as a percentage of
// the minimum frame time ("Quarel_minFrameTime", 16 ms by default).
#include <benchmark/benchmark.h>

#include <chrono>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/properties/pal_properties.h"
#include "ui/model/tests/layout_test_container.h"
#include "ui/model/ui_model_slot.h"

namespace {

const int Children = 1000;
using Clock = std::chrono::steady_clock;

Kelda_Context *context() {
  Kelda_Context *ctx = KeldaTest_context();
  if (UiModel_slot(ctx)->layoutManagers == nullptr) LayoutManager_initialise(ctx);
  return ctx;
}

void report(benchmark::State &state, Kelda_Context *ctx, Clock::duration spent) {
  double us = std::chrono::duration<double, std::micro>(spent).count();
  double passes = (double)state.iterations();
  double frame = (double)Pal_Properties_getInt(ctx, ctx->properties, "Quarel_minFrameTime", 16);
  state.counters["us_per_child"] = us / (passes * Children);
  state.counters["pct_of_frame"] = 100.0 * (us / passes) / (frame * 1000.0);
  state.SetItemsProcessed(state.iterations() * Children);
}

void fill(Kelda_Context *ctx, TestContainer &panel) {
  for (int i = 0; i < Children; i++) {
    TestNode *n = panel.add(ctx, "c", {60, 40 + i % 5});
    n->bounds.max = {60 << 16, 40 << 16, 0, 0x10000};
  }
}

void BM_GridLayout(benchmark::State &state) {
  Kelda_Context *ctx = context();
  TestContainer panel(ctx, 1920, 1080, nullptr);
  fill(ctx, panel);
  LayoutManager *lm = nullptr;
  LayoutManager_createLayoutManagerGrid(ctx, 0, -2, 25, 70, 50, nullptr, nullptr, &lm);
  panel.install(lm);
  const LayoutManagerGrid_Methods *g = LayoutManagerGrid_methods(lm);
  int32_t x = 0;
  Clock::duration spent{};
  for (auto _ : state) {
    x = (x + 37) % 1700;
    g->setDisplayPos2d(lm, x, x / 2);
    Clock::time_point t0 = Clock::now();
    benchmark::DoNotOptimize(panel.layout());
    spent += Clock::now() - t0;
  }
  report(state, ctx, spent);
}
BENCHMARK(BM_GridLayout);

void pathPasses(benchmark::State &state, LayoutManager *lm, TestContainer &panel, Kelda_Context *ctx) {
  panel.install(lm);
  int32_t pos = 0;
  Clock::duration spent{};
  for (auto _ : state) {
    lm->methods->setDisplayPos(lm, pos += 40);
    Clock::time_point t0 = Clock::now();
    benchmark::DoNotOptimize(panel.layout());
    spent += Clock::now() - t0;
  }
  report(state, ctx, spent);
}

void BM_MathPathEllipseLayout(benchmark::State &state) {
  Kelda_Context *ctx = context();
  TestContainer panel(ctx, 1920, 1080, nullptr);
  fill(ctx, panel);
  LayoutManager *lm = nullptr;
  LayoutManager_createLayoutManagerMathPath(ctx, 0, &lm);
  LayoutManagerMathPath_methods(lm)->setDepthProperties(lm, 0x8000, 0x8000);
  pathPasses(state, lm, panel, ctx);
}
BENCHMARK(BM_MathPathEllipseLayout);

void BM_MathPath3dLayout(benchmark::State &state) {
  Kelda_Context *ctx = context();
  TestContainer panel(ctx, 1920, 1080, nullptr);
  fill(ctx, panel);
  LayoutManager *lm = nullptr;
  LayoutManager_createLayoutManagerMathPath3d(ctx, (int32_t)state.range(0), &lm);
  pathPasses(state, lm, panel, ctx);
}
BENCHMARK(BM_MathPath3dLayout)->Arg(6)->Arg(7)->Arg(8);

} // namespace
