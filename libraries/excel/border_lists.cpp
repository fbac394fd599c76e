#include "libraries/excel/border_lists.h"

#include <string.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/platform/thread/pal_thread.h"

namespace {

const CompactTable_XF NoXf = {};

const CompactTable_XF *xfOf(const CompactTable *t, int32_t row, int32_t column, CompactTable_CellData **cell) {
  CompactTable_CellAddress a = {row, column};
  uint16_t x = CompactTable_getXfForCellAddress(t, &a, cell);
  if (t->workbook == nullptr || x >= t->workbook->xfCount) return &NoXf;
  return &t->workbook->xfs[x];
}

int rotationAt(const CompactTable *t, int32_t row, int32_t column) {
  return CompactTable_XF_getRotationAngle(xfOf(t, row, column, nullptr));
}

int unset(uint32_t style) { return style == CompactTable_Line_None || style == CompactTable_Line_Grid; }

void clearLine(CompactTable_LineSegment *l) {
  l->style = CompactTable_Line_None;
  l->kind = 0;
}

// The merge areas a line runs through while the lines are walked in order:
// areas enter at their first line and leave after their last.
struct MergeSweep {
  int32_t *order;   // merge indexes by the first line they cut
  int32_t next;     // the next of order to enter
  int32_t *active;  // indexes of the areas cutting the current line
  int32_t activeCount;
};

int rebuild(CompactTable *t, int32_t line, int horizontal, int mode, MergeSweep *sweep = nullptr);

int rebuild(CompactTable *t, int32_t line, int horizontal, int mode, MergeSweep *sweep) {
  if (t == nullptr || t->sizes == nullptr || t->borders == nullptr) return 16;
  int32_t lines = horizontal ? t->sizes->rowCount : t->sizes->columnCount;
  if (line < 0 || line > lines) return 8;
  CompactTable_BorderLine *entry = horizontal ? &t->borders->horizontal[line] : &t->borders->vertical[line];
  if (mode == CompactTable_Border_Mark) {
    entry->pending = 1;
    return 0;
  }
  if (mode == CompactTable_Border_RebuildIfMarked && !entry->pending) return 0;
  int32_t count = horizontal ? t->sizes->columnCount : t->sizes->rowCount;
  auto *prov = (CompactTable_LineSegment *)Pal_Mem_malloc((size_t)(count > 0 ? count : 1) * sizeof(CompactTable_LineSegment));
  if (prov == nullptr) {
    entry->pending = 1;
    return 1;
  }
  if (calculateLineSegmentsSparse(t, prov, line, horizontal) != 0) {
    Pal_Mem_free(prov);
    entry->pending = 1;
    return 1;
  }
  const CompactTable_CellStore *st = t->store;
  // Lines through a merge area vanish.
  int32_t areas = sweep != nullptr ? sweep->activeCount : st != nullptr ? st->mergeCount : 0;
  for (int32_t k = 0; k < areas; k++) {
    const CompactTable_MergeArea *a = &st->merges[sweep != nullptr ? sweep->active[k] : k];
    int32_t first = horizontal ? a->firstRow : a->firstColumn, last = horizontal ? a->lastRow : a->lastColumn;
    if (!(first < line && last >= line)) continue;
    int32_t from = horizontal ? a->firstColumn : a->firstRow, to = horizontal ? a->lastColumn : a->lastRow;
    if (from < 0) from = 0;
    for (int32_t i = from; i <= to && i < count; i++) clearLine(&prov[i]);
  }
  // Text centred across empty cells is not cut by the lines between them.
  if (!horizontal && st != nullptr) {
    for (int32_t k = 0; k < st->count; k++) {
      const CompactTable_CellData *c = &st->cells[k];
      if (c->column != line || c->type != CompactTable_CellType_Empty || c->row < 0 || c->row >= count) continue;
      for (int32_t j = k - 1; j >= 0 && st->cells[j].row == c->row; j--) {
        if (st->cells[j].type == CompactTable_CellType_Empty) continue;
        const CompactTable_CellData *end = CompactTable_lookupLastCenterAtSelection(t, j);
        if (end != nullptr && end->column >= line) clearLine(&prov[c->row]);
        break;
      }
    }
  }
  int err = createBorderFromLineSegments(entry, prov, count);
  Pal_Mem_free(prov);
  if (err != 0) {
    entry->pending = 1;
    return err;
  }
  entry->pending = 0;
  return 0;
}

} // namespace

