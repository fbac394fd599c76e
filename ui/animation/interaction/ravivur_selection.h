// Touch controllers: objects that turn pen input on a panel into a scroll
// position and a highlighted child, move the panel's layout manager to that
// position, coast after a fling and settle on a child with an eased motion.
//
// Every controller is one allocation with two counted faces: an Animator,
// run by the Conductor, whose update function does all the moving, and an
// Animatee, through which every input arrives as a numbered message. Each
// face finds the other from the fixed layout of the record. Both faces share
// a count of 2; whichever face drops it to 0 frees the record.
//
// This header holds the message set that all the controllers share and the
// one-dimensional controller (Ravivur_Selection) for lists, rings, math
// paths and page lists. Positions are in units of 1/256 of a child: child i
// rests at 256 × i. Times are milliseconds.
#pragma once

#include <stdint.h>

#include "libraries/display/animatee.h"
#include "ui/animation/animator.h"

struct Kelda_Context;
struct LayoutManager;
struct LayoutContainer;
struct InitialSpeed;

// The controllers' messages. A message with Animatee_Get set reads: its
// value points to the int32 that receives the answer. Animatee_Batch says
// that more changes follow (the two-dimensional controller collects them).
enum {
  Ravivur_MsgPositionX = 0,
  Ravivur_MsgPositionY = 1,
  Ravivur_MsgSetHighlight = 65,   // word: child index
  Ravivur_MsgSetHighlight2D = 66, // int32[2] {column, row}
  Ravivur_MsgApply = 86,
  Ravivur_MsgPen = 87,            // Ravivur_Pen *: pen down or move
  Ravivur_MsgPenUp = 88,          // word: time of the pen-up event
  Ravivur_MsgPenCancel = 89,
  Ravivur_MsgNudge = 90,          // word: signed number of steps
  Ravivur_MsgNudge2D = 91         // int32[2] {columns, rows}
};

// Motion states.
enum {
  Ravivur_Idle = 0,
  Ravivur_SettleStart = 1,
  Ravivur_Settling = 2,
  Ravivur_Dragging = 3,
  Ravivur_Coasting = 4
};

// Events of the state callback.
enum { Ravivur_EventMotionStarted = 0, Ravivur_EventMotionEnded = 2 };

// One pen message. speed is nonzero for real pen events, whose positions
// feed the speed tracker, and 0 for synthetic positioning.
typedef struct Ravivur_Pen {
  int32_t x;
  int32_t y;
  int32_t speed;
  int32_t time;
} Ravivur_Pen;

typedef void (*Ravivur_HighlightFn)(void *data, int32_t index);
typedef void (*Ravivur_StateFn)(void *data, int32_t event);

typedef struct Ravivur_Selection {
  Animator animator; // first face: run by the Conductor
  Animatee animatee; // second face: receives the messages
  struct LayoutContainer *container;
  struct LayoutManager *manager;
  struct InitialSpeed *tracker; // while a drag is measured
  int32_t highlight;
  int32_t lower, upper; // the range positions keep to (a ring [lower, upper) when wrapping)
  int32_t first, last;  // rest positions of the first and last child
  int32_t marginBefore, marginAfter; // 16.16 fractions of a step
  int32_t displayPos;
  int32_t step;
  int32_t wrapping;
  int32_t sharedCount;
  int32_t penState; // 0 up, 1 pressed, 2 dragging
  int32_t penDownX, penDownY;
  uint32_t penDownTime;
  int32_t penDownPos;
  int32_t lastDragPos;
  int32_t dragDistance;
  int32_t wanderThreshold;
  int32_t clickDragTime;
  Ravivur_HighlightFn highlightCallback;
  Ravivur_StateFn stateCallback;
  void *callbackData;
  int32_t durationInUse;
  int32_t settleDuration;
  int32_t state;
  uint32_t segmentStartTime;
  int32_t settleType;
  int32_t segmentStartPos;
  int32_t animatedPos;
  int32_t targetPos;
  uint32_t coastClock;
  int32_t velocity;     // 16.16 units per ms
  int32_t deceleration; // 16.16 units per ms, per ms
  int32_t velocityLimit;
  int32_t inertia;
} Ravivur_Selection;

