// Large Word documents from outside: each document of
// bench/make_large_word_docs.py (a long table of 4 columns, many
// paragraphs, many small tables, at several sizes) opened in a viewer
// process of its own (the test build of the viewer, headless, 800 x 1000),
// as bench/first_page.cpp opens the corpus: the time from the process's
// start to the settled first screen, the processor time, the engine heap's
// peak once the screen settled ("ViewGlue: memory idle ...") and whether
// the document loaded at all (a document beyond the engine's 64 MiB is
// refused: loaded 0, its figures -1).
//
// One benchmark per kind (BM_LargeWord/table, /paras, /tables, and /doc:
// paragraphs in the binary format, 1x and 100x, written by LibreOffice's
// soffice; skipped without it; /doctable: the long table in the binary
// format, 50 and 10,000 rows, written the same way), one iteration over
// its sizes. Counters per size: <size>_loaded,
// <size>_settle_ms, <size>_cpu_ms, <size>_heap_MiB, and the heap each unit
// of content costs above the kind's smallest document (<size>_B_per_cell
// for tables, _B_per_para for paragraphs); for the long table besides,
// the first screen's ratios that its linear cost asks for: 8000_over_4000
// and 8000_over_50 (settle times); for /doc, 5000_over_50; for /doctable,
// 10000_over_50; for /tables, 5000_over_2000 (settle and processor times). KELDA_BENCH_RUNS=N (1 to 9, default 3)
// opens each document N times and takes the medians; KELDA_BENCH_VIEWER
// names another build of the viewer (an older one, for before and after
// figures on the same machine state); KELDA_BENCH_EACH writes each
// document's figures to stderr.
//
// Figures measured on the lanes' shared machine, KELDA_BENCH_RUNS=1, the
// build before equal tables, rows and cells shared their records, groups of
// one same style name their list, and plain groups lost their manager
// pointer (KELDA_BENCH_VIEWER) against the build with them (heap peak once
// settled; per cell or paragraph above the kind's smallest document):
//   document        before                        after
//   table-1000      10.03 MiB                     8.09 MiB
//   table-4000      31.95 MiB, 1.80 KB a cell     24.15 MiB, 1.35 KB a cell
//   table-8000      refused (heap)                45.57 MiB, 1.36 KB a cell
//   table-10000     refused                       refused
//   tables-500      16.43 MiB, 1.72 KB a cell     12.31 MiB, 1.20 KB a cell
//   tables-2000     refused (heap)                41.20 MiB, 1.23 KB a cell
//   tables-5000     refused                       refused
//   paras-30000     42.54 MiB, 1.39 KB a para     38.99 MiB, 1.24 KB a para
//   paras-100000    refused                       refused
// First-screen times unchanged (table-4000 230 -> 226 ms, table-50 11 -> 10 ms).
// Figures of layout's holding less (boxes of the sides they draw, constant
// mark texts, a long table streamed a few runs of rows at a time and its
// placed cells freed), before -> after, medians of 5 runs on a shared
// machine: long table heap per cell 1.81 / 1.86 / 1.89 KB (1,000 / 2,000 /
// 4,000 rows) -> 1.45 / 1.50 / 1.52 KB, 4,000 rows 31.9 -> 26.4 MiB, 8,000
// rows refused -> 49.9 MiB; first screen 72 / 135 / 271 ms -> 44 / 73 /
// 142 ms, 8000_over_4000 1.75; paragraphs 1.37 -> 1.22 KB a paragraph;
// small tables 1.80 -> 1.61 KB a cell (2,000 tables refused -> 51.9 MiB).
// The latest figures, of table cells' boxes pointing at the sides equal cells share (a
// 96-byte heap block, was 144) and of the document's per-object records in
// fixed chunks of 16-byte slots (was one doubling array of 24-byte slots),
// KELDA_BENCH_RUNS=1, heap once settled, before -> after: table-10000
// 40.64 -> 38.21 MiB (983 -> 919 bytes a cell), table-4000 18.11 -> 17.02
// MiB, tables-500 10.58 -> 10.12 MiB, tables-2000 34.36 -> 32.43 MiB (1,039
// -> 975 bytes a cell); first screens unchanged. Live blocks by allocation
// site with 1,000 small tables open (a counter put on the engine's
// allocator), per cell after: two text objects 204 bytes, the model's
// groups 365 (the cell's 80, its paragraph's, run's and mark's 255, the
// rows' and tables' 30), its two texts 137, the paragraph's box 102, the
// cell's box 96, private-data slots 24. In the release program (64 MiB
// cap, 800 x 600, End pressed): 3,500 small tables refused -> opens (3,700
// is refused); the test build opened 3,500 and refused 3,550, now 3,700
// and 3,750.
// Figures of text objects without padding (88 bytes, a 96-byte heap block,
// was 96 and 112; two a cell) and of the heap taking a smaller chunk where
// the cap refuses a standard one of 8 MiB (under the 64 MiB cap it stopped
// at seven, some 56 MiB), KELDA_BENCH_RUNS=1, heap once settled, before ->
// after: table-4000 18.59 -> 18.11 MiB, table-10000 41.84 -> 40.63 MiB
// (1.01 -> 0.98 KB a cell), tables-500 10.99 -> 10.75 MiB, tables-2000
// 36.02 -> 35.03 MiB. In the release program (64 MiB cap, 800 x 1000,
// End pressed): a table of 9,500 or 10,000 rows refused -> opens (11,000
// opens, 12,000 is refused); 2,500 small tables and 40,000 paragraphs
// refused -> open. Allocation sites at the refusal of 10,000 rows before
// (a counter put on the engine's allocator): the model's groups 12.2
// MB and texts 3.8 MB, cell boxes and paragraph boxes 6.1 MB, texts 5.3 MB,
// the screen's bitmaps 13.1 MB, the cells not yet placed 1.8 MB, with
// 56.9 MB of blocks in use (headers included) when a 64-byte request failed.
// Figures of the reader's handing a long table over while it is read (the
// table joined to its section once its rows would fill the first page,
// that page laid out, the later rows joined as they end), KELDA_BENCH_RUNS=5,
// the build before (KELDA_BENCH_VIEWER) against the build with it, first
// screen: table-50 13.5 -> 15.1 ms, table-1000 56.8 -> 16.5 ms, table-4000
// 123.0 -> 19.2 ms, table-8000 213.8 -> 20.9 ms, table-10000 294.2 -> 22.9
// ms; 8000_over_50 15.8 -> 1.39, 8000_over_4000 1.74 -> 1.09; heap and the
// processor time of the whole read unchanged (table-8000 33.4 -> 32.9 MiB;
// perf stat of the release viewer to its idle screen 921 -> 910 ms).
// Figures of laid-out pages giving their content back while memory runs
// short (the host has refused the heap a standard chunk and fewer than
// 12 MiB are left in hand: the least recently shown or laid-out pages
// beyond 24 lose their objects and are laid out again when shown). At the
// heap's peak of paras-50000 before (an allocation-site counter put on it,
// 64.9 MB of blocks, headers included): the model 31.4 MB (paragraph texts
// 16.2 MB, 324 B each; paragraph, run and mark groups 4.0 MB each, 80 B;
// mark texts 3.2 MB), laid-out pages 20.3 MB (line texts 13.6 MB, 141,825
// of 96 B; block boxes 4.7 MB; page states and containers 1.5 MB), the
// screen's bitmaps 6.7 MB; some 1,020 B a paragraph in all, 13.8 MB fixed.
// In the release program (64 MiB cap, 800 x 600, End pressed), before ->
// after: paras-50000 opens either way, 393 -> 1 allocations refused on the
// way; paras-60000 refused (exit 3) -> opens, End shows LASTPARA, Home and
// Down show pages 1 and 2 again; paras-100000 refused either way: the
// reader ran out at 91,178 paragraphs with 57 MB in the model alone (628 B
// a paragraph), before the layout started. The test build's viewer
// (800 x 1000), heap peak -> once settled: paras-30000 35.1 -> 33.9 MiB,
// paras-50000 56.7 -> 55.1 MiB, paras-60000 58.6 -> 44.0 MiB.
// Figures of a run's text held one byte a character where every character
// is below 0x100 (the .docx reader's run texts; laid-out lines then keep a
// 16-bit copy of their characters, with their offset in the text), with
// 12 pages kept (the most recently laid out or drawn) and the 12 most
// recently drawn kept besides: the model at paras-100000 (the counter)
// 628 -> 494 B a paragraph (the paragraph's text 324 -> 190 B; its three
// groups 240 B and its mark 64 B unchanged), 62.8 -> 49.4 MB. In the
// release program (64 MiB cap, 800 x 600, End pressed): paras-90000 and
// paras-100000 refused -> open, End shows LASTPARA, Home the first screen
// again (byte for byte), Down page 2, and pages given back while End was
// pressed during the load come back once it ends; paras-110000 is still
// refused. The test build's viewer (800 x 1000), heap peak / once settled,
// pages only given back -> with narrow texts: paras-30000 35.1 / 33.9 ->
// 42.0 / 40.8 MiB (no memory pressure: every page stays laid out, its
// lines holding copies of their characters, which go back when memory
// runs short), paras-50000 56.7 / 55.1 -> 58.3 / 38.0 MiB, paras-60000
// 58.6 / 44.0 -> 58.4 / 40.7 MiB, paras-100000 refused -> 58.7 / 55.6 MiB.
// BM_LargeWord/paras then (KELDA_BENCH_RUNS=1, heap once settled, a
// paragraph's share above paras-100): paras-10000 14.95 MiB (1.28 KB),
// paras-30000 40.02 MiB (1.30 KB), paras-100000 loaded, 55.93 MiB (557 B),
// its first screen settled at 37 ms (paras-100: 16 ms).
// Figures of a short text held 16-bit where its narrow form takes a heap
// block no smaller (a cell's "1.2.3": 64 bytes either way, and the line
// that shows it then needs no 16-bit copy, another 64-byte block) and of a
// group holding its one style name itself and its rarer data (a list of
// several names, layout's data, a section's loading state) in its optional
// record (a group 56 bytes, one 64-byte block, was 72 and 80),
// KELDA_BENCH_RUNS=1, the build before (KELDA_BENCH_VIEWER) against the
// build with them (heap peak once settled; per cell or paragraph above the
// kind's smallest document):
//   document        before                        after
//   tables-500      10.52 MiB, 1,031 B a cell     9.51 MiB, 896 B a cell
//   tables-2000     34.09 MiB, 1,030 B a cell     30.00 MiB, 895 B a cell
//   tables-5000     56.07 MiB, 699 B a cell       55.45 MiB, 691 B a cell
//   table-4000      17.79 MiB                     15.69 MiB
//   table-10000     40.17 MiB, 971 B a cell       34.88 MiB, 831 B a cell
//   paras-30000     40.00 MiB, 1,303 B a para     38.95 MiB, 1,265 B a para
// (tables-5000 gives pages back under memory pressure either way.) First
// screens unchanged. Live blocks by allocation site with 500 small tables
// open (heap blocks, headers included; counted by a report of the engine's
// allocations made for this measurement), per cell after, the tables' and their
// paragraphs' shares included: the model 460 bytes (the cell's, its
// paragraph's, its run's and its mark's groups, the run's text and the
// mark's, 64 each; the cell's record slot 19; the rows, the tables and the
// paragraphs before them 57), the layout 435 (two text objects 96 each,
// the paragraph's box 96, the cell's box 96; the tables' and the pages'
// share 51). Every one of these blocks is the heap's smallest or a record
// of fixed size: what is left to cut lies in the layout of the pages kept
// (given back only while memory runs short) and in the laid-out objects'
// 64-byte header.
// Then the heap's smallest block 48 bytes (64 before: a free block's size
// word, three links and last word need 40), a text object sized for its
// characters and their NUL (a paragraph mark's one-character text in one
// such block) and off-screen tiles given no new pixels while the host
// refuses more and less than 4 MiB and a block would be left (the tile
// cache took what the model freed): in the release program, End pressed,
// the build before against the build with them:
//   document              before                          after
//   paras-100000 1024x768 refused (325 allocations        opens, End shows the last
//                         refused, the open ended)        paragraph (3 refused: a whole
//                                                         8 MiB chunk, a smaller taken)
//   paras-100000 800x600  opens, 133 refused              opens, 3 refused
//   paras-110000 1024x768 refused                         opens, with the memory warning
// and in the test viewer (heap peak once settled, 500 over 2,000 small
// tables): 895 -> 870 B a cell.
// Then no box for a table cell's one paragraph where it draws nothing (the
// cell's box stands for it in hit tests): in the test viewer (heap peak
// once settled) 870 -> 773 B a cell (10 over 500 small tables; 500 over
// 2,000: 773). Live blocks by allocation site with 500 small tables open
// (counted by a wrapper put on the engine's allocator for the measurement;
// bytes of heap blocks, headers included), per cell after: the model 431
// bytes (the cell's, its paragraph's, its run's and its mark's groups 64
// each, 276 with the blocks handed out whole a size above what was asked;
// the rows' and tables' groups 16; the run's text 69, the mark's 51; the
// cell's record slot 19), the layout 317 (the run's and the mark's text
// objects 103 each, the cell's box 98, the boxes of the paragraphs between
// the tables 13), the rest 21.
// Figures of the .doc reader reading its text through a window on the
// story as the paragraphs are built (the whole story was read first, twice
// over as 16-bit characters), holding plain runs narrow, finding bin-table
// pages from the one found last and laying out a long table's first page
// before the table ends, KELDA_BENCH_RUNS=3, the build before
// (KELDA_BENCH_VIEWER) against the build with them:
//   document          before                          after
//   doctable-50       14.8 ms, 3.21 MiB               15.5 ms, 3.21 MiB
//   doctable-10000    416.6 ms, cpu 1,554 ms,         20.5 ms, cpu 830 ms,
//                     31.79 MiB (10000_over_50 28.2)  26.65 MiB (10000_over_50 1.32)
//   doc-5000          18.2 ms, 8.24 MiB               12.2 ms, 7.85 MiB
// In the release program (64 MiB cap, 800 x 600, End pressed), the .doc of
// 100,000 paragraphs (bench/make_large_word_docs.py doc=100000): refused
// (engine error 1, out of memory, exit 3) -> opens, End shows LASTPARA, 3
// engine allocations refused, as its .docx twin (3 refused). The small
// tables then, KELDA_BENCH_RUNS=1 (test viewer): tables-2000 settled 41.0
// ms, cpu 790 ms; tables-5000 51.4 ms, cpu 1,906 ms (2.41x the cpu; a
// second run 1.55x the settle time, 3.23x the cpu: the machine is shared);
// in the release program with End pressed, cpu 2.12 s and 3.97 s (1.87x).
// Counters <size>_laid_out, _relaid and _relaid_most: the pages the layout
// handed over since the open, those it laid out again one by one since its
// last pass, and the most times one page was ("ViewGlue: relaid"). Figures
// of pages given back and asked for again laid out from the last one back
// (a page's layout makes those between it and its start again too, and
// those then need no layout of their own) with no pass over the whole
// document after them (which laid every page out again, after which the
// far ones gave theirs back and were asked for again, pass after pass):
// in the release program (64 MiB cap, 800 x 600, End pressed), the pages
// laid out until the screen settled, before -> after: tables-5000 (532
// pages) 6,988 in 14 passes (513 pages 13 times, one 21 times; wall 28.5
// s, cpu 22.2 s) -> 552 in 2 passes (none more than twice; wall 7.7 s, cpu
// 2.3 s); tables-2000 (213 pages) 671 in 4 passes -> 234 in 2 (cpu 2.63 ->
// 1.09 s). The load (loading to loaded) tables-2000 1,010 ms, tables-5000
// 2,263 ms (2.24x). The test build's viewer, first screen settled (no End):
// tables-2000 134 ms, 216 pages laid out; tables-5000 208 ms (1.55x), 1,022
// (its load outlasts the 10 s between loading passes: two passes).
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_copy.h"
#include "bench/bench_process.h"
#include "bench/view_open.h"

