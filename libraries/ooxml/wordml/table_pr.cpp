// Table, row and cell property records; see table_pr.h.
#include "libraries/ooxml/wordml/table_pr.h"

#include <string.h>

#include "libraries/ooxml/ooxml_parser.h"
#include "libraries/ooxml/ooxml_values.h"
#include "libraries/ooxml/wordml/wordml_shared.h"
#include "libraries/ooxml/wordml/wordml_tags.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_number.h"

/* ---- borders ---- */

static int slotOf(int side) {
  // Maps a side to its index in slots. A side is a single bit that the setters also OR into mask,
  // so a combination of sides, or 0, matches no case and gives -1, which the callers take as "do
  // nothing". The eight indexes must stay distinct and within slots.
  switch (side) {
  case TblBorders_Top: return 0;
  case TblBorders_Bottom: return 1;
  case TblBorders_Left: return 2;
  case TblBorders_Right: return 3;
  case TblBorders_InsideV: return 4;
  case TblBorders_InsideH: return 5;
  case TblBorders_Tl2br: return 6;
  case TblBorders_Tr2bl: return 7;
  default: return -1;
  }
}

// Puts the slots in the state that means "nothing given". The braces follow the field order style,
// colourAuto, colour, width, so 25 is the style, the same value TblBorders_getStyle answers for an
// unknown side. With mask at 0, no side is merged from this record by the applyTo functions for
// tables and cells.
void TblBorders_initialise(TblBorders *b) {
  if (b == nullptr) return;
  for (TblBorder &s : b->slots) s = {25, 0, 0, 0};
  b->mask = 0;
}

// Only the mask is cleared, because the slots own no memory. The old slot values stay readable
// through the getters, which don't look at the mask.
void TblBorders_finalise(TblBorders *b) {
  if (b != nullptr) b->mask = 0;
}

// Stores the style and marks the side as given. Width and colour keep what they had, so the
// attributes of one border can arrive in any order, one call each.
void TblBorders_setStyle(TblBorders *b, int side, int32_t style) {
  int k = slotOf(side);
  if (b == nullptr || k < 0) return;
  b->slots[k].style = style;
  b->mask |= (uint32_t)side;
}

void TblBorders_setWidth(TblBorders *b, int side, int32_t width) {
  int k = slotOf(side);
  if (b == nullptr || k < 0) return;
  b->slots[k].width = width;
  b->mask |= (uint32_t)side;
}

// Unlike the style and width setters, this one leaves the mask alone. A side that has only had its
// colour set therefore doesn't count as given and is passed over when records are merged.
void TblBorders_setColour(TblBorders *b, int side, int32_t isAuto, uint32_t rgb) {
  int k = slotOf(side);
  if (b == nullptr || k < 0) return;
  b->slots[k].colourAuto = isAuto;
  b->slots[k].colour = rgb;
}

// Returns the slot's value whether or not the side was given. A caller that must tell a default
// from a stored value has to test the side's bit in mask.
int32_t TblBorders_getStyle(const TblBorders *b, int side) {
  int k = slotOf(side);
  return b == nullptr || k < 0 ? 25 : b->slots[k].style;
}

int32_t TblBorders_getWidth(const TblBorders *b, int side) {
  int k = slotOf(side);
  return b == nullptr || k < 0 ? 0 : b->slots[k].width;
}

void TblBorders_getColour(const TblBorders *b, int side, int32_t *isAuto, uint32_t *rgb) {
  int k = slotOf(side);
  // On a bad side or a null pointer the outputs are left untouched, so the caller should give them
  // a value before the call.
  if (b == nullptr || k < 0 || isAuto == nullptr || rgb == nullptr) return;
  *isAuto = b->slots[k].colourAuto;
  *rgb = b->slots[k].colour;
}

// Replaces the whole slot at once and marks the side. The argument order differs from the field
// order: the braces put style first and width last.
void TblBorders_setBorders(TblBorders *b, int side, int32_t width, int32_t isAuto, uint32_t rgb, int32_t style) {
  int k = slotOf(side);
  if (b == nullptr || k < 0) return;
  b->slots[k] = {style, isAuto, rgb, width};
  b->mask |= (uint32_t)side;
}

void TblBorders_getBorders(const TblBorders *b, int side, int32_t *width, int32_t *isAuto, uint32_t *rgb,
                           int32_t *style) {
  int k = slotOf(side);
  // All four outputs are required here; if one is null none of them is written.
  if (b == nullptr || k < 0 || width == nullptr || isAuto == nullptr || rgb == nullptr || style == nullptr) return;
  *width = b->slots[k].width;
  *isAuto = b->slots[k].colourAuto;
  *rgb = b->slots[k].colour;
  *style = b->slots[k].style;
}

// The two sides are separate so that a border can move while it is copied, for example from
// InsideH of one record to Top of another. The source's mask is not consulted: copying a side that
// was never given writes the defaults (style 25, width 0) and still marks the target side. Callers
// that merge must test the source bit first, as the loops over kSideOrder do.
void TblBorders_applyTo(const TblBorders *s, int sourceSide, TblBorders *t, int targetSide) {
  int a = slotOf(sourceSide), b = slotOf(targetSide);
  if (s == nullptr || t == nullptr || a < 0 || b < 0) return;
  t->slots[b] = s->slots[a];
  t->mask |= (uint32_t)targetSide;
}

// The sides visited when two records are merged. A side missing from this list would never be
// inherited. The order doesn't affect the result, since each side writes its own slot and bit.
static const int kSideOrder[8] = {TblBorders_Top,     TblBorders_Left,    TblBorders_Bottom, TblBorders_Right,
                                  TblBorders_InsideV, TblBorders_InsideH, TblBorders_Tl2br,  TblBorders_Tr2bl};

/* ---- tables ---- */

void TablePr_initialise(TablePr *t) {
  if (t == nullptr) return;
  // Clears the mask and the style pointer without freeing anything, so a record that already holds
  // a style must go through TablePr_finalise first or its string is lost. The non-zero values
  // below are what the getters report for properties that were not given. The position defaults 5
  // and 3 are the same ones tblpPr uses for absent attributes.
  memset(t, 0, sizeof *t);
  t->shade = 0xFFFFFF;
  t->jc = 4;
  t->tblpXSpec = 5;
  t->horzAnchor = 3;
  t->wType = 4;
  t->cellSpacingType = 4;
  TblBorders_initialise(&t->borders);
}

