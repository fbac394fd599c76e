// Row heights, column widths and the rectangles of cells.
#include <string.h>

#include "libraries/excel/cell_edit.h"
#include "libraries/excel/cell_format.h"
#include "libraries/fonts/font.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/arraylist.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"

namespace {

// Both uses divide this by charWidth, so the widest column allowed gets narrower as the character
// width grows. Each checks charWidth > 0 first.
const int64_t MaxColumnLength = 0xFF000000LL;
const int32_t MinRowHeight = 10000, MaxRowHeight = 372245;

// A true result also covers the pointers to the sizes and the row bottoms, so callers can read
// them without further checks.
bool rowInside(const CompactTable *sheet, int32_t row) {
  return sheet != nullptr && sheet->sizes != nullptr && sheet->sizes->rowBottoms != nullptr && row >= 0 &&
         row < sheet->sizes->rowCount;
}

bool columnInside(const CompactTable *sheet, int32_t column) {
  return sheet != nullptr && sheet->sizes != nullptr && sheet->sizes->columnChars != nullptr && column >= 0 &&
         column < sheet->sizes->columnCount;
}

int64_t rowTop(const CompactTable_TableSizes *s, int32_t row) { return CompactTable_rowTop(s, row); }

// Adds up the columns to the left, so the cost grows with the column number. Widths 10, 20, 30 put
// column 2 at 30; a column past the last gives the width of them all.
int64_t columnLeft(const CompactTable_TableSizes *s, int32_t column) {
  int64_t x = 0;
  for (int32_t c = 0; c < column && c < s->columnCount; c++) x += s->columnWidths[c];
  return x;
}

} // namespace

// Heights are not stored, only running bottoms: a row from 100 to 250 is 150 high. A row outside
// the table gives 0, the same as a row of no height.
int32_t CompactTable_getRowHeight(const CompactTable *sheet, int32_t row) {
  if (!rowInside(sheet, row)) return 0;
  return (int32_t)(CompactTable_rowBottom(sheet->sizes, row) - rowTop(sheet->sizes, row));
}

// Moves the bottoms of this row and of the stored rows below by the same change, so the other rows
// keep their heights. With bottoms 100, 250, 400, setting row 1 to 200 gives 100, 300, 450. If the
// rows cannot be stored, nothing is changed.
void CompactTable_setRowHeight(Kelda_Context *, CompactTable *sheet, int32_t row, int32_t height) {
  if (!rowInside(sheet, row)) return;
  CompactTable_TableSizes *s = sheet->sizes;
  int64_t change = (int64_t)height - CompactTable_getRowHeight(sheet, row);
  // Leaving here also avoids storing rows down to this one for a height that stays the same.
  if (change == 0) return;
  // The rows below the stored ones follow the last stored: only those
  // down to this one are stored and moved.
  if (CompactTable_storeRows(s, row + 1) != 0) {
    Error_setIgnoreErrOom();
    return;
  }
  for (int32_t r = row; r < s->rowsStored; r++) s->rowBottoms[r] += change;
  // The total is kept beside the bottoms, not worked out from them, so it has to take the same
  // change.
  s->totalHeight += change;
}

// Turns a width kept in 256ths of a character into a length: 2560 (ten characters) at a charWidth
// of 5000 gives 50000.
int32_t CompactTable_getInchesFromColw(const CompactTable *sheet, int32_t column) {
  if (!columnInside(sheet, column)) return 0;
  int64_t w = (int64_t)sheet->sizes->columnChars[column] * sheet->sizes->charWidth / 256;
  // Lifts a length lying just under a whole hundredth of 65536 over it, undoing what the division
  // cut off. For w = 655, the remainder is 65500 and t is 35, so w becomes 656; for w = 589, t is
  // 6635 and w stays.
  int64_t t = 0xFFFF - ((w * 100) % 65536);
  if (t <= 6553) w += (t + 99) / 100;
  return (int32_t)w;
}

