/*
 * Keeps three kinds of callback list. The core shutdown list takes no lock and runs its newest
 * entry first, freeing each one after its call. The engine callbacks hang off the context and are
 * guarded by a list mutex plus one mutex per entry; an entry that has run or was deregistered is
 * only marked retired, to be reused by a later registration or removed by a flush. Observer lists
 * are plain linked lists that pass a message to each attached observer in turn.
 */
#include "libraries/platform/event/shutdown.h"

#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"

/* ---- core shutdown list ------------------------------------------------------ */

Shutdown_List *Shutdown_initialise(Kelda_Context *ctx) {
  Shutdown_List *list = (Shutdown_List *)Pal_Mem_calloc(1, sizeof *list);
  if (list == nullptr) return nullptr;
  list->core = ctx != nullptr ? ctx->core : nullptr;
  // Ids start at 1 because 0 in the caller's variable means that nothing is registered.
  list->nextId = 1;
  return list;
}

int Shutdown_register(Shutdown_List *list, Shutdown_Fn callback, void *data, int *id) {
  if (id != nullptr) *id = 0;
  if (list == nullptr || callback == nullptr || id == nullptr) return 1;
  Shutdown_Entry *e = (Shutdown_Entry *)Pal_Mem_calloc(1, sizeof *e);
  if (e == nullptr) return Error_OutOfMemory;
  e->callback = callback;
  e->data = data;
  e->id = list->nextId;
  *id = list->nextId;
  // Inserted at the head, so the callbacks run in reverse order: registering A, B, C gives ids 1,
  // 2, 3 and runs C, B, A.
  e->next = list->head;
  list->head = e;
  list->nextId++;
  return 0;
}

void Shutdown_deregister(Shutdown_List *list, int *id) {
  if (list == nullptr || id == nullptr) return;
  // Walking by the address of each link lets the head be removed like any other entry. The id is
  // zeroed on success, so a repeated call matches nothing.
  for (Shutdown_Entry **link = &list->head; *link != nullptr; link = &(*link)->next) {
    Shutdown_Entry *e = *link;
    if (e->id == *id) {
      *link = e->next;
      Pal_Mem_free(e);
      *id = 0;
      return;
    }
  }
}

void Shutdown_runCallbacks(Shutdown_List *list) {
  if (list == nullptr) return;
  while (list->head != nullptr) {
    Shutdown_Entry *e = list->head;
    // The entry stays linked during its callback, and the head is read afresh on each turn, so the
    // callback may register further entries.
    e->callback(list->core, e->data);
    // The callback may have deregistered other entries; e is still the head
    // unless it registered new ones, which then run next.
    Shutdown_Entry **link = &list->head;
    while (*link != nullptr && *link != e) link = &(*link)->next;
    // Unlinks e wherever it now stands. If C's callback registered D, the list D, C, B becomes D,
    // B and D runs next.
    if (*link == e) *link = e->next;
    Pal_Mem_free(e);
  }
}

// Frees the entries without calling them, so Shutdown_runCallbacks has to come first if they are
// meant to run.
void Shutdown_finalise(Shutdown_List **list) {
  if (list == nullptr || *list == nullptr) return;
  Shutdown_Entry *e = (*list)->head;
  while (e != nullptr) {
    Shutdown_Entry *next = e->next;
    Pal_Mem_free(e);
    e = next;
  }
  Pal_Mem_free(*list);
  *list = nullptr;
}

/* ---- engine shutdown callbacks ------------------------------------------------- */

struct ShutdownCallbacks_Entry {
  int id;
  ShutdownCallbacks_Fn callback;
  void *data;
  // Held for the whole of the callback and for every change to retired, so an entry cannot be
  // reused or retired halfway through its call.
  Pal_Thread_Mutex entryMutex;
  int retired; // 1 once it has run or was deregistered
  ShutdownCallbacks_Entry *next;
};

// Where both mutexes are needed, listMutex is taken before entryMutex. A run lets go of one before
// it takes the other.
struct Shutdown_Callbacks {
  Kelda_Context *ctx;
  ShutdownCallbacks_Entry *entries; // in registration order
  ShutdownCallbacks_Entry *last;
  Pal_Thread_Mutex listMutex;
  // Raised before use, so the first id is 1 and 0 stays free to mean none.
  int lastId;
  int running; // runs in progress: a flush then keeps the entries in place
};

