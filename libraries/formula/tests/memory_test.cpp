// Memory of evaluation and recalculation at the sheet limits: whole-column
// areas of a sheet with the .xlsx limits walk only the used cells, and a
// chain of 10,000 formulas recalculates without recursion, far below the
// engine's 64 MiB cap.
#include <gtest/gtest.h>

#include <math.h>

#include <vector>

#include "libraries/formula/tests/eval_test_support.h"
#include "libraries/formula/tests/packed_cells.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/memory/pal_mem_test.h"

namespace {

const size_t Cap = 64u << 20;

// The peak of engine bytes allocated while work runs, above what was
// allocated before.
template <typename F> size_t peakOf(F work) {
  size_t before = Heap_getAllocCount();
  Heap_resetPeakAlloc();
  work();
  return Heap_getPeakAlloc() - before;
}

// An empty sheet with the .xlsx limits, sized for rows by columns.
void makeSheet(int rows, int columns, CompactTable_Workbook **wb, CompactTable **t) {
  ASSERT_EQ(CompactTable_Workbook_create(1, wb), 0);
  CompactTable_TableSizes *sizes = CompactTable_createTableSizes(rows, columns, 7000);
  ASSERT_EQ(CompactTable_create(&sizes, t), 0);
  ASSERT_EQ(CompactTable_Workbook_addTable(*wb, *t, nullptr, nullptr), 0);
  CompactTable_XF xf = {};
  ASSERT_GE(CompactTable_Workbook_XF_getIndex(*wb, &xf, 0), 0);
}

// Evaluates compiled code as if it stood in D6 of the sheet: the
// evaluator's result code, the value in *v.
int evaluateInD6(const formula_test::Compiled &code, CompactTable *t, Kelda_Context *ctx, SSheet_Value *v) {
  CompactTable_Formula record = {};
  record.row = 5;
  record.column = 3;
  SSheet_ParserContext pc;
  SSheet_setupParserContext(&pc, code.tokens.data(), (int)code.tokens.size(), (int)code.tokens.size(), t, ctx,
                            nullptr, &record);
  *v = SSheet_Value{};
  return SSheet_formulaParser(&pc, v);
}

// Checks the value of the formula evaluated as if it stood in D6 of the
// sheet, and that its evaluation's peak stays below most bytes: the peak.
size_t expectValue(const char *formula, const char *want, size_t most, CompactTable *t, Kelda_Context *ctx) {
  formula_test::Compiled code = formula_test::compile(formula);
  EXPECT_EQ(code.err, 0) << formula;
  if (code.err != 0) return 0;
  std::string got;
  size_t peak = peakOf([&] {
    SSheet_Value v;
    got = evaltest::describe(evaluateInD6(code, t, ctx, &v), v);
    if (v.kind == SSheet_Kind_String) SSheet_Value_finalise(&v);
  });
  EXPECT_EQ(got, want) << formula;
  EXPECT_LT(peak, most) << formula;
  printf("%s: peak %zu bytes\n", formula, peak);
  return peak;
}

} // namespace

TEST(FormulaMemory, WholeColumnsOfALargeSheetWalkOnlyItsUsedCells) {
  Kelda_Context *ctx = formula_test::context();
  CompactTable_Workbook *wb = nullptr;
  CompactTable *t = nullptr;
  ASSERT_NO_FATAL_FAILURE(makeSheet(100, 4, &wb, &t));
  for (int r = 0; r < 100; r++) {
    CompactTable_CellFormat *f = CompactTable_createCellFormat(CompactTable_Value_Int, r, 0, nullptr);
    f->value.integer = r + 1;
    ASSERT_EQ(CompactTable_setCellFormat(ctx, t, f, 0, nullptr, 0), 0);
  }
  struct {
    const char *formula;
    const char *want;
  } cases[] = {{"SUM(A:A)", "num 5050"},
               {"COUNTBLANK(A:A)", "int 1048476"},
               {"COUNTIF(A:A,\"\")", "int 1048476"},
               {"SUMIF(A:A,\">50\",A:A)", "num 3775"}};
  for (auto &c : cases) RecordProperty(c.formula, (int)expectValue(c.formula, c.want, Cap / 64, t, ctx)); // under 1 MiB
  CompactTable_destroy(t);
  CompactTable_Workbook_destroy(wb);
}

TEST(FormulaMemory, TenThousandChainedFormulasRecalculate) {
  Kelda_Context *ctx = formula_test::context();
  CompactTable_Workbook *wb = nullptr;
  CompactTable *t = nullptr;
  const int N = 10000;
  ASSERT_EQ(celledit::makeSheet(&wb, &t, N + 1, 4), 0);
  ASSERT_EQ(ArrayListPtr_create(N, N, Pal_Mem_free, &t->formulas), 0);
  // B1 = B2 + 1, B2 = B3 + 1 ... B10000 = A1 + 1: every formula reads the
  // one after it, so the dependency walk runs the whole chain at once.
  for (int i = 0; i < N; i++) {
    std::string text = i + 1 < N ? "B" + std::to_string(i + 2) + "+1" : "A1+1";
    formula_test::Compiled code = formula_test::compile(text, 0, 0, 255, 0xFFFF);
    ASSERT_EQ(code.err, 0);
    auto *f = (CompactTable_Formula *)Pal_Mem_calloc(1, sizeof(CompactTable_Formula) + code.tokens.size());
    f->row = i;
    f->column = 1;
    f->bytecode = f + 1;
    memcpy(f->bytecode, code.tokens.data(), code.tokens.size());
    f->tokenLength = f->totalLength = (uint16_t)code.tokens.size();
    ASSERT_EQ(ArrayListPtr_addSorted(t->formulas, SSheet_compareFormulas, f), 0);
  }
  CompactTable_CellFormat *a1 = CompactTable_createCellFormat(CompactTable_Value_Int, 0, 0, nullptr);
  a1->value.integer = 1;
  ASSERT_EQ(CompactTable_setCellFormat(ctx, t, a1, 0, nullptr, 0), 0);
  int result = -1;
  size_t peak = peakOf([&] { result = SSheet_recalc(ctx, t, nullptr, 0, 0); });
  EXPECT_EQ(result, 0);
  CompactTable_CellAddress b1 = {0, 1};
  const CompactTable_CellFormat *v = CompactTable_findCellFormat(t->cellFormats, &b1);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->value.number, N + 1);
  EXPECT_LT(peak, Cap / 4);
  RecordProperty("peak", (int)peak);
  printf("10,000 chained formulas recalculated with a peak of %zu bytes\n", peak);
  celledit::freeSheet(wb, t);
}

