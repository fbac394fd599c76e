// The control interface object: the counted record through which the rest
// of the system reaches a control implementation (UIControl_Control), and
// the method table that every control class begins with.
//
// An object is the framework's interface-object header followed by the
// control data block (run-time context, implementation, style, user data,
// event handlers …) and the class's own words. Every class has one table
// per engine context, registered under its interface id and filled on each
// construction from the same values. A table is a struct of typed function
// pointers whose member order is the slot order: the 65 common slots
// (IControlBase_Methods), then for controls the user can press, drag or
// type into the eight interactive slots (IControlInteractive_Methods), then
// the class's own slots. Classes override slots 0 (queryInterface), 51 and
// 52 (event handler registration) and 54 (loadUiModel) only.
//
// Conventions of every slot: the object comes first; setters return an
// error object (null on success; 8 for a null object or a missing
// implementation, 1 for memory, otherwise the implementation's code);
// getters return their value, 0 or null without an implementation. All of
// it runs with the component lock held.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ui/component/ierror.h"
#include "ui/component/iunknown.h"

struct Animatee;
struct Collection;
struct CtrlRunTimeContext;
struct IAnimationElementClass;
struct IBackgroundClass;
struct IBorderClass;
struct IPBitmapClass;
struct IMeshClass;
struct Scene3D_Node;
struct UIControl_Control;
struct UIControl_Bitmap;
struct UIControlContext;
struct UIEvent;
struct UiModel;
struct UiModel_Value;
struct Wasp_Bitmap;

enum {
  IControlBaseClass_ID = 0x1060000,        // answered by every control
  IControlInteractiveClass_ID = 0x1060008, // every interactive control
  IControlBase_SlotCountCommon = 65,
  IControlInteractive_SlotCount = 73,
  IControlBase_FocusHidden = 0x8E04 // focus given to a control not displayed
};

typedef struct IControlBaseClass IControlBaseClass;

// A class's initialise operation, run once by the control manager after
// the common initialise: (object, resource name, argument, model).
typedef IErrorClass *(*IControlBase_ClassInitialiseFn)(IControlBaseClass *object, const char *resourceName,
                                                      intptr_t argument, struct UiModel *model);

// The control data block. The implementation comes first: the animation
// facet reads it as its control data.
typedef struct IControlBase_Data {
  struct UIControl_Control *implementation;   // null: the object is unusable
  struct CtrlRunTimeContext *runTimeContext;  // not owned
  struct UIControlContext *uiControlContext;  // of the engine context
  struct IAnimationElementClass *animationFacet; // made on the first query for it
  struct Animatee *propertyTarget;            // between the writes of one batch
  int32_t controlId;
  IUnknownBaseClass *parent;                  // not counted
  IControlBase_ClassInitialiseFn initialise;
  char *styleName;                            // owned
  int32_t uiModelType;                        // type number in the UI model
  intptr_t userData;
  struct Collection *eventHandlers;           // of IControlBase_EventHandler, made on first use
} IControlBase_Data;

struct IControlBaseClass {
  IUnknownBaseClass base;
  IControlBase_Data data;
};

// Interactive controls add the drag-over candidates after their class words;
// classes built on the interactive control begin with this record.
typedef struct IControlInteractiveClass {
  IControlBaseClass control;
  struct Collection *dragOverCandidates; // counted interface objects, or null
} IControlInteractiveClass;

// One attached event handler (see registerEventHandlerCommon).
typedef void (*IControlBase_HandlerDataDestroyFn)(intptr_t data);
typedef struct IControlBase_EventHandler {
  IControlBaseClass *control;
  IUnknownBaseClass *handler; // one reference
  intptr_t data;
  IControlBase_HandlerDataDestroyFn dataDestroy;
  intptr_t lastDocAttributes; // the file viewer's last document-attributes value given to this handler
} IControlBase_EventHandler;

/* ---- the method tables ------------------------------------------------------------------ */

typedef IControlBaseClass IControlObj; // the object type of every slot below

