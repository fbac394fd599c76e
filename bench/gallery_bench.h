// What the benchmarks that drive the UI gallery beside the test viewer share:
// the event script of a drag (sixty moves of ten pixels), one headless run of
// either program over a corpus file until it reports its cost ("... cost
// <frames> frames <us> cpu-us <peak> peak"), and the medians of a few runs
// (KELDA_BENCH_RUNS, default 3) as counters.
#pragma once

#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_copy.h"
#include "bench/bench_process.h"

namespace gallery_bench {

namespace fs = std::filesystem;

struct Run {
  bool done = false;
  double frames = 0, cpuMs = 0, firstMs = 0, peakBytes = 0;
};

// The drag's script: a touch at (500, 700) moved up ten pixels every 20 ms
// sixty times, let go, then a wait for the screen to settle.
inline void writeDrag(FILE *f) {
  fputs("100 wait idle 60000\n1000 touch down 0 500 700\n", f);
  int t = 1010;
  for (int i = 1; i <= 60; i++, t += 20) fprintf(f, "%d touch move 0 500 %d\n", t, 700 - 10 * i);
  fprintf(f, "%d touch up 0 500 100\n%d wait idle 60000\n%d exit\n", t, t + 200, t + 300);
}

// Runs program headless over file's folder with home as its HOME, the script
// writeScript(FILE *) writes and the extra environment env. first(line, at,
// shown, &ms) tells whether a line shows the document first (ms set to when);
// the line with costLine gives the cost. The run is done when both came and
// the program started.
template <class Script, class First>
Run runOnce(const fs::path &file, const fs::path &home, Script writeScript, const std::vector<std::string> &extraEnv,
            const char *program, const char *costLine, First first) {
  Run r;
  fs::path script = home / "script";
  FILE *f = fopen(script.c_str(), "w");
  if (f == nullptr) return r;
  writeScript(f);
  fclose(f);
  std::vector<std::string> env = {"HOME=" + home.string(), "PATH=/usr/bin:/bin",
                                  "KELDA_DIRECTORY=" + Bench_copyOfFolder(file.parent_path().string())};
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<std::string> args = {program, "--headless", "--script", script.string()};
  bool shown = false;
  int status = bench_process::runProcess(args, &env, bench_process::Clock::now(), [&](const std::string &line, double at) {
    if (first(line, at, shown, &r.firstMs)) shown = true;
    const char *cost = strstr(line.c_str(), costLine);
    long frames = 0, us = 0, peak = 0;
    if (cost != nullptr && sscanf(cost + strlen(costLine), "%ld frames %ld cpu-us %ld peak", &frames, &us, &peak) == 3) {
      r.frames = (double)frames;
      r.cpuMs = us / 1000.0;
      r.peakBytes = (double)peak;
      r.done = true;
    }
  });
  if (status == -1 || !shown) r.done = false;
  return r;
}

// The test viewer's plain document view (KELDA_VIEW_DIRECT) over file,
// dragged by writeDrag's script; shown at its "load" line.
inline Run viewerDrag(const fs::path &file, const fs::path &home) {
  return runOnce(file, home, writeDrag,
                 {"KELDA_VIEW_OPEN=" + file.filename().string(), "KELDA_VIEW_DIRECT=1", "KELDA_VIEW_DRAG_COST=1"},
                 KELDA_VIEW_VIEWER, "ViewGlue: drag cost ", [](const std::string &line, double at, bool shown, double *ms) {
                   if (shown || line.find("ViewGlue: load 0 0") == std::string::npos) return false;
                   *ms = at;
                   return true;
                 });
}

// Runs once(file, home) KELDA_BENCH_RUNS times over the corpus file relative
// in a temporary home made from tmpl, timing the iteration by the median
// processor time. Counters: frames_per_cpu_s, cpuCounter (ms), firstCounter
// (ms), peak_MiB; missing is the error when a run reported no cost.
template <class Once>
void measure(benchmark::State &state, const std::string &relative, const char *tmpl, const char *missing,
             const char *cpuCounter, const char *firstCounter, Once once) {
  fs::path file = fs::path(KELDA_CORPUS_DIR) / relative;
  if (!fs::exists(file)) {
    state.SkipWithError("corpus file missing");
    return;
  }
  std::string folder = tmpl;
  if (mkdtemp(folder.data()) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  fs::path home = folder;
  int runs = getenv("KELDA_BENCH_RUNS") != nullptr ? atoi(getenv("KELDA_BENCH_RUNS")) : 3;
  if (runs < 1) runs = 1;
  std::vector<double> rates, cpu, first, peaks;
  for (auto _ : state) {
    for (int i = 0; i < runs; i++) {
      Run r = once(file, home);
      if (!r.done || r.cpuMs <= 0) {
        state.SkipWithError(missing);
        break;
      }
      rates.push_back(r.frames / (r.cpuMs / 1000.0));
      cpu.push_back(r.cpuMs);
      first.push_back(r.firstMs);
      peaks.push_back(r.peakBytes);
    }
    state.SetIterationTime(bench_process::median(cpu) / 1000.0);
  }
  std::error_code ec;
  fs::remove_all(home, ec);
  state.counters["frames_per_cpu_s"] = bench_process::median(rates);
  state.counters[cpuCounter] = bench_process::median(cpu);
  state.counters[firstCounter] = bench_process::median(first);
  state.counters["peak_MiB"] = bench_process::median(peaks) / (1024.0 * 1024.0);
}

// Registers name/relative as one run of fn(state, relative), timed by hand.
template <class Fn>
void registerRun(const std::string &name, const std::string &relative, Fn fn) {
  benchmark::RegisterBenchmark((name + "/" + relative).c_str(), [relative, fn](benchmark::State &s) { fn(s, relative); })
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
}

} // namespace gallery_bench
