// UE2 control handles: the client records through which applications use
// controls, and the operations every control type shares.
//
// A handle (UE2Control) owns one reference to the control's interface
// object and remembers the client and application it belongs to, the
// caller's control ID, its parent container, status bits, the client event
// object through which the application's handlers run, the drag partner
// lists and the open property cache. Every control type's handle begins
// with this record; a type whose handle is longer appends its own fields.
//
// Calls follow one pattern: check the handle (0x10000002 when it is null
// or lacks its application, client context or interface object), check the
// arguments (0x10000003; getters clear their out-parameters first), take
// the component lock, call one interface slot (or, while a property cache
// is open, record the value in it), leave the lock, and return the slot's
// error wrapped as a UE2Error (null is success; the caller destroys it).
//
// Property caches: between beginPropertyCache and endPropertyCache the
// cached setters only record values (numbered properties 0..60, origin,
// visible, enabled, data, accelerator key, focus index, drag support, the
// background and the border); ending the cache applies them in one locked
// pass: background, border, the class's update, then accelerator key,
// focus index and drag support. Flags and meshes are never cached.
//
// Handlers run on the UE2 event thread with the application handle, the
// control handle, the event's values and the user data (the arity of each
// is given by its type below). Handle counts and lists change without a
// lock: a handle is used by one thread at a time.
//
// Lock order: the handler lock before the component lock. A last destroy
// made while the caller holds the component lock (an animation callback,
// a handler) hands the end of the destruction to the UE2 event thread.
#pragma once

#include <stdarg.h>
#include <stdint.h>

#include "ui/component/iunknown.h"
#include "ui/component/ue2/ue2_client_context.h"
#include "ui/component/ue2/ue2_event.h"

struct Collection;
struct IControlEventClass;
struct IErrorClass;
struct UE2Application;
struct UE2BackgroundCache;
struct UE2BorderCache;
struct UE2MeshCache;
struct UE2TextParamsCache;
struct UE2FontCache;

typedef struct UE2Control UE2Control;
typedef struct UE2Error UE2Error;
typedef struct UE2ElementHandle UE2Background;
typedef struct UE2ElementHandle UE2Border;
typedef struct UE2ElementHandle UE2Mesh;
typedef struct UE2ElementHandle UE2Bitmap;

enum {
  UE2Control_MadeForEvent = 0x1, // status bit: a handle made to deliver one queued call
  UE2Control_TextCacheOpen = 0x2, // status bit: the open cache is a text-bearing type's
  UE2Control_MaxProperty = 60,
  UE2Control_PropertyCount = 61,
  UE2Control_MoreFollows = 0x40000000,
  UE2Control_AllEvents = 0x7FFFFF,
  UE2Control_KeyFilterEnd = 4
};

// Interface ids the control types create.
enum {
  UE2Control_ButtonID = 0x1060001,
  UE2Control_CheckBoxID = 0x1060005,
  UE2Control_ImageID = 0x1060007,
  UE2Control_LabelID = 0x1060009,
  UE2Control_PanelID = 0x1060011,
  UE2Control_RadioButtonID = 0x1060012,
  UE2Control_TextFieldID = 0x1060018,
  UE2Control_WindowID = 0x1060019,
  UE2Control_FileViewerID = 0x106001B,
  UE2Control_InputRequestID = 0x106001C,
  UE2Control_PageID = 0xC0F0CD
};

// Special dirty bits of a property cache (bits from 0x80 are a type's own).
enum {
  UE2PropertyCache_Origin = 0x1,
  UE2PropertyCache_Visible = 0x2,
  UE2PropertyCache_Enabled = 0x4,
  UE2PropertyCache_Data = 0x8,
  UE2PropertyCache_AcceleratorKey = 0x10,
  UE2PropertyCache_FocusIndex = 0x20,
  UE2PropertyCache_DragSupport = 0x40
};

