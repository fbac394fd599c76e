/*
 * Holds the events waiting for an engine's core loop in a fixed ring of slots, and merges or gives
 * up queued events when room runs short. Events enter at the tail, at the head or before a chosen
 * slot, and each one stored has first passed the room check, which applies limits by kind and then
 * runs the room makers. Dequeuing notes whether direct pans or zooms went out since the last
 * high-quality update, which decides where the next update is placed. The count slots from head
 * onwards are in use and all others are cleared. The semaphore announces arrivals, but count alone
 * tells whether there is an event.
 */
#include "libraries/core/app_event.h"

#include "libraries/platform/kelda_context.h"
#include "libraries/platform/error.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"

/* ---- event tests ------------------------------------------------------------- */

static int isDirectMarker(intptr_t w) { return w == AppEvent_Direct || w == AppEvent_DirectAlt; }

// A pan carries its two amounts in data[0] and data[1] and the direct marker in data[2]; a zoom
// has its marker one place later, in data[3]. Pans and zooms without a marker are not merged,
// limited or dropped by the code below.
static int isDirectPan(const AppEvent *e) {
  return e->kind == 1 && e->e.code == AppEvent_Pan && isDirectMarker(e->e.data[2]);
}

static int isDirectZoom(const AppEvent *e) {
  return e->kind == 1 && e->e.code == AppEvent_Zoom && isDirectMarker(e->e.data[3]);
}

static int isHostKeyPress(const AppEvent *e) {
  return e->kind == 0 && e->e.code == AppEvent_Host_KeyPress;
}

// data[1] of a key press is 0 for the first press and 1 or more for a repeat; data[0] is the key
// code.
static int isFirstKeyPress(const AppEvent *e) { return isHostKeyPress(e) && e->e.data[1] == 0; }

// A key that types (a character, backspace, tab, return or a caret key:
// the codes below the engine's own key range). A typed key is never
// thrown away to make room, since it may be text the user wrote: a queue
// without room for one refuses it, and the host holds it until there is.
static int isTypedKeyPress(const AppEvent *e) {
  return isFirstKeyPress(e) && e->e.data[0] >= 0 && e->e.data[0] < 0x10000;
}

// A first key press the queue may give up to make room.
static int isDroppableKeyPress(const AppEvent *e) { return isFirstKeyPress(e) && !isTypedKeyPress(e); }

static int isRepeatKeyPress(const AppEvent *e) { return isHostKeyPress(e) && e->e.data[1] >= 1; }

static int isHostKeyRelease(const AppEvent *e) {
  return e->kind == 0 && e->e.code == AppEvent_Host_KeyRelease;
}

static int isHq(const AppEvent *e) { return e->kind == 1 && e->e.code == AppEvent_HqUpdate; }

static int isPointerPress(const AppEvent *e) {
  return e->kind == 1 && (e->e.code == AppEvent_PointerDown || e->e.code == AppEvent_PointerUp);
}

static int isShutdownEvent(const AppEvent *e) {
  return e->kind == 0 && e->e.code == AppEvent_Host_ShutDown;
}

/* ---- ring helpers ------------------------------------------------------------ */

static void clearSlot(AppEvent *slot) {
  memset(slot, 0, sizeof *slot);
  slot->e.code = AppEvent_Host_RunScheduler;
}

// A cleared slot is not all zero: it carries the code AppEvent_Host_RunScheduler, and this test
// relies on clearSlot having set it.
static int isEmptySlot(const AppEvent *slot) {
  if (slot->kind != 0 || slot->destroy != nullptr || slot->e.code != AppEvent_Host_RunScheduler)
    return 0;
  return 1;
}

// Positions count from the head, slots are array indexes. With the head in the last slot, position
// 0 is that slot and position 1 is slot 0.
static int slotOf(const AppEvent_Queue *q, int pos) { return (q->head + pos) % APPEVENT_SLOTS; }

static AppEvent *at(AppEvent_Queue *q, int pos) { return &q->slots[slotOf(q, pos)]; }

