#include "libraries/platform/kelda_context.h"
#include "libraries/platform/error.h"
#include "libraries/platform/event/event_internal.h"
#include "libraries/platform/runtime/pal_abort.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/event/shutdown.h"
#include "libraries/platform/event/worker.h"

namespace {

bool validType(int type) { return type >= 0 && type < Event_Type_Count; }

bool twoWordType(int type) {
  return type == Event_Type_Authentication || type == Event_Type_TwoWord;
}

void unrefHandler(Event_HandlerNode *h) {
  if (--h->references > 0) return;
  Pal_Thread_doMutexDestroy(&h->mutex);
  Pal_Mem_free(h);
}

// The on-demand drain runs as the job's cleanup, which the pool runs even
// when the job is cancelled.
void emptyEventProcessor(void *data) { (void)data; }

void drainJob(void *data) { Event_processor((Event_Context *)data); }

void activeProcessor(void *data) {
  Event_Context *ec = (Event_Context *)data;
  for (;;) {
    int w = Pal_Thread_semaphoreWaitInterruptible(&ec->wake);
    if (ec->lostEvent) Pal_abort();
    Event_processor(ec);
    if (w == Error_Shutdown && Pal_Thread_testShutdown(ec->ctx) == Error_Shutdown) break;
    if (ec->frozen) break;
  }
  Event_processor(ec);
}

void onShutdown(Kelda_Context *ctx, void *data) {
  Event_Context *ec = (Event_Context *)data;
  Event_freeze(ec);
  Error_signalOomIfOom(Event_stopTimer(ctx, ec));
  Event_waitQueueEmpty(ec);
}

void destroySystem(Event_Context *ec, bool mainSystem) {
  Kelda_Context *ctx = ec->ctx;
  for (Event_HandlerNode *h = ec->handlers, *next; h != nullptr; h = next) {
    next = h->next;
    if (h->removed) unrefHandler(h);
  }
  Pal_Thread_doMutexDestroy(&ec->handlerMutex);
  for (Event_DefaultHandler &d : ec->defaults) Pal_Thread_doMutexDestroy(&d.mutex);
  for (Event_QueueNode *n = ec->queueHead, *next; n != nullptr; n = next) {
    next = n->next;
    if (n->event != nullptr) Event_destroyEventIn(ctx, n->event);
    Event_Mem_free(ctx, n);
  }
  ec->queueHead = ec->queueTail = nullptr;
  Pal_Thread_doMutexDestroy(&ec->queueMutex);
  Pal_Thread_semaphoreDestroy(&ec->drained);
  Pal_Thread_semaphoreDestroy(&ec->wake);
  Event_Timers_finalise(ec);
  if (mainSystem) Event_Mem_finalise(ctx, ec);
}

} // namespace

void Event_destroyEventIn(Kelda_Context *ctx, Event *event) {
  if (event == nullptr) return;
  if (event->destroy != nullptr)
    event->destroy(event, event->dataWord);
  else if (twoWordType(event->type))
    Event_Mem_free(ctx, event->payload);
  Event_Mem_free(ctx, event);
}

void Event_destroyEvent(Event *event) { Event_destroyEventIn(nullptr, event); }

int Event_copyEvent(Event *source, Event **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  if (source == nullptr) return Error_MissingArgument;
  Event *e = (Event *)Event_Mem_malloc(nullptr, sizeof *e);
  if (e == nullptr) return Error_OutOfMemory;
  *e = *source;
  e->payload = nullptr;
  int r = 0;
  if (source->copy != nullptr) {
    r = source->copy(source, e);
  } else if (twoWordType(source->type) && source->payload != nullptr) {
    void **words = (void **)Event_Mem_malloc(nullptr, 2 * sizeof(void *));
    if (words == nullptr) {
      r = Error_OutOfMemory;
    } else {
      words[0] = ((void **)source->payload)[0];
      words[1] = ((void **)source->payload)[1];
      e->payload = words;
    }
  }
  if (r != 0) {
    Event_Mem_free(nullptr, e);
    return r;
  }
  *out = e;
  return 0;
}

/* ---- creation and finalisation ----------------------------------------------------- */

int Event_initialise(Kelda_Context *ctx, Event_Context **out) {
  return Event_initialiseWithOptions(ctx, out, 0);
}

