// Lookup and reference functions. An area argument arrives as one slot
// per cell walked (columns outer) and the area list gives its shape; or,
// for the lookups in the evaluator, as one slot whose cells the call's
// reader reads from the sheet. A reference wanted as
// an address arrives as a reference value.
#include <stdio.h>
#include <string.h>

#include "libraries/excel/compact_table.h"
#include "libraries/formula/ssheet_error.h"
#include "libraries/formula/ssheet_functions.h"
#include "libraries/formula/ssheet_utils.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"

namespace {


int numeric(const SSheet_Value *v) { return v->kind == SSheet_Kind_Integer || v->kind == SSheet_Kind_Number; }

int32_t rowsOf(const SSheet_Rect &r) { return r.lastRow - r.firstRow + 1; }
int32_t columnsOf(const SSheet_Rect &r) { return r.lastColumn - r.firstColumn + 1; }

SSheet_Rect rectOf(const SSheet_AreaEntry &e) {
  return SSheet_Rect{e.walk.firstRow, e.walk.firstColumn, e.walk.lastRow, e.walk.lastColumn};
}

// The streamed area of slot k, or null.
const SSheet_AreaEntry *streamedAt(const SSheet_FunctionArgs *args, int32_t k) {
  if (args->places == nullptr || args->reader == nullptr || args->areas == nullptr || k < 0 || k >= args->slotCount)
    return nullptr;
  int32_t area = args->places[k].area;
  if (area < 0 || area >= args->areas->count || !args->areas->entries[area].streamed) return nullptr;
  return &args->areas->entries[area];
}

// Whether slot k stands for an area a function returned (an OFFSET's
// result): ROW, COLUMN, ROWS, COLUMNS and OFFSET's reference read it as the
// reference it is, OFFSET's numbers as its cells.
bool returnedCells(const SSheet_FunctionArgs *args, int32_t k) {
  const SSheet_AreaEntry *e = streamedAt(args, k);
  return e != nullptr && e->byRows;
}

// Its own reference or array first: another area of the formula listed
// alone must not stand in for it.
int dimension(const SSheet_FunctionArgs *args, SSheet_Value *out, int rows) {
  int own = args->slotCount == 1 &&
            (args->slots[0].kind == SSheet_Kind_Reference || args->slots[0].kind == SSheet_Kind_Array);
  if (!own && args->areas != nullptr && args->areas->count == 1) {
    SSheet_Rect r = rectOf(args->areas->entries[0]);
    return SSheet_setInteger(out, rows ? rowsOf(r) : columnsOf(r));
  }
  if (args->slotCount != 1) return SSheet_Err_Value;
  const SSheet_Value *v = &args->slots[0];
  if (v->kind == SSheet_Kind_Reference) return SSheet_setInteger(out, rows ? rowsOf(v->u.ref) : columnsOf(v->u.ref));
  if (v->kind == SSheet_Kind_Array) return SSheet_setInteger(out, rows ? v->u.array.rows : v->u.array.columns);
  return SSheet_Err_Value;
}

int position(const SSheet_FunctionArgs *args, SSheet_Value *out, int row) {
  if (args->slotCount == 0) {
    if (args->formula == nullptr) return SSheet_Err_Value;
    return SSheet_setInteger(out, (int64_t)(row ? args->formula->row : args->formula->column) + 1);
  }
  const SSheet_Value *v = &args->slots[0];
  if (v->kind != SSheet_Kind_Reference) return SSheet_Err_Value;
  return SSheet_setInteger(out, (int64_t)(row ? v->u.ref.firstRow : v->u.ref.firstColumn) + 1);
}

int notSupported(SSheet_Value *out) {
  memset(&out->u, 0, sizeof out->u);
  out->kind = SSheet_Kind_String;
  out->u.string.text = ustrdupchar("Not supported");
  return 0;
}

void emptyCell(SSheet_Value *v) {
  memset(v, 0, sizeof *v);
  v->kind = SSheet_Kind_Empty;
  v->u.empty = 1;
  v->flags = SSheet_Flag_AreaCell;
}

// The walk of every address: rows x columns cells, then one item counting
// the rest when the area reaches past them.
int64_t gridItems(const SSheet_AreaEntry *e) {
  int64_t inside = (int64_t)e->walkedRows * e->walkedColumns;
  return inside + (e->cells > inside ? 1 : 0);
}

enum LookupKind { Vertical, Horizontal, Vector };

// Keeps the match of x at position at along the searched line: an equal
// value ends the search; with approximate, the greatest value below V.
struct Search {
  const SSheet_Value *V;
  int approximate;
  SSheet_Value best, smallest;
  int64_t chosen;
  int err;
  bool done;
  void visit(const SSheet_Value *x, int64_t at) {
    if (SSheet_Value_compare(x, &smallest) == 2) {
      SSheet_Value_finalise(&smallest);
      err = SSheet_Value_copy(x, &smallest);
    }
    int c = SSheet_Value_compare(x, V);
    if (approximate && c == 2 && SSheet_Value_compare(x, &best) == 1) {
      SSheet_Value_finalise(&best);
      err = SSheet_Value_copy(x, &best);
      chosen = at;
    }
    if (c == 0) {
      chosen = at;
      done = true;
    }
    if (err != 0) done = true;
  }
};

// The lookups over a streamed table: the searched line walked through the
// cells the sheet holds there, read as the walk meets them, each run of
// empty addresses between them met once (an empty cell matches as every
// other one of its run would), so that the result is the walk of every
// address's; the result cell read at its address.
int lookupStreamed(const SSheet_FunctionArgs *args, SSheet_Value *out, LookupKind kind, const SSheet_AreaEntry &e,
                   int64_t index, int approximate, int32_t resultSlot = 2) {
  const SSheet_AreaReader *reader = args->reader;
  int64_t R = e.walkedRows, W = e.walkedColumns;
  int64_t length = kind == Vertical ? R : kind == Horizontal ? W : R * W;
  struct Walk {
    Search s;
    SSheet_Value empty;
    int64_t next; // the first position of the line not met yet
    int64_t offset; // the position of the first cell of the column walked
    int32_t firstRow, firstColumn;
    LookupKind kind;
  } w = {{&args->slots[0], approximate, {}, {}, -1, 0, false}, {}, 0, 0, e.walk.firstRow, e.walk.firstColumn, kind};
  if (SSheet_Value_initialise(&w.s.best, w.s.V->kind, 0) != 0 ||
      SSheet_Value_initialise(&w.s.smallest, w.s.V->kind, 1) != 0) {
    SSheet_Value_finalise(&w.s.best);
    SSheet_Value_finalise(&w.s.smallest);
    return 1;
  }
  emptyCell(&w.empty);
  SSheet_CellVisit visit = [](void *closure, int32_t row, int32_t column, const SSheet_Value *v) {
    auto *w = (Walk *)closure;
    int64_t position = w->kind == Horizontal ? column - w->firstColumn : w->offset + (row - w->firstRow);
    if (position > w->next) w->s.visit(&w->empty, w->next);
    if (!w->s.done) w->s.visit(v, position);
    w->next = position + 1;
    return w->s.done ? (int)SSheet_Walk_Stop : 0;
  };
  int err = 0;
  if (R > 0 && W > 0) {
    SSheet_Rect line = {e.walk.firstRow, e.walk.firstColumn, e.walk.firstRow, e.walk.firstColumn};
    if (kind == Horizontal) line.lastColumn += (int32_t)(W - 1);
    if (kind != Horizontal) line.lastRow += (int32_t)(R - 1);
    // LOOKUP searches the whole table in column order: column by column.
    for (int64_t c = 0; c < (kind == Vector ? W : 1) && !w.s.done && err == 0; c++) {
      line.firstColumn = line.lastColumn = e.walk.firstColumn + (int32_t)c;
      if (kind == Horizontal) line.lastColumn += (int32_t)(W - 1);
      w.offset = c * R;
      err = reader->walk(reader->state, &e, line, visit, &w);
      if (err == SSheet_Walk_Stop) err = 0;
    }
  }
  if (err == 0 && !w.s.done && w.next < length) w.s.visit(&w.empty, w.next);
  int below = SSheet_Value_compare(w.s.V, &w.s.smallest) == 2;
  SSheet_Value_finalise(&w.s.best);
  SSheet_Value_finalise(&w.s.smallest);
  if (err == 0) err = w.s.err;
  if (err != 0) return err;
  if (below || w.s.chosen < 0) return SSheet_Err_NA;
  int64_t chosen = w.s.chosen;
  int32_t row = 0, column = 0;
  const SSheet_AreaEntry *from = &e;
  if (kind == Vertical) {
    row = e.walk.firstRow + (int32_t)chosen, column = e.walk.firstColumn + (int32_t)index;
  } else if (kind == Horizontal) {
    row = e.walk.firstRow + (int32_t)index, column = e.walk.firstColumn + (int32_t)chosen;
  } else {
    // The result vector's cell at the same ordinal of a walk of its every
    // address; past its used extent, the empty cell counting the rest.
    from = streamedAt(args, resultSlot);
    if (from == nullptr) return SSheet_Err_NA;
    int64_t R2 = from->walkedRows, inside = R2 * from->walkedColumns;
    if (chosen >= inside + (from->cells > inside ? 1 : 0)) return SSheet_Err_NA;
    if (chosen >= inside) {
      memset(out, 0, sizeof *out);
      out->kind = SSheet_Kind_Empty;
      return 0;
    }
    row = from->walk.firstRow + (int32_t)(chosen % R2), column = from->walk.firstColumn + (int32_t)(chosen / R2);
  }
  memset(&out->u, 0, sizeof out->u);
  err = reader->cell(reader->state, from, row, column, out);
  if (err == 0 && out->kind == SSheet_Kind_Empty) out->u.empty = 0;
  return err;
}

// LOOKUP of a value in one area (its array form): the first column
// searched and the cell of the last column given, or, for an area wider
// than it is tall, the first row searched and the cell of the last row.
int lookupArray(const SSheet_FunctionArgs *args, SSheet_Value *out, const SSheet_AreaEntry &table) {
  if (table.walkedRows < 1 || table.walkedColumns < 1) return SSheet_Err_Value;
  int64_t rows = (int64_t)table.walk.lastRow - table.walk.firstRow + 1;
  int64_t columns = (int64_t)table.walk.lastColumn - table.walk.firstColumn + 1;
  if (columns > rows) return lookupStreamed(args, out, Horizontal, table, rows - 1, 1);
  return lookupStreamed(args, out, Vertical, table, columns - 1, 1);
}

// The slots of a call as the function reads them. A gridded area of a
// union stands as one slot, and gives the slots a walk of every address of
// its used extent gave: every cell up to SSheet_GridLimit of them (then the
// empty item counting the cells past the extent), else the cells it holds
// column by column, empty cells up to that count and the extent's last
// item; they are read from the sheet as they are met. Every other slot is
// itself.
struct Segment {
  int64_t start, length;
  int32_t slot;                 // the call's slot
  const SSheet_AreaEntry *area; // a gridded area, or null for the slot itself
  int64_t held;                 // for an area past the limit, the cells it holds
};

struct SlotView {
  const SSheet_FunctionArgs *args;
  Segment *segments; // null where no slot is a gridded area
  int32_t count;
  int64_t slots;
};

const SSheet_AreaEntry *griddedAt(const SSheet_FunctionArgs *args, int32_t k) {
  const SSheet_AreaEntry *e = streamedAt(args, k);
  return e != nullptr && e->gridded ? e : nullptr;
}

int64_t insideOf(const SSheet_AreaEntry *e) { return (int64_t)e->walkedRows * e->walkedColumns; }

int64_t totalOf(const SSheet_AreaEntry *e) {
  return ((int64_t)e->walk.lastRow - e->walk.firstRow + 1) * ((int64_t)e->walk.lastColumn - e->walk.firstColumn + 1);
}

SSheet_Rect walkedOf(const SSheet_AreaEntry *e) {
  return {e->walk.firstRow, e->walk.firstColumn, e->walk.firstRow + e->walkedRows - 1,
          e->walk.firstColumn + e->walkedColumns - 1};
}

void viewEnd(SlotView *v) {
  Pal_Mem_free(v->segments);
  v->segments = nullptr;
}

int viewStart(const SSheet_FunctionArgs *args, SlotView *v) {
  *v = {args, nullptr, 0, args->slotCount};
  int any = 0;
  for (int32_t k = 0; k < args->slotCount && !any; k++) any = griddedAt(args, k) != nullptr;
  if (!any) return 0;
  v->segments = (Segment *)Pal_Mem_malloc((size_t)args->slotCount * sizeof(Segment));
  if (v->segments == nullptr) return 1;
  int64_t at = 0;
  for (int32_t k = 0; k < args->slotCount; k++) {
    Segment g = {at, 1, k, griddedAt(args, k), 0};
    if (g.area != nullptr) {
      int64_t inside = insideOf(g.area);
      if (inside <= SSheet_GridLimit) {
        g.length = inside + (totalOf(g.area) > inside ? 1 : 0);
      } else {
        SSheet_CellVisit count = [](void *held, int32_t, int32_t, const SSheet_Value *) {
          ++*(int64_t *)held;
          return 0;
        };
        int err = args->reader->walk(args->reader->state, g.area, walkedOf(g.area), count, &g.held);
        if (err != 0) {
          viewEnd(v);
          return err;
        }
        g.length = (g.held > SSheet_GridLimit ? g.held : SSheet_GridLimit) + 1;
      }
    }
    v->segments[v->count++] = g;
    at += g.length;
  }
  v->slots = at;
  return 0;
}

// The call's slot at slot k of the view, or -1 where it lies in a gridded
// area.
int32_t physicalAt(const SlotView *v, int64_t k) {
  if (v->segments == nullptr) return k >= 0 && k < v->slots ? (int32_t)k : -1;
  for (int32_t i = 0; i < v->count; i++) {
    const Segment &g = v->segments[i];
    if (k >= g.start && k < g.start + g.length) return g.area == nullptr ? g.slot : -1;
  }
  return -1;
}

// Calls visit(value, position) for the view's slots at first, first + step
// ... up to last, in order, until it answers nonzero (SSheet_Walk_Stop ends
// the walk with 0). The empty cells a gridded area gives past the cells it
// holds are met once, at the first of their positions among those.
template <typename Visit>
int viewWalk(const SlotView *v, int64_t first, int64_t last, int64_t step, Visit visit) {
  const SSheet_FunctionArgs *args = v->args;
  if (last >= v->slots) last = v->slots - 1;
  auto done = [](int answer) { return answer == SSheet_Walk_Stop ? 0 : answer; };
  if (v->segments == nullptr) {
    for (int64_t at = first; at <= last; at += step) {
      int answer = visit(&args->slots[at], at);
      if (answer != 0) return done(answer);
    }
    return 0;
  }
  // The first position walked not before p.
  auto from = [&](int64_t p) { return p <= first ? first : first + (p - first + step - 1) / step * step; };
  auto walked = [&](int64_t p) { return p >= first && p <= last && (p - first) % step == 0; };
  for (int32_t i = 0; i < v->count; i++) {
    const Segment &g = v->segments[i];
    if (g.start > last) break;
    if (g.start + g.length <= first) continue;
    int answer = 0;
    const SSheet_AreaEntry *e = g.area;
    if (e == nullptr) {
      if (walked(g.start)) answer = visit(&args->slots[g.slot], g.start);
      if (answer != 0) return done(answer);
      continue;
    }
    SSheet_Value cell = {};
    int64_t inside = insideOf(e), total = totalOf(e);
    SSheet_Value rest = {};
    rest.kind = SSheet_Kind_Empty;
    rest.u.empty = total - inside > INT32_MAX ? INT32_MAX : (int32_t)(total - inside);
    rest.flags = SSheet_Flag_AreaCell;
    int64_t lastItem = g.start + g.length - 1;
    if (inside <= SSheet_GridLimit) {
      // Every address, column by column.
      int64_t R = e->walkedRows;
      for (int64_t p = from(g.start); p < g.start + inside && p <= last && answer == 0; p += step) {
        int64_t k = p - g.start;
        answer = args->reader->cell(args->reader->state, e, e->walk.firstRow + (int32_t)(k % R),
                                    e->walk.firstColumn + (int32_t)(k / R), &cell);
        if (answer == 0) answer = visit(&cell, p);
        SSheet_Value_finalise(&cell);
      }
      if (answer == 0 && lastItem >= g.start + inside && walked(lastItem)) answer = visit(&rest, lastItem);
      if (answer != 0) return done(answer);
      continue;
    }
    // The held cells column by column, the empty cells after them met once,
    // then the extent's last item.
    struct Held {
      Visit *visit;
      int64_t at, last, step, first;
      int answer;
    } h = {&visit, g.start, last, step, first, 0};
    SSheet_CellVisit each = [](void *closure, int32_t, int32_t, const SSheet_Value *value) {
      auto *h = (Held *)closure;
      int64_t p = h->at++;
      if (p > h->last) return (int)SSheet_Walk_Stop;
      if (p < h->first || (p - h->first) % h->step != 0) return 0;
      h->answer = (*h->visit)(value, p);
      return h->answer != 0 ? (int)SSheet_Walk_Stop : 0;
    };
    SSheet_Rect column = walkedOf(e);
    for (int32_t c = 0; c < e->walkedColumns && answer == 0 && h.answer == 0 && h.at <= last; c++) {
      column.firstColumn = column.lastColumn = e->walk.firstColumn + c;
      answer = args->reader->walk(args->reader->state, e, column, each, &h);
      if (answer == SSheet_Walk_Stop) answer = 0;
    }
    if (answer == 0) answer = h.answer;
    int64_t p = from(g.start + g.held);
    if (answer == 0 && p < lastItem && p <= last) {
      SSheet_Value empty = {};
      empty.kind = SSheet_Kind_Empty;
      empty.u.empty = 1;
      empty.flags = SSheet_Flag_AreaCell;
      answer = visit(&empty, p);
    }
    if (answer == 0 && walked(lastItem)) {
      if (total > inside) {
        answer = visit(&rest, lastItem);
      } else {
        SSheet_Rect part = walkedOf(e);
        answer = args->reader->cell(args->reader->state, e, part.lastRow, part.lastColumn, &cell);
        if (answer == 0) answer = visit(&cell, lastItem);
        SSheet_Value_finalise(&cell);
      }
    }
    if (answer != 0) return done(answer);
  }
  return 0;
}

// A copy of the view's slot k into *out (its text the caller's).
int viewCopy(const SlotView *v, int64_t k, SSheet_Value *out) {
  memset(&out->u, 0, sizeof out->u);
  out->kind = SSheet_Kind_Empty;
  return viewWalk(v, k, k, 1, [&](const SSheet_Value *value, int64_t) {
    return SSheet_Value_copy(value, out) != 0 ? 1 : (int)SSheet_Walk_Stop;
  });
}

int lookupIn(const SSheet_FunctionArgs *args, const SlotView *view, SSheet_Value *out, LookupKind kind) {
  const SSheet_AreaEntry &table = args->areas->entries[0];
  int64_t n = view->slots;
  // The cells walked: R rows by W columns, column by column from slot 1.
  int64_t R = table.walkedRows, W = table.walkedColumns;
  int64_t items = table.items;
  for (int32_t i = 0; i < view->count; i++)
    if (view->segments[i].area == &table) items = view->segments[i].length;
  const SSheet_Value *V = &args->slots[0];
  int64_t index = 1;
  int approximate = 1;
  if (kind != Vector) {
    if (1 + items >= n) return SSheet_Err_Value;
    SSheet_Value at;
    int err = viewCopy(view, 1 + items, &at);
    if (err != 0) return err;
    int32_t i = 0;
    err = SSheet_toInt32(SSheet_Value_getValue(&at), &i) != 0 ? SSheet_Err_Value : 0;
    SSheet_Value_finalise(&at);
    if (err != 0) return err;
    index = (int64_t)i - 1;
    if (2 + items < n) {
      if ((err = viewCopy(view, 2 + items, &at)) != 0) return err;
      if (at.kind == SSheet_Kind_Boolean) approximate = at.u.boolean != 0;
      SSheet_Value_finalise(&at);
    }
    if (index < 0 || index >= (kind == Vertical ? table.cells / (R > 0 ? R : 1) : R)) return SSheet_Err_Value;
    if (kind == Vertical ? index >= W : index >= R) return SSheet_Err_NA; // beyond the cells walked
  }
  if (R < 1 || W < 1) return SSheet_Err_Value;
  int32_t first = physicalAt(view, 1);
  if (first >= 0 && streamedAt(args, first) == &table)
    return lookupStreamed(args, out, kind, table, index, approximate, physicalAt(view, 2));
  int64_t last = 0, step = 1;
  if (kind == Vertical) {
    last = R;
  } else if (kind == Horizontal) {
    last = 1 + (W - 1) * R;
    step = R;
  } else {
    last = R * W;
  }
  if (last >= n) return SSheet_Err_Value;
  Search s = {V, approximate, {}, {}, -1, 0, false};
  if (SSheet_Value_initialise(&s.best, V->kind, 0) != 0 || SSheet_Value_initialise(&s.smallest, V->kind, 1) != 0) {
    SSheet_Value_finalise(&s.best);
    SSheet_Value_finalise(&s.smallest);
    return 1;
  }
  int err = viewWalk(view, 1, last, step, [&](const SSheet_Value *x, int64_t at) {
    s.visit(x, at);
    return s.done ? (int)SSheet_Walk_Stop : 0;
  });
  int below = SSheet_Value_compare(V, &s.smallest) == 2;
  SSheet_Value_finalise(&s.best);
  SSheet_Value_finalise(&s.smallest);
  if (err == 0) err = s.err;
  if (err != 0) return err;
  if (below || s.chosen < 0) return SSheet_Err_NA;
  int64_t result = s.chosen + (kind == Horizontal ? index : index * (kind == Vector ? items : R));
  if (result >= n) return SSheet_Err_NA;
  if ((err = viewCopy(view, result, out)) != 0) return err;
  if (out->kind == SSheet_Kind_Empty) out->u.empty = 0;
  return 0;
}

int lookup(const SSheet_FunctionArgs *args, SSheet_Value *out, LookupKind kind) {
  int n = args->slotCount;
  if (n < 2 || args->areas == nullptr) return SSheet_Err_Value;
  if (kind == Vector && n == 2 && args->areas->count == 1 && streamedAt(args, 1) == &args->areas->entries[0])
    return lookupArray(args, out, args->areas->entries[0]);
  if (args->areas->count != (kind == Vector ? 2 : 1)) return SSheet_Err_Value;
  SlotView view;
  int err = viewStart(args, &view);
  if (err == 0) err = lookupIn(args, &view, out, kind);
  viewEnd(&view);
  return err;
}

} // namespace

