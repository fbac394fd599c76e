// From a read worksheet (rows of typed cells, merges, column formats, row
// heights) to a sheet table of the workbook and the sheet's objects in the
// document: geometry, cells with display texts and style rules, typed
// values, borders, and the section group that holds the table.
#include <string.h>

#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/excel/cell_format.h"
#include "libraries/excel/excel_slot.h"
#include "libraries/excel/numfmt/number_format.h"
#include "libraries/excel/sheet_build.h"
#include "libraries/excel/xls_bytes.h"
#include "libraries/excel/xls_reader.h"
#include "libraries/formula/ssheet_edr.h"
#include "libraries/formula/ssheet_style.h"
#include "libraries/formula/ssheet_utils.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/platform/time/pal_locale.h"
#include "libraries/drawing/escher/escher_drawing.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"

namespace {

const uint16_t NoText[1] = {0};

constexpr int32_t CellMargin = 3494;
constexpr uint32_t MaximumRows = 65536;
constexpr uint32_t MaximumColumns = 256;

int32_t twipsToUnits(uint32_t twips) { return (int32_t)(((int64_t)twips << 16) / 1440); }

// The row's height in twips: 0 for a hidden row.
uint32_t rowTwips(const Excel_Row *row) {
  if (row->options & 0x0020) return 0;
  return row->height & 0x7FFF;
}

const char *errorText(uint8_t code) {
  for (const SSheet_BoolErr &e : SSheet_boolerrs)
    if (e.code == code) return e.text;
  return "#N/A";
}

void freeRecord(CompactTable_CellData *cell) {
  for (CompactTable_CellData *run = CompactTable_CellData_nextRun(cell); run != nullptr;) {
    CompactTable_CellData *next = CompactTable_CellData_nextRun(run);
    if (run->type != CompactTable_CellType_SharedString) Pal_Mem_free(run->text);
    Pal_Mem_free(run);
    run = next;
  }
  if (cell->type != CompactTable_CellType_SharedString) Pal_Mem_free(cell->text);
  memset(cell, 0, sizeof *cell);
}

// The 1-based font-rule index of a BIFF font index (4 is never used).
uint16_t fontRuleIndex(uint32_t font) { return (uint16_t)(font < 4 ? font + 1 : font); }

struct Piece {
  uint32_t first, font;
};

// Splits text into the pieces its runs mark, chained from cell (whose
// other fields are set): own copies of each piece, except that the last
// piece of a shared string refers to the string itself.
int splitRuns(CompactTable *table, CompactTable_CellData *cell, const uint16_t *text, const CompactTable_Run *runs,
              uint32_t runCount, int32_t sharedString) {
  uint32_t length = (uint32_t)ustrlen(text);
  auto *pieces = (Piece *)Pal_Mem_malloc((size_t)(runCount + 1) * sizeof(Piece));
  if (pieces == nullptr) return 1;
  uint32_t count = 0;
  pieces[count++] = {0, 0xFFFFFFFF};
  for (uint32_t i = 0; i < runCount; i++) {
    Piece p = {runs[i].first < length ? runs[i].first : length, runs[i].font};
    uint32_t at = count;
    while (at > 1 && pieces[at - 1].first > p.first) {
      pieces[at] = pieces[at - 1];
      at--;
    }
    pieces[at] = p;
    count++;
  }
  CompactTable_CellData *last = nullptr;
  int err = 0;
  for (uint32_t i = 0; i < count && err == 0; i++) {
    uint32_t end = i + 1 < count ? pieces[i + 1].first : length;
    if (end <= pieces[i].first) continue; // empty pieces are dropped
    CompactTable_CellData *record = cell;
    if (last != nullptr) {
      record = (CompactTable_CellData *)Pal_Mem_calloc(1, sizeof(CompactTable_CellData));
      if (record == nullptr) {
        err = 1;
        break;
      }
      *record = *cell;
      CompactTable_CellData_setNextRun(record, nullptr);
      CompactTable_CellData_setNextRun(last, record);
    }
    record->fontIndex = pieces[i].font == 0xFFFFFFFF ? 0 : fontRuleIndex(pieces[i].font);
    if (i + 1 == count && sharedString >= 0) {
      record->type = CompactTable_CellType_SharedString;
      record->text = (uint16_t *)text + pieces[i].first;
      record->sharedString = sharedString;
      CompactTable_SharedString_addRef(table->workbook, sharedString);
    } else {
      record->type = CompactTable_CellType_Unicode;
      record->sharedString = -1;
      record->text = (uint16_t *)Pal_Mem_malloc((size_t)(end - pieces[i].first + 1) * sizeof(uint16_t));
      if (record->text == nullptr) {
        err = 1;
        break;
      }
      memcpy(record->text, text + pieces[i].first, (size_t)(end - pieces[i].first) * sizeof(uint16_t));
      record->text[end - pieces[i].first] = 0;
    }
    last = record;
  }
  Pal_Mem_free(pieces);
  if (err == 0 && last == nullptr) {
    // Nothing but empty pieces: the cell shows nothing.
    cell->type = CompactTable_CellType_Unicode;
    cell->text = (uint16_t *)Pal_Mem_calloc(1, sizeof(uint16_t));
    if (cell->text == nullptr) err = 1;
  }
  return err;
}

// Closes up the rows the sheet still has.
void packRows(Excel_Sheet *sheet) {
  uint32_t kept = 0;
  for (uint32_t i = 0; i < sheet->rowCount; i++)
    if (sheet->rows[i] != nullptr) sheet->rows[kept++] = sheet->rows[i];
  sheet->rowCount = kept;
  sheet->lastRow = nullptr;
}

// The typed value of a cell: held by the cell where it can be (a number,
// a Bool, an error, a shared string of no further runs), else a record of
// the table's list, own text stored inside it.
int storeValue(CompactTable *table, CompactTable_CellData *cell, const Excel_Cell *c, const CompactTable_XF *xf,
               uint32_t row, uint32_t column, const CompactTable_SharedString *string) {
  int own = c->type == Excel_Value_String && c->sharedString < 0;
  CompactTable_CellFormat value = {};
  value.ifmt = xf->ifmt;
  value.xf = c->xf;
  value.row = (int32_t)row;
  value.column = (int32_t)column;
  value.type = c->type;
  value.sharedString = -1;
  switch (c->type) {
  case Excel_Value_Bool: value.value.integer = c->value.byte; break;
  case Excel_Value_Int: value.value.integer = c->value.integer; break;
  case Excel_Value_Double: value.value.number = c->value.number; break;
  case Excel_Value_Error: value.value.error = (char *)errorText(c->value.byte); break;
  case Excel_Value_String:
    if (!own) {
      value.sharedString = c->sharedString;
      value.value.string.text = string->text;
    }
    break;
  default: break;
  }
  if (CompactTable_canHoldValue(cell, &value)) {
    CompactTable_holdCellValue(cell, &value);
    return 0;
  }
  CompactTable_CellFormat *f = CompactTable_createCellFormat(c->type, (int32_t)row, (int32_t)column,
                                                             own ? (c->text != nullptr ? c->text : NoText) : nullptr);
  if (f == nullptr) return 1;
  const CompactTable_CellString ownText = f->value.string;
  *f = value;
  f->pooled = 0;
  if (own) f->value.string = ownText;
  return CompactTable_appendFormat(&table->cellFormats, f, nullptr);
}

// The merge areas over the cells of the rows, found as the rows come in
// order (and each row's cells left to right): an area is taken in when its
// first row comes and dropped after its last, so a cell looks at the areas
// over its row alone. A cell's area is the first of the sheet's list over
// it, as getMergedCellIndex finds it.
struct MergeWalk {
  const Excel_Merge *merges = nullptr;
  uint32_t count = 0;
  uint64_t *order = nullptr; // first row above, index below: the areas by first row, then by index
  uint32_t next = 0;         // the first of order not taken in yet
  uint32_t *active = nullptr;
  uint32_t activeCount = 0;
  static int compare(const void *a, const void *b) {
    uint64_t x = *(const uint64_t *)a, y = *(const uint64_t *)b;
    return x < y ? -1 : x > y;
  }
  uint32_t ordered(uint32_t i) const { return (uint32_t)order[i]; }
  int start(const Excel_Merge *m, uint32_t n) {
    merges = m, count = n;
    if (n == 0) return 0;
    order = (uint64_t *)Pal_Mem_malloc(n * sizeof(uint64_t));
    active = (uint32_t *)Pal_Mem_malloc(n * sizeof(uint32_t));
    if (order == nullptr || active == nullptr) return 1;
    for (uint32_t i = 0; i < n; i++) order[i] = (uint64_t)m[i].firstRow << 32 | i;
    Pal_qsort(order, n, sizeof(uint64_t), compare);
    return 0;
  }
  void finish() {
    Pal_Mem_free(order);
    Pal_Mem_free(active);
  }
  // Rows come in ascending order.
  void toRow(uint32_t row) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < activeCount; i++)
      if (merges[active[i]].lastRow >= row) active[kept++] = active[i];
    activeCount = kept;
    for (; next < count && merges[ordered(next)].firstRow <= row; next++)
      if (merges[ordered(next)].lastRow >= row) active[activeCount++] = ordered(next);
  }
  // The first area of the list over the column of the current row, or 0xFFFF.
  uint32_t at(uint32_t column) const {
    uint32_t found = 0xFFFFFFFF;
    for (uint32_t i = 0; i < activeCount; i++) {
      const Excel_Merge &e = merges[active[i]];
      if (column >= e.firstColumn && column <= e.lastColumn && active[i] < found) found = active[i];
    }
    return found == 0xFFFFFFFF ? 0xFFFF : found;
  }
};
} // namespace

