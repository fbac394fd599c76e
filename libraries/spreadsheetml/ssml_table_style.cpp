// The table-style engine: a table's style resolved among the workbook's
// and the built-in styles, registered with the sheet, its borders laid
// onto the line model and its fonts merged into the covered cells.
#include <string.h>

#include "libraries/excel/compact_table.h"
#include "libraries/excel/border_lists.h"
#include "libraries/excel/table_styles.h"
#include "libraries/excel/cell_fills.h"
#include "libraries/excel/workbook.h"
#include "libraries/formula/ssheet_style.h"
#include "libraries/ooxml/ooxml_values.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/spreadsheetml/ssml_internal.h"
#include "libraries/spreadsheetml/ssml_table.h"
#include "libraries/strings/text/ustring.h"

// Walks the whole capacity, not a count, because used entries may lie anywhere: a row of 0 or more
// marks an entry that owns its font, a negative row an empty one whose font pointer is left alone.
// Zeroing the struct at the end leaves capacity 0, so a second call frees no font twice.
void Ssml_FontOverlay_destroy(Ssml_FontOverlay *overlay) {
  if (overlay == nullptr) return;
  for (int32_t i = 0; i < overlay->capacity; i++)
    if (overlay->entries[i].row >= 0) Pal_Mem_free(overlay->entries[i].font);
  Pal_Mem_free(overlay->entries);
  memset(overlay, 0, sizeof *overlay);
}

namespace {

// One element of a built-in style: the element type, 0 to 29, and the index of its format in the
// built-in DXF list. A negative type ends a style's row of pairs before its thirteenth place.
struct Ssml_BuiltInPair {
  int32_t type, dxf;
};
// Indices into defTableFonts, defTableFills and defTableBorders. A negative index means the format
// has no such part, and builtInDxfs then leaves the matching pointer of the DXF as it was created.
struct Ssml_BuiltInDxf {
  int32_t font, fill, border;
};
// In both numbers -1 means not given. Any other bold value turns bold on, and a theme other than
// -1 gives a colour, with the tint applied to it.
struct Ssml_BuiltInFont {
  int32_t bold, theme;
  const char *tint;
};
struct Ssml_BuiltInFill {
  int32_t theme;
  const char *tint;
};
// Each entry is an index into defTableLines, or negative for no line. The first four become the
// outer border, the last two the inner one.
struct Ssml_BuiltInBorder {
  int32_t lines[6]; // bottom, top, left, right, inner vertical, inner horizontal
};
struct Ssml_BuiltInLine {
  int32_t style, theme;
  const char *tint;
};

#include "libraries/spreadsheetml/ssml_table_data.inc"

// The order is shared with TableLimits, TableBase and PivotBase in builtInRow, which are indexed
// by the same kind; a change here must be made there as well.
const char *const KindWords[3] = {"Medium", "Light", "Dark"};

// The style elements of the table being styled, for the engine's steps.
struct StyleRun {
  // Borrowed pointers: the run owns neither array. It lives on the stack of registerTable or
  // registerBuiltIn and is reached through tableState->run only while that function is working.
  const Ssml_BuiltInPair *pairs;
  const int32_t *sizes; // stripe sizes, or null (1 each)
  int32_t count;
  // The DXF list that the pairs' indices refer to: 0 for the built-in formats, 1 for the
  // workbook's own. The same index means different formats in the two.
  int list;
};
const StyleRun NoRun = {};

// Hands out the empty run when no style is being applied, so callers get a valid reference and can
// test run.pairs for null instead of checking the table state themselves.
const StyleRun &runOf(Ssml_Context *c) {
  return c->tableState != nullptr && c->tableState->run != nullptr ? *(const StyleRun *)c->tableState->run : NoRun;
}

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
      // Counting before the digit is added stops at a third digit, which also keeps number from
      // ever growing past 99.
      if (++count > 2) return -1; // two digits at most
      number = number * 10 + (digits[count - 1] - '0');
    }
    if (count == 0) return -1;
    static const int32_t TableLimits[3] = {28, 21, 11}, TableBase[3] = {28, 49, 60};
    static const int32_t PivotBase[3] = {28, 56, 84};
    // The bounds keep the result inside the block of its own kind. Light22, for example, would
    // otherwise give 49 - 22 = 27, which is the row of Medium1.
    if (number < 1 || number > (pivot ? 28 : TableLimits[kind])) return -1;
    return (pivot ? PivotBase[kind] : TableBase[kind]) - number;
  }
  return -1;
}

// A theme index that can't be resolved falls back to opaque black, and the tint is applied to that
// as well, so the caller gets a defined colour in either case. A null or empty tint leaves the
// colour unchanged.
void themeColour(Ssml_Context *c, int32_t theme, const char *tint, uint8_t rgba[4]) {
  int32_t index = theme;
  Ssml_Stylesheet_adjustThemeIndex(&index);
  if (Ssml_themeColour(c, index, rgba) != 0) rgba[0] = rgba[1] = rgba[2] = 0, rgba[3] = 255;
  if (tint != nullptr && tint[0] != 0) Ooxml_Util_Colour_addTint(rgba, tint);
}

// Builds one heap border from the six line indices, or returns null when memory runs out. A side
// without a line keeps the style given in none, since the loop writes just the sides that have
// one. For an inner border sides 0 and 3 are left so, because applyBorders reads inner lines from
// sides 1 and 2 alone.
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
    // The index marks the colour as given by its own RGBA value, so the bytes written just above
    // are what counts.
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
      // Flags start from nothing so that the font states just what the format gives. styleFonts
      // reads the Given flags to tell a property that is absent from one that is turned off.
      font->flags = 0;
      // 34 is the weight that styleFonts compares with to decide whether a font is bold, so the
      // two places must agree.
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
      // Foreground and background get the same tinted colour, and both are marked as own colours,
      // so neither falls back to a palette entry.
      memcpy(fill->background, fill->foreground, 4);
      fill->pattern = 1;
      fill->foregroundIndex = fill->backgroundIndex = CompactTable_OwnColour;
      dxf->fill = fill;
    }
    if (d.border >= 0) {
      const Ssml_BuiltInBorder &b = defTableBorders[d.border];
      // Outer and inner lines go into separate borders, and each is made only if it has at least
      // one line. A format with neither keeps both pointers null, and applyBorders then returns
      // without touching the sheet.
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

// The first style with the name decides. If it has no elements the answer is null rather than a
// later match, and Ssml_Table_endTable goes on to look for a built-in style of that name.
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
  int err = Ssml_Pivot_createLayout(t, &layout);
  if (err == 0) err = CompactTable_Tbl_addInfo(table, style->name, (int)t->flags, &first, &last, &layout);
  // Reached whether or not the steps before it succeeded, so the layout is released on the error
  // path too.
  CompactTable_Tbl_Pivot_destroy(&layout);
  CompactTable_TblStyle *registered = nullptr;
  if (err == 0) err = CompactTable_Tbl_addStyle(table, CompactTable_TblStyle_Custom, style->name, &registered);
  for (int32_t i = 0; i < style->count && err == 0; i++) {
    const Ssml_TableStyleElement &e = style->elements[i];
    // A DXF id that names no format of the workbook means none.
    if (e.type >= 30 || CompactTable_nthDxf(c->workbook, 1, e.dxfId) == nullptr) continue;
    err = CompactTable_Tbl_addStyleElement(registered, e.type, e.dxfId, pivot);
  }
  if (err == 0 && style->count > 0) {
    // Unlike the registration above, this copies all elements, including those with an unknown
    // type or DXF. They do no harm there: the style loops run over types 29 to 0 and skip a pair
    // whose DXF isn't found.
    Ssml_BuiltInPair *pairs = (Ssml_BuiltInPair *)Pal_Mem_malloc((size_t)style->count * sizeof(Ssml_BuiltInPair));
    if (pairs == nullptr) return Error_OutOfMemory;
    // Runs parallel to pairs: sizes[k] is the stripe width of pairs[k], and elementSize relies on
    // the shared index.
    int32_t *sizes = (int32_t *)Pal_Mem_malloc((size_t)style->count * sizeof(int32_t));
    if (sizes == nullptr) {
      Pal_Mem_free(pairs);
      return Error_OutOfMemory;
    }
    for (int32_t i = 0; i < style->count; i++) {
      pairs[i] = {style->elements[i].type, style->elements[i].dxfId};
      sizes[i] = style->elements[i].size;
    }
    StyleRun run = {pairs, sizes, style->count, 1};
    // The state now points at a local variable and two temporary arrays. There must be no return
    // between here and the reset to null below, or later calls would read freed memory through
    // runOf.
    c->tableState->run = &run;
    // The table part's own formats first: a workbook style only fills in.
    err = applyTableColumnDxfs(c);
    if (err == 0) err = applyTableHeaderTotalsRowDxfs(c, t);
    if (err == 0) err = processTableStyles(c, style, style->count, 1);
    if (err == 0) err = applyFonts(c, 0);
    c->tableState->run = nullptr;
    Pal_Mem_free(pairs);
    Pal_Mem_free(sizes);
  }
  return err;
}