typedef struct IControlBase_Methods {
  IUnknown_Methods unknown;                                                 // 0-2
  InterfaceID (*getInterfaceID)(IControlObj *object);                               // 3
  int32_t (*getID)(IControlObj *object);                                            // 4
  IUnknownBaseClass *(*getParent)(IControlObj *object);                             // 5
  IErrorClass *(*setName)(IControlObj *object, const char *name);                   // 6
  char *(*getName)(IControlObj *object);                                            // 7
  IErrorClass *(*getProperty)(IControlObj *object, uint32_t number, int32_t *out);  // 8
  IErrorClass *(*setProperty)(IControlObj *object, uint32_t number, int32_t value); // 9
  IErrorClass *(*getComplexProperty)(IControlObj *object, uint32_t number, int32_t size, void *out);
  IErrorClass *(*setComplexProperty)(IControlObj *object, uint32_t number, int32_t size, const void *data);
  IErrorClass *(*setPosition)(IControlObj *object, int32_t x, int32_t y);          // 12
  IErrorClass *(*getPosition)(IControlObj *object, int32_t *x, int32_t *y);
  IErrorClass *(*setDimensions)(IControlObj *object, int32_t width, int32_t height);
  IErrorClass *(*getDimensions)(IControlObj *object, int32_t *width, int32_t *height);
  IErrorClass *(*setVisible)(IControlObj *object, int32_t visible);                // 16
  int32_t (*getVisible)(IControlObj *object);
  int32_t (*getDisplayed)(IControlObj *object);
  IErrorClass *(*setEnabled)(IControlObj *object, int32_t enabled);                // 19
  int32_t (*getEnabled)(IControlObj *object);
  IErrorClass *(*setScale)(IControlObj *object, int32_t xPercent, int32_t yPercent); // 21
  IErrorClass *(*getScale)(IControlObj *object, int32_t *xPercent, int32_t *yPercent);
  IErrorClass *(*setFocus)(IControlObj *object);                                   // 23
  int32_t (*getFocus)(IControlObj *object);
  IErrorClass *(*setRotation)(IControlObj *object, int32_t rotation);              // 25
  int32_t (*getRotation)(IControlObj *object);
  IErrorClass *(*setOrigin)(IControlObj *object, int32_t x, int32_t y);            // 27
  int (*getOrigin)(IControlObj *object, int32_t *x, int32_t *y);
  int (*setFlags)(IControlObj *object, uint32_t mask, uint32_t values);            // 29
  uint32_t (*getFlags)(IControlObj *object);
  IErrorClass *(*setBorder)(IControlObj *object, struct IBorderClass *border);     // 31
  IErrorClass *(*getBorder)(IControlObj *object, struct IBorderClass **out);
  IErrorClass *(*setBackground)(IControlObj *object, struct IBackgroundClass *background); // 33
  IErrorClass *(*getBackground)(IControlObj *object, struct IBackgroundClass **out);
  IErrorClass *(*setMesh)(IControlObj *object, struct IMeshClass *mesh);           // 35
  struct IMeshClass *(*getMesh)(IControlObj *object);
  int32_t (*getAlpha)(IControlObj *object);                                        // 37
  IErrorClass *(*setAlpha)(IControlObj *object, int32_t alpha);
  IErrorClass *(*positionBelow)(IControlObj *object, IUnknownBaseClass *other);   // 39
  IErrorClass *(*positionAbove)(IControlObj *object, IUnknownBaseClass *other);
  intptr_t (*getData)(IControlObj *object);                                        // 41
  IErrorClass *(*setData)(IControlObj *object, intptr_t data);
  int32_t (*getAcceleratorKey)(IControlObj *object);                               // 43
  IErrorClass *(*setAcceleratorKey)(IControlObj *object, int32_t key);
  int32_t (*getFocusIndex)(IControlObj *object);                                   // 45
  IErrorClass *(*setFocusIndex)(IControlObj *object, int32_t index);
  IErrorClass *(*applyEffect)(IControlObj *object, IUnknownBaseClass *effect);     // 47
  IErrorClass *(*applyStyle)(IControlObj *object, const char *styleName);          // 48
  IErrorClass *(*setStyle)(IControlObj *object, const char *styleName);
  const char *(*getStyle)(IControlObj *object);
  IErrorClass *(*registerEventHandler)(IControlObj *object, intptr_t ignored, uint32_t maskLow,
                                       uint32_t maskHigh, IUnknownBaseClass *handler); // 51
  IErrorClass *(*deregisterEventHandler)(IControlObj *object, intptr_t ignored, uint32_t maskLow,
                                         uint32_t maskHigh, IUnknownBaseClass *handler);
  IErrorClass *(*getRenderBounds)(IControlObj *object, int32_t *x, int32_t *y, int32_t *width,
                                  int32_t *height); // 53
  IErrorClass *(*loadUiModel)(IControlObj *object, struct UiModel *model, const char *styleName,
                              int32_t trigger); // 54
  IErrorClass *(*addConstraint)(IControlObj *object, int32_t kind, int32_t value);  // 55
  IErrorClass *(*addPercentageConstraint)(IControlObj *object, int32_t kind, int32_t percentage);
  IErrorClass *(*removeConstraints)(IControlObj *object, int32_t kind);
  IErrorClass *(*enableConstraints)(IControlObj *object, int32_t kind);
  IErrorClass *(*disableConstraints)(IControlObj *object, int32_t kind);
  int32_t (*queryConstraints)(IControlObj *object, int32_t kind);                  // 60
  IErrorClass *(*getImageSnapshot)(IControlObj *object, int32_t x, int32_t y, int32_t width, int32_t height,
                                   struct IPBitmapClass **out); // 61
  IErrorClass *(*updateBackground)(IControlObj *object, int32_t imageStyle, const char *imagePath,
                                   int32_t imageAlpha, int32_t colour, int32_t colourAlpha,
                                   int32_t tileWidth, int32_t tileHeight, int32_t autoResize,
                                   int32_t shareSource, int32_t orientation, int32_t margin1,
                                   int32_t margin2, int32_t margin3, int32_t margin4,
                                   int32_t flags); // 62
  IErrorClass *(*updateBorder)(IControlObj *object, int32_t colour, int32_t alpha, int32_t thickness,
                               int32_t flags); // 63
  int32_t (*hitTest)(IControlObj *object, int32_t x, int32_t y); // 64
} IControlBase_Methods;

