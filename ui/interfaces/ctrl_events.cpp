// Event handlers attached to a control (one record per handler object, each
// an event target of the implementation) and the delivery of UI events.
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/collection.h"
#include "ui/component/comp_lock.h"
#include "ui/component/control_calls.h"
#include "ui/component/ui_events.h"
#include "ui/controls/base/control.h"
#include "ui/interfaces/ctrl_base.h"

namespace {

// Keeps the event handlers attached to a control and routes UI events to the control's
// implementation. A control's list holds one record per handler object, and the record's address
// also identifies the matching event target in the implementation, so the two must be added and
// removed together. Registration creates the list and record on demand and rolls back what it
// created if a step fails; deregistration narrows a record's events or destroys the record. Event
// delivery translates a UIEvent into the implementation's form and remembers which control took a
// key press, so that repeats and the release reach the same one.
Kelda_Context *contextOf(IControlBaseClass *o) { return o != nullptr ? o->base.context : nullptr; }

IErrorClass *err(IControlBaseClass *o, int code) {
  return code == 0 ? nullptr : IError_createError(contextOf(o), code);
}

// Sets the low 23 bits. Together with a high mask of 0 it is treated as a request to remove the
// whole registration rather than selected events.
enum { AllEvents = 0x7FFFFF };

// Removes the record's whole target from its control.
void removeTarget(IControlBase_EventHandler *r) {
  UIControl_Control *c = GetControlImpl(r->control);
  if (c == nullptr) return;
  // The record pointer identifies the target, and no callback is needed for removal, which the
  // final 0 in the call below selects.
  UIControl_EventTarget target = {r, 1, AllEvents, 0, nullptr};
  if (UIControl_Control_setEventTarget(c, &target, 0) == Error_OutOfMemory) Error_setIgnoreErrOom();
}

// Undoes the handler reference and the attached data, but leaves the implementation's target
// alone. It therefore suits records whose target was refused or has already been removed.
void freeRecord(IControlBase_EventHandler *r) {
  IUnknown_release(r->handler);
  if (r->dataDestroy != nullptr) r->dataDestroy(r->data);
  Pal_Mem_free(r);
}

} // namespace

// Compares by identity: the same handler object must be passed to find its record again.
int matchEventHandler(void *record, void *handler) {
  return record != nullptr && ((IControlBase_EventHandler *)record)->handler == handler;
}

IControlBase_EventHandler *getEventHandler(IControlBaseClass *o, IUnknownBaseClass *handler) {
  if (o == nullptr || o->data.eventHandlers == nullptr || handler == nullptr) return nullptr;
  int n = Collection_getCount(o->data.eventHandlers);
  for (int i = 0; i < n; i++) {
    void *r = Collection_get(o->data.eventHandlers, i);
    if (matchEventHandler(r, handler)) return (IControlBase_EventHandler *)r;
  }
  return nullptr;
}

int destroyEventHandler(void *record, void *) {
  IControlBase_EventHandler *r = (IControlBase_EventHandler *)record;
  if (r == nullptr) return 1;
  // The target goes first because it refers to the record; freeing the record earlier would leave
  // the control with a dangling pointer.
  removeTarget(r);
  freeRecord(r);
  return 1;
}

void removeEventHandlers(IControlBaseClass *o) {
  if (o == nullptr || o->data.eventHandlers == nullptr) return;
  Collection *list = o->data.eventHandlers;
  // The list is detached before its records are destroyed, so a handler release or data destructor
  // that calls back into this control finds no half-destroyed list.
  o->data.eventHandlers = nullptr;
  Collection_foreach(list, destroyEventHandler, nullptr);
  Collection_destroy(list);
}

