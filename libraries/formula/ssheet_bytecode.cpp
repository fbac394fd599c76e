// Token sizes, the token walk, the area walk and the function tables.
#include "libraries/formula/ssheet_bytecode.h"

#include <stddef.h>

#include "libraries/formula/ssheet_error.h"
#include "libraries/platform/error.h"

// Steps through compiled formulas token by token, and answers questions about functions by their
// number. SSheet_tokenSize works out how far a token reaches, SSheet_nextToken moves by that much,
// and SSheet_findReference repeats the move until it meets a reference. For an area,
// SSheet_extractCellArea must first fill the caller's walk record, which SSheet_getNextAreaPos
// then steps. The function queries only read constant tables tied together by index, so progress
// lives entirely in the caller's cursor, position and walk.
const uint8_t SSheet_tokenSizes[64] = {
    1, 5, 5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0x00-0x0F
    1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 2, 2, 3, 9,  // 0x10-0x1F
    8, 3, 4, 5, 6, 11, 7, 7, 7, 3, 6, 11, 6, 11, 3, 3, // 0x20-0x2F
    1, 1, 1, 1, 1, 1, 1, 1, 1, 7, 8, 13, 8, 13, 1, 1 // 0x30-0x3F
};

namespace {

// SignatureRow refers to these rows by position, so a row inserted in the middle shifts the
// meaning of later entries. Worked flags for IF, 0x65: bit 7 is clear and bit 6 set, so it returns
// a reference; the first argument has class 2, the second and further ones class 1.
const SSheet_Signature Signatures[] = {
    {2, 3, 0x65}, // IF
    {1, 30, 0x95}, // AND...
    {2, 30, 0xA5}, // NPV
    {1, 1, 0xA0}, // NOT...
    {2, 2, 0xA8}, // FLOOR...
    {0, 0, 0x80}, // NOW...
    {2, 2, 0xA8}, // MOD
    {3, 5, 0xAA}, // FV...
    {3, 6, 0xAA}, // RATE
    {1, 2, 0x98}, // IRR...
    {1, 2, 0xA8}, // LOG...
    {2, 3, 0x99}, // SUMIF...
    {2, 2, 0x98}, // COUNTIF
    {3, 3, 0xAA}, // DATE...
    {4, 4, 0xAA}, // SYD...
    {4, 5, 0xAA}, // DDB
    {1, 1, 0x90}, // COUNTBLANK...
    {3, 4, 0x99}, // SUBSTITUTE
    {1, 3, 0x99}, // FIXED
    {2, 30, 0x96}, // RANK
    {0, 1, 0x90}, // ROW...
    {3, 5, 0x5A}, // OFFSET
};
// Indexed by function number; -1 means no signature. RATE is function 60, whose entry 8 selects
// the row with 3 to 6 arguments.
const int8_t SignatureRow[398] = {
    1, 0, -1, -1, 1, 1, 1, 1, 20, 20, -1, 2, 1, 9, 18, 3, 3, 3, 3, 5, 3, 3, 3, 3, 3, 3, 3, 4, 1, -1,
    4, 13, 3, -1, 5, 5, 1, 1, 3, 6, -1, -1, -1, -1, -1, -1, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    7, 7, 7, 7, 8, -1, 9, 5, -1, 13, 13, 3, 3, 3, -1, 3, 3, 3, 5, 1, 16, 16, 21, -1, -1, -1, 11, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 4, 3, 3, 1, 1, 1, -1, -1, -1, -1, -1, -1,
    10, -1, 3, 3, 3, 3, 9, 9, 4, 3, 14, 17, 3, -1, -1, 11, -1, -1, -1, -1, 3, 3, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, 3, 3, 13, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, 3, -1, -1, -1, -1, -1, -1, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 3,
    -1, -1, -1, -1, -1, -1, -1, -1, 1, 1, -1, -1, 10, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, 4, 4, -1, -1, 19, -1, -1, 1, -1, 5, -1, -1, -1, -1, -1, 1, -1, 3, 3, 3, 3, 3, 3, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 4, -1, -1, 3, -1, -1, -1, -1,
    -1, 4, -1, -1, 4, -1, -1, -1, -1, -1, -1, -1, -1, -1, 3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, -1, -1,
    -1, -1, -1, 1, 4, -1, -1, -1, -1, 3, 3, -1, 11, 12, 16, -1, -1, -1, -1, -1, -1, 9, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 3, 4, 4, 3,
    -1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4,
};
// Also indexed by function number, but independent of SignatureRow: function 2 has a fixed count
// of 1 and no signature, while function 1 (IF) has a signature and no fixed count. Zero is a real
// count, as for NOW (74), so only -1 means none.
const int8_t FixedArgCount[398] = {
    -1, -1, 1, 1, -1, -1, -1, -1, -1, -1, 0, -1, -1, 1, 2, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 2,
    -1, -1, 2, 3, 1, 1, 0, 0, -1, -1, 1, 2, 3, 3, 3, 3, 3, 3, -1, 3, 2, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, 3, -1, 0, -1, 3, 3, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, -1, -1, -1, -1, -1, 1,
    -1, -1, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 1, 1, -1, 3, 3, -1, -1, 1, -1, -1, -1, -1,
    -1, 1, 1, 1, 1, -1, -1, 2, 1, 4, -1, 1, -1, -1, -1, -1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1,
    -1, -1, -1, 1, 1, 3, 4, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    1, 1, 1, 2, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, -1, -1,
    -1, -1, 3, 1, -1, -1, -1, -1, 3, 3, 1, 1, 3, -1, -1, -1, -1, -1, -1, -1, 4, -1, -1, 3, 1, 2, 2,
    1, 1, -1, -1, -1, -1, 2, 0, -1, -1, -1, -1, -1, -1, -1, 1, 1, 1, 1, 1, 1, 3, -1, -1, -1, -1, -1,
    -1, -1, -1, 1, -1, -1, -1, -1, -1, -1, -1, 2, -1, -1, -1, -1, -1, -1, -1, -1, 1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, 1, -1, 4, 2, 2, 2, 3, 3, 1, 3, 3, 3, 1, 1, 2, 4, 3, 2, 4, 3, 3, 3, 4, 1, 3,
    1, 3, 1, 1, 3, 3, 4, 2, 2, 2, 2, 2, 2, 3, 2, 2, 2, 2, 2, 2, 4, -1, -1, -1, -1, -1, -1, -1, -1,
    2, 2, 2, 2, -1, -1, 2, 2, -1, -1, -1, -1, 2, -1, -1, -1, -1, 1, 1, -1, -1, 2, 1, -1, -1, 4, 3,
    1, 2, -1, -1, -1, -1, -1, -1, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, 1, 2, 2, 1, -1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2,
};
// Runs parallel to SSheet_functionNamesDefaults: entry 51 is 4 and name 51 is SUM. Any insertion
// or reordering has to be made in both arrays and reflected in SSheet_NameCount.
const int16_t EvaluationFuncs[134] = {
    74, 57, 62, 58, 11, 59, 56, 60, 36, 35, 1, 38, 37, 34, 24, 25, 22, 109, 23, 19, 15, 16, 17, 98,
    99, 18, 229, 230, 231, 232, 233, 234, 285, 288, 97, 276, 343, 279, 21, 184, 298, 342, 63, 26,
    39, 337, 183, 27, 212, 213, 20, 4, 345, 197, 5, 330, 227, 346, 7, 6, 65, 66, 140, 141, 71, 72,
    73, 67, 68, 69, 144, 142, 143, 12, 193, 46, 194, 0, 169, 347, 379, 380, 381, 354, 382, 384, 385,
    386, 387, 388, 389, 390, 391, 392, 393, 394, 395, 396, 397, 32, 112, 31, 114, 119, 30, 116, 115,
    82, 120, 118, 113, 111, 162, 121, 336, 13, 117, 124, 14, 130, 102, 101, 219, 28, 100, 216, 221,
    129, 8, 9, 76, 77, 78, 75,
};
} // namespace

