// Rows and columns inserted and deleted one at a time: the refusals where
// an array formula or an attached object that cannot follow spans the line,
// the move of cells, values, formulas and every reference to them, attached
// objects, merge areas,
// default formats, sizes and border lists, and the formats a new line
// takes from its neighbours. Row and column forms share one walk.

#include <string.h>

#include "libraries/excel/border_lists.h"
#include "libraries/excel/cell_edit.h"
#include "libraries/excel/cell_format.h"
#include "libraries/excel/formula_list.h"
#include "libraries/excel/workbook.h"
#include "libraries/formula/ssheet_error.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/arraylist.h"

namespace {

int32_t &lineOf(CompactTable_CellAddress &a, bool rows) { return rows ? a.row : a.column; }

// Cell-format records from the line at on move by delta (shiftFormat), or
// those of the line go (dropFormatLine).
struct FormatShift {
  bool rows;
  int32_t at;
  int32_t delta;
};

int shiftFormat(void *p, void *data) {
  const FormatShift &s = *(const FormatShift *)data;
  auto *f = (CompactTable_CellFormat *)p;
  int32_t &line = s.rows ? f->row : f->column;
  if (line >= s.at) line += s.delta;
  return 0;
}

int dropFormatLine(void *p, void *data) {
  const FormatShift &s = *(const FormatShift *)data;
  auto *f = (CompactTable_CellFormat *)p;
  return (s.rows ? f->row : f->column) == s.at ? -3 : 0;
}

} // namespace

int allowRowColInsertDelete(CompactTable *sheet, int32_t position, int rows, int insert) {
  if (sheet == nullptr) return 16;
  int32_t k = insert ? 1 : 0;
  for (int i = 0; sheet->formulas != nullptr && i < ArrayListPtr_size(sheet->formulas); i++) {
    void *p = nullptr;
    ArrayListPtr_get(sheet->formulas, i, &p);
    auto *f = (const CompactTable_Formula *)p;
    if (f == nullptr || f->range == nullptr) continue;
    auto *range = (const CompactTable_CellAddress *)f->range;
    int32_t first = rows ? range[0].row : range[0].column, last = rows ? range[1].row : range[1].column;
    if (first > last) {
      int32_t swap = first;
      first = last;
      last = swap;
    }
    if ((int64_t)first + k != last && (int64_t)first + k <= position && position <= last)
      return SSheet_Err_EditSpansArray;
  }
  // Attached objects follow the edit (CompactTable_Workbook_updateTableStructure);
  // only kinds whose data cannot follow refuse it.
  int32_t limit = sheet->workbook == nullptr ? -1 : rows ? sheet->workbook->lastRow : sheet->workbook->lastColumn;
  for (const CompactTable_AttachedKind *kind = sheet->attached; kind != nullptr; kind = kind->next) {
    if (kind->rules == 0) continue;
    for (const CompactTable_AttachedObject *o = kind->first; o != nullptr; o = o->next) {
      int32_t first = rows ? o->firstRow : o->firstColumn, last = rows ? o->lastRow : o->lastColumn;
      if (first > last) continue;
      if ((kind->rules & CompactTable_Attached_FixedSize) && (int64_t)first + k <= position && position <= last)
        return SSheet_Err_EditSpansObject;
      // A deletion of its only line, or an insertion pushing it off the
      // sheet's last line, would take the object away.
      if ((kind->rules & CompactTable_Attached_NeverDrop) &&
          (insert ? first == limit && position <= first : first == position && last == position))
        return SSheet_Err_EditSpansObject;
    }
  }
  return 0;
}

