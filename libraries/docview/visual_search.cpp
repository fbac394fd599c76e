#include "libraries/docview/visual_search.h"

#include <string.h>

#include "libraries/docview/docview_slot.h"
#include "libraries/docview/edr_visual.h"
#include "libraries/docview/visual_extract.h"
#include "libraries/docview/visual_select.h"
#include "libraries/edr/edr_slot.h"
#include "libraries/layout/visual_traverse.h"
#include "libraries/docview/visual_update.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/edr_hooks.h"
#include "libraries/edr/tree/edr_nodetrail.h"
#include "libraries/edr/tree/edr_focus.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/layout/layout_hooks.h"
#include "libraries/layout/layout_status.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/text_attrs.h"
#include "libraries/platform/event/worker.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/platform/time/pal_locale.h"
#include "libraries/rasteriser/path.h"
#include "libraries/render/layout_objects.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/strings/text/ustring_fold.h"
#include "libraries/strings/text/ustring_text.h"

namespace {

// A matched place: units first..last of the run's unit sequence.
struct Hit {
  int32_t start, end; // first and last unit
  int32_t page;
  BoundingBox box;
};

typedef Layout_SearchResult Result;

// One laid-out unit of text, kept small: a document can have millions.
struct Unit {
  uint16_t folded, mark;
  int32_t run;
  int32_t x; // left edge
};

// A piece of laid-out text whose units are collected: a text run, or one
// piece of a compact text object.
struct Run;

// The units of a few pages in a row, collected under the read locks: they
// are good until the locks are let go (every change of the pages takes the
// visual data's write lock). A run collects the pages it searches one by
// one, so that only those pages need hold their layout.
struct Units {
  Unit *items;
  int32_t count, capacity;
  Run *runs;
  int32_t runCount, runCapacity;
  int32_t hitStart, hitEnd; // units of the last hit stored from these units, or -1
};

struct PerPage {
  int32_t current, start, startX, startY;
  int32_t lastResultPage; // -1 before any
};

struct Session {
  Edr *doc;
  int status;
  int found;
  int32_t startPage, startX, startY;
  int direction;
  Result *current; // the current result (in list mode: an item of the list)
  int32_t currentStart, currentEnd; // its units in the run's collection, or -1
  Result **list;   // list mode: every result, by id
  int32_t listCount, listCapacity;
  int32_t currentListId; // -1 before any
  int listMode;
  int gotoPending;
  int32_t gotoPage;
  int stopSet;
  int32_t stopPage, stopX, stopY;
  int32_t lastProgressPage;
  PerPage *perPage;
  char locale[16]; // the current locale's name in lower case ("ja-jp")
  // The worker.
  Pal_Thread_Mutex mutex;
  Worker *job;
  int runDirection;
  void *user;
  Layout_SearchResultFn result;
  Layout_SearchClaimFn claim;
  Layout_SearchReleaseFn release;
  Pal_Thread *worker;
  int32_t workers; // worker jobs still running on the session
  int cancelled;   // off the visual data: the last worker to end frees it
};

struct Run {
  int32_t page;
  Edr_Layout_Page *pageRecord;
  Layout_Container *container;
  Edr_Layout_StaticObject *object;
  Edr_Obj paragraph;
  int32_t substring;   // text piece of the object (compact text has several)
  int32_t piece;       // compact text: a number of its own per piece, else -1
  int32_t firstUnit;   // index of its first unit
  int32_t firstOffset; // offset of its first unit in the document object's text
  int32_t y;           // top edge of its units
  int32_t x;           // left edge of its first unit
  int measured;        // the units' x are set (text is measured when asked)
};

const Run &runOf(const Units *u, int32_t i) { return u->runs[u->items[i].run]; }
int32_t pageOf(const Units *u, int32_t i) { return runOf(u, i).page; }

void freeUnits(Units *u) {
  Pal_Mem_free(u->items);
  Pal_Mem_free(u->runs);
  *u = Units{};
}

// The current locale's name in lower case, as the folding compares it (the
// locale table spells the country in capitals).
void lowerLocale(char out[16]) {
  const char *name = Pal_getLocale();
  int i = 0;
  for (; name != nullptr && name[i] != 0 && i < 15; i++)
    out[i] = name[i] >= 'A' && name[i] <= 'Z' ? (char)(name[i] - 'A' + 'a') : name[i];
  out[i] = 0;
}

Session *sessionOf(Edr *doc) {
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  return vd == nullptr ? nullptr : (Session *)vd->searchSession;
}

int32_t unitWidth(const Layout_TextPart *t, int32_t i) {
  int32_t w = 0;
  Layout_TextAttrs_measure(t->attrs, t->text + i, 1, &w);
  return w;
}

struct Collect {
  Edr *doc;
  Edr_VisualData *vd;
  int matchCase;
  const char *locale;
  Units *u;
  int32_t pageNumber;
  int32_t pieces; // compact-text pieces numbered so far
  Layout_Extract *extract;
  uint16_t *cellText; // a sheet cell's runs joined
  int32_t cellTextCapacity;
};

// Room for more units and one more run; the new run (index returned in
// *run) is filled from r. 0 or 1.
int addRun(Units *u, int32_t more, const Run &r, int32_t *run) {
  if (u->count + more > u->capacity) {
    int64_t want = (int64_t)u->count + more;
    int64_t capacity = u->capacity + u->capacity / 2;
    if (capacity < want) capacity = want + 1024;
    if (capacity > 0x7FFFFFFF / (int64_t)sizeof(Unit)) return Error_OutOfMemory;
    Unit *items = (Unit *)Pal_Mem_realloc(u->items, sizeof(Unit) * (size_t)capacity);
    if (items == nullptr) return Error_OutOfMemory;
    u->items = items;
    u->capacity = (int32_t)capacity;
  }
  if (u->runCount == u->runCapacity) {
    int32_t capacity = u->runCapacity == 0 ? 64 : u->runCapacity * 2;
    Run *runs = (Run *)Pal_Mem_realloc(u->runs, sizeof(Run) * (size_t)capacity);
    if (runs == nullptr) return Error_OutOfMemory;
    u->runs = runs;
    u->runCapacity = capacity;
  }
  *run = u->runCount;
  u->runs[u->runCount++] = r;
  u->runs[*run].firstUnit = u->count;
  return 0;
}

// The pieces of a compact text object, each a run of its own; their
// offsets count the object's units.
int collectCompact(Collect *k, Edr_Layout_StaticObject *o, Edr_Layout_Page *page,
                   Layout_Container *c, Point offset) {
  Units *u = k->u;
  const Layout_CompactTextPart *part =
      (const Layout_CompactTextPart *)Edr_Layout_StaticObject_part(o);
  int err = 0;
  if (k->extract == nullptr)
    err = Layout_extractStart(&k->extract, o);
  else
    err = Layout_extractRestart(k->extract, o);
  if (err != 0) return err;
  Edr_Obj paragraph = o->source != nullptr ? Layout_paragraphOf(k->doc, o->source) : nullptr;
  int32_t pieces = Layout_extractCountSubstrings(o), total = 0;
  for (int32_t i = 0; i < pieces; i++) {
    const uint16_t *text = nullptr;
    int32_t length = 0;
    err = Layout_extractText(k->extract, &text, &length, nullptr, 0, 1);
    if (err != 0) return err;
    if (length <= 0) continue;
    BoundingBox box;
    if (Layout_extractTextBox(k->extract, &box) != 0) {
      total += length;
      continue; // not measurable: not shown either
    }
    int32_t run = 0;
    Run r = {k->pageNumber, page, c, o, paragraph, i, k->pieces, 0, total, box.y1 + offset.y,
             box.x0 + offset.x, part->attrs == nullptr};
    if ((err = addRun(u, length, r, &run)) != 0) return err;
    for (int32_t j = 0; j < length; j++) {
      Unit &n = u->items[u->count++];
      n.mark = 0;
      n.folded = Ustring_convertForComparison(text[j], &n.mark, k->matchCase, k->locale);
      n.run = run;
      n.x = box.x0 + offset.x; // the piece's left edge until measured
    }
    total += length;
    k->pieces++;
  }
  return 0;
}

// Appends length units of text to the collector's cell text at *used.
int appendCellText(Collect *k, int32_t *used, const uint16_t *text, int32_t length) {
  if (length <= 0 || text == nullptr) return 0;
  int64_t want = (int64_t)*used + length;
  if (want > 0x3FFFFFFF) return Error_OutOfMemory;
  if (want > k->cellTextCapacity) {
    int64_t capacity = want < 256 ? 256 : want * 2;
    auto *grown = (uint16_t *)Pal_Mem_realloc(k->cellText, sizeof(uint16_t) * (size_t)capacity);
    if (grown == nullptr) return Error_OutOfMemory;
    k->cellText = grown;
    k->cellTextCapacity = (int32_t)capacity;
  }
  memcpy(k->cellText + *used, text, sizeof(uint16_t) * (size_t)length);
  *used += length;
  return 0;
}

// The text of the cells of a sheet's page, from the sheet's cell records
// rather than laid-out text (made only for what is drawn): each cell its
// own piece, its runs joined, numbers as they are shown; every unit placed
// at the cell's left edge. The piece is the cell's index in the sheet.
int collectSheet(Collect *k, Edr_Layout_StaticObject *o, Edr_Layout_Page *page, Layout_Container *c,
                 Point offset) {
  const Layout_Hooks *hooks = Layout_hooksOfDocument(k->doc);
  int32_t firstRow = 0, lastRow = -1;
  if (hooks == nullptr || !hooks->sheetPageRows(o, &firstRow, &lastRow) || lastRow < firstRow) return 0;
  Layout_CompactTable_Extract *cursor = hooks->startExtract(o);
  if (cursor == nullptr) return 0; // no sheet behind it
  int32_t cell = hooks->firstCellOfRow(cursor, firstRow);
  int32_t row = -1, column = -1;
  int err = 0;
  for (; err == 0 && hooks->cellAddress(cursor, cell, &row, &column) && row <= lastRow; cell++) {
    int32_t used = 0, at = cell, next = cell;
    hooks->gotoText(cursor, cell, 0);
    // The cell's runs, until the cursor moves to the next cell.
    while (err == 0 && next == cell) {
      const uint16_t *text = nullptr;
      int32_t length = 0;
      if (hooks->extractText(cursor, &text, &length, &at, nullptr, nullptr) != 0) break;
      err = appendCellText(k, &used, text, length);
      next = cursor->cell;
    }
    if (err != 0 || used == 0) continue;
    BoundingBox box;
    // A cell of a hidden row or column shows nothing.
    if (!hooks->sheetCellBox(o, row, column, &box) || box.x0 >= box.x1 || box.y0 >= box.y1) continue;
    Run r = {k->pageNumber, page, c, o, o->source, cell, k->pieces++, 0, 0, box.y1 + offset.y,
             box.x0 + offset.x, 1};
    int32_t index = 0;
    if ((err = addRun(k->u, used, r, &index)) != 0) break;
    for (int32_t j = 0; j < used; j++) {
      Unit &n = k->u->items[k->u->count++];
      n.mark = 0;
      n.folded = Ustring_convertForComparison(k->cellText[j], &n.mark, k->matchCase, k->locale);
      n.run = index;
      n.x = box.x0 + offset.x + j;
    }
  }
  hooks->finishExtract(cursor);
  return err;
}

int collectCb(Edr_Layout_StaticObject *o, void *data, Edr_Layout_Page *page, Layout_Container *c,
              Point offset, int *) {
  Collect *k = (Collect *)data;
  Units *u = k->u;
  if (o->flags1 & Layout_Flag1_Hidden) return 0;
  if (o->source != nullptr && Edr_Obj_isExcludedFromSearch(k->doc, o->source)) return 0;
  if (o->kind == LayoutObject_CompactText) return collectCompact(k, o, page, c, offset);
  const Layout_Hooks *hooks = Layout_hooksOfDocument(k->doc);
  if (hooks != nullptr && o->kind == hooks->sheetCells) return collectSheet(k, o, page, c, offset);
  if (o->kind != LayoutObject_Text || o->source == nullptr) return 0;
  Layout_TextPart *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
  if (t->text == nullptr || t->length <= 0) return 0;
  int32_t first = 0;
  int err = Edr_Visual_getEdrTextOffset(k->doc, o->source, o, k->vd->pages, &first, nullptr);
  if (err != 0) return err;
  Run r = {k->pageNumber, page, c, o, Layout_paragraphOf(k->doc, o->source), 0, -1, 0, first,
           o->box.y1 + o->dy + offset.y, o->box.x0 + o->dx + offset.x, 0};
  int32_t run = 0;
  if ((err = addRun(u, t->length, r, &run)) != 0) return err;
  for (int32_t i = 0; i < t->length; i++) {
    Unit &n = u->items[u->count++];
    n.mark = 0;
    n.folded = Ustring_convertForComparison(t->text[i], &n.mark, k->matchCase, k->locale);
    n.run = run;
    n.x = 0;
  }
  return 0;
}

// The units of run a (0 when a is past the last).
int32_t unitsOfRun(const Units *u, int32_t a) {
  if (a >= u->runCount) return 0;
  return (a + 1 < u->runCount ? u->runs[a + 1].firstUnit : u->count) - u->runs[a].firstUnit;
}

// Sets the x of the units of the compact text object's pieces that have
// runs beside run: each unit at its piece's left edge and the width of the
// piece's text before it. The object's pieces are gone through once.
void measureCompact(Units *u, int32_t run) {
  Edr_Layout_StaticObject *o = u->runs[run].object;
  int32_t first = run, last = run;
  // One visit of the object gave runs of rising pieces.
  while (first > 0 && u->runs[first - 1].object == o &&
         u->runs[first - 1].substring < u->runs[first].substring)
    first--;
  while (last + 1 < u->runCount && u->runs[last + 1].object == o &&
         u->runs[last + 1].substring > u->runs[last].substring)
    last++;
  for (int32_t k = first; k <= last; k++) u->runs[k].measured = 1;
  const Layout_CompactTextPart *part = (const Layout_CompactTextPart *)Edr_Layout_StaticObject_part(o);
  Layout_Extract *ex = nullptr;
  if (part->attrs == nullptr || Layout_extractStart(&ex, o) != 0) return; // left at the edges
  int32_t pieces = Layout_extractCountSubstrings(o);
  for (int32_t i = 0, k = first; i < pieces && k <= last; i++) {
    const uint16_t *text = nullptr;
    int32_t length = 0;
    if (Layout_extractText(ex, &text, &length, nullptr, 0, 1) != 0) break;
    if (u->runs[k].substring != i) continue;
    const Run &r = u->runs[k];
    int32_t n = unitsOfRun(u, k), before = 0;
    for (int32_t j = 0; j < n && j < length; j++) {
      u->items[r.firstUnit + j].x = r.x + before;
      Layout_TextAttrs_measure(part->attrs, text, j + 1, &before);
    }
    k++;
  }
  Layout_extractFinish(ex);
}

// Sets the x of a text run's units: only runs compared with a point are
// measured, one unit at a time.
void measureRun(Units *u, int32_t run) {
  Run &r = u->runs[run];
  if (r.measured) return;
  if (r.object->kind == LayoutObject_CompactText) {
    measureCompact(u, run);
    return;
  }
  r.measured = 1;
  Layout_TextPart *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(r.object);
  int32_t x = r.x;
  for (int32_t i = 0; i < t->length && r.firstUnit + i < u->count; i++) {
    u->items[r.firstUnit + i].x = x;
    x += t->attrs != nullptr ? unitWidth(t, i) : 0;
  }
}

// The units of the pages first to last (0-based; those there are) in
// reading order, folded.
int collectUnits(Edr *doc, Edr_VisualData *vd, int matchCase, const char *locale, Units *u, int32_t first,
                 int32_t last) {
  u->count = 0;
  u->runCount = 0;
  u->hitStart = u->hitEnd = -1;
  Collect k = {doc, vd, matchCase, locale, u, 0, 0, nullptr, nullptr, 0};
  int err = 0;
  for (Edr_Layout_Page *p = vd->pages; p != nullptr && err == 0 && k.pageNumber <= last;
       p = p->next, k.pageNumber++) {
    if (k.pageNumber < first) continue;
    int stop = 0;
    err = Edr_Visual_traverseStaticObjsInSinglePage(p, collectCb, &k, &stop);
  }
  Layout_extractFinish(k.extract);
  Pal_Mem_free(k.cellText);
  return err;
}

// Whether a match begun in run a may go on into the later run b: within
// one paragraph, and from a piece of compact text into the next pieces of
// the same object or of another object showing the same document object (a
// line whose words were set apart by kerning comes as several pieces). A
// table cell is a piece of its own: a match stays inside it.
int goesOn(const Run &a, const Run &b) {
  if (a.paragraph != b.paragraph) return 0;
  if (a.piece == b.piece) return 1;
  if (a.object->kind != LayoutObject_CompactText || b.object->kind != LayoutObject_CompactText) return 0;
  return a.object == b.object || (a.object->source != nullptr && a.object->source == b.object->source);
}

// A unit as matched: a non-breaking space is a space and a non-breaking
// hyphen a hyphen.
uint16_t matchedAs(uint16_t c) { return c == 0xA0 ? 0x20 : c == 0x2011 ? 0x2D : c; }

// The length in units of a match of the folded pattern at unit i, or 0. A
// match stays within one paragraph, which may go on over a page break. A
// soft hyphen inside the match, which shows nothing, is passed over. A
// kana that ends the match and is followed by a separate sound mark (in the
// same run or the next one) is another letter: no match.
int32_t matchAt(const Units *u, int32_t i, const uint16_t *pattern, int32_t length) {
  int32_t k = 0, j = i;
  while (k < length) {
    if (j >= u->count) return 0;
    const Unit &n = u->items[j];
    if (j > i && n.run != u->items[i].run && !goesOn(runOf(u, i), runOf(u, j))) return 0;
    if (k > 0 && n.folded == 0xAD && pattern[k] != 0xAD) {
      j++;
      continue;
    }
    if (matchedAs(n.folded) != matchedAs(pattern[k])) return 0;
    k++;
    if (n.mark != 0) {
      if (k >= length || pattern[k] != n.mark) return 0;
      k++;
    }
    j++;
  }
  if (j < u->count && j > i) {
    const Unit &last = u->items[j - 1], &next = u->items[j];
    const Run &a = runOf(u, j - 1), &b = runOf(u, j);
    if (last.mark == 0 && goesOn(a, b) &&
        Ustring_isAccent(next.folded) && Ustring_accentMayFollow(last.folded))
      return 0;
  }
  return j - i;
}

// Index of the first unit at or after a point (x not less, y not greater).
int32_t indexAt(Units *u, int32_t page, int32_t x, int32_t y) {
  for (int32_t i = 0; i < u->count; i++) {
    const Run &r = runOf(u, i);
    if (r.page > page) return i;
    if (r.page != page || r.y > y) continue;
    measureRun(u, u->items[i].run);
    if (u->items[i].x >= x) return i;
  }
  return u->count;
}

// Index of the first unit of page (or of the first page after it).
int32_t firstOfPage(const Units *u, int32_t page) {
  int32_t i = 0;
  while (i < u->count && pageOf(u, i) < page) i++;
  return i;
}

// The unit a display position names, or -1; hint is a unit it may name
// (-1: none), tried before the runs are gone through.
int32_t unitOf(const Units *u, const Layout_DisplayPosition *p, int32_t hint) {
  if (hint >= 0 && hint < u->count) {
    const Run &r = runOf(u, hint);
    if (r.object == p->object && r.substring == p->substring && p->offset == hint - r.firstUnit) return hint;
  }
  for (int32_t k = 0; k < u->runCount; k++) {
    const Run &r = u->runs[k];
    if (r.object != p->object || r.substring != p->substring) continue;
    int32_t end = k + 1 < u->runCount ? u->runs[k + 1].firstUnit : u->count;
    return p->offset >= 0 && r.firstUnit + p->offset < end ? r.firstUnit + p->offset : -1;
  }
  return -1;
}

/* ---- results ---- */

// Node trails of objects, made and followed under the caller's read lock:
// in a document loaded on demand objects come and go with their pages, so a
// hit keeps the path to its objects rather than the objects.
int32_t *trailOf(Edr *doc, Edr_Obj obj) {
  int32_t positions[Edr_NodeTrail_MaxEntries];
  int32_t depth = 0;
  for (Edr_Obj o = obj; o != nullptr; o = o->parent) {
    if (depth == Edr_NodeTrail_MaxEntries) return nullptr;
    if (o->parent == nullptr) {
      if (o != doc->root) return nullptr;
      positions[depth++] = 0;
      break;
    }
    int32_t index = 0;
    for (Edr_Obj c = Edr_getGroupData(o->parent)->first; c != nullptr && c != o; c = c->next) index++;
    positions[depth++] = index;
  }
  int32_t *t = (int32_t *)Pal_Mem_malloc(sizeof(int32_t) * (size_t)(depth + 1));
  if (t == nullptr) return nullptr;
  for (int32_t i = 0; i < depth; i++) t[i] = positions[depth - 1 - i];
  t[depth] = -1;
  return t;
}

Edr_Obj followTrail(Edr *doc, const int32_t *trail) {
  if (trail == nullptr || trail[0] != 0) return nullptr;
  Edr_Obj o = doc->root;
  for (int32_t i = 1; o != nullptr && trail[i] >= 0; i++) {
    if (Edr_getObjectType(o) != Edr_ObjectType_Group) return nullptr;
    Edr_Obj c = Edr_getGroupData(o)->first;
    for (int32_t k = 0; c != nullptr && k < trail[i]; k++) c = c->next;
    o = c;
  }
  return o;
}

// The object a document position names (not claimed again), or null.
Edr_Obj objectOf(Edr *doc, const Layout_DocumentPosition *p) {
  return p->trail != nullptr ? followTrail(doc, p->trail) : p->object;
}
Edr_Obj startOf(Edr *doc, const Result *r) { return objectOf(doc, &r->start); }
Edr_Obj endOf(Edr *doc, const Result *r) { return objectOf(doc, &r->end); }

void clearPosition(Edr *doc, Layout_DocumentPosition *p) {
  if (p->object != nullptr) Edr_Obj_releaseHandle(doc, p->object);
  Pal_Mem_free(p->trail);
  *p = Layout_DocumentPosition{doc, nullptr, nullptr, 0, -1, -1, 0};
}

void clearPositions(Edr *doc, Result *r) {
  clearPosition(doc, &r->start);
  clearPosition(doc, &r->end);
  r->valid = 0;
}

// Where piece `substring` of a compact text object starts in its whole text.
int compactPieceStart(Edr_Layout_StaticObject *o, int32_t substring, int32_t *start) {
  *start = 0;
  Layout_Extract *ex = nullptr;
  int err = Layout_extractStart(&ex, o);
  for (int32_t i = 0; err == 0 && i < substring; i++) {
    const uint16_t *text = nullptr;
    int32_t length = 0;
    err = Layout_extractText(ex, &text, &length, nullptr, 0, 1);
    if (err == 0 && length > 0) *start += length;
  }
  Layout_extractFinish(ex);
  return err;
}

// The row and column of cell index cell of the sheet behind a sheet's
// cells' text object: 1, or 0 (-1 and -1) when there is no such cell.
int sheetCellAddress(const Layout_Hooks *hooks, Edr_Layout_StaticObject *o, int32_t cell, int32_t *row,
                     int32_t *column) {
  *row = *column = -1;
  Layout_CompactTable_Extract *cursor = hooks->startExtract(o);
  if (cursor == nullptr) return 0;
  int found = hooks->cellAddress(cursor, cell, row, column);
  if (!found) *row = *column = -1;
  hooks->finishExtract(cursor);
  return found;
}

// The document position of one end of a displayed hit; known, when not
// null, is the offset in the object's text where the position's run or
// piece starts (the units keep it).
int toDocumentPosition(Edr *doc, const Layout_DisplayPosition *d, Layout_DocumentPosition *p,
                       const int32_t *known) {
  clearPosition(doc, p);
  Edr_Layout_StaticObject *o = d->object;
  Edr_Obj obj = o != nullptr ? o->source : nullptr;
  if (obj == nullptr) return Layout_Search_Error_Gone; // text of no document object
  int32_t first = 0;
  int err = 0;
  int32_t row = -1, column = -1;
  const Layout_Hooks *hooks = Layout_hooksOfDocument(doc);
  if (o->kind == LayoutObject_CompactText)
    err = known != nullptr ? (first = *known, 0) : compactPieceStart(o, d->substring, &first);
  else if (hooks != nullptr && o->kind == hooks->sheetCells)
    sheetCellAddress(hooks, o, d->substring, &row, &column);
  else if (known != nullptr)
    first = *known;
  else
    err = Edr_Visual_getEdrTextOffset(doc, obj, o, Edr_Internal_getVisualData(doc)->pages, &first,
                                      nullptr);
  if (err != 0) return err;
  if (Edr_Internal_getOnDemandLoading(doc)) {
    p->trail = trailOf(doc, obj);
    if (p->trail == nullptr) return Error_OutOfMemory;
  } else {
    if ((err = Edr_Object_claimReference(doc, obj)) != 0) return err;
    p->object = obj;
  }
  p->offset = first + d->offset;
  p->substring = d->substring;
  p->row = row;
  p->column = column;
  return 0;
}

// Looks for the laid-out places of a result's two ends.
struct FindEnds {
  Edr *doc;
  Edr_Obj objects[2];
  const Layout_DocumentPosition *positions[2];
  Layout_DisplayPosition *found[2];
  int done[2];
  int err;
};

int findEndsCb(Edr_Layout_StaticObject *o, void *data, Edr_Layout_Page *page, Layout_Container *c,
               Point, int *stop) {
  FindEnds *f = (FindEnds *)data;
  if (o->source == nullptr) return 0;
  const Layout_Hooks *hooks = Layout_hooksOfDocument(f->doc);
  for (int e = 0; e < 2; e++) {
    if (f->done[e] || o->source != f->objects[e]) continue;
    const Layout_DocumentPosition *p = f->positions[e];
    int32_t offset = -1;
    if (o->kind == LayoutObject_CompactText) {
      int32_t first = 0;
      if ((f->err = compactPieceStart(o, p->substring, &first)) != 0) {
        *stop = 1;
        return 0;
      }
      offset = p->offset - first;
    } else if (o->kind == LayoutObject_Text) {
      const Layout_TextPart *t = (const Layout_TextPart *)Edr_Layout_StaticObject_part(o);
      int32_t first = 0;
      if ((f->err = Edr_Visual_getEdrTextOffset(f->doc, o->source, o,
                                                Edr_Internal_getVisualData(f->doc)->pages, &first,
                                                nullptr)) != 0) {
        *stop = 1;
        return 0;
      }
      if (p->offset >= first && p->offset < first + t->length) offset = p->offset - first;
    } else if (hooks != nullptr && o->kind == hooks->sheetCells) {
      // The same cell, on the page whose rows hold it.
      int32_t row = -1, column = -1, firstRow = 0, lastRow = -1;
      if (sheetCellAddress(hooks, o, p->substring, &row, &column) && row == p->row && column == p->column &&
          hooks->sheetPageRows(o, &firstRow, &lastRow) && row >= firstRow && row <= lastRow)
        offset = p->offset;
    }
    if (offset < 0) continue;
    int pieces = o->kind == LayoutObject_CompactText || (hooks != nullptr && o->kind == hooks->sheetCells);
    *f->found[e] = Layout_DisplayPosition{f->doc, Edr_Visual_pageIndex(f->doc, page), page, c, o,
                                          pieces ? p->substring : 0,
                                          offset, 0};
    f->done[e] = 1;
  }
  if (f->done[0] && f->done[1]) *stop = 1;
  return 0;
}

void destroyResult(Edr *doc, Result *r) {
  if (r == nullptr) return;
  clearPositions(doc, r);
  Pal_Mem_free(r);
}

// Brings a result's display positions up to date and gives the units of its
// ends (4108 when they are gone).
int toDisplay(Edr *doc, const Units *u, Result *r, int32_t *start, int32_t *end) {
  int err = Layout_convertEdrResultToDisplayList(doc, r);
  if (err == Error_Edr_OutOfRange) err = Layout_Search_Error_Gone;
  if (err != 0) return err;
  *start = unitOf(u, &r->startDisplay, u->hitStart);
  *end = unitOf(u, &r->endDisplay, u->hitEnd);
  return *start < 0 || *end < *start ? Layout_Search_Error_Gone : 0;
}

// Text sizes of the runs from the hit's first unit to its last.
void textSizes(const Units *u, Result *r, int32_t start, int32_t end) {
  r->smallest = r->largest = 0;
  const Edr_Layout_StaticObject *last = nullptr;
  for (int32_t i = start; i <= end; i++) {
    const Edr_Layout_StaticObject *o = runOf(u, i).object;
    if (o == last) continue;
    last = o;
    if (o->kind != LayoutObject_CompactText && o->kind != LayoutObject_Text) continue;
    const void *part = Edr_Layout_StaticObject_part((Edr_Layout_StaticObject *)o);
    const Layout_TextAttrs *attrs = o->kind == LayoutObject_CompactText
                                        ? ((const Layout_CompactTextPart *)part)->attrs
                                        : ((const Layout_TextPart *)part)->attrs;
    if (attrs == nullptr) continue;
    int32_t size = attrs->fontSize;
    if (r->smallest == 0 || size < r->smallest) r->smallest = size;
    if (size > r->largest) r->largest = size;
  }
}

/* ---- highlights ---- */

enum {
  Highlight_Current = Layout_Select_Current,
  Highlight_Listed = Layout_Select_Listed,
  Highlight_MadeCurrent = Layout_Select_MadeCurrent,
  Highlight_Demoted = Layout_Select_Demoted
};

Layout_DisplayPosition displayPosition(Edr *doc, const Units *u, int32_t i) {
  const Run &n = runOf(u, i);
  return Layout_DisplayPosition{doc, n.page, n.pageRecord, n.container, n.object, n.substring,
                                i - n.firstUnit, 0};
}

// Highlights the result's units in the colours the mode picks; its box
// becomes the highlight's first line.
int highlight(Edr *doc, Result *r, int mode) {
  return Layout_selectText(doc, &r->startDisplay, &r->endDisplay, &r->box, mode);
}

int32_t pageCount(Edr_VisualData *vd) {
  int32_t n = 0;
  for (Edr_Layout_Page *p = vd->pages; p != nullptr; p = p->next) n++;
  return n;
}

// Per-page mode: after a run of one page, chooses the page of the next run
// and turns an end or beginning that is not the document's into kind 7.
void splHandleResult(Edr *doc, Session *s, Layout_SearchResultInfo *info, int direction) {
  PerPage *pp = s->perPage;
  int32_t n = pageCount(Edr_Internal_getVisualData(doc));
  if (direction == 2 || n < 2) return;
  int kind = info->kind;
  int32_t next = -1;
  if (kind == Layout_Search_Found) pp->current = pp->lastResultPage;
  if (kind == Layout_Search_Nothing || kind == Layout_Search_Beginning || kind == Layout_Search_End) {
    if (direction == 0 && kind == Layout_Search_End) {
      s->status = 0;
      next = pp->current + 1 >= n ? 0 : pp->current + 1;
    } else if (direction == 1 &&
               (kind == Layout_Search_Beginning ||
                (kind == Layout_Search_Nothing && pp->current != pp->start))) {
      s->status = 2;
      next = pp->current == 0 ? n - 1 : pp->current - 1;
    }
    if (next >= 0) s->startX = s->startY = 0;
  }
  if ((kind == Layout_Search_End && pp->current != n - 1) ||
      (kind == Layout_Search_Beginning && pp->current != 0) ||
      (kind == Layout_Search_Nothing && pp->current != pp->start))
    info->kind = Layout_Search_NextPage;
  if (next >= 0) {
    s->startPage = next;
    pp->current = next;
    Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
    if ((vd->searchFlags & Layout_Search_StopAtStart) && next == pp->start) {
      s->stopSet = 1;
      s->stopPage = next;
      s->stopX = pp->startX;
      s->stopY = pp->startY;
    }
  }
  info->page = pp->current;
}

void notify(Edr *doc, Session *s, void *user, Layout_SearchResultFn fn, int kind, const Result *r,
            int32_t page) {
  if (fn == nullptr) return;
  Layout_SearchResultInfo info = {};
  info.kind = kind;
  info.page = page;
  if (kind == Layout_Search_Found && r != nullptr) {
    Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
    info.id = r->id;
    info.box = r->box;
    info.page = r->page;
    info.zoomSmallest = vd->smallestTextTarget == 0 || r->smallest == 0
                            ? 0
                            : (int32_t)(((uint64_t)(uint32_t)vd->smallestTextTarget << 16) /
                                        (uint32_t)r->smallest);
    info.zoomLargest = vd->largestTextTarget == 0 || r->largest == 0
                           ? 0x7FFFFFFF
                           : (int32_t)(((uint64_t)(uint32_t)vd->largestTextTarget << 16) /
                                       (uint32_t)r->largest);
  }
  if (s->perPage != nullptr) splHandleResult(doc, s, &info, s->direction);
  // The callback runs without the locks: it may call back into the document.
  Edr_readUnlockVisualData(doc);
  Edr_readUnlockDocument(doc);
  int direction = s->direction;
  fn(user, direction, &info); // the session may be gone after this
  Edr_readLockDocument(doc);
  Edr_readLockVisualData(doc);
}

// The worker running on s, or null.
Pal_Thread *workerOf(Session *s) {
  Pal_Thread_doMutexLock(&s->mutex);
  Pal_Thread *w = s->worker;
  Pal_Thread_doMutexUnlock(&s->mutex);
  return w;
}

// Progress between pages: 1 when the run must end (the session went or the
// worker is asked to stop; status 4 then).
int betweenPages(Edr *doc, Session *s, void *user, Layout_SearchResultFn fn, int32_t page,
                 Pal_Thread *onWorker) {
  Kelda_Context *ctx = Edr_getContext(doc);
  Pal_Thread_allowYield(ctx);
  if (Pal_Thread_testShutdown(ctx)) {
    s->status = 4;
    return 1;
  }
  if (fn == nullptr || page == s->lastProgressPage) return 0;
  s->lastProgressPage = page;
  notify(doc, s, user, fn, Layout_Search_Progress, nullptr, page);
  // Stopped, or replaced by a newer run on another worker.
  return sessionOf(doc) != s || (onWorker != nullptr && workerOf(s) != onWorker);
}

// A place between units of the document: its page and the index of a unit
// among that page's units (the page's unit count: after its last unit).
typedef int64_t Key;
Key keyOf(int32_t page, int32_t unit) { return (Key)((uint64_t)(uint32_t)page << 32 | (uint32_t)unit); }
int32_t pageOfKey(Key k) { return (int32_t)(k >> 32); }
const Key EndKey = keyOf(0x7FFFFFFF, 0); // after every page, however many there come to be

// The place of unit i of a collection whose first page is page first.
Key keyOfUnit(const Units *u, int32_t i) {
  int32_t page = pageOf(u, i);
  return keyOf(page, i - firstOfPage(u, page));
}

// A run's end: the session went or a newer run took its place while the
// locks were let go. The run says nothing more.
enum { Run_Superseded = -1 };

int superseded(Edr *doc, Session *s, Pal_Thread *onWorker) {
  return sessionOf(doc) != s || (onWorker != nullptr && workerOf(s) != onWorker);
}

// Pages laid out again at once when a run reaches one whose content was
// given back: the layout walks the document to the first of them, so that
// one walk for many pages costs much less than one walk each.
enum { RestoreAhead = 32, AheadRoom = 24 << 20 };

// Collects the units of pages first to last, laying out again first those
// of them whose content was given back, with the RestoreAhead pages that a
// run in direction (0 forward, 1 backward) reads next (the pages already
// read keep their layout or give it back as memory requires: a run holds
// no more layout than the pages it reads). Called with the two read locks,
// which are let go while pages are laid out. 0; Run_Superseded; 1 when a
// page could not be made again.
int loadPages(Edr *doc, Session *s, int32_t first, int32_t last, Units *u, Pal_Thread *onWorker,
              int direction = 0) {
  for (int attempt = 0;; attempt++) {
    Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
    int given = 0;
    int32_t i = 0;
    for (Edr_Layout_Page *p = vd->pages; p != nullptr && i <= last && !given; p = p->next, i++)
      given = i >= first && p->evicted;
    if (!given)
      return collectUnits(doc, vd, (vd->searchFlags & Layout_Search_MatchCase) != 0, s->locale, u, first, last);
    // Made again, a page may give its content back at once while memory is
    // short (the pages laid out after it): a few tries.
    if (attempt == 3) return Error_OutOfMemory;
    Edr_readUnlockVisualData(doc);
    Edr_readUnlockDocument(doc);
    // Pages ahead only while memory is plenty: their layout at once might
    // not fit where one page's does.
    int32_t ahead = attempt == 0 && !Pal_Mem_isShort(AheadRoom) ? RestoreAhead : 0;
    int32_t from = direction == 1 ? first - ahead : first, to = direction == 1 ? last : last + ahead;
    int err = Edr_Layout_restorePages(doc, from < 0 ? 0 : from, to);
    if (err != 0 && ahead > 0) err = Edr_Layout_restorePages(doc, first, last);
    Edr_readLockDocument(doc);
    Edr_readLockVisualData(doc);
    if (superseded(doc, s, onWorker)) return Run_Superseded;
    if (err != 0) return Error_OutOfMemory;
  }
}

// The place of the first unit at or after the point (x not less, y not
// greater) on page, or the end of the page.
int pointKey(Edr *doc, Session *s, int32_t page, int32_t x, int32_t y, Key *key, Pal_Thread *onWorker) {
  *key = keyOf(page < 0 ? 0 : page, 0);
  if (page < 0) return 0;
  Units u = {};
  int err = loadPages(doc, s, page, page, &u, onWorker);
  if (err == 0) *key = keyOf(page, indexAt(&u, page, x, y));
  freeUnits(&u);
  return err;
}

// Brings the current result up to date, its page laid out again if need
// be: the places of its first and last units (-1 without one). A result no
// longer laid out is dropped (outside list mode) and no longer current.
int currentKeys(Edr *doc, Session *s, Key *start, Key *end, Pal_Thread *onWorker) {
  *start = *end = -1;
  if (s->current == nullptr || !s->found) return 0;
  Units u = {};
  int32_t a = -1, b = -1, page = s->current->page;
  int err = loadPages(doc, s, page, page + 1, &u, onWorker);
  if (err == 0) err = toDisplay(doc, &u, s->current, &a, &b);
  if (err == Layout_Search_Error_Gone && s->current->page != page) {
    // A new layout moved it to another page.
    page = s->current->page;
    err = loadPages(doc, s, page, page + 1, &u, onWorker);
    if (err == 0) err = toDisplay(doc, &u, s->current, &a, &b);
  }
  if (err == 0) {
    *start = keyOfUnit(&u, a);
    *end = keyOfUnit(&u, b);
  }
  freeUnits(&u);
  if (err == Layout_Search_Error_Gone) {
    s->found = 0;
    if (!s->listMode) {
      destroyResult(doc, s->current);
      s->current = nullptr;
    }
    err = 0;
  }
  return err;
}

// Where a run looks for first units of a match.
struct Range {
  Key from, to;
  Key endBefore; // a backward match must end before this place (-1: any)
  int stopped;   // to or from is a stop position
};

// The run's range, from the session's start point, its current result
// (whose places are cur and curEnd, -1 without one), a pending goto and
// stop position.
int rangeOf(Edr *doc, Session *s, int backward, int gotoPending, Key cur, Key curEnd, Range *out,
            Pal_Thread *onWorker) {
  Range r = {0, EndKey, -1, 0};
  Key sp = 0;
  int err = pointKey(doc, s, s->startPage, s->startX, s->startY, &sp, onWorker);
  if (err != 0) return err;
  int st = s->status;
  if (!backward) {
    r.from = st == 0 ? sp : (st == 1 || st == 3) && cur >= 0 ? cur + 1 : st == 2 ? 0 : sp;
    r.to = st == 2 || st == 3 ? sp : EndKey;
    if (gotoPending) r.from = keyOf(s->gotoPage, 0);
  } else {
    r.from = st == 0 || st == 3 ? 0 : sp;
    if (st == 0 || st == 2) {
      r.to = st == 0 ? sp : EndKey;
    } else {
      r.to = EndKey;
      r.endBefore = curEnd;
    }
    if (st == 3 && cur >= 0) r.to = cur;
    if (gotoPending) r.to = keyOf(s->gotoPage, 0);
  }
  if (s->perPage != nullptr) {
    // One page a run.
    Key pageFrom = keyOf(s->perPage->current, 0), pageTo = keyOf(s->perPage->current + 1, 0);
    if (r.from < pageFrom) r.from = pageFrom;
    if (r.to > pageTo) r.to = pageTo;
  }
  // A stop position ends the run where the scan reaches it.
  if (s->stopSet) {
    Key at = 0;
    if ((err = pointKey(doc, s, s->stopPage, s->stopX, s->stopY, &at, onWorker)) != 0) return err;
    if (!backward && at >= r.from && at < r.to) {
      r.to = at;
      r.stopped = 1;
    } else if (backward && at > r.from && at <= r.to) {
      r.from = at;
      r.stopped = 1;
    }
  }
  *out = r;
  return 0;
}


// Appends res to the result list; 0 or 1.
int listAppend(Session *s, Result *res) {
  if (s->listCount == s->listCapacity) {
    int32_t capacity = s->listCapacity == 0 ? 8 : s->listCapacity * 2;
    Result **list = (Result **)Pal_Mem_realloc(s->list, sizeof(Result *) * (size_t)capacity);
    if (list == nullptr) return Error_OutOfMemory;
    s->list = list;
    s->listCapacity = capacity;
  }
  res->id = s->listCount;
  s->list[s->listCount++] = res;
  return 0;
}

// Sets a result's document positions from its display positions; startFirst
// and endFirst, when not null, are where the runs of its ends start in their
// objects' text.
int toDocument(Edr *doc, Result *r, const int32_t *startFirst, const int32_t *endFirst) {
  int err = toDocumentPosition(doc, &r->startDisplay, &r->start, startFirst);
  if (err == 0) err = toDocumentPosition(doc, &r->endDisplay, &r->end, endFirst);
  if (err != 0) {
    clearPositions(doc, r);
    return err;
  }
  r->valid = 1;
  r->updateId = Edr_Internal_getVisualData(doc)->updateId;
  return 0;
}

// Makes hit the current result: kept in the list in list mode (the old
// current hit back in list colours), else replacing the old one.
int storeHit(Edr *doc, Edr_VisualData *vd, Session *s, Units *u, const Hit &hit) {
  Result *res = (Result *)Pal_Mem_calloc(1, sizeof(Result));
  if (res == nullptr) return Error_OutOfMemory;
  clearPositions(doc, res);
  res->startDisplay = displayPosition(doc, u, hit.start);
  res->endDisplay = displayPosition(doc, u, hit.end);
  res->page = hit.page;
  res->updateId = vd->updateId;
  if (s->listMode) {
    if (listAppend(s, res) != 0) {
      Pal_Mem_free(res);
      return Error_OutOfMemory;
    }
    int32_t a = 0, b = 0;
    if (s->current != nullptr && toDisplay(doc, u, s->current, &a, &b) == 0) {
      int h = highlight(doc, s->current, Highlight_Demoted);
      if (h == Error_OutOfMemory) Error_setIgnoreErrOom();
    }
    s->currentListId = res->id;
  } else {
    destroyResult(doc, s->current);
  }
  s->current = res;
  textSizes(u, res, hit.start, hit.end);
  int h = highlight(doc, res, s->listMode ? Highlight_MadeCurrent : Highlight_Current);
  if (h == Error_OutOfMemory) Error_setIgnoreErrOom();
  // The units know where the hit's runs start in their objects' text.
  int32_t startFirst = runOf(u, hit.start).firstOffset, endFirst = runOf(u, hit.end).firstOffset;
  h = toDocument(doc, res, &startFirst, &endFirst);
  if (h == Error_OutOfMemory) Error_setIgnoreErrOom();
  u->hitStart = hit.start;
  u->hitEnd = hit.end;
  if (s->perPage != nullptr) s->perPage->lastResultPage = res->page;
  return 0;
}

// A run that failed with err: the search text is cleared, so that this and
// every later notification of the session say there is nothing to search
// for, and the caller hears it now. err.
int failRun(Edr *doc, Session *s, void *user, Layout_SearchResultFn fn, int err) {
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  if (vd->searchText != nullptr) vd->searchText[0] = 0;
  vd->searchTextLength = 0;
  notify(doc, s, user, fn, s->status == 4 ? Layout_Search_Cancelled : Layout_Search_NoText, nullptr,
         0);
  return err;
}

// 1 while a layout pass over the document runs (its later pages still to
// come).
int layoutGoesOn(Edr *doc) {
  Pal_Thread_doMutexLock(&doc->managerMutex);
  int on = !doc->managerStopped && !doc->loadFailed && doc->passInProgress;
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
  return on;
}

// 1 when page (0-based) is in the list with its layout made (or given
// back), not a placeholder.
int pageMade(Edr_VisualData *vd, int32_t page) {
  int32_t i = 0;
  Edr_Layout_Page *p = vd->pages;
  for (; p != nullptr && i < page; p = p->next) i++;
  return p != nullptr && !p->placeholder;
}

// Waits, without the locks, while the document's layout goes on and has
// not yet made page: a run that reaches the pages laid out so far follows
// the layout rather than report the document's end over pages still to
// come. 1 when the run must end (status 4 when asked to stop).
int awaitPage(Edr *doc, Session *s, int32_t page, Pal_Thread *onWorker) {
  Kelda_Context *ctx = Edr_getContext(doc);
  while (!pageMade(Edr_Internal_getVisualData(doc), page) && layoutGoesOn(doc)) {
    Edr_readUnlockVisualData(doc);
    Edr_readUnlockDocument(doc);
    Pal_Thread_yield(ctx); // to the pass, on the engine's other thread
    Edr_readLockDocument(doc);
    Edr_readLockVisualData(doc);
    if (Pal_Thread_testShutdown(ctx)) {
      s->status = 4;
      return 1;
    }
    if (superseded(doc, s, onWorker)) return 1;
  }
  return 0;
}

int run(Edr *doc, int backward, void *user, Layout_SearchResultFn fn) {
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  Session *s = sessionOf(doc);
  if (s == nullptr) return Layout_Search_Error_NoSearch;
  s->direction = backward;
  if (vd->searchText == nullptr || vd->searchTextLength == 0) {
    notify(doc, s, user, fn, Layout_Search_NoText, nullptr, 0);
    return Layout_Search_Error_NoText;
  }
  Pal_Thread *self = Pal_Thread_self(Edr_getContext(doc));
  Pal_Thread *onWorker = self != nullptr && workerOf(s) == self ? self : nullptr;
  Key cur = -1, curEnd = -1;
  int err = currentKeys(doc, s, &cur, &curEnd, onWorker);
  if (err == Run_Superseded) return 0;
  int gotoPending = s->gotoPending;
  Range r = {};
  if (err == 0) {
    if (s->found && !s->listMode) Layout_deselectAll(doc);
    s->gotoPending = 0;
    err = rangeOf(doc, s, backward, gotoPending, cur, curEnd, &r, onWorker);
  }
  // The pages from the range's first to its last, one at a time (forward,
  // or backward from the last), each with the page after it, where a match
  // begun on it may end; a backward run keeps the last hit of the page.
  Hit hit = {-1, -1, 0, {0, 0, 0, 0}};
  Units u = {};
  int ended = 0;
  int32_t first = pageOfKey(r.from), last = pageOfKey(r.to);
  int32_t page = backward ? last : first;
  while (err == 0) {
    if (backward ? page < first : page > last) break;
    if ((!backward || page < pageCount(vd)) && awaitPage(doc, s, page, onWorker)) {
      ended = 1;
      break;
    }
    int32_t count = pageCount(vd);
    if (page >= count) {
      if (!backward || count == 0) break;
      page = count - 1;
      continue;
    }
    err = loadPages(doc, s, page, page + 1, &u, onWorker, backward);
    if (err != 0) break;
    int32_t units = firstOfPage(&u, page + 1);
    for (int32_t i = 0; i < units; i++) {
      Key k = keyOf(page, i);
      if (k < r.from) continue;
      if (k >= r.to) break;
      int32_t n = matchAt(&u, i, vd->searchText, vd->searchTextLength);
      if (n == 0) continue;
      if (r.endBefore >= 0 && keyOfUnit(&u, i + n - 1) >= r.endBefore) continue;
      hit = Hit{i, i + n - 1, page, {0, 0, 0, 0}};
      if (!backward) break;
    }
    // The hit is stored from these units, before the locks are let go.
    if (hit.start >= 0) break;
    if (betweenPages(doc, s, user, fn, page, onWorker)) {
      ended = 1;
      break;
    }
    if (s->perPage != nullptr) break;
    page += backward ? -1 : 1;
  }
  if (err == Run_Superseded) {
    freeUnits(&u);
    return 0;
  }
  int found = err == 0 && !ended && hit.start >= 0;
  if (err == 0 && !ended) {
    int st = s->status;
    if (!backward)
      s->status = (st == 2 || st == 3) ? (found ? 3 : 0) : (found ? 1 : 2);
    else
      s->status = (st == 1 || st == 2) ? (found ? 1 : 0) : (found ? 3 : 2);
    if (!found && r.stopped) {
      // Back at the stop position: the search is done there.
      s->status = 0;
      s->stopSet = 0;
    }
    if (found) err = storeHit(doc, vd, s, &u, hit);
    s->found = found && err == 0;
    // The hit's page is reported searched as well.
    if (err == 0 && found && betweenPages(doc, s, user, fn, page, onWorker)) ended = 1;
  }
  freeUnits(&u);
  if (err != 0 || ended) {
    if (err == 0 && s->status == 4 && sessionOf(doc) == s) {
      notify(doc, s, user, fn, Layout_Search_Cancelled, nullptr, 0);
      return Error_Shutdown;
    }
    if (err != 0) return failRun(doc, s, user, fn, err);
    return 0; // stopped or replaced by the callback itself: it knows
  }
  int kind = found ? Layout_Search_Found
             : s->status == 0 ? Layout_Search_Nothing
             : backward ? Layout_Search_Beginning : Layout_Search_End;
  notify(doc, s, user, fn, kind, found ? s->current : nullptr, 0);
  return 0;
}


int flowModeOf(Edr *doc) {
  Kelda_Context *ctx = Edr_getContext(doc);
  return ctx == nullptr || Edr_slot(ctx)->cde == nullptr ? 0 : Edr_slot(ctx)->cde->flowMode;
}

int startSession(Edr *doc, int32_t page, int32_t x, int32_t y) {
  Layout_searchCancel(doc, nullptr);
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  Session *s = (Session *)Pal_Mem_calloc(1, sizeof(Session));
  if (s == nullptr) return Error_OutOfMemory;
  int err = Pal_Thread_mutexInit(Edr_getContext(doc), &s->mutex);
  if (err != 0) {
    Pal_Mem_free(s);
    return err;
  }
  if ((vd->searchFlags & Layout_Search_PerPage) && Edr_Internal_getOnDemandLoading(doc)) {
    s->perPage = (PerPage *)Pal_Mem_calloc(1, sizeof(PerPage));
    if (s->perPage == nullptr) {
      Pal_Thread_doMutexDestroy(&s->mutex);
      Pal_Mem_free(s);
      return Error_OutOfMemory;
    }
    *s->perPage = PerPage{page, page, x, y, -1};
  }
  s->doc = doc;
  s->listMode = (vd->searchFlags & Layout_Search_List) != 0;
  s->currentListId = -1;
  s->lastProgressPage = -1;
  lowerLocale(s->locale);
  s->startPage = page;
  s->startX = x;
  s->startY = y;
  vd->searchSession = s;
  vd->searchActive = 1;
  return 0;
}

} // namespace