/* ---- fonts ---- */

int Excel_tableFonts(Excel_Reader *reader, CompactTable_Workbook *wb) {
  if (reader == nullptr || wb == nullptr) return 16;
  if (reader->tableFonts != nullptr || reader->fontCount == 0) return 0;
  auto *fonts = (CompactTable_Font **)Pal_Mem_calloc(reader->fontCount, sizeof(CompactTable_Font *));
  auto *rules = (Edr_StyleRule **)Pal_Mem_calloc(reader->fontCount, sizeof(Edr_StyleRule *));
  int err = fonts == nullptr || rules == nullptr ? 1 : 0;
  for (uint32_t i = 0; i < reader->fontCount && err == 0; i++) {
    const Excel_Font &in = reader->fonts[i];
    int length = in.name != nullptr ? ustrlen(in.name) : 0;
    auto *f = (CompactTable_Font *)Pal_Mem_calloc(1, sizeof(CompactTable_Font) + (size_t)length * sizeof(uint16_t));
    if (f == nullptr) {
      err = 1;
      break;
    }
    fonts[i] = f;
    f->height = in.height;
    f->weight = in.weight;
    f->colour = in.colour;
    f->escapement = in.escapement;
    f->underline = in.underline;
    f->options = in.options;
    if (length > 0) memcpy(f->name, in.name, (size_t)length * sizeof(uint16_t));
    err = Edr_StyleRule_create(&rules[i]);
    if (err == 0) err = SSheet_Style_createFontRule(f, &wb->palette[0][0], rules[i]);
  }
  if (err != 0) {
    if (fonts != nullptr)
      for (uint32_t i = 0; i < reader->fontCount; i++) Pal_Mem_free(fonts[i]);
    Pal_Mem_free(fonts);
    removeRules(rules, rules != nullptr ? reader->fontCount : 0);
    return err;
  }
  reader->tableFonts = fonts;
  if (wb->fontRuleCount == 0) {
    wb->fontRules = rules;
    wb->fontRuleCount = reader->fontCount;
  } else {
    removeRules(rules, reader->fontCount);
  }
  return 0;
}

