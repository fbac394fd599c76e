/*
 * Drives a grid layout in two dimensions from pen, position and highlight messages. A message
 * handler mostly records what should happen in nextState and sets pending; applyPending then makes
 * the change at the end of a message without the batch flag, so several changes can take effect
 * together. enterState stamps the time and wakes the animator, and step does the timed work for
 * the state. displayX and displayY are the position for programmed moves and dragX and dragY the
 * one for pen moves, and the grid manager translates between the two. A drag runs on through
 * coasting and a waiting period to a snap back to the position the manager proposed.
 */
#include "ui/animation/interaction/ravivur_selection2d.h"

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

typedef Ravivur_Selection2d Ctl;

// Old state × 8 + new state: the event for the state callback, or -1.
const int8_t StateEvents[64] = {
    -1, -1, -1, -1, -1, -1, -1, -1, // from idle
    -1, -1, -1, -1, -1, -1, -1, -1, // from jump
    -1, -1, -1, 0,  -1, -1, -1, -1, // from pressed
    -1, -1, -1, 1,  -1, -1, -1, -1, // from dragging
    -1, -1, -1, -1, 1,  -1, -1, -1, // from coasting
    -1, -1, -1, -1, -1, 1,  -1, -1, // from animating
    -1, -1, -1, -1, -1, -1, 1,  -1, // from waiting
    2,  -1, -1, -1, -1, -1, -1, 1   // from snapping back
};

// One in 16.16, passed while the pen or a fling moves the panel. The snap back passes a value that
// falls from this towards 0 as its easing rises.
const int32_t Elastic = 0x10000;

Ctl *fromAnimator(Animator *a) {
  return (Ctl *)(void *)((char *)a - offsetof(Ctl, animator));
}

const LayoutManagerGrid_Methods *grid(Ctl *c) { return LayoutManagerGrid_methods(c->manager); }

// Messages and updates both take the time from here, so differences against stateTime and
// penDownTime are made on a single clock.
uint32_t now(Ctl *c) { return Conductor_getTime(c->animatee.engine); }

void oom(int rc) { Error_signalOomIfOom(rc); }

void layoutPanel(Ctl *c) {
  LayoutContainer *k = c->container;
  if (k != nullptr && k->methods->layout != nullptr) oom(k->methods->layout(k));
}

// Entering the current state again is meaningful: it restarts stateTime, may report an event and
// wakes the animator. Pressed (2) to dragging (3) reads entry 19 of the table, event 0, while
// dragging to dragging reads entry 27, event 1. The state is stored before the callback runs.
void enterState(Ctl *c, int32_t state) {
  int32_t old = c->state;
  c->state = state;
  c->stateTime = now(c);
  if (old >= 0 && old < 8 && state >= 0 && state < 8) {
    int8_t event = StateEvents[old * 8 + state];
    if (event >= 0 && c->stateCallback != nullptr) {
      c->stateCallback(c->callbackData, event, c->motionX, c->motionY, c->travelX, c->travelY);
    }
  }
  (void)Animator_reschedule(&c->animator, 0); // a conductee no longer conducted has nothing to move
}

// The outputs are cleared first so that they are defined if the manager fails. The bounds are
// ordered low x, low y, high x, high y, and callers treat the high ones as exclusive.
int getDragPos(Ctl *c, LayoutPair *drag, int32_t bounds[4], int32_t elastic) {
  *drag = {0, 0};
  bounds[0] = bounds[1] = bounds[2] = bounds[3] = 0;
  return grid(c)->getDragPos(c->manager, c->container, drag, bounds, elastic);
}

// Shows the display position, then reads back the drag position that corresponds to it, so that a
// later drag starts from where the panel is. If that reading fails, the old drag position stays.
void jump(Ctl *c) {
  oom(grid(c)->setDisplayPos2d(c->manager, c->displayX, c->displayY));
  LayoutPair drag;
  int32_t bounds[4];
  int rc = getDragPos(c, &drag, bounds, 0);
  oom(rc);
  if (rc == 0) {
    c->dragX = drag.x;
    c->dragY = drag.y;
  }
  layoutPanel(c);
  // Marks the request as done; otherwise the old nextState could be entered again when a later
  // message is applied.
  c->nextState = c->state;
}

