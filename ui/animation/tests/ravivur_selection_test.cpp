// The one-dimensional touch controller on a running Conductor whose clock
// the test sets, over a fake list: children 64 pixels wide side by side, so
// a pen moved 1 pixel left scrolls 4 position units forward.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ui/animation/interaction/ravivur_selection.h"
#include "ui/animation/tests/conductor_fixture.h"
#include "ui/model/layout/layout_manager.h"

namespace {

// Drives the selection controller with pen events, moves and odd parameters, and checks where it
// puts the list and what it reports. A test calls make, which fills the fake list's method tables
// before creating the controller, then works on it under the Conductor lock through locked. Motion
// needs frames: frame sets conductorNow, which the controller reads through testClock, and lets
// the Conductor run. Positions come back through the method tables into shown and callbacks append
// to Calls, so tests compare these logs with the controller's own fields. The last test swaps in a
// clock of its own and steps the engine directly.
uint32_t conductorNow;
uint32_t testClock(void *) { return conductorNow; }

struct FakeList {
  LayoutContainer container;
  LayoutManager manager;
  LayoutContainer_Methods containerMethods{};
  LayoutManager_Methods managerMethods{};
  int count = 10;
  int layouts = 0;
  std::vector<int32_t> shown; // every display position the controller gave
  LayoutManager *installed = nullptr;
};

// The plain cast holds only while container is the first member of FakeList.
FakeList *listOf(LayoutContainer *c) { return (FakeList *)(void *)c; }
FakeList *listOf(LayoutManager *m) {
  // manager lies inside the struct, so its offset is taken off to get back to the start.
  return (FakeList *)(void *)((char *)m - offsetof(FakeList, manager));
}

int numElements(LayoutContainer *c) { return listOf(c)->count; }
int layoutPanel(LayoutContainer *c) {
  listOf(c)->layouts++;
  return 0;
}
int setManager(LayoutContainer *c, LayoutManager *m) {
  listOf(c)->installed = m;
  return 0;
}
int setDisplayPos(LayoutManager *m, int32_t p) {
  listOf(m)->shown.push_back(p);
  return 0;
}
int dragPos(LayoutManager *, LayoutContainer *, int32_t startX, int32_t, int32_t startPos,
            int32_t x, int32_t, int32_t *out) {
  *out = startPos + (startX - x) * 4;
  return 0;
}
int steppedCoord(LayoutManager *m, LayoutContainer *, int32_t x, int32_t, int *index) {
  FakeList *l = listOf(m);
  // The last shown position becomes pixels (4 units each) and x is added. At position 1024, x = 10
  // gives 266, and 266 / 64 is child 4; x = 100 gives 356, child 5, which a list of 5 answers with
  // -1. A negative sum is tested before dividing, since -1 / 64 would round to child 0.
  int32_t at = (l->shown.empty() ? 0 : l->shown.back()) / 4 + x;
  *index = at >= 0 && at / 64 < l->count ? at / 64 : -1;
  return 0;
}

void initList(FakeList *l, int count) {
  l->count = count;
  l->containerMethods.getNumElements = numElements;
  l->containerMethods.layout = layoutPanel;
  l->containerMethods.setLayoutManager = setManager;
  l->managerMethods.setDisplayPos = setDisplayPos;
  l->managerMethods.calculateDragPos = dragPos;
  l->managerMethods.getSteppedSelectionCoord = steppedCoord;
  l->container.methods = &l->containerMethods;
  l->manager.methods = &l->managerMethods;
}

struct Calls {
  std::vector<int32_t> events, highlights;
};
void onHighlight(void *d, int32_t i) { ((Calls *)d)->highlights.push_back(i); }
void onState(void *d, int32_t e) { ((Calls *)d)->events.push_back(e); }

class RavivurSelectionTest : public ConductorThreads {
protected:
  FakeList list;
  Calls calls;
  Ravivur_Selection *c = nullptr;
  Animatee *face = nullptr;
  uint32_t engineNow = 1000;

