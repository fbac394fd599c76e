// The constraint slots every control has, and the interactive control:
// its table, its event target, the dispatch of its events to the client
// event objects, key filters, drag-over candidates and the dragged control.
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/collection.h"
#include "ui/component/comp_lock.h"
#include "ui/component/component_mgr.h"
#include "ui/component/component_slot.h"
#include "ui/component/event_classes.h"
#include "ui/controls/base/control.h"
#include "ui/controls/base/interactive.h"
#include "ui/interfaces/ctrl_base.h"
#include "ui/model/ctrl_runtime.h"
#include "ui/model/ui_model.h"
#include "ui/model/ui_model_manager.h"
#include "ui/model/ui_model_slot.h"
#include "ui/model/ui_model_value.h"

namespace {

// Translates constraint calls for the context's feature table and runs the event side of
// interactive controls. An implementation event can take two paths. The internal target, installed
// at initialisation, tracks the dragged control and loads the model properties tied to a trigger;
// the client path checks filters and candidates and then calls one slot of the client event
// object. Both find the dragged object through that same internal target, so its handler and user
// pointer must stay as initialisation sets them. Key filters live in the handler data of their
// client, drag-over candidates in the control itself.
Kelda_Context *contextOf(IControlBaseClass *o) { return o != nullptr ? o->base.context : nullptr; }

// Unlike a direct use of the object's context, this works for a null object, so the slots can
// report a bad argument without a separate check.
IErrorClass *err(IControlBaseClass *o, int code) {
  return code == 0 ? nullptr : IError_createError(contextOf(o), code);
}

// Passes a null control through as null, which lets queryConstraints do with a single test.
UIControlContext_Features *features(UIControl_Control *c) {
  return c != nullptr ? UIControlContext_getFeatureVTable(c->context) : nullptr;
}

// Indexed by kind from 0 to 23: kind 0 gives property 8, kind 12 gives 2 and kind 22 gives 20. The
// runs are not in ascending order, so the property cannot be computed from the kind by an offset.
const int32_t PropertyOfKind[24] = {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                    2, 3, 4,  5,  6,  7,  22, 23, 24, 25, 20, 21};
// Indexed by kind up to 24, with entry 0 equal to the fallback value. The numbering is not that of
// the property table: kind 6 gives selector 8 here but property 14 there.
const int32_t SelectorOfKind[25] = {36, 40, 41, 42, 43, 44, 8,  9,  10, 11, 12, 13, 14,
                                    15, 16, 17, 18, 19, 37, 38, 39, 45, 46, 47, 53};

// The key filter of a handler.
struct KeyFilter {
  // Kind 1 matches first exactly; kind 2 matches the range from first to last, both ends included.
  int32_t kind;
  uint32_t first, last;
};

// The client event object's slots.
const IControlEvent_BaseMethods *clientMethods(IUnknownBaseClass *client) {
  return (const IControlEvent_BaseMethods *)client->methodTable;
}

} // namespace

/* ---- constraints ----------------------------------------------------------------------------- */

int32_t IControlBase_constraintProperty(int32_t kind) { return kind >= 0 && kind < 24 ? PropertyOfKind[kind] : 0; }

// Kinds outside 1 to 24 select 36. The property lookup differs in this: it accepts kind 0 and
// gives 0 for a kind out of range.
int32_t IControlBase_constraintSelector(int32_t kind) { return kind >= 1 && kind <= 24 ? SelectorOfKind[kind] : 36; }

// The kind is not validated here. An unknown one reaches the feature table as property 0, and the
// code that comes back decides the result.
IErrorClass *IControlBaseClass_addConstraint(IControlBaseClass *o, int32_t kind, int32_t value) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr) return err(o, Error_BadArgument);
  UIControlContext_Features *f = features(c);
  // A context without this feature makes the call a successful no-op, so callers cannot tell from
  // the result that no constraint was added. The other constraint slots that return an error
  // object follow the same rule.
  if (f == nullptr || f->addConstraint == nullptr) return nullptr;
  return err(o, f->addConstraint(c, IControlBase_constraintProperty(kind), value));
}

