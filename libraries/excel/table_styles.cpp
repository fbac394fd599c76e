/*
 * Keeps a sheet's table and pivot areas together with the named styles they refer to, and works
 * out which fill a style gives a cell. The record hangs off CompactTable and is created by the
 * first add call; styles are sorted by name, a style's elements by descending type. Pivot details
 * are gathered in a CompactTable_Tbl_Pivot through its create and add calls, then handed to
 * CompactTable_Tbl_addInfo, which takes ownership. CompactTable_Tbl_getFill finds the area holding
 * a cell, looks up its style by name and tries the elements in list order through applies until
 * one yields a fill.
 */
#include "libraries/excel/table_styles.h"

#include <string.h>

#include "libraries/excel/cell_fills.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/strings/containers/arraylist.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/strings/text/ustring_text.h"

namespace {

// Orders zero-terminated UTF-16 names by code unit, so case matters and a prefix sorts before the
// longer name. findStyle relies on this being the same order styleOrder uses for insertion.
int compareNames(const uint16_t *a, const uint16_t *b) {
  for (;; a++, b++) {
    if (*a != *b) return *a < *b ? -1 : 1;
    if (*a == 0) return 0;
  }
}

int styleOrder(const void *a, const void *b) {
  return compareNames(((const CompactTable_TblStyle *)a)->name, ((const CompactTable_TblStyle *)b)->name);
}

// Descending by type.
int elementOrder(const void *a, const void *b) {
  // Comparing instead of subtracting keeps the result right even where x - y would overflow.
  int32_t x = ((const CompactTable_TblStyleElement *)a)->type, y = ((const CompactTable_TblStyleElement *)b)->type;
  return x > y ? -1 : x < y ? 1 : 0;
}

// Element destructor given to the styles list. It releases what the entry owns, the name copy and
// the element list, but not the entry itself, whose storage belongs to the list.
void destroyStyle(void *element) {
  auto *s = (CompactTable_TblStyle *)element;
  Pal_Mem_free(s->name);
  ArrayListStruct_destroy(&s->elements);
}

// Counterpart for the areas list: an area owns its style name copy and, once addInfo has taken it
// over, its pivot.
void destroyArea(void *element) {
  auto *a = (CompactTable_TblInfo *)element;
  Pal_Mem_free(a->styleName);
  CompactTable_Tbl_Pivot_destroy(&a->pivot);
}

// Creates the sheet's record on first use. The zeroed memory leaves both lists null, which the add
// functions take as a sign to create them.
int ensureRecord(CompactTable *t) {
  if (t->tableStyles == nullptr) {
    t->tableStyles = (CompactTable_Tbl *)Pal_Mem_calloc(1, sizeof(CompactTable_Tbl));
    if (t->tableStyles == nullptr) return 1;
  }
  return 0;
}

// Typed access to a list entry. The pointer leads into the list's own storage, so edits through
// it, as in CompactTable_Tbl_adjustCells, change the stored entry.
template <typename T> T *at(const ArrayListStruct *list, int i) {
  void *e = nullptr;
  ArrayListStruct_getPtr(list, i, &e);
  return (T *)e;
}

void freeBlocks(CompactTable_Tbl_CellBlock **chain) {
  for (CompactTable_Tbl_CellBlock *b = *chain; b != nullptr;) {
    // The link must be read before the block is freed.
    CompactTable_Tbl_CellBlock *next = b->next;
    Pal_Mem_free(b);
    b = next;
  }
  *chain = nullptr;
}

void freeIndexes(CompactTable_Tbl_Indexes *x) {
  Pal_Mem_free(x->values);
  x->values = nullptr;
  x->count = 0;
}

// Puts a copy of the cells at the head of the chain, so the newest block comes first. With an
// origin the cells become offsets: cell (12, 5) with origin (10, 3) is stored as (2, 2). Without
// one they stay sheet coordinates. An empty or null input adds nothing and still succeeds.
int addBlock(CompactTable_Tbl_CellBlock **chain, int count, const CompactTable_CellAddress *cells,
             const CompactTable_CellAddress *origin) {
  if (count <= 0 || cells == nullptr) return 0;
  // The block struct already has room for one cell, so three cells need space for two more. This
  // is why count must be at least 1 here.
  size_t size = sizeof(CompactTable_Tbl_CellBlock) + (size_t)(count - 1) * sizeof(CompactTable_CellAddress);
  auto *b = (CompactTable_Tbl_CellBlock *)Pal_Mem_malloc(size);
  if (b == nullptr) return 1;
  b->count = count;
  for (int i = 0; i < count; i++) {
    b->cells[i].row = cells[i].row - (origin != nullptr ? origin->row : 0);
    b->cells[i].column = cells[i].column - (origin != nullptr ? origin->column : 0);
  }
  b->next = *chain;
  *chain = b;
  return 0;
}

// Replaces the list with values made relative to base: 12 with base 10 is stored as 2. An empty or
// null input counts as success and leaves the earlier list in place.
int setIndexes(CompactTable_Tbl_Indexes *x, int count, const int32_t *values, int32_t base) {
  if (count <= 0 || values == nullptr) return 0;
  auto *v = (int32_t *)Pal_Mem_malloc((size_t)count * sizeof(int32_t));
  if (v == nullptr) return 1;
  for (int i = 0; i < count; i++) v[i] = values[i] - base;
  // The old array is freed after the new one is ready, so a failed allocation leaves the list as
  // it was.
  Pal_Mem_free(x->values);
  x->values = v;
  x->count = count;
  return 0;
}

int32_t clampTo(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }

// Working view of one area while a cell is tested. The bounds r0, c0, r1 and c1 are inclusive, and
// a null pivot marks a plain table. It borrows its pointers and frees nothing.
struct Area {
  const CompactTable_TblInfo *info;
  const CompactTable_Tbl_Pivot *pivot;
  int32_t r0, c0, r1, c1, flags;
  int32_t lastRow, lastColumn; // of the sheet
  // Reads as 0 for a plain table, so callers need no null check of their own.
  int32_t L(int i) const { return pivot != nullptr ? pivot->layout[i] : 0; }
  bool has(int32_t f) const { return (flags & f) != 0; }
  // The page-field block's rows; false when there is none.
  bool pageRows(int32_t *top, int32_t *bottom) const {
    // The block has L(5) rows and ends two rows above the area, leaving one row between. With r0
    // 10 and L(5) 3 it covers rows 6 to 8, and row 9 is the gap.
    if (pivot == nullptr || L(4) <= 0 || L(5) <= 0) return false;
    *top = clampTo(r0 - L(5) - 1, 0, lastRow);
    *bottom = clampTo(r0 - 2, 0, lastRow);
    // With r0 below 2 there is no room above the area. The clamped outputs are then meaningless,
    // so callers must check the result before using them.
    return r0 - 2 >= 0;
  }
};

bool inside(int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; }

// Matches a cell against offsets from the area's corner. With all false the search ends after the
// head block, which is the one added last; with all true it walks the whole chain.
bool inBlockCells(const CompactTable_Tbl_CellBlock *b, const Area &a, int32_t r, int32_t c, bool all) {
  for (; b != nullptr; b = all ? b->next : nullptr)
    for (int32_t i = 0; i < b->count; i++)
      if (a.r0 + b->cells[i].row == r && a.c0 + b->cells[i].column == c) return true;
  return false;
}

// Distance 0 belongs to the first stripe, 1 to the second, 2 to the first again. Negative
// distances must be refused explicitly, because -1 % 2 is -1 in C++ and would otherwise pass as a
// first stripe.
bool stripe(int32_t distance, bool second) { return distance >= 0 && (distance % 2 == 1) == second; }

// Whether the element of the type styles the cell (r, c) of the area.
bool applies(int type, const Area &a, int32_t r, int32_t c) {
  // The first switch handles types that plain tables can have, with pivot variants where the
  // geometry differs. The second is reached with a pivot alone and may use p freely.
  const CompactTable_Tbl_Pivot *p = a.pivot;
  bool inArea = inside(r, a.r0, a.r1) && inside(c, a.c0, a.c1);
  switch (type) {
  case CompactTable_TblElement_WholeTable:
    // No bounds test is needed: getFill has already placed the cell in the area or in its
    // page-field block, and this element covers both.
    return true;
  case CompactTable_TblElement_PageFieldLabels:
  case CompactTable_TblElement_PageFieldValues: {
    int32_t top, bottom;
    // These cells lie above the area, so they are tested against the page-field rows and not with
    // inArea.
    if (!a.pageRows(&top, &bottom) || !inside(r, top, bottom)) return false;
    if (type == CompactTable_TblElement_PageFieldLabels) return c == a.c0;
    // Values take the L(4) columns right of the label column, cut off at the sheet's edge. With c0
    // 2 and L(4) 2 that is columns 3 and 4.
    int32_t first = a.c0 + 1, last = clampTo(a.c0 + a.L(4), 0, a.lastColumn);
    return first <= last && inside(c, first, last);
  }
  case CompactTable_TblElement_FirstColumnStripe:
  case CompactTable_TblElement_SecondColumnStripe: {
    if (!a.has(CompactTable_TblArea_ColumnStripes) || !inArea) return false;
    // Column stripes leave out the header and totals rows of a plain table. In a pivot they start
    // L(1) rows down and run to the last row.
    int32_t top = p != nullptr ? a.r0 + a.L(1) : a.r0 + (a.has(CompactTable_TblArea_HeaderRow) ? 1 : 0);
    int32_t bottom = p != nullptr ? a.r1 : a.r1 - (a.has(CompactTable_TblArea_TotalsRow) ? 1 : 0);
    // Counting starts after the first L(0) columns of a pivot. With c0 2 and L(0) 1 the origin is
    // 3, so columns 3 and 5 are first stripes and 4 is a second; column 2 has distance -1 and gets
    // none.
    int32_t origin = p != nullptr ? a.c0 + (a.L(0) > 0 ? a.L(0) : 0) : a.c0;
    return inside(r, top, bottom) && stripe(c - origin, type == CompactTable_TblElement_SecondColumnStripe);
  }
  case CompactTable_TblElement_FirstRowStripe:
  case CompactTable_TblElement_SecondRowStripe: {
    if (!a.has(CompactTable_TblArea_RowStripes) || !inArea) return false;
    // The header row falls before the origin, so its negative distance keeps it out of the
    // stripes.
    int32_t origin = p != nullptr ? a.r0 + (a.L(1) > 0 ? a.L(1) : 0)
                                  : a.r0 + (a.has(CompactTable_TblArea_HeaderRow) ? 1 : 0);
    return stripe(r - origin, type == CompactTable_TblElement_SecondRowStripe);
  }
  case CompactTable_TblElement_LastColumn:
    return a.has(CompactTable_TblArea_LastColumn) && c == a.c1 && inArea;
  case CompactTable_TblElement_FirstColumn:
    if (p == nullptr) return a.has(CompactTable_TblArea_FirstColumn) && c == a.c0 && inArea;
    // A nonzero L(3) spreads the first column over L(0) columns; otherwise it is column c0 alone.
    return a.has(CompactTable_TblArea_RowHeaders) && inside(r, a.r0, a.r1) &&
           (a.L(3) != 0 ? inside(c, a.c0, a.c0 + a.L(0) - 1) : c == a.c0);
  case CompactTable_TblElement_HeaderRow:
    if (!a.has(CompactTable_TblArea_HeaderRow) && !a.has(CompactTable_TblArea_ColumnHeaders)) return false;
    if (!inside(c, a.c0, a.c1)) return false;
    // A pivot header can span several rows: with L(2) 1 and L(1) 3 it covers r0 + 1 and r0 + 2.
    return p == nullptr ? r == a.r0 : inside(r, a.r0 + a.L(2), a.r0 + a.L(1) - 1);
  case CompactTable_TblElement_TotalRow:
    return a.has(CompactTable_TblArea_TotalsRow) && r == a.r1 && inArea;
  case CompactTable_TblElement_FirstHeaderCell:
    if (p == nullptr)
      return a.has(CompactTable_TblArea_HeaderRow) && a.has(CompactTable_TblArea_FirstColumn) && r == a.r0 &&
             c == a.c0;
    // In a pivot this is a block, not one cell: L(0) columns wide and one row shorter than L(1).
    // With L(1) 3 it covers r0 and r0 + 1; with L(1) 1 there would be no row left.
    return a.L(1) != 1 && a.has(CompactTable_TblArea_ColumnHeaders) && a.has(CompactTable_TblArea_RowHeaders) &&
           inside(r, a.r0, a.r0 + a.L(1) - 2) && inside(c, a.c0, a.c0 + a.L(0) - 1);
  case CompactTable_TblElement_LastHeaderCell:
    if (p == nullptr) return a.has(CompactTable_TblArea_HeaderRow) && r == a.r0 && c == a.c1;
    return a.L(1) != 1 && a.has(CompactTable_TblArea_ColumnHeaders) && a.has(CompactTable_TblArea_RowHeaders) &&
           r == a.r0 && c == a.c1;
  case CompactTable_TblElement_FirstTotalCell:
    return a.has(CompactTable_TblArea_TotalsRow) && a.has(CompactTable_TblArea_FirstColumn) && r == a.r1 &&
           c == a.c0;
  case CompactTable_TblElement_LastTotalCell:
    return a.has(CompactTable_TblArea_TotalsRow) && a.has(CompactTable_TblArea_LastColumn) && r == a.r1 &&
           c == a.c1;
  default:
    break;
  }
  // The remaining types read pivot data, so a plain table has to leave here before p is used.
  if (p == nullptr) return false;
  switch (type) {
  case CompactTable_TblElement_FirstSubtotalColumn:
  case CompactTable_TblElement_SecondSubtotalColumn:
  case CompactTable_TblElement_ThirdSubtotalColumn: {
    int level = type - CompactTable_TblElement_FirstSubtotalColumn;
    // Column subtotal cells are stored without an origin and are compared as sheet coordinates.
    // Each marks the top of a column that runs down to the area's last row.
    for (const CompactTable_Tbl_CellBlock *b = p->columnSubTotals[level]; b != nullptr; b = b->next)
      for (int32_t i = 0; i < b->count; i++)
        if (c == b->cells[i].column && inside(r, b->cells[i].row, a.r1)) return true;
    if (level == 0 && a.L(8) > 1 && a.L(7) > 1 && p->firstColumnSubTotal.count > 0 &&
        inside(r, a.r0 + a.L(2) + 1, a.r1)) {
      int32_t end = a.c1;
      // The range stops one column before the first grand total column. With c0 2 and a first
      // value of 5, that column is 7 and end becomes 6.
      if (p->grandTotalColumn.count > 0 && a.c0 + p->grandTotalColumn.values[0] - 1 < end)
        end = a.c0 + p->grandTotalColumn.values[0] - 1;
      int32_t from = a.c0 + a.L(0);
      // The loop makes one pass more than there are stored values; the last pass reaches to end
      // and so takes in the columns after the last value.
      for (int32_t i = 0; i <= p->firstColumnSubTotal.count; i++) {
        int32_t to = i < p->firstColumnSubTotal.count ? a.c0 + p->firstColumnSubTotal.values[i] : end;
        if (to > end) to = end;
        if (inside(c, from, to)) return true;
        from = to + 1;
      }
    }
    return false;
  }
  case CompactTable_TblElement_BlankRow:
    // Looks at the head block alone, the one added last.
    for (const CompactTable_Tbl_CellBlock *b = p->blankRows; b != nullptr; b = nullptr)
      for (int32_t i = 0; i < b->count; i++)
        if (r == a.r0 + b->cells[i].row && inside(c, a.L(3) == 2 ? a.c0 + b->cells[i].column : a.c0, a.c1))
          return true;
    return false;
  case CompactTable_TblElement_FirstSubtotalRow:
  case CompactTable_TblElement_SecondSubtotalRow:
  case CompactTable_TblElement_ThirdSubtotalRow: {
    int level = type - CompactTable_TblElement_FirstSubtotalRow;
    const CompactTable_Tbl_Indexes &x = p->rowSubTotals[level];
    // With L(3) 1 or 2 each deeper level starts one column further right, so level 2 begins at c0
    // + 2. Otherwise all levels start at c0.
    int32_t from = a.c0 + (a.L(3) == 1 || a.L(3) == 2 ? level : 0);
    for (int32_t i = 0; i < x.count; i++)
      if (r == a.r0 + x.values[i] && inside(c, from, a.c1)) return true;
    return false;
  }
  case CompactTable_TblElement_FirstColumnSubheading:
  case CompactTable_TblElement_SecondColumnSubheading:
  case CompactTable_TblElement_ThirdColumnSubheading:
    // Just the level's most recently added block is searched.
    return a.has(CompactTable_TblArea_ColumnHeaders) &&
           inBlockCells(p->columnHeadings[type - CompactTable_TblElement_FirstColumnSubheading], a, r, c, false);
  case CompactTable_TblElement_FirstRowSubheading:
  case CompactTable_TblElement_SecondRowSubheading:
  case CompactTable_TblElement_ThirdRowSubheading: {
    int level = type - CompactTable_TblElement_FirstRowSubheading;
    // The first level also depends on L(6), which the two deeper levels ignore.
    if (!a.has(CompactTable_TblArea_RowHeaders) || (level == 0 && a.L(6) == 0)) return false;
    // This layout styles single cells. addTabularRowHeadings may have split them over several
    // blocks, so the whole chain is searched.
    if (a.L(3) == 2) return inBlockCells(p->tabularRowHeadings[level], a, r, c, true);
    const CompactTable_Tbl_Indexes &x = p->rowHeadings[level];
    int32_t from = a.c0 + (a.L(3) == 1 ? level : 0);
    for (int32_t i = 0; i < x.count; i++)
      if (r == a.r0 + x.values[i] && inside(c, from, a.c1)) return true;
    return false;
  }
  case CompactTable_TblElement_GrandTotalColumn: {
    const CompactTable_Tbl_Indexes &x = p->grandTotalColumn;
    // The first and last values bound one unbroken range, so the values have to be in ascending
    // order. The same holds for the grand total row below.
    return x.count > 0 && a.has(CompactTable_TblArea_LastColumn) && inside(r, a.r0 + a.L(2) + 1, a.r1) &&
           inside(c, a.c0 + x.values[0], a.c0 + x.values[x.count - 1]);
  }
  case CompactTable_TblElement_GrandTotalRow: {
    const CompactTable_Tbl_Indexes &x = p->grandTotalRow;
    return x.count > 0 && a.has(CompactTable_TblArea_TotalsRow) &&
           inside(r, a.r0 + x.values[0], a.r0 + x.values[x.count - 1]) && inside(c, a.c0, a.c1);
  }
  default:
    return false;
  }
}

// Binary search over the half-open range [low, high). It works because styles enter the list
// through addSorted with styleOrder. Gives null for a null name, a missing list or an unknown
// name.
const CompactTable_TblStyle *findStyle(const CompactTable_Tbl *tbl, const uint16_t *name) {
  if (tbl->styles == nullptr || name == nullptr) return nullptr;
  int low = 0, high = ArrayListStruct_size(tbl->styles);
  while (low < high) {
    int mid = low + (high - low) / 2;
    const auto *s = at<CompactTable_TblStyle>(tbl->styles, mid);
    int c = compareNames(s->name, name);
    if (c == 0) return s;
    if (c < 0)
      low = mid + 1;
    else
      high = mid;
  }
  return nullptr;
}

} // namespace

