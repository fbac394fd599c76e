/*
 * Keeps conductees in two lists, one sorted by due time for those waiting and one for those run in
 * the current frame. The thread alternates a wait in waitForDue with a pass through runFrame,
 * which takes due conductees off the waiting list, steps them and sorts them back by their new due
 * times. Calls from outside change the lists under listMutex and signal the semaphore when the
 * wait under way may be too long. Where both locks are needed, the component lock is taken before
 * listMutex.
 */
#include "ui/animation/conductor.h"

#include "libraries/platform/kelda_context.h"
#include "libraries/platform/error.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/platform/ui_hooks.h"
#include "libraries/strings/containers/intrusive_lists.h"
#include "ui/animation/animation_slot.h"
#include "ui/animation/animator.h"
#include "ui/animation/conductor_timer.h"
#include "ui/component/comp_lock.h"

namespace {

// A reschedule made during a frame cannot ask for exactly this delay, as it would read as no
// reschedule.
const int32_t NO_PENDING = 0x7FFFFFFD;
const int32_t DEFAULT_MIN_FRAME_TIME = 16;
const int32_t MAX_BACKLOG = 200;
const int32_t POLL_DELAY = 50;              // a time source standing still
const int32_t MAX_TIMER_DELAY = 1073731822; // longer waits need a wake-up
const int DEFAULT_PRIORITY = 1;
const unsigned STACK_SIZE = 8192;

// unlink picks the list head by this state, so it has to change with every move between lists.
enum { InNone = 0, InWaiting = 1, InRan = 2 };

// One registration, freed by whoever unlinks it for good: runFrame on Conductor_Remove,
// Conductor_deregister, the thread's stop loop or release. nextFrameTime counts only while
// framePaced is 1.
struct Conductee {
  // first and next cast a list node straight to a Conductee, so this must stay the first member.
  DblList_Node link; // first: in the waiting list or the ran list
  Conductor_StepFn step;
  Conductor_ShutdownFn shutdown;
  void *data;
  uint32_t lastRunTime;
  uint32_t dueTime;
  int32_t pendingDelay; // NO_PENDING: none
  int framePaced;
  uint32_t nextFrameTime;
  int where;
};

} // namespace

// listMutex guards both lists and the conductees in them, unlockedMutex the unlocked function and
// its data. The updates array has no mutex: runFrame walks it under the component lock, so changes
// to it belong under that lock too.
struct Conductor {
  Kelda_Context *ctx;
  Pal_Thread *thread;
  Pal_Thread_Semaphore wake;
  Pal_Thread_Mutex listMutex;
  ConductorTimer timer;
  DblList waiting; // by due time, earliest first
  DblList ran;     // run in the current frame
  Conductor_UpdateInterface *updates;
  int updateCount;
  int updateCapacity;
  Conductor_TimeFn timeFn;
  void *timeData;
  int32_t minFrameTime;
  Pal_Thread_Mutex unlockedMutex;
  Conductor_UpdateFn unlockedFn;
  void *unlockedData;
};

