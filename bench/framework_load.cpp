// Opening a document through the application framework beside the former
// direct road: the test build of the viewer, headless, opens one corpus
// file either through SimpleLib_loadDocument (a document slot that loads
// the file into a pending document and swaps it in when its translation
// asks to be shown) or, with KELDA_VIEW_DIRECT, straight through the
// dispatcher into a document view. The time is the viewer's own report of
// the milliseconds from the open to the load's end ("ViewGlue: memory load
// <bytes> <peak> <ms>"), so the process's start-up is left out; the peak is
// the engine heap's.
//
// Benchmarks per file and road, a few runs each (KELDA_BENCH_RUNS, default
// 3), time the median; counters: load median (ms), peak (MiB), and for the
// framework road `ratio`, its median over the direct road's from the same
// run (above 1: slower than the direct road).
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_copy.h"
#include "bench/bench_process.h"

namespace fs = std::filesystem;

namespace {

struct Run {
  bool loaded = false;
  double loadMs = 0;
  double peakBytes = 0;
};

// Runs the viewer on file; the load's report from its output.
Run openOnce(const fs::path &file, bool direct, const fs::path &home) {
  Run r;
  fs::path script = home / "script";
  FILE *f = fopen(script.c_str(), "w");
  if (f == nullptr) return r;
  fputs("0 wait idle 60000\n0 exit\n", f);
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
  long code = -1, now = 0, peak = 0, ms = 0;
  const char *load = strstr(out.c_str(), "ViewGlue: load ");
  if (load != nullptr && sscanf(load, "ViewGlue: load %ld", &code) == 1) r.loaded = code == 0;
  const char *memory = strstr(out.c_str(), "ViewGlue: memory load ");
  if (memory != nullptr && sscanf(memory, "ViewGlue: memory load %ld %ld %ld", &now, &peak, &ms) == 3) {
    r.loadMs = (double)ms;
    r.peakBytes = (double)peak;
  }
  return r;
}

using bench_process::median;

std::map<std::string, double> directMedian; // by file, from this run

void loadTime(benchmark::State &state, const std::string &relative, bool direct) {
  fs::path file = fs::path(KELDA_CORPUS_DIR) / relative;
  if (!fs::exists(file)) {
    state.SkipWithError("corpus file missing");
    return;
  }
  char tmpl[] = "/tmp/kelda-bench-framework-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  fs::path home = tmpl;
  int runs = getenv("KELDA_BENCH_RUNS") != nullptr ? atoi(getenv("KELDA_BENCH_RUNS")) : 3;
  if (runs < 1) runs = 1;
  std::vector<double> times, peaks;
  for (auto _ : state) {
    for (int i = 0; i < runs; i++) {
      Run r = openOnce(file, direct, home);
      if (!r.loaded) {
        state.SkipWithError("the file did not load");
        break;
      }
      times.push_back(r.loadMs);
      peaks.push_back(r.peakBytes);
    }
    state.SetIterationTime(median(times) / 1000.0);
  }
  std::error_code ec;
  fs::remove_all(home, ec);
  double m = median(times);
  state.counters["load_ms"] = m;
  state.counters["peak_MiB"] = median(peaks) / (1024.0 * 1024.0);
  if (direct)
    directMedian[relative] = m;
  else if (directMedian.count(relative) && directMedian[relative] > 0)
    state.counters["ratio"] = m / directMedian[relative];
}

void registerAll() {
  for (const char *relative : {"pdf/tracemonkey.pdf", "docx/ComplexNumberedLists.docx"}) {
    std::string name = relative;
    benchmark::RegisterBenchmark(("DirectRoad/" + name).c_str(),
                                 [name](benchmark::State &s) { loadTime(s, name, true); })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Framework/" + name).c_str(),
                                 [name](benchmark::State &s) { loadTime(s, name, false); })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
}

struct Register {
  Register() { registerAll(); }
} registered;

} // namespace