// Shows the drag position and refreshes what the other states need from it: the two ends of a snap
// back and the display position.
void applyDrag(Ctl *c) {
  LayoutPair cur;
  int32_t b[4];
  oom(getDragPos(c, &cur, b, Elastic));
  if (c->dragX < b[0]) {
    c->dragX = b[0];
    c->velocityX = 0;
  } else if (c->dragX >= b[2]) {
    // The high bound is exclusive, so the last valid position is one below it. Reaching a bound
    // stops that axis alone, and a diagonal fling goes on along the other.
    c->dragX = b[2] - 1;
    c->velocityX = 0;
  }
  if (c->dragY < b[1]) {
    c->dragY = b[1];
    c->velocityY = 0;
  } else if (c->dragY >= b[3]) {
    c->dragY = b[3] - 1;
    c->velocityY = 0;
  }
  c->snapStartX = c->dragX;
  c->snapStartY = c->dragY;
  LayoutPair p = {c->dragX, c->dragY};
  oom(grid(c)->setDragPos(c->manager, c->container, &p, 0, Elastic));
  // setDragPos writes back through p, and what it leaves there becomes the destination of the snap
  // back.
  c->snapEndX = p.x;
  c->snapEndY = p.y;
  // The present values are passed in, so they remain if the manager does not fill the pair.
  LayoutPair d = {c->displayX, c->displayY};
  oom(grid(c)->getDisplayPos2d(c->manager, &d));
  c->displayX = d.x;
  c->displayY = d.y;
  layoutPanel(c);
  c->nextState = c->state;
}

int32_t lerp(int32_t from, int32_t to, int32_t eased) {
  // From 100 to 300 with an eased value of 0x8000 this gives 200. The 64-bit product leaves room
  // for distant positions.
  return Pal_saturate32(from + ((((int64_t)to - from) * eased) >> 16));
}

// Eased progress of elapsed ms of the animation; with no duration nothing
// moves.
int32_t easedAt(Ctl *c, int32_t elapsed) {
  if (c->duration <= 0) return 0;
  return Animation_Interpolate_applyProfile((int32_t)(((uint32_t)elapsed << 16) / (uint32_t)c->duration), 5);
}

// Takes loss off the speed in either direction and stops at 0 instead of reversing: 100 with a
// loss of 256 gives 0, and so does -100.
int32_t decay(int32_t v, int64_t loss) {
  if (v > 0) return v - loss > 0 ? (int32_t)(v - loss) : 0;
  if (v < 0) return v + loss < 0 ? (int32_t)(v + loss) : 0;
  return 0;
}

