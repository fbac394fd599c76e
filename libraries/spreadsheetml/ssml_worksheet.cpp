// The worksheet part as it streams by: rows, columns and cells with their
// values, inline strings and formulas, merges, the sheet's defaults and
// protection, and the view, pane, margins, header and footer, hyperlink and
// relationship elements. Everything is collected in the import context;
// the sheet's table is built from it afterwards (ssml_sheet_build.cpp).
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "libraries/excel/compact_table.h"
#include "libraries/excel/formula_list.h"
#include "libraries/excel/workbook.h"
#include "libraries/formula/ssheet_bytecode.h"
#include "libraries/formula/ssheet_compiler.h"
#include "libraries/formula/ssheet_utils.h"
#include "libraries/ooxml/opc.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/spreadsheetml/ssml_internal.h"
#include "libraries/spreadsheetml/ssml_tags.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Both limits are zero-based indices, so the sheet has 1,048,576 rows and 16,384 columns. Code
// that handles counts adds 1 to them; code that handles positions clamps to them as they stand.
const int32_t LastRow = 0xFFFFF, LastColumn = 0x3FFF;
// mergeCell drops merges beyond this number without an error, while the sheet's own mergeCount
// goes on counting them.
const int32_t MaxMerges = 0xFFFF;
// The sheet keeps its column capacity in 16 bits, so this is the largest capacity that can be
// stored there.
const int32_t MaxColumnRecords = 0xFFFF;
// These keep the scaled results in range: 409 points become 372,280 in units of 1/65536 inch, and
// 255 characters times 256 give 65,280, which still fits the 16-bit column width.
const double MaxRowPoints = 409, MaxColumnChars = 255, MaxMarginInches = 100;

// The argument is 64 bits wide so that a caller can subtract 1 from a large parsed number before
// clamping. Row "1048577" arrives here as 1048576 and becomes 1048575.
int32_t clampRow(int64_t r) { return r < 0 ? 0 : r > LastRow ? LastRow : (int32_t)r; }
int32_t clampColumn(int64_t c) { return c < 0 ? 0 : c > LastColumn ? LastColumn : (int32_t)c; }

// Decimal digits only (at least one), saturating at 2^40.
bool readDigits(const char *text, uint64_t *out) {
  *out = 0;
  // Missing and empty text both give false with the output at 0, so a caller that ignores the
  // result still sees a defined value.
  if (text == nullptr || *text == 0) return false;
  for (const char *p = text; *p != 0; p++) {
    if (*p < '0' || *p > '9') return false;
    // Digits past the limit are still checked but no longer added. The value therefore stays below
    // about 1.1e13: too large for any range the callers test, yet small enough to cast to int64_t
    // without overflow.
    if (*out < (1ull << 40)) *out = *out * 10 + (uint64_t)(*p - '0');
  }
  return true;
}

// A decimal integer as the C library reads it (0 for no number), clamped
// to 32 bits.
int32_t readInt(const char *text) {
  if (text == nullptr) return 0;
  // strtoll skips leading white space, accepts a sign and stops at the first other character, so
  // "12.7" gives 12 and "abc" gives 0. The lower clamp is symmetric: the smallest 32-bit value is
  // not returned.
  long long v = strtoll(text, nullptr, 10);
  return v > 0x7FFFFFFF ? 0x7FFFFFFF : v < -0x7FFFFFFF ? -0x7FFFFFFF : (int32_t)v;
}

// A finite number, clamped to [low, high]; false for NaN, infinities and
// text that is no number.
bool readNumber(const char *text, double low, double high, double *out) {
  if (text == nullptr) return false;
  char *end = nullptr;
  double v = strtod(text, &end);
  // When end has not moved, no number was found. Text after a number is tolerated, so "12pt" reads
  // as 12. On false the output is left untouched, which lets callers keep the default they set
  // beforehand.
  if (end == text || !isfinite(v)) return false;
  *out = v < low ? low : v > high ? high : v;
  return true;
}

// Null comes back both for null text and for lack of memory. The callers pass attribute values
// that are present, so they treat null as out of memory. The copy belongs to the caller, who
// releases it with Pal_Mem_free.
char *copyText(const char *text) {
  if (text == nullptr) return nullptr;
  size_t n = strlen(text);
  char *copy = (char *)Pal_Mem_malloc(n + 1);
  if (copy != nullptr) memcpy(copy, text, n + 1);
  return copy;
}

// Gives the innermost element that was pushed, which is not the innermost open tag: a row, for
// one, is not pushed, so between cells the worksheet is on top. The end functions compare this
// with their own code before they pop, which keeps misplaced tags from unbalancing the stack.
uint8_t top(Ssml_Context *c) { return Ssml_Utils_peekElement(&c->stack); }

// Null without a sheet, and also when the sheet holds no properties data, so callers test the
// result before they store anything in it.
Ssml_SheetPropertiesData *properties(Ssml_Context *c) {
  return c->sheet != nullptr ? (Ssml_SheetPropertiesData *)c->sheet->properties.data : nullptr;
}

// The context keeps the open cell's index rather than its address, and the end functions look the
// record up afresh. Between cells the index is -1 and the result is null.
CompactTable_CellData *currentCell(Ssml_Context *c) {
  // The open cell is the last one read, a record of the last chunk.
  return c->ws.current >= 0 && c->ws.current < c->ws.cells.count ? CompactTable_CellStore_edit(&c->ws.cells, c->ws.current)
                                                                   : nullptr;
}

// Makes room for at least need elements, counted in elements and not bytes. On failure the array
// and its capacity are unchanged and still belong to the caller. Elements are moved by realloc and
// new ones are zeroed bytewise, so T has to be a plain type without constructors that matter.
template <typename T>
int growArray(T **array, int32_t *capacity, int64_t need, int32_t first) {
  if (need <= *capacity) return 0;
  // With need bounded here, one and a half times any capacity reached this way stays below 2^31,
  // so the cast back to int32_t holds.
  if (need > 0x3FFFFFFF) return Error_OutOfMemory;
  // By half again: the cell array of a large sheet is its biggest block.
  int64_t next = *capacity == 0 ? first : (int64_t)*capacity + *capacity / 2;
  // Half of a tiny capacity rounds down to nothing, so the need decides. Starting from 1 and
  // adding one element at a time, the capacities go 1, 2, 3, 4, 6, 9.
  if (next < need) next = need;
  T *grown = (T *)Pal_Mem_realloc(*array, (size_t)next * sizeof(T));
  if (grown == nullptr) return Error_OutOfMemory;
  memset(grown + *capacity, 0, (size_t)(next - *capacity) * sizeof(T));
  *array = grown;
  *capacity = (int32_t)next;
  return 0;
}

// Called when a value or an inline string ends, so a cell that has only a style does not move the
// sheet's last used row and column. growSheet, in contrast, counts a cell as soon as its start tag
// is read.
void raiseUsed(Ssml_Context *c, const CompactTable_CellData *cell) {
  if (c->sheet == nullptr || cell == nullptr) return;
  if (cell->row > c->sheet->lastRow) c->sheet->lastRow = cell->row;
  if (cell->column > c->sheet->lastColumn) c->sheet->lastColumn = cell->column;
}

/* ---- the worksheet and its rows, columns and defaults ---- */

void startWorksheet(Ssml_Context *c) {
  // The reset releases what an earlier sheet left behind, its table included, and zeroes the whole
  // state. It has to come first, as the fields set below would be wiped otherwise.
  Ssml_Worksheet_reset(c, 1);
  Ssml_Worksheet *ws = &c->ws;
  // Bit 0 is on unless the sheet view turns zeros off: sheetView clears it for showZeros="0".
  c->sheetFlags |= 1;
  if (c->sheet != nullptr) {
    c->sheet->flags |= Ssml_Sheet_ShowGrid;
    // With -1 for "no used cell yet", a first value in row 0 and column 0 already counts as higher
    // in raiseUsed.
    c->sheet->lastRow = c->sheet->lastColumn = -1;
  }
  int32_t charWidth = 0;
  // The width comes from the first font, so the styles have to be read before the worksheet.
  // Without a font the import fails here, before started is set, and the handlers then ignore the
  // sheet's other elements.
  int err = c->fontCount > 0 ? Ssml_Stylesheet_getDefaultCharWidth(c->fonts[0], &charWidth) : Error_MissingArgument;
  if (err != 0) return Ssml_fail(c, err);
  ws->started = 1;
  ws->charWidth = charWidth;
  // In units of 1/65536 inch this is a quarter of an inch, or 18 points, the same scale that
  // setSheetFormatPr uses for defaultRowHeight.
  ws->defaultRowHeight = 0x4000;
  ws->defaultColumnChars = 8;
  // Eight characters of the default font plus a fixed extra. With a character width of 5000 the
  // result is 43,494. setSheetFormatPr applies the same formula to the sheet's own default.
  ws->defaultColumnWidth = (int32_t)((int64_t)8 * charWidth + 3494);
  ws->current = -1;
  Ssml_Utils_pushElement(&c->stack, Ssml_El_Worksheet);
}

// Turns a cell's zero-based position into counts. usedRows follows the cells read and nothing
// else, whereas columnCount and rowCount can also be raised by Ssml_Worksheet_updateSheetSize.
void growSheet(Ssml_Context *c, int32_t row, int32_t column) {
  if (column + 1 > c->ws.columnCount) c->ws.columnCount = column + 1;
  if (row + 1 > c->ws.rowCount) c->ws.rowCount = row + 1;
  if (row + 1 > c->ws.usedRows) c->ws.usedRows = row + 1;
}

} // namespace

// Sets the position that the row's cells start from and records the row if it says anything beyond
// the defaults. The position is updated in the attribute loop, so it holds even when no record is
// made.
void Ssml_Worksheet_setRowInfo(Ssml_Context *c, const char **attributes) {
  if (c == nullptr || c->stop) return;
  // Cells without an address are placed by this counter, so it starts again at the first column
  // with each row.
  c->ws.nextColumn = 0;
  Ssml_RowInfo info = {};
  // A row without an "r" attribute takes the place after the previous row, since the end of a row
  // element advances ws.row.
  info.row = c->ws.row;
  bool ignore = false;
  // Attributes come as alternating names and values, ended by a null name; an empty name ends the
  // list too. The other attribute loops here walk the list the same way.
  for (int i = 0; attributes[i] != nullptr && attributes[i][0] != 0; i += 2) {
    const char *name = attributes[i], *value = attributes[i + 1];
    if (strcmp(name, "r") == 0) {
      uint64_t r = 0;
      // A row number of 0 or one that is not all digits leaves the position alone and suppresses
      // the record; the row's cells are still read. A good number is one-based, so r="5" sets row
      // 4.
      if (!readDigits(value, &r) || r == 0) ignore = true;
      else info.row = c->ws.row = clampRow((int64_t)r - 1);
    } else if (strcmp(name, "s") == 0) {
      uint64_t s = 0;
      info.style = readDigits(value, &s) && s <= 0xFFFF ? (uint16_t)s : 0;
    } else if (strcmp(name, "ht") == 0) {
      double ht = 0;
      // Points become units of 1/65536 inch, cut to a whole number: ht="15" gives 13,653. An
      // unreadable height leaves 0, which the test below treats as no height.
      if (readNumber(value, 0, MaxRowPoints, &ht)) info.height = (int32_t)(int64_t)(ht * 65536.0 / 72.0);
    } else if (strcmp(name, "customFormat") == 0) {
      info.customFormat = Ssml_Utils_readBool(value, 0) == 1;
    } else if (strcmp(name, "collapsed") == 0) {
      info.collapsed = Ssml_Utils_readBool(value, 0) == 1;
    } else if (strcmp(name, "hidden") == 0) {
      info.hidden = Ssml_Utils_readBool(value, 0) == 1;
    } else if (strcmp(name, "ph") == 0) {
      info.phonetic = Ssml_Utils_readBool(value, 0) == 1;
    } else if (strcmp(name, "outlineLevel") == 0) {
      info.outlineLevel = (uint8_t)(readInt(value) & 0xFF);
    }
  }
  if (ignore || c->sheet == nullptr) return;
  // A style alone does not earn a record; it matters together with customFormat. Plain rows are
  // thus left out, which keeps the list short for sheets with many of them.
  if (info.height == 0 && !info.customFormat && !info.collapsed && !info.hidden && !info.phonetic &&
      info.outlineLevel == 0)
    return;
  Ssml_Sheet *s = c->sheet;
  // A row that says what the one before it said extends its record.
  Ssml_RowInfo *last = s->rowCount > 0 ? &s->rows[s->rowCount - 1] : nullptr;
  // Only the directly following row can join. If rows 5 to 7 are all just hidden, the first makes
  // a record and the other two raise its "more" to 2; a gap or a differing attribute starts a new
  // record.
  if (last != nullptr && Ssml_RowInfo_last(last) + 1 == info.row && Ssml_RowInfo_alike(last, &info)) {
    last->more++;
    return;
  }
  if (growArray(&s->rows, &s->rowCapacity, (int64_t)s->rowCount + 1, 1) != 0) return Ssml_fail(c, Error_OutOfMemory);
  s->rows[s->rowCount++] = info;
}