// Position of a slot inside the ring, or -1 when the slot is outside it.
static int positionOf(const AppEvent_Queue *q, int slot) {
  if (slot < 0 || slot >= APPEVENT_SLOTS) return -1;
  // Adding APPEVENT_SLOTS keeps the difference from going negative when the ring wraps: with the
  // head two slots before the end, slot 1 gives position 3.
  int pos = (slot - q->head + APPEVENT_SLOTS) % APPEVENT_SLOTS;
  return pos < q->count ? pos : -1;
}

void AppEvent_destroyExtendedEvent(AppEvent *event) {
  if (event != nullptr && event->destroy != nullptr) event->destroy(&event->e);
}

// Removes the event at ring position pos, closing the gap by moving the
// later events one place towards the head.
static void removeAt(AppEvent_Queue *q, int pos, int release) {
  // The copy is needed because the shift overwrites the slot. The event's destroy function runs
  // last, when the ring is consistent again. The semaphore is not touched, so a signal can outlive
  // its event.
  AppEvent removed = *at(q, pos);
  for (int i = pos; i < q->count - 1; i++) *at(q, i) = *at(q, i + 1);
  clearSlot(at(q, q->count - 1));
  q->count--;
  if (release) AppEvent_destroyExtendedEvent(&removed);
}

static void signalReady(AppEvent_Queue *q) { Pal_Thread_semaphoreSignal(&q->ready); }

// Stores event right before ring position pos (0 = before the head).
static void insertAt(AppEvent_Queue *q, int pos, const AppEvent *event) {
  // The head steps back one slot and the pos events in front move with it, which opens the gap.
  // Inserting N at position 2 of A B C gives A B N C. The caller must have made sure of a free
  // slot, or the new head would overwrite the newest event.
  q->head = (q->head + APPEVENT_SLOTS - 1) % APPEVENT_SLOTS;
  q->count++;
  for (int i = 0; i < pos; i++) *at(q, i) = *at(q, i + 1);
  *at(q, pos) = *event;
  signalReady(q);
}

/* ---- room makers ---------------------------------------------------------------- */

int AppEvent_rollDirectPansTogether(AppEvent_Queue *q) {
  if (q == nullptr) return 0;
  int last = q->count - 1; // the newest is left alone
  for (int i = 0; i < last; i++) {
    if (!isDirectPan(at(q, i))) continue;
    for (int j = i + 1; j < last; j++) {
      AppEvent *later = at(q, j);
      if (isHq(later)) break;
      if (!isDirectPan(later)) continue;
      // The earlier pan is added to the later one, so the total distance is kept: (3, 0) and (5,
      // 2) become a single (8, 2). A high-quality update between them prevents the merge, since it
      // would move a pan across the update.
      later->e.data[0] += at(q, i)->e.data[0];
      later->e.data[1] += at(q, i)->e.data[1];
      removeAt(q, i, 0);
      return 1;
    }
  }
  return 0;
}

static int sameOrigin(const AppEvent *a, const AppEvent *b) {
  return a->e.data[0] == b->e.data[0] && a->e.data[1] == b->e.data[1];
}

int AppEvent_removePrevDirectZoom(AppEvent_Queue *q) {
  if (q == nullptr) return 0;
  for (int i = 0; i + 1 < q->count; i++) {
    // Only direct neighbours with the same data[0] and data[1] qualify, and the earlier goes, so
    // the more recent zoom stays in force.
    if (isDirectZoom(at(q, i)) && isDirectZoom(at(q, i + 1)) && sameOrigin(at(q, i), at(q, i + 1))) {
      removeAt(q, i, 0);
      return 1;
    }
  }
  return 0;
}

int AppEvent_removeRepeatKeyPresses(AppEvent_Queue *q) {
  if (q == nullptr) return 0;
  int removed = 0;
  for (int i = 0; i < q->count;) {
    if (isRepeatKeyPress(at(q, i))) {
      removeAt(q, i, 1);
      removed = 1;
    } else {
      i++;
    }
  }
  return removed;
}

int AppEvent_removeFirstKeyPressAndReleasePair(AppEvent_Queue *q) {
  if (q == nullptr) return 0;
  for (int i = 0; i < q->count; i++) {
    if (!isDroppableKeyPress(at(q, i))) continue;
    for (int j = i + 1; j < q->count; j++) {
      if (isHostKeyRelease(at(q, j)) && at(q, j)->e.data[0] == at(q, i)->e.data[0]) {
        // The release goes first because it lies behind the press; removing the press first would
        // shift the release to position j - 1.
        removeAt(q, j, 1);
        removeAt(q, i, 1);
        return 1;
      }
    }
  }
  return 0;
}

