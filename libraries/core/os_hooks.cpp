// The door, the core's creation and tear-down, scheduling by the host
// timer, queueing, reports, context items and shut-down. Contracts are in
// os_hooks.h.
#include "libraries/core/os_hooks.h"

#include "libraries/core/core_slot.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/core/key_handler.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/error.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/event/event_cblist.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/memory/heap_plat.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/kelda_seams.h"
#include "libraries/platform/runtime/pal_setjmp.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/platform/event/shutdown.h"
#include "libraries/strings/containers/redblack.h"
#include "libraries/platform/ui_hooks.h"

static Kelda_Context *engineOf(Quarel_Context *core) {
  return core != nullptr ? core->keldaContext : nullptr;
}

// Tells whether the caller already runs under the scheduler. If so, queueing yields to the core
// thread and the abort landing place is left alone; otherwise a scheduler run has to be started or
// requested.
static int inScheduler(Quarel_Context *core) {
  return core != nullptr && core->keldaContext != nullptr &&
         Pal_Thread_isInScheduler(core->keldaContext);
}

static uint32_t upTime(Quarel_Context *core) { return Kelda_Timer_getUpTimeNoKick(core); }

/* ---- scheduling by the host timer ----------------------------------------------- */

int OsHooks_timerRequest(Quarel_Context *core, unsigned long *reference, int ms) {
  OsHooks_State *h = Core_hostSlot(core)->hooks;
  // One host timer is outstanding at a time. If the host will not cancel the old one, its answer
  // is returned and the old timer stays recorded as pending.
  if (h->timerPending) {
    int cancelled = AlienTimer_cancel(core->alienContext, reference);
    if (cancelled != 1) return cancelled;
    h->timerPending = 0;
  }
  Kelda_Context *ctx = engineOf(core);
  // With the deterministic clock the thread layer gets the real delay and the host timer is only a
  // short kick: a request for 500 ms passes 500 to Pal_Thread_timerRequest and 1 to the host. A
  // request for 0 stays 0.
  if (ctx != nullptr && ctx->deterministicClock == 1) {
    Pal_Thread_timerRequest(core, ms);
    if (ms != 0) ms = 1;
  }
  int result = AlienTimer_request(core->alienContext, reference, (unsigned long)ms);
  h->timerPending = 1;
  core->nextDelay = ms;
  return result;
}

// Arms the host's timer; a timer the host could not post leaves the threads
// waiting for the next event, so the failure is said.
static void armTimer(Quarel_Context *core, unsigned long *reference, int ms) {
  if (OsHooks_timerRequest(core, reference, ms) != 1)
    Pal_Debug_report("OsHooks: the host's timer for %d ms could not be set\n", ms);
}

static void armRunPeriod(Quarel_Context *core) { armTimer(core, &Core_hostSlot(core)->hooks->timerReference, core->runPeriod); }

// Makes sure that a host timer will soon bring the core back to run its threads, without arming a
// new one for each queued event.
void OsHooks_requestNewSchedulerRun(Quarel_Context *core) {
  if (core == nullptr || Core_hostSlot(core)->hooks == nullptr) return;
  OsHooks_State *h = Core_hostSlot(core)->hooks;
  switch (core->runState) {
    case OsHooks_RunState_TimerWait:
      // The awaited timer may lie far ahead, so it is replaced by one a run period away. A pending
      // timer that cannot be cancelled is left to fire, and the state stays TimerWait.
      if (AlienTimer_cancel(core->alienContext, &h->timerReference) == 1)
        h->timerPending = 0;
      else if (h->timerPending)
        return;
      [[fallthrough]];
    case OsHooks_RunState_Idle:
      core->runState = OsHooks_RunState_Busy;
      h->lastRunRequest = upTime(core);
      armRunPeriod(core);
      return;
    case OsHooks_RunState_Busy:
    case OsHooks_RunState_Runnable: {
      uint32_t now = upTime(core);
      // A run is already under way in these states, so requests close to the last one are dropped.
      // With a run period of 20, a request after 60 ms is dropped and one after 61 ms arms the
      // timer again. The unsigned difference stays right when the up-time wraps.
      if ((uint32_t)(now - h->lastRunRequest) <= 3u * (uint32_t)core->runPeriod) return;
      h->lastRunRequest = now;
      armRunPeriod(core);
      return;
    }
    default:
      return;
  }
}

// Queued by OsHooks_runScheduler when threads become runnable again, so the listeners are told
// from the event queue and not from inside the scheduler run.
static void schedulerRestarted(Quarel_Context *core, void *) {
  Kelda_Context *ctx = engineOf(core);
  if (ctx != nullptr && ctx->events != nullptr)
    Error_signalOomIfOom(Event_dispatchSchedulerRestarted(ctx->events));
}

// Runs the threads once, then deals with what they left behind: a recorded out-of-memory
// condition, and a change between having runnable threads and having none. The result is nonzero
// while threads are still runnable, and timerExpiry picks the next delay from it.
int OsHooks_runScheduler(Quarel_Context *core) {
  if (core == nullptr || Core_hostSlot(core)->hooks == nullptr) return 0;
  OsHooks_State *h = Core_hostSlot(core)->hooks;
  int runnable = Pal_Thread_runScheduler(core);
  if (Error_readIgnoreErrOom()) {
    AlienError_error(core->alienContext, QuarelError_OutOfMemory, nullptr);
    core->outOfMemoryReported = 1;
    // The host has been told above; a queue too full for the event loses
    // only the engine's own notice of it.
    (void)OsHooks_queueOutOfMemoryEvent(core);
  } else {
    core->outOfMemoryReported = 0;
  }
  // Only a change is announced. Results of 1, 1, 0, 0, 1 give one "no runnable threads" at the
  // third run and one restart event at the fifth. createHooks sets lastRunnable to 1, so a first
  // run that returns 1 announces nothing.
  if (runnable != h->lastRunnable) {
    Kelda_Context *ctx = engineOf(core);
    if (runnable) {
      if (OsHooks_queueCustomEventNoReschedule(core, schedulerRestarted, nullptr, nullptr) == 1)
        Error_setIgnoreErrOom();
    } else if (ctx != nullptr && ctx->events != nullptr) {
      Error_signalOomIfOom(Event_dispatchNoRunnableThreads(ctx->events));
    }
    h->lastRunnable = runnable;
  }
  return runnable;
}