// Finds the named style or adds it, and returns a pointer to the list's own entry. The result is
// 16 for a null argument and 1 when memory or the insertion fails; in both cases *style is null if
// style itself is not.
int CompactTable_Tbl_addStyle(CompactTable *t, int kind, const uint16_t *name, CompactTable_TblStyle **style) {
  if (style != nullptr) *style = nullptr;
  if (t == nullptr || name == nullptr || style == nullptr) return 16;
  if (ensureRecord(t) != 0) return 1;
  CompactTable_Tbl *tbl = t->tableStyles;
  if (tbl->styles == nullptr && ArrayListStruct_create(4, 4, sizeof(CompactTable_TblStyle), destroyStyle, &tbl->styles))
    return 1;
  const CompactTable_TblStyle *found = findStyle(tbl, name);
  // A name that is already present returns the existing style, and the kind passed in is ignored.
  if (found == nullptr) {
    CompactTable_TblStyle s = {};
    s.kind = kind;
    s.name = ustrdup(name);
    if (s.name == nullptr) return 1;
    if (ArrayListStruct_addSorted(tbl->styles, styleOrder, &s) != 0) {
      // The list did not take the entry, so its destructor will not run for it and the name must
      // be freed here.
      Pal_Mem_free(s.name);
      return 1;
    }
    // The insertion reports no position, so a second search gets the stored entry in place of the
    // local s.
    found = findStyle(tbl, name);
  }
  *style = const_cast<CompactTable_TblStyle *>(found);
  return 0;
}

