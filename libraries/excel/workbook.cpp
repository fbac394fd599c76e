/*
 * Keeps the in-memory workbook: a linked list of sheets plus growable arrays of shared strings,
 * XFs, format codes and external sheets. Strings and XFs are handed out as array positions, so a
 * released string keeps its place, and two hash indexes over those positions speed up the search
 * for equal entries. An indexed entry may change only after it is removed under its old hash and
 * before it is placed again, or once its index is dropped. Once attached to a document's root, the
 * workbook is destroyed through a private-data callback. Sheets are reference counted, so one that
 * was deleted can be put back.
 */
#include "libraries/excel/workbook.h"

#include <string.h>

#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/excel/compact_table.h"
#include "libraries/excel/formula_list.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/drawing/escher.h"
#include "libraries/strings/containers/arraylist.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/strings/text/ustring_number.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"

/* ---- index hashes ----
 * Open addressing over the list positions: every position sits in the slot
 * chain of its current content's hash, so a lookup sees every equal entry
 * and keeps the smallest position, which is the first match of a scan in
 * list order. */

struct CompactTable_IndexHash {
  int32_t *slots;   // -1 empty, -2 removed, else a list position
  uint32_t *hashes; // the hash of each slot's position (in the slots' block)
  // Zero until the first successful hashReserve, then a power of two of at least 64, because the
  // probing code wraps with capacity - 1 as a bit mask.
  uint32_t capacity;
  uint32_t used; // live and removed slots
};

