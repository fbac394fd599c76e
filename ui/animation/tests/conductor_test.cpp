/*
 * Drives the Conductor with a scripted step and checks when it is run, with which times, and what
 * its answers lead to. A test fills in a Script, registers it as the data of step, moves the
 * frozen clock with at() and compares the recorded times. The callbacks are plain functions, so
 * they report through the Script or through globals that are set before use. Conductees are
 * registered with the component lock held, whereas rescheduling does without it.
 */
#include "ui/animation/conductor.h"

#include <gtest/gtest.h>

#include <vector>

#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/thread/pal_rwlock.h"
#include "ui/animation/tests/conductor_fixture.h"
#include "ui/component/component_slot.h"

namespace {

// Callbacks such as step get no context argument, so SetUp leaves the current one here, before any
// registration can lead to a run.
Kelda_Context *engine;

// What a step saw and what it answers.
struct Script {
  std::vector<uint32_t> now;     // frame time of each run
  std::vector<uint32_t> lastRun; // last run time given to each run
  std::vector<int32_t> answers;  // result of run i (the last one repeats)
  int shutdowns = 0;
  bool underLock = true; // every run held the component lock on the Conductor's thread
  // Runs after the time is recorded but before the answer is picked, so now.size() is 1 during the
  // first run.
  void (*during)(Script *s) = nullptr; // called inside each run
};

bool holdsCompLock() {
  return Component_slot(engine)->compLock->mutex->ownerThread == Pal_Thread_self(engine);
}

int32_t step(void *data, uint32_t lastRun, uint32_t now) {
  Script *s = (Script *)data;
  s->now.push_back(now);
  s->lastRun.push_back(lastRun);
  if (!holdsCompLock() || !Conductor_isRunningOnConductorThread(engine)) s->underLock = false;
  if (s->during != nullptr) s->during(s);
  size_t i = s->now.size() - 1;
  // The index stops at the last answer: with {0, -5, Conductor_Forever} the third and later runs
  // get Conductor_Forever. There must be at least one answer before registration, because size() -
  // 1 wraps round for an empty vector.
  return s->answers[i < s->answers.size() ? i : s->answers.size() - 1];
}

void shutdown(void *data) { ((Script *)data)->shutdowns++; }

class ConductorTest : public ConductorThreads {
protected:
  void SetUp() override {
    ConductorThreads::SetUp();
    engine = ctx;
  }
  // By the time run returns, a new conductee has already had its first run at the current time, so
  // callers can check s.now without moving the clock.
  int reg(Script *s) {
    int rc = -1;
    run([&] {
      Comp_lock(ctx);
      rc = Conductor_register(ctx, step, shutdown, s);
      Comp_unlock(ctx);
    });
    return rc;
  }
  // Scripts outlive the test body: the Conductor's stop in TearDown still
  // calls the shutdown function of those left registered.
  Script scripts[3];
  int resched(Script *s, int32_t delay) {
    int rc = -1;
    run([&] { rc = Conductor_reschedule(ctx, step, s, delay); });
    return rc;
  }
};

TEST_F(ConductorTest, ADelayMakesTheNextRunDueThatMuchLater) {
  Script &s = scripts[0];
  s.answers = {10};
  ASSERT_EQ(reg(&s), 0);
  EXPECT_EQ(s.now, (std::vector<uint32_t>{1000}));
  at(1009);
  EXPECT_EQ(s.now.size(), 1u);
  at(1010);
  EXPECT_EQ(s.now, (std::vector<uint32_t>{1000, 1010}));
  // The first run has no predecessor and is given its own time, 1000; the second gets the time of
  // the first.
  EXPECT_EQ(s.lastRun, (std::vector<uint32_t>{1000, 1000}));
  EXPECT_TRUE(s.underLock);
}

TEST_F(ConductorTest, ASecondRegistrationOfTheSamePairChangesNothing) {
  Script &s = scripts[0];
  s.answers = {10};
  int first = -1, second = -1;
  run([&] {
    Comp_lock(ctx);
    // Both calls share one hold of the lock. The step needs that lock, so no run can come between
    // them.
    first = Conductor_register(ctx, step, shutdown, &s);
    second = Conductor_register(ctx, step, nullptr, &s);
    Comp_unlock(ctx);
  });
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 0);
  at(1010);
  EXPECT_EQ(s.now, (std::vector<uint32_t>{1000, 1010})); // one conductee
}

