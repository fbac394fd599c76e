/*
 * Keeps a millisecond clock as a start time while playing and as an elapsed count while halted,
 * with up to one alarm per channel tied to it. Starting the clock turns armed alarms into
 * event-system timers. A timer that fires enters alarmFired, which runs the channel's handler and
 * then arms the next time requested during that run. Stop, pause and deactivate share one routine,
 * which passes through a Stopping state while timers are taken down. The mutex is released before
 * handlers run, so that they can call back in.
 */
#include "libraries/images/plugin_control.h"

#include "libraries/platform/event/event.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/platform/time/pal_clock.h"

namespace {

// Armed waits for its time, with a timer only while the clock plays. Running means the handler is
// executing, and Rearmed that a new time was requested meanwhile; alarmFired settles both once the
// handler returns.
enum { Alarm_None = 0, Alarm_Armed = 1, Alarm_Rearmed = 2, Alarm_Running = 3 };

} // namespace

struct PluginControl_Channel {
  // The timer callback receives just the channel, so this pointer leads back to the mutex and the
  // clock.
  PluginControl *owner;
  int alarmState;
  PluginControl_AlarmFn handler;
  void *handlerData;
  // 0 means no timer is registered.
  int timerId;
  // Absolute time on the Pal_ms_clock scale, while relativeTime counts from the clock's start: 500
  // with a startTime of 1000 gives 1500. It is recomputed at each start, because startTime moves.
  uint32_t alarmTime;
  uint32_t relativeTime;
  // Meaningful only in Alarm_Rearmed; on the same scale as relativeTime.
  uint32_t pendingTime;
  PluginControl_StateFn stateHandler;
  void *stateData;
};

struct PluginControl {
  Kelda_Context *ctx;
  Pal_Thread_Mutex mutex;
  // Moved forward on resume by the length of the pause, so that now minus startTime leaves paused
  // time out.
  uint32_t startTime;
  uint32_t elapsed;
  int state;
  int buffering;
  PluginControl_Channel channels[2];
};

namespace {

void alarmFired(Kelda_Context *ctx, void *data);

// Registers channel's one-shot timer at its alarm time (mutex held).
int registerTimer(PluginControl_Channel *c) {
  Kelda_Context *ctx = c->owner->ctx;
  if (ctx->events == nullptr) return Error_MissingArgument;
  return Event_registerTimerFunctionAtTimeRetId(ctx, ctx->events, c->alarmTime, alarmFired, c, &c->timerId);
}

void removeTimer(PluginControl_Channel *c) {
  Kelda_Context *ctx = c->owner->ctx;
  if (c->timerId != 0) Event_deregisterTimerById(ctx->events, &c->timerId);
  c->timerId = 0;
}

void alarmFired(Kelda_Context *ctx, void *data) {
  PluginControl_Channel *c = (PluginControl_Channel *)data;
  PluginControl *p = c->owner;
  Pal_Thread_doMutexLock(&p->mutex);
  // A timer may still fire while halt is removing it. Returning here leaves the alarm Armed, so a
  // paused clock can register it again on resume.
  if (p->state == PluginControl_Stopping || c->alarmState != Alarm_Armed) {
    Pal_Thread_doMutexUnlock(&p->mutex);
    return;
  }
  // Set before the lock is released, so that a setAlarm from the handler is stored as pending
  // instead of registering a second timer.
  c->alarmState = Alarm_Running;
  PluginControl_AlarmFn handler = c->handler;
  void *handlerData = c->handlerData;
  Pal_Thread_doMutexUnlock(&p->mutex);
  if (handler != nullptr) handler(ctx, handlerData);
  Pal_Thread_doMutexLock(&p->mutex);
  c->timerId = 0; // a one-shot timer is gone once it fired
  // If the handler cleared the alarm or stopped the clock, the state is None here and neither
  // branch revives it.
  if (c->alarmState == Alarm_Rearmed) {
    c->alarmState = Alarm_Armed;
    c->relativeTime = c->pendingTime;
    c->alarmTime = c->relativeTime + p->startTime;
    // When the clock was paused during the handler, the alarm just stays Armed and the next start
    // registers it.
    if (p->state == PluginControl_Playing) (void)registerTimer(c); // a lost re-arm only ends the animation early
  } else if (c->alarmState == Alarm_Running) {
    c->alarmState = Alarm_None;
  }
  Pal_Thread_doMutexUnlock(&p->mutex);
}

// Runs after the lock is released, channel 0 first, with a snapshot of the change; the control may
// have moved on by the time a handler looks at it.
void callStateHandlers(PluginControl *p, const PluginControl_Change &change) {
  for (PluginControl_Channel &c : p->channels)
    if (c.stateHandler != nullptr) c.stateHandler(p, c.stateData, &change);
}

// Stop (0), pause (2) or deactivate (4).
void halt(PluginControl *p, int mode) {
  if (p == nullptr) return;
  Pal_Thread_doMutexLock(&p->mutex);
  int old = p->state;
  // Nothing leads out of Deactivated: stop and pause do not act on it, and start ignores it.
  bool act = mode == PluginControl_Stopped    ? (old == PluginControl_Playing || old == PluginControl_Paused)
             : mode == PluginControl_Paused ? old == PluginControl_Playing
                                            : old != PluginControl_Deactivated;
  if (!act) {
    Pal_Thread_doMutexUnlock(&p->mutex);
    return;
  }
  p->state = PluginControl_Stopping;
  Pal_Thread_doMutexUnlock(&p->mutex);
  // Only a playing clock has timers to remove, since pausing already took them down.
  if (old == PluginControl_Playing)
    for (PluginControl_Channel &c : p->channels)
      if (c.alarmState != Alarm_None) removeTimer(&c);
  Pal_Thread_doMutexLock(&p->mutex);
  uint32_t now = Pal_ms_clock();
  if (mode == PluginControl_Paused) {
    p->elapsed = now - p->startTime;
  } else if (mode == PluginControl_Stopped) {
    p->elapsed = 0;
    // Stopping forgets the alarms, so they must be set again before a restart; pause and
    // deactivate keep them.
    for (PluginControl_Channel &c : p->channels) {
      c.alarmState = Alarm_None;
      c.relativeTime = 0;
    }
  } else if (old == PluginControl_Playing) {
    p->elapsed = now - p->startTime;
  }
  p->state = mode;
  PluginControl_Change change = {old, mode, 0, 0, p->elapsed};
  Pal_Thread_doMutexUnlock(&p->mutex);
  callStateHandlers(p, change);
}

} // namespace