const char *const SSheet_functionNamesDefaults[SSheet_NameCount] = {
    "NOW", "FV", "IRR", "NPER", "NPV", "PMT", "PV", "RATE", "AND", "FALSE", "IF", "NOT", "OR",
    "TRUE", "ABS", "INT", "LN", "LOG", "LOG10", "PI", "SIN", "COS", "TAN", "ASIN", "ACOS", "ATAN",
    "SINH", "COSH", "TANH", "ASINH", "ACOSH", "ATANH", "FLOOR", "CEILING", "ATAN2", "COMBIN",
    "DEGREES", "EVEN", "EXP", "FACT", "ODD", "RADIANS", "RAND", "SIGN", "MOD", "POWER", "PRODUCT",
    "ROUND", "ROUNDUP", "ROUNDDOWN", "SQRT", "SUM", "SUMIF", "TRUNC", "AVERAGE", "MODE", "MEDIAN",
    "COUNTIF", "MAX", "MIN", "DATE", "TIME", "DATEVALUE", "TIMEVALUE", "HOUR", "MINUTE", "SECOND",
    "DAY", "MONTH", "YEAR", "DDB", "SLN", "SYD", "STDEV", "STDEVP", "VAR", "VARP", "COUNT",
    "COUNTA", "COUNTBLANK", "FACTDOUBLE", "QUOTIENT", "RANDBETWEEN", "ROMAN", "SQRTPI", "BIN2OCT",
    "BIN2DEC", "BIN2HEX", "OCT2BIN", "OCT2DEC", "OCT2HEX", "DEC2BIN", "DEC2OCT", "DEC2HEX",
    "HEX2BIN", "HEX2OCT", "HEX2DEC", "DELTA", "GESTEP", "LEN", "LOWER", "MID", "PROPER", "REPLACE",
    "REPT", "RIGHT", "LEFT", "SEARCH", "SUBSTITUTE", "TRIM", "UPPER", "CHAR", "CLEAN", "CODE",
    "CONCATENATE", "DOLLAR", "EXACT", "FIND", "FIXED", "T", "VLOOKUP", "HLOOKUP", "ADDRESS",
    "LOOKUP", "CHOOSE", "RANK", "TODAY", "ISBLANK", "ROW", "COLUMN", "ROWS", "COLUMNS", "OFFSET",
    "AREAS",
};

