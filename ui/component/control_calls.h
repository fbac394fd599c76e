// The calls that applications, the application manager and the resource
// reader make on controls and on the control manager, and the run-time
// context a control is created under.
//
// Controls and the control manager are interface objects of this layer;
// each call below goes through one slot of the object's method table and
// does nothing (null, 0) when the object is null or its table has no such
// slot. The slot numbers are those of the control classes; objects that are
// not control objects (a client's own panel object) may take UI events,
// screenshots and style updates in the extension slots at the end of their
// table.
#pragma once

#include <stdint.h>

#include "libraries/files/url.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/ustring.h"
#include "ui/component/iunknown.h"
#include "ui/model/ctrl_runtime.h"
#include "ui/model/ui_model_manager.h"

struct IErrorClass;
struct UIEvent;

// The helpers below call a slot through the framework's generic object
// type, while each class types its table with its own object type: the
// call is the interface-object convention, not a mismatch, so the
// sanitizer's function-type check is left out of them.
#if defined(__clang__)
#define CONTROL_CALLS_GENERIC __attribute__((no_sanitize("function")))
#else
#define CONTROL_CALLS_GENERIC
#endif

// Slots of the control manager (component 0x106001A).
enum {
  IControlMgr_Slot_createControl = 8,
  IControlMgr_Slot_suspendRedraw = 9,
  IControlMgr_Slot_resumeRedraw = 10,
  IControlMgr_Slot_cancelDrag = 14
};

// Slots of every control.
enum {
  IControlBase_Slot_setVisible = 16,
  IControlBase_Slot_positionBelow = 39,
  IControlBase_Slot_processUIEvent = 140,
  IControlBase_Slot_takeScreenshot = 141,
  IControlBase_Slot_updateControlStyles = 142,
  IControlBase_SlotCount = 143
};

typedef IUnknownBaseClass *(*IControlMgr_CreateControlFn)(IUnknownBaseClass *manager,
                                                          CtrlRunTimeContext *context,
                                                          InterfaceID interfaceId, int32_t argument,
                                                          const char *resourceName, int32_t x,
                                                          int32_t y);
typedef struct IErrorClass *(*IControl_ErrorFn)(IUnknownBaseClass *object);
typedef void (*IControl_VoidFn)(IUnknownBaseClass *object);
typedef struct IErrorClass *(*IControl_SetIntFn)(IUnknownBaseClass *object, int32_t value);
typedef struct IErrorClass *(*IControl_PositionBelowFn)(IUnknownBaseClass *control,
                                                       IUnknownBaseClass *reference);
typedef int (*IControl_ProcessUIEventFn)(IUnknownBaseClass *control, const struct UIEvent *event);
typedef struct IErrorClass *(*IControl_ScreenshotFn)(IUnknownBaseClass *control, const char *file);
typedef struct IErrorClass *(*IControl_StylesFn)(IUnknownBaseClass *control, void *theme);

// The word in the given slot of object's table, or null.
CONTROL_CALLS_GENERIC inline void *ControlCalls_slot(IUnknownBaseClass *object, int slot) {
  if (object == nullptr || object->methodTable == nullptr || object->methodCount <= slot) return nullptr;
  return ((void **)object->methodTable)[slot];
}

