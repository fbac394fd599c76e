// Tables and text boxes (a text box is a one-cell table) with the
// paragraph scan over their cells, and a section's page and column
// definitions.
#include <string.h>

#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/hwp/hwp_internal.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"

namespace {


// These are the values Hangul_get32 yields from the first four data bytes of a control header.
// Hangul_Text_Std_checkBufferType compares the ids embedded in the text against the same three
// values, so a change here has to be made there too.
const uint32_t IdTable = 0x74626C20, IdSection = 0x73656364, IdColumns = 0x636F6C64;

// Registers rule (taken on every path) and gives its id.
int registerRule(Edr_StyleRule **rule, int32_t *id, int err, Hangul_DocInfo *info) {
  *id = 0;
  // An error from building the rule is passed in and kept: the half-built rule is then destroyed
  // without entering the sheet, and id stays 0. The builders below can therefore end with one call
  // here, whatever happened before it.
  if (err == 0) err = Hangul_Edr_addStyleRule(rule, id, info->sheet);
  Edr_StyleRule_destroy(*rule);
  *rule = nullptr;
  return err;
}

// Finishes the paragraph collected in content up to at.
int finishParagraph(Edr_Obj group, Hangul_Content *content, const unsigned char *at, uint8_t level,
                    Hangul_DocInfo *info) {
  // The extent has to be set before the callback runs, because the paragraph parsers use length as
  // the bound for the offsets held in content. With records at byte 100 and at pointing to byte
  // 340, length is 240.
  content->length = (size_t)(at - content->records);
  Hangul_ParseContext c = {group, level, info, content};
  int err = info->parseParagraph != nullptr ? info->parseParagraph(&c) : Hangul_Err_Missing;
  // The callback's result waits in err while content is reset, on success and failure alike, so
  // what was gathered for one paragraph does not reach the next.
  Hangul_Veneer_resetSection0Content(content);
  return err;
}

// The paragraphs of a cell or text box: records from p while before end,
// at level byte P; *stop is the first record not handled.
int scanParagraphs(Edr_Obj group, const unsigned char *p, const unsigned char *end, uint8_t P,
                   Hangul_DocInfo *info, const unsigned char **stop) {
  // A state machine over the records. State 1 looks for a paragraph header, 2 wants its text or
  // its shapes, 3 wants the shapes after a text, 4 takes an optional range tag and 5 collects
  // controls. A record that belongs to a later state is left unconsumed and looked at again in the
  // new state.
  Hangul_Content content;
  memset(&content, 0, sizeof content);
  // -1 says that no paragraph header has been seen; the paragraph and text parsers refuse content
  // whose header is not 0.
  content.header = -1;
  content.records = p;
  int state = 1, handled = 0, err = 0;
  // Level bytes go up in steps of 4, so the records belonging to a paragraph at P = 8 carry 12.
  uint8_t inner = (uint8_t)(P + 4);
  while (err == 0 && p < end) {
    Hangul_Record r;
    err = Hangul_Record_read(p, end, &r);
    if (err != 0) break;
    uint8_t tag = HANGUL_TAG(r.tag), level = HANGUL_LEVEL(r.tag);
    // A list header at the same level belongs to the next cell, and a lower level byte has left
    // the enclosing control. With P = 8, tag 72 at level 8 ends the scan, while tag 72 at level 12
    // lies inside this cell and does not.
    if ((tag == 72 && level == P) || level < P) break;
    bool consumed = true;
    switch (state) {
    case 1:
      if (tag == 66 && level == P) {
        // A paragraph's end is known only when the next header turns up, so its parsing is put off
        // until then. The header at p is not part of the finished paragraph.
        if (handled) err = finishParagraph(group, &content, p, P, info);
        memset(&content, 0, sizeof content);
        // Offsets in content count from this header. Offset 0 is the header itself, which is why 0
        // can stand for an absent text, shape or range record.
        content.records = p;
        content.header = 0;
        state = 2;
      } else if (tag == 71 && level == inner) {
        consumed = false;
        state = 5;
      }
      break;
    case 2:
      // The text record may be missing, as in an empty paragraph, and content.text then stays 0.
      // The shape record may not: a header, or a text, followed by anything else is malformed.
      if (tag == 67 && level == inner) {
        content.text = (size_t)(p - content.records);
        state = 3;
      } else if (tag == 68 && level == inner) {
        content.charShape = (size_t)(p - content.records);
        state = 4;
      } else {
        err = Hangul_Err_Malformed;
      }
      break;
    case 3:
      if (tag == 68 && level == inner) {
        content.charShape = (size_t)(p - content.records);
        state = 4;
      } else {
        err = Hangul_Err_Malformed;
      }
      break;
    case 4:
      // This leaves the switch with consumed still true, so records with tag 69 are stepped over
      // while the state stays 4.
      if (tag == 69) break;
      state = 5;
      if (tag == 70 && level == inner) content.rangeTag = (size_t)(p - content.records);
      else consumed = false;
      break;
    default:
      if (tag == 71 && level == inner) err = Hangul_Content_addControl(&content, (size_t)(p - content.records));
      else {
        consumed = false;
        state = 1;
      }
      break;
    }
    // An unconsumed record keeps p in place and is paired with a change of state. The loop cannot
    // stall on it: state 1 passes on only a control that state 5 takes, and what state 5 hands
    // back is consumed by state 1.
    if (consumed) {
      handled = 1;
      p = r.next;
    }
  }
  // No header follows the last paragraph, so it is closed where the scan stopped. After an error
  // it is not parsed, but content is still reset.
  if (err == 0 && handled) err = finishParagraph(group, &content, p, P, info);
  Hangul_Veneer_resetSection0Content(&content);
  // The position is reported on failure too; Hangul_Textbox_parse moves its caller's cursor there
  // in both cases.
  if (stop != nullptr) *stop = p;
  return err;
}

// Ids count from 1 and 0 means no fill, so id 3 is borderFills[2]. An id past the count also gives
// null, which callers pass on as an absent fill.
const Hangul_BorderFill *borderFill(const Hangul_DocInfo *info, uint32_t id) {
  return id != 0 && id <= info->borderFillCount ? &info->borderFills[id - 1] : nullptr;
}

// Bounds the recursion from a cell's text into another table, since
// Hangul_Text_Std_convertSpanToEdr calls Hangul_Table_parse. A successful call must be matched by
// one decrement of info->nesting; a refused call has changed nothing and must not be matched.
int enterNesting(Hangul_DocInfo *info) {
  if (info->nesting >= Hangul_MaxNesting) return Hangul_Err_Malformed;
  info->nesting++;
  return 0;
}

} // namespace

