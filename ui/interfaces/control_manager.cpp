// The control manager component: its object, slots, sinks, thresholds
// and the two factories of its feature table. Pointer routing is in
// pointer_routing.cpp.
#include "ui/interfaces/control_manager.h"
#include "ui/interfaces/effect_classes.h"

#include <string.h>

#include "libraries/dataproviders/dataprovider.h"
#include "libraries/dataproviders/dataproviders_slot.h"
#include "libraries/display/display.h"
#include "libraries/display/tree/disptree.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/strings/text/ustring.h"
#include "ui/component/comp_lock.h"
#include "ui/component/component_mgr.h"
#include "ui/component/control_calls.h"
#include "ui/component/cursor.h"
#include "ui/component/enumerator.h"
#include "ui/controls/base/control_layout.h"
#include "ui/controls/graphics/dataprovider_hooks.h"
#include "ui/controls/text/font.h"
#include "ui/interfaces/ctrl_base.h"
#include "ui/interfaces/ctrl_button.h"
#include "ui/interfaces/ctrl_fileviewer.h"
#include "ui/interfaces/ctrl_image.h"
#include "ui/interfaces/ctrl_inputrequest.h"
#include "ui/interfaces/ctrl_panel.h"
#include "ui/interfaces/ctrl_selector.h"
#include "ui/interfaces/ctrl_textfield.h"
#include "ui/interfaces/elements.h"
#include "ui/interfaces/gesture_manager.h"
#include "ui/interfaces/mesh_element.h"
#include "ui/interfaces/property_function.h"
#include "ui/model/ctrl_runtime.h"
#include "ui/model/ui_model_manager.h"
#include "ui/model/ui_model_slot.h"

