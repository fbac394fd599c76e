// Formula bytecode: the token set of compiled cell formulas and the helpers
// every part of the formula engine walks a token stream with.
//
// A formula is a sequence of tokens in reverse Polish order. Operand and
// function tokens carry a class in their token byte (reference 0x20-0x3F,
// value 0x40-0x5F, array 0x60-0x7F); SSheet_getTokenCode folds it away.
// Rows are 24-bit, column words 16-bit (bits 0-13 column, bit 14 column
// relative, bit 15 row relative). Array-constant data follows the tokens.
#pragma once

#include <stdint.h>

enum {
  SSheet_tNone = 0x00,
  SSheet_tExp = 0x01,
  SSheet_tTbl = 0x02,
  SSheet_tAdd = 0x03,
  SSheet_tSub = 0x04,
  SSheet_tMul = 0x05,
  SSheet_tDiv = 0x06,
  SSheet_tPower = 0x07,
  SSheet_tConcat = 0x08,
  SSheet_tLT = 0x09,
  SSheet_tLE = 0x0A,
  SSheet_tEQ = 0x0B,
  SSheet_tGE = 0x0C,
  SSheet_tGT = 0x0D,
  SSheet_tNE = 0x0E,
  SSheet_tIsect = 0x0F,
  SSheet_tUnion = 0x10,
  SSheet_tRange = 0x11,
  SSheet_tUplus = 0x12,
  SSheet_tUminus = 0x13,
  SSheet_tPercent = 0x14,
  SSheet_tParen = 0x15,
  SSheet_tMissArg = 0x16,
  SSheet_tStr = 0x17,
  SSheet_tExtended = 0x18,
  SSheet_tAttr = 0x19,
  SSheet_tSheet = 0x1A,
  SSheet_tEndSheet = 0x1B,
  SSheet_tErr = 0x1C,
  SSheet_tBool = 0x1D,
  SSheet_tInt = 0x1E,
  SSheet_tNum = 0x1F,
  SSheet_tArray = 0x20,
  SSheet_tFunc = 0x21,
  SSheet_tFuncVar = 0x22,
  SSheet_tName = 0x23,
  SSheet_tRef = 0x24,
  SSheet_tArea = 0x25,
  SSheet_tMemArea = 0x26,
  SSheet_tMemErr = 0x27,
  SSheet_tMemNoMem = 0x28,
  SSheet_tMemFunc = 0x29,
  SSheet_tRefErr = 0x2A,
  SSheet_tAreaErr = 0x2B,
  SSheet_tRefN = 0x2C,
  SSheet_tAreaN = 0x2D,
  SSheet_tMemAreaN = 0x2E,
  SSheet_tMemNoMemN = 0x2F,
  SSheet_tNameX = 0x39,
  SSheet_tRef3d = 0x3A,
  SSheet_tArea3d = 0x3B,
  SSheet_tRefErr3d = 0x3C,
  SSheet_tAreaErr3d = 0x3D
};

// Attribute types of tAttr.
enum {
  SSheet_Attr_Volatile = 0x01,
  SSheet_Attr_If = 0x02,
  SSheet_Attr_Choose = 0x04,
  SSheet_Attr_Skip = 0x08,
  SSheet_Attr_Sum = 0x10,
  SSheet_Attr_Space = 0x40,
  SSheet_Attr_SpaceVolatile = 0x41
};

// Value types of array-constant data.
enum {
  SSheet_ArrayValue_Number = 0x01,
  SSheet_ArrayValue_String = 0x02,
  SSheet_ArrayValue_Bool = 0x04,
  SSheet_ArrayValue_Error = 0x10
};

enum {
  SSheet_FunctionCount = 398, // function numbers 0-397 the tables cover
  SSheet_NameCount = 134      // functions the engine knows by name
};

// Size in bytes of each base token, token byte included; 0 marks the three
// tokens whose size depends on their operands (tStr, tExtended, tAttr).
extern const uint8_t SSheet_tokenSizes[64];

