/*
 * Runs timed animations on the conductor's clock and turns elapsed time into property values sent
 * to an animatee. Starting an animator takes a reference for the run and registers
 * Animator_conductee, which passes times relative to the start to the update function until that
 * asks for removal. The interpolating animator's update scales time to 16.16 progress, where
 * 0x10000 is complete, bends it through each track's easing profile and messages the results.
 * Ending a run releases its reference, which may free the animator.
 */
#include "ui/animation/animator.h"

#include <stddef.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/platform/ui_hooks.h"
#include "ui/animation/conductor.h"

namespace {

// The downcasts here and in interpolateUpdate rely on the base struct being the first member of
// the derived one.
int animatorStartAt(Animation *a, uint32_t time) { return Animator_startAt((Animator *)a, time); }
int animatorStop(Animation *a) { return Animator_stop((Animator *)a); }

// Ends a run: the flag goes, then the run's reference (which may free it).
void endRun(Animator *animator) {
  animator->running = 0;
  Animation_destroy(&animator->animation);
}

} // namespace

void Animator_initialise(Animator *animator, Kelda_Context *ctx, Animation_DestroyFn destroy,
                         Animator_UpdateFn update) {
  Animation_initialise(&animator->animation, ctx, destroy, animatorStartAt, animatorStop);
  animator->update = update;
  animator->running = 0;
  animator->startTime = 0;
}

int Animator_startAt(Animator *animator, uint32_t time) {
  if (animator->running) Animator_stop(animator);
  animator->running = 1;
  animator->startTime = time;
  // The run holds its own reference, so the animator outlives a caller that drops its own while it
  // is playing. A failed registration gives it back through endRun.
  Animation_claimReference(&animator->animation);
  int err = Conductor_register(animator->animation.context, Animator_conductee,
                               Animator_conducteeShutdown, animator);
  if (err != 0) endRun(animator);
  return err;
}

int Animator_stop(Animator *animator) {
  // Only an answer of 1 from the conductor ends the run here; otherwise the flag and the reference
  // stay as they are.
  if (animator->running &&
      Conductor_deregister(animator->animation.context, Animator_conductee, animator) == 1)
    endRun(animator);
  return 0;
}

int32_t Animator_conductee(void *data, uint32_t lastRunTime, uint32_t now) {
  Animator *animator = (Animator *)data;
  // The signed difference survives wraparound of the 32-bit clock: start 5 with now 0xFFFFFFFB
  // gives 10, so the update is put off by 10. It holds while the two times are less than 2^31
  // apart.
  int32_t early = (int32_t)(animator->startTime - now);
  if (early > 0) return early;
  int32_t result =
      animator->update(animator, lastRunTime - animator->startTime, now - animator->startTime);
  // endRun may free the animator, so nothing may touch it afterwards; the result is already in a
  // local.
  if (result == Conductor_Remove) endRun(animator);
  return result;
}

void Animator_conducteeShutdown(void *data) {
  Animator *animator = (Animator *)data;
  // The event goes out before endRun because the animator may not exist after it.
  if (animator->running) Animation_event(&animator->animation, Animation_Stopped);
  endRun(animator);
}

uint32_t Animator_getTime(Animator *animator) {
  return Conductor_getTime(animator->animation.context) - animator->startTime;
}

int Animator_reschedule(Animator *animator, int32_t delay) {
  return Conductor_reschedule(animator->animation.context, Animator_conductee, animator, delay);
}

Kelda_Context *Animator_getKeldaContext(Animator *animator) {
  return animator->animation.context;
}

/* ---- easing --------------------------------------------------------------------------------- */

