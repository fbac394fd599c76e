// The two-dimensional touch controller over a real grid layout manager on a
// test panel, on a running Conductor whose clock the test sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "ui/animation/interaction/ravivur_grid.h"
#include "ui/animation/interaction/ravivur_selection2d.h"
#include "ui/animation/tests/conductor_fixture.h"
#include "ui/model/tests/layout_test_container.h"

namespace {

// Read by the Conductor through testClock, and moved only by frame() and SetUp.
uint32_t conductorNow;
uint32_t testClock(void *) { return conductorNow; }

// Keeps the event numbers alone; the four integers that come with them are dropped.
std::vector<int32_t> events;
void onState(void *, int32_t event, int32_t, int32_t, int32_t, int32_t) { events.push_back(event); }

class Selection2dTest : public ConductorThreads {
protected:
  std::vector<std::string> log;
  TestContainer *panel = nullptr;
  Ravivur_Selection2d *c = nullptr;
  Animatee *face = nullptr;
  uint32_t engineNow = 1000;

  void SetUp() override {
    ConductorThreads::SetUp();
    conductorNow = 1000;
    events.clear();
    run([this] {
      ASSERT_EQ(LayoutManager_initialise(ctx), 0);
      ASSERT_EQ(Conductor_setTimeSource(ctx, testClock, nullptr), 0);
    });
  }
  // Takes things down in reverse: the animation and its animatee, the panel, then the layout
  // managers that SetUp initialised.
  void TearDown() override {
    locked([&] {
      if (c != nullptr) {
        Animation_stop(&c->animator.animation);
        Animation_destroy(&c->animator.animation);
        Animatee_destroy(face);
      }
      delete panel;
      LayoutManager_finalise(ctx);
    });
    ConductorThreads::TearDown();
  }
  // The controller sees t, while the fixture's own time moves on by 100 each call to trigger a
  // frame.
  void frame(uint32_t t) {
    conductorNow = t;
    engineNow += 100;
    at(engineNow);
  }
  // Controller calls go through here so that they run with the composition lock held.
  void locked(const std::function<void()> &fn) {
    run([&] {
      Comp_lock(ctx);
      fn();
      Comp_unlock(ctx);
    });
  }
  // A 3 × 3 grid of 50-pixel children on 100-unit steps, on a W × W panel.
  void make(int type, int32_t W, int32_t duration = 400) {
    locked([&] {
      panel = new TestContainer(ctx, W, W, &log);
      for (int i = 0; i < 9; i++) panel->add(ctx, "c" + std::to_string(i), {50, 50});
      LayoutManager *lm = nullptr;
      ASSERT_EQ(LayoutManager_createLayoutManagerGrid(ctx, type, 3, 3, 100, 100, nullptr, nullptr, &lm), 0);
      c = Ravivur_Selection2d_create(ctx, lm, panel->container(), 0, 0, 0, duration, onState,
                                     nullptr, &face);
      ASSERT_NE(c, nullptr);
      // Creating the controller must also install the manager on the panel.
      EXPECT_EQ(panel->manager, lm);
      ASSERT_EQ(Animation_start(&c->animator.animation), 0);
    });
  }
  // The grid controller on a 300 × 300 panel with 50-pixel children.
  void makeGrid(int rows, int columns, int children, int32_t step = 100, int type = 0) {
    // Unlike make(), this passes no layout manager, since Ravivur_Grid_create takes only the
    // container. A step of -1 sizes the cells by the children.
    locked([&] {
      panel = new TestContainer(ctx, 300, 300, &log);
      for (int i = 0; i < children; i++) panel->add(ctx, "c" + std::to_string(i), {50, 50});
      c = Ravivur_Grid_create(ctx, panel->container(), type, rows, columns, 0, 0, step, step, 0, 400,
                              nullptr, onState, nullptr, &face);
      ASSERT_NE(c, nullptr);
      ASSERT_EQ(Animation_start(&c->animator.animation), 0);
    });
  }
  int32_t index() {
    // -1 is no valid index, so a getter that writes nothing is noticed.
    int32_t i = -1;
    locked([&] { EXPECT_EQ(Ravivur_Grid_getHighlight(c, &i), 0); });
    return i;
  }
  // Gives up after n frames of 16 ms, 1,600 ms by default, which is too short for a long fling.
  void settle(int n = 100) {
    for (int i = 0; i < n && c->state != Ravivur2d_Idle; i++) frame(conductorNow + 16);
  }
  // The reported horizontal position, not the controller's dragX field, which the fling test reads
  // directly.
  int32_t dragX() {
    int32_t range = 0, x = 0;
    locked([&] { Ravivur_Selection2d_getDragPos(c, &range, &x, nullptr, nullptr); });
    return x;
  }
};

TEST_F(Selection2dTest, ATapJumpsToTheCellAndHighlightsIt) {
  make(3, 300);
  locked([&] {
    // With steps of 100, x = 130 falls in column 1 and y = 240 in row 2.
    Ravivur_Selection2d_penDown(c, 130, 240, 1, 5000);
    EXPECT_EQ(c->state, Ravivur2d_Pressed);
    // A second pen-down acts as a move. Two pixels are too few to start a drag, so the release
    // still counts as a tap.
    Ravivur_Selection2d_penDown(c, 132, 238, 1, 5010);
    EXPECT_EQ(c->state, Ravivur2d_Pressed);
    Ravivur_Selection2d_penUp(c, 5020);
  });
  settle();
  EXPECT_EQ(c->state, Ravivur2d_Idle);
  EXPECT_EQ(events, (std::vector<int32_t>{1})); // state 5 entered again, no drag
  int32_t col = -1, row = -1;
  locked([&] { Ravivur_Selection2d_getHighlight(c, &col, &row); });
  EXPECT_EQ(col, 1);
  EXPECT_EQ(row, 2);
  // The display position is the cell times the step: 1 * 100 and 2 * 100.
  EXPECT_EQ(c->displayX, 100);
  EXPECT_EQ(c->displayY, 200);
  // A tap where no child lies highlights nothing and rests.
  events.clear();
  locked([&] {
    // The same row, 20 units to the left of the first tap; the highlight must stay at (1, 2).
    Ravivur_Selection2d_penDown(c, 110, 240, 1, 6000);
    Ravivur_Selection2d_penUp(c, 6010);
  });
  settle();
  EXPECT_EQ(c->state, Ravivur2d_Idle);
  locked([&] { Ravivur_Selection2d_getHighlight(c, &col, &row); });
  EXPECT_EQ(col, 1);
  EXPECT_EQ(row, 2);
}

TEST_F(Selection2dTest, SetHighlightAnimatesAndMoveToXYJumpsOnce) {
  make(3, 300);
  locked([&] { Ravivur_Selection2d_setHighlight(c, 2, 1); });
  // 200 of the 400 ms have passed, so the position must lie strictly between 0 and the target 200.
  frame(1200);
  EXPECT_EQ(c->state, Ravivur2d_Animating);
  EXPECT_GT(c->displayX, 0);
  EXPECT_LT(c->displayX, 200);
  frame(1400);
  settle();
  EXPECT_EQ(c->displayX, 200);
  EXPECT_EQ(c->displayY, 100);
  locked([&] { Ravivur_Selection2d_moveToXY(c, 0, 2); });
  // Checked without a frame in between, because the jump takes effect inside the call.
  EXPECT_EQ(c->displayX, 0);
  EXPECT_EQ(c->displayY, 200);
  EXPECT_EQ(c->state, Ravivur2d_Idle);
}

// Dragged into the elastic margin and released at rest: 4 → 6 → 7 → 0, the
// content drawn back as the elastic factor falls.
TEST_F(Selection2dTest, ADragPastTheEndSnapsBack) {
  // Three columns of 100 on a panel 200 wide leave something to drag.
  make(2, 200);
  locked([&] { Ravivur_Selection2d_setDragMargins(c, 20, 10, 5, 15); });
  int32_t before = dragX();
  locked([&] {
    Ravivur_Selection2d_penDown(c, 100, 100, 0, 0);
    // Both samples carry time 0, so the move of 200 units gives no speed and the release does not
    // become a fling.
    Ravivur_Selection2d_penDown(c, 300, 100, 0, 0);
  });
  // The drag shows in the state and the position only once a frame has run.
  frame(1016);
  EXPECT_EQ(c->state, Ravivur2d_Dragging);
  EXPECT_EQ(events.front(), 0);
  int32_t pulled = dragX();
  EXPECT_LT(pulled, before);
  locked([&] { Ravivur_Selection2d_penUp(c, 0); });
  std::vector<int32_t> states, xs;
  for (int i = 0; i < 60 && c->state != Ravivur2d_Idle; i++) {
    frame(conductorNow + 16);
    // Stores a state when it changes, so the list is the path taken and not one entry per frame.
    if (states.empty() || states.back() != c->state) states.push_back(c->state);
    xs.push_back(dragX());
  }
  EXPECT_EQ(states.back(), Ravivur2d_Idle);
  EXPECT_EQ(events.back(), 2);
  // The content may pause on the way back but must never move outwards again.
  for (size_t i = 1; i < xs.size(); i++) EXPECT_GE(xs[i], xs[i - 1]);
  EXPECT_LT(xs.front(), 0); // in the elastic margin, before the resting minimum
  EXPECT_EQ(xs.back(), 0);   // back at the resting minimum
  EXPECT_NE(std::find(states.begin(), states.end(), Ravivur2d_SnappingBack), states.end());
}

// A fling coasts at no more than the velocity limit, slows down, waits and
// snaps back: 4 → 6 → 7 → 0.
TEST_F(Selection2dTest, AFlingCoastsThenRests) {
  // Ten columns of 100 on a panel of 300 give the fling room to run out before it meets an edge.
  makeGrid(10, 10, 100, 100, 3);
  locked([&] {
    Ravivur_Selection2d_penDown(c, 250, 100, 1, 10000);
    // Ten units every 10 ms is 1 unit per ms, twice the limit, so the release speed is cut to
    // 0x8000, or 0.5.
    for (int i = 1; i <= 5; i++) Ravivur_Selection2d_penDown(c, 250 - 10 * i, 100, 1, 10000 + 10 * i);
    Ravivur_Selection2d_penUp(c, 10050);
  });
  EXPECT_EQ(c->velocityX, 0x8000);
  EXPECT_EQ(c->velocityY, 0);
  // Read before any frame runs, so the difference at the end is the coasting alone. The field
  // grows as the pen moves left.
  int32_t released = c->dragX;
  std::vector<int32_t> states;
  // 200 frames of 16 ms make 3,200 ms, enough for the 2,048 ms of coasting and the snap back;
  // settle() would stop too early.
  for (int i = 0; i < 200 && c->state != Ravivur2d_Idle; i++) {
    frame(conductorNow + 16);
    if (states.empty() || states.back() != c->state) states.push_back(c->state);
  }
  EXPECT_EQ(states.back(), Ravivur2d_Idle);
  EXPECT_NE(std::find(states.begin(), states.end(), Ravivur2d_SnappingBack), states.end());
  // 0.5 units per ms falling by 16/65536 per ms: 2,048 ms, 512 units at most.
  EXPECT_GT(c->dragX, released + 400);
  // Average speed 0.25 over 2,048 ms gives the 512.
  EXPECT_LE(c->dragX, released + 512);
}

TEST_F(Selection2dTest, PenCancelRestsWithoutSnappingBack) {
  make(3, 200);
  locked([&] {
    Ravivur_Selection2d_penDown(c, 100, 100, 1, 100);
    // A move of 40 units starts a drag, so the cancel has something to end.
    Ravivur_Selection2d_penDown(c, 60, 100, 1, 110);
    Ravivur_Selection2d_penCancel(c);
  });
  // Idle already inside the cancel call, with no frame needed.
  EXPECT_EQ(c->state, Ravivur2d_Idle);
  int32_t x = dragX();
  // A large step in time would reveal any motion still running.
  frame(2000);
  EXPECT_EQ(dragX(), x);
  int32_t limit = 0, decel = 0;
  locked([&] {
    Ravivur_Selection2d_setInertiaConfig(c, -1, 20);
    Ravivur_Selection2d_getInertiaConfig(c, &limit, &decel);
  });
  // A limit of -1 stands for no limit and is read back as the largest 32-bit value.
  EXPECT_EQ(limit, 0x7FFFFFFF);
  EXPECT_EQ(decel, 20);
}

// An animation duration of 0 must not divide: the highlight animation ends
// where it stands.
TEST_F(Selection2dTest, AZeroDurationLeavesThePosition) {
  make(3, 300, 0);
  locked([&] { Ravivur_Selection2d_setHighlight(c, 2, 2); });
  settle();
  EXPECT_EQ(c->state, Ravivur2d_Idle);
  // The target was 200, so 0 shows that the position neither jumped there nor came out of a
  // division by zero.
  EXPECT_EQ(c->displayX, 0);
  EXPECT_EQ(c->displayY, 0);
}

TEST_F(Selection2dTest, GridIndicesWrapAndSurviveColumnChanges) {
  makeGrid(3, 3, 9);
  EXPECT_EQ(index(), 0);
  locked([&] { Ravivur_Grid_nudgeHighlight(c, -1); });
  settle();
  // One step back from index 0 wraps to the last of nine children.
  EXPECT_EQ(index(), 8);
  locked([&] { Ravivur_Grid_setHighlight(c, 7); });
  settle();
  int32_t col = 0, row = 0;
  locked([&] { Ravivur_Grid_getHighlight2d(c, &col, &row); });
  // Index 7 in three columns: 7 % 3 = 1 and 7 / 3 = 2.
  EXPECT_EQ(col, 1);
  EXPECT_EQ(row, 2);
  locked([&] { EXPECT_EQ(Ravivur_Grid_setColumnCount(c, 4), 0); });
  settle();
  locked([&] { Ravivur_Grid_getHighlight2d(c, &col, &row); });
  // The index stays and the cell is worked out anew: 7 % 4 = 3 and 7 / 4 = 1.
  EXPECT_EQ(col, 3);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(index(), 7);
  int n = 0;
  locked([&] { Ravivur_Grid_getColumnCount(c, &n); });
  EXPECT_EQ(n, 4);
}

// Before the grid has columns: a highlight is kept until it has, and a nudge
// does nothing.
TEST_F(Selection2dTest, GridHighlightBeforeColumnsIsKept) {
  makeGrid(3, 3, 0, -1); // cells sized by children, of which there are none
  int columns = -1, rows = -1;
  locked([&] { Ravivur_Grid_getRealCounts(c, &columns, &rows, nullptr, nullptr); });
  ASSERT_EQ(columns, 0);
  locked([&] {
    // Both calls report success although there is no cell to move to yet.
    EXPECT_EQ(Ravivur_Grid_setHighlight(c, 5), 0);
    EXPECT_EQ(Ravivur_Grid_nudgeHighlight(c, 1), 0);
  });
  // Still 5; a nudge that took effect would have made it 6.
  EXPECT_EQ(index(), 5);
  locked([&] {
    for (int i = 0; i < 9; i++) panel->add(ctx, "c" + std::to_string(i), {50, 50});
    // The grid is told of the new children before the layout runs, which then gives it columns to
    // place the kept index in.
    Ravivur_Grid_onChange(c, 1);
    panel->layout();
  });
  EXPECT_EQ(index(), 5);
  settle();
  int32_t col = 0, row = 0;
  locked([&] { Ravivur_Grid_getHighlight2d(c, &col, &row); });
  // Index 5 in three columns: 5 % 3 = 2 and 5 / 3 = 1.
  EXPECT_EQ(col, 2);
  EXPECT_EQ(row, 1);
}

} // namespace
