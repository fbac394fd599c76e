// Timers of the main event system and the "timerThread" that runs them.
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/error.h"
#include "libraries/platform/event/event_internal.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

// The signed difference keeps the order right when the 32-bit clock wraps, as long as the two
// times are less than 2^31 apart. Due 0xFFFFFFF0 at now 0x10 gives -32, so it is due; the reverse
// gives 32, so it is not.
bool isDue(uint32_t due, uint32_t now) { return (int32_t)(due - now) <= 0; }

uint32_t nowOf(Event_Context *ec) { return Kelda_Timer_getUpTime(ec->ctx->core); }

// Publishes the earliest due time; called with the timer mutex held (or
// where no other thread can run), never while a pass runs.
void publish(Event_Context *ec, uint32_t now) {
  Event_TimerThread *tt = ec->timers.thread;
  // While a pass runs, changes to the list are not published one by one; the pass publishes once
  // at its end and so picks them all up.
  if (tt == nullptr || ec->timers.processing) return;
  int32_t smallest = 0x7FFFFFFF;
  bool any = false;
  for (Event_TimerNode *t = ec->timers.head; t != nullptr; t = t->next) {
    if (t->state == EventTimer_Dead || t->suspended) continue;
    // Distances from now, unlike raw times, compare correctly across a clock wrap and put overdue
    // timers first. At now 1000, due times 990 and 1500 give -10 and 500, so 990 is published.
    int32_t d = (int32_t)(t->due - now);
    if (!any || d < smallest) smallest = d;
    any = true;
  }
  tt->nextDue = any ? now + (uint32_t)smallest : 0;
  tt->nextDueSet = any ? 1 : 0;
}

// Registers a timer due at `when` from now (relative) or at engine time when.
int addTimer(Kelda_Context *ctx, Event_Context *ec, bool relative, uint32_t when, int interval,
             int flags, Event_TimerFn fn, void *data, int infoRecord, int *id) {
  // A failed registration leaves 0 in *id, which the functions taking an id treat as no timer.
  if (id != nullptr) *id = 0;
  if (ec == nullptr || fn == nullptr) return Error_MissingArgument;
  uint32_t now = nowOf(ec);
  Event_TimerNode *t = (Event_TimerNode *)Pal_Mem_calloc(1, sizeof *t);
  if (t == nullptr) return Error_OutOfMemory;
  int r = Pal_Thread_semaphoreInit(ctx != nullptr ? ctx : ec->ctx, &t->semaphore, 0, 1);
  if (r != 0) {
    Pal_Mem_free(t);
    return r;
  }
  t->fn = fn;
  t->data = data;
  t->due = relative ? now + when : when;
  t->interval = interval;
  t->flags = flags;
  t->infoRecord = infoRecord;
  Pal_Thread_doMutexLock(&ec->timers.mutex);
  // Numbering under the mutex keeps two threads from receiving the same id.
  t->id = ++ec->timers.lastId;
  // Appending keeps the list in registration order, so a lookup by attributes finds the oldest
  // match first.
  Event_TimerNode **link = &ec->timers.head;
  while (*link != nullptr) link = &(*link)->next;
  *link = t;
  publish(ec, now);
  // Stored before the mutex is released: a pass must take the mutex to find the timer, so the
  // function cannot run before the caller's id is set.
  if (id != nullptr) *id = t->id;
  Pal_Thread_doMutexUnlock(&ec->timers.mutex);
  return 0;
}

// Waits, with the timer mutex held around it, until the running call of t
// ends; several waiters are released one after the other.
void waitForCall(Event_Context *ec, Event_TimerNode *t) {
  // The count keeps a dead node from being freed by a pass while this thread is outside the mutex
  // and still needs its semaphore.
  t->waiters++;
  // The pass needs this mutex to finish the call, so waiting with it held would never end.
  Pal_Thread_doMutexUnlock(&ec->timers.mutex);
  Pal_Thread_semaphoreWait(&t->semaphore);
  Pal_Thread_doMutexLock(&ec->timers.mutex);
  t->waiters--;
  // The pass signals once per call, so each woken waiter passes the signal on to the next.
  if (t->waiters > 0) Pal_Thread_semaphoreSignal(&t->semaphore);
}

