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
