// Meshes: the 3D shape in which a control is drawn inside a 3D scene.
//
// This is the least form the control attachments need until meshes are
// built: a reference-counted object of its own type that remembers which
// control it is attached to and which default geometry was asked for, but
// holds no 3D object yet (it is never valid, so controls hand out no 3D
// object).
#pragma once

#include <stdint.h>

#include "ui/controls/uicontrol_object.h"

enum {
  UIControl_Mesh_None = 0,
  UIControl_Mesh_Quad = 1,  // a flat quad of the control's size
  UIControl_Mesh_Empty = 2  // an empty object (the control is a 3D scene)
};

struct UIControl_Mesh {
  UIControl_Object object;
  UIControl_Control *control; // attached to, not counted
  int32_t geometry;           // the default geometry last asked for
  uint32_t flags;             // 0x1 texture invalid
  void *object3d;             // the 3D object; none in this form
};

// 0, or 1 when memory is exhausted (*out cleared first).
int UIControl_Mesh_create(UIControlContext *context, UIControl_Mesh **out);
void UIControl_Mesh_attachToControl(UIControl_Mesh *mesh, UIControl_Control *control);
int UIControl_Mesh_createQuadForControl(UIControl_Control *control, UIControl_Mesh *mesh);
int UIControl_Mesh_createEmptyObject(UIControl_Mesh *mesh);
int UIControl_Mesh_updateDefaultQuad(UIControl_Control *control, UIControl_Mesh *mesh);
// 1 when the mesh has a usable 3D object.
int UIControl_Mesh_isValid(UIControl_Mesh *mesh);