// Answers the host's timer: runs the threads if there is reason to, then chooses the run state and
// the next timer from what they left. The result is 1 for a stale timer as well, as there is
// nothing for the host to retry.
static int timerExpiry(Quarel_Context *core, unsigned long reference) {
  OsHooks_State *h = Core_hostSlot(core)->hooks;
  if (reference != h->timerReference) return 1; // a stale timer
  h->timerPending = 0;
  // The clock is refreshed first, because the test below compares the next event time with the
  // cached up-time.
  Kelda_Timer_updateSystemTime(core);
  core->cachedUpTime = core->systemTime;
  uint32_t next = Timer_Plat_getNextEventTime(core);
  int runnable;
  // A timer that came early while only a timed event was awaited need not run the threads; it is
  // just armed again. The signed difference holds across a wrap: next 0x00000005 against now
  // 0xFFFFFFFB gives 10, still ahead. A next of 0 means that no timed event is set.
  if (core->runState == OsHooks_RunState_TimerWait && next != 0 &&
      (int32_t)(next - core->cachedUpTime) > 0)
    runnable = 0;
  else
    runnable = OsHooks_runScheduler(core);
  // Read again, since the threads that just ran may have added or removed timed events.
  next = Timer_Plat_getNextEventTime(core);
  int delay;
  if (!runnable && next == 0) {
    // Nothing is runnable and nothing is timed, so no host timer is armed at all. The core sleeps
    // until OsHooks_requestNewSchedulerRun finds it Idle and arms one.
    core->runState = OsHooks_RunState_Idle;
    delay = -1;
  } else if (!runnable) {
    core->runState = OsHooks_RunState_TimerWait;
    delay = (int32_t)(next - upTime(core));
    // The event may have come due since it was looked up: next 1000 against an up-time of 1005
    // gives -5. Such a delay becomes one run period; a -1 left as it is would be taken below for
    // "no timer".
    if (delay <= 0) delay = core->runPeriod;
  } else {
    // Both states keep the timer at the run period, and OsHooks_requestNewSchedulerRun treats them
    // alike.
    core->runState = next == 0 ? OsHooks_RunState_Runnable : OsHooks_RunState_Busy;
    delay = core->runPeriod;
  }
  if (delay < -1) delay = core->runPeriod;
  if (delay == -1)
    core->nextDelay = -1;
  else
    armTimer(core, &h->timerReference, delay);
  return 1;
}

/* ---- creation and tear-down ------------------------------------------------------- */

static void sendHostInitFailed(Alien_Context *host, int reason) {
  // Used when there is no core yet, so the report goes straight to the host without targets or
  // callbacks.
  int word = reason;
  AlienEvent_information(host, AlienInformation_InitFailed, &word);
}

Kelda_Context *Kelda_newContext(void) {
  return (Kelda_Context *)Pal_Mem_calloc(1, sizeof(Kelda_Context));
}

// Sets up the heap and the bare core, then the engine context. Null means that the heap failed; a
// core whose keldaContext is null means that only the context could not be allocated, and the
// caller must still tear that core down.
Quarel_Context *OsHooks_coldStartCore(Alien_Context *host, int flags) {
  Quarel_Context *core = Heap_Plat_coldInitialise();
  if (core == nullptr) return nullptr;
  core->outOfMemoryReported = 0;
  core->alienContext = host;
  // Unset until the host gives its regional settings, which it may do as
  // soon as it is handed the context.
  core->dstOffsetMinutes = 0;
  core->utcDifference = INT32_MIN;
  AlienEvent_setQuarelContext(host, core);
  ColdInitialise();
  if (flags & 1) Heap_useExpandingHeap(1);
  Kelda_Context *ctx = Kelda_newContext();
  if (ctx == nullptr) return core; // the caller sees no engine context
  core->keldaContext = ctx;
  ctx->core = core;
  // Behaviour 0 with argument 1 is the pair for which KeyHandler_generateSoftEvents makes up
  // releases.
  core->keyBehaviour = 0;
  core->keyBehaviourArgument = 1;
  return core;
}

// Compares instead of subtracting, so item numbers far apart cannot overflow: INT_MIN against 1
// still gives -1.
static int itemCompare(const void *a, const void *b) {
  int x = *(const int *)a, y = *(const int *)b;
  return x < y ? -1 : x > y ? 1 : 0;
}

// Frees a finished record as well as one that createHooks gave up on half-way, whose later parts
// are still null from the calloc.
static void destroyHooks(OsHooks_State *h) {
  if (h == nullptr) return;
  AppEvent_queueDestroy(h->queue);
  if (h->contextItems != nullptr) RedBlack_destroyTree(h->contextItems);
  Event_CbList_destroy(&h->callbacks);
  Event_TargetList_destroy(&h->infoTargets);
  for (OsHooks_ResolveNode *n = h->resolveBeforeShutdown, *next; n != nullptr; n = next) {
    next = n->next;
    Pal_Mem_free(n);
  }
  Pal_Mem_free(h);
}

