// Events: the engine's asynchronous, typed message bus, its small-block
// memory pool and its timers.
//
// A producer builds an Event (a type 0-10, a payload and up to three
// functions that copy, destroy and merge that payload) in event memory and
// hands it to Event_dispatch, which takes ownership whatever the outcome.
// Events wait in a first-in first-out queue; a processor takes them one at a
// time and passes each to every handler registered for its type, in
// registration order, or, when none is, to the type's default handler; then
// it destroys the event.
//
// Each Event_Context is one such bus. The engine context's main one (created
// with the context's event-system slot as its out-pointer) owns the event
// memory pool and the timers and has its own soft thread, "Event processor".
// Others share its pool and are either polled by their owner or drained by a
// worker-pool job started whenever an event reaches their empty queue.
//
// Handlers and timer functions remove themselves through their release flag
// or their info record, never by deregistering inside their own call (that
// would wait for the call to end).
//
// Event memory: 512 blocks of 32 bytes owned by the main event system, each
// allocation preceded by a pointer-sized header holding its total size;
// requests that do not fit or find no room come from the engine heap. A
// failure to get event memory marks the event as lost: the main event
// system then aborts the engine at its thread's next wake-up.
//
// Timers run on the soft thread "timerThread". Every kicking read of the
// engine clock wakes it when the earliest timer is due; the earliest due
// time is published for the core to arm the host's timer. Times are engine
// milliseconds that wrap: d is due at t when (int32_t)(d - t) <= 0.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/platform/alien_types.h"
#include "libraries/platform/error.h"

enum {
  Error_Timer_AlreadyRunning = Error_Timer + 0 // the event's timer thread is already running
};

enum {
  Event_Error_NotRegistered = 13, // nothing registered matches
  Event_Error_SlotTaken = 15,     // the default slot holds a live function
  Event_Error_Frozen = 56         // the event system accepts no more events
};

enum {
  Event_Type_Error = 0,
  Event_Type_Information = 1,
  Event_Type_Request = 2,
  Event_Type_Confirmation = 3,
  Event_Type_Notify = 4,
  Event_Type_Document = 5,
  Event_Type_Transition = 6,
  Event_Type_Authentication = 7,
  Event_Type_Thumbnail = 8,
  Event_Type_TwoWord = 9,
  Event_Type_ScriptRun = 10,
  Event_Type_Count = 11
};

// Mode flags of Event_initialiseWithOptions.
enum { Event_Flag_Polled = 1, Event_Flag_OwnThread = 2 };

typedef struct Event Event;
typedef struct Event_Context Event_Context;

// Frees the payload; dataWord is the event's data word.
typedef void (*Event_DestroyFn)(Event *event, void *dataWord);
// Gives destination (a byte copy of source with a cleared payload) its own
// payload; 0 or an error code.
typedef int (*Event_CopyFn)(Event *source, Event *destination);
// Nonzero when newEvent adds nothing to the queued event.
typedef int (*Event_CoalesceFn)(Event *newEvent, Event *queued);
// A handler; setting *release asks for it to be removed after this call.
typedef void (*Event_HandlerFn)(Kelda_Context *ctx, Event *event, void *data, int *release);

struct Event {
  int type;
  Event_DestroyFn destroy;
  Event_CopyFn copy;
  void *dataWord;
  Event_CoalesceFn coalesce;
  void *payload;
};

/* ---- event systems ------------------------------------------------------------- */

int Event_initialise(Kelda_Context *ctx, Event_Context **out);
// 0, 1 or the first failing code. With out == &ctx->events this is the main
// event system: it creates the event pool and, unless polled, gets its own
// processor thread. Requires ctx's shutdown callbacks.
int Event_initialiseWithOptions(Kelda_Context *ctx, Event_Context **out, int flags);
// Stops and frees the system and nulls *ec (null and a nulled pointer are
// accepted). Live handlers and timers must have been removed. Call it from a
// soft thread.
void Event_finalise(Event_Context **ec);
void Event_freeze(Event_Context *ec);
// Queues event (or merges it into a queued one). Ownership passes in every
// case. 0, 1 (memory), 56 (frozen) or the worker pool's code.
int Event_dispatch(Event_Context *ec, Event *event);
// Drains the queue on the calling thread.
void Event_processor(Event_Context *ec);
// Returns when the queue is empty; a polled system is drained here.
void Event_waitQueueEmpty(Event_Context *ec);
// Appends a handler for type. 0, 1, 8 (bad type or null function) or the
// mutex's code.
int Event_registerHandler(Kelda_Context *ctx, Event_Context *ec, int type, Event_HandlerFn fn,
                          void *data);