// Works like addConstraint, with the same property numbers, but through the percentage entry of
// the feature table.
IErrorClass *IControlBaseClass_addPercentageConstraint(IControlBaseClass *o, int32_t kind, int32_t percentage) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr) return err(o, Error_BadArgument);
  UIControlContext_Features *f = features(c);
  if (f == nullptr || f->addPercentageConstraint == nullptr) return nullptr;
  return err(o, f->addPercentageConstraint(c, IControlBase_constraintProperty(kind), percentage));
}

// Removing, enabling, disabling and querying use the selector numbering, not the property
// numbering used for adding. Swapping the two lookups would address other constraints.
IErrorClass *IControlBaseClass_removeConstraints(IControlBaseClass *o, int32_t kind) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr) return err(o, Error_BadArgument);
  UIControlContext_Features *f = features(c);
  if (f == nullptr || f->removeConstraints == nullptr) return nullptr;
  return err(o, f->removeConstraints(c, IControlBase_constraintSelector(kind)));
}

IErrorClass *IControlBaseClass_enableConstraints(IControlBaseClass *o, int32_t kind) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr) return err(o, Error_BadArgument);
  UIControlContext_Features *f = features(c);
  if (f == nullptr || f->enableConstraints == nullptr) return nullptr;
  return err(o, f->enableConstraints(c, IControlBase_constraintSelector(kind)));
}

IErrorClass *IControlBaseClass_disableConstraints(IControlBaseClass *o, int32_t kind) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr) return err(o, Error_BadArgument);
  UIControlContext_Features *f = features(c);
  if (f == nullptr || f->disableConstraints == nullptr) return nullptr;
  return err(o, f->disableConstraints(c, IControlBase_constraintSelector(kind)));
}

// Returns 0 for a missing control and for a missing feature alike, since it has no error object to
// report either with.
int32_t IControlBaseClass_queryConstraints(IControlBaseClass *o, int32_t kind) {
  UIControl_Control *c = GetControlImpl(o);
  UIControlContext_Features *f = features(c);
  if (f == nullptr || f->queryConstraints == nullptr) return 0;
  return f->queryConstraints(c, IControlBase_constraintSelector(kind));
}

/* ---- the interactive table ------------------------------------------------------------------- */

namespace {

IControlInteractive_Methods makeInteractiveTemplate() {
  IControlInteractive_Methods m = {};
  // Comes before the two overrides, which replace entries of the copied base table. Slots not
  // named below, such as deregisterEventHandler, keep the base version.
  m.common = IControlBase_Template;
  m.common.registerEventHandler = IControlInteractiveClass_registerEventHandler;
  m.common.loadUiModel = IControlInteractiveClass_loadUiModel;
  m.setInteractionStyle = IControlInteractiveClass_setInteractionStyle;
  m.getInteractionStyle = IControlInteractiveClass_getInteractionStyle;
  m.setDragSupport = IControlInteractiveClass_setDragSupport;
  m.getDragSupport = IControlInteractiveClass_getDragSupport;
  m.addDragOverCandidate = IControlInteractiveClass_addDragOverCandidate;
  m.removeDragOverCandidate = IControlInteractiveClass_removeDragOverCandidate;
  m.cancelDrag = IControlInteractiveClass_cancelDrag;
  m.addKeyFilter = IControlInteractiveClass_addKeyFilter;
  return m;
}

} // namespace

// Derived classes copy this table as the leading part of their own and then replace single slots.
const IControlInteractive_Methods IControlInteractive_Template = makeInteractiveTemplate();

// Prepares the method table for the interactive id but creates no object, and returns null on
// every path. A caller cannot read success from the result.
IUnknownBaseClass *IControlInteractiveClass_new(Kelda_Context *ctx) {
  if (ctx == nullptr) return nullptr;
  void *table = VTableManager_get(Component_slot(ctx)->methodTables, IControlInteractiveClass_ID);
  // Space is added only if the id has no table yet. An existing one is filled again with the same
  // contents, so repeated calls are harmless to its entries.
  if (table == nullptr &&
      VTableManager_add(Component_slot(ctx)->methodTables, IControlInteractiveClass_ID, sizeof(IControlInteractive_Methods), &table) != 0) {
    Error_setIgnoreErrOom();
    return nullptr;
  }
  *(IControlInteractive_Methods *)table = IControlInteractive_Template;
  return nullptr;
}

