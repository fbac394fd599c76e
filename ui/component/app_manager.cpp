// The application manager: the stacking order, the foreground application,
// event routing and the screen settings.
#include "libraries/core/os_hooks.h"
#include "libraries/core/qev.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/strings/containers/collection.h"
#include "ui/component/application.h"
#include "ui/component/component_util.h"
#include "ui/component/enumerator.h"
#include "ui/component/ierror.h"
#include "ui/component/screen.h"
#include "ui/component/ui_events.h"

namespace {

const char ManagerName[] = "Application Manager";
const char ScreenshotFile[] = "screengrab.bmp";

// The stopped sink: an application event sink with a count of its own,
// whose onStopped raises the next application.
struct StoppedSink {
  IUnknownBaseClass base;
  IApplicationMgrClass *manager; // no reference
};

IApplicationMgr_Methods *methods(IApplicationMgrClass *m) {
  return (IApplicationMgr_Methods *)m->base.methodTable;
}

void dropOom(int code) {
  if (code == Error_OutOfMemory) Error_setIgnoreErrOom();
}

IErrorClass *badArgument(Kelda_Context *ctx) { return IError_createError(ctx, Error_BadArgument); }

void releaseError(IErrorClass *e) {
  if (e == nullptr) return;
  char *text = IErrorClass_getError(e);
  Pal_Mem_free(text);
  IUnknown_release(e);
}

/* ---- component slots -------------------------------------------------------------- */

IUnknownBaseClass *queryInterface(IUnknownBaseClass *o, InterfaceID id) {
  if (o == nullptr) return nullptr;
  IApplicationMgrClass *m = (IApplicationMgrClass *)o;
  IUnknownBaseClass *answer = nullptr;
  switch (id) {
  case InterfaceID_Any:
  case IApplicationMgrClass_ID:
  case IComponent_ID: answer = o; break;
  case IComponentRegistrationEventClass_ID: answer = (IUnknownBaseClass *)m->registrationSink; break;
  case IComponentMgrClass_ID: answer = (IUnknownBaseClass *)m->componentManager; break;
  case IUIEventHandlerClass_ID: answer = (IUnknownBaseClass *)m->uiEventSink; break;
  default: return nullptr;
  }
  IUnknown_addRef(answer);
  return answer;
}

char *getName(IUnknownBaseClass *o) { return Component_strdup(((IApplicationMgrClass *)o)->name); }
InterfaceID getID(IUnknownBaseClass *) { return IApplicationMgrClass_ID; }

IUIEventComponentClass *uiEventComponent(IComponentMgrClass *cm) {
  return (IUIEventComponentClass *)ComponentManager_getComponent(cm, IUIEventComponentClass_ID);
}

IErrorClass *initialise(IUnknownBaseClass *o, IComponentMgrClass *cm) {
  IApplicationMgrClass *m = (IApplicationMgrClass *)o;
  if (m == nullptr || cm == nullptr) return IError_createNoMemError(o != nullptr ? o->context : nullptr);
  IUIEventComponentClass *events = uiEventComponent(cm);
  if (events != nullptr && m->uiEventSink != nullptr) {
    IErrorClass *e = IUIEventComponent_registerForEvents(events, UIEvent_Key, m->uiEventSink);
    IUnknown_release(events);
    if (e != nullptr) return e;
  } else {
    IUnknown_release(events);
  }
  IErrorClass *e = ComponentManager_registerForEvents(cm, (IUnknownBaseClass *)m->registrationSink, 1);
  if (e != nullptr) return e;
  IUnknown_release(m->controlManager);
  IUnknown_release(m->dataProviderManager);
  IUnknown_release(m->screen);
  IUnknown_release(m->componentManager);
  m->controlManager = ComponentManager_getComponent(cm, IControlMgr_ID);
  m->dataProviderManager = ComponentManager_getComponent(cm, IDataProviderMgr_ID);
  m->screen = (IScreenClass *)ComponentManager_getComponent(cm, IScreenClass_ID);
  m->componentManager = cm;
  IUnknown_addRef(cm);
  return nullptr;
}

/* ---- the list ----------------------------------------------------------------------- */

IEnumeratorClass *enumerateApplications(IApplicationMgrClass *m) {
  if (m == nullptr) return nullptr;
  Enumerator *source = nullptr;
  if (Enumerator_createColl(m->base.context, m->applications, &source) != 0) return nullptr;
  IEnumeratorClass *e = IEnumerator_create(m->base.context, source, 1);
  if (e == nullptr) Enumerator_close(source);
  return e;
}

IApplicationClass *getApplication(IApplicationMgrClass *m, int32_t id) {
  if (m == nullptr) return nullptr;
  for (int i = 0; i < Collection_getCount(m->applications); i++) {
    IApplicationClass *a = (IApplicationClass *)Collection_get(m->applications, i);
    if (IApplication_methods(a)->getID(a) == id) return a;
  }
  return nullptr;
}

IApplicationClass *createApplication(IApplicationMgrClass *m, const char *name, int32_t id) {
  if (m == nullptr || (uint32_t)id >= 0x1000000u) return nullptr;
  if (id == 0) id = ApplicationManager_idFromName(name != nullptr ? name : "");
  IApplicationClass *a = getApplication(m, id);
  if (a != nullptr) {
    IUnknown_addRef(a);
    return a;
  }
  a = IApplicationClass_create(m->base.context, m, m->controlManager, name, id);
  if (a == nullptr) return nullptr;
  int err = Collection_add(m->applications, a);
  if (err != 0) {
    dropOom(err);
    IUnknown_release(a);
    return nullptr;
  }
  IErrorClass *e =
      IApplication_methods(a)->registerEventHandler(a, ApplicationEvent_Stopped, m->stoppedSink);
  if (e != nullptr) {
    Collection_remove(m->applications, a);
    IUnknown_release(a);
    IUnknown_release(e);
    return nullptr;
  }
  IUnknown_addRef(a);
  return a;
}

IApplicationClass *setForeground(IApplicationMgrClass *m, IApplicationClass *a);

void removeApplication(IApplicationMgrClass *m, IApplicationClass *a) {
  if (m == nullptr || a == nullptr || !Collection_contains(m->applications, a)) return;
  IApplication_Methods *t = IApplication_methods(a);
  if (t->getStarted(a)) IUnknown_release(t->stop(a));
  IUnknown_release(t->registerEventHandler(a, ApplicationEvent_RemoveAll, m->stoppedSink));
  Collection_remove(m->applications, a);
  // A foreground that was never started is still the foreground here: it
  // must not outlive its place in the list.
  if (m->foreground == a) {
    m->foreground = nullptr;
    ApplicationManager_raiseNextAvailableApp(m);
  }
  IUnknown_release(a);
}

// Moves a to the top of the list; it stays listed whatever happens.
void moveToTop(IApplicationMgrClass *m, IApplicationClass *a) {
  int index = Collection_getIndex(m->applications, a);
  int last = Collection_getCount(m->applications) - 1;
  if (index < 0 || index == last) return;
  for (int i = index; i < last; i++) Collection_swapByIndex(m->applications, i, i + 1);
}

// Moves a to the bottom of the list, keeping it listed.
void moveToBottom(IApplicationMgrClass *m, IApplicationClass *a) {
  int index = Collection_getIndex(m->applications, a);
  for (int i = index; i > 0; i--) Collection_swapByIndex(m->applications, i, i - 1);
}

IApplicationClass *setForeground(IApplicationMgrClass *m, IApplicationClass *a) {
  if (m == nullptr) return nullptr;
  // The foreground is always one of the listed applications.
  if (a != nullptr && !Collection_contains(m->applications, a)) return nullptr;
  if (a != nullptr && a == m->foreground) {
    IApplication_moveMainPanelToForeground(a);
    IUnknown_addRef(a);
    return a;
  }
  IApplicationClass *previous = m->foreground;
  m->foreground = a;
  if (a != nullptr) {
    moveToTop(m, a);
    dropOom(IApplication_sendForegroundEvent(a, previous));
  }
  if (previous != nullptr) {
    dropOom(IApplication_sendBackgroundEvent(previous, a));
    IUnknown_addRef(previous);
  }
  return previous;
}

IApplicationClass *getForeground(IApplicationMgrClass *m) {
  if (m == nullptr || m->foreground == nullptr) return nullptr;
  IUnknown_addRef(m->foreground);
  return m->foreground;
}

void takeScreenshot(IApplicationMgrClass *m, const char *file) {
  if (m == nullptr || m->foreground == nullptr) return;
  IApplicationClass *a = m->foreground;
  IUnknownBaseClass *panel = IApplication_methods(a)->getMainPanel(a);
  ComponentManager_takeScreenshot(m->componentManager, panel, file);
}

void requestKeypress(IApplicationMgrClass *, int32_t) {}

// Calls send for every listed application; every one is visited.
template <typename Send> void each(IApplicationMgrClass *m, Send send) {
  if (m == nullptr) return;
  for (int i = 0; i < Collection_getCount(m->applications); i++)
    dropOom(send((IApplicationClass *)Collection_get(m->applications, i)));
}

void notifyScreenResize(IApplicationMgrClass *m, int32_t stage, int32_t w, int32_t h, int32_t l,
                        int32_t t, int32_t r) {
  each(m, [&](IApplicationClass *a) { return IApplication_sendResizeEvent(a, stage, w, h, l, t, r); });
}
void notifyDeactivate(IApplicationMgrClass *m) { each(m, IApplication_sendDeactivateEvent); }
void notifyActivate(IApplicationMgrClass *m) { each(m, IApplication_sendActivateEvent); }
void notifyKeyboardVisible(IApplicationMgrClass *m, int32_t flag, int32_t shown) {
  each(m, [&](IApplicationClass *a) { return IApplication_sendKeyboardVisibleEvent(a, flag, shown); });
}
void notifyActiveRectangle(IApplicationMgrClass *m, int32_t w, int32_t h, int32_t l, int32_t t) {
  each(m, [&](IApplicationClass *a) { return IApplication_sendActiveRectangleEvent(a, w, h, l, t); });
}

/* ---- the screen ------------------------------------------------------------------- */

IErrorClass *getScreen(IApplicationMgrClass *m, IScreenClass **out) {
  if (out != nullptr) *out = nullptr;
  if (m == nullptr || out == nullptr) return badArgument(nullptr);
  if (m->screen == nullptr) return badArgument(m->base.context);
  *out = m->screen;
  return nullptr;
}

IErrorClass *getScreenDimensions(IApplicationMgrClass *m, int32_t *w, int32_t *h) {
  if (m == nullptr || w == nullptr || h == nullptr || m->screen == nullptr)
    return badArgument(m != nullptr ? m->base.context : nullptr);
  int iw = 0, ih = 0;
  IScreen_getInputDimensions(m->screen, &iw, &ih);
  *w = iw;
  *h = ih;
  return nullptr;
}

IErrorClass *getScreenRotation(IApplicationMgrClass *m, int32_t *rotation) {
  if (m == nullptr || rotation == nullptr || m->screen == nullptr)
    return badArgument(m != nullptr ? m->base.context : nullptr);
  int r = 0;
  IScreen_getInputRotation(m->screen, &r);
  *rotation = r;
  return nullptr;
}

IErrorClass *resizeScreen(IApplicationMgrClass *m, IApplicationClass *, int32_t w, int32_t h,
                          int32_t l, int32_t t, int32_t r) {
  if (m == nullptr || m->screen == nullptr) return badArgument(m != nullptr ? m->base.context : nullptr);
  Kelda_Context *ctx = m->base.context;
  if (ctx->core != nullptr) QevScreen_resizeRotate(ctx->core, 0, w, h, l, t, r);
  return nullptr;
}

const char EnableStereo[] = "Quarel_enableStereo";
const char StereoMode[] = "Quarel_stereoMode";
const char StereoDepth[] = "Quarel_stereoDepth";

uint32_t property(IApplicationMgrClass *m, const char *key) {
  Kelda_Context *ctx = m->base.context;
  return Pal_Properties_getInt(ctx, ctx->properties, key, 0);
}
void setProperty(IApplicationMgrClass *m, const char *key, uint32_t value) {
  Kelda_Context *ctx = m->base.context;
  Pal_Properties_setInt(ctx, ctx->properties, key, value, 0);
}

IErrorClass *setScreenMode(IApplicationMgrClass *m, IApplicationClass *, int32_t mode) {
  if (m == nullptr) return badArgument(nullptr);
  setProperty(m, StereoMode, (uint32_t)mode);
  setProperty(m, EnableStereo, mode != 0 ? 1 : 0);
  return nullptr;
}

int32_t getScreenMode(IApplicationMgrClass *m) {
  if (m == nullptr || property(m, EnableStereo) == 0) return 0;
  return (int32_t)property(m, StereoMode);
}

IErrorClass *setStereoDepth(IApplicationMgrClass *m, IApplicationClass *, int32_t depth) {
  if (m == nullptr) return badArgument(nullptr);
  uint32_t enabled = property(m, EnableStereo);
  setProperty(m, StereoDepth, (uint32_t)depth);
  if (enabled != 0) setProperty(m, EnableStereo, enabled);
  return nullptr;
}

int32_t getStereoDepth(IApplicationMgrClass *m) {
  return m != nullptr ? (int32_t)property(m, StereoDepth) : 0;
}

// Sends the host an information event whose record is one word.
void information(IApplicationMgrClass *m, int code, int32_t value) {
  Kelda_Context *ctx = m->base.context;
  int32_t record = value;
  if (ctx->core != nullptr) OsHooks_AlienEvent_information(ctx->core->alienContext, code, &record);
}

IErrorClass *setFullScreen(IApplicationMgrClass *m, int32_t flag) {
  if (m == nullptr) return badArgument(nullptr);
  information(m, ApplicationMgr_FullScreenEvent, flag != 0 ? 1 : 0);
  return nullptr;
}

IErrorClass *setRequestedOrientation(IApplicationMgrClass *m, int32_t orientation) {
  if (m == nullptr) return badArgument(nullptr);
  information(m, ApplicationMgr_OrientationEvent, ApplicationManager_hostOrientation(orientation));
  return nullptr;
}

/* ---- sinks ------------------------------------------------------------------------ */

void onComponentRegister(IComponentRegistrationEventClass *sink, IUnknownBaseClass *component,
                         int registered) {
  IApplicationMgrClass *m = (IApplicationMgrClass *)sink->sink.owner;
  if (m == nullptr || component == nullptr) return;
  InterfaceID id = IComponent_getID(component);
  IUnknownBaseClass **cell = nullptr;
  switch (id) {
  case IUIEventComponentClass_ID: {
    IUIEventComponentClass *events = (IUIEventComponentClass *)component;
    IErrorClass *e = nullptr;
    if (registered) {
      e = IUIEventComponent_registerForEvents(events, UIEvent_Text, m->uiEventSink);
      if (e == nullptr) e = IUIEventComponent_registerForEvents(events, UIEvent_Key, m->uiEventSink);
    } else {
      e = IUIEventComponent_registerForEvents(events, 0, m->uiEventSink);
    }
    releaseError(e);
    return;
  }
  case IControlMgr_ID: cell = &m->controlManager; break;
  case IDataProviderMgr_ID: cell = &m->dataProviderManager; break;
  case IScreenClass_ID: cell = (IUnknownBaseClass **)&m->screen; break;
  default: return;
  }
  IUnknown_release(*cell);
  *cell = nullptr;
  if (registered) {
    *cell = component;
    IUnknown_addRef(component);
  }
}

void stoppedOnStopped(IUnknownBaseClass *sink, int32_t) {
  ApplicationManager_raiseNextAvailableApp(((StoppedSink *)sink)->manager);
}

IUnknownBaseClass *makeStoppedSink(Kelda_Context *ctx, IApplicationMgrClass *m) {
  IUnknownSink *s = IUnknownSink_new(ctx, sizeof(StoppedSink), IApplicationEventClass_ID,
                                     IApplicationEvent_SlotCount, nullptr, nullptr, 0);
  if (s == nullptr) return nullptr;
  // Counted on its own: the applications hold it, not the manager.
  IApplicationEvent_Methods *t = (IApplicationEvent_Methods *)s->base.methodTable;
  t->unknown.queryInterface = nullptr;
  t->unknown.addRef = IUnknownBaseClass_addRef;
  t->unknown.release = IUnknownBaseClass_release;
  t->onStopped = stoppedOnStopped;
  ((StoppedSink *)s)->manager = m;
  return &s->base;
}

void destroy(IUnknownBaseClass *o) {
  IApplicationMgrClass *m = (IApplicationMgrClass *)o;
  Pal_Mem_free(m->name);
  if (m->uiEventSink != nullptr) {
    if (m->componentManager != nullptr) {
      IUIEventComponentClass *events = uiEventComponent(m->componentManager);
      releaseError(IUIEventComponent_registerForEvents(events, 0, m->uiEventSink));
      IUnknown_release(events);
    }
    IUnknownBaseClass_release(&m->uiEventSink->sink.base);
  }
  if (m->registrationSink != nullptr) {
    if (m->componentManager != nullptr)
      releaseError(ComponentManager_registerForEvents(
          m->componentManager, (IUnknownBaseClass *)m->registrationSink, 0));
    IUnknownBaseClass_release(&m->registrationSink->sink.base);
  }
  m->foreground = nullptr;
  if (m->applications != nullptr) {
    // An application that outlives the list must not call back here.
    for (int i = 0; i < Collection_getCount(m->applications); i++) {
      IApplicationClass *a = (IApplicationClass *)Collection_get(m->applications, i);
      IUnknown_release(IApplication_methods(a)->registerEventHandler(a, ApplicationEvent_RemoveAll,
                                                                     m->stoppedSink));
    }
    ReleaseCollectionIterfaces(m->applications);
    Collection_destroy(m->applications);
  }
  IUnknown_release(m->stoppedSink);
  IUnknown_release(m->screen);
  IUnknown_release(m->dataProviderManager);
  IUnknown_release(m->controlManager);
  IUnknown_release(m->componentManager);
}

void fill(void *table) {
  IApplicationMgr_Methods *t = (IApplicationMgr_Methods *)table;
  t->component.unknown.queryInterface = queryInterface;
  t->component.unknown.addRef = IUnknownBaseClass_addRef;
  t->component.unknown.release = IUnknownBaseClass_release;
  t->component.getName = getName;
  t->component.getID = getID;
  t->component.initialise = initialise;
  t->component.save = IComponent_nothing;
  t->component.restore = IComponent_nothing;
  t->enumerateApplications = enumerateApplications;
  t->getApplication = getApplication;
  t->createApplication = createApplication;
  t->removeApplication = removeApplication;
  t->setForeground = setForeground;
  t->getForeground = getForeground;
  t->takeScreenshot = takeScreenshot;
  t->requestKeypress = requestKeypress;
  t->notifyScreenResize = notifyScreenResize;
  t->notifyDeactivate = notifyDeactivate;
  t->notifyActivate = notifyActivate;
  t->notifyKeyboardVisible = notifyKeyboardVisible;
  t->notifyActiveRectangle = notifyActiveRectangle;
  t->getScreen = getScreen;
  t->getScreenDimensions = getScreenDimensions;
  t->getScreenRotation = getScreenRotation;
  t->resizeScreen = resizeScreen;
  t->setScreenMode = setScreenMode;
  t->getScreenMode = getScreenMode;
  t->setStereoDepth = setStereoDepth;
  t->getStereoDepth = getStereoDepth;
  t->setFullScreen = setFullScreen;
  t->setRequestedOrientation = setRequestedOrientation;
}

static_assert(sizeof(IApplicationMgr_Methods) == IApplicationMgr_SlotCount * sizeof(void *),
              "the manager's table has 31 slots");

} // namespace