void calculateLineSegmentAt(const CompactTable *t, CompactTable_LineSegment *l, int32_t line, int32_t i,
                            int horizontal) {
  {
    CompactTable_CellData *cellA = nullptr, *cellB = nullptr;
    int32_t ar = horizontal ? line : i, ac = horizontal ? i : line;
    int32_t br = horizontal ? line - 1 : i, bc = horizontal ? i : line - 1;
    const CompactTable_XF *a = xfOf(t, ar, ac, &cellA);
    const CompactTable_XF *b = xfOf(t, br, bc, &cellB);
    int bSide = horizontal ? CompactTable_Border_Bottom : CompactTable_Border_Right;
    int aSide = horizontal ? CompactTable_Border_Top : CompactTable_Border_Left;
    const CompactTable_XF *chosen = b;
    CompactTable_CellData *chosenCell = cellB;
    int side = bSide;
    int32_t cr = br, cc = bc;
    if (unset(b->borderStyle[bSide])) {
      chosen = a;
      chosenCell = cellA;
      side = aSide;
      cr = ar;
      cc = ac;
    }
    l->style = (int32_t)chosen->borderStyle[side];
    l->kind = chosen->borderIndex[side];
    memcpy(l->colour, chosen->borderColour[side], 4);
    l->left = l->right = 0;
    CompactTable_CellAddress at = {cr, cc};
    if (chosenCell != nullptr && CompactTable_isMergedCell(t, &at)) {
      // no slant inside a merge area
    } else if (!horizontal) {
      l->left = l->right = (int16_t)CompactTable_XF_getRotationAngle(chosen);
    } else {
      int L = rotationAt(t, line, i - 1), S = rotationAt(t, line, i), R = rotationAt(t, line, i + 1);
      int left = 0, right = 0;
      if (L > 0 && S < 0) {
        left = right = S;
      } else if (L > 0 && S > 0 && R == 0) {
        left = right = S;
      } else if (L == 0 && S > 0 && R != 0) {
        left = S;
        right = R;
      } else if (L == 0 && S == 0 && R > 0) {
        right = R;
      } else if (S == 0 && R == 0 && L != 0) {
        left = L;
      } else if (L < 0 && S > 0 && R == 0) {
        left = L;
      }
      l->left = (int16_t)left;
      l->right = (int16_t)right;
    }
    if (a->fls != 0 || b->fls != 0) {
      if (l->style == CompactTable_Line_Grid) l->style = CompactTable_Line_None;
    } else if (l->style == CompactTable_Line_None) {
      l->style = CompactTable_Line_Grid;
      l->kind = CompactTable_GridColour;
    }
  }
}

void calculateLineSegmentPerCell(const CompactTable *t, CompactTable_LineSegment *lines, int32_t line,
                                 int horizontal) {
  int32_t count = horizontal ? t->sizes->columnCount : t->sizes->rowCount;
  for (int32_t i = 0; i < count; i++) calculateLineSegmentAt(t, &lines[i], line, i, horizontal);
}

