// Math-path and transition-list controllers over their real layout managers
// on a test panel, on a running Conductor whose clock the test sets.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ui/animation/interaction/ravivur_mathpath.h"
#include "ui/animation/tests/conductor_fixture.h"
#include "ui/model/tests/layout_test_container.h"

namespace {

// The time the animations see. It moves only when a test sets it, so results do not depend on how
// fast the test runs.
uint32_t conductorNow;
uint32_t testClock(void *) { return conductorNow; }

// Global because the controllers are created with a null user pointer; SetUp empties it.
std::vector<int32_t> events;
void onState(void *, int32_t event) { events.push_back(event); }

class MathPathTest : public ConductorThreads {
protected:
  std::vector<std::string> log;
  TestContainer *panel = nullptr;
  Ravivur_Selection *c = nullptr;
  // Filled in by the create call and destroyed separately from the animation in TearDown.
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
  // The order matters: the animation is stopped before it is destroyed, the panel goes after the
  // controller that works on it, and the layout managers are finalised last.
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
  // Two clocks advance here: animations read t through testClock, while engineNow moves on by 100
  // to bring the next frame about, however small the step in t.
  void frame(uint32_t t) {
    conductorNow = t;
    engineNow += 100;
    at(engineNow);
  }
  // A failing ASSERT inside fn returns from fn alone, so the unlock is still reached, but the test
  // body then carries on.
  void locked(const std::function<void()> &fn) {
    run([&] {
      Comp_lock(ctx);
      fn();
      Comp_unlock(ctx);
    });
  }
  // Bounded to n frames of 16 ms, so a controller that never rests fails a later check instead of
  // hanging the test.
  void settle(int n = 100) {
    for (int i = 0; i < n && c->state != Ravivur_Idle; i++) frame(conductorNow + 16);
  }
  // Takes no lock itself; makePath and makeList call it with the lock held.
  void makePanel(int children) {
    panel = new TestContainer(ctx, 400, 300, &log);
    for (int i = 0; i < children; i++) panel->add(ctx, "c" + std::to_string(i), {40, 40});
  }
  void makePath(int children, int32_t type) {
    locked([&] {
      makePanel(children);
      c = Ravivur_MathPath_create(ctx, panel->container(), 500, 0, type, nullptr, onState, nullptr,
                                  &face);
      ASSERT_NE(c, nullptr);
      ASSERT_EQ(Animation_start(&c->animator.animation), 0);
    });
  }
  void makeList(int children) {
    locked([&] {
      makePanel(children);
      c = Ravivur_TransitionList_create(ctx, panel->container(), 250, 12, nullptr, onState,
                                        nullptr, &face);
      ASSERT_NE(c, nullptr);
      ASSERT_EQ(Animation_start(&c->animator.animation), 0);
    });
  }
};

TEST_F(MathPathTest, TypeChangesReplaceTheManagerOnlyAcrossFamilies) {
  makePath(6, 1);
  EXPECT_EQ(c->wrapping, 1);
  locked([&] {
    // The highlight is set on the first manager, so that finding 3 after the change of family
    // shows it was carried over.
    Ravivur_MathPath_moveDirect(c, 3);
    LayoutManager *first = panel->manager;
    EXPECT_EQ(Ravivur_MathPath_setType(c, 2), 0);
    EXPECT_EQ(panel->manager, first); // the same family
    EXPECT_EQ(Ravivur_MathPath_setDepthProperties(c, 0x8000, 100), 0);
    LayoutPair range = {-2, 2};
    EXPECT_EQ(Ravivur_MathPath_setDisplayRange(c, &range), 0);
    EXPECT_EQ(Ravivur_MathPath_setType(c, 7), 0);
    // Type 7 belongs to another family than 1 and 2, so the panel gets a new manager, and the
    // depth and range set above must be copied to it.
    EXPECT_NE(panel->manager, first);
    EXPECT_EQ(panel->manager, Ravivur_Selection_getLayoutManager(c));
    int32_t t = 0, scale = 0, alpha = 0;
    Ravivur_MathPath_getType(c, &t);
    EXPECT_EQ(t, 7);
    Ravivur_MathPath_getDepthProperties(c, &scale, &alpha);
    EXPECT_EQ(scale, 0x8000);
    EXPECT_EQ(alpha, 100);
    Ravivur_MathPath_getDisplayRange(c, &range);
    EXPECT_EQ(range.x, -2);
    EXPECT_EQ(range.y, 2);
    EXPECT_EQ(Ravivur_MathPath_getHighlight(c), 3);
    // The no-wrap flag: a new manager, no wrapping, limits on the children.
    EXPECT_EQ(Ravivur_MathPath_setType(c, 7 | Ravivur_MathPath_NoWrap), 0);
    EXPECT_EQ(c->wrapping, 0);
    // Positions count 256 to a child: six children end at index 5, which is 1280.
    EXPECT_EQ(c->upper, 5 * 256);
    Ravivur_MathPath_moveDirect(c, 9);
    // Without wrapping, 9 is limited to the last child, 5.
    EXPECT_EQ(Ravivur_MathPath_getHighlight(c), 5);
  });
}

TEST_F(MathPathTest, DirectionsAndInputSettingsFollowTheType) {
  makePath(6, 2); // the horizontal ring
  // The result is 1 when the nudge fits the axis of the type: type 2 takes directions 2 and 3,
  // type 3 refuses both and takes 0.
  struct Case {
    int32_t type, direction, result;
  } cases[] = {{2, 0, 0}, {2, 1, 0}, {2, 2, 1}, {2, 3, 1}, {0, 1, 0},
               {3, 2, 0}, {3, 3, 0}, {3, 0, 1}, {1, 4, 0}, {1, 1, 1}};
  for (const Case &k : cases) {
    locked([&] {
      Ravivur_MathPath_setType(c, k.type);
      // Starts every case from child 0, so an earlier nudge has no influence.
      Ravivur_MathPath_moveDirect(c, 0);
      EXPECT_EQ(Ravivur_MathPath_nudgeDirection(c, k.direction), k.result)
          << k.type << " " << k.direction;
    });
  }
  // Type 1, the last one set above, has no input settings, so the getter must leave these values
  // alone.
  int32_t a = 77, b = 88;
  locked([&] { Ravivur_MathPath_getInputSettings(c, &a, &b); });
  EXPECT_EQ(a, 77);
  EXPECT_EQ(b, 88);
  locked([&] {
    Ravivur_MathPath_setType(c, Ravivur_MathPath_Function);
    Ravivur_MathPath_setInputSettings(c, 1, 0x20000);
    Ravivur_MathPath_getInputSettings(c, &a, &b);
  });
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0x20000);
}