int Layout_convertDisplayListResultToEdr(Edr *doc, Layout_SearchResult *r) {
  return toDocument(doc, r, nullptr, nullptr);
}

int Layout_convertEdrResultToDisplayList(Edr *doc, Layout_SearchResult *r) {
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  if (r->updateId == vd->updateId) {
    r->page = r->startDisplay.pageNumber;
    return 0;
  }
  if (!r->valid) return Layout_Search_Error_Gone;
  FindEnds f = {doc, {startOf(doc, r), endOf(doc, r)}, {&r->start, &r->end}, {nullptr, nullptr},
                {0, 0}, 0};
  for (int e = 0; e < 2; e++) {
    const Layout_DocumentPosition *p = f.positions[e];
    if (f.objects[e] == nullptr)
      return p->trail != nullptr ? (int)Error_Edr_OutOfRange : (int)Layout_Search_Error_Gone;
  }
  Layout_DisplayPosition start = {}, end = {};
  f.found[0] = &start;
  f.found[1] = &end;
  int stop = 0;
  int err = Edr_Visual_traverseStaticObjsInPageList(vd->pages, findEndsCb, &f, &stop);
  if (err == 0) err = f.err;
  if (err != 0) return err;
  if (!f.done[0] || !f.done[1]) return Layout_Search_Error_Gone;
  r->startDisplay = start;
  r->endDisplay = end;
  r->page = start.pageNumber;
  r->updateId = vd->updateId;
  return 0;
}