TEST_F(ConductorTest, ZeroAndNegativeDelaysRunAgainAtOnce) {
  Script &s = scripts[0];
  // The clock stands still, so a delay of 0 or less is due again at 1000; Conductor_Forever has to
  // come last, or the runs would not stop.
  s.answers = {0, -5, Conductor_Forever};
  ASSERT_EQ(reg(&s), 0);
  EXPECT_EQ(s.now, (std::vector<uint32_t>{1000, 1000, 1000}));
}

TEST_F(ConductorTest, RemoveFreesAtOnceWithoutShutdownWhileStopCallsItOnce) {
  Script &gone = scripts[0], &kept = scripts[1];
  gone.answers = {Conductor_Remove};
  kept.answers = {Conductor_Forever};
  ASSERT_EQ(reg(&gone), 0);
  ASSERT_EQ(reg(&kept), 0);
  at(5000);
  EXPECT_EQ(gone.now.size(), 1u);
  EXPECT_EQ(kept.now.size(), 1u);
  int regAfter = -1, deregAfter = -1;
  run([&] {
    // From here on the Conductor takes no new conductees, hence 51 for the registration, and kept
    // has left the list, hence 0 for its deregistration.
    Conductor_stopConducting(ctx);
    Comp_lock(ctx);
    regAfter = Conductor_register(ctx, step, shutdown, &gone);
    deregAfter = Conductor_deregister(ctx, step, &kept);
    Comp_unlock(ctx);
  });
  EXPECT_EQ(gone.shutdowns, 0);
  EXPECT_EQ(kept.shutdowns, 1);
  EXPECT_EQ(regAfter, 51);
  EXPECT_EQ(deregAfter, 0);
}

// A conductee registered without a shutdown function is simply freed when
// the conducting stops while it is still listed.
TEST_F(ConductorTest, StoppingPassesOverAConducteeWithoutShutdown) {
  Script &s = scripts[0];
  s.answers = {Conductor_Forever};
  int rc = -1;
  run([&] {
    Comp_lock(ctx);
    rc = Conductor_register(ctx, step, nullptr, &s);
    Comp_unlock(ctx);
  });
  ASSERT_EQ(rc, 0);
  at(5000);
  EXPECT_EQ(s.now.size(), 1u);
  run([&] { Conductor_stopConducting(ctx); });
  // shutdown was never handed over, so the count cannot move; what matters is that the stop copes
  // with the null function.
  EXPECT_EQ(s.shutdowns, 0);
}

TEST_F(ConductorTest, ReschedulingMovesTheDueTimeFromTheLastRun) {
  Script &s = scripts[0];
  s.answers = {Conductor_Forever};
  ASSERT_EQ(reg(&s), 0);
  EXPECT_EQ(resched(&s, 5), 1); // earlier than before: wakes the thread
  at(1004);
  EXPECT_EQ(s.now.size(), 1u);
  at(1005);
  EXPECT_EQ(s.now, (std::vector<uint32_t>{1000, 1005}));
  // A conductee is known by function and data together: step is registered here, but not with this
  // script.
  Script &other = scripts[1];
  EXPECT_EQ(resched(&other, 5), 0); // not registered
}

TEST_F(ConductorTest, ARescheduleFromItsOwnStepOverridesItsResult) {
  Script &s = scripts[0];
  s.answers = {100, Conductor_Forever};
  // Called from within step, on the Conductor's thread with the component lock already held, so
  // neither call has to take it.
  s.during = [](Script *self) {
    if (self->now.size() == 1) {
      EXPECT_EQ(Conductor_reschedule(engine, step, self, 3), 1);
      EXPECT_EQ(Conductor_deregister(engine, step, self), 0); // running: not found
    }
  };
  ASSERT_EQ(reg(&s), 0);
  // The answer of 100 would have meant 1100; the reschedule gives 1000 + 3 = 1003. The refused
  // deregistration left the conductee listed, or this run would not come.
  at(1003);
  EXPECT_EQ(s.now, (std::vector<uint32_t>{1000, 1003}));
}

