// Functions over long areas: SUM, COUNT, AVERAGE, MAX, STDEV, MEDIAN, an
// exact VLOOKUP, COUNTIF, SUMIF, NPV and RANK over whole columns of 100,000 and 600,000 rows of numbers in
// A:B, held in the packed cell store as the readers hold them. Each run is
// one evaluation of the formula; the counter peak_bytes is the heap's peak
// above what the sheet holds, and the floor is a plain loop over the same
// store adding column A's numbers. NPV and RANK walk their area: peak
// 21.6 MB and 20.0 MB at 100,000 rows (out of memory at 600,000) -> 6.4 KB
// at both, 150 ms and 124 ms at 600,000 rows. The walk reading a held cell's
// value only once its address lies in the area, stepping to the next row
// after an area's last column, and the used extent found without reading
// every cell: SUM 71 -> 49 ms, MAX(A:B) 131 -> 91 ms, NPV 150 -> 107 ms,
// RANK 125 -> 81 ms at 600,000 rows (the floor 12.3 ms in both runs).
#include <benchmark/benchmark.h>
#include <string.h>

#include <string>

#include "bench/bench_support.h"
#include "libraries/excel/compact_table.h"
#include "libraries/formula/ssheet_compiler.h"
#include "libraries/formula/ssheet_evaluator.h"
#include "libraries/formula/ssheet_language.h"
#include "libraries/formula/tests/packed_cells.h"
#include "libraries/platform/memory/heap.h"

namespace {

const char *const Formulas[] = {"SUM(A:A)",    "COUNT(A:A)",  "AVERAGE(A:A)",           "MAX(A:B)",
                                "STDEV(A:A)",  "MEDIAN(A:A)", "VLOOKUP(%d,A:B,2,FALSE)", "COUNTIF(A:A,\">%d\")",
                                "SUMIF(A:A,\">%d\",B:B)", "NPV(0.0001,A:B)", "RANK(%d,A:B)"};

struct Sheet {
  int rows = 0;
  CompactTable_Workbook *wb = nullptr;
  CompactTable *t = nullptr;
};

void destroy(Sheet *s) {
  CompactTable_destroy(s->t);
  CompactTable_Workbook_destroy(s->wb);
  *s = Sheet{};
}

// rows of A n, B 2n as numbers, packed into runs a chunk at a time.
bool build(Sheet *s, int rows) {
  if (!engineUp() || SSheet_initialise(engine) != 0 || CompactTable_Workbook_create(1, &s->wb) != 0) return false;
  CompactTable_TableSizes *sizes = CompactTable_createTableSizes(rows, 2, 7000);
  if (sizes == nullptr || CompactTable_create(&sizes, &s->t) != 0) return false;
  if (CompactTable_Workbook_addTable(s->wb, s->t, nullptr, nullptr) != 0) return false;
  CompactTable_XF xf = {};
  if (CompactTable_Workbook_XF_getIndex(s->wb, &xf, 0) < 0) return false;
  CompactTable_CellStore *store = s->t->store;
  for (int r = 0; r < rows; r++)
    for (int c = 0; c < 2; c++)
      if (!PackedCells_append(store, r, c, (double)(r + 1) * (c + 1))) return false;
  s->rows = rows;
  return PackedCells_finish(store);
}

Sheet sheet;

bool sheetOf(int rows) {
  if (sheet.rows == rows) return true;
  destroy(&sheet);
  return build(&sheet, rows);
}

std::string bytecode(const std::string &text) {
  SSheet_Bytecode code = {};
  code.columnLimit = 0x3FFF;
  code.rowLimit = 0xFFFFF;
  code.impliedFormat = -1;
  SSheet_FormulaText source = {engine, text.c_str(), (int32_t)text.size(), 0, 0};
  if (SSheet_convertFormulaToBytecode(&source, &code) != 0) return "";
  std::string out((const char *)code.tokens, code.length);
  Pal_Mem_free(code.tokens);
  return out;
}

// Arguments: rows, the formula's index in Formulas.
void BM_AreaFunction(benchmark::State &state) {
  int rows = (int)state.range(0);
  if (!sheetOf(rows)) {
    state.SkipWithError("the sheet could not be built");
    return;
  }
  char text[64];
  snprintf(text, sizeof text, Formulas[state.range(1)], rows - 1);
  state.SetLabel(text);
  std::string code = bytecode(text);
  if (code.empty()) {
    state.SkipWithError("the formula did not compile");
    return;
  }
  size_t peak = 0;
  for (auto _ : state) {
    CompactTable_Formula record = {};
    record.row = 0;
    record.column = 4;
    SSheet_ParserContext pc;
    SSheet_setupParserContext(&pc, (const uint8_t *)code.data(), (int)code.size(), (int)code.size(), sheet.t, engine,
                              nullptr, &record);
    size_t before = Heap_getAllocCount();
    Heap_resetPeakAlloc();
    SSheet_Value v = {};
    int err = SSheet_formulaParser(&pc, &v);
    size_t used = Heap_getPeakAlloc() - before;
    if (used > peak) peak = used;
    if (v.kind == SSheet_Kind_String) SSheet_Value_finalise(&v);
    if (err != 0) {
      state.counters["peak_bytes"] = (double)peak;
      state.SkipWithError(err == 1 ? "out of memory" : "the formula gave an error");
      return;
    }
    benchmark::DoNotOptimize(v);
  }
  state.counters["peak_bytes"] = (double)peak;
  state.counters["cells"] = 2.0 * rows;
}

// The floor: column A's numbers added straight from the store.
void BM_StoreSumFloor(benchmark::State &state) {
  int rows = (int)state.range(0);
  if (!sheetOf(rows)) {
    state.SkipWithError("the sheet could not be built");
    return;
  }
  const CompactTable_CellStore *store = sheet.t->store;
  for (auto _ : state) {
    double sum = 0;
    for (int32_t i = 0; i < store->count; i++) {
      CompactTable_CellData scratch;
      const CompactTable_CellData *cell = CompactTable_CellStore_read(store, i, &scratch);
      if (cell->column == 0) sum += cell->held.number;
    }
    benchmark::DoNotOptimize(sum);
  }
}

void areaArgs(benchmark::internal::Benchmark *b) {
  for (int rows : {100000, 600000})
    for (int f = 0; f < (int)(sizeof Formulas / sizeof Formulas[0]); f++) b->Args({rows, f});
}

} // namespace

BENCHMARK(BM_AreaFunction)->Apply(areaArgs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StoreSumFloor)->Arg(100000)->Arg(600000)->Unit(benchmark::kMillisecond);