SSHEET_HANDLER(SSheet_Lookup_row) {
  (void)entry;
  return position(args, out, 1);
}
SSHEET_HANDLER(SSheet_Lookup_column) {
  (void)entry;
  return position(args, out, 0);
}
SSHEET_HANDLER(SSheet_Lookup_rows) {
  (void)entry;
  return dimension(args, out, 1);
}
SSHEET_HANDLER(SSheet_Lookup_columns) {
  (void)entry;
  return dimension(args, out, 0);
}

SSHEET_HANDLER(SSheet_Lookup_areas) {
  (void)entry;
  if (args->slotCount != 1) return SSheet_Err_Value;
  // An area a function returned is one area.
  if (args->slots[0].kind == SSheet_Kind_Reference && returnedCells(args, 0)) return SSheet_setInteger(out, 1);
  if (args->slots[0].kind != SSheet_Kind_MultiArea) return SSheet_Err_Value;
  return SSheet_setInteger(out, args->slots[0].u.multi.areaCount);
}

namespace {

int offsetOf(const SSheet_FunctionArgs *args, const SSheet_Value *s, int n, SSheet_Value *out) {
  // The height and width are taken as numbers too: past 65,535 a formula
  // holds them so (an .xlsx sheet has a million rows).
  // The reference is its own argument's: the other areas the formula lists
  // have no part in it (a union stands as no reference).
  if (n < 3 || n > 5 || s[0].kind != SSheet_Kind_Reference || !numeric(&s[1]) || !numeric(&s[2]) ||
      (n > 3 && !numeric(&s[3])) || (n > 4 && !numeric(&s[4])))
    return SSheet_Err_Value;
  const SSheet_Rect &ref = s[0].u.ref;
  int32_t rows = 0, columns = 0, height32 = 0, width32 = 0;
  if (SSheet_toInt32(SSheet_Value_getValue(&s[1]), &rows) != 0 ||
      SSheet_toInt32(SSheet_Value_getValue(&s[2]), &columns) != 0 ||
      (n > 3 && SSheet_toInt32(SSheet_Value_getValue(&s[3]), &height32) != 0) ||
      (n > 4 && SSheet_toInt32(SSheet_Value_getValue(&s[4]), &width32) != 0))
    return SSheet_Err_Value;
  int64_t height = n > 3 ? height32 : rowsOf(ref), width = n > 4 ? width32 : columnsOf(ref);
  if (height < 1 || width < 1) return SSheet_Err_Ref;
  int64_t row = (int64_t)ref.firstRow + rows, column = (int64_t)ref.firstColumn + columns;
  // The whole rectangle lies inside the sheet.
  if (row < 0 || column < 0 || row + height - 1 > args->maxRow || column + width - 1 > args->maxColumn)
    return SSheet_Err_Ref;
  out->kind = SSheet_Kind_Reference;
  out->u.ref = SSheet_Rect{(int32_t)row, (int32_t)column, (int32_t)(row + height - 1), (int32_t)(column + width - 1)};
  return 0;
}

} // namespace

