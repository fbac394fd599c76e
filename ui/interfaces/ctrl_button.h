// Buttons, labels, check boxes and radio buttons: the text-bearing
// interface classes. Each shows one text object of its implementation,
// exchanged with clients as font and text-parameter elements; a button
// also reports its select event and the "onSelect" trigger, and the two
// state buttons (check box and radio button) add the check state, one image
// per state and the "onCheckStateChanged" trigger.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ui/interfaces/ctrl_base.h"
#include "ui/interfaces/elements.h"

enum {
  IControlButtonClass_ID = 0x1060001,
  IControlLabelClass_ID = 0x1060009,
  IControlCheckBoxClass_ID = 0x1060005,
  IControlRadioButtonClass_ID = 0x1060012,
  IControlButton_SlotCount = 89,
  IControlLabel_SlotCount = 85,
  IControlCheckBox_SlotCount = 96
};

typedef struct IControlButton_Methods {
  IControlInteractive_Methods interactive;
  IErrorClass *(*setText)(IControlObj *self, const char *text);                  // 73
  char *(*getText)(IControlObj *self);                                           // 74
  IErrorClass *(*setTextParams)(IControlObj *self, ITextParamsClass *params);    // 75
  ITextParamsClass *(*getTextParams)(IControlObj *self);                         // 76
  IErrorClass *(*setFont)(IControlObj *self, IPFontClass *font);                 // 77
  IPFontClass *(*getFont)(IControlObj *self);                                    // 78
  IErrorClass *(*setAutoSize)(IControlObj *self, int32_t flag);                  // 79
  int32_t (*getAutoSize)(IControlObj *self);                                     // 80
  IErrorClass *(*setRollover)(IControlObj *self, int32_t flag);                  // 81
  int32_t (*getRollover)(IControlObj *self);                                     // 82
  IErrorClass *(*setSelect)(IControlObj *self, int32_t flag);                    // 83
  int32_t (*getSelect)(IControlObj *self);                                       // 84
  IErrorClass *(*update)(IControlObj *self, const int32_t *values, const uint32_t *mask, int32_t originX,
                         int32_t originY, int32_t visible, int32_t enabled, intptr_t data, const char *text,
                         int32_t autoSize, uint32_t flags); // 85
  IErrorClass *(*updateTextParams)(IControlObj *self, uint32_t colour, int32_t alpha, int32_t alignment,
                                   int32_t truncation, uint32_t flags); // 86
  IErrorClass *(*updateFont)(IControlObj *self, int32_t size, const char *name, int32_t style, int32_t weight,
                             int32_t mode, uint32_t flags); // 87
  int32_t (*getAscenderHeight)(IControlObj *self);                               // 88
} IControlButton_Methods;
ICONTROL_SLOT(IControlButton_Methods, setText, 73);
ICONTROL_SLOT(IControlButton_Methods, update, 85);
ICONTROL_SLOT(IControlButton_Methods, getAscenderHeight, 88);
static_assert(sizeof(IControlButton_Methods) == IControlButton_SlotCount * sizeof(void *));

typedef struct IControlLabel_Methods {
  IControlInteractive_Methods interactive;
  IErrorClass *(*setText)(IControlObj *self, const char *text);                  // 73
  char *(*getText)(IControlObj *self);
  IErrorClass *(*setTextParams)(IControlObj *self, ITextParamsClass *params);
  ITextParamsClass *(*getTextParams)(IControlObj *self);
  IErrorClass *(*setFont)(IControlObj *self, IPFontClass *font);
  IPFontClass *(*getFont)(IControlObj *self);
  IErrorClass *(*setAutoSize)(IControlObj *self, int32_t flag);
  int32_t (*getAutoSize)(IControlObj *self);                                     // 80
  IErrorClass *(*update)(IControlObj *self, const int32_t *values, const uint32_t *mask, int32_t originX,
                         int32_t originY, int32_t visible, int32_t enabled, intptr_t data, const char *text,
                         int32_t autoSize, uint32_t flags); // 81
  IErrorClass *(*updateTextParams)(IControlObj *self, uint32_t colour, int32_t alpha, int32_t alignment,
                                   int32_t truncation, uint32_t flags); // 82
  IErrorClass *(*updateFont)(IControlObj *self, int32_t size, const char *name, int32_t style, int32_t weight,
                             int32_t mode, uint32_t flags); // 83
  int32_t (*getAscenderHeight)(IControlObj *self);                               // 84
} IControlLabel_Methods;
ICONTROL_SLOT(IControlLabel_Methods, update, 81);
static_assert(sizeof(IControlLabel_Methods) == IControlLabel_SlotCount * sizeof(void *));

