// Spreadsheet model: values through the number-format engine beside the C
// library's printing with a grouping loop, and a large sparse sheet built,
// its fills walked and its border lists rebuilt, with the engine's peak
// memory reported beside the 64 MiB cap.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>

#include <chrono>

#include "libraries/excel/border_lists.h"
#include "libraries/excel/cell_fills.h"
#include "libraries/excel/numfmt/number_format.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

double valueAt(int i) { return (i * 7919 % 1000003) * 1.37 - 500000.0; }

// Formats the value at i with the index (and its code) and column width.
void formatOne(int i, uint16_t index, int32_t width, const uint16_t *code = nullptr) {
  double v = valueAt(i);
  DataFormatRequest rq = {};
  rq.formatIndex = index;
  rq.formatCode = code;
  rq.kind = DataFormat_Number;
  rq.value = &v;
  rq.displayFlags = 1;
  rq.columnWidth = width;
  rq.bufferSize = 255;
  DataFormatResult r;
  CompactTable_decodeXLSDataFormat(&rq, &r);
  benchmark::DoNotOptimize(r.text);
  Pal_Mem_free(r.text);
}

// "0.00%": the digit path of a two-decimal code.
void BM_NumberFormatPercent(benchmark::State &state) {
  int i = 0;
  for (auto _ : state) formatOne(i++, 10, 0);
}

// "#,##0.00" through the custom-code interpreter (index 4 holds it).
void BM_NumberFormatGrouped(benchmark::State &state) {
  static const char16_t code[] = u"#,##0.00";
  int i = 0;
  for (auto _ : state) formatOne(i++, 4, 0, (const uint16_t *)code);
}

void BM_NumberFormatGeneral(benchmark::State &state) {
  int i = 0;
  for (auto _ : state) formatOne(i++, 0, 2560);
}

// The C library's "%.2f" and a thousands-grouping loop into 16-bit text.
void BM_SnprintfGrouped(benchmark::State &state) {
  int i = 0;
  for (auto _ : state) {
    char plain[64], grouped[96];
    int n = snprintf(plain, sizeof plain, "%.2f", valueAt(i++));
    int start = plain[0] == '-' ? 1 : 0, point = n - 3, o = 0;
    if (start) grouped[o++] = '-';
    for (int k = start; k < point; k++) {
      grouped[o++] = plain[k];
      int left = point - k - 1;
      if (left > 0 && left % 3 == 0) grouped[o++] = ',';
    }
    memcpy(grouped + o, plain + point, 4);
    uint16_t *wide = (uint16_t *)Pal_Mem_malloc((size_t)(o + 4) * 2);
    for (int k = 0; k < o + 3; k++) wide[k] = (uint8_t)grouped[k];
    wide[o + 3] = 0;
    benchmark::DoNotOptimize(wide);
    Pal_Mem_free(wide);
  }
}

// 65,536 x 256 with one far cell and merges (two rows by three columns,
// spread over the sheet), in a workbook of 16 XFs.
struct SparseSheet {
  CompactTable_Workbook *wb = nullptr;
  CompactTable *t = nullptr;
  explicit SparseSheet(int merges) {
    CompactTable_Workbook_create(0, &wb);
    CompactTable_XF xf = {};
    for (int k = 0; k < 16; k++) {
      xf.font = (uint16_t)k;
      CompactTable_Workbook_XF_getIndex(wb, &xf, 0);
    }
    CompactTable_TableSizes *sizes = CompactTable_createTableSizes(65536, 256, 7000);
    CompactTable_create(&sizes, &t);
    CompactTable_Workbook_addTable(wb, t, nullptr, nullptr);
    CompactTable_CellAddress far = {65535, 255};
    CompactTable_getCellAtAddress(t, &far, 1);
    for (int m = 0; m < merges; m++) {
      CompactTable_MergeArea a = {(m % 64) * 4, m * 6, (m % 64) * 4 + 1, m * 6 + 2};
      CompactTable_addMergeArea(t, &a);
    }
  }
  ~SparseSheet() {
    CompactTable_destroy(t);
    CompactTable_Workbook_destroy(wb);
  }
};