namespace {

// Orders times across the wrap of the 32-bit clock: diff(5, 0xFFFFFFFB) is 10, so 5 counts as
// later. Holds while the two times lie less than 2^31 ms apart.
inline int32_t diff(uint32_t a, uint32_t b) { return (int32_t)(a - b); }

Conductor *conductorOf(Kelda_Context *ctx) { return ctx != nullptr ? Animation_slot(ctx)->conductor : nullptr; }

uint32_t timeNow(Conductor *c) { return c->timeFn != nullptr ? c->timeFn(c->timeData) : Pal_ms_clock(); }

Conductee *first(DblList *list) { return (Conductee *)list->first; }
Conductee *next(Conductee *c) { return (Conductee *)c->link.next; }

Conductee *find(DblList *list, Conductor_StepFn step, void *data) {
  for (Conductee *c = first(list); c != nullptr; c = next(c))
    if (c->step == step && c->data == data) return c;
  return nullptr;
}

// Before the first conductee for which before(conductee) holds; at the end
// when there is none.
template <typename Pred> void insertBeforeFirst(DblList *list, Conductee *c, Pred before) {
  for (Conductee *o = first(list); o != nullptr; o = next(o)) {
    if (before(o)) {
      DblList_insertBefore(list, &c->link, &o->link);
      return;
    }
  }
  DblList_insertTail(list, &c->link);
}

void unlink(Conductor *c, Conductee *e) {
  DblList_remove(e->where == InRan ? &c->ran : &c->waiting, &e->link);
  e->where = InNone;
}

// The delay a step result asks for.
int32_t delayFor(Conductor *c, Conductee *e, int32_t result, uint32_t now) {
  if (result == Conductor_NextFrame) {
    int32_t frame = c->minFrameTime;
    // With a time source set, each frame is simply one frame time after the last run, with no
    // ideal clock to catch up with.
    if (c->timeFn != nullptr) return frame;
    if (!e->framePaced) {
      e->framePaced = 1;
      e->nextFrameTime = now + (uint32_t)frame;
      return frame;
    }
    // Steps on from the ideal time, not from now, so lateness does not add up. With 16 ms frames,
    // a first request at 1000 aims for 1016; if that run comes at 1019, the next aim is 1032 and
    // the delay 13.
    e->nextFrameTime += (uint32_t)frame;
    int32_t lag = diff(e->nextFrameTime, now);
    // Limits the catching up after a stall. An aim of 1048 at time 1300 lags by 252, so it moves
    // to 1100; the delays are then 0 until the aim passes the current time again.
    if (lag < -MAX_BACKLOG) {
      e->nextFrameTime = now - (uint32_t)MAX_BACKLOG;
      lag = -MAX_BACKLOG;
    }
    return lag > 0 ? lag : 0;
  }
  return result > Conductor_Forever ? Conductor_Forever : result;
}

// Runs every due conductee; called with both locks held, returns with them.
void runFrame(Conductor *c) {
  for (int i = 0; i < c->updateCount; i++) // the count may change under a call
    if (c->updates[i].before != nullptr) c->updates[i].before(c->updates[i].data);
  // Read once, so all conductees of a frame are given the same time.
  uint32_t now = timeNow(c);
  for (Conductee *e = first(&c->waiting); e != nullptr && diff(e->dueTime, now) <= 0;
       e = first(&c->waiting)) {
    // Leaves the waiting list before its step runs. A delay of 0 then cannot run it twice in one
    // frame, and Conductor_deregister, which searches only the waiting list, cannot free it while
    // it is still in use here.
    unlink(c, e);
    DblList_insertHead(&c->ran, &e->link);
    e->where = InRan;
    e->pendingDelay = NO_PENDING;
    // The step may itself register, deregister or reschedule conductees, which takes this mutex.
    // The component lock stays held.
    Pal_Thread_doMutexUnlock(&c->listMutex);
    int32_t result = e->step(e->data, e->lastRunTime, now);
    if (result == Conductor_Remove) {
      Pal_Thread_doMutexLock(&c->listMutex);
      unlink(c, e);
      Pal_Mem_free(e);
      continue;
    }
    Pal_Thread_allowYield(c->ctx);
    Pal_Thread_doMutexLock(&c->listMutex);
    int32_t delay = delayFor(c, e, result, now);
    e->lastRunTime = now;
    e->dueTime = now + (uint32_t)delay;
  }
  // Lets the after functions use the lists as well. The conductees just run are still in the ran
  // list, so a reschedule from an after function reaches them through pendingDelay.
  Pal_Thread_doMutexUnlock(&c->listMutex);
  // Going backwards, an after function that removes its own entry shifts only entries already
  // called.
  for (int i = c->updateCount - 1; i >= 0; i--)
    if (c->updates[i].after != nullptr) c->updates[i].after(c->updates[i].data);
  Pal_Thread_doMutexLock(&c->listMutex);
  while (Conductee *e = first(&c->ran)) {
    unlink(c, e);
    // A reschedule made during the frame wins over the step's own result and counts from this
    // frame's time: a step that returned 16 at 1000 but was rescheduled by 500 is due at 1500.
    // Frame pacing starts afresh.
    if (e->pendingDelay != NO_PENDING) {
      e->dueTime = e->lastRunTime + (uint32_t)e->pendingDelay;
      e->framePaced = 0;
      e->nextFrameTime = 0;
      e->pendingDelay = NO_PENDING;
    }
    uint32_t due = e->dueTime;
    // Goes behind those with an equal due time. As the ran list was filled from its head,
    // conductees that ran together and are due together come back in reverse order.
    insertBeforeFirst(&c->waiting, e, [due](Conductee *o) { return diff(o->dueTime, due) > 0; });
    e->where = InWaiting;
  }
}

// Waits until the head conductee (due at dueTime) is due, a registration
// or reschedule wakes the thread, or a shutdown is asked for (51).
int waitForDue(Conductor *c, bool any, uint32_t dueTime) {
  if (!any) return Pal_Thread_semaphoreWaitInterruptible(&c->wake);
  int32_t delta = diff(dueTime, timeNow(c));
  // Something is already due, so there is no wait. The shutdown test is still needed, or a
  // conductee that is always due would keep the thread from ever stopping.
  if (delta < 0 || (delta == 0 && c->timeFn == nullptr)) return Pal_Thread_testShutdown(c->ctx);
  // Only reached with a time source set: its clock may not have moved, so look again later instead
  // of spinning.
  if (delta == 0) delta = POLL_DELAY;
  // Set even when the timer is not resumed below, since it may still be running from an earlier
  // wait that a signal cut short.
  ConductorTimer_setDelay(&c->timer, delta);
  if (delta <= MAX_TIMER_DELAY) {
    int rc = ConductorTimer_resume(&c->timer);
    // Without a running timer nothing would end the wait at the due time, so the caller goes on to
    // a frame instead of sleeping.
    if (rc != 0) return rc; // straight to a frame
  }
  Pal_Thread_yield(c->ctx);
  return Pal_Thread_semaphoreWaitInterruptible(&c->wake);
}

void conductorThread(void *data) {
  Conductor *c = (Conductor *)data;
  Comp_lock(c->ctx);
  Pal_Thread_doMutexLock(&c->listMutex);
  for (;;) {
    Conductee *head = first(&c->waiting);
    // Copied under the lock: once it is released the head may be deregistered and freed, so
    // afterwards its pointer is only compared with null.
    uint32_t due = head != nullptr ? head->dueTime : 0;
    Pal_Thread_doMutexUnlock(&c->listMutex);
    Comp_unlock(c->ctx);

    Pal_Thread_doMutexLock(&c->unlockedMutex);
    if (c->unlockedFn != nullptr) c->unlockedFn(c->unlockedData);
    Pal_Thread_doMutexUnlock(&c->unlockedMutex);

    int rc = waitForDue(c, head != nullptr, due);
    // Only a shutdown ends the loop. After any other error a frame runs, which does no harm when
    // nothing is due.
    if (rc == Error_Shutdown) break;
    Error_signalOomIfOom(rc);

    Comp_lock(c->ctx);
    Pal_Thread_doMutexLock(&c->listMutex);
    runFrame(c);
  }
  // Stop: every conductee still registered hears of it once.
  Comp_lock(c->ctx);
  Pal_Thread_doMutexLock(&c->listMutex);
  // Only the waiting list needs emptying, since runFrame leaves the ran list empty. The head is
  // read anew each time because a shutdown function, called without listMutex, may change the
  // list.
  while (Conductee *e = first(&c->waiting)) {
    unlink(c, e);
    Pal_Thread_doMutexUnlock(&c->listMutex);
    if (e->shutdown != nullptr) e->shutdown(e->data);
    Pal_Thread_doMutexLock(&c->listMutex);
    Pal_Mem_free(e);
  }
  Pal_Thread_doMutexUnlock(&c->listMutex);
  Comp_unlock(c->ctx);
}

// "Quarel_minFrameTime" of the engine's settings, read once.
int32_t readMinFrameTime(Kelda_Context *ctx) {
  if (ctx == nullptr || ctx->properties == nullptr) return DEFAULT_MIN_FRAME_TIME;
  uint32_t ms = Pal_Properties_getInt(ctx, ctx->properties, "Quarel_minFrameTime",
                                      DEFAULT_MIN_FRAME_TIME);
  return ms > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)ms;
}

