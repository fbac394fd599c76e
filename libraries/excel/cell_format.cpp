#include "libraries/excel/cell_format.h"

#include <string.h>

#include "libraries/excel/border_lists.h"
#include "libraries/excel/numfmt/number_format.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/time/pal_locale.h"
#include "libraries/strings/containers/arraylist.h"
#include "libraries/strings/text/ustring.h"

namespace {

const size_t RecordSize = (sizeof(CompactTable_CellFormat) + sizeof(void *) - 1) & ~(sizeof(void *) - 1);

int compareAt(int32_t r1, int32_t c1, int32_t r2, int32_t c2) {
  if (r1 != r2) return r1 < r2 ? -1 : 1;
  if (c1 != c2) return c1 < c2 ? -1 : 1;
  return 0;
}

// Over slot addresses, as the pointer lists compare.
int cellFormatSort(const void *a, const void *b) {
  auto *x = *(const CompactTable_CellFormat *const *)a;
  auto *y = *(const CompactTable_CellFormat *const *)b;
  return compareAt(x->row, x->column, y->row, y->column);
}

// Index of the record at the address, or -1 (*insert: where it would go).
int locate(const ArrayListPtr *list, int32_t row, int32_t column, int *insert) {
  int low = 0, high = ArrayListPtr_size(list);
  while (low < high) {
    int mid = low + (high - low) / 2;
    void *e = nullptr;
    ArrayListPtr_get(list, mid, &e);
    auto *f = (const CompactTable_CellFormat *)e;
    int cmp = compareAt(f->row, f->column, row, column);
    if (cmp == 0) {
      if (insert != nullptr) *insert = mid;
      return mid;
    }
    if (cmp < 0)
      low = mid + 1;
    else
      high = mid;
  }
  if (insert != nullptr) *insert = low;
  return -1;
}

void releaseText(CompactTable_Workbook *wb, CompactTable_CellData *c) {
  if (c->type == CompactTable_CellType_SharedString) {
    if (wb != nullptr && c->sharedString >= 0) CompactTable_SharedString_release(wb, c->sharedString);
  } else if (c->text != nullptr) {
    CompactTable_storeDeletedString(wb, c->text);
  }
  c->text = nullptr;
}

} // namespace

/* ---- XFs ---- */

int CompactTable_XF_isEqualFormat(const CompactTable_XF *a, const CompactTable_XF *b) {
  CompactTable_XF x = *a, y = *b;
  x.fontRef = y.fontRef = nullptr;
  x.pfmt = y.pfmt = nullptr;
  return CompactTable_XF_isEqual(&x, &y);
}

int getOrCreateXFi(CompactTable *sheet, const CompactTable_XF *xf, int *index) {
  if (index != nullptr) *index = -1;
  if (sheet == nullptr || sheet->workbook == nullptr || xf == nullptr || index == nullptr) return 16;
  int found = CompactTable_Workbook_findXFFormat(sheet->workbook, xf);
  if (found >= 0) {
    *index = found;
    return 0;
  }
  CompactTable_XF copy = *xf;
  copy.pfmt = nullptr; // the cached code is the workbook's own
  int err = CompactTable_Workbook_appendXF(sheet->workbook, &copy, index);
  if (err == 0) CompactTable_Workbook_XF_setFormat(sheet->workbook, *index, xf->ifmt);
  return err;
}

/* ---- the list of typed values ---- */

CompactTable_CellFormat *CompactTable_createCellFormat(int type, int32_t row, int32_t column, const uint16_t *text) {
  size_t units = text != nullptr ? (size_t)ustrlen(text) + 1 : 0;
  auto *f = (CompactTable_CellFormat *)Pal_Mem_calloc(1, RecordSize + units * sizeof(uint16_t));
  if (f == nullptr) return nullptr;
  f->type = type;
  f->row = row;
  f->column = column;
  f->sharedString = -1;
  if (text != nullptr) {
    auto *inline_ = (uint16_t *)((char *)f + RecordSize);
    memcpy(inline_, text, units * sizeof(uint16_t));
    f->value.string.text = inline_;
  }
  return f;
}

