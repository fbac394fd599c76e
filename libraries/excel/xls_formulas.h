// The formulas of a BIFF8 worksheet, kept so that edits can recalculate the
// sheet and give a cell's formula back as text. A FORMULA record is held
// until the record after it is seen: that one tells whether the cell is the
// first of a shared formula (SHRFMLA), the anchor of an array (ARRAY), a
// data table (TABLE) or an ordinary formula.
//
// Every formula ends up as engine bytecode in the sheet's formula list:
// shared formulas as one master (its relative references made absolute for
// the master's cell) and a shifted copy in each other cell, array formulas
// as one record at the anchor with the array's range. Cells inside an array
// and data tables keep only their cached values, as those of .xlsx
// workbooks do. A formula that cannot be kept leaves its cached value and
// a record without tokens, so that a writer still knows the cell's formula
// is the file's. Every record is flagged CompactTable_Formula_FromSource.
#pragma once

#include <stdint.h>

#include "libraries/excel/formula_list.h"

typedef struct Excel_SheetFormulas {
  ArrayListPtr *list; // of CompactTable_Formula, by address
  int32_t masterCount; // shared-formula masters met, their indexes
  uint8_t *pending; // the FORMULA body waiting for its next record
  uint32_t pendingLength;
  uint32_t dropped; // formulas left as values only (records without tokens)
} Excel_SheetFormulas;

// Holds a FORMULA record body (row, column, XF, result, options, tokens)
// until the next record is seen; a body already held is settled first as
// an ordinary formula. 0 or 1 (out of memory).
int Excel_SheetFormulas_hold(Excel_SheetFormulas *f, const uint8_t *body, uint32_t length);

// Settles the held FORMULA, if any, with the record that follows it (type,
// body and length; type 0 at the end of the sheet). 0, or 1 out of memory;
// a formula that cannot be kept is counted in dropped and gives 0.
int Excel_SheetFormulas_settle(Excel_SheetFormulas *f, uint16_t nextType, const uint8_t *next,
                               uint32_t nextLength);

// Hands the list over (formulas outside rows x columns are dropped) and
// clears the state.
ArrayListPtr *Excel_SheetFormulas_take(Excel_SheetFormulas *f, uint32_t rows, uint32_t columns);

void Excel_SheetFormulas_finalise(Excel_SheetFormulas *f);
