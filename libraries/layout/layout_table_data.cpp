// The records of table layout: length lists with their multi-column
// constraints, the layout data kept on table objects, the data of one
// layout of a table and of one cell, and the running state of the minimum
// and maximum width computation.
#include "libraries/edr/tree/edr_object.h"
#include "libraries/layout/block_background.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/layout_style.h"
#include "libraries/layout/layout_table.h"
#include "libraries/layout/static_object.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_values.h"

namespace {

int32_t max32(int32_t a, int32_t b) { return a > b ? a : b; }

// The head comes in by value, so the caller has to clear its own pointer afterwards, as
// Layout_LengthList_deleteConstraints does.
void freeConstraints(Layout_LengthConstraint *c) {
  while (c != nullptr) {
    Layout_LengthConstraint *next = c->next;
    Pal_Mem_free(c);
    c = next;
  }
}

// Reads as 0 for a null list or a column at or past its count, so spread can combine lists of
// different lengths. A negative k is not tested for.
int32_t valueAt(const Layout_LengthList *l, int32_t k) {
  return l != nullptr && k < l->count && l->entries != nullptr ? l->entries[k].value : 0;
}

// Spreads one constraint of list L over columns s..e (Algorithms of the
// column widths: the excess over the columns' current widths in proportion
// to their preferred widths, the percentage over the free columns).
void spread(Layout_LengthList *L, Layout_LengthList *mins, Layout_LengthList *maxes,
            Layout_LengthList *widths, const Layout_LengthConstraint *c, int32_t s, int32_t e) {
  // The sums are 64-bit because a span can add up many 32-bit widths. A column counts in current
  // with the larger of its value in widths and its value in L.
  int64_t current = 0, preferredSum = 0, freePreferred = 0;
  int32_t percentSum = 0, freeCount = 0, empty = 0;
  int32_t span = e - s + 1;
  Layout_LengthEntry *l = L->entries;
  for (int32_t k = s; k <= e; k++) {
    current += max32(valueAt(widths, k), l[k].value);
    int32_t pref = max32(valueAt(widths, k), valueAt(maxes, k));
    preferredSum += pref;
    if (l[k].percent > 0) {
      percentSum += l[k].percent;
    } else {
      freeCount++;
      freePreferred += pref;
      // Empty columns have neither a percentage nor any width yet; when there are some, they alone
      // take the excess.
      if (max32(valueAt(widths, k), l[k].value) == 0) empty++;
    }
  }
  // The constraint asks for c->width over the whole span, so a span that is already as wide leaves
  // the values alone.
  int64_t excess = (int64_t)c->width - current;
  if (excess > 0) {
    if (empty == 0) {
      for (int32_t k = s; k <= e; k++) {
        // With widths 40 and 60, maximums 100 and 300 and a constraint of 180, the excess of 80 is
        // split 20 to 60, giving 60 and 120. Where a sum is below 1 the split is even, which also
        // keeps the division away from zero.
        if (current < 1 || preferredSum < 1)
          l[k].value = Layout_sat(excess / span + 1);
        else
          l[k].value = Layout_sat(max32(valueAt(widths, k), l[k].value) +
                                  excess * max32(valueAt(widths, k), valueAt(maxes, k)) / preferredSum);
      }
    } else {
      // Columns that already have a width or a percentage keep their value here; an excess of 100
      // over three empty columns gives 33 to each.
      for (int32_t k = s; k <= e; k++)
        if (l[k].percent == 0 && max32(valueAt(widths, k), l[k].value) == 0)
          l[k].value = Layout_sat((int64_t)l[k].value + excess / empty);
    }
    // Raising the minimums can pass the maximums, so these are lifted along with them, as far as
    // the maximum list reaches.
    if (L == mins && maxes != nullptr)
      for (int32_t k = s; k <= e && k < maxes->count; k++)
        maxes->entries[k].value = max32(maxes->entries[k].value, l[k].value);
    // What the list's own values still lack of the constraint, such as the 1 left over from 100 /
    // 3, goes to the first column of the span.
    int64_t given = 0;
    for (int32_t k = s; k <= e; k++) given += l[k].value;
    if (c->width - given > 0) l[s].value = Layout_sat(l[s].value + (c->width - given));
  }
  // Percentages already set within the span count first: a constraint of 60 over a column of 20
  // leaves 40 for the columns without one.
  int32_t y = c->percent - percentSum;
  if (y > 0 && freeCount > 0) {
    for (int32_t k = s; k <= e; k++) {
      if (l[k].percent != 0) continue;
      int32_t pref = max32(valueAt(maxes, k), valueAt(widths, k));
      // A rest of 40 over preferred widths of 100 and 300 gives 10 and 30; without any preferred
      // width it is divided evenly. Fractions are cut off.
      l[k].percent = freePreferred > 0 ? (int32_t)((int64_t)y * pref / freePreferred) : y / freeCount;
    }
  }
}

} // namespace