// Removes t; entered with the timer mutex held, returns with it released
// once a running call of t has ended.
void removeLocked(Event_Context *ec, Event_TimerNode *t) {
  // Removal only marks the node dead. A running pass may still hold it in its due list, so
  // unlinking and freeing are left to a later pass or to Event_Timers_finalise.
  if (t->state == EventTimer_Idle) {
    t->state = EventTimer_Dead;
    publish(ec, nowOf(ec));
    Pal_Thread_doMutexUnlock(&ec->timers.mutex);
    return;
  }
  // The running state tells the pass to kill the timer when its function returns. A timer function
  // must not remove its own timer this way, because the wait would be for its own return.
  if (t->state == EventTimer_Running || t->state == EventTimer_RunningRescheduled)
    t->state = EventTimer_RunningRemoved;
  if (t->state == EventTimer_RunningRemoved) waitForCall(ec, t);
  Pal_Thread_doMutexUnlock(&ec->timers.mutex);
}

// A timer whose removal is pending is still found here, so a second removal by id also waits for
// the running call to end.
Event_TimerNode *findById(Event_Context *ec, int id) {
  for (Event_TimerNode *t = ec->timers.head; t != nullptr; t = t->next)
    if (t->id == id && t->state != EventTimer_Dead) return t;
  return nullptr;
}

// Timers already being removed are passed over, so removing twice by attributes either reaches
// another timer with the same attributes or finds none.
Event_TimerNode *findByAttributes(Event_Context *ec, int interval, int flags, Event_TimerFn fn,
                                  void *data) {
  for (Event_TimerNode *t = ec->timers.head; t != nullptr; t = t->next)
    if (t->state != EventTimer_Dead && t->state != EventTimer_RunningRemoved &&
        t->interval == interval && t->flags == flags && t->fn == fn && t->data == data)
      return t;
  return nullptr;
}

// Suspension is a flag, not a count: repeating it changes nothing and one resume ends it. With
// interval 500, due 1500 and now 1200, 300 are kept as remaining; a resume at 5000 makes the timer
// due at 5300.
void suspendLocked(Event_Context *ec, Event_TimerNode *t, int suspend, uint32_t now) {
  if (suspend && !t->suspended) {
    int32_t remaining = (int32_t)(t->due - now);
    if (remaining < 0) remaining = 0;
    // A timer registered for an absolute time has interval 0, so nothing remains and it is due as
    // soon as it is resumed.
    if (remaining > t->interval) remaining = t->interval;
    t->remaining = remaining;
    t->suspended = 1;
    t->due = 0;
    publish(ec, now);
  } else if (!suspend && t->suspended) {
    t->suspended = 0;
    t->due = now + (uint32_t)t->remaining;
    t->remaining = 0;
    publish(ec, now);
  }
}

