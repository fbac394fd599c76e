#include "libraries/platform/event/worker.h"
#include "libraries/platform/event/worker_internal.h"

#include "libraries/platform/kelda_context.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/platform/event/shutdown.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/platform/thread/pal_thread.h"

namespace {

enum { Classes = 3 };

} // namespace

// A slot's thread is made for its first job, not with the pool: most runs
// never use all eight, and a thread costs a host thread's creation at start
// and its join at the end.
struct Worker_Slot {
  struct Pal_Thread_Pool *pool;
  Pal_Thread *thread; // null until the slot's first job, and once joined
  Pal_Thread_Semaphore wake;
  Worker *job; // null when idle
  unsigned stackSize;
  char *name;
};

struct Worker {
  Worker *next; // link in a queue or running list
  Kelda_Context *ctx;
  int jobClass;
  unsigned stackNeeded;
  int detached;
  int done;
  int joinWaiting;
  Pal_Thread_Semaphore finished;
  Worker_Fn function;
  void *data;
  Worker_Fn cleanup;
  Worker_Slot *slot; // null while queued and after the job ends
  const char *name;
};

struct Pal_Thread_Pool {
  Kelda_Context *ctx;
  Pal_Thread_Mutex poolMutex;
  int stopping;
  int idle;
  Worker **queueTail[Classes];
  Worker *queueHead[Classes];
  Worker *running[Classes];
  Worker_Slot slots[Worker_Count];
  int shutdownId;
  int references;
};

typedef struct Pal_Thread_Pool Pool;

namespace {

const unsigned stackSizes[Worker_Count] = {0x4800, 0x4000, 4096, 0x4800, 4096, 0x4000, 4096, 4096};

int compFn(const void *a, const void *b) {
  unsigned x = ((const Worker_Slot *)a)->stackSize, y = ((const Worker_Slot *)b)->stackSize;
  return x < y ? -1 : x > y ? 1 : 0;
}

void freeWorker(Worker *job) {
  Pal_Thread_semaphoreDestroy(&job->finished);
  Pal_Mem_free(job);
}

void unlinkFrom(Worker **head, Worker *job) {
  for (Worker **link = head; *link != nullptr; link = &(*link)->next) {
    if (*link == job) {
      *link = job->next;
      job->next = nullptr;
      return;
    }
  }
}

// Takes job off its class's queue; false when it is not queued.
bool dequeue(Pool *pool, Worker *job) {
  int c = job->jobClass;
  Worker *previous = nullptr;
  for (Worker *w = pool->queueHead[c]; w != nullptr; previous = w, w = w->next) {
    if (w != job) continue;
    if (previous != nullptr)
      previous->next = w->next;
    else
      pool->queueHead[c] = w->next;
    if (pool->queueTail[c] == &w->next)
      pool->queueTail[c] = previous != nullptr ? &previous->next : &pool->queueHead[c];
    w->next = nullptr;
    return true;
  }
  return false;
}

void startOn(Pool *pool, Worker *job, Worker_Slot *slot) {
  job->slot = slot;
  slot->job = job;
  job->next = pool->running[job->jobClass];
  pool->running[job->jobClass] = job;
  pool->idle--;
}

// Idle slots with room for the largest stack, other than except. A slot
// whose thread is not made yet is idle until the pool stops.
int idleLargest(const Pool *pool, const Worker_Slot *except) {
  int n = 0;
  for (const Worker_Slot &s : pool->slots)
    if (&s != except && s.job == nullptr && (s.thread != nullptr || !pool->stopping) &&
        s.stackSize >= Worker_LargestStack)
      n++;
  return n;
}

// Whether slot may run a job needing stackNeeded: the last idle slot with
// room for the largest stack is kept for a job that needs it, so jobs that
// wait for such a job (a page processor waiting for a manager pass) can
// never take every slot it could run on.
bool mayTake(const Pool *pool, const Worker_Slot *slot, unsigned stackNeeded) {
  if (slot->stackSize < stackNeeded) return false;
  if (slot->stackSize < Worker_LargestStack || stackNeeded >= Worker_LargestStack) return true;
  return idleLargest(pool, slot) > 0;
}

// The next queued job this slot may take, taken off its queue; called with
// the pool mutex held, the slot counted as idle.
Worker *takeQueued(Pool *pool, Worker_Slot *slot) {
  for (int c = Classes - 1; c >= 0; c--) {
    if (pool->idle < Classes - c) continue;
    for (Worker *w = pool->queueHead[c]; w != nullptr; w = w->next) {
      if (mayTake(pool, slot, w->stackNeeded)) {
        dequeue(pool, w);
        return w;
      }
    }
  }
  return nullptr;
}

void worker(void *arg) {
  Worker_Slot *slot = (Worker_Slot *)arg;
  Pool *pool = slot->pool;
  Kelda_Context *ctx = pool->ctx;
  Pal_Thread *self = Pal_Thread_self(ctx);
  for (;;) {
    int status = Pal_Thread_semaphoreWaitInterruptible(&slot->wake);
    if (status == 0 && slot->job == nullptr) continue;
    for (;;) {
      Worker *job = slot->job;
      if (status == 0 && job != nullptr) {
        Pal_Thread_setName(self, job->name);
        job->function(job->data);
      }
      if (job != nullptr && job->cleanup != nullptr) job->cleanup(job->data);
      Pal_Thread_setName(self, slot->name);

      Pal_Thread_doMutexLock(&pool->poolMutex);
      status = Pal_Thread_testShutdown(ctx);
      if (status == Error_Shutdown && !pool->stopping) {
        // The request was aimed at the job just finished.
        Pal_Thread_cancelShutdown(ctx);
        status = 0;
      }
      if (job != nullptr) {
        job->done = 1;
        unlinkFrom(&pool->running[job->jobClass], job);
        job->slot = nullptr;
        if (job->detached)
          freeWorker(job);
        else if (job->joinWaiting)
          Pal_Thread_semaphoreSignal(&job->finished);
      }
      slot->job = nullptr;
      pool->idle++;
      Worker *next = takeQueued(pool, slot);
      if (next == nullptr) break;
      startOn(pool, next, slot);
      Pal_Thread_doMutexUnlock(&pool->poolMutex);
    }
    bool stopping = pool->stopping != 0;
    Pal_Thread_doMutexUnlock(&pool->poolMutex);
    if (stopping) return;
  }
}

// Makes the slot's thread if it has none yet; called with the pool mutex
// held (making a soft thread allocates but never yields). 0 or the error.
int startThread(Pool *pool, Worker_Slot *s) {
  if (s->thread != nullptr) return 0;
  return Pal_Thread_create(pool->ctx, &s->thread, 1, worker, s, s->name, s->stackSize);
}

void onShutdown(Kelda_Context *ctx, void *data) {
  (void)data;
  Worker_finaliseThreads(ctx);
  Worker_finaliseJoin(ctx);
}

// The job's pool; null (the job freed) when the pool has gone, having ended
// every job with it.
Pool *poolOrFree(Worker *job) {
  if (job == nullptr) return nullptr;
  Pool *pool = job->ctx->workerPool;
  if (pool == nullptr) freeWorker(job);
  return pool;
}

} // namespace

