// The file viewer from outside, as a person starts it with a document: the
// viewer's own application (the test build with the file viewer's host and
// product, headless) is started with the file on its command line, and
// timed from the process's start to the application's report that the
// document has loaded ("FileViewer: loaded", after its first pages were
// laid out), to its first page report ("FileViewer: page") and to the
// process's end once the screen has settled (the splash screen holds for
// 2.5 s of that). Beside it, for the PDF, `pdftoppm -f 1 -l 1 -r 96` draws
// the first page in the same program; `ratio` is our loaded median over
// pdftoppm's median. The peak resident size of each process is kept
// (the engine's own heap stays under its 64 MiB cap inside it).
//
// One benchmark per file, KELDA_BENCH_RUNS processes each (5 when unset);
// the iteration time is the loaded median.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_copy.h"
#include "bench/bench_process.h"

namespace fs = std::filesystem;

namespace {

using bench_process::Clock;
using bench_process::median;
using bench_process::msSince;
using bench_process::runProcess;

const char *const Files[] = {"pdf/tracemonkey.pdf", "docx/ComplexNumberedLists.docx",
                             "xlsx/DataValidations-49244.xlsx", "pptx/54542_cropped_bitmap.pptx"};

struct Run {
  bool ok = false;
  double loadedMs = -1, pageMs = -1, endMs = 0, cpuMs = 0;
  long rssKiB = 0;
};

Run startWith(const fs::path &corpus, const std::string &file, const fs::path &home) {
  Run r;
  fs::path script = home / "script";
  FILE *f = fopen(script.c_str(), "w");
  if (f == nullptr) return r;
  fputs("0 wait idle 60000\n0 exit\n", f);
  fclose(f);
  std::vector<std::string> env = {"HOME=" + home.string(), "PATH=/usr/bin:/bin",
                                  "KELDA_DIRECTORY=" + Bench_copyUnder(corpus.string(), fs::path(file).parent_path().string()),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR,
                                  "ASAN_OPTIONS=detect_leaks=0"};
  std::vector<std::string> args = {KELDA_START_VIEWER, "--headless", "--script", script.string(), file};
  auto start = Clock::now();
  int status = runProcess(
      args, &env, start,
      [&](const std::string &l, double at) {
        if (r.loadedMs < 0 && strstr(l.c_str(), "FileViewer: loaded ") != nullptr) r.loadedMs = at;
        if (r.pageMs < 0 && strstr(l.c_str(), "FileViewer: page ") != nullptr) r.pageMs = at;
      },
      &r.cpuMs, &r.rssKiB);
  r.endMs = msSince(start);
  r.ok = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0 && r.loadedMs >= 0;
  return r;
}

double pdftoppmMs(const fs::path &file, const fs::path &out, long *rssKiB) {
  std::vector<std::string> args = {"pdftoppm", "-f", "1", "-l", "1", "-r", "96", "-png", file.string(),
                                   (out / "page").string()};
  auto start = Clock::now();
  int status = runProcess(args, nullptr, start, [](const std::string &, double) {}, nullptr, rssKiB);
  double ms = msSince(start);
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

void startToFirstPage(benchmark::State &state, const std::string &file) {
  fs::path corpus = KELDA_CORPUS_DIR;
  if (!fs::is_regular_file(corpus / file)) {
    state.SkipWithError("the corpus file is absent");
    return;
  }
  int runs = 5;
  if (const char *n = getenv("KELDA_BENCH_RUNS"))
    if (atoi(n) > 0) runs = atoi(n);
  char tmpl[] = "/tmp/kelda-bench-fvstart-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  fs::path home = tmpl;
  bool pdf = file.size() > 4 && file.compare(file.size() - 4, 4, ".pdf") == 0 &&
             system("pdftoppm -v > /dev/null 2>&1") == 0;
  std::vector<double> loaded, page, end, cpu, rss, peer, peerRss;
  int failed = 0;
  std::error_code ec;
  for (auto _ : state) {
    loaded.clear(), page.clear(), end.clear(), cpu.clear(), rss.clear(), peer.clear(), peerRss.clear();
    failed = 0;
    for (int i = 0; i < runs; i++) {
      Run r = startWith(corpus, file, home);
      if (!r.ok) {
        failed++;
        continue;
      }
      loaded.push_back(r.loadedMs);
      if (r.pageMs >= 0) page.push_back(r.pageMs);
      end.push_back(r.endMs);
      cpu.push_back(r.cpuMs);
      rss.push_back(r.rssKiB / 1024.0);
      if (pdf) {
        fs::path out = home / "peer";
        fs::create_directories(out, ec);
        long kib = 0;
        double ms = pdftoppmMs(corpus / file, out, &kib);
        if (ms >= 0) peer.push_back(ms), peerRss.push_back(kib / 1024.0);
        fs::remove_all(out, ec);
      }
    }
    state.SetIterationTime(median(loaded) / 1000.0);
  }
  fs::remove_all(home, ec);
  state.counters["runs"] = runs;
  state.counters["failed"] = failed;
  state.counters["loaded_med_ms"] = median(loaded);
  state.counters["page_med_ms"] = median(page);
  state.counters["end_med_ms"] = median(end);
  state.counters["cpu_med_ms"] = median(cpu);
  state.counters["rss_med_MiB"] = median(rss);
  if (!peer.empty()) {
    state.counters["pdftoppm_med_ms"] = median(peer);
    state.counters["pdftoppm_rss_MiB"] = median(peerRss);
    state.counters["ratio"] = median(loaded) / median(peer);
    state.SetLabel("vs pdftoppm");
  }
}

// BM_FileViewerStart/<file>.
const bool registered = [] {
  for (const char *file : Files)
    benchmark::RegisterBenchmark((std::string("BM_FileViewerStart/") + file).c_str(), startToFirstPage,
                                 std::string(file))
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  return true;
}();

} // namespace
