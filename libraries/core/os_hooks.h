// The engine core's single door and its core thread.
//
// The host enters the core through OsHooks_appEventSend only, with a small
// host event (start, key press and release, timer expiry, run the scheduler,
// stop, shut down, hide, expose); everything else the host asks for is
// queued for the core thread as an internal event (OsHooks_eventSend). The
// door creates the core context on the start event, refuses a second
// concurrent caller, and drives the cooperative scheduler in host time
// slices by arming the host's one timer: every runPeriod ms while threads
// are runnable, at the next event timer when only timers wait, not at all
// when idle.
//
// The core thread runs OsHooks_processEvents: it takes events from the
// application event queue and hands each to OsHooks_handleEvent, which
// calls custom functions, applies configuration values and passes the rest
// to the product's handler table (OsHooks_Handlers), installed by the
// product at start. Engine code posts work to the core thread with the
// queueing functions below.
//
// Queueing functions return 0 when queued, 51 when the queue is shut down
// and 1 otherwise; an argument that was not queued stays the caller's (its
// destroy function is not called). OsHooks_eventSend alone destroys what it
// could not queue.
#pragma once

#include <stdint.h>

#include "libraries/core/app_event.h"
#include "libraries/platform/alien_types.h"
#include "libraries/platform/thread/pal_thread.h"

struct RedBlack;
struct List;
struct Event_TargetList;

enum {
  OsHooks_RunState_Busy = 0x10003,     // runnable and an event timer pending, or a run asked
  OsHooks_RunState_Runnable = 0x10004, // runnable, no event timer
  OsHooks_RunState_TimerWait = 0x10005, // nothing runnable, an event timer pending
  OsHooks_RunState_Idle = 0x10006      // nothing runnable, no event timer
};

// Reasons of the init-failed information event.
enum {
  OsHooks_InitFailed_Heap = 0x10001,
  OsHooks_InitFailed_Context = 0x10004,
  OsHooks_InitFailed_Threads = 0x10005,
  OsHooks_InitFailed_Records = 0x10006,
  OsHooks_InitFailed_Product = 0x10008
};

// Context items by number.
enum {
  OsHooks_ContextItem_SimpleApp = 1,
  OsHooks_ContextItem_HostPointer = 2,
  OsHooks_ContextItem_FileViewer = 7
};

// A product handler: the core context, then up to five words whose meaning
// is given per slot below ("record" is the event's OsHooks_CoreEvent).
// Pointers travel as their integer value.
typedef int (*OsHooks_Handler)(Quarel_Context *core, intptr_t a, intptr_t b, intptr_t c,
                               intptr_t d, intptr_t e);

