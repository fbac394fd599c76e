// Sheets of one kind of cell each (bench/make_cell_kinds.py: 8 columns,
// every other one a number, the others of the kind) read through the .xlsx
// import driver, with the formula language, at two row counts. Counters per kind: bytes_per_cell, the
// engine bytes the loaded document holds per cell the larger sheet adds
// (what a cell of the kind costs beside a number, the sheet's fixed costs
// left out), held_MiB and peak_MiB of the larger sheet, and result (0 when
// it was read).
//
// Figures (bench build, 20,000 against 60,000 rows, bytes per cell), the
// build whose runs hold each cell's look (XF, rule, cell and value type)
// as a byte of its chunk's, with truth values and errors kept as values:
//   numbers 10.2, shared 10.3, bool 10.3, error 10.3, date 10.3,
//   styled 18.2, formula 46.2, inline 78.0
// Before it a run held one XF for its numbers, so that a row whose
// numbers change format by turns (dates beside numbers) took a run of 16
// bytes for each cell, and truth values and errors took full records (32
// bytes and their texts). In the release viewer (64 MiB cap, End pressed),
// 500,000 rows x 8 of each kind, before -> after: numbers and shared
// strings open on both; bool, error and date refused (out of memory) ->
// open, End on page 489 of 489; formula, inline and styled refused on both.
//
// Inline strings kept once per text in the workbook's table (apart from
// the shared-strings part's), their cells packed as shared strings' are:
// inline 78.0 -> 10.3; 500,000 rows x 8 refused -> open, End on page 489
// of 489. Rows alike one after another read as one row record and kept as
// one row object: styled 18.2 -> 10.2 (peak 8.96 -> 5.37 MiB);
// 500,000 rows x 8 refused -> open, End on page 489 of 489.
//
// The sheets are read with the formula language started, as the viewer
// reads them (the formula figure above, 46.2, is of formulas kept as their
// text). plainformula: the formula kind's formulas written out in each
// cell. Each formula held as a record of its own: formula 54.2,
// plainformula 70.2 (peak 25.7 and 33.0 MiB); formulas down a column that
// are one formula moved row by row held as a run of its first cell's:
// formula 10.19, plainformula 10.19 (peak 5.37 MiB both). In the release
// viewer, 500,000 rows x 8 of either: refused (exit 3, 5 and 266 allocations
// refused) -> open, exit 0, End on page 489 of 489.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "bench/bench_process.h"
#include "bench/xlsx_read.h"

namespace {

const int32_t SmallRows = 20000, LargeRows = 60000;
const char *const Kinds[] = {"numbers", "shared", "bool", "error", "formula", "inline", "date", "styled", "plainformula"};

const std::string &folder() {
  // The folder goes when the process ends.
  static bench_process::MadeFolder made("kelda-cell-kinds-", [](const std::string &out) {
    for (int32_t rows : {SmallRows, LargeRows}) {
      std::string command = "/usr/bin/python3 '" + std::string(KELDA_SOURCE_DIR) + "/bench/make_cell_kinds.py' '" +
                            out + "' " + std::to_string(rows);
      if (system(command.c_str()) != 0) return false;
    }
    return true;
  });
  return made.path;
}

std::string sheetOf(const char *kind, int32_t rows) {
  return folder() + "/kind-" + kind + "-" + std::to_string(rows) + ".xlsx";
}

void BM_CellKind(benchmark::State &state) {
  const char *kind = Kinds[state.range(0)];
  state.SetLabel(kind);
  if (folder().empty() || !engineUp()) return state.SkipWithError("no sheets or engine");
  XlsxRun small = {}, large = {};
  size_t peak = 0;
  for (auto _ : state) {
    small = readXlsxOnce(sheetOf(kind, SmallRows), nullptr, true);
    large = readXlsxOnce(sheetOf(kind, LargeRows), &peak, true);
  }
  state.counters["result"] = large.result != 0 ? large.result : small.result;
  state.counters["held_MiB"] = (double)large.held / (1024.0 * 1024.0);
  state.counters["peak_MiB"] = (double)peak / (1024.0 * 1024.0);
  state.counters["bytes_per_cell"] =
      ((double)large.held - (double)small.held) / ((double)(LargeRows - SmallRows) * 8.0);
}

BENCHMARK(BM_CellKind)->DenseRange(0, 8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
