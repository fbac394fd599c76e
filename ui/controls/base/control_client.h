// The record of a control's display client (see control.h for the
// operations). Panel clients begin with the same fields.
#pragma once

#include "libraries/display/client.h"
#include "ui/controls/base/control.h"

struct UIControl_ControlClient {
  UnidispClient base;
  IUnidispRefMan refMan;
  IUnidispChangeMan changeMan;
  IUnidispDisplayable displayable;
  IUnidispControl control;
  IUnidispExtent extent;
  IUnidispShowing showing;
  IUnidispGpu gpu;
  UIControl_Control *owner;
};

// Draws the control's display-tree node at origin (its transform combined
// with the screen's rotation for the drawing, and squeezed to half width or
// height on an eye of a side-by-side or over-under stereo screen, whose
// origin and clip the caller has halved); the tree's result.
int UIControl_Control_Internal_renderTree(UIControl_Control *control, Wasp_Screen *screen,
                                          const Point *origin, const BoundingBox *clip,
                                          int opacity);