void TablePr_finalise(TablePr *t) {
  if (t == nullptr) return;
  // The style string is the only memory the record owns. The pointer is nulled at once so that
  // later use of the record can't reach the freed string.
  Pal_Mem_free(t->style);
  t->style = nullptr;
  t->mask = 0;
  TblBorders_finalise(&t->borders);
}

// In the setters below the value and its mask bit change together, since TablePr_applyTo copies
// only what has its bit set. Writing a field directly without the bit would make the value
// invisible to merging. Apart from TablePr_setStyle they don't check t, so they need a non-null,
// initialised record.
void TablePr_setShade(TablePr *t, int32_t isAuto, uint32_t rgb) { t->shadeAuto = isAuto, t->shade = rgb, t->mask |= TablePr_Shade; }
void TablePr_setRowBandSize(TablePr *t, int32_t v) { t->rowBandSize = v, t->mask |= TablePr_RowBand; }
void TablePr_setColBandSize(TablePr *t, int32_t v) { t->colBandSize = v, t->mask |= TablePr_ColBand; }
void TablePr_setJc(TablePr *t, int32_t v) { t->jc = v, t->mask |= TablePr_Jc; }
int TablePr_setStyle(TablePr *t, const char *style) {
  if (t == nullptr || style == nullptr) return Error_MissingArgument;
  // The bit is set only after the string was stored, so a failed call doesn't mark a style as
  // given.
  int err = Wordml_setString(&t->style, style);
  if (err == 0) t->mask |= TablePr_Style;
  return err;
}
void TablePr_setTblLook(TablePr *t, uint32_t v) { t->look = v, t->mask |= TablePr_Look; }
void TablePr_setTblLayout(TablePr *t, int32_t v) { t->layout = v, t->mask |= TablePr_Layout; }
void TablePr_setTblInd(TablePr *t, int32_t v) { t->ind = v, t->mask |= TablePr_Ind; }
void TablePr_setBidiVisual(TablePr *t, int32_t v) { t->bidiVisual = v, t->mask |= TablePr_BidiVisual; }
// Sides here are the numbers 0 left, 1 right, 2 top and 3 bottom, not the TblBorders bits.
// TablePr_getTblCellMar, the cell margin functions and marginValue use the same numbering, so they
// have to change together. Another number is ignored.
void TablePr_setTblCellMar(TablePr *t, int32_t v, int side) {
  switch (side) {
  case 0: t->marLeft = v, t->mask |= TablePr_MarLeft; break;
  case 1: t->marRight = v, t->mask |= TablePr_MarRight; break;
  case 2: t->marTop = v, t->mask |= TablePr_MarTop; break;
  case 3: t->marBottom = v, t->mask |= TablePr_MarBottom; break;
  default: break;
  }
}
// Sets the three horizontal values as one group under one bit. It doesn't touch tblpGiven, which
// tracks the vertical values and the text distances.
void TablePr_setTblpPr(TablePr *t, int32_t xAlign, int32_t x, int32_t anchor) {
  t->tblpXSpec = xAlign, t->tblpX = x, t->horzAnchor = anchor, t->mask |= TablePr_Tblp;
}
// Stores one of the optional position values and notes in tblpGiven that it was present. That lets
// a stored 0 be told from an absent attribute. The argument must be exactly one TablePr_Tblp...
// bit: a combination reaches default and returns before either mask changes.
void TablePr_setTblpValue(TablePr *t, uint32_t given, int32_t v) {
  switch (given) {
  case TablePr_TblpVertAnchor: t->vertAnchor = v; break;
  case TablePr_TblpYSpec: t->tblpYSpec = v; break;
  case TablePr_TblpY: t->tblpY = v; break;
  case TablePr_TblpLeftFromText: t->fromText[0] = v; break;
  case TablePr_TblpRightFromText: t->fromText[1] = v; break;
  case TablePr_TblpTopFromText: t->fromText[2] = v; break;
  case TablePr_TblpBottomFromText: t->fromText[3] = v; break;
  default: return;
  }
  t->tblpGiven |= given;
  t->mask |= TablePr_Tblp;
}
void TablePr_setTblOverlap(TablePr *t, int32_t overlap) { t->overlap = overlap, t->mask |= TablePr_Overlap; }
void TablePr_setTblW(TablePr *t, int32_t v, int32_t type) { t->w = v, t->wType = type, t->mask |= TablePr_W; }
void TablePr_setTblCellSpacing(TablePr *t, int32_t v, int32_t type) {
  t->cellSpacing = v, t->cellSpacingType = type, t->mask |= TablePr_CellSpacing;
}
void TablePr_getShade(const TablePr *t, int32_t *isAuto, uint32_t *rgb) {
  if (isAuto != nullptr) *isAuto = t->shadeAuto;
  if (rgb != nullptr) *rgb = t->shade;
}
int32_t TablePr_getRowBandSize(const TablePr *t) { return t->rowBandSize; }
int32_t TablePr_getColBandSize(const TablePr *t) { return t->colBandSize; }
int32_t TablePr_getJc(const TablePr *t) { return t->jc; }
// The string still belongs to the record and is freed by TablePr_finalise, so it must not be freed
// by the caller or kept beyond the record's life.
const char *TablePr_getStyle(const TablePr *t) { return t->style; }
uint32_t TablePr_getTblLook(const TablePr *t) { return t->look; }
int32_t TablePr_getTblLayout(const TablePr *t) { return t->layout; }
int32_t TablePr_getTblInd(const TablePr *t) { return t->ind; }
int32_t TablePr_getBidiVisual(const TablePr *t) { return t->bidiVisual; }
int32_t TablePr_getTblCellMar(const TablePr *t, int side) {
  // The numbering is that of TablePr_setTblCellMar; an unknown side reads as 0, the same as a
  // margin that was not given.
  return side == 0 ? t->marLeft : side == 1 ? t->marRight : side == 2 ? t->marTop : side == 3 ? t->marBottom : 0;
}
int32_t TablePr_TblpPr_getTblpXSpec(const TablePr *t) { return t->tblpXSpec; }
int32_t TablePr_TblpPr_getTblpX(const TablePr *t) { return t->tblpX; }
int32_t TablePr_TblpPr_getHorzAnchor(const TablePr *t) { return t->horzAnchor; }
void TablePr_getTblW(const TablePr *t, int32_t *v, int32_t *type) {
  if (v != nullptr) *v = t->w;
  if (type != nullptr) *type = t->wType;
}
void TablePr_getTblCellSpacing(const TablePr *t, int32_t *v, int32_t *type) {
  if (v != nullptr) *v = t->cellSpacing;
  if (type != nullptr) *type = t->cellSpacingType;
}

