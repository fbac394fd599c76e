// The region queue and its worker.
#include "libraries/display/region/queue.h"

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"

// Hands queued regions to a callback on a worker thread that exists only while there is work. A
// push, or the last resume, starts the worker; it runs the callback with the mutex released, so
// that the callback can pop, and retires once the list is empty or the queue suspended. The mutex
// guards the list, the suspend count and the worker pointer. That pointer also tells the worker
// why it was asked to stop: null means the queue is being destroyed.
static void offerRegions(void *data);

// Called with the mutex held: the new thread blocks on its first lock until the worker pointer is
// stored and the caller has let go.
static int startWorker(DispKit_RegionQueue *q) {
  return Pal_Thread_create(q->engine, &q->worker, 2, offerRegions, q, "DispKit_offerRegions", 4096);
}

int DispKit_RegionQueue_create(Kelda_Context *engine, int capacity, void (*callback)(void *),
                               void *data, DispKit_RegionQueue **queue) {
  *queue = nullptr;
  DispKit_RegionQueue *q = (DispKit_RegionQueue *)Pal_Mem_calloc(1, sizeof(DispKit_RegionQueue));
  if (!q)
    return 1;
  q->engine = engine;
  q->callback = callback;
  q->data = data;
  int err = Pal_Thread_mutexInit(engine, &q->mutex);
  if (err) {
    Pal_Mem_free(q);
    return err;
  }
  // Combine mode makes a full list merge regions instead of refusing them.
  q->list = DispKit_RegionList_create(capacity, DispKit_RegionList_Combine);
  if (!q->list) {
    Pal_Thread_doMutexDestroy(&q->mutex);
    Pal_Mem_free(q);
    return 1;
  }
  *queue = q;
  return 0;
}

void DispKit_RegionQueue_destroy(DispKit_RegionQueue *queue) {
  if (!queue)
    return;
  Pal_Thread_doMutexLock(&queue->mutex);
  Pal_Thread *worker = queue->worker;
  // Clearing the pointer under the mutex tells the worker not to detach itself, since it is joined
  // below. The join must wait until the mutex is released, because the worker needs it to finish.
  // The callback must not call destroy, or the thread would join itself.
  queue->worker = nullptr;
  if (worker)
    Pal_Thread_shutdown(worker);
  Pal_Thread_doMutexUnlock(&queue->mutex);
  if (worker)
    Pal_Thread_join(worker);
  Pal_Thread_doMutexDestroy(&queue->mutex);
  DispKit_RegionList_destroy(queue->list);
  Pal_Mem_free(queue);
}

void DispKit_RegionQueue_setCombineLimit(DispKit_RegionQueue *queue, int64_t area) {
  DispKit_RegionList_setCombineLimit(queue->list, area);
}

int DispKit_RegionQueue_push(DispKit_RegionQueue *queue, const BoundingBox *box) {
  Pal_Thread_doMutexLock(&queue->mutex);
  int err = DispKit_RegionList_add(queue->list, box);
  // An existing worker needs no wake-up: it checks the list under this same mutex before it clears
  // the pointer, so the new region is either seen by it or starts another worker.
  if (!err && queue->suspendCount == 0 && !queue->worker)
    err = startWorker(queue);
  Pal_Thread_doMutexUnlock(&queue->mutex);
  return err;
}

int DispKit_RegionQueue_pop(DispKit_RegionQueue *queue, BoundingBox *box) {
  Pal_Thread_doMutexLock(&queue->mutex);
  int result = DispKit_RegionQueue_Stop;
  if (Pal_Thread_testShutdown(queue->engine) == 0 && queue->suspendCount == 0 &&
      DispKit_RegionList_pop(queue->list, box))
    result = 0;
  Pal_Thread_doMutexUnlock(&queue->mutex);
  return result;
}

int DispKit_RegionQueue_isEmpty(DispKit_RegionQueue *queue) {
  Pal_Thread_doMutexLock(&queue->mutex);
  int empty = DispKit_RegionList_isEmpty(queue->list);
  Pal_Thread_doMutexUnlock(&queue->mutex);
  return empty;
}

void DispKit_RegionQueue_empty(DispKit_RegionQueue *queue) {
  if (!queue)
    return;
  Pal_Thread_doMutexLock(&queue->mutex);
  DispKit_RegionList_empty(queue->list);
  // The shutdown request makes the callback's next pop answer Stop. The worker survives it if new
  // regions have arrived by the time the callback returns.
  if (queue->worker && queue->running)
    Pal_Thread_shutdown(queue->worker);
  Pal_Thread_doMutexUnlock(&queue->mutex);
}

void DispKit_RegionQueue_suspend(DispKit_RegionQueue *queue) {
  Pal_Thread_doMutexLock(&queue->mutex);
  queue->suspendCount++;
  Pal_Thread_doMutexUnlock(&queue->mutex);
}

void DispKit_RegionQueue_resume(DispKit_RegionQueue *queue) {
  Pal_Thread_doMutexLock(&queue->mutex);
  // Only the resume that takes the count from 1 to 0 can start a worker. One still inside its
  // callback is left alone, as it rechecks the count itself.
  if (queue->suspendCount-- == 1 && !DispKit_RegionList_isEmpty(queue->list) && !queue->worker) {
    if (startWorker(queue) == 1)
      Error_setIgnoreErrOom();
  }
  Pal_Thread_doMutexUnlock(&queue->mutex);
}

static void offerRegions(void *data) {
  DispKit_RegionQueue *q = (DispKit_RegionQueue *)data;
  Pal_Thread_doMutexLock(&q->mutex);
  q->running = 1;
  for (;;) {
    Pal_Thread_doMutexUnlock(&q->mutex);
    q->callback(q->data);
    Pal_Thread_doMutexLock(&q->mutex);
    if (DispKit_RegionList_isEmpty(q->list) || q->suspendCount > 0)
      break;
    if (Pal_Thread_testShutdown(q->engine)) {
      if (!q->worker)
        break; // being destroyed
      // The pointer is still set, so the request came from empty and not from destroy; it is
      // cancelled so that pop works again for the regions queued since.
      Pal_Thread_cancelShutdown(q->engine);
    }
  }
  q->running = 0;
  if (q->worker) {
    // Nobody will join a worker that retires by itself, so it detaches, and the cleared pointer
    // lets the next push start a new one.
    Pal_Thread_detach(q->worker);
    q->worker = nullptr;
  }
  Pal_Thread_doMutexUnlock(&q->mutex);
}
