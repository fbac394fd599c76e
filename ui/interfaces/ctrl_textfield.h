// The text-field interface class: an interactive control over a
// UIControl_TextField that shows UTF-8 text on one or more lines with a
// caret, edited inline with the system keyboard or through a modal text
// request. Text, caret, lines, margins, modes, the text parameters and the
// font (exchanged as elements) are the class's own slots 73-103; the three
// update slots are the flush path of the UE2 property cache. The class
// delivers the field's editing-start and editing-finish events to client
// event objects and applies the "onEditingStart" and "onEditingFinish"
// triggers of the UI model.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ui/interfaces/ctrl_base.h"
#include "ui/interfaces/elements.h"

enum {
  IControlTextFieldClass_ID = 0x1060018,
  IControlTextField_SlotCount = 104,
  IControlTextField_ClassBits = 17, // common events and the field's own
  IControlTextField_ModelType = 48  // "textfield"
};

typedef struct IControlTextField_Methods {
  IControlInteractive_Methods interactive;
  IErrorClass *(*setText)(IControlObj *self, const char *text);                        // 73
  char *(*getText)(IControlObj *self);                                                 // 74
  IErrorClass *(*setTextParams)(IControlObj *self, ITextParamsClass *params);          // 75
  ITextParamsClass *(*getTextParams)(IControlObj *self);                               // 76
  IErrorClass *(*setFont)(IControlObj *self, IPFontClass *font);                       // 77
  IPFontClass *(*getFont)(IControlObj *self);                                          // 78
  IErrorClass *(*insertText)(IControlObj *self, const char *text);                     // 79
  IErrorClass *(*getIndexFromHitPoint)(IControlObj *self, int32_t x, int32_t y, uint32_t *index); // 80
  IErrorClass *(*setCursorPosition)(IControlObj *self, uint32_t position);             // 81
  IErrorClass *(*getCursorPosition)(IControlObj *self, uint32_t *position);            // 82
  IErrorClass *(*setLineNumber)(IControlObj *self, uint32_t line);                     // 83
  IErrorClass *(*getLineNumber)(IControlObj *self, uint32_t *line);                    // 84
  IErrorClass *(*getLineCount)(IControlObj *self, int32_t *count);                     // 85
  IErrorClass *(*setMargins)(IControlObj *self, int32_t left, int32_t right, int32_t bottom, int32_t top); // 86
  IErrorClass *(*getMargins)(IControlObj *self, int32_t *left, int32_t *right, int32_t *bottom,
                             int32_t *top);                                            // 87
  IErrorClass *(*setWrapping)(IControlObj *self, int32_t flag);                        // 88
  int32_t (*getWrapping)(IControlObj *self);                                           // 89
  IErrorClass *(*setMultiline)(IControlObj *self, int32_t flag);                       // 90
  int32_t (*getMultiline)(IControlObj *self);                                          // 91
  IErrorClass *(*setEditMode)(IControlObj *self, int32_t mode);                        // 92
  int32_t (*getEditMode)(IControlObj *self);                                           // 93
  void (*setPasswordMode)(IControlObj *self, int32_t flag);                            // 94
  int32_t (*getPasswordMode)(IControlObj *self);                                       // 95
  int32_t (*getTapCaretMode)(IControlObj *self);                                       // 96
  void (*setTapCaretMode)(IControlObj *self, int32_t flag);                            // 97
  int32_t (*getAutoScrollMode)(IControlObj *self);                                     // 98
  void (*setAutoScrollMode)(IControlObj *self, int32_t flag);                          // 99
  int32_t (*getUnboundedControlHeight)(IControlObj *self);                             // 100
  IErrorClass *(*update)(IControlObj *self, const int32_t *values, const uint32_t *mask, int32_t originX,
                         int32_t originY, int32_t visible, int32_t enabled, intptr_t data, const char *text,
                         int32_t multiline, int32_t wrapping, uint32_t cursor, uint32_t line,
                         int32_t reserved, int32_t editMode, uint32_t flags); // 101
  IErrorClass *(*updateTextParams)(IControlObj *self, uint32_t colour, int32_t alpha, int32_t alignment,
                                   int32_t truncation, uint32_t flags); // 102
  IErrorClass *(*updateFont)(IControlObj *self, int32_t size, const char *name, int32_t style, int32_t weight,
                             int32_t mode, uint32_t flags); // 103
} IControlTextField_Methods;
ICONTROL_SLOT(IControlTextField_Methods, setText, 73);
ICONTROL_SLOT(IControlTextField_Methods, insertText, 79);
ICONTROL_SLOT(IControlTextField_Methods, setMargins, 86);
ICONTROL_SLOT(IControlTextField_Methods, setEditMode, 92);
ICONTROL_SLOT(IControlTextField_Methods, getTapCaretMode, 96);
ICONTROL_SLOT(IControlTextField_Methods, update, 101);
static_assert(sizeof(IControlTextField_Methods) == IControlTextField_SlotCount * sizeof(void *));

// A new text field with one reference and its implementation, or null.
IUnknownBaseClass *IControlTextFieldClass_new(Kelda_Context *ctx);
void IControlTextFieldClass_destructor(IUnknownBaseClass *self);
IErrorClass *IControlTextFieldClass_initialise(IControlBaseClass *self, const char *name, intptr_t argument,
                                               struct UiModel *model);
IUnknownBaseClass *IControlTextFieldClass_queryInterface(IUnknownBaseClass *self, InterfaceID id);
IErrorClass *IControlTextFieldClass_registerEventHandler(IControlBaseClass *self, intptr_t ignored,
                                                         uint32_t maskLow, uint32_t maskHigh,
                                                         IUnknownBaseClass *client);