// Lays s over t: what s gives replaces the value in t, and what s leaves out stays. Applying
// records from the most general to the most specific therefore gives the effective properties, the
// last one given winning.
int TablePr_applyTo(const TablePr *s, TablePr *t) {
  if (s == nullptr || t == nullptr) return Error_MissingArgument;
  uint32_t m = s->mask;
  if (m & TablePr_RowBand) TablePr_setRowBandSize(t, s->rowBandSize);
  if (m & TablePr_ColBand) TablePr_setColBandSize(t, s->colBandSize);
  if (m & TablePr_Jc) TablePr_setJc(t, s->jc);
  if (m & TablePr_Shade) TablePr_setShade(t, s->shadeAuto, s->shade);
  if (m & TablePr_Look) TablePr_setTblLook(t, s->look);
  if (m & TablePr_Layout) TablePr_setTblLayout(t, s->layout);
  if (m & TablePr_BidiVisual) TablePr_setBidiVisual(t, s->bidiVisual);
  if ((m & TablePr_Style) && s->style != nullptr) {
    // The one step that can fail. On an error the function stops with the properties above already
    // merged and those below not, so t is then a partial result.
    int err = TablePr_setStyle(t, s->style);
    if (err != 0) return err;
  }
  // Margins merge one by one. If s gives only the left margin, t takes that one, keeps its other
  // three, and gains only the left bit.
  const uint32_t margins = TablePr_MarLeft | TablePr_MarRight | TablePr_MarTop | TablePr_MarBottom;
  if (m & margins) {
    if (m & TablePr_MarLeft) t->marLeft = s->marLeft;
    if (m & TablePr_MarRight) t->marRight = s->marRight;
    if (m & TablePr_MarTop) t->marTop = s->marTop;
    if (m & TablePr_MarBottom) t->marBottom = s->marBottom;
    t->mask |= m & margins;
  }
  if (m & TablePr_Ind) TablePr_setTblInd(t, s->ind);
  // The position is inherited as a unit, not value by value. If t had a tblpY and s has a position
  // without one, t ends up with the tblpY held in s, and tblpGiven no longer reports it as given.
  // Assigning tblpGiven, not ORing it, keeps it in step with the copied values.
  if (m & TablePr_Tblp) {
    TablePr_setTblpPr(t, s->tblpXSpec, s->tblpX, s->horzAnchor);
    t->vertAnchor = s->vertAnchor, t->tblpYSpec = s->tblpYSpec, t->tblpY = s->tblpY;
    for (int i = 0; i < 4; i++) t->fromText[i] = s->fromText[i];
    t->tblpGiven = s->tblpGiven;
  }
  if (m & TablePr_Overlap) TablePr_setTblOverlap(t, s->overlap);
  if (m & TablePr_W) TablePr_setTblW(t, s->w, s->wType);
  if (m & TablePr_CellSpacing) TablePr_setTblCellSpacing(t, s->cellSpacing, s->cellSpacingType);
  // Borders merge by side, but each side as a whole: a top border from s replaces style, colour
  // and width of the top border in t together. The Borders bit is set only if at least one side
  // was copied.
  for (int side : kSideOrder) {
    if (!(s->borders.mask & (uint32_t)side)) continue;
    TblBorders_applyTo(&s->borders, side, &t->borders, side);
    t->mask |= TablePr_Borders;
  }
  return 0;
}

/* ---- rows ---- */

void TableRowPr_initialise(TableRowPr *r) {
  if (r == nullptr) return;
  // The row record holds no pointer that needs freeing, so clearing it is enough and
  // TableRowPr_finalise only drops the mask.
  memset(r, 0, sizeof *r);
  r->jc = 4;
  r->cellSpacingType = 4;
}
void TableRowPr_finalise(TableRowPr *r) {
  if (r != nullptr) r->mask = 0;
}
void TableRowPr_setCnfStyle(TableRowPr *r, uint32_t v) { r->cnfStyle = v, r->mask |= TableRowPr_CnfStyle; }
uint32_t TableRowPr_getCnfStyle(const TableRowPr *r) { return r->cnfStyle; }
void TableRowPr_setJc(TableRowPr *r, int32_t v) { r->jc = v, r->mask |= TableRowPr_Jc; }
int32_t TableRowPr_getJc(const TableRowPr *r) { return r->jc; }
void TableRowPr_setIndent(TableRowPr *r, int32_t v) { r->indent = v, r->mask |= TableRowPr_Indent; }
int32_t TableRowPr_getIndent(const TableRowPr *r) { return r->indent; }
void TableRowPr_setHeight(TableRowPr *r, int32_t v) { r->height = v, r->mask |= TableRowPr_Height; }
// The rule has no mask bit of its own. It travels with the height, so a rule set without
// TableRowPr_setHeight is not carried over by TableRowPr_applyTo.
void TableRowPr_setHeightRule(TableRowPr *r, int32_t rule) { r->heightRule = rule; }
int32_t TableRowPr_getHeight(const TableRowPr *r) { return r->height; }
// The second argument picks the field: 0 for the columns before the row's cells, 1 for those
// after. Other values change nothing, and TableRowPr_getGrid answers 0 for them.
void TableRowPr_setGrid(TableRowPr *r, int after, int32_t count) {
  if (r == nullptr) return;
  if (after == 0) r->gridBefore = count, r->mask |= TableRowPr_GridBefore;
  else if (after == 1) r->gridAfter = count, r->mask |= TableRowPr_GridAfter;
}
int32_t TableRowPr_getGrid(const TableRowPr *r, int after) {
  if (r == nullptr) return 0;
  return after == 0 ? r->gridBefore : after == 1 ? r->gridAfter : 0;
}
void TableRowPr_setTblCellSpacing(TableRowPr *r, int32_t v, int32_t type) {
  r->cellSpacing = v, r->cellSpacingType = type, r->mask |= TableRowPr_CellSpacing;
}
void TableRowPr_getTblCellSpacing(const TableRowPr *r, int32_t *v, int32_t *type) {
  if (v != nullptr) *v = r->cellSpacing;
  if (type != nullptr) *type = r->cellSpacingType;
}