#define ICONTROL_SLOT(type, member, n) static_assert(offsetof(type, member) == (n) * sizeof(void *))
ICONTROL_SLOT(IControlBase_Methods, getInterfaceID, 3);
ICONTROL_SLOT(IControlBase_Methods, getProperty, 8);
ICONTROL_SLOT(IControlBase_Methods, setPosition, 12);
ICONTROL_SLOT(IControlBase_Methods, setVisible, 16);
ICONTROL_SLOT(IControlBase_Methods, setEnabled, 19);
ICONTROL_SLOT(IControlBase_Methods, getEnabled, 20);
ICONTROL_SLOT(IControlBase_Methods, setScale, 21);
ICONTROL_SLOT(IControlBase_Methods, setRotation, 25);
ICONTROL_SLOT(IControlBase_Methods, setOrigin, 27);
ICONTROL_SLOT(IControlBase_Methods, setBorder, 31);
ICONTROL_SLOT(IControlBase_Methods, getBorder, 32);
ICONTROL_SLOT(IControlBase_Methods, setBackground, 33);
ICONTROL_SLOT(IControlBase_Methods, getBackground, 34);
ICONTROL_SLOT(IControlBase_Methods, setMesh, 35);
ICONTROL_SLOT(IControlBase_Methods, setAlpha, 38);
ICONTROL_SLOT(IControlBase_Methods, positionBelow, 39);
ICONTROL_SLOT(IControlBase_Methods, setData, 42);
ICONTROL_SLOT(IControlBase_Methods, setAcceleratorKey, 44);
ICONTROL_SLOT(IControlBase_Methods, setFocusIndex, 46);
ICONTROL_SLOT(IControlBase_Methods, applyEffect, 47);
ICONTROL_SLOT(IControlBase_Methods, getStyle, 50);
ICONTROL_SLOT(IControlBase_Methods, registerEventHandler, 51);
ICONTROL_SLOT(IControlBase_Methods, deregisterEventHandler, 52);
ICONTROL_SLOT(IControlBase_Methods, loadUiModel, 54);
ICONTROL_SLOT(IControlBase_Methods, addConstraint, 55);
ICONTROL_SLOT(IControlBase_Methods, queryConstraints, 60);
ICONTROL_SLOT(IControlBase_Methods, getImageSnapshot, 61);
ICONTROL_SLOT(IControlBase_Methods, updateBackground, 62);
ICONTROL_SLOT(IControlBase_Methods, updateBorder, 63);
ICONTROL_SLOT(IControlBase_Methods, hitTest, 64);
static_assert(sizeof(IControlBase_Methods) == IControlBase_SlotCountCommon * sizeof(void *));

