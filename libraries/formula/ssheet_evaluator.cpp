// The formula evaluator: token handlers over an operand stack, IF and the
// other attributes, function calls through the function map, SUMIF and
// COUNTIF, and reference expressions (unions, intersections, groups).
#include "libraries/formula/ssheet_evaluator.h"

#include <float.h>
#include <math.h>
#include <string.h>

#include "libraries/excel/cell_format.h"
#include "libraries/excel/compact_table.h"
#include "libraries/formula/ssheet_error.h"
#include "libraries/formula/ssheet_functions.h"
#include "libraries/formula/ssheet_language.h"
#include "libraries/formula/ssheet_utils.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/containers/arraylist.h"
#include "libraries/strings/text/ustring.h"

namespace {

const double Eps = DBL_EPSILON;

struct StackItem {
  SSheet_Value value;
  int32_t area;     // area-list entry, -1 for a value that is no area cell
  int32_t position; // ordinal of the cell in its area; -1 for cells counted together
  // For a union whose cells are read as it is walked: the area-list entry
  // of its first area (the others follow it); else -1.
  int32_t unionFirst;
};

struct AreaGroup {
  int32_t capacity, length;
  SSheet_Rect *areas;
  int32_t closed;
};

struct RefExpr {
  int32_t remaining;
  int32_t opSeen; // areas added since the last operator
  AreaGroup *groups;
  int32_t capacity, count;
  int32_t active;
};

struct PtrList {
  int32_t capacity, count;
  void **items;
};

struct EvalState {
  StackItem *stack;
  int32_t top, capacity;
  uint32_t position;
  uint32_t arrayOffset;
  int32_t base, cls;
  SSheet_Value last;
  SSheet_AreaList areas;
  PtrList texts;
  PtrList blocks;
  Kelda_Context *ctx;
  RefExpr ref;
  int32_t lastWasCall;
  SSheet_ParserContext *pc;
  SSheet_AreaReader reader; // the cells of streamed areas, for the calls that take them
};

/* ---- transient texts and blocks ---- */

int record(PtrList *list, void *p) {
  if (p == nullptr) return 0;
  if (list->count == list->capacity) {
    int32_t capacity = list->capacity < 16 ? 16 : list->capacity * 2;
    void **items = (void **)Pal_Mem_realloc(list->items, (size_t)capacity * sizeof(void *));
    if (items == nullptr) return 1;
    list->items = items;
    list->capacity = capacity;
  }
  list->items[list->count++] = p;
  return 0;
}

// Records p, freeing it when it cannot be recorded. A null p is recorded
// as nothing: a block just allocated is checked before it is kept.
int keep(PtrList *list, void *p) {
  int err = record(list, p);
  if (err != 0) Pal_Mem_free(p);
  return err;
}

void freeAll(PtrList *list) {
  for (int32_t i = 0; i < list->count; i++) Pal_Mem_free(list->items[i]);
  Pal_Mem_free(list->items);
  memset(list, 0, sizeof *list);
}

/* ---- the operand stack ---- */

// The stack grows by at most StackStep items at a time, so that a growth
// asks for a small block more, not a second stack as large, and as far as
// memory allows: a formula that gathers more cells than fit (a function
// over an area too large, whose cells come onto the stack) ends with out of
// memory. The reducers and the lookups take their areas unwalked.
const int32_t StackStep = 32768;

int push(EvalState *s, const SSheet_Value *v, int32_t area, int32_t position) {
  if (s->top == s->capacity) {
    int32_t step = s->capacity < 100 ? 100 : s->capacity < 10000 ? s->capacity * 4 : s->capacity;
    if (step > StackStep) step = StackStep;
    if (s->capacity > INT32_MAX - step) return Error_OutOfMemory;
    int32_t capacity = s->capacity + step;
    auto *stack = (StackItem *)Pal_Mem_realloc(s->stack, (size_t)capacity * sizeof(StackItem));
    if (stack == nullptr) return Error_OutOfMemory;
    s->stack = stack;
    s->capacity = capacity;
  }
  s->stack[s->top].value = *v;
  s->stack[s->top].area = area;
  s->stack[s->top].position = position;
  s->stack[s->top].unionFirst = -1;
  s->top++;
  s->last = *v;
  return 0;
}

// Gives back the stack's room above its top past a step's worth, once the
// cells a union gathered have left it. A shrink that cannot be made keeps
// the larger stack, harmlessly.
void trimStack(EvalState *s) {
  if (s->capacity - s->top <= 2 * StackStep) return;
  int32_t capacity = s->top + StackStep;
  auto *stack = (StackItem *)Pal_Mem_realloc(s->stack, (size_t)capacity * sizeof(StackItem));
  if (stack == nullptr) return;
  s->stack = stack;
  s->capacity = capacity;
}

int pushSimple(EvalState *s, int kind, double number, int32_t integer) {
  SSheet_Value v = {};
  v.kind = kind;
  if (kind == SSheet_Kind_Number)
    v.u.number = number;
  else
    v.u.integer = integer;
  return push(s, &v, -1, 0);
}

/* ---- cells ---- */

// Finds the values of ascending addresses in the sheet: records in its
// sorted list, values held in its sorted cells. Each search goes on from
// the last, stepping a few entries before it searches by halves.
struct CellCursor {
  const CompactTable *sheet;
  const ArrayListPtr *list;
  int32_t count;
  int32_t at;
  int32_t cellAt;
  const CompactTable_CellFormat *found; // the record cursorNextHeld found, or null for the held cell at cellAt
  CompactTable_CellFormat scratch;
};

int compareRowColumn(int32_t r1, int32_t c1, int32_t row, int32_t column) {
  if (r1 != row) return r1 < row ? -1 : 1;
  return c1 < column ? -1 : c1 > column ? 1 : 0;
}

int compareAt(const CellCursor *c, int32_t i, int32_t row, int32_t column, const CompactTable_CellFormat **record) {
  void *e = nullptr;
  ArrayListPtr_get(c->list, i, &e);
  *record = (const CompactTable_CellFormat *)e;
  return compareRowColumn((*record)->row, (*record)->column, row, column);
}

// The order of the store's held cell at index i against the address.
int compareHeld(const CompactTable_CellStore *st, int32_t i, int32_t row, int32_t column) {
  int32_t r = 0, c = 0;
  CompactTable_CellStore_address(st, i, &r, &c);
  return compareRowColumn(r, c, row, column);
}

void cursorStart(CellCursor *c, const CompactTable *sheet) {
  c->sheet = sheet;
  c->list = sheet != nullptr ? sheet->cellFormats : nullptr;
  c->count = c->list != nullptr ? ArrayListPtr_size(c->list) : 0;
  c->at = 0;
  c->cellAt = 0;
  c->found = nullptr;
}

// The first index from at of an ascending sequence of count entries whose
// entry is not before the one looked for (compare(i) gives entry i's order
// against it).
template <typename Compare>
int32_t seek(int32_t at, int32_t count, Compare compare) {
  for (int steps = 0; at < count; steps++) {
    if (compare(at) >= 0) return at;
    if (steps < 8) {
      at++;
      continue;
    }
    // Strides doubling from at bound the entry near where it lies, then
    // halves find it: a search costs the log of the distance gone, not of
    // the whole sequence. Every entry before lo is before the one looked
    // for; hi is the end or an entry not before it.
    int32_t lo = at + 1, hi = lo, stride = 1;
    while (hi < count && compare(hi) < 0) {
      lo = hi + 1;
      if (stride < (1 << 29)) stride *= 2;
      hi = count - lo > stride ? lo + stride : count;
    }
    while (lo < hi) {
      int32_t mid = lo + (hi - lo) / 2;
      if (compare(mid) < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  }
  return at;
}

// The value at the address, a record or the cursor's scratch (valid until
// the next search); null when there is none.
const CompactTable_CellFormat *cursorFind(CellCursor *c, int32_t row, int32_t column) {
  const CompactTable_CellFormat *record = nullptr;
  c->at = seek(c->at, c->count, [&](int32_t i) { return compareAt(c, i, row, column, &record); });
  if (c->at < c->count && compareAt(c, c->at, row, column, &record) == 0) return record;
  const CompactTable_CellStore *st = c->sheet != nullptr ? c->sheet->store : nullptr;
  if (st == nullptr) return nullptr;
  c->cellAt = seek(c->cellAt, st->count, [&](int32_t i) { return compareHeld(st, i, row, column); });
  if (c->cellAt >= st->count || compareHeld(st, c->cellAt, row, column) != 0) return nullptr;
  CompactTable_CellData copy;
  return CompactTable_heldCellValue(c->sheet, CompactTable_CellStore_read(st, c->cellAt, &copy), &c->scratch);
}

// Moves the cursor to the first entries not before the address: a later
// search for an address not before it may start there.
void cursorSeek(CellCursor *c, int32_t row, int32_t column) {
  const CompactTable_CellFormat *record = nullptr;
  c->at = seek(c->at, c->count, [&](int32_t i) { return compareAt(c, i, row, column, &record); });
  const CompactTable_CellStore *st = c->sheet != nullptr ? c->sheet->store : nullptr;
  if (st != nullptr)
    c->cellAt = seek(c->cellAt, st->count, [&](int32_t i) { return compareHeld(st, i, row, column); });
}

// The value of the record (null: a missing cell, an empty value for one).
int recordValue(EvalState *s, const CompactTable_CellFormat *cell, SSheet_Value *out, int *present) {
  *present = cell != nullptr;
  if (cell == nullptr) {
    memset(out, 0, sizeof *out);
    out->kind = SSheet_Kind_Empty;
    out->u.empty = 1;
    return 0;
  }
  if (s->pc->resultFormat == -1) s->pc->resultFormat = cell->ifmt;
  int err = SSheet_valueFromCellFormat(s->pc->sheet, cell, out);
  if (err == 0 && out->kind == SSheet_Kind_String) err = keep(&s->texts, out->u.string.text);
  return err;
}

int cellValue(EvalState *s, int32_t row, int32_t column, SSheet_Value *out, int *present) {
  CompactTable_CellAddress at = {row, column};
  CompactTable_CellFormat scratch;
  const CompactTable_CellFormat *cell = CompactTable_getCellValue(s->pc->sheet, &at, &scratch);
  return recordValue(s, cell, out, present);
}

void knowExtent(SSheet_ParserContext *pc) {
  if (pc->extentKnown) return;
  SSheet_usedExtent(pc->sheet, &pc->usedLastRow, &pc->usedLastColumn);
  pc->extentKnown = 1;
}

int appendArea(EvalState *s, const SSheet_AreaEntry *entry) {
  SSheet_AreaList *list = &s->areas;
  if (list->count == list->capacity) {
    int32_t capacity = list->capacity < 8 ? 8 : list->capacity * 2;
    auto *entries = (SSheet_AreaEntry *)Pal_Mem_realloc(list->entries, (size_t)capacity * sizeof(SSheet_AreaEntry));
    if (entries == nullptr) return 1;
    list->entries = entries;
    list->capacity = capacity;
  }
  list->entries[list->count++] = *entry;
  return 0;
}

// The first cell the sheet holds at or after the address in row order: its
// address into *row and *column (cursorFoundValue gives its value). 0 when
// none is left. A record stands before a held cell of the same address, as
// cursorFind takes it.
int cursorNextHeld(CellCursor *c, int32_t *row, int32_t *column) {
  cursorSeek(c, *row, *column);
  const CompactTable_CellFormat *record = nullptr;
  if (c->at < c->count) {
    void *e = nullptr;
    ArrayListPtr_get(c->list, c->at, &e);
    record = (const CompactTable_CellFormat *)e;
  }
  const CompactTable_CellStore *st = c->sheet != nullptr ? c->sheet->store : nullptr;
  bool held = st != nullptr && c->cellAt < st->count;
  int32_t heldRow = 0, heldColumn = 0;
  if (held) CompactTable_CellStore_address(st, c->cellAt, &heldRow, &heldColumn);
  if (record == nullptr && !held) return 0;
  if (record != nullptr && (!held || compareRowColumn(record->row, record->column, heldRow, heldColumn) <= 0)) {
    *row = record->row, *column = record->column;
    c->found = record;
    return 1;
  }
  *row = heldRow, *column = heldColumn;
  c->found = nullptr;
  return 1;
}

// The value of the cell cursorNextHeld found last: a record, or the
// cursor's scratch valid until the next search; null for a held cell with
// no value. Read only for a cell the caller takes.
const CompactTable_CellFormat *cursorFoundValue(CellCursor *c) {
  if (c->found != nullptr) return c->found;
  CompactTable_CellData copy;
  return CompactTable_heldCellValue(c->sheet, CompactTable_CellStore_read(c->sheet->store, c->cellAt, &copy), &c->scratch);
}

// Calls fn(row, column, cell) for each cell the sheet holds in the part
// with a value, in row order (cell is valid until fn returns), until fn
// answers nonzero: that answer, else 0.
template <typename Fn>
int forHeld(Kelda_Context *ctx, const CompactTable *sheet, SSheet_Rect part, Fn fn) {
  CellCursor cursor;
  cursorStart(&cursor, sheet);
  uint32_t steps = 0;
  int32_t row = part.firstRow, column = part.firstColumn;
  for (;;) {
    // A chance to yield every few cells: the check reads the clock.
    if ((steps++ & 31) == 0) Pal_Thread_allowYield(ctx);
    int32_t r = row, c = column;
    if (!cursorNextHeld(&cursor, &r, &c) || r > part.lastRow) return 0;
    if (c < part.firstColumn) {
      row = r, column = part.firstColumn;
      continue;
    }
    if (c > part.lastColumn) {
      row = r + 1, column = part.firstColumn;
      continue;
    }
    // The next address of the part: after the row's last column, the next
    // row's first, with no search through the cells beyond the part.
    if (c < part.lastColumn)
      row = r, column = c + 1;
    else
      row = r + 1, column = part.firstColumn;
    const CompactTable_CellFormat *cell = cursorFoundValue(&cursor);
    if (cell == nullptr) continue;
    int answer = fn(r, c, cell);
    if (answer != 0) return answer;
  }
}

// The part of an area entry's rectangle its walk covers (up to the used
// extent), and its column k of that part.
SSheet_Rect walkedPart(const SSheet_AreaEntry *e) {
  return {e->walk.firstRow, e->walk.firstColumn, e->walk.firstRow + e->walkedRows - 1,
          e->walk.firstColumn + e->walkedColumns - 1};
}

SSheet_Rect walkedColumn(const SSheet_AreaEntry *e, int32_t k) {
  SSheet_Rect part = walkedPart(e);
  part.firstColumn = part.lastColumn = e->walk.firstColumn + k;
  return part;
}

// forHeld with each cell's value (an area cell, its text living until fn
// returns): fn(row, column, value).
// (With back, as forHeldBack, declared below, gives them.)
template <typename Fn>
int forHeldBack(Kelda_Context *ctx, const CompactTable *sheet, SSheet_Rect part, Fn fn);
template <typename Fn>
int forHeldValues(Kelda_Context *ctx, CompactTable *sheet, SSheet_Rect part, Fn fn, bool back = false) {
  auto valueOf = [&](int32_t r, int32_t c, const CompactTable_CellFormat *cell) {
    SSheet_Value v;
    int answer = SSheet_valueFromCellFormat(sheet, cell, &v);
    if (answer != 0) return answer;
    v.flags |= SSheet_Flag_AreaCell;
    answer = fn(r, c, &v);
    if (v.kind == SSheet_Kind_String) Pal_Mem_free(v.u.string.text);
    return answer;
  };
  return back ? forHeldBack(ctx, sheet, part, valueOf) : forHeld(ctx, sheet, part, valueOf);
}

// The held cells with values of a streamed area in the order of its walk:
// column by column, rows in order within each, or, for an area a function
// returned, row by row (fn(row, column, value), as forHeldValues gives
// them; back from the last to the first).
template <typename Fn>
int forStreamedHeld(Kelda_Context *ctx, const SSheet_AreaEntry *e, Fn fn, bool back = false) {
  if (e->walkedRows <= 0 || e->walkedColumns <= 0) return 0;
  if (e->byRows) return forHeldValues(ctx, e->sheet, walkedPart(e), fn, back);
  int err = 0;
  for (int32_t i = 0; i < e->walkedColumns && err == 0; i++)
    err = forHeldValues(ctx, e->sheet, walkedColumn(e, back ? e->walkedColumns - 1 - i : i), fn, back);
  return err;
}

// Every cell of a streamed area as its walk would have pushed them: the
// held cells with values in the walk's order, then one empty cell counting
// the rest; fn(value) for each, until it answers nonzero. A text lives
// until fn returns.
template <typename Fn>
int forStreamed(Kelda_Context *ctx, const SSheet_AreaEntry *e, Fn fn) {
  int64_t total = ((int64_t)e->walk.lastRow - e->walk.firstRow + 1) * ((int64_t)e->walk.lastColumn - e->walk.firstColumn + 1);
  int64_t held = 0;
  int err = forStreamedHeld(ctx, e, [&](int32_t, int32_t, const SSheet_Value *v) {
    held++;
    return fn(v);
  });
  if (err != 0 || total <= held) return err;
  SSheet_Value rest = {};
  rest.kind = SSheet_Kind_Empty;
  rest.u.empty = total - held > INT32_MAX ? INT32_MAX : (int32_t)(total - held);
  rest.flags = SSheet_Flag_AreaCell;
  return fn(&rest);
}

// The last index at or before at of an ascending sequence whose entry is
// not after the one looked for (compare(i) gives entry i's order against
// it), or -1: a few steps back, then strides doubling back and a search by
// halves, as seek goes forwards.
template <typename Compare>
int32_t seekBack(int32_t at, Compare compare) {
  for (int steps = 0; at >= 0; steps++) {
    if (compare(at) <= 0) return at;
    if (steps < 8) {
      at--;
      continue;
    }
    // hi is an entry after the one looked for; below is -1 or one not after.
    int32_t hi = at, below = at - 1, stride = 1;
    while (below >= 0 && compare(below) > 0) {
      hi = below;
      if (stride < (1 << 29)) stride *= 2;
      below = hi - stride >= -1 ? hi - stride : -1;
    }
    int32_t lo = below + 1;
    while (lo < hi) {
      int32_t mid = lo + (hi - lo) / 2;
      if (compare(mid) <= 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo - 1;
  }
  return -1;
}

// forHeld backwards: the cells the sheet holds in the part with a value, in
// reverse row order.
template <typename Fn>
int forHeldBack(Kelda_Context *ctx, const CompactTable *sheet, SSheet_Rect part, Fn fn) {
  CellCursor c;
  cursorStart(&c, sheet);
  const CompactTable_CellStore *st = sheet != nullptr ? sheet->store : nullptr;
  int32_t at = c.count - 1, cellAt = st != nullptr ? st->count - 1 : -1;
  int32_t row = part.lastRow, column = part.lastColumn;
  uint32_t steps = 0;
  while (row >= part.firstRow) {
    if ((steps++ & 31) == 0) Pal_Thread_allowYield(ctx);
    const CompactTable_CellFormat *record = nullptr;
    at = seekBack(at, [&](int32_t i) { return compareAt(&c, i, row, column, &record); });
    if (st != nullptr) cellAt = seekBack(cellAt, [&](int32_t i) { return compareHeld(st, i, row, column); });
    record = nullptr;
    if (at >= 0) {
      void *e = nullptr;
      ArrayListPtr_get(c.list, at, &e);
      record = (const CompactTable_CellFormat *)e;
    }
    bool held = cellAt >= 0;
    int32_t heldRow = 0, heldColumn = 0;
    if (held) CompactTable_CellStore_address(st, cellAt, &heldRow, &heldColumn);
    if (record == nullptr && !held) return 0;
    // A record stands before a held cell of the same address.
    bool useRecord = record != nullptr && (!held || compareRowColumn(record->row, record->column, heldRow, heldColumn) >= 0);
    int32_t r = useRecord ? record->row : heldRow, k = useRecord ? record->column : heldColumn;
    if (r < part.firstRow) return 0;
    if (k > part.lastColumn) {
      row = r, column = part.lastColumn;
      continue;
    }
    if (k >= part.firstColumn) {
      // The value is read only for a cell of the part.
      CompactTable_CellData copy;
      const CompactTable_CellFormat *cell =
          useRecord ? record : CompactTable_heldCellValue(sheet, CompactTable_CellStore_read(st, cellAt, &copy), &c.scratch);
      int answer = cell != nullptr ? fn(r, k, cell) : 0;
      if (answer != 0) return answer;
    }
    if (k <= part.firstColumn)
      row = r - 1, column = part.lastColumn;
    else
      row = r, column = k - 1;
  }
  return 0;
}

// The ordinal of a cell of an area entry in its walk's order (columns
// outer, or rows outer for an area a function returned), and the cell of
// an ordinal: 0 when it lies outside the part walked.
int64_t ordinalInArea(const SSheet_AreaEntry *e, int32_t row, int32_t column) {
  int64_t r = row - e->walk.firstRow, c = column - e->walk.firstColumn;
  if (e->byRows) return r * ((int64_t)e->walk.lastColumn - e->walk.firstColumn + 1) + c;
  return c * ((int64_t)e->walk.lastRow - e->walk.firstRow + 1) + r;
}

int cellOfOrdinal(const SSheet_AreaEntry *e, int64_t ordinal, int32_t *row, int32_t *column) {
  if (ordinal < 0) return 0;
  int64_t inner = e->byRows ? (int64_t)e->walk.lastColumn - e->walk.firstColumn + 1
                            : (int64_t)e->walk.lastRow - e->walk.firstRow + 1;
  int64_t r = e->byRows ? ordinal / inner : ordinal % inner, c = e->byRows ? ordinal % inner : ordinal / inner;
  if (r >= e->walkedRows || c >= e->walkedColumns) return 0;
  *row = e->walk.firstRow + (int32_t)r, *column = e->walk.firstColumn + (int32_t)c;
  return 1;
}

// The held cells of a streamed area from its last to its first in its
// walk's order, fn(value, ordinal in the area) for each until it answers
// nonzero; *held counts those met.
template <typename Fn>
int forStreamedBack(Kelda_Context *ctx, const SSheet_AreaEntry *e, int64_t *held, Fn fn) {
  return forStreamedHeld(
      ctx, e,
      [&](int32_t r, int32_t c, const SSheet_Value *v) {
        (*held)++;
        return fn(v, ordinalInArea(e, r, c));
      },
      true);
}

/* ---- the reader of streamed areas, for the functions that take them ---- */

int readerWalk(void *state, const SSheet_AreaEntry *area, SSheet_Rect part, SSheet_CellVisit visit, void *closure) {
  auto *s = (EvalState *)state;
  return forHeldValues(s->ctx, area->sheet, part,
                       [&](int32_t r, int32_t c, const SSheet_Value *v) { return visit(closure, r, c, v); });
}

int readerCell(void *state, const SSheet_AreaEntry *area, int32_t row, int32_t column, SSheet_Value *out) {
  (void)state;
  CompactTable_CellAddress at = {row, column};
  CompactTable_CellFormat scratch;
  const CompactTable_CellFormat *cell = CompactTable_getCellValue(area->sheet, &at, &scratch);
  memset(out, 0, sizeof *out);
  int err = 0;
  if (cell == nullptr) {
    out->kind = SSheet_Kind_Empty;
    out->u.empty = 1;
  } else {
    err = SSheet_valueFromCellFormat(area->sheet, cell, out);
  }
  out->flags |= SSheet_Flag_AreaCell;
  return err;
}

// Puts the count items from stack index base in column order, rows kept in
// order within each column: columns[i] is item i's column in the area, and
// is overwritten. The items move in place, each cycle of the order followed
// once, so no second copy of them is held.
int sortByColumns(EvalState *s, int32_t base, int32_t count, int32_t *columns, int32_t width) {
  auto *starts = (int32_t *)Pal_Mem_calloc((size_t)width + 1, sizeof(int32_t));
  if (starts == nullptr) return Error_OutOfMemory;
  for (int32_t i = 0; i < count; i++) starts[columns[i] + 1]++;
  for (int32_t k = 0; k < width; k++) starts[k + 1] += starts[k];
  int32_t *to = columns; // each item's place once sorted
  for (int32_t i = 0; i < count; i++) to[i] = starts[columns[i]]++;
  Pal_Mem_free(starts);
  StackItem *items = s->stack + base;
  for (int32_t i = 0; i < count; i++) {
    while (to[i] != i) {
      int32_t j = to[i];
      StackItem t = items[j];
      items[j] = items[i];
      items[i] = t;
      to[i] = to[j];
      to[j] = j;
    }
  }
  return 0;
}

// How a consumer takes the cells of an area: the cells it holds, each with
// its ordinal (SUMIF's criterion, the cells of a union ...); one item
// standing for the area, whose cells the consumer reads from the sheet as
// it goes (the reducers, which keep a running value, the lookups and
// ISBLANK); or, for a consumer of single values, every address of the used
// extent, but for an extent past GridLimit the held cells only up to the
// first that holds a value other than an error: the consumer refuses that
// one and looks at no cell after it but the last item.
enum Walk { Walk_Held = 0, Walk_Stream = 3, Walk_Single = 4 };

// The most items a walk of every address pushes one by one: beyond it the
// walk gives the cells the area holds, empty cells up to this count and
// the used extent's last item. A consumer of single values takes the
// first held value (each one is refused) or, all empty, finds too many
// slots long before this count; the last item is the one an operator or
// a branch reads.
const int64_t GridLimit = SSheet_GridLimit;

// Pushes the cells an area holds up to the used extent, columns outer (or
// rows outer for a reference result), each with its ordinal in the area,
// and one empty item counting the rest. With Walk_Single, every address of
// the used extent is pushed, columns outer, the missing cells as empty
// items (for an extent of more than GridLimit cells, as Walk says).
// Appends the area's entry.
int walkArea(EvalState *s, SSheet_Rect rect, int byRows, int mode = Walk_Held) {
  SSheet_ParserContext *pc = s->pc;
  knowExtent(pc);
  rect = SSheet_normaliseRect(rect);
  int32_t lastRow = rect.lastRow < pc->usedLastRow ? rect.lastRow : pc->usedLastRow;
  int32_t lastColumn = rect.lastColumn < pc->usedLastColumn ? rect.lastColumn : pc->usedLastColumn;
  int64_t height = (int64_t)rect.lastRow - rect.firstRow + 1, width = (int64_t)rect.lastColumn - rect.firstColumn + 1;
  int64_t total = height * width;
  int32_t walkedRows = lastRow >= rect.firstRow ? lastRow - rect.firstRow + 1 : 0;
  int32_t walkedColumns = lastColumn >= rect.firstColumn ? lastColumn - rect.firstColumn + 1 : 0;
  int32_t index = s->areas.count;
  int32_t items = 0;
  int64_t counted = total;
  CellCursor cursor;
  cursorStart(&cursor, pc->sheet);
  uint32_t steps = 0;
  auto ordinalOf = [&](int32_t row, int32_t column) {
    return byRows ? (int32_t)((int64_t)(row - rect.firstRow) * width + (column - rect.firstColumn))
                  : (int32_t)((int64_t)(column - rect.firstColumn) * height + (row - rect.firstRow));
  };
  SSheet_AreaEntry entry = {};
  entry.walk.firstRow = rect.firstRow;
  entry.walk.firstColumn = rect.firstColumn;
  entry.walk.lastRow = rect.lastRow;
  entry.walk.lastColumn = rect.lastColumn;
  entry.walk.row = rect.firstRow;
  entry.walk.column = rect.firstColumn;
  entry.walk.step = 1;
  entry.cells = total > INT32_MAX ? INT32_MAX : (int32_t)total;
  entry.walkedRows = walkedRows;
  entry.walkedColumns = walkedColumns;
  entry.byRows = byRows;
  if (mode == Walk_Stream) {
    // One item for the whole area; the value format is its first cell's in
    // the walk's order, as a walk gives it.
    entry.items = 1;
    entry.streamed = 1;
    entry.sheet = pc->sheet;
    auto first = [&](int32_t, int32_t, const CompactTable_CellFormat *cell) {
      pc->resultFormat = cell->ifmt;
      return 1;
    };
    int found = pc->resultFormat != -1 || walkedRows <= 0 || walkedColumns <= 0;
    if (!found && byRows) found = forHeld(s->ctx, pc->sheet, walkedPart(&entry), first);
    for (int32_t k = 0; !found && k < walkedColumns; k++) found = forHeld(s->ctx, pc->sheet, walkedColumn(&entry, k), first);
    SSheet_Value v = {};
    v.kind = SSheet_Kind_Reference;
    v.u.ref = rect;
    v.flags = SSheet_Flag_AreaCell;
    int err = push(s, &v, index, -1);
    if (err != 0) return err;
    return appendArea(s, &entry);
  }
  int single = mode == Walk_Single;
  int grid = single && !byRows;
  int whole = grid && (int64_t)walkedRows * walkedColumns <= GridLimit;
  if (whole && walkedRows > 0 && walkedColumns > 0) {
    counted = total - (int64_t)walkedRows * walkedColumns;
    // Every address of the area comes at or after its first corner in row
    // order: each column starts its search there, not at the sheet's top.
    cursorSeek(&cursor, rect.firstRow, rect.firstColumn);
    int32_t startAt = cursor.at, startCellAt = cursor.cellAt;
    for (int32_t column = rect.firstColumn; column <= lastColumn; column++) {
      cursor.at = startAt, cursor.cellAt = startCellAt; // each column from the area's top
      for (int32_t row = rect.firstRow; row <= lastRow; row++) {
        // A chance to yield every few cells: the check reads the clock.
        if ((steps++ & 31) == 0) Pal_Thread_allowYield(s->ctx);
        SSheet_Value v;
        int present = 0;
        int err = recordValue(s, cursorFind(&cursor, row, column), &v, &present);
        if (err != 0) return err;
        v.flags |= SSheet_Flag_AreaCell;
        err = push(s, &v, index, ordinalOf(row, column));
        if (err != 0) return err;
        items++;
      }
    }
  } else if (single && walkedRows > 0 && walkedColumns > 0) {
    // The held cells up to the first one refused: column by column, or for
    // a reference result row by row and then the item that stood last (the
    // last held cell, where every address holds one, or the empty cell
    // counting the rest).
    int refused = 0;
    int32_t atRow = -1, atColumn = -1;
    auto pushCell = [&](int32_t r, int32_t c, const CompactTable_CellFormat *cell) {
      SSheet_Value v;
      int present = 0;
      int answer = recordValue(s, cell, &v, &present);
      if (answer != 0) return answer;
      v.flags |= SSheet_Flag_AreaCell;
      answer = push(s, &v, index, ordinalOf(r, c));
      if (answer != 0) return answer;
      items++;
      counted--;
      atRow = r, atColumn = c;
      refused = v.kind != SSheet_Kind_Empty && v.kind != SSheet_Kind_Error;
      return refused ? (int)SSheet_Walk_Stop : 0;
    };
    SSheet_Rect part = {rect.firstRow, rect.firstColumn, lastRow, lastColumn};
    for (int32_t k = 0; k < (byRows ? 1 : walkedColumns) && !refused; k++) {
      if (!byRows) part.firstColumn = part.lastColumn = rect.firstColumn + k;
      int err = forHeld(s->ctx, pc->sheet, part, pushCell);
      if (err != 0 && err != SSheet_Walk_Stop) return err;
    }
    if (byRows && refused) {
      int64_t held = 0;
      part.lastColumn = lastColumn;
      forHeld(s->ctx, pc->sheet, part, [&](int32_t, int32_t, const CompactTable_CellFormat *) { return held++, 0; });
      counted = total - held;
      int err = counted > 0 ? 0 : forHeldBack(s->ctx, pc->sheet, part, [&](int32_t r, int32_t c, const CompactTable_CellFormat *cell) {
        if (r == atRow && c == atColumn) return (int)SSheet_Walk_Stop; // it stands last already
        int answer = pushCell(r, c, cell);
        return answer == 0 ? (int)SSheet_Walk_Stop : answer;
      });
      if (err != 0 && err != SSheet_Walk_Stop) return err;
    }
  } else if (walkedRows > 0 && walkedColumns > 0) {
    // The held cells in row order; for columns outer, sorted by column once
    // walked. The value format is the first cell's in the walk's order.
    int32_t *columns = nullptr, columnsCapacity = 0;
    int32_t savedFormat = pc->resultFormat, firstFormat = -1;
    int64_t firstOrdinal = INT64_MAX;
    int32_t base = s->top;
    SSheet_Rect part = {rect.firstRow, rect.firstColumn, lastRow, lastColumn};
    int err = forHeld(s->ctx, pc->sheet, part, [&](int32_t r, int32_t c, const CompactTable_CellFormat *cell) {
      int64_t order = byRows ? (int64_t)(r - rect.firstRow) * width + (c - rect.firstColumn)
                             : (int64_t)(c - rect.firstColumn) * height + (r - rect.firstRow);
      if (order < firstOrdinal) firstOrdinal = order, firstFormat = cell->ifmt;
      SSheet_Value v;
      int present = 0;
      int answer = recordValue(s, cell, &v, &present);
      if (answer != 0) return answer;
      v.flags |= SSheet_Flag_AreaCell;
      answer = push(s, &v, index, ordinalOf(r, c));
      if (answer != 0) return answer;
      if (!byRows && walkedColumns > 1) {
        if (items == columnsCapacity) {
          int32_t capacity = columnsCapacity < 64 ? 64 : columnsCapacity * 2;
          auto *grown = (int32_t *)Pal_Mem_realloc(columns, (size_t)capacity * sizeof(int32_t));
          if (grown == nullptr) return 1;
          columns = grown, columnsCapacity = capacity;
        }
        columns[items] = c - rect.firstColumn;
      }
      items++;
      counted--;
      return 0;
    });
    if (err == 0 && columns != nullptr) err = sortByColumns(s, base, items, columns, walkedColumns);
    Pal_Mem_free(columns);
    if (err != 0) return err;
    if (savedFormat == -1) pc->resultFormat = firstFormat;
  }
  if (grid && !whole) {
    // Empty cells up to the limit, then the last address's item: the rest
    // counted, or the extent's last cell.
    int64_t inside = (int64_t)walkedRows * walkedColumns;
    for (; items < GridLimit; items++) {
      SSheet_Value v = {};
      v.kind = SSheet_Kind_Empty;
      v.u.empty = 1;
      v.flags = SSheet_Flag_AreaCell;
      int err = push(s, &v, index, -1);
      if (err != 0) return err;
    }
    SSheet_Value v = {};
    int err = 0;
    if (total > inside) {
      v.kind = SSheet_Kind_Empty;
      v.u.empty = total - inside > INT32_MAX ? INT32_MAX : (int32_t)(total - inside);
      v.flags = SSheet_Flag_AreaCell;
    } else {
      int present = 0;
      err = cellValue(s, lastRow, lastColumn, &v, &present);
      v.flags |= SSheet_Flag_AreaCell;
    }
    if (err == 0) err = push(s, &v, index, -1);
    if (err != 0) return err;
    items++;
    counted = 0;
  }
  if (counted > 0) {
    SSheet_Value v = {};
    v.kind = SSheet_Kind_Empty;
    v.u.empty = counted > INT32_MAX ? INT32_MAX : (int32_t)counted;
    v.flags = SSheet_Flag_AreaCell;
    int err = push(s, &v, index, -1);
    if (err != 0) return err;
    items++;
  }
  entry.items = items;
  return appendArea(s, &entry);
}

/* ---- whether a reference is wanted as an address ---- */

int wantsAddress(int function) { return function == 8 || function == 9 || function == 76 || function == 77 || function == 78; }

// Follows the stack depth of the value just pushed through the tokens after
// it: the function that consumes it, or -1 when an operator, a branch or
// the formula's end takes it; *argument (when given) the argument it is,
// from 0.
int consumingFunction(const SSheet_ParserContext *pc, uint32_t from, int *argument = nullptr) {
  const uint8_t *t = pc->tokens;
  uint32_t length = pc->tokenLength;
  int64_t depth = 1;
  for (uint32_t p = from; p < length;) {
    uint32_t size = SSheet_tokenSize(t + p, length - p);
    if (size == 0) return -1;
    uint8_t code = SSheet_getTokenCode(t[p]);
    if (code >= SSheet_tAdd && code <= SSheet_tRange) {
      if (depth <= 2) return -1;
      depth--;
    } else if (code == SSheet_tUminus || code == SSheet_tPercent) {
      if (depth == 1) return -1;
    } else if (code == SSheet_tUplus || code == SSheet_tParen) {
    } else if (code == SSheet_tAttr) {
      uint8_t type = t[p + 1];
      if (type == SSheet_Attr_Sum && depth == 1) { // SUM of one argument
        if (argument != nullptr) *argument = 0;
        return 4;
      }
      if (type == SSheet_Attr_If || type == SSheet_Attr_Sum) {
        if (depth == 1) return -1;
        if (type == SSheet_Attr_If) depth--;
      }
    } else if (code == SSheet_tFunc || code == SSheet_tFuncVar) {
      int function = (int)SSheet_read16(t + p + (code == SSheet_tFunc ? 1 : 2));
      int n = code == SSheet_tFunc ? SSheet_getFixedArgCount(function) : (t[p + 1] & 0x7F);
      if (n < 0) return -1;
      if (code == SSheet_tFuncVar && function == 1) {
        // IF: its condition was taken by the IF attribute; the value is one
        // of its branches and becomes its result.
        if (depth <= n - 1)
          depth = 1;
        else
          depth -= n - 2;
      } else {
        if (depth <= n) {
          if (argument != nullptr) *argument = (int)(n - depth);
          return function;
        }
        depth -= n - 1;
      }
    } else if (code == SSheet_tMemArea) {
    } else if (code == SSheet_tNone || code == SSheet_tExp || code == SSheet_tTbl) {
      return -1;
    } else {
      depth++;
    }
    p += size;
  }
  return -1;
}

// Whether the value just pushed is wanted as an address: the function
// number plus one when it is, else 0. A single cell given to OFFSET as one
// of its numbers is read for its value.
int addressWanted(const SSheet_ParserContext *pc, uint32_t from, int cell = 0) {
  int argument = -1;
  int function = consumingFunction(pc, from, &argument);
  if (cell && function == 78 && argument > 0) return 0;
  return function >= 0 && wantsAddress(function) ? function + 1 : 0;
}


/* ---- function sets ---- */

int expandsArrays(int f) {
  switch (f) {
  case 0: case 4: case 5: case 6: case 7: case 12: case 36: case 37: case 46: case 169: case 183: case 193:
  case 194: case 227: case 330: return 1;
  default: return 0;
  }
}

int errorsPass(int f) {
  switch (f) {
  case 0: case 28: case 64: case 75: case 100: case 101: case 102: case 169: case 347: return 1;
  default: return 0;
  }
}

int acceptsAreas(int f) {
  switch (f) {
  case 0: case 4: case 5: case 6: case 7: case 8: case 9: case 11: case 12: case 28: case 36: case 37: case 46:
  case 62: case 64: case 75: case 76: case 77: case 78: case 101: case 102: case 129: case 169: case 183:
  case 193: case 194: case 216: case 227: case 330: case 347: return 1;
  default: return 0;
  }
}

// Whether the function reads cells by their place in an area's used extent,
// as a walk of every address gives them (every other address an empty
// cell): the lookups and ISBLANK.
int readsByPlace(int f) { return f == 28 || f == 101 || f == 102 || f == 129; }

// The functions that take an area as one item: the reducers, the lookups,
// ISBLANK, MATCH, and NPV, IRR and RANK, which walk its cells in order.
int streams(int f) {
  return SSheet_Reduce_isReducer(f) || f == 28 || f == 101 || f == 102 || f == 64 || f == 129 || f == 11 || f == 62 ||
         f == 216;
}

// The walk of the areas a function takes. The cells of a multi-area value
// are read in order, and no area stands as one item (a union whose cells
// are read by place streams: unionStreams).
int walkFor(int f, int multiArea, int argument = -1) {
  // SUMIF and COUNTIF read their criterion and sum ranges as they walk them.
  if (f == 345 || f == 346) return !multiArea && argument >= 0 && argument <= 2 ? Walk_Stream : Walk_Held;
  if (!multiArea && f >= 0 && streams(f)) return Walk_Stream;
  return f < 0 || !acceptsAreas(f) ? Walk_Single : Walk_Held;
}

// Whether the function reads its argument (from 0) for its place and
// shape alone: ROW, COLUMN, ROWS, COLUMNS, OFFSET's reference and AREAS.
int readsShape(int f, int32_t argument) { return (wantsAddress(f) && (f != 78 || argument == 0)) || f == 75; }

// The walk of an area a function returned: one item whose cells are read
// as they are walked where the function taking it walks them in order (the
// reducers, NPV, IRR, RANK, the ranges of SUMIF and COUNTIF, row by row) or
// reads them by their place in the area (the lookups and ISBLANK, which
// read it as they read an area written in the formula); else the cells it
// holds, row by row.
int returnedWalk(int f, int argument) {
  // ROW, COLUMN, ROWS, COLUMNS and OFFSET look at the area's place and
  // shape (OFFSET reads the few cells of one given as a number), AREAS at
  // its kind: one item, its cells read only for their errors.
  if (wantsAddress(f) || f == 75) return Walk_Stream;
  int walk = walkFor(f, 0, argument);
  return walk == Walk_Stream || walk == Walk_Single ? walk : Walk_Held;
}

// Whether the areas of a union stand as streamed entries, their cells never
// gathered: for the functions that walk them in order, and for those that
// read the union's areas and not its cells (SUMIF and COUNTIF take the
// union as one value; AREAS, and the functions that want an address, look
// at its areas or refuse it).
int unionStreams(int f) {
  return f >= 0 && ((streams(f) && !readsByPlace(f)) || f == 345 || f == 346 || f == 75 || wantsAddress(f));
}

// The walk of an area written in the formula, for the function that takes
// it from the position.
int consumerWalk(const SSheet_ParserContext *pc, uint32_t from) {
  int argument = -1;
  int f = consumingFunction(pc, from, &argument);
  return walkFor(f, 0, argument);
}

int isDateFormat(int f) {
  switch (f) {
  case 14: case 15: case 16: case 17: case 30: case 31: case 55: case 56: case 57: case 58: return 1;
  default: return 0;
  }
}

/* ---- function calls ---- */

// Pops the n arguments of a call (each area argument whole): *base is the
// stack index of the first item popped.
int popArguments(EvalState *s, int n, int32_t *base) {
  int32_t top = s->top;
  for (int i = 0; i < n; i++) {
    if (top < 1) return SSheet_Err_Value;
    int32_t area = s->stack[top - 1].area;
    int32_t take = 1;
    if (s->areas.count > 0 && area >= 0 && area < s->areas.count) take = s->areas.entries[area].items;
    if (take < 1) take = 1;
    if (top < take) return SSheet_Err_Value;
    top -= take;
  }
  *base = top;
  s->top = top;
  return 0;
}

int checkSlot(int f, const SSheet_Value *v) {
  if (v->kind == SSheet_Kind_Error && !errorsPass(f)) return SSheet_errorCodeFromValue(v->u.error);
  if (v->kind != SSheet_Kind_Empty && (v->flags & SSheet_Flag_AreaCell) && !acceptsAreas(f)) return SSheet_Err_Value;
  return 0;
}

void sheetLimits(const CompactTable *sheet, int32_t *maxColumn, int32_t *maxRow) {
  *maxColumn = 255;
  *maxRow = 65535;
  if (sheet == nullptr) return;
  if (sheet->workbook != nullptr) {
    *maxColumn = sheet->workbook->lastColumn;
    *maxRow = sheet->workbook->lastRow;
  } else if (sheet->sizes != nullptr) {
    *maxColumn = sheet->sizes->columnCount - 1;
    *maxRow = sheet->sizes->rowCount - 1;
  }
}

int keepResult(EvalState *s, SSheet_Value *result) {
  if (result->kind == SSheet_Kind_String) return keep(&s->texts, result->u.string.text);
  if (result->kind == SSheet_Kind_Array) return keep(&s->blocks, result->u.array.elements);
  return 0;
}

const SSheet_AreaEntry *streamedArea(const EvalState *s, const StackItem *item) {
  if (item->area < 0 || item->area >= s->areas.count || !s->areas.entries[item->area].streamed) return nullptr;
  return &s->areas.entries[item->area];
}

// The slots of a call's arguments (the stack items from base to top) in
// order, each checked: fn(value, item) for each item, then for the cells
// of a multi-area item (item null), then the elements of the arrays where
// the function expands them.
// A streamed union's areas come as one reference item each, in order, in
// place of its cells.
template <typename Fn>
int forEachSlot(EvalState *s, int f, int32_t base, int32_t top, Fn fn) {
  int err = 0;
  for (int32_t i = base; i < top && err == 0; i++) {
    const SSheet_Value *v = &s->stack[i].value;
    err = checkSlot(f, v);
    // A function that does not walk a streamed area's cells is refused the
    // first error among them, as when they were its slots; one that reads
    // the area for its place and shape alone (ROW, COLUMN, ROWS, COLUMNS,
    // AREAS and OFFSET's reference) is not.
    const SSheet_AreaEntry *cells = streamedArea(s, &s->stack[i]);
    if (err == 0 && cells != nullptr && !streams(f) && !readsShape(f, i - base))
      err = forStreamed(s->ctx, cells, [&](const SSheet_Value *cell) { return checkSlot(f, cell); });
    if (err == 0) err = fn(v, &s->stack[i]);
    if (v->kind == SSheet_Kind_MultiArea && f != 75 && s->stack[i].unionFirst >= 0) {
      for (int32_t a = 0; a < v->u.multi.areaCount && err == 0; a++) {
        StackItem area = {};
        area.area = s->stack[i].unionFirst + a;
        area.position = area.unionFirst = -1;
        const SSheet_AreaWalk &walk = s->areas.entries[area.area].walk;
        area.value.kind = SSheet_Kind_Reference;
        area.value.u.ref = {walk.firstRow, walk.firstColumn, walk.lastRow, walk.lastColumn};
        area.value.flags = SSheet_Flag_AreaCell;
        err = checkSlot(f, &area.value);
        // A function that does not walk the cells (or reads them by their
        // place) is still refused the first error among them, as when they
        // were gathered.
        if (err == 0 && (!streams(f) || (readsByPlace(f) && !errorsPass(f))))
          err = forStreamed(s->ctx, &s->areas.entries[area.area], [&](const SSheet_Value *cell) { return checkSlot(f, cell); });
        if (err == 0) err = fn(&area.value, &area);
      }
    } else if (v->kind == SSheet_Kind_MultiArea && f != 75) {
      for (int32_t c = 0; c < v->u.multi.cellCount && err == 0; c++) {
        err = checkSlot(f, &v->u.multi.cells[c]);
        if (err == 0) err = fn(&v->u.multi.cells[c], nullptr);
      }
    }
  }
  if (err == 0 && expandsArrays(f)) {
    for (int32_t i = base; i < top && err == 0; i++) {
      const SSheet_Value *v = &s->stack[i].value;
      if (v->kind != SSheet_Kind_Array || v->u.array.elements == nullptr) continue;
      int32_t k = v->u.array.rows * v->u.array.columns;
      for (int32_t e = 0; e < k && err == 0; e++) {
        err = checkSlot(f, &v->u.array.elements[e]);
        if (err == 0) err = fn(&v->u.array.elements[e], nullptr);
      }
    }
  }
  return err;
}

// A reducer over its arguments: each slot, and the cells of a streamed
// area as the walk meets them, given to the running value, twice where the
// reducer reads its values twice, never gathered.
int foldArguments(EvalState *s, int f, int32_t base, int32_t top, SSheet_Value *out) {
  SSheet_Reduce reduce;
  SSheet_Reduce_start(&reduce, f);
  int64_t slots = 0;
  int err = 0;
  do {
    int first = reduce.pass == 0;
    err = forEachSlot(s, f, base, top, [&](const SSheet_Value *v, const StackItem *item) {
      const SSheet_AreaEntry *area = item != nullptr ? streamedArea(s, item) : nullptr;
      if (area == nullptr) {
        slots += first;
        return SSheet_Reduce_add(&reduce, v);
      }
      return forStreamed(s->ctx, area, [&](const SSheet_Value *cell) {
        int answer = checkSlot(f, cell);
        if (answer != 0) return answer;
        slots += first;
        return SSheet_Reduce_add(&reduce, cell);
      });
    });
    if (err == 0 && first && slots < SSheet_FunctionMap[f].minSlots) err = SSheet_Err_Value;
  } while (err == 0 && SSheet_Reduce_again(&reduce));
  if (err != 0) {
    SSheet_Reduce_free(&reduce);
    return err;
  }
  return SSheet_functionResult(SSheet_Reduce_finish(&reduce, out), out);
}

// The call through the function's handler: the arguments' slots gathered,
// a streamed area as one slot with its place and the reader of its cells.
int callHandler(EvalState *s, int f, int32_t base, int32_t top, SSheet_Value *out) {
  SSheet_ParserContext *pc = s->pc;
  int32_t m = top - base;
  SSheet_Value *slots = nullptr;
  SSheet_SlotPlace *places = nullptr;
  int32_t count = 0;
  int streamed = 0;
  if (m > 0) {
    int64_t total = m;
    for (int32_t i = base; i < top; i++) {
      const SSheet_Value *v = &s->stack[i].value;
      if (v->kind == SSheet_Kind_Array && expandsArrays(f)) total += (int64_t)v->u.array.rows * v->u.array.columns;
      if (v->kind == SSheet_Kind_MultiArea && f != 75)
        total += s->stack[i].unionFirst >= 0 ? v->u.multi.areaCount : v->u.multi.cellCount;
    }
    if (total > INT32_MAX / (int64_t)sizeof(SSheet_Value)) return SSheet_Err_Value;
    slots = (SSheet_Value *)Pal_Mem_calloc((size_t)total, sizeof(SSheet_Value));
    if (slots == nullptr) return 1;
    // Where a streamed area is among the arguments, each slot's place.
    for (int32_t i = base; i < top && places == nullptr; i++) {
      int32_t area = s->stack[i].area;
      if ((area < 0 || area >= s->areas.count || !s->areas.entries[area].streamed) &&
          s->stack[i].unionFirst < 0)
        continue;
      places = (SSheet_SlotPlace *)Pal_Mem_malloc((size_t)total * sizeof(SSheet_SlotPlace));
      if (places == nullptr) {
        Pal_Mem_free(slots);
        return 1;
      }
      for (int64_t k = 0; k < total; k++) places[k] = {-1};
    }
    int err = forEachSlot(s, f, base, top, [&](const SSheet_Value *v, const StackItem *item) {
      if (places != nullptr && item != nullptr) places[count] = {item->area};
      if (item != nullptr && streamedArea(s, item) != nullptr) streamed = 1;
      slots[count++] = *v;
      return 0;
    });
    if (err != 0) {
      Pal_Mem_free(slots);
      Pal_Mem_free(places);
      return err;
    }
  }
  int32_t maxColumn = 0, maxRow = 0;
  sheetLimits(pc->sheet, &maxColumn, &maxRow);
  SSheet_FunctionCall call;
  SSheet_evalInitialise(&call, s->ctx, f, count, pc->sheet != nullptr ? pc->sheet->displayFlags : 0, slots,
                        &s->areas, pc->edited, pc->formula, maxColumn, maxRow);
  call.places = places;
  if (streamed) call.reader = &s->reader;
  int err = SSheet_evaluateFunction(&call, out);
  Pal_Mem_free(slots);
  Pal_Mem_free(places);
  return err;
}

int callFunctionInner(EvalState *s, int n, int f) {
  SSheet_ParserContext *pc = s->pc;
  if ((f == 62 && n == 2) || (f == 216 && n == 3)) {
    if (s->top < 1) return SSheet_Err_Value;
    StackItem *top = &s->stack[s->top - 1];
    if ((top->value.kind == SSheet_Kind_Integer || top->value.kind == SSheet_Kind_Number) && top->area < 0) {
      double d = SSheet_Value_getValue(&top->value);
      top->value.kind = SSheet_Kind_DirectNumber;
      top->value.u.number = d;
    }
  }
  int32_t oldTop = s->top, base = 0;
  if (s->areas.count == 0) {
    if (s->top < n) return SSheet_Err_Value;
    base = s->top - n;
    s->top = base;
  } else {
    int err = popArguments(s, n, &base);
    if (err != 0) return err;
  }
  pc->currentFunction = f;
  // A reducer takes its values as it meets them (a streamed area's cells,
  // a union's, an area's a function returned), never gathered into slots.
  SSheet_Value result = {};
  result.kind = SSheet_Kind_Empty;
  int err = SSheet_Reduce_isReducer(f) ? foldArguments(s, f, base, oldTop, &result)
                                       : callHandler(s, f, base, oldTop, &result);
  if (err == SSheet_Err_Name) {
    pc->unhandledCalls++;
    memset(&result, 0, sizeof result);
    result.kind = SSheet_Kind_Number;
    result.u.number = 1.0;
    err = 0;
  }
  if (err != 0) {
    SSheet_Value_finalise(&result);
    return err;
  }
  err = keepResult(s, &result);
  if (err != 0) return err;
  if (result.kind == SSheet_Kind_Reference) {
    // The position is past the call: the function that takes the area.
    int argument = -1;
    int consumer = consumingFunction(pc, s->position, &argument);
    // The formula's own result is the reference itself: its cells are not read.
    int last = s->position >= pc->tokenLength;
    err = walkArea(s, result.u.ref, 1, last ? Walk_Stream : returnedWalk(consumer, argument));
    if (err == 0) s->last = result;
    return err;
  }
  return push(s, &result, -1, 0);
}

int callFunction(EvalState *s, int n, int f, int32_t *format) {
  int err = callFunctionInner(s, n, f);
  if (format != nullptr) {
    int implied = SSheet_getFuncFormat(f);
    if (implied >= 0) *format = implied;
  }
  return err;
}

/* ---- SUMIF and COUNTIF ---- */

struct Criterion {
  SSheet_Value value;
  int op; // 373-378, or 0
};

// Reads a criterion text into a number, when it is one: digits, signs,
// points, exponents and percent signs, white space dropped.
int criterionNumber(const uint16_t *text, double *out) {
  const uint16_t *p = text;
  while (*p == ' ' || (*p >= 9 && *p <= 13)) p++;
  if (!((*p >= '0' && *p <= '9') || *p == '-' || *p == '+')) return 0;
  int32_t length = ustrlen(p);
  char small[64];
  char *buffer = length < (int32_t)sizeof small ? small : (char *)Pal_Mem_malloc((size_t)length + 1);
  if (buffer == nullptr) return 0;
  int32_t n = 0;
  for (; *p != 0; p++) {
    uint16_t c = *p;
    if (c == ' ' || (c >= 9 && c <= 13)) continue;
    if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E' || c == '%') {
      buffer[n++] = (char)c;
      continue;
    }
    if (buffer != small) Pal_Mem_free(buffer);
    return 0;
  }
  buffer[n] = 0;
  int percent = n > 0 && buffer[n - 1] == '%';
  if (percent) buffer[--n] = 0;
  char *end = nullptr;
  double d = Pal_strtod(buffer[0] == '+' ? buffer + 1 : buffer, &end);
  int whole = end == nullptr;
  if (buffer != small) Pal_Mem_free(buffer);
  if (!whole) return 0;
  *out = percent ? d / 100 : d;
  return 1;
}

void readCriterion(EvalState *s, Criterion *c) {
  const uint16_t *text = c->value.u.string.text != nullptr ? c->value.u.string.text : (const uint16_t *)u"";
  int32_t length = ustrlen(text);
  int skip = 0;
  if (length >= 2) {
    if (text[0] == '<' && text[1] == '=') c->op = 374, skip = 2;
    else if (text[0] == '>' && text[1] == '=') c->op = 377, skip = 2;
    else if (text[0] == '<' && text[1] == '>') c->op = 378, skip = 2;
    else if (text[0] == '<') c->op = 373, skip = 1;
    else if (text[0] == '>') c->op = 376, skip = 1;
    else if (text[0] == '=') c->op = 375, skip = 1;
  }
  const uint16_t *rest = text + skip;
  if (*rest == 0) {
    if (c->op != 0) {
      memset(&c->value, 0, sizeof c->value);
      c->value.kind = SSheet_Kind_Empty;
    }
    return;
  }
  int flag = 0;
  const SSheet_Language *language = SSheet_getLanguage(s->ctx);
  if (language != nullptr && SSheet_boolFromUnicode(&flag, language, rest) == ustrlen(rest)) {
    memset(&c->value, 0, sizeof c->value);
    c->value.kind = SSheet_Kind_Boolean;
    c->value.u.boolean = flag;
    return;
  }
  double d = 0;
  if (criterionNumber(rest, &d)) {
    memset(&c->value, 0, sizeof c->value);
    c->value.kind = SSheet_Kind_Number;
    c->value.u.number = d;
    return;
  }
  c->value.u.string.text = (uint16_t *)rest; // inside a transient text
}

int numericValue(const SSheet_Value *v) { return v->kind == SSheet_Kind_Integer || v->kind == SSheet_Kind_Number; }

int matches(const Criterion *c, const SSheet_Value *v, int *hit) {
  *hit = 0;
  if (c->op != 0) {
    if (c->op == 378 || v->kind == c->value.kind || (numericValue(v) && numericValue(&c->value)))
      return SSheet_Logic_compare(c->op, v, &c->value, hit);
    return 0;
  }
  switch (c->value.kind) {
  case SSheet_Kind_Number:
    *hit = numericValue(v) && fabs(SSheet_Value_getValue(v) - c->value.u.number) < Eps;
    break;
  case SSheet_Kind_Boolean:
  case SSheet_Kind_Error:
    *hit = v->kind == c->value.kind && v->u.integer == c->value.u.integer;
    break;
  case SSheet_Kind_String: {
    const uint16_t *pattern = c->value.u.string.text != nullptr ? c->value.u.string.text : (const uint16_t *)u"";
    if (v->kind == SSheet_Kind_String)
      *hit = SSheet_Utils_ustrcasecmpWildcard(pattern, v->u.string.text != nullptr ? v->u.string.text
                                                                                  : (const uint16_t *)u"");
    else if (v->kind == SSheet_Kind_Empty)
      *hit = pattern[0] == 0 || (pattern[0] == '=' && pattern[1] == 0);
    break;
  }
  default: break;
  }
  return 0;
}

// The criterion of an area given as one: the last item its walk gave (the
// empty cell counting those it does not hold, else its last cell, a text
// kept with the evaluation's); *range whether it gave more items, which
// then stand as the range, and *lastHeld whether the criterion is its last
// held cell.
int givenCriterion(EvalState *s, const SSheet_AreaEntry *e, SSheet_Value *out, int *range, int *lastHeld) {
  int64_t total = ((int64_t)e->walk.lastRow - e->walk.firstRow + 1) * ((int64_t)e->walk.lastColumn - e->walk.firstColumn + 1);
  int64_t held = 0;
  int err = forStreamedHeld(s->ctx, e, [&](int32_t, int32_t, const SSheet_Value *) { return held++, 0; });
  if (err != 0) return err;
  *range = held + (total > held ? 1 : 0) > 1;
  *lastHeld = total <= held;
  memset(out, 0, sizeof *out);
  if (total > held) {
    out->kind = SSheet_Kind_Empty;
    out->u.empty = total - held > INT32_MAX ? INT32_MAX : (int32_t)(total - held);
    out->flags = SSheet_Flag_AreaCell;
    return 0;
  }
  int64_t seen = 0;
  err = forStreamedBack(s->ctx, e, &seen, [&](const SSheet_Value *v, int64_t) {
    *out = *v;
    if (v->kind == SSheet_Kind_String) {
      out->u.string.text = ustrdup(v->u.string.text != nullptr ? v->u.string.text : (const uint16_t *)u"");
      int kept = out->u.string.text != nullptr ? keep(&s->texts, out->u.string.text) : Error_OutOfMemory;
      if (kept != 0) return kept;
    }
    return (int)SSheet_Walk_Stop;
  });
  return err == SSheet_Walk_Stop ? 0 : err;
}

// SUMIF (n arguments) or COUNTIF: the result is pushed. The criterion range
// is taken from its last cell to its first; a streamed one is walked so,
// and a streamed sum range is read at the position of each cell counted.
int conditional(EvalState *s, int n, int counting) {
  if (s->areas.count < 1) return SSheet_Err_Value;
  if (!counting && n < 2) return SSheet_Err_Value;
  int32_t sumBase = -1, sumCount = 0;
  const SSheet_AreaEntry *sumArea = nullptr;
  if (!counting && n == 3) {
    if (s->top < 1 || s->stack[s->top - 1].area < 0) return SSheet_Err_Value;
    if (s->areas.count < 2) return SSheet_Err_Value;
    sumArea = streamedArea(s, &s->stack[s->top - 1]);
    int32_t take = s->areas.entries[s->stack[s->top - 1].area].items;
    if (take < 1 || take > s->top) return SSheet_Err_Value;
    s->top -= take;
    sumBase = s->top; // popped items stay readable until the next push
    sumCount = take;
  }
  if (s->top < 1) return SSheet_Err_Value;
  // An area given as the criterion stands as one item for the items its
  // walk gave: the last of them is the criterion, and when there are more,
  // the others over the item below them are the range.
  const SSheet_AreaEntry *given = streamedArea(s, &s->stack[s->top - 1]);
  int givenRange = 0, lastIsCriterion = 0;
  Criterion c = {};
  c.value = s->stack[--s->top].value;
  if (given != nullptr) {
    int err = givenCriterion(s, given, &c.value, &givenRange, &lastIsCriterion);
    if (err != 0) return err;
  }
  if (c.value.kind == SSheet_Kind_Integer) {
    c.value.u.number = c.value.u.integer;
    c.value.kind = SSheet_Kind_Number;
  } else if (c.value.kind == SSheet_Kind_Empty) {
    c.value.kind = SSheet_Kind_Number;
    c.value.u.number = 0;
  } else if (c.value.kind == SSheet_Kind_String) {
    readCriterion(s, &c);
  }
  // The criterion range: the area of the top item, or the top item alone.
  if (s->top < 1) return SSheet_Err_Value;
  int32_t area = s->stack[s->top - 1].area;
  const SSheet_AreaEntry *range = givenRange ? nullptr : streamedArea(s, &s->stack[s->top - 1]);
  int32_t take = 1;
  if (!givenRange && area >= 0 && area < s->areas.count) take = s->areas.entries[area].items;
  if (take < 1 || take > s->top) take = 1;
  int32_t rangeBase = s->top - take;
  s->top = rangeBase;
  double sum = 0;
  int64_t counted = 0;
  // One value of the range at its position (-1 for none): counted, or the
  // value added (with a sum range, the sum range's at the same position).
  auto take1 = [&](const SSheet_Value *value, int64_t position) {
    int hit = 0;
    int err = matches(&c, value, &hit);
    if (err != 0 || !hit) return err;
    if (counting) {
      counted += value->kind == SSheet_Kind_Empty && value->u.empty > 1 ? value->u.empty : 1;
      return 0;
    }
    SSheet_Value cell;
    const SSheet_Value *add = value;
    if (sumArea != nullptr) {
      // The sum range's cell at the position, when it holds one.
      CompactTable_CellAddress at = {};
      if (!cellOfOrdinal(sumArea, position, &at.row, &at.column)) return 0;
      CompactTable_CellFormat scratch;
      const CompactTable_CellFormat *record = CompactTable_getCellValue(sumArea->sheet, &at, &scratch);
      if (record == nullptr) return 0;
      err = SSheet_valueFromCellFormat(sumArea->sheet, record, &cell);
      if (err != 0) return err;
      if (cell.kind == SSheet_Kind_String) Pal_Mem_free(cell.u.string.text);
      add = &cell;
    } else if (sumBase >= 0) {
      add = nullptr;
      for (int32_t k = sumCount - 1; k >= 0 && position >= 0; k--) {
        if (s->stack[sumBase + k].position == position) {
          add = &s->stack[sumBase + k].value;
          break;
        }
      }
      if (add == nullptr) return 0;
    }
    if (add->kind == SSheet_Kind_Error) return SSheet_errorCodeFromValue(add->u.error);
    if (numericValue(add)) sum += SSheet_Value_getValue(add);
    return 0;
  };
  int err = 0;
  if (givenRange) {
    // The given area's cells from the last to the first, the criterion
    // left out, then the item below them.
    int64_t held = 0;
    int skip = lastIsCriterion;
    err = forStreamedBack(s->ctx, given, &held, [&](const SSheet_Value *value, int64_t position) {
      if (skip) {
        skip = 0;
        return 0;
      }
      return take1(value, position);
    });
    if (err == 0) err = take1(&s->stack[rangeBase].value, s->stack[rangeBase].position);
  } else if (range != nullptr) {
    // The empty cell counting those the range does not hold stands on top,
    // before its held cells: whether it counts is found first, and its
    // count is known once they are walked.
    int64_t total = ((int64_t)range->walk.lastRow - range->walk.firstRow + 1) *
                    ((int64_t)range->walk.lastColumn - range->walk.firstColumn + 1);
    SSheet_Value rest = {};
    rest.kind = SSheet_Kind_Empty;
    rest.u.empty = 1;
    rest.flags = SSheet_Flag_AreaCell;
    int restHit = 0, restErr = matches(&c, &rest, &restHit);
    int64_t held = 0;
    if (restErr != 0) {
      // Its error ends the count when it stands there.
      forStreamed(s->ctx, range, [&](const SSheet_Value *) { return held++, 0; });
      if (held < total) return restErr;
      held = 0;
    }
    err = forStreamedBack(s->ctx, range, &held, take1);
    if (err == 0 && counting && restHit && held < total) counted += total - held;
  } else {
    for (int32_t i = rangeBase + take - 1; i >= rangeBase && err == 0; i--) {
      Pal_Thread_allowYield(s->ctx);
      err = take1(&s->stack[i].value, s->stack[i].position);
    }
  }
  if (err != 0) return err;
  if (counting) return pushSimple(s, SSheet_Kind_Integer, 0, counted > INT32_MAX ? INT32_MAX : (int32_t)counted);
  return pushSimple(s, SSheet_Kind_Number, sum, 0);
}

/* ---- reference expressions ---- */

void freeRefExpr(RefExpr *r) {
  for (int32_t i = 0; i < r->count; i++) Pal_Mem_free(r->groups[i].areas);
  Pal_Mem_free(r->groups);
  memset(r, 0, sizeof *r);
}

int groupAppend(AreaGroup *g, SSheet_Rect area) {
  if (g->length == g->capacity) {
    auto *areas = (SSheet_Rect *)Pal_Mem_realloc(g->areas, (size_t)(g->capacity + 3) * sizeof(SSheet_Rect));
    if (areas == nullptr) return 1;
    g->areas = areas;
    g->capacity += 3;
  }
  g->areas[g->length++] = area;
  return 0;
}

int openGroup(RefExpr *r) {
  if (r->count == r->capacity) {
    auto *groups = (AreaGroup *)Pal_Mem_realloc(r->groups, (size_t)(r->capacity + 3) * sizeof(AreaGroup));
    if (groups == nullptr) return 1;
    r->groups = groups;
    r->capacity += 3;
  }
  memset(&r->groups[r->count], 0, sizeof(AreaGroup));
  r->count++;
  return 0;
}

int isectRect(SSheet_Rect a, SSheet_Rect b, SSheet_Rect *out) {
  out->firstRow = a.firstRow > b.firstRow ? a.firstRow : b.firstRow;
  out->firstColumn = a.firstColumn > b.firstColumn ? a.firstColumn : b.firstColumn;
  out->lastRow = a.lastRow < b.lastRow ? a.lastRow : b.lastRow;
  out->lastColumn = a.lastColumn < b.lastColumn ? a.lastColumn : b.lastColumn;
  return out->firstRow <= out->lastRow && out->firstColumn <= out->lastColumn;
}

int finishRefExpr(EvalState *s);

int refExprStep(EvalState *s, int32_t size) {
  RefExpr *r = &s->ref;
  if (r->remaining < size) return SSheet_Err_Name;
  r->remaining -= size;
  return r->remaining == 0 ? finishRefExpr(s) : 0;
}

int refExprAdd(EvalState *s, SSheet_Rect area, int32_t size) {
  RefExpr *r = &s->ref;
  if (r->remaining < size) return SSheet_Err_Name;
  area = SSheet_normaliseRect(area);
  int err = 0;
  if (r->count == 0 || r->groups[r->count - 1].closed) {
    err = openGroup(r);
    if (err == 0) err = groupAppend(&r->groups[r->count - 1], area);
    r->opSeen = 0;
  } else if (r->opSeen + 1 > 2) {
    AreaGroup *open = &r->groups[r->count - 1];
    SSheet_Rect moved = open->areas[open->length - 1];
    err = openGroup(r);
    if (err == 0) {
      r->groups[r->count - 2].length--;
      err = groupAppend(&r->groups[r->count - 1], moved);
    }
    if (err == 0) err = groupAppend(&r->groups[r->count - 1], area);
    r->opSeen = 1;
  } else {
    r->opSeen++;
    err = groupAppend(&r->groups[r->count - 1], area);
  }
  if (err != 0) return err;
  return refExprStep(s, size);
}

int refExprOperator(EvalState *s, int code) {
  RefExpr *r = &s->ref;
  int err = 0;
  if (code == SSheet_tParen) {
    if (r->count > 0) r->groups[r->count - 1].closed = 1;
  } else if (code == SSheet_tUnion) {
    if (r->count >= 2 && r->groups[r->count - 1].closed && r->groups[r->count - 2].closed) {
      AreaGroup *last = &r->groups[r->count - 1];
      for (int32_t i = 0; i < last->length && err == 0; i++) err = groupAppend(&r->groups[r->count - 2], last->areas[i]);
      if (err != 0) return err;
      Pal_Mem_free(last->areas);
      r->count--;
    }
  } else { // intersection
    if (r->count == 0) return SSheet_Err_Value;
    AreaGroup *last = &r->groups[r->count - 1];
    if ((last->closed || last->length == 1) && r->count >= 2) {
      AreaGroup *prev = &r->groups[r->count - 2];
      if (prev->closed || prev->length == 1) {
        AreaGroup kept = {};
        for (int32_t i = 0; i < prev->length && err == 0; i++)
          for (int32_t j = 0; j < last->length && err == 0; j++) {
            SSheet_Rect x;
            if (isectRect(prev->areas[i], last->areas[j], &x)) err = groupAppend(&kept, x);
          }
        if (err != 0) {
          Pal_Mem_free(kept.areas);
          return err;
        }
        if (kept.length == 0) {
          Pal_Mem_free(kept.areas);
          return SSheet_Err_Null;
        }
        kept.closed = prev->closed;
        Pal_Mem_free(prev->areas);
        *prev = kept;
        Pal_Mem_free(last->areas);
        r->count--;
      } else {
        SSheet_Rect with = prev->areas[prev->length - 1];
        prev->length--;
        int32_t k = 0;
        for (int32_t j = 0; j < last->length; j++) {
          SSheet_Rect x;
          if (isectRect(with, last->areas[j], &x)) last->areas[k++] = x;
        }
        last->length = k;
      }
    } else {
      if (last->length < 2) return SSheet_Err_Value;
      SSheet_Rect x;
      if (isectRect(last->areas[last->length - 2], last->areas[last->length - 1], &x)) {
        last->areas[last->length - 2] = x;
        last->length--;
      } else {
        last->length -= 2;
      }
    }
  }
  r->opSeen = 1;
  return refExprStep(s, 1);
}

// Pushes the multi-area value of the finished expression: its areas, and
// the cells their walks gave, gathered from the stack once all are walked;
// or, for a function that walks the union's cells in order or reads none
// of them, no cells: its areas stand as streamed entries (unionFirst).
int finishRefExpr(EvalState *s) {
  RefExpr *r = &s->ref;
  int32_t areaCount = 0;
  for (int32_t g = 0; g < r->count; g++) areaCount += r->groups[g].length;
  r->active = 0;
  if (areaCount == 0) {
    freeRefExpr(r);
    return SSheet_Err_Null;
  }
  auto *areas = (SSheet_Rect *)Pal_Mem_malloc((size_t)areaCount * sizeof(SSheet_Rect));
  int err = areas != nullptr ? keep(&s->blocks, areas) : Error_OutOfMemory;
  if (err != 0) {
    freeRefExpr(r);
    return err;
  }
  int32_t k = 0;
  for (int32_t g = 0; g < r->count; g++)
    for (int32_t i = 0; i < r->groups[g].length; i++) areas[k++] = r->groups[g].areas[i];
  freeRefExpr(r);
  int32_t base = s->top, firstEntry = s->areas.count;
  int f = consumingFunction(s->pc, s->position);
  // The lookups and ISBLANK read the union's areas as a walk of every
  // address gives them, from the sheet as they meet them.
  int gridded = readsByPlace(f);
  int streamed = unionStreams(f) || gridded;
  int mode = streamed ? Walk_Stream : walkFor(f, 1);
  for (int32_t i = 0; i < areaCount && err == 0; i++) err = walkArea(s, areas[i], 0, mode);
  if (err != 0) return err;
  for (int32_t i = firstEntry; i < s->areas.count && streamed; i++) s->areas.entries[i].gridded = gridded;
  // Streamed areas left one reference item each, which the entries stand for.
  int32_t cells = streamed ? 0 : s->top - base;
  SSheet_Value *values = nullptr;
  if (cells > 0) {
    values = (SSheet_Value *)Pal_Mem_malloc((size_t)cells * sizeof(SSheet_Value));
    err = values != nullptr ? keep(&s->blocks, values) : Error_OutOfMemory;
    if (err != 0) return err;
    for (int32_t i = 0; i < cells; i++) values[i] = s->stack[base + i].value;
  }
  s->top = base;
  trimStack(s);
  SSheet_Value v = {};
  v.kind = SSheet_Kind_MultiArea;
  v.u.multi.areaCount = areaCount;
  v.u.multi.cellCount = cells;
  v.u.multi.areas = areas;
  v.u.multi.cells = values;
  err = push(s, &v, -1, 0);
  if (err == 0 && streamed) s->stack[s->top - 1].unionFirst = firstEntry;
  return err;
}

/* ---- token handlers ---- */

int endPosition(EvalState *s, uint32_t size) {
  s->position += size;
  return 0;
}

int tokenError(EvalState *s, uint32_t size) {
  SSheet_Value v = {};
  v.kind = SSheet_Kind_Error;
  v.u.error = SSheet_ErrVal_Ref;
  int err = push(s, &v, -1, 0);
  s->position += size;
  return err;
}

int tokenString(EvalState *s, uint32_t size) {
  const uint8_t *t = s->pc->tokens + s->position;
  uint32_t count = t[1], wide = t[2] & 1;
  auto *text = (uint16_t *)Pal_Mem_malloc(((size_t)count + 1) * sizeof(uint16_t));
  int err = text != nullptr ? keep(&s->texts, text) : Error_OutOfMemory;
  if (err != 0) return err;
  for (uint32_t i = 0; i < count; i++) text[i] = wide ? (uint16_t)SSheet_read16(t + 3 + 2 * i) : t[3 + i];
  text[count] = 0;
  SSheet_Value v = {};
  v.kind = SSheet_Kind_String;
  v.u.string.text = text;
  s->position += size;
  return push(s, &v, -1, 0);
}

int tokenArray(EvalState *s) {
  SSheet_ParserContext *pc = s->pc;
  if (pc->arrayData == nullptr || pc->totalLength <= pc->tokenLength) return SSheet_Err_Value;
  // Every read of the constant data is checked against the data's own end.
  const uint8_t *data = pc->arrayData, *end = data + (pc->totalLength - pc->tokenLength);
  if (s->arrayOffset > (size_t)(end - data) || (size_t)(end - data) - s->arrayOffset < 3) return SSheet_Err_Value;
  const uint8_t *p = data + s->arrayOffset;
  uint32_t columns = (uint32_t)p[0] + 1, rows = SSheet_read16(p + 1) + 1;
  p += 3;
  // Every element takes at least four bytes (an empty text).
  uint64_t elements = (uint64_t)rows * columns;
  if (elements * 4 > (uint64_t)(end - p) || rows > 0xFFFF) return SSheet_Err_Value;
  auto *block = (SSheet_Value *)Pal_Mem_calloc((size_t)elements, sizeof(SSheet_Value));
  if (block == nullptr) return 1;
  for (uint64_t i = 0; i < elements; i++) {
    SSheet_Value *e = &block[i];
    e->flags = SSheet_Flag_ArrayElement;
    if (end - p < 1) {
      Pal_Mem_free(block);
      return SSheet_Err_Value;
    }
    uint8_t type = *p;
    if (type == SSheet_ArrayValue_String) {
      if (end - p < 4) {
        Pal_Mem_free(block);
        return SSheet_Err_Value;
      }
      uint32_t count = SSheet_read16(p + 1), wide = p[3] & 1;
      uint64_t bytes = (uint64_t)count * (wide ? 2 : 1);
      if ((uint64_t)(end - p - 4) < bytes) {
        Pal_Mem_free(block);
        return SSheet_Err_Value;
      }
      auto *text = (uint16_t *)Pal_Mem_malloc(((size_t)count + 1) * sizeof(uint16_t));
      if (text == nullptr || record(&s->texts, text) != 0) {
        Pal_Mem_free(text);
        Pal_Mem_free(block);
        return 1;
      }
      for (uint32_t k = 0; k < count; k++) text[k] = wide ? (uint16_t)SSheet_read16(p + 4 + 2 * k) : p[4 + k];
      text[count] = 0;
      e->kind = SSheet_Kind_String;
      e->u.string.text = text;
      p += 4 + bytes;
      continue;
    }
    if (end - p < 9) {
      Pal_Mem_free(block);
      return SSheet_Err_Value;
    }
    if (type == SSheet_ArrayValue_Number) {
      e->kind = SSheet_Kind_Number;
      memcpy(&e->u.number, p + 1, 8);
    } else if (type == SSheet_ArrayValue_Bool) {
      e->kind = SSheet_Kind_Boolean;
      e->u.boolean = p[1] != 0;
    } else if (type == SSheet_ArrayValue_Error) {
      e->kind = SSheet_Kind_Error;
      e->u.error = p[1];
    } else {
      Pal_Mem_free(block);
      return SSheet_Err_Value;
    }
    p += 9;
  }
  int err = keep(&s->blocks, block);
  if (err != 0) return err;
  s->arrayOffset = (uint32_t)(p - pc->arrayData);
  SSheet_Value v = {};
  v.kind = SSheet_Kind_Array;
  v.u.array.columns = (uint16_t)columns;
  v.u.array.rows = (uint16_t)rows;
  v.u.array.elements = block;
  s->position += 8;
  return push(s, &v, -1, 0);
}

int tokenRef(EvalState *s, uint32_t size) {
  SSheet_CellPos cell;
  SSheet_get2dAddress(&cell, s->pc->tokens + s->position + 1);
  s->position += size;
  if (s->ref.active) return refExprAdd(s, SSheet_Rect{cell.row, cell.column, cell.row, cell.column}, 5);
  if (addressWanted(s->pc, s->position, 1)) {
    SSheet_Value v = {};
    v.kind = SSheet_Kind_Reference;
    v.u.ref = SSheet_Rect{cell.row, cell.column, cell.row, cell.column};
    return push(s, &v, -1, 0);
  }
  SSheet_Value v;
  int present = 0;
  int err = cellValue(s, cell.row, cell.column, &v, &present);
  if (err != 0) return err;
  v.flags |= SSheet_Flag_CellRef;
  return push(s, &v, -1, 0);
}

int tokenArea(EvalState *s, uint32_t size) {
  SSheet_CellPos first;
  SSheet_AreaWalk walk;
  uint32_t ignored = 0;
  SSheet_extractCellArea(&first, &walk, s->pc->tokens + s->position + 1, &ignored, 1);
  SSheet_Rect rect = {walk.firstRow, walk.firstColumn, walk.lastRow, walk.lastColumn};
  s->position += size;
  if (s->ref.active) return refExprAdd(s, rect, 9);
  if (addressWanted(s->pc, s->position)) {
    SSheet_Value v = {};
    v.kind = SSheet_Kind_Reference;
    v.u.ref = SSheet_normaliseRect(rect);
    return push(s, &v, -1, 0);
  }
  return walkArea(s, rect, 0, consumerWalk(s->pc, s->position));
}

// A reference to another sheet: its cell or area read from that sheet's
// table, as values (or, for ROW, COLUMN, ROWS and COLUMNS, as an address).
// A sheet that is not there, and OFFSET from another sheet, give #REF!.
int tokenOtherSheet(EvalState *s, int code, uint32_t size) {
  SSheet_ParserContext *pc = s->pc;
  const uint8_t *t = pc->tokens + s->position;
  CompactTable *other = SSheet_otherSheet(pc->sheet, SSheet_read16(t + 1));
  if (other == nullptr || code == SSheet_tRefErr3d || code == SSheet_tAreaErr3d) return tokenError(s, size);
  // The token without its sheet field reads as an own-sheet one.
  uint8_t plain[11];
  plain[0] = code == SSheet_tRef3d ? SSheet_tRef : SSheet_tArea;
  memcpy(plain + 1, t + 3, code == SSheet_tRef3d ? 5 : 10);
  SSheet_Rect rect;
  if (code == SSheet_tRef3d) {
    SSheet_CellPos cell;
    SSheet_get2dAddress(&cell, plain + 1);
    rect = {cell.row, cell.column, cell.row, cell.column};
  } else {
    SSheet_CellPos first;
    SSheet_AreaWalk walk;
    uint32_t ignored = 0;
    SSheet_extractCellArea(&first, &walk, plain + 1, &ignored, 1);
    rect = SSheet_normaliseRect({walk.firstRow, walk.firstColumn, walk.lastRow, walk.lastColumn});
  }
  s->position += size;
  if (s->ref.active) return SSheet_Err_Ref; // unions and intersections stay within a sheet
  int wanted = addressWanted(pc, s->position, code == SSheet_tRef3d);
  if (wanted == 78 + 1) return SSheet_Err_Ref;
  if (wanted) {
    SSheet_Value v = {};
    v.kind = SSheet_Kind_Reference;
    v.u.ref = rect;
    return push(s, &v, -1, 0);
  }
  // The cells are read with the other sheet in the context's place.
  CompactTable *own = pc->sheet;
  int32_t known = pc->extentKnown, lastRow = pc->usedLastRow, lastColumn = pc->usedLastColumn;
  pc->sheet = other;
  pc->extentKnown = 0;
  int err = 0;
  if (code == SSheet_tRef3d) {
    SSheet_Value v;
    int present = 0;
    err = cellValue(s, rect.firstRow, rect.firstColumn, &v, &present);
    if (err == 0) {
      v.flags |= SSheet_Flag_CellRef;
      err = push(s, &v, -1, 0);
    }
  } else {
    err = walkArea(s, rect, 0, consumerWalk(pc, s->position));
  }
  pc->sheet = own;
  pc->extentKnown = known;
  pc->usedLastRow = lastRow;
  pc->usedLastColumn = lastColumn;
  return err;
}

int tokenUnary(EvalState *s, int code) {
  s->position += 1;
  if (code == SSheet_tUplus || s->top == 0) return 0;
  StackItem *top = &s->stack[s->top - 1];
  if (top->value.kind != SSheet_Kind_Integer && top->value.kind != SSheet_Kind_Number) return 0;
  if (top->area >= 0) return SSheet_Err_Value;
  double d = SSheet_Value_getValue(&top->value) * (code == SSheet_tUminus ? -1.0 : 0.01);
  s->top--;
  return pushSimple(s, SSheet_Kind_Number, d, 0);
}

// Reads the 16-bit distance of an attribute and gives its target, which
// must lie after the attribute token and inside the tokens.
int jumpTarget(EvalState *s, uint32_t target, uint32_t *out) {
  if (target < s->position + 4 || target > s->pc->tokenLength) return SSheet_Err_Name;
  *out = target;
  return 0;
}

int isFuncVar(const SSheet_ParserContext *pc, uint32_t at, int function, int count) {
  if ((uint64_t)at + 4 > pc->tokenLength) return 0;
  const uint8_t *t = pc->tokens + at;
  return SSheet_getTokenCode(t[0]) == SSheet_tFuncVar && (count < 0 || t[1] == count) &&
         (int)SSheet_read16(t + 2) == function;
}

int tokenAttr(EvalState *s, uint32_t size) {
  SSheet_ParserContext *pc = s->pc;
  const uint8_t *t = pc->tokens + s->position;
  uint8_t type = t[1];
  uint32_t data = SSheet_read16(t + 2);
  switch (type) {
  case SSheet_Attr_If: {
    if (s->top < 1) return SSheet_Err_Value;
    SSheet_Value c = s->stack[--s->top].value;
    int truth = 0;
    if (c.kind == SSheet_Kind_Integer || c.kind == SSheet_Kind_Boolean)
      truth = c.u.integer != 0;
    else if (c.kind == SSheet_Kind_Number)
      truth = c.u.number != 0.0;
    else if (c.kind == SSheet_Kind_Error)
      return SSheet_errorCodeFromValue(c.u.error);
    else if (c.kind == SSheet_Kind_String)
      return SSheet_Err_Value;
    if (truth) {
      s->position += 4;
      return 0;
    }
    uint32_t target = 0;
    int err = jumpTarget(s, s->position + 4 + data, &target);
    if (err != 0) return err;
    s->position = target;
    // An IF without its false argument: the jump lands on its function.
    if (isFuncVar(pc, target, 1, 2)) return pushSimple(s, SSheet_Kind_Boolean, 0, 0);
    return 0;
  }
  case SSheet_Attr_Skip: {
    uint32_t target = 0;
    int err = jumpTarget(s, s->position + data + 1, &target);
    if (err != 0) return err;
    // The skips that end CHOOSE's arguments land on its function token:
    // every argument is evaluated and CHOOSE picks among them.
    s->position = isFuncVar(pc, target, 100, -1) ? s->position + 4 : target;
    return 0;
  }
  case SSheet_Attr_Choose: s->position += size; return 0;
  case SSheet_Attr_Sum: {
    s->lastWasCall = 1;
    int err = callFunction(s, 1, 4, &pc->resultFormat);
    s->position += 4;
    return err;
  }
  case SSheet_Attr_Space:
  case SSheet_Attr_SpaceVolatile:
    if (s->ref.active) {
      if (s->ref.remaining < 4) return SSheet_Err_Name;
      s->ref.remaining -= 4;
    }
    s->position += 4;
    return 0;
  case SSheet_Attr_Volatile: s->position += 4; return 0;
  default: return SSheet_Err_Name;
  }
}

void recordFunction(SSheet_ParserContext *pc, int f) {
  if (pc->functionCount < SSheet_MaxFunctionsRecorded) pc->functions[pc->functionCount++] = f;
}

int tokenFunction(EvalState *s, int code, uint32_t size) {
  SSheet_ParserContext *pc = s->pc;
  const uint8_t *t = pc->tokens + s->position;
  int f = 0, n = 0;
  if (code == SSheet_tFuncVar) {
    n = t[1] & 0x7F;
    f = (int)SSheet_read16(t + 2);
  } else {
    f = (int)SSheet_read16(t + 1);
  }
  if (f & 0x8000) return SSheet_Err_Name;
  recordFunction(pc, f);
  if (code == SSheet_tFunc) {
    n = SSheet_getFixedArgCount(f);
    if (n < 0) return SSheet_Err_Name;
  }
  s->lastWasCall = 1;
  s->position += size; // past the call, where the function taking its result is found
  if (code == SSheet_tFuncVar && f == 1) {
    pc->resultFormat = 0;
    return 0;
  }
  if ((code == SSheet_tFuncVar && f == 345) || (code == SSheet_tFunc && f == 346)) {
    pc->resultFormat = 0;
    return conditional(s, n, f == 346);
  }
  return callFunction(s, n, f, &pc->resultFormat);
}

int tokenBinary(EvalState *s, int code) {
  static const int Functions[] = {0, 0, 0, 368, 369, 370, 371, 372, 0, 373, 374, 375, 377, 376, 378};
  s->position += 1;
  return callFunction(s, 2, Functions[code], nullptr);
}

// "&": the top two operands joined as texts. A cell of a multi-cell area
// is no single operand.
int tokenConcat(EvalState *s) {
  s->position += 1;
  if (s->top < 2) return SSheet_Err_Value;
  const StackItem *a = &s->stack[s->top - 2], *b = &s->stack[s->top - 1];
  if (a->area >= 0 || b->area >= 0) return SSheet_Err_Value;
  SSheet_Value result = {};
  int err = SSheet_Text_join(&a->value, &b->value, &result);
  if (err != 0) return err;
  err = keep(&s->texts, result.u.string.text);
  if (err != 0) return err;
  s->top -= 2;
  return push(s, &result, -1, 0);
}

int tokenMemArea(EvalState *s, uint32_t size) {
  SSheet_ParserContext *pc = s->pc;
  uint32_t length = SSheet_read16(pc->tokens + s->position + 5);
  if ((uint32_t)pc->tokenLength < s->position + 7 || pc->tokenLength - s->position - 7 < length) return SSheet_Err_Name;
  freeRefExpr(&s->ref);
  s->ref.remaining = (int32_t)length;
  s->ref.active = 1;
  s->position += size;
  if (length == 0) return finishRefExpr(s);
  return 0;
}

int runToken(EvalState *s, int code, uint32_t size) {
  switch (code) {
  case SSheet_tNone: return endPosition(s, size);
  case SSheet_tAdd: case SSheet_tSub: case SSheet_tMul: case SSheet_tDiv: case SSheet_tPower:
  case SSheet_tLT: case SSheet_tLE: case SSheet_tEQ: case SSheet_tGE: case SSheet_tGT: case SSheet_tNE:
    return tokenBinary(s, code);
  case SSheet_tConcat: return tokenConcat(s);
  case SSheet_tIsect:
  case SSheet_tUnion:
  case SSheet_tParen:
    s->position += 1;
    if (s->ref.active) return refExprOperator(s, code);
    return code == SSheet_tIsect ? SSheet_Err_Name : 0;
  case SSheet_tUplus: case SSheet_tUminus: case SSheet_tPercent: return tokenUnary(s, code);
  case SSheet_tMissArg:
    s->position += size;
    return pushSimple(s, SSheet_Kind_Empty, 0, 0);
  case SSheet_tStr: return tokenString(s, size);
  case SSheet_tAttr: return tokenAttr(s, size);
  case SSheet_tBool: {
    int b = s->pc->tokens[s->position + 1] != 0;
    s->position += size;
    return pushSimple(s, SSheet_Kind_Boolean, 0, b);
  }
  case SSheet_tInt: {
    int32_t i = (int32_t)SSheet_read16(s->pc->tokens + s->position + 1);
    s->position += size;
    return pushSimple(s, SSheet_Kind_Integer, 0, i);
  }
  case SSheet_tNum: {
    double d;
    memcpy(&d, s->pc->tokens + s->position + 1, 8);
    s->position += size;
    return pushSimple(s, SSheet_Kind_Number, d, 0);
  }
  case SSheet_tArray: return tokenArray(s);
  case SSheet_tFunc: case SSheet_tFuncVar: return tokenFunction(s, code, size);
  case SSheet_tRef: return tokenRef(s, size);
  case SSheet_tArea: return tokenArea(s, size);
  case SSheet_tMemArea: return tokenMemArea(s, size);
  case SSheet_tRefErr: case SSheet_tAreaErr: return tokenError(s, size);
  case SSheet_tRef3d: case SSheet_tArea3d: case SSheet_tRefErr3d: case SSheet_tAreaErr3d:
    return tokenOtherSheet(s, code, size);
  default: return SSheet_Err_Name;
  }
}

} // namespace

CompactTable *SSheet_otherSheet(const CompactTable *sheet, uint32_t field) {
  return sheet != nullptr ? CompactTable_Workbook_referencedTable(sheet->workbook, field) : nullptr;
}

void SSheet_get2dAddress(SSheet_CellPos *cell, const uint8_t *operands) {
  cell->row = (int32_t)SSheet_read24(operands);
  cell->column = (int32_t)(SSheet_read16(operands + 3) & 0x3FFF); // the column word's low 14 bits
}

void SSheet_usedExtent(const CompactTable *sheet, int32_t *lastRow, int32_t *lastColumn) {
  int32_t row = -1, column = -1;
  if (sheet != nullptr) {
    const ArrayListPtr *lists[2] = {sheet->cellFormats, sheet->formulas};
    for (const ArrayListPtr *list : lists) {
      int n = list != nullptr ? ArrayListPtr_size(list) : 0;
      for (int i = 0; i < n; i++) {
        void *e = nullptr;
        ArrayListPtr_get(list, i, &e);
        // Both records start with their row and column.
        const int32_t *at = list == sheet->cellFormats ? &((const CompactTable_CellFormat *)e)->row
                                                       : &((const CompactTable_Formula *)e)->row;
        if (at[0] > row) row = at[0];
        if (at[1] > column) column = at[1];
      }
    }
    // Formulas held in runs.
    for (int32_t i = 0; i < sheet->formulaRuns.count; i++) {
      const CompactTable_FormulaRun &run = sheet->formulaRuns.runs[i];
      if (run.lastRow > row) row = run.lastRow;
      if (run.column > column) column = run.column;
    }
    // Values the cells hold. The store is in row order: its last cell with
    // a value has the last row; a cell is read for its value only where its
    // column would widen the extent.
    const CompactTable_CellStore *st = sheet->store;
    auto valued = [&](int32_t i) {
      CompactTable_CellData copy;
      return CompactTable_CellStore_read(st, i, &copy)->valueType != 0;
    };
    for (int32_t i = st != nullptr ? st->count - 1 : -1; i >= 0; i--) {
      if (!valued(i)) continue;
      int32_t r = 0, c = 0;
      CompactTable_CellStore_address(st, i, &r, &c);
      if (r > row) row = r;
      break;
    }
    for (int32_t i = 0; st != nullptr && i < st->count; i++) {
      int32_t r = 0, c = 0;
      CompactTable_CellStore_address(st, i, &r, &c);
      if (c > column && valued(i)) column = c;
    }
  }
  *lastRow = row;
  *lastColumn = column;
}

void SSheet_setupParserContext(SSheet_ParserContext *pc, const uint8_t *tokens, int tokenLength, int totalLength,
                               CompactTable *sheet, Kelda_Context *context, const SSheet_CellPos *edited,
                               const CompactTable_Formula *formula) {
  memset(pc, 0, sizeof *pc);
  pc->sheet = sheet;
  pc->tokens = tokens;
  pc->tokenLength = (uint16_t)tokenLength;
  pc->totalLength = (uint16_t)totalLength;
  pc->arrayData = tokens != nullptr && tokenLength < totalLength ? tokens + tokenLength : nullptr;
  pc->resultFormat = -1;
  pc->context = context;
  pc->edited = edited;
  pc->formula = formula;
  pc->currentFunction = -1;
}

int SSheet_getValueFromCellFormat(SSheet_ParserContext *pc, const CompactTable_CellFormat *cell, SSheet_Value *out) {
  return SSheet_valueFromCellFormat(pc != nullptr ? pc->sheet : nullptr, cell, out);
}

int SSheet_formulaParser(SSheet_ParserContext *pc, SSheet_Value *out) {
  if (pc == nullptr || out == nullptr) return 16;
  if (pc->tokens == nullptr) return 0;
  EvalState s = {};
  s.pc = pc;
  s.ctx = pc->context;
  s.reader = {&s, readerWalk, readerCell};
  s.last.kind = SSheet_Kind_Empty;
  int err = 0;
  while (err == 0 && s.position < pc->tokenLength) {
    Pal_Thread_allowYield(s.ctx);
    const uint8_t *t = pc->tokens + s.position;
    uint8_t code = SSheet_getTokenCode(*t);
    uint32_t size = SSheet_tokenSize(t, pc->tokenLength - s.position);
    if (code > 63 || size == 0) {
      err = SSheet_Err_Name;
      break;
    }
    s.base = code;
    s.cls = *t < 0x40 ? 0 : *t < 0x60 ? 1 : 2;
    s.lastWasCall = 0;
    err = runToken(&s, code, size);
  }
  if (!s.lastWasCall && isDateFormat(pc->resultFormat)) pc->resultFormat = 0;
  SSheet_Value result = s.last;
  if (err == 0 && s.ref.active) err = SSheet_Err_Name;
  if (result.kind == SSheet_Kind_Array) {
    if (result.u.array.elements != nullptr && result.u.array.rows > 0 && result.u.array.columns > 0) {
      result = result.u.array.elements[0];
    } else {
      memset(&result, 0, sizeof result);
      result.kind = SSheet_Kind_Empty;
    }
  }
  if (result.kind == SSheet_Kind_MultiArea) {
    // Its blocks are the evaluation's; the caller gets the areas' count only.
    result.u.multi.areas = nullptr;
    result.u.multi.cells = nullptr;
  }
  *out = result;
  if (err == 0 && result.kind == SSheet_Kind_Error) err = SSheet_errorCodeFromValue(result.u.error);
  if (result.kind == SSheet_Kind_String) {
    // The texts of the evaluation go with it; the caller gets a copy.
    out->u.string.text = nullptr;
    if (err == 0) {
      out->u.string.text = ustrdup(result.u.string.text != nullptr ? result.u.string.text : (const uint16_t *)u"");
      if (out->u.string.text == nullptr) err = 1;
    }
  }
  Pal_Mem_free(s.stack);
  Pal_Mem_free(s.areas.entries);
  freeRefExpr(&s.ref);
  freeAll(&s.texts);
  freeAll(&s.blocks);
  return err;
}
