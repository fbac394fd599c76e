/*
 * Keeps a context's components in a dictionary by interface id, and starts and ends the component
 * layer around it. Creation brings up the component lock, the manager object, the UI model manager
 * and the layout manager in that order; destruction releases the manager first and takes the lock
 * away last. Each dictionary value is a small heap cell holding a component pointer that owns one
 * reference, so cell and reference are given up separately. Registering and unregistering tell the
 * event sinks, while UI events and screenshots go to a control through the manager's hooks or the
 * control's own table.
 */
#include "ui/component/component_mgr.h"

#include "libraries/platform/alien_services.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/strings/containers/collection.h"
#include "libraries/strings/containers/dictionary.h"
#include "ui/component/comp_lock.h"
#include "ui/component/component_util.h"
#include "ui/component/control_calls.h"
#include "ui/component/enumerator.h"
#include "ui/component/ierror.h"
#include "ui/model/layout/layout_manager.h"
#include "ui/model/ui_model_manager.h"
#include "ui/model/ui_model_slot.h"

namespace {

// The three slots of the unknown interface plus the eight that fillManager sets: 3 + 8 = 11. A new
// method must change both places.
const int ManagerSlots = 11;

// Works only for an object whose table begins with IComponent_Methods; the cast checks nothing.
IComponent_Methods *componentMethods(void *component) {
  return (IComponent_Methods *)((IUnknownBaseClass *)component)->methodTable;
}

Kelda_Context *contextOf(IComponentMgrClass *m) { return m != nullptr ? m->base.context : nullptr; }

// Given to the dictionary for its values. It frees the cell but not the reference inside, which
// destroyManager and ComponentManager_unregisterComponent release themselves.
void freeCell(void *cell) { Pal_Mem_free(cell); }

// The count is read again on each round, so a sink appended by a callback is told in the same
// pass. Flag 1 means registered, 0 unregistered.
void tellSinks(IComponentMgrClass *m, IUnknownBaseClass *component, int flag) {
  if (m->sinks == nullptr) return;
  for (int i = 0; i < Collection_getCount(m->sinks); i++)
    IComponentRegistration_onComponentRegister(
        (IComponentRegistrationEventClass *)Collection_get(m->sinks, i), component, flag);
}

// Releases the components through their cells before the dictionary goes, since the cells are the
// manager's way to reach them.
void destroyManager(IUnknownBaseClass *object) {
  IComponentMgrClass *m = (IComponentMgrClass *)object;
  if (m->components != nullptr) {
    Collection *values = nullptr;
    if (DictionaryInt_getValues(m->components, &values) == 0 && values != nullptr) {
      for (int i = 0; i < Collection_getCount(values); i++) {
        void **cell = (void **)Collection_get(values, i);
        if (cell != nullptr) IUnknown_release(*cell);
      }
      Collection_destroy(values);
    }
    DictionaryInt_release(m->components);
  }
  Collection_destroy(m->sinks);
}

// Fills both the save and the restore slot; null reports success.
IErrorClass *saveNothing(IComponentMgrClass *) { return nullptr; }

void fillManager(void *table) {
  IComponentMgr_Methods *t = (IComponentMgr_Methods *)table;
  IUnknownBaseClass_fillMethods(&t->unknown);
  t->getComponent = ComponentManager_getComponent;
  t->enumerateComponents = ComponentManager_enumerateComponents;
  t->registerComponent = ComponentManager_registerComponent;
  t->unregisterComponent = ComponentManager_unregisterComponent;
  t->save = saveNothing;
  t->restore = saveNothing;
  t->registerForEvents = ComponentManager_registerForEvents;
  t->loadUiModel = ComponentManager_loadUiModel;
}

// Default for a new sink, so that its slot can be called before the owner puts another function
// there.
void sinkNothing(IComponentRegistrationEventClass *, IUnknownBaseClass *, int) {}

// Loads the system model from a folder and says on the debug output how it
// went, naming the folder: the number of definitions the system model
// holds, or the failure. Start-up goes on either way; only the load's
// result is handed back.
int loadSystemModel(UiModelMan *man, const char *folder) {
  int err = UiModelMan_loadSystem(man, folder);
  char line[600];
  if (err != 0) {
    usnprintfchar(line, sizeof line, "** UiModelMan_loadSystem failed (%d) for %s\n", err, folder);
    AlienDebug_output(line);
    return err;
  }
  int count = 0;
  UiControlList *list = UiModel_getModelControls(UiModelMan_getSystemModel(man));
  for (UiModel_Control *c = UiControlList_getFirst(list); c != nullptr;
       c = UiControlList_getNext(list, c))
    count++;
  usnprintfchar(line, sizeof line, "UiModelMan_loadSystem: %d definitions from %s\n", count, folder);
  AlienDebug_output(line);
  return 0;
}

} // namespace

