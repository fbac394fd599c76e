// The built-in number formats (0-49) that a workbook need not store, the
// four locale date and time patterns kept as engine properties, and the
// category of a format number for the cell editor.
#pragma once

struct Kelda_Context;
struct CompactTable_Workbook;

// The built-in format string of a number 0-49, or null for an empty slot.
const char *SSheet_Format_getBuiltIn(int number);

// Stores 16-bit copies of the built-in formats in the workbook's table,
// format 14 and 22 taken from the locale patterns. 0; 1 out of memory; 16
// null workbook; or the table's error.
int SSheet_Format_setDefaultFormats(struct CompactTable_Workbook *workbook, struct Kelda_Context *context);
// Stores the default of each locale pattern property that is absent. 16
// null context (or no property store), else 0.
int SSheet_setupExcelLocaleDateStrings(struct Kelda_Context *context);
// 0 general, 1 number, 2 currency, 3 percentage, 4 scientific, 5 fraction,
// 6 date, 7 time, 8 date and time, 9 number with negatives in parentheses,
// 10 text, -1 none; numbers above 163 unchanged.
int SSheet_getFormatCategory(int number);