int CompactTable_Tbl_addStyleElement(CompactTable_TblStyle *style, int type, int dxf, int pivot) {
  if (style == nullptr) return 16;
  if (style->elements == nullptr &&
      ArrayListStruct_create(4, 4, sizeof(CompactTable_TblStyleElement), nullptr, &style->elements) != 0)
    return 1;
  // Pivots use their own grand total types for the last row and column. The change has to come
  // before the insertion, since the type decides the place in the list and so the precedence.
  if (pivot && type == CompactTable_TblElement_TotalRow) type = CompactTable_TblElement_GrandTotalRow;
  if (pivot && type == CompactTable_TblElement_LastColumn) type = CompactTable_TblElement_GrandTotalColumn;
  CompactTable_TblStyleElement e = {type, dxf};
  return ArrayListStruct_addSorted(style->elements, elementOrder, &e);
}

// Adds an area with inclusive corners. On success the area owns the pivot and the caller's pointer
// is set to null; on failure the caller still owns it and must destroy it.
int CompactTable_Tbl_addInfo(CompactTable *t, const uint16_t *styleName, int flags,
                             const CompactTable_CellAddress *first, const CompactTable_CellAddress *last,
                             CompactTable_Tbl_Pivot **pivot) {
  if (t == nullptr || first == nullptr || last == nullptr) return 16;
  if (ensureRecord(t) != 0) return 1;
  CompactTable_Tbl *tbl = t->tableStyles;
  if (tbl->areas == nullptr && ArrayListStruct_create(4, 4, sizeof(CompactTable_TblInfo), destroyArea, &tbl->areas))
    return 1;
  CompactTable_TblInfo info = {};
  info.flags = flags;
  info.styleName = ustrdup(styleName != nullptr ? styleName : (const uint16_t *)u"");
  if (info.styleName == nullptr) return 1;
  info.firstRow = first->row;
  info.firstColumn = first->column;
  info.lastRow = last->row;
  info.lastColumn = last->column;
  void *slot = nullptr;
  // The last step that can fail comes before the pivot is taken over, so the error paths have just
  // the name copy to free.
  if (ArrayListStruct_allocate(tbl->areas, &slot) != 0) {
    Pal_Mem_free(info.styleName);
    return 1;
  }
  if (pivot != nullptr) {
    info.pivot = *pivot;
    *pivot = nullptr;
  }
  memcpy(slot, &info, sizeof info);
  return 0;
}