namespace {

// These keys serve both to register thresholdCallback and to tell inside it which property
// changed, so the two uses must keep the same text.
const char WanderKey[] = "QuarelInt_wanderThreshold";
const char TimeKey[] = "QuarelInt_clickDragTimeThreshold";

// An unchecked downcast: it relies on the interface part lying at the start of the object. A null
// stays null, so callers can test the result.
IControlMgrClass *M(IUnknownBaseClass *self) { return (IControlMgrClass *)self; }

// A null error object means success throughout this interface.
IErrorClass *nothing(IUnknownBaseClass *) { return nullptr; }

// The slots receive the plain interface pointer while the functions take the manager type; these
// adapters only bridge the two signatures.
IErrorClass *suspendSlot(IUnknownBaseClass *self) { return IControlMgrClass_suspendRedraw(M(self)); }
IErrorClass *resumeSlot(IUnknownBaseClass *self) { return IControlMgrClass_resumeRedraw(M(self)); }
void cancelDragSlot(IUnknownBaseClass *self) { IControlMgrClass_cancelDrag(M(self)); }

// What the component layer calls on the controls it holds (an
// application's main panel), once this manager is filed with it.
const ComponentManager_ControlHooks ComponentHooks = {
    .processUIEvent = IControlBase_processUIEvent,
    .takeScreenshot = IControlBase_takeScreenshot,
};

// The initialisers are positional, so their order must follow the members of IControlMgr_Methods.
// suspendSlot and resumeSlot have the same type: exchanging them would still compile and would
// swap the two calls.
const IControlMgr_Methods Template = {
    {{IControlMgrClass_queryInterface, IUnknownBaseClass_addRef, IUnknownBaseClass_release},
     IControlMgrClass_getName,
     IControlMgrClass_getID,
     IControlMgrClass_initialise,
     IControlMgrClass_save,
     IControlMgrClass_restore},
    IControlMgrClass_createControl,
    suspendSlot,
    resumeSlot,
    IControlMgrClass_deleteControl,
    IControlMgrClass_enumerateControls,
    IControlMgrClass_create,
    cancelDragSlot,
};

// Handed to IUnknownBaseClass_new as the callback that writes the method table. It copies the
// whole template, so the table must have room for a full IControlMgr_Methods.
void fill(void *table) { *(IControlMgr_Methods *)table = Template; }

// Gives back the reference that onComponentRegister takes before it hands the animation engine to
// the control context.
void releaseAnimationEngine(void *engine) { IUnknown_release(engine); }

/* ---- factory tables ---- */

typedef IUnknownBaseClass *(*ControlConstructor)(Kelda_Context *ctx);

// One entry of a factory table, pairing an interface id with the function that constructs its
// control.
struct ControlRow {
  InterfaceID id;
  ControlConstructor make; // the class's constructor; a null one makes nothing
};

// The full table: every control class of the application.
const ControlRow Controls[] = {
    {0xC0F0CD, IControlPageClass_new},   // page
    {0x1060001, IControlButtonClass_new},  // button
    {0x1060002, IControlCanvasClass_new},  // canvas
    {0x1060005, IControlCheckBoxClass_new},  // check box
    {0x1060007, IControlImageClass_new},  // image
    {0x1060009, IControlLabelClass_new},  // label
    {0x106000A, IControlListClass_new},  // list
    {0x106000E, IControlBorderClass_new},  // border panel
    {0x106000F, IControlGridClass_new},  // grid panel
    {0x1060010, IControlMathPathClass_new},  // math-path panel
    {0x1060012, IControlRadioButtonClass_new},  // radio button
    {0x1060013, IControlScrollbarClass_new},  // scrollbar
    {0x1060017, IControlSliderClass_new},  // slider
    {0x1060018, IControlTextFieldClass_new},  // text field
    {0x106001B, IControlFileViewerClass_new},  // file viewer
    {0x106001C, IControlInputRequestClass_new},  // input request
    {0x106001F, IControlTransitionListClass_new},  // transition list
};
// The core table: the classes every build has.
const ControlRow CoreControls[] = {
    {0x1060011, IControlPanelClass_new}, // panel
    {0x1060019, IControlWindowClass_new}, // window
};

// A linear search in which the first match wins, so an id listed twice would reach only its
// earlier row. Null tells the caller that this table does not know the id.
const ControlRow *findRow(const ControlRow *rows, size_t count, InterfaceID id) {
  for (size_t i = 0; i < count; i++)
    if (rows[i].id == id) return &rows[i];
  return nullptr;
}

// The control id is stored straight after construction, before createControl initialises the
// control. A failed constructor gives null, with nothing to undo.
IUnknownBaseClass *makeControl(Kelda_Context *ctx, const ControlRow *row, int32_t controlId) {
  if (row->make == nullptr) return nullptr;
  IUnknownBaseClass *control = row->make(ctx);
  if (control != nullptr) IControlBaseClass_setControlId((IControlBaseClass *)control, controlId);
  return control;
}

// Prefers the model manager of the component manager and falls back to the one in the context's
// slot. The fallback also serves calls made before IControlMgrClass_initialise has set
// componentManager.
UiModelMan *modelManager(IControlMgrClass *m) {
  UiModelMan *man = m->componentManager != nullptr ? ComponentManager_getUiModel(m->componentManager) : nullptr;
  return man != nullptr ? man : UiModel_slot(m->base.context)->uiModelMan;
}

/* ---- feature-table adapters ---- */

int dispEngEntry(Kelda_Context *engine, DispEng **out) { return DispEng_initialise(engine, out); }

// Adapts the element factory to the feature table's status-and-output form. It passes no data, so
// named elements get a null name. The factory reports failure only as null, so an unknown kind and
// a failed allocation both come back as Error_BadArgument.
int elementEntry(void *manager, int kind, void **out) {
  if (out == nullptr) return Error_BadArgument;
  *out = ControlManager_elementCreate((IControlMgrClass *)manager, (InterfaceID)kind, nullptr);
  return *out != nullptr ? 0 : Error_BadArgument;
}

// The manager is tested here because its context is read before the factory runs. The control gets
// id 0 and is only constructed: the run-time context, model and position that createControl sets
// are not applied.
int controlEntry(void *manager, int kind, void **out) {
  if (out == nullptr || manager == nullptr) return Error_BadArgument;
  *out = ControlManager_controlCreate(((IControlMgrClass *)manager)->base.context, (InterfaceID)kind, 0);
  return *out != nullptr ? 0 : Error_BadArgument;
}

} // namespace

