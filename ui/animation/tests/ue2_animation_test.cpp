// UE2 fade and sequence handles over a running animation engine: handlers
// arrive on the UE2 command thread, never after the handle is destroyed.
#include "ui/ue2/animation/ue2_animation.h"

#include "ui/animation/tests/ue2_animation_fixture.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "libraries/platform/event/event.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/tests/engine_fixture.h"
#include "libraries/platform/time/pal_clock.h"
#include "ui/animation/animation.h"
#include "ui/animation/animation_class.h"
#include "ui/animation/animation_event.h"
#include "ui/animation/tests/recording_animatee.h"
#include "ui/animation/tests/test_element.h"
#include "ui/component/comp_lock.h"
#include "ui/component/component_mgr.h"
#include "ui/component/ierror.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/base/ue2_control.h"

namespace {

// Overlays the object behind a handle's interface so that a test can read the pointer stored after
// the interface header. The cast holds only while running directly follows p in that object.
struct SimpleRunProbe {
  IProfiledAnimation p;
  void *running;
};

TEST_F(UE2AnimationTest, AFadeReportsItsEndOnTheCommandThread) {
  UE2Control *box = control(255);
  UE2Animation *fade = nullptr;
  run([&] {
    // Without the app no handle is made; fade gets its value from the next call.
    EXPECT_EQ(number(UE2FadeAnimation_create(nullptr, nullptr, &fade)), UE2Error_BadArgument);
    ASSERT_EQ(number(UE2FadeAnimation_create(&app, nullptr, &fade)), 0);
    EXPECT_EQ(number(UE2FadeAnimation_setDuration(fade, 100)), 0);
    // The call accepts a target above 255 and keeps its low byte: 300 - 256 = 44, which the getter
    // returns below.
    EXPECT_EQ(number(UE2FadeAnimation_setAlpha(fade, 300)), 0);
    uint8_t alpha = 0;
    EXPECT_EQ(number(UE2FadeAnimation_getAlpha(fade, &alpha)), 0);
    EXPECT_EQ(alpha, 44);
    // The two nulls give different errors: a missing out pointer is a bad argument, a missing
    // handle an invalid handle.
    EXPECT_EQ(number(UE2FadeAnimation_getAlpha(fade, nullptr)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2FadeAnimation_getAlpha(nullptr, &alpha)), UE2Error_InvalidHandle);
    uint32_t ms = 0;
    EXPECT_EQ(number(UE2FadeAnimation_getDuration(fade, &ms)), 0);
    EXPECT_EQ(ms, 100u);
    // Replaces the 44, so the box has the whole way from 255 to 0 to fade.
    EXPECT_EQ(number(UE2FadeAnimation_setAlpha(fade, 0)), 0);
    EXPECT_EQ(number(UE2FadeAnimation_addControl(fade, nullptr)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2FadeAnimation_addControl(fade, box)), 0);
    EXPECT_EQ(number(UE2Animation_start(fade, handler, (void *)7)), 0);
  });
  at(1100);
  // The handler runs on another thread, so seen is read only after the drain.
  drain();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].app, (uintptr_t)&app);
  EXPECT_EQ(seen[0].handle, (uintptr_t)fade);
  EXPECT_EQ(seen[0].event, (uintptr_t)Animation_Finished);
  EXPECT_EQ(seen[0].user, (void *)7);
  EXPECT_NE(seen[0].thread, "Conductor"); // the command thread
  EXPECT_NE(seen[0].thread, "test");
  EXPECT_EQ(animateeOf(box).values[Animatee_Alpha], 0);
  run([&] { UE2Animation_destroy(fade); });
}

TEST_F(UE2AnimationTest, ADestroyedHandleHearsNothingButTheFadeEndsOnScreen) {
  UE2Control *box = control(255);
  UE2Animation *fade = nullptr;
  run([&] {
    // Does in one call what the first test does in steps: 100 is the duration, 300 the target
    // alpha.
    ASSERT_EQ(number(UE2FadeAnimation_run(&app, nullptr, 100, box, 300, handler, nullptr, &fade)), 0);
    // Destroyed before the clock moves, so the fade's end comes when no handle is left to report
    // to.
    UE2Animation_destroy(fade);
  });
  at(1100);
  drain();
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(animateeOf(box).values[Animatee_Alpha], 44); // 300 as its low eight bits
}

TEST_F(UE2AnimationTest, StartingWithoutAHandlerRegistersNothingUntilOneIsGiven) {
  UE2Control *box = control(0);
  UE2Animation *fade = nullptr;
  run([&] {
    ASSERT_EQ(number(UE2FadeAnimation_create(&app, nullptr, &fade)), 0);
    UE2FadeAnimation_setDuration(fade, 50);
    UE2FadeAnimation_setAlpha(fade, 200);
    UE2FadeAnimation_addControl(fade, box);
    EXPECT_EQ(number(UE2FadeAnimation_start(fade, nullptr, nullptr)), 0);
  });
  at(1050);
  drain();
  EXPECT_TRUE(seen.empty());
  // The same handle starts again, now with a handler. One event afterwards shows that the silent
  // first run left none to arrive late.
  run([&] { EXPECT_EQ(number(UE2FadeAnimation_start(fade, handler, nullptr)), 0); });
  at(1100);
  drain();
  EXPECT_EQ(seen.size(), 1u);
  run([&] { UE2Animation_destroy(fade); });
}

