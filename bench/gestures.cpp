// Gesture recognition: what one pen move costs the gesture manager, a
// 30-point stroke scaled, resampled and scored against 100 templates.
// Counter: one match as a percentage of the 16 ms frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "ui/model/interaction/gestures.h"

namespace {

// A curved stroke of n points; k varies its bend and turn.
std::vector<Point> stroke(int n, int k) {
  std::vector<Point> v;
  double turn = k * 0.0628, bend = (k % 7) * 0.3;
  for (int i = 0; i < n; i++) {
    double t = (double)i / (n - 1);
    double x = 200 * t, y = 80 * std::sin(bend * 3.14159 * t);
    v.push_back({(int32_t)(x * std::cos(turn) - y * std::sin(turn)),
                 (int32_t)(x * std::sin(turn) + y * std::cos(turn))});
  }
  return v;
}

void BM_MatchAgainst100Templates(benchmark::State &state) {
  Gestures_Library *lib = nullptr;
  Gestures_Group *group = nullptr;
  Gestures_initialise(&lib, nullptr);
  Gestures_createGroup(lib, &group);
  for (int k = 0; k < 100; k++) {
    std::vector<Point> pts = stroke(40, k);
    Gestures_Path *p = Gestures_createPathFromPoints((int32_t)pts.size(), pts.data());
    if (Gestures_addGesture(lib, group, p, (int8_t)k) != 0) Gestures_destroyPath(p);
  }
  std::vector<Point> pts = stroke(30, 37);
  Gestures_Path *pen = Gestures_createPathFromPoints((int32_t)pts.size(), pts.data());
  Gestures_MatchResult best[1];
  int32_t count = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    Gestures_matchGesture(lib, group, pen, 1, &count, best);
    benchmark::DoNotOptimize(best[0].score);
  }
  double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  state.counters["us_per_match"] = us / (double)state.iterations();
  state.counters["pct_of_frame"] = 100.0 * us / ((double)state.iterations() * 16000.0);
  Gestures_destroyPath(pen);
  Gestures_destroyGroup(group);
  Gestures_finalise(lib);
}
BENCHMARK(BM_MatchAgainst100Templates);

} // namespace
