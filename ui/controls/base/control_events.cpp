// Control events: the event-target list, registration and removal, dispatch
// and the base entries of the UI-event pipeline.
#include "ui/controls/base/control.h"

#include "libraries/platform/memory/pal_mem.h"
#include "ui/model/ui_event_kelda.h"

void UIControl_EventsTargetItem_addRef(UIControl_EventsTargetItem *e) {
  if (e)
    e->refCount++;
}

void UIControl_EventsTargetItem_releaseRef(UIControl_EventsTargetItem *e) {
  while (e && --e->refCount <= 0) {
    UIControl_EventsTargetItem *next = e->holdsNext ? e->next : nullptr;
    e->holdsNext = 0;
    e->refCount = 0;
    if (e->allocated)
      Pal_Mem_free(e);
    e = next;
  }
}

static UIControl_EventsTargetItem *findTarget(UIControl_Control *c,
                                              const UIControl_EventTarget *t) {
  for (UIControl_EventsTargetItem *e = c->eventTargets; e; e = e->next)
    if (e->user == t->user && (!t->handler || e->handler == t->handler))
      return e;
  return nullptr;
}

static void recomputeMasks(UIControl_Control *c) {
  c->eventTypeMask = c->eventSubMask = 0;
  for (UIControl_EventsTargetItem *e = c->eventTargets; e; e = e->next) {
    c->eventTypeMask |= e->typeMask;
    c->eventSubMask |= e->subMask;
  }
}

// Takes the entry out of the list and drops the list's reference. An entry
// that a dispatch still holds keeps its successor alive until it goes.
static void unlinkTarget(UIControl_Control *c, UIControl_EventsTargetItem *e) {
  UIControl_EventsTargetItem **p = &c->eventTargets;
  while (*p && *p != e)
    p = &(*p)->next;
  if (!*p)
    return;
  *p = e->next;
  e->unlinked = 1;
  if (e->refCount > 1 && e->next) {
    UIControl_EventsTargetItem_addRef(e->next);
    e->holdsNext = 1;
  }
  UIControl_EventsTargetItem_releaseRef(e);
}

int UIControl_Control_setEventTarget(UIControl_Control *c, const UIControl_EventTarget *t,
                                     int add) {
  if (!c || !t)
    return 8;
  UIControl_EventsTargetItem *e = findTarget(c, t);
  if (!add) {
    if (!e)
      return 0;
    if (t->typeMask == UIControl_Event_AllTypes && t->subMask == 0) {
      unlinkTarget(c, e);
    } else {
      e->typeMask &= ~t->typeMask;
      e->subMask &= ~t->subMask;
    }
    recomputeMasks(c);
    return 0;
  }
  if (e) {
    e->handler = t->handler;
    e->typeMask |= t->typeMask;
    e->subMask |= t->subMask;
    c->eventTypeMask |= t->typeMask;
    c->eventSubMask |= t->subMask;
    return 0;
  }
  // The entry inside the record serves while no dispatch still holds it.
  if (!c->eventTargets && c->embeddedTarget.refCount == 0) {
    e = &c->embeddedTarget;
  } else {
    e = (UIControl_EventsTargetItem *)Pal_Mem_calloc(1, sizeof(UIControl_EventsTargetItem));
    if (!e)
      return 1;
    e->allocated = 1;
  }
  e->user = t->user;
  e->classMask = t->classMask;
  e->typeMask = t->typeMask;
  e->subMask = t->subMask;
  e->handler = t->handler;
  e->refCount = 1;
  e->next = nullptr;
  e->unlinked = 0;
  e->holdsNext = 0;
  UIControl_EventsTargetItem **p = &c->eventTargets;
  while (*p)
    p = &(*p)->next;
  *p = e;
  c->eventTypeMask |= e->typeMask;
  c->eventSubMask |= e->subMask;
  return 0;
}

void UIControl_Control_Internal_freeEventTargets(UIControl_Control *c) {
  while (c->eventTargets)
    unlinkTarget(c, c->eventTargets);
  c->eventTypeMask = c->eventSubMask = 0;
}

uint32_t UIControl_Control_fireEvent(UIControl_Control *c, const UIControl_Event *event) {
  if (!c || !event || !c->eventTargets)
    return 0;
  uint32_t result = 0;
  UIControl_EventsTargetItem *e = c->eventTargets;
  UIControl_EventsTargetItem_addRef(e);
  while (e) {
    // The successor is held across the call: a handler may remove it.
    UIControl_EventsTargetItem *next = e->next;
    UIControl_EventsTargetItem_addRef(next);
    if (!e->unlinked && e->handler && !(event->cls & ~e->classMask) &&
        !(event->type & ~e->typeMask) && !(event->sub & ~e->subMask))
      result |= e->handler(e->user, c, event);
    UIControl_EventsTargetItem_releaseRef(e);
    e = next;
  }
  return result;
}

uint32_t UIControl_Control_Internal_fire(UIControl_Control *c, uint32_t cls, uint32_t type,
                                         uint32_t sub, intptr_t d0, intptr_t d1, intptr_t d2,
                                         intptr_t d3) {
  UIControl_Event e = {cls, type, sub, {d0, d1, d2, d3, 0, 0, 0}};
  return UIControl_Control_fireEvent(c, &e);
}

int UIControl_Control_processUIEvent(UIControl_Control *c, const UIControl_UIEvent *event,
                                     int phase) {
  if (!c || !event || !(c->flags & UIControl_Flag_Enabled))
    return 0;
  if (event->kind == UIControl_UIEvent_Pointer && event->data[0] >= 0x8001 &&
      event->data[0] <= 0xFFFF && !(c->flags & UIControl_Flag_HighPointers))
    return 0;
  return c->object.vtable->control.processUIEvent(c, event, phase);
}

int UIControl_Control_isClickable(UIControl_Control *c) {
  if (!c || !(c->flags & UIControl_Flag_Enabled))
    return 0;
  for (UIControl_EventsTargetItem *e = c->eventTargets; e; e = e->next)
    if (e->typeMask & UIControl_Event_Click)
      return 1;
  return 0;
}

int UIControl_Control_Internal_processUIEvent(UIControl_Control *, const UIControl_UIEvent *,
                                              int) {
  return 0;
}

uint32_t UIControl_Control_Internal_onEventhandler(UIControl_Control *c, UIControl_Control *,
                                                   const UIControl_Event *event) {
  if (!c->object.parent)
    return 0;
  return UIControl_Control_fireEvent(c, event);
}

void UIControl_Control_Internal_mapUIEvent(UIControl_Control *, const UIControl_UIEvent *,
                                           UIControl_Action *action) {
  action->code = 0;
}

int UIControl_Control_Internal_processAction(UIControl_Control *, const UIControl_Action *action,
                                             int phase) {
  if (action->code == 0xFF && phase == 1)
    return 1;
  return action->code == 0xFE && phase != 1;
}

int32_t UIControl_keyFromUIKey(int32_t key) {
  switch (key) {
  case UIKey_Up:
    return UIKey_CtlUp;
  case UIKey_Down:
    return UIKey_CtlDown;
  case UIKey_Left:
    return UIKey_CtlLeft;
  case UIKey_Right:
    return UIKey_CtlRight;
  default:
    return key;
  }
}