typedef struct IControlCheckBox_Methods {
  IControlButton_Methods button;
  IErrorClass *(*setCheckAlignment)(IControlObj *self, int32_t alignment);       // 89
  int32_t (*getCheckAlignment)(IControlObj *self);                               // 90
  IErrorClass *(*setState)(IControlObj *self, int32_t state);                    // 91
  int32_t (*getState)(IControlObj *self);                                        // 92
  IErrorClass *(*setImagePath)(IControlObj *self, int32_t state, const char *path); // 93
  char *(*getImagePath)(IControlObj *self, int32_t state);                       // 94
  IErrorClass *(*updateCheckBox)(IControlObj *self, const int32_t *values, const uint32_t *mask,
                                 int32_t originX, int32_t originY, int32_t visible, int32_t enabled,
                                 intptr_t data, const char *text, int32_t alignment, int32_t state,
                                 uint32_t flags); // 95
} IControlCheckBox_Methods;
ICONTROL_SLOT(IControlCheckBox_Methods, setCheckAlignment, 89);
ICONTROL_SLOT(IControlCheckBox_Methods, updateCheckBox, 95);
static_assert(sizeof(IControlCheckBox_Methods) == IControlCheckBox_SlotCount * sizeof(void *));

IUnknownBaseClass *IControlButtonClass_new(Kelda_Context *ctx);
IUnknownBaseClass *IControlLabelClass_new(Kelda_Context *ctx);
IUnknownBaseClass *IControlCheckBoxClass_new(Kelda_Context *ctx);
IUnknownBaseClass *IControlRadioButtonClass_new(Kelda_Context *ctx);
void IControlButtonClass_destructor(IUnknownBaseClass *self);

IErrorClass *IControlButtonClass_initialise(IControlBaseClass *self, const char *name, intptr_t argument,
                                            struct UiModel *model);
IErrorClass *IControlLabelClass_initialise(IControlBaseClass *self, const char *name, intptr_t argument,
                                           struct UiModel *model);
IErrorClass *IControlCheckBoxClass_initialise(IControlBaseClass *self, const char *name, intptr_t argument,
                                              struct UiModel *model);
IErrorClass *IControlRadioButtonClass_initialise(IControlBaseClass *self, const char *name, intptr_t argument,
                                                 struct UiModel *model);

IUnknownBaseClass *IControlButtonClass_queryInterface(IUnknownBaseClass *self, InterfaceID id);
IUnknownBaseClass *IControlLabelClass_queryInterface(IUnknownBaseClass *self, InterfaceID id);
IUnknownBaseClass *IControlCheckBoxClass_queryInterface(IUnknownBaseClass *self, InterfaceID id);
IUnknownBaseClass *IControlRadioButtonClass_queryInterface(IUnknownBaseClass *self, InterfaceID id);

// The button's slots, shared by check boxes and radio buttons.
IErrorClass *IControlButtonClass_setText(IControlBaseClass *self, const char *text);
char *IControlButtonClass_getText(IControlBaseClass *self);
IErrorClass *IControlButtonClass_setTextParams(IControlBaseClass *self, ITextParamsClass *params);
ITextParamsClass *IControlButtonClass_getTextParams(IControlBaseClass *self);
IErrorClass *IControlButtonClass_setFont(IControlBaseClass *self, IPFontClass *font);
IPFontClass *IControlButtonClass_getFont(IControlBaseClass *self);
IErrorClass *IControlButtonClass_setAutoSize(IControlBaseClass *self, int32_t flag);
int32_t IControlButtonClass_getAutoSize(IControlBaseClass *self);
IErrorClass *IControlButtonClass_setRollover(IControlBaseClass *self, int32_t flag);
int32_t IControlButtonClass_getRollover(IControlBaseClass *self);
IErrorClass *IControlButtonClass_setSelect(IControlBaseClass *self, int32_t flag);
int32_t IControlButtonClass_getSelect(IControlBaseClass *self);
IErrorClass *IControlButtonClass_update(IControlBaseClass *self, const int32_t *values, const uint32_t *mask,
                                        int32_t originX, int32_t originY, int32_t visible, int32_t enabled,
                                        intptr_t data, const char *text, int32_t autoSize, uint32_t flags);