// Starts a pivot description whose nine values are later read by index through Area::L. The
// unnamed last number is ignored. Zeroed memory gives empty chains and lists, so the pivot can be
// destroyed at any point while it is being filled.
int CompactTable_Tbl_Pivot_create(int32_t l0, int32_t l1, int32_t l2, int32_t l3, int32_t l4, int32_t l5, int32_t l6,
                                  int32_t l7, int32_t l8, int32_t, CompactTable_Tbl_Pivot **pivot) {
  if (pivot == nullptr) return 16;
  *pivot = (CompactTable_Tbl_Pivot *)Pal_Mem_calloc(1, sizeof(CompactTable_Tbl_Pivot));
  if (*pivot == nullptr) return 1;
  const int32_t layout[9] = {l0, l1, l2, l3, l4, l5, l6, l7, l8};
  memcpy((*pivot)->layout, layout, sizeof layout);
  return 0;
}

// Frees all chains and lists of the pivot and clears the caller's pointer, so a second call
// through the same pointer does nothing.
void CompactTable_Tbl_Pivot_destroy(CompactTable_Tbl_Pivot **pivot) {
  if (pivot == nullptr || *pivot == nullptr) return;
  CompactTable_Tbl_Pivot *p = *pivot;
  for (int i = 0; i < 3; i++) {
    freeBlocks(&p->columnHeadings[i]);
    freeBlocks(&p->columnSubTotals[i]);
    freeBlocks(&p->tabularRowHeadings[i]);
    freeIndexes(&p->rowHeadings[i]);
    freeIndexes(&p->rowSubTotals[i]);
  }
  freeIndexes(&p->firstColumnSubTotal);
  freeIndexes(&p->grandTotalColumn);
  freeIndexes(&p->grandTotalRow);
  freeBlocks(&p->blankRows);
  Pal_Mem_free(p);
  *pivot = nullptr;
}

