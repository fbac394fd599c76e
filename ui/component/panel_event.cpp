#include "ui/component/panel_event.h"

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

void onFocus(PanelEventClass *s, int gained) {
  if (s->callbacks.focus != nullptr) s->callbacks.focus(s->receiver, s->value, gained);
}
void onMouse(PanelEventClass *s, int kind, void *pointer) {
  if (kind == 1 && s->callbacks.mouse != nullptr) s->callbacks.mouse(s->receiver, s->value, pointer);
}
void onGesture(PanelEventClass *s, int gesture, int value2) {
  if (s->callbacks.gesture != nullptr) s->callbacks.gesture(s->receiver, s->value, gesture, value2);
}
void onShow(PanelEventClass *s) {
  if (s->callbacks.show != nullptr) s->callbacks.show(s->receiver, s->value);
}
void onHide(PanelEventClass *s) {
  if (s->callbacks.hide != nullptr) s->callbacks.hide(s->receiver, s->value);
}
int unused(PanelEventClass *) { return 0; }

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
  IUnknownBaseClass_fillMethods(&t->unknown);
  t->onFocus = onFocus;
  t->onMouse = onMouse;
  t->onGesture = onGesture;
  for (PanelEvent_UnusedFn &f : t->unused6) f = unused;
  t->onShow = onShow;
  t->onHide = onHide;
  for (PanelEvent_UnusedFn &f : t->unused13) f = unused;
  PanelEventClass *s = &b->sink;
  s->base.methodTable = &t->unknown;
  s->base.methodCount = 15;
  s->base.refCount = 1;
  s->base.interfaceId = PanelEvent_ID;
  s->base.context = ctx;
  if (ctx != nullptr && Pal_Thread_mutexInit(ctx, &s->base.mutex) != 0) {
    Pal_Mem_free(b);
    Error_setIgnoreErrOom();
    return nullptr;
  }
  s->receiver = receiver;
  s->value = value;
  if (callbacks != nullptr) s->callbacks = *callbacks;
  return s;
}