namespace {

// A probe stops at SlotEmpty but walks on past SlotRemoved. Marking a removed entry as empty would
// cut off the entries placed behind it in the same chain.
enum { SlotEmpty = -1, SlotRemoved = -2 };

// Recomputes the hash of a list entry from its present content, which lets hashReserve rebuild a
// table from the list alone.
typedef uint32_t (*HashOfFn)(const CompactTable_Workbook *wb, int32_t index);

// One xor and multiply per byte, as in FNV-1a. The result of one call is the seed of the next, so
// the order in which fields are fed in is part of the hash.
uint32_t mixBytes(uint32_t h, const void *bytes, size_t n) {
  const uint8_t *p = (const uint8_t *)bytes;
  for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 16777619u;
  return h;
}

uint32_t mixText(uint32_t h, const uint16_t *s) {
  // A null text mixes in one byte while an empty text leaves h as it is, which keeps the two apart
  // just as textEqual does.
  if (s == nullptr) return mixBytes(h, "\xff", 1);
  for (; *s != 0; s++) h = mixBytes(h, s, 2);
  return h;
}

// Needs a slot that holds no live position, or the probe would never end, so callers reserve room
// or remove an entry first. It doesn't look for an earlier copy of the index: placing a position
// twice would leave a stale slot behind after one removal.
void hashPlace(CompactTable_IndexHash *h, uint32_t hash, int32_t index) {
  uint32_t mask = h->capacity - 1;
  uint32_t i = hash & mask;
  while (h->slots[i] >= 0) i = (i + 1) & mask;
  // A reused removed slot is already in the count, so only a fresh slot raises it.
  if (h->slots[i] == SlotEmpty) h->used++;
  h->slots[i] = index;
  h->hashes[i] = hash;
}

// Makes room for one more position; 1 out of memory.
int hashReserve(CompactTable_Workbook *wb, CompactTable_IndexHash **slot, int32_t live, HashOfFn hashOf) {
  CompactTable_IndexHash *h = *slot;
  if (h == nullptr) {
    h = (CompactTable_IndexHash *)Pal_Mem_calloc(1, sizeof(CompactTable_IndexHash));
    if (h == nullptr) return 1;
    *slot = h;
  }
  // Keeps used slots, removed ones included, below three quarters of the table, so that chains
  // stay short and end at an empty slot. With 64 slots, used 46 still passes (188 < 192), while
  // used 47 forces a rebuild.
  if (h->capacity != 0 && (uint64_t)(h->used + 1) * 4 < (uint64_t)h->capacity * 3) return 0;
  // The new size follows the live count, not the old capacity, so a table full of removed slots
  // may be rebuilt at the same size or smaller. For example, 30 live entries get 64 slots and 31
  // get 128.
  uint32_t capacity = 64;
  while ((uint64_t)(live + 1) * 2 >= capacity) capacity *= 2;
  // Slots and hashes share one block, slots first, so a single free releases both.
  auto *slots = (int32_t *)Pal_Mem_malloc(capacity * (sizeof(int32_t) + sizeof(uint32_t)));
  if (slots == nullptr) return 1;
  // Bytes of 0xFF make each int32_t -1, which is SlotEmpty. The hashes stay unset, as they are
  // read only for slots that hold a position.
  memset(slots, 0xFF, capacity * sizeof(int32_t));
  // The old block goes only after the new one is there, so running out of memory leaves the
  // previous table intact.
  Pal_Mem_free(h->slots);
  h->slots = slots;
  h->hashes = (uint32_t *)(slots + capacity);
  h->capacity = capacity;
  h->used = 0;
  // Indexes the whole list from its current content. This is also how an index is first built for
  // entries that were stored without one.
  for (int32_t i = 0; i < live; i++) hashPlace(h, hashOf(wb, i), i);
  return 0;
}

// The hash must be the one the position was placed under, so callers compute it before they alter
// the entry. A position that isn't found on that chain is ignored.
void hashRemove(CompactTable_IndexHash *h, uint32_t hash, int32_t index) {
  if (h == nullptr || h->capacity == 0) return;
  uint32_t mask = h->capacity - 1;
  // The count n ends the walk after one full round, should the table hold no empty slot.
  for (uint32_t i = hash & mask, n = 0; n < h->capacity && h->slots[i] != SlotEmpty; i = (i + 1) & mask, n++) {
    if (h->slots[i] == index) {
      h->slots[i] = SlotRemoved;
      return;
    }
  }
}

// Walks the chain to its end instead of stopping at the first hit, since slot order says nothing
// about list order: a low position may sit behind a higher one after slots were reused. Returns -1
// if nothing is equal or there is no table yet.
template <typename Equal>
int32_t hashFindFirst(const CompactTable_IndexHash *h, uint32_t hash, Equal equal) {
  if (h == nullptr || h->capacity == 0) return -1;
  int32_t best = -1;
  uint32_t mask = h->capacity - 1;
  for (uint32_t i = hash & mask, n = 0; n < h->capacity && h->slots[i] != SlotEmpty; i = (i + 1) & mask, n++) {
    // Positions of other hashes along the chain are passed without a look.
    int32_t at = h->slots[i];
    // The cheap tests come first: equal runs only for a live position with the same full hash that
    // would also improve on the best one so far.
    if (at >= 0 && h->hashes[i] == hash && (best < 0 || at < best) && equal(at)) best = at;
  }
  return best;
}

// Clears the caller's pointer as well, so that a later hashReserve sees no index and builds a new
// one.
void hashDestroy(CompactTable_IndexHash **h) {
  if (*h == nullptr) return;
  Pal_Mem_free((*h)->slots);
  Pal_Mem_free(*h);
  *h = nullptr;
}

/* ---- shared-string and XF keys ---- */

uint32_t stringHash(const CompactTable_SharedString *s) {
  // Covers the fields that stringEqual compares and leaves out the reference count, which changes
  // while an entry is indexed. A field hashed here but not compared there would make equal strings
  // miss each other.
  uint32_t h = 2166136261u;
  h = mixBytes(h, &s->runCount, sizeof s->runCount);
  h = mixBytes(h, &s->extra, sizeof s->extra);
  h = mixBytes(h, &s->phonetic, sizeof s->phonetic);
  // Runs are hashed as raw bytes because stringEqual compares them with memcmp, so the two agree
  // on what counts as the same.
  if (s->runCount != 0 && s->runs != nullptr) h = mixBytes(h, s->runs, s->runCount * sizeof(CompactTable_Run));
  return mixText(h, s->text);
}

uint32_t stringHashAt(const CompactTable_Workbook *wb, int32_t i) { return stringHash(&wb->sharedStrings[i]); }

// Two null texts are equal, but a null text differs from an empty one.
int textEqual(const uint16_t *a, const uint16_t *b) {
  if (a == nullptr || b == nullptr) return a == b;
  return ustrcmp(a, b) == 0;
}

int stringEqual(const CompactTable_SharedString *a, const CompactTable_SharedString *b) {
  if (a->runCount != b->runCount || a->extra != b->extra || a->phonetic != b->phonetic) return 0;
  if (a->runCount != 0) {
    // With the same run count on both sides, one may still lack its array. That makes them
    // different, and it keeps memcmp from getting a single null pointer.
    if ((a->runs == nullptr) != (b->runs == nullptr)) return 0;
    if (a->runs != nullptr && memcmp(a->runs, b->runs, a->runCount * sizeof(CompactTable_Run)) != 0) return 0;
  }
  return textEqual(a->text, b->text);
}

// May hash only what both XF lookups compare. Leaving a compared field out, as with styleXf,
// systemFore and systemBack, costs some extra comparisons but never loses a match.
uint32_t xfHash(const CompactTable_XF *x) {
  uint32_t h = 2166136261u;
  h = mixBytes(h, &x->font, sizeof x->font);
  // The font reference and the own format code stay out of the hash: the
  // cell-format lookup ignores them, the workbook lookup compares them after.
  h = mixBytes(h, &x->ifmt, sizeof x->ifmt);
  h = mixBytes(h, &x->parent, sizeof x->parent);
  h = mixBytes(h, &x->editFlags, sizeof x->editFlags);
  h = mixBytes(h, &x->style, sizeof x->style);
  h = mixBytes(h, &x->grbit2, sizeof x->grbit2);
  h = mixBytes(h, &x->cIndent, sizeof x->cIndent);
  h = mixBytes(h, &x->order, sizeof x->order);
  h = mixBytes(h, &x->fls, sizeof x->fls);
  h = mixBytes(h, &x->icvFore, 1);
  h = mixBytes(h, &x->icvBack, 1);
  // The own colour bytes count only when the index says they are in use. CompactTable_XF_isEqual
  // ignores them otherwise, so hashing leftover bytes would give equal XFs different hashes.
  if (x->icvFore == CompactTable_OwnColour) h = mixBytes(h, x->rgbFore, 4);
  if (x->icvBack == CompactTable_OwnColour) h = mixBytes(h, x->rgbBack, 4);
  h = mixBytes(h, x->borderIndex, 6);
  for (int i = 0; i < 6; i++)
    if (x->borderIndex[i] == CompactTable_OwnColour) h = mixBytes(h, x->borderColour[i], 4);
  return mixBytes(h, x->borderStyle, sizeof x->borderStyle);
}

uint32_t xfHashAt(const CompactTable_Workbook *wb, int32_t i) { return xfHash(&wb->xfs[i]); }

// Frees what the entry owns, not the entry itself, which may be a caller's variable or an element
// of the shared-string array.
void freeSharedString(CompactTable_SharedString *s) {
  Pal_Mem_free(s->text);
  Pal_Mem_free(s->runs);
  s->text = nullptr;
  s->runs = nullptr;
  s->runCount = 0;
}

void freeSharedStrings(CompactTable_SharedString *entries, int32_t count) {
  if (entries == nullptr) return;
  for (int32_t i = 0; i < count; i++) freeSharedString(&entries[i]);
  Pal_Mem_free(entries);
}

// Grows *array (element size bytes) geometrically so that need elements fit.
int growArray(void **array, int32_t *capacity, int32_t need, size_t size) {
  // Capacity starts at 4 and doubles, so with 4 elements a need of 5 gives 8. On failure the array
  // and its capacity stay as they were, and the added elements are not initialised.
  if (need <= *capacity) return 0;
  int64_t cap = *capacity < 4 ? 4 : *capacity;
  while (cap < need) cap *= 2;
  // Doubling can pass what int32_t holds, in which case exactly the needed size is used.
  if (cap > 0x7FFFFFFF) cap = need;
  void *p = Pal_Mem_realloc(*array, (size_t)cap * size);
  if (p == nullptr) return 1;
  *array = p;
  *capacity = (int32_t)cap;
  return 0;
}

// Element callback of the dxf lists: frees the four blocks the record owns and leaves the record's
// own memory to the list.
void destroyDxf(void *element) {
  auto *d = (CompactTable_Dxf *)element;
  Pal_Mem_free(d->borders);
  Pal_Mem_free(d->borderDetail);
  Pal_Mem_free(d->font);
  Pal_Mem_free(d->fill);
}

// Besides freeing the workbook, the address of this function serves as a type tag: the retrieve
// functions accept private data only if it was registered with this callback.
void destroyFromDocument(void *data, Edr_Obj, uint32_t) {
  CompactTable_Workbook_destroy((CompactTable_Workbook *)data);
}

// Takes over the reference the record was created with. The record must not be in a list already,
// since its next link is overwritten.
void appendSheet(CompactTable_Workbook *wb, CompactTable_Worksheet *record) {
  CompactTable_Worksheet **at = &wb->sheets;
  while (*at != nullptr) at = &(*at)->next;
  record->next = nullptr;
  *at = record;
}

// The link that points at position p (the head for 0), or null past the end.
CompactTable_Worksheet **linkAt(CompactTable_Workbook *wb, int position) {
  // With three sheets, position 3 yields the null link at the tail, where a sheet can be appended,
  // and position 4 yields null. Callers that need an existing sheet must therefore also test what
  // the link holds.
  if (position < 0) return nullptr;
  CompactTable_Worksheet **at = &wb->sheets;
  for (int i = 0; i < position; i++) {
    if (*at == nullptr) return nullptr;
    at = &(*at)->next;
  }
  return at;
}

} // namespace

/* ---- creation, attachment, destruction ---- */