void wakeup(void *data) { Pal_Thread_semaphoreSignal(&((Conductor *)data)->wake); }

void freeList(DblList *list) {
  while (Conductee *e = first(list)) {
    DblList_remove(list, &e->link);
    Pal_Mem_free(e);
  }
}

void release(Conductor *c) {
  freeList(&c->waiting);
  freeList(&c->ran);
  Pal_Thread_semaphoreDestroy(&c->wake);
  Pal_Thread_doMutexDestroy(&c->listMutex);
  Pal_Thread_doMutexDestroy(&c->unlockedMutex);
  Pal_Mem_free(c->updates);
  Pal_Mem_free(c);
}

// What the engine's locking reaches through its context.
const Kelda_ConductorHooks ConductorHooks = {
    .registerConductee = Conductor_register,
    .deregisterConductee = Conductor_deregister,
    .reschedule = Conductor_reschedule,
    .registerUnlockedUpdateFn = Conductor_registerUnlockedUpdateFn,
    .deregisterUnlockedUpdateFn = Conductor_deregisterUnlockedUpdateFn,
    .getTime = Conductor_getTime,
    .applyProfile = Animation_Interpolate_applyProfile,
    .isRunningOnConductorThread = Conductor_isRunningOnConductorThread,
};

} // namespace