void removeAllCellsFromRowOrColumn(CompactTable *sheet, int32_t row, int32_t column) {
  if (sheet == nullptr || (row < 0) == (column < 0)) return;
  bool rows = row >= 0;
  int32_t at = rows ? row : column;
  CompactTable_CellStore *st = sheet->store;
  if (st != nullptr) {
    struct Line {
      CompactTable_Workbook *workbook;
      bool rows;
      int32_t at;
    } line = {sheet->workbook, rows, at};
    int err = CompactTable_CellStore_removeIf(st, [](void *data, CompactTable_CellData *c) {
      const Line *l = (const Line *)data;
      if ((l->rows ? c->row : c->column) != l->at) return 0;
      clearAllCellDataStrings(l->workbook, c);
      return 1;
    }, &line);
    if (err != 0) Error_setIgnoreErrOom();
  }
  // Formulas of the line go one by one, so that a master hands its role on:
  // a column's runs go whole, a row's run cells are given records first
  // (on failure the rest stays).
  if (rows && CompactTable_FormulaRuns_prepareLine(sheet, 1, at) != 0) Error_setIgnoreErrOom();
  if (!rows) CompactTable_FormulaRuns_dropColumn(&sheet->formulaRuns, at);
  for (int i = 0; sheet->formulas != nullptr && i < ArrayListPtr_size(sheet->formulas); i++) {
    void *p = nullptr;
    ArrayListPtr_get(sheet->formulas, i, &p);
    auto *f = (const CompactTable_Formula *)p;
    if (f == nullptr || (rows ? f->row : f->column) != at) continue;
    CompactTable_removeCellFormula(sheet, f->row, f->column, nullptr, nullptr);
    i--;
  }
  FormatShift s = {rows, at, 0};
  ArrayListPtr_enumerate(sheet->cellFormats, dropFormatLine, &s);
  CompactTable_cellXfChanged(sheet);
}

namespace {

bool sameSide(const CompactTable_XF &a, const CompactTable_XF &b, int side) {
  return a.borderStyle[side] == b.borderStyle[side] && a.borderIndex[side] == b.borderIndex[side] &&
         memcmp(a.borderColour[side], b.borderColour[side], 4) == 0;
}

} // namespace

int createEmptyCell(CompactTable *sheet, const CompactTable_CellAddress *address, int rows) {
  if (sheet == nullptr || address == nullptr || sheet->workbook == nullptr) return 16;
  if (sheet->store == nullptr) return 0;
  CompactTable_Workbook *wb = sheet->workbook;
  CompactTable_CellAddress before = *address, after = *address;
  lineOf(before, rows)--;
  lineOf(after, rows)++;
  if (lineOf(before, rows) < 0) return 0;
  // The neighbours read as they are held: cells of runs keep their blocks.
  CompactTable_CellData beforeCell, afterCell;
  if (!CompactTable_readCell(sheet, &before, &beforeCell, nullptr)) return 0;
  const CompactTable_CellData *b = &beforeCell;
  if (b->xfIndex >= wb->xfCount) return 0;
  const CompactTable_CellData *a = CompactTable_readCell(sheet, &after, &afterCell, nullptr) ? &afterCell : nullptr;
  uint16_t ruleIndex = b->ruleIndex, xfIndex = b->xfIndex;
  int decided = 0; // 1 the neighbour's XF as it is, 2 the one after
  if (a != nullptr)
    for (int i = 0; i < sheet->store->mergeCount && decided == 0; i++) {
      const CompactTable_MergeArea &m = sheet->store->merges[i];
      if (address->row < m.firstRow || address->row > m.lastRow || address->column < m.firstColumn ||
          address->column > m.lastColumn)
        continue;
      int32_t first = rows ? m.firstRow : m.firstColumn, last = rows ? m.lastRow : m.lastColumn;
      if (first < lineOf(before, rows))
        decided = 1;
      else if (lineOf(after, rows) < last)
        decided = 2;
    }
  if (decided == 2) {
    ruleIndex = a->ruleIndex;
    xfIndex = a->xfIndex;
  } else if (decided == 0) {
    // A border runs through the new cell only where it ran through both
    // neighbours.
    CompactTable_XF xf = wb->xfs[b->xfIndex];
    uint16_t otherIndex = a != nullptr && a->xfIndex < wb->xfCount ? a->xfIndex : wb->defaultXf;
    if (otherIndex < wb->xfCount) {
      const CompactTable_XF &other = wb->xfs[otherIndex];
      for (int side = 0; side < 6; side++)
        if (!sameSide(xf, other, side)) xf.borderStyle[side] = 0;
    }
    int index = -1;
    int err = getOrCreateXFi(sheet, &xf, &index);
    if (err != 0) return err;
    xfIndex = (uint16_t)index;
  }
  if (xfIndex == wb->defaultXf) return 0;
  CompactTable_CellData *cell = CompactTable_getCellAtAddress(sheet, address, 1);
  if (cell == nullptr) return 1;
  cell->ruleIndex = ruleIndex;
  cell->xfIndex = xfIndex;
  CompactTable_cellXfChanged(sheet);
  return 0;
}

