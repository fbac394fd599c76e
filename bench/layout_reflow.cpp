// The reflow view of a generated 500-block document (paragraphs of 12-point
// Liberation Serif) laid out for a 3-inch view: panning through it from the
// top to the bottom as the pan-zoom client does (place, draw, restrict, pan;
// blocks laid out on demand), beside laying the same blocks out once, in
// order, at that width with the flow layout, the floor of any layout of the
// text (no peer takes this input). Counters: pan steps and the peak engine
// bytes above the built document.
#include "bench/layout_bench.h"

#include "libraries/edr/edr_slot.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/partial_layout.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/memory/pal_mem_test.h"

namespace {

const int paragraphs = 500;
const int32_t ViewWidth = 3 * 65536; // a narrow view: 3 inches
const int32_t ScreenW = 288, ScreenH = 384, StepPixels = 200;
const char *kText =
    "Layout places the words of a paragraph on lines as wide as the column allows, breaking "
    "between words and moving on to the next page when a line no longer fits. Each run of "
    "text is measured with the font it is drawn with, so the lines end where the real glyph "
    "advances say they must, and the pages follow one another as the text flows on.";

// LayoutRun.mode: 0 panning through the reflow view, 1 flow layout once at the same width

int drawNothing(const TabularContent *, void *data) {
  ++*(int *)data;
  return 0;
}

void run(void *data) {
  LayoutRun *r = (LayoutRun *)data;
  r->ok = false;
  if (!layoutServicesUp()) return;
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  if (!newStyledDocument(&doc, &root)) return;
  doc->isRoot = 0;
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
  Edr_Internal_Class_set(doc, Edr_Class_Reflowable | Edr_Class_ReflowableAlt);
  Edr_slot(engine)->cde->flowMode = r->mode == 0 ? 2 : 1;
  Edr_slot(engine)->cde->flowModeParameter = ViewWidth;
  auto start = Clock::now();
  Edr_readLockDocument(doc);
  int err = Layout_walkEdr(doc, nullptr);
  Edr_readUnlockDocument(doc);
  r->count = 0;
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
      r->count++;
    }
    if (page != nullptr) Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
  }
  r->seconds = std::chrono::duration<double>(Clock::now() - start).count();
  Edr_slot(engine)->cde->flowMode = 0;
  Edr_slot(engine)->cde->flowModeParameter = 0;
  size_t peak = Heap_getPeakAlloc();
  r->peak = peak > base ? peak - base : 0;
  Pal_Mem_free(text);
  Edr_Obj_releaseHandle(doc, section);
  Edr_Obj_releaseHandle(doc, root);
  Edr_destroy(doc);
  r->ok = err == 0;
}

void measure(benchmark::State &state, int mode) { measureLayout(state, mode, run, "pan_steps"); }

// Panning from the top to the bottom of a 500-block document reflowed for a
// 3-inch view, 200 pixels a step, every block laid out on demand.
void BM_ReflowPanThrough(benchmark::State &state) { measure(state, 0); }
// The floor: the same blocks laid out once, in order, at that width.
void BM_FlowLayoutOnceAtViewWidth(benchmark::State &state) { measure(state, 1); }

BENCHMARK(BM_ReflowPanThrough)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlowLayoutOnceAtViewWidth)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