// Works in three steps: under the mutex it frees dead timers and collects the due ones, then it
// calls each with the mutex released, and last it publishes the next due time. A timer registered
// during the calls waits for a later pass.
void processingPass(Event_Context *ec, uint32_t now) {
  Kelda_Context *ctx = ec->ctx;
  Event_Timers &timers = ec->timers;
  Pal_Thread_doMutexLock(&timers.mutex);
  timers.processing = 1;
  Event_TimerNode *dueList = nullptr;
  for (Event_TimerNode **link = &timers.head; *link != nullptr;) {
    Event_TimerNode *t = *link;
    if (t->state == EventTimer_Dead) {
      // A waiter that has not yet woken still uses the node's semaphore and count, so the node
      // stays for another pass.
      if (t->waiters == 0) {
        *link = t->next;
        Pal_Thread_semaphoreDestroy(&t->semaphore);
        Pal_Mem_free(t);
        continue;
      }
    } else if (!t->suspended && isDue(t->due, now)) {
      // Inserts by due time; the <= test places equal times after one another in registration
      // order.
      Event_TimerNode **d = &dueList;
      while (*d != nullptr && (*d)->due <= t->due) d = &(*d)->dueNext;
      t->dueNext = *d;
      *d = t;
    }
    link = &t->next;
  }
  // The collected nodes stay valid without the mutex, since a pass is the place where nodes are
  // freed while the timer thread runs.
  Pal_Thread_doMutexUnlock(&timers.mutex);

  for (Event_TimerNode *t = dueList; t != nullptr;) {
    Event_TimerNode *nextDue = t->dueNext;
    Pal_Thread_doMutexLock(&timers.mutex);
    Event_TimerInfo info = {t->id, t->data, t->interval, t->flags};
    // A timer removed after the collection is dead by now and is skipped, even though it is still
    // in the due list.
    if (t->state == EventTimer_Idle) {
      t->state = EventTimer_Running;
      // The function runs unlocked so that it can register, remove or suspend other timers.
      Pal_Thread_doMutexUnlock(&timers.mutex);
      // Timers registered with an info record receive the local copy, and what they change in its
      // data, interval or flags is written back below. Others receive their data pointer alone.
      t->fn(ctx, t->infoRecord > 0 ? (void *)&info : t->data);
      Pal_Thread_doMutexLock(&timers.mutex);
      t->data = info.data;
      // A changed interval counts from this pass, an unchanged one from the old due time, which
      // avoids drift. For due 1000, interval 100 and now 1030, the next due time is 1100; if the
      // function sets 250, it is 1280.
      if (info.interval != t->interval) t->due = now;
      t->interval = info.interval;
      t->flags = info.flags;
      // The flags are tested after the write-back, so a function with an info record can end its
      // own repeating timer by clearing the repeating flag.
      if ((t->flags & Event_Timer_Repeating) == 0 || t->state == EventTimer_RunningRemoved) {
        t->state = EventTimer_Dead;
        // Wakes a thread waiting in removeLocked for this call to end.
        Pal_Thread_semaphoreSignal(&t->semaphore);
      } else if (t->state == EventTimer_Dead) {
        Pal_Thread_semaphoreSignal(&t->semaphore);
      } else {
        // Only one interval is added however late the pass is, so a timer several intervals behind
        // catches up with one call per pass. A suspended timer gets its due time when it is
        // resumed.
        if (!t->suspended) t->due += (uint32_t)t->interval;
        if (t->state == EventTimer_RunningRescheduled) Pal_Thread_semaphoreSignal(&t->semaphore);
        t->state = EventTimer_Idle;
      }
    }
    Pal_Thread_doMutexUnlock(&timers.mutex);
    t = nextDue;
  }

  Pal_Thread_doMutexLock(&timers.mutex);
  // Must be cleared before publish, which returns at once while it is set.
  timers.processing = 0;
  publish(ec, now);
  Pal_Thread_doMutexUnlock(&timers.mutex);
}

void timerThread(void *data) {
  Event_Context *ec = (Event_Context *)data;
  for (;;) {
    int r = Pal_Thread_semaphoreWaitInterruptible(&ec->timers.thread->wake);
    // The shutdown request made by Event_stopTimer interrupts the wait, and this is how the loop
    // ends.
    if (r == Error_Shutdown) return;
    Error_signalOomIfOom(r);
    // Uses the time stored by kicker, the same one that was compared with the published due time.
    processingPass(ec, ec->ctx->core->systemTime);
  }
}

// Called with the current time, it stores that time for the pass and wakes the timer thread when
// the published due time has been reached. It looks at the published fields alone and does not
// walk the timer list.
void kicker(Kelda_Context *ctx, uint32_t ms) {
  Event_Context *ec = ctx != nullptr ? ctx->events : nullptr;
  if (ec == nullptr) return;
  Event_TimerThread *tt = ec->timers.thread;
  // The timer thread does not kick itself; a pass already under way publishes a new due time when
  // it ends.
  if (tt == nullptr || Pal_Thread_self(ctx) == tt->thread) return;
  ctx->core->systemTime = ms;
  unsigned count = 0;
  // A wake that has not been consumed yet will start a pass anyway, so a second signal is not
  // needed.
  Pal_Thread_semaphoreValue(&tt->wake, &count);
  if (count != 0) return;
  if (tt->nextDueSet && isDue(tt->nextDue, ms)) Pal_Thread_semaphoreSignal(&tt->wake);
}

Event_TimerThread *threadRecord(Kelda_Context *ctx) {
  if (ctx == nullptr || ctx->events == nullptr) return nullptr;
  return ctx->events->timers.thread;
}

} // namespace

