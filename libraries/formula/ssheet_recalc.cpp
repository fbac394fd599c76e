// Dependencies and recalculation.
#include "libraries/formula/ssheet_recalc.h"

#include <string.h>

#include "libraries/excel/cell_format.h"
#include "libraries/excel/compact_table.h"
#include "libraries/excel/formula_list.h"
#include "libraries/excel/numfmt/number_format.h"
#include "libraries/formula/ssheet_error.h"
#include "libraries/formula/ssheet_compiler.h"
#include "libraries/formula/ssheet_evaluator.h"
#include "libraries/formula/ssheet_language.h"
#include "libraries/formula/ssheet_utils.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/containers/arraylist.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"

enum {
  SSheet_Dep_Visited = 1,
  SSheet_Dep_Stored = 2,
  SSheet_Dep_OnPath = 4,
  SSheet_Dep_Circular = 8
};

typedef struct SSheet_DepEntry {
  CompactTable_Formula *formula;
  int32_t sheet; // the sheet's place in the walk's list (0 for one sheet)
  uint32_t flags;
  int64_t count; // references leading to the edited cell
} SSheet_DepEntry;

// One formula of the current path and where its scan stands.
typedef struct SSheet_DepNode {
  uint32_t position;
  int32_t entry;
  // The area being walked: its rectangle, the next entry to test, and
  // whether the edited cell inside it was handled.
  int32_t inArea;
  SSheet_Rect area;
  int32_t next;
  int32_t editedDone;
  int32_t areaSheet; // the sheet of the area being walked
} SSheet_DepNode;