const uint16_t *CompactTable_CellFormat_inlineText(const CompactTable_CellFormat *f) {
  return (const uint16_t *)((const char *)f + RecordSize);
}

int CompactTable_CellFormat_hasOwnString(const CompactTable_CellFormat *f) {
  return f != nullptr && f->type == CompactTable_Value_String && f->sharedString == -1;
}

CompactTable_CellFormat *CompactTable_findCellFormat(const ArrayListPtr *list, const CompactTable_CellAddress *a) {
  if (list == nullptr || a == nullptr) return nullptr;
  int i = locate(list, a->row, a->column, nullptr);
  if (i < 0) return nullptr;
  void *e = nullptr;
  ArrayListPtr_get(list, i, &e);
  return (CompactTable_CellFormat *)e;
}

void CompactTable_sortFormats(ArrayListPtr *list) {
  if (list != nullptr) ArrayListPtr_sort(list, cellFormatSort);
}

void removeExistingFormat(ArrayListPtr *list, const CompactTable_CellAddress *a) {
  if (list == nullptr || a == nullptr) return;
  CompactTable_CellFormat key = {};
  key.row = a->row;
  key.column = a->column;
  const CompactTable_CellFormat *slot = &key;
  ArrayListPtr_remove(list, cellFormatSort, &slot);
}

void CompactTable_cleanupCellFormat(ArrayListPtr **list) { ArrayListPtr_destroy(list); }

int CompactTable_appendFormat(ArrayListPtr **list, CompactTable_CellFormat *format, int *changed) {
  if (changed != nullptr) *changed = 0;
  if (list == nullptr || format == nullptr) {
    Pal_Mem_free(format);
    return 16;
  }
  if (*list == nullptr) {
    int err = ArrayListPtr_create(8, 8, Pal_Mem_free, list);
    if (err != 0) {
      Pal_Mem_free(format);
      return err;
    }
  }
  int insert = 0;
  int at = locate(*list, format->row, format->column, &insert);
  if (at < 0) {
    int err = ArrayListPtr_addSorted(*list, cellFormatSort, format);
    if (err != 0) {
      Pal_Mem_free(format);
      return err;
    }
    if (changed != nullptr) *changed = 1;
    return 0;
  }
  void *e = nullptr;
  ArrayListPtr_get(*list, at, &e);
  auto *old = (CompactTable_CellFormat *)e;
  if (!CompactTable_CellFormat_hasOwnString(old) && !CompactTable_CellFormat_hasOwnString(format) &&
      memcmp(old, format, sizeof *old) == 0) {
    Pal_Mem_free(format);
    return 0;
  }
  if (changed != nullptr) *changed = 1;
  if (CompactTable_CellFormat_hasOwnString(old) || CompactTable_CellFormat_hasOwnString(format)) {
    // The record's size follows its string: the new one takes the old one's
    // place, which frees the old record with its string.
    return ArrayListPtr_addSorted(*list, cellFormatSort, format);
  }
  *old = *format;
  Pal_Mem_free(format);
  return 0;
}

/* ---- cell strings ---- */

void destroyCellDataString(CompactTable_Workbook *wb, CompactTable_CellData *cell) {
  if (cell == nullptr) return;
  releaseText(wb, cell);
  cell->type = CompactTable_CellType_Empty;
  cell->sharedString = -1;
}

void clearAllCellDataStrings(CompactTable_Workbook *wb, CompactTable_CellData *cell) {
  if (cell == nullptr) return;
  destroyCellDataString(wb, cell);
  for (CompactTable_CellData *run = cell->nextRun; run != nullptr;) {
    CompactTable_CellData *next = run->nextRun;
    if (run->type != CompactTable_CellType_SharedString && run->text != nullptr)
      CompactTable_storeDeletedString(wb, run->text);
    Pal_Mem_free(run);
    run = next;
  }
  cell->nextRun = nullptr;
}

