// The sheet part's parse cost: a sheet of 300,000 rows of 8 numbers
// (bench/make_cell_kinds.py) read through the .xlsx import driver into its
// table, beside expat alone on the same sheet part, inflated beforehand,
// with empty handlers (the floor of parsing it), and beside expat fed the
// part with handlers that only look at each element's name and attributes
// as a reader must. Read the ratio of BM_SheetLoad's CPU time to
// BM_ExpatBare's, same run.
//
// Figures (release build, shared machine, real time, two runs each):
// expat bare 835 / 883 ms, with a look at names and attributes 803 /
// 808 ms, the load 2,294 / 2,051 ms (2.7x / 2.3x the bare parse); with
// the cell pass reading each cell once (it read the cells before and after
// each again) and the reader finding the last cell's address in one
// look-up: 809 / 955 ms, 2,217 / 2,296 ms (2.7x / 2.4x): no change beyond
// the machine's noise. A profile of the load (perf, the load's own
// process): expat 40 %, the engine's own code 41 % (the cell store's
// reads and look-ups of addresses 14 % of the load before the change,
// the tag look-up 3 %, the cell's start 2 %, fills 2 %), the C library
// 13 % (strtoll, memmove, strlen) and the kernel's page faults 9 %; zlib's
// inflate took 0.1 % of the samples.
// Tag ids kept while the prefixes stay bound (each look-up checked every
// prefix's binding, and each element was looked over for declarations by
// a library call), plain cell addresses and whole numbers of up to nine
// digits read at once (the general reference reader and strtoll), the
// last cell's address and the last derived rule kept (the store searched
// for the one, the rules hashed for the other), and the packed cells left
// unread after the parse (the check for repeated addresses and the count
// of texts read every cell back): the build before against the build with
// them, the machine busy (load average 11 to 17), two runs each: expat
// bare 756 ms, the load 1,902 ms (2.5x) -> expat bare 794 / 809 ms, the
// load 1,496 / 1,475 ms (1.9x / 1.8x). By perf, the load's samples: expat
// 43 -> 52 %, the engine's own code 41 -> 33 %, zlib 4 -> 6 %, the C
// library 7 -> 6 % (most of it expat's strlen).
// Then the room for the cells' types taken by the part's bytes (the cell
// tags were counted in a second inflated read of the part where no
// dimension element was believed), the cell pass passing over the packed
// cells of a chunk of runs, and the fill walk reading each cell once (its
// address, then its record again for its XF): expat bare 770 / 782 ms, the
// load 1,420 / 1,437 ms (1.84x). The load's samples by perf: expat 53 %
// and the C library's strlen 4 % (expat's own), zlib 6 %, the engine 35 %:
// the cell start (its record appended, the chunk packed: 11 %, packing
// 6 % of it, the derived rule and the runs made 2 % each), the value's
// end (6 %: the number read 2 %, the text it replaces 2 %), the tag ids
// 4 %, the fill walk 5 %, the packed texts 2 %, the element stack, text
// buffer and handlers' dispatch the rest, none above 1 %.
// After the cells' borders were laid a run at a time (this sheet has none,
// so its read is as before): expat bare 782 ms, the load 1,404 ms (1.80x).
// After number formats were interpreted once per format and class, short
// decimals read without strtod and the string lookups made to pass other
// hashes (this sheet's cells are whole numbers of the General format, so
// its read is much as before): expat bare 791 ms, the load 1,392 ms (1.76x).
#include <benchmark/benchmark.h>
#include <expat.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>

#include "bench/bench_process.h"
#include "bench/xlsx_read.h"

namespace {

const int32_t Rows = 300000;

struct Made {
  std::string package; // the workbook
  std::string part;    // its sheet part, inflated
};

const Made &made() {
  // The folder goes when the process ends.
  static bench_process::MadeFolder folder("kelda-sheet-parse-", [](const std::string &dir) {
    std::string command = "/usr/bin/python3 '" + std::string(KELDA_SOURCE_DIR) + "/bench/make_cell_kinds.py' '" +
                          dir + "' " + std::to_string(Rows) + " numbers";
    std::string package = dir + "/kind-numbers-" + std::to_string(Rows) + ".xlsx";
    std::string unzip = "/usr/bin/python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                        "n=[x for x in z.namelist() if x.startswith('xl/worksheets/')][0]; "
                        "open(sys.argv[2],'wb').write(z.read(n))\" '" +
                        package + "' '" + dir + "/sheet1.xml'";
    return system(command.c_str()) == 0 && system(unzip.c_str()) == 0;
  });
  static Made m = [] {
    Made out;
    if (folder.path.empty()) return out;
    std::ifstream in(folder.path + "/sheet1.xml", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    out.package = folder.path + "/kind-numbers-" + std::to_string(Rows) + ".xlsx";
    out.part = bytes.str();
    return out;
  }();
  return m;
}

void XMLCALL noStart(void *, const char *, const char **) {}
void XMLCALL noEnd(void *, const char *) {}
void XMLCALL noText(void *, const char *, int) {}

// A name look-up and a look at every attribute, as a reader's handler does.
void XMLCALL lookStart(void *data, const char *name, const char **attributes) {
  size_t *seen = (size_t *)data;
  *seen += strcmp(name, "c") == 0;
  for (int i = 0; attributes[i] != nullptr; i += 2) *seen += attributes[i + 1][0] != 0;
}

void parse(benchmark::State &state, XML_StartElementHandler start) {
  const Made &m = made();
  if (m.part.empty()) return state.SkipWithError("no sheet");
  size_t seen = 0;
  for (auto _ : state) {
    XML_Parser p = XML_ParserCreate(nullptr);
    XML_SetUserData(p, &seen);
    XML_SetElementHandler(p, start, noEnd);
    XML_SetCharacterDataHandler(p, noText);
    if (XML_Parse(p, m.part.data(), (int)m.part.size(), 1) != XML_STATUS_OK) state.SkipWithError("parse");
    XML_ParserFree(p);
  }
  benchmark::DoNotOptimize(seen);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)m.part.size());
}

void BM_ExpatBare(benchmark::State &state) { parse(state, noStart); }
void BM_ExpatLooking(benchmark::State &state) { parse(state, lookStart); }

void BM_SheetLoad(benchmark::State &state) {
  const Made &m = made();
  if (m.package.empty() || !engineUp()) return state.SkipWithError("no sheet or engine");
  XlsxRun run = {};
  for (auto _ : state) run = readXlsxOnce(m.package);
  state.counters["result"] = run.result;
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)m.part.size());
}

BENCHMARK(BM_ExpatBare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ExpatLooking)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SheetLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
