// Tables of the story-part reader: tables, rows and cells with their
// properties and grid, and the last row styled again as the last.

#include "libraries/ooxml/wordml/document_reader_internal.h"

#include <string.h>

namespace document_reader {

int startTable(Parse *p) {
  Block *outer = peekOfType(p, Block_Table);
  Block *b = nullptr;
  int err = Block_create(Block_Table, p->tc->document, &b);
  if (err != 0) return err;
  Edr *doc = p->tc->document;
  err = Edr_Primitive_group(doc, nullptr, Edr_InsertPosition_Unattached, Wordml_Group_Table, &b->tableGroup);
  if (err == 0)
    err = Edr_Primitive_group(doc, b->tableGroup, Edr_InsertPosition_LastChild, Wordml_Group_TableRowGroup, &b->rowGroup);
  if (err == 0) err = push(p, b);
  if (err != 0) {
    Block_destroy(b);
    return err;
  }
  b->tableDepth = outer != nullptr ? outer->tableDepth + 1 : 1;
  b->table->reader = p->tc;
  return 0;
}

namespace {

// The row built apart joins its table.
int joinRow(Parse *p, Block *b) {
  if (!b->rowApart || b->row == nullptr) return 0;
  b->rowApart = 0;
  return Edr_insertObject(p->tc->document, b->rowGroup, Edr_InsertPosition_LastChild, b->row, nullptr);
}

} // namespace

Block *tableBlock(Parse *p) {
  Block *b = top(p);
  return b != nullptr && b->type == Block_Table ? b : nullptr;
}

int startRow(Parse *p, const char **a) {
  Block *b = tableBlock(p);
  // Rows stand in the table or in a content control's content inside it.
  if (b == nullptr || !isOneOf(parentTag(p), {W_tbl, W_sdtContent})) return Wordml_Error_Misplaced;
  Edr *doc = p->tc->document;
  int err = joinRow(p, b);
  if (err != 0) return err;
  if (b->row != nullptr) Edr_Obj_releaseHandle(doc, b->row);
  b->row = nullptr;
  // A table the document shows already has each row built apart and
  // joined whole as it ends.
  if (b->handedOver)
    err = Edr_Primitive_group(doc, nullptr, Edr_InsertPosition_Unattached, Wordml_Group_TableRow, &b->row);
  else
    err = Edr_Primitive_group(doc, b->rowGroup, Edr_InsertPosition_LastChild, Wordml_Group_TableRow, &b->row);
  if (err != 0) return err;
  b->rowApart = b->handedOver;
  // The row's revision ids are kept on its record for saving.
  const char *rsids[4] = {att(p, W_rsidR, a), att(p, W_rsidRPr, a), attByLocalName(p, "rsidDel", a),
                          attByLocalName(p, "rsidTr", a)};
  if (rsids[0] != nullptr || rsids[1] != nullptr || rsids[2] != nullptr || rsids[3] != nullptr) {
    err = Opaque_Edr_TableRow(doc, b->row, nullptr, nullptr);
    Wordml_TableRow *record = nullptr;
    if (err == 0) Edr_Obj_getPrivData(doc, b->row, (void **)&record);
    for (int i = 0; i < 4 && err == 0 && record != nullptr; i++) err = Opaque_Edr_copyString(rsids[i], &record->rsids[i]);
    if (err != 0) return err;
  }
  Table *t = b->table;
  t->row++;
  t->column = 0;
  TableRowPr_finalise(&t->trPr);
  TableRowPr_initialise(&t->trPr);
  TablePr_finalise(&t->tblPrEx);
  TablePr_initialise(&t->tblPrEx);
  t->gridColumn = 0;
  for (int32_t i = 0; i < b->savedCount; i++) TableCellPr_finalise(&b->savedCells[i]);
  b->savedCount = 0;
  return 0;
}

namespace {

// Whether the element starting stands in a row of the innermost table
// (looking through what wraps it).
bool inRow(Parse *p) {
  for (int n = 0;; n++) {
    OoxmlTagId tag = Wordml_Reader_parent(&p->reader, n);
    if (tag == W_tr) return true;
    if (tag == W_tbl || tag == W_tc || tag == W_body || tag == 0) return false;
  }
}

} // namespace

int startCell(Parse *p, const char **, int *skip) {
  Block *b = tableBlock(p);
  if (b == nullptr || isOneOf(parentTag(p), {W_tc, W_p, W_r, W_body})) {
    // A cell outside any table, or inside a cell or paragraph, is passed
    // over with what it holds.
    *skip = 1;
    return 0;
  }
  if (!inRow(p)) {
    // A cell outside a row stands in a row of its own (the row's marks
    // are none of the cell's).
    const char *none[] = {nullptr};
    int err = startRow(p, none);
    if (err != 0) return err;
    b->strayRow = 1;
  }
  if (b->row == nullptr || !isOneOf(parentTag(p), {W_tr, W_sdtContent, W_tbl})) return Wordml_Error_Misplaced;
  Edr *doc = p->tc->document;
  if (b->obj != nullptr) Edr_Obj_releaseHandle(doc, b->obj);
  b->obj = nullptr;
  int err = Edr_Primitive_group(doc, b->row, Edr_InsertPosition_LastChild, Wordml_Group_TableCell, &b->obj);
  if (err != 0) return err;
  Table *t = b->table;
  t->column++;
  TableCellPr_finalise(&t->tcPr);
  TableCellPr_initialise(&t->tcPr);
  Table_Cell_setPos(t, t->column, t->row, 0, 0);
  return 0;
}

int endTblPr(Parse *p) {
  Document_readTablePr(p, nullptr);
  Block *b = tableBlock(p);
  if (b == nullptr) return Wordml_Error_Misplaced;
  TablePr resolved;
  TablePr_initialise(&resolved);
  int err = TablePr_applyTo(&b->table->tblPr, &resolved);
  if (err == 0 && p->tc->styles != nullptr) err = Styles_Hierarchy_applyTablePr(p->tc->styles, &resolved);
  if (err == 0) err = Table_Edr_setProperties(p->tc, b->tableGroup, &resolved);
  TablePr_finalise(&resolved);
  return err;
}

int endGridCol(Parse *p, const char **a) {
  Block *b = tableBlock(p);
  if (b == nullptr) return Wordml_Error_Misplaced;
  // A column is never narrower than nothing nor wider than the layout
  // keeps any length.
  int32_t width = Wordml_clampLength(Schema_ParseSt_signedTwipsMeasure(att(p, W_w, a)));
  return TableGrid_add(&b->table->grid, width > 0 ? width : 0);
}

int endRow(Parse *p) {
  Block *b = tableBlock(p);
  if (b == nullptr || b->row == nullptr) return Wordml_Error_Misplaced;
  Table *t = b->table;
  TableRowPr resolved;
  TableRowPr_initialise(&resolved);
  int err = TableRowPr_applyTo(&t->trPr, &resolved);
  if (err == 0 && p->tc->styles != nullptr) err = Styles_Hierarchy_applyTrPr(p->tc->styles, t, b->tableDepth > 1, &resolved);
  if (err == 0) err = TableRow_Edr_setProperties(p->tc, b->row, &resolved);
  if (err == 0) err = Opaque_Edr_TableRowShared(p->tc->document, b->row, &t->trPr, &t->tblPrEx, &p->share);
  TableRowPr_finalise(&resolved);
  int joined = joinRow(p, b);
  return err != 0 ? err : joined;
}

namespace {

// Whether the current cell ends its row's grid: the grid's columns are the
// cells so far, or those with the row's columns before and after and the
// cell's extra span.
int isLastGridColumn(const Table *t) {
  int64_t cells = t->column, columns = t->grid.count;
  int64_t span = (t->tcPr.mask & TableCellPr_GridSpan) ? t->tcPr.gridSpan : 0;
  if (span > 1) span--;
  return columns == cells ||
         columns == span + cells + TableRowPr_getGrid(&t->trPr, 0) + TableRowPr_getGrid(&t->trPr, 1);
}

// The current cell's properties resolved at its position and set as its
// style.
int styleCell(Parse *p, Table *t, Edr_Obj cell) {
  TableCellPr resolved;
  TableCellPr_initialise(&resolved);
  int err = 0;
  Table_Cell_setSpanColumn(t);
  if (p->tc->styles != nullptr) err = Styles_Hierarchy_applyTcPr(p->tc->styles, t, &resolved);
  else err = TableCellPr_applyTo(&t->tcPr, &resolved);
  if (err == 0) err = TableCell_Edr_setProperties(p->tc, t, cell, &resolved);
  // The first cell's left margin shifts the table's rows: their indent
  // measures to the cell's text, not its edge.
  if (err == 0 && t->column == 1 && t->row == 1 && !t->restyling && (resolved.mask & TableCellPr_MarLeft))
    t->firstCellMargin = TableCellPr_getTcMar(&resolved, 0);
  TableCellPr_finalise(&resolved);
  return err;
}

} // namespace

int endCell(Parse *p) {
  Block *b = tableBlock(p);
  if (b == nullptr || b->obj == nullptr) return Wordml_Error_Misplaced;
  Table *t = b->table;
  if (t->column > Wordml_Table_MaxCells) return Error_BadArgument;
  if (b->savedCells == nullptr) {
    b->savedCells = (TableCellPr *)Pal_Mem_calloc(Wordml_Table_MaxCells, sizeof *b->savedCells);
    if (b->savedCells == nullptr) return Error_OutOfMemory;
  }
  // Kept for styling the row again once it is known to be the last.
  while (b->savedCount < t->column) TableCellPr_initialise(&b->savedCells[b->savedCount++]);
  int err = TableCellPr_applyTo(&t->tcPr, &b->savedCells[t->column - 1]);
  if (err == 0) {
    Table_Cell_setPos(t, t->column, t->row, isLastGridColumn(t), 0);
    err = styleCell(p, t, b->obj);
  }
  if (err == 0) err = Opaque_Edr_TableCellShared(p->tc->document, b->obj, &t->tcPr, &p->share);
  if (err == 0 && b->strayRow) {
    b->strayRow = 0;
    err = endRow(p);
  }
  return err;
}

namespace {

// The last row's cells styled again as the last row's, from the properties
// kept as they ended.
int restyleLastRow(Parse *p, Block *b) {
  Edr *doc = p->tc->document;
  Table *t = b->table;
  Edr_Obj row = nullptr;
  Edr_Obj_getLastChild(doc, b->rowGroup, &row);
  while (row != nullptr) {
    int32_t type = 0;
    if (Edr_Obj_getGroupType(doc, row, &type) == 0 && type == Wordml_Group_TableRow) break;
    Edr_Obj previous = nullptr;
    Edr_Obj_getPreviousSibling(doc, row, &previous);
    Edr_Obj_releaseHandle(doc, row);
    row = previous;
  }
  if (row == nullptr) return 0;
  int err = 0;
  int32_t cells = b->savedCount;
  t->gridColumn = 0;
  t->restyling = 1;
  Edr_Obj cell = nullptr;
  Edr_Obj_getFirstChild(doc, row, &cell);
  for (int32_t i = 0; cell != nullptr && err == 0;) {
    int32_t type = 0;
    if (Edr_Obj_getGroupType(doc, cell, &type) == 0 && type == Wordml_Group_TableCell) {
      if (i >= cells) break;
      TableCellPr_finalise(&t->tcPr);
      TableCellPr_initialise(&t->tcPr);
      err = TableCellPr_applyTo(&b->savedCells[i], &t->tcPr);
      i++;
      Table_Cell_setPos(t, i, t->row, i == cells, 1);
      if (err == 0) err = styleCell(p, t, cell);
    }
    Edr_Obj next = nullptr;
    Edr_Obj_getNextSibling(doc, cell, &next);
    Edr_Obj_releaseHandle(doc, cell);
    cell = next;
  }
  if (cell != nullptr) Edr_Obj_releaseHandle(doc, cell);
  t->restyling = 0;
  Edr_Obj_releaseHandle(doc, row);
  return err;
}

} // namespace

int endTable(Parse *p) {
  Block *b = tableBlock(p);
  if (b == nullptr) return Wordml_Error_Misplaced;
  pop(p);
  Edr *doc = p->tc->document;
  int err = joinRow(p, b);
  if (err == 0) err = restyleLastRow(p, b);
  Table_RowSpan_finalise(b->table);
  if (err == 0) err = Opaque_Edr_TableShared(doc, b->rowGroup, &b->table->tblPr, &b->table->grid, &p->share);
  Block *owner = top(p);
  if (err == 0 && owner == nullptr) err = Wordml_Error_Misplaced;
  if (err == 0 && !b->handedOver)
    err = Edr_insertObject(doc, owner->obj, Edr_InsertPosition_LastChild, b->tableGroup, nullptr);
  Block_destroy(b);
  return err;
}

void Document_countCellParagraph(Parse *p) {
  Block *b = top(p);
  if (b != nullptr && b->type == Block_Table) b->cellLines++;
}

void Document_countCell(Parse *p) {
  Block *b = top(p);
  if (b == nullptr || b->type != Block_Table) return;
  if (b->cellLines > b->rowLines) b->rowLines = b->cellLines;
  b->cellLines = 0;
}

int Document_showTableRows(Parse *p) {
  Block *s = Document_shownSection(p), *b = top(p);
  if (s == nullptr || b == nullptr || b->type != Block_Table || b->tableDepth != 1) return 0;
  Document_countShownLines(p, b->rowLines > 1 ? b->rowLines : 1);
  b->rowLines = b->cellLines = 0;
  if (!Document_pageFilled(p)) return 0;
  // A cell merged down over rows not yet read would take its span from
  // them: the page waits for the merge to end.
  for (const Table_RowSpanSlot &slot : b->table->slots)
    if (slot.cell != nullptr) return 0;
  if (!b->handedOver) {
    int err = Edr_insertObject(p->tc->document, s->obj, Edr_InsertPosition_LastChild, b->tableGroup, nullptr);
    if (err != 0) return err;
    b->handedOver = 1;
  }
  return Document_showFirstPage(p);
}

// w:tcPr: the current cell's properties receive what follows.
int Document_tcPr(Parse *p) {
  Block *b = tableBlock(p);
  if (b == nullptr) return Wordml_Error_Misplaced;
  Document_readCellPr(p, &b->table->tcPr);
  return 0;
}

int Document_tablePropertiesStart(Parse *p, OoxmlTagId tag) {
  Block *b = tableBlock(p);
  if (b == nullptr) return Wordml_Error_Misplaced;
  if (tag == W_trPr) Document_readTableRowPr(p, &b->table->trPr);
  else Document_readTablePr(p, tag == W_tblPrEx ? &b->table->tblPrEx : &b->table->tblPr);
  return 0;
}

} // namespace document_reader