typedef struct IControlInteractive_Methods {
  IControlBase_Methods common;
  IErrorClass *(*setInteractionStyle)(IControlObj *object, int32_t style);          // 65
  int32_t (*getInteractionStyle)(IControlObj *object);                               // 66
  IErrorClass *(*setDragSupport)(IControlObj *object, int32_t support);              // 67
  int32_t (*getDragSupport)(IControlObj *object);                                    // 68
  IErrorClass *(*addDragOverCandidate)(IControlObj *object, IUnknownBaseClass *candidate);    // 69
  IErrorClass *(*removeDragOverCandidate)(IControlObj *object, IUnknownBaseClass *candidate); // 70
  int32_t (*cancelDrag)(IControlObj *object);                                        // 71
  IErrorClass *(*addKeyFilter)(IControlObj *object, int32_t kind, uint32_t first, uint32_t last,
                               IUnknownBaseClass *client); // 72
} IControlInteractive_Methods;
ICONTROL_SLOT(IControlInteractive_Methods, setInteractionStyle, 65);
ICONTROL_SLOT(IControlInteractive_Methods, cancelDrag, 71);
ICONTROL_SLOT(IControlInteractive_Methods, addKeyFilter, 72);
static_assert(sizeof(IControlInteractive_Methods) == IControlInteractive_SlotCount * sizeof(void *));

// The table of an object as the common slots.
inline const IControlBase_Methods *IControlBase_methods(IControlBaseClass *object) {
  return (const IControlBase_Methods *)object->base.methodTable;
}

// The common slots with the base operations (0: the base queryInterface,
// 51/52: the base registration, 54: the base stub).
extern const IControlBase_Methods IControlBase_Template;
// The common slots with the interactive replacements of 51 and 54, then
// slots 65-72.
extern const IControlInteractive_Methods IControlInteractive_Template;

/* ---- construction ----------------------------------------------------------------------- */

// What a class gives the shared constructor.
typedef struct IControlBase_ClassInfo {
  InterfaceID id;
  int slotCount;    // slots of the class's table
  size_t tableSize; // bytes of the table struct (at least slotCount pointers)
  size_t objectSize;
  // Writes every slot of the table (the same values each time).
  void (*fill)(void *table);
  int32_t uiModelType;
  IUnknown_DestructorFn destructor; // the class destructor
  IControlBase_ClassInitialiseFn initialise;
  // Makes the implementation into *out (0 or a code).
  int (*createImplementation)(struct UIControlContext *context, struct UIControl_Control **out);
} IControlBase_ClassInfo;

// The construction steps every class shares: a new object of the class with
// one reference, its table registered and written, its data block set and
// its implementation made; the class's own words are zero. Null for a null
// context or on any failure (nothing is left behind; a dropped out of
// memory is recorded as ignorable).
IControlBaseClass *IControlBaseClass_construct(Kelda_Context *ctx, const IControlBase_ClassInfo *info);

// Fills the data block of a fresh object: base destructor, no facet,
// implementation, initialise, style, type or user data, and the UIControl
// context of the engine context. 1; 0 for a null block.
int IControlBaseClass_initialiseData(IControlBaseClass *object, IControlBase_Data *data);
// The base part of every class destructor; null does nothing.
void IControlBaseClass_destructor(IUnknownBaseClass *object);
// The whole destructor of a class without words of its own: the base part,
// then the implementation.
void IControlBaseClass_destroyAll(IUnknownBaseClass *object);
// Answers 0 and 0x1060000 with a reference added; null otherwise.
IUnknownBaseClass *IControlBaseClass_queryInterface(IUnknownBaseClass *object, InterfaceID id);
// The query rules of a class answering ids (count of them) besides 0 and
// 0x1060000, and 0x100000E with the animation facet.
IUnknownBaseClass *IControlBaseClass_queryClass(IUnknownBaseClass *object, InterfaceID id,
                                                const InterfaceID *ids, int count);