typedef struct IControlEventClass *(*UE2Control_NewEventObjectFn)(Kelda_Context *ctx);
typedef void (*UE2Control_DestroyFn)(UE2Control *handle);
typedef IUnknownBaseClass *(*UE2Control_GetInterfaceFn)(UE2Control *handle);

// The pending values of a handle while its property cache is open; a type
// whose cache is longer appends its own fields.
typedef struct UE2PropertyCache {
  uint32_t dirtyFlags;                                // the special bits above and the type's
  uint32_t dirtyProperties[2];                        // property n: bit n % 32 of word n / 32
  int32_t propertyValues[UE2Control_PropertyCount];
  int32_t originX, originY;
  int32_t visible, enabled;
  intptr_t data;
  struct UE2BackgroundCache *backgroundCache;         // owned, made with the cache
  struct UE2BorderCache *borderCache;                 // owned, made with the cache
  struct UE2MeshCache *meshCache;                     // never made: meshes are not cached
  int32_t acceleratorKey, focusIndex, dragSupport;
} UE2PropertyCache;

struct UE2Control {
  UE2ClientContext *clientContext;         // its engine is the component lock's context
  struct UE2Application *application;
  intptr_t refCount;                       // 1 when made
  UE2Control_NewEventObjectFn newEventObject;
  intptr_t controlId;
  UE2Control *parent;                      // the container holding it; not counted
  uintptr_t statusBits;
  UE2Control_DestroyFn destroyFunction;    // the type's destroy: drops one reference
  UE2Control_GetInterfaceFn getInterfaceFunction;
  struct Collection *dragTargets;          // handles this control drags onto; not counted
  struct Collection *dragSources;          // handles that drag onto this control; not counted
  IUnknownBaseClass *controlInterface;     // one reference
  struct IControlEventClass *eventObject;  // one reference, made with the first handler
  UE2PropertyCache *propertyCache;         // the open cache, or null
};

/* ---- creation, destruction, identity ---------------------------------------------------- */

// The common part of every type's create: asks the application for a
// control of id (resource name, control ID, position) and wraps it in a
// zeroed handle of handleSize bytes (at least sizeof(UE2Control)).
// 0x10000003 for a missing application, client or out; the application's
// error (0x10000004 when nothing was made) with *out untouched; the
// out-of-memory error when the handle cannot be made.
UE2Error *UE2Control_createInternal(struct UE2Application *application, const char *resourceName,
                                    int32_t controlId, int32_t x, int32_t y, InterfaceID id,
                                    size_t handleSize, UE2Control_GetInterfaceFn getInterface,
                                    UE2Control_DestroyFn destroy, UE2Control_NewEventObjectFn newEventObject,
                                    UE2Control **out);
