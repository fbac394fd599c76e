// Control handles: application handlers, key filters and drag partners.
#include <stddef.h>

#include "libraries/strings/containers/collection.h"
#include "ui/component/event_classes.h"
#include "ui/component/ue2/ue2_client_context.h"
#include "ui/ue2/base/ue2_control_internal.h"
#include "ui/ue2/panels/ue2_panel.h"

using namespace ue2control;

namespace {

uint32_t maskOf(uint32_t kinds, const uint32_t (*table)[2], int n) {
  uint32_t mask = 0;
  for (int i = 0; i < n; i++)
    if (kinds & table[i][0]) mask |= table[i][1];
  return mask;
}

const uint32_t MouseKinds[][2] = {{0x1, 0x20}, {0x2, 0x40},  {0x4, 0x4},   {0x8, 0x10},  {0x10, 0x8},
                                  {0x20, 0x400}, {0x40, 0x80}, {0x80, 0x100}, {0x100, 0x200}};
const uint32_t DragKinds[][2] = {{0x1, 0x10000}, {0x2, 0x20000}, {0x4, 0x40000}, {0x8, 0x400000}};
const uint32_t DragOverKinds[][2] = {{0x1, 0x80000}, {0x2, 0x100000}, {0x4, 0x200000}};

// The handle operations the event sinks reach through the client.
static_assert(offsetof(UE2Control, clientContext) == 0, "the event sinks read a handle's client first");
void *findHandle(Collection *handles, IUnknownBaseClass *object) {
  return UE2Control_findCtrlInCollection(handles, object);
}
void *handleOf(void *application, IUnknownBaseClass *object) {
  return UE2Control_fromInterface((UE2Application *)application, object);
}
void addRefHandle(void *h) { UE2Control_addRef((UE2Control *)h); }
void destroyHandle(void *h) { UE2Control_destroy((UE2Control *)h); }
void markMadeForEvent(void *h) { UE2Control_setStatus((UE2Control *)h, UE2Control_MadeForEvent); }
int madeForEvent(void *h) { return (UE2Control_getStatus((UE2Control *)h) & UE2Control_MadeForEvent) != 0; }
Collection *childrenOf(void *container) { return ((UE2Panel *)container)->childList; }
Collection *dragTargetsOf(void *h) { return ((UE2Control *)h)->dragTargets; }

const UE2Client_HandleOps HandleOps = {
    .findInCollection = findHandle,
    .fromInterface = handleOf,
    .addRef = addRefHandle,
    .destroy = destroyHandle,
    .markMadeForEvent = markMadeForEvent,
    .madeForEvent = madeForEvent,
    .children = childrenOf,
    .dragTargets = dragTargetsOf,
};

UE2Error *addTo(UE2Control *h, Collection **list, UE2Control *item) {
  if (*list == nullptr) {
    *list = Collection_create(engine(h));
    if (*list == nullptr) return UE2Error_createOutOfMemory(h->clientContext);
  }
  return convertToUE2Error(h->clientContext, Collection_add(*list, item));
}

void removeFrom(Collection *list, UE2Control *item) {
  if (list != nullptr) Collection_remove(list, item);
}

} // namespace

const UE2Client_HandleOps *UE2Control_handleOps(void) { return &HandleOps; }

uint32_t UE2Control_mouseMask(uint32_t kinds) { return maskOf(kinds, MouseKinds, 9); }
uint32_t UE2Control_dragMask(uint32_t kinds) { return maskOf(kinds, DragKinds, 4); }
uint32_t UE2Control_dragOverMask(uint32_t kinds) { return maskOf(kinds, DragOverKinds, 3); }

UE2Error *UE2Control_makeEventObject(UE2Control *h) {
  Locked lock(h);
  if (h->eventObject != nullptr) return nullptr;
  IControlEventClass *ev = h->newEventObject != nullptr ? h->newEventObject(engine(h)) : nullptr;
  if (ev == nullptr) return UE2Error_createOutOfMemory(h->clientContext);
  ev->control = h;
  ev->client = h->clientContext;
  ev->application = h->application;
  // Written once, before the client's first sink exists; the sinks only read it.
  if (h->clientContext != nullptr && h->clientContext->controlHandles == nullptr)
    h->clientContext->controlHandles = &HandleOps;
  h->eventObject = ev;
  return nullptr;
}