/* ---- style rules ---------------------------------------------------------------------------- */

int Hangul_Edr_Table_createTableStyleRule(const Hangul_TableInfo *t, int32_t *styleId, Hangul_DocInfo *info) {
  if (t == nullptr || styleId == nullptr || info == nullptr) return Hangul_Err_Missing;
  *styleId = 0;
  // Id 0 is accepted here as a table without a fill of its own, unlike in the cell rule, where a
  // fill is required.
  if (t->borderFillId != 0 && t->borderFillId > info->borderFillCount) return Hangul_Err_Missing;
  Edr_StyleRule *rule = nullptr;
  int err = Edr_StyleRule_create(&rule);
  if (err != 0) return err;
  Edr_Style_Property p = {};
  err = Hangul_Edr_addPropertyType(rule, &p, Edr_StyleP_Display, Edr_StyleV_Table);
  if (err == 0) err = Hangul_Edr_addSizeStyle(rule, t->width, t->height);
  if (err == 0) err = Hangul_Edr_addSpacingStyle(rule, t->cellSpacing);
  if (err == 0) err = Hangul_Edr_addPostioningStyle(rule, t->verticalOffset, t->horizontalOffset);
  // Indexed by the three bits from bit 10 of objectProperty, with eight entries so that no bit
  // pattern runs past the array. For 0x400 the index is 1, which gives Center; indexes 5 to 7 give
  // the value 0.
  static const uint16_t align[8] = {Edr_StyleV_Left, Edr_StyleV_Center, Edr_StyleV_Right, Edr_StyleV_Left,
                                    Edr_StyleV_Right, 0, 0, 0};
  if (err == 0) err = Hangul_Edr_addPropertyType(rule, &p, Edr_StyleP_TextAlign, align[(t->objectProperty >> 10) & 7]);
  // The table gets a border itself only when its cells are spaced apart. In both cases its fill
  // also goes into the cell rule as the second of the three fills.
  if (err == 0 && t->cellSpacing != 0 && t->borderFillId != 0)
    err = Hangul_Edr_addBorderStyle(rule, borderFill(info, t->borderFillId), nullptr, nullptr);
  return registerRule(&rule, styleId, err, info);
}

// Needs only the sheet, because a row takes nothing from the table but its display type. Text
// boxes use it for their single row as well.
int Hangul_Edr_Table_createRowStyleRule(Edr_StyleSheet *sheet, int32_t *styleId) {
  if (sheet == nullptr || styleId == nullptr) return Hangul_Err_Missing;
  *styleId = 0;
  Edr_StyleRule *rule = nullptr;
  int err = Edr_StyleRule_create(&rule);
  if (err != 0) return err;
  Edr_Style_Property p = {};
  err = Hangul_Edr_addPropertyType(rule, &p, Edr_StyleP_Display, Edr_StyleV_TableRow);
  if (err == 0) err = Hangul_Edr_addStyleRule(&rule, styleId, sheet);
  Edr_StyleRule_destroy(rule);
  return err;
}

