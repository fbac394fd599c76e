// The formula engine on arbitrary input. The first byte chooses:
//  0 - compile the rest as formula text; when it compiles, its printed text
//      must compile to the same bytecode and print the same again;
//  1 - the rest is a stored-file token run (two bytes of token length
//      first, then tokens and array data): widened, printed and walked, it
//      must narrow back to the same bytes;
//  2 - parse the rest (UTF-16) as a typed date or time in both date systems.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/formula/ssheet_bytecode.h"
#include "libraries/formula/ssheet_compiler.h"
#include "libraries/formula/ssheet_date.h"
#include "libraries/formula/ssheet_language.h"
#include "libraries/formula/ssheet_printer.h"
#include "libraries/formula/ssheet_translate.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

Kelda_Context *ctx;

void check(bool ok) {
  if (!ok) abort();
}

// Compiles text; 0 and the tokens with their array data in *out (owned).
int compile(const char *text, size_t n, uint8_t **out, uint32_t *tokens, uint32_t *total) {
  SSheet_Bytecode array = {};
  SSheet_Bytecode code = {};
  code.columnLimit = 0x3FFF;
  code.rowLimit = 0xFFFFF;
  code.impliedFormat = -1;
  code.arrayData = &array;
  SSheet_FormulaText source = {ctx, text, (int32_t)n, 0, 0};
  int err = SSheet_convertFormulaToBytecode(&source, &code);
  *out = nullptr;
  if (err == 0) {
    *tokens = code.length;
    *total = (uint32_t)code.length + array.length;
    *out = (uint8_t *)malloc(*total + 1);
    memcpy(*out, code.tokens, code.length);
    if (array.length > 0) memcpy(*out + code.length, array.tokens, array.length);
  }
  Pal_Mem_free(code.tokens);
  Pal_Mem_free(array.tokens);
  return err;
}

void compileAndPrint(const uint8_t *data, size_t size) {
  uint8_t *first;
  uint32_t tokens, total;
  if (compile((const char *)data, size, &first, &tokens, &total) != 0) return;
  char *text = nullptr;
  int err = SSheet_convertBytecodeToFormula(first, tokens, total, 0x3FFF, 0xFFFFF, &text, ctx);
  check(err == 0 || err == 1 || err == 0x670B);
  // Printing may lengthen a text ("1e300" prints as "1e+300") past what
  // the compiler takes.
  if (err == 0 && text != nullptr && strlen(text) <= SSheet_MaxFormulaText) {
    uint8_t *second;
    uint32_t tokens2, total2;
    check(compile(text, strlen(text), &second, &tokens2, &total2) == 0);
    char *again = nullptr;
    check(SSheet_convertBytecodeToFormula(second, tokens2, total2, 0x3FFF, 0xFFFFF, &again, ctx) == 0);
    check(strcmp(text, again) == 0);
    Pal_Mem_free(again);
    free(second);
  }
  Pal_Mem_free(text);
  free(first);
}

void convert(const uint8_t *data, size_t size) {
  if (size < 2 || size - 2 > 0xFFFF) return;
  uint16_t tokenLength = (uint16_t)(data[0] | data[1] << 8);
  uint32_t total = (uint32_t)(size - 2);
  if (tokenLength > total) return;
  uint8_t *file = (uint8_t *)malloc(total + 1);
  memcpy(file, data + 2, total);
  SSheet_FormulaRecord record = {file, tokenLength, (uint16_t)total};
  if (SSheet_translateBytecode(&record, file, nullptr, nullptr) == 0) {
    char *text = nullptr;
    if (SSheet_convertBytecodeToFormula(record.tokens, record.tokenLength, record.totalLength, 255, 0xFFFF, &text,
                                        ctx) == 0)
      Pal_Mem_free(text);
    const uint8_t *cursor = record.tokens, *end = record.tokens + record.tokenLength;
    while (cursor < end) check(SSheet_nextToken(&cursor, end) == 0);
    uint32_t position = 0;
    uint8_t base;
    while (position < record.tokenLength) {
      check(SSheet_findCellRef(record.tokens, record.tokenLength, &position, &base) == 0);
      if (position < record.tokenLength) position += SSheet_tokenSize(record.tokens + position, record.tokenLength - position);
    }
    uint8_t *back = (uint8_t *)malloc(total + 1);
    uint32_t removed = 0;
    check(SSheet_translateBytecode(&record, back, back + total + 1, &removed) == 0);
    check(record.totalLength - removed == total && memcmp(back, file, total) == 0);
    free(back);
    Pal_Mem_free(record.tokens);
  }
  free(file);
}

void parseDate(const uint8_t *data, size_t size) {
  size_t n = size / 2;
  uint16_t *text = (uint16_t *)malloc((n + 1) * 2);
  for (size_t i = 0; i < n; i++) text[i] = (uint16_t)(data[2 * i] | data[2 * i + 1] << 8);
  text[n] = 0;
  for (int flags = 0; flags <= 2; flags += 2) {
    int32_t whole;
    double fraction, serial;
    int format;
    SSheet_parseInputForDateTime(ctx, text, flags, &whole, &fraction, &serial, &format);
  }
  free(text);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int err = KeldaTest_startEngine();
  ctx = KeldaTest_context();
  if (err == 0) err = SSheet_initialise(ctx);
  return err;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  switch (data[0] % 3) {
  case 0:
    compileAndPrint(data + 1, size - 1);
    break;
  case 1:
    convert(data + 1, size - 1);
    break;
  default:
    parseDate(data + 1, size - 1);
  }
  return 0;
}