int CompactTable_Tbl_Pivot_addColumnHeadings(CompactTable_Tbl_Pivot *p, int level, int count,
                                             const CompactTable_CellAddress *cells,
                                             const CompactTable_CellAddress *origin) {
  if (p == nullptr) return 16;
  // Levels 0 to 2 index the three-entry arrays; other levels give 19, as in the other functions
  // that take a level.
  if (level < 0 || level > 2) return 19;
  return addBlock(&p->columnHeadings[level], count, cells, origin);
}

int CompactTable_Tbl_Pivot_addColumnSubTotals(CompactTable_Tbl_Pivot *p, int level, int count,
                                              const CompactTable_CellAddress *cells) {
  if (p == nullptr) return 16;
  if (level < 0 || level > 2) return 19;
  // No origin is passed, so these cells remain sheet coordinates, as the test in applies expects.
  return addBlock(&p->columnSubTotals[level], count, cells, nullptr);
}

int CompactTable_Tbl_Pivot_addBlankRows(CompactTable_Tbl_Pivot *p, int count, const CompactTable_CellAddress *cells,
                                        const CompactTable_CellAddress *origin) {
  if (p == nullptr) return 16;
  return addBlock(&p->blankRows, count, cells, origin);
}

// Splits the cells into runs of equal column and stores each run as its own block. Columns 1, 1,
// 2, 2, 2 give one block of two cells and one of three.
int CompactTable_Tbl_Pivot_addTabularRowHeadings(CompactTable_Tbl_Pivot *p, int level, int count,
                                                 const CompactTable_CellAddress *cells,
                                                 const CompactTable_CellAddress *origin) {
  if (p == nullptr) return 16;
  if (level < 0 || level > 2) return 19;
  for (int start = 0; start < count;) {
    int end = start + 1;
    while (end < count && cells[end].column == cells[start].column) end++;
    int err = addBlock(&p->tabularRowHeadings[level], end - start, cells + start, origin);
    // Runs stored before a failure stay in the chain and are freed with the pivot.
    if (err != 0) return err;
    start = end;
  }
  return 0;
}