// Registers under event class 1 and ignores the second argument; events are then delivered by the
// function at the end of this group of methods.
IErrorClass *IControlInteractiveClass_registerEventHandler(IControlBaseClass *self, intptr_t, uint32_t maskLow,
                                                           uint32_t maskHigh, IUnknownBaseClass *client) {
  return IControlBaseClass_registerEventHandlerCommon(self, 1, maskLow, maskHigh, client,
                                                      IControlInteractiveClass_onEventhandler);
}

IErrorClass *IControlInteractiveClass_loadUiModel(IControlBaseClass *self, UiModel *model, const char *styleName,
                                                  int32_t trigger) {
  if (self == nullptr || model == nullptr) return nullptr;
  // The type comes from the object, so a derived class that keeps this slot gets the properties of
  // its own model type.
  int code = UiModel_enumerateProperties(model, self->data.uiModelType, styleName, trigger,
                                         IControlInteractiveClass_handleModelProperty, self, nullptr);
  return err(self, code);
}

// Returns 0 in every case, so the failure of one property is not reported to the enumeration or to
// the loadUiModel call that started it.
int IControlInteractiveClass_handleModelProperty(UiModel *model, int32_t number, const UiModel_Value *value,
                                                 void *self) {
  IControlBaseClass *o = (IControlBaseClass *)self;
  if (o == nullptr) return 0;
  if (number == 53) {
    // A missing value resets the style to 0. The error object is released because this callback
    // has no way to return it.
    IUnknown_release(IControlInteractiveClass_setInteractionStyle(o, value != nullptr ? value->number : 0));
    return 0;
  }
  // Properties other than the interaction style belong to the base. Only running out of memory is
  // noted; other codes are dropped.
  if (IControlBaseClass_handleModelProperty(model, number, value, self) == Error_OutOfMemory) Error_setIgnoreErrOom();
  return 0;
}

/* ---- interactive slots ------------------------------------------------------------------------ */

IErrorClass *IControlInteractiveClass_setInteractionStyle(IControlBaseClass *self, int32_t style) {
  UIControl_Control *c = GetControlImpl(self);
  if (c == nullptr) return err(self, Error_BadArgument);
  UIControl_Interactive_setInteractionStyle(c, (uint32_t)style);
  return nullptr;
}

int32_t IControlInteractiveClass_getInteractionStyle(IControlBaseClass *self) {
  UIControl_Control *c = GetControlImpl(self);
  // The fallback without an implementation is 9, not 0 as in getDragSupport.
  return c != nullptr ? (int32_t)UIControl_Interactive_getInteractionStyle(c) : 9;
}

IErrorClass *IControlInteractiveClass_setDragSupport(IControlBaseClass *self, int32_t support) {
  UIControl_Control *c = GetControlImpl(self);
  if (c == nullptr) return err(self, Error_BadArgument);
  UIControl_Interactive_setDragSupport(c, (uint32_t)support);
  return nullptr;
}

int32_t IControlInteractiveClass_getDragSupport(IControlBaseClass *self) {
  UIControl_Control *c = GetControlImpl(self);
  return c != nullptr ? (int32_t)UIControl_Interactive_getDragSupport(c) : 0;
}

IErrorClass *IControlInteractiveClass_addDragOverCandidate(IControlBaseClass *self, IUnknownBaseClass *candidate) {
  if (GetControlImpl(self) == nullptr || candidate == nullptr) return err(self, Error_BadArgument);
  IControlInteractiveClass *i = (IControlInteractiveClass *)self;
  bool made = false;
  // The collection is made on first use, so controls without candidates carry none. The flag
  // remembers whether this call made it.
  if (i->dragOverCandidates == nullptr) {
    if ((i->dragOverCandidates = Collection_create(self->base.context)) == nullptr)
      return err(self, Error_OutOfMemory);
    made = true;
  }
  int code = Collection_add(i->dragOverCandidates, candidate);
  if (code != 0) {
    // Only a collection made by this call is undone. An older one still holds earlier candidates
    // and must survive the failure.
    if (made) {
      Collection_destroy(i->dragOverCandidates);
      i->dragOverCandidates = nullptr;
    }
    return err(self, code);
  }
  // The reference is taken after the add has succeeded, so the failure paths above have nothing to
  // release. It is given back by the removal or by the finaliser.
  candidate->methodTable->addRef(candidate);
  return nullptr;
}

