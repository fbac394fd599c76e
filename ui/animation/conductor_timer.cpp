/*
 * Wraps one repeating event queue timer so that it acts as a one-shot alarm. It is registered
 * paused; the Conductor sets a delay, then resumes it, and the callback puts it back to rest
 * before calling wake. The same timer id serves each arming until destroy.
 */
#include "ui/animation/conductor_timer.h"

#include "libraries/platform/kelda_context.h"
#include "libraries/platform/error.h"
#include "libraries/platform/event/event.h"

namespace {

const int IDLE_DELAY = 0x3FFFFFFF;

// Fires at most once per arming: it sets its next interval far away,
// pauses itself and wakes the Conductor.
void wakeupCallback(Kelda_Context *, void *dataOrInfo) {
  Event_TimerInfo *info = (Event_TimerInfo *)dataOrInfo;
  ConductorTimer *timer = (ConductorTimer *)info->data;
  info->interval = IDLE_DELAY;
  Error_signalOomIfOom(Event_pauseTimerById(timer->ctx->events, info->id));
  timer->wake(timer->data);
}

} // namespace

int ConductorTimer_create(Kelda_Context *ctx, ConductorTimer *timer, void (*wake)(void *),
                          void *data) {
  timer->ctx = ctx;
  timer->wake = wake;
  timer->data = data;
  timer->id = 0;
  // The queue keeps a pointer to timer, so the structure must stay in place until
  // ConductorTimer_destroy. If registration fails, id is expected to remain 0, which destroy takes
  // as nothing to remove.
  int rc = Event_registerTimerFunctionRetId(ctx, ctx->events, IDLE_DELAY, Event_Timer_Repeating,
                                            wakeupCallback, timer, &timer->id);
  if (rc != 0) return rc;
  Error_signalOomIfOom(Event_pauseTimerById(ctx->events, timer->id));
  return 0;
}

void ConductorTimer_setDelay(ConductorTimer *timer, int32_t delay) {
  Event_rescheduleTimerById(timer->ctx->events, timer->id, delay);
}

int ConductorTimer_resume(ConductorTimer *timer) {
  return Event_resumeTimerById(timer->ctx->events, timer->id);
}

void ConductorTimer_destroy(ConductorTimer *timer) {
  if (timer->id != 0) Event_deregisterTimerById(timer->ctx->events, &timer->id);
}
