// Container handles: the client records of panels, windows, grids, math
// paths, transition lists and sliders, their children and collections.
//
// A container handle (UE2Panel) is a control handle followed by the client
// child list and the control collection last handed out. The child list
// mirrors the container's children as the application's own handles, in
// the engine's order (an empty place is a null entry); each entry holds one
// reference on its handle, whose parent word points back here. A handle
// made for an existing interface object (fromInterface) has no child list:
// children placed through it are not mirrored and lookups ask the engine.
//
// Every container type's handle is its own struct headed by UE2Panel, so a
// container handle may be passed wherever a UE2Panel or a UE2Control is
// expected (UE2Control_from, UE2Panel_fromControl). The other types' child
// members convert their handle with UE2Panel_fromControl and call the
// panel's; the window adds show and hide.
//
// Results are UE2Error handles, null on success: 0x10000002 for a handle
// that fails the check (or whose object is no container), 0x10000003 for a
// missing argument, 0x10000001 when memory runs out; interface errors come
// back wrapped. Client lists and reference counts change under the
// component lock.
#pragma once

#include <stdint.h>

#include "ui/ue2/base/ue2_control.h"

struct Collection;
struct UE2Enumerator;

typedef struct UE2ControlCollection UE2ControlCollection;

typedef struct UE2Panel {
  UE2Control control;
  struct Collection *childList;               // child handles, one reference each; null when not mirrored
  UE2ControlCollection *controlCollection;    // the live collection from getControls, not counted
} UE2Panel;

// The other container types: the panel's record under their own names.
typedef struct UE2Window { UE2Panel panel; } UE2Window;
typedef struct UE2Grid { UE2Panel panel; } UE2Grid;
typedef struct UE2MathPath { UE2Panel panel; } UE2MathPath;
typedef struct UE2TransitionList { UE2Panel panel; } UE2TransitionList;
typedef struct UE2Slider { UE2Panel panel; } UE2Slider;

// Interface ids of the container types.
enum {
  UE2Control_GridID = 0x106000F,
  UE2Control_MathPathID = 0x1060010,
  UE2Control_SliderID = 0x1060017,
  UE2Control_TransitionListID = 0x106001F,
  UE2Panel_ChildPropertyCount = 54
};

// The container cache: the common record followed by the container's own
// pending values (dirty bits 0x80 and up).
enum {
  UE2PanelCache_Caching = 0x80,
  UE2PanelCache_Clipping = 0x100,
  UE2PanelCache_ScrollOffset = 0x200,
  UE2PanelCache_PassThrough = 0x400,
  UE2PanelCache_FocusMode = 0x800,
  UE2PanelCache_Mode3d = 0x1000,
  UE2PanelCache_ZBuffer = 0x2000
};
typedef struct UE2PanelCache {
  UE2PropertyCache common;
  int32_t caching;
  int32_t scrollOffsetX, scrollOffsetY;
  int32_t clipping;
  int32_t passThroughWindowExtent;
  int32_t mode3d;
  int32_t zBuffer;
  int32_t focusMode;
} UE2PanelCache;

// 1 when the interface object is a container (its class has the panel's
// slots): the test every container member makes of its handle's object.
int UE2Panel_isContainerInterface(IUnknownBaseClass *object);
// 1 for the interface ids of the container classes.
int UE2Panel_isContainerId(InterfaceID id);

/* ---- creation, references, destruction ----------------------------------------------------- */

UE2Error *UE2Panel_create(struct UE2Application *application, const char *resourceName, int32_t controlId,
                          int32_t x, int32_t y, UE2Panel **out);
// The creation every container type shares: a control of interfaceId in a
// zeroed record of recordSize bytes (at least a UE2Panel), with a child
// list holding one empty place per child the resource made.
UE2Error *UE2Panel_createInternal(struct UE2Application *application, const char *resourceName, int32_t controlId,
                                  int32_t x, int32_t y, InterfaceID interfaceId, size_t recordSize,
                                  UE2Control_GetInterfaceFn getInterfaceFunction, UE2Control_DestroyFn destroyFunction,
                                  UE2Control_NewEventObjectFn newEventObject, UE2Panel **out);
// A new handle (count 1, its own reference on the object, no child list),
// or null.
UE2Panel *UE2Panel_fromInterface(struct UE2Application *application, IUnknownBaseClass *object);
// handle itself when its object is a container, else null; addReference
// adds one reference when it is.
UE2Panel *UE2Panel_fromControl(UE2Control *handle, int addReference);
IUnknownBaseClass *UE2Panel_getInterface(UE2Panel *handle);
UE2Error *UE2Panel_getID(UE2Panel *handle, int32_t *out);
UE2Error *UE2Panel_getName(UE2Panel *handle, char **out);
UE2Error *UE2Panel_setName(UE2Panel *handle, const char *name);
// Drops one reference; at zero drops the children's list references,
// discards an open cache and ends the handle. Null does nothing.
void UE2Panel_destroy(UE2Panel *handle);
// Empties and destroys the child list, then ends the handle.
void UE2Panel_destroyInternal(UE2Panel *handle);
// Called by a dying collection, under the composition lock: the panel
// forgets it. 1 when the panel held it (the caller then drops the
// collection's reference on the panel), else 0.
int UE2Panel_forgetCollection(UE2Panel *handle, UE2ControlCollection *collection);

/* ---- children ------------------------------------------------------------------------------ */

