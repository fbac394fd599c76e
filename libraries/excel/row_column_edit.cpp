// Rows and columns inserted and deleted one at a time, and the formulas
// that depend on a range. This is the least form the editing layer needs:
// cells, typed values, formulas' own cells, merge areas, default runs,
// sizes and border lists move; references inside formulas are not
// rewritten yet and a new row or column takes no formats from its
// neighbours.

#include <string.h>

#include "libraries/excel/border_lists.h"
#include "libraries/excel/cell_edit.h"
#include "libraries/excel/cell_format.h"
#include "libraries/excel/formula_list.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/arraylist.h"

namespace {

struct RowColumnShift {
  bool rows;
  int32_t at;    // the position inserted at or deleted
  int32_t delta; // +1 insertion, -1 deletion
};

int32_t &rcLineOf(CompactTable_CellFormat *f, bool rows) { return rows ? f->row : f->column; }

// Moves an index past the edit; a deleted index is the caller's to drop.
int32_t rcMoved(int32_t index, const RowColumnShift &s) {
  if (s.delta > 0) return index >= s.at ? index + 1 : index;
  return index > s.at ? index - 1 : index;
}

int rcShiftFormat(void *p, void *data) {
  const RowColumnShift &s = *(const RowColumnShift *)data;
  auto *f = (CompactTable_CellFormat *)p;
  int32_t &line = rcLineOf(f, s.rows);
  if (s.delta < 0 && line == s.at) return -3;
  line = rcMoved(line, s);
  return 0;
}

int rcShiftFormula(void *p, void *data) {
  const RowColumnShift &s = *(const RowColumnShift *)data;
  auto *f = (CompactTable_Formula *)p;
  int32_t &line = s.rows ? f->row : f->column;
  if (s.delta < 0 && line == s.at) return -3;
  line = rcMoved(line, s);
  return 0;
}

// Removes every cell record of the line, releasing its strings.
void rcDropLine(CompactTable *t, bool rows, int32_t at) {
  CompactTable_CellStore *st = t->store;
  if (st == nullptr) return;
  int32_t kept = 0;
  for (int32_t i = 0; i < st->count; i++) {
    CompactTable_CellData *c = &st->cells[i];
    if ((rows ? c->row : c->column) == at) {
      clearAllCellDataStrings(t->workbook, c);
      continue;
    }
    st->cells[kept++] = *c;
  }
  st->count = kept;
}

void rcShiftCells(CompactTable *t, const RowColumnShift &s) {
  CompactTable_CellStore *st = t->store;
  if (st == nullptr) return;
  // Every moved cell moves by the same amount, so the order by row, then
  // column, holds.
  for (int32_t i = 0; i < st->count; i++) {
    int32_t &line = s.rows ? st->cells[i].row : st->cells[i].column;
    line = rcMoved(line, s);
  }
  int32_t kept = 0;
  for (int32_t i = 0; i < st->mergeCount; i++) {
    CompactTable_MergeArea m = st->merges[i];
    int32_t &first = s.rows ? m.firstRow : m.firstColumn;
    int32_t &last = s.rows ? m.lastRow : m.lastColumn;
    if (s.delta > 0) {
      if (first >= s.at) first++;
      if (last >= s.at) last++;
    } else {
      if (first == s.at && last == s.at) continue; // a one-line area goes with its line
      if (first > s.at) first--;
      if (last >= s.at) last--;
    }
    st->merges[kept++] = m;
  }
  st->mergeCount = (uint16_t)kept;
  if (t->defaults != nullptr)
    for (int32_t i = 0; i < t->defaults->count; i++) {
      CompactTable_DefaultRun &r = t->defaults->runs[i];
      int32_t &first = s.rows ? r.firstRow : r.firstColumn;
      int32_t &last = s.rows ? r.lastRow : r.lastColumn;
      if (s.delta > 0) {
        if (first >= s.at) first++;
        if (last >= s.at - 1) last++;
      } else {
        if (first > s.at) first--;
        if (last >= s.at && last > first) last--;
      }
    }
  ArrayListPtr_enumerate(t->cellFormats, rcShiftFormat, (void *)&s);
  ArrayListPtr_enumerate(t->formulas, rcShiftFormula, (void *)&s);
  CompactTable_cellXfChanged(t);
}

// The border list along the edited direction gains or loses one line at
// at + 1 (lines count one more than rows or columns).
int rcResizeLines(CompactTable_BorderLine **lines, int32_t count, int32_t at, int grow) {
  if (grow) {
    auto *bigger = (CompactTable_BorderLine *)Pal_Mem_realloc(*lines, ((size_t)count + 2) * sizeof **lines);
    if (bigger == nullptr) return 1;
    *lines = bigger;
    int32_t slot = at + 1 <= count + 1 ? at + 1 : count + 1;
    memmove(&bigger[slot + 1], &bigger[slot], (size_t)(count + 1 - slot) * sizeof *bigger);
    memset(&bigger[slot], 0, sizeof *bigger);
    return 0;
  }
  CompactTable_BorderLine *l = *lines;
  int32_t slot = at + 1;
  Pal_Mem_free(l[slot].segments);
  memmove(&l[slot], &l[slot + 1], (size_t)(count - slot) * sizeof *l);
  return 0;
}

int rcEdit(Kelda_Context *ctx, CompactTable *t, int32_t at, bool rows, bool insert, int rebuildOther) {
  if (t == nullptr || t->sizes == nullptr || t->borders == nullptr || t->workbook == nullptr) return 16;
  CompactTable_TableSizes *z = t->sizes;
  int32_t count = rows ? z->rowCount : z->columnCount;
  int32_t limit = rows ? t->workbook->lastRow : t->workbook->lastColumn;
  if (at < 0 || (insert ? at > count : at >= count) || (!insert && count <= 1)) return 8;
  CompactTable_BorderLine **lines = rows ? &t->borders->horizontal : &t->borders->vertical;
  bool grows = insert && limit >= count;
  if (insert && !grows) {
    // At the workbook's limit the last line drops off the end.
    rcDropLine(t, rows, count - 1);
    RowColumnShift cut = {rows, count - 1, -1};
    ArrayListPtr_enumerate(t->cellFormats, rcShiftFormat, &cut);
    ArrayListPtr_enumerate(t->formulas, rcShiftFormula, &cut);
  }
  if (rows) {
    if (grows) {
      auto *bottoms = (int64_t *)Pal_Mem_realloc(z->rowBottoms, ((size_t)count + 1) * sizeof(int64_t));
      if (bottoms == nullptr) return 1;
      z->rowBottoms = bottoms;
      if (rcResizeLines(lines, count, at, 1) != 0) return 1;
      int32_t height = at > 0 ? CompactTable_getRowHeight(t, at - 1) : 0;
      if (height <= 0) height = z->defaultRowHeight;
      memmove(&bottoms[at + 1], &bottoms[at], (size_t)(count - at) * sizeof(int64_t));
      bottoms[at] = (at > 0 ? bottoms[at - 1] : 0) + height;
      for (int32_t r = at + 1; r <= count; r++) bottoms[r] += height;
      z->rowCount++;
      z->totalHeight += height;
    } else if (!insert) {
      int32_t height = CompactTable_getRowHeight(t, at);
      rcResizeLines(lines, count, at, 0);
      memmove(&z->rowBottoms[at], &z->rowBottoms[at + 1], (size_t)(count - at - 1) * sizeof(int64_t));
      for (int32_t r = at; r < count - 1; r++) z->rowBottoms[r] -= height;
      z->rowCount--;
      z->totalHeight -= height;
    }
    if (z->rowsInUse > z->rowCount) z->rowsInUse = z->rowCount;
  } else {
    if (grows) {
      auto *chars = (uint16_t *)Pal_Mem_realloc(z->columnChars, ((size_t)count + 1) * sizeof(uint16_t));
      if (chars == nullptr) return 1;
      z->columnChars = chars;
      auto *widths = (int32_t *)Pal_Mem_realloc(z->columnWidths, ((size_t)count + 1) * sizeof(int32_t));
      if (widths == nullptr) return 1;
      z->columnWidths = widths;
      if (rcResizeLines(lines, count, at, 1) != 0) return 1;
      uint16_t width = at > 0 ? chars[at - 1] : (uint16_t)(z->defaultColumnChars * 256);
      memmove(&chars[at + 1], &chars[at], (size_t)(count - at) * sizeof(uint16_t));
      chars[at] = width;
      z->columnCount++;
    } else if (!insert) {
      rcResizeLines(lines, count, at, 0);
      memmove(&z->columnChars[at], &z->columnChars[at + 1], (size_t)(count - at - 1) * sizeof(uint16_t));
      z->columnCount--;
    }
    CompactTable_setColumnWidths(t);
  }
  if (!insert) rcDropLine(t, rows, at);
  RowColumnShift s = {rows, at, insert ? 1 : -1};
  rcShiftCells(t, s);
  // The lines along the edit moved with their rows (columns): only the
  // ones beside the edit are rebuilt; lines across it need the flag.
  int err = 0;
  for (int32_t line = at; err == 0 && line <= at + 1; line++) {
    int e = rows ? createHorizontalBorder(t, line, CompactTable_Border_RebuildNow)
                 : createVerticalBorder(t, line, CompactTable_Border_RebuildNow);
    if (e != 8) err = e; // a line beyond the sheet
  }
  if (err == 0 && rebuildOther)
    err = rows ? recalculateVerticalBorders(ctx, t, CompactTable_Border_RebuildNow)
               : recalculateHorizontalBorders(ctx, t, CompactTable_Border_RebuildNow);
  if (err == 0 && t->content != nullptr) err = CompactTable_FillContentArray(t);
  return err;
}

} // namespace

