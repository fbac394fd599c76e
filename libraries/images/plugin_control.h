// A small presentation clock for timed content such as the frames of an
// animated picture. The clock reads milliseconds from its start, can be
// paused, stopped (rewound to 0) and deactivated; each of its two channels
// holds one alarm, which becomes a one-shot engine timer while the clock
// plays, and an optional handler told about play-state changes.
//
// Handlers are called without the control's lock held, so they may call
// back into the control.
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"

typedef struct PluginControl PluginControl;

enum {
  PluginControl_Stopped = 0,
  PluginControl_Playing = 1,
  PluginControl_Paused = 2,
  PluginControl_Stopping = 3,
  PluginControl_Deactivated = 4
};

// What a state-change handler is told: the old and new play state; for a
// start the new start time and how far it moved, else the elapsed time.
typedef struct PluginControl_Change {
  int oldState;
  int newState;
  uint32_t startTime;
  int32_t shift;
  uint32_t elapsed;
} PluginControl_Change;

typedef void (*PluginControl_AlarmFn)(Kelda_Context *ctx, void *data);
typedef void (*PluginControl_StateFn)(PluginControl *control, void *data, const PluginControl_Change *change);

// Does nothing; kept for the image system's start-up and shutdown.
int PluginControl_initialise(Kelda_Context *ctx);
void PluginControl_finalise(Kelda_Context *ctx);

// A stopped clock at 0, buffering. 0, 1 or the lock's error.
int PluginControl_create(Kelda_Context *ctx, PluginControl **control);
// Deactivates and frees; null allowed.
void PluginControl_destroy(PluginControl *control);
// Plays from 0 (stopped) or from where it paused; re-arms the alarms.
// The last timer registration's error.
int PluginControl_start(PluginControl *control);
void PluginControl_stop(PluginControl *control);
void PluginControl_pause(PluginControl *control);
void PluginControl_deactivate(PluginControl *control);
// The clock in ms.
void PluginControl_read(PluginControl *control, uint32_t *ms);
int PluginControl_getState(PluginControl *control);
// Arms channel's alarm at time on the clock; an armed alarm is kept.
int PluginControl_setAlarm(PluginControl *control, int channel, uint32_t time);
// From the channel's own alarm handler: re-arm (the earlier of two calls wins).
void PluginControl_setAlarmInAlarm(PluginControl *control, int channel, uint32_t time);
int PluginControl_clearAlarm(PluginControl *control, int channel);
int PluginControl_conditionalClearAlarm(PluginControl *control, int channel);
void PluginControl_setStreamAlarmHandler(PluginControl *control, int channel, PluginControl_AlarmFn handler,
                                         void *data);
void PluginControl_setStreamStateChangeHandler(PluginControl *control, int channel, PluginControl_StateFn handler,
                                               void *data);
void PluginControl_startBuffering(PluginControl *control);
void PluginControl_stopBuffering(PluginControl *control);
void PluginControl_isBuffering(PluginControl *control, int *flag);
void PluginControl_lock(PluginControl *control);
void PluginControl_unlock(PluginControl *control);