void Layout_destroySearchResult(Layout_SearchResult *r) {
  if (r != nullptr) destroyResult(r->start.doc, r);
}

namespace {

struct PageOf {
  Edr *doc;
  Edr_Obj obj;
  int32_t offset;
  Edr_Layout_Page *page;
  int err;
};

int pageOfCb(Edr_Layout_StaticObject *o, void *data, Edr_Layout_Page *page, Layout_Container *,
             Point, int *stop) {
  PageOf *f = (PageOf *)data;
  if (o->source != f->obj) return 0;
  if (o->kind != LayoutObject_Text) {
    if (f->page == nullptr) f->page = page;
    *stop = 1;
    return 0;
  }
  // Text goes on over pages: the last page whose run starts at or before
  // the offset.
  int32_t first = 0;
  f->err = Edr_Visual_getEdrTextOffset(f->doc, f->obj, o, Edr_Internal_getVisualData(f->doc)->pages,
                                       &first, nullptr);
  if (f->err != 0) {
    *stop = 1;
    return 0;
  }
  if (f->page == nullptr || first <= f->offset) f->page = page;
  else *stop = 1;
  return 0;
}

} // namespace

int Edr_Visual_findPageContainingObject(Edr *doc, Edr_VisualData *vd, Edr_Obj obj, int32_t offset,
                                        Edr_Layout_Page **page) {
  *page = nullptr;
  if (vd == nullptr || obj == nullptr) return Layout_Status_NoSuchPage;
  PageOf f = {doc, obj, offset, nullptr, 0};
  int stop = 0;
  int err = Edr_Visual_traverseStaticObjsInPageList(vd->pages, pageOfCb, &f, &stop);
  if (err == 0) err = f.err;
  if (err != 0) return err;
  if (f.page == nullptr) return Layout_Status_NoSuchPage;
  *page = f.page;
  return 0;
}

