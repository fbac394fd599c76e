// Layout managers: one layout pass over a panel of 1,000 children under the
// Box kind, and under the Constrained kind with 10 constraints on every
// child, through the operation tables of a test container of plain
// geometry records. Beside them, the Box's formula computed straight over
// an array (what the tables and enumerators cost). Counters: microseconds
// per child, and one pass as a percentage of the minimum frame time
// ("Quarel_minFrameTime", 16 ms by default).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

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

double frameMs(Kelda_Context *ctx) {
  return (double)Pal_Properties_getInt(ctx, ctx->properties, "Quarel_minFrameTime", 16);
}

void report(benchmark::State &state, Kelda_Context *ctx, Clock::duration spent) {
  double us = std::chrono::duration<double, std::micro>(spent).count();
  double passes = (double)state.iterations();
  state.counters["us_per_child"] = us / (passes * Children);
  state.counters["pct_of_frame"] = 100.0 * (us / passes) / (frameMs(ctx) * 1000.0);
  state.SetItemsProcessed(state.iterations() * Children);
}

void constrain(TestNode *n, int32_t kind, LayoutValue v) {
  LayoutProperty *p = nullptr;
  if (LayoutProperties_createValueConstraint(kind, &v, &p) == 0) LayoutProperties_addProperty(n->props, p);
}

void BM_BoxLayout(benchmark::State &state) {
  Kelda_Context *ctx = context();
  TestContainer panel(ctx, 1920, 1080, nullptr);
  for (int i = 0; i < Children; i++) panel.add(ctx, "c", {40, 20 + i % 7});
  LayoutManager *lm = nullptr;
  LayoutManager_createLayoutManagerBox(ctx, &lm);
  panel.install(lm);
  int32_t pos = 0;
  Clock::duration spent{};
  for (auto _ : state) {
    lm->methods->setDisplayPos(lm, pos += 16);
    Clock::time_point t0 = Clock::now();
    benchmark::DoNotOptimize(panel.layout());
    spent += Clock::now() - t0;
  }
  report(state, ctx, spent);
}
BENCHMARK(BM_BoxLayout);

void BM_ConstrainedLayout10Constraints(benchmark::State &state) {
  Kelda_Context *ctx = context();
  TestContainer panel(ctx, 1920, 1080, nullptr);
  for (int i = 0; i < Children; i++) {
    TestNode *n = panel.add(ctx, "c", {40, 20});
    constrain(n, LayoutKind_Left, LayoutValue_number(i % 1800));
    constrain(n, LayoutKind_Top, LayoutValue_scale(0x1000 * (i % 15)));
    constrain(n, LayoutKind_Width, LayoutValue_percentage(5));
    constrain(n, LayoutKind_Height, LayoutValue_number(-1040));
    constrain(n, LayoutKind_MinWidth, LayoutValue_number(30));
    constrain(n, LayoutKind_MaxWidth, LayoutValue_percentage(10));
    constrain(n, LayoutKind_MinHeight, LayoutValue_number(10));
    constrain(n, LayoutKind_MaxHeight, LayoutValue_number(200));
    constrain(n, LayoutKind_AddedWidth, LayoutValue_number(2));
    constrain(n, LayoutKind_AddedHeight, LayoutValue_number(2));
  }
  LayoutManager *lm = nullptr;
  LayoutManager_createLayoutManagerConstrained(ctx, &lm);
  panel.install(lm);
  Clock::duration spent{};
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    benchmark::DoNotOptimize(panel.layout());
    spent += Clock::now() - t0;
  }
  report(state, ctx, spent);
}
BENCHMARK(BM_ConstrainedLayout10Constraints);

// The Box's formula over plain arrays: the floor under the managed pass.
void BM_BoxFormulaRaw(benchmark::State &state) {
  Kelda_Context *ctx = context();
  std::vector<LayoutPair> size(Children), pos(Children);
  for (int i = 0; i < Children; i++) size[i] = {40, 20 + i % 7};
  int64_t W = 1920, H = 1080;
  int32_t display = 0;
  Clock::duration spent{};
  for (auto _ : state) {
    display += 16;
    Clock::time_point t0 = Clock::now();
    for (int i = 0; i < Children; i++) {
      int64_t t = (((int64_t)display + 256 * i) * 256) / Children;
      pos[i] = {(int32_t)((W * t) >> 16), (int32_t)((H - size[i].y) >> 1)};
    }
    benchmark::DoNotOptimize(pos.data());
    spent += Clock::now() - t0;
  }
  report(state, ctx, spent);
}
BENCHMARK(BM_BoxFormulaRaw);

} // namespace
