// Cell attributes: document style rules turned into a cell's XF (font,
// alignment, fill, rotation) and a cell's XF and rules turned back into one
// style rule.
#include <string.h>

#include "libraries/excel/cell_fills.h"
#include "libraries/excel/cell_format.h"
#include "libraries/excel/numfmt/number_format.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"

namespace {

// Room for count + 1 entries: the list is sized to a power of two (the
// allocator keeps a block that already has that size), so appends stay
// linear; lists the readers allocated to their exact count grow the same way.
int growList(void **array, int32_t count, size_t size) {
  // A count of 3 asks for 4 entries, a count of 4 for 8, and counts 5 to 7 for the same 8 again.
  int32_t capacity = 4;
  while (capacity < count + 1) capacity *= 2;
  void *p = Pal_Mem_realloc(*array, (size_t)capacity * size);
  // The caller's pointer is not replaced on failure, and its count is raised only after success.
  if (p == nullptr) return 1;
  *array = p;
  return 0;
}

// Only these properties make a font. Rules that differ just in alignment or wrapping still share
// one entry of the font list.
const int32_t FontKeys[] = {Edr_StyleP_FontFamily, Edr_StyleP_FontSize,   Edr_StyleP_FontStyle,
                            Edr_StyleP_TextDecoration, Edr_StyleP_FontWeight, Edr_StyleP_Color,
                            Edr_StyleP_KeldaUnderlineType};

// A property missing from both rules counts as equal, one missing from a single rule does not. A
// null rule matches nothing, not even another null.
int sameFont(const Edr_StyleRule *a, const Edr_StyleRule *b) {
  if (a == nullptr || b == nullptr) return 0;
  for (int32_t key : FontKeys) {
    const Edr_Style_Property *x = Edr_StyleRule_getProperty(a, key);
    const Edr_Style_Property *y = Edr_StyleRule_getProperty(b, key);
    if ((x == nullptr) != (y == nullptr)) return 0;
    if (x != nullptr && !Edr_Style_arePropertiesEqual(x, y)) return 0;
  }
  return 1;
}

// The font-rule list index of the rule's font, appending a copy when no
// rule has it; the XF's stored font number.
int fontFor(CompactTable_Workbook *wb, const Edr_StyleRule *rule, uint16_t current, uint16_t *font) {
  int binary = wb->defaultXf == 15;
  int index = current;
  // With binary set, the stored numbers pass over 4: list index 3 is stored as 3 and list index 4
  // as 5. This turns a stored number into a list index; the end of the function does the reverse.
  if (binary && index > 4) index--;
  int found = -1;
  // The current font is tried first, so a cell keeps its number when the list holds several equal
  // fonts.
  if (index < wb->fontRuleCount && sameFont(wb->fontRules[index], rule)) found = index;
  for (int i = 0; found < 0 && i < wb->fontRuleCount; i++)
    if (sameFont(wb->fontRules[i], rule)) found = i;
  if (found < 0) {
    // Keeps the number within 16 bits after the step over 4: the last index allowed, 0xFFFD, is
    // stored as 0xFFFE.
    if (wb->fontRuleCount >= 0xFFFE) return 14;
    Edr_StyleRule *copy = nullptr;
    // The list gets its own copy, so the caller still owns rule.
    if (Edr_StyleRule_copy(&copy, rule) != 0) return 1;
    if (growList((void **)&wb->fontRules, wb->fontRuleCount, sizeof(Edr_StyleRule *)) != 0) {
      Edr_StyleRule_destroy(copy);
      return 1;
    }
    found = wb->fontRuleCount;
    wb->fontRules[wb->fontRuleCount++] = copy;
  }
  *font = (uint16_t)(binary && found > 3 ? found + 1 : found);
  return 0;
}

// A property the rule lacks leaves its bits in grbit2 as they were, so the cell keeps that part of
// its alignment.
void alignFrom(CompactTable_XF *xf, const Edr_StyleRule *rule) {
  const Edr_Style_Property *p = Edr_StyleRule_getProperty(rule, Edr_StyleP_TextAlign);
  if (p != nullptr) {
    uint16_t v = Edr_Style_getPropertyValue(p);
    // The low three bits hold the horizontal alignment; a value other than left, right or center
    // gives 0.
    xf->grbit2 = (uint16_t)((xf->grbit2 & ~7u) |
                            (v == Edr_StyleV_Left ? 1 : v == Edr_StyleV_Right ? 3 : v == Edr_StyleV_Center ? 2 : 0));
  }
  p = Edr_StyleRule_getProperty(rule, Edr_StyleP_KeldaTextBoxVerticalAlignment);
  if (p != nullptr) {
    uint16_t v = Edr_Style_getPropertyValue(p);
    int vertical = v == Edr_StyleV_Justify ? 3 : v == Edr_StyleV_Top ? 0 : v == Edr_StyleV_Bottom ? 2 : 1;
    // The vertical alignment sits in bits 4 to 6: bottom is 2 and becomes 0x20. Values not named
    // above count as 1.
    xf->grbit2 = (uint16_t)((xf->grbit2 & ~0x70u) | (unsigned)vertical << 4);
  }
  p = Edr_StyleRule_getProperty(rule, Edr_StyleP_WhiteSpace);
  // Wrapping is only switched on here. Another white-space value leaves the bit as it is.
  if (p != nullptr && Edr_Style_getPropertyValue(p) == Edr_StyleV_Wrap) xf->grbit2 |= 8;
}

// The merge area holding the address (first and last), or 0.
int mergeOf(const CompactTable *t, int32_t row, int32_t column, CompactTable_MergeArea *area) {
  if (t->store == nullptr) return 0;
  for (uint16_t i = 0; i < t->store->mergeCount; i++) {
    const CompactTable_MergeArea &m = t->store->merges[i];
    if (row >= m.firstRow && row <= m.lastRow && column >= m.firstColumn && column <= m.lastColumn) {
      *area = m;
      return 1;
    }
  }
  return 0;
}

// On success the list owns rule; on failure it still belongs to the caller, who must destroy it.
int appendCellRule(CompactTable_Workbook *wb, Edr_StyleRule *rule, uint16_t *index) {
  if (wb->cellRules == nullptr) {
    wb->cellRules = (CompactTable_CellRules *)Pal_Mem_calloc(1, sizeof(CompactTable_CellRules));
    if (wb->cellRules == nullptr) return 1;
  }
  CompactTable_CellRules *rules = wb->cellRules;
  // The highest index given out is 0xFFFE, which leaves 0xFFFF free to mean no rule in
  // setCellAttributes.
  if (rules->count >= 0xFFFF) return 14;
  if (growList((void **)&rules->rules, rules->count, sizeof(Edr_StyleRule *)) != 0) return 1;
  *index = rules->count;
  rules->rules[rules->count++] = rule;
  return 0;
}

// Creates the rule when there is none yet. It may exist even if adding the colour fails, so the
// caller destroys it on error.
int addColour(Edr_StyleRule **rule, const uint8_t rgba[4]) {
  if (*rule == nullptr && Edr_StyleRule_create(rule) != 0) return 1;
  Edr_Style_Property p;
  Edr_Style_initialiseProperty(&p);
  Edr_Style_setPropertyColor(&p, Edr_StyleP_BackgroundColor, rgba);
  return Edr_StyleRule_addProperty(*rule, &p);
}

} // namespace

