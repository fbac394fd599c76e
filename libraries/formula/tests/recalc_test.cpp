// Recalculation: the dependency order, cycles, edit mode, cached results
// of formulas the engine cannot evaluate, the colour a format section gives
// a result, and failures while storing.
#include <gtest/gtest.h>

#include "libraries/excel/numfmt/number_format.h"
#include "libraries/formula/tests/eval_test_support.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"

using evaltest::EvalSheet;

namespace {

// The formulas the dependency list gives, as cell names.
std::string order(EvalSheet &e, const SSheet_CellPos *edited, int edit, int *err) {
  SSheet_DependencyRequest rq = {};
  rq.edited = edited;
  rq.context = e.ctx;
  rq.sheet = e.s.t;
  rq.edit = edit;
  *err = SSheet_buildDependencyList(&rq);
  std::string out;
  for (int i = 0; i < rq.count; i++) {
    char name[SSheet_Utils_MaxCellRef];
    SSheet_Utils_getCellRefString(rq.list[i]->column, rq.list[i]->row, 0, 0, name);
    out += (out.empty() ? "" : " ") + std::string(name);
  }
  Pal_Mem_free(rq.list);
  return out;
}

// Adds a formula record of raw tokens at the cell, beside a cached value.
void addTokens(EvalSheet &e, int row, int column, const formula_test::Bytes &tokens) {
  auto *f = (CompactTable_Formula *)Pal_Mem_calloc(1, sizeof(CompactTable_Formula) + tokens.size());
  f->row = row;
  f->column = column;
  f->bytecode = f + 1;
  memcpy(f->bytecode, tokens.data(), tokens.size());
  f->tokenLength = f->totalLength = (uint16_t)tokens.size();
  if (e.s.t->formulas == nullptr) {
    ASSERT_EQ(ArrayListPtr_create(8, 8, Pal_Mem_free, &e.s.t->formulas), 0);
  }
  ASSERT_EQ(ArrayListPtr_addSorted(e.s.t->formulas, SSheet_compareFormulas, f), 0);
}

} // namespace

TEST(Recalc, AnEntryRecalculatesItsDependantsInOrder) {
  EvalSheet e;
  ASSERT_EQ(e.type("C1", "=B1*2"), 0);
  ASSERT_EQ(e.type("D1", "=C1+1"), 0);
  ASSERT_EQ(e.type("E1", "=7"), 0);
  ASSERT_EQ(e.type("F1", "=SUM(B1:B3)"), 0);
  e.s.value(0, 4)->value.integer = 99; // E1 is not evaluated again below
  SSheet_CellPos b1 = {0, 1};
  int err = 0;
  EXPECT_EQ(order(e, &b1, 1, &err), "C1 D1 F1");
  EXPECT_EQ(err, 0);
  ASSERT_EQ(e.type("B1", "5"), 0);
  EXPECT_EQ(e.cell("C1"), "num 10");
  EXPECT_EQ(e.cell("D1"), "num 11");
  EXPECT_EQ(e.cell("F1"), "num 5");
  EXPECT_EQ(e.cell("E1"), "int 99");

  // A formula entered at a cell comes first, then what reads it.
  ASSERT_EQ(e.type("A2", "=D1*10"), 0);
  SSheet_CellPos c1 = {0, 2};
  EXPECT_EQ(order(e, &c1, 1, &err), "C1 D1 A2");
  SSheet_CellPos a2 = {1, 0};
  EXPECT_EQ(order(e, &a2, 1, &err), "A2");
  EXPECT_EQ(order(e, nullptr, 0, &err), "C1 D1 E1 F1 A2");
  EXPECT_EQ(e.cell("A2"), "num 110");
}