int Layout_searchResume(Edr *doc, int32_t page, int32_t x, int32_t y) {
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  if (vd == nullptr || vd->searchText == nullptr || vd->searchTextLength == 0)
    return Layout_Search_Error_NoSearch;
  if (flowModeOf(doc) == 2) return Layout_Search_Error_FlowMode;
  return startSession(doc, page, x, y);
}

int Layout_searchStart(Edr *doc, const uint16_t *text, int32_t page, int32_t x, int32_t y,
                       int32_t smallest, int32_t largest, uint32_t flags) {
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  if (vd == nullptr) return Layout_Search_Error_NoSearch;
  if (text == nullptr || text[0] == 0) return Layout_Search_Error_NoText;
  if (flowModeOf(doc) == 2) return Layout_Search_Error_FlowMode;
  char locale[16];
  lowerLocale(locale);
  uint16_t *folded = Ustring_convertStringForComparison(text, (flags & Layout_Search_MatchCase) != 0,
                                                        locale);
  if (folded == nullptr) return Error_OutOfMemory;
  Pal_Mem_free(vd->searchText);
  vd->searchText = folded;
  vd->searchTextLength = (int32_t)ustrlen(folded);
  vd->searchFlags = flags;
  vd->smallestTextTarget = smallest;
  vd->largestTextTarget = largest;
  return startSession(doc, page, x, y);
}