int Worker_initialise(Kelda_Context *ctx) {
  if (ctx == nullptr) return Error_MissingArgument;
  if (ctx->workerPool != nullptr) {
    ctx->workerPool->references++;
    return 0;
  }
  Pool *pool = (Pool *)Pal_Mem_calloc(1, sizeof *pool);
  if (pool == nullptr) return Error_OutOfMemory;
  int r = Pal_Thread_mutexInit(ctx, &pool->poolMutex);
  if (r != 0) {
    Pal_Mem_free(pool);
    return r;
  }
  pool->ctx = ctx;
  pool->idle = Worker_Count;
  pool->references = 1;
  for (int c = 0; c < Classes; c++) pool->queueTail[c] = &pool->queueHead[c];
  ctx->workerPool = pool;
  for (int n = 0; n < Worker_Count; n++) {
    pool->slots[n].pool = pool;
    pool->slots[n].stackSize = stackSizes[n];
  }
  Pal_qsort(pool->slots, Worker_Count, sizeof pool->slots[0], compFn);

  for (int n = 0; n < Worker_Count && r == 0; n++) {
    Worker_Slot &s = pool->slots[n];
    char name[16];
    str_format(name, sizeof name, "Worker%d", n);
    r = Pal_Thread_semaphoreInit(ctx, &s.wake, 0, 1);
    if (r != 0) break;
    size_t length = Pal_strlen(name) + 1;
    s.name = (char *)Pal_Mem_malloc(length);
    if (s.name != nullptr) Pal_strcpy(s.name, name);
    if (s.name == nullptr) r = Error_OutOfMemory;
  }
  if (r == 0) r = ShutdownCallbacks_register(ctx, onShutdown, pool, &pool->shutdownId);
  if (r != 0) {
    ShutdownCallbacks_deregister(ctx, &pool->shutdownId);
    Worker_finaliseThreads(ctx);
    Worker_finaliseJoin(ctx);
    Worker_finaliseData(ctx);
  }
  return r;
}

void Worker_finaliseThreads(Kelda_Context *ctx) {
  Pool *pool = ctx != nullptr ? ctx->workerPool : nullptr;
  if (pool == nullptr) return;
  Pal_Thread_doMutexLock(&pool->poolMutex);
  pool->stopping = 1;
  for (Worker_Slot &s : pool->slots) {
    if (s.thread != nullptr) Pal_Thread_shutdown(s.thread);
  }
  Pal_Thread_doMutexUnlock(&pool->poolMutex);
}

void Worker_finaliseJoin(Kelda_Context *ctx) {
  Pool *pool = ctx != nullptr ? ctx->workerPool : nullptr;
  if (pool == nullptr) return;
  for (Worker_Slot &s : pool->slots) {
    if (s.thread == nullptr) continue;
    Error_signalOomIfOom(Pal_Thread_join(s.thread));
    Pal_Thread_doMutexLock(&pool->poolMutex);
    s.thread = nullptr;
    Pal_Thread_doMutexUnlock(&pool->poolMutex);
  }
}