// A new control (one reference for the caller) or null.
CONTROL_CALLS_GENERIC inline IUnknownBaseClass *IControlMgrClass_createControlIn(IUnknownBaseClass *manager,
                                                           CtrlRunTimeContext *context,
                                                           InterfaceID interfaceId, int32_t argument,
                                                           const char *resourceName, int32_t x,
                                                           int32_t y) {
  IControlMgr_CreateControlFn fn =
      (IControlMgr_CreateControlFn)ControlCalls_slot(manager, IControlMgr_Slot_createControl);
  return fn != nullptr ? fn(manager, context, interfaceId, argument, resourceName, x, y) : nullptr;
}
CONTROL_CALLS_GENERIC inline struct IErrorClass *IControlMgrClass_suspendRedraw(IUnknownBaseClass *manager) {
  IControl_ErrorFn fn = (IControl_ErrorFn)ControlCalls_slot(manager, IControlMgr_Slot_suspendRedraw);
  return fn != nullptr ? fn(manager) : nullptr;
}
CONTROL_CALLS_GENERIC inline struct IErrorClass *IControlMgrClass_resumeRedraw(IUnknownBaseClass *manager) {
  IControl_ErrorFn fn = (IControl_ErrorFn)ControlCalls_slot(manager, IControlMgr_Slot_resumeRedraw);
  return fn != nullptr ? fn(manager) : nullptr;
}
CONTROL_CALLS_GENERIC inline void IControlMgrClass_cancelDrag(IUnknownBaseClass *manager) {
  IControl_VoidFn fn = (IControl_VoidFn)ControlCalls_slot(manager, IControlMgr_Slot_cancelDrag);
  if (fn != nullptr) fn(manager);
}

// Hides the control: its setVisible with 0.
CONTROL_CALLS_GENERIC inline struct IErrorClass *IControlBase_hide(IUnknownBaseClass *control) {
  IControl_SetIntFn fn = (IControl_SetIntFn)ControlCalls_slot(control, IControlBase_Slot_setVisible);
  return fn != nullptr ? fn(control, 0) : nullptr;
}
// Moves control below reference among its siblings; a null reference
// brings it in front of them all.
CONTROL_CALLS_GENERIC inline struct IErrorClass *IControlBase_positionBelow(IUnknownBaseClass *control,
                                                      IUnknownBaseClass *reference) {
  IControl_PositionBelowFn fn =
      (IControl_PositionBelowFn)ControlCalls_slot(control, IControlBase_Slot_positionBelow);
  return fn != nullptr ? fn(control, reference) : nullptr;
}
// UI-event delivery and screenshots are the control layer's
// (IControlBase_processUIEvent and IControlBase_takeScreenshot in
// ui/interfaces/ctrl_base.h); this layer reaches them through
// ComponentManager_processUIEvent and ComponentManager_takeScreenshot.
// Restyles the control and its children from a theme model.
CONTROL_CALLS_GENERIC inline struct IErrorClass *IControlBase_updateControlStyles(IUnknownBaseClass *control, void *theme) {
  IControl_StylesFn fn =
      (IControl_StylesFn)ControlCalls_slot(control, IControlBase_Slot_updateControlStyles);
  return fn != nullptr ? fn(control, theme) : nullptr;
}

// Slots 51 and 52 of every control: a sink gets the control's events of
// mask until deregistered (0x7FFFFF removes it altogether).
enum {
  IControlBase_Slot_registerEventHandler = 51,
  IControlBase_Slot_deregisterEventHandler = 52,
  IControlBase_AllEvents = 0x7FFFFF,
  IControlBase_FocusEvents = 0x1800 // focus gained (2048) and lost (4096)
};
// The slots' own shape: (control, an ignored word, mask low, mask high,
// handler).
typedef struct IErrorClass *(*IControl_EventHandlerFn)(IUnknownBaseClass *control, intptr_t ignored,
                                                      uint32_t maskLow, uint32_t maskHigh,
                                                      IUnknownBaseClass *sink);
CONTROL_CALLS_GENERIC inline struct IErrorClass *IControlBase_registerEventHandler(IUnknownBaseClass *control,
                                                             uint32_t mask, IUnknownBaseClass *sink) {
  IControl_EventHandlerFn fn =
      (IControl_EventHandlerFn)ControlCalls_slot(control, IControlBase_Slot_registerEventHandler);
  return fn != nullptr ? fn(control, 0, mask, 0, sink) : nullptr;
}
CONTROL_CALLS_GENERIC inline struct IErrorClass *IControlBase_deregisterEventHandler(IUnknownBaseClass *control,
                                                               uint32_t mask, IUnknownBaseClass *sink) {
  IControl_EventHandlerFn fn =
      (IControl_EventHandlerFn)ControlCalls_slot(control, IControlBase_Slot_deregisterEventHandler);
  return fn != nullptr ? fn(control, 0, mask, 0, sink) : nullptr;
}

