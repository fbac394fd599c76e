// The whole system from outside: each corpus file opened in a viewer process
// of its own (the test build of the viewer, headless, as the host starts the
// engine: start list, agent table, dispatcher, layout, the first page drawn
// on the host screen), timed from the process's start to the settled screen
// and to the process's end (engine shut down). The settled screen is the
// moment the host showed the frame whose pixels the idle answer confirms:
// the viewer's platform hashes every frame the host shows, and its idle
// answer writes when a frame last showed other pixels than the one before
// ("tablet-platform: idle; the screen last changed at ... (monotonic <us>
// us)", the same clock as this process's). Beside it, the moment the poll
// noticed ("ViewGlue: images idle", written after the paint that answers
// the test viewer's idle question: the questions come 20 ms after each busy
// answer, so this figure sits on that grid). The engine heap's peak comes
// from the viewer's own report ("ViewGlue: memory idle ...").
//
// Beside the corpus, BM_FirstPageMade: documents made by the benchmark
// (bench/make_first_page_docs.py, into a temporary folder) at 1x, 10x and
// 100x of a small one (text lines, Word paragraphs, sheet rows of 8 columns
// with one formula a row, PDF pages), and one-cell sheets whose cell lies
// at A1, XFD1048576 or A1048576, with and without a table, and a corpus PDF
// of 14 pages beside its pages 25 times over (qpdf): each file's settle,
// processor time and heap, and its ratio to the set's first file.
//
// One benchmark per corpus format, one iteration over the format's files
// (all of them, or the first KELDA_BENCH_FILES by name), its time the median
// of the files' settle times. Counters: files, loaded, settle median and worst
// (ms, the screen's last change), noticed median and worst (ms, the poll's
// answer), untraced (files whose viewer wrote no change time: their settle
// is the noticed one), process end median (ms), the process's processor
// time median (ms, user and system: less sensitive to a busy machine than
// the wall clock), heap peak median and largest (MiB); with KELDA_BENCH_EACH
// set, each file's times go to stderr. With KELDA_BENCH_RUNS=N (1 to 9,
// default 3) each file is opened N times, the peers' runs taken in turn with
// ours, and each of its figures is the median of its N runs: a single run
// that a busy moment of the machine slows moves neither a file's figure nor
// the format's worst. Beside
// them the peer on the same files at the same pixel size, from the same run:
// `pdftoppm` for PDFs (the part of the first page the screen shows, at the
// screen's resolution), LibreOffice's headless conversion to PNG for office files when
// `soffice` is installed (skipped otherwise); `ratio` is our settle median
// over the peer's median (below 1: faster than the peer; noticed_ratio the
// same with the noticed median), with the peer's
// processor time median beside ours. PDFs have a second peer, `mutool draw`
// (mupdf-tools, skipped when not installed), drawing page 1 at the screen's
// resolution to PNG on one thread: it has no clip, so it draws the whole page,
// which holds the screen's part (counters mutool_*, mutool_ratio,
// mutool_noticed_ratio). Compare ratios; absolute times depend on the
// machine and its load.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_copy.h"
#include "bench/bench_process.h"

namespace fs = std::filesystem;

