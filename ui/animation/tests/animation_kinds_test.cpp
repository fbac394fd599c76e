// The animation objects: common operations, the simple kinds and the
// composites, on the Conductor's test clock with recording animatees.
#include "ui/animation/animation_class.h"

#include <gtest/gtest.h>

#include <list>
#include <vector>

#include "ui/animation/animation_event.h"
#include "ui/animation/animation_slot.h"
#include "ui/animation/animator.h"
#include "ui/animation/tests/conductor_fixture.h"
#include "ui/animation/tests/recording_animatee.h"
#include "ui/animation/tests/test_element.h"
#include "ui/component/ierror.h"
#include "ui/controls/base/animation_element.h"
#include "ui/model/ui_model_value.h"

namespace {

// Drives animations on a test clock and compares the events a shared sink hears with the property
// values and messages that recording animatees keep. The tests build and change animations under
// the component lock, start them, and then advance the clock to a given millisecond, which runs
// the frame that updates or ends them. The clock stands at 1000 when a test begins, so a 100 ms
// animation started at once ends at 1100. Objects made through the fixture are released together
// after the test.
std::vector<int> *heardBy(IAnimationEventClass *sink) { return (std::vector<int> *)sink->classData; }
void record(IAnimationEventClass *sink, int event) { heardBy(sink)->push_back(event); }

// Takes over the returned error object, reads its number and releases it; null counts as 0.
int code(IErrorClass *e) {
  int n = e != nullptr ? IErrorClass_getNumber(e) : 0;
  IUnknown_release(e);
  return n;
}

class AnimationKinds : public ConductorThreads {
protected:
  void SetUp() override {
    ConductorThreads::SetUp();
    locked([&] { sink = IAnimationEventClass_newWith(ctx, record, &events); });
  }
  void TearDown() override {
    // Animations and elements are released under the lock and before the base fixture is taken
    // down. The sink goes last, as animations may still hold it.
    locked([&] {
      for (IUnknownBaseClass *o : owned) IUnknown_release(o);
      IUnknownBaseClass_release(&sink->base);
    });
    ConductorThreads::TearDown();
  }
  // Runs fn on a soft thread under the component lock.
  void locked(std::function<void()> fn) {
    // The call has finished by the time run returns, which callers rely on: they pass locals by
    // reference and read them straight afterwards.
    run([&] {
      Comp_lock(ctx);
      fn();
      Comp_unlock(ctx);
    });
  }
  IUnknownBaseClass *element(RecordingAnimatee *animatee, bool withFacet = true) {
    IUnknownBaseClass *e = TestElement_create(ctx, animatee, withFacet);
    owned.push_back(e);
    return e;
  }
  // An animation kept until the test ends, driving animatee when given.
  IUnknownBaseClass *keep(IAnimationClass *a, RecordingAnimatee *animatee = nullptr) {
    EXPECT_NE(a, nullptr);
    if (animatee != nullptr) EXPECT_EQ(code(IAnimation_addElement(&a->base, element(animatee))), 0);
    owned.push_back(&a->base);
    return &a->base;
  }
  IUnknownBaseClass *fade(RecordingAnimatee *animatee, int32_t alpha, uint32_t ms) {
    IUnknownBaseClass *a = nullptr;
    locked([&] {
      a = keep(IFadeAnimationClass_new(ctx), animatee);
      IUnknown_release(IFadeAnimationClass_setAlpha((IAnimationClass *)a, alpha));
      IUnknown_release(IAnimation_setDuration(a, ms));
    });
    return a;
  }
  // Returns the number of the start error, or 0. Registering the shared sink again on a restart
  // does no harm, since an animation accepts a sink it already holds.
  int start(IUnknownBaseClass *a, bool listen = true) {
    int rc = -1;
    locked([&] {
      if (listen) IUnknown_release(IAnimation_registerForEvents(a, &sink->base, 1));
      rc = code(IAnimation_start(a));
    });
    return rc;
  }
  void stop(IUnknownBaseClass *a) {
    locked([&] { IUnknown_release(IAnimation_stop(a)); });
  }
  // Animatees outlive the animations released at the end.
  RecordingAnimatee &make() { return animatees.emplace_back(ctx); }
  std::list<RecordingAnimatee> animatees;
  std::vector<int> events;
  IAnimationEventClass *sink = nullptr;
  std::vector<IUnknownBaseClass *> owned;
};

TEST_F(AnimationKinds, CommonOperations) {
  RecordingAnimatee &a = make(), &b = make();
  locked([&] {
    IUnknownBaseClass *fade = keep(IFadeAnimationClass_new(ctx));
    char *name = IAnimation_getName(fade);
    EXPECT_STREQ(name, "fade");
    Pal_Mem_free(name);
    EXPECT_EQ(IAnimation_getDuration(fade), 200u);
    EXPECT_EQ(IAnimation_getMinFrameInterval(fade), 0x7FFFFFFE);
    IUnknownBaseClass *q = IUnknown_queryInterface(fade, IAnimationClass_ID);
    EXPECT_EQ(q, fade);
    IUnknown_release(q);
    EXPECT_EQ(IUnknown_queryInterface(fade, IMoveAnimationClass_ID), nullptr);

    // Elements: one only; a facet is required, and an animatee from it.
    EXPECT_EQ(code(IAnimation_addElement(fade, element(&a, false))), 8);
    EXPECT_EQ(code(IAnimation_addElement(fade, element(nullptr))), 19);
    IUnknownBaseClass *first = element(&a);
    EXPECT_EQ(code(IAnimation_addElement(fade, first)), 0);
    EXPECT_EQ(first->refCount, 2);
    EXPECT_EQ(code(IAnimation_addElement(fade, element(&b))), 8);
    EXPECT_EQ(((IAnimationClass *)fade)->animatee, &a.animatee);

    // Sinks: one reference however often; only the held one unregisters.
    IAnimationEventClass *other = IAnimationEventClass_newWith(ctx, record, &events);
    EXPECT_EQ(code(IAnimation_registerForEvents(fade, &sink->base, 1)), 0);
    EXPECT_EQ(code(IAnimation_registerForEvents(fade, &sink->base, 1)), 0);
    // One reference belongs to the fixture and one to the animation, although the sink was
    // registered twice.
    EXPECT_EQ(sink->base.refCount, 2);
    EXPECT_EQ(code(IAnimation_registerForEvents(fade, &other->base, 0)), 8);
    EXPECT_EQ(((IAnimationClass *)fade)->eventSink, &sink->base);
    EXPECT_EQ(code(IAnimation_registerForEvents(fade, nullptr, 1)), 8);
    EXPECT_EQ(code(IAnimation_registerForEvents(fade, &sink->base, 0)), 0);
    EXPECT_EQ(sink->base.refCount, 1);
    IUnknownBaseClass_release(&other->base);
  });
}

// The second start reports Stopped for the old run before it returns. The new run counts its 100
// ms from 1050 and so finishes at 1150; the old end at 1100 must not be reported.
TEST_F(AnimationKinds, StartingARunningAnimationStopsTheOldRunFirst) {
  RecordingAnimatee &out = make();
  out.values[Animatee_Alpha] = 0;
  IUnknownBaseClass *f = fade(&out, 255, 100);
  ASSERT_EQ(start(f), 0);
  at(1050);
  ASSERT_EQ(start(f), 0);
  EXPECT_EQ(events, (std::vector<int>{Animation_Stopped}));
  at(1150);
  EXPECT_EQ(events, (std::vector<int>{Animation_Stopped, Animation_Finished}));
  EXPECT_EQ(out.values[Animatee_Alpha], 255);
  EXPECT_EQ(f->refCount, 1); // no run left holding it
}

TEST_F(AnimationKinds, AMoveGoesToItsFirstPositionOnly) {
  RecordingAnimatee &out = make();
  out.values[Animatee_X] = 10;
  out.values[Animatee_Y] = 20;
  IUnknownBaseClass *m = nullptr;
  locked([&] {
    m = keep(IMoveAnimationClass_new(ctx), &out);
    IAnimationClass *a = (IAnimationClass *)m;
    IMoveAnimationClass_addPosition(a, 100, 200);
    IMoveAnimationClass_addPosition(a, 300, 400);
    IMoveAnimationClass_addPosition(a, 500, 600);
    int32_t x = 1, y = 1;
    // Three positions have indices 0 to 2, so 3 gives 19, and x is set to 0 even though the call
    // fails.
    EXPECT_EQ(code(IMoveAnimationClass_getPosition(a, 3, &x, &y)), 19);
    EXPECT_EQ(x, 0);
    IAnimation_setDuration(m, 100);
  });
  ASSERT_EQ(start(m), 0);
  at(1100);
  EXPECT_EQ(out.values[Animatee_X], 100);
  EXPECT_EQ(out.values[Animatee_Y], 200);
  EXPECT_EQ(events, (std::vector<int>{Animation_Finished}));
  // An animatee that stops answering is forgotten.
  out.values.clear();
  EXPECT_EQ(start(m), 8);
  EXPECT_EQ(((IAnimationClass *)m)->animatee, nullptr);
}

// The box is 10, 10 with size 100 by 50, and 200 percent adds 100 and 50. Anchor 0 is the centre,
// so half is taken off each: 10 - 50 = -40 and 10 - 25 = -15. Anchor 8 is the bottom right corner:
// 10 - 100 = -90 and 10 - 50 = -40. Anchors 5 and 9 leave the top left in place.
TEST_F(AnimationKinds, ZoomKeepsItsAnchorFixed) {
  struct Case {
    int32_t anchor;
    int32_t x, y;
  } cases[] = {{0, -40, -15}, {5, 10, 10}, {8, -90, -40}, {9, 10, 10}};
  for (const Case &c : cases) {
    RecordingAnimatee &out = make();
    out.values = {{0, 10}, {1, 10}, {2, 100}, {3, 50}, {9, 255}, {4, 0x10000}, {5, 0x10000}};
    IUnknownBaseClass *z = nullptr;
    locked([&] {
      z = keep(IZoomAnimationClass_new(ctx), &out);
      IZoomAnimationClass_setPercent((IAnimationClass *)z, 200);
      IZoomAnimationClass_setAnchor((IAnimationClass *)z, c.anchor);
    });
    ASSERT_EQ(start(z, false), 0);
    // The clock keeps running from case to case, so the end is counted from the current time,
    // using the default duration of 200 ms.
    at(core->clockBase + 200);
    EXPECT_EQ(out.values[Animatee_ScaleX], 0x20000) << c.anchor;
    EXPECT_EQ(out.values[Animatee_ScaleY], 0x20000) << c.anchor;
    EXPECT_EQ(out.values[Animatee_X], c.x) << c.anchor;
    EXPECT_EQ(out.values[Animatee_Y], c.y) << c.anchor;
    // A zoom changes the scale and the position; the width itself stays.
    EXPECT_EQ(out.values[Animatee_Width], 100);
  }
}

TEST_F(AnimationKinds, LargeZoomFactorsAreScaledIn64Bits) {
  RecordingAnimatee &out = make();
  out.values = {{0, 0}, {1, 0}, {2, 40000}, {3, 10}, {9, 255}, {4, 0x10000}, {5, 0x10000}};
  IUnknownBaseClass *z = nullptr;
  locked([&] {
    z = keep(IZoomAnimationClass_new(ctx), &out);
    IZoomAnimationClass_setPercent((IAnimationClass *)z, 0x10000 + 40000); // low 16 bits: 40000
    IZoomAnimationClass_setAnchor((IAnimationClass *)z, 3);                // right centre
    // With a duration of 0 the end values are there when start returns, so no frame is run before
    // the checks.
    IAnimation_setDuration(z, 0);
  });
  ASSERT_EQ(start(z, false), 0);
  // 40000 percent is a factor of 400, and 400 * 65536 is 26214400. Multiplying that by the width
  // of 40000 goes far past 32 bits.
  EXPECT_EQ(out.values[Animatee_ScaleX], 26214400); // 400 times, rounded
  // The right edge stays: x = -(40000 x 399), without 32-bit overflow.
  EXPECT_EQ(out.values[Animatee_X], -15960000);
}

// With start and end equal there is nothing to animate, yet one scale track is kept so that the
// zoom still takes its 200 ms and reports its end.
TEST_F(AnimationKinds, AZoomToItsOwnStateStillRunsOneTrack) {
  RecordingAnimatee &out = make();
  out.values = {{0, 10}, {1, 10}, {2, 100}, {3, 50}, {9, 255}, {4, 0x10000}, {5, 0x10000}};
  IUnknownBaseClass *z = nullptr;
  locked([&] { z = keep(IZoomAnimationClass_new(ctx), &out); });
  ASSERT_EQ(start(z), 0);
  EXPECT_EQ(out.messages, (std::vector<RecordingAnimatee::Message>{{Animatee_ScaleY, 0x10000, 0}}));
  at(1199);
  EXPECT_TRUE(events.empty());
  at(1250);
  EXPECT_EQ(events, (std::vector<int>{Animation_Finished}));
}

TEST_F(AnimationKinds, FadeAndPropertyTracks) {
  RecordingAnimatee &out = make();
  out.values[Animatee_Alpha] = 200;
  IUnknownBaseClass *f = nullptr, *p = nullptr, *q = nullptr;
  static const int32_t from[16] = {0x10000}, to[16] = {0x20000};
  locked([&] {
    // From a definition without "alpha" (no model at all): fades to 255.
    f = keep(IFadeAnimationClass_new(ctx), &out);
    IAnimationClass_readDefinition((IAnimationClass *)f, nullptr, "missing");
    int32_t alpha = 0;
    IFadeAnimationClass_getAlpha((IAnimationClass *)f, &alpha);
    EXPECT_EQ(alpha, 255);
    IAnimation_setDuration(f, 0);

    p = keep(IPropertyAnimationClass_new(ctx), &out);
    IAnimationClass *pa = (IAnimationClass *)p;
    EXPECT_EQ(code(IAnimation_start(p)), 8); // no entries
    IPropertyAnimationClass_addProperty(pa, 61, 0, 5);
    IPropertyAnimationClass_addProperty(pa, 62, 1, 2);
    EXPECT_EQ(code(IPropertyAnimationClass_getComplexProperty(pa, 62, nullptr, nullptr, 64)), 8);
    int32_t s[16], e[16];
    // Property 62 was added as a simple entry, so the complex read does not find it and gives 19.
    EXPECT_EQ(code(IPropertyAnimationClass_getComplexProperty(pa, 62, s, e, 64)), 19);
    EXPECT_EQ(code(IPropertyAnimationClass_addComplexProperty(pa, 60, from, to, 64)), 0);
    int32_t a0 = -1, a1 = -1;
    // Read as a simple property, the complex entry shows a run from 0 to 0x10000, which is 0 to 1
    // in 16.16; its 64-byte start and end values come from the complex read.
    EXPECT_EQ(code(IPropertyAnimationClass_getProperty(pa, 60, &a0, &a1)), 0);
    EXPECT_EQ(a0, 0);
    EXPECT_EQ(a1, 0x10000);
    EXPECT_EQ(code(IPropertyAnimationClass_getComplexProperty(pa, 60, s, e, 64)), 0);
    EXPECT_EQ(e[0], 0x20000);
    EXPECT_EQ(code(IPropertyAnimationClass_removeProperty(pa, 7)), 19);
    IAnimation_setDuration(p, 0);

    q = keep(IPropertyAnimationClass_new(ctx), &out);
    IPropertyAnimationClass_addProperty((IAnimationClass *)q, 61, 0, 5);
  });
  ASSERT_EQ(start(f), 0);
  EXPECT_EQ(out.values[Animatee_Alpha], 255);
  ASSERT_EQ(start(p), 0);
  ASSERT_EQ(out.messages.back().word, 60u); // property 61 and up never run
  EXPECT_EQ(out.messages.back().size, 12);
  size_t before = out.messages.size();
  // The sole entry is property 61, so start succeeds without sending a message or an event. The
  // two Finished events below belong to the fade and to p.
  ASSERT_EQ(start(q), 0); // runs nothing and reports nothing
  at(1500);
  EXPECT_EQ(out.messages.size(), before);
  EXPECT_EQ(events, (std::vector<int>{Animation_Finished, Animation_Finished}));
}

// The first item runs from 1000 to 1100 and the second starts in the frame that ends the first.
// The second start, at 1200, runs the items to 1300 and 1500. The sink hears one event per run of
// the sequence, not one per item.
TEST_F(AnimationKinds, ASequenceRunsItsItemsBackToBack) {
  RecordingAnimatee &one = make(), &two = make();
  one.values[Animatee_Alpha] = 0;
  two.values[Animatee_Alpha] = 0;
  IUnknownBaseClass *a = fade(&one, 255, 100), *b = fade(&two, 255, 200), *seq = nullptr;
  locked([&] { seq = keep(ISeqAnimationClass_create(ctx, a, b)); });
  EXPECT_EQ(IAnimation_getDuration(seq), 300u);
  ASSERT_EQ(start(seq), 0);
  at(1100);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(one.values[Animatee_Alpha], 255);
  EXPECT_EQ(two.setsOf(Animatee_Alpha).size(), 1u); // item 2 began in the same frame
  at(1200);
  stop(seq); // during item 2: one stop
  EXPECT_EQ(events, (std::vector<int>{Animation_Stopped}));
  events.clear();
  // A fade starts from the animatee's current alpha, so it is put back to 0 for the second run.
  one.values[Animatee_Alpha] = 0;
  ASSERT_EQ(start(seq), 0); // again from item 0
  EXPECT_EQ(one.setsOf(Animatee_Alpha).back(), 0);
  at(1300);
  at(1500);
  EXPECT_EQ(events, (std::vector<int>{Animation_Finished}));
  EXPECT_EQ(seq->refCount, 1);
}

// The duration is that of the longest item, 300, and the end of the shorter item at 1100 is not
// reported.
TEST_F(AnimationKinds, AParallelAnimationEndsOnceWithItsLastItem) {
  RecordingAnimatee &one = make(), &two = make();
  one.values[Animatee_Alpha] = 0;
  two.values[Animatee_Alpha] = 0;
  IUnknownBaseClass *a = fade(&one, 255, 100), *b = fade(&two, 255, 300), *par = nullptr;
  locked([&] { par = keep(IParAnimationClass_create(ctx, a, b)); });
  EXPECT_EQ(IAnimation_getDuration(par), 300u);
  ASSERT_EQ(start(par), 0);
  at(1100);
  EXPECT_TRUE(events.empty());
  at(1300);
  EXPECT_EQ(events, (std::vector<int>{Animation_Finished}));
  events.clear();
  ASSERT_EQ(start(par), 0);
  at(1400);
  // The item is stopped, not the parallel animation. By 1400 the short fade of the second run has
  // ended, so stopping the last one ends the whole, which reports Stopped.
  stop(b);
  EXPECT_EQ(events, (std::vector<int>{Animation_Stopped}));
  EXPECT_EQ(par->refCount, 1);
}

// A count of 3 gives 3 * 100 = 300 ms and one Finished at the end of the third run. A count of 0
// repeats without end and reports the duration 0x7FFFFFFF.
TEST_F(AnimationKinds, ARepeatRunsItsCountOrUntilStopped) {
  RecordingAnimatee &out = make();
  out.values[Animatee_Alpha] = 0;
  IUnknownBaseClass *f = fade(&out, 100, 100), *three = nullptr, *ever = nullptr;
  locked([&] {
    three = keep(IRepeatAnimationClass_create(ctx, f, 3));
    ever = keep(IRepeatAnimationClass_create(ctx, f, 0));
  });
  EXPECT_EQ(IAnimation_getDuration(three), 300u);
  EXPECT_EQ(IAnimation_getDuration(ever), 0x7FFFFFFFu);
  ASSERT_EQ(start(three), 0);
  at(1100);
  at(1200);
  EXPECT_TRUE(events.empty());
  at(1300);
  EXPECT_EQ(events, (std::vector<int>{Animation_Finished}));
  events.clear();
  ASSERT_EQ(start(ever), 0);
  // Each of these seven frames ends one 100 ms run and begins another, with no event from the
  // repeat.
  for (uint32_t t = 1400; t <= 2000; t += 100) at(t);
  EXPECT_TRUE(events.empty());
  stop(ever);
  EXPECT_EQ(events, (std::vector<int>{Animation_Stopped}));
  EXPECT_EQ(ever->refCount, 1);
}

// The first run ends at 1100, and the second cannot start because the alpha is not answered. The
// repeat then reports Finished, and its duration is still 3 * 100, so the rounds already run do
// not use up the stored count.
TEST_F(AnimationKinds, AFailedRestartEndsTheRepeatAndKeepsItsCount) {
  RecordingAnimatee &out = make();
  out.values[Animatee_Alpha] = 0;
  IUnknownBaseClass *f = fade(&out, 100, 100), *r = nullptr;
  locked([&] { r = keep(IRepeatAnimationClass_create(ctx, f, 3)); });
  ASSERT_EQ(start(r), 0);
  out.answerGets = false; // the next start cannot read the alpha
  at(1100);
  EXPECT_EQ(events, (std::vector<int>{Animation_Finished}));
  EXPECT_EQ(IAnimation_getDuration(r), 300u);
  EXPECT_EQ(r->refCount, 1);
}

// An element with no duration ends as soon as it starts. If the repeat restarted it at once, an
// endless repeat would never leave the frame, so it makes one run per frame: one message at the
// start and one for each of the three frames.
TEST_F(AnimationKinds, ACountZeroRepeatOfAnInstantElementAdvancesOneRunPerFrame) {
  RecordingAnimatee &out = make();
  out.values[Animatee_Alpha] = 0;
  IUnknownBaseClass *f = fade(&out, 100, 0), *d = nullptr, *r = nullptr, *rd = nullptr;
  locked([&] {
    r = keep(IRepeatAnimationClass_create(ctx, f, 0));
    d = keep(IDelayAnimationClass_create(ctx, 0));
    rd = keep(IRepeatAnimationClass_create(ctx, d, 0));
  });
  ASSERT_EQ(start(r), 0);
  size_t first = out.messages.size();
  EXPECT_EQ(first, 1u);
  at(1016);
  at(1032);
  at(1048);
  EXPECT_EQ(out.messages.size(), first + 3);
  stop(r);
  EXPECT_EQ(events, (std::vector<int>{Animation_Stopped}));
  events.clear();
  ASSERT_EQ(start(rd), 0); // a 0-ms delay finishes on its first update
  at(1064);
  at(1080);
  stop(rd);
  EXPECT_EQ(events, (std::vector<int>{Animation_Stopped}));
  EXPECT_EQ(rd->refCount, 1);
  EXPECT_EQ(r->refCount, 1);
}

// A move without positions has nothing to run and reports nothing by itself. Inside the sequence
// it must count as finished, or the fade behind it would never start; here the fade starts at 1000
// and ends at 1100.
TEST_F(AnimationKinds, ACompositeCountsAnElementThatRunsNothingAsFinished) {
  RecordingAnimatee &out = make();
  out.values = {{0, 1}, {1, 2}, {9, 0}};
  IUnknownBaseClass *still = nullptr, *f = fade(&out, 50, 100), *seq = nullptr;
  locked([&] {
    still = keep(IMoveAnimationClass_new(ctx), &out); // no positions
    seq = keep(ISeqAnimationClass_create(ctx, still, f));
  });
  ASSERT_EQ(start(still), 0);
  EXPECT_TRUE(events.empty()); // standalone: nothing
  ASSERT_EQ(start(seq), 0);
  at(1100);
  EXPECT_EQ(events, (std::vector<int>{Animation_Finished}));
  EXPECT_EQ(seq->refCount, 1);
}

// The longest finite duration is 0x7FFFFFFE, since 0x7FFFFFFF means without end. Three times
// 0x40000000 is 0xC0000000 and twice is 0x80000000, so both are cut to 0x7FFFFFFE, while a
// sequence with an endless item stays endless.
TEST_F(AnimationKinds, CompositeDurationsSaturate) {
  IUnknownBaseClass *big = nullptr, *forever = nullptr, *r = nullptr, *s = nullptr, *s2 = nullptr;
  locked([&] {
    big = keep(IDelayAnimationClass_create(ctx, 0x40000000));
    forever = keep(IDelayAnimationClass_create(ctx, 0x7FFFFFFF));
    r = keep(IRepeatAnimationClass_create(ctx, big, 3));
    s = keep(ISeqAnimationClass_create(ctx, big, big));
    s2 = keep(ISeqAnimationClass_create(ctx, forever, big));
    // A composite takes its duration and elements from its items, so setting either directly is
    // refused.
    EXPECT_EQ(code(IAnimation_setDuration(s, 5)), 8);
    EXPECT_EQ(code(IAnimation_addElement(s, big)), 8);
  });
  EXPECT_EQ(IAnimation_getDuration(r), 0x7FFFFFFEu);
  EXPECT_EQ(IAnimation_getDuration(s), 0x7FFFFFFEu);
  EXPECT_EQ(IAnimation_getDuration(s2), 0x7FFFFFFFu);
}

TEST_F(AnimationKinds, ASecondConductorOnTheContextIsRefused) {
  Conductor *first = Animation_slot(ctx)->conductor;
  locked([&] { EXPECT_EQ(Conductor_initialise(ctx), 8); });
  EXPECT_EQ(Animation_slot(ctx)->conductor, first);
}

} // namespace

