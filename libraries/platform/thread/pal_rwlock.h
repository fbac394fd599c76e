// Three small locks built from the soft-thread mutex and semaphore:
// - RecursiveMutex: a mutex its owning soft thread may lock again;
// - RWLock: a reader/writer lock in caller storage; readers hold it to
//   inspect, a writer holds it alone to change. A writer waiting for readers
//   does not hold the mutex, so new readers may still come in meanwhile;
//   writers queue among themselves on the mutex.
// - MTList: a List guarded by a reader/writer lock of its own, with
//   operations that take the right kind of lock around each list operation.
//   Its callbacks run with the lock held and must not use the list.
// They block only soft threads. Misuse (unlocking what one does not hold,
// destroying a lock in use) is not detected.
#pragma once

#include "libraries/platform/alien_types.h"
#include "libraries/platform/error.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/containers/list.h"

enum {
  Error_RwLock_Busy = Error_RwLock + 0 // a lock asked for without waiting is held
};

/* ---- recursive mutex ----------------------------------------------------------- */

typedef struct RecursiveMutex {
  Pal_Thread_Mutex guard; // protects ownerThread
  Pal_Thread_Mutex lock;  // held while the recursive mutex is held
  int depth;
  Pal_Thread *ownerThread; // all ones: no owner (null is the host side)
  Kelda_Context *context;
} RecursiveMutex;

int RecursiveMutex_initialise(Kelda_Context *ctx, RecursiveMutex *rm);
// 1 when the caller already owned it (a nested lock), 0 when it has just
// become the owner.
int RecursiveMutex_lock(RecursiveMutex *rm);
// Only the owner may unlock; the outermost unlock frees the mutex.
void RecursiveMutex_unlock(RecursiveMutex *rm);
// The levels the calling soft thread holds: 0 when another thread (or
// none) owns the mutex.
int RecursiveMutex_heldDepth(RecursiveMutex *rm);
void RecursiveMutex_finalise(RecursiveMutex *rm);

/* ---- reader/writer lock ---------------------------------------------------------- */

typedef struct RWLock {
  int readers;
  Pal_Thread_Mutex mutex; // held by a writer for the whole write
  Pal_Thread_Semaphore writerWait;
} RWLock;

int RWLock_create(Kelda_Context *ctx, RWLock *rw);
void RWLock_destroy(RWLock *rw);
// file and line name the caller's position; they are not used.
void RWLock_readLockDebug(RWLock *rw, const char *file, int line);
void RWLock_readUnlock(RWLock *rw);
// 0 with the lock held; 0x4200 when wait is 0 and readers are in; 51 when
// the waiting thread is asked to shut down.
int RWLock_writeLockDebug(RWLock *rw, int wait, const char *file, int line);
void RWLock_writeLockNonInterruptible(RWLock *rw);
void RWLock_writeUnlock(RWLock *rw);
// Turns a held write lock into a read lock.
void RWLock_demoteLock(RWLock *rw);

/* ---- locked list ----------------------------------------------------------------------- */

typedef struct MTList_Lock MTList_Lock;
typedef struct MTList {
  List *list;
  MTList_Lock *lock;
} MTList;

// The list's enumeration callback (as List_enumerate's).
typedef int (*MTList_EnumerateFn)(List_Item *item, void *user);
// Stores the result for MTList_getData from the found item's data.
typedef void (*MTList_CopyFn)(void *data, void **result);

// 0, 1 (memory) or 8 (null out or ctx). destroyFn, blockCount and blockStep
// are those of List_create.
int MTList_create(MTList **out, List_DestroyFn destroyFn, int blockCount, int blockStep,
                  Kelda_Context *ctx);
// Destroys the list and its data; null or an empty pointer does nothing.
void MTList_destroy(MTList **list);
// where 0 adds at the head, 1 at the tail. 0, 1, 8 or 51.
int MTList_add(MTList *list, void *data, unsigned where);
// Adds data unless matchFn finds it; *added says whether it did. 0, 1, 8, 51.
int MTList_addUnique(MTList *list, void *data, List_FindFn matchFn, unsigned where, int *added);
// Unlinks the first item matching key and returns its data (not destroyed).
void *MTList_remove(MTList *list, List_FindFn matchFn, void *key);
void *MTList_getData(MTList *list, List_FindFn matchFn, void *key, MTList_CopyFn copyFn);
int MTList_getSize(MTList *list);
// List_enumerate under the write lock (write nonzero) or the read lock; 1 on
// null arguments or when the write lock cannot be had.
int MTList_enumerate(MTList *list, MTList_EnumerateFn fn, void *userData, int write);