char *IComponent_getName(void *component) {
  return component != nullptr ? componentMethods(component)->getName((IUnknownBaseClass *)component)
                              : nullptr;
}

InterfaceID IComponent_getID(void *component) {
  return component != nullptr ? componentMethods(component)->getID((IUnknownBaseClass *)component)
                              : 0;
}

IErrorClass *IComponent_nothing(IUnknownBaseClass *) { return nullptr; }
// Lets a component without start-up work be registered: ComponentManager_registerComponent takes
// null as success.
IErrorClass *IComponent_initialiseNothing(IUnknownBaseClass *, IComponentMgrClass *) {
  return nullptr;
}

// The manager is built with the lock held, and each later failure leaves the lock before
// Comp_finalise, which destroys the mutex. The caller gets the manager only on success, with the
// reference made here.
int ComponentManager_create(Kelda_Context *ctx, int reserved, IComponentMgrClass **out) {
  if (out != nullptr) *out = nullptr;
  if (ctx == nullptr || out == nullptr || reserved != 0) return Error_BadArgument;
  int err = Comp_initialise(ctx);
  if (err != 0) return err;
  Comp_lock(ctx);
  IComponentMgrClass *m = (IComponentMgrClass *)IUnknownBaseClass_new(
      ctx, sizeof(IComponentMgrClass), IComponentMgrClass_ID, ManagerSlots, fillManager,
      destroyManager);
  if (m != nullptr) {
    m->components = DictionaryInt_create(freeCell);
    if (m->components == nullptr) {
      IUnknownBaseClass_release(&m->base);
      m = nullptr;
    }
  }
  if (m == nullptr) {
    Comp_unlock(ctx);
    Comp_finalise(ctx);
    return Error_OutOfMemory;
  }
  err = UiModelMan_initialise(ctx);
  if (err == 0) err = LayoutManager_initialise(ctx);
  if (err == 0) {
    // Without this property no system model is loaded here; ComponentManager_loadUiModel can still
    // load one later. A path that cannot be converted ends the start-up, unlike a failed load.
    uint16_t *dir = Pal_Properties_getString(ctx, ctx->properties, "Quarel_uiModelDirectory", nullptr);
    if (dir != nullptr) {
      char *name = Component_utf8FromUnicode(dir);
      Pal_Mem_free(dir);
      if (name == nullptr) {
        err = Error_OutOfMemory;
      } else {
        int load = loadSystemModel(UiModel_slot(ctx)->uiModelMan, name);
        // err stays 0 whatever the load returned; running out of memory is only noted.
        if (load == Error_OutOfMemory) Error_setIgnoreErrOom();
        Pal_Mem_free(name);
      }
    }
  }
  // Both finalisers run whichever step failed, in the reverse order of the initialisers.
  if (err != 0) {
    IUnknownBaseClass_release(&m->base);
    Comp_unlock(ctx);
    LayoutManager_finalise(ctx);
    UiModelMan_finalise(ctx);
    Comp_finalise(ctx);
    return err;
  }
  // Borrowed from the context's UI model slot: destroyManager leaves it alone, and
  // UiModelMan_finalise runs after the manager is released.
  m->uiModelManager = UiModel_slot(ctx)->uiModelMan;
  *out = m;
  Comp_unlock(ctx);
  return 0;
}

void ComponentManager_destroy(Kelda_Context *ctx, IComponentMgrClass *manager) {
  if (manager == nullptr) return;
  Comp_lock(ctx);
  // Done while the lock and both model layers still exist, as components may need them when they
  // are torn down. It drops one reference, so the caller should hold the last one; a manager that
  // survived would outlive its lock.
  IUnknownBaseClass_release(&manager->base);
  Comp_unlock(ctx);
  // Every layout manager belongs to a control or component released above.
  LayoutManager_finalise(ctx);
  UiModelMan_finalise(ctx);
  Comp_finalise(ctx);
}

