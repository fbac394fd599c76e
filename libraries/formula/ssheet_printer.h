// The formula printer: bytecode back to formula text (without the "="),
// with the spacing the compiler recorded, the localised function names and
// boolean words. It is the inverse of the compiler for everything the
// compiler writes and prints most of what the stored-file converter brings.
#pragma once

#include <stdint.h>

struct Kelda_Context;

// Prints the tokens (tokenLength bytes, then array data up to totalLength)
// into *text (new 8-bit UTF-8, the caller frees it). Column limit 255 reads
// only the low byte of column words, row limit 0xFFFF 16-bit rows. 0 (an
// empty sequence leaves *text unset); 1 out of memory; 8 no language record;
// 0x670A a token without text, past the end, or operands that do not add up;
// 0x670B a function without a name.
int SSheet_convertBytecodeToFormula(const uint8_t *tokens, uint32_t tokenLength, uint32_t totalLength,
                                    int32_t columnLimit, int32_t rowLimit, char **text,
                                    struct Kelda_Context *context);

// The name (8-bit UTF-8, the callee's, valid while printing) of the sheet a
// reference token's 16-bit sheet field names, or null when there is none.
typedef const char *(*SSheet_SheetName)(void *data, int sheet);

// SSheet_convertBytecodeToFormula (which refuses references to other
// sheets) that also prints those, named through sheetName (quoted where
// needed); a sheet without a name prints as #REF!.
int SSheet_printFormulaWithSheets(const uint8_t *tokens, uint32_t tokenLength, uint32_t totalLength,
                                  int32_t columnLimit, int32_t rowLimit, SSheet_SheetName sheetName, void *data,
                                  char **text, struct Kelda_Context *context);
