/*
 * Turns pen, nudge and highlight messages into a position along one axis and plays that position
 * out over time. Messages arrive in sendMessageControl, which records targets, pen data and the
 * state and then reschedules the animator; update carries on from there, runs one step for the
 * current state and returns when it wants to run next. animatedPos is the raw moving position and
 * may leave the ring during a settle, while displayPos is the same position folded or clamped,
 * from which the manager and the highlight are fed. targetPos is where a settle ends. After
 * creation, state changes go through setState and highlight changes through storeHighlight,
 * because those two raise the callbacks.
 */
#include "ui/animation/interaction/ravivur_selection.h"

#include <stddef.h>

#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "ui/animation/conductor.h"
#include "ui/model/layout/initial_speed.h"
#include "ui/model/layout/layout_manager.h"

namespace {

// Old state × 5 + new state: the event reported to the state callback, or -1.
const int8_t StateEvents[25] = {
    -1, 0,  -1, 0,  -1, // from idle
    -1, -1, -1, -1, -1, // from settle start
    2,  -1, -1, -1, -1, // from settling
    -1, -1, -1, -1, -1, // from dragging
    -1, -1, -1, -1, -1  // from coasting
};

Ravivur_Selection *fromAnimator(Animation *a) {
  return (Ravivur_Selection *)(void *)((char *)a - offsetof(Ravivur_Selection, animator));
}

int32_t constrain(Ravivur_Selection *c, int64_t p) {
  return Ravivur_constrain(p, c->lower, c->upper, c->wrapping);
}

// The new state is stored before the callback runs, so a callback that looks at the controller
// sees where it has arrived. The table is indexed by both states: settling (2) to idle (0) reads
// entry 10, which is event 2. A state outside 0 to 4 is stored but reports nothing.
void setState(Ravivur_Selection *c, int32_t state) {
  int32_t old = c->state;
  c->state = state;
  if (old < 0 || old > 4 || state < 0 || state > 4) return;
  int8_t event = StateEvents[old * 5 + state];
  if (event >= 0 && c->stateCallback != nullptr) c->stateCallback(c->callbackData, event);
}

// The callback runs after the store and on a real change alone, so code that derives the highlight
// on each frame can call this freely without flooding the listener.
void storeHighlight(Ravivur_Selection *c, int32_t index) {
  int32_t old = c->highlight;
  c->highlight = index;
  if (index != old && c->highlightCallback != nullptr) c->highlightCallback(c->callbackData, index);
}

// With no usable step every position belongs to the current highlight.
void highlightFromPosition(Ravivur_Selection *c, int32_t p) {
  if (c->step <= 0) return;
  // Adding half a step makes the division round to the nearest child: with step 256, position 383
  // gives child 1 and 384 gives child 2. Folding comes after the addition, so on a ring of four
  // children position 900 becomes 1028, folds to 4 and belongs to child 0.
  storeHighlight(c, constrain(c, (int64_t)p + c->step / 2) / c->step);
}

// Sets the highlight to index kept inside the limits; true when it changed.
bool constrainHighlight(Ravivur_Selection *c, int64_t index) {
  if (c->step <= 0) return false;
  int32_t old = c->highlight;
  // The index travels through position units so that one rule serves lists and rings. With step
  // 256, index -1 on a ring of four becomes -256, folds to 768 and gives child 3; on a list with
  // upper limit 768, index 9 is clamped to child 3.
  storeHighlight(c, constrain(c, index * c->step) / c->step);
  return c->highlight != old;
}

// A missing container, a missing method and a negative answer all count as no children, so callers
// can multiply the result without checking it.
int childCount(Ravivur_Selection *c) {
  LayoutContainer *k = c->container;
  if (k == nullptr || k->methods->getNumElements == nullptr) return 0;
  int n = k->methods->getNumElements(k);
  return n < 0 ? 0 : n;
}

// The manager must hold the new position before the container is laid out, or the layout would
// show the previous one. Either half is skipped when its object or method is absent. Failures do
// not reach the caller; running out of memory is signalled and other errors are dropped.
void pushDisplay(Ravivur_Selection *c) {
  LayoutManager *m = c->manager;
  if (m != nullptr && m->methods->setDisplayPos != nullptr) {
    Error_signalOomIfOom(m->methods->setDisplayPos(m, c->displayPos));
  }
  LayoutContainer *k = c->container;
  if (k != nullptr && k->methods->layout != nullptr) {
    if (k->methods->layout(k) == Error_OutOfMemory) Error_setIgnoreErrOom();
  }
}

// The margin of a step in position units, from a 16.16 fraction.
int64_t marginUnits(int32_t step, int32_t margin) { return ((int64_t)step * margin) >> 16; }

void limitsFromRange(Ravivur_Selection *c) {
  // A ring's limits are its exact circumference, which the folding divides by, so margins must not
  // widen them.
  if (c->wrapping) return;
  // Margins let a drag go past the end children. With step 256, a margin of 0x8000 is 128 units,
  // so a first child at 0 gives a lower limit of -128.
  c->lower = Pal_saturate32((int64_t)c->first - marginUnits(c->step, c->marginBefore));
  c->upper = Pal_saturate32((int64_t)c->last + marginUnits(c->step, c->marginAfter));
}

// The rest position for p: the nearest step, kept between the first and the
// last child.
int32_t restTarget(Ravivur_Selection *c, int32_t p) {
  int32_t t = Ravivur_pullOnto(p, c->step);
  // The bounds are themselves pulled onto a step, so the result is a step position even when the
  // first or last value is not. With step 256 and last 768, position 1000 is pulled to 1024 and
  // then brought back to 768.
  if (t < c->first) t = Ravivur_pullOnto(c->first, c->step);
  else if (t > c->last) t = Ravivur_pullOnto(c->last, c->step);
  return t;
}

// Callers set targetPos first. The segment's clock and duration are not fixed here but in update,
// when it next meets SettleStart, so the motion is timed from the moment it really begins.
void startSettle(Ravivur_Selection *c) {
  if (c->state == Ravivur_Settling) c->segmentStartPos = c->animatedPos;
  setState(c, Ravivur_SettleStart);
  (void)Animator_reschedule(&c->animator, 0); // a conductee no longer conducted has nothing to move
}

// Moves one step along the segment from segmentStartPos to targetPos. Passing true for changed
// forces the display to be pushed even if the position did not move, which the first step of a
// segment relies on.
int32_t settleStep(Ravivur_Selection *c, uint32_t t, bool changed) {
  int32_t elapsed = (int32_t)(t - c->segmentStartTime);
  // A time before the segment's start restarts the clock, since a negative value would turn into a
  // huge one in the unsigned progress below.
  if (elapsed < 0) {
    c->segmentStartTime = t;
    elapsed = 0;
  }
  int32_t duration = c->durationInUse > 0 ? c->durationInUse : 1;
  if (elapsed > duration) elapsed = duration;
  // Progress is a 16.16 fraction: 50 ms of a 200 ms segment is 0x4000.
  uint32_t progress = ((uint32_t)elapsed << 16) / (uint32_t)duration;
  int32_t eased = Animation_Interpolate_applyProfile((int32_t)progress, c->settleType);
  int64_t span = (int64_t)c->targetPos - c->segmentStartPos;
  // From 0 to 256 with an eased value of 0x8000 this gives 128. The product is formed in 64 bits
  // because a long span times a 16.16 fraction does not fit in 32.
  int32_t pos = Pal_saturate32((int64_t)c->segmentStartPos + (((int64_t)eased * span) >> 16));
  if (pos != c->animatedPos || changed) {
    c->animatedPos = pos;
    // pos may lie outside the ring while a settle crosses its seam, so the display gets the folded
    // value and animatedPos keeps the raw one.
    c->displayPos = constrain(c, pos);
    highlightFromPosition(c, c->displayPos);
    changed = true;
  }
  // The segment's position follows its clock, so a step per frame is all
  // it needs: asking to run again at once would turn the Conductor over
  // without a pause for as long as the segment lasts.
  if (elapsed < duration) {
    if (changed) pushDisplay(c);
    return Conductor_NextFrame;
  }
  // The segment ends exactly on its target, whatever value the profile gave last, so that the
  // comparison with the rest position is exact.
  c->animatedPos = c->targetPos;
  // A target need not be a place of rest. With step 512, a release that was rounded up to 256 ends
  // here, restTarget answers 512, and a second segment carries on to it.
  int32_t next = restTarget(c, c->animatedPos);
  if (changed) pushDisplay(c);
  if (next == c->animatedPos) {
    Animation_event(&c->animator.animation, Animation_AtRest);
    setState(c, Ravivur_Idle);
    c->targetPos = c->segmentStartPos = constrain(c, c->targetPos);
    return Conductor_Forever;
  }
  c->targetPos = next;
  setState(c, Ravivur_SettleStart);
  // Zero asks to run again at once, so the second segment follows without waiting for a frame.
  return 0;
}

// Advances a fling by the time since coastClock and hands over to settling once the velocity is
// used up. A call with no time elapsed leaves the clock and velocity alone.
int32_t coastStep(Ravivur_Selection *c, uint32_t t) {
  int32_t dt = (int32_t)(t - c->coastClock);
  if (dt <= 0) return Conductor_NextFrame;
  c->coastClock = t;
  int64_t v = c->velocity, loss = (int64_t)c->deceleration * dt;
  int64_t nv = v > 0 ? v - loss : v < 0 ? v + loss : 0;
  // Friction may stop the motion but not reverse it: a velocity of 100 with a loss of 640 becomes
  // 0, not -540.
  if ((v > 0 && nv < 0) || (v < 0 && nv > 0)) nv = 0;
  // The reduced velocity is used for the move. Starting at 0x20000 with deceleration 64 and 16 ms,
  // the loss is 1024, leaving 130048, and the move is 31 units.
  int64_t move = nv != 0 ? (dt * nv) >> 16 : 0;
  int64_t p = (int64_t)c->animatedPos + move;
  int32_t q = constrain(c, p);
  // On a list, a clamped position means the end was reached, so the fling stops there. On a ring
  // the same difference means that the seam was crossed, and the motion goes on.
  if (!c->wrapping && q != p) nv = 0;
  c->velocity = (int32_t)nv;
  bool changed = false;
  if (q != c->animatedPos) {
    c->animatedPos = c->displayPos = q;
    highlightFromPosition(c, q);
    changed = true;
  }
  // The rest target is refreshed on each step, so it already matches the place reached when the
  // state turns to SettleStart. With velocity 0, update then heads for this target as it stands.
  c->targetPos = restTarget(c, c->animatedPos);
  if (c->velocity == 0) setState(c, Ravivur_SettleStart);
  if (changed) pushDisplay(c);
  return Conductor_NextFrame;
}

int32_t update(Animator *a, uint32_t, uint32_t t) {
  Ravivur_Selection *c = fromAnimator(&a->animation);
  switch (c->state) {
  case Ravivur_Dragging:
    // pen has already put the new position in animatedPos. One push shows it, and nothing more is
    // due until the next message reschedules the animator.
    c->displayPos = c->animatedPos;
    highlightFromPosition(c, c->displayPos);
    pushDisplay(c);
    return Conductor_Forever;
  case Ravivur_SettleStart: {
    c->durationInUse = c->settleDuration > 0 ? c->settleDuration : 1;
    int32_t p = c->animatedPos;
    // This serves a release that did not coast. The motion goes on to the next multiple of 256 in
    // its direction rather than to the nearest: from 300 that is 512 when moving up and 256 when
    // moving down.
    if (c->velocity != 0 && p > c->first && p < c->last) {
      c->targetPos = c->velocity > 0 ? (int32_t)(((int64_t)p + 255) & ~(int64_t)255)
                                     : (int32_t)(p & ~255);
      int64_t distance = (int64_t)c->targetPos - p;
      if (distance < 0) distance = -distance;
      // The duration shrinks with the distance to keep the pace even: 212 units with a
      // settleDuration of 200 take 165 ms.
      int64_t d = (int64_t)c->settleDuration * distance / 256;
      c->durationInUse = d <= 0 ? 1 : Pal_saturate32(d);
      // Clearing the velocity keeps a following segment from being redirected in the same way.
      c->velocity = 0;
    }
    int32_t k = constrain(c, c->targetPos);
    c->segmentStartTime = t;
    // Start and target are shifted by the same amount, which keeps the direction across the seam.
    // On a ring of 1024, going from 768 to 1024 becomes -256 to 0, one step forward instead of
    // three steps back.
    c->segmentStartPos = Pal_saturate32((int64_t)c->animatedPos + ((int64_t)k - c->targetPos));
    c->targetPos = k;
    setState(c, Ravivur_Settling);
    return settleStep(c, t, true);
  }
  case Ravivur_Settling:
    return settleStep(c, t, false);
  case Ravivur_Coasting:
    return coastStep(c, t);
  default:
    return Conductor_Forever;
  }
}

// Handles pen down and pen move alike; penState tells them apart. The answer is 1 even when no
// position can be computed, because the message was understood.
int pen(Ravivur_Selection *c, const Ravivur_Pen *p, uint32_t now) {
  if (c->penState == 0) {
    c->penState = 1;
    c->penDownX = p->x;
    c->penDownY = p->y;
    c->penDownTime = now;
    c->penDownPos = c->displayPos;
  } else if (c->penState == 1) {
    int64_t dx = (int64_t)p->x - c->penDownX, dy = (int64_t)p->y - c->penDownY;
    if (dx < 0) dx = -dx;
    if (dy < 0) dy = -dy;
    // The press becomes a drag by distance on either axis or by time. With a threshold of 5, a
    // move of 5 is still a press and 6 is a drag. The unsigned subtraction of times stays right
    // when the clock wraps around.
    if (dx > c->wanderThreshold || dy > c->wanderThreshold ||
        now - c->penDownTime > (uint32_t)c->clickDragTime) {
      c->penState = 2;
    }
  }
  LayoutManager *m = c->manager;
  if (m == nullptr || m->methods->calculateDragPos == nullptr) return 1;
  int32_t r = 0;
  int err = m->methods->calculateDragPos(m, c->container, c->penDownX, c->penDownY, c->penDownPos,
                                         p->x, p->y, &r);
  if (err != 0) {
    Error_signalOomIfOom(err);
    return 1;
  }
  int32_t k = constrain(c, r);
  if (c->tracker != nullptr) {
    // On a ring the shorter way round is taken as the real movement. With a range of 1024, going
    // from 1000 to 20 is a difference of -980, which becomes +44, so dragDistance grows steadily
    // across the seam and the tracker sees no jump.
    int64_t d = (int64_t)r - c->lastDragPos;
    if (c->wrapping) {
      int64_t range = (int64_t)c->upper - c->lower;
      if (d > range / 2) d -= range;
      else if (d < -range / 2) d += range;
    }
    c->dragDistance = Pal_saturate32(c->dragDistance + d);
  } else {
    c->dragDistance = 0;
  }
  // The constrained value is kept, so the next difference starts from a place inside the limits.
  c->lastDragPos = k;
  if (p->speed != 0) {
    // Past the end of a list the gathered points are dropped and a new tracker starts with the
    // present one. While the pen stays out there this repeats, so the pull beyond the limit does
    // not build up into a fling.
    if (!c->wrapping && k != r && c->tracker != nullptr) {
      InitialSpeed_destroy(c->tracker);
      c->tracker = nullptr;
    }
    if (c->tracker == nullptr && InitialSpeed_create(&c->tracker) != 0) Error_setIgnoreErrOom();
    if (c->tracker != nullptr) InitialSpeed_addPoint(c->tracker, c->dragDistance, 0, p->time);
  }
  c->animatedPos = k;
  c->coastClock = Animator_getTime(&c->animator);
  // Until the press counts as a drag the state stays as it was, so an idle controller does not yet
  // show the new animatedPos.
  if (c->penState == 2) setState(c, Ravivur_Dragging);
  (void)Animator_reschedule(&c->animator, 0); // a conductee no longer conducted has nothing to move
  return 1;
}

// The tracker is consumed whatever the pen state was, so the next press starts measuring afresh. A
// pen-up without a press changes no motion.
int penUp(Ravivur_Selection *c, int32_t t) {
  int32_t v = 0;
  if (c->tracker != nullptr) {
    InitialSpeed_calculateVelocity(c->tracker, t, &v, nullptr);
    InitialSpeed_destroy(c->tracker);
    c->tracker = nullptr;
  }
  if (c->penState == 2) {
    c->coastClock = Animator_getTime(&c->animator);
    c->velocity = v > c->velocityLimit ? c->velocityLimit
                  : v < -c->velocityLimit ? -c->velocityLimit : v;
    // Without inertia the velocity is still kept, because update uses its sign in SettleStart to
    // choose the direction.
    setState(c, c->inertia ? Ravivur_Coasting : Ravivur_SettleStart);
    (void)Animator_reschedule(&c->animator, 0); // a conductee no longer conducted has nothing to move
  } else if (c->penState == 1) {
    setState(c, Ravivur_SettleStart);
    (void)Animator_reschedule(&c->animator, 0); // a conductee no longer conducted has nothing to move
  }
  c->penState = 0;
  return 1;
}

// A request made during a drag is answered as handled but has no effect, since the pen owns the
// position.
int setHighlightMessage(Ravivur_Selection *c, int32_t index) {
  if (c->state == Ravivur_Dragging) return 1;
  int64_t delta = (int64_t)index - c->highlight;
  if (c->wrapping && c->step > 0) {
    int64_t n = ((int64_t)c->upper - c->lower) / c->step;
    // The shorter way round wins: on a ring of four, going from child 0 to child 3 is a delta of
    // 3, which becomes -1.
    if (delta > n / 2) delta -= n;
    else if (delta < -(n / 2)) delta += n;
  }
  // The delta is added to targetPos instead of computing the target from index, so the target may
  // leave the ring and keep the chosen direction. update folds it when the segment starts.
  c->targetPos = Pal_saturate32(c->targetPos + delta * c->step);
  startSettle(c);
  // This must follow the computation of delta, which needs the old highlight.
  constrainHighlight(c, index);
  return 1;
}

int sendMessageControl(Animatee *animatee, uint32_t message, intptr_t value, int32_t) {
  Ravivur_Selection *c = Ravivur_Selection_fromAnimatee(animatee);
  uint32_t now = Conductor_getTime(c->animatee.engine);
  uint32_t number = message & Animatee_PropertyMask;
  if ((message & Animatee_Get) != 0) {
    if (number != Ravivur_MsgSetHighlight || value == 0) return 0;
    *(int32_t *)value = c->highlight;
    return 1;
  }
  switch (number) {
  case Ravivur_MsgSetHighlight:
    return setHighlightMessage(c, (int32_t)value);
  case Ravivur_MsgNudge: {
    int32_t k = (int32_t)value;
    // A nudge that leaves the highlight where it was, such as one beyond the end of a list or a
    // full turn of a ring, starts no motion but still counts as handled.
    if (!constrainHighlight(c, (int64_t)c->highlight + k)) return 1;
    c->targetPos = Pal_saturate32(c->targetPos + (int64_t)k * c->step);
    startSettle(c);
    return 1;
  }
  case Ravivur_MsgPen:
    if (value == 0) return 0;
    return pen(c, (const Ravivur_Pen *)value, now);
  case Ravivur_MsgPenUp:
    return penUp(c, (int32_t)value);
  case Ravivur_MsgApply:
    // Changes take effect as they arrive here, so there is nothing collected to apply.
    return 1;
  default:
    return 0;
  }
}

void release(Ravivur_Selection *c) {
  if (--c->sharedCount > 0) return;
  InitialSpeed_destroy(c->tracker);
  Pal_Mem_free(c);
}

void destroyControl(Animatee *animatee) { release(Ravivur_Selection_fromAnimatee(animatee)); }

void destroyAnimation(Animation *a) {
  Ravivur_Selection *c = fromAnimator(a);
  // The animator's share is still held during this call, so c stays valid for the release below
  // even if the animatee gives up its share inside it.
  Animatee_destroy(&c->animatee);
  release(c);
}

int send(Ravivur_Selection *c, uint32_t message, intptr_t value, int32_t size) {
  return c != nullptr ? Animatee_sendMessage(&c->animatee, message, value, size) : 0;
}

} // namespace

