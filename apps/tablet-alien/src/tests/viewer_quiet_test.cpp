// The count of quiet redraws that answers a script's "wait idle": ten quiet
// redraws in a row, or three still ones (no frame with other pixels between
// them, no soft thread of the engine runnable, no wake-up of the engine due
// before the ten would have been counted); a busy redraw or a new wait
// starts again.
#include <gtest/gtest.h>

#include <vector>

#include "apps/tablet-alien/platform/tablet_platform.h"
#include "apps/tablet-alien/src/alien_context.h"
#include "apps/tablet-alien/src/alien_timer.h"
#include "apps/tablet-alien/src/tests/engine_double.h"
#include "apps/tablet-alien/src/viewer_product.h"
#include "libraries/core/os_hooks.h"
#include "libraries/core/tests/support/test_support.h"

namespace {

class ViewerQuiet : public ::testing::Test {
protected:
  void SetUp() override {
    KeldaTest_resetEntries();
    host = Alien_Context_create();
    ASSERT_NE(host, nullptr);
    host->quarelContext = KeldaTest_core();
  }
  void TearDown() override {
    Tablet_Timer_destroy(host);
    Alien_Context_destroy(host);
    KeldaTest_resetEntries();
  }
  // The counts of n settled redraws of the wait of ticket, the engine's
  // scheduler in runState.
  std::vector<int> counts(long ticket, int n, int runState = OsHooks_RunState_Idle) {
    std::vector<int> out;
    for (int i = 0; i < n; i++) out.push_back(ViewerProduct_countQuiet(&quiet, ticket, true, runState, nullptr));
    return out;
  }
  // A frame with other pixels than any shown before.
  void newFrame() { TabletPlatform_frameShown(++hash); }
  Alien_Context *host = nullptr;
  ViewerProduct_Quiet quiet = {};
  uint64_t hash = 0x5157; // frames of this test only
};

TEST_F(ViewerQuiet, ThreeStillRedrawsAnswerTheWait) {
  newFrame();
  // The first quiet redraw has nothing to compare with; the next three are
  // still and the count reaches the quiet redraws' own.
  EXPECT_EQ(counts(1, 5), (std::vector<int>{1, 2, 3, ViewerProduct_QuietRedraws, ViewerProduct_QuietRedraws + 1}));
}

TEST_F(ViewerQuiet, AFrameWithOtherPixelsOrABusyRedrawStartsTheStillCountAgain) {
  newFrame();
  EXPECT_EQ(counts(1, 3), (std::vector<int>{1, 2, 3}));
  newFrame(); // the screen changed: not still, quiet all the same
  EXPECT_EQ(counts(1, 3), (std::vector<int>{4, 5, 6}));
  EXPECT_EQ(counts(1, 1), (std::vector<int>{ViewerProduct_QuietRedraws}));
  // Busy: both counts start again, and a new wait starts afresh.
  EXPECT_EQ(ViewerProduct_countQuiet(&quiet, 1, false, OsHooks_RunState_Idle, nullptr), 0);
  EXPECT_EQ(counts(1, 3), (std::vector<int>{1, 2, 3}));
  bool fresh = false;
  EXPECT_EQ(ViewerProduct_countQuiet(&quiet, 2, true, OsHooks_RunState_Idle, &fresh), 1);
  EXPECT_TRUE(fresh);
  EXPECT_EQ(counts(2, 3), (std::vector<int>{2, 3, ViewerProduct_QuietRedraws}));
}

TEST_F(ViewerQuiet, AWakeUpDueBeforeTheQuietCountWouldEndKeepsItsPace) {
  newFrame();
  unsigned long ref = 0;
  // Due within the eight quiet redraws still to come: no redraw is still.
  ASSERT_EQ(AlienTimer_request(host, &ref, 150), 1);
  long left = Tablet_Timer_untilWakeMs();
  EXPECT_GT(left, 100);
  EXPECT_LE(left, 150);
  EXPECT_EQ(counts(1, 4, OsHooks_RunState_TimerWait), (std::vector<int>{1, 2, 3, 4}));
  // Due later than the count would end: the redraws are still.
  ASSERT_EQ(AlienTimer_request(host, &ref, 60000), 1);
  EXPECT_EQ(counts(2, 4, OsHooks_RunState_TimerWait), (std::vector<int>{1, 2, 3, ViewerProduct_QuietRedraws}));
  ASSERT_EQ(AlienTimer_cancel(host, &ref), 1);
  EXPECT_EQ(Tablet_Timer_untilWakeMs(), -1);
}

// A soft thread that stays runnable (a layout of the pages around the
// screen, say) draws nothing until it ends: its redraws are quiet but never
// still, whatever the timer shows; so is an engine waiting on a timer that
// has fired but whose expiry it has not taken yet (no wake-up is set then).
// Before, three such redraws answered the wait while the page was still to
// come.
TEST_F(ViewerQuiet, AnEngineWithWorkUnderWayIsNeverStill) {
  newFrame();
  for (int runState : {OsHooks_RunState_Runnable, OsHooks_RunState_Busy, OsHooks_RunState_TimerWait}) {
    SCOPED_TRACE(runState);
    ASSERT_EQ(Tablet_Timer_untilWakeMs(), -1);
    EXPECT_EQ(counts(runState, 6, runState), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  }
  // A soft thread runnable holds the ten quiet redraws' answer back too,
  // until the work has gone on for the working redraws (a document's own
  // background pass); a redraw with the engine waiting answers at once.
  std::vector<int> working = counts(OsHooks_RunState_Busy, ViewerProduct_WorkingRedraws, OsHooks_RunState_Busy);
  EXPECT_EQ(working[ViewerProduct_QuietRedraws], ViewerProduct_QuietRedraws - 1);
  EXPECT_EQ(working[ViewerProduct_WorkingRedraws - 2], ViewerProduct_QuietRedraws - 1);
  EXPECT_EQ(working.back(), ViewerProduct_WorkingRedraws);
  EXPECT_EQ(counts(OsHooks_RunState_Runnable, 12, OsHooks_RunState_Runnable).back(), ViewerProduct_QuietRedraws - 1);
  EXPECT_EQ(counts(OsHooks_RunState_Runnable, 1, OsHooks_RunState_TimerWait), (std::vector<int>{13}));
}

// A wait's question draws its frame unless the redraw would count still
// and the application has shown the host all it has: over a screen that
// holds, the wait draws once after it settled and then counts without
// frames; anything that may yet change the picture has the question draw.
TEST_F(ViewerQuiet, AQuestionOverAStillScreenDrawsNoFrameAfterTheFirstQuietOne) {
  newFrame();
  // Answers the questions of ticket until the wait is answered, a frame of
  // the same pixels drawn for each that wants one; the frames drawn.
  auto ask = [&](long ticket, int runState = OsHooks_RunState_Idle) {
    int frames = 0;
    for (int i = 0; i < 2 * ViewerProduct_QuietRedraws; i++) {
      if (ViewerProduct_frameWanted(&quiet, ticket, true, true, runState, false)) {
        frames++;
        TabletPlatform_frameShown(hash);
      }
      if (ViewerProduct_countQuiet(&quiet, ticket, true, runState, nullptr) >= ViewerProduct_QuietRedraws) break;
    }
    return frames;
  };
  EXPECT_EQ(ask(1), 1);
  EXPECT_EQ(ask(2), 1); // each wait draws once
  // Not settled, the engine waiting: what moves draws its own frames; the
  // first quiet question of a wait draws.
  EXPECT_FALSE(ViewerProduct_frameWanted(&quiet, 3, true, false, OsHooks_RunState_Idle, false));
  EXPECT_EQ(ViewerProduct_countQuiet(&quiet, 3, false, OsHooks_RunState_Idle, nullptr), 0);
  EXPECT_TRUE(ViewerProduct_frameWanted(&quiet, 3, true, true, OsHooks_RunState_Idle, false));
  EXPECT_EQ(ViewerProduct_countQuiet(&quiet, 3, true, OsHooks_RunState_Idle, nullptr), 1);
  // Once quiet, what may still change the picture has it draw.
  struct Case {
    const char *what;
    bool asked, settled;
    int runState;
    bool behind;
  };
  const Case draws[] = {
      {"a redraw that is no question", false, true, OsHooks_RunState_Idle, false},
      {"the screen behind what was drawn", true, true, OsHooks_RunState_Idle, true},
      {"behind, not settled", true, false, OsHooks_RunState_Idle, true},
      {"a soft thread runnable", true, true, OsHooks_RunState_Runnable, false},
      {"runnable, not settled", true, false, OsHooks_RunState_Runnable, false},
      {"a timer fired, not yet taken", true, true, OsHooks_RunState_Busy, false},
      {"a timer waited for with no wake-up", true, true, OsHooks_RunState_TimerWait, false},
  };
  for (const Case &c : draws)
    EXPECT_TRUE(ViewerProduct_frameWanted(&quiet, 3, c.asked, c.settled, c.runState, c.behind)) << c.what;
  EXPECT_TRUE(ViewerProduct_frameWanted(&quiet, 0, true, true, OsHooks_RunState_Idle, false)) << "no wait";
  unsigned long ref = 0;
  ASSERT_EQ(AlienTimer_request(host, &ref, 100), 1);
  EXPECT_TRUE(ViewerProduct_frameWanted(&quiet, 3, true, true, OsHooks_RunState_TimerWait, false)) << "a wake-up near";
  ASSERT_EQ(AlienTimer_cancel(host, &ref), 1);
  newFrame();
  EXPECT_TRUE(ViewerProduct_frameWanted(&quiet, 3, true, true, OsHooks_RunState_Idle, false)) << "a new frame shown";
  EXPECT_EQ(ViewerProduct_countQuiet(&quiet, 3, true, OsHooks_RunState_Idle, nullptr), 2);
  EXPECT_FALSE(ViewerProduct_frameWanted(&quiet, 3, true, true, OsHooks_RunState_Idle, false));
  // A wake-up far off leaves the screen still.
  ASSERT_EQ(AlienTimer_request(host, &ref, 60000), 1);
  EXPECT_FALSE(ViewerProduct_frameWanted(&quiet, 3, true, true, OsHooks_RunState_TimerWait, false));
  ASSERT_EQ(AlienTimer_cancel(host, &ref), 1);
  // A screen that changes on its own has every question draw: the engine
  // shows frames of other pixels between them.
  int frames = 0;
  for (int i = 0; i < 5; i++) {
    newFrame();
    frames += ViewerProduct_frameWanted(&quiet, 4, true, true, OsHooks_RunState_Idle, false);
    ViewerProduct_countQuiet(&quiet, 4, true, OsHooks_RunState_Idle, nullptr);
  }
  EXPECT_EQ(frames, 5);
}

} // namespace