int Excel_associateFontsAndFormatsWithXF(CompactTable_XF *xfs, uint16_t xfCount, CompactTable_Font **fonts,
                                         uint16_t fontCount, uint16_t **formats, uint16_t formatCount) {
  if (xfs == nullptr && xfCount > 0) return 12818;
  for (uint32_t i = 0; i < xfCount; i++) {
    CompactTable_XF &xf = xfs[i];
    if (xf.fontRef == nullptr) {
      if (fonts == nullptr || fontCount == 0 || fonts[0] == nullptr) return 12819;
      uint32_t index = xf.font > 3 ? xf.font - 1u : xf.font;
      xf.fontRef = index < fontCount && fonts[index] != nullptr ? fonts[index] : fonts[0];
    }
    (void)formats;
    (void)formatCount;
  }
  return 0;
}

/* ---- size ---- */

void Excel_estimateTableSize(const Excel_Sheet *sheet, Excel_Reader *reader, uint32_t *rows, uint32_t *columns) {
  uint32_t widest = 0;
  for (uint32_t i = 0; i < sheet->rowCount; i++)
    if (sheet->rows[i]->count > widest) widest = sheet->rows[i]->count;
  if (sheet->columnsEnd > widest) widest = sheet->columnsEnd;
  // Rows and columns that only carry formats or sizes still show.
  uint32_t lastRow = sheet->rowCount > 0 ? sheet->rows[sheet->rowCount - 1]->row + 1 : 0;
  uint32_t r = sheet->rowsEnd > lastRow ? sheet->rowsEnd : lastRow;
  if (r < 30) r = 30;
  if (widest < 10) widest = 10;
  // Anchored shapes of the sheet's drawing lie within the sheet: their
  // bottom row and right column are part of it.
  const Escher_Drawing *drawing = reader != nullptr && reader->currentSheet == sheet ? reader->drawing : nullptr;
  for (uint32_t i = 0; drawing != nullptr && drawing->shapes != nullptr && i < drawing->shapeCount; i++) {
    const Escher_Shape &s = drawing->shapes[i];
    if ((s.flags & (Escher_ShapeFlag_HaveAnchor | Escher_ShapeFlag_Deleted)) != Escher_ShapeFlag_HaveAnchor ||
        s.clientAnchor.length != 18 || s.clientAnchor.data == nullptr)
      continue;
    uint32_t bottom = Xls_le16(s.clientAnchor.data + 14) + 1u, right = Xls_le16(s.clientAnchor.data + 10) + 1u;
    if (bottom > r) r = bottom;
    if (right > widest) widest = right;
  }
  *rows = r < MaximumRows ? r : MaximumRows;
  *columns = widest < MaximumColumns ? widest : MaximumColumns;
}