// Builds the whole record before storing it in the host slot. The other functions here take a null
// hooks pointer to mean "not started", so they do not meet a half-built record.
static int createHooks(Quarel_Context *core) {
  Kelda_Context *ctx = engineOf(core);
  OsHooks_State *h = (OsHooks_State *)Pal_Mem_calloc(1, sizeof *h);
  if (h == nullptr) return Error_OutOfMemory;
  h->lastRunnable = 1;
  h->timerReference = 0x12345678;
  AppEvent shutdownEvent;
  memset(&shutdownEvent, 0, sizeof shutdownEvent);
  shutdownEvent.e.code = AppEvent_Host_ShutDown;
  shutdownEvent.e.core = core;
  int err = Event_CbList_create(&h->callbacks);
  if (err == 0) err = Event_TargetList_create(&h->infoTargets);
  if (err == 0) err = RedBlack_createTree(itemCompare, nullptr, Pal_Mem_free, 0, ctx, &h->contextItems);
  if (err == 0) err = AppEvent_queueCreate(ctx, &h->queue, &shutdownEvent);
  if (err == 0) {
    core->shutdownList = Shutdown_initialise(ctx);
    if (core->shutdownList == nullptr) err = Error_OutOfMemory;
  }
  if (err != 0) {
    destroyHooks(h);
    Error_signalOomIfOom(err);
    return err;
  }
  Core_hostSlot(core)->hooks = h;
  return 0;
}

// Starts the core in stages: heap and context, soft threads, then the hooks record. The first
// stage that fails sets the reason, and the later ones are not tried.
Quarel_Context *OsHooks_initialiseCore(Alien_Context *host, Pal_ThreadModel_Initialiser threadModel,
                                       int flags) {
  // Flags may only be 0 or 1. Any other value is refused before anything is allocated, and without
  // a report to the host.
  if (flags > 1 || flags < 0) return nullptr;
  Quarel_Context *core = OsHooks_coldStartCore(host, flags);
  if (core == nullptr) {
    sendHostInitFailed(host, OsHooks_InitFailed_Heap);
    return nullptr;
  }
  int reason = 0;
  if (core->keldaContext == nullptr)
    reason = OsHooks_InitFailed_Context;
  else if (Pal_Thread_initialiseSoftThreads(core, threadModel) != 0)
    reason = OsHooks_InitFailed_Threads;
  else if (createHooks(core) != 0)
    reason = OsHooks_InitFailed_Records;
  if (reason != 0) {
    // The report must precede the tear-down, which ends the core's use. The hooks record is not in
    // place after any of these failures, so it goes directly to the host.
    OsHooks_sendInitFailed(core, reason);
    QuarelAppShutdownEvent_handler(core);
    return nullptr;
  }
  core->runPeriod = 20;
  return core;
}

int OsHooks_initialiseProduct(Quarel_Context *core, const OsHooks_HostEvent *startEvent) {
  // The start event carries the product's entry in data[2]. A result of 0, also given for a null
  // entry, means the product did not start; startEngine then tears the core down.
  core->productEntry = (OsHooks_ProductEntry)startEvent->data[2];
  if (core->productEntry == nullptr) return 0;
  int result = core->productEntry(core, (void *)startEvent);
  if (result != 0) {
    core->productData = (void *)(intptr_t)result;
    core->runPeriod = 20;
    // In the Runnable state the first timer expiry goes straight to the scheduler, which gives the
    // product's threads their first run.
    core->runState = OsHooks_RunState_Runnable;
    armTimer(core, &Core_hostSlot(core)->hooks->timerReference, 20);
  }
  return result;
}

// Reports before tearing down. The hooks record exists by now, so registered callbacks can hear of
// the failure as well as the host.
void OsHooks_finaliseCore(Quarel_Context *core) {
  OsHooks_sendInitFailed(core, OsHooks_InitFailed_Product);
  QuarelAppShutdownEvent_handler(core);
}

// Tears the core down, and also serves a start that failed part of the way. The order matters:
// shut-down callbacks run while the hooks, threads and engine context still exist, and the heap
// goes last because the earlier steps still free memory. The core must not be used afterwards.
void QuarelAppShutdownEvent_handler(Quarel_Context *core) {
  if (core == nullptr) return;
  // Kept aside because the final call, made after the heap is gone, still needs it.
  Alien_Context *host = core->alienContext;
  if (core->shutdownList != nullptr) {
    Shutdown_runCallbacks(core->shutdownList);
    Shutdown_finalise(&core->shutdownList);
  }
  destroyHooks(Core_hostSlot(core)->hooks);
  Core_hostSlot(core)->hooks = nullptr;
  // After an abort the host has already destroyed every backing thread;
  // the scheduler's records go with the heap.
  if (!core->externalThreads && !core->aborted && core->scheduler != nullptr)
    Pal_Thread_finaliseSoftThreads(core);
  Kelda_Seams_destroyAll(core->keldaContext);
  Pal_Mem_free(core->keldaContext);
  core->keldaContext = nullptr;
  Heap_finalise();
  AlienEvent_setQuarelContext(host, nullptr);
}

// The table is copied, so the caller need not keep it. With a null argument nothing is registered,
// and the result is still 0.
int OsHooks_registerHandlers(Quarel_Context *core, const OsHooks_Handlers *table) {
  if (core != nullptr && Core_hostSlot(core)->hooks != nullptr && table != nullptr) Core_hostSlot(core)->hooks->handlers = *table;
  return 0;
}

/* ---- the door ---------------------------------------------------------------------- */

static int startEngine(const OsHooks_HostEvent *event) {
  // The start event's words are the host context in data[0], the product entry in data[2], the
  // thread model in data[3] and the flags in data[4].
  Quarel_Context *core = OsHooks_initialiseCore((Alien_Context *)event->data[0],
                                                (Pal_ThreadModel_Initialiser)event->data[3],
                                                (int)event->data[4]);
  if (core == nullptr) return 0;
  // An abort while the product starts jumps back to here. The core pointer is not changed after
  // this point, so it still holds its value after the jump. The host gets 0, as for any failed
  // start.
  if (Pal_setjmp(core->abortJump) != 0) {
    OsHooks_abortHandler(core);
    return 0;
  }
  int result = OsHooks_initialiseProduct(core, event);
  if (result == 0) OsHooks_finaliseCore(core);
  return result;
}

