/*
 * Lets code hand work to a lock instead of taking it: a post wraps a key, data and two functions
 * in a queue item and appends it to the lock's pending queue under queueMutex. The component
 * variant has the Conductor run a pass that detaches the queue, executes the batch and parks the
 * items on a second queue, which an unlocked update later cleans up. The thread variant signals a
 * semaphore, and its own worker executes and cleans up one item at a time. Callers reach both
 * through the operation table at the start of each object, filled in by the two create functions
 * at the end. Destroying a lock first stops its runner, then cleans up the leftovers.
 */
#include "libraries/platform/event/locking.h"

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/platform/ui_hooks.h"

/* ---- work items ---------------------------------------------------------------- */

void Locking_Queue_initialise(Locking_Queue *queue) { *queue = nullptr; }

// A queue is just a pointer, so there is nothing to release here; items still linked have to be
// popped and destroyed separately.
void Locking_Queue_finalise(Locking_Queue *) {}

// Appends at the tail, which is what keeps items in posting order. The queue has no lock of its
// own, so a shared queue must be protected by the caller, as the post functions do with
// queueMutex.
void Locking_Queue_push(Locking_Queue *queue, Locking_Queue_Item *item) {
  item->next = nullptr;
  // link points at the pointer to change, so an empty queue needs no special case. With A, B
  // queued it moves from the head to A's next and then B's next, which is null, and the new item
  // is stored there.
  Locking_Queue_Item **link = queue;
  while (*link != nullptr) link = &(*link)->next;
  *link = item;
}

Locking_Queue_Item *Locking_Queue_pop(Locking_Queue *queue) {
  Locking_Queue_Item *item = *queue;
  if (item != nullptr) {
    *queue = item->next;
    item->next = nullptr;
  }
  return item;
}

Locking_Queue_Item *Locking_Queue_getFirst(Locking_Queue *queue) { return *queue; }

Locking_Queue_Item *Locking_Queue_Item_getNext(Locking_Queue_Item *item) { return item->next; }

// The result belongs to the caller until it is pushed. With a reserved item nothing is allocated,
// so the call cannot fail.
Locking_Queue_Item *Locking_Queue_Item_create(void *key, void *data, Locking_ExecuteFn execute,
                                              Locking_CleanupFn cleanup,
                                              Locking_Queue_Item *reserved) {
  Locking_Queue_Item *item = reserved != nullptr ? reserved : Locking_Queue_Item_reserve();
  if (item == nullptr) return nullptr;
  // Every field is written because a reserved item comes from malloc and holds indeterminate
  // values until now.
  item->key = key;
  item->data = data;
  item->execute = execute;
  item->cleanup = cleanup;
  item->next = nullptr;
  return item;
}

Locking_Queue_Item *Locking_Queue_Item_reserve(void) {
  return (Locking_Queue_Item *)Pal_Mem_malloc(sizeof(Locking_Queue_Item));
}

void Locking_Queue_Item_unreserve(Locking_Queue_Item *item) { Pal_Mem_free(item); }

// Frees the item alone. The clean-up function is not called, so whoever destroys an item must
// already have dealt with its data.
void Locking_Queue_Item_destroy(Locking_Queue_Item *item) { Pal_Mem_free(item); }

/* ---- the interface --------------------------------------------------------------- */

void Locking_Base_destroy(Locking_Base *lock) {
  if (lock != nullptr) lock->destroy(lock);
}
void Locking_Base_lock(Locking_Base *lock) { lock->lock(lock); }
void Locking_Base_unlock(Locking_Base *lock) { lock->unlock(lock); }
void Locking_Base_assertHeld(Locking_Base *lock, int flag) { lock->assertHeld(lock, flag); }
// The interface is embedded in the lock, so the pointer is valid only as long as the lock itself.
Locking_Callback *Locking_Base_getCallback(Locking_Base *lock) { return &lock->callback; }

