// UE2 animation handles: what applications hold for an animation. A
// handle wraps one animation interface object with an event sink that
// brings the animation's end back to the application: the completion
// handler (application, handle, event, user data) runs on the UE2 command
// thread with event 2 (finished) or 3 (stopped), once per run, and never
// after the handle is destroyed. A handle's kind supplies its destroy,
// start and stop, through which UE2Animation_start, UE2Animation_stop and
// UE2Animation_destroy work on any animation.
//
// Every function checks its handle (0x10000002 or 0x10000003), takes the
// component lock around the interface call and returns a UE2Error, null
// for success.
#pragma once

#include <stdint.h>

#include "ui/component/iunknown.h"
#include "ui/component/ue2/ue2_client_context.h"
#include "ui/component/ue2/ue2_event.h"

typedef struct UE2Error UE2Error;
typedef struct UE2Control UE2Control;
struct IAnimationEventClass;

// (application, animation handle, event, user data).
typedef UE2Event_Handler3 UE2Animation_Handler;

typedef struct UE2Animation UE2Animation;
struct UE2Animation {
  UE2ClientContext *client;
  void *application;
  int32_t refCount;
  void (*destroy)(UE2Animation *handle);
  UE2Error *(*start)(UE2Animation *handle, UE2Animation_Handler handler, void *userData);
  UE2Error *(*stop)(UE2Animation *handle);
  IUnknownBaseClass *interface;      // one reference
  struct IAnimationEventClass *sink; // one reference
};

// Call the handle's own functions; nothing (null) without a handle or
// function.
UE2Error *UE2Animation_start(UE2Animation *handle, UE2Animation_Handler handler, void *userData);
UE2Error *UE2Animation_stop(UE2Animation *handle);
void UE2Animation_destroy(UE2Animation *handle);
// Lets go of the animation an owner keeps in *slot: empties the slot first
// (so that an end handler finds the animation no longer the owner's), then
// stops the animation, dropping the stop's error, and destroys the handle.
// Nothing for a null or empty slot.
void UE2Animation_release(UE2Animation **slot);

// A new animation of type from the animation engine, reading the named
// definition (may be null), with one reference for the caller. 0x10000005
// without the engine component; its error wrapped otherwise.
UE2Error *UE2Animation_getAnimationInterface(void *application, const char *definition,
                                             InterfaceID type, IUnknownBaseClass **out);

/* ---- fade ---------------------------------------------------------------------------------- */

UE2Error *UE2FadeAnimation_create(void *application, const char *definition, UE2Animation **out);
UE2Error *UE2FadeAnimation_setDuration(UE2Animation *handle, uint32_t ms);
UE2Error *UE2FadeAnimation_setMinFrameInterval(UE2Animation *handle, int32_t ms);
UE2Error *UE2FadeAnimation_setAlpha(UE2Animation *handle, int32_t alpha);
UE2Error *UE2FadeAnimation_getDuration(UE2Animation *handle, uint32_t *ms);
UE2Error *UE2FadeAnimation_getMinFrameInterval(UE2Animation *handle, int32_t *ms);
// The alpha as its low eight bits.
UE2Error *UE2FadeAnimation_getAlpha(UE2Animation *handle, uint8_t *alpha);
UE2Error *UE2FadeAnimation_addControl(UE2Animation *handle, UE2Control *control);
// With a handler, registers the sink on the animation; then starts it.
UE2Error *UE2FadeAnimation_start(UE2Animation *handle, UE2Animation_Handler handler, void *userData);
UE2Error *UE2FadeAnimation_stop(UE2Animation *handle);
// Drops a reference (null accepted); the last one silences the handler,
// releases the sink and the animation and frees the handle. A running
// animation still runs to its end.
void UE2FadeAnimation_destroy(UE2Animation *handle);
// Creates a fade, sets the duration, adds the control, sets the alpha (its
// low eight bits) and starts it. On failure *out is null and the handle
// destroyed.
UE2Error *UE2FadeAnimation_run(void *application, const char *definition, uint32_t ms,
                               UE2Control *control, int32_t alpha, UE2Animation_Handler handler,
                               void *userData, UE2Animation **out);