// The width is kept in whole 256ths of a character, so reading it back can give slightly less:
// 10001 at a charWidth of 5000 is stored as 512 and read as 10000.
void CompactTable_setColwFromInches(Kelda_Context *ctx, CompactTable *sheet, int32_t column, int64_t width) {
  if (!columnInside(sheet, column) || sheet->sizes->charWidth <= 0) return;
  CompactTable_TableSizes *s = sheet->sizes;
  int64_t length = width < 0 ? 0 : width;
  // Capping before the multiplication by 256 also keeps a huge width from overflowing 64 bits.
  if (length > MaxColumnLength / s->charWidth) length = MaxColumnLength / s->charWidth;
  int64_t stored = length * 256 / s->charWidth;
  // The field has 16 bits: without the cap, 65536 would wrap round to 0.
  s->columnChars[column] = (uint16_t)(stored > 0xFFFF ? 0xFFFF : stored);
  // The character count must be written before these two calls: the widths are brought up to date
  // with it, then the column's texts.
  CompactTable_setColumnWidths(sheet);
  CompactTable_formatColumnValues(ctx, sheet, column);
}

// The limits themselves are accepted. At a charWidth of 5000, widths from 10000 to 855638 pass;
// without a positive charWidth no size is valid.
int CompactTable_isValidCellSize(const CompactTable *sheet, int64_t width, int64_t height) {
  if (sheet == nullptr || sheet->sizes == nullptr || sheet->sizes->charWidth <= 0) return 0;
  int64_t unit = sheet->sizes->charWidth;
  return width >= 2 * unit && width <= MaxColumnLength / unit && height >= MinRowHeight && height <= MaxRowHeight;
}

// order[j] is the new place, counted from first, of the row now at first + j. Heights 10, 20, 30
// with order 2, 0, 1 become 20, 30, 10. Returns 16 for a missing argument, 8 for a bad range or
// order, 1 when out of memory.
int CompactTable_reorderRowHeights(Kelda_Context *ctx, CompactTable *sheet, const int32_t *order, int32_t first,
                                   int32_t count) {
  if (sheet == nullptr || sheet->sizes == nullptr || order == nullptr) return 16;
  if (first < 0 || count < 0 || (int64_t)first + count >= sheet->sizes->rowCount) return 8;
  // The whole order is checked before any height changes, so a bad entry leaves the sheet as it
  // was.
  for (int32_t j = 0; j < count; j++)
    if (order[j] < 0 || order[j] >= count) return 8;
  // An allocation of no bytes may give null, which would be taken for a lack of memory below.
  if (count == 0) return 0;
  auto *saved = (int32_t *)Pal_Mem_malloc((size_t)count * sizeof(int32_t));
  if (saved == nullptr) return 1;
  // All heights are read before the first is written, since writing one could replace a height
  // still to be moved.
  for (int32_t j = 0; j < count; j++) saved[j] = CompactTable_getRowHeight(sheet, first + j);
  for (int32_t j = 0; j < count; j++) CompactTable_setRowHeight(ctx, sheet, first + order[j], saved[j]);
  Pal_Mem_free(saved);
  // Rows that moved with their content grow to fit it where needed.
  for (int32_t j = 0; j < count && sheet->workbook != nullptr && sheet->workbook->cellRules != nullptr; j++)
    Error_signalOomIfOom(CompactTable_resizeRowToFitContent(ctx, sheet, first + j, 0));
  return 0;
}

// Gives the rectangle of the whole merge area when the address lies in one, and its first and last
// cells in range if that is asked for.
int CompactTable_getCellBounds(const CompactTable *sheet, int32_t column, int32_t row, CompactTable_MergeArea *range,
                               CompactTable_Box *box) {
  if (sheet == nullptr || box == nullptr || sheet->sizes == nullptr) return 16;
  const CompactTable_TableSizes *s = sheet->sizes;
  CompactTable_CellAddress at = {row, column}, first = at, last = at;
  CompactTable_getAddressOfCellContainingAddress(sheet, &at, &first, &last);
  // Checked on the widened area, before its columns are used as indexes into the widths.
  if (first.row < 0 || first.column < 0 || last.row >= s->rowCount || last.column >= s->columnCount) return 8;
  int64_t x0 = columnLeft(s, first.column);
  int64_t x1 = x0;
  for (int32_t c = first.column; c <= last.column; c++) x1 += s->columnWidths[c];
  if (sheet->rightToLeft) {
    // The sheet is mirrored about its total width, so the edges swap roles: in a width of 100, 10
    // to 30 becomes 70 to 90. The new left edge is held apart because x0 is still needed for the
    // right one.
    int64_t mirrored = s->totalWidth - x1;
    x1 = s->totalWidth - x0;
    x0 = mirrored;
  }
  box->x0 = x0;
  box->x1 = x1;
  // Here y grows upwards from the sheet's top, so rows have negative values: a row from 100 to 250
  // down gives y0 = -250 and y1 = -100.
  box->y0 = -CompactTable_rowBottom(s, last.row);
  box->y1 = -rowTop(s, first.row);
  if (range != nullptr) *range = {first.column, first.row, last.column, last.row};
  return 0;
}