// Runs one step of the current state and returns the delay until the next. The value -1 is kept
// for update and means that no time has passed.
int32_t step(Ctl *c, uint32_t t) {
  switch (c->state) {
  case Ravivur2d_Jump:
    jump(c);
    enterState(c, Ravivur2d_Idle);
    return Conductor_Forever;
  case Ravivur2d_Dragging:
    // The pen message has already set the drag position, so one step shows it, and the next
    // message wakes the animator again.
    applyDrag(c);
    return Conductor_Forever;
  case Ravivur2d_Coasting: {
    int32_t dt = (int32_t)(t - c->lastUpdate);
    if (dt == 0) return -1;
    // Each axis loses the same amount, so on an uneven fling the slower axis stops first.
    int64_t loss = (int64_t)c->deceleration * dt;
    c->velocityX = decay(c->velocityX, loss);
    c->velocityY = decay(c->velocityY, loss);
    if (c->velocityX == 0 && c->velocityY == 0) {
      // The state must change before applyDrag, which copies it into nextState. applyDrag also
      // fixes the ends of the snap back that follows the wait.
      enterState(c, Ravivur2d_Waiting);
      applyDrag(c);
      return Conductor_NextFrame;
    }
    // Fractions of a unit are carried over so that slow motion is not lost to rounding. At a
    // steady 0x4000 and 3 ms per step, the first step yields 0xC000, which is no whole unit, and
    // the second 0x18000, which is one unit with 0x8000 left.
    int64_t ax = c->remainderX + (int64_t)c->velocityX * dt;
    int64_t ay = c->remainderY + (int64_t)c->velocityY * dt;
    c->dragX = Pal_saturate32(c->dragX + (ax >> 16));
    c->dragY = Pal_saturate32(c->dragY + (ay >> 16));
    // The shift above rounds down, so the part kept here is not negative even for a negative
    // velocity, and the two always add up to the full distance.
    c->remainderX = (int32_t)(ax & 0xFFFF);
    c->remainderY = (int32_t)(ay & 0xFFFF);
    applyDrag(c);
    // applyDrag clears the velocity at a bound, so a fling that runs into a corner starts waiting
    // in the same step.
    if (c->velocityX == 0 && c->velocityY == 0) enterState(c, Ravivur2d_Waiting);
    return Conductor_NextFrame;
  }
  case Ravivur2d_Animating: {
    int32_t elapsed = (int32_t)(t - c->stateTime);
    if (elapsed > c->duration) elapsed = c->duration;
    if (elapsed < 0) elapsed = 0;
    int32_t eased = easedAt(c, elapsed);
    c->displayX = lerp(c->animStartX, c->targetX, eased);
    c->displayY = lerp(c->animStartY, c->targetY, eased);
    // jump shows the new display position and also brings the drag position along, so a pen can
    // take over in the middle of the animation.
    jump(c);
    // An animation with no duration or no distance is ended at once rather than asking for frame
    // after frame.
    if (eased >= 0x10000 || c->duration <= 0 ||
        (c->targetX == c->animStartX && c->targetY == c->animStartY)) {
      enterState(c, Ravivur2d_Idle);
    }
    return Conductor_NextFrame;
  }
  case Ravivur2d_Waiting: {
    int64_t remaining = (int64_t)c->settleDelay - (int32_t)(t - c->stateTime);
    // The rest of the delay is returned as the time to sleep: with a settleDelay of 300 and 100 ms
    // gone, the next step comes in 200 ms.
    if (remaining > 0) return Pal_saturate32(remaining);
    // Entering the state resets stateTime, so the snap back is timed from here and not from the
    // start of the wait.
    enterState(c, Ravivur2d_SnappingBack);
    c->snapStartX = c->dragX;
    c->snapStartY = c->dragY;
    return 0;
  }
  case Ravivur2d_SnappingBack: {
    int32_t elapsed = (int32_t)(t - c->stateTime);
    // Both values must be taken before enterState below, which resets stateTime. The idle event
    // therefore reaches the callback before the last position is set.
    bool final = elapsed > c->duration || c->duration <= 0;
    if (final) {
      enterState(c, Ravivur2d_Idle);
      elapsed = c->duration;
    }
    int32_t eased = easedAt(c, elapsed < 0 ? 0 : elapsed);
    LayoutPair p = {lerp(c->snapStartX, c->snapEndX, eased), lerp(c->snapStartY, c->snapEndY, eased)};
    // The elastic weight fades as the position nears its end: at an eased value of 0x4000 it is
    // 0xC000. The flag before it is 1 on the closing step alone.
    oom(grid(c)->setDragPos(c->manager, c->container, &p, final ? 1 : 0, 0x10000 - eased));
    layoutPanel(c);
    return Conductor_NextFrame;
  }
  default:
    return Conductor_Forever;
  }
}

int32_t update(Animator *a, uint32_t, uint32_t) {
  Ctl *c = fromAnimator(a);
  uint32_t t = now(c);
  int32_t r = step(c, t);
  if (r == -1) return Conductor_NextFrame; // no time passed: keep the clock
  // The clock moves on for steps in other states too, so the first coasting step covers the time
  // since the last update made while dragging.
  c->lastUpdate = t;
  return r;
}

// Carries out the request that the message handlers left in nextState.
void applyPending(Ctl *c) {
  // Cleared first, because enterState may run the state callback, and a request made from there
  // must not be wiped out afterwards.
  c->pending = 0;
  int32_t next = c->nextState;
  // Asking for the current state normally changes nothing. The three exceptions need it: a drag
  // has a new position to show, and an animation or a wait has to start its clock again.
  if (next == c->state && next != Ravivur2d_Dragging && next != Ravivur2d_Animating &&
      next != Ravivur2d_Waiting) {
    return;
  }
  if (next == Ravivur2d_Jump) {
    // A jump is carried out on the spot instead of at the next update, so the panel is in place
    // when the message returns.
    jump(c);
    enterState(c, Ravivur2d_Idle);
    return;
  }
  enterState(c, next);
}