// A conductee due at a time counts as scheduled, one waiting for a
// reschedule does not until the reschedule comes; a removed one goes.
TEST_F(ConductorTest, ScheduledCountsTheConducteesDueAtATime) {
  Script &timed = scripts[0], &waiting = scripts[1], &done = scripts[2];
  timed.answers = {500};
  waiting.answers = {Conductor_Forever};
  done.answers = {Conductor_Remove};
  int counts[4] = {-1, -1, -1, -1};
  run([&] { counts[0] = Conductor_scheduled(ctx); });
  ASSERT_EQ(reg(&waiting), 0);
  ASSERT_EQ(reg(&done), 0);
  run([&] { counts[1] = Conductor_scheduled(ctx); });
  ASSERT_EQ(reg(&timed), 0);
  run([&] { counts[2] = Conductor_scheduled(ctx); });
  EXPECT_EQ(resched(&waiting, 50), 1);
  run([&] { counts[3] = Conductor_scheduled(ctx); });
  EXPECT_EQ(counts[0], 0);
  EXPECT_EQ(counts[1], 0);
  EXPECT_EQ(counts[2], 1);
  EXPECT_EQ(counts[3], 2);
  // Both are due by now, waiting at 1000 + 50 = 1050 and timed at 1500, so both run and answer
  // again.
  at(1500);
  int after = -1;
  run([&] { after = Conductor_scheduled(ctx); });
  EXPECT_EQ(after, 1); // the timed one asks for 500 ms again; the other waits once more
  EXPECT_EQ(Conductor_scheduled(nullptr), 0);
}

TEST_F(ConductorTest, DeregisteringAWaitingConducteeEndsItSilently) {
  Script &s = scripts[0];
  s.answers = {10};
  ASSERT_EQ(reg(&s), 0);
  int rc = -1;
  run([&] {
    Comp_lock(ctx);
    rc = Conductor_deregister(ctx, step, &s);
    Comp_unlock(ctx);
  });
  EXPECT_EQ(rc, 1);
  at(2000);
  EXPECT_EQ(s.now.size(), 1u);
  EXPECT_EQ(s.shutdowns, 0);
}

TEST_F(ConductorTest, FramePacingCatchesUpAfterAStallWithAtMost200MsOfBacklog) {
  Script &s = scripts[0];
  s.answers = {Conductor_NextFrame};
  ASSERT_EQ(reg(&s), 0);
  at(1016);
  at(1032);
  EXPECT_EQ(s.now, (std::vector<uint32_t>{1000, 1016, 1032}));
  at(2000); // a stall: the frame clock restarts 200 ms behind and catches up
  // Catch-up runs are given the real time, not that of the frame they make up for, so the backlog
  // shows as repeated entries of 2000.
  size_t atStall = 0;
  for (uint32_t t : s.now) atStall += t == 2000;
  EXPECT_EQ(atStall, 14u); // 1800 + 16 k reaches 2008 after 13 catch-up runs
  size_t before = s.now.size();
  // The frame grid keeps its base of 1800: the next frame is due at 1800 + 13 * 16 = 2008, not at
  // 2000 + 16 = 2016.
  at(2007);
  EXPECT_EQ(s.now.size(), before);
  at(2008);
  EXPECT_EQ(s.now.size(), before + 1);
}

TEST_F(ConductorTest, MinimumFrameTimeComesFromTheSettings) {
  // Restart the Conductor with "Quarel_minFrameTime" set to 40 ms.
  Pal_Properties *store = nullptr;
  run([&] {
    Comp_lock(ctx);
    Conductor_finalise(ctx);
    store = Pal_Properties_initialise(ctx, (const uint16_t *)u"ConductorTest");
    ASSERT_NE(store, nullptr);
    Pal_Properties_setInt(ctx, store, "Quarel_minFrameTime", 40, 0);
    // The setting only has to be in place during Conductor_initialise. The pointer is cleared
    // right after, yet the 40 ms still hold for the later frames.
    ctx->properties = store;
    EXPECT_EQ(Conductor_initialise(ctx), 0);
    ctx->properties = nullptr;
    Comp_unlock(ctx);
  });
  Script &s = scripts[0];
  s.answers = {Conductor_NextFrame};
  ASSERT_EQ(reg(&s), 0);
  at(1016);
  at(1039);
  EXPECT_EQ(s.now, (std::vector<uint32_t>{1000}));
  at(1040);
  EXPECT_EQ(s.now, (std::vector<uint32_t>{1000, 1040}));
  run([&] { Pal_Properties_finalise(ctx, store); });
}

// Order of calls within a frame: positive numbers for before, negative ones for after, 0 for the
// step.
std::vector<int> cycle;
void before1(void *) { cycle.push_back(1); }
void before2(void *) { cycle.push_back(2); }
void after1(void *) { cycle.push_back(-1); }
void after2(void *) { cycle.push_back(-2); }
int unlockedCalls;
bool unlockedOutsideLock;
void unlockedFn(void *) {
  unlockedCalls++;
  if (holdsCompLock()) unlockedOutsideLock = false;
}

