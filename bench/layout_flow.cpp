// Flow layout of a generated document of about 200 pages (paragraphs of
// 12-point Liberation Serif on 8.25 x 11.69 inch pages with one-inch
// margins), built through the model's constructors: to its first page and
// whole, beside measuring the same text with Font_measureText alone, the
// floor any layout of that text pays. Counters: pages, and the peak engine
// bytes of a whole layout above the built document.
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
#include "libraries/styles/edr_style_sheet.h"

namespace {

const int paragraphs = 2500;
const char *kText =
    "Layout places the words of a paragraph on lines as wide as the column allows, breaking "
    "between words and moving on to the next page when a line no longer fits. Each run of "
    "text is measured with the font it is drawn with, so the lines end where the real glyph "
    "advances say they must, and the pages follow one another as the text flows on.";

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
  int mode; // 0 whole, 1 first page, 2 measuring only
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
  uint16_t *text = ustrdupchar(kText);
  int length = ustrlen(text);
  Edr_Obj section = nullptr;
  Edr_Primitive_group(doc, root, 2, 0, &section);
  styled(doc, section, "margin:1in; font-family:'Times New Roman'; font-size:12pt");
  for (int i = 0; i < paragraphs; i++) {
    Edr_Obj p = nullptr;
    Edr_Primitive_group(doc, section, 2, 0, &p);
    styled(doc, p, "display:block");
    Edr_Primitive_text(doc, p, 2, nullptr, text, length);
    Edr_Obj_releaseHandle(doc, p);
  }
  size_t base = Pal_Mem_Test_allocatedBytes();
  Heap_resetPeakAlloc();
  auto start = Clock::now();
  int err = 0;
  if (r->mode == 2) {
    const char *name = "Times New Roman";
    Font_Handle *h = nullptr;
    err = Font_open(engine, &name, 1, 3, nullptr, &h);
    for (int i = 0; err == 0 && i < paragraphs; i++) {
      int32_t box[4];
      int fit = 0;
      err = Font_measureText(h, 12 << 16, 0x18, nullptr, Font_NoLimit, text, length, 0, 0, &fit,
                             box);
    }
    Font_close(h);
  } else {
    Layout_RestartRequest first = {};
    Edr_readLockDocument(doc);
    err = Layout_walkEdr(doc, r->mode == 1 ? &first : nullptr);
    Edr_readUnlockDocument(doc);
  }
  r->seconds = std::chrono::duration<double>(Clock::now() - start).count();
  size_t peak = Heap_getPeakAlloc();
  r->peak = peak > base ? peak - base : 0;
  Edr_Layout_countPages(doc, &r->pages);
  Pal_Mem_free(text);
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

void BM_LayoutWhole(benchmark::State &state) { measure(state, 0); }
void BM_LayoutFirstPage(benchmark::State &state) { measure(state, 1); }
void BM_MeasureTextOnly(benchmark::State &state) { measure(state, 2); }

BENCHMARK(BM_LayoutWhole)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutFirstPage)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeasureTextOnly)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
