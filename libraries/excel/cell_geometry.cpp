// Row heights, column widths and the rectangles of cells.
#include <string.h>

#include "libraries/excel/cell_edit.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/arraylist.h"

namespace {

const int64_t MaxColumnLength = 0xFF000000LL;
const int32_t MinRowHeight = 10000, MaxRowHeight = 372245;

bool rowInside(const CompactTable *sheet, int32_t row) {
  return sheet != nullptr && sheet->sizes != nullptr && sheet->sizes->rowBottoms != nullptr && row >= 0 &&
         row < sheet->sizes->rowCount;
}

bool columnInside(const CompactTable *sheet, int32_t column) {
  return sheet != nullptr && sheet->sizes != nullptr && sheet->sizes->columnChars != nullptr && column >= 0 &&
         column < sheet->sizes->columnCount;
}

int64_t rowTop(const CompactTable_TableSizes *s, int32_t row) { return row > 0 ? s->rowBottoms[row - 1] : 0; }

int64_t columnLeft(const CompactTable_TableSizes *s, int32_t column) {
  int64_t x = 0;
  for (int32_t c = 0; c < column && c < s->columnCount; c++) x += s->columnWidths[c];
  return x;
}

} // namespace

int32_t CompactTable_getRowHeight(const CompactTable *sheet, int32_t row) {
  if (!rowInside(sheet, row)) return 0;
  return (int32_t)(sheet->sizes->rowBottoms[row] - rowTop(sheet->sizes, row));
}

void CompactTable_setRowHeight(Kelda_Context *, CompactTable *sheet, int32_t row, int32_t height) {
  if (!rowInside(sheet, row)) return;
  CompactTable_TableSizes *s = sheet->sizes;
  int64_t change = (int64_t)height - CompactTable_getRowHeight(sheet, row);
  if (change == 0) return;
  for (int32_t r = row; r < s->rowCount; r++) s->rowBottoms[r] += change;
  s->totalHeight += change;
}

int32_t CompactTable_getInchesFromColw(const CompactTable *sheet, int32_t column) {
  if (!columnInside(sheet, column)) return 0;
  int64_t w = (int64_t)sheet->sizes->columnChars[column] * sheet->sizes->charWidth / 256;
  int64_t t = 0xFFFF - ((w * 100) % 65536);
  if (t <= 6553) w += (t + 99) / 100;
  return (int32_t)w;
}

void CompactTable_setColwFromInches(Kelda_Context *ctx, CompactTable *sheet, int32_t column, int64_t width) {
  if (!columnInside(sheet, column) || sheet->sizes->charWidth <= 0) return;
  CompactTable_TableSizes *s = sheet->sizes;
  int64_t length = width < 0 ? 0 : width;
  if (length > MaxColumnLength / s->charWidth) length = MaxColumnLength / s->charWidth;
  int64_t stored = length * 256 / s->charWidth;
  s->columnChars[column] = (uint16_t)(stored > 0xFFFF ? 0xFFFF : stored);
  CompactTable_setColumnWidths(sheet);
  CompactTable_FormatColumn walk = {ctx, sheet, column};
  if (sheet->cellFormats != nullptr) ArrayListPtr_enumerate(sheet->cellFormats, formatCellCol, &walk);
}

int CompactTable_isValidCellSize(const CompactTable *sheet, int64_t width, int64_t height) {
  if (sheet == nullptr || sheet->sizes == nullptr || sheet->sizes->charWidth <= 0) return 0;
  int64_t unit = sheet->sizes->charWidth;
  return width >= 2 * unit && width <= MaxColumnLength / unit && height >= MinRowHeight && height <= MaxRowHeight;
}