namespace {

TEST_F(AnimationKinds, ModelPropertiesOutOfRangeLeaveTheProfile) {
  locked([&] {
    IAnimationClass *m = (IAnimationClass *)keep(IMoveAnimationClass_new(ctx));
    struct Case {
      // The cases run in order on one animation, so a refused value must show the result of the
      // case before it. The 3 for property 65 leaves 1 and 16; 13 and -1 for property 94, and 7
      // for property 64, leave 0 and 48.
      int32_t property, value, form, curve;
    } cases[] = {{65, 0, 1, 16}, {65, 3, 1, 16}, {65, 2, 0, 16}, {94, 12, 0, 48},
                 {94, 13, 0, 48}, {94, -1, 0, 48}, {64, 7, 0, 48}};
    for (const Case &c : cases) {
      UiModel_Value v = {};
      v.kind = UiModel_Value_IntKind;
      v.number = c.value;
      v.second = 9;
      IProfiledAnimationClass_handleModelProperty(nullptr, c.property, &v, m);
      int32_t form = -1, curve = -1;
      IProfiledAnimationClass_getType(m, &form, &curve);
      EXPECT_EQ(form, c.form) << c.property << " " << c.value;
      EXPECT_EQ(curve, c.curve) << c.property << " " << c.value;
    }
    UiModel_Value d = {};
    d.number = 450;
    IAnimationClass_handleModelProperty(nullptr, AnimationModel_Duration, &d, m);
    EXPECT_EQ(IAnimation_getDuration(&m->base), 450u);
  });
}

} // namespace