int calculateLineSegmentsSparse(const CompactTable *t, CompactTable_LineSegment *lines, int32_t line,
                                int horizontal) {
  int32_t count = horizontal ? t->sizes->columnCount : t->sizes->rowCount;
  if (count <= 0) return 0;
  auto *touched = (uint8_t *)Pal_Mem_calloc((size_t)count, 1);
  if (touched == nullptr) return 1;
  auto mark = [&](int64_t from, int64_t to) {
    if (from < 0) from = 0;
    if (to >= count) to = count - 1;
    for (int64_t i = from; i <= to; i++) touched[i] = 1;
  };
  const CompactTable_CellStore *st = t->store;
  if (horizontal) {
    // Cells of the rows on either side; the row below also slants by its
    // neighbours' rotation.
    for (int32_t row = line - 1; st != nullptr && row <= line; row++) {
      CompactTable_CellAddress start = {row, INT32_MIN};
      for (int32_t k = CompactTable_findIndexForCell(t, &start); k < st->count && st->cells[k].row == row; k++)
        mark((int64_t)st->cells[k].column - (row == line), (int64_t)st->cells[k].column + (row == line));
    }
  } else {
    for (int32_t k = 0; st != nullptr && k < st->count; k++)
      if (st->cells[k].column == line || st->cells[k].column == line - 1) mark(st->cells[k].row, st->cells[k].row);
  }
  for (int32_t k = 0; t->defaults != nullptr && k < t->defaults->count; k++) {
    const CompactTable_DefaultRun &r = t->defaults->runs[k];
    int32_t lo = horizontal ? r.firstRow : r.firstColumn, hi = horizontal ? r.lastRow : r.lastColumn;
    if (hi < line - 1 || lo > line) continue;
    if (horizontal)
      mark((int64_t)r.firstColumn - 1, (int64_t)r.lastColumn + 1);
    else
      mark(r.firstRow, r.lastRow);
  }
  // Every other position sees the default format all round: one value.
  int32_t plain = 0;
  while (plain < count && touched[plain]) plain++;
  if (plain < count) {
    CompactTable_LineSegment common;
    calculateLineSegmentAt(t, &common, line, plain, horizontal);
    for (int32_t i = 0; i < count; i++)
      if (!touched[i]) lines[i] = common;
  }
  for (int32_t i = 0; i < count; i++)
    if (touched[i]) calculateLineSegmentAt(t, &lines[i], line, i, horizontal);
  Pal_Mem_free(touched);
  return 0;
}

int equalLineSegments(const CompactTable_LineSegment *a, const CompactTable_LineSegment *b) {
  if (a->style != b->style || a->kind != b->kind) return 0;
  if (a->left != 0 || a->right != 0 || b->left != 0 || b->right != 0) return 0;
  return a->kind != CompactTable_OwnColour || memcmp(a->colour, b->colour, 4) == 0;
}

int32_t calculateNumberOfUniqueLineSegments(const CompactTable_LineSegment *lines, int32_t count) {
  int32_t runs = 0;
  for (int32_t i = 0; i < count; i++)
    if (i == 0 || !equalLineSegments(&lines[i - 1], &lines[i])) runs++;
  return runs;
}

int createBorderFromLineSegments(CompactTable_BorderLine *entry, const CompactTable_LineSegment *lines, int32_t count) {
  int32_t runs = calculateNumberOfUniqueLineSegments(lines, count);
  CompactTable_BorderSegment *segments = entry->segments;
  if (runs != entry->count) {
    segments = (CompactTable_BorderSegment *)Pal_Mem_realloc(entry->segments,
                                                               (size_t)(runs > 0 ? runs : 1) * sizeof(CompactTable_BorderSegment));
    if (segments == nullptr) return 1;
    entry->segments = segments;
    entry->capacity = runs > 0 ? runs : 1;
  }
  int32_t n = -1;
  for (int32_t i = 0; i < count; i++) {
    if (i == 0 || !equalLineSegments(&lines[i - 1], &lines[i])) {
      CompactTable_BorderSegment *s = &segments[++n];
      memset(s, 0, sizeof *s);
      s->first = i;
      s->style = lines[i].style;
      s->colourIndex = lines[i].kind;
      memcpy(s->colour, lines[i].colour, 4);
      s->slant[0] = lines[i].left;
      s->slant[1] = lines[i].right;
    }
    segments[n].last = i;
  }
  entry->count = runs;
  return 0;
}

int createVerticalBorder(CompactTable *sheet, int32_t column, int mode) { return rebuild(sheet, column, 0, mode); }
int createHorizontalBorder(CompactTable *sheet, int32_t row, int mode) { return rebuild(sheet, row, 1, mode); }