// The values are rows and base is the row they count from. applies adds the area's first row back,
// so base should be that row.
int CompactTable_Tbl_Pivot_addRowHeadings(CompactTable_Tbl_Pivot *p, int level, int count, const int32_t *values,
                                          int32_t base) {
  if (p == nullptr) return 16;
  if (level < 0 || level > 2) return 19;
  return setIndexes(&p->rowHeadings[level], count, values, base);
}

int CompactTable_Tbl_Pivot_addRowSubTotals(CompactTable_Tbl_Pivot *p, int level, int count, const int32_t *values,
                                           int32_t base) {
  if (p == nullptr) return 16;
  if (level < 0 || level > 2) return 19;
  return setIndexes(&p->rowSubTotals[level], count, values, base);
}

int CompactTable_Tbl_Pivot_addFirstColSubTotal(CompactTable_Tbl_Pivot *p, int count, const int32_t *values,
                                               int32_t base) {
  return p == nullptr ? 16 : setIndexes(&p->firstColumnSubTotal, count, values, base);
}

int CompactTable_Tbl_Pivot_addGrandTotalCol(CompactTable_Tbl_Pivot *p, int count, const int32_t *values,
                                            int32_t base) {
  return p == nullptr ? 16 : setIndexes(&p->grandTotalColumn, count, values, base);
}