// Removes the first live registration of (type, fn, data), waiting for a
// running call of it to end. 0 (also for null ec) or 13.
int Event_deregisterHandler(Event_Context *ec, int type, Event_HandlerFn fn, void *data);
// 0, 15 when the slot holds a function not released, 8 for a bad type.
int Event_registerDefaultHandler(Event_Context *ec, int type, Event_HandlerFn fn, void *data);
// 0, or 13 unless the slot holds exactly this type, fn and data.
int Event_deregisterDefaultHandler(Event_Context *ec, int type, Event_HandlerFn fn, void *data);
// A new copy of source in event memory in *out (cleared first). 0, 1 or the
// copy function's code. Uses the running soft thread's event memory.
int Event_copyEvent(Event *source, Event **out);
// Destroys the payload and frees the record into the running soft thread's
// event memory. Null does nothing.
void Event_destroyEvent(Event *event);
// Scheduler hooks: resume the runnable-only timers when called inside the
// scheduler, pause them when called outside it. 0 or the first error.
int Event_dispatchSchedulerRestarted(Event_Context *ec);
int Event_dispatchNoRunnableThreads(Event_Context *ec);

/* ---- event memory --------------------------------------------------------------------- */

// A null ctx means the running soft thread's engine context; without one
// allocation gives null and free does nothing.
int Event_Mem_initialise(Kelda_Context *ctx, Event_Context *ec);
void Event_Mem_finalise(Kelda_Context *ctx, Event_Context *ec);
void *Event_Mem_malloc(Kelda_Context *ctx, size_t size);
void *Event_Mem_calloc(Kelda_Context *ctx, size_t count, size_t size);
void Event_Mem_free(Kelda_Context *ctx, void *pointer);
char *Event_Mem_strdup(Kelda_Context *ctx, const char *s);
uint16_t *Event_Mem_ustrdup(Kelda_Context *ctx, const uint16_t *s);
// Each byte becomes one 16-bit unit of the same value.
uint16_t *Event_Mem_ustrdupchar(Kelda_Context *ctx, const char *s);

/* ---- timers ---------------------------------------------------------------------------- */

enum { Event_Timer_Repeating = 1, Event_Timer_RunnableOnly = 2 };

// What an info-record timer function is given; it may change data, interval
// and flags, which are written back after the call (clearing
// Event_Timer_Repeating ends the timer).
typedef struct Event_TimerInfo {
  int id;
  void *data;
  int interval;
  int flags;
} Event_TimerInfo;

// Called with the data, or with an Event_TimerInfo pointer for timers
// registered through Event_registerTimerFunctionRetId.
typedef void (*Event_TimerFn)(Kelda_Context *ctx, void *dataOrInfo);

// Due after delay ms, then every delay ms while Repeating is set; the
// function gets an Event_TimerInfo. *id is cleared first. 0, 1 or the
// semaphore's code.
int Event_registerTimerFunctionRetId(Kelda_Context *ctx, Event_Context *ec, int delay, int flags,
                                     Event_TimerFn fn, void *data, int *id);
// As above; the function gets the data.
int Event_registerTimerFunction(Kelda_Context *ctx, Event_Context *ec, int delay, int flags,
                                Event_TimerFn fn, void *data);
// One call at the absolute engine time; the function gets the data.
int Event_registerTimerFunctionAtTimeRetId(Kelda_Context *ctx, Event_Context *ec, uint32_t time,
                                           Event_TimerFn fn, void *data, int *id);
int Event_registerTimerFunctionAtTime(Kelda_Context *ctx, Event_Context *ec, uint32_t time,
                                      Event_TimerFn fn, void *data);

// Removes the timer, waiting for a running call of it; *id becomes 0.
void Event_deregisterTimerById(Event_Context *ec, int *id);
int Event_deregisterTimerFunction(Event_Context *ec, int interval, int flags, Event_TimerFn fn,
                                  void *data);
int Event_deregisterTimerFunctionAtTime(Event_Context *ec, uint32_t time, Event_TimerFn fn,
                                        void *data);

// 0 or 13; 0 also for a null ec or id 0.
int Event_pauseTimerById(Event_Context *ec, int id);
int Event_resumeTimerById(Event_Context *ec, int id);
int Event_suspendTimerById(Event_Context *ec, int id, int suspend);
int Event_suspendTimerByIdNoMutex(Event_Context *ec, int id, int suspend);
int Event_pauseTimer(Event_Context *ec, int interval, int flags, Event_TimerFn fn, void *data);
int Event_resumeTimer(Event_Context *ec, int interval, int flags, Event_TimerFn fn, void *data);
int Event_pauseRunnableOnlyTimers(Event_Context *ec);
int Event_resumeRunnableOnlyTimers(Event_Context *ec);
// A new interval counted from now.
void Event_rescheduleTimerById(Event_Context *ec, int id, int interval);

// 0, 0x1B00 when the thread exists, 1 or the semaphore's or thread's code.
int Event_startTimer(Kelda_Context *ctx, Event_Context *ec);
int Event_stopTimer(Kelda_Context *ctx, Event_Context *ec);

// The published next due time of the main event system; 0 when none.
uint32_t Timer_Plat_getNextEventTime(Quarel_Context *core);
unsigned Timer_Plat_threadPriority(Kelda_Context *ctx);
void Timer_Plat_setThreadPriority(Kelda_Context *ctx, unsigned priority);
