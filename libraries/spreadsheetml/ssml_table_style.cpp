// The table-style engine: a table's style resolved among the workbook's
// and the built-in styles, registered with the sheet, its borders laid
// onto the line model and its fonts merged into the covered cells.
#include <string.h>

#include "libraries/excel/compact_table.h"
#include "libraries/excel/table_styles.h"
#include "libraries/excel/cell_fills.h"
#include "libraries/excel/workbook.h"
#include "libraries/ooxml/ooxml_values.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/spreadsheetml/ssml_internal.h"
#include "libraries/spreadsheetml/ssml_table.h"
#include "libraries/strings/text/ustring.h"

void Ssml_FontOverlay_destroy(Ssml_FontOverlay *overlay) {
  if (overlay == nullptr) return;
  for (int32_t i = 0; i < overlay->capacity; i++)
    if (overlay->entries[i].row >= 0) Pal_Mem_free(overlay->entries[i].font);
  Pal_Mem_free(overlay->entries);
  memset(overlay, 0, sizeof *overlay);
}

namespace {

struct Ssml_BuiltInPair {
  int32_t type, dxf;
};
struct Ssml_BuiltInDxf {
  int32_t font, fill, border;
};
struct Ssml_BuiltInFont {
  int32_t bold, theme;
  const char *tint;
};
struct Ssml_BuiltInFill {
  int32_t theme;
  const char *tint;
};
struct Ssml_BuiltInBorder {
  int32_t lines[6]; // bottom, top, left, right, inner vertical, inner horizontal
};
struct Ssml_BuiltInLine {
  int32_t style, theme;
  const char *tint;
};

#include "libraries/spreadsheetml/ssml_table_data.inc"

const char *const KindWords[3] = {"Medium", "Light", "Dark"};

// The row of a built-in style name in the table or pivot rows, or -1.
int32_t builtInRow(const uint16_t *name, int pivot) {
  if (name == nullptr || ustrlen(name) <= 10) return -1;
  if (ustrncmpchar(name, "TableStyle", 10) != 0 && ustrncmpchar(name, "PivotStyle", 10) != 0) return -1;
  const uint16_t *rest = name + 10;
  for (int kind = 0; kind < 3; kind++) {
    size_t n = strlen(KindWords[kind]);
    if (ustrncmpchar(rest, KindWords[kind], n) != 0) continue;
    const uint16_t *digits = rest + n;
    int32_t number = 0, count = 0;
    while (digits[count] >= '0' && digits[count] <= '9') {
      if (++count > 2) return -1; // two digits at most
      number = number * 10 + (digits[count - 1] - '0');
    }
    if (count == 0) return -1;
    static const int32_t TableLimits[3] = {28, 21, 11}, TableBase[3] = {28, 49, 60};
    static const int32_t PivotBase[3] = {28, 56, 84};
    if (number < 1 || number > (pivot ? 28 : TableLimits[kind])) return -1;
    return (pivot ? PivotBase[kind] : TableBase[kind]) - number;
  }
  return -1;
}

void themeColour(Ssml_Context *c, int32_t theme, const char *tint, uint8_t rgba[4]) {
  int32_t index = theme;
  Ssml_Stylesheet_adjustThemeIndex(&index);
  if (Ssml_themeColour(c, index, rgba) != 0) rgba[0] = rgba[1] = rgba[2] = 0, rgba[3] = 255;
  if (tint != nullptr && tint[0] != 0) Ooxml_Util_Colour_addTint(rgba, tint);
}

Ssml_Border *builtInBorder(Ssml_Context *c, const Ssml_BuiltInBorder &b, bool inner, int32_t none) {
  auto *border = (Ssml_Border *)Pal_Mem_calloc(1, sizeof(Ssml_Border));
  if (border == nullptr) return nullptr;
  Ssml_Stylesheet_initialiseBorder(c, border, none);
  // Outer: sides 0-3 from lines 0-3; inner: vertical (side 2) and horizontal (side 1).
  const int32_t sides[2][4] = {{0, 1, 2, 3}, {-1, 5, 4, -1}};
  for (int side = 0; side < 4; side++) {
    int32_t k = inner ? sides[1][side] : sides[0][side];
    if (k < 0 || b.lines[k] < 0) continue;
    const Ssml_BuiltInLine &line = defTableLines[b.lines[k]];
    border->style[side] = line.style;
    themeColour(c, line.theme, line.tint, border->colour[side]);
    border->colourIndex[side] = CompactTable_OwnColour;
  }
  return border;
}

// The built-in DXFs as the workbook's list 0, made on first need.
int builtInDxfs(Ssml_Context *c, int pivotNotTabular) {
  CompactTable_Workbook *wb = c->workbook;
  if (wb->dxfs[0] != nullptr) return 0;
  int err = CompactTable_createDxfList(wb, 0, 13);
  const int32_t count = (int32_t)(sizeof defTableDxfs / sizeof defTableDxfs[0]);
  for (int32_t i = 0; i < count && err == 0; i++) {
    const Ssml_BuiltInDxf &d = defTableDxfs[i];
    CompactTable_Dxf *dxf = CompactTable_addDxf(wb, 0);
    if (dxf == nullptr) {
      err = Error_OutOfMemory;
      break;
    }
    if (d.font >= 0) {
      const Ssml_BuiltInFont &f = defTableFonts[d.font];
      Ssml_Font *font = Ssml_Font_create();
      if (font == nullptr) {
        err = Error_OutOfMemory;
        break;
      }
      font->flags = 0;
      if (f.bold != -1) font->weight = 34, font->flags |= Ssml_Font_BoldGiven;
      if (f.theme != -1) {
        themeColour(c, f.theme, f.tint, font->colour);
        font->flags |= Ssml_Font_ColourGiven;
      }
      dxf->font = font;
    }
    if (d.fill >= 0) {
      auto *fill = (CompactTable_Fill *)Pal_Mem_calloc(1, sizeof(CompactTable_Fill));
      if (fill == nullptr) {
        err = Error_OutOfMemory;
        break;
      }
      themeColour(c, defTableFills[d.fill].theme, defTableFills[d.fill].tint, fill->foreground);
      memcpy(fill->background, fill->foreground, 4);
      fill->pattern = 1;
      fill->foregroundIndex = fill->backgroundIndex = CompactTable_OwnColour;
      dxf->fill = fill;
    }
    if (d.border >= 0) {
      const Ssml_BuiltInBorder &b = defTableBorders[d.border];
      bool outer = b.lines[0] >= 0 || b.lines[1] >= 0 || b.lines[2] >= 0 || b.lines[3] >= 0;
      bool inner = b.lines[4] >= 0 || b.lines[5] >= 0;
      if (outer && (dxf->borders = builtInBorder(c, b, false, 14)) == nullptr) err = Error_OutOfMemory;
      if (err == 0 && inner &&
          (dxf->borderDetail = builtInBorder(c, b, true, pivotNotTabular ? 0 : 14)) == nullptr)
        err = Error_OutOfMemory;
    }
  }
  return err;
}

int styleFonts(Ssml_Context *c, Ssml_CurrentTable *t, const Ssml_BuiltInPair *pairs, int32_t count, int list);

const Ssml_TableStyle *workbookStyle(const Ssml_Context *c, const uint16_t *name) {
  if (name == nullptr) return nullptr;
  for (int32_t i = 0; i < c->tableStyleCount; i++)
    if (c->tableStyles[i].name != nullptr && ustrcmp(c->tableStyles[i].name, name) == 0)
      return c->tableStyles[i].count > 0 ? &c->tableStyles[i] : nullptr;
  return nullptr;
}

// Registers the area and its workbook style with the sheet, whose fill
// walk then shows the style's fills.
int registerTable(Ssml_Context *c, Ssml_CurrentTable *t, const Ssml_TableStyle *style) {
  CompactTable *table = c->ws.table;
  int pivot = t->pivot != nullptr;
  CompactTable_CellAddress first = {t->firstRow, t->firstColumn}, last = {t->lastRow, t->lastColumn};
  CompactTable_Tbl_Pivot *layout = nullptr;
  int err = CompactTable_Tbl_addInfo(table, style->name, (int)t->flags, &first, &last, &layout);
  CompactTable_TblStyle *registered = nullptr;
  if (err == 0) err = CompactTable_Tbl_addStyle(table, CompactTable_TblStyle_Custom, style->name, &registered);
  for (int32_t i = 0; i < style->count && err == 0; i++) {
    const Ssml_TableStyleElement &e = style->elements[i];
    // A DXF id that names no format of the workbook means none.
    if (e.type >= 30 || CompactTable_nthDxf(c->workbook, 1, e.dxfId) == nullptr) continue;
    err = CompactTable_Tbl_addStyleElement(registered, e.type, e.dxfId, pivot);
  }
  if (err == 0 && style->count > 0) {
    Ssml_BuiltInPair *pairs = (Ssml_BuiltInPair *)Pal_Mem_malloc((size_t)style->count * sizeof(Ssml_BuiltInPair));
    if (pairs == nullptr) return Error_OutOfMemory;
    for (int32_t i = 0; i < style->count; i++) pairs[i] = {style->elements[i].type, style->elements[i].dxfId};
    err = styleFonts(c, t, pairs, style->count, 1);
    Pal_Mem_free(pairs);
  }
  return err;
}

// Whether an element type's area holds the cell (fonts only go to these).
bool inArea(const Ssml_CurrentTable *t, int32_t type, int32_t row, int32_t column) {
  bool header = (t->flags & Ssml_Tbl_HeaderRow) && row == t->firstRow;
  bool total = (t->flags & Ssml_Tbl_TotalsRow) && row == t->lastRow;
  bool first = (t->flags & Ssml_Tbl_FirstColumn) && column == t->firstColumn;
  bool last = (t->flags & Ssml_Tbl_LastColumn) && column == t->lastColumn;
  switch (type) {
  case 0: return true;
  case 7: return last;
  case 8: return first;
  case 9: return header;
  case 10: return total;
  case 11: return header && first;
  case 12: return header && last;
  case 13: return total && first;
  case 14: return total && last;
  default: return false;
  }
}

// The style's font properties merged into the fonts of the cells of the
// range: for each cell, the element of highest precedence that gives a
// property gives it (weight only upwards; colour over an automatic one).
int styleFonts(Ssml_Context *c, Ssml_CurrentTable *t, const Ssml_BuiltInPair *pairs, int32_t count, int list) {
  static const int32_t Order[] = {14, 13, 12, 11, 10, 9, 8, 7, 0};
  CompactTable *table = c->ws.table;
  CompactTable_CellStore *store = table->store;
  int err = 0;
  for (int32_t i = 0; i < store->count && err == 0; i++) {
    CompactTable_CellData *cell = &store->cells[i];
    if (cell->row < t->firstRow || cell->row > t->lastRow || cell->column < t->firstColumn ||
        cell->column > t->lastColumn || cell->text == nullptr)
      continue;
    bool bold = false, coloured = false;
    uint8_t colour[4] = {0, 0, 0, 255};
    for (int32_t type : Order) {
      if (!inArea(t, type, cell->row, cell->column)) continue;
      for (int32_t k = 0; k < count; k++) {
        if (pairs[k].type != type) continue;
        const CompactTable_Dxf *dxf = CompactTable_nthDxf(c->workbook, list, pairs[k].dxf);
        const Ssml_Font *f = dxf != nullptr ? (const Ssml_Font *)dxf->font : nullptr;
        if (f == nullptr) continue;
        if (!bold && (f->flags & Ssml_Font_BoldGiven) && f->weight == 34) bold = true;
        if (!coloured && (f->flags & Ssml_Font_ColourGiven)) {
          memcpy(colour, f->colour, 4);
          coloured = true;
        }
      }
    }
    if (!bold && !coloured) continue;
    for (CompactTable_CellData *run = cell; run != nullptr && err == 0; run = run->nextRun) {
      int32_t index = run->fontIndex != 0 ? run->fontIndex - 1
                      : cell->xfIndex < c->workbook->xfCount ? c->workbook->xfs[cell->xfIndex].font
                                                             : 0;
      if (index < 0 || index >= c->fontCount || c->fonts[index] == nullptr) continue;
      const Ssml_Font *base = c->fonts[index];
      size_t size = sizeof(Ssml_Font) + (base->hasName ? (size_t)ustrlen(base->name) * sizeof(uint16_t) : 0);
      Ssml_Font *copy = (Ssml_Font *)Pal_Mem_malloc(size);
      if (copy == nullptr) {
        err = Error_OutOfMemory;
        break;
      }
      memcpy(copy, base, size);
      bool changed = false;
      if (bold && copy->weight != 34) copy->weight = 34, changed = true;
      bool automatic = !(copy->flags & Ssml_Font_ColourGiven) ||
                       (copy->colour[0] == 0 && copy->colour[1] == 0 && copy->colour[2] == 0);
      if (coloured && automatic && memcmp(copy->colour, colour, 3) != 0) {
        memcpy(copy->colour, colour, 4);
        copy->colourIndex = CompactTable_OwnColour;
        copy->flags |= Ssml_Font_ColourGiven;
        changed = true;
      }
      if (!changed) {
        Pal_Mem_free(copy);
        continue;
      }
      int32_t found = 0;
      err = Ssml_Stylesheet_getFontIndex(c, copy, &found);
      if (err == 0 && found + 1 <= 0xFFFF) run->fontIndex = (uint16_t)(found + 1);
    }
  }
  return err;
}

// Registers the area and a built-in style with the sheet.
int registerBuiltIn(Ssml_Context *c, Ssml_CurrentTable *t, const uint16_t *name, int32_t row) {
  int pivot = t->pivot != nullptr;
  int err = builtInDxfs(c, pivot && t->pivot->form != 2);
  if (err != 0) return err;
  const Ssml_BuiltInPair *pairs = pivot ? defPivotStyleElems[row] : defTableStyleElems[row];
  CompactTable *table = c->ws.table;
  CompactTable_CellAddress first = {t->firstRow, t->firstColumn}, last = {t->lastRow, t->lastColumn};
  CompactTable_Tbl_Pivot *layout = nullptr;
  err = CompactTable_Tbl_addInfo(table, name, (int)t->flags, &first, &last, &layout);
  CompactTable_TblStyle *registered = nullptr;
  if (err == 0) err = CompactTable_Tbl_addStyle(table, CompactTable_TblStyle_Default, name, &registered);
  for (int k = 0; k < 13 && err == 0 && pairs[k].type >= 0; k++)
    err = CompactTable_Tbl_addStyleElement(registered, pairs[k].type, pairs[k].dxf, pivot);
  t->builtIn = 1;
  if (err == 0) err = styleFonts(c, t, pairs, 13, 0);
  return err;
}

} // namespace