/* ---- construction ------------------------------------------------------------------------ */

IControlMgrClass *IControlMgrClass_new(Kelda_Context *ctx) {
  if (ctx == nullptr) return nullptr;
  // The shared constructor allocates the object at its full derived size and has fill write its
  // method table.
  IControlMgrClass *m = (IControlMgrClass *)IUnknownBaseClass_new(
      ctx, sizeof(IControlMgrClass), IControlMgrClass_ID, IControlMgr_SlotCount, fill, nullptr);
  if (m == nullptr) return nullptr;
  // Set before the steps that can fail, so the release on the error path below runs the
  // destructor. The destructor therefore has to cope with a half-built object.
  m->base.destructor = IControlMgrClass_destructor;
  // These two starting values repeat the defaults in thresholdCallback, 5 and 500; change them
  // together.
  m->wanderThreshold = 5;
  m->clickDragTimeThreshold = 500;
  for (ControlManager_PointerSlot &s : m->slots) s.state = ControlManager_Idle;
  m->name = Ustring_strdup("Control Manager");
  // The run-time context is attempted only if the name was copied; otherwise err already holds the
  // failure and the sinks are skipped as well.
  int err = m->name == nullptr ? Error_OutOfMemory : CtrlRunTimeContext_initialise(ctx, 0, &m->runTimeContext);
  if (err == 0) {
    // The sink is created with this manager as its owner, which is how onComponentRegister finds
    // its way back from the sink it is called with.
    m->registrationSink = IComponentRegistrationEventClass_create(ctx, IControlMgrClass_ID, &m->base);
    if (m->registrationSink != nullptr)
      ((IComponentRegistration_Methods *)m->registrationSink->sink.base.methodTable)->onComponentRegister =
          IControlMgrClass_onComponentRegister;
    m->uiEventSink = IUIEventHandlerClass_create(ctx, IControlMgrClass_ID, &m->base);
    if (m->uiEventSink != nullptr) IUIEventHandler_setProcess(m->uiEventSink, IControlMgrClass_processUIEvent);
    // Both sinks are attempted before either is checked. If just one was made, the destructor
    // releases it.
    if (m->registrationSink == nullptr || m->uiEventSink == nullptr) err = Error_OutOfMemory;
  }
  if (err != 0) {
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    // The object's mutex was made by the shared constructor: a release frees all.
    IUnknownBaseClass_release(&m->base);
    return nullptr;
  }
  return m;
}