void Ssml_Worksheet_setColInfo(Ssml_Context *c, const char **attributes) {
  if (c == nullptr || c->stop || c->sheet == nullptr) return;
  Ssml_ColumnInfo info = {};
  // Widths are held in 1/256 of a character, so this default is 8 characters.
  info.width = 2048;
  uint64_t min = 0, max = 0;
  bool haveMin = false, haveMax = false;
  for (int i = 0; attributes[i] != nullptr && attributes[i][0] != 0; i += 2) {
    const char *name = attributes[i], *value = attributes[i + 1];
    if (strcmp(name, "min") == 0) haveMin = readDigits(value, &min);
    else if (strcmp(name, "max") == 0) haveMax = readDigits(value, &max);
    else if (strcmp(name, "width") == 0) {
      double w = 0;
      // Truncated to 1/256 of a character: width="8.43" gives 2158.
      if (readNumber(value, 0, MaxColumnChars, &w)) info.width = (uint16_t)(uint32_t)(w * 256.0);
    } else if (strcmp(name, "style") == 0) {
      uint64_t s = 0;
      // A style that is present but unreadable or too large becomes 0xFFFF, which differs from the
      // 0 of a column without a style attribute.
      info.style = (uint16_t)(readDigits(value, &s) && s <= 0xFFFF ? s : 0xFFFF);
    } else if (strcmp(name, "hidden") == 0) {
      info.hidden = Ssml_Utils_readBool(value, 0);
    } else if (strcmp(name, "phonetic") == 0) {
      info.phonetic = Ssml_Utils_readBool(value, 0);
    } else if (strcmp(name, "collapsed") == 0) {
      info.collapsed = Ssml_Utils_readBool(value, 0);
    } else if (strcmp(name, "outlineLevel") == 0) {
      info.outlineLevel = readInt(value) & 0xFF;
    }
  }
  // Both ends are required, one-based and in order. A column element that breaks this is skipped
  // without failing the import.
  if (!haveMin || !haveMax || min == 0 || max == 0 || max < min) return;
  // min="2" max="4" becomes columns 1 to 3. Ends beyond the sheet are pulled in, so max="20000"
  // gives 16383.
  info.firstColumn = clampColumn((int64_t)min - 1);
  info.lastColumn = clampColumn((int64_t)max - 1);
  Ssml_Sheet *s = c->sheet;
  if (s->columnCount >= MaxColumnRecords) return;
  // growArray works on a 32-bit capacity while the sheet stores 16 bits, hence the local copy that
  // is written back after the growth.
  int32_t capacity = s->columnCapacity;
  int err = growArray(&s->columns, &capacity, (int64_t)s->columnCount + 1, 1);
  // Growing by half can pass what 16 bits hold: 50,000 would become 75,000. Recording a smaller
  // capacity than the block has does no harm, and since the count is checked against the same
  // limit above, the array needs no growth after that.
  if (err == 0 && capacity > MaxColumnRecords) capacity = MaxColumnRecords;
  if (err != 0) return Ssml_fail(c, err);
  s->columnCapacity = (uint16_t)capacity;
  s->columns[s->columnCount++] = info;
}

void Ssml_Worksheet_setSheetFormatPr(Ssml_Context *c, const char **attributes) {
  if (c == nullptr || c->stop) return;
  Ssml_SheetPropertiesData *props = properties(c);
  for (int i = 0; attributes[i] != nullptr && attributes[i][0] != 0; i += 2) {
    const char *name = attributes[i], *value = attributes[i + 1];
    double v = 0;
    if (strcmp(name, "defaultRowHeight") == 0) {
      // The same conversion as a row's "ht": 15 points give 13,653. An unreadable value keeps the
      // default from startWorksheet.
      if (readNumber(value, 0, MaxRowPoints, &v)) c->ws.defaultRowHeight = (int32_t)(int64_t)(v * 65536.0 / 72.0);
    } else if (strcmp(name, "defaultColWidth") == 0) {
      // The fraction is dropped before multiplying, so 8.43 counts as 8 characters here. The exact
      // text is kept in the properties below.
      if (readNumber(value, 0, MaxColumnChars, &v))
        c->ws.defaultColumnWidth = (int32_t)((int64_t)v * c->ws.charWidth + 3494);
      if (props != nullptr) {
        // The old text is released first because the attribute may replace an earlier one. If the
        // copy fails, the field is already null and nothing points at the freed block.
        Pal_Mem_free(props->defaultColWidth);
        if ((props->defaultColWidth = copyText(value)) == nullptr) return Ssml_fail(c, Error_OutOfMemory);
      }
    } else if (strcmp(name, "thickBottom") == 0) {
      if (Ssml_Utils_readBool(value, 0) && c->sheet != nullptr) c->sheet->flags |= Ssml_Sheet_ThickBottom;
    } else if (strcmp(name, "thickTop") == 0) {
      if (Ssml_Utils_readBool(value, 0) && c->sheet != nullptr) c->sheet->flags |= Ssml_Sheet_ThickTop;
    } else if (strcmp(name, "zeroHeight") == 0) {
      // viewFlags also holds the bits that sheetView sets and clears, so this and the next flag
      // are added with |= and leave the others alone.
      if (Ssml_Utils_readBool(value, 0) && props != nullptr) props->viewFlags |= 0x800;
    } else if (strcmp(name, "customHeight") == 0) {
      if (Ssml_Utils_readBool(value, 0) && props != nullptr) props->viewFlags |= 0x400;
    }
  }
}

// Takes counts, not indices, and can raise the sizes but not lower them. For 5 columns and 10 rows
// the sheet's last column becomes at least 4 and its last row at least 9; counts of 0 change
// nothing.
int Ssml_Worksheet_updateSheetSize(void *ctx, int32_t columns, int32_t rows) {
  Ssml_Context *c = (Ssml_Context *)ctx;
  if (c == nullptr) return Error_MissingArgument;
  if (columns > LastColumn + 1) columns = LastColumn + 1;
  if (rows > LastRow + 1) rows = LastRow + 1;
  if (columns > c->ws.columnCount) c->ws.columnCount = columns;
  if (rows > c->ws.rowCount) c->ws.rowCount = rows;
  if (c->sheet != nullptr) {
    if (columns - 1 > c->sheet->lastColumn) c->sheet->lastColumn = columns - 1;
    if (rows - 1 > c->sheet->lastRow) c->sheet->lastRow = rows - 1;
  }
  return 0;
}

