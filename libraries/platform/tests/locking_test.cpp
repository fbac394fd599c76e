/*
 * Tests two ways of running posted callbacks, one under the component lock and one on a dedicated
 * thread, and then the item queue by itself. The callbacks append signed item numbers to one
 * shared log, so a single comparison shows what ran, what was only cleaned up, and in which order.
 * Each fixture's SetUp clears that log and sets the global engine that the callbacks use. Engine
 * calls go through run, and checks placed after it rely on the posted work being done by then.
 */
#include "libraries/platform/event/locking.h"

#include <gtest/gtest.h>

#include <vector>

#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/thread/pal_rwlock.h"
#include "ui/animation/tests/conductor_fixture.h"
#include "ui/component/component_slot.h"

namespace {

Kelda_Context *engine;
std::vector<int> log; // +n: execute of item n, -n: its clean-up
// Both start true in SetUp and a single violation clears them for good, so they also stay true if
// no callback runs; the log comparison has to prove that the callbacks ran.
bool executedUnderLock, cleanedOutsideLock;

bool holdsCompLock() {
  // A lock not created yet counts as not held. The owner is compared with the calling thread, so a
  // lock held by another thread gives false.
  return Component_slot(engine)->compLock != nullptr &&
         Component_slot(engine)->compLock->mutex->ownerThread == Pal_Thread_self(engine);
}

void execute(void *key, void *data) {
  (void)key;
  log.push_back((int)(intptr_t)data);
  if (!holdsCompLock()) executedUnderLock = false;
}
void cleanup(void *data) {
  log.push_back(-(int)(intptr_t)data);
  if (holdsCompLock()) cleanedOutsideLock = false;
}
// The number itself is carried in the pointer, so it must never be dereferenced and the clean-up
// has nothing to free.
void *item(int n) { return (void *)(intptr_t)n; }

class CompPosting : public ConductorThreads {
protected:
  void SetUp() override {
    ConductorThreads::SetUp();
    engine = ctx;
    log.clear();
    executedUnderLock = cleanedOutsideLock = true;
    run([this] { ASSERT_EQ(Locking_Comp_create(ctx, &lock), 0); });
    ASSERT_NE(lock, nullptr);
    cb = Locking_Base_getCallback(lock);
    EXPECT_EQ(cb->self, lock);
  }
  void TearDown() override {
    // The lock has to go while the engine still exists, hence before the base TearDown.
    // DestroyCleansUpWithoutExecuting leaves a null here.
    run([this] { Locking_Base_destroy(lock); });
    ConductorThreads::TearDown();
  }
  Locking_Base *lock = nullptr;
  Locking_Callback *cb = nullptr;
};

TEST_F(CompPosting, PostsRunInOrderUnderTheLockAndCleanUpOutsideIt) {
  int key = 0;
  run([&] {
    EXPECT_EQ(Locking_Callback_post(cb, &key, item(1), execute, cleanup, nullptr), 0);
    EXPECT_EQ(Locking_Callback_post(cb, &key, item(2), execute, cleanup, nullptr), 0);
    EXPECT_TRUE(log.empty()); // nothing runs on the poster's thread
  });
  // Clean-ups wait for the whole batch: both items execute first, then both are cleaned up, rather
  // than 1, -1, 2, -2.
  EXPECT_EQ(log, (std::vector<int>{1, 2, -1, -2}));
  EXPECT_TRUE(executedUnderLock);
  EXPECT_TRUE(cleanedOutsideLock);
  run([&] { EXPECT_EQ(Locking_Callback_post(cb, &key, item(3), execute, nullptr, nullptr), 0); });
  EXPECT_EQ(log, (std::vector<int>{1, 2, -1, -2, 3}));
}

TEST_F(CompPosting, ClearedItemsAreOnlyCleanedUp) {
  int a = 0, b = 0;
  run([&] {
    Locking_Callback_post(cb, &a, item(1), execute, cleanup, nullptr);
    Locking_Callback_post(cb, &b, item(2), execute, cleanup, nullptr);
    Locking_Callback_post(cb, &a, item(3), execute, cleanup, nullptr);
    // Holding the lock keeps the items from executing between the posts and the clear.
    Comp_lock(engine);
    Locking_Callback_clear(cb, &a);
    Comp_unlock(engine);
  });
  // Items 1 and 3 share the cleared key, so only 2 executes, yet all three are cleaned up in
  // posting order.
  EXPECT_EQ(log, (std::vector<int>{2, -1, -2, -3}));
}

TEST_F(CompPosting, AReservedItemPostsWithoutMemory) {
  int key = 0;
  run([&] {
    Locking_Queue_Item *reserved = nullptr;
    ASSERT_EQ(Locking_Callback_reserve(cb, &reserved), 0);
    Pal_Mem_Test_failAllocation(1, 0); // every allocation fails
    // A failed post calls neither function: 9 and -9 are both absent from the log below, so the
    // data stays with the caller.
    EXPECT_EQ(Locking_Callback_post(cb, &key, item(9), execute, cleanup, nullptr), 1);
    EXPECT_EQ(Locking_Callback_post(cb, &key, item(1), execute, cleanup, reserved), 0);
    Pal_Mem_Test_disarm();
  });
  EXPECT_EQ(log, (std::vector<int>{1, -1}));
}

TEST_F(CompPosting, PostBlockRunsAtOnceOnTheCaller) {
  run([&] {
    Locking_Queue_Item *reserved = nullptr;
    ASSERT_EQ(Locking_Callback_reserve(cb, &reserved), 0);
    EXPECT_EQ(Locking_Callback_postBlock(cb, nullptr, item(4), execute, cleanup, reserved), 0);
    // Checked inside run, before the calling thread gives way, which proves the item was executed
    // and cleaned up synchronously.
    EXPECT_EQ(log, (std::vector<int>{4, -4}));
  });
  EXPECT_TRUE(executedUnderLock);
}

TEST_F(CompPosting, DestroyCleansUpWithoutExecuting) {
  run([&] {
    Comp_lock(engine); // the Conductor cannot run the items meanwhile
    Locking_Callback_post(cb, nullptr, item(1), execute, cleanup, nullptr);
    Locking_Callback_post(cb, nullptr, item(2), execute, cleanup, nullptr);
    Comp_unlock(engine);
    Locking_Base_destroy(lock);
    // Stops TearDown from destroying the same lock a second time.
    lock = nullptr;
    EXPECT_EQ(log, (std::vector<int>{-1, -2}));
  }, 5);
}

TEST_F(CompPosting, CreationSurvivesEveryAllocationFailure) {
  run([&] {
    size_t before = Pal_Mem_Test_allocatedBytes();
    for (unsigned long n = 1; n <= 4; n++) {
      // A non-null dummy, so the null check below proves that a failed create writes the output
      // itself.
      Locking_Base *other = (Locking_Base *)&other;
      Pal_Mem_Test_failAllocation(n, 1);
      int rc = Locking_Comp_create(engine, &other);
      // Once n exceeds the number of allocations create makes, nothing is injected and creation
      // must succeed.
      bool failed = Pal_Mem_Test_failuresInjected() != 0;
      Pal_Mem_Test_disarm();
      if (failed) {
        EXPECT_EQ(rc, 1) << n;
        EXPECT_EQ(other, nullptr);
      } else {
        ASSERT_EQ(rc, 0);
        Locking_Base_destroy(other);
      }
    }
    EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
  });
}

/* ---- the dedicated-thread implementation ---- */

std::vector<const char *> threadNames;
void executeOnThread(void *, void *data) {
  log.push_back((int)(intptr_t)data);
  // Only the pointer is stored, so the name is compared before the lock is destroyed.
  threadNames.push_back(Pal_Thread_getName(Pal_Thread_self(engine)));
}

class ThreadPosting : public EngineThreads {
protected:
  void SetUp() override {
    EngineThreads::SetUp();
    engine = ctx;
    log.clear();
    threadNames.clear();
  }
};

TEST_F(ThreadPosting, ItemsRunInOrderOnTheLocksThread) {
  Locking_Base *lock = nullptr;
  run([&] {
    ASSERT_EQ(Locking_Thread_create(ctx, &lock), 0);
    Locking_Callback *cb = Locking_Base_getCallback(lock);
    int a = 0;
    Locking_Callback_post(cb, &a, item(1), executeOnThread, cleanup, nullptr);
    Locking_Callback_post(cb, &a, item(2), executeOnThread, cleanup, nullptr);
    Locking_Callback_post(cb, nullptr, item(3), executeOnThread, cleanup, nullptr);
    Locking_Callback_clear(cb, &a);
  });
  // Clearing key a drops 1 and 2 before they execute. Their clean-ups come ahead of item 3, unlike
  // the component lock's order, where clean-ups follow the executions.
  EXPECT_EQ(log, (std::vector<int>{-1, -2, 3, -3}));
  ASSERT_EQ(threadNames.size(), 1u);
  EXPECT_STREQ(threadNames[0], "Locking_Thread");
  log.clear();
  run([&] {
    Locking_Callback *cb = Locking_Base_getCallback(lock);
    Locking_Callback_post(cb, nullptr, item(4), executeOnThread, cleanup, nullptr);
  }, 0); // below the lock's thread: it runs the item first
  EXPECT_EQ(log, (std::vector<int>{4, -4}));
  run([&] { Locking_Base_destroy(lock); });
}

TEST_F(ThreadPosting, DestroyWithPendingItemsOnlyCleansThemUp) {
  run([&] {
    Locking_Base *lock = nullptr;
    ASSERT_EQ(Locking_Thread_create(ctx, &lock), 0);
    Locking_Callback *cb = Locking_Base_getCallback(lock);
    Locking_Callback_post(cb, nullptr, item(1), executeOnThread, cleanup, nullptr);
    Locking_Callback_post(cb, nullptr, item(2), executeOnThread, cleanup, nullptr);
    Locking_Base_destroy(lock); // the thread never got to them
    EXPECT_EQ(log, (std::vector<int>{-1, -2}));
  });
}

TEST(LockingQueue, ItemsAreAppendedAndPoppedInOrder) {
  Locking_Queue q;
  Locking_Queue_initialise(&q);
  EXPECT_EQ(Locking_Queue_pop(&q), nullptr);
  Locking_Queue_Item *a = Locking_Queue_Item_create(nullptr, item(1), nullptr, nullptr, nullptr);
  Locking_Queue_Item *b = Locking_Queue_Item_create(nullptr, item(2), nullptr, nullptr, nullptr);
  Locking_Queue_push(&q, a);
  Locking_Queue_push(&q, b);
  EXPECT_EQ(Locking_Queue_getFirst(&q), a);
  EXPECT_EQ(Locking_Queue_Item_getNext(a), b);
  EXPECT_EQ(Locking_Queue_pop(&q), a);
  // A popped item must not keep its link to b, which is still queued.
  EXPECT_EQ(a->next, nullptr);
  EXPECT_EQ(Locking_Queue_pop(&q), b);
  Locking_Queue_finalise(&q);
  // Popped items belong to the caller, who destroys them even after the queue is finalised.
  Locking_Queue_Item_destroy(a);
  Locking_Queue_Item_destroy(b);
  Locking_Queue_Item_destroy(nullptr);
}

} // namespace
