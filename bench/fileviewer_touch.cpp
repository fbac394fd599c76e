// The file viewer's gestures with its chrome shown beside the same gestures
// with the chrome hidden (the baseline): the viewer (tablet-alien-start) is
// started headless on the corpus's tracemonkey.pdf; once the load has
// settled and the top bar has hidden itself, a tap on the top strip brings
// the bar back for the "ChromeShown" runs; then the script pinches two
// fingers from 100 to 200 pixels apart, or drags one finger up for two
// seconds. The viewer's idle reports (KELDA_START_FRAME_COST) just before
// the gesture and once it has settled after the last lift give its cost:
// the frames shown, the processor time of the whole process and the
// longest wait between two frames.
//
// Counters, medians of a few runs (KELDA_BENCH_RUNS, default 3):
// frames_per_cpu_s (frames over processor seconds), cpu_ms, worst_frame_ms.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_copy.h"
#include "bench/bench_process.h"

namespace {

namespace fs = std::filesystem;

// The gestures start this long after the start, when the paper has loaded
// and the bar has hidden itself.
const int Start = 15000;

struct Cost {
  bool done = false;
  double frames = 0, cpuMs = 0, worstMs = 0;
};

void tapStrip(FILE *f) { fprintf(f, "%d touch down 0 300 20\n%d touch up 0 300 20\n", Start - 2000, Start - 1920); }

// Each gesture writes its lines and answers when its last finger lifts.
int pinch(FILE *f) {
  fprintf(f, "%d touch down 0 462 420\n%d touch down 1 562 420\n", Start, Start + 20);
  for (int i = 1; i <= 25; i++) {
    int t = Start + 20 + 20 * i;
    fprintf(f, "%d touch move 0 %d 420\n%d touch move 1 %d 420\n", t, 462 - 2 * i, t + 5, 562 + 2 * i);
  }
  fprintf(f, "%d touch up 0 412 420\n%d touch up 1 612 420\n", Start + 600, Start + 620);
  return Start + 620;
}

int drag(FILE *f) {
  // Two seconds: a move every 20 ms, 4 pixels each.
  fprintf(f, "%d touch down 0 500 700\n", Start);
  for (int i = 1; i <= 100; i++) fprintf(f, "%d touch move 0 500 %d\n", Start + 20 * i, 700 - 4 * i);
  fprintf(f, "%d touch up 0 500 300\n", Start + 2020);
  return Start + 2020;
}

Cost runOnce(const fs::path &corpus, const fs::path &home, bool chrome, int (*gesture)(FILE *)) {
  Cost c;
  fs::path script = home / "script";
  FILE *f = fopen(script.c_str(), "w");
  if (f == nullptr) return c;
  fputs("0 wait idle 120000\n", f);
  if (chrome) tapStrip(f);
  fprintf(f, "%d wait idle 60000\n", Start - 500);
  int lifted = gesture(f);
  fprintf(f, "%d wait idle 60000\n%d exit\n", lifted, lifted);
  fclose(f);
  std::vector<std::string> env = {"HOME=" + home.string(), "PATH=/usr/bin:/bin",
                                  "KELDA_DIRECTORY=" + Bench_copyUnder(corpus.string(), "pdf"),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR,
                                  "KELDA_START_FRAME_COST=1"};
  std::vector<std::string> args = {KELDA_START_VIEWER, "--headless", "--script", script.string(),
                                   "pdf/tracemonkey.pdf"};
  // The last two idle reports: before the gesture and after it.
  const char *marker = "Start: idle ";
  long frames[2] = {}, us[2] = {}, gap = 0;
  int reports = 0;
  int status = bench_process::runProcess(args, &env, bench_process::Clock::now(), [&](const std::string &line, double) {
    const char *at = strstr(line.c_str(), marker);
    long n = 0, cpu = 0, g = 0;
    if (at == nullptr || sscanf(at + strlen(marker), "%ld frames %ld cpu-us %ld gap-us", &n, &cpu, &g) != 3) return;
    frames[0] = frames[1], us[0] = us[1];
    frames[1] = n, us[1] = cpu, gap = g;
    reports++;
  });
  // The first wait, the one before the gesture and the one after it.
  if (reports >= 3) {
    c.frames = (double)(frames[1] - frames[0]);
    c.cpuMs = (us[1] - us[0]) / 1000.0;
    c.worstMs = gap / 1000.0;
    c.done = true;
  }
  if (status == -1) c.done = false;
  return c;
}

void measure(benchmark::State &state, bool chrome, int (*gesture)(FILE *)) {
  fs::path corpus = KELDA_CORPUS_DIR;
  if (!fs::exists(corpus / "pdf/tracemonkey.pdf")) {
    state.SkipWithError("corpus file missing");
    return;
  }
  std::string folder = "/tmp/kelda-bench-fvtouch-XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  int runs = getenv("KELDA_BENCH_RUNS") != nullptr ? atoi(getenv("KELDA_BENCH_RUNS")) : 3;
  if (runs < 1) runs = 1;
  std::vector<double> rates, cpu, worst;
  for (auto _ : state) {
    for (int i = 0; i < runs; i++) {
      Cost c = runOnce(corpus, folder, chrome, gesture);
      if (!c.done || c.cpuMs <= 0) {
        state.SkipWithError("the gesture's cost was not reported");
        break;
      }
      rates.push_back(c.frames / (c.cpuMs / 1000.0));
      cpu.push_back(c.cpuMs);
      worst.push_back(c.worstMs);
    }
    state.SetIterationTime(bench_process::median(cpu) / 1000.0);
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
  state.counters["frames_per_cpu_s"] = bench_process::median(rates);
  state.counters["cpu_ms"] = bench_process::median(cpu);
  state.counters["worst_frame_ms"] = bench_process::median(worst);
}

void registerAll() {
  const struct {
    const char *name;
    int (*gesture)(FILE *);
  } gestures[] = {{"Pinch", pinch}, {"Drag2s", drag}};
  for (const auto &g : gestures)
    for (bool chrome : {false, true}) {
      std::string name = std::string("FileViewerTouch/") + g.name + (chrome ? "/ChromeShown" : "/ChromeHidden");
      int (*gesture)(FILE *) = g.gesture;
      benchmark::RegisterBenchmark(name.c_str(), [chrome, gesture](benchmark::State &s) { measure(s, chrome, gesture); })
          ->UseManualTime()
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
    }
}

struct Register {
  Register() { registerAll(); }
} registered;

} // namespace
