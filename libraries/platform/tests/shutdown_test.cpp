/*
 * Checks order, ids and removal in three kinds of callback list: the engine's shutdown callbacks,
 * the core's shutdown list and the observers of a subject. Callbacks get a small number in a
 * pointer argument and append it, or a value made from it, to a log, so a test compares a whole
 * sequence of calls with one vector. The engine list runs from its first place to its last, the
 * other two from the most recent entry back. The fixture serves only the engine tests; the core
 * test builds its own list and clears the shared log itself.
 */
#include <gtest/gtest.h>

#include <vector>

#include "libraries/platform/kelda_context.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/event/shutdown.h"

namespace {

std::vector<long> order;

void record(Kelda_Context *, void *data) { order.push_back((long)data); }
void recordCore(Quarel_Context *, void *data) { order.push_back((long)data); }

class EngineShutdown : public ::testing::Test {
protected:
  void SetUp() override {
    ctx = KeldaTest_context();
    order.clear();
    ASSERT_EQ(ShutdownCallbacks_initialise(ctx), 0);
  }
  void TearDown() override {
    // Finalising also runs callbacks that are still registered, so the log can grow here; the next
    // SetUp clears it.
    ShutdownCallbacks_finalise(ctx);
    EXPECT_EQ(ctx->shutdownCallbacks, nullptr);
  }
  Kelda_Context *ctx = nullptr;
};

TEST_F(EngineShutdown, RunsInRegistrationOrderOnce) {
  int ids[3];
  for (long i = 0; i < 3; i++) ASSERT_EQ(ShutdownCallbacks_register(ctx, record, (void *)(i + 1), &ids[i]), 0);
  EXPECT_EQ(ids[0], 1);
  EXPECT_EQ(ids[2], 3);
  ShutdownCallbacks_run(ctx);
  // The second run must add nothing, because a callback that has run is not called again.
  ShutdownCallbacks_run(ctx);
  EXPECT_EQ(order, (std::vector<long>{1, 2, 3}));
}

TEST_F(EngineShutdown, DeregisteredNeverRunsAndItsPlaceIsReusedWithANewId) {
  int a, b, c;
  ASSERT_EQ(ShutdownCallbacks_register(ctx, record, (void *)1, &a), 0);
  ASSERT_EQ(ShutdownCallbacks_register(ctx, record, (void *)2, &b), 0);
  ShutdownCallbacks_deregister(ctx, &a);
  EXPECT_EQ(a, 1); // left unchanged
  ASSERT_EQ(ShutdownCallbacks_register(ctx, record, (void *)3, &c), 0);
  // Ids go on counting when a place is reused, so the old 1 still held in a does not name the new
  // callback.
  EXPECT_EQ(c, 3);
  ShutdownCallbacks_run(ctx);
  // 3 took the retired first place.
  EXPECT_EQ(order, (std::vector<long>{3, 2}));
}

TEST_F(EngineShutdown, FlushDropsRetiredEntriesAndFinaliseRunsTheRest) {
  int a, b;
  ASSERT_EQ(ShutdownCallbacks_register(ctx, record, (void *)1, &a), 0);
  ASSERT_EQ(ShutdownCallbacks_register(ctx, record, (void *)2, &b), 0);
  ShutdownCallbacks_deregister(ctx, &a);
  // The flush removes the retired first place, so 3 lands behind 2. Without it 3 would take that
  // place and run first, as in the test above.
  ShutdownCallbacks_flush(ctx);
  int c;
  ASSERT_EQ(ShutdownCallbacks_register(ctx, record, (void *)3, &c), 0);
  ShutdownCallbacks_finalise(ctx);
  EXPECT_EQ(order, (std::vector<long>{2, 3}));
  ASSERT_EQ(ShutdownCallbacks_initialise(ctx), 0); // for TearDown
}

TEST_F(EngineShutdown, BadArgumentsAndMemoryFailure) {
  int id = 7;
  EXPECT_EQ(ShutdownCallbacks_register(nullptr, record, nullptr, &id), 16);
  EXPECT_EQ(ShutdownCallbacks_register(ctx, nullptr, nullptr, &id), 16);
  EXPECT_EQ(ShutdownCallbacks_register(ctx, record, nullptr, nullptr), 16);
  Pal_Mem_Test_failAllocation(1, 1);
  // A failed allocation returns 1 and leaves the id at 0. Nothing was added, so the run below logs
  // nothing.
  EXPECT_EQ(ShutdownCallbacks_register(ctx, record, nullptr, &id), 1);
  EXPECT_EQ(id, 0);
  ShutdownCallbacks_run(ctx);
  EXPECT_TRUE(order.empty());
}

TEST(CoreShutdown, RunsMostRecentFirstAndDeregisterZeroesTheId) {
  order.clear();
  Shutdown_List *list = Shutdown_initialise(KeldaTest_context());
  ASSERT_NE(list, nullptr);
  int ids[4];
  for (long i = 0; i < 4; i++) ASSERT_EQ(Shutdown_register(list, recordCore, (void *)(i + 1), &ids[i]), 0);
  EXPECT_EQ(ids[3], 4);
  Shutdown_deregister(list, &ids[1]);
  EXPECT_EQ(ids[1], 0);
  int unknown = 99;
  // An id that matches no entry is ignored and keeps its value; only a match is zeroed.
  Shutdown_deregister(list, &unknown);
  EXPECT_EQ(unknown, 99);
  Shutdown_runCallbacks(list);
  EXPECT_EQ(order, (std::vector<long>{4, 3, 1}));
  Shutdown_finalise(&list);
  EXPECT_EQ(list, nullptr);
  // The first call set list to null, so this one shows that finalising a null list is accepted.
  Shutdown_finalise(&list);
}

struct Seen {
  std::vector<long> args;
};

// Packs both values into one number: argument 3 with message 5 logs 35.
int update(void *user, Observe_Subject *, void *argument, void *message) {
  ((Seen *)user)->args.push_back((long)argument * 10 + (long)message);
  return 0;
}

TEST(Observers, MostRecentFirstAndDetachRemovesOnlyTheLatestNode) {
  Seen seen;
  Observe_Observer a = {update, &seen}, b = {update, &seen};
  Observe_Subject subject;
  Observe_Subject_initialise(&subject);
  Observe_Subject_notify(&subject, (void *)1); // nobody: nothing
  ASSERT_EQ(Observe_Subject_attach(&subject, (void *)1, &a), 0);
  ASSERT_EQ(Observe_Subject_attach(&subject, (void *)2, &b), 0);
  ASSERT_EQ(Observe_Subject_attach(&subject, (void *)3, &a), 0);
  Observe_Subject_notify(&subject, (void *)5);
  EXPECT_EQ(seen.args, (std::vector<long>{35, 25, 15}));
  seen.args.clear();
  // Observer a is attached twice, with 1 and with 3. Only the later node goes, which leaves 2 and
  // then 1.
  Observe_Subject_detach(&subject, &a);
  Observe_Subject_notify(&subject, (void *)0);
  EXPECT_EQ(seen.args, (std::vector<long>{20, 10}));
  Observe_Subject_finalise(&subject);
  EXPECT_EQ(subject, nullptr);
}

} // namespace
