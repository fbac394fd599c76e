/*
 * Checks the document lock and the visual data lock with readers and writers, partly on threads of
 * their own, and then when a handle counts as live. The order in which threads get through is
 * recorded in a shared list of steps, which each test using it clears first.
 */
#include <gtest/gtest.h>

#include <vector>

#include "libraries/docview/edr_visual.h"
#include "libraries/edr/tests/edr_fixture.h"

namespace {

std::vector<int> steps;

TEST_F(EdrTest, TwoReadersHoldTheLockAndAWaitingWriterGetsItAfterBoth) {
  steps.clear();
  withDoc([&](Edr *&doc, Edr_Obj) {
    Edr_readLockDocument(doc);
    start([&] {
      Edr_readLockDocument(doc); // does not wait for the first reader
      steps.push_back(1);
      Pal_Thread_yield(ctx);
      steps.push_back(3);
      Edr_readUnlockDocument(doc);
    }, 2);
    start([&] {
      EXPECT_EQ(Edr_writeLockDocument(doc), 0);
      steps.push_back(4);
      Edr_writeUnlockDocument(doc);
    }, 2);
    // Lets both threads run up to where they wait: the second reader has noted 1 and yielded, and
    // the writer is blocked. Without this, 2 could be noted before 1.
    Pal_Thread_yield(ctx);
    steps.push_back(2);
    Edr_readUnlockDocument(doc);
    while (steps.size() < 4) Pal_Thread_yield(ctx);
  });
  EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(EdrTest, AWaitingWriterWhoseThreadShutsDownGets51AndLeavesTheReadersAlone) {
  steps.clear();
  withDoc([&](Edr *&doc, Edr_Obj) {
    Edr_readLockDocument(doc);
    Pal_Thread *writer = nullptr;
    start([&] {
      writer = Pal_Thread_self(ctx);
      EXPECT_EQ(Edr_writeLockDocument(doc), Error_Shutdown);
      steps.push_back(1);
    }, 2);
    Pal_Thread_yield(ctx);
    Pal_Thread_shutdown(writer);
    while (steps.empty()) Pal_Thread_yield(ctx);
    // Still this thread's own read lock; the writer that gave up took nothing away from it.
    EXPECT_EQ(doc->docLock.readers, 1);
    Edr_readUnlockDocument(doc);
    // The lock is free again.
    EXPECT_EQ(Edr_writeLockDocument(doc), 0);
    Edr_writeUnlockDocument(doc);
  });
  EXPECT_EQ(steps, (std::vector<int>{1}));
}

TEST_F(EdrTest, TheVisualDataTryLockAnswersWhileReadersHoldIt) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    Edr_readLockVisualData(doc);
    EXPECT_EQ(Edr_tryWriteLockVisualData(doc), Error_RwLock_Busy);
    Edr_readUnlockVisualData(doc);
    EXPECT_EQ(Edr_tryWriteLockVisualData(doc), 0);
    Edr_writeUnlockVisualData(doc);
    uint32_t id = doc->visualRecord->visualData->updateId;
    EXPECT_EQ(Edr_writeLockVisualData(doc), 0);
    Edr_writeUnlockVisualData(doc);
    // One blocking write lock and its unlock together raise the update id by exactly one.
    EXPECT_EQ(doc->visualRecord->visualData->updateId, id + 1);
  });
}

TEST_F(EdrTest, ACountThatWentBackToZeroIsDeadWhileTheObjectStaysInTheTree) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Edr_Obj g = group(doc, root, 1);
    EXPECT_EQ(Edr_Obj_handleValid(doc, g), 0);
    Edr_Obj_releaseHandle(doc, g);
    EXPECT_EQ(Edr_Obj_handleValid(doc, g), Error_Edr_DeadHandle);
    EXPECT_EQ(shape(root), "0(1)");
  });
}

} // namespace