/* ---- length lists ----------------------------------------------------------------------- */

Layout_LengthList *Layout_LengthList_create(void) {
  // All zero is the empty list: no entries, count and capacity 0. Null when memory runs out.
  return (Layout_LengthList *)Pal_Mem_calloc(1, sizeof(Layout_LengthList));
}

// The constraint chains hang off the entries, so they go first.
void Layout_LengthList_destroy(Layout_LengthList *list) {
  if (list == nullptr) return;
  Layout_LengthList_deleteConstraints(list);
  Pal_Mem_free(list->entries);
  Pal_Mem_free(list);
}

// Grows the capacity and not the count, which the caller raises itself. A negative index succeeds
// and changes nothing; 1 means no memory or an index too large.
int Layout_LengthList_ensureSafeIndex(Layout_LengthList *list, int32_t index) {
  if (index < list->capacity || index < 0) return 0;
  // Keeps the byte size of index + 1 entries within 31 bits.
  if (index >= 0x7FFFFFFF / (int32_t)sizeof(Layout_LengthEntry)) return 1;
  int32_t least = list->capacity > 1 ? list->capacity : 1;
  int32_t capacity = index >= least ? index + 1 : least;
  Layout_LengthEntry *e = (Layout_LengthEntry *)Pal_Mem_realloc(
      list->entries, sizeof(Layout_LengthEntry) * (size_t)capacity);
  if (e == nullptr) return 1;
  // The new tail is cleared at once, because deleteConstraints follows the chains up to the
  // capacity, also past the count.
  for (int32_t i = list->capacity; i < capacity; i++) e[i] = Layout_LengthEntry{};
  list->entries = e;
  list->capacity = capacity;
  return 0;
}

// A constraint over several columns is filed under the last column it covers, so that
// processConstraints, going left to right, meets it after the narrower columns before it.
int Layout_LengthList_addConstraint(Layout_LengthList *list, int32_t width, int32_t percent,
                                    int32_t firstColumn, int32_t span) {
  if (firstColumn < 0) return 0;
  if (span < 1) span = 1;
  int32_t last = firstColumn + span - 1;
  if (last < firstColumn || Layout_LengthList_ensureSafeIndex(list, last) != 0) return 1;
  if (list->count <= last) list->count = last + 1;
  Layout_LengthEntry *e = &list->entries[last];
  if (span == 1) {
    // A value of -1 is a mark that widths do not replace. The percentage is overwritten, so the
    // latest call decides it.
    if (e->value != -1) e->value = max32(e->value, width);
    e->percent = percent;
    return 0;
  }
  // The chain is sorted by span with one record for each span, which lets processConstraints take
  // its head as the narrowest.
  Layout_LengthConstraint **at = &e->constraints;
  while (*at != nullptr && (*at)->span < span) at = &(*at)->next;
  // Equal spans merge by the larger of each part: 200 with 10 percent and 150 with 30 percent
  // become 200 with 30 percent.
  if (*at != nullptr && (*at)->span == span) {
    (*at)->width = max32((*at)->width, width);
    (*at)->percent = max32((*at)->percent, percent);
    return 0;
  }
  Layout_LengthConstraint *c = (Layout_LengthConstraint *)Pal_Mem_malloc(sizeof(*c));
  if (c == nullptr) return 1;
  *c = Layout_LengthConstraint{*at, width, percent, span};
  *at = c;
  return 0;
}

void Layout_LengthList_deleteConstraints(Layout_LengthList *list) {
  if (list == nullptr || list->entries == nullptr) return;
  for (int32_t i = 0; i < list->capacity; i++) {
    freeConstraints(list->entries[i].constraints);
    list->entries[i].constraints = nullptr;
  }
}

// Uses the constraints up: each one is unlinked, spread over its columns and freed, so a second
// run finds none. The narrow ones go first because the wide ones build on the widths they leave.
void Layout_LengthList_processConstraints(Layout_LengthList *minimum, Layout_LengthList *maximum,
                                          Layout_LengthList *widths) {
  Layout_LengthList *lists[3] = {minimum, maximum, widths};
  int32_t columns = 0;
  for (Layout_LengthList *l : lists)
    if (l != nullptr && l->count > columns) columns = l->count;
  for (int32_t j = 0; j < columns; j++) {
    for (;;) {
      // The narrowest constraint ending at j; ties go to the earlier list.
      Layout_LengthList *from = nullptr;
      for (Layout_LengthList *l : lists) {
        if (l == nullptr || j >= l->count || l->entries[j].constraints == nullptr) continue;
        if (from == nullptr || l->entries[j].constraints->span < from->entries[j].constraints->span)
          from = l;
      }
      if (from == nullptr) break;
      Layout_LengthConstraint *c = from->entries[j].constraints;
      from->entries[j].constraints = c->next;
      int32_t s = j - c->span + 1;
      if (s >= 0) spread(from, minimum, maximum, widths, c, s, j);
      Pal_Mem_free(c);
    }
  }
}