/* ---- building controls from resource definitions ---------------------------------------- */

// The slots the resource reader calls, and the shapes of their functions.
enum {
  IControlBase_Slot_setProperty = 9,    // (number, value)
  IControlBase_Slot_setPosition = 12,   // (x, y)
  IControlBase_Slot_setDimensions = 14, // (width, height)
  IControlBase_Slot_setEnabled = 19,    // (flag)
  IControlBase_Slot_setScale = 21,      // (x percent, y percent)
  IControlBase_Slot_setOrigin = 27,     // (x, y)
  IControlBase_Slot_setBorder = 31,     // (element or null)
  IControlBase_Slot_setBackground = 33, // (element or null)
  IControlBase_Slot_setAlpha = 38,      // (alpha)
  IControlBase_Slot_setText = 73,       // (UTF-8 text)
  IControlPanel_Slot_addControl = 75,   // (child)
  IControlLabel_Slot_setAutoSize = 79,  // (flag)
  IControlPanel_Slot_update = 83        // ()
};
typedef struct IErrorClass *(*IControl_SetPairFn)(IUnknownBaseClass *control, int32_t a, int32_t b);
typedef struct IErrorClass *(*IControl_SetObjectFn)(IUnknownBaseClass *control, IUnknownBaseClass *object);
typedef struct IErrorClass *(*IControl_SetTextFn)(IUnknownBaseClass *control, const char *text);

// The calls; a control without the slot answers null (success).
CONTROL_CALLS_GENERIC inline struct IErrorClass *IControl_callInt(IUnknownBaseClass *control, int slot, int32_t value) {
  IControl_SetIntFn fn = (IControl_SetIntFn)ControlCalls_slot(control, slot);
  return fn != nullptr ? fn(control, value) : nullptr;
}
CONTROL_CALLS_GENERIC inline struct IErrorClass *IControl_callPair(IUnknownBaseClass *control, int slot, int32_t a, int32_t b) {
  IControl_SetPairFn fn = (IControl_SetPairFn)ControlCalls_slot(control, slot);
  return fn != nullptr ? fn(control, a, b) : nullptr;
}
CONTROL_CALLS_GENERIC inline struct IErrorClass *IControl_callObject(IUnknownBaseClass *control, int slot,
                                               IUnknownBaseClass *object) {
  IControl_SetObjectFn fn = (IControl_SetObjectFn)ControlCalls_slot(control, slot);
  return fn != nullptr ? fn(control, object) : nullptr;
}
CONTROL_CALLS_GENERIC inline struct IErrorClass *IControl_callText(IUnknownBaseClass *control, int slot, const char *text) {
  IControl_SetTextFn fn = (IControl_SetTextFn)ControlCalls_slot(control, slot);
  return fn != nullptr ? fn(control, text) : nullptr;
}
CONTROL_CALLS_GENERIC inline struct IErrorClass *IControl_call(IUnknownBaseClass *control, int slot) {
  IControl_ErrorFn fn = (IControl_ErrorFn)ControlCalls_slot(control, slot);
  return fn != nullptr ? fn(control) : nullptr;
}