// A few cells far apart: an area over them walks the cells it holds, not
// the addresses up to the last one, and gives what a walk of every address
// gave (order included: NPV reads its values column by column; the lookups
// and ISBLANK read cells by their place).
TEST(FormulaMemory, AreasOverFarCellsWalkTheCellsTheyHold) {
  Kelda_Context *ctx = formula_test::context();
  CompactTable_Workbook *wb = nullptr;
  CompactTable *t = nullptr;
  ASSERT_NO_FATAL_FAILURE(makeSheet(100, 4, &wb, &t));
  // A1 1, A2 2, B2 3, C3 "x", C600000 4, A1048576 5, D1 1, D2 1.
  const struct {
    int row, column, value;
  } cells[] = {{0, 0, 1}, {1, 0, 2}, {1, 1, 3}, {2, 2, -1}, {599999, 2, 4}, {1048575, 0, 5}, {0, 3, 1}, {1, 3, 1}};
  for (const auto &c : cells) {
    CompactTable_CellFormat *f = c.value < 0
                                     ? CompactTable_createCellFormat(CompactTable_Value_String, c.row, c.column,
                                                                     (const uint16_t *)u"x")
                                     : CompactTable_createCellFormat(CompactTable_Value_Int, c.row, c.column, nullptr);
    if (c.value >= 0) f->value.integer = c.value;
    ASSERT_EQ(CompactTable_setCellFormat(ctx, t, f, 0, nullptr, 0), 0);
  }
  struct {
    const char *formula;
    const char *want;
  } cases[] = {{"SUM(A:A)", "num 8"},
               {"COUNT(A:A)", "int 3"},
               {"SUM(A:C)", "num 15"},
               {"COUNT(A:C)", "int 5"},
               {"COUNTA(A:C)", "int 6"},
               {"COUNTBLANK(A:C)", "int 3145722"},
               {"MAX(A:C)", "num 5"},
               {"AVERAGE(B:C)", "num 3.5"},
               {"SUMIF(A:A,\">1\",B:B)", "num 3"},
               {"COUNTIF(A:C,\">2\")", "int 3"},
               {"NPV(1,A1:B2)", "num 1.375"},
               {"VLOOKUP(2,A1:B2,2,FALSE)", "int 3"},
               {"HLOOKUP(1,A1:B2,2,FALSE)", "int 2"},
               // Whole columns: the lookups and ISBLANK read cells by their
               // place, the operators and functions of single values take
               // the area as the cells of every address.
               {"VLOOKUP(5,A:C,1,FALSE)", "int 5"},
               {"VLOOKUP(5,A:C,3,FALSE)", "empty 0"},
               {"VLOOKUP(2,A:C,2,FALSE)", "int 3"},
               {"VLOOKUP(0,A:C,2,FALSE)", "code 0x6705"},
               {"VLOOKUP(3,A:B,2,FALSE)", "code 0x6705"},
               {"VLOOKUP(3,A:B,2)", "int 3"},
               {"VLOOKUP(7,A:C,1)", "int 5"},
               {"VLOOKUP(\"x\",C:C,1,FALSE)", "str x"},
               {"VLOOKUP(4,C:C,1,FALSE)", "int 4"},
               {"VLOOKUP(4,A:C,4,FALSE)", "code 0x6701"},
               {"HLOOKUP(3,A2:C1048576,1,FALSE)", "int 3"},
               {"HLOOKUP(\"x\",A3:C1048576,599998,FALSE)", "int 4"},
               {"HLOOKUP(9,A3:C1048576,2)", "code 0x6705"},
               {"HLOOKUP(0,A:C,2)", "code 0x6705"},
               {"LOOKUP(5,A:A,C:C)", "empty 0"},
               {"LOOKUP(4,C:C,A:A)", "empty 0"},
               {"LOOKUP(2,A:A,B:B)", "int 3"},
               {"LOOKUP(3,A:A,B:B)", "int 3"},
               {"LOOKUP(9,A:B,C:C)", "empty 0"},
               {"ISBLANK(A:A)", "bool FALSE"},
               {"ISBLANK(B:B)", "bool FALSE"},
               {"ISBLANK(A1048576:A1048576)", "bool FALSE"},
               {"A:A+1", "code 0x6701"},
               {"B3:B1048575+1", "code 0x6701"},
               {"-A:A", "code 0x6701"},
               {"-B:B", "empty 1"},
               {"A:A", "int 5"},
               {"B:B", "empty 1"},
               {"IF(B:B,1,2)", "int 2"},
               {"IF(A:A,1,2)", "int 1"},
               {"ABS(C:C)", "code 0x6701"},
               {"ABS(B3:B1048575)", "code 0x6701"},
               {"CHOOSE(2,B3:B1048575)", "empty 0"},
               {"B:B&\"y\"", "code 0x6701"},
               {"ISBLANK(D:D)", "bool TRUE"},
               {"ISBLANK(D1:D3)", "bool FALSE"},
               {"SUM(D2:D3)+ISBLANK(D:D)", "num 1"}, // the row read by its place in the first area
               {"(A:A)+1", "code 0x6701"}};
  for (auto &c : cases) expectValue(c.formula, c.want, Cap / 64, t, ctx); // under 1 MiB
  CompactTable_destroy(t);
  CompactTable_Workbook_destroy(wb);
}

// 100,000 rows of numbers in A and B (A n, B 2n): the reducers keep a
// running value and the lookups read the column they search as they walk
// it, so each costs a few kilobytes whatever the rows.
TEST(FormulaMemory, AreaFunctionsOverLongColumnsWalkWithoutACopy) {
  Kelda_Context *ctx = formula_test::context();
  const int N = 100000;
  CompactTable_Workbook *wb = nullptr;
  CompactTable *t = nullptr;
  ASSERT_NO_FATAL_FAILURE(makeSheet(N, 2, &wb, &t));
  for (int r = 0; r < N; r++)
    for (int c = 0; c < 2; c++) {
      CompactTable_CellFormat *f = CompactTable_createCellFormat(CompactTable_Value_Int, r, c, nullptr);
      f->value.integer = (r + 1) * (c + 1);
      ASSERT_EQ(CompactTable_setCellFormat(ctx, t, f, 0, nullptr, 0), 0);
    }
  struct {
    const char *formula;
    const char *want;
    size_t most; // bytes
  } cases[] = {{"SUM(A:A)", "num 5000050000", 16384},
               {"SUM(A1:A100000)", "num 5000050000", 16384},
               {"COUNT(A:A)", "int 100000", 16384},
               {"COUNTA(A:B)", "int 200000", 16384},
               {"COUNTBLANK(A:B)", "int 1897152", 16384},
               {"AVERAGE(A:A)", "num 50000.5", 16384},
               {"MIN(B:B)", "num 2", 16384},
               {"MAX(A:B)", "num 200000", 16384},
               {"PRODUCT(A:A)", "code 0x6703", 16384}, // beyond the largest number
               {"VARP(A1:A9)+SUM(B:B)", "num 10000100006.6667", 16384},
               {"VLOOKUP(99999,A:B,2,FALSE)", "int 199998", 16384},
               {"VLOOKUP(50000.5,A:B,2)", "int 100000", 16384},
               {"HLOOKUP(1,A:B,100000,FALSE)", "int 100000", 16384},
               {"LOOKUP(77777,A:A,B:B)", "int 155554", 16384},
               {"AND(A:B)", "bool TRUE", 16384},
               {"OR(A1:A3,C:C)", "bool TRUE", 16384},
               {"COUNTIF(A:A,\">50000\")", "int 50000", 16384},
               {"COUNTIF(A:B,\"\")", "int 1897152", 16384},
               {"SUMIF(A:A,\">99998\",B:B)", "num 399998", 16384},
               // The numbers themselves, as they need all of them at once.
               {"MEDIAN(A:A)", "num 50000.5", 2u << 20},
               {"MODE(A:A)", "num 1", 4u << 20}, // each once: the first
               {"MODE(A1:A300,B1:B300)", "num 2", 65536},
               // A union's areas walked one after the other.
               {"SUM((A:A,B:B,A:A))", "num 20000200000", 16384}};
  for (auto &c : cases) expectValue(c.formula, c.want, c.most, t, ctx);
  CompactTable_destroy(t);
  CompactTable_Workbook_destroy(wb);
}

