// Slider base, slider and scrollbar: panels that hold a value between a
// minimum and a maximum and show it by the position of a thumb, their child
// at index 1, along a line across the control (the horizontal or vertical
// centre line, or a line between two points given as 16.16 fractions of the
// control's size), optionally through an easing profile.
//
// The slider moves its thumb, may snap to steps, reacts to clicks and arrow
// keys and fires the value-changed event (class 0x85, sub 0x40000, data
// {value, kind}: 1 key or click, 2 drag started, 4 dragged, 8 drag ended or
// cancelled). The scrollbar keeps a value and a page step; its thumb is
// placed by its owner (a grid keeps an attached one in step).
//
// All value arithmetic is 64-bit and saturates at the int32 ends.
#pragma once

#include <stdint.h>

#include "ui/controls/panels/panel.h"

struct Collection;

enum {
  UIControl_Slider_EventClass = 0x85,
  UIControl_Slider_EventSub = 0x40000,
  UIControl_Slider_ValueAction = 0xB00
};

struct UIControl_SliderBase {
  UIControl_Panel panel;
  int32_t minimum, maximum, value, extent, step;
  Collection *points;          // UIControl_SliderPoint records
  int dragging;
  int32_t lastDragX, lastDragY;
  int32_t profileType;         // 0 linear, 1 square, 2 cube, 3 fourth power
  int32_t profileOption;       // 0 ease in, 1 in and out, 2 ease out
};

struct UIControl_SliderPoint {
  int32_t x, y;                // 16.16 fractions of width and height
};

struct UIControl_Slider {
  UIControl_SliderBase base;
  int snap;
};

struct UIControl_Scrollbar {
  UIControl_SliderBase base;
  int32_t pageStep;
};

int UIControl_SliderBase_create(UIControlContext *context, UIControl_SliderBase **out);
int UIControl_Slider_create(UIControlContext *context, UIControl_Slider **out);
int UIControl_Scrollbar_create(UIControlContext *context, UIControl_Scrollbar **out);
void UIControl_SliderBase_Internal_create(UIControlContext *context, UIControl_Control *control);
void UIControl_Slider_Internal_create(UIControlContext *context, UIControl_Control *control);
void UIControl_Scrollbar_Internal_create(UIControlContext *context, UIControl_Control *control);
int UIControl_SliderBase_Internal_init(UIControl_Control *control, UIControlContext *context);
int UIControl_Slider_Internal_init(UIControl_Control *control, UIControlContext *context);
int UIControl_Scrollbar_Internal_init(UIControl_Control *control, UIControlContext *context);
void UIControl_SliderBase_Internal_destroy(UIControl_Object *control);
void UIControl_Slider_Internal_destroy(UIControl_Object *control);
void UIControl_Scrollbar_Internal_destroy(UIControl_Object *control);

int UIControl_SliderBase_setMin(UIControl_Control *slider, int32_t value);
int32_t UIControl_SliderBase_getMin(UIControl_Control *slider);
int UIControl_SliderBase_setMax(UIControl_Control *slider, int32_t value);
int32_t UIControl_SliderBase_getMax(UIControl_Control *slider);
int UIControl_SliderBase_setValue(UIControl_Control *slider, int32_t value);
int32_t UIControl_SliderBase_getValue(UIControl_Control *slider);
int UIControl_SliderBase_setExtent(UIControl_Control *slider, int32_t value);
int32_t UIControl_SliderBase_getExtent(UIControl_Control *slider);
int UIControl_SliderBase_setStep(UIControl_Control *slider, int32_t value);
int32_t UIControl_SliderBase_getStep(UIControl_Control *slider);
int UIControl_SliderBase_setProfileType(UIControl_Control *slider, int32_t type);
int32_t UIControl_SliderBase_getProfileType(UIControl_Control *slider);
int UIControl_SliderBase_setProfileOption(UIControl_Control *slider, int32_t option);
int32_t UIControl_SliderBase_getProfileOption(UIControl_Control *slider);
int UIControl_SliderBase_addPoint(UIControl_Control *slider, int32_t x, int32_t y);
int UIControl_SliderBase_insertPoint(UIControl_Control *slider, int index, int32_t x, int32_t y);
int UIControl_SliderBase_removePoints(UIControl_Control *slider);
// The value a point of the control (pixels) stands for.
int32_t UIControl_SliderBase_getValueFromPoint(UIControl_Control *slider, int32_t x, int32_t y);
int UIControl_Slider_setSnap(UIControl_Control *slider, int flag);
int UIControl_Slider_getSnap(UIControl_Control *slider);
int UIControl_Scrollbar_setPageStep(UIControl_Control *scrollbar, int32_t value);
int32_t UIControl_Scrollbar_getPageStep(UIControl_Control *scrollbar);

// step × floor((value + step / 2) / step), clamped to int32.
int32_t UIControl_Slider_Internal_snap(int32_t value, int32_t step);

uint32_t UIControl_SliderBase_Internal_onEventhandler(UIControl_Control *slider,
                                                      UIControl_Control *source,
                                                      const UIControl_Event *event);
uint32_t UIControl_Slider_Internal_onEventhandler(UIControl_Control *slider,
                                                  UIControl_Control *source,
                                                  const UIControl_Event *event);
int UIControl_SliderBase_Internal_processUIEvent(UIControl_Control *slider,
                                                 const UIControl_UIEvent *event, int phase);
void UIControl_SliderBase_Internal_mapUIEvent(UIControl_Control *slider,
                                              const UIControl_UIEvent *event,
                                              UIControl_Action *action);
int UIControl_SliderBase_Internal_processAction(UIControl_Control *slider,
                                                const UIControl_Action *action, int phase);
int UIControl_Slider_processUIEvent(UIControl_Control *slider, const UIControl_UIEvent *event,
                                    int phase);
void UIControl_Slider_Internal_mapUIEvent(UIControl_Control *slider,
                                          const UIControl_UIEvent *event,
                                          UIControl_Action *action);
int UIControl_Slider_Internal_processAction(UIControl_Control *slider,
                                            const UIControl_Action *action, int phase);
int UIControl_Scrollbar_processUIEvent(UIControl_Control *scrollbar,
                                       const UIControl_UIEvent *event, int phase);
void UIControl_Scrollbar_Internal_mapUIEvent(UIControl_Control *scrollbar,
                                             const UIControl_UIEvent *event,
                                             UIControl_Action *action);
int UIControl_Scrollbar_Internal_processAction(UIControl_Control *scrollbar,
                                               const UIControl_Action *action, int phase);
