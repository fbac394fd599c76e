// The control context: tables, display engine, focus, key-down and drag
// bookkeeping, live controls and the component-lock hooks.
#include "ui/controls/uicontrol_object.h"

#include <string.h>

#include "libraries/dataproviders/dataproviders_slot.h"
#include "libraries/display/display.h"
#include "libraries/display/simple_clients.h"
#include "libraries/display/tree/disptree.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/collection.h"
#include "libraries/platform/ui_hooks.h"
#include "ui/component/comp_lock.h"
#include "ui/controls/base/control.h"
#include "ui/controls/controls_slot.h"
#include "ui/controls/graphics/dataprovider_hooks.h"

/* ---- lock hooks ------------------------------------------------------------------------- */

static int32_t refreshStep(void *data, uint32_t, uint32_t) {
  ((UIControlContext *)data)->refreshRequested = 0;
  return Conductor_Remove;
}

static void refreshShutdown(void *data) { ((UIControlContext *)data)->refreshRequested = 0; }

void UIControlContext_onLock(Kelda_Context *, void *data) {
  UIControlContext *c = (UIControlContext *)data;
  if (c->atomicUpdate)
    UnidispManager_startAtomicUpdate(c->displayManager);
}

void UIControlContext_onUnlock(Kelda_Context *engine, void *data) {
  UIControlContext *c = (UIControlContext *)data;
  if (c->atomicUpdate) {
    UnidispManager_stopAtomicUpdate(c->displayManager);
    return;
  }
  const Kelda_ConductorHooks *hooks = engine->conductorHooks;
  if (c->refreshRequested ||
      (hooks && hooks->isRunningOnConductorThread && hooks->isRunningOnConductorThread(engine)))
    return;
  c->refreshRequested = 1;
  // Without a Conductor registration fails with 8, as the Conductor would.
  int err = hooks ? hooks->registerConductee(engine, refreshStep, refreshShutdown, c) : 8;
  if (err) {
    c->refreshRequested = 0;
    if (err == 1)
      Error_setIgnoreErrOom();
  }
}

/* ---- initialise and finalise --------------------------------------------------------------- */

static void hideNullClient(UIControlContext *c) {
  if (!c->nullClient)
    return;
  if (UnidispClient_hide(c->nullClient) == 1)
    Error_setIgnoreErrOom();
  UnidispClient_destroy(c->nullClient);
  c->nullClient = nullptr;
}

int UIControlContext_initialise(Kelda_Context *engine, UnidispClient *displayManager,
                                const UIControlContext_Features *features, int atomicUpdate,
                                UIControlContext **out) {
  if (!engine || !displayManager || !out)
    return 8;
  *out = nullptr;
  UIControlContext *c = (UIControlContext *)Pal_Mem_calloc(1, sizeof(UIControlContext));
  if (!c)
    return 1;
  if (features)
    c->features = *features;
  int err = 1;
  int registered = 0;
  c->controls = Collection_create(engine);
  c->keyDowns = Collection_create(engine);
  if (!c->controls || !c->keyDowns)
    goto fail;
  err = UnidispClientNull_create(displayManager, &c->nullClient);
  if (err)
    goto fail;
  err = UnidispClient_show(c->nullClient, 0, 0);
  if (err)
    goto fail;
  err = c->features.dispEngInitialise ? c->features.dispEngInitialise(engine, &c->dispEng)
                                      : DispEng_initialise(engine, &c->dispEng);
  if (err)
    goto fail;
  c->atomicUpdate = atomicUpdate;
  err = Comp_registerLockCallbacks(engine, UIControlContext_onLock, UIControlContext_onUnlock, c);
  if (err)
    goto fail;
  registered = 1;
  c->dispTreeContext = DispEng_getDispTreeContext(c->dispEng);
  c->displayManager = displayManager;
  c->engine = engine;
  c->resolution = UnidispManager_getResolution(displayManager);
  if (c->resolution <= 0)
    c->resolution = 96;
  if (c->features.fontInitialise) {
    err = c->features.fontInitialise(c);
    if (err)
      goto fail;
  }
  *out = c;
  Controls_slot(engine)->uiControl = c;
  DataProviders_slot(engine)->dataProviderControls = &UIControl_DataProviderHooks;
  return 0;
fail:
  if (registered)
    Comp_deregisterLockCallbacks(engine, UIControlContext_onLock, UIControlContext_onUnlock, c);
  if (c->dispEng)
    DispEng_finalise(c->dispEng);
  hideNullClient(c);
  Collection_destroy(c->controls);
  Collection_destroy(c->keyDowns);
  Pal_Mem_free(c);
  return err;
}