// The common end of every type's destroy, run when the count reaches 0:
// clears the event object's back-pointer and deregisters it, marks its
// handler guard destroyed (queued calls are skipped, their clean-ups run),
// releases the event object and the interface, leaves the parent and every
// drag partner, and frees the handle. When the caller holds the component
// lock, the marking, the event object's release and the freeing run on the
// UE2 event thread after the calls already queued. Null does nothing.
void UE2Control_destroyInternal(UE2Control *handle);
// A type's destroy for handles without a type of their own: drops one
// reference; at 0 destroys the open cache (unflushed) and ends the handle.
void UE2Control_destroyGeneric(UE2Control *handle);
// The handle's destroy function; nothing for null or without one.
void UE2Control_destroy(UE2Control *handle);
void UE2Control_addRef(UE2Control *handle);
int32_t UE2Control_getRefCount(UE2Control *handle);
UE2Control *UE2Control_from(void *handle);
// Through the handle's getInterface function; null for null.
IUnknownBaseClass *UE2Control_getInterface(UE2Control *handle);
// The getInterface function of handles without a type of their own.
IUnknownBaseClass *UE2Control_getInterfaceGeneric(UE2Control *handle);
// 1 when both handles wrap the same interface object.
int UE2Control_equals(UE2Control *a, UE2Control *b);
void UE2Control_setStatus(UE2Control *handle, uint32_t bits);
uint32_t UE2Control_getStatus(UE2Control *handle);
// Clears bits, or every bit for 0.
void UE2Control_clearStatus(UE2Control *handle, uint32_t bits);
void UE2Control_getClientContext(UE2Control *handle, UE2ClientContext **out);
void UE2Control_getApplication(UE2Control *handle, struct UE2Application **out);
UE2Error *UE2Control_getID(UE2Control *handle, int32_t *out);
// A new handle (count 1, its own reference) of the type the object's
// interface id names, made by the client's feature table; null when none.
UE2Control *UE2Control_fromInterface(struct UE2Application *application, IUnknownBaseClass *object);
// The feature table's reader of a handle's interface object.
IUnknownBaseClass *UE2Control_handleInterface(void *handle);
// The core kinds of the feature table: the typed handles; null for others.
void *UE2Control_fromInterfaceCore(void *application, IUnknownBaseClass *object, InterfaceID id);
// The parent handle with one reference the caller owns, or null (success).
UE2Error *UE2Control_getParent(UE2Control *handle, UE2Control **out);
// The first handle of the collection wrapping object; no reference added.
UE2Control *UE2Control_findCtrlInCollection(struct Collection *collection, IUnknownBaseClass *object);
UE2Error *UE2Control_setName(UE2Control *handle, const char *name);
// A new copy the caller frees with UE2Mem_free.
UE2Error *UE2Control_getName(UE2Control *handle, char **out);
UE2Error *UE2Control_hitTest(UE2Control *handle, int32_t x, int32_t y, int32_t *out);

/* ---- property cache ----------------------------------------------------------------------- */

// Makes a zeroed cache of size bytes with its background and border caches
// into *slot; nothing when one is there. The out-of-memory error leaves the
// slot empty.
UE2Error *UE2Control_createCache(struct UE2Application *application, size_t size, UE2PropertyCache **slot);
// Destroys the cache in *slot (unflushed) and clears the slot.
void UE2Control_destroyCache(UE2PropertyCache **slot);
// Through the client's feature table, by the control's interface id.
UE2Error *UE2Control_beginPropertyCache(UE2Control *handle);
UE2Error *UE2Control_endPropertyCache(UE2Control *handle);
// The core kinds: panels and windows; null for others.
UE2Error *UE2Control_beginPropertyCacheCore(void *handle, InterfaceID id);
UE2Error *UE2Control_endPropertyCacheCore(void *handle, InterfaceID id);
// Flushes the background and border caches of the open cache; called by
// every type's end with the component lock held. The first error, wrapped;
// the flushed caches' dirty bits are cleared.
UE2Error *UE2Control_endPropertyCacheInternal(UE2Control *handle);
// The class update of a type's end: the common values and the type's own.
typedef struct IErrorClass *(*UE2Control_ClassUpdateFn)(UE2Control *handle, UE2PropertyCache *cache);
// The common class update (IControlBase_update of the common values).
struct IErrorClass *UE2Control_updateCommon(UE2Control *handle, UE2PropertyCache *cache);
// A type's begin and end over the common steps: begin makes a cache of
// size bytes; end flushes background and border (an error leaves the cache
// open), runs update, then accelerator key, focus index and drag support,
// destroys the cache (destroyExtra first frees the type's own fields; may
// be null) and returns the first error of the last two steps.
UE2Error *UE2Control_beginPropertyCacheSized(UE2Control *handle, size_t size);
UE2Error *UE2Control_endPropertyCacheWith(UE2Control *handle, UE2Control_ClassUpdateFn update,
                                          void (*destroyExtra)(UE2PropertyCache *cache));
// The begin and end of handles without a type of their own.
UE2Error *UE2Control_beginPropertyCacheGeneric(UE2Control *handle);
UE2Error *UE2Control_endPropertyCacheGeneric(UE2Control *handle);