// The same functions over cells held in the packed store, as the readers
// hold them (1,000 rows: A n, B 2n), walked forwards and backwards.
TEST(FormulaMemory, AreaFunctionsReadThePackedStore) {
  Kelda_Context *ctx = formula_test::context();
  CompactTable_Workbook *wb = nullptr;
  CompactTable *t = nullptr;
  const int N = 1000;
  ASSERT_NO_FATAL_FAILURE(makeSheet(N, 2, &wb, &t));
  CompactTable_CellStore *store = t->store;
  ASSERT_NE(store, nullptr);
  for (int r = 0; r < N; r++)
    for (int c = 0; c < 2; c++) ASSERT_TRUE(PackedCells_append(store, r, c, (double)(r + 1) * (c + 1)));
  ASSERT_TRUE(PackedCells_finish(store));
  ASSERT_TRUE(CompactTable_CellStore_inRuns(store, 0));
  struct {
    const char *formula;
    const char *want;
  } cases[] = {{"SUM(A:A)", "num 500500"},
               {"MAX(A:B)", "num 2000"},
               {"COUNTIF(A:A,\">500\")", "int 500"},
               {"COUNTIF(B:B,\">1990\")", "int 5"},
               {"COUNTIF(A:B,\"\")", "int 2095152"},
               {"SUMIF(A:A,\">998\",B:B)", "num 3998"},
               {"SUMIF(B:B,\"<7\")", "num 12"},
               {"SUMIF(A2:A4,\">0\",B1:B3)", "num 12"}, // the sum range's cells by their places
               {"VLOOKUP(777,A:B,2,FALSE)", "num 1554"},
               {"LOOKUP(500.5,A:A,B:B)", "num 1000"},
               {"HLOOKUP(1,A:B,1000,FALSE)", "num 1000"}};
  for (auto &c : cases) expectValue(c.formula, c.want, 16384, t, ctx);
  // A value set over a held cell and one beside the held cells: each read
  // once, forwards and backwards.
  for (const auto &cell : {std::pair<int, int>{4, 0}, std::pair<int, int>{1200, 0}}) {
    CompactTable_CellFormat *f = CompactTable_createCellFormat(CompactTable_Value_Int, cell.first, cell.second, nullptr);
    f->value.integer = 1000;
    ASSERT_EQ(CompactTable_setCellFormat(ctx, t, f, 0, nullptr, 0), 0);
  }
  struct {
    const char *formula;
    const char *want;
  } edited[] = {{"SUM(A:A)", "num 502495"},
                {"COUNT(A:A)", "int 1001"},
                {"COUNTIF(A:A,\">999\")", "int 3"},
                {"SUMIF(A:A,\">999\",B:B)", "num 2010"},
                {"VLOOKUP(1000,A:B,2,FALSE)", "num 10"}};
  for (auto &c : edited) expectValue(c.formula, c.want, 16384, t, ctx);
  CompactTable_destroy(t);
  CompactTable_Workbook_destroy(wb);
}

