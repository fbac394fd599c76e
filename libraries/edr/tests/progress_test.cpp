// Load progress: the percentage, report throttling, the download limit and
// the resource-load feed.
#include <gtest/gtest.h>

#include <vector>

#include "libraries/edr/edr_slot.h"
#include "libraries/edr/events/edr_progress.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/platform/error.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/tests/engine_fixture.h"

namespace {

// Each row holds five {done, total} pairs, a flag for the download limit and the expected
// percentage. A total of -1 means unknown; depending on the row it makes the answer -1 or is
// passed over. In the 40 of 80 MiB row, done * 100 is 4,194,304,000, above the int32 maximum of
// 2,147,483,647, so the large rows would expose a 32-bit product. Fractions are cut off:
// 0x7A000000 of 0x7FFFFFFF is about 95.3 %, which on the first task's scale (half done gives 15)
// is 28.6 and is expected as 28.
TEST(ProgressTotal, Percentages) {
  const int32_t MiB = 1 << 20;
  struct Case {
    const char *what;
    Progress_Task t[5];
    int limit;
    int expected;
  } cases[] = {
      {"new record", {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, 0, 0},
      {"half the main file", {{50, 100}, {0, 0}, {0, 1}, {0, 1}, {0, 0}}, 0, 15},
      {"all done", {{0, 0}, {5, 5}, {1, 1}, {1, 1}, {0, 0}}, 0, 100},
      {"units unknown", {{0, 0}, {0, -1}, {1, 1}, {1, 1}, {0, 0}}, 0, 100},
      {"loads unknown", {{50, 100}, {5, 5}, {1, 1}, {0, -1}, {0, 0}}, 0, -1},
      {"translations unknown", {{0, 0}, {0, 0}, {-1, 1}, {0, 1}, {0, 0}}, 0, -1},
      {"limit reached", {{0, 0}, {0, 0}, {0, 1}, {0, 1}, {0, 0}}, 1, 100},
      {"40 of 80 MiB", {{40 * MiB, 80 * MiB}, {0, 0}, {0, 1}, {0, 1}, {0, 0}}, 0, 15},
      {"1.9 of 2 GiB", {{0x7A000000, 0x7FFFFFFF}, {0, 0}, {0, 1}, {0, 1}, {0, 0}}, 0, 28},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Progress_getTotalInternal(c.t, c.limit, Progress_defaultWeights), c.expected) << c.what;
}

// Shared by all tests of the fixture because the handler is a plain function. SetUp empties it,
// and the tests read it only after Event_waitQueueEmpty.
std::vector<Edr_InfoEvent> infos;
// Copies the payload by value, so a test can look at the event after the handler has returned.
void recorder(Kelda_Context *, Event *e, void *, int *) { infos.push_back(*(Edr_InfoEvent *)e->payload); }

class Progressing : public EngineThreads {
protected:
  void SetUp() override {
    EngineThreads::SetUp();
    // The handler is registered before the record is created, so events of the creation itself can
    // be recorded too; the clear below drops what has arrived.
    run([this] {
      ASSERT_EQ(Event_initialiseWithOptions(ctx, &ctx->events, Event_Flag_Polled), 0);
      ASSERT_EQ(Event_registerHandler(ctx, ctx->events, Event_Type_Information, recorder, nullptr), 0);
      ASSERT_EQ(Progress_create(ctx, &p), 0);
      Progress_setEdrId(p, 77);
    });
    infos.clear();
  }
  // The reverse of SetUp: the record goes first, then the handler, and the base fixture last
  // because both calls still need the context.
  void TearDown() override {
    run([this] {
      Progress_destroy(p);
      Event_deregisterHandler(ctx->events, Event_Type_Information, recorder, nullptr);
    });
    EngineThreads::TearDown();
  }
  // Number of events since the last clear. Waiting for the queue first makes the count complete;
  // clearing afterwards lets each call count only what followed the previous one.
  size_t sent() {
    Event_waitQueueEmpty(ctx->events);
    size_t n = infos.size();
    infos.clear();
    return n;
  }
  Progress *p = nullptr;
};

TEST_F(Progressing, ReportsAreThrottled) {
  run([&] {
    ASSERT_EQ(Progress_setMax(p, 2, 1), 0);
    ASSERT_EQ(Progress_setMax(p, 3, 1), 0);
    ASSERT_EQ(Progress_setMax(p, 4, 100), 0);
    ASSERT_EQ(Progress_set(p, 4, 10), 0);
    // The result is ignored on purpose: the call discards the events caused by the preparation, so
    // the counts below start from zero.
    sent();
    // Task 4 weighs nothing: 10 % to 13 % moves neither it by 5 points nor
    // the total; 15 % does move it by 5.
    ASSERT_EQ(Progress_set(p, 4, 13), 0);
    EXPECT_EQ(sent(), 0u);
    ASSERT_EQ(Progress_set(p, 4, 15), 0);
    Event_waitQueueEmpty(ctx->events);
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].kind, Progress_Info_Changed);
    EXPECT_EQ(infos[0].value, 77);
    EXPECT_EQ(infos[0].doc, nullptr);
    infos.clear();
    // set never exceeds a known total
    ASSERT_EQ(Progress_set(p, 4, 500), 0);
    int32_t done = 0, total = 0;
    Progress_get(p, 4, &done, &total);
    EXPECT_EQ(done, 100);
  });
}