uint32_t getMergedCellIndex(const Excel_Merge *merges, uint32_t count, uint32_t row, uint32_t column) {
  for (uint32_t i = 0; i < count; i++)
    if (row >= merges[i].firstRow && row <= merges[i].lastRow && column >= merges[i].firstColumn &&
        column <= merges[i].lastColumn)
      return i;
  return 0xFFFF;
}

/* ---- rules ---- */

int Excel_tableStyles(Excel_Reader *reader, CompactTable *table) {
  if (reader == nullptr || table == nullptr) return 16;
  return CompactTable_createCellRules(reader->workbook);
}

int Excel_tableGetRuleIndex(CompactTable *table, Excel_Reader *, CompactTable_RuleCache *cache, int valueType,
                            const Excel_Cell *cell, CompactTable_CellData *record, int colourFlag) {
  const void *value = nullptr;
  int32_t integer = 0;
  if (cell != nullptr) {
    if (valueType == Excel_Value_Double) value = &cell->value.number;
    if (valueType == Excel_Value_Int) value = &cell->value.integer;
    if (valueType == Excel_Value_Bool) {
      integer = cell->value.byte;
      value = &integer;
    }
  }
  return CompactTable_getRuleIndex(table, cache, valueType, value, record, colourFlag);
}

/* ---- cells ---- */

namespace {

// Whether a plain cell of the store's last chunk may be kept in a run: a
// number, or a shared string shown as it is, whose XF and format the runs
// allow.
int keepInRun(void *data, int32_t, const CompactTable_CellData *cell) {
  auto *wb = (const CompactTable_Workbook *)data;
  if (cell->xfIndex >= wb->xfCount) return 0;
  if (cell->type == CompactTable_CellType_SharedString) {
    if (cell->sharedString < 0 || cell->sharedString >= wb->sharedStringCount) return 0;
    const CompactTable_SharedString *string = &wb->sharedStrings[cell->sharedString];
    if (string->runCount != 0 || cell->text != string->text) return 0;
  }
  return CompactTable_isPackableXf(wb, &wb->xfs[cell->xfIndex], cell->type == CompactTable_CellType_Number,
                                   CompactTable_Line_None);
}

// Packs the store's last chunk, when it holds records, as a full chunk is
// packed (runs of fewer cells save less than their chunk costs).
int packLast(CompactTable_CellStore *store, CompactTable_Workbook *wb) {
  return CompactTable_CellStore_packLast(store, 4, keepInRun, wb);
}

// Appends the made cell after the store's last (the store takes what it
// owns) and clears it for the next; a full last chunk is packed first.
int addCell(CompactTable_CellStore *store, CompactTable_Workbook *wb, CompactTable_CellData *cell) {
  const CompactTable_CellChunk *last = store->chunkCount > 0 ? &store->chunks[store->chunkCount - 1] : nullptr;
  if (last != nullptr && last->cells != nullptr && last->count >= CompactTable_CellStore_ChunkCells) {
    int err = packLast(store, wb);
    if (err != 0) return err;
  }
  if (CompactTable_CellStore_append(store, cell) == nullptr) return 1;
  memset(cell, 0, sizeof *cell);
  return 0;
}

} // namespace