IErrorClass *IControlBaseClass_registerEventHandlerCommon(IControlBaseClass *o, uint32_t classBits, uint32_t maskLow,
                                                          uint32_t maskHigh, IUnknownBaseClass *handler,
                                                          IControlBase_EventCallback callback) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr) return err(o, Error_BadArgument);
  // Registering for nothing means deregistering. With both masks 0 the handler is removed
  // completely, or all handlers if it is null. With a null handler and masks 0x7FFFFF and 0 all
  // handlers go as well, whereas masks 5 and 0 end in a bad-argument error.
  if ((maskLow == 0 && maskHigh == 0) || handler == nullptr) {
    if (maskLow == 0 && maskHigh == 0) return IControlBaseClass_deregisterEventHandler(o, 0, AllEvents, 0, handler);
    return IControlBaseClass_deregisterEventHandler(o, 0, maskLow, maskHigh, handler);
  }
  // Record what this call created, so that a later failure undoes that much and leaves earlier
  // registrations in place.
  bool newList = false, newRecord = false;
  if (o->data.eventHandlers == nullptr) {
    if ((o->data.eventHandlers = Collection_create(o->base.context)) == nullptr)
      return err(o, Error_OutOfMemory);
    newList = true;
  }
  // A handler that is already registered keeps its record and data; the call then just passes the
  // new masks to the implementation.
  IControlBase_EventHandler *r = getEventHandler(o, handler);
  if (r == nullptr) {
    r = (IControlBase_EventHandler *)Pal_Mem_calloc(1, sizeof(IControlBase_EventHandler));
    int code = Error_OutOfMemory;
    if (r != nullptr) {
      r->control = o;
      r->handler = handler;
      // Taken before the record is added, because freeRecord releases it again if the addition
      // fails.
      handler->methodTable->addRef(handler);
      code = Collection_add(o->data.eventHandlers, r);
      if (code != 0) {
        freeRecord(r);
        r = nullptr;
      }
    }
    if (r == nullptr) {
      // A list made for this record alone is removed again, since a null list is how the code
      // marks a control without handlers.
      if (newList) {
        Collection_destroy(o->data.eventHandlers);
        o->data.eventHandlers = nullptr;
      }
      return err(o, code);
    }
    newRecord = true;
  }
  UIControl_EventTarget target = {r, classBits, maskLow, maskHigh, callback};
  int code = UIControl_Control_setEventTarget(c, &target, 1);
  if (code == 0) return nullptr;
  // An existing record stays in the list when the implementation refuses the new masks, as its
  // earlier registration may still be in force.
  if (newRecord) {
    Collection_remove(o->data.eventHandlers, r);
    freeRecord(r);
  }
  if (newList) {
    Collection_destroy(o->data.eventHandlers);
    o->data.eventHandlers = nullptr;
  }
  return err(o, code);
}

IErrorClass *IControlBaseClass_deregisterEventHandlerCommon(IControlBaseClass *o, uint32_t classBits, uint32_t maskLow,
                                                            uint32_t maskHigh, IUnknownBaseClass *handler) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr) return err(o, Error_BadArgument);
  bool all = maskLow == AllEvents && maskHigh == 0;
  if (handler == nullptr) {
    // Without a handler the request must cover everything: both masks 0, or the all-events pair.
    // Removing selected events from unnamed handlers is refused.
    if (!all && (maskLow != 0 || maskHigh != 0)) return err(o, Error_BadArgument);
    removeEventHandlers(o);
    return nullptr;
  }
  if (maskLow == 0 && maskHigh == 0) return err(o, Error_BadArgument);
  IControlBase_EventHandler *r = getEventHandler(o, handler);
  // Deregistering a handler that was not registered counts as success.
  if (r == nullptr) return nullptr;
  if (all) {
    // The record leaves the list before it is destroyed, so the list does not hold a freed
    // pointer.
    Collection_remove(o->data.eventHandlers, r);
    destroyEventHandler(r, nullptr);
    if (Collection_getCount(o->data.eventHandlers) == 0) {
      Collection_destroy(o->data.eventHandlers);
      o->data.eventHandlers = nullptr;
    }
    return nullptr;
  }
  // A partial removal changes the target's masks while the record stays, along with its handler
  // reference and data, even if no events remain.
  UIControl_EventTarget target = {r, classBits, maskLow, maskHigh, nullptr};
  return err(o, UIControl_Control_setEventTarget(c, &target, 0));
}

IErrorClass *IControlBaseClass_registerEventHandler(IControlBaseClass *o, intptr_t, uint32_t maskLow,
                                                    uint32_t maskHigh, IUnknownBaseClass *handler) {
  return IControlBaseClass_registerEventHandlerCommon(o, 1, maskLow, maskHigh, handler,
                                                      IControlBaseClass_onEventhandler);
}

IErrorClass *IControlBaseClass_deregisterEventHandler(IControlBaseClass *o, intptr_t, uint32_t maskLow,
                                                      uint32_t maskHigh, IUnknownBaseClass *handler) {
  return IControlBaseClass_deregisterEventHandlerCommon(o, 1, maskLow, maskHigh, handler);
}

uint32_t IControlBaseClass_onEventhandler(void *, UIControl_Control *, const UIControl_Event *) { return 0; }

