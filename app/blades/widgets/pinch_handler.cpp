/*
 * Tracks two touch points and turns their events into a measurement of the pair plus its change
 * since the last one. The event is stored first and both stored points are then measured, so
 * moving one finger uses the other's last known place. Lifting either finger ends the run, and the
 * next full pair starts with zero changes instead of a jump.
 */
#include "app/blades/widgets/pinch_handler.h"

#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/rasteriser/fixed_point.h"
#include "ui/component/event_classes.h"

void PinchHandler_reset(PinchHandler *handler) {
  if (handler == nullptr) return;
  *handler = PinchHandler{};
}

void PinchHandler_process(PinchHandler *h, int32_t kind, const ControlEvent_Pointer *event) {
  if (h == nullptr || event == nullptr) return;
  int32_t id = event->words[6];
  if ((id & 0x8000) == 0) return;
  // The identifier 0x8001 gives finger 1; 0x8002 gives 2 and is dropped, which keeps the
  // two-element arrays in bounds.
  int32_t finger = id & ~0x8000;
  if (finger < 0 || finger > 1) return;

  // Position relative to the control plus the control's own position.
  int32_t ex = event->words[0] + event->words[2];
  int32_t ey = event->words[1] + event->words[3];
  switch (kind) {
  case 8: h->down[finger] = 0; break;
  case 128:
    h->x[finger] = ex;
    h->y[finger] = ey;
    break;
  case 4:
    h->down[finger] = 1;
    h->x[finger] = ex;
    h->y[finger] = ey;
    break;
  default: break;
  }

  if (!h->down[0] || !h->down[1]) {
    h->active = 0;
    return;
  }
  // 64-bit differences: positions far apart must not overflow.
  int64_t dx = (int64_t)h->x[0] - h->x[1];
  int64_t dy = (int64_t)h->y[0] - h->y[1];
  double squared = (double)dx * (double)dx + (double)dy * (double)dy;
  double root = Pal_sqrt(squared);
  // Converting a double beyond the int32_t range is undefined, hence the clamp; differences of 3
  // and 4 give 5.
  int32_t d = root >= 2147483647.0 ? INT32_MAX : (int32_t)root;
  int32_t a = -getTriangleAngle(Pal_saturate32(dx), Pal_saturate32(dy));
  int32_t cx = (int32_t)(((int64_t)h->x[0] + h->x[1]) / 2);
  int32_t cy = (int32_t)(((int64_t)h->y[0] + h->y[1]) / 2);
  if (h->active) {
    h->distanceChange = d - h->distance;
    h->angleChange = a - h->angle;
    h->centreXChange = cx - h->centreX;
    h->centreYChange = cy - h->centreY;
  } else {
    h->active = 1;
    h->distanceChange = h->angleChange = h->centreXChange = h->centreYChange = 0;
  }
  h->distance = d;
  h->angle = a;
  h->centreX = cx;
  h->centreY = cy;
}