namespace {

int compareEntries(const void *a, const void *b) {
  auto *x = (const SSheet_DepEntry *)a, *y = (const SSheet_DepEntry *)b;
  if (x->sheet != y->sheet) return x->sheet < y->sheet ? -1 : 1;
  return SSheet_compareFormulas(&x->formula, &y->formula);
}

// The first entry at or after (sheet, row, column).
int32_t lowerBound(const SSheet_DepEntry *entries, int32_t n, int32_t sheet, int32_t row, int32_t column) {
  int32_t lo = 0, hi = n;
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    const CompactTable_Formula *f = entries[mid].formula;
    int32_t s = entries[mid].sheet;
    if (s < sheet || (s == sheet && (f->row < row || (f->row == row && f->column < column))))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

int32_t findEntry(const SSheet_DepEntry *entries, int32_t n, int32_t sheet, int32_t row, int32_t column) {
  int32_t i = lowerBound(entries, n, sheet, row, column);
  return i < n && entries[i].sheet == sheet && entries[i].formula->row == row && entries[i].formula->column == column
             ? i
             : -1;
}

struct Builder {
  SSheet_DependencyRequest *rq;
  SSheet_DepEntry *entries;
  int32_t count;
  SSheet_DepNode *path;
  int32_t depth, capacity;
  int32_t reached;
  int32_t abandon;
  // Nonzero: a formula met again on the path marks the formulas of the
  // loop circular and the walk goes on.
  int32_t markCycles;
  // The sheets of a walk over several (null for one): references to other
  // sheets among them are followed too.
  CompactTable *const *sheets;
  int32_t sheetCount;
  int32_t *order; // the entries in the order stored, beside the request's list
};

int pushNode(Builder *b, int32_t entry) {
  if (b->depth == b->capacity) {
    int32_t capacity = b->capacity < 16 ? 16 : b->capacity * 2;
    auto *path = (SSheet_DepNode *)Pal_Mem_realloc(b->path, (size_t)capacity * sizeof(SSheet_DepNode));
    if (path == nullptr) return 1;
    b->path = path;
    b->capacity = capacity;
  }
  SSheet_DepNode *node = &b->path[b->depth++];
  memset(node, 0, sizeof *node);
  node->entry = entry;
  b->entries[entry].flags |= SSheet_Dep_Visited | SSheet_Dep_OnPath;
  return 0;
}

void store(Builder *b, int32_t entry) {
  SSheet_DepEntry *e = &b->entries[entry];
  if (e->flags & SSheet_Dep_Stored) return;
  e->flags |= SSheet_Dep_Stored;
  if (b->order != nullptr) b->order[b->rq->count] = entry;
  b->rq->list[b->rq->count++] = e->formula;
}

int isEdited(const Builder *b, int32_t row, int32_t column) {
  return b->rq->edit && b->rq->edited != nullptr && b->rq->edited->row == row && b->rq->edited->column == column;
}

// The scan of the top node met the edited cell.
int reachEdited(Builder *b, int viaReference) {
  SSheet_DepNode *node = &b->path[b->depth - 1];
  b->entries[node->entry].count++;
  b->reached = 1;
  int32_t at = findEntry(b->entries, b->count, 0, b->rq->edited->row, b->rq->edited->column);
  if (at < 0) return 0;
  SSheet_DepEntry *e = &b->entries[at];
  if (viaReference && (e->flags & SSheet_Dep_OnPath)) return SSheet_Err_Circular;
  store(b, at);
  if (!viaReference) return 0;
  if (e->flags & SSheet_Dep_Visited) {
    b->entries[node->entry].count += e->count;
    return 0;
  }
  return pushNode(b, at);
}

// The scan of the top node met a cell.
int meetCell(Builder *b, int32_t sheet, int32_t row, int32_t column) {
  if (isEdited(b, row, column)) return reachEdited(b, 1);
  int32_t at = findEntry(b->entries, b->count, sheet, row, column);
  if (at < 0) return 0;
  SSheet_DepEntry *e = &b->entries[at];
  if (e->flags & SSheet_Dep_OnPath) {
    if (b->markCycles) {
      for (int32_t k = b->depth - 1; k >= 0; k--) {
        b->entries[b->path[k].entry].flags |= SSheet_Dep_Circular;
        if (b->path[k].entry == at) break;
      }
      return 0;
    }
    if (!b->rq->edit || b->reached) return SSheet_Err_Circular;
    b->abandon = 1;
    return 0;
  }
  if (!(e->flags & SSheet_Dep_Visited)) return pushNode(b, at);
  b->entries[b->path[b->depth - 1].entry].count += e->count;
  return 0;
}

void finishNode(Builder *b) {
  SSheet_DepNode *node = &b->path[b->depth - 1];
  SSheet_DepEntry *e = &b->entries[node->entry];
  if (!b->rq->edit || e->count != 0) store(b, node->entry);
  e->flags &= ~(uint32_t)SSheet_Dep_OnPath;
  b->depth--;
  if (b->depth > 0) b->entries[b->path[b->depth - 1].entry].count += e->count;
}

// One step of the top node's scan.
int step(Builder *b) {
  SSheet_DepNode *node = &b->path[b->depth - 1];
  const CompactTable_Formula *f = b->entries[node->entry].formula;
  if (node->inArea) {
    SSheet_Rect r = node->area;
    if (!node->editedDone) {
      node->editedDone = 1;
      const SSheet_CellPos *ed = b->rq->edited;
      if (b->rq->edit && ed != nullptr && ed->row >= r.firstRow && ed->row <= r.lastRow &&
          ed->column >= r.firstColumn && ed->column <= r.lastColumn)
        return reachEdited(b, 1);
    }
    // The formulas inside the area, from the sorted entries.
    while (node->next < b->count) {
      const CompactTable_Formula *g = b->entries[node->next].formula;
      if (b->entries[node->next].sheet != node->areaSheet || g->row > r.lastRow) break;
      node->next++;
      if (g->column < r.firstColumn || g->column > r.lastColumn) continue;
      if (isEdited(b, g->row, g->column)) continue; // handled above
      return meetCell(b, node->areaSheet, g->row, g->column);
    }
    node->inArea = 0;
    return 0;
  }
  const uint8_t *tokens = (const uint8_t *)f->bytecode;
  uint32_t length = f->tokenLength;
  if (length < 2 || tokens == nullptr || node->position >= length) {
    finishNode(b);
    return 0;
  }
  uint8_t code = 0;
  int err = SSheet_findReference(tokens, length, &node->position, &code, b->sheets != nullptr);
  if (err != 0) return err;
  if (node->position >= length) {
    finishNode(b);
    return 0;
  }
  if (code == SSheet_tRefN || code == SSheet_tAreaN) return SSheet_Err_Name;
  uint32_t size = SSheet_tokenSize(tokens + node->position, length - node->position);
  if (size == 0) return SSheet_Err_Name;
  const uint8_t *operands = tokens + node->position + 1;
  node->position += size;
  int32_t sheet = b->entries[node->entry].sheet;
  if (code == SSheet_tRef3d || code == SSheet_tArea3d) {
    // Among the walk's sheets, the reference reads as one of that sheet.
    CompactTable *other = SSheet_otherSheet(b->sheets[sheet], SSheet_read16(operands));
    sheet = -1;
    for (int32_t k = 0; k < b->sheetCount && sheet < 0; k++)
      if (b->sheets[k] == other) sheet = k;
    if (sheet < 0) return 0;
    operands += 2;
    code = code == SSheet_tRef3d ? SSheet_tRef : SSheet_tArea;
  }
  if (code == SSheet_tArea) {
    SSheet_Rect r = SSheet_normaliseRect(
        {(int32_t)SSheet_read24(operands), (int32_t)(SSheet_read16(operands + 6) & 0x3FFF),
         (int32_t)SSheet_read24(operands + 3), (int32_t)(SSheet_read16(operands + 8) & 0x3FFF)});
    node->inArea = 1;
    node->area = r;
    node->areaSheet = sheet;
    node->editedDone = 0;
    node->next = lowerBound(b->entries, b->count, sheet, r.firstRow, 0);
    return 0;
  }
  // A tRef or tExp: one cell.
  if (size < 6) return SSheet_Err_Name;
  return meetCell(b, sheet, (int32_t)SSheet_read24(operands), (int32_t)(SSheet_read16(operands + 3) & 0x3FFF));
}

// Walks from every entry not yet visited, storing each formula after those
// it reads.
int walkAll(Builder *b) {
  int err = 0;
  for (int32_t i = 0; i < b->count && err == 0; i++) {
    if (b->entries[i].flags & SSheet_Dep_Visited) continue;
    b->reached = 0;
    b->abandon = 0;
    err = pushNode(b, i);
    if (err == 0 && isEdited(b, b->entries[i].formula->row, b->entries[i].formula->column)) err = reachEdited(b, 0);
    while (err == 0 && b->depth > 0 && !b->abandon) {
      Pal_Thread_allowYield(b->rq->context);
      err = step(b);
      // A reference the walk cannot follow ends that formula's scan.
      if (err != 0 && err != 1 && b->markCycles) {
        finishNode(b);
        err = 0;
      }
    }
    // An abandoned walk leaves its formulas marked on the path, so that a
    // later walk meeting them stops there too.
    b->depth = 0;
  }
  return err;
}

/* ---- the dependants of an edit on a sheet holding formula runs ---- */

// Rows of a run found to depend on the edited cell.
struct RunRows {
  int32_t run, first, last;
};

// The formulas that read the edited cell, directly or through others: the
// records of the list marked, and rows of runs, each run's rows as pieces
// sorted and apart. Every cell found is queued as an area to look for its
// own readers.
struct Dependants {
  Kelda_Context *context;
  const CompactTable *sheet;
  uint8_t *marked; // one for each record of the list
  int32_t recordCount, markedCount;
  RunRows *pieces;
  int32_t pieceCount, pieceCapacity;
  SSheet_Rect *queue;
  int32_t queued, queueCapacity, head;
  int64_t runCells;
};

template <typename T> int grow(T **array, int32_t *capacity, int32_t needed) {
  if (needed <= *capacity) return 0;
  int32_t c = *capacity < 16 ? 16 : *capacity;
  while (c < needed) {
    if (c > 0x3FFFFFFF / 2) return 1;
    c *= 2;
  }
  auto *grown = (T *)Pal_Mem_realloc(*array, (size_t)c * sizeof(T));
  if (grown == nullptr) return 1;
  *array = grown;
  *capacity = c;
  return 0;
}

int enqueue(Dependants *d, SSheet_Rect r) {
  if (grow(&d->queue, &d->queueCapacity, d->queued + 1) != 0) return 1;
  d->queue[d->queued++] = r;
  return 0;
}

// Adds rows first..last of run to the dependants; the rows not yet among
// them are queued. 0 or 1 out of memory.
int addRunRows(Dependants *d, int32_t run, int32_t column, int32_t first, int32_t last) {
  // The first piece of the run that ends at or after first - 1.
  int32_t lo = 0, hi = d->pieceCount;
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    const RunRows &p = d->pieces[mid];
    if (p.run < run || (p.run == run && p.last < first - 1)) lo = mid + 1;
    else hi = mid;
  }
  // The rows of first..last between the pieces it meets are new.
  int32_t at = lo, from = first, end = lo;
  while (end < d->pieceCount && d->pieces[end].run == run && d->pieces[end].first <= last + 1) {
    const RunRows &p = d->pieces[end];
    if (from < p.first && enqueue(d, {from, column, p.first - 1, column}) != 0) return 1;
    if (p.last + 1 > from) from = p.last + 1;
    end++;
  }
  if (from <= last && enqueue(d, {from, column, last, column}) != 0) return 1;
  // The pieces met (at..end-1) and the new rows become one piece.
  RunRows merged = {run, first, last};
  if (end > at) {
    if (d->pieces[at].first < merged.first) merged.first = d->pieces[at].first;
    if (d->pieces[end - 1].last > merged.last) merged.last = d->pieces[end - 1].last;
    for (int32_t k = at; k < end; k++) d->runCells -= (int64_t)d->pieces[k].last - d->pieces[k].first + 1;
    memmove(&d->pieces[at + 1], &d->pieces[end], (size_t)(d->pieceCount - end) * sizeof(RunRows));
    d->pieceCount -= end - at - 1;
  } else {
    if (grow(&d->pieces, &d->pieceCapacity, d->pieceCount + 1) != 0) return 1;
    memmove(&d->pieces[at + 1], &d->pieces[at], (size_t)(d->pieceCount - at) * sizeof(RunRows));
    d->pieceCount++;
  }
  d->pieces[at] = merged;
  d->runCells += (int64_t)merged.last - merged.first + 1;
  return 0;
}

// Visits the cell references and areas of a formula's tokens as the
// dependency walk reads them (references to other sheets and relative
// names left out): fn gets the operands, whether it is an area, and says
// whether to stop. False when stopped.
template <typename Fn> bool eachOperand(const uint8_t *tokens, uint32_t length, Fn fn) {
  if (tokens == nullptr || length < 2) return true;
  for (uint32_t position = 0; position < length;) {
    uint8_t code = 0;
    if (SSheet_findReference(tokens, length, &position, &code, 0) != 0 || position >= length) break;
    uint32_t size = SSheet_tokenSize(tokens + position, length - position);
    if (size == 0) break;
    const uint8_t *operands = tokens + position + 1;
    position += size;
    if (code == SSheet_tArea) {
      if (fn(operands, true)) return false;
    } else if ((code == SSheet_tRef || code == SSheet_tExp) && size >= 6) {
      if (fn(operands, false)) return false;
    }
  }
  return true;
}

bool meets(const SSheet_Rect &a, const SSheet_Rect &r) {
  return a.firstRow <= r.lastRow && a.lastRow >= r.firstRow && a.firstColumn <= r.lastColumn &&
         a.lastColumn >= r.firstColumn;
}

SSheet_Rect operandRect(const uint8_t *operands, bool area) {
  if (!area) {
    int32_t row = (int32_t)SSheet_read24(operands), column = (int32_t)(SSheet_read16(operands + 3) & 0x3FFF);
    return {row, column, row, column};
  }
  return SSheet_normaliseRect({(int32_t)SSheet_read24(operands), (int32_t)(SSheet_read16(operands + 6) & 0x3FFF),
                               (int32_t)SSheet_read24(operands + 3), (int32_t)(SSheet_read16(operands + 8) & 0x3FFF)});
}

bool recordReads(const CompactTable_Formula *f, const SSheet_Rect &r) {
  bool found = false;
  eachOperand((const uint8_t *)f->bytecode, f->tokenLength, [&](const uint8_t *operands, bool area) {
    found = meets(operandRect(operands, area), r);
    return found;
  });
  return found;
}

// One row part of a run's reference as a function of the cell's offset d
// from the run's first row, within a stretch of d where it does not wrap:
// base + d when it moves, base when it does not.
struct Line {
  int64_t base;
  bool moves;
};

// The offsets d in [low, high] for which the area rows a(d)..b(d) (in
// either order) meet rows r1..r2, as one span (empty: *from > *to).
void rowSpan(Line a, Line b, int64_t r1, int64_t r2, int64_t low, int64_t high, int64_t *from, int64_t *to) {
  // min(a, b) <= r2: a <= r2 or b <= r2, each "d <= x" for a moving part.
  auto atMost = [&](Line l, int64_t x) { return l.moves ? x - l.base : (l.base <= x ? high : low - 1); };
  auto atLeast = [&](Line l, int64_t x) { return l.moves ? x - l.base : (l.base >= x ? low : high + 1); };
  int64_t upper = atMost(a, r2), u2 = atMost(b, r2);
  if (u2 > upper) upper = u2;
  int64_t lower = atLeast(a, r1), l2 = atLeast(b, r1);
  if (l2 < lower) lower = l2;
  *from = lower > low ? lower : low;
  *to = upper < high ? upper : high;
}

// Adds the rows of run k whose shifted references meet r.
int addRunReaders(Dependants *d, int32_t k, const CompactTable_FormulaRun &run, const SSheet_Rect &r) {
  const CompactTable_Formula *model = run.model;
  const int64_t rows = 0x100000, length = (int64_t)run.lastRow - run.firstRow + 1;
  int err = 0;
  eachOperand((const uint8_t *)model->bytecode, model->tokenLength, [&](const uint8_t *operands, bool area) {
    // The columns do not move down a run.
    SSheet_Rect at = operandRect(operands, area);
    if (at.firstColumn > r.lastColumn || at.lastColumn < r.firstColumn) return false;
    int64_t v[2] = {(int64_t)SSheet_read24(operands), (int64_t)SSheet_read24(operands + (area ? 3 : 0))};
    bool moves[2] = {(SSheet_read16(operands + (area ? 6 : 3)) & 0x8000) != 0,
                     (SSheet_read16(operands + (area ? 8 : 3)) & 0x8000) != 0};
    // The offsets where a moving part wraps past the sheet's last row
    // split the run into stretches.
    int64_t cuts[4] = {0, length, length, length};
    int n = 1;
    for (int j = 0; j < 2; j++)
      if (moves[j] && rows - v[j] > 0 && rows - v[j] < length) cuts[n++] = rows - v[j];
    if (n == 3 && cuts[1] > cuts[2]) {
      int64_t t = cuts[1];
      cuts[1] = cuts[2];
      cuts[2] = t;
    }
    cuts[n] = length;
    for (int s = 0; s < n && err == 0; s++) {
      int64_t low = cuts[s], high = cuts[s + 1] - 1;
      if (low > high) continue;
      Line line[2];
      for (int j = 0; j < 2; j++)
        line[j] = {moves[j] && v[j] + low >= rows ? v[j] - rows : v[j], moves[j]};
      int64_t from = 0, to = -1;
      rowSpan(line[0], line[1], r.firstRow, r.lastRow, low, high, &from, &to);
      if (from <= to)
        err = addRunRows(d, k, run.column, (int32_t)(run.firstRow + from), (int32_t)(run.firstRow + to));
    }
    return err != 0;
  });
  return err;
}

int compareRects(const void *a, const void *b) {
  auto *x = (const SSheet_Rect *)a, *y = (const SSheet_Rect *)b;
  if (x->firstColumn != y->firstColumn) return x->firstColumn < y->firstColumn ? -1 : 1;
  return x->firstRow < y->firstRow ? -1 : x->firstRow > y->firstRow ? 1 : 0;
}

// Finds every formula that reads the edited cell, directly or through
// others. The queued cells (each of one column) go through the runs one by
// one, a run's rows reading each other followed at once; the records are
// tested once the queue is empty, against the cells found since, joined
// into stretches of their columns. 0 or 1 out of memory.
int findDependants(Dependants *d, const SSheet_CellPos *edited) {
  const CompactTable *sheet = d->sheet;
  const CompactTable_FormulaRuns &runs = sheet->formulaRuns;
  if (enqueue(d, {edited->row, edited->column, edited->row, edited->column}) != 0) return 1;
  int32_t tested = 0; // the queue's cells before this one were tested against the records
  while (d->head < d->queued) {
    while (d->head < d->queued) {
      SSheet_Rect r = d->queue[d->head++];
      Pal_Thread_allowYield(d->context);
      for (int32_t k = 0; k < runs.count; k++)
        if (addRunReaders(d, k, runs.runs[k], r) != 0) return 1;
    }
    if (d->markedCount == d->recordCount) break;
    // The cells found since the records were last tested, as stretches.
    SSheet_Rect *found = d->queue + tested;
    int32_t n = d->queued - tested, joined = 0;
    Pal_qsort(found, (size_t)n, sizeof(SSheet_Rect), compareRects);
    for (int32_t i = 0; i < n; i++) {
      SSheet_Rect &last = found[joined > 0 ? joined - 1 : 0];
      if (joined > 0 && found[i].firstColumn == last.firstColumn && found[i].firstRow <= last.lastRow + 1) {
        if (found[i].lastRow > last.lastRow) last.lastRow = found[i].lastRow;
      } else {
        found[joined++] = found[i];
      }
    }
    d->queued = d->head = tested + joined;
    tested = d->queued;
    for (int32_t i = 0; i < d->recordCount; i++) {
      if (d->marked[i]) continue;
      if ((i & 1023) == 0) Pal_Thread_allowYield(d->context);
      void *p = nullptr;
      ArrayListPtr_get(sheet->formulas, i, &p);
      auto *f = (const CompactTable_Formula *)p;
      bool reads = false;
      for (int32_t k = 0; f != nullptr && k < joined && !reads; k++) reads = recordReads(f, found[k]);
      if (!reads) continue;
      d->marked[i] = 1;
      d->markedCount++;
      if (enqueue(d, {f->row, f->column, f->row, f->column}) != 0) return 1;
      found = d->queue + tested - joined; // the queue may have moved
    }
  }
  return 0;
}

// The edit's dependants of a sheet holding runs, in the request's list in
// evaluation order: the records found, and records made for the run cells
// found (in one block the request keeps).
int buildEditList(SSheet_DependencyRequest *rq) {
  CompactTable *sheet = rq->sheet;
  // The edited cell itself is a record when it has a formula.
  if (CompactTable_FormulaRuns_giveRecord(sheet, rq->edited->row, rq->edited->column) != 0) return 1;
  Dependants d = {};
  d.context = rq->context;
  d.sheet = sheet;
  d.recordCount = sheet->formulas != nullptr ? ArrayListPtr_size(sheet->formulas) : 0;
  d.marked = (uint8_t *)Pal_Mem_calloc((size_t)d.recordCount + 1, 1);
  int err = d.marked == nullptr ? 1 : 0;
  if (err == 0) {
    // The edited cell's own formula goes first.
    CompactTable_CellAddress at = {rq->edited->row, rq->edited->column};
    const CompactTable_Formula *own = CompactTable_findCellFormula(sheet, &at);
    for (int32_t i = 0; own != nullptr && i < d.recordCount; i++) {
      void *p = nullptr;
      ArrayListPtr_get(sheet->formulas, i, &p);
      if (p == own) d.marked[i] = 1, d.markedCount++;
    }
    err = findDependants(&d, rq->edited);
  }
  Pal_Mem_free(d.queue);
  int64_t count = d.markedCount + d.runCells, code = 0;
  for (int32_t k = 0; k < d.pieceCount; k++) {
    const RunRows &p = d.pieces[k];
    code += ((int64_t)p.last - p.first + 1) * sheet->formulaRuns.runs[p.run].model->totalLength;
  }
  if (err == 0 && (count > 0x7FFFFFF || code > 0x7FFFFFFF)) err = 1;
  Builder b = {};
  if (err == 0 && count > 0) {
    rq->made = Pal_Mem_malloc((size_t)d.runCells * sizeof(CompactTable_Formula) + (size_t)code + 1);
    b.entries = (SSheet_DepEntry *)Pal_Mem_calloc((size_t)count, sizeof(SSheet_DepEntry));
    rq->list = (CompactTable_Formula **)Pal_Mem_calloc((size_t)count, sizeof(CompactTable_Formula *));
    if (rq->made == nullptr || b.entries == nullptr || rq->list == nullptr) err = 1;
  }
  if (err == 0 && count > 0) {
    int32_t n = 0;
    for (int32_t i = 0; i < d.recordCount; i++) {
      if (!d.marked[i]) continue;
      void *p = nullptr;
      ArrayListPtr_get(sheet->formulas, i, &p);
      b.entries[n++].formula = (CompactTable_Formula *)p;
    }
    auto *made = (CompactTable_Formula *)rq->made;
    uint8_t *bytes = (uint8_t *)(made + d.runCells);
    for (int32_t k = 0; k < d.pieceCount; k++) {
      const RunRows &p = d.pieces[k];
      const CompactTable_FormulaRun *run = &sheet->formulaRuns.runs[p.run];
      for (int32_t row = p.first; row <= p.last; row++) {
        CompactTable_FormulaRun_formulaAt(run, row, made, bytes);
        bytes += run->model->totalLength;
        b.entries[n++].formula = made++;
      }
    }
    b.rq = rq;
    b.count = n;
    Pal_qsort(b.entries, (size_t)n, sizeof(SSheet_DepEntry), compareEntries);
    err = walkAll(&b);
  }
  Pal_Mem_free(b.path);
  Pal_Mem_free(b.entries);
  Pal_Mem_free(d.pieces);
  Pal_Mem_free(d.marked);
  return err;
}

} // namespace