// Each wrapper passes cb->self, so a holder of the interface needs neither the lock pointer nor
// the kind of lock behind it.
int Locking_Callback_reserve(Locking_Callback *cb, Locking_Queue_Item **out) {
  return cb->reserve(cb->self, out);
}
int Locking_Callback_post(Locking_Callback *cb, void *key, void *data, Locking_ExecuteFn execute,
                          Locking_CleanupFn cleanup, Locking_Queue_Item *reserved) {
  return cb->post(cb->self, key, data, execute, cleanup, reserved);
}
int Locking_Callback_postBlock(Locking_Callback *cb, void *key, void *data,
                               Locking_ExecuteFn execute, Locking_CleanupFn cleanup,
                               Locking_Queue_Item *reserved) {
  return cb->postBlock(cb->self, key, data, execute, cleanup, reserved);
}
void Locking_Callback_clear(Locking_Callback *cb, void *key) { cb->clear(cb->self, key); }
void Locking_Callback_assertLockHeld(Locking_Callback *cb, int flag) {
  cb->assertLockHeld(cb->self, flag);
}

namespace {

// Shared by both implementations.

int reserve(Locking_Base *, Locking_Queue_Item **out) {
  *out = Locking_Queue_Item_reserve();
  return *out != nullptr ? 0 : Error_OutOfMemory;
}

// Every pending item of key keeps its place but will not execute.
void clearKey(Pal_Thread_Mutex *queueMutex, Locking_Queue *pending, void *key) {
  Pal_Thread_doMutexLock(queueMutex);
  // Only items still in pending are reached. In the component variant, a batch that a pass has
  // already detached is no longer here.
  for (Locking_Queue_Item *i = Locking_Queue_getFirst(pending); i != nullptr;
       i = Locking_Queue_Item_getNext(i)) {
    if (i->key == key) {
      // cleanup and data are left alone, so the item's data is still released when its turn comes.
      i->execute = nullptr;
      i->key = nullptr;
    }
  }
  Pal_Thread_doMutexUnlock(queueMutex);
}

// Cleans up and frees every item of the queue without executing it.
void cleanUpAll(Locking_Queue *queue) {
  // The item is unlinked before its clean-up runs, so the loop never revisits it. No mutex is
  // taken: the caller must make sure that nobody else is using the queue.
  while (Locking_Queue_Item *item = Locking_Queue_pop(queue)) {
    if (item->cleanup != nullptr) item->cleanup(item->data);
    Locking_Queue_Item_destroy(item);
  }
}

void runNow(Locking_Base *lock, void *key, void *data, Locking_ExecuteFn execute,
            Locking_CleanupFn cleanup, Locking_Queue_Item *reserved) {
  // The work runs straight from the arguments, so a reserved item is not needed and is given back
  // first.
  Locking_Queue_Item_unreserve(reserved);
  lock->lock(lock);
  if (execute != nullptr) execute(key, data);
  lock->unlock(lock);
  // Called after the unlock, so a clean-up may take the lock itself.
  if (cleanup != nullptr) cleanup(data);
}

/* ---- component lock implementation ---- */

// The component lock's and the Conductor's calls this file makes, under
// their own names but local to it: they go through the hooks the UI toolkit
// fills (ui_hooks.h) and, without them, do what those parts do without
// their records.
void Comp_lock(Kelda_Context *ctx) {
  if (ctx != nullptr && ctx->compLockHooks != nullptr) ctx->compLockHooks->lock(ctx);
}
void Comp_unlock(Kelda_Context *ctx) {
  if (ctx != nullptr && ctx->compLockHooks != nullptr) ctx->compLockHooks->unlock(ctx);
}
void Comp_mutexHeldAssert(Kelda_Context *ctx, int held) {
  if (ctx != nullptr && ctx->compLockHooks != nullptr) ctx->compLockHooks->mutexHeldAssert(ctx, held);
}
int Conductor_register(Kelda_Context *ctx, Conductor_StepFn step, Conductor_ShutdownFn shutdown,
                       void *data) {
  // Unlike the wrappers below, this one fails without hooks: with no Conductor nothing would ever
  // run the posted work, so Locking_Comp_create has to report an error.
  if (ctx == nullptr || ctx->conductorHooks == nullptr) return Error_BadArgument;
  return ctx->conductorHooks->registerConductee(ctx, step, shutdown, data);
}
int Conductor_deregister(Kelda_Context *ctx, Conductor_StepFn step, void *data) {
  if (ctx == nullptr || ctx->conductorHooks == nullptr) return 0;
  return ctx->conductorHooks->deregisterConductee(ctx, step, data);
}
int Conductor_reschedule(Kelda_Context *ctx, Conductor_StepFn step, void *data, int32_t delay) {
  if (ctx == nullptr || ctx->conductorHooks == nullptr) return 0;
  return ctx->conductorHooks->reschedule(ctx, step, data, delay);
}
int Conductor_registerUnlockedUpdateFn(Kelda_Context *ctx, Conductor_UpdateFn fn, void *data) {
  // Reports success without hooks, so Locking_Comp_create gets past this step and fails at
  // Conductor_register instead.
  if (ctx == nullptr || ctx->conductorHooks == nullptr) return 0;
  return ctx->conductorHooks->registerUnlockedUpdateFn(ctx, fn, data);
}
void Conductor_deregisterUnlockedUpdateFn(Kelda_Context *ctx, Conductor_UpdateFn fn, void *data) {
  if (ctx != nullptr && ctx->conductorHooks != nullptr)
    ctx->conductorHooks->deregisterUnlockedUpdateFn(ctx, fn, data);
}

struct LockingComp {
  // Must stay the first member: the functions below cast a Locking_Base pointer straight to
  // LockingComp.
  Locking_Base base;
  Kelda_Context *ctx;
  // Guards pending only, and is held just long enough to link, detach or clear items, never while
  // an execute function runs.
  Pal_Thread_Mutex queueMutex;
  Locking_Queue pending;
  Locking_Queue done; // touched only on the Conductor's thread
};

// One pass over the posted work. It detaches the whole chain in one step and then executes it
// without queueMutex, so an execute function may itself post.
int32_t Locking_Comp_conductee(void *data, uint32_t, uint32_t) {
  LockingComp *l = (LockingComp *)data;
  Pal_Thread_doMutexLock(&l->queueMutex);
  Locking_Queue batch = l->pending;
  // Emptying pending here matters to compPost: a post made while the batch runs finds the queue
  // empty and asks for another pass.
  l->pending = nullptr;
  Pal_Thread_doMutexUnlock(&l->queueMutex);
  while (Locking_Queue_Item *item = Locking_Queue_pop(&batch)) {
    if (item->execute != nullptr) item->execute(item->key, item->data);
    // The clean-up is not called here because the pass still runs under the component lock. The
    // item waits on done for the unlocked update, and cleared items take the same path.
    Locking_Queue_push(&l->done, item);
  }
  return Conductor_Forever; // until the next post reschedules it
}

// Nothing to release at this point: the items and the object are freed by compDestroy.
void Locking_Comp_conducteeShutdown(void *) {}

void Locking_Comp_unlockedUpdate(void *data) { cleanUpAll(&((LockingComp *)data)->done); }

// Also serves as the failure path of Locking_Comp_create, where both queues are still empty.
void compDestroy(Locking_Base *base) {
  LockingComp *l = (LockingComp *)base;
  Comp_lock(l->ctx);
  Conductor_deregister(l->ctx, Locking_Comp_conductee, l);
  Comp_unlock(l->ctx);
  // Outside the component lock: the Conductor holds the unlocked-update
  // mutex while it runs clean-ups, which may take the component lock.
  Conductor_deregisterUnlockedUpdateFn(l->ctx, Locking_Comp_unlockedUpdate, l);
  // Both registrations are gone by now, so neither callback should be working on these queues, and
  // they are emptied without queueMutex.
  cleanUpAll(&l->pending);
  cleanUpAll(&l->done);
  Pal_Thread_doMutexDestroy(&l->queueMutex);
  Pal_Mem_free(l);
}

void compLock(Locking_Base *base) { Comp_lock(((LockingComp *)base)->ctx); }
void compUnlock(Locking_Base *base) { Comp_unlock(((LockingComp *)base)->ctx); }
void compAssert(Locking_Base *base, int flag) { Comp_mutexHeldAssert(((LockingComp *)base)->ctx, flag); }

int compPost(Locking_Base *base, void *key, void *data, Locking_ExecuteFn execute,
             Locking_CleanupFn cleanup, Locking_Queue_Item *reserved) {
  LockingComp *l = (LockingComp *)base;
  // Built before queueMutex is taken, so no allocation happens while other posters wait.
  Locking_Queue_Item *item = Locking_Queue_Item_create(key, data, execute, cleanup, reserved);
  if (item == nullptr) return Error_OutOfMemory;
  Pal_Thread_doMutexLock(&l->queueMutex);
  // Only the post that finds the queue empty reschedules the pass. If three items are posted
  // before it runs, the first one wakes it and the other two travel in the same batch.
  bool wasEmpty = Locking_Queue_getFirst(&l->pending) == nullptr;
  Locking_Queue_push(&l->pending, item);
  Pal_Thread_doMutexUnlock(&l->queueMutex);
  if (wasEmpty) Conductor_reschedule(l->ctx, Locking_Comp_conductee, l, 0);
  return 0;
}

// Shared by both variants, since runNow takes the lock through the table. It bypasses the pending
// queue, so this work can run ahead of items posted earlier.
int postBlock(Locking_Base *base, void *key, void *data, Locking_ExecuteFn execute,
              Locking_CleanupFn cleanup, Locking_Queue_Item *reserved) {
  runNow(base, key, data, execute, cleanup, reserved);
  return 0;
}

void compClear(Locking_Base *base, void *key) {
  LockingComp *l = (LockingComp *)base;
  clearKey(&l->queueMutex, &l->pending, key);
}

/* ---- dedicated-thread implementation ---- */

struct LockingThread {
  // Must stay the first member, for the same cast as in LockingComp.
  Locking_Base base;
  Kelda_Context *ctx;
  Pal_Thread_Mutex workMutex; // the lock itself
  // Null when no worker was started; threadDestroy then skips the shutdown and the join.
  Pal_Thread *workerThread;
  Pal_Thread_Semaphore wake;
  // Guards pending. It is separate from workMutex so that a post does not wait for an item that is
  // being executed.
  Pal_Thread_Mutex queueMutex;
  Locking_Queue pending;
};

// The worker's body. The outer loop sleeps on the semaphore and the inner one drains the queue
// until it is empty, so a single wake can serve several posts. Items left when the wait reports a
// shutdown are cleaned up by threadDestroy.
void LockingThread_processThread(void *data) {
  LockingThread *l = (LockingThread *)data;
  while (Pal_Thread_semaphoreWaitInterruptible(&l->wake) != Error_Shutdown) {
    for (;;) {
      Pal_Thread_doMutexLock(&l->queueMutex);
      // Only looked at, not removed: the item stays at the head while it executes.
      Locking_Queue_Item *item = Locking_Queue_getFirst(&l->pending);
      Pal_Thread_doMutexUnlock(&l->queueMutex);
      if (item == nullptr) break;
      // Once a shutdown is asked for, what remains is only cleaned up.
      if (Pal_Thread_testShutdown(l->ctx) != Error_Shutdown) {
        Pal_Thread_doMutexLock(&l->workMutex);
        if (item->execute != nullptr) item->execute(item->key, item->data);
        Pal_Thread_doMutexUnlock(&l->workMutex);
      }
      Pal_Thread_doMutexLock(&l->queueMutex);
      // This removes the item just handled: posts append at the tail and only this thread pops
      // while it runs, so the head has not changed.
      Locking_Queue_pop(&l->pending);
      Pal_Thread_doMutexUnlock(&l->queueMutex);
      // Neither mutex is held here, so the clean-up may take the lock or post again.
      if (item->cleanup != nullptr) item->cleanup(item->data);
      Locking_Queue_Item_destroy(item);
      Pal_Thread_yield(l->ctx);
    }
  }
}

void threadDestroy(Locking_Base *base) {
  LockingThread *l = (LockingThread *)base;
  if (l->workerThread != nullptr) {
    Pal_Thread_shutdown(l->workerThread);
    // The worker uses the mutexes, the semaphore and the queue, so it has to be finished before
    // anything below is destroyed.
    Error_signalOomIfOom(Pal_Thread_join(l->workerThread));
    l->workerThread = nullptr;
  }
  cleanUpAll(&l->pending);
  Pal_Thread_semaphoreDestroy(&l->wake);
  Pal_Thread_doMutexDestroy(&l->queueMutex);
  Pal_Thread_doMutexDestroy(&l->workMutex);
  Pal_Mem_free(l);
}

void threadLock(Locking_Base *base) { Pal_Thread_doMutexLock(&((LockingThread *)base)->workMutex); }
void threadUnlock(Locking_Base *base) {
  Pal_Thread_doMutexUnlock(&((LockingThread *)base)->workMutex);
}
// Nothing is checked for this kind of lock; the slot exists so that callers can use either variant
// alike.
void threadAssert(Locking_Base *, int) {}

int threadPost(Locking_Base *base, void *key, void *data, Locking_ExecuteFn execute,
               Locking_CleanupFn cleanup, Locking_Queue_Item *reserved) {
  LockingThread *l = (LockingThread *)base;
  Locking_Queue_Item *item = Locking_Queue_Item_create(key, data, execute, cleanup, reserved);
  if (item == nullptr) return Error_OutOfMemory;
  Pal_Thread_doMutexLock(&l->queueMutex);
  Locking_Queue_push(&l->pending, item);
  Pal_Thread_doMutexUnlock(&l->queueMutex);
  // Signalled after the item is linked, so the worker finds it when it wakes.
  Pal_Thread_semaphoreSignal(&l->wake);
  return 0;
}

void threadClear(Locking_Base *base, void *key) {
  LockingThread *l = (LockingThread *)base;
  clearKey(&l->queueMutex, &l->pending, key);
}

} // namespace