int AppEvent_removeFirstKeyPress(AppEvent_Queue *q) {
  if (q == nullptr) return 0;
  for (int i = 0; i < q->count; i++) {
    if (isDroppableKeyPress(at(q, i))) {
      removeAt(q, i, 1);
      return 1;
    }
  }
  return 0;
}

int AppEvent_removePointerPressPairs(AppEvent_Queue *q) {
  if (q == nullptr) return 0;
  for (int i = 0; i < q->count; i++) {
    AppEvent *down = at(q, i);
    if (down->kind != 1 || down->e.code != AppEvent_PointerDown) continue;
    for (int j = i + 1; j < q->count; j++) {
      AppEvent *up = at(q, j);
      // Down and up belong together when data[1], the pointer's id, is equal. Both go at once, so
      // no half of a press is left behind.
      if (up->kind == 1 && up->e.code == AppEvent_PointerUp && up->e.data[1] == down->e.data[1]) {
        removeAt(q, j, 1);
        removeAt(q, i, 1);
        return 1;
      }
    }
  }
  return 0;
}

/* ---- create and destroy ------------------------------------------------------------ */

int AppEvent_queueCreate(Kelda_Context *engine, AppEvent_Queue **out,
                         const AppEvent *shutdownEvent) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  if (engine == nullptr || shutdownEvent == nullptr) return Error_MissingArgument;
  AppEvent_Queue *q = (AppEvent_Queue *)Pal_Mem_calloc(1, sizeof *q);
  if (q == nullptr) return Error_OutOfMemory;
  int err = Pal_Thread_semaphoreInit(engine, &q->ready, 0, 1);
  if (err != 0) {
    Pal_Mem_free(q);
    return err;
  }
  for (int i = 0; i < APPEVENT_SLOTS; i++) clearSlot(&q->slots[i]);
  q->size = APPEVENT_SLOTS;
  q->maxKeyPresses = 8;
  q->maxPointerPresses = 8;
  q->maxControlEvents = 20;
  // The order is the order of sacrifice: isQueueSpaceAvailable stops at the first maker that
  // reports success, so pans are merged before any key press or pointer press is lost.
  q->makeRoom[0] = AppEvent_rollDirectPansTogether;
  q->makeRoom[1] = AppEvent_removePrevDirectZoom;
  q->makeRoom[2] = AppEvent_removeRepeatKeyPresses;
  q->makeRoom[3] = AppEvent_removeFirstKeyPressAndReleasePair;
  q->makeRoom[4] = AppEvent_removeFirstKeyPress;
  q->makeRoom[5] = AppEvent_removePointerPressPairs;
  // Stored by value at creation, so that AppEvent_dequeue can deliver a shutdown event even if
  // none was ever queued.
  q->shutdownEvent = *shutdownEvent;
  // -1 stands for no pointer position yet; the threshold test lets a move through while either
  // coordinate has this value.
  q->lastPointerX = -1;
  q->lastPointerY = -1;
  *out = q;
  return 0;
}

void AppEvent_emptyQueue(AppEvent_Queue *q) {
  if (q == nullptr) return;
  // Goes over all the slots, not just those in use, and calls the destroy function of what it
  // finds. The shutDown flag and the settings stay as they are.
  for (int i = 0; i < APPEVENT_SLOTS; i++) {
    if (!isEmptySlot(&q->slots[i])) AppEvent_destroyExtendedEvent(&q->slots[i]);
    clearSlot(&q->slots[i]);
  }
  q->count = 0;
  q->head = 0;
}

void AppEvent_queueDestroy(AppEvent_Queue *q) {
  if (q == nullptr) return;
  AppEvent_emptyQueue(q);
  Pal_Thread_semaphoreDestroy(&q->ready);
  Pal_Mem_free(q);
}

/* ---- room check ---------------------------------------------------------------------- */

