// A small sheet for the cell-editing tests: a binary-limits workbook with
// sixteen XFs (15 the default) and one 50 x 10 sheet.
#pragma once

#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "libraries/excel/cell_edit.h"
#include "libraries/excel/formula_list.h"
#include "libraries/strings/containers/arraylist.h"
#include "libraries/strings/text/ustring.h"

namespace celledit {

inline std::string narrow(const uint16_t *s) {
  std::string out;
  for (; s != nullptr && *s != 0; s++) out += (char)*s;
  return out;
}

// Builds the workbook and sheet; 0 or the first error (what was made is
// left in the slots for the caller to free).
inline int makeSheet(CompactTable_Workbook **wb, CompactTable **t, int rows = 50, int columns = 10) {
  int err = CompactTable_Workbook_create(0, wb);
  CompactTable_TableSizes *sizes = err == 0 ? CompactTable_createTableSizes(rows, columns, 7000) : nullptr;
  if (err == 0) err = sizes == nullptr ? 1 : CompactTable_create(&sizes, t);
  if (err == 0) err = CompactTable_Workbook_addTable(*wb, *t, nullptr, nullptr);
  CompactTable_XF xf = {};
  for (int i = 0; err == 0 && i < 16; i++) {
    xf.font = (uint16_t)i;
    if (CompactTable_Workbook_XF_getIndex(*wb, &xf, 0) < 0) err = 1;
  }
  if (err == 0) (*wb)->defaultXf = 15;
  if (err == 0) err = CompactTable_Workbook_setFormatString(*wb, 2, ustrdupchar("0.00"));
  return err;
}

inline void freeSheet(CompactTable_Workbook *wb, CompactTable *t) {
  CompactTable_destroy(t);
  CompactTable_Workbook_destroy(wb);
}

// Makes the records of the column's cells first..last (rows from 0) one
// run: the first cell's record is the model, the others go.
inline void packRun(CompactTable *t, int32_t column, int32_t first, int32_t last) {
  CompactTable_Formula *model = nullptr;
  for (int i = ArrayListPtr_size(t->formulas) - 1; i >= 0; i--) {
    void *p = nullptr;
    ArrayListPtr_get(t->formulas, i, &p);
    auto *f = (CompactTable_Formula *)p;
    if (f->column != column || f->row < first || f->row > last) continue;
    memmove(&t->formulas->storage[i], &t->formulas->storage[i + 1],
            (size_t)(t->formulas->count - i - 1) * sizeof(void *));
    t->formulas->count--;
    if (f->row == first) model = f;
    else CompactTable_Formula_destroy(f);
  }
  ASSERT_NE(model, nullptr);
  CompactTable_FormulaRuns &runs = t->formulaRuns;
  ASSERT_EQ(CompactTable_growArray((void **)&runs.runs, &runs.capacity, runs.count + 1, sizeof(CompactTable_FormulaRun)),
            0);
  runs.runs[runs.count++] = {column, first, last, model};
  CompactTable_FormulaRuns_sort(&runs);
}

struct Sheet {
  CompactTable_Workbook *wb = nullptr;
  CompactTable *t = nullptr;
  Sheet() { EXPECT_EQ(makeSheet(&wb, &t), 0); }
  ~Sheet() { freeSheet(wb, t); }
  CompactTable_CellData *cell(int r, int c) {
    CompactTable_CellAddress a = {r, c};
    return CompactTable_getCellAtAddress(t, &a, 0);
  }
  const CompactTable_XF &xf(int r, int c) { return wb->xfs[cell(r, c)->xfIndex]; }
  CompactTable_CellFormat *value(int r, int c) {
    CompactTable_CellAddress a = {r, c};
    return CompactTable_findCellFormat(t->cellFormats, &a);
  }
};

} // namespace celledit