// Builds the rule from the cell's spans, paddings, vertical alignment and fills. The cell's width
// and height are not in it; cellInline sets them on the cell group.
int Hangul_Edr_Table_createCellStyleRule(const Hangul_TableInfo *t, const Hangul_CellInfo *cell, int32_t *styleId,
                                         Hangul_DocInfo *info) {
  if (t == nullptr || cell == nullptr || styleId == nullptr || info == nullptr) return Hangul_Err_Missing;
  *styleId = 0;
  // A cell must name a fill, so id 0 fails here, while the table's id may be 0. The zone's id is
  // not tested, because borderFill turns an id out of range into null.
  if (cell->borderFillId == 0 || cell->borderFillId > info->borderFillCount ||
      t->borderFillId > info->borderFillCount)
    return Hangul_Err_Missing;
  Edr_StyleRule *rule = nullptr;
  int err = Edr_StyleRule_create(&rule);
  if (err != 0) return err;
  Edr_Style_Property p = {};
  err = Hangul_Edr_addPropertyType(rule, &p, Edr_StyleP_Display, Edr_StyleV_TableCell);
  // The order left, right, top, bottom has to match the order of cell->paddings, which tableRows
  // copies from the table's margins.
  static const int32_t pads[4] = {Edr_StyleP_PaddingLeft, Edr_StyleP_PaddingRight, Edr_StyleP_PaddingTop,
                                  Edr_StyleP_PaddingBottom};
  for (int i = 0; i < 4 && err == 0; i++) err = Hangul_Edr_addPropertyLength(rule, &p, pads[i], cell->paddings[i]);
  if (err == 0) err = Hangul_Edr_addPropertyNumber(rule, &p, Edr_StyleP_KeldaTableColSpan, cell->columnSpan);
  if (err == 0) err = Hangul_Edr_addPropertyNumber(rule, &p, Edr_StyleP_KeldaTableRowSpan, cell->rowSpan);
  // Bits 5 and 6 of property choose the entry: 0x20 gives index 1, Middle. The fourth entry fills
  // the remaining bit pattern and gives 0.
  static const uint16_t vertical[4] = {Edr_StyleV_Top, Edr_StyleV_Middle, Edr_StyleV_Bottom, 0};
  if (err == 0) err = Hangul_Edr_addPropertyType(rule, &p, Edr_StyleP_VerticalAlign, vertical[(cell->property >> 5) & 3]);
  if (err == 0)
    err = Hangul_Edr_addBorderStyle(rule, borderFill(info, cell->borderFillId), borderFill(info, t->borderFillId),
                                    borderFill(info, t->zoneBorderFillId));
  return registerRule(&rule, styleId, err, info);
}

// Makes the outer table of a text box. Its border is derived from the object by
// Hangul_Edr_getBorderInfo into a local fill, so no id in info->borderFills is involved.
int Hangul_Edr_createTextboxTableStyleRule(const Hangul_ObjectInfo *o, int32_t *styleId, Hangul_DocInfo *info) {
  if (o == nullptr || styleId == nullptr || info == nullptr) return Hangul_Err_Missing;
  *styleId = 0;
  Edr_StyleRule *rule = nullptr;
  int err = Edr_StyleRule_create(&rule);
  if (err != 0) return err;
  Edr_Style_Property p = {};
  err = Hangul_Edr_addPropertyType(rule, &p, Edr_StyleP_Display, Edr_StyleV_Table);
  if (err == 0) err = Hangul_Edr_addSizeStyle(rule, o->width, o->height);
  if (err == 0) err = Hangul_Edr_addPostioningStyle(rule, (uint32_t)o->verticalOffset, (uint32_t)o->horizontalOffset);
  Hangul_BorderFill line;
  if (err == 0) err = Hangul_Edr_getBorderInfo(o, &line);
  if (err == 0) err = Hangul_Edr_addBorderStyle(rule, &line, nullptr, nullptr);
  return registerRule(&rule, styleId, err, info);
}

int Hangul_Edr_createTextboxRowStyleRule(Edr_StyleSheet *sheet, int32_t *styleId) {
  return Hangul_Edr_Table_createRowStyleRule(sheet, styleId);
}

