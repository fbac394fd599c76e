// Long PDFs from outside: the corpus's 14-page paper repeated by qpdf into
// 14 / 280 / 2,002 / 10,010 pages (the pages share their fonts and
// content), each opened in a viewer process of its own (the test build of
// the viewer, headless, 800 x 1000, as bench/large_word.cpp opens its
// documents), loading page by page as the application does
// (page.on.demand and render.on.demand set): the time from the process's
// start to the settled screen (the load's first pass over every page
// included), the engine heap once the screen settled ("ViewGlue: memory
// idle ..."), and whether the document loaded at all (a document beyond
// the engine's 64 MiB is refused: loaded 0, its figures -1).
//
// Counters per size: <pages>_loaded, <pages>_settle_ms, <pages>_load_ms
// (the load reported), <pages>_idle_ms (every page read and the screen
// idle), <pages>_heap_MiB, <pages>_B_per_page (the heap each page costs
// above the 14-page file's); and 10010_over_2002(_load, _idle), the times'
// ratios that a load linear in pages keeps near 5. Skipped without qpdf or the corpus.
// KELDA_BENCH_VIEWER names another build of the viewer (an older one, for
// before and after figures on the same machine state).
//
// Figures on the lanes' shared machine (load average about 20), the same
// files, before -> after the first pass gave far pages back and pages read
// one by one shared their images: heap once settled 6.69 -> 2.84 MiB at 14
// pages, 66.4 MiB at the cap (1,751 allocations refused) -> 3.01 MiB at
// 280, 57.6 MiB at the cap (6,522 refused, and the viewer did not end) ->
// 4.12 MiB at 2,002, not measured -> 8.06 MiB at 10,010: 663 / 674 / 548 B
// a page above the 14-page file's. Load reported after 53 / 54 / 337 /
// 2,582 ms, first screen settled after 24 / 24 / 56 / 166 ms.
//
// Figures on the lanes' shared machine (load average about 30), before ->
// after a flat page tree's root stayed read between pages, container
// children were read by index from the last one reached, and the page
// and section cursors held through additions after them. In the
// application (BM_LongPdfProgram, the release viewer): "loading" to
// "loaded" 236 -> 197 ms at 2,002 pages and 1,307 -> 328 ms at 10,010
// (10010_over_2002_load 5.5 -> 1.7); processor time of the whole run,
// every page read, 5.43 -> 5.43 s and 37.7 -> 28.2 s (10010_over_2002_cpu
// 6.9 -> 5.2); End, Home and End reached the pages asked for at every
// size, no allocation refused, no memory warning. In the view
// (BM_LongPdf): heap once settled at 10,010 pages 8.22 -> 11.17 MiB (564
// -> 874 B a page above the 14-page file's: the root's /Kids kept), load
// reported after 3.3 -> 1.7 s, every page read after 11.9 -> 9.9 s.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/product_open.h"
#include "bench/view_open.h"

namespace fs = std::filesystem;