// Also reached when construction stops halfway, through the releases in IControlMgrClass_new and
// ControlManager_createCommon, so fields may still be null here. The component lock must be held.
void IControlMgrClass_destructor(IUnknownBaseClass *self) {
  IControlMgrClass *m = M(self);
  if (m == nullptr) return;
  Kelda_Context *ctx = m->base.context;
  Comp_mutexHeldAssert(ctx, 1);
  if (Pal_Properties_unregisterCallback(ctx, WanderKey, thresholdCallback, m) == Error_OutOfMemory ||
      Pal_Properties_unregisterCallback(ctx, TimeKey, thresholdCallback, m) == Error_OutOfMemory)
    Error_setIgnoreErrOom();
  Pal_Mem_free(m->name);
  m->name = nullptr;
  // The display manager was stored as a plain pointer without taking a reference, so it is
  // forgotten here and not released.
  m->displayManager = nullptr;
  CtrlRunTimeContext_finalise(m->runTimeContext);
  m->runTimeContext = nullptr;
  for (ControlManager_PointerSlot &s : m->slots) {
    UIControl_Object_destroy((UIControl_Object *)s.captured);
    s.captured = nullptr;
  }
  // The hover entry is a weak reference and needs its own destroy call, unlike the captured
  // objects in the slots above.
  if (m->hover != nullptr) UIControl_Object_destroyWeakRef(m->hover);
  m->hover = nullptr;
  GestureManager_destroy(m->gestureManager);
  m->gestureManager = nullptr;
  if (m->uiControlContext != nullptr) {
    // The drag control is cleared while the control context still exists; after the finalise there
    // would be no context to clear it in.
    UIControlContext_setDragControl(m->uiControlContext, nullptr);
    UIControlContext_finalise(m->uiControlContext);
    m->uiControlContext = nullptr;
  }
  if (m->uiEventSink != nullptr) IUnknownBaseClass_release(&m->uiEventSink->sink.base);
  m->uiEventSink = nullptr;
  // The subscription is withdrawn (last argument 0) before the sink's own reference goes. This
  // needs componentManager, which is why that is released last. An error object returned by the
  // withdrawal is released unread, since a destructor cannot report it.
  if (m->registrationSink != nullptr) {
    if (m->componentManager != nullptr)
      IUnknown_release(ComponentManager_registerForEvents(m->componentManager, &m->registrationSink->sink.base, 0));
    IUnknownBaseClass_release(&m->registrationSink->sink.base);
    m->registrationSink = nullptr;
  }
  // The hooks are cleared only if they are still the table installed by initialise; a different
  // table set since then is left in place.
  if (m->componentManager != nullptr && m->componentManager->controlHooks == &ComponentHooks)
    m->componentManager->controlHooks = nullptr;
  IUnknown_release(m->componentManager);
  m->componentManager = nullptr;
}

// The layout entries go in first, so the five set afterwards win wherever both write the same
// field. This is where a context is given the full factories; a caller of
// ControlManager_createCommon can pass a table filled differently.
void ControlManager_fillFeatures(UIControlContext_Features *f) {
  if (f == nullptr) return;
  UIControl_Layout_fillFeatures(f);
  f->dispEngInitialise = dispEngEntry;
  f->elementCreate = elementEntry;
  f->controlCreate = controlEntry;
  f->fontInitialise = UIControlContext_fontInitialise;
  f->fontFinalise = UIControlContext_fontFinalise;
}

int ControlManager_create(Kelda_Context *ctx, UnidispClient *displayManager, int mode, IControlMgrClass **out) {
  // Zeroed first, so an entry that ControlManager_fillFeatures does not set is null and not stack
  // garbage.
  UIControlContext_Features features = {};
  ControlManager_fillFeatures(&features);
  return ControlManager_createCommon(ctx, displayManager, &features, mode, out);
}

// The element must be null or an interface object, because its id is read directly. The id has to
// match exactly, and no reference is taken on the element.
void *ControlManager_bitmapControl(void *element) {
  IUnknownBaseClass *o = (IUnknownBaseClass *)element;
  if (o != nullptr && o->interfaceId == IPBitmapClass_ID) return IPBitmapClass_getBitmap((IPBitmapClass *)o);
  return nullptr;
}

const DataProvider_ControlHooks *ControlManager_dataProviderHooks(void) {
  // Built once, on the first call: a copy of the standard hooks with one entry replaced. Being
  // static, it outlives the call, which matters because createCommon stores its address in the
  // data provider slot.
  static const DataProvider_ControlHooks hooks = [] {
    DataProvider_ControlHooks h = UIControl_DataProviderHooks;
    h.bitmapControl = ControlManager_bitmapControl;
    return h;
  }();
  return &hooks;
}

