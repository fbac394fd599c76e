// Formula evaluation and recalculation on arbitrary input, over a small
// sheet of numbers, texts, booleans and an error. The first byte chooses:
//  0 - the rest is formula text: compiled, then evaluated;
//  1 - the rest is a stored-file token run (two bytes of token length
//      first, then tokens and array data): widened, then evaluated;
//  2 - the rest is lines of formula text, entered one by one into the
//      cells of a fresh sheet (each entry recalculating its dependants),
//      and the sheet recalculated whole in both modes.
// fuzz/formula_eval.dict (scripts/formula_fuzz_dict.py) holds every
// function name and function token: run with -dict=fuzz/formula_eval.dict.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/excel/cell_edit.h"
#include "libraries/formula/cell_entry.h"
#include "libraries/formula/ssheet_compiler.h"
#include "libraries/formula/ssheet_evaluator.h"
#include "libraries/formula/ssheet_language.h"
#include "libraries/formula/ssheet_recalc.h"
#include "libraries/formula/ssheet_translate.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Turns each input into formula tokens or cell entries and aborts when a checked engine call
// returns 16; other errors are accepted, since arbitrary formulas may fail. Text and token runs
// both end in evaluate, which reads one sheet built at start-up and kept for the whole process.
// Lines of text go into a sheet of their own, made and freed per input, because entering them
// changes cells.
Kelda_Context *ctx;

void check(bool ok) {
  if (!ok) abort();
}

struct Sheet {
  CompactTable_Workbook *wb = nullptr;
  CompactTable *t = nullptr;
};

// A 20 x 8 sheet with values in A1:D6.
Sheet makeSheet() {
  Sheet s;
  check(CompactTable_Workbook_create(0, &s.wb) == 0);
  CompactTable_TableSizes *sizes = CompactTable_createTableSizes(20, 8, 7000);
  check(sizes != nullptr && CompactTable_create(&sizes, &s.t) == 0);
  check(CompactTable_Workbook_addTable(s.wb, s.t, nullptr, nullptr) == 0);
  CompactTable_XF xf = {};
  for (int i = 0; i < 16; i++) {
    xf.font = (uint16_t)i;
    check(CompactTable_Workbook_XF_getIndex(s.wb, &xf, 0) >= 0);
  }
  s.wb->defaultXf = 15;
  static const char16_t *const Values[] = {u"1", u"-2.5", u"text", u"TRUE", u"0", u"1e300", u"'5", u"",
                                           u"abc", u"FALSE", u"7", u"3.25"};
  // Addresses are row first, and the twelve values are entered twice: i = 0 to 11 fill columns A
  // and B, 12 to 23 fill C and D. For i = 13 the cell is row 1, column 2 (C2) and gets "-2.5".
  for (int i = 0; i < 24; i++) {
    CompactTable_CellAddress a = {i % 6, i / 6};
    check(CompactTable_setCellContent(ctx, s.t, &a, 0, 0, (const uint16_t *)Values[i % 12], 0) == 0);
  }
  CompactTable_CellFormat *e = CompactTable_createCellFormat(CompactTable_Value_Error, 6, 0, nullptr);
  check(e != nullptr);
  e->value.error = (char *)"#DIV/0!";
  check(CompactTable_setCellFormat(ctx, s.t, e, 0, nullptr, 0) == 0);
  return s;
}

void freeSheet(Sheet &s) {
  CompactTable_destroy(s.t);
  CompactTable_Workbook_destroy(s.wb);
}

Sheet shared;

// Evaluates the same tokens twice, first without an edited cell and then with one. The formula is
// placed at row 10, column 5, inside the sheet but clear of the filled block. Only the first
// result is checked.
void evaluate(const uint8_t *tokens, uint32_t tokenLength, uint32_t total) {
  CompactTable_Formula record = {};
  record.row = 10;
  record.column = 5;
  SSheet_ParserContext pc;
  SSheet_setupParserContext(&pc, tokens, (int)tokenLength, (int)total, shared.t, ctx, nullptr, &record);
  SSheet_Value v = {};
  int err = SSheet_formulaParser(&pc, &v);
  check(err != 16);
  if (v.kind == SSheet_Kind_String) SSheet_Value_finalise(&v);
  SSheet_CellPos edited = {2, 1};
  SSheet_setupParserContext(&pc, tokens, (int)tokenLength, (int)total, shared.t, ctx, &edited, &record);
  // Without this reset, a second pass that left v untouched would have the first pass's string
  // finalised again.
  memset(&v, 0, sizeof v);
  SSheet_formulaParser(&pc, &v);
  if (v.kind == SSheet_Kind_String) SSheet_Value_finalise(&v);
}

