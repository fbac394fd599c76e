#include "app/blades/widgets/pinch_handler.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include "ui/component/event_classes.h"

namespace {

// A pointer event at (x, y) of finger index; the control sits at (10, 20) so
// that the control's position is seen to be added.
ControlEvent_Pointer finger(int32_t index, int32_t x, int32_t y) {
  ControlEvent_Pointer p = {};
  p.words[0] = x - 10;
  p.words[1] = y - 20;
  p.words[2] = 10;
  p.words[3] = 20;
  p.words[6] = 0x8000 | index;
  return p;
}

void feed(PinchHandler *h, int32_t kind, int32_t index, int32_t x, int32_t y) {
  ControlEvent_Pointer p = finger(index, x, y);
  PinchHandler_process(h, kind, &p);
}

TEST(PinchHandler, FirstMeasurementHasNoChangeAndTheNextReportsTheDifference) {
  PinchHandler h = {};
  feed(&h, 4, 0, 100, 300);
  EXPECT_EQ(h.active, 0);
  feed(&h, 4, 1, 400, 300);
  EXPECT_EQ(h.active, 1);
  EXPECT_EQ(h.distance, 300);
  EXPECT_EQ(h.centreX, 250);
  EXPECT_EQ(h.centreY, 300);
  EXPECT_EQ(h.distanceChange, 0);
  EXPECT_EQ(h.centreXChange, 0);

  feed(&h, 128, 1, 300, 300); // 300 apart become 200
  EXPECT_EQ(h.distance, 200);
  EXPECT_EQ(h.distanceChange, -100);
  EXPECT_EQ(h.centreXChange, -50);
  EXPECT_EQ(h.centreYChange, 0);
  EXPECT_EQ(h.angleChange, 0);
}

TEST(PinchHandler, DistanceTruncatesAndCentreHalvesTowardZero) {
  PinchHandler h = {};
  feed(&h, 4, 0, -3, 0);
  feed(&h, 4, 1, 0, 2); // sqrt(13) = 3.6
  EXPECT_EQ(h.distance, 3);
  EXPECT_EQ(h.centreX, -1); // -3 / 2 toward zero
  EXPECT_EQ(h.centreY, 1);
}

TEST(PinchHandler, AngleIsTheNegatedTriangleAngleOfTheFingerVector) {
  // The angle is that of dx over dy (dy the adjacent side), negated.
  // Finger 1 straight below finger 0: dx = 0 over dy < 0 is 0 turned by 180.
  PinchHandler h = {};
  feed(&h, 4, 0, 0, 0);
  feed(&h, 4, 1, 0, 100);
  EXPECT_EQ(h.angle, 180);
  // Finger 1 to the left of finger 0: dx > 0 over dy = 0 is 90.
  feed(&h, 128, 1, -100, 0);
  EXPECT_EQ(h.angle, -90);
  EXPECT_EQ(h.angleChange, -270);
  // Forty-five degrees: dx = dy.
  feed(&h, 128, 1, -100, -100);
  EXPECT_EQ(h.angle, -45);
}

TEST(PinchHandler, IgnoresUnknownPointersAndRestartsAfterALift) {
  PinchHandler h = {};
  feed(&h, 4, 0, 0, 0);
  feed(&h, 4, 1, 100, 0);
  PinchHandler before = h;

  // A third finger and a plain mouse pointer change nothing at all.
  feed(&h, 4, 2, 500, 500);
  feed(&h, 128, 2, 600, 600);
  ControlEvent_Pointer mouse = finger(0, 900, 900);
  mouse.words[6] = 0;
  PinchHandler_process(&h, 128, &mouse);
  EXPECT_EQ(0, memcmp(&before, &h, sizeof h));

  // Lifting finger 1 ends the pinch, keeping the last values.
  feed(&h, 128, 1, 50, 0);
  EXPECT_EQ(h.distanceChange, -50);
  feed(&h, 8, 1, 50, 0);
  EXPECT_EQ(h.active, 0);
  EXPECT_EQ(h.distance, 50);
  EXPECT_EQ(h.distanceChange, -50);

  // Putting it down again starts over with zero changes.
  feed(&h, 4, 1, 300, 0);
  EXPECT_EQ(h.active, 1);
  EXPECT_EQ(h.distance, 300);
  EXPECT_EQ(h.distanceChange, 0);

  PinchHandler_reset(&h);
  PinchHandler zero = {};
  EXPECT_EQ(0, memcmp(&zero, &h, sizeof h));
  PinchHandler_process(nullptr, 4, &mouse);
  PinchHandler_process(&h, 4, nullptr);
  PinchHandler_reset(nullptr);
}

TEST(PinchHandler, FarApartFingersDoNotOverflow) {
  PinchHandler h = {};
  feed(&h, 4, 0, -2000000000, 0);
  feed(&h, 4, 1, 2000000000, 0);
  EXPECT_EQ(h.centreX, 0);
  EXPECT_EQ(h.distance, INT32_MAX); // 4e9 apart: held at the largest distance
  EXPECT_EQ(h.angle, -270);
}

} // namespace