int32_t Ravivur_constrain(int64_t p, int32_t lower, int32_t upper, int wrapping) {
  if (wrapping) {
    // An empty ring has a single position; returning here avoids a division by zero.
    if (upper == lower) return lower;
    int64_t range = (int64_t)upper - lower, d = p - lower;
    if (range < 0) return lower;
    // The remainder takes the sign of d, so positions below the ring need one range added: -256 on
    // [0, 1024) gives -256 and then 768.
    int64_t m = d % range;
    if (m < 0) m += range;
    return (int32_t)(lower + m);
  }
  // The lower limit is applied last and so wins if the limits are crossed.
  if (p > upper) p = upper;
  if (p < lower) p = lower;
  return (int32_t)p;
}

int32_t Ravivur_pullOnto(int32_t p, int32_t step) {
  if (step == 1 || step <= 0) return p;
  int64_t half = step / 2;
  // Halves go upwards on both sides of zero. With step 256, 128 becomes 256 and 127 becomes 0,
  // while -128 becomes 0 and -129 becomes -256.
  int64_t q = p >= 0 ? ((int64_t)p + half) / step : ((int64_t)p + 1 - half) / step;
  return Pal_saturate32(q * step);
}

Ravivur_Selection *Ravivur_Selection_fromAnimatee(Animatee *animatee) {
  return (Ravivur_Selection *)(void *)((char *)animatee - offsetof(Ravivur_Selection, animatee));
}