/* ---- sequence ------------------------------------------------------------------------------- */

// A handle running first and then second (either may be null: the handle
// then wraps the other's animation). The two handles stay valid and
// separate.
UE2Error *UE2Animation_composeSequential(UE2Animation *first, UE2Animation *second,
                                         UE2Animation **out);
UE2Error *UE2SeqAnimation_start(UE2Animation *handle, UE2Animation_Handler handler, void *userData);
UE2Error *UE2SeqAnimation_stop(UE2Animation *handle);
void UE2SeqAnimation_destroy(UE2Animation *handle);

/* ---- move, property, morph, delay and parallel ------------------------------------------------ */

// A morph handle: the common words, then the panels it holds (one
// reference each, or null).
typedef struct UE2MorphAnimationHandle {
  UE2Animation common;
  UE2Control *initialPanel;
  UE2Control *finalPanel;
} UE2MorphAnimationHandle;

// 1 when both handles are given and wrap the same animation interface.
int UE2Animation_equals(UE2Animation *a, UE2Animation *b);
// A delay of ms from the animation engine.
UE2Error *UE2Animation_createDelay(void *application, uint32_t ms, UE2Animation **out);
// A handle running first and second together; with one of them null, the
// handle wraps the other's animation. The inputs stay the caller's.
UE2Error *UE2Animation_composeParallel(UE2Animation *first, UE2Animation *second, UE2Animation **out);
UE2Error *UE2DelayAnimation_start(UE2Animation *handle, UE2Animation_Handler handler, void *userData);
UE2Error *UE2DelayAnimation_stop(UE2Animation *handle);
void UE2DelayAnimation_destroy(UE2Animation *handle);
UE2Error *UE2ParAnimation_start(UE2Animation *handle, UE2Animation_Handler handler, void *userData);
UE2Error *UE2ParAnimation_stop(UE2Animation *handle);
void UE2ParAnimation_destroy(UE2Animation *handle);

// Move animations. Setters and getters check handle, application, client
// and interface (0x10000002); setType, addPosition and getPosition handle,
// interface and client (0x10000003).
UE2Error *UE2MoveAnimation_create(void *application, const char *style, UE2Animation **out);
UE2Error *UE2MoveAnimation_start(UE2Animation *handle, UE2Animation_Handler handler, void *userData);
UE2Error *UE2MoveAnimation_stop(UE2Animation *handle);
void UE2MoveAnimation_destroy(UE2Animation *handle);
UE2Error *UE2MoveAnimation_setDuration(UE2Animation *handle, uint32_t ms);
UE2Error *UE2MoveAnimation_getDuration(UE2Animation *handle, uint32_t *ms);
UE2Error *UE2MoveAnimation_setMinFrameInterval(UE2Animation *handle, int32_t ms);
UE2Error *UE2MoveAnimation_getMinFrameInterval(UE2Animation *handle, int32_t *ms);
UE2Error *UE2MoveAnimation_setType(UE2Animation *handle, int32_t form, int32_t curve);
UE2Error *UE2MoveAnimation_getType(UE2Animation *handle, int32_t *form, int32_t *curve);
UE2Error *UE2MoveAnimation_addControl(UE2Animation *handle, UE2Control *control);
UE2Error *UE2MoveAnimation_addPosition(UE2Animation *handle, int32_t x, int32_t y);
UE2Error *UE2MoveAnimation_getPosition(UE2Animation *handle, int32_t index, int32_t *x, int32_t *y);
// Creates, configures (duration, control, position, easing) and starts a
// move in one call; on failure the handle is destroyed and *out null.
UE2Error *UE2MoveAnimation_run(void *application, const char *style, uint32_t ms, UE2Control *control,
                               int32_t x, int32_t y, int32_t form, int32_t curve,
                               UE2Animation_Handler handler, void *userData, UE2Animation **out);