int Event_initialiseWithOptions(Kelda_Context *ctx, Event_Context **out, int flags) {
  if (ctx == nullptr || out == nullptr) return Error_MissingArgument;
  bool mainSystem = out == &ctx->events;
  if (!mainSystem && ctx->events == nullptr) return Error_MissingArgument;
  Event_Context *ec = (Event_Context *)Pal_Mem_calloc(1, sizeof *ec);
  if (ec == nullptr) return Error_OutOfMemory;
  ec->ctx = ctx;
  int r = 0;
  if (mainSystem)
    r = Event_Mem_initialise(ctx, ec);
  else
    ec->pool = ctx->events->pool;
  if (r == 0) r = Pal_Thread_mutexInit(ctx, &ec->handlerMutex);
  for (int t = 0; t < Event_Type_Count && r == 0; t++) {
    ec->defaults[t].type = t;
    r = Pal_Thread_mutexInit(ctx, &ec->defaults[t].mutex);
  }
  if (r == 0) r = Pal_Thread_mutexInit(ctx, &ec->queueMutex);
  if (r == 0) r = Pal_Thread_semaphoreInit(ctx, &ec->drained, 0, 1);
  if (r == 0) r = Pal_Thread_semaphoreInit(ctx, &ec->wake, 0, 1);
  if (r == 0) r = Pal_Thread_mutexInit(ctx, &ec->timers.mutex);
  if (r == 0) r = ShutdownCallbacks_register(ctx, onShutdown, ec, &ec->shutdownId);
  if (mainSystem && (flags & Event_Flag_Polled) == 0) flags |= Event_Flag_OwnThread;
  ec->flags = flags;
  if (r == 0 && (flags & Event_Flag_OwnThread) != 0)
    r = Pal_Thread_create(ctx, &ec->thread, 4, activeProcessor, ec, "Event processor", 4096);
  if (r != 0) {
    ShutdownCallbacks_deregister(ctx, &ec->shutdownId);
    destroySystem(ec, mainSystem);
    Pal_Mem_free(ec);
    return r;
  }
  ec->lostEvent = 0;
  *out = ec;
  return 0;
}

void Event_finalise(Event_Context **pec) {
  if (pec == nullptr || *pec == nullptr) return;
  Event_Context *ec = *pec;
  Kelda_Context *ctx = ec->ctx;
  bool mainSystem = pec == &ctx->events;
  ShutdownCallbacks_deregister(ctx, &ec->shutdownId);
  Event_freeze(ec);
  if (ec->thread != nullptr) {
    Pal_Thread_semaphoreSignal(&ec->wake);
    Error_signalOomIfOom(Pal_Thread_join(ec->thread));
    ec->thread = nullptr;
  }
  Event_waitQueueEmpty(ec);
  destroySystem(ec, mainSystem);
  Pal_Mem_free(ec);
  *pec = nullptr;
}

void Event_freeze(Event_Context *ec) {
  if (ec == nullptr) return;
  Pal_Thread_doMutexLock(&ec->queueMutex);
  ec->frozen = 1;
  Pal_Thread_doMutexUnlock(&ec->queueMutex);
}

/* ---- dispatch and processing ----------------------------------------------------- */

