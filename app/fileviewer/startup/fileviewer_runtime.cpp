#include "app/fileviewer/startup/fileviewer_runtime.h"

#include "libraries/core/screen_db.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/start/kelda_start.h"
#include "ui/animation/animation.h"
#include "ui/animation/animation_class.h"
#include "ui/component/application.h"
#include "ui/component/comp_lock.h"
#include "ui/component/component_mgr.h"
#include "ui/component/dataproviders/idataprovider.h"
#include "ui/component/document_mgr.h"
#include "ui/component/ierror.h"
#include "ui/component/screen.h"
#include "ui/component/system.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/component/ue2/ue2_event.h"
#include "ui/component/ui_events.h"
#include "ui/interfaces/content_load.h"
#include "ui/model/ui_event_kelda.h"

namespace {

FileViewer_Runtime *running = nullptr;

void say(const char *step, const char *what) {
  char line[128];
  usnprintfchar(line, sizeof line, what, step);
  AlienDebug_output(line);
}

// Files a component made by make under the component lock.
int registerComponent(FileViewer_Runtime *rt, IUnknownBaseClass *component) {
  Comp_lock(rt->ctx);
  IErrorClass *e = ComponentManager_registerComponent(rt->manager, component);
  Comp_unlock(rt->ctx);
  int err = e != nullptr ? IErrorClass_getNumber(e) : 0;
  IUnknown_release(e);
  return err;
}

void unregisterComponent(FileViewer_Runtime *rt, IUnknownBaseClass *component) {
  Comp_lock(rt->ctx);
  ComponentManager_unregisterComponent(rt->manager, component);
  IUnknown_release(component);
  Comp_unlock(rt->ctx);
}

int startRegistry(FileViewer_Runtime *rt) { return VTableManager_initialise(rt->ctx); }
void stopRegistry(FileViewer_Runtime *rt) { VTableManager_finalise(rt->ctx); }

int startCommands(FileViewer_Runtime *rt) { return UE2Event_initialise(rt->ctx); }
void stopCommands(FileViewer_Runtime *rt) { UE2Event_finalise(rt->ctx); }

int startManager(FileViewer_Runtime *rt) { return ComponentManager_create(rt->ctx, 0, &rt->manager); }
void stopManager(FileViewer_Runtime *rt) {
  ComponentManager_destroy(rt->ctx, rt->manager);
  rt->manager = nullptr;
}

int startUiEvents(FileViewer_Runtime *rt) {
  int err = UIEventsComponent_create(rt->ctx, &rt->uiEvents);
  if (err == 0 && (err = registerComponent(rt, &rt->uiEvents->base)) != 0) {
    IUnknown_release(rt->uiEvents);
    rt->uiEvents = nullptr;
  }
  return err;
}
void stopUiEvents(FileViewer_Runtime *rt) {
  unregisterComponent(rt, &rt->uiEvents->base);
  rt->uiEvents = nullptr;
}

int startScreen(FileViewer_Runtime *rt) {
  // The component speaks for the engine's first screen: the host's.
  int err = Kelda_Start_subset(rt->ctx, Kelda_StartSubset_HostScreen, nullptr);
  if (err == 0) err = Screen_create(rt->ctx, &rt->screen);
  if (err == 0 && (err = registerComponent(rt, &rt->screen->base)) != 0) {
    IUnknown_release(rt->screen);
    rt->screen = nullptr;
  }
  return err;
}
void stopScreen(FileViewer_Runtime *rt) {
  unregisterComponent(rt, &rt->screen->base);
  rt->screen = nullptr;
}

int startSystem(FileViewer_Runtime *rt) {
  ISystemClass *s = nullptr;
  int err = SystemClass_create(rt->ctx, &s);
  if (err == 0 && (err = registerComponent(rt, &s->base)) != 0) IUnknown_release(s);
  if (err == 0) rt->system = &s->base;
  return err;
}
void stopSystem(FileViewer_Runtime *rt) {
  unregisterComponent(rt, rt->system);
  rt->system = nullptr;
}

int startDocuments(FileViewer_Runtime *rt) {
  IDocumentMgrClass *d = nullptr;
  Comp_lock(rt->ctx);
  int err = DocumentMgr_create(rt->ctx, &d);
  Comp_unlock(rt->ctx);
  if (err == 0 && (err = registerComponent(rt, &d->base)) != 0) IUnknown_release(d);
  if (err == 0) rt->documentMgr = &d->base;
  return err;
}
void stopDocuments(FileViewer_Runtime *rt) {
  unregisterComponent(rt, rt->documentMgr);
  rt->documentMgr = nullptr;
}

// The engine component starts the Conductor when it is filed and stops it
// when its last reference goes.
int startAnimation(FileViewer_Runtime *rt) {
  IAnimationEngineClass *e = nullptr;
  int err = AnimationEngine_create(rt->ctx, &e);
  if (err == 0 && (err = registerComponent(rt, &e->base)) != 0) IUnknown_release(e);
  if (err == 0) rt->animationEngine = &e->base;
  return err;
}
void stopAnimation(FileViewer_Runtime *rt) {
  unregisterComponent(rt, rt->animationEngine);
  rt->animationEngine = nullptr;
}
// The data-provider manager: every data source, connection, statement and
// result set of the applications is made through it.
int startDataProviders(FileViewer_Runtime *rt) {
  IDataProviderMgrClass *m = nullptr;
  int err = DataProviderManager_create(rt->ctx, &m);
  if (err == 0 && (err = registerComponent(rt, &m->base)) != 0) IUnknown_release(m);
  if (err == 0) rt->dataProviderMgr = &m->base;
  return err;
}
void stopDataProviders(FileViewer_Runtime *rt) {
  unregisterComponent(rt, rt->dataProviderMgr);
  rt->dataProviderMgr = nullptr;
}
int startApplications(FileViewer_Runtime *rt) {
  int err = ApplicationManager_create(rt->ctx, &rt->applicationMgr);
  // Applications load 3D content into controls through the control classes.
  if (err == 0) rt->applicationMgr->contentLoad = Content_load;
  if (err == 0 && (err = registerComponent(rt, &rt->applicationMgr->base)) != 0) {
    IUnknown_release(rt->applicationMgr);
    rt->applicationMgr = nullptr;
  }
  return err;
}
void stopApplications(FileViewer_Runtime *rt) {
  unregisterComponent(rt, &rt->applicationMgr->base);
  rt->applicationMgr = nullptr;
}

int startClient(FileViewer_Runtime *rt) {
  rt->client = UE2Client_initialise();
  if (rt->client == nullptr) return 1;
  if (!UE2Client_initialiseLocal(rt->ctx, rt->manager, rt->client, nullptr, nullptr,
                                 UE2Client_UE2Features, rt)) {
    UE2Client_finaliseAll(rt->ctx);
    rt->client = nullptr;
    return 1;
  }
  return 0;
}
void stopClient(FileViewer_Runtime *rt) {
  UE2Client_finaliseAll(rt->ctx);
  rt->client = nullptr;
}

struct Step {
  const char *name;
  int (*start)(FileViewer_Runtime *rt);
  void (*stop)(FileViewer_Runtime *rt);
};

// The order of start-up; shut-down runs it backwards.
const Step Steps[] = {
    {"Registry", startRegistry, stopRegistry},
    {"UE2Event", startCommands, stopCommands},
    {"ComponentManager", startManager, stopManager},
    {"UIEvents", startUiEvents, stopUiEvents},
    {"Screen", startScreen, stopScreen},
    {"System", startSystem, stopSystem},
    {"DocumentManager", startDocuments, stopDocuments},
    {"AnimationEngine", startAnimation, stopAnimation},
    {"DataProviderManager", startDataProviders, stopDataProviders},
    {"ApplicationManager", startApplications, stopApplications},
    {"UE2Client", startClient, stopClient},
};
const int StepCount = (int)(sizeof Steps / sizeof Steps[0]);

void stopSteps(FileViewer_Runtime *rt) {
  for (int i = rt->stepsDone - 1; i >= 0; i--) {
    // Queued application calls run before the client goes.
    if (Steps[i].start == startClient) UE2Event_queueWaitEmpty(rt->ctx);
    Steps[i].stop(rt);
    say(Steps[i].name, "Runtime: %s down\n");
  }
  rt->stepsDone = 0;
}

int send(FileViewer_Runtime *rt, IUIEventHandlerClass **cell, const UIEvent *e) {
  if (rt == nullptr || rt->uiEvents == nullptr) return 0;
  Comp_lock(rt->ctx);
  int result = IUIEventComponent_sendEvent(cell, e);
  Comp_unlock(rt->ctx);
  return result;
}

} // namespace