namespace {

const int Repeats[] = {1, 20, 143, 715}; // copies of the 14-page paper

struct Run {
  bool loaded = false;
  double settleMs = -1, peakBytes = -1; // the heap once settled
  double loadMs = -1, idleMs = -1;      // the load reported; every page read and the screen idle
};

// The made files in a temporary folder removed at the process's end; ""
// when qpdf or the paper is missing.
std::string madeFolder() {
  static bench_process::MadeFolder made("kelda-bench-longpdf-", [](const std::string &dir) {
    std::string paper = std::string(KELDA_CORPUS_DIR) + "/pdf/tracemonkey.pdf";
    if (!fs::exists(paper) || system("qpdf --version > /dev/null 2>&1") != 0) return false;
    for (int n : Repeats) {
      std::string command = "qpdf --empty --pages";
      for (int i = 0; i < n; i++) command += " '" + paper + "'";
      command += " -- '" + dir + "/long-" + std::to_string(14 * n) + ".pdf' > /dev/null 2>&1";
      if (system(command.c_str()) != 0) return false;
    }
    return true;
  });
  return made.path;
}

Run openOnce(const fs::path &file, const fs::path &home) {
  ViewOpen_Result v = ViewOpen_once(KELDA_VIEW_VIEWER, file, home, 600000,
                                    {"KELDA_VIEW_SETINT=page.on.demand=1;render.on.demand=1"});
  Run r;
  if (!v.loaded || v.nowBytes < 0) return r;
  r.loaded = true;
  r.settleMs = v.settleMs;
  r.peakBytes = v.nowBytes;
  r.loadMs = v.loadMs;
  r.idleMs = v.idleMs;
  return r;
}

void BM_LongPdf(benchmark::State &state) {
  std::string folder = madeFolder();
  if (folder.empty()) {
    state.SkipWithError("the files could not be made (no qpdf or no corpus)");
    return;
  }
  char tmpl[] = "/tmp/kelda-bench-longpdfhome-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  fs::path home = tmpl;
  std::vector<Run> results;
  for (auto _ : state) {
    results.clear();
    for (int n : Repeats) results.push_back(openOnce(fs::path(folder) / ("long-" + std::to_string(14 * n) + ".pdf"), home));
    double last = -1;
    for (const Run &r : results)
      if (r.loaded) last = r.settleMs;
    state.SetIterationTime(last > 0 ? last / 1000.0 : 0.001);
  }
  std::error_code ec;
  fs::remove_all(home, ec);
  const Run &base = results[0];
  for (size_t i = 0; i < results.size(); i++) {
    const Run &r = results[i];
    int pages = 14 * Repeats[i];
    std::string p = std::to_string(pages);
    state.counters[p + "_loaded"] = r.loaded;
    state.counters[p + "_settle_ms"] = r.settleMs;
    state.counters[p + "_load_ms"] = r.loadMs;
    state.counters[p + "_idle_ms"] = r.idleMs;
    state.counters[p + "_heap_MiB"] = r.loaded ? r.peakBytes / (1024.0 * 1024.0) : -1;
    if (i > 0) state.counters[p + "_B_per_page"] = r.loaded && base.loaded ? (r.peakBytes - base.peakBytes) / (pages - 14) : -1;
  }
  const Run &r2002 = results[2], &r10010 = results[3];
  state.counters["10010_over_2002"] = r2002.loaded && r10010.loaded ? r10010.settleMs / r2002.settleMs : -1;
  state.counters["10010_over_2002_load"] = r2002.loaded && r10010.loaded ? r10010.loadMs / r2002.loadMs : -1;
  state.counters["10010_over_2002_idle"] = r2002.loaded && r10010.loaded ? r10010.idleMs / r2002.idleMs : -1;
}

BENCHMARK(BM_LongPdf)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same files in the application itself (its page selector and page
// list fed as the load goes), End, Home and End pressed and each waited on:
// <pages>_load_ms ("loading" to "loaded"), <pages>_done_ms ("loading" to
// the process's end, every page read on the way; each wait until idle
// lasts some 2.5 s at the least, so a short file's figure is those waits),
// <pages>_cpu_ms (the process's processor time: every page read, less
// sensitive to a busy machine), <pages>_refused (engine allocations
// refused), <pages>_warned (memory ran out on screen), <pages>_ok (exit 0,
// End reached the last page, Home the first and End the last again);
// 10010_over_2002_load, _done and _cpu, which a load linear in pages keeps
// near 5.
void BM_LongPdfProgram(benchmark::State &state) {
  std::string folder = madeFolder();
  if (folder.empty()) {
    state.SkipWithError("the files could not be made (no qpdf or no corpus)");
    return;
  }
  std::vector<ProductOpen_Result> results;
  for (auto _ : state) {
    results.clear();
    for (int n : Repeats) {
      std::string name = "long-" + std::to_string(14 * n) + ".pdf";
      results.push_back(ProductOpen_run(KELDA_PRODUCT_VIEWER, KELDA_RESOURCE_DIR, fs::path(folder) / name,
                                        fs::path(folder) / ("work-" + std::to_string(n)), {"0xF057", "0xF050", "0xF057"},
                                        600000));
    }
    const ProductOpen_Result &last = results.back();
    state.SetIterationTime(last.doneMs > 0 ? last.doneMs / 1000.0 : 0.001);
  }
  for (size_t i = 0; i < results.size(); i++) {
    const ProductOpen_Result &r = results[i];
    int pages = 14 * Repeats[i];
    std::string p = std::to_string(pages);
    size_t k = r.pages.size();
    bool paged = k >= 3 && r.pages[k - 3] == pages && r.pages[k - 2] == 1 && r.pages[k - 1] == pages;
    state.counters[p + "_ok"] = r.exitStatus == 0 && r.pageCount == pages && (pages == 14 || paged);
    state.counters[p + "_load_ms"] = r.loadMs;
    state.counters[p + "_done_ms"] = r.doneMs;
    state.counters[p + "_cpu_ms"] = r.cpuMs;
    state.counters[p + "_refused"] = (double)r.refused;
    state.counters[p + "_warned"] = r.memoryWarning;
  }
  const ProductOpen_Result &a = results[2], &b = results[3];
  state.counters["10010_over_2002_load"] = a.loadMs > 0 && b.loadMs > 0 ? b.loadMs / a.loadMs : -1;
  state.counters["10010_over_2002_done"] = a.doneMs > 0 && b.doneMs > 0 ? b.doneMs / a.doneMs : -1;
  state.counters["10010_over_2002_cpu"] = a.exitStatus == 0 && b.exitStatus == 0 ? b.cpuMs / a.cpuMs : -1;
}

BENCHMARK(BM_LongPdfProgram)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