void fromText(const uint8_t *data, size_t size) {
  SSheet_Bytecode array = {};
  SSheet_Bytecode code = {};
  code.columnLimit = 255;
  code.rowLimit = 0xFFFF;
  code.impliedFormat = -1;
  code.arrayData = &array;
  SSheet_FormulaText source = {ctx, (const char *)data, (int32_t)size, 0, 0};
  // The sum is taken in 32 bits and held to 0xFFFF, the same bound that fromTokens sets. Array
  // data follows the tokens directly: 12 bytes of tokens and 8 of array data give evaluate a token
  // length of 12 and a total of 20.
  if (SSheet_convertFormulaToBytecode(&source, &code) == 0 && (uint32_t)code.length + array.length <= 0xFFFF) {
    uint32_t total = (uint32_t)code.length + array.length;
    uint8_t *all = (uint8_t *)malloc(total + 1);
    memcpy(all, code.tokens, code.length);
    if (array.length > 0) memcpy(all + code.length, array.tokens, array.length);
    evaluate(all, code.length, total);
    free(all);
  }
  // Both buffers are released here whether or not the text compiled.
  Pal_Mem_free(code.tokens);
  Pal_Mem_free(array.tokens);
}

void fromTokens(const uint8_t *data, size_t size) {
  if (size < 2 || size - 2 > 0xFFFF) return;
  // Low byte first: 05 00 followed by 9 bytes means 5 bytes of tokens and 4 of array data.
  uint16_t tokenLength = (uint16_t)(data[0] | data[1] << 8);
  uint32_t total = (uint32_t)(size - 2);
  if (tokenLength > total) return;
  uint8_t *file = (uint8_t *)malloc(total + 1);
  memcpy(file, data + 2, total);
  SSheet_FormulaRecord record = {file, tokenLength, (uint16_t)total};
  // On success record.tokens is a new engine buffer, freed with Pal_Mem_free, while file stays a
  // malloc block of its own.
  if (SSheet_translateBytecode(&record, file, nullptr, nullptr) == 0) {
    evaluate(record.tokens, record.tokenLength, record.totalLength);
    Pal_Mem_free(record.tokens);
  }
  free(file);
}

void recalcSheet(const uint8_t *data, size_t size) {
  Sheet s = makeSheet();
  int cell = 0;
  for (size_t start = 0; start < size && cell < 32; cell++) {
    size_t end = start;
    while (end < size && data[end] != '\n') end++;
    // Room for the line, the leading '=' and the closing zero: "1+2" takes 5 units.
    uint16_t *text = (uint16_t *)malloc((end - start + 2) * sizeof(uint16_t));
    text[0] = '=';
    for (size_t i = start; i < end; i++) text[1 + i - start] = data[i];
    text[end - start + 1] = 0;
    // Entries go down E1:E16 and then F1:F16, beside the values: cell 17 is row 1, column 5 (F2).
    CompactTable_CellAddress a = {cell % 16, 4 + cell / 16};
    int err = CompactTable_setCellContent(ctx, s.t, &a, 0, 0, text, 0);
    check(err != 16);
    free(text);
    start = end + 1;
  }
  check(SSheet_recalc(ctx, s.t, nullptr, 0, 0) != 16);
  check(SSheet_recalc(ctx, s.t, nullptr, 0, 1) != 16);
  freeSheet(s);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int err = KeldaTest_startEngine();
  ctx = KeldaTest_context();
  if (err == 0) err = SSheet_initialise(ctx);
  // Has to follow SSheet_initialise, since makeSheet already enters cell content through ctx.
  if (err == 0) shared = makeSheet();
  return err;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  // The empty input was turned away above, so data[0] exists. A first byte of 'A' (65) gives 2 and
  // selects recalcSheet.
  switch (data[0] % 3) {
  case 0: fromText(data + 1, size - 1); break;
  case 1: fromTokens(data + 1, size - 1); break;
  default: recalcSheet(data + 1, size - 1);
  }
  return 0;
}
