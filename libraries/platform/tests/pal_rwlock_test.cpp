/*
 * Checks a recursive mutex, a reader-writer lock and a locked list on the platform's own threads.
 * Thread bodies interleave through explicit yields and push numbers into the shared steps vector,
 * so the order of the numbers shows who had to wait. The checks placed after run count on the
 * threads started inside it having finished as well. Locks live in the test body because those
 * threads reach them by reference.
 */
#include <gtest/gtest.h>

#include <vector>

#include "libraries/platform/error.h"
#include "libraries/platform/tests/engine_fixture.h"
#include "libraries/platform/thread/pal_rwlock.h"
#include "libraries/platform/thread/pal_thread_model.h"

namespace {

std::vector<int> steps;

class Locks : public EngineThreads {
protected:
  void SetUp() override {
    EngineThreads::SetUp();
    // The vector outlives each test, so numbers left by an earlier one would spoil the next
    // comparison.
    steps.clear();
  }
};

TEST_F(Locks, RecursiveMutexNestsForItsOwnerAndMakesOthersWaitForTheLastUnlock) {
  RecursiveMutex rm;
  run([&] {
    ASSERT_EQ(RecursiveMutex_initialise(ctx, &rm), 0);
    EXPECT_EQ(RecursiveMutex_lock(&rm), 0);
    // The result tells a first lock (0) from a nested one (1). It is no depth, since the third
    // lock gives 1 too.
    EXPECT_EQ(RecursiveMutex_lock(&rm), 1);
    EXPECT_EQ(RecursiveMutex_lock(&rm), 1);
    start([&] {
      EXPECT_EQ(RecursiveMutex_lock(&rm), 0);
      steps.push_back(9);
      RecursiveMutex_unlock(&rm);
    }, 5);
    // Three locks need three unlocks. The waiter gets a chance to run at each yield but stays out,
    // so its 9 follows 0, 1 and 2.
    for (int i = 0; i < 3; i++) {
      Pal_Thread_yield(ctx);
      steps.push_back(i);
      RecursiveMutex_unlock(&rm);
    }
  });
  EXPECT_EQ(steps, (std::vector<int>{0, 1, 2, 9}));
  RecursiveMutex_finalise(&rm);
}

TEST_F(Locks, WriterWithoutWaitIsRefusedWhileAReaderIsIn) {
  RWLock rw;
  run([&] {
    ASSERT_EQ(RWLock_create(ctx, &rw), 0);
    RWLock_readLockDebug(&rw, __FILE__, __LINE__);
    // The 0 asks for an answer instead of a wait. The reader is this same thread, so waiting here
    // could never end.
    EXPECT_EQ(RWLock_writeLockDebug(&rw, 0, __FILE__, __LINE__), Error_RwLock_Busy);
    RWLock_readUnlock(&rw);
    EXPECT_EQ(RWLock_writeLockDebug(&rw, 0, __FILE__, __LINE__), 0);
    RWLock_writeUnlock(&rw);
  });
  RWLock_destroy(&rw);
}

TEST_F(Locks, AWriterWaitsForReadersAndAReaderWaitsForTheWriterLendingItsPriority) {
  RWLock rw;
  run([&] {
    ASSERT_EQ(RWLock_create(ctx, &rw), 0);
    RWLock_readLockDebug(&rw, __FILE__, __LINE__);
    start([&] { // waits for the reader to leave
      EXPECT_EQ(RWLock_writeLockDebug(&rw, 1, __FILE__, __LINE__), 0);
      steps.push_back(2);
      RWLock_writeUnlock(&rw);
    }, 3);
    Pal_Thread_yield(ctx);
    steps.push_back(1);
    RWLock_readUnlock(&rw);
  });
  EXPECT_EQ(steps, (std::vector<int>{1, 2}));
  steps.clear();
  run([&] {
    ASSERT_EQ(RWLock_writeLockDebug(&rw, 1, __FILE__, __LINE__), 0);
    start([&] {
      RWLock_readLockDebug(&rw, __FILE__, __LINE__);
      steps.push_back(2);
      RWLock_readUnlock(&rw);
    }, 6);
    Pal_Thread_yield(ctx);
    // The reader started with 6 is now stuck behind this thread, which reports 6 until it unlocks.
    EXPECT_EQ(Pal_Thread_getPriority(Pal_Thread_self(ctx)), 6u);
    steps.push_back(1);
    RWLock_writeUnlock(&rw);
  }, 1);
  EXPECT_EQ(steps, (std::vector<int>{1, 2}));
  RWLock_destroy(&rw);
}

TEST_F(Locks, DemotingLetsOtherReadersInAndAShutdownCutsAWriterShort) {
  RWLock rw;
  run([&] {
    ASSERT_EQ(RWLock_create(ctx, &rw), 0);
    ASSERT_EQ(RWLock_writeLockDebug(&rw, 1, __FILE__, __LINE__), 0);
    // From here the thread holds the lock as a reader, which is why it ends with readUnlock and
    // why the later writer must wait.
    RWLock_demoteLock(&rw);
    start([&] {
      RWLock_readLockDebug(&rw, __FILE__, __LINE__); // does not wait
      steps.push_back(1);
      RWLock_readUnlock(&rw);
    }, 5);
    Pal_Thread_yield(ctx);
    EXPECT_EQ(steps, (std::vector<int>{1}));
    Pal_Thread *w = nullptr;
    start([&] {
      // Stored before the lock call, because the body below needs the pointer while this thread is
      // still waiting.
      w = Pal_Thread_self(ctx);
      EXPECT_EQ(RWLock_writeLockDebug(&rw, 1, __FILE__, __LINE__), Error_Shutdown);
      steps.push_back(2);
    }, 5);
    Pal_Thread_yield(ctx);
    Pal_Thread_shutdown(w);
    Pal_Thread_yield(ctx);
    EXPECT_EQ(steps, (std::vector<int>{1, 2}));
    RWLock_readUnlock(&rw);
  });
  RWLock_destroy(&rw);
}

// As with a comparison function, 0 means a match.
int matchInt(const void *key, void *data) { return *(const int *)key == *(int *)data ? 0 : 1; }
int destroyedItems;
void destroyItem(void *p) {
  if (p != nullptr) destroyedItems++;
  delete (int *)p;
}
void copyInt(void *data, void **result) { *result = data; }
int sumItems(List_Item *item, void *user) {
  *(int *)user += *(int *)List_getData(item);
  return 0;
}

TEST_F(Locks, LockedListOperations) {
  run([&] {
    destroyedItems = 0;
    MTList *l = nullptr;
    EXPECT_EQ(MTList_create(nullptr, destroyItem, 0, 0, ctx), Error_BadArgument);
    EXPECT_EQ(MTList_create(&l, destroyItem, 0, 0, nullptr), Error_BadArgument);
    ASSERT_EQ(MTList_create(&l, destroyItem, 0, 0, ctx), 0);
    int *one = new int(1), *two = new int(2);
    EXPECT_EQ(MTList_add(l, one, 1), 0);
    EXPECT_EQ(MTList_add(l, two, 0), 0);
    EXPECT_EQ(MTList_add(l, one, 2), Error_BadArgument);
    EXPECT_EQ(MTList_getSize(l), 2);
    int added = 5, key = 1;
    // The key is a stack variable. It must not be stored, because destroyItem would later delete
    // it.
    EXPECT_EQ(MTList_addUnique(l, &key, matchInt, 1, &added), 0);
    EXPECT_EQ(added, 0);
    EXPECT_EQ(MTList_getData(l, matchInt, &key, copyInt), one);
    int sum = 0;
    EXPECT_EQ(MTList_enumerate(l, sumItems, &sum, 0), 0);
    EXPECT_EQ(sum, 3);
    EXPECT_EQ(MTList_remove(l, matchInt, &key), one); // not destroyed
    EXPECT_EQ(destroyedItems, 0);
    EXPECT_EQ(MTList_remove(l, matchInt, &key), nullptr);
    delete one;
    int *three = new int(3);
    EXPECT_EQ(MTList_addUnique(l, three, matchInt, 0, &added), 0);
    EXPECT_EQ(added, 1);
    // Frees two and three, hence the count of 2, and clears l, so the second destroy is given a
    // null list.
    MTList_destroy(&l);
    EXPECT_EQ(l, nullptr);
    EXPECT_EQ(destroyedItems, 2);
    MTList_destroy(&l);
    EXPECT_EQ(MTList_getSize(nullptr), 0);
  });
}

} // namespace