int addTableData(Excel_Reader *reader, Excel_Sheet *sheet, CompactTable *table, uint32_t nonEmpty, uint32_t,
                 int32_t flags) {
  CompactTable_Workbook *wb = reader->workbook;
  const char *locale = Pal_getLocale();
  if (locale == nullptr) return 1;
  CompactTable_RuleCache cache = {};
  CompactTable_NumberTexts numbers;
  if (CompactTable_NumberTexts_start(&numbers, wb) != 0) return 1;
  // The cells go into the store's chunks as they are made, rows in order
  // and each row's cells left to right; each full chunk has its plain
  // numbers and shared strings packed into runs.
  CompactTable_CellStore *store = table->store;
  store->strings = &wb->sharedStrings;
  CompactTable_CellData record = {};
  CompactTable_CellData *cell = &record;
  const CompactTable_TableSizes *sizes = table->sizes;
  uint32_t made = 0;
  MergeWalk mergeWalk;
  int err = mergeWalk.start(sheet->merges, sheet->mergeCount);
  for (uint32_t ri = 0; ri < sheet->rowCount && err == 0; ri++) {
    const Excel_Row *row = sheet->rows[ri];
    if (row->row >= (uint32_t)sizes->rowCount) break;
    uint32_t end = row->count < (uint32_t)sizes->columnCount ? row->count : (uint32_t)sizes->columnCount;
    mergeWalk.toRow(row->row);
    for (uint32_t column = row->firstColumn; column < end && err == 0; column++) {
      const Excel_Cell *c = &row->cells[column];
      if (c->type == Excel_Value_Unknown || c->xf >= wb->xfCount) continue;
      if (made == nonEmpty) break;
      // A shut-down asked for is seen within a few hundred cells (each look
      // reads the clock).
      if (made % 256 == 0) err = Pal_Thread_testShutdown(reader->context);
      if (err != 0) break;
      const CompactTable_XF *xf = &wb->xfs[c->xf];
      cell->xfIndex = c->xf;
      cell->row = (int32_t)row->row;
      cell->column = (int32_t)column;
      cell->sharedString = -1;
      if (c->type == Excel_Value_Empty) {
        cell->type = CompactTable_CellType_Empty;
        err = Excel_tableGetRuleIndex(table, reader, &cache, c->type, c, cell, 0);
        if (err == 0) err = addCell(store, wb, cell);
        if (err == 0) made++;
        continue;
      }
      // The width the value is formatted for.
      int32_t width = 2048;
      uint32_t merge = mergeWalk.at(column);
      if (merge != 0xFFFF) {
        width = 0;
        for (uint32_t m = sheet->merges[merge].firstColumn;
             m <= sheet->merges[merge].lastColumn && m < (uint32_t)sizes->columnCount; m++)
          width += sizes->columnChars[m];
      } else if (column < sheet->columnsEnd) {
        width = sizes->columnChars[column];
      }
      CompactTable_SharedString own = {};
      const CompactTable_SharedString *string = nullptr;
      if (c->type == Excel_Value_String) {
        if (c->sharedString >= 0 && c->sharedString < wb->sharedStringCount) {
          string = &wb->sharedStrings[c->sharedString];
        } else {
          own.text = c->text != nullptr ? c->text : (uint16_t *)NoText;
          string = &own;
        }
      }
      // A number shown through a plain format keeps no text: it is made
      // when the cell is first shown, from the same value, format and
      // column width, as the .xlsx reader leaves it. So does a number of
      // another format once a number of its format and class showed a text
      // that was not empty (it blocks a neighbour's spilling text as its
      // own would), with the colour that text named.
      int numberClass = -1;
      int colour = 0;
      if ((c->type == Excel_Value_Double || c->type == Excel_Value_Int) && merge == 0xFFFF &&
          CompactTable_NumberTexts_later(&numbers, c->xf, c->type,
                                         c->type == Excel_Value_Double ? (const void *)&c->value.number
                                                                       : (const void *)&c->value.integer,
                                         flags, &colour, &numberClass)) {
        cell->type = CompactTable_CellType_Number;
        cell->text = nullptr;
        err = storeValue(table, cell, c, xf, row->row, column, nullptr);
        if (err == 0) err = Excel_tableGetRuleIndex(table, reader, &cache, c->type, c, cell, colour);
        if (err == 0) err = addCell(store, wb, cell);
        if (err != 0) break;
        made++;
        continue;
      }
      int32_t integer = c->value.byte;
      DataFormatRequest rq = {};
      rq.formatIndex = xf->ifmt;
      rq.formatCode = CompactTable_Workbook_getFormatStringByIndex(wb, xf->ifmt);
      rq.kind = c->type;
      rq.value = c->type == Excel_Value_Double ? (const void *)&c->value.number
                 : c->type == Excel_Value_Int  ? (const void *)&c->value.integer
                 : c->type == Excel_Value_Error ? (const void *)errorText(c->value.byte)
                 : c->type == Excel_Value_String ? (const void *)string
                                                 : (const void *)&integer;
      rq.displayFlags = flags;
      rq.context = reader->context;
      rq.columnWidth = width;
      rq.locale = locale;
      rq.bufferSize = 255;
      DataFormatResult result = {};
      err = CompactTable_decodeXLSDataFormat(&rq, &result);
      if (err != 0) break;
      CompactTable_NumberTexts_note(&numbers, xf->ifmt, numberClass, result.text == nullptr || result.text[0] == 0,
                                    result.colour);
      int ownText = c->type != Excel_Value_String;
      err = Excel_tableGetRuleIndex(table, reader, &cache, c->type, c, cell, result.colour);
      if (err == 0) {
        const uint16_t *text = result.text != nullptr ? result.text : NoText;
        if (c->type == Excel_Value_String && string != &own && string->runCount > 0 && string->runs != nullptr) {
          err = splitRuns(table, cell, text, string->runs, string->runCount, c->sharedString);
        } else if (c->type == Excel_Value_String && c->sharedString >= 0 && string != &own &&
                   text == string->text) {
          cell->type = CompactTable_CellType_SharedString;
          cell->text = string->text;
          cell->sharedString = c->sharedString;
          CompactTable_SharedString_addRef(wb, c->sharedString);
        } else {
          cell->type = CompactTable_CellType_Unicode;
          cell->text = ownText ? result.text : ustrdup(text);
          ownText = 0;
          if (cell->text == nullptr) err = 1;
        }
      }
      if (ownText) Pal_Mem_free(result.text);
      if (err == 0) err = storeValue(table, cell, c, xf, row->row, column, string);
      if (err == 0) err = addCell(store, wb, cell);
      if (err == 0) made++;
    }
    // Read into a document, a row is no longer needed once its cells are
    // in the table (a chart takes its values from the sheet being read
    // alone): its memory goes back to the heap for what follows.
    if (err == 0 && reader->doc != nullptr) Excel_Sheet_releaseRow(sheet, ri);
  }
  // The last chunk is done with too.
  if (err == 0) err = packLast(store, wb);
  if (reader->doc != nullptr) packRows(sheet);
  CompactTable_RuleCache_destroy(&cache);
  CompactTable_NumberTexts_finish(&numbers);
  mergeWalk.finish();
  if (err == 0 && sheet->mergeCount > 0) {
    auto *merges = (CompactTable_MergeArea *)Pal_Mem_malloc(sheet->mergeCount * sizeof(CompactTable_MergeArea));
    if (merges == nullptr) {
      err = 1;
    } else {
      table->store->merges = merges;
      table->store->mergeCapacity = sheet->mergeCount;
      for (uint32_t i = 0; i < sheet->mergeCount; i++)
        merges[table->store->mergeCount++] = {sheet->merges[i].firstColumn, sheet->merges[i].firstRow,
                                              sheet->merges[i].lastColumn, sheet->merges[i].lastRow};
    }
  }
  if (err != 0) {
    freeRecord(cell);
    CompactTable_CellStore_clear(store, [](void *, CompactTable_CellData *c) { freeRecord(c); }, nullptr);
    return err;
  }
  if (reader->context != nullptr && Excel_slot(reader->context)->validateSheetTables) CompactTable_validateTableStructure(table);
  return 0;
}