LayoutPair positionFor(Ctl *c, int32_t column, int32_t row, LayoutPair fallback) {
  LayoutPair index = {column, row}, out = fallback;
  int rc = grid(c)->getPositionForIndex(c->manager, &index, &out);
  oom(rc);
  // If the manager fails, the fallback is returned whole, even if it had already written part of
  // out.
  return rc == 0 ? out : fallback;
}

// The target is recorded in every state, but while a drag or its aftermath is moving the panel no
// animation starts. A request made during another animation begins from the position currently
// shown.
int setHighlight(Ctl *c, const int32_t *cell) {
  c->animStartX = c->displayX;
  c->animStartY = c->displayY;
  LayoutPair t = positionFor(c, cell[0], cell[1], {c->targetX, c->targetY});
  c->targetX = t.x;
  c->targetY = t.y;
  switch (c->state) {
  case Ravivur2d_Dragging:
  case Ravivur2d_Coasting:
  case Ravivur2d_Waiting:
  case Ravivur2d_SnappingBack:
    return 1;
  default:
    c->nextState = Ravivur2d_Animating;
    c->pending = 1;
    return 1;
  }
}

// Records a pen down or move. The state itself changes later, in applyPending, so the tests here
// see the state from before this message.
void pen(Ctl *c, const Ravivur_Pen *p, uint32_t t) {
  LayoutPair cur;
  int32_t b[4];
  oom(getDragPos(c, &cur, b, Elastic));
  bool startsNow = false;
  // A pen arriving in any other state begins a new press, also during a fling or an animation.
  // Entering the pressed state stops that motion, as step has nothing to do there.
  if (c->state != Ravivur2d_Pressed && c->state != Ravivur2d_Dragging) {
    c->dragX = c->penDownDragX = cur.x;
    c->dragY = c->penDownDragY = cur.y;
    c->penDownX = c->lastPenX = p->x;
    c->penDownY = c->lastPenY = p->y;
    c->penDownTime = t;
    c->nextState = Ravivur2d_Pressed;
  } else if (c->state == Ravivur2d_Pressed) {
    c->dragX = cur.x;
    c->dragY = cur.y;
    int64_t dx = (int64_t)p->x - c->penDownX, dy = (int64_t)p->y - c->penDownY;
    if (dx < 0) dx = -dx;
    if (dy < 0) dy = -dy;
    if (dx > c->wanderThreshold || dy > c->wanderThreshold ||
        t - c->penDownTime > (uint32_t)c->clickDragTime) {
      c->nextState = Ravivur2d_Dragging;
      // The state still reads as pressed at this point; the flag lets the message that starts the
      // drag already move the panel.
      startsNow = true;
    }
  }
  c->motionX = Pal_saturate32((int64_t)p->x - c->lastPenX);
  c->motionY = Pal_saturate32((int64_t)p->y - c->lastPenY);
  c->travelX = Pal_saturate32((int64_t)p->x - c->penDownX);
  c->travelY = Pal_saturate32((int64_t)p->y - c->penDownY);
  c->lastPenX = p->x;
  c->lastPenY = p->y;
  if (c->state == Ravivur2d_Dragging || startsNow) {
    // The panel moves against the pen. With a drag position of 500 at the press, a pen going from
    // 100 to 80 gives 520. Each position is computed from the press and not from the previous
    // move, so clamping at a bound leaves no lasting offset.
    int64_t x = (int64_t)c->penDownDragX + c->penDownX - p->x;
    int64_t y = (int64_t)c->penDownDragY + c->penDownY - p->y;
    c->dragX = (int32_t)(x < b[0] ? b[0] : x > (int64_t)b[2] - 1 ? (int64_t)b[2] - 1 : x);
    c->dragY = (int32_t)(y < b[1] ? b[1] : y > (int64_t)b[3] - 1 ? (int64_t)b[3] - 1 : y);
  }
  if (p->speed != 0) {
    if (c->tracker == nullptr && InitialSpeed_create(&c->tracker) != 0) Error_setIgnoreErrOom();
    // The tracker gets drag positions, not pen positions, so the velocity it yields has the sign
    // that coasting adds to dragX and dragY. If no tracker can be made, the drag works without it.
    if (c->tracker != nullptr) InitialSpeed_addPoint(c->tracker, c->dragX, c->dragY, p->time);
  }
  // During a drag nextState still holds the dragging state, so this alone makes applyPending enter
  // it again, report the move and show it.
  c->pending = 1;
}

