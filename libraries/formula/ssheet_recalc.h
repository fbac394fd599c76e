// Recalculation: the formulas of a sheet ordered so that each comes after
// the formulas it reads, evaluated in that order, and their results (or the
// error values replacing them) written back into the sheet.
#pragma once

#include <stdint.h>

#include "libraries/formula/ssheet_bytecode.h"

struct Kelda_Context;
typedef struct CompactTable CompactTable;
typedef struct CompactTable_Formula CompactTable_Formula;

typedef struct SSheet_DependencyRequest {
  const SSheet_CellPos *edited;     // the edited cell, or null
  CompactTable_Formula **list;      // out: formulas in evaluation order (the caller frees the array)
  int32_t count;                    // out
  struct Kelda_Context *context;
  CompactTable *sheet;
  int32_t edit; // nonzero: only the formulas that depend on the edited cell
  // out: records made for cells of the sheet's formula runs, which list
  // may point into (freed with the list by SSheet_DependencyRequest_finish)
  void *made;
} SSheet_DependencyRequest;

// Frees the request's list and the records made for it; null allowed.
void SSheet_DependencyRequest_finish(SSheet_DependencyRequest *request);

// The order of a sheet's formula list (row, then column), for sorting and
// searching its entries (pointers to formula records).
int SSheet_compareFormulas(const void *a, const void *b);

// Orders the sheet's formulas: 0, 1 out of memory, 0x6707 a circular
// reference, 0x6700 a reference token the walk cannot follow.
int SSheet_buildDependencyList(SSheet_DependencyRequest *request);

// Brings the sheet's formulas up to date. With edit set, only the formulas
// depending on the edited cell are evaluated. Mode 1 keeps the stored
// result of a formula calling functions the engine does not evaluate; other
// modes give it #NAME?. 0; 1 out of memory (stops at once); 0x6707 a
// circular reference (no cell changed); the first failure to store a
// result; else the last evaluation error other than #DIV/0!.
int SSheet_recalc(struct Kelda_Context *context, CompactTable *sheet, const SSheet_CellPos *edited, int edit,
                  int mode);

// Evaluates formulas of the sheet whose cells hold no value yet (count
// records of its formula list at distinct cells, in any order), each after
// those of them it reads, and stores each result as the cell's value, shown
// through the cell's own number format and XF. The formulas of a loop among
// them get the error value of a circular reference. Functions without a
// handler give #NAME?, and so does a formula kept as text that calls a
// function the engine does not know; any other kept as text is left alone. Other cells of
// the sheet are read as they are. 0; 16 a null sheet or record, or two
// records at one cell; 1 out of memory; else the first failure to store.
int SSheet_evaluateFormulas(struct Kelda_Context *context, CompactTable *sheet, CompactTable_Formula *const *formulas,
                            int32_t count);

// A formula of one of several sheets: its sheet's place in their list.
typedef struct SSheet_SheetFormula {
  int32_t sheet;
  CompactTable_Formula *formula;
} SSheet_SheetFormula;

// SSheet_evaluateFormulas over several sheets of one workbook (sheets,
// sheetCount of them): a formula reading a cell of another of these sheets
// (through a reference to another sheet) comes after the formula there,
// and a loop through several sheets gets the circular error value. 16 a
// null or out-of-range argument, or two records at one cell of a sheet.
int SSheet_evaluateWorkbookFormulas(struct Kelda_Context *context, CompactTable *const *sheets, int32_t sheetCount,
                                    const SSheet_SheetFormula *formulas, int32_t count);

// Stores the error value of an engine error code in the formula's cell.
int SSheet_storeFormatError(struct Kelda_Context *context, CompactTable *sheet, int numberFormat, int code,
                            const CompactTable_Formula *formula);
