// The 3D scene display client: how a panel in 3D mode is shown.
//
// To the display manager it is one displayable that draws the panel; to
// the panel's children it is their manager. Each child's client is kept as
// an entry and the child is put into a 3D scene as a node carrying the
// child's mesh, textured with a snapshot of the child. Drawing first draws
// the panel's own 2D display-tree node, then the scene through the
// client's camera into the same surface, with an optional depth buffer and
// an optional end cap closing a ring of children from above. A 3D panel
// inside another one has no scene of its own: its node joins the outer
// scene and its children hang below it.
#pragma once

#include <stdint.h>

#include "libraries/display/client.h"
#include "ui/controls/base/control.h"

struct FXCore;
struct Scene3D;
struct Scene3D_Node;

struct UIControl_Scene3DEntry {
  UnidispClient *client;
  UIControl_Control *control;
  Scene3D_Node *node;
  Point position;
  BoundingBox extent;
  UIControl_Scene3DEntry *next;
};

// The client record, also the "unidisp.3dscene" interface.
struct UIControl_Scene3D {
  UnidispClient base;
  IUnidispRefMan refMan;
  IUnidispChangeMan changeMan;
  IUnidispDisplayable displayable;
  IUnidispManClient manClient;
  IUnidispControl control;
  IUnidispExtent extent;
  IUnidispShowing showing;
  IUnidispCamera3D camera;
  UIControl_Control *owner;
  UIControl_Scene3DEntry *children; // in the order added
  FXCore *core;
  Scene3D *scene;     // own scene and camera, or null when nested
  Scene3D_Node *node; // where the children hang
  Scene3D_Node *endCap;
  int32_t endCapChildren;
  uint32_t endCapColour;
  int32_t width, height; // 16.16, the panel's size when the client was made
  int snapshot;          // nonzero while a snapshot of the panel is taken
  int depth;             // draw with a depth buffer
  int32_t *depthBuffer;
  int32_t depthWidth, depthHeight;
};

// Makes the client for a panel and stores it as the panel's display client;
// the client's node becomes the panel's 3D node. 0; 1 when memory is
// exhausted (the panel is left without a client).
int UIControl_Scene3D_unidispCreate(UIControl_Control *control);
int UIControl_Scene3D_Internal_unidispInitialise(Kelda_Context *engine, UIControl_Scene3D *client);
void *UIControl_Scene3D_Internal_unidispQueryInterface(void *client, const char *iid);
void UIControl_Scene3D_Internal_unidispFinalise(UIControl_Scene3D *client);
// On: an end cap of the given colour (0xAARRGGBB) under the client's node,
// rebuilt before each drawing for the visible children; an existing cap
// keeps its colour. Off: the cap goes. A null client is ignored.
void UIControl_Scene3D_setEndCap(UIControl_Scene3D *client, int on, uint32_t colour);
// The client of a control in 3D mode, or null.
UIControl_Scene3D *UIControl_Scene3D_fromControl(UIControl_Control *control);
// Brings every child's node up to date (meshes, bounds, the end cap).
void UIControl_Scene3D_ensureChildrenUpToDate(UIControl_Scene3D *client);
// The panel's 3D node was replaced (old is already gone): the client's
// scene root or nested node becomes the new one.
void UIControl_Scene3D_setNode(UIControl_Scene3D *client, Scene3D_Node *old, Scene3D_Node *node);