/* ---- the table ---- */

int Excel_tableInsert(Excel_Reader *reader, Excel_Sheet *sheet, int ordinal, uint32_t visibility) {
  if (reader == nullptr || sheet == nullptr) return 16;
  CompactTable_Workbook *wb = reader->workbook;
  if (sheet->rowCount == 0 && !sheet->haveDimensions) return 0;
  uint32_t rows = 0, columns = 0;
  Excel_estimateTableSize(sheet, reader, &rows, &columns);

  // The width of a character of XF 15's font.
  if (wb->xfCount <= 15 || wb->xfs[15].fontRef == nullptr) return 12818;
  int32_t charWidth = ((const CompactTable_Font *)wb->xfs[15].fontRef)->height * 506 / 20;
  if (charWidth == 0) return 12818;

  // Bottoms are kept down to the last row of a height of its own; the
  // rows below it are of the default height.
  uint32_t stored = 0;
  for (uint32_t i = 0; i < sheet->rowCount; i++)
    if (sheet->rows[i]->row < rows && sheet->rows[i]->row >= stored &&
        twipsToUnits(rowTwips(sheet->rows[i])) != twipsToUnits(sheet->defaultRowHeight))
      stored = sheet->rows[i]->row + 1;
  CompactTable_TableSizes *sizes =
      CompactTable_createTableSizesStoring((int32_t)rows, (int32_t)stored, (int32_t)columns, charWidth);
  if (sizes == nullptr) return 1;
  sizes->defaultRowHeight = twipsToUnits(sheet->defaultRowHeight);
  sizes->defaultColumnChars = sheet->defaultColumnWidth;
  sizes->defaultColumnWidth = charWidth * 8 + CellMargin;
  int64_t bottom = 0;
  uint32_t ri = 0;
  for (uint32_t r = 0; r < stored; r++) {
    while (ri < sheet->rowCount && sheet->rows[ri]->row < r) ri++;
    uint32_t twips = ri < sheet->rowCount && sheet->rows[ri]->row == r ? rowTwips(sheet->rows[ri])
                                                                        : sheet->defaultRowHeight;
    bottom += twipsToUnits(twips);
    sizes->rowBottoms[r] = bottom;
  }
  sizes->totalHeight = CompactTable_rowBottom(sizes, (int32_t)rows - 1);
  if (rows == 0) sizes->totalHeight = 0;
  for (uint32_t c = 0; c < columns; c++) sizes->columnChars[c] = (uint16_t)(sheet->defaultColumnWidth * 256u);
  for (uint32_t i = 0; i < sheet->columnCount; i++) {
    const Excel_ColumnFormat &f = sheet->columns[i];
    for (uint32_t c = f.first; c <= f.last && c < columns; c++)
      sizes->columnChars[c] = (f.options & 1) ? 0 : f.width;
  }
  sizes->totalWidth = 0;
  for (uint32_t c = 0; c < columns; c++) {
    sizes->columnWidths[c] = (int32_t)((int64_t)charWidth * sizes->columnChars[c] / 256) + CellMargin;
    sizes->totalWidth += sizes->columnWidths[c];
  }

  // Counting: cells with a value or a format.
  uint32_t nonEmpty = 0, filled = 0;
  for (uint32_t i = 0; i < sheet->rowCount; i++) {
    Excel_Row *row = sheet->rows[i];
    if (row->firstColumn >= columns) row->firstColumn = 0;
    if (row->row >= rows) continue;
    uint32_t end = row->count < columns ? row->count : columns;
    for (uint32_t c = row->firstColumn; c < end; c++) {
      const Excel_Cell &cell = row->cells[c];
      if (cell.type == Excel_Value_Unknown || cell.xf >= wb->xfCount) continue;
      nonEmpty++;
      if (wb->xfs[cell.xf].fls != 0) filled++;
    }
  }
  // Merge areas stay inside the table.
  for (uint32_t i = 0; i < sheet->mergeCount; i++) {
    Excel_Merge &m = sheet->merges[i];
    if (m.lastRow >= rows) m.lastRow = (uint16_t)(rows - 1);
    if (m.lastColumn >= columns) m.lastColumn = (uint16_t)(columns - 1);
    if (m.firstRow > m.lastRow) m.firstRow = m.lastRow;
    if (m.firstColumn > m.lastColumn) m.firstColumn = m.lastColumn;
  }

  CompactTable *table = nullptr;
  int err = CompactTable_create(&sizes, &table);
  if (err != 0) return err;
  table->formulas = Excel_SheetFormulas_take(&sheet->formulas, rows, columns);
  err = Excel_tableStyles(reader, table);
  if (err == 0) table->rightToLeft = (sheet->windowOptions & 0x40) != 0;
  CompactTable_Worksheet *record = nullptr;
  if (err == 0) err = CompactTable_Workbook_addTable(wb, table, sheet->name, &record);
  if (err == 0) {
    static const int32_t Visibility[3] = {CompactTable_Visible, CompactTable_Hidden, CompactTable_VeryHidden};
    err = visibility < 3 ? CompactTable_Worksheet_setVisibility(record, Visibility[visibility]) : 8;
  }
  int32_t flags = (reader->date1904 ? 2 : 0) | ((sheet->windowOptions & 0x10) ? 1 : 0);
  table->displayFlags = flags;
  if (err == 0 && nonEmpty > 0) err = addTableData(reader, sheet, table, nonEmpty, filled, flags);
  if (err == 0) err = CompactTable_buildBorders(reader->context, table, (sheet->windowOptions & 0x02) != 0);
  // The content array (an entry per cell, over a flat store) is left to the
  // code that asks for it: the cells stay in their chunks.
  for (uint32_t i = 0; i < sheet->hlinkCount && err == 0; i++) {
    const Excel_HlinkEntry &h = sheet->hlinks[i];
    err = CompactTable_attachObject(table, Excel_Hlink_destructor, h.firstRow, h.firstColumn, h.lastRow,
                                    h.lastColumn, &h.position, sizeof h.position);
  }
  for (uint32_t i = 0; i < sheet->noteCount && err == 0; i++) {
    const Excel_NoteEntry &n = sheet->notes[i];
    Excel_NoteData data = {n.objectId, n.position, table};
    err = CompactTable_attachObject(table, Excel_Note_destructor, (int32_t)n.row, (int32_t)n.column,
                                    (int32_t)n.row, (int32_t)n.column, &data, sizeof data);
  }
  if (err == 0) {
    // The sheet's record keeps what the writer copies from the source.
    record->keptFirst = sheet->keptFirst, record->keptLast = sheet->keptLast;
    record->drawingFirst = sheet->drawingFirst, record->drawingLast = sheet->drawingLast;
    sheet->keptFirst = sheet->keptLast = sheet->drawingFirst = sheet->drawingLast = nullptr;
  }
  if (err == 0 && reader->drawing != nullptr && reader->ownsDrawing) {
    // The sheet's record keeps its drawing for the writer and the notes.
    record->drawing = reader->drawing;
    reader->ownsDrawing = 0;
  }
  if (err != 0) {
    CompactTable_destroy(table);
    return err;
  }
  if (reader->doc == nullptr) return 0; // the model alone: the workbook keeps the table
  return Excel_createEdr(reader, sheet, table, ordinal, visibility != 0);
}

