// The application: main panel, started state, event sinks, resources and
// UI model.
#include "ui/component/application.h"

#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/collection.h"
#include "ui/component/component_util.h"
#include "ui/component/dataproviders/idataprovider.h"
#include "ui/component/ierror.h"
#include "ui/component/panel_event.h"
#include "ui/component/resource.h"
#include "ui/component/screen.h"
#include "ui/model/ui_model_manager.h"
#include "ui/model/ui_model_slot.h"

namespace {

IErrorClass *error(IApplicationClass *a, int code) {
  return code != 0 ? IError_createError(a != nullptr ? a->base.context : nullptr, code) : nullptr;
}

IApplicationMgr_Methods *mgr(IApplicationClass *a) { return IApplicationMgr_methods(a->manager); }

IUnknownBaseClass *queryInterface(IUnknownBaseClass *o, InterfaceID id) {
  if (o == nullptr || (id != InterfaceID_Any && id != IApplicationClass_ID)) return nullptr;
  IUnknownBaseClass_addRef(o);
  return o;
}

/* ---- firing events ------------------------------------------------------------------ */

typedef struct Fire {
  uint32_t bit;
  intptr_t v[6];
} Fire;

void callSink(IUnknownBaseClass *sink, const Fire &f) {
  IApplicationEvent_Methods *t = (IApplicationEvent_Methods *)sink->methodTable;
  if (sink->methodCount < IApplicationEvent_SlotCount) return;
  switch (f.bit) {
  case ApplicationEvent_Started: if (t->onStarted) t->onStarted(sink); break;
  case ApplicationEvent_Stopped: if (t->onStopped) t->onStopped(sink, (int32_t)f.v[0]); break;
  case ApplicationEvent_Foreground:
    if (t->onForeground) t->onForeground(sink, (IApplicationClass *)f.v[0]);
    break;
  case ApplicationEvent_Background:
    if (t->onBackground) t->onBackground(sink, (IApplicationClass *)f.v[0]);
    break;
  case ApplicationEvent_Resize:
    if (t->onResize)
      t->onResize(sink, (int32_t)f.v[0], (int32_t)f.v[1], (int32_t)f.v[2], (int32_t)f.v[3],
                  (int32_t)f.v[4], (int32_t)f.v[5]);
    break;
  case ApplicationEvent_Destroy: if (t->onDestroy) t->onDestroy(sink); break;
  case ApplicationEvent_Deactivate: if (t->onDeactivate) t->onDeactivate(sink); break;
  case ApplicationEvent_Activate: if (t->onActivate) t->onActivate(sink); break;
  case ApplicationEvent_KeyboardVisible:
    if (t->onKeyboardVisible) t->onKeyboardVisible(sink, (int32_t)f.v[0], (int32_t)f.v[1]);
    break;
  case ApplicationEvent_ActiveRectangle:
    if (t->onActiveRectangle)
      t->onActiveRectangle(sink, (int32_t)f.v[0], (int32_t)f.v[1], (int32_t)f.v[2], (int32_t)f.v[3]);
    break;
  default: break;
  }
}

// Calls every sink registered for the event's bit, in registration order.
// A sink may remove itself or others while it is called: the walk takes a
// reference on each sink it calls and re-reads the list after each call.
void fire(IApplicationClass *a, const Fire &f) {
  for (int i = 0; i < Collection_getCount(a->handlers); i++) {
    IApplication_Handler *h = (IApplication_Handler *)Collection_get(a->handlers, i);
    if ((h->mask & f.bit) == 0) continue;
    IUnknownBaseClass *sink = h->sink;
    IUnknown_addRef(sink);
    callSink(sink, f);
    int at = Collection_getIndex(a->handlers, h);
    IUnknown_release(sink);
    if (at < 0) i--; // the record went; the next one moved down
  }
}

/* ---- slots -------------------------------------------------------------------------- */

char *getName(IApplicationClass *a) { return a != nullptr ? Component_strdup(a->name) : nullptr; }
int32_t getID(IApplicationClass *a) { return a != nullptr && a->runTimeContext != nullptr ? (int32_t)a->runTimeContext->applicationId : 0; }

void dropPanel(IApplicationClass *a) {
  if (a->panelSink != nullptr) {
    IUnknown_release(IControlBase_deregisterEventHandler(a->mainPanel, IControlBase_AllEvents,
                                                         &a->panelSink->base));
    IUnknown_release(a->panelSink);
    a->panelSink = nullptr;
  }
  IUnknown_release(a->mainPanel);
  a->mainPanel = nullptr;
}

IErrorClass *setMainPanel(IApplicationClass *a, IUnknownBaseClass *panel) {
  if (a == nullptr || panel == nullptr) return error(a, Error_BadArgument);
  IUnknown_addRef(panel);
  dropPanel(a);
  a->mainPanel = panel;
  PanelEvent_Callbacks callbacks = {};
  callbacks.focus = IApplicationClass_onFocusChanged;
  a->panelSink = EventClass_createPanelEvent(a->base.context, a, nullptr, &callbacks);
  if (a->panelSink != nullptr) {
    // A focus change raises the application.
    IErrorClass *e = IControlBase_registerEventHandler(panel, IControlBase_FocusEvents,
                                                       &a->panelSink->base);
    IUnknown_release(e);
  }
  return nullptr;
}

IUnknownBaseClass *getMainPanel(IApplicationClass *a) { return a != nullptr ? a->mainPanel : nullptr; }

IErrorClass *start(IApplicationClass *a) {
  if (a == nullptr) return error(a, Error_BadArgument);
  if (!a->started) {
    fire(a, Fire{ApplicationEvent_Started, {}});
    a->started = 1;
  }
  return nullptr;
}

IErrorClass *stop(IApplicationClass *a) {
  if (a == nullptr) return error(a, Error_BadArgument);
  if (a->started) {
    a->started = 0;
    fire(a, Fire{ApplicationEvent_Stopped, {0}});
  }
  return nullptr;
}

void destroyApp(IApplicationClass *a) {
  if (a == nullptr) return;
  IUnknown_release(IControlBase_hide(a->mainPanel));
  fire(a, Fire{ApplicationEvent_Destroy, {}});
}

int32_t getStarted(IApplicationClass *a) { return a != nullptr ? a->started : 0; }

IErrorClass *registerEventHandler(IApplicationClass *a, uint32_t mask, IUnknownBaseClass *sink) {
  if (a == nullptr || sink == nullptr) return error(a, Error_BadArgument);
  IApplication_Handler *found = nullptr;
  for (int i = 0; i < Collection_getCount(a->handlers) && found == nullptr; i++) {
    IApplication_Handler *h = (IApplication_Handler *)Collection_get(a->handlers, i);
    if (h->sink == sink) found = h;
  }
  if (mask != 0 && mask != ApplicationEvent_RemoveAll) {
    if (found != nullptr) {
      if (mask & ApplicationEvent_Remove)
        found->mask &= ~(mask & ~(uint32_t)ApplicationEvent_Remove);
      else
        found->mask |= mask;
      // A record left with only the removal bit has no events left.
      if ((found->mask & ~(uint32_t)ApplicationEvent_Remove) != 0) return nullptr;
    } else {
      // Removing events of a sink that is not registered is not an addition.
      if (mask & ApplicationEvent_Remove) return error(a, Application_Err_NotRegistered);
      IApplication_Handler *h = (IApplication_Handler *)Pal_Mem_malloc(sizeof *h);
      if (h == nullptr) return error(a, Error_OutOfMemory);
      h->mask = mask;
      h->sink = sink;
      int err = Collection_add(a->handlers, h);
      if (err != 0) {
        Pal_Mem_free(h);
        return error(a, err);
      }
      IUnknown_addRef(sink);
      return nullptr;
    }
  }
  if (found == nullptr) return error(a, Application_Err_NotRegistered);
  Collection_remove(a->handlers, found);
  IUnknown_release(found->sink);
  Pal_Mem_free(found);
  return nullptr;
}

IUnknownBaseClass *createControl(IApplicationClass *a, InterfaceID id, int32_t argument,
                                 const char *resourceName, int32_t x, int32_t y) {
  if (a == nullptr) return nullptr;
  return IControlMgrClass_createControlIn(a->controlManager, a->runTimeContext, id, argument,
                                          resourceName, x, y);
}

// A data source of the specifier, made by the data-provider manager (found
// through the component manager on first use); null in *out and no error
// when there is no manager.
IErrorClass *createDataProvider(IApplicationClass *a, const char *specifier, IUnknownBaseClass **out) {
  if (out != nullptr) *out = nullptr;
  if (a == nullptr || out == nullptr) return error(a, Error_BadArgument);
  if (a->dataProviderManager == nullptr) {
    IComponentMgrClass *cm =
        (IComponentMgrClass *)IUnknown_queryInterface(a->manager, IComponentMgrClass_ID);
    a->dataProviderManager = cm != nullptr ? ComponentManager_getComponent(cm, IDataProviderMgr_ID) : nullptr;
    IUnknown_release(cm);
  }
  if (a->dataProviderManager == nullptr) return nullptr;
  IDataProviderBaseClass *ds = IDataProviderMgrClass_createDataProvider(
      (IDataProviderMgrClass *)a->dataProviderManager, DataProviderInterfaceID_DataSource, 0);
  if (ds == nullptr) return IError_createNoMemError(a->base.context);
  if (specifier != nullptr) {
    IErrorClass *e = IDataSource_methods(ds)->setSpecifier(ds, specifier);
    if (e != nullptr) {
      IUnknown_release(ds);
      return e;
    }
  }
  *out = &ds->base;
  return nullptr;
}

int resources(IApplicationClass *a) {
  if (a->resources == nullptr) a->resources = Resource_create(a->base.context);
  return a->resources != nullptr ? 0 : Error_OutOfMemory;
}

IErrorClass *setResourcePath(IApplicationClass *a, const char *path) {
  if (a == nullptr) return error(a, Error_BadArgument);
  if (resources(a) != 0) return IError_createNoMemError(a->base.context);
  int err = Resource_setPath(a->resources, path);
  if (err != 0) return error(a, err);
  char *copy = Resource_getPath(a->resources);
  if (copy == nullptr && a->resources->path != nullptr) return IError_createNoMemError(a->base.context);
  Pal_Mem_free(a->runTimeContext->path);
  a->runTimeContext->path = copy;
  return nullptr;
}

IErrorClass *setResourceLocale(IApplicationClass *a, const char *locale) {
  if (a == nullptr) return error(a, Error_BadArgument);
  if (resources(a) != 0) return IError_createNoMemError(a->base.context);
  return error(a, Resource_setLocale(a->resources, locale));
}

IErrorClass *getResourceString(IApplicationClass *a, int32_t id, char **out) {
  if (out != nullptr) *out = nullptr;
  if (a == nullptr) return error(a, Error_BadArgument);
  if (resources(a) != 0) return IError_createNoMemError(a->base.context);
  const char *text = nullptr;
  int err = Resource_getString(a->resources, id, out != nullptr ? &text : nullptr);
  if (err != 0) return error(a, err);
  if (out != nullptr && text != nullptr && (*out = Component_strdup(text)) == nullptr)
    return IError_createNoMemError(a->base.context);
  return nullptr;
}

UiModel *model(IApplicationClass *a) {
  IComponentMgrClass *cm =
      (IComponentMgrClass *)IUnknown_queryInterface(a->manager, IComponentMgrClass_ID);
  if (cm == nullptr) return nullptr;
  UiModel *m = UiModelMan_getModel(ComponentManager_getUiModel(cm), getID(a), 1, 1);
  IUnknown_release(cm);
  return m;
}

IErrorClass *getModelInt(IApplicationClass *a, const char *control, const char *property,
                         int32_t *out) {
  if (out != nullptr) *out = 0;
  if (a == nullptr || out == nullptr) return error(a, Error_BadArgument);
  UiModel *m = model(a);
  if (m == nullptr) return nullptr;
  return error(a, UiModel_getPropertyInt(m, control, property, out));
}

char *getModelString(IApplicationClass *a, const char *control, const char *property) {
  if (a == nullptr) return nullptr;
  UiModel *m = model(a);
  char *text = nullptr;
  if (m != nullptr && UiModel_getPropertyString(m, control, property, &text) == Error_OutOfMemory)
    Error_setIgnoreErrOom();
  return text;
}

IErrorClass *getResourceControl(IApplicationClass *a, const char *name, int32_t index,
                                IUnknownBaseClass **out) {
  if (out != nullptr) *out = nullptr;
  if (a == nullptr || name == nullptr || out == nullptr) return error(a, Error_BadArgument);
  if (resources(a) != 0) return IError_createNoMemError(a->base.context);
  return error(a, Resource_getControl(a->resources, a->controlManager, a->runTimeContext, name,
                                      index, out));
}

char *getResourceDefinition(IApplicationClass *a, const char *name, int32_t index) {
  if (a == nullptr || resources(a) != 0) return nullptr;
  char *text = nullptr;
  int err = Resource_getDefinition(a->resources, a->controlManager, a->runTimeContext, name,
                                   index, &text);
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
  return text;
}

UiModelMan *modelManager(IApplicationClass *a) { return UiModel_slot(a->base.context)->uiModelMan; }

// Loads file (resolved against the resource path) with load.
IErrorClass *loadFile(IApplicationClass *a, const char *file,
                      int (*load)(UiModelMan *, int32_t, const uint16_t *)) {
  if (a == nullptr || file == nullptr) return error(a, Error_BadArgument);
  char *path = IApplication_getResourcedUpPath(a->runTimeContext->path, file);
  uint16_t *url = Component_unicodeFromUtf8(path);
  Pal_Mem_free(path);
  if (url == nullptr) return error(a, Error_OutOfMemory);
  int err = load(modelManager(a), getID(a), url);
  Pal_Mem_free(url);
  return error(a, err);
}

IErrorClass *loadModel(IApplicationClass *a, const char *file) {
  return loadFile(a, file, UiModelMan_loadModel);
}

IErrorClass *loadTheme(IApplicationClass *a, const char *file) {
  IErrorClass *e = loadFile(a, file, UiModelMan_loadTheme);
  if (e != nullptr || a->mainPanel == nullptr) return e;
  return IControlBase_updateControlStyles(a->mainPanel, UiModelMan_getTheme(modelManager(a), getID(a)));
}

IErrorClass *load(IApplicationClass *a, const char *name, IUnknownBaseClass **out) {
  if (out != nullptr) *out = nullptr;
  if (a == nullptr || name == nullptr || out == nullptr) return error(a, Error_BadArgument);
  // Names resolve against the application's resources and the system
  // model's root ("res://app/...", "res://model/...").
  UiModelMan *man = modelManager(a);
  const Url *root = man != nullptr ? UiModel_getModelRoot(UiModelMan_getSystemModel(man)) : nullptr;
  char *base = root != nullptr ? Url_toUtf8String(root, Url_All) : nullptr;
  if (root != nullptr && base == nullptr) return IError_createNoMemError(a->base.context);
  Url *url = nullptr;
  int err = CtrlRunTimeContext_resolveResource(base, a->runTimeContext->path, name, 1, &url);
  Pal_Mem_free(base);
  if (err == 0) {
    Url_setPrivacyRule(url, 0x10);
    Application_ContentLoadFn contentLoad = a->manager != nullptr ? a->manager->contentLoad : nullptr;
    err = contentLoad != nullptr ? contentLoad(a->controlManager, nullptr, url, out) : Error_BadArgument;
  }
  Url_destroy(url);
  return error(a, err);
}

IErrorClass *suspendRedraw(IApplicationClass *a) {
  if (a == nullptr) return error(a, Error_BadArgument);
  if (a->redrawSuspensions++ == 0) return IControlMgrClass_suspendRedraw(a->controlManager);
  return nullptr;
}

IErrorClass *resumeRedraw(IApplicationClass *a) {
  if (a == nullptr) return error(a, Error_BadArgument);
  if (a->redrawSuspensions == 0) return error(a, Application_Err_NotSuspended);
  if (--a->redrawSuspensions == 0) return IControlMgrClass_resumeRedraw(a->controlManager);
  return nullptr;
}

IErrorClass *getScreen(IApplicationClass *a, IScreenClass **out) {
  if (a == nullptr) return error(a, Error_BadArgument);
  return mgr(a)->getScreen(a->manager, out);
}
IErrorClass *getDimensions(IApplicationClass *a, int32_t *w, int32_t *h) {
  if (a == nullptr) return error(a, Error_BadArgument);
  return mgr(a)->getScreenDimensions(a->manager, w, h);
}
IErrorClass *getRotation(IApplicationClass *a, int32_t *r) {
  if (a == nullptr) return error(a, Error_BadArgument);
  return mgr(a)->getScreenRotation(a->manager, r);
}
IErrorClass *setScreenMode(IApplicationClass *a, int32_t mode) {
  if (a == nullptr) return error(a, Error_BadArgument);
  return mgr(a)->setScreenMode(a->manager, a, mode);
}
int32_t getScreenMode(IApplicationClass *a) { return a != nullptr ? mgr(a)->getScreenMode(a->manager) : 0; }
IErrorClass *setStereoDepth(IApplicationClass *a, int32_t depth) {
  if (a == nullptr) return error(a, Error_BadArgument);
  return mgr(a)->setStereoDepth(a->manager, a, depth);
}
int32_t getStereoDepth(IApplicationClass *a) {
  return a != nullptr ? mgr(a)->getStereoDepth(a->manager) : 0;
}

void destructor(IUnknownBaseClass *o) {
  IApplicationClass *a = (IApplicationClass *)o;
  // The panel and its sink go before the model their styles come from.
  dropPanel(a);
  if (getID(a) != 0 && UiModel_slot(o->context)->uiModelMan != nullptr)
    UiModelMan_finaliseModel(UiModel_slot(o->context)->uiModelMan, getID(a));
  Pal_Mem_free(a->name);
  if (a->handlers != nullptr) {
    while (Collection_getCount(a->handlers) > 0) {
      IApplication_Handler *h = (IApplication_Handler *)Collection_removeByIndex(a->handlers, 0);
      IUnknown_release(h->sink);
      Pal_Mem_free(h);
    }
    Collection_destroy(a->handlers);
  }
  IUnknown_release(a->manager);
  IUnknown_release(a->controlManager);
  IUnknown_release(a->dataProviderManager);
  if (a->resources != nullptr) {
    Resource_finalise(a->resources);
    Pal_Mem_free(a->resources);
  }
  CtrlRunTimeContext_finalise(a->runTimeContext);
  a->runTimeContext = nullptr;
}

void fill(void *table) {
  IApplication_Methods *t = (IApplication_Methods *)table;
  t->unknown.queryInterface = queryInterface;
  t->unknown.addRef = IUnknownBaseClass_addRef;
  t->unknown.release = IUnknownBaseClass_release;
  t->getName = getName;
  t->getID = getID;
  t->setMainPanel = setMainPanel;
  t->getMainPanel = getMainPanel;
  t->start = start;
  t->stop = stop;
  t->destroy = destroyApp;
  t->getStarted = getStarted;
  t->registerEventHandler = registerEventHandler;
  t->createControl = createControl;
  t->createDataProvider = createDataProvider;
  t->setResourcePath = setResourcePath;
  t->setResourceLocale = setResourceLocale;
  t->getResourceString = getResourceString;
  t->getModelInt = getModelInt;
  t->getModelString = getModelString;
  t->getResourceControl = getResourceControl;
  t->getResourceDefinition = getResourceDefinition;
  t->loadModel = loadModel;
  t->loadTheme = loadTheme;
  t->load = load;
  t->suspendRedraw = suspendRedraw;
  t->resumeRedraw = resumeRedraw;
  t->getScreen = getScreen;
  t->getDimensions = getDimensions;
  t->getRotation = getRotation;
  t->setScreenMode = setScreenMode;
  t->getScreenMode = getScreenMode;
  t->setStereoDepth = setStereoDepth;
  t->getStereoDepth = getStereoDepth;
}

static_assert(sizeof(IApplication_Methods) == IApplication_SlotCount * sizeof(void *),
              "the application's table has 33 slots");

} // namespace