int Conductor_initialise(Kelda_Context *ctx) {
  if (ctx == nullptr || Animation_slot(ctx)->conductor != nullptr) return Error_BadArgument;
  Conductor *c = (Conductor *)Pal_Mem_calloc(1, sizeof *c);
  if (c == nullptr) return Error_OutOfMemory;
  c->ctx = ctx;
  int rc = Pal_Thread_semaphoreInit(ctx, &c->wake, 0, 1);
  if (rc == 0) rc = Pal_Thread_mutexInit(ctx, &c->listMutex);
  if (rc == 0) rc = Pal_Thread_mutexInit(ctx, &c->unlockedMutex);
  if (rc != 0) {
    Pal_Mem_free(c);
    return rc;
  }
  DblList_initialise(&c->waiting);
  DblList_initialise(&c->ran);
  c->minFrameTime = readMinFrameTime(ctx);
  // Created before the thread, which arms it as soon as it has something to wait for.
  rc = ConductorTimer_create(ctx, &c->timer, wakeup, c);
  if (rc == 0) {
    rc = Pal_Thread_create(ctx, &c->thread, DEFAULT_PRIORITY, conductorThread, c, "Conductor",
                           STACK_SIZE);
    if (rc != 0) ConductorTimer_destroy(&c->timer);
  }
  if (rc != 0) {
    release(c);
    return rc;
  }
  // The new thread first takes the component lock, which the caller holds, so no frame runs before
  // the context knows its Conductor.
  Animation_slot(ctx)->conductor = c;
  ctx->conductorHooks = &ConductorHooks;
  return 0;
}

void Conductor_finalise(Kelda_Context *ctx) {
  Conductor *c = conductorOf(ctx);
  if (c == nullptr) {
    if (ctx != nullptr) {
      Animation_slot(ctx)->conductor = nullptr;
      ctx->conductorHooks = nullptr;
    }
    return;
  }
  ConductorTimer_destroy(&c->timer);
  Comp_unlock(ctx); // the thread's stop sequence takes the component lock
  Conductor_stopConducting(ctx);
  Comp_lock(ctx);
  // Cleared only now, because Conductor_stopConducting finds the Conductor through this slot.
  Animation_slot(ctx)->conductor = nullptr;
  ctx->conductorHooks = nullptr;
  release(c);
}