Ravivur_Selection *Ravivur_Selection_create(Kelda_Context *ctx, LayoutManager *manager,
                                            LayoutContainer *container, const int32_t *limits,
                                            const int32_t *range, int wrapping, int32_t highlight,
                                            int32_t step, int32_t settleDuration,
                                            int32_t settleType, int inertia,
                                            Ravivur_HighlightFn highlightCallback,
                                            Ravivur_StateFn stateCallback, void *callbackData,
                                            Animatee **out) {
  if (out != nullptr) *out = nullptr;
  if (container != nullptr && container->methods->setLayoutManager != nullptr) {
    container->methods->setLayoutManager(container, manager);
  }
  // Zeroed memory is the valid starting point: idle, pen up, no tracker and no velocity.
  Ravivur_Selection *c = (Ravivur_Selection *)Pal_Mem_calloc(1, sizeof(Ravivur_Selection));
  if (c == nullptr) return nullptr;
  Animator_initialise(&c->animator, ctx, destroyAnimation, update);
  Animatee_initialise(&c->animatee, ctx, sendMessageControl, destroyControl);
  c->container = container;
  c->manager = manager;
  c->wrapping = wrapping ? 1 : 0;
  c->step = step;
  c->sharedCount = 2;
  int count = childCount(c);
  // A ring needs a step for the way from the last child back to the first, a list does not: four
  // children with step 256 span 1024 as a ring and 768 as a list. An empty list would give -256
  // and is raised to 0.
  int64_t span = (int64_t)step * (wrapping ? count : count - 1);
  if (span < 0) span = 0;
  c->first = c->lower = 0;
  c->last = c->upper = Pal_saturate32(span);
  if (limits != nullptr) {
    c->lower = limits[0];
    c->upper = limits[1];
  }
  if (range != nullptr) {
    c->first = range[0];
    c->last = range[1];
  }
  // The initial highlight is stored as given, neither constrained nor reported to the callback.
  c->highlight = highlight;
  c->displayPos = Pal_saturate32((int64_t)highlight * step);
  // The motion starts where the display is, so that a first settle leaves
  // from the initial child.
  c->animatedPos = c->segmentStartPos = c->targetPos = c->displayPos;
  c->wanderThreshold =
      (int32_t)Pal_Properties_getInt(ctx, ctx != nullptr ? ctx->properties : nullptr,
                                     "QuarelInt_wanderThreshold", 5);
  c->clickDragTime =
      (int32_t)Pal_Properties_getInt(ctx, ctx != nullptr ? ctx->properties : nullptr,
                                     "QuarelInt_clickDragTimeThreshold", 500);
  c->highlightCallback = highlightCallback;
  c->stateCallback = stateCallback;
  c->callbackData = callbackData;
  c->settleDuration = c->durationInUse = settleDuration;
  c->settleType = settleType;
  // Together with the limit below, this bounds a fling: from 0x20000 at 64 per ms, the velocity is
  // gone after 2048 ms.
  c->deceleration = 64;
  c->velocityLimit = 0x20000;
  c->inertia = inertia ? 1 : 0;
  if (out != nullptr) {
    Animatee_claimReference(&c->animatee);
    *out = &c->animatee;
  }
  return c;
}