int PluginControl_initialise(Kelda_Context *ctx) {
  (void)ctx;
  return 0;
}

void PluginControl_finalise(Kelda_Context *ctx) { (void)ctx; }

int PluginControl_create(Kelda_Context *ctx, PluginControl **control) {
  *control = nullptr;
  // Zeroed memory is a valid start: no alarms, no timer ids, no handlers.
  PluginControl *p = (PluginControl *)Pal_Mem_calloc(1, sizeof *p);
  if (p == nullptr) return Error_OutOfMemory;
  int err = Pal_Thread_mutexInit(ctx, &p->mutex);
  if (err != 0) {
    Pal_Mem_free(p);
    return err;
  }
  p->ctx = ctx;
  p->state = PluginControl_Stopped;
  p->buffering = 1;
  p->startTime = Pal_ms_clock();
  for (PluginControl_Channel &c : p->channels) c.owner = p;
  *control = p;
  return 0;
}

void PluginControl_destroy(PluginControl *control) {
  if (control == nullptr) return;
  // Unless already deactivated, this calls the state handlers one last time, so their data must
  // still be alive.
  PluginControl_deactivate(control);
  // Deactivation keeps the alarms, whose timers are already gone.
  Pal_Thread_doMutexDestroy(&control->mutex);
  Pal_Mem_free(control);
}

int PluginControl_start(PluginControl *p) {
  if (p == nullptr) return 0;
  Pal_Thread_doMutexLock(&p->mutex);
  int old = p->state;
  uint32_t now = Pal_ms_clock();
  int32_t shift = 0;
  if (old == PluginControl_Stopped) {
    p->startTime = now;
  } else if (old == PluginControl_Paused) {
    // Example: started at 1000 and paused at 1400, elapsed is 400. Resuming at 5000 gives a start
    // of 4600 and a shift of 3600, and an alarm at 500 falls due at 5100.
    uint32_t start = now - p->elapsed;
    shift = (int32_t)(start - p->startTime);
    p->startTime = start;
  } else {
    Pal_Thread_doMutexUnlock(&p->mutex);
    return 0;
  }
  p->state = PluginControl_Playing;
  int err = 0;
  for (PluginControl_Channel &c : p->channels) {
    if (c.alarmState != Alarm_Armed) continue;
    c.alarmTime = c.relativeTime + p->startTime;
    err = registerTimer(&c);
  }
  PluginControl_Change change = {old, PluginControl_Playing, p->startTime, shift, 0};
  Pal_Thread_doMutexUnlock(&p->mutex);
  callStateHandlers(p, change);
  return err;
}

void PluginControl_stop(PluginControl *control) { halt(control, PluginControl_Stopped); }
void PluginControl_pause(PluginControl *control) { halt(control, PluginControl_Paused); }
void PluginControl_deactivate(PluginControl *control) { halt(control, PluginControl_Deactivated); }