namespace {

/* ---- cells ---- */

int readRange(const char *text, int32_t range[4]);

// Parts smaller than this take their cells by growing the array: the
// copies of a few thousand cells cost less than reading the part twice.
const uint32_t PresizeFromBytes = 64 * 1024;
// A cell start tag takes at least this many bytes ("<c/>"). A dimension
// is believed when the part has between the second and the third many
// bytes for each cell of its range (a full sheet's cells take 20 to 40): a
// range larger than the bytes is a sparse sheet's (or a false claim),
// whose room would go mostly unused; one far smaller is no count either.
const int64_t LeastCellBytes = 4, LeastDimensionCellBytes = 20, MostDimensionCellBytes = 256;
// The most room taken on the part's word alone (its size is the archive's
// claim, not bytes read): a sheet of more cells has them counted.
const int64_t MostPresizedCells = (int64_t)1 << 22;

// The cell start tags in the part's bytes: "<c" (or "<prefix:c", the
// prefix of the main namespace) followed by white space, '>' or '/'. Tags
// in comments or of a foreign namespace bound to the same prefix count
// too: the count is room to take, never more than the bytes allow.
int countCellTags(Opc_Part *part, const char *prefix, int64_t *count) {
  *count = 0;
  // Room for '<', a prefix of up to 69 bytes, ':' and 'c', without a terminator as the comparison
  // is by length. A longer prefix is refused, and presizeCells then does without a count.
  char tag[72];
  size_t prefixLength = strlen(prefix);
  if (prefixLength + 3 > sizeof tag) return Error_MissingArgument;
  size_t tagLength = 0;
  tag[tagLength++] = '<';
  if (prefixLength > 0) {
    memcpy(tag + tagLength, prefix, prefixLength);
    tagLength += prefixLength;
    tag[tagLength++] = ':';
  }
  tag[tagLength++] = 'c';
  // Each chunk follows the bytes of the last that could start a tag.
  const size_t Chunk = 16 * 1024, Keep = sizeof tag;
  // What is carried over between chunks is at most the tag's length, which fits in Keep, so a full
  // chunk can be read behind it without passing the end of the buffer.
  unsigned char *buffer = (unsigned char *)Pal_Mem_malloc(Keep + Chunk);
  if (buffer == nullptr) return Error_OutOfMemory;
  size_t held = 0;
  int err = 0;
  for (;;) {
    size_t got = 0;
    err = Opc_Part_read(part, buffer + held, Chunk, &got);
    if (err != 0 || got == 0) break;
    size_t n = held + got, at = 0;
    // A match needs the byte after the tag as well, so the last tagLength bytes are not judged
    // yet. If a chunk ends in "<c", these two bytes are carried over and the first byte of the
    // next chunk decides whether it was a cell or, say, "<cols".
    while (at + tagLength < n) {
      const unsigned char *open = (const unsigned char *)memchr(buffer + at, '<', n - tagLength - at);
      if (open == nullptr) {
        // No '<' is left in the part searched, so everything but the unjudged tail can be dropped.
        at = n - tagLength;
        break;
      }
      at = (size_t)(open - buffer);
      unsigned char next = buffer[at + tagLength];
      if (memcmp(buffer + at, tag, tagLength) == 0 &&
          (next == ' ' || next == '>' || next == '/' || next == '\t' || next == '\n' || next == '\r'))
        ++*count;
      // Moving one byte on is enough, since memchr finds the next '<' from there.
      at++;
    }
    held = n - at;
    // The ranges may overlap when little was read, hence memmove and not memcpy.
    memmove(buffer, buffer + at, held);
    // A read that does not fill the chunk is taken as the last one.
    if (got < Chunk) break;
  }
  Pal_Mem_free(buffer);
  return err;
}

// The state moves from Not to ByDimension when room was taken by an estimate, and from there to
// Done once that room is full and the tags have been counted. A small part, or one that cannot be
// opened, goes to Done at once.
enum { Presize_Not = 0, Presize_Done = 1, Presize_ByDimension = 2 };

// Room for the part's cells, taken before the first cell comes: the
// dimension's area when the part's size bears it out, else the cells a
// full sheet's bytes hold (LeastDimensionCellBytes a cell), bounded by the
// part's inflated size either way. Cells beyond that room bring a count of
// the cell start tags of the part (reading it a second time), once, and
// the array takes the room counted. Without a count (a small
// part, one that cannot be read again, or no memory for the whole) the
// array grows as the cells come; the room left over is given back when
// the table is built.
void presizeCells(Ssml_Context *c) {
  Ssml_Worksheet *ws = &c->ws;
  // Has to be read before the state is overwritten in the next line. Done is set up front so that
  // any early return below means no further attempt.
  bool recount = ws->presized == Presize_ByDimension;
  ws->presized = Presize_Done;
  const char *prefix = c->prefixes[Ooxml_Slot_Spreadsheet];
  if (c->partName == nullptr || c->ooxml == nullptr || prefix == nullptr) return;
  Opc_Part *part = nullptr;
  if (Opc_Part_open(c->ooxml->package, c->partName, &part) != 0) return;
  int64_t size = Opc_Part_getSize(part), expected = 0, area = ws->dimensionCells;
  if (size >= PresizeFromBytes) {
    // For a part of 2,000,000 bytes the accepted areas run from 7,812 to 100,000 cells. A
    // dimension of A1:J5000, 50,000 cells, is used as it is; one of the whole sheet is not, and
    // the room is then 100,000.
    if (!recount && area > 0 && area <= size / LeastDimensionCellBytes && area >= size / MostDimensionCellBytes) {
      expected = area;
      ws->presized = Presize_ByDimension;
    } else if (!recount) {
      expected = size / LeastDimensionCellBytes;
      ws->presized = Presize_ByDimension;
    } else if (countCellTags(part, prefix, &expected) != 0) {
      // A failed count may have counted part of the tags already; it is discarded and the array
      // keeps growing step by step.
      expected = 0;
    }
    // The cap of 4,194,304 cells applies to the estimates. On a recount the state is Done, so a
    // counted number passes and is bounded by the part's size below.
    if (ws->presized == Presize_ByDimension && expected > MostPresizedCells) expected = MostPresizedCells;
  }
  Error_signalOomIfOom(Opc_Part_close(part));
  if (expected > size / LeastCellBytes) expected = size / LeastCellBytes;
  // Up to 64 entries the first growth in startCell gives the same room. The comparison with the
  // present capacity keeps the realloc from shrinking an array that already holds entries.
  if (expected <= 64 || expected <= ws->typeCapacity || expected > 0x3FFFFFFF) return;
  // Failing, the old block stays as it was. The cells themselves come in
  // chunks.
  auto *types = (uint8_t *)Pal_Mem_realloc(ws->valueTypes, (size_t)expected);
  // Not an error: startCell calls growArray right afterwards, which asks for much less and reports
  // a failure if even that cannot be had.
  if (types == nullptr) return;
  ws->valueTypes = types;
  // The new room is not zeroed, which is fine because startCell writes an entry as its cell is
  // appended. This capacity is also the mark at which startCell asks for the recount.
  ws->typeCapacity = (int32_t)expected;
}

// The dimension element's range, the bounds of the used cells as the
// writer saw them: a hint for the room the cells take (a damaged one is
// none).
void dimension(Ssml_Context *c, const char *name, const char **attributes) {
  // Of use only before the first cell, as by then the room has been taken.
  if (c->ws.presized || top(c) != Ssml_El_Worksheet) return;
  const char *local = strrchr(name, ':');
  // The element arrives without a tag id of its own, so its namespace is checked by hand: in
  // "x:dimension" the prefix has length 1 and must equal the prefix bound to the main namespace.
  // Without a colon the length is 0 and that prefix must be empty.
  size_t prefixLength = local != nullptr ? (size_t)(local - name) : 0;
  local = local != nullptr ? local + 1 : name;
  const char *prefix = c->prefixes[Ooxml_Slot_Spreadsheet];
  if (strcmp(local, "dimension") != 0 || prefix == nullptr || strlen(prefix) != prefixLength ||
      memcmp(prefix, name, prefixLength) != 0)
    return;
  const char *ref = Ssml_Utils_attribute(attributes, "ref");
  int32_t range[4];
  if (ref == nullptr || readRange(ref, range) != 0) return;
  // The first factor is widened because a whole sheet has 2^34 cells. "A1:C10" gives (9 - 0 + 1) *
  // (2 - 0 + 1) = 30.
  c->ws.dimensionCells = (int64_t)(range[2] - range[0] + 1) * (range[3] - range[1] + 1);
}

// A plain cell address (capital column letters and row digits, nothing
// after them) into its zero-based column and row; false for any other
// text, which the general reference reader reads.
bool plainCellRef(const char *text, int32_t *column, int32_t *row) {
  const char *p = text;
  int32_t c = 0, r = 0;
  // Letters count in base 26 with A as 1, not 0: "AB" is 1 * 26 + 2 = 28, so column 27 when
  // zero-based. "XFD" gives 16384, the last one allowed. Stopping after three letters, and after
  // seven digits below, keeps the sums far from overflow.
  for (; *p >= 'A' && *p <= 'Z' && p - text < 3; p++) c = c * 26 + (*p - 'A' + 1);
  const char *digits = p;
  for (; *p >= '0' && *p <= '9' && p - digits < 7; p++) r = r * 10 + (*p - '0');
  // Besides the ranges this demands at least one letter, at least one digit and nothing after
  // them, so "A1:B2", "$A$1" and "a1" all go to the general reader. The outputs are not written on
  // false.
  if (digits == text || p == digits || *p != 0 || c > LastColumn + 1 || r == 0 || r > LastRow + 1) return false;
  *column = c - 1;
  *row = r - 1;
  return true;
}

void startCell(Ssml_Context *c, const char **attributes) {
  Ssml_Worksheet *ws = &c->ws;
  CompactTable_CellData cell = {};
  // Without an "r" attribute the cell lands in the current row, right after the previous cell.
  cell.row = clampRow(ws->row);
  cell.column = clampColumn(ws->nextColumn);
  cell.type = CompactTable_CellType_Unicode;
  cell.sharedString = -1;
  int32_t valueType = 2;
  for (int i = 0; attributes[i] != nullptr && attributes[i][0] != 0; i += 2) {
    const char *name = attributes[i], *value = attributes[i + 1];
    // The names a cell has are one letter long.
    if (name[1] != 0) continue;
    if (name[0] == 'r') {
      int32_t column = 0, row = 0;
      if (!plainCellRef(value, &column, &row)) {
        // Unlike a bad row number, an address that the general reader rejects as well ends the
        // import.
        int err = Ssml_Utils_resolveRefs(value, &column, &row, nullptr, nullptr, nullptr);
        if (err != 0) return Ssml_fail(c, err);
      }
      // The address decides the cell's own row but does not move ws->row, so a later cell without
      // an address still falls in the row given by the row element.
      cell.row = clampRow(row);
      cell.column = clampColumn(column);
    } else if (name[0] == 's') {
      uint64_t s = 0;
      bool ok = readDigits(value, &s);
      // An index outside the workbook's formats becomes 0. The formats therefore have to be in the
      // workbook before the sheet is read, or styled cells lose their style here.
      uint16_t xf = ok && c->workbook != nullptr && s < (uint64_t)c->workbook->xfCount ? (uint16_t)s : 0;
      cell.xfIndex = cell.ruleIndex = xf;
    } else if (name[0] == 't') {
      Ssml_Utils_getCellType(nullptr, value, &valueType, &cell, nullptr, nullptr);
    }
  }
  // Stays at the last column instead of running past it, so a cell without an address after XFD is
  // placed in XFD again.
  ws->nextColumn = cell.column + 1 > LastColumn ? LastColumn : cell.column + 1;
  growSheet(c, cell.row, cell.column);
  int32_t count = ws->cells.count;
  // Tried at the first cell, and once more when the room taken on an estimate is used up. The
  // count equals the capacity exactly at the moment one more entry is needed.
  if (ws->presized == Presize_Not || (ws->presized == Presize_ByDimension && count == ws->typeCapacity))
    presizeCells(c);
  // valueTypes runs parallel to the cell store: entry i describes cell i. It has to grow before
  // the append, so that a failure leaves no cell without an entry.
  int err = growArray(&ws->valueTypes, &ws->typeCapacity, (int64_t)count + 1, 64);
  if (err != 0) return Ssml_fail(c, err);
  if (count > 0) {
    // In order means strictly ascending by row, then by column, so a second cell at the same
    // address counts as out of order too. Once set, the mark stays for the rest of the sheet.
    int32_t row = ws->lastCellRow, column = ws->lastCellColumn;
    // Out of order, the cells go on in chunks as they come (packed as
    // others are) and are sorted as the table is built.
    if (!ws->unsorted && (row > cell.row || (row == cell.row && column >= cell.column))) ws->unsorted = 1;
  }
  ws->lastCellRow = cell.row;
  ws->lastCellColumn = cell.column;
  if (count == 0 || cell.column > ws->widestColumn) ws->widestColumn = cell.column;
  // A full chunk is done with: its plain numbers are packed.
  const CompactTable_CellChunk *last = ws->cells.chunkCount > 0 ? &ws->cells.chunks[ws->cells.chunkCount - 1] : nullptr;
  // Packing waits until the next cell starts because the last cell of a full chunk may still be
  // changed by its value, formula or end tag.
  if (last != nullptr && last->cells != nullptr && last->count >= CompactTable_CellStore_ChunkCells &&
      (err = Ssml_Worksheet_packCells(c)) != 0)
    return Ssml_fail(c, err);
  if (CompactTable_CellStore_append(&ws->cells, &cell) == nullptr) return Ssml_fail(c, Error_OutOfMemory);
  ws->valueTypes[count] = (uint8_t)valueType;
  ws->current = count;
  // These tell endCell whether this cell had a formula and a value element. They are per cell, so
  // they must not carry over from the one before.
  ws->cellFormula = ws->cellValue = 0;
  Ssml_Utils_pushElement(&c->stack, Ssml_El_C);
}

// Releases the runs behind the cell with their texts, but not the cell record or its own text. The
// next link is read before its holder is freed.
void freeRuns(CompactTable_CellData *cell) {
  for (CompactTable_CellData *run = CompactTable_CellData_nextRun(cell); run != nullptr;) {
    CompactTable_CellData *next = CompactTable_CellData_nextRun(run);
    Pal_Mem_free(run->text);
    Pal_Mem_free(run);
    run = next;
  }
  CompactTable_CellData_setNextRun(cell, nullptr);
}

void dropText(const Ssml_Worksheet *ws, CompactTable_CellData *cell) {
  // This function holds the ownership rule for a cell's text. A shared string's text belongs to
  // the workbook, a short text to the sheet's text blocks, a number has none, and what remains is
  // a block of the cell's own that is freed here.
  freeRuns(cell);
  // The type goes back to Unicode along with the cleared text, so a caller that stores a number
  // sets the Number type after this call, not before.
  if (cell->type == CompactTable_CellType_Number) cell->type = CompactTable_CellType_Unicode; // no block
  else if (cell->type != CompactTable_CellType_SharedString && !CompactTable_TextBlock_holds(ws->texts, cell->text))
    Pal_Mem_free(cell->text);
  cell->text = nullptr;
}

} // namespace

