// The control manager: 1,000 buttons made through the manager and styled
// from a UI-model style ("button.big"), beside 1,000 buttons made by the
// control core alone (UIControl_Button_create and init), with the live
// engine bytes after the thousand; and one pointer move routed through a
// chain of panels 20 deep in a window of 1,000 controls (a press captured
// by the innermost button, then moves), beside the display manager's
// UnidispManager_findAt at the same point alone.
//
// Figures (Release, shared 8-core machine, CPU time): the thousand styled
// buttons took 264 ms while the cycle check on each addition read the
// panel's linked child list by index (quadratic per addition); walking the
// list item by item, 8.7 ms (10.5 ms with a full build running beside it),
// against 0.8-0.9 ms for the core alone; live engine bytes 2.7 MiB against
// 1.2 MiB. A move through the chain 5.0 us against 3.9 us for findAt alone.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/display/display.h"
#include "libraries/display/manager_default.h"
#include "libraries/display/tree/disptree.h"
#include "libraries/files/file.h"
#include "libraries/files/files_slot.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/rasteriser/rasteriser_slot.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/start/file_registrars.h"
#include "ui/component/comp_lock.h"
#include "ui/component/iunknown.h"
#include "ui/controls/text/label.h"
#include "ui/interfaces/control_manager.h"
#include "ui/interfaces/ctrl_base.h"
#include "ui/interfaces/ctrl_button.h"
#include "ui/interfaces/ctrl_panel.h"
#include "ui/model/layout/layout_manager.h"
#include "ui/model/ui_model_manager.h"
#include "ui/model/ui_model_slot.h"

namespace {

const int W = 800, H = 600;

struct Bench {
  Kelda_Context *ctx = KeldaTest_context();
  std::vector<uint16_t> pixels = std::vector<uint16_t>((size_t)W * H);
  UnidispDisplay *display = nullptr;
  UnidispClient *constructor = nullptr, *root = nullptr;
  IControlMgrClass *manager = nullptr;
  UiModel *model = nullptr;
  std::string dir;

  static void *lock(void *user) { return ((Bench *)user)->pixels.data(); }
  static void unlock(void *, UnidispDisplay *) {}
  static void update(void *, int, int, int, int) {}
  static void *none(void *) { return nullptr; }

  Bench() {
    char tmpl[] = "/tmp/kelda-bench-ctrlmgr-XXXXXX";
    dir = mkdtemp(tmpl) ? tmpl : "/tmp";
    setenv("KELDA_DIRECTORY", dir.c_str(), 1);
    if (Files_slot(ctx)->fileSystem == nullptr) Fs_initialise(ctx, Fs_Systems_registerLegacy);
    if (!Rasteriser_slot(ctx)->edgeTuning) Wasp_initialise(ctx);
    if (ctx->properties == nullptr) ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"benchctrl");
    if (ctx->propertyCallbacks == nullptr) Pal_Properties_initialiseCbHandlers(ctx);
    if (UiModel_slot(ctx)->layoutManagers == nullptr) LayoutManager_initialise(ctx);
    if (UiModel_slot(ctx)->uiModelMan == nullptr) UiModelMan_initialise(ctx);
    VTableManager_initialise(ctx);
    Comp_initialise(ctx);
    UnidispDisplay_create(ctx, W, H, 96, lock, unlock, update, none, none, this, 0, &display);
    UnidispManagerDefaultConstructor_create(0, 0, &constructor);
    UnidispClientDisplay_create(ctx, constructor, &root);
    UnidispManager_displayAttach(root, display);
    ControlManager_create(ctx, root, 0, &manager);
    FILE *f = fopen((dir + "/bench.model").c_str(), "wb");
    if (f != nullptr) {
      fputs("button.big {\n width: 96;\n height: 32;\n alpha: 230;\n}\nbackground.big {\n colour: #3060C0;\n}\n"
            "text.big {\n colour: #FFFFFF;\n}\n",
            f);
      fclose(f);
    }
    static const uint16_t url[] = {'f', 'i', 'l', 'e', ':', '/', '/', '/', 'b', 'e', 'n', 'c', 'h',
                                   '.', 'm', 'o', 'd', 'e', 'l', 0};
    if (UiModel_create(UiModel_slot(ctx)->uiModelMan, &model) == 0) UiModel_loadModel(ctx, model, url);
  }
  ~Bench() {
    UiModel_destroy(model);
    Comp_lock(ctx);
    IUnknown_release(manager);
    Comp_unlock(ctx);
    UnidispDisplay_destroy(UnidispManager_displayDetach(root));
    UnidispClient_destroy(root);
    UnidispClient_destroy(constructor);
    unlink((dir + "/bench.model").c_str());
    rmdir(dir.c_str());
  }
  IControlBaseClass *make(InterfaceID id, IControlBaseClass *parent, int x, int y, int w, int h) {
    IControlBaseClass *c = (IControlBaseClass *)IControlMgrClass_createControl(
        &manager->base, (CtrlRunTimeContext *)nullptr, id, 0, nullptr, x, y);
    if (c == nullptr) return nullptr;
    IUnknown_release(IControlBase_methods(c)->setDimensions(c, w, h));
    if (parent != nullptr)
      IUnknown_release(((const IControlPanel_Methods *)parent->base.methodTable)->addControl(parent, &c->base));
    return c;
  }
};