IErrorClass *IControlInteractiveClass_removeDragOverCandidate(IControlBaseClass *self, IUnknownBaseClass *candidate) {
  IControlInteractiveClass *i = (IControlInteractiveClass *)self;
  // The implementation is tested first, and the field is read only when that test passes. A
  // control that never had a candidate gives an error, while a candidate missing from an existing
  // list is not one.
  if (GetControlImpl(self) == nullptr || i->dragOverCandidates == nullptr) return err(self, Error_BadArgument);
  int index = Collection_getIndex(i->dragOverCandidates, candidate);
  if (index >= 0) {
    // The entry leaves the list before its reference is released, so the list does not hold an
    // object that the release may have destroyed.
    Collection_removeByIndex(i->dragOverCandidates, index);
    IUnknown_release(candidate);
  }
  return nullptr;
}

// Returns 0 whether or not there was a control to act on.
int32_t IControlInteractiveClass_cancelDrag(IControlBaseClass *self) {
  UIControl_Control *c = GetControlImpl(self);
  if (c == nullptr) return 0;
  UIControl_Interactive_cancelDrag(c);
  return 0;
}

/* ---- key filters ------------------------------------------------------------------------------ */

int checkKeyFilterCb(void *filter, void *key) {
  const KeyFilter *f = (const KeyFilter *)filter;
  uint32_t k = *(const uint32_t *)key;
  if (f == nullptr) return 0;
  // The last field plays no part for this kind.
  if (f->kind == 1) return k == f->first;
  // The comparison is unsigned and inclusive: with first 65 and last 90, keys 65 and 90 pass and
  // 91 does not. A range whose first exceeds its last matches nothing.
  if (f->kind == 2) return f->first <= k && k <= f->last;
  return 0;
}

int destroyKeyFilterCb(void *filter, void *) {
  Pal_Mem_free(filter);
  return 1;
}

// The list arrives as an integer because it is stored as handler data. The filters are freed while
// the list can still be walked, and the list itself goes last.
void destroyKeyFiltersCb(intptr_t filters) {
  Collection *list = (Collection *)filters;
  if (list == nullptr) return;
  Collection_foreach(list, destroyKeyFilterCb, nullptr);
  Collection_destroy(list);
}

// Having no filters means that every key passes. Once there is one, a key needs to match just one
// of them, so adding a second filter widens the accepted set.
int IControlInteractive_keyPasses(Collection *filters, uint32_t key) {
  if (filters == nullptr || Collection_getCount(filters) == 0) return 1;
  int n = Collection_getCount(filters);
  for (int i = 0; i < n; i++)
    if (checkKeyFilterCb(Collection_get(filters, i), &key)) return 1;
  return 0;
}

// Filters are kept per client, so two clients of the same control can accept different keys. A new
// filter is added to the client's existing list, if it has one.
IErrorClass *IControlInteractiveClass_addKeyFilter(IControlBaseClass *self, int32_t kind, uint32_t first,
                                                   uint32_t last, IUnknownBaseClass *client) {
  if (self == nullptr || kind < 0 || kind > 3) return err(self, Error_BadArgument);
  // Kind 0 stores an empty value in place of the list, and without a list keys are no longer
  // filtered.
  if (kind == 0) return IControlBaseClass_setEventHandlerData(self, client, 0, destroyKeyFiltersCb);
  KeyFilter *f = (KeyFilter *)Pal_Mem_malloc(sizeof(KeyFilter));
  if (f == nullptr) return err(self, Error_OutOfMemory);
  f->kind = kind;
  f->first = first;
  f->last = last;
  // Null means that this client has no filters yet, and a list is made below.
  Collection *list = (Collection *)IControlBaseClass_getEventHandlerData(self, client);
  bool made = false;
  if (list == nullptr) {
    if ((list = Collection_create(self->base.context)) == nullptr) {
      Pal_Mem_free(f);
      return err(self, Error_OutOfMemory);
    }
    made = true;
  }
  // The list is attached before the filter is added. From here on it belongs to the handler data,
  // so the later failure path frees only the filter and must not destroy the list.
  IErrorClass *e = IControlBaseClass_setEventHandlerData(self, client, (intptr_t)list, destroyKeyFiltersCb);
  if (e != nullptr) {
    // An existing list is still attached to the client at this point; only a list made by this
    // call may be destroyed.
    if (made) Collection_destroy(list);
    Pal_Mem_free(f);
    return e;
  }
  int code = Collection_add(list, f);
  if (code != 0) {
    Pal_Mem_free(f);
    return err(self, code);
  }
  return nullptr;
}

