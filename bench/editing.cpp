// Editing a large document: select all and delete, and select all and
// copy, over 6,000 paragraphs of two lines each (about 300 pages), beside
// destroying the same paragraphs with the document model's own call (the
// floor); and the engine memory of a history of 10,000 typed characters with
// undo on (the history is unbounded by design). Counters: the ratio to the
// floor, and engine bytes held at the peak of each run.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>

#include "bench/bench_support.h"
#include "libraries/edr/edr_slot.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/editing/edr_changeset.h"
#include "libraries/editing/edr_sel_text.h"
#include "libraries/editing/edr_selection.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/event/shutdown.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/edr/style/edr_css_register.h"
#include "libraries/styles/css.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"

namespace {

// Times one editing operation at a time on a document built for that run alone. measure sends run
// to a soft thread for each iteration; run prepares the engine with setUp, builds the paragraphs,
// times the chosen Op, reads the memory held and frees the document. Time and bytes come back in a
// Run record. floorSeconds carries the floor's time over to the later benchmarks, so the floor has
// to run before the operations compared with it.
const int paragraphs = 6000;
const char16_t sentence[] = u"The quick brown fox jumps over the lazy dog while the cat watches it from a sunny "
                            u"window sill and the birds sing in the old apple tree by the garden gate.";

// Answers yes for every object, so no part of the document refuses an edit.
int editable(Edr *, Edr_Obj, int *ok, void *) {
  *ok = 1;
  return 0;
}

// Appends a group as the last child, with an inline style when css is given. The text is widened
// one char at a time into 32 units, so css must be plain ASCII of at most 32 characters;
// "display:inline" takes 14. Null means that the group was not made.
Edr_Obj group(Edr *doc, Edr_Obj parent, const char *css) {
  Edr_Obj g = nullptr;
  if (Edr_Primitive_group(doc, parent, Edr_InsertPosition_LastChild, 0, &g) != 0) return nullptr;
  if (css != nullptr) {
    uint16_t wide[32];
    size_t n = strlen(css);
    for (size_t i = 0; i < n; i++) wide[i] = (uint16_t)css[i];
    Edr_StyleRule *rule = nullptr;
    if (Edr_StyleRule_create(&rule) == 0) {
      css_parseline(engine, wide, (long)n, rule);
      Edr_Obj_setGroupInlineStyleRule(doc, g, rule);
    }
  }
  return g;
}

Edr_Obj text(Edr *doc, Edr_Obj parent, const char16_t *s, int n) {
  Edr_Obj t = nullptr;
  Edr_Primitive_text(doc, parent, Edr_InsertPosition_LastChild, &t, (const uint16_t *)s, n);
  return t;
}

// The document with the handles the operations need: first and lastMark are the ends of the
// selection, and blocks lists the paragraphs for the floor to destroy.
struct Doc {
  Edr *doc = nullptr;
  Edr_Obj root = nullptr, section = nullptr, first = nullptr, lastMark = nullptr;
  Edr_Obj blocks[paragraphs] = {};
};

// The engine pieces the editing needs: the document engine, an event queue
// for the edited flag's notices, CSS and the history property.
bool setUp(bool history) {
  if (Edr_slot(engine)->cde == nullptr && Kelda_Start_subset(engine, Kelda_StartSubset_DocumentEngine, nullptr) != 0) {
    fprintf(stderr, "no document engine\n");
    return false;
  }
  // A static, so the callbacks are set up once per process and the outcome holds for later runs.
  static bool shutdownReady = ShutdownCallbacks_initialise(engine) == 0;
  if (!shutdownReady) return false;
  // The queue outlives a run, so it is created only when there is none.
  int e = engine->events == nullptr ? Event_initialiseWithOptions(engine, &engine->events, Event_Flag_Polled) : 0;
  if (e != 0) {
    fprintf(stderr, "no events: %d\n", e);
    return false;
  }
  if (Css_initialise(engine) != 0) {
    fprintf(stderr, "no css\n");
    return false;
  }
  if (engine->properties == nullptr) engine->properties = Pal_Properties_initialise(engine, (const uint16_t *)u"Bench");
  if (engine->properties == nullptr) {
    fprintf(stderr, "no properties\n");
    return false;
  }
  // The property lasts from run to run, so it is written each time: a copy that follows a delete
  // has to turn the history off again. It is set before build creates the document.
  Pal_Properties_setInt(engine, engine->properties, "EdrChangesetSupport", history ? 1 : 0, 0);
  return true;
}

// Each paragraph is a block group with two inline groups, one for the sentence and one for the
// U+2029 paragraph mark, all under one section. A count below 6,000 leaves the rest of blocks
// null.
bool build(Doc *d, int count) {
  if (Edr_create(engine, &d->doc, &d->root) != 0) return false;
  Edr_StyleSheet *sheet = nullptr;
  if (Edr_StyleSheet_create(engine, Edr_StyleSheet_Author, &sheet) != 0) return false;
  if (Edr_StyleData_addStyleSheet(d->doc->styleData, sheet) != 0) return false;
  Edr_DocumentEditCallbacks hooks = {};
  hooks.editable = 1;
  hooks.isObjEditable = editable;
  Edr_setDocumentEditCallback(d->doc, &hooks);
  d->section = group(d->doc, d->root, nullptr);
  // Less one for the terminating zero, which is not part of the text.
  int n = (int)(sizeof sentence / sizeof sentence[0]) - 1;
  for (int i = 0; i < count; i++) {
    Edr_Obj block = group(d->doc, d->section, "display:block");
    if (block == nullptr) return false;
    d->blocks[i] = block;
    Edr_Obj t = text(d->doc, group(d->doc, block, "display:inline"), sentence, n);
    // Overwritten on each pass, so it ends as the last paragraph's mark, while first keeps the
    // value from the first pass.
    d->lastMark = text(d->doc, group(d->doc, block, "display:inline"), u"\u2029", 1);
    if (d->first == nullptr) d->first = t;
  }
  return d->lastMark != nullptr;
}

void drop(Doc *d) {
  Edr_Obj_releaseHandle(d->doc, d->root);
  Edr_destroy(d->doc);
  d->doc = nullptr;
}

bool selectAll(Doc *d) {
  Edr_Sel *sel = nullptr;
  if (Edr_Sel_Internal_createRangeSelection(d->doc, d->first, 0, d->lastMark, 0, &sel) != 0) return false;
  if (Edr_Sel_set(d->doc, sel) != 0) {
    // The document did not accept the selection, so it is freed here; after a successful set it is
    // left alone.
    Edr_Sel_destroy(d->doc, sel);
    return false;
  }
  return true;
}

void purge(Edr *doc) {
  Edr_Obj list = nullptr;
  if (Edr_getPurgeableObjects(doc, &list) == 0) Edr_destroyObjectList(doc, list);
}

enum Op { Delete, Copy, Floor, History };

struct Run {
  Op op;
  double seconds;
  size_t peak; // engine bytes held at the end of the operation
  bool ok;
};

void run(void *data) {
  Run *r = (Run *)data;
  r->ok = false;
  if (!setUp(r->op == Delete || r->op == History)) {
    fprintf(stderr, "set-up failed\n");
    return;
  }
  // Read after setUp, so the queue, CSS and properties do not count towards the document's peak.
  size_t base = Pal_Mem_Test_allocatedBytes();
  // Kept on the heap because blocks alone takes 48,000 bytes with 8-byte handles, a lot for a
  // thread's stack.
  Doc *d = new Doc;
  // The history types into a single paragraph; the other operations need the full size.
  if (!build(d, r->op == History ? 1 : paragraphs)) {
    fprintf(stderr, "build failed\n");
    delete d;
    return;
  }
  double start = threadSeconds();
  bool ok = true;
  if (r->op == Delete) {
    // Replacing the selection with an empty string is the delete.
    ok = selectAll(d) && Edr_Sel_setText(d->doc, (const uint16_t *)u"") == 0;
  } else if (r->op == Copy) {
    Edr *snippet = nullptr;
    ok = selectAll(d) && Edr_Sel_copySelection(d->doc, &snippet, 0) == 0;
    // Read while the snippet still exists, since the copy is what makes the peak; the general
    // reading further down leaves Copy out so as not to overwrite it.
    r->peak = Pal_Mem_Test_allocatedBytes() - base;
    Edr_destroy(snippet);
  } else if (r->op == Floor) {
    for (int i = 0; i < paragraphs && ok; i++) {
      Edr_Object_claimReference(d->doc, d->blocks[i]);
      ok = Edr_Obj_destroy(d->doc, d->blocks[i]) == 0;
    }
  } else {
    Edr_Sel *sel = nullptr;
    ok = Edr_Sel_Internal_createCaretSelection(d->doc, d->first, 0, 0, &sel) == 0 && Edr_Sel_set(d->doc, sel) == 0;
    // The purge runs at i = 255, 511 and so on up to 9,983, which is 39 times, with 16 characters
    // typed after the last one.
    for (int i = 0; i < 10000 && ok; i++) {
      ok = Edr_Sel_setText(d->doc, (const uint16_t *)u"x") == 0;
      // Replaced text buffers wait for the manager's purge, run here as
      // it would between passes.
      if (i % 256 == 255) purge(d->doc);
    }
    // Requires one change set per typed character; if any were merged or dropped the run would
    // fail.
    ok = ok && Edr_ChangeSet_getNumberOfChangeSets(d->doc) == 10000;
  }
  // The time covers the selection and the edit, and for Copy also freeing the snippet; building
  // and dropping the document stay outside.
  r->seconds = threadSeconds() - start;
  if (r->op != Copy) r->peak = Pal_Mem_Test_allocatedBytes() - base;
  drop(d);
  delete d;
  // Lets the notices queued by the edits drain before the next run starts its clock.
  Event_waitQueueEmpty(engine->events);
  r->ok = ok;
}

// Zero until the floor has run; if a filter leaves the floor out, no ratio is reported.
double floorSeconds = 0;

void measure(benchmark::State &state, Op op) {
  if (!engineUp()) {
    state.SkipWithError("soft threads could not start");
    return;
  }
  // Overwritten by each iteration, so the counters and floorSeconds come from the last one, not
  // from a mean.
  Run r{op, 0, 0, false};
  for (auto _ : state) {
    onSoftThread(run, &r);
    if (!r.ok) {
      state.SkipWithError("the edit failed");
      return;
    }
    state.SetIterationTime(r.seconds);
  }
  if (op == Floor) floorSeconds = r.seconds;
  // History works on a one-paragraph document, so a ratio to the floor would mean nothing there.
  // Otherwise 0.05 s against a floor of 0.02 s gives 2.5.
  if (op != Floor && op != History && floorSeconds > 0) state.counters["ratio_to_floor"] = r.seconds / floorSeconds;
  state.counters["peak_MiB"] = (double)r.peak / (1 << 20);
}

void BM_DestroyParagraphs_Floor(benchmark::State &state) { measure(state, Floor); }
void BM_SelectAllDelete(benchmark::State &state) { measure(state, Delete); }
void BM_SelectAllCopy(benchmark::State &state) { measure(state, Copy); }
void BM_History10000Steps(benchmark::State &state) { measure(state, History); }

// Registered first because benchmarks run in the order of registration and the next two divide by
// its result.
BENCHMARK(BM_DestroyParagraphs_Floor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SelectAllDelete)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SelectAllCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_History10000Steps)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