static ShutdownCallbacks *listOf(Kelda_Context *ctx) {
  return ctx != nullptr ? ctx->shutdownCallbacks : nullptr;
}

int ShutdownCallbacks_initialise(Kelda_Context *ctx) {
  if (ctx == nullptr) return 16;
  ShutdownCallbacks *list = (ShutdownCallbacks *)Pal_Mem_calloc(1, sizeof *list);
  if (list == nullptr) return Error_OutOfMemory;
  int r = Pal_Thread_mutexInit(ctx, &list->listMutex);
  if (r != 0) {
    Pal_Mem_free(list);
    return r;
  }
  list->ctx = ctx;
  // Published only once the mutex works, so a failed initialisation leaves the context unchanged.
  ctx->shutdownCallbacks = list;
  return 0;
}

int ShutdownCallbacks_register(Kelda_Context *ctx, ShutdownCallbacks_Fn callback, void *data,
                               int *id) {
  ShutdownCallbacks *list = listOf(ctx);
  if (list == nullptr || callback == nullptr || id == nullptr) return 16;
  Pal_Thread_doMutexLock(&list->listMutex);
  *id = ++list->lastId;
  // Looks for a retired entry to reuse before allocating. The new callback takes over that
  // position: with entries 1, 2, 3 and 2 retired, it gets id 4 but runs before 3.
  for (ShutdownCallbacks_Entry *e = list->entries; e != nullptr; e = e->next) {
    Pal_Thread_doMutexLock(&e->entryMutex);
    bool reuse = e->retired != 0;
    if (reuse) {
      e->callback = callback;
      e->data = data;
      e->id = *id;
      e->retired = 0;
    }
    Pal_Thread_doMutexUnlock(&e->entryMutex);
    if (reuse) {
      Pal_Thread_doMutexUnlock(&list->listMutex);
      return 0;
    }
  }
  ShutdownCallbacks_Entry *e = (ShutdownCallbacks_Entry *)Pal_Mem_calloc(1, sizeof *e);
  int r = e == nullptr ? 1 : Pal_Thread_mutexInit(ctx, &e->entryMutex);
  if (r != 0) {
    // e is null here if the allocation failed. The id already drawn from lastId is not handed out
    // again.
    Pal_Mem_free(e);
    *id = 0;
    Pal_Thread_doMutexUnlock(&list->listMutex);
    return r;
  }
  e->id = *id;
  e->callback = callback;
  e->data = data;
  if (list->last != nullptr)
    list->last->next = e;
  else
    list->entries = e;
  list->last = e;
  Pal_Thread_doMutexUnlock(&list->listMutex);
  return 0;
}

void ShutdownCallbacks_deregister(Kelda_Context *ctx, int *id) {
  ShutdownCallbacks *list = listOf(ctx);
  if (list == nullptr || id == nullptr || *id == 0) return;
  Pal_Thread_doMutexLock(&list->listMutex);
  for (ShutdownCallbacks_Entry *e = list->entries; e != nullptr; e = e->next) {
    if (e->id == *id) {
      // Waits for the callback if another thread is running it, so its data is not in use by that
      // call once this function returns.
      Pal_Thread_doMutexLock(&e->entryMutex);
      e->retired = 1;
      Pal_Thread_doMutexUnlock(&e->entryMutex);
      break;
    }
  }
  Pal_Thread_doMutexUnlock(&list->listMutex);
}

void ShutdownCallbacks_run(Kelda_Context *ctx) {
  ShutdownCallbacks *list = listOf(ctx);
  if (list == nullptr) return;
  Pal_Thread_doMutexLock(&list->listMutex);
  // Counted rather than flagged, because several threads may be running the list at once.
  list->running++;
  for (ShutdownCallbacks_Entry *e = list->entries; e != nullptr; e = e->next) {
    // The list lock is not held during a callback; the running count is what keeps e from being
    // freed by a flush meanwhile.
    Pal_Thread_doMutexUnlock(&list->listMutex);
    Pal_Thread_doMutexLock(&e->entryMutex);
    if (!e->retired) {
      e->callback(list->ctx, e->data);
      // Set while entryMutex is still held, so a second run that was waiting for this entry skips
      // it.
      e->retired = 1;
    }
    Pal_Thread_doMutexUnlock(&e->entryMutex);
    // Taken again before e->next is read, since a registration may be appending at that moment.
    Pal_Thread_doMutexLock(&list->listMutex);
  }
  list->running--;
  Pal_Thread_doMutexUnlock(&list->listMutex);
}