// The limit is 1000: 600 passes, and 401 more makes 1001, which is refused. From then on the total
// reads 100, further increments return the error without changing anything, and no second limit
// event is sent until a reset.
TEST_F(Progressing, DownloadLimitStopsLoadingOnce) {
  run([&] {
    p->downloadLimit = 1000; // as read from the store at creation
    ASSERT_EQ(Progress_setMax(p, 2, 1), 0);
    ASSERT_EQ(Progress_setMax(p, 3, 1), 0);
    sent();
    EXPECT_EQ(Progress_callback(p, 600, 2000, 0, 1), 0);
    EXPECT_EQ(Progress_callback(p, 401, 0, 1, 1), Progress_Error_DownloadLimit);
    Event_waitQueueEmpty(ctx->events);
    int limitEvents = 0;
    for (auto &e : infos) limitEvents += e.kind == Progress_Info_DownloadLimit;
    EXPECT_EQ(limitEvents, 1);
    infos.clear();
    EXPECT_EQ(Progress_isDownloadLimitReached(p), 1);
    EXPECT_EQ(Progress_getTotal(p, Progress_defaultWeights), 100);
    int32_t total = 0;
    Progress_get(p, 4, nullptr, &total);
    EXPECT_EQ(Progress_incrementMax(p, 4, 50), Progress_Error_DownloadLimit);
    int32_t after = 0;
    Progress_get(p, 4, nullptr, &after);
    // The refused incrementMax must not have added its 50 to the total.
    EXPECT_EQ(after, total);
    EXPECT_EQ(Progress_increment(p, 4, 1), Progress_Error_DownloadLimit);
    int limitAgain = 0;
    Event_waitQueueEmpty(ctx->events);
    for (auto &e : infos) limitAgain += e.kind == Progress_Info_DownloadLimit;
    EXPECT_EQ(limitAgain, 0);
    Progress_reset(p);
    EXPECT_EQ(Progress_isDownloadLimitReached(p), 0);
  });
}

// The last argument identifies the item. With a limit set, item 5 adds its 10 once although it is
// reported twice; items 100 to 199 then add 1 each, giving 110. That makes 101 distinct items,
// hence the capacity check.
TEST_F(Progressing, CachedItemsAreCountedOncePerItem) {
  run([&] {
    int32_t done = 0;
    // Without a limit a cached resource counts nothing.
    EXPECT_EQ(Progress_callback(p, 10, 10, 2, 5), 0);
    Progress_get(p, 4, &done, nullptr);
    EXPECT_EQ(done, 0);
    p->downloadLimit = 1 << 20;
    EXPECT_EQ(Progress_callback(p, 10, 10, 2, 5), 0);
    EXPECT_EQ(Progress_callback(p, 10, 10, 2, 5), 0);
    Progress_get(p, 4, &done, nullptr);
    EXPECT_EQ(done, 10);
    // Enough items to grow the list twice.
    for (uintptr_t item = 100; item < 200; item++) ASSERT_EQ(Progress_callback(p, 1, 1, 2, item), 0);
    Progress_get(p, 4, &done, nullptr);
    EXPECT_EQ(done, 110);
    EXPECT_GE(p->itemCapacity, 101);
  });
}

// Work already done is taken off the total: {30, 100} becomes {0, 70}. An unknown total stays -1
// with done set to 0, an entry whose done is -1 is left alone, and {9, 3} gives 0 instead of -6.
TEST_F(Progressing, NormaliseCountsTheRemainingWork) {
  run([&] {
    p->task[0] = {30, 100};
    p->task[1] = {5, -1};
    p->task[2] = {-1, 4};
    p->task[3] = {9, 3};
    Progress_normalise(p);
    EXPECT_EQ(p->task[0].done, 0);
    EXPECT_EQ(p->task[0].total, 70);
    EXPECT_EQ(p->task[1].done, 0);
    EXPECT_EQ(p->task[1].total, -1);
    EXPECT_EQ(p->task[2].done, -1);
    EXPECT_EQ(p->task[2].total, 4);
    EXPECT_EQ(p->task[3].total, 0);
  });
}

TEST_F(Progressing, TheEngineCountsLiveRecords) {
  run([&] {
    // The one live record is the fixture's own p.
    EXPECT_EQ(Edr_slot(ctx)->liveProgress, 1);
    Progress *q = nullptr;
    ASSERT_EQ(Progress_create(ctx, &q), 0);
    // A further reference does not raise the live count; it only delays the moment at which
    // destroying lowers it, so two destroys are needed for q.
    Progress_createReference(&q);
    EXPECT_EQ(Edr_slot(ctx)->liveProgress, 2);
    Progress_destroy(q);
    EXPECT_EQ(Edr_slot(ctx)->liveProgress, 2); // a reference is left
    Progress_destroy(q);
    EXPECT_EQ(Edr_slot(ctx)->liveProgress, 1);
  });
}

} // namespace