// The cell repeats the size of the surrounding table, since it is the only one in it.
int Hangul_Edr_createTextboxCellStyleRule(const Hangul_ObjectInfo *o, int32_t *styleId, Hangul_DocInfo *info) {
  if (o == nullptr || styleId == nullptr || info == nullptr) return Hangul_Err_Missing;
  *styleId = 0;
  Edr_StyleRule *rule = nullptr;
  int err = Edr_StyleRule_create(&rule);
  if (err != 0) return err;
  Edr_Style_Property p = {};
  err = Hangul_Edr_addPropertyType(rule, &p, Edr_StyleP_Display, Edr_StyleV_TableCell);
  if (err == 0) err = Hangul_Edr_addSizeStyle(rule, o->width, o->height);
  static const int32_t pads[4] = {Edr_StyleP_PaddingLeft, Edr_StyleP_PaddingRight, Edr_StyleP_PaddingTop,
                                  Edr_StyleP_PaddingBottom};
  // A one-cell table has no separate place for the outer margin, so both margins are added up as
  // padding. The sum is made in 32 bits: an outer margin of 300 and an inner one of 500 give 800.
  for (int i = 0; i < 4 && err == 0; i++)
    err = Hangul_Edr_addPropertyLength(rule, &p, pads[i], (uint32_t)o->outerMargins[i] + o->innerMargins[i]);
  static const uint16_t vertical[4] = {Edr_StyleV_Top, Edr_StyleV_Middle, Edr_StyleV_Bottom, 0};
  if (err == 0)
    err = Hangul_Edr_addPropertyType(rule, &p, Edr_StyleP_VerticalAlign, vertical[(o->listHeaderProperty >> 5) & 3]);
  return registerRule(&rule, styleId, err, info);
}

/* ---- tables --------------------------------------------------------------------------------- */