int Locking_Comp_create(Kelda_Context *ctx, Locking_Base **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  LockingComp *l = (LockingComp *)Pal_Mem_calloc(1, sizeof *l);
  if (l == nullptr) return Error_OutOfMemory;
  l->ctx = ctx;
  int rc = Pal_Thread_mutexInit(ctx, &l->queueMutex);
  // The table is not filled yet and nothing is registered, so the block is simply freed instead of
  // going through compDestroy.
  if (rc != 0) {
    Pal_Mem_free(l);
    return rc;
  }
  l->base = Locking_Base{
      .destroy = compDestroy,
      .lock = compLock,
      .unlock = compUnlock,
      .assertHeld = compAssert,
      .callback = {.self = &l->base,
                   .reserve = reserve,
                   .post = compPost,
                   .postBlock = postBlock,
                   .clear = compClear,
                   .assertLockHeld = compAssert}};
  Locking_Queue_initialise(&l->pending);
  Locking_Queue_initialise(&l->done);
  // Registered before the conductee, so the clean-up of done is in place before a pass can put
  // anything there.
  rc = Conductor_registerUnlockedUpdateFn(ctx, Locking_Comp_unlockedUpdate, l);
  if (rc == 0) {
    Comp_lock(ctx);
    rc = Conductor_register(ctx, Locking_Comp_conductee, Locking_Comp_conducteeShutdown, l);
    Comp_unlock(ctx);
  }
  if (rc != 0) {
    // The table and both queues are set up by now, so the normal destructor can undo a partial
    // registration.
    compDestroy(&l->base);
    return rc;
  }
  *out = &l->base;
  return 0;
}

