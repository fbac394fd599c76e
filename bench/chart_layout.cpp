// Laying out a line chart and a column chart of 10 series x 3,200 points
// (models built in memory) into a static-object list, beside building the
// same segments and rectangles as paths with the rasteriser's path
// functions alone (the floor). Counter: layout objects made.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/bench_support.h"
#include "libraries/drawing/chart/chart_layout.h"
#include "libraries/layout/layout_state.h"
#include "libraries/layout/static_object.h"
#include "libraries/rasteriser/path.h"

namespace {

const int seriesCount = 10;
const int points = 3200;

// Builds a chart with a plot area one unit of 65536 inside its background, 78 by 28 of those
// units. Values repeat from run to run and stay within 0 to 999: series 2, point 30 gives (1110 +
// 202) % 1000 = 312.
Edr_Chart *model(int type) {
  Edr_Chart *chart = (Edr_Chart *)Pal_Mem_calloc(1, sizeof(Edr_Chart));
  chart->background = (Edr_Chart_Background *)Pal_Mem_calloc(1, sizeof(Edr_Chart_Background));
  chart->plotArea = (Edr_Chart_PlotArea *)Pal_Mem_calloc(1, sizeof(Edr_Chart_PlotArea));
  chart->background->box = {0, 0, 80 * 65536, 30 * 65536};
  chart->plotArea->box = {65536, 65536, 79 * 65536, 29 * 65536};
  for (int s = 0; s < seriesCount; s++) {
    Edr_Chart_Series series = {};
    series.chartType = type;
    Edr_Chart_ValuesContainer_setSize(&series.values, points);
    for (int p = 0; p < points; p++) {
      Edr_Chart_ValueEntry e = {1, (double)((p * 37 + s * 101) % 1000), nullptr, 0};
      Edr_Chart_ValuesContainer_appendValue(&e, &series.values);
    }
    Edr_Chart_SeriesCollection_appendSeries(&chart->seriesCollection, &series);
  }
  return chart;
}

// Counts across all levels of the list; an empty list gives 0.
int countObjects(const Edr_Layout_List *list) {
  int n = 0;
  for (Edr_Layout_Level *l = list->first; l != nullptr; l = l->next)
    for (Edr_Layout_StaticObject *o = l->first; o != nullptr; o = o->next) n++;
  return n;
}

// Carries the request to the soft thread and the results back, since onSoftThread passes a single
// untyped pointer.
struct Run {
  int type;
  bool floor;
  double seconds;
  int objects;
  bool ok;
};

// Lays the chart out in both modes, because the floor takes its boxes from the objects the layout
// made. Building the model and destroying everything stay outside the measured time.
void chartRun(void *data) {
  Run *r = (Run *)data;
  r->ok = false;
  Edr_Chart *chart = model(r->type);
  Layout_State *state = Layout_State_create();
  state->ctx = engine;
  state->list = Edr_Layout_List_create();
  Layout_Box_invalidate(&state->blockBox);
  auto start = Clock::now();
  int err = displayChart(state, chart);
  r->seconds = std::chrono::duration<double>(Clock::now() - start).count();
  r->objects = countObjects(state->list);
  // A layout that succeeds but makes no objects counts as a failure, so an empty chart cannot pass
  // as a fast one.
  r->ok = err == 0 && r->objects > 0;
  if (r->floor) {
    // The same objects built as bare paths: a segment per line object, a
    // rectangle per filled one.
    start = Clock::now();
    // The clock was restarted above, so the floor's time replaces the layout's and covers just the
    // path work. A path that cannot be created is skipped and not counted, which makes the
    // comparison of made with r->objects fail the run.
    int made = 0;
    for (Edr_Layout_Level *l = state->list->first; l != nullptr; l = l->next)
      for (Edr_Layout_StaticObject *o = l->first; o != nullptr; o = o->next) {
        Wasp_Path *path = nullptr;
        if (Wasp_Path_create(&path, 0x10000) != 0) continue;
        if (r->type == Edr_Chart_Kind_Line) {
          Wasp_Path_moveTo(path, o->box.x0, o->box.y0);
          Wasp_Path_lineTo(path, o->box.x1, o->box.y1);
        } else {
          Wasp_Path_box(path, &o->box);
        }
        BoundingBox box;
        Wasp_Path_getBoundingBox(nullptr, path, nullptr, &box);
        benchmark::DoNotOptimize(box);
        Wasp_Path_destroy(path);
        made++;
      }
    r->seconds = std::chrono::duration<double>(Clock::now() - start).count();
    r->ok = made == r->objects;
  }
  // The list is reached through the state, so the state is destroyed after it.
  Edr_Layout_List_destroyContent(state->list);
  Edr_Layout_List_destroy(state->list);
  Layout_State_destroy(state);
  Edr_Chart_destroy(chart);
}

// Shared body of the four benchmarks. The engine is started on first use and kept for later ones;
// one Run serves all iterations, with chartRun clearing ok at the start of each.
void measure(benchmark::State &state, int type, bool floor) {
  if (engine == nullptr && !engineUp()) {
    state.SkipWithError("soft threads could not start");
    return;
  }
  Run r = {type, floor, 0, 0, false};
  for (auto _ : state) {
    onSoftThread(chartRun, &r);
    if (!r.ok) {
      state.SkipWithError("the chart could not be laid out");
      return;
    }
    // Manual time takes the seconds measured on the soft thread, leaving out thread hand-over and
    // model building.
    state.SetIterationTime(r.seconds);
  }
  state.counters["objects"] = r.objects;
  state.SetItemsProcessed(state.iterations() * r.objects);
}

void BM_LineChartLayout(benchmark::State &state) { measure(state, Edr_Chart_Kind_Line, false); }
void BM_LineSegmentsAsPaths(benchmark::State &state) { measure(state, Edr_Chart_Kind_Line, true); }
void BM_ColumnChartLayout(benchmark::State &state) { measure(state, Edr_Chart_Kind_Column, false); }
void BM_ColumnRectanglesAsPaths(benchmark::State &state) { measure(state, Edr_Chart_Kind_Column, true); }

BENCHMARK(BM_LineChartLayout)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineSegmentsAsPaths)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColumnChartLayout)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColumnRectanglesAsPaths)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
