// The table writers: w:tblPr with w:tblGrid, w:tr with w:trPr and w:tc with
// w:tcPr, from the records the reader keeps on the table's groups. Lengths
// held as 16.16 inches (indent, offsets, margins, grid) are written in
// twips; widths and spacings as stored.
#include <stdio.h>

#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/export/wordml_export.h"
#include "libraries/ooxml/wordml/document_reader.h"
#include "libraries/ooxml/wordml/wordml_records.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/streams/xml_writer.h"

namespace {

// Turns the property records kept on table, row and cell groups into WordprocessingML elements on
// an XmlWriter. The three entry points at the end check their arguments, fetch the record through
// recordOf and let its mask bits decide which properties are written, sharing the helpers for
// borders, margins and widths. Steps are chained on err == 0, so the first failure stops further
// output and is returned, with the elements already started left open. On success the table writer
// closes all it opened, while the row and cell writers leave w:tr and w:tc open for the caller to
// fill and end.
const char kW[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// Border positions in writing order with their mask bits and slots.
const struct {
  // A local name without the w: prefix, because these elements are started through
  // XmlWriter_startElementNS with kW.
  const char *name;
  // Serves twice: as the bit tested in the mask and as the selector handed to
  // TblBorders_getBorders.
  int side;
} kBorders[8] = {{"top", TblBorders_Top},         {"left", TblBorders_Left},       {"bottom", TblBorders_Bottom},
                 {"right", TblBorders_Right},     {"insideH", TblBorders_InsideH}, {"insideV", TblBorders_InsideV},
                 {"tl2br", TblBorders_Tl2br},     {"tr2bl", TblBorders_Tr2bl}};

// Margins in writing order: the accessors' side index and the set bit
// (the same bits in table and cell records).
const struct {
  const char *name;
  // The accessors count left 0, right 1, top 2, bottom 3, which is not the writing order, so the
  // index is stored and not taken from the position in this array.
  int index;
  uint32_t bit;
} kMargins[4] = {{"top", 2, 1u << 6}, {"left", 0, 1u << 7}, {"bottom", 3, 1u << 8}, {"right", 1, 1u << 9}};

// Formats one number at a time into its own buffer. A second call on the same Num overwrites the
// first text, so an element with two formatted values needs two of them, and the Num must outlive
// the write that uses its text.
struct Num {
  char text[16];
  const char *of(int32_t v) { return Export_Schema_MapSt_decimalNumber(v, text, sizeof text); }
  // Takes 16.16 inches: 32768 is half an inch and comes out as 720 twips. Values already stored in
  // their output unit go through of() instead.
  const char *twips(int32_t v) { return Export_Schema_MapSt_signedTwipsMeasure(v, text, sizeof text); }
  const char *hex(int32_t isAuto, uint32_t rgb) { return Export_Schema_MapSt_hexColor(isAuto, rgb, text, sizeof text); }
};

// The cast to T is unchecked, so the destroy function passed must be the one belonging to T. The
// result can be null, which each caller handles, and the record is only borrowed.
template <typename T> T *recordOf(Edr *doc, Edr_Obj obj, Edr_PrivData_DestroyFn destroy) {
  return (T *)Export_privateRecord(doc, obj, destroy);
}

// The number given to Export_writeElementWithAttrs is the count of name and value pairs after it
// and must match them.
int valElement(XmlWriter *w, const char *name, const char *value) {
  return Export_writeElementWithAttrs(w, name, 1, "w:val", value);
}

// The container is written even if no border bit is set. With top and bottom in the mask, the loop
// passes over the other six entries and writes those two in table order.
int writeBorders(XmlWriter *w, const char *container, const TblBorders *borders, uint32_t mask) {
  int err = XmlWriter_startElement(w, container);
  for (const auto &b : kBorders) {
    // After an error the remaining rounds do nothing, so err still holds the first failure when
    // the loop ends.
    if (err != 0 || !(mask & (uint32_t)b.side)) continue;
    int32_t width = 0, isAuto = 0, style = 0;
    uint32_t rgb = 0;
    TblBorders_getBorders(borders, b.side, &width, &isAuto, &rgb, &style);
    Num a, c;
    err = XmlWriter_startElementNS(w, kW, b.name);
    if (err == 0) err = XmlWriter_attribute(w, "w:val", Export_Schema_MapSt_border(style));
    if (err == 0) err = XmlWriter_attribute(w, "w:sz", a.of(width));
    if (err == 0) err = XmlWriter_attribute(w, "w:color", c.hex(isAuto, rgb));
    if (err == 0) err = XmlWriter_endElement(w);
  }
  if (err == 0) err = XmlWriter_endElement(w);
  return err;
}

// Margins read through get(index), each under its bit of mask.
template <typename G> int writeMargins(XmlWriter *w, const char *container, uint32_t mask, G get) {
  // The caller passes its whole property mask, since the margin bits sit at the same places in
  // table and cell records. The accessor comes in as get because the two record types have
  // different ones.
  int err = XmlWriter_startElement(w, container);
  for (const auto &m : kMargins) {
    if (err != 0 || !(mask & m.bit)) continue;
    Num a;
    err = XmlWriter_startElementNS(w, kW, m.name);
    if (err == 0) err = XmlWriter_attribute(w, "w:w", a.twips(get(m.index)));
    if (err == 0) err = XmlWriter_attribute(w, "w:type", "dxa");
    if (err == 0) err = XmlWriter_endElement(w);
  }
  if (err == 0) err = XmlWriter_endElement(w);
  return err;
}

// A width with its type: the type left out when not given (4) or unknown.
int widthElement(XmlWriter *w, const char *name, const char *attribute, int32_t value, int32_t type) {
  Num a;
  const char *t = Export_Schema_MapSt_tblWidth(type);
  if (t == nullptr) return Export_writeElementWithAttrs(w, name, 1, attribute, a.of(value));
  return Export_writeElementWithAttrs(w, name, 2, attribute, a.of(value), "w:type", t);
}

// The table properties as w:tblPr, or (element) the row exceptions as
// w:tblPrEx, which hold only what was read into them.
int writeTablePr(const TablePr *t, XmlWriter *w, const char *element) {
  // Shared by w:tblPr and w:tblPrEx, which differ only in the element name. The element is written
  // even when the mask is 0.
  int err = XmlWriter_startElement(w, element);
  uint32_t m = t->mask;
  Num a;
  if (err == 0 && (m & TablePr_Style) && t->style != nullptr) {
    // Starts as null so that the free below, which runs whether or not the conversion or the write
    // succeeded, has a defined pointer.
    char *style = nullptr;
    err = Export_getCleanUtf8(t->style, &style);
    if (err == 0) err = valElement(w, "w:tblStyle", style);
    Pal_Mem_free(style);
  }
  if (err == 0 && (m & TablePr_Tblp)) {
    err = XmlWriter_startElement(w, "w:tblpPr");
    const char *anchor = Export_Schema_MapSt_hAnchor(t->horzAnchor);
    const char *align = Export_Schema_MapSt_xAlign(t->tblpXSpec);
    if (err == 0 && anchor != nullptr) err = XmlWriter_attribute(w, "w:horzAnchor", anchor);
    if (err == 0 && align != nullptr) err = XmlWriter_attribute(w, "w:tblpXSpec", align);
    // A horizontal offset of 0 is left out, whereas the vertical one below depends on its given
    // bit, so a tblpY of 0 that was read is still written.
    if (err == 0 && t->tblpX != 0) err = XmlWriter_attribute(w, "w:tblpX", a.twips(t->tblpX));
    // The vertical place and the distances from the text, as read.
    uint32_t g = t->tblpGiven;
    // The given bits tell a value that was read from a field merely left at its default. The
    // vertical anchor uses the same mapper as the horizontal one.
    const char *vAnchor = (g & TablePr_TblpVertAnchor) ? Export_Schema_MapSt_hAnchor(t->vertAnchor) : nullptr;
    const char *yAlign = (g & TablePr_TblpYSpec) ? Export_Schema_MapSt_yAlign(t->tblpYSpec) : nullptr;
    if (err == 0 && vAnchor != nullptr) err = XmlWriter_attribute(w, "w:vertAnchor", vAnchor);
    if (err == 0 && yAlign != nullptr) err = XmlWriter_attribute(w, "w:tblpYSpec", yAlign);
    if (err == 0 && (g & TablePr_TblpY)) err = XmlWriter_attribute(w, "w:tblpY", a.twips(t->tblpY));
    // The order must match t->fromText: left, right, top, bottom, as one index runs through both.
    static const struct {
      uint32_t given;
      const char *name;
    } distances[] = {{TablePr_TblpLeftFromText, "w:leftFromText"},
                     {TablePr_TblpRightFromText, "w:rightFromText"},
                     {TablePr_TblpTopFromText, "w:topFromText"},
                     {TablePr_TblpBottomFromText, "w:bottomFromText"}};
    for (int i = 0; i < 4; i++)
      if (err == 0 && (g & distances[i].given)) err = XmlWriter_attribute(w, distances[i].name, a.of(t->fromText[i]));
    if (err == 0) err = XmlWriter_endElement(w);
  }
  if (err == 0 && (m & TablePr_Overlap))
    err = valElement(w, "w:tblOverlap", t->overlap ? "overlap" : "never");
  // Needs both the bit and a true value; a false one produces no element.
  if (err == 0 && (m & TablePr_BidiVisual) && t->bidiVisual) err = Export_writeElementWithAttrs(w, "w:bidiVisual", 0);
  if (err == 0 && (m & TablePr_W)) err = widthElement(w, "w:tblW", "w:w", t->w, t->wType);
  if (err == 0 && (m & TablePr_CellSpacing)) err = widthElement(w, "w:tblCellSpacing", "w:w", t->cellSpacing, t->cellSpacingType);
  if (err == 0 && (m & TablePr_Ind))
    err = Export_writeElementWithAttrs(w, "w:tblInd", 2, "w:w", a.twips(t->ind), "w:type", "dxa");
  if (err == 0 && (m & TablePr_Jc)) {
    const char *jc = Export_Schema_MapSt_jc(t->jc);
    if (jc != nullptr) err = valElement(w, "w:jc", jc);
  }
  if (err == 0 && (m & TablePr_Borders)) err = writeBorders(w, "w:tblBorders", &t->borders, t->borders.mask);
  if (err == 0 && (m & TablePr_Shade)) err = Export_writeElementWithAttrs(w, "w:shd", 1, "w:fill", a.hex(t->shadeAuto, t->shade));
  // 0x3C0 is bits 6 to 9 together, the four bits in kMargins (64 + 128 + 256 + 512 = 960). The
  // test keeps an empty w:tblCellMar from being written.
  if (err == 0 && (m & 0x3C0u))
    err = writeMargins(w, "w:tblCellMar", m, [t](int i) { return TablePr_getTblCellMar(t, i); });
  if (err == 0 && (m & TablePr_Look)) {
    char look[16];
    // Masking to 16 bits holds the text to exactly four digits: 0x4A0 gives 04A0.
    snprintf(look, sizeof look, "%04X", t->look & 0xFFFF);
    err = valElement(w, "w:tblLook", look);
  }
  if (err == 0 && (m & TablePr_Layout)) {
    const char *layout = Export_Schema_MapSt_tblLayoutType(t->layout);
    if (layout != nullptr) err = Export_writeElementWithAttrs(w, "w:tblLayout", 1, "w:type", layout);
  }
  if (err == 0 && (m & TablePr_ColBand)) err = valElement(w, "w:tblStyleColBandSize", a.of(t->colBandSize));
  if (err == 0 && (m & TablePr_RowBand)) err = valElement(w, "w:tblStyleRowBandSize", a.of(t->rowBandSize));
  if (err == 0) err = XmlWriter_endElement(w);
  return err;
}

} // namespace

// Writes w:tblPr and then, as its sibling, w:tblGrid if the record has any columns. A null group
// is a bad argument, while a null info or writer is a missing one.
int WordML_Export_tablePr(ExportInfo *info, Edr_Obj group, XmlWriter *writer) {
  if (info == nullptr || writer == nullptr) return Error_MissingArgument;
  if (group == nullptr) return Error_BadArgument;
  Wordml_Table *t = recordOf<Wordml_Table>(info->document, group, Wordml_Table_destroy);
  // A table needs its w:tblPr: an empty one when nothing is kept.
  if (t == nullptr) return Export_writeElementWithAttrs(writer, "w:tblPr", 0);
  int err = writeTablePr(&t->tblPr, writer, "w:tblPr");
  if (err == 0 && t->grid.count > 0) {
    err = XmlWriter_startElement(writer, "w:tblGrid");
    for (int32_t i = 0; i < t->grid.count && err == 0; i++) {
      Num a;
      err = Export_writeElementWithAttrs(writer, "w:gridCol", 1, "w:w", a.twips(t->grid.widths[i]));
    }
    if (err == 0) err = XmlWriter_endElement(writer);
  }
  return err;
}

// The group type is checked before anything is written, so a group that is not a row leaves the
// output untouched. A row without a record succeeds with just the opened w:tr.
int WordML_Export_tableRowWriter(ExportInfo *info, Edr_Obj row, XmlWriter *writer) {
  if (info == nullptr || writer == nullptr || row == nullptr) return Error_MissingArgument;
  int32_t type = 0;
  if (Edr_Obj_getGroupType(info->document, row, &type) != 0 || type != Wordml_Group_TableRow) return Error_BadArgument;
  int err = XmlWriter_startElement(writer, "w:tr");
  Wordml_TableRow *r = recordOf<Wordml_TableRow>(info->document, row, Wordml_TableRow_destroy);
  if (err != 0 || r == nullptr) return err;
  // The revision ids read with the row.
  static const char *const rsidNames[4] = {"w:rsidR", "w:rsidRPr", "w:rsidDel", "w:rsidTr"};
  // These are attributes of w:tr, so they must be written before the first child element is
  // started.
  for (int i = 0; i < 4 && err == 0; i++) {
    if (r->rsids[i] == nullptr) continue;
    char *clean = nullptr;
    err = Export_getCleanUtf8(r->rsids[i], &clean);
    if (err == 0) err = XmlWriter_attribute(writer, rsidNames[i], clean);
    Pal_Mem_free(clean);
  }
  if (err != 0) return err;
  // The row's exceptions to the table's properties, as read.
  if (r->tblPrEx.mask != 0) err = writeTablePr(&r->tblPrEx, writer, "w:tblPrEx");
  const TableRowPr *t = &r->trPr;
  uint32_t m = t->mask;
  Num a;
  // Unlike w:tcPr for a cell, this is written for every row that has a record, even if it ends up
  // empty.
  if (err == 0) err = XmlWriter_startElement(writer, "w:trPr");
  if (err == 0 && (m & TableRowPr_GridBefore)) err = valElement(writer, "w:gridBefore", a.of(t->gridBefore));
  if (err == 0 && (m & TableRowPr_GridAfter)) err = valElement(writer, "w:gridAfter", a.of(t->gridAfter));
  if (err == 0 && (m & TableRowPr_CnfStyle)) {
    char cnf[16];
    if (Export_Schema_MapSt_cnf(t->cnfStyle, cnf, sizeof cnf) != nullptr) err = valElement(writer, "w:cnfStyle", cnf);
  }
  if (err == 0 && (m & (TableRowPr_Jc | TableRowPr_KeptJc))) {
    // The row's own jc wins when both bits are set; keptJc is used only when its bit stands alone.
    const char *jc = Export_Schema_MapSt_jc((m & TableRowPr_Jc) ? t->jc : t->keptJc);
    if (jc != nullptr) err = valElement(writer, "w:jc", jc);
  }
  if (err == 0 && (m & TableRowPr_Height)) {
    // The rule as read; an unsaid one stays unsaid (at least).
    static const char *const rules[] = {nullptr, "atLeast", "exact", "auto"};
    // The range test guards the array index: 2 gives exact, while 0, 4 or a negative value gives
    // no w:hRule.
    const char *rule = t->heightRule > 0 && t->heightRule < 4 ? rules[t->heightRule] : nullptr;
    err = rule != nullptr ? Export_writeElementWithAttrs(writer, "w:trHeight", 2, "w:val", a.of(t->height), "w:hRule", rule)
                          : valElement(writer, "w:trHeight", a.of(t->height));
  }
  // A false value that was read is written out as 0, so it stays distinct from a property that was
  // not given.
  if (err == 0 && (m & TableRowPr_Hidden))
    err = t->hidden ? Export_writeElementWithAttrs(writer, "w:hidden", 0) : valElement(writer, "w:hidden", "0");
  if (err == 0 && (m & TableRowPr_CellSpacing))
    err = widthElement(writer, "w:tblCellSpacing", "w:w", t->cellSpacing, t->cellSpacingType);
  if (err == 0) err = XmlWriter_endElement(writer);
  return err;
}

// A cell whose record is absent or has an empty mask gets only the opened w:tc, with no w:tcPr.
int WordML_Export_tableCellWriter(ExportInfo *info, Edr_Obj cell, XmlWriter *writer) {
  if (info == nullptr || writer == nullptr || cell == nullptr) return Error_MissingArgument;
  int err = XmlWriter_startElement(writer, "w:tc");
  Wordml_TableCell *c = recordOf<Wordml_TableCell>(info->document, cell, Wordml_TableCell_destroy);
  if (err != 0 || c == nullptr || c->tcPr.mask == 0) return err;
  const TableCellPr *t = &c->tcPr;
  uint32_t m = t->mask;
  // Two buffers, because the shading below formats fill and colour for a single call; with one,
  // both attributes could end up with the same text.
  Num a, b;
  err = XmlWriter_startElement(writer, "w:tcPr");
  if (err == 0 && (m & TableCellPr_CnfStyle)) {
    char cnf[16];
    if (Export_Schema_MapSt_cnf(t->cnfStyle, cnf, sizeof cnf) != nullptr) err = valElement(writer, "w:cnfStyle", cnf);
  }
  if (err == 0 && (m & TableCellPr_W)) err = widthElement(writer, "w:tcW", "w:w", t->w, t->wType);
  if (err == 0 && (m & 0x3C0u))
    err = writeMargins(writer, "w:tcMar", m, [t](int i) { return TableCellPr_getTcMar(t, i); });
  if (err == 0 && (m & TableCellPr_GridSpan)) err = valElement(writer, "w:gridSpan", a.of(t->gridSpan));
  if (err == 0 && (m & TableCellPr_Shd)) {
    // When the pattern has no mapped name, w:val is left out but both colours are still written.
    const char *pattern = Export_Schema_MapSt_Shd(t->pattern);
    if (pattern != nullptr)
      err = Export_writeElementWithAttrs(writer, "w:shd", 3, "w:fill", a.hex(t->fillAuto, t->fill), "w:color",
                                         b.hex(t->colourAuto, t->colour), "w:val", pattern);
    else
      err = Export_writeElementWithAttrs(writer, "w:shd", 2, "w:fill", a.hex(t->fillAuto, t->fill), "w:color",
                                         b.hex(t->colourAuto, t->colour));
  }
  if (err == 0 && (m & TableCellPr_Borders)) err = writeBorders(writer, "w:tcBorders", &t->borders, t->borders.mask);
  if (err == 0 && (m & TableCellPr_HMerge)) err = valElement(writer, "w:hMerge", Export_Schema_MapSt_merge(t->hMerge));
  if (err == 0 && (m & TableCellPr_VMerge)) err = valElement(writer, "w:vMerge", Export_Schema_MapSt_merge(t->vMerge));
  if (err == 0 && (m & TableCellPr_VAlign)) {
    const char *v = Export_Schema_MapSt_verticalJc(t->vAlign);
    if (v != nullptr) err = valElement(writer, "w:vAlign", v);
  }
  if (err == 0) err = XmlWriter_endElement(writer);
  return err;
}