int CompactTable_insertRowAt(Kelda_Context *ctx, CompactTable *sheet, int32_t row, int rebuildColumns) {
  return rcEdit(ctx, sheet, row, true, true, rebuildColumns);
}

int CompactTable_insertColumnAt(Kelda_Context *ctx, CompactTable *sheet, int32_t column, int rebuildRows) {
  return rcEdit(ctx, sheet, column, false, true, rebuildRows);
}

int CompactTable_deleteRowAt(Kelda_Context *ctx, CompactTable *sheet, int32_t row, int rebuildColumns) {
  return rcEdit(ctx, sheet, row, true, false, rebuildColumns);
}

int CompactTable_deleteColumnAt(Kelda_Context *ctx, CompactTable *sheet, int32_t column, int rebuildRows) {
  return rcEdit(ctx, sheet, column, false, false, rebuildRows);
}

int CompactTable_findDependencies(CompactTable *sheet, int32_t firstRow, int32_t firstColumn, int32_t lastRow,
                                  int32_t lastColumn, int (*callback)(void *data, int32_t row, int32_t column),
                                  void *data) {
  if (sheet == nullptr || callback == nullptr || sheet->formulas == nullptr) return 0;
  (void)firstRow;
  (void)firstColumn;
  (void)lastRow;
  (void)lastColumn;
  // Without the reference scan every formula counts as a dependent (as a
  // formula kept in text form does): reporting too many is safe.
  int n = ArrayListPtr_size(sheet->formulas);
  for (int i = 0; i < n; i++) {
    void *p = nullptr;
    ArrayListPtr_get(sheet->formulas, i, &p);
    auto *f = (CompactTable_Formula *)p;
    int err = callback(data, f->row, f->column);
    if (err != 0) return err;
  }
  return 0;
}
