/*
 * Builds a recursive mutex, a reader/writer lock and a locked list from the platform's mutexes and
 * semaphores. In the last two, a reader holds the mutex just long enough to change a count, while
 * a writer keeps it for the whole write and so shuts out new readers and other writers. A writer
 * that finds readers releases the mutex, sleeps on a semaphore and tests the count again after
 * waking. A write lock that returns an error holds nothing and must not be unlocked.
 */
#include "libraries/platform/thread/pal_rwlock.h"

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"

// Has all bits set and so differs from null too: a null thread pointer would not pass for the
// owner of a free mutex.
static Pal_Thread *const NoOwner = (Pal_Thread *)~(uintptr_t)0;

/* ---- recursive mutex ----------------------------------------------------------- */

int RecursiveMutex_initialise(Kelda_Context *ctx, RecursiveMutex *rm) {
  *rm = RecursiveMutex{};
  rm->ownerThread = NoOwner;
  rm->context = ctx;
  int r = Pal_Thread_mutexInit(ctx, &rm->guard);
  if (r != 0) return r;
  r = Pal_Thread_mutexInit(ctx, &rm->lock);
  // After a failure neither mutex is left initialised, so the caller must not finalise.
  if (r != 0) Pal_Thread_doMutexDestroy(&rm->guard);
  return r;
}

// Returns 1 if the calling thread already held the mutex and 0 if it has just taken it. The guard
// covers ownerThread alone and is released before waiting on the lock; otherwise the holder could
// not get the guard to clear its ownership, and both threads would stall.
int RecursiveMutex_lock(RecursiveMutex *rm) {
  Pal_Thread *self = Pal_Thread_self(rm->context);
  Pal_Thread_doMutexLock(&rm->guard);
  int owned = rm->ownerThread == self;
  Pal_Thread_doMutexUnlock(&rm->guard);
  if (!owned) {
    Pal_Thread_doMutexLock(&rm->lock);
    Pal_Thread_doMutexLock(&rm->guard);
    rm->ownerThread = self;
    Pal_Thread_doMutexUnlock(&rm->guard);
  }
  // Needs no guard, since the thread owns the lock by now. Two nested calls make the depth 2, and
  // it takes two unlocks to free the mutex.
  rm->depth++;
  return owned;
}

void RecursiveMutex_unlock(RecursiveMutex *rm) {
  if (--rm->depth != 0) return;
  Pal_Thread_doMutexLock(&rm->guard);
  // The owner is cleared while the lock is still held. If the lock went first, the next thread
  // could record itself as owner and then have that overwritten.
  rm->ownerThread = NoOwner;
  Pal_Thread_doMutexUnlock(&rm->guard);
  Pal_Thread_doMutexUnlock(&rm->lock);
}

int RecursiveMutex_heldDepth(RecursiveMutex *rm) {
  Pal_Thread *self = Pal_Thread_self(rm->context);
  Pal_Thread_doMutexLock(&rm->guard);
  int owned = rm->ownerThread == self;
  Pal_Thread_doMutexUnlock(&rm->guard);
  // Only the owner changes the depth: read without the guard it is exact.
  return owned ? rm->depth : 0;
}

void RecursiveMutex_finalise(RecursiveMutex *rm) {
  Pal_Thread_doMutexDestroy(&rm->guard);
  Pal_Thread_doMutexDestroy(&rm->lock);
}

/* ---- reader/writer lock ---------------------------------------------------------- */

int RWLock_create(Kelda_Context *ctx, RWLock *rw) {
  // The semaphore created below starts empty and holds at most one signal, so several wake-ups may
  // merge into one. Writers cope because they go by the reader count and not by the number of
  // signals.
  rw->readers = 0;
  int r = Pal_Thread_mutexInit(ctx, &rw->mutex);
  if (r != 0) return r;
  r = Pal_Thread_semaphoreInit(ctx, &rw->writerWait, 0, 1);
  if (r != 0) Pal_Thread_doMutexDestroy(&rw->mutex);
  return r;
}

void RWLock_destroy(RWLock *rw) {
  Pal_Thread_doMutexDestroy(&rw->mutex);
  Pal_Thread_semaphoreDestroy(&rw->writerWait);
}

void RWLock_readLockDebug(RWLock *rw, const char *file, int line) {
  (void)file;
  (void)line;
  Pal_Thread_doMutexLock(&rw->mutex);
  rw->readers++;
  Pal_Thread_doMutexUnlock(&rw->mutex);
}