UE2Error *UE2Panel_addControl(UE2Panel *container, UE2Control *child);
UE2Error *UE2Panel_removeControl(UE2Panel *container, UE2Control *child);
// The child with that control ID (last match), with a new reference, or
// success with null.
UE2Error *UE2Panel_getControl(UE2Panel *container, int32_t controlId, UE2Control **out);
UE2Error *UE2Panel_getControlByIndex(UE2Panel *container, int32_t index, UE2Control **out);
UE2Error *UE2Panel_getControlCount(UE2Panel *container, int32_t *out);
UE2Error *UE2Panel_enumerateControls(UE2Panel *container, struct UE2Enumerator **out);
// The container's one live collection, with a new reference.
UE2Error *UE2Panel_getControls(UE2Panel *container, UE2ControlCollection **out);
// Moves every handle of from's child list to the end of to's (references
// move along); the engine's children are not touched. 0x10000002 when
// either is no container, 0x10000003 when either has no child list.
UE2Error *UE2Panel_transferAllControls(UE2Panel *from, UE2Panel *to);

/* ---- shared container members -------------------------------------------------------------- */

UE2Error *UE2Panel_set3dMode(UE2Panel *handle, int32_t on);
UE2Error *UE2Panel_get3dMode(UE2Panel *handle, int32_t *out);
UE2Error *UE2Panel_setCaching(UE2Panel *handle, int32_t mode);
UE2Error *UE2Panel_getCaching(UE2Panel *handle, int32_t *out);
UE2Error *UE2Panel_setClipping(UE2Panel *handle, int32_t on);
UE2Error *UE2Panel_getClipping(UE2Panel *handle, int32_t *out);
UE2Error *UE2Panel_setFocusMode(UE2Panel *handle, int32_t mode);
UE2Error *UE2Panel_getFocusMode(UE2Panel *handle, int32_t *out);
UE2Error *UE2Panel_setZBuffer(UE2Panel *handle, int32_t on);
UE2Error *UE2Panel_getZBuffer(UE2Panel *handle, int32_t *out);
UE2Error *UE2Panel_setScrollOffset(UE2Panel *handle, int32_t x, int32_t y);
UE2Error *UE2Panel_getScrollOffset(UE2Panel *handle, int32_t *x, int32_t *y);
UE2Error *UE2Panel_setPassThroughWindowExtent(UE2Panel *handle, int32_t value);
UE2Error *UE2Panel_update(UE2Panel *handle);
// matrix: 16 signed 16.16 words, set to the identity first.
UE2Error *UE2Panel_get2dEquivCameraViewMatrix(UE2Panel *handle, int32_t fieldOfView, int32_t size,
                                              int32_t *matrix);
UE2Error *UE2Panel_getCombinedChildExtent(UE2Panel *handle, int32_t *x0, int32_t *y0, int32_t *x1, int32_t *y1);
UE2Error *UE2Panel_setDefaultFocus(UE2Panel *handle, UE2Control *child);
// Property numbers below 54; others give 0x10000003.
UE2Error *UE2Panel_setChildProperty(UE2Panel *handle, int32_t number, intptr_t value);
UE2Error *UE2Panel_setDefaultControlResource(UE2Panel *handle, const char *resourceName, intptr_t value);
UE2Error *UE2Panel_beginPropertyCache(UE2Panel *handle);
UE2Error *UE2Panel_endPropertyCache(UE2Panel *handle);

// Container handlers: show and hide take (application, handle, user
// data); drag child (application, handle, kind, child, index, user data);
// drag over child (application, handle, kind, child, index, dragged,
// user data).
typedef UE2Event_Handler2 UE2Panel_ShowHandler;
typedef UE2Event_Handler2 UE2Panel_HideHandler;
typedef UE2Event_Handler5 UE2Panel_DragChildHandler;
typedef UE2Event_Handler6 UE2Panel_DragOverChildHandler;
UE2Error *UE2Panel_setOnShowHandler(UE2Panel *handle, UE2Panel_ShowHandler handler, void *userData);
UE2Error *UE2Panel_setOnHideHandler(UE2Panel *handle, UE2Panel_HideHandler handler, void *userData);
UE2Error *UE2Panel_setOnDragChildHandler(UE2Panel *handle, UE2Panel_DragChildHandler handler, void *userData,
                                         uint32_t kinds);
UE2Error *UE2Panel_setOnDragOverChildHandler(UE2Panel *handle, UE2Panel_DragOverChildHandler handler,
                                             void *userData, uint32_t kinds);
uint32_t UE2Panel_dragChildMask(uint32_t kinds);
uint32_t UE2Panel_dragOverChildMask(uint32_t kinds);

/* ---- the window ----------------------------------------------------------------------------- */

UE2Error *UE2Window_create(struct UE2Application *application, const char *resourceName, int32_t controlId,
                           int32_t x, int32_t y, UE2Window **out);
UE2Window *UE2Window_fromInterface(struct UE2Application *application, IUnknownBaseClass *object);
// handle itself when its object answers the window id (windows and
// panels), else null.
UE2Window *UE2Window_fromControl(UE2Control *handle, int addReference);
IUnknownBaseClass *UE2Window_getInterface(UE2Window *handle);
void UE2Window_destroy(UE2Window *handle);
UE2Error *UE2Window_show(UE2Window *handle);
UE2Error *UE2Window_hide(UE2Window *handle);

/* ---- handles of the other container types, for existing objects -------------------------- */

UE2Grid *UE2Grid_fromInterface(struct UE2Application *application, IUnknownBaseClass *object);
UE2MathPath *UE2MathPath_fromInterface(struct UE2Application *application, IUnknownBaseClass *object);
UE2TransitionList *UE2TransitionList_fromInterface(struct UE2Application *application, IUnknownBaseClass *object);
UE2Slider *UE2Slider_fromInterface(struct UE2Application *application, IUnknownBaseClass *object);
