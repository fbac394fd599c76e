// A binary workbook read into a document and its sheets laid out whole:
// the corpus's largest .xls, and generated workbooks of one sheet of rows x
// 20 numbers (written by the workbook writer from a workbook made in code).
// Counters: the engine heap's peak above what was allocated before the
// load, and pages. The host's memory is capped at 64 MiB, as on the
// devices the engine runs on: the largest generated sheet ends with out of
// memory, reported as an error. No peer takes this input whole, so
// the load of the same file without its layout stands beside it.
#include "bench/layout_bench.h"
#include "bench/xls_corpus.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "libraries/edr/edr_properties.h"
#include "libraries/excel/compact_table.h"
#include "libraries/excel/workbook.h"
#include "libraries/excel/xls_agent.h"
#include "libraries/excel/xls_writer.h"
#include "libraries/formula/cell_entry.h"
#include "libraries/formula/ssheet_format.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/word/ole/ole.h"

namespace {

std::string folder;

void removeFolder() {
  if (folder.empty()) return;
  std::string rm = "rm -rf '" + folder + "'";
  if (system(rm.c_str()) != 0) return;
}

bool workingFolder() {
  if (!folder.empty()) return true;
  char tmp[] = "/tmp/bench-xls-sheet-XXXXXX";
  if (mkdtemp(tmp) == nullptr) return false;
  folder = tmp;
  atexit(removeFolder);
  setenv("KELDA_DIRECTORY", tmp, 1);
  return true;
}

struct Job {
  std::string name; // in the working folder
  int rows;         // generated first when not 0
  bool layout;
  LayoutRun r;
};

// A workbook of rows x 20 numbers, made in code and saved as name.
bool generate(const std::string &name, int rows) {
  if (engine->properties == nullptr) engine->properties = Pal_Properties_initialise(engine, (const uint16_t *)u"bench");
  if (SSheet_setupExcelLocaleDateStrings(engine) != 0) return false;
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  if (Edr_create(engine, &doc, &root) != 0) return false;
  CompactTable_Workbook *wb = nullptr;
  CompactTable *t = nullptr;
  bool ok = CompactTable_Workbook_create(0, &wb) == 0 && CompactTable_Workbook_addToEdr(wb, doc) == 0;
  CompactTable_TableSizes *sizes = ok ? CompactTable_createTableSizes(rows, 20, 7000) : nullptr;
  ok = ok && sizes != nullptr && CompactTable_create(&sizes, &t) == 0 &&
       CompactTable_Workbook_addTable(wb, t, (const uint16_t *)u"Data", nullptr) == 0;
  CompactTable_XF xf = {};
  for (int i = 0; ok && i < 16; i++) {
    xf.font = (uint16_t)i;
    ok = CompactTable_Workbook_XF_getIndex(wb, &xf, 0) >= 0;
  }
  if (ok) {
    wb->defaultXf = 15;
    CompactTable_Workbook_getWorksheetByIndex(wb, 0)->visibility = 0;
  }
  char text[32];
  for (int r = 0; ok && r < rows; r++)
    for (int c = 0; ok && c < 20; c++) {
      snprintf(text, sizeof text, "%d.%d", r * 20 + c, c % 10);
      uint16_t *wide = ustrdupchar(text);
      CompactTable_CellAddress a = {r, c};
      ok = wide != nullptr && CompactTable_setCellContent(engine, t, &a, 0, 0, wide, 0) == 0;
      Pal_Mem_free(wide);
    }
  Url *url = workingFileUrl(name);
  ok = ok && Excel_saveFile(doc, engine, url) == 0;
  Url_destroy(url);
  CompactTable_destroy(t);
  Edr_Obj_releaseHandle(doc, root);
  Edr_destroy(doc);
  return ok;
}

void run(void *data) {
  Job *j = (Job *)data;
  j->r.ok = false;
  if (!layoutServicesUp()) return;
  if (j->rows > 0 && !generate(j->name, j->rows)) return;
  j->rows = 0; // once
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  if (!newStyledDocument(&doc, &root)) return;
  size_t base = Pal_Mem_Test_allocatedBytes();
  Heap_resetPeakAlloc();
  auto start = Clock::now();
  Url *url = workingFileUrl(j->name);
  Ole_docFile *file = nullptr;
  int err = Edr_setSourceUrl(doc, url);
  if (err == 0) err = Ole_docFile_open(url, &file, engine);
  if (err == 0) err = Excel_translateFile(engine, nullptr, nullptr, file, doc, root);
  Ole_docFile_close(&file);
  Url_destroy(url);
  if (err == 0 && j->layout) {
    Edr_readLockDocument(doc);
    err = Layout_walkEdr(doc, nullptr);
    Edr_readUnlockDocument(doc);
  }
  j->r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  size_t peak = Heap_getPeakAlloc();
  j->r.peak = peak > base ? peak - base : 0;
  j->r.count = 0;
  if (j->layout) Edr_Layout_countPages(doc, &j->r.count);
  Edr_Obj_releaseHandle(doc, root);
  Edr_destroy(doc);
  j->r.ok = err == 0;
}

void measure(benchmark::State &state, Job &job) {
  if (!engineUp() || !workingFolder()) {
    state.SkipWithError("soft threads could not start");
    return;
  }
  for (auto _ : state) {
    onSoftThread(run, &job);
    if (!job.r.ok) {
      state.SkipWithError("the workbook could not be read or laid out");
      return;
    }
    state.SetIterationTime(job.r.seconds);
  }
  state.counters["pages"] = job.r.count;
  state.counters["peak_MiB"] = (double)job.r.peak / (1024.0 * 1024.0);
}

bool copyLargest() {
  static int copied = -1;
  if (copied < 0) {
    std::string largest = largestXls();
    copied = !largest.empty() && workingFolder() &&
             system(("cp '" + largest + "' '" + folder + "/largest.xls'").c_str()) == 0;
  }
  return copied == 1;
}

void BM_XlsLargestLoadAndLayout(benchmark::State &state) {
  Job job{"largest.xls", 0, state.range(0) != 0, {}};
  if (!engineUp() || !copyLargest()) {
    state.SkipWithError("corpus absent");
    return;
  }
  measure(state, job);
}

void BM_XlsGeneratedLoadAndLayout(benchmark::State &state) {
  int rows = (int)state.range(0);
  Job job{"generated" + std::to_string(rows) + ".xls", rows, state.range(1) != 0, {}};
  measure(state, job);
}

BENCHMARK(BM_XlsLargestLoadAndLayout)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_XlsGeneratedLoadAndLayout)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({2500, 1})
    ->Args({5000, 1})
    ->Args({7500, 1})
    ->Args({10000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