// Numbered properties 0..60 (bit 30: more values of the batch follow; it
// is not part of the number). Other numbers, and bit 31, give 0x10000003.
UE2Error *UE2Control_setProperty(UE2Control *handle, uint32_t number, int32_t value);
UE2Error *UE2Control_getProperty(UE2Control *handle, uint32_t number, int32_t *out);
UE2Error *UE2Control_setPropertyInternal(UE2Control *handle, uint32_t number, int32_t value);
UE2Error *UE2Control_getPropertyInternal(UE2Control *handle, uint32_t number, int32_t *out);
// A 4×4 matrix (16 words), never cached.
UE2Error *UE2Control_setPropertyMatrix3d(UE2Control *handle, uint32_t number, const int32_t *matrix);
UE2Error *UE2Control_getPropertyMatrix3d(UE2Control *handle, uint32_t number, int32_t *matrix);

// Tag lists: (tag, value) pairs ended by tag 0. Text tags 1 colour, 2 alpha,
// 3 alignment, 4 truncation; font tags 1 name (const char *), 2 size,
// 3 style, 4 weight, 5 mode; border tags 1 colour, 2 alpha, 3 thickness;
// background tags 1 colour, 2 colour alpha, 3 image path (const char *,
// null removes the image), 4 image alpha, 5 image style, 6 tile width,
// 7 tile height, 8 auto-resize, 9 share source, 10 orientation, 11-14 the
// patch margins. Every other value is an int. An unknown tag gives
// 0x10000003.
typedef struct IErrorClass *(*UE2Control_TextApplyFn)(UE2Control *handle, uint32_t colour, int32_t alpha,
                                                      int32_t alignment, int32_t truncation, uint32_t flags);
typedef struct IErrorClass *(*UE2Control_FontApplyFn)(UE2Control *handle, int32_t size, const char *name,
                                                      int32_t style, int32_t weight, int32_t mode,
                                                      uint32_t flags);
// With the handle's cache open and the type's element cache given, the
// values go into that cache; otherwise apply is called once with them.
UE2Error *UE2Control_setTextProperties(UE2Control *handle, struct UE2TextParamsCache *cache, va_list *tags,
                                       UE2Control_TextApplyFn apply);
UE2Error *UE2Control_setFontProperties(UE2Control *handle, struct UE2FontCache *cache, va_list *tags,
                                       UE2Control_FontApplyFn apply);
UE2Error *UE2Control_setTextPropertiesInternal(struct UE2TextParamsCache *values, va_list *tags);
UE2Error *UE2Control_setFontPropertiesInternal(struct UE2FontCache *values, va_list *tags);
UE2Error *UE2Control_setBorderProperties(UE2Control *handle, ...);
UE2Error *UE2Control_setBackgroundProperties(UE2Control *handle, ...);
// The readers behind them; the caller holds the component lock.
UE2Error *UE2Control_setBorderPropertiesInternal(UE2Control *handle, va_list *tags);
UE2Error *UE2Control_setBackgroundPropertiesInternal(UE2Control *handle, va_list *tags);

/* ---- operations ---------------------------------------------------------------------------- */