void Conductor_stopConducting(Kelda_Context *ctx) {
  Conductor *c = conductorOf(ctx);
  // A null thread marks a stopped Conductor, so a second stop does nothing and Conductor_register
  // answers Error_Shutdown.
  if (c == nullptr || c->thread == nullptr) return;
  Pal_Thread_shutdown(c->thread);
  Error_signalOomIfOom(Pal_Thread_join(c->thread));
  c->thread = nullptr;
}

int Conductor_register(Kelda_Context *ctx, Conductor_StepFn step, Conductor_ShutdownFn shutdown,
                       void *data) {
  Conductor *c = conductorOf(ctx);
  if (c == nullptr) return Error_BadArgument;
  if (c->thread == nullptr) return Error_Shutdown;
  Pal_Thread_doMutexLock(&c->listMutex);
  if (find(&c->waiting, step, data) != nullptr || find(&c->ran, step, data) != nullptr) {
    Pal_Thread_doMutexUnlock(&c->listMutex);
    return 0;
  }
  Conductee *e = (Conductee *)Pal_Mem_calloc(1, sizeof *e);
  if (e == nullptr) {
    Pal_Thread_doMutexUnlock(&c->listMutex);
    return Error_OutOfMemory;
  }
  uint32_t now = timeNow(c);
  e->step = step;
  e->shutdown = shutdown;
  e->data = data;
  // Until the first run, a reschedule counts from the time of registration.
  e->lastRunTime = now;
  e->dueTime = now;
  e->pendingDelay = NO_PENDING;
  // After the overdue ones, before those due now or later.
  insertBeforeFirst(&c->waiting, e, [now](Conductee *o) { return diff(o->dueTime, now) >= 0; });
  e->where = InWaiting;
  Pal_Thread_doMutexUnlock(&c->listMutex);
  Pal_Thread_semaphoreSignal(&c->wake);
  return 0;
}

int Conductor_deregister(Kelda_Context *ctx, Conductor_StepFn step, void *data) {
  Conductor *c = conductorOf(ctx);
  if (c == nullptr || c->thread == nullptr) return 0;
  Pal_Thread_doMutexLock(&c->listMutex);
  Conductee *e = find(&c->waiting, step, data);
  if (e != nullptr) {
    unlink(c, e);
    Pal_Mem_free(e);
  }
  Pal_Thread_doMutexUnlock(&c->listMutex);
  return e != nullptr ? 1 : 0;
}

int Conductor_reschedule(Kelda_Context *ctx, Conductor_StepFn step, void *data, int32_t delay) {
  Conductor *c = conductorOf(ctx);
  if (c == nullptr) return 0;
  Pal_Thread_doMutexLock(&c->listMutex);
  bool wake = false;
  Conductee *e = find(&c->waiting, step, data);
  if (e != nullptr) {
    uint32_t old = e->dueTime;
    uint32_t due = e->lastRunTime + (uint32_t)delay;
    e->dueTime = due;
    e->framePaced = 0;
    e->nextFrameTime = 0;
    DblList_remove(&c->waiting, &e->link);
    insertBeforeFirst(&c->waiting, e, [due](Conductee *o) { return diff(o->dueTime, due) >= 0; });
    // Only an earlier due time needs a signal. For a later one the thread wakes at the old time,
    // finds nothing due and waits again.
    wake = diff(due, old) < 0;
  } else if ((e = find(&c->ran, step, data)) != nullptr) {
    // No signal needed: the frame under way applies this before the thread waits again.
    e->pendingDelay = delay;
  }
  Pal_Thread_doMutexUnlock(&c->listMutex);
  if (wake) Pal_Thread_semaphoreSignal(&c->wake);
  return e != nullptr ? 1 : 0;
}

int Conductor_scheduled(Kelda_Context *ctx) {
  Conductor *c = conductorOf(ctx);
  if (c == nullptr) return 0;
  // The delay a conductee last asked for (or a reschedule set) tells
  // whether it waits for a time or for a reschedule.
  auto scheduled = [](const Conductee *e) {
    int32_t delay = e->pendingDelay != NO_PENDING ? e->pendingDelay : diff(e->dueTime, e->lastRunTime);
    return delay < Conductor_Forever;
  };
  int count = 0;
  Pal_Thread_doMutexLock(&c->listMutex);
  DblList *lists[] = {&c->waiting, &c->ran};
  for (DblList *list : lists)
    for (Conductee *e = first(list); e != nullptr; e = next(e)) count += scheduled(e);
  Pal_Thread_doMutexUnlock(&c->listMutex);
  return count;
}