void BM_ThousandStyledButtonsThroughTheManager(benchmark::State &state) {
  Bench b;
  Comp_lock(b.ctx);
  IControlBaseClass *window = b.make(IControlWindowClass_ID, nullptr, 0, 0, W, H);
  double live = 0;
  std::vector<IControlBaseClass *> buttons;
  for (auto _ : state) {
    size_t base = Pal_Mem_Test_allocatedBytes();
    for (int i = 0; i < 1000; i++) {
      IControlBaseClass *c = b.make(IControlButtonClass_ID, window, (i % 40) * 20, (i / 40) * 24, 20, 20);
      if (c == nullptr) continue;
      IUnknown_release(IControlBase_methods(c)->loadUiModel(c, b.model, "big", 0));
      buttons.push_back(c);
    }
    live = (double)(Pal_Mem_Test_allocatedBytes() - base) / (1 << 20);
    state.PauseTiming();
    for (IControlBaseClass *c : buttons) {
      IUnknown_release(((const IControlPanel_Methods *)window->base.methodTable)->removeControl(window, &c->base));
      IUnknown_release(c);
    }
    buttons.clear();
    state.ResumeTiming();
  }
  IUnknown_release(window);
  Comp_unlock(b.ctx);
  state.counters["liveMiB"] = live;
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ThousandStyledButtonsThroughTheManager)->Unit(benchmark::kMillisecond);

void BM_ThousandButtonsFromTheCoreAlone(benchmark::State &state) {
  Bench b;
  Comp_lock(b.ctx);
  std::vector<UIControl_Button *> buttons;
  double live = 0;
  for (auto _ : state) {
    size_t base = Pal_Mem_Test_allocatedBytes();
    for (int i = 0; i < 1000; i++) {
      UIControl_Button *c = nullptr;
      if (UIControl_Button_create(b.manager->uiControlContext, &c) != 0) continue;
      UIControl_Control_init((UIControl_Control *)c, b.manager->uiControlContext);
      buttons.push_back(c);
    }
    live = (double)(Pal_Mem_Test_allocatedBytes() - base) / (1 << 20);
    state.PauseTiming();
    for (UIControl_Button *c : buttons) UIControl_Object_destroy((UIControl_Object *)c);
    buttons.clear();
    state.ResumeTiming();
  }
  Comp_unlock(b.ctx);
  state.counters["liveMiB"] = live;
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ThousandButtonsFromTheCoreAlone)->Unit(benchmark::kMillisecond);

// A window of 1,000 controls: a chain of 20 nested panels with a button
// innermost, and the rest as buttons around it. Returns the window.
IControlBaseClass *chainIn(Bench &b, std::vector<IControlBaseClass *> *made) {
  IControlBaseClass *window = b.make(IControlWindowClass_ID, nullptr, 0, 0, W, H);
  IControlBaseClass *parent = window;
  for (int d = 0; d < 20; d++) {
    IControlBaseClass *p = b.make(IControlPanelClass_ID, parent, 5, 5, 400 - 10 * d, 400 - 10 * d);
    made->push_back(p);
    parent = p;
  }
  made->push_back(b.make(IControlButtonClass_ID, parent, 5, 5, 100, 100));
  for (int i = (int)made->size(); i < 999; i++)
    made->push_back(b.make(IControlButtonClass_ID, window, 420 + (i % 19) * 20, (i / 19) * 11, 18, 10));
  IUnknown_release(((const IControlPanel_Methods *)window->base.methodTable)->show(window));
  return window;
}

// The innermost button's centre: 20 panels at (5, 5) each, then the button.
const int ChainX = 21 * 5 + 50, ChainY = 21 * 5 + 50;

void BM_MoveThroughAChain20Deep(benchmark::State &state) {
  Bench b;
  Comp_lock(b.ctx);
  std::vector<IControlBaseClass *> made;
  IControlBaseClass *window = chainIn(b, &made);
  UIControl_UIEvent down = {2, ControlManager_Down, {1, ChainX, ChainY, 1000}};
  ControlManager_routePointerEvent(b.manager, &down);
  uint32_t t = 1000;
  int dx = 0;
  for (auto _ : state) {
    dx = (dx + 1) & 3; // within the wander threshold: stays a press
    UIControl_UIEvent move = {2, ControlManager_Move, {1, ChainX + dx, ChainY, ++t}};
    benchmark::DoNotOptimize(ControlManager_routePointerEvent(b.manager, &move));
  }
  UIControl_UIEvent up = {2, ControlManager_Up, {1, ChainX, ChainY, ++t}};
  ControlManager_routePointerEvent(b.manager, &up);
  state.counters["controls"] = (double)made.size() + 1;
  for (size_t i = made.size(); i-- > 0;) IUnknown_release(made[i]);
  IUnknown_release(window);
  Comp_unlock(b.ctx);
}
BENCHMARK(BM_MoveThroughAChain20Deep);

void BM_FindAtInTheChainAlone(benchmark::State &state) {
  Bench b;
  Comp_lock(b.ctx);
  std::vector<IControlBaseClass *> made;
  IControlBaseClass *window = chainIn(b, &made);
  for (auto _ : state) {
    UnidispHitData *hits = nullptr;
    UnidispManager_findAt(b.root, ChainX, ChainY, &hits);
    benchmark::DoNotOptimize(UnidispHitData_getCount(hits));
    UnidispHitData_destroy(hits);
  }
  for (size_t i = made.size(); i-- > 0;) IUnknown_release(made[i]);
  IUnknown_release(window);
  Comp_unlock(b.ctx);
}
BENCHMARK(BM_FindAtInTheChainAlone);

} // namespace
