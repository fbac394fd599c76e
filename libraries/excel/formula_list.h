// A sheet's formula list: CompactTable_Formula records kept by cell address
// in an ArrayListPtr that owns them (their tokens, ranges and data-table
// inputs with them), the walk over it, and the shift that turns a shared
// formula's tokens into those of a cell below or beside its first cell.
// Beside the list, the runs: cells down a column whose formulas are one
// formula moved row by row, held as the first cell's record; a change of
// one cell splits its run, and code that walks the whole list gives every
// run's cells records first.
#pragma once

#include <stdint.h>

#include "libraries/excel/compact_table.h"

enum {
  CompactTable_Formula_Normal = 0,
  CompactTable_Formula_Array = 1,
  CompactTable_Formula_SharedMaster = 2,
  CompactTable_Formula_Shared = 3,
  CompactTable_Formula_DataTable = 4
};

// Flags beside those of the file format's own (bits 0-6): a formula read
// from the source file and not edited since, whose stored record a writer
// may copy. One without tokens only marks a cell whose formula the engine
// does not evaluate; the cell keeps its value.
enum { CompactTable_Formula_FromSource = 0x80 };

// A new zeroed record (shared index -1), or null.
CompactTable_Formula *CompactTable_Formula_create(void);
// The same with a copy of size bytes of code as its bytecode (null code:
// none), kept in the record's own block; null out of memory. The record frees
// its code as any other; code replaced later lives on its own.
CompactTable_Formula *CompactTable_Formula_createWithCode(const void *code, uint32_t size);
// Frees the record with its tokens, range and inputs; null allowed.
void CompactTable_Formula_destroy(CompactTable_Formula *formula);
// A data table's input cell k (0 or 1; the record's own, which the caller
// may move), or null where the table has none.
CompactTable_CellAddress *CompactTable_Formula_getInput(const CompactTable_Formula *formula, int k);

// Puts the record (taken over, also on failure) into *list by its address,
// creating the list on first use; a record already at the address is
// replaced. Records that arrive in address order are appended. 0, 16 for a
// null argument, 1 out of memory.
int CompactTable_addFormulaToList(ArrayListPtr **list, CompactTable_Formula *formula);
// Creates an empty formula list with room for count records when *list is
// null (a reader that knows how many it will add). 0, 1 out of memory.
int CompactTable_createFormulaList(ArrayListPtr **list, int32_t count);
// Makes the null *list the list of the count records of formulas, which
// are in address order with one record to an address: the list takes over
// the array (room for capacity records, from Pal_Mem_malloc) and the
// records, also on failure. 0, 16 for a null argument or a list already
// there, 1 out of memory.
int CompactTable_adoptFormulaList(ArrayListPtr **list, CompactTable_Formula **formulas, int32_t count,
                                  int32_t capacity);
// Calls fn for each formula of the table in address order (those held in
// runs given records first) until one returns non-zero, which is the
// result; 1 when memory for the records runs out.
int CompactTable_foreachFormula(CompactTable *table, int (*fn)(CompactTable_Formula *formula, void *data),
                                void *data);
// The formula at the address, or null (also when the address lies in a
// run, whose formulas are then given records, and memory runs out).
CompactTable_Formula *CompactTable_findCellFormula(const CompactTable *table, const CompactTable_CellAddress *address);
// Frees a formula list and clears the slot.
void CompactTable_cleanupCellFormula(ArrayListPtr **list);

// Shifts the reference token (tRef or tArea, either class) at *position of
// tokens by the dependent's row and column offset from the master, for its
// relative parts only, and moves *position past it; a token of another
// kind is stepped over unchanged. Shifted rows and columns wrap within the
// sheet's limits (0xFFFFF, 0x3FFF). token is the base code found there.
void CompactTable_ChangeFormulaRef(uint8_t *tokens, uint32_t *position, const CompactTable_Formula *master,
                                   const CompactTable_Formula *dependent, uint8_t token);

