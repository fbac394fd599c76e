// The common control: the part every control embeds right after its object
// header. It holds position, size, scale, rotation, origin, Z, alpha, the
// state flags, focus data, attachments, the display client and display tree
// that draw the control, the event targets and the derived geometry (local
// transform, display-tree transform, extent).
//
// Coordinates and sizes are signed 32-bit display-manager units (pixels);
// scales and angles handed to transforms are 16.16. Products of screen
// points with 16.16 values are taken in 64 bits; sizes must stay below
// 32,768 pixels.
//
// Events: a control fires class/type/sub records to the event targets
// registered on it (the first entry lives inside the record); the control
// manager hands UI events (keys, pointers, gestures, drag-over, text) in
// through UIControl_Control_processUIEvent. Event data words are
// pointer-sized.
#pragma once

#include <stdint.h>

#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/transform.h"
#include "ui/controls/uicontrol_object.h"

struct DispTree;
struct DispTree_Object;
struct UnidispClient;
struct UIControl_Shape;

// State flags.
enum {
  UIControl_Flag_Transparent = 0x01,
  UIControl_Flag_Visible = 0x02,
  UIControl_Flag_Enabled = 0x04,
  UIControl_Flag_Focus = 0x08,
  UIControl_Flag_Focusable = 0x10,
  UIControl_Flag_Displayed = 0x20,
  UIControl_Flag_Suggested = 0x40,
  UIControl_Flag_Snap = 0x80,
  UIControl_Flag_HighPointers = 0x100
};

// Change-mask bits of the derived-geometry pipeline.
enum {
  UIControl_Change_Position = 0x01,
  UIControl_Change_Transform = 0x02,
  UIControl_Change_Size = 0x04,
  UIControl_Change_Content = 0x08,
  UIControl_Change_Visibility = 0x10,
  UIControl_Change_ClientArea = 0x20,
  UIControl_Change_Publish = 0x40,
  UIControl_Change_NoParent = 0x80
};

// Event type bits of the common control code.
enum {
  UIControl_Event_Click = 0x000020,
  UIControl_Event_FocusGained = 0x000800,
  UIControl_Event_FocusLost = 0x001000,
  UIControl_Event_Gesture = 0x002000,
  UIControl_Event_AllTypes = 0x7FFFFF
};

enum { UIControl_NoKey = 0xFFFF00 };

// A fired event: class bits, type bits, sub bits and its data words (the
// file viewer's selection-region events carry twelve).
struct UIControl_Event {
  uint32_t cls;
  uint32_t type;
  uint32_t sub;
  intptr_t data[12];
};

typedef uint32_t (*UIControl_EventHandler)(void *user, UIControl_Control *control,
                                           const UIControl_Event *event);

struct UIControl_EventTarget {
  void *user;
  uint32_t classMask;
  uint32_t typeMask;
  uint32_t subMask;
  UIControl_EventHandler handler;
};

struct UIControl_EventsTargetItem {
  int32_t refCount;
  void *user;
  uint32_t classMask;
  uint32_t typeMask;
  uint32_t subMask;
  UIControl_EventHandler handler;
  UIControl_EventsTargetItem *next;
  int allocated; // 0 for the entry inside the control record
  int unlinked;  // removed from the list while a dispatch held it
  int holdsNext; // keeps its successor alive for the dispatch that holds it
};

// A UI event from the control manager. Kinds: 1 key (type 0 down, 1 up;
// data 0 the key code), 2 pointer (data: pointer number, x, y, time),
// 4 gesture, 16 drag over (type 0 enter, 1 leave, 2 drop), 32 text.
enum {
  UIControl_UIEvent_Key = 1,
  UIControl_UIEvent_Pointer = 2,
  UIControl_UIEvent_Gesture = 4,
  UIControl_UIEvent_DragOver = 16,
  UIControl_UIEvent_Text = 32
};
struct UIControl_UIEvent {
  int32_t kind;
  int32_t type;
  intptr_t data[4];
};

// The result of mapping a UI event. Codes: 0 none, 256 pointer, 257 gesture,
// 258 key, 261 drag enter, 262 drag leave, 263 drop, 512 panel key/text.
struct UIControl_Action {
  int32_t code;
  uint32_t type;
  uint32_t sub;
  intptr_t data[4];
  const UIControl_UIEvent *event; // code 512: the event itself
};