// Runs without the mutex and destroys it at the end, so the timer thread must have been stopped
// and no other thread may be using the timers. Timers that are not dead stay on the list.
void Event_Timers_finalise(Event_Context *ec) {
  for (Event_TimerNode **link = &ec->timers.head; *link != nullptr;) {
    Event_TimerNode *t = *link;
    if (t->state == EventTimer_Dead) {
      *link = t->next;
      Pal_Thread_semaphoreDestroy(&t->semaphore);
      Pal_Mem_free(t);
    } else {
      link = &t->next;
    }
  }
  Pal_Thread_doMutexDestroy(&ec->timers.mutex);
}

/* ---- registration and removal --------------------------------------------------------- */

int Event_registerTimerFunctionRetId(Kelda_Context *ctx, Event_Context *ec, int delay, int flags,
                                     Event_TimerFn fn, void *data, int *id) {
  // The delay serves both as the time to the first call and as the repeat interval. The 1 asks for
  // an info record to be passed to fn.
  return addTimer(ctx, ec, true, (uint32_t)delay, delay, flags, fn, data, 1, id);
}

// As with the id variant the delay is also the interval, but fn receives data itself and cannot
// change its timer's settings through the argument.
int Event_registerTimerFunction(Kelda_Context *ctx, Event_Context *ec, int delay, int flags,
                                Event_TimerFn fn, void *data) {
  return addTimer(ctx, ec, true, (uint32_t)delay, delay, flags, fn, data, 0, nullptr);
}

// Interval 0 and flags 0 make this a single call, after which the timer is dead.
int Event_registerTimerFunctionAtTimeRetId(Kelda_Context *ctx, Event_Context *ec, uint32_t time,
                                           Event_TimerFn fn, void *data, int *id) {
  return addTimer(ctx, ec, false, time, 0, 0, fn, data, 0, id);
}

int Event_registerTimerFunctionAtTime(Kelda_Context *ctx, Event_Context *ec, uint32_t time,
                                      Event_TimerFn fn, void *data) {
  return addTimer(ctx, ec, false, time, 0, 0, fn, data, 0, nullptr);
}

// The caller's id is cleared under the mutex, before any wait for a running call, so later uses of
// the same variable do nothing. An unknown id is ignored.
void Event_deregisterTimerById(Event_Context *ec, int *id) {
  if (ec == nullptr || id == nullptr || *id == 0) return;
  Pal_Thread_doMutexLock(&ec->timers.mutex);
  Event_TimerNode *t = findById(ec, *id);
  *id = 0;
  if (t != nullptr)
    removeLocked(ec, t);
  else
    Pal_Thread_doMutexUnlock(&ec->timers.mutex);
}

// On success a running call of the timer has ended by the time this returns, so the caller may
// then release what data points to.
int Event_deregisterTimerFunction(Event_Context *ec, int interval, int flags, Event_TimerFn fn,
                                  void *data) {
  if (ec == nullptr) return Event_Error_NotRegistered;
  Pal_Thread_doMutexLock(&ec->timers.mutex);
  Event_TimerNode *t = findByAttributes(ec, interval, flags, fn, data);
  if (t == nullptr) {
    Pal_Thread_doMutexUnlock(&ec->timers.mutex);
    return Event_Error_NotRegistered;
  }
  removeLocked(ec, t);
  return 0;
}

// The zero interval and flags are part of the match, so a timer registered with a nonzero delay is
// not taken even when its due time happens to equal time.
int Event_deregisterTimerFunctionAtTime(Event_Context *ec, uint32_t time, Event_TimerFn fn,
                                        void *data) {
  if (ec == nullptr) return Event_Error_NotRegistered;
  Pal_Thread_doMutexLock(&ec->timers.mutex);
  Event_TimerNode *t = ec->timers.head;
  while (t != nullptr && (t->state == EventTimer_Dead || t->state == EventTimer_RunningRemoved ||
                          t->due != time || t->fn != fn || t->data != data || t->interval != 0 ||
                          t->flags != 0))
    t = t->next;
  if (t == nullptr) {
    Pal_Thread_doMutexUnlock(&ec->timers.mutex);
    return Event_Error_NotRegistered;
  }
  removeLocked(ec, t);
  return 0;
}