// Ends a press as a tap or a long hold, and a drag as a fling. In other states only the tracker's
// result is stored.
void penUp(Ctl *c, int32_t time, uint32_t t) {
  if (c->tracker != nullptr) {
    int32_t vx = 0, vy = 0;
    InitialSpeed_calculateVelocity(c->tracker, time, &vx, &vy);
    InitialSpeed_destroy(c->tracker);
    c->tracker = nullptr;
    int32_t l = c->velocityLimit;
    // Each axis is limited separately, so limiting may change the direction of a fling.
    c->velocityX = vx > l ? l : vx < -l ? -l : vx;
    c->velocityY = vy > l ? l : vy < -l ? -l : vy;
  }
  if (c->state == Ravivur2d_Pressed) {
    // A press held for longer than a click ends in idle and selects nothing.
    if (t - c->penDownTime > (uint32_t)c->clickDragTime) {
      c->nextState = Ravivur2d_Idle;
      enterState(c, Ravivur2d_Idle);
    } else {
      // Idle is the default and must be set before the message below, whose handler replaces it
      // with the animating state.
      c->nextState = Ravivur2d_Idle;
      LayoutPair cell = {-1, -1};
      // The cell is looked up where the pen went down, not where it was lifted.
      int rc = grid(c)->getSteppedSelectionCoord2d(c->manager, c->container, c->penDownX,
                                                   c->penDownY, &cell);
      oom(rc);
      if (rc == 0 && cell.x != -1 && cell.y != -1) {
        LayoutPair at = positionFor(c, cell.x, cell.y, {c->displayX, c->displayY});
        // The display is put on the cell before the highlight message, which copies it as the
        // start of the animation. Start and target then coincide, so the animation ends in its
        // first step and the panel is placed without a visible run.
        c->displayX = at.x;
        c->displayY = at.y;
        int32_t pair[2] = {cell.x, cell.y};
        Animatee_sendMessage(&c->animatee, Ravivur_MsgSetHighlight2D, (intptr_t)pair, 8);
      }
    }
    // Small moves within a press can leave a velocity. It is dropped rather than played, and the
    // panel waits and snaps back. Entering the state before applyDrag puts waiting into nextState,
    // so applyPending does not bring back the earlier request.
    if (c->velocityX != 0 || c->velocityY != 0) {
      c->velocityX = c->velocityY = 0;
      enterState(c, Ravivur2d_Waiting);
      applyDrag(c);
    }
    c->pending = 1;
  } else if (c->state == Ravivur2d_Dragging) {
    c->nextState = Ravivur2d_Coasting;
    // Fractions left by an earlier fling must not shift this one. A drag released with no velocity
    // also passes through coasting, which turns to waiting when no speed is left.
    c->remainderX = c->remainderY = 0;
    c->pending = 1;
  }
}