// Both a full and a shut queue give 0, which tells the host that the key was not taken. A press
// merged into an earlier one counts as taken.
static int queueHostKey(Quarel_Context *core, const AppEvent *event) {
  if (AppEvent_enqueueAtTail(Core_hostSlot(core)->hooks->queue, event) != 1) return 0;
  OsHooks_requestNewSchedulerRun(core);
  return 1;
}

// Routes one host event. Of these events only a completed shut-down sets *gone, and after that
// neither the core nor its hooks may be touched, since both have been torn down.
static int dispatchHostEvent(Quarel_Context *core, const AppEvent *event, int *gone) {
  OsHooks_State *h = Core_hostSlot(core)->hooks;
  switch (event->e.code) {
    case AppEvent_Host_RunScheduler:
      OsHooks_runScheduler(core);
      return 1;
    case AppEvent_Host_KeyRelease:
      // Marked before the release is queued: from now on the repeat timer adds no more presses,
      // even if the core takes a while to reach the release.
      KeyHandler_setKeyReleasePending(engineOf(core));
      return queueHostKey(core, event);
    case AppEvent_Host_KeyPress:
      return queueHostKey(core, event);
    case AppEvent_Host_TimerExpiry:
      return timerExpiry(core, (unsigned long)event->e.data[0]);
    case AppEvent_Host_Stop:
      Pal_Debug_puts("Stop event: unsupported\n");
      return 0;
    case AppEvent_Host_ShutDown:
      *gone = OsHooks_shutdownHandler(core);
      return *gone;
    case AppEvent_Host_Hide:
      // Hiding calls the handler directly, ahead of whatever is still queued.
      if (h->handlers.hide != nullptr) h->handlers.hide(core, 0, 0, 0, 0, 0);
      return 1;
    case AppEvent_Host_Expose:
      // An expose goes in front of all waiting events and the scheduler runs at once, so
      // repainting does not wait for the next timer.
      if (AppEvent_enqueueAtHead(h->queue, event) != 1) return 0;
      OsHooks_runScheduler(core);
      return 1;
    default:
      Pal_Debug_puts("unrecognised event\n");
      return 0;
  }
}

// A refused shut-down leaves the engine running as it was before the host
// asked (QevCore_shutDown raised the flag on its way in).
static void refusedShutdown(Quarel_Context *core) {
  if (core->keldaContext != nullptr) Core_slot(core->keldaContext)->shutdownStarted = 0;
}

int OsHooks_appEventSend(const OsHooks_HostEvent *event) {
  if (event == nullptr) return 0;
  // Start is the one event that arrives without a core, so it is handled before the core is
  // checked.
  if (event->code == AppEvent_Host_Start) return startEngine(event);
  Quarel_Context *core = event->core;
  if (core == nullptr || Core_hostSlot(core)->hooks == nullptr) return 0;
  // An abort in the code run below lands here. Inside the scheduler an outer entry has already set
  // the landing place; replacing it would leave a jump into a frame that has returned.
  if (!inScheduler(core) && Pal_setjmp(core->abortJump) != 0) {
    OsHooks_abortHandler(core);
    return 0;
  }
  OsHooks_State *h = Core_hostSlot(core)->hooks;
  // Catches a nested call as well as one from a second thread. Nothing is done with the event, and
  // the result is 0.
  if (h->inEventSend) {
    AlienDebug_output("SERIOUS ERROR, QuarelApp_eventSend called from 2 threads\n");
    if (event->code == AppEvent_Host_ShutDown) refusedShutdown(core);
    return 0;
  }
  h->inEventSend = 1;
  AppEvent local;
  memset(&local, 0, sizeof local);
  local.e.code = event->code;
  local.e.core = core;
  // A host event brings five words; the other five of the record stay zero from the memset.
  for (int i = 0; i < 5; i++) local.e.data[i] = event->data[i];
  int gone = 0;
  int result = dispatchHostEvent(core, &local, &gone);
  // After a completed shut-down h points to freed memory, so the flag is cleared only while the
  // core still exists.
  if (!gone) h->inEventSend = 0;
  if (!gone && local.e.code == AppEvent_Host_ShutDown) refusedShutdown(core);
  return result;
}

/* ---- queueing -------------------------------------------------------------------------- */

int OsHooks_eventSend(OsHooks_CoreEvent *coreEvent, AppEvent_DestroyFn destroy, int flags) {
  if (coreEvent == nullptr) return 0;
  Quarel_Context *core = coreEvent->core;
  if (core == nullptr || Core_hostSlot(core)->hooks == nullptr) {
    if (destroy != nullptr) destroy(coreEvent);
    return 0;
  }
  Kelda_Context *ctx = engineOf(core);
  int inside = inScheduler(core);
  if (!inside && Pal_setjmp(core->abortJump) != 0) {
    OsHooks_abortHandler(core);
    return 0;
  }
  AppEvent event;
  event.kind = 1;
  event.destroy = destroy;
  event.e = *coreEvent;
  AppEvent_Queue *q = Core_hostSlot(core)->hooks->queue;
  int blocked = 0, result;
  // Flag 1 puts the event at the head of the queue. Flag 2 keeps the calling thread running:
  // rescheduling is blocked around the insertion and the yield below is left out. A head event
  // from outside the scheduler has no thread to hold, so it skips the block.
  if ((flags & 1) && !inside) {
    result = AppEvent_enqueueAtHead(q, &event);
  } else {
    if (flags & 2) {
      Pal_Thread_blockReschedules(ctx, 1);
      blocked = 1;
    }
    result = (flags & 1) ? AppEvent_enqueueAtHead(q, &event) : AppEvent_enqueueAtTail(q, &event);
  }
  if (result == 1) {
    // Inside the scheduler a yield lets the core thread take the event. From outside, a head event
    // runs the scheduler at once, while a tail event only makes sure that a timer will.
    if (inside) {
      if (!(flags & 2)) Pal_Thread_yield(ctx);
    } else if (flags & 1) {
      OsHooks_runScheduler(core);
    } else {
      OsHooks_requestNewSchedulerRun(core);
    }
  }
  if (blocked) Pal_Thread_blockReschedules(ctx, 0);
  // Results 0 and 2 mean that the queue did not take the event, so it is destroyed here and the
  // caller must not free it again. After 1 or 3 the queue has dealt with it.
  if (result != 1 && result != 3) {
    if (destroy != nullptr) destroy(coreEvent);
    return 0;
  }
  return 1;
}