// Folds the three operand classes onto one code: 0x24, 0x44 and 0x64 all give 0x24, tRef. Bytes
// from 0x80 up come back unchanged, which lets SSheet_tokenSize reject them with its range check.
uint8_t SSheet_getTokenCode(uint8_t b) {
  if (b < 0x40) return b;
  if (b < 0x60) return (uint8_t)(b - 0x20);
  if (b < 0x80) return (uint8_t)(b - 0x40);
  return b;
}

uint32_t SSheet_tokenSize(const uint8_t *p, uint32_t avail) {
  if (avail == 0) return 0;
  uint8_t code = SSheet_getTokenCode(p[0]);
  if (code >= 0x40) return 0;
  uint32_t size = SSheet_tokenSizes[code];
  if (size == 0) {
    // The second byte picks the size of all three variable tokens, so it must be present before
    // the switch reads it.
    if (avail < 2) return 0;
    switch (code) {
    case SSheet_tStr:
      if (avail < 3) return 0;
      // The second byte counts characters and bit 0 of the third says they take two bytes each.
      // Five wide characters give 3 + 5 * 2 = 13 bytes.
      size = 3 + (uint32_t)p[1] * ((p[2] & 1) ? 2 : 1);
      break;
    case SSheet_tExtended:
      size = (p[1] == 10 || p[1] == 11) ? 15 : 6;
      break;
    default: // tAttr
      switch (p[1]) {
      case 0x00: case 0x01: case 0x02: case 0x08: case 0x10: case 0x20: case 0x40: case 0x41:
        size = 4;
        break;
      case SSheet_Attr_Choose:
        // The 16-bit count sits in bytes 2 and 3, so four bytes must be there before it is read.
        if (avail < 4) return 0;
        // The size grows by two bytes per counted entry: a count of 3 gives 6 + 2 * 3 = 12.
        size = 6 + 2 * SSheet_read16(p + 2);
        break;
      default:
        return 0;
      }
    }
  }
  // A token cut off by the end of the buffer counts as unreadable, so a nonzero result guarantees
  // that the whole token can be read.
  return size <= avail ? size : 0;
}

