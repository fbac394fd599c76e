// Typed text into a cell: what the text is (formula, boolean, number in
// one of its notations, date or time, plain text), the number format it
// implies, and storing it. Lives beside the formula engine, whose compiler,
// date input and boolean words it uses.
#pragma once

#include <stdint.h>

#include "libraries/excel/cell_edit.h"

// A number at the start of text: 1 and the characters consumed (signs
// included), its decimal digits, its "," separators and sign (0 none, 1 +,
// 2 -), and its value; else 0. "." and "," whatever the locale.
int recogniseNumber(const uint16_t *text, int *consumed, int *decimals, int *separators, int *sign, double *value);

enum {
  CellEntry_Empty = 0,
  CellEntry_Formula,
  CellEntry_Bool,
  CellEntry_Number,
  CellEntry_Text
};

// What a classification found.
typedef struct CellEntry {
  int kind;       // CellEntry_*
  double value;   // numbers; booleans 0 or 1
  int format;     // the format id the cell takes
  int verbatim;   // a leading apostrophe was dropped
  int recalc;     // the compiler flagged the formula
  const uint16_t *text; // the text to store (after any apostrophe)
  uint8_t *tokens; // a formula's token code and extra data (owned), or
                   // null when the text itself is kept
  uint16_t tokenLength, totalLength;
} CellEntry;

// Classifies text typed into a cell whose format id is currentFormat. 16
// null argument, 1 out of memory, or the compiler's error other than an
// invalid formula. A successful result's tokens are the caller's.
int parseEnteredTextHelper(Kelda_Context *ctx, CompactTable *sheet, const CompactTable_CellAddress *address,
                           int32_t ref1, int32_t ref2, int currentFormat, const uint16_t *text, CellEntry *entry);
// Classifies and stores the text; *quoted tells of a leading apostrophe.
int parseEnteredText(Kelda_Context *ctx, CompactTable *sheet, const CompactTable_CellAddress *address,
                     int32_t ref1, int32_t ref2, int format, const uint16_t *text, int *quoted, int resize);
// The entry point for typed text; the address may be any cell of a merge area.
int CompactTable_setCellContent(Kelda_Context *ctx, CompactTable *sheet, const CompactTable_CellAddress *address,
                                int32_t ref1, int32_t ref2, const uint16_t *text, int resize);
// Stores text as a STRING value with the format id. 16 null argument.
int CompactTable_setCellValue(Kelda_Context *ctx, CompactTable *sheet, const CompactTable_CellAddress *address,
                              int format, const uint16_t *text, int resize);
// The id of an equal format string, else of a new copy (from 164). A null
// string gives 0. 16 null argument, 8 a string with U+FFFD, 14 no id left.
int lookupOrCreateFormatID(Kelda_Context *ctx, const uint16_t *format, CompactTable_Workbook *workbook, int *id);

/* ---- a cell's content as text to edit ---- */

// The cell's value record and format index (that of its XF without one)
// and, when code is given, a copy of the workbook's code for the index
// (the caller's). 0 also when the address has neither; 1 when the copy
// fails or the workbook has no code at the index. A value the cell holds is
// handed out as a copy in the sheet (heldValue), valid until the next such
// lookup.
int CompactTable_findFormat(Kelda_Context *ctx, CompactTable *sheet, const CompactTable_CellAddress *address,
                            CompactTable_CellFormat **format, uint16_t **code, int *index);
// A copy of the number-format code of the cell (the caller's).
int CompactTable_getCellFormatString(Kelda_Context *ctx, CompactTable *sheet, const CompactTable_CellAddress *address,
                                     uint16_t **code);
// The cell's content as the user would type it (a new string, or null when
// the cell holds nothing); the address moves to its merge area's first
// cell. 1 out of memory or without the date-and-time setting; the formula
// printer's errors.
int CompactTable_getCellContent(Kelda_Context *ctx, CompactTable *sheet, CompactTable_CellAddress *address,
                                uint16_t **text);

// Gives the cell the number format of the string and enters its content
// again under it, so that numbers keep their value and take the new display.
int CompactTable_setCellFormatString(Kelda_Context *ctx, CompactTable *sheet, const CompactTable_CellAddress *address,
                                     const uint16_t *format);
// The value record the cell's content would get under the format string,
// without storing it (a new record, the caller's).
int CompactTable_getCellFormatFromString(Kelda_Context *ctx, CompactTable *sheet,
                                         const CompactTable_CellAddress *address, const uint16_t *format,
                                         CompactTable_CellFormat **out);