namespace {

// Every line of one list in order, the merge areas swept along.
int recalculate(Kelda_Context *ctx, CompactTable *sheet, int horizontal, int mode) {
  if (sheet == nullptr || sheet->sizes == nullptr) return 16;
  int32_t lines = horizontal ? sheet->sizes->rowCount : sheet->sizes->columnCount;
  const CompactTable_CellStore *st = sheet->store;
  int32_t merges = st != nullptr && mode != CompactTable_Border_Mark ? st->mergeCount : 0;
  MergeSweep sweep = {};
  MergeSweep *use = nullptr;
  if (merges > 0) {
    sweep.order = (int32_t *)Pal_Mem_malloc((size_t)merges * sizeof(int32_t));
    sweep.active = (int32_t *)Pal_Mem_malloc((size_t)merges * sizeof(int32_t));
    if (sweep.order == nullptr || sweep.active == nullptr) {
      Pal_Mem_free(sweep.order);
      Pal_Mem_free(sweep.active);
      return 1;
    }
    // By first line: pairs of (first line, index) sorted, then the indexes.
    auto *pairs = (int64_t *)Pal_Mem_malloc((size_t)merges * sizeof(int64_t));
    if (pairs == nullptr) {
      Pal_Mem_free(sweep.order);
      Pal_Mem_free(sweep.active);
      return 1;
    }
    for (int32_t m = 0; m < merges; m++) {
      int32_t first = horizontal ? st->merges[m].firstRow : st->merges[m].firstColumn;
      pairs[m] = (int64_t)first * 65536 + m; // at most 65,535 areas
    }
    Pal_qsort(pairs, (size_t)merges, sizeof(int64_t), [](const void *a, const void *b) {
      int64_t x = *(const int64_t *)a, y = *(const int64_t *)b;
      return x < y ? -1 : x > y ? 1 : 0;
    });
    for (int32_t m = 0; m < merges; m++) sweep.order[m] = (int32_t)(pairs[m] - (pairs[m] >> 16) * 65536);
    Pal_Mem_free(pairs);
    use = &sweep;
  }
  int err = 0;
  for (int32_t line = 0; line <= lines && err == 0; line++) {
    if (ctx != nullptr) Pal_Thread_allowYield(ctx);
    if (use != nullptr) {
      // Leave: areas whose last line is behind; enter: areas cut from here.
      int32_t kept = 0;
      for (int32_t k = 0; k < sweep.activeCount; k++) {
        const CompactTable_MergeArea &a = st->merges[sweep.active[k]];
        if ((horizontal ? a.lastRow : a.lastColumn) >= line) sweep.active[kept++] = sweep.active[k];
      }
      sweep.activeCount = kept;
      while (sweep.next < merges) {
        const CompactTable_MergeArea &a = st->merges[sweep.order[sweep.next]];
        if ((horizontal ? a.firstRow : a.firstColumn) >= line) break;
        if ((horizontal ? a.lastRow : a.lastColumn) >= line) sweep.active[sweep.activeCount++] = sweep.order[sweep.next];
        sweep.next++;
      }
    }
    err = rebuild(sheet, line, horizontal, mode, use);
  }
  Pal_Mem_free(sweep.order);
  Pal_Mem_free(sweep.active);
  return err;
}

} // namespace

int recalculateVerticalBorders(Kelda_Context *ctx, CompactTable *sheet, int mode) {
  return recalculate(ctx, sheet, 0, mode);
}

int recalculateHorizontalBorders(Kelda_Context *ctx, CompactTable *sheet, int mode) {
  return recalculate(ctx, sheet, 1, mode);
}

int CompactTable_recalculate(CompactTable *table) {
  if (table == nullptr) return 16;
  int err = recalculateVerticalBorders(nullptr, table, CompactTable_Border_RebuildIfMarked);
  if (err == 0) err = recalculateHorizontalBorders(nullptr, table, CompactTable_Border_RebuildIfMarked);
  return err;
}