int Event_dispatch(Event_Context *ec, Event *event) {
  if (ec == nullptr || event == nullptr) {
    Event_destroyEvent(event);
    return Error_MissingArgument;
  }
  Kelda_Context *ctx = ec->ctx;
  Event_QueueNode *node = (Event_QueueNode *)Event_Mem_malloc(ctx, sizeof *node);
  if (node == nullptr) {
    ec->lostEvent = 1;
    if ((ec->flags & Event_Flag_OwnThread) != 0 && !ec->frozen)
      Pal_Thread_semaphoreSignal(&ec->wake);
    Event_destroyEventIn(ctx, event);
    return Error_OutOfMemory;
  }
  node->event = event;
  node->next = nullptr;

  Pal_Thread_doMutexLock(&ec->queueMutex);
  if (ec->frozen) {
    Pal_Thread_doMutexUnlock(&ec->queueMutex);
    Event_Mem_free(ctx, node);
    Event_destroyEventIn(ctx, event);
    return Event_Error_Frozen;
  }
  if (ec->queueHead != nullptr) {
    bool merged = false;
    if (event->coalesce != nullptr) {
      for (Event_QueueNode *q = ec->queueHead; q != nullptr; q = q->next) {
        if (q->event != nullptr && event->coalesce(event, q->event) != 0) {
          merged = true;
          break;
        }
      }
    }
    if (merged) {
      Event_Mem_free(ctx, node);
      Event_destroyEventIn(ctx, event);
    } else {
      ec->queueTail->next = node;
      ec->queueTail = node;
    }
  } else {
    ec->queueHead = ec->queueTail = node;
    if ((ec->flags & Event_Flag_OwnThread) == 0) {
      if ((ec->flags & Event_Flag_Polled) == 0) {
        Worker *job = nullptr;
        int r = Worker_createInternal(ctx, &job, 2, emptyEventProcessor, ec, drainJob, 4096,
                                      "emptyEventProcessor");
        if (r != 0) {
          ec->queueHead = ec->queueTail = nullptr;
          ec->lostEvent = 1;
          Pal_Thread_doMutexUnlock(&ec->queueMutex);
          Event_Mem_free(ctx, node);
          Event_destroyEventIn(ctx, event);
          return r;
        }
        Worker_detach(job);
      }
      Pal_Thread_doMutexUnlock(&ec->queueMutex);
      return 0;
    }
  }
  if ((ec->flags & Event_Flag_OwnThread) != 0) Pal_Thread_semaphoreSignal(&ec->wake);
  Pal_Thread_doMutexUnlock(&ec->queueMutex);
  return 0;
}

void Event_processor(Event_Context *ec) {
  if (ec == nullptr) return;
  Kelda_Context *ctx = ec->ctx;
  Pal_Thread_doMutexLock(&ec->queueMutex);
  while (ec->queueHead != nullptr) {
    Event_QueueNode *head = ec->queueHead;
    Event *event = head->event;
    head->event = nullptr;
    Pal_Thread_doMutexUnlock(&ec->queueMutex);

    // Select the handlers for this event, unlinking those removed earlier.
    Event_HandlerNode *matched = nullptr, **matchedTail = &matched;
    Pal_Thread_doMutexLock(&ec->handlerMutex);
    for (Event_HandlerNode **link = &ec->handlers; *link != nullptr;) {
      Event_HandlerNode *h = *link;
      if (h->removed) {
        *link = h->next;
        unrefHandler(h);
        continue;
      }
      if (event != nullptr && h->type == event->type) {
        h->matched = nullptr;
        *matchedTail = h;
        matchedTail = &h->matched;
      }
      link = &h->next;
    }
    Pal_Thread_doMutexUnlock(&ec->handlerMutex);

    if (event != nullptr) {
      for (Event_HandlerNode *h = matched; h != nullptr; h = h->matched) {
        int release = 0;
        Pal_Thread_doMutexLock(&h->mutex);
        if (h->active) h->fn(ctx, event, h->data, &release);
        Pal_Thread_doMutexUnlock(&h->mutex);
        if (release) {
          Pal_Thread_doMutexLock(&ec->handlerMutex);
          h->removed = 1;
          Pal_Thread_doMutexUnlock(&ec->handlerMutex);
        }
      }
      if (matched == nullptr && validType(event->type)) {
        Event_DefaultHandler *d = &ec->defaults[event->type];
        Pal_Thread_doMutexLock(&d->mutex);
        if (d->fn != nullptr) {
          int release = 0;
          d->fn(ctx, event, d->data, &release);
          if (release) d->released = 1;
        }
        Pal_Thread_doMutexUnlock(&d->mutex);
      }
      Event_destroyEventIn(ctx, event);
    }

    Pal_Thread_doMutexLock(&ec->queueMutex);
    ec->queueHead = head->next;
    if (ec->queueHead == nullptr) ec->queueTail = nullptr;
    Event_Mem_free(ctx, head);
  }
  Pal_Thread_semaphoreSignal(&ec->drained);
  Pal_Thread_doMutexUnlock(&ec->queueMutex);
}

