// The application event queue: the one bounded queue of every event that
// reaches the core thread of a core context.
//
// 48 fixed slots used as a ring, copied by value, no allocation per event.
// On the way in the queue folds stale input together so that it never fills
// with it: repeated key presses, adjacent direct pans and zooms, small pointer
// moves and duplicate requests are merged or dropped, and high-quality redraw
// requests are slotted in front of newer gesture steps. When the queue is
// full a fixed list of room makers removes the least useful events. A first
// press of a key that types (a code below 0x10000: characters, backspace,
// tab, return, the caret keys) is never removed: the queue refuses a new
// event rather than lose text the user wrote, and the host holds it.
//
// Ownership: an event handed in that is not queued (result 0 or 2) stays the
// caller's. A queued event that the queue discards "with release" has its
// destroy function called with a pointer to its record; "without release"
// drops it as it is (its data lives on in the event it was merged into).
//
// Threads: used by soft threads and by the host door under the host mutex;
// the cooperative scheduler keeps them apart. Only dequeue waits.
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"
#include "libraries/platform/thread/pal_thread.h"

// Host event codes (kind 0).
enum {
  AppEvent_Host_RunScheduler = 0x10003,
  AppEvent_Host_KeyPress = 0x10004,
  AppEvent_Host_KeyRelease = 0x10005,
  AppEvent_Host_TimerExpiry = 0x10006,
  AppEvent_Host_Start = 0x10007,
  AppEvent_Host_Stop = 0x10008,
  AppEvent_Host_ShutDown = 0x10009,
  AppEvent_Host_Hide = 0x1000A,
  AppEvent_Host_Expose = 0x1000B
};

// Internal event codes (kind 1) that the queue or the core looks at.
enum {
  AppEvent_Config = 0,
  AppEvent_LoadMemory = 1,
  AppEvent_LoadUrl = 2,
  AppEvent_Custom = 4,
  AppEvent_HqUpdate = 5,
  AppEvent_Pan = 16,
  AppEvent_Zoom = 19,
  AppEvent_GetZoom = 20,
  AppEvent_PointerDown = 22,
  AppEvent_PointerMove = 23,
  AppEvent_PointerUp = 24,
  AppEvent_OutOfMemory = 40,
  AppEvent_GotoPage = 46
};

// Markers of a direct pan (data2) or direct zoom (data3).
enum { AppEvent_Direct = 0x10003, AppEvent_DirectAlt = 0x10004 };

#define APPEVENT_SLOTS 48

// The record a handler sees: the code, the core and ten data words. Words
// that may carry pointers are pointer-sized.
typedef struct OsHooks_CoreEvent {
  int code;
  Quarel_Context *core;
  intptr_t data[10];
} OsHooks_CoreEvent;

// Frees what the event owns; given the event's record.
typedef void (*AppEvent_DestroyFn)(OsHooks_CoreEvent *record);

typedef struct AppEvent {
  int kind; // 0 host event, 1 internal event
  AppEvent_DestroyFn destroy;
  OsHooks_CoreEvent e;
} AppEvent;

// The request record of a go-to-page event (data0).
typedef struct AppEvent_GotoPageRequest {
  int wantTimeStamp;
  uint32_t queuedAt; // engine up-time when queued, when asked for
} AppEvent_GotoPageRequest;

typedef int (*AppEvent_RoomFn)(struct AppEvent_Queue *queue);

typedef struct AppEvent_Queue {
  Pal_Thread_Semaphore ready; // count 0, maximum 1; signalled per insertion
  int count;
  int head;
  AppEvent slots[APPEVENT_SLOTS];
  int size;
  int maxKeyPresses;
  int maxPointerPresses;
  int maxControlEvents;
  int shutDown;
  AppEvent_RoomFn makeRoom[6];
  AppEvent shutdownEvent;
  int pointerThreshold;
  int lastPointerX, lastPointerY;
  intptr_t lastPointerId;
  uint32_t lastPointerTime;
  int panSinceHq, zoomSinceHq;
} AppEvent_Queue;