int Ravivur_Selection_penDown(Ravivur_Selection *c, int32_t x, int32_t y, int32_t speed,
                              int32_t time) {
  // The record lives on this stack frame, so the handler copies the values it needs and keeps no
  // pointer to it.
  Ravivur_Pen p = {x, y, speed, time};
  return send(c, Ravivur_MsgPen, (intptr_t)&p, (int32_t)sizeof p);
}

int Ravivur_Selection_penUp(Ravivur_Selection *c, int32_t time) {
  return send(c, Ravivur_MsgPenUp, time, 0);
}

int Ravivur_Selection_penCancel(Ravivur_Selection *c) { return send(c, Ravivur_MsgPenCancel, 0, 0); }

int Ravivur_Selection_nudgeHighlight(Ravivur_Selection *c, int32_t steps) {
  return send(c, Ravivur_MsgNudge, steps, 0);
}

int Ravivur_Selection_setHighlight(Ravivur_Selection *c, int32_t index) {
  return send(c, Ravivur_MsgSetHighlight, index, 0);
}

int32_t Ravivur_Selection_getHighlight(Ravivur_Selection *c) {
  // This is the answer when c is null or the message is not handled.
  int32_t h = -1;
  send(c, Animatee_Get | (uint32_t)Ravivur_MsgSetHighlight, (intptr_t)&h, 4);
  return h;
}

