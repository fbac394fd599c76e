// A stack of three option blades shown and hidden five times over an open
// word-processing document in the file viewer's test build, headless on a
// 480 × 800 screen: through the blade manager's slides
// (KELDA_START_BLADES_BENCH=slide) beside a baseline of the same three
// panels moved by a fixed step each frame without animation ("plain"). The
// viewer reports "Blades: bench <mode> <frames> <CPU us>": the frames drawn
// while the stack moved and the process's processor time over them, so
// start-up and the document's load are left out.
//
// Counters, medians of a few runs (KELDA_BENCH_RUNS, default 3): frames per
// CPU second, frames drawn and the CPU time (ms). A generated document
// stands in when the corpus is absent.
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

Run runOnce(const fs::path &documents, const std::string &document, const char *mode, const fs::path &home) {
  Run r;
  fs::path script = home / "script";
  std::ofstream(script) << "0 wait idle 120000\n0 wait idle 120000\n0 exit\n";
  std::vector<std::string> env = {"HOME=" + home.string(), "PATH=/usr/bin:/bin",
                                  "KELDA_DIRECTORY=" + documents.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR,
                                  std::string("KELDA_START_BLADES_BENCH=") + mode};
  std::vector<std::string> args = {KELDA_START_VIEWER, "--headless", "--size", "480x800", "--script", script.string(),
                                   document};
  std::string out;
  if (bench_process::runProcess(args, &env, bench_process::Clock::now(),
                                [&](const std::string &line, double) { out += line + "\n"; }) == -1)
    return r;
  const char *line = strstr(out.c_str(), "Blades: bench ");
  long kind = 0, frames = 0, cpu = 0;
  if (line != nullptr && sscanf(line, "Blades: bench %ld %ld %ld", &kind, &frames, &cpu) == 3) {
    r.ran = true;
    r.frames = (double)frames;
    r.cpuUs = (double)cpu;
  }
  return r;
}

void stackCost(benchmark::State &state, const char *mode) {
  char tmpl[] = "/tmp/kelda-bench-blades-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  fs::path home = tmpl, documents = KELDA_CORPUS_DIR;
  std::string document = "docx/Styles.docx";
  if (!fs::exists(documents / document)) {
    // A plain-text document serves when the corpus is absent.
    documents = home;
    document = "blades.txt";
    std::ofstream(home / document) << "Blades over a document.\nA second line.\n";
  }
  int runs = getenv("KELDA_BENCH_RUNS") != nullptr ? atoi(getenv("KELDA_BENCH_RUNS")) : 3;
  if (runs < 1) runs = 1;
  std::vector<double> fps, frames, cpu;
  for (auto _ : state) {
    for (int i = 0; i < runs; i++) {
      Run r = runOnce(documents, document, mode, home);
      if (!r.ran) {
        state.SkipWithError("no bench report");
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
  benchmark::RegisterBenchmark("Blades/stack_of_three_slides", [](benchmark::State &s) { stackCost(s, "slide"); })
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Plain/stack_of_three_moved", [](benchmark::State &s) { stackCost(s, "plain"); })
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
}

struct Register {
  Register() { registerAll(); }
} registered;

} // namespace
