// 200 shown labels each given a text, a font (name, size, weight) and text
// parameters (colour, alignment) through their UE2 handles, then one frame
// committed: with the five values in one property cache per label (one
// locked pass: font, text parameters, then the class update), beside the
// same calls made one by one (each its own interface call and relayout).
// Reported: time to the first frame, and the engine heap's peak above the
// scene's own.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/display/display.h"
#include "libraries/display/manager_default.h"
#include "libraries/display/tree/disptree.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/url.h"
#include "libraries/fonts/font.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/wasp.h"
#include "ui/component/application.h"
#include "ui/component/comp_lock.h"
#include "ui/component/event_classes.h"
#include "ui/component/iunknown.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2_error.h"
#include "ui/controls/panel.h"
#include "ui/interfaces/ctrl_base.h"
#include "ui/interfaces/ctrl_button.h"
#include "ui/interfaces/ctrl_runtime.h"
#include "ui/interfaces/elements.h"
#include "libraries/strings/text/ustring.h"
#include "ui/controls/control_layout.h"
#include "ui/controls/font.h"
#include "ui/controls/label.h"
#include "ui/controls/text.h"
#include "ui/model/layout/layout_manager.h"
#include "ui/ue2/ue2_label.h"

namespace {

const int W = 800, H = 600, Labels = 200;

int makeDispEng(Kelda_Context *ctx, DispEng **out) { return DispEng_initialise(ctx, out); }

Url *url(const std::string &text) {
  uint16_t *wide = ustrdupchar(text.c_str());
  Url *u = Url_createPrivate(wide);
  Pal_Mem_free(wide);
  return u;
}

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
  UE2ClientContext client = {};
  UE2Application app = {};
  std::vector<IUnknownBaseClass *> controls;
  std::vector<UE2Label> handles = std::vector<UE2Label>(Labels);

  std::string dir;

  // The font engine over DejaVu, as the labels need it.
  Scene() {
    if (!ctx->edgeTuning) Wasp_initialise(ctx);
    Fs_initialise(ctx, Fs_Systems_registerFileFss);
    char tmpl[] = "/tmp/kelda_bench_ue2_text_XXXXXX";
    dir = mkdtemp(tmpl) ? tmpl : "/tmp";
    Url *engine = url("file://root" + dir + "/");
    Font_initialise(ctx, engine);
    Url_destroy(engine);
    Url *fonts = url("file://root/usr/share/fonts/truetype/dejavu/");
    Font_installFonts(ctx, fonts);
    Url_destroy(fonts);
    UnidispDisplay_create(ctx, W, H, 128, Host::lock, Host::unlock, Host::update, Host::none, Host::none, &host,
                          0, &display);
    UnidispManagerDefaultConstructor_create(0, 0, &constructor);
    UnidispClientDisplay_create(ctx, constructor, &root);
    UnidispManager_displayAttach(root, display);
    VTableManager_initialise(ctx);
    Comp_initialise(ctx);
    LayoutManager_initialise(ctx);
    UIControlContext_Features f = {};
    UIControl_Layout_fillFeatures(&f);
    f.dispEngInitialise = makeDispEng;
    UIControlContext_initialise(ctx, root, &f, 0, &uc);
    UIControlContext_fontInitialise(uc);
    UIControl_Panel_create(uc, &top);
    UIControl_Control_init((UIControl_Control *)top, uc);
    UIControl_Control_setDimensions((UIControl_Control *)top, W, H);
    UIControl_Panel_setRoot(top);
    UIControl_Panel_show(top, 1);
    CtrlRunTimeContext_initialise(ctx, 0, &runtime);
    client.engine = ctx;
    app.client = &client;
    app.self = &app;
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
    UIControl_Object_destroy((UIControl_Object *)top);
    CtrlRunTimeContext_finalise(runtime);
    UIControlContext_fontFinalise(uc);
    UIControlContext_finalise(uc);
    LayoutManager_finalise(ctx);
    Comp_finalise(ctx);
    VTableManager_finalise(ctx);
    UnidispDisplay_destroy(UnidispManager_displayDetach(root));
    UnidispClient_destroy(root);
    UnidispClient_destroy(constructor);
    Font_finalise(ctx);
    Fs_finalise(ctx, Fs_Systems_registerFileFss);
    rmdir(dir.c_str());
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
