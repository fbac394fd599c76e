// Table, row and cell property records (w:tblPr and w:tblPrEx, w:trPr,
// w:tcPr) with the eight-sided border set they embed: layered records with
// accessors, merges and the parsers of their children.
#pragma once

#include <stdint.h>

#include "libraries/ooxml/wordml/wordml_shared.h"

// Sides, also their set-mask bits.
enum {
  // The bit order is not the slot order. InsideH is 32 (bit 5) and InsideV 64 (bit 6), yet inside
  // vertical comes first in TblBorders.slots, at 4, with inside horizontal at 5. A side therefore
  // has to be mapped to its slot by name, not by counting bits.
  TblBorders_Top = 2, TblBorders_Bottom = 4, TblBorders_Left = 8, TblBorders_Right = 16,
  TblBorders_InsideH = 32, TblBorders_InsideV = 64, TblBorders_Tl2br = 128, TblBorders_Tr2bl = 256
};

// Holds no set or unset mark of its own; that is kept per side in the mask of the enclosing
// TblBorders. Zero-filled memory is not an absent border, because none is style 25.
typedef struct TblBorder {
  int32_t style; // ST_Border, 25 none
  int32_t colourAuto;
  uint32_t colour;
  // An eighth of a point is the unit of w:sz, so 4 is a half-point line and 8 a one-point line.
  int32_t width; // eighths of a point
} TblBorder;

// Has no pointers, so a plain structure copy duplicates it fully. The mask has one bit for a side,
// not one for each of its style, width and colour, so it cannot tell which of the three was given.
typedef struct TblBorders {
  TblBorder slots[8]; // top, bottom, left, right, inside vertical, inside horizontal, tl2br, tr2bl
  uint32_t mask;
} TblBorders;

void TblBorders_initialise(TblBorders *borders);
void TblBorders_finalise(TblBorders *borders);
void TblBorders_setStyle(TblBorders *borders, int side, int32_t style);
void TblBorders_setWidth(TblBorders *borders, int side, int32_t width);
void TblBorders_setColour(TblBorders *borders, int side, int32_t isAuto, uint32_t rgb);
int32_t TblBorders_getStyle(const TblBorders *borders, int side);
int32_t TblBorders_getWidth(const TblBorders *borders, int side);
void TblBorders_getColour(const TblBorders *borders, int side, int32_t *isAuto, uint32_t *rgb);
// The argument order differs from the field order of TblBorder: width comes first and style last.
// Both are int32_t, so swapping them compiles without a warning.
void TblBorders_setBorders(TblBorders *borders, int side, int32_t width, int32_t isAuto, uint32_t rgb, int32_t style);
void TblBorders_getBorders(const TblBorders *borders, int side, int32_t *width, int32_t *isAuto, uint32_t *rgb,
                           int32_t *style);
// Source and target sides are separate arguments, so a border can land on a different side, for
// instance an inside horizontal one on a cell's top.
void TblBorders_applyTo(const TblBorders *source, int sourceSide, TblBorders *target, int targetSide);

enum {
  // TablePr_Borders covers the whole border set, while borders.mask tells the sides apart. The
  // margin bits run top, left, bottom, right, unlike the side numbers of TablePr_setTblCellMar:
  // side 0 (left) is bit 7, not bit 6, so a shift by side number would mark the wrong margin.
  TablePr_BidiVisual = 1u << 2, TablePr_Jc = 1u << 3, TablePr_Shade = 1u << 4, TablePr_Borders = 1u << 5,
  TablePr_MarTop = 1u << 6, TablePr_MarLeft = 1u << 7, TablePr_MarBottom = 1u << 8, TablePr_MarRight = 1u << 9,
  TablePr_CellSpacing = 1u << 10, TablePr_Ind = 1u << 11, TablePr_Layout = 1u << 12, TablePr_Look = 1u << 13,
  TablePr_Overlap = 1u << 14, TablePr_Tblp = 1u << 15, TablePr_Style = 1u << 16, TablePr_ColBand = 1u << 17, TablePr_RowBand = 1u << 18,
  TablePr_W = 1u << 19
};

