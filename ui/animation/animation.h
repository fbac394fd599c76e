// Engine animations: the reference-counted record that every running
// animation of the engine begins with, whatever moves it. Its kind supplies
// three functions (destroy, start at a time, stop); its owner registers one
// event callback through which it learns that the animation finished
// (Animation_Finished) or was stopped (Animation_Stopped). Other numbers
// are step events of particular kinds.
//
// Animation_start starts at the Conductor's current time. The animation
// engine component (IAnimationEngineClass) that applications reach comes
// from AnimationEngine_create.
#pragma once

#include <stdint.h>

struct Kelda_Context;
struct IAnimationEngineClass;

enum {
  Animation_Finished = 2, // reached its end; also sets the finished flag
  Animation_Stopped = 3,  // ended early
  Animation_AtRest = 4    // a highlight came to rest
};

typedef struct Animation Animation;
typedef void (*Animation_DestroyFn)(Animation *animation);
typedef int (*Animation_StartAtFn)(Animation *animation, uint32_t startTime);
typedef int (*Animation_StopFn)(Animation *animation);
typedef void (*Animation_EventFn)(Animation *animation, void *userData, int event);

struct Animation {
  struct Kelda_Context *context; // whose Conductor times the animation
  int32_t refCount;
  int32_t finished; // set by event 2 while a callback is registered; never cleared
  Animation_DestroyFn destroy;
  Animation_StartAtFn startAt;
  Animation_StopFn stop;
  Animation_EventFn callback; // null when none is registered
  void *userData;
};

// Fills the record: one reference, not finished, no callback. Returns it.
Animation *Animation_initialise(Animation *animation, struct Kelda_Context *ctx,
                                Animation_DestroyFn destroy, Animation_StartAtFn startAt,
                                Animation_StopFn stop);
void Animation_claimReference(Animation *animation);
// Drops a reference (null accepted); the last one runs the destroy function.
void Animation_destroy(Animation *animation);
// Replaces any earlier callback; cannot fail.
void Animation_registerCallback(Animation *animation, Animation_EventFn callback, void *userData);
// Clears the callback and its user data; cannot fail.
void Animation_deregisterCallback(Animation *animation);
// With a callback registered: event 2 first sets the finished flag, then
// the callback hears of the event. Without one nothing happens.
void Animation_event(Animation *animation, int event);
// The start-at function's result; 0 for a null animation.
int Animation_startAt(Animation *animation, uint32_t startTime);
// Animation_startAt at the Conductor's current time; 0 for null.
int Animation_start(Animation *animation);
// Reports event 3 to a registered callback unless the animation finished,
// then calls the stop function and returns its result; 0 for null. The
// animation is kept alive across both calls.
int Animation_stop(Animation *animation);
struct Kelda_Context *Animation_getKeldaContext(Animation *animation);

// Makes the animation engine component (interface id 0x100000C) of ctx; it
// starts the Conductor when the component manager initialises it. 0; 8 for
// a null out; 1 when it cannot be made. *out is cleared first.
int AnimationEngine_create(struct Kelda_Context *ctx, struct IAnimationEngineClass **out);
