// The formula evaluator: a stack machine that runs the bytecode of one
// formula over the cells of its sheet and gives one value and the number
// format the result implies.
#pragma once

#include <stdint.h>

#include "libraries/formula/ssheet_value.h"

struct Kelda_Context;

enum { SSheet_MaxFunctionsRecorded = 30 };

typedef struct SSheet_ParserContext {
  CompactTable *sheet;
  const uint8_t *tokens;
  const uint8_t *arrayData; // the bytes after the tokens, or null
  uint16_t tokenLength;
  uint16_t totalLength;
  int32_t resultFormat; // built-in number format the result implies, -1 none
  struct Kelda_Context *context;
  int32_t functions[SSheet_MaxFunctionsRecorded];
  int32_t functionCount;
  int32_t unhandledCalls; // calls of functions without a handler
  const SSheet_CellPos *edited;
  const CompactTable_Formula *formula;
  int32_t currentFunction;
  // The sheet's used extent (last row and column holding a value or a
  // formula); found at the first area when extentKnown is 0.
  int32_t extentKnown;
  int32_t usedLastRow, usedLastColumn;
} SSheet_ParserContext;

void SSheet_setupParserContext(SSheet_ParserContext *pc, const uint8_t *tokens, int tokenLength, int totalLength,
                               CompactTable *sheet, struct Kelda_Context *context, const SSheet_CellPos *edited,
                               const CompactTable_Formula *formula);

// Evaluates the formula: 0 and the result, an engine error code (the out
// value may hold the error value), or 1 out of memory. A string result's
// text is the caller's.
int SSheet_formulaParser(SSheet_ParserContext *pc, SSheet_Value *out);

int SSheet_getValueFromCellFormat(SSheet_ParserContext *pc, const CompactTable_CellFormat *cell, SSheet_Value *out);

// The table a reference to another sheet names by its 16-bit sheet field
// (an index into the workbook's external-sheet list when it has one, else
// the sheet's position), or null when the workbook has no such worksheet.
CompactTable *SSheet_otherSheet(const CompactTable *sheet, uint32_t field);

// The cell of a tRef's operands (24-bit row, low byte of the column word).
void SSheet_get2dAddress(SSheet_CellPos *cell, const uint8_t *operands);

// The last row and column of the sheet holding a value record or a formula
// (-1 for an empty sheet).
void SSheet_usedExtent(const CompactTable *sheet, int32_t *lastRow, int32_t *lastColumn);