// Cuts the text into pieces at the runs' starts: the first non-empty piece goes into the cell
// itself, the others into run records chained behind it. The pieces are copies, so the text stays
// the caller's. The cell's old text must have been dropped before, as its pointer is simply
// overwritten.
int Ssml_splitRuns(CompactTable_CellData *cell, const uint16_t *text, const CompactTable_Run *runs,
                   uint32_t count) {
  cell->text = nullptr;
  cell->type = CompactTable_CellType_Unicode;
  uint32_t length = (uint32_t)ustrlen(text);
  // Pieces: the text before the first run (the cell's own font), then each run.
  CompactTable_CellData *last = nullptr;
  int err = 0;
  // Index -1 stands for the text before the first run. For "Hello world" with one run at 6, the
  // pieces are "Hello " with font 0 and "world" with the run's font; a run at 0 leaves the leading
  // piece empty. The counter is signed and 64 bits wide so that -1 compares properly with the
  // unsigned count.
  for (int64_t i = -1; i < (int64_t)count && err == 0; i++) {
    uint32_t start = i < 0 ? 0 : runs[i].first;
    uint32_t end = i + 1 < (int64_t)count ? runs[i + 1].first : length;
    // Run positions come from the collected string and are held to its length here. Runs that
    // start at or after the following one give an empty piece, which is skipped.
    if (start > length) start = length;
    if (end > length) end = length;
    if (end <= start) continue;
    uint16_t *piece = (uint16_t *)Pal_Mem_malloc((size_t)(end - start + 1) * sizeof(uint16_t));
    if (piece == nullptr) {
      err = Error_OutOfMemory;
      break;
    }
    memcpy(piece, text + start, (size_t)(end - start) * sizeof(uint16_t));
    piece[end - start] = 0;
    uint16_t font = i < 0 ? 0 : (uint16_t)runs[i].font;
    if (last == nullptr) {
      cell->text = piece;
      cell->fontIndex = font;
      last = cell;
      continue;
    }
    CompactTable_CellData *run = (CompactTable_CellData *)Pal_Mem_malloc(sizeof(CompactTable_CellData));
    if (run == nullptr) {
      Pal_Mem_free(piece);
      err = Error_OutOfMemory;
      break;
    }
    *run = *cell;
    // The copy above also took the cell's link. From the third piece on, that link leads to the
    // second piece, and keeping it would close the chain into a ring.
    CompactTable_CellData_setNextRun(run, nullptr);
    run->text = piece;
    run->fontIndex = font;
    run->sharedString = -1;
    CompactTable_CellData_setNextRun(last, run);
    last = run;
  }
  // On failure the pieces made so far stay linked to the cell and are released with it by
  // dropText.
  return err;
}

