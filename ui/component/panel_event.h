// The component-side panel event sink (0x1050009): engine code that wants a
// panel's events as plain function calls, not queued application handler
// calls, registers one with the panel. Each method calls its callback at
// once on the caller's thread; a callback not given is never called.
#pragma once

#include <stdint.h>

#include "ui/component/event_classes.h"
#include "ui/component/iunknown.h"

enum { PanelEvent_ID = 0x1050009 };

typedef void (*PanelEvent_MouseFn)(void *receiver, void *value, void *pointer);
typedef void (*PanelEvent_GestureFn)(void *receiver, void *value, int gesture, int value2);
typedef void (*PanelEvent_FocusFn)(void *receiver, void *value, int gained);
typedef void (*PanelEvent_ShowFn)(void *receiver, void *value);

// The callbacks, in this order.
typedef struct PanelEvent_Callbacks {
  PanelEvent_MouseFn mouse;
  PanelEvent_GestureFn gesture;
  PanelEvent_FocusFn focus;
  PanelEvent_ShowFn show;
  PanelEvent_ShowFn hide;
} PanelEvent_Callbacks;

typedef struct PanelEventClass {
  IUnknownBaseClass base;
  void *receiver;
  void *value;
  PanelEvent_Callbacks callbacks;
} PanelEventClass;

// The table held inside the object: the panel event operations as the
// controls call them (the sink is passed as the event object). The events
// this sink does not take (key, rollover, rollout, drag, drag over and the
// two child drags) answer 0.
typedef IControlEvent_PanelMethods PanelEvent_Methods;

// A new sink with a copy of callbacks (may be null: none), or null when
// memory runs out (recorded as dropped). Released with IUnknown_release.
PanelEventClass *EventClass_createPanelEvent(Kelda_Context *ctx, void *receiver, void *value,
                                             const PanelEvent_Callbacks *callbacks);