int OsHooks_queueInternalEvent(Quarel_Context *core, const AppEvent *event) {
  if (core == nullptr || Core_hostSlot(core)->hooks == nullptr || event == nullptr) return 1;
  int result = AppEvent_enqueueAtTail(Core_hostSlot(core)->hooks->queue, event);
  if (result == 1) {
    if (inScheduler(core))
      Pal_Thread_yield(engineOf(core));
    else
      OsHooks_requestNewSchedulerRun(core);
    return 0;
  }
  // On a failure the event stays the caller's and its destroy function is not called, unlike in
  // OsHooks_eventSend. No room gives 1, the out-of-memory code, which is why callers here answer a
  // 1 with Error_setIgnoreErrOom.
  return result == 2 ? Error_Shutdown : 1;
}

static AppEvent internalEvent(Quarel_Context *core, int code, AppEvent_DestroyFn destroy) {
  AppEvent e;
  memset(&e, 0, sizeof e);
  e.kind = 1;
  e.destroy = destroy;
  e.e.code = code;
  e.e.core = core;
  return e;
}

// OsHooks_queueInternalEvent yields after a successful insertion. The block around it keeps the
// calling thread in control until this returns.
static int queueBlocked(Quarel_Context *core, const AppEvent *event) {
  Kelda_Context *ctx = engineOf(core);
  if (ctx != nullptr) Pal_Thread_blockReschedules(ctx, 1);
  int result = OsHooks_queueInternalEvent(core, event);
  if (ctx != nullptr) Pal_Thread_blockReschedules(ctx, 0);
  return result;
}

// Fixes the word layout of custom events: function, argument, then the component lock flag, which
// the CompLock variants set to 1.
static AppEvent customEvent(Quarel_Context *core, OsHooks_CustomFn fn, void *arg,
                            AppEvent_DestroyFn destroy, int lock) {
  AppEvent e = internalEvent(core, AppEvent_Custom, destroy);
  e.e.data[0] = (intptr_t)fn;
  e.e.data[1] = (intptr_t)arg;
  e.e.data[2] = lock;
  return e;
}

int OsHooks_queueCustomEvent(Quarel_Context *core, OsHooks_CustomFn fn, void *arg,
                             AppEvent_DestroyFn destroy) {
  AppEvent e = customEvent(core, fn, arg, destroy, 0);
  return OsHooks_queueInternalEvent(core, &e);
}

int OsHooks_queueCustomEventCompLock(Quarel_Context *core, OsHooks_CustomFn fn, void *arg,
                                     AppEvent_DestroyFn destroy) {
  AppEvent e = customEvent(core, fn, arg, destroy, 1);
  return OsHooks_queueInternalEvent(core, &e);
}

int OsHooks_queueCustomEventNoReschedule(Quarel_Context *core, OsHooks_CustomFn fn, void *arg,
                                         AppEvent_DestroyFn destroy) {
  AppEvent e = customEvent(core, fn, arg, destroy, 0);
  return queueBlocked(core, &e);
}

int OsHooks_queueCustomEventNoRescheduleCompLock(Quarel_Context *core, OsHooks_CustomFn fn,
                                                 void *arg, AppEvent_DestroyFn destroy) {
  AppEvent e = customEvent(core, fn, arg, destroy, 1);
  return queueBlocked(core, &e);
}

int OsHooks_blockingQueueCustomEvent(Quarel_Context *core, OsHooks_CustomFn fn, void *arg,
                                     AppEvent_DestroyFn destroy) {
  // A full queue is tried again after a yield, in which the core thread can take events out. A
  // refused attempt leaves arg untouched and still the caller's, so the event can be built afresh
  // on each pass.
  for (;;) {
    int result = OsHooks_queueCustomEvent(core, fn, arg, destroy);
    // Outside the scheduler nothing can drain the queue while we wait.
    if (result == 0 || result == Error_Shutdown || !inScheduler(core)) return result;
    Pal_Thread_yield(engineOf(core));
  }
}

static int queueHq(Quarel_Context *core, OsHooks_CustomFn fn, void *arg, AppEvent_DestroyFn destroy,
                   int hqKind, int lock) {
  AppEvent e = internalEvent(core, AppEvent_HqUpdate, destroy);
  e.e.data[0] = (intptr_t)fn;
  e.e.data[1] = (intptr_t)arg;
  e.e.data[2] = hqKind;
  // The lock flag sits one word further on than in a custom event, because data[2] holds the
  // update kind here.
  e.e.data[3] = lock;
  return OsHooks_queueInternalEvent(core, &e);
}

int OsHooks_queueHqUpdateEvent(Quarel_Context *core, OsHooks_CustomFn fn, void *arg,
                               AppEvent_DestroyFn destroy, int hqKind) {
  return queueHq(core, fn, arg, destroy, hqKind, 0);
}

int OsHooks_queueHqUpdateEventCompLock(Quarel_Context *core, OsHooks_CustomFn fn, void *arg,
                                       AppEvent_DestroyFn destroy, int hqKind) {
  return queueHq(core, fn, arg, destroy, hqKind, 1);
}

int OsHooks_queueInternalKeyPress(Quarel_Context *core, int key, int repeat) {
  AppEvent e = internalEvent(core, AppEvent_Host_KeyPress, nullptr);
  // Key codes belong to the host events, so the kind goes back to 0; the same code with kind 1
  // would not be a key press.
  e.kind = 0;
  e.e.data[0] = key;
  e.e.data[1] = repeat;
  return OsHooks_queueInternalEvent(core, &e);
}