int sendMessageControl(Animatee *animatee, uint32_t message, intptr_t value, int32_t) {
  Ctl *c = Ravivur_Selection2d_fromAnimatee(animatee);
  uint32_t t = now(c);
  uint32_t number = message & Animatee_PropertyMask;
  if ((message & Animatee_Get) != 0) {
    if (value == 0) return 0;
    int32_t *out = (int32_t *)value;
    if (number == Ravivur_MsgPositionX) *out = c->displayX;
    else if (number == Ravivur_MsgPositionY) *out = c->displayY;
    else if (number == Ravivur_MsgSetHighlight2D) {
      // The answer comes from the target, so during an animation it names the cell being
      // approached, while the position messages above report what is shown now.
      LayoutPair target = {c->targetX, c->targetY}, cell = {0, 0};
      oom(grid(c)->getIndexForPosition(c->manager, &target, &cell));
      out[0] = cell.x;
      out[1] = cell.y;
    } else {
      return 0;
    }
    return 1;
  }
  switch (number) {
  case Ravivur_MsgPositionX: {
    // The value is a column number. Row 0 merely completes the index, and just the x part of the
    // answer is used; PositionY mirrors this.
    LayoutPair p = positionFor(c, (int32_t)value, 0, {c->displayX, c->displayY});
    c->displayX = c->targetX = p.x;
    c->nextState = Ravivur2d_Jump;
    c->pending = 1;
    break;
  }
  case Ravivur_MsgPositionY: {
    LayoutPair p = positionFor(c, 0, (int32_t)value, {c->displayX, c->displayY});
    c->displayY = c->targetY = p.y;
    c->nextState = Ravivur2d_Jump;
    c->pending = 1;
    break;
  }
  case Ravivur_MsgSetHighlight2D:
    if (value == 0) return 0;
    setHighlight(c, (const int32_t *)value);
    break;
  case Ravivur_MsgNudge2D: {
    if (value == 0) return 0;
    const int32_t *n = (const int32_t *)value;
    c->nextState = Ravivur2d_Animating;
    c->animStartX = c->displayX;
    c->animStartY = c->displayY;
    // The nudge counts from the target and not from the display, so quick nudges in a row add up.
    // adjustNudge receives the steps in pair and returns the new target in it; on failure the old
    // target stands.
    LayoutPair target = {c->targetX, c->targetY}, pair = {n[0], n[1]};
    int rc = grid(c)->adjustNudge(c->manager, c->container, &target, &pair);
    oom(rc);
    if (rc == 0) {
      c->targetX = pair.x;
      c->targetY = pair.y;
    }
    c->pending = 1;
    break;
  }
  case Ravivur_MsgPen:
    if (value == 0) return 0;
    pen(c, (const Ravivur_Pen *)value, t);
    break;
  case Ravivur_MsgPenUp:
    penUp(c, (int32_t)value, t);
    break;
  case Ravivur_MsgPenCancel:
    // The panel stays where the drag left it, without coasting or snapping back.
    c->nextState = Ravivur2d_Idle;
    enterState(c, Ravivur2d_Idle);
    break;
  case Ravivur_MsgApply:
    break;
  default:
    return 0;
  }
  // With the batch flag the request waits, and a later message without it applies the combined
  // result once. The apply message exists to do just this.
  if ((message & Animatee_Batch) == 0 && c->pending) applyPending(c);
  return 1;
}

// Each of the two faces calls this once, and the second call frees the record together with the
// private data.
void release(Ctl *c) {
  if (--c->sharedCount > 0) return;
  InitialSpeed_destroy(c->tracker);
  Pal_Mem_free(c->privateData);
  Pal_Mem_free(c);
}

void destroyControl(Animatee *animatee) { release(Ravivur_Selection2d_fromAnimatee(animatee)); }

void destroyAnimation(Animation *a) {
  Ctl *c = fromAnimator((Animator *)(void *)a);
  // The release below comes second because c is reached through the animator's share, which has to
  // outlast this call.
  Animatee_destroy(&c->animatee);
  release(c);
}

int send(Ctl *c, uint32_t message, intptr_t value, int32_t size) {
  return c != nullptr ? Animatee_sendMessage(&c->animatee, message, value, size) : 0;
}

int32_t readKey(Kelda_Context *ctx, const char *key, uint32_t fallback) {
  return (int32_t)Pal_Properties_getInt(ctx, ctx != nullptr ? ctx->properties : nullptr, key,
                                        fallback);
}

} // namespace

Ravivur_Selection2d *Ravivur_Selection2d_fromAnimatee(Animatee *animatee) {
  return (Ctl *)(void *)((char *)animatee - offsetof(Ctl, animatee));
}

