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
