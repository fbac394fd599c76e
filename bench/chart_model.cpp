// Capturing a chart of 10 series x 3,200 points whose values, names and
// categories are cell references into a sheet, refreshed from the workbook,
// beside reading the same cells with CompactTable_getFormattedCellValue
// alone (the floor). Counter: engine bytes the captured model holds.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/bench_support.h"
#include "libraries/edr/edr_slot.h"
#include "libraries/start/kelda_start.h"
#include "libraries/drawing/chart/edr_chart.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/excel/cell_edit.h"
#include "libraries/excel/cell_format.h"
#include "libraries/excel/compact_table.h"
#include "libraries/excel/workbook.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"

namespace {

// The table has one column and one row more than these counts: column A holds the categories and
// row 1 is where the series names point. The series therefore occupy B to K, and their values
// sheet rows 2 to 3201.
const int seriesCount = 10;
const int points = 3200;

struct Run {
  bool floor;
  double seconds;
  size_t modelBytes;
  bool ok;
};

// "=Data!$<column>$2:$<column>$3201" for column c (B onwards).
void columnReference(uint16_t *out, int c, bool name) {
  char text[40];
  char letter = (char)('B' + c);
  // For c = 0 the name form gives =Data!$B$1 and the other =Data!$B$2:$B$3201. The column is a
  // single letter, so c must not exceed 24, which gives Z.
  if (name)
    snprintf(text, sizeof text, "=Data!$%c$1", letter);
  else
    snprintf(text, sizeof text, "=Data!$%c$2:$%c$%d", letter, letter, points + 1);
  int i = 0;
  for (; text[i] != 0; i++) out[i] = (uint16_t)text[i];
  out[i] = 0;
}

// Adds a reference object under parent with the formula text as its child. The handle is released
// whether or not the text could be added, and the first error is returned.
int addReference(Edr *doc, Edr_Obj parent, const uint16_t *text) {
  Edr_Obj r = nullptr;
  int err = Edr_Chart_addObject(doc, parent, Edr_Chart_Object_Reference, &r);
  if (err == 0) err = Edr_Primitive_text(doc, r, Edr_InsertPosition_LastChild, nullptr, text, ustrlen(text));
  Edr_Obj_releaseHandle(doc, r);
  return err;
}

// Builds a document, a workbook with one sheet and a chart referring to it, then times either the
// capture or the plain cell reads. Each run builds everything afresh, and ok stays false unless
// the timed part succeeds.
void chartRun(void *data) {
  Run *r = (Run *)data;
  r->ok = false;
  // The document engine is started once; later runs find cde set and skip this.
  if (Edr_slot(engine)->cde == nullptr && Kelda_Start_subset(engine, Kelda_StartSubset_DocumentEngine, nullptr) != 0) return;
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  if (Edr_create(engine, &doc, &root) != 0) return;
  CompactTable_Workbook *wb = nullptr;
  CompactTable *table = nullptr;
  // From here most steps run only while err is 0, so the first failure is kept, the rest is passed
  // over and control still reaches the releases at the end.
  int err = Edr_setStringDictionary(doc, Ustrdict_create(nullptr));
  if (err == 0) err = CompactTable_Workbook_create(0, &wb);
  CompactTable_TableSizes *sizes = CompactTable_createTableSizes(points + 1, seriesCount + 1, 7000);
  if (err == 0) err = CompactTable_create(&sizes, &table);
  static const uint16_t dataName[] = {'D', 'a', 't', 'a', 0};
  if (err == 0) err = CompactTable_Workbook_addTable(wb, table, dataName, nullptr);
  CompactTable_XF xf = {};
  // Sixteen formats differing in font are entered so that index 15, used below as the workbook's
  // default and by each cell, refers to an entry.
  for (int i = 0; err == 0 && i < 16; i++) {
    xf.font = (uint16_t)i;
    if (CompactTable_Workbook_XF_getIndex(wb, &xf, 0) < 0) err = 1;
  }
  if (err == 0) wb->defaultXf = 15;
  // Table rows count from 0, so row 1 here is sheet row 2, where the references begin. Column 0 is
  // filled as the categories.
  for (int row = 1; err == 0 && row <= points; row++)
    for (int c = 0; err == 0 && c <= seriesCount; c++) {
      CompactTable_CellFormat *f = CompactTable_createCellFormat(CompactTable_Value_Double, row, c, nullptr);
      if (f == nullptr) {
        err = 1;
        break;
      }
      // Row 2, column 3 holds 2 * 1.5 + 3 = 6.
      f->value.number = row * 1.5 + c;
      f->xf = 15;
      err = CompactTable_setCellFormat(engine, table, f, 0, nullptr, 0);
    }
  if (err == 0) err = CompactTable_Workbook_addToEdr(wb, doc);
  Edr_Obj chart = nullptr;
  if (err == 0) err = Edr_Chart_addObject(doc, root, Edr_Chart_Object_Chart, &chart);
  Edr_StyleRule *rule = nullptr;
  if (err == 0) err = Edr_StyleRule_create(&rule);
  Edr_Chart_Box box = {0, 0, 400000, 300000};
  if (err == 0) err = Edr_Chart_configureObjectWidthAndHeight(rule, &box);
  if (err == 0) err = Edr_Chart_configureObjectStrokeAndFill(rule, nullptr, nullptr, nullptr, nullptr);
  if (err == 0) err = Edr_Obj_setGroupAttrStyleRule(doc, chart, rule);
  uint16_t text[40];
  for (int s = 0; err == 0 && s < seriesCount; s++) {
    // The handles start as null and are released at the end of the pass even when a step in
    // between failed.
    Edr_Obj series = nullptr, name = nullptr, category = nullptr;
    err = Edr_Chart_addObject(doc, chart, Edr_Chart_Object_Series, &series);
    if (err == 0) err = Edr_Chart_appendObjectNumber(doc, series, Edr_StyleP_Content, Edr_Chart_Kind_Line);
    if (err == 0) err = Edr_Chart_addObject(doc, series, Edr_Chart_Object_SeriesName, &name);
    columnReference(text, s, true);
    if (err == 0) err = addReference(doc, name, text);
    columnReference(text, s, false);
    if (err == 0) err = addReference(doc, series, text);
    if (err == 0) err = Edr_Chart_addObject(doc, series, Edr_Chart_Object_Category, &category);
    // The category range =Data!$A$2:$A$3201 is spelled out by hand; its last row is points + 1 and
    // has to change together with points.
    static const uint16_t categories[] = {'=', 'D', 'a', 't', 'a', '!', '$', 'A', '$', '2', ':', '$', 'A', '$',
                                          '3', '2', '0', '1', 0};
    if (err == 0) err = addReference(doc, category, categories);
    Edr_Obj_releaseHandle(doc, series);
    Edr_Obj_releaseHandle(doc, name);
    Edr_Obj_releaseHandle(doc, category);
  }
  if (err == 0) {
    auto start = Clock::now();
    // The floor makes 1 + 2 * 3200 = 6401 reads for each series, 64,010 in all. The numbers are
    // summed and the sum kept, so that the compiler cannot drop the work.
    if (r->floor) {
      double sum = 0;
      // The same cells each refresh reads: values and names of each series
      // and the category column once per series.
      for (int s = 0; s < seriesCount; s++) {
        CompactTable_CellFormat *f = nullptr;
        const uint16_t *t = nullptr;
        CompactTable_getFormattedCellValue(table, 0, s + 1, &f, &t, nullptr);
        for (int row = 1; row <= points; row++) {
          CompactTable_getFormattedCellValue(table, row, s + 1, &f, &t, nullptr);
          if (f != nullptr) sum += f->value.number;
          CompactTable_getFormattedCellValue(table, row, 0, &f, &t, nullptr);
          if (f != nullptr) sum += f->value.number;
        }
      }
      benchmark::DoNotOptimize(sum);
      r->ok = true;
    } else {
      // The difference in allocated bytes is taken while the model is still alive, so it is what
      // the model holds after the capture and not the highest use during it.
      size_t before = Pal_Mem_Test_allocatedBytes();
      Edr_Chart *model = nullptr;
      if (Edr_Chart_captureFromEdr(doc, chart, nullptr, &model) == 0) {
        r->modelBytes = Pal_Mem_Test_allocatedBytes() - before;
        // The count is tested first, so index 9, the last of ten series, is read only when it
        // exists. Changing seriesCount means changing this index too.
        r->ok = model->seriesCollection.count == seriesCount &&
                model->seriesCollection.series[9].values.count == points;
        Edr_Chart_destroy(model);
      }
    }
    // The clock stops after both branches, so the capture's time includes destroying the model.
    r->seconds = std::chrono::duration<double>(Clock::now() - start).count();
  }
  // Handles are given back while the document they belong to still exists.
  Edr_Obj_releaseHandle(doc, chart);
  Edr_Obj_releaseHandle(doc, root);
  Edr_destroy(doc);
  CompactTable_destroy(table);
}

// Shared body of both benchmarks. A failed run ends the benchmark before its counters are set.
void measure(benchmark::State &state, bool floor) {
  if (engine == nullptr && !engineUp()) {
    state.SkipWithError("soft threads could not start");
    return;
  }
  Run r = {floor, 0, 0, false};
  for (auto _ : state) {
    onSoftThread(chartRun, &r);
    if (!r.ok) {
      state.SkipWithError("the chart could not be built or captured");
      return;
    }
    state.SetIterationTime(r.seconds);
  }
  if (!floor) state.counters["model_bytes"] = (double)r.modelBytes;
  // Both rows count 32,000 points per iteration, so their item rates can be compared directly.
  state.SetItemsProcessed(state.iterations() * seriesCount * points);
}

void BM_ChartCaptureAndRefresh(benchmark::State &state) { measure(state, false); }
void BM_ReadSameCellsFloor(benchmark::State &state) { measure(state, true); }

BENCHMARK(BM_ChartCaptureAndRefresh)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSameCellsFloor)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
