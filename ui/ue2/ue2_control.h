// UE2 control handles as other subsystems see them: the fields the event
// sinks and the animation handles read, the conversion of any control or
// container handle to a generic one and the control interface behind it.
// The control families fill these handles; this build has none of its own.
#pragma once

#include <stdint.h>

#include "ui/component/iunknown.h"
#include "ui/component/ue2/ue2_client_context.h"

struct Collection;

enum { UE2Control_MadeForEvent = 0x1 };

typedef struct UE2Control UE2Control;

struct UE2Control {
  UE2ClientContext *client;
  void *application;
  int32_t refCount;
  uint32_t status;
  void (*destroy)(UE2Control *handle);
  struct Collection *dragSources;  // handles added as drag-over candidates
  IUnknownBaseClass *interface;    // the control interface (one reference)
  struct Collection *children;     // containers only; null when none are kept
};

// Any control or container handle as a generic control handle.
UE2Control *UE2Control_from(void *handle);
// The control interface behind a handle; null for null.
IUnknownBaseClass *UE2Control_getInterface(UE2Control *handle);
