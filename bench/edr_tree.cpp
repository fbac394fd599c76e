// Building and walking a document of 100,000 paragraphs (a group holding a
// text object each) through the document model's constructors and walker,
// beside the same tree made of plain nodes from the same engine heap with no
// locks, handles or flags. Counters: bytes per object of the model, and how
// many such paragraphs fit under the engine's 64 MiB cap.
#include <benchmark/benchmark.h>
#include <string.h>

#include <chrono>

#include "bench/bench_support.h"
#include "libraries/edr/edr_slot.h"
#include "libraries/start/kelda_start.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/tree/edr_text.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/thread/pal_thread.h"

namespace {

const int paragraphs = 100000;
const uint16_t sentence[] = {'T', 'h', 'e', ' ', 'q', 'u', 'i', 'c', 'k', ' ', 'b', 'r', 'o', 'w',
                             'n', ' ', 'f', 'o', 'x', ' ', 'j', 'u', 'm', 'p', 's', '.'};
const int sentenceLength = sizeof sentence / sizeof sentence[0];

struct Run {
  double seconds;
  size_t bytes; // engine bytes held by the built tree
  long visited;
  bool ok;
};


int countPre(Edr *, Edr_Obj, int *, int *, void *data) {
  ++*(long *)data;
  return 0;
}

void modelRun(void *data) {
  Run *r = (Run *)data;
  r->ok = false;
  if (Edr_slot(engine)->cde == nullptr && Kelda_Start_subset(engine, Kelda_StartSubset_DocumentEngine, nullptr) != 0) return;
  size_t base = Pal_Mem_Test_allocatedBytes();
  auto start = Clock::now();
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  if (Edr_create(engine, &doc, &root) != 0) return;
  for (int i = 0; i < paragraphs; i++) {
    Edr_Obj p = nullptr;
    if (Edr_Primitive_group(doc, root, 2, 1, &p) != 0) return;
    if (Edr_Primitive_text(doc, p, 2, nullptr, sentence, sentenceLength) != 0) return;
    Edr_Obj_releaseHandle(doc, p);
  }
  r->visited = 0;
  Edr_traverseHandle(doc, countPre, nullptr, &r->visited, 0, root);
  r->bytes = Pal_Mem_Test_allocatedBytes() - base;
  Edr_Obj_releaseHandle(doc, root);
  Edr_destroy(doc);
  r->seconds = std::chrono::duration<double>(Clock::now() - start).count();
  r->ok = r->visited == 2L * paragraphs + 1;
}

// The floor: the same tree of plain nodes, built and walked with no locks.
struct Node {
  Node *parent, *first, *last, *next;
  uint16_t *text;
  int length;
};

Node *node(Node *parent) {
  Node *n = (Node *)Pal_Mem_malloc(sizeof(Node));
  if (n == nullptr) return nullptr;
  memset(n, 0, sizeof *n);
  n->parent = parent;
  if (parent != nullptr) {
    if (parent->last != nullptr)
      parent->last->next = n;
    else
      parent->first = n;
    parent->last = n;
  }
  return n;
}

void plainRun(void *data) {
  Run *r = (Run *)data;
  r->ok = false;
  size_t base = Pal_Mem_Test_allocatedBytes();
  auto start = Clock::now();
  Node *root = node(nullptr);
  if (root == nullptr) return;
  for (int i = 0; i < paragraphs; i++) {
    Node *p = node(root);
    Node *t = p == nullptr ? nullptr : node(p);
    if (t == nullptr) return;
    t->text = (uint16_t *)Pal_Mem_malloc(sizeof sentence + 2);
    if (t->text == nullptr) return;
    memcpy(t->text, sentence, sizeof sentence);
    t->length = sentenceLength;
  }
  r->visited = 0;
  for (Node *n = root; n != nullptr;) { // stackless pre-order
    r->visited++;
    if (n->first != nullptr) {
      n = n->first;
      continue;
    }
    while (n != nullptr && n->next == nullptr) n = n->parent;
    if (n != nullptr) n = n->next;
  }
  r->bytes = Pal_Mem_Test_allocatedBytes() - base;
  for (Node *p = root->first; p != nullptr;) {
    Node *next = p->next;
    Pal_Mem_free(p->first->text);
    Pal_Mem_free(p->first);
    Pal_Mem_free(p);
    p = next;
  }
  Pal_Mem_free(root);
  r->seconds = std::chrono::duration<double>(Clock::now() - start).count();
  r->ok = r->visited == 2L * paragraphs + 1;
}

void measure(benchmark::State &state, void (*fn)(void *)) {
  if (!engineUp()) {
    state.SkipWithError("soft threads could not start");
    return;
  }
  Run r{};
  onSoftThread(fn, &r); // the first run grows the engine heap
  for (auto _ : state) {
    onSoftThread(fn, &r);
    if (!r.ok) {
      state.SkipWithError("the tree could not be built");
      return;
    }
    state.SetIterationTime(r.seconds);
  }
  double perObject = (double)r.bytes / (2.0 * paragraphs + 1);
  state.counters["bytes_per_object"] = perObject;
  state.counters["paragraphs_in_64MiB"] = 64.0 * 1024 * 1024 / (2 * perObject);
  state.SetItemsProcessed(state.iterations() * paragraphs);
}

// The check for changed sections before a layout pass, over a document of
// sections of 40 objects each, after one text of its last section was
// replaced: its time follows what changed, not the sections held (what is
// left is the step along the section list). Figures on the shared
// machine, 100 / 1,000 / 10,000 sections, the check walking every object
// of every section before -> only inside the sections noted: 0.036 /
// 0.318 / 3.35 ms -> 0.002 / 0.015 / 0.168 ms.
// A timed run over a document of a given size (sections, or depth).
struct SizedRun {
  int size;
  double seconds;
  bool ok;
};

// Times fn over r on a soft thread for each iteration: false (the state
// skipped with failure) when the engine or a run failed.
bool timeRuns(benchmark::State &state, void (*fn)(void *), SizedRun *r, const char *failure) {
  if (!engineUp()) {
    state.SkipWithError("soft threads could not start");
    return false;
  }
  for (auto _ : state) {
    onSoftThread(fn, r);
    if (!r->ok) {
      state.SkipWithError(failure);
      return false;
    }
    state.SetIterationTime(r->seconds);
  }
  return true;
}

void sectionsRun(void *data) {
  SizedRun *r = (SizedRun *)data;
  r->ok = false;
  if (Edr_slot(engine)->cde == nullptr && Kelda_Start_subset(engine, Kelda_StartSubset_DocumentEngine, nullptr) != 0) return;
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  if (Edr_create(engine, &doc, &root) != 0) return;
  Edr_Obj last = nullptr;
  bool built = true;
  for (int i = 0; i < r->size && built; i++) {
    Edr_Obj s = nullptr;
    built = Edr_Primitive_group(doc, root, 2, 1, &s) == 0;
    for (int k = 0; k < 20 && built; k++) {
      Edr_Obj p = nullptr;
      built = Edr_Primitive_group(doc, s, 2, 1, &p) == 0 && Edr_Primitive_text(doc, p, 2, nullptr, sentence, 4) == 0;
      if (p != nullptr) Edr_Obj_releaseHandle(doc, p);
    }
    if (last != nullptr) Edr_Obj_releaseHandle(doc, last);
    last = s;
  }
  built = built && Edr_detectChangedSections(doc) == 0;
  Edr_Obj text = built ? Edr_getGroupData(Edr_getGroupData(last)->first)->first : nullptr;
  if (text != nullptr && Edr_Object_claimReference(doc, text) == 0) {
    auto start = Clock::now();
    r->ok = Edr_Obj_setText(doc, text, sentence, sentenceLength) == 0 && Edr_detectChangedSections(doc) == 0;
    r->seconds = std::chrono::duration<double>(Clock::now() - start).count();
    r->ok = r->ok && (last->flags & Edr_Flag_Changed) != 0;
    Edr_Obj_releaseHandle(doc, text);
  }
  if (last != nullptr) Edr_Obj_releaseHandle(doc, last);
  Edr_Obj_releaseHandle(doc, root);
  Edr_destroy(doc);
}

void BM_ChangedSectionsCheck(benchmark::State &state) {
  SizedRun r{(int)state.range(0), 0, false};
  if (timeRuns(state, sectionsRun, &r, "the document could not be built and checked")) state.counters["sections"] = r.size;
}

// A document nested as deep as it is long: each group made inside the one
// made before it, then the document freed. Its time follows the groups
// made, not the depth times the groups. Figures on the shared machine,
// 1,000 / 10,000 / 100,000 deep, each change walking up to its section
// before -> ending at the first object already noted: 0.80 / 96 / 6,840 ms
// -> 0.12 / 1.0 / 10.7 ms.
void deepRun(void *data) {
  SizedRun *r = (SizedRun *)data;
  r->ok = false;
  if (Edr_slot(engine)->cde == nullptr && Kelda_Start_subset(engine, Kelda_StartSubset_DocumentEngine, nullptr) != 0) return;
  auto start = Clock::now();
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  if (Edr_create(engine, &doc, &root) != 0) return;
  Edr_Obj parent = root;
  bool built = true;
  for (int i = 0; i < r->size && built; i++) {
    Edr_Obj child = nullptr;
    built = Edr_Primitive_group(doc, parent, 2, 1, &child) == 0;
    if (parent != root) Edr_Obj_releaseHandle(doc, parent);
    parent = child;
  }
  if (parent != nullptr && parent != root) Edr_Obj_releaseHandle(doc, parent);
  built = built && Edr_detectChangedSections(doc) == 0;
  Edr_Obj_releaseHandle(doc, root);
  Edr_destroy(doc);
  r->seconds = std::chrono::duration<double>(Clock::now() - start).count();
  r->ok = built;
}

void BM_DeepNestingBuildAndFree(benchmark::State &state) {
  SizedRun r{(int)state.range(0), 0, false};
  if (timeRuns(state, deepRun, &r, "the document could not be built and freed"))
    state.SetItemsProcessed(state.iterations() * r.size);
}

void BM_ModelBuildAndWalk(benchmark::State &state) { measure(state, modelRun); }
void BM_PlainNodesBuildAndWalk(benchmark::State &state) { measure(state, plainRun); }

BENCHMARK(BM_ModelBuildAndWalk)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainNodesBuildAndWalk)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepNestingBuildAndFree)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangedSectionsCheck)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