// Declared ahead of its definition because inArea needs the stripe sizes.
int32_t elementSize(const StyleRun &run, int32_t type);

// Whether an element type's area holds the cell: the whole table, its
// stripes (of the data rows, by the stripes' sizes), its first and last
// columns, its header and totals rows and their corner cells.
bool inArea(const Ssml_CurrentTable *t, const StyleRun &run, int32_t type, int32_t row, int32_t column) {
  bool header = (t->flags & Ssml_Tbl_HeaderRow) && row == t->firstRow;
  bool total = (t->flags & Ssml_Tbl_TotalsRow) && row == t->lastRow;
  bool first = (t->flags & Ssml_Tbl_FirstColumn) && column == t->firstColumn;
  bool last = (t->flags & Ssml_Tbl_LastColumn) && column == t->lastColumn;
  // Row stripes count from the first data row, so a header row doesn't shift them;
  // processTableStyles starts its row bands at the same row.
  const int32_t dataFirst = t->firstRow + ((t->flags & Ssml_Tbl_HeaderRow) ? 1 : 0);
  // Which of two stripes of sizes a and b, repeating from start, holds at.
  auto stripe = [](int64_t at, int64_t start, int32_t a, int32_t b) { return (at - start) % ((int64_t)a + b) < a ? 0 : 1; };
  switch (type) {
  case 0: return true;
  case 3: case 4:
    return (t->flags & Ssml_Tbl_ColumnStripes) && !header && !total &&
           stripe(column, t->firstColumn, elementSize(run, 3), elementSize(run, 4)) == type - 3;
  case 5: case 6:
    return (t->flags & Ssml_Tbl_RowStripes) && !header && !total &&
           stripe(row, dataFirst, elementSize(run, 5), elementSize(run, 6)) == type - 5;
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

// The font properties a table style gives a cell: each from the element of
// highest precedence that gives it.
struct StyledFont {
  // The value and its Given flag are kept apart so that an element can turn a property off. If the
  // header element gives a weight that isn't bold, boldGiven is set and the whole-table element
  // can no longer make the header bold. Colour needs no second flag, since being given and having
  // a value are the same there.
  bool bold = false, italic = false, strike = false, coloured = false, underlined = false;
  bool boldGiven = false, italicGiven = false, strikeGiven = false, underlineGiven = false;
  int32_t underline = 0;
  uint8_t colour[4] = {0, 0, 0, 255};
  // Properties given as off don't count, because the merge only turns things on; a cell for which
  // this is false needs no font copy.
  bool any() const { return bold || italic || strike || coloured || underlined; }
};

// The style's font properties merged into the fonts of the cells of the
// range: for each cell, the element of highest precedence that gives a
// property gives it; bold, italic, strike-through and underline only turn
// on (what the cell's own font has stays), a colour goes over an automatic
// one.
int styleFonts(Ssml_Context *c, Ssml_CurrentTable *t, const Ssml_BuiltInPair *pairs, int32_t count, int list) {
  // From the narrowest area to the widest: corner cells, totals and header rows, first and last
  // columns, row stripes, column stripes, the whole table. The first element that gives a property
  // keeps it, so moving an entry changes which format wins.
  static const int32_t Order[] = {14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 0};
  const StyleRun &run = runOf(c);
  // Stripe sizes belong to the current run, so they are used only when the pairs passed in are
  // that run's own. For other pairs the stripes count as one row or column wide.
  const StyleRun sized = run.pairs == pairs ? run : StyleRun{pairs, nullptr, count, list};
  CompactTable *table = c->ws.table;
  CompactTable_CellStore *store = table->store;
  int err = 0;
  // Goes through the stored cells of the sheet rather than the positions of the range, so the cost
  // depends on how many cells exist and not on the table's area.
  for (int32_t i = 0; i < store->count && err == 0; i++) {
    CompactTable_CellData copy;
    // Cells are read first and opened for editing only after they pass the range and content
    // tests, so the store isn't asked for a writable cell for those outside the table or with
    // nothing to draw.
    const CompactTable_CellData *seen = CompactTable_CellStore_read(store, i, &copy);
    if (seen->row < t->firstRow || seen->row > t->lastRow || seen->column < t->firstColumn ||
        seen->column > t->lastColumn || (seen->text == nullptr && seen->type != CompactTable_CellType_Number))
      continue;
    CompactTable_CellData *cell = CompactTable_CellStore_edit(store, i);
    if (cell == nullptr) return Error_OutOfMemory;
    StyledFont s;
    for (int32_t type : Order) {
      if (!inArea(t, sized, type, cell->row, cell->column)) continue;
      for (int32_t k = 0; k < count; k++) {
        if (pairs[k].type != type) continue;
        const CompactTable_Dxf *dxf = CompactTable_nthDxf(c->workbook, list, pairs[k].dxf);
        const Ssml_Font *f = dxf != nullptr ? (const Ssml_Font *)dxf->font : nullptr;
        if (f == nullptr) continue;
        // The test on the Given flag comes before the value is read, and the weight alone decides:
        // a font that gives any weight other than 34 settles the property as not bold.
        if (!s.boldGiven && (f->flags & Ssml_Font_BoldGiven)) s.boldGiven = true, s.bold = f->weight == 34;
        if (!s.italicGiven && (f->flags & Ssml_Font_ItalicGiven))
          s.italicGiven = true, s.italic = (f->flags & Ssml_Font_Italic) != 0;
        if (!s.strikeGiven && (f->flags & Ssml_Font_StrikeGiven))
          s.strikeGiven = true, s.strike = (f->flags & Ssml_Font_Strike) != 0;
        if (!s.underlineGiven && (f->flags & Ssml_Font_UnderlineGiven))
          s.underlineGiven = true, s.underline = f->underline, s.underlined = f->underline != 0;
        if (!s.coloured && (f->flags & Ssml_Font_ColourGiven)) {
          memcpy(s.colour, f->colour, 4);
          s.coloured = true;
        }
      }
    }
    if (!s.any()) continue;
    const bool bold = s.bold, coloured = s.coloured;
    const uint8_t *colour = s.colour;
    for (CompactTable_CellData *run = cell; run != nullptr && err == 0; run = CompactTable_CellData_nextRun(run)) {
      // A run's fontIndex is stored one higher than the real index, with 0 meaning that the run
      // has no font of its own. A stored 5 is font 4; a stored 0 takes the font of the cell's
      // format, or font 0 when the format index is out of range.
      int32_t index = run->fontIndex != 0 ? run->fontIndex - 1
                      : cell->xfIndex < c->workbook->xfCount ? c->workbook->xfs[cell->xfIndex].font
                                                             : 0;
      if (index < 0 || index >= c->fontCount || c->fonts[index] == nullptr) continue;
      const Ssml_Font *base = c->fonts[index];
      // A named font holds its name at the end of its own allocation, so copying the struct alone
      // could cut it off. The size adds two bytes for each unit of the name: 14 more for a name of
      // seven letters.
      size_t size = sizeof(Ssml_Font) + (base->hasName ? (size_t)ustrlen(base->name) * sizeof(uint16_t) : 0);
      Ssml_Font *copy = (Ssml_Font *)Pal_Mem_malloc(size);
      if (copy == nullptr) {
        err = Error_OutOfMemory;
        break;
      }
      memcpy(copy, base, size);
      // Tracks whether the copy differs from the cell's font. If it doesn't, the copy is freed and
      // the run keeps its index, so no font is looked up or stored for nothing.
      bool changed = false;
      if (bold && copy->weight != 34) copy->weight = 34, changed = true;
      if (s.italic && !(copy->flags & Ssml_Font_Italic)) copy->flags |= Ssml_Font_Italic, changed = true;
      if (s.strike && !(copy->flags & Ssml_Font_Strike)) copy->flags |= Ssml_Font_Strike, changed = true;
      if (s.underlined && copy->underline == 0) copy->underline = s.underline, changed = true;
      // Automatic means no colour given, or black. A cell with red text (255, 0, 0) keeps it under
      // a style that gives white, while a cell with black text turns white, even if black was
      // given explicitly.
      bool automatic = !(copy->flags & Ssml_Font_ColourGiven) ||
                       (copy->colour[0] == 0 && copy->colour[1] == 0 && copy->colour[2] == 0);
      // Only the three colour bytes are compared; a difference in the fourth alone doesn't count
      // as a change.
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
      // fontIndex has 16 bits and holds the index plus one, so 65534 is the highest font index
      // that fits. Beyond that the run keeps the font it had, which loses the styling but never
      // points to a wrong font.
      if (err == 0 && found + 1 <= 0xFFFF) run->fontIndex = (uint16_t)(found + 1);
    }
  }
  return err;
}


/* ---- the style engine's borders ---- */


const int32_t MaxStyledCells = 1 << 22;

// Null when no table is open. applyBorders still works then and treats the range as neither
// built-in nor a pivot.
Ssml_CurrentTable *current(Ssml_Context *c) { return c->tableState != nullptr ? c->tableState->current : nullptr; }

// Returns at least 1: a missing element, a run without sizes and a size of 0 or less all count as
// 1. The modulo in inArea and the step in stripes depend on this, as a period of 0 would divide by
// zero in one and loop for ever in the other.
int32_t elementSize(const StyleRun &run, int32_t type) {
  for (int32_t k = 0; k < run.count; k++)
    if (run.pairs[k].type == type) return run.sizes != nullptr && run.sizes[k] > 0 ? run.sizes[k] : 1;
  return 1;
}

// Stripes of one kind: bands of size over [first, last], the first one at
// start, gap apart; each band's rows (or columns) to apply.
int stripes(Ssml_Context *c, const CompactTable_Dxf *dxf, bool rows, int32_t start, int32_t last, int32_t size,
            int32_t gap, int32_t across0, int32_t across1) {
  int err = 0;
  for (int64_t at = start; at <= last && err == 0; at += (int64_t)size + gap) {
    for (int64_t k = at; k < at + size && k <= last && err == 0; k++) {
      int32_t s[2] = {rows ? (int32_t)k : across0, rows ? across0 : (int32_t)k};
      int32_t e[2] = {rows ? (int32_t)k : across1, rows ? across1 : (int32_t)k};
      if (rows) s[1] = across0, e[1] = across1, s[0] = e[0] = (int32_t)k;
      else s[0] = across0, e[0] = across1, s[1] = e[1] = (int32_t)k;
      err = applyDxf(c, dxf, s, e, 0);
    }
  }
  return err;
}

} // namespace

// Finds the border styles that the sheet itself gives a position: those of the cell if it exists,
// else of its row's custom format, else of its column's. A cell that exists settles the matter
// even if its format has no borders.
int getXf(Ssml_Context *c, int32_t row, int32_t column, int32_t sides[4]) {
  // Filled in before the checks, so the sides are defined on every return, including the error
  // one; applyBorders relies on this when it ignores the result for the cell itself.
  for (int k = 0; k < 4; k++) sides[k] = CompactTable_Line_Grid;
  if (c == nullptr || c->workbook == nullptr || c->ws.table == nullptr) return Error_MissingArgument;
  const CompactTable_CellStore *store = c->ws.table->store;
  int32_t xf = -1, index = 0;
  if (Ssml_Utils_cellExists(nullptr, store, column, row, &index)) xf = CompactTable_CellStore_copy(store, index).xfIndex;
  int32_t style = 0;
  if (xf < 0 && Ssml_Utils_rowHasCustomFormat(nullptr, c->sheet, row, &style, nullptr)) xf = style;
  if (xf < 0 && Ssml_Utils_columnHasCustomFormat(nullptr, c->sheet, column, &style)) xf = style;
  // Both no format found and an index beyond the format table end here as success with all sides
  // left at Line_Grid, the value callers take as no border given.
  if (xf < 0 || xf >= c->workbook->xfCount) return 0;
  for (int k = 0; k < 4; k++) sides[k] = (int32_t)c->workbook->xfs[xf].borderStyle[k];
  return 0;
}

// Decides whether one side of a style's border replaces a stretch of line. Mode 0 is for the table
// style's elements and passes the default style along for the line store to weigh. Mode 1 is for
// the table part's own formats: these give way to a border set on the cell or its neighbour, and
// are dropped altogether under a built-in style, unless force is set.
int changeLine(const Ssml_Border *border, CompactTable_BorderLine *line, int side, int32_t neighbourStyle,
               int32_t defaultStyle, int32_t position, int mode, int force, int builtIn) {
  if (border == nullptr || line == nullptr) return 0;
  int32_t style = border->style[side];
  // Line_Grid in a style's border means that the side says nothing, so whatever line is there
  // stays.
  if (style == CompactTable_Line_Grid) return 0;
  const uint8_t *colour = border->colour[side];
  if (mode == 0) return Ssml_Worksheet_putLine(line, position, style, colour, 1, defaultStyle);
  if (force) return style == CompactTable_Line_None ? 0 : Ssml_Worksheet_putLine(line, position, style, colour, 0, 0);
  if (builtIn || neighbourStyle != CompactTable_Line_Grid) return 0;
  // A side explicitly set to none is still written, as a line of the default style, so that an
  // elements' line laid later meets an entry here. Its colour is palette slot 15, or mid grey if
  // there is none; only three bytes are copied, which leaves the alpha at 255.
  if (style == CompactTable_Line_None) {
    uint8_t grey[4] = {128, 128, 128, 255};
    const uint8_t *slot = SSheet_Palette_getDefaultColour(15);
    if (slot != nullptr) memcpy(grey, slot, 3);
    return Ssml_Worksheet_putLine(line, position, defaultStyle, grey, 0, 0);
  }
  return Ssml_Worksheet_putLine(line, position, style, colour, 0, 0);
}

// Lays the two borders over a range cell by cell: outer on the edges of the range, inner on the
// edges between its cells. A null end means the single cell at start, for which all four sides are
// outer. Cells beyond the sheet's row and column counts are skipped without an error.
int applyBorders(Ssml_Context *c, const Ssml_Border *outer, const Ssml_Border *inner, const int32_t *start,
                 const int32_t *end, int mode, int force) {
  if (outer == nullptr && inner == nullptr) return 0;
  Ssml_CurrentTable *t = current(c);
  if (c->ws.table == nullptr || start == nullptr) return Error_MissingArgument;
  const int32_t *last = end != nullptr ? end : start;
  CompactTable_BorderLists *lines = c->ws.table->borders;
  int32_t rows = c->ws.table->sizes->rowCount, columns = c->ws.table->sizes->columnCount;
  bool grid = c->sheet != nullptr && (c->sheet->flags & Ssml_Sheet_ShowGrid);
  bool builtIn = t != nullptr && t->builtIn;
  bool pivot = t != nullptr && t->pivot != nullptr;
  // The default line is the grid where the sheet shows it, and none where it doesn't. Under a
  // built-in pivot style it is none in both cases.
  int32_t defaultStyle = grid && (!builtIn || !pivot) ? CompactTable_Line_Grid : CompactTable_Line_None;
  int err = 0;
  for (int32_t r = start[0]; r <= last[0] && r < rows && err == 0; r++) {
    for (int32_t col = start[1]; col <= last[1] && col < columns && err == 0; col++) {
      int32_t sides[4];
      getXf(c, r, col, sides);
      int32_t other[4];
      // Neighbouring cells share an edge, so a side with no border of its own takes the touching
      // side of the neighbour: the top of row 5 looks at the bottom of row 4, the left of a column
      // at the right of the one before. Without this a border set only on the neighbour would go
      // unnoticed.
      if (sides[1] == CompactTable_Line_Grid && r > 0 && getXf(c, r - 1, col, other) == 0) sides[1] = other[0];
      if (sides[0] == CompactTable_Line_Grid && getXf(c, r + 1, col, other) == 0) sides[0] = other[1];
      if (sides[2] == CompactTable_Line_Grid && col > 0 && getXf(c, r, col - 1, other) == 0) sides[2] = other[3];
      if (sides[3] == CompactTable_Line_Grid && getXf(c, r, col + 1, other) == 0) sides[3] = other[2];
      // A cell on the rim of the range can have both kinds: in a range of rows 2 to 4, row 2 has
      // its top from outer and its bottom from inner.
      const Ssml_Border *top = r == start[0] ? outer : inner, *bottom = r == last[0] ? outer : inner;
      const Ssml_Border *left = col == start[1] ? outer : inner, *right = col == last[1] ? outer : inner;
      // Both lines stored before either is taken: storing one may move the
      // others (the second storing of the lower one moves nothing).
      CompactTable_BorderLists_storeRow(lines, r + 1);
      CompactTable_BorderLine *above = CompactTable_BorderLists_storeRow(lines, r);
      CompactTable_BorderLine *below = above != nullptr ? CompactTable_BorderLists_storeRow(lines, r + 1) : nullptr;
      if (above == nullptr || below == nullptr) err = Error_OutOfMemory;
      if (err == 0)
        err = changeLine(top, above, r == start[0] ? 1 : 1, sides[1], defaultStyle, col, mode, force, builtIn);
      // Inside the range the lower edge is read from side 1, not side 0, because an inner border
      // keeps its horizontal line there. The edge is visited again as the top of the next row, and
      // both visits then give the same style.
      if (err == 0)
        err = changeLine(bottom, below, r == last[0] ? 0 : 1, sides[0], defaultStyle, col, mode, force, builtIn);
      if (err == 0)
        err = changeLine(left, &lines->vertical[col], 2, sides[2], defaultStyle, r, mode, force, builtIn);
      // Vertical line col + 1 is the right edge of column col, so the vertical lists must have one
      // entry more than there are columns. As with the lower edge, an inner right edge uses side
      // 2, where the inner vertical line is kept.
      if (err == 0)
        err = changeLine(right, &lines->vertical[col + 1], col == last[1] ? 3 : 2, sides[3], defaultStyle, r, mode,
                         force, builtIn);
    }
  }
  return err;
}

// A null DXF or start is success with nothing done, so callers needn't test for a missing format.
// An ordinary table must stay within its last row and column; a pivot is let past that test, as
// its page range is given separately from the table's range.
int applyDxf(Ssml_Context *c, const CompactTable_Dxf *dxf, const int32_t *start, const int32_t *end, int mode) {
  if (c == nullptr || dxf == nullptr || start == nullptr) return 0;
  Ssml_CurrentTable *t = current(c);
  const int32_t *last = end != nullptr ? end : start;
  if (t != nullptr && (last[0] > t->lastRow || last[1] > t->lastColumn) && t->pivot == nullptr)
    return Ssml_Err_BadReference;
  // Fonts are merged for the whole table at its end (applyFonts).
  return applyBorders(c, (const Ssml_Border *)dxf->borders, (const Ssml_Border *)dxf->borderDetail, start, end, mode,
                      0);
}

int applyWholeTableStyle(Ssml_Context *c, const CompactTable_Dxf *dxf) {
  Ssml_CurrentTable *t = current(c);
  if (t == nullptr || dxf == nullptr) return 0;
  int32_t s[2] = {t->firstRow, t->firstColumn}, e[2] = {t->lastRow, t->lastColumn};
  return applyDxf(c, dxf, s, e, 0);
}

namespace {

// Without a whole-table element a built-in style still sets the range's
// lines apart: outer and inner sides none (blank inside a pivot).
int finishBuiltIn(Ssml_Context *c, Ssml_CurrentTable *t, bool whole) {
  if (whole || !t->builtIn) return 0;
  Ssml_Border outer = {}, inner = {};
  Ssml_Stylesheet_initialiseBorder(c, &outer, CompactTable_Line_Grid);
  Ssml_Stylesheet_initialiseBorder(c, &inner,
                                   t->pivot != nullptr && t->pivot->form != 2 ? CompactTable_Line_None
                                                                              : CompactTable_Line_Grid);
  int32_t s[2] = {t->firstRow, t->firstColumn}, e[2] = {t->lastRow, t->lastColumn};
  return applyBorders(c, &outer, &inner, s, e, 0, 0);
}

// Takes 64-bit bounds so that callers can pass computed edges such as dataRow - 2 unchecked. An
// empty or negative area is success with nothing drawn: with firstRow 0 and firstDataRow 0 the
// last row would be -2, and the call simply returns.
int applyArea(Ssml_Context *c, const CompactTable_Dxf *dxf, int64_t r0, int64_t c0, int64_t r1, int64_t c1) {
  if (r0 > r1 || c0 > c1 || r0 < 0 || c0 < 0) return 0;
  int32_t s[2] = {(int32_t)r0, (int32_t)c0}, e[2] = {(int32_t)r1, (int32_t)c1};
  return applyDxf(c, dxf, s, e, 0);
}

// Frees the list and leaves it empty, so a second element of the same type in the run finds no
// areas, and later clean-up of the ranges doesn't meet the old pointer.
void consume(Ssml_IndexList *list) {
  Pal_Mem_free(list->values);
  *list = {};
}

// Orders pairs by the first number, then the second. It compares instead of subtracting, since a
// difference of two 32-bit values could overflow and reverse the order.
int comparePairs(const void *a, const void *b) {
  const int32_t *x = (const int32_t *)a, *y = (const int32_t *)b;
  if (x[0] != y[0]) return x[0] < y[0] ? -1 : 1;
  return x[1] < y[1] ? -1 : x[1] > y[1] ? 1 : 0;
}

// The column subtotal of the level in the column at or above the row, if any.
bool subtotalColumn(const Ssml_IndexList &subtotals, int32_t row, int32_t column) {
  for (int32_t i = 0; i + 1 < subtotals.count; i += 2)
    if (subtotals.values[i + 1] == column && subtotals.values[i] <= row) return true;
  return false;
}

// A number counts as text here, as does a shared string that hasn't been given its text pointer,
// because both show something in the cell.
bool hasText(Ssml_Context *c, int32_t row, int32_t column) {
  const CompactTable_CellStore *store = c->ws.table->store;
  int32_t index = 0;
  if (!Ssml_Utils_cellExists(nullptr, store, column, row, &index)) return false;
  const CompactTable_CellData cell = CompactTable_CellStore_copy(store, index);
  return cell.text != nullptr || cell.sharedString >= 0 || cell.type == CompactTable_CellType_Number;
}

// Takes the first entry as the leftmost grand-total column, which needs the list to be in
// ascending order. Callers use the result as the limit that ordinary headings must stay left of.
int32_t firstGrandColumn(const Ssml_PivotRanges *r, int32_t otherwise) {
  return r != nullptr && r->grandTotalColumns.count > 0 ? r->grandTotalColumns.values[0] : otherwise;
}

// Runs of a level's column headings left of the first grand-total column.
int columnSubheadings(Ssml_Context *c, Ssml_CurrentTable *t, const CompactTable_Dxf *dxf, int level) {
  Ssml_PivotRanges *r = t->pivot->ranges;
  Ssml_IndexList &list = r->columnHeadings[level];
  const Ssml_IndexList &subtotals = r->columnSubtotals[level];
  int32_t pairs = list.count / 2, limit = firstGrandColumn(r, t->lastColumn + 1);
  Pal_qsort(list.values, (size_t)pairs, 2 * sizeof(int32_t), comparePairs);
  // With firstRow 2, firstHeaderRow 1 and two column fields this is row 5, down to which the
  // heading of a subtotal column is styled.
  int64_t headingBottom = (int64_t)t->firstRow + t->pivot->firstHeaderRow + t->pivot->columnFieldCount;
  int err = 0;
  for (int32_t i = 0; i < pairs && err == 0;) {
    int32_t row = list.values[2 * i], column = list.values[2 * i + 1];
    if (column >= limit) {
      i++;
      continue;
    }
    int32_t j = i, end = column;
    while (j + 1 < pairs && list.values[2 * (j + 1)] == row && list.values[2 * (j + 1) + 1] == end + 1 &&
           end + 1 < limit && !hasText(c, row, end + 1) && !subtotalColumn(subtotals, row, end + 1)) {
      j++;
      end++;
    }
    // A run that starts on a subtotal column isn't styled as a heading here.
    if (!subtotalColumn(subtotals, row, column)) err = applyArea(c, dxf, row, column, row, end);
    // A run ending before a labelled subtotal column styles that column's
    // heading down to the last heading row.
    int32_t next = end + 1;
    if (err == 0 && next < limit && next <= t->lastColumn && hasText(c, row, next) &&
        subtotalColumn(subtotals, row, next))
      err = applyArea(c, dxf, row, next, headingBottom < row ? row : headingBottom, next);
    i = j + 1;
  }
  consume(&list);
  return err;
}

// Runs of consecutive rows of a level's tabular headings in one column.
int tabularSubheadings(Ssml_Context *c, Ssml_CurrentTable *t, const CompactTable_Dxf *dxf, int level) {
  Ssml_PivotRanges *r = t->pivot->ranges;
  Ssml_IndexList &list = r->tabularRowHeadings[level];
  int32_t limit = r->grandTotalRows.count > 0 ? r->grandTotalRows.values[0] : t->lastRow + 1;
  int32_t pairs = list.count / 2;
  // Sorted by column, then row.
  for (int32_t i = 0; i < pairs; i++) {
    int32_t row = list.values[2 * i];
    // Swaps each pair in place so that comparePairs sorts by column first. The list stays in that
    // order, which is harmless because it is consumed at the end of this function.
    list.values[2 * i] = list.values[2 * i + 1], list.values[2 * i + 1] = row;
  }
  Pal_qsort(list.values, (size_t)pairs, 2 * sizeof(int32_t), comparePairs);
  int err = 0;
  for (int32_t i = 0; i < pairs && err == 0;) {
    int32_t column = list.values[2 * i], row = list.values[2 * i + 1], j = i;
    while (j + 1 < pairs && list.values[2 * (j + 1)] == column && list.values[2 * (j + 1) + 1] == list.values[2 * j + 1] + 1)
      j++;
    int32_t last = list.values[2 * j + 1];
    if (last >= limit) last = limit - 1;
    if (row < limit) err = applyArea(c, dxf, row, column, last, column);
    i = j + 1;
  }
  consume(&list);
  return err;
}

// The first subtotal column's bands between first-column subtotals and the
// pending column-header area.
int firstSubtotalBands(Ssml_Context *c, Ssml_CurrentTable *t, const CompactTable_Dxf *dxf) {
  Ssml_PivotInfo *p = t->pivot;
  Ssml_PivotRanges *r = p->ranges;
  int64_t h = (int64_t)t->firstRow + p->firstHeaderRow + 1;
  int32_t grand = firstGrandColumn(r, -1);
  int err = 0;
  if (r->firstColumnSubtotals.count > 0 && p->columnFieldCount > 1) {
    int64_t from = (int64_t)t->firstColumn + p->firstDataColumn;
    int64_t last = grand >= 0 ? grand - 1 : t->lastColumn;
    // Runs one step more than there are subtotals, for the columns after the last one; the test on
    // from ends it early when the last subtotal is also the last column.
    for (int32_t i = 0; i <= r->firstColumnSubtotals.count && err == 0 && from <= last; i++) {
      int64_t to = i < r->firstColumnSubtotals.count ? r->firstColumnSubtotals.values[i] : last;
      if (to > last) to = last;
      err = applyArea(c, dxf, h, from, t->lastRow, to);
      from = to + 1;
    }
  }
  if (err == 0 && r->hasPendingHeaderArea) {
    const int32_t *a = r->pendingHeaderArea;
    int64_t last = grand >= 0 && grand - 1 < a[3] ? grand - 1 : a[3];
    err = applyArea(c, dxf, a[0], a[1], a[2], last);
  }
  return err;
}

// The borders of a pivot's style areas, element by element.
int pivotElement(Ssml_Context *c, Ssml_CurrentTable *t, const CompactTable_Dxf *dxf, int32_t type,
                 const StyleRun &run) {
  Ssml_PivotInfo *p = t->pivot;
  Ssml_PivotRanges *r = p->ranges;
  uint32_t f = t->flags;
  // The pivot's offsets count from the table's first row and column, so these are sheet positions:
  // firstRow 3 with firstDataRow 2 puts the data at row 5.
  int64_t dataRow = (int64_t)t->firstRow + p->firstDataRow, dataColumn = (int64_t)t->firstColumn + p->firstDataColumn;
  int64_t h = (int64_t)t->firstRow + p->firstHeaderRow + 1;
  bool rowHeaders = (f & Ssml_Tbl_RowHeaders) != 0, columnHeaders = (f & Ssml_Tbl_ColumnHeaders) != 0;
  int err = 0;
  switch (type) {
  case 0:
    if (p->hasPageRange)
      err = applyArea(c, dxf, p->pageRange[0], p->pageRange[1], p->pageRange[2], p->pageRange[3]);
    // The page range is handled before this and doesn't depend on it; a pivot of a single cell
    // gets no whole-table border.
    if (err == 0 && t->cellCount > 1) err = applyWholeTableStyle(c, dxf);
    return err;
  case 1:
    return p->hasPageRange ? applyArea(c, dxf, p->pageRange[0], p->pageRange[1], p->pageRange[2], p->pageRange[1])
                           : 0;
  case 2:
    return p->hasPageRange
               ? applyArea(c, dxf, p->pageRange[0], (int64_t)p->pageRange[1] + 1, p->pageRange[2], p->pageRange[3])
               : 0;
  case 3: case 4: {
    if (!(f & Ssml_Tbl_ColumnStripes)) return 0;
    int32_t first = elementSize(run, 3), second = elementSize(run, 4);
    int32_t size = type == 3 ? first : second, gap = type == 3 ? second : first;
    // The second stripe starts after the first one's width. With sizes 2 and 1 and data from
    // column 3, type 3 takes columns 3, 4, 6 and 7, and type 4 takes 5 and 8.
    int64_t begin = (p->firstDataColumn == 0 ? t->firstColumn : dataColumn) + (type == 3 ? 0 : first);
    return begin > t->lastColumn ? 0
                                 : stripes(c, dxf, false, (int32_t)begin, t->lastColumn, size, gap,
                                           (int32_t)dataRow, t->lastRow);
  }
  case 5: case 6: {
    if (!(f & Ssml_Tbl_RowStripes)) return 0;
    int32_t first = elementSize(run, 5), second = elementSize(run, 6);
    int32_t size = type == 5 ? first : second, gap = type == 5 ? second : first;
    int64_t begin = (p->firstDataRow == 0 ? t->firstRow : dataRow) + (type == 5 ? 0 : first);
    return begin > t->lastRow ? 0
                              : stripes(c, dxf, true, (int32_t)begin, t->lastRow, size, gap, t->firstColumn,
                                        t->lastColumn);
  }
  case 8:
    if (!rowHeaders) return 0;
    // In form 0 the row headers take up the first column alone; in the other forms they reach up
    // to the column before the data.
    return applyArea(c, dxf, t->firstRow, t->firstColumn, t->lastRow,
                     p->form == 0 ? t->firstColumn : dataColumn - 1);
  case 9:
    return columnHeaders ? applyArea(c, dxf, (int64_t)t->firstRow + p->firstHeaderRow, t->firstColumn, dataRow - 1,
                                     t->lastColumn)
                         : 0;
  case 11:
    // The corner stops one row above the last header row, hence dataRow - 2. With firstDataRow 1
    // there is no row left for it, so that case is excluded.
    return columnHeaders && rowHeaders && p->firstDataRow != 1
               ? applyArea(c, dxf, t->firstRow, t->firstColumn, dataRow - 2, dataColumn - 1)
               : 0;
  case 12:
    return columnHeaders && rowHeaders && (f & Ssml_Tbl_LastColumn) && p->firstDataRow != 1
               ? applyArea(c, dxf, t->firstRow, t->lastColumn, t->firstRow, t->lastColumn)
               : 0;
  case 14:
    return (f & Ssml_Tbl_TotalsRow) && (f & Ssml_Tbl_LastColumn)
               ? applyArea(c, dxf, t->lastRow, t->lastColumn, t->lastRow, t->lastColumn)
               : 0;
  case 28:
    if (!(f & Ssml_Tbl_LastColumn) || r == nullptr || r->grandTotalColumns.count == 0) return 0;
    return applyArea(c, dxf, h, r->grandTotalColumns.values[0], t->lastRow,
                     r->grandTotalColumns.values[r->grandTotalColumns.count - 1]);
  case 29: {
    if (!(f & Ssml_Tbl_TotalsRow)) return 0;
    if (r != nullptr && r->grandTotalRows.count > 0) {
      for (int32_t i = 0; i < r->grandTotalRows.count && err == 0; i++)
        err = applyArea(c, dxf, r->grandTotalRows.values[i], t->firstColumn, r->grandTotalRows.values[i],
                        t->lastColumn);
      return err;
    }
    // Without recorded grand-total rows, a pivot with one row item and one data field has its
    // first data row styled as the total.
    if (p->rowItemCount == 1 && p->dataFieldCount == 1)
      return applyArea(c, dxf, dataRow, t->firstColumn, dataRow, t->lastColumn);
    return 0;
  }
  default: break;
  }
  // Everything below reads the recorded ranges, so a pivot without them is finished here.
  if (r == nullptr) return 0;
  if (type == 18) {
    for (int32_t i = 0; i + 1 < r->blankRows.count && err == 0; i += 2)
      err = applyArea(c, dxf, r->blankRows.values[i], p->form == 2 ? r->blankRows.values[i + 1] : t->firstColumn,
                      r->blankRows.values[i], t->lastColumn);
    consume(&r->blankRows);
    return err;
  }
  if (type >= 19 && type <= 21) {
    int level = type - 19;
    Ssml_IndexList &list = r->rowSubtotals[level];
    // Outside form 0 each level starts one column further right: level 2 with first column 1
    // starts at column 3. In form 0 the levels share the first column.
    int64_t from = (int64_t)t->firstColumn + (p->form != 0 ? level : 0);
    for (int32_t i = 0; i < list.count && err == 0; i++)
      err = applyArea(c, dxf, list.values[i], from, list.values[i], t->lastColumn);
    consume(&list);
    return err;
  }
  if (type >= 25 && type <= 27) {
    int level = type - 25;
    if (!rowHeaders || (level == 0 && p->rowFieldCount == 0)) return 0;
    if (p->form == 2) return tabularSubheadings(c, t, dxf, level);
    Ssml_IndexList &list = r->rowHeadings[level];
    int64_t from = (int64_t)t->firstColumn + (p->form == 1 ? level : 0);
    for (int32_t i = 0; i < list.count && err == 0; i++)
      err = applyArea(c, dxf, list.values[i], from, list.values[i], t->lastColumn);
    consume(&list);
    return err;
  }
  if (type >= 15 && type <= 17) {
    int level = type - 15;
    // The bands are drawn once, with level 0, and only with more than one data field. They come
    // before the level's own subtotal columns.
    if (level == 0 && p->dataFieldCount > 1) err = firstSubtotalBands(c, t, dxf);
    Ssml_IndexList &list = r->columnSubtotals[level];
    for (int32_t i = 0; i + 1 < list.count && err == 0; i += 2)
      err = applyArea(c, dxf, list.values[i], list.values[i + 1], t->lastRow, list.values[i + 1]);
    consume(&list);
    return err;
  }
  if (type >= 22 && type <= 24)
    return columnHeaders && r->columnHeadings[type - 22].count > 0 ? columnSubheadings(c, t, dxf, type - 22) : 0;
  return 0;
}

int processPivotStyles(Ssml_Context *c, Ssml_CurrentTable *t, const StyleRun &run, bool *whole) {
  int err = 0;
  // The descending order matters beyond precedence: types 22 to 24 read the columnSubtotals lists
  // that types 15 to 17 empty, so ascending order would leave the headings without their subtotal
  // columns.
  for (int32_t type = 29; type >= 0 && err == 0; type--) {
    for (int32_t k = 0; k < run.count && err == 0; k++) {
      if (run.pairs[k].type != type) continue;
      const CompactTable_Dxf *dxf = CompactTable_nthDxf(c->workbook, run.list, run.pairs[k].dxf);
      if (dxf == nullptr) continue;
      if (type == 0) *whole = true;
      err = pivotElement(c, t, dxf, type, run);
    }
  }
  return err;
}

} // namespace

// Takes the style from tableState->run and ignores its other arguments, so calling it without a
// run set does nothing. A pivot is passed on to processPivotStyles. For a table each known element
// becomes an area, from type 29 down to 0, so that narrow areas are applied before the stripes and
// the whole table.
int processTableStyles(Ssml_Context *c, const Ssml_TableStyle *, int32_t, int) {
  Ssml_CurrentTable *t = current(c);
  const StyleRun &run = runOf(c);
  if (t == nullptr || run.pairs == nullptr || t->cellCount > MaxStyledCells) return 0;
  bool whole = false;
  int err = 0;
  if (t->pivot != nullptr) {
    err = processPivotStyles(c, t, run, &whole);
    return err == 0 ? finishBuiltIn(c, t, whole) : err;
  }
  bool header = (t->flags & Ssml_Tbl_HeaderRow) != 0, total = (t->flags & Ssml_Tbl_TotalsRow) != 0;
  // With no data rows dataFirst is greater than dataLast, and stripes then draws nothing.
  int32_t dataFirst = t->firstRow + (header ? 1 : 0), dataLast = t->lastRow - (total ? 1 : 0);
  for (int32_t type = 29; type >= 0 && err == 0; type--) {
    for (int32_t k = 0; k < run.count && err == 0; k++) {
      if (run.pairs[k].type != type) continue;
      const CompactTable_Dxf *dxf = CompactTable_nthDxf(c->workbook, run.list, run.pairs[k].dxf);
      if (dxf == nullptr) continue; // an unknown DXF id is none
      int32_t s[2], e[2];
      switch (type) {
      case 0:
        whole = true;
        err = applyWholeTableStyle(c, dxf);
        break;
      case 3: case 4:
        if (t->flags & Ssml_Tbl_ColumnStripes) {
          int32_t first = elementSize(run, 3), second = elementSize(run, 4);
          int32_t size = type == 3 ? first : second, gap = type == 3 ? second : first;
          // Begin, size and gap together give the same pattern as inArea, so a cell's borders and
          // font come from the same stripe.
          int32_t begin = t->firstColumn + (type == 3 ? 0 : first);
          err = stripes(c, dxf, false, begin, t->lastColumn, size, gap, dataFirst, dataLast);
        }
        break;
      case 5: case 6:
        if (t->flags & Ssml_Tbl_RowStripes) {
          int32_t first = elementSize(run, 5), second = elementSize(run, 6);
          int32_t size = type == 5 ? first : second, gap = type == 5 ? second : first;
          int32_t begin = dataFirst + (type == 5 ? 0 : first);
          err = stripes(c, dxf, true, begin, dataLast, size, gap, t->firstColumn, t->lastColumn);
        }
        break;
      default:
        if (type > 14) break;
        // Starts from the whole range and narrows it by type. Type 12, the header's last cell,
        // moves the start to the last column and the end to the first row, which leaves one cell.
        s[0] = t->firstRow, s[1] = t->firstColumn, e[0] = t->lastRow, e[1] = t->lastColumn;
        if (type == 7 || type == 12 || type == 14) s[1] = t->lastColumn;
        if (type == 8 || type == 11 || type == 13) e[1] = t->firstColumn;
        if (type == 9 || type == 11 || type == 12) e[0] = t->firstRow;
        if (type == 10 || type == 13 || type == 14) s[0] = t->lastRow;
        // Testing the area's first cell is enough, as the flags apply to the area as a whole:
        // without a header row, type 9 fails here. Types 1 and 2 also come this way and are turned
        // down by inArea.
        if (inArea(t, run, type, s[0], s[1])) err = applyDxf(c, dxf, s, e, 0);
        break;
      }
    }
  }
  return err == 0 ? finishBuiltIn(c, t, whole) : err;
}

// Applies each table column's own header, totals and data formats in mode 1, from the workbook's
// list. The i-th entry belongs to the i-th column of the range, and entries past the last column
// are ignored. An id that names no format is skipped, unlike the row formats in
// applyTableHeaderTotalsRowDxfs.
int applyTableColumnDxfs(Ssml_Context *c) {
  Ssml_CurrentTable *t = current(c);
  if (t == nullptr || t->cellCount > MaxStyledCells) return 0;
  bool header = (t->flags & Ssml_Tbl_HeaderRow) != 0, total = (t->flags & Ssml_Tbl_TotalsRow) != 0;
  int err = 0;
  for (int32_t i = 0; i < t->columnCount && err == 0; i++) {
    const Ssml_TableColumn *col = t->columns[i];
    int32_t column = t->firstColumn + i;
    if (col == nullptr || column > t->lastColumn) continue;
    const CompactTable_Dxf *dxf = nullptr;
    if (header && (dxf = CompactTable_nthDxf(c->workbook, 1, col->headerRowDxf)) != nullptr) {
      int32_t s[2] = {t->firstRow, column};
      err = applyDxf(c, dxf, s, nullptr, 1);
    }
    if (err == 0 && total && (dxf = CompactTable_nthDxf(c->workbook, 1, col->totalsRowDxf)) != nullptr) {
      int32_t s[2] = {t->lastRow, column};
      err = applyDxf(c, dxf, s, nullptr, 1);
    }
    int32_t s[2] = {t->firstRow + (header ? 1 : 0), column}, e[2] = {t->lastRow - (total ? 1 : 0), column};
    // A table made up of header and totals rows alone has its start below its end here and gets no
    // data format.
    if (err == 0 && s[0] <= e[0] && (dxf = CompactTable_nthDxf(c->workbook, 1, col->dataDxf)) != nullptr)
      err = applyDxf(c, dxf, s, e, 1);
  }
  return err;
}

// A negative id means none, but an id of 0 or more that names no format is the error
// Ssml_Err_NoDxf, which stops the work and is reported at the end of the table. Each row's format
// is applied before its border format.
int applyTableHeaderTotalsRowDxfs(Ssml_Context *c, Ssml_CurrentTable *t) {
  if (c == nullptr || t == nullptr || t->cellCount > MaxStyledCells) return 0;
  const struct {
    uint32_t flag;
    int32_t dxf, border;
    bool top;
  } rows[2] = {{Ssml_Tbl_HeaderRow, t->headerRowDxf, t->headerRowBorderDxf, true},
               {Ssml_Tbl_TotalsRow, t->totalsRowDxf, t->totalsRowBorderDxf, false}};
  int err = 0;
  for (const auto &r : rows) {
    if (!(t->flags & r.flag) || err != 0) continue;
    int32_t row = r.top ? t->firstRow : t->lastRow;
    int32_t s[2] = {row, t->firstColumn}, e[2] = {row, t->lastColumn};
    const int32_t ids[2] = {r.dxf, r.border};
    for (int32_t id : ids) {
      if (id < 0 || err != 0) continue;
      const CompactTable_Dxf *dxf = CompactTable_nthDxf(c->workbook, 1, id);
      if (dxf == nullptr) {
        err = Ssml_Err_NoDxf;
        break;
      }
      err = applyDxf(c, dxf, s, e, 1);
    }
  }
  if (err == 0 && t->tableBorderDxf >= 0) {
    const CompactTable_Dxf *dxf = CompactTable_nthDxf(c->workbook, 1, t->tableBorderDxf);
    if (dxf == nullptr) return Ssml_Err_NoDxf;
    int32_t s[2] = {t->firstRow, t->firstColumn}, e[2] = {t->lastRow, t->lastColumn};
    // The one call with force set: the table's own border goes over borders of the cells and is
    // drawn under a built-in style too, where changeLine drops the other mode 1 borders.
    err = applyBorders(c, (const Ssml_Border *)dxf->borders, (const Ssml_Border *)dxf->borderDetail, s, e, 1, 1);
  }
  return err;
}

// Merges fonts for the whole table in one pass, after the borders. It passes the run's own pairs
// array, which is how styleFonts recognises that the stripe sizes apply.
int applyFonts(Ssml_Context *c, int pageArea) {
  Ssml_CurrentTable *t = current(c);
  const StyleRun &run = runOf(c);
  if (t == nullptr || pageArea || run.pairs == nullptr) return 0;
  return styleFonts(c, t, run.pairs, run.count, run.list);
}

namespace {

// Registers the area and a built-in style with the sheet.
int registerBuiltIn(Ssml_Context *c, Ssml_CurrentTable *t, const uint16_t *name, int32_t row) {
  int pivot = t->pivot != nullptr;
  int err = builtInDxfs(c, pivot && t->pivot->form != 2);
  if (err != 0) return err;
  const Ssml_BuiltInPair *pairs = pivot ? defPivotStyleElems[row] : defTableStyleElems[row];
  CompactTable *table = c->ws.table;
  CompactTable_CellAddress first = {t->firstRow, t->firstColumn}, last = {t->lastRow, t->lastColumn};
  CompactTable_Tbl_Pivot *layout = nullptr;
  err = Ssml_Pivot_createLayout(t, &layout);
  if (err == 0) err = CompactTable_Tbl_addInfo(table, name, (int)t->flags, &first, &last, &layout);
  CompactTable_Tbl_Pivot_destroy(&layout);
  CompactTable_TblStyle *registered = nullptr;
  if (err == 0) err = CompactTable_Tbl_addStyle(table, CompactTable_TblStyle_Default, name, &registered);
  for (int k = 0; k < 13 && err == 0 && pairs[k].type >= 0; k++)
    err = CompactTable_Tbl_addStyleElement(registered, pairs[k].type, pairs[k].dxf, pivot);
  // Must be set before the style is run, because applyBorders, changeLine and finishBuiltIn all
  // act on it.
  t->builtIn = 1;
  int32_t count = 0;
  while (count < 13 && pairs[count].type >= 0) count++;
  // Built-in styles carry no sizes, so their stripes are one row or column wide.
  StyleRun run = {pairs, nullptr, count, 0};
  c->tableState->run = &run;
  if (err == 0) err = processTableStyles(c, nullptr, count, 0);
  if (err == 0) err = applyTableColumnDxfs(c);
  if (err == 0) err = applyTableHeaderTotalsRowDxfs(c, t);
  if (err == 0) err = applyFonts(c, 0);
  c->tableState->run = nullptr;
  return err;
}

} // namespace

// Resolves the style once the table is complete: a workbook style with elements wins, then a
// built-in one of that name, then the workbook's default. If none is found the table stays
// unstyled without an error. The current table is destroyed on every path past the first check,
// and only then is the result reported.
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
        // The default is tried only if its name differs, as the same name would fail again. It is
        // looked up among the built-in styles alone.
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
    // pageRange is kept as first row, first column, last row, last column, while this call takes
    // both rows first, hence the order 0, 2, 1, 3. It runs after the style so that it also covers
    // inner lines the style has just laid.
    if (t->pivot->hasPageRange)
      err = Ssml_Worksheet_setInnerBordersNone(lines, t->pivot->pageRange[0], t->pivot->pageRange[2],
                                               t->pivot->pageRange[1], t->pivot->pageRange[3]);
    if (err == 0 && t->pivot->form != 2)
      err = Ssml_Worksheet_setInnerBordersNone(lines, t->firstRow, t->lastRow, t->firstColumn, t->lastColumn);
  }
  Ssml_Table_destroyCurrent(c);
  Ssml_fail(c, err);
}