namespace {

// The cell takes an inline string (its text is taken over, its runs split
// it into a chain of run records with their own copies).
int takeInlineString(const Ssml_Worksheet *ws, CompactTable_CellData *cell, CompactTable_SharedString *string) {
  // The old text goes first, since its release depends on the cell's type, which splitting resets.
  dropText(ws, cell);
  uint16_t *text = string->text;
  // The pointer is moved out of the string so that endInlineString, which frees what the string
  // still holds, does not free it a second time.
  string->text = nullptr;
  if (text == nullptr) return 0;
  if (string->runCount == 0 || string->runs == nullptr) {
    cell->text = text;
    return 0;
  }
  int err = Ssml_splitRuns(cell, text, string->runs, string->runCount);
  // Splitting made copies of the pieces, so the whole text is no longer needed, whether it
  // succeeded or not.
  Pal_Mem_free(text);
  return err;
}

// The cell takes an inline string without runs as the workbook's entry for
// its text (one entry for every cell of an equal text, apart from the
// shared-strings part's), so that it is held as a shared string's cell is.
// The string's text and runs are taken over.
int internInlineString(Ssml_Context *c, CompactTable_CellData *cell, CompactTable_SharedString *string) {
  dropText(&c->ws, cell);
  CompactTable_SharedString entry = *string;
  // After the move the string is empty, and the clean-up in endInlineString finds nothing left to
  // free.
  memset(string, 0, sizeof *string);
  entry.extra = CompactTable_SharedString_Inline;
  entry.references = 0;
  int32_t index = -1;
  CompactTable_Workbook *wb = c->workbook;
  int err = CompactTable_SharedStrings_addString(wb, &entry, &index);
  if (err != 0) return err == 16 ? Error_MissingArgument : Error_OutOfMemory;
  // The reference is the cell's, counted as the table is built.
  wb->sharedStrings[index].references--;
  cell->type = CompactTable_CellType_SharedString;
  cell->sharedString = index;
  // The text is borrowed from the workbook's entry. The SharedString type set above is what keeps
  // dropText from freeing it, so the two have to change together.
  cell->text = wb->sharedStrings[index].text;
  return 0;
}

void endValue(Ssml_Context *c) {
  if (top(c) != Ssml_El_V) return;
  Ssml_Utils_popElement(&c->stack);
  CompactTable_CellData *cell = currentCell(c);
  // An empty value leaves the cell without text. That the element was there at all is still known
  // from ws->cellValue, which endCell uses to tell an empty text result from a missing one.
  if (c->text.text == nullptr || c->text.length == 0 || cell == nullptr) {
    Ssml_Utils_freeTempBuffer(&c->text);
    return;
  }
  raiseUsed(c, cell);
  int err = 0;
  if (cell->type == CompactTable_CellType_SharedString) {
    uint64_t index = 0;
    // The value is a zero-based index, so with 10 strings "9" is the last good one and "10" is
    // refused. The shared strings have to be loaded before the sheet is read.
    if (!readDigits(c->text.text, &index) || c->workbook == nullptr || index >= (uint64_t)c->workbook->sharedStringCount) {
      // Without the strings (their part was left out) the cell shows empty,
      // as a shared-string cell without a value does.
      if (c->stringsLeftOut) {
        // The cell keeps its SharedString type with no text, which endCell then turns into an
        // empty cell.
        dropText(&c->ws, cell);
        cell->sharedString = -1;
      } else {
        err = Ssml_Err_BadStringIndex;
      }
    } else {
      dropText(&c->ws, cell);
      cell->sharedString = (int32_t)index;
      cell->text = c->workbook->sharedStrings[index].text;
    }
  } else if ((cell->type == CompactTable_CellType_Unicode || cell->type == CompactTable_CellType_Number) &&
             (c->ws.valueTypes[c->ws.current] == CompactTable_Value_Int ||
              c->ws.valueTypes[c->ws.current] == CompactTable_Value_Double)) {
    // A number is kept as its value; its display text is made later.
    dropText(&c->ws, cell);
    uint8_t *valueType = &c->ws.valueTypes[c->ws.current];
    int32_t kind = *valueType, integer = 0;
    double number = 0;
    // The reader can change the kind, for example when a text marked as an integer turns out not
    // to be one. The kind is therefore stored back, and decides which of the two results is used.
    if (kind == CompactTable_Value_Int) Ssml_readNumberText(c->text.text, &kind, &integer, &number);
    else number = strtod(c->text.text, nullptr);
    *valueType = (uint8_t)kind;
    cell->type = CompactTable_CellType_Number;
    Ssml_setCellNumber(cell, kind == CompactTable_Value_Int ? (double)integer : number);
  } else if ((cell->type == CompactTable_CellType_Unicode || cell->type == CompactTable_CellType_Number) &&
             (c->ws.valueTypes[c->ws.current] == CompactTable_Value_Bool ||
              c->ws.valueTypes[c->ws.current] == CompactTable_Value_Error)) {
    // A truth value (0 or 1, as atoi reads it) or an error (its place among
    // the error literals, "#NULL!" for a text no literal equals) is kept as
    // a number too, until its display text is made.
    dropText(&c->ws, cell);
    double value = 0;
    if (c->ws.valueTypes[c->ws.current] == CompactTable_Value_Bool) {
      value = atoi(c->text.text) != 0;
    } else {
      // A text that matches none of the seven entries leaves the value at 0, the first entry's
      // place.
      for (int e = 0; e < 7; e++)
        if (strcmp(c->text.text, SSheet_boolerrs[e].text) == 0) value = e;
    }
    cell->type = CompactTable_CellType_Number;
    Ssml_setCellNumber(cell, value);
  } else {
    // Short texts are packed; a cell holds one text.
    uint16_t *text = nullptr;
    dropText(&c->ws, cell);
    // Texts of up to 64 bytes go into the sheet's blocks and longer ones into a block of their
    // own. dropText later asks the blocks which of the two a pointer is.
    if (c->text.length <= 64) err = CompactTable_TextBlock_addUtf8(&c->ws.texts, c->text.text, c->text.length, &text);
    else err = Ssml_Utils_toUnicode(c->text.text, c->text.length, &text);
    if (err == 0) cell->text = text;
  }
  Ssml_Utils_freeTempBuffer(&c->text);
  if (err != 0) Ssml_fail(c, err);
}

void endInlineString(Ssml_Context *c) {
  if (top(c) != Ssml_El_Is) return;
  Ssml_Utils_popElement(&c->stack);
  CompactTable_CellData *cell = currentCell(c);
  // Has to run before the string's address is taken below, as it works on the strings collected in
  // the context.
  Ssml_Sst_fitText(c);
  CompactTable_SharedString *string = c->sstCount > 0 ? &c->sst[c->sstCount - 1] : nullptr;
  raiseUsed(c, cell);
  int err = 0;
  // Only a cell still of the Unicode type takes the string; one that already became a number or a
  // shared string keeps what it has.
  if (cell != nullptr && string != nullptr && cell->type == CompactTable_CellType_Unicode) {
    // Plain text goes into the workbook, where equal texts share one entry. Text with runs needs
    // its own chain of records, so it stays with the cell.
    if (string->text != nullptr && string->runCount == 0 && c->workbook != nullptr &&
        c->ws.valueTypes[c->ws.current] == CompactTable_Value_String)
      err = internInlineString(c, cell, string);
    else
      err = takeInlineString(&c->ws, cell, string);
  }
  if (string != nullptr) {
    // Covers the cases where the string was not taken over, or only its text was. Whatever was
    // moved out is null by now.
    Pal_Mem_free(string->text);
    Pal_Mem_free(string->runs);
    memset(string, 0, sizeof *string);
  }
  c->sstCount = 0;
  if (err != 0) Ssml_fail(c, err);
}

// The cell's formula, the last kept, into a run when it is the formula of
// the cell above it moved down a row: the run that cell lies in grows, or
// a run starts with it. 0 or 1 out of memory.
int foldFormula(Ssml_Worksheet *ws, const CompactTable_CellData *cell) {
  // Runs rely on the formulas coming in order. Once they are out of order, all of them stay single
  // records.
  if (ws->formulaCount == 0 || ws->formulasUnsorted) return 0;
  CompactTable_Formula *f = ws->formulas[ws->formulaCount - 1];
  // The last kept formula may belong to an earlier cell: endFormula can finish without keeping
  // one, for instance for a shared formula whose first cell was not found.
  if (f->row != cell->row || f->column != cell->column || f->column < 0) return 0;
  int32_t column = f->column;
  if (column >= ws->columnSlots) {
    // At least doubles, or jumps straight to the column: from 16 slots, column 20 leads to 32 and
    // column 40 to 41.
    int32_t slots = column + 1 > 2 * ws->columnSlots ? column + 1 : 2 * ws->columnSlots;
    auto *runs = (int32_t *)Pal_Mem_realloc(ws->columnRun, (size_t)slots * sizeof(int32_t));
    if (runs == nullptr) return Error_OutOfMemory;
    ws->columnRun = runs;
    auto *last = (CompactTable_Formula **)Pal_Mem_realloc(ws->columnLast, (size_t)slots * sizeof(CompactTable_Formula *));
    if (last == nullptr) return Error_OutOfMemory;
    ws->columnLast = last;
    for (int32_t i = ws->columnSlots; i < slots; i++) ws->columnRun[i] = -1, ws->columnLast[i] = nullptr;
    // Raised only after both arrays have grown. If the second realloc fails, the first is merely
    // larger than recorded and both remain valid for the old count.
    ws->columnSlots = slots;
  }
  // Scratch space for the comparison below, kept from one formula to the next and enlarged to the
  // longest code seen.
  if (f->totalLength > ws->foldCodeSize) {
    auto *code = (uint8_t *)Pal_Mem_realloc(ws->foldCode, f->totalLength);
    if (code == nullptr) return Error_OutOfMemory;
    ws->foldCode = code;
    ws->foldCodeSize = f->totalLength;
  }
  CompactTable_FormulaRuns *runs = &ws->formulaRuns;
  int32_t r = ws->columnRun[column];
  // A formula that may not stand in a run (a shared group's first cell,
  // say) may still be the one the cells below it follow.
  bool accepted = CompactTable_FormulaRun_accepts(f) != 0;
  if (accepted && r >= 0 && runs->runs[r].lastRow == f->row - 1 &&
      CompactTable_FormulaRun_continues(runs->runs[r].model, f, 1, ws->foldCode)) {
    // The run's model stands for this cell too, so the record is taken off the end of the list and
    // destroyed; extending the last row is all that remains of it.
    runs->runs[r].lastRow = f->row;
    ws->formulaCount--;
    CompactTable_Formula_destroy(f);
    return 0;
  }
  const CompactTable_Formula *above = ws->columnLast[column];
  if (accepted && above != nullptr && above->row == f->row - 1 &&
      CompactTable_FormulaRun_continues(above, f, 0, ws->foldCode)) {
    if (growArray(&runs->runs, &runs->capacity, (int64_t)runs->count + 1, 16) != 0) return Error_OutOfMemory;
    // The formula becomes the run's model and moves from the list to the run, which owns it from
    // now on. If C2, C3 and C4 hold the same formula moved down, C2 stays in the list, C3 starts a
    // run with rows 2 to 2, and C4 raises its last row to 3.
    runs->runs[runs->count] = {column, f->row, f->row, f};
    ws->columnRun[column] = runs->count++;
    ws->columnLast[column] = nullptr;
    ws->formulaCount--;
    return 0;
  }
  ws->columnRun[column] = -1;
  // A borrowed pointer to a record that stays in ws->formulas. A token length of 1 marks code kept
  // as text and 0 a record without code; neither can be compared as tokens with the cell below.
  ws->columnLast[column] = f->tokenLength >= 2 ? f : nullptr;
  return 0;
}

void endCell(Ssml_Context *c) {
  if (top(c) != Ssml_El_C) return;
  Ssml_Utils_popElement(&c->stack);
  CompactTable_CellData *cell = currentCell(c);
  Ssml_Worksheet *ws = &c->ws;
  bool unvalued = false;
  if (cell != nullptr && cell->text == nullptr &&
      (cell->type == CompactTable_CellType_Unicode || cell->type == CompactTable_CellType_SharedString)) {
    // An empty value element of a text result is an empty text; any other
    // formula without a value gets its result when the table is built.
    bool emptyText = ws->cellValue && ws->valueTypes[ws->current] == CompactTable_Value_String &&
                     cell->type == CompactTable_CellType_Unicode;
    unvalued = ws->cellFormula && !emptyText;
    if (unvalued) {
      int32_t capacity = ws->unvaluedCapacity;
      if (growArray(&ws->unvalued, &capacity, (int64_t)ws->unvaluedCount + 1, 16) != 0)
        return Ssml_fail(c, Error_OutOfMemory);
      ws->unvaluedCapacity = capacity;
      // Noted by address and not by index, because the cells may still be sorted before the table
      // is built.
      ws->unvalued[ws->unvaluedCount++] = {cell->row, cell->column};
    }
    cell->type = CompactTable_CellType_Empty;
    cell->sharedString = -1;
  }
  // A formula cell with its value may be held in a run (its result is read,
  // not worked out).
  if (cell != nullptr && ws->cellFormula && !unvalued) {
    // Folding waits for the end of the cell because only now is it known whether a value came. A
    // formula still to be worked out keeps its own record.
    int err = foldFormula(ws, cell);
    if (err != 0) return Ssml_fail(c, err);
  }
  // From here on currentCell gives null, so a stray end tag cannot change a finished cell.
  ws->current = -1;
}

/* ---- formulas ---- */

int readRange(const char *text, int32_t range[4]) {
  int32_t fc = 0, fr = 0, lc = 0, lr = 0;
  // The reader delivers columns before rows, while the range is stored as first row, first column,
  // last row, last column. The corners may come in any order: "C5:A2" gives {1, 0, 4, 2}.
  int err = Ssml_Utils_resolveRefs(text, &fc, &fr, &lc, &lr, nullptr);
  if (err != 0) return err;
  range[0] = clampRow(fr < lr ? fr : lr);
  range[1] = clampColumn(fc < lc ? fc : lc);
  range[2] = clampRow(fr < lr ? lr : fr);
  range[3] = clampColumn(fc < lc ? lc : fc);
  return 0;
}

void startFormula(Ssml_Context *c, const char **attributes) {
  if (top(c) != Ssml_El_C) return;
  Ssml_Worksheet *ws = &c->ws;
  // One set of fields serves all formulas of the sheet, so every one read below is first put back
  // to its default.
  ws->formulaKind = CompactTable_Formula_Normal;
  ws->formulaHasRange = 0;
  ws->formulaShared = -1;
  ws->formulaFlags = 0;
  ws->formulaHasInput[0] = ws->formulaHasInput[1] = 0;
  Ssml_Utils_freeTempBuffer(&c->text);
  // The position in this list is the bit number in formulaFlags: "aca" sets 1, "ca" sets 4 and
  // "dtr" sets 64. Reordering the names would change the stored flags.
  static const char *const Flags[] = {"aca", "bx", "ca", "del1", "del2", "dt2D", "dtr"};
  const char *ref = nullptr;
  for (int i = 0; attributes[i] != nullptr && attributes[i][0] != 0; i += 2) {
    const char *name = attributes[i], *value = attributes[i + 1];
    if (strcmp(name, "t") == 0) {
      if (strcmp(value, "shared") == 0) {
        if (ws->formulaKind != CompactTable_Formula_SharedMaster) ws->formulaKind = CompactTable_Formula_Shared;
      } else if (strcmp(value, "array") == 0) {
        ws->formulaKind = CompactTable_Formula_Array;
      } else if (strcmp(value, "dataTable") == 0) {
        ws->formulaKind = CompactTable_Formula_DataTable;
      }
    } else if (strcmp(name, "ref") == 0) {
      ref = value;
    } else if (strcmp(name, "si") == 0) {
      uint64_t si = 0;
      // With -1 a first cell is not entered in the table of masters, and a dependent cell finds
      // none and stores no formula.
      ws->formulaShared = readDigits(value, &si) && si <= 0x7FFFFFFF ? (int32_t)si : -1;
    } else if (strcmp(name, "r1") == 0 || strcmp(name, "r2") == 0) {
      int k = name[1] == '1' ? 0 : 1;
      int32_t column = 0, row = 0;
      int err = Ssml_Utils_resolveRefs(value, &column, &row, nullptr, nullptr, nullptr);
      if (err != 0) return Ssml_fail(c, err);
      ws->formulaHasInput[k] = 1;
      ws->formulaInput[k][0] = clampRow(row);
      ws->formulaInput[k][1] = clampColumn(column);
    } else {
      for (int f = 0; f < 7; f++)
        if (strcmp(name, Flags[f]) == 0 && Ssml_Utils_readBool(value, 0)) ws->formulaFlags |= (uint8_t)(1 << f);
    }
  }
  if (ref != nullptr) {
    int err = readRange(ref, ws->formulaRange);
    if (err != 0) return Ssml_fail(c, err);
    ws->formulaHasRange = 1;
    // Evaluated after the loop so that the order of "t" and "ref" does not matter. A range on any
    // kind but array and data table makes this the first cell of a shared group; a shared formula
    // without a range is one of the others.
    if (ws->formulaKind != CompactTable_Formula_Array && ws->formulaKind != CompactTable_Formula_DataTable)
      ws->formulaKind = CompactTable_Formula_SharedMaster;
  }
  Ssml_Utils_pushElement(&c->stack, Ssml_El_F);
}

} // namespace

// Turns the runs back into one record per cell, appended to the formulas. The appended records are
// not in row order, so the list is marked unsorted and the per-column state is cleared, which
// together stop further folding.
int Ssml_Worksheet_expandRuns(Ssml_Worksheet *ws) {
  int64_t cells = CompactTable_FormulaRuns_cells(&ws->formulaRuns);
  if (cells == 0) return 0;
  int32_t capacity = ws->formulaCapacity;
  // The extra place is for the caller: keepFormula made its room before this call and stores its
  // own record right after the expanded ones without growing again.
  if (growArray(&ws->formulas, &capacity, (int64_t)ws->formulaCount + cells + 1, 16) != 0) return Error_OutOfMemory;
  ws->formulaCapacity = capacity;
  if (CompactTable_FormulaRuns_expand(&ws->formulaRuns, ws->formulas + ws->formulaCount) != 0) return Error_OutOfMemory;
  ws->formulaCount += (int32_t)cells;
  ws->formulasUnsorted = 1;
  for (int32_t i = 0; i < ws->columnSlots; i++) ws->columnRun[i] = -1, ws->columnLast[i] = nullptr;
  return 0;
}