static int limitReached(AppEvent_Queue *q, const AppEvent *event) {
  int n = 0;
  if (isHostKeyPress(event)) {
    // First presses and repeats share one limit. Pointer presses are counted for each pointer id
    // separately, and direct pans and zooms together; other events are bounded only by the number
    // of slots.
    for (int i = 0; i < q->count; i++) n += isHostKeyPress(at(q, i));
    return n >= q->maxKeyPresses;
  }
  if (isPointerPress(event)) {
    for (int i = 0; i < q->count; i++)
      n += isPointerPress(at(q, i)) && at(q, i)->e.data[1] == event->e.data[1];
    return n >= q->maxPointerPresses;
  }
  if (isDirectPan(event) || isDirectZoom(event)) {
    for (int i = 0; i < q->count; i++) n += isDirectPan(at(q, i)) || isDirectZoom(at(q, i));
    return n >= q->maxControlEvents;
  }
  return 0;
}

// Removes, without release, the first event matching test among all but
// the newest; 1 when one went.
static int removeFirstBeforeNewest(AppEvent_Queue *q, int (*test)(const AppEvent *)) {
  for (int i = 0; i < q->count - 1; i++) {
    if (test(at(q, i))) {
      removeAt(q, i, 0);
      return 1;
    }
  }
  return 0;
}

static int isQueueSpaceAvailable(AppEvent_Queue *q, const AppEvent *event) {
  // Once a key is released, queued repeats are dropped, of all keys and before the limits are
  // looked at, even when there is plenty of room.
  if (isHostKeyRelease(event)) AppEvent_removeRepeatKeyPresses(q);
  if (!limitReached(q, event) && q->count < APPEVENT_SLOTS) return 1;
  // A repeat never pushes out anything else; without room it is simply refused. For other events
  // each successful maker has removed at least one event, so a slot is free afterwards.
  if (!isRepeatKeyPress(event)) {
    for (int i = 0; i < 6; i++)
      if (q->makeRoom[i] != nullptr && q->makeRoom[i](q)) return 1;
  }
  // Last resort for a release, when no maker found anything: certain key codes may push out a
  // direct pan, others a direct zoom. The newest event is spared even here.
  if (isHostKeyRelease(event)) {
    intptr_t key = event->e.data[0];
    if ((key >= 0x10003 && key <= 0x10006) || (key >= 0x10013 && key <= 0x10016))
      return removeFirstBeforeNewest(q, isDirectPan);
    if (key == 0x10007 || key == 0x10009) return removeFirstBeforeNewest(q, isDirectZoom);
  }
  return 0;
}

/* ---- in ---------------------------------------------------------------------------------- */

static int appendEvent(AppEvent_Queue *q, const AppEvent *event) {
  *at(q, q->count) = *event;
  // The event is stored and counted before the signal, so a woken reader finds it in place.
  q->count++;
  signalReady(q);
  return 1;
}

// Only data[2] is carried over, into the first queued request; any further ones are removed
// without calling their destroy function. The result tells the caller whether the new event is
// still needed.
int AppEvent_updateGotoPageEvent(AppEvent_Queue *q, const AppEvent *eventData) {
  if (q == nullptr || eventData == nullptr) return 0;
  int found = 0;
  for (int i = 0; i < q->count;) {
    AppEvent *e = at(q, i);
    if (e->kind == 1 && e->e.code == AppEvent_GotoPage) {
      if (!found) {
        e->e.data[2] = eventData->e.data[2];
        found = 1;
      } else {
        removeAt(q, i, 0);
        continue;
      }
    }
    i++;
  }
  return found;
}

// Where a high-quality update goes: the position to insert before, or -1.
static int hqInsertionPoint(AppEvent_Queue *q, const AppEvent *event) {
  intptr_t kind = event->e.data[2];
  if (kind != 1 && kind != 2) return -1;
  for (int i = 0; i < q->count; i++) {
    AppEvent *e = at(q, i);
    int stops = 0;
    if (kind == 2) {
      if (isDirectZoom(e)) continue;
      stops = q->zoomSinceHq && (isDirectPan(e) || (isHq(e) && e->e.data[0] != event->e.data[0]));
    } else {
      if (isDirectPan(e)) continue;
      stops = q->panSinceHq && (isDirectZoom(e) || (isHq(e) && e->e.data[0] != event->e.data[0]));
    }
    if (stops) return i;
  }
  return -1;
}