UE2Error *UE2Control_setPosition(UE2Control *handle, int32_t x, int32_t y);
UE2Error *UE2Control_getPosition(UE2Control *handle, int32_t *x, int32_t *y);
UE2Error *UE2Control_setDimensions(UE2Control *handle, int32_t width, int32_t height);
UE2Error *UE2Control_getDimensions(UE2Control *handle, int32_t *width, int32_t *height);
// Percentages 1..100,000; others give 0x10000003.
UE2Error *UE2Control_setScale(UE2Control *handle, int32_t xPercent, int32_t yPercent);
UE2Error *UE2Control_getScale(UE2Control *handle, int32_t *xPercent, int32_t *yPercent);
UE2Error *UE2Control_setRotation(UE2Control *handle, int32_t rotation);
UE2Error *UE2Control_getRotation(UE2Control *handle, int16_t *out);
UE2Error *UE2Control_setAlpha(UE2Control *handle, int32_t alpha);
UE2Error *UE2Control_getAlpha(UE2Control *handle, uint8_t *out);
UE2Error *UE2Control_setOrigin(UE2Control *handle, int32_t x, int32_t y);
UE2Error *UE2Control_getOrigin(UE2Control *handle, int32_t *x, int32_t *y);
UE2Error *UE2Control_setVisible(UE2Control *handle, int32_t visible);
UE2Error *UE2Control_getVisible(UE2Control *handle, int32_t *out);
UE2Error *UE2Control_setEnabled(UE2Control *handle, int32_t enabled);
UE2Error *UE2Control_getEnabled(UE2Control *handle, int32_t *out);
UE2Error *UE2Control_setData(UE2Control *handle, intptr_t data);
UE2Error *UE2Control_getData(UE2Control *handle, intptr_t *out);
UE2Error *UE2Control_setAcceleratorKey(UE2Control *handle, int32_t key);
UE2Error *UE2Control_getAcceleratorKey(UE2Control *handle, int32_t *out);
UE2Error *UE2Control_setFocusIndex(UE2Control *handle, int32_t index);
UE2Error *UE2Control_getFocusIndex(UE2Control *handle, int32_t *out);
UE2Error *UE2Control_setDragSupport(UE2Control *handle, int32_t support);
UE2Error *UE2Control_getDragSupport(UE2Control *handle, int32_t *out);
UE2Error *UE2Control_getDisplayed(UE2Control *handle, int32_t *out);
UE2Error *UE2Control_setFocus(UE2Control *handle);
UE2Error *UE2Control_getFocus(UE2Control *handle, int32_t *out);
UE2Error *UE2Control_setInteractionStyle(UE2Control *handle, int32_t style);
UE2Error *UE2Control_getInteractionStyle(UE2Control *handle, int32_t *out);
// index 1..6 selects 0x2, 0x4, 0x10, 0x20, 0x80, 0x100; others select no bit.
UE2Error *UE2Control_setFlag(UE2Control *handle, int32_t index, int32_t on);
UE2Error *UE2Control_getFlag(UE2Control *handle, int32_t index, int32_t *out);
UE2Error *UE2Control_setStyle(UE2Control *handle, const char *name);
UE2Error *UE2Control_applyStyle(UE2Control *handle, const char *name);
// Constraint kinds 0..21.
UE2Error *UE2Control_addConstraint(UE2Control *handle, int32_t property, int32_t value);
UE2Error *UE2Control_addPercentageConstraint(UE2Control *handle, int32_t property, int32_t percent);
UE2Error *UE2Control_removeConstraints(UE2Control *handle, int32_t property);
UE2Error *UE2Control_positionBelow(UE2Control *handle, UE2Control *other);
UE2Error *UE2Control_positionAbove(UE2Control *handle, UE2Control *other);
// effect: a UE2 effect handle, or null to remove the effects.
UE2Error *UE2Control_applyEffect(UE2Control *handle, void *effect);
UE2Error *UE2Control_getRenderBounds(UE2Control *handle, int32_t *x, int32_t *y, int32_t *width,
                                     int32_t *height);
// A new bitmap handle the caller destroys.
UE2Error *UE2Control_getImageSnapshot(UE2Control *handle, int32_t x, int32_t y, int32_t width, int32_t height,
                                      UE2Bitmap **out);
UE2Error *UE2Control_setBackground(UE2Control *handle, UE2Background *background);
UE2Error *UE2Control_getBackground(UE2Control *handle, UE2Background **out);
UE2Error *UE2Control_setBorder(UE2Control *handle, UE2Border *border);
UE2Error *UE2Control_getBorder(UE2Control *handle, UE2Border **out);
// Meshes always reach the control at once, cache or not.
UE2Error *UE2Control_setMesh(UE2Control *handle, UE2Mesh *mesh);
UE2Error *UE2Control_getMesh(UE2Control *handle, UE2Mesh **out);

/* ---- handlers, key filters, drag partners --------------------------------------------------- */

