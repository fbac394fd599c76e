/*
 * Keeps a sheet's cell formulas in two forms: records in a list ordered by row, then column, and
 * runs, where one model record stands for the same formula moved down consecutive rows of a
 * column. A cell must be in only one form. Work on a single cell first splits its run, a visit
 * with a callback per record expands the runs, and the dependency search and line edits rebuild
 * each run cell's code in a scratch buffer. Row and column edits rewrite reference tokens in place
 * and clear the FromSource flag of changed records and their shared groups.
 */
#include "libraries/excel/formula_list.h"

#include <string.h>

#include "libraries/excel/table_styles.h"
#include "libraries/platform/error.h"
#include "libraries/formula/ssheet_bytecode.h"
#include "libraries/formula/ssheet_utils.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/strings/containers/arraylist.h"

namespace {

// The arguments point at list slots, hence the double indirection. Rows count before columns, so
// (2, 9) comes before (3, 0). lowerBound searches by the same order, so the two have to change
// together.
int compareFormulas(const void *a, const void *b) {
  const CompactTable_Formula *x = *(const CompactTable_Formula *const *)a;
  const CompactTable_Formula *y = *(const CompactTable_Formula *const *)b;
  if (x->row != y->row) return x->row < y->row ? -1 : 1;
  if (x->column != y->column) return x->column < y->column ? -1 : 1;
  return 0;
}

// Lists made in this code get this as their element destructor: a list owns its records, and a
// record taken out of it needs a new owner.
void destroyEntry(void *p) { CompactTable_Formula_destroy((CompactTable_Formula *)p); }

// The index of the first record not before (row, column).
int lowerBound(const ArrayListPtr *list, int32_t row, int32_t column) {
  // Records before low are smaller than the target, those from high on are not. With rows 2, 5 and
  // 9 in one column and target row 6, mid is 1, then 2, and the result is 2. When all records are
  // smaller the result is the list's size, so callers still compare the address found.
  int low = 0, high = ArrayListPtr_size(list);
  while (low < high) {
    int mid = low + (high - low) / 2;
    void *p = nullptr;
    ArrayListPtr_get(list, mid, &p);
    const CompactTable_Formula *f = (const CompactTable_Formula *)p;
    if (f->row < row || (f->row == row && f->column < column))
      low = mid + 1;
    else
      high = mid;
  }
  return low;
}

// Adds delta and wraps the result into 0 to limit, so a relative reference goes round the sheet's
// edge. The % operator keeps the sign of the left side, so a negative remainder gets one more
// round: value 0, delta -1 and limit 0xFFFFF give -1, then 0xFFFFF. The sum is made in 64 bits so
// that it cannot overflow.
uint32_t shift(uint32_t value, int64_t delta, uint32_t limit) {
  int64_t v = ((int64_t)value + delta) % ((int64_t)limit + 1);
  if (v < 0) v += (int64_t)limit + 1;
  return (uint32_t)v;
}

// A column word moved by delta when its column is relative.
uint32_t shiftColumnWord(uint32_t word, int64_t dr, int64_t dc, uint32_t *row) {
  // Bit 0x8000 of the column word marks the row as relative, bit 0x4000 the column, and the low 14
  // bits are the column index. The row itself is stored elsewhere in the token, so it comes by
  // pointer. Word 0xC002 with dr 3 and dc 1 adds 3 to the row and becomes 0xC003; word 0x0002
  // changes nothing.
  if (word & 0x8000) *row = shift(*row, dr, 0xFFFFF);
  if (word & 0x4000) word = (word & 0xC000) | shift(word & 0x3FFF, dc, 0x3FFF);
  return word;
}

} // namespace

// The record is zeroed except for sharedIndex: -1 means that it is in no shared group, while a
// zero would put it in group 0. Null when out of memory.
CompactTable_Formula *CompactTable_Formula_create(void) {
  auto *f = (CompactTable_Formula *)Pal_Mem_calloc(1, sizeof(CompactTable_Formula));
  if (f != nullptr) f->sharedIndex = -1;
  return f;
}

namespace {

// Code kept in the record's own block is freed with it.
void freeCode(CompactTable_Formula *f) {
  // createWithCode places the code right behind the record, at f + 1. That address is not the
  // start of an allocation, so it must not be passed to free.
  if (f->bytecode != (void *)(f + 1)) Pal_Mem_free(f->bytecode);
  f->bytecode = nullptr;
}

} // namespace

// One allocation holds the record and a copy of the code, so the caller keeps its own buffer. Row,
// column and both lengths stay zero until the caller sets them. A null code gives a record without
// bytecode.
CompactTable_Formula *CompactTable_Formula_createWithCode(const void *code, uint32_t size) {
  if (code == nullptr) return CompactTable_Formula_create();
  // One byte is added even for size 0, so that f + 1 still lies inside the block and bytecode is
  // not null.
  auto *f = (CompactTable_Formula *)Pal_Mem_calloc(1, sizeof(CompactTable_Formula) + (size > 0 ? size : 1));
  if (f == nullptr) return nullptr;
  f->sharedIndex = -1;
  f->bytecode = f + 1;
  memcpy(f->bytecode, code, size);
  return f;
}

// Accepts null, which lets failure paths pass on whatever they hold. The range and input blocks
// are allocations of their own; the record goes last, as the other frees read their pointers from
// it.
void CompactTable_Formula_destroy(CompactTable_Formula *f) {
  if (f == nullptr) return;
  freeCode(f);
  Pal_Mem_free(f->range);
  Pal_Mem_free(f->input);
  Pal_Mem_free(f);
}

// input holds two addresses, and a negative row marks one that is not set. The pointer returned
// leads into the record itself: adjustCells moves the input cells through it.
CompactTable_CellAddress *CompactTable_Formula_getInput(const CompactTable_Formula *f, int k) {
  if (f == nullptr || f->input == nullptr || k < 0 || k > 1) return nullptr;
  auto *in = (CompactTable_CellAddress *)f->input + k;
  return in->row >= 0 ? in : nullptr;
}

// An existing list counts as success and is left alone, whatever count says, so callers need not
// check first. A null list pointer gives 16.
int CompactTable_createFormulaList(ArrayListPtr **list, int32_t count) {
  if (list == nullptr) return 16;
  if (*list != nullptr) return 0;
  return ArrayListPtr_create(count > 16 ? count : 16, 64, destroyEntry, list);
}

// Takes over the array and its records whatever the result: on failure both are freed here, and
// the caller must not touch them again. Nothing is sorted, so the records have to come in row,
// column order with no address twice, or lowerBound will miss some. The array must come from
// Pal_Mem, which also frees it.
int CompactTable_adoptFormulaList(ArrayListPtr **list, CompactTable_Formula **formulas, int32_t count,
                                  int32_t capacity) {
  bool bad = list == nullptr || *list != nullptr || count < 0 || capacity < count || (formulas == nullptr && count > 0);
  int err = bad ? 16 : ArrayListPtr_create(0, 64, destroyEntry, list);
  if (err != 0) {
    for (int32_t i = 0; formulas != nullptr && i < count; i++) CompactTable_Formula_destroy(formulas[i]);
    Pal_Mem_free(formulas);
    return err;
  }
  (*list)->storage = (void **)formulas;
  (*list)->count = count;
  (*list)->capacity = formulas != nullptr ? capacity : 0;
  return 0;
}

// Takes the record over: on each error path it is destroyed here, so the caller must not free it
// again. The list is made on first use. Adding in address order costs no search, as a record past
// the last one is simply appended.
int CompactTable_addFormulaToList(ArrayListPtr **list, CompactTable_Formula *formula) {
  if (list == nullptr || formula == nullptr) {
    CompactTable_Formula_destroy(formula);
    return 16;
  }
  if (*list == nullptr) {
    int err = ArrayListPtr_create(16, 64, destroyEntry, list);
    if (err != 0) {
      CompactTable_Formula_destroy(formula);
      return err;
    }
  }
  int n = ArrayListPtr_size(*list);
  if (n > 0) {
    void *p = nullptr;
    ArrayListPtr_get(*list, n - 1, &p);
    const CompactTable_Formula *last = (const CompactTable_Formula *)p;
    // With the last record at (5, 2), a new one at (5, 3) is appended, while (5, 2) and (4, 9)
    // take the sorted insert.
    if (last->row > formula->row || (last->row == formula->row && last->column >= formula->column)) {
      // Out of order, or at the last record's address: a sorted insert,
      // which replaces a record at the same address.
      int err = ArrayListPtr_addSorted(*list, compareFormulas, formula);
      if (err != 0) CompactTable_Formula_destroy(formula);
      return err;
    }
  }
  int err = ArrayListPtr_add(*list, formula);
  if (err != 0) CompactTable_Formula_destroy(formula);
  return err;
}

// The runs are expanded first, so fn gets a record for each formula, and the sheet keeps that form
// afterwards. When the expansion fails, fn is not called at all. A nonzero result of fn ends the
// visit and is returned. The count is taken once before the loop, so fn must not add or remove
// records.
int CompactTable_foreachFormula(CompactTable *table, int (*fn)(CompactTable_Formula *, void *), void *data) {
  if (table == nullptr || fn == nullptr) return 0;
  if (CompactTable_unpackFormulaRuns(table) != 0) return Error_OutOfMemory;
  if (table->formulas == nullptr) return 0;
  int n = ArrayListPtr_size(table->formulas);
  for (int i = 0; i < n; i++) {
    void *p = nullptr;
    ArrayListPtr_get(table->formulas, i, &p);
    if (p == nullptr) continue;
    int r = fn((CompactTable_Formula *)p, data);
    if (r != 0) return r;
  }
  return 0;
}

// Null means no formula at the cell, but also a split that ran out of memory. Although the table
// is const here, the call can insert into the list and divide a run, so run pointers and list
// indexes taken earlier may no longer hold.
CompactTable_Formula *CompactTable_findCellFormula(const CompactTable *table, const CompactTable_CellAddress *a) {
  if (table == nullptr || a == nullptr) return nullptr;
  // A cell of a run is given its record, its run split around it (the
  // formulas the sheet holds stay as they are; only their form changes).
  if (CompactTable_FormulaRuns_giveRecord(const_cast<CompactTable *>(table), a->row, a->column) != 0) return nullptr;
  if (table->formulas == nullptr) return nullptr;
  int at = lowerBound(table->formulas, a->row, a->column);
  if (at >= ArrayListPtr_size(table->formulas)) return nullptr;
  void *p = nullptr;
  ArrayListPtr_get(table->formulas, at, &p);
  auto *f = (CompactTable_Formula *)p;
  return f != nullptr && f->row == a->row && f->column == a->column ? f : nullptr;
}