// Each of font, fill and rotation may be null, which leaves that part of the XF as it is. The
// number format and parent are worked out anew on each call.
int CompactTable_setCellXF(CompactTable_CellData *cell, const Edr_StyleRule *font, const CompactTable_Fill *fill,
                           CompactTable *sheet, const int *rotation) {
  if (cell == nullptr || sheet == nullptr) return 16;
  CompactTable_Workbook *wb = sheet->workbook;
  if (wb == nullptr || wb->xfs == nullptr || cell->xfIndex >= wb->xfCount) return 8;
  // Changes are made to a copy, because other cells may use the same XF. getOrCreateXFi then
  // supplies the index for the result.
  CompactTable_XF xf = wb->xfs[cell->xfIndex];
  if (fill != nullptr) {
    xf.fls = (uint32_t)fill->pattern;
    xf.icvFore = fill->foregroundIndex;
    xf.systemFore = xf.systemBack = 0;
    memcpy(xf.rgbFore, fill->foreground, 4);
    xf.icvBack = fill->backgroundIndex;
    memcpy(xf.rgbBack, fill->background, 4);
  }
  if (rotation != nullptr) CompactTable_XF_setRotationAngle(&xf, *rotation);
  CompactTable_CellAddress at = {cell->row, cell->column};
  CompactTable_CellFormat scratch;
  const CompactTable_CellFormat *format = CompactTable_getCellValue(sheet, &at, &scratch);
  // The number format follows the value found at the address, not the cell's old XF; with no
  // format there it is 0.
  xf.ifmt = format != nullptr ? format->ifmt : 0;
  int parent = -1;
  // The parent is the first style XF with the same number format, or else the parent of the first
  // cell XF that has it. Without either, and for merged cells, it is 0.
  for (int i = 0; parent < 0 && i < wb->xfCount; i++)
    if (wb->xfs[i].style != 0 && wb->xfs[i].ifmt == xf.ifmt) parent = i;
  for (int i = 0; parent < 0 && i < wb->xfCount; i++)
    if (wb->xfs[i].style == 0 && wb->xfs[i].ifmt == xf.ifmt) parent = wb->xfs[i].parent;
  CompactTable_MergeArea merge = {};
  int merged = mergeOf(sheet, cell->row, cell->column, &merge);
  xf.parent = (uint16_t)(parent < 0 || merged ? 0 : parent);
  if (font != nullptr) {
    // The current font goes in by value, so it can safely be overwritten through the last
    // argument.
    int err = fontFor(wb, font, xf.font, &xf.font);
    if (err != 0) return err;
    alignFrom(&xf, font);
  }
  int index = -1;
  int err = getOrCreateXFi(sheet, &xf, &index);
  // The cell has not been changed yet, so on failure it keeps its old XF.
  if (err != 0) return err;
  // The store may not move from here on: the cell pointer stays good.
  CompactTable_noteCellHandedOut(sheet, cell, 0);
  cell->xfIndex = (uint16_t)index;
  if (!merged) return 0;
  // The other cells of the area take the XF, each with its own borders.
  CompactTable_CellStore *st = sheet->store;
  const CompactTable_CellAddress own = {cell->row, cell->column};
  int32_t from = CompactTable_findIndexForCell(sheet, &own) + 1;
  // Relies on the cells being ordered by row and then column: it starts after the cell itself and
  // can stop at the first one past the area's last corner.
  for (int32_t i = from; i < st->count && err == 0; i++) {
    CompactTable_CellData *c = CompactTable_CellStore_edit(st, i);
    if (c == nullptr) return 1;
    if (c->row > merge.lastRow || (c->row == merge.lastRow && c->column > merge.lastColumn)) break;
    // Between the corners the store also holds cells beside the area. For an area of columns 1 to
    // 3, cells in columns 0 and 4 of its middle rows are passed over.
    if (c->column < cell->column || c->column > merge.lastColumn) continue;
    // Copied afresh for each cell, so that the borders of one do not carry over to the next.
    CompactTable_XF own = wb->xfs[cell->xfIndex];
    // A cell without a valid XF has no borders to keep and takes those of the first cell.
    if (c->xfIndex < wb->xfCount) {
      const CompactTable_XF &mine = wb->xfs[c->xfIndex];
      memcpy(own.borderIndex, mine.borderIndex, sizeof own.borderIndex);
      memcpy(own.borderColour, mine.borderColour, sizeof own.borderColour);
      memcpy(own.borderStyle, mine.borderStyle, sizeof own.borderStyle);
    }
    int x = -1;
    err = getOrCreateXFi(sheet, &own, &x);
    if (err == 0) {
      CompactTable_noteCellHandedOut(sheet, c, 0);
      c->xfIndex = (uint16_t)x;
    }
  }
  return err;
}

