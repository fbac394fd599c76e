// The region queue with its worker soft thread: a push starts the worker,
// which offers every queued region; emptying the queue interrupts the
// callback; destroying the queue stops and joins a worker mid-callback.
// A driver soft thread of the worker's priority plays the owner; the host
// runs the scheduler.
#include <gtest/gtest.h>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/display/region/queue.h"
#include "libraries/platform/kelda_context.h"

namespace {

struct QueueRun {
  Kelda_Context *engine;
  DispKit_RegionQueue *queue = nullptr;
  int mode = 0;     // 0 take all, 1 empty after the first, 2 yield between pops
  int popped = 0;
  int calls = 0;
  bool done = false;
  int created = -1;
  bool destroyed = false;
};

void offer(void *data) {
  QueueRun *r = (QueueRun *)data;
  r->calls++;
  BoundingBox b;
  while (DispKit_RegionQueue_pop(r->queue, &b) == 0) {
    r->popped++;
    if (r->mode == 1)
      DispKit_RegionQueue_empty(r->queue);
    if (r->mode == 2)
      Pal_Thread_yield(r->engine);
  }
  r->done = true;
}

void pushThree(QueueRun *r) {
  for (int i = 0; i < 3; i++) {
    BoundingBox b{i * 100, 0, i * 100 + 10, 10}; // far apart: never merged
    DispKit_RegionQueue_push(r->queue, &b);
  }
}

void driver(void *data) {
  QueueRun *r = (QueueRun *)data;
  r->created = DispKit_RegionQueue_create(r->engine, 8, offer, r, &r->queue);
  if (r->created)
    return;
  pushThree(r);
  if (r->mode == 2) {
    // Let the worker take one region, then tear the queue down under it.
    while (r->popped == 0)
      Pal_Thread_yield(r->engine);
    DispKit_RegionQueue_destroy(r->queue);
    r->destroyed = true;
    return;
  }
  while (!r->done)
    Pal_Thread_yield(r->engine);
  while (r->queue->worker)
    Pal_Thread_yield(r->engine);
  DispKit_RegionQueue_destroy(r->queue);
  r->destroyed = true;
}

TEST(RegionQueueWorker, OffersRegionsStopsOnEmptyAndIsJoinedOnDestroy) {
  ASSERT_EQ(KeldaTest_startSoftThreads(), 0);
  const struct {
    int mode, popped;
  } cases[] = {{0, 3}, {1, 1}, {2, 1}};
  for (auto k : cases) {
    QueueRun r;
    r.engine = KeldaTest_context();
    r.mode = k.mode;
    Pal_Thread *t = nullptr;
    ASSERT_EQ(Pal_Thread_create(r.engine, &t, 2, driver, &r, "queue-driver", 0), 0);
    Pal_Thread_detach(t);
    KeldaTest_runSchedulerToIdle();
    ASSERT_EQ(r.created, 0);
    EXPECT_TRUE(r.destroyed) << k.mode;
    EXPECT_EQ(r.popped, k.popped) << k.mode;
    EXPECT_EQ(r.calls, 1) << k.mode;
    EXPECT_TRUE(r.done) << k.mode;
  }
}

} // namespace