void SSheet_DependencyRequest_finish(SSheet_DependencyRequest *rq) {
  if (rq == nullptr) return;
  Pal_Mem_free(rq->list);
  Pal_Mem_free(rq->made);
  rq->list = nullptr;
  rq->made = nullptr;
  rq->count = 0;
}

int SSheet_compareFormulas(const void *a, const void *b) {
  auto *x = *(const CompactTable_Formula *const *)a;
  auto *y = *(const CompactTable_Formula *const *)b;
  if (x->row != y->row) return x->row < y->row ? -1 : 1;
  return x->column < y->column ? -1 : x->column > y->column ? 1 : 0;
}

int SSheet_buildDependencyList(SSheet_DependencyRequest *rq) {
  if (rq == nullptr) return 16;
  rq->list = nullptr;
  rq->count = 0;
  rq->made = nullptr;
  CompactTable *sheet = rq->sheet;
  // An edit's dependants are found among the runs as runs.
  if (sheet != nullptr && sheet->formulaRuns.count > 0 && rq->edit && rq->edited != nullptr) {
    int err = buildEditList(rq);
    if (err != 0) SSheet_DependencyRequest_finish(rq);
    return err;
  }
  // Else each formula is ordered on its own.
  if (CompactTable_unpackFormulaRuns(sheet) != 0) return 1;
  int n = sheet != nullptr && sheet->formulas != nullptr ? ArrayListPtr_size(sheet->formulas) : 0;
  if (n == 0) return 0;
  Builder b = {};
  b.rq = rq;
  b.count = n;
  b.entries = (SSheet_DepEntry *)Pal_Mem_calloc((size_t)n, sizeof(SSheet_DepEntry));
  rq->list = (CompactTable_Formula **)Pal_Mem_calloc((size_t)n, sizeof(CompactTable_Formula *));
  if (b.entries == nullptr || rq->list == nullptr) {
    Pal_Mem_free(b.entries);
    Pal_Mem_free(rq->list);
    rq->list = nullptr;
    return 1;
  }
  for (int i = 0; i < n; i++) {
    void *e = nullptr;
    ArrayListPtr_get(sheet->formulas, i, &e);
    b.entries[i].formula = (CompactTable_Formula *)e;
  }
  Pal_qsort(b.entries, (size_t)n, sizeof(SSheet_DepEntry), compareEntries);
  int err = walkAll(&b);
  Pal_Mem_free(b.path);
  Pal_Mem_free(b.entries);
  if (err != 0) {
    Pal_Mem_free(rq->list);
    rq->list = nullptr;
    rq->count = 0;
  }
  return err;
}