void Worker_finaliseData(Kelda_Context *ctx) {
  Pool *pool = ctx != nullptr ? ctx->workerPool : nullptr;
  if (pool == nullptr) return;
  for (Worker_Slot &s : pool->slots) {
    Pal_Mem_free(s.name);
    Pal_Thread_semaphoreDestroy(&s.wake);
  }
  Pal_Thread_doMutexDestroy(&pool->poolMutex);
  pool->ctx->workerPool = nullptr;
  Pal_Mem_free(pool);
}

void Worker_finalise(Kelda_Context *ctx) {
  Pool *pool = ctx != nullptr ? ctx->workerPool : nullptr;
  if (pool == nullptr || --pool->references > 0) return;
  ShutdownCallbacks_deregister(ctx, &pool->shutdownId);
  Worker_finaliseThreads(ctx);
  Worker_finaliseJoin(ctx);
  Worker_finaliseData(ctx);
}

int Worker_createInternal(Kelda_Context *ctx, Worker **out, int jobClass, Worker_Fn function,
                          void *data, Worker_Fn cleanup, unsigned stackNeeded, const char *name) {
  if (out != nullptr) *out = nullptr;
  if (out == nullptr || function == nullptr || jobClass < 0 || jobClass >= Classes)
    return Error_BadArgument;
  // No worker could ever take it: it would wait in its queue for good.
  if (stackNeeded > Worker_LargestStack) return Worker_Error_StackTooLarge;
  Pool *pool = ctx != nullptr ? ctx->workerPool : nullptr;
  if (pool == nullptr) return Worker_Error_Stopping;
  Worker *job = (Worker *)Pal_Mem_calloc(1, sizeof *job);
  if (job == nullptr) return Error_OutOfMemory;
  int r = Pal_Thread_semaphoreInit(ctx, &job->finished, 0, 1);
  if (r != 0) {
    Pal_Mem_free(job);
    return r;
  }
  job->ctx = ctx;
  job->jobClass = jobClass;
  job->stackNeeded = stackNeeded;
  job->function = function;
  job->data = data;
  job->cleanup = cleanup;
  job->name = name;

  Pal_Thread_doMutexLock(&pool->poolMutex);
  if (pool->stopping) {
    Pal_Thread_doMutexUnlock(&pool->poolMutex);
    freeWorker(job);
    return Worker_Error_Stopping;
  }
  *out = job;
  if (pool->idle >= Classes - jobClass) {
    for (Worker_Slot &s : pool->slots) {
      if (s.job == nullptr && mayTake(pool, &s, stackNeeded)) {
        if (int err = startThread(pool, &s); err != 0) {
          // The job never becomes visible: it is not queued, where no
          // thread might ever take it.
          *out = nullptr;
          Pal_Thread_doMutexUnlock(&pool->poolMutex);
          freeWorker(job);
          return err;
        }
        startOn(pool, job, &s);
        Pal_Thread_doMutexUnlock(&pool->poolMutex);
        Pal_Thread_semaphoreSignal(&s.wake);
        return 0;
      }
    }
  }
  *pool->queueTail[jobClass] = job;
  pool->queueTail[jobClass] = &job->next;
  Pal_Thread_doMutexUnlock(&pool->poolMutex);
  return 0;
}

void Worker_join(Worker *job) {
  Pool *pool = poolOrFree(job);
  if (pool == nullptr) return;
  Pal_Thread_doMutexLock(&pool->poolMutex);
  if (job->done) {
    Pal_Thread_doMutexUnlock(&pool->poolMutex);
  } else if (job->slot == nullptr) {
    bool queued = dequeue(pool, job);
    Pal_Thread_doMutexUnlock(&pool->poolMutex);
    if (queued && job->cleanup != nullptr) job->cleanup(job->data);
  } else if (job->slot->thread == nullptr) {
    job->done = 1;
    Pal_Thread_doMutexUnlock(&pool->poolMutex);
  } else {
    job->joinWaiting = 1;
    Pal_Thread_doMutexUnlock(&pool->poolMutex);
    Pal_Thread_semaphoreWait(&job->finished);
  }
  freeWorker(job);
}

void Worker_detach(Worker *job) {
  Pool *pool = poolOrFree(job);
  if (pool == nullptr) return;
  Pal_Thread_doMutexLock(&pool->poolMutex);
  bool ended = job->done != 0;
  if (!ended) job->detached = 1;
  Pal_Thread_doMutexUnlock(&pool->poolMutex);
  if (ended) freeWorker(job);
}

void Worker_shutdown(Worker *job) {
  if (job == nullptr || job->ctx->workerPool == nullptr) return;
  Pool *pool = job->ctx->workerPool;
  Pal_Thread_doMutexLock(&pool->poolMutex);
  bool cancelled = false;
  if (job->slot != nullptr) {
    if (job->slot->thread != nullptr) Pal_Thread_shutdown(job->slot->thread);
  } else if (!job->done) {
    cancelled = dequeue(pool, job);
  }
  Pal_Thread_doMutexUnlock(&pool->poolMutex);
  if (cancelled && job->cleanup != nullptr) job->cleanup(job->data);
}