// The rest of the calls the resource reader makes: per control class (the
// numbers repeat between classes, each class has its own table) and on the
// background, bitmap, font and text-parameter elements.
enum {
  IControlMgr_Slot_createElement = 13,          // (element interface id, data) → element
  IControlBase_Slot_setRotation = 25,           // (16-bit rotation)
  IControlBase_Slot_getBackground = 34,         // (&element)
  IControlBase_Slot_setAcceleratorKey = 44,     // (flag)
  IControlBase_Slot_setFocusIndex = 46,         // (index)
  IControlBase_Slot_addConstraint = 55,         // (kind, value)
  IControlBase_Slot_addPercentageConstraint = 56, // (kind, percentage)
  IControlBase_Slot_removeConstraints = 57,     // (kind)
  IControlBase_Slot_updateBackground = 62,      // see IControl_UpdateBackgroundFn
  IControlBase_Slot_updateBorder = 63,          // (colour, alpha, thickness, mask)
  IControlBase_Slot_setInteractionStyle = 65,   // (style)
  IControlBase_Slot_setDragSupport = 67,        // (flags)
  // Controls that show text: button, check box, label, radio button, text field.
  IControlText_Slot_setTextParams = 75,         // (element)
  IControlText_Slot_getTextParams = 76,         // () → new element
  IControlText_Slot_setFont = 77,               // (element)
  IControlText_Slot_getFont = 78,               // () → new element
  IControlCheckBox_Slot_setCheckAlignment = 89,
  IControlCheckBox_Slot_setState = 91,
  IControlTextField_Slot_setCursorPosition = 81,
  IControlTextField_Slot_setLineNumber = 83,
  IControlTextField_Slot_setMargins = 86,       // (four margins)
  IControlTextField_Slot_setWrapping = 88,
  IControlTextField_Slot_setMultiline = 90,
  IControlTextField_Slot_setEditMode = 92,
  IControlTextField_Slot_setPasswordMode = 94,
  IControlPanel_Slot_setCaching = 81,
  IControlPanel_Slot_setFocusMode = 96,
  IControlGrid_Slot_setHighlightStyle = 107,
  IControlGrid_Slot_setInertiaConfig = 111,     // (velocity limit, deceleration)
  IControlGrid_Slot_setColumnCount = 113,
  IControlGrid_Slot_setRowCount = 115,
  IControlGrid_Slot_setType = 117,
  IControlGrid_Slot_setCellSize = 119,          // (width, height)
  IControlGrid_Slot_setCellSeparation = 125,    // (x, y)
  IControlGrid_Slot_setDragMargins = 131,       // (four margins)
  IControlImage_Slot_setThumbnailDisplay = 75,
  IControlImage_Slot_setDecodeMode = 77,
  IControlImage_Slot_setSubsampleMode = 81,     // (three numbers)
  IControlMathPath_Slot_setType = 108,
  IControlMathPath_Slot_setDisplayRange = 113,  // (start, end)
  IControlMathPath_Slot_setDepthProperties = 115, // (scale, alpha)
  IControlSlider_Slot_setMin = 104,
  IControlSlider_Slot_setMax = 106,
  IControlSlider_Slot_setValue = 108,
  IControlSlider_Slot_setStep = 110,
  IControlSlider_Slot_addPoint = 115,           // (x, y)
  IControlSlider_Slot_setSnap = 120,
  IBackground_Slot_setTileSizes = 5,            // (width, height)
  IBackground_Slot_getImage = 8,                // () → new bitmap element
  IBackground_Slot_setAutoResize = 16,
  IBackground_Slot_setShareSource = 18,
  IBackground_Slot_setOrientation = 20,
  IBackground_Slot_setPatchMargins = 22,        // (left, right, bottom, top)
  IBitmap_Slot_getDimensions = 11,              // (&width, &height)
  IFont_Slot_setName = 4,                       // (8-bit text)
  IFont_Slot_setSize = 6,                       // (16-bit size)
  IFont_Slot_setStyle = 8,
  IFont_Slot_setWeight = 10,
  ITextParams_Slot_setColour = 4,
  ITextParams_Slot_setAlpha = 6,
  ITextParams_Slot_setAlignment = 8,
  ITextParams_Slot_setTruncation = 10,
  IFontClass_ID = 0x1070003
};
typedef IUnknownBaseClass *(*IControlMgr_CreateElementFn)(IUnknownBaseClass *manager,
                                                          InterfaceID interfaceId, void *data);
typedef struct IErrorClass *(*IControl_UpdateBackgroundFn)(
    IUnknownBaseClass *control, int32_t imageStyle, const char *imagePath, int32_t imageAlpha,
    int32_t colour, int32_t colourAlpha, int32_t tileWidth, int32_t tileHeight, int32_t autoResize,
    int32_t shareSource, int32_t orientation, int32_t margin1, int32_t margin2, int32_t margin3,
    int32_t margin4, int32_t flags);
