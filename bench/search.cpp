// Text search over a generated document of 200 laid-out pages (40 lines a
// page, one paragraph a line) for a word it does not contain: one whole
// forward run, beside folding and scanning the same text in a plain loop
// over the runs, the floor any search of that text pays. Counters: pages,
// units searched.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/bench_support.h"
#include "libraries/docview/edr_visual.h"
#include "libraries/docview/visual_search.h"
#include "libraries/edr/edr_slot.h"
#include "libraries/start/kelda_start.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/static_object.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/platform/time/pal_locale.h"
#include "libraries/render/layout_objects.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/strings/text/ustring_fold.h"

namespace {

const int kPages = 200, kLines = 40;
// Holds no "z", so the plain scan finds no match even for the first letter of the word. Its 70
// units make 200 × 40 × 70 = 560,000 for the whole document.
const char *kLine = "Search steps through the laid-out text of every page in reading order.";

// Carries the request to the soft thread and the results back; measure sets plain, and run fills
// in the rest.
struct Run {
  int plain; // 1: fold and scan the runs' text only
  double seconds;
  int64_t units;
  int kind;
  bool ok;
};

int clearChanged(Edr *, Edr_Obj obj, int *, int *, void *) {
  obj->flags &= ~(uint32_t)Edr_Flag_Changed;
  return 0;
}

// Progress reports are ignored so that kind ends up holding the search's outcome, which run
// compares with Layout_Search_End.
void lastKind(void *user, int, const Layout_SearchResultInfo *info) {
  if (info->kind != Layout_Search_Progress) ((Run *)user)->kind = info->kind;
}

// Builds the document, times one pass over it and destroys it again, all within one call. Only the
// stretch between start and r->seconds is measured. Early returns leave ok false, which measure
// reports as an error.
void run(void *data) {
  Run *r = (Run *)data;
  r->ok = false;
  // The slot belongs to the engine, which outlives this call, so the subset is started only while
  // cde is still null.
  if (Edr_slot(engine)->cde == nullptr && Kelda_Start_subset(engine, Kelda_StartSubset_DocumentEngine, nullptr) != 0) return;
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  if (Edr_create(engine, &doc, &root) != 0) return;
  uint16_t *text = ustrdupchar(kLine);
  int32_t length = (int32_t)ustrlen(text);
  Edr_Obj section = nullptr;
  Edr_Primitive_group(doc, root, 2, 0, &section);
  int ok = 1;
  for (int p = 0; p < kPages && ok; p++) {
    Layout_Container *page = nullptr;
    if (Layout_Container_create(&page, nullptr, nullptr) != 0) break;
    page->doc = doc;
    page->page = p;
    // Coordinates are in 65536ths with y running downwards from 0: the page is 8.5 wide and
    // reaches from 0 to -11.
    page->box = BoundingBox{0, -11 * 65536, 8 * 65536 + 32768, 0};
    // Points at the place where the next run is to be hooked in, so runs are appended in reading
    // order without walking the list.
    Edr_Layout_StaticObject **link = (Edr_Layout_StaticObject **)&page->content;
    for (int l = 0; l < kLines; l++) {
      Edr_Obj para = nullptr, t = nullptr;
      Edr_Primitive_group(doc, section, 2, 0, &para);
      Edr_Primitive_text(doc, para, 2, &t, text, length);
      Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(LayoutObject_Text, 0);
      Layout_TextPart *part = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
      // The run refers to the characters inside the text object instead of a copy, so they must
      // stay in place until the search is over.
      part->text = Edr_getTextData(t)->chars;
      part->length = length;
      int32_t y = -(l + 1) * 16384;
      o->box = BoundingBox{65536, y - 16384, 7 * 65536, y};
      o->source = t;
      *link = o;
      link = &o->next;
      Edr_Obj_releaseHandle(doc, t);
      Edr_Obj_releaseHandle(doc, para);
    }
    Edr_traverse(doc, clearChanged, nullptr, nullptr, 0, root);
    // A page that cannot be added ends the loop and, through ok, makes the whole run count as
    // failed.
    ok = Edr_Layout_addPage(doc, 0, p, 0, page, 0, 0, 0, 0, nullptr) == 0;
  }
  const uint16_t *word = (const uint16_t *)u"zebra";
  r->units = 0;
  auto start = Clock::now();
  if (r->plain) {
    // The floor: fold every unit of every run once and compare it with the
    // first unit of the folded word.
    const char *locale = Pal_getLocale();
    uint16_t *folded = Ustring_convertStringForComparison(word, 0, locale);
    int hits = 0;
    // Both branches take the same two locks in the same order and release them in reverse, inside
    // the timed stretch, so locking weighs equally on both.
    Edr_readLockDocument(doc);
    Edr_readLockVisualData(doc);
    for (Edr_Layout_Page *pg = Edr_Internal_getVisualData(doc)->pages; pg != nullptr; pg = pg->next)
      for (Edr_Layout_StaticObject *o = (Edr_Layout_StaticObject *)pg->root->content; o != nullptr;
           o = o->next) {
        const Layout_TextPart *t = (const Layout_TextPart *)Edr_Layout_StaticObject_part(o);
        for (int32_t i = 0; i < t->length; i++) {
          uint16_t mark = 0;
          hits += Ustring_convertForComparison(t->text[i], &mark, 0, locale) == folded[0];
        }
        r->units += t->length;
      }
    Edr_readUnlockVisualData(doc);
    Edr_readUnlockDocument(doc);
    // Nothing else reads hits, so without this the compiler could discard work in the loop.
    benchmark::DoNotOptimize(hits);
    Pal_Mem_free(folded);
    // No callback runs in this branch, so the outcome is set by hand for the check at the end.
    r->kind = Layout_Search_End;
  } else {
    Edr_readLockDocument(doc);
    Edr_readLockVisualData(doc);
    Layout_searchStart(doc, word, 0, 0, 0, 0, 0, 0);
    // One call is enough because the word is absent and no hit can stop the search early.
    Layout_searchForward(doc, r, lastKind);
    Layout_searchDestroy(doc);
    Edr_readUnlockVisualData(doc);
    Edr_readUnlockDocument(doc);
    // Calculated, not counted by the search; it equals the sum the plain loop collects.
    r->units = (int64_t)kPages * kLines * length;
  }
  r->seconds = std::chrono::duration<double>(Clock::now() - start).count();
  Pal_Mem_free(text);
  Edr_Obj_releaseHandle(doc, section);
  Edr_Obj_releaseHandle(doc, root);
  Edr_destroy(doc);
  r->ok = ok && r->kind == Layout_Search_End;
}

void measure(benchmark::State &state, int plain) {
  if (!engineUp()) {
    state.SkipWithError("soft threads could not start");
    return;
  }
  Run r{};
  r.plain = plain;
  for (auto _ : state) {
    // r lives on this stack and is read straight afterwards, so the call must not return before
    // run has finished.
    onSoftThread(run, &r);
    if (!r.ok) {
      state.SkipWithError("the search did not run to the document's end");
      return;
    }
    // Passes on the time run took itself, which leaves out building and destroying the document.
    // It takes effect through UseManualTime in the registrations below.
    state.SetIterationTime(r.seconds);
  }
  state.counters["pages"] = kPages;
  state.counters["units"] = (double)r.units;
}

void BM_SearchWholeDocument(benchmark::State &state) { measure(state, 0); }
void BM_FoldAndScanOnly(benchmark::State &state) { measure(state, 1); }

BENCHMARK(BM_SearchWholeDocument)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FoldAndScanOnly)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
