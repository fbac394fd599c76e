// The slide strip of a 100-slide presentation in the file viewer's test
// build (tablet-alien-start), headless on a 1280 × 800 tablet screen, where
// the strip stands at the right from the start: a finger drags the strip
// up for two seconds (Scroll), or holds slide 2 and drags it down to place
// 5 (Reorder); the baseline (StillStrip) is the same two-second drag on the
// page beside it, the strip's thumbnails standing still on the screen. The
// deck is the corpus's shapes.pptx with its six slides repeated
// (bench/make_long_deck.py). The viewer's idle reports
// (KELDA_START_FRAME_COST) just before the gesture and once it has settled
// give its cost: the frames shown, the processor time of the whole process
// and the longest wait between two frames.
//
// Counters, medians of a few runs (KELDA_BENCH_RUNS, default 3):
// frames_per_cpu_s (frames over processor seconds), frames, cpu_ms,
// worst_frame_ms.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_process.h"

namespace {

namespace fs = std::filesystem;

const int Start = 15000, Slides = 100;
// The strip: 160 wide at the right, cells of 120 under the 56-high bar.
const int StripX = 1200, StripTop = 56, Cell = 120;

int middleOf(int slide) { return StripTop + (slide - 1) * Cell + Cell / 2; }

// Each gesture writes its lines and answers when its finger lifts.
int dragUp(FILE *f, int x) {
  // Two seconds: a move every 20 ms, 4 pixels each.
  fprintf(f, "%d touch down 0 %d 700\n", Start, x);
  for (int i = 1; i <= 100; i++) fprintf(f, "%d touch move 0 %d %d\n", Start + 20 * i, x, 700 - 4 * i);
  fprintf(f, "%d touch up 0 %d 300\n", Start + 2020, x);
  return Start + 2020;
}

int scroll(FILE *f) { return dragUp(f, StripX); }
int still(FILE *f) { return dragUp(f, 560); }

int reorder(FILE *f) {
  // Held for a second and a half, then down three places in 1.2 s.
  fprintf(f, "%d touch down 0 %d %d\n", Start, StripX, middleOf(2));
  for (int k = 0; k <= 12; k++)
    fprintf(f, "%d touch move 0 %d %d\n", Start + 1500 + 100 * k, StripX, middleOf(2) + k * 3 * Cell / 12);
  fprintf(f, "%d touch up 0 %d %d\n", Start + 3000, StripX, middleOf(5));
  return Start + 3000;
}

struct Cost {
  bool done = false;
  double frames = 0, cpuMs = 0, worstMs = 0;
};

Cost runOnce(const fs::path &folder, int (*gesture)(FILE *)) {
  Cost c;
  fs::path script = folder / "script";
  FILE *f = fopen(script.c_str(), "w");
  if (f == nullptr) return c;
  fprintf(f, "0 wait idle 120000\n%d wait idle 60000\n", Start - 500);
  int lifted = gesture(f);
  fprintf(f, "%d wait idle 60000\n%d exit\n", lifted, lifted);
  fclose(f);
  // A fresh home each run: no remembered place in the deck.
  fs::path home = folder / "home";
  std::error_code ec;
  fs::remove_all(home, ec);
  fs::create_directories(home, ec);
  std::vector<std::string> env = {"HOME=" + home.string(), "PATH=/usr/bin:/bin",
                                  "KELDA_DIRECTORY=" + (folder / "documents").string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR,
                                  "KELDA_START_FRAME_COST=1"};
  std::vector<std::string> args = {KELDA_START_VIEWER, "--headless", "--size", "1280x800", "--script",
                                   script.string(), "deck.pptx"};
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
  if (reports >= 3 && status != -1) {
    c.frames = (double)(frames[1] - frames[0]);
    c.cpuMs = (us[1] - us[0]) / 1000.0;
    c.worstMs = gap / 1000.0;
    c.done = true;
  }
  return c;
}

// The folder of the long deck once made (removed at the program's end).
fs::path madeFolder;

// The long deck, made once per program in a folder of its own; empty when
// it could not be made.
const fs::path &deckFolder() {
  static fs::path folder = [] {
    fs::path source = fs::path(KELDA_CORPUS_DIR) / "pptx/shapes.pptx";
    std::string dir = "/tmp/kelda-bench-strip-XXXXXX";
    if (!fs::exists(source) || mkdtemp(dir.data()) == nullptr) return fs::path();
    fs::path documents = fs::path(dir) / "documents";
    fs::create_directories(documents);
    std::string command = "/usr/bin/python3 '" + std::string(KELDA_SOURCE_DIR) + "/bench/make_long_deck.py' '" +
                          source.string() + "' '" + (documents / "deck.pptx").string() + "' " +
                          std::to_string(Slides);
    madeFolder = dir;
    if (system(command.c_str()) != 0) return fs::path();
    return fs::path(dir);
  }();
  return folder;
}

void measure(benchmark::State &state, int (*gesture)(FILE *)) {
  const fs::path &folder = deckFolder();
  if (folder.empty()) {
    state.SkipWithError("the corpus deck is missing or the long deck could not be made");
    return;
  }
  int runs = getenv("KELDA_BENCH_RUNS") != nullptr ? atoi(getenv("KELDA_BENCH_RUNS")) : 3;
  if (runs < 1) runs = 1;
  std::vector<double> rates, frames, cpu, worst;
  for (auto _ : state) {
    for (int i = 0; i < runs; i++) {
      Cost c = runOnce(folder, gesture);
      if (!c.done || c.cpuMs <= 0) {
        state.SkipWithError("the gesture's cost was not reported");
        break;
      }
      rates.push_back(c.frames / (c.cpuMs / 1000.0));
      frames.push_back(c.frames);
      cpu.push_back(c.cpuMs);
      worst.push_back(c.worstMs);
    }
    state.SetIterationTime(bench_process::median(cpu) / 1000.0);
  }
  state.counters["frames_per_cpu_s"] = bench_process::median(rates);
  state.counters["frames"] = bench_process::median(frames);
  state.counters["cpu_ms"] = bench_process::median(cpu);
  state.counters["worst_frame_ms"] = bench_process::median(worst);
}

void registerAll() {
  const struct {
    const char *name;
    int (*gesture)(FILE *);
  } gestures[] = {{"SlideStrip/Scroll", scroll}, {"SlideStrip/Reorder", reorder}, {"SlideStrip/StillStrip", still}};
  for (const auto &g : gestures) {
    int (*gesture)(FILE *) = g.gesture;
    benchmark::RegisterBenchmark(g.name, [gesture](benchmark::State &s) { measure(s, gesture); })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
}

struct Register {
  Register() { registerAll(); }
  ~Register() {
    std::error_code ec;
    if (!madeFolder.empty()) fs::remove_all(madeFolder, ec);
  }
} registered;

} // namespace