// Takes y as a positive depth from the top, unlike the boxes of CompactTable_getCellBounds.
// Returns 8 when the point lies outside the cells.
int CompactTable_getCellAtPoint(CompactTable *sheet, CompactTable_Point *point, CompactTable_CellAddress *first,
                                CompactTable_CellAddress *last) {
  if (sheet == nullptr || point == nullptr || first == nullptr || last == nullptr || sheet->sizes == nullptr)
    return 16;
  const CompactTable_TableSizes *s = sheet->sizes;
  // This changes the caller's point: afterwards its x counts from the edge where column 0 begins.
  if (sheet->rightToLeft) point->x = s->totalWidth - point->x;
  if (point->x < 0 || point->y < 0 || s->columnCount <= 0 || s->rowCount <= 0) return 8;
  int32_t column = -1;
  int64_t right = 0;
  for (int32_t c = 0; c < s->columnCount && column < 0; c++) {
    right += s->columnWidths[c];
    // A point on a border belongs to the column after it, and a column of no width is never hit:
    // with widths 10, 0, 20, x = 10 finds column 2.
    if (right > point->x) column = c;
  }
  int32_t row = CompactTable_rowAtDepth(s, point->y);
  if (row >= s->rowCount) row = -1;
  if (column < 0 || row < 0) return 8;
  CompactTable_CellAddress at = {row, column};
  CompactTable_getCellExtent(sheet, &at, first, last);
  return 0;
}

// Each output may be null. The format and text are cleared first, so they are null after an error;
// xf is written only on success.
int CompactTable_getFormattedCellValue(CompactTable *sheet, int32_t row, int32_t column,
                                       CompactTable_CellFormat **format, const uint16_t **text, uint16_t *xf) {
  if (format != nullptr) *format = nullptr;
  if (text != nullptr) *text = nullptr;
  if (sheet == nullptr) return 16;
  CompactTable_CellAddress at = {row, column};
  // The value's space belongs to the sheet, not to this call, because the pointer may be handed to
  // the caller. A later call uses the same space.
  CompactTable_CellFormat *f = CompactTable_getCellValue(sheet, &at, &sheet->heldValue);
  CompactTable_CellData *cell = CompactTable_getCellAtAddress(sheet, &at, 0);
  if (text != nullptr && cell != nullptr) {
    int err = CompactTable_showCellText(sheet, cell);
    if (err != 0) return err;
  }
  if (format != nullptr) *format = f;
  if (text != nullptr && cell != nullptr) *text = cell->text;
  // The cell's own format index comes first, then that of the value found for the address, then
  // the workbook's default, and 0 without a workbook.
  if (xf != nullptr)
    *xf = cell != nullptr ? cell->xfIndex
          : f != nullptr  ? f->xf
          : sheet->workbook != nullptr ? sheet->workbook->defaultXf
                                       : 0;
  return 0;
}

/* ---- fitting rows and columns to their content ---- */