void CompactTable_cleanupCellFormula(ArrayListPtr **list) { ArrayListPtr_destroy(list); }

// Rewrites the token at *position as if its formula moved from master's cell to dependent's, then
// steps *position past it. Only relative parts move: from row 4 to row 7, dr is 3, so a relative
// row 2 becomes 5 and an absolute row 2 stays. With either record null both distances are 0.
void CompactTable_ChangeFormulaRef(uint8_t *tokens, uint32_t *position, const CompactTable_Formula *master,
                                   const CompactTable_Formula *dependent, uint8_t token) {
  if (tokens == nullptr || position == nullptr) return;
  uint8_t *p = tokens + *position;
  int64_t dr = 0, dc = 0;
  if (master != nullptr && dependent != nullptr) {
    dr = (int64_t)dependent->row - master->row;
    dc = (int64_t)dependent->column - master->column;
  }
  if (token == SSheet_tRef) {
    // A cell reference has its row in the 3 bytes at p + 1 and its column word in the 2 bytes at p
    // + 4.
    uint32_t row = SSheet_read24(p + 1);
    uint32_t word = shiftColumnWord(SSheet_read16(p + 4), dr, dc, &row);
    SSheet_write24(p + 1, row);
    SSheet_write16(p + 4, word);
  } else if (token == SSheet_tArea) {
    // An area has its two rows at p + 1 and p + 4, then the column words at p + 7 and p + 9. Each
    // corner follows its own flags, so an area from an absolute to a relative row grows as the
    // formula moves down. As the corners also wrap separately, the first can end up after the
    // second; dependsOn puts them in order itself.
    uint32_t row1 = SSheet_read24(p + 1), row2 = SSheet_read24(p + 4);
    uint32_t word1 = shiftColumnWord(SSheet_read16(p + 7), dr, dc, &row1);
    uint32_t word2 = shiftColumnWord(SSheet_read16(p + 9), dr, dc, &row2);
    SSheet_write24(p + 1, row1);
    SSheet_write24(p + 4, row2);
    SSheet_write16(p + 7, word1);
    SSheet_write16(p + 9, word2);
  }
  // Codes of 64 and above are outside the size table. The step is at least one byte, as moveTokens
  // would stay on the same token for ever otherwise.
  uint32_t size = token < 64 ? SSheet_tokenSizes[token] : 1;
  *position += size > 0 ? size : 1;
}

// Works in place: to keep the original code, pass a copy, as FormulaRun_formulaAt does. Only the
// row and column of from and to are used, so to may be a record that is still being filled in.
void CompactTable_Formula_moveTokens(uint8_t *tokens, uint32_t length, const CompactTable_Formula *from,
                                     const CompactTable_Formula *to) {
  uint32_t position = 0;
  while (tokens != nullptr && position < length) {
    uint8_t code = 0;
    if (SSheet_findCellRef(tokens, length, &position, &code) != 0 || position >= length) break;
    CompactTable_ChangeFormulaRef(tokens, &position, from, to, code);
  }
}

/* ---- formula runs ---- */

int CompactTable_FormulaRun_accepts(const CompactTable_Formula *f) {
  // A run has one model for all its cells, so a formula with a range or inputs of its own cannot
  // join, nor text (tokenLength 1) or a record without tokens (0). A shared master is refused too:
  // the search for a group's master looks at list records only.
  if (f == nullptr || f->bytecode == nullptr || f->tokenLength < 2 || f->totalLength < f->tokenLength ||
      f->range != nullptr || f->input != nullptr ||
      (f->kind != CompactTable_Formula_Normal && f->kind != CompactTable_Formula_Shared))
    return 0;
  const uint8_t *tokens = (const uint8_t *)f->bytecode;
  for (uint32_t position = 0; position < f->tokenLength;) {
    // A size of 0 means that the token cannot be read. It has to be refused here, as the loop
    // would not move on.
    uint32_t size = SSheet_tokenSize(tokens + position, f->tokenLength - position);
    uint8_t code = SSheet_getTokenCode(tokens[position]);
    // Only references to cells of the sheet move with the cell.
    if (size == 0 || code == SSheet_tExp || code == SSheet_tRefN || code == SSheet_tAreaN ||
        (code >= SSheet_tRef3d && code <= SSheet_tAreaErr3d))
      return 0;
    position += size;
  }
  return 1;
}

// Moves a copy of the model's code to f's row and compares all totalLength bytes, so bytes after
// the tokens must be equal as they stand. If the model in row 4 reads relative row 3, f in row 6
// must read row 5. scratch needs room for the model's totalLength bytes. Whether f's row follows
// on the run is for the caller to check.
int CompactTable_FormulaRun_continues(const CompactTable_Formula *model, const CompactTable_Formula *f, int sameKind,
                                      uint8_t *scratch) {
  if (model == nullptr || f == nullptr || model->tokenLength != f->tokenLength ||
      model->totalLength != f->totalLength || f->column != model->column)
    return 0;
  // The cells of a run take kind, group and flags from the model, so a difference in them would be
  // lost by joining.
  if (sameKind && (model->kind != f->kind || model->sharedIndex != f->sharedIndex || model->flags != f->flags))
    return 0;
  memcpy(scratch, model->bytecode, model->totalLength);
  CompactTable_Formula_moveTokens(scratch, model->tokenLength, model, f);
  return memcmp(scratch, f->bytecode, f->totalLength) == 0;
}

// Fills out with the record that the run's cell in row would have: the model's fields with another
// row and moved code. code must hold the model's totalLength bytes, and out is usable only as long
// as that buffer is.
void CompactTable_FormulaRun_formulaAt(const CompactTable_FormulaRun *run, int32_t row, CompactTable_Formula *out,
                                       uint8_t *code) {
  *out = *run->model;
  // Set before moveTokens, which takes the distance from out's row: with the model in row 10 and
  // row 13 here, relative rows move by 3.
  out->row = row;
  out->bytecode = code;
  memcpy(code, run->model->bytecode, run->model->totalLength);
  CompactTable_Formula_moveTokens(code, out->tokenLength, run->model, out);
}

// Relies on the runs being ordered by column, then first row, without overlap. With runs over rows
// 1 to 4 and 8 to 9 of a column, row 6 ends at the first one, whose last row is 4, so the result
// is null. The pointer leads into the array and holds only until the runs change.
const CompactTable_FormulaRun *CompactTable_findFormulaRun(const CompactTable *t, int32_t row, int32_t column) {
  if (t == nullptr || t->formulaRuns.count == 0) return nullptr;
  const CompactTable_FormulaRun *runs = t->formulaRuns.runs;
  // The last run that starts at or before the cell.
  int32_t lo = 0, hi = t->formulaRuns.count;
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (runs[mid].column < column || (runs[mid].column == column && runs[mid].firstRow <= row)) lo = mid + 1;
    else hi = mid;
  }
  if (lo == 0) return nullptr;
  const CompactTable_FormulaRun *r = &runs[lo - 1];
  return r->column == column && row >= r->firstRow && row <= r->lastRow ? r : nullptr;
}

// Counted in 64 bits, as the runs of many columns together can exceed a 32-bit count. Both ends
// belong to a run, hence the + 1: rows 3 to 5 are 3 cells.
int64_t CompactTable_FormulaRuns_cells(const CompactTable_FormulaRuns *runs) {
  int64_t n = 0;
  for (int32_t i = 0; runs != nullptr && i < runs->count; i++)
    n += (int64_t)runs->runs[i].lastRow - runs->runs[i].firstRow + 1;
  return n;
}

// The size of a scratch buffer that can take the code of any of these runs. It starts at 1 so that
// an allocation of this size is not for zero bytes.
uint32_t CompactTable_FormulaRuns_longestCode(const CompactTable_FormulaRuns *runs) {
  uint32_t longest = 1;
  for (int32_t k = 0; runs != nullptr && k < runs->count; k++)
    if (runs->runs[k].model->totalLength > longest) longest = runs->runs[k].model->totalLength;
  return longest;
}

// Gives the order that findFormulaRun and runIndexOf search by. It differs from the records'
// order, which is by row first, since a run is a stretch of one column.
void CompactTable_FormulaRuns_sort(CompactTable_FormulaRuns *runs) {
  if (runs == nullptr || runs->count < 2) return;
  Pal_qsort(runs->runs, (size_t)runs->count, sizeof(CompactTable_FormulaRun), [](const void *a, const void *b) {
    auto *x = (const CompactTable_FormulaRun *)a;
    auto *y = (const CompactTable_FormulaRun *)b;
    if (x->column != y->column) return x->column < y->column ? -1 : 1;
    return x->firstRow < y->firstRow ? -1 : x->firstRow > y->firstRow ? 1 : 0;
  });
}

// out needs room for as many pointers as CompactTable_FormulaRuns_cells counts. The records come
// out run by run, so the caller still has to sort them by address. On success the caller owns them
// and the runs are emptied; on failure the records made so far are destroyed, the runs stay whole
// and the result is 1.
int CompactTable_FormulaRuns_expand(CompactTable_FormulaRuns *runs, CompactTable_Formula **out) {
  int64_t made = 0;
  for (int32_t i = 0; runs != nullptr && i < runs->count; i++) {
    const CompactTable_FormulaRun *run = &runs->runs[i];
    for (int32_t row = run->firstRow; row <= run->lastRow; row++) {
      CompactTable_Formula *f = CompactTable_Formula_createWithCode(run->model->bytecode, run->model->totalLength);
      if (f == nullptr) {
        while (made > 0) CompactTable_Formula_destroy(out[--made]);
        return 1;
      }
      // formulaAt copies all of the model over f, its bytecode pointer included, and then sets
      // bytecode to the address given here. Being f's own block, it lets freeCode see again that
      // the code lies inside the record.
      CompactTable_FormulaRun_formulaAt(run, row, f, (uint8_t *)f->bytecode);
      out[made++] = f;
    }
  }
  CompactTable_FormulaRuns_destroy(runs);
  return 0;
}

namespace {

// The index of the run holding the cell, or -1.
int32_t runIndexOf(const CompactTable_FormulaRuns *runs, int32_t row, int32_t column) {
  // The same search as in findFormulaRun, but it gives the index, which giveRecord needs to move
  // the runs behind it.
  int32_t lo = 0, hi = runs->count;
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    const CompactTable_FormulaRun &r = runs->runs[mid];
    if (r.column < column || (r.column == column && r.firstRow <= row)) lo = mid + 1;
    else hi = mid;
  }
  if (lo == 0) return -1;
  const CompactTable_FormulaRun &r = runs->runs[lo - 1];
  return r.column == column && row >= r.firstRow && row <= r.lastRow ? lo - 1 : -1;
}