/* ---- document objects ---- */

int Excel_addPalette(Excel_Reader *reader, Edr_StyleRule *rule) {
  if (reader == nullptr || rule == nullptr || reader->workbook == nullptr) return 16;
  Edr_Style_Property p = {};
  auto *colours = (uint8_t *)Edr_Style_setPropertyArray(&p, Edr_StyleP_KeldaPalette, 56, 4);
  if (colours == nullptr) return 1;
  for (int i = 0; i < 56; i++) {
    memcpy(colours + 4 * i, reader->workbook->palette[i], 3);
    colours[4 * i + 3] = 255;
  }
  int err = Edr_StyleRule_addProperty(rule, &p); // the rule keeps a copy
  Edr_Style_destroyProperty(&p);
  return err;
}

int Excel_styleCallback(Excel_Reader *reader, Edr_StyleRule **rule, int32_t *styleName) {
  if (rule == nullptr) return 16;
  if (reader == nullptr || reader->doc == nullptr || reader->styleSheet == nullptr) {
    Edr_StyleRule_destroy(*rule);
    *rule = nullptr;
    return 16;
  }
  char name[24];
  usnprintfchar(name, sizeof name, "rule%d", (int)reader->styleCounter++);
  int32_t id = 0;
  int err = Edr_Dict_addCharString(reader->doc, name, &id);
  if (err == 0) err = Edr_StyleRule_setStyleNameSelector(*rule, id);
  if (err == 0) err = Edr_StyleSheet_addRule(reader->styleSheet, rule);
  Edr_StyleRule_destroy(*rule);
  *rule = nullptr;
  if (err == 0 && styleName != nullptr) *styleName = id;
  return err;
}

