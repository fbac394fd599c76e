// Table formatting: the grid of a table, the table record the table reader
// keeps while it walks a w:tbl, the resolution of a table's, row's and
// cell's effective properties through the table style (with its chain and
// conditional parts), the style rules made from them and the row spans of
// vertically merged cells.
#pragma once

#include <stdint.h>

#include "libraries/ooxml/wordml/styles.h"
#include "libraries/ooxml/wordml/table_pr.h"
#include "libraries/ooxml/wordml/wordml_shared.h"

struct Edr_Object;
struct Edr_StyleRule;

typedef struct TableGrid {
  int32_t *widths; // 16.16 inches
  int32_t count;
  int32_t capacity;
} TableGrid;

void TableGrid_initialise(TableGrid *grid);
void TableGrid_finalise(TableGrid *grid);
int TableGrid_add(TableGrid *grid, int32_t width);
int TableGrid_insertAt(TableGrid *grid, int32_t width, int32_t index);
int TableGrid_removeAt(TableGrid *grid, int32_t index);
int32_t TableGrid_getColByIndex(const TableGrid *grid, int32_t index);
void TableGrid_setColWidthByIndex(TableGrid *grid, int32_t index, int32_t width);
int32_t TableGrid_getColNum(const TableGrid *grid);
int TableGrid_applyTo(const TableGrid *source, TableGrid *target);

enum { Table_RowSpanSlots = 256 };

typedef struct Table_RowSpanSlot {
  struct Edr_Object *cell; // claimed
  int32_t rows;
} Table_RowSpanSlot;

typedef struct Table {
  TablePr tblPr;
  TablePr tblPrEx;
  TableRowPr trPr;
  TableCellPr tcPr;
  TableGrid grid;
  int32_t column; // 1 = first
  int32_t row;
  int32_t isLastColumn;
  int32_t isLastRow;
  int32_t gridColumn; // where the next cell starts
  int32_t firstCellMargin;
  Wordml_Context *reader;
  Table_RowSpanSlot slots[Table_RowSpanSlots];
  // The grid column the current cell starts at and the one after it,
  // counted through the spans (the row's columns before included): the
  // vertical-merge slot of the cell, whatever widths the grid gives.
  int32_t spanColumn, nextSpanColumn;
  int restyling; // set while the last row is styled again: merges stay as they are
} Table;

void Table_initialise(Table *table);
void Table_finalise(Table *table);
void Table_RowSpan_initialise(Table *table);
void Table_Cell_setPos(Table *table, int32_t column, int32_t row, int32_t isLastColumn, int32_t isLastRow);
// Places the current cell (its column number and properties set) in the
// row's grid columns for its vertical merges.
void Table_Cell_setSpanColumn(Table *table);

int Styles_Hierarchy_applyTablePr(Styles *styles, TablePr *tblPr);
int Styles_Hierarchy_applyTrPr(Styles *styles, Table *table, int nested, TableRowPr *trPr);
int Styles_Hierarchy_applyTcPr(Styles *styles, Table *table, TableCellPr *tcPr);
void Table_Row_applyTblPrToTrPr(const TablePr *tblPr, TableRowPr *trPr);
void Table_Row_calculateIndent(const Table *table, int nested, TableRowPr *trPr);
void Table_Cell_applyTblPrToTcPr(const TablePr *tblPr, const Table *position, TableCellPr *tcPr);
void Table_Cell_calculateCellWidth(Table *table, TableCellPr *tcPr);

// What conditional formatting applies to: run properties (kind 0) or cell
// properties (kind 1) at a position.
typedef struct Table_CondTarget {
  int kind;
  void *record;
  const Table *position;
} Table_CondTarget;
int Table_Cell_applyCondStyle(Table_CondTarget *target, const StyleDefinition *tableStyle, uint32_t flags);
int Table_Cell_applyRunPr(const TablePr *tblPr, const TableRowPr *trPr, const TableCellPr *tcPr,
                          const ParagraphPr *pPr, Styles *styles, RunPr *runPr);
int Table_Cell_applyParagraphPr(const Table *table, Styles *styles, ParagraphPr *pPr);

int StyleDefinition_TableStyle_applyTblPr(const StyleDefinition *style, TablePr *tblPr);
int StyleDefinition_TableStyle_applyTcPr(const StyleDefinition *style, TableCellPr *tcPr);
int StyleDefinition_TableStyle_applyPpr(const StyleDefinition *style, ParagraphPr *pPr);
int StyleDefinition_TableStyle_applyRpr(const StyleDefinition *style, RunPr *runPr);
int StyleDefinition_TableStyle_applyTblPrCond(const StyleDefinition *style, int part, TablePr *tblPr);
int StyleDefinition_TableStyle_applyTcPrCond(const StyleDefinition *style, int part, TableCellPr *tcPr);
int StyleDefinition_TableStyle_applyRprCond(const StyleDefinition *style, int part, RunPr *runPr);
int applyTblPropFromStyle(const StyleDefinition *style, TablePr *tblPr, TableCellPr *tcPr);

/* ---- style rules ---- */

int Table_Edr_createStyleRule(const TablePr *tblPr, struct Edr_StyleRule **rule);
int Table_Edr_addPropertyToStyleRule(const TablePr *tblPr, struct Edr_StyleRule *rule);
int TableRow_Edr_createStyleRule(const TableRowPr *trPr, struct Edr_StyleRule **rule);
int TableRow_Edr_addPropertyToStyleRule(const TableRowPr *trPr, struct Edr_StyleRule *rule);
int TableCell_Edr_createStyleRule(Wordml_Context *reader, Table *table, const TableCellPr *tcPr,
                                  struct Edr_Object *cellGroup, struct Edr_StyleRule **rule);
int TableCell_Edr_addPropertyToStyleRule(Wordml_Context *reader, Table *table, const TableCellPr *tcPr,
                                         struct Edr_Object *cellGroup, struct Edr_StyleRule *rule);
int Table_Edr_setProperties(Wordml_Context *reader, struct Edr_Object *tableGroup, const TablePr *tblPr);
int TableRow_Edr_setProperties(Wordml_Context *reader, struct Edr_Object *rowGroup, const TableRowPr *trPr);
int TableCell_Edr_setProperties(Wordml_Context *reader, Table *table, struct Edr_Object *cellGroup,
                                const TableCellPr *tcPr);

int Table_RowSpan_start(Table *table, Wordml_Context *reader, struct Edr_Object *cell);
void Table_RowSpan_continue(Table *table);
int Table_RowSpan_end(Table *table);
void Table_RowSpan_finalise(Table *table);

uint16_t TableCell_Style_getLineStyle(int index);
int Property_TableCell_addMargin(const TableCellPr *tcPr, struct Edr_StyleRule *rule, int side);
int Property_TableCell_addBorderWidth(struct Edr_StyleRule *rule, int32_t eighths, int32_t property);
int Property_TableCell_addBorderColour(struct Edr_StyleRule *rule, uint32_t rgb, int32_t property);
int Property_TableCell_addBorderStyle(struct Edr_StyleRule *rule, int32_t borderStyle, int32_t property);