// A record of its own for the run's cell in row, or null.
CompactTable_Formula *makeRunFormula(const CompactTable_FormulaRun *run, int32_t row) {
  CompactTable_Formula *f = CompactTable_Formula_createWithCode(run->model->bytecode, run->model->totalLength);
  if (f != nullptr) CompactTable_FormulaRun_formulaAt(run, row, f, (uint8_t *)f->bytecode);
  return f;
}

} // namespace

// Takes one cell out of its run. For a run over rows 3 to 9 and row 5, rows 3 to 4 keep the model,
// rows 6 to 9 become a run whose model is rebuilt for row 6, and a record for row 5 goes into the
// list. A cell in no run gives 0 and changes nothing, so this can be called for any cell.
int CompactTable_FormulaRuns_giveRecord(CompactTable *t, int32_t row, int32_t column) {
  if (t == nullptr) return 0;
  CompactTable_FormulaRuns *runs = &t->formulaRuns;
  int32_t k = runIndexOf(runs, row, column);
  if (k < 0) return 0;
  // Everything that can fail comes first: room in the list, the cell's
  // record, a model for the rows below it and room for a run more.
  if (CompactTable_reserveCellFormula(t) != 0) return 1;
  // A copy, because growing the array may move it, and because the old bounds are still needed
  // after the entry is overwritten.
  CompactTable_FormulaRun run = runs->runs[k];
  bool below = row < run.lastRow, above = row > run.firstRow;
  // The model is the record of the run's first cell, so it can be handed to that cell as it is.
  // For a later cell a record is built.
  CompactTable_Formula *cell = above ? makeRunFormula(&run, row) : run.model;
  CompactTable_Formula *lower = below ? makeRunFormula(&run, row + 1) : nullptr;
  // Only a cell in the middle adds a run. The room grows by half each time: 8, 12, 18.
  if (above && below && runs->count == runs->capacity) {
    int32_t capacity = runs->capacity < 8 ? 8 : runs->capacity + runs->capacity / 2;
    auto *grown =
        (CompactTable_FormulaRun *)Pal_Mem_realloc(runs->runs, (size_t)capacity * sizeof(CompactTable_FormulaRun));
    if (grown != nullptr) {
      runs->runs = grown;
      runs->capacity = capacity;
    }
  }
  if (cell == nullptr || (below && lower == nullptr) || (above && below && runs->count == runs->capacity)) {
    // When cell is the model, it still belongs to the run, which stays as it was, so only a record
    // built here is freed.
    if (cell != run.model) CompactTable_Formula_destroy(cell);
    CompactTable_Formula_destroy(lower);
    return 1;
  }
  CompactTable_FormulaRun *r = &runs->runs[k];
  if (above && below) {
    // Split in two: the rows above keep the model, those below get theirs.
    memmove(r + 2, r + 1, (size_t)(runs->count - k - 1) * sizeof *r);
    runs->count++;
    r->lastRow = row - 1;
    r[1] = {run.column, row + 1, run.lastRow, lower};
  } else if (above) {
    r->lastRow = row - 1;
  } else if (below) {
    // The first cell's record (the model) leaves the run.
    r->firstRow = row + 1;
    r->model = lower;
  } else {
    // The run had this one cell. Its entry goes, but the model lives on as the cell's record and
    // must not be destroyed.
    memmove(r, r + 1, (size_t)(runs->count - k - 1) * sizeof *r);
    runs->count--;
  }
  // With room reserved the record goes in; no address is in both.
  return CompactTable_addFormulaToList(&t->formulas, cell) != 0 ? 1 : 0;
}

// The models belong to the runs and go with them. The struct is zeroed, so it can be destroyed a
// second time or filled again; its own memory is the caller's.
void CompactTable_FormulaRuns_destroy(CompactTable_FormulaRuns *runs) {
  if (runs == nullptr) return;
  for (int32_t i = 0; i < runs->count; i++) CompactTable_Formula_destroy(runs->runs[i].model);
  Pal_Mem_free(runs->runs);
  memset(runs, 0, sizeof *runs);
}

// Turns all runs into list records. On failure the result is 1 and the formulas stay in the form
// they had, though an empty list may have been made.
int CompactTable_unpackFormulaRuns(CompactTable *t) {
  if (t == nullptr || t->formulaRuns.count == 0) return 0;
  int64_t cells = CompactTable_FormulaRuns_cells(&t->formulaRuns);
  int32_t held = t->formulas != nullptr ? ArrayListPtr_size(t->formulas) : 0;
  // Keeps both the total and the array's size in bytes within 31 bits, as total is an int32_t.
  // With 8-byte pointers that allows 268435455 formulas.
  if (cells + held > 0x7FFFFFFF / (int64_t)sizeof(void *)) return 1;
  int32_t total = (int32_t)(cells + held);
  auto **all = (CompactTable_Formula **)Pal_Mem_malloc((size_t)total * sizeof(CompactTable_Formula *));
  // The first held slots are left free for the list's own pointers. The expansion has to be the
  // last of these steps: once it succeeds the runs are gone, so nothing after it may fail.
  if (all == nullptr || (t->formulas == nullptr && CompactTable_createFormulaList(&t->formulas, 0) != 0) ||
      CompactTable_FormulaRuns_expand(&t->formulaRuns, all + held) != 0) {
    Pal_Mem_free(all);
    return 1;
  }
  // The list's records and the runs' in one array by address (no address
  // is in both), which the list takes over.
  if (held > 0) memcpy(all, t->formulas->storage, (size_t)held * sizeof(CompactTable_Formula *));
  Pal_qsort(all, (size_t)total, sizeof(CompactTable_Formula *), compareFormulas);
  // Only the old pointer array is freed; the records it pointed to are in the new one.
  Pal_Mem_free(t->formulas->storage);
  t->formulas->storage = (void **)all;
  t->formulas->count = total;
  t->formulas->capacity = total;
  return 0;
}

/* ---- list upkeep ---- */

int CompactTable_numCellFormulas(const CompactTable *sheet) {
  if (sheet == nullptr) return 0;
  // Counts both forms without expanding the runs, and stops at 0x7FFFFFFF when the sum does not
  // fit an int.
  int64_t n = (sheet->formulas != nullptr ? ArrayListPtr_size(sheet->formulas) : 0) +
              CompactTable_FormulaRuns_cells(&sheet->formulaRuns);
  return n < 0x7FFFFFFF ? (int)n : 0x7FFFFFFF;
}

// List and runs own different records, so each is freed by its own call. The sheet itself stays.
void CompactTable_destroyFormulaList(CompactTable *sheet) {
  if (sheet == nullptr) return;
  CompactTable_cleanupCellFormula(&sheet->formulas);
  CompactTable_FormulaRuns_destroy(&sheet->formulaRuns);
}

namespace {

CompactTable_Formula *formulaAt(const ArrayListPtr *list, int index) {
  void *p = nullptr;
  ArrayListPtr_get(list, index, &p);
  return (CompactTable_Formula *)p;
}

// Removes (and frees) the record at index, closing the gap.
void removeAt(ArrayListPtr *list, int index) {
  ArrayListPtr *gone = nullptr;
  // On success the record has moved into the list gone, and destroying that list frees it.
  if (ArrayListPtr_splice(list, index, index, nullptr, &gone) == 0) {
    ArrayListPtr_destroy(&gone);
    return;
  }
  // Without room for the hand-over list: destroy in place.
  CompactTable_Formula *f = formulaAt(list, index);
  // The count - index - 1 pointers behind the record move down one slot. f was read before this,
  // as its slot is overwritten here.
  memmove(&list->storage[index], &list->storage[index + 1], (size_t)(list->count - index - 1) * sizeof(void *));
  list->count--;
  CompactTable_Formula_destroy(f);
}

// The group's remaining records elect a new master: the topmost of the
// leftmost column. The records the source file kept for the group point to the
// old master: none of them may be copied any more, nor those of its runs.
void electMaster(CompactTable *sheet, int32_t group) {
  ArrayListPtr *list = sheet->formulas;
  CompactTable_Formula *best = nullptr;
  for (int i = 0; i < ArrayListPtr_size(list); i++) {
    CompactTable_Formula *f = formulaAt(list, i);
    if (f == nullptr || f->sharedIndex != group) continue;
    f->flags = (uint8_t)(f->flags & ~CompactTable_Formula_FromSource);
    // The list is in address order: a later record is lower.
    if (best == nullptr || f->column < best->column) best = f;
  }
  // The models lose the flag too, but none of them is made master. If the new master's cell is in
  // a run, it must have been given a record before this, as prepareCellFormula does.
  for (int32_t i = 0; i < sheet->formulaRuns.count; i++) {
    CompactTable_Formula *model = sheet->formulaRuns.runs[i].model;
    if (model->sharedIndex == group) model->flags = (uint8_t)(model->flags & ~CompactTable_Formula_FromSource);
  }
  if (best != nullptr) best->kind = CompactTable_Formula_SharedMaster;
}

// The topmost cell of the leftmost column of the group among the cells
// excluded does not name (excluded: a cell, or a row or column), in a run
// (1) or a record (0); -1 when it has none.
template <typename Excluded>
int groupHeadOff(const CompactTable *sheet, int32_t group, Excluded excluded, int32_t *headRow, int32_t *headColumn) {
  int where = -1;
  // The leftmost column wins, then the topmost row, which is also electMaster's choice. If the two
  // differed, the cell given a record in advance would not be the one elected.
  auto take = [&](int32_t r, int32_t c, int inRun) {
    if (where < 0 || c < *headColumn || (c == *headColumn && r < *headRow)) {
      *headRow = r, *headColumn = c;
      where = inRun;
    }
  };
  for (int i = 0; sheet->formulas != nullptr && i < ArrayListPtr_size(sheet->formulas); i++) {
    const CompactTable_Formula *f = formulaAt(sheet->formulas, i);
    if (f == nullptr || f->sharedIndex != group || excluded(f->row, f->column)) continue;
    take(f->row, f->column, 0);
  }
  for (int32_t i = 0; i < sheet->formulaRuns.count; i++) {
    const CompactTable_FormulaRun &r = sheet->formulaRuns.runs[i];
    if (r.model->sharedIndex != group) continue;
    // An exclusion takes a cell or a line: past it the next row is free.
    int32_t row = r.firstRow;
    // For a run over rows 4 to 8 with row 4 excluded, row 5 stands for the run. When the run's
    // whole column is excluded, row 5 is excluded as well, and the second test passes the run
    // over.
    if (excluded(row, r.column)) row++;
    if (row <= r.lastRow && !excluded(row, r.column)) take(row, r.column, 1);
  }
  return where;
}

int groupHead(const CompactTable *sheet, int32_t group, int32_t row, int32_t column, int32_t *headRow,
              int32_t *headColumn) {
  return groupHeadOff(
      sheet, group, [&](int32_t r, int32_t c) { return r == row && c == column; }, headRow, headColumn);
}

} // namespace