int CompactTable_Tbl_Pivot_addGrandTotalRow(CompactTable_Tbl_Pivot *p, int count, const int32_t *values,
                                            int32_t base) {
  return p == nullptr ? 16 : setIndexes(&p->grandTotalRow, count, values, base);
}

// Moves the stored bounds when rows or columns are inserted or removed at a position. An area on
// rows 2 to 5 with one row added at 2 becomes 3 to 6, and at 4 it becomes 2 to 6.
void CompactTable_Tbl_adjustCells(CompactTable *t, int32_t columnPosition, int32_t columnDelta, int32_t rowPosition,
                                  int32_t rowDelta) {
  if (t == nullptr || t->tableStyles == nullptr || t->tableStyles->areas == nullptr) return;
  for (int i = 0, n = ArrayListStruct_size(t->tableStyles->areas); i < n; i++) {
    auto *a = at<CompactTable_TblInfo>(t->tableStyles->areas, i);
    if (a->firstRow >= rowPosition) a->firstRow += rowDelta;
    // The - 1 lets an area grow when rows go in directly below it: with lastRow 5, an insertion at
    // 6 extends it, one at 7 does not. The column test works the same way.
    if (a->lastRow >= rowPosition - 1 || rowPosition == 0) a->lastRow += rowDelta;
    if (a->firstColumn >= columnPosition) a->firstColumn += columnDelta;
    if (a->lastColumn >= columnPosition - 1 || columnPosition == 0) a->lastColumn += columnDelta;
  }
}

// Gives the extent of area i as first row, last row, first column, last column, widened by a
// pivot's page-field block. Returns 0 for an index out of range or missing data, and leaves reach
// untouched then.
int CompactTable_Tbl_reach(const CompactTable *t, int i, int32_t reach[4]) {
  if (t == nullptr || reach == nullptr || t->tableStyles == nullptr || t->tableStyles->areas == nullptr || i < 0 ||
      i >= ArrayListStruct_size(t->tableStyles->areas))
    return 0;
  const auto *info = at<CompactTable_TblInfo>(t->tableStyles->areas, i);
  Area a = {};
  // Without sizes the limit is so high that clamping to it changes nothing.
  a.lastRow = t->sizes != nullptr ? t->sizes->rowCount - 1 : INT32_MAX;
  a.lastColumn = t->sizes != nullptr ? t->sizes->columnCount - 1 : INT32_MAX;
  a.info = info;
  a.pivot = info->pivot;
  a.r0 = info->firstRow, a.c0 = info->firstColumn, a.r1 = info->lastRow, a.c1 = info->lastColumn;
  reach[0] = a.r0, reach[1] = a.r1, reach[2] = a.c0, reach[3] = a.c1;
  int32_t top, bottom;
  if (a.pageRows(&top, &bottom)) {
    // The page-field block can be wider than the area: with c0 2, c1 3 and L(4) 2 the right edge
    // becomes 4.
    int32_t right = clampTo(a.c0 + a.L(4), 0, a.lastColumn);
    if (top < reach[0]) reach[0] = top;
    if (bottom > reach[1]) reach[1] = bottom;
    if (right > reach[3]) reach[3] = right;
  }
  return 1;
}

