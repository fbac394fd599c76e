// A flick over a wheel of 200 options in the file viewer's start build,
// headless on a 480 × 800 screen over a small document: the format
// controls' spinner, whose grid settles one row under its band
// (KELDA_START_FORMAT=spin), beside a baseline of the same grid scrolling
// freely without snapping ("plain"). The script flicks the wheel upwards and
// waits until the viewer is idle; the viewer's idle reports
// (KELDA_START_FRAME_COST) give the frames drawn and the process's
// processor time, and the difference between the report before the flick
// and the one after it is the flick's cost.
//
// Counters, medians of a few runs (KELDA_BENCH_RUNS, default 3): frames per
// CPU second, frames drawn and the CPU time (ms).
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_process.h"

namespace fs = std::filesystem;

namespace {

struct Run {
  bool ran = false;
  double frames = 0, cpuUs = 0;
};

Run runOnce(const fs::path &home, const char *mode) {
  Run r;
  fs::path script = home / "script";
  // Down on the wheel, up 300 pixels in 60 ms, let go.
  std::ofstream(script) << "0 wait idle 120000\n"
                           "0 touch down 0 240 550\n"
                           "20 touch move 0 240 450\n"
                           "40 touch move 0 240 350\n"
                           "60 touch move 0 240 250\n"
                           "60 touch up 0 240 250\n"
                           "100 wait idle 120000\n"
                           "100 exit\n";
  std::vector<std::string> env = {"HOME=" + home.string(), "PATH=/usr/bin:/bin", "KELDA_DIRECTORY=" + home.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR,
                                  std::string("KELDA_START_FORMAT=") + mode, "KELDA_START_FRAME_COST=1"};
  std::vector<std::string> args = {KELDA_START_VIEWER, "--headless", "--size", "480x800", "--script", script.string(),
                                   "wheel.txt"};
  std::string out;
  if (bench_process::runProcess(args, &env, bench_process::Clock::now(),
                                [&](const std::string &line, double) { out += line + "\n"; }) == -1)
    return r;
  if (out.find("Format: wheel ") == std::string::npos || out.find("Format: wheel failed") != std::string::npos)
    return r;
  long frames[2] = {0, 0}, cpu[2] = {0, 0};
  int seen = 0;
  for (const char *p = strstr(out.c_str(), "Start: idle "); p != nullptr && seen < 2;
       p = strstr(p + 1, "Start: idle ")) {
    long gap = 0;
    if (sscanf(p, "Start: idle %ld frames %ld cpu-us %ld gap-us", &frames[seen], &cpu[seen], &gap) == 3) seen++;
  }
  if (seen < 2) return r;
  r.ran = true;
  r.frames = (double)(frames[1] - frames[0]);
  r.cpuUs = (double)(cpu[1] - cpu[0]);
  return r;
}

void flickCost(benchmark::State &state, const char *mode) {
  char tmpl[] = "/tmp/kelda-bench-spinner-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  fs::path home = tmpl;
  std::ofstream(home / "wheel.txt") << "A wheel over a document.\nA second line.\n";
  int runs = getenv("KELDA_BENCH_RUNS") != nullptr ? atoi(getenv("KELDA_BENCH_RUNS")) : 3;
  if (runs < 1) runs = 1;
  std::vector<double> fps, frames, cpu;
  for (auto _ : state) {
    for (int i = 0; i < runs; i++) {
      Run r = runOnce(home, mode);
      if (!r.ran) {
        state.SkipWithError("no frame cost reported");
        break;
      }
      fps.push_back(r.cpuUs > 0 ? r.frames / (r.cpuUs / 1e6) : 0);
      frames.push_back(r.frames);
      cpu.push_back(r.cpuUs / 1000.0);
    }
    if (!cpu.empty()) state.SetIterationTime(bench_process::median(cpu) / 1000.0);
  }
  std::error_code ec;
  fs::remove_all(home, ec);
  if (fps.empty()) return;
  state.counters["fps_cpu"] = bench_process::median(fps);
  state.counters["frames"] = bench_process::median(frames);
  state.counters["cpu_ms"] = bench_process::median(cpu);
}

void registerAll() {
  benchmark::RegisterBenchmark("Spinner/flick_200_snapping", [](benchmark::State &s) { flickCost(s, "spin"); })
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Plain/flick_200_free_grid", [](benchmark::State &s) { flickCost(s, "plain"); })
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
}

struct Register {
  Register() { registerAll(); }
} registered;

} // namespace
