// Panel and window handles in the form the control handles need: the
// container record (a control handle with its client child list), handles
// made for existing panel and window objects, the child's unlinking and the
// containers' property caches. The container API takes this file's place.
#pragma once

#include "ui/ue2/ue2_control.h"

struct Collection;

typedef struct UE2Panel {
  UE2Control control;
  struct Collection *children; // child handles, one reference each; null when none
  void *collection;            // the control collection, or null
} UE2Panel;

typedef UE2Panel UE2Window;

// New handles (count 1, their own reference on object), or null.
UE2Control *UE2Panel_fromInterface(struct UE2Application *application, IUnknownBaseClass *object);
UE2Control *UE2Window_fromInterface(struct UE2Application *application, IUnknownBaseClass *object);
// Drops one reference; at 0 drops the children's and ends the handle.
void UE2Panel_destroy(UE2Control *panel);
IUnknownBaseClass *UE2Panel_getInterface(UE2Control *panel);
UE2Error *UE2Panel_beginPropertyCache(UE2Control *panel);
UE2Error *UE2Panel_endPropertyCache(UE2Control *panel, InterfaceID id);
UE2Error *UE2Window_beginPropertyCache(UE2Control *window);
UE2Error *UE2Window_endPropertyCache(UE2Control *window, InterfaceID id);
// Moves every handle of from's client list to the end of to's (references
// and parent words move with them); the interfaces are not called. The
// list's error code as a UE2Error when an append fails (the move stops).
UE2Error *UE2Panel_transferAllControls(UE2Control *from, UE2Control *to);