UiModelMan *ComponentManager_getUiModel(IComponentMgrClass *manager) {
  return manager != nullptr ? manager->uiModelManager : nullptr;
}

// Hooks on the manager take precedence over the control's own slot. Without hooks, or without a
// manager, the slot is looked up, and a control that lacks it gives 0.
int ComponentManager_processUIEvent(IComponentMgrClass *manager, IUnknownBaseClass *control, const UIEvent *event) {
  if (manager != nullptr && manager->controlHooks != nullptr)
    return manager->controlHooks->processUIEvent(control, event);
  IControl_ProcessUIEventFn fn =
      (IControl_ProcessUIEventFn)ControlCalls_slot(control, IControlBase_Slot_processUIEvent);
  return fn != nullptr ? fn(control, event) : 0;
}

void ComponentManager_takeScreenshot(IComponentMgrClass *manager, IUnknownBaseClass *control, const char *fileName) {
  if (manager != nullptr && manager->controlHooks != nullptr) {
    manager->controlHooks->takeScreenshot(control, fileName);
    return;
  }
  IControl_ScreenshotFn fn = (IControl_ScreenshotFn)ControlCalls_slot(control, IControlBase_Slot_takeScreenshot);
  // The object the slot hands back is not passed on, so it is released here and the caller learns
  // nothing of the outcome.
  if (fn != nullptr) IUnknown_release(fn(control, fileName));
}

IUnknownBaseClass *ComponentManager_getComponent(IComponentMgrClass *m, InterfaceID id) {
  if (m == nullptr) return nullptr;
  void **cell = (void **)DictionaryInt_get(m->components, (int32_t)id);
  if (cell == nullptr || *cell == nullptr) return nullptr;
  // A second reference, for the caller to release. The cell keeps its own, so unregistering the
  // component does not take it from a caller still using it.
  IUnknown_addRef(*cell);
  return (IUnknownBaseClass *)*cell;
}

IErrorClass *ComponentManager_enumerateComponents(IComponentMgrClass *m, IEnumeratorClass **out) {
  if (out != nullptr) *out = nullptr;
  if (m == nullptr || out == nullptr) return IError_createError(contextOf(m), Error_BadArgument);
  Kelda_Context *ctx = contextOf(m);
  Collection *cells = nullptr;
  int err = DictionaryInt_getValues(m->components, &cells);
  if (err != 0) return IError_createError(ctx, err);
  if (cells == nullptr) return IError_createNoMemError(ctx);
  // The cells hold the components: enumerate the components themselves.
  Collection *components = Collection_create(ctx);
  // ok stops the work at the first failure while the clean-up below still runs. Failures from here
  // on are reported as out of memory.
  bool ok = components != nullptr;
  for (int i = 0; ok && i < Collection_getCount(cells); i++)
    ok = Collection_add(components, *(void **)Collection_get(cells, i)) == 0;
  Collection_destroy(cells);
  Enumerator *source = nullptr;
  if (ok) ok = Enumerator_createColl(ctx, components, &source) == 0;
  IEnumeratorClass *e = ok ? IEnumerator_create(ctx, source, 1) : nullptr;
  // The source belongs to this function until IEnumerator_create succeeds; from then on the
  // enumerator has it, so it is closed only on failure.
  if (e == nullptr) Enumerator_close(source);
  Collection_destroy(components);
  if (e == nullptr) return IError_createNoMemError(ctx);
  *out = e;
  return nullptr;
}

IErrorClass *ComponentManager_registerComponent(IComponentMgrClass *m, IUnknownBaseClass *component) {
  if (m == nullptr || component == nullptr) return IError_createError(contextOf(m), Error_BadArgument);
  Kelda_Context *ctx = contextOf(m);
  InterfaceID id = IComponent_getID(component);
  // Checked before a reference is taken, so a refused component is left as it was. The id alone
  // decides: a different object with a filed id is refused too.
  if (DictionaryInt_get(m->components, (int32_t)id) != nullptr)
    return IError_createError(ctx, ComponentManager_AlreadyRegistered);
  void **cell = (void **)Pal_Mem_malloc(sizeof *cell);
  if (cell == nullptr) return IError_createNoMemError(ctx);
  IUnknown_addRef(component);
  *cell = component;
  // Runs before the component is filed, so ComponentManager_getComponent cannot find it by its id
  // during this call. On failure the reference and the cell are given back and the component's own
  // error goes to the caller.
  IErrorClass *e = componentMethods(component)->initialise(component, m);
  if (e != nullptr) {
    IUnknown_release(component);
    Pal_Mem_free(cell);
    return e;
  }
  int err = DictionaryInt_add(m->components, (int32_t)id, cell);
  if (err != 0) {
    IUnknown_release(component);
    Pal_Mem_free(cell);
    return IError_createError(ctx, err);
  }
  // Comes last, so that a sink can already fetch the component by its id.
  tellSinks(m, component, 1);
  return nullptr;
}