int ControlManager_createCommon(Kelda_Context *ctx, UnidispClient *displayManager,
                                const UIControlContext_Features *features, int mode, IControlMgrClass **out) {
  // On this and the later failures *out is left untouched; it is written only after the last step
  // succeeds.
  if (ctx == nullptr || displayManager == nullptr || out == nullptr) return Error_BadArgument;
  IControlMgrClass *m = IControlMgrClass_new(ctx);
  if (m == nullptr) return Error_OutOfMemory;
  m->displayManager = displayManager;
  // From here each step runs only while err is 0, so the first failure skips the rest and its code
  // is what the caller gets.
  int err = UIControlContext_initialise(ctx, displayManager, features, mode, &m->uiControlContext);
  // The data layer is handed bitmap elements: it reaches their bitmaps
  // through these hooks.
  if (err == 0) DataProviders_slot(ctx)->dataProviderControls = ControlManager_dataProviderHooks();
  if (err == 0) err = GestureManager_create(&m->gestureManager);
  if (err == 0) err = Pal_Properties_registerCallback(ctx, WanderKey, thresholdCallback, m, 1);
  if (err == 0) {
    err = Pal_Properties_registerCallback(ctx, TimeKey, thresholdCallback, m, 1);
    // If the second registration fails, the first is undone at once, so no callback is left
    // holding a pointer to the manager about to be released.
    if (err != 0) Pal_Properties_unregisterCallback(ctx, WanderKey, thresholdCallback, m);
  }
  if (err != 0) {
    // Drops the only reference, so the destructor takes down whatever the steps above had built.
    IUnknownBaseClass_release(&m->base);
    return err;
  }
  *out = m;
  return 0;
}

void ControlManager_setLockingBase(IControlMgrClass *m, Locking_Base *base) {
  if (m != nullptr) UIControlContext_setLockingBase(m->uiControlContext, base);
}

// One callback serves both properties and picks the field by comparing the key; any other key
// changes nothing. The manager arrives through data, the pointer given at registration.
int thresholdCallback(Kelda_Context *ctx, void *data, const char *key, int) {
  IControlMgrClass *m = (IControlMgrClass *)data;
  if (m == nullptr || key == nullptr || ctx == nullptr) return 0;
  if (strcmp(key, WanderKey) == 0)
    m->wanderThreshold = (int32_t)Pal_Properties_getInt(ctx, ctx->properties, WanderKey, 5);
  else if (strcmp(key, TimeKey) == 0)
    m->clickDragTimeThreshold = Pal_Properties_getInt(ctx, ctx->properties, TimeKey, 500);
  return 0;
}

/* ---- factories --------------------------------------------------------------------------- */

IUnknownBaseClass *ControlManager_controlCreate(Kelda_Context *ctx, InterfaceID id, int32_t controlId) {
  // The full table is searched first and the core table only for ids it lacks. 0x1060001 is found
  // here and makes a button; 0x1060011 is not, so the core factory makes a panel. A row found here
  // with a null constructor gives null and does not fall through.
  const ControlRow *row = findRow(Controls, sizeof Controls / sizeof Controls[0], id);
  if (row == nullptr) return ControlManager_controlCreateCore(ctx, id, controlId);
  return makeControl(ctx, row, controlId);
}

IUnknownBaseClass *ControlManager_controlCreateCore(Kelda_Context *ctx, InterfaceID id, int32_t controlId) {
  const ControlRow *row = findRow(CoreControls, sizeof CoreControls / sizeof CoreControls[0], id);
  // The last table to be searched, so an id missing here as well yields null.
  return row != nullptr ? makeControl(ctx, row, controlId) : nullptr;
}