namespace fs = std::filesystem;

namespace {

using bench_process::median;

struct Run {
  bool loaded = false, settled = false;
  double settleMs = -1, cpuMs = -1, peakBytes = -1;
  double laidOut = -1, relaid = -1, relaidMost = -1;
};

Run openOnce(const fs::path &file, const fs::path &home) {
  ViewOpen_Result v = ViewOpen_once(KELDA_VIEW_VIEWER, file, home, 120000);
  Run r;
  r.loaded = v.loaded;
  r.settled = v.settled;
  r.settleMs = v.settleMs;
  r.cpuMs = v.cpuMs;
  r.peakBytes = v.peakBytes;
  r.laidOut = v.laidOut, r.relaid = v.relaid, r.relaidMost = v.relaidMost;
  return r;
}

int runsAsked() {
  const char *n = getenv("KELDA_BENCH_RUNS");
  return n != nullptr && atoi(n) >= 1 && atoi(n) <= 9 ? atoi(n) : 3;
}

// The medians of runs of one document; not loaded when most runs did not.
Run openMedian(const fs::path &file, const fs::path &home, int runs) {
  std::vector<double> settle, cpu, peak, laidOut, relaid, most;
  int loaded = 0;
  for (int i = 0; i < runs; i++) {
    Run r = openOnce(file, home);
    if (!r.loaded || !r.settled) continue;
    loaded++;
    settle.push_back(r.settleMs), cpu.push_back(r.cpuMs), peak.push_back(r.peakBytes);
    laidOut.push_back(r.laidOut), relaid.push_back(r.relaid), most.push_back(r.relaidMost);
  }
  Run m;
  if (loaded * 2 <= runs) return m;
  m.loaded = m.settled = true;
  m.settleMs = median(settle), m.cpuMs = median(cpu), m.peakBytes = median(peak);
  m.laidOut = median(laidOut), m.relaid = median(relaid), m.relaidMost = median(most);
  return m;
}

struct Kind {
  const char *name;      // the writer's kind
  const char *extension; // of its files
  const char *unit;      // what a size counts
  int unitsPerSize;      // units of content per unit of size (cells per row, ...)
  std::vector<int> sizes;
};

const Kind Kinds[] = {
    {"table", "docx", "cell", 4, {50, 1000, 2000, 4000, 8000, 10000}},
    {"paras", "docx", "para", 1, {100, 10000, 30000, 100000}},
    {"tables", "docx", "cell", 16, {10, 500, 2000, 5000}},
    {"doc", "doc", "para", 1, {50, 5000}},
    {"doctable", "doc", "cell", 4, {50, 10000}},
};

// The documents of every kind, written once per process into a temporary
// folder removed at its end; "" when the writer failed.
std::string madeFolder() {
  static bench_process::MadeFolder made("kelda-bench-large-", [](const std::string &dir) {
    std::string command = "/usr/bin/python3 '" + std::string(KELDA_SOURCE_DIR) + "/bench/make_large_word_docs.py' '" +
                          dir + "'";
    for (const Kind &k : Kinds) {
      command += std::string(" ") + k.name + "=";
      for (size_t i = 0; i < k.sizes.size(); i++) {
        if (i > 0) command += ",";
        command += std::to_string(k.sizes[i]);
      }
    }
    command += " > /dev/null 2>&1";
    return system(command.c_str()) == 0;
  });
  return made.path;
}

void largeWord(benchmark::State &state, const Kind *kind) {
  std::string folder = madeFolder();
  if (folder.empty()) {
    state.SkipWithError("the documents could not be written (no /usr/bin/python3?)");
    return;
  }
  char tmpl[] = "/tmp/kelda-bench-largehome-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  fs::path home = tmpl;
  int runs = runsAsked();
  std::vector<Run> results;
  for (auto _ : state) {
    results.clear();
    for (int size : kind->sizes) {
      fs::path file = fs::path(folder) / (std::string(kind->name) + "-" + std::to_string(size) + "." + kind->extension);
      if (!fs::exists(file)) {
        state.SkipWithError("a document could not be written (the binary ones need soffice)");
        break;
      }
      results.push_back(openMedian(file, home, runs));
    }
    double last = -1;
    for (const Run &r : results)
      if (r.loaded) last = r.settleMs;
    state.SetIterationTime(last > 0 ? last / 1000.0 : 0.001);
  }
  std::error_code ec;
  fs::remove_all(home, ec);
  if (results.size() != kind->sizes.size()) return;
  const Run &base = results[0];
  for (size_t i = 0; i < results.size(); i++) {
    const Run &r = results[i];
    std::string p = std::to_string(kind->sizes[i]);
    state.counters[p + "_loaded"] = r.loaded;
    state.counters[p + "_settle_ms"] = r.loaded ? r.settleMs : -1;
    state.counters[p + "_cpu_ms"] = r.loaded ? r.cpuMs : -1;
    state.counters[p + "_heap_MiB"] = r.loaded ? r.peakBytes / (1024.0 * 1024.0) : -1;
    state.counters[p + "_laid_out"] = r.loaded ? r.laidOut : -1;
    state.counters[p + "_relaid"] = r.loaded ? r.relaid : -1;
    state.counters[p + "_relaid_most"] = r.loaded ? r.relaidMost : -1;
    if (i > 0) {
      double units = (double)(kind->sizes[i] - kind->sizes[0]) * kind->unitsPerSize;
      state.counters[p + "_B_per_" + kind->unit] =
          r.loaded && base.loaded ? (r.peakBytes - base.peakBytes) / units : -1;
    }
    if (getenv("KELDA_BENCH_EACH") != nullptr)
      fprintf(stderr, "large word %s-%d: %s settled %.1f ms, cpu %.1f ms, heap %.2f MiB\n", kind->name,
              kind->sizes[i], r.loaded ? "loaded," : "refused;", r.settleMs, r.cpuMs, r.peakBytes / 1048576.0);
  }
  auto at = [&](int size) -> const Run * {
    for (size_t i = 0; i < kind->sizes.size(); i++)
      if (kind->sizes[i] == size) return &results[i];
    return nullptr;
  };
  const Run *r50 = at(50), *r4000 = at(4000), *r8000 = at(8000), *r5000 = at(5000), *r10000 = at(10000);
  if (r50 != nullptr && r5000 != nullptr)
    state.counters["5000_over_50"] = r5000->loaded && r50->loaded ? r5000->settleMs / r50->settleMs : -1;
  const Run *r2000 = at(2000);
  if (r2000 != nullptr && r5000 != nullptr) {
    state.counters["5000_over_2000"] = r5000->loaded && r2000->loaded ? r5000->settleMs / r2000->settleMs : -1;
    state.counters["5000_over_2000_cpu"] = r5000->loaded && r2000->loaded ? r5000->cpuMs / r2000->cpuMs : -1;
  }
  if (r50 != nullptr && r10000 != nullptr && r8000 == nullptr)
    state.counters["10000_over_50"] = r10000->loaded && r50->loaded ? r10000->settleMs / r50->settleMs : -1;
  if (r50 != nullptr && r4000 != nullptr && r8000 != nullptr) {
    state.counters["8000_over_4000"] = r8000->loaded && r4000->loaded ? r8000->settleMs / r4000->settleMs : -1;
    state.counters["8000_over_50"] = r8000->loaded && r50->loaded ? r8000->settleMs / r50->settleMs : -1;
  }
}

const bool registered = [] {
  for (const Kind &k : Kinds)
    benchmark::RegisterBenchmark((std::string("BM_LargeWord/") + k.name).c_str(), largeWord, &k)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  return true;
}();

} // namespace