void CompactTable_setCellDataSharedString(CompactTable_CellData *cell, int32_t index) {
  if (cell != nullptr) cell->sharedString = index;
}

/* ---- display text ---- */

int formatCell(Kelda_Context *ctx, CompactTable_CellFormat *format, CompactTable *sheet, int create) {
  if (format == nullptr || sheet == nullptr) return 16;
  if (!create && format->type == CompactTable_Value_String) return 0;
  CompactTable_CellAddress at = {format->row, format->column};
  CompactTable_CellData *cell = CompactTable_getCellAtAddress(sheet, &at, create);
  if (cell == nullptr) return create ? 1 : 0;
  CompactTable_Workbook *wb = sheet->workbook;
  clearAllCellDataStrings(wb, cell);

  int exclusive = wb != nullptr && cell->xfIndex != wb->defaultXf;
  for (int32_t i = 0; exclusive && i < sheet->store->count; i++)
    if (&sheet->store->cells[i] != cell && sheet->store->cells[i].xfIndex == cell->xfIndex) exclusive = 0;

  uint16_t *text = nullptr;
  if (format->type != CompactTable_Value_Empty) {
    if (ctx == nullptr) return 16;
    int kind = format->type;
    if (kind < CompactTable_Value_Bool || kind > CompactTable_Value_String) return 8;
    if (kind == CompactTable_Value_String) {
      if (format->sharedString == -1) {
        text = ustrdup(format->value.string.text != nullptr ? format->value.string.text : (const uint16_t *)u"");
        if (text == nullptr) return 1;
      }
    } else {
      DataFormatRequest rq = {};
      rq.formatIndex = format->ifmt;
      rq.formatCode = CompactTable_Workbook_getFormatStringByIndex(wb, format->ifmt);
      rq.kind = kind;
      rq.value = kind == CompactTable_Value_Double ? (const void *)&format->value.number
                 : kind == CompactTable_Value_Error ? (const void *)format->value.error
                                                    : (const void *)&format->value.integer;
      if (kind == CompactTable_Value_Error && rq.value == nullptr) rq.value = "";
      rq.displayFlags = sheet->displayFlags;
      rq.context = ctx;
      rq.columnWidth = sheet->sizes != nullptr && format->column >= 0 && format->column < sheet->sizes->columnCount
                           ? sheet->sizes->columnChars[format->column]
                           : 0;
      rq.locale = Pal_getLocale();
      rq.bufferSize = wb != nullptr ? wb->textLimit : 0x8000;
      DataFormatResult result;
      int err = CompactTable_decodeXLSDataFormat(&rq, &result);
      if (err != 0) return err;
      text = result.text;
    }
  }

  if (wb == nullptr || wb->xfCount == 0) {
    cell->xfIndex = format->xf;
  } else if (exclusive && cell->xfIndex < wb->xfCount) {
    CompactTable_Workbook_XF_setFormat(wb, cell->xfIndex, format->ifmt);
    format->xf = cell->xfIndex;
  } else if (cell->xfIndex < wb->xfCount) {
    CompactTable_XF copy = wb->xfs[cell->xfIndex];
    copy.ifmt = format->ifmt;
    int index = -1;
    int err = getOrCreateXFi(sheet, &copy, &index);
    if (err != 0) {
      Pal_Mem_free(text);
      return err;
    }
    cell->xfIndex = format->xf = (uint16_t)index;
  } else {
    Pal_Mem_free(text);
    return 8;
  }

  if (format->type == CompactTable_Value_String && format->sharedString != -1) {
    cell->type = CompactTable_CellType_SharedString;
    cell->sharedString = format->sharedString;
    CompactTable_SharedString_addRef(wb, format->sharedString);
    cell->text = wb != nullptr && format->sharedString < wb->sharedStringCount
                     ? wb->sharedStrings[format->sharedString].text
                     : nullptr;
  } else {
    cell->type = format->type == CompactTable_Value_Empty ? CompactTable_CellType_Empty : CompactTable_CellType_Unicode;
    cell->text = text;
    cell->sharedString = -1;
  }
  return 0;
}

