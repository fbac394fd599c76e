// A synchronised collection under the soft-thread scheduler: a walk holds
// the collection's lock, so another thread's change waits until it ends.
#include <gtest/gtest.h>

#include "libraries/platform/tests/soft_thread_harness.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/containers/collection.h"

namespace {

SoftThreads_Log events;
Kelda_Context *engine;
Collection *shared;
int item;

class SynchedCollection : public SoftThreads {
protected:
  void SetUp() override {
    SoftThreads::SetUp();
    events.n = 0;
    engine = ctx;
  }
  void run();
};

void walker(void *) {
  Collection_foreach(
      shared,
      [](void *, void *) {
        events.add(1);
        Pal_Thread_yield(engine); // the adder runs and must wait for the lock
        events.add(2);
        return 1;
      },
      nullptr);
}

void adder(void *) {
  events.add(3);
  Collection_add(shared, &item);
  events.add(4);
}

} // namespace

// One walker, then one adder, at the same priority.
void SynchedCollection::run() {
  Collection_add(shared, &item);
  Pal_Thread_detach(spawn(2, walker, nullptr));
  Pal_Thread_detach(spawn(2, adder, nullptr));
  ASSERT_FALSE(enter());
}

TEST_F(SynchedCollection, AChangeWaitsForAWalkToEnd) {
  shared = Collection_createSynched(ctx);
  ASSERT_NE(shared, nullptr);
  run();
  EXPECT_EQ(events.all(), std::vector<int>({1, 3, 2, 4}));
  EXPECT_EQ(Collection_getCount(shared), 2);
  Collection_destroy(shared);
}

TEST_F(SynchedCollection, AnUnsynchronisedCollectionDoesNotWait) {
  shared = Collection_create(ctx);
  run();
  // The add lands during the walk, which then goes on to the new item.
  EXPECT_EQ(events.all(), std::vector<int>({1, 3, 4, 2, 1, 2}));
  Collection_destroy(shared);
}