// Built, fills walked, every border line rebuilt.
void BM_SparseSheet(benchmark::State &state) {
  int merges = (int)state.range(0);
  for (auto _ : state) {
    Heap_resetPeakAlloc();
    auto t0 = std::chrono::steady_clock::now();
    SparseSheet s(merges);
    auto t1 = std::chrono::steady_clock::now();
    int fills = 0;
    CompactTable_foreachFill(s.t, [](const CompactTable_Fill *, void *d, int *) { ++*(int *)d; return 0; }, &fills);
    auto t2 = std::chrono::steady_clock::now();
    recalculateVerticalBorders(nullptr, s.t, 0);
    recalculateHorizontalBorders(nullptr, s.t, 0);
    auto t3 = std::chrono::steady_clock::now();
    state.counters["peak_MiB"] = (double)Heap_getPeakAlloc() / (1 << 20);
    state.counters["build_ms"] = std::chrono::duration<double, std::milli>(t1 - t0).count();
    state.counters["fills_ms"] = std::chrono::duration<double, std::milli>(t2 - t1).count();
    state.counters["borders_ms"] = std::chrono::duration<double, std::milli>(t3 - t2).count();
  }
}

// The fill walk as a scan of every address makes it (each address looks up
// its merge area and its XF), over the first state.range(1) rows of the
// same sheet; est_full_s scales the time to all 65,536 rows. The same for
// the border lines (est_borders_full_s).
void BM_SparseSheetAddressWalk(benchmark::State &state) {
  SparseSheet s((int)state.range(0));
  int32_t rows = (int32_t)state.range(1);
  double seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    int filled = 0;
    for (int32_t r = 0; r < rows; r++)
      for (int32_t c = 0; c < 256; c++) {
        CompactTable_CellAddress at = {r, c}, first, last;
        CompactTable_getAddressOfCellContainingAddress(s.t, &at, &first, &last);
        if (first.row != r || first.column != c) continue;
        uint16_t x = CompactTable_getXfForCellAddress(s.t, &at, nullptr);
        filled += x < s.wb->xfCount && s.wb->xfs[x].fls != 0;
      }
    benchmark::DoNotOptimize(filled);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["est_full_s"] = seconds / (double)state.iterations() * 65536.0 / rows;
  // The border lines address by address: the first rows' horizontal lines
  // and four vertical lines, scaled to all 65,537 and 257 lines.
  auto *lines = (CompactTable_LineSegment *)Pal_Mem_malloc(65536 * sizeof(CompactTable_LineSegment));
  auto start = std::chrono::steady_clock::now();
  for (int32_t r = 0; r < rows; r++) calculateLineSegmentPerCell(s.t, lines, r, 1);
  auto middle = std::chrono::steady_clock::now();
  for (int32_t c = 0; c < 4; c++) calculateLineSegmentPerCell(s.t, lines, c, 0);
  auto end = std::chrono::steady_clock::now();
  Pal_Mem_free(lines);
  state.counters["est_borders_full_s"] = std::chrono::duration<double>(middle - start).count() * 65537.0 / rows +
                                         std::chrono::duration<double>(end - middle).count() * 257.0 / 4;
}

} // namespace

BENCHMARK(BM_NumberFormatPercent)->Iterations(1000000);
BENCHMARK(BM_NumberFormatGrouped)->Iterations(1000000);
BENCHMARK(BM_NumberFormatGeneral)->Iterations(1000000);
BENCHMARK(BM_SnprintfGrouped)->Iterations(1000000);
BENCHMARK(BM_SparseSheet)->Arg(0)->Arg(100)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SparseSheetAddressWalk)->Args({10000, 64})->Iterations(1)->Unit(benchmark::kMillisecond);