/* ---- create and destroy ------------------------------------------------------ */

// A new open queue; *out is cleared first. 0, 16 (a null argument), 1 (no
// memory) or the semaphore's code.
int AppEvent_queueCreate(Kelda_Context *engine, AppEvent_Queue **out,
                         const AppEvent *shutdownEvent);
// Releases every queued event and frees the queue. Null is accepted.
void AppEvent_queueDestroy(AppEvent_Queue *queue);

/* ---- in ---------------------------------------------------------------------- */

// 0 no room (not queued), 1 queued, merged or dropped by the merge rules, 2
// queue shut down, 3 merged into a queued go-to-page event.
int AppEvent_enqueueAtTail(AppEvent_Queue *queue, const AppEvent *event);
// 0, 1 or 2 as above; no merging.
int AppEvent_enqueueAtHead(AppEvent_Queue *queue, const AppEvent *event);
// Inserts event right before the queued event in slot; 1, else 0.
int AppEvent_insertEvent(AppEvent_Queue *queue, int slot, const AppEvent *event);

/* ---- out --------------------------------------------------------------------- */

// Takes the oldest event, waiting while the queue is empty (soft thread
// only). Once shut and not embedded: a nested dequeue returns 51 taking
// nothing; an outer one releases everything and hands out the shut-down
// event. 0, 16 or 51.
int AppEvent_dequeue(AppEvent_Queue *queue, AppEvent *out, int embedded, int nested);
// Takes the first queued high-quality update (kind 0, code 0x10003 in out
// when none, result 0). 0, 16 or 51.
int AppEvent_dequeueHqUpdate(AppEvent_Queue *queue, AppEvent *out);
// 1 when the event in slot was removed (released when asked), else 0.
int AppEvent_removeEvent(AppEvent_Queue *queue, int slot, int release);
// Removes and releases every event for which match(event, argument) != 0.
void AppEvent_removeCustom(AppEvent_Queue *queue, void *argument,
                           int (*match)(AppEvent *event, void *argument));
// Folds queued direct pans (code 16) or zooms (code 19) together.
void AppEvent_clearControlEvents(AppEvent_Queue *queue, int code, int merge);
// 1 when a queued go-to-page event took the new page of eventData.
int AppEvent_updateGotoPageEvent(AppEvent_Queue *queue, const AppEvent *eventData);
// Releases every queued event and resets the ring.
void AppEvent_emptyQueue(AppEvent_Queue *queue);
// Shuts the queue (only the shut-down event still enters) and wakes it.
void AppEvent_shutdown(AppEvent_Queue *queue);

/* ---- settings and queries ------------------------------------------------------ */

void AppEvent_setPointerThreshold(AppEvent_Queue *queue, int pixels);
void AppEvent_setMaxControlEvents(AppEvent_Queue *queue, int n);
int AppEvent_noOfEvents(AppEvent_Queue *queue);
int AppEvent_currentMaxLength(AppEvent_Queue *queue);
int AppEvent_checkGotoPageEvent(AppEvent_Queue *queue);
// 1 when fewer than two pan updates and fewer than two zoom updates wait.
int AppEvent_checkHqUpdates(AppEvent_Queue *queue);
// Integrity test: 1 when a position inside the ring is empty or a slot
// outside it is not.
int AppEvent_checkForGaps(AppEvent_Queue *queue);
void AppEvent_destroyExtendedEvent(AppEvent *event);
int cmpGetZoomFn(const AppEvent *event);

/* ---- room makers (1 when they removed something) ---------------------------- */

int AppEvent_rollDirectPansTogether(AppEvent_Queue *queue);
int AppEvent_removePrevDirectZoom(AppEvent_Queue *queue);
int AppEvent_removeRepeatKeyPresses(AppEvent_Queue *queue);
// The two below pass over the presses of keys that type.
int AppEvent_removeFirstKeyPressAndReleasePair(AppEvent_Queue *queue);
int AppEvent_removeFirstKeyPress(AppEvent_Queue *queue);
int AppEvent_removePointerPressPairs(AppEvent_Queue *queue);