void ComponentManager_unregisterComponent(IComponentMgrClass *m, IUnknownBaseClass *component) {
  if (m == nullptr || component == nullptr) return;
  InterfaceID id = IComponent_getID(component);
  void **cell = (void **)DictionaryInt_get(m->components, (int32_t)id);
  // The pointer is compared as well as the id: if one component is filed under 5 and another with
  // id 5 is unregistered, filed is 0 and the first stays with its reference. Decided before the
  // removal, after which the cell must not be read.
  bool filed = cell != nullptr && *cell == component;
  if (filed) DictionaryInt_remove(m->components, (int32_t)id);
  // Sinks are told even when the component was not filed. The manager's reference is released only
  // afterwards, so it still holds the component during the callbacks.
  tellSinks(m, component, 0);
  if (filed) IUnknown_release(component);
}

// A nonzero flag adds the sink and 0 removes it. No reference is taken here, and the collection is
// made on the first addition.
IErrorClass *ComponentManager_registerForEvents(IComponentMgrClass *m, IUnknownBaseClass *sink,
                                                int flag) {
  if (m == nullptr) return IError_createError(nullptr, Error_BadArgument);
  if (flag != 0) {
    if (m->sinks == nullptr) {
      m->sinks = Collection_create(contextOf(m));
      if (m->sinks == nullptr) return IError_createNoMemError(contextOf(m));
    }
    // A sink is listed once however often it registers, so it is told once per change. A failed
    // addition is noted, but the caller still gets null.
    if (!Collection_contains(m->sinks, sink) && Collection_add(m->sinks, sink) != 0)
      Error_setIgnoreErrOom();
  } else if (m->sinks != nullptr) {
    Collection_remove(m->sinks, sink);
  }
  return nullptr;
}

IErrorClass *ComponentManager_loadUiModel(IComponentMgrClass *m, const char *model,
                                          const uint16_t *theme) {
  if (m == nullptr) return IError_createError(nullptr, Error_BadArgument);
  // The model goes first. When the theme then fails, the error is returned and nothing here undoes
  // the model load.
  int err = UiModelMan_loadSystem(m->uiModelManager, model);
  if (err != 0) return IError_createError(contextOf(m), err);
  if (theme != nullptr) {
    err = UiModelMan_loadSystemTheme(m->uiModelManager, theme);
    if (err != 0) return IError_createError(contextOf(m), err);
  }
  return nullptr;
}

// Four slots: the three of the unknown interface and onComponentRegister, which starts as
// sinkNothing and can be replaced once the sink is returned.
IComponentRegistrationEventClass *IComponentRegistrationEventClass_create(Kelda_Context *ctx,
                                                                          InterfaceID ownerId,
                                                                          IUnknownBaseClass *owner) {
  IUnknownSink *s = IUnknownSink_new(ctx, sizeof(IComponentRegistrationEventClass),
                                     IComponentRegistrationEventClass_ID, 4, nullptr, owner, ownerId);
  if (s == nullptr) return nullptr;
  ((IComponentRegistration_Methods *)s->base.methodTable)->onComponentRegister = sinkNothing;
  return (IComponentRegistrationEventClass *)s;
}

void IComponentRegistration_onComponentRegister(IComponentRegistrationEventClass *sink,
                                                IUnknownBaseClass *component, int flag) {
  if (sink == nullptr) return;
  IComponentRegistration_Methods *t =
      (IComponentRegistration_Methods *)sink->sink.base.methodTable;
  if (t->onComponentRegister != nullptr) t->onComponentRegister(sink, component, flag);
}

// Gives up one reference per entry, so an object listed twice is released twice. The pointers stay
// in the collection, which the caller still has to destroy and must not use to reach the objects
// again.
void ReleaseCollectionIterfaces(Collection *collection) {
  if (collection == nullptr) return;
  for (int i = 0; i < Collection_getCount(collection); i++) IUnknown_release(Collection_get(collection, i));
}