namespace {

// The sink's data is the animation to stop. It acts on Finished alone, so a Stopped from the
// animation it listens to does not spread.
void stopOther(IAnimationEventClass *sink, int event) {
  if (event == Animation_Finished) IUnknown_release(IAnimation_stop((IUnknownBaseClass *)sink->classData));
}

// A stop from another animation's end, in a frame that has already run the
// stopped animation's animator, reaches its sink once; the animator that
// ends by itself later says nothing more.
TEST_F(AnimationKinds, AStopInsideTheFrameThatRanTheAnimationEndsItOnce) {
  RecordingAnimatee &out = make();
  out.values[Animatee_Alpha] = 0;
  IUnknownBaseClass *a1 = fade(&out, 255, 100), *b1 = fade(&out, 255, 300);
  IUnknownBaseClass *a2 = fade(&out, 255, 100), *b2 = fade(&out, 255, 300);
  std::vector<int> heard1, heard2;
  IAnimationEventClass *stop1 = nullptr, *stop2 = nullptr, *of1 = nullptr, *of2 = nullptr;
  locked([&] {
    stop1 = IAnimationEventClass_newWith(ctx, stopOther, b1);
    stop2 = IAnimationEventClass_newWith(ctx, stopOther, b2);
    of1 = IAnimationEventClass_newWith(ctx, record, &heard1);
    of2 = IAnimationEventClass_newWith(ctx, record, &heard2);
    IAnimation_registerForEvents(a1, &stop1->base, 1);
    IAnimation_registerForEvents(a2, &stop2->base, 1);
    IAnimation_registerForEvents(b1, &of1->base, 1);
    IAnimation_registerForEvents(b2, &of2->base, 1);
    // Started so that the two pairs run in opposite orders within a frame.
    for (IUnknownBaseClass *a : {a1, b1, b2, a2}) EXPECT_EQ(code(IAnimation_start(a)), 0);
  });
  at(1100);
  // These frames run past 1300, where the stopped fades would have ended by themselves, so a late
  // second event would show up.
  at(1200);
  at(1300);
  at(1400);
  EXPECT_EQ(heard1, (std::vector<int>{Animation_Stopped}));
  EXPECT_EQ(heard2, (std::vector<int>{Animation_Stopped}));
  EXPECT_EQ(b1->refCount, 1); // no run left holding it
  EXPECT_EQ(b2->refCount, 1);
  locked([&] {
    for (IAnimationEventClass *s : {stop1, stop2, of1, of2}) IUnknownBaseClass_release(&s->base);
  });
}

} // namespace
