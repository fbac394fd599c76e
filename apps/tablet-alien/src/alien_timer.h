// The host's one timer and its thread (host-internal parts).
//
// The engine keeps one pending wake-up: AlienTimer_request arms it,
// AlienTimer_cancel disarms it. A timer thread, started on the first request,
// sleeps on a pipe; each request or cancel writes one state word into it.
// When the deadline passes the thread takes the host mutex and enters the
// engine through QuarelApp_timerExpiry. Deadlines and the uptime follow the
// monotonic clock.
#pragma once

#include <pthread.h>
#include <time.h>

#include "libraries/platform/alien_types.h"

typedef enum TimerState {
  TimerState_Running = 0,  // a deadline is set
  TimerState_Stopped = 1,  // no deadline
  TimerState_Shutdown = 2  // end the thread
} TimerState;

typedef enum TimerStateResult {
  TimerStateResult_Error = 0,
  TimerStateResult_Timeout = 1,
  TimerStateResult_Ok = 2
} TimerStateResult;

struct TimerInfo {
  Alien_Context *context;
  pthread_mutex_t expireLock; // guards expire between the engine and the thread
  struct timespec expire;     // deadline on the monotonic clock
  unsigned long timerId;      // always 0: one timer only
  int readFd;
  int writeFd;
};

// The wall clock in seconds since 1970: the system's, or the time a run
// fixed with KELDA_FIXED_TIME (so that what it shows of dates does not
// depend on the day it runs).
time_t Tablet_Timer_wallClock(void);

// Creates the timer record, its pipe and its thread; null on failure (after
// AlienError_fatal).
struct TimerInfo *Tablet_Timer_create(Alien_Context *ac);
// Ends the timer thread, waits for it and releases the record; for the
// host's final tear-down. Must be called without the host mutex.
void Tablet_Timer_destroy(Alien_Context *ac);

// The milliseconds until the engine's wake-up is due (0 when overdue), or
// -1 when none is set; any thread.
long Tablet_Timer_untilWakeMs(void);