/* ---- events ------------------------------------------------------------------------------------ */

int32_t IControlInteractiveClass_getTrigger(uint32_t maskLow, uint32_t maskHigh) {
  // Triggers exist only for events of the low word.
  if (maskHigh != 0) return 0;
  // Expects a single bit: 0x1 gives 27, while 0x3 matches no case and gives 0. Together these bits
  // make 0xDB97, the mask that initialisation and onEventInternal use, so a new case needs its bit
  // in both places.
  switch (maskLow) {
  case 0x1: return 27;
  case 0x2: return 28;
  case 0x4: return 29;
  case 0x10: return 33;
  case 0x80: return 32;
  case 0x100: return 30;
  case 0x200: return 31;
  case 0x800: return 24;
  case 0x1000: return 25;
  case 0x4000: return 35;
  case 0x8000: return 34;
  default: return 0;
  }
}

// The model argument is ignored. Without an implementation this fails before touching the object.
int IControlInteractiveClass_initialise(IControlBaseClass *self, UiModel *) {
  UIControl_Control *c = GetControlImpl(self);
  if (c == nullptr) return Error_BadArgument;
  uint32_t mask[2] = {0, 0};
  // Lets the base work out which of the trigger events the target should listen for.
  IControlBase_setUIModelEventFlag(self, IControlInteractiveClass_getTrigger, mask, 0, 0xDB97, 0);
  // Adds 0x10000, 0x40000 and 0x400000, the start and the two ends of a drag. They have no
  // trigger, yet onEventInternal needs them to follow the dragged control.
  mask[0] |= 0x450000;
  // The object itself is stored as the user pointer; dragObject later casts it back to find the
  // object from its implementation.
  UIControl_EventTarget target = {self, 1, mask[0], mask[1], IControlInteractiveClass_onEventInternal};
  // A failure here does not fail the initialisation, which still returns 0.
  if (UIControl_Control_setEventTarget(c, &target, 1) == Error_OutOfMemory) Error_setIgnoreErrOom();
  ((IControlInteractiveClass *)self)->dragOverCandidates = nullptr;
  return 0;
}

// Must run while the implementation still exists, since without one it returns before releasing
// the candidates.
void IControlInteractiveClass_finalise(IControlBaseClass *self) {
  if (GetControlImpl(self) == nullptr) return;
  IControlInteractiveClass *i = (IControlInteractiveClass *)self;
  if (i->dragOverCandidates == nullptr) return;
  // Releases the references taken by addDragOverCandidate, then destroys the list that held them.
  ReleaseCollectionIterfaces(i->dragOverCandidates);
  Collection_destroy(i->dragOverCandidates);
  i->dragOverCandidates = nullptr;
}

namespace {

// The interface object of the context's dragged control: the owner of the
// interactive event target of the implementation the context records.
IControlBaseClass *dragObject(UIControl_Control *c) {
  UIControl_Control *dragged = c != nullptr ? UIControlContext_getDragControl(c->context) : nullptr;
  if (dragged == nullptr) return nullptr;
  // Unlinked entries are passed over although they are still in the chain. The handler comparison
  // picks out the target whose user pointer is known to be an interface object. The result is
  // borrowed: no reference is added.
  for (UIControl_EventsTargetItem *t = dragged->eventTargets; t != nullptr; t = t->next)
    if (!t->unlinked && t->handler == IControlInteractiveClass_onEventInternal) return (IControlBaseClass *)t->user;
  return nullptr;
}

} // namespace

