// The control manager: the component ("Control Manager", 0x106001A) through
// which every control and element comes into being, and the first receiver
// of pointer input.
//
// It owns the control context (the control implementations' context over
// a display manager), the gesture manager, ten pointer slots and a default
// run-time context. Controls are made by the control factory from their
// interface id, elements by the element factory; both are entries of the
// feature table the control context copies. Pointer events arrive from the
// UI-event component at the manager's sink and are routed to the controls
// under the pointer: presses, clicks, moves turned into drags once the
// pointer wanders or waits too long, captures of the control that took a
// drag, enter and leave notices, gestures and keyboard focus.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ui/component/component_mgr.h"
#include "ui/component/ierror.h"
#include "ui/component/iunknown.h"
#include "ui/component/ui_events.h"
#include "ui/controls/base/control.h"

struct CtrlRunTimeContext;
struct GestureManager;
struct Locking_Base;
struct UnidispClient;

enum {
  IControlMgrClass_ID = 0x106001A,
  IControlMgr_SlotCount = 15,
  ControlManager_SlotCount = 10
};

// Pointer-slot states.
enum {
  ControlManager_Pressed = 0,
  ControlManager_Dragging = 1,
  ControlManager_Idle = 2
};

// Pointer event types (class 2) as routed to controls.
enum {
  ControlManager_Down = 0,
  ControlManager_Up = 1,
  ControlManager_Click = 2,
  ControlManager_DoubleClick = 3,
  ControlManager_Move = 4,
  ControlManager_DragMove = 5,
  ControlManager_DragStart = 6,
  ControlManager_DragEnd = 7,
  ControlManager_Hold = 8
};

// One pointer that is down or was last seen. The down event is the
// routing record (class, type, data: pointer id, x, y, time).
typedef struct ControlManager_PointerSlot {
  int32_t state;
  UIControl_UIEvent down;
  UIControl_Control *captured; // one reference, or null
} ControlManager_PointerSlot;

typedef struct IControlMgrClass {
  IUnknownBaseClass base;
  char *name;
  IComponentMgrClass *componentManager;    // one reference, or null
  UIControlContext *uiControlContext;      // owned
  struct UnidispClient *displayManager;    // borrowed
  IUIEventHandlerClass *uiEventSink;       // owned
  IComponentRegistrationEventClass *registrationSink; // owned
  struct GestureManager *gestureManager;   // owned
  UIControl_Object *hover;                 // weak reference, or null
  int32_t wanderThreshold;                 // "QuarelInt_wanderThreshold", 5
  uint32_t clickDragTimeThreshold;         // "QuarelInt_clickDragTimeThreshold", 500
  struct CtrlRunTimeContext *runTimeContext; // owned default
  ControlManager_PointerSlot slots[ControlManager_SlotCount];
} IControlMgrClass;

typedef IUnknownBaseClass *(*IControlMgr_CreateControlSlot)(IUnknownBaseClass *self,
                                                            struct CtrlRunTimeContext *context,
                                                            InterfaceID id, int32_t controlId,
                                                            const char *name, int32_t x, int32_t y);

// The table of 0x106001A: the component slots, then the manager's own.
typedef struct IControlMgr_Methods {
  IComponent_Methods component;
  IControlMgr_CreateControlSlot createControl;
  IErrorClass *(*suspendRedraw)(IUnknownBaseClass *self);
  IErrorClass *(*resumeRedraw)(IUnknownBaseClass *self);
  IErrorClass *(*deleteControl)(IUnknownBaseClass *self, IUnknownBaseClass *control);
  IErrorClass *(*enumerateControls)(IUnknownBaseClass *self);
  IUnknownBaseClass *(*create)(IUnknownBaseClass *self, InterfaceID id, void *data);
  void (*cancelDrag)(IUnknownBaseClass *self);
} IControlMgr_Methods;
static_assert(offsetof(IControlMgr_Methods, createControl) == 8 * sizeof(void *));
static_assert(offsetof(IControlMgr_Methods, cancelDrag) == 14 * sizeof(void *));

/* ---- construction (the factories' side) ------------------------------------------------ */

// Fills the feature table and creates the manager over displayManager.
// 0; 8 for a missing display manager or output; 1 for memory; else the
// code of the control context, the gesture manager or the property store
// (the output then untouched).
int ControlManager_create(Kelda_Context *ctx, struct UnidispClient *displayManager, int mode,
                          IControlMgrClass **out);
int ControlManager_createCommon(Kelda_Context *ctx, struct UnidispClient *displayManager,
                                const UIControlContext_Features *features, int mode,
                                IControlMgrClass **out);
