// A fixture with a running Conductor: soft threads, the engine's shutdown
// callbacks and main event system with its timer thread, the method-table
// registry and the component lock. Engine time is frozen at clockBase and
// moved by the test with at(t), which also delivers a host timer expiry and
// runs the scheduler until everything is idle.
#pragma once

#include "libraries/platform/event/event.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/platform/tests/engine_fixture.h"
#include "ui/animation/animation_slot.h"
#include "ui/animation/conductor.h"
#include "ui/component/comp_lock.h"
#include "ui/component/iunknown.h"

class ConductorThreads : public EngineThreads {
protected:
  void SetUp() override {
    EngineThreads::SetUp();
    deterministicClock(true);
    core->clockBase = 1000;
    startEvents();
    run([this] {
      ASSERT_EQ(Event_startTimer(ctx, ctx->events), 0);
      ASSERT_EQ(VTableManager_initialise(ctx), 0);
      ASSERT_EQ(Comp_initialise(ctx), 0);
      Comp_lock(ctx);
      EXPECT_EQ(Conductor_initialise(ctx), 0);
      Comp_unlock(ctx);
    });
    ASSERT_NE(Animation_slot(ctx)->conductor, nullptr);
  }

  void TearDown() override {
    if (!core->aborted) {
      run([this] {
        Comp_lock(ctx);
        Conductor_finalise(ctx);
        Comp_unlock(ctx);
        Comp_finalise(ctx);
        VTableManager_finalise(ctx);
      });
      EXPECT_EQ(Animation_slot(ctx)->conductor, nullptr);
    }
    EngineThreads::TearDown();
  }

  // Moves engine time to t, delivers a timer expiry and runs until idle.
  void at(uint32_t t) {
    core->clockBase = t;
    Kelda_Timer_updateSystemTime(core);
    enter();
  }
};
