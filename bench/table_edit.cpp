// Editing a large sheet: a whole-column style over a sheet with a value in
// every row (20,000 and 100,000 rows), through the cell selection with undo
// on, beside setting the same cells' attributes with the sheet's own call
// (the floor); a merge of A1:B1 on such a sheet, whose lines down the
// columns it touches run the sheet's length; the deletion of a column of
// blank cells that gave every other row line a border, after which the sheet's row
// lines are all rebuilt (runs of alike lines: one per line before, one
// after); and a history of 10,000 typed cells. Counters: the ratio to
// the floor, and engine bytes held at the end of each run. Every styled
// cell keeps an undo record, so the 100,000-row style may meet the
// engine's memory cap, which the run then reports.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include "bench/bench_support.h"
#include "libraries/edr/edr_slot.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/editing/edr_changeset.h"
#include "libraries/editing/edr_selection.h"
#include "libraries/excel/cell_format.h"
#include "libraries/excel/compact_table.h"
#include "libraries/excel/cell_edit.h"
#include "libraries/excel/sheet_build.h"
#include "libraries/excel/workbook.h"
#include "libraries/formula/cell_entry.h"
#include "libraries/formula/ssheet_language.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/event/shutdown.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/edr/style/edr_css_register.h"
#include "libraries/styles/css.h"
#include "libraries/styles/edr_style_rule.h"