TEST_F(MathPathTest, ARingNudgeWrapsToTheFirstChild) {
  makeList(4);
  locked([&] { Ravivur_TransitionList_moveDirect(c, 3); });
  // Direction 2 goes forwards from index 3, the last of four, and so wraps to 0.
  locked([&] { EXPECT_EQ(Ravivur_TransitionList_nudgeDirection(c, 2), 1); });
  settle();
  EXPECT_EQ(Ravivur_TransitionList_getHighlight(c), 0);
  // The position is brought back into the ring as well: 0, not 4 * 256 = 1024.
  EXPECT_EQ(c->displayPos, 0);
  locked([&] { EXPECT_EQ(Ravivur_TransitionList_nudgeDirection(c, 5), 0); });
  int32_t w = -1;
  locked([&] {
    Ravivur_TransitionList_setWrapping(c, 0);
    LayoutManagerTransitionList_methods(panel->manager)->getWrapping(panel->manager, &w);
  });
  EXPECT_EQ(w, 0);
  // Turning wrapping off also sets the limit for four children, 3 * 256 = 768.
  EXPECT_EQ(c->upper, 3 * 256);
}

// Wrapping without children: no highlight, and nudges and highlight changes
// start nothing.
TEST_F(MathPathTest, AnEmptyRingHasNoHighlightAndDoesNotMove) {
  for (bool isList : {false, true}) {
    if (isList) {
      // One test gets one SetUp, so the second controller needs the fixture taken down and set up
      // by hand.
      TearDown();
      SetUp();
      // TearDown frees these objects but does not clear the pointers, and the final TearDown would
      // free them again if makeList failed early.
      c = nullptr;
      panel = nullptr;
      makeList(0);
    } else {
      makePath(0, 1);
    }
    // Drops events from creating and starting, so the empty check covers the calls below alone.
    events.clear();
    locked([&] {
      if (isList) {
        EXPECT_EQ(Ravivur_TransitionList_getHighlight(c), -1);
        Ravivur_TransitionList_nudgeDirection(c, 0);
        Ravivur_TransitionList_setHighlight(c, 3);
        Ravivur_TransitionList_nudgeHighlight(c, -2);
      } else {
        EXPECT_EQ(Ravivur_MathPath_getHighlight(c), -1);
        Ravivur_MathPath_nudgeDirection(c, 2);
        Ravivur_MathPath_setHighlight(c, 3);
        Ravivur_MathPath_nudgeHighlight(c, -2);
      }
    });
    settle();
    EXPECT_TRUE(events.empty()) << isList;
    EXPECT_EQ(c->state, Ravivur_Idle);
  }
}

} // namespace