SSHEET_HANDLER(SSheet_Lookup_offset) {
  (void)entry;
  int n = args->slotCount;
  int returned = 0;
  for (int32_t k = 1; k < n && !returned; k++) returned = returnedCells(args, k);
  if (!returned) return offsetOf(args, args->slots, n, out);
  // An area a function returned given as a number stands for its cells, row
  // by row, and the empty cell counting those it does not hold: OFFSET takes
  // five slots at most, so no more are read.
  struct Slots {
    SSheet_Value values[6];
    int count;
  } v = {};
  SSheet_CellVisit take = [](void *closure, int32_t, int32_t, const SSheet_Value *value) {
    auto *v = (Slots *)closure;
    if (v->count == 6 || SSheet_Value_copy(value, &v->values[v->count]) != 0) return v->count == 6 ? (int)SSheet_Walk_Stop : 1;
    v->count++;
    return 0;
  };
  int err = 0;
  for (int32_t k = 0; k < n && err == 0 && v.count < 6; k++) {
    const SSheet_AreaEntry *e = k > 0 && returnedCells(args, k) ? streamedAt(args, k) : nullptr;
    if (e == nullptr) {
      err = take(&v, 0, 0, &args->slots[k]);
      continue;
    }
    int32_t before = v.count;
    if (e->walkedRows > 0 && e->walkedColumns > 0)
      err = args->reader->walk(args->reader->state, e, walkedOf(e), take, &v);
    if (err == SSheet_Walk_Stop) err = 0;
    int64_t held = v.count - before;
    if (err == 0 && v.count < 6 && totalOf(e) > held) {
      SSheet_Value rest = {};
      rest.kind = SSheet_Kind_Empty;
      rest.u.empty = totalOf(e) - held > INT32_MAX ? INT32_MAX : (int32_t)(totalOf(e) - held);
      rest.flags = SSheet_Flag_AreaCell;
      err = take(&v, 0, 0, &rest);
    }
  }
  if (err == 0) err = offsetOf(args, v.values, v.count, out);
  for (int i = 0; i < v.count; i++) SSheet_Value_finalise(&v.values[i]);
  return err;
}