// The facet for 0x100000E, made on first use, with a reference added to
// the control; null when it cannot be made.
IUnknownBaseClass *IControlBaseClass_queryAnimationFacet(IControlBaseClass *object);

InterfaceID IControlBaseClass_getInterfaceID(IControlBaseClass *object);
int32_t IControlBaseClass_getID(IControlBaseClass *object);
IUnknownBaseClass *IControlBaseClass_getParent(IControlBaseClass *object);
// Sets the parent word (containers; not counted). Null object ignored.
void IControlBaseClass_setParent(IControlBaseClass *object, IUnknownBaseClass *parent);
IErrorClass *IControlBaseClass_setName(IControlBaseClass *object, const char *name);
// A new copy (the caller frees it) of a fixed text; null for memory.
char *IControlBaseClass_getName(IControlBaseClass *object);
void IControlBaseClass_setControlId(IControlBaseClass *object, int32_t id);
// Stores the run-time context (not owned) when the object has an
// implementation; returns the implementation or null.
struct UIControl_Control *IControlBase_setRunTimeContext(IControlBaseClass *object,
                                                         struct CtrlRunTimeContext *context);
// The implementation, or null for a null object or a missing one.
struct UIControl_Control *GetControlImpl(IControlBaseClass *object);
// The second construction step: initialises the implementation and gives it
// the model's default border and background. Error 8 when the object, its
// implementation, uiControlContext or its run-time context is missing.
IErrorClass *IControlBaseClass_initialise(IControlBaseClass *object,
                                          struct UIControlContext *uiControlContext,
                                          struct UiModel *model);

/* ---- properties, styles and the UI model ------------------------------------------------- */

enum {
  IControlBase_Property_Get = (int32_t)0x80000000,
  IControlBase_Property_MoreFollows = 0x40000000,
  IControlBase_UpdateProperties = 61 // numbers 0..60 of a batch
};

IErrorClass *IControlBaseClass_getProperty(IControlBaseClass *object, uint32_t number, int32_t *out);
IErrorClass *IControlBaseClass_setProperty(IControlBaseClass *object, uint32_t number, int32_t value);
IErrorClass *IControlBaseClass_getComplexProperty(IControlBaseClass *object, uint32_t number,
                                                  int32_t size, void *out);
IErrorClass *IControlBaseClass_setComplexProperty(IControlBaseClass *object, uint32_t number,
                                                  int32_t size, const void *data);
// Writes the values of the numbers whose bit is set in dirty (bit n of
// dirty[n / 32], n < 61) as one batch, then the special fields of
// specialDirty: 0x1 origin, 0x2 visible, 0x4 enabled, 0x8 user data.
IErrorClass *IControlBase_update(IControlBaseClass *object, const int32_t *values, const uint32_t *dirty,
                                 int32_t originX, int32_t originY, int32_t visible, int32_t enabled,
                                 intptr_t userData, uint32_t specialDirty);
IErrorClass *IControlBaseClass_applyStyle(IControlBaseClass *object, const char *styleName);
IErrorClass *IControlBaseClass_setStyle(IControlBaseClass *object, const char *styleName);
const char *IControlBaseClass_getStyle(IControlBaseClass *object);
IErrorClass *IControlBaseClass_loadUiModel(IControlBaseClass *object, struct UiModel *model,
                                           const char *styleName, int32_t trigger);
// The enumeration callback of the common UI-model properties (data: the
// object). Always 0.
int IControlBaseClass_handleModelProperty(struct UiModel *model, int32_t number,
                                          const struct UiModel_Value *value, void *object);
typedef int32_t (*IControlBase_TriggerFn)(uint32_t maskLow, uint32_t maskHigh);
// ORs into mask[0..1] the candidate event bits for which the control's UI
// model has property sets.
void IControlBase_setUIModelEventFlag(IControlBaseClass *object, IControlBase_TriggerFn trigger,
                                      uint32_t *mask, intptr_t ignored, uint32_t candidateLow,
                                      uint32_t candidateHigh);
