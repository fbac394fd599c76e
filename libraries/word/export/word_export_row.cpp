// The row description a table row's end mark carries: in-table flags, the
// cell edges and borders, padding, height, shadings and diagonals, from the
// style rules of the row group and of its cell groups.
#include <string.h>

#include "libraries/word/word_style.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/word/export/word_export_internal.h"

namespace {

struct Diagonal {
  uint32_t brc;
  uint8_t colour[4];
  int present;
};

// Starts as zeroed memory, so a border, merge flag or diagonal that no rule sets stays 0.
struct Cell {
  int32_t right; // 16.16 inches
  uint32_t brc[4]; // top, left, bottom, right
  uint16_t flags;
  uint8_t ico;
  uint8_t shade[4];
  Diagonal diagonal[2];
};

// Appends at b + n and moves n on. It does not check the room left, so the size computed before
// the allocation must cover each record written.
struct Out {
  uint8_t *b;
  uint32_t n;
  void u8(uint32_t v) { b[n++] = (uint8_t)v; }
  void u16(uint32_t v) {
    Export_put16(b + n, v);
    n += 2;
  }
  void u32(uint32_t v) {
    Export_put32(b + n, v);
    n += 4;
  }
};

// A value of the rules named selector, across the document's sheets.
int value(Edr *doc, int32_t selector, int32_t type, uint16_t *kind, uintptr_t *v) {
  *v = 0;
  int err = Word_Style_getStyleValue(doc, selector, type, kind, v);
  if (err == 0 && *kind == Edr_StyleV__String) { // not a value a row takes
    // Clearing the kind makes the callers' type tests fail, so the freed pointer left in v is not
    // used.
    Pal_Mem_free((void *)*v);
    *kind = 0;
  }
  return err;
}

// Lowest byte first: 0x00332211 gives 11, 22, 33, 00 in hex.
void colourBytes(uintptr_t v, uint8_t out[4]) {
  for (int i = 0; i < 4; i++) out[i] = (uint8_t)(v >> (8 * i));
}

// Applies the rules of a zero-terminated selector list in order, so a later rule replaces the
// border, width or colour of an earlier one, while merge flags add up. With no selectors the cell
// keeps zero width. halfGap, w97 and w2000 belong to the whole row and are never reset here.
int readCell(Edr *doc, const int32_t *selectors, int32_t left, Cell *cell, int32_t *halfGap, int *w97, int *w2000) {
  static const uint32_t sides[4] = {0x6424, 0x6425, 0x6426, 0x6427};
  static const int32_t diagonalTypes[2][3] = {
      {Edr_StyleP_KeldaBorderTl2brStyle, Edr_StyleP_KeldaBorderTl2brColor, Edr_StyleP_KeldaBorderTl2brWidth},
      {Edr_StyleP_KeldaBorderTr2blStyle, Edr_StyleP_KeldaBorderTr2blColor, Edr_StyleP_KeldaBorderTr2blWidth}};
  cell->right = left;
  cell->shade[3] = 255;
  for (const int32_t *s = selectors; s != nullptr && *s != 0; s++) {
    Edr_StyleRule *rule = nullptr;
    int err = Edr_StyleSheet_findRuleBySelector(doc, *s, &rule);
    if (err != 0) return err;
    for (int k = 0; k < 4; k++) {
      uint32_t brc = 0;
      Export_Stylesheet_parseBrc(rule, sides[k], &brc);
      // A zero border means this rule sets none, so the one from an earlier rule stays.
      if (brc != 0) cell->brc[k] = brc;
    }
    for (int d = 0; d < 2 && err == 0; d++) {
      uint32_t brc = 0;
      Export_Stylesheet_parseRawBrc(rule, diagonalTypes[d][0], diagonalTypes[d][1], diagonalTypes[d][2], &brc);
      if (brc == 0) continue;
      int typed = ((brc >> 8) & 0xFF) > 1;
      // When the second byte is above 1, bits 16 to 23 are dropped: 0x00060304 becomes 0x00000304,
      // while 0x00060104 is kept whole.
      if (typed) brc &= ~0x00FF0000u;
      Diagonal *g = &cell->diagonal[d];
      g->brc = brc;
      g->present = 1;
      uint16_t kind = 0;
      uintptr_t v = 0;
      err = value(doc, *s, diagonalTypes[d][1], &kind, &v);
      if (err == 0 && kind == Edr_StyleV__Color) {
        colourBytes(v, g->colour);
        g->colour[3] = typed ? 255 : 0;
      }
    }
    uint16_t kind = 0;
    uintptr_t v = 0;
    if (err == 0) err = value(doc, *s, Edr_StyleP_Width, &kind, &v);
    // Measured from the left edge each time, so widths from several rules do not add up. With left
    // 0x8000 and width 0x18000 the right edge is 0x20000, two inches.
    if (err == 0 && kind == Edr_StyleV__Length) cell->right = left + (int32_t)v;
    if (err == 0) err = value(doc, *s, Edr_StyleP_BackgroundColor, &kind, &v);
    if (err == 0 && kind == Edr_StyleV__Color) {
      uint8_t c[4];
      colourBytes(v, c);
      int ico = exportStandardColor(c);
      if (ico <= 16) {
        cell->ico = (uint8_t)ico;
        if (ico != 0) *w97 = 1;
      }
      // The value above may come from any sheet; only a colour held by this rule itself fills
      // shade, and it then replaces the index just stored with 8.
      const Edr_Style_Property *own = rule != nullptr ? Edr_StyleRule_getProperty(rule, Edr_StyleP_BackgroundColor) : nullptr;
      if (own != nullptr && own->valueCode == Edr_StyleV__Color) {
        memcpy(cell->shade, Edr_Style_getPropertyColor(own), 4);
        cell->shade[3] = 0;
        cell->ico = 8;
        *w97 = *w2000 = 1;
      }
    }
    if (err == 0) err = value(doc, *s, Edr_StyleP_KeldaTableCellHorizontalMerging, &kind, &v);
    if (err == 0 && kind == Edr_StyleV_FirstHorizontallyMergedCell) cell->flags |= 1;
    if (err == 0 && kind == Edr_StyleV_HorizontallyMergedCell) cell->flags |= 2;
    if (err == 0) err = value(doc, *s, Edr_StyleP_KeldaTableCellVerticalMerging, &kind, &v);
    // 0x60 includes the 0x20 of the continuing cells, so the first cell carries both bits.
    if (err == 0 && kind == Edr_StyleV_FirstVerticallyMergedCell) cell->flags |= 0x60;
    if (err == 0 && kind == Edr_StyleV_VerticallyMergedCell) cell->flags |= 0x20;
    if (err == 0) err = value(doc, *s, Edr_StyleP_PaddingLeft, &kind, &v);
    // One value serves the row: the last cell with a left padding decides it.
    if (err == 0 && kind == Edr_StyleV__Length) *halfGap = Export_toTwips((int32_t)v);
    Edr_StyleRule_destroy(rule);
    if (err != 0) return err;
  }
  return 0;
}

} // namespace