namespace {

// Entry i is 65536 * (1 - cos(i * pi / 32)), the accelerating quarter wave in 16 segments; entry 8
// is 19195.
const int32_t SineTable[17] = {0,     315,   1259,  2821,  4988,  7738,  11044, 14875, 19195,
                               23960, 29126, 34642, 40456, 46511, 52750, 59112, 65536};

// The square must fit 32 bits, so v may not exceed 46340 in magnitude. Callers shift x down first:
// 0x10000 >> 1 squares to 2^30, and >> 14 brings that back to 0x10000.
int32_t sq(int32_t v) { return v * v; }

int32_t bounce(int32_t x) {
  int32_t y = 0x10000 - x, c, d;
  if (y <= 23830) {
    c = 0;
    d = 0;
  } else if (y <= 47662) {
    c = 35747;
    d = 49152;
  } else if (y <= 59577) {
    c = 53620;
    d = 61440;
  } else {
    c = 61440;
    d = 64523;
  }
  // The first arc's limit keeps this product inside 32 bits: y = 23830 gives 4332 * 495615 =
  // 2147004180, just under the maximum.
  int32_t v = d + (((sq((y - c) >> 1) >> 15) * 495615) >> 15);
  if (v > 0x10000) v = 0x10000;
  return 0x10000 - v;
}

// The curve selected by code (bits 2 and up) at x in 0..0x10000.
int32_t curve(int32_t x, uint32_t code) {
  switch (code) {
  case AnimationProfile_Quadratic:
    return sq(x >> 1) >> 14;
  case AnimationProfile_Cubic:
    return (sq(x >> 6) * (x >> 6)) >> 14;
  case AnimationProfile_Sine: {
    // The full value would index segment 16 and read past the table's end.
    if (x == 0x10000) return 0x10000;
    int32_t i = x >> 12, r = x & 0xFFF;
    return (SineTable[i] * 4096 + r * (SineTable[i + 1] - SineTable[i])) >> 12;
  }
  case AnimationProfile_Overshoot:
    // The result dips below zero on the way: x = 0x8000 gives 32768 - 3 * 16384 = -16384. Code
    // using a curve must accept values outside 0..0x10000.
    return ((sq(x >> 6) * (x >> 6)) >> 12) - 3 * (sq(x >> 1) >> 14);
  case AnimationProfile_DeepOvershoot:
    // Split in two so that x * x stays below 2^30; both halves meet at -0x8000 when x is 0x8000.
    if (x < 0x8000) return ((sq(x >> 5) * (x >> 5)) >> 14) - 3 * ((x * x) >> 15);
    return 3 * (sq(x - 0x8000) >> 15) - 0x8000;
  case AnimationProfile_Back: {
    int32_t h = x >> 1;
    return (((h * h) >> 15) * ((22131 * h - 456753152) >> 14)) >> 13;
  }
  case AnimationProfile_Bounce:
    return bounce(x);
  case AnimationProfile_SquareRoot:
    return (int32_t)(Pal_sqrt((double)x) * 256.0);
  case AnimationProfile_Exponential:
    return (int32_t)(65536.0 * Pal_pow(2.0, (x - 65536) / 6553.6));
  case AnimationProfile_Quartic: {
    int32_t q = sq(x >> 1) >> 15;
    return (q * q) >> 14;
  }
  case AnimationProfile_Quintic: {
    int32_t h = x >> 1, q = (h * h) >> 15;
    q = (q * q) >> 15;
    return (h * q) >> 14;
  }
  case AnimationProfile_Elastic: {
    const double Pi = 3.14159265358979323846;
    return (int32_t)(-65536.0 * Pal_pow(2.0, 10.0 * (x - 65536) / 65536.0) *
                     Pal_sin(2.0 * Pi * (x - 67993.6) / 9830.4));
  }
  default: // linear, and codes beyond the catalogue
    return x;
  }
}

} // namespace

// The low two bits of profile pick the form and the rest pick the curve. Decelerating mirrors the
// curve in both axes; the default form runs it at double speed to the midpoint, then mirrored.
// With the quadratic curve, progress 0x4000 becomes 0x4000 decelerated from the far end as 0x10000
// - 0x9000 = 0x7000, and 0x2000 in the default form.
int32_t Animation_Interpolate_applyProfile(int32_t progress, int32_t profile) {
  uint32_t code = (uint32_t)profile & ~3u;
  switch (profile & 3) {
  case AnimationProfile_FormDecelerate:
    return 0x10000 - curve(0x10000 - progress, code);
  case AnimationProfile_FormAccelerate:
    return curve(progress, code);
  default:
    if (progress <= 0x8000) return curve(2 * progress, code) >> 1;
    return 0x10000 - (curve(2 * (0x10000 - progress), code) >> 1);
  }
}

/* ---- interpolation ------------------------------------------------------------------------ */