TEST(Recalc, ACycleChangesNoCell) {
  EvalSheet e;
  ASSERT_EQ(e.type("A1", "=B1+1"), 0);
  EXPECT_EQ(e.cell("A1"), "num 1");
  EXPECT_EQ(e.type("B1", "=A1"), 0x6707);
  std::string a1 = e.cell("A1"), b1 = e.cell("B1");
  EXPECT_EQ(SSheet_recalc(e.ctx, e.s.t, nullptr, 0, 0), 0x6707);
  EXPECT_EQ(e.cell("A1"), a1);
  EXPECT_EQ(e.cell("B1"), b1);
  // An area reaching its own cell is a cycle too.
  EvalSheet f;
  EXPECT_EQ(f.type("A3", "=SUM(A1:A5)"), 0x6707);
  // A cycle that does not reach the edited cell does not stop an entry.
  EvalSheet g;
  ASSERT_EQ(g.type("D1", "=C1+1"), 0);
  ASSERT_EQ(g.type("B1", "=A1+1"), 0);
  ASSERT_EQ(g.type("A1", "=B1"), 0x6707);
  ASSERT_EQ(g.type("C1", "4"), 0);
  EXPECT_EQ(g.cell("D1"), "num 5");
}

TEST(Recalc, ErrorsBecomeCellValues) {
  EvalSheet e;
  ASSERT_EQ(e.type("A1", "=1/0"), 0); // #DIV/0! is not reported
  EXPECT_EQ(e.cell("A1"), "err #DIV/0!");
  EXPECT_EQ(e.type("A2", "=\"x\"+1"), 0x6701);
  EXPECT_EQ(e.cell("A2"), "err #VALUE!");
  EXPECT_EQ(e.type("A3", "=SQRT(-1)"), 0x6703);
  EXPECT_EQ(e.cell("A3"), "err #NUM!");
  ASSERT_EQ(e.type("A4", "=\"a\"&A3"), 0x6703); // the error an operand of "&" holds
  EXPECT_EQ(e.cell("A4"), "err #NUM!");
  ASSERT_EQ(e.type("C4", "=\"a\"&\"b\""), 0);
  EXPECT_EQ(e.cell("C4"), "str ab");
  ASSERT_EQ(e.type("B1", "=A1+1"), 0);
  EXPECT_EQ(e.cell("B1"), "err #DIV/0!");
  ASSERT_EQ(e.type("B2", "=ROUND(2.5,0)"), 0);
  EXPECT_EQ(e.cell("B2"), "num 3");
  ASSERT_EQ(e.type("B3", "=\"text\""), 0);
  EXPECT_EQ(e.cell("B3"), "str text");
  ASSERT_EQ(e.type("B4", "=1<2"), 0);
  EXPECT_EQ(e.cell("B4"), "bool TRUE");
}

TEST(Recalc, ModeOneKeepsCachedResultsOfFunctionsWithoutHandler) {
  EvalSheet e;
  ASSERT_EQ(e.type("A1", "1"), 0);
  ASSERT_EQ(e.type("B1", "123"), 0);
  // ISNA(A1)+1 with the cached result 123 in B1; IF(A1,ISNA(A1),0) in B2.
  addTokens(e, 0, 1, {0x24, 0, 0, 0, 0, 0, 0x41, 2, 0, 0x1E, 1, 0, 0x03});
  ASSERT_EQ(e.type("B2", "5"), 0);
  addTokens(e, 1, 1,
            {0x24, 0, 0, 0, 0, 0, 0x19, 0x02, 13, 0, 0x24, 0, 0, 0, 0, 0, 0x41, 2, 0, 0x19, 0x08, 10, 0, 0x1E, 0, 0,
             0x19, 0x08, 3, 0, 0x42, 3, 1, 0});
  EXPECT_EQ(SSheet_recalc(e.ctx, e.s.t, nullptr, 0, 1), 0x6700);
  EXPECT_EQ(e.cell("B1"), "int 123");
  EXPECT_EQ(e.cell("B2"), "err #NAME?"); // IF is among the functions that give #NAME?
  EXPECT_EQ(SSheet_recalc(e.ctx, e.s.t, nullptr, 0, 0), 0x6700);
  EXPECT_EQ(e.cell("B1"), "err #NAME?");
}