// Does in advance what removing or replacing the cell's formula may need memory for. The cell gets
// its own record, and if it is the master of a shared group whose next master lies in a run, that
// cell gets one too. After a result of 1 the sheet still holds the same formulas, though a run may
// already be split.
int CompactTable_prepareCellFormula(CompactTable *sheet, int32_t row, int32_t column) {
  if (sheet == nullptr) return 0;
  if (CompactTable_FormulaRuns_giveRecord(sheet, row, column) != 0) return 1;
  if (sheet->formulas == nullptr || sheet->formulaRuns.count == 0) return 0;
  int at = lowerBound(sheet->formulas, row, column);
  const CompactTable_Formula *f = formulaAt(sheet->formulas, at);
  if (f == nullptr || f->row != row || f->column != column || f->kind != CompactTable_Formula_SharedMaster) return 0;
  // The cell that takes the master's role over needs a record of its own.
  int32_t headRow = 0, headColumn = 0;
  // 1 means that the next master is in a run. With 0 it already has a record, and with -1 the
  // group has no other member, so nothing is to be made.
  if (groupHead(sheet, f->sharedIndex, row, column, &headRow, &headColumn) == 1)
    return CompactTable_FormulaRuns_giveRecord(sheet, headRow, headColumn);
  return 0;
}

// The same preparation for a whole row (rows nonzero) or column. Each run that crosses the row is
// split there, while runs in the column are left as they are. Then, for each shared master on the
// line, the next master off the line gets a record. 1 when memory runs out.
int CompactTable_FormulaRuns_prepareLine(CompactTable *sheet, int rows, int32_t line) {
  if (sheet == nullptr || line < 0) return 0;
  CompactTable_FormulaRuns *runs = &sheet->formulaRuns;
  // The run cells of a row, one a column; a split leaves neither part on
  // the row, so the run now at k is looked at again.
  for (int32_t k = 0; rows && k < runs->count;) {
    const CompactTable_FormulaRun &r = runs->runs[k];
    if (r.firstRow > line || r.lastRow < line) {
      k++;
      continue;
    }
    if (CompactTable_FormulaRuns_giveRecord(sheet, line, r.column) != 0) return 1;
  }
  // Without runs, whatever cell takes over as master already has a record.
  if (runs->count == 0) return 0;
  auto onLine = [&](int32_t r, int32_t c) { return (rows ? r : c) == line; };
  for (int i = 0; sheet->formulas != nullptr && i < ArrayListPtr_size(sheet->formulas); i++) {
    const CompactTable_Formula *f = formulaAt(sheet->formulas, i);
    if (f == nullptr || f->kind != CompactTable_Formula_SharedMaster || !onLine(f->row, f->column)) continue;
    int32_t headRow = 0, headColumn = 0;
    // giveRecord inserts into the list that i is walking. An insert ahead of i makes the loop meet
    // the same master again, but its next master is then a record, so the result is 0 and nothing
    // is done twice.
    if (groupHeadOff(sheet, f->sharedIndex, onLine, &headRow, &headColumn) == 1 &&
        CompactTable_FormulaRuns_giveRecord(sheet, headRow, headColumn) != 0)
      return 1;
  }
  return 0;
}

// Closes the gaps in place and keeps the order. kept is at most i, so no entry is overwritten
// before it has been read.
void CompactTable_FormulaRuns_dropColumn(CompactTable_FormulaRuns *runs, int32_t column) {
  int32_t kept = 0;
  for (int32_t i = 0; runs != nullptr && i < runs->count; i++) {
    if (runs->runs[i].column == column)
      CompactTable_Formula_destroy(runs->runs[i].model);
    else
      runs->runs[kept++] = runs->runs[i];
  }
  if (runs != nullptr) runs->count = kept;
}

// Having no formula at the cell is a success with *removed 0. *group gets the shared group's index
// only when the removed record was its master, and -1 otherwise. 1 means that memory ran out and
// the formula is still there.
int CompactTable_removeCellFormula(CompactTable *sheet, int32_t row, int32_t column, int32_t *group, int *removed) {
  if (group != nullptr) *group = -1;
  if (removed != nullptr) *removed = 0;
  if (sheet == nullptr) return 0;
  if (CompactTable_prepareCellFormula(sheet, row, column) != 0) return 1;
  if (sheet->formulas == nullptr) return 0;
  int at = lowerBound(sheet->formulas, row, column);
  CompactTable_Formula *f = formulaAt(sheet->formulas, at);
  if (f == nullptr || f->row != row || f->column != column) return 0;
  // Read now, as removeAt frees f.
  int32_t shared = f->kind == CompactTable_Formula_SharedMaster ? f->sharedIndex : -1;
  removeAt(sheet->formulas, at);
  // The election follows the removal, so that the old master cannot be chosen again.
  if (shared >= 0) electMaster(sheet, shared);
  if (group != nullptr) *group = shared;
  if (removed != nullptr) *removed = 1;
  return 0;
}

// Takes the record over in each case, so the caller must not use it after a failure. The cell's
// old formula, if any, is removed first. *changed is set by a removal as well as by an insert, so
// clearing a cell that had no formula leaves it 0.
int CompactTable_setCellFormula(CompactTable *sheet, CompactTable_Formula *record, int *changed) {
  if (changed != nullptr) *changed = 0;
  if (sheet == nullptr || record == nullptr) {
    CompactTable_Formula_destroy(record);
    return 16;
  }
  // Room for the record before the old one goes: a failure changes nothing
  // (a run split for the cell holds the same formulas).
  if (CompactTable_prepareCellFormula(sheet, record->row, record->column) != 0 ||
      CompactTable_reserveCellFormula(sheet) != 0) {
    CompactTable_Formula_destroy(record);
    return 1;
  }
  int32_t group = -1;
  int removed = 0;
  CompactTable_removeCellFormula(sheet, record->row, record->column, &group, &removed); // prepared: cannot fail
  if (removed && changed != nullptr) *changed = 1;
  if (group >= 0) record->sharedIndex = group;
  // A record without code asks for an empty cell. If the old formula was no group's master, its
  // removal was all there was to do.
  if (record->bytecode == nullptr && group < 0) {
    CompactTable_Formula_destroy(record);
    return 0;
  }
  int err = CompactTable_addFormulaToList(&sheet->formulas, record);
  if (err == 0 && changed != nullptr) *changed = 1;
  return err;
}

// Makes the list if needed and ensures room for one more record. Callers do this before they take
// anything away, so that the insert that follows does not have to allocate.
int CompactTable_reserveCellFormula(CompactTable *sheet) {
  if (sheet == nullptr) return 16;
  if (sheet->formulas == nullptr && CompactTable_createFormulaList(&sheet->formulas, 0) != 0) return 1;
  return ArrayListPtr_reserve(sheet->formulas, 1) != 0 ? 1 : 0;
}

/* ---- references and their adjustment ---- */

