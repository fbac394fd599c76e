// Initial speed: the pen's speed at the moment it leaves the screen,
// estimated from the last samples of a drag.
//
// The touch controllers add one sample per pen move and ask for the fling
// velocity at pen up. Velocities are 16.16 fixed point, in position units
// per millisecond.
#pragma once

#include <stdint.h>

enum { InitialSpeed_Samples = 32 };

struct InitialSpeed {
  int32_t count; // valid samples, at most 32
  int32_t next;  // ring index of the next sample
  int32_t x[InitialSpeed_Samples];
  int32_t y[InitialSpeed_Samples];
  int32_t time[InitialSpeed_Samples]; // ms
};

// Clears out; 0, or 1 when memory runs out.
int InitialSpeed_create(InitialSpeed **out);
// Stores a sample; once 32 are held the oldest is overwritten.
void InitialSpeed_addPoint(InitialSpeed *tracker, int32_t x, int32_t y, int32_t time);
// The velocity at time now on each axis (each output optional): the mean
// of the estimates over the last 75 and 150 ms. 0 with fewer than two
// samples.
void InitialSpeed_calculateVelocity(InitialSpeed *tracker, int32_t now, int32_t *vx, int32_t *vy);
// Null allowed.
void InitialSpeed_destroy(InitialSpeed *tracker);
