// Dragging a document page in a page control beside the plain document
// view: the UI gallery's "document" screen (a corpus PDF's first page in a
// page control with rulers inside the file-viewer control) and the test
// viewer's document view over the display facade (KELDA_VIEW_DIRECT), each
// run headless and dragged by the same event script: sixty moves of ten
// pixels. Each program reports its drag's cost once the screen has settled
// after it ("... drag cost <frames> frames <us> cpu-us <peak> peak").
//
// Counters, medians of a few runs (KELDA_BENCH_RUNS, default 3):
// frames_per_cpu_s (frames shown over the processor time from the touch
// down until the screen settled), first_page_ms (from the process's start
// to the page laid out and shown: the gallery's "page" line, the viewer's
// "load" line), peak_MiB (the engine heap's peak; the cap is 64 MiB). The
// viewer draws when its host asks for a frame, so it shows fewer frames for
// the same moves: compare the processor time (drag_cpu_ms) as well.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_process.h"

namespace fs = std::filesystem;

namespace {

struct Run {
  bool done = false;
  double frames = 0, cpuMs = 0, firstPageMs = 0, peakBytes = 0;
};

Run dragOnce(const fs::path &file, bool gallery, const fs::path &home) {
  Run r;
  fs::path script = home / "script";
  FILE *f = fopen(script.c_str(), "w");
  if (f == nullptr) return r;
  fputs("100 wait idle 60000\n1000 touch down 0 500 700\n", f);
  int t = 1010;
  for (int i = 1; i <= 60; i++, t += 20) fprintf(f, "%d touch move 0 500 %d\n", t, 700 - 10 * i);
  fprintf(f, "%d touch up 0 500 100\n%d wait idle 60000\n%d exit\n", t, t + 200, t + 300);
  fclose(f);
  std::vector<std::string> env = {"HOME=" + home.string(), "PATH=/usr/bin:/bin",
                                  "KELDA_DIRECTORY=" + file.parent_path().string()};
  std::vector<std::string> args;
  const char *pageLine, *costLine;
  if (gallery) {
    env.push_back("KELDA_GALLERY=document");
    env.push_back("KELDA_GALLERY_DOCUMENT=" + file.filename().string());
    env.push_back("KELDA_GALLERY_DRAG_COST=1");
    args = {KELDA_GALLERY_VIEWER, "--headless", "--script", script.string()};
    pageLine = "Gallery: document page ";
    costLine = "Gallery: drag cost ";
  } else {
    env.push_back("KELDA_VIEW_OPEN=" + file.filename().string());
    env.push_back("KELDA_VIEW_DIRECT=1");
    env.push_back("KELDA_VIEW_DRAG_COST=1");
    args = {KELDA_VIEW_VIEWER, "--headless", "--script", script.string()};
    pageLine = "ViewGlue: load 0 0";
    costLine = "ViewGlue: drag cost ";
  }
  bool paged = false;
  int status = bench_process::runProcess(args, &env, bench_process::Clock::now(), [&](const std::string &line, double at) {
    if (!paged && line.find(pageLine) != std::string::npos) {
      paged = true;
      r.firstPageMs = at;
    }
    const char *cost = strstr(line.c_str(), costLine);
    long frames = 0, us = 0, peak = 0;
    if (cost != nullptr && sscanf(cost + strlen(costLine), "%ld frames %ld cpu-us %ld peak", &frames, &us, &peak) == 3) {
      r.frames = (double)frames;
      r.cpuMs = us / 1000.0;
      r.peakBytes = (double)peak;
      r.done = true;
    }
  });
  if (status == -1 || !paged) r.done = false;
  return r;
}

void drag(benchmark::State &state, const std::string &relative, bool gallery) {
  fs::path file = fs::path(KELDA_CORPUS_DIR) / relative;
  if (!fs::exists(file)) {
    state.SkipWithError("corpus file missing");
    return;
  }
  char tmpl[] = "/tmp/kelda-bench-page-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  fs::path home = tmpl;
  int runs = getenv("KELDA_BENCH_RUNS") != nullptr ? atoi(getenv("KELDA_BENCH_RUNS")) : 3;
  if (runs < 1) runs = 1;
  std::vector<double> rates, cpu, first, peaks;
  for (auto _ : state) {
    for (int i = 0; i < runs; i++) {
      Run r = dragOnce(file, gallery, home);
      if (!r.done || r.cpuMs <= 0) {
        state.SkipWithError("the drag was not reported");
        break;
      }
      rates.push_back(r.frames / (r.cpuMs / 1000.0));
      cpu.push_back(r.cpuMs);
      first.push_back(r.firstPageMs);
      peaks.push_back(r.peakBytes);
    }
    state.SetIterationTime(bench_process::median(cpu) / 1000.0);
  }
  std::error_code ec;
  fs::remove_all(home, ec);
  state.counters["frames_per_cpu_s"] = bench_process::median(rates);
  state.counters["drag_cpu_ms"] = bench_process::median(cpu);
  state.counters["first_page_ms"] = bench_process::median(first);
  state.counters["peak_MiB"] = bench_process::median(peaks) / (1024.0 * 1024.0);
}

void registerAll() {
  for (const char *relative : {"pdf/tracemonkey.pdf", "pdf/mixedfonts.pdf"}) {
    std::string name = relative;
    benchmark::RegisterBenchmark(("PageControl/" + name).c_str(), [name](benchmark::State &s) { drag(s, name, true); })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("DocumentView/" + name).c_str(),
                                 [name](benchmark::State &s) { drag(s, name, false); })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
}

struct Register {
  Register() { registerAll(); }
} registered;

} // namespace