int Layout_searchForward(Edr *doc, void *user, Layout_SearchResultFn fn) { return run(doc, 0, user, fn); }
int Layout_searchBack(Edr *doc, void *user, Layout_SearchResultFn fn) { return run(doc, 1, user, fn); }

int Layout_searchSnapToResult(Edr *doc, void *user, Layout_SearchResultFn fn) {
  Session *s = sessionOf(doc);
  if (s == nullptr) return Layout_Search_Error_NoSearch;
  if (s->listMode) {
    Result *r = s->currentListId >= 0 && s->currentListId < s->listCount ? s->list[s->currentListId]
                                                                         : nullptr;
    if (r == nullptr) {
      s->direction = 2;
      notify(doc, s, user, fn, Layout_Search_Nothing, nullptr, 0);
      return Layout_Search_Error_NoResult;
    }
    s->current = r;
    s->found = 1;
  } else if (!s->found && (s->status == 0 || s->status == 2)) {
    // Nothing yet: look the other way, twice if the first found nothing.
    int back = s->direction == 0;
    for (int i = 0; i < 2 && !s->found && (s->status == 0 || s->status == 2); i++) {
      int err = run(doc, back, nullptr, nullptr);
      if (err != 0) {
        s->direction = 2;
        return failRun(doc, s, user, fn, err);
      }
      if ((s = sessionOf(doc)) == nullptr) return 0;
    }
  }
  s->direction = 2;
  int kind = s->found ? Layout_Search_Found
             : s->status == 0 ? Layout_Search_Nothing
             : Layout_Search_End;
  notify(doc, s, user, fn, kind, s->found ? s->current : nullptr, 0);
  return 0;
}