namespace {

// Lengths count 65536 to the inch: 10 / 72 * 65536 is about 9102.
const int32_t DefaultFontLength = 9102; // 10 points
// The column fit starts from this, so even an empty column that is narrower grows to it.
const int32_t MinFitWidth = 20000;

// What the style rules of a run say of its font.
struct RunFont {
  int32_t length = -1; // the font size as a length; -1 none yet
  // Owned: analyseProperty frees it when another family replaces it, and measureRun frees the last
  // one.
  uint16_t *family = nullptr;
  bool bold = false, italic = false;
  // 0 for none, 1 for single, 2 for double.
  int underline = 0;
};

// Lays one rule over what earlier rules gave. A size or family the rule does not have keeps its
// earlier value, so the rule applied last wins.
void analyseProperty(const Edr_StyleRule *rule, RunFont *f) {
  if (rule == nullptr) return;
  const Edr_Style_Property *p = Edr_StyleRule_getProperty(rule, Edr_StyleP_FontSize);
  if (p != nullptr) f->length = Edr_Style_getPropertyLength(p);
  switch (Edr_StyleRule_getPropertyValue(rule, Edr_StyleP_KeldaUnderlineType)) {
  case Edr_StyleV_Underline: case Edr_StyleV_Single: case Edr_StyleV_SingleAccounting: f->underline = 1; break;
  case Edr_StyleV_DoubleAccounting: f->underline = 2; break;
  default: break;
  }
  p = Edr_StyleRule_getProperty(rule, Edr_StyleP_FontFamily);
  if (p != nullptr) {
    uint16_t *family = Edr_Style_getPropertyString(p);
    // The old family is freed only once there is a new one to take its place.
    if (family != nullptr) {
      Pal_Mem_free(f->family);
      f->family = family;
    }
  }
  uint16_t style = Edr_StyleRule_getPropertyValue(rule, Edr_StyleP_FontStyle);
  if (style == Edr_StyleV_Italic || style == Edr_StyleV_Oblique) f->italic = true;
  // A weight from 600 on, or bold, is drawn bold.
  uint16_t weight = Edr_StyleRule_getPropertyValue(rule, Edr_StyleP_FontWeight);
  // The sum counts on the weight values following one another in steps of one, which makes W100 +
  // 5 the weight 600.
  if (weight == Edr_StyleV_Bold || weight == Edr_StyleV_Bolder ||
      (weight >= Edr_StyleV_W100 + 5 && weight <= Edr_StyleV_W900))
    f->bold = true;
}

// Measures one run: 1 and its box (y downwards from the baseline), 0 when
// it cannot be measured, or an error.
int measureRun(Kelda_Context *ctx, const CompactTable *sheet, const CompactTable_CellData *cell,
               const CompactTable_CellData *run, bool first, CompactTable_Box *box) {
  const CompactTable_Workbook *wb = sheet->workbook;
  RunFont f;
  // The cell's rule goes first so that the run's own font, applied next, can override it.
  if (wb->cellRules != nullptr && cell->ruleIndex < wb->cellRules->count)
    analyseProperty(wb->cellRules->rules[cell->ruleIndex], &f);
  // Font indexes count from 1, and 0 means no font of the run's own: index 1 reads fontRules[0].
  if (run->fontIndex > 0 && run->fontIndex <= wb->fontRuleCount) analyseProperty(wb->fontRules[run->fontIndex - 1], &f);
  if (f.family == nullptr) return 0;
  // Turns the length into points in 65536ths: 9102 * 72 = 655344, close to 10 * 65536. A missing
  // or zero size takes the default.
  int32_t size = (int32_t)((int64_t)(f.length > 0 ? f.length : DefaultFontLength) * 72);
  size_t length8 = 0, length16 = 0;
  Ustring_calculateUtf8AndUnicodeSizes(f.family, &length8, &length16);
  auto *name = (char *)Pal_Mem_malloc(length8 + 1);
  size_t count = 0;
  while (run->text != nullptr && run->text[count] != 0) count++;
  // The first run carries one digit more, as a margin.
  auto *text = (uint16_t *)Pal_Mem_malloc((count + 2) * sizeof(uint16_t));
  if (name == nullptr || text == nullptr || count > 0x7FFFFFF0) {
    Pal_Mem_free(name);
    Pal_Mem_free(text);
    Pal_Mem_free(f.family);
    return 1;
  }
  Ustring_copyUnicodeToUtf8(name, f.family);
  Pal_Mem_free(f.family);
  if (count > 0) memcpy(text, run->text, count * sizeof(uint16_t));
  // The digit and the closing zero take the two extra places allocated. A cell's later runs get no
  // digit, so the margin is counted once.
  if (first) text[count++] = '8';
  text[count] = 0;
  uint32_t request = (f.bold ? Font_Request_Bold : Font_Request_Normal) | (f.italic ? Font_Request_Italic : 0);
  const char *names[1] = {name};
  Font_Handle *handle = nullptr;
  int err = Font_open(ctx, names, 1, request, nullptr, &handle);
  int32_t b[4] = {};
  if (err == 0) {
    Font_Decoration decoration = {f.underline, 0, 1};
    err = Font_measureText(handle, size, f.underline > 0 ? Font_Flag_Underline : 0, &decoration, Font_NoLimit, text,
                           (int)count, 0, 0, nullptr, b);
  }
  Font_close(handle);
  Pal_Mem_free(name);
  Pal_Mem_free(text);
  if (err != 0) return err;
  box->x0 = 0;
  // The font's box has y upwards, so the signs turn: b = {2, -3, 52, 12} gives a width of 50, a
  // top of -12 and a bottom of 3.
  box->x1 = (int64_t)b[2] - b[0];
  box->y0 = -(int64_t)b[3]; // the top
  box->y1 = -(int64_t)b[1]; // the bottom
  return 1;
}

// Whether the address lies in a merge area.
bool merged(const CompactTable *sheet, int32_t row, int32_t column) {
  CompactTable_CellAddress a = {row, column};
  return CompactTable_isMergedCell(sheet, &a) != 0;
}

// Checks shared by both fits: 16 without a sheet or its sizes, 8 without the workbook's cell rules
// or for an index outside the table.
int fitChecks(const CompactTable *sheet, int32_t index, bool rows) {
  if (sheet == nullptr || sheet->sizes == nullptr) return 16;
  if (sheet->workbook == nullptr || sheet->workbook->cellRules == nullptr) return 8;
  if (index < 0 || index >= (rows ? sheet->sizes->rowCount : sheet->sizes->columnCount)) return 8;
  return 0;
}

void reformatColumn(Kelda_Context *ctx, CompactTable *sheet, int32_t column) {
  CompactTable_formatColumnValues(ctx, sheet, column);
}

} // namespace

