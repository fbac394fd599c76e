// The layout iterator over a document of 100,000 paragraphs (an inline
// group holding one text object each) with every item's computed style,
// beside the model's plain tree walk of the same document (the floor).
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/bench_support.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/edr/edr_slot.h"
#include "libraries/start/kelda_start.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_iterator.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/edr/style/edr_style_sheet.h"

namespace {

// Walks one shared document in two ways and checks that each walk saw the number of objects it
// should. The first call to measure starts the engine and builds the document on a soft thread; it
// then stays for both benchmarks. iterate and plainWalk take the locks they need, count into a Run
// record and time themselves inside the thread, so the switch to it is not measured.
const int paragraphs = 100000;
const uint16_t sentence[] = {'T', 'h', 'e', ' ', 'q', 'u', 'i', 'c', 'k', ' ', 'f', 'o', 'x', '.', ' '};

Edr *doc;
Edr_Obj root;
// Becomes true after the last paragraph, so a document cut short by a failure is not measured.
bool built;

void build(void *) {
  if (Edr_slot(engine)->cde == nullptr && Kelda_Start_subset(engine, Kelda_StartSubset_DocumentEngine, nullptr) != 0) return;
  if (Edr_create(engine, &doc, &root) != 0) return;
  for (int i = 0; i < paragraphs; i++) {
    Edr_Obj p = nullptr;
    if (Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &p) != 0) return;
    // The length is the array's 15 units, which have no terminator.
    if (Edr_Primitive_text(doc, p, Edr_InsertPosition_LastChild, nullptr, sentence, 15) != 0) return;
    // The tree keeps the group; giving the handle back each time avoids holding 100,000 of them.
    Edr_Obj_releaseHandle(doc, p);
  }
  built = true;
}

struct Run {
  double seconds;
  long items;
};

void iterate(void *data) {
  Run *r = (Run *)data;
  r->items = 0;
  auto start = Clock::now();
  Edr_readLockDocument(doc);
  Edr_StyleSheets_lock(doc, nullptr);
  Edr_Style_Context *base = nullptr;
  Edr_Iterator *it = nullptr;
  // If either object cannot be made the count stays 0, and measure reports it as a failed walk.
  if (Edr_Style_Context_create(doc, &base, nullptr, root) == 0 && Edr_Iterator_create(doc, root, base, &it) == 0) {
    int done = 0;
    while (!done) {
      Edr_IteratorItem item;
      int separated = 0;
      // The item is counted before the loop tests done, so one delivered together with done is
      // still included.
      if (Edr_Iterator_next(it, &item, &separated, &done) != 0 || item.object == nullptr) break;
      r->items++;
    }
  }
  // Undone in reverse: the iterator goes before the style context it was created with, and the
  // style sheets are unlocked before the document.
  Edr_Iterator_destroy(it);
  Edr_Style_Context_destroy(base);
  Edr_StyleSheets_unlock(doc);
  Edr_readUnlockDocument(doc);
  r->seconds = std::chrono::duration<double>(Clock::now() - start).count();
}

// Called on the way down for each object; data points at the items field of the Run.
int countPre(Edr *, Edr_Obj, int *, int *, void *data) {
  ++*(long *)data;
  return 0;
}

void plainWalk(void *data) {
  Run *r = (Run *)data;
  r->items = 0;
  auto start = Clock::now();
  Edr_readLockDocument(doc);
  Edr_traverse(doc, countPre, nullptr, &r->items, 0, root);
  Edr_readUnlockDocument(doc);
  r->seconds = std::chrono::duration<double>(Clock::now() - start).count();
}

void measure(benchmark::State &state, void (*fn)(void *), long expected) {
  if (engine == nullptr) {
    if (!engineUp()) {
      state.SkipWithError("soft threads could not start");
      return;
    }
    onSoftThread(build, nullptr);
  }
  if (!built) {
    state.SkipWithError("the document could not be built");
    return;
  }
  Run r{};
  // An untimed first pass, so one-off costs of the first walk do not fall on a measured iteration.
  onSoftThread(fn, &r);
  for (auto _ : state) {
    onSoftThread(fn, &r);
    if (r.items != expected) {
      state.SkipWithError("the walk did not see every object");
      return;
    }
    state.SetIterationTime(r.seconds);
  }
  state.SetItemsProcessed(state.iterations() * r.items);
}

// The iterator enters each inline paragraph and gives its text.
void BM_IteratorWalk(benchmark::State &state) { measure(state, iterate, paragraphs); }
// The plain walk sees the root, 100,000 groups and 100,000 texts, 200,001 in all, where the
// iterator gives one item per paragraph.
void BM_PlainTreeWalk(benchmark::State &state) { measure(state, plainWalk, 2L * paragraphs + 1); }

BENCHMARK(BM_IteratorWalk)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTreeWalk)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