int FileViewer_Runtime_start(FileViewer_Runtime *rt, Kelda_Context *ctx) {
  *rt = FileViewer_Runtime{};
  rt->ctx = ctx;
  for (int i = 0; i < StepCount; i++) {
    int err = Steps[i].start(rt);
    if (err != 0) {
      say(Steps[i].name, "** %s failed\n");
      stopSteps(rt);
      return err;
    }
    rt->stepsDone = i + 1;
    say(Steps[i].name, "Runtime: %s\n");
  }
  running = rt;
  return 0;
}

void FileViewer_Runtime_stop(FileViewer_Runtime *rt) {
  if (rt == nullptr) return;
  if (running == rt) running = nullptr;
  stopSteps(rt);
}

FileViewer_Runtime *FileViewer_Runtime_get(void) { return running; }

int FileViewer_Runtime_key(FileViewer_Runtime *rt, int engineKey, int pressed) {
  if (rt == nullptr || rt->uiEvents == nullptr) return 0;
  UIEvent e = {UIEvent_Key, {UIEventKelda_keyTranslateFromKelda(engineKey), pressed, 0, 0}, nullptr, 0};
  return send(rt, &rt->uiEvents->keyHandler, &e);
}

int FileViewer_Runtime_pointer(FileViewer_Runtime *rt, int phase, int id, int x, int y) {
  return FileViewer_Runtime_pointerAt(rt, phase, id, x, y, Pal_ms_clock());
}