// The functions over 300,000 cells that read them in order: NPV, IRR and
// RANK walk an area as the reducers do, in a few kilobytes, and so do the
// cells of a union, of an intersection and of an area OFFSET returns, for
// the reducers, those three, the ranges of SUMIF and COUNTIF, and (for a
// returned area) the lookups and ISBLANK: none of them is gathered. 100,000 rows in A:C, packed: a bond's cash flows in
// column order, -100 in A1, 110 in C100000 and 10 in every other cell.
TEST(FormulaMemory, UnionsAndReturnedAreasOverManyCellsWalk) {
  Kelda_Context *ctx = formula_test::context();
  CompactTable_Workbook *wb = nullptr;
  CompactTable *t = nullptr;
  const int N = 100000, Columns = 3;
  ASSERT_NO_FATAL_FAILURE(makeSheet(N, Columns, &wb, &t));
  CompactTable_CellStore *store = t->store;
  ASSERT_NE(store, nullptr);
  auto flow = [&](int r, int c) { return r == 0 && c == 0 ? -100.0 : r == N - 1 && c == Columns - 1 ? 110.0 : 10.0; };
  for (int r = 0; r < N; r++)
    for (int c = 0; c < Columns; c++) ASSERT_TRUE(PackedCells_append(store, r, c, flow(r, c)));
  ASSERT_TRUE(PackedCells_finish(store));
  // NPV's definition, the cells read column by column.
  double npv = 0;
  for (int c = 0, i = 1; c < Columns; c++)
    for (int r = 0; r < N; r++, i++) npv += flow(r, c) / pow(1.0001, i);
  char npvText[64];
  snprintf(npvText, sizeof npvText, "num %.15g", npv);
  // An area a function returns gives its cells row by row.
  double byRows = 0;
  for (int r = 0, i = 1; r < N; r++)
    for (int c = 0; c < Columns; c++, i++) byRows += flow(r, c) / pow(1.0001, i);
  char npvByRows[64];
  snprintf(npvByRows, sizeof npvByRows, "num %.15g", byRows);
  const size_t Walked = 16384;
  struct {
    const char *formula;
    const char *want;
  } cases[] = {{"NPV(0.0001,A:C)", npvText},
               {"IRR(A:C)", "num 0.1"}, // the bond's coupon
               {"RANK(110,A:C)", "int 1"},
               {"RANK(-100,A:C)", "int 300000"},
               {"RANK(10,A:C,1)", "int 2"},
               {"NPV(0.0001,A1:A100000,B:B,C1:C100000)", npvText},
               {"ISBLANK(A:C)", "bool FALSE"},
               // Unions and intersections.
               {"SUM((A:A,B:B,C:C))", "num 2999990"},
               {"COUNT((A:C,A:A))", "int 400000"},
               {"AVERAGE((A:A,C:C))", "num 9.99995"},
               {"MAX((A:A,B:B))", "num 10"},
               {"MIN((B:B,C:C))", "num 10"},
               {"SUM((A:B B:C))", "num 1000000"},
               {"NPV(0.0001,(A:A,B:B,C:C))", npvText},
               {"IRR((A:A,B:B,C:C))", "num 0.1"},
               {"RANK(110,(A:A,B:B,C:C))", "int 1"},
               {"AREAS((A:A,B:B,C:C))", "int 3"},
               {"ROWS((A:C))", "int 1048576"},
               {"COUNTIF((A:A,B:B),\">0\")", "int 0"}, // the union taken as one value
               {"VLOOKUP(10,(A:A,B:B),1)", "code 0x6701"},
               {"HLOOKUP(10,(A:A,B:B),1,FALSE)", "code 0x6701"},
               // Areas OFFSET returns.
               {"SUM(OFFSET(A1:C100000,0,0))", "num 2999990"},
               {"SUM(OFFSET(A1,0,0,100000,3))", "num 2999990"}, // a height past 65,535, held as a number
               {"SUM(OFFSET(A1,0,0,100000.5,3))", "num 2999990"},
               {"SUM(OFFSET(A1,0,0,0.5,3))", "code 0x6702"},
               {"COUNT(OFFSET(A1:C100000,0,0))", "int 300000"},
               {"SUM(OFFSET(A1,0,0,1048576,1))", "num 999890"},
               {"NPV(0.0001,OFFSET(A1:C100000,0,0))", npvByRows},
               {"IRR(OFFSET(A1:C100000,0,0))", "num 0.1"},
               {"RANK(-100,OFFSET(A1,0,0,100000,3))", "int 300000"},
               {"SUM(IF(1,OFFSET(A1,0,0,100000,3),0))", "num 2999990"},
               {"VLOOKUP(110,OFFSET(C1,0,0,100000,1),1,FALSE)", "num 110"},
               {"HLOOKUP(-100,OFFSET(A1,0,0,100000,3),100000,FALSE)", "num 10"},
               {"ISBLANK(OFFSET(A1,0,0,100000,3))", "bool FALSE"},
               {"OFFSET(A1,0,0,100000,3)", "ref r0c0:r99999c2"}, // the formula's result, its cells not read
               {"SUMIF(OFFSET(A1,0,0,100000,3),\">50\")", "num 110"},
               {"COUNTIF(OFFSET(A1,0,0,100000,3),\"<0\")", "int 1"},
               {"COUNTIF(OFFSET(A1,0,0,1048576,3),\"\")", "int 2845728"},
               {"SUMIF(OFFSET(A1,0,0,100000,1),\"<0\",OFFSET(B1,0,0,100000,1))", "num 10"},
               {"SUMIF(A:A,\"<0\",OFFSET(C1,0,0,100000,1))", "num 10"},
               {"SUMIF(OFFSET(C1,0,0,100000,1),\">50\",A:A)", "num 10"},
               // Read for their place and shape, their cells not read.
               {"ROWS(OFFSET(A1,0,0,100000,3))", "int 100000"},
               {"COLUMNS(OFFSET(A1,0,0,1048576,3))", "int 3"},
               {"ROWS(OFFSET(A1,0,0,100000,3))+SUM(A:A)", "num 1099890"},
               {"SUM(A:A)+ROWS(OFFSET(A1,0,0,100000,3))", "num 1099890"},
               {"ROW(OFFSET(A1,0,0,100000,3))", "int 1"},
               {"COLUMN(OFFSET(B1,0,0,100000,1))", "int 2"},
               {"SUM(OFFSET(OFFSET(A1,0,0,100000,3),0,0))", "num 2999990"},
               {"OFFSET(OFFSET(A1,0,0,100000,3),1,1)", "ref r1c1:r100000c3"},
               {"AREAS(OFFSET(A1,0,0,100000,3))", "int 1"},
               // Unions a lookup or ISBLANK reads (the last held cell past
               // the cells LOOKUP searches).
               {"LOOKUP(110,(C:C,A:A))", "num -100"},
               {"LOOKUP(-100,(A:A,C:C))", "num 10"},
               {"ISBLANK((A:B,C:C))", "bool FALSE"},
               {"VLOOKUP(10,(A1:C100000 A:C),1)", "code 0x6701"}};
  for (auto &c : cases) expectValue(c.formula, c.want, Walked, t, ctx);
  // Consumers of single values: the first held cell refused, or the last
  // item read, in the room of the thousand items an area of every address
  // gives them at most (under 1 MiB), whatever the rows.
  struct {
    const char *formula;
    const char *want;
  } single[] = {
      {"ABS(A:C)", "code 0x6701"},
      {"A:C+1", "code 0x6701"},
      {"1+B1:B100000", "code 0x6701"},
      {"CHOOSE(1,A:C)", "code 0x6701"},
      {"SUM(CHOOSE(1,A:C))", "code 0x6701"},
      {"IF(C:C,1,2)", "int 2"},
      {"IF(C1:C100000,1,2)", "int 1"},
      {"-A:A", "empty 948576"},
      {"-A1:A100000", "code 0x6701"},
      {"A1:A100000", "num 10"},
      {"A:A&\"x\"", "code 0x6701"},
      {"(A:A,B:B)+1", "code 0x6701"},
      {"ABS(OFFSET(A1,0,0,100000,3))", "code 0x6701"},
      {"OFFSET(A1,0,0,100000,3)+1", "code 0x6701"},
      {"CHOOSE(1,OFFSET(A1,0,0,100000,3))", "code 0x6701"},
      {"IF(OFFSET(A1,0,0,100000,3),1,2)", "int 1"}, // the last held cell, 110
      {"IF(OFFSET(A1,0,0,100001,3),1,2)", "int 2"}, // the empty cells past them
      {"IF(OFFSET(A1,0,0,99999,3),1,2)", "int 1"},  // C99999, 10
      {"-OFFSET(A1,0,0,100000,3)", "code 0x6701"},
      {"OFFSET(A1,0,0,100000,3)&\"x\"", "code 0x6701"}};
  for (auto &c : single) expectValue(c.formula, c.want, Cap / 64, t, ctx);
  // Memory that runs out while a union or a returned area is walked is
  // said as such, wherever it fails, and leaks nothing.
  struct Work {
    CompactTable *t;
    Kelda_Context *ctx;
  } work = {t, ctx};
  Pal_Mem_Test_Report report;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(
                [](void *data) {
                  auto *w = (Work *)data;
                  const struct {
                    const char *formula;
                    double want;
                  } formulas[] = {{"SUM((A:A,C:C))", 1999990},
                                  {"NPV(0.0001,OFFSET(A1:C100000,0,0))", 99890.0109988585},
                                  {"SUMIF(OFFSET(A1,0,0,100000,1),\"<0\",OFFSET(C1,0,0,100000,1))", 10},
                                  {"LOOKUP(110,(C:C,A:A))", -100},
                                  {"ROWS(OFFSET(A1,0,0,100000,3))", 100000}};
                  for (const auto &f : formulas) {
                    formula_test::Compiled code = formula_test::compile(f.formula);
                    if (code.err != 0) return code.err;
                    SSheet_Value v;
                    int err = evaluateInD6(code, w->t, w->ctx, &v);
                    if (err != 0) return err;
                    if (!((v.kind == SSheet_Kind_Number || v.kind == SSheet_Kind_Integer) &&
                          fabs(SSheet_Value_getValue(&v) - f.want) < 1e-6))
                      return 99;
                  }
                  return 0;
                },
                &work, Pal_Mem_Test_AllowRecovery, &report),
            0)
      << "allocation " << report.failedAt << " fault " << report.fault << " result " << report.result;
  CompactTable_destroy(t);
  CompactTable_Workbook_destroy(wb);
}