/* ---- per-object layout data ------------------------------------------------------------- */

Layout_ObjData *Layout_ObjData_create(void) {
  return (Layout_ObjData *)Pal_Mem_calloc(1, sizeof(Layout_ObjData));
}

// The record owns its styles, fill, lists and box. The styles are walked up to the capacity, so
// slots beyond those in use must be initialised too.
void Layout_ObjData_destroy(void *data) {
  Layout_ObjData *d = (Layout_ObjData *)data;
  if (d == nullptr) return;
  for (int32_t i = d->columnStyleCapacity - 1; i >= 0; i--)
    Edr_Style_Context_destroy(d->columnStyles[i].style);
  Pal_Mem_free(d->columnStyles);
  Layout_Fill_Params_destroy(d->fill);
  Layout_LengthList_destroy(d->widths);
  Layout_LengthList_destroy(d->minimum);
  Layout_LengthList_destroy(d->maximum);
  Edr_Layout_StaticObject_destroy(d->box);
  Pal_Mem_free(d);
}

int Layout_ObjData_ensurePresent(Edr *doc, Edr_Obj obj) {
  if (Edr_getObjectLayoutData(doc, obj) != nullptr) return 0;
  Layout_ObjData *d = Layout_ObjData_create();
  if (d == nullptr) return 1;
  // A record the document did not take still belongs to this function and is freed here.
  if (Edr_setObjectLayoutData(doc, obj, d) != 0) {
    Layout_ObjData_destroy(d);
    return 1;
  }
  return 0;
}

// The document's pointer is cleared before the record is freed, so the object does not point at
// freed memory in between.
void Layout_ObjData_ensureMissing(Edr *doc, Edr_Obj obj) {
  void *data = Edr_getObjectLayoutData(doc, obj);
  if (data == nullptr) return;
  (void)Edr_setObjectLayoutData(doc, obj, nullptr); // clearing allocates nothing
  Layout_ObjData_destroy(data);
}

/* ---- one layout of a table, one cell ----------------------------------------------------- */

int Layout_TableData_create(Layout_TableData **data) {
  *data = (Layout_TableData *)Pal_Mem_calloc(1, sizeof(Layout_TableData));
  return *data == nullptr ? 1 : 0;
}

// For records from Layout_TableData_create, since it frees the record itself. A Table embeds its
// record, and Table_free releases those lists instead.
void Layout_TableData_destroy(Layout_TableData *data) {
  if (data == nullptr) return;
  Layout_LengthList_destroy(data->columnWidths);
  Layout_LengthList_destroy(data->explicitRows);
  Layout_LengthList_destroy(data->rows);
  Pal_Mem_free(data);
}

Layout_TableData *Layout_getTableData(Layout_State *state) { return state->tableData; }
void Layout_setTableData(Layout_State *state, Layout_TableData *data) { state->tableData = data; }
Layout_CellData *Layout_getCellData(Layout_State *state) { return state->cellData; }

/* ---- minimum and maximum widths ---------------------------------------------------------- */

void WidthsState_initialise(WidthsState *w, Layout_State *state, Edr_Style_Context *style) {
  *w = WidthsState{};
  w->state = state;
  w->doc = state->doc;
  w->whiteSpace = Edr_StyleV_Normal;
  int32_t width = 0, display = 0;
  Layout_Style_getValue(style, Edr_StyleP_Display, &display);
  // A cell with a length for its width may break its text even under nowrap;
  // WidthsState_allowBreak reads this flag.
  w->fixedCell = Layout_Style_getLength(style, Edr_StyleP_Width, &width) &&
                 display == Edr_StyleV_TableCell;
}

// Pieces without a break between them add up: 30 and then 50 under a margin of 10 make a minimum
// of 90.
void WidthsState_continueWord(WidthsState *w, int32_t width) {
  w->word = Layout_sat((int64_t)w->word + width);
  w->minimum = max32(w->minimum, Layout_sat((int64_t)w->word + w->margin));
}

void WidthsState_continueLine(WidthsState *w, int32_t width) {
  w->line = Layout_sat((int64_t)w->line + width);
  w->maximum = max32(w->maximum, Layout_sat((int64_t)w->line + w->margin));
}

// Ends the word but not the line, since the maximum is the width with no optional break taken.
void WidthsState_allowBreak(WidthsState *w) {
  if (w->whiteSpace != Edr_StyleV_Nowrap || w->fixedCell) w->word = 0;
}

// Nothing is lost by clearing both sums, as the largest word and line are already in minimum and
// maximum.
void WidthsState_forceBreak(WidthsState *w) { w->word = w->line = 0; }

// Callers add a block's edges before its content and take the same amount off afterwards.
void WidthsState_alterMargin(WidthsState *w, int32_t delta) {
  w->margin = Layout_sat((int64_t)w->margin + delta);
}
