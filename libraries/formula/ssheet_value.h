// The value that flows through formula evaluation, the function map that
// gives each function number its argument limits and handler, the records a
// handler receives, and the small routines handlers read and convert their
// arguments with.
#pragma once

#include <stdint.h>

#include "libraries/formula/ssheet_bytecode.h"

struct Kelda_Context;
typedef struct CompactTable CompactTable;
typedef struct CompactTable_CellFormat CompactTable_CellFormat;
typedef struct CompactTable_Formula CompactTable_Formula;

enum {
  SSheet_Kind_Integer = 0,
  SSheet_Kind_Number = 1,
  SSheet_Kind_Boolean = 2,
  SSheet_Kind_String = 3,
  SSheet_Kind_Empty = 4,
  SSheet_Kind_Reference = 5,
  SSheet_Kind_Array = 6,
  SSheet_Kind_MultiArea = 7,
  SSheet_Kind_DirectNumber = 8,
  SSheet_Kind_Error = 9
};

// Value flags.
enum {
  SSheet_Flag_AreaCell = 1,  // one cell of a multi-cell area argument
  SSheet_Flag_CellRef = 2,   // the cell named by a single reference
  SSheet_Flag_Quoted = 4,    // text of a cell whose format has the quote prefix
  SSheet_Flag_ArrayElement = 8,
  SSheet_Flag_FromCell = SSheet_Flag_AreaCell | SSheet_Flag_CellRef
};

// Error-value codes (the codes of the stored file).
enum {
  SSheet_ErrVal_Null = 0x00,
  SSheet_ErrVal_Div0 = 0x07,
  SSheet_ErrVal_Value = 0x0F,
  SSheet_ErrVal_Ref = 0x17,
  SSheet_ErrVal_Name = 0x1D,
  SSheet_ErrVal_Num = 0x24,
  SSheet_ErrVal_NA = 0x2A
};

// The numeric routines' codes, mapped by SSheet_evaluateFunction.
enum {
  Math_Err_DivZero = 0x6A00,
  Math_Err_Domain1 = 0x6A01,
  Math_Err_Domain2 = 0x6A02,
  Math_Err_Domain = 0x6A03,
  Math_Err_Range = 0x6A04,
  Math_Err_Range2 = 0x6A05
};

typedef struct SSheet_Rect {
  int32_t firstRow, firstColumn, lastRow, lastColumn;
} SSheet_Rect;

// The rectangle with its first row and column not after its last.
static inline SSheet_Rect SSheet_normaliseRect(SSheet_Rect r) {
  if (r.firstRow > r.lastRow) {
    int32_t t = r.firstRow;
    r.firstRow = r.lastRow;
    r.lastRow = t;
  }
  if (r.firstColumn > r.lastColumn) {
    int32_t t = r.firstColumn;
    r.firstColumn = r.lastColumn;
    r.lastColumn = t;
  }
  return r;
}

typedef struct SSheet_Value {
  int32_t kind; // SSheet_Kind_*
  union {
    int32_t integer;
    double number; // number and direct number
    int32_t boolean;
    struct {
      uint16_t *text;
      int32_t info[4]; // the cell's string information, carried with the text
    } string;
    int32_t empty; // cells this value stands for
    SSheet_Rect ref;
    struct {
      uint16_t columns, rows;
      struct SSheet_Value *elements; // rows x columns, row by row
    } array;
    struct {
      int32_t areaCount, cellCount;
      SSheet_Rect *areas;
      struct SSheet_Value *cells;
    } multi;
    int32_t error; // SSheet_ErrVal_*
  } u;
  uint8_t flags;
} SSheet_Value;

// An area met by the evaluator: its rectangle (as written) and the part of
// it the walk produced, which stops at the sheet's used extent; the cells
// beyond share one empty item that counts them.
typedef struct SSheet_AreaEntry {
  SSheet_AreaWalk walk;
  int32_t items;       // stack items the area produced
  int32_t cells;       // cells the area covers
  int32_t walkedRows;  // rows and columns of cells pushed one by one
  int32_t walkedColumns;
  int32_t byRows; // 1 when the cells are walked row by row (reference results)
  // 1 when the area stands on the stack as one item and its cells are read
  // from the sheet as the function walks them (sheet is the one it names)
  int32_t streamed;
  // 1 for a streamed area of a union a lookup or ISBLANK takes: the
  // function reads it as the slots a walk of every address gives (see
  // SSheet_GridLimit)
  int32_t gridded;
  CompactTable *sheet;
} SSheet_AreaEntry;

// The most cells a walk of every address of an area's used extent gives one
// by one: past it, the walk gives the cells the area holds (column by
// column), empty cells up to this count and one item for the extent's last
// address (the empty cell counting those beyond it, or its own cell).
enum { SSheet_GridLimit = 1024 };

// Where a slot of a function call comes from: the entry of its area in the
// area list (-1 for a value of no area).
typedef struct SSheet_SlotPlace {
  int32_t area;
} SSheet_SlotPlace;

typedef struct SSheet_AreaList {
  int32_t capacity;
  int32_t count;
  SSheet_AreaEntry *entries;
} SSheet_AreaList;

