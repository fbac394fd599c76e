// Numbered handler lists and the queue that brings engine events to the
// core thread.
#include "libraries/simple/simple_internal.h"

#include "libraries/core/os_hooks.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"

struct Handler_Node {
  int number;
  Handler_Fn fn; // null once removed during a walk
  Handler_Node *next;
};

int Handler_initialise(SimpleLib *lib) {
  lib->handlers = nullptr;
  lib->handlerWalks = 0;
  lib->handlerRemoved = 0;
  return 1;
}

static Handler_Node *newNode(int number, Handler_Fn fn) {
  auto *n = (Handler_Node *)Pal_Mem_calloc(1, sizeof(Handler_Node));
  if (n != nullptr) {
    n->number = number;
    n->fn = fn;
  }
  return n;
}

// Appends, so handlers of one number run in the order they were added. A node added during a walk
// is still reached by that walk, while one from Handler_addPriority goes in front and is not. The
// same function added twice runs twice.
int Handler_add(SimpleLib *lib, int number, Handler_Fn fn) {
  Handler_Node *n = newNode(number, fn);
  if (n == nullptr) return 0;
  Handler_Node **at = &lib->handlers;
  while (*at != nullptr) at = &(*at)->next;
  *at = n;
  return 1;
}

int Handler_addPriority(SimpleLib *lib, int number, Handler_Fn fn) {
  Handler_Node *n = newNode(number, fn);
  if (n == nullptr) return 0;
  n->next = lib->handlers;
  lib->handlers = n;
  return 1;
}

// Frees the nodes removed while walks ran.
static void sweep(SimpleLib *lib) {
  for (Handler_Node **at = &lib->handlers; *at != nullptr;) {
    Handler_Node *n = *at;
    if (n->fn == nullptr) {
      *at = n->next;
      Pal_Mem_free(n);
    } else {
      at = &n->next;
    }
  }
  lib->handlerRemoved = 0;
}

int Handler_call(SimpleLib *lib, int number, void *data) {
  if (lib == nullptr) return 0;
  int ran = 0;
  // Removed nodes stay in the list (with no function) until the outermost
  // walk ends, so the walk may go on from any node.
  lib->handlerWalks++;
  for (Handler_Node *n = lib->handlers; n != nullptr; n = n->next) {
    if (n->number != number || n->fn == nullptr) continue;
    n->fn(lib, data);
    ran = 1;
  }
  // Handlers may call Handler_call again. With two walks nested, the inner end takes the count
  // from 2 to 1 and frees nothing; the outer one reaches 0 and sweeps.
  if (--lib->handlerWalks == 0 && lib->handlerRemoved) sweep(lib);
  return ran;
}

int Handler_isSet(SimpleLib *lib, Handler_Fn fn) {
  for (Handler_Node *n = lib->handlers; n != nullptr; n = n->next)
    if (n->fn == fn && fn != nullptr) return 1;
  return 0;
}

// Takes out all nodes with this function, whatever their number.
void Handler_remove(SimpleLib *lib, Handler_Fn fn) {
  if (lib == nullptr || fn == nullptr) return;
  for (Handler_Node **at = &lib->handlers; *at != nullptr;) {
    Handler_Node *n = *at;
    if (n->fn != fn) {
      at = &n->next;
    } else if (lib->handlerWalks > 0) {
      n->fn = nullptr;
      lib->handlerRemoved = 1;
      at = &n->next;
    } else {
      *at = n->next;
      Pal_Mem_free(n);
    }
  }
}

// Frees the nodes at once, without the deferral of Handler_remove, so it must not be called from
// inside a walk.
void Handler_finalise(SimpleLib *lib) {
  if (lib == nullptr) return;
  while (lib->handlers != nullptr) {
    Handler_Node *n = lib->handlers;
    lib->handlers = n->next;
    Pal_Mem_free(n);
  }
  lib->handlerRemoved = 0;
}

/* ---- the engine event queue --------------------------------------------------------- */

enum { EventQ_Initial = 8 };

struct Simple_EventQ {
  Pal_Thread_Mutex mutex;
  Event **events; // null once the queue was destroyed
  int count;
  int capacity;
  SimpleLib *owner;
  Simple_EventQ_ProcessFn fn;
  int posted;   // a drain is posted or running
  int draining; // the drain is running
};

int Simple_EventQ_create(SimpleLib *lib, Simple_EventQ_ProcessFn fn) {
  auto *q = (Simple_EventQ *)Pal_Mem_calloc(1, sizeof(Simple_EventQ));
  if (q == nullptr) return Error_OutOfMemory;
  q->events = (Event **)Pal_Mem_calloc(EventQ_Initial, sizeof(Event *));
  if (q->events == nullptr) {
    Pal_Mem_free(q);
    return Error_OutOfMemory;
  }
  int err = Pal_Thread_mutexInit(lib->ctx, &q->mutex);
  if (err != 0) {
    Pal_Mem_free(q->events);
    Pal_Mem_free(q);
    return err;
  }
  q->capacity = EventQ_Initial;
  q->owner = lib;
  q->fn = fn;
  lib->eventQ = q;
  return 0;
}

static void freeQueue(Simple_EventQ *q) {
  Pal_Thread_doMutexDestroy(&q->mutex);
  Pal_Mem_free(q);
}