// The result is 1 only for events that start or end a drag. Trigger events are acted on too but
// leave it at 0.
uint32_t IControlInteractiveClass_onEventInternal(void *selfData, UIControl_Control *source,
                                                  const UIControl_Event *event) {
  IControlBaseClass *self = (IControlBaseClass *)selfData;
  UIControl_Control *c = GetControlImpl(self);
  if (c == nullptr || event == nullptr) return 0;
  uint32_t mask = event->type, high = event->sub;
  uint32_t result = 0;
  // The dragged control is followed whether or not the control is enabled:
  // a control disabled in the middle of its drag must not stay the
  // context's dragged control.
  if (high == 0 && mask == 0x10000) {
    // Read before the context is changed, because dragObject starts from the control the context
    // records.
    IControlBaseClass *previous = dragObject(c);
    if (previous != nullptr) IUnknown_release(previous);
    UIControlContext_setDragControl(c->context, c);
    // The drag holds one reference to the object, so the object stays alive until the drag ends or
    // another begins.
    self->base.methodTable->addRef(&self->base);
    result = 1;
  } else if (high == 0 && (mask == 0x40000 || mask == 0x400000)) {
    // The old object has to be fetched first; once the context is cleared it could no longer be
    // found and its reference would be lost.
    IControlBaseClass *previous = dragObject(c);
    UIControlContext_setDragControl(c->context, nullptr);
    // Released after the context has let go of the control, so the context does not point to an
    // object that this call may destroy.
    if (previous != nullptr) IUnknown_release(previous);
    result = 1;
  }
  // Only here does the enabled state count. The test lets trigger bits through, so a drag event
  // such as 0x10000 stops here.
  if (high == 0 && mask != 0 && (mask & ~0xDB97u) == 0 && IControlBase_methods(self)->getEnabled(self))
    IControlInteractiveClass_uiModelEventHandler(self, source, event);
  return result;
}

uint32_t IControlInteractiveClass_uiModelEventHandler(void *selfData, UIControl_Control *, const UIControl_Event *event) {
  IControlBaseClass *self = (IControlBaseClass *)selfData;
  if (self == nullptr || event == nullptr) return 0;
  int32_t trigger = IControlInteractiveClass_getTrigger(event->type, event->sub);
  // Without a trigger, a context or a model manager there is nothing to load, and the event is
  // quietly left alone.
  if (trigger == 0 || self->base.context == nullptr || UiModel_slot(self->base.context)->uiModelMan == nullptr) return 0;
  // An object without a runtime context uses application id 0.
  intptr_t app = self->data.runTimeContext != nullptr ? self->data.runTimeContext->applicationId : 0;
  UiModel *model = UiModelMan_getModel(UiModel_slot(self->base.context)->uiModelMan, (int32_t)app, 1, 1);
  // Goes through the table so that a derived class loads with its own version, as the image
  // control does. The trigger narrows the load to properties for this event, and an error is
  // released because an event has no caller to return it to.
  IUnknown_release(IControlBase_methods(self)->loadUiModel(self, model, self->data.styleName, trigger));
  return 0;
}

