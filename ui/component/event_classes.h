// The event classes of the UE2 layer: sinks that controls (and URL
// requests) call while they deliver an event under the component lock, and
// that queue a call of the application's handler on the UE2 command thread.
//
// Every sink is one allocation: the interface header, the handler guard,
// the client context, the application handle, the control handle, one
// record (handler, cleanup, user data) per event, and the method table.
// The owner (the UE2 control layer) fills the client, the handles and the
// handlers (typed UE2Event_HandlerN for the number of queued values); the
// cleanups are fixed here and free what the sink copied, whether or not the
// handler ran. Gated events are dropped while the client is finalising or
// the application is not started.
//
// Handler values: the application handle and the control handle, then the
// event's values (input requests: the control handle, then theirs), then
// the user data.
#pragma once

#include <stdint.h>

#include "ui/component/iunknown.h"
#include "ui/component/ue2/ue2_event.h"

typedef struct UE2ClientContext UE2ClientContext;

// Interface ids of the classes.
enum {
  IControlButtonEventClass_ID = 0x1050001,
  IControlCheckBoxEventClass_ID = 0x1050003,
  IControlImageEventClass_ID = 0x1050004,
  IControlLabelEventClass_ID = 0x1050006,
  IControlPanelEventClass_ID = 0x1050009,
  IControlSelectorEventClass_ID = 0x105000B,
  IControlSelector2dEventClass_ID = 0x105000C,
  IControlRadioButtonEventClass_ID = 0x105000D,
  IControlSliderBaseEventClass_ID = 0x105000E,
  IControlTextFieldEventClass_ID = 0x105000F,
  IControlInputRequestEventClass_ID = 0x1050012,
  IControlPageEventClass_ID = 0xE009CD,
  IUrlRequestEventClass_ID = 0x1080002
};

// The records, in their order (the class's own records reuse positions 10
// and up).
enum {
  ControlEvent_Focus,
  ControlEvent_Mouse,
  ControlEvent_Gesture,
  ControlEvent_Key,
  ControlEvent_Show,
  ControlEvent_Hide,
  ControlEvent_Rollover,
  ControlEvent_Rollout,
  ControlEvent_Drag,
  ControlEvent_DragOver,
  ControlEvent_Own1, // select, check state, decode, loading, drag child, editing start, authentication
  ControlEvent_Own2, // drag over child, editing finish, string
  ControlEvent_Own3, // selector select, value changed, password
  ControlEvent_Own4, // selector changed, search next page
  ControlEvent_Own5, // visible range (selector), select 2-D
  ControlEvent_Own6, // scroll (selector), changed 2-D
  ControlEvent_Own7, // 2-D: visible range
  ControlEvent_Own8, // 2-D: scroll
  ControlEvent_Own9, // 2-D: scroll 2-D
  ControlEvent_Count
};

typedef struct ControlEvent_Record {
  UE2Event_Fn handler;
  UE2Event_Fn cleanup;
  void *userData;
} ControlEvent_Record;

// The pointer record the controls pass: position relative to the control,
// the control's absolute position, the position in its transformed space,
// and the host's pointer button.
typedef struct ControlEvent_Pointer {
  int32_t words[7];
} ControlEvent_Pointer;

enum { ControlEvent_MaxSlots = 22 };

typedef struct IControlEventClass {
  IUnknownBaseClass base;
  UE2Event_SyncData guard;
  UE2ClientContext *client;
  void *application; // UE2Application handle
  void *control;     // UE2Control handle (the URL request's handle for URL requests)
  ControlEvent_Record records[ControlEvent_Count];
  void *table[ControlEvent_MaxSlots];
} IControlEventClass;

// Constructors: a new sink with one reference, or null.
IControlEventClass *IControlButtonEventClass_new(Kelda_Context *ctx);
IControlEventClass *IControlCheckBoxEventClass_new(Kelda_Context *ctx);
IControlEventClass *IControlImageEventClass_new(Kelda_Context *ctx);
IControlEventClass *IControlLabelEventClass_new(Kelda_Context *ctx);
IControlEventClass *IControlPanelEventClass_new(Kelda_Context *ctx);
IControlEventClass *IControlSelectorEventClass_new(Kelda_Context *ctx);
IControlEventClass *IControlSelector2dEventClass_new(Kelda_Context *ctx);
IControlEventClass *IControlRadioButtonEventClass_new(Kelda_Context *ctx);
IControlEventClass *IControlSliderBaseEventClass_new(Kelda_Context *ctx);
IControlEventClass *IControlTextFieldEventClass_new(Kelda_Context *ctx);
IControlEventClass *IControlInputRequestEventClass_new(Kelda_Context *ctx);
IControlEventClass *IControlPageEventClass_new(Kelda_Context *ctx);
IControlEventClass *IUrlRequestEventClass_new(Kelda_Context *ctx);