int CompactTable_reorderRowHeights(Kelda_Context *ctx, CompactTable *sheet, const int32_t *order, int32_t first,
                                   int32_t count) {
  if (sheet == nullptr || sheet->sizes == nullptr || order == nullptr) return 16;
  if (first < 0 || count < 0 || (int64_t)first + count >= sheet->sizes->rowCount) return 8;
  for (int32_t j = 0; j < count; j++)
    if (order[j] < 0 || order[j] >= count) return 8;
  if (count == 0) return 0;
  auto *saved = (int32_t *)Pal_Mem_malloc((size_t)count * sizeof(int32_t));
  if (saved == nullptr) return 1;
  for (int32_t j = 0; j < count; j++) saved[j] = CompactTable_getRowHeight(sheet, first + j);
  for (int32_t j = 0; j < count; j++) CompactTable_setRowHeight(ctx, sheet, first + order[j], saved[j]);
  Pal_Mem_free(saved);
  return 0;
}

int CompactTable_getCellBounds(const CompactTable *sheet, int32_t column, int32_t row, CompactTable_MergeArea *range,
                               CompactTable_Box *box) {
  if (sheet == nullptr || box == nullptr || sheet->sizes == nullptr) return 16;
  const CompactTable_TableSizes *s = sheet->sizes;
  CompactTable_CellAddress at = {row, column}, first = at, last = at;
  CompactTable_getAddressOfCellContainingAddress(sheet, &at, &first, &last);
  if (first.row < 0 || first.column < 0 || last.row >= s->rowCount || last.column >= s->columnCount) return 8;
  int64_t x0 = columnLeft(s, first.column);
  int64_t x1 = x0;
  for (int32_t c = first.column; c <= last.column; c++) x1 += s->columnWidths[c];
  if (sheet->rightToLeft) {
    int64_t mirrored = s->totalWidth - x1;
    x1 = s->totalWidth - x0;
    x0 = mirrored;
  }
  box->x0 = x0;
  box->x1 = x1;
  box->y0 = -s->rowBottoms[last.row];
  box->y1 = -rowTop(s, first.row);
  if (range != nullptr) *range = {first.column, first.row, last.column, last.row};
  return 0;
}

int CompactTable_getCellAtPoint(CompactTable *sheet, CompactTable_Point *point, CompactTable_CellAddress *first,
                                CompactTable_CellAddress *last) {
  if (sheet == nullptr || point == nullptr || first == nullptr || last == nullptr || sheet->sizes == nullptr)
    return 16;
  const CompactTable_TableSizes *s = sheet->sizes;
  if (sheet->rightToLeft) point->x = s->totalWidth - point->x;
  if (point->x < 0 || point->y < 0 || s->columnCount <= 0 || s->rowCount <= 0) return 8;
  int32_t column = -1;
  int64_t right = 0;
  for (int32_t c = 0; c < s->columnCount && column < 0; c++) {
    right += s->columnWidths[c];
    if (right > point->x) column = c;
  }
  int32_t row = -1;
  for (int32_t r = 0; r < s->rowCount && row < 0; r++)
    if (s->rowBottoms[r] > point->y) row = r;
  if (column < 0 || row < 0) return 8;
  CompactTable_CellAddress at = {row, column};
  CompactTable_getCellExtent(sheet, &at, first, last);
  return 0;
}

int CompactTable_getFormattedCellValue(CompactTable *sheet, int32_t row, int32_t column,
                                       CompactTable_CellFormat **format, const uint16_t **text, uint16_t *xf) {
  if (format != nullptr) *format = nullptr;
  if (text != nullptr) *text = nullptr;
  if (sheet == nullptr) return 16;
  CompactTable_CellAddress at = {row, column};
  CompactTable_CellFormat *f = CompactTable_findCellFormat(sheet->cellFormats, &at);
  const CompactTable_CellData *cell = CompactTable_getCellAtAddress(sheet, &at, 0);
  if (format != nullptr) *format = f;
  if (text != nullptr && cell != nullptr) *text = cell->text;
  if (xf != nullptr)
    *xf = cell != nullptr ? cell->xfIndex
          : f != nullptr  ? f->xf
          : sheet->workbook != nullptr ? sheet->workbook->defaultXf
                                       : 0;
  return 0;
}