static int pointerThresholdDrops(AppEvent_Queue *q, const AppEvent *event) {
  if (q->pointerThreshold <= 0 || event->kind != 1) return 0;
  int code = event->e.code;
  if (code != AppEvent_PointerDown && code != AppEvent_PointerUp && code != AppEvent_PointerMove)
    return 0;
  int x = (int)event->e.data[2], y = (int)event->e.data[3];
  uint32_t time = (uint32_t)event->e.data[0];
  if (code == AppEvent_PointerMove && event->e.data[1] == q->lastPointerId &&
      q->lastPointerX != -1 && q->lastPointerY != -1) {
    int dx = x - q->lastPointerX, dy = y - q->lastPointerY;
    // The unsigned subtraction stays right when the 32-bit time wraps: from 0xFFFFFFF0 to 0x10 is
    // 32. A move with an earlier time gives a negative dt and is kept.
    int32_t dt = (int32_t)(time - q->lastPointerTime);
    if (dx < 0) dx = -dx;
    if (dy < 0) dy = -dy;
    // With a threshold of 4, a move from (100, 100) to (103, 102) after 50 is dropped. The
    // remembered position stays at (100, 100), so small steps add up, and a next move to (105,
    // 102) passes.
    if (dx < q->pointerThreshold && dy < q->pointerThreshold && dt >= 0 && dt < 200) return 1;
  }
  q->lastPointerX = x;
  q->lastPointerY = y;
  q->lastPointerId = event->e.data[1];
  q->lastPointerTime = time;
  return 0;
}

// Returns 0 when there is no room, 1 when the event was stored, merged or deliberately dropped, 2
// when the queue is shut down, and 3 when a queued page request was updated instead. After 3 the
// event itself is not in the queue.
int AppEvent_enqueueAtTail(AppEvent_Queue *q, const AppEvent *in) {
  if (q == nullptr || in == nullptr) return 0;
  AppEvent event = *in;
  if (q->shutDown) {
    if (!isShutdownEvent(&event)) return 2;
    if (!isQueueSpaceAvailable(q, &event)) return 0;
    return appendEvent(q, &event);
  }
  if (event.kind == 1) {
    switch (event.e.code) {
      case AppEvent_HqUpdate: {
        for (int i = 0; i < q->count;) {
          if (isHq(at(q, i)) && at(q, i)->e.data[0] == event.e.data[0])
            removeAt(q, i, 1);
          else
            i++;
        }
        // Room first: making room moves events, so the insertion point is
        // searched afterwards.
        if (!isQueueSpaceAvailable(q, &event)) return 0;
        int pos = hqInsertionPoint(q, &event);
        if (pos >= 0) {
          insertAt(q, pos, &event);
          return 1;
        }
        return appendEvent(q, &event);
      }
      case AppEvent_GetZoom:
        for (int i = 0; i < q->count;) {
          if (cmpGetZoomFn(at(q, i)))
            removeAt(q, i, 1);
          else
            i++;
        }
        break;
      case AppEvent_GotoPage:
        if (AppEvent_updateGotoPageEvent(q, &event)) return 3;
        if (event.e.data[0] != 0) {
          auto *request = (AppEvent_GotoPageRequest *)event.e.data[0];
          if (request->wantTimeStamp) request->queuedAt = Kelda_Timer_getUpTime(event.e.core);
        }
        break;
      case AppEvent_PointerMove:
        // Searches from the newest event back and overwrites a waiting move of the same pointer
        // with the new time and position. A press or release of any pointer ends the search, so a
        // move is never carried across one.
        for (int i = q->count - 1; i >= 0; i--) {
          AppEvent *e = at(q, i);
          if (e->kind != 1) continue;
          if (e->e.code == AppEvent_PointerDown || e->e.code == AppEvent_PointerUp) break;
          if (e->e.code == AppEvent_PointerMove && e->e.data[1] == event.e.data[1]) {
            e->e.data[0] = event.e.data[0];
            e->e.data[2] = event.e.data[2];
            e->e.data[3] = event.e.data[3];
            return 1;
          }
        }
        break;
      default:
        break;
    }
  }
  // Merged moves have returned before this point, so they neither face the threshold nor change
  // the remembered position.
  if (pointerThresholdDrops(q, &event)) return 1;
  if (!isQueueSpaceAvailable(q, &event)) return 0;
  return appendEvent(q, &event);
}