/* ---- suspension and rescheduling --------------------------------------------------- */

int Event_suspendTimerByIdNoMutex(Event_Context *ec, int id, int suspend) {
  if (ec == nullptr || id == 0) return 0;
  Event_TimerNode *t = findById(ec, id);
  // Differs from id 0, which counts as success: a nonzero id without a live timer is reported.
  if (t == nullptr) return Event_Error_NotRegistered;
  suspendLocked(ec, t, suspend, nowOf(ec));
  return 0;
}

// Holds the mutex around the lookup and the change, so the timer cannot be freed or called to
// completion between them.
int Event_suspendTimerById(Event_Context *ec, int id, int suspend) {
  if (ec == nullptr || id == 0) return 0;
  Pal_Thread_doMutexLock(&ec->timers.mutex);
  int r = Event_suspendTimerByIdNoMutex(ec, id, suspend);
  Pal_Thread_doMutexUnlock(&ec->timers.mutex);
  return r;
}

int Event_pauseTimerById(Event_Context *ec, int id) { return Event_suspendTimerById(ec, id, 1); }

int Event_resumeTimerById(Event_Context *ec, int id) { return Event_suspendTimerById(ec, id, 0); }

static int suspendByAttributes(Event_Context *ec, int interval, int flags, Event_TimerFn fn,
                               void *data, int suspend) {
  if (ec == nullptr) return Event_Error_NotRegistered;
  Pal_Thread_doMutexLock(&ec->timers.mutex);
  Event_TimerNode *t = findByAttributes(ec, interval, flags, fn, data);
  if (t != nullptr) suspendLocked(ec, t, suspend, nowOf(ec));
  Pal_Thread_doMutexUnlock(&ec->timers.mutex);
  return t != nullptr ? 0 : Event_Error_NotRegistered;
}

int Event_pauseTimer(Event_Context *ec, int interval, int flags, Event_TimerFn fn, void *data) {
  return suspendByAttributes(ec, interval, flags, fn, data, 1);
}

int Event_resumeTimer(Event_Context *ec, int interval, int flags, Event_TimerFn fn, void *data) {
  return suspendByAttributes(ec, interval, flags, fn, data, 0);
}

// Pausing runs from outside the scheduler, when no soft thread runs, and so
// takes no mutex; resuming takes it per timer.
static int suspendRunnableOnly(Event_Context *ec, int suspend) {
  if (ec == nullptr) return 0;
  for (Event_TimerNode *t = ec->timers.head; t != nullptr; t = t->next) {
    // Dead timers must be skipped here: the lookup by id ignores them, and its error would end the
    // loop before later timers were reached.
    if ((t->flags & Event_Timer_RunnableOnly) == 0 || t->state == EventTimer_Dead) continue;
    int r = suspend ? Event_suspendTimerByIdNoMutex(ec, t->id, 1)
                    : Event_suspendTimerById(ec, t->id, 0);
    if (r != 0) return r;
  }
  return 0;
}

int Event_pauseRunnableOnlyTimers(Event_Context *ec) { return suspendRunnableOnly(ec, 1); }

int Event_resumeRunnableOnlyTimers(Event_Context *ec) { return suspendRunnableOnly(ec, 0); }

// Gives the timer a new interval counted from now. For a repeating timer it first waits out a
// running call, so a timer function must not reschedule its own repeating timer through it.
void Event_rescheduleTimerById(Event_Context *ec, int id, int interval) {
  if (ec == nullptr || id == 0) return;
  Pal_Thread_doMutexLock(&ec->timers.mutex);
  Event_TimerNode *t = findById(ec, id);
  if (t == nullptr) {
    Pal_Thread_doMutexUnlock(&ec->timers.mutex);
    return;
  }
  if ((t->flags & Event_Timer_Repeating) == 0) {
    // A single-call timer that is already running dies after the call, so there is nothing left to
    // reschedule.
    if (t->state != EventTimer_Idle) {
      Pal_Thread_doMutexUnlock(&ec->timers.mutex);
      return;
    }
  } else {
    // Has to be a loop: between the signal and this thread getting the mutex back, another pass
    // may have started the next call.
    while (t->state != EventTimer_Idle && t->state != EventTimer_Dead) {
      if (t->state == EventTimer_Running) t->state = EventTimer_RunningRescheduled;
      waitForCall(ec, t);
    }
  }
  // Another thread may have removed the timer during the wait; a dead one must not be revived.
  if (t->state != EventTimer_Dead) {
    uint32_t now = nowOf(ec);
    // A suspended timer stays suspended, and setting remaining makes its later resume use the new
    // interval in full.
    t->remaining = interval;
    t->interval = interval;
    t->state = EventTimer_Idle;
    t->due = now + (uint32_t)interval;
    publish(ec, now);
  }
  Pal_Thread_doMutexUnlock(&ec->timers.mutex);
}