int32_t ApplicationManager_idFromName(const char *name) {
  uint32_t h = 5381;
  for (const char *p = name; p != nullptr && *p != '\0'; p++) h = h * 33u + (uint32_t)(int32_t)(signed char)*p;
  return (int32_t)(h % 0xFFFFFEu + 1u);
}

int32_t ApplicationManager_hostOrientation(int32_t orientation) {
  return orientation == 1 ? 0x10001 : orientation == 2 ? 0x10002 : 0x10000;
}

IApplicationMgr_Methods *IApplicationMgr_methods(IApplicationMgrClass *m) {
  return m != nullptr ? methods(m) : nullptr;
}

IApplicationMgrClass *IApplicationMgrClass_new(Kelda_Context *ctx) {
  IApplicationMgrClass *m = (IApplicationMgrClass *)IUnknownBaseClass_new(
      ctx, sizeof(IApplicationMgrClass), IApplicationMgrClass_ID, IApplicationMgr_SlotCount, fill,
      destroy);
  if (m == nullptr) return nullptr;
  m->name = Component_strdup(ManagerName);
  m->applications = Collection_create(ctx);
  m->stoppedSink = makeStoppedSink(ctx, m);
  m->registrationSink = IComponentRegistrationEventClass_create(ctx, IApplicationMgrClass_ID, &m->base);
  m->uiEventSink = IUIEventHandlerClass_create(ctx, IApplicationMgrClass_ID, &m->base);
  if (m->name == nullptr || m->applications == nullptr || m->stoppedSink == nullptr ||
      m->registrationSink == nullptr || m->uiEventSink == nullptr) {
    IUnknownBaseClass_release(&m->base);
    Error_setIgnoreErrOom();
    return nullptr;
  }
  ((IComponentRegistration_Methods *)m->registrationSink->sink.base.methodTable)->onComponentRegister =
      onComponentRegister;
  IUIEventHandler_setProcess(m->uiEventSink, ApplicationManager_processUIEvent);
  return m;
}