int CompactTable_Workbook_create(int large, CompactTable_Workbook **workbook) {
  if (workbook == nullptr) return 16;
  // A workbook that is already there is kept and counts as success, so the caller has to set the
  // pointer to null before the first call.
  if (*workbook != nullptr) return 0;
  auto *wb = (CompactTable_Workbook *)Pal_Mem_calloc(1, sizeof(CompactTable_Workbook));
  if (wb == nullptr) return 1;
  // Last row and column are zero-based: a large workbook has 1,048,576 rows and 16,384 columns, a
  // small one 65,536 and 256.
  wb->lastRow = large ? 0xFFFFF : 0xFFFF;
  wb->lastColumn = large ? 0x3FFF : 255;
  wb->defaultXf = large ? 0 : 15;
  wb->formatLimit = large ? 0xFFFF : 1024;
  wb->textLimit = large ? 0x8000 : 255;
  memset(wb->palette, 0xFF, sizeof wb->palette);
  *workbook = wb;
  return 0;
}

char *CompactTable_Workbook_dump(void *) { return Ustring_strdup("CompactTable_Workbook"); }

// Hands the workbook to the document's root together with the callback that destroys it. After
// success the caller must not destroy it as well.
int CompactTable_Workbook_addToEdr(CompactTable_Workbook *workbook, Edr *doc) {
  if (workbook == nullptr || doc == nullptr) return 16;
  Edr_Obj root = nullptr;
  int err = Edr_getRoot(doc, &root);
  if (err != 0) return err;
  err = Edr_Obj_setPrivData(doc, root, workbook, nullptr, CompactTable_Workbook_dump, destroyFromDocument);
  // The root handle is given back whether or not setting the data worked.
  Edr_Obj_releaseHandle(doc, root);
  return err;
}

CompactTable_Workbook *CompactTable_Workbook_retrieveFromEdr(Edr *doc) {
  if (doc == nullptr) return nullptr;
  Edr_Obj root = nullptr;
  int err = Edr_getRoot(doc, &root);
  if (err != 0 || root == nullptr) {
    Error_signalOomIfOom(err);
    return nullptr;
  }
  Edr_PrivData_DestroyFn destroy = nullptr;
  void *data = nullptr;
  // Other private data may hang on the root, so the callback is checked before the pointer is
  // taken for a workbook. If it differs, data stays null and so does the result.
  Edr_Obj_getPrivDataCallbacks(doc, root, nullptr, nullptr, &destroy);
  if (destroy == destroyFromDocument) Edr_Obj_getPrivData(doc, root, &data);
  Edr_Obj_releaseHandle(doc, root);
  return (CompactTable_Workbook *)data;
}

// Makes the same callback check through the internal calls. The root comes without a handle here,
// so there is none to release.
CompactTable_Workbook *CompactTable_Workbook_retrieveFromEdrLocked(Edr *doc) {
  Edr_Obj root = doc != nullptr ? Edr_getRootGroup(doc) : nullptr;
  if (root == nullptr) return nullptr;
  Edr_PrivData_DestroyFn destroy = nullptr;
  void *data = nullptr;
  Edr_Internal_Obj_getPrivDataCallbacks(doc, root, nullptr, nullptr, &destroy);
  if (destroy == destroyFromDocument) Edr_Internal_Obj_getPrivData(doc, root, &data);
  return (CompactTable_Workbook *)data;
}

void CompactTable_Workbook_destroy(CompactTable_Workbook *wb) {
  if (wb == nullptr) return;
  CompactTable_Worksheet *s = wb->sheets;
  wb->sheets = nullptr;
  while (s != nullptr) {
    // Read before the destroy call, which may free s.
    CompactTable_Worksheet *next = s->next;
    // A table outlives the workbook only as an orphan: it must not unlink
    // itself from freed memory later.
    if (s->kind == CompactTable_SheetKind_Worksheet && s->content != nullptr &&
        ((CompactTable *)s->content)->workbook == wb)
      ((CompactTable *)s->content)->workbook = nullptr;
    // A sheet on which someone else holds a reference survives the next call, so it must not keep
    // a link to a sibling that is about to be freed.
    s->next = nullptr;
    CompactTable_Worksheet_destroy(s);
    s = next;
  }
  freeSharedStrings(wb->sharedStrings, wb->sharedStringCount);
  // The workbook owns its font rules, and likewise the cell rules further down, so each rule is
  // destroyed before the array that lists them.
  for (int i = 0; i < wb->fontRuleCount; i++) Edr_StyleRule_destroy(wb->fontRules[i]);
  Pal_Mem_free(wb->fontRules);
  Pal_Mem_free(wb->builtInStyles);
  // Each XF has its own copy of the format code, separate from the strings in wb->formats, so both
  // sets are freed.
  for (int i = 0; i < wb->xfCount; i++) Pal_Mem_free(wb->xfs[i].pfmt);
  Pal_Mem_free(wb->xfs);
  for (int i = 0; i < wb->formatCount; i++) Pal_Mem_free(wb->formats[i]);
  Pal_Mem_free(wb->formats);
  ArrayListStruct_destroy(&wb->dxfs[0]);
  ArrayListStruct_destroy(&wb->dxfs[1]);
  if (wb->cellRules != nullptr) {
    for (int i = 0; i < wb->cellRules->count; i++) Edr_StyleRule_destroy(wb->cellRules->rules[i]);
    Pal_Mem_free(wb->cellRules->rules);
    Pal_Mem_free(wb->cellRules);
  }
  for (CompactTable_SupportingWorkbook *b = wb->supportingWorkbooks; b != nullptr;) {
    CompactTable_SupportingWorkbook *next = b->next;
    for (int i = 0; i < b->nameCount; i++) Pal_Mem_free(b->names[i]);
    Pal_Mem_free(b->names);
    Pal_Mem_free(b->file);
    Pal_Mem_free(b);
    b = next;
  }
  Pal_Mem_free(wb->externalSheets);
  if (wb->keptStyles != nullptr) {
    Pal_Mem_free(wb->keptStyles->fonts);
    Pal_Mem_free(wb->keptStyles->fills);
    Pal_Mem_free(wb->keptStyles->borders);
    Pal_Mem_free(wb->keptStyles);
  }
  for (CompactTable_DeletedString *d = wb->deletedStrings; d != nullptr;) {
    CompactTable_DeletedString *next = d->next;
    Pal_Mem_free(d->text);
    Pal_Mem_free(d);
    d = next;
  }
  Url_destroy(wb->source);
  CompactTable_Record_destroyAll(&wb->keptFirst, &wb->keptLast);
  hashDestroy(&wb->stringIndex);
  hashDestroy(&wb->xfIndex);
  Pal_Mem_free(wb);
}

/* ---- sheets ---- */

CompactTable_Worksheet *CompactTable_Worksheet_create(int kind, void *content, const uint16_t *name) {
  // A bad kind and a lack of memory both give null here. CompactTable_Workbook_addGenericSheet
  // checks the kind beforehand so that it can return different codes for them.
  if (kind < 0 || kind > CompactTable_SheetKind_Macro) return nullptr;
  auto *r = (CompactTable_Worksheet *)Pal_Mem_calloc(1, sizeof(CompactTable_Worksheet));
  if (r == nullptr) return nullptr;
  // The name is copied, so the caller keeps its own string.
  if (name != nullptr && (r->name = ustrdup(name)) == nullptr) {
    Pal_Mem_free(r);
    return nullptr;
  }
  r->visibility = CompactTable_Visible;
  // This first reference belongs to the creator and passes to the workbook when the sheet is
  // appended.
  r->references = 1;
  r->kind = kind;
  // A chart sheet drops the content pointer it was given.
  if (kind != CompactTable_SheetKind_Chart) r->content = content;
  return r;
}