// A compiled formula. The compiler fills it; the caller sets the limits and
// the array-data record (or leaves it null when arrays are not wanted).
typedef struct SSheet_Bytecode {
  uint8_t *tokens;   // owned, engine allocator
  uint16_t length;   // bytes of tokens
  uint32_t capacity; // bytes allocated
  uint16_t lastToken; // position of the last token written
  int32_t impliedFormat; // format implied by the last function compiled, or -1
  int32_t isVolatile;    // set when TODAY or NOW is compiled
  int32_t columnLimit;   // largest column index a reference may name
  int32_t rowLimit;      // largest row index a reference may name
  struct SSheet_Bytecode *arrayData; // receives array-constant data
} SSheet_Bytecode;

// The walk over the cells of an area: columns outer, rows inner.
typedef struct SSheet_AreaWalk {
  int32_t firstRow, firstColumn, lastRow, lastColumn;
  int32_t row, column;
  int32_t more; // cells remain after the current one
  int32_t step; // +1, or -1 when the area runs backwards
} SSheet_AreaWalk;

typedef struct SSheet_CellPos {
  int32_t row;
  int32_t column;
} SSheet_CellPos;

// The base token (0..63) of a token byte; token bytes of 0x80 and above
// give a value of 0x80 or more.
uint8_t SSheet_getTokenCode(uint8_t tokenByte);

// The size of the token at p with avail bytes left, or 0 when it cannot be
// read (bad token byte, unknown attribute type, token past the end).
uint32_t SSheet_tokenSize(const uint8_t *p, uint32_t avail);

// Moves *cursor over one token. 0; 16 null cursor or end; 14 cursor at or
// past end; 0x6700 unreadable token or one that does not fit.
int SSheet_nextToken(const uint8_t **cursor, const uint8_t *end);

// From *position, steps to the next tExp, tRef, tArea, tRefN or tAreaN and
// stops on it with its base token in *baseToken; *position equals length at
// the end. 0; 16 null argument; errors of SSheet_nextToken.
int SSheet_findCellRef(const uint8_t *bytes, uint32_t length, uint32_t *position, uint8_t *baseToken);
// The same, stopping also on references to other sheets when otherSheets
// is set.
int SSheet_findReference(const uint8_t *bytes, uint32_t length, uint32_t *position, uint8_t *baseToken,
                         int otherSheets);

// Fills the walk from the 10 operand bytes of an area token and gives its
// first cell. A one-cell area without alwaysWalk advances *position over the
// 11-byte token and clears the more flag.
void SSheet_extractCellArea(SSheet_CellPos *cell, SSheet_AreaWalk *walk, const uint8_t *operands,
                            uint32_t *position, int alwaysWalk);
// Steps the walk (rows within a column); see the walk's contract in the
// implementation. Gives the current cell.
void SSheet_getNextAreaPos(SSheet_CellPos *cell, SSheet_AreaWalk *walk, uint32_t *position,
                           int checkFirst);

int SSheet_funcIdToNameIndex(int functionNumber);
int SSheet_nameIndexToFuncId(int nameIndex);
// The built-in number format a function's result implies, or -1.
int SSheet_getFuncFormat(int functionNumber);
// Whether the function wants its area arguments as areas.
int SSheet_requireAreaInformation(int functionNumber);
int SSheet_isRowRefRelative(uint8_t columnWordHigh);
int SSheet_isColRefRelative(uint8_t columnWordHigh);

// A function's compiler signature: argument limits and flags (bit 7 returns
// a value, bit 6 returns a reference, bits 4-5 / 2-3 / 0-1 the class
// expected of the first / second / further arguments). Null when unknown.
typedef struct SSheet_Signature {
  uint8_t minArgs, maxArgs, flags;
} SSheet_Signature;
const SSheet_Signature *SSheet_getSignature(int functionNumber);

// The fixed argument count of a tFunc, or -1 for a number that has none.
int SSheet_getFixedArgCount(int functionNumber);

// The default (English) function names, in name-index order.
extern const char *const SSheet_functionNamesDefaults[SSheet_NameCount];

// Reads and writes of the little-endian operand fields.
static inline uint32_t SSheet_read16(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
static inline uint32_t SSheet_read24(const uint8_t *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16;
}
static inline void SSheet_write16(uint8_t *p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
static inline void SSheet_write24(uint8_t *p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
}