// An animation handle of its own kind that notes how it is stopped and
// destroyed: whether the owner's slot still held it when it was stopped
// (an end handler may run as soon as the stop lets the lock go).
struct ReleaseProbe {
  // Must stay the first member: the stop and destroy functions get a UE2Animation pointer and cast
  // it back to the probe.
  UE2Animation handle;
  // Points at the owner's variable, not at the handle, so stop can see whether it was already
  // emptied.
  UE2Animation **slot;
  std::vector<std::string> calls;
};

TEST_F(UE2AnimationTest, ReleasingASlotEmptiesItBeforeTheStopThenDestroys) {
  ReleaseProbe probe = {};
  // The lambda captures nothing, as a plain function pointer requires, and so reaches its state
  // through h.
  probe.handle.stop = [](UE2Animation *h) {
    ReleaseProbe *p = (ReleaseProbe *)h;
    p->calls.push_back(*p->slot == nullptr ? "stop, slot empty" : "stop, slot held");
    return UE2Error_createErrorNum(nullptr, UE2Error_BadArgument); // dropped by the release
  };
  probe.handle.destroy = [](UE2Animation *h) { ((ReleaseProbe *)h)->calls.push_back("destroy"); };
  UE2Animation *slot = &probe.handle;
  // Set before the release, because stop dereferences it.
  probe.slot = &slot;
  run([&] {
    UE2Animation_release(&slot);
    EXPECT_EQ(slot, nullptr);
    UE2Animation_release(&slot); // empty: nothing
    UE2Animation_release(nullptr);
  });
  // Just two entries: the failed stop did not prevent the destroy, and the two later releases
  // added no calls.
  EXPECT_EQ(probe.calls, (std::vector<std::string>{"stop, slot empty", "destroy"}));
}

TEST_F(UE2AnimationTest, ASequenceOfOneAnimationStartsAndStopsThatAnimation) {
  UE2Control *a = control(0), *b = control(0);
  UE2Animation *first = nullptr, *second = nullptr, *one = nullptr, *both = nullptr;
  run([&] {
    ASSERT_EQ(number(UE2FadeAnimation_create(&app, nullptr, &first)), 0);
    ASSERT_EQ(number(UE2FadeAnimation_create(&app, nullptr, &second)), 0);
    UE2FadeAnimation_setDuration(first, 100);
    UE2FadeAnimation_setAlpha(first, 100);
    UE2FadeAnimation_addControl(first, a);
    UE2FadeAnimation_setDuration(second, 100);
    UE2FadeAnimation_setAlpha(second, 200);
    UE2FadeAnimation_addControl(second, b);
    EXPECT_EQ(number(UE2Animation_composeSequential(nullptr, nullptr, &one)), UE2Error_BadArgument);
    // With one side null no sequence is built: the new handle shares the interface of second, so
    // starting or stopping it acts on that fade.
    ASSERT_EQ(number(UE2Animation_composeSequential(nullptr, second, &one)), 0);
    EXPECT_EQ(one->interface, second->interface);
    ASSERT_EQ(number(UE2Animation_composeSequential(first, second, &both)), 0);
    EXPECT_EQ(number(UE2Animation_start(one, handler, (void *)1)), 0);
    EXPECT_EQ(one->sink->base.refCount, 2);
    // Read through the shared interface, this shows that the start reached the fade itself.
    EXPECT_NE(((SimpleRunProbe *)one->interface)->running, nullptr);
  });
  at(1050);
  // Halfway through the 100 ms, so the event is a stop and not a finish.
  run([&] { EXPECT_EQ(number(UE2Animation_stop(one)), 0); });
  drain();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].event, (uintptr_t)Animation_Stopped);
  // The event names the handle that was started, although second has the same interface.
  EXPECT_EQ(seen[0].handle, (uintptr_t)one);
  // Cleared so that the next count covers the sequence alone.
  seen.clear();
  run([&] { EXPECT_EQ(number(UE2Animation_start(both, handler, (void *)2)), 0); });
  // Started at 1050, first ends at 1150 and second at 1250. The clock pauses at the boundary so
  // that second can begin there.
  at(1150);
  at(1250);
  drain();
  // The sequence reports once, at its end, not once for each fade.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].event, (uintptr_t)Animation_Finished);
  EXPECT_EQ(animateeOf(a).values[Animatee_Alpha], 100);
  EXPECT_EQ(animateeOf(b).values[Animatee_Alpha], 200);
  run([&] {
    // The composed handles go before the fades they were made from.
    UE2Animation_destroy(both);
    UE2Animation_destroy(one);
    UE2Animation_destroy(second);
    UE2Animation_destroy(first);
  });
}

} // namespace