namespace {

// Reads 18 fixed bytes, one 16-bit cell count for each row and the fill id, then perhaps zones.
// Three rows need at least 18 + 6 + 2 = 26 bytes. The caller frees *cellsPerRow and t->zones, also
// after an error, since either may have been allocated before the failure.
int readTable(const Hangul_Record &r, Hangul_TableInfo *t, uint16_t **cellsPerRow, int formatLevel) {
  uint32_t left = r.size;
  const unsigned char *d = r.data;
  if (left < 18) return Hangul_Err_Malformed;
  t->tableProperty = Hangul_get32(d);
  t->rows = Hangul_get16(d + 4);
  t->columns = Hangul_get16(d + 6);
  t->cellSpacing = Hangul_get16(d + 8);
  for (int i = 0; i < 4; i++) t->margins[i] = Hangul_get16(d + 10 + 2 * i);
  size_t at = 18;
  if ((size_t)left < at + 2u * t->rows + 2) return Hangul_Err_Malformed;
  if (t->rows > 0) {
    *cellsPerRow = (uint16_t *)Pal_Mem_malloc(2u * t->rows);
    if (*cellsPerRow == nullptr) return 1;
    for (uint16_t i = 0; i < t->rows; i++) (*cellsPerRow)[i] = Hangul_get16(d + at + 2 * i);
  }
  at += 2u * t->rows;
  t->borderFillId = Hangul_get16(d + at);
  at += 2;
  // A record that ends before the zone count is accepted: zoneCount then keeps the 0 the caller
  // initialised it to. Once a count is present, its zones must fit, at ten bytes apiece.
  if (formatLevel > 2 && (size_t)left >= at + 2) {
    uint16_t zones = Hangul_get16(d + at);
    at += 2;
    if ((size_t)left < at + 10u * zones) return Hangul_Err_Malformed;
    if (zones > 0) {
      t->zones = (uint16_t *)Pal_Mem_malloc(10u * zones);
      if (t->zones != nullptr) {
        // Set only after the array exists, so that zoneFor does not walk a null pointer.
        t->zoneCount = zones;
        for (uint32_t i = 0; i < 5u * zones; i++) t->zones[i] = Hangul_get16(d + at + 2 * i);
      }
    }
  }
  return 0;
}

// A zone is five values: first row, first cell, last row, last cell and fill id, with both ends
// included. The first zone that matches wins and 0 means none. For {1, 0, 2, 3, 7}, row 2 and cell
// 3 give 7, while row 0 gives 0.
uint16_t zoneFor(const Hangul_TableInfo *t, uint32_t row, uint32_t cell) {
  for (uint16_t i = 0; i < t->zoneCount; i++) {
    const uint16_t *z = t->zones + 5 * i;
    if (z[0] <= row && row <= z[2] && z[1] <= cell && cell <= z[3]) return z[4];
  }
  return 0;
}

int cellInline(Edr *doc, Edr_Obj cell, const Hangul_CellInfo *c) {
  Edr_StyleRule *rule = nullptr;
  int err = Edr_StyleRule_create(&rule);
  if (err != 0) return err;
  err = Hangul_Edr_addSizeStyle(rule, c->width, c->height);
  // The rule is handed over here and no longer destroyed by this function; only a rule that could
  // not be completed is destroyed below.
  if (err == 0) return Edr_Obj_setGroupInlineStyleRule(doc, cell, rule);
  Edr_StyleRule_destroy(rule);
  return err;
}

// Builds the rows in order and searches forward for one list header per expected cell. The counts
// in cellsPerRow drive the loops, so a missing list header ends the table with the error of the
// search.
int tableRows(Edr_Obj tableGroup, Hangul_TableInfo *t, const uint16_t *cellsPerRow, const unsigned char *tableRecord,
              const unsigned char *end, uint8_t L, Hangul_DocInfo *info) {
  Edr *doc = info->doc;
  uint8_t P = (uint8_t)(L + 4);
  // The level byte is part of the search key. For L = 4 the key has level 8, and list headers of a
  // table nested deeper in a cell carry a higher level and do not match.
  uint16_t listTag = (uint16_t)(P << 8 | 72);
  const unsigned char *from = tableRecord;
  int err = 0;
  for (uint32_t row = 0; row < t->rows && err == 0; row++) {
    int32_t rowStyle = 0;
    err = Hangul_Edr_Table_createRowStyleRule(info->sheet, &rowStyle);
    Edr_Obj rowGroup = nullptr;
    if (err == 0) err = Hangul_Edr_createGroup(doc, tableGroup, &rowGroup, Hangul_Type_TableRow, rowStyle);
    for (uint32_t c = 0; err == 0 && c < cellsPerRow[row]; c++) {
      const unsigned char *list = nullptr;
      err = Hangul_Veneer_findBlockId(&list, listTag, from, (size_t)(end - from));
      if (err != 0) break;
      Hangul_Record r;
      err = Hangul_Record_read(list, end, &r);
      if (err != 0) break;
      // The zone depends on the row and cell, so this field of the shared table info is rewritten
      // before the cell's rule is made.
      t->zoneBorderFillId = zoneFor(t, row, c);
      // The fill id is read at offset 32, so 34 bytes is the least that covers the fields below.
      if (HANGUL_TAG(r.tag) != 72 || HANGUL_LEVEL(r.tag) != P || r.size < 34) {
        err = Hangul_Err_Malformed;
        break;
      }
      Hangul_CellInfo cell = {};
      cell.property = Hangul_get32(r.data + 4);
      cell.column = Hangul_get16(r.data + 8);
      cell.row = Hangul_get16(r.data + 10);
      cell.columnSpan = Hangul_get16(r.data + 12);
      cell.rowSpan = Hangul_get16(r.data + 14);
      cell.width = Hangul_get32(r.data + 16);
      // The height is read as signed and its magnitude is used. Negating in 64 bits keeps the
      // lowest 32-bit value defined: -2147483648 becomes 2147483648.
      int32_t h = (int32_t)Hangul_get32(r.data + 20);
      cell.height = h < 0 ? (uint32_t)(-(int64_t)h) : (uint32_t)h;
      cell.borderFillId = Hangul_get16(r.data + 32);
      memcpy(cell.paddings, t->margins, sizeof cell.paddings);
      int32_t cellStyle = 0;
      err = Hangul_Edr_Table_createCellStyleRule(t, &cell, &cellStyle, info);
      Edr_Obj cellGroup = nullptr;
      if (err == 0) err = Hangul_Edr_createGroup(doc, rowGroup, &cellGroup, Hangul_Type_TableCell, cellStyle);
      if (err == 0) err = cellInline(doc, cellGroup, &cell);
      if (err == 0) err = scanParagraphs(cellGroup, r.next, end, P, info, nullptr);
      if (cellGroup != nullptr) Edr_Obj_releaseHandle(doc, cellGroup);
      // The next search starts behind this list header, otherwise it would find the same cell
      // again. The cell's paragraphs are passed over by the search itself.
      from = r.next;
    }
    if (rowGroup != nullptr) Edr_Obj_releaseHandle(doc, rowGroup);
  }
  return err;
}

} // namespace

