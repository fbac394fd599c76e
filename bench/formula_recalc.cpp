// Recalculation of one workbook: 10,000 numbers in column A, a chain of
// 10,000 formulas in column B (B1 = A1, each next one adds its row's A to
// the one above), 1,000 sums over whole columns in column C (=SUM(A:A) +
// row), a 10,000-row table in E:F searched by 1,000 exact VLOOKUPs in
// column G, and 1,000 text formulas in column H, recalculated whole by the
// engine, beside gnumeric's `ssconvert --recalc` of the same workbook
// (written by python3-openpyxl at start-up) and, as its floor, the same
// conversion without --recalc. The engine's peak memory is a counter.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "bench/bench_support.h"
#include "libraries/excel/cell_format.h"
#include "libraries/excel/compact_table.h"
#include "libraries/formula/ssheet_compiler.h"
#include "libraries/formula/ssheet_language.h"
#include "libraries/formula/ssheet_recalc.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/strings/containers/arraylist.h"

namespace {

// The number of rows, and so the length of the chain and of the lookup table. The VLOOKUP texts
// spell out F10000, so they must change along with this value; Sums must not exceed it, because
// build adds those formulas within the same row loop.
const int Chain = 10000;
const int Sums = 1000;

// Rows and columns are zero-based here but one-based in the text: row 5 of column 1 is cell B6 and
// reads B5+A6. Column 7 falls to the default case.
std::string formulaText(int row, int column) {
  char text[96];
  switch (column) {
  case 1:
    if (row == 0) return "A1";
    snprintf(text, sizeof text, "B%d+A%d", row, row + 1);
    break;
  case 2: snprintf(text, sizeof text, "SUM(A:A)+%d", row + 1); break;
  // 7919 shares no factor with 10,000, so the 1,000 keys differ and jump about the table: rows 0,
  // 1 and 2 look for 1, 7920 and 5839.
  case 6: snprintf(text, sizeof text, "VLOOKUP(%d,E1:F10000,2,FALSE)", (row * 7919) % Chain + 1); break;
  default:
    // Each "ab" becomes "xyb", so n repeats give 3n characters, and FIND adds 2: row 0 yields 5
    // and row 19 yields 62.
    snprintf(text, sizeof text, "LEN(SUBSTITUTE(REPT(\"ab\",%d),\"a\",\"xy\"))+FIND(\"b\",\"ab\")", row % 20 + 1);
    break;
  }
  return text;
}

struct Sheet {
  CompactTable_Workbook *wb = nullptr;
  CompactTable *t = nullptr;
};

bool addFormula(CompactTable *t, int row, int column) {
  SSheet_Bytecode code = {};
  // The highest zero-based indexes of an .xlsx sheet: 16,384 columns and 1,048,576 rows.
  code.columnLimit = 0x3FFF;
  code.rowLimit = 0xFFFFF;
  code.impliedFormat = -1;
  std::string text = formulaText(row, column);
  SSheet_FormulaText source = {engine, text.c_str(), (int32_t)text.size(), 0, 0};
  if (SSheet_convertFormulaToBytecode(&source, &code) != 0) return false;
  // Record and tokens share one block, with the tokens right behind the record at f + 1. That lets
  // the list, created with Pal_Mem_free, release a formula with a single call.
  auto *f = (CompactTable_Formula *)Pal_Mem_calloc(1, sizeof(CompactTable_Formula) + code.length);
  if (f == nullptr) return false;
  f->row = row;
  f->column = column;
  f->bytecode = f + 1;
  memcpy(f->bytecode, code.tokens, code.length);
  f->tokenLength = f->totalLength = code.length;
  Pal_Mem_free(code.tokens);
  // The list is kept in the order of SSheet_compareFormulas, and formulas must go in through this
  // call for that to hold.
  return ArrayListPtr_addSorted(t->formulas, SSheet_compareFormulas, f) == 0;
}

// Fills the sheet row by row and gives up with false at the first failure.
bool build(Sheet *s) {
  if (!engineUp() || SSheet_initialise(engine) != 0 || CompactTable_Workbook_create(1, &s->wb) != 0) return false;
  CompactTable_TableSizes *sizes = CompactTable_createTableSizes(Chain, 8, 7000);
  if (sizes == nullptr || CompactTable_create(&sizes, &s->t) != 0) return false;
  if (CompactTable_Workbook_addTable(s->wb, s->t, nullptr, nullptr) != 0) return false;
  CompactTable_XF xf = {};
  if (CompactTable_Workbook_XF_getIndex(s->wb, &xf, 0) < 0) return false;
  if (ArrayListPtr_create(Chain, Chain, Pal_Mem_free, &s->t->formulas) != 0) return false;
  for (int r = 0; r < Chain; r++) {
    CompactTable_CellFormat *f = CompactTable_createCellFormat(CompactTable_Value_Int, r, 0, nullptr);
    if (f == nullptr) return false;
    // Column A repeats 0 to 96. Its 10,000 values are 103 full rounds of 4,656 and then 0 to 8, in
    // total 479604, which is also the end of the chain; the first sum in column C is thus 479605.
    f->value.integer = r % 97;
    if (CompactTable_setCellFormat(engine, s->t, f, 0, nullptr, 0) != 0) return false;
    // Keys in E run from 1 to 10,000 without repeats and F holds twice the key, so looking up 7920
    // gives 15840.
    CompactTable_CellFormat *key = CompactTable_createCellFormat(CompactTable_Value_Int, r, 4, nullptr);
    CompactTable_CellFormat *value = CompactTable_createCellFormat(CompactTable_Value_Int, r, 5, nullptr);
    if (key == nullptr || value == nullptr) return false;
    key->value.integer = r + 1;
    value->value.integer = 2 * (r + 1);
    if (CompactTable_setCellFormat(engine, s->t, key, 0, nullptr, 0) != 0 ||
        CompactTable_setCellFormat(engine, s->t, value, 0, nullptr, 0) != 0)
      return false;
    if (!addFormula(s->t, r, 1)) return false;
    if (r < Sums && (!addFormula(s->t, r, 2) || !addFormula(s->t, r, 6) || !addFormula(s->t, r, 7))) return false;
  }
  return true;
}

// The same workbook as an .xlsx file; its path, or empty.
std::string writeWorkbook() {
  // Repeats in Python what build and formulaText set up, with columns counted from 1. A change to
  // the formulas or values there has to be made here too, or the two programs would be timed on
  // different workbooks.
  static const char Script[] = R"(import sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
chain, sums = int(sys.argv[2]), int(sys.argv[3])
for r in range(chain):
    ws.cell(row=r + 1, column=1, value=r % 97)
    ws.cell(row=r + 1, column=2, value='=A1' if r == 0 else '=B%d+A%d' % (r, r + 1))
    ws.cell(row=r + 1, column=5, value=r + 1)
    ws.cell(row=r + 1, column=6, value=2 * (r + 1))
    if r < sums:
        ws.cell(row=r + 1, column=3, value='=SUM(A:A)+%d' % (r + 1))
        ws.cell(row=r + 1, column=7, value='=VLOOKUP(%d,E1:F10000,2,FALSE)' % ((r * 7919) % chain + 1))
        ws.cell(row=r + 1, column=8, value='=LEN(SUBSTITUTE(REPT("ab",%d),"a","xy"))+FIND("b","ab")' % (r % 20 + 1))
wb.save(sys.argv[1])
)";
  // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
  // pointer to a literal.
  char dir[] = "/tmp/formula-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) return "";
  std::string d = dir, script = d + "/make.py", book = d + "/book.xlsx";
  FILE *f = fopen(script.c_str(), "w");
  if (f == nullptr) return "";
  fputs(Script, f);
  // Closing flushes the script to disk before Python is started on it.
  fclose(f);
  std::string cmd = "/usr/bin/python3 " + script + " " + book + " " + std::to_string(Chain) + " " +
                    std::to_string(Sums) + " >/dev/null 2>&1";
  return system(cmd.c_str()) == 0 ? book : "";
}