int setUIModelEventFlagCb(struct UiModel *model, int32_t number, const struct UiModel_Value *value,
                          void *data);

/* ---- event handlers and UI events --------------------------------------------------------- */

typedef uint32_t (*IControlBase_EventCallback)(void *record, struct UIControl_Control *source,
                                               const struct UIControl_Event *event);

IErrorClass *IControlBaseClass_registerEventHandlerCommon(IControlBaseClass *object, uint32_t classBits,
                                                          uint32_t maskLow, uint32_t maskHigh,
                                                          IUnknownBaseClass *handler,
                                                          IControlBase_EventCallback callback);
IErrorClass *IControlBaseClass_deregisterEventHandlerCommon(IControlBaseClass *object, uint32_t classBits,
                                                            uint32_t maskLow, uint32_t maskHigh,
                                                            IUnknownBaseClass *handler);
IErrorClass *IControlBaseClass_registerEventHandler(IControlBaseClass *object, intptr_t ignored,
                                                    uint32_t maskLow, uint32_t maskHigh,
                                                    IUnknownBaseClass *handler);
IErrorClass *IControlBaseClass_deregisterEventHandler(IControlBaseClass *object, intptr_t ignored,
                                                      uint32_t maskLow, uint32_t maskHigh,
                                                      IUnknownBaseClass *handler);
uint32_t IControlBaseClass_onEventhandler(void *record, struct UIControl_Control *source,
                                          const struct UIControl_Event *event);
IErrorClass *IControlBaseClass_setEventHandlerData(IControlBaseClass *object, IUnknownBaseClass *handler,
                                                   intptr_t data, IControlBase_HandlerDataDestroyFn destroy);
intptr_t IControlBaseClass_getEventHandlerData(IControlBaseClass *object, IUnknownBaseClass *handler);
IControlBase_EventHandler *getEventHandler(IControlBaseClass *object, IUnknownBaseClass *handler);
int matchEventHandler(void *record, void *handler);
int destroyEventHandler(void *record, void *unused);
void removeEventHandlers(IControlBaseClass *object);
// 1 when object is a control interface object (answers 0x1060000).
int IControlBase_isControl(IUnknownBaseClass *object);
// Delivers a UI event (ui/component/ui_events.h) to the control: non-zero
// when taken. A key's release and repeats go to the control its press went
// to; a disabled control takes nothing. An object that is not a control
// object takes the event in its table's extension slot (control_calls.h),
// when it has one.
int IControlBase_processUIEvent(IUnknownBaseClass *object, const struct UIEvent *event);

/* ---- geometry, appearance, effects and snapshots ------------------------------------------ */