// A control that is not a table at this level returns 0 without output. An error therefore means
// that a table was recognised and could not be read or built.
int Hangul_Table_parse(Edr_Obj group, const unsigned char *header, const unsigned char *end, uint8_t level,
                       Hangul_DocInfo *info) {
  if (header == nullptr || end == nullptr || info == nullptr) return Hangul_Err_Missing;
  Hangul_Record h;
  int err = Hangul_Record_read(header, end, &h);
  if (err != 0) return err;
  if (HANGUL_TAG(h.tag) != 71 || HANGUL_LEVEL(h.tag) != level) return 0;
  if (h.size < 4 || Hangul_get32(h.data) != IdTable) return 0;
  if (h.size < 24) return Hangul_Err_Malformed;
  Hangul_TableInfo t = {};
  t.objectProperty = Hangul_get32(h.data + 4);
  t.verticalOffset = Hangul_get32(h.data + 8);
  t.horizontalOffset = Hangul_get32(h.data + 12);
  t.width = Hangul_get32(h.data + 16);
  t.height = Hangul_get32(h.data + 20);
  const unsigned char *tableRecord = nullptr;
  // The table record sits one level below the control header, so level 4 looks for level byte 8
  // with tag 77.
  err = Hangul_Veneer_findBlockId(&tableRecord, (uint16_t)((level + 4) << 8 | 77), h.next, (size_t)(end - h.next));
  if (err != 0) return err;
  Hangul_Record tr;
  err = Hangul_Record_read(tableRecord, end, &tr);
  if (err != 0) return err;
  // Entered after the early returns and before anything is allocated. From here on the function
  // runs through to its end, which frees both arrays and undoes the nesting on errors as well.
  err = enterNesting(info);
  if (err != 0) return err;
  uint16_t *cellsPerRow = nullptr;
  err = readTable(tr, &t, &cellsPerRow, info->formatLevel);
  int32_t styleId = 0;
  if (err == 0) err = Hangul_Edr_Table_createTableStyleRule(&t, &styleId, info);
  Edr_Obj tableGroup = nullptr;
  if (err == 0) err = Hangul_Edr_createGroup(info->doc, group, &tableGroup, Hangul_Type_Table, styleId);
  if (err == 0 && t.rows > 0) err = tableRows(tableGroup, &t, cellsPerRow, tableRecord, end, level, info);
  if (tableGroup != nullptr) Edr_Obj_releaseHandle(info->doc, tableGroup);
  Pal_Mem_free(cellsPerRow);
  Pal_Mem_free(t.zones);
  info->nesting--;
  return err;
}

// Builds a table, a row and a cell around the paragraphs that follow the list header at *cursor.
// The cursor is advanced past what was handled, so the caller can go on with the next record of
// the object.
int Hangul_Textbox_parse(Edr_Obj group, Hangul_DocInfo *info, Hangul_ObjectInfo *object,
                         const unsigned char **cursor, const unsigned char *end, uint32_t listHeaderSize,
                         uint8_t listHeaderLevel) {
  if (group == nullptr || info == nullptr || object == nullptr || cursor == nullptr || *cursor == nullptr ||
      end == nullptr)
    return Hangul_Err_Missing;
  // Eight bytes cover the property word read at offset 4, and the second test keeps the header
  // within the remaining data.
  if (listHeaderSize < 8 || (size_t)(end - *cursor) < listHeaderSize) return Hangul_Err_Malformed;
  object->listHeaderProperty = Hangul_get32(*cursor + 4);
  int err = enterNesting(info);
  if (err != 0) return err;
  Edr *doc = info->doc;
  int32_t tableStyle = 0, rowStyle = 0, cellStyle = 0;
  Edr_Obj table = nullptr, row = nullptr, cell = nullptr;
  err = Hangul_Edr_createTextboxTableStyleRule(object, &tableStyle, info);
  if (err == 0) err = Hangul_Edr_createGroup(doc, group, &table, Hangul_Type_Table, tableStyle);
  if (err == 0) err = Hangul_Edr_createTextboxRowStyleRule(info->sheet, &rowStyle);
  if (err == 0) err = Hangul_Edr_createGroup(doc, table, &row, Hangul_Type_TableRow, rowStyle);
  if (err == 0) err = Hangul_Edr_createTextboxCellStyleRule(object, &cellStyle, info);
  if (err == 0) err = Hangul_Edr_createGroup(doc, row, &cell, Hangul_Type_TableCell, cellStyle);
  // Starts just behind the list header, so if a group or style fails before the scan, the cursor
  // still moves past that header.
  const unsigned char *stop = *cursor + listHeaderSize;
  if (err == 0) err = scanParagraphs(cell, stop, end, listHeaderLevel, info, &stop);
  *cursor = stop;
  if (cell != nullptr) Edr_Obj_releaseHandle(doc, cell);
  if (row != nullptr) Edr_Obj_releaseHandle(doc, row);
  if (table != nullptr) Edr_Obj_releaseHandle(doc, table);
  info->nesting--;
  return err;
}

/* ---- page and columns ----------------------------------------------------------------------- */

