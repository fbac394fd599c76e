// Rows inserted at the top of a sheet: 10,000 numbers typed into 1,000 rows
// of 10 columns, then 100 rows inserted above them one at a time, beside
// typing the same numbers straight into their final rows of a fresh sheet.
// Counters: the time of each phase, the ratio of typing and inserting to
// typing directly, and that of the insertions alone.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <string>

#include "bench/bench_support.h"
#include "libraries/excel/cell_edit.h"
#include "libraries/excel/compact_table.h"
#include "libraries/excel/workbook.h"
#include "libraries/formula/cell_entry.h"
#include "libraries/formula/ssheet_language.h"

namespace {

const int Rows = 1000, Columns = 10, Inserted = 100;

struct Book {
  CompactTable_Workbook *wb = nullptr;
  CompactTable *t = nullptr;
  ~Book() {
    CompactTable_destroy(t);
    CompactTable_Workbook_destroy(wb);
  }
};

// A binary-limits workbook with sixteen XFs (15 the default) and one sheet.
bool make(Book *b, int rows) {
  if (CompactTable_Workbook_create(0, &b->wb) != 0) return false;
  CompactTable_TableSizes *sizes = CompactTable_createTableSizes(rows, Columns, 7000);
  if (sizes == nullptr || CompactTable_create(&sizes, &b->t) != 0) return false;
  if (CompactTable_Workbook_addTable(b->wb, b->t, nullptr, nullptr) != 0) return false;
  CompactTable_XF xf = {};
  for (int i = 0; i < 16; i++) {
    xf.font = (uint16_t)i;
    if (CompactTable_Workbook_XF_getIndex(b->wb, &xf, 0) < 0) return false;
  }
  b->wb->defaultXf = 15;
  return true;
}

bool typeNumbers(Book *b, int firstRow) {
  for (int r = 0; r < Rows; r++)
    for (int c = 0; c < Columns; c++) {
      std::u16string text;
      for (char ch : std::to_string(r * Columns + c + 0.5)) text += (char16_t)ch;
      CompactTable_CellAddress a = {firstRow + r, c};
      if (CompactTable_setCellContent(engine, b->t, &a, 0, 0, (const uint16_t *)text.c_str(), 0) != 0) return false;
    }
  return true;
}

void BM_TypedThenRowsInsertedAtTop(benchmark::State &state) {
  if (!engineUp() || SSheet_initialise(engine) != 0) {
    state.SkipWithError("no formula engine");
    return;
  }
  double typed = 0, inserted = 0, direct = 0;
  for (auto _ : state) {
    Book edited, built;
    Clock::time_point t0 = Clock::now();
    bool ok = make(&edited, Rows) && typeNumbers(&edited, 0);
    Clock::time_point t1 = Clock::now();
    for (int i = 0; ok && i < Inserted; i++) ok = CompactTable_insertRowAt(engine, edited.t, 0, i == Inserted - 1) == 0;
    Clock::time_point t2 = Clock::now();
    ok = ok && make(&built, Rows + Inserted) && typeNumbers(&built, Inserted);
    Clock::time_point t3 = Clock::now();
    if (!ok) {
      state.SkipWithError("a step failed");
      return;
    }
    typed += std::chrono::duration<double>(t1 - t0).count();
    inserted += std::chrono::duration<double>(t2 - t1).count();
    direct += std::chrono::duration<double>(t3 - t2).count();
  }
  double n = (double)state.iterations();
  state.counters["typed_ms"] = typed / n * 1000;
  state.counters["inserts_ms"] = inserted / n * 1000;
  state.counters["direct_ms"] = direct / n * 1000;
  state.counters["ratio"] = (typed + inserted) / direct;
  state.counters["inserts_ratio"] = inserted / direct;
}
BENCHMARK(BM_TypedThenRowsInsertedAtTop)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
