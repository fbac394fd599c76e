// Ten numbered properties of a shown control (x, y, width, height, both
// scales, rotation, alpha, both origin coordinates) written three ways: as
// one batch through IControlBase_update (one flagged run, applied once), as
// ten separate setProperty calls (each applied on its own), and as the ten
// direct UIControl_Control_* calls the first two end in.
#include <benchmark/benchmark.h>

#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/display/display.h"
#include "libraries/display/manager_default.h"
#include "libraries/display/tree/disptree.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/rasteriser_slot.h"
#include "libraries/rasteriser/wasp.h"
#include "ui/component/comp_lock.h"
#include "ui/component/iunknown.h"
#include "ui/controls/panels/panel.h"
#include "ui/controls/text/label.h"
#include "ui/interfaces/ctrl_base.h"
#include "ui/model/ctrl_runtime.h"

namespace {

const int W = 320, H = 240;
// The order matches the array filled by Scene::values: entry 7 there is alpha, number 9 here, and
// entries 8 and 9 are the origin, numbers 59 and 60.
const int Numbers[10] = {0, 1, 2, 3, 4, 5, 6, 9, 59, 60};

int makeDispEng(Kelda_Context *ctx, DispEng **out) { return DispEng_initialise(ctx, out); }

int makeLabel(UIControlContext *uc, UIControl_Control **out) {
  UIControl_Label *l = nullptr;
  int e = UIControl_Label_create(uc, &l);
  *out = (UIControl_Control *)l;
  return e;
}
// Answers for the label's own class id and the interactive interface; the count passed must match
// the array's length.
IUnknownBaseClass *labelQuery(IUnknownBaseClass *o, InterfaceID id) {
  static const InterfaceID ids[] = {0x106007F, IControlInteractiveClass_ID};
  return IControlBaseClass_queryClass(o, id, ids, 2);
}
// The whole template is copied first and the query slot replaced after it, since the copy would
// overwrite an earlier replacement.
void labelFill(void *table) {
  IControlInteractive_Methods *m = (IControlInteractive_Methods *)table;
  *m = IControlInteractive_Template;
  m->common.unknown.queryInterface = labelQuery;
}
void labelDestructor(IUnknownBaseClass *o) {
  IControlInteractiveClass_finalise((IControlBaseClass *)o);
  IControlBaseClass_destroyAll(o);
}
// The slot count and both sizes are those of the interactive class, as the label adds no methods
// or fields. The id must equal the first one in labelQuery.
const IControlBase_ClassInfo LabelClass = {0x106007F, IControlInteractive_SlotCount,
                                           sizeof(IControlInteractive_Methods), sizeof(IControlInteractiveClass),
                                           labelFill, 16, labelDestructor, nullptr, makeLabel};

// The display gets a Host as its user pointer, and lock casts that back to reach the 320 by 240
// buffer of 16-bit pixels.
struct Host {
  std::vector<uint16_t> pixels = std::vector<uint16_t>((size_t)W * H);
  static void *lock(void *user) { return ((Host *)user)->pixels.data(); }
  static void unlock(void *, UnidispDisplay *) {}
  static void update(void *, int, int, int, int) {}
  static void *none(void *) { return nullptr; }
};

struct Scene {
  Kelda_Context *ctx = KeldaTest_context();
  Host host;
  UnidispDisplay *display = nullptr;
  UnidispClient *constructor = nullptr, *root = nullptr;
  UIControlContext *uc = nullptr;
  UIControl_Panel *top = nullptr;
  CtrlRunTimeContext *runtime = nullptr;
  IControlBaseClass *control = nullptr;