// The product's handler table: 51 slots in this order. Any slot may be null;
// an event whose slot is null is dropped. A slot called from the door runs on
// the host's thread outside the scheduler: it takes no engine lock (one that a
// soft thread holds cannot be waited for there, and the engine stops).
typedef struct OsHooks_Handlers {
  OsHooks_Handler keyPress;           // 0: key code, repeat count
  OsHooks_Handler keyRelease;         // 1: key code
  OsHooks_Handler hide;               // 2: called from the door
  OsHooks_Handler expose;             // 3
  OsHooks_Handler shutDownEvent;      // 4
  OsHooks_Handler configSet;          // 5: OsHooks_ConfigValue * (null: settings reloaded); nonzero = taken
  OsHooks_Handler loadDocumentEvent;  // 6: view, Url * or null, flags
  OsHooks_Handler panPosition;        // 7: data0, data1
  OsHooks_Handler pointerDown;        // 8: time, pointer id, x, y
  OsHooks_Handler pointerMove;        // 9: time, pointer id, x, y
  OsHooks_Handler pointerUp;          // 10: time, pointer id, x, y
  OsHooks_Handler zoom;               // 11: zoom value, origin x, origin y, marker
  OsHooks_Handler getZoom;            // 12: record
  OsHooks_Handler setZoom;            // 13: data2, data0, data1
  OsHooks_Handler pan;                // 14: dx, dy, marker
  OsHooks_Handler getPan;             // 15: record
  OsHooks_Handler setPan;             // 16: data0, data1
  OsHooks_Handler resizeRotate;       // 17: width, height, a, b, rotation
  OsHooks_Handler physicalRotation;   // 18: data0
  OsHooks_Handler redraw;             // 19: record
  OsHooks_Handler capture;            // 20: data0, data1, data2
  OsHooks_Handler setActiveRectangle; // 21: data0-data3
  OsHooks_Handler fitDocument;        // 22: data0
  OsHooks_Handler flowModeSet;        // 23: data0
  OsHooks_Handler flowModeGet;        // 24: record
  OsHooks_Handler flowModeSetTextSize; // 25: data1
  OsHooks_Handler slot26;             // 26: data0-data3 (internal 9)
  OsHooks_Handler slot27;             // 27: not called by the core
  OsHooks_Handler userRequestNotify;  // 28: request, result; nonzero = the engine has work
  OsHooks_Handler getFileInfo;        // 29: the request
  OsHooks_Handler slot30;             // 30: not called by the core
  OsHooks_Handler slot31;             // 31: not called by the core
  OsHooks_Handler stopDocument;       // 32: data0
  OsHooks_Handler closeDocument;      // 33: data0
  OsHooks_Handler slot34;             // 34: data0 (internal 32)
  OsHooks_Handler slot35;             // 35: data0 (internal 33)
  OsHooks_Handler select;             // 36: data0
  OsHooks_Handler openLinkInNewView;  // 37: data0
  OsHooks_Handler slot38;             // 38: record (internal 37)
  OsHooks_Handler slot39;             // 39: data0 (internal 38)
  OsHooks_Handler orientationChange;  // 40: pointer to data0 (three words)
  OsHooks_Handler outOfMemory;        // 41: record
  OsHooks_Handler slot42;             // 42: not called by the core
  OsHooks_Handler pageSummaryText;    // 43: data0, data1
  OsHooks_Handler composingText;      // 44: 8-bit text, freed by the core after the call
  OsHooks_Handler committedText;      // 45: 8-bit text, freed by the core after the call
  OsHooks_Handler keyboardVisible;    // 46: data0, data1
  OsHooks_Handler deactivate;         // 47: record
  OsHooks_Handler activate;           // 48: record
  OsHooks_Handler slot49;             // 49: not called by the core
  OsHooks_Handler shutdownPermission; // 50: called from the door; 0 refuses the shut-down
} OsHooks_Handlers;

static_assert(sizeof(OsHooks_Handlers) == 51 * sizeof(OsHooks_Handler), "51 handler slots");

// A configuration value as the configSet slot sees it: a 16-bit key, type 0
// (integer) or 1 (16-bit string), and the value.
typedef struct OsHooks_ConfigValue {
  uint16_t *key;
  intptr_t type;
  intptr_t value;
} OsHooks_ConfigValue;

// The record the door takes: a code, the core (null for start) and five
// data words.
typedef struct OsHooks_HostEvent {
  int code;
  Quarel_Context *core;
  intptr_t data[5];
} OsHooks_HostEvent;

typedef int (*OsHooks_ResolveFn)(Quarel_Context *core, int commit);
typedef void (*OsHooks_CustomFn)(Quarel_Context *core, void *argument);
typedef void (*OsHooks_ShutdownFilter)(Quarel_Context *core, int code);
// The product's entry: nonzero when the product started.
typedef int (*OsHooks_ProductEntry)(Quarel_Context *core, void *startRecord);

typedef struct OsHooks_ResolveNode {
  struct OsHooks_ResolveNode *next;
  OsHooks_ResolveFn function;
} OsHooks_ResolveNode;

typedef struct OsHooks_State {
  OsHooks_Handlers handlers;
  unsigned long timerReference; // the host writes its reference here
  unsigned long suspendedTimerReference;
  uint32_t lastRunRequest;
  AppEvent_Queue *queue;
  int inEventSend;
  int shutdownStarted;
  int embedded; // always 0 here
  int suspended;
  uint32_t suspendStart;
  int timerFiredWhileSuspended;
  OsHooks_ResolveNode *resolveBeforeShutdown; // newest first
  int timerPending;
  struct List *callbacks;                // error and information callbacks
  struct Event_TargetList *infoTargets;
  struct RedBlack *contextItems;
  int loopDepth;
  OsHooks_ShutdownFilter shutdownRequestFilter;
  int lastRunnable;
} OsHooks_State;

