// The number-format engine: a cell value and a spreadsheet number-format
// code become display text. Callers fill a request and call
// CompactTable_decodeXLSDataFormat; small helpers pick a code's section by
// the sign of a value and read the colour a section names.
#pragma once

#include <stdint.h>

typedef struct Kelda_Context Kelda_Context;
typedef struct Edr_Style_Color Edr_Style_Color;
typedef struct CompactTable CompactTable;
struct Edr_StyleRule;

enum {
  DataFormat_Empty = 0,
  DataFormat_Bool = 1,
  DataFormat_Int = 2,
  DataFormat_Number = 3,
  DataFormat_Error = 4,
  DataFormat_String = 5,
  DataFormat_Array = 7,
  DataFormat_Nothing = 8
};

typedef struct DataFormatRequest {
  uint16_t formatIndex;
  const uint16_t *formatCode; // may be null
  int32_t kind;               // DataFormat_*
  const void *value;          // int32_t (Bool, Int), double (Number), 8-bit text (Error),
                              // CompactTable_SharedString (String)
  int32_t displayFlags;       // bit 0 show zero values, bit 1 the 1904 date system
  Kelda_Context *context;
  int32_t columnWidth; // 1/256 character; -1 plain integers in General
  const char *locale;  // "ja-jp" ...
  int32_t bufferSize;  // working buffers and the longest result in characters
} DataFormatRequest;

typedef struct DataFormatResult {
  uint16_t *text;      // owned by the caller, except for string values (the cell's own)
  uintptr_t words[2];  // string values: the run count and the runs
  int32_t colour;      // 1 when the section used names a colour
} DataFormatResult;

// 0 and the text; 16 for a missing request, result or value; 1 out of memory.
int CompactTable_decodeXLSDataFormat(const DataFormatRequest *request, DataFormatResult *result);
// The class of a number value (kind DataFormat_Int or DataFormat_Number)
// under the display flags: values of one class shown through one format
// (index and code) without conditions give texts that are all empty or
// all not, and all coloured or all not, whatever their digits; -1 for
// another kind or no value. A reader may so make the text of the first
// value of a class and leave the others' to be made when shown.
int CompactTable_numberTextClass(int32_t kind, const void *value, int32_t displayFlags);

// The texts of a sheet's numbers as a reader makes them, so that a number
// format is interpreted once per format and value class, not once per
// cell: a number keeps no text (its text made when it is shown, from the
// same value, format and column width) where its XF's format is plain
// (found once per XF) or where the first number of its format and class
// showed a text that was not empty (noted once per class), with the colour
// that text named. A format with conditions picks its sections by more
// than the class: its numbers are formatted each as it comes. Started for one sheet's read (its display flags fixed)
// and finished after it; the record holds only what it allocated.
typedef struct CompactTable_Workbook CompactTable_Workbook;
typedef struct CompactTable_NumberTexts {
  const CompactTable_Workbook *workbook;
  uint8_t *plainByXf; // per XF: 0 not looked at, 1 plain, 2 formatted by class, 3 cell by cell
  int32_t xfCount;
  struct {
    uint16_t ifmt;
    int16_t valueClass;
    uint8_t empty, colour;
  } seen[64]; // classes beyond these are formatted as they come
  int32_t count, last;
} CompactTable_NumberTexts;

// 0, or Error_OutOfMemory (the record then holds nothing).
int CompactTable_NumberTexts_start(CompactTable_NumberTexts *texts, const CompactTable_Workbook *wb);
void CompactTable_NumberTexts_finish(CompactTable_NumberTexts *texts);
// Whether XF xfIndex's number format is plain (CompactTable_isPlainNumberFormat).
int CompactTable_NumberTexts_isPlain(CompactTable_NumberTexts *texts, uint16_t xfIndex);
// For a number (kind DataFormat_Int or DataFormat_Number) of XF xfIndex: 1
// when it may keep no text, *colour then 1 when its text names a colour; 0
// when its text is to be made now, *valueClass then the class to note with
// what that text shows (-1: nothing to note).
int CompactTable_NumberTexts_later(CompactTable_NumberTexts *texts, uint16_t xfIndex, int32_t kind, const void *value,
                                   int32_t displayFlags, int *colour, int *valueClass);
// Notes what the text made for a number of format ifmt and class valueClass
// showed.
void CompactTable_NumberTexts_note(CompactTable_NumberTexts *texts, uint16_t ifmt, int valueClass, int empty,
                                   int colour);

// 3 text section (Bool, String); 0 positive, 1 negative, 2 zero (Int,
// Number); 4 none.
int CompactTable_getFmtSectionFromCellValue(const void *value, int kind);
// Moves *format past the section-th ';' when it has that many sections.
void CompactTable_getFormattingStringSection(const uint16_t **format, int section);
// 1 when the section starts with a colour bracket, setting colour (when
// given) to that standard colour.
int CompactTable_getFormatColor(const uint16_t *section, Edr_Style_Color *colour);
// *flag 1 for a date or time code (null code: 0). 0, 16 without flag, 1
// out of memory.
int CompactTable_isDTFormat(int *flag, const uint16_t *code);
// The index of the first rule of the workbook's cell-rule list equal to rule,
// else the list's count; nothing written without a list.
void CompactTable_locateStyleIndex(const CompactTable *sheet, const struct Edr_StyleRule *rule, uint16_t *index);