Ravivur_Selection2d *Ravivur_Selection2d_create(Kelda_Context *ctx, LayoutManager *manager,
                                                LayoutContainer *container, int32_t x, int32_t y,
                                                int32_t settleDelay, int32_t duration,
                                                Ravivur2d_StateFn stateCallback,
                                                void *callbackData, Animatee **out) {
  if (out != nullptr) *out = nullptr;
  if (manager == nullptr || container == nullptr) return nullptr;
  if (container->methods->setLayoutManager != nullptr) {
    container->methods->setLayoutManager(container, manager);
  }
  // The grid is laid out before anything is allocated, so an error leaves no controller to undo;
  // the container has been given the manager by then.
  int rc = manager->methods->layout(manager, container);
  if (rc != 0) {
    oom(rc);
    return nullptr;
  }
  Ctl *c = (Ctl *)Pal_Mem_calloc(1, sizeof(Ctl));
  if (c == nullptr) return nullptr;
  Animator_initialise(&c->animator, ctx, destroyAnimation, update);
  Animatee_initialise(&c->animatee, ctx, sendMessageControl, destroyControl);
  c->container = container;
  c->manager = manager;
  c->stateCallback = stateCallback;
  c->callbackData = callbackData;
  c->settleDelay = settleDelay;
  c->duration = duration;
  c->displayX = c->targetX = c->animStartX = x;
  c->displayY = c->targetY = c->animStartY = y;
  c->nextState = Ravivur2d_Jump;
  c->pending = 1;
  // A fling at the limit of 0x8000, half a unit per ms, loses 16 per ms and lasts at most 2048 ms.
  c->deceleration = 16;
  c->velocityLimit = 0x8000;
  c->sharedCount = 2;
  c->stateTime = now(c);
  c->wanderThreshold = readKey(ctx, "QuarelInt_wanderThreshold", 5);
  c->clickDragTime = readKey(ctx, "QuarelInt_clickDragTimeThreshold", 500);
  c->sampleTime = readKey(ctx, "Quarel_pointerSampleTimeThreshold", 250);
  if (out != nullptr) {
    Animatee_claimReference(&c->animatee);
    *out = &c->animatee;
  }
  // Applies the jump requested above, which puts the panel at x and y and reads its first drag
  // position. It needs the fields set before it, so it stays last.
  send(c, Ravivur_MsgApply, 0, 0);
  return c;
}

int Ravivur_Selection2d_penDown(Ctl *c, int32_t x, int32_t y, int32_t speed, int32_t time) {
  Ravivur_Pen p = {x, y, speed, time};
  return send(c, Ravivur_MsgPen, (intptr_t)&p, (int32_t)sizeof p);
}

int Ravivur_Selection2d_penUp(Ctl *c, int32_t time) { return send(c, Ravivur_MsgPenUp, time, 0); }

int Ravivur_Selection2d_penCancel(Ctl *c) { return send(c, Ravivur_MsgPenCancel, 0, 0); }

int Ravivur_Selection2d_setHighlight(Ctl *c, int32_t column, int32_t row) {
  int32_t pair[2] = {column, row};
  return send(c, Ravivur_MsgSetHighlight2D, (intptr_t)pair, 8);
}

int Ravivur_Selection2d_getHighlight(Ctl *c, int32_t *column, int32_t *row) {
  // The pair stays at 0, 0 if the message is not handled, so the return value is what tells that
  // apart from the first cell.
  int32_t pair[2] = {0, 0};
  int r = send(c, Animatee_Get | (uint32_t)Ravivur_MsgSetHighlight2D, (intptr_t)pair, 8);
  if (column != nullptr) *column = pair[0];
  if (row != nullptr) *row = pair[1];
  return r;
}

int Ravivur_Selection2d_nudgeHighlight(Ctl *c, int32_t columns, int32_t rows) {
  int32_t pair[2] = {columns, rows};
  return send(c, Ravivur_MsgNudge2D, (intptr_t)pair, 8);
}

int Ravivur_Selection2d_moveToXY(Ctl *c, int32_t column, int32_t row) {
  // The first message is held back by the batch flag and the second applies both, so the panel
  // jumps once instead of passing through a corner.
  send(c, Animatee_Batch | (uint32_t)Ravivur_MsgPositionX, column, 0);
  return send(c, Ravivur_MsgPositionY, row, 0);
}

// Only records the position. The panel is not moved and no state changes here, so it shows at the
// next jump.
void Ravivur_Selection2d_moveDirect(Ctl *c, int32_t x, int32_t y) {
  if (c == nullptr) return;
  c->displayX = c->targetX = x;
  c->displayY = c->targetY = y;
}

static int cellAt(Ctl *c, bool selection, int32_t x, int32_t y, int32_t *column, int32_t *row) {
  LayoutPair cell = {-1, -1};
  int rc = 8;
  if (c != nullptr) {
    rc = selection ? grid(c)->getSteppedSelectionCoord2d(c->manager, c->container, x, y, &cell)
                   : grid(c)->getSteppedCoord2d(c->manager, c->container, x, y, &cell);
  }
  oom(rc);
  // The outputs are written before the result is judged, so a null controller yields -1 for both
  // and the answer 0.
  if (column != nullptr) *column = cell.x;
  if (row != nullptr) *row = cell.y;
  return rc == 0 && cell.x != -1 && cell.y != -1;
}