int formatCellCol(void *format, void *column) {
  auto *f = (CompactTable_CellFormat *)format;
  auto *c = (CompactTable_FormatColumn *)column;
  if (f->column == c->column) Error_signalOomIfOom(formatCell(c->ctx, f, c->sheet, 0));
  return 0;
}

int CompactTable_setCellFormat(Kelda_Context *ctx, CompactTable *sheet, CompactTable_CellFormat *format, int mode,
                               int *changed, int resize) {
  (void)resize; // fitting the column to the value comes with the geometry operations
  if (changed != nullptr) *changed = 0;
  if (sheet == nullptr || format == nullptr) {
    Pal_Mem_free(format);
    return 16;
  }
  CompactTable_CellAddress at = {format->row, format->column};
  const CompactTable_CellFormat *old = CompactTable_findCellFormat(sheet->cellFormats, &at);
  if (old != nullptr && (mode == 2 || (mode == 1 && old->ifmt != 0))) {
    format->ifmt = old->ifmt;
    format->xf = old->xf;
  }
  int err = formatCell(ctx, format, sheet, 1);
  if (err != 0) {
    Pal_Mem_free(format);
    return err;
  }
  return CompactTable_appendFormat(&sheet->cellFormats, format, changed);
}

/* ---- borders of one cell ---- */

int CompactTable_setCellBorder(Kelda_Context *, CompactTable *sheet, const CompactTable_CellAddress *address,
                               const CompactTable_CellBorder *border, int immediate) {
  if (sheet == nullptr || address == nullptr || border == nullptr || sheet->workbook == nullptr) return 16;
  CompactTable_CellData *cell = CompactTable_getCellAtAddress(sheet, address, 1);
  if (cell == nullptr) return 1;
  CompactTable_XF xf = {};
  if (cell->xfIndex < sheet->workbook->xfCount) xf = sheet->workbook->xfs[cell->xfIndex];
  memcpy(xf.borderIndex, border->kind, sizeof xf.borderIndex);
  memcpy(xf.borderColour, border->colour, sizeof xf.borderColour);
  memcpy(xf.borderStyle, border->style, sizeof xf.borderStyle);
  int index = -1;
  int err = getOrCreateXFi(sheet, &xf, &index);
  if (err != 0) return err;
  cell->xfIndex = (uint16_t)index;
  CompactTable_CellFormat *format = CompactTable_findCellFormat(sheet->cellFormats, address);
  if (format != nullptr) format->xf = (uint16_t)index;
  int mode = immediate ? CompactTable_Border_RebuildNow : CompactTable_Border_Mark;
  for (int32_t d = 0; d < 2 && err == 0; d++) {
    if (address->row + d <= sheet->sizes->rowCount) err = createHorizontalBorder(sheet, address->row + d, mode);
    if (err == 0 && address->column + d <= sheet->sizes->columnCount)
      err = createVerticalBorder(sheet, address->column + d, mode);
  }
  return err;
}

int CompactTable_getCellBorder(Kelda_Context *, CompactTable *sheet, const CompactTable_CellAddress *address,
                               CompactTable_CellBorder *border) {
  if (sheet == nullptr || address == nullptr || border == nullptr || sheet->workbook == nullptr) return 16;
  memset(border, 0, sizeof *border);
  CompactTable_CellData *cell = CompactTable_getCellAtAddress(sheet, address, 1);
  if (cell == nullptr) return 1;
  if (cell->xfIndex >= sheet->workbook->xfCount) return 8;
  const CompactTable_XF &xf = sheet->workbook->xfs[cell->xfIndex];
  memcpy(border->kind, xf.borderIndex, sizeof border->kind);
  memcpy(border->colour, xf.borderColour, sizeof border->colour);
  memcpy(border->style, xf.borderStyle, sizeof border->style);
  return 0;
}
