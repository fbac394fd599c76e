// A grid of 2,000 cells dragged frame by frame through its UE2 handle, with
// every selector handler set (select, highlighted, 2-D select and
// highlighted, visible range, scroll, 2-D scroll), beside the same grid
// dragged with its interface object alone. Each frame moves the scroll
// position 7 px further down the rows, as a drag moves it, reads the
// highlighted cell back, lays the grid out and commits the changes to an
// 800 × 600 screen. The handle's client has
// no event thread running: the cost measured is the handle's and the
// client event object's, up to the queue. A second benchmark fills a grid
// handle with 2,000 page-sized labels and reports the engine heap's peak
// (the host's cap is 64 MiB).
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "bench/control_screen.h"

#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/controls/base/control.h"
#include "ui/interfaces/ctrl_button.h"
#include "ui/ue2/panels/ue2_grid.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"

namespace {

const int W = 800, H = 600, Cells = 2000, CellHeight = 30;
const int64_t Cap = 64 << 20;

// The screen with a client application of its own.
struct Screen : ControlScreen {
  UE2ClientContext client = {};
  UE2Application app = {};

  Screen() : ControlScreen(engine, W, H) {
    client.engine = ctx;
    UE2Client_UE2Features(&client, nullptr);
    app.client = &client;
    app.self = &app;
  }
};

// The grid object, one column of cells, shown as the screen's root.
IControlBaseClass *gridObject(Screen &s) { return ControlScreen_grid(s, W, H, Cells, CellHeight); }

void onItem(uintptr_t, uintptr_t, uintptr_t, uintptr_t, void *) {}
void onItem2d(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, void *) {}
void onRange(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, void *) {}
void onScroll(uintptr_t, uintptr_t, uintptr_t, void *) {}
void onScroll2d(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, void *) {}

void drag(benchmark::State &state, bool throughHandle) {
  Screen s;
  IControlBaseClass *g = gridObject(s);
  if (g == nullptr) {
    state.SkipWithError("no grid");
    return;
  }
  UIControl_Control *impl = GetControlImpl(g);
  UE2Grid *handle = nullptr;
  if (throughHandle) {
    handle = UE2Grid_fromInterface(&s.app, &g->base);
    UE2Error *e[] = {UE2Grid_setOnSelectHandler(handle, onItem, nullptr),
                     UE2Grid_setOnHighlightedHandler(handle, onItem, nullptr),
                     UE2Grid_setOnSelect2dHandler(handle, onItem2d, nullptr),
                     UE2Grid_setOnHighlighted2dHandler(handle, onItem2d, nullptr),
                     UE2Grid_setOnVisibleRangeChangeHandler(handle, onRange, nullptr),
                     UE2Grid_setOnScrollHandler(handle, onScroll, nullptr),
                     UE2Grid_setOnScroll2dHandler(handle, onScroll2d, nullptr)};
    for (UE2Error *x : e)
      if (x != nullptr) {
        UE2Error_destroy(x);
        state.SkipWithError("handler");
      }
  }
  // The drag, scripted: 7 px further down the rows each frame, back to the
  // top at the end of the range. (The pen's own path moves the grid on the
  // animation conductor's ticks, which do not run here.)
  const IControlGrid_Methods *m = (const IControlGrid_Methods *)g->base.methodTable;
  int32_t rx = 0, x = 0, range = 0, y = 0;
  IUnknown_release(m->getScrollDetails(g, &rx, &x, &range, &y));
  Heap_resetPeakAlloc();
  int64_t frames = 0;
  for (auto _ : state) {
    y = y + 7 > range ? 0 : y + 7;
    int32_t column = 0, row = 0;
    if (throughHandle) {
      UE2Error_destroy(UE2Grid_setScrollDetails(handle, 0, y));
      UE2Error_destroy(UE2Grid_getHighlight2d(handle, &column, &row));
    } else {
      IUnknown_release(m->setScrollDetails(g, 0, y));
      m->getHighlight2d(g, &column, &row);
    }
    PanelLayout_layout(UIControl_Panel_getLayoutContainer((UIControl_Panel *)impl));
    s.frame();
    frames++;
  }
  // How far the grid scrolled, as a check that it did.
  int32_t scrolled = 0;
  IUnknown_release(m->getScrollDetails(g, &rx, &x, &range, &scrolled));
  state.counters["scroll_y"] = (double)scrolled;
  ControlScreen_report(state, frames);
  UE2Grid_destroy(handle);
}

// Handles count their references on soft threads only: each benchmark runs
// on one.
struct Body {
  benchmark::State *state;
  bool handle;
};
void onEngine(benchmark::State &state, void (*fn)(void *), bool handle) {
  if (!engineUp()) {
    state.SkipWithError("the engine could not start");
    return;
  }
  Body body = {&state, handle};
  onSoftThread(fn, &body);
}

void dragBody(void *data) { drag(*((Body *)data)->state, ((Body *)data)->handle); }
void BM_GridDragThroughHandle(benchmark::State &state) { onEngine(state, dragBody, true); }
void BM_GridDragInterfaceAlone(benchmark::State &state) { onEngine(state, dragBody, false); }
BENCHMARK(BM_GridDragThroughHandle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridDragInterfaceAlone)->Unit(benchmark::kMillisecond);

// 2,000 pages of the screen's size, each a label, in a grid handle; the
// heap's peak must stay under the cap.
void pages(benchmark::State &state) {
  for (auto _ : state) {
    Heap_resetPeakAlloc();
    Screen s;
    UE2Grid *g = UE2Grid_fromInterface(&s.app, &s.make(IControlGridClass_ID, W, H)->base);
    if (g == nullptr) {
      state.SkipWithError("no grid");
      break;
    }
    UE2Error_destroy(UE2Grid_setColumnCount(g, 1));
    UE2Error_destroy(UE2Grid_setRowCount(g, -2));
    UE2Error_destroy(UE2Grid_setCellSize(g, W, H));
    for (int i = 0; i < Cells; i++) {
      IControlBaseClass *o = s.make(IControlLabelClass_ID, W, H);
      UE2Label *label = o != nullptr ? UE2Label_fromInterface(&s.app, &o->base) : nullptr;
      UE2Error *e = label != nullptr ? UE2Label_setText(label, "A page") : nullptr;
      UE2Error_destroy(e);
      if (label != nullptr) UE2Error_destroy(UE2Grid_addControl(g, UE2Control_from(label)));
      UE2Label_destroy(label);
    }
    UIControl_Panel_setRoot((UIControl_Panel *)GetControlImpl((IControlBaseClass *)UE2Grid_getInterface(g)));
    IControlBaseClass *go = (IControlBaseClass *)UE2Grid_getInterface(g);
    IUnknown_release(((const IControlPanel_Methods *)go->base.methodTable)->show(go));
    UE2Error_destroy(UE2Grid_setScrollDetails(g, 0, H * (Cells / 2)));
    s.frame();
    state.counters["peak_bytes"] = (double)Heap_getPeakAlloc();
    if (Heap_getPeakAlloc() >= Cap) state.SkipWithError("over the 64 MiB cap");
    UE2Grid_destroy(g);
  }
}
void pagesBody(void *data) { pages(*((Body *)data)->state); }
void BM_GridOfPageSizedLabels(benchmark::State &state) { onEngine(state, pagesBody, true); }
BENCHMARK(BM_GridOfPageSizedLabels)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