// The controller behind an animatee that one of the controllers handed out.
Ravivur_Selection *Ravivur_Selection_fromAnimatee(Animatee *animatee);

// Hands manager to container, then makes the controller. limits {lower,
// upper} and range {first, last} are optional. When out is given it is
// cleared and receives a claimed reference to the animatee. Null when memory
// runs out (the manager stays with the container). Start it with
// Animation_start, end it with Animation_stop and Animation_destroy.
Ravivur_Selection *Ravivur_Selection_create(
    struct Kelda_Context *ctx, struct LayoutManager *manager, struct LayoutContainer *container,
    const int32_t *limits, const int32_t *range, int wrapping, int32_t highlight, int32_t step,
    int32_t settleDuration, int32_t settleType, int inertia, Ravivur_HighlightFn highlightCallback,
    Ravivur_StateFn stateCallback, void *callbackData, Animatee **out);

// Message senders; each returns the message function's answer (1 handled).
int Ravivur_Selection_penDown(Ravivur_Selection *c, int32_t x, int32_t y, int32_t speed,
                              int32_t time);
int Ravivur_Selection_penUp(Ravivur_Selection *c, int32_t time);
int Ravivur_Selection_penCancel(Ravivur_Selection *c);
int Ravivur_Selection_nudgeHighlight(Ravivur_Selection *c, int32_t steps);
int Ravivur_Selection_setHighlight(Ravivur_Selection *c, int32_t index);
int32_t Ravivur_Selection_getHighlight(Ravivur_Selection *c);

// Jumps to a child without animation.
void Ravivur_Selection_moveDirect(Ravivur_Selection *c, int32_t index);
// True when a child lies under (x, y); its index goes to out (-1 for none).
int Ravivur_Selection_hitTest(Ravivur_Selection *c, int32_t x, int32_t y, int *out);
// Recomputes the limits and range from the container's child count; returns
// the new upper limit.
int32_t Ravivur_Selection_childCountChanged(Ravivur_Selection *c);
void Ravivur_Selection_setWrapping(Ravivur_Selection *c, int wrapping);
void Ravivur_Selection_getWrapping(Ravivur_Selection *c, int *out);
void Ravivur_Selection_setDragMargins(Ravivur_Selection *c, int32_t before, int32_t after);
void Ravivur_Selection_getDragMargins(Ravivur_Selection *c, int32_t *before, int32_t *after);
void Ravivur_Selection_setSettleAnimationType(Ravivur_Selection *c, int32_t type);
int32_t Ravivur_Selection_getSettleAnimationType(Ravivur_Selection *c, int32_t *out);
void Ravivur_Selection_setSettleAnimationDuration(Ravivur_Selection *c, int32_t ms);
int32_t Ravivur_Selection_getSettleAnimationDuration(Ravivur_Selection *c, int32_t *out);
struct LayoutManager *Ravivur_Selection_getLayoutManager(Ravivur_Selection *c);
struct LayoutContainer *Ravivur_Selection_getLayoutContainer(Ravivur_Selection *c);
// Gives the container a new manager (the old one is destroyed) and stores the
// wrapping flag; the caller follows with Ravivur_Selection_childCountChanged.
void Ravivur_Selection_changeLayoutManager(Ravivur_Selection *c, struct LayoutManager *manager,
                                           int wrapping);

// Shared by the controllers: a position reduced onto a ring [lower, upper)
// or clamped to [lower, upper]; a position pulled onto the nearest step.
int32_t Ravivur_constrain(int64_t p, int32_t lower, int32_t upper, int wrapping);
int32_t Ravivur_pullOnto(int32_t p, int32_t step);
