// A scripted two-second drag over pdf/tracemonkey.pdf in the test build of
// the viewer, headless: through the application framework (pan gestures
// into the framework's pan control) beside the same drag straight through
// the document view (KELDA_VIEW_DIRECT, the baseline). The viewer reports
// the drag's cost itself ("ViewGlue: drag <moves> <CPU us> <dearest us>
// <heap peak>"): the moves (one frame each) and the core thread's CPU time
// of the moves and redraws while the finger was down, so the process's
// start-up, the load and the display's own drawing threads are left out.
//
// Counters, medians of a few runs (KELDA_BENCH_RUNS, default 3): frames per
// CPU second (moves over that CPU time), the dearest single move or redraw
// (ms), the engine heap's peak (MiB) and, for the framework, the ratio of
// its CPU time to the direct road's from the same run.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_copy.h"
#include "bench/bench_process.h"

namespace fs = std::filesystem;

namespace {

struct Drag {
  bool ran = false;
  double frames = 0, cpuUs = 0, worstUs = 0, peak = 0;
};

Drag dragOnce(const fs::path &file, bool direct, const fs::path &home) {
  Drag r;
  fs::path script = home / "script";
  FILE *f = fopen(script.c_str(), "w");
  if (f == nullptr) return r;
  // Well after the load: down, a move every 16 ms for two seconds (3 px
  // up each), up.
  std::string s = "0 wait idle 60000\n15000 touch down 0 400 600\n";
  for (int i = 1; i <= 125; i++)
    s += std::to_string(15000 + 16 * i) + " touch move 0 400 " + std::to_string(600 - 3 * i) + "\n";
  s += "17020 touch up 0 400 225\n17100 wait idle 60000\n17200 exit\n";
  fputs(s.c_str(), f);
  fclose(f);
  std::vector<std::string> env = {"HOME=" + home.string(), "PATH=/usr/bin:/bin",
                                  "KELDA_DIRECTORY=" + Bench_copyOfFolder(file.parent_path().string()),
                                  "KELDA_VIEW_OPEN=" + file.filename().string()};
  if (direct) env.push_back("KELDA_VIEW_DIRECT=1");
  std::vector<std::string> args = {KELDA_VIEW_VIEWER, "--headless", "--script", script.string(), "--size", "800x1000"};
  std::string out;
  if (bench_process::runProcess(args, &env, bench_process::Clock::now(),
                                [&](const std::string &line, double) { out += line + "\n"; }) == -1)
    return r;
  const char *drag = strstr(out.c_str(), "ViewGlue: drag ");
  long frames = 0, cpu = 0, worst = 0, peak = 0;
  if (drag != nullptr && sscanf(drag, "ViewGlue: drag %ld %ld %ld %ld", &frames, &cpu, &worst, &peak) == 4) {
    r.ran = true;
    r.frames = (double)frames;
    r.cpuUs = (double)cpu;
    r.worstUs = (double)worst;
    r.peak = (double)peak;
  }
  return r;
}

using bench_process::median;

std::map<bool, double> cpuMedian;

void dragCost(benchmark::State &state, bool direct) {
  fs::path file = fs::path(KELDA_CORPUS_DIR) / "pdf/tracemonkey.pdf";
  if (!fs::exists(file)) {
    state.SkipWithError("corpus file missing");
    return;
  }
  char tmpl[] = "/tmp/kelda-bench-drag-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  fs::path home = tmpl;
  int runs = getenv("KELDA_BENCH_RUNS") != nullptr ? atoi(getenv("KELDA_BENCH_RUNS")) : 3;
  if (runs < 1) runs = 1;
  std::vector<double> fps, worst, peaks, cpu;
  for (auto _ : state) {
    for (int i = 0; i < runs; i++) {
      Drag d = dragOnce(file, direct, home);
      if (!d.ran) {
        state.SkipWithError("no drag report");
        break;
      }
      fps.push_back(d.cpuUs > 0 ? d.frames / (d.cpuUs / 1e6) : 0);
      worst.push_back(d.worstUs / 1000.0);
      peaks.push_back(d.peak);
      cpu.push_back(d.cpuUs / 1000.0);
    }
    state.SetIterationTime(median(cpu) / 1000.0);
  }
  std::error_code ec;
  fs::remove_all(home, ec);
  state.counters["fps_cpu"] = median(fps);
  state.counters["worst_ms"] = median(worst);
  state.counters["peak_MiB"] = median(peaks) / (1024.0 * 1024.0);
  cpuMedian[direct] = median(cpu);
  if (!direct && cpuMedian.count(true) && cpuMedian[true] > 0) state.counters["ratio"] = cpuMedian[false] / cpuMedian[true];
}

void registerAll() {
  benchmark::RegisterBenchmark("DirectRoad/drag", [](benchmark::State &s) { dragCost(s, true); })
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Framework/drag", [](benchmark::State &s) { dragCost(s, false); })
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
}

struct Register {
  Register() { registerAll(); }
} registered;

} // namespace