// Handlers: (application, control, values…, user data), as UE2Event
// handlers of their arity.
typedef UE2Event_Handler3 UE2Control_FocusHandler;    // gained (1) or lost (0)
typedef UE2Event_Handler4 UE2Control_MouseHandler;    // kind, const ControlEvent_Pointer *
typedef UE2Event_Handler4 UE2Control_GestureHandler;  // gesture, value
typedef UE2Event_Handler5 UE2Control_KeyHandler;      // key, released, extra
typedef UE2Event_Handler3 UE2Control_RolloverHandler; // const ControlEvent_Pointer *
typedef UE2Event_Handler3 UE2Control_RolloutHandler;
typedef UE2Event_Handler3 UE2Control_DragHandler;     // state
typedef UE2Event_Handler4 UE2Control_DragOverHandler; // kind, the dragged control's handle

// A null handler deregisters the event object for the same events. Kinds
// that give no event bit store the handler and register nothing.
UE2Error *UE2Control_setOnFocusHandler(UE2Control *handle, UE2Control_FocusHandler handler, void *userData);
UE2Error *UE2Control_setOnKeyHandler(UE2Control *handle, UE2Control_KeyHandler handler, void *userData);
UE2Error *UE2Control_setOnGestureHandler(UE2Control *handle, UE2Control_GestureHandler handler, void *userData);
UE2Error *UE2Control_setOnRolloverHandler(UE2Control *handle, UE2Control_RolloverHandler handler,
                                          void *userData);
UE2Error *UE2Control_setOnRolloutHandler(UE2Control *handle, UE2Control_RolloutHandler handler, void *userData);
UE2Error *UE2Control_setOnMouseHandler(UE2Control *handle, UE2Control_MouseHandler handler, void *userData,
                                       uint32_t kinds);
UE2Error *UE2Control_setOnDragHandler(UE2Control *handle, UE2Control_DragHandler handler, void *userData,
                                      uint32_t kinds);
UE2Error *UE2Control_setOnDragOverHandler(UE2Control *handle, UE2Control_DragOverHandler handler,
                                          void *userData, uint32_t kinds);
// The event bits of mouse, drag and drag-over kinds.
uint32_t UE2Control_mouseMask(uint32_t kinds);
uint32_t UE2Control_dragMask(uint32_t kinds);
uint32_t UE2Control_dragOverMask(uint32_t kinds);
// The common step of every handler setter: stores handler and user data in
// the event object's record (made on first use) and registers (or, for a
// null handler, deregisters) the event object for maskLow/maskHigh.
UE2Error *UE2Control_setHandler(UE2Control *handle, int record, UE2Event_Fn handler, void *userData,
                                uint32_t maskLow, uint32_t maskHigh);
// Makes the event object when missing, and gives the handle's client the
// handle operations its event sinks use (UE2Control_handleOps). Null or
// the out-of-memory error.
UE2Error *UE2Control_makeEventObject(UE2Control *handle);
// The operations on control handles that the event sinks use
// (ui/component/ue2/ue2_client_context.h).
const struct UE2Client_HandleOps *UE2Control_handleOps(void);

// Key filters: int words, entries 0 (clear), 1 key, 2 first last, ended by 4.
UE2Error *UE2Control_setKeyFilters(UE2Control *handle, ...);
UE2Error *UE2Control_setKeyFiltersInternal(UE2Control *handle, va_list *list);

UE2Error *UE2Control_addDragTarget(UE2Control *handle, UE2Control *other);
void UE2Control_removeDragTarget(UE2Control *handle, UE2Control *other);
UE2Error *UE2Control_addDragOverCandidate(UE2Control *handle, UE2Control *other);
UE2Error *UE2Control_removeDragOverCandidate(UE2Control *handle, UE2Control *other);
void UE2Control_destroyDragLists(UE2Control *handle);

/* ---- containers --------------------------------------------------------------------------- */

// Takes child out of the container's client child list when the container
// (a container handle with a list) and the child's parent wrap the same
// object: clears the parent word and gives 1; else 0. Drops no reference.
int UE2Control_detachChild(UE2Control *container, UE2Control *child);