IErrorClass *IControlTextFieldClass_deregisterEventHandler(IControlBaseClass *self, intptr_t ignored,
                                                           uint32_t maskLow, uint32_t maskHigh,
                                                           IUnknownBaseClass *client);
IErrorClass *IControlTextFieldClass_loadUiModel(IControlBaseClass *self, struct UiModel *model, const char *name,
                                                int32_t trigger);
// The "textfield" property handler of loadUiModel (data: the object). Always 0.
int handleTextfieldProperty(struct UiModel *model, int32_t number, const struct UiModel_Value *value, void *self);
uint32_t IControlTextFieldClass_onEventhandler(void *record, struct UIControl_Control *source,
                                               const struct UIControl_Event *event);
uint32_t IControlTextFieldClass_uiModelEventHandler(void *self, struct UIControl_Control *source,
                                                    const struct UIControl_Event *event);

// Own slots. Null text to setText or insertText changes nothing; getText
// gives a new copy ("" for none) or null; the getters with a value give
// their default (1 for getMultiline and getEditMode, else 0) without a
// control; the setters and the out-parameter getters then answer error 8.
IErrorClass *IControlTextFieldClass_setText(IControlBaseClass *self, const char *text);
char *IControlTextFieldClass_getText(IControlBaseClass *self);
// Colour, alpha, alignment (1-12) and truncation (1-3) are all applied;
// the alignment's error comes first, then the truncation's.
IErrorClass *IControlTextFieldClass_setTextParams(IControlBaseClass *self, ITextParamsClass *params);
ITextParamsClass *IControlTextFieldClass_getTextParams(IControlBaseClass *self);
// Success and nothing changed when the control has no font object.
IErrorClass *IControlTextFieldClass_setFont(IControlBaseClass *self, IPFontClass *font);
IPFontClass *IControlTextFieldClass_getFont(IControlBaseClass *self);
IErrorClass *IControlTextFieldClass_insertText(IControlBaseClass *self, const char *text);
IErrorClass *IControlTextFieldClass_getIndexFromHitPoint(IControlBaseClass *self, int32_t x, int32_t y,
                                                         uint32_t *index);
IErrorClass *IControlTextFieldClass_setCursorPosition(IControlBaseClass *self, uint32_t position);
IErrorClass *IControlTextFieldClass_getCursorPosition(IControlBaseClass *self, uint32_t *position);
IErrorClass *IControlTextFieldClass_setLineNumber(IControlBaseClass *self, uint32_t line);
IErrorClass *IControlTextFieldClass_getLineNumber(IControlBaseClass *self, uint32_t *line);
IErrorClass *IControlTextFieldClass_getLineCount(IControlBaseClass *self, int32_t *count);
IErrorClass *IControlTextFieldClass_setMargins(IControlBaseClass *self, int32_t left, int32_t right, int32_t bottom,
                                               int32_t top);
IErrorClass *IControlTextFieldClass_getMargins(IControlBaseClass *self, int32_t *left, int32_t *right,
                                               int32_t *bottom, int32_t *top);
IErrorClass *IControlTextFieldClass_setWrapping(IControlBaseClass *self, int32_t flag);
int32_t IControlTextFieldClass_getWrapping(IControlBaseClass *self);
IErrorClass *IControlTextFieldClass_setMultiline(IControlBaseClass *self, int32_t flag);
int32_t IControlTextFieldClass_getMultiline(IControlBaseClass *self);
IErrorClass *IControlTextFieldClass_setEditMode(IControlBaseClass *self, int32_t mode);
int32_t IControlTextFieldClass_getEditMode(IControlBaseClass *self);
void IControlTextFieldClass_setPasswordMode(IControlBaseClass *self, int32_t flag);
int32_t IControlTextFieldClass_getPasswordMode(IControlBaseClass *self);
int32_t IControlTextFieldClass_getTapCaretMode(IControlBaseClass *self);
void IControlTextFieldClass_setTapCaretMode(IControlBaseClass *self, int32_t flag);
int32_t IControlTextFieldClass_getAutoScrollMode(IControlBaseClass *self);
void IControlTextFieldClass_setAutoScrollMode(IControlBaseClass *self, int32_t flag);
int32_t IControlTextFieldClass_getUnboundedControlHeight(IControlBaseClass *self);
// The common values (IControlBase_update), then by flag: 0x80 text, 0x100
// multi-line, 0x200 wrapping, 0x400 caret, 0x800 first line, 0x2000 edit
// mode, through the object's own slots; the first error stops it.
IErrorClass *IControlTextFieldClass_update(IControlBaseClass *self, const int32_t *values, const uint32_t *mask,
                                           int32_t originX, int32_t originY, int32_t visible, int32_t enabled,
                                           intptr_t data, const char *text, int32_t multiline, int32_t wrapping,
                                           uint32_t cursor, uint32_t line, int32_t reserved, int32_t editMode,
                                           uint32_t flags);
IErrorClass *IControlTextFieldClass_updateTextParams(IControlBaseClass *self, uint32_t colour, int32_t alpha,
                                                     int32_t alignment, int32_t truncation, uint32_t flags);
// Error 8 when the field has no font object.
IErrorClass *IControlTextFieldClass_updateFont(IControlBaseClass *self, int32_t size, const char *name,
                                               int32_t style, int32_t weight, int32_t mode, uint32_t flags);