// Returns 1 once the event has been recognised, even if the client left the matching slot empty,
// and 0 when it was refused or filtered out.
uint32_t IControlInteractiveClass_onEventhandler(void *recordData, UIControl_Control *source,
                                                 const UIControl_Event *event) {
  IControlBase_EventHandler *r = (IControlBase_EventHandler *)recordData;
  if (r == nullptr || r->handler == nullptr || event == nullptr) return 0;
  IControlBaseClass *self = r->control;
  UIControl_Control *c = GetControlImpl(self);
  // The control is looked up before the table is used, so a record without a usable control ends
  // here.
  if (c == nullptr || !IControlBase_methods(self)->getEnabled(self)) return 0;
  Comp_mutexHeldAssert(self->base.context, 1);
  uint32_t mask = event->type;
  // High-word events and low-word values from 0x800000 upwards are left to the base. Derived
  // handlers rely on this when they pass on events they do not know.
  if (event->sub != 0 || mask >= 0x800000) return IControlBaseClass_onEventhandler(recordData, source, event);
  IControlEventClass *client = (IControlEventClass *)r->handler;
  const IControlEvent_BaseMethods *m = clientMethods(r->handler);
  // Fills in the point relative to the control, the control's absolute position, the transformed
  // point and the detail word. With an event at 120, 80 and a control at 100, 50, the first four
  // words are 20, 30, 100 and 50.
  auto position = [&](ControlEvent_Pointer *p) {
    int32_t ax = 0, ay = 0, tx = 0, ty = 0;
    int32_t x = (int32_t)event->data[1], y = (int32_t)event->data[2];
    UIControl_Control_Internal_getAbsolutePosition(c, &ax, &ay);
    UIControl_Control_Internal_getTransformedCoord(c, x, y, &tx, &ty);
    p->words[0] = x - ax;
    p->words[1] = y - ay;
    p->words[2] = ax;
    p->words[3] = ay;
    p->words[4] = tx;
    p->words[5] = ty;
    p->words[6] = (int32_t)event->data[0];
  };
  ControlEvent_Pointer p = {};
  int32_t mouse = 0;
  switch (mask) {
  case 0x1:
  case 0x2:
    // Key events carry the detail word first, then the key.
    if (!IControlInteractive_keyPasses((Collection *)r->data, (uint32_t)event->data[1])) return 0;
    // The second argument tells the two key events apart: it is 0 for 0x1 and 1 for 0x2. The
    // filter has already been passed here.
    if (m->onKey != nullptr) m->onKey(client, (int32_t)event->data[1], mask == 0x2, (uintptr_t)event->data[0]);
    return 1;
  // The client's mouse codes are not the event bits: 0x8 becomes 16 and 0x10 becomes 8. These
  // cases leave the switch and share the call at the end.
  case 0x4: mouse = 4; break;
  case 0x8: mouse = 16; break;
  case 0x10: mouse = 8; break;
  case 0x20: mouse = 1; break;
  case 0x40: mouse = 2; break;
  case 0x80: mouse = 64; break;
  case 0x100: mouse = 128; break;
  case 0x200: mouse = 256; break;
  case 0x400: mouse = 32; break;
  case 0x4000:
  case 0x8000:
    // One position serves both events; the mask then decides which of the two slots is called.
    position(&p);
    if (mask == 0x4000 && m->onRollover != nullptr) m->onRollover(client, &p);
    if (mask == 0x8000 && m->onRollout != nullptr) m->onRollout(client, &p);
    return 1;
  case 0x800:
  case 0x1000:
    // The flag is true for 0x800 and false for 0x1000.
    if (m->onFocus != nullptr) m->onFocus(client, mask == 0x800);
    return 1;
  case 0x2000:
    if (m->onGesture != nullptr) m->onGesture(client, (int32_t)event->data[1], (uint8_t)event->data[2]);
    return 1;
  case 0x10000:
  case 0x20000:
  case 0x40000:
  case 0x400000:
    // The four drag events become 1, 2, 4 and 8, the last standing for 0x400000.
    if (m->onDrag != nullptr)
      m->onDrag(client, mask == 0x10000 ? 1 : mask == 0x20000 ? 2 : mask == 0x40000 ? 4 : 8);
    return 1;
  case 0x80000:
  case 0x100000:
  case 0x200000: {
    // The event does not name the dragged object, so it is found through the context.
    IControlBaseClass *dragged = dragObject(c);
    IControlInteractiveClass *i = (IControlInteractiveClass *)self;
    // Drag-over events reach the client only for objects added as candidates. With no drag in
    // progress, no list or an object not in it, the event is refused with 0.
    if (dragged == nullptr || i->dragOverCandidates == nullptr ||
        !Collection_contains(i->dragOverCandidates, &dragged->base))
      return 0;
    if (m->onDragOver != nullptr)
      m->onDragOver(client, mask == 0x80000 ? 1 : mask == 0x100000 ? 2 : 4, &dragged->base);
    return 1;
  }
  // Covers what matches no single case, including a mask with several bits set.
  default: return IControlBaseClass_onEventhandler(recordData, source, event);
  }
  // Reached only by the mouse cases, which leave the switch with a code set; the other cases
  // return inside it.
  position(&p);
  if (m->onMouse != nullptr) m->onMouse(client, mouse, &p);
  return 1;
}