// Merges in the same way as TablePr_applyTo: given values of s win, the rest of t stays. Nothing
// here allocates, so the only error is a null argument, found before t is changed.
int TableRowPr_applyTo(const TableRowPr *s, TableRowPr *t) {
  if (s == nullptr || t == nullptr) return Error_MissingArgument;
  uint32_t m = s->mask;
  if (m & TableRowPr_CnfStyle) TableRowPr_setCnfStyle(t, s->cnfStyle);
  if (m & TableRowPr_Jc) TableRowPr_setJc(t, s->jc);
  // Height and rule are replaced together. If t has height 400 with the exact rule and s has
  // height 300 with no rule, t becomes 300 with TableRowPr_HeightRule_None, not 300 exact.
  if (m & TableRowPr_Height) TableRowPr_setHeight(t, s->height), TableRowPr_setHeightRule(t, s->heightRule);
  // The justification read from the row itself is kept apart from jc, under its own bit, so
  // merging it never alters the value TableRowPr_getJc returns.
  if (m & TableRowPr_KeptJc) t->keptJc = s->keptJc, t->mask |= TableRowPr_KeptJc;
  if (m & TableRowPr_Indent) TableRowPr_setIndent(t, s->indent);
  if (m & TableRowPr_GridBefore) TableRowPr_setGrid(t, 0, s->gridBefore);
  if (m & TableRowPr_GridAfter) TableRowPr_setGrid(t, 1, s->gridAfter);
  if (m & TableRowPr_Hidden) t->hidden = s->hidden, t->mask |= TableRowPr_Hidden;
  if (m & TableRowPr_CellSpacing) TableRowPr_setTblCellSpacing(t, s->cellSpacing, s->cellSpacingType);
  return 0;
}

/* ---- cells ---- */

void TableCellPr_initialise(TableCellPr *c) {
  if (c == nullptr) return;
  // Everything not set below starts at 0, including gridSpan and both merge fields. A grid span of
  // 0 thus means that none was given, and code that counts columns has to allow for it.
  memset(c, 0, sizeof *c);
  c->wType = 4;
  c->fillAuto = 1;
  c->fill = 0xFFFFFF;
  c->colourAuto = 1;
  c->vAlign = 4;
  TblBorders_initialise(&c->borders);
}
void TableCellPr_finalise(TableCellPr *c) {
  if (c == nullptr) return;
  TblBorders_finalise(&c->borders);
  c->mask = 0;
}
void TableCellPr_setCnfStyle(TableCellPr *c, uint32_t v) { c->cnfStyle = v, c->mask |= TableCellPr_CnfStyle; }
uint32_t TableCellPr_getCnfStyle(const TableCellPr *c) { return c->cnfStyle; }
void TableCellPr_setTcW(TableCellPr *c, int32_t v, int32_t type) { c->w = v, c->wType = type, c->mask |= TableCellPr_W; }
void TableCellPr_getTcW(const TableCellPr *c, int32_t *v, int32_t *type) {
  if (v != nullptr) *v = c->w;
  if (type != nullptr) *type = c->wType;
}
void TableCellPr_setTcMar(TableCellPr *c, int32_t v, int side) {
  switch (side) {
  case 0: c->marLeft = v, c->mask |= TableCellPr_MarLeft; break;
  case 1: c->marRight = v, c->mask |= TableCellPr_MarRight; break;
  case 2: c->marTop = v, c->mask |= TableCellPr_MarTop; break;
  case 3: c->marBottom = v, c->mask |= TableCellPr_MarBottom; break;
  default: break;
  }
}
int32_t TableCellPr_getTcMar(const TableCellPr *c, int side) {
  return side == 0 ? c->marLeft : side == 1 ? c->marRight : side == 2 ? c->marTop : side == 3 ? c->marBottom : 0;
}
void TableCellPr_setGridSpan(TableCellPr *c, int32_t v) { c->gridSpan = v, c->mask |= TableCellPr_GridSpan; }
int32_t TableCellPr_getGridSpan(const TableCellPr *c) { return c->gridSpan; }
// The five shading values share one bit, so they are given and inherited together; a fill can't be
// merged without the pattern and colour that came with it.
void TableCellPr_setShades(TableCellPr *c, int32_t fillAuto, uint32_t fill, int32_t colourAuto, uint32_t colour,
                           int32_t pattern) {
  c->fillAuto = fillAuto, c->fill = fill, c->colourAuto = colourAuto, c->colour = colour, c->pattern = pattern;
  c->mask |= TableCellPr_Shd;
}
int TableCellPr_getShades(const TableCellPr *c, int32_t *fillAuto, uint32_t *fill, int32_t *colourAuto,
                          uint32_t *colour, int32_t *pattern) {
  // Each output may be null when the caller doesn't need it. The result is 0 in every case;
  // whether shading was given has to be read from the mask.
  if (fillAuto) *fillAuto = c->fillAuto;
  if (fill) *fill = c->fill;
  if (colourAuto) *colourAuto = c->colourAuto;
  if (colour) *colour = c->colour;
  if (pattern) *pattern = c->pattern;
  return 0;
}

