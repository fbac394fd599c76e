// Recalculation of a sheet after an edit.
#pragma once

struct Kelda_Context;
typedef struct CompactTable CompactTable;

// Recalculates the formulas that depend on the cell at (row, column). In
// this form no formula is evaluated: cells keep the values typed or read.
// Always 0.
int SSheet_recalc(struct Kelda_Context *context, CompactTable *sheet, int row, int column);
