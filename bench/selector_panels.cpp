// Selector panels driven frame by frame: a one-column grid of 1,000 cells
// scrolled through its interface class (setScrollDetails on the grid
// interface) beside the same grid scrolled through the implementation
// directly, and a seven-cell math path stepped along its path through its
// interface, each step a settle of no duration. Each frame moves the scroll position or the highlight, lays
// the panel out and commits the changes to an 800 x 600 screen. Counters:
// frames per CPU second and the engine heap's peak during the frames
// (peak_bytes; the host's cap is 64 MiB).
#include <benchmark/benchmark.h>

#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/display/display.h"
#include "libraries/display/manager_default.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/rasteriser/wasp.h"
#include "ui/component/comp_lock.h"
#include "ui/component/iunknown.h"
#include "ui/controls/container.h"
#include "ui/controls/control_layout.h"
#include "ui/controls/grid.h"
#include "ui/controls/mathpath.h"
#include "ui/interfaces/control_manager.h"
#include "ui/interfaces/ctrl_runtime.h"
#include "ui/interfaces/ctrl_selector.h"
#include "ui/model/interaction/ravivur_mathpath.h"
#include "ui/model/layout/layout_manager.h"

namespace {

const int W = 800, H = 600;

struct Host {
  std::vector<uint16_t> pixels = std::vector<uint16_t>((size_t)W * H);
  static void *lock(void *user) { return ((Host *)user)->pixels.data(); }
  static void unlock(void *, UnidispDisplay *) {}
  static void update(void *, int, int, int, int) {}
  static void *none(void *) { return nullptr; }
};

// A screen with a control manager over it; the component lock held.
struct Screen {
  Kelda_Context *ctx = KeldaTest_context();
  Host host;
  UnidispDisplay *display = nullptr;
  UnidispClient *constructor = nullptr, *root = nullptr;
  IControlMgrClass *manager = nullptr;
  std::vector<IUnknownBaseClass *> made;
  bool layout = false;

  Screen() {
    if (!ctx->edgeTuning) Wasp_initialise(ctx);
    UnidispDisplay_create(ctx, W, H, 96, Host::lock, Host::unlock, Host::update, Host::none, Host::none, &host, 0,
                          &display);
    UnidispManagerDefaultConstructor_create(0, 0, &constructor);
    UnidispClientDisplay_create(ctx, constructor, &root);
    UnidispManager_displayAttach(root, display);
    VTableManager_initialise(ctx);
    Comp_initialise(ctx);
    layout = ctx->layoutManagers == nullptr && LayoutManager_initialise(ctx) == 0;
    ControlManager_create(ctx, root, 0, &manager);
    Comp_lock(ctx);
  }
  ~Screen() {
    for (size_t i = made.size(); i-- > 0;) IUnknown_release(made[i]);
    IUnknown_release(manager);
    Comp_unlock(ctx);
    if (layout) LayoutManager_finalise(ctx);
    Comp_finalise(ctx);
    VTableManager_finalise(ctx);
    UnidispDisplay_destroy(UnidispManager_displayDetach(root));
    UnidispClient_destroy(root);
    UnidispClient_destroy(constructor);
  }
  IControlBaseClass *make(InterfaceID id, int w, int h) {
    IUnknownBaseClass *c = IControlMgrClass_createControl(&manager->base, (CtrlRunTimeContext *)nullptr, id, 0, nullptr, 0, 0);
    if (c == nullptr) return nullptr;
    made.push_back(c);
    IControlBaseClass *o = (IControlBaseClass *)c;
    IUnknown_release(IControlBase_methods(o)->setDimensions(o, w, h));
    return o;
  }
  // The lock's release commits the frame's changes to the screen.
  void frame() {
    Comp_unlock(ctx);
    Comp_lock(ctx);
  }
};

IControlBaseClass *grid(Screen &s) {
  IControlBaseClass *g = s.make(IControlGridClass_ID, W, H);
  if (g == nullptr) return nullptr;
  UIControl_Panel_setRoot((UIControl_Panel *)GetControlImpl(g));
  const IControlGrid_Methods *m = (const IControlGrid_Methods *)g->base.methodTable;
  m->setColumnCount(g, 1);
  m->setRowCount(g, 1000);
  m->setCellSize(g, W, 30);
  for (int i = 0; i < 1000; i++) {
    IControlBaseClass *cell = s.make(IControlPanelClass_ID, W, 30);
    if (cell != nullptr) IUnknown_release(m->panel.addControl(g, &cell->base));
  }
  IUnknown_release(m->panel.show(g));
  s.frame();
  return g;
}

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
  state.counters["frames_per_cpu_s"] = benchmark::Counter((double)frames, benchmark::Counter::kIsRate);
  state.counters["peak_bytes"] = (double)Heap_getPeakAlloc();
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
  state.counters["frames_per_cpu_s"] = benchmark::Counter((double)frames, benchmark::Counter::kIsRate);
  state.counters["peak_bytes"] = (double)Heap_getPeakAlloc();
}
BENCHMARK(BM_MathPathSettles)->Unit(benchmark::kMillisecond);

} // namespace
