// Support shared by the benchmarks that drive selector panels frame by
// frame: an in-memory screen with a control manager over it (the component
// lock held between frames), controls made through the manager, a
// one-column grid of panels shown as the screen's root, and the counters
// the frames report.
#pragma once

#include <benchmark/benchmark.h>

#include <vector>

#include "libraries/display/display.h"
#include "libraries/display/manager_default.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/rasteriser/rasteriser_slot.h"
#include "libraries/rasteriser/wasp.h"
#include "ui/component/comp_lock.h"
#include "ui/component/iunknown.h"
#include "ui/controls/base/control_layout.h"
#include "ui/controls/panels/container.h"
#include "ui/controls/panels/panel.h"
#include "ui/interfaces/control_manager.h"
#include "ui/interfaces/ctrl_selector.h"
#include "ui/model/ctrl_runtime.h"
#include "ui/model/layout/layout_manager.h"
#include "ui/model/ui_model_slot.h"

namespace {

// The screen's host side: it draws into pixels.
struct ControlScreen_Host {
  std::vector<uint16_t> pixels;
  static void *lock(void *user) { return ((ControlScreen_Host *)user)->pixels.data(); }
  static void unlock(void *, UnidispDisplay *) {}
  static void update(void *, int, int, int, int) {}
  static void *none(void *) { return nullptr; }
};

struct ControlScreen {
  Kelda_Context *ctx;
  ControlScreen_Host host;
  UnidispDisplay *display = nullptr;
  UnidispClient *constructor = nullptr, *root = nullptr;
  IControlMgrClass *manager = nullptr;
  std::vector<IUnknownBaseClass *> made;
  bool layout = false;

  ControlScreen(Kelda_Context *context, int width, int height) : ctx(context) {
    host.pixels.assign((size_t)width * height, 0);
    if (!Rasteriser_slot(ctx)->edgeTuning) Wasp_initialise(ctx);
    UnidispDisplay_create(ctx, width, height, 96, ControlScreen_Host::lock, ControlScreen_Host::unlock,
                          ControlScreen_Host::update, ControlScreen_Host::none, ControlScreen_Host::none, &host, 0,
                          &display);
    UnidispManagerDefaultConstructor_create(0, 0, &constructor);
    UnidispClientDisplay_create(ctx, constructor, &root);
    UnidispManager_displayAttach(root, display);
    VTableManager_initialise(ctx);
    Comp_initialise(ctx);
    layout = UiModel_slot(ctx)->layoutManagers == nullptr && LayoutManager_initialise(ctx) == 0;
    ControlManager_create(ctx, root, 0, &manager);
    Comp_lock(ctx);
  }
  ~ControlScreen() {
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
  // A control of kind id, w × h, released with the screen.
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

// A grid object width × height with one column of rows panels, each
// cellHeight high, shown as the screen's root; null when none was made.
inline IControlBaseClass *ControlScreen_grid(ControlScreen &s, int width, int height, int rows, int cellHeight) {
  IControlBaseClass *g = s.make(IControlGridClass_ID, width, height);
  if (g == nullptr) return nullptr;
  UIControl_Panel_setRoot((UIControl_Panel *)GetControlImpl(g));
  const IControlGrid_Methods *m = (const IControlGrid_Methods *)g->base.methodTable;
  m->setColumnCount(g, 1);
  m->setRowCount(g, rows);
  m->setCellSize(g, width, cellHeight);
  for (int i = 0; i < rows; i++) {
    IControlBaseClass *cell = s.make(IControlPanelClass_ID, width, cellHeight);
    if (cell != nullptr) IUnknown_release(m->panel.addControl(g, &cell->base));
  }
  IUnknown_release(m->panel.show(g));
  s.frame();
  return g;
}

// Frames per CPU second and the engine heap's peak since it was last reset.
inline void ControlScreen_report(benchmark::State &state, int64_t frames) {
  state.counters["frames_per_cpu_s"] = benchmark::Counter((double)frames, benchmark::Counter::kIsRate);
  state.counters["peak_bytes"] = (double)Heap_getPeakAlloc();
}

} // namespace
