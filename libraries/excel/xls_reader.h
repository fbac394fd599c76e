// The binary workbook reader (BIFF5/BIFF7 and BIFF8 inside a compound
// file): record primitives (headers, a small read buffer, joining of
// CONTINUE records, the string reader), the workbook globals (fonts, XFs,
// number formats, palette, shared strings, sheet directory, date system,
// protection) and each worksheet's cells, merges and sizes.
//
// Every length and count in a record body is outside data: each read is
// checked against the bytes left, and a damaged file ends the import with
// a code. The workbook keeps what was read before the error.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/excel/workbook.h"
#include "libraries/excel/xls_drawing.h"
#include "libraries/excel/xls_formulas.h"

typedef struct Kelda_Context Kelda_Context;
typedef struct Ole_docFile Ole_docFile;
typedef struct Ole_stream Ole_stream;

// Codes of the reader (block 0x3200).
enum {
  Excel_Err_BadRecord = 12800,     // expected BOF or CONTINUE missing, bad substream
  Excel_Err_NoWorkbook = 12801,    // neither "Workbook" nor "Book" stream
  Excel_Err_BadVersion = 12806,    // [unsupported] unsupported BIFF version
  Excel_Err_Encrypted = 12808,     // [protected] the workbook is encrypted (FILEPASS)
  Excel_Err_Version0680 = 12812,   // [unsupported] BOF version 0x0680
  Excel_Err_FontArgs = 12818,      // font association: missing arguments
  Excel_Err_NoFont = 12819,        // font association: no usable font
  Excel_Err_RecordLength = 12821,  // record length of 8225 or more
  Excel_Err_TooLarge = 12822       // [too large] a sheet holds cells or merges past row 65,536 or column 256, which the format cannot hold
};

enum { Excel_BIFF5 = 0x0500, Excel_BIFF8 = 0x0600 };

typedef struct Excel_RecordHeader {
  uint16_t type;
  uint16_t length;
} Excel_RecordHeader;

// A read buffer over one record body: bodies of up to 48 bytes live in the
// inline area, longer ones in a block of exactly their length.
typedef struct Excel_TempBuffer {
  const uint8_t *cursor;
  const uint8_t *end;
  uint8_t *block;
  uint8_t inlineArea[48];
} Excel_TempBuffer;

int Excel_initialiseTempBuffer(uint32_t length, Excel_TempBuffer *buffer);
void Excel_freeTempBuffer(Excel_TempBuffer *buffer);
int Excel_read16TempBuffer(Excel_TempBuffer *buffer, uint16_t *out);
int Excel_read32TempBuffer(Excel_TempBuffer *buffer, uint32_t *out);
int Excel_peekAhead16TempBuffer(Excel_TempBuffer *buffer, uint32_t offset, uint16_t *out);

// 12821 for a length of 8225 or more.
int Excel_readRecordHeader(Ole_stream *stream, Excel_RecordHeader *header);
int Excel_readDefaultRecord(Ole_stream *stream, const Excel_RecordHeader *header);
// 0 for 0x0600 or 0x0500, 12812 for 0x0680, 12806 for any other version.
int Excel_readBof(const uint8_t *body, uint32_t length, uint16_t *version, uint16_t *type);

// Makes at least needed bytes available after *position, pulling in
// CONTINUE records; the buffer is freed and cleared on failure (12800 when
// the next record is not a CONTINUE).
int ensureBufferAvailable(Ole_stream *stream, uint8_t **buffer, uint32_t *position, uint32_t *end,
                          uint32_t *capacity, uint32_t needed);
// One string in shared-string form (BIFF8: count, options, runs, phonetic
// data; otherwise a u16 count and 8-bit characters).
int readSSTString(Ole_stream *stream, CompactTable_SharedString *entry, uint8_t **buffer,
                  uint32_t *position, uint32_t *end, uint32_t *capacity, int biff8);

// A font record: the input of the font style rules.
typedef struct Excel_Font {
  uint16_t height; // twips
  uint16_t weight;
  uint32_t colour; // palette slot
  uint32_t zero;
  uint32_t escapement;
  uint32_t underline;
  uint32_t options;
  uint16_t *name;
} Excel_Font;

int Excel_readFont(const uint8_t *body, uint32_t length, Excel_Font *font, uint16_t version);
int Excel_readXF(const uint8_t *body, uint32_t length, CompactTable_XF *xf, uint16_t version);
int Excel_readFormat(const uint8_t *body, uint32_t length, uint16_t *index, uint16_t **text,
                     uint16_t version);
// The name field of a BOUNDSHEET (length bytes): *count units, and with a
// text pointer a NUL-terminated copy. 16 for null arguments, 17 for a name
// longer than its field, 1 out of memory.
int Excel_readBoundsheetName(const uint8_t *field, uint32_t length, uint32_t *count, uint16_t **text,
                             uint16_t version);