int SSheet_nextToken(const uint8_t **cursor, const uint8_t *end) {
  if (cursor == nullptr || *cursor == nullptr || end == nullptr) return Error_MissingArgument;
  if (*cursor >= end) return SSheet_Err_PastEnd;
  uint32_t size = SSheet_tokenSize(*cursor, (uint32_t)(end - *cursor));
  // A size of zero has to stop the walk, since adding it would leave a caller's loop on the same
  // byte forever. The cursor stays on the offending token.
  if (size == 0) return SSheet_Err_Name;
  *cursor += size;
  return 0;
}

int SSheet_findCellRef(const uint8_t *bytes, uint32_t length, uint32_t *position, uint8_t *baseToken) {
  return SSheet_findReference(bytes, length, position, baseToken, 0);
}

int SSheet_findReference(const uint8_t *bytes, uint32_t length, uint32_t *position, uint8_t *baseToken,
                         int otherSheets) {
  if (bytes == nullptr || position == nullptr || baseToken == nullptr) return Error_MissingArgument;
  // A hit leaves the position on the reference itself, so the caller must move past it before
  // searching again or it finds the same token. When the loop runs out, baseToken is left
  // unwritten; the position reaching length is what tells the caller that nothing was found.
  while (*position < length) {
    uint8_t code = SSheet_getTokenCode(bytes[*position]);
    if (code == SSheet_tExp || code == SSheet_tRef || code == SSheet_tArea || code == SSheet_tRefN ||
        code == SSheet_tAreaN || (otherSheets && (code == SSheet_tRef3d || code == SSheet_tArea3d))) {
      // The whole token must lie inside the formula before a caller reads it.
      if (SSheet_tokenSize(bytes + *position, length - *position) == 0) return SSheet_Err_Name;
      *baseToken = code;
      return 0;
    }
    // Stepping uses a local cursor, so on an error the position still points at the token that
    // could not be read.
    const uint8_t *cursor = bytes + *position;
    int err = SSheet_nextToken(&cursor, bytes + length);
    if (err != 0) return err;
    *position = (uint32_t)(cursor - bytes);
  }
  *position = length;
  return 0;
}

void SSheet_extractCellArea(SSheet_CellPos *cell, SSheet_AreaWalk *walk, const uint8_t *operands,
                            uint32_t *position, int alwaysWalk) {
  // Operand layout: two 3-byte rows, then two 2-byte column words. These 10 bytes plus the token
  // byte make the 11 that the position later advances by.
  walk->firstRow = (int32_t)SSheet_read24(operands);
  walk->lastRow = (int32_t)SSheet_read24(operands + 3);
  // A column word holds the column in its low 14 bits (a .xls sheet's in
  // the low byte, the rest clear) and the relative flags above them.
  walk->firstColumn = (int32_t)(SSheet_read16(operands + 6) & 0x3FFF);
  // The mask drops the relative flags: a column word of 0xC002 gives column 2.
  walk->lastColumn = (int32_t)(SSheet_read16(operands + 8) & 0x3FFF);
  walk->row = walk->firstRow;
  walk->column = walk->firstColumn;
  walk->step = (walk->lastRow < walk->firstRow || walk->lastColumn < walk->firstColumn) ? -1 : 1;
  cell->row = walk->row;
  cell->column = walk->column;
  // The single cell has already been handed out, so the token is finished at once. With alwaysWalk
  // the walk stays open even for one cell, and must then be stepped with checkFirst set, because
  // stepping first would move off that only cell.
  if (!alwaysWalk && walk->firstRow == walk->lastRow && walk->firstColumn == walk->lastColumn) {
    *position += 11;
    walk->more = 0;
  } else {
    walk->more = 1;
  }
}