namespace {

// Cells of every kind in a sheet with the .xlsx limits. A1:A6 1, "2", TRUE,
// empty, #DIV/0!, -2.5; B1:B6 3, empty, 4.5, "x", empty, FALSE; C1 #N/A,
// C2 10; D1:E2 1, 2 over 3, 4 (read by rows 1, 2, 3, 4, by columns 1, 3, 2,
// 4). The texts are kept in texts.
void makeMixedCells(Kelda_Context *ctx, CompactTable_Workbook **wb, CompactTable **sheet,
                    std::vector<std::u16string> &texts) {
  ASSERT_NO_FATAL_FAILURE(makeSheet(100, 5, wb, sheet));
  CompactTable *t = *sheet;
  enum { Int, Text, Bool, Error, Double };
  const struct {
    const char *cell;
    int kind;
    double value;
    const char *text;
  } cells[] = {{"A1", Int, 1, nullptr},    {"A2", Text, 0, "2"},        {"A3", Bool, 1, nullptr},
               {"A5", Error, 0, "#DIV/0!"}, {"A6", Double, -2.5, nullptr}, {"B1", Int, 3, nullptr},
               {"B3", Double, 4.5, nullptr}, {"B4", Text, 0, "x"},        {"B6", Bool, 0, nullptr},
               {"C1", Error, 0, "#N/A"},    {"C2", Int, 10, nullptr},     {"D1", Int, 1, nullptr},
               {"E1", Int, 2, nullptr},     {"D2", Int, 3, nullptr},      {"E2", Int, 4, nullptr}};
  texts.reserve(16);
  for (const auto &c : cells) {
    SSheet_CellRange r;
    const char *end = nullptr;
    ASSERT_TRUE(SSheet_Utils_resolveRef(c.cell, &r, &end));
    static const int Types[] = {CompactTable_Value_Int, CompactTable_Value_String, CompactTable_Value_Bool,
                                CompactTable_Value_Error, CompactTable_Value_Double};
    if (c.kind == Text) texts.push_back(evaltest::wide(c.text));
    CompactTable_CellFormat *f = CompactTable_createCellFormat(
        Types[c.kind], r.firstRow, r.firstColumn, c.kind == Text ? (const uint16_t *)texts.back().c_str() : nullptr);
    if (c.kind == Int || c.kind == Bool) f->value.integer = (int32_t)c.value;
    if (c.kind == Double) f->value.number = c.value;
    if (c.kind == Error) f->value.error = (char *)SSheet_Error_getBoolErr(SSheet_Error_getBoolErrCode(c.text))->text;
    ASSERT_EQ(CompactTable_setCellFormat(ctx, t, f, 0, nullptr, 0), 0);
  }
}

} // namespace

