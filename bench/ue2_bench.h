// Support shared by the UE2 handle benchmarks: the scene their controls live
// in. The engine's fonts over DejaVu (engine folder a private temporary
// one), an in-memory display drawn by the default display manager, the
// control layer's context with a shown root panel the display's size, a
// control run-time context, and a UE2 client and application the handles
// point at. A benchmark's own scene starts with this one, adds its controls
// to top and releases them before this one goes.
#pragma once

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
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/strings/text/ustring.h"
#include "ui/component/application.h"
#include "ui/component/comp_lock.h"
#include "ui/component/iunknown.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/controls/control_layout.h"
#include "ui/controls/font.h"
#include "ui/controls/panel.h"
#include "ui/interfaces/ctrl_runtime.h"
#include "ui/model/layout/layout_manager.h"

namespace {

inline int makeDispEng(Kelda_Context *ctx, DispEng **out) { return DispEng_initialise(ctx, out); }

inline Url *url(const std::string &text) {
  uint16_t *wide = ustrdupchar(text.c_str());
  Url *u = Url_createPrivate(wide);
  Pal_Mem_free(wide);
  return u;
}

// The display's host side: it draws into pixels.
struct UE2Bench_Host {
  std::vector<uint16_t> pixels;
  static void *lock(void *user) { return ((UE2Bench_Host *)user)->pixels.data(); }
  static void unlock(void *, UnidispDisplay *) {}
  static void update(void *, int, int, int, int) {}
  static void *none(void *) { return nullptr; }
};

struct UE2Bench_Scene {
  Kelda_Context *ctx = KeldaTest_context();
  UE2Bench_Host host;
  UnidispDisplay *display = nullptr;
  UnidispClient *constructor = nullptr, *root = nullptr;
  UIControlContext *uc = nullptr;
  UIControl_Panel *top = nullptr;
  CtrlRunTimeContext *runtime = nullptr;
  UE2ClientContext client = {};
  UE2Application app = {};
  std::string dir;

  // width × height; folder is a mkdtemp template for the engine's folder.
  UE2Bench_Scene(int width, int height, const char *folder) {
    if (!ctx->edgeTuning) Wasp_initialise(ctx);
    Fs_initialise(ctx, Fs_Systems_registerFileFss);
    std::string tmpl = folder;
    dir = mkdtemp(tmpl.data()) ? tmpl : "/tmp";
    Url *engine = url("file://root" + dir + "/");
    Font_initialise(ctx, engine);
    Url_destroy(engine);
    Url *fonts = url("file://root/usr/share/fonts/truetype/dejavu/");
    Font_installFonts(ctx, fonts);
    Url_destroy(fonts);
    host.pixels.assign((size_t)width * height, 0);
    UnidispDisplay_create(ctx, width, height, 128, UE2Bench_Host::lock, UE2Bench_Host::unlock,
                          UE2Bench_Host::update, UE2Bench_Host::none, UE2Bench_Host::none, &host, 0, &display);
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
    UIControl_Control_setDimensions((UIControl_Control *)top, width, height);
    UIControl_Panel_setRoot(top);
    UIControl_Panel_show(top, 1);
    CtrlRunTimeContext_initialise(ctx, 0, &runtime);
    client.engine = ctx;
    app.client = &client;
    app.self = &app;
  }
  ~UE2Bench_Scene() {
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

} // namespace