namespace {

// Owns the record from the start: it is either added to the list or destroyed, so callers must not
// free it after an error.
int keepFormula(Ssml_Context *c, CompactTable_Formula *f) {
  Ssml_Worksheet *ws = &c->ws;
  int32_t capacity = ws->formulaCapacity;
  int err = growArray(&ws->formulas, &capacity, (int64_t)ws->formulaCount + 1, 16);
  if (err != 0) {
    CompactTable_Formula_destroy(f);
    return err;
  }
  ws->formulaCapacity = capacity;
  // Compared with the remembered address and not with the last record, because folding may have
  // removed that record from the list.
  if (ws->anyFormula && !ws->formulasUnsorted &&
      (ws->lastFormulaRow > f->row || (ws->lastFormulaRow == f->row && ws->lastFormulaColumn >= f->column))) {
    // Out of order or an address again: the records are sorted (stably)
    // once read, so the runs' cells, read before this one, go in first.
    ws->formulasUnsorted = 1;
    err = Ssml_Worksheet_expandRuns(ws);
    if (err != 0) {
      CompactTable_Formula_destroy(f);
      return err;
    }
  }
  ws->anyFormula = 1;
  ws->lastFormulaRow = f->row;
  ws->lastFormulaColumn = f->column;
  ws->formulas[ws->formulaCount++] = f;
  // Tells endCell that the open cell has a formula, whichever way it came here.
  ws->cellFormula = 1;
  return 0;
}

uint32_t hashIndex(int32_t index, int32_t capacity) {
  // The mask works because the capacity is a power of two: it starts at 16 and doubles. With 16
  // slots, indices 1 and 17 both land in slot 1, and the later one moves on to the next free slot.
  return ((uint32_t)index * 2654435761u) & (uint32_t)(capacity - 1);
}

CompactTable_Formula *findMaster(Ssml_Worksheet *ws, int32_t index) {
  if (ws->masterCapacity == 0 || index < 0) return nullptr;
  // Probes slot by slot until the index or an empty slot, marked -1, turns up. The loop ends
  // because addMaster keeps at least half of the slots empty.
  for (uint32_t h = hashIndex(index, ws->masterCapacity);; h = (h + 1) & (uint32_t)(ws->masterCapacity - 1)) {
    if (ws->masters[h].index == -1) return nullptr;
    if (ws->masters[h].index == index) return ws->masters[h].formula;
  }
}

int addMaster(Ssml_Worksheet *ws, int32_t index, CompactTable_Formula *f) {
  // Grows before the table is more than half full: 16 slots take 8 masters, and the ninth doubles
  // them to 32.
  if ((int64_t)(ws->masterCount + 1) * 2 > ws->masterCapacity) {
    int32_t capacity = ws->masterCapacity == 0 ? 16 : ws->masterCapacity * 2;
    if (capacity > 0x4000000) return Error_OutOfMemory;
    auto *slots = (Ssml_SharedMaster *)Pal_Mem_malloc((size_t)capacity * sizeof(Ssml_SharedMaster));
    if (slots == nullptr) return Error_OutOfMemory;
    for (int32_t i = 0; i < capacity; i++) slots[i] = {-1, nullptr};
    for (int32_t i = 0; i < ws->masterCapacity; i++) {
      if (ws->masters[i].index == -1) continue;
      // A slot depends on the capacity, so the entries are hashed again and cannot be copied over
      // in place.
      uint32_t h = hashIndex(ws->masters[i].index, capacity);
      while (slots[h].index != -1) h = (h + 1) & (uint32_t)(capacity - 1);
      slots[h] = ws->masters[i];
    }
    Pal_Mem_free(ws->masters);
    ws->masters = slots;
    ws->masterCapacity = capacity;
  }
  uint32_t h = hashIndex(index, ws->masterCapacity);
  while (ws->masters[h].index != -1 && ws->masters[h].index != index) h = (h + 1) & (uint32_t)(ws->masterCapacity - 1);
  if (ws->masters[h].index == -1) ws->masterCount++;
  // A shared index defined a second time replaces the first, so later cells follow the newest
  // master. The pointer is borrowed; the formula belongs to the sheet's list.
  ws->masters[h] = {index, f};
  return 0;
}

// A formula of the current cell from the collected text (taken over).
int storeFormula(Ssml_Context *c, const CompactTable_CellData *cell, char *text, CompactTable_Formula **out) {
  Ssml_Worksheet *ws = &c->ws;
  *out = nullptr;
  bool dataTable = ws->formulaKind == CompactTable_Formula_DataTable;
  // An empty formula keeps no record and is no error. A data table goes on, as its content is the
  // range and input cells and not a text.
  if ((text == nullptr || text[0] == 0) && !dataTable) {
    Pal_Mem_free(text);
    return 0;
  }
  // The code: the tokens, or the text itself where it compiles to none (a
  // data table has neither). It goes into the record's own block.
  SSheet_Bytecode code = {};
  const void *bytes = nullptr;
  uint16_t tokenLength = 0, totalLength = 0;
  if (!dataTable) {
    size_t length = strlen(text);
    SSheet_FormulaText source = {c->ooxml->context, text, (int32_t)(length > 0x7FFFFFFF ? 0x7FFFFFFF : length), 0, 0};
    code.columnLimit = LastColumn;
    code.rowLimit = LastRow;
    // Text beyond the compiler's limit is not handed to it; it gets the same result code that is
    // accepted below, and without tokens it is kept as text.
    int result = length <= SSheet_MaxFormulaText ? SSheet_convertFormulaToBytecode(&source, &code) : 0x670A;
    if (result == Error_OutOfMemory) {
      Pal_Mem_free(code.tokens);
      Pal_Mem_free(text);
      return result;
    }
    if ((result == 0 || result == 0x670A) && code.tokens != nullptr && code.length > 0) {
      bytes = code.tokens;
      // Three outcomes are told apart by the lengths. Tokens have both lengths equal. Text has a
      // token length of 1 and a total that includes the terminator, so "A1+1" gives 1 and 5. Text
      // that does not fit 16 bits leaves both at 0.
      tokenLength = totalLength = code.length;
    } else if (length + 1 <= 0xFFFF) {
      bytes = text;
      tokenLength = 1;
      totalLength = (uint16_t)(length + 1);
    }
  }
  CompactTable_Formula *f = CompactTable_Formula_createWithCode(bytes, totalLength);
  Pal_Mem_free(code.tokens);
  // The record was made from these bytes and has its own block, so tokens and text are released
  // here whether or not it could be created.
  Pal_Mem_free(text);
  if (f == nullptr) return Error_OutOfMemory;
  f->tokenLength = tokenLength;
  f->totalLength = totalLength;
  f->row = cell->row;
  f->column = cell->column;
  f->kind = ws->formulaKind;
  f->flags = ws->formulaFlags;
  f->sharedIndex = ws->formulaKind == CompactTable_Formula_SharedMaster ? ws->formulaShared : -1;
  int err = 0;
  // For a shared group's first cell the range has done its work in choosing the kind, and is not
  // stored.
  if (ws->formulaHasRange && (ws->formulaKind == CompactTable_Formula_Array || dataTable)) {
    auto *range = (CompactTable_CellAddress *)Pal_Mem_malloc(2 * sizeof(CompactTable_CellAddress));
    if (range == nullptr) err = Error_OutOfMemory;
    else {
      range[0] = {ws->formulaRange[0], ws->formulaRange[1]};
      range[1] = {ws->formulaRange[2], ws->formulaRange[3]};
      f->range = range;
    }
  }
  if (dataTable && err == 0 && (ws->formulaHasInput[0] || ws->formulaHasInput[1])) {
    auto *input = (CompactTable_CellAddress *)Pal_Mem_malloc(2 * sizeof(CompactTable_CellAddress));
    if (input == nullptr) err = Error_OutOfMemory;
    // Two addresses are stored even if one input cell was given; the other is marked with -1 for
    // row and column.
    for (int k = 0; k < 2 && err == 0; k++)
      input[k] = ws->formulaHasInput[k] ? CompactTable_CellAddress{ws->formulaInput[k][0], ws->formulaInput[k][1]}
                                        : CompactTable_CellAddress{-1, -1};
    f->input = input;
  }
  if (err != 0) {
    CompactTable_Formula_destroy(f);
    return err;
  }
  *out = f;
  // keepFormula destroys the record if it fails, so the caller may use the output only when the
  // result is 0.
  return keepFormula(c, f);
}

// A shared formula's other cell: the first cell's tokens moved by the offset.
int storeSharedDependent(Ssml_Context *c, const CompactTable_CellData *cell) {
  Ssml_Worksheet *ws = &c->ws;
  CompactTable_Formula *master = findMaster(ws, ws->formulaShared);
  // The master has to come earlier in the sheet than the cells that refer to it. Without it the
  // cell keeps its value and gets no formula.
  if (master == nullptr || master->bytecode == nullptr) return 0;
  // The master's code, moved below, in the record's own block.
  CompactTable_Formula *f = CompactTable_Formula_createWithCode(master->bytecode, master->totalLength);
  if (f == nullptr) return Error_OutOfMemory;
  f->row = cell->row;
  f->column = cell->column;
  f->kind = CompactTable_Formula_Shared;
  f->sharedIndex = ws->formulaShared;
  f->flags = ws->formulaFlags;
  f->tokenLength = master->tokenLength;
  f->totalLength = master->totalLength;
  // Moves relative references by the distance between the two cells, so for a master in B2 a cell
  // in B3 has them one row further down. A token length of 1 means that the code is text, in which
  // there are no tokens to move.
  if (master->tokenLength != 1) CompactTable_Formula_moveTokens((uint8_t *)f->bytecode, f->tokenLength, master, f);
  return keepFormula(c, f);
}

void endFormula(Ssml_Context *c) {
  if (top(c) != Ssml_El_F) return;
  Ssml_Utils_popElement(&c->stack);
  CompactTable_CellData *cell = currentCell(c);
  char *text = nullptr;
  // The collected text leaves the shared buffer here and belongs to this function until
  // storeFormula takes it over, which is why the pointer is cleared after those calls.
  int err = Ssml_Utils_claimTempBuffer(&c->text, &text);
  if (err == 0 && cell != nullptr) {
    CompactTable_Formula *f = nullptr;
    switch (c->ws.formulaKind) {
    case CompactTable_Formula_Shared:
      err = storeSharedDependent(c, cell);
      break;
    case CompactTable_Formula_SharedMaster:
      err = storeFormula(c, cell, text, &f);
      text = nullptr;
      // Registered after the record was kept, since a failed store leaves no formula to point at.
      if (err == 0 && f != nullptr && c->ws.formulaShared >= 0) err = addMaster(&c->ws, c->ws.formulaShared, f);
      break;
    default:
      err = storeFormula(c, cell, text, &f);
      text = nullptr;
      break;
    }
  }
  Pal_Mem_free(text);
  if (err != 0) Ssml_fail(c, err);
}

/* ---- merges, protection ---- */

void startMergeCells(Ssml_Context *c, const char **attributes) {
  uint64_t count = 0;
  if (!readDigits(Ssml_Utils_attribute(attributes, "count"), &count) || count == 0) return;
  // The count is the file's own claim, so it is used to reserve room but not trusted beyond this
  // size. The real number is the elements that arrive in mergeCell.
  if (count > 4096) count = 4096; // the rest grows as it comes
  if (growArray(&c->ws.merges, &c->ws.mergeCapacity, (int64_t)count, 1) != 0) Ssml_fail(c, Error_OutOfMemory);
}

void mergeCell(Ssml_Context *c, const char **attributes) {
  const char *ref = Ssml_Utils_attribute(attributes, "ref");
  if (ref == nullptr) return;
  // Counted before the reference is read and before the limit is applied, so this can be higher
  // than the number of ranges held.
  if (c->sheet != nullptr) c->sheet->mergeCount++;
  int32_t range[4];
  int err = readRange(ref, range);
  if (err != 0) return Ssml_fail(c, err);
  Ssml_Worksheet *ws = &c->ws;
  if (ws->mergeCount >= MaxMerges) return;
  if (growArray(&ws->merges, &ws->mergeCapacity, (int64_t)ws->mergeCount + 1, 4) != 0)
    return Ssml_fail(c, Error_OutOfMemory);
  // The record puts columns before rows, the reverse of the range: "B2:C4" is read as {1, 1, 3, 2}
  // and stored as {1, 1, 2, 3}.
  ws->merges[ws->mergeCount++] = {range[1], range[0], range[3], range[2]};
}

/* ---- views, panes, margins ---- */

void sheetView(Ssml_Context *c, const char **attributes) {
  // The first view read wins; later ones and those inside custom views are passed over.
  if (c->sheet == nullptr || (c->sheet->flags & Ssml_Sheet_ViewRead) || c->ws.customViews > 0) return;
  c->sheet->flags |= Ssml_Sheet_ViewRead;
  Ssml_SheetPropertiesData *props = properties(c);
  // These options can only be switched off here: an explicit false clears the bit, while true or
  // an absent attribute leaves it as it was.
  static const struct {
    const char *name;
    uint16_t flag;
  } Cleared[] = {{"showZeros", 0x080},  {"showGridLines", 0x004}, {"showRuler", 0x020},
                 {"showFormulas", 0x002}, {"showWhiteSpace", 0x040}, {"defaultGridColor", 0x001},
                 {"showRowColHeaders", 0x010}, {"showOutlineSymbols", 0x008}};
  for (int i = 0; attributes[i] != nullptr && attributes[i][0] != 0; i += 2) {
    const char *name = attributes[i], *value = attributes[i + 1];
    // With -1 as the fallback, a value that is no truth value matches neither the tests for 1 nor
    // the one for 0.
    int on = Ssml_Utils_readBool(value, -1);
    if (strcmp(name, "view") == 0) {
      if (props != nullptr) {
        Pal_Mem_free(props->view);
        if ((props->view = copyText(value)) == nullptr) return Ssml_fail(c, Error_OutOfMemory);
      }
    } else if (strcmp(name, "colorId") == 0) {
      if (props != nullptr) props->colourId = readInt(value);
    } else if (strcmp(name, "workbookViewId") == 0) {
      if (props != nullptr) props->workbookViewId = readInt(value);
    } else if (strcmp(name, "rightToLeft") == 0) {
      if (on == 1) c->sheet->flags |= Ssml_Sheet_RightToLeft;
    } else if (strcmp(name, "tabSelected") == 0) {
      if (on == 1 && props != nullptr) props->viewFlags |= 0x100;
    } else if (strcmp(name, "windowProtection") == 0) {
      if (on == 1 && props != nullptr) props->viewFlags |= 0x200;
    } else if (on == 0) {
      for (const auto &f : Cleared) {
        if (strcmp(name, f.name) != 0) continue;
        if (props != nullptr) props->viewFlags &= (uint16_t)~f.flag;
        // Zeros and grid lines are also held outside the properties, in the context's and the
        // sheet's flags, and have to be cleared there even when there are no properties.
        if (f.flag == 0x080) c->sheetFlags &= ~1u;
        if (f.flag == 0x004) c->sheet->flags &= ~(uint32_t)Ssml_Sheet_ShowGrid;
      }
    }
  }
}

// Appends at the tail, so the list keeps the order of the elements. The node's next link must be
// null already, as it is for nodes from calloc.
void queue(Ssml_AttachedList *list, Ssml_AttachedNode *node) {
  if (list->tail != nullptr) list->tail->next = node;
  else list->head = node;
  list->tail = node;
}

void pane(Ssml_Context *c, const char **attributes) {
  if (c->ws.customViews > 0) return;
  Ssml_PaneData *d = (Ssml_PaneData *)Pal_Mem_calloc(1, sizeof *d);
  Ssml_AttachedNode *node = (Ssml_AttachedNode *)Pal_Mem_calloc(1, sizeof *node);
  int err = d == nullptr || node == nullptr ? Error_OutOfMemory : 0;
  if (err == 0) d->state = 2;
  for (int i = 0; err == 0 && attributes[i] != nullptr && attributes[i][0] != 0; i += 2) {
    const char *name = attributes[i], *value = attributes[i + 1];
    char **slot = strcmp(name, "xSplit") == 0   ? &d->xSplit
                  : strcmp(name, "ySplit") == 0 ? &d->ySplit
                  : strcmp(name, "activePane") == 0 ? &d->activePane
                                                    : nullptr;
    if (slot != nullptr) {
      Pal_Mem_free(*slot);
      if ((*slot = copyText(value)) == nullptr) err = Error_OutOfMemory;
    } else if (strcmp(name, "state") == 0) {
      // 0 is frozen, 1 frozen and split, 2 an ordinary split. An absent or unknown state counts as
      // a split.
      d->state = strcmp(value, "frozen") == 0 ? 0 : strcmp(value, "frozenSplit") == 0 ? 1 : 2;
    } else if (strcmp(name, "topLeftCell") == 0) {
      int32_t column = 0, row = 0;
      err = Ssml_Utils_resolveRefs(value, &column, &row, nullptr, nullptr, nullptr);
      d->topLeftRow = clampRow(row);
      d->topLeftColumn = clampColumn(column);
    }
  }
  if (err == 0) {
    node->kind = Ssml_Obj_Pane;
    node->data = d;
    if (d->state == 2) {
      // An ordinary split is anchored at the first cell; its end lies 100 rows and 100 columns
      // before the sheet's last.
      node->firstRow = 0, node->firstColumn = 0, node->lastRow = 0xFFF9B, node->lastColumn = 16283;
    } else {
      // A split of 0 (or none) gives no row or column before the pane.
      int64_t first = d->ySplit != nullptr ? (int64_t)readInt(d->ySplit) - 1 : 0;
      int64_t column = d->xSplit != nullptr ? (int64_t)readInt(d->xSplit) - 1 : 0;
      // A split of 3 rows gives first row 2, the last row above the line. Without a split, or with
      // 0, the clamp leaves row 0.
      node->firstRow = clampRow(first);
      node->firstColumn = clampColumn(column);
      // An anchor beyond the first hundred rows extends to the very last row, so the first cannot
      // come after the last even at the bottom of the sheet. Columns follow the same rule below.
      node->lastRow = (uint32_t)node->firstRow > 99 ? 0xFFFFF : 0xFFF9B;
      node->lastColumn = (uint32_t)node->firstColumn > 99 ? 0x3FFF : 16283;
    }
    if (node->firstRow > node->lastRow || node->firstColumn > node->lastColumn) {
      Ssml_AttachedObj_destroyList(node);
      return;
    }
    queue(&c->panes, node);
    return;
  }
  // On this path the data is not yet attached to the node, so the two are released separately, the
  // texts before the block that holds them.
  if (d != nullptr) {
    Pal_Mem_free(d->xSplit);
    Pal_Mem_free(d->ySplit);
    Pal_Mem_free(d->activePane);
  }
  Pal_Mem_free(d);
  Pal_Mem_free(node);
  Ssml_fail(c, err);
}

void pageMargins(Ssml_Context *c, const char **attributes) {
  if (c->ws.customViews > 0 || c->sheet == nullptr) return;
  static const char *const Names[6] = {"left", "right", "top", "bottom", "header", "footer"};
  // Defaults in inches, in the order of the names above. Each is replaced on its own, so a missing
  // or unreadable margin does not affect the others, and "-1" is held to 0.
  double m[6] = {0.2, 0.2, 0.3, 0.3, 0.09999999999999999, 0.09999999999999999};
  for (int k = 0; k < 6; k++) {
    double v = 0;
    if (readNumber(Ssml_Utils_attribute(attributes, Names[k]), 0, MaxMarginInches, &v)) m[k] = v;
  }
  Ssml_SheetPropertiesData *props = properties(c);
  for (int k = 0; k < 6; k++) {
    c->sheet->margins[k] = m[k];
    if (props != nullptr) props->margins[k] = m[k];
  }
}

void hyperlink(Ssml_Context *c, const char **attributes) {
  const char *ref = Ssml_Utils_attribute(attributes, "ref");
  if (ref == nullptr) return;
  int32_t range[4];
  // Read before anything is allocated, so that a bad reference can return without cleaning up.
  int err = readRange(ref, range);
  if (err != 0) return Ssml_fail(c, err);
  Ssml_HyperlinkData *d = (Ssml_HyperlinkData *)Pal_Mem_calloc(1, sizeof *d);
  Ssml_AttachedNode *node = (Ssml_AttachedNode *)Pal_Mem_calloc(1, sizeof *node);
  if (d == nullptr || node == nullptr) err = Error_OutOfMemory;
  for (int i = 0; err == 0 && attributes[i] != nullptr && attributes[i][0] != 0; i += 2) {
    const char *name = attributes[i], *value = attributes[i + 1];
    // The relationship id is recognised through the context rather than by a fixed name, since its
    // namespace prefix is chosen by the document.
    char **slot = Ssml_Utils_isRelId(c, name)            ? &d->relId
                  : strcmp(name, "location") == 0 ? &d->location
                  : strcmp(name, "tooltip") == 0  ? &d->tooltip
                  : strcmp(name, "display") == 0  ? &d->display
                                                  : nullptr;
    if (slot == nullptr) continue;
    Pal_Mem_free(*slot);
    if ((*slot = copyText(value)) == nullptr) err = Error_OutOfMemory;
  }
  if (err != 0) {
    if (d != nullptr) {
      Pal_Mem_free(d->relId), Pal_Mem_free(d->location), Pal_Mem_free(d->tooltip), Pal_Mem_free(d->display);
    }
    Pal_Mem_free(d);
    Pal_Mem_free(node);
    return Ssml_fail(c, err);
  }
  node->kind = Ssml_Obj_Hyperlink;
  node->data = d;
  node->firstRow = range[0], node->firstColumn = range[1], node->lastRow = range[2], node->lastColumn = range[3];
  queue(&c->hyperlinks, node);
}

/* ---- headers and footers ---- */

struct HeaderElement {
  OoxmlTagId tag;
  uint8_t code;
  int slot; // in the sheet properties' texts
};
// Ties an element's tag to its code on the stack and its place in the properties. endHeaderText
// relies on the odd pair having slots 0 and 1, because those two are also kept in the sheet.
const HeaderElement HeaderElements[] = {
    {S_oddHeader, Ssml_El_OddHeader, 0},     {S_oddFooter, Ssml_El_OddFooter, 1},
    {S_evenHeader, Ssml_El_EvenHeader, 2},   {S_evenFooter, Ssml_El_EvenFooter, 3},
    {S_firstHeader, Ssml_El_FirstHeader, 4}, {S_firstFooter, Ssml_El_FirstFooter, 5},
};

// Null for a tag not in the table. The callers pass on the result untested, so they may ask only
// for the six tags listed.
const HeaderElement *headerElement(OoxmlTagId tag) {
  for (const HeaderElement &h : HeaderElements)
    if (h.tag == tag) return &h;
  return nullptr;
}

void startHeaderText(Ssml_Context *c, const HeaderElement *h) {
  if (top(c) != Ssml_El_HeaderFooter) return;
  Ssml_Utils_freeTempBuffer(&c->text);
  Ssml_Utils_pushElement(&c->stack, h->code);
}

void endHeaderText(Ssml_Context *c, const HeaderElement *h) {
  if (top(c) != h->code) return;
  Ssml_Utils_popElement(&c->stack);
  char *text = nullptr;
  int err = Ssml_Utils_claimTempBuffer(&c->text, &text);
  if (err != 0 || text == nullptr) return Ssml_fail(c, err);
  // The odd header and footer are kept twice: converted to UTF-16 in the sheet, and as the
  // original text in the properties.
  if (h->slot < 2 && c->sheet != nullptr) {
    uint16_t *wide = nullptr;
    err = Ssml_Utils_toUnicode(text, strlen(text), &wide);
    if (err != 0) {
      Pal_Mem_free(text);
      return Ssml_fail(c, err);
    }
    uint16_t **held = h->slot == 0 ? &c->sheet->oddHeader : &c->sheet->oddFooter;
    Pal_Mem_free(*held);
    *held = wide;
  }
  Ssml_SheetPropertiesData *props = properties(c);
  if (props == nullptr) {
    Pal_Mem_free(text);
    return;
  }
  // The properties take the text over, so it is not freed here; without properties it was released
  // just above.
  Pal_Mem_free(props->headerFooter[h->slot]);
  props->headerFooter[h->slot] = text;
}

// Lists the elements whose character data matters. Text between elements, such as the line breaks
// of an indented part, arrives with another code on top and is ignored.
bool collecting(uint8_t code) {
  switch (code) {
  case Ssml_El_OddFooter: case Ssml_El_OddHeader: case Ssml_El_T: case Ssml_El_V: case Ssml_El_F:
  case Ssml_El_EvenFooter: case Ssml_El_EvenHeader: case Ssml_El_FirstFooter: case Ssml_El_FirstHeader:
    return true;
  default:
    return false;
  }
}

// Expat expects callbacks with its own calling convention, so these thin functions pass the calls
// on to the public handlers.
void XMLCALL startElement(void *user, const char *name, const char **attributes) {
  Ssml_Worksheet_startElementHandler(user, name, attributes);
}
void XMLCALL endElement(void *user, const char *name) { Ssml_Worksheet_endElementHandler(user, name); }
void XMLCALL characters(void *user, const char *text, int length) {
  Ssml_Worksheet_characterDataHandler(user, text, length);
}

} // namespace