struct UIControl_Control {
  UIControl_Object object;
  UIControlContext *context;
  DispTree *tree;
  DispTree_Object *root;
  void *layoutProperties;
  int32_t x, y;
  int32_t z;
  int32_t width, height;
  int32_t scaleX, scaleY;
  Wasp_Transform transform;
  BoundingBox extent;
  BoundingBox publishedExtent;
  int32_t borderThickness;
  uint32_t flags;
  uint16_t rotation;
  uint8_t alpha;
  uint8_t effectiveAlpha;
  int32_t originX, originY;
  int32_t localProgress, worldProgress;
  int32_t thumbnailPolicy;
  int32_t subsample[3];
  int32_t acceleratorKey;
  int32_t focusIndex;
  uint32_t gestureFlags;
  UIControl_Shape *shape;
  UnidispClient *client;
  UIControl_Object *mesh;
  void *node3d;
  void *opStack3d;
  int32_t highlightStyle;
  void *highlightData;
  int32_t highlightOpacity;
  Animatee *animatee;
  Animatee *filteredAnimatee;
  uint32_t eventTypeMask, eventSubMask;
  UIControl_EventsTargetItem *eventTargets;
  UIControl_EventsTargetItem embeddedTarget;
  void *layoutManagerData; // first word: void (*)(void *data), called with the record
};

// The destroy function a layout manager puts in the first word of its data.
typedef void (*UIControl_ManagerDataDestroy)(void *data);

/* ---- creation and lifetime -------------------------------------------------------------- */

void UIControl_Control_Internal_create(UIControlContext *context, UIControl_Control *control);
// Makes a control of the type: UIControl_Object_Internal_make for a record
// of size bytes, then the type's create step, then destroy as the table's
// destroy. 0 with *out the control (count 1, not yet initialised); on
// failure *out is null, nothing stays allocated and the error is returned.
int UIControl_Control_Internal_make(UIControlContext *context, size_t size, int type, int length,
                                    void (*create)(UIControlContext *, UIControl_Control *),
                                    void (*destroy)(UIControl_Object *), UIControl_Control **out);
int UIControl_Control_init(UIControl_Control *control, UIControlContext *context);
int UIControl_Control_Internal_init(UIControl_Control *control, UIControlContext *context);
void UIControl_Control_Internal_destroy(UIControl_Object *control);
const char *UIControl_Control_getType(UIControl_Control *control);

/* ---- setters through the table ---------------------------------------------------------- */

int UIControl_Control_setPosition(UIControl_Control *control, int32_t x, int32_t y);
int UIControl_Control_setExtent(UIControl_Control *control, int32_t x, int32_t y, int32_t width,
                                int32_t height);
void UIControl_Control_setScale(UIControl_Control *control, int32_t x, int32_t y);
void UIControl_Control_getScale(UIControl_Control *control, int32_t *x, int32_t *y);
void UIControl_Control_setRotation(UIControl_Control *control, uint32_t degrees);
void UIControl_Control_getRotation(UIControl_Control *control, uint32_t *degrees);
void UIControl_Control_setOrigin(UIControl_Control *control, int32_t x, int32_t y);
void UIControl_Control_getOrigin(UIControl_Control *control, int32_t *x, int32_t *y);
void UIControl_Control_setZ(UIControl_Control *control, int32_t z);
void UIControl_Control_setAcceleratorKey(UIControl_Control *control, int32_t key);
void UIControl_Control_setFocusIndex(UIControl_Control *control, int32_t index);
int UIControl_Control_updatePosition(UIControl_Control *control, int above,
                                     UIControl_Control *sibling);
void UIControl_Control_setHighlightStyle(UIControl_Control *control, int32_t style, void *data);
void UIControl_Control_applyEffect(UIControl_Control *control, const int32_t *effect);
int UIControl_Control_isContainer(UIControl_Control *control);
// The table's hitTest with the display alpha; *out gets the flag.
void UIControl_Control_hitTest(UIControl_Control *control, int32_t x, int32_t y, int *out);
void UIControl_Control_setEnabled(UIControl_Control *control, int flag);
int UIControl_Control_getEnabled(UIControl_Control *control);

/* ---- functions with their own logic ------------------------------------------------------ */