// Merges everything except the borders and their mask bit, so a caller can use it alone when the
// borders need other treatment, such as moving them to different sides. TableCellPr_applyTo builds
// on it.
int TableCellPr_applyNonBorderProp(const TableCellPr *s, TableCellPr *t) {
  if (s == nullptr || t == nullptr) return Error_BadArgument;
  uint32_t m = s->mask;
  if (m & TableCellPr_Shd) TableCellPr_setShades(t, s->fillAuto, s->fill, s->colourAuto, s->colour, s->pattern);
  if (m & TableCellPr_CnfStyle) TableCellPr_setCnfStyle(t, s->cnfStyle);
  if (m & TableCellPr_W) TableCellPr_setTcW(t, s->w, s->wType);
  if (m & TableCellPr_MarLeft) TableCellPr_setTcMar(t, s->marLeft, 0);
  if (m & TableCellPr_MarRight) TableCellPr_setTcMar(t, s->marRight, 1);
  if (m & TableCellPr_MarTop) TableCellPr_setTcMar(t, s->marTop, 2);
  if (m & TableCellPr_MarBottom) TableCellPr_setTcMar(t, s->marBottom, 3);
  if (m & TableCellPr_GridSpan) TableCellPr_setGridSpan(t, s->gridSpan);
  if (m & TableCellPr_HMerge) t->hMerge = s->hMerge, t->mask |= TableCellPr_HMerge;
  if (m & TableCellPr_VMerge) t->vMerge = s->vMerge, t->mask |= TableCellPr_VMerge;
  if (m & TableCellPr_VAlign) t->vAlign = s->vAlign, t->mask |= TableCellPr_VAlign;
  return 0;
}

int TableCellPr_applyTo(const TableCellPr *s, TableCellPr *t) {
  // This call also does the null check for both records, so it must come before s->mask is read.
  int err = TableCellPr_applyNonBorderProp(s, t);
  if (err != 0) return err;
  // The Borders bit is copied on its own account, so t gets it even if s has the bit but no side
  // set. For tables the bit depends on a side having been copied.
  if (s->mask & TableCellPr_Borders) t->mask |= TableCellPr_Borders;
  for (int side : kSideOrder)
    if (s->borders.mask & (uint32_t)side) TblBorders_applyTo(&s->borders, side, &t->borders, side);
  return 0;
}

/* ---- parsers ---- */

struct TablePr_Ml {
  // The base comes first so that a pointer to the parser is also a pointer to its Wordml_Ml.
  // TablePr_Ml_create passes the parser as void ** and the handlers cast p to Wordml_Ml *, so new
  // fields may only be added after it. The same holds for the row and cell parsers.
  Wordml_Ml base;
};
struct TableRowPr_Ml {
  Wordml_Ml base;
};
struct TableCellPr_Ml {
  Wordml_Ml base;
};