uint32_t Conductor_getTime(Kelda_Context *ctx) {
  Conductor *c = conductorOf(ctx);
  return c != nullptr ? timeNow(c) : 0;
}

int Conductor_setTimeSource(Kelda_Context *ctx, Conductor_TimeFn fn, void *data) {
  Conductor *c = conductorOf(ctx);
  if (c == nullptr) return Error_MissingArgument;
  c->timeFn = fn;
  c->timeData = fn != nullptr ? data : nullptr;
  return 0;
}

int Conductor_registerUpdateInterface(Kelda_Context *ctx, const Conductor_UpdateInterface *ui) {
  if (ctx == nullptr || ui == nullptr) return Error_BadArgument;
  Conductor *c = conductorOf(ctx);
  if (c == nullptr) return 0;
  if (c->updateCount == c->updateCapacity) {
    int capacity = c->updateCapacity == 0 ? 2 : c->updateCapacity * 2;
    void *grown = Pal_Mem_realloc(c->updates, (size_t)capacity * sizeof *c->updates);
    if (grown == nullptr) return Error_OutOfMemory;
    c->updates = (Conductor_UpdateInterface *)grown;
    c->updateCapacity = capacity;
  }
  c->updates[c->updateCount++] = *ui;
  return 0;
}

void Conductor_deregisterUpdateInterface(Kelda_Context *ctx, const Conductor_UpdateInterface *ui) {
  Conductor *c = conductorOf(ctx);
  if (c == nullptr || ui == nullptr) return;
  for (int i = c->updateCount - 1; i >= 0; i--) {
    Conductor_UpdateInterface *u = &c->updates[i];
    if (u->before == ui->before && u->after == ui->after && u->data == ui->data) {
      for (int j = i + 1; j < c->updateCount; j++) c->updates[j - 1] = c->updates[j];
      c->updateCount--;
      return;
    }
  }
}

int Conductor_registerUnlockedUpdateFn(Kelda_Context *ctx, Conductor_UpdateFn fn, void *data) {
  Conductor *c = conductorOf(ctx);
  if (c == nullptr) return 0;
  Pal_Thread_doMutexLock(&c->unlockedMutex);
  c->unlockedFn = fn;
  c->unlockedData = data;
  Pal_Thread_doMutexUnlock(&c->unlockedMutex);
  return 0;
}

void Conductor_deregisterUnlockedUpdateFn(Kelda_Context *ctx, Conductor_UpdateFn fn, void *data) {
  Conductor *c = conductorOf(ctx);
  if (c == nullptr) return;
  // The thread holds this mutex while it calls the function, so once this returns no call is in
  // progress.
  Pal_Thread_doMutexLock(&c->unlockedMutex);
  if (c->unlockedFn == fn && c->unlockedData == data) {
    c->unlockedFn = nullptr;
    c->unlockedData = nullptr;
  }
  Pal_Thread_doMutexUnlock(&c->unlockedMutex);
}

int Conductor_isRunningOnConductorThread(Kelda_Context *ctx) {
  Conductor *c = conductorOf(ctx);
  return c != nullptr && c->thread != nullptr && Pal_Thread_self(ctx) == c->thread ? 1 : 0;
}

void Conductor_setThreadPriority(Kelda_Context *ctx, unsigned priority) {
  Conductor *c = conductorOf(ctx);
  if (c != nullptr && c->thread != nullptr) Pal_Thread_setPriority(c->thread, priority);
}

void Conductor_lock(Kelda_Context *ctx) {
  if (conductorOf(ctx) != nullptr) Comp_lock(ctx);
}

void Conductor_unlock(Kelda_Context *ctx) {
  if (conductorOf(ctx) != nullptr) Comp_unlock(ctx);
}
