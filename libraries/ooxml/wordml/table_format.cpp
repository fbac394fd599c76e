// Table grid, table formatting resolution, table style rules and row spans;
// see table_format.h.
#include "libraries/ooxml/wordml/table_format.h"

#include <string.h>

#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/ooxml/wordml/run_pr.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"

/* ---- grid ---- */

void TableGrid_initialise(TableGrid *g) {
  // A zeroed grid is a valid empty one: count and capacity are 0 and widths is null, so the first
  // add allocates through reserve.
  if (g != nullptr) memset(g, 0, sizeof *g);
}

// Frees the widths and zeroes the record, which leaves a grid that can be filled again.
// TableGrid_removeAt and TableGrid_applyTo depend on that.
void TableGrid_finalise(TableGrid *g) {
  if (g == nullptr) return;
  Pal_Mem_free(g->widths);
  memset(g, 0, sizeof *g);
}

// Makes room for at least count widths without changing g->count. Capacity grows in steps of 8: a
// count of 9 gives (9 + 7) / 8 * 8 = 16, and a count of 8 stays at 8.
static int reserve(TableGrid *g, int32_t count) {
  if (count <= g->capacity) return 0;
  int32_t next = (count + 7) / 8 * 8;
  // The result goes to a local first, so on failure widths and capacity still describe the old
  // block.
  int32_t *bigger = (int32_t *)Pal_Mem_realloc(g->widths, (size_t)next * sizeof *bigger);
  if (bigger == nullptr) return Error_OutOfMemory;
  g->widths = bigger;
  g->capacity = next;
  return 0;
}

int TableGrid_add(TableGrid *g, int32_t width) {
  if (g == nullptr) return Error_MissingArgument;
  int err = reserve(g, g->count + 1);
  // The width is stored and count raised only once reserve has succeeded, so a failed add leaves
  // the grid as it was.
  if (err == 0) g->widths[g->count++] = width;
  return err;
}

int TableGrid_insertAt(TableGrid *g, int32_t width, int32_t index) {
  if (g == nullptr) return Error_MissingArgument;
  // An index equal to count is an append, and is also how the first width gets into an empty grid.
  if (index == g->count) return TableGrid_add(g, width);
  // Other indexes outside the grid are ignored and reported as success, so a caller can't tell
  // from the result that nothing was inserted.
  if (g->count == 0 || index < 0 || index > g->count) return 0;
  int err = reserve(g, g->count + 1);
  if (err != 0) return err;
  // The tail is moved after reserve, because reserve may replace the block. With 5 widths and
  // index 2, the 3 widths from index 2 on move up one place. The ranges overlap, hence memmove.
  memmove(&g->widths[index + 1], &g->widths[index], (size_t)(g->count - index) * sizeof *g->widths);
  g->widths[index] = width;
  g->count++;
  return 0;
}

int TableGrid_removeAt(TableGrid *g, int32_t index) {
  if (g == nullptr || g->count == 0 || index < 0 || index >= g->count) return 0;
  // Closes the gap by moving the tail down one place: removing index 1 of 5 moves 3 widths.
  // Removing the last entry moves 0 bytes.
  memmove(&g->widths[index], &g->widths[index + 1], (size_t)(g->count - index - 1) * sizeof *g->widths);
  g->count--;
  // An emptied grid gives up its block here, so the realloc below is not asked for a size of 0.
  if (g->count == 0) {
    TableGrid_finalise(g);
  } else if (g->count % 8 == 0) {
    // Memory is handed back when the count reaches a multiple of 8. Going from 9 to 8 widths
    // shrinks the block to 8, and the next add takes it to 16 again. The width is already removed
    // at this point, so an error here concerns just the shrinking.
    int32_t *smaller = (int32_t *)Pal_Mem_realloc(g->widths, (size_t)g->count * sizeof *smaller);
    if (smaller == nullptr) return Error_OutOfMemory;
    g->widths = smaller;
    g->capacity = g->count;
  }
  return 0;
}

// Returns 0 for a null grid or an index out of range, which a caller can't tell from a column
// whose width is 0.
int32_t TableGrid_getColByIndex(const TableGrid *g, int32_t i) {
  return g != nullptr && i >= 0 && i < g->count ? g->widths[i] : 0;
}

// Changes an existing column and does not extend the grid; an index out of range is ignored.
void TableGrid_setColWidthByIndex(TableGrid *g, int32_t i, int32_t width) {
  if (g != nullptr && i >= 0 && i < g->count) g->widths[i] = width;
}

int32_t TableGrid_getColNum(const TableGrid *g) { return g != nullptr ? g->count : 0; }

// Makes t a copy of s with its own block of widths. The old content of t is dropped before
// anything is copied, so s and t must be different grids, and t is left empty if the allocation
// fails.
int TableGrid_applyTo(const TableGrid *s, TableGrid *t) {
  if (s == nullptr || t == nullptr) return Error_MissingArgument;
  TableGrid_finalise(t);
  if (s->count == 0) return 0;
  int err = reserve(t, s->count);
  if (err != 0) return err;
  memcpy(t->widths, s->widths, (size_t)s->count * sizeof *s->widths);
  t->count = s->count;
  return 0;
}

/* ---- the table record ---- */

void Table_RowSpan_initialise(Table *t) {
  // Overwrites the slots without releasing the cell handles they may hold, so it is for a new
  // record or for one whose spans Table_RowSpan_finalise has already closed.
  if (t != nullptr) memset(t->slots, 0, sizeof t->slots);
}

// Overwrites the members without freeing what they held. A record that has been in use needs
// Table_finalise first, or its allocations and cell handles are lost.
void Table_initialise(Table *t) {
  if (t == nullptr) return;
  TablePr_initialise(&t->tblPr);
  TablePr_initialise(&t->tblPrEx);
  TableRowPr_initialise(&t->trPr);
  TableCellPr_initialise(&t->tcPr);
  TableGrid_initialise(&t->grid);
  t->column = t->row = t->isLastColumn = t->isLastRow = 0;
  t->gridColumn = 0;
  t->firstCellMargin = 0;
  t->reader = nullptr;
  t->spanColumn = t->nextSpanColumn = 0;
  t->restyling = 0;
  Table_RowSpan_initialise(t);
}