namespace {

bool isDeletion(int32_t delta) { return delta < 0; }

// Where the reference tokens of a record are: its own code (a member
// without tokens uses the code of the record it points to); null for a
// formula kept as text or without tokens.
uint8_t *tokenCode(CompactTable_Formula *f, uint32_t *length) {
  *length = 0;
  if (f == nullptr || f->bytecode == nullptr) return nullptr;
  // tokenLength tells what bytecode points to: 1 means text, 0 another record, 2 or more that many
  // bytes of tokens. Reading bytecode as tokens without these tests would take text or a record's
  // fields for tokens.
  if (f->tokenLength == 1) return nullptr;
  if (f->tokenLength == 0) {
    auto *owner = (CompactTable_Formula *)f->bytecode;
    if (owner == nullptr || owner->tokenLength <= 1 || owner->bytecode == nullptr) return nullptr;
    *length = owner->tokenLength;
    return (uint8_t *)owner->bytecode;
  }
  *length = f->tokenLength;
  return (uint8_t *)f->bytecode;
}

// The token byte made invalid, its class kept.
uint8_t invalidToken(uint8_t tokenByte, uint8_t base) {
  uint8_t err = base == SSheet_tArea ? SSheet_tAreaErr : SSheet_tRefErr;
  return (uint8_t)((tokenByte & 0x60) | (err & 0x1F));
}

// One line of an edit: the index the references start moving at (the
// deleted line for a deletion), the delta and the last index.
struct LineEdit {
  int32_t q;
  int32_t d;
  int64_t last;
};

// A single index; false when the reference becomes invalid.
bool moveIndex(int64_t *index, const LineEdit &e) {
  // Deleting rows 5 to 7 is q 5 and d -3: row 4 stays, rows 5 to 7 are below 5 + 3 = 8 and become
  // invalid, and row 8 becomes 5. An insertion that pushes the index past last makes it invalid
  // too. After false the value of *index is not to be used.
  if (e.d == 0 || *index < e.q) return true;
  if (isDeletion(e.d) && *index < (int64_t)e.q - e.d) return false; // in the deleted span
  *index += e.d;
  return *index >= 0 && *index <= e.last;
}

// The first and last index of an area; false when it becomes invalid.
bool moveArea(int64_t *first, int64_t *last, const LineEdit &e) {
  if (e.d == 0) return true;
  // An area from 0 to the last index stands for all rows or all columns and stays that way through
  // any edit.
  if (*first == 0 && *last == e.last) return true; // the whole line
  int64_t f = *first, l = *last;
  // With 2 rows inserted at 5 (q 5, d 2), rows 3 to 8 become 3 to 10, as only the end moves, while
  // rows 6 to 8 move as a whole to 8 to 10.
  if (f >= e.q && !(isDeletion(e.d) && f == e.q)) f += e.d;
  if (l >= e.q && l < e.last) l += e.d;
  if (f < 0) f = 0;
  // An insertion that pushes only the end off the sheet cuts the area at the last line. If the
  // start goes past it as well, the area is invalid.
  if (l > e.last && f <= e.last) l = e.last;
  if (f > e.last || l > e.last) return false;
  if (isDeletion(e.d) && *last >= e.q && l < f) return false; // wholly in the deleted lines
  *first = f;
  *last = l;
  return true;
}

// Rewrites the reference or area token at p for a row edit and a column
// edit; true when any byte changed.
bool adjustToken(uint8_t *p, uint8_t base, const LineEdit &rows, const LineEdit &columns) {
  bool ok = true;
  if (base == SSheet_tRef) {
    int64_t row = SSheet_read24(p + 1);
    uint32_t word = SSheet_read16(p + 4);
    // The two flag bits are split off and later written back unchanged. When lines move, absolute
    // and relative references both follow their cells, unlike in ChangeFormulaRef and moveFormula,
    // where only the relative ones move.
    int64_t column = word & 0x3FFF;
    // Both indexes are worked out in locals and written only when both are valid, so a token is
    // not left half moved.
    ok = moveIndex(&row, rows) && moveIndex(&column, columns);
    if (ok) {
      // Unchanged has to be told apart: for a true result adjustCells clears the record's
      // FromSource flag and that of its whole shared group.
      if (row == SSheet_read24(p + 1) && column == (word & 0x3FFF)) return false;
      SSheet_write24(p + 1, (uint32_t)row);
      SSheet_write16(p + 4, (word & 0xC000) | (uint32_t)column);
      return true;
    }
  } else {
    int64_t r1 = SSheet_read24(p + 1), r2 = SSheet_read24(p + 4);
    uint32_t w1 = SSheet_read16(p + 7), w2 = SSheet_read16(p + 9);
    int64_t c1 = w1 & 0x3FFF, c2 = w2 & 0x3FFF;
    ok = moveArea(&r1, &r2, rows) && moveArea(&c1, &c2, columns);
    if (ok) {
      if (r1 == SSheet_read24(p + 1) && r2 == SSheet_read24(p + 4) && c1 == (w1 & 0x3FFF) && c2 == (w2 & 0x3FFF))
        return false;
      SSheet_write24(p + 1, (uint32_t)r1);
      SSheet_write24(p + 4, (uint32_t)r2);
      SSheet_write16(p + 7, (w1 & 0xC000) | (uint32_t)c1);
      SSheet_write16(p + 9, (w2 & 0xC000) | (uint32_t)c2);
      return true;
    }
  }
  // The indexes of a reference made invalid mean nothing any more: they
  // are cleared, so that alike cells stay alike.
  p[0] = invalidToken(p[0], base);
  // After the token byte a cell reference has 5 bytes, 3 for the row and 2 for the column word; an
  // area has twice that.
  memset(p + 1, 0, base == SSheet_tRef ? 5 : 10);
  return true;
}

// Visits every cell reference and area of the token code; fn gets the
// token's position and base token and says whether it changed anything.
// Stops at a token that cannot be read or would reach past the end.
template <typename Fn> bool eachReference(uint8_t *tokens, uint32_t length, Kelda_Context *ctx, Fn fn) {
  bool changed = false;
  uint32_t position = 0;
  while (position < length) {
    // A null ctx means no yielding during the walk.
    if (ctx != nullptr) Pal_Thread_allowYield(ctx);
    uint8_t code = SSheet_getTokenCode(tokens[position]);
    // Taken before fn runs, as fn may exchange the token byte. fn has to keep the token's length,
    // since the tokens behind it are not moved.
    uint32_t size = SSheet_tokenSize(tokens + position, length - position);
    if (size == 0) break;
    // The call stands before the ||, so it runs for each reference; the other way round, rewriting
    // would stop after the first change.
    if (code == SSheet_tRef || code == SSheet_tArea) changed = fn(tokens + position, code) || changed;
    position += size;
  }
  return changed;
}

/* Text kept because it did not compile: references found in it are
   rewritten in place of the tokens. */

bool isNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '$';
}

// One index of a reference in the text form: moved, or made invalid
// (beyond the sheet's largest index) in a deleted line.
int32_t textIndex(int32_t index, int32_t b, int32_t a, int32_t invalid) {
  // b is the first line affected and a the signed number of lines: with b 5 and a -3, index 4
  // stays, 5 to 7 give invalid and 8 gives 5.
  if (index < b) return index;
  if (a < 0 && index < b - a) return invalid;
  return index + a;
}

// A start in the deleted lines moves to b, where the first line behind them ends up: with b 5 and
// a -3, rows 6 to 10 become 5 to 7. If both ends are deleted, both become invalid. An insertion
// cuts the end at largest.
void textRange(int32_t *first, int32_t *last, int32_t b, int32_t a, int32_t invalid, int32_t largest) {
  int32_t f = *first, l = *last;
  bool firstGone = a < 0 && f >= b && f < b - a;
  bool lastGone = a < 0 && l >= b && l < b - a;
  if (firstGone) f = lastGone ? invalid : b;
  else if (f >= b) f += a;
  if (f != invalid && l >= b) {
    l += a;
    if (a > 0 && l > largest) l = largest;
  }
  if (f == invalid) l = invalid;
  *first = f;
  *last = l;
}

// A new text (engine allocation) with the row (rows set) or column
// references after position b moved by a; null when memory runs out.
char *rewriteText(const char *text, bool rows, int32_t b, int32_t a) {
  size_t n = strlen(text);
  // Each reference of k characters grows to at most MaxRangeRef.
  size_t capacity = n * (SSheet_Utils_MaxRangeRef / 2 + 1) + 1;
  auto *out = (char *)Pal_Mem_malloc(capacity);
  if (out == nullptr) return nullptr;
  size_t o = 0;
  char quote = 0;
  for (size_t i = 0; i < n;) {
    char c = text[i];
    // Strings and quoted sheet names are copied unchanged. A doubled quote inside one closes it
    // and opens it again at once, so it needs no case of its own.
    if (quote != 0) {
      if (c == quote) quote = 0;
      out[o++] = text[i++];
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      out[o++] = text[i++];
      continue;
    }
    // A reference can begin only where a name can, not in the middle of one. Directly after an
    // exclamation mark it belongs to the sheet named before it, so in Other!B3 the B3 is copied as
    // it stands.
    bool start = (i == 0 || (!isNameChar(text[i - 1]) && text[i - 1] != '!'));
    SSheet_CellRange range;
    const char *end = nullptr;
    // The match must also end the name: LOG10( starts like a cell reference, but the bracket makes
    // it a function, and A1_x is a longer name. What is copied instead is at least one character,
    // so the loop moves on at operators too.
    if (!start || !isNameChar(c) || !SSheet_Utils_resolveRef(text + i, &range, &end) || isNameChar(*end) ||
        *end == '(') {
      // Not a reference: copy through the end of the name.
      do
        out[o++] = text[i++];
      while (i < n && isNameChar(text[i]) && isNameChar(text[i - 1]));
      continue;
    }
    // A row edit does not touch whole columns such as B:D, and a column edit does not touch whole
    // rows such as 2:4.
    bool touched = rows ? range.kind != SSheet_CellRange_Columns : range.kind != SSheet_CellRange_Rows;
    if (touched) {
      int32_t invalid = rows ? 0x100000 : 0x4000, largest = rows ? 0xFFFFF : 0x3FFF;
      int32_t *first = rows ? &range.firstRow : &range.firstColumn;
      int32_t *last = rows ? &range.lastRow : &range.lastColumn;
      if (range.kind == SSheet_CellRange_Cell)
        *first = *last = textIndex(*first, b, a, invalid);
      else
        textRange(first, last, b, a, invalid, largest);
    }
    char buffer[SSheet_Utils_MaxRangeRef];
    int k = SSheet_Utils_getCompleteRefString(&range, buffer);
    memcpy(out + o, buffer, (size_t)k);
    o += (size_t)k;
    i = (size_t)(end - text);
  }
  out[o] = '\0';
  return out;
}

// Rewrites the record's text for the edit; 1 out of memory.
int adjustText(CompactTable_Formula *f, int32_t rowPosition, int32_t rowDelta, int32_t columnPosition,
               int32_t columnDelta, bool *changed) {
  const char *text = (const char *)f->bytecode;
  // totalLength counts the closing zero byte. Text without one is left alone, as strlen and strcmp
  // would read past its end.
  if (text == nullptr || f->totalLength == 0 || text[f->totalLength - 1] != '\0') return 0;
  for (int pass = 0; pass < 2; pass++) {
    bool rows = pass == 0;
    int32_t delta = rows ? rowDelta : columnDelta;
    if (delta == 0) continue;
    // The text form counts from the edited line: an insertion at b, a
    // deletion of the lines from b.
    int32_t position = rows ? rowPosition : columnPosition;
    // For a deletion, position is the first line behind the deleted ones: position 8 and delta -3
    // give b 5.
    int32_t b = delta < 0 ? position + delta : position;
    // Reads the record's text anew, so the column pass works on what the row pass wrote.
    char *next = rewriteText((const char *)f->bytecode, rows, b, delta);
    if (next == nullptr) return 1;
    size_t length = strlen(next) + 1;
    // totalLength has 16 bits. A text that would need more than 0xFFFF bytes with its zero is
    // dropped and the old one kept, which is not reported as an error.
    if (length > 0xFFFF) {
      Pal_Mem_free(next);
      continue;
    }
    if (strcmp(next, (const char *)f->bytecode) != 0) *changed = true;
    // The old text is needed up to the comparison above. The new one is a block of its own, so a
    // later freeCode will free it.
    freeCode(f);
    f->bytecode = next;
    f->totalLength = (uint16_t)length;
  }
  return 0;
}

} // namespace

