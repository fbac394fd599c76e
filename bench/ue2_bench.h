// Support shared by the UE2 handle benchmarks: the scene their controls live
// in. An in-memory display drawn by the default display manager, the control
// layer's context with a shown root panel the display's size, a control
// run-time context, and a UE2 client and application the handles point at;
// for text, the engine's fonts over DejaVu (engine folder a private
// temporary one) and the layout managers as well. A benchmark's own scene
// starts with this one, adds its controls to top and releases them before
// this one goes. UE2Bench_ControlScene is such a scene with one control in
// it and a handle over it, for the benchmarks that measure the handle.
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
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/rasteriser/rasteriser_slot.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/strings/text/ustring.h"
#include "ui/component/application.h"
#include "ui/component/comp_lock.h"
#include "ui/component/event_classes.h"
#include "ui/component/iunknown.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_event.h"
#include "ui/controls/base/control_layout.h"
#include "ui/controls/panels/container.h"
#include "ui/controls/panels/panel.h"
#include "ui/controls/text/font.h"
#include "ui/interfaces/ctrl_base.h"
#include "ui/model/ctrl_runtime.h"
#include "ui/model/layout/layout_manager.h"
#include "ui/ue2/base/ue2_control.h"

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
  bool text;

  // width × height; folder is a mkdtemp template for the engine's folder,
  // or null for a scene without fonts and layout managers.
  UE2Bench_Scene(int width, int height, const char *folder) : text(folder != nullptr) {
    if (!Rasteriser_slot(ctx)->edgeTuning) Wasp_initialise(ctx);
    if (text) {
      Fs_initialise(ctx, Fs_Systems_registerFileFss);
      std::string tmpl = folder;
      dir = mkdtemp(tmpl.data()) ? tmpl : "/tmp";
      Url *engine = url("file://root" + dir + "/");
      Font_initialise(ctx, engine);
      Url_destroy(engine);
      Url *fonts = url("file://root/usr/share/fonts/truetype/dejavu/");
      Font_installFonts(ctx, fonts);
      Url_destroy(fonts);
    }
    host.pixels.assign((size_t)width * height, 0);
    UnidispDisplay_create(ctx, width, height, 128, UE2Bench_Host::lock, UE2Bench_Host::unlock,
                          UE2Bench_Host::update, UE2Bench_Host::none, UE2Bench_Host::none, &host, 0, &display);
    UnidispManagerDefaultConstructor_create(0, 0, &constructor);
    UnidispClientDisplay_create(ctx, constructor, &root);
    UnidispManager_displayAttach(root, display);
    VTableManager_initialise(ctx);
    Comp_initialise(ctx);
    UIControlContext_Features f = {};
    if (text) {
      LayoutManager_initialise(ctx);
      UIControl_Layout_fillFeatures(&f);
    }
    f.dispEngInitialise = makeDispEng;
    UIControlContext_initialise(ctx, root, &f, 0, &uc);
    if (text) UIControlContext_fontInitialise(uc);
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
    if (text) UIControlContext_fontFinalise(uc);
    UIControlContext_finalise(uc);
    if (text) LayoutManager_finalise(ctx);
    Comp_finalise(ctx);
    VTableManager_finalise(ctx);
    UnidispDisplay_destroy(UnidispManager_displayDetach(root));
    UnidispClient_destroy(root);
    UnidispClient_destroy(constructor);
    if (!text) return;
    Font_finalise(ctx);
    Fs_finalise(ctx, Fs_Systems_registerFileFss);
    rmdir(dir.c_str());
  }
};

// An application object that is always started (what the gated events ask).
inline int32_t UE2Bench_started(IApplicationClass *) { return 1; }
inline void UE2Bench_fillApplication(void *table) {
  IUnknownBaseClass_fillMethods((IUnknown_Methods *)table);
  ((IApplication_Methods *)table)->getStarted = UE2Bench_started;
}

// A scene without text holding one 60 × 40 control, made by make, an
// application that is always started, and a handle over the control whose
// event objects newEventObject makes.
struct UE2Bench_ControlScene : UE2Bench_Scene {
  IControlBaseClass *control = nullptr;
  UE2Control handle = {};

  UE2Bench_ControlScene(int width, int height, IControlBaseClass *(*make)(Kelda_Context *),
                        UE2Control_NewEventObjectFn newEventObject)
      : UE2Bench_Scene(width, height, nullptr) {
    control = make(ctx);
    IControlBase_setRunTimeContext(control, runtime);
    IUnknown_release(IControlBaseClass_initialise(control, uc, nullptr));
    UIControl_Container_add((UIControl_Control *)top, control->data.implementation);
    IControlBaseClass_setDimensions(control, 60, 40);
    UnidispManager_commitUpdates(root);
    app.application = (IApplicationClass *)IUnknownBaseClass_new(ctx, sizeof(IUnknownBaseClass), 0x10F7E01,
                                                                  IApplication_SlotCount, UE2Bench_fillApplication,
                                                                  nullptr);
    handle.clientContext = &client;
    handle.application = &app;
    handle.refCount = 1;
    handle.controlInterface = &control->base;
    handle.newEventObject = newEventObject;
  }
  ~UE2Bench_ControlScene() {
    IUnknown_release(app.application);
    IUnknown_release(control);
  }
};

// Runs fn(data) on a soft thread of ctx until the scheduler is idle.
inline void UE2Bench_runOn(void (*fn)(void *), void *data, Kelda_Context *ctx) {
  Pal_Thread *t = nullptr;
  Pal_Thread_create(ctx, &t, 2, fn, data, "bench", 0);
  Pal_Thread_detach(t);
  KeldaTest_runSchedulerToIdle();
}

// Starts the UE2 event thread of the scene's engine.
inline void UE2Bench_startEvents(UE2Bench_ControlScene &s) {
  UE2Bench_runOn([](void *d) { UE2Event_initialise(((UE2Bench_ControlScene *)d)->ctx); }, &s, s.ctx);
}

// Releases the handle's event object, deregistered from the control first
// for the events in mask (0: left registered), and ends the event thread.
inline void UE2Bench_stopEvents(UE2Bench_ControlScene &s, uint32_t mask) {
  struct Stop {
    UE2Bench_ControlScene *scene;
    uint32_t mask;
  } stop = {&s, mask};
  UE2Bench_runOn(
      [](void *d) {
        UE2Bench_ControlScene *sc = ((Stop *)d)->scene;
        if (sc->handle.eventObject != nullptr) {
          if (((Stop *)d)->mask != 0) {
            Comp_lock(sc->ctx);
            IUnknown_release(IControlBase_methods(sc->control)
                                 ->deregisterEventHandler(sc->control, 0, 0x7FFFFF, ((Stop *)d)->mask,
                                                          &sc->handle.eventObject->base));
            Comp_unlock(sc->ctx);
          }
          IUnknown_release(&sc->handle.eventObject->base);
          sc->handle.eventObject = nullptr;
        }
        UE2Event_finalise(sc->ctx);
      },
      &stop, s.ctx);
}

} // namespace