namespace {

const char *att(void *p, OoxmlTagId tag, const char **a) { return Wordml_Ml_attribute((Wordml_Ml *)p, tag, a); }
// An absent attribute reads as 0. Handlers that must tell absent from zero test the pointer before
// calling this.
int32_t number(const char *v) { return v != nullptr ? Pal_strtol(v, nullptr, 0) : 0; }

void hexOrAuto(const char *value, int32_t *isAuto, uint32_t *colour) {
  // Both outputs are written in every case: with no value they become "not automatic" and colour
  // 0. A caller that wants to leave the record alone when the attribute is absent has to check for
  // that itself, as tblShd does.
  int a = 0;
  uint32_t c = 0;
  if (value != nullptr) Schema_ParseSt_hexColor(value, &a, &c);
  *isAuto = a;
  *colour = c;
}

int sideOfTag(OoxmlTagId tag) {
  // Turns an element tag into a border side. The 0 for other tags is no side bit, so parseBorder
  // and TablePr_Ml_parseTblBorders can use it to pass over elements that are not borders.
  switch (tag) {
  case W_top: return TblBorders_Top;
  case W_left: return TblBorders_Left;
  case W_bottom: return TblBorders_Bottom;
  case W_right: return TblBorders_Right;
  case W_insideH: return TblBorders_InsideH;
  case W_insideV: return TblBorders_InsideV;
  case W_tl2br: return TblBorders_Tl2br;
  case W_tr2bl: return TblBorders_Tr2bl;
  default: return 0;
  }
}

// Width and colour are stored before the style is required, so a border
// without w:val keeps them (and its side's bit, set by the width).
int parseBorder(Wordml_Ml *p, OoxmlTagId tag, const char **a, TblBorders *b) {
  // An element that is not a border side is skipped without an error. For a top border with
  // w:sz="8" and no w:val, the width 8 is stored, the top bit is set, the style stays as it was,
  // and Wordml_Error_Misplaced is returned.
  int side = sideOfTag(tag);
  if (side == 0) return 0;
  if (const char *sz = att(p, W_sz, a)) TblBorders_setWidth(b, side, number(sz));
  if (const char *colour = att(p, W_color, a)) {
    int32_t isAuto = 0;
    uint32_t rgb = 0;
    hexOrAuto(colour, &isAuto, &rgb);
    TblBorders_setColour(b, side, isAuto, rgb);
  }
  const char *val = att(p, W_val, a);
  if (val == nullptr) return Wordml_Error_Misplaced;
  TblBorders_setStyle(b, side, Schema_ParseSt_borderStyle(val));
  return 0;
}

// A margin is a twips width in inches when its type is absent or dxa;
// any other type, or no width, gives 0.
int marginValue(Wordml_Ml *p, const char **a, int *side, OoxmlTagId tag) {
  *side = tag == W_left ? 0 : tag == W_right ? 1 : tag == W_top ? 2 : tag == W_bottom ? 3 : -1;
  const char *w = att(p, W_w, a), *type = att(p, W_type, a);
  // The side was already worked out above, so it is valid on this early return too. A left margin
  // of type pct therefore gives side 0 and width 0, and the caller records an explicit zero margin
  // that overrides an inherited one.
  if (w == nullptr || (type != nullptr && strcmp(type, "dxa") != 0)) return 0;
  return Schema_ParseSt_signedTwipsMeasure(w);
}

OoxmlTagId tagOf(Wordml_Ml *p, const Wordml_Element *e) { return Wordml_Element_tag(e, p->prefixes, p->names); }

int tblStyle(void *p, const char **a, void *rec) {
  const char *val = att(p, W_val, a);
  if (val == nullptr) return Wordml_Error_Misplaced;
  return TablePr_setStyle((TablePr *)rec, val);
}

int tblW(void *p, const char **a, void *rec) {
  const char *type = att(p, W_type, a);
  int32_t t = type != nullptr ? Schema_ParseSt_tableWidth(type) : 4;
  // One handler serves w:tblW and w:tblCellSpacing, which have the same attributes; the parser's
  // current tag decides which property is stored. The width is kept as the plain number from the
  // file, to be read together with its type, where 4 is also the initial value for "no type".
  if (((Wordml_Ml *)p)->current == W_tblW) TablePr_setTblW((TablePr *)rec, number(att(p, W_w, a)), t);
  else TablePr_setTblCellSpacing((TablePr *)rec, number(att(p, W_w, a)), t);
  return 0;
}

int tblInd(void *p, const char **a, void *rec) {
  const char *w = att(p, W_w, a), *type = att(p, W_type, a);
  // Without a width nothing is recorded and an inherited indent stays. With a width in a type
  // other than dxa, an indent of 0 is recorded, which does override the inherited one. Only the
  // dxa value is converted and clamped.
  if (w == nullptr) return 0;
  TablePr_setTblInd((TablePr *)rec,
                    type == nullptr || strcmp(type, "dxa") == 0 ? Wordml_clampLength(Schema_ParseSt_signedTwipsMeasure(w)) : 0);
  return 0;
}

int tblJc(void *p, const char **a, void *rec) {
  const char *val = att(p, W_val, a);
  if (val == nullptr) return Wordml_Error_Misplaced;
  TablePr_setJc((TablePr *)rec, Schema_ParseSt_jc(val));
  return 0;
}

int tblShd(void *p, const char **a, void *rec) {
  const char *fill = att(p, W_fill, a);
  // With no w:fill the record keeps its shade and the bit stays clear, so shading from a style
  // still shows through.
  if (fill == nullptr) return 0;
  int32_t isAuto = 0;
  uint32_t rgb = 0;
  hexOrAuto(fill, &isAuto, &rgb);
  TablePr_setShade((TablePr *)rec, isAuto, rgb);
  return 0;
}

int tblLayout(void *p, const char **a, void *rec) {
  const char *type = att(p, W_type, a);
  // Only the exact word "fixed" gives 1; any other type gives 0 but still counts as given. With no
  // type the property stays unset.
  if (type != nullptr) TablePr_setTblLayout((TablePr *)rec, strcmp(type, "fixed") == 0 ? 1 : 0);
  return 0;
}

int tblLook(void *p, const char **a, void *rec) {
  const char *val = att(p, W_val, a);
  if (val == nullptr) return Wordml_Error_Misplaced;
  TablePr_setTblLook((TablePr *)rec, Schema_ParseSt_shortHexNumber(val));
  return 0;
}

int bidiVisual(void *p, const char **a, void *rec) {
  if (Schema_ParseSt_onOff(att(p, W_val, a))) TablePr_setBidiVisual((TablePr *)rec, 1);
  return 0;
}

int bandSize(void *p, const char **a, void *rec) {
  const char *val = att(p, W_val, a);
  if (val == nullptr) return Wordml_Error_Misplaced;
  // Shared by the row and column band elements, told apart by the current tag in the same way as
  // in tblW.
  if (((Wordml_Ml *)p)->current == W_tblStyleRowBandSize) TablePr_setRowBandSize((TablePr *)rec, number(val));
  else TablePr_setColBandSize((TablePr *)rec, number(val));
  return 0;
}

int tblpPr(void *p, const char **a, void *rec) {
  TablePr *t = (TablePr *)rec;
  const char *anchor = att(p, W_horzAnchor, a), *spec = att(p, W_tblpXSpec, a), *x = att(p, W_tblpX, a);
  // The three horizontal values are always stored, absent ones as 5, 0 and 3, the defaults of
  // TablePr_initialise. An empty w:tblpPr thus still sets the Tblp bit and marks the table as
  // positioned.
  TablePr_setTblpPr(t, spec != nullptr ? Schema_ParseSt_xAlign(spec) : 5,
                    x != nullptr ? Schema_ParseSt_signedTwipsMeasure(x) : 0,
                    anchor != nullptr ? Schema_ParseSt_hAnchor(anchor) : 3);
  // The vertical place and the distances are kept for saving. A value
  // outside its type is dropped, as the horizontal ones are.
  const char *vAnchor = att(p, W_vertAnchor, a), *ySpec = att(p, W_tblpYSpec, a), *y = att(p, W_tblpY, a);
  // The horizontal anchor parser is reused for the vertical anchor, with 3 as its "no match"
  // result; 6 plays that part for the vertical alignment. Testing for them keeps the given bit
  // clear, so an unknown word is treated like an absent attribute.
  if (vAnchor != nullptr && Schema_ParseSt_hAnchor(vAnchor) != 3)
    TablePr_setTblpValue(t, TablePr_TblpVertAnchor, Schema_ParseSt_hAnchor(vAnchor));
  if (ySpec != nullptr && Schema_ParseSt_yAlign(ySpec) != 6)
    TablePr_setTblpValue(t, TablePr_TblpYSpec, Schema_ParseSt_yAlign(ySpec));
  // Tested by pointer and not by value: w:tblpY="0" is recorded as given with value 0, while a
  // missing attribute leaves the bit clear.
  if (y != nullptr) TablePr_setTblpValue(t, TablePr_TblpY, Schema_ParseSt_signedTwipsMeasure(y));
  // Pairs each distance attribute with its bit; TablePr_setTblpValue turns the bit into an index
  // of fromText. The distances are stored as the plain numbers from the file, whereas tblpX and
  // tblpY go through the twips conversion, so the two must not be mixed in arithmetic.
  static const struct {
    OoxmlTagId tag;
    uint32_t given;
  } distances[] = {{W_leftFromText, TablePr_TblpLeftFromText},
                   {W_rightFromText, TablePr_TblpRightFromText},
                   {W_topFromText, TablePr_TblpTopFromText},
                   {W_bottomFromText, TablePr_TblpBottomFromText}};
  for (const auto &d : distances)
    if (const char *v = att(p, d.tag, a)) TablePr_setTblpValue(t, d.given, number(v));
  return 0;
}

int tblOverlap(void *p, const char **a, void *rec) {
  const char *val = att(p, W_val, a);
  // Both accepted words set the bit, with 1 for "overlap" and 0 for "never". Any other word is
  // dropped, leaving the property as if it had not been written.
  if (val != nullptr && (strcmp(val, "never") == 0 || strcmp(val, "overlap") == 0))
    TablePr_setTblOverlap((TablePr *)rec, strcmp(val, "overlap") == 0);
  return 0;
}

// The handlers cast the record to TablePr without a check, so this table may only be used with
// such records; rows and cells have tables of their own. Borders and cell margins are not listed
// because they have separate entry points, TablePr_Ml_parseTblBorders and
// TablePr_Ml_parseTblCellMar.
Wordml_HandlerEntry kTableTable[] = {
    {W_tblStyle, tblStyle},  {W_tblW, tblW},           {W_tblCellSpacing, tblW},
    {W_tblInd, tblInd},      {W_jc, tblJc},            {W_shd, tblShd},
    {W_tblLayout, tblLayout}, {W_tblLook, tblLook},    {W_bidiVisual, bidiVisual},
    {W_tblStyleRowBandSize, bandSize}, {W_tblStyleColBandSize, bandSize}, {W_tblpPr, tblpPr},
    {W_tblOverlap, tblOverlap},
};

int trHeight(void *p, const char **a, void *rec) {
  // Without w:val the element has no effect, even if it has a rule. With it, height and rule are
  // both written, so an absent or unknown w:hRule resets the rule to None and leaves none from an
  // earlier element.
  if (const char *val = att(p, W_val, a)) {
    TableRowPr_setHeight((TableRowPr *)rec, number(val));
    const char *rule = att(p, W_hRule, a);
    TableRowPr_setHeightRule((TableRowPr *)rec, rule == nullptr               ? TableRowPr_HeightRule_None
                                                : strcmp(rule, "exact") == 0  ? TableRowPr_HeightRule_Exact
                                                : strcmp(rule, "auto") == 0   ? TableRowPr_HeightRule_Auto
                                                : strcmp(rule, "atLeast") == 0 ? TableRowPr_HeightRule_AtLeast
                                                                               : TableRowPr_HeightRule_None);
  }
  return 0;
}

int trCellSpacing(void *p, const char **a, void *rec) {
  const char *type = att(p, W_type, a);
  TableRowPr_setTblCellSpacing((TableRowPr *)rec, number(att(p, W_w, a)), type != nullptr ? Schema_ParseSt_tableWidth(type) : 4);
  return 0;
}

int trHidden(void *p, const char **a, void *rec) {
  TableRowPr *r = (TableRowPr *)rec;
  // The bit is set for off as well as on, so a row can override a hidden setting that comes from a
  // record applied before it.
  r->hidden = Schema_ParseSt_onOff(att(p, W_val, a));
  r->mask |= TableRowPr_Hidden;
  return 0;
}

int trGrid(void *p, const char **a, void *rec) {
  const char *val = att(p, W_val, a);
  if (val == nullptr) return Wordml_Error_Misplaced;
  // Used for w:gridBefore and w:gridAfter; the current tag becomes the 0 or 1 that
  // TableRowPr_setGrid expects.
  TableRowPr_setGrid((TableRowPr *)rec, ((Wordml_Ml *)p)->current == W_gridAfter ? 1 : 0, number(val));
  return 0;
}

int trCnfStyle(void *p, const char **a, void *rec) {
  const char *val = att(p, W_val, a);
  if (val == nullptr) return Wordml_Error_Misplaced;
  TableRowPr_setCnfStyle((TableRowPr *)rec, Schema_ParseSt_cnfStyle(val));
  return 0;
}

int trJc(void *p, const char **a, void *rec) {
  const char *val = att(p, W_val, a);
  // A missing value is ignored here, while tblJc reports it as an error. The result goes to keptJc
  // and not to jc, so code that reads TableRowPr_getJc doesn't see what the row element said.
  if (val == nullptr) return 0;
  TableRowPr *r = (TableRowPr *)rec;
  r->keptJc = Schema_ParseSt_jc(val);
  r->mask |= TableRowPr_KeptJc;
  return 0;
}

Wordml_HandlerEntry kRowTable[] = {
    {W_trHeight, trHeight},   {W_tblCellSpacing, trCellSpacing}, {W_hidden, trHidden},
    {W_gridBefore, trGrid},   {W_gridAfter, trGrid},             {W_cnfStyle, trCnfStyle},
    {W_jc, trJc},
};

int tcW(void *p, const char **a, void *rec) {
  const char *type = att(p, W_type, a);
  // A cell width without a type gets type 1, unlike the 4 used for table widths and cell spacing.
  // A cell with no w:tcW at all keeps type 4 and a clear bit, so the two cases can be told apart.
  TableCellPr_setTcW((TableCellPr *)rec, number(att(p, W_w, a)), type != nullptr ? Schema_ParseSt_tableWidth(type) : 1);
  return 0;
}

int tcGridSpan(void *p, const char **a, void *rec) {
  const char *val = att(p, W_val, a);
  if (val == nullptr) return Wordml_Error_Misplaced;
  TableCellPr_setGridSpan((TableCellPr *)rec, number(val));
  return 0;
}

int tcMerge(void *p, const char **a, void *rec) {
  TableCellPr *c = (TableCellPr *)rec;
  const char *val = att(p, W_val, a);
  // Handles vertical and horizontal merging with the same code, choosing field and bit by the
  // current tag.
  bool vertical = ((Wordml_Ml *)p)->current == W_vMerge;
  int32_t *field = vertical ? &c->vMerge : &c->hMerge;
  // An element without w:val leaves the field as it was, 0 in a fresh record, but its bit is still
  // set below. The mask is therefore what shows that the cell takes part in a merge; the field
  // alone can't tell this case from a cell without the element.
  if (val != nullptr) *field = Schema_ParseSt_merge(val);
  c->mask |= vertical ? TableCellPr_VMerge : TableCellPr_HMerge;
  return 0;
}

int tcVAlign(void *p, const char **a, void *rec) {
  TableCellPr *c = (TableCellPr *)rec;
  const char *val = att(p, W_val, a);
  if (val == nullptr) return Wordml_Error_Misplaced;
  c->vAlign = Schema_ParseSt_verticalJc(val);
  c->mask |= TableCellPr_VAlign;
  return 0;
}

int tcShd(void *p, const char **a, void *rec) {
  // The pattern in w:val is required, and it is checked before anything is stored, so a shading
  // element without it leaves the record unchanged.
  const char *val = att(p, W_val, a);
  if (val == nullptr) return Wordml_Error_Misplaced;
  int32_t fillAuto = 0, colourAuto = 0;
  uint32_t fill = 0, colour = 0;
  hexOrAuto(att(p, W_color, a), &colourAuto, &colour);
  hexOrAuto(att(p, W_fill, a), &fillAuto, &fill);
  TableCellPr_setShades((TableCellPr *)rec, fillAuto, fill, colourAuto, colour, Schema_ParseSt_shadingPattern(val));
  return 0;
}

int tcCnfStyle(void *p, const char **a, void *rec) {
  const char *val = att(p, W_val, a);
  if (val == nullptr) return Wordml_Error_Misplaced;
  TableCellPr_setCnfStyle((TableCellPr *)rec, Schema_ParseSt_cnfStyle(val));
  return 0;
}

Wordml_HandlerEntry kCellTable[] = {
    {W_tcW, tcW},         {W_gridSpan, tcGridSpan}, {W_vMerge, tcMerge}, {W_hMerge, tcMerge},
    {W_vAlign, tcVAlign}, {W_shd, tcShd},           {W_cnfStyle, tcCnfStyle},
};

bool badArguments(const void *parser, const Wordml_Element *e, const void *record) {
  // Shared guard of the border and margin entry points, which read the element themselves and
  // don't pass through Wordml_Ml_parse. The name is checked too, since the tag is looked up from
  // it.
  return parser == nullptr || e == nullptr || e->name == nullptr || record == nullptr;
}

const char **attributesOf(const Wordml_Element *e) {
  // Stands in for a missing attribute list with one that holds only the terminating null, so
  // lookups find nothing and need no null test of their own. The cast drops const from a shared
  // static array, so the list must only be read.
  static const char *const none[] = {nullptr};
  return e->attributes != nullptr ? e->attributes : (const char **)none;
}

} // namespace

