// Animate-in on a running Conductor whose clock the test sets: each frame()
// moves the Conductor's time source to t and lets exactly one frame run.
#include <gtest/gtest.h>

#include <functional>

#include "ui/animation/tests/conductor_fixture.h"
#include "ui/model/tests/layout_fixture.h"
#include "ui/model/ui_model_slot.h"

namespace {

// The time the Conductor sees. It has file scope so that both testClock and onDone can read it;
// SetUp resets it because tests move it forward.
uint32_t conductorNow;
uint32_t testClock(void *) { return conductorNow; }

// Counts the completion calls and keeps the time of the latest, so a test can tell a missing, late
// or repeated callback. The animate-in holds a pointer to it, so it must outlive the animation.
struct Done {
  int calls = 0;
  uint32_t at = 0;
};
void onDone(void *data) {
  Done *d = (Done *)data;
  d->calls++;
  d->at = conductorNow;
}

// Runs the layout code through the fixture's run() and steps time by hand. The Comp lock is taken
// around animateIn and by locked(), for calls that touch a panel with a running animation.
class AnimateInTest : public ConductorThreads {
protected:
  std::vector<std::string> log;
  // A second clock, passed to the fixture's at(). It moves 100 per frame whatever t is, so a frame
  // can run even when a test repeats or barely advances conductorNow.
  uint32_t engineNow = 1000;
  void SetUp() override {
    ConductorThreads::SetUp();
    conductorNow = 1000;
    run([this] {
      ASSERT_EQ(LayoutManager_initialise(ctx), 0);
      ASSERT_EQ(Conductor_setTimeSource(ctx, testClock, nullptr), 0);
    });
  }
  void TearDown() override {
    run([this] {
      // Checked before finalise, while the slot still exists. This is why each test ends by
      // installing a null manager on its panel.
      EXPECT_EQ(UiModel_slot(ctx)->layoutManagers->liveManagers, 0);
      LayoutManager_finalise(ctx);
    });
    ConductorThreads::TearDown();
  }
  // One Conductor frame at time t.
  void frame(uint32_t t) {
    // The time must be in place before at() lets the frame run, since the frame reads it through
    // testClock.
    conductorNow = t;
    engineNow += 100;
    at(engineNow);
  }
  // Starts an animate-in at the current time and runs its first frame.
  int start(TestContainer &panel, int32_t profile, int32_t duration, int32_t stagger, Done *done) {
    // Not a valid success code, so a call that never ran cannot pass for one.
    int rc = -1;
    run([&] {
      Comp_lock(ctx);
      LayoutManager *lm = panel.manager;
      rc = lm->methods->animateIn(lm, panel.container(), profile, 0, duration, stagger, done, onDone);
      Comp_unlock(ctx);
    });
    // Time has not moved since the call, so this frame shows the start state: elapsed time 0, or
    // the end state if the duration is 0.
    frame(conductorNow);
    return rc;
  }
  void locked(const std::function<void()> &fn) {
    run([&] {
      Comp_lock(ctx);
      fn();
      Comp_unlock(ctx);
    });
  }
  LayoutManager *make(bool box) {
    LayoutManager *lm = nullptr;
    run([&] {
      EXPECT_EQ(box ? LayoutManager_createLayoutManagerBox(ctx, &lm)
                    : LayoutManager_createLayoutManagerConstrained(ctx, &lm),
                0);
    });
    return lm;
  }
};

// Where the Box puts child i of n along a panel W wide (direction 0).
int32_t boxX(int i, int n, int64_t W) { return (int32_t)((W * ((256 * i * 256) / n)) >> 16); }

// (c × 0x10000 + 0x8000 + (v − c) × e) >> 16
int32_t blend(int64_t c, int64_t v, int64_t e) { return (int32_t)((c * 0x10000 + 0x8000 + (v - c) * e) >> 16); }

TEST_F(AnimateInTest, StaggeredChildrenStartInTurnAndTheLastEndsOnTime) {
  // Frames come at least one frame time (16 ms) apart.
  for (int count : {4, 3}) {
    TestContainer panel(ctx, 200, 100, &log);
    for (int i = 0; i < count; i++) panel.add(ctx, "c", {20, 10});
    panel.install(make(true));
    Done done;
    // Starts each round a second later, clear of the frames of the round before.
    uint32_t t0 = conductorNow += 1000;
    ASSERT_EQ(start(panel, 0, 300, 100, &done), 0); // the first frame runs at once
    EXPECT_EQ(panel.children[0]->pos.x, 0);
    frame(t0 + 150);
    // Child 1 started at 100 ms: 50 of its 300 ms.
    EXPECT_EQ(panel.children[1]->pos.x, blend(0, boxX(1, count, 200), 50 * 0x10000 / 300));
    EXPECT_EQ(panel.children[1]->pos.y, blend(0, 45, 50 * 0x10000 / 300));
    EXPECT_EQ(panel.children[2]->pos.x, 0); // not started yet
    // The last child starts after count − 1 staggers and then needs its full 300 ms: 600 ms for
    // four children, 500 for three.
    uint32_t end = t0 + 100 * (count - 1) + 300;
    // 40 ms before the end the last child has run 260 of its 300 ms, whichever the count.
    frame(end - 40);
    EXPECT_EQ(panel.children[count - 1]->pos.x, blend(0, boxX(count - 1, count, 200), 260 * 0x10000 / 300));
    frame(end - 20);
    EXPECT_EQ(done.calls, 0) << count;
    frame(end);
    EXPECT_EQ(done.calls, 1) << count;
    EXPECT_EQ(done.at, end);
    for (int i = 0; i < count; i++) EXPECT_EQ(panel.children[i]->pos.x, boxX(i, count, 200));
    // A further frame must not report completion again.
    frame(end + 100);
    EXPECT_EQ(done.calls, 1);
    // Removes the manager while panel and done are still alive, as both are about to leave scope.
    locked([&] { panel.install(nullptr); });
  }
}

TEST_F(AnimateInTest, StopFinishesAtTheNextFrameAndARestartEndsTheFirst) {
  TestContainer panel(ctx, 200, 100, &log);
  for (int i = 0; i < 3; i++) panel.add(ctx, "c", {20, 10});
  panel.install(make(true));
  Done first, second;
  ASSERT_EQ(start(panel, 0, 300, 100, &first), 0);
  // Leaves the first animation part way, with its last child not yet started.
  frame(1050);
  // A second animate-in ends the first (its callback runs) before capturing.
  ASSERT_EQ(start(panel, 0, 300, 100, &second), 0);
  EXPECT_EQ(first.calls, 1);
  frame(1100);
  EXPECT_EQ(second.calls, 0);
  // Stopping does not call back by itself. The next frame, 16 ms after the one at 1100, puts the
  // children in place and reports the end.
  locked([&] { panel.manager->methods->stopAnimateIn(panel.manager); });
  EXPECT_EQ(second.calls, 0);
  frame(1116);
  EXPECT_EQ(second.calls, 1);
  for (int i = 0; i < 3; i++) EXPECT_EQ(panel.children[i]->pos.x, boxX(i, 3, 200)); // every child in place
  frame(1200);
  EXPECT_EQ(second.calls, 1);
  EXPECT_EQ(first.calls, 1);
  locked([&] { panel.install(nullptr); });
}

TEST_F(AnimateInTest, ZeroDurationEndsAtTheFirstFrameWithNeutralAttributes) {
  TestContainer panel(ctx, 200, 100, &log);
  TestNode *a = panel.add(ctx, "a", {20, 10}, {7, 7});
  // Start values away from neutral in every attribute, so each one has to be written: scale
  // 0x10000, alpha 255, highlight 0 and z 0. The y of 45 centres a height of 10 in 100.
  a->scale = {0x8000, 0x8000};
  a->alpha = 100;
  a->highlight = 200;
  a->z = 5;
  panel.install(make(true));
  Done done;
  // With no duration, the frame run inside start() is already the last, so the callback has come
  // by the time it returns.
  ASSERT_EQ(start(panel, 0, 0, 50, &done), 0);
  EXPECT_EQ(done.calls, 1);
  EXPECT_EQ(a->pos.x, 0);
  EXPECT_EQ(a->pos.y, 45);
  EXPECT_EQ(a->scale.x, 0x10000);
  EXPECT_EQ(a->scale.y, 0x10000);
  EXPECT_EQ(a->alpha, 255);
  EXPECT_EQ(a->highlight, 0);
  EXPECT_EQ(a->z, 0);
  locked([&] { panel.install(nullptr); });
}

TEST_F(AnimateInTest, UnsetAttributesBlendTowardNeutral) {
  TestContainer panel(ctx, 200, 100, &log);
  TestNode *a = panel.add(ctx, "a", {20, 10});
  a->scale = {0x8000, 0x8000};
  a->alpha = 100;
  a->highlight = 200;
  a->z = 6;
  panel.install(make(true));
  Done done;
  ASSERT_EQ(start(panel, 0, 200, 0, &done), 0);
  // At e = 0x8000 alpha goes from 100 halfway to 255, which is 177.5 and rounds up to 178.
  frame(1100); // half way
  EXPECT_EQ(a->scale.x, 0xC000);
  EXPECT_EQ(a->alpha, 178);
  EXPECT_EQ(a->highlight, 100);
  EXPECT_EQ(a->z, 3);
  frame(1200);
  EXPECT_EQ(done.calls, 1);
  EXPECT_EQ(a->scale.x, 0x10000);
  EXPECT_EQ(a->alpha, 255);
  locked([&] { panel.install(nullptr); });
}

TEST_F(AnimateInTest, ChildrenOffThePanelBeforeAndAfterAreSkipped) {
  // The same panel without and with the skip flag. The child called off begins at −500 and ends at
  // −1000, outside the panel at both ends, which is the condition for skipping it.
  for (int32_t profile : {0, (int)LayoutAnimateIn_SkipOffPanel}) {
    TestContainer panel(ctx, 200, 100, &log);
    TestNode *off = panel.add(ctx, "off", {20, 10}, {-500, -500});
    TestNode *on = panel.add(ctx, "on", {20, 10}, {0, 0});
    constrain(off, 8, LayoutValue_number(-1000));
    constrain(on, 8, LayoutValue_number(100));
    panel.install(make(false));
    Done done;
    uint32_t t0 = conductorNow += 1000;
    ASSERT_EQ(start(panel, profile, 300, 100, &done), 0);
    if (profile != 0) {
      EXPECT_EQ(off->pos.x, -1000); // in place at once
      EXPECT_EQ(off->pos.y, -500);
    } else {
      // Without the flag it is animated like the others, and at elapsed time 0 it has not moved.
      EXPECT_EQ(off->pos.x, -500);
    }
    // Skipped, it takes no turn: the other child starts at 0 and is done at
    // 300 ms instead of 400.
    frame(t0 + 300);
    EXPECT_EQ(done.calls, profile != 0 ? 1 : 0);
    // Without the flag the second child waits 100 ms for its turn, so at 300 ms it has run 200 of
    // 300 and stands at 67.
    EXPECT_EQ(on->pos.x, profile != 0 ? 100 : blend(0, 100, 200 * 0x10000 / 300));
    frame(t0 + 400);
    EXPECT_EQ(done.calls, 1);
    locked([&] { panel.install(nullptr); });
  }
}

TEST_F(AnimateInTest, LongDurationsAndWidePanelsDoNotOverflow) {
  TestContainer panel(ctx, 400000, 100, &log);
  for (int i = 0; i < 4; i++) panel.add(ctx, "c", {20, 10});
  panel.install(make(true));
  Done done;
  ASSERT_EQ(start(panel, 0, 40000, 0, &done), 0);
  frame(1000 + 33000); // 33000 << 16 is beyond 31 bits
  // 33000 × 65536 is 2162688000, above the signed 32-bit limit of 2147483647, and the products
  // with a distance of 300000 are larger still.
  int64_t e = (int64_t)33000 * 0x10000 / 40000;
  EXPECT_EQ(panel.children[1]->pos.x, blend(0, 100000, e));
  EXPECT_EQ(panel.children[3]->pos.x, blend(0, 300000, e));
  // A plain bound that does not depend on blend(), so an overflow shared by the helper and the
  // code could not hide.
  EXPECT_GT(panel.children[3]->pos.x, 240000);
  frame(1000 + 40000);
  EXPECT_EQ(done.calls, 1);
  EXPECT_EQ(panel.children[3]->pos.x, 300000);
  locked([&] { panel.install(nullptr); });
}

TEST_F(AnimateInTest, DestroyingTheManagerEndsAnAnimateInOnce) {
  TestContainer panel(ctx, 200, 100, &log);
  panel.add(ctx, "c", {20, 10});
  panel.install(make(false));
  Done done;
  ASSERT_EQ(start(panel, 0, 300, 0, &done), 0);
  // Removing the manager ends the animation at once, with no frame needed for the callback. The
  // later frame must find nothing left to finish.
  locked([&] { panel.install(nullptr); });
  EXPECT_EQ(done.calls, 1);
  frame(1100);
  EXPECT_EQ(done.calls, 1);
}

} // namespace