// Works out the grid column where the current cell starts, which picks its row span slot. Call it
// once per cell, from left to right, after column, trPr and tcPr are set, because each call builds
// on nextSpanColumn from the one before. If a first cell starts at 0 with a gridSpan of 2, the
// next cell starts at 2.
void Table_Cell_setSpanColumn(Table *t) {
  if (t == nullptr) return;
  // A missing, zero or negative gridSpan counts as one column, so the position moves on with each
  // cell.
  int64_t span = (t->tcPr.mask & TableCellPr_GridSpan) && t->tcPr.gridSpan > 0 ? t->tcPr.gridSpan : 1;
  t->spanColumn = t->column <= 1 ? TableRowPr_getGrid(&t->trPr, 0) : t->nextSpanColumn;
  int64_t next = (int64_t)t->spanColumn + span;
  // The sum is made in 64 bits and capped, so a huge gridSpan can't wrap to a negative column.
  // currentSlot turns away positions beyond its slots.
  t->nextSpanColumn = next > INT32_MAX ? INT32_MAX : (int32_t)next;
}

void Table_finalise(Table *t) {
  if (t == nullptr) return;
  // Row spans still open are written to the document here through t->reader, so the reader and its
  // document must still exist when a table is finalised.
  Table_RowSpan_finalise(t);
  TablePr_finalise(&t->tblPr);
  TablePr_finalise(&t->tblPrEx);
  TableRowPr_finalise(&t->trPr);
  TableCellPr_finalise(&t->tcPr);
  TableGrid_finalise(&t->grid);
  t->gridColumn = 0;
  t->firstCellMargin = 0;
}

// Rows and columns count from 1: the border and width code below tests for row 1 and column 1 to
// find the first ones.
void Table_Cell_setPos(Table *t, int32_t column, int32_t row, int32_t isLastColumn, int32_t isLastRow) {
  if (t == nullptr) return;
  t->column = column;
  t->row = row;
  t->isLastColumn = isLastColumn;
  t->isLastRow = isLastRow;
}

/* ---- table-style chains ---- */

namespace {

// Calls apply on each table style in the chain, from the root base down to the style itself, so a
// derived style is applied after the styles it builds on. Chain entries of another type, or
// without a table record, are skipped. The walk stops at the first error, and what was applied
// before it stays applied.
template <typename Fn>
int walkTableChain(const StyleDefinition *style, Fn apply) {
  const StyleDefinition *chain[Styles_MaxChain];
  int n = StyleDefinition_getChain(style, chain);
  for (int i = 0; i < n; i++) {
    if (chain[i]->type != Styles_Table || chain[i]->table == nullptr) continue;
    int err = apply(chain[i]);
    if (err != 0) return err;
  }
  return 0;
}

// The type alone is not enough: the table record is a separate pointer that may be null, and the
// callers go on to use it.
bool isTableStyle(const StyleDefinition *s) { return s != nullptr && s->type == Styles_Table && s->table != nullptr; }

// Gives null when no style is set, when the id is not found and when the id belongs to a style
// that is not a table style. Callers treat these alike, as a table without a style.
const StyleDefinition *tableStyleOf(Styles *styles, const TablePr *tblPr) {
  if (styles == nullptr || tblPr == nullptr || !(tblPr->mask & TablePr_Style)) return nullptr;
  const StyleDefinition *s = Styles_findStyleDefinition(styles, tblPr->style);
  return isTableStyle(s) ? s : nullptr;
}

} // namespace

int StyleDefinition_TableStyle_applyTblPr(const StyleDefinition *s, TablePr *tblPr) {
  if (s == nullptr || tblPr == nullptr) return Error_MissingArgument;
  // A style of another kind has nothing to contribute, so this is success with tblPr untouched; a
  // null argument is an error. The sibling functions below keep the same distinction.
  if (!isTableStyle(s)) return 0;
  return walkTableChain(s, [&](const StyleDefinition *d) { return TablePr_applyTo(&d->table->tblPr, tblPr); });
}

int StyleDefinition_TableStyle_applyTcPr(const StyleDefinition *s, TableCellPr *tcPr) {
  if (s == nullptr || tcPr == nullptr) return Error_MissingArgument;
  if (!isTableStyle(s)) return 0;
  return walkTableChain(s, [&](const StyleDefinition *d) { return TableCellPr_applyTo(&d->table->tcPr, tcPr); });
}

int StyleDefinition_TableStyle_applyPpr(const StyleDefinition *s, ParagraphPr *pPr) {
  if (s == nullptr || pPr == nullptr) return Error_MissingArgument;
  if (!isTableStyle(s)) return 0;
  return walkTableChain(s, [&](const StyleDefinition *d) { return ParagraphPr_applyTo(&d->pPr, pPr); });
}

int StyleDefinition_TableStyle_applyRpr(const StyleDefinition *s, RunPr *runPr) {
  if (s == nullptr || runPr == nullptr) return Error_MissingArgument;
  if (!isTableStyle(s)) return 0;
  return walkTableChain(s, [&](const StyleDefinition *d) { return RunPr_applyTo(&d->rPr, runPr); });
}

int StyleDefinition_TableStyle_applyTblPrCond(const StyleDefinition *s, int part, TablePr *tblPr) {
  if (s == nullptr || tblPr == nullptr) return Error_MissingArgument;
  if (!isTableStyle(s)) return 0;
  // part indexes the 13 conditional parts, so 0 to 12 is valid. The test comes after the style
  // test, so a bad part together with a style that is not a table style still returns 0.
  if (part < 0 || part > 12) return Error_BadArgument;
  return walkTableChain(s, [&](const StyleDefinition *d) { return TablePr_applyTo(&d->table->parts[part].tblPr, tblPr); });
}