void Ssml_Table_endTable(Ssml_Context *c) {
  if (c == nullptr || c->tableState == nullptr) return;
  Ssml_CurrentTable *t = c->tableState->current;
  int err = 0;
  if (t != nullptr && t->hasRange && c->ws.table != nullptr && t->styleName != nullptr) {
    int pivot = t->pivot != nullptr;
    const Ssml_TableStyle *style = workbookStyle(c, t->styleName);
    if (style != nullptr) {
      err = registerTable(c, t, style);
    } else {
      // A built-in style, or the workbook's default one.
      const uint16_t *name = t->styleName;
      int32_t row = builtInRow(name, pivot);
      if (row < 0) {
        const uint16_t *fallback = pivot ? c->defaultPivotStyle : c->defaultTableStyle;
        if (fallback != nullptr && ustrcmp(fallback, name) != 0) {
          name = fallback;
          row = builtInRow(name, pivot);
        }
      }
      if (row >= 0) err = registerBuiltIn(c, t, name, row);
    }
  }
  // A pivot's page fields, and its range unless tabular, show no inner lines.
  if (err == 0 && t != nullptr && t->hasRange && t->pivot != nullptr && c->ws.table != nullptr) {
    CompactTable_BorderLists *lines = c->ws.table->borders;
    if (t->pivot->hasPageRange)
      err = Ssml_Worksheet_setInnerBordersNone(lines, t->pivot->pageRange[0], t->pivot->pageRange[2],
                                               t->pivot->pageRange[1], t->pivot->pageRange[3]);
    if (err == 0 && t->pivot->form != 2)
      err = Ssml_Worksheet_setInnerBordersNone(lines, t->firstRow, t->lastRow, t->firstColumn, t->lastColumn);
  }
  Ssml_Table_destroyCurrent(c);
  Ssml_fail(c, err);
}
