// What the UI gallery's interactive screens share: the component through
// which the runtime's shutdown takes a screen's scene down, and the sinks
// through which the screen receives the host's pointer and key events.
#pragma once

#include "app/fileviewer/fileviewer_runtime.h"
#include "ui/component/iunknown.h"
#include "ui/component/ui_events.h"

// Makes a component of id whose destruction calls tearDown and registers it
// with the runtime's component manager, which holds the only reference (so
// the scene goes down with the runtime). Null when it cannot be made.
// Called with the component lock held.
IUnknownBaseClass *GalleryScreen_registerComponent(FileViewer_Runtime *rt, InterfaceID id,
                                                   IUnknown_DestructorFn tearDown);

// A sink calling fn for the UI events of type, registered with the runtime's
// UI-event component; the caller releases it. Null when it cannot be made.
IUIEventHandlerClass *GalleryScreen_sink(FileViewer_Runtime *rt, int type, IUIEventHandler_ProcessFn fn);

// How a 5-6-5 channel widens to eight bits on an RGBX screen: by shifting
// (low bits zero), by repeating its top bits, or scaled ×255/max.
enum GalleryScreen_Widen { GalleryScreen_Shift, GalleryScreen_Repeat, GalleryScreen_Scale };

// Copies a width × height scene of 5-6-5 pixels into the runtime's host
// screen (in the screen's format) and tells the host the whole screen
// changed. Copies nothing when the screen's size is not the scene's. Called
// with the component lock held.
void GalleryScreen_present565(FileViewer_Runtime *rt, const uint16_t *pixels, int width, int height,
                              GalleryScreen_Widen widen);

struct IControlMgrClass;

// Where a screen's pointer stroke went down, and when: the stroke's click is
// made at that place; a time of ~0 marks a stroke that became a drag.
struct GalleryScreen_Stroke {
  int downX = 0, downY = 0;
  uint32_t downTime = 0;
};

// Routes one pointer event for a screen whose controls a control manager
// routes itself: the event first goes to `previous` (the sink registered
// before the screen's own, when it is another), then a release within the
// manager's wander threshold of its press becomes the click the product's
// input layer would make, unless the stroke became a drag (dragStarted,
// when given, is called once when it does). Returns what the handlers
// consumed; a null manager only passes the event on.
int GalleryScreen_routePointer(IControlMgrClass *manager, IUIEventHandlerClass *sink, IUIEventHandlerClass *previous,
                               GalleryScreen_Stroke *stroke, const UIEvent *e, void (*dragStarted)());