/* ---- timer thread and host binding ------------------------------------------------ */

int Event_startTimer(Kelda_Context *ctx, Event_Context *ec) {
  if (ctx == nullptr || ec == nullptr) return Error_MissingArgument;
  Event_TimerThread *tt = ec->timers.thread;
  if (tt != nullptr && tt->thread != nullptr) return Error_Timer_AlreadyRunning;
  if (tt == nullptr) {
    tt = (Event_TimerThread *)Pal_Mem_calloc(1, sizeof *tt);
    if (tt == nullptr) return Error_OutOfMemory;
  } else {
    *tt = Event_TimerThread{};
  }
  int r = Pal_Thread_semaphoreInit(ctx, &tt->wake, 0, 1);
  Pal_Thread_doMutexLock(&ec->timers.mutex);
  ec->timers.thread = tt;
  // Timers registered before the start become visible to the kicker here, since publish does
  // nothing until the thread record is set.
  publish(ec, nowOf(ec));
  Pal_Thread_doMutexUnlock(&ec->timers.mutex);
  if (r == 0) r = Pal_Thread_create(ctx, &tt->thread, 3, timerThread, ec, "timerThread", 4096);
  if (r != 0) {
    // The record is detached before it is freed, so publish and the kicker see no timer thread and
    // a later start can try again.
    ec->timers.thread = nullptr;
    Pal_Mem_free(tt);
    return r;
  }
  // Registered last, once the thread that it wakes exists.
  Kelda_Timer_registerKickerFn(ctx, kicker);
  return 0;
}

// The order matters: the kicker goes first so that it sends no more wakes, then the thread is told
// to stop and joined, and only then are its semaphore and record released. Registered timers stay
// on the list, and a later start publishes them again.
int Event_stopTimer(Kelda_Context *ctx, Event_Context *ec) {
  if (ec == nullptr || ec->timers.thread == nullptr) return 0;
  Event_TimerThread *tt = ec->timers.thread;
  int r = 0;
  if (tt->thread != nullptr) {
    Kelda_Timer_deregisterKickerFn(ctx != nullptr ? ctx : ec->ctx);
    Pal_Thread_shutdown(tt->thread);
    r = Pal_Thread_join(tt->thread);
    tt->thread = nullptr;
  }
  Pal_Thread_semaphoreDestroy(&tt->wake);
  ec->timers.thread = nullptr;
  Pal_Mem_free(tt);
  return r;
}

// Reports what publish last stored, or 0 when there is no timer thread or no timer that is live
// and not suspended.
uint32_t Timer_Plat_getNextEventTime(Quarel_Context *core) {
  if (core == nullptr) return 0;
  Event_TimerThread *tt = threadRecord(core->keldaContext);
  if (tt == nullptr || !tt->nextDueSet) return 0;
  // 0 means "none" to the host: a timer due at engine time 0 is armed 1 ms late.
  return tt->nextDue != 0 ? tt->nextDue : 1;
}

unsigned Timer_Plat_threadPriority(Kelda_Context *ctx) {
  Event_TimerThread *tt = threadRecord(ctx);
  // Without a thread the answer is 3, the number Event_startTimer passes when it creates one.
  if (tt == nullptr || tt->thread == nullptr) return 3;
  return Pal_Thread_getPriority(tt->thread);
}

// Acts on the existing thread only; without one the value is not remembered for a later start.
void Timer_Plat_setThreadPriority(Kelda_Context *ctx, unsigned priority) {
  Event_TimerThread *tt = threadRecord(ctx);
  if (tt != nullptr && tt->thread != nullptr) Pal_Thread_setPriority(tt->thread, priority);
}
