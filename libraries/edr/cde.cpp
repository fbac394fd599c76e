/*
 * Creates and tears down the engine state attached to a context, and stores the document plug-in
 * factory in it. Start-up publishes the record only after its mutex and semaphore both exist.
 * Shut-down rereads the pending count under the mutex until it is 0, then releases everything.
 * Registering a factory does nothing before start-up has succeeded.
 */
#include "libraries/edr/cde.h"

#include "libraries/platform/kelda_context.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"

int Cde_initialise(Kelda_Context *ctx, void *unused, int flags) {
  (void)unused;
  (void)flags;
  if (ctx == nullptr) return Error_MissingArgument;
  Cde *cde = (Cde *)Pal_Mem_calloc(1, sizeof(Cde));
  if (cde == nullptr) return Error_OutOfMemory;
  int err = Pal_Thread_mutexInit(ctx, &cde->docs.mutex);
  if (err == 0) {
    err = Pal_Thread_semaphoreInit(ctx, &cde->docs.destroyDone, 0, 1);
    // Only the mutex exists at this point, so it alone is undone.
    if (err != 0) Pal_Thread_doMutexDestroy(&cde->docs.mutex);
  }
  if (err != 0) {
    Pal_Mem_free(cde);
    return err;
  }
  ctx->cde = cde;
  return 0;
}

void Cde_finalise(Kelda_Context *ctx) {
  if (ctx == nullptr || ctx->cde == nullptr) return;
  Cde *cde = ctx->cde;
  for (;;) {
    Pal_Thread_doMutexLock(&cde->docs.mutex);
    int pending = cde->docs.pendingDestroy;
    Pal_Thread_doMutexUnlock(&cde->docs.mutex);
    if (pending == 0) break;
    // The wait happens with the mutex released, and each wake-up rechecks the count instead of
    // relying on the signal.
    Pal_Thread_semaphoreWait(&cde->docs.destroyDone);
  }
  Pal_Thread_semaphoreDestroy(&cde->docs.destroyDone);
  Pal_Thread_doMutexDestroy(&cde->docs.mutex);
  Pal_Mem_free(cde);
  ctx->cde = nullptr;
}

void CDE_registerEdrPlugin(Kelda_Context *ctx, Edr_PluginFactory factory) {
  if (ctx != nullptr && ctx->cde != nullptr) ctx->cde->edrPlugin = (void *)factory;
}
