// The Conductor: the animation clock of an engine context.
//
// One soft thread, "Conductor", runs registered callbacks (conductees) when
// they fall due, paces those that ask for frames, and brackets every cycle
// with the before and after functions of the registered update interfaces,
// so that all changes of one cycle reach the screen together. Each cycle
// runs under the engine context's component lock; once per cycle the
// thread also calls one unlocked update function outside that lock.
//
// A conductee is identified by its step function and user data. Its step
// returns the delay in ms to its next run, Conductor_Remove to be freed at
// once, or Conductor_NextFrame to be paced one minimum frame time later
// against an ideal frame clock. When nothing is due the thread waits on a
// semaphore, with a one-shot timer on the engine's event queue armed for
// the next due time.
//
// All times are 32-bit millisecond counts compared by signed difference.
#pragma once

#include <stdint.h>

#include "libraries/platform/ui_hooks.h"

struct Kelda_Context;
struct Conductor;

typedef uint32_t (*Conductor_TimeFn)(void *data);

// Before functions run in registration order at the start of each cycle,
// after functions in reverse order at its end; either may be null.
struct Conductor_UpdateInterface {
  Conductor_UpdateFn before;
  Conductor_UpdateFn after;
  void *data;
};

// Called with the component lock held. 0, 8 (null ctx, or a Conductor
// already running: the animation engine component owns it), 1 (memory) or
// the error of the failing step (nothing is left behind).
int Conductor_initialise(Kelda_Context *ctx);
// Called with the component lock held (it is left while the thread is
// joined). Stops the thread and frees everything; conductees still listed
// are freed without their shutdown function. Null ctx or none accepted.
void Conductor_finalise(Kelda_Context *ctx);
// Called without the component lock: stops and joins the thread, which
// calls the shutdown function of every conductee still registered.
void Conductor_stopConducting(Kelda_Context *ctx);

// Called with the component lock held. A new conductee is due at once;
// shutdown may be null when the conductee needs no word of the stop. 0
// (also when the pair is already registered), 8 (no ctx or Conductor), 51
// (the thread has stopped) or 1 (memory).
int Conductor_register(Kelda_Context *ctx, Conductor_StepFn step, Conductor_ShutdownFn shutdown,
                       void *data);
// 1 when the conductee was waiting and has been freed (its shutdown function
// is not called); 0 otherwise, also while it runs in the current frame.
int Conductor_deregister(Kelda_Context *ctx, Conductor_StepFn step, void *data);
// Due time = last run time + delay; from its own frame, applied once the
// frame ends. 1 when found, else 0. Any soft thread may call it.
int Conductor_reschedule(Kelda_Context *ctx, Conductor_StepFn step, void *data, int32_t delay);

// The number of conductees that will run by themselves: those due at a
// time (a running animation, a delay before one, a restart), the one being
// run included; a conductee that waits until it is rescheduled
// (Conductor_Forever) is not counted. Any soft thread may call it; 0
// without a Conductor.
int Conductor_scheduled(Kelda_Context *ctx);

// The time source's value, or the engine clock; 0 without a Conductor.
uint32_t Conductor_getTime(Kelda_Context *ctx);
// Null fn restores the engine clock. 0, or 16 without a Conductor.
int Conductor_setTimeSource(Kelda_Context *ctx, Conductor_TimeFn fn, void *data);

// Appends a copy. 0; 8 for null ctx; 1 when the array cannot grow; 0
// without effect when there is no Conductor.
int Conductor_registerUpdateInterface(Kelda_Context *ctx, const Conductor_UpdateInterface *ui);
// Removes the last entry equal in all three words.
void Conductor_deregisterUpdateInterface(Kelda_Context *ctx, const Conductor_UpdateInterface *ui);
// Called without the component lock; replaces the one unlocked update
// function. 0.
int Conductor_registerUnlockedUpdateFn(Kelda_Context *ctx, Conductor_UpdateFn fn, void *data);
// Clears it only when both fn and data match.
void Conductor_deregisterUnlockedUpdateFn(Kelda_Context *ctx, Conductor_UpdateFn fn, void *data);

int Conductor_isRunningOnConductorThread(Kelda_Context *ctx);
void Conductor_setThreadPriority(Kelda_Context *ctx, unsigned priority);
// The component lock of the Conductor's context; nothing without one.
void Conductor_lock(Kelda_Context *ctx);
void Conductor_unlock(Kelda_Context *ctx);
