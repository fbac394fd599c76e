// Labels and buttons: interactive controls that show one text object and can
// size themselves to it. A button also turns a click, a pointer action of
// type 3 or the select key into a select event (class 3, sub 0x1).
//
// State buttons are buttons with a state image beside the text: the check
// box (checked 1, unchecked 2, indeterminate 3) and the radio button
// (checked 1, unchecked 2; checking one unchecks its checked siblings). Each
// fires a check-state event (class 0x23 or 0x43, sub 0x2) when its state
// changes.
#pragma once

#include <stdint.h>

#include "ui/controls/base/interactive.h"

struct UIControl_Text;
struct UIControl_Shape;
struct Url;

enum {
  UIControl_Button_SelectAction = 0x500,
  UIControl_Button_SelectClass = 3,
  UIControl_CheckBox_EventClass = 0x23,
  UIControl_RadioButton_EventClass = 0x43,
  UIControl_StateButton_EventSub = 0x2
};

struct UIControl_Label {
  UIControl_Interactive interactive;
  UIControl_Text *text;
  int autoSize;
};
typedef UIControl_Label UIControl_Button;

struct UIControl_StateButton {
  UIControl_Button button;
  UIControl_Shape *imageShape;
  uint32_t imageAlignment; // 1-9
};

struct UIControl_CheckBox {
  UIControl_StateButton state;
  int32_t checkState;      // 1 checked, 2 unchecked, 3 indeterminate
  Url *urls[3];
};

struct UIControl_RadioButton {
  UIControl_StateButton state;
  int32_t checkState;      // 1 checked, 2 unchecked
  Url *urls[2];
};

// 0; 1 when memory is exhausted.
int UIControl_Label_create(UIControlContext *context, UIControl_Label **out);
int UIControl_Button_create(UIControlContext *context, UIControl_Button **out);
void UIControl_Label_Internal_create(UIControlContext *context, UIControl_Control *control);
void UIControl_Button_Internal_create(UIControlContext *context, UIControl_Control *control);
void UIControl_Label_Internal_destroy(UIControl_Object *control);
void UIControl_Button_Internal_destroy(UIControl_Object *control);

// Takes over the text object (the control owns it from then on; an earlier
// one is destroyed). The control must be initialised.
int UIControl_Label_setText(UIControl_Control *label, UIControl_Text *text);
int UIControl_Button_setText(UIControl_Control *button, UIControl_Text *text);
void UIControl_Label_getText(UIControl_Control *label, UIControl_Text **out);
void UIControl_Button_getText(UIControl_Control *button, UIControl_Text **out);
int UIControl_Label_setAutoSize(UIControl_Control *label, int flag);
int UIControl_Button_setAutoSize(UIControl_Control *button, int flag);
void UIControl_Label_getAutoSize(UIControl_Control *label, int *out);
void UIControl_Button_getAutoSize(UIControl_Control *button, int *out);
int UIControl_Label_getAscenderHeight(UIControl_Control *label, int32_t *out);
int UIControl_Button_getAscenderHeight(UIControl_Control *button, int32_t *out);
int UIControl_Button_processUIEvent(UIControl_Control *button, const UIControl_UIEvent *event,
                                    int phase);
void UIControl_Button_Internal_mapUIEvent(UIControl_Control *button,
                                          const UIControl_UIEvent *event,
                                          UIControl_Action *action);
int UIControl_Button_Internal_processAction(UIControl_Control *button,
                                            const UIControl_Action *action, int phase);

/* ---- state buttons ----------------------------------------------------------------------- */

int UIControl_CheckBox_create(UIControlContext *context, UIControl_CheckBox **out);
int UIControl_RadioButton_create(UIControlContext *context, UIControl_RadioButton **out);
void UIControl_StateButton_Internal_create(UIControlContext *context, UIControl_Control *control);
void UIControl_CheckBox_Internal_create(UIControlContext *context, UIControl_Control *control);
void UIControl_RadioButton_Internal_create(UIControlContext *context, UIControl_Control *control);
void UIControl_StateButton_Internal_destroy(UIControl_Object *control);
void UIControl_CheckBox_Internal_destroy(UIControl_Object *control);
void UIControl_RadioButton_Internal_destroy(UIControl_Object *control);
// The image shape, made on first call (no reference added).
int UIControl_StateButton_getShape(UIControl_Control *button, UIControl_Shape **out);
int UIControl_StateButton_setShapeAlignment(UIControl_Control *button, uint32_t alignment);
uint32_t UIControl_StateButton_getShapeAlignment(UIControl_Control *button);
int UIControl_StateButton_Internal_updateShapeBitmap(UIControl_Control *button, const Url *url);
// 8 for a state the control does not have.
int UIControl_CheckBox_setCheckState(UIControl_Control *box, int32_t state);
int32_t UIControl_CheckBox_getCheckState(UIControl_Control *box);
int UIControl_RadioButton_setCheckState(UIControl_Control *radio, int32_t state);
int32_t UIControl_RadioButton_getCheckState(UIControl_Control *radio);
// 8 and nothing changed for a state the control does not have or a null URL.
int UIControl_CheckBox_setUrl(UIControl_Control *box, int32_t state, const Url *url);
void UIControl_CheckBox_getUrl(UIControl_Control *box, int32_t state, const Url **out);
int UIControl_RadioButton_setUrl(UIControl_Control *radio, int32_t state, const Url *url);
void UIControl_RadioButton_getUrl(UIControl_Control *radio, int32_t state, const Url **out);