namespace {

// The control header's record when it is a top-level control with id.
int topControl(const unsigned char *header, const unsigned char *end, Hangul_DocInfo *info, uint32_t id,
               Hangul_Record *r, bool *match) {
  *match = false;
  if (header == nullptr || end == nullptr || info == nullptr) return Hangul_Err_Missing;
  if (info->doc == nullptr || info->sheet == nullptr) return Hangul_Err_Missing;
  // The tag compared below, 1095, is 4 << 8 | 71: a control header with level byte 4. A control at
  // a deeper level leaves match false and returns 0, which the callers treat as nothing to do.
  int err = Hangul_Record_read(header, end, r);
  if (err != 0) return err;
  *match = r->tag == 1095 && r->size >= 4 && Hangul_get32(r->data) == id;
  return 0;
}

// Without a section group the rule is still registered but attached to nothing, and that is no
// error.
int attachToSection(Edr_StyleRule **rule, int err, Hangul_DocInfo *info) {
  int32_t id = 0;
  err = registerRule(rule, &id, err, info);
  if (err == 0 && info->section != nullptr) err = Edr_Obj_setGroupStyle(info->doc, info->section, id);
  return err;
}

} // namespace

// Reads the page definition behind a section control into info and turns it into the section's
// style. The search key 2121 is 8 << 8 | 73, one level below the control.
int Hangul_Page_parse(const unsigned char *header, const unsigned char *end, Hangul_DocInfo *info) {
  Hangul_Record h;
  bool match = false;
  int err = topControl(header, end, info, IdSection, &h, &match);
  if (err != 0 || !match) return err;
  const unsigned char *page = nullptr;
  err = Hangul_Veneer_findBlockId(&page, 2121, h.next, (size_t)(end - h.next));
  if (err != 0) return err;
  Hangul_Record r;
  err = Hangul_Record_read(page, end, &r);
  if (err != 0) return err;
  if (r.size < 40) return Hangul_Err_Malformed;
  uint32_t v[10];
  for (int i = 0; i < 10; i++) v[i] = Hangul_get32(r.data + 4 * i);
  // The values are stored before any style is built, because Hangul_MulCol_parse works out column
  // widths from them. They stay available even if the rule below fails.
  info->paperWidth = v[0];
  info->paperHeight = v[1];
  info->leftMargin = v[2];
  info->rightMargin = v[3];
  info->topMargin = v[4];
  info->bottomMargin = v[5];
  info->headerMargin = v[6];
  info->footerMargin = v[7];
  info->gutterMargin = v[8];
  info->pageProperty = v[9];
  bool landscape = v[9] & 1;
  Edr_StyleRule *rule = nullptr;
  err = Edr_StyleRule_create(&rule);
  if (err != 0) return err;
  Edr_Style_Property p = {};
  err = Hangul_Edr_addPropertyLength(rule, &p, Edr_StyleP_MarginTop, v[4]);
  if (err == 0) err = Hangul_Edr_addPropertyLength(rule, &p, Edr_StyleP_MarginLeft, v[2]);
  if (err == 0) err = Hangul_Edr_addPropertyLength(rule, &p, Edr_StyleP_MarginBottom, v[5]);
  if (err == 0) err = Hangul_Edr_addPropertyLength(rule, &p, Edr_StyleP_MarginRight, v[3]);
  // The stored sizes keep the order of the record; only the style gets width and height exchanged.
  // Hangul_MulCol_parse makes the same choice from pageProperty.
  if (err == 0) err = Hangul_Edr_addSizeStyle(rule, landscape ? v[1] : v[0], landscape ? v[0] : v[1]);
  // 8 points: 7281 is already a length (taken as HWP units it would be
  // 72.8 points, and every line of the section would stand that tall).
  if (err == 0) err = Hangul_Edr_addPropertyActualLength(rule, &p, Edr_StyleP_FontSize, 7281);
  if (err == 0) {
    static const char face[] = "Haansoft Batang";
    uint16_t *copy = (uint16_t *)Pal_Mem_malloc(sizeof face * 2);
    if (copy == nullptr) {
      err = 1;
    } else {
      // Copies the terminating zero too, which makes 16 units; the property is given the 15
      // characters without it.
      for (size_t i = 0; i < sizeof face; i++) copy[i] = (uint16_t)face[i];
      // p still holds the property added before, so it is cleared before being filled by hand. The
      // copy is handed to p, and p is destroyed once the rule has been offered it.
      Edr_Style_clearProperty(&p);
      Edr_Style_setPropertyString(&p, Edr_StyleP_FontFamily, copy, 15);
      err = Edr_StyleRule_addProperty(rule, &p);
      Edr_Style_destroyProperty(&p);
    }
  }
  if (err == 0) err = Hangul_Edr_addPropertyColor(rule, &p, Edr_StyleP_BackgroundColor, 0x00FFFFFF);
  if (err == 0) err = Hangul_Edr_addPropertyType(rule, &p, Edr_StyleP_WhiteSpace, Edr_StyleV_Wrap);
  if (err == 0) err = Hangul_Edr_addPropertyType(rule, &p, Edr_StyleP_Display, Edr_StyleV_Block);
  if (err == 0) {
    Edr_Style_LineHeight *lh = nullptr;
    err = Edr_Style_LineHeight_create(&lh, 1, 0x780000, 0x640000);
    if (err == 0) {
      Edr_Style_clearProperty(&p);
      Edr_Style_setPropertyLineHeight(&p, Edr_StyleP_KeldaLineHeight, lh);
      err = Edr_StyleRule_addProperty(rule, &p);
      Edr_Style_destroyProperty(&p);
    }
  }
  return attachToSection(&rule, err, info);
}