enum {
  Excel_Value_Empty = 0,
  Excel_Value_Bool = 1,
  Excel_Value_Int = 2,
  Excel_Value_Double = 3,
  Excel_Value_Error = 4,
  Excel_Value_String = 5,
  Excel_Value_Unknown = 8
};

typedef struct Excel_Cell {
  uint16_t xf;
  uint8_t type;          // Excel_Value_*
  uint8_t isFormula;
  int32_t sharedString;  // -1 when the text is the cell's own
  union {
    int32_t integer;
    double number;
    uint8_t byte; // BOOL value, ERROR code
  } value;
  uint16_t *text; // owned text of a STRING with no shared string
} Excel_Cell; // one per cell a sheet read holds until its reader goes
static_assert(sizeof(Excel_Cell) == 24, "a read cell is 24 bytes");

typedef struct Excel_Row {
  uint32_t row;
  uint32_t firstColumn;
  uint32_t count; // cells held
  uint32_t capacity; // cells room was made for
  uint16_t height; // twips; bit 15: default height
  uint16_t xf;
  uint16_t options;
  int32_t fromRecord; // a ROW record was read for it
  Excel_Cell *cells;
} Excel_Row;

typedef struct Excel_ColumnFormat {
  uint16_t first, last;
  uint16_t width; // 1/256 character
  uint16_t xf;
  uint16_t options;
} Excel_ColumnFormat;

typedef struct Excel_Merge {
  uint16_t firstRow, lastRow, firstColumn, lastColumn;
} Excel_Merge;

// One sheet of the directory and, for a worksheet, what was read of it.
typedef struct Excel_Sheet {
  uint32_t bofPosition;
  int32_t type;       // 0 worksheet, 1 macro sheet, 2 chart, 6 module; -1 once read
  uint32_t visibility; // 0 visible, 1 hidden, 2 very hidden
  uint16_t *name;
  double margins[4]; // left, right, top, bottom (inches)
  uint32_t firstRow, rowsEnd, firstColumn, columnsEnd;
  int32_t haveDimensions;
  uint32_t defaultRowHeight; // twips
  uint16_t defaultColumnWidth; // characters
  Excel_Row **rows;          // sorted by row index
  uint32_t rowCount, rowCapacity;
  Excel_Row *lastRow;
  struct Excel_RowSlab *slab; // the slab the rows and their cells are carved from, or null
  Excel_Merge *merges;
  uint16_t mergeCount;
  uint32_t mergeCapacity;
  Excel_ColumnFormat *columns;
  uint32_t columnCount, columnCapacity;
  uint16_t windowOptions, topRow, leftColumn;
  uint16_t *header, *footer; // page header and footer codes, or null
  Excel_HlinkEntry *hlinks;   // in record order
  uint32_t hlinkCount, hlinkCapacity;
  Excel_NoteEntry *notes;
  uint32_t noteCount, noteCapacity;
  CompactTable_Record *keptFirst, *keptLast;       // BIFF8: records kept for the writer
  CompactTable_Record *drawingFirst, *drawingLast; // its MSODRAWING records
  Excel_SheetFormulas formulas; // BIFF8: the formulas, until the table takes them
  int32_t read; // the substream was read
  struct Excel_Sheet *next;
} Excel_Sheet;

// One translation's reading state.
typedef struct Excel_Reader {
  Kelda_Context *context;
  Ole_stream *stream;
  Ole_docFile *docFile;
  uint16_t version;
  int32_t date1904;
  int32_t editable;
  int32_t readOnlyRecommended;
  Excel_Sheet *sheets, *lastSheet;
  uint32_t sheetCount;
  Excel_Font *fonts;
  uint16_t fontCount, fontCapacity;
  CompactTable_Workbook *workbook;
  int32_t ownsWorkbook;
  // Building sheets into a document (null doc: the model only).
  Edr *doc;
  void *rootGroup;
  struct Edr_StyleSheet *styleSheet;
  int32_t styleCounter;
  CompactTable_Font **tableFonts; // fontCount entries, the XFs' font references
  // The drawing layer (xls_drawing.cpp).
  struct Escher *escher;       // the drawing group, or null
  uint8_t *dggBuffer;          // its bytes, kept while it lives
  struct Escher_Drawing *drawing; // the current sheet drawing, or null
  int32_t ownsDrawing;
  Excel_ClientDataList clientData;
  int32_t *fontStyleNames;     // per workbook font: its text-box style name, 0 until used
  Excel_Sheet *currentSheet;   // the sheet being read
  int32_t deferred;            // a non-fatal error reported when the import ends, or 0
} Excel_Reader;

// Reads the workbook stream of an open compound file into a reader (the
// globals and every worksheet). The reader and its workbook are the
// caller's, freed with Excel_Reader_destroy, also after an error (they
// hold what was read before it).
int Excel_readWorkbook(Kelda_Context *ctx, Ole_docFile *docFile, Excel_Reader **reader);
// The same, building each worksheet's table and objects into doc under
// rootGroup as it is read (the workbook is kept on doc from the start).
int Excel_readWorkbookInto(Kelda_Context *ctx, Ole_docFile *docFile, Edr *doc, void *rootGroup,
                           Excel_Reader **reader);
