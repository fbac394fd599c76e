// Animation event sinks (IAnimationEventClass, interface id 0x1050010):
// how an animation tells whoever registered the sink that it finished (2),
// was stopped (3) or took a step (any other number). The sink's slot 3,
// onAnimationStep, is the whole protocol; each kind of sink supplies its
// own, so every sink carries its method table inside the object.
//
// The UE2 sink made by IAnimationEventClass_new belongs to a UE2 animation
// handle: its onStep queues the application's handler (application,
// animation handle, event, user data) on the UE2 command thread, whatever
// the application's state. The handle writes the client context, the
// application, itself, the handler and the user data; destroying the handle
// marks the sink's guard destroyed so that calls still queued are skipped.
#pragma once

#include <stdint.h>

#include "ui/component/iunknown.h"
#include "ui/component/ue2/ue2_event.h"

struct UE2ClientContext;

enum { IAnimationEventClass_ID = 0x1050010 };

typedef struct IAnimationEventClass IAnimationEventClass;
typedef void (*IAnimationEvent_StepFn)(IAnimationEventClass *sink, int event);

struct IAnimationEvent_Methods {
  IUnknown_Methods unknown;
  IAnimationEvent_StepFn onAnimationStep;
};

struct IAnimationEventClass {
  IUnknownBaseClass base;
  IAnimationEvent_Methods methods; // the object's own table
  UE2Event_SyncData syncData;      // the handler lock
  struct UE2ClientContext *client;
  void *application;     // first value of every queued call
  void *animationHandle; // second value
  UE2Event_Fn handler;   // a UE2Event_Handler3, or null
  UE2Event_Fn cleanup;   // always null
  void *userData;
  void *classData; // for sinks of other owners (the composite animations)
};

// Calls slot 3 of any animation event sink; nothing for null.
void IAnimationEvent_onAnimationStep(IUnknownBaseClass *sink, int event);

// Makes a sink with its own table: count 1, slots 1 and 2 the shared addRef
// and release, slot 0 answering 0 and 0x1050010, slot 3 step. classData is
// kept for step. ctx may not be null. Null when memory fails (recorded as
// a dropped out-of-memory result).
IAnimationEventClass *IAnimationEventClass_newWith(Kelda_Context *ctx, IAnimationEvent_StepFn step,
                                                   void *classData);

// The UE2 sink: as above with IAnimationEventClass_onStep and its handler
// lock made. Null when memory fails (recorded as dropped).
IAnimationEventClass *IAnimationEventClass_new(Kelda_Context *ctx);
// Finalises the handler lock; the shared release frees the record.
void IAnimationEventClass_destructor(IUnknownBaseClass *sink);
// With the sink, its animation handle and its handler all set, queues
// handler(application, animation handle, event, user data) on the UE2
// command thread; otherwise nothing.
void IAnimationEventClass_onStep(IAnimationEventClass *sink, int event);