namespace {

const char16_t style[] = u"background-color:#ffcc00";

int editable(Edr *, Edr_Obj, int *ok, void *) {
  *ok = 1;
  return 0;
}

bool setUp(bool history) {
  if (Edr_slot(engine)->cde == nullptr && Kelda_Start_subset(engine, Kelda_StartSubset_DocumentEngine, nullptr) != 0) {
    fprintf(stderr, "no document engine\n");
    return false;
  }
  static bool shutdownReady = ShutdownCallbacks_initialise(engine) == 0;
  if (!shutdownReady) return false;
  if (engine->events == nullptr && Event_initialiseWithOptions(engine, &engine->events, Event_Flag_Polled) != 0) {
    fprintf(stderr, "no events\n");
    return false;
  }
  int err = Css_initialise(engine);
  if (err == 0) err = SSheet_initialise(engine);
  if (err != 0) {
    fprintf(stderr, "css or formula language: %d\n", err);
    return false;
  }
  if (engine->properties == nullptr) engine->properties = Pal_Properties_initialise(engine, (const uint16_t *)u"Bench");
  if (engine->properties == nullptr) {
    fprintf(stderr, "no properties\n");
    return false;
  }
  Pal_Properties_setInt(engine, engine->properties, "EdrChangesetSupport", history ? 1 : 0, 0);
  return true;
}

struct Sheet {
  Edr *doc = nullptr;
  Edr_Obj root = nullptr, section = nullptr, table = nullptr;
  CompactTable *t = nullptr;
};

bool build(Sheet *s, int count) {
  if (Edr_create(engine, &s->doc, &s->root) != 0) return false;
  Edr_DocumentEditCallbacks hooks = {};
  hooks.editable = 1;
  hooks.isObjEditable = editable;
  Edr_setDocumentEditCallback(s->doc, &hooks);
  CompactTable_Workbook *wb = nullptr;
  if (CompactTable_Workbook_create(1, &wb) != 0 || CompactTable_Workbook_addToEdr(wb, s->doc) != 0) return false;
  CompactTable_XF xf = {};
  for (int i = 0; i < 16; i++) {
    xf.font = (uint16_t)i;
    if (CompactTable_Workbook_XF_getIndex(wb, &xf, 0) < 0) return false;
  }
  wb->defaultXf = 15;
  CompactTable_TableSizes *sizes = CompactTable_createTableSizes(count, 4, 6002);
  if (sizes == nullptr || CompactTable_create(&sizes, &s->t) != 0) return false;
  if (CompactTable_Workbook_addTable(wb, s->t, nullptr, nullptr) != 0) return false;
  if (Edr_Primitive_group(s->doc, s->root, Edr_InsertPosition_LastChild, 0, &s->section) != 0) return false;
  if (Edr_Primitive_compactTable(s->doc, s->section, Edr_InsertPosition_LastChild, &s->table, s->t) != 0)
    return false;
  for (int r = 0; r < count; r++) {
    CompactTable_CellAddress a = {r, 0};
    if (CompactTable_setCellContent(engine, s->t, &a, 0, 0, (const uint16_t *)u"7", 0) != 0) return false;
  }
  return true;
}

void drop(Sheet *s) {
  Edr_Obj_releaseHandle(s->doc, s->table);
  Edr_Obj_releaseHandle(s->doc, s->section);
  Edr_Obj_releaseHandle(s->doc, s->root);
  Edr_destroy(s->doc);
}

enum Op { Floor, ColumnStyle, Merge, RowLines, History };

struct Run {
  Op op;
  int rows;
  double seconds;
  size_t peak;
  bool ok;
};

void run(void *data) {
  Run *r = (Run *)data;
  r->ok = false;
  if (!setUp(r->op != Floor)) {
    fprintf(stderr, "set-up failed\n");
    return;
  }
  size_t base = Pal_Mem_Test_allocatedBytes();
  Sheet s;
  if (!build(&s, r->op == History ? 100 : r->rows)) {
    fprintf(stderr, "build failed\n");
    return;
  }
  bool ok = true;
  if (r->op == RowLines) {
    // Column 2's cells (no values) of the odd rows bordered below: a run for
    // every row line.
    CompactTable_XF underlined = {};
    underlined.borderStyle[CompactTable_Border_Bottom] = CompactTable_Line_Thin;
    int xf = CompactTable_Workbook_XF_getIndex(s.t->workbook, &underlined, 1);
    for (int row = 1; xf >= 0 && row < r->rows; row += 2) {
      CompactTable_CellAddress a = {row, 2};
      CompactTable_CellData *cell = CompactTable_getCellAtAddress(s.t, &a, 1);
      if (cell == nullptr)
        xf = -1;
      else
        cell->xfIndex = (uint16_t)xf;
    }
    ok = xf >= 0 && CompactTable_buildBorders(engine, s.t, 1) == 0 && s.t->borders->horizontalRuns > r->rows / 2;
    if (!ok) fprintf(stderr, "bordered rows failed\n");
  }
  size_t built = Pal_Mem_Test_allocatedBytes();
  double start = threadSeconds();
  if (r->op == Floor) {
    Edr_StyleRule *parsed = nullptr;
    ok = Edr_StyleRule_create(&parsed) == 0 &&
         css_parseline(engine, (const uint16_t *)style, (long)(sizeof style / 2 - 1), parsed) == 0;
    for (int row = 0; ok && row < r->rows; row++) {
      CompactTable_CellAddress a = {row, 0};
      Edr_StyleRule *rule = nullptr;
      ok = Edr_StyleRule_copy(&rule, parsed) == 0 && CompactTable_setCellAttributes(engine, s.t, &a, &rule, nullptr) == 0;
    }
    Edr_StyleRule_destroy(parsed);
  } else if (r->op == ColumnStyle) {
    CompactTable_CellAddress first = {0, 0}, last = {r->rows - 1, 0};
    int err = Edr_Sel_setTableColumnRow(s.doc, s.table, &first, &last);
    if (err == 0) err = Edr_Sel_setStyle(s.doc, (const uint16_t *)style);
    if (err != 0) fprintf(stderr, "column style: %d\n", err);
    ok = err == 0;
  } else if (r->op == Merge) {
    const CompactTable_MergeArea area = {0, 0, 1, 0};
    const CompactTable_CellAddress b1 = {0, 1};
    int err = CompactTable_addMergeArea(engine, s.t, &area, 0);
    if (err != 0) fprintf(stderr, "merge: %d\n", err);
    ok = err == 0 && CompactTable_isMergedCell(s.t, &b1);
  } else if (r->op == RowLines) {
    int err = ok ? CompactTable_deleteColumnAt(engine, s.t, 2, 1) : 1;
    if (err != 0) fprintf(stderr, "column deletion: %d\n", err);
    ok = err == 0 && s.t->borders->horizontalRuns <= 2;
  } else {
    for (int i = 0; ok && i < 10000; i++) {
      CompactTable_CellAddress a = {i % 100, 1 + i % 3};
      ok = Edr_Sel_setTableColumnRow(s.doc, s.table, &a, &a) == 0 && Edr_Sel_setText(s.doc, (const uint16_t *)u"12") == 0;
    }
    ok = ok && Edr_ChangeSet_getNumberOfChangeSets(s.doc) >= 10000;
  }
  r->seconds = threadSeconds() - start;
  r->peak = Pal_Mem_Test_allocatedBytes() - base;
  (void)built;
  drop(&s);
  Event_waitQueueEmpty(engine->events);
  r->ok = ok;
}

double floorSeconds = 0;

void measure(benchmark::State &state, Op op) {
  if (!engineUp()) {
    state.SkipWithError("soft threads could not start");
    return;
  }
  Run r{op, (int)state.range(0), 0, 0, false};
  for (auto _ : state) {
    onSoftThread(run, &r);
    if (!r.ok) {
      state.SkipWithError("the edit failed");
      return;
    }
    state.SetIterationTime(r.seconds);
  }
  if (op == Floor) floorSeconds = r.seconds; // the floor of the same size runs just before
  if (op == ColumnStyle && floorSeconds > 0) state.counters["ratio_to_floor"] = r.seconds / floorSeconds;
  state.counters["peak_MiB"] = (double)r.peak / (1 << 20);
}

void BM_SetCellAttributes_Floor(benchmark::State &state) { measure(state, Floor); }
void BM_WholeColumnStyle(benchmark::State &state) { measure(state, ColumnStyle); }
void BM_MergeOnATallSheet(benchmark::State &state) { measure(state, Merge); }
void BM_RowLinesRebuiltOnATallSheet(benchmark::State &state) { measure(state, RowLines); }
void BM_CellHistory10000Steps(benchmark::State &state) { measure(state, History); }

// Each size: the floor, then the style through the selection.
BENCHMARK(BM_SetCellAttributes_Floor)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WholeColumnStyle)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SetCellAttributes_Floor)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WholeColumnStyle)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MergeOnATallSheet)->Arg(20000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RowLinesRebuiltOnATallSheet)
    ->Arg(20000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_CellHistory10000Steps)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
