#include "libraries/excel/formula_list.h"

#include <string.h>

#include "libraries/formula/ssheet_bytecode.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/arraylist.h"

namespace {

int compareFormulas(const void *a, const void *b) {
  const CompactTable_Formula *x = *(const CompactTable_Formula *const *)a;
  const CompactTable_Formula *y = *(const CompactTable_Formula *const *)b;
  if (x->row != y->row) return x->row < y->row ? -1 : 1;
  if (x->column != y->column) return x->column < y->column ? -1 : 1;
  return 0;
}

void destroyEntry(void *p) { CompactTable_Formula_destroy((CompactTable_Formula *)p); }

// The index of the first record not before (row, column).
int lowerBound(const ArrayListPtr *list, int32_t row, int32_t column) {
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

uint32_t shift(uint32_t value, int64_t delta, uint32_t limit) {
  int64_t v = ((int64_t)value + delta) % ((int64_t)limit + 1);
  if (v < 0) v += (int64_t)limit + 1;
  return (uint32_t)v;
}

// A column word moved by delta when its column is relative.
uint32_t shiftColumnWord(uint32_t word, int64_t dr, int64_t dc, uint32_t *row) {
  if (word & 0x8000) *row = shift(*row, dr, 0xFFFFF);
  if (word & 0x4000) word = (word & 0xC000) | shift(word & 0x3FFF, dc, 0x3FFF);
  return word;
}

} // namespace

CompactTable_Formula *CompactTable_Formula_create(void) {
  auto *f = (CompactTable_Formula *)Pal_Mem_calloc(1, sizeof(CompactTable_Formula));
  if (f != nullptr) f->sharedIndex = -1;
  return f;
}

void CompactTable_Formula_destroy(CompactTable_Formula *f) {
  if (f == nullptr) return;
  Pal_Mem_free(f->bytecode);
  Pal_Mem_free(f->range);
  Pal_Mem_free(f->input[0]);
  Pal_Mem_free(f->input[1]);
  Pal_Mem_free(f);
}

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

int CompactTable_foreachFormula(CompactTable *table, int (*fn)(CompactTable_Formula *, void *), void *data) {
  if (table == nullptr || fn == nullptr || table->formulas == nullptr) return 0;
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

CompactTable_Formula *CompactTable_findCellFormula(const CompactTable *table, const CompactTable_CellAddress *a) {
  if (table == nullptr || a == nullptr || table->formulas == nullptr) return nullptr;
  int at = lowerBound(table->formulas, a->row, a->column);
  if (at >= ArrayListPtr_size(table->formulas)) return nullptr;
  void *p = nullptr;
  ArrayListPtr_get(table->formulas, at, &p);
  auto *f = (CompactTable_Formula *)p;
  return f != nullptr && f->row == a->row && f->column == a->column ? f : nullptr;
}

void CompactTable_cleanupCellFormula(ArrayListPtr **list) { ArrayListPtr_destroy(list); }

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
    uint32_t row = SSheet_read24(p + 1);
    uint32_t word = shiftColumnWord(SSheet_read16(p + 4), dr, dc, &row);
    SSheet_write24(p + 1, row);
    SSheet_write16(p + 4, word);
  } else if (token == SSheet_tArea) {
    uint32_t row1 = SSheet_read24(p + 1), row2 = SSheet_read24(p + 4);
    uint32_t word1 = shiftColumnWord(SSheet_read16(p + 7), dr, dc, &row1);
    uint32_t word2 = shiftColumnWord(SSheet_read16(p + 9), dr, dc, &row2);
    SSheet_write24(p + 1, row1);
    SSheet_write24(p + 4, row2);
    SSheet_write16(p + 7, word1);
    SSheet_write16(p + 9, word2);
  }
  uint32_t size = token < 64 ? SSheet_tokenSizes[token] : 1;
  *position += size > 0 ? size : 1;
}
