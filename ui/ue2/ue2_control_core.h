// The core kinds of the UE2 control API: what the client feature table
// answers for control types without a family of their own (panels and
// windows). This build has no panel or window handles yet: fromInterface
// makes no handle and the property cache calls have nothing to open.
#pragma once

#include "ui/component/iunknown.h"

typedef struct UE2Error UE2Error;

enum {
  UE2Control_PanelID = 0x1060011,
  UE2Control_WindowID = 0x1060019
};

// A new panel or window handle for object; null for every other id (and,
// in this build, for those too).
void *UE2Control_fromInterfaceCore(void *application, IUnknownBaseClass *object, InterfaceID id);
// Open and flush the property cache of a panel or window handle; other ids
// are ignored. Null (success).
UE2Error *UE2Control_beginPropertyCacheCore(void *handle, InterfaceID id);
UE2Error *UE2Control_endPropertyCacheCore(void *handle, InterfaceID id);