typedef struct IErrorClass *(*IControl_SetThreeFn)(IUnknownBaseClass *control, int32_t a, int32_t b,
                                                   int32_t c);
typedef struct IErrorClass *(*IControl_SetFourFn)(IUnknownBaseClass *control, int32_t a, int32_t b,
                                                  int32_t c, int32_t d);
typedef struct IErrorClass *(*IControl_GetObjectFn)(IUnknownBaseClass *control, IUnknownBaseClass **out);
typedef IUnknownBaseClass *(*IControl_MakeFn)(IUnknownBaseClass *control);
typedef struct IErrorClass *(*IControl_GetPairFn)(IUnknownBaseClass *control, int32_t *a, int32_t *b);

// A new element of the interface id from the control manager, or null.
CONTROL_CALLS_GENERIC inline IUnknownBaseClass *IControlMgrClass_createElement(IUnknownBaseClass *manager, InterfaceID id,
                                                         void *data) {
  IControlMgr_CreateElementFn fn =
      (IControlMgr_CreateElementFn)ControlCalls_slot(manager, IControlMgr_Slot_createElement);
  return fn != nullptr ? fn(manager, id, data) : nullptr;
}
CONTROL_CALLS_GENERIC inline struct IErrorClass *IControl_callThree(IUnknownBaseClass *control, int slot, int32_t a,
                                              int32_t b, int32_t c) {
  IControl_SetThreeFn fn = (IControl_SetThreeFn)ControlCalls_slot(control, slot);
  return fn != nullptr ? fn(control, a, b, c) : nullptr;
}
CONTROL_CALLS_GENERIC inline struct IErrorClass *IControl_callFour(IUnknownBaseClass *control, int slot, int32_t a,
                                             int32_t b, int32_t c, int32_t d) {
  IControl_SetFourFn fn = (IControl_SetFourFn)ControlCalls_slot(control, slot);
  return fn != nullptr ? fn(control, a, b, c, d) : nullptr;
}
// The object a getter slot hands out through *out (null when the slot is
// missing).
CONTROL_CALLS_GENERIC inline struct IErrorClass *IControl_callGetObject(IUnknownBaseClass *control, int slot,
                                                  IUnknownBaseClass **out) {
  *out = nullptr;
  IControl_GetObjectFn fn = (IControl_GetObjectFn)ControlCalls_slot(control, slot);
  return fn != nullptr ? fn(control, out) : nullptr;
}
// A new object from a slot that makes one (null when the slot is missing).
CONTROL_CALLS_GENERIC inline IUnknownBaseClass *IControl_callMake(IUnknownBaseClass *control, int slot) {
  IControl_MakeFn fn = (IControl_MakeFn)ControlCalls_slot(control, slot);
  return fn != nullptr ? fn(control) : nullptr;
}
CONTROL_CALLS_GENERIC inline struct IErrorClass *IControl_callGetPair(IUnknownBaseClass *control, int slot, int32_t *a,
                                                int32_t *b) {
  IControl_GetPairFn fn = (IControl_GetPairFn)ControlCalls_slot(control, slot);
  return fn != nullptr ? fn(control, a, b) : nullptr;
}
CONTROL_CALLS_GENERIC inline struct IErrorClass *IControlBase_updateBackground(IUnknownBaseClass *control, int32_t style,
                                                         const char *image, int32_t alpha,
                                                         int32_t colour, int32_t colourAlpha) {
  IControl_UpdateBackgroundFn fn =
      (IControl_UpdateBackgroundFn)ControlCalls_slot(control, IControlBase_Slot_updateBackground);
  return fn != nullptr ? fn(control, style, image, alpha, colour, colourAlpha, 0, 0, 0, 0, 0, 0, 1, 1,
                            0, 31)
                       : nullptr;
}
