// Cell-reference texts, error literals and wildcard matching: the small text
// services the formula engine shares with the spreadsheet readers, writers
// and views. References are A1-style ("$" marks an absolute part); columns
// run 0-16,383 (A-XFD) and rows 0-1,048,575.
#pragma once

#include <stdint.h>

enum {
  SSheet_Utils_MaxColumnRef = 8, // bytes a column text may need, NUL included
  SSheet_Utils_MaxCellRef = 16,  // a cell text
  SSheet_Utils_MaxRangeRef = 32, // a range text
  SSheet_Utils_MaxColumn = 0x3FFF,
  SSheet_Utils_MaxRow = 0xFFFFF
};

enum {
  SSheet_CellRange_Cell = 0,
  SSheet_CellRange_Area = 1,
  SSheet_CellRange_Columns = 2,
  SSheet_CellRange_Rows = 3
};

// A cell or range: zero-based columns and rows and the absolute flag of
// each part.
typedef struct SSheet_CellRange {
  int32_t kind; // SSheet_CellRange_*
  int32_t firstColumn, firstRow, lastColumn, lastRow;
  int32_t firstColumnAbsolute, firstRowAbsolute, lastColumnAbsolute, lastRowAbsolute;
} SSheet_CellRange;

// An error literal and its code.
typedef struct SSheet_BoolErr {
  char text[8];
  uint8_t code;
} SSheet_BoolErr;

// The seven error literals ("#NULL!" first).
extern const SSheet_BoolErr SSheet_boolerrs[7];

// The entry of an error code; "#NULL!" for any other code.
const SSheet_BoolErr *SSheet_Error_getBoolErr(int code);
// 255 for null; the code of the literal that begins the text; 0 when none.
int SSheet_Error_getBoolErrCode(const char *text);
// Null for null; the entry whose literal equals the whole text; "#NULL!"
// when none does.
const SSheet_BoolErr *SSheet_Error_getBoolErrFromString(const uint16_t *text);

// 1 when the text starts with "$", A-Z or a digit.
int SSheet_Utils_isCell(const char *text);
// Optional "$" (sets *absolute) and column letters of either case. 1 and
// *column (zero-based), *end after the letters; 0 for null arguments, no
// letters (a lone "$" clears *absolute), or a column past XFD.
int SSheet_Utils_getColumnIndex(const char *text, int32_t *column, int32_t *absolute, const char **end);
// The same for an optional "$" and the row digits (rows past 1,048,576 are
// not rows).
int SSheet_Utils_getRowIndex(const char *text, int32_t *row, int32_t *absolute, const char **end);
// Parses a cell, an area, whole columns or whole rows into *range (cleared
// first) with each corner's columns and rows in ascending order; 1 and *end
// after the reference, or 0.
int SSheet_Utils_resolveRef(const char *text, SSheet_CellRange *range, const char **end);

// Writes "$" when absolute, the column letters and a NUL into out
// (SSheet_Utils_MaxColumnRef bytes); "#REF!" for a column outside 0-16,383.
// Returns the characters written.
int SSheet_Utils_getColumnRefString(int column, int absolute, char *out);
// A cell text such as $C$7 into out (SSheet_Utils_MaxCellRef bytes);
// "#REF!" beyond the sheet. Returns the length.
int SSheet_Utils_getCellRefString(int column, int row, int columnAbsolute, int rowAbsolute, char *out);
// A range text by its kind into out (SSheet_Utils_MaxRangeRef bytes);
// "#REF!" beyond the sheet. Returns the length.
int SSheet_Utils_getCompleteRefString(const SSheet_CellRange *range, char *out);

// 1 when the whole text matches the pattern ("*", "?", "~" escapes),
// letters outside a run after "*" compared without regard to case.
int SSheet_Utils_ustrcasecmpWildcard(const uint16_t *pattern, const uint16_t *text);