// The style string is the only pointer in the record. A plain structure copy would leave two
// records sharing it, so copies need more care here than with rows or cells, which hold no
// pointers. Several fields also use a non-zero value for none, so zeroed memory does not stand for
// an empty record.
typedef struct TablePr {
  int32_t rowBandSize;
  int32_t colBandSize;
  int32_t shadeAuto;
  uint32_t shade;
  int32_t jc; // 4 none
  char *style;
  uint32_t look;
  // In 16.16 fixed point 65536 is one inch; an indent of 720 twips, half an inch, is 32768.
  int32_t ind; // 16.16 inches
  int32_t layout;
  int32_t bidiVisual;
  int32_t marLeft, marRight, marTop, marBottom; // 16.16 inches
  TblBorders borders;
  int32_t tblpXSpec;  // ST_XAlign, 5 none
  int32_t tblpX;      // 16.16 inches
  int32_t horzAnchor; // ST_HAnchor, 3 none
  // The rest of w:tblpPr, each written only when given (bits of tblpGiven):
  // the vertical anchor (ST_VAnchor, named as ST_HAnchor), the vertical
  // alignment (ST_YAlign), the vertical offset (16.16 inches) and the four
  // distances from the text around (twips: left, right, top, bottom).
  int32_t vertAnchor;
  int32_t tblpYSpec;
  int32_t tblpY;
  // The order matches the bits of tblpGiven: entry i belongs to 8 << i. The top distance is entry
  // 2, and 8 << 2 is 32, TablePr_TblpTopFromText. Reordering either one breaks the pairing.
  int32_t fromText[4];
  // A bit space apart from mask: 4 means TablePr_TblpY here but TablePr_BidiVisual there.
  uint32_t tblpGiven;
  int32_t overlap; // w:tblOverlap: 0 never, 1 overlap
  // The number has no meaning without its type, which in w:tblW decides the unit; read and write
  // the two together.
  int32_t w, wType;
  int32_t cellSpacing, cellSpacingType;
  uint32_t mask;
} TablePr;

void TablePr_initialise(TablePr *tblPr);
void TablePr_finalise(TablePr *tblPr);
void TablePr_setShade(TablePr *tblPr, int32_t isAuto, uint32_t rgb);
void TablePr_setRowBandSize(TablePr *tblPr, int32_t value);
void TablePr_setColBandSize(TablePr *tblPr, int32_t value);
void TablePr_setJc(TablePr *tblPr, int32_t value);
// The only TablePr setter with a result, so callers should look at it where the others can be
// called blindly.
int TablePr_setStyle(TablePr *tblPr, const char *style);
void TablePr_setTblLook(TablePr *tblPr, uint32_t value);
void TablePr_setTblLayout(TablePr *tblPr, int32_t value);
void TablePr_setTblInd(TablePr *tblPr, int32_t value);
void TablePr_setBidiVisual(TablePr *tblPr, int32_t value);
void TablePr_setTblCellMar(TablePr *tblPr, int32_t value, int side); // 0 left, 1 right, 2 top, 3 bottom
// Covers the three horizontal values, which share the single TablePr_Tblp bit. The other seven go
// through TablePr_setTblpValue and have a bit each in tblpGiven.
void TablePr_setTblpPr(TablePr *tblPr, int32_t xAlign, int32_t x, int32_t anchor);
enum {
  TablePr_TblpVertAnchor = 1, TablePr_TblpYSpec = 2, TablePr_TblpY = 4, TablePr_TblpLeftFromText = 8,
  TablePr_TblpRightFromText = 16, TablePr_TblpTopFromText = 32, TablePr_TblpBottomFromText = 64
};
// Sets one of the other w:tblpPr values (given, one bit of the enumeration
// above: the vertical anchor, alignment or offset, or a distance).
void TablePr_setTblpValue(TablePr *tblPr, uint32_t given, int32_t value);
void TablePr_setTblOverlap(TablePr *tblPr, int32_t overlap);
void TablePr_setTblW(TablePr *tblPr, int32_t value, int32_t type);
void TablePr_setTblCellSpacing(TablePr *tblPr, int32_t value, int32_t type);
void TablePr_getShade(const TablePr *tblPr, int32_t *isAuto, uint32_t *rgb);
int32_t TablePr_getRowBandSize(const TablePr *tblPr);
int32_t TablePr_getColBandSize(const TablePr *tblPr);
int32_t TablePr_getJc(const TablePr *tblPr);
const char *TablePr_getStyle(const TablePr *tblPr);
uint32_t TablePr_getTblLook(const TablePr *tblPr);
int32_t TablePr_getTblLayout(const TablePr *tblPr);
int32_t TablePr_getTblInd(const TablePr *tblPr);
int32_t TablePr_getBidiVisual(const TablePr *tblPr);
int32_t TablePr_getTblCellMar(const TablePr *tblPr, int side);
int32_t TablePr_TblpPr_getTblpXSpec(const TablePr *tblPr);
int32_t TablePr_TblpPr_getTblpX(const TablePr *tblPr);
int32_t TablePr_TblpPr_getHorzAnchor(const TablePr *tblPr);
void TablePr_getTblW(const TablePr *tblPr, int32_t *value, int32_t *type);
void TablePr_getTblCellSpacing(const TablePr *tblPr, int32_t *value, int32_t *type);
int TablePr_applyTo(const TablePr *source, TablePr *target);

