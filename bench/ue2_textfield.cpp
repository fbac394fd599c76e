// 1,000 characters typed one at a time into a text field (multi-line,
// wrapping, DejaVu Sans 16): through the UE2 text-field handle
// (UE2TextField_insertText: handle check, component lock, the interface's
// insertText, error conversion), beside the text field's own insertion
// (UIControl_TextField_insertText) under one lock. Each insertion lays the
// field out again in both. Reported: characters per second.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>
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
#include "ui/interfaces/ctrl_textfield.h"
#include "ui/interfaces/ctrl_runtime.h"
#include "ui/interfaces/elements.h"
#include "libraries/strings/text/ustring.h"
#include "ui/controls/control_layout.h"
#include "ui/controls/font.h"
#include "ui/controls/textfield.h"
#include "ui/controls/text.h"
#include "ui/model/layout/layout_manager.h"
#include "ui/ue2/ue2_textfield.h"

namespace {

const int W = 800, H = 600, Characters = 1000;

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
  IControlBaseClass *field = nullptr;
  UE2TextField handle = {};

  std::string dir;

  // The font engine over DejaVu, as the labels need it.
  Scene() {
    if (!ctx->edgeTuning) Wasp_initialise(ctx);
    Fs_initialise(ctx, Fs_Systems_registerFileFss);
    char tmpl[] = "/tmp/kelda_bench_ue2_textfield_XXXXXX";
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
    // One multi-line, wrapping field in DejaVu Sans 16, as a note pad.
    field = (IControlBaseClass *)IControlTextFieldClass_new(ctx);
    IControlBase_setRunTimeContext(field, runtime);
    IUnknown_release(IControlBaseClass_initialise(field, uc, nullptr));
    UIControl_Container_add((UIControl_Control *)top, field->data.implementation);
    IControlBaseClass_setPosition(field, 20, 20);
    IControlBaseClass_setDimensions(field, 600, 500);
    Comp_lock(ctx);
    UIControl_Font *font = nullptr;
    if (UIControl_Font_create(uc, &font) == 0) {
      UIControl_Font_setName(font, "DejaVu Sans", 11);
      UIControl_Font_setSize(font, 16);
      UIControl_TextField_setFont(field->data.implementation, font);
      UIControl_Object_destroy(&font->object);
    }
    UIControl_TextField_setWrapping(field->data.implementation, 1);
    Comp_unlock(ctx);
    handle.control.clientContext = &client;
    handle.control.application = &app;
    handle.control.refCount = 1;
    handle.control.controlInterface = &field->base;
    handle.control.newEventObject = IControlTextFieldEventClass_new;
    UnidispManager_commitUpdates(root);
  }
  ~Scene() {
    IUnknown_release(field);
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

void check(benchmark::State &state, UE2Error *e) {
  if (e != nullptr) state.SkipWithError("UE2TextField_insertText failed");
  UE2Error_destroy(e);
}

const char *letter(int i) {
  static const char *const letters[] = {"a", "b", "c", "d", "e", " ", "f", "g", "h", "é"};
  return letters[i % 10];
}

void BM_TypedThroughUE2TextField(benchmark::State &state) {
  Scene s;
  for (auto _ : state) {
    check(state, UE2TextField_setText(&s.handle, ""));
    for (int i = 0; i < Characters; i++) check(state, UE2TextField_insertText(&s.handle, letter(i)));
  }
  state.SetItemsProcessed(state.iterations() * Characters);
}
BENCHMARK(BM_TypedThroughUE2TextField)->Unit(benchmark::kMillisecond);

void BM_TypedIntoTheTextFieldDirectly(benchmark::State &state) {
  Scene s;
  UIControl_Control *c = s.field->data.implementation;
  for (auto _ : state) {
    Comp_lock(s.ctx);
    if (UIControl_TextField_setText(c, "", 0) != 0) state.SkipWithError("setText failed");
    for (int i = 0; i < Characters; i++) {
      const char *l = letter(i);
      if (UIControl_TextField_insertText(c, l, strlen(l)) != 0) state.SkipWithError("insertText failed");
    }
    Comp_unlock(s.ctx);
  }
  state.SetItemsProcessed(state.iterations() * Characters);
}
BENCHMARK(BM_TypedIntoTheTextFieldDirectly)->Unit(benchmark::kMillisecond);

} // namespace
