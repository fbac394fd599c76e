/*
 * Builds an event sink that turns a panel's method calls into direct calls of plain callbacks.
 * EventClass_createPanelEvent allocates the sink and its method table as one block, fills the
 * slots with the handlers defined here and copies the callbacks. A forwarding handler passes the
 * stored receiver and value ahead of the event's own arguments. The handlers answer 0 whether or
 * not a callback ran.
 */
#include "ui/component/panel_event.h"

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

// Valid because the handlers using it are installed only in the table of a PanelEventClass.
PanelEventClass *P(IControlEventClass *s) { return (PanelEventClass *)s; }

uintptr_t onFocus(IControlEventClass *e, int32_t gained) {
  PanelEventClass *s = P(e);
  if (s->callbacks.focus != nullptr) s->callbacks.focus(s->receiver, s->value, gained);
  return 0;
}
uintptr_t onMouse(IControlEventClass *e, int32_t kind, const ControlEvent_Pointer *pointer) {
  PanelEventClass *s = P(e);
  // Only kind 1 is passed on; other kinds are dropped. The cast removes const because the callback
  // type takes a plain void pointer.
  if (kind == 1 && s->callbacks.mouse != nullptr) s->callbacks.mouse(s->receiver, s->value, (void *)pointer);
  return 0;
}
uintptr_t onGesture(IControlEventClass *e, int32_t gesture, uint8_t value2) {
  PanelEventClass *s = P(e);
  if (s->callbacks.gesture != nullptr) s->callbacks.gesture(s->receiver, s->value, gesture, value2);
  return 0;
}
uintptr_t onShow(IControlEventClass *e) {
  PanelEventClass *s = P(e);
  if (s->callbacks.show != nullptr) s->callbacks.show(s->receiver, s->value);
  return 0;
}
uintptr_t onHide(IControlEventClass *e) {
  PanelEventClass *s = P(e);
  if (s->callbacks.hide != nullptr) s->callbacks.hide(s->receiver, s->value);
  return 0;
}
// The events the sink does not take.
uintptr_t onKey(IControlEventClass *, int32_t, int32_t, uintptr_t) { return 0; }
uintptr_t onPointer(IControlEventClass *, const ControlEvent_Pointer *) { return 0; }
uintptr_t onDrag(IControlEventClass *, int32_t) { return 0; }
uintptr_t onDragOver(IControlEventClass *, int32_t, IUnknownBaseClass *) { return 0; }
uintptr_t onDragChild(IControlEventClass *, int32_t, IUnknownBaseClass *, int32_t) { return 0; }
uintptr_t onDragOverChild(IControlEventClass *, int32_t, IUnknownBaseClass *, int32_t, IUnknownBaseClass *) {
  return 0;
}

// The sink comes first, so its address is also that of the block, and one free covers the table
// too.
struct Block {
  PanelEventClass sink;
  PanelEvent_Methods table;
};

} // namespace

PanelEventClass *EventClass_createPanelEvent(Kelda_Context *ctx, void *receiver, void *value,
                                             const PanelEvent_Callbacks *callbacks) {
  Block *b = (Block *)Pal_Mem_calloc(1, sizeof *b);
  if (b == nullptr) {
    Error_setIgnoreErrOom();
    return nullptr;
  }
  PanelEvent_Methods *t = &b->table;
  IUnknownBaseClass_fillMethods(&t->base.unknown);
  t->base.onFocus = onFocus;
  t->base.onMouse = onMouse;
  t->base.onGesture = onGesture;
  t->base.onKey = onKey;
  t->base.onRollover = onPointer;
  t->base.onRollout = onPointer;
  t->base.onDrag = onDrag;
  t->base.onDragOver = onDragOver;
  t->onShow = onShow;
  t->onHide = onHide;
  t->onDragChild = onDragChild;
  t->onDragOverChild = onDragOverChild;
  PanelEventClass *s = &b->sink;
  s->base.methodTable = &t->base.unknown;
  // Three IUnknown slots, eight control events and four panel events.
  s->base.methodCount = 15;
  s->base.refCount = 1;
  s->base.interfaceId = PanelEvent_ID;
  s->base.context = ctx;
  // A null context skips the mutex but still yields a sink.
  if (ctx != nullptr && Pal_Thread_mutexInit(ctx, &s->base.mutex) != 0) {
    Pal_Mem_free(b);
    Error_setIgnoreErrOom();
    return nullptr;
  }
  s->receiver = receiver;
  s->value = value;
  // With no callbacks the zeroed fields stay null, and the handlers test for that.
  if (callbacks != nullptr) s->callbacks = *callbacks;
  return s;
}