// Lays the cell's runs side by side on one baseline: widths add up, while the highest top and
// lowest bottom count. Runs 50 wide from -12 to 3 and 30 wide from -20 to 5 give 80 wide, -20 to
// 5. The box is meaningful only when the result is not 0.
int getBoundingBoxForCellContents(Kelda_Context *ctx, CompactTable *sheet, const CompactTable_CellAddress *address,
                                  CompactTable_Box *box) {
  if (box != nullptr) *box = CompactTable_Box{};
  if (sheet == nullptr || address == nullptr || box == nullptr || sheet->workbook == nullptr) return 0;
  CompactTable_CellData *cell = CompactTable_getCellContainingAddress(sheet, address, 0);
  if (cell != nullptr && CompactTable_showCellText(sheet, cell) != 0) return 1;
  if (cell == nullptr || cell->text == nullptr || cell->text[0] == 0) return 0;
  int measured = 0;
  for (const CompactTable_CellData *run = cell; run != nullptr; run = CompactTable_CellData_nextRun(run)) {
    CompactTable_Box b = {};
    int r = measureRun(ctx, sheet, cell, run, run == cell, &b);
    if (r != 1) {
      // Without memory or fonts the cell counts as empty.
      if (r != 0) Error_setIgnoreErrOom();
      return 0;
    }
    box->x1 += b.x1;
    // The first run sets both edges outright; compared with the empty box's zeros, text wholly
    // above or below the baseline would be stretched to reach it.
    if (!measured || b.y0 < box->y0) box->y0 = b.y0;
    if (!measured || b.y1 > box->y1) box->y1 = b.y1;
    measured = 1;
  }
  return measured;
}

// Only ever widens the column, and in mode 1 leaves the width alone. A merge area over the column
// stops the fit, which still returns 0.
int CompactTable_resizeColumnToFitContent(Kelda_Context *ctx, CompactTable *sheet, int32_t column, int mode) {
  int err = fitChecks(sheet, column, false);
  if (err != 0) return err;
  CompactTable_TableSizes *z = sheet->sizes;
  // Texts are measured as they show in the widest column.
  uint16_t stored = z->columnChars[column];
  // Only the character count is swapped, and it is put back right after formatting. Until one of
  // the two exits formats the column again, its texts are those of the widest column.
  z->columnChars[column] = 0xFF00;
  reformatColumn(ctx, sheet, column);
  z->columnChars[column] = stored;
  int64_t needed = MinFitWidth;
  bool stop = false;
  const CompactTable_CellStore *st = sheet->store;
  for (int32_t i = 0; st != nullptr && i < st->count && !stop; i++) {
    if (CompactTable_CellStore_column(st, i) != column) continue;
    // A copy, not a pointer: cells are fetched through the sheet while measuring, and a chunk of
    // runs that gets unpacked for editing has its block freed.
    const CompactTable_CellData copy = CompactTable_CellStore_copy(st, i), *c = &copy;
    if (merged(sheet, c->row, column)) {
      stop = true;
      break;
    }
    CompactTable_CellAddress a = {c->row, column};
    CompactTable_Box b = {};
    if (getBoundingBoxForCellContents(ctx, sheet, &a, &b) && b.x1 > needed) needed = b.x1;
  }
  // A merge area's cells other than its first have no record: any area
  // over the column stops the fit.
  for (int i = 0; st != nullptr && i < st->mergeCount && !stop; i++)
    stop = st->merges[i].firstColumn <= column && column <= st->merges[i].lastColumn;
  if (!stop && mode != 1 && z->columnWidths[column] < needed) {
    // This formats the column's texts for the new width itself, so this exit needs no further
    // reformatting.
    CompactTable_setColwFromInches(ctx, sheet, column, needed);
    return 0;
  }
  // No change: the texts are formatted for the actual width again.
  reformatColumn(ctx, sheet, column);
  return 0;
}