int Layout_searchGotoPage(Edr *doc, int32_t page) {
  Session *s = sessionOf(doc);
  if (s == nullptr) return Layout_Search_Error_NoSearch;
  s->gotoPending = 1;
  s->gotoPage = page;
  int32_t r = s->found && s->current != nullptr ? s->current->page : s->startPage;
  if (page > s->startPage && r < s->startPage) s->status = 1;
  if (page <= s->startPage && r >= s->startPage) s->status = 3;
  return 0;
}

int Layout_searchSetStopPosition(Edr *doc, int32_t page, int32_t x, int32_t y) {
  Session *s = sessionOf(doc);
  if (s == nullptr) return 0;
  s->stopSet = 1;
  s->stopPage = page;
  s->stopX = x;
  s->stopY = y;
  return 1;
}

namespace {

int isSpace(uint16_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

Result *resultById(Session *s, int32_t id) {
  if (!s->listMode) return s->found ? s->current : nullptr;
  return id >= 0 && id < s->listCount ? s->list[id] : nullptr;
}

// Draws a result again with mode after bringing it up to date.
int rehighlight(Edr *doc, Result *r, int mode) {
  int err = Layout_convertEdrResultToDisplayList(doc, r);
  if (err == Error_Edr_OutOfRange) err = Layout_Search_Error_Gone;
  if (err == Layout_Search_Error_Gone && Edr_Internal_getOnDemandLoading(doc)) return 0;
  if (err != 0) return err;
  err = highlight(doc, r, mode);
  return err == Error_OutOfMemory ? 0 : err;
}

} // namespace

int Layout_searchGetResultInfo(Edr *doc, int32_t id, Layout_SearchResultInfo *info) {
  Session *s = sessionOf(doc);
  if (s == nullptr) return Layout_Search_Error_NoSearch;
  Result *r = resultById(s, id);
  if (r == nullptr) return Layout_Search_Error_NoResult;
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  *info = Layout_SearchResultInfo{r->id, Layout_Search_Found, r->box, r->page, 0, 0x7FFFFFFF};
  if (vd->smallestTextTarget != 0 && r->smallest != 0)
    info->zoomSmallest = (int32_t)(((uint64_t)(uint32_t)vd->smallestTextTarget << 16) / (uint32_t)r->smallest);
  if (vd->largestTextTarget != 0 && r->largest != 0)
    info->zoomLargest = (int32_t)(((uint64_t)(uint32_t)vd->largestTextTarget << 16) / (uint32_t)r->largest);
  return 0;
}

int Layout_searchSetCurrentListResult(Edr *doc, int32_t id) {
  Session *s = sessionOf(doc);
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  if (s == nullptr) return Layout_Search_Error_NoSearch;
  if (vd->searchText == nullptr || vd->searchTextLength == 0) return Layout_Search_Error_NoText;
  if (!s->listMode || id < 0 || id >= s->listCount) return Layout_Search_Error_NoResult;
  int err = 0;
  if (s->currentListId >= 0) err = rehighlight(doc, s->list[s->currentListId], Highlight_Demoted);
  if (err == 0) err = rehighlight(doc, s->list[id], Highlight_MadeCurrent);
  if (err == 0) {
    s->currentListId = id;
    s->current = s->list[id];
    s->found = 1;
  }
  return err;
}

int Layout_searchGetText(Edr *doc, int32_t id, int32_t before, int32_t after, uint16_t **text,
                         int32_t *offset) {
  *text = nullptr;
  *offset = 0;
  Session *s = sessionOf(doc);
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  if (s == nullptr || vd->searchText == nullptr) return Layout_Search_Error_NoSearch;
  Result *r = resultById(s, id);
  if (r == nullptr) return Layout_Search_Error_NoResult;
  Edr_Obj startObj = r->valid ? startOf(doc, r) : nullptr;
  const Edr_Text *t = startObj != nullptr && Edr_getObjectType(startObj) == Edr_ObjectType_Text
                          ? Edr_getTextData(startObj)
                          : nullptr;
  int32_t n = t == nullptr ? 0 : t->length, g = r->start.offset;
  // A narrow text is read in its 16-bit form.
  uint16_t *widened = t != nullptr && t->chars == nullptr && n > 0 ? Edr_Text_dupChars(t, 0, n) : nullptr;
  if (t != nullptr && t->chars == nullptr && n > 0 && widened == nullptr) return Error_OutOfMemory;
  const uint16_t *all = t == nullptr ? nullptr : t->chars != nullptr ? t->chars : widened;
  uint16_t *piece = nullptr;
  if (all != nullptr && g >= 0 && g < n) {
    // The piece starts on a word boundary at most `before` units back.
    int32_t from = 0;
    if (before > 0 && before < g) {
      from = g - before - 1;
      while (from < g && !(from == 0 || isSpace(all[from - 1]))) from++;
    }
    while (from < g && isSpace(all[from])) from++;
    // ... and ends on one at most `after` units after the match.
    int32_t matchEnd = endOf(doc, r) == startObj && r->end.offset < n ? r->end.offset + 1 : n;
    int64_t want = (int64_t)matchEnd + (after > 0 ? after : 0);
    int32_t to = want >= n ? n : (int32_t)want;
    if (to < n) {
      int32_t b = to;
      while (b > matchEnd && !isSpace(all[b])) b--;
      if (b > matchEnd) to = b;
    }
    if (to > from) {
      const uint16_t *f = vd->searchText;
      int keep = isSpace(f[0]);
      for (int32_t i = 1; i < vd->searchTextLength && !keep; i++)
        keep = isSpace(f[i]) && isSpace(f[i - 1]);
      if (keep) {
        piece = (uint16_t *)Pal_Mem_malloc(sizeof(uint16_t) * (size_t)(to - from + 1));
        if (piece == nullptr) {
          Pal_Mem_free(widened);
          return Error_OutOfMemory;
        }
        for (int32_t i = from; i < to; i++) piece[i - from] = all[i];
        piece[to - from] = 0;
        *offset = g - from;
      } else {
        piece = Ustring_strndupStripWhitespace(all + from, to - from);
        if (piece == nullptr) {
          Pal_Mem_free(widened);
          return Error_OutOfMemory;
        }
        *offset = Ustring_getOffsetCompressed(all + from, to - from, g - from);
      }
      if (*offset < 0 || *offset > (int32_t)ustrlen(piece)) {
        Pal_Mem_free(piece);
        piece = nullptr;
      }
    }
  }
  Pal_Mem_free(widened);
  if (piece == nullptr) {
    // No text to show around the hit: the search text itself.
    *offset = 0;
    piece = ustrdup(vd->searchText);
    if (piece == nullptr) return Error_OutOfMemory;
  }
  *text = piece;
  return 0;
}

void Layout_searchRestoreHighlight(Edr *doc) {
  Session *s = sessionOf(doc);
  if (s == nullptr || s->current == nullptr || !s->current->valid) return;
  if (flowModeOf(doc) == 2) {
    Layout_searchCancel(doc, nullptr);
    return;
  }
  Layout_deselectAll(doc);
  int err = 0;
  if (s->listMode) {
    for (int32_t i = 0; i < s->listCount && err == 0; i++)
      err = rehighlight(doc, s->list[i], i == s->currentListId ? Highlight_Current : Highlight_Listed);
  } else if (s->found) {
    err = rehighlight(doc, s->current, Highlight_Current);
  }
  if (err != 0) Layout_searchCancel(doc, nullptr);
}

void Layout_splSearchSetCurrentPage(Edr *doc, int32_t page) {
  Session *s = sessionOf(doc);
  if (s != nullptr && s->perPage != nullptr) s->perPage->current = page;
}

int Layout_searchStatus(Edr *doc) {
  Session *s = sessionOf(doc);
  return s == nullptr ? -1 : s->status;
}

namespace {

// Frees what a session holds, and the session.
void freeSession(Session *s) {
  if (s->listMode) {
    for (int32_t i = 0; i < s->listCount; i++) destroyResult(s->doc, s->list[i]);
  } else {
    destroyResult(s->doc, s->current);
  }
  Pal_Mem_free(s->list);
  Pal_Mem_free(s->perPage);
  Pal_Thread_doMutexDestroy(&s->mutex);
  Pal_Mem_free(s);
}

// Ends the session; outside list mode its current result goes to *keep
// (when asked) instead of being freed.
void cancelSession(Edr *doc, Result **keep) {
  if (keep != nullptr) *keep = nullptr;
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  Session *s = sessionOf(doc);
  if (s == nullptr) return;
  Layout_deselectAll(doc);
  vd->searchSession = nullptr;
  vd->searchActive = 0;
  if (keep != nullptr && !s->listMode && s->found) {
    *keep = s->current;
    s->current = nullptr;
  }
  // A running worker is stopped and joined, unless this is its own
  // callback. The session is freed by whoever lets go of it last: here, or
  // the last worker still running on it.
  Pal_Thread_doMutexLock(&s->mutex);
  Worker *job = nullptr;
  if (!(s->job != nullptr && s->worker == Pal_Thread_self(Edr_getContext(doc)))) {
    job = s->job;
    s->job = nullptr;
  }
  Pal_Thread_doMutexUnlock(&s->mutex);
  if (job != nullptr) {
    Worker_shutdown(job);
    Edr_readUnlockVisualData(doc);
    Edr_readUnlockDocument(doc);
    Worker_join(job);
    Edr_readLockDocument(doc);
    Edr_readLockVisualData(doc);
  }
  Pal_Thread_doMutexLock(&s->mutex);
  s->cancelled = 1;
  int last = s->workers == 0;
  Pal_Thread_doMutexUnlock(&s->mutex);
  if (last) freeSession(s);
}

} // namespace

void Layout_searchCancel(Edr *doc, Layout_SearchResult **current) { cancelSession(doc, current); }

void Layout_searchFreeSession(void *session) {
  if (session != nullptr) freeSession((Session *)session);
}

void Layout_searchDestroy(Edr *doc) {
  Layout_searchCancel(doc, nullptr);
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  if (vd == nullptr) return;
  Pal_Mem_free(vd->searchText);
  vd->searchText = nullptr;
  vd->searchTextLength = 0;
}

/* ---- the table and the document calls --------------------------------------------------------- */

namespace {

struct Locked {
  Edr *doc;
  explicit Locked(Edr *d) : doc(d) {
    Edr_readLockDocument(doc);
    Edr_readLockVisualData(doc);
  }
  ~Locked() {
    Edr_readUnlockVisualData(doc);
    Edr_readUnlockDocument(doc);
  }
};

int opStart(Edr *doc, const uint16_t *text, int32_t page, int32_t x, int32_t y, int32_t smallest,
            int32_t largest, uint32_t flags) {
  Locked l(doc);
  return Layout_searchStart(doc, text, page, x, y, smallest, largest, flags);
}

void opDestroy(Edr *doc) {
  Locked l(doc);
  Layout_searchDestroy(doc);
}

void searchWorker(void *data) {
  Session *s = (Session *)data;
  Edr *doc = s->doc;
  Edr_readLockDocument(doc);
  Edr_readLockVisualData(doc);
  int err = 0, skip = 0;
  void *token = nullptr;
  if (!skip && s->claim != nullptr) {
    // The page the run will search is claimed without the locks.
    int32_t page = s->perPage == nullptr ? s->startPage
                   : s->runDirection == 2 && s->perPage->lastResultPage >= 0
                       ? s->perPage->lastResultPage
                       : s->perPage->current;
    Layout_SearchClaimFn claim = s->claim;
    void *user = s->user;
    Edr_readUnlockVisualData(doc);
    Edr_readUnlockDocument(doc);
    skip = claim(user, page, &token) != 0;
    Edr_readLockDocument(doc);
    Edr_readLockVisualData(doc);
  }
  if (!skip && sessionOf(doc) == s) {
    if (s->runDirection == 0)
      err = Layout_searchForward(doc, s->user, s->result);
    else if (s->runDirection == 1)
      err = Layout_searchBack(doc, s->user, s->result);
    else if (s->runDirection == 2)
      err = Layout_searchSnapToResult(doc, s->user, s->result);
  }
  if (token != nullptr && s->release != nullptr) {
    Layout_SearchReleaseFn release = s->release;
    void *user = s->user;
    Edr_readUnlockVisualData(doc);
    Edr_readUnlockDocument(doc);
    release(user, token);
    Edr_readLockDocument(doc);
    Edr_readLockVisualData(doc);
  }
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
  // Detach only while the session still holds this job; a canceller that
  // took it joins it instead.
  Pal_Thread_doMutexLock(&s->mutex);
  if (s->job != nullptr && s->worker == Pal_Thread_self(Edr_getContext(doc))) {
    Worker_detach(s->job);
    s->job = nullptr;
  }
  int last = --s->workers == 0 && s->cancelled;
  Pal_Thread_doMutexUnlock(&s->mutex);
  if (last) freeSession(s);
  Edr_readUnlockVisualData(doc);
  Edr_readUnlockDocument(doc);
}

void workerStart(void *data) {
  Session *s = (Session *)data;
  Pal_Thread_doMutexLock(&s->mutex);
  s->worker = Pal_Thread_self(Edr_getContext(s->doc));
  Pal_Thread_doMutexUnlock(&s->mutex);
  searchWorker(data);
}

int opExecute(Edr *doc, int direction, void *user, Layout_SearchResultFn result,
              Layout_SearchClaimFn claim, Layout_SearchReleaseFn release) {
  Locked l(doc);
  Session *s = sessionOf(doc);
  if (s == nullptr) return 0;
  Pal_Thread_doMutexLock(&s->mutex);
  Worker *job = s->job;
  if (job != nullptr && direction == 2) {
    Pal_Thread_doMutexUnlock(&s->mutex);
    return 0;
  }
  s->job = nullptr;
  int own = s->worker == Pal_Thread_self(Edr_getContext(doc));
  Pal_Thread_doMutexUnlock(&s->mutex);
  if (job != nullptr) {
    if (own) {
      Worker_detach(job); // asked from the worker's own callback: it is ending anyway
    } else {
      Worker_shutdown(job);
      Edr_readUnlockVisualData(doc);
      Edr_readUnlockDocument(doc);
      Worker_join(job);
      Edr_readLockDocument(doc);
      Edr_readLockVisualData(doc);
      if ((s = sessionOf(doc)) == nullptr) return 0;
    }
  }
  s->runDirection = direction;
  s->user = user;
  s->result = result;
  s->claim = claim;
  s->release = release;
  Pal_Thread_doMutexLock(&s->mutex);
  s->worker = nullptr;
  s->workers++;
  int err = Worker_createInternal(Edr_getContext(doc), &s->job, 1, workerStart, s, nullptr, 4096,
                                  "doSearchWorker");
  if (err != 0) s->workers--;
  Pal_Thread_doMutexUnlock(&s->mutex);
  return err;
}

void opStop(Edr *doc) {
  Result *r = nullptr;
  {
    Locked l(doc);
    cancelSession(doc, &r);
  }
  if (r == nullptr) return;
  // The property "SearchToSelection" turns the hit into the selection.
  Kelda_Context *ctx = Edr_getContext(doc);
  if (r->valid && ctx != nullptr &&
      Pal_Properties_getInt(ctx, ctx->properties, "SearchToSelection", 0) == 1) {
    // Trails are followed to claimed objects here: the locks are not held.
    Edr_Obj a = r->start.object, b = r->end.object;
    Edr *unused = nullptr;
    int err = 0;
    if (r->start.trail != nullptr) {
      err = Edr_NodeTrail_getHandle(doc, r->start.trail, &a, &unused);
      if (err == 0 && Edr_NodeTrail_getHandle(doc, r->end.trail, &b, &unused) != 0) b = nullptr;
      if (b == nullptr) err = Layout_Search_Error_Gone;
    }
    const Edr_Hooks *hooks = Edr_hooksOf(ctx);
    if (err == 0 && hooks == nullptr) err = Edr_Hooks_Error_NoEditing;
    if (err == 0)
      err = hooks->selSelect(doc, a, r->start.offset, r->start.offset, nullptr, 0, Edr_Sel_Mode_Caret);
    if (err == 0)
      err = hooks->selSelect(doc, b, r->end.offset, r->end.offset + 1, nullptr, 0, Edr_Sel_Mode_MoveEnd);
    if (r->start.trail != nullptr) {
      if (a != nullptr) Edr_Obj_releaseHandle(doc, a);
      if (b != nullptr) Edr_Obj_releaseHandle(doc, b);
    }
    if (err == 0) err = Edr_Event_dispatchInfoActual(ctx, Edr_Info_Selection, doc, 0);
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
  }
  Edr_readLockDocument(doc);
  destroyResult(doc, r);
  Edr_readUnlockDocument(doc);
}

int opResume(Edr *doc, int32_t page, int32_t x, int32_t y) {
  Locked l(doc);
  return Layout_searchResume(doc, page, x, y);
}

int opInProgress(Edr *doc) {
  Locked l(doc);
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  return vd == nullptr ? 0 : vd->searchActive;
}

int opGotoPage(Edr *doc, int32_t page) {
  int32_t n = 0;
  int err = Edr_Layout_countPages(doc, &n);
  if (err != 0 || page < 0 || page >= n) return err;
  Locked l(doc);
  return Layout_searchGotoPage(doc, page);
}

void opRestoreHighlight(Edr *doc) {
  Locked l(doc);
  Layout_searchRestoreHighlight(doc);
}

int opGetResultInfo(Edr *doc, int32_t id, Layout_SearchResultInfo *info) {
  Locked l(doc);
  return Layout_searchGetResultInfo(doc, id, info);
}

int opSetCurrentListResult(Edr *doc, int32_t id) {
  Locked l(doc);
  return Layout_searchSetCurrentListResult(doc, id);
}

int opGetText(Edr *doc, int32_t id, int32_t before, int32_t after, uint16_t **text,
              int32_t *offset) {
  Locked l(doc);
  return Layout_searchGetText(doc, id, before, after, text, offset);
}

void opSplSetCurrentPage(Edr *doc, int32_t page) {
  Locked l(doc);
  Layout_splSearchSetCurrentPage(doc, page);
}

int opSetStopPosition(Edr *doc, int32_t page, int32_t x, int32_t y) {
  Locked l(doc);
  return Layout_searchSetStopPosition(doc, page, x, y);
}

const Layout_SearchApi searchApi = {
    .start = opStart,
    .destroy = opDestroy,
    .execute = opExecute,
    .stop = opStop,
    .resume = opResume,
    .inProgress = opInProgress,
    .gotoPage = opGotoPage,
    .restoreHighlight = opRestoreHighlight,
    .getResultInfo = opGetResultInfo,
    .setCurrentListResult = opSetCurrentListResult,
    .getText = opGetText,
    .splSetCurrentPage = opSplSetCurrentPage,
    .setStopPosition = opSetStopPosition,
};

const Layout_SearchApi *apiOf(Edr *doc) {
  Kelda_Context *ctx = doc == nullptr ? nullptr : Edr_getContext(doc);
  return ctx == nullptr ? nullptr : (const Layout_SearchApi *)Docview_slot(ctx)->searchApi;
}

} // namespace

int Edr_Layout_searchInit(Kelda_Context *ctx) {
  // The table is the same for every engine: the slot points at it.
  if (ctx != nullptr && Docview_slot(ctx)->searchApi == nullptr) Docview_slot(ctx)->searchApi = &searchApi;
  return 0;
}

int Edr_Layout_searchStart(Edr *doc, const uint16_t *text, int32_t page, int32_t x, int32_t y,
                           int32_t smallest, int32_t largest, uint32_t flags) {
  const Layout_SearchApi *a = apiOf(doc);
  return a == nullptr ? 0 : a->start(doc, text, page, x, y, smallest, largest, flags);
}
void Edr_Layout_searchDestroy(Edr *doc) {
  if (const Layout_SearchApi *a = apiOf(doc)) a->destroy(doc);
}
int Edr_Layout_search(Edr *doc, int direction, void *user, Layout_SearchResultFn result,
                      Layout_SearchClaimFn claim, Layout_SearchReleaseFn release) {
  const Layout_SearchApi *a = apiOf(doc);
  return a == nullptr ? Layout_Search_Error_NoSearch : a->execute(doc, direction, user, result, claim, release);
}
void Edr_Layout_searchStop(Edr *doc) {
  if (const Layout_SearchApi *a = apiOf(doc)) a->stop(doc);
}
int Edr_Layout_searchResume(Edr *doc, int32_t page, int32_t x, int32_t y) {
  const Layout_SearchApi *a = apiOf(doc);
  return a == nullptr ? Layout_Search_Error_NoSearch : a->resume(doc, page, x, y);
}
int Edr_Layout_searchInProgress(Edr *doc) {
  const Layout_SearchApi *a = apiOf(doc);
  return a == nullptr ? 0 : a->inProgress(doc);
}
int Edr_Layout_searchGotoPage(Edr *doc, int32_t page) {
  const Layout_SearchApi *a = apiOf(doc);
  return a == nullptr ? Layout_Search_Error_NoSearch : a->gotoPage(doc, page);
}
void Edr_Layout_searchRestoreHighlight(Edr *doc) {
  if (const Layout_SearchApi *a = apiOf(doc)) a->restoreHighlight(doc);
}
int Edr_Layout_searchGetResultInfo(Edr *doc, int32_t id, Layout_SearchResultInfo *info) {
  const Layout_SearchApi *a = apiOf(doc);
  return a == nullptr ? Layout_Search_Error_NoSearch : a->getResultInfo(doc, id, info);
}
int Edr_Layout_searchSetCurrentListResult(Edr *doc, int32_t id) {
  const Layout_SearchApi *a = apiOf(doc);
  return a == nullptr ? Layout_Search_Error_NoSearch : a->setCurrentListResult(doc, id);
}
int Edr_Layout_searchGetText(Edr *doc, int32_t id, int32_t before, int32_t after, uint16_t **text,
                             int32_t *offset) {
  const Layout_SearchApi *a = apiOf(doc);
  return a == nullptr ? Layout_Search_Error_NoSearch : a->getText(doc, id, before, after, text, offset);
}
void Edr_Layout_splSearchSetCurrentPage(Edr *doc, int32_t page) {
  if (const Layout_SearchApi *a = apiOf(doc)) a->splSetCurrentPage(doc, page);
}
int Edr_Layout_searchSetStopPosition(Edr *doc, int32_t page, int32_t x, int32_t y) {
  const Layout_SearchApi *a = apiOf(doc);
  return a == nullptr ? 0 : a->setStopPosition(doc, page, x, y);
}