IApplication_Methods *IApplication_methods(IApplicationClass *a) {
  return a != nullptr ? (IApplication_Methods *)a->base.methodTable : nullptr;
}

IApplicationClass *IApplicationClass_new(Kelda_Context *ctx) {
  IApplicationClass *a = (IApplicationClass *)IUnknownBaseClass_new(
      ctx, sizeof(IApplicationClass), IApplicationClass_ID, IApplication_SlotCount, fill, destructor);
  if (a == nullptr) return nullptr;
  a->handlers = Collection_create(ctx);
  if (a->handlers == nullptr || CtrlRunTimeContext_initialise(ctx, 0, &a->runTimeContext) != 0) {
    IUnknownBaseClass_release(&a->base);
    Error_setIgnoreErrOom();
    return nullptr;
  }
  return a;
}

IApplicationClass *IApplicationClass_create(Kelda_Context *ctx, IApplicationMgrClass *manager,
                                            IUnknownBaseClass *controlManager, const char *name,
                                            int32_t id) {
  if (ctx == nullptr || manager == nullptr || name == nullptr) return nullptr;
  IApplicationClass *a = IApplicationClass_new(ctx);
  if (a == nullptr) return nullptr;
  a->name = Component_strdup(name);
  if (a->name == nullptr) {
    IUnknownBaseClass_release(&a->base);
    return nullptr;
  }
  a->manager = manager;
  IUnknown_addRef(manager);
  a->controlManager = controlManager;
  IUnknown_addRef(controlManager);
  a->runTimeContext->applicationId = id;
  return a;
}