void RWLock_readUnlock(RWLock *rw) {
  Pal_Thread_doMutexLock(&rw->mutex);
  int left = --rw->readers;
  Pal_Thread_doMutexUnlock(&rw->mutex);
  // The last reader out wakes a sleeping writer. With no writer asleep the signal stays stored and
  // costs a later writer one extra pass through its loop.
  if (left <= 0) Pal_Thread_semaphoreSignal(&rw->writerWait);
}

// Returns 0 with the mutex still held, which is what keeps others out until RWLock_writeUnlock or
// RWLock_demoteLock. With wait at 0 it gives up when readers are present, though taking the mutex
// itself can still block behind another writer.
static int writeLock(RWLock *rw, int wait, bool interruptible) {
  Pal_Thread_doMutexLock(&rw->mutex);
  if (rw->readers <= 0) return 0;
  Pal_Thread_doMutexUnlock(&rw->mutex);
  if (!wait) return Error_RwLock_Busy;
  for (;;) {
    if (interruptible) {
      if (Pal_Thread_semaphoreWaitInterruptible(&rw->writerWait) == Error_Shutdown)
        return Error_Shutdown;
    } else {
      Pal_Thread_semaphoreWait(&rw->writerWait);
    }
    Pal_Thread_doMutexLock(&rw->mutex);
    if (rw->readers <= 0) return 0;
    Pal_Thread_doMutexUnlock(&rw->mutex);
  }
}

int RWLock_writeLockDebug(RWLock *rw, int wait, const char *file, int line) {
  (void)file;
  (void)line;
  return writeLock(rw, wait, true);
}

void RWLock_writeLockNonInterruptible(RWLock *rw) { (void)writeLock(rw, 1, false); }

void RWLock_writeUnlock(RWLock *rw) {
  Pal_Thread_doMutexUnlock(&rw->mutex);
  // Passes the wake-up on. If two writers sleep when the last reader leaves, its single signal
  // wakes one of them, and this one wakes the other.
  Pal_Thread_semaphoreSignal(&rw->writerWait);
}

// Turns a held write lock into a read lock. The caller is counted as a reader before the mutex is
// released, so no other writer can get in between; it must finish with RWLock_readUnlock.
void RWLock_demoteLock(RWLock *rw) {
  rw->readers++;
  Pal_Thread_doMutexUnlock(&rw->mutex);
}

/* ---- locked list ----------------------------------------------------------------------- */

struct MTList_Lock {
  Pal_Thread_Mutex mutex;
  int readers;
  Pal_Thread_Semaphore changed;
};

static void readLock(MTList_Lock *l) {
  Pal_Thread_doMutexLock(&l->mutex);
  l->readers++;
  Pal_Thread_doMutexUnlock(&l->mutex);
}

static void readUnlock(MTList_Lock *l) {
  Pal_Thread_doMutexLock(&l->mutex);
  l->readers--;
  Pal_Thread_doMutexUnlock(&l->mutex);
  // Signals even when other readers remain; a writer woken too early sees the count above 0 and
  // sleeps again.
  Pal_Thread_semaphoreSignal(&l->changed);
}

// 0 with the mutex held, or 51 (interruptible only).
static int listWriteLock(MTList_Lock *l, bool interruptible) {
  for (;;) {
    Pal_Thread_doMutexLock(&l->mutex);
    if (l->readers == 0) return 0;
    Pal_Thread_doMutexUnlock(&l->mutex);
    if (interruptible) {
      if (Pal_Thread_semaphoreWaitInterruptible(&l->changed) == Error_Shutdown)
        return Error_Shutdown;
    } else {
      Pal_Thread_semaphoreWait(&l->changed);
    }
  }
}

static void listWriteUnlock(MTList_Lock *l) {
  Pal_Thread_doMutexUnlock(&l->mutex);
  Pal_Thread_semaphoreSignal(&l->changed);
}

int MTList_create(MTList **out, List_DestroyFn destroyFn, int blockCount, int blockStep,
                  Kelda_Context *ctx) {
  if (out == nullptr || ctx == nullptr) return Error_BadArgument;
  *out = nullptr;
  MTList *list = (MTList *)Pal_Mem_calloc(1, sizeof *list);
  MTList_Lock *lock = (MTList_Lock *)Pal_Mem_calloc(1, sizeof *lock);
  // List_create is reached only when both allocations succeeded, so on failure there is never an
  // inner list to destroy.
  if (list == nullptr || lock == nullptr ||
      List_create(&list->list, destroyFn, blockCount, blockStep) != 0) {
    Pal_Mem_free(list);
    Pal_Mem_free(lock);
    return Error_OutOfMemory;
  }
  Pal_Thread_mutexInit(ctx, &lock->mutex);
  Pal_Thread_semaphoreInit(ctx, &lock->changed, 0, 1);
  list->lock = lock;
  *out = list;
  return 0;
}

