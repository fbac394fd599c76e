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