int Locking_Thread_create(Kelda_Context *ctx, Locking_Base **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  LockingThread *l = (LockingThread *)Pal_Mem_calloc(1, sizeof *l);
  if (l == nullptr) return Error_OutOfMemory;
  l->ctx = ctx;
  int rc = Pal_Thread_mutexInit(ctx, &l->workMutex);
  if (rc == 0) rc = Pal_Thread_mutexInit(ctx, &l->queueMutex);
  if (rc == 0) rc = Pal_Thread_semaphoreInit(ctx, &l->wake, 0, 1);
  if (rc != 0) {
    Pal_Mem_free(l);
    return rc;
  }
  l->base = Locking_Base{
      .destroy = threadDestroy,
      .lock = threadLock,
      .unlock = threadUnlock,
      .assertHeld = threadAssert,
      .callback = {.self = &l->base,
                   .reserve = reserve,
                   .post = threadPost,
                   .postBlock = postBlock,
                   .clear = threadClear,
                   .assertLockHeld = threadAssert}};
  Locking_Queue_initialise(&l->pending);
  // Started last, because the worker may use the semaphore, the mutexes and the queue as soon as
  // it exists.
  rc = Pal_Thread_create(ctx, &l->workerThread, 1, LockingThread_processThread, l,
                         "Locking_Thread", 4096);
  if (rc != 0) {
    // Makes threadDestroy skip the shutdown and join of a thread that never started.
    l->workerThread = nullptr;
    threadDestroy(&l->base);
    return rc;
  }
  *out = &l->base;
  return 0;
}