// Moves the relative references of a formula's tokens (length bytes, in
// place), written for the cell of from, to the cell of to, as a shared
// formula's first cell's tokens are moved to its other cells.
void CompactTable_Formula_moveTokens(uint8_t *tokens, uint32_t length, const CompactTable_Formula *from,
                                     const CompactTable_Formula *to);

/* ---- formula runs ---- */

// Whether a formula may stand in a run (the record's fields and tokens
// alone make it, moved row by row): a plain formula or a shared formula's
// other cell, of tokens naming no other sheet, without range or inputs.
int CompactTable_FormulaRun_accepts(const CompactTable_Formula *formula);
// Whether formula's code is model's moved from model's cell to formula's
// (model may stand for a run's cells, formula's of the same kind, flags and
// group). scratch has room for model->totalLength bytes.
int CompactTable_FormulaRun_continues(const CompactTable_Formula *model, const CompactTable_Formula *formula,
                                      int sameKind, uint8_t *scratch);
// The formula of the run's cell in row (in the run): the model's fields,
// the cell's address and code (in code, room for run->model->totalLength
// bytes) filled into *out, which owns nothing.
void CompactTable_FormulaRun_formulaAt(const CompactTable_FormulaRun *run, int32_t row, CompactTable_Formula *out,
                                       uint8_t *code);
// The run of the sheet holding the cell, or null.
const CompactTable_FormulaRun *CompactTable_findFormulaRun(const CompactTable *sheet, int32_t row, int32_t column);
// The cells the runs hold.
int64_t CompactTable_FormulaRuns_cells(const CompactTable_FormulaRuns *runs);
// The bytes of the longest code of the runs' models, at least 1: room for
// any run cell's code.
uint32_t CompactTable_FormulaRuns_longestCode(const CompactTable_FormulaRuns *runs);
// Sorts the runs by column, then first row.
void CompactTable_FormulaRuns_sort(CompactTable_FormulaRuns *runs);
// Gives every cell of the runs a record of its own into out (room for
// CompactTable_FormulaRuns_cells records, in no order) and empties the
// runs. 0, or 1 out of memory (out and the runs as they were).
int CompactTable_FormulaRuns_expand(CompactTable_FormulaRuns *runs, CompactTable_Formula **out);
// Frees the runs and their models.
void CompactTable_FormulaRuns_destroy(CompactTable_FormulaRuns *runs);
// Gives the run cell at (row, column) a record of its own in the sheet's
// formula list, the run split around it (nothing when no run holds it). 0,
// or 1 out of memory (nothing changed).
int CompactTable_FormulaRuns_giveRecord(CompactTable *sheet, int32_t row, int32_t column);
// Puts the formulas of the sheet's runs into its formula list, each a
// record, for code that walks or changes the list. 0, or 1 out of memory
// (nothing changed).
int CompactTable_unpackFormulaRuns(CompactTable *sheet);

// The number of formulas of the sheet (0 for a null sheet).
int CompactTable_numCellFormulas(const CompactTable *sheet);
// Frees the sheet's formula list; null allowed.
void CompactTable_destroyFormulaList(CompactTable *sheet);
// Gives the cell, and the cell that would take its shared group's master
// role over, records of their own where runs hold them (splitting the
// runs; the formulas stay as they were): after it, removing the cell's
// formula cannot fail. 0, or 1 out of memory (nothing changed).
int CompactTable_prepareCellFormula(CompactTable *sheet, int32_t row, int32_t column);
// Removes the formula at the cell, if any (*removed, may be null, 1 when
// one went). A removed master of a shared group hands its role to the
// topmost cell of the group's leftmost column; *group (may be null) receives that
// group, else -1. 0, or 1 out of memory (nothing removed).
int CompactTable_removeCellFormula(CompactTable *sheet, int32_t row, int32_t column, int32_t *group, int *removed);
// Replaces the formula of the record's cell with the record (taken over).
// A record without tokens only deletes, unless it takes over a removed
// master's group. *changed (may be null) tells whether the list changed.
// 16 null argument, 1 out of memory (the record freed, the sheet's formulas
// as they were).
int CompactTable_setCellFormula(CompactTable *sheet, CompactTable_Formula *record, int *changed);
// Makes room in the sheet's formula list (created when missing) for one
// record more, so that the next CompactTable_setCellFormula, with the
// sheet's runs already given records, cannot fail. 16 null sheet, 1 out of
// memory.
int CompactTable_reserveCellFormula(CompactTable *sheet);
// Moves the formula's cell by delta rows (rows set) or columns, with its
// relative references; a reference moved off the sheet becomes #REF!. A
// formula kept as text keeps its text. 16 null record, 8 a cell moved off
// the sheet (nothing changed).
int CompactTable_moveFormula(CompactTable_Formula *record, int32_t lastRow, int32_t lastColumn, int rows,
                             int32_t delta);
