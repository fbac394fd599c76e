// Event handlers attached to a control (one record per handler object, each
// an event target of the implementation) and the delivery of UI events.
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/collection.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ui_events.h"
#include "ui/controls/control.h"
#include "ui/interfaces/ctrl_base.h"

namespace {

Kelda_Context *contextOf(IControlBaseClass *o) { return o != nullptr ? o->base.context : nullptr; }

IErrorClass *err(IControlBaseClass *o, int code) {
  return code == 0 ? nullptr : IError_createError(contextOf(o), code);
}

enum { AllEvents = 0x7FFFFF };

// Removes the record's whole target from its control.
void removeTarget(IControlBase_EventHandler *r) {
  UIControl_Control *c = GetControlImpl(r->control);
  if (c == nullptr) return;
  UIControl_EventTarget target = {r, 1, AllEvents, 0, nullptr};
  if (UIControl_Control_setEventTarget(c, &target, 0) == Error_OutOfMemory) Error_setIgnoreErrOom();
}

void freeRecord(IControlBase_EventHandler *r) {
  IUnknown_release(r->handler);
  if (r->dataDestroy != nullptr) r->dataDestroy(r->data);
  Pal_Mem_free(r);
}

} // namespace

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
  removeTarget(r);
  freeRecord(r);
  return 1;
}

void removeEventHandlers(IControlBaseClass *o) {
  if (o == nullptr || o->data.eventHandlers == nullptr) return;
  Collection *list = o->data.eventHandlers;
  o->data.eventHandlers = nullptr;
  Collection_foreach(list, destroyEventHandler, nullptr);
  Collection_destroy(list);
}

IErrorClass *IControlBaseClass_registerEventHandlerCommon(IControlBaseClass *o, uint32_t classBits, uint32_t maskLow,
                                                          uint32_t maskHigh, IUnknownBaseClass *handler,
                                                          IControlBase_EventCallback callback) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr) return err(o, Error_BadArgument);
  if ((maskLow == 0 && maskHigh == 0) || handler == nullptr) {
    if (maskLow == 0 && maskHigh == 0) return IControlBaseClass_deregisterEventHandler(o, 0, AllEvents, 0, handler);
    return IControlBaseClass_deregisterEventHandler(o, 0, maskLow, maskHigh, handler);
  }
  bool newList = false, newRecord = false;
  if (o->data.eventHandlers == nullptr) {
    if ((o->data.eventHandlers = Collection_create(o->base.context)) == nullptr)
      return err(o, Error_OutOfMemory);
    newList = true;
  }
  IControlBase_EventHandler *r = getEventHandler(o, handler);
  if (r == nullptr) {
    r = (IControlBase_EventHandler *)Pal_Mem_calloc(1, sizeof(IControlBase_EventHandler));
    int code = Error_OutOfMemory;
    if (r != nullptr) {
      r->control = o;
      r->handler = handler;
      handler->methodTable->addRef(handler);
      code = Collection_add(o->data.eventHandlers, r);
      if (code != 0) {
        freeRecord(r);
        r = nullptr;
      }
    }
    if (r == nullptr) {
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
    if (!all && (maskLow != 0 || maskHigh != 0)) return err(o, Error_BadArgument);
    removeEventHandlers(o);
    return nullptr;
  }
  if (maskLow == 0 && maskHigh == 0) return err(o, Error_BadArgument);
  IControlBase_EventHandler *r = getEventHandler(o, handler);
  if (r == nullptr) return nullptr;
  if (all) {
    Collection_remove(o->data.eventHandlers, r);
    destroyEventHandler(r, nullptr);
    if (Collection_getCount(o->data.eventHandlers) == 0) {
      Collection_destroy(o->data.eventHandlers);
      o->data.eventHandlers = nullptr;
    }
    return nullptr;
  }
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
  if (data != r->data) {
    if (r->dataDestroy != nullptr) r->dataDestroy(r->data);
    r->data = data;
  }
  r->dataDestroy = destroy;
  return nullptr;
}

intptr_t IControlBaseClass_getEventHandlerData(IControlBaseClass *o, IUnknownBaseClass *handler) {
  IControlBase_EventHandler *r = getEventHandler(o, handler);
  return r != nullptr ? r->data : 0;
}

