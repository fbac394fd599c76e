// Interactive controls: the level of the control hierarchy that reacts to
// input. It adds the interaction style that decides hit tests, dragging the
// control (optionally along a horizontal or vertical line) and the mapping of
// UI events to actions and of actions to control events.
#pragma once

#include "ui/controls/base/control.h"

// Interaction-style bits.
enum {
  UIControl_Style_Alpha = 0x02,
  UIControl_Style_Interest = 0x04,
  UIControl_Style_Box = 0x08,
  UIControl_Style_Pixel = 0x10,
  UIControl_Style_ClaimEnd = 0x20
};

// Drag-support bits.
enum {
  UIControl_Drag_Self = 0x1,
  UIControl_Drag_Children = 0x2,
  UIControl_Drag_Horizontal = 0x4, // keeps the vertical position
  UIControl_Drag_Vertical = 0x8    // keeps the horizontal position
};

// Event type bits fired by interactive controls (class 1).
enum {
  UIControl_Event_KeyDown = 0x000001,
  UIControl_Event_KeyUp = 0x000002,
  UIControl_Event_Press = 0x000004,
  UIControl_Event_Move = 0x000008,
  UIControl_Event_Release = 0x000010,
  UIControl_Event_DragMovePointer = 0x000100,
  UIControl_Event_DragStartPointer = 0x000080,
  UIControl_Event_ReleaseAfterDrag = 0x000200,
  UIControl_Event_DragEnteredThis = 0x004000,
  UIControl_Event_DragLeftThis = 0x008000,
  UIControl_Event_DragStarted = 0x010000,
  UIControl_Event_Dragged = 0x020000,
  UIControl_Event_DragEnded = 0x040000,
  UIControl_Event_DragEntered = 0x080000,
  UIControl_Event_DragLeft = 0x100000,
  UIControl_Event_Dropped = 0x200000,
  UIControl_Event_DragCancelled = 0x400000
};

struct UIControl_Interactive {
  UIControl_Control control;
  int dragOverInside;
  int dragging;
  uint32_t dragSupport;
  int32_t lastTouchX, lastTouchY;
  int32_t dragAnchor;
  int32_t anchorStartX, anchorStartY;
  uint32_t interactionStyle;
};

void UIControl_Interactive_Internal_create(UIControlContext *context, UIControl_Control *control);
void UIControl_Interactive_Internal_destroy(UIControl_Object *control);
// The interactive level's type name: "interactive".
const char *UIControl_Interactive_getType(UIControl_Object *object);

void UIControl_Interactive_setInteractionStyle(UIControl_Control *control, uint32_t style);
uint32_t UIControl_Interactive_getInteractionStyle(UIControl_Control *control);
void UIControl_Interactive_setDragSupport(UIControl_Control *control, uint32_t flags);
uint32_t UIControl_Interactive_getDragSupport(UIControl_Control *control);
void UIControl_Interactive_setDragAnchor(UIControl_Control *control, int32_t anchor);
int UIControl_Interactive_isDraggable(UIControl_Control *control);
int UIControl_Interactive_allowDragStart(UIControl_Control *control, int flag);
void UIControl_Interactive_cancelDrag(UIControl_Control *control);
int UIControl_Interactive_isDragging(UIControl_Control *control);
void UIControl_Interactive_Internal_mapUIEvent(UIControl_Control *control,
                                               const UIControl_UIEvent *event,
                                               UIControl_Action *action);
int UIControl_Interactive_Internal_processAction(UIControl_Control *control,
                                                 const UIControl_Action *action, int phase);
int UIControl_Interactive_Internal_processUIEvent(UIControl_Control *control,
                                                  const UIControl_UIEvent *event, int phase);
void UIControl_Interactive_Internal_getDragPosition(UIControl_Control *control, int32_t *x,
                                                    int32_t *y);
// The point of the segment (x0, y0)-(x1, y1), given in 16.16 fractions of
// width and height, nearest to (x, y).
void UIControl_Interactive_Internal_getNearestPointToLine(UIControl_Control *control, int32_t x,
                                                          int32_t y, int32_t width,
                                                          int32_t height, int32_t x0, int32_t y0,
                                                          int32_t x1, int32_t y1, int32_t *outX,
                                                          int32_t *outY);
int UIControl_Interactive_Internal_hitTest(UIControl_Control *control, int32_t x, int32_t y,
                                           int alpha);