// Skips the merging and the pointer threshold of the tail path; only the shutdown and room checks
// apply.
int AppEvent_enqueueAtHead(AppEvent_Queue *q, const AppEvent *event) {
  if (q == nullptr || event == nullptr) return 0;
  if (q->shutDown && !isShutdownEvent(event)) return 2;
  if (!isQueueSpaceAvailable(q, event)) return 0;
  insertAt(q, 0, event);
  return 1;
}

int AppEvent_insertEvent(AppEvent_Queue *q, int slot, const AppEvent *event) {
  if (q == nullptr || event == nullptr) return 0;
  int pos = positionOf(q, slot);
  if (pos < 0) return 0;
  // Making room may move or remove the chosen event: find it again after.
  AppEvent target = *at(q, pos);
  if (!isQueueSpaceAvailable(q, event)) return 0;
  // The whole event is compared, not just its position. If it is no longer found, for instance
  // because a pan was merged into it and changed its amounts, nothing is inserted and the result
  // is 0.
  if (pos >= q->count || Pal_memcmp(at(q, pos), &target, sizeof target) != 0) {
    pos = -1;
    for (int i = 0; i < q->count && pos < 0; i++)
      if (Pal_memcmp(at(q, i), &target, sizeof target) == 0) pos = i;
    if (pos < 0) return 0;
  }
  insertAt(q, pos, event);
  return 1;
}

/* ---- out ----------------------------------------------------------------------------------- */

static void takenOut(AppEvent_Queue *q, const AppEvent *e) {
  if (e->kind != 1) return;
  if (isDirectPan(e)) q->panSinceHq = 1;
  if (isDirectZoom(e)) q->zoomSinceHq = 1;
  if (isHq(e) && e->e.data[2] == 1) q->panSinceHq = 0;
  if (isHq(e) && e->e.data[2] == 2) q->zoomSinceHq = 0;
}

int AppEvent_dequeue(AppEvent_Queue *q, AppEvent *out, int embedded, int nested) {
  if (q == nullptr || out == nullptr) return Error_MissingArgument;
  while (q->count == 0) Pal_Thread_semaphoreWait(&q->ready);
  if (q->shutDown && embedded == 0) {
    if (nested) {
      // A nested loop leaves the queue untouched and passes the signal on, so that the outer loop
      // gets to see the shutdown as well.
      signalReady(q);
      return Error_Shutdown;
    }
    // Waiting events are destroyed, not delivered, and the stored shutdown event takes their
    // place.
    AppEvent_emptyQueue(q);
    *out = q->shutdownEvent;
    return 0;
  }
  *out = *at(q, 0);
  // The slot is cleared without calling destroy, because the event now belongs to the caller
  // through *out.
  clearSlot(at(q, 0));
  q->head = (q->head + 1) % APPEVENT_SLOTS;
  q->count--;
  takenOut(q, out);
  return 0;
}

int AppEvent_dequeueHqUpdate(AppEvent_Queue *q, AppEvent *out) {
  if (q == nullptr || out == nullptr) return Error_MissingArgument;
  for (int i = 0; i < q->count; i++) {
    if (!isHq(at(q, i))) continue;
    *out = *at(q, i);
    removeAt(q, i, 0);
    takenOut(q, out);
    // Take the insertion's signal when it is still pending; a signal the
    // core loop already took must not be waited for.
    unsigned pending = 0;
    Pal_Thread_semaphoreValue(&q->ready, &pending);
    return pending > 0 ? Pal_Thread_semaphoreWaitInterruptible(&q->ready) : 0;
  }
  // Without an update the result is still 0, and *out holds a cleared event; the caller has to
  // look at its code.
  clearSlot(out);
  return 0;
}

int AppEvent_removeEvent(AppEvent_Queue *q, int slot, int release) {
  if (q == nullptr) return 0;
  int pos = positionOf(q, slot);
  if (pos < 0 || isEmptySlot(&q->slots[slot])) return 0;
  // At the head nothing needs shifting, so the other events keep their slots. Removal elsewhere
  // moves the later ones, and slot numbers noted for them no longer fit.
  if (pos == 0) {
    AppEvent removed = *at(q, 0);
    clearSlot(at(q, 0));
    q->head = (q->head + 1) % APPEVENT_SLOTS;
    q->count--;
    if (release) AppEvent_destroyExtendedEvent(&removed);
    return 1;
  }
  removeAt(q, pos, release);
  return 1;
}