namespace {

// Cells and merge areas after an insertion (delta +1) or a deletion (-1)
// at the line; lines past last drop off.
void moveCellsAndMerges(CompactTable *t, bool rows, int32_t at, int32_t delta, int32_t last) {
  CompactTable_CellStore *st = t->store;
  if (st == nullptr) return;
  // Every moved cell moves by the same amount: the order by row, then
  // column, holds.
  if (CompactTable_CellStore_moveLines(st, rows, at, delta) != 0) Error_setIgnoreErrOom();
  int32_t kept = 0;
  for (int32_t i = 0; i < st->mergeCount; i++) {
    CompactTable_MergeArea m = st->merges[i];
    int32_t &first = rows ? m.firstRow : m.firstColumn;
    int32_t &end = rows ? m.lastRow : m.lastColumn;
    if (delta > 0) {
      if (first >= at) first++;
      if (end >= at) end++;
      if (end > last) end = last;
      // An area pushed off the sheet goes.
      if (first > last) continue;
    } else {
      if (first == at && end == at) continue; // a one-line area goes with its line
      if (first > at) first--;
      if (end >= at) end--;
    }
    st->merges[kept++] = m;
  }
  st->mergeCount = (uint16_t)kept;
  CompactTable_mergesChanged(st);
  CompactTable_cellXfChanged(t);
}

// The border list along the edit gains an empty line at at + 1, or loses
// the line at at + 1 (lines count one more than rows or columns; count is
// the number of rows or columns before the edit).
int resizeLines(CompactTable_BorderLine **lines, int32_t count, int32_t at, bool grow) {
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
  CompactTable_BorderLine_clear(&l[slot]);
  memmove(&l[slot], &l[slot + 1], (size_t)(count - slot) * sizeof *l);
  memset(&l[count], 0, sizeof *l);
  return 0;
}

// At the workbook's limit an insertion drops the last line: its border
// line entry is emptied and the lines from at + 1 move down.
void shiftLinesAtLimit(CompactTable_BorderLine *lines, int32_t count, int32_t at) {
  CompactTable_BorderLine_clear(&lines[count]);
  memmove(&lines[at + 2], &lines[at + 1], (size_t)(count - at - 1) * sizeof *lines);
  memset(&lines[at + 1], 0, sizeof *lines);
}

// The cells of the new line take the formats of their neighbours: those
// beside a cell of the line before it (a cell with nothing before it takes
// none), found among the cells, not by a walk over the sheet's lines.
int newLineFormats(CompactTable *t, bool rows, int32_t at) {
  CompactTable_CellStore *st = t->store;
  if (st == nullptr || at == 0) return 0;
  for (int32_t i = rows ? CompactTable_firstCellIndexOfRow(t, at - 1) : 0; i < st->count; i++) {
    CompactTable_CellAddress a = {0, 0};
    CompactTable_CellStore_address(st, i, &a.row, &a.column);
    if (rows && a.row >= at) break;
    if (lineOf(a, rows) != at - 1) continue;
    lineOf(a, rows) = at;
    int32_t count = st->count;
    int err = createEmptyCell(t, &a, rows);
    if (err != 0) return err;
    // A cell made for a row's new column comes right after its neighbour.
    if (!rows && st->count > count) i++;
  }
  return 0;
}

int edit(Kelda_Context *ctx, CompactTable *t, int32_t at, bool rows, bool insert, int rebuildOther) {
  if (t == nullptr || t->sizes == nullptr || t->borders == nullptr || t->workbook == nullptr) return 16;
  CompactTable_TableSizes *z = t->sizes;
  int32_t count = rows ? z->rowCount : z->columnCount;
  int32_t limit = rows ? t->workbook->lastRow : t->workbook->lastColumn;
  bool grows = insert && limit >= count;
  if (at < 0 || (insert ? at > count || (!grows && at >= count) : at >= count) || (!insert && count <= 1)) return 8;
  int err = allowRowColInsertDelete(t, at, rows, insert);
  if (err != 0) return err;
  CompactTable_BorderLine **lines = rows ? &t->borders->horizontal : &t->borders->vertical;

  // 1: room, before anything changes. The cells of the lost line and those
  // beside the moved columns are parted from their runs' other cells.
  int32_t lost = insert ? (grows ? -1 : count - 1) : at;
  if (t->store != nullptr && CompactTable_CellStore_splitLines(t->store, rows, lost, !rows && insert ? at : 0) != 0)
    return 1;
  // The formulas of the lost line can go without memory, and the runs are
  // made as the edit leaves them (the runs across the edit split, the
  // others moved as they are).
  int32_t position = insert ? at : at + 1, delta = insert ? 1 : -1;
  int32_t lastRow = t->workbook->lastRow, lastColumn = t->workbook->lastColumn;
  if (CompactTable_FormulaRuns_prepareLine(t, rows, lost) != 0) return 1;
  // Rows below the stored ones are of
  // the default height: an inserted row is stored (with those above it)
  // unless it lies below them and is of the default height as well.
  int32_t newHeight = 0;
  bool storing = false;
  if (rows && insert) {
    newHeight = at > 0 ? CompactTable_getRowHeight(t, at - 1) : 0;
    if (newHeight <= 0) newHeight = z->defaultRowHeight;
    storing = at < z->rowsStored || newHeight != z->defaultRowHeight;
    // The line at at + 1 comes in; at the sheet's limit it is put in once
    // the cells have moved, into room made now.
    if (!grows && CompactTable_BorderLists_storeRow(t->borders, at) == nullptr) return 1;
    if (!grows && CompactTable_BorderLists_reserveRuns(t->borders, t->borders->horizontalRuns + 1) != 0) return 1;
    if (storing) {
      if (CompactTable_storeRows(z, at) != 0) return 1;
      int32_t need = z->rowsStored + 1;
      if (need > z->rowsCapacity) {
        auto *bottoms = (int64_t *)Pal_Mem_realloc(z->rowBottoms, (size_t)need * sizeof(int64_t));
        if (bottoms == nullptr) return 1;
        z->rowBottoms = bottoms;
        z->rowsCapacity = need;
      }
    }
  }
  if (grows && !rows) {
    auto *chars = (uint16_t *)Pal_Mem_realloc(z->columnChars, ((size_t)count + 1) * sizeof(uint16_t));
    if (chars == nullptr) return 1;
    z->columnChars = chars;
    auto *widths = (int32_t *)Pal_Mem_realloc(z->columnWidths, ((size_t)count + 1) * sizeof(int32_t));
    if (widths == nullptr) return 1;
    z->columnWidths = widths;
  }
  if (grows && !rows && resizeLines(lines, count, at, true) != 0) return 1;
  if (grows && rows && CompactTable_BorderLists_insertRow(t->borders, at + 1, count + 1, 0) != 0) return 1;
  CompactTable_EditedRuns runs;
  if ((rows ? CompactTable_FormulaRuns_edited(ctx, t, lastColumn, 0, position, delta, lost, &runs)
            : CompactTable_FormulaRuns_edited(ctx, t, position, delta, lastRow, 0, lost, &runs)) != 0)
    return 1;

  // 2: what lies in the lost line goes: the deleted one, or the last one
  // when the sheet is full.
  int32_t gone = insert ? (grows ? -1 : count - 1) : at;
  if (gone >= 0) removeAllCellsFromRowOrColumn(t, rows ? gone : -1, rows ? -1 : gone);

  // 3: sizes.
  if (rows) {
    int64_t *bottoms = z->rowBottoms;
    int32_t n = z->rowsStored;
    if (insert) {
      // The last row drops off a full sheet.
      int32_t lastHeight = grows ? 0 : CompactTable_getRowHeight(t, count - 1);
      if (storing) {
        // Rows at to n - 1 move down one; a full sheet's last stored row
        // drops off.
        int32_t kept = !grows && n == count ? n - 1 : n;
        memmove(&bottoms[at + 1], &bottoms[at], (size_t)(kept - at) * sizeof(int64_t));
        bottoms[at] = (at > 0 ? bottoms[at - 1] : 0) + newHeight;
        for (int32_t r = at + 1; r <= kept; r++) bottoms[r] += newHeight;
        z->rowsStored = kept + 1;
      }
      if (grows) z->rowCount++;
      z->totalHeight += (int64_t)newHeight - lastHeight;
    } else {
      int32_t height = CompactTable_getRowHeight(t, at);
      if (at < n) {
        memmove(&bottoms[at], &bottoms[at + 1], (size_t)(n - at - 1) * sizeof(int64_t));
        for (int32_t r = at; r < n - 1; r++) bottoms[r] -= height;
        z->rowsStored = n - 1;
      }
      z->rowCount--;
      z->totalHeight -= height;
    }
    if (z->rowsInUse > z->rowCount) z->rowsInUse = z->rowCount;
  } else {
    uint16_t *chars = z->columnChars;
    if (insert) {
      uint16_t width = at > 0 ? chars[at - 1] : (uint16_t)(z->defaultColumnChars * 256);
      int32_t moved = grows ? count - at : count - 1 - at;
      memmove(&chars[at + 1], &chars[at], (size_t)moved * sizeof(uint16_t));
      chars[at] = width;
      if (grows) z->columnCount++;
    } else {
      memmove(&chars[at], &chars[at + 1], (size_t)(count - at - 1) * sizeof(uint16_t));
      z->columnCount--;
    }
    CompactTable_setColumnWidths(t);
  }

  // 4: values, formulas with every reference, default formats, tables.
  FormatShift s = {rows, insert ? at : at + 1, insert ? 1 : -1};
  ArrayListPtr_enumerate(t->cellFormats, shiftFormat, &s);
  err = rows ? adjustCells(ctx, t, lastColumn, 0, position, delta, &runs)
             : adjustCells(ctx, t, position, delta, lastRow, 0, &runs);
  // Attached objects move, grow or shrink with the line; those whose cells
  // all go are freed.
  int e = CompactTable_Workbook_updateTableStructure(t->workbook, t, (rows ? 0 : 3) + (insert ? 0 : 2), at, 1);
  if (e != 0 && err == 0) err = e;

  // 5: cells and merge areas.
  moveCellsAndMerges(t, rows, at, delta, limit);

  // 6: border lists along the edit.
  int32_t newCount = rows ? z->rowCount : z->columnCount;
  if (rows && !insert)
    CompactTable_BorderLists_removeRow(t->borders, at + 1);
  else if (rows && !grows)
    CompactTable_BorderLists_insertRow(t->borders, at + 1, count + 1, 1); // the room is there
  else if (!insert)
    resizeLines(lines, count, at, false);
  else if (!grows)
    shiftLinesAtLimit(*lines, count, at);

  // 7: the new line's formats, from its neighbours. A failure leaves the
  // line with the defaults.
  if (insert) {
    int e = newLineFormats(t, rows, at);
    if (e != 0 && err == 0) err = e;
  }

  // 8: the lines beside the edit are rebuilt at once; the lines across it
  // with the flag.
  for (int32_t line = at; line <= at + 1 && line <= newCount; line++) {
    int e = rows ? createHorizontalBorder(t, line, CompactTable_Border_RebuildNow)
                 : createVerticalBorder(t, line, CompactTable_Border_RebuildNow);
    if (e != 0 && e != 8 && err == 0) err = e;
  }
  if (rebuildOther) {
    int e = rows ? recalculateVerticalBorders(ctx, t, CompactTable_Border_RebuildNow)
                 : recalculateHorizontalBorders(ctx, t, CompactTable_Border_RebuildNow);
    if (e != 0 && err == 0) err = e;
  }
  if (t->content != nullptr) {
    int e = CompactTable_FillContentArray(t);
    if (e != 0 && err == 0) err = e;
  }
  return err;
}

} // namespace

int CompactTable_insertRowAt(Kelda_Context *ctx, CompactTable *sheet, int32_t row, int rebuildColumns) {
  return edit(ctx, sheet, row, true, true, rebuildColumns);
}

int CompactTable_insertColumnAt(Kelda_Context *ctx, CompactTable *sheet, int32_t column, int rebuildRows) {
  return edit(ctx, sheet, column, false, true, rebuildRows);
}

int CompactTable_deleteRowAt(Kelda_Context *ctx, CompactTable *sheet, int32_t row, int rebuildColumns) {
  return edit(ctx, sheet, row, true, false, rebuildColumns);
}

int CompactTable_deleteColumnAt(Kelda_Context *ctx, CompactTable *sheet, int32_t column, int rebuildRows) {
  return edit(ctx, sheet, column, false, false, rebuildRows);
}
