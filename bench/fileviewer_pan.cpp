// Panning a document in the file-viewer control through its UE2 handle
// beside the test viewer's plain document view on the same corpus files:
// the UI gallery's "fileviewer" screen pans by sixty steps of ten pixels
// with UE2FileViewer_panDocumentBy (a frame shown after each), the viewer
// (KELDA_VIEW_DIRECT) is dragged sixty moves of ten pixels by the event
// script. Each program reports its pan's cost once the screen has settled
// after it ("... cost <frames> frames <us> cpu-us <peak> peak").
//
// Counters, medians of a few runs (KELDA_BENCH_RUNS, default 3):
// frames_per_cpu_s (frames shown over the processor time from the first
// step until the screen settled), first_frame_ms (the gallery: from
// openDocument to the first frame shown once the document had loaded; the
// viewer: from the process's start to its "load" line), peak_MiB (the
// engine heap's peak; the cap is 64 MiB).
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
  double frames = 0, cpuMs = 0, firstFrameMs = 0, peakBytes = 0;
};

Run panOnce(const fs::path &file, bool control, const fs::path &home) {
  Run r;
  fs::path script = home / "script";
  FILE *f = fopen(script.c_str(), "w");
  if (f == nullptr) return r;
  if (control) {
    fputs("100 wait idle 60000\n1000 key down 109\n1010 key up 109\n1200 wait idle 60000\n1300 exit\n", f);
  } else {
    fputs("100 wait idle 60000\n1000 touch down 0 500 700\n", f);
    int t = 1010;
    for (int i = 1; i <= 60; i++, t += 20) fprintf(f, "%d touch move 0 500 %d\n", t, 700 - 10 * i);
    fprintf(f, "%d touch up 0 500 100\n%d wait idle 60000\n%d exit\n", t, t + 200, t + 300);
  }
  fclose(f);
  std::vector<std::string> env = {"HOME=" + home.string(), "PATH=/usr/bin:/bin",
                                  "KELDA_DIRECTORY=" + file.parent_path().string()};
  std::vector<std::string> args;
  const char *costLine;
  if (control) {
    env.push_back("KELDA_GALLERY=fileviewer");
    env.push_back("KELDA_GALLERY_FILE=" + file.filename().string());
    args = {KELDA_GALLERY_VIEWER, "--headless", "--script", script.string()};
    costLine = "Gallery: fileviewer pan cost ";
  } else {
    env.push_back("KELDA_VIEW_OPEN=" + file.filename().string());
    env.push_back("KELDA_VIEW_DIRECT=1");
    env.push_back("KELDA_VIEW_DRAG_COST=1");
    args = {KELDA_VIEW_VIEWER, "--headless", "--script", script.string()};
    costLine = "ViewGlue: drag cost ";
  }
  bool shown = false;
  int status = bench_process::runProcess(args, &env, bench_process::Clock::now(), [&](const std::string &line, double at) {
    const char *first = strstr(line.c_str(), "Gallery: fileviewer first frame ");
    long us = 0;
    if (control && first != nullptr && sscanf(first + 32, "%ld", &us) == 1) {
      shown = true;
      r.firstFrameMs = us / 1000.0;
    } else if (!control && !shown && line.find("ViewGlue: load 0 0") != std::string::npos) {
      shown = true;
      r.firstFrameMs = at;
    }
    const char *cost = strstr(line.c_str(), costLine);
    long frames = 0, peak = 0;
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

void pan(benchmark::State &state, const std::string &relative, bool control) {
  fs::path file = fs::path(KELDA_CORPUS_DIR) / relative;
  if (!fs::exists(file)) {
    state.SkipWithError("corpus file missing");
    return;
  }
  char tmpl[] = "/tmp/kelda-bench-fvpan-XXXXXX";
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
      Run r = panOnce(file, control, home);
      if (!r.done || r.cpuMs <= 0) {
        state.SkipWithError("the pan was not reported");
        break;
      }
      rates.push_back(r.frames / (r.cpuMs / 1000.0));
      cpu.push_back(r.cpuMs);
      first.push_back(r.firstFrameMs);
      peaks.push_back(r.peakBytes);
    }
    state.SetIterationTime(bench_process::median(cpu) / 1000.0);
  }
  std::error_code ec;
  fs::remove_all(home, ec);
  state.counters["frames_per_cpu_s"] = bench_process::median(rates);
  state.counters["pan_cpu_ms"] = bench_process::median(cpu);
  state.counters["first_frame_ms"] = bench_process::median(first);
  state.counters["peak_MiB"] = bench_process::median(peaks) / (1024.0 * 1024.0);
}

void registerAll() {
  for (const char *relative : {"txt/ascii.txt", "pdf/mixedfonts.pdf"}) {
    std::string name = relative;
    benchmark::RegisterBenchmark(("FileViewerPan/" + name).c_str(), [name](benchmark::State &s) { pan(s, name, true); })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("DocumentViewDrag/" + name).c_str(),
                                 [name](benchmark::State &s) { pan(s, name, false); })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
}

struct Register {
  Register() { registerAll(); }
} registered;

} // namespace
