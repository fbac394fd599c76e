// Flow layout of a generated table-heavy document of about 50 pages
// (tables of three columns of 12-point Liberation Serif text, 30 rows each,
// on 8.25 x 11.69 inch pages with one-inch margins), built through the
// model's constructors, beside the same cell text laid out as plain
// paragraphs, the floor (no peer takes this input). Counters: pages, and
// the peak engine bytes of a whole layout above the built document.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/edr/cde.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/edr_document.h"
#include "libraries/edr/edr_groupstyle.h"
#include "libraries/edr/edr_primitive.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/file_service.h"
#include "libraries/files/url.h"
#include "libraries/fonts/font.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/css.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_sheet.h"
#include "libraries/styles/edr_style_values.h"

namespace {

const int tables = 38;
const int rows = 30;
const char *kCells[3] = {"Item number and a short name", "A quantity of 42 units",
                         "A remark long enough to wrap over two lines in its column"};

Kelda_Context *engine;
using Clock = std::chrono::steady_clock;

Url *privateUrl(const std::string &text) {
  uint16_t *wide = ustrdupchar(text.c_str());
  Url *url = Url_createPrivate(wide);
  Pal_Mem_free(wide);
  return url;
}

bool engineUp() {
  if (KeldaTest_startSoftThreads() != 0) return false;
  engine = KeldaTest_context();
  return true;
}

void onSoftThread(void (*fn)(void *), void *data) {
  Pal_Thread *t = nullptr;
  Pal_Thread_create(engine, &t, 2, fn, data, "bench", 0);
  Pal_Thread_detach(t);
  KeldaTest_runSchedulerToIdle();
}

struct Run {
  int mode; // 0 tables, 1 the same text as paragraphs
  double seconds;
  int32_t pages;
  size_t peak;
  bool ok;
};

void styled(Edr *doc, Edr_Obj g, const char *css) {
  Edr_StyleRule *rule = nullptr;
  if (Edr_StyleRule_create(&rule) != 0) return;
  uint16_t *w = ustrdupchar(css);
  css_parseline(engine, w, -1, rule);
  Pal_Mem_free(w);
  Edr_Obj_setGroupInlineStyleRule(doc, g, rule);
}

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
  Run *r = (Run *)data;
  r->ok = false;
  static bool started = false;
  if (!started) {
    if (engine->cde == nullptr && Cde_initialise(engine, nullptr, 0) != 0) return;
    Fs_initialise(engine, Fs_Systems_registerFileFss);
    if (engine->fonts == nullptr) Font_initialise_pre(engine);
    Url *url = privateUrl("file://root/usr/share/fonts/truetype/liberation2/");
    Font_installFonts(engine, url);
    Url_destroy(url);
    started = true;
  }
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  if (Edr_create(engine, &doc, &root) != 0) return;
  Edr_StyleSheet *sheet = nullptr;
  if (Edr_StyleSheet_create(engine, Edr_StyleSheet_Author, &sheet) != 0 ||
      Edr_StyleData_addStyleSheet(doc->styleData, sheet) != 0)
    return;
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
  Edr_Layout_countPages(doc, &r->pages);
  for (int i = 0; i < 3; i++) Pal_Mem_free(text[i]);
  Edr_Obj_releaseHandle(doc, section);
  Edr_Obj_releaseHandle(doc, root);
  Edr_destroy(doc);
  r->ok = err == 0;
}

void measure(benchmark::State &state, int mode) {
  if (!engineUp()) {
    state.SkipWithError("soft threads could not start");
    return;
  }
  Run r{};
  r.mode = mode;
  onSoftThread(run, &r);
  for (auto _ : state) {
    onSoftThread(run, &r);
    if (!r.ok) {
      state.SkipWithError("the document could not be laid out");
      return;
    }
    state.SetIterationTime(r.seconds);
  }
  state.counters["pages"] = r.pages;
  state.counters["peak_bytes"] = (double)r.peak;
}

void BM_LayoutTables(benchmark::State &state) { measure(state, 0); }
void BM_LayoutSameTextAsParagraphs(benchmark::State &state) { measure(state, 1); }

BENCHMARK(BM_LayoutTables)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutSameTextAsParagraphs)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