IErrorClass *IControlBaseClass_setPosition(IControlBaseClass *object, int32_t x, int32_t y);
IErrorClass *IControlBaseClass_getPosition(IControlBaseClass *object, int32_t *x, int32_t *y);
IErrorClass *IControlBaseClass_setDimensions(IControlBaseClass *object, int32_t width, int32_t height);
IErrorClass *IControlBaseClass_getDimensions(IControlBaseClass *object, int32_t *width, int32_t *height);
IErrorClass *IControlBaseClass_setVisible(IControlBaseClass *object, int32_t visible);
int32_t IControlBaseClass_getVisible(IControlBaseClass *object);
int32_t IControlBaseClass_getDisplayed(IControlBaseClass *object);
IErrorClass *IControlBaseClass_setEnabled(IControlBaseClass *object, int32_t enabled);
int32_t IControlBaseClass_getEnabled(IControlBaseClass *object);
// Percentages 1..100,000; 8 for others.
IErrorClass *IControlBaseClass_setScale(IControlBaseClass *object, int32_t xPercent, int32_t yPercent);
IErrorClass *IControlBaseClass_getScale(IControlBaseClass *object, int32_t *xPercent, int32_t *yPercent);
IErrorClass *IControlBaseClass_setFocus(IControlBaseClass *object);
int32_t IControlBaseClass_getFocus(IControlBaseClass *object);
IErrorClass *IControlBaseClass_setRotation(IControlBaseClass *object, int32_t rotation);
int32_t IControlBaseClass_getRotation(IControlBaseClass *object);
IErrorClass *IControlBaseClass_setOrigin(IControlBaseClass *object, int32_t x, int32_t y);
int IControlBaseClass_getOrigin(IControlBaseClass *object, int32_t *x, int32_t *y);
int IControlBaseClass_setFlags(IControlBaseClass *object, uint32_t mask, uint32_t values);
uint32_t IControlBaseClass_getFlags(IControlBaseClass *object);
IErrorClass *IControlBaseClass_setBorder(IControlBaseClass *object, struct IBorderClass *border);
IErrorClass *IControlBaseClass_getBorder(IControlBaseClass *object, struct IBorderClass **out);
IErrorClass *IControlBaseClass_setBackground(IControlBaseClass *object, struct IBackgroundClass *background);
IErrorClass *IControlBaseClass_getBackground(IControlBaseClass *object, struct IBackgroundClass **out);
IErrorClass *IControlBaseClass_setMesh(IControlBaseClass *object, struct IMeshClass *mesh);
// The control's mesh element (a new reference), or null.
struct IMeshClass *IControlBaseClass_getMesh(IControlBaseClass *object);
int32_t IControlBaseClass_getAlpha(IControlBaseClass *object);
IErrorClass *IControlBaseClass_setAlpha(IControlBaseClass *object, int32_t alpha);
IErrorClass *IControlBaseClass_changePosition(IControlBaseClass *object, int below, IUnknownBaseClass *other);
IErrorClass *IControlBaseClass_positionBelow(IControlBaseClass *object, IUnknownBaseClass *other);
IErrorClass *IControlBaseClass_positionAbove(IControlBaseClass *object, IUnknownBaseClass *other);
intptr_t IControlBaseClass_getData(IControlBaseClass *object);
IErrorClass *IControlBaseClass_setData(IControlBaseClass *object, intptr_t data);
int32_t IControlBaseClass_getAcceleratorKey(IControlBaseClass *object);
IErrorClass *IControlBaseClass_setAcceleratorKey(IControlBaseClass *object, int32_t key);
int32_t IControlBaseClass_getFocusIndex(IControlBaseClass *object);
IErrorClass *IControlBaseClass_setFocusIndex(IControlBaseClass *object, int32_t index);
IErrorClass *IControlBaseClass_applyEffect(IControlBaseClass *object, IUnknownBaseClass *effect);
IErrorClass *IControlBaseClass_getRenderBounds(IControlBaseClass *object, int32_t *x, int32_t *y,
                                               int32_t *width, int32_t *height);
IErrorClass *IControlBaseClass_getImageSnapshot(IControlBaseClass *object, int32_t x, int32_t y,
                                                int32_t width, int32_t height, struct IPBitmapClass **out);
IErrorClass *IControlBaseClass_updateBackground(IControlBaseClass *object, int32_t imageStyle,
                                                const char *imagePath, int32_t imageAlpha, int32_t colour,
                                                int32_t colourAlpha, int32_t tileWidth, int32_t tileHeight,
                                                int32_t autoResize, int32_t shareSource, int32_t orientation,
                                                int32_t margin1, int32_t margin2, int32_t margin3,
                                                int32_t margin4, int32_t flags);
IErrorClass *IControlBaseClass_updateBorder(IControlBaseClass *object, int32_t colour, int32_t alpha,
                                            int32_t thickness, int32_t flags);
int32_t IControlBaseClass_hitTest(IControlBaseClass *object, int32_t x, int32_t y);
// Give the control a background or border made from the model (value null:
// the model's defaults for the control's type; a value of kind 0: none).
void initialiseBackgroundParams(IControlBaseClass *object, struct UiModel *model,
                                const struct UiModel_Value *value);
void initialiseBorderParams(IControlBaseClass *object, struct UiModel *model,
                            const struct UiModel_Value *value);
IErrorClass *IControlBaseClass_setTransparent(IControlBaseClass *object, int32_t transparent);
// IControlBaseClass_setScene3dNode: see control_interfaces.h.
IErrorClass *IControlBaseClass_snapshot(IControlBaseClass *object, struct Wasp_Bitmap **bitmap,
                                        struct Wasp_Bitmap **mask);