void AppEvent_removeCustom(AppEvent_Queue *q, void *argument,
                           int (*match)(AppEvent *event, void *argument)) {
  if (q == nullptr || match == nullptr) return;
  for (int i = 0; i < q->count;) {
    // After a removal i stays put, because the next event has moved into this position. match sees
    // the event inside the ring and must not add or remove events itself.
    if (match(at(q, i), argument))
      removeAt(q, i, 1);
    else
      i++;
  }
}

// Removes the later of the first adjacent pair matching test; 1 when one went.
static int removeLaterOfPair(AppEvent_Queue *q, int code) {
  for (int i = 0; i + 1 < q->count; i++) {
    AppEvent *a = at(q, i), *b = at(q, i + 1);
    if (code == AppEvent_Pan ? (isDirectPan(a) && isDirectPan(b))
                             : (isDirectZoom(a) && isDirectZoom(b) && sameOrigin(a, b))) {
      removeAt(q, i + 1, 0);
      return 1;
    }
  }
  return 0;
}

// Merging adds up but spares the newest: pans of 1, 2 and 3 become 3 and 3. Without merge only the
// first of adjacent pans survives and the other amounts are lost. Zooms take the second way
// whatever merge says.
void AppEvent_clearControlEvents(AppEvent_Queue *q, int code, int merge) {
  if (q == nullptr) return;
  if (code == AppEvent_Pan && merge) {
    while (AppEvent_rollDirectPansTogether(q)) {
    }
  } else if (code == AppEvent_Pan || code == AppEvent_Zoom) {
    while (removeLaterOfPair(q, code)) {
    }
  }
}

void AppEvent_shutdown(AppEvent_Queue *q) {
  if (q == nullptr) return;
  q->shutDown = 1;
  signalReady(q);
}

/* ---- settings and queries ------------------------------------------------------------------- */

void AppEvent_setPointerThreshold(AppEvent_Queue *q, int pixels) {
  if (q != nullptr && pixels >= 0) q->pointerThreshold = pixels;
}

void AppEvent_setMaxControlEvents(AppEvent_Queue *q, int n) {
  // Values outside 1 to 20 are ignored. A lower limit removes nothing at once; it counts when the
  // next direct pan or zoom arrives.
  if (q != nullptr && n >= 1 && n <= 20) q->maxControlEvents = n;
}

int AppEvent_noOfEvents(AppEvent_Queue *q) { return q != nullptr ? q->count : 0; }

int AppEvent_currentMaxLength(AppEvent_Queue *q) { return q != nullptr ? q->size : 0; }

int AppEvent_checkGotoPageEvent(AppEvent_Queue *q) {
  if (q == nullptr) return 0;
  for (int i = 0; i < q->count; i++)
    if (at(q, i)->kind == 1 && at(q, i)->e.code == AppEvent_GotoPage) return 1;
  return 0;
}

// A consistency test: 1 as long as at most one update of each kind is queued, and also for a null
// queue.
int AppEvent_checkHqUpdates(AppEvent_Queue *q) {
  if (q == nullptr) return 1;
  int pans = 0, zooms = 0;
  for (int i = 0; i < q->count; i++) {
    if (!isHq(at(q, i))) continue;
    pans += at(q, i)->e.data[2] == 1;
    zooms += at(q, i)->e.data[2] == 2;
  }
  return pans < 2 && zooms < 2;
}

int AppEvent_checkForGaps(AppEvent_Queue *q) {
  if (q == nullptr) return 0;
  for (int slot = 0; slot < APPEVENT_SLOTS; slot++) {
    int inside = positionOf(q, slot) >= 0;
    // Reports 1 for an empty slot inside the used range and for a filled one outside it.
    if (inside == isEmptySlot(&q->slots[slot])) return 1;
  }
  return 0;
}

int cmpGetZoomFn(const AppEvent *event) {
  return event != nullptr && event->kind == 1 && event->e.code == AppEvent_GetZoom;
}