// Destroys a control whatever references are still held on it: its
// destroy step runs now; the block stays while weak references exist.
static void destroyLiveControl(UIControlContext *c, UIControl_Control *control) {
  control->object.refCount = 1;
  UIControl_Object_destroy(&control->object);
  Collection_remove(c->controls, control);
}

void UIControlContext_finalise(UIControlContext *c) {
  if (!c)
    return;
  // Controls first: none may outlive the context it points at. Parents go
  // before their children, which then leave their panels cleanly.
  while (Collection_getCount(c->controls) > 0) {
    UIControl_Control *pick = (UIControl_Control *)Collection_get(c->controls, 0);
    while (pick->object.parent && Collection_contains(c->controls, pick->object.parent))
      pick = (UIControl_Control *)pick->object.parent;
    destroyLiveControl(c, pick);
  }
  if (c->features.fontFinalise)
    c->features.fontFinalise(c);
  UIControl_Object_destroyWeakRef(c->focus);
  c->focus = nullptr;
  while (Collection_getCount(c->keyDowns) > 0) {
    UIControlContext_KeyDown *k =
        (UIControlContext_KeyDown *)Collection_removeByIndex(c->keyDowns, 0);
    UIControl_Object_destroyWeakRef(k->control);
    Pal_Mem_free(k);
  }
  Collection_destroy(c->keyDowns);
  for (int i = 0; i < UIControl_Type_Count; i++)
    Pal_Mem_free(c->vtables[i]);
  Comp_deregisterLockCallbacks(c->engine, UIControlContext_onLock, UIControlContext_onUnlock, c);
  // A refresh still waiting on the Conductor must not reach the freed context.
  const Kelda_ConductorHooks *hooks = c->engine ? c->engine->conductorHooks : nullptr;
  if (c->refreshRequested && hooks && hooks->deregisterConductee)
    hooks->deregisterConductee(c->engine, refreshStep, c);
  c->refreshRequested = 0;
  DispEng_finalise(c->dispEng);
  Collection_destroy(c->controls);
  if (c->animationEngine && c->releaseAnimationEngine)
    c->releaseAnimationEngine(c->animationEngine);
  hideNullClient(c);
  if (c->engine && Controls_slot(c->engine)->uiControl == c) {
    Controls_slot(c->engine)->uiControl = nullptr;
    DataProviders_slot(c->engine)->dataProviderControls = nullptr;
  }
  Pal_Mem_free(c);
}

UIControlContext *UIControlContext_getContext(Kelda_Context *engine) {
  return engine ? Controls_slot(engine)->uiControl : nullptr;
}

/* ---- tables ------------------------------------------------------------------------------ */

UIControl_Vtable *UIControlContext_getVtable(UIControlContext *c, int type) {
  if (!c || type < 0 || type >= UIControl_Type_Count)
    return nullptr;
  return c->vtables[type];
}

int UIControlContext_addVtable(UIControlContext *c, int type, int, UIControl_Object *object) {
  if (!c || !object || type < 0 || type >= UIControl_Type_Count)
    return 16;
  UIControl_Vtable *t = (UIControl_Vtable *)Pal_Mem_calloc(1, sizeof(UIControl_Vtable));
  if (!t)
    return 1;
  Pal_Mem_free(c->vtables[type]);
  c->vtables[type] = t;
  object->vtable = t;
  return 0;
}

UIControlContext_Features *UIControlContext_getFeatureVTable(UIControlContext *c) {
  return c ? &c->features : nullptr;
}

/* ---- controls ---------------------------------------------------------------------------- */

int UIControlContext_addControl(UIControlContext *c, UIControl_Control *control) {
  if (!c || !control)
    return 16;
  return Collection_add(c->controls, control);
}

void UIControlContext_removeControl(UIControlContext *c, UIControl_Control *control) {
  if (c && control)
    Collection_remove(c->controls, control);
}

/* ---- focus ------------------------------------------------------------------------------- */

static int isAncestorOf(UIControl_Object *candidate, UIControl_Object *control) {
  for (UIControl_Object *p = control->parent; p; p = p->parent)
    if (p == candidate)
      return 1;
  return 0;
}

