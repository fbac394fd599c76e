// The cascade: style contexts for every group of a 10,000-group document
// under 500 rules (simple, descendant and child selectors across the three
// origins). The first walk starts from an empty context cache; the cached
// walk takes every context from the cache of the walk before; the floor is
// a plain walk of the same tree that only visits the groups. Counter: engine
// bytes per context of the first walk (explicit properties and carried
// rules included). No peer takes this input.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <chrono>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/edr/edr_slot.h"
#include "libraries/start/kelda_start.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"

namespace {

using Clock = std::chrono::steady_clock;

// Doubles as the "not built yet" flag for measure(). It is set only once the soft threads have
// started, so a failed start is tried again by the next benchmark, while a failed build is not.
Kelda_Context *engine;

// Returns only after the scheduler has run to idle, which lets callers pass a pointer to a local
// as data and read the results straight afterwards.
void onSoftThread(void (*fn)(void *), void *data) {
  Pal_Thread *t = nullptr;
  Pal_Thread_create(engine, &t, 2, fn, data, "bench", 0);
  Pal_Thread_detach(t);
  KeldaTest_runSchedulerToIdle();
}

// Built once and shared by the three benchmarks. ok stays false until the last line of build(), so
// an early return there makes every later measure() skip.
struct Fixture {
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  int groups = 0;
  bool ok = false;
};

Fixture fixture;

int32_t name(Edr *doc, const char *text) {
  int32_t id = 0;
  Edr_Dict_addCharString(doc, text, &id);
  return id;
}

// Nodes are added in the order given, outermost first: {div, span} is a span somewhere below a
// div, and Edr_Selector_Child between two nodes narrows that to a direct child. Every rule also
// sets the left margin, so rules that match the same group compete for at least that property.
Edr_StyleRule *rule(std::initializer_list<int32_t> nodes, int32_t specificity, int32_t id, int32_t value) {
  Edr_StyleRule *r = nullptr;
  if (Edr_StyleRule_create(&r) != 0) return nullptr;
  for (int32_t n : nodes) Edr_StyleRule_addSelector(r, n, 0, 0);
  Edr_StyleRule_setSpecificity(r, specificity);
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyNumber(&p, id, value);
  Edr_StyleRule_addProperty(r, &p);
  // p is used twice, so the first property has to be added before this call overwrites it.
  Edr_Style_setPropertyLength(&p, Edr_StyleP_MarginLeft, value * 100);
  Edr_StyleRule_addProperty(r, &p);
  return r;
}

// root > 100 div > 33 p.cN > 2 span: 10,000 groups.
void build(void *) {
  Fixture &f = fixture;
  if (Edr_slot(engine)->cde == nullptr && Kelda_Start_subset(engine, Kelda_StartSubset_DocumentEngine, nullptr) != 0) return;
  if (Edr_create(engine, &f.doc, &f.root) != 0) return;
  Edr *doc = f.doc;
  // The dictionary goes in before the first name() call, which adds to it.
  if (Edr_setStringDictionary(doc, Ustrdict_create(nullptr)) != 0) return;
  int32_t div = name(doc, "div"), p = name(doc, "p"), span = name(doc, "span"), em = name(doc, "em");
  int32_t classes[50];
  for (int i = 0; i < 50; i++) {
    char text[16];
    // The id of ".cN", dot included, is used both as a group's styleName and as a selector node,
    // so the two match by number.
    snprintf(text, sizeof text, ".c%d", i);
    classes[i] = name(doc, text);
  }
  f.groups = 1;
  for (int d = 0; d < 100; d++) {
    Edr_Obj dg = nullptr;
    if (Edr_Primitive_group(doc, f.root, Edr_InsertPosition_LastChild, div, &dg) != 0) return;
    f.groups++;
    for (int i = 0; i < 33; i++) {
      Edr_Obj pg = nullptr;
      if (Edr_Primitive_group(doc, dg, Edr_InsertPosition_LastChild, p, &pg) != 0) return;
      // Classes go round in turn: d = 1, i = 20 gives 53 % 50 = 3, so ".c3". The 3,300 p groups
      // share them evenly, 66 to each class.
      Edr_getGroupData(pg)->styleName = classes[(d * 33 + i) % 50];
      f.groups++;
      for (int s = 0; s < 2; s++) {
        if (Edr_Primitive_group(doc, pg, Edr_InsertPosition_LastChild, span, nullptr) != 0) return;
        f.groups++;
      }
      Edr_Obj_releaseHandle(doc, pg);
    }
    Edr_Obj_releaseHandle(doc, dg);
  }
  Edr_StyleSheet *sheets[3];
  for (int o = 0; o < 3; o++)
    if (Edr_StyleSheet_create(engine, o, &sheets[o]) != 0 || Edr_StyleData_addStyleSheet(doc->styleData, sheets[o]) != 0)
      return;
  // 500 rules: 300 simple, 150 descendant, 50 child.
  int n = 0;
  // Example: i = 7 gives 7 % 4 = 3, so the key is ".c7" with specificity 10; 7 % 3 = 1 picks both
  // the property Orphans + 1 and sheet 1. Property and sheet use the same remainder, so among
  // these rules each of the three numbered properties comes from one origin only.
  for (int i = 0; i < 300; i++, n++) {
    int32_t key = i % 4 == 0 ? div : i % 4 == 1 ? p : i % 4 == 2 ? span : classes[i % 50];
    if (i % 10 == 9) key = em; // rules nothing matches
    Edr_StyleRule *r = rule({key}, i % 4 == 3 ? 10 : 1, Edr_StyleP_Orphans + i % 3, i);
    if (r == nullptr || Edr_StyleSheet_addRule(sheets[i % 3], &r) != 0) return;
  }
  // Odd i asks for a span below a div, which every span in the tree is, so 75 of these rules apply
  // to all spans. Even i asks for one of the even-numbered classes.
  for (int i = 0; i < 150; i++, n++) {
    Edr_StyleRule *r = rule({i % 2 ? div : classes[i % 50], span}, 11, Edr_StyleP_TextIndent, i);
    if (r == nullptr || Edr_StyleSheet_addRule(sheets[2], &r) != 0) return;
  }
  for (int i = 0; i < 50; i++, n++) {
    Edr_StyleRule *r = rule({classes[i], Edr_Selector_Child, span}, 11, Edr_StyleP_WordSpacing, i);
    if (r == nullptr || Edr_StyleSheet_addRule(sheets[2], &r) != 0) return;
  }
  // The groups are 1 root + 100 div + 3,300 p + 6,600 span = 10,001; the rules are 300 + 150 + 50.
  // Change a loop bound above and these totals must follow.
  f.ok = n == 500 && f.groups == 10001;
}

struct Run {
  double seconds;
  size_t bytes;
  long contexts;
  bool ok;
  bool emptyCache;
};

// Goes parent first, because a child's context is created from its parent's. Each context is put
// in held before the children are visited, so after a failure halfway the caller can still destroy
// all that were made.
bool walkGroup(Edr *doc, Edr_Obj g, Edr_Style_Context *parent, std::vector<Edr_Style_Context *> &held) {
  Edr_Style_Context *c = nullptr;
  if (Edr_Style_Context_create(doc, &c, parent, g) != 0) return false;
  held.push_back(c);
  for (Edr_Obj k = Edr_getFirstObjectInGroup(g); k != nullptr; k = Edr_getNextObjectInGroup(k))
    if (!walkGroup(doc, k, c, held)) return false;
  return true;
}

std::vector<Edr_Style_Context *> held;

void cascadeRun(void *data) {
  Run *r = (Run *)data;
  r->ok = false;
  Edr *doc = fixture.doc;
  // The sheets stay locked from before the cache is emptied until the contexts are destroyed. Both
  // the lock and the emptying come before the clock starts, so neither is timed.
  Edr_StyleSheets_lock(doc, nullptr);
  if (r->emptyCache) Edr_StyleData_destroyCache(doc->styleData);
  // The pointers left from the last run were destroyed there; they are only dropped here.
  // Reserving up front keeps the vector from growing inside the timed walk and adding to its cost.
  held.clear();
  held.reserve(fixture.groups);
  size_t base = Pal_Mem_Test_allocatedBytes();
  auto start = Clock::now();
  // Every context stays held until the walk ends, as a laid-out page would.
  bool ok = walkGroup(doc, fixture.root, nullptr, held);
  r->seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // Read while the contexts are still held; after the loop below the growth would no longer show
  // them.
  r->bytes = Pal_Mem_Test_allocatedBytes() - base;
  r->contexts = (long)held.size();
  for (Edr_Style_Context *c : held) Edr_Style_Context_destroy(c);
  Edr_StyleSheets_unlock(doc);
  r->ok = ok && r->contexts == fixture.groups;
}

// Counts the group itself plus everything below it, so the root's result can be checked against
// fixture.groups.
long plainVisit(Edr_Obj g) {
  long n = 1;
  for (Edr_Obj k = Edr_getFirstObjectInGroup(g); k != nullptr; k = Edr_getNextObjectInGroup(k))
  {
    benchmark::DoNotOptimize(Edr_getGroupData(k)->type); // read the group as the cascade does
    n += plainVisit(k);
  }
  return n;
}

void plainRun(void *data) {
  Run *r = (Run *)data;
  auto start = Clock::now();
  r->contexts = plainVisit(fixture.root);
  r->seconds = std::chrono::duration<double>(Clock::now() - start).count();
  r->bytes = 0;
  r->ok = r->contexts == fixture.groups;
}

void measure(benchmark::State &state, void (*fn)(void *), bool emptyCache) {
  if (engine == nullptr) {
    if (KeldaTest_startSoftThreads() != 0) {
      state.SkipWithError("soft threads could not start");
      return;
    }
    engine = KeldaTest_context();
    onSoftThread(build, nullptr);
  }
  if (!fixture.ok) {
    state.SkipWithError("the document could not be built");
    return;
  }
  Run r{};
  r.emptyCache = emptyCache;
  // For the cached walk this untimed run also fills the cache that the first timed run draws on.
  onSoftThread(fn, &r); // sorted rules, cache and heap warmed
  for (auto _ : state) {
    onSoftThread(fn, &r);
    if (!r.ok) {
      state.SkipWithError("the walk failed");
      return;
    }
    // Only the time taken inside fn is reported; starting the thread, locking and destroying
    // contexts are left out.
    state.SetIterationTime(r.seconds);
  }
  // The bytes are those of the last timed run. The plain walk creates no contexts and gets no such
  // counter.
  if (fn == cascadeRun) state.counters["bytes_per_context"] = (double)r.bytes / (double)r.contexts;
  state.SetItemsProcessed(state.iterations() * r.contexts);
}

void BM_CascadeFirstWalk(benchmark::State &state) { measure(state, cascadeRun, true); }
void BM_CascadeCachedWalk(benchmark::State &state) { measure(state, cascadeRun, false); }
void BM_PlainTreeWalk(benchmark::State &state) { measure(state, plainRun, false); }

BENCHMARK(BM_CascadeFirstWalk)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CascadeCachedWalk)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTreeWalk)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