namespace {

CompactTable_CellFormat *errorRecord(int code, const CompactTable_Formula *formula) {
  CompactTable_CellFormat *f =
      CompactTable_createCellFormat(CompactTable_Value_Error, formula->row, formula->column, nullptr);
  if (f != nullptr) f->value.error = (char *)SSheet_Error_getBoolErr(SSheet_errorValueFromCode(code))->text;
  return f;
}

// Gives the cell the colour its number-format section names, or none.
int colourCell(Kelda_Context *ctx, CompactTable *sheet, const CompactTable_CellFormat *record, int isError) {
  CompactTable_Workbook *wb = sheet->workbook;
  CompactTable_CellAddress at = {record->row, record->column};
  CompactTable_CellFormat scratch;
  const CompactTable_CellFormat *old = CompactTable_getCellValue(sheet, &at, &scratch);
  if (wb == nullptr || old == nullptr || old->ifmt == 0) return 0;
  const uint16_t *code = CompactTable_Workbook_getFormatStringByIndex(wb, old->ifmt);
  if (code == nullptr) return 0;
  const void *value = record->type == CompactTable_Value_Double ? (const void *)&record->value.number
                                                                : (const void *)&record->value.integer;
  CompactTable_getFormattingStringSection(&code, CompactTable_getFmtSectionFromCellValue(value, record->type));
  Edr_StyleRule *rule = nullptr;
  const CompactTable_CellData *cell = CompactTable_getCellAtAddress(sheet, &at, 0);
  const CompactTable_CellRules *rules = wb->cellRules;
  int err = 0;
  if (rules != nullptr && cell != nullptr && cell->ruleIndex < rules->count && rules->rules[cell->ruleIndex] != nullptr)
    err = Edr_StyleRule_copy(&rule, rules->rules[cell->ruleIndex]);
  else
    err = Edr_StyleRule_create(&rule);
  if (err != 0) return err;
  Edr_StyleRule_removeProperty(rule, Edr_StyleP_KeldaAltColor, nullptr);
  Edr_Style_Color colour = {0, 0, 0, 255};
  if (!isError && CompactTable_getFormatColor(code, &colour)) {
    Edr_Style_Property p = {};
    uint8_t rgba[4] = {colour.r, colour.g, colour.b, colour.a};
    Edr_Style_setPropertyColor(&p, Edr_StyleP_KeldaAltColor, rgba);
    err = Edr_StyleRule_addProperty(rule, &p);
    Edr_Style_destroyProperty(&p);
    if (err != 0) {
      Edr_StyleRule_destroy(rule);
      return err;
    }
  }
  return CompactTable_setCellAttributes(ctx, sheet, &at, &rule, nullptr);
}

int storeRecord(Kelda_Context *ctx, CompactTable *sheet, CompactTable_CellFormat *record, int numberFormat, int mode,
                int isError) {
  CompactTable_Workbook *wb = sheet->workbook;
  record->ifmt = (uint16_t)(numberFormat >= 0 ? numberFormat : 0);
  record->xf = wb != nullptr ? wb->defaultXf : 0;
  if (numberFormat >= 0) {
    int err = colourCell(ctx, sheet, record, isError);
    if (err != 0) {
      Pal_Mem_free(record);
      return err;
    }
  }
  return CompactTable_setCellFormat(ctx, sheet, record, mode, nullptr, 0);
}

// A typed-value record of a formula's value at its cell (an integer 0 for a
// kind a cell cannot hold); null when memory runs out.
CompactTable_CellFormat *valueRecord(const SSheet_Value *v, const CompactTable_Formula *formula) {
  CompactTable_CellFormat *record = nullptr;
  int32_t row = formula->row, column = formula->column;
  switch (v->kind) {
  case SSheet_Kind_Integer:
  case SSheet_Kind_Boolean:
    record = CompactTable_createCellFormat(v->kind == SSheet_Kind_Integer ? CompactTable_Value_Int
                                                                          : CompactTable_Value_Bool,
                                           row, column, nullptr);
    if (record != nullptr) record->value.integer = v->u.integer;
    break;
  case SSheet_Kind_Number:
    record = CompactTable_createCellFormat(CompactTable_Value_Double, row, column, nullptr);
    if (record != nullptr) record->value.number = v->u.number;
    break;
  case SSheet_Kind_String:
    record = CompactTable_createCellFormat(CompactTable_Value_String, row, column,
                                           v->u.string.text != nullptr ? v->u.string.text : (const uint16_t *)u"");
    break;
  default:
    record = CompactTable_createCellFormat(CompactTable_Value_Int, row, column, nullptr);
    break;
  }
  return record;
}

// A reference result as one value: the cell it meets in the edited cell's
// row or column (implicit intersection).
int reduceReference(const SSheet_ParserContext *pc, const SSheet_Rect *r, SSheet_Value *out) {
  const SSheet_CellPos *p = pc->edited;
  memset(out, 0, sizeof *out);
  out->kind = SSheet_Kind_Integer;
  int32_t row = -1, column = -1;
  int oneRow = r->firstRow == r->lastRow, oneColumn = r->firstColumn == r->lastColumn;
  if (p != nullptr) {
    if (p->row >= r->firstRow && p->row <= r->lastRow && p->column >= r->firstColumn && p->column <= r->lastColumn)
      return 0;
    if (!oneRow && !oneColumn) return SSheet_Err_Value;
    if (oneRow && oneColumn) {
      row = r->firstRow, column = r->firstColumn;
    } else if (oneColumn && p->row >= r->firstRow && p->row <= r->lastRow) {
      row = p->row, column = r->firstColumn;
    } else if (oneRow && p->column >= r->firstColumn && p->column <= r->lastColumn) {
      row = r->firstRow, column = p->column;
    } else {
      return SSheet_Err_Value;
    }
  } else {
    if (!oneRow && !oneColumn) return SSheet_Err_Value;
    if (!(oneRow && oneColumn)) return 0;
    row = r->firstRow, column = r->firstColumn;
  }
  CompactTable_CellAddress at = {row, column};
  CompactTable_CellFormat scratch;
  const CompactTable_CellFormat *cell = CompactTable_getCellValue(pc->sheet, &at, &scratch);
  if (cell == nullptr) return 0;
  int err = SSheet_valueFromCellFormat(pc->sheet, cell, out);
  out->flags |= SSheet_Flag_CellRef;
  return err;
}

// Whether a formula that called functions without handler keeps its cell.
int keepsCachedResult(const SSheet_ParserContext *pc) {
  for (int32_t i = 0; i < pc->functionCount; i++) {
    switch (pc->functions[i]) {
    case 1: case 9: case 75: case 77: case 83: case 100: case 101: case 102: case 163: case 164: case 165:
    case 345: case 346: case 347: return 0;
    default: break;
    }
  }
  return 1;
}

} // namespace

