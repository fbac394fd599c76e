// Merge areas: resolving a cell to the area covering it, merging a range
// (content to the first cell, one fill, the agreed outer borders) and
// unmerging.
#include <string.h>

#include "libraries/excel/border_lists.h"
#include "libraries/excel/cell_edit.h"
#include "libraries/excel/cell_fills.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/arraylist.h"

namespace {

const int Unseen = 15;

bool inside(const CompactTable_MergeArea &area, const CompactTable_MergeArea &range) {
  return area.firstRow >= range.firstRow && area.lastRow <= range.lastRow && area.firstColumn >= range.firstColumn &&
         area.lastColumn <= range.lastColumn;
}

bool holds(const CompactTable_MergeArea &range, int32_t row, int32_t column) {
  return row >= range.firstRow && row <= range.lastRow && column >= range.firstColumn && column <= range.lastColumn;
}

// Takes the cell record at index i out of the array; its strings stay with
// whoever took them.
void dropCell(CompactTable_CellStore *st, int32_t i) { CompactTable_CellStore_remove(st, i); }

} // namespace

CompactTable_CellData *CompactTable_getCellContainingAddress(CompactTable *sheet,
                                                             const CompactTable_CellAddress *address, int create) {
  if (sheet == nullptr || address == nullptr) return nullptr;
  CompactTable_CellAddress first = *address;
  CompactTable_getAddressOfCellContainingAddress(sheet, address, &first, nullptr);
  return CompactTable_getCellAtAddress(sheet, &first, create);
}

void CompactTable_getCellExtent(CompactTable *sheet, const CompactTable_CellAddress *address,
                                CompactTable_CellAddress *first, CompactTable_CellAddress *last) {
  if (address == nullptr) return;
  CompactTable_CellAddress at = *address, end = *address;
  const CompactTable_CellData *cell = CompactTable_getCellContainingAddress(sheet, address, 0);
  if (cell != nullptr) {
    at = {cell->row, cell->column};
    end = at;
    CompactTable_CellAddress merged;
    CompactTable_mergedEnd(&merged, sheet, &at);
    if (CompactTable_isMergedCell(sheet, &at)) end = merged;
  }
  if (first != nullptr) *first = at;
  if (last != nullptr) *last = end;
}

void updateBorderFromCellData(CompactTable *sheet, CompactTable_BorderCollector *c, const CompactTable_CellData *cell,
                              int side) {
  if (sheet == nullptr || c == nullptr || cell == nullptr || side < 0 || side > 5) return;
  const CompactTable_Workbook *wb = sheet->workbook;
  if (wb == nullptr || cell->xfIndex >= wb->xfCount) return;
  const CompactTable_XF &xf = wb->xfs[cell->xfIndex];
  if (c->style[side] == Unseen) {
    c->kind[side] = xf.borderIndex[side];
    memcpy(c->colour[side], xf.borderColour[side], 4);
    c->style[side] = xf.borderStyle[side];
  } else if (c->style[side] != xf.borderStyle[side] || c->kind[side] != xf.borderIndex[side] ||
             memcmp(c->colour[side], xf.borderColour[side], 4) != 0) {
    c->style[side] = 0;
  }
}