// Moves one record by delta rows or columns together with its relative references; absolute ones
// stay. A reference that leaves the sheet becomes an error token and does not wrap as in
// ChangeFormulaRef: relative row 2 moved by -3 is lost. If the cell itself would leave the sheet,
// the result is 8 and nothing has changed. The record keeps its place in its list, so the list's
// order is the caller's concern.
int CompactTable_moveFormula(CompactTable_Formula *f, int32_t lastRow, int32_t lastColumn, int rows, int32_t delta) {
  if (f == nullptr) return 16;
  int64_t own = (int64_t)(rows ? f->row : f->column) + delta;
  if (own < 0 || own > (rows ? lastRow : lastColumn)) return 8;
  (rows ? f->row : f->column) = (int32_t)own;
  uint32_t length = 0;
  uint8_t *tokens = tokenCode(f, &length);
  if (tokens == nullptr || delta == 0) return 0;
  int64_t limit = rows ? lastRow : lastColumn;
  // Only the relative parts move, whatever their index.
  auto shiftPart = [&](int64_t *index) {
    *index += delta;
    return *index >= 0 && *index <= limit;
  };
  eachReference(tokens, length, nullptr, [&](uint8_t *p, uint8_t base) {
    bool ok = true;
    int words = base == SSheet_tRef ? 1 : 2;
    int64_t line[2] = {};
    uint32_t word[2] = {};
    for (int k = 0; k < words; k++) {
      // Corner k of an area has its row at 1 + 3k and its column word at 7 + 2k, that is at 1 and
      // 7, then at 4 and 9.
      uint32_t rowAt = base == SSheet_tRef ? 1 : 1 + 3 * k, wordAt = base == SSheet_tRef ? 4 : 7 + 2 * k;
      word[k] = SSheet_read16(p + wordAt);
      line[k] = rows ? (int64_t)SSheet_read24(p + rowAt) : (int64_t)(word[k] & 0x3FFF);
      bool relative = (word[k] & (rows ? 0x8000 : 0x4000)) != 0;
      if (relative) ok = shiftPart(&line[k]) && ok;
    }
    // The corners are written back only when all of them are still on the sheet; otherwise the
    // token byte alone changes.
    if (!ok) {
      p[0] = invalidToken(p[0], base);
      return true;
    }
    for (int k = 0; k < words; k++) {
      uint32_t rowAt = base == SSheet_tRef ? 1 : 1 + 3 * k, wordAt = base == SSheet_tRef ? 4 : 7 + 2 * k;
      if (rows)
        SSheet_write24(p + rowAt, (uint32_t)line[k]);
      else
        SSheet_write16(p + wordAt, (word[k] & 0xC000) | (uint32_t)line[k]);
    }
    return true;
  });
  f->flags = (uint8_t)(f->flags & ~CompactTable_Formula_FromSource);
  return 0;
}

namespace {

// The block of cells whose readers are searched for, both ends included.
struct Dependents {
  int32_t firstRow, firstColumn, lastRow, lastColumn;
};

bool insideCell(const Dependents &r, int64_t row, int64_t column) {
  return row >= r.firstRow && row <= r.lastRow && column >= r.firstColumn && column <= r.lastColumn;
}

// Tells whether the formula reads a cell of r. A data table is judged by its two input cells
// alone, and other formulas by their references within the sheet; those to other sheets are the
// business of CompactTable_findOtherSheetDependencies.
bool dependsOn(CompactTable_Formula *f, const Dependents &r) {
  if (f->kind == CompactTable_Formula_DataTable) {
    for (int k = 0; k < 2; k++) {
      const CompactTable_CellAddress *in = CompactTable_Formula_getInput(f, k);
      if (in != nullptr && insideCell(r, in->row, in->column)) return true;
    }
    return false;
  }
  // Text is not searched for references. It counts as depending on any range, so it may be
  // reported too often but is not missed.
  if (f->tokenLength == 1) return f->bytecode != nullptr;
  uint32_t length = 0;
  uint8_t *tokens = tokenCode(f, &length);
  if (tokens == nullptr) return false;
  bool found = false;
  eachReference(tokens, length, nullptr, [&](uint8_t *p, uint8_t base) {
    if (base == SSheet_tRef) {
      found = found || insideCell(r, SSheet_read24(p + 1), SSheet_read16(p + 4) & 0x3FFF);
    } else {
      int64_t r1 = SSheet_read24(p + 1), r2 = SSheet_read24(p + 4);
      int64_t c1 = SSheet_read16(p + 7) & 0x3FFF, c2 = SSheet_read16(p + 9) & 0x3FFF;
      int64_t top = r1 < r2 ? r1 : r2, bottom = r1 < r2 ? r2 : r1;
      int64_t left = c1 < c2 ? c1 : c2, right = c1 < c2 ? c2 : c1;
      // Two blocks overlap when each begins no later than the other ends, in rows and in columns:
      // rows 2 to 6 and rows 6 to 9 share row 6.
      found = found || (top <= r.lastRow && bottom >= r.firstRow && left <= r.lastColumn && right >= r.firstColumn);
    }
    return false;
  });
  return found;
}

// Visits the references to other sheets of the token code that name the
// table; fn gets the token's position and base token (tRef3d or tArea3d).
template <typename Fn>
bool eachReferenceTo(CompactTable_Workbook *wb, const CompactTable *table, uint8_t *tokens, uint32_t length, Fn fn) {
  bool changed = false;
  uint32_t position = 0;
  while (position < length) {
    uint8_t code = SSheet_getTokenCode(tokens[position]);
    uint32_t size = SSheet_tokenSize(tokens + position, length - position);
    if (size == 0) break;
    // The sheet field is the 2 bytes after the token byte, so rows and columns lie 2 bytes further
    // on than in a token without it. Sheets are compared by the table the field leads to, not by
    // number.
    if ((code == SSheet_tRef3d || code == SSheet_tArea3d) &&
        CompactTable_Workbook_referencedTable(wb, SSheet_read16(tokens + position + 1)) == table)
      changed = fn(tokens + position, code) || changed;
    position += size;
  }
  return changed;
}

// The worksheet tables of the workbook, each in turn.
template <typename Fn> int eachTable(CompactTable_Workbook *wb, Fn fn) {
  for (CompactTable_Worksheet *w = wb != nullptr ? wb->sheets : nullptr; w != nullptr; w = w->next) {
    // Sheets of other kinds and sheets without content are passed over. The first nonzero result
    // of fn ends the walk and is returned.
    if (w->kind != CompactTable_SheetKind_Worksheet || w->content == nullptr) continue;
    int err = fn((CompactTable *)w->content);
    if (err != 0) return err;
  }
  return 0;
}

} // namespace

// Finds formulas in the workbook's worksheets that name this sheet in a reference overlapping the
// range. The lists alone are searched, because CompactTable_FormulaRun_accepts keeps such
// references out of runs. A formula is reported once, however many of its references match, and a
// nonzero callback result ends the search.
int CompactTable_findOtherSheetDependencies(CompactTable *sheet, int32_t firstRow, int32_t firstColumn,
                                            int32_t lastRow, int32_t lastColumn,
                                            int (*callback)(void *data, CompactTable *table,
                                                            const CompactTable_Formula *formula),
                                            void *data) {
  if (sheet == nullptr || callback == nullptr || sheet->workbook == nullptr) return 0;
  CompactTable_Workbook *wb = sheet->workbook;
  return eachTable(wb, [&](CompactTable *t) {
    for (int i = 0; t->formulas != nullptr && i < ArrayListPtr_size(t->formulas); i++) {
      CompactTable_Formula *f = formulaAt(t->formulas, i);
      uint32_t length = 0;
      uint8_t *tokens = f != nullptr ? tokenCode(f, &length) : nullptr;
      if (tokens == nullptr) continue;
      bool found = false;
      eachReferenceTo(wb, sheet, tokens, length, [&](uint8_t *p, uint8_t code) {
        // At p + 6 a cell reference has its column word but an area its second row, so c1 as read
        // here is replaced for an area.
        int64_t r1 = SSheet_read24(p + 3), c1 = SSheet_read16(p + 6) & 0x3FFF, r2 = r1, c2 = c1;
        if (code == SSheet_tArea3d) {
          r2 = SSheet_read24(p + 6);
          c1 = SSheet_read16(p + 9) & 0x3FFF;
          c2 = SSheet_read16(p + 11) & 0x3FFF;
        }
        int64_t top = r1 < r2 ? r1 : r2, bottom = r1 < r2 ? r2 : r1;
        int64_t left = c1 < c2 ? c1 : c2, right = c1 < c2 ? c2 : c1;
        found = found || (top <= lastRow && bottom >= firstRow && left <= lastColumn && right >= firstColumn);
        return false;
      });
      if (!found) continue;
      int err = callback(data, t, f);
      if (err != 0) return err;
    }
    return 0;
  });
}

// Here the sheet fields of tokens are positions in the workbook, so they must follow when a sheet
// is moved from a to b, deleted at a or put in at a. Runs need no visit, as they hold no
// references with a sheet field.
void CompactTable_Workbook_renumberSheets(CompactTable_Workbook *wb, int change, int a, int b) {
  // An external-sheet list keeps the file's own numbering.
  if (wb == nullptr || wb->externalSheetCount > 0) return;
  auto renumber = [&](int p) {
    if (change == CompactTable_SheetsMoved) {
      if (p == a) return b;
      // First the positions close up as if sheet a were taken out, then they open again at b.
      // Moving sheet 1 to 3 turns 1 into 3, 2 into 1 and 3 into 2, and 4 goes to 3 and back to 4.
      int q = p > a ? p - 1 : p;
      return q >= b ? q + 1 : q;
    }
    if (change == CompactTable_SheetDeleted) return p == a ? -1 : p > a ? p - 1 : p;
    return p >= a ? p + 1 : p;
  };
  eachTable(wb, [&](CompactTable *t) {
    for (int i = 0; t->formulas != nullptr && i < ArrayListPtr_size(t->formulas); i++) {
      CompactTable_Formula *f = formulaAt(t->formulas, i);
      uint32_t length = 0;
      // Records without tokens of their own are left out. They use another record's code, which
      // would be renumbered a second time through them: after sheet 0 is deleted, 5 would become 4
      // and then 3.
      uint8_t *tokens = f != nullptr && f->tokenLength >= 2 ? tokenCode(f, &length) : nullptr;
      for (uint32_t position = 0; tokens != nullptr && position < length;) {
        uint8_t code = SSheet_getTokenCode(tokens[position]);
        uint32_t size = SSheet_tokenSize(tokens + position, length - position);
        if (size == 0) break;
        // The error forms have a sheet field too and are renumbered with the others.
        if (code >= SSheet_tRef3d && code <= SSheet_tAreaErr3d) {
          uint8_t *p = tokens + position;
          uint32_t field = SSheet_read16(p + 1);
          // 0xFFFF already marks a sheet that is gone and must not be taken for a position.
          int moved = field == 0xFFFF ? -1 : renumber((int)field);
          if (moved < 0) {
            // The sheet is gone: the reference is an error.
            SSheet_write16(p + 1, 0xFFFF);
            if (code == SSheet_tRef3d || code == SSheet_tArea3d)
              p[0] = (uint8_t)((p[0] & 0x60) | (code == SSheet_tRef3d ? SSheet_tRefErr3d : SSheet_tAreaErr3d));
          } else {
            SSheet_write16(p + 1, (uint32_t)moved);
          }
          f->flags = (uint8_t)(f->flags & ~CompactTable_Formula_FromSource);
        }
        position += size;
      }
    }
    return 0;
  });
}

