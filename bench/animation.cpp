// One Conductor frame of 1,000 running move-and-fade animations: each an
// interpolating animator with x, y and alpha tracks, stepped through the
// conductee the Conductor calls, sending its values to a recording
// animatee; beside a plain loop that computes and writes the same values.
// The ratio of the two times per frame is the cost of the animation engine
// over the work itself.
#include <benchmark/benchmark.h>

#include <stdint.h>

#include <vector>

#include "libraries/display/animatee.h"
#include "ui/animation/animator.h"

namespace {

const int Count = 1000;
const uint32_t Duration = 60000; // longer than any run of the benchmark: never ends
const uint32_t Frame = 16;

// Keeps the last value of each property it is sent.
struct Target {
  Animatee animatee;
  int32_t x, y, alpha, commits;
};

int record(Animatee *a, uint32_t message, intptr_t value, int32_t) {
  Target *t = (Target *)a;
  switch (message & Animatee_PropertyMask) {
  case Animatee_X: t->x = (int32_t)value; break;
  case Animatee_Y: t->y = (int32_t)value; break;
  case Animatee_Alpha: t->alpha = (int32_t)value; break;
  case Animatee_Commit: t->commits++; break;
  default: return 0;
  }
  return 1;
}
void keep(Animatee *) {}

void BM_AnimatorFrame(benchmark::State &state) {
  std::vector<Target> targets(Count);
  std::vector<Animation_Interpolate *> runs(Count);
  for (int i = 0; i < Count; i++) {
    Animatee_initialise(&targets[i].animatee, nullptr, record, keep);
    const Animation_TrackDescription tracks[3] = {
        {Animatee_X, i, i + 500, AnimationProfile_Quadratic, nullptr, nullptr},
        {Animatee_Y, 0, 300, AnimationProfile_Quadratic, nullptr, nullptr},
        {Animatee_Alpha, 255, 0, AnimationProfile_Linear, nullptr, nullptr}};
    runs[i] = Animation_Interpolate_create(nullptr, Duration, 0x7FFFFFFE, 3, tracks,
                                           &targets[i].animatee);
    runs[i]->animator.running = 1;
  }
  uint32_t now = 0;
  for (auto _ : state) {
    now = now + Frame < Duration ? now + Frame : Frame;
    for (Animation_Interpolate *r : runs) Animator_conductee(r, now - Frame, now);
    benchmark::DoNotOptimize(targets.data());
  }
  for (Animation_Interpolate *r : runs) Animation_destroy(&r->animator.animation);
  state.counters["animations"] = Count;
}

// The same values, computed and stored directly.
void BM_PlainFrame(benchmark::State &state) {
  struct Plain {
    int32_t x, y, alpha;
  };
  std::vector<Plain> targets(Count);
  uint32_t now = 0;
  for (auto _ : state) {
    now = now + Frame < Duration ? now + Frame : Frame;
    int32_t progress = (int32_t)(((uint64_t)now << 16) / Duration);
    int32_t eased = Animation_Interpolate_applyProfile(progress, AnimationProfile_Quadratic);
    for (int i = 0; i < Count; i++) {
      Plain &p = targets[i];
      p.x = i + (int32_t)((int64_t)eased * 500 / 65536);
      p.y = (int32_t)((int64_t)eased * 300 / 65536);
      p.alpha = 255 - (int32_t)((int64_t)progress * 255 / 65536);
    }
    benchmark::DoNotOptimize(targets.data());
  }
  state.counters["animations"] = Count;
}

BENCHMARK(BM_AnimatorFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainFrame)->Unit(benchmark::kMicrosecond);

} // namespace