UE2Error *UE2Control_setHandler(UE2Control *h, int record, UE2Event_Fn handler, void *userData, uint32_t maskLow,
                                uint32_t maskHigh) {
  if (!valid(h)) return invalid(h);
  if (UE2Error *e = UE2Control_makeEventObject(h)) return e;
  IControlEventClass *ev = h->eventObject;
  Kelda_Context *ctx = engine(h);
  // Kept alive for the call; the handler lock comes before the component
  // lock, so the two sections do not nest.
  Comp_lock(ctx);
  IUnknown_addRef(&ev->base);
  Comp_unlock(ctx);
  UE2Event_SyncData_lock(&ev->guard, 1);
  ev->records[record].handler = handler;
  ev->records[record].userData = userData;
  UE2Event_SyncData_lock(&ev->guard, 0);
  IErrorClass *e = nullptr;
  Comp_lock(ctx);
  if (maskLow != 0 || maskHigh != 0) {
    e = handler != nullptr ? slots(h)->registerEventHandler(object(h), 0, maskLow, maskHigh, &ev->base)
                           : slots(h)->deregisterEventHandler(object(h), 0, maskLow, maskHigh, &ev->base);
  }
  IUnknown_release(&ev->base);
  Comp_unlock(ctx);
  return wrap(h, e);
}

UE2Error *UE2Control_setOnFocusHandler(UE2Control *h, UE2Control_FocusHandler f, void *u) {
  return UE2Control_setHandler(h, ControlEvent_Focus, (UE2Event_Fn)f, u, 0x1800, 0);
}
UE2Error *UE2Control_setOnKeyHandler(UE2Control *h, UE2Control_KeyHandler f, void *u) {
  return UE2Control_setHandler(h, ControlEvent_Key, (UE2Event_Fn)f, u, 0x3, 0);
}
UE2Error *UE2Control_setOnGestureHandler(UE2Control *h, UE2Control_GestureHandler f, void *u) {
  return UE2Control_setHandler(h, ControlEvent_Gesture, (UE2Event_Fn)f, u, 0x2000, 0);
}
UE2Error *UE2Control_setOnRolloverHandler(UE2Control *h, UE2Control_RolloverHandler f, void *u) {
  return UE2Control_setHandler(h, ControlEvent_Rollover, (UE2Event_Fn)f, u, 0x4000, 0);
}
UE2Error *UE2Control_setOnRolloutHandler(UE2Control *h, UE2Control_RolloutHandler f, void *u) {
  return UE2Control_setHandler(h, ControlEvent_Rollout, (UE2Event_Fn)f, u, 0x8000, 0);
}
UE2Error *UE2Control_setOnMouseHandler(UE2Control *h, UE2Control_MouseHandler f, void *u, uint32_t kinds) {
  return UE2Control_setHandler(h, ControlEvent_Mouse, (UE2Event_Fn)f, u, UE2Control_mouseMask(kinds), 0);
}
UE2Error *UE2Control_setOnDragHandler(UE2Control *h, UE2Control_DragHandler f, void *u, uint32_t kinds) {
  return UE2Control_setHandler(h, ControlEvent_Drag, (UE2Event_Fn)f, u, UE2Control_dragMask(kinds), 0);
}
UE2Error *UE2Control_setOnDragOverHandler(UE2Control *h, UE2Control_DragOverHandler f, void *u, uint32_t kinds) {
  return UE2Control_setHandler(h, ControlEvent_DragOver, (UE2Event_Fn)f, u, UE2Control_dragOverMask(kinds), 0);
}

/* ---- key filters ---- */