int ApplicationManager_create(Kelda_Context *ctx, IApplicationMgrClass **out) {
  if (out == nullptr) return Error_BadArgument;
  *out = IApplicationMgrClass_new(ctx);
  if (*out == nullptr) return Error_OutOfMemory;
  (*out)->switchKey = 0;
  (*out)->screenshotKey = ApplicationMgr_ScreenshotKey;
  return 0;
}

void ApplicationManager_setKeys(IApplicationMgrClass *m, uint16_t switchKey, uint16_t screenshotKey) {
  if (m == nullptr) return;
  m->switchKey = switchKey;
  m->screenshotKey = screenshotKey;
}

void ApplicationManager_raiseNextAvailableApp(IApplicationMgrClass *m) {
  if (m == nullptr) return;
  for (int i = Collection_getCount(m->applications) - 1; i >= 0; i--) {
    IApplicationClass *a = (IApplicationClass *)Collection_get(m->applications, i);
    if (IApplication_methods(a)->getStarted(a)) {
      IUnknown_release(setForeground(m, a));
      return;
    }
  }
  m->foreground = nullptr;
}

int ApplicationManager_processUIEvent(IUIEventHandlerClass *sink, const UIEvent *event) {
  if (sink == nullptr || event == nullptr) return 0;
  IApplicationMgrClass *m = (IApplicationMgrClass *)sink->sink.owner;
  if (m == nullptr) return 0;
  if (event->type == UIEvent_Key) {
    uint32_t key = (uint32_t)(uint16_t)event->words[0];
    bool down = event->words[1] != 0;
    if (down && key == m->switchKey) {
      if (m->foreground == nullptr) return 0;
      IApplicationClass *bottom = (IApplicationClass *)Collection_get(m->applications, 0);
      if (bottom != nullptr && bottom != m->foreground) {
        moveToBottom(m, m->foreground);
        ApplicationManager_raiseNextAvailableApp(m);
        return 1;
      }
    } else if (!down && key == m->screenshotKey) {
      takeScreenshot(m, ScreenshotFile);
      return 1;
    }
  }
  return m->foreground != nullptr ? IApplication_processUIEvent(m->foreground, event) : 0;
}