TEST(Recalc, AFormatSectionColoursTheResult) {
  EvalSheet e;
  ASSERT_EQ(CompactTable_Workbook_setFormatString(e.s.wb, 170, ustrdupchar("0.00;[Red]-0.00")), 0);
  ASSERT_EQ(e.type("A1", "5"), 0);
  ASSERT_EQ(e.type("C1", "=A1*-1"), 0);
  e.s.value(0, 2)->ifmt = 170;
  auto colour = [&]() -> std::string {
    const CompactTable_CellData *cell = e.s.cell(0, 2);
    const CompactTable_CellRules *rules = e.s.wb->cellRules;
    if (cell == nullptr || rules == nullptr || cell->ruleIndex >= rules->count) return "no rule";
    Edr_Style_Property *p = Edr_StyleRule_getProperty(rules->rules[cell->ruleIndex], Edr_StyleP_KeldaAltColor);
    if (p == nullptr) return "none";
    const uint8_t *rgba = Edr_Style_getPropertyColor(p);
    char b[32];
    snprintf(b, sizeof b, "%d,%d,%d", rgba[0], rgba[1], rgba[2]);
    return b;
  };
  ASSERT_EQ(e.type("A1", "6"), 0);
  EXPECT_EQ(e.cell("C1"), "num -6");
  EXPECT_EQ(e.s.value(0, 2)->ifmt, 170);
  EXPECT_EQ(colour(), "255,0,0");
  ASSERT_EQ(e.type("A1", "-6"), 0);
  EXPECT_EQ(e.cell("C1"), "num 6");
  EXPECT_EQ(colour(), "none");
}

namespace {

struct StoreRun {
  int result = 0;
  std::string last;
};

// A full recalculation of three formulas with allocation n failing alone.
StoreRun recalcFailing(unsigned long n) {
  EvalSheet e;
  StoreRun run;
  EXPECT_EQ(e.type("A1", "1"), 0);
  EXPECT_EQ(e.type("C1", "=A1+1"), 0);
  EXPECT_EQ(e.type("D1", "=A1+2"), 0);
  EXPECT_EQ(e.type("E1", "=A1+3"), 0);
  e.s.value(0, 0)->value.integer = 10;
  size_t before = Pal_Mem_Test_allocatedBytes();
  Pal_Mem_Test_failAllocation(n, 1);
  run.result = SSheet_recalc(e.ctx, e.s.t, nullptr, 0, 0);
  Pal_Mem_Test_disarm();
  run.last = e.cell("E1");
  EXPECT_EQ(CompactTable_validateTableStructure(e.s.t), 0);
  // The stored results replace the records the sheet had; nothing else stays.
  EXPECT_LE(Pal_Mem_Test_allocatedBytes(), before + 4096) << "allocation " << n;
  return run;
}

} // namespace

TEST(Recalc, AFailedStoreIsReportedAndTheOthersGoOn) {
  int storeFailures = 0;
  for (unsigned long n = 1; n < 400; n++) {
    StoreRun run = recalcFailing(n);
    ASSERT_TRUE(run.result == 0 || run.result == 1) << n << " " << run.result;
    // A failure before the last formula's turn that was not an evaluation's
    // (which stops at once) leaves E1 computed: the recalculation went on.
    if (run.result == 1 && run.last == "num 13") storeFailures++;
  }
  EXPECT_GT(storeFailures, 0);
}

TEST(Recalc, AReferenceResultMeetsTheEditedCell) {
  EvalSheet e;
  ASSERT_EQ(e.type("D1", "42"), 0);
  ASSERT_EQ(e.type("B2", "=OFFSET(A1,0,0,3,1)"), 0);
  EXPECT_EQ(e.cell("B2"), "int 0"); // A2, in the edited cell's row, holds nothing
  ASSERT_EQ(SSheet_recalc(e.ctx, e.s.t, nullptr, 0, 0), 0);
  EXPECT_EQ(e.cell("B2"), "int 0");
  ASSERT_EQ(e.type("A1", "5"), 0); // A1 lies inside A1:A3
  EXPECT_EQ(e.cell("B2"), "int 0");
  ASSERT_EQ(e.type("B3", "=OFFSET(C1,0,1,3,1)"), 0);
  ASSERT_EQ(e.type("C1", "7"), 0);
  EXPECT_EQ(e.cell("B3"), "int 42"); // D1, in the edited cell's row
  ASSERT_EQ(e.type("B4", "=OFFSET(C1,0,1,2,2)"), 0x6701);
  EXPECT_EQ(e.cell("B4"), "err #VALUE!");
}

