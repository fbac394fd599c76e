/*
 * Builds the component that routes input events to sinks registered by other components, and
 * builds those sinks. Each slot holds one plain pointer, and a later registration for the same
 * type replaces the earlier one. An event goes from IUIEventComponent_processUIEvent, which picks
 * the slot by type, through IUIEventComponent_sendEvent to the function in the sink's method
 * table, and the result travels back to the sender. A sink must be removed with type 0 before it
 * is freed.
 */
#include "ui/component/ui_events.h"

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/component_util.h"
#include "ui/component/ierror.h"

namespace {

// Three slots of the base interface, five filled through component, and the two event methods. The
// count must grow with the table.
const int ComponentSlots = 10;

char *getName(IUnknownBaseClass *o) {
  return o != nullptr ? Component_strdup(((IUIEventComponentClass *)o)->name) : nullptr;
}
InterfaceID getID(IUnknownBaseClass *) { return IUIEventComponentClass_ID; }

void destroy(IUnknownBaseClass *o) { Pal_Mem_free(((IUIEventComponentClass *)o)->name); }

void fill(void *table) {
  IUIEventComponent_Methods *t = (IUIEventComponent_Methods *)table;
  IUnknownBaseClass_fillMethods(&t->component.unknown);
  t->component.getName = getName;
  t->component.getID = getID;
  t->component.initialise = IComponent_initialiseNothing;
  t->component.save = IComponent_nothing;
  t->component.restore = IComponent_nothing;
  t->registerForEvents = IUIEventComponent_registerForEvents;
  t->processUIEvent = IUIEventComponent_processUIEvent;
}

// Answers 1, which means consumed, so a registered sink without a function of its own swallows its
// events.
int consumeNothing(IUIEventHandlerClass *, const UIEvent *) { return 1; }

} // namespace

int UIEventsComponent_create(Kelda_Context *ctx, IUIEventComponentClass **out) {
  if (out == nullptr) return Error_BadArgument;
  *out = nullptr;
  if (ctx == nullptr) return Error_BadArgument;
  IUIEventComponentClass *c = (IUIEventComponentClass *)IUnknownBaseClass_new(
      ctx, sizeof(IUIEventComponentClass), IUIEventComponentClass_ID, ComponentSlots, fill, destroy);
  if (c == nullptr) return Error_OutOfMemory;
  c->name = Component_strdup("UI_Event Component");
  if (c->name == nullptr) {
    IUnknownBaseClass_release(&c->base);
    return Error_OutOfMemory;
  }
  *out = c;
  return 0;
}

IErrorClass *IUIEventComponent_registerForEvents(IUIEventComponentClass *c, int type,
                                                 IUIEventHandlerClass *sink) {
  if (c == nullptr || sink == nullptr)
    return IError_createError(c != nullptr ? c->base.context : nullptr, Error_BadArgument);
  switch (type) {
  case 0: {
    IUIEventHandlerClass **slots[] = {&c->keyHandler, &c->pointerHandler, &c->textHandler,
                                      &c->handler8, &c->handler63};
    // Empties just the slots that still hold this sink. If it took types 1 and 2 and another sink
    // later took type 2, only keyHandler is cleared.
    for (IUIEventHandlerClass **slot : slots)
      if (*slot == sink) *slot = nullptr;
    break;
  }
  case UIEvent_Key: c->keyHandler = sink; break;
  case UIEvent_Pointer: c->pointerHandler = sink; break;
  case UIEvent_Kept8: c->handler8 = sink; break;
  case UIEvent_Text: c->textHandler = sink; break;
  case UIEvent_Kept63: c->handler63 = sink; break;
  default: break;
  }
  return nullptr;
}

int IUIEventComponent_processUIEvent(IUIEventComponentClass *c, const UIEvent *event) {
  if (c == nullptr || event == nullptr) return 0;
  switch (event->type) {
  case UIEvent_Key: return IUIEventComponent_sendEvent(&c->keyHandler, event);
  case UIEvent_Pointer: return IUIEventComponent_sendEvent(&c->pointerHandler, event);
  case UIEvent_Text: return IUIEventComponent_sendEvent(&c->textHandler, event);
  default: return 0;
  }
}

// Takes the slot's address, so a null address and an empty slot both give 0. The slot is not read
// again once the handler starts, so a handler may change registrations while it runs.
int IUIEventComponent_sendEvent(IUIEventHandlerClass **cell, const UIEvent *event) {
  if (cell == nullptr || *cell == nullptr) return 0;
  IUIEventHandlerClass *sink = *cell;
  IUIEventHandler_Methods *t = (IUIEventHandler_Methods *)sink->sink.base.methodTable;
  return t->processUIEvent != nullptr ? t->processUIEvent(sink, event) : 0;
}

IUIEventHandlerClass *IUIEventHandlerClass_create(Kelda_Context *ctx, InterfaceID ownerId,
                                                  IUnknownBaseClass *owner) {
  IUnknownSink *s = IUnknownSink_new(ctx, sizeof(IUIEventHandlerClass), IUIEventHandlerClass_ID, 4,
                                     nullptr, owner, ownerId);
  if (s == nullptr) return nullptr;
  ((IUIEventHandler_Methods *)s->base.methodTable)->processUIEvent = consumeNothing;
  return (IUIEventHandlerClass *)s;
}

// A null fn puts consumeNothing back: the sink goes on answering 1. To stop it taking events,
// unregister it instead.
void IUIEventHandler_setProcess(IUIEventHandlerClass *sink, IUIEventHandler_ProcessFn fn) {
  if (sink != nullptr)
    ((IUIEventHandler_Methods *)sink->sink.base.methodTable)->processUIEvent =
        fn != nullptr ? fn : consumeNothing;
}