// What unions and returned areas give over cells of every kind: the same
// as when their cells were gathered.
TEST(FormulaMemory, UnionsAndReturnedAreasGiveWhatTheirCellsGave) {
  Kelda_Context *ctx = formula_test::context();
  CompactTable_Workbook *wb = nullptr;
  CompactTable *t = nullptr;
  std::vector<std::u16string> texts;
  ASSERT_NO_FATAL_FAILURE(makeMixedCells(ctx, &wb, &t, texts));
  struct {
    const char *formula;
    const char *want;
  } cases[] = {// Unions: texts, booleans and empty cells as their kinds count, areas that overlap counted twice.
               {"SUM((A1:A4,B1:B3))", "num 8.5"},
               {"SUM((A1:B2,A1:A1))", "num 5"},
               {"COUNT((A1:A4,A1:B2))", "int 5"},
               {"COUNTA((A1:A4,A1:B2))", "int 7"},
               {"COUNTBLANK((A1:A4,B1:B3))", "int 2"},
               {"SUM((A1:A6))", "code 0x6706"},
               {"COUNT((A1:A6,C1:C2))", "int 4"},
               {"MAX((A1:A4,B1:B4))", "num 4.5"},
               {"MIN((A1:A4,B6))", "num 1"},
               {"AVERAGE((A1:B3))", "num 2.625"},
               {"PRODUCT((A1:B1,B3))", "num 13.5"},
               {"MEDIAN((A1:A4,B1:B3))", "num 2.5"},
               {"STDEV((D1:E2))", "num 1.29099444873581"},
               {"AND((A3,B6))", "bool FALSE"},
               {"SUM((A1:B2 B1:C3))", "num 3"},
               {"SUM((A1:A2 C1:C2))", "code 0x6704"},
               {"AREAS((A1:A2,B1,C1:C2))", "int 3"},
               {"VLOOKUP(1,(A1:A6,C1:C2),1)", "code 0x6701"},
               {"HLOOKUP(1,(A1:B6 A1:A6),1)", "code 0x6701"}, // one area, the union in its first slot
               {"ROWS((A1:A5))", "int 5"},
               {"COLUMNS((A1:B2,C1))", "code 0x6705"},
               {"NPV(1,(D1:E2))", "num 1.75"},
               {"NPV(1,(A1:A6,D1))", "code 0x6706"},
               {"RANK(3,(D1:E2,A1:A4))", "int 2"},
               {"SUMIF((A1:A4),\">0\")", "num 1"},
               // Returned areas: row by row, #REF! past the sheet's edge.
               {"SUM(OFFSET(A1,0,0,3,2))", "num 8.5"},
               {"SUM(OFFSET(A1,0,0,6,1))", "code 0x6706"},
               {"COUNT(OFFSET(A1,0,0,6,3))", "int 6"},
               {"COUNTA(OFFSET(A1,0,0,6,2))", "int 9"},
               {"COUNTBLANK(OFFSET(A1,0,0,6,2))", "int 3"},
               {"SUM(OFFSET(A1,1048575,0,2,1))", "code 0x6702"},
               {"SUM(OFFSET(A1,0,16383,1,2))", "code 0x6702"},
               {"SUM(OFFSET(A1,-1,0))", "code 0x6702"},
               {"OFFSET(D1,0,0,2,2)", "ref r0c3:r1c4"},
               {"OFFSET(A5,0,0,2,1)+1", "code 0x6706"},
               {"ABS(OFFSET(B4,0,0,3,1))", "code 0x6701"},
               {"-OFFSET(C2,0,0,1,1)", "code 0x6701"},
               {"IF(OFFSET(D1,0,0,2,2),1,2)", "int 1"},
               {"IF(OFFSET(B5,0,0,2,1),1,2)", "int 2"},
               {"IF(OFFSET(A2,0,0,2,1),1,2)", "int 1"},
               {"NPV(1,OFFSET(D1,0,0,2,2))", "num 1.625"},
               {"NPV(1,D1:E2)", "num 1.75"},
               {"VARP(OFFSET(D1,0,0,2,2))", "num 1.25"},
               {"RANK(3,OFFSET(A1,0,0,3,2))", "int 2"},
               {"OR(OFFSET(A3,0,0,4,2))", "code 0x6706"},
               {"SUM(IF(0,A1:A3,OFFSET(D1,0,0,2,2)))", "num 10"},
               {"SUMIF(OFFSET(A1,0,0,4,2),\">2\")", "num 7.5"},
               {"COUNTIF(OFFSET(A1,0,0,4,2),\"\")", "int 2"},
               {"COUNTIF(OFFSET(A1,0,0,100,2),\"\")", "int 191"},
               {"COUNTIF(OFFSET(A1,0,0,6,2),\"<>\")", "int 9"},
               {"SUMIF(OFFSET(A1,0,0,3,1),\">0\",OFFSET(B1,0,0,3,1))", "num 3"},
               {"SUMIF(OFFSET(D1,0,0,2,2),\">1\",OFFSET(D1,0,0,2,2))", "num 9"},
               {"SUMIF(A1:A6,\"=1\",OFFSET(C1,0,0,6,1))", "code 0x6705"},
               {"SUMIF(OFFSET(A1,0,0,6,1),\">0\",C1:C6)", "code 0x6705"},
               // Given to OFFSET as a number: its cells as OFFSET's slots.
               {"OFFSET(A1,1,1,OFFSET(D1,0,0,1,2))", "ref r1c1:r1c2"},
               {"OFFSET(A1,1,1,OFFSET(D2,0,0,1,1))", "ref r1c1:r3c1"},
               {"OFFSET(A1,OFFSET(C1,0,0,1,1),0)", "code 0x6705"},
               {"OFFSET(A1,OFFSET(A6,0,0,1,1),0)", "code 0x6702"},
               {"OFFSET(A1,OFFSET(F1,0,0,1,1),0)", "code 0x6701"},
               {"OFFSET(A1,OFFSET(A1,0,0,2,2),1)", "code 0x6701"},
               // Unions a lookup or ISBLANK reads: the union in the first
               // slot, then its areas' cells column by column.
               {"LOOKUP(3,(D1:D2,E1:E2))", "int 2"},
               {"LOOKUP(4,(D1:E2,A1:B6))", "str 2"},
               {"LOOKUP(TRUE,(A1:A6,B1:B6))", "num 4.5"},
               {"LOOKUP(-2.5,(A1:A6,B1:B6))", "code 0x6705"},
               {"LOOKUP(100,(A1:A6,B1:B6))", "int 3"},
               {"LOOKUP(3,(D1:D2,F1:F2))", "empty 0"},
               {"LOOKUP(2,(D1:D2,E1:E2,A1))", "code 0x6701"},
               {"LOOKUP(3,(D1:D2 D1:E2),E1:E2)", "ref r0c0:r0c0"},
               {"LOOKUP(3,D1:D2,(E1:E2 E1:E2))", "code 0x6705"},
               {"LOOKUP(3,(D:D,E:E))", "int 4"},
               {"VLOOKUP(3,(D1:E2 D1:E2),2,FALSE)", "code 0x6701"},
               {"HLOOKUP(1,(A1:B6 A1:B6),2)", "code 0x6701"},
               {"ISBLANK((A1:A6,B1:B6))", "code 0x6706"},
               {"ISBLANK((C1:C2 C1:C2))", "code 0x6705"},
               {"ISBLANK((A4 A4))", "bool FALSE"},
               {"ISBLANK((F1:F4,G1))", "bool FALSE"}};
  for (auto &c : cases) expectValue(c.formula, c.want, Cap / 64, t, ctx);
  // The lookups and ISBLANK read a returned area as the area it names,
  // column by column, as they read one written in the formula (not its
  // cells row by row as if they were its columns).
  struct {
    const char *formula;
    const char *want;
  } read[] = {{"VLOOKUP(3,OFFSET(D1,0,0,2,2),2,FALSE)", "int 4"},
              {"VLOOKUP(3,D1:E2,2,FALSE)", "int 4"},
              {"HLOOKUP(2,OFFSET(D1,0,0,2,2),2,FALSE)", "int 4"},
              {"VLOOKUP(2.5,OFFSET(D1,0,0,2,2),2)", "int 2"},
              {"VLOOKUP(-2.5,OFFSET(A1,0,0,6,2),2,FALSE)", "bool FALSE"},
              {"VLOOKUP(\"x\",OFFSET(B1,0,0,100,2),2,FALSE)", "empty 0"},
              {"LOOKUP(4,OFFSET(D1,0,0,2,2))", "int 4"},
              {"LOOKUP(3,OFFSET(D1,0,0,2,1),OFFSET(E1,0,0,2,1))", "int 4"},
              {"ISBLANK(OFFSET(A4,0,0))", "bool TRUE"},
              {"ISBLANK(OFFSET(A1,0,0))", "bool FALSE"},
              {"ISBLANK(OFFSET(A1,99,0))", "bool TRUE"}};
  for (auto &c : read) expectValue(c.formula, c.want, Cap / 64, t, ctx);
  CompactTable_destroy(t);
  CompactTable_Workbook_destroy(wb);
}