int StyleDefinition_TableStyle_applyTcPrCond(const StyleDefinition *s, int part, TableCellPr *tcPr) {
  if (s == nullptr || tcPr == nullptr) return Error_MissingArgument;
  if (!isTableStyle(s)) return 0;
  if (part < 0 || part > 12) return Error_BadArgument;
  return walkTableChain(s, [&](const StyleDefinition *d) { return TableCellPr_applyTo(&d->table->parts[part].tcPr, tcPr); });
}

int StyleDefinition_TableStyle_applyRprCond(const StyleDefinition *s, int part, RunPr *runPr) {
  if (s == nullptr || runPr == nullptr) return Error_MissingArgument;
  if (!isTableStyle(s)) return 0;
  if (part < 0 || part > 12) return Error_BadArgument;
  return walkTableChain(s, [&](const StyleDefinition *d) { return RunPr_applyTo(&d->table->parts[part].rPr, runPr); });
}

// Either target may be null to skip it. The table part goes first, and if it fails the cell record
// is not touched.
int applyTblPropFromStyle(const StyleDefinition *s, TablePr *tblPr, TableCellPr *tcPr) {
  int err = 0;
  if (tblPr != nullptr) err = StyleDefinition_TableStyle_applyTblPr(s, tblPr);
  if (err == 0 && tcPr != nullptr) err = StyleDefinition_TableStyle_applyTcPr(s, tcPr);
  return err;
}

/* ---- resolution ---- */

int Styles_Hierarchy_applyTablePr(Styles *styles, TablePr *tblPr) {
  // Resolves tblPr in place: the style chain goes into a fresh record, then the direct properties
  // go on top. Building it apart keeps tblPr unchanged when a step fails.
  if (styles == nullptr || tblPr == nullptr) return Error_MissingArgument;
  const StyleDefinition *base = tableStyleOf(styles, tblPr);
  // Falls back to the document's default table style. The row, cell, run and paragraph resolvers
  // below go through tableStyleOf alone and have no such fallback.
  if (base == nullptr) base = Styles_findDefaultStyleDefinition(styles, Styles_Table);
  TablePr merged;
  TablePr_initialise(&merged);
  int err = base != nullptr ? StyleDefinition_TableStyle_applyTblPr(base, &merged) : 0;
  if (err == 0) err = TablePr_applyTo(tblPr, &merged);
  if (err != 0) {
    TablePr_finalise(&merged);
    return err;
  }
  // The old content is released and then merged is copied over it as a plain struct. Ownership
  // passes to tblPr with that copy, so merged must not be finalised on this path.
  TablePr_finalise(tblPr);
  *tblPr = merged;
  return 0;
}

// Hands the table's alignment and indent down to a row. The order matters: tblpX is written after
// ind and so replaces it, but only when tblpXSpec is 5 and horzAnchor is 0.
void Table_Row_applyTblPrToTrPr(const TablePr *t, TableRowPr *r) {
  if (t == nullptr || r == nullptr) return;
  if (t->mask & TablePr_Jc) TableRowPr_setJc(r, t->jc);
  if (t->mask & TablePr_Ind) TableRowPr_setIndent(r, t->ind);
  if ((t->mask & TablePr_Tblp) && t->tblpXSpec == 5 && t->horzAnchor == 0) TableRowPr_setIndent(r, t->tblpX);
}

// Turns the row's indent into its final left offset. With an indent of 720, a first cell margin of
// 108 and one skipped grid column of 500, the result is 720 - 108 + 500 = 1112. For a nested table
// the margin is not taken off, which gives 1220.
void Table_Row_calculateIndent(const Table *table, int nested, TableRowPr *r) {
  if (table == nullptr || r == nullptr) return;
  int64_t indent = (r->mask & TableRowPr_Indent) ? r->indent : 0;
  if (!nested) indent -= table->firstCellMargin;
  int32_t before = (r->mask & TableRowPr_GridBefore) ? r->gridBefore : 0;
  // The skipped columns count only if the grid has all of them; with gridBefore 3 and a grid of 2
  // columns, nothing is added.
  if (before > 0 && table->grid.count >= before)
    for (int32_t i = 0; i < before; i++) indent += table->grid.widths[i];
  // The sum is kept in 64 bits and clamped here, because several large widths could exceed the
  // range of the 32-bit indent.
  TableRowPr_setIndent(r, indent > INT32_MAX ? INT32_MAX : indent < INT32_MIN ? INT32_MIN : (int32_t)indent);
}

// Layers the table properties that apply to one row: the style chain, then the table's own, then
// the tblPrEx exceptions, so the exceptions are applied last. cell may be null when the style's
// cell part is not wanted. The caller initialises eff and must finalise it even after an error.
static int effectiveTablePr(Styles *styles, const Table *table, TablePr *eff, TableCellPr *cell) {
  const StyleDefinition *style = tableStyleOf(styles, &table->tblPr);
  int err = 0;
  if (style != nullptr) err = applyTblPropFromStyle(style, eff, cell);
  if (err == 0) err = TablePr_applyTo(&table->tblPr, eff);
  if (err == 0) err = TablePr_applyTo(&table->tblPrEx, eff);
  return err;
}

// Resolves a row in a local record: values inherited from the table first, then the row's own over
// them. out receives the result in one last step, so an earlier failure leaves it alone.
int Styles_Hierarchy_applyTrPr(Styles *styles, Table *table, int nested, TableRowPr *out) {
  if (styles == nullptr || table == nullptr || out == nullptr) return Error_MissingArgument;
  TablePr eff;
  TablePr_initialise(&eff);
  TableRowPr row;
  TableRowPr_initialise(&row);
  int err = effectiveTablePr(styles, table, &eff, nullptr);
  if (err == 0) {
    Table_Row_applyTblPrToTrPr(&eff, &row);
    err = TableRowPr_applyTo(&table->trPr, &row);
  }
  if (err == 0) {
    // Must follow both merges, since it reads the final indent and gridBefore and replaces the
    // indent with the computed offset.
    Table_Row_calculateIndent(table, nested, &row);
    err = TableRowPr_applyTo(&row, out);
  }
  TablePr_finalise(&eff);
  TableRowPr_finalise(&row);
  return err;
}