int UIControl_Control_setDimensions(UIControl_Control *control, int32_t width, int32_t height);
int UIControl_Control_setVisible(UIControl_Control *control, int flag);
int UIControl_Control_setFocus(UIControl_Control *control, int flag, int propagate);
void UIControl_Control_setTransparent(UIControl_Control *control, int flag);
void UIControl_Control_setAlpha(UIControl_Control *control, int alpha);
// Only bits 0x80 and above of mask and value count: flags = (flags & ~mask)
// | (value & mask).
void UIControl_Control_setFlags(UIControl_Control *control, uint32_t mask, uint32_t value);
uint32_t UIControl_Control_getFlags(UIControl_Control *control);
int UIControl_Control_getAlpha(UIControl_Control *control);
int32_t UIControl_Control_getZ(UIControl_Control *control);
int32_t UIControl_Control_getAcceleratorKey(UIControl_Control *control);
int32_t UIControl_Control_getFocusIndex(UIControl_Control *control);
void UIControl_Control_getPosition(UIControl_Control *control, int32_t *x, int32_t *y);
void UIControl_Control_getDimensions(UIControl_Control *control, int32_t *width,
                                     int32_t *height);
int UIControl_Control_getVisible(UIControl_Control *control);
int UIControl_Control_isDisplayed(UIControl_Control *control);
int UIControl_Control_getFocus(UIControl_Control *control);
UnidispClient *UIControl_Control_getClient(UIControl_Control *control);
int UIControl_Control_isFocusable(UIControl_Control *control, int checkAncestors);
int UIControl_Control_adjustSuggestedProperties(UIControl_Control *control);
int UIControl_Control_gesturesEnabled(UIControl_Control *control);
void UIControl_Control_getRenderBounds(UIControl_Control *control, int32_t *x0, int32_t *y0,
                                       int32_t *x1, int32_t *y1);
void UIControl_Control_Internal_getAbsolutePosition(UIControl_Control *control, int32_t *x,
                                                    int32_t *y);
void UIControl_Control_Internal_getTransformedCoord(UIControl_Control *control, int32_t x,
                                                    int32_t y, int32_t *outX, int32_t *outY);
// The parent as a control (null without one).
UIControl_Control *UIControl_Control_getParentControl(UIControl_Control *control);

/* ---- base table entries ------------------------------------------------------------------ */

int UIControl_Control_Internal_setPosition(UIControl_Control *control, int32_t x, int32_t y);
// Step 1 of the base setDimensions: tell the parent, store, resize the shape.
void UIControl_Control_Internal_updateDimensions(UIControl_Control *control, int32_t width,
                                                 int32_t height);
// The whole base setDimensions entry.
int UIControl_Control_Internal_setDimensions(UIControl_Control *control, int32_t width,
                                             int32_t height);
int UIControl_Control_Internal_setExtent(UIControl_Control *control, int32_t x, int32_t y,
                                         int32_t width, int32_t height);
void UIControl_Control_Internal_calculateDerived(UIControl_Control *control, uint32_t mask);
// calculateDerived for a control whose own drawing is a display client of
// its size (a page or a ruler): its box is (x, y, x + width, y + height),
// unscaled, and empty while the control has no area.
void UIControl_Control_Internal_calculateBoxDerived(UIControl_Control *control, uint32_t mask);
void UIControl_Control_Internal_calculateIsDisplayed(UIControl_Control *control);
void UIControl_Control_Internal_updateDerived(UIControl_Control *control, uint32_t mask);
// Steps 1 and 2 of calculateDerived for a given transform: the local
// transform from position, scale, rotation and the parent.
void UIControl_Control_Internal_calculateTransform(UIControl_Control *control);
void UIControl_Control_Internal_calculateTreeTransform(UIControl_Control *control);
void UIControl_Control_Internal_calculateExtent(UIControl_Control *control);
int UIControl_Control_Internal_setVisible(UIControl_Control *control, int flag);
int UIControl_Control_Internal_setFocus(UIControl_Control *control, int flag, int propagate);
void UIControl_Control_Internal_updateFocusState(UIControl_Control *control);
int UIControl_Control_Internal_setShape(UIControl_Control *control, UIControl_Object *shape);
// The default handling of a change of the control's background shape (kind 1:
// its node was rebuilt, and goes back below the control's other nodes).
void UIControl_Control_Internal_onShapeChange(UIControl_Control *control, UIControl_Shape *shape, int kind);
// The attached shape; with create, one is made and attached when missing.
int UIControl_Control_getShape(UIControl_Control *control, int create, UIControl_Shape **out);
int UIControl_Control_setShape(UIControl_Control *control, UIControl_Shape *shape);
void UIControl_Control_Internal_notifyChildDestroy(UIControl_Object *object,
                                                  UIControl_Object *child);