// The handlers take the parser's user data for the import context, so the caller has to set it
// before parsing starts.
void Ssml_Worksheet_setHandlers(XML_Parser parser) {
  XML_SetElementHandler(parser, startElement, endElement);
  XML_SetCharacterDataHandler(parser, characters);
}

void Ssml_Worksheet_setHeader(Ssml_Context *c, const char **) {
  if (c != nullptr && !c->stop && c->ws.customViews == 0) startHeaderText(c, headerElement(S_oddHeader));
}
void Ssml_Worksheet_setFooter(Ssml_Context *c, const char **) {
  if (c != nullptr && !c->stop && c->ws.customViews == 0) startHeaderText(c, headerElement(S_oddFooter));
}
void Ssml_Worksheet_endHeader(Ssml_Context *c) {
  if (c != nullptr && !c->stop) endHeaderText(c, headerElement(S_oddHeader));
}
void Ssml_Worksheet_endFooter(Ssml_Context *c) {
  if (c != nullptr && !c->stop) endHeaderText(c, headerElement(S_oddFooter));
}
void Ssml_Worksheet_endHeaderFooter(Ssml_Context *c) {
  if (c != nullptr && !c->stop && top(c) == Ssml_El_HeaderFooter) Ssml_Utils_popElement(&c->stack);
}
void Ssml_Worksheet_addCustomSheetViews(Ssml_Context *c, const char **) {
  if (c == nullptr || c->stop) return;
  // While this count is above 0, the settings of views, panes, margins and odd headers are
  // skipped, so a custom view cannot overwrite those of the sheet itself.
  c->ws.customViews++;
  Ssml_Utils_pushElement(&c->stack, Ssml_El_CustomSheetViews);
}
void Ssml_Worksheet_endCustomSheetViews(Ssml_Context *c) {
  if (c == nullptr || c->stop || c->ws.customViews == 0) return;
  c->ws.customViews--;
  if (top(c) == Ssml_El_CustomSheetViews) Ssml_Utils_popElement(&c->stack);
}
void Ssml_Worksheet_drawingRel(Ssml_Context *c, const char **attributes) {
  if (c != nullptr && !c->stop) Ssml_Utils_storeRel(c, attributes, Ssml_Rel_Drawing);
}
void Ssml_Worksheet_vmlRel(Ssml_Context *c, const char **attributes) {
  if (c != nullptr && !c->stop) Ssml_Utils_storeRel(c, attributes, Ssml_Rel_VmlDrawing);
}