// The meaning of data depends on the id: border, font and text parameters read it as a name, the
// enumerator, cursor, canvas style and clip ignore it, and the remaining ids pass it on unchanged
// to the core factory.
IUnknownBaseClass *ControlManager_elementCreate(IControlMgrClass *m, InterfaceID id, void *data) {
  if (m == nullptr) return nullptr;
  Kelda_Context *ctx = m->base.context;
  const char *name = (const char *)data;
  switch (id) {
  case IEnumeratorClass_ID: return (IUnknownBaseClass *)IEnumeratorClass_create(ctx);
  case ICursorClass_ID: return (IUnknownBaseClass *)ICursorClass_create(ctx);
  case IBorderClass_ID:
    // Elements are given the system model, whereas createControl looks up the model of the
    // control's application.
    return (IUnknownBaseClass *)IBorderClass_create(ctx, UiModelMan_getSystemModel(modelManager(m)), name);
  case IPFontClass_ID:
    return (IUnknownBaseClass *)IPFontClass_create(ctx, UiModelMan_getSystemModel(modelManager(m)), name);
  case ITextParamsClass_ID:
    return (IUnknownBaseClass *)ITextParamsClass_create(ctx, UiModelMan_getSystemModel(modelManager(m)), name);
  case IControlCanvasStyleClass_ID:
    return (IUnknownBaseClass *)IControlCanvasStyleClass_create(ctx, UiModelMan_getSystemModel(modelManager(m)));
  // A clip takes the manager's own run-time context and no model.
  case IClipClass_ID: return (IUnknownBaseClass *)IClipClass_create(ctx, m->runTimeContext);
  default: return ControlManager_elementCreateCore(m, id, data);
  }
}

IUnknownBaseClass *ControlManager_elementCreateCore(IControlMgrClass *m, InterfaceID id, void *data) {
  if (m == nullptr) return nullptr;
  Kelda_Context *ctx = m->base.context;
  // Looked up before the switch because all the cases below use it, so the lookup also happens for
  // an id that turns out to be unknown.
  UiModel *system = UiModelMan_getSystemModel(modelManager(m));
  const char *name = (const char *)data;
  switch (id) {
  case IBackgroundClass_ID:
    return (IUnknownBaseClass *)IBackgroundClass_create(ctx, m->runTimeContext, system, name);
  case IPBitmapClass_ID:
    return (IUnknownBaseClass *)IPBitmapClass_create(ctx, m->runTimeContext, system, name);
  // Mesh and property function elements receive data as a raw pointer; the background, bitmap and
  // effect cases read the same argument as a name. Passing the wrong kind for an id is not
  // detected here.
  case IMeshClass_ID: return (IUnknownBaseClass *)IMeshClass_create(ctx, system, data);
  case IPropertyFunctionTableClass_ID:
    return (IUnknownBaseClass *)IPropertyFunctionTableClass_create(ctx, system, data);
  case IPropertyFunctionPropagatorClass_ID:
    return (IUnknownBaseClass *)IPropertyFunctionPropagatorClass_create(ctx, system, data);
  default:
    // The nine effects (0x1000000 to 0x1000008), or nothing.
    return IEffectClass_create(ctx, id, system, name);
  }
}

/* ---- slots ----------------------------------------------------------------------------------- */

IUnknownBaseClass *IControlMgrClass_queryInterface(IUnknownBaseClass *self, InterfaceID id) {
  IControlMgrClass *m = M(self);
  if (m == nullptr) return nullptr;
  IUnknownBaseClass *answer = nullptr;
  switch (id) {
  case InterfaceID_Any:
  case IComponent_ID:
  case IControlMgrClass_ID: answer = self; break;
  // A sink is an object of its own, so the pointer returned differs from self. If the sink does
  // not exist the answer stays null, as for an unknown id.
  case IUIEventHandlerClass_ID: answer = m->uiEventSink != nullptr ? &m->uiEventSink->sink.base : nullptr; break;
  case IComponentRegistrationEventClass_ID:
    answer = m->registrationSink != nullptr ? &m->registrationSink->sink.base : nullptr;
    break;
  default: break;
  }
  // The reference is taken through the answer's own table because the answer may be a sink and not
  // the manager. The caller owes one release.
  if (answer != nullptr) answer->methodTable->addRef(answer);
  return answer;
}