// Carries table-level shading, margins and borders to one cell. The borders depend on where the
// cell sits, so pos must already hold its row, column and last flags.
void Table_Cell_applyTblPrToTcPr(const TablePr *t, const Table *pos, TableCellPr *c) {
  if (t == nullptr || pos == nullptr || c == nullptr) return;
  if (t->mask & TablePr_Shade) TableCellPr_setShades(c, t->shadeAuto, t->shade, 1, 0, 0);
  const uint32_t margins = TablePr_MarLeft | TablePr_MarRight | TablePr_MarTop | TablePr_MarBottom;
  if (t->mask & margins) {
    if (t->mask & TablePr_MarLeft) TableCellPr_setTcMar(c, t->marLeft, 0);
    if (t->mask & TablePr_MarRight) TableCellPr_setTcMar(c, t->marRight, 1);
    if (t->mask & TablePr_MarTop) TableCellPr_setTcMar(c, t->marTop, 2);
    if (t->mask & TablePr_MarBottom) TableCellPr_setTcMar(c, t->marBottom, 3);
  } else {
    // The left and right defaults apply only when the table sets no margin at all. If it sets just
    // the top one, for example, the other sides keep what the cell already has.
    TableCellPr_setTcMar(c, 5233, 0);
    TableCellPr_setTcMar(c, 5233, 1);
  }
  // A cell edge on the outside of the table takes the table's outer border, and any other edge
  // takes an inside border. In a table of 3 by 3, the cell in row 1, column 2 gets Top above,
  // InsideH below and InsideV on the left and right.
  struct Rule {
    int target;
    bool edge;
    int edgeSide;
    int innerSide;
  } rules[] = {{TblBorders_Top, pos->row == 1, TblBorders_Top, TblBorders_InsideH},
               {TblBorders_Bottom, pos->isLastRow != 0, TblBorders_Bottom, TblBorders_InsideH},
               {TblBorders_Left, pos->column == 1, TblBorders_Left, TblBorders_InsideV},
               {TblBorders_Right, pos->isLastColumn != 0, TblBorders_Right, TblBorders_InsideV}};
  for (const Rule &r : rules) {
    int source = r.edge ? r.edgeSide : r.innerSide;
    // A border the table doesn't define leaves that edge of the cell as it was, for instance as
    // the style's cell part set it.
    if (!(t->borders.mask & (uint32_t)source)) continue;
    TblBorders_applyTo(&t->borders, source, &c->borders, r.target);
    c->mask |= TableCellPr_Borders;
  }
}

// Takes the cell's width from the grid columns it covers and moves table->gridColumn past them. It
// must therefore run once per cell, in order across the row; a second call for the same cell would
// measure the columns after it.
void Table_Cell_calculateCellWidth(Table *table, TableCellPr *c) {
  if (table == nullptr || c == nullptr) return;
  int64_t start = table->gridColumn;
  // The grid columns skipped before the row count once, at its first cell; later cells start from
  // the gridColumn this one leaves behind.
  if (table->column == 1 && (table->trPr.mask & TableRowPr_GridBefore) && table->trPr.gridBefore > 0)
    start += table->trPr.gridBefore;
  int32_t span = (c->mask & TableCellPr_GridSpan) && c->gridSpan > 0 ? c->gridSpan : 1;
  int64_t end = start + span;
  // A span that runs past the grid is cut at its end. If no columns remain, or their widths add up
  // to 0, the cell keeps its own width and gridColumn stays put.
  if (end > table->grid.count) end = table->grid.count;
  int64_t width = 0;
  for (int64_t i = start; i < end; i++) width += table->grid.widths[i];
  if (start < end && width != 0) {
    table->gridColumn = (int32_t)end;
    // Converts units of 1/65536 inch to twips of 1/1440 inch, where adding 32768 rounds to the
    // nearest: 32768 gives 720 and 65536 gives 1440.
    int64_t twips = (width * 1440 + 32768) / 65536;
    TableCellPr_setTcW(c, twips > INT32_MAX ? INT32_MAX : (int32_t)twips, 1);
  }
}

namespace {

struct CondOrder {
  uint32_t bit;
  int part;
};
// The array order is the order of application, so later entries go over earlier ones. Flags 0x880
// apply part 5 and then part 1. Reordering the rows changes which part wins; part 0 has no bit
// here.
const CondOrder kCondOrder[12] = {{0x80, 5},  {0x40, 6},  {0x20, 7},  {0x10, 8}, {0x800, 1}, {0x400, 2},
                                  {0x200, 3}, {0x100, 4}, {0x8, 9},   {0x4, 10}, {0x2, 11},  {0x1, 12}};

// Copies a conditional part's borders to a cell according to the shape the part covers. Sides the
// part doesn't define leave the cell's border alone.
void applyPartBorders(int part, const TableCellPr *from, const Table *pos, TableCellPr *to) {
  const TblBorders *b = &from->borders;
  auto copy = [&](int source, int target) {
    if (!(b->mask & (uint32_t)source)) return;
    TblBorders_applyTo(b, source, &to->borders, target);
    to->mask |= TableCellPr_Borders;
  };
  bool rows = part == 1 || part == 2 || part == 7 || part == 8;
  bool cols = part == 3 || part == 4 || part == 5 || part == 6;
  if (rows) {
    copy(TblBorders_Top, TblBorders_Top);
    copy(TblBorders_Bottom, TblBorders_Bottom);
    // A row part is one strip across the table: its Left and Right belong to the strip's two ends,
    // and the cells between them use InsideV. Top and Bottom hold for the whole strip.
    copy(pos->column == 1 ? TblBorders_Left : TblBorders_InsideV, TblBorders_Left);
    copy(pos->isLastColumn ? TblBorders_Right : TblBorders_InsideV, TblBorders_Right);
  } else if (cols) {
    copy(TblBorders_Left, TblBorders_Left);
    copy(TblBorders_Right, TblBorders_Right);
    // A column part is the same turned round: Top and Bottom belong to the first and last row, and
    // InsideH separates the rows between.
    copy(pos->row == 1 ? TblBorders_Top : TblBorders_InsideH, TblBorders_Top);
    copy(pos->isLastRow ? TblBorders_Bottom : TblBorders_InsideH, TblBorders_Bottom);
  } else {
    static const int sides[] = {TblBorders_Top,     TblBorders_Left,    TblBorders_Bottom, TblBorders_Right,
                                TblBorders_InsideV, TblBorders_InsideH, TblBorders_Tl2br,  TblBorders_Tr2bl};
    // The remaining parts are copied side for side, diagonals included, without looking at the
    // cell's position.
    for (int side : sides) copy(side, side);
  }
}

} // namespace

