// Posted-work locks: an object that stands for a lock guarding some shared
// state (the display side) and lets code that must not take that lock hand
// it work to run later under the lock.
//
// Every lock starts with its operation table (Locking_Base): destroy, lock,
// unlock, assertHeld, then the embedded Locking_Callback interface, whose
// first word is the lock object itself, followed by reserve, post,
// postBlock, clear and assertLockHeld. Two implementations exist:
//   - Locking_Comp: the lock is the engine context's component lock; posted
//     work runs on the Conductor's thread under that lock, and its clean-up
//     runs on the same thread once the lock has been left;
//   - Locking_Thread: the lock is a mutex of the object; posted work runs on
//     the object's own soft thread, "Locking_Thread", under that mutex.
// A work item has a key (usually its poster, so that the poster can cancel
// what it posted), a data pointer, an execute function run under the lock
// and a clean-up function run without it. Items run in posting order.
// Cleared items keep their place and are only cleaned up; destroying a lock
// cleans up what it still holds without executing it. Posting never blocks
// on the guarded lock; postBlock runs the work at once on the caller's
// thread and must not be called with the lock held.
#pragma once

struct Kelda_Context;

typedef void (*Locking_ExecuteFn)(void *key, void *data);
typedef void (*Locking_CleanupFn)(void *data);

typedef struct Locking_Queue_Item Locking_Queue_Item;
struct Locking_Queue_Item {
  void *key;
  void *data;
  Locking_ExecuteFn execute;
  Locking_CleanupFn cleanup;
  Locking_Queue_Item *next;
};
// A queue is a pointer to its first item.
typedef Locking_Queue_Item *Locking_Queue;

typedef struct Locking_Base Locking_Base;

struct Locking_Callback {
  Locking_Base *self;
  int (*reserve)(Locking_Base *lock, Locking_Queue_Item **out);
  int (*post)(Locking_Base *lock, void *key, void *data, Locking_ExecuteFn execute,
              Locking_CleanupFn cleanup, Locking_Queue_Item *reserved);
  int (*postBlock)(Locking_Base *lock, void *key, void *data, Locking_ExecuteFn execute,
                   Locking_CleanupFn cleanup, Locking_Queue_Item *reserved);
  void (*clear)(Locking_Base *lock, void *key);
  void (*assertLockHeld)(Locking_Base *lock, int flag);
};

struct Locking_Base {
  void (*destroy)(Locking_Base *lock);
  void (*lock)(Locking_Base *lock);
  void (*unlock)(Locking_Base *lock);
  void (*assertHeld)(Locking_Base *lock, int flag);
  Locking_Callback callback;
};

// Both clear *out first; 0, 1 (memory) or the code of the failing step
// (the Conductor registration, the thread creation). Nothing is left
// behind on failure.
int Locking_Comp_create(Kelda_Context *ctx, Locking_Base **out);
int Locking_Thread_create(Kelda_Context *ctx, Locking_Base **out);

// Slots 0 to 3 (destroy accepts null).
void Locking_Base_destroy(Locking_Base *lock);
void Locking_Base_lock(Locking_Base *lock);
void Locking_Base_unlock(Locking_Base *lock);
void Locking_Base_assertHeld(Locking_Base *lock, int flag);
Locking_Callback *Locking_Base_getCallback(Locking_Base *lock);

// Slots 5 to 9, called with the interface's lock object.
// reserve: *out = a new item for a later post that cannot fail; 0 or 1.
int Locking_Callback_reserve(Locking_Callback *cb, Locking_Queue_Item **out);
// Queues the work (using reserved when given). 0, or 1 when no item could
// be made (nothing queued).
int Locking_Callback_post(Locking_Callback *cb, void *key, void *data, Locking_ExecuteFn execute,
                          Locking_CleanupFn cleanup, Locking_Queue_Item *reserved);
// Frees reserved, then runs execute under the lock and cleanup after it on
// the calling thread. 0.
int Locking_Callback_postBlock(Locking_Callback *cb, void *key, void *data,
                               Locking_ExecuteFn execute, Locking_CleanupFn cleanup,
                               Locking_Queue_Item *reserved);
// Every pending item with this key will be cleaned up without executing.
void Locking_Callback_clear(Locking_Callback *cb, void *key);
void Locking_Callback_assertLockHeld(Locking_Callback *cb, int flag);

// Work items.
void Locking_Queue_initialise(Locking_Queue *queue);
void Locking_Queue_finalise(Locking_Queue *queue);
void Locking_Queue_push(Locking_Queue *queue, Locking_Queue_Item *item);
// Unlinks the first item (its link cleared); null when empty.
Locking_Queue_Item *Locking_Queue_pop(Locking_Queue *queue);
Locking_Queue_Item *Locking_Queue_getFirst(Locking_Queue *queue);
Locking_Queue_Item *Locking_Queue_Item_getNext(Locking_Queue_Item *item);
// Fills reserved when given, else a new item; null when memory fails.
Locking_Queue_Item *Locking_Queue_Item_create(void *key, void *data, Locking_ExecuteFn execute,
                                              Locking_CleanupFn cleanup,
                                              Locking_Queue_Item *reserved);
// A new unfilled item, or null.
Locking_Queue_Item *Locking_Queue_Item_reserve(void);
void Locking_Queue_Item_unreserve(Locking_Queue_Item *item);
// Null accepted.
void Locking_Queue_Item_destroy(Locking_Queue_Item *item);
