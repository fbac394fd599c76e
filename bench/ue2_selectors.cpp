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

#include <vector>

#include "bench/bench_support.h"

#include "libraries/display/display.h"
#include "libraries/display/manager_default.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/rasteriser/wasp.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/controls/control.h"
#include "ui/controls/control_layout.h"
#include "ui/controls/panel.h"
#include "ui/interfaces/control_manager.h"
#include "ui/interfaces/ctrl_button.h"
#include "ui/interfaces/ctrl_runtime.h"
#include "ui/interfaces/ctrl_selector.h"
#include "ui/model/layout/layout_manager.h"
#include "ui/ue2/ue2_grid.h"
#include "ui/ue2/ue2_label.h"
#include "ui/ue2/ue2_members.h"

namespace {

const int W = 800, H = 600, Cells = 2000, CellHeight = 30;
const int64_t Cap = 64 << 20;

struct Host {
  std::vector<uint16_t> pixels = std::vector<uint16_t>((size_t)W * H);
  static void *lock(void *user) { return ((Host *)user)->pixels.data(); }
  static void unlock(void *, UnidispDisplay *) {}
  static void update(void *, int, int, int, int) {}
  static void *none(void *) { return nullptr; }
};

// A screen with a control manager over it and a client application of its
// own; the component lock is held between frames.
struct Screen {
  Kelda_Context *ctx = engine;
  Host host;
  UnidispDisplay *display = nullptr;
  UnidispClient *constructor = nullptr, *root = nullptr;
  IControlMgrClass *manager = nullptr;
  UE2ClientContext client = {};
  UE2Application app = {};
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
    client.engine = ctx;
    UE2Client_UE2Features(&client, nullptr);
    app.client = &client;
    app.self = &app;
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
    IUnknownBaseClass *c =
        IControlMgrClass_createControl(&manager->base, (CtrlRunTimeContext *)nullptr, id, 0, nullptr, 0, 0);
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

// The grid object, one column of cells, shown as the screen's root.
IControlBaseClass *gridObject(Screen &s) {
  IControlBaseClass *g = s.make(IControlGridClass_ID, W, H);
  if (g == nullptr) return nullptr;
  UIControl_Panel_setRoot((UIControl_Panel *)GetControlImpl(g));
  const IControlGrid_Methods *m = (const IControlGrid_Methods *)g->base.methodTable;
  m->setColumnCount(g, 1);
  m->setRowCount(g, Cells);
  m->setCellSize(g, W, CellHeight);
  for (int i = 0; i < Cells; i++) {
    IControlBaseClass *cell = s.make(IControlPanelClass_ID, W, CellHeight);
    if (cell != nullptr) IUnknown_release(m->panel.addControl(g, &cell->base));
  }
  IUnknown_release(m->panel.show(g));
  s.frame();
  return g;
}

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
  state.counters["frames_per_cpu_s"] = benchmark::Counter((double)frames, benchmark::Counter::kIsRate);
  state.counters["peak_bytes"] = (double)Heap_getPeakAlloc();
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