// Applies each conditional part whose bit is set, in the order of kCondOrder. kind decides how
// record is cast: 0 means a RunPr and any other value a TableCellPr, so the two must agree. After
// an error, parts already applied stay in the record.
int Table_Cell_applyCondStyle(Table_CondTarget *target, const StyleDefinition *style, uint32_t flags) {
  if (target == nullptr || target->record == nullptr || style == nullptr) return Error_MissingArgument;
  for (const CondOrder &o : kCondOrder) {
    if (!(flags & o.bit)) continue;
    int err = 0;
    if (target->kind == 0) {
      err = StyleDefinition_TableStyle_applyRprCond(style, o.part, (RunPr *)target->record);
    } else {
      // The part is first resolved along the style chain into its own record, because its borders
      // can't be merged side for side: they need the cell's position. Without a position they are
      // left out and the other properties still apply.
      TableCellPr part;
      TableCellPr_initialise(&part);
      err = StyleDefinition_TableStyle_applyTcPrCond(style, o.part, &part);
      if (err == 0) err = TableCellPr_applyNonBorderProp(&part, (TableCellPr *)target->record);
      if (err == 0 && target->position != nullptr)
        applyPartBorders(o.part, &part, target->position, (TableCellPr *)target->record);
      TableCellPr_finalise(&part);
    }
    if (err != 0) return err;
  }
  return 0;
}

// Resolves a cell from the most general source to the most specific: style cell part, table
// properties, conditional parts, then the cell's own properties. It also advances
// table->gridColumn, so call it once per cell in row order.
int Styles_Hierarchy_applyTcPr(Styles *styles, Table *table, TableCellPr *out) {
  if (styles == nullptr || table == nullptr || out == nullptr) return Error_MissingArgument;
  const StyleDefinition *style = tableStyleOf(styles, &table->tblPr);
  TablePr eff;
  TablePr_initialise(&eff);
  TableCellPr cell;
  TableCellPr_initialise(&cell);
  int err = effectiveTablePr(styles, table, &eff, &cell);
  if (err == 0) {
    // cell already holds the style's cell part from effectiveTablePr, so table-level values go
    // over it, and the conditional parts then go over both.
    Table_Cell_applyTblPrToTcPr(&eff, table, &cell);
    if (style != nullptr) {
      // The row's and the cell's flags are combined, so a part named by either one applies.
      uint32_t flags = ((table->trPr.mask & TableRowPr_CnfStyle) ? table->trPr.cnfStyle : 0) |
                       ((table->tcPr.mask & TableCellPr_CnfStyle) ? table->tcPr.cnfStyle : 0);
      Table_CondTarget target = {1, &cell, table};
      if (flags != 0) err = Table_Cell_applyCondStyle(&target, style, flags);
    }
  }
  if (err == 0) err = TableCellPr_applyTo(&table->tcPr, &cell);
  if (err == 0) {
    // Comes after the cell's own properties because it needs the final gridSpan. A usable grid
    // width replaces the width the cell gave itself.
    Table_Cell_calculateCellWidth(table, &cell);
    err = TableCellPr_applyTo(&cell, out);
  }
  TablePr_finalise(&eff);
  TableCellPr_finalise(&cell);
  return err;
}

// Adds the table style's run properties directly to runPr: the style's own first, then the
// conditional parts. Flags come from the row, the cell and also the paragraph, and each of those
// records may be null. On an error runPr may be partly changed.
int Table_Cell_applyRunPr(const TablePr *tblPr, const TableRowPr *trPr, const TableCellPr *tcPr,
                          const ParagraphPr *pPr, Styles *styles, RunPr *runPr) {
  if (styles == nullptr || runPr == nullptr) return Error_MissingArgument;
  const StyleDefinition *style = tableStyleOf(styles, tblPr);
  if (style == nullptr) return 0;
  int err = StyleDefinition_TableStyle_applyRpr(style, runPr);
  uint32_t flags = 0;
  if (trPr != nullptr && (trPr->mask & TableRowPr_CnfStyle)) flags |= trPr->cnfStyle;
  if (tcPr != nullptr && (tcPr->mask & TableCellPr_CnfStyle)) flags |= tcPr->cnfStyle;
  if (pPr != nullptr && (pPr->mask & ParagraphPr_CnfStyle)) flags |= pPr->cnfStyle;
  // No position is needed here, since run records take no part in the border step.
  Table_CondTarget target = {0, runPr, nullptr};
  if (err == 0 && flags != 0) err = Table_Cell_applyCondStyle(&target, style, flags);
  return err;
}

int Table_Cell_applyParagraphPr(const Table *table, Styles *styles, ParagraphPr *pPr) {
  if (table == nullptr || styles == nullptr || pPr == nullptr) return Error_MissingArgument;
  const StyleDefinition *style = tableStyleOf(styles, &table->tblPr);
  // Paragraphs take just the paragraph properties of the style chain; the conditional parts are
  // not consulted here.
  return style != nullptr ? StyleDefinition_TableStyle_applyPpr(style, pPr) : 0;
}

/* ---- style rules ---- */

