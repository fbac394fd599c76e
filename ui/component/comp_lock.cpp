/*
 * Keeps one lock record in a context's component slot and wraps its recursive mutex with a nesting
 * count for the callback pair. Initialising publishes the record and the hook table together, so
 * platform code reaches the same functions through the context. Both callbacks run with the mutex
 * held, and the count changes only under it in locking and unlocking. Finalising destroys the
 * mutex and the record, so the lock must have been left by then.
 */
#include "ui/component/comp_lock.h"

#include "libraries/platform/kelda_context.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_rwlock.h"
#include "libraries/platform/ui_hooks.h"
#include "ui/component/component_slot.h"
#include "ui/component/ierror.h"

namespace {

Comp *compOf(Kelda_Context *ctx) { return ctx != nullptr ? Component_slot(ctx)->compLock : nullptr; }

// What the engine's locking and host door reach through its context.
const Kelda_CompLockHooks CompLockHooks = {
    .lock = Comp_lock,
    .unlock = Comp_unlock,
    .mutexHeldAssert = Comp_mutexHeldAssert,
    .unlockAll = Comp_unlockAll,
    .relock = Comp_relock,
};

} // namespace

int Comp_initialise(Kelda_Context *ctx) {
  if (ctx == nullptr) return Error_BadArgument;
  Comp *c = (Comp *)Pal_Mem_calloc(1, sizeof *c);
  if (c == nullptr) return Error_OutOfMemory;
  c->context = ctx;
  c->mutex = (RecursiveMutex *)Pal_Mem_calloc(1, sizeof(RecursiveMutex));
  if (c->mutex == nullptr || RecursiveMutex_initialise(ctx, c->mutex) != 0) {
    Pal_Mem_free(c->mutex);
    Pal_Mem_free(c);
    return Error_OutOfMemory;
  }
  c->noMemError = IErrorClass_new(ctx);
  if (c->noMemError == nullptr) {
    RecursiveMutex_finalise(c->mutex);
    Pal_Mem_free(c->mutex);
    Pal_Mem_free(c);
    return Error_OutOfMemory;
  }
  // Published only once the mutex and the error exist, so a failure above leaves the slot and the
  // hooks untouched and Comp_lock never meets a record without a mutex.
  Component_slot(ctx)->compLock = c;
  ctx->compLockHooks = &CompLockHooks;
  return 0;
}

void Comp_finalise(Kelda_Context *ctx) {
  Comp *c = compOf(ctx);
  if (c == nullptr) return;
  RecursiveMutex_finalise(c->mutex);
  Pal_Mem_free(c->mutex);
  // Cleared first, so that the release really frees it.
  IErrorClass *e = c->noMemError;
  c->noMemError = nullptr;
  IUnknown_release(e);
  Pal_Mem_free(c);
  Component_slot(ctx)->compLock = nullptr;
  ctx->compLockHooks = nullptr;
}

void Comp_lock(Kelda_Context *ctx) {
  Comp *c = compOf(ctx);
  if (c == nullptr) return;
  RecursiveMutex_lock(c->mutex);
  if (c->lockCallback != nullptr) {
    // With a pair registered, three nested locks call the lock callback at depth 0 and take depth
    // to 3; the unlocks find 3, 2 and 1 and call the unlock callback at 1.
    if (c->depth == 0) c->lockCallback(ctx, c->callbackData);
    c->depth++;
  }
}

void Comp_unlock(Kelda_Context *ctx) {
  Comp *c = compOf(ctx);
  if (c == nullptr) return;
  // Depth 0 means this level was not counted, for example because it was taken before the pair was
  // registered; it is left without a callback.
  if (c->unlockCallback != nullptr && c->depth != 0) {
    if (c->depth == 1) c->unlockCallback(ctx, c->callbackData);
    c->depth--;
  }
  RecursiveMutex_unlock(c->mutex);
}

int Comp_unlockAll(Kelda_Context *ctx) {
  Comp *c = compOf(ctx);
  if (c == nullptr) return 0;
  // Read once before the loop, since each unlock lowers it. Going through Comp_unlock keeps the
  // callback count in step.
  int depth = RecursiveMutex_heldDepth(c->mutex);
  for (int i = 0; i < depth; i++) Comp_unlock(ctx);
  return depth;
}

void Comp_relock(Kelda_Context *ctx, int depth) {
  for (int i = 0; i < depth; i++) Comp_lock(ctx);
}

int Comp_registerLockCallbacks(Kelda_Context *ctx, Comp_CallbackFn lockCallback,
                               Comp_CallbackFn unlockCallback, void *data) {
  Comp *c = compOf(ctx);
  if (c == nullptr || c->lockCallback != nullptr || c->unlockCallback != nullptr) return 1;
  c->lockCallback = lockCallback;
  c->unlockCallback = unlockCallback;
  c->callbackData = data;
  c->depth = 0;
  return 0;
}

void Comp_deregisterLockCallbacks(Kelda_Context *ctx, Comp_CallbackFn lockCallback,
                                  Comp_CallbackFn unlockCallback, void *data) {
  Comp *c = compOf(ctx);
  if (c == nullptr || c->lockCallback != lockCallback || c->unlockCallback != unlockCallback ||
      c->callbackData != data)
    return;
  // The closing call must come now: once the pair is cleared, Comp_unlock finds no callback to
  // run.
  if (c->depth != 0 && c->unlockCallback != nullptr) c->unlockCallback(ctx, c->callbackData);
  c->depth = 0;
  c->lockCallback = nullptr;
  c->unlockCallback = nullptr;
  c->callbackData = nullptr;
}

void Comp_mutexHeldAssert(Kelda_Context *, int) {}

int Comp_heldByCaller(Kelda_Context *ctx) {
  Comp *c = compOf(ctx);
  if (c == nullptr) return 0;
  RecursiveMutex *m = c->mutex;
  Pal_Thread *self = Pal_Thread_self(ctx);
  // Owner and depth are read together under the guard, and both must match for the answer 1.
  Pal_Thread_doMutexLock(&m->guard);
  int held = m->ownerThread == self && m->depth > 0;
  Pal_Thread_doMutexUnlock(&m->guard);
  return held;
}