// Reads the cells of a streamed area for the function that takes it.
// walk calls visit for each cell the area's sheet holds inside part, in row
// order, with its value (an area cell; its text lives until visit returns);
// a nonzero answer of visit ends the walk and is walk's answer
// (SSheet_Walk_Stop asks for no more cells). cell gives the value at the
// address (an empty cell where none is held) with a text the caller owns.
enum { SSheet_Walk_Stop = -1 };
typedef int (*SSheet_CellVisit)(void *closure, int32_t row, int32_t column, const SSheet_Value *value);
typedef struct SSheet_AreaReader {
  void *state;
  int (*walk)(void *state, const SSheet_AreaEntry *area, SSheet_Rect part, SSheet_CellVisit visit, void *closure);
  int (*cell)(void *state, const SSheet_AreaEntry *area, int32_t row, int32_t column, SSheet_Value *out);
} SSheet_AreaReader;

typedef struct SSheet_FunctionArgs {
  struct Kelda_Context *context;
  SSheet_Value *slots;
  const SSheet_AreaList *areas;
  const SSheet_CellPos *edited;
  const CompactTable_Formula *formula;
  int32_t slotCount;
  int32_t dateWord;
  int32_t maxColumn;
  int32_t maxRow;
  const SSheet_SlotPlace *places; // one per slot where an area was streamed, else null
  const SSheet_AreaReader *reader; // where an area was streamed, else null
} SSheet_FunctionArgs;

struct SSheet_FunctionMapEntry;
typedef int (*SSheet_FunctionHandler)(const SSheet_FunctionArgs *args, SSheet_Value *out,
                                      const struct SSheet_FunctionMapEntry *entry);

typedef struct SSheet_FunctionMapEntry {
  int32_t minSlots;
  int32_t maxSlots; // -1 no maximum
  SSheet_FunctionHandler handler;
} SSheet_FunctionMapEntry;

// Indexed by function number (SSheet_FunctionCount entries).
extern const SSheet_FunctionMapEntry *const SSheet_FunctionMap;

typedef struct SSheet_FunctionCall {
  struct Kelda_Context *context;
  int32_t function;
  int32_t slotCount;
  int32_t dateWord;
  SSheet_Value *slots;
  const SSheet_AreaList *areas;
  const SSheet_CellPos *edited;
  const CompactTable_Formula *formula;
  int32_t maxColumn;
  int32_t maxRow;
  const SSheet_SlotPlace *places; // null unless set after SSheet_evalInitialise
  const SSheet_AreaReader *reader; // likewise
} SSheet_FunctionCall;

void SSheet_evalInitialise(SSheet_FunctionCall *call, struct Kelda_Context *context, int function, int slotCount,
                           int dateWord, SSheet_Value *slots, const SSheet_AreaList *areas,
                           const SSheet_CellPos *edited, const CompactTable_Formula *formula, int maxColumn,
                           int maxRow);
// Runs one function through the map: 0x6700 without handler, 0x6701 a
// slot count outside the limits, 1 without out value, else the handler's
// code with the maths codes mapped to #DIV/0! and #NUM!.
int SSheet_evaluateFunction(const SSheet_FunctionCall *call, SSheet_Value *out);
// A handler's code and result as SSheet_evaluateFunction gives them: the
// maths codes mapped, a number that is not finite #NUM!.
int SSheet_functionResult(int err, SSheet_Value *out);

// The engine error code of an error value's code (0x6701 for unknown codes).
int SSheet_errorCodeFromValue(int errorValue);
// The error value's code of an engine error code (#NAME? for the others).
int SSheet_errorValueFromCode(int code);

double SSheet_Value_getValue(const SSheet_Value *value);
int SSheet_parametersAreNumbers(const SSheet_Value *a, const SSheet_Value *b);
int SSheet_parametersAreEmpty(const SSheet_Value *a, const SSheet_Value *b);
int SSheet_Value_createEmptyString(SSheet_Value *value);
int SSheet_parseStringForNumber(const uint16_t *text, double *out);
int SSheet_areParamsText(SSheet_Value *slots, int count);
void SSheet_Value_finalise(SSheet_Value *value);
// 0, or 1 when a text copy fails.
int SSheet_Value_copy(const SSheet_Value *source, SSheet_Value *destination);
int SSheet_Value_initialise(SSheet_Value *value, int kind, int high);
// 0 equal, 1 a greater, 2 a smaller, -1 not comparable.
int SSheet_Value_compare(const SSheet_Value *a, const SSheet_Value *b);
// A new text of the value, or null (other kinds, out of memory).
uint16_t *SSheet_Value_getText(const SSheet_Value *value);

// A cell's value record as a value: 0, 1 out of memory, 0x6701 an unknown
// type. A null record is an empty cell read directly.
int SSheet_valueFromCellFormat(CompactTable *sheet, const CompactTable_CellFormat *cell, SSheet_Value *out);

// A double as a 32-bit integer, truncated toward zero: 0, or 0x6703 when it
// is not finite or does not fit.
int SSheet_toInt32(double value, int32_t *out);