// Destructors: finalise the handler guard.
void IControlButtonEventClass_destructor(IUnknownBaseClass *sink);
void IControlCheckBoxEventClass_destructor(IUnknownBaseClass *sink);
void IControlImageEventClass_destructor(IUnknownBaseClass *sink);
void IControlLabelEventClass_destructor(IUnknownBaseClass *sink);
void IControlPanelEventClass_destructor(IUnknownBaseClass *sink);
void IControlSelectorEventClass_destructor(IUnknownBaseClass *sink);
void IControlSelector2dEventClass_destructor(IUnknownBaseClass *sink);
void IControlRadioButtonEventClass_destructor(IUnknownBaseClass *sink);
void IControlSliderBaseEventClass_destructor(IUnknownBaseClass *sink);
void IControlTextFieldEventClass_destructor(IUnknownBaseClass *sink);
void IControlInputRequestEventClass_destructor(IUnknownBaseClass *sink);
void IControlPageEventClass_destructor(IUnknownBaseClass *sink);
void IUrlRequestEventClass_destructor(IUnknownBaseClass *sink);

// The event methods, as the controls call them through the table.
typedef struct IControlEvent_BaseMethods {
  IUnknown_Methods unknown;
  uintptr_t (*onFocus)(IControlEventClass *s, int32_t gained);
  uintptr_t (*onMouse)(IControlEventClass *s, int32_t kind, const ControlEvent_Pointer *pointer);
  uintptr_t (*onGesture)(IControlEventClass *s, int32_t gesture, uint8_t value);
  uintptr_t (*onKey)(IControlEventClass *s, int32_t key, int32_t released, uintptr_t extra);
  uintptr_t (*onRollover)(IControlEventClass *s, const ControlEvent_Pointer *pointer);
  uintptr_t (*onRollout)(IControlEventClass *s, const ControlEvent_Pointer *pointer);
  uintptr_t (*onDrag)(IControlEventClass *s, int32_t state);
  uintptr_t (*onDragOver)(IControlEventClass *s, int32_t kind, IUnknownBaseClass *dragged);
} IControlEvent_BaseMethods;

typedef struct IControlEvent_PanelMethods {
  IControlEvent_BaseMethods base;
  uintptr_t (*onShow)(IControlEventClass *s);
  uintptr_t (*onHide)(IControlEventClass *s);
  uintptr_t (*onDragChild)(IControlEventClass *s, int32_t state, IUnknownBaseClass *child, int32_t index);
  uintptr_t (*onDragOverChild)(IControlEventClass *s, int32_t kind, IUnknownBaseClass *child,
                               int32_t index, IUnknownBaseClass *dragged);
} IControlEvent_PanelMethods;

typedef struct IControlEvent_SelectorMethods {
  IControlEvent_PanelMethods panel;
  uintptr_t (*onSelect)(IControlEventClass *s, IUnknownBaseClass *item, int32_t index);
  uintptr_t (*onChanged)(IControlEventClass *s, IUnknownBaseClass *item, int32_t index);
  uintptr_t (*onVisibleRangeChange)(IControlEventClass *s, int32_t first, int32_t end, int32_t count);
  uintptr_t (*onScroll)(IControlEventClass *s, int32_t value);
  uintptr_t (*onSelect2d)(IControlEventClass *s, IUnknownBaseClass *item, int32_t column, int32_t row);
  uintptr_t (*onChanged2d)(IControlEventClass *s, IUnknownBaseClass *item, int32_t column, int32_t row);
  uintptr_t (*onScroll2d)(IControlEventClass *s, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);
} IControlEvent_SelectorMethods;

// Slot 11 of the button, check box, radio button, image, page and text
// field classes and slot 12 of the text field; slot 15 of the slider.
typedef uintptr_t (*IControlEvent_PlainFn)(IControlEventClass *s);
typedef uintptr_t (*IControlEvent_StateFn)(IControlEventClass *s, int32_t state);
typedef uintptr_t (*IControlEvent_DecodeFn)(IControlEventClass *s, int32_t status,
                                            IUnknownBaseClass *error);
typedef uintptr_t (*IControlEvent_ValueFn)(IControlEventClass *s, int32_t value, uintptr_t source);

typedef struct IControlEvent_InputRequestMethods {
  IUnknown_Methods unknown;
  uintptr_t (*onAuthentication)(IControlEventClass *s, uintptr_t zero, int32_t fields, const char *url,
                                int32_t digest, const char *user, const char *password,
                                const char *realm, const char *host);
  uintptr_t (*onString)(IControlEventClass *s, uintptr_t zero, const char *text, const char *caption,
                        int32_t maximum, int32_t multiline, int32_t secret, int32_t formatType,
                        int32_t formatRequired, const char *format);
  uintptr_t (*onPassword)(IControlEventClass *s, uintptr_t zero, const char *password);
  uintptr_t (*onSearchNextPage)(IControlEventClass *s, uintptr_t zero, uintptr_t word);
} IControlEvent_InputRequestMethods;

typedef uintptr_t (*IUrlRequestEvent_StatusFn)(IControlEventClass *s, int32_t status, int32_t response,
                                              int32_t length, int32_t received);