int OsHooks_queueInternalKeyRelease(Quarel_Context *core, int key) {
  AppEvent e = internalEvent(core, AppEvent_Host_KeyRelease, nullptr);
  e.kind = 0;
  e.e.data[0] = key;
  return OsHooks_queueInternalEvent(core, &e);
}

int OsHooks_queueOutOfMemoryEvent(Quarel_Context *core) {
  AppEvent e = internalEvent(core, AppEvent_OutOfMemory, nullptr);
  return OsHooks_queueInternalEvent(core, &e);
}

int OsHooks_queueGetZoomEvent(Quarel_Context *core) {
  AppEvent e = internalEvent(core, AppEvent_GetZoom, nullptr);
  return OsHooks_queueInternalEvent(core, &e);
}

int OsHooks_queueControlEvent(Quarel_Context *core, int code, intptr_t a, intptr_t b, intptr_t c) {
  // Other codes are ignored and still give 0, so a caller cannot tell them from a queued event.
  if (code != AppEvent_Pan && code != AppEvent_Zoom) return 0;
  if (core == nullptr || Core_hostSlot(core)->hooks == nullptr) return 1;
  AppEvent e = internalEvent(core, code, nullptr);
  e.e.data[0] = a;
  e.e.data[1] = b;
  if (code == AppEvent_Pan) {
    // The marker follows the last parameter: a pan has two, so it goes in data[2], while a zoom
    // has three and carries it in data[3]. The queue looks there when it merges direct pans and
    // zooms.
    e.e.data[2] = AppEvent_DirectAlt;
  } else {
    e.e.data[2] = c;
    e.e.data[3] = AppEvent_DirectAlt;
  }
  int result = AppEvent_enqueueAtTail(Core_hostSlot(core)->hooks->queue, &e);
  if (result == 1) {
    if (inScheduler(core)) Pal_Thread_yield(engineOf(core));
    return 0;
  }
  return result == 2 ? Error_Shutdown : 1;
}

void OsHooks_clearControlEvents(Quarel_Context *core, int code, int merge) {
  AppEvent_clearControlEvents(OsHooks_getEventQueue(core), code, merge);
}

AppEvent_Queue *OsHooks_getEventQueue(Quarel_Context *core) {
  return core != nullptr && Core_hostSlot(core)->hooks != nullptr ? Core_hostSlot(core)->hooks->queue : nullptr;
}

int OsHooks_doHqUpdates(Quarel_Context *core) {
  AppEvent event;
  int result = AppEvent_dequeueHqUpdate(OsHooks_getEventQueue(core), &event);
  // A search that finds nothing also returns 0, but with a kind 0 record. The kind and code
  // therefore decide whether there is an update to handle.
  if (event.kind == 1 && event.e.code == AppEvent_HqUpdate && result != Error_MissingArgument) {
    OsHooks_handleEvent(&event);
    return 0;
  }
  return result;
}

/* ---- core event loops -------------------------------------------------------------------- */

int OsHooks_processEvents(Kelda_Context *engine) {
  if (engine == nullptr || engine->core == nullptr || Core_hostSlot(engine->core)->hooks == nullptr) return 0;
  OsHooks_State *h = Core_hostSlot(engine->core)->hooks;
  for (;;) {
    AppEvent event;
    // The outer loop passes 0 for nested, so once the queue is shut it is the one that receives
    // the shut-down event. It ends when a handler returns nonzero or the dequeue fails.
    if (AppEvent_dequeue(h->queue, &event, h->embedded, 0) != 0) break;
    if (OsHooks_handleEvent(&event)) break;
  }
  return 0;
}

int OsHooks_startEventLoop(Kelda_Context *engine) {
  if (engine == nullptr || engine->core == nullptr || Core_hostSlot(engine->core)->hooks == nullptr)
    return Error_MissingArgument;
  OsHooks_State *h = Core_hostSlot(engine->core)->hooks;
  // Each nested loop remembers its own depth, and a stop lowers the shared count by one. With
  // loops at depths 1 and 2, a stop leaves 1: the inner loop sees 1 < 2 and ends, the outer sees 1
  // < 1 and goes on.
  int depth = ++h->loopDepth;
  int result;
  for (;;) {
    AppEvent event;
    // Nested is 1 here, so a shut queue makes this return an error and take nothing. The shut-down
    // event is thereby left for the outer loop.
    result = AppEvent_dequeue(h->queue, &event, h->embedded, 1);
    if (result != 0) break;
    if (h->loopDepth < depth) {
      // The loop was stopped: the event taken is still handled, not lost.
      OsHooks_handleEvent(&event);
      break;
    }
    if (OsHooks_handleEvent(&event)) break;
  }
  return result;
}

// The nested loop runs without the component lock, at whatever depth the
// caller held it (entries nest: a control's call into the library, the
// library's own entry), so that the threads the loop waits for can take it;
// the same depth is taken again afterwards.
int OsHooks_startEventLoopCompLock(Kelda_Context *engine) {
  const Kelda_CompLockHooks *hooks = engine != nullptr ? engine->compLockHooks : nullptr;
  int depth = hooks != nullptr ? hooks->unlockAll(engine) : 0;
  int result = OsHooks_startEventLoop(engine);
  if (hooks != nullptr) hooks->relock(engine, depth);
  return result;
}

static void wakeOnly(Quarel_Context *, void *) {}

void OsHooks_stopEventLoop(Kelda_Context *engine) {
  if (engine == nullptr || engine->core == nullptr || Core_hostSlot(engine->core)->hooks == nullptr) return;
  // Lowered before the wake-up is queued, because queueing may yield straight to the loop, which
  // must then see the new depth.
  Core_hostSlot(engine->core)->hooks->loopDepth--;
  // A loop asleep in AppEvent_dequeue compares depths only after it has taken an event, so one
  // that does nothing is sent to wake it.
  if (OsHooks_queueCustomEvent(engine->core, wakeOnly, nullptr, nullptr) == 1)
    Error_setIgnoreErrOom();
}