void UIControlContext_setFocus(UIControlContext *c, UIControl_Control *control) {
  if (!c || !control || (c->focus == &control->object) ||
      !UIControl_Control_isFocusable(control, 1) || (control->flags & UIControl_Flag_Focus))
    return;
  if (c->focus) {
    UIControl_Control *old = (UIControl_Control *)UIControl_Object_fromWeakRef(c->focus);
    if (!old) {
      UIControl_Object_destroyWeakRef(c->focus);
      c->focus = nullptr;
    } else {
      // The highest ancestor-or-self of the old control that the new one
      // does not share.
      UIControl_Object *it = &old->object, *prev = nullptr;
      UIControl_Object *pick = nullptr;
      for (;;) {
        if (it == &control->object || isAncestorOf(it, &control->object)) {
          pick = prev;
          break;
        }
        if (!it->parent) {
          pick = it;
          break;
        }
        prev = it;
        it = it->parent;
      }
      if (pick)
        UIControl_Control_setFocus((UIControl_Control *)pick, 0, 1);
      UIControl_Object_destroy(&old->object);
    }
  }
  // Ancestors, the outermost first.
  int depth = 0;
  for (UIControl_Object *p = control->object.parent; p; p = p->parent)
    depth++;
  for (int level = depth; level > 0; level--) {
    UIControl_Object *p = &control->object;
    for (int i = 0; i < level; i++)
      p = p->parent;
    UIControl_Control_setFocus((UIControl_Control *)p, 1, 0);
  }
  UIControl_Control_setFocus(control, 1, 1);
}

void UIControlContext_updateFocus(UIControlContext *c, UIControl_Control *control) {
  if (!c)
    return;
  if (control && c->focus == &control->object)
    return;
  UIControl_Object_destroyWeakRef(c->focus);
  c->focus = nullptr;
  if (control) {
    UIControl_Object_createWeakRef(&control->object);
    c->focus = &control->object;
  }
}

UIControl_Control *UIControlContext_getFocus(UIControlContext *c) {
  return c ? (UIControl_Control *)UIControl_Object_fromWeakRef(c->focus) : nullptr;
}

/* ---- key downs ---------------------------------------------------------------------------- */

static int findKey(UIControlContext *c, int32_t key) {
  int n = Collection_getCount(c->keyDowns);
  for (int i = 0; i < n; i++)
    if (((UIControlContext_KeyDown *)Collection_get(c->keyDowns, i))->key == key)
      return i;
  return -1;
}

void UIControlContext_setKeyDownControl(UIControlContext *c, int32_t key,
                                        UIControl_Control *control) {
  if (!c)
    return;
  int i = findKey(c, key);
  if (i >= 0) {
    UIControlContext_KeyDown *k = (UIControlContext_KeyDown *)Collection_get(c->keyDowns, i);
    UIControl_Object_destroyWeakRef(k->control);
    k->control = nullptr;
    if (!control) {
      Collection_removeByIndex(c->keyDowns, i);
      Pal_Mem_free(k);
    } else {
      UIControl_Object_createWeakRef(&control->object);
      k->control = &control->object;
    }
    return;
  }
  if (!control)
    return;
  UIControlContext_KeyDown *k =
      (UIControlContext_KeyDown *)Pal_Mem_malloc(sizeof(UIControlContext_KeyDown));
  if (!k) {
    Error_setIgnoreErrOom();
    return;
  }
  k->key = key;
  UIControl_Object_createWeakRef(&control->object);
  k->control = &control->object;
  if (Collection_add(c->keyDowns, k)) {
    UIControl_Object_destroyWeakRef(k->control);
    Pal_Mem_free(k);
    Error_setIgnoreErrOom();
  }
}

UIControl_Control *UIControlContext_getKeyDownControl(UIControlContext *c, int32_t key) {
  if (!c)
    return nullptr;
  int i = findKey(c, key);
  if (i < 0)
    return nullptr;
  UIControlContext_KeyDown *k = (UIControlContext_KeyDown *)Collection_get(c->keyDowns, i);
  UIControl_Object *o = UIControl_Object_fromWeakRef(k->control);
  if (!o) {
    UIControl_Object_destroyWeakRef(k->control);
    Collection_removeByIndex(c->keyDowns, i);
    Pal_Mem_free(k);
    return nullptr;
  }
  return (UIControl_Control *)o;
}

/* ---- dragging and the rest ---------------------------------------------------------------- */

void UIControlContext_setDragControl(UIControlContext *c, UIControl_Control *control) {
  if (c)
    c->dragControl = control;
}

UIControl_Control *UIControlContext_getDragControl(UIControlContext *c) {
  return c ? c->dragControl : nullptr;
}

int UIControlContext_dragging(UIControlContext *c) { return c && c->dragControl; }

void UIControlContext_setLockingBase(UIControlContext *c, Locking_Base *base) {
  if (c)
    c->lockingBase = base;
}

void UIControlContext_setAnimationEngine(UIControlContext *c, void *engine,
                                         void (*release)(void *)) {
  if (!c)
    return;
  if (c->animationEngine && c->releaseAnimationEngine)
    c->releaseAnimationEngine(c->animationEngine);
  c->animationEngine = engine;
  c->releaseAnimationEngine = release;
}