void Event_waitQueueEmpty(Event_Context *ec) {
  if (ec == nullptr) return;
  if ((ec->flags & Event_Flag_Polled) != 0) {
    Event_processor(ec);
    return;
  }
  for (;;) {
    Pal_Thread_doMutexLock(&ec->queueMutex);
    bool empty = ec->queueHead == nullptr;
    if (empty) Pal_Thread_semaphoreSignal(&ec->drained); // let another waiter pass
    Pal_Thread_doMutexUnlock(&ec->queueMutex);
    if (empty) return;
    Pal_Thread_semaphoreWait(&ec->drained);
  }
}

/* ---- handlers ------------------------------------------------------------------------ */

int Event_registerHandler(Kelda_Context *ctx, Event_Context *ec, int type, Event_HandlerFn fn,
                          void *data) {
  if (ec == nullptr) return Error_MissingArgument;
  if (!validType(type) || fn == nullptr) return Error_BadArgument;
  Event_HandlerNode *h = (Event_HandlerNode *)Pal_Mem_calloc(1, sizeof *h);
  if (h == nullptr) return Error_OutOfMemory;
  int r = Pal_Thread_mutexInit(ctx != nullptr ? ctx : ec->ctx, &h->mutex);
  if (r != 0) {
    Pal_Mem_free(h);
    return r;
  }
  h->references = 1;
  h->active = 1;
  h->type = type;
  h->fn = fn;
  h->data = data;
  Pal_Thread_doMutexLock(&ec->handlerMutex);
  Event_HandlerNode **link = &ec->handlers;
  while (*link != nullptr) link = &(*link)->next;
  *link = h;
  Pal_Thread_doMutexUnlock(&ec->handlerMutex);
  return 0;
}

int Event_deregisterHandler(Event_Context *ec, int type, Event_HandlerFn fn, void *data) {
  if (ec == nullptr) return 0;
  Pal_Thread_doMutexLock(&ec->handlerMutex);
  Event_HandlerNode *h = ec->handlers;
  while (h != nullptr && (h->removed || h->type != type || h->fn != fn || h->data != data))
    h = h->next;
  if (h != nullptr) {
    h->removed = 1;
    h->references++;
  }
  Pal_Thread_doMutexUnlock(&ec->handlerMutex);
  if (h == nullptr) return Event_Error_NotRegistered;
  // Taking the handler's mutex waits for a running call to end.
  Pal_Thread_doMutexLock(&h->mutex);
  h->active = 0;
  Pal_Thread_doMutexUnlock(&h->mutex);
  Pal_Thread_doMutexLock(&ec->handlerMutex);
  unrefHandler(h);
  Pal_Thread_doMutexUnlock(&ec->handlerMutex);
  return 0;
}

int Event_registerDefaultHandler(Event_Context *ec, int type, Event_HandlerFn fn, void *data) {
  if (ec == nullptr) return Error_MissingArgument;
  if (!validType(type)) return Error_BadArgument;
  Event_DefaultHandler *d = &ec->defaults[type];
  Pal_Thread_doMutexLock(&d->mutex);
  int r = 0;
  if (d->fn != nullptr && !d->released) {
    r = Event_Error_SlotTaken;
  } else {
    d->type = type;
    d->fn = fn;
    d->data = data;
    d->released = 0;
  }
  Pal_Thread_doMutexUnlock(&d->mutex);
  return r;
}

int Event_deregisterDefaultHandler(Event_Context *ec, int type, Event_HandlerFn fn, void *data) {
  if (ec == nullptr || !validType(type)) return Event_Error_NotRegistered;
  Event_DefaultHandler *d = &ec->defaults[type];
  Pal_Thread_doMutexLock(&d->mutex);
  int r = Event_Error_NotRegistered;
  if (d->type == type && d->fn == fn && d->data == data && fn != nullptr) {
    d->fn = nullptr;
    d->released = 1;
    r = 0;
  }
  Pal_Thread_doMutexUnlock(&d->mutex);
  return r;
}

/* ---- scheduler hooks --------------------------------------------------------------- */

int Event_dispatchSchedulerRestarted(Event_Context *ec) {
  if (ec == nullptr || !Pal_Thread_isInScheduler(ec->ctx)) return 0;
  return Event_resumeRunnableOnlyTimers(ec);
}

int Event_dispatchNoRunnableThreads(Event_Context *ec) {
  if (ec == nullptr || Pal_Thread_isInScheduler(ec->ctx)) return 0;
  return Event_pauseRunnableOnlyTimers(ec);
}
