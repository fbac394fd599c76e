// Selector panels driven frame by frame: a one-column grid of 1,000 cells
// scrolled through its interface class (setScrollDetails on the grid
// interface) beside the same grid scrolled through the implementation
// directly, and a seven-cell math path stepped along its path through its
// interface, each step a settle of no duration. Each frame moves the scroll position or the highlight, lays
// the panel out and commits the changes to an 800 x 600 screen. Counters:
// frames per CPU second and the engine heap's peak during the frames
// (peak_bytes; the host's cap is 64 MiB).
#include <benchmark/benchmark.h>

#include "bench/control_screen.h"
#include "libraries/core/tests/support/test_support.h"
#include "ui/animation/interaction/ravivur_mathpath.h"
#include "ui/controls/panels/grid.h"
#include "ui/controls/panels/mathpath.h"

namespace {

const int W = 800, H = 600;

struct Screen : ControlScreen {
  Screen() : ControlScreen(KeldaTest_context(), W, H) {}
};

IControlBaseClass *grid(Screen &s) { return ControlScreen_grid(s, W, H, 1000, 30); }

void scrollGrid(benchmark::State &state, bool throughInterface) {
  Screen s;
  IControlBaseClass *g = grid(s);
  if (g == nullptr) {
    state.SkipWithError("no grid");
    return;
  }
  UIControl_Control *impl = GetControlImpl(g);
  const IControlGrid_Methods *m = (const IControlGrid_Methods *)g->base.methodTable;
  int32_t rx = 0, x = 0, range = 0, y = 0, dir = 7;
  UIControl_Panel_Grid_getScrollDetails(impl, &rx, &x, &range, &y);
  Heap_resetPeakAlloc();
  int64_t frames = 0;
  for (auto _ : state) {
    y += dir;
    if (y < 0 || y > range) {
      dir = -dir;
      y += 2 * dir;
    }
    if (throughInterface)
      IUnknown_release(m->setScrollDetails(g, 0, y));
    else
      UIControl_Panel_Grid_setScrollDetails(impl, 0, y);
    PanelLayout_layout(UIControl_Panel_getLayoutContainer((UIControl_Panel *)impl));
    s.frame();
    frames++;
  }
  ControlScreen_report(state, frames);
}

void BM_GridScrollThroughInterface(benchmark::State &state) { scrollGrid(state, true); }
void BM_GridScrollDirect(benchmark::State &state) { scrollGrid(state, false); }
BENCHMARK(BM_GridScrollThroughInterface)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridScrollDirect)->Unit(benchmark::kMillisecond);

void BM_MathPathSettles(benchmark::State &state) {
  Screen s;
  IControlBaseClass *p = s.make(IControlMathPathClass_ID, W, H);
  if (p == nullptr) {
    state.SkipWithError("no math path");
    return;
  }
  UIControl_Control *impl = GetControlImpl(p);
  UIControl_Panel_setRoot((UIControl_Panel *)impl);
  const IControlMathPath_Methods *m = (const IControlMathPath_Methods *)p->base.methodTable;
  for (int i = 0; i < 7; i++) {
    IControlBaseClass *cell = s.make(IControlPanelClass_ID, 120, 120);
    if (cell != nullptr) IUnknown_release(m->panel.addControl(p, &cell->base));
  }
  IUnknown_release(m->panel.show(p));
  s.frame();
  Heap_resetPeakAlloc();
  int64_t frames = 0;
  Ravivur_Selection *controller = ((UIControl_Panel_MathPath *)impl)->controller;
  int32_t index = 0;
  for (auto _ : state) {
    // A settle of no duration: the path moves to the next cell at once
    // (without a running conductor an animated settle would not step).
    index = (index + 1) % 7;
    Ravivur_MathPath_moveDirect(controller, index);
    UIControl_Panel_MathPath_changeHighlighted(impl, -1);
    PanelLayout_layout(UIControl_Panel_getLayoutContainer((UIControl_Panel *)impl));
    s.frame();
    frames++;
  }
  ControlScreen_report(state, frames);
}
BENCHMARK(BM_MathPathSettles)->Unit(benchmark::kMillisecond);

} // namespace