enum {
  // Each record numbers its bits on its own: cell spacing is bit 9 here but bit 10 in a table. A
  // mask must be tested only with the names of its own record.
  TableRowPr_CnfStyle = 1u << 2, TableRowPr_Jc = 1u << 3, TableRowPr_Indent = 1u << 4, TableRowPr_Height = 1u << 5,
  TableRowPr_GridBefore = 1u << 6, TableRowPr_GridAfter = 1u << 7, TableRowPr_Hidden = 1u << 8,
  TableRowPr_CellSpacing = 1u << 9,
  // The row's own w:jc, kept for saving only (rows are laid out by the
  // table's alignment).
  TableRowPr_KeptJc = 1u << 10
};

// The rule of a row's height (w:trHeight w:hRule): unsaid (at least, as
// when the attribute is absent), at least, exact, auto.
enum { TableRowPr_HeightRule_None = 0, TableRowPr_HeightRule_AtLeast = 1, TableRowPr_HeightRule_Exact = 2,
       TableRowPr_HeightRule_Auto = 3 };

typedef struct TableRowPr {
  uint32_t cnfStyle;
  int32_t jc;
  int32_t indent; // 16.16 inches
  // Twips, unlike the indent above: one inch is 1440 here and 65536 there.
  int32_t height; // twips
  // Has no mask bit of its own; the value 0 already says that no rule was given.
  int32_t heightRule; // TableRowPr_HeightRule_*
  int32_t keptJc;     // ST_Jc, with TableRowPr_KeptJc
  // Grid columns left empty before the first cell and after the last. In a five-column grid, one
  // before, cells spanning two and one, and one after add up to 1 + 2 + 1 + 1 = 5.
  int32_t gridBefore;
  int32_t gridAfter;
  int32_t hidden;
  int32_t cellSpacing, cellSpacingType;
  uint32_t mask;
} TableRowPr;

void TableRowPr_initialise(TableRowPr *trPr);
void TableRowPr_finalise(TableRowPr *trPr);
void TableRowPr_setCnfStyle(TableRowPr *trPr, uint32_t value);
uint32_t TableRowPr_getCnfStyle(const TableRowPr *trPr);
void TableRowPr_setJc(TableRowPr *trPr, int32_t value);
int32_t TableRowPr_getJc(const TableRowPr *trPr);
void TableRowPr_setIndent(TableRowPr *trPr, int32_t value);
int32_t TableRowPr_getIndent(const TableRowPr *trPr);
void TableRowPr_setHeight(TableRowPr *trPr, int32_t value);
void TableRowPr_setHeightRule(TableRowPr *trPr, int32_t rule);
int32_t TableRowPr_getHeight(const TableRowPr *trPr);
void TableRowPr_setGrid(TableRowPr *trPr, int after, int32_t count);
int32_t TableRowPr_getGrid(const TableRowPr *trPr, int after);
void TableRowPr_setTblCellSpacing(TableRowPr *trPr, int32_t value, int32_t type);
void TableRowPr_getTblCellSpacing(const TableRowPr *trPr, int32_t *value, int32_t *type);
int TableRowPr_applyTo(const TableRowPr *source, TableRowPr *target);

enum {
  TableCellPr_CnfStyle = 1u << 2, TableCellPr_Shd = 1u << 3, TableCellPr_W = 1u << 4, TableCellPr_Borders = 1u << 5,
  TableCellPr_MarTop = 1u << 6, TableCellPr_MarLeft = 1u << 7, TableCellPr_MarBottom = 1u << 8,
  TableCellPr_MarRight = 1u << 9, TableCellPr_HMerge = 1u << 10, TableCellPr_VMerge = 1u << 11,
  TableCellPr_GridSpan = 1u << 12, TableCellPr_VAlign = 1u << 13
};