int Table_Edr_addPropertyToStyleRule(const TablePr *t, Edr_StyleRule *rule) {
  if (t == nullptr || rule == nullptr) return Error_MissingArgument;
  // A value of -1 means that no alignment is added to the rule.
  int32_t align = -1;
  if (t->mask & TablePr_Tblp) {
    // A positioned table is aligned by tblpXSpec and its jc is ignored. Values 0 and 4 give center
    // and right, and all others give left, so this branch always yields an alignment.
    align = t->tblpXSpec == 0 ? Edr_StyleV_Center : t->tblpXSpec == 4 ? Edr_StyleV_Right : Edr_StyleV_Left;
  } else if (t->mask & TablePr_Jc) {
    align = t->jc == 0 ? Edr_StyleV_Center : t->jc == 1 ? Edr_StyleV_Left : t->jc == 2 ? Edr_StyleV_Right : -1;
  }
  return align >= 0 ? Wordml_addKeywordProperty(rule, Edr_StyleP_TextAlign, (uint16_t)align) : 0;
}

int Table_Edr_createStyleRule(const TablePr *t, Edr_StyleRule **rule) {
  // On success the caller owns the new rule. On failure *rule is null and the partly filled rule
  // has been destroyed, so the caller has nothing to clean up. The row and cell versions follow
  // the same contract.
  if (rule == nullptr) return Error_MissingArgument;
  *rule = nullptr;
  Edr_StyleRule *made = nullptr;
  int err = Edr_StyleRule_create(&made);
  if (err == 0) err = Table_Edr_addPropertyToStyleRule(t, made);
  if (err != 0) {
    Edr_StyleRule_destroy(made);
    return err;
  }
  *rule = made;
  return 0;
}

int TableRow_Edr_addPropertyToStyleRule(const TableRowPr *r, Edr_StyleRule *rule) {
  if (r == nullptr || rule == nullptr) return Error_MissingArgument;
  int err = Wordml_addKeywordProperty(rule, Edr_StyleP_Overflow, Edr_StyleV_Hidden);
  if (err == 0) err = Wordml_addLengthProperty(rule, Edr_StyleP_Height, Wordml_toInches(r->height, 1440));
  // The indent becomes a left margin unless the row has a jc other than 1; such a row gets no
  // margin from here.
  if (err == 0 && !((r->mask & TableRowPr_Jc) && r->jc != 1))
    err = Wordml_addLengthProperty(rule, Edr_StyleP_MarginLeft, r->indent);
  return err;
}

int TableRow_Edr_createStyleRule(const TableRowPr *r, Edr_StyleRule **rule) {
  if (rule == nullptr) return Error_MissingArgument;
  *rule = nullptr;
  Edr_StyleRule *made = nullptr;
  int err = Edr_StyleRule_create(&made);
  if (err == 0) err = TableRow_Edr_addPropertyToStyleRule(r, made);
  if (err != 0) {
    Edr_StyleRule_destroy(made);
    return err;
  }
  *rule = made;
  return 0;
}

// Line styles by border value + 1. Dotted and dashed borders draw dotted
// and dashed (a table that gave them both as double drew them as double
// lines).
uint16_t TableCell_Style_getLineStyle(int index) {
  static const uint16_t k[26] = {
      Edr_StyleV_None,   Edr_StyleV_Solid,  Edr_StyleV_Solid,  Edr_StyleV_Double, Edr_StyleV_Dotted, Edr_StyleV_Dashed,
      Edr_StyleV_Dashed, Edr_StyleV_Dotted, Edr_StyleV_Solid,  Edr_StyleV_Double, Edr_StyleV_Double, Edr_StyleV_Double,
      Edr_StyleV_Double, Edr_StyleV_Double, Edr_StyleV_Double, Edr_StyleV_Double, Edr_StyleV_Double, Edr_StyleV_Double,
      Edr_StyleV_Double, Edr_StyleV_Double, Edr_StyleV_Dashed, Edr_StyleV_Dashed, Edr_StyleV_Outset, Edr_StyleV_Inset,
      Edr_StyleV_Outset, Edr_StyleV_Inset};
  // Indexes outside the table give None. That covers border value 25, which arrives as 26, while
  // value -1 arrives as 0 and finds None in the table itself. Value 3 becomes 4, a dotted line.
  return index >= 0 && index < 26 ? k[index] : (uint16_t)Edr_StyleV_None;
}

int Property_TableCell_addMargin(const TableCellPr *c, Edr_StyleRule *rule, int side) {
  // The order must match the side numbers used with TableCellPr_setTcMar: 0 left, 1 right, 2 top,
  // 3 bottom.
  static const int32_t types[4] = {Edr_StyleP_PaddingLeft, Edr_StyleP_PaddingRight, Edr_StyleP_PaddingTop,
                                   Edr_StyleP_PaddingBottom};
  if (c == nullptr || rule == nullptr || side < 0 || side > 3) return Error_MissingArgument;
  return Wordml_addLengthProperty(rule, types[side], TableCellPr_getTcMar(c, side));
}

int Property_TableCell_addBorderWidth(Edr_StyleRule *rule, int32_t eighths, int32_t property) {
  Edr_Style_Property p;
  // Border widths are in eighths of a point, and 72 points times 8 makes 576 to the inch, so a
  // width of 4 is half a point.
  Edr_Style_setPropertyLength(&p, property, Wordml_toInches(eighths, 576));
  return Wordml_addPropertyToStyleRule(rule, &p);
}

int Property_TableCell_addBorderColour(Edr_StyleRule *rule, uint32_t rgb, int32_t property) {
  Edr_Style_Property p;
  // Splits 0xRRGGBB into bytes: 0x1F497D becomes 1F, 49, 7D, with FF as the fourth byte.
  uint8_t rgba[4] = {(uint8_t)(rgb >> 16), (uint8_t)(rgb >> 8), (uint8_t)rgb, 0xFF};
  Edr_Style_setPropertyColor(&p, property, rgba);
  return Wordml_addPropertyToStyleRule(rule, &p);
}

int Property_TableCell_addBorderStyle(Edr_StyleRule *rule, int32_t borderStyle, int32_t property) {
  Edr_Style_Property p;
  Edr_Style_setPropertyType(&p, property, TableCell_Style_getLineStyle(borderStyle + 1));
  return Wordml_addPropertyToStyleRule(rule, &p);
}