void IApplicationClass_onFocusChanged(void *application, void *, int gained) {
  IApplicationClass *a = (IApplicationClass *)application;
  if (a == nullptr || !gained || a->manager == nullptr) return;
  IUnknown_release(mgr(a)->setForeground(a->manager, a));
}

int IApplication_sendActiveRectangleEvent(IApplicationClass *a, int32_t w, int32_t h, int32_t l,
                                          int32_t t) {
  if (a == nullptr) return Error_BadArgument;
  fire(a, Fire{ApplicationEvent_ActiveRectangle, {w, h, l, t}});
  return 0;
}
int IApplication_sendKeyboardVisibleEvent(IApplicationClass *a, int32_t flag, int32_t shown) {
  if (a == nullptr) return Error_BadArgument;
  fire(a, Fire{ApplicationEvent_KeyboardVisible, {flag, shown}});
  return 0;
}
int IApplication_sendActivateEvent(IApplicationClass *a) {
  if (a == nullptr) return Error_BadArgument;
  fire(a, Fire{ApplicationEvent_Activate, {}});
  return 0;
}
int IApplication_sendDeactivateEvent(IApplicationClass *a) {
  if (a == nullptr) return Error_BadArgument;
  fire(a, Fire{ApplicationEvent_Deactivate, {}});
  return 0;
}
int IApplication_sendResizeEvent(IApplicationClass *a, int32_t stage, int32_t w, int32_t h,
                                 int32_t l, int32_t t, int32_t r) {
  if (a == nullptr) return Error_BadArgument;
  fire(a, Fire{ApplicationEvent_Resize, {stage, w, h, l, t, r}});
  return 0;
}
int IApplication_sendBackgroundEvent(IApplicationClass *a, IApplicationClass *next) {
  if (a == nullptr) return Error_BadArgument;
  fire(a, Fire{ApplicationEvent_Background, {(intptr_t)next}});
  return 0;
}
int IApplication_sendForegroundEvent(IApplicationClass *a, IApplicationClass *previous) {
  if (a == nullptr) return Error_BadArgument;
  IApplication_moveMainPanelToForeground(a);
  fire(a, Fire{ApplicationEvent_Foreground, {(intptr_t)previous}});
  return 0;
}
int IApplication_moveMainPanelToForeground(IApplicationClass *a) {
  if (a == nullptr) return Error_BadArgument;
  if (a->mainPanel != nullptr) IUnknown_release(IControlBase_positionBelow(a->mainPanel, nullptr));
  return 0;
}
int IApplication_processUIEvent(IApplicationClass *a, const UIEvent *event) {
  if (a == nullptr || a->mainPanel == nullptr) return 0;
  IComponentMgrClass *cm = (IComponentMgrClass *)IUnknown_queryInterface(a->manager, IComponentMgrClass_ID);
  int taken = ComponentManager_processUIEvent(cm, a->mainPanel, event);
  IUnknown_release(cm);
  return taken;
}

char *IApplication_getResourcedUpPath(const char *base, const char *file) {
  if (file == nullptr) return nullptr;
  bool scheme = false;
  for (const char *p = file; *p != '\0' && !scheme; p++) scheme = p[0] == ':' && p[1] == '/' && p[2] == '/';
  if (base == nullptr || scheme) return Component_strdup(file);
  size_t nb = 0, nf = 0;
  while (base[nb] != '\0') nb++;
  while (file[nf] != '\0') nf++;
  bool slash = nb > 0 && base[nb - 1] != '/';
  char *out = (char *)Pal_Mem_malloc(nb + (slash ? 1 : 0) + nf + 1);
  if (out == nullptr) return nullptr;
  char *w = out;
  for (size_t i = 0; i < nb; i++) *w++ = base[i];
  if (slash) *w++ = '/';
  for (size_t i = 0; i <= nf; i++) *w++ = file[i];
  return out;
}