// Whether a formula in reader's list names table through a sheet field. The runs are not looked
// at, since they hold no such references. The search ends with the first formula that matches.
int CompactTable_readsTable(const CompactTable *reader, CompactTable *table) {
  if (reader == nullptr || table == nullptr || reader->formulas == nullptr || table->workbook == nullptr) return 0;
  bool found = false;
  for (int i = 0; i < ArrayListPtr_size(reader->formulas) && !found; i++) {
    CompactTable_Formula *f = formulaAt(reader->formulas, i);
    uint32_t length = 0;
    uint8_t *tokens = f != nullptr ? tokenCode(f, &length) : nullptr;
    if (tokens == nullptr) continue;
    eachReferenceTo(table->workbook, table, tokens, length, [&](uint8_t *, uint8_t) {
      found = true;
      return false;
    });
  }
  return found;
}

// Without a run callback, each dependent cell of a run is reported by itself.
int CompactTable_findDependencies(CompactTable *sheet, int32_t firstRow, int32_t firstColumn, int32_t lastRow,
                                  int32_t lastColumn, int (*callback)(void *data, int32_t row, int32_t column),
                                  void *data) {
  return CompactTable_findDependentRuns(sheet, firstRow, firstColumn, lastRow, lastColumn, callback, nullptr, data);
}

// With runCallback, a run that has a dependent cell is handed out once and whole, during the
// search and so before any single cell. That callback must leave the runs and the list as they
// are, since they are still being walked. callback comes after the search and may change them.
int CompactTable_findDependentRuns(CompactTable *sheet, int32_t firstRow, int32_t firstColumn, int32_t lastRow,
                                   int32_t lastColumn, int (*callback)(void *data, int32_t row, int32_t column),
                                   int (*runCallback)(void *data, const CompactTable_FormulaRun *run), void *data) {
  if (sheet == nullptr || callback == nullptr) return 0;
  Dependents range = {firstRow, firstColumn, lastRow, lastColumn};
  // The dependants' cells are found first, the runs' cell by cell without
  // records, and handed out in address order (a callback may give a run
  // cell a record).
  CompactTable_CellAddress *found = nullptr;
  int32_t count = 0, capacity = 0;
  auto add = [&](int32_t row, int32_t column) {
    if (CompactTable_growArray((void **)&found, &capacity, (int64_t)count + 1, sizeof *found) != 0) return 1;
    found[count++] = {row, column};
    return 0;
  };
  int err = 0;
  for (int i = 0; sheet->formulas != nullptr && i < ArrayListPtr_size(sheet->formulas) && err == 0; i++) {
    CompactTable_Formula *f = formulaAt(sheet->formulas, i);
    if (f != nullptr && dependsOn(f, range)) err = add(f->row, f->column);
  }
  const CompactTable_FormulaRuns &runs = sheet->formulaRuns;
  uint32_t longest = CompactTable_FormulaRuns_longestCode(&runs);
  auto *code = runs.count > 0 ? (uint8_t *)Pal_Mem_malloc(longest) : nullptr;
  if (runs.count > 0 && code == nullptr) err = 1;
  for (int32_t k = 0; k < runs.count && err == 0; k++) {
    bool whole = false;
    for (int32_t row = runs.runs[k].firstRow; row <= runs.runs[k].lastRow && err == 0 && !whole; row++) {
      // Not an allocated record: its code is in the buffer that the next row overwrites, so it
      // must be neither kept nor destroyed.
      CompactTable_Formula f;
      CompactTable_FormulaRun_formulaAt(&runs.runs[k], row, &f, code);
      if (!dependsOn(&f, range)) continue;
      if (runCallback != nullptr) whole = true;
      else err = add(row, f.column);
    }
    if (whole) err = runCallback(data, &runs.runs[k]);
  }
  // Cells from the list alone are already in address order. Those of runs come column by column
  // behind them, so only then is a sort needed.
  if (err == 0 && runs.count > 0)
    Pal_qsort(found, (size_t)count, sizeof *found, [](const void *a, const void *b) {
      auto *x = (const CompactTable_CellAddress *)a, *y = (const CompactTable_CellAddress *)b;
      if (x->row != y->row) return x->row < y->row ? -1 : 1;
      return x->column < y->column ? -1 : x->column > y->column ? 1 : 0;
    });
  Pal_Mem_free(code);
  // After an error in the search no single cell is reported. A nonzero callback result ends the
  // loop and is returned.
  for (int32_t i = 0; i < count && err == 0; i++) err = callback(data, found[i].row, found[i].column);
  Pal_Mem_free(found);
  return err;
}

namespace {

// Moves a line index of the formula's own cell, range or inputs.
void moveOwn(int32_t *index, int32_t position, int32_t delta) {
  // For a deletion, position is the first line behind it: with position 8 and delta -3, index 8
  // becomes 5, while 5 to 7 stay as they are. Formulas in the deleted lines must therefore be gone
  // before the edit.
  if (delta != 0 && *index >= position) *index += delta;
}

} // namespace

namespace {

// Collects distinct groups in an array of 64 entries. When they do not fit, only the overflow is
// noted, and adjustCells then treats all shared groups as touched: more flags are cleared than
// needed, but none is kept wrongly.
void noteGroup(int32_t *groups, int32_t *count, int32_t *overflow, int32_t group) {
  for (int32_t k = 0; k < *count; k++)
    if (groups[k] == group) return;
  if (*count < 64)
    groups[(*count)++] = group;
  else
    *overflow = 1;
}

// Turns the position that moveOwn uses into the first line affected. Deleting rows 5 to 7 comes as
// position 8 and delta -3 and gives q 5; an insertion at row 5 has q 5 as it is.
LineEdit rowEdit(const CompactTable_Workbook *wb, int32_t position, int32_t delta) {
  return {delta < 0 ? position + delta : position, delta, (int64_t)wb->lastRow};
}

LineEdit columnEdit(const CompactTable_Workbook *wb, int32_t position, int32_t delta) {
  return {delta < 0 ? position + delta : position, delta, (int64_t)wb->lastColumn};
}

// Joins each run to the one before it where the two make one formula
// moved row by row (their flags now alike). Without memory for the
// comparison the runs stay as they are.
void joinRuns(CompactTable_FormulaRuns *runs) {
  if (runs->count < 2) return;
  auto *scratch = (uint8_t *)Pal_Mem_malloc(CompactTable_FormulaRuns_longestCode(runs));
  if (scratch == nullptr) return;
  int32_t kept = 1;
  for (int32_t k = 1; k < runs->count; k++) {
    // last is the run joined so far, so a chain over rows 1 to 3, 4 to 4 and 5 to 9 can fold into
    // one. This works only while neighbours in the array are neighbours in the column, that is
    // with sorted runs.
    CompactTable_FormulaRun &last = runs->runs[kept - 1], &next = runs->runs[k];
    if (next.column == last.column && next.firstRow == last.lastRow + 1 &&
        CompactTable_FormulaRun_continues(last.model, next.model, 1, scratch)) {
      last.lastRow = next.lastRow;
      // The row range is taken over and the last run's model now stands for it, so this one has no
      // owner left.
      CompactTable_Formula_destroy(next.model);
      continue;
    }
    runs->runs[kept++] = next;
  }
  runs->count = kept;
  Pal_Mem_free(scratch);
}

} // namespace

// Works out the runs as they will be after the edit and leaves the sheet as it is, so running out
// of memory here costs nothing. The result goes to adjustCells with the same positions and deltas.
// lost is the row or column whose cells disappear, or -1 for none.
int CompactTable_FormulaRuns_edited(Kelda_Context *ctx, const CompactTable *sheet, int32_t columnPosition,
                                    int32_t columnDelta, int32_t rowPosition, int32_t rowDelta, int32_t lost,
                                    CompactTable_EditedRuns *out) {
  memset(out, 0, sizeof *out);
  if (sheet == nullptr || sheet->workbook == nullptr || sheet->formulaRuns.count == 0) return 0;
  const CompactTable_Workbook *wb = sheet->workbook;
  LineEdit rows = rowEdit(wb, rowPosition, rowDelta), columns = columnEdit(wb, columnPosition, columnDelta);
  const CompactTable_FormulaRuns &in = sheet->formulaRuns;
  uint32_t longest = CompactTable_FormulaRuns_longestCode(&in);
  // The cell's code as its record would have it, and the code a run's
  // model gives the cell, compared with it.
  auto *code = (uint8_t *)Pal_Mem_malloc(2 * (size_t)longest);
  if (code == nullptr) return 1;
  uint8_t *check = code + longest;
  CompactTable_FormulaRuns *made = &out->runs;
  int err = 0;
  int64_t cells = 0;
  for (int32_t k = 0; k < in.count && err == 0; k++) {
    const CompactTable_FormulaRun &run = in.runs[k];
    // lost is a column when rowDelta is 0 and a row otherwise. Its cells get no place in the new
    // runs.
    if (rowDelta == 0 && run.column == lost) continue;
    for (int32_t row = run.firstRow; row <= run.lastRow && err == 0; row++) {
      if ((++cells & 1023) == 0 && ctx != nullptr) Pal_Thread_allowYield(ctx);
      if (rowDelta != 0 && row == lost) continue;
      CompactTable_Formula f;
      CompactTable_FormulaRun_formulaAt(&run, row, &f, code);
      // The same steps as a record's: its cell, then its references.
      bool changed = false;
      moveOwn(&f.row, rowPosition, rowDelta);
      moveOwn(&f.column, columnPosition, columnDelta);
      if (f.row != row || f.column != run.column) changed = true;
      if (eachReference(code, f.tokenLength, nullptr,
                        [&](uint8_t *p, uint8_t base) { return adjustToken(p, base, rows, columns); }))
        changed = true;
      if (changed) {
        f.flags = (uint8_t)(f.flags & ~CompactTable_Formula_FromSource);
        if (f.sharedIndex >= 0) noteGroup(out->touched, &out->touchedCount, &out->touchedOverflow, f.sharedIndex);
      }
      // Cells are put together anew one by one, as the edit can break a run. Inserting a row at 5
      // turns rows 3 to 5 into 3, 4 and 6: 4 may join 3, but 6 starts a run of its own.
      CompactTable_FormulaRun *last = made->count > 0 ? &made->runs[made->count - 1] : nullptr;
      if (last != nullptr && last->column == f.column && last->lastRow + 1 == f.row &&
          CompactTable_FormulaRun_continues(last->model, &f, 1, check)) {
        last->lastRow = f.row;
        continue;
      }
      CompactTable_Formula *model = CompactTable_Formula_createWithCode(code, f.totalLength);
      if (model == nullptr ||
          CompactTable_growArray((void **)&made->runs, &made->capacity, (int64_t)made->count + 1,
                                 sizeof(CompactTable_FormulaRun)) != 0) {
        CompactTable_Formula_destroy(model);
        err = 1;
        break;
      }
      // Copying f over the model also copies the address of the scratch buffer. The model's own
      // code address is kept aside and put back.
      void *own = model->bytecode;
      *model = f;
      model->bytecode = own;
      made->runs[made->count++] = {f.column, f.row, f.row, model};
    }
  }
  Pal_Mem_free(code);
  if (err != 0) {
    CompactTable_FormulaRuns_destroy(made);
    return err;
  }
  // A master of the lost line hands its role on: none of its group's
  // cells is the source file's any more.
  for (int i = 0; lost >= 0 && sheet->formulas != nullptr && i < ArrayListPtr_size(sheet->formulas); i++) {
    const CompactTable_Formula *f = formulaAt(sheet->formulas, i);
    if (f != nullptr && f->kind == CompactTable_Formula_SharedMaster && (rowDelta != 0 ? f->row : f->column) == lost)
      noteGroup(out->touched, &out->touchedCount, &out->touchedOverflow, f->sharedIndex);
  }
  return 0;
}

