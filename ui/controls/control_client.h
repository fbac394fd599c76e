// The record of a control's display client (see control.h for the
// operations). Panel clients begin with the same fields.
#pragma once

#include "libraries/display/client.h"
#include "ui/controls/control.h"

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
