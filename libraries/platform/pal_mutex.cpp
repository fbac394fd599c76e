// Until soft threads exist, exactly one flow of control runs engine code, so
// a mutex only records its scheduler; locking and unlocking do nothing.
#include "libraries/platform/pal_mutex.h"

#include "libraries/core/kelda_context.h"

int Pal_Thread_mutexInit(Kelda_Context *ctx, Pal_Thread_Mutex *m) {
  m->owner = nullptr;
  m->next = nullptr;
  m->waiters = nullptr;
  m->scheduler = ctx != nullptr ? ctx->scheduler : nullptr;
  return 0;
}

void Pal_Thread_doMutexLock(Pal_Thread_Mutex *m) { (void)m; }

void Pal_Thread_doMutexUnlock(Pal_Thread_Mutex *m) { (void)m; }

void Pal_Thread_doMutexDestroy(Pal_Thread_Mutex *m) { (void)m; }