int Excel_createEdr(Excel_Reader *reader, Excel_Sheet *sheet, CompactTable *table, int ordinal, int hidden) {
  Edr *doc = reader->doc;
  int32_t margins[4];
  for (int i = 0; i < 4; i++) {
    double m = sheet->margins[i] * 65536.0;
    margins[i] = m > 7000 && m < 0x7FFFFFFF ? (int32_t)m : 7000;
  }
  int err = 0;
  if (reader->styleSheet == nullptr) {
    int32_t height = table->sizes->totalHeight > 0xBFFFF ? 0xC0000 : (int32_t)table->sizes->totalHeight;
    err = SSheet_Edr_createStyleSheet(reader->context, doc, height, margins[2], nullptr, nullptr,
                                      &reader->styleSheet);
  }
  Edr_StyleRule *rule = nullptr;
  int32_t styleId = 0;
  if (err == 0) err = Edr_StyleRule_create(&rule);
  if (err == 0)
    err = SSheet_Edr_addWorksheetRule(rule, ordinal, margins[2], margins[0], margins[3], margins[1], 0xC0000,
                                      0xD0000, nullptr, hidden);
  if (err == 0) err = Excel_addPalette(reader, rule);
  if (err == 0) {
    err = Excel_styleCallback(reader, &rule, &styleId);
  } else {
    Edr_StyleRule_destroy(rule);
  }
  Edr_Obj root = (Edr_Obj)reader->rootGroup;
  Edr_Obj group = nullptr;
  if (err == 0) err = Edr_Obj_setGroupStyle(doc, root, SSheet_Style_Document);
  if (err == 0) err = Edr_Primitive_group(doc, root, 2, 0, &group);
  if (err == 0) err = Edr_Obj_setGroupStyle(doc, group, styleId);
  if (err != 0) {
    Edr_Obj_releaseHandle(doc, group);
    CompactTable_destroy(table);
    return err;
  }
  // The page header, then the table (from here the document owns it), the
  // page footer and the drawing group.
  Edr_Obj master = nullptr;
  err = Edr_getMasterPageGroup(doc, ordinal, 0, &master);
  if (err == 0) err = Edr_Obj_setGroupStyle(doc, master, SSheet_Style_HeaderSection);
  if (err == 0 && sheet->header != nullptr && sheet->header[0] != 0)
    err = SSheet_Edr_createHeaderOrFooterTable(doc, master, sheet->name, ordinal, sheet->header);
  Edr_Obj_releaseHandle(doc, master);
  master = nullptr;
  if (err != 0) {
    Edr_Obj_releaseHandle(doc, group);
    CompactTable_destroy(table);
    return err;
  }
  err = Edr_Primitive_compactTable(doc, group, 2, nullptr, table);
  if (err == 0) err = Edr_getMasterPageGroup(doc, ordinal, 1, &master);
  if (err == 0) err = Edr_Obj_setGroupStyle(doc, master, SSheet_Style_FooterSection);
  if (err == 0 && sheet->footer != nullptr && sheet->footer[0] != 0)
    err = SSheet_Edr_createHeaderOrFooterTable(doc, master, sheet->name, ordinal, sheet->footer);
  Edr_Obj_releaseHandle(doc, master);
  Edr_Obj drawing = nullptr;
  if (err == 0) err = Edr_Primitive_group(doc, group, 2, 1, &drawing);
  if (err == 0) err = Excel_Escher_emitDg(reader, table, drawing);
  Edr_Obj_releaseHandle(doc, drawing);
  Edr_Obj_releaseHandle(doc, group);
  return err;
}