void Excel_Reader_destroy(Excel_Reader *reader);

int readGlbSubstream(Excel_Reader *reader);
int readWrksheetSubstream(Excel_Reader *reader, Excel_Sheet *sheet, int ordinal);
// The cell at (row, column), or null.
const Excel_Cell *Excel_Sheet_cell(const Excel_Sheet *sheet, uint32_t row, uint32_t column);
Excel_Row *Excel_getRow(Excel_Row **rows, uint32_t count, uint32_t row);
// Frees row ri of the sheet, its cells and their texts, leaving a null in
// its place (the sheet's list is closed up by the caller).
void Excel_Sheet_releaseRow(Excel_Sheet *sheet, uint32_t ri);
uint32_t getRowIndex(Excel_Row **rows, uint32_t count, uint32_t row);
// RK value to INT or DOUBLE.
void setValueFromRK(uint32_t rk, Excel_Cell *cell);
// Record bodies of a worksheet; the caller has checked the body holds what
// is read: DIMENSIONS 14 bytes (BIFF8) or 10 (BIFF5), COLINFO 10, WINDOW2
// 6, ROW 16.
// The extent, clamped to 65,536 rows and 256 columns (ends one past the
// last); an all-zero record gives one cell.
void Excel_readDimension(const uint8_t *body, Excel_Sheet *out, uint16_t version);
void Excel_readColinfo(const uint8_t *body, Excel_ColumnFormat *out);
// Option bits, top row and left column.
void Excel_readWindow2(const uint8_t *body, Excel_Sheet *out);
// A row record without cells.
void Excel_readRow(const uint8_t *body, Excel_Row *out);
// Reads a FORMULA body of length bytes from the stream: row, column and the
// cell with its cached result (a text result is empty until the STRING
// record after it). BIFF8 holds the formula in the sheet's formula list,
// where the record after it settles it, so *formula is always null. 16
// null arguments, 17 a body shorter than 20 bytes, 1 out of memory.
int Excel_readFormula(Excel_Reader *reader, Excel_Cell *cell, uint32_t length, uint32_t *row, uint32_t *column,
                      Excel_Sheet *sheet, CompactTable_Formula **formula);
// The workbook's XF at index, or null.
CompactTable_XF *Excel_getXF(Excel_Reader *reader, int index);

/* ---- sheet tables (xls_sheet.cpp) ---- */

struct Edr_StyleRule;
struct CompactTable_RuleCache;
struct CompactTable_CellData;
// One style rule per font as the workbook's font rules, and the fonts the
// XFs refer to. 0 or 1.
int Excel_tableFonts(Excel_Reader *reader, CompactTable_Workbook *workbook);
// Gives every XF its font (BIFF font indexes skip 4) and number-format
// code. 12818 null arguments, 12819 no usable font.
int Excel_associateFontsAndFormatsWithXF(CompactTable_XF *xfs, uint16_t xfCount, CompactTable_Font **fonts,
                                         uint16_t fontCount, uint16_t **formats, uint16_t formatCount);
// Rows and columns the sheet's table gets (at least 30 by 10).
void Excel_estimateTableSize(const Excel_Sheet *sheet, Excel_Reader *reader, uint32_t *rows, uint32_t *columns);
// Turns a read worksheet into a sheet table of the workbook and its objects
// in the document. 0 (also when the sheet has nothing to make a table of),
// 1, 8 bad visibility, 51 shutdown, 12818 no character width.
int Excel_tableInsert(Excel_Reader *reader, Excel_Sheet *sheet, int ordinal, uint32_t visibility);
int Excel_tableStyles(Excel_Reader *reader, struct CompactTable *table);
int Excel_tableGetRuleIndex(struct CompactTable *table, Excel_Reader *reader, struct CompactTable_RuleCache *cache,
                            int valueType, const Excel_Cell *cell, struct CompactTable_CellData *record, int colourFlag);
int addTableData(Excel_Reader *reader, Excel_Sheet *sheet, struct CompactTable *table, uint32_t nonEmpty,
                 uint32_t filled, int32_t flags);
// Index of the first merge area holding the cell, or 0xFFFF.
uint32_t getMergedCellIndex(const Excel_Merge *merges, uint32_t count, uint32_t row, uint32_t column);
// The sheet's group, table and drawing group under the document root. The
// table belongs to the document afterwards (destroyed on failure).
int Excel_createEdr(Excel_Reader *reader, Excel_Sheet *sheet, struct CompactTable *table, int ordinal, int hidden);
// Names a rule "rule<n>", registers it in the reader's style sheet (which
// takes it) and gives its style-name id.
int Excel_styleCallback(Excel_Reader *reader, struct Edr_StyleRule **rule, int32_t *styleName);
// Adds the workbook palette to the rule as one palette property.
int Excel_addPalette(Excel_Reader *reader, struct Edr_StyleRule *rule);