int CompactTable_addMergeArea(Kelda_Context *ctx, CompactTable *sheet, const CompactTable_MergeArea *range,
                              int recordOnly) {
  if (sheet == nullptr || range == nullptr || sheet->store == nullptr) return 16;
  CompactTable_CellStore *st = sheet->store;
  const CompactTable_MergeArea r = *range;

  int replaced = 0;
  for (int i = 0; i < st->mergeCount && !replaced; i++)
    if (inside(st->merges[i], r)) {
      st->merges[i] = r;
      replaced = 1;
      CompactTable_mergesChanged(st);
    }
  if (!replaced) {
    int err = CompactTable_addMergeArea(sheet, &r);
    if (err != 0) return err;
  }
  if (recordOnly) return 0;
  // The cells the area covers lie in its rows' stretch of the store: only
  // those are looked at, and only a chunk of runs that holds one the merge
  // changes or drops is given records.
  auto stretchEnd = [&](int32_t *from) {
    *from = CompactTable_firstCellIndexOfRow(sheet, r.firstRow);
    return r.lastRow < INT32_MAX ? CompactTable_firstCellIndexOfRow(sheet, r.lastRow + 1) : st->count;
  };
  int32_t from = 0, to = stretchEnd(&from);

  CompactTable_BorderCollector borders;
  memset(&borders, 0, sizeof borders);
  for (int s = 0; s < 6; s++) borders.style[s] = Unseen;
  CompactTable_CellData scratch;
  for (int32_t i = from; i < to; i++) {
    const CompactTable_CellData *c = CompactTable_CellStore_read(st, i, &scratch);
    if (!holds(r, c->row, c->column)) continue;
    updateBorderFromCellData(sheet, &borders, c, CompactTable_Border_DiagonalUp);
    updateBorderFromCellData(sheet, &borders, c, CompactTable_Border_DiagonalDown);
    if (c->row == r.firstRow) updateBorderFromCellData(sheet, &borders, c, CompactTable_Border_Top);
    if (c->row == r.lastRow) updateBorderFromCellData(sheet, &borders, c, CompactTable_Border_Bottom);
    if (c->column == r.firstColumn) updateBorderFromCellData(sheet, &borders, c, CompactTable_Border_Left);
    if (c->column == r.lastColumn) updateBorderFromCellData(sheet, &borders, c, CompactTable_Border_Right);
  }

  CompactTable_Workbook *wb = sheet->workbook;
  const CompactTable_CellAddress firstAt = {r.firstRow, r.firstColumn};
  CompactTable_Fill fill;
  memset(&fill, 0, sizeof fill);
  int haveFill = 0;
  if (CompactTable_getCellAtAddress(sheet, &firstAt, 0) != nullptr) {
    CompactTable_getCellFillColour(sheet, &firstAt, &fill);
    haveFill = 1;
  } else {
    if (CompactTable_getCellAtAddress(sheet, &firstAt, 1) == nullptr) return 1;
    int32_t firstIndex = CompactTable_findIndexForCell(sheet, &firstAt);
    to = stretchEnd(&from);
    for (int32_t i = from; i < to; i++) {
      if (i == firstIndex) continue;
      CompactTable_CellAddress at = {CompactTable_CellStore_row(st, i), CompactTable_CellStore_column(st, i)};
      if (!holds(r, at.row, at.column)) continue;
      // Either record may have been of a chunk of runs: each is taken as
      // the store hands it out to be changed (neither moves the other).
      CompactTable_CellData *c = CompactTable_CellStore_edit(st, i);
      CompactTable_CellData *first = c != nullptr ? CompactTable_CellStore_edit(st, firstIndex) : nullptr;
      if (first == nullptr) return 1;
      CompactTable_getCellFillColour(sheet, &at, &fill);
      haveFill = 1;
      // The first cell takes the whole record and keeps its own position;
      // the source gives up its strings so that clearing it frees nothing.
      *first = *c;
      first->row = firstAt.row;
      first->column = firstAt.column;
      c->text = nullptr;
      CompactTable_CellData_setNextRun(c, nullptr);
      c->type = CompactTable_CellType_Empty;
      c->sharedString = -1;
      CompactTable_CellFormat *value = CompactTable_findCellFormat(sheet->cellFormats, &at);
      if (value != nullptr) {
        value->row = firstAt.row;
        value->column = firstAt.column;
        CompactTable_sortFormats(sheet->cellFormats);
      }
      break;
    }
  }

  to = stretchEnd(&from);
  for (int32_t i = to - 1; i >= from; i--) {
    CompactTable_CellAddress at = {CompactTable_CellStore_row(st, i), CompactTable_CellStore_column(st, i)};
    if (!holds(r, at.row, at.column) || (at.row == firstAt.row && at.column == firstAt.column)) continue;
    CompactTable_CellData *c = CompactTable_CellStore_edit(st, i);
    if (c == nullptr) return 1;
    clearAllCellDataStrings(wb, c);
    removeExistingFormat(sheet->cellFormats, &at);
    dropCell(st, i);
  }
  CompactTable_cellXfChanged(sheet);

  CompactTable_CellAddress lastAt = {r.lastRow, r.lastColumn};
  if (CompactTable_getCellAtAddress(sheet, &lastAt, 1) == nullptr) return 1;

  fill.firstRow = r.firstRow;
  fill.firstColumn = r.firstColumn;
  fill.last = &lastAt;
  for (int32_t row = r.firstRow; row <= r.lastRow; row++)
    for (int32_t column = r.firstColumn; column <= r.lastColumn; column++) {
      CompactTable_CellAddress at = {row, column};
      CompactTable_CellData *c = CompactTable_getCellAtAddress(sheet, &at, 1);
      if (c == nullptr) return 1;
      int err = CompactTable_setCellXF(c, nullptr, haveFill ? &fill : nullptr, sheet, nullptr);
      if (err != 0) return err;
      CompactTable_CellBorder border;
      memset(&border, 0, sizeof border);
      const int sides[4] = {CompactTable_Border_Top, CompactTable_Border_Bottom, CompactTable_Border_Left,
                            CompactTable_Border_Right};
      const bool edge[4] = {row == r.firstRow, row == r.lastRow, column == r.firstColumn, column == r.lastColumn};
      for (int k = 0; k < 6; k++) {
        int s = k < 4 ? sides[k] : k;
        if (k < 4 && !edge[k]) continue;
        if (borders.style[s] == (uint32_t)Unseen) continue;
        border.kind[s] = borders.kind[s];
        memcpy(border.colour[s], borders.colour[s], 4);
        border.style[s] = borders.style[s];
      }
      // Each cell's lines are only marked: every one of them is rebuilt
      // once below, and a line down a column runs the sheet's length.
      err = CompactTable_setCellBorder(ctx, sheet, &at, &border, 0);
      if (err != 0) return err;
    }

  for (int32_t column = r.firstColumn; column <= r.lastColumn + 1; column++)
    if (createVerticalBorder(sheet, column, CompactTable_Border_RebuildNow) == 1) Error_setIgnoreErrOom();
  for (int32_t row = r.firstRow; row <= r.lastRow + 1; row++)
    if (createHorizontalBorder(sheet, row, CompactTable_Border_RebuildNow) == 1) Error_setIgnoreErrOom();
  return 0;
}