// Only the fill's first cell is set here. Others get the fill only through setCellXF, when they
// are merged with it.
int CompactTable_setCellFillColour(CompactTable *table, const CompactTable_Fill *fill) {
  if (table == nullptr || fill == nullptr) return 16;
  CompactTable_CellAddress at = {fill->firstRow, fill->firstColumn};
  CompactTable_CellData *cell = CompactTable_getCellAtAddress(table, &at, 1);
  if (cell == nullptr) return 1;
  return CompactTable_setCellXF(cell, nullptr, fill, table, nullptr);
}

int CompactTable_setCellAttributes(Kelda_Context *, CompactTable *sheet, const CompactTable_CellAddress *address,
                                   Edr_StyleRule **ruleHolder, const int *rotation) {
  if (ruleHolder == nullptr) return 16;
  // The rule is taken over whatever the outcome: each path either destroys it or puts it in the
  // workbook's rules, and the caller's pointer is null from here on.
  Edr_StyleRule *rule = *ruleHolder;
  *ruleHolder = nullptr;
  if (sheet == nullptr || address == nullptr || rule == nullptr) {
    Edr_StyleRule_destroy(rule);
    return 16;
  }
  if (sheet->store == nullptr || sheet->workbook == nullptr) {
    Edr_StyleRule_destroy(rule);
    return 19;
  }
  CompactTable_CellAddress first = *address, last = *address;
  CompactTable_getAddressOfCellContainingAddress(sheet, address, &first, &last);
  CompactTable_CellData *cell = CompactTable_getCellAtAddress(sheet, &first, 1);
  if (cell == nullptr) {
    Edr_StyleRule_destroy(rule);
    return 1;
  }
  CompactTable_Workbook *wb = sheet->workbook;

  CompactTable_Fill fill;
  CompactTable_Fill *useFill = nullptr;
  CompactTable_CellAddress end = last;
  const Edr_Style_Property *background = Edr_StyleRule_getProperty(rule, Edr_StyleP_BackgroundColor);
  if (background != nullptr) {
    // Supplies the present fill as a start. The pattern and foreground are replaced below, the
    // background fields are not.
    CompactTable_getCellFillColour(sheet, &first, &fill);
    fill.firstRow = first.row;
    fill.firstColumn = first.column;
    CompactTable_MergeArea merge;
    fill.last = mergeOf(sheet, first.row, first.column, &merge) ? &end : nullptr;
    if (Edr_Style_getPropertyValue(background) == Edr_StyleV__Color) {
      const uint8_t *rgba = Edr_Style_getPropertyColor(background);
      fill.pattern = 1;
      memcpy(fill.foreground, rgba, 4);
      // Stays when the palette lacks the colour. Otherwise the first of the 56 entries equal in
      // all four bytes gives the index.
      fill.foregroundIndex = CompactTable_OwnColour;
      for (int i = 0; i < 56; i++)
        if (memcmp(wb->palette[i], rgba, 4) == 0) {
          fill.foregroundIndex = (uint8_t)i;
          break;
        }
    } else {
      // A background without a colour removes the fill: pattern 0 with a zeroed foreground.
      fill.pattern = 0;
      memset(fill.foreground, 0, 4);
      fill.foregroundIndex = 0;
    }
    useFill = &fill;
    // The fill is kept in the XF, not in the cell's rule, and getCellAttributes adds the property
    // back from there. Rules differing only in background can thus share an entry.
    Edr_StyleRule_removeProperty(rule, Edr_StyleP_BackgroundColor, nullptr);
    if (Edr_StyleRule_isEmpty(rule)) {
      Edr_StyleRule_destroy(rule);
      // Nothing but a background was set, so the cell's rule and font are left alone and only the
      // fill is passed on.
      rule = nullptr;
    }
  }
  const Edr_StyleRule *kept = nullptr;
  if (rule != nullptr) {
    // Means not found: the list never holds more than 0xFFFF rules, so this value fails the test
    // against the count.
    uint16_t index = 0xFFFF;
    CompactTable_locateStyleIndex(sheet, rule, &index);
    if (wb->cellRules != nullptr && index < wb->cellRules->count) {
      // An equal rule is already listed; the cell will use that one, so this copy is not needed.
      Edr_StyleRule_destroy(rule);
    } else {
      int err = appendCellRule(wb, rule, &index);
      if (err != 0) {
        Edr_StyleRule_destroy(rule);
        return err;
      }
    }
    // The cell array did not move: nothing was created since the lookup.
    cell->ruleIndex = index;
    // The font now comes from the cell's rule. A number other than 0 would make getCellAttributes
    // look in the font list as well.
    cell->fontIndex = 0;
    // Read from the list, as rule itself may have been destroyed above.
    kept = wb->cellRules->rules[index];
  }
  int err = CompactTable_setCellXF(cell, kept, useFill, sheet, rotation);
  if (err != 0) return err;
  // A value the cell holds takes its XF from the cell.
  CompactTable_CellFormat *format = CompactTable_findCellFormat(sheet->cellFormats, &first);
  // Keeps the value's XF in step with the cell's, whose index may just have changed.
  if (format != nullptr) format->xf = cell->xfIndex;
  return 0;
}