namespace {

// A sheet of numbers down A1:A10 and formulas: B1:B10 =A<r>*2, C1:C10
// =B<r>+1 (a run reading a run), D2:D10 =D<r-1>+A<r> (reading its own cell
// above) below D1 =A1, E1 =SUM(C1:C10) (a record reading a run), and, with
// loop set, F1:F5 =F<r+1>+1 over F6 = 1 (a run reading below, which only
// the order of its cells can follow). The A cells are then changed without
// working anything out.
void formulaColumns(EvalSheet &e, bool runs, bool loop) {
  for (int r = 1; r <= 10; r++) {
    std::string n = std::to_string(r);
    ASSERT_EQ(e.type(("A" + n).c_str(), n), 0);
    ASSERT_EQ(e.type(("B" + n).c_str(), "=A" + n + "*2"), 0);
    ASSERT_EQ(e.type(("C" + n).c_str(), "=B" + n + "+1"), 0);
    ASSERT_EQ(e.type(("D" + n).c_str(), r == 1 ? "=A1" : "=D" + std::to_string(r - 1) + "+A" + n), 0);
    if (loop && r <= 5) ASSERT_EQ(e.type(("F" + n).c_str(), "=F" + std::to_string(r + 1) + "+1"), 0);
  }
  ASSERT_EQ(e.type("E1", "=SUM(C1:C10)"), 0);
  if (loop) ASSERT_EQ(e.type("F6", "1"), 0);
  if (runs) {
    celledit::packRun(e.s.t, 1, 0, 9);
    celledit::packRun(e.s.t, 2, 0, 9);
    celledit::packRun(e.s.t, 3, 1, 9);
    if (loop) celledit::packRun(e.s.t, 5, 0, 4);
  }
  for (int r = 0; r < 10; r++) e.s.value(r, 0)->value.integer = 100 * (r + 1);
  if (loop) e.s.value(5, 5)->value.integer = 50;
}

std::string columnsOf(EvalSheet &e) {
  std::string out;
  for (int r = 1; r <= 10; r++)
    for (const char *c : {"B", "C", "D", "E", "F"}) out += e.cell((c + std::to_string(r)).c_str()) + " ";
  return out;
}

} // namespace

// A whole recalculation of a sheet holding runs gives every cell what it
// gives the sheet holding each formula as a record, and keeps the runs:
// runs that can be ordered as wholes are worked out cell by cell from
// their runs, a sheet whose runs cannot be ordered so (a run reading its
// cells below) as records.
TEST(Recalc, AWholeRecalculationWorksRunsOutAsTheirRecords) {
  for (bool loop : {false, true}) {
    SCOPED_TRACE(loop ? "a run reading below" : "runs in order");
    EvalSheet records, runs;
    formulaColumns(records, false, loop);
    formulaColumns(runs, true, loop);
    ASSERT_EQ(SSheet_recalc(records.ctx, records.s.t, nullptr, 0, 2), 0);
    ASSERT_EQ(SSheet_recalc(runs.ctx, runs.s.t, nullptr, 0, 2), 0);
    EXPECT_EQ(records.cell("B3"), "num 600");
    EXPECT_EQ(records.cell("D3"), "num 600");
    EXPECT_EQ(records.cell("E1"), "num 11010");
    EXPECT_EQ(columnsOf(runs), columnsOf(records));
    if (!loop) {
      EXPECT_EQ(runs.s.t->formulaRuns.count, 3);
      EXPECT_EQ(ArrayListPtr_size(runs.s.t->formulas), 2); // D1 and E1
    }
  }
}
