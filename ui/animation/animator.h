// Animators: engine animations driven by the Conductor. Once started, an
// animator is a conductee; each run calls its update function with the
// times since its start, and the update answers the delay until it wants
// to run again (Conductor_NextFrame for the next frame, Conductor_Remove
// when the run is over). A running animator holds one reference on itself.
//
// Animation_Interpolate is the animator behind every property animation:
// it carries property tracks, eases each track's progress through an
// AnimationProfile and sends the values to one animatee, closing each
// frame's batch with one commit message. AnimationProfile codes: bits 0-1
// the direction form (1 decelerating, 2 accelerating, 0 or 3 both), the
// other bits the curve (AnimationProfile_Linear ... AnimationProfile_Elastic).
//
// Everything here runs under the component lock: updates on the
// Conductor's thread, starts and stops from UE2 calls or callbacks.
#pragma once

#include <stdint.h>

#include "libraries/display/animatee.h"
#include "ui/animation/animation.h"

enum {
  AnimationProfile_FormBoth = 0,
  AnimationProfile_FormDecelerate = 1,
  AnimationProfile_FormAccelerate = 2,
  AnimationProfile_Linear = 0,
  AnimationProfile_Quadratic = 4,
  AnimationProfile_Cubic = 8,
  AnimationProfile_Sine = 12,
  AnimationProfile_Overshoot = 16,
  AnimationProfile_DeepOvershoot = 20,
  AnimationProfile_Back = 24,
  AnimationProfile_Bounce = 28,
  AnimationProfile_SquareRoot = 32,
  AnimationProfile_Exponential = 36,
  AnimationProfile_Quartic = 40,
  AnimationProfile_Quintic = 44,
  AnimationProfile_Elastic = 48
};

typedef struct Animator Animator;
// (animator, last run time, current time), both relative to the start
// time; returns the delay to the next run.
typedef int32_t (*Animator_UpdateFn)(Animator *animator, uint32_t lastRunTime, uint32_t now);

struct Animator {
  Animation animation;
  Animator_UpdateFn update;
  int32_t running;    // 1 between a successful start and the end of the run
  uint32_t startTime; // Conductor time of the run's start
};

// The Animation part gets destroy and the animator's own start and stop.
void Animator_initialise(Animator *animator, struct Kelda_Context *ctx,
                         Animation_DestroyFn destroy, Animator_UpdateFn update);
// Stops a running animator, then registers the conductee for a run
// starting at time. 0, or the Conductor's error (51 thread gone, 1
// memory, 8 no Conductor) with the animator left idle.
int Animator_startAt(Animator *animator, uint32_t time);
// Ends a run whose conductee is waiting; one being run ends by itself. 0.
int Animator_stop(Animator *animator);
// The conductee (data is the animator).
int32_t Animator_conductee(void *animator, uint32_t lastRunTime, uint32_t now);
// The Conductor stopped under a running animator: event 3, then the run's
// reference goes.
void Animator_conducteeShutdown(void *animator);
// Milliseconds since the start time.
uint32_t Animator_getTime(Animator *animator);
// Next run at the last run time plus delay. 1 when the conductee was found.
int Animator_reschedule(Animator *animator, int32_t delay);
struct Kelda_Context *Animator_getKeldaContext(Animator *animator);

/* ---- interpolation ------------------------------------------------------------------------ */

// What a track animates: property from start to end through profile; with
// both transforms set, a transform property whose value (usually 0 to
// 0x10000) is the progress between them, sent as an Animatee_TransformStep.
typedef struct Animation_TrackDescription {
  int32_t property;
  int32_t start;
  int32_t end;
  int32_t profile;
  const int32_t *startTransform; // sixteen words, or null
  const int32_t *endTransform;
} Animation_TrackDescription;

typedef struct Animation_Track {
  int32_t property;
  int32_t start;
  int32_t end;
  int32_t profile;
  int32_t lastSent; // 0 at creation
  const int32_t *startTransform;
  const int32_t *endTransform;
} Animation_Track;

// With readyProperty set (0 at creation), the run's clock stands at its
// start until the animatee is ready for it to move: the first update sends
// the start values at time 0, and each later update asks the animatee (a
// get of readyProperty). While it answers 0 the clock is held; once it
// answers nonzero, or after Animation_Interpolate_MaxReadyWait ms of
// holding, the clock runs from that update. An animatee that does not
// answer the get is not waited for. A transition that asks for it waits so
// for its display, so that the time the display needs to capture its two
// sides (drawing a slow page) does not eat the transition's own time.
// With maxStep set (0 at creation) the clock moves at most maxStep ms from
// one update to the next: on a machine too busy to run the updates often,
// the run takes longer rather than leaping to its end.
typedef struct Animation_Interpolate {
  Animator animator;
  Animatee *animatee; // one reference, or null
  uint32_t duration;  // ms
  int32_t frameInterval;
  int32_t trackCount;
  int32_t firstUpdate; // 1 until the first update: every track is sent once
  int32_t readyProperty; // 0: the clock runs from the start
  uint32_t heldFor;      // ms the clock has been held
  uint32_t maxStep;      // 0: the clock runs as time does
  uint32_t lastTime;     // the clock at the last update
  Animation_Track tracks[1]; // trackCount of them
} Animation_Interpolate;

enum { Animation_Interpolate_MaxReadyWait = 2000 };

// A new interpolating animator with one reference for the creator; claims
// a reference on animatee when given and copies the descriptions. Null when
// memory is exhausted.
Animation_Interpolate *Animation_Interpolate_create(struct Kelda_Context *ctx, uint32_t duration,
                                                    int32_t frameInterval, int32_t trackCount,
                                                    const Animation_TrackDescription *tracks,
                                                    Animatee *animatee);
// Progress (16.16, 0 to 0x10000) eased through profile.
int32_t Animation_Interpolate_applyProfile(int32_t progress, int32_t profile);