int CompactTable_removeMergeArea(Kelda_Context *, CompactTable *sheet, const CompactTable_MergeArea *range) {
  if (sheet == nullptr || range == nullptr || sheet->store == nullptr) return 16;
  CompactTable_CellStore *st = sheet->store;
  int kept = 0;
  for (int i = 0; i < st->mergeCount; i++)
    if (!inside(st->merges[i], *range)) st->merges[kept++] = st->merges[i];
  st->mergeCount = (uint16_t)kept;
  CompactTable_mergesChanged(st);
  if (kept == 0) {
    Pal_Mem_free(st->merges);
    st->merges = nullptr;
    st->mergeCapacity = 0;
  }
  return 0;
}

int CompactTable_retrieveMergeAreas(Kelda_Context *, CompactTable *sheet, const CompactTable_MergeArea *range,
                                    CompactTable_MergeArea **areas, int *count) {
  if (areas != nullptr) *areas = nullptr;
  if (count != nullptr) *count = 0;
  if (sheet == nullptr || range == nullptr || areas == nullptr || count == nullptr || sheet->store == nullptr)
    return 16;
  const CompactTable_CellStore *st = sheet->store;
  int n = 0;
  for (int i = 0; i < st->mergeCount; i++) n += inside(st->merges[i], *range) ? 1 : 0;
  if (n == 0) return 0;
  auto *out = (CompactTable_MergeArea *)Pal_Mem_malloc((size_t)n * sizeof(CompactTable_MergeArea));
  if (out == nullptr) return 1;
  int k = 0;
  for (int i = 0; i < st->mergeCount; i++)
    if (inside(st->merges[i], *range)) out[k++] = st->merges[i];
  *areas = out;
  *count = n;
  return 0;
}
