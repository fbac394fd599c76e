// The Conductor's wake-up timer: a timer on the engine context's event
// queue that, once armed, fires at most once, pauses itself and calls the
// wake function. Private to the Conductor.
#pragma once

#include <stdint.h>

struct Kelda_Context;

struct ConductorTimer {
  Kelda_Context *ctx;
  int id;
  void (*wake)(void *data);
  void *data;
};

// Registers the timer, paused. 0 or the event queue's error.
int ConductorTimer_create(Kelda_Context *ctx, ConductorTimer *timer, void (*wake)(void *),
                          void *data);
// Makes the timer due delay ms from now (still paused until resumed).
void ConductorTimer_setDelay(ConductorTimer *timer, int32_t delay);
// 0, or 1 when memory failed.
int ConductorTimer_resume(ConductorTimer *timer);
// Removes the timer.
void ConductorTimer_destroy(ConductorTimer *timer);