  Scene() {
    // The context comes from a shared accessor and not from this Scene, so the rasteriser is set
    // up only when its tuning is absent.
    if (!Rasteriser_slot(ctx)->edgeTuning) Wasp_initialise(ctx);
    UnidispDisplay_create(ctx, W, H, 128, Host::lock, Host::unlock, Host::update, Host::none, Host::none, &host,
                          0, &display);
    UnidispManagerDefaultConstructor_create(0, 0, &constructor);
    UnidispClientDisplay_create(ctx, constructor, &root);
    UnidispManager_displayAttach(root, display);
    VTableManager_initialise(ctx);
    Comp_initialise(ctx);
    UIControlContext_Features f = {};
    f.dispEngInitialise = makeDispEng;
    UIControlContext_initialise(ctx, root, &f, 0, &uc);
    UIControl_Panel_create(uc, &top);
    UIControl_Control_init((UIControl_Control *)top, uc);
    UIControl_Control_setDimensions((UIControl_Control *)top, W, H);
    UIControl_Panel_setRoot(top);
    UIControl_Panel_show(top, 1);
    CtrlRunTimeContext_initialise(ctx, 0, &runtime);
    control = IControlBaseClass_construct(ctx, &LabelClass);
    IControlBase_setRunTimeContext(control, runtime);
    IUnknown_release(IControlBaseClass_initialise(control, uc, nullptr));
    // Puts the control's implementation under the shown root panel; BM_TenDirectCalls later drives
    // this same object without the interface layer.
    UIControl_Container_add((UIControl_Control *)top, control->data.implementation);
    IControlBaseClass_setDimensions(control, 60, 40);
    // Commits the setup's changes before timing starts. The timed loops make no such call
    // themselves.
    UnidispManager_commitUpdates(root);
  }
  // The control goes before the panel that holds its implementation, and both before the contexts
  // they were made with. The display is detached from root before either client is destroyed.
  ~Scene() {
    IUnknown_release(control);
    UIControl_Object_destroy((UIControl_Object *)top);
    CtrlRunTimeContext_finalise(runtime);
    UIControlContext_finalise(uc);
    Comp_finalise(ctx);
    VTableManager_finalise(ctx);
    UnidispDisplay_destroy(UnidispManager_displayDetach(root));
    UnidispClient_destroy(root);
    UnidispClient_destroy(constructor);
  }
  // Two alternating sets of values, so that every write changes something.
  static void values(int64_t i, int32_t *v) {
    // Only the parity of i counts. Even passes give x 10, scales 0x10000 and 0x10000, rotation 0
    // and alpha 200; odd ones give 11, 0x10100 and 0xFF00, 5 and 201.
    int32_t k = (int32_t)(i & 1);
    const int32_t a[10] = {10 + k, 12 + k, 60 + k, 40 + k, 0x10000 + k * 0x100, 0x10000 - k * 0x100,
                           k * 5,  200 + k, k,      2 * k};
    for (int n = 0; n < 10; n++) v[n] = a[n];
  }
};

void BM_OneBatchUpdate(benchmark::State &state) {
  Scene s;
  int32_t all[IControlBase_UpdateProperties] = {};
  uint32_t dirty[2] = {0, 0};
  // One bit per property number, 32 to a word. Numbers 0 to 6 and 9 make word 0 equal 0x27F; 59
  // and 60 set bits 27 and 28 of word 1.
  for (int n : Numbers) dirty[n / 32] |= 1u << (n % 32);
  int64_t i = 0;
  for (auto _ : state) {
    int32_t v[10];
    Scene::values(i++, v);
    // The batch array is indexed by property number, not by position in v, so v[7] lands in
    // all[9]. Entries without a dirty bit keep their zero.
    for (int n = 0; n < 10; n++) all[Numbers[n]] = v[n];
    IErrorClass *e = IControlBase_update(s.control, all, dirty, 0, 0, 1, 1, 0, 0);
    if (e != nullptr) state.SkipWithError("update failed");
    IUnknown_release(e);
  }
  state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(BM_OneBatchUpdate);

void BM_TenSetProperty(benchmark::State &state) {
  Scene s;
  int64_t i = 0;
  for (auto _ : state) {
    int32_t v[10];
    Scene::values(i++, v);
    for (int n = 0; n < 10; n++) {
      // Success is a null error object, and each call's result is released before the next write.
      IErrorClass *e = IControlBaseClass_setProperty(s.control, (uint32_t)Numbers[n], v[n]);
      if (e != nullptr) state.SkipWithError("setProperty failed");
      IUnknown_release(e);
    }
  }
  state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(BM_TenSetProperty);

void BM_TenDirectCalls(benchmark::State &state) {
  Scene s;
  // A borrowed pointer, usable only while s holds the control.
  UIControl_Control *c = s.control->data.implementation;
  int64_t i = 0;
  for (auto _ : state) {
    int32_t v[10];
    Scene::values(i++, v);
    // Position, size, scale and origin setters take pairs, so each pair is written in two calls to
    // keep ten writes. The untouched half is read back from the control at call time: on the
    // second pass position goes from (10, 12) to (11, 12), then to (11, 13).
    UIControl_Control_setPosition(c, v[0], c->y);
    UIControl_Control_setPosition(c, c->x, v[1]);
    UIControl_Control_setDimensions(c, v[2], c->height);
    UIControl_Control_setDimensions(c, c->width, v[3]);
    UIControl_Control_setScale(c, v[4], c->scaleY);
    UIControl_Control_setScale(c, c->scaleX, v[5]);
    UIControl_Control_setRotation(c, (uint32_t)v[6]);
    UIControl_Control_setAlpha(c, v[7]);
    UIControl_Control_setOrigin(c, v[8], c->originY);
    UIControl_Control_setOrigin(c, c->originX, v[9]);
  }
  // Counts ten items a pass, as the other two benchmarks do, so the three rates compare per
  // property written.
  state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(BM_TenDirectCalls);

} // namespace