Sheet sheet;
// The benchmark library may call the function several times while it settles on an iteration
// count; keeping the sheet outside it means a successful build is reused.
bool built = false;

void BM_EngineRecalc(benchmark::State &state) {
  if (!built) built = build(&sheet);
  if (!built) {
    state.SkipWithError("the sheet could not be built");
    return;
  }
  // The memory in use with the sheet already built is noted and the peak reset, so the counter
  // shows what recalculation adds and not the size of the workbook.
  size_t before = Heap_getAllocCount();
  Heap_resetPeakAlloc();
  for (auto _ : state) {
    int err = SSheet_recalc(engine, sheet.t, nullptr, 0, 0);
    if (err != 0) state.SkipWithError("recalculation failed");
  }
  state.counters["peak_bytes"] = (double)(Heap_getPeakAlloc() - before);
  // 10,000 in the chain and 1,000 in each of three columns make 13,000.
  state.counters["formulas"] = Chain + 3 * Sums;
}
BENCHMARK(BM_EngineRecalc)->Unit(benchmark::kMillisecond);

void ssconvert(benchmark::State &state, bool recalc) {
  // The static is shared by both ssconvert benchmarks, so the workbook is written once; a failure
  // is remembered as well, as an empty path.
  static std::string book = writeWorkbook();
  if (book.empty() || system("command -v ssconvert >/dev/null 2>&1") != 0) {
    state.SkipWithError("ssconvert or python3-openpyxl is missing");
    return;
  }
  std::string out = book.substr(0, book.rfind('/')) + "/out.csv";
  // The two variants differ in --recalc alone, so start-up, loading and writing the CSV weigh on
  // both, and the gap between them is the cost of that option.
  std::string cmd = std::string("ssconvert ") + (recalc ? "--recalc " : "") +
                    "-T Gnumeric_stf:stf_assistant -O 'format=raw separator=,' " + book + " " + out +
                    " >/dev/null 2>&1";
  for (auto _ : state) {
    if (system(cmd.c_str()) != 0) state.SkipWithError("ssconvert failed");
  }
}

void BM_SsconvertRecalc(benchmark::State &state) { ssconvert(state, true); }
// The work is done in a child process, whose processor time does not show in this one's, so the
// wall clock is used. The count is fixed at three passes rather than left to the library.
BENCHMARK(BM_SsconvertRecalc)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_SsconvertWithoutRecalc(benchmark::State &state) { ssconvert(state, false); }
BENCHMARK(BM_SsconvertWithoutRecalc)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