UE2Error *UE2Control_setKeyFiltersInternal(UE2Control *h, va_list *list) {
  if (!valid(h)) return invalid(h);
  if (UE2Error *e = UE2Control_makeEventObject(h)) return e;
  IControlEventClass *ev = h->eventObject;
  Locked lock(h);
  IUnknown_addRef(&ev->base);
  const IControlInteractive_Methods *i = interactive(h);
  IErrorClass *e = nullptr;
  bool badEntry = false;
  for (;;) {
    int kind = va_arg(*list, int);
    if (kind == UE2Control_KeyFilterEnd) break;
    uint32_t first = 0, last = 0;
    if (kind == 1) {
      first = (uint32_t)va_arg(*list, int);
    } else if (kind == 2) {
      first = (uint32_t)va_arg(*list, int);
      last = (uint32_t)va_arg(*list, int);
    } else if (kind != 0) {
      badEntry = true;
      break;
    }
    e = i != nullptr ? i->addKeyFilter(object(h), kind, first, last, &ev->base) : noSlot(h);
    if (e != nullptr) break;
  }
  IUnknown_release(&ev->base);
  if (badEntry) return bad(h);
  return wrap(h, e);
}

UE2Error *UE2Control_setKeyFilters(UE2Control *h, ...) {
  va_list list;
  va_start(list, h);
  UE2Error *e = UE2Control_setKeyFiltersInternal(h, &list);
  va_end(list);
  return e;
}

/* ---- drag partners ---- */

UE2Error *UE2Control_addDragTarget(UE2Control *a, UE2Control *b) {
  if (a == nullptr || b == nullptr) return UE2Error_createErrorNum(a != nullptr ? a->clientContext : nullptr,
                                                                   UE2Error_BadArgument);
  Locked lock(a);
  if (UE2Error *e = addTo(a, &a->dragTargets, b)) return e;
  if (UE2Error *e = addTo(b, &b->dragSources, a)) {
    UE2Control_removeDragTarget(a, b);
    return e;
  }
  return nullptr;
}

void UE2Control_removeDragTarget(UE2Control *a, UE2Control *b) {
  if (a == nullptr || b == nullptr) return;
  Locked lock(a);
  removeFrom(a->dragTargets, b);
  removeFrom(b->dragSources, a);
}

UE2Error *UE2Control_addDragOverCandidate(UE2Control *a, UE2Control *b) {
  if (!valid(a)) return invalid(a);
  if (b == nullptr) return bad(a);
  if (UE2Error *e = UE2Control_addDragTarget(a, b)) return e;
  IErrorClass *e = nullptr;
  {
    Locked lock(a);
    const IControlInteractive_Methods *i = interactive(a);
    e = i != nullptr ? i->addDragOverCandidate(object(a), UE2Control_getInterface(b)) : noSlot(a);
  }
  if (e != nullptr) UE2Control_removeDragTarget(a, b);
  return wrap(a, e);
}

UE2Error *UE2Control_removeDragOverCandidate(UE2Control *a, UE2Control *b) {
  if (!valid(a)) return invalid(a);
  if (b == nullptr) return bad(a);
  UE2Control_removeDragTarget(a, b);
  Locked lock(a);
  const IControlInteractive_Methods *i = interactive(a);
  return wrap(a, i != nullptr ? i->removeDragOverCandidate(object(a), UE2Control_getInterface(b)) : noSlot(a));
}

void UE2Control_destroyDragLists(UE2Control *a) {
  if (a == nullptr) return;
  Locked lock(a);
  if (Collection *sources = a->dragSources) {
    for (int i = 0; i < Collection_getCount(sources); i++) {
      UE2Control *s = (UE2Control *)Collection_get(sources, i);
      if (s != nullptr) removeFrom(s->dragTargets, a);
    }
    Collection_destroy(sources);
    a->dragSources = nullptr;
  }
  if (Collection *targets = a->dragTargets) {
    for (int i = 0; i < Collection_getCount(targets); i++) {
      UE2Control *t = (UE2Control *)Collection_get(targets, i);
      if (t != nullptr) removeFrom(t->dragSources, a);
    }
    Collection_destroy(targets);
    a->dragTargets = nullptr;
  }
}