void ShutdownCallbacks_flush(Kelda_Context *ctx) {
  ShutdownCallbacks *list = listOf(ctx);
  if (list == nullptr) return;
  Pal_Thread_doMutexLock(&list->listMutex);
  // A run walking the list holds a pointer to its current entry: leave the
  // entries in place until it is over.
  if (list->running == 0) {
    ShutdownCallbacks_Entry *previous = nullptr;
    for (ShutdownCallbacks_Entry *e = list->entries, *next; e != nullptr; e = next) {
      next = e->next;
      if (e->retired) {
        if (previous != nullptr)
          previous->next = next;
        else
          list->entries = next;
        Pal_Thread_doMutexDestroy(&e->entryMutex);
        Pal_Mem_free(e);
      } else {
        previous = e;
      }
    }
    // previous is the last entry kept, or null if none was, in which case the next registration
    // starts the list again.
    list->last = previous;
  }
  Pal_Thread_doMutexUnlock(&list->listMutex);
}

void ShutdownCallbacks_finalise(Kelda_Context *ctx) {
  ShutdownCallbacks *list = listOf(ctx);
  if (list == nullptr) return;
  // Callbacks still registered get their call here, before the entries are freed. No other thread
  // may be using the list by then, as the loop below takes no lock.
  ShutdownCallbacks_run(ctx);
  for (ShutdownCallbacks_Entry *e = list->entries, *next; e != nullptr; e = next) {
    next = e->next;
    Pal_Thread_doMutexDestroy(&e->entryMutex);
    Pal_Mem_free(e);
  }
  Pal_Thread_doMutexDestroy(&list->listMutex);
  Pal_Mem_free(list);
  // From here on listOf gives null, so later calls on this context return early.
  ctx->shutdownCallbacks = nullptr;
}

/* ---- observer lists -------------------------------------------------------------- */

void Observe_Subject_initialise(Observe_Subject *subject) { *subject = nullptr; }

int Observe_Subject_attach(Observe_Subject *subject, void *argument, Observe_Observer *observer) {
  Observe_Node *n = (Observe_Node *)Pal_Mem_malloc(sizeof *n);
  if (n == nullptr) return Error_OutOfMemory;
  n->observer = observer;
  n->argument = argument;
  // Newest first: the observer attached last is notified first.
  n->next = *subject;
  *subject = n;
  return 0;
}

// Removes one node only, the most recent for this observer; one attached twice stays attached
// once. The observer itself is not freed.
void Observe_Subject_detach(Observe_Subject *subject, Observe_Observer *observer) {
  for (Observe_Node **link = subject; *link != nullptr; link = &(*link)->next) {
    Observe_Node *n = *link;
    if (n->observer == observer) {
      *link = n->next;
      Pal_Mem_free(n);
      return;
    }
  }
}

void Observe_Subject_notify(Observe_Subject *subject, void *message) {
  // The next link is read after the update returns, so an update must not detach the observer
  // being notified. Results are ignored, and one observer's failure does not stop the rest.
  for (Observe_Node *n = *subject; n != nullptr; n = n->next)
    (void)Observe_Observer_update(n->observer, subject, n->argument, message);
}

int Observe_Observer_update(Observe_Observer *observer, Observe_Subject *subject, void *argument,
                            void *message) {
  return observer->update(observer->userData, subject, argument, message);
}

// Frees the nodes only and leaves the subject empty and ready for reuse; observers and arguments
// remain their owners' concern.
void Observe_Subject_finalise(Observe_Subject *subject) {
  while (*subject != nullptr) {
    Observe_Node *n = *subject;
    *subject = n->next;
    Pal_Mem_free(n);
  }
}
