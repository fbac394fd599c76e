// Flow layout of a generated document of about 200 pages (paragraphs of
// 12-point Liberation Serif on 8.25 x 11.69 inch pages with one-inch
// margins), built through the model's constructors: to its first page and
// whole, beside measuring the same text with Font_measureText alone, the
// floor any layout of that text pays. Counters: pages, and the peak engine
// bytes of a whole layout above the built document.
#include "bench/layout_bench.h"

#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/memory/pal_mem_test.h"

namespace {

const int paragraphs = 2500;
const char *kText =
    "Layout places the words of a paragraph on lines as wide as the column allows, breaking "
    "between words and moving on to the next page when a line no longer fits. Each run of "
    "text is measured with the font it is drawn with, so the lines end where the real glyph "
    "advances say they must, and the pages follow one another as the text flows on.";

// LayoutRun.mode: 0 whole, 1 first page, 2 measuring only

void run(void *data) {
  LayoutRun *r = (LayoutRun *)data;
  r->ok = false;
  if (!layoutServicesUp()) return;
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  if (!newStyledDocument(&doc, &root)) return;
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
  Edr_Layout_countPages(doc, &r->count);
  Pal_Mem_free(text);
  Edr_Obj_releaseHandle(doc, section);
  Edr_Obj_releaseHandle(doc, root);
  Edr_destroy(doc);
  r->ok = err == 0;
}

void measure(benchmark::State &state, int mode) { measureLayout(state, mode, run, "pages"); }

void BM_LayoutWhole(benchmark::State &state) { measure(state, 0); }
void BM_LayoutFirstPage(benchmark::State &state) { measure(state, 1); }
void BM_MeasureTextOnly(benchmark::State &state) { measure(state, 2); }

BENCHMARK(BM_LayoutWhole)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutFirstPage)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeasureTextOnly)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