// Turns a column control into a column style for the section. It uses the paper size and margins
// in info, so Hangul_Page_parse has to have run first for the widths to fit the page.
int Hangul_MulCol_parse(const unsigned char *header, const unsigned char *end, Hangul_DocInfo *info) {
  Hangul_Record h;
  bool match = false;
  int err = topControl(header, end, info, IdColumns, &h, &match);
  if (err != 0 || !match) return err;
  if (h.size < 8) return Hangul_Err_Malformed;
  // The count is in bits 2 to 5: a byte of 0x0C gives 3. Fewer than two columns need no style, so
  // the function ends there.
  uint32_t n = (h.data[4] >> 2) & 0xF;
  if (n < 2) return 0;
  bool same = (h.data[5] >> 4) & 1;
  uint32_t gap = Hangul_get16(h.data + 6);
  // Unequal columns list n widths with n - 1 gaps between them, 2n - 1 values of two bytes. Three
  // columns need 8 + 10 = 18 bytes.
  if (!same && h.size < 8 + 4 * n - 2) return Hangul_Err_Malformed;
  Edr_Style_Columns *cols = nullptr;
  err = Edr_Style_Columns_create(&cols, (int32_t)n, same ? 1 : 2, 0);
  if (err != 0) return err;
  bool landscape = info->pageProperty & 1;
  // Computed in signed 64 bits, so margins wider than the paper come out negative and are set to 0
  // instead of wrapping to a huge width.
  int64_t available = (int64_t)(landscape ? info->paperHeight : info->paperWidth) - info->leftMargin - info->rightMargin;
  if (available < 0) available = 0;
  uint64_t sum = 0;
  if (!same)
    for (uint32_t i = 0; i < 2 * n - 1; i++) sum += Hangul_get16(h.data + 8 + 2 * i);
  for (uint32_t i = 0; i < n; i++) {
    uint64_t w = 0, g = 0;
    // Also taken when the listed values add up to 0, which avoids dividing by that sum. With 40000
    // available, a gap of 1000 and three columns, 38000 / 3 gives a width of 12666.
    if (same || sum == 0) {
      int64_t rest = available - (int64_t)gap * (n - 1);
      w = rest > 0 ? (uint64_t)rest / n : 0;
      g = i + 1 < n ? gap : 0;
    } else {
      // The listed values are shares of the available width. Values 10000, 2000 and 8000 add up to
      // 20000, so 40000 available gives a width of 20000, a gap of 4000 and a width of 16000.
      w = (uint64_t)available * Hangul_get16(h.data + 8 + 4 * i) / sum;
      // The last column has no gap, and its gap would lie beyond the bytes checked above, so it
      // must not be read.
      g = i + 1 < n ? (uint64_t)available * Hangul_get16(h.data + 10 + 4 * i) / sum : 0;
    }
    Edr_Style_Column c = {Hangul_lengthFromHwp((uint32_t)(w > 0xFFFFFFFFu ? 0xFFFFFFFFu : w)),
                          Hangul_lengthFromHwp((uint32_t)(g > 0xFFFFFFFFu ? 0xFFFFFFFFu : g))};
    Edr_Style_Columns_fill(cols, (int32_t)i, &c);
  }
  Edr_StyleRule *rule = nullptr;
  err = Edr_StyleRule_create(&rule);
  Edr_Style_Property p = {};
  if (err == 0) {
    Edr_Style_setPropertyColumns(&p, cols);
    // The property now holds the columns. Clearing the pointer keeps the destroy call below from
    // releasing them a second time; that call is for the case where no rule could be created.
    cols = nullptr;
    err = Edr_StyleRule_addProperty(rule, &p);
    Edr_Style_destroyProperty(&p);
  }
  Edr_Style_Columns_destroy(cols);
  if (err == 0) err = Hangul_Edr_addPropertyType(rule, &p, Edr_StyleP_Display, Edr_StyleV_KeldaMultiColumn);
  // With no rule there is nothing to register, so the creation error goes straight back.
  if (rule == nullptr) return err;
  return attachToSection(&rule, err, info);
}