// On success the caller owns *buffer and releases it with Pal_Mem_free; on failure it stays null
// with length 0. The cells are read first, because the optional records depend on what all of them
// hold.
int MSWord_builtSprmTDefTable(MSWord_ExportContext *writer, Edr *document, int32_t rowSelector,
                              const int32_t *const *cellSelectors, int32_t cellCount, uint8_t **buffer,
                              uint32_t *length) {
  (void)writer;
  *buffer = nullptr;
  *length = 0;
  if (cellCount < 0 || cellCount > Word_MaxRowCells || (cellCount > 0 && cellSelectors == nullptr)) return 8;
  // A row group without styles (its properties all default) is a row of
  // its cells alone; a style name without a rule is refused.
  Edr_StyleRule *row = nullptr;
  int err = rowSelector != 0 ? Edr_StyleSheet_findRuleBySelector(document, rowSelector, &row) : Edr_StyleRule_create(&row);
  if (err != 0) return err;
  if (row == nullptr) return Export_Err_NoRowRule;
  int32_t height = 0, left = 0;
  const Edr_Style_Property *p = Edr_StyleRule_getProperty(row, Edr_StyleP_Height);
  if (p != nullptr && p->valueCode == Edr_StyleV__Length) height = Export_toTwips(Edr_Style_getPropertyLength(p));
  p = Edr_StyleRule_getProperty(row, Edr_StyleP_MarginLeft);
  if (p != nullptr && p->valueCode == Edr_StyleV__Length) left = Edr_Style_getPropertyLength(p);
  Edr_StyleRule_destroy(row);

  int32_t n = cellCount;
  // A row without cells still asks for one, so that a null result can only mean lack of memory.
  Cell *cells = (Cell *)Pal_Mem_calloc(n > 0 ? (size_t)n : 1, sizeof(Cell));
  if (cells == nullptr) return 1;
  int32_t halfGap = 0;
  int w97 = 0, w2000 = 0;
  // Cells must be read from left to right: the right edge of one is the left edge of the next.
  for (int32_t i = 0; i < n && err == 0; i++)
    err = readCell(document, cellSelectors[i], i == 0 ? left : cells[i - 1].right, &cells[i], &halfGap, &w97, &w2000);
  if (err != 0) {
    Pal_Mem_free(cells);
    return err;
  }
  // The record's length is a single byte, which has room for at most 25 entries of 10 bytes.
  int32_t shaded2000 = n < Export_MaxW2000ShadedCells ? n : Export_MaxW2000ShadedCells;
  // The largest size, with every optional record present. The terms follow the order of writing
  // except that diagonals come last; one cell gives 11 + 4 + 29 + 36 + 4 + 5 + 13 + 48 = 150. A
  // new record needs its own term here.
  uint32_t size = 11 + 4 + (4 + 22 * (uint32_t)n + 3) + 36 + 4 + (3 + 2 * (uint32_t)n) + (3 + 10 * (uint32_t)n) +
                  (uint32_t)n * 2 * (10 + 14);
  Out o = {(uint8_t *)Pal_Mem_malloc(size), 0};
  if (o.b == nullptr) {
    Pal_Mem_free(cells);
    return 1;
  }
  o.u16(0);
  o.u16(0x2416);
  o.u8(1);
  o.u16(0x2417);
  o.u8(1);
  o.u16(0x3403);
  o.u8(0);
  if (halfGap != 0) {
    o.u16(0x9602);
    o.u16((uint32_t)halfGap);
  }
  o.u16(0xD608);
  // The stored length is one more than the bytes that follow it: one cell has 25 bytes after this
  // field and stores 26.
  o.u16(22 * (uint32_t)n + 4);
  o.u8((uint32_t)n);
  o.u16((uint32_t)Export_toTwips(left));
  for (int32_t i = 0; i < n; i++) o.u16((uint32_t)Export_toTwips(cells[i].right));
  for (int32_t i = 0; i < n; i++) {
    o.u16(cells[i].flags);
    o.u16(0);
    for (uint32_t b : cells[i].brc) o.u32(b);
  }
  static const uint8_t sides[4] = {1, 2, 4, 8};
  static const uint16_t widths[4] = {0, 108, 0, 108};
  for (int k = 0; k < 4; k++) {
    o.u16(0xD634);
    o.u8(6);
    o.u8(0);
    o.u8(1);
    o.u8(sides[k]);
    o.u8(3);
    o.u16(widths[k]);
  }
  if (height != 0) {
    o.u16(0x9407);
    o.u16((uint32_t)height);
  }
  if (w97) {
    o.u16(0xD609);
    // Entries go by position, so cells without a colour are written too. The length must fit one
    // byte, which limits a row to 127 cells.
    o.u8(2 * (uint32_t)n);
    for (int32_t i = 0; i < n; i++) o.u16((uint32_t)cells[i].ico << 5);
  }
  if (w2000) {
    o.u16(0xD612);
    o.u8(10 * (uint32_t)shaded2000);
    for (int32_t i = 0; i < shaded2000; i++) {
      o.u32(0xFF000000u);
      for (uint8_t c : cells[i].shade) o.u8(c);
      o.u16(0);
    }
  }
  for (int32_t i = 0; i < n; i++) {
    for (int d = 0; d < 2; d++) {
      const Diagonal *g = &cells[i].diagonal[d];
      if (!g->present) continue;
      uint32_t side = d == 0 ? 0x10 : 0x20;
      o.u16(0xD620);
      o.u8(7);
      o.u8((uint32_t)i);
      o.u8((uint32_t)i + 1);
      o.u8(side);
      o.u32(g->brc);
      o.u16(0xD62F);
      o.u8(11);
      o.u8((uint32_t)i);
      o.u8((uint32_t)i + 1);
      o.u8(side);
      for (uint8_t c : g->colour) o.u8(c);
      // Moves the top byte down over bits 16 to 23: 0x05060104 becomes 0x00050104.
      o.u32((g->brc & 0xFFFF) | ((g->brc >> 24) & 0xFF) << 16);
    }
  }
  Pal_Mem_free(cells);
  *buffer = o.b;
  *length = o.n;
  return 0;
}