void MTList_destroy(MTList **plist) {
  if (plist == nullptr || *plist == nullptr) return;
  MTList *list = *plist;
  // Waits until current readers have left. The caller must make sure that no thread starts using
  // the list from here on, because the lock is freed with it.
  listWriteLock(list->lock, false);
  List_destroy(&list->list);
  listWriteUnlock(list->lock);
  Pal_Thread_semaphoreDestroy(&list->lock->changed);
  Pal_Thread_doMutexDestroy(&list->lock->mutex);
  Pal_Mem_free(list->lock);
  Pal_Mem_free(list);
  *plist = nullptr;
}

int MTList_add(MTList *list, void *data, unsigned where) {
  if (list == nullptr || data == nullptr || where > 1) return Error_BadArgument;
  int r = listWriteLock(list->lock, true);
  if (r != 0) return r;
  List_Item *item = List_add(list->list, data, nullptr, (int)where);
  listWriteUnlock(list->lock);
  return item != nullptr ? 0 : Error_OutOfMemory;
}

int MTList_addUnique(MTList *list, void *data, List_FindFn matchFn, unsigned where, int *added) {
  if (list == nullptr || data == nullptr || where > 1 || added == nullptr) return Error_BadArgument;
  int r = listWriteLock(list->lock, true);
  if (r != 0) return r;
  // Search and insertion share one write lock, so two threads adding the same item cannot both
  // find it missing. On an error *added is left unchanged.
  if (List_find(list->list, data, matchFn, nullptr) != nullptr) {
    *added = 0;
  } else if (List_add(list->list, data, nullptr, (int)where) != nullptr) {
    *added = 1;
  } else {
    r = Error_OutOfMemory;
  }
  listWriteUnlock(list->lock);
  return r;
}

void *MTList_remove(MTList *list, List_FindFn matchFn, void *key) {
  if (list == nullptr || matchFn == nullptr || key == nullptr) return nullptr;
  // The uninterruptible form returns only with the lock held, so its result needs no check.
  listWriteLock(list->lock, false);
  List_Item *item = List_find(list->list, key, matchFn, nullptr);
  void *data = nullptr;
  if (item != nullptr) {
    data = List_getData(item);
    List_overwriteData(item, nullptr); // the list must not destroy it
    (void)kelda_List_remove(list->list, &item); // an item of the list: cannot fail
  }
  listWriteUnlock(list->lock);
  // The data now belongs to the caller; null means that nothing matched.
  return data;
}

void *MTList_getData(MTList *list, List_FindFn matchFn, void *key, MTList_CopyFn copyFn) {
  if (list == nullptr || matchFn == nullptr || key == nullptr || copyFn == nullptr) return nullptr;
  void *result = nullptr;
  readLock(list->lock);
  List_Item *item = List_find(list->list, key, matchFn, nullptr);
  // The copy is made under the read lock, so no writer can remove the item meanwhile. The caller
  // gets whatever copyFn stored, or null if it was not called.
  if (item != nullptr && List_getData(item) != nullptr) copyFn(List_getData(item), &result);
  readUnlock(list->lock);
  return result;
}

int MTList_getSize(MTList *list) {
  if (list == nullptr) return 0;
  readLock(list->lock);
  int n = List_getSize(list->list);
  readUnlock(list->lock);
  return n;
}

// Returns 1 for bad arguments or an interrupted wait, otherwise the result of List_enumerate. The
// lock is held during the callbacks, so in read mode a callback that adds to or removes from this
// list would wait for its own reader count to drop.
int MTList_enumerate(MTList *list, MTList_EnumerateFn fn, void *userData, int write) {
  if (list == nullptr || fn == nullptr) return 1;
  if (write) {
    if (listWriteLock(list->lock, true) != 0) return 1;
  } else {
    readLock(list->lock);
  }
  int r = List_enumerate(list->list, fn, userData, nullptr);
  if (write)
    listWriteUnlock(list->lock);
  else
    readUnlock(list->lock);
  return r;
}