// Fills the rule for one cell and, when table is given, also updates the row span slots. It is
// therefore more than a conversion: cells must come in document order, with
// Table_Cell_setSpanColumn already called for each. A null table leaves out vertical merging
// altogether.
int TableCell_Edr_addPropertyToStyleRule(Wordml_Context *reader, Table *table, const TableCellPr *c,
                                         Edr_Object *cellGroup, Edr_StyleRule *rule) {
  if (c == nullptr || rule == nullptr) return Error_MissingArgument;
  int err = Wordml_addKeywordProperty(rule, Edr_StyleP_Display, Edr_StyleV_TableCell);
  if (err == 0) err = Wordml_addLengthProperty(rule, Edr_StyleP_Width, Wordml_toInches(c->w, 1440));
  for (int side = 0; side < 4 && err == 0; side++) err = Property_TableCell_addMargin(c, rule, side);
  if (err == 0) {
    uint32_t colour = Wordml_shadingColour(c->fillAuto, c->fill, c->colourAuto, c->colour, c->pattern);
    err = Wordml_addColorProperty(rule, Edr_StyleP_BackgroundColor, colour);
  }
  struct Side {
    int side;
    int32_t width, colour, style;
  } sides[] = {
      {TblBorders_Top, Edr_StyleP_BorderTopWidth, Edr_StyleP_BorderTopColor, Edr_StyleP_BorderTopStyle},
      {TblBorders_Left, Edr_StyleP_BorderLeftWidth, Edr_StyleP_BorderLeftColor, Edr_StyleP_BorderLeftStyle},
      {TblBorders_Bottom, Edr_StyleP_BorderBottomWidth, Edr_StyleP_BorderBottomColor, Edr_StyleP_BorderBottomStyle},
      {TblBorders_Right, Edr_StyleP_BorderRightWidth, Edr_StyleP_BorderRightColor, Edr_StyleP_BorderRightStyle},
      {TblBorders_Tl2br, Edr_StyleP_KeldaBorderTl2brWidth, Edr_StyleP_KeldaBorderTl2brColor,
       Edr_StyleP_KeldaBorderTl2brStyle},
      {TblBorders_Tr2bl, Edr_StyleP_KeldaBorderTr2blWidth, Edr_StyleP_KeldaBorderTr2blColor,
       Edr_StyleP_KeldaBorderTr2blStyle},
  };
  for (const Side &s : sides) {
    if (err != 0) break;
    if (!(c->borders.mask & (uint32_t)s.side)) continue;
    int32_t width = 0, isAuto = 0, style = 25;
    uint32_t rgb = 0;
    TblBorders_getBorders(&c->borders, s.side, &width, &isAuto, &rgb, &style);
    // Style 25 stands for no border to draw, and is also the starting value above, so such a side
    // adds no width, colour or style.
    if (style == 25) continue;
    err = Property_TableCell_addBorderWidth(rule, width, s.width);
    if (err == 0) err = Property_TableCell_addBorderColour(rule, rgb, s.colour);
    if (err == 0) err = Property_TableCell_addBorderStyle(rule, style, s.style);
  }
  // Horizontal merging takes precedence: a cell with it does not open, extend or close a row span,
  // even if it has a vertical merge too.
  bool horizontal = err == 0 && (c->mask & TableCellPr_HMerge);
  if (horizontal)
    err = Wordml_addKeywordProperty(rule, Edr_StyleP_KeldaTableCellHorizontalMerging,
                                    c->hMerge == 1 ? Edr_StyleV_FirstHorizontallyMergedCell
                                                   : Edr_StyleV_HorizontallyMergedCell);
  if (err == 0 && !horizontal && table != nullptr) {
    if (c->mask & TableCellPr_VMerge) {
      if (c->vMerge == 1) {
        // Starting a span first closes one still open in the same column, so two merged blocks
        // directly above each other stay separate.
        err = Table_RowSpan_start(table, reader, cellGroup);
        if (err == 0)
          err = Wordml_addKeywordProperty(rule, Edr_StyleP_KeldaTableCellVerticalMerging,
                                          Edr_StyleV_FirstVerticallyMergedCell);
      } else {
        Table_RowSpan_continue(table);
        err = Wordml_addKeywordProperty(rule, Edr_StyleP_KeldaTableCellVerticalMerging, Edr_StyleV_VerticallyMergedCell);
      }
    } else {
      // A cell without a vertical merge ends the span above it in its column, and that is when the
      // span's row count is written.
      err = Table_RowSpan_end(table);
    }
  }
  // A span of 1 is an ordinary cell and needs no property.
  if (err == 0 && (c->mask & TableCellPr_GridSpan) && c->gridSpan > 1) {
    Edr_Style_Property p;
    Edr_Style_setPropertyNumber(&p, Edr_StyleP_KeldaTableColSpan, c->gridSpan);
    err = Edr_StyleRule_addProperty(rule, &p);
  }
  if (err == 0 && (c->mask & TableCellPr_VAlign)) {
    uint16_t k = c->vAlign == 1 ? Edr_StyleV_Bottom : c->vAlign == 2 ? Edr_StyleV_Middle
                 : c->vAlign == 3 ? Edr_StyleV_Top : Edr_StyleV_Baseline;
    err = Wordml_addKeywordProperty(rule, Edr_StyleP_VerticalAlign, k);
  }
  return err;
}

int TableCell_Edr_createStyleRule(Wordml_Context *reader, Table *table, const TableCellPr *c, Edr_Object *cellGroup,
                                  Edr_StyleRule **rule) {
  if (rule == nullptr) return Error_MissingArgument;
  *rule = nullptr;
  Edr_StyleRule *made = nullptr;
  int err = Edr_StyleRule_create(&made);
  if (err == 0) err = TableCell_Edr_addPropertyToStyleRule(reader, table, c, cellGroup, made);
  if (err != 0) {
    Edr_StyleRule_destroy(made);
    return err;
  }
  *rule = made;
  return 0;
}

