// Conversion between the stored-file (.xls) formula tokens, whose rows are
// 16-bit, and the engine's bytecode, whose rows are 24-bit. Everything but
// the reference tokens is copied byte for byte; IF and skip distances are
// corrected for the bytes added or removed between an attribute and its
// target.
#pragma once

#include <stdint.h>

// A stored formula: its tokens followed by array-constant data.
typedef struct SSheet_FormulaRecord {
  uint8_t *tokens;      // token bytes, then the array data
  uint16_t tokenLength; // bytes of tokens
  uint16_t totalLength; // tokens and array data
} SSheet_FormulaRecord;

// Widening (removed null): buffer holds the file's tokens with the record's
// lengths; the record receives a new engine-allocated buffer of bytecode
// and its lengths (the old buffer stays the caller's). Narrowing (removed
// given): the record's bytecode is converted into buffer (up to bufferEnd,
// exclusive) and *removed receives the bytes removed. 0; 16 a missing
// record, buffer, or bufferEnd while narrowing; 8 bufferEnd not after
// buffer; 14 output that does not fit; 1 out of memory; a token-walk error.
// Any failure while widening frees the new buffer and clears the record's
// pointer.
int SSheet_translateBytecode(SSheet_FormulaRecord *record, uint8_t *buffer, uint8_t *bufferEnd,
                             uint32_t *removed);