int SSheet_storeFormatError(Kelda_Context *context, CompactTable *sheet, int numberFormat, int code,
                            const CompactTable_Formula *formula) {
  if (sheet == nullptr || formula == nullptr) return 16;
  CompactTable_CellFormat *record = errorRecord(code, formula);
  if (record == nullptr) return 1;
  return storeRecord(context, sheet, record, numberFormat, 2, 1);
}

namespace {

// Whether the cell already holds the value the record gives it: the same
// number (an integer and a double alike), truth value, text or error.
bool holdsAlready(CompactTable *sheet, const CompactTable_CellFormat *record) {
  CompactTable_CellAddress at = {record->row, record->column};
  CompactTable_CellFormat scratch;
  const CompactTable_CellFormat *old = CompactTable_getCellValue(sheet, &at, &scratch);
  if (old == nullptr) return false;
  auto number = [](const CompactTable_CellFormat *f, double *out) {
    if (f->type == CompactTable_Value_Int) *out = f->value.integer;
    else if (f->type == CompactTable_Value_Double) *out = f->value.number;
    else return false;
    return true;
  };
  double a = 0, b = 0;
  if (number(old, &a) && number(record, &b)) return a == b;
  if (old->type != record->type) return false;
  switch (record->type) {
  case CompactTable_Value_Bool: return old->value.integer == record->value.integer;
  case CompactTable_Value_Error:
    return old->value.error != nullptr && record->value.error != nullptr &&
           strcmp(old->value.error, record->value.error) == 0;
  case CompactTable_Value_String:
    return old->value.string.text != nullptr && record->value.string.text != nullptr &&
           ustrcmp(old->value.string.text, record->value.string.text) == 0;
  default: return false;
  }
}

// How a recalculation goes: the used extent, the first error met and the
// first failure to store a result, and whether a result the cell already
// holds is left as it is (each kept store may unpack its cell's block).
struct Evaluation {
  Kelda_Context *context;
  CompactTable *sheet;
  const SSheet_CellPos *edited;
  int mode;
  int32_t lastRow, lastColumn;
  int lastError, storeFailure;
  bool keepHeld;
};

// Works the formula out and stores its result at its cell: 0, or 1 when
// memory ran out in the evaluation (the recalculation stops).
int evaluate(Evaluation *e, const CompactTable_Formula *f) {
  Pal_Thread_allowYield(e->context);
  if (f->tokenLength == 0) return 0; // a formula not evaluated here: the cell keeps its value
  SSheet_ParserContext pc;
  SSheet_setupParserContext(&pc, (const uint8_t *)f->bytecode, f->tokenLength,
                            f->totalLength > f->tokenLength ? f->totalLength : f->tokenLength, e->sheet, e->context,
                            e->edited, f);
  pc.extentKnown = 1;
  pc.usedLastRow = e->lastRow;
  pc.usedLastColumn = e->lastColumn;
  SSheet_Value v = {};
  int code = f->tokenLength < 2 ? SSheet_Err_Name : SSheet_formulaParser(&pc, &v);
  if (code == 1) return 1;
  if (code == 0 && pc.unhandledCalls != 0) {
    if (e->mode == 1 && keepsCachedResult(&pc)) {
      SSheet_Value_finalise(&v);
      return 0;
    }
    code = SSheet_Err_Name;
  }
  if (code == 0 && v.kind == SSheet_Kind_Reference) {
    SSheet_Rect r = v.u.ref;
    code = reduceReference(&pc, &r, &v);
    if (code == 1) return 1;
  }
  // The result as a typed value at the cell: an error, or the value.
  int isError = code != 0, storeMode = 2;
  CompactTable_CellFormat *record = nullptr;
  if (isError) {
    if (code != SSheet_Err_Div0) e->lastError = code;
    record = errorRecord(code, f);
  } else {
    if (e->edited != nullptr && e->edited->row == f->row && e->edited->column == f->column) storeMode = 1;
    record = valueRecord(&v, f);
  }
  SSheet_Value_finalise(&v);
  int stored = 1;
  if (record != nullptr && e->keepHeld && holdsAlready(e->sheet, record)) {
    Pal_Mem_free(record);
    stored = 0;
  } else if (record != nullptr) {
    stored = storeRecord(e->context, e->sheet, record, pc.resultFormat, storeMode, isError);
  }
  if (stored != 0 && e->storeFailure == 0) e->storeFailure = stored;
  return 0;
}

/* ---- a whole sheet holding formula runs, worked out run by run ---- */

// The formulas of a sheet holding runs as nodes, the records of its list
// first, then its runs; an edge says one node reads a cell of another.
struct RunOrder {
  Kelda_Context *context;
  const CompactTable *sheet;
  int32_t records, nodes;
  int32_t (*edges)[2]; // reader, read
  int32_t edgeCount, edgeCapacity;
};

const int32_t MaxOrderNodes = 65536, MaxOrderEdges = 1 << 20;

// Calls fn with the rectangle each reference of the node's code reads over
// all its cells, and whether every row the reference reads lies above the
// cell reading it. False when the references cannot be followed so (a
// relative token kind of a shared formula's own code, a read moved past
// the sheet's last row, a token that cannot be read).
template <typename Fn> bool eachRead(const CompactTable_Formula *model, int32_t belowFirst, Fn fn) {
  const uint8_t *tokens = (const uint8_t *)model->bytecode;
  uint32_t length = model->tokenLength;
  if (length < 2 || tokens == nullptr) return true;
  for (uint32_t position = 0; position < length;) {
    uint8_t code = 0;
    if (SSheet_findReference(tokens, length, &position, &code, 0) != 0) return false;
    if (position >= length) break;
    if (code == SSheet_tRefN || code == SSheet_tAreaN) return false;
    uint32_t size = SSheet_tokenSize(tokens + position, length - position);
    if (size == 0 || (code != SSheet_tArea && size < 6)) return false;
    const uint8_t *op = tokens + position + 1;
    position += size;
    // Each end of the reference: its row as the model's cell reads it,
    // whether it moves with the cell, and its column.
    int ends = code == SSheet_tArea ? 2 : 1;
    int64_t top = INT64_MAX, bottom = -1, left = INT64_MAX, right = -1;
    bool above = true;
    for (int k = 0; k < ends; k++) {
      int64_t row = code == SSheet_tArea ? SSheet_read24(op + 3 * k) : SSheet_read24(op);
      uint32_t word = code == SSheet_tArea ? SSheet_read16(op + 6 + 2 * k) : SSheet_read16(op + 3);
      bool moves = code != SSheet_tExp && (word & 0x8000) != 0;
      int64_t last = moves ? row + belowFirst : row;
      if (last > 0xFFFFF) return false;
      if (row < top) top = row;
      if (last > bottom) bottom = last;
      int64_t column = word & 0x3FFF;
      if (column < left) left = column;
      if (column > right) right = column;
      above = above && row < model->row;
    }
    fn(SSheet_Rect{(int32_t)top, (int32_t)left, (int32_t)bottom, (int32_t)right}, above);
  }
  return true;
}

int addEdge(RunOrder *o, int32_t reader, int32_t read) {
  if (o->edgeCount >= MaxOrderEdges) return 2;
  if (o->edgeCount == o->edgeCapacity) {
    int32_t capacity = o->edgeCapacity < 64 ? 64 : o->edgeCapacity * 2;
    auto *grown = (int32_t(*)[2])Pal_Mem_realloc(o->edges, (size_t)capacity * sizeof *o->edges);
    if (grown == nullptr) return 1;
    o->edges = grown;
    o->edgeCapacity = capacity;
  }
  o->edges[o->edgeCount][0] = reader;
  o->edges[o->edgeCount][1] = read;
  o->edgeCount++;
  return 0;
}

const CompactTable_Formula *recordAt(const CompactTable *sheet, int32_t i) {
  void *p = nullptr;
  ArrayListPtr_get(sheet->formulas, i, &p);
  return (const CompactTable_Formula *)p;
}

// The edges from the node: 0, 1 out of memory, 2 when no order of whole
// runs can be had (a run reading its own cells below or beside, a record
// reading itself, too many edges).
int nodeEdges(RunOrder *o, int32_t node) {
  const CompactTable *sheet = o->sheet;
  const CompactTable_FormulaRuns &runs = sheet->formulaRuns;
  const CompactTable_FormulaRun *own = node >= o->records ? &runs.runs[node - o->records] : nullptr;
  const CompactTable_Formula *model = own != nullptr ? own->model : recordAt(sheet, node);
  if (model == nullptr) return 0;
  int err = 0;
  bool followed = eachRead(model, own != nullptr ? own->lastRow - own->firstRow : 0, [&](SSheet_Rect r, bool above) {
    // The records in the rectangle's rows.
    int32_t lo = 0, hi = o->records;
    while (lo < hi) {
      int32_t mid = lo + (hi - lo) / 2;
      if (recordAt(sheet, mid)->row < r.firstRow) lo = mid + 1;
      else hi = mid;
    }
    for (int32_t i = lo; i < o->records && err == 0; i++) {
      const CompactTable_Formula *g = recordAt(sheet, i);
      if (g->row > r.lastRow) break;
      if (g->column < r.firstColumn || g->column > r.lastColumn) continue;
      err = i == node ? 2 : addEdge(o, node, i);
    }
    // The runs of its columns.
    lo = 0, hi = runs.count;
    while (lo < hi) {
      int32_t mid = lo + (hi - lo) / 2;
      if (runs.runs[mid].column < r.firstColumn) lo = mid + 1;
      else hi = mid;
    }
    for (int32_t k = lo; k < runs.count && err == 0 && runs.runs[k].column <= r.lastColumn; k++) {
      const CompactTable_FormulaRun &run = runs.runs[k];
      if (run.firstRow > r.lastRow || run.lastRow < r.firstRow) continue;
      int32_t other = o->records + k;
      // A run reading its own cells above each is worked out top down.
      if (other == node) err = above ? 0 : 2;
      else err = addEdge(o, node, other);
    }
  });
  if (!followed && err == 0) err = 2;
  return err;
}

// The nodes in an order where each comes after those it reads (*order of
// o->nodes entries, the caller's): 0, 1 out of memory, 2 when there is none
// of whole runs (a loop among the nodes).
int orderNodes(RunOrder *o, int32_t **order) {
  *order = nullptr;
  for (int32_t node = 0; node < o->nodes; node++) {
    if ((node & 255) == 0) Pal_Thread_allowYield(o->context);
    int err = nodeEdges(o, node);
    if (err != 0) return err;
  }
  // Each node's readers, by the node read.
  auto *pending = (int32_t *)Pal_Mem_calloc((size_t)o->nodes * 3 + 1, sizeof(int32_t));
  auto *readers = (int32_t *)Pal_Mem_malloc(((size_t)o->edgeCount + 1) * sizeof(int32_t));
  auto *out = (int32_t *)Pal_Mem_malloc((size_t)o->nodes * sizeof(int32_t));
  if (pending == nullptr || readers == nullptr || out == nullptr) {
    Pal_Mem_free(pending);
    Pal_Mem_free(readers);
    Pal_Mem_free(out);
    return 1;
  }
  int32_t *start = pending + o->nodes, *fill = start + o->nodes;
  for (int32_t i = 0; i < o->edgeCount; i++) {
    pending[o->edges[i][0]]++;
    fill[o->edges[i][1]]++;
  }
  for (int32_t n = 0, at = 0; n < o->nodes; n++) {
    start[n] = at;
    at += fill[n];
    fill[n] = start[n];
  }
  for (int32_t i = 0; i < o->edgeCount; i++) readers[fill[o->edges[i][1]]++] = o->edges[i][0];
  int32_t count = 0;
  for (int32_t n = 0; n < o->nodes; n++)
    if (pending[n] == 0) out[count++] = n;
  for (int32_t head = 0; head < count; head++) {
    int32_t n = out[head];
    for (int32_t i = start[n]; i < fill[n]; i++)
      if (--pending[readers[i]] == 0) out[count++] = readers[i];
  }
  Pal_Mem_free(pending);
  Pal_Mem_free(readers);
  if (count < o->nodes) {
    Pal_Mem_free(out);
    return 2;
  }
  *order = out;
  return 0;
}

// A whole recalculation of a sheet holding runs where the runs can be
// ordered as wholes: each record and run after those it reads, each run's
// cells top down, every run cell's formula made in turn from its run. *done
// says whether it was; when not, nothing was worked out. 0, 1 out of
// memory, or the first evaluation error.
int recalcRuns(Evaluation *e, int *done) {
  *done = 0;
  CompactTable *sheet = e->sheet;
  RunOrder o = {};
  o.context = e->context;
  o.sheet = sheet;
  o.records = sheet->formulas != nullptr ? ArrayListPtr_size(sheet->formulas) : 0;
  o.nodes = o.records + sheet->formulaRuns.count;
  if (o.nodes > MaxOrderNodes) return 0;
  int32_t *order = nullptr;
  int err = orderNodes(&o, &order);
  Pal_Mem_free(o.edges);
  if (err == 2) return 0;
  if (err != 0) return err;
  auto *code = (uint8_t *)Pal_Mem_malloc(CompactTable_FormulaRuns_longestCode(&sheet->formulaRuns));
  if (code == nullptr) {
    Pal_Mem_free(order);
    return 1;
  }
  *done = 1;
  // Storing a result cannot change the formulas: the runs stay as they are.
  for (int32_t i = 0; i < o.nodes && err == 0; i++) {
    int32_t n = order[i];
    if (n < o.records) {
      err = evaluate(e, recordAt(sheet, n));
      continue;
    }
    const CompactTable_FormulaRun run = sheet->formulaRuns.runs[n - o.records];
    for (int32_t row = run.firstRow; row <= run.lastRow && err == 0; row++) {
      CompactTable_Formula f;
      CompactTable_FormulaRun_formulaAt(&run, row, &f, code);
      err = evaluate(e, &f);
    }
  }
  Pal_Mem_free(code);
  Pal_Mem_free(order);
  if (err != 0) return err;
  return e->storeFailure != 0 ? e->storeFailure : e->lastError;
}

} // namespace

