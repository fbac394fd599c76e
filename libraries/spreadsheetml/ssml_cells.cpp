// Searches over a sheet's row and column information and its cells, and
// the cell value types of the t attribute.
#include <string.h>

#include "libraries/excel/compact_table.h"
#include "libraries/excel/formula_list.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/spreadsheetml/ssml_internal.h"
#include "libraries/strings/containers/arraylist.h"

namespace {

// Order matters. The entry with empty text ends the searches and is also the fallback, so it must
// stay last. "inlineStr" and "str" have the same values, so a search by value finds "inlineStr"
// first.
const Ssml_CellType CellTypes[] = {{"s", 5, 128}, {"n", 3, 1}, {"inlineStr", 5, 1}, {"str", 5, 1},
                                   {"b", 1, 1},   {"e", 4, 1}, {"", 8, 0}};
// An index into CellTypes, to be changed along with the table's order.
const int StringEntry = 3; // "str"

// Yields on the first probe and every 256th.
void probed(Kelda_Context *ctx, int *probes) {
  // Halving an int32_t range takes at most 31 probes, so one search yields just once, at its
  // start.
  if (ctx != nullptr && ((*probes)++ & 0xFF) == 0) Pal_Thread_allowYield(ctx);
}

// The order the searches rely on: by row, then by column, so (2, 5) comes before (3, 0). The store
// must be sorted this way.
bool before(const CompactTable_CellStore *cells, int32_t index, int32_t row, int32_t column) {
  int32_t r = CompactTable_CellStore_row(cells, index);
  return r < row || (r == row && CompactTable_CellStore_column(cells, index) < column);
}

// The first index in [0, count) whose cell is not before (row, column).
int32_t lowerBound(Kelda_Context *ctx, const CompactTable_CellStore *cells, int32_t row, int32_t column) {
  // Cells below lo are before the target and cells from hi on are not. For cells (0,0), (0,2),
  // (1,1) and target (0,1), the probe at 1 sets hi to 1, the probe at 0 sets lo to 1, and the
  // result is 1. If all cells are before the target, the result is count.
  int32_t lo = 0, hi = cells->count;
  int probes = 0;
  while (lo < hi) {
    probed(ctx, &probes);
    int32_t mid = lo + (hi - lo) / 2;
    if (before(cells, mid, row, column)) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// Whether a formula of the table covers the cell: its own formula, or an
// array formula's range (first and last cell addresses) holding it.
void formulaAt(const CompactTable *table, int32_t row, int32_t column, bool *own, bool *inArray) {
  *own = *inArray = false;
  if (table == nullptr) return;
  *own = CompactTable_findFormulaRun(table, row, column) != nullptr;
  if (table->formulas == nullptr) return;
  int n = ArrayListPtr_size(table->formulas);
  CompactTable_CellAddress cell = {row, column};
  // Stops at the first array range that holds the cell, so own may stay unset for a later formula.
  // The caller accepts either flag where own matters.
  for (int i = 0; i < n && !*inArray; i++) {
    void *p = nullptr;
    ArrayListPtr_get(table->formulas, i, &p);
    const CompactTable_Formula *f = (const CompactTable_Formula *)p;
    if (f == nullptr) continue;
    if (f->row == row && f->column == column) *own = true;
    if (f->kind == 1 && f->range != nullptr) {
      const CompactTable_CellAddress *range = (const CompactTable_CellAddress *)f->range;
      if (CompactTable_CellAddress_compareAddressWithRange(&cell, &range[0], &range[1]) == 0) *inArray = true;
    }
  }
}

} // namespace

// Works in two directions. With text it turns a t attribute into the value type and cell type;
// without it, it finds the entry whose text describes a cell that already has both. The second way
// needs all the other arguments.
int Ssml_Utils_getCellType(const CompactTable *table, const char *text, int32_t *valueType, CompactTable_CellData *cell,
                           const Ssml_CellType **entry, int *formula) {
  if (text != nullptr) {
    if (valueType == nullptr || cell == nullptr) return Error_MissingArgument;
    // Unknown text stops at the closing entry, giving value type 8 and type 0 rather than an
    // error.
    const Ssml_CellType *t = CellTypes;
    while (t->text[0] != 0 && strcmp(t->text, text) != 0) t++;
    *valueType = t->valueType;
    cell->type = t->kind;
    if (entry != nullptr) *entry = t;
    return 0;
  }
  if (table == nullptr || valueType == nullptr || cell == nullptr || entry == nullptr || formula == nullptr)
    return Error_MissingArgument;
  *formula = 0;
  const Ssml_CellType *match = nullptr;
  for (const Ssml_CellType &t : CellTypes) {
    if (t.text[0] == 0) break;
    if (t.valueType == *valueType && t.kind == cell->type) {
      match = &t;
      break;
    }
  }
  bool own = false, inArray = false;
  // The formula list is searched only where it can change the answer: no entry matched, or the
  // cell is text of the pair (5, 1).
  if (match == nullptr || (*valueType == 5 && cell->type == 1)) formulaAt(table, cell->row, cell->column, &own, &inArray);
  // A text cell (5, 1) becomes "str" when a formula yields it and stays "inlineStr" otherwise. A
  // cell matching no entry but lying in an array formula's range is also given "str".
  if ((match == nullptr && inArray) || (*valueType == 5 && cell->type == 1 && (own || inArray))) {
    match = &CellTypes[StringEntry];
    *formula = 1;
  }
  *entry = match != nullptr ? match : &CellTypes[sizeof CellTypes / sizeof CellTypes[0] - 1];
  return 0;
}

Ssml_RowInfo *Ssml_Utils_getRowInfo(Kelda_Context *ctx, const Ssml_Sheet *sheet, int32_t row) {
  if (sheet == nullptr || sheet->rows == nullptr || sheet->rowCount <= 0 || row < 0) return nullptr;
  // A row's record lies at no index above its row number; duplicate
  // records make the list longer than that, never shorter than it.
  // A record may stand for a run of rows.
  int32_t n = row < sheet->rowCount - 1 ? row + 1 : sheet->rowCount;
  Ssml_RowInfo *rows = sheet->rows;
  auto holds = [&](int32_t i) { return rows[i].row <= row && row <= Ssml_RowInfo_last(&rows[i]); };
  // The two ends are tried before the binary search, which saves it for lookups in the first or
  // last record considered.
  if (holds(0)) return &rows[0];
  if (holds(n - 1)) return &rows[n - 1];
  // The last record starting at or before the row.
  int32_t lo = 0, hi = n;
  int probes = 0;
  while (lo < hi) {
    probed(ctx, &probes);
    int32_t mid = lo + (hi - lo) / 2;
    if (rows[mid].row <= row) lo = mid + 1;
    else hi = mid;
  }
  // The last record starting at or before the row may end too early. With runs 0 to 2 and 5 to 5,
  // row 3 leads to the first run, which does not hold it, so the result is null.
  return lo > 0 && holds(lo - 1) ? &rows[lo - 1] : nullptr;
}

// Finding a record is not enough: the result is its customFormat flag. Style is written whenever a
// record exists, even if the flag is 0, and left alone when there is none.
int Ssml_Utils_rowHasCustomFormat(Kelda_Context *ctx, const Ssml_Sheet *sheet, int32_t row, int32_t *style,
                                  Ssml_RowInfo **record) {
  Ssml_RowInfo *info = Ssml_Utils_getRowInfo(ctx, sheet, row);
  if (record != nullptr) *record = info;
  if (info == nullptr) return 0;
  if (style != nullptr) *style = info->style;
  return info->customFormat;
}

int Ssml_Utils_columnHasCustomFormat(Kelda_Context *ctx, const Ssml_Sheet *sheet, int32_t column, int32_t *style) {
  if (sheet == nullptr || sheet->columns == nullptr || sheet->columnCount == 0 || column < 0) return 0;
  int32_t count = sheet->columnCount;
  // Column records that are sorted and do not overlap cover at least one column each, so the
  // record of column 3 lies at index 3 or below and only four need searching.
  int32_t n = column < count - 1 ? column + 1 : count;
  const Ssml_ColumnInfo *cols = sheet->columns;
  int32_t lo = 0, hi = n;
  int probes = 0;
  while (lo < hi) {
    probed(ctx, &probes);
    int32_t mid = lo + (hi - lo) / 2;
    if (column < cols[mid].firstColumn) hi = mid;
    else if (column > cols[mid].lastColumn) lo = mid + 1;
    else {
      if (style != nullptr) *style = cols[mid].style;
      return 1;
    }
  }
  return 0;
}

// With last given, the result is the row's first and last cell, or null for an empty row. Without
// it, the result is the first cell at or after the row, so a caller must check which row it got.
CompactTable_CellData *Ssml_Utils_findFirstCellInRow(Kelda_Context *ctx, const CompactTable_CellStore *cells,
                                                     int32_t row, CompactTable_CellData **last) {
  if (last != nullptr) *last = nullptr;
  if (cells == nullptr || cells->count <= 0) return nullptr;
  // The records handed out lie side by side: the store is made flat.
  if (CompactTable_CellStore_flatten(const_cast<CompactTable_CellStore *>(cells)) != 0) return nullptr;
  // INT32_MIN sorts before any column, so this finds where the row starts.
  int32_t first = lowerBound(ctx, cells, row, INT32_MIN);
  if (last == nullptr) {
    if (first >= cells->count) return nullptr;
    if (cells->count == 1 && CompactTable_CellStore_row(cells, 0) != row) return nullptr;
    return &cells->flat[first];
  }
  // The row ends where the next begins; row + 1 would overflow for INT32_MAX. With cells in rows
  // 1, 1 and 3, row 1 spans indexes 0 to 1, and row 2 gives first = end = 2, hence null.
  int32_t end = row == INT32_MAX ? cells->count : lowerBound(ctx, cells, row + 1, INT32_MIN);
  if (first >= end) return nullptr;
  *last = &cells->flat[end - 1];
  return &cells->flat[first];
}

// Takes column before row, the reverse of lowerBound. Only an index is handed out, so the store is
// not flattened, and index is left untouched when the cell does not exist.
int Ssml_Utils_cellExists(Kelda_Context *ctx, const CompactTable_CellStore *cells, int32_t column, int32_t row,
                          int32_t *index) {
  if (cells == nullptr || cells->count <= 0) return 0;
  int32_t i = lowerBound(ctx, cells, row, column);
  if (i >= cells->count || CompactTable_CellStore_row(cells, i) != row || CompactTable_CellStore_column(cells, i) != column) return 0;
  if (index != nullptr) *index = i;
  return 1;
}