void Ssml_Worksheet_startElementHandler(void *ctx, const char *name, const char **attributes) {
  Ssml_Context *c = (Ssml_Context *)ctx;
  if (c == nullptr || c->stop) return;
  // Resolved before the test for a started worksheet, so the lookup sees the start tags that come
  // before it too.
  OoxmlTagId id = Ssml_Utils_getStartTagId(c, name, attributes);
  // Until startWorksheet has succeeded there are no defaults to work with, so only the worksheet
  // element itself gets through.
  if (id != S_worksheet && !c->ws.started) return;
  switch (id) {
  case S_worksheet: startWorksheet(c); break;
  case S_row: Ssml_Worksheet_setRowInfo(c, attributes); break;
  case S_c: startCell(c, attributes); break;
  case S_v:
    // A value outside a cell is not pushed, so its text is not collected and its end tag does
    // nothing. The buffer is emptied because all text elements share it.
    if (top(c) == Ssml_El_C) {
      Ssml_Utils_freeTempBuffer(&c->text);
      c->ws.cellValue = 1;
      Ssml_Utils_pushElement(&c->stack, Ssml_El_V);
    }
    break;
  case S_f: startFormula(c, attributes); break;
  case S_is:
    if (top(c) == Ssml_El_C) {
      // Prepares the string that the rich text functions below fill; endInlineString picks it up
      // from the context and hands it to the cell.
      Ssml_fail(c, Ssml_Sst_initialiseRichText(c));
      Ssml_Utils_pushElement(&c->stack, Ssml_El_Is);
    }
    break;
  case S_r: Ssml_Sst_addRichText(c); break;
  case S_rPr: Ssml_Sst_setRichTextProp(c); break;
  case S_t: Ssml_Sst_addText(c); break;
  case S_rFont: Ssml_Sst_setFontName(c, attributes); break;
  case S_b: Ssml_Sst_setFontFace(c, attributes); break;
  case S_i: Ssml_Sst_setFontItalic(c, attributes); break;
  case S_u: Ssml_Sst_setFontUnderline(c, attributes); break;
  case S_strike: Ssml_Sst_setFontStrike(c, attributes); break;
  case S_outline: Ssml_Sst_setFontOutline(c, attributes); break;
  case S_shadow: Ssml_Sst_setFontShadow(c, attributes); break;
  case S_sz: Ssml_Sst_setFontSize(c, attributes); break;
  case S_color: Ssml_Sst_setFontColour(c, attributes); break;
  case S_vertAlign: Ssml_Sst_setFontSupSub(c, attributes); break;
  case S_col: Ssml_Worksheet_setColInfo(c, attributes); break;
  case S_sheetFormatPr: Ssml_Worksheet_setSheetFormatPr(c, attributes); break;
  case S_mergeCells: startMergeCells(c, attributes); break;
  case S_mergeCell: mergeCell(c, attributes); break;
  case S_sheetProtection:
    // Only sheet="1" makes the sheet read-only; a protection element that merely lists options
    // does not.
    if (Ssml_Utils_readBool(Ssml_Utils_attribute(attributes, "sheet"), 0) == 1) c->editable = 0;
    break;
  case S_sheetView: sheetView(c, attributes); break;
  case S_pane: pane(c, attributes); break;
  case S_customSheetViews: Ssml_Worksheet_addCustomSheetViews(c, attributes); break;
  case S_pageMargins: pageMargins(c, attributes); break;
  case S_headerFooter:
    // Pushed only directly under the worksheet. Within custom views another element is on top, so
    // the header texts there find the wrong parent and are not collected.
    if (top(c) == Ssml_El_Worksheet) Ssml_Utils_pushElement(&c->stack, Ssml_El_HeaderFooter);
    break;
  case S_oddHeader: Ssml_Worksheet_setHeader(c, attributes); break;
  case S_oddFooter: Ssml_Worksheet_setFooter(c, attributes); break;
  case S_evenHeader: case S_evenFooter: case S_firstHeader: case S_firstFooter:
    startHeaderText(c, headerElement(id));
    break;
  case S_hyperlink: hyperlink(c, attributes); break;
  case S_drawing: Ssml_Worksheet_drawingRel(c, attributes); break;
  case S_legacyDrawing: Ssml_Worksheet_vmlRel(c, attributes); break;
  case S_tablePart: Ssml_Utils_storeRel(c, attributes, Ssml_Rel_Table); break;
  // The dimension has no id among the tags, so it arrives here with all other unknown elements and
  // is told apart by name.
  case Ooxml_TagId_Unknown: dimension(c, name, attributes); break;
  default: break;
  }
}

void Ssml_Worksheet_endElementHandler(void *ctx, const char *name) {
  Ssml_Context *c = (Ssml_Context *)ctx;
  if (c == nullptr || c->stop || !c->ws.started) return;
  OoxmlTagId id = Ssml_Utils_getEndTagId(c, name);
  switch (id) {
  case S_c: endCell(c); break;
  case S_v: endValue(c); break;
  case S_is: endInlineString(c); break;
  case S_f: endFormula(c); break;
  case S_row:
    // Gives the next row its place if it has no number. The count can reach one past the last row,
    // where startCell clamps it back.
    if (c->ws.row <= LastRow) c->ws.row++;
    break;
  case S_r: Ssml_Sst_endRichText(c); break;
  case S_rPr: Ssml_Sst_endRichTextProp(c); break;
  case S_t: Ssml_Sst_endText(c); break;
  case S_oddHeader: Ssml_Worksheet_endHeader(c); break;
  case S_oddFooter: Ssml_Worksheet_endFooter(c); break;
  case S_evenHeader: case S_evenFooter: case S_firstHeader: case S_firstFooter:
    endHeaderText(c, headerElement(id));
    break;
  case S_headerFooter: Ssml_Worksheet_endHeaderFooter(c); break;
  case S_customSheetViews: Ssml_Worksheet_endCustomSheetViews(c); break;
  case S_worksheet:
    if (top(c) == Ssml_El_Worksheet) Ssml_Utils_popElement(&c->stack);
    break;
  default: break;
  }
}

void Ssml_Worksheet_characterDataHandler(void *ctx, const char *text, int length) {
  Ssml_Context *c = (Ssml_Context *)ctx;
  if (c == nullptr || c->stop || !collecting(top(c))) return;
  // Expat may deliver one text in several calls, so the pieces are appended until the end tag
  // claims them.
  Ssml_fail(c, Ssml_Utils_createOrAppendChar(text, length, &c->text));
}

void Ssml_Worksheet_reset(Ssml_Context *c, int destroyTable) {
  if (c == nullptr) return;
  Ssml_Worksheet *ws = &c->ws;
  // The cells have to go before the text blocks: dropText asks the blocks whether they hold a
  // text, and with the blocks gone it would try to free texts that were packed in them.
  CompactTable_CellStore_clear(&ws->cells, [](void *w, CompactTable_CellData *cell) {
    dropText((const Ssml_Worksheet *)w, cell);
  }, ws);
  CompactTable_TextBlock_destroyList(&ws->texts);
  Pal_Mem_free(ws->valueTypes);
  Pal_Mem_free(ws->merges);
  // Just the table is freed here; the formulas it points to are destroyed with the list and the
  // runs below. The same holds for columnLast.
  Pal_Mem_free(ws->masters);
  for (int32_t i = 0; i < ws->formulaCount; i++) CompactTable_Formula_destroy(ws->formulas[i]);
  Pal_Mem_free(ws->formulas);
  CompactTable_FormulaRuns_destroy(&ws->formulaRuns);
  Pal_Mem_free(ws->columnRun);
  Pal_Mem_free(ws->columnLast);
  Pal_Mem_free(ws->foldCode);
  Pal_Mem_free(ws->unvalued);
  // With destroyTable at 0 the pointer is merely forgotten in the memset below, so the caller must
  // already have taken the table.
  if (destroyTable && ws->table != nullptr) CompactTable_destroy(ws->table);
  // This clears started as well, so the handlers ignore further elements until the next worksheet
  // begins.
  memset(ws, 0, sizeof *ws);
  // Zero would name the first cell, so "no open cell" has to be set after the memset.
  ws->current = -1;
}
