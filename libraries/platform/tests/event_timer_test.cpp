#include <gtest/gtest.h>

#include <vector>

#include "libraries/platform/alien_services.h"
#include "libraries/platform/error.h"
#include "libraries/platform/event/event_internal.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/platform/tests/engine_fixture.h"

namespace {

std::vector<uint32_t> fired; // engine times of the calls
Kelda_Context *engine;

uint32_t now() { return engine->core->systemTime; }

void plain(Kelda_Context *, void *) { fired.push_back(now()); }

// An info-record function that sets the interval to its data's value once.
void stretching(Kelda_Context *, void *p) {
  Event_TimerInfo *info = (Event_TimerInfo *)p;
  fired.push_back(now());
  if (info->data != nullptr) {
    info->interval = (int)(long)info->data;
    info->data = nullptr;
  }
}

// Ends a repeating timer from its own call after three calls.
void threeTimes(Kelda_Context *, void *p) {
  Event_TimerInfo *info = (Event_TimerInfo *)p;
  fired.push_back(now());
  if (fired.size() == 3) info->flags &= ~Event_Timer_Repeating;
}

class Timers : public EngineThreads {
protected:
  void SetUp() override {
    EngineThreads::SetUp();
    engine = ctx;
    fired.clear();
    deterministicClock(true); // engine time is clockBase, set by the test
    core->clockBase = 1000;
    startEvents();
    run([this] { ASSERT_EQ(Event_startTimer(ctx, ctx->events), 0); });
  }
  // Moves engine time to t and delivers a host timer expiry.
  void at(uint32_t t) {
    core->clockBase = t;
    Kelda_Timer_updateSystemTime(core);
    enter();
  }
  uint32_t published() { return Timer_Plat_getNextEventTime(core); }
  Event_Context *ec() { return ctx->events; }
};

TEST_F(Timers, OneShotWithDelayZeroRunsOnceAtTheNextKick) {
  run([&] { ASSERT_EQ(Event_registerTimerFunction(ctx, ec(), 0, 0, plain, nullptr), 0); });
  EXPECT_EQ(published(), 1000u);
  at(1000);
  EXPECT_EQ(fired, (std::vector<uint32_t>{1000}));
  at(2000);
  EXPECT_EQ(fired.size(), 1u);
  EXPECT_EQ(published(), 0u);
}

TEST_F(Timers, RepeatingTimerCatchesUpOneCallPerPass) {
  int id = 0;
  run([&] { ASSERT_EQ(Event_registerTimerFunctionRetId(ctx, ec(), 100, Event_Timer_Repeating, stretching, nullptr, &id), 0); });
  EXPECT_NE(id, 0);
  EXPECT_EQ(published(), 1100u);
  at(1099);
  EXPECT_TRUE(fired.empty());
  // Due at 1100, 1200 and 1300: one call per pass until it is ahead again.
  // A pass needs a kick; each expiry kicks at least once.
  for (int i = 0; i < 10 && published() != 1400u; i++) at(1350);
  EXPECT_EQ(published(), 1400u);
  at(1350);
  EXPECT_EQ(fired, (std::vector<uint32_t>{1350, 1350, 1350}));
  run([&] { Event_deregisterTimerById(ec(), &id); });
  EXPECT_EQ(id, 0);
  at(5000);
  EXPECT_EQ(fired.size(), 3u);
}

TEST_F(Timers, AnInfoRecordFunctionChangesItsIntervalAndCanEndItself) {
  run([&] {
    ASSERT_EQ(Event_registerTimerFunctionRetId(ctx, ec(), 100, Event_Timer_Repeating, stretching,
                                               (void *)500, nullptr), 0);
  });
  at(1100);
  EXPECT_EQ(published(), 1600u); // counted from the call
  run([&] {
    int id;
    ASSERT_EQ(Event_registerTimerFunctionRetId(ctx, ec(), 10, Event_Timer_Repeating, threeTimes, nullptr, &id), 0);
  });
  fired.clear();
  for (uint32_t t = 1110; t <= 1150; t += 10) at(t);
  EXPECT_EQ(fired.size(), 3u);
  EXPECT_EQ(published(), 1600u);
  run([&] { EXPECT_EQ(Event_deregisterTimerFunction(ec(), 500, Event_Timer_Repeating, stretching, nullptr), 0); });
}

TEST_F(Timers, AbsoluteTimeRunsOnceAndCanBeRemovedByAttributes) {
  run([&] {
    ASSERT_EQ(Event_registerTimerFunctionAtTime(ctx, ec(), 5000, plain, nullptr), 0);
    ASSERT_EQ(Event_registerTimerFunctionAtTime(ctx, ec(), 7000, plain, (void *)1), 0);
  });
  EXPECT_EQ(published(), 5000u);
  at(4999);
  EXPECT_TRUE(fired.empty());
  at(5003);
  EXPECT_EQ(fired, (std::vector<uint32_t>{5003}));
  EXPECT_EQ(published(), 7000u);
  run([&] {
    EXPECT_EQ(Event_deregisterTimerFunctionAtTime(ec(), 7000, plain, nullptr), Event_Error_NotRegistered);
    EXPECT_EQ(Event_deregisterTimerFunctionAtTime(ec(), 7000, plain, (void *)1), 0);
  });
  EXPECT_EQ(published(), 0u);
  at(8000);
  EXPECT_EQ(fired.size(), 1u);
}

TEST_F(Timers, PauseKeepsTheRemainingTimeUpToTheInterval) {
  int id = 0, other = 0;
  run([&] {
    ASSERT_EQ(Event_registerTimerFunctionRetId(ctx, ec(), 100, Event_Timer_Repeating, stretching, nullptr, &id), 0);
    ASSERT_EQ(Event_registerTimerFunctionRetId(ctx, ec(), 200, 0, stretching, nullptr, &other), 0);
  });
  // Host-side calls below change the timers while no soft thread runs.
  core->clockBase = 1070;
  EXPECT_EQ(Event_pauseTimerById(ec(), id), 0);
  EXPECT_EQ(published(), 1200u); // the paused timer does not count
  at(1200);
  EXPECT_EQ(fired, (std::vector<uint32_t>{1200}));
  EXPECT_EQ(published(), 0u);
  at(2000);
  EXPECT_EQ(fired.size(), 1u);
  EXPECT_EQ(Event_resumeTimerById(ec(), id), 0);
  EXPECT_EQ(published(), 2030u); // 30 ms were left
  // Paused after its due time: it resumes with nothing left.
  core->clockBase = 2100;
  EXPECT_EQ(Event_pauseTimer(ec(), 100, Event_Timer_Repeating, stretching, nullptr), 0);
  EXPECT_EQ(Event_suspendTimerByIdNoMutex(ec(), id, 0), 0);
  EXPECT_EQ(published(), 2100u);
  EXPECT_EQ(Event_pauseTimerById(ec(), 999), Event_Error_NotRegistered);
  EXPECT_EQ(Event_pauseTimerById(ec(), 0), 0);
  run([&] { Event_deregisterTimerById(ec(), &id); });
}

TEST_F(Timers, RescheduleCountsTheNewIntervalFromNow) {
  int id = 0;
  run([&] { ASSERT_EQ(Event_registerTimerFunctionRetId(ctx, ec(), 100, Event_Timer_Repeating, stretching, nullptr, &id), 0); });
  core->clockBase = 1040;
  run([&] { Event_rescheduleTimerById(ec(), id, 300); });
  EXPECT_EQ(published(), 1340u);
  run([&] { Event_deregisterTimerById(ec(), &id); });
}

Pal_Thread_Semaphore inCall, proceed;

void blockingTimer(Kelda_Context *, void *) {
  fired.push_back(now());
  Pal_Thread_semaphoreSignal(&inCall);
  Pal_Thread_semaphoreWait(&proceed);
  fired.push_back(1);
}

TEST_F(Timers, DeregisteringARunningTimerWaitsForItsCall) {
  int id = 0;
  run([&] {
    Pal_Thread_semaphoreInit(ctx, &inCall, 0, 1);
    Pal_Thread_semaphoreInit(ctx, &proceed, 0, 1);
    ASSERT_EQ(Event_registerTimerFunctionRetId(ctx, ec(), 10, Event_Timer_Repeating, nullptr, nullptr, &id), Error_MissingArgument);
    ASSERT_EQ(Event_registerTimerFunction(ctx, ec(), 10, Event_Timer_Repeating, blockingTimer, nullptr), 0);
  });
  core->clockBase = 1010;
  int returned = 0;
  run([&] {
    Kelda_Timer_updateSystemTime(core); // wakes the timer thread
    Pal_Thread_semaphoreWait(&inCall);  // it is inside the call now
    start([&] {
      EXPECT_EQ(Event_deregisterTimerFunction(ec(), 10, Event_Timer_Repeating, blockingTimer, nullptr), 0);
      returned = 1;
      fired.push_back(2);
    }, 5);
    Pal_Thread_yield(ctx);
    EXPECT_EQ(returned, 0);
    Pal_Thread_semaphoreSignal(&proceed);
  }, 1);
  EXPECT_EQ(fired, (std::vector<uint32_t>{1010, 1, 2}));
  at(3000);
  EXPECT_EQ(fired.size(), 3u);
}

TEST_F(Timers, StartTwiceIsRefusedAndUnknownIdsAreCleared) {
  run([&] {
    EXPECT_EQ(Event_startTimer(ctx, ec()), Error_Timer_AlreadyRunning);
    int id = 77;
    Event_deregisterTimerById(ec(), &id);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(Event_deregisterTimerFunction(ec(), 1, 0, plain, nullptr), Event_Error_NotRegistered);
  });
  EXPECT_EQ(Timer_Plat_threadPriority(ctx), 3u);
  EXPECT_EQ(published(), 0u);
  EXPECT_EQ(Timer_Plat_getNextEventTime(nullptr), 0u);
}

TEST_F(Timers, RunnableOnlyTimersPauseWhileNothingRuns) {
  int id = 0;
  run([&] { ASSERT_EQ(Event_registerTimerFunctionRetId(ctx, ec(), 100, Event_Timer_RunnableOnly | Event_Timer_Repeating, stretching, nullptr, &id), 0); });
  core->clockBase = 1060;
  EXPECT_EQ(Event_dispatchNoRunnableThreads(ec()), 0); // from the host side
  EXPECT_EQ(published(), 0u);
  core->clockBase = 3000;
  EXPECT_EQ(Event_resumeRunnableOnlyTimers(ec()), 0);
  EXPECT_EQ(published(), 3040u);
  run([&] { Event_deregisterTimerById(ec(), &id); });
}

} // namespace

namespace {

// The core arms the host's timer for the published due time and runs the
// scheduler when it expires; here the engine clock is moved to each
// published time instead, and the timers due then run.
TEST_F(EngineThreads, ThePublishedDueTimeRunsTheTimersWhenReached) {
  engine = ctx;
  fired.clear();
  deterministicClock(true);
  startEvents();
  run([&] {
    ASSERT_EQ(Event_startTimer(ctx, ctx->events), 0);
    ASSERT_EQ(Event_registerTimerFunction(ctx, ctx->events, 20, 0, plain, nullptr), 0);
    ASSERT_EQ(Event_registerTimerFunction(ctx, ctx->events, 40, 0, plain, nullptr), 0);
  });
  for (int i = 0; i < 10 && fired.size() < 2; i++) {
    uint32_t next = Timer_Plat_getNextEventTime(core);
    ASSERT_NE(next, 0u);
    core->clockBase = next + core->upTimeBase;
    Kelda_Timer_updateSystemTime(core); // what the core does on the host's expiry
    enter();
  }
  EXPECT_EQ(fired, (std::vector<uint32_t>{20, 40}));
  EXPECT_EQ(Timer_Plat_getNextEventTime(core), 0u);
}

} // namespace