// Returns 1 and fills in the colours and pattern when a table style gives the cell a fill,
// otherwise 0 with fill unchanged.
int CompactTable_Tbl_getFill(const CompactTable *t, const CompactTable_CellAddress *address, CompactTable_Fill *fill) {
  if (t == nullptr || address == nullptr || fill == nullptr || t->tableStyles == nullptr ||
      t->tableStyles->areas == nullptr || t->workbook == nullptr)
    return 0;
  const CompactTable_Tbl *tbl = t->tableStyles;
  int32_t r = address->row, c = address->column;
  Area a = {};
  a.lastRow = t->sizes != nullptr ? t->sizes->rowCount - 1 : INT32_MAX;
  a.lastColumn = t->sizes != nullptr ? t->sizes->columnCount - 1 : INT32_MAX;
  bool found = false;
  // The first area in list order that holds the cell wins. The loop stops at once, so a still
  // describes that area afterwards.
  for (int i = 0, n = ArrayListStruct_size(tbl->areas); i < n && !found; i++) {
    const auto *info = at<CompactTable_TblInfo>(tbl->areas, i);
    a.info = info;
    a.pivot = info->pivot;
    a.r0 = info->firstRow;
    a.c0 = info->firstColumn;
    a.r1 = info->lastRow;
    a.c1 = info->lastColumn;
    a.flags = info->flags;
    found = inside(r, a.r0, a.r1) && inside(c, a.c0, a.c1);
    int32_t top, bottom;
    // A pivot's page-field block lies outside the area's own bounds and needs a separate test.
    if (!found && a.pageRows(&top, &bottom))
      found = inside(r, top, bottom) && inside(c, a.c0, clampTo(a.c0 + a.L(4), 0, a.lastColumn));
  }
  if (!found) return 0;
  const CompactTable_TblStyle *style = findStyle(tbl, a.info->styleName);
  if (style == nullptr || style->elements == nullptr) return 0;
  // Custom styles take their formats from list 1, all other kinds from list 0.
  int list = style->kind == CompactTable_TblStyle_Custom ? 1 : 0;
  // Elements come in descending type, so a higher type takes precedence over a lower one that
  // covers the same cell.
  for (int i = 0, n = ArrayListStruct_size(style->elements); i < n; i++) {
    const auto *e = at<CompactTable_TblStyleElement>(style->elements, i);
    if (!applies(e->type, a, r, c)) continue;
    // An element whose format index does not exist, or whose format has no fill, is passed over so
    // that a lower type can still supply one.
    if (e->dxf < 0 || t->workbook->dxfs[list] == nullptr || e->dxf >= ArrayListStruct_size(t->workbook->dxfs[list]))
      continue;
    const CompactTable_Dxf *d = CompactTable_nthDxf(t->workbook, list, e->dxf);
    if (d == nullptr || d->fill == nullptr) continue;
    // The style's colours and pattern; the cell and area stay the caller's.
    const auto *src = (const CompactTable_Fill *)d->fill;
    memcpy(fill->background, src->background, 4);
    memcpy(fill->foreground, src->foreground, 4);
    fill->pattern = src->pattern;
    fill->backgroundIndex = src->backgroundIndex;
    fill->foregroundIndex = src->foregroundIndex;
    return 1;
  }
  return 0;
}

// The lists' destructors release the names, elements and pivots, so the record itself has to be
// freed last.
void CompactTable_Tbl_destroy(CompactTable_Tbl *record) {
  if (record == nullptr) return;
  ArrayListStruct_destroy(&record->areas);
  ArrayListStruct_destroy(&record->styles);
  Pal_Mem_free(record);
}

// Prints areas and styles in list order. A style's element lines therefore appear in the order in
// which getFill tries them.
void CompactTable_Tbl_dump(int stream, const CompactTable *t) {
  const CompactTable_Tbl *tbl = t != nullptr ? t->tableStyles : nullptr;
  ufprintfchar(stream, "Table Info:\n");
  int areas = tbl != nullptr ? ArrayListStruct_size(tbl->areas) : 0;
  for (int i = 0; i < areas; i++) {
    const auto *a = at<CompactTable_TblInfo>(tbl->areas, i);
    ufprintfchar(stream, "  <%3d> (%3d,%3d)-(%3d,%3d) flags 0x%02x%s ", i, a->firstRow, a->firstColumn, a->lastRow,
                 a->lastColumn, a->flags, a->pivot != nullptr ? " pivot" : "");
    Ustring_dump(stream, a->styleName, 0);
    ufprintfchar(stream, "\n");
  }
  if (areas == 0) ufprintfchar(stream, "  <none>\n");
  ufprintfchar(stream, "Table Style:\n");
  int styles = tbl != nullptr ? ArrayListStruct_size(tbl->styles) : 0;
  for (int i = 0; i < styles; i++) {
    const auto *s = at<CompactTable_TblStyle>(tbl->styles, i);
    ufprintfchar(stream, "  <%3d> %s ", i, s->kind == CompactTable_TblStyle_Custom ? "Custom" : "Default");
    Ustring_dump(stream, s->name, 0);
    ufprintfchar(stream, "\n");
    for (int k = 0, n = ArrayListStruct_size(s->elements); k < n; k++) {
      const auto *e = at<CompactTable_TblStyleElement>(s->elements, k);
      ufprintfchar(stream, "        type %2d dxf %d\n", e->type, e->dxf);
    }
  }
  if (styles == 0) ufprintfchar(stream, "  <none>\n");
}