// ROW, COLUMN, ROWS, COLUMNS, AREAS and OFFSET read an area a function
// returns for its place and shape, whatever its cells hold and whatever
// other areas the formula lists. The values are LibreOffice's for the same
// cells and formulas (its Err:502 for an area past the sheet's edge is
// #REF! here, as for any OFFSET there); a reference the formula gives is
// the area it names.
TEST(FormulaMemory, ReturnedAreasGiveTheirPlaceAndShape) {
  Kelda_Context *ctx = formula_test::context();
  CompactTable_Workbook *wb = nullptr;
  CompactTable *t = nullptr;
  std::vector<std::u16string> texts;
  ASSERT_NO_FATAL_FAILURE(makeMixedCells(ctx, &wb, &t, texts));
  struct {
    const char *formula;
    const char *want;
  } cases[] = {// The top-left cell's row and column, errors among the cells or not.
               {"ROW(OFFSET(A1,2,0))", "int 3"},
               {"COLUMN(OFFSET(A1,0,3))", "int 4"},
               {"ROW(OFFSET(D1,0,0,2,2))", "int 1"},
               {"COLUMN(OFFSET(G2,0,0,5,1))", "int 7"},
               {"ROW(OFFSET(A4,0,0,3,2))", "int 4"},
               {"COLUMN(OFFSET(C1,0,0,2,1))", "int 3"},
               {"ROW(OFFSET(A1:B2,1,1))", "int 2"},
               // Its own height and width.
               {"ROWS(OFFSET(A1,0,0,5,2))", "int 5"},
               {"COLUMNS(OFFSET(A1,0,0,5,2))", "int 2"},
               {"ROWS(OFFSET(A4,0,0,3,2))", "int 3"},
               {"ROWS(OFFSET(C1,0,0,2,1))", "int 2"},
               {"COLUMNS(OFFSET(C1,0,0,2,1))", "int 1"},
               {"ROWS(IF(1,OFFSET(D1,0,0,2,2),0))", "int 2"},
               {"AREAS(OFFSET(A1,0,0,5,2))", "int 1"},
               {"AREAS(OFFSET(A5,0,0,3,2))", "int 1"},
               // Other areas before and after it in the formula.
               {"SUM(B1:B3)+ROWS(OFFSET(A1,0,0,5,1))", "num 12.5"},
               {"SUM(B1:B3)+SUM(B1:B3)+ROWS(OFFSET(A1,0,0,5,1))", "num 20"},
               {"ROWS(OFFSET(D1,0,0,2,2))+SUM(B1:B3)", "num 9.5"},
               {"SUM(B1:B3)+COLUMNS(OFFSET(F1,0,0,2,2))", "num 9.5"},
               {"SUM(B1:B3)+ROW(OFFSET(A1,3,0,5,1))", "num 11.5"},
               {"ROWS(B1:B3)+ROWS(OFFSET(A1,0,0,5,1))", "num 8"},
               {"ROWS(OFFSET(A1,0,0,5,1))+ROWS(OFFSET(A1,0,0,3,1))", "num 8"},
               {"COLUMNS(OFFSET(A1,0,0,5,1))*COLUMNS(OFFSET(A1,0,0,5,3))", "num 3"},
               {"ROW(OFFSET(A1,0,0,5,1))+ROW(OFFSET(A1,3,0))", "num 5"},
               {"AREAS(OFFSET(A1,0,0,5,1))+AREAS((A1,B1))", "num 3"},
               // OFFSET from its top-left, its height and width by default.
               {"OFFSET(OFFSET(A1,1,1),1,1)", "ref r2c2:r2c2"},
               {"OFFSET(OFFSET(A1,0,1),2,0)", "ref r2c1:r2c1"},
               {"SUM(OFFSET(OFFSET(A1,0,1),2,0))", "num 4.5"},
               {"SUM(OFFSET(OFFSET(D1,0,0,2,2),1,1))", "num 4"},
               {"SUM(OFFSET(OFFSET(A1,0,0,3,2),0,1,1))", "code 0x6705"},
               {"ROWS(OFFSET(OFFSET(A1,0,0,2,3),1,1))", "int 2"},
               {"COLUMNS(OFFSET(OFFSET(A1,0,0,2,3),1,1))", "int 3"},
               {"ROWS(OFFSET(OFFSET(A1,0,0,2,3),1,1,4))", "int 4"},
               {"ROWS(OFFSET(OFFSET(A4,0,0,2,1),0,0))", "int 2"},
               {"SUM(OFFSET(OFFSET(OFFSET(A1,1,1),1,1),-1,-1))", "num 0"},
               {"SUM(B1:B3)+SUM(OFFSET(OFFSET(D1,0,0,2,2),1,1))", "num 11.5"},
               // Past the sheet's edge.
               {"OFFSET(OFFSET(A1,0,0,2,2),1048575,0)", "code 0x6702"},
               {"OFFSET(OFFSET(A1,0,0,2,2),-1,0)", "code 0x6702"},
               {"ROWS(OFFSET(OFFSET(A1,0,0,2,2),1048574,0))", "int 2"},
               // Written areas and OFFSET's own; a cell as one of its numbers
               // is read for its value.
               {"SUM(B1:B3)+OFFSET(A1,1,1)", "num 7.5"},
               {"OFFSET(A1,C2,0)", "ref r10c0:r10c0"},
               {"SUM(OFFSET(A1,D2,1,2,1))", "num 0"},
               {"OFFSET(A1,1,1,E1)", "ref r1c1:r2c1"},
               {"OFFSET(A1,C1,0)", "code 0x6705"},
               {"OFFSET(OFFSET(F1,0,0,2,2),C1,0)", "code 0x6705"},
               {"ROWS(OFFSET(OFFSET(F1,0,0,2,2),E2,D1))", "int 2"},
               {"OFFSET(A1,OFFSET(C1,0,0,1,1),0)", "code 0x6705"}};
  for (auto &c : cases) expectValue(c.formula, c.want, Cap / 64, t, ctx);
  CompactTable_destroy(t);
  CompactTable_Workbook_destroy(wb);
}

namespace {

// 3,000 rows: A every third row (7r mod 100), "t" in A1500, #N/A in A2001;
// B r; C every tenth row up to 500, r - 1; D1 2, D2 5, E2 TRUE.
void makeThreeThousandRows(Kelda_Context *ctx, CompactTable_Workbook **wb, CompactTable **sheet) {
  ASSERT_NO_FATAL_FAILURE(makeSheet(3000, 5, wb, sheet));
  CompactTable *t = *sheet;
  static const char16_t Text[] = u"t";
  for (int r = 0; r < 3000; r++)
    for (int c = 0; c < 5; c++) {
      CompactTable_CellFormat *f = nullptr;
      auto number = [&](int type, int value) {
        f = CompactTable_createCellFormat(type, r, c, nullptr);
        f->value.integer = value;
      };
      if (c == 0 && r == 1499) {
        f = CompactTable_createCellFormat(CompactTable_Value_String, r, c, (const uint16_t *)Text);
      } else if (c == 0 && r == 2000) {
        f = CompactTable_createCellFormat(CompactTable_Value_Error, r, c, nullptr);
        f->value.error = (char *)SSheet_Error_getBoolErr(SSheet_Error_getBoolErrCode("#N/A"))->text;
      } else if (c == 0 && r % 3 == 0) {
        number(CompactTable_Value_Int, r * 7 % 100);
      } else if (c == 1) {
        number(CompactTable_Value_Int, r + 1);
      } else if (c == 2 && r % 10 == 9 && r < 500) {
        number(CompactTable_Value_Int, r);
      } else if (c == 3 && r < 2) {
        number(CompactTable_Value_Int, r ? 5 : 2);
      } else if (c == 4 && r == 1) {
        number(CompactTable_Value_Bool, 1);
      }
      if (f != nullptr) ASSERT_EQ(CompactTable_setCellFormat(ctx, t, f, 0, nullptr, 0), 0);
    }
}

} // namespace