/* ---- the door and start-up ---------------------------------------------------- */

// The door. 1 when the event was accepted or handled, 0 when it was
// refused, failed or not recognised (for start: the product's result or 0).
int OsHooks_appEventSend(const OsHooks_HostEvent *event);
// Creates a core context with its heap, engine context, soft threads and
// hooks record; null on failure (reported to the host as init-failed).
// flags bit 0 switches the heap to the growing heap; flags above 1 are
// refused.
Quarel_Context *OsHooks_initialiseCore(Alien_Context *host, Pal_ThreadModel_Initialiser threadModel,
                                       int flags);
// The first half of OsHooks_initialiseCore, for test programs that bring
// up an engine without hooks: heap, host link, cold start and the engine
// context. Null on failure (nothing reported).
Quarel_Context *OsHooks_coldStartCore(Alien_Context *host, int flags);
// A new zero-filled engine context, or null when memory is exhausted.
Kelda_Context *Kelda_newContext(void);
int OsHooks_initialiseProduct(Quarel_Context *core, const OsHooks_HostEvent *startEvent);
void OsHooks_finaliseCore(Quarel_Context *core);
int OsHooks_registerHandlers(Quarel_Context *core, const OsHooks_Handlers *table);

/* ---- internal events ------------------------------------------------------------ */

// Queues an internal event (flags: bit 0 at the head, bit 1 block
// reschedules while queueing). 1 when queued or merged; else 0 after
// destroy(coreEvent) when destroy is given.
int OsHooks_eventSend(OsHooks_CoreEvent *coreEvent, AppEvent_DestroyFn destroy, int flags);
int OsHooks_queueInternalEvent(Quarel_Context *core, const AppEvent *event);
int OsHooks_queueCustomEvent(Quarel_Context *core, OsHooks_CustomFn fn, void *arg,
                             AppEvent_DestroyFn destroy);
int OsHooks_queueCustomEventCompLock(Quarel_Context *core, OsHooks_CustomFn fn, void *arg,
                                     AppEvent_DestroyFn destroy);
int OsHooks_queueCustomEventNoReschedule(Quarel_Context *core, OsHooks_CustomFn fn, void *arg,
                                         AppEvent_DestroyFn destroy);
int OsHooks_queueCustomEventNoRescheduleCompLock(Quarel_Context *core, OsHooks_CustomFn fn,
                                                 void *arg, AppEvent_DestroyFn destroy);
// Retries, yielding between attempts, until the result is 0 or 51.
int OsHooks_blockingQueueCustomEvent(Quarel_Context *core, OsHooks_CustomFn fn, void *arg,
                                     AppEvent_DestroyFn destroy);
int OsHooks_queueHqUpdateEvent(Quarel_Context *core, OsHooks_CustomFn fn, void *arg,
                               AppEvent_DestroyFn destroy, int hqKind);
int OsHooks_queueHqUpdateEventCompLock(Quarel_Context *core, OsHooks_CustomFn fn, void *arg,
                                       AppEvent_DestroyFn destroy, int hqKind);
int OsHooks_queueInternalKeyPress(Quarel_Context *core, int key, int repeat);
int OsHooks_queueInternalKeyRelease(Quarel_Context *core, int key);
int OsHooks_queueOutOfMemoryEvent(Quarel_Context *core);
int OsHooks_queueGetZoomEvent(Quarel_Context *core);
// Codes 16 (pan: a dx, b dy) and 19 (zoom: a, b origin, c value) only;
// any other code returns 0 and queues nothing.
int OsHooks_queueControlEvent(Quarel_Context *core, int code, intptr_t a, intptr_t b, intptr_t c);
void OsHooks_clearControlEvents(Quarel_Context *core, int code, int merge);
AppEvent_Queue *OsHooks_getEventQueue(Quarel_Context *core);
// Handles the first queued high-quality update at once (0), or returns the
// dequeue's result when there is none.
int OsHooks_doHqUpdates(Quarel_Context *core);

/* ---- the core thread ------------------------------------------------------------------- */

