// What the UE2 animation kinds share: making a handle over an animation
// interface with its event sink, and the common start, stop and the end of
// a handle. Every kind's functions are built from these.
#pragma once

#include <stddef.h>

#include "ui/ue2/animation/ue2_animation.h"

// A zeroed handle of size bytes (at least a UE2Animation) over interface,
// which gains a reference of its own (the caller keeps its one), with a new
// event sink recording the client, the application and the handle. Null
// when memory fails (nothing left behind).
UE2Animation *UE2Animation_makeHandle(UE2ClientContext *client, void *application, IUnknownBaseClass *interface,
                                      size_t size, void (*destroy)(UE2Animation *),
                                      UE2Error *(*start)(UE2Animation *, UE2Animation_Handler, void *),
                                      UE2Error *(*stop)(UE2Animation *));
// Writes the handler and its user data into the sink (a null handler
// clears it).
void UE2Animation_setHandler(UE2Animation *handle, UE2Animation_Handler handler, void *userData);
// Stores the handler; with one, registers the sink on the animation; then
// starts it. 0x10000003 without handle or interface.
UE2Error *UE2Animation_startHandle(UE2Animation *handle, UE2Animation_Handler handler, void *userData);
// Stops the animation, discarding its error. 0x10000003 without handle or
// interface.
UE2Error *UE2Animation_stopHandle(UE2Animation *handle);
// Drops a reference; the last one ends and frees the handle.
void UE2Animation_destroyHandle(UE2Animation *handle);
// Deregisters a sink that has a handler, skips the calls still queued,
// releases the sink and the interface. The handle itself stays.
void UE2Animation_endHandle(UE2Animation *handle);
