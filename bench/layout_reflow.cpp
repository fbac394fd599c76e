// The reflow view of a generated 500-block document (paragraphs of 12-point
// Liberation Serif) laid out for a 3-inch view: panning through it from the
// top to the bottom as the pan-zoom client does (place, draw, restrict, pan;
// blocks laid out on demand), beside laying the same blocks out once, in
// order, at that width with the flow layout, the floor of any layout of the
// text (no peer takes this input). Counters: pan steps and the peak engine
// bytes above the built document.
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
#include "libraries/layout/partial_layout.h"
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

const int paragraphs = 500;
const int32_t ViewWidth = 3 * 65536; // a narrow view: 3 inches
const int32_t ScreenW = 288, ScreenH = 384, StepPixels = 200;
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
  int mode; // 0 panning through the reflow view, 1 flow layout once at the same width
  double seconds;
  int32_t steps;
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

int drawNothing(const TabularContent *, void *data) {
  ++*(int *)data;
  return 0;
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
  doc->isRoot = 0;
  Edr_StyleSheet *sheet = nullptr;
  if (Edr_StyleSheet_create(engine, Edr_StyleSheet_Author, &sheet) != 0 ||
      Edr_StyleData_addStyleSheet(doc->styleData, sheet) != 0)
    return;
  uint16_t *text = ustrdupchar(kText);
  int length = ustrlen(text);
  Edr_Obj section = nullptr;
  Edr_Primitive_group(doc, root, 2, 0, &section);
  styled(doc, section, "font-family:'Times New Roman'; font-size:12pt");
  for (int i = 0; i < paragraphs; i++) {
    Edr_Obj p = nullptr;
    Edr_Primitive_group(doc, section, 2, 0, &p);
    styled(doc, p, "display:block");
    Edr_Primitive_text(doc, p, 2, nullptr, text, length);
    Edr_Obj_releaseHandle(doc, p);
  }
  size_t base = Pal_Mem_Test_allocatedBytes();
  Heap_resetPeakAlloc();
  engine->cde->flowMode = r->mode == 0 ? 2 : 1;
  engine->cde->flowModeParameter = ViewWidth;
  auto start = Clock::now();
  Edr_readLockDocument(doc);
  int err = Layout_walkEdr(doc, nullptr);
  Edr_readUnlockDocument(doc);
  r->steps = 0;
  if (err == 0 && r->mode == 0) {
    // The pan-zoom client's part: place, draw, restrict the next step, pan.
    Edr_Layout_Page *page = nullptr;
    err = Edr_Layout_getPage(&page, doc, 0, 0, Edr_Layout_Lock_Read);
    PartialLayout *view = err == 0 ? page->root->reflow : nullptr;
    if (view == nullptr) err = err != 0 ? err : 1;
    int32_t pan = 0, drawn = 0;
    while (err == 0) {
      PartialLayout_setPlacement(view, 96, ScreenW, ScreenH, 0x10000, pan);
      err = PartialLayout_renderArea(view, drawNothing, nullptr, &drawn, nullptr);
      int32_t dx = 0, dy = StepPixels, bottom, top;
      PartialLayout_restrictPan(view, &dx, &dy, &bottom, &top);
      if (dy <= 1) break;
      pan += dy;
      r->steps++;
    }
    if (page != nullptr) Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
  }
  r->seconds = std::chrono::duration<double>(Clock::now() - start).count();
  engine->cde->flowMode = 0;
  engine->cde->flowModeParameter = 0;
  size_t peak = Heap_getPeakAlloc();
  r->peak = peak > base ? peak - base : 0;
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
  state.counters["pan_steps"] = r.steps;
  state.counters["peak_bytes"] = (double)r.peak;
}

// Panning from the top to the bottom of a 500-block document reflowed for a
// 3-inch view, 200 pixels a step, every block laid out on demand.
void BM_ReflowPanThrough(benchmark::State &state) { measure(state, 0); }
// The floor: the same blocks laid out once, in order, at that width.
void BM_FlowLayoutOnceAtViewWidth(benchmark::State &state) { measure(state, 1); }

BENCHMARK(BM_ReflowPanThrough)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlowLayoutOnceAtViewWidth)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