char *IControlMgrClass_getName(IUnknownBaseClass *self) {
  // Returns a fresh copy that nothing here keeps, so the caller has to free it. Null means there
  // is no manager, no name or no memory.
  return self != nullptr && M(self)->name != nullptr ? Ustring_strdup(M(self)->name) : nullptr;
}

InterfaceID IControlMgrClass_getID(IUnknownBaseClass *) { return IControlMgrClass_ID; }

IErrorClass *IControlMgrClass_initialise(IUnknownBaseClass *self, IComponentMgrClass *components) {
  IControlMgrClass *m = M(self);
  if (components == nullptr) return IError_createNoMemError(m != nullptr ? m->base.context : nullptr);
  // The event component is optional: when it is not filed yet, the subscriptions are skipped and
  // initialisation carries on.
  IUnknownBaseClass *events = ComponentManager_getComponent(components, IUIEventComponentClass_ID);
  IErrorClass *err = nullptr;
  if (events != nullptr && m->uiEventSink != nullptr) {
    IUIEventComponentClass *c = (IUIEventComponentClass *)events;
    // Keys and text answer 0 here; pointers too, when the component was
    // filed first (otherwise onComponentRegister subscribes them).
    err = IUIEventComponent_registerForEvents(c, UIEvent_Key, m->uiEventSink);
    // The next kind of event is requested only if the previous request gave no error, so err keeps
    // the first failure.
    if (err == nullptr) err = IUIEventComponent_registerForEvents(c, UIEvent_Text, m->uiEventSink);
    if (err == nullptr) err = IUIEventComponent_registerForEvents(c, UIEvent_Pointer, m->uiEventSink);
  }
  // Gives back the reference from getComponent before the error test, so both outcomes release it.
  IUnknown_release(events);
  if (err != nullptr) return err;
  err = ComponentManager_registerForEvents(components, &m->registrationSink->sink.base, 1);
  if (err != nullptr) return err;
  // The new reference is taken before the old one is dropped. If the same component manager is
  // passed again and this is its only holder, the count goes 1, 2, 1 instead of reaching 0 and
  // destroying it.
  IUnknown_addRef(components);
  // The outgoing component manager loses the hooks before its reference goes. When it is also the
  // incoming one, they are set again just below.
  if (m->componentManager != nullptr && m->componentManager->controlHooks == &ComponentHooks)
    m->componentManager->controlHooks = nullptr;
  IUnknown_release(m->componentManager);
  m->componentManager = components;
  components->controlHooks = &ComponentHooks;
  return nullptr;
}

IErrorClass *IControlMgrClass_save(IUnknownBaseClass *self) { return nothing(self); }
IErrorClass *IControlMgrClass_restore(IUnknownBaseClass *self) { return nothing(self); }
IErrorClass *IControlMgrClass_deleteControl(IUnknownBaseClass *, IUnknownBaseClass *) { return nullptr; }
IErrorClass *IControlMgrClass_enumerateControls(IUnknownBaseClass *) { return nullptr; }

void IControlMgrClass_onComponentRegister(IComponentRegistrationEventClass *sink, IUnknownBaseClass *component,
                                          int registered) {
  // The callback is given only the sink; the manager is the owner recorded when the sink was
  // created.
  IControlMgrClass *m = sink != nullptr ? M(sink->sink.owner) : nullptr;
  if (m == nullptr || component == nullptr || m->uiEventSink == nullptr) return;
  InterfaceID id = IComponent_getID(component);
  if (id == IAnimationEngine_ID) {
    if (registered && m->uiControlContext != nullptr) {
      // The context gets a reference of its own to keep, paired with the function that will
      // release it.
      IUnknown_addRef(component);
      UIControlContext_setAnimationEngine(m->uiControlContext, component, releaseAnimationEngine);
    }
  } else if (id == IUIEventComponentClass_ID) {
    // Registration asks for pointer events, and removal passes an empty mask of 0. The slot
    // returns nothing, so an error object is released here instead of being reported.
    IUnknown_release(IUIEventComponent_registerForEvents((IUIEventComponentClass *)component,
                                                         registered ? UIEvent_Pointer : 0, m->uiEventSink));
  }
}