void Ravivur_Selection_moveDirect(Ravivur_Selection *c, int32_t index) {
  if (c == nullptr) return;
  constrainHighlight(c, index);
  // All four positions are made equal, so no remainder of an earlier segment is left to play. The
  // index was constrained first, so the position belongs to the child actually highlighted.
  c->displayPos = c->animatedPos = c->targetPos = c->segmentStartPos = Pal_saturate32((int64_t)c->highlight * c->step);
  setState(c, Ravivur_Idle);
  pushDisplay(c);
}

int Ravivur_Selection_hitTest(Ravivur_Selection *c, int32_t x, int32_t y, int *out) {
  int index = -1;
  int err = 8;
  LayoutManager *m = c != nullptr ? c->manager : nullptr;
  if (m != nullptr && m->methods->getSteppedSelectionCoord != nullptr) {
    err = m->methods->getSteppedSelectionCoord(m, c->container, x, y, &index);
  }
  // The index is delivered even on failure, so the caller finds -1 there when there is no
  // controller, manager or method.
  if (out != nullptr) *out = index;
  if (err != 0) {
    Error_signalOomIfOom(err);
    return 0;
  }
  return index != -1;
}

// Limits given at creation are replaced here. The current positions and highlight are left as they
// are, and nothing is redrawn.
int32_t Ravivur_Selection_childCountChanged(Ravivur_Selection *c) {
  if (c == nullptr) return 0;
  int count = childCount(c);
  c->first = 0;
  if (c->wrapping) {
    c->lower = 0;
    c->last = c->upper = Pal_saturate32((int64_t)c->step * count);
  } else {
    int64_t last = (int64_t)c->step * (count - 1);
    c->last = Pal_saturate32(last < 0 ? 0 : last);
    limitsFromRange(c);
  }
  return c->upper;
}

