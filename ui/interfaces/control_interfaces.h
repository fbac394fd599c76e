// The calls of the control interface classes that the engine's importers
// make on user-interface controls: creating a control through the control
// manager, switching a panel to 3D, handing a control its mesh object and
// scene node, and adding a child control to a panel.
//
// Controls, panels, mesh elements and error objects are interface objects
// (ui/component). Each call below is one slot of its class; the classes
// themselves are the user interface's, and whoever links a caller of these
// supplies them.
#pragma once

#include <stdint.h>

#include "ui/component/iunknown.h"

struct FXCore3D_Object;
struct Scene3D_Node;

enum { IControlPanelClass_ID = 0x1060011 };

// A new control of the interface id under the run-time context (null: the
// manager's default), positioned at (x, y), with one reference owned by the
// caller; null on any failure.
IUnknownBaseClass *IControlMgrClass_createControl(IUnknownBaseClass *manager, void *runTimeContext,
                                                  InterfaceID interfaceId, int32_t controlId,
                                                  const char *resourceName, int32_t x, int32_t y);
// Null, or an error object the caller releases.
IUnknownBaseClass *IControlPanelClass_set3dMode(IUnknownBaseClass *panel, int32_t mode);
// The control's mesh element (a new reference), or null.
IUnknownBaseClass *IControlBaseClass_getMesh(IUnknownBaseClass *control);
// 0 or an error code; the mesh takes the object over.
int IMeshClass_setObject3D(IUnknownBaseClass *mesh, FXCore3D_Object *object);
// 0 or an error code (8 for a null control); the control takes the node over.
int IControlBaseClass_setScene3dNode(IUnknownBaseClass *control, Scene3D_Node *node);
// Null, or an error object the caller releases; the panel takes its own
// reference on the child.
IUnknownBaseClass *IControlPanelClass_addControl(IUnknownBaseClass *panel, IUnknownBaseClass *child);