// The caller owns the rule in out. Without includeFont, a cell with neither a rule nor a fill
// gives 0 with out null.
int CompactTable_getCellAttributes(CompactTable *sheet, const CompactTable_CellAddress *address, Edr_StyleRule **out,
                                   int includeFont) {
  if (out != nullptr) *out = nullptr;
  if (sheet == nullptr || address == nullptr || out == nullptr || sheet->workbook == nullptr) return 16;
  CompactTable_CellData *cell = CompactTable_getCellAtAddress(sheet, address, 1);
  if (cell == nullptr) return 1;
  CompactTable_Workbook *wb = sheet->workbook;
  const CompactTable_CellRules *rules = wb->cellRules;
  const Edr_StyleRule *own = rules != nullptr && cell->ruleIndex < rules->count ? rules->rules[cell->ruleIndex] : nullptr;
  Edr_StyleRule *result = nullptr;
  // Copied because the fill and font are added below, and the listed rule may serve other cells.
  if (own != nullptr && Edr_StyleRule_copy(&result, own) != 0) return 1;
  CompactTable_Fill fill;
  int filled = CompactTable_getCellFillColour(sheet, address, &fill);
  int err = 0;
  if (filled) {
    uint32_t rgb = CompactTable_Fill_getRgb(sheet, &fill);
    // Red is taken from the lowest byte: 0xFF332211 gives 0x11, 0x22, 0x33, 0xFF.
    uint8_t rgba[4] = {(uint8_t)rgb, (uint8_t)(rgb >> 8), (uint8_t)(rgb >> 16), (uint8_t)(rgb >> 24)};
    err = addColour(&result, rgba);
  }
  if (err == 0 && includeFont) {
    const Edr_StyleRule *font = nullptr;
    // The cell's font number counts from 1, with 0 for none: 3 means fontRules[2]. The default
    // XF's rule stands in only when the cell has no rule of its own.
    if (cell->fontIndex != 0 && cell->fontIndex <= wb->fontRuleCount)
      font = wb->fontRules[cell->fontIndex - 1];
    else if (own == nullptr && rules != nullptr && wb->defaultXf < rules->count)
      font = rules->rules[wb->defaultXf];
    if (font != nullptr) {
      if (result == nullptr)
        err = Edr_StyleRule_copy(&result, font);
      else
        err = Edr_StyleRule_mergeRule(result, font, 0, nullptr);
    }
    // With the font asked for, a cell without a fill says so outright through a background of
    // none, so the result is never null here.
    if (err == 0 && !filled) {
      if (result == nullptr) err = Edr_StyleRule_create(&result);
      if (err == 0) {
        Edr_Style_Property p;
        Edr_Style_initialiseProperty(&p);
        Edr_Style_setPropertyType(&p, Edr_StyleP_BackgroundColor, Edr_StyleV_None);
        err = Edr_StyleRule_addProperty(result, &p);
      }
    }
  }
  // Errors of each kind come back as 1, and the half-built rule is destroyed, leaving out null.
  if (err != 0) {
    Edr_StyleRule_destroy(result);
    return 1;
  }
  *out = result;
  return 0;
}