void Ravivur_Selection_setWrapping(Ravivur_Selection *c, int wrapping) {
  if (c == nullptr) return;
  c->wrapping = wrapping ? 1 : 0;
  // The limits depend on the flag, a ring being one step longer than a list, so they are computed
  // again at once.
  Ravivur_Selection_childCountChanged(c);
}

void Ravivur_Selection_getWrapping(Ravivur_Selection *c, int *out) {
  if (c != nullptr && out != nullptr) *out = c->wrapping;
}

// On a ring the margins are just stored; they take effect when wrapping is switched off and the
// limits are recomputed.
void Ravivur_Selection_setDragMargins(Ravivur_Selection *c, int32_t before, int32_t after) {
  if (c == nullptr) return;
  c->marginBefore = before;
  c->marginAfter = after;
  limitsFromRange(c);
}

void Ravivur_Selection_getDragMargins(Ravivur_Selection *c, int32_t *before, int32_t *after) {
  if (c == nullptr) return;
  if (before != nullptr) *before = c->marginBefore;
  if (after != nullptr) *after = c->marginAfter;
}

void Ravivur_Selection_setSettleAnimationType(Ravivur_Selection *c, int32_t type) {
  // The profile is read on each settle step, so a change also bends a segment that is already
  // running.
  if (c != nullptr) c->settleType = type;
}