SSHEET_HANDLER(SSheet_Lookup_vlookup) {
  (void)entry;
  return lookup(args, out, Vertical);
}
SSHEET_HANDLER(SSheet_Lookup_hlookup) {
  (void)entry;
  return lookup(args, out, Horizontal);
}
SSHEET_HANDLER(SSheet_Lookup_lookup) {
  (void)entry;
  return lookup(args, out, Vector);
}

SSHEET_HANDLER(SSheet_Lookup_choose) {
  (void)entry;
  if (args->slotCount < 2 || !numeric(&args->slots[0])) return SSheet_Err_Value;
  int32_t i = 0;
  int err = SSheet_toInt32(SSheet_Value_getValue(&args->slots[0]), &i);
  if (err != 0) return err;
  if (i <= 0 || i >= args->slotCount) return SSheet_Err_Value;
  memset(&out->u, 0, sizeof out->u);
  return SSheet_Value_copy(&args->slots[i], out);
}

SSHEET_HANDLER(SSheet_Lookup_address) {
  (void)entry;
  int n = args->slotCount;
  const SSheet_Value *s = args->slots;
  if (n < 2 || s[0].kind != SSheet_Kind_Integer || s[1].kind != SSheet_Kind_Integer ||
      (n > 2 && s[2].kind != SSheet_Kind_Integer) || (n > 3 && s[3].kind != SSheet_Kind_Boolean) ||
      (n > 4 && s[4].kind != SSheet_Kind_String))
    return SSheet_Err_Value;
  int32_t row = s[0].u.integer, column = s[1].u.integer;
  if (row < 1 || column < 1 || row > (int64_t)args->maxRow + 1 || column > (int64_t)args->maxColumn + 1)
    return SSheet_Err_Value;
  char letters[SSheet_Utils_MaxColumnRef];
  SSheet_Utils_getColumnRefString(column - 1, 0, letters);
  int r1c1 = n > 3 && !s[3].u.boolean;
  const uint16_t *name = n > 4 && s[4].u.string.text != nullptr ? s[4].u.string.text : (const uint16_t *)u"";
  int quoted = 0;
  for (const uint16_t *p = name; *p != 0; p++) quoted |= *p == 0x20 || *p == 0xA0 || *p == 0x3000;
  const char *open = n > 4 && quoted ? "'" : "", *close = n > 4 ? (quoted ? "'!" : "!") : "";
  char cell[48];
  if (r1c1)
    snprintf(cell, sizeof cell, "%sR%dC%d", close, (int)row, (int)column);
  else
    snprintf(cell, sizeof cell, "%s$%s$%d", close, letters, (int)row);
  // At most 255 units: the opening quote, the sheet name, then the rest.
  size_t nameLength = (size_t)ustrlen(name), total = strlen(open) + nameLength + strlen(cell);
  if (total > 255) return SSheet_Err_Value;
  memset(&out->u, 0, sizeof out->u);
  out->kind = SSheet_Kind_String;
  uint16_t *text = (uint16_t *)Pal_Mem_malloc((total + 1) * sizeof(uint16_t));
  if (text == nullptr) return 1;
  size_t at = 0;
  for (const char *p = open; *p != 0; p++) text[at++] = (uint8_t)*p;
  memcpy(text + at, name, nameLength * sizeof(uint16_t));
  at += nameLength;
  for (const char *p = cell; *p != 0; p++) text[at++] = (uint8_t)*p;
  text[at] = 0;
  out->u.string.text = text;
  return 0;
}