namespace {

using bench_process::Clock;
using bench_process::median;
using bench_process::msSince;
using bench_process::runProcess;

// The host screen, in pixels.
const int ScreenW = 800, ScreenH = 1000;

const char *const Formats[] = {"doc", "docx", "xls", "xlsx", "ppt", "pptx", "pdf", "hwp",
                               "txt", "wmf", "emf", "png", "jpeg", "gif", "bmp"};

bool isOffice(const std::string &format) {
  return format == "doc" || format == "docx" || format == "xls" || format == "xlsx" || format == "ppt" ||
         format == "pptx";
}

struct Timing {
  bool ran = false;      // the process started and ended
  bool settled = false;  // the settled screen was reported
  bool loaded = false;   // "ViewGlue: load 0 ..."
  bool traced = false;   // the idle answer said when the screen last changed
  double settleMs = 0;   // process start to the screen's last change (the noticed time when untraced)
  double noticedMs = 0;  // process start to the idle answer's line
  double endMs = 0;      // process start to its exit
  double peakBytes = 0;  // engine heap peak when the screen settled
  int dpi = 0;           // the screen's resolution ("ViewGlue: shown <w> <h> <dpi>")
  double cpuMs = 0;      // processor time of the whole process (all its threads)
  // The peers on the same file (negative: not run or failed).
  double peerMs = -1, peerCpuMs = 0, mutoolMs = -1, mutoolCpuMs = 0;
};

long long monotonicUs() {
  timespec t = {};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

// One file in the viewer: see the comment at the top.
Timing openInViewer(const fs::path &file, const fs::path &home) {
  Timing t;
  fs::path script = home / "script";
  FILE *f = fopen(script.c_str(), "w");
  if (f == nullptr) return t;
  fputs("0 wait idle 60000\n0 exit\n", f);
  fclose(f);
  std::vector<std::string> env = {"HOME=" + home.string(), "PATH=/usr/bin:/bin",
                                  "KELDA_DIRECTORY=" + Bench_copyOfFolder(file.parent_path().string()),
                                  "KELDA_VIEW_OPEN=" + file.filename().string()};
  // KELDA_BENCH_VIEWER names another build of the viewer (an older one, to
  // compare two builds on the same machine state).
  const char *viewer = getenv("KELDA_BENCH_VIEWER");
  std::vector<std::string> args = {viewer != nullptr && viewer[0] != 0 ? viewer : KELDA_VIEW_VIEWER, "--headless",
                                   "--script", script.string(), "--size",
                                   std::to_string(ScreenW) + "x" + std::to_string(ScreenH)};
  auto start = Clock::now();
  long long startUs = monotonicUs(), changedUs = 0;
  int status = runProcess(args, &env, start, [&](const std::string &l, double at) {
    long code = -1, now = 0, peak = 0, ms = 0;
    long long whole = 0, part = 0, us = 0;
    const char *changed = strstr(l.c_str(), "tablet-platform: idle; the screen last changed at ");
    if (changedUs == 0 && changed != nullptr &&
        sscanf(changed, "tablet-platform: idle; the screen last changed at %lld.%lld ms (monotonic %lld us)", &whole,
               &part, &us) == 3)
      changedUs = us;
    int w = 0, h = 0, dpi = 0;
    const char *shown = strstr(l.c_str(), "ViewGlue: shown ");
    if (shown != nullptr && sscanf(shown, "ViewGlue: shown %d %d %d", &w, &h, &dpi) == 3) t.dpi = dpi;
    const char *load = strstr(l.c_str(), "ViewGlue: load ");
    if (load != nullptr && sscanf(load, "ViewGlue: load %ld", &code) == 1) t.loaded = code == 0;
    const char *idle = strstr(l.c_str(), "ViewGlue: memory idle ");
    if (idle != nullptr && sscanf(idle, "ViewGlue: memory idle %ld %ld %ld", &now, &peak, &ms) == 3)
      t.peakBytes = (double)peak;
    if (!t.settled && strstr(l.c_str(), "ViewGlue: images idle") != nullptr) {
      t.settled = true;
      t.noticedMs = at;
    }
  }, &t.cpuMs);
  t.endMs = msSince(start);
  t.traced = changedUs != 0;
  t.settleMs = t.traced ? (double)(changedUs - startUs) / 1000.0 : t.noticedMs;
  t.ran = status != -1 && WIFEXITED(status);
  return t;
}

// The peer's time for one file, in ms; negative when it failed. The view
// shows the first page at the screen's resolution from its top left corner:
// pdftoppm draws the same pixels (that part of page 1 at that resolution).
double peerMs(const std::string &format, const fs::path &file, const fs::path &out, int dpi, double *cpuMs,
              bool mutool = false) {
  std::vector<std::string> args;
  if (mutool)
    args = {"mutool", "draw", "-q", "-r", std::to_string(dpi), "-F", "png", "-o", (out / "page.png").string(),
            file.string(), "1"};
  else if (format == "pdf")
    args = {"pdftoppm", "-f", "1", "-l", "1", "-png", "-r", std::to_string(dpi), "-x", "0", "-y", "0",
            "-W", std::to_string(ScreenW), "-H", std::to_string(ScreenH), file.string(), (out / "page").string()};
  else
    args = {"soffice", "--headless", "--convert-to", "png", "--outdir", out.string(), file.string()};
  auto start = Clock::now();
  int status = runProcess(args, nullptr, start, [](const std::string &, double) {}, cpuMs);
  double ms = msSince(start);
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

bool havePeer(const std::string &format) {
  if (format == "pdf") return system("pdftoppm -v > /dev/null 2>&1") == 0;
  if (isOffice(format)) return system("command -v soffice > /dev/null 2>&1") == 0;
  return false;
}

bool haveMutool() { return system("command -v mutool > /dev/null 2>&1") == 0; }

double worst(const std::vector<double> &v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// The peer's time for one file into *ms and *cpu, in a folder of its own.
void timePeer(const std::string &format, const fs::path &file, const fs::path &home, int dpi, bool mutool,
              double *ms, double *cpu) {
  std::error_code ec;
  fs::path out = home / (mutool ? "mutool" : "peer");
  fs::create_directories(out, ec);
  *ms = peerMs(format, file, out, dpi > 0 ? dpi : 96, cpu, mutool);
  fs::remove_all(out, ec);
}

// The median of a figure over runs whose value is known (has(r)); negative
// when none is.
template <typename Has, typename Get>
double medianWhere(const std::vector<Timing> &runs, Has has, Get get) {
  std::vector<double> v;
  for (const Timing &r : runs)
    if (has(r)) v.push_back(get(r));
  return v.empty() ? -1 : median(v);
}

// The file opened `runs` times, the peers after each of our runs; each
// figure the median over the runs that gave it. The file counts as run,
// loaded and settled when most of its runs were.
Timing medianOfRuns(const fs::path &file, const fs::path &home, int runs, bool peer, bool mutool,
                    const std::string &format) {
  std::vector<Timing> all;
  for (int i = 0; i < runs; i++) {
    Timing t = openInViewer(file, home);
    if (t.ran && t.loaded && t.settled) {
      if (peer) timePeer(format, file, home, t.dpi, false, &t.peerMs, &t.peerCpuMs);
      if (mutool) timePeer(format, file, home, t.dpi, true, &t.mutoolMs, &t.mutoolCpuMs);
    }
    all.push_back(t);
  }
  if (runs == 1) return all[0];
  Timing m = all[0];
  auto count = [&](auto has) { return (int)std::count_if(all.begin(), all.end(), has); };
  m.ran = count([](const Timing &t) { return t.ran; }) * 2 > runs;
  m.loaded = count([](const Timing &t) { return t.ran && t.loaded; }) * 2 > runs;
  m.settled = count([](const Timing &t) { return t.ran && t.loaded && t.settled; }) * 2 > runs;
  if (!m.settled) return m;
  auto good = [](const Timing &t) { return t.ran && t.loaded && t.settled; };
  m.traced = count([](const Timing &t) { return t.ran && t.loaded && t.settled && t.traced; }) * 2 > runs;
  m.settleMs = medianWhere(all, good, [](const Timing &t) { return t.settleMs; });
  m.noticedMs = medianWhere(all, good, [](const Timing &t) { return t.noticedMs; });
  m.endMs = medianWhere(all, good, [](const Timing &t) { return t.endMs; });
  m.cpuMs = medianWhere(all, good, [](const Timing &t) { return t.cpuMs; });
  m.peakBytes = medianWhere(all, good, [](const Timing &t) { return t.peakBytes; });
  auto peerRan = [](const Timing &t) { return t.peerMs >= 0; };
  auto mutoolRan = [](const Timing &t) { return t.mutoolMs >= 0; };
  m.peerMs = medianWhere(all, peerRan, [](const Timing &t) { return t.peerMs; });
  m.peerCpuMs = medianWhere(all, peerRan, [](const Timing &t) { return t.peerCpuMs; });
  m.mutoolMs = medianWhere(all, mutoolRan, [](const Timing &t) { return t.mutoolMs; });
  m.mutoolCpuMs = medianWhere(all, mutoolRan, [](const Timing &t) { return t.mutoolCpuMs; });
  return m;
}

// The runs per file KELDA_BENCH_RUNS asks for (1 to 9), else 3.
int runsAsked() {
  int runs = 3;
  if (const char *n = getenv("KELDA_BENCH_RUNS"))
    if (atoi(n) >= 1 && atoi(n) <= 9) runs = atoi(n);
  return runs;
}

// Makes the runs' home folder into *home; false (the benchmark skipped
// with its reason) when none could be made.
bool makeHome(benchmark::State &state, fs::path *home) {
  char tmpl[] = "/tmp/kelda-bench-first-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    state.SkipWithError("no temporary folder");
    return false;
  }
  *home = tmpl;
  return true;
}

void firstPageSettled(benchmark::State &state, const std::string &format) {
  fs::path dir = fs::path(KELDA_CORPUS_DIR) / format;
  std::vector<fs::path> files;
  std::error_code ec;
  for (auto &e : fs::directory_iterator(dir, ec))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  int runs = runsAsked();
  if (const char *limit = getenv("KELDA_BENCH_FILES"))
    if (atoi(limit) > 0 && files.size() > (size_t)atoi(limit)) files.resize((size_t)atoi(limit));
  if (files.empty()) {
    state.SkipWithError("no corpus files of this format");
    return;
  }
  fs::path home;
  if (!makeHome(state, &home)) return;
  bool peer = havePeer(format);
  bool mutool = format == "pdf" && haveMutool();
  std::vector<double> settle, noticed, end, peak, cpu, peerTimes, peerCpu, mutoolTimes, mutoolCpu;
  int loaded = 0, unsettled = 0, untraced = 0;
  for (auto _ : state) {
    settle.clear(), noticed.clear(), end.clear(), peak.clear(), cpu.clear(), peerTimes.clear(), peerCpu.clear();
    mutoolTimes.clear(), mutoolCpu.clear();
    loaded = unsettled = untraced = 0;
    for (const fs::path &file : files) {
      Timing t = medianOfRuns(file, home, runs, peer, mutool, format);
      // A file a reader refuses still settles (on an empty screen); it is
      // timed only when it loaded, as the peers are only on what they read.
      if (!t.ran || !t.loaded) continue;
      if (!t.settled) {
        unsettled++;
        continue;
      }
      loaded++;
      if (!t.traced) untraced++;
      // KELDA_BENCH_EACH: each file's times on stderr, to find the slow ones.
      if (getenv("KELDA_BENCH_EACH") != nullptr)
        fprintf(stderr, "first page %s: settled %.1f ms, noticed %.1f ms, ended %.1f ms, cpu %.1f ms, peer %.1f ms, mutool %.1f ms\n",
                file.string().c_str(), t.settleMs, t.noticedMs, t.endMs, t.cpuMs, t.peerMs, t.mutoolMs);
      settle.push_back(t.settleMs);
      noticed.push_back(t.noticedMs);
      end.push_back(t.endMs);
      cpu.push_back(t.cpuMs);
      peak.push_back(t.peakBytes / (1024.0 * 1024.0));
      if (t.peerMs >= 0) peerTimes.push_back(t.peerMs), peerCpu.push_back(t.peerCpuMs);
      if (t.mutoolMs >= 0) mutoolTimes.push_back(t.mutoolMs), mutoolCpu.push_back(t.mutoolCpuMs);
    }
    state.SetIterationTime(median(settle) / 1000.0);
  }
  fs::remove_all(home, ec);
  state.counters["files"] = (double)files.size();
  state.counters["runs"] = runs;
  state.counters["loaded"] = loaded;
  state.counters["unsettled"] = unsettled;
  state.counters["settle_med_ms"] = median(settle);
  state.counters["settle_max_ms"] = worst(settle);
  state.counters["noticed_med_ms"] = median(noticed);
  state.counters["noticed_max_ms"] = worst(noticed);
  state.counters["untraced"] = untraced;
  state.counters["end_med_ms"] = median(end);
  state.counters["cpu_med_ms"] = median(cpu);
  state.counters["heap_med_MiB"] = median(peak);
  state.counters["heap_max_MiB"] = worst(peak);
  if (!peerTimes.empty()) {
    state.counters["peer_med_ms"] = median(peerTimes);
    state.counters["peer_max_ms"] = worst(peerTimes);
    state.counters["peer_cpu_med_ms"] = median(peerCpu);
    state.counters["ratio"] = median(settle) / median(peerTimes);
    state.counters["noticed_ratio"] = median(noticed) / median(peerTimes);
  }
  if (!mutoolTimes.empty()) {
    state.counters["mutool_med_ms"] = median(mutoolTimes);
    state.counters["mutool_max_ms"] = worst(mutoolTimes);
    state.counters["mutool_cpu_med_ms"] = median(mutoolCpu);
    state.counters["mutool_ratio"] = median(settle) / median(mutoolTimes);
    state.counters["mutool_noticed_ratio"] = median(noticed) / median(mutoolTimes);
  }
  if (peer) state.SetLabel(format != "pdf" ? "vs soffice" : mutool ? "vs pdftoppm, mutool" : "vs pdftoppm");
}

// The made documents (bench/make_first_page_docs.py), written once per
// process into a temporary folder removed at its end; "" when the writer
// failed.
std::string madeFolder() {
  static bench_process::MadeFolder made("kelda-bench-made-", [](const std::string &dir) {
    std::string command = "/usr/bin/python3 '" + std::string(KELDA_SOURCE_DIR) + "/bench/make_first_page_docs.py' '" +
                          dir + "' '" + std::string(KELDA_CORPUS_DIR) + "/pdf/tracemonkey.pdf' > /dev/null 2>&1";
    return system(command.c_str()) == 0;
  });
  return made.path;
}

// One made set: its files, the first the base the others are compared with,
// and the counter names of each.
struct MadeSet {
  const char *name;
  std::vector<std::pair<std::string, std::string>> files; // file, counter prefix
};

const MadeSet MadeSets[] = {
    {"txt", {{"text-1x.txt", "1x"}, {"text-10x.txt", "10x"}, {"text-100x.txt", "100x"}}},
    {"docx", {{"para-1x.docx", "1x"}, {"para-10x.docx", "10x"}, {"para-100x.docx", "100x"}}},
    {"xlsx", {{"rows-1x.xlsx", "1x"}, {"rows-10x.xlsx", "10x"}, {"rows-100x.xlsx", "100x"}}},
    {"pdf", {{"pages-1x.pdf", "1x"}, {"pages-10x.pdf", "10x"}, {"pages-100x.pdf", "100x"}}},
    {"pdf_corpus_long", {{"long-1x.pdf", "14_pages"}, {"long-25x.pdf", "350_pages"}}},
    {"far_cells",
     {{"cell-A1.xlsx", "A1"},
      {"cell-A1-table.xlsx", "A1_table"},
      {"cell-XFD1048576.xlsx", "XFD1048576"},
      {"cell-XFD1048576-table.xlsx", "XFD1048576_table"},
      {"cell-A1048576.xlsx", "A1048576"},
      {"cell-A1048576-table.xlsx", "A1048576_table"}}},
};

// The made documents of one set at their sizes (1x, 10x, 100x of a small
// one; or one cell far out, with and without a table): each file's settle,
// processor time and heap, and its settle over the set's first file's, all
// from the same run. The iteration time is the largest file's settle.
void firstPageMade(benchmark::State &state, const MadeSet *set) {
  std::string folder = madeFolder();
  if (folder.empty()) {
    state.SkipWithError("the made documents could not be written (no /usr/bin/python3?)");
    return;
  }
  for (const auto &f : set->files)
    if (!fs::exists(fs::path(folder) / f.first)) {
      state.SkipWithError("a made document is missing (the long PDF needs qpdf and the corpus)");
      return;
    }
  fs::path home;
  if (!makeHome(state, &home)) return;
  int runs = runsAsked();
  std::vector<Timing> timings;
  for (auto _ : state) {
    timings.clear();
    for (const auto &f : set->files)
      timings.push_back(medianOfRuns(fs::path(folder) / f.first, home, runs, false, false, set->name));
    state.SetIterationTime(timings.back().settleMs / 1000.0);
  }
  std::error_code ec;
  fs::remove_all(home, ec);
  double base = timings.empty() ? 0 : timings[0].settleMs;
  for (size_t i = 0; i < timings.size(); i++) {
    const Timing &t = timings[i];
    const std::string &p = set->files[i].second;
    bool good = t.ran && t.loaded && t.settled;
    state.counters[p + "_settle_ms"] = good ? t.settleMs : -1;
    state.counters[p + "_cpu_ms"] = good ? t.cpuMs : -1;
    state.counters[p + "_heap_MiB"] = good ? t.peakBytes / (1024.0 * 1024.0) : -1;
    if (i > 0) state.counters[p + "_ratio"] = good && base > 0 ? t.settleMs / base : -1;
    if (getenv("KELDA_BENCH_EACH") != nullptr)
      fprintf(stderr, "first page %s: settled %.1f ms, ended %.1f ms, cpu %.1f ms%s\n", set->files[i].first.c_str(),
              t.settleMs, t.endMs, t.cpuMs, good ? "" : " (did not settle)");
  }
}

// BM_FirstPageSettled/<format>, one per corpus format; BM_FirstPageMade/<set>,
// one per made set.
const bool registered = [] {
  for (const MadeSet &set : MadeSets)
    benchmark::RegisterBenchmark((std::string("BM_FirstPageMade/") + set.name).c_str(), firstPageMade, &set)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  for (const char *format : Formats)
    benchmark::RegisterBenchmark((std::string("BM_FirstPageSettled/") + format).c_str(), firstPageSettled,
                                 std::string(format))
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  return true;
}();

} // namespace
