// Shared helpers of the formula engine's tests.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/formula/ssheet_bytecode.h"
#include "libraries/formula/ssheet_compiler.h"
#include "libraries/formula/ssheet_language.h"
#include "libraries/formula/ssheet_printer.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"

namespace formula_test {

// Wraps the formula compiler and printer for tests, copying their C buffers into vectors and
// strings. compile returns the tokens and array data apart, and print joins them again, so a
// compiled formula can be turned back into text. Both get their context from context(), which
// makes the language record first.
typedef std::vector<uint8_t> Bytes;

// The engine context with its language record made.
inline Kelda_Context *context() {
  Kelda_Context *ctx = KeldaTest_context();
  SSheet_initialise(ctx);
  return ctx;
}

// A compiled formula: its error, tokens and array data.
struct Compiled {
  int err = 0;
  Bytes tokens;
  Bytes array;
  int impliedFormat = -1;
  int isVolatile = 0;
};

// The default limits are the last zero-based column and row of an .xlsx sheet, 16,383 and
// 1,048,575.
inline Compiled compile(const std::string &text, int columnOffset = 0, int rowOffset = 0,
                        int columnLimit = 0x3FFF, int rowLimit = 0xFFFFF) {
  SSheet_Bytecode array = {};
  SSheet_Bytecode out = {};
  out.columnLimit = columnLimit;
  out.rowLimit = rowLimit;
  // Zero-initialising leaves 0 here, so -1 is set to tell "no format reported" from format 0.
  out.impliedFormat = -1;
  out.arrayData = &array;
  SSheet_FormulaText source = {context(), text.c_str(), (int32_t)text.size(), columnOffset, rowOffset};
  Compiled c;
  c.err = SSheet_convertFormulaToBytecode(&source, &out);
  // Copied whatever the error, and before the buffers are freed below.
  if (out.tokens != nullptr) c.tokens.assign(out.tokens, out.tokens + out.length);
  if (array.tokens != nullptr) c.array.assign(array.tokens, array.tokens + array.length);
  c.impliedFormat = out.impliedFormat;
  c.isVolatile = out.isVolatile;
  Pal_Mem_free(out.tokens);
  Pal_Mem_free(array.tokens);
  return c;
}

// Prints tokens followed by array data; the error and the text.
inline int print(const Bytes &tokens, const Bytes &array, std::string *text, int columnLimit = 0x3FFF,
                 int rowLimit = 0xFFFFF) {
  // The printer takes one buffer and two lengths: 5 token bytes and 3 array bytes pass 5 and 8.
  Bytes all = tokens;
  all.insert(all.end(), array.begin(), array.end());
  char *out = nullptr;
  int err = SSheet_convertBytecodeToFormula(all.data(), (uint32_t)tokens.size(), (uint32_t)all.size(),
                                            columnLimit, rowLimit, &out, context());
  // On an error *text keeps its old value.
  if (err == 0 && out != nullptr) *text = out;
  Pal_Mem_free(out);
  return err;
}

} // namespace formula_test
