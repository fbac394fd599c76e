// Two-finger pinch measurement. An owner embeds a PinchHandler in its own
// record and feeds it every mouse event of the control it watches; after each
// event it reads the distance, angle and centre of the two fingers and how
// much each changed since the previous event, and resets the record once it
// has acted on a pinch.
#pragma once

#include <stdint.h>

struct ControlEvent_Pointer;

typedef struct PinchHandler {
  int32_t x[2];    // finger 0 and finger 1
  int32_t y[2];
  int32_t down[2]; // 1 while that finger is down
  int32_t active;  // both down and a first measurement taken
  int32_t distance; // pixels, truncated
  int32_t angle;    // whole degrees
  int32_t centreX;
  int32_t centreY;
  int32_t distanceChange;
  int32_t angleChange;
  int32_t centreXChange;
  int32_t centreYChange;
} PinchHandler;
static_assert(sizeof(PinchHandler) == 15 * sizeof(int32_t), "fifteen 32-bit words");

// Every word 0; null allowed.
void PinchHandler_reset(PinchHandler *handler);

// Takes one mouse event (kind 4 press, 8 release, 128 drag; other kinds only
// re-measure). The finger is the event's pointer identifier, 0x8000 | index;
// identifiers without that bit or with an index above 1 are ignored. With
// both fingers down the measurements and their changes are updated (the
// first measurement reports changes of 0); otherwise the record stops being
// active and keeps its last values. Null handler or event: nothing.
void PinchHandler_process(PinchHandler *handler, int32_t kind, const struct ControlEvent_Pointer *event);