IErrorClass *IControlButtonClass_updateTextParams(IControlBaseClass *self, uint32_t colour, int32_t alpha,
                                                  int32_t alignment, int32_t truncation, uint32_t flags);
IErrorClass *IControlButtonClass_updateFont(IControlBaseClass *self, int32_t size, const char *name,
                                            int32_t style, int32_t weight, int32_t mode, uint32_t flags);
int32_t IControlButtonClass_getAscenderHeight(IControlBaseClass *self);
IErrorClass *IControlButtonClass_registerEventHandler(IControlBaseClass *self, intptr_t ignored,
                                                      uint32_t maskLow, uint32_t maskHigh,
                                                      IUnknownBaseClass *client);
IErrorClass *IControlButtonClass_deregisterEventHandler(IControlBaseClass *self, intptr_t ignored,
                                                        uint32_t maskLow, uint32_t maskHigh,
                                                        IUnknownBaseClass *client);
IErrorClass *IControlButtonClass_loadUiModel(IControlBaseClass *self, struct UiModel *model, const char *name,
                                             int32_t trigger);
int IControlButtonClass_handleModelProperty(struct UiModel *model, int32_t number,
                                            const struct UiModel_Value *value, void *self);
uint32_t IControlButtonClass_onEventhandler(void *record, struct UIControl_Control *source,
                                            const struct UIControl_Event *event);
uint32_t IControlButtonClass_uiModelEventHandler(void *self, struct UIControl_Control *source,
                                                 const struct UIControl_Event *event);

// The label's own versions where the two differ.
IErrorClass *IControlLabelClass_setText(IControlBaseClass *self, const char *text);
char *IControlLabelClass_getText(IControlBaseClass *self);
IErrorClass *IControlLabelClass_loadUiModel(IControlBaseClass *self, struct UiModel *model, const char *name,
                                            int32_t trigger);
int handleLabelProperty(struct UiModel *model, int32_t number, const struct UiModel_Value *value, void *self);

// Check boxes (radio buttons have the same operations under their prefix).
IErrorClass *IControlCheckBoxClass_setCheckAlignment(IControlBaseClass *self, int32_t alignment);
int32_t IControlCheckBoxClass_getCheckAlignment(IControlBaseClass *self);
IErrorClass *IControlCheckBoxClass_setState(IControlBaseClass *self, int32_t state);
int32_t IControlCheckBoxClass_getState(IControlBaseClass *self);
IErrorClass *IControlCheckBoxClass_setImagePath(IControlBaseClass *self, int32_t state, const char *path);
char *IControlCheckBoxClass_getImagePath(IControlBaseClass *self, int32_t state);
IErrorClass *IControlCheckBoxClass_updateCheckBox(IControlBaseClass *self, const int32_t *values,
                                                  const uint32_t *mask, int32_t originX, int32_t originY,
                                                  int32_t visible, int32_t enabled, intptr_t data,
                                                  const char *text, int32_t alignment, int32_t state,
                                                  uint32_t flags);
IErrorClass *IControlRadioButtonClass_updateRadioButton(IControlBaseClass *self, const int32_t *values,
                                                        const uint32_t *mask, int32_t originX, int32_t originY,
                                                        int32_t visible, int32_t enabled, intptr_t data,
                                                        const char *text, int32_t alignment, int32_t state,
                                                        uint32_t flags);
int handleCheckBoxProperty(struct UiModel *model, int32_t number, const struct UiModel_Value *value, void *self);
int handleRadioButtonProperty(struct UiModel *model, int32_t number, const struct UiModel_Value *value,
                              void *self);
uint32_t IControlCheckBoxClass_onEventhandler(void *record, struct UIControl_Control *source,
                                              const struct UIControl_Event *event);
uint32_t IControlCheckBoxClass_uiModelEventHandler(void *self, struct UIControl_Control *source,
                                                   const struct UIControl_Event *event);