int TablePr_Ml_create(Wordml_Context *context, char **ns, TablePr_Ml **parser) {
  // The entry count comes from the array itself, so adding a handler to the table needs no change
  // here. The size passed is that of the whole parser type, not of its base, and has to stay so if
  // fields are added after the base.
  return Wordml_Ml_create(context, ns, kTableTable, sizeof kTableTable / sizeof kTableTable[0], sizeof(TablePr_Ml),
                          (void **)parser);
}
int TablePr_Ml_parseElement(TablePr_Ml *parser, const Wordml_Element *e, TablePr *record) {
  // A null parser is passed on as a null base, so no member address is taken from a null pointer.
  return Wordml_Ml_parse(parser != nullptr ? &parser->base : nullptr, e, record);
}
int TablePr_Ml_parseTblBorders(TablePr_Ml *parser, const Wordml_Element *e, TablePr *record) {
  if (badArguments(parser, e, record)) return Error_MissingArgument;
  OoxmlTagId tag = tagOf(&parser->base, e);
  // The bit is set before the border is parsed because parseBorder may store a width and then
  // return an error for a missing w:val; the stored side would otherwise lie in a record that
  // doesn't claim to have borders. Elements that are not sides leave the bit alone.
  if (sideOfTag(tag) != 0) record->mask |= TablePr_Borders;
  return parseBorder(&parser->base, tag, attributesOf(e), &record->borders);
}
int TablePr_Ml_parseTblCellMar(TablePr_Ml *parser, const Wordml_Element *e, TablePr *record) {
  if (badArguments(parser, e, record)) return Error_MissingArgument;
  int side = -1;
  int32_t v = marginValue(&parser->base, attributesOf(e), &side, tagOf(&parser->base, e));
  // A tag that is none of the four sides leaves side at -1 and is ignored without an error. For
  // the others the margin is recorded even when it came out as 0.
  if (side >= 0) TablePr_setTblCellMar(record, v, side);
  return 0;
}
void TablePr_Ml_destroy(TablePr_Ml *parser) { Pal_Mem_free(parser); }