// Saves a screenshot of the display the control belongs to (file name or
// URL); nothing is reported. An object that is not a control object takes
// it in its table's extension slot, when it has one.
void IControlBase_takeScreenshot(IUnknownBaseClass *object, const char *fileName);
// Fills a seven-word tonemap description from a tonemap effect (null: the
// neutral one).
void setTonemapSpec(IUnknownBaseClass *tonemap, int32_t *description);

/* ---- constraints and interactive controls ------------------------------------------------- */

IErrorClass *IControlBaseClass_addConstraint(IControlBaseClass *object, int32_t kind, int32_t value);
IErrorClass *IControlBaseClass_addPercentageConstraint(IControlBaseClass *object, int32_t kind,
                                                       int32_t percentage);
IErrorClass *IControlBaseClass_removeConstraints(IControlBaseClass *object, int32_t kind);
IErrorClass *IControlBaseClass_enableConstraints(IControlBaseClass *object, int32_t kind);
IErrorClass *IControlBaseClass_disableConstraints(IControlBaseClass *object, int32_t kind);
int32_t IControlBaseClass_queryConstraints(IControlBaseClass *object, int32_t kind);
// The layout property of a constraint kind (slots 55, 56) and the layout
// selector of a kind (slots 57-60).
int32_t IControlBase_constraintProperty(int32_t kind);
int32_t IControlBase_constraintSelector(int32_t kind);

// Makes sure the shared table of 0x1060008 exists and is written; null.
IUnknownBaseClass *IControlInteractiveClass_new(Kelda_Context *ctx);
int IControlInteractiveClass_initialise(IControlBaseClass *self, struct UiModel *model);
void IControlInteractiveClass_finalise(IControlBaseClass *self);
IErrorClass *IControlInteractiveClass_registerEventHandler(IControlBaseClass *self, intptr_t ignored,
                                                           uint32_t maskLow, uint32_t maskHigh,
                                                           IUnknownBaseClass *client);
IErrorClass *IControlInteractiveClass_loadUiModel(IControlBaseClass *self, struct UiModel *model,
                                                  const char *styleName, int32_t trigger);
int IControlInteractiveClass_handleModelProperty(struct UiModel *model, int32_t number,
                                                 const struct UiModel_Value *value, void *self);
IErrorClass *IControlInteractiveClass_setInteractionStyle(IControlBaseClass *self, int32_t style);
int32_t IControlInteractiveClass_getInteractionStyle(IControlBaseClass *self);
IErrorClass *IControlInteractiveClass_setDragSupport(IControlBaseClass *self, int32_t support);
int32_t IControlInteractiveClass_getDragSupport(IControlBaseClass *self);
IErrorClass *IControlInteractiveClass_addDragOverCandidate(IControlBaseClass *self, IUnknownBaseClass *candidate);
IErrorClass *IControlInteractiveClass_removeDragOverCandidate(IControlBaseClass *self,
                                                              IUnknownBaseClass *candidate);
int32_t IControlInteractiveClass_cancelDrag(IControlBaseClass *self);
IErrorClass *IControlInteractiveClass_addKeyFilter(IControlBaseClass *self, int32_t kind, uint32_t first,
                                                   uint32_t last, IUnknownBaseClass *client);
int32_t IControlInteractiveClass_getTrigger(uint32_t maskLow, uint32_t maskHigh);
uint32_t IControlInteractiveClass_onEventInternal(void *self, struct UIControl_Control *source,
                                                  const struct UIControl_Event *event);
uint32_t IControlInteractiveClass_uiModelEventHandler(void *self, struct UIControl_Control *source,
                                                      const struct UIControl_Event *event);
uint32_t IControlInteractiveClass_onEventhandler(void *record, struct UIControl_Control *source,
                                                 const struct UIControl_Event *event);
// 1 when a handler's filters (a Collection of three-word filters, or null)
// accept key.
int IControlInteractive_keyPasses(struct Collection *filters, uint32_t key);
int checkKeyFilterCb(void *filter, void *key);
int destroyKeyFilterCb(void *filter, void *unused);
void destroyKeyFiltersCb(intptr_t filters);
