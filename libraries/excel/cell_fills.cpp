#include "libraries/excel/cell_fills.h"

#include <string.h>

#include "libraries/platform/thread/pal_thread.h"
#include "libraries/styles/edr_style_values.h"

namespace {

const CompactTable_XF NoXf = {};

const CompactTable_XF *xfAt(const CompactTable *t, uint16_t x) {
  if (t->workbook == nullptr || x >= t->workbook->xfCount) return &NoXf;
  return &t->workbook->xfs[x];
}

void fromXf(CompactTable_Fill *f, const CompactTable_XF *xf) {
  memcpy(f->background, xf->rgbBack, 4);
  memcpy(f->foreground, xf->rgbFore, 4);
  f->pattern = (int32_t)xf->fls;
  f->backgroundIndex = xf->icvBack;
  f->foregroundIndex = xf->icvFore;
}

uint32_t pack(const uint8_t c[4]) {
  return (uint32_t)c[0] | (uint32_t)c[1] << 8 | (uint32_t)c[2] << 16 | (uint32_t)c[3] << 24;
}

const uint8_t *colourOf(const CompactTable *t, uint8_t index, const uint8_t *own) {
  if (index == CompactTable_OwnColour) return own;
  return t->workbook->palette[index < 56 ? index : 0];
}

} // namespace

int CompactTable_Tbl_getFill(const CompactTable *, const CompactTable_CellAddress *, CompactTable_Fill *) {
  // Sheets carry no table styles yet: no table area gives a fill.
  return 0;
}

int CompactTable_getCellFillColour(const CompactTable *t, const CompactTable_CellAddress *a, CompactTable_Fill *fill) {
  if (fill != nullptr) memset(fill, 0, sizeof *fill);
  if (t == nullptr || a == nullptr || fill == nullptr) return 0;
  fill->firstRow = a->row;
  fill->firstColumn = a->column;
  fromXf(fill, xfAt(t, CompactTable_getXfForCellAddress(t, a, nullptr)));
  if (fill->pattern != 0) return 1;
  return CompactTable_Tbl_getFill(t, a, fill);
}

uint32_t CompactTable_Fill_getRgb(const CompactTable *t, const CompactTable_Fill *fill) {
  if (t == nullptr || fill == nullptr || t->workbook == nullptr) {
    Edr_Style_Color c;
    Edr_Style_setStandardColor(&c, 17);
    uint8_t b[4] = {c.r, c.g, c.b, c.a};
    return pack(b);
  }
  const uint8_t *fore = colourOf(t, fill->foregroundIndex, fill->foreground);
  if (fill->pattern <= 1) return pack(fore);
  const uint8_t *back = colourOf(t, fill->backgroundIndex, fill->background);
  uint8_t mix[4] = {(uint8_t)((back[0] + fore[0]) / 2), (uint8_t)((back[1] + fore[1]) / 2),
                    (uint8_t)((back[2] + fore[2]) / 2), (uint8_t)((back[3] + fore[3]) / 4)};
  return pack(mix);
}

int CompactTable_foreachFill(CompactTable *t, CompactTable_FillFn callback, void *data) {
  if (t == nullptr || callback == nullptr || t->sizes == nullptr || t->sizes->rowsInUse <= 0) return 0;
  const CompactTable_CellStore *st = t->store;
  int32_t cursor = 0;
  int32_t rows = t->sizes->rowsInUse, columns = t->sizes->columnCount;
  for (int32_t r = 0; r < rows; r++) {
    for (int32_t c = 0; c < columns; c++) {
      if ((r + c) % 256 == 0 && t->context != nullptr) {
        int err = Pal_Thread_testShutdown(t->context);
        if (err != 0) return err;
      }
      CompactTable_CellAddress at = {r, c}, first, last;
      CompactTable_getAddressOfCellContainingAddress(t, &at, &first, &last);
      while (st != nullptr && cursor < st->count &&
             (st->cells[cursor].row < r || (st->cells[cursor].row == r && st->cells[cursor].column < c)))
        cursor++;
      uint16_t x;
      if (st != nullptr && cursor < st->count && st->cells[cursor].row == r && st->cells[cursor].column == c)
        x = st->cells[cursor++].xfIndex;
      else
        x = CompactTable_getDefaultXfForCellAddress(t, &first);
      if (first.row != r || first.column != c) continue;
      CompactTable_Fill fill = {};
      fill.firstRow = r;
      fill.firstColumn = c;
      fromXf(&fill, xfAt(t, x));
      if (first.row != last.row || first.column != last.column) fill.last = &last;
      if (fill.pattern == 0 && !CompactTable_Tbl_getFill(t, &at, &fill)) continue;
      int stop = 0;
      int err = callback(&fill, data, &stop);
      if (err != 0) return err;
      if (stop) return 0;
    }
  }
  return 0;
}
