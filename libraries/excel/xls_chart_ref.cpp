// Chart data references of binary workbooks (xls_chart.h): the one 3-D
// cell or area token of a series link, and the workbook's external-sheet
// table that names its sheet.
#include "libraries/excel/xls_chart.h"

#include <string.h>

#include "libraries/drawing/chart/edr_chart.h"
#include "libraries/excel/workbook.h"
#include "libraries/excel/xls_bytes.h"
#include "libraries/excel/xls_reader.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

// The two error tokens are laid out like their live forms, so one path reads and writes both: 7
// bytes for a cell, 11 for an area.
enum { TokenRef3d = 0x3A, TokenArea3d = 0x3B, TokenRefErr3d = 0x3C, TokenAreaErr3d = 0x3D };

// The low 14 bits are the column, bit 14 its relative flag and bit 15 the relative flag of the
// row: 0xC003 is column 3 with both relative.
void splitColumn(uint16_t word, int32_t *column, int32_t *columnRelative, int32_t *rowRelative) {
  *column = word & 0x3FFF;
  *columnRelative = (word >> 14) & 1;
  *rowRelative = (word >> 15) & 1;
}

// The reverse of splitColumn. Column bits above the 14th are cut off, and a nonzero flag of any
// value sets its bit: column 3 with only the row relative gives 0x8003.
uint16_t joinColumn(int32_t column, int32_t columnRelative, int32_t rowRelative) {
  return (uint16_t)((column & 0x3FFF) | (columnRelative ? 0x4000 : 0) | (rowRelative ? 0x8000 : 0));
}

void put16(uint8_t *p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}

} // namespace

// Returns 0 for tokens that are no reference too, so the caller tells by reference->kind and not
// by the result. Only the first token is looked at; bytes after it are ignored.
int Excel_Chart_parseFormula(const uint8_t *tokens, uint32_t length, Edr_Chart_Reference *reference) {
  if (reference == nullptr) return 8;
  Edr_Chart_Reference_initialise(reference);
  if (tokens == nullptr || length == 0) return 0;
  int32_t kind = tokens[0] == TokenRef3d      ? Edr_Chart_RefKind_Cell
                 : tokens[0] == TokenArea3d    ? Edr_Chart_RefKind_Area
                 : tokens[0] == TokenRefErr3d  ? Edr_Chart_RefKind_BadCell
                 : tokens[0] == TokenAreaErr3d ? Edr_Chart_RefKind_BadArea
                                               : 0;
  // An area takes 1 byte of token, 2 of sheet index, 4 of rows and 4 of columns; a cell has half
  // the rows and columns, hence 7.
  int area = kind == Edr_Chart_RefKind_Area || kind == Edr_Chart_RefKind_BadArea;
  // A sequence shorter than its token is no reference.
  if (kind == 0 || length < (area ? 11u : 7u)) {
    Edr_Chart_Reference_finalise(reference);
    return 0;
  }
  // The number is an entry of the external-sheet table, not the position of a sheet in the
  // workbook.
  reference->sheetMode = Edr_Chart_RefSheet_Index;
  reference->sheetIndex = Xls_le16(tokens + 1);
  reference->kind = kind;
  if (area) {
    reference->firstRow = Xls_le16(tokens + 3);
    reference->lastRow = Xls_le16(tokens + 5);
    // The row's relative flag travels in the column word, so it is set here and not where the row
    // is read.
    splitColumn(Xls_le16(tokens + 7), &reference->firstColumn, &reference->firstColumnRelative,
                &reference->firstRowRelative);
    splitColumn(Xls_le16(tokens + 9), &reference->lastColumn, &reference->lastColumnRelative,
                &reference->lastRowRelative);
  } else {
    // A cell is held as an area of one cell, so code that walks first to last needs no special
    // case.
    reference->firstRow = reference->lastRow = Xls_le16(tokens + 3);
    splitColumn(Xls_le16(tokens + 5), &reference->firstColumn, &reference->firstColumnRelative,
                &reference->firstRowRelative);
    reference->lastColumn = reference->firstColumn;
    reference->lastColumnRelative = reference->firstColumnRelative;
    reference->lastRowRelative = reference->firstRowRelative;
  }
  return 0;
}