// Carries an insertion or deletion of lines through the sheet's formulas, its default formats and
// the references other sheets make to it. edited comes from CompactTable_FormulaRuns_edited and
// its runs are taken over in each case; with null they are worked out here, and a failure then
// returns 1 with nothing changed. A text formula without memory also gives 1, but by then the rest
// of the edit is done.
int adjustCells(Kelda_Context *ctx, CompactTable *sheet, int32_t columnPosition, int32_t columnDelta,
                int32_t rowPosition, int32_t rowDelta, CompactTable_EditedRuns *edited) {
  CompactTable_EditedRuns own;
  if (sheet == nullptr || sheet->workbook == nullptr) {
    if (edited != nullptr) CompactTable_FormulaRuns_destroy(&edited->runs);
    return 16;
  }
  if (edited == nullptr) {
    if (CompactTable_FormulaRuns_edited(ctx, sheet, columnPosition, columnDelta, rowPosition, rowDelta, -1, &own) != 0)
      return 1;
    edited = &own;
  }
  const CompactTable_Workbook *wb = sheet->workbook;
  LineEdit rows = rowEdit(wb, rowPosition, rowDelta), columns = columnEdit(wb, columnPosition, columnDelta);
  ArrayListPtr *list = sheet->formulas;
  // Shared groups any of whose cells changed: the stored records of the
  // whole group are stale then.
  int32_t touchedGroups[64];
  int32_t touchedCount = 0, touchedOverflow = 0;
  int err = 0;
  for (int i = 0; list != nullptr && i < ArrayListPtr_size(list); i++) {
    CompactTable_Formula *f = formulaAt(list, i);
    if (f == nullptr) continue;
    bool changed = false;
    // 1: the own cell.
    int32_t row = f->row, column = f->column;
    moveOwn(&row, rowPosition, rowDelta);
    moveOwn(&column, columnPosition, columnDelta);
    if (row != f->row || column != f->column) {
      // The i-- makes the loop look next at the record that slides into the freed slot.
      if (f->kind == CompactTable_Formula_DataTable) {
        // A data table does not follow its cells: it goes.
        removeAt(list, i--);
        continue;
      }
      // All cells from the position on move by the same amount, so the list stays in address order
      // without a new sort.
      f->row = row;
      f->column = column;
      changed = true;
    }
    // 2: the area an array formula or data table fills.
    if (f->range != nullptr) {
      auto *range = (CompactTable_CellAddress *)f->range;
      // The first corner decides for both, so the area moves as a whole and keeps its size.
      if (rowDelta != 0 && range[0].row >= rowPosition) {
        range[0].row += rowDelta, range[1].row += rowDelta;
        changed = true;
      }
      if (columnDelta != 0 && range[0].column >= columnPosition) {
        range[0].column += columnDelta, range[1].column += columnDelta;
        changed = true;
      }
    }
    // 3: a data table's input cells.
    if (f->kind == CompactTable_Formula_DataTable) {
      for (int k = 0; k < 2; k++) {
        CompactTable_CellAddress *in = CompactTable_Formula_getInput(f, k);
        if (in == nullptr) continue;
        // The deleted lines run from q up to the one before the position. An input cell there
        // keeps its address and is marked by a flag, 0x08 for the first input and 0x10 for the
        // second.
        bool gone = (rowDelta < 0 && in->row >= rows.q && in->row < rowPosition) ||
                    (columnDelta < 0 && in->column >= columns.q && in->column < columnPosition);
        if (gone) {
          f->flags |= (uint8_t)(k == 0 ? 0x08 : 0x10);
        } else {
          moveOwn(&in->row, rowPosition, rowDelta);
          moveOwn(&in->column, columnPosition, columnDelta);
        }
        changed = true;
      }
    }
    // 4: the references.
    if (f->tokenLength == 1) {
      // Without memory the text stays as it was; every other formula still
      // follows the edit.
      if (adjustText(f, rowPosition, rowDelta, columnPosition, columnDelta, &changed) != 0) err = 1;
    } else {
      uint32_t length = 0;
      uint8_t *tokens = tokenCode(f, &length);
      if (tokens != nullptr &&
          eachReference(tokens, length, ctx, [&](uint8_t *p, uint8_t base) { return adjustToken(p, base, rows, columns); }))
        changed = true;
    }
    if (changed) {
      f->flags = (uint8_t)(f->flags & ~CompactTable_Formula_FromSource);
      if (f->sharedIndex >= 0) noteGroup(touchedGroups, &touchedCount, &touchedOverflow, f->sharedIndex);
    }
  }
  // The runs as their cells' records now are.
  CompactTable_FormulaRuns_destroy(&sheet->formulaRuns);
  sheet->formulaRuns = edited->runs;
  // The sheet owns the array and the models now. Cleared, the caller's struct can be destroyed
  // without freeing them a second time.
  memset(&edited->runs, 0, sizeof edited->runs);
  touchedOverflow = touchedOverflow || edited->touchedOverflow;
  for (int32_t k = 0; k < edited->touchedCount; k++)
    noteGroup(touchedGroups, &touchedCount, &touchedOverflow, edited->touched[k]);
  auto touched = [&](int32_t group) {
    // After an overflow any shared group counts as touched. Group -1, which means none, does not.
    bool found = group >= 0 && touchedOverflow;
    for (int32_t k = 0; group >= 0 && k < touchedCount && !found; k++) found = touchedGroups[k] == group;
    return found;
  };
  // A second pass is needed because members of a group may come in the list before the one whose
  // change touched it.
  for (int i = 0; list != nullptr && (touchedCount > 0 || touchedOverflow) && i < ArrayListPtr_size(list); i++) {
    CompactTable_Formula *f = formulaAt(list, i);
    if (f != nullptr && touched(f->sharedIndex)) f->flags = (uint8_t)(f->flags & ~CompactTable_Formula_FromSource);
  }
  for (int32_t k = 0; k < sheet->formulaRuns.count && (touchedCount > 0 || touchedOverflow); k++) {
    CompactTable_Formula *model = sheet->formulaRuns.runs[k].model;
    if (touched(model->sharedIndex)) model->flags = (uint8_t)(model->flags & ~CompactTable_Formula_FromSource);
  }
  // Comes after the flags are cleared: until then two neighbouring runs may differ in FromSource
  // alone, and CompactTable_FormulaRun_continues would refuse them.
  joinRuns(&sheet->formulaRuns);
  // The default formats follow their rows and columns; a run left with no
  // line goes.
  if (sheet->defaults != nullptr) {
    CompactTable_DefaultRuns *d = sheet->defaults;
    int32_t kept = 0;
    for (int32_t i = 0; i < d->count; i++) {
      CompactTable_DefaultRun r = d->runs[i];
      if (r.firstRow >= rowPosition) r.firstRow += rowDelta;
      // The end moves even when it is on the line just before the position, so a row inserted at 5
      // extends a format over rows 2 to 4 to row 5. Deleting rows 5 to 7 (position 8, delta -3)
      // turns a run over just these rows into 5 to 4, and it is dropped below.
      if (r.lastRow >= rowPosition - 1) r.lastRow += rowDelta;
      if (r.firstColumn >= columnPosition) r.firstColumn += columnDelta;
      if (r.lastColumn >= columnPosition - 1) r.lastColumn += columnDelta;
      if (r.lastRow > (int32_t)wb->lastRow) r.lastRow = (int32_t)wb->lastRow;
      if (r.lastColumn > (int32_t)wb->lastColumn) r.lastColumn = (int32_t)wb->lastColumn;
      if (r.firstRow > r.lastRow || r.firstColumn > r.lastColumn) continue;
      d->runs[kept++] = r;
    }
    d->count = kept;
  }
  // References from any sheet of the workbook naming this one by name
  // follow its lines as its own references do.
  eachTable(sheet->workbook, [&](CompactTable *t) {
    for (int i = 0; t->formulas != nullptr && i < ArrayListPtr_size(t->formulas); i++) {
      CompactTable_Formula *f = formulaAt(t->formulas, i);
      uint32_t length = 0;
      uint8_t *tokens = f != nullptr ? tokenCode(f, &length) : nullptr;
      if (tokens == nullptr) continue;
      bool changed = eachReferenceTo(sheet->workbook, sheet, tokens, length, [&](uint8_t *p, uint8_t code) {
        // The token without its sheet field goes through the own-sheet rules.
        uint8_t plain[11];
        // Without the 2 bytes of the sheet field the token is 1 + 5 or 1 + 10 bytes long, so 11
        // bytes are enough for both.
        uint8_t base = code == SSheet_tRef3d ? SSheet_tRef : SSheet_tArea;
        size_t rest = code == SSheet_tRef3d ? 5 : 10;
        plain[0] = (uint8_t)((p[0] & 0x60) | base);
        memcpy(plain + 1, p + 3, rest);
        if (!adjustToken(plain, base, rows, columns)) return false;
        // The sheet field at p + 1 is not overwritten: the lines move, but the sheet stays the
        // same.
        memcpy(p + 3, plain + 1, rest);
        // adjustToken marks a lost reference with the error token for the own sheet. Here it is
        // exchanged for the error form that has a sheet field, matching the layout in the code.
        if (SSheet_getTokenCode(plain[0]) != base)
          p[0] = (uint8_t)((p[0] & 0x60) | (code == SSheet_tRef3d ? SSheet_tRefErr3d : SSheet_tAreaErr3d));
        return true;
      });
      if (changed) f->flags = (uint8_t)(f->flags & ~CompactTable_Formula_FromSource);
    }
    return 0;
  });
  CompactTable_Tbl_adjustCells(sheet, columnPosition, columnDelta, rowPosition, rowDelta);
  return err;
}