/* ---- display client ---------------------------------------------------------------------- */

// The control client's record; panel clients begin with the same fields.
struct UIControl_ControlClient;
int UIControl_Control_unidispCreate(UIControl_Control *control);
int UIControl_Control_Internal_unidispInitialise(Kelda_Context *engine,
                                                 UIControl_ControlClient *client);
void *UIControl_Control_Internal_unidispQueryInterface(void *client, const char *iid);
void UIControl_Control_Internal_unidispFinalise(UIControl_ControlClient *client);
int UIControl_Control_Internal_unidispShow(UIControl_Control *control);
void UIControl_Control_Internal_unidispHide(UIControl_Control *control);
int UIControl_Control_Internal_unidispShowAboveOrBelow(UIControl_Control *control, int above,
                                                       UIControl_Control *sibling);
int UIControl_Control_Internal_unidispUpdateExtent(UIControl_Control *control);
// Redraw requests for the control's area (the 3D one: its outermost 3D
// ancestor's); they cannot fail.
void UIControl_Control_Internal_unidispUpdateClientArea(UIControl_Control *control);
void UIControl_Control_Internal_unidispUpdateClient3d(UIControl_Control *control);
int UIControl_Control_Internal_unidispUpdateZ(UIControl_Control *control);
void UIControl_Control_Internal_getExtent(UIControl_Control *control, BoundingBox *box);
void UIControl_Control_Internal_updateAlpha(UIControl_Control *control);
void UIControl_Control_Internal_unidispUpdateAlpha(UIControl_Control *control);
int UIControl_Control_Internal_updatePosition(UIControl_Control *control, int above,
                                              UIControl_Control *sibling);
void UIControl_Control_Internal_setZ(UIControl_Control *control, int32_t z);
void UIControl_Control_Internal_applyEffect(UIControl_Control *control, const int32_t *effect);
UIControl_Control *UIControl_Control_unidispGetControl(UnidispClient *client);
// The origin and extent a control asks its client for.
void UIControl_Control_Internal_requiredExtent(UIControl_Control *control, Point *origin,
                                               BoundingBox *extent);
// The blur code of a style and a radius.
int UIControl_Control_Internal_blurCode(int32_t style, int32_t radius);

/* ---- events ------------------------------------------------------------------------------ */

// 0; 8 for a null control or descriptor; 1 when memory is exhausted.
int UIControl_Control_setEventTarget(UIControl_Control *control,
                                     const UIControl_EventTarget *target, int add);
uint32_t UIControl_Control_fireEvent(UIControl_Control *control, const UIControl_Event *event);
void UIControl_EventsTargetItem_addRef(UIControl_EventsTargetItem *entry);
void UIControl_EventsTargetItem_releaseRef(UIControl_EventsTargetItem *entry);
int UIControl_Control_processUIEvent(UIControl_Control *control, const UIControl_UIEvent *event,
                                     int phase);
int UIControl_Control_isClickable(UIControl_Control *control);
int UIControl_Control_Internal_processUIEvent(UIControl_Control *control,
                                              const UIControl_UIEvent *event, int phase);
uint32_t UIControl_Control_Internal_onEventhandler(UIControl_Control *control,
                                                   UIControl_Control *source,
                                                   const UIControl_Event *event);
void UIControl_Control_Internal_mapUIEvent(UIControl_Control *control,
                                           const UIControl_UIEvent *event,
                                           UIControl_Action *action);
int UIControl_Control_Internal_processAction(UIControl_Control *control,
                                             const UIControl_Action *action, int phase);
// Frees the separately allocated targets (destroy).
void UIControl_Control_Internal_freeEventTargets(UIControl_Control *control);
// Fires class 1 with one type bit and up to three data words.
uint32_t UIControl_Control_Internal_fire(UIControl_Control *control, uint32_t cls, uint32_t type,
                                         uint32_t sub, intptr_t d0, intptr_t d1, intptr_t d2,
                                         intptr_t d3);

// The control key code of a UI key code (cursor keys and select become
// 0xFFFF01..05); other codes are unchanged.
int32_t UIControl_keyFromUIKey(int32_t key);
