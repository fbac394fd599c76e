// Easing profiles and the interpolating animator on the Conductor's test
// clock.
#include "ui/animation/animator.h"

#include <gtest/gtest.h>

#include <math.h>

#include <vector>

#include "ui/animation/tests/conductor_fixture.h"
#include "ui/animation/tests/recording_animatee.h"

namespace {

/* ---- profiles against the formulas, written out independently --------------------------- */

// Arithmetic shift right as floor division.
int64_t asr(int64_t v, int n) {
  int64_t d = (int64_t)1 << n;
  // Division in C++ rounds toward zero, so negative values are rounded up in magnitude first:
  // asr(-5, 1) is -((5 + 1) / 2) = -3.
  return v >= 0 ? v / d : -((-v + d - 1) / d);
}

// Takes progress from 0 to 65536, where 65536 stands for 1, and returns the curve's value on the
// same scale. The shifts are split up as written because each one drops low bits; merging them
// would change the last digits that the tests compare exactly.
int64_t refCurve(int64_t x, int code) {
  switch (code) {
  // The square: 32768 gives 16384 * 16384 >> 14 = 16384, a quarter.
  case 4: return asr(asr(x, 1) * asr(x, 1), 14);
  case 8: return asr(asr(x, 6) * asr(x, 6) * asr(x, 6), 14);
  case 12: {
    // Full progress would be step 16 and need T(17), which lies beyond the table.
    if (x == 65536) return 65536;
    int64_t i = x / 4096, r = x % 4096;
    auto T = [](int64_t k) -> int64_t {
      // A quarter cosine in 16 steps, with straight lines in between. The last entry is fixed at
      // 65536, since cos(pi / 2) is not exactly 0 in doubles and floor could give 65535. Step 8 is
      // 19195, the 0x4AFB listed below.
      return k == 16 ? 65536 : (int64_t)floor(65536.0 * (1.0 - cos((double)k * M_PI / 32.0)));
    };
    return asr(T(i) * 4096 + r * (T(i + 1) - T(i)), 12);
  }
  // Four times the cube less three times the square, which dips below zero: half way it is 32768 -
  // 3 * 16384 = -16384.
  case 16: return asr(asr(x, 6) * asr(x, 6) * asr(x, 6), 12) - 3 * asr(asr(x, 1) * asr(x, 1), 14);
  case 20:
    // Two pieces that meet at -32768 half way; the second then climbs to 3 * 32768 - 32768 =
    // 65536.
    if (x < 32768) return asr(asr(x, 5) * asr(x, 5) * asr(x, 5), 14) - 3 * asr(x * x, 15);
    return 3 * asr((x - 32768) * (x - 32768), 15) - 32768;
  case 24: {
    int64_t h = asr(x, 1);
    // Half way h is 16384, the square term is 8192 and the other factor -5747, so the result is
    // 8192 * -5747 >> 13 = -5747.
    return asr(asr(h * h, 15) * asr(22131 * h - 456753152, 14), 13);
  }
  case 28: {
    // The bounce is computed from the far end, as one of four parabolas with its lowest point at c
    // and height d. For x = 32768, y falls in the arc with c = 35747 and d = 49152; v becomes
    // 49152 + 1013 = 50165 and the result 15371, or 0x3C0B.
    int64_t y = 65536 - x, c = 61440, d = 64523;
    if (y <= 23830) c = 0, d = 0;
    else if (y <= 47662) c = 35747, d = 49152;
    else if (y <= 59577) c = 53620, d = 61440;
    int64_t v = d + asr(asr(asr(y - c, 1) * asr(y - c, 1), 15) * 495615, 15);
    // The cap keeps the result from going negative: at x = 0, v reaches 66458 and the curve still
    // returns 0.
    return 65536 - (v > 65536 ? 65536 : v);
  }
  case 32: return (int64_t)(sqrt((double)x) * 256.0);
  // Doubles every 6553.6 of progress, so it starts at 65536 / 1024 = 64 rather than at 0.
  case 36: return (int64_t)(65536.0 * pow(2.0, ((double)x - 65536.0) / 6553.6));
  case 40: {
    int64_t q = asr(asr(x, 1) * asr(x, 1), 15);
    return asr(q * q, 14);
  }
  case 44: {
    int64_t h = asr(x, 1), q = asr(h * h, 15);
    q = asr(q * q, 15);
    return asr(h * q, 14);
  }
  case 48:
    // The offset 67993.6 is 65536 plus a quarter of the 9830.4 period, which puts the sine at -1
    // at full progress. At 0 the curve is already at -31, as the cast truncates toward zero.
    return (int64_t)(-65536.0 * pow(2.0, 10.0 * ((double)x - 65536.0) / 65536.0) *
                     sin(2.0 * M_PI * ((double)x - 67993.6) / 9830.4));
  // Code 0 and the codes above 48 are linear.
  default: return x;
  }
}

// Form 2 is the curve itself and form 1 is the curve turned round, fast first. Forms 0 and 3 are
// alike: the curve at half size up to the middle, then its mirror image. For the square at 0x4000,
// form 0 takes the curve at 0x8000, which is 0x4000, and halves it to 0x2000.
int64_t refProfile(int64_t p, int form, int code) {
  if (form == 1) return 65536 - refCurve(65536 - p, code);
  if (form == 2) return refCurve(p, code);
  if (p <= 32768) return asr(refCurve(2 * p, code), 1);
  return 65536 - asr(refCurve(2 * (65536 - p), code), 1);
}

TEST(AnimationProfile, EveryCurveAndFormMatchesTheFormulas) {
  const int32_t points[] = {0, 0x4000, 0x8000, 0x10000};
  // Runs past 48 on purpose, so that the fallback to linear is compared as well.
  for (int code = 0; code <= 56; code += 4)
    for (int form = 0; form < 4; form++)
      for (int32_t p : points)
        EXPECT_EQ(Animation_Interpolate_applyProfile(p, code | form), refProfile(p, form, code))
            << "curve " << code << " form " << form << " at " << p;
  // And densely for the accelerating form, which is the curve itself.
  for (int code = 0; code <= 48; code += 4)
    for (int32_t p = 0; p <= 0x10000; p += 257)
      ASSERT_EQ(Animation_Interpolate_applyProfile(p, code | 2), refProfile(p, 2, code))
          << "curve " << code << " at " << p;
}

TEST(AnimationProfile, TheListedValues) {
  struct Case {
    int32_t progress, profile, want;
  } cases[] = {
      {0x8000, 4 | 2, 0x4000},   {0x8000, 8 | 2, 0x2000},    {0x8000, 12 | 2, 0x4AFB},
      {0x8000, 16 | 2, -0x4000}, {0x8000, 20 | 2, -0x8000},  {0x8000, 24 | 2, -0x1673},
      {0x8000, 28 | 2, 0x3C0B},  {0x8000, 32 | 2, 0xB504},   {0x8000, 36 | 2, 0x800},
      {0x8000, 40 | 2, 0x1000},  {0x8000, 44 | 2, 0x800},    {0x8000, 48 | 2, -0x400},
      {0x8000, 4 | 1, 0xC000},   {0x4000, 4 | 2, 0x1000},    {0x4000, 8 | 2, 0x400},
      {0x4000, 32 | 2, 0x8000},  {0x4000, 4 | 0, 0x2000},    {0x4000, 4 | 3, 0x2000},
      {0, 36 | 2, 64},           {0, 48 | 2, -31},           {1132, 28 | 2, 0}, {1133, 28 | 2, 15},
      {0, 52 | 2, 0},            {0x8000, 52 | 2, 0x8000},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Animation_Interpolate_applyProfile(c.progress, c.profile), c.want)
        << "profile " << c.profile << " at " << c.progress;
  for (int code = 0; code <= 48; code += 4) {
    // In form 0 the two halves meet in the middle whatever the curve, since half of its full value
    // is 0x8000.
    EXPECT_EQ(Animation_Interpolate_applyProfile(0x8000, code), 0x8000) << code;
    // These two do not start at 0; their values there, 64 and -31, are in the list above.
    if (code == 36 || code == 48) continue;
    EXPECT_EQ(Animation_Interpolate_applyProfile(0, code | 2), 0) << code;
    EXPECT_EQ(Animation_Interpolate_applyProfile(0x10000, code | 2), 0x10000) << code;
  }
  // The bounce's step where y = 0x10000 - x crosses 59577.
  EXPECT_EQ(Animation_Interpolate_applyProfile(0x10000 - 59577, 28 | 2), 13);
  // One step further on, y is 59578 and falls in the next arc, so v drops from 65523 to 64916 and
  // the result jumps from 13 to 620.
  EXPECT_EQ(Animation_Interpolate_applyProfile(0x10000 - 59578, 28 | 2), 620);
}

/* ---- the interpolating animator ----------------------------------------------------------- */

struct Ends {
  std::vector<int> events;
  // When not 0, the next event callback makes this the run's duration.
  uint32_t lengthenTo = 0;
};

void onEnd(Animation *a, void *user, int event) {
  Ends *e = (Ends *)user;
  e->events.push_back(event);
  if (e->lengthenTo != 0) {
    ((Animation_Interpolate *)a)->duration = e->lengthenTo;
    // Cleared so that the run is lengthened once; otherwise every end would be overridden again.
    e->lengthenTo = 0;
  }
}

class InterpolateTest : public ConductorThreads {
protected:
  // Starts a at the Conductor's time under the component lock.
  int start(Animation_Interpolate *a, Ends *ends) {
    int rc = -1;
    run([&] {
      Comp_lock(ctx);
      Animation_registerCallback(&a->animator.animation, onEnd, ends);
      rc = Animation_start(&a->animator.animation);
      Comp_unlock(ctx);
    });
    return rc;
  }
  void drop(Animation_Interpolate *a) {
    run([&] {
      Comp_lock(ctx);
      Animation_destroy(&a->animator.animation);
      Comp_unlock(ctx);
    });
  }
};

TEST_F(InterpolateTest, DurationZeroSendsTheEndsAndFinishesAtOnce) {
  RecordingAnimatee out(ctx);
  Animation_TrackDescription tracks[] = {{0, 10, 50, 2, nullptr, nullptr},
                                         {9, 0, 400, 2, nullptr, nullptr}};
  Animation_Interpolate *a = Animation_Interpolate_create(ctx, 0, Conductor_NextFrame, 2, tracks, &out.animatee);
  ASSERT_NE(a, nullptr);
  // The animator holds its own reference on the animatee until it is destroyed.
  EXPECT_EQ(out.animatee.refCount, 2);
  Ends ends;
  ASSERT_EQ(start(a, &ends), 0);
  // The start values are skipped and the ends go out inside the start call. The 400 aimed at
  // property 9 is cut to 255, and the last message has no batch flag, which closes the batch.
  EXPECT_EQ(out.messages, (std::vector<RecordingAnimatee::Message>{{0 | Animatee_Batch, 50, 0}, {9, 255, 0}}));
  EXPECT_EQ(ends.events, (std::vector<int>{Animation_Finished}));
  EXPECT_EQ(a->animator.running, 0);
  EXPECT_EQ(a->animator.animation.refCount, 1);
  drop(a);
  EXPECT_EQ(out.animatee.refCount, 1);
}

TEST_F(InterpolateTest, OnlyChangedValuesAreSentAndABatchEndsWithACommit) {
  RecordingAnimatee out(ctx);
  Animation_TrackDescription tracks[] = {{0, 0, 100, 0 | 2, nullptr, nullptr},
                                         {1, 7, 7, 0 | 2, nullptr, nullptr}};
  Animation_Interpolate *a = Animation_Interpolate_create(ctx, 100, Conductor_NextFrame, 2, tracks, &out.animatee);
  Ends ends;
  ASSERT_EQ(start(a, &ends), 0); // the first update sends both
  at(1016);
  using M = RecordingAnimatee::Message;
  // At 16 of 100 ms the progress is 10485, so the first track sends 100 * 10485 >> 16 = 15. The
  // second is still 7 and is not sent, which leaves the batch open, so a commit closes it.
  EXPECT_EQ(out.messages, (std::vector<M>{{0 | Animatee_Batch, 0, 0}, {1, 7, 0},
                                          {0 | Animatee_Batch, 15, 0}, {Animatee_Commit, 0, 0}}));
  at(1100);
  EXPECT_EQ(out.setsOf(0).back(), 100);
  EXPECT_EQ(ends.events, (std::vector<int>{Animation_Finished}));
  drop(a);
}

TEST_F(InterpolateTest, WithoutTracksItSleepsForItsDuration) {
  Animation_Interpolate *a = Animation_Interpolate_create(ctx, 300, Conductor_NextFrame, 0, nullptr, nullptr);
  Ends ends;
  ASSERT_EQ(start(a, &ends), 0);
  // One millisecond short of the end nothing has been reported.
  at(1299);
  EXPECT_TRUE(ends.events.empty());
  at(1300);
  EXPECT_EQ(ends.events, (std::vector<int>{Animation_Finished}));
  drop(a);
}

// The run reaches 1000 at 1100, where the callback stretches it to 200 ms. The next step is then
// at 150 of 200, so the value falls back to 750 before it reaches 1000 again and finishes a second
// time.
TEST_F(InterpolateTest, AFinishedCallbackThatLengthensTheRunKeepsItGoing) {
  RecordingAnimatee out(ctx);
  Animation_TrackDescription track = {0, 0, 1000, 2, nullptr, nullptr};
  Animation_Interpolate *a = Animation_Interpolate_create(ctx, 100, 50, 1, &track, &out.animatee);
  Ends ends;
  ends.lengthenTo = 200;
  ASSERT_EQ(start(a, &ends), 0);
  at(1050);
  at(1100);
  EXPECT_EQ(ends.events, (std::vector<int>{Animation_Finished}));
  EXPECT_EQ(a->animator.running, 1);
  at(1150);
  at(1200);
  EXPECT_EQ(ends.events, (std::vector<int>{Animation_Finished, Animation_Finished}));
  EXPECT_EQ(out.setsOf(0), (std::vector<int32_t>{0, 500, 1000, 750, 1000}));
  EXPECT_EQ(a->animator.running, 0);
  drop(a);
}

// Elapsed time times 65536 no longer fits in 32 bits here: 35000 * 65536 is already above the
// signed range and 70000 * 65536 above the unsigned one. Half the time must still give half the
// value.
TEST_F(InterpolateTest, LongRunsProgressInProportion) {
  RecordingAnimatee out(ctx);
  Animation_TrackDescription track = {0, 0, 70000, 2, nullptr, nullptr};
  Animation_Interpolate *a = Animation_Interpolate_create(ctx, 70000, 0x3FFFFFFF, 1, &track, &out.animatee);
  Ends ends;
  ASSERT_EQ(start(a, &ends), 0);
  run([&] {
    Comp_lock(ctx);
    // The frame interval is far longer than the run, so the update half way has to be asked for by
    // hand.
    EXPECT_EQ(Animator_reschedule(&a->animator, 35000), 1);
    Comp_unlock(ctx);
  });
  at(1000 + 35000);
  run([&] {
    Comp_lock(ctx);
    Animator_reschedule(&a->animator, 35000);
    Comp_unlock(ctx);
  });
  at(1000 + 70000);
  EXPECT_EQ(out.setsOf(0), (std::vector<int32_t>{0, 35000, 70000}));
  EXPECT_EQ(ends.events, (std::vector<int>{Animation_Finished}));
  drop(a);
}

TEST_F(InterpolateTest, AlphaSizesAndScalesStayInRangeWhateverTheCurve) {
  RecordingAnimatee out(ctx);
  Animation_TrackDescription tracks[] = {{9, 0, 255, AnimationProfile_Elastic | 1, nullptr, nullptr},
                                         {2, 100, 0, AnimationProfile_Back | 2, nullptr, nullptr},
                                         {4, 0x10000, 0, AnimationProfile_Overshoot | 2, nullptr, nullptr},
                                         {0, 100, 0, AnimationProfile_Back | 2, nullptr, nullptr}};
  Animation_Interpolate *a = Animation_Interpolate_create(ctx, 160, 10, 4, tracks, &out.animatee);
  Ends ends;
  ASSERT_EQ(start(a, &ends), 0);
  // Sixteen steps of 10 ms cover the whole 160 ms run, including the parts where the curves leave
  // the 0 to 1 range.
  for (uint32_t t = 1010; t <= 1160; t += 10) at(t);
  EXPECT_EQ(ends.events, (std::vector<int>{Animation_Finished}));
  for (int32_t v : out.setsOf(9)) EXPECT_TRUE(v >= 0 && v <= 255) << v;
  for (int32_t v : out.setsOf(2)) EXPECT_GE(v, 0);
  for (int32_t v : out.setsOf(4)) EXPECT_GE(v, 0);
  std::vector<int32_t> x = out.setsOf(0); // unclamped: the back curve goes beyond 100
  int32_t most = 0;
  for (int32_t v : x) most = v > most ? v : most;
  // On a track from 100 down to 0, negative progress gives values above 100, which shows that
  // property 0 is not clamped.
  EXPECT_GT(most, 100);
  drop(a);
}

TEST_F(InterpolateTest, TransformTracksSendTheirProgressWithBothTransforms) {
  RecordingAnimatee out(ctx);
  static const int32_t from[16] = {1}, to[16] = {2};
  Animation_TrackDescription track = {62, 0, 0x10000, 2, from, to};
  Animation_Interpolate *a = Animation_Interpolate_create(ctx, 0, Conductor_NextFrame, 1, &track, &out.animatee);
  Ends ends;
  ASSERT_EQ(start(a, &ends), 0);
  ASSERT_EQ(out.messages.size(), 1u);
  EXPECT_EQ(out.messages[0].word, 62u);
  // Plain values are sent with size 0; a transform track sends a 12-byte block instead.
  EXPECT_EQ(out.messages[0].size, 12);
  drop(a);
}

TEST_F(InterpolateTest, StopReportsStoppedAndAShutdownStopsARun) {
  RecordingAnimatee out(ctx);
  Animation_TrackDescription track = {9, 0, 255, 2, nullptr, nullptr};
  Animation_Interpolate *a = Animation_Interpolate_create(ctx, 1000, Conductor_NextFrame, 1, &track, &out.animatee);
  Ends ends;
  ASSERT_EQ(start(a, &ends), 0);
  run([&] {
    Comp_lock(ctx);
    EXPECT_EQ(Animation_stop(&a->animator.animation), 0);
    Comp_unlock(ctx);
  });
  EXPECT_EQ(ends.events, (std::vector<int>{Animation_Stopped}));
  EXPECT_EQ(a->animator.running, 0);
  // The run's own reference has been given back, leaving the creator's.
  EXPECT_EQ(a->animator.animation.refCount, 1);
  ends.events.clear();
  ASSERT_EQ(start(a, &ends), 0);
  // Shutting the Conductor down ends the run as a stop does, with a stopped event and the
  // reference returned.
  run([&] { Conductor_stopConducting(ctx); });
  EXPECT_EQ(ends.events, (std::vector<int>{Animation_Stopped}));
  EXPECT_EQ(a->animator.animation.refCount, 1);
  // With the thread gone a start fails and leaves it idle.
  int rc = start(a, &ends);
  EXPECT_EQ(rc, 51);
  // The failed start must undo its own bookkeeping, or the animator would look busy with nothing
  // left to step it.
  EXPECT_EQ(a->animator.running, 0);
  drop(a);
}

} // namespace