// 1 only for the host shut-down event (the loop then ends), else 0.
int OsHooks_handleEvent(AppEvent *event);
// The core thread's loop; returns 0 once the shut-down event was handled.
int OsHooks_processEvents(Kelda_Context *engine);
// A nested loop for modal waits; ends when OsHooks_stopEventLoop lowers the
// depth. The last dequeue result (51 once the queue shut down).
int OsHooks_startEventLoop(Kelda_Context *engine);
int OsHooks_startEventLoopCompLock(Kelda_Context *engine);
void OsHooks_stopEventLoop(Kelda_Context *engine);
// Loads a document given by an 8-bit path through the loadDocumentEvent slot.
void OsHooks_loadDocument(Quarel_Context *core, void *view, const char *path, int flags);
// Applies one configuration event {code, core, data0 16-bit key, data1
// type, data2 value}; the key and a string value are freed.
void OsHooks_configSet(OsHooks_CoreEvent *configEvent);

/* ---- scheduling ------------------------------------------------------------------------ */

// One scheduler run; nonzero while threads remain runnable.
int OsHooks_runScheduler(Quarel_Context *core);
void OsHooks_requestNewSchedulerRun(Quarel_Context *core);
int OsHooks_timerRequest(Quarel_Context *core, unsigned long *reference, int ms);

/* ---- context items, reports and callbacks ------------------------------------------------ */

// 0, 1 (no memory) or 16 (no core or hooks record).
int OsHooks_addContextItem(Quarel_Context *core, int item, void *object);
void *OsHooks_lookupContextItem(Quarel_Context *core, int item);
void OsHooks_removeContextItem(Quarel_Context *core, int item);

void OsHooks_sendInfoEvent(Quarel_Context *core, int code, void *data);
void OsHooks_sendInitFailed(Quarel_Context *core, int reason);
void OsHooks_sendErrorEvent(Quarel_Context *core, int code, void *data);
void OsHooks_AlienEvent_information(Alien_Context *host, int code, void *data);

typedef int (*OsHooks_CbFn)(Quarel_Context *core, int code, void *data, void *userData);
// position: 0 first, 1 last, 2 before and 3 after the entry of reference.
int OsHooks_addInfoEventCbFn(Quarel_Context *core, OsHooks_CbFn fn, OsHooks_CbFn reference,
                             int position, void *userData);
void OsHooks_removeInfoEventCbFn(Quarel_Context *core, OsHooks_CbFn fn);
int OsHooks_addErrorEventCbFn(Quarel_Context *core, OsHooks_CbFn fn, OsHooks_CbFn reference,
                              int position, void *userData);
void OsHooks_removeErrorEventCbFn(Quarel_Context *core, OsHooks_CbFn fn);
// Target bits of an information code (1 host, 2 callbacks; 3 when unset).
int OsHooks_getInfoEventTarget(Quarel_Context *core, int code);
int OsHooks_setInfoEventTarget(Quarel_Context *core, int code, int bits);
void Oshooks_blockShutdownRequests(Quarel_Context *core, OsHooks_ShutdownFilter filter);
void Oshooks_unblockShutdownRequests(Quarel_Context *core);

/* ---- shut-down ------------------------------------------------------------------------ */

// 0, 1 (no memory), 8 (shut-down started) or 16 (no core or hooks record).
int OsHooks_registerResolveBeforeShutdownFunction(Quarel_Context *core, OsHooks_ResolveFn fn);
// 1 when shut-down may proceed. commit nonzero empties the list once every
// function agreed.
int OsHooks_testShutdownHandler(Quarel_Context *core, int commit);
// 1 when the engine shut down, else 0 (nothing changed).
int OsHooks_shutdownHandler(Quarel_Context *core);
void OsHooks_abortHandler(Quarel_Context *core);
// The final tear-down (null allowed): nothing of the core remains after it.
void QuarelAppShutdownEvent_handler(Quarel_Context *core);

/* ---- queries -------------------------------------------------------------------------- */

int OsHooks_isAppEmbedded(Quarel_Context *core);
int OsHooks_isForegroundApp(Quarel_Context *core, void *app);
int OsHooks_isAppRunning(Quarel_Context *core, OsHooks_ProductEntry entry);