// Appends at the end of the list. The workbook holds the only reference, and *out is a borrowed
// pointer.
int CompactTable_Workbook_addGenericSheet(int kind, CompactTable_Workbook *workbook, void *content,
                                          const uint16_t *name, CompactTable_Worksheet **out) {
  if (out != nullptr) *out = nullptr;
  if (workbook == nullptr) return 16;
  if (kind < 0 || kind > CompactTable_SheetKind_Macro) return 8;
  CompactTable_Worksheet *r = CompactTable_Worksheet_create(kind, content, name);
  if (r == nullptr) return 1;
  appendSheet(workbook, r);
  if (out != nullptr) *out = r;
  return 0;
}

// The table stays the caller's: destroying the sheet doesn't free it. Its back pointer is set only
// once the sheet is in the list, so a failed call leaves the table unchanged.
int CompactTable_Workbook_addTable(CompactTable_Workbook *workbook, CompactTable *table,
                                   const uint16_t *name, CompactTable_Worksheet **out) {
  if (out != nullptr) *out = nullptr;
  if (workbook == nullptr || table == nullptr) return 16;
  int err = CompactTable_Workbook_addGenericSheet(CompactTable_SheetKind_Worksheet, workbook, table, name, out);
  if (err == 0) table->workbook = workbook;
  return err;
}

int CompactTable_Workbook_addChart(CompactTable_Workbook *workbook, const uint16_t *name,
                                   CompactTable_Worksheet **out) {
  if (out != nullptr) *out = nullptr;
  if (workbook == nullptr) return 8;
  return CompactTable_Workbook_addGenericSheet(CompactTable_SheetKind_Chart, workbook, nullptr, name, out);
}

int CompactTable_Workbook_addWorksheetByIndex(CompactTable_Workbook *workbook,
                                              CompactTable_Worksheet *record, int position) {
  if (workbook == nullptr || record == nullptr) return 16;
  // A position equal to the number of sheets is valid and appends.
  CompactTable_Worksheet **at = linkAt(workbook, position);
  if (at == nullptr) return 19;
  record->next = *at;
  *at = record;
  // The list takes its own reference and the caller keeps the one it had. A sheet fetched with
  // getWorksheetRefByIndex, deleted and inserted again goes through counts 1, 2, 1, 2.
  record->references++;
  // Runs once the record is linked, so the renumbering sees the list in its new state.
  CompactTable_Workbook_renumberSheets(workbook, CompactTable_SheetInserted, position, 0);
  return 0;
}

int CompactTable_Workbook_moveWorksheet(CompactTable_Workbook *workbook, int from, int to) {
  if (workbook == nullptr) return 16;
  CompactTable_Worksheet **at = linkAt(workbook, from);
  if (at == nullptr || *at == nullptr) return 19;
  CompactTable_Worksheet *moved = *at;
  *at = moved->next;
  // The target is looked up after the sheet was taken out, so to is its final position. Moving 0
  // to 2 in A B C D looks up position 2 in B C D and gives B C A D.
  CompactTable_Worksheet **target = linkAt(workbook, to);
  if (target == nullptr) {
    // Put it back where it was.
    moved->next = *at;
    *at = moved;
    return 19;
  }
  moved->next = *target;
  *target = moved;
  // Reached only when the move succeeded. A bad target returns earlier, with the list and the
  // references unchanged.
  CompactTable_Workbook_renumberSheets(workbook, CompactTable_SheetsMoved, from, to);
  return 0;
}

int CompactTable_Workbook_deleteWorksheet(CompactTable_Workbook *workbook, int position) {
  if (workbook == nullptr) return 16;
  CompactTable_Worksheet **at = linkAt(workbook, position);
  if (at == nullptr || *at == nullptr) return 19;
  // The sheet's own references too, while it is in the list: undo may
  // bring it back.
  CompactTable_Workbook_renumberSheets(workbook, CompactTable_SheetDeleted, position, 0);
  CompactTable_Worksheet *r = *at;
  *at = r->next;
  r->next = nullptr;
  // Drops the list's reference only; a sheet that an undo step holds lives on.
  CompactTable_Worksheet_destroy(r);
  return 0;
}

CompactTable_Worksheet *CompactTable_Workbook_getWorksheetByIndex(CompactTable_Workbook *workbook,
                                                                  int position) {
  if (workbook == nullptr) return nullptr;
  CompactTable_Worksheet **at = linkAt(workbook, position);
  // One past the last sheet has a valid link that holds null, so this too returns null.
  return at != nullptr ? *at : nullptr;
}

// The caller owns the added reference and gives it back through CompactTable_Worksheet_destroy.
CompactTable_Worksheet *CompactTable_Workbook_getWorksheetRefByIndex(CompactTable_Workbook *workbook,
                                                                     int position) {
  CompactTable_Worksheet *r = CompactTable_Workbook_getWorksheetByIndex(workbook, position);
  if (r != nullptr) r->references++;
  return r;
}

// Null for a chart, module or macro sheet too, so callers may treat content as a table.
CompactTable_Worksheet *CompactTable_Workbook_getTableWorksheetByIndex(CompactTable_Workbook *workbook,
                                                                       int position) {
  CompactTable_Worksheet *r = CompactTable_Workbook_getWorksheetByIndex(workbook, position);
  return r != nullptr && r->kind == CompactTable_SheetKind_Worksheet ? r : nullptr;
}

CompactTable_Worksheet *CompactTable_Workbook_getTableWorksheetByPtr(CompactTable_Workbook *workbook,
                                                                     const CompactTable *table) {
  if (workbook == nullptr) return nullptr;
  for (CompactTable_Worksheet *r = workbook->sheets; r != nullptr; r = r->next)
    if (r->kind == CompactTable_SheetKind_Worksheet && r->content == table) return r;
  return nullptr;
}

// The first sheet in list order with an equal name wins, and sheets without a name are passed
// over.
CompactTable_Worksheet *CompactTable_Workbook_getWorksheetByName(CompactTable_Workbook *workbook,
                                                                 const uint16_t *name) {
  if (workbook == nullptr || name == nullptr) return nullptr;
  for (CompactTable_Worksheet *r = workbook->sheets; r != nullptr; r = r->next)
    if (r->name != nullptr && ustrcmp(r->name, name) == 0) return r;
  return nullptr;
}

// The index counts worksheets and charts only, so it can be lower than the list position. In the
// order worksheet, module, chart, the chart is at position 2 but gets index 1.
int CompactTable_Workbook_getWorksheetIndex(CompactTable_Workbook *workbook,
                                            const CompactTable_Worksheet *record, uint16_t *index) {
  if (workbook == nullptr || record == nullptr || index == nullptr) return 16;
  *index = 0;
  // These kinds are not numbered, so they have no index to return.
  if (record->kind == CompactTable_SheetKind_Module || record->kind == CompactTable_SheetKind_Macro) return 8;
  uint16_t n = 0;
  for (CompactTable_Worksheet *r = workbook->sheets; r != nullptr; r = r->next) {
    if (r == record) {
      *index = n;
      return 0;
    }
    if (r->kind == CompactTable_SheetKind_Worksheet || r->kind == CompactTable_SheetKind_Chart) n++;
  }
  return 19;
}

