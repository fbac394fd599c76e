// Flow layout of a generated table-heavy document of about 50 pages
// (tables of three columns of 12-point Liberation Serif text, 30 rows each,
// on 8.25 x 11.69 inch pages with one-inch margins), built through the
// model's constructors, beside the same cell text laid out as plain
// paragraphs, the floor (no peer takes this input). Counters: pages, and
// the peak engine bytes of a whole layout above the built document.

#include "bench/layout_bench.h"

#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_values.h"

namespace {

const int tables = 38;
const int rows = 30;
const char *kCells[3] = {"Item number and a short name", "A quantity of 42 units",
                         "A remark long enough to wrap over two lines in its column"};

// LayoutRun.mode: 0 tables, 1 the same text as paragraphs

// Sets the display value of a group (the style sheets read table displays
// as blocks of their own context).
void display(Edr *doc, Edr_Obj g, int32_t value) {
  Edr_StyleRule *rule = nullptr;
  if (Edr_Obj_getGroupInlineStyleRule(doc, g, &rule) != 0) return;
  if (rule == nullptr && Edr_StyleRule_create(&rule) != 0) return;
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyType(&p, Edr_StyleP_Display, (uint16_t)value);
  int added = 0;
  Edr_StyleRule_addPropertyUnique(rule, &p, &added);
  Edr_Obj_setGroupInlineStyleRule(doc, g, rule);
}

void run(void *data) {
  LayoutRun *r = (LayoutRun *)data;
  r->ok = false;
  if (!layoutServicesUp()) return;
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  if (!newStyledDocument(&doc, &root)) return;
  uint16_t *text[3];
  for (int i = 0; i < 3; i++) text[i] = ustrdupchar(kCells[i]);
  Edr_Obj section = nullptr;
  Edr_Primitive_group(doc, root, 2, 0, &section);
  styled(doc, section, "margin:1in; font-family:'Times New Roman'; font-size:12pt");
  for (int t = 0; t < tables; t++) {
    Edr_Obj table = section;
    if (r->mode == 0) {
      Edr_Primitive_group(doc, section, 2, 0, &table);
      styled(doc, table, "border:1pt solid #000000");
      display(doc, table, Edr_StyleV_Table);
    }
    for (int i = 0; i < rows; i++) {
      Edr_Obj row = table;
      if (r->mode == 0) {
        Edr_Primitive_group(doc, table, 2, 0, &row);
        display(doc, row, Edr_StyleV_TableRow);
      }
      for (int c = 0; c < 3; c++) {
        Edr_Obj cell = nullptr;
        Edr_Primitive_group(doc, row, 2, 0, &cell);
        styled(doc, cell, r->mode == 0 ? "border:1pt solid #000000" : "display:block");
        if (r->mode == 0) display(doc, cell, Edr_StyleV_TableCell);
        Edr_Primitive_text(doc, cell, 2, nullptr, text[c], ustrlen(text[c]));
        Edr_Obj_releaseHandle(doc, cell);
      }
      if (row != table) Edr_Obj_releaseHandle(doc, row);
    }
    if (table != section) Edr_Obj_releaseHandle(doc, table);
  }
  size_t base = Pal_Mem_Test_allocatedBytes();
  Heap_resetPeakAlloc();
  auto start = Clock::now();
  Edr_readLockDocument(doc);
  int err = Layout_walkEdr(doc, nullptr);
  Edr_readUnlockDocument(doc);
  r->seconds = std::chrono::duration<double>(Clock::now() - start).count();
  size_t peak = Heap_getPeakAlloc();
  r->peak = peak > base ? peak - base : 0;
  Edr_Layout_countPages(doc, &r->count);
  for (int i = 0; i < 3; i++) Pal_Mem_free(text[i]);
  Edr_Obj_releaseHandle(doc, section);
  Edr_Obj_releaseHandle(doc, root);
  Edr_destroy(doc);
  r->ok = err == 0;
}

void measure(benchmark::State &state, int mode) { measureLayout(state, mode, run, "pages"); }

void BM_LayoutTables(benchmark::State &state) { measure(state, 0); }
void BM_LayoutSameTextAsParagraphs(benchmark::State &state) { measure(state, 1); }

BENCHMARK(BM_LayoutTables)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutSameTextAsParagraphs)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