// With checkFirst 0 the walk steps first and ends (position past the
// 11-byte token, more cleared) when the new cell is the last one; with
// checkFirst set a walk already on its last cell ends without stepping.
void SSheet_getNextAreaPos(SSheet_CellPos *cell, SSheet_AreaWalk *walk, uint32_t *position,
                           int checkFirst) {
  // Taken before any movement, so it describes the cell handed out by the previous call.
  int onLast = walk->row == walk->lastRow && walk->column == walk->lastColumn;
  if (checkFirst && onLast) {
    *position += 11;
    walk->more = 0;
  } else {
    // At the end of a column the row returns to the first one and the column moves on. Rows 0-1 by
    // columns 0-1 are visited as (0,0), (1,0), (0,1), (1,1), written row then column.
    if (walk->row == walk->lastRow) {
      walk->row = walk->firstRow;
      walk->column += walk->step;
    } else {
      walk->row += walk->step;
    }
    // Here the last cell is handed out by the same call that clears more, so the caller must still
    // process it. With checkFirst set, more stays 1 on that cell and a further call ends the walk.
    if (!checkFirst && walk->row == walk->lastRow && walk->column == walk->lastColumn) {
      *position += 11;
      walk->more = 0;
    }
  }
  cell->row = walk->row;
  cell->column = walk->column;
}

// Searches the table linearly, so function 4 gives index 51. Index 0 is a valid answer (NOW); test
// for -1 rather than zero.
int SSheet_funcIdToNameIndex(int functionNumber) {
  for (int i = 0; i < SSheet_NameCount; i++)
    if (EvaluationFuncs[i] == functionNumber) return i;
  return -1;
}

int SSheet_nameIndexToFuncId(int nameIndex) {
  return nameIndex >= 0 && nameIndex < SSheet_NameCount ? EvaluationFuncs[nameIndex] : -1;
}

// The result points into the constant table, so the caller must not free it. The range check comes
// first because the number is used directly as an index.
const SSheet_Signature *SSheet_getSignature(int functionNumber) {
  if (functionNumber < 0 || functionNumber >= SSheet_FunctionCount) return nullptr;
  int row = SignatureRow[functionNumber];
  return row < 0 ? nullptr : &Signatures[row];
}

int SSheet_getFixedArgCount(int functionNumber) {
  if (functionNumber < 0 || functionNumber >= SSheet_FunctionCount) return -1;
  return FixedArgCount[functionNumber];
}

// Format 0 is an answer in its own right, given for COUNT (0) or YEAR (69), and differs from -1,
// which says the function implies nothing. DATE (65) and TODAY (221) give 14, while NOW (74) gives
// 22.
int SSheet_getFuncFormat(int functionNumber) {
  switch (functionNumber) {
  case 0: case 12: case 25: case 46: case 58: case 67: case 68: case 69: case 71: case 72: case 73:
  case 140: case 141: case 169: case 193: case 194: case 347:
    return 0;
  case 11: case 57: case 56: case 59: case 142: case 143: case 144:
    return 8;
  case 60: case 62:
    return 10;
  case 65: case 221:
    return 14;
  case 66:
    return 18;
  case 74:
    return 22;
  default:
    return -1;
  }
}

// Among the functions named here these are LOOKUP (28), AREAS (75), ROWS (76), COLUMNS (77),
// HLOOKUP (101), VLOOKUP (102) and ISBLANK (129). Function 64 is listed too, although it has no
// name index.
int SSheet_requireAreaInformation(int functionNumber) {
  switch (functionNumber) {
  case 28: case 64: case 75: case 76: case 77: case 101: case 102: case 129:
    return 1;
  default:
    return 0;
  }
}

// Both tests take only the high byte of the column word, so bits 15 and 14 appear as bits 7 and 6.
// A word of 0x4002 has high byte 0x40: the row is absolute, the column relative.
int SSheet_isRowRefRelative(uint8_t high) { return (high >> 7) & 1; }
int SSheet_isColRefRelative(uint8_t high) { return (high >> 6) & 1; }