// Fills the feature table entries the manager provides.
void ControlManager_fillFeatures(UIControlContext_Features *features);
// The data layer's hooks a manager installs in the engine context: the
// controls' own, with bitmap elements (what snapshots hand out) led to
// their bitmaps by ControlManager_bitmapControl, which gives null for
// anything else (the image-column call then fails).
const struct DataProvider_ControlHooks *ControlManager_dataProviderHooks(void);
void *ControlManager_bitmapControl(void *element);
void ControlManager_setLockingBase(IControlMgrClass *manager, struct Locking_Base *base);

// A new control of the id carrying controlId (one reference), or null for
// an id no table knows or a failing constructor.
IUnknownBaseClass *ControlManager_controlCreate(Kelda_Context *ctx, InterfaceID id, int32_t controlId);
IUnknownBaseClass *ControlManager_controlCreateCore(Kelda_Context *ctx, InterfaceID id,
                                                   int32_t controlId);
// A new element of the id (one reference), or null.
IUnknownBaseClass *ControlManager_elementCreate(IControlMgrClass *manager, InterfaceID id, void *data);
IUnknownBaseClass *ControlManager_elementCreateCore(IControlMgrClass *manager, InterfaceID id,
                                                   void *data);

// Construction and teardown of the object itself.
IControlMgrClass *IControlMgrClass_new(Kelda_Context *ctx);
void IControlMgrClass_destructor(IUnknownBaseClass *self);

/* ---- the slots --------------------------------------------------------------------------- */

IUnknownBaseClass *IControlMgrClass_queryInterface(IUnknownBaseClass *self, InterfaceID id);
char *IControlMgrClass_getName(IUnknownBaseClass *self);
InterfaceID IControlMgrClass_getID(IUnknownBaseClass *self);
IErrorClass *IControlMgrClass_initialise(IUnknownBaseClass *self, IComponentMgrClass *components);
IErrorClass *IControlMgrClass_save(IUnknownBaseClass *self);
IErrorClass *IControlMgrClass_restore(IUnknownBaseClass *self);
// A new control (one reference for the caller) under context (null: the
// manager's default), positioned at (x, y), styled from name; null on any
// failure.
IUnknownBaseClass *IControlMgrClass_createControl(IUnknownBaseClass *self, struct CtrlRunTimeContext *context,
                                                  InterfaceID id, int32_t controlId, const char *name,
                                                  int32_t x, int32_t y);
IErrorClass *IControlMgrClass_suspendRedraw(IControlMgrClass *self);
IErrorClass *IControlMgrClass_resumeRedraw(IControlMgrClass *self);
IErrorClass *IControlMgrClass_deleteControl(IUnknownBaseClass *self, IUnknownBaseClass *control);
IErrorClass *IControlMgrClass_enumerateControls(IUnknownBaseClass *self);
IUnknownBaseClass *IControlMgrClass_create(IUnknownBaseClass *self, InterfaceID id, void *data);
// Cancels the drag of the context's drag control and ends every capture.
void IControlMgrClass_cancelDrag(IControlMgrClass *self);

// The sinks' callbacks.
void IControlMgrClass_onComponentRegister(IComponentRegistrationEventClass *sink,
                                          IUnknownBaseClass *component, int registered);
// 1 when some control handled the event, else 0. Pointer events (type 2)
// only; the words are x, y, phase (0 down, 1 move, 2 up, or a routed type
// given as 0x100 + type) and pointer id, and time is the event's stamp in
// milliseconds.
int IControlMgrClass_processUIEvent(IUIEventHandlerClass *sink, const UIEvent *event);
// The property callback of both thresholds. 0.
int thresholdCallback(Kelda_Context *ctx, void *manager, const char *key, int type);

/* ---- routing ------------------------------------------------------------------------------ */

// Routes one pointer event (class 2; its type, pointer id, x, y and time in
// the record, which is modified in place). 1 when a control handled it.
int ControlManager_routePointerEvent(IControlMgrClass *manager, UIControl_UIEvent *event);
// The control that handled the event (one reference, the caller's) or null;
// found receives the control under the pointer with one reference, which
// the caller releases (a handler may destroy the control meanwhile).
UIControl_Control *propagateEvent(IControlMgrClass *manager, const UIControl_UIEvent *event,
                                  UIControl_Control **found);
// Delivers along control's parent chain, stopping below stop (null: up to
// the root); handler (may be null) receives the handling control with one
// reference.
void propagateEventToControl(const UIControl_UIEvent *event, UIControl_Control *control,
                             UIControl_Control *stop, UIControl_Control **handler);
// The control under the point (no reference) or null.
UIControl_Control *findControl(IControlMgrClass *manager, int32_t x, int32_t y);
// 1 when a click at the point would reach a clickable enabled control.
int ControlManager_controlAtPointClickable(IControlMgrClass *manager, int32_t x, int32_t y);