// The buffer must have room for 11 bytes: *length is only written, never read as a capacity, and
// it is left alone on failure.
int Excel_Chart_writeFormula(const Edr_Chart_Reference *reference, uint8_t *buffer, uint32_t *length) {
  if (reference == nullptr || buffer == nullptr || length == nullptr) return 16;
  static const uint8_t Tokens[5] = {0, TokenRef3d, TokenArea3d, TokenRefErr3d, TokenAreaErr3d};
  // The kind indexes Tokens, which relies on Cell, Area, BadCell and BadArea being 1 to 4 in that
  // order.
  if (reference->kind < 1 || reference->kind > 4) return 8;
  buffer[0] = Tokens[reference->kind];
  put16(buffer + 1, (uint32_t)reference->sheetIndex);
  if (reference->kind == Edr_Chart_RefKind_Area || reference->kind == Edr_Chart_RefKind_BadArea) {
    put16(buffer + 3, (uint32_t)reference->firstRow);
    put16(buffer + 5, (uint32_t)reference->lastRow);
    put16(buffer + 7, joinColumn(reference->firstColumn, reference->firstColumnRelative, reference->firstRowRelative));
    put16(buffer + 9, joinColumn(reference->lastColumn, reference->lastColumnRelative, reference->lastRowRelative));
    *length = 11;
  } else {
    put16(buffer + 3, (uint32_t)reference->firstRow);
    put16(buffer + 5, joinColumn(reference->firstColumn, reference->firstColumnRelative, reference->firstRowRelative));
    *length = 7;
  }
  return 0;
}

// Records that cannot be used are passed over with 0; 1 is returned only when memory runs out.
int Excel_readSupbook(Excel_Reader *reader, const uint8_t *body, uint32_t length) {
  CompactTable_Workbook *wb = reader != nullptr ? reader->workbook : nullptr;
  if (wb == nullptr || reader->version != Excel_BIFF8) return 0;
  if (length < 4) return 0; // not one this reader can use
  if (wb->supportingWorkbookCount == 0xFFFF) return 0;
  // Zeroed memory matters: a null file marks a book without one, and a null next ends the list.
  auto *book = (CompactTable_SupportingWorkbook *)Pal_Mem_calloc(1, sizeof(CompactTable_SupportingWorkbook));
  if (book == nullptr) return 1;
  // The workbook itself (0x0401) and add-in functions (0x3A01) have no
  // file; any other names another workbook, which charts do not read.
  uint16_t kind = Xls_le16(body + 2);
  if (length != 4 || (kind != 0x0401 && kind != 0x3A01)) {
    // The real name is not decoded. A fixed text makes file non-null, which sets the book apart
    // from the two kinds above.
    static const char External[] = "external";
    book->file = (char *)Pal_Mem_malloc(sizeof External);
    if (book->file == nullptr) {
      Pal_Mem_free(book);
      return 1;
    }
    memcpy(book->file, External, sizeof External);
  }
  // Appended at the tail, because external-sheet entries name a supporting workbook by its place
  // in record order.
  CompactTable_SupportingWorkbook **at = &wb->supportingWorkbooks;
  while (*at != nullptr) at = &(*at)->next;
  *at = book;
  wb->supportingWorkbookCount++;
  return 0;
}

// The first table read is kept; a later record is ignored once externalSheets is set.
int Excel_readExternsheet(Excel_Reader *reader, const uint8_t *body, uint32_t length) {
  CompactTable_Workbook *wb = reader != nullptr ? reader->workbook : nullptr;
  if (wb == nullptr || reader->version != Excel_BIFF8 || wb->externalSheets != nullptr) return 0;
  if (length < 2) return 0;
  // Entries beyond the body (in CONTINUE records) are left out.
  uint32_t count = Xls_le16(body);
  // An entry has 6 bytes: a body of 20 bytes that claims 5 entries yields (20 - 2) / 6 = 3.
  if (count > (length - 2) / 6) count = (length - 2) / 6;
  if (count == 0) return 0;
  auto *sheets = (CompactTable_ExternalSheet *)Pal_Mem_malloc(count * sizeof(CompactTable_ExternalSheet));
  if (sheets == nullptr) return 1;
  for (uint32_t i = 0; i < count; i++) {
    const uint8_t *e = body + 2 + 6 * i;
    sheets[i].supportingWorkbook = Xls_le16(e);
    sheets[i].firstSheet = Xls_le16(e + 2);
    sheets[i].lastSheet = Xls_le16(e + 4);
  }
  wb->externalSheets = sheets;
  wb->externalSheetCount = (uint16_t)count;
  return 0;
}