int FileViewer_Runtime_pointerAt(FileViewer_Runtime *rt, int phase, int id, int x, int y, uint32_t time) {
  if (rt == nullptr || rt->uiEvents == nullptr) return 0;
  UIEvent e = {UIEvent_Pointer, {x, y, phase, id}, nullptr, time};
  return send(rt, &rt->uiEvents->pointerHandler, &e);
}

int FileViewer_Runtime_text(FileViewer_Runtime *rt, const char *text) {
  if (rt == nullptr || rt->uiEvents == nullptr) return 0;
  UIEvent e = {UIEvent_Text, {}, text, 0};
  return send(rt, &rt->uiEvents->textHandler, &e);
}

int FileViewer_Runtime_notify(FileViewer_Runtime *rt, int event, int a, int b, int c, int d, int e,
                              int f) {
  if (rt == nullptr || rt->applicationMgr == nullptr) return 0;
  IApplicationMgrClass *m = rt->applicationMgr;
  IApplicationMgr_Methods *t = IApplicationMgr_methods(m);
  Comp_lock(rt->ctx);
  switch (event) {
  case FileViewer_Notify_Resize: t->notifyScreenResize(m, a, b, c, d, e, f); break;
  case FileViewer_Notify_ActiveRectangle: t->notifyActiveRectangle(m, a, b, c, d); break;
  case FileViewer_Notify_KeyboardVisible: t->notifyKeyboardVisible(m, a, b); break;
  case FileViewer_Notify_Deactivate: t->notifyDeactivate(m); break;
  case FileViewer_Notify_Activate: t->notifyActivate(m); break;
  default: break;
  }
  Comp_unlock(rt->ctx);
  return 1;
}