// Takes the events one at a time and processes them (when process is set);
// frees the record when the queue was destroyed meanwhile.
static void handleKeldaEvents(Simple_EventQ *q, int process) {
  // Kept set while q->fn runs, so a destroy called from there leaves the record for the end of
  // this function to free.
  q->draining = 1;
  for (;;) {
    if (q->events == nullptr) break; // destroyed: the events are gone
    Event *e = nullptr;
    Pal_Thread_doMutexLock(&q->mutex);
    if (q->count > 0) {
      e = q->events[0];
      for (int i = 1; i < q->count; i++) q->events[i - 1] = q->events[i];
      q->count--;
      // An emptied queue gives back the space of a burst: capacity 32 returns to 8. If the shrink
      // fails, the larger array stays in use.
      if (q->count == 0 && q->capacity > EventQ_Initial) {
        auto *smaller = (Event **)Pal_Mem_realloc(q->events, EventQ_Initial * sizeof(Event *));
        if (smaller != nullptr) {
          q->events = smaller;
          q->capacity = EventQ_Initial;
        }
      }
    }
    // Cleared under the same lock that found the queue empty: a concurrent enqueue either gets its
    // event in before, and this loop takes it, or sees posted at 0 and posts a new drain.
    if (e == nullptr) q->posted = 0;
    Pal_Thread_doMutexUnlock(&q->mutex);
    if (e == nullptr) break;
    // Runs without the mutex, so the function may itself enqueue events or destroy the queue.
    if (process && q->fn != nullptr) q->fn(q->owner, e);
    Event_destroyEvent(e);
  }
  q->draining = 0;
  if (q->events == nullptr) freeQueue(q);
}

static void processKeldaEvents(Quarel_Context *, void *arg) { handleKeldaEvents((Simple_EventQ *)arg, 1); }

// Runs the same drain with process 0: the events are destroyed without reaching q->fn, and the
// record is freed if the queue was destroyed.
static void destroyCustomEvent(OsHooks_CoreEvent *record) {
  handleKeldaEvents((Simple_EventQ *)record->data[1], 0);
}

// Stores a copy, so the caller keeps its event. Without a queue or event the call does nothing and
// returns 0.
int Simple_EventQ_enqueue(SimpleLib *lib, Event *event) {
  Simple_EventQ *q = lib != nullptr ? lib->eventQ : nullptr;
  if (q == nullptr || event == nullptr) return 0;
  Event *copy = nullptr;
  int err = Event_copyEvent(event, &copy);
  if (err != 0) return err;
  bool stored = false, post = false;
  Pal_Thread_doMutexLock(&q->mutex);
  // Doubles a full array, 8 to 16 when a ninth event comes. If that fails, count still equals
  // capacity, so the copy is not stored and is destroyed below.
  if (q->count == q->capacity) {
    auto *bigger = (Event **)Pal_Mem_realloc(q->events, (size_t)q->capacity * 2 * sizeof(Event *));
    if (bigger != nullptr) {
      q->events = bigger;
      q->capacity *= 2;
    }
  }
  if (q->count < q->capacity) {
    q->events[q->count++] = copy;
    stored = true;
    // One drain serves many events: just the enqueue that finds none posted or running posts one.
    if (!q->posted) {
      q->posted = 1;
      post = true;
    }
  }
  Pal_Thread_doMutexUnlock(&q->mutex);
  if (!stored) {
    Event_destroyEvent(copy);
    return Error_OutOfMemory;
  }
  if (post) {
    err = OsHooks_queueCustomEventCompLock(lib->core, processKeldaEvents, q, destroyCustomEvent);
    if (err != 0) {
      // No drain will come, so everything queued is dropped; clearing posted lets the next enqueue
      // try again.
      Pal_Thread_doMutexLock(&q->mutex);
      for (int i = 0; i < q->count; i++) Event_destroyEvent(q->events[i]);
      q->count = 0;
      q->posted = 0;
      Pal_Thread_doMutexUnlock(&q->mutex);
      return err;
    }
  }
  return 0;
}

void Simple_EventQ_destroy(SimpleLib *lib) {
  if (lib == nullptr || lib->eventQ == nullptr) return;
  Simple_EventQ *q = lib->eventQ;
  // Detached first, so that later enqueues find no queue.
  lib->eventQ = nullptr;
  Pal_Thread_doMutexLock(&q->mutex);
  // The array is taken over under the lock and its events destroyed after it, leaving null as the
  // sign to a drain that the queue is gone.
  Event **events = q->events;
  int count = q->count;
  q->events = nullptr;
  q->count = q->capacity = 0;
  q->owner = nullptr;
  q->fn = nullptr;
  bool keep = q->posted || q->draining;
  Pal_Thread_doMutexUnlock(&q->mutex);
  for (int i = 0; i < count; i++) Event_destroyEvent(events[i]);
  Pal_Mem_free(events);
  // A posted or running drain frees the record once it sees the queue gone.
  if (!keep) freeQueue(q);
}

int Simple_EventQ_capacity(SimpleLib *lib) {
  return lib != nullptr && lib->eventQ != nullptr ? lib->eventQ->capacity : 0;
}
int Simple_EventQ_count(SimpleLib *lib) { return lib != nullptr && lib->eventQ != nullptr ? lib->eventQ->count : 0; }
