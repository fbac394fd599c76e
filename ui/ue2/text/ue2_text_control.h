// What the text-bearing control handles share (button, label, check box,
// radio button, text field): their text, font and text-parameter members, and the
// begin, end and disposal of their property caches. Internal to the UE2
// control sources; each type passes its kind, which says where its cache
// keeps the text fields and how its interface applies them.
//
// A type's cache record starts with the common UE2PropertyCache and adds,
// among its own fields, `text` (owned copy, dirty 0x80), `textParamsCache`
// and `fontCache` (owned element caches with their own dirty words). The
// flush runs, under the component lock: background and border, then the
// font, then the text parameters (a failure there leaves the cache open
// with the unflushed parts marked, so the next end resumes there), then
// the class update, and only when that succeeded the accelerator key,
// focus index and drag support; the cache is closed after the class
// update whatever it returned.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/base/ue2_element.h"

struct IErrorClass;
typedef struct UE2ElementHandle UE2Font;
typedef struct UE2ElementHandle UE2TextParams;

enum { UE2PropertyCache_Text = 0x80 };

typedef struct UE2TextControlKind {
  size_t cacheSize;
  size_t textField;   // offsetof the cache's `text`
  size_t paramsField; // offsetof the cache's `textParamsCache`
  size_t fontField;   // offsetof the cache's `fontCache`
  UE2Control_TextApplyFn updateTextParams;
  UE2Control_FontApplyFn updateFont;
  UE2Control_ClassUpdateFn update; // the class update with the type's own values
} UE2TextControlKind;

// The fields of an open cache, or null when none is open.
char **UE2TextControl_text(UE2Control *handle, const UE2TextControlKind *kind);
UE2TextParamsCache *UE2TextControl_params(UE2Control *handle, const UE2TextControlKind *kind);
UE2FontCache *UE2TextControl_font(UE2Control *handle, const UE2TextControlKind *kind);

UE2Error *UE2TextControl_beginPropertyCache(UE2Control *handle, const UE2TextControlKind *kind);
UE2Error *UE2TextControl_endPropertyCache(UE2Control *handle, const UE2TextControlKind *kind);
// Discards an open cache with everything it owns; nothing when none.
void UE2TextControl_destroyCache(UE2Control *handle, const UE2TextControlKind *kind);
// The same for a handle whose control is of a text-bearing type (by its
// interface id); other handles are left alone. For a handle's last destroy.
void UE2TextControl_destroyTypedCache(UE2Control *handle);

// Slots 73-78, the same on every text-bearing class.
UE2Error *UE2TextControl_setText(UE2Control *handle, const UE2TextControlKind *kind, const char *text);
UE2Error *UE2TextControl_getText(UE2Control *handle, const UE2TextControlKind *kind, char **out);
UE2Error *UE2TextControl_setTextFromResourceId(UE2Control *handle, int32_t id);
UE2Error *UE2TextControl_setTextParams(UE2Control *handle, const UE2TextControlKind *kind, UE2TextParams *params);
UE2Error *UE2TextControl_getTextParams(UE2Control *handle, const UE2TextControlKind *kind, UE2TextParams **out);
UE2Error *UE2TextControl_setFont(UE2Control *handle, const UE2TextControlKind *kind, UE2Font *font);
UE2Error *UE2TextControl_getFont(UE2Control *handle, const UE2TextControlKind *kind, UE2Font **out);
UE2Error *UE2TextControl_setTextProperties(UE2Control *handle, const UE2TextControlKind *kind, va_list *tags);
UE2Error *UE2TextControl_setFontProperties(UE2Control *handle, const UE2TextControlKind *kind, va_list *tags);

// A named int value of the type's cache (auto-size, check state, check
// alignment): recorded with its flag while a cache is open, else set
// through call; read back from the cache while the flag is set.
UE2Error *UE2TextControl_setCached(UE2Control *handle, size_t field, uint32_t flag, int32_t value,
                                   struct IErrorClass *(*call)(UE2Control *handle, int32_t value));
UE2Error *UE2TextControl_getCached(UE2Control *handle, size_t field, uint32_t flag, int32_t *out,
                                   int32_t (*ask)(UE2Control *handle));

// The kinds of the four text-bearing types.
extern const UE2TextControlKind UE2Button_textKind;
extern const UE2TextControlKind UE2Label_textKind;
// The toggle members shared by check box and radio button: `preset` is
// what getState answers for a control without the toggle slots (3 for a
// check box, 2 for a radio button), `lastState` the type's last image state.
UE2Error *UE2CheckControl_setState(UE2Control *handle, int32_t state);
UE2Error *UE2CheckControl_getState(UE2Control *handle, int32_t preset, int32_t *out);
UE2Error *UE2CheckControl_setCheckAlignment(UE2Control *handle, int32_t alignment);
UE2Error *UE2CheckControl_getCheckAlignment(UE2Control *handle, int32_t *out);
UE2Error *UE2CheckControl_setImagePath(UE2Control *handle, int32_t lastState, int32_t state, const char *path);
UE2Error *UE2CheckControl_getImagePath(UE2Control *handle, int32_t state, char **out);

extern const UE2TextControlKind UE2CheckBox_textKind;
extern const UE2TextControlKind UE2RadioButton_textKind;
extern const UE2TextControlKind UE2TextField_textKind;

// The types' apply steps of the font and text-parameter lists and batches.
struct IErrorClass *updateButtonFont(UE2Control *handle, int32_t size, const char *name, int32_t style,
                                     int32_t weight, int32_t mode, uint32_t flags);
struct IErrorClass *updateButtonTextParams(UE2Control *handle, uint32_t colour, int32_t alpha, int32_t alignment,
                                           int32_t truncation, uint32_t flags);
struct IErrorClass *updateLabelFont(UE2Control *handle, int32_t size, const char *name, int32_t style,
                                    int32_t weight, int32_t mode, uint32_t flags);
struct IErrorClass *updateLabelTextParams(UE2Control *handle, uint32_t colour, int32_t alpha, int32_t alignment,
                                          int32_t truncation, uint32_t flags);
struct IErrorClass *updateCheckBoxFont(UE2Control *handle, int32_t size, const char *name, int32_t style,
                                       int32_t weight, int32_t mode, uint32_t flags);
struct IErrorClass *updateCheckBoxTextParams(UE2Control *handle, uint32_t colour, int32_t alpha,
                                             int32_t alignment, int32_t truncation, uint32_t flags);
struct IErrorClass *updateRadioButtonFont(UE2Control *handle, int32_t size, const char *name, int32_t style,
                                          int32_t weight, int32_t mode, uint32_t flags);
struct IErrorClass *updateRadioButtonTextParams(UE2Control *handle, uint32_t colour, int32_t alpha,
                                                int32_t alignment, int32_t truncation, uint32_t flags);
struct IErrorClass *updateTextFieldFont(UE2Control *handle, int32_t size, const char *name, int32_t style,
                                        int32_t weight, int32_t mode, uint32_t flags);
struct IErrorClass *updateTextFieldTextParams(UE2Control *handle, uint32_t colour, int32_t alpha,
                                              int32_t alignment, int32_t truncation, uint32_t flags);
