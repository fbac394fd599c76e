// The two-dimensional touch controller of grid panels: scrolls the content
// under the pen, lets it coast after a fling, snaps it back into the allowed
// area after a pause, animates to a highlighted cell and turns taps into
// cell highlights. Like the one-dimensional controller it is an Animator and
// an Animatee in one allocation, fed with the same messages and pen record
// (ui/animation/interaction/ravivur_selection.h); it batches changes marked with
// Animatee_Batch and drives a grid layout manager through its
// two-dimensional operations.
//
// Display positions are the scroll offset the manager shows; drag positions
// are the manager's drag coordinates, which move against the pen.
#pragma once

#include <stdint.h>

#include "ui/animation/interaction/ravivur_selection.h"

// Motion states.
enum {
  Ravivur2d_Idle = 0,
  Ravivur2d_Jump = 1,
  Ravivur2d_Pressed = 2,
  Ravivur2d_Dragging = 3,
  Ravivur2d_Coasting = 4,
  Ravivur2d_Animating = 5,
  Ravivur2d_Waiting = 6,
  Ravivur2d_SnappingBack = 7
};

// Events: 0 drag started, 1 still moving, 2 motion ended; then the last pen
// message's motion and the travel since the pen went down.
typedef void (*Ravivur2d_StateFn)(void *data, int32_t event, int32_t motionX, int32_t motionY,
                                  int32_t travelX, int32_t travelY);

typedef struct Ravivur_Selection2d {
  Animator animator;
  Animatee animatee;
  struct LayoutContainer *container;
  struct LayoutManager *manager; // a grid
  Ravivur2d_StateFn stateCallback;
  void *callbackData;
  struct InitialSpeed *tracker;
  int32_t settleDelay;
  int32_t duration; // highlight animation and snap-back
  uint32_t lastUpdate;
  int32_t velocityX, velocityY;
  int32_t displayX, displayY;
  int32_t motionX, motionY;
  int32_t travelX, travelY;
  int32_t dragX, dragY;
  int32_t snapStartX, snapStartY;
  int32_t snapEndX, snapEndY;
  int32_t animStartX, animStartY;
  int32_t targetX, targetY;
  int32_t penDownDragX, penDownDragY;
  int32_t penDownX, penDownY;
  int32_t lastPenX, lastPenY;
  uint32_t penDownTime;
  int32_t deceleration;
  int32_t velocityLimit;
  int32_t remainderX, remainderY;
  int32_t state;
  int32_t nextState;
  uint32_t stateTime;
  int32_t pending;
  int32_t sharedCount;
  void *privateData; // freed with the controller
  int32_t wanderThreshold;
  int32_t clickDragTime;
  int32_t sampleTime;
  int32_t margins[4];
} Ravivur_Selection2d;

Ravivur_Selection2d *Ravivur_Selection2d_fromAnimatee(Animatee *animatee);

// Hands manager to container, lays it out once and makes the controller,
// showing the display position (x, y). Null when the layout fails or memory
// runs out (the manager stays with the container). out as for the
// one-dimensional controller.
Ravivur_Selection2d *Ravivur_Selection2d_create(struct Kelda_Context *ctx,
                                                struct LayoutManager *manager,
                                                struct LayoutContainer *container, int32_t x,
                                                int32_t y, int32_t settleDelay, int32_t duration,
                                                Ravivur2d_StateFn stateCallback, void *callbackData,
                                                Animatee **out);

int Ravivur_Selection2d_penDown(Ravivur_Selection2d *c, int32_t x, int32_t y, int32_t speed,
                                int32_t time);
int Ravivur_Selection2d_penUp(Ravivur_Selection2d *c, int32_t time);
int Ravivur_Selection2d_penCancel(Ravivur_Selection2d *c);
int Ravivur_Selection2d_setHighlight(Ravivur_Selection2d *c, int32_t column, int32_t row);
int Ravivur_Selection2d_getHighlight(Ravivur_Selection2d *c, int32_t *column, int32_t *row);
int Ravivur_Selection2d_nudgeHighlight(Ravivur_Selection2d *c, int32_t columns, int32_t rows);
// Shows the cell (column, row) in one jump.
int Ravivur_Selection2d_moveToXY(Ravivur_Selection2d *c, int32_t column, int32_t row);
// Takes (x, y) as display and target position without telling the manager.
void Ravivur_Selection2d_moveDirect(Ravivur_Selection2d *c, int32_t x, int32_t y);
// True when a cell is found at (x, y); the outputs are stored when given.
int Ravivur_Selection2d_hitTest(Ravivur_Selection2d *c, int32_t x, int32_t y, int32_t *column,
                                int32_t *row);
int Ravivur_Selection2d_getSteppedCoord(Ravivur_Selection2d *c, int32_t x, int32_t y,
                                        int32_t *column, int32_t *row);
// The drag range and the position within it on each axis (outputs
// optional); the manager's error or 0.
int Ravivur_Selection2d_getDragPos(Ravivur_Selection2d *c, int32_t *rangeX, int32_t *x,
                                   int32_t *rangeY, int32_t *y);
int Ravivur_Selection2d_setDragPos(Ravivur_Selection2d *c, int32_t x, int32_t y);
int Ravivur_Selection2d_setDragMargins(Ravivur_Selection2d *c, int32_t a, int32_t b, int32_t cc,
                                       int32_t d);
int Ravivur_Selection2d_getDragMargins(Ravivur_Selection2d *c, int32_t *a, int32_t *b,
                                       int32_t *cc, int32_t *d);
// A negative value stands for 0x7FFFFFFF.
void Ravivur_Selection2d_setInertiaConfig(Ravivur_Selection2d *c, int32_t velocityLimit,
                                          int32_t deceleration);
void Ravivur_Selection2d_getInertiaConfig(Ravivur_Selection2d *c, int32_t *velocityLimit,
                                          int32_t *deceleration);
void Ravivur_Selection2d_setPrivateData(Ravivur_Selection2d *c, void *data);
void *Ravivur_Selection2d_getPrivateData(Ravivur_Selection2d *c);
