// The engine's hooks into the UI toolkit's component lock and animation
// clock.
//
// The component lock (ui/component) and the Conductor (ui/animation) sit
// above the engine, yet the platform's locking takes the one and ticks the
// other, and the host door holds the lock around its event loop. Each fills
// its table in the engine context when it starts (Comp_initialise,
// Conductor_initialise) and clears it when it stops. A null table means the
// part is absent: callers then do what the part does without its record
// (the lock does nothing; registering a conductee fails with 8, every other
// conductor call does nothing and answers 0).
#pragma once

#include <stdint.h>

struct Kelda_Context;

struct Kelda_CompLockHooks {
  void (*lock)(struct Kelda_Context *ctx);
  void (*unlock)(struct Kelda_Context *ctx);
  void (*mutexHeldAssert)(struct Kelda_Context *ctx, int held);
  // Leaves every level the calling thread holds and answers how many it
  // held (0 when it held none); relock takes that many levels again. A
  // nested event loop runs between the two, so that other threads may take
  // the lock while it waits.
  int (*unlockAll)(struct Kelda_Context *ctx);
  void (*relock)(struct Kelda_Context *ctx, int depth);
};

// A conductee's step returns the delay in ms to its next run, or one of these.
enum {
  Conductor_Remove = 0x7FFFFFFF,
  Conductor_NextFrame = 0x7FFFFFFE,
  Conductor_Forever = 0x3FFFFFFF // the largest delay: in practice, until rescheduled
};

// Runs on the Conductor's thread with the component lock held; returns the
// delay (or one of the values above).
typedef int32_t (*Conductor_StepFn)(void *data, uint32_t lastRunTime, uint32_t now);
// Called once, with the user data, when the thread stops while the
// conductee is still registered.
typedef void (*Conductor_ShutdownFn)(void *data);
typedef void (*Conductor_UpdateFn)(void *data);

// Conductor_register, Conductor_deregister, Conductor_reschedule,
// Conductor_registerUnlockedUpdateFn, Conductor_deregisterUnlockedUpdateFn,
// Conductor_getTime, Conductor_isRunningOnConductorThread, and the easing of
// the animation profiles (Animation_Interpolate_applyProfile) for the layout
// managers' animate-in.
struct Kelda_ConductorHooks {
  int (*registerConductee)(struct Kelda_Context *ctx, Conductor_StepFn step,
                           Conductor_ShutdownFn shutdown, void *data);
  int (*deregisterConductee)(struct Kelda_Context *ctx, Conductor_StepFn step, void *data);
  int (*reschedule)(struct Kelda_Context *ctx, Conductor_StepFn step, void *data, int32_t delay);
  int (*registerUnlockedUpdateFn)(struct Kelda_Context *ctx, Conductor_UpdateFn fn, void *data);
  void (*deregisterUnlockedUpdateFn)(struct Kelda_Context *ctx, Conductor_UpdateFn fn, void *data);
  uint32_t (*getTime)(struct Kelda_Context *ctx);
  int32_t (*applyProfile)(int32_t progress, int32_t profile);
  int (*isRunningOnConductorThread)(struct Kelda_Context *ctx);
};