int Ravivur_Selection2d_hitTest(Ctl *c, int32_t x, int32_t y, int32_t *column, int32_t *row) {
  return cellAt(c, true, x, y, column, row);
}

int Ravivur_Selection2d_getSteppedCoord(Ctl *c, int32_t x, int32_t y, int32_t *column,
                                        int32_t *row) {
  return cellAt(c, false, x, y, column, row);
}

int Ravivur_Selection2d_getDragPos(Ctl *c, int32_t *rangeX, int32_t *x, int32_t *rangeY,
                                   int32_t *y) {
  if (c == nullptr) return 16;
  LayoutPair drag;
  int32_t b[4];
  int rc = getDragPos(c, &drag, b, 0);
  if (rc != 0) return rc;
  // Callers see positions counted from the low bound: with bounds -100 and 900 and a drag position
  // of 50, the range is 1000 and x is 150.
  if (rangeX != nullptr) *rangeX = b[2] - b[0];
  if (x != nullptr) *x = drag.x - b[0];
  if (rangeY != nullptr) *rangeY = b[3] - b[1];
  if (y != nullptr) *y = drag.y - b[1];
  return 0;
}

int Ravivur_Selection2d_setDragPos(Ctl *c, int32_t x, int32_t y) {
  if (c == nullptr) return 16;
  LayoutPair drag;
  int32_t b[4];
  int rc = getDragPos(c, &drag, b, 0);
  if (rc != 0) return rc;
  // The inverse of the conversion in getDragPos: with a low bound of -100, 150 becomes 50 again.
  LayoutPair p = {Pal_saturate32((int64_t)b[0] + x), Pal_saturate32((int64_t)b[1] + y)};
  return grid(c)->setDragPos(c->manager, c->container, &p, 0, -1);
}

// A copy is kept for the getter, since the manager is written to but not asked. The answer is 0
// even if the manager fails; running out of memory is signalled separately.
int Ravivur_Selection2d_setDragMargins(Ctl *c, int32_t a, int32_t b, int32_t cc, int32_t d) {
  if (c == nullptr) return 0;
  c->margins[0] = a;
  c->margins[1] = b;
  c->margins[2] = cc;
  c->margins[3] = d;
  oom(grid(c)->setElasticMargins(c->manager, a, b, cc, d));
  return 0;
}

int Ravivur_Selection2d_getDragMargins(Ctl *c, int32_t *a, int32_t *b, int32_t *cc, int32_t *d) {
  if (c == nullptr) return 0;
  if (a != nullptr) *a = c->margins[0];
  if (b != nullptr) *b = c->margins[1];
  if (cc != nullptr) *cc = c->margins[2];
  if (d != nullptr) *d = c->margins[3];
  return 0;
}

void Ravivur_Selection2d_setInertiaConfig(Ctl *c, int32_t velocityLimit, int32_t deceleration) {
  if (c == nullptr) return;
  // A negative limit means no limit. A negative deceleration becomes the largest one, which ends a
  // fling in its first step of 1 ms or more.
  c->velocityLimit = velocityLimit < 0 ? 0x7FFFFFFF : velocityLimit;
  c->deceleration = deceleration < 0 ? 0x7FFFFFFF : deceleration;
}

void Ravivur_Selection2d_getInertiaConfig(Ctl *c, int32_t *velocityLimit, int32_t *deceleration) {
  if (c == nullptr) return;
  if (velocityLimit != nullptr) *velocityLimit = c->velocityLimit;
  if (deceleration != nullptr) *deceleration = c->deceleration;
}

// The controller takes over the block and frees it with Pal_Mem_free in release, so it must come
// from that allocator. Setting another pointer does not free the earlier one, which is then the
// caller's to free.
void Ravivur_Selection2d_setPrivateData(Ctl *c, void *data) {
  if (c != nullptr) c->privateData = data;
}

void *Ravivur_Selection2d_getPrivateData(Ctl *c) { return c != nullptr ? c->privateData : nullptr; }