IErrorClass *IControlBaseClass_setEventHandlerData(IControlBaseClass *o, IUnknownBaseClass *handler, intptr_t data,
                                                   IControlBase_HandlerDataDestroyFn destroy) {
  IControlBase_EventHandler *r = getEventHandler(o, handler);
  if (r == nullptr) return err(o, Error_BadArgument);
  // Passing the same data again changes just the destroy function. Destroying the old value here
  // would invalidate data the caller wants to keep.
  if (data != r->data) {
    if (r->dataDestroy != nullptr) r->dataDestroy(r->data);
    r->data = data;
  }
  r->dataDestroy = destroy;
  return nullptr;
}

intptr_t IControlBaseClass_getEventHandlerData(IControlBaseClass *o, IUnknownBaseClass *handler) {
  IControlBase_EventHandler *r = getEventHandler(o, handler);
  // A result of 0 can mean either that the handler has no record or that its data is 0.
  return r != nullptr ? r->data : 0;
}

/* ---- UI events ----------------------------------------------------------------------------- */

int IControlBase_isControl(IUnknownBaseClass *object) {
  if (object == nullptr || object->methodTable == nullptr || object->methodTable->queryInterface == nullptr) return 0;
  IUnknownBaseClass *q = object->methodTable->queryInterface(object, IControlBaseClass_ID);
  if (q == nullptr) return 0;
  // The query was a test, so the reference it returned is given back at once.
  IUnknown_release(q);
  return 1;
}

int IControlBase_processUIEvent(IUnknownBaseClass *object, const UIEvent *event) {
  // An object that is not a control of this kind handles the event through its own method slot,
  // and an empty slot counts as not handled.
  if (object != nullptr && !IControlBase_isControl(object)) {
    IControl_ProcessUIEventFn fn = (IControl_ProcessUIEventFn)ControlCalls_slot(object, IControlBase_Slot_processUIEvent);
    return fn != nullptr ? fn(object, event) : 0;
  }
  IControlBaseClass *o = (IControlBaseClass *)object;
  UIControl_Control *c = GetControlImpl(o);
  // A disabled control reports the event as not handled, before any key tracking takes place.
  if (c == nullptr || event == nullptr || !UIControl_Control_getEnabled(c)) return 0;
  UIControl_UIEvent e = {};
  if (event->type != UIEvent_Key) {
    e.kind = event->type;
    if (event->type == UIEvent_Pointer) {
      // words: x, y, phase, pointer id.
      e.type = event->words[2];
      e.data[0] = event->words[3];
      e.data[1] = event->words[0];
      e.data[2] = event->words[1];
      e.data[3] = (intptr_t)event->time;
    } else if (event->type == UIEvent_Text) {
      // The text travels as a pointer, not a copy, so it has to stay valid throughout the call
      // below.
      e.data[0] = (intptr_t)event->text;
    } else {
      for (int i = 0; i < 4; i++) e.data[i] = event->words[i];
    }
    return UIControl_Control_processUIEvent(c, &e, 2);
  }
  // Keys: words are the code, pressed (1 press, 0 release) and a repeat word.
  int32_t key = event->words[0];
  bool press = event->words[1] != 0;
  // Words 65, 1, 0 are a first press of key 65; 65, 1, 1 is a repeat and 65, 0, 0 the release. A
  // first press picks the receiving control, and the others look it up.
  bool firstPress = press && event->words[2] == 0;
  e.kind = UIControl_UIEvent_Key;
  e.type = press ? 0 : 1;
  e.data[0] = key;
  e.data[1] = event->words[2];
  UIControlContext *uc = c->context;
  UIControl_Control *target = nullptr;
  if (firstPress) {
    UIControlContext_setKeyDownControl(uc, key, c);
    target = c;
    // Matches the reference that the lookup in the other branch yields, so the single destroy at
    // the end fits both. It also keeps the target alive if handling the event removes the control.
    UIControl_Object_addRef(&c->object);
  } else {
    target = UIControlContext_getKeyDownControl(uc, key);
    // No control is on record for this key, so a repeat or release without a handled press is
    // dropped.
    if (target == nullptr) return 0;
  }
  int handled = UIControl_Control_processUIEvent(target, &e, 2);
  // The record is cleared on release and also when a press goes unhandled. After an unhandled
  // first press, the repeats and the release find no target and return 0.
  if (!press || !handled) UIControlContext_setKeyDownControl(uc, key, nullptr);
  UIControl_Object_destroy(&target->object);
  return handled;
}