int SSheet_recalc(Kelda_Context *context, CompactTable *sheet, const SSheet_CellPos *edited, int edit, int mode) {
  if (sheet == nullptr || (sheet->formulas == nullptr && sheet->formulaRuns.count == 0)) return 0;
  Evaluation e = {context, sheet, edited, mode, -1, -1, 0, 0, false};
  SSheet_usedExtent(sheet, &e.lastRow, &e.lastColumn);
  if (!edit && sheet->formulaRuns.count > 0) {
    // A result a run cell already holds stays as it is, so that its packed
    // block is not opened for it.
    e.keepHeld = true;
    int done = 0;
    int err = recalcRuns(&e, &done);
    if (done || err != 0) return err;
    e.keepHeld = false;
  }
  SSheet_DependencyRequest rq = {};
  rq.edited = edited;
  rq.context = context;
  rq.sheet = sheet;
  rq.edit = edit;
  int err = SSheet_buildDependencyList(&rq);
  if (err != 0) return err;
  for (int32_t i = 0; i < rq.count; i++) {
    if (evaluate(&e, rq.list[i]) != 0) {
      SSheet_DependencyRequest_finish(&rq);
      return 1;
    }
  }
  SSheet_DependencyRequest_finish(&rq);
  if (e.storeFailure != 0) return e.storeFailure;
  return e.lastError;
}