// Property animations.
UE2Error *UE2PropertyAnimation_create(void *application, const char *style, UE2Animation **out);
UE2Error *UE2PropertyAnimation_start(UE2Animation *handle, UE2Animation_Handler handler, void *userData);
UE2Error *UE2PropertyAnimation_stop(UE2Animation *handle);
void UE2PropertyAnimation_destroy(UE2Animation *handle);
UE2Error *UE2PropertyAnimation_setDuration(UE2Animation *handle, uint32_t ms);
UE2Error *UE2PropertyAnimation_getDuration(UE2Animation *handle, uint32_t *ms);
UE2Error *UE2PropertyAnimation_setMinFrameInterval(UE2Animation *handle, int32_t ms);
UE2Error *UE2PropertyAnimation_getMinFrameInterval(UE2Animation *handle, int32_t *ms);
UE2Error *UE2PropertyAnimation_setType(UE2Animation *handle, int32_t form, int32_t curve);
UE2Error *UE2PropertyAnimation_getType(UE2Animation *handle, int32_t *form, int32_t *curve);
UE2Error *UE2PropertyAnimation_addControl(UE2Animation *handle, UE2Control *control);
// Adds or replaces the property.
UE2Error *UE2PropertyAnimation_addProperty(UE2Animation *handle, int32_t property, int32_t start, int32_t end);
// Sixteen words (a 4×4 matrix) each.
UE2Error *UE2PropertyAnimation_addPropertyMatrix3d(UE2Animation *handle, int32_t property, const int32_t *start,
                                                   const int32_t *end);
UE2Error *UE2PropertyAnimation_getProperty(UE2Animation *handle, int32_t property, int32_t *start, int32_t *end);
UE2Error *UE2PropertyAnimation_getPropertyMatrix3d(UE2Animation *handle, int32_t property, int32_t *start,
                                                   int32_t *end);

// Morph animations: the children of the initial panel move into the final
// panel once the morph has started.
UE2Error *UE2MorphAnimation_create(void *application, const char *style, UE2Animation **out);
UE2Error *UE2MorphAnimation_start(UE2Animation *handle, UE2Animation_Handler handler, void *userData);
UE2Error *UE2MorphAnimation_stop(UE2Animation *handle);
void UE2MorphAnimation_destroy(UE2Animation *handle);
UE2Error *UE2MorphAnimation_setDuration(UE2Animation *handle, uint32_t ms);
UE2Error *UE2MorphAnimation_getDuration(UE2Animation *handle, uint32_t *ms);
UE2Error *UE2MorphAnimation_setMinFrameInterval(UE2Animation *handle, int32_t ms);
UE2Error *UE2MorphAnimation_getMinFrameInterval(UE2Animation *handle, int32_t *ms);
UE2Error *UE2MorphAnimation_setType(UE2Animation *handle, int32_t form, int32_t curve);
UE2Error *UE2MorphAnimation_getType(UE2Animation *handle, int32_t *form, int32_t *curve);
// Hold the panel (dropping one held before) and pass its interface on.
UE2Error *UE2MorphAnimation_setInitialPanel(UE2Animation *handle, UE2Control *panel);
UE2Error *UE2MorphAnimation_setFinalPanel(UE2Animation *handle, UE2Control *panel);
UE2Error *UE2MorphAnimation_setDelay(UE2Animation *handle, int32_t ms);
UE2Error *UE2MorphAnimation_getDelay(UE2Animation *handle, int32_t *ms);
UE2Error *UE2MorphAnimation_run(void *application, const char *style, uint32_t ms, int32_t delay,
                                UE2Control *initialPanel, UE2Control *finalPanel, int32_t form, int32_t curve,
                                UE2Animation_Handler handler, void *userData, UE2Animation **out);