namespace {

// Overshooting curves can carry a value past its end points, so sizes and scales are kept from
// going negative and alpha within 0..255. The range test depends on the order of the property
// enumerators.
int32_t clampFor(int32_t property, int32_t value) {
  if (property >= Animatee_Width && property <= Animatee_ScaleY) return value < 0 ? 0 : value;
  if (property == Animatee_Alpha) return value < 0 ? 0 : value > 255 ? 255 : value;
  return value;
}

// The animatee's answer to a get of the ready property: 1 ready, 0 not yet,
// -1 when it does not answer.
int askReady(Animation_Interpolate *a) {
  // Preset to 1, so an animatee that accepts the message without writing an answer counts as
  // ready.
  int32_t ready = 1;
  if (a->animatee == nullptr ||
      !Animatee_sendMessage(a->animatee, (uint32_t)a->readyProperty | Animatee_Get, (intptr_t)&ready, 4))
    return -1;
  return ready != 0 ? 1 : 0;
}

// Holds the clock at the run's start while the animatee is not ready: the
// start time moves up to now, which becomes time 0.
void holdClock(Animation_Interpolate *a, uint32_t *now) {
  // The first update holds without asking, so the starting values are sent before readiness is
  // first queried.
  int ready = a->firstUpdate ? 0 : askReady(a);
  if (ready < 0) {
    a->readyProperty = 0;
    return;
  }
  // With start 1000 and now 16, the start becomes 1016 and heldFor grows by 16. This also happens
  // on the update that finds the animatee ready, so the run begins from time 0 there.
  a->animator.startTime += *now;
  a->heldFor += *now;
  *now = 0;
  a->lastTime = 0;
  if (ready > 0 || a->heldFor >= (uint32_t)Animation_Interpolate_MaxReadyWait) a->readyProperty = 0;
}

int32_t interpolateUpdate(Animator *animator, uint32_t, uint32_t now) {
  Animation_Interpolate *a = (Animation_Interpolate *)animator;
  if (a->readyProperty != 0) holdClock(a, &now);
  if (a->maxStep != 0) {
    // Time beyond the step is dropped: the start moves up by it.
    uint32_t late = now > a->lastTime && now - a->lastTime > a->maxStep ? now - a->lastTime - a->maxStep : 0;
    // With maxStep 32, lastTime 100 and now 200, late is 68: the start moves up by 68 and now
    // becomes 132.
    animator->startTime += late;
    now -= late;
    a->lastTime = now;
  }
  uint32_t duration = a->duration;
  uint32_t t = now > duration ? duration : now;
  // The shift is done in 64 bits because t << 16 overflows 32 bits from t = 65536. A zero duration
  // counts as complete at once.
  int32_t progress = duration == 0 ? 0x10000 : (int32_t)(((uint64_t)t << 16) / duration);
  bool batchOpen = false;
  for (int32_t i = 0; i < a->trackCount; i++) {
    Animation_Track *track = &a->tracks[i];
    int64_t p = Animation_Interpolate_applyProfile(progress, track->profile);
    int64_t value64 = track->start + p * ((int64_t)track->end - track->start) / 65536;
    int32_t value = clampFor(track->property, (int32_t)value64);
    // Unchanged values are not resent. The first update sends regardless, since lastSent starts at
    // 0 and a genuine first value of 0 would otherwise be skipped.
    if (value == track->lastSent && !a->firstUpdate) continue;
    track->lastSent = value;
    bool last = i == a->trackCount - 1;
    uint32_t word = (uint32_t)track->property & Animatee_PropertyMask;
    if (!last) word |= Animatee_Batch;
    batchOpen = !last;
    if (a->animatee == nullptr) continue;
    if (track->startTransform != nullptr && track->endTransform != nullptr) {
      // The step lives on this stack frame, so its address is good only during the call.
      Animatee_TransformStep step = {value, track->startTransform, track->endTransform};
      Animatee_sendMessage(a->animatee, word, (intptr_t)&step, 12);
    } else {
      Animatee_sendMessage(a->animatee, word, value, 0);
    }
  }
  // The last track normally closes the batch by going without the batch flag. If it was skipped as
  // unchanged after an earlier track was sent, this commit closes it instead.
  if (batchOpen && a->animatee != nullptr)
    Animatee_sendMessage(a->animatee, Animatee_Commit, 0, 0);
  a->firstUpdate = 0;
  if (t == duration) {
    Animation_event(&animator->animation, Animation_Finished);
    // A Finished handler may change the duration; comparing with the value read before the event
    // lets such a run continue.
    if (a->duration == duration) return Conductor_Remove;
  }
  // Without tracks there is nothing to update between frames, so the next call is asked for when
  // the duration runs out.
  if (a->trackCount == 0) {
    uint32_t left = a->duration > t ? a->duration - t : 0;
    return left > (uint32_t)Conductor_Forever ? Conductor_Forever : (int32_t)left;
  }
  return a->frameInterval;
}

void interpolateDestroy(Animation *animation) {
  Animation_Interpolate *a = (Animation_Interpolate *)animation;
  // Releases the reference claimed at creation; the tracks share the animation's allocation and go
  // with it.
  Animatee_destroy(a->animatee);
  Pal_Mem_free(a);
}

} // namespace

Animation_Interpolate *Animation_Interpolate_create(Kelda_Context *ctx, uint32_t duration,
                                                    int32_t frameInterval, int32_t trackCount,
                                                    const Animation_TrackDescription *tracks,
                                                    Animatee *animatee) {
  if (trackCount < 0 || (trackCount > 0 && tracks == nullptr)) return nullptr;
  // Tracks are stored inline at the end of the struct, with room for at least one even when the
  // count is 0.
  size_t size = offsetof(Animation_Interpolate, tracks) +
                (size_t)(trackCount > 0 ? trackCount : 1) * sizeof(Animation_Track);
  Animation_Interpolate *a = (Animation_Interpolate *)Pal_Mem_calloc(1, size);
  if (a == nullptr) return nullptr;
  Animator_initialise(&a->animator, ctx, interpolateDestroy, interpolateUpdate);
  if (animatee != nullptr) Animatee_claimReference(animatee);
  a->animatee = animatee;
  a->duration = duration;
  a->frameInterval = frameInterval;
  a->trackCount = trackCount;
  a->firstUpdate = 1;
  for (int32_t i = 0; i < trackCount; i++) {
    const Animation_TrackDescription *d = &tracks[i];
    // The transform pointers are stored as given, so what they point to must stay valid while the
    // animation can send updates.
    a->tracks[i] = {d->property, d->start, d->end, d->profile, 0, d->startTransform, d->endTransform};
  }
  return a;
}