namespace {

// A record of the value at the formula's cell, with the cell's own number
// format and XF, as a value read from the file would have.
CompactTable_CellFormat *resultRecord(CompactTable *sheet, const SSheet_Value *v, int code,
                                      const CompactTable_Formula *formula) {
  CompactTable_CellFormat *record = code != 0 ? errorRecord(code, formula) : valueRecord(v, formula);
  if (record == nullptr) return nullptr;
  CompactTable_CellAddress at = {formula->row, formula->column};
  const CompactTable_CellData *cell = CompactTable_getCellAtAddress(sheet, &at, 0);
  const CompactTable_Workbook *wb = sheet->workbook;
  if (cell != nullptr) {
    record->xf = cell->xfIndex;
    if (wb != nullptr && cell->xfIndex < wb->xfCount) record->ifmt = wb->xfs[cell->xfIndex].ifmt;
  } else if (wb != nullptr) {
    record->xf = wb->defaultXf;
  }
  return record;
}

bool nameStart(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_' || ch == '\\'; }
bool namePart(char ch) { return nameStart(ch) || (ch >= '0' && ch <= '9') || ch == '.'; }

// Whether a formula kept as text calls a function the engine does not
// know: a name outside quotes followed by "(" that is none of the
// language's function names nor the default ones. 0 or 1 in *unknown; 1
// out of memory.
int callsUnknownFunction(Kelda_Context *context, const CompactTable_Formula *f, int *unknown) {
  *unknown = 0;
  const SSheet_Language *language = SSheet_getLanguage(context);
  if (f->bytecode == nullptr || f->totalLength < 2) return 0;
  uint32_t n = f->totalLength - 1u;
  char *text = (char *)Pal_Mem_malloc(n + 1);
  if (text == nullptr) return 1;
  memcpy(text, f->bytecode, n);
  text[n] = 0;
  if (!SSheet_formulaToUpper(&text)) {
    Pal_Mem_free(text);
    return 1;
  }
  for (size_t i = 0; text[i] != 0 && !*unknown;) {
    char ch = text[i];
    if (ch == '"' || ch == '\'') {
      for (i++; text[i] != 0 && text[i] != ch; i++) {
      }
      if (text[i] != 0) i++;
      continue;
    }
    if (!nameStart(ch)) {
      i++;
      continue;
    }
    size_t end = i;
    while (namePart(text[end])) end++;
    if (text[end] == '(' && SSheet_isFunction(text + i, SSheet_functionNamesDefaults) < 0 &&
        (language == nullptr || SSheet_isFunction(text + i, language->names) < 0))
      *unknown = 1;
    i = end;
  }
  Pal_Mem_free(text);
  return 0;
}

// Evaluates the formulas (each at a sheet of the list), each after those
// of them it reads; across sheets when several is set.
int evaluateAll(Kelda_Context *context, CompactTable *const *sheets, int32_t sheetCount,
                const SSheet_SheetFormula *formulas, int32_t count, int several) {
  SSheet_DependencyRequest rq = {};
  rq.context = context;
  rq.sheet = sheets[0];
  Builder b = {};
  b.rq = &rq;
  b.count = count;
  b.markCycles = 1;
  if (several) {
    b.sheets = sheets;
    b.sheetCount = sheetCount;
  }
  b.entries = (SSheet_DepEntry *)Pal_Mem_calloc((size_t)count, sizeof(SSheet_DepEntry));
  b.order = (int32_t *)Pal_Mem_calloc((size_t)count, sizeof(int32_t));
  rq.list = (CompactTable_Formula **)Pal_Mem_calloc((size_t)count, sizeof(CompactTable_Formula *));
  int err = b.entries == nullptr || rq.list == nullptr || b.order == nullptr ? 1 : 0;
  for (int32_t i = 0; i < count && err == 0; i++) {
    if (formulas[i].formula == nullptr) err = 16;
    else b.entries[i] = {formulas[i].formula, formulas[i].sheet, 0, 0};
  }
  if (err == 0) {
    Pal_qsort(b.entries, (size_t)count, sizeof(SSheet_DepEntry), compareEntries);
    for (int32_t i = 1; i < count && err == 0; i++)
      if (compareEntries(&b.entries[i - 1], &b.entries[i]) == 0) err = 16;
  }
  if (err == 0) err = walkAll(&b);
  Pal_Mem_free(b.path);
  int32_t storeFailure = 0;
  // Each sheet's used extent, found once as its first formula comes.
  auto *extents = (int32_t *)Pal_Mem_malloc((size_t)sheetCount * 2 * sizeof(int32_t));
  if (extents == nullptr && err == 0) err = 1;
  for (int32_t k = 0; k < sheetCount && err == 0; k++) extents[2 * k] = -2;
  for (int32_t i = 0; i < rq.count && err == 0; i++) {
    Pal_Thread_allowYield(context);
    int32_t entry = b.order[i];
    const CompactTable_Formula *f = b.entries[entry].formula;
    int32_t at = b.entries[entry].sheet;
    CompactTable *sheet = sheets[at];
    if (extents[2 * at] == -2) SSheet_usedExtent(sheet, &extents[2 * at], &extents[2 * at + 1]);
    int32_t lastRow = extents[2 * at], lastColumn = extents[2 * at + 1];
    SSheet_Value v = {};
    int code = 0;
    SSheet_ParserContext pc;
    if (f->tokenLength < 2 || f->bytecode == nullptr) {
      // Kept as text: only a call of an unknown function has a result.
      int unknown = 0;
      if (f->tokenLength == 1 && (err = callsUnknownFunction(context, f, &unknown)) != 0) break;
      if (!unknown) continue;
      code = SSheet_Err_Name;
    } else if (b.entries[entry].flags & SSheet_Dep_Circular) {
      code = SSheet_Err_Circular;
    } else {
      SSheet_setupParserContext(&pc, (const uint8_t *)f->bytecode, f->tokenLength,
                                f->totalLength > f->tokenLength ? f->totalLength : f->tokenLength, sheet, context,
                                nullptr, f);
      pc.extentKnown = 1;
      pc.usedLastRow = lastRow;
      pc.usedLastColumn = lastColumn;
      code = SSheet_formulaParser(&pc, &v);
      if (code == 0 && pc.unhandledCalls != 0) code = SSheet_Err_Name;
      if (code == 0 && v.kind == SSheet_Kind_Reference) {
        SSheet_Rect r = v.u.ref;
        code = reduceReference(&pc, &r, &v);
      }
    }
    if (code == 1) {
      SSheet_Value_finalise(&v);
      err = 1;
      break;
    }
    CompactTable_CellFormat *record = resultRecord(sheet, &v, code, f);
    SSheet_Value_finalise(&v);
    if (record == nullptr) {
      err = 1;
      break;
    }
    int stored = CompactTable_setCellFormat(context, sheet, record, 0, nullptr, 0);
    if (stored == 1) err = 1;
    else if (stored != 0 && storeFailure == 0) storeFailure = stored;
  }
  Pal_Mem_free(extents);
  Pal_Mem_free(b.entries);
  Pal_Mem_free(b.order);
  Pal_Mem_free(rq.list);
  return err != 0 ? err : storeFailure;
}

} // namespace

int SSheet_evaluateFormulas(Kelda_Context *context, CompactTable *sheet, CompactTable_Formula *const *formulas,
                            int32_t count) {
  if (sheet == nullptr || (formulas == nullptr && count > 0)) return 16;
  if (count <= 0) return 0;
  auto *items = (SSheet_SheetFormula *)Pal_Mem_malloc((size_t)count * sizeof(SSheet_SheetFormula));
  if (items == nullptr) return 1;
  for (int32_t i = 0; i < count; i++) items[i] = {0, formulas[i]};
  int err = evaluateAll(context, &sheet, 1, items, count, 0);
  Pal_Mem_free(items);
  return err;
}

int SSheet_evaluateWorkbookFormulas(Kelda_Context *context, CompactTable *const *sheets, int32_t sheetCount,
                                    const SSheet_SheetFormula *formulas, int32_t count) {
  if (sheets == nullptr || sheetCount <= 0 || (formulas == nullptr && count > 0)) return 16;
  for (int32_t i = 0; i < sheetCount; i++)
    if (sheets[i] == nullptr) return 16;
  for (int32_t i = 0; i < count; i++)
    if (formulas[i].sheet < 0 || formulas[i].sheet >= sheetCount) return 16;
  if (count <= 0) return 0;
  return evaluateAll(context, sheets, sheetCount, formulas, count, 1);
}