void PluginControl_read(PluginControl *p, uint32_t *ms) {
  *ms = 0;
  if (p == nullptr) return;
  Pal_Thread_doMutexLock(&p->mutex);
  // Stopping still counts as running, because elapsed is only updated at the end of the halt.
  if (p->state == PluginControl_Playing || p->state == PluginControl_Stopping)
    *ms = Pal_ms_clock() - p->startTime;
  else
    *ms = p->elapsed;
  Pal_Thread_doMutexUnlock(&p->mutex);
}

int PluginControl_getState(PluginControl *p) { return p == nullptr ? PluginControl_Deactivated : p->state; }

int PluginControl_setAlarm(PluginControl *p, int channel, uint32_t time) {
  if (p == nullptr || channel < 0 || channel > 1) return Error_BadArgument;
  Pal_Thread_doMutexLock(&p->mutex);
  PluginControl_Channel *c = &p->channels[channel];
  int err = 0;
  switch (c->alarmState) {
  case Alarm_None:
    c->relativeTime = time;
    c->alarmState = Alarm_Armed;
    c->alarmTime = time + p->startTime;
    if (p->state == PluginControl_Playing) err = registerTimer(c);
    break;
  // Kept even if the new time is sooner: with 500 armed, a request for 200 changes nothing.
  case Alarm_Armed: break; // the earlier alarm stays
  case Alarm_Rearmed:
    if (time < c->pendingTime) c->pendingTime = time;
    break;
  default:
    c->pendingTime = time;
    c->alarmState = Alarm_Rearmed;
    break;
  }
  Pal_Thread_doMutexUnlock(&p->mutex);
  return err;
}

// Sets Rearmed from any state, and only alarmFired turns that into an armed alarm after its
// handler returns; called elsewhere, it registers no timer.
void PluginControl_setAlarmInAlarm(PluginControl *p, int channel, uint32_t time) {
  if (p == nullptr || channel < 0 || channel > 1) return;
  Pal_Thread_doMutexLock(&p->mutex);
  PluginControl_Channel *c = &p->channels[channel];
  if (!(c->alarmState == Alarm_Rearmed && c->pendingTime <= time)) {
    c->pendingTime = time;
    c->alarmState = Alarm_Rearmed;
  }
  Pal_Thread_doMutexUnlock(&p->mutex);
}

// Also cancels a re-arm requested during a running handler, as alarmFired then finds None.
int PluginControl_clearAlarm(PluginControl *p, int channel) {
  if (p == nullptr || channel < 0 || channel > 1) return 0;
  Pal_Thread_doMutexLock(&p->mutex);
  PluginControl_Channel *c = &p->channels[channel];
  c->alarmState = Alarm_None;
  removeTimer(c);
  Pal_Thread_doMutexUnlock(&p->mutex);
  return 0;
}

int PluginControl_conditionalClearAlarm(PluginControl *p, int channel) {
  if (p == nullptr || channel < 0 || channel > 1) return 0;
  Pal_Thread_doMutexLock(&p->mutex);
  PluginControl_Channel *c = &p->channels[channel];
  // A running handler and its pending re-arm are left alone; only a waiting alarm is dropped.
  if (c->alarmState == Alarm_Armed) {
    c->alarmState = Alarm_None;
    removeTimer(c);
  }
  Pal_Thread_doMutexUnlock(&p->mutex);
  return 0;
}

void PluginControl_setStreamAlarmHandler(PluginControl *p, int channel, PluginControl_AlarmFn handler, void *data) {
  if (p == nullptr || channel < 0 || channel > 1) return;
  Pal_Thread_doMutexLock(&p->mutex);
  p->channels[channel].handler = handler;
  p->channels[channel].handlerData = data;
  Pal_Thread_doMutexUnlock(&p->mutex);
}

void PluginControl_setStreamStateChangeHandler(PluginControl *p, int channel, PluginControl_StateFn handler,
                                               void *data) {
  if (p == nullptr || channel < 0 || channel > 1) return;
  Pal_Thread_doMutexLock(&p->mutex);
  p->channels[channel].stateHandler = handler;
  p->channels[channel].stateData = data;
  Pal_Thread_doMutexUnlock(&p->mutex);
}

void PluginControl_startBuffering(PluginControl *p) {
  if (p != nullptr) p->buffering = 1;
}
void PluginControl_stopBuffering(PluginControl *p) {
  if (p != nullptr) p->buffering = 0;
}
void PluginControl_isBuffering(PluginControl *p, int *flag) { *flag = p != nullptr ? p->buffering : 0; }

// Lets a caller hold off alarms and state changes from other threads across several steps.
// getState and the buffering calls do not take this lock.
void PluginControl_lock(PluginControl *p) {
  if (p != nullptr) Pal_Thread_doMutexLock(&p->mutex);
}
void PluginControl_unlock(PluginControl *p) {
  if (p != nullptr) Pal_Thread_doMutexUnlock(&p->mutex);
}