IUnknownBaseClass *IControlMgrClass_createControl(IUnknownBaseClass *self, CtrlRunTimeContext *context,
                                                  InterfaceID id, int32_t controlId, const char *name,
                                                  int32_t x, int32_t y) {
  IControlMgrClass *m = M(self);
  if (m == nullptr) return nullptr;
  // The caller must already hold the component lock; this asserts it and does not take it.
  Comp_mutexHeldAssert(m->base.context, 1);
  IControlBaseClass *control = (IControlBaseClass *)ControlManager_controlCreate(m->base.context, id, controlId);
  if (control == nullptr) return nullptr;
  // Done before the model lookup and initialisation below, which depend on the context. A null
  // argument selects the manager's own.
  IControlBase_setRunTimeContext(control, context != nullptr ? context : m->runTimeContext);
  // Read back from the control, so the model is chosen by the context the control really holds.
  // Without one, the model is null.
  CtrlRunTimeContext *rtc = control->data.runTimeContext;
  UiModel *model = rtc != nullptr ? UiModelMan_getModel(modelManager(m), (int32_t)rtc->applicationId, 1, 1) : nullptr;
  IErrorClass *err = IControlBaseClass_initialise(control, m->uiControlContext, model);
  if (err == nullptr) err = IControlBase_methods(control)->setPosition(control, x, y);
  if (err == nullptr && name != nullptr) {
    char *copy = Ustring_strdup(name);
    if (copy == nullptr) err = IError_createError(m->base.context, Error_OutOfMemory);
    // The old name is freed even when the copy failed; the field then becomes null and never
    // points at freed memory, and err makes the control be released below.
    Pal_Mem_free(control->data.styleName);
    control->data.styleName = copy;
  }
  // Style loading happens only for a class that has an initialise hook, and only after the hook
  // succeeds. The name may be null here.
  if (err == nullptr && control->data.initialise != nullptr) {
    err = control->data.initialise(control, name, 0, model);
    // A control whose style cannot be loaded is still returned.
    if (err == nullptr) IUnknown_release(IControlBase_methods(control)->loadUiModel(control, model, name, 0));
  }
  if (err != nullptr) {
    // The reason for the failure is dropped with the error object: the caller sees only null.
    // Releasing the control gives up the one reference held since construction.
    IUnknown_release(err);
    IUnknown_release(control);
    return nullptr;
  }
  return &control->base;
}

IErrorClass *IControlMgrClass_suspendRedraw(IControlMgrClass *m) {
  if (m == nullptr) return nullptr;
  Comp_mutexHeldAssert(m->base.context, 1);
  // Opens an atomic update that resumeRedraw closes, so the two calls belong in pairs.
  UnidispManager_startAtomicUpdate(m->displayManager);
  return nullptr;
}

IErrorClass *IControlMgrClass_resumeRedraw(IControlMgrClass *m) {
  if (m == nullptr) return nullptr;
  Comp_mutexHeldAssert(m->base.context, 1);
  UnidispManager_stopAtomicUpdate(m->displayManager);
  return nullptr;
}

IUnknownBaseClass *IControlMgrClass_create(IUnknownBaseClass *self, InterfaceID id, void *data) {
  // Tested before the lock assertion because that reads the context from self.
  if (self == nullptr) return nullptr;
  Comp_mutexHeldAssert(self->context, 1);
  // This slot makes elements only; an id from the control tables has to go through createControl.
  return ControlManager_elementCreate(M(self), id, data);
}
