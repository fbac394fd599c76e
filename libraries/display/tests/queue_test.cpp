// The region queue's bookkeeping without a worker: suspends nest, pop stops
// while suspended or empty. (The worker itself needs soft threads.)
#include <gtest/gtest.h>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/display/region/queue.h"
#include "libraries/platform/kelda_context.h"

namespace {

// One queue is driven by hand from the test's own thread: regions are pushed and popped directly,
// and noCallback only fills the callback argument of create. The suspend count is above zero at
// each push, and where it must drop to zero the test writes the field itself rather than calling
// resume.
void noCallback(void *) {}

TEST(RegionQueue, SuspendNestsAndPopStops) {
  Kelda_Context *ctx = KeldaTest_context();
  if (ctx->scheduler)
    GTEST_SKIP() << "soft threads are running in this program";
  DispKit_RegionQueue *q = nullptr;
  ASSERT_EQ(DispKit_RegionQueue_create(ctx, 8, noCallback, nullptr, &q), 0);
  BoundingBox out{};
  EXPECT_EQ(DispKit_RegionQueue_pop(q, &out), DispKit_RegionQueue_Stop);
  DispKit_RegionQueue_suspend(q);
  DispKit_RegionQueue_suspend(q);
  BoundingBox a{0, 0, 10, 10};
  ASSERT_EQ(DispKit_RegionQueue_push(q, &a), 0); // suspended: no worker
  EXPECT_EQ(q->worker, nullptr);
  EXPECT_EQ(DispKit_RegionQueue_isEmpty(q), 0);
  // The region is still queued, so Stop comes from the suspend count of 2, not from an empty queue
  // as in the first pop.
  EXPECT_EQ(DispKit_RegionQueue_pop(q, &out), DispKit_RegionQueue_Stop);
  DispKit_RegionQueue_resume(q);
  EXPECT_EQ(q->suspendCount, 1);
  EXPECT_EQ(q->worker, nullptr);
  EXPECT_EQ(DispKit_RegionQueue_pop(q, &out), DispKit_RegionQueue_Stop);
  DispKit_RegionQueue_suspend(q);
  DispKit_RegionQueue_resume(q);
  EXPECT_EQ(q->suspendCount, 1);
  q->suspendCount = 0; // resumed without starting anything
  ASSERT_EQ(DispKit_RegionQueue_pop(q, &out), 0);
  EXPECT_EQ(out.x1, 10);
  EXPECT_EQ(DispKit_RegionQueue_isEmpty(q), 1);
  // Suspended again by hand, so the next region stays queued for empty to discard.
  q->suspendCount = 1;
  ASSERT_EQ(DispKit_RegionQueue_push(q, &a), 0);
  DispKit_RegionQueue_empty(q);
  EXPECT_EQ(DispKit_RegionQueue_isEmpty(q), 1);
  DispKit_RegionQueue_empty(nullptr);
  DispKit_RegionQueue_destroy(q);
  DispKit_RegionQueue_destroy(nullptr);
}

} // namespace