int CompactTable_Worksheet_setVisibility(CompactTable_Worksheet *record, int visibility) {
  if (record == nullptr) return 16;
  record->visibility = visibility;
  return 0;
}

const uint16_t *CompactTable_Worksheet_getName(const CompactTable_Worksheet *sheet) {
  return sheet != nullptr ? sheet->name : nullptr;
}

// Gives up one reference, and the last one frees the sheet. The next link isn't followed, so
// callers unlink the sheet first.
void CompactTable_Worksheet_destroy(CompactTable_Worksheet *r) {
  if (r == nullptr || --r->references > 0) return;
  // Only module and macro sheets own their content. A worksheet's table belongs to someone else
  // and is left alone.
  if (r->kind == CompactTable_SheetKind_Module || r->kind == CompactTable_SheetKind_Macro)
    CompactTable_RecordBlock_destroy((CompactTable_RecordBlock *)r->content);
  CompactTable_Record_destroyAll(&r->keptFirst, &r->keptLast);
  CompactTable_Record_destroyAll(&r->drawingFirst, &r->drawingLast);
  Escher_Drawing_destroy(r->drawing);
  Pal_Mem_free(r->name);
  Pal_Mem_free(r->sourcePart);
  Pal_Mem_free(r);
}

// Detaches a table from its workbook, in both directions. A table without a workbook, such as one
// orphaned by CompactTable_Workbook_destroy, is left as it is.
void CompactTable_Workbook_removeTable(CompactTable *table) {
  if (table == nullptr || table->workbook == nullptr) return;
  CompactTable_Workbook *wb = table->workbook;
  table->workbook = nullptr;
  for (CompactTable_Worksheet **at = &wb->sheets; *at != nullptr; at = &(*at)->next) {
    CompactTable_Worksheet *r = *at;
    if (r->kind == CompactTable_SheetKind_Worksheet && r->content == table) {
      *at = r->next;
      r->next = nullptr;
      // The record may outlive this call through another reference, and then it must not point to
      // the table any more.
      r->content = nullptr;
      CompactTable_Worksheet_destroy(r);
      return;
    }
  }
}

