// The animation that runs a panel's take-over of another panel's children:
// each adopted child glides from where the take-over placed it (its old
// place on the screen) to the place and scale it had in its old panel, now
// inside the new panel, along the request's easing profile, after its
// delay. The Conductor drives it under the component lock; when it ends,
// the take-over's completion runs.
#pragma once

#include <stdint.h>

#include "ui/component/iunknown.h"

struct Kelda_Context;
struct UIControl_Control;

typedef struct PanelTakeOver_Move {
  IUnknownBaseClass *child; // one reference, held while the move runs
  struct UIControl_Control *control;
  int32_t fromX, fromY, fromScaleX, fromScaleY;
  int32_t toX, toY, toScaleX, toScaleY;
} PanelTakeOver_Move;

typedef struct PanelTakeOver PanelTakeOver;

// A new take-over animation with room for count moves; null without memory.
PanelTakeOver *PanelTakeOver_create(struct Kelda_Context *ctx, int count);
// Adds one move and claims a reference on its child.
void PanelTakeOver_add(PanelTakeOver *t, const PanelTakeOver_Move *move);
// Frees an animation that was never started (its references go).
void PanelTakeOver_destroy(PanelTakeOver *t);
// Starts it: after delay ms the moves run over duration ms eased through
// profile (form | curve); at the end every child stands at its target, the
// references go and done(record) runs once. 0 started (the animation is
// the Conductor's now); 8 when no Conductor runs the context's animations
// and 1 when memory ran out (the animation is still the caller's).
int PanelTakeOver_start(PanelTakeOver *t, int32_t profile, uint32_t duration, int32_t delay, void *record,
                        void (*done)(void *record));
