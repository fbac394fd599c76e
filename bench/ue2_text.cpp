// 200 shown labels each given a text, a font (name, size, weight) and text
// parameters (colour, alignment) through their UE2 handles, then one frame
// committed: with the five values in one property cache per label (one
// locked pass: font, text parameters, then the class update), beside the
// same calls made one by one (each its own interface call and relayout).
// Reported: time to the first frame, and the engine heap's peak above the
// scene's own.
#include <benchmark/benchmark.h>


#include <string>
#include <vector>

#include "bench/ue2_bench.h"
#include "libraries/display/display.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/comp_lock.h"
#include "ui/component/event_classes.h"
#include "ui/component/iunknown.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2_error.h"
#include "ui/interfaces/ctrl_base.h"
#include "ui/interfaces/ctrl_button.h"
#include "ui/interfaces/elements.h"
#include "ui/controls/text/font.h"
#include "ui/controls/text/label.h"
#include "ui/controls/text/text.h"
#include "ui/ue2/text/ue2_label.h"

namespace {

const int W = 800, H = 600, Labels = 200;

struct Scene : UE2Bench_Scene {
  std::vector<IUnknownBaseClass *> controls;
  std::vector<UE2Label> handles = std::vector<UE2Label>(Labels);

  Scene() : UE2Bench_Scene(W, H, "/tmp/kelda_bench_ue2_text_XXXXXX") {
    for (int i = 0; i < Labels; i++) {
      IControlBaseClass *c = (IControlBaseClass *)IControlLabelClass_new(ctx);
      IControlBase_setRunTimeContext(c, runtime);
      IUnknown_release(IControlBaseClass_initialise(c, uc, nullptr));
      UIControl_Container_add((UIControl_Control *)top, c->data.implementation);
      IControlBaseClass_setPosition(c, (i % 4) * 200, (i / 4) * 12);
      IControlBaseClass_setDimensions(c, 190, 12);
      // The label's text with a font, as a UI model's definitions give it.
      Comp_lock(ctx);
      const IControlLabel_Methods *m = (const IControlLabel_Methods *)c->base.methodTable;
      IUnknown_release(m->setText(c, "Label"));
      UIControl_Text *t = nullptr;
      UIControl_Button_getText(c->data.implementation, &t);
      UIControl_Font *font = nullptr;
      if (t != nullptr && UIControl_Font_create(uc, &font) == 0) {
        UIControl_Font_setName(font, "DejaVu Sans", 11);
        UIControl_Font_setSize(font, 10);
        UIControl_Text_setFont(t, font);
        UIControl_Object_destroy(&font->object);
      }
      Comp_unlock(ctx);
      controls.push_back(&c->base);
      UE2Label &h = handles[i];
      h.control.clientContext = &client;
      h.control.application = &app;
      h.control.refCount = 1;
      h.control.controlInterface = &c->base;
      h.control.newEventObject = IControlLabelEventClass_new;
    }
    UnidispManager_commitUpdates(root);
  }
  ~Scene() {
    for (UE2Label &h : handles) UE2Label_destroyCache(&h);
    for (IUnknownBaseClass *c : controls) IUnknown_release(c);
  }
};

void check(benchmark::State &state, UE2Error *e, const char *what = "a UE2 call") {
  if (e != nullptr) {
    int n = 0;
    UE2Error_getNumber(e, &n);
    static std::string message;
    message = std::string(what) + " failed: " + std::to_string(n);
    state.SkipWithError(message.c_str());
  }
  UE2Error_destroy(e);
}

// Text, font and text parameters of one label; round k alternates them.
void style(benchmark::State &state, UE2Label *h, int i, int k) {
  std::string text = "Label " + std::to_string(i) + (k ? " b" : " a");
  check(state, UE2Label_setText(h, text.c_str()), "setText");
  check(state, UE2Label_setFontProperties(h, 1, "DejaVu Sans", 2, k ? 11 : 10, 4, k ? 6 : 3, 0), "font");
  check(state, UE2Label_setTextProperties(h, 1, k ? 0xFF0000 : 0x0000FF, 3, k ? 4 : 6, 0), "text params");
}

void run(benchmark::State &state, bool batched) {
  Scene s;
  int k = 0;
  size_t peak = 0;
  for (auto _ : state) {
    k ^= 1;
    Heap_resetPeakAlloc();
    size_t base = Heap_getAllocCount();
    for (int i = 0; i < Labels; i++) {
      UE2Label *h = &s.handles[i];
      if (batched) check(state, UE2Label_beginPropertyCache(h), "begin");
      style(state, h, i, k);
      if (batched) check(state, UE2Label_endPropertyCache(h), "end");
    }
    Comp_lock(s.ctx);
    UnidispManager_commitUpdates(s.root); // the first frame
    Comp_unlock(s.ctx);
    size_t p = Heap_getPeakAlloc();
    if (p > base && p - base > peak) peak = p - base;
  }
  state.counters["peak_KiB"] = (double)peak / 1024.0;
  state.SetItemsProcessed(state.iterations() * Labels);
}

void BM_TwoHundredLabelsBatched(benchmark::State &state) { run(state, true); }
BENCHMARK(BM_TwoHundredLabelsBatched)->Unit(benchmark::kMillisecond);

void BM_TwoHundredLabelsOneByOne(benchmark::State &state) { run(state, false); }
BENCHMARK(BM_TwoHundredLabelsOneByOne)->Unit(benchmark::kMillisecond);

} // namespace