TEST_F(ConductorTest, UpdateInterfacesBracketEveryFrame) {
  cycle.clear();
  unlockedCalls = 0;
  unlockedOutsideLock = true;
  Conductor_UpdateInterface u1 = {before1, after1, nullptr};
  Conductor_UpdateInterface u2 = {before2, after2, nullptr};
  Script &s = scripts[0];
  s.answers = {10};
  s.during = [](Script *) { cycle.push_back(0); };
  run([&] {
    EXPECT_EQ(Conductor_registerUnlockedUpdateFn(ctx, unlockedFn, nullptr), 0);
    Comp_lock(ctx);
    EXPECT_EQ(Conductor_registerUpdateInterface(ctx, &u1), 0);
    EXPECT_EQ(Conductor_registerUpdateInterface(ctx, &u2), 0);
    // Unlike a conductee, an interface may be listed twice, and its functions are then called
    // twice a frame.
    EXPECT_EQ(Conductor_registerUpdateInterface(ctx, &u1), 0);
    EXPECT_EQ(Conductor_register(ctx, step, shutdown, &s), 0);
    Comp_unlock(ctx);
  });
  // The before functions run in list order u1, u2, u1 and the after functions in reverse.
  EXPECT_EQ(cycle, (std::vector<int>{1, 2, 1, 0, -1, -2, -1}));
  cycle.clear();
  run([&] {
    Comp_lock(ctx);
    Conductor_deregisterUpdateInterface(ctx, &u1); // the last equal entry
    Comp_unlock(ctx);
  });
  at(1010);
  // This shows which u1 entry went: without the first one the list would be u2, u1 and give 2, 1,
  // 0, -1, -2.
  EXPECT_EQ(cycle, (std::vector<int>{1, 2, 0, -2, -1}));
  EXPECT_GT(unlockedCalls, 0);
  EXPECT_TRUE(unlockedOutsideLock);
  int calls = unlockedCalls;
  run([&] {
    Conductor_deregisterUnlockedUpdateFn(ctx, unlockedFn, (void *)1); // other data: kept
    Conductor_deregisterUnlockedUpdateFn(ctx, unlockedFn, nullptr);
  });
  // The step is due again at 1010 + 10 = 1020, so a frame does take place and a function still
  // registered would be counted.
  at(1020);
  EXPECT_EQ(unlockedCalls, calls);
}

uint32_t fakeTime;
uint32_t fake(void *) { return fakeTime; }

TEST_F(ConductorTest, ATimeSourceReplacesTheEngineClock) {
  fakeTime = 50;
  int rc = -1;
  run([&] { rc = Conductor_setTimeSource(ctx, fake, nullptr); });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(Conductor_getTime(ctx), 50u);
  Script &s = scripts[0];
  s.answers = {Conductor_NextFrame};
  ASSERT_EQ(reg(&s), 0);
  EXPECT_EQ(s.now, (std::vector<uint32_t>{50}));
  // Both clocks have to move by 16 ms: the source supplies the time the frame gets, while at(1016)
  // brings the wake-up.
  fakeTime = 66; // one frame later; the Conductor wakes on engine time
  at(1016);
  EXPECT_EQ(s.now, (std::vector<uint32_t>{50, 66}));
  run([&] { Conductor_setTimeSource(ctx, nullptr, nullptr); });
  EXPECT_EQ(Conductor_getTime(ctx), 1016u);
  EXPECT_EQ(Conductor_getTime(nullptr), 0u);
  EXPECT_EQ(Conductor_setTimeSource(nullptr, fake, nullptr), 16);
}

// Needs no fixture, as every call is made with a null context. Functions with a result report 8 or
// 0; the last two need only return.
TEST(ConductorAbsent, OperationsReportTheMissingConductor) {
  EXPECT_EQ(Conductor_register(nullptr, step, shutdown, nullptr), 8);
  EXPECT_EQ(Conductor_deregister(nullptr, step, nullptr), 0);
  EXPECT_EQ(Conductor_reschedule(nullptr, step, nullptr, 0), 0);
  EXPECT_EQ(Conductor_initialise(nullptr), 8);
  EXPECT_EQ(Conductor_isRunningOnConductorThread(nullptr), 0);
  Conductor_finalise(nullptr);
  Conductor_stopConducting(nullptr);
}

} // namespace