int32_t Ravivur_Selection_getSettleAnimationType(Ravivur_Selection *c, int32_t *out) {
  if (c == nullptr) return 0;
  if (out != nullptr) *out = c->settleType;
  return c->settleType;
}

void Ravivur_Selection_setSettleAnimationDuration(Ravivur_Selection *c, int32_t ms) {
  // This value is read when a segment starts; a running one keeps its durationInUse.
  if (c != nullptr) c->settleDuration = ms;
}

int32_t Ravivur_Selection_getSettleAnimationDuration(Ravivur_Selection *c, int32_t *out) {
  if (c == nullptr) return 0;
  if (out != nullptr) *out = c->settleDuration;
  return c->settleDuration;
}

LayoutManager *Ravivur_Selection_getLayoutManager(Ravivur_Selection *c) {
  return c != nullptr ? c->manager : nullptr;
}

LayoutContainer *Ravivur_Selection_getLayoutContainer(Ravivur_Selection *c) {
  return c != nullptr ? c->container : nullptr;
}

void Ravivur_Selection_changeLayoutManager(Ravivur_Selection *c, LayoutManager *manager,
                                           int wrapping) {
  if (c == nullptr) return;
  if (c->container != nullptr && c->container->methods->setLayoutManager != nullptr) {
    c->container->methods->setLayoutManager(c->container, manager);
  }
  c->manager = manager;
  c->wrapping = wrapping ? 1 : 0;
}
