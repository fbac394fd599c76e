// Typed control handles: the client records of buttons, labels, check
// boxes, radio buttons, pages and text fields, each its own struct headed
// by the control handle (the container types' are in ue2_panel.h). Their
// creation, identity and the members every type shares are generated per
// type into ue2_members.h over the helpers below; a type's own members
// live beside the type.
#pragma once

#include <stdarg.h>
#include <stdint.h>

#include "ui/ue2/base/ue2_control.h"

typedef struct UE2Button { UE2Control control; } UE2Button;
typedef struct UE2Label { UE2Control control; } UE2Label;
typedef struct UE2CheckBox { UE2Control control; } UE2CheckBox;
typedef struct UE2RadioButton { UE2Control control; } UE2RadioButton;
typedef struct UE2Page { UE2Control control; } UE2Page;
typedef struct UE2TextField { UE2Control control; } UE2TextField;

// A new handle of size bytes around an existing interface object (count
// 1, its own reference, the object's control ID), or null for a missing
// application, client or object, or no memory.
UE2Control *UE2Control_wrapInterface(struct UE2Application *application, IUnknownBaseClass *object, size_t size,
                                     UE2Control_GetInterfaceFn getInterface, UE2Control_DestroyFn destroy,
                                     UE2Control_NewEventObjectFn newEventObject);
// handle itself when its object answers id, else null; addReference adds
// one reference when it does. No component lock.
UE2Control *UE2Control_fromControlOfType(UE2Control *handle, InterfaceID id, int addReference);
// The handle's interface object read under the lock, no reference added.
IUnknownBaseClass *UE2Control_getInterfaceLocked(UE2Control *handle);
// The tag lists of setBackgroundProperties and setBorderProperties: the
// handle check, then the list read under the component lock.
UE2Error *UE2Control_setBackgroundPropertiesList(UE2Control *handle, va_list *tags);
UE2Error *UE2Control_setBorderPropertiesList(UE2Control *handle, va_list *tags);
// A handler setter for a type's own event: as UE2Control_setHandler, but
// the handle's event object must be of one of the classes given
// (0x10000002 otherwise), since only those have the record.
UE2Error *UE2Control_setTypedHandler(UE2Control *handle, int record, UE2Event_Fn handler, void *userData,
                                     uint32_t maskLow, uint32_t maskHigh, const InterfaceID *classes, int count);