SSHEET_HANDLER(SSheet_Lookup_match) {
  (void)args, (void)entry;
  return notSupported(out);
}
SSHEET_HANDLER(SSheet_Lookup_index) {
  (void)args, (void)entry;
  return notSupported(out);
}
SSHEET_HANDLER(SSheet_Lookup_indirect) {
  (void)args, (void)entry;
  return notSupported(out);
}
SSHEET_HANDLER(SSheet_Lookup_transpose) {
  (void)args, (void)entry;
  return notSupported(out);
}
SSHEET_HANDLER(SSheet_Lookup_hyperlink) {
  (void)args, (void)entry;
  return notSupported(out);
}
SSHEET_HANDLER(SSheet_Lookup_getPivotData) {
  (void)args, (void)entry;
  return notSupported(out);
}
SSHEET_HANDLER(SSheet_Lookup_rtd) {
  (void)args, (void)entry;
  return notSupported(out);
}

int SSheet_forEachSlotValue(const SSheet_FunctionArgs *args, int32_t first, int32_t end, SSheet_SlotValueVisit visit,
                            void *closure) {
  struct Walk {
    SSheet_SlotValueVisit visit;
    void *closure;
    int64_t held;
  } w = {visit, closure, 0};
  SSheet_CellVisit cell = [](void *c, int32_t, int32_t, const SSheet_Value *v) {
    auto *w = (Walk *)c;
    w->held++;
    if (v->kind == SSheet_Kind_Error) return SSheet_errorCodeFromValue(v->u.error);
    return w->visit(w->closure, v);
  };
  for (int32_t k = first; k < end; k++) {
    const SSheet_AreaEntry *e = streamedAt(args, k);
    if (e == nullptr) {
      int answer = visit(closure, &args->slots[k]);
      if (answer != 0) return answer;
      continue;
    }
    w.held = 0;
    // Column by column, or row by row for an area a function returned.
    SSheet_Rect part = {e->walk.firstRow, e->walk.firstColumn, e->walk.firstRow + e->walkedRows - 1,
                        e->walk.firstColumn + e->walkedColumns - 1};
    for (int32_t c = 0; c < (e->byRows ? 1 : e->walkedColumns) && e->walkedRows > 0 && e->walkedColumns > 0; c++) {
      if (!e->byRows) part.firstColumn = part.lastColumn = e->walk.firstColumn + c;
      int answer = args->reader->walk(args->reader->state, e, part, cell, &w);
      if (answer != 0) return answer;
    }
    int64_t total = ((int64_t)e->walk.lastRow - e->walk.firstRow + 1) * ((int64_t)e->walk.lastColumn - e->walk.firstColumn + 1);
    if (total <= w.held) continue;
    SSheet_Value rest = {};
    rest.kind = SSheet_Kind_Empty;
    rest.u.empty = total - w.held > INT32_MAX ? INT32_MAX : (int32_t)(total - w.held);
    rest.flags = SSheet_Flag_AreaCell;
    int answer = visit(closure, &rest);
    if (answer != 0) return answer;
  }
  return 0;
}

int SSheet_Lookup_slotOfArea(const SSheet_FunctionArgs *args, int32_t first, int64_t k, SSheet_Value *out) {
  memset(out, 0, sizeof *out);
  out->kind = SSheet_Kind_Empty;
  const SSheet_AreaEntry *e = streamedAt(args, first);
  if (e == nullptr || k < 0 || k >= gridItems(e)) return SSheet_Err_NA;
  int64_t R = e->walkedRows, inside = R * e->walkedColumns;
  if (k < inside)
    return args->reader->cell(args->reader->state, e, e->walk.firstRow + (int32_t)(k % R),
                              e->walk.firstColumn + (int32_t)(k / R), out);
  int64_t rest = (int64_t)e->cells - inside;
  out->u.empty = rest > INT32_MAX ? INT32_MAX : (int32_t)rest;
  out->flags = SSheet_Flag_AreaCell;
  return 0;
}