// Unions the lookups and ISBLANK read, over areas of more cells than a walk
// of every address gives one by one: the cells they hold column by column,
// empty ones up to that count and the last address's item, read as the
// lookup meets them.
TEST(FormulaMemory, UnionsLookupsReadGiveTheCellsAWalkOfEveryAddressGave) {
  Kelda_Context *ctx = formula_test::context();
  CompactTable_Workbook *wb = nullptr;
  CompactTable *t = nullptr;
  ASSERT_NO_FATAL_FAILURE(makeThreeThousandRows(ctx, &wb, &t));
  struct {
    const char *formula;
    const char *want;
  } cases[] = {{"LOOKUP(50,(A:A,B:B))", "int 51"},
               {"LOOKUP(49,(A:A,B:B))", "int 70"},
               {"LOOKUP(1000,(A:A,B:B))", "int 2025"},
               {"LOOKUP(\"t\",(A:A,B:B))", "int 501"},
               {"LOOKUP(2500,(B:B,A:A))", "code 0x6705"},
               {"LOOKUP(5,(C:C,B:B))", "int 1030"}, // fewer cells held than the count
               {"LOOKUP(490,(C:C,B:B))", "int 1515"},
               {"LOOKUP(489,(C:C,B:B))", "int 49"},
               {"LOOKUP(5000,(C:C,B:B))", "int 2999"},
               {"LOOKUP(9,(C:C,A:A))", "code 0x6701"},
               {"LOOKUP(98,(A1:A3000,B1:B3000))", "int 39"},
               {"LOOKUP(99,(A1:B3000,B:B))", "int 20"},
               {"LOOKUP(50,(A1:A1024,B1:B1024))", "int 151"}, // every address
               {"LOOKUP(50,(A1:A1025,B1:B1025))", "int 51"},
               {"LOOKUP(1,(B1:B2000,C:C))", "int 9"},
               {"LOOKUP(1025,(B1:B1025,C:C))", "empty 0"},
               {"LOOKUP(10,(C1:C3000,B1:B3000))", "int 1035"},
               {"LOOKUP(B7,(B:B,A:A))", "int 26"},
               {"LOOKUP(50,(A:A A:A),(B:B B:B))", "int 50"},
               {"LOOKUP(50,A:A,(B:B B:B))", "code 0x6705"},
               {"LOOKUP(50,(A:A A:A))", "code 0x6701"},
               {"LOOKUP(5,(A:A,B:B,C:C))", "code 0x6701"},
               {"VLOOKUP(50,(A:B A:B),2)", "code 0x6701"},
               {"VLOOKUP(2,(D1:E2 D1:E2),1)", "int 2"},
               {"VLOOKUP(4,(D1:E2 D1:E2),1,FALSE)", "int 2"},
               {"HLOOKUP(2,(D1:E2 D1:E2),1)", "code 0x6705"},
               {"HLOOKUP(1,(A1:C3000 A:C),1)", "code 0x6701"},
               {"ISBLANK((A:C,D:E))", "code 0x6705"},
               {"ISBLANK((C:C,E:E))", "bool FALSE"}};
  for (auto &c : cases) expectValue(c.formula, c.want, 16384, t, ctx);
  CompactTable_destroy(t);
  CompactTable_Workbook_destroy(wb);
}

// An area given as the criterion of COUNTIF or SUMIF, read as it is walked:
// the last item its walk gave is the criterion (the empty cell counting the
// cells it does not hold, else its last cell) and, when it gave more, the
// others over the range's own item are the range.
TEST(FormulaMemory, AreasGivenAsACriterionGiveTheirLastItem) {
  Kelda_Context *ctx = formula_test::context();
  CompactTable_Workbook *wb = nullptr;
  CompactTable *t = nullptr;
  ASSERT_NO_FATAL_FAILURE(makeThreeThousandRows(ctx, &wb, &t));
  struct {
    const char *formula;
    const char *want;
  } cases[] = {{"COUNTIF(B:B,A1:A298)", "int 1"}, // A1's 0 among A's cells
               {"COUNTIF(B:B,A:A)", "int 10"},
               {"COUNTIF(B:B,A1:A2000)", "int 7"},
               {"SUMIF(B:B,A1:A298,B:B)", "num 1"},
               {"SUMIF(B:B,A1:A298,C:C)", "num 0"},
               {"SUMIF(B:B,OFFSET(A1,0,0,298,1),B:B)", "num 1"},
               {"COUNTIF(B:B,OFFSET(A1,0,0,3000,3))", "int 10"},
               {"COUNTIF(B:B,A1:A2)", "int 1"},
               {"COUNTIF(B:B,A1:A1)", "int 0"}, // the only item: B's cells against A1's 0
               {"COUNTIF(A:A,A1:A30)", "int 1"},
               {"SUMIF(A:A,A1:A28,B:B)", "num 1"},
               {"1+COUNTIF(A:A,A1:A30)", "num 2"},
               {"SUMIF(B:B,A1999:A2001,B:B)", "num 0"}};
  for (auto &c : cases) expectValue(c.formula, c.want, 16384, t, ctx);
  CompactTable_destroy(t);
  CompactTable_Workbook_destroy(wb);
}

// A column of 1,048,575 numbers (row r holds r): the areas read for their
// shape and the unions a lookup or ISBLANK reads cost a few kilobytes.
TEST(FormulaMemory, AreasReadForTheirShapeAndUnionsALookupReadsOverAMillionCells) {
  Kelda_Context *ctx = formula_test::context();
  CompactTable_Workbook *wb = nullptr;
  CompactTable *t = nullptr;
  const int N = 1048575;
  ASSERT_NO_FATAL_FAILURE(makeSheet(N, 2, &wb, &t));
  for (int r = 0; r < N; r++) ASSERT_TRUE(PackedCells_append(t->store, r, 0, r + 1));
  ASSERT_TRUE(PackedCells_finish(t->store));
  struct {
    const char *formula;
    const char *want;
  } cases[] = {{"ROWS(OFFSET(A1,0,0,1048575,1))", "int 1048575"},
               {"COLUMNS(OFFSET(A1,0,0,1048575,2))", "int 2"},
               {"SUM(A1:A3)+ROWS(OFFSET(A1,0,0,1048575,1))", "num 1048581"},
               {"ROW(OFFSET(A1,1,0,1048574,1))", "int 2"},
               {"COLUMN(OFFSET(A1,0,0,1048575,1))", "int 1"},
               {"OFFSET(OFFSET(A1,0,0,1048575,1),0,1)", "ref r0c1:r1048574c1"},
               {"SUM(OFFSET(OFFSET(A1,0,0,1048575,1),1,0,3))", "num 9"},
               {"AREAS(OFFSET(A1,0,0,1048575,1))", "int 1"},
               {"VLOOKUP(5,(A:B A:B),1,FALSE)", "code 0x6701"},
               {"HLOOKUP(1,(A:B A:B),2,FALSE)", "code 0x6701"},
               {"LOOKUP(5,(A:A A:A),(A:A A:A))", "num 4"},
               {"LOOKUP(5,A:A,(A:A A:A))", "code 0x6705"},
               {"LOOKUP(1048574.5,(A:A,A:A))", "num 1048574"},
               {"LOOKUP(5,(A:A,B:B))", "code 0x6705"},
               {"ISBLANK((A:A A:A))", "bool FALSE"},
               {"ISBLANK((A:A,B:B))", "bool FALSE"},
               {"COUNTIF(B:B,A:A)", "int 0"},
               {"SUMIF(A:A,OFFSET(A1,0,0,1048575,1))", "num 0"},
               {"OFFSET(A1,OFFSET(A1,0,0,1048575,1),0)", "code 0x6701"},
               {"OFFSET(A1,1,1,OFFSET(A2,0,0,1,1))", "ref r1c1:r2c1"}};
  for (auto &c : cases) expectValue(c.formula, c.want, 16384, t, ctx);
  CompactTable_destroy(t);
  CompactTable_Workbook_destroy(wb);
}