// Takes over the rule and destroys it on every path, so callers must not use it afterwards. With
// replace the group's styles are set as a list, as is done for cells; tables and rows set a single
// style.
static int attachRule(Wordml_Context *reader, Edr_Object *group, Edr_StyleRule *rule, bool replace) {
  int err = 0;
  // An empty rule is not put in the style sheet, and the group's styles are then left untouched.
  if (!Edr_StyleRule_isEmpty(rule)) {
    int32_t name = 0;
    // The rule is passed by address, so the destroy at the end acts on whatever pointer this call
    // leaves behind.
    err = Wordml_Stsh_addRuleUnique(reader->stsh, &rule, &name);
    if (err == 0 && replace) {
      int32_t ids[2] = {name, 0};
      err = Edr_Obj_setGroupStyles(reader->document, group, ids, 2);
    } else if (err == 0) {
      err = Edr_Obj_setGroupStyle(reader->document, group, name);
    }
  }
  Edr_StyleRule_destroy(rule);
  return err;
}

int Table_Edr_setProperties(Wordml_Context *reader, Edr_Object *tableGroup, const TablePr *tblPr) {
  if (reader == nullptr || tableGroup == nullptr || tblPr == nullptr) return Error_MissingArgument;
  Edr_StyleRule *rule = nullptr;
  int err = Table_Edr_createStyleRule(tblPr, &rule);
  // If creation failed there is no rule to release, because the create function has already
  // destroyed it. The row and cell versions rely on this too.
  return err != 0 ? err : attachRule(reader, tableGroup, rule, false);
}

int TableRow_Edr_setProperties(Wordml_Context *reader, Edr_Object *rowGroup, const TableRowPr *trPr) {
  if (reader == nullptr || rowGroup == nullptr || trPr == nullptr) return Error_MissingArgument;
  Edr_StyleRule *rule = nullptr;
  int err = TableRow_Edr_createStyleRule(trPr, &rule);
  return err != 0 ? err : attachRule(reader, rowGroup, rule, false);
}

int TableCell_Edr_setProperties(Wordml_Context *reader, Table *table, Edr_Object *cellGroup, const TableCellPr *tcPr) {
  if (reader == nullptr || cellGroup == nullptr || tcPr == nullptr) return Error_MissingArgument;
  Edr_StyleRule *rule = nullptr;
  int err = TableCell_Edr_createStyleRule(reader, table, tcPr, cellGroup, &rule);
  return err != 0 ? err : attachRule(reader, cellGroup, rule, true);
}

/* ---- row spans ---- */

static Table_RowSpanSlot *currentSlot(Table *t) {
  // Columns beyond the fixed number of slots have no slot. Callers skip the span work for them, so
  // merges there get no row span property.
  return t->spanColumn >= 0 && t->spanColumn < Table_RowSpanSlots ? &t->slots[t->spanColumn] : nullptr;
}

// Closes a slot: writes the row span to the cell that opened it, releases the handle and empties
// the slot. A start followed by two continues gives rows = 3. The caller must have checked that
// slot->cell is set.
static int emitRowSpan(Table *t, Table_RowSpanSlot *slot) {
  int err = 0;
  // A merge that covers one row needs no span, but its handle still has to be released below.
  if (slot->rows >= 2 && t->reader != nullptr) {
    Edr_StyleRule *rule = nullptr;
    err = Edr_StyleRule_create(&rule);
    if (err == 0) {
      Edr_Style_Property p;
      Edr_Style_setPropertyNumber(&p, Edr_StyleP_KeldaTableRowSpan, slot->rows);
      err = Edr_StyleRule_addProperty(rule, &p);
    }
    int32_t name = 0;
    if (err == 0) err = Wordml_Stsh_addRuleUnique(t->reader->stsh, &rule, &name);
    if (err == 0) err = Edr_Obj_setGroupStyle(t->reader->document, slot->cell, name);
    Edr_StyleRule_destroy(rule);
  }
  // Done after the style is set, which still uses the handle. The slot is emptied even when an
  // error occurred, so the same span is not tried again.
  if (t->reader != nullptr) Edr_Obj_releaseHandle(t->reader->document, slot->cell);
  slot->cell = nullptr;
  slot->rows = 0;
  return err;
}

int Table_RowSpan_start(Table *t, Wordml_Context *reader, Edr_Object *cell) {
  if (t == nullptr) return Error_MissingArgument;
  // While restyling is set, start, continue and end do nothing, so going over cells again does not
  // disturb the counts.
  if (t->restyling) return 0;
  // Kept because Table_RowSpan_end and Table_RowSpan_finalise take no reader, yet need one to
  // write the span.
  t->reader = reader;
  Table_RowSpanSlot *slot = currentSlot(t);
  if (slot == nullptr) return 0;
  int err = slot->cell != nullptr ? emitRowSpan(t, slot) : 0;
  if (err != 0 || reader == nullptr || cell == nullptr) return err;
  Edr_Object *claimed = nullptr;
  // The slot outlasts the call that passed in cell, so it claims its own handle, which emitRowSpan
  // releases. If the claim fails the slot stays empty.
  err = Edr_Obj_claimHandle(reader->document, cell, &claimed);
  if (err != 0) return err;
  slot->cell = claimed;
  slot->rows = 1;
  return 0;
}

void Table_RowSpan_continue(Table *t) {
  if (t == nullptr || t->restyling) return;
  Table_RowSpanSlot *slot = currentSlot(t);
  // A continuing cell with no open span in its column is ignored rather than starting one.
  if (slot != nullptr && slot->cell != nullptr) slot->rows++;
}

int Table_RowSpan_end(Table *t) {
  if (t == nullptr) return Error_MissingArgument;
  if (t->restyling) return 0;
  Table_RowSpanSlot *slot = currentSlot(t);
  return slot != nullptr && slot->cell != nullptr ? emitRowSpan(t, slot) : 0;
}

void Table_RowSpan_finalise(Table *t) {
  if (t == nullptr) return;
  for (Table_RowSpanSlot &slot : t->slots) {
    // Spans that reach the bottom of the table have no later cell to end them, so they are written
    // here.
    if (slot.cell == nullptr) continue;
    int err = emitRowSpan(t, &slot);
    // This function returns nothing, so running out of memory is noted through the error module;
    // other errors are dropped and the remaining slots are still closed.
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
  }
}