/* ---- context items --------------------------------------------------------------------- */

typedef struct ContextItem {
  void *object;
  int item;
} ContextItem;

// Stores an object pointer under an item number, replacing an earlier pointer in place. The
// replaced object is not released: the node belongs to this table, the object does not.
int OsHooks_addContextItem(Quarel_Context *core, int item, void *object) {
  if (core == nullptr || Core_hostSlot(core)->hooks == nullptr) return Error_MissingArgument;
  RedBlack *tree = Core_hostSlot(core)->hooks->contextItems;
  void *data = nullptr;
  if (RedBlack_get(tree, &item, &data) == 0 && data != nullptr) {
    ((ContextItem *)data)->object = object;
    return 0;
  }
  ContextItem *node = (ContextItem *)Pal_Mem_malloc(sizeof *node);
  if (node == nullptr) return Error_OutOfMemory;
  node->object = object;
  node->item = item;
  // The key points into the node itself, so key and object share one allocation and the node must
  // live as long as its entry. A node that could not be added is freed here.
  int err = RedBlack_add(tree, &node->item, node);
  if (err != 0) Pal_Mem_free(node);
  return err;
}

// Null stands both for an item that was not added and for one added with a null object.
void *OsHooks_lookupContextItem(Quarel_Context *core, int item) {
  if (core == nullptr || Core_hostSlot(core)->hooks == nullptr) return nullptr;
  void *data = nullptr;
  if (RedBlack_get(Core_hostSlot(core)->hooks->contextItems, &item, &data) != 0) return nullptr;
  return data != nullptr ? ((ContextItem *)data)->object : nullptr;
}

void OsHooks_removeContextItem(Quarel_Context *core, int item) {
  if (core != nullptr && Core_hostSlot(core)->hooks != nullptr) RedBlack_delete(Core_hostSlot(core)->hooks->contextItems, &item);
}

/* ---- reports ------------------------------------------------------------------------------- */

void OsHooks_AlienEvent_information(Alien_Context *host, int code, void *data) {
  AlienEvent_information(host, (AlienInformation_Event)code, data);
}

void OsHooks_sendInfoEvent(Quarel_Context *core, int code, void *data) {
  if (core == nullptr) return;
  OsHooks_State *h = Core_hostSlot(core)->hooks;
  // Before the hooks record exists, and after it is gone, the host is the only possible listener.
  if (h == nullptr) {
    OsHooks_AlienEvent_information(core->alienContext, code, data);
    return;
  }
  // While a filter is set it receives the shut-down request in place of the host and the
  // callbacks. Other events are not affected.
  if (code == AppEvent_Host_ShutDown && h->shutdownRequestFilter != nullptr) {
    h->shutdownRequestFilter(core, code);
    return;
  }
  // The target is a set of bits, so one event can reach the host, the callbacks or both.
  int bits = Event_TargetList_getInfoTarget(h->infoTargets, code);
  if (bits & Event_Target_Host) OsHooks_AlienEvent_information(core->alienContext, code, data);
  if (bits & Event_Target_Callbacks) Event_CbList_handleInfoEvent(h->callbacks, core, code, data);
}

void OsHooks_sendInitFailed(Quarel_Context *core, int reason) {
  int word = reason;
  OsHooks_sendInfoEvent(core, AlienInformation_InitFailed, &word);
}

// Errors are not subject to the target settings of information events: the host is told first,
// then the callbacks when there is a hooks record.
void OsHooks_sendErrorEvent(Quarel_Context *core, int code, void *data) {
  if (core == nullptr) return;
  AlienError_error(core->alienContext, (QuarelError)code, (QuarelErrorData *)data);
  if (Core_hostSlot(core)->hooks != nullptr) Event_CbList_handleErrorEvent(Core_hostSlot(core)->hooks->callbacks, core, code, data);
}

int OsHooks_addInfoEventCbFn(Quarel_Context *core, OsHooks_CbFn fn, OsHooks_CbFn reference,
                             int position, void *userData) {
  if (core == nullptr || Core_hostSlot(core)->hooks == nullptr) return Error_MissingArgument;
  return Event_CbList_infoEntryAdd(Core_hostSlot(core)->hooks->callbacks, fn, reference, position, userData);
}

void OsHooks_removeInfoEventCbFn(Quarel_Context *core, OsHooks_CbFn fn) {
  if (core != nullptr && Core_hostSlot(core)->hooks != nullptr) Event_CbList_infoEntryRemove(Core_hostSlot(core)->hooks->callbacks, fn);
}

int OsHooks_addErrorEventCbFn(Quarel_Context *core, OsHooks_CbFn fn, OsHooks_CbFn reference,
                              int position, void *userData) {
  if (core == nullptr || Core_hostSlot(core)->hooks == nullptr) return Error_MissingArgument;
  return Event_CbList_errorEntryAdd(Core_hostSlot(core)->hooks->callbacks, fn, reference, position, userData);
}

void OsHooks_removeErrorEventCbFn(Quarel_Context *core, OsHooks_CbFn fn) {
  if (core != nullptr && Core_hostSlot(core)->hooks != nullptr)
    Event_CbList_errorEntryRemove(Core_hostSlot(core)->hooks->callbacks, fn);
}

int OsHooks_getInfoEventTarget(Quarel_Context *core, int code) {
  if (core == nullptr || Core_hostSlot(core)->hooks == nullptr) return Event_Target_Both;
  return Event_TargetList_getInfoTarget(Core_hostSlot(core)->hooks->infoTargets, code);
}

int OsHooks_setInfoEventTarget(Quarel_Context *core, int code, int bits) {
  if (core == nullptr || Core_hostSlot(core)->hooks == nullptr) return Error_MissingArgument;
  // 0 clears the setting, which reads back as both.
  return Event_TargetList_setInfoTarget(Core_hostSlot(core)->hooks->infoTargets, code, bits == 0 ? 3 : bits);
}