uint16_t *CompactTable_Workbook_getUniqueNewSheetName(CompactTable_Workbook *workbook) {
  int count = 0, largest = -1;
  if (workbook != nullptr) {
    for (CompactTable_Worksheet *r = workbook->sheets; r != nullptr; r = r->next) {
      count++;
      if (r->name != nullptr && ustrncmpchar(r->name, "Sheet", 5) == 0 && ustrlen(r->name) >= 5) {
        int n = utol(r->name + 5);
        if (n > largest) largest = n;
      }
    }
  }
  // One above the highest number in use: Sheet1, Sheet4 and Data give Sheet5. If no name starts
  // with Sheet, the number of sheets is used, so A and B give Sheet2 and an empty workbook gives
  // Sheet0.
  int number = largest >= 0 ? largest + 1 : count;
  char text[24];
  int len = 0;
  memcpy(text, "Sheet", 5);
  len = 5;
  char digits[12];
  int d = 0;
  unsigned v = (unsigned)number;
  // Digits come out lowest first and are copied back in reverse: 12 is stored as 2, 1. The do loop
  // makes sure that zero still yields one digit.
  do {
    digits[d++] = (char)('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (d > 0) text[len++] = digits[--d];
  text[len] = 0;
  return ustrdupchar(text);
}

/* ---- shared strings ---- */

int CompactTable_SharedStrings_addString(CompactTable_Workbook *wb, CompactTable_SharedString *entry,
                                         int32_t *index) {
  // Takes over the text and runs of entry whatever the outcome: they are stored, or freed on a
  // match or an error. The caller must not use or free them afterwards.
  if (index != nullptr) *index = -1;
  if (wb == nullptr || entry == nullptr || index == nullptr) {
    if (entry != nullptr) freeSharedString(entry);
    return 16;
  }
  uint32_t h = stringHash(entry);
  // Must come before the search: it builds the index if setSst has dropped it, and it also secures
  // the slot that hashPlace uses below.
  if (hashReserve(wb, &wb->stringIndex, wb->sharedStringCount, stringHashAt) != 0) {
    freeSharedString(entry);
    return 1;
  }
  int32_t found = hashFindFirst(wb->stringIndex, h, [&](int32_t i) { return stringEqual(&wb->sharedStrings[i], entry); });
  if (found >= 0) {
    // An equal string is shared: the caller gets its position and one more reference, and the new
    // copy is freed.
    wb->sharedStrings[found].references++;
    freeSharedString(entry);
    *index = found;
    return 0;
  }
  if (wb->sharedStringCount >= CompactTable_MaxSharedStrings ||
      growArray((void **)&wb->sharedStrings, &wb->sharedStringCapacity, wb->sharedStringCount + 1,
                sizeof(CompactTable_SharedString)) != 0) {
    freeSharedString(entry);
    return 1;
  }
  int32_t at = wb->sharedStringCount++;
  wb->sharedStrings[at] = *entry;
  wb->sharedStrings[at].references = 1;
  // A run array without runs is freed and stored as null.
  if (entry->runCount == 0) wb->sharedStrings[at].runs = (Pal_Mem_free(entry->runs), nullptr);
  hashPlace(wb->stringIndex, h, at);
  // The array element owns these blocks now, so the caller's entry lets go of them to avoid a
  // second free.
  entry->text = nullptr;
  entry->runs = nullptr;
  *index = at;
  return 0;
}

void CompactTable_SharedString_addRef(CompactTable_Workbook *wb, int32_t index) {
  if (wb == nullptr || index < 0 || index >= wb->sharedStringCount) return;
  wb->sharedStrings[index].references++;
}

void CompactTable_SharedString_release(CompactTable_Workbook *wb, int32_t index) {
  if (wb == nullptr || index < 0 || index >= wb->sharedStringCount) return;
  CompactTable_SharedString *s = &wb->sharedStrings[index];
  // A count that is already zero stays there, so an extra release doesn't wrap it around.
  if (s->references == 0 || --s->references > 0) return;
  // Has to happen while the content is still whole, because the slot is found through the
  // content's hash.
  hashRemove(wb->stringIndex, stringHash(s), index);
  uint16_t *text = s->text;
  s->text = nullptr;
  Pal_Mem_free(s->runs);
  s->runs = nullptr;
  s->runCount = 0;
  // The entry stays in the array so that later positions don't shift. It is indexed again under
  // the hash of its emptied content, which keeps the index in step with what a rebuild would
  // produce.
  if (wb->stringIndex != nullptr) hashPlace(wb->stringIndex, stringHash(s), index);
  // The text isn't freed here but moves to the deleted list, which the workbook holds until it is
  // taken or destroyed.
  if (text != nullptr) CompactTable_storeDeletedString(wb, text);
}

// Owns text from the call on: it is stored, or freed if there is no workbook or no memory for the
// list node.
void CompactTable_storeDeletedString(CompactTable_Workbook *wb, uint16_t *text) {
  if (wb == nullptr) {
    Pal_Mem_free(text);
    return;
  }
  auto *d = (CompactTable_DeletedString *)Pal_Mem_calloc(1, sizeof(CompactTable_DeletedString));
  if (d == nullptr) {
    Pal_Mem_free(text);
    Error_setIgnoreErrOom();
    return;
  }
  d->text = text;
  // Kept in the order deleted, added at the end the list keeps.
  if (wb->deletedStrings == nullptr) wb->deletedStrings = d;
  else wb->deletedStringsLast->next = d;
  wb->deletedStringsLast = d;
}

// The caller becomes the owner of the list and either gives it back through restoreDeletedStrings
// or frees it.
CompactTable_DeletedString *CompactTable_Workbook_takeDeletedStrings(CompactTable_Workbook *wb) {
  if (wb == nullptr) return nullptr;
  CompactTable_DeletedString *list = wb->deletedStrings;
  wb->deletedStrings = wb->deletedStringsLast = nullptr;
  return list;
}

void CompactTable_Workbook_restoreDeletedStrings(CompactTable_Workbook *wb, CompactTable_DeletedString *list) {
  if (list == nullptr) return;
  if (wb == nullptr) {
    // Without a workbook to take the list, it is freed here, since the caller has handed it over.
    while (list != nullptr) {
      CompactTable_DeletedString *next = list->next;
      Pal_Mem_free(list->text);
      Pal_Mem_free(list);
      list = next;
    }
    return;
  }
  CompactTable_DeletedString *last = list;
  while (last->next != nullptr) last = last->next;
  // Goes in front of strings deleted in the meantime, which keeps the order of deletion: with a, b
  // taken and c deleted since, the list becomes a, b, c.
  last->next = wb->deletedStrings;
  // The tail changes only if the workbook's list was empty; otherwise its last node remains the
  // last.
  if (wb->deletedStrings == nullptr) wb->deletedStringsLast = last;
  wb->deletedStrings = list;
}

// Takes over the array as well as the strings in it. It must come from Pal_Mem, since growArray
// may reallocate it later. The old strings are freed at once and don't go through the deleted
// list.
void CompactTable_Workbook_setSst(CompactTable_Workbook *wb, CompactTable_SharedString *entries, int32_t count) {
  if (wb == nullptr) {
    freeSharedStrings(entries, count);
    return;
  }
  freeSharedStrings(wb->sharedStrings, wb->sharedStringCount);
  // The positions in the index refer to the old array. The next addString builds a new index from
  // the entries set here.
  hashDestroy(&wb->stringIndex);
  wb->sharedStrings = entries;
  wb->sharedStringCount = entries != nullptr && count > 0 ? count : 0;
  wb->sharedStringCapacity = wb->sharedStringCount;
  // An array that was allocated but holds no entries is released, so that a count of zero goes
  // with a null pointer.
  if (entries != nullptr && count <= 0) {
    Pal_Mem_free(entries);
    wb->sharedStrings = nullptr;
  }
}

/* ---- formats, XFs, styles ---- */

int CompactTable_Workbook_setFormatString(CompactTable_Workbook *wb, int index, uint16_t *text) {
  if (wb == nullptr) {
    Pal_Mem_free(text);
    return 16;
  }
  // The limit itself is a valid index. The cap of 0xFFFE keeps index + 1 within the 16 bits of
  // formatCount.
  if (index < 0 || index > wb->formatLimit || index > 0xFFFE) {
    Pal_Mem_free(text);
    return 14;
  }
  if (index >= wb->formatCount) {
    auto *grown = (uint16_t **)Pal_Mem_realloc(wb->formats, (size_t)(index + 1) * sizeof(uint16_t *));
    if (grown == nullptr) {
      Pal_Mem_free(text);
      return 1;
    }
    // Indexes that were skipped read as having no format: with 2 formats, setting index 5 fills 2
    // to 5 with null and raises the count to 6.
    for (int i = wb->formatCount; i <= index; i++) grown[i] = nullptr;
    wb->formats = grown;
    wb->formatCount = (uint16_t)(index + 1);
  }
  // Replaces and frees the earlier string, so pointers from getFormatStringByIndex are good only
  // until that index is set again.
  Pal_Mem_free(wb->formats[index]);
  wb->formats[index] = text;
  return 0;
}

const uint16_t *CompactTable_Workbook_getFormatStringByIndex(const CompactTable_Workbook *wb, int index) {
  if (wb == nullptr || index < 0 || index >= wb->formatCount) return nullptr;
  return wb->formats[index];
}

// The font reference is compared by pointer, the format code by its text. Own colours are compared
// only where the colour index asks for them, as in xfHash; the two functions have to change
// together.
int CompactTable_XF_isEqual(const CompactTable_XF *a, const CompactTable_XF *b) {
  if (a->font != b->font || a->fontRef != b->fontRef || a->ifmt != b->ifmt || !textEqual(a->pfmt, b->pfmt) ||
      a->parent != b->parent || a->editFlags != b->editFlags || a->style != b->style || a->grbit2 != b->grbit2 ||
      a->cIndent != b->cIndent || a->order != b->order || a->fls != b->fls || a->icvFore != b->icvFore ||
      a->icvBack != b->icvBack || a->styleXf != b->styleXf || a->systemFore != b->systemFore ||
      a->systemBack != b->systemBack)
    return 0;
  if (a->icvFore == CompactTable_OwnColour && memcmp(a->rgbFore, b->rgbFore, 4) != 0) return 0;
  if (a->icvBack == CompactTable_OwnColour && memcmp(a->rgbBack, b->rgbBack, 4) != 0) return 0;
  for (int i = 0; i < 6; i++) {
    if (a->borderIndex[i] != b->borderIndex[i] || a->borderStyle[i] != b->borderStyle[i]) return 0;
    if (a->borderIndex[i] == CompactTable_OwnColour && memcmp(a->borderColour[i], b->borderColour[i], 4) != 0)
      return 0;
  }
  return 1;
}

// Appends without looking for an equal XF. xf must not point into wb->xfs, because growing the
// array can move it before xf is read.
int CompactTable_Workbook_appendXF(CompactTable_Workbook *wb, const CompactTable_XF *xf, int *index) {
  *index = -1;
  if (wb->xfCount >= 0xFFFF) return 14;
  if (hashReserve(wb, &wb->xfIndex, wb->xfCount, xfHashAt) != 0) return 1;
  if (growArray((void **)&wb->xfs, &wb->xfCapacity, wb->xfCount + 1, sizeof(CompactTable_XF)) != 0) return 1;
  CompactTable_XF copy = *xf;
  // The stored XF gets its own format code. The copy is made before the count goes up, so a
  // failure here adds nothing to the list.
  if (xf->pfmt != nullptr && (copy.pfmt = ustrdup(xf->pfmt)) == nullptr) return 1;
  int at = wb->xfCount++;
  wb->xfs[at] = copy;
  hashPlace(wb->xfIndex, xfHash(&copy), at);
  *index = at;
  return 0;
}

int CompactTable_Workbook_findXF(CompactTable_Workbook *wb, const CompactTable_XF *xf) {
  if (wb == nullptr || xf == nullptr) return -1;
  if (wb->xfIndex == nullptr && wb->xfCount > 0 && hashReserve(wb, &wb->xfIndex, wb->xfCount, xfHashAt) != 0) {
    // Without memory for the index, a scan from position 0 finds the same first match, only more
    // slowly.
    for (int i = 0; i < wb->xfCount; i++)
      if (CompactTable_XF_isEqual(&wb->xfs[i], xf)) return i;
    return -1;
  }
  return hashFindFirst(wb->xfIndex, xfHash(xf), [&](int32_t i) { return CompactTable_XF_isEqual(&wb->xfs[i], xf); });
}

// With search set, an equal XF is reused; without it a new one is appended even if it duplicates
// another. Returns -1 if the XF could not be added.
int CompactTable_Workbook_XF_getIndex(CompactTable_Workbook *wb, const CompactTable_XF *xf, int search) {
  if (wb == nullptr || xf == nullptr) return -1;
  if (search) {
    int found = CompactTable_Workbook_findXF(wb, xf);
    if (found >= 0) return found;
  }
  int index;
  return CompactTable_Workbook_appendXF(wb, xf, &index) == 0 ? index : -1;
}

// Finds the first XF that matches apart from font reference and own format code. Two XFs that
// differ only in pfmt share a hash, so findXF tells them apart while this returns the earlier one.
int CompactTable_Workbook_findXFFormat(CompactTable_Workbook *wb, const CompactTable_XF *xf) {
  if (wb == nullptr || xf == nullptr) return -1;
  auto equal = [&](int32_t i) {
    // Works on shallow copies, so clearing the two pointers touches neither the workbook's XF nor
    // the caller's.
    CompactTable_XF a = wb->xfs[i], b = *xf;
    a.fontRef = b.fontRef = nullptr;
    a.pfmt = b.pfmt = nullptr;
    return CompactTable_XF_isEqual(&a, &b);
  };
  if (wb->xfIndex == nullptr && wb->xfCount > 0 && hashReserve(wb, &wb->xfIndex, wb->xfCount, xfHashAt) != 0) {
    for (int i = 0; i < wb->xfCount; i++)
      if (equal(i)) return i;
    return -1;
  }
  return hashFindFirst(wb->xfIndex, xfHash(xf), equal);
}

void CompactTable_Workbook_XF_setFormat(CompactTable_Workbook *wb, int index, uint16_t ifmt) {
  if (wb == nullptr || index < 0 || index >= wb->xfCount) return;
  CompactTable_XF *x = &wb->xfs[index];
  // ifmt is part of the hash, so the old slot must go before it changes. Afterwards the old hash
  // could no longer be computed.
  if (wb->xfIndex != nullptr) hashRemove(wb->xfIndex, xfHash(x), index);
  x->ifmt = ifmt;
  const uint16_t *code = CompactTable_Workbook_getFormatStringByIndex(wb, ifmt);
  uint16_t *copy = code != nullptr ? ustrdup(code) : nullptr;
  // True if the index has no format string, which clears the cached code, or if the string was
  // copied.
  if (code == nullptr || copy != nullptr) {
    Pal_Mem_free(x->pfmt);
    x->pfmt = copy;
  } else {
    Error_setIgnoreErrOom(); // the cached code stays as it was
  }
  if (wb->xfIndex != nullptr) hashPlace(wb->xfIndex, xfHash(x), index);
}

// To be called after XFs were changed in place, since the stored hashes no longer fit them. The
// next lookup or append rebuilds the index.
void CompactTable_Workbook_xfChanged(CompactTable_Workbook *wb) {
  if (wb != nullptr) hashDestroy(&wb->xfIndex);
}

int CompactTable_Workbook_turnsText(const CompactTable_Workbook *wb) {
  for (int32_t i = 0; wb != nullptr && i < wb->xfCount; i++)
    if ((wb->xfs[i].grbit2 >> 8) != 0) return 1;
  return 0;
}

// The high byte of grbit2 holds the angle: 0 to 90 as it is, 91 to 180 for negative angles, so 135
// reads as -45. Larger values give 0.
int CompactTable_XF_getRotationAngle(const CompactTable_XF *xf) {
  if (xf == nullptr) return 0;
  int r = xf->grbit2 >> 8;
  if (r <= 90) return r;
  if (r <= 180) return 90 - r;
  return 0;
}

void CompactTable_XF_setRotationAngle(CompactTable_XF *xf, int degrees) {
  if (xf == nullptr) return;
  // The inverse of getRotationAngle for -90 to 90: -45 is stored as 135. The low byte of grbit2,
  // which holds the wrap flag, is kept.
  int stored = degrees < 0 ? 90 - degrees : degrees;
  xf->grbit2 = (uint16_t)((xf->grbit2 & 0xFF) | ((stored & 0xFF) << 8));
}

int CompactTable_XF_getWrap(const CompactTable_XF *xf) {
  return xf != nullptr && (xf->grbit2 & 8) ? Edr_StyleV_Wrap : Edr_StyleV_Nowrap;
}

int CompactTable_Workbook_addStyle(CompactTable_Workbook *wb, uint32_t value) {
  if (wb == nullptr) return 16;
  auto *grown = (uint32_t *)Pal_Mem_realloc(wb->builtInStyles, (size_t)(wb->builtInStyleCount + 1) * sizeof(uint32_t));
  if (grown == nullptr) return 1;
  grown[wb->builtInStyleCount++] = value;
  wb->builtInStyles = grown;
  return 0;
}

// There are two lists, 0 and 1. A list that exists is kept with its entries, and initialCount is
// then ignored.
int CompactTable_createDxfList(CompactTable_Workbook *wb, int list, int initialCount) {
  if (wb == nullptr || list < 0 || list > 1) return 8;
  if (wb->dxfs[list] != nullptr) return 0;
  return ArrayListStruct_create(initialCount > 0 ? initialCount : 4, 4, sizeof(CompactTable_Dxf), destroyDxf,
                                &wb->dxfs[list]);
}

// The list must have been created first. Blocks attached to the record have to come from Pal_Mem,
// as destroyDxf frees them along with the list.
CompactTable_Dxf *CompactTable_addDxf(CompactTable_Workbook *wb, int list) {
  if (wb == nullptr || list < 0 || list > 1 || wb->dxfs[list] == nullptr) return nullptr;
  void *element = nullptr;
  if (ArrayListStruct_allocate(wb->dxfs[list], &element) != 0) return nullptr;
  return (CompactTable_Dxf *)element;
}

CompactTable_Dxf *CompactTable_nthDxf(CompactTable_Workbook *wb, int list, int index) {
  if (wb == nullptr || list < 0 || list > 1 || wb->dxfs[list] == nullptr) return nullptr;
  void *element = nullptr;
  ArrayListStruct_getPtr(wb->dxfs[list], index, &element);
  return (CompactTable_Dxf *)element;
}

CompactTable_Dxf *CompactTable_lastDxf(CompactTable_Workbook *wb, int list) {
  if (wb == nullptr || list < 0 || list > 1 || wb->dxfs[list] == nullptr) return nullptr;
  return CompactTable_nthDxf(wb, list, ArrayListStruct_size(wb->dxfs[list]) - 1);
}

/* ---- external sheets ---- */

int CompactTable_Linked_getWorksheetIndex(CompactTable_Workbook *wb, int externalIndex, uint16_t *sheet,
                                          int *external) {
  if (wb == nullptr) return 16;
  if (externalIndex < 0 || externalIndex >= wb->externalSheetCount || wb->supportingWorkbooks == nullptr) return 8;
  const CompactTable_ExternalSheet *e = &wb->externalSheets[externalIndex];
  if (e->supportingWorkbook < 0 || e->supportingWorkbook > wb->supportingWorkbookCount) return 8;
  CompactTable_SupportingWorkbook *b = wb->supportingWorkbooks;
  // An index equal to the count passes the range test above, but the walk then runs off the list
  // and ends in the null check.
  for (int i = 0; i < e->supportingWorkbook && b != nullptr; i++) b = b->next;
  if (b == nullptr) return 8;
  // A file marks a supporting workbook outside this one. In that case *sheet isn't written, and
  // for an internal sheet *external isn't, so callers set both beforehand.
  if (b->file != nullptr) {
    if (external != nullptr) *external = 1;
    return 0;
  }
  if (sheet != nullptr) *sheet = (uint16_t)e->firstSheet;
  return 0;
}

CompactTable_Worksheet *CompactTable_Workbook_referencedWorksheet(CompactTable_Workbook *wb, uint32_t field) {
  if (wb == nullptr) return nullptr;
  int position = (int)field;
  // field means two things: an index into the external sheets if the workbook has some, otherwise
  // directly a sheet position.
  if (wb->externalSheetCount > 0) {
    uint16_t index = 0;
    int external = 0;
    if (CompactTable_Linked_getWorksheetIndex(wb, (int)field, &index, &external) != 0 || external) return nullptr;
    // A reference that spans several sheets has no single worksheet to return.
    if (wb->externalSheets[field].lastSheet != wb->externalSheets[field].firstSheet) return nullptr;
    position = index;
  }
  return CompactTable_Workbook_getTableWorksheetByIndex(wb, position);
}

CompactTable *CompactTable_Workbook_referencedTable(CompactTable_Workbook *wb, uint32_t field) {
  CompactTable_Worksheet *record = CompactTable_Workbook_referencedWorksheet(wb, field);
  return record != nullptr ? (CompactTable *)record->content : nullptr;
}

// Returns a UTF-8 name that belongs to names and lasts until the next call, which frees it first.
// Null for a negative field, a reference that leads to no worksheet, or a lack of memory.
const char *CompactTable_SheetNames_get(void *data, int field) {
  auto *names = (CompactTable_SheetNames *)data;
  Pal_Mem_free(names->name);
  names->name = nullptr;
  if (field < 0) return nullptr;
  CompactTable_Worksheet *sheet = CompactTable_Workbook_referencedWorksheet(names->workbook, (uint32_t)field);
  const uint16_t *name = sheet != nullptr ? CompactTable_Worksheet_getName(sheet) : nullptr;
  if (name == nullptr) return nullptr;
  size_t utf8 = 0, utf16 = 0;
  Ustring_calculateUtf8AndUnicodeSizes(name, &utf8, &utf16);
  names->name = (char *)Pal_Mem_malloc(utf8 > 0 ? utf8 : 1);
  if (names->name == nullptr) return nullptr;
  names->name[0] = 0;
  Ustring_copyUnicodeToUtf8(names->name, name);
  return names->name;
}

int CompactTable_getLinkedWorksheetIndices(CompactTable_Workbook *wb, const CompactTable_Worksheet *record,
                                           int *count, int **indexes) {
  if (count != nullptr) *count = 0;
  if (indexes != nullptr) *indexes = nullptr;
  if (wb == nullptr || record == nullptr || count == nullptr || indexes == nullptr) return 16;
  int position = 0;
  const CompactTable_Worksheet *r = wb->sheets;
  for (; r != nullptr && r != record; r = r->next) position++;
  if (r == nullptr) return 19;
  // The first pass counts the matches and allocates the array, the second fills it. With first
  // sheets 0, 2, 2, all internal, a record at position 2 gets count 2 and the indexes 1 and 2,
  // which the caller must free.
  for (int pass = 0; pass < 2; pass++) {
    int n = 0;
    for (int i = 0; i < wb->externalSheetCount; i++) {
      const CompactTable_ExternalSheet *e = &wb->externalSheets[i];
      CompactTable_SupportingWorkbook *b = wb->supportingWorkbooks;
      for (int k = 0; k < e->supportingWorkbook && b != nullptr; k++) b = b->next;
      // Only the first sheet of an entry is compared, so a range that merely passes over this
      // sheet isn't listed.
      if (b == nullptr || b->file != nullptr || e->firstSheet != position) continue;
      if (pass == 1) (*indexes)[n] = i;
      n++;
    }
    // No match is a success with a count of 0 and a null array.
    if (n == 0) return 0;
    if (pass == 0) {
      *indexes = (int *)Pal_Mem_malloc((size_t)n * sizeof(int));
      if (*indexes == nullptr) return 1;
    } else {
      *count = n;
    }
  }
  return 0;
}

// Created zeroed on first use and owned by the workbook. Null means no workbook or no memory.
CompactTable_KeptStyles *CompactTable_Workbook_keptStyles(CompactTable_Workbook *wb) {
  if (wb == nullptr) return nullptr;
  if (wb->keptStyles == nullptr)
    wb->keptStyles = (CompactTable_KeptStyles *)Pal_Mem_calloc(1, sizeof(CompactTable_KeptStyles));
  return wb->keptStyles;
}

// Mixes whole 16-bit units, unlike mixText, which works byte by byte, so the two hashes can't be
// compared. A null and an empty name hash alike.
uint32_t CompactTable_KeptFont_nameHash(const uint16_t *name) {
  uint32_t h = 2166136261u;
  for (const uint16_t *p = name; p != nullptr && *p != 0; p++) h = (h ^ *p) * 16777619u;
  return h;
}

// Makes room for one element at position count. Callers reserve before each addition, so count
// never passes the capacity and one doubling is enough: 8 used of 8 gives 16.
int CompactTable_KeptStyles_reserve(void **list, int32_t *capacity, int32_t count, size_t size) {
  if (list == nullptr || capacity == nullptr || count < 0) return 16;
  if (count < *capacity) return 0;
  // Bounds the list long before doubling the capacity could overflow int32_t.
  if (count >= 0x1000000) return 1;
  int32_t next = *capacity < 8 ? 8 : *capacity * 2;
  void *grown = Pal_Mem_realloc(*list, (size_t)next * size);
  if (grown == nullptr) return 1;
  // Only the added part is cleared, so new elements start out as zeros and existing ones are kept.
  memset((char *)grown + (size_t)*capacity * size, 0, (size_t)(next - *capacity) * size);
  *list = grown;
  *capacity = next;
  return 0;
}
