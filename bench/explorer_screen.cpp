// The explorer screen from outside, as a person starts the viewer without a
// document: the viewer's own application (the test build with the file
// viewer's host and product, headless) starts on the explorer screen and is
// timed to the end of its script once the screen has settled (the splash
// screen holds for 2.5 s of that). A second run opens my documents holding
// 1,000 files before it ends; `folder_ms` is its median less the first's,
// the time to list and draw the folder. The peak resident size of each
// process is kept (the engine's own heap stays under its 64 MiB cap).
//
// KELDA_BENCH_RUNS processes each (5 when unset); the iteration time is the
// median.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_process.h"

namespace fs = std::filesystem;

namespace {

using bench_process::Clock;
using bench_process::median;
using bench_process::msSince;
using bench_process::runProcess;

struct Run {
  bool ok = false;
  double endMs = 0, cpuMs = 0;
  long rssKiB = 0;
};

// A home with my documents holding files (empty names "doc0000.txt" …).
fs::path makeHome(int files) {
  char tmpl[] = "/tmp/kelda-bench-explorer-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return {};
  fs::path root = tmpl;
  fs::path documents = root / "home" / "Documents";
  fs::create_directories(documents);
  fs::create_directories(root / "home" / ".config" / "kelda");
  for (int i = 0; i < files; i++) {
    char name[32];
    snprintf(name, sizeof name, "doc%04d.txt", i);
    std::ofstream(documents / name) << "file " << i << "\n";
  }
  return root;
}

Run startOn(const fs::path &root, bool openFolder) {
  Run r;
  std::ofstream script(root / "script");
  script << "0 wait idle 60000\n";
  // My documents: the first cell of home, under the button bar and the
  // breadcrumb's band.
  if (openFolder) script << "1 touch down 0 168 156\n2 touch up 0 168 156\n2 wait idle 60000\n";
  script << "3 exit\n";
  script.close();
  std::vector<std::string> env = {"HOME=/home", "PATH=/usr/bin:/bin", "KELDA_DIRECTORY=" + root.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR,
                                  "ASAN_OPTIONS=detect_leaks=0"};
  std::vector<std::string> args = {KELDA_START_VIEWER, "--headless", "--script", (root / "script").string()};
  auto start = Clock::now();
  int status = runProcess(args, &env, start, [](const std::string &, double) {}, &r.cpuMs, &r.rssKiB);
  r.endMs = msSince(start);
  r.ok = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

void explorerStart(benchmark::State &state) {
  int runs = 5;
  if (const char *n = getenv("KELDA_BENCH_RUNS"))
    if (atoi(n) > 0) runs = atoi(n);
  fs::path root = makeHome((int)state.range(0));
  if (root.empty()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  std::vector<double> start, folder, rss;
  int failed = 0;
  for (auto _ : state) {
    start.clear(), folder.clear(), rss.clear();
    failed = 0;
    for (int i = 0; i < runs; i++) {
      // The index is rebuilt each time: every run lists the folder afresh.
      std::error_code ec;
      fs::remove(root / "home" / ".config" / "kelda" / "files.db", ec);
      Run plain = startOn(root, false);
      fs::remove(root / "home" / ".config" / "kelda" / "files.db", ec);
      Run listed = startOn(root, true);
      if (!plain.ok || !listed.ok) {
        failed++;
        continue;
      }
      start.push_back(plain.endMs);
      folder.push_back(listed.endMs);
      rss.push_back(std::max(plain.rssKiB, listed.rssKiB) / 1024.0);
    }
    state.SetIterationTime(median(start) / 1000.0);
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  state.counters["runs"] = runs;
  state.counters["failed"] = failed;
  state.counters["start_med_ms"] = median(start);
  state.counters["with_folder_med_ms"] = median(folder);
  state.counters["folder_ms"] = median(folder) - median(start);
  state.counters["rss_med_MiB"] = median(rss);
}

BENCHMARK(explorerStart)->Name("BM_ExplorerScreenStart")->Arg(0)->Arg(1000)->Iterations(1)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