int TableRowPr_Ml_create(Wordml_Context *context, char **ns, TableRowPr_Ml **parser) {
  return Wordml_Ml_create(context, ns, kRowTable, sizeof kRowTable / sizeof kRowTable[0], sizeof(TableRowPr_Ml),
                          (void **)parser);
}
int TableRowPr_Ml_parseElement(TableRowPr_Ml *parser, const Wordml_Element *e, TableRowPr *record) {
  return Wordml_Ml_parse(parser != nullptr ? &parser->base : nullptr, e, record);
}
void TableRowPr_Ml_destroy(TableRowPr_Ml *parser) { Pal_Mem_free(parser); }

int TableCellPr_Ml_create(Wordml_Context *context, char **ns, TableCellPr_Ml **parser) {
  return Wordml_Ml_create(context, ns, kCellTable, sizeof kCellTable / sizeof kCellTable[0], sizeof(TableCellPr_Ml),
                          (void **)parser);
}
int TableCellPr_Ml_parseElement(TableCellPr_Ml *parser, const Wordml_Element *e, TableCellPr *record) {
  return Wordml_Ml_parse(parser != nullptr ? &parser->base : nullptr, e, record);
}
int TableCellPr_Ml_parseTcBorders(TableCellPr_Ml *parser, const Wordml_Element *e, TableCellPr *record) {
  if (badArguments(parser, e, record)) return Error_MissingArgument;
  // Here the bit is set for any child element, a border side or not, so it says that a borders
  // element with content was met. Which sides are really given is told by borders.mask.
  record->mask |= TableCellPr_Borders;
  return parseBorder(&parser->base, tagOf(&parser->base, e), attributesOf(e), &record->borders);
}
int TableCellPr_Ml_parseTcMar(TableCellPr_Ml *parser, const Wordml_Element *e, TableCellPr *record) {
  if (badArguments(parser, e, record)) return Error_MissingArgument;
  int side = -1;
  int32_t v = marginValue(&parser->base, attributesOf(e), &side, tagOf(&parser->base, e));
  // The side numbers from marginValue fit TableCellPr_setTcMar directly, as both use 0 left, 1
  // right, 2 top, 3 bottom.
  if (side >= 0) TableCellPr_setTcMar(record, v, side);
  return 0;
}
void TableCellPr_Ml_destroy(TableCellPr_Ml *parser) { Pal_Mem_free(parser); }