// Mode 0 only grows the row to its content, mode 1 only shrinks it, and mode 2 does either, within
// the row limits. A row that any merge area touches is left as it is.
int CompactTable_resizeRowToFitContent(Kelda_Context *ctx, CompactTable *sheet, int32_t row, int mode) {
  int err = fitChecks(sheet, row, true);
  if (err != 0) return err;
  CompactTable_TableSizes *z = sheet->sizes;
  const CompactTable_CellStore *st = sheet->store;
  for (int i = 0; st != nullptr && i < st->mergeCount; i++)
    if (st->merges[i].firstRow <= row && row <= st->merges[i].lastRow) return 0;
  // Both start at the baseline, which the row's cells share: tops of -12 and -20 with bottoms of 5
  // and 3 need 20 + 5 = 25, more than either cell alone.
  int64_t top = 0, bottom = 0;
  for (int32_t i = 0; st != nullptr && i < st->count; i++) {
    if (CompactTable_CellStore_row(st, i) != row) continue;
    const CompactTable_CellData copy = CompactTable_CellStore_copy(st, i), *c = &copy;
    CompactTable_CellAddress a = {row, c->column};
    CompactTable_Box b = {};
    if (!getBoundingBoxForCellContents(ctx, sheet, &a, &b)) continue;
    if (b.y0 < top) top = b.y0;
    if (b.y1 > bottom) bottom = b.y1;
  }
  int64_t needed = bottom - top;
  if (needed < MinRowHeight) needed = MinRowHeight;
  int64_t h = CompactTable_getRowHeight(sheet, row), d = z->defaultRowHeight;
  int64_t target = h;
  if (needed >= h) {
    if (mode != 1) target = needed;
  } else if (h != d) {
    int64_t fit = needed > d ? needed : d;
    if ((mode == 0 && fit > h) || (mode == 1 && fit < h) || mode == 2) target = fit;
  }
  // Applied to the kept height too, so a row already above the limit comes down to it in every
  // mode.
  if (target > MaxRowHeight) target = MaxRowHeight;
  if (target != h) CompactTable_setRowHeight(ctx, sheet, row, (int32_t)target);
  return 0;
}

// Acts only when the style text mentions font-size and the cell exists outside merge areas;
// otherwise it returns 0 with nothing resized. The row is fitted both ways, then the column is
// widened if the cell holds a number.
int CompactTable_resizeCellForStyle(Kelda_Context *ctx, CompactTable *sheet, const CompactTable_CellAddress *address,
                                    const char *style) {
  if (sheet == nullptr || address == nullptr || style == nullptr) return 16;
  if (CompactTable_getCellAtAddress(sheet, address, 0) == nullptr || merged(sheet, address->row, address->column))
    return 0;
  if (strstr(style, "font-size") == nullptr) return 0;
  int err = CompactTable_resizeRowToFitContent(ctx, sheet, address->row, 2);
  CompactTable_CellFormat scratch;
  // The value may lie in scratch, so f must not be used after this call returns.
  const CompactTable_CellFormat *f = CompactTable_getCellValue(sheet, address, &scratch);
  if (err == 0 && f != nullptr && (f->type == CompactTable_Value_Int || f->type == CompactTable_Value_Double))
    err = CompactTable_resizeColumnToFitContent(ctx, sheet, address->column, 2);
  return err;
}