  void SetUp() override {
    ConductorThreads::SetUp();
    conductorNow = 1000;
    run([this] { ASSERT_EQ(Conductor_setTimeSource(ctx, testClock, nullptr), 0); });
  }
  void TearDown() override {
    // c is still null when make did not get as far as creating the controller.
    if (c != nullptr) {
      locked([&] {
        Animation_stop(&c->animator.animation);
        Animation_destroy(&c->animator.animation);
        Animatee_destroy(face);
      });
    }
    ConductorThreads::TearDown();
  }
  // Two times move here: the controller sees t, which may repeat or leap, while the engine time
  // given to at goes up by 100 whatever t is.
  void frame(uint32_t t) {
    conductorNow = t;
    engineNow += 100;
    at(engineNow);
  }
  // A failed ASSERT in fn returns from fn alone, so the unlock still runs, but the test carries on
  // after the call.
  void locked(const std::function<void()> &fn) {
    run([&] {
      Comp_lock(ctx);
      fn();
      Comp_unlock(ctx);
    });
  }
  // A started controller over count children at highlight h.
  void make(int count, int wrapping, int32_t h, int32_t step = 256, int32_t duration = 200,
            int inertia = 1) {
    initList(&list, count);
    locked([&] {
      c = Ravivur_Selection_create(ctx, &list.manager, &list.container, nullptr, nullptr, wrapping,
                                   h, step, duration, AnimationProfile_Linear, inertia,
                                   onHighlight, onState, &calls, &face);
      ASSERT_NE(c, nullptr);
      ASSERT_EQ(Animation_start(&c->animator.animation), 0);
    });
    // installed is set only by setManager, so this shows that the controller called back through
    // the container's table.
    EXPECT_EQ(list.installed, &list.manager);
    EXPECT_EQ(Ravivur_Selection_fromAnimatee(face), c);
  }
  // Frames every 16 ms from now until the controller rests (at most n).
  void settle(int n = 400) {
    // Running out of frames is no failure here, so callers check the resting state or position
    // themselves. The default allows 400 × 16 = 6400 ms.
    for (int i = 0; i < n && c->state != Ravivur_Idle; i++) frame(conductorNow + 16);
  }
};

TEST_F(RavivurSelectionTest, ATapReportsStartAndEndAndMovesNothing) {
  make(10, 0, 3);
  locked([&] {
    EXPECT_EQ(Ravivur_Selection_penDown(c, 100, 50, 1, 0), 1);
    EXPECT_EQ(Ravivur_Selection_penDown(c, 100, 50, 1, 20), 1);
    EXPECT_EQ(Ravivur_Selection_penUp(c, 40), 1);
  });
  frame(1000);
  frame(1300);
  EXPECT_EQ(c->state, Ravivur_Idle);
  EXPECT_EQ(calls.events, (std::vector<int32_t>{0, 2}));
  // This loop passes on an empty log too; the displayPos check after it covers that case.
  for (int32_t p : list.shown) EXPECT_EQ(p, 3 * 256);
  EXPECT_EQ(c->displayPos, 3 * 256);
  EXPECT_TRUE(calls.highlights.empty());
  EXPECT_EQ(Ravivur_Selection_getHighlight(c), 3);
}

TEST_F(RavivurSelectionTest, AFlingAtTheLimitCoasts2048MsAndAtMost2048Units) {
  // Child 10 of 100 leaves room: the fling starts at 2960 and adds at most 2048, far below the
  // last child at 99 × 256 = 25344, so no end limit cuts the coast short.
  make(100, 0, 10);
  locked([&] {
    Ravivur_Selection_penDown(c, 1000, 0, 1, 10000);
    // 20 pixels per ms is 80 units per ms, well over the velocity limit.
    for (int i = 1; i <= 5; i++) Ravivur_Selection_penDown(c, 1000 - 20 * i, 0, 1, 10000 + i);
  });
  frame(1000);
  EXPECT_EQ(c->state, Ravivur_Dragging);
  // 100 pixels to the left times 4 units gives 400.
  EXPECT_EQ(c->displayPos, 10 * 256 + 400);
  locked([&] { Ravivur_Selection_penUp(c, 10005); });
  EXPECT_EQ(c->state, Ravivur_Coasting);
  // Read as 16.16 fixed point this is 2 units per ms. Falling evenly to zero over 2048 ms, it
  // covers 2 × 2048 / 2 = 2048 units.
  EXPECT_EQ(c->velocity, 0x20000);
  int32_t from = c->animatedPos;
  uint32_t start = conductorNow;
  while (c->state == Ravivur_Coasting && conductorNow - start < 5000) frame(conductorNow + 16);
  // 2048 is 128 frames of 16 ms, so the coast can end exactly on a frame.
  EXPECT_EQ(conductorNow - start, 2048u);
  EXPECT_LE(c->animatedPos - from, 2048);
  EXPECT_GE(c->animatedPos - from, 2048 - 64);
  settle();
  EXPECT_EQ(c->state, Ravivur_Idle);
  EXPECT_EQ(c->displayPos % 256, 0);
  EXPECT_EQ(c->highlight, c->displayPos / 256);
  EXPECT_EQ(calls.events, (std::vector<int32_t>{0, 2}));
}

TEST_F(RavivurSelectionTest, ARingTakesTheShortWayRound) {
  make(10, 1, 0);
  locked([&] { Ravivur_Selection_moveDirect(c, 9); });
  // Drops the positions logged by creation and the direct move, so that only the settle is judged.
  list.shown.clear();
  locked([&] { Ravivur_Selection_setHighlight(c, 0); });
  frame(1100);
  ASSERT_FALSE(list.shown.empty());
  EXPECT_GT(list.shown.back(), 9 * 256); // moving forward past child 9
  settle();
  EXPECT_EQ(c->displayPos, 0);
  // The ring is 2560 units round. Forward from 2304 to child 0 is 256 units, backward 2304; a
  // position strictly between 0 and 2304 would betray the long way.
  for (int32_t p : list.shown) EXPECT_TRUE(p == 0 || p >= 9 * 256) << p;
}

TEST_F(RavivurSelectionTest, TheDragMarginSpringsBack) {
  make(5, 0, 4, 256, 200, 0);
  locked([&] { Ravivur_Selection_setDragMargins(c, 0x4000, 0x4000); });
  // A margin is a 16.16 fraction of a step: 0x4000 is a quarter, and a quarter of 256 is 64.
  EXPECT_EQ(c->lower, -64);
  EXPECT_EQ(c->upper, 4 * 256 + 64);
  locked([&] {
    Ravivur_Selection_penDown(c, 300, 0, 1, 0);
    Ravivur_Selection_penDown(c, 200, 0, 1, 10);
    Ravivur_Selection_penDown(c, 100, 0, 1, 20);
  });
  frame(1000);
  // The pen asks for 200 × 4 = 800 units past child 4, but the drag stops at the upper limit.
  EXPECT_EQ(c->displayPos, 4 * 256 + 64);
  locked([&] { Ravivur_Selection_penUp(c, 20); });
  settle();
  EXPECT_EQ(c->displayPos, 4 * 256);
  EXPECT_EQ(c->highlight, 4);
}

TEST_F(RavivurSelectionTest, LimitsNudgesAndDirectMoves) {
  make(5, 0, 0);
  // A nudge that cannot move the highlight starts nothing.
  locked([&] { EXPECT_EQ(Ravivur_Selection_nudgeHighlight(c, -1), 1); });
  EXPECT_EQ(c->state, Ravivur_Idle);
  locked([&] { Ravivur_Selection_nudgeHighlight(c, 2); });
  settle();
  EXPECT_EQ(c->highlight, 2);
  EXPECT_EQ(c->displayPos, 512);
  locked([&] { Ravivur_Selection_moveDirect(c, 42); });
  // Child 42 does not exist, so the move ends on the last child, 4, at 4 × 256 = 1024.
  EXPECT_EQ(c->highlight, 4);
  EXPECT_EQ(c->displayPos, 1024);
  int index = 0;
  locked([&] { EXPECT_TRUE(Ravivur_Selection_hitTest(c, 10, 0, &index)); });
  EXPECT_EQ(index, 4);
  locked([&] { EXPECT_FALSE(Ravivur_Selection_hitTest(c, 100, 0, &index)); });
  EXPECT_EQ(index, -1);
  // Without children every position keeps to the lower limit.
  list.count = 0;
  locked([&] { EXPECT_EQ(Ravivur_Selection_childCountChanged(c), 0); });
  EXPECT_EQ(Ravivur_constrain(700, c->lower, c->upper, 0), 0);
  // With wrapping, -700 comes back into the range as 2560 - 700 = 1860.
  EXPECT_EQ(Ravivur_constrain(-700, 0, 2560, 1), 1860);
  // The nearest multiple wins below zero as well: -129 is 127 from -256 but 129 from 0.
  EXPECT_EQ(Ravivur_pullOnto(-129, 256), -256);
  EXPECT_EQ(Ravivur_pullOnto(127, 256), 0);
}

TEST_F(RavivurSelectionTest, AFirstSettleLeavesFromTheInitialChild) {
  make(10, 0, 3);
  locked([&] { Ravivur_Selection_setHighlight(c, 4); });
  settle();
  ASSERT_FALSE(list.shown.empty());
  // A settle that left from position 0 would log values below 768.
  for (int32_t p : list.shown) EXPECT_TRUE(p >= 3 * 256 && p <= 4 * 256) << p;
  EXPECT_EQ(c->displayPos, 4 * 256);
}

// Zero cases that would divide by zero or overflow 32 bits.
TEST_F(RavivurSelectionTest, ZeroDurationsStepsAndHugeMarginsAreSafe) {
  make(5, 0, 0, 256, 0);
  locked([&] { Ravivur_Selection_setHighlight(c, 2); });
  settle();
  EXPECT_EQ(c->displayPos, 512);
  EXPECT_EQ(c->state, Ravivur_Idle);
  // Margins of 16,384 steps reach 4,194,304 units beyond each end.
  locked([&] { Ravivur_Selection_setDragMargins(c, 0x40000000, 0x40000000); });
  // Multiplying 0x40000000 by the step of 256 gives 2^38 before the fraction bits are dropped,
  // which needs more than 32 bits.
  EXPECT_EQ(c->lower, -0x400000);
  EXPECT_EQ(c->upper, 1024 + 0x400000);
}

TEST_F(RavivurSelectionTest, AZeroStepLeavesThePositionUnchanged) {
  make(5, 0, 3, 0);
  locked([&] {
    Ravivur_Selection_nudgeHighlight(c, 1);
    Ravivur_Selection_setHighlight(c, 4);
    Ravivur_Selection_moveDirect(c, 2);
  });
  settle();
  EXPECT_EQ(c->displayPos, 0);
  // With a step of 0 all children share position 0, so none of the three calls may change the
  // highlight.
  EXPECT_EQ(c->highlight, 3);
}

TEST_F(RavivurSelectionTest, ALongStallWhileCoastingStopsTheMotion) {
  make(100, 0, 50);
  locked([&] {
    Ravivur_Selection_penDown(c, 1000, 0, 1, 10000);
    for (int i = 1; i <= 5; i++) Ravivur_Selection_penDown(c, 1000 - 20 * i, 0, 1, 10000 + i);
  });
  frame(1000);
  locked([&] { Ravivur_Selection_penUp(c, 10005); });
  int32_t from = c->animatedPos;
  frame(1000 + 0x4000000); // 64 × dt no longer fits 32 bits
  // 64 × 0x4000000 is exactly 2^32, which in 32 bits wraps to 0 and would look like no slowing at
  // all.
  EXPECT_EQ(c->velocity, 0);
  EXPECT_EQ(c->animatedPos, from);
  settle();
  EXPECT_EQ(c->displayPos % 256, 0);
}

void countCycle(void *data) { ++*(int *)data; }
// A clock that runs on while it is read, as the engine's does.
uint32_t runningNow;
uint32_t runningClock(void *) { return runningNow++; }

// A settle moves once a frame: between frames the Conductor rests instead
// of running the settle again at once for as long as it lasts. The motion
// still ends on the child asked for.
TEST_F(RavivurSelectionTest, ASettleStepsOncePerFrame) {
  runningNow = 1000;
  // This replaces the clock from SetUp before the controller exists. From here conductorNow has no
  // effect, so the loop below steps runningNow and the engine itself instead of calling frame.
  run([this] { ASSERT_EQ(Conductor_setTimeSource(ctx, runningClock, nullptr), 0); });
  make(10, 0, 3);
  int cycles = 0;
  Conductor_UpdateInterface counter = {countCycle, nullptr, &cycles};
  locked([&] { ASSERT_EQ(Conductor_registerUpdateInterface(ctx, &counter), 0); });
  locked([&] { Ravivur_Selection_nudgeHighlight(c, 1); });
  int frames = 0;
  for (; frames < 40 && c->state != Ravivur_Idle; frames++) {
    runningNow += 16;
    engineNow += 16;
    at(engineNow);
  }
  // Its 200 ms over frames 16 ms apart, a Conductor cycle or so each.
  EXPECT_GE(frames, 8);
  // A settle rerun at once, without waiting for the next frame, would push cycles far above the
  // frame count.
  EXPECT_LE(cycles, frames + 2);
  EXPECT_EQ(c->state, Ravivur_Idle);
  EXPECT_EQ(c->displayPos, 4 * 256);
  EXPECT_EQ(c->highlight, 4);
  // counter and cycles are locals registered by address, so they must be taken off before the test
  // returns. The checks above are EXPECTs, so a failure still gets here.
  locked([&] { Conductor_deregisterUpdateInterface(ctx, &counter); });
}

} // namespace