typedef struct TableCellPr {
  uint32_t cnfStyle;
  int32_t w, wType;
  int32_t marLeft, marRight, marTop, marBottom;
  int32_t gridSpan;
  // Fill is the background and colour the foreground of the pattern, each with its own automatic
  // flag. All five values share the TableCellPr_Shd bit and are set in one call, unlike the single
  // shade of a table.
  int32_t fillAuto;
  uint32_t fill;
  int32_t colourAuto;
  uint32_t colour;
  int32_t pattern;
  TblBorders borders;
  // No accessors are declared for the two merges and vAlign, so code that writes these fields
  // directly must keep mask in step.
  int32_t hMerge;
  int32_t vMerge;
  int32_t vAlign; // 4 none
  uint32_t mask;
} TableCellPr;

void TableCellPr_initialise(TableCellPr *tcPr);
void TableCellPr_finalise(TableCellPr *tcPr);
void TableCellPr_setCnfStyle(TableCellPr *tcPr, uint32_t value);
uint32_t TableCellPr_getCnfStyle(const TableCellPr *tcPr);
void TableCellPr_setTcW(TableCellPr *tcPr, int32_t value, int32_t type);
void TableCellPr_getTcW(const TableCellPr *tcPr, int32_t *value, int32_t *type);
void TableCellPr_setTcMar(TableCellPr *tcPr, int32_t value, int side);
int32_t TableCellPr_getTcMar(const TableCellPr *tcPr, int side);
void TableCellPr_setGridSpan(TableCellPr *tcPr, int32_t value);
int32_t TableCellPr_getGridSpan(const TableCellPr *tcPr);
void TableCellPr_setShades(TableCellPr *tcPr, int32_t fillAuto, uint32_t fill, int32_t colourAuto, uint32_t colour,
                           int32_t pattern);
int TableCellPr_getShades(const TableCellPr *tcPr, int32_t *fillAuto, uint32_t *fill, int32_t *colourAuto,
                          uint32_t *colour, int32_t *pattern);
int TableCellPr_applyNonBorderProp(const TableCellPr *source, TableCellPr *target);
int TableCellPr_applyTo(const TableCellPr *source, TableCellPr *target);

// The parsers are opaque: they are obtained from create and given back to the matching destroy.
// The record is passed with each parse call, not at creation, so a parser is not tied to one
// record.
typedef struct TablePr_Ml TablePr_Ml;
typedef struct TableRowPr_Ml TableRowPr_Ml;
typedef struct TableCellPr_Ml TableCellPr_Ml;
int TablePr_Ml_create(Wordml_Context *context, char **namespaceState, TablePr_Ml **parser);
int TablePr_Ml_parseElement(TablePr_Ml *parser, const Wordml_Element *element, TablePr *record);
// Borders and cell margins have children of the same names, such as w:top, so an element's name
// alone cannot tell which is meant. The caller chooses the function by the parent element.
int TablePr_Ml_parseTblBorders(TablePr_Ml *parser, const Wordml_Element *element, TablePr *record);
int TablePr_Ml_parseTblCellMar(TablePr_Ml *parser, const Wordml_Element *element, TablePr *record);
void TablePr_Ml_destroy(TablePr_Ml *parser);
int TableRowPr_Ml_create(Wordml_Context *context, char **namespaceState, TableRowPr_Ml **parser);
int TableRowPr_Ml_parseElement(TableRowPr_Ml *parser, const Wordml_Element *element, TableRowPr *record);
void TableRowPr_Ml_destroy(TableRowPr_Ml *parser);
int TableCellPr_Ml_create(Wordml_Context *context, char **namespaceState, TableCellPr_Ml **parser);
int TableCellPr_Ml_parseElement(TableCellPr_Ml *parser, const Wordml_Element *element, TableCellPr *record);
// The same split as for tables: w:tcBorders and w:tcMar both hold a w:top, so the parent decides
// which function is called.
int TableCellPr_Ml_parseTcBorders(TableCellPr_Ml *parser, const Wordml_Element *element, TableCellPr *record);
int TableCellPr_Ml_parseTcMar(TableCellPr_Ml *parser, const Wordml_Element *element, TableCellPr *record);
void TableCellPr_Ml_destroy(TableCellPr_Ml *parser);
