// The formula compiler: cell formula text (without its "=") to bytecode.
//
// One left-to-right pass: finished operands go straight to the output,
// operators wait on a stack until an operator of lower precedence, a closing
// parenthesis or the end of the text writes them out, and open calls and
// parentheses are kept on a second stack. The spacing of the source is kept
// in spacing tokens so that the printer gives the text back as typed.
#pragma once

#include <stdint.h>

#include "libraries/formula/ssheet_bytecode.h"

struct Kelda_Context;

enum { SSheet_MaxFormulaText = 1023 }; // bytes of formula text the compiler accepts

typedef struct SSheet_FormulaText {
  struct Kelda_Context *context; // leads to the language record
  const char *text;              // UTF-8
  int32_t length;                // bytes
  int32_t columnOffset;          // added to relative columns
  int32_t rowOffset;             // added to relative rows
} SSheet_FormulaText;

// Compiles source into output (limits and array-data record set by the
// caller; the rest cleared). 0; 1 out of memory; 16 no source, context or
// output; 8 no language record; 0x670A the text is not a formula this
// compiler accepts (the token buffer is then freed and cleared).
int SSheet_convertFormulaToBytecode(const SSheet_FormulaText *source, SSheet_Bytecode *output);

// The sheet a reference names: called with the name as written (upper
// case, 8-bit UTF-8, quotes removed), it gives the 16-bit sheet field of
// the reference tokens, or -1 for a sheet the workbook does not have.
typedef int (*SSheet_SheetLookup)(void *data, const char *name);

// SSheet_convertFormulaToBytecode that also compiles references to other
// sheets (Sheet2!A1, 'My sheet'!A1:B2) through the lookup. A formula naming
// a sheet the lookup does not know is refused (0x670A).
int SSheet_convertFormulaWithSheets(const SSheet_FormulaText *source, SSheet_SheetLookup lookup, void *data,
                                    SSheet_Bytecode *output);

// Replaces *text (engine-allocated, NUL-terminated UTF-8) by its upper-case
// form, leaving quoted parts alone. 1, or 0 when out of memory (*text kept).
int SSheet_formulaToUpper(char **text);

// The number of the function whose name (from names, in name-index order)
// begins text immediately followed by "(", or -1.
int SSheet_isFunction(const char *text, const char *const *names);