// There is room for one filter, so a second call replaces the first, and unblocking removes
// whichever is set.
void Oshooks_blockShutdownRequests(Quarel_Context *core, OsHooks_ShutdownFilter filter) {
  if (core != nullptr && Core_hostSlot(core)->hooks != nullptr) Core_hostSlot(core)->hooks->shutdownRequestFilter = filter;
}

void Oshooks_unblockShutdownRequests(Quarel_Context *core) {
  if (core != nullptr && Core_hostSlot(core)->hooks != nullptr) Core_hostSlot(core)->hooks->shutdownRequestFilter = nullptr;
}

/* ---- shut-down ---------------------------------------------------------------------------- */

int OsHooks_registerResolveBeforeShutdownFunction(Quarel_Context *core, OsHooks_ResolveFn fn) {
  if (core == nullptr || Core_hostSlot(core)->hooks == nullptr) return Error_MissingArgument;
  // Once shut-down has started the list has been asked, so a function added now would not be
  // consulted.
  if (Core_hostSlot(core)->hooks->shutdownStarted) return Error_BadArgument;
  OsHooks_ResolveNode *node = (OsHooks_ResolveNode *)Pal_Mem_malloc(sizeof *node);
  if (node == nullptr) return Error_OutOfMemory;
  node->function = fn;
  // Added at the front, so the functions are asked newest first.
  node->next = Core_hostSlot(core)->hooks->resolveBeforeShutdown;
  Core_hostSlot(core)->hooks->resolveBeforeShutdown = node;
  return 0;
}

// Asks every registered function whether the core may shut down. With commit 0 it is a question
// only; with commit 1 they are told to go through with it. The first refusal ends the walk, and
// the functions after it are not called.
int OsHooks_testShutdownHandler(Quarel_Context *core, int commit) {
  if (core == nullptr || Core_hostSlot(core)->hooks == nullptr || core->keldaContext == nullptr) return 0;
  OsHooks_State *h = Core_hostSlot(core)->hooks;
  if (h->shutdownStarted) return 0;
  for (OsHooks_ResolveNode *n = h->resolveBeforeShutdown; n != nullptr; n = n->next)
    if (n->function(core, commit) == 0) return 0;
  if (commit) {
    // After a successful commit the list is spent, so it is freed here; destroyHooks then finds it
    // empty.
    for (OsHooks_ResolveNode *n = h->resolveBeforeShutdown, *next; n != nullptr; n = next) {
      next = n->next;
      Pal_Mem_free(n);
    }
    h->resolveBeforeShutdown = nullptr;
  }
  return 1;
}

// Shuts the core down and returns 1 when it is gone; 0 means that a party refused or that there
// was no started core. An aborted core is not asked.
int OsHooks_shutdownHandler(Quarel_Context *core) {
  if (core == nullptr || Core_hostSlot(core)->hooks == nullptr) return 0;
  OsHooks_State *h = Core_hostSlot(core)->hooks;
  // Every party agrees before anything is committed: a refusal changes nothing.
  if (!core->aborted) {
    // The order is question, the application's permission, then commit. If the application
    // refuses, the registered functions have only been asked and can carry on.
    if (OsHooks_testShutdownHandler(core, 0) != 1) return 0;
    if (h->handlers.shutdownPermission != nullptr &&
        h->handlers.shutdownPermission(core, 0, 0, 0, 0, 0) == 0)
      return 0;
    if (OsHooks_testShutdownHandler(core, 1) != 1) return 0;
  }
  h->shutdownStarted = 1;
  core->shuttingDown = 1;
  // The queue is shut before the shut-down event goes in. From then on no other event is accepted,
  // and a waiting dequeue is woken.
  AppEvent_shutdown(h->queue);
  // The host's timer is cancelled so that it does not fire for a core that is about to be torn
  // down.
  if (core->runState != OsHooks_RunState_Idle && h->timerPending &&
      AlienTimer_cancel(core->alienContext, &h->timerReference) == 1)
    h->timerPending = 0;
  AppEvent shutdownEvent;
  memset(&shutdownEvent, 0, sizeof shutdownEvent);
  shutdownEvent.e.code = AppEvent_Host_ShutDown;
  shutdownEvent.e.core = core;
  // A full queue is only reported and the shut-down goes on, since a shut queue hands out a
  // shut-down event of its own.
  if (AppEvent_enqueueAtTail(h->queue, &shutdownEvent) == 0)
    Pal_Debug_report("OsHooks_shutdownHandler: no room in the queue for the shut-down event\n");
  // The soft threads end by running, so the scheduler is run until none is left. External threads
  // are not driven from here, and after an abort no thread may run again.
  if (!core->externalThreads && !core->aborted) {
    while (Pal_Thread_threadsExist(core->scheduler)) OsHooks_runScheduler(core);
  }
  QuarelAppShutdownEvent_handler(core);
  return 1;
}

void OsHooks_abortHandler(Quarel_Context *core) {
  if (core == nullptr) return;
  // Read first, because the shut-down normally tears down the core and the host must still be told
  // of the fatal error afterwards.
  Alien_Context *host = core->alienContext;
  OsHooks_shutdownHandler(core);
  AlienError_fatal(host);
}

/* ---- queries ------------------------------------------------------------------------------ */

int OsHooks_isAppEmbedded(Quarel_Context *core) {
  return core != nullptr && Core_hostSlot(core)->hooks != nullptr && Core_hostSlot(core)->hooks->embedded != 0;
}

int OsHooks_isForegroundApp(Quarel_Context *core, void *app) {
  // A null app matches a core whose foreground application is null.
  return core != nullptr && core->foregroundApp == app;
}

int OsHooks_isAppRunning(Quarel_Context *core, OsHooks_ProductEntry entry) {
  // The entry is recorded before the product is called, so this already answers 1 while the
  // product is starting.
  return core != nullptr && core->productEntry == entry;
}