// A sheet's formula runs as a row or column edit leaves them (the edit as
// adjustCells takes it), made before anything changes: each run cell's
// formula moved as its record would be, the runs joined where the moved
// cells still make one formula moved row by row and split where they do
// not; the cells of line lost (a row for a row edit, a column for a column
// edit; -1 none) are left out. The groups of the shared formulas changed
// are noted (all of them once more than the room holds). Free with
// CompactTable_FormulaRuns_destroy on runs.
typedef struct CompactTable_EditedRuns {
  CompactTable_FormulaRuns runs;
  int32_t touched[64];
  int32_t touchedCount;
  int32_t touchedOverflow;
} CompactTable_EditedRuns;
// 0, or 1 out of memory (*out empty, the sheet as it was).
int CompactTable_FormulaRuns_edited(Kelda_Context *ctx, const CompactTable *sheet, int32_t columnPosition,
                                    int32_t columnDelta, int32_t rowPosition, int32_t rowDelta, int32_t lost,
                                    CompactTable_EditedRuns *out);
// Readies the line (a row with rows set, else a column) to lose its
// formulas without memory: the run cells of a row are given records, and
// so is the cell that would take over a shared group's master role from a
// record of the line (the group's topmost cell of its leftmost column off
// the line). The formulas stay as they were. 0, or 1 out of memory.
int CompactTable_FormulaRuns_prepareLine(CompactTable *sheet, int rows, int32_t line);
// Frees the runs of the column (their cells' formulas go).
void CompactTable_FormulaRuns_dropColumn(CompactTable_FormulaRuns *runs, int32_t column);

// Brings formulas, default formats and table areas in step with one row or
// column inserted (delta +1 at the position) or deleted (delta -1, the
// position one past the deleted line); the other direction gets delta 0.
// References into moved lines move, references into a deleted line become
// #REF!, areas grow and shrink; a formula kept as text is rewritten as
// text. A data table whose own cell would move is dropped. A changed
// formula is no longer the source file's. 16 null sheet or workbook, 1 out
// of memory.
// The sheet's runs follow as their cells' records would, without records
// made for them. With edited (runs made by CompactTable_FormulaRuns_edited
// for the same edit, taken over, also on failure), the sheet's runs are
// replaced by those; without, they are made here first (1 out of memory,
// nothing changed).
int adjustCells(Kelda_Context *ctx, CompactTable *sheet, int32_t columnPosition, int32_t columnDelta,
                int32_t rowPosition, int32_t rowDelta, CompactTable_EditedRuns *edited);

enum { CompactTable_SheetsMoved = 0, CompactTable_SheetDeleted = 1, CompactTable_SheetInserted = 2 };
// Keeps the references to other sheets (which name a sheet by its position
// when the workbook has no external-sheet list) naming the same sheets
// after one moved from position a to b, the one at a was deleted (its
// references become #REF!), or one was inserted at a.
void CompactTable_Workbook_renumberSheets(CompactTable_Workbook *workbook, int change, int a, int b);
