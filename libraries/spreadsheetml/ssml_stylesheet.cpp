// The styles part: number formats, fonts (each with a style rule), fills,
// borders, cell formats, differential formats, table styles and the
// palette, read into the workbook; then the cell formats completed from
// the records their ids name, and one style rule per cell format. The
// fonts, fills and borders are also kept in their order with their colours
// as the part named them, beside the number of named-style formats, for
// the writer (CompactTable_KeptStyles).
#include <stdlib.h>
#include <string.h>

#include "libraries/drawingml/drawingml_theme.h"
#include "libraries/excel/cell_fills.h"
#include "libraries/excel/workbook.h"
#include "libraries/formula/ssheet_style.h"
#include "libraries/ooxml/ooxml_values.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/spreadsheetml/ssml_internal.h"
#include "libraries/spreadsheetml/ssml_tags.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"

namespace {

// Start and end handlers turn the markup into records, guided by a stack of element codes: the
// code on top is the open record, and the one beneath it tells a list entry from a differential
// format. A list entry is filled in the slot just past the count and counted at its end element.
// Cell formats carry bare ids until Ssml_Stylesheet_completeXf swaps them for values, so the lists
// must be read by then. Ssml_Stylesheet_addDefaults fills lists that stayed empty, and
// Ssml_Stylesheet_createCtStyleRules works from the completed formats.
const int32_t LineNone = 14;
// Font rules are counted in 16 bits, so the last index is 65534 and the count of 65535 still fits.
const int32_t MaxFonts = 65535;
const int32_t FirstAllocationCap = 4096; // entries a count attribute may reserve at once

// A name's position is the stored pattern number. Code below relies on 0 being none and 1 being
// solid, so the order must not change.
const char *const Patterns[] = {"none", "solid", "darkGray", "mediumGray", "lightGray", "gray125", "gray0625",
                                "darkHorizontal", "darkVertical", "darkDown", "darkUp", "darkGrid", "darkTrellis",
                                "lightHorizontal", "lightVertical", "lightDown", "lightUp", "lightGrid",
                                "lightTrellis"};
// The position is the stored style number: thin is 1, and none is 14, which LineNone repeats.
// Position 0 has no name, so lookup cannot return it for a written style; sideElement stores it
// for a differential format's side that names no style.
const char *const LineStyles[] = {nullptr,        "thin",       "medium",           "dashed",        "dotted",
                                  "thick",        "double",     "hair",             "mediumDashed",  "dashDot",
                                  "mediumDashDot", "dashDotDot", "mediumDashDotDot", "slantDashDot", "none"};
// Positions run from 0 (wholeTable) to 27 (thirdRowSubheading). startTableStyleElement stores 30,
// outside the table, for a type not listed here.
const char *const ElementTypes[] = {"wholeTable", "pageFieldLabels", "pageFieldValues", "firstColumnStripe",
                                    "secondColumnStripe", "firstRowStripe", "secondRowStripe", "lastColumn",
                                    "firstColumn", "headerRow", "totalRow", "firstHeaderCell", "lastHeaderCell",
                                    "firstTotalCell", "lastTotalCell", "firstSubtotalColumn", "secondSubtotalColumn",
                                    "thirdSubtotalColumn", "blankRow", "firstSubtotalRow", "secondSubtotalRow",
                                    "thirdSubtotalRow", "firstColumnSubheading", "secondColumnSubheading",
                                    "thirdColumnSubheading", "firstRowSubheading", "secondRowSubheading",
                                    "thirdRowSubheading"};

template <size_t N>
int lookup(const char *const (&table)[N], const char *value, int def) {
  // The match is exact, case included. A missing value and an unknown one both give def, so
  // callers that must tell them apart test for null first, as sideElement does.
  if (value == nullptr) return def;
  for (size_t i = 0; i < N; i++)
    if (table[i] != nullptr && strcmp(table[i], value) == 0) return (int)i;
  return def;
}

// Takes the leading number, so "12px" gives 12, and null or text without digits gives 0. Anything
// too large ends at 2147483647 and anything too small at -2147483647.
int32_t readInt(const char *value) {
  if (value == nullptr) return 0;
  long long v = strtoll(value, nullptr, 10);
  if (v > 0x7FFFFFFF) return 0x7FFFFFFF;
  if (v < -0x7FFFFFFF) return -0x7FFFFFFF;
  return (int32_t)v;
}

const char *val(const char **attributes) { return Ssml_Utils_attribute(attributes, "val"); }

// A null source leaves the target as it was, so a caller's default colour survives.
void setColour(uint8_t out[4], const uint8_t *rgba) {
  if (rgba != nullptr) memcpy(out, rgba, 4);
}

const uint8_t Black[4] = {0, 0, 0, 255};
const uint8_t White[4] = {255, 255, 255, 255};
const uint8_t Grey[4] = {128, 128, 128, 255};

// Holds only while the record's own code is on top, with the dxf's code right below. endFont and
// endFill pop first and therefore look at the top instead.
bool inDxf(Ssml_Context *c) { return Ssml_Utils_peekParent(&c->stack) == Ssml_El_Dxf; }
uint8_t top(Ssml_Context *c) { return Ssml_Utils_peekElement(&c->stack); }

CompactTable_Dxf *lastDxf(Ssml_Context *c) { return CompactTable_lastDxf(c->workbook, 1); }

// Reads a colour element: *rgba black and *index 240 first; rgb, indexed
// (when index is kept), then theme and tint. *automatic reports auto="1".
int readColour(Ssml_Context *c, const char **attributes, uint8_t rgba[4], uint8_t *index, int *automatic) {
  // The defaults are set first, so an element with no usable attribute still yields opaque black
  // with the own-colour index.
  setColour(rgba, Black);
  if (index != nullptr) *index = CompactTable_OwnColour;
  if (automatic != nullptr) *automatic = 0;
  const char *theme = nullptr, *tint = nullptr;
  for (int i = 0; attributes[i] != nullptr && attributes[i][0] != 0; i += 2) {
    const char *name = attributes[i], *value = attributes[i + 1];
    if (strcmp(name, "rgb") == 0) {
      // Exactly eight hex digits are accepted; any other length leaves the colour as it is.
      // "FF1F497D" gives red 1F, green 49, blue 7D.
      if (strlen(value) != 8 || strspn(value, "0123456789abcdefABCDEF") != 8) continue;
      unsigned long v = strtoul(value, nullptr, 16);
      // The leading byte is written as 00 or FF alike (many writers put 00)
      // and cell colours are always drawn opaque: it is not an opacity.
      rgba[3] = 0xFF, rgba[0] = (uint8_t)(v >> 16), rgba[1] = (uint8_t)(v >> 8), rgba[2] = (uint8_t)v;
    } else if (strcmp(name, "indexed") == 0 && index != nullptr) {
      int slot = SSheet_Palette_calculateIndex(readInt(value) & 0xFF);
      *index = (uint8_t)slot;
      // Slots 0 to 55 have a palette entry to copy. For another slot the index is kept and the
      // colour stays as it was.
      if (c->workbook != nullptr && slot >= 0 && slot < 56) setColour(rgba, c->workbook->palette[slot]);
    } else if (strcmp(name, "theme") == 0) {
      theme = value;
    } else if (strcmp(name, "tint") == 0) {
      tint = value;
    } else if (strcmp(name, "auto") == 0 && automatic != nullptr) {
      *automatic = Ssml_Utils_readBool(value, 0);
    }
  }
  // Handled after the loop so that a theme wins over rgb and indexed whatever order the attributes
  // come in. The index goes back to own colour, because a palette slot would no longer match the
  // result.
  if (theme != nullptr) {
    int32_t t = readInt(theme);
    Ssml_Stylesheet_adjustThemeIndex(&t);
    int err = Ssml_themeColour(c, t, rgba);
    if (err != 0) return err;
    if (index != nullptr) *index = CompactTable_OwnColour;
    // A tint is used only together with a theme, and it must follow the lookup because it modifies
    // the colour found there.
    if (tint != nullptr) Ooxml_Util_Colour_addTint(rgba, tint);
  }
  return 0;
}

// A colour element's attributes as written, for a writer to name the
// colour the same way: values it could not write back as they were are
// left out.
void colourRef(const char **attributes, CompactTable_ColourRef *ref) {
  memset(ref, 0, sizeof *ref);
  // Marks that a colour element was present, which sets one without usable attributes apart from
  // none at all.
  ref->given = CompactTable_ColourRef_Read;
  for (int i = 0; attributes[i] != nullptr && attributes[i][0] != 0; i += 2) {
    const char *name = attributes[i], *value = attributes[i + 1];
    size_t n = strlen(value);
    // Nine digits at most, so the number fits 32 bits and readInt does not have to cut it down.
    bool digits = n > 0 && n < 10 && strspn(value, "0123456789") == n;
    if (strcmp(name, "rgb") == 0) {
      // Shorter values than readColour accepts are kept here, since this record is the text as
      // written. Eight digits and the terminator are the most copied.
      if (n == 0 || n > 8 || strspn(value, "0123456789abcdefABCDEF") != n) continue;
      memcpy(ref->rgb, value, n + 1);
      ref->given |= CompactTable_ColourRef_Rgb;
    } else if (strcmp(name, "indexed") == 0 && digits) {
      ref->indexed = readInt(value);
      ref->given |= CompactTable_ColourRef_Indexed;
    } else if (strcmp(name, "theme") == 0 && digits) {
      ref->theme = readInt(value);
      ref->given |= CompactTable_ColourRef_Theme;
    } else if (strcmp(name, "tint") == 0) {
      if (n == 0 || n >= sizeof ref->tint || strspn(value, "0123456789+-.eE") != n) continue;
      memcpy(ref->tint, value, n + 1);
      ref->given |= CompactTable_ColourRef_Tint;
    } else if (strcmp(name, "auto") == 0) {
      ref->automatic = (uint8_t)Ssml_Utils_readBool(value, 0);
      ref->given |= CompactTable_ColourRef_Auto;
    }
  }
}

// The kept styles of the workbook being read; null (the import failed)
// when memory runs out.
CompactTable_KeptStyles *kept(Ssml_Context *c) {
  CompactTable_KeptStyles *k = CompactTable_Workbook_keptStyles(c->workbook);
  if (k == nullptr) Ssml_fail(c, Error_OutOfMemory);
  return k;
}

// Keeps the font of the index (its rule just built) with its colour as
// named; fonts are kept in index order. 0 or 1 out of memory.
int keepFont(Ssml_Context *c, int32_t index, const Ssml_Font *font) {
  CompactTable_KeptStyles *k = CompactTable_Workbook_keptStyles(c->workbook);
  if (k == nullptr) return Error_OutOfMemory;
  // A font whose index is not the next one is left out without an error, so a kept font's position
  // equals its font index.
  if (index != k->fontCount) return 0;
  if (CompactTable_KeptStyles_reserve((void **)&k->fonts, &k->fontCapacity, k->fontCount, sizeof *k->fonts) != 0)
    return Error_OutOfMemory;
  CompactTable_KeptFont *f = &k->fonts[k->fontCount++];
  memset(f, 0, sizeof *f);
  f->ref = font->colourRef;
  // Compares the colour in use with the one read from the markup, index included. A difference
  // means the recorded reference no longer describes the font.
  f->named = memcmp(font->colour, font->namedColour, 4) == 0 && font->colourIndex == font->namedIndex;
  // Reads the rule back, so buildFontRule must have filled this slot already.
  f->hasColour = (uint8_t)Ssml_Stylesheet_fontRuleColour(c->workbook->fontRules[index], f->colour);
  f->given = font->kept;
  f->scheme = font->scheme;
  f->family = font->family;
  f->charset = font->charset;
  f->nameHash = CompactTable_KeptFont_nameHash(font->hasName ? font->name : nullptr);
  return 0;
}

// The colour references come from c->fillRefs, which describe the fill just read. This therefore
// has to run before nextFill clears them for the following fill.
void keepFill(Ssml_Context *c, const Ssml_Fill *fill) {
  CompactTable_KeptStyles *k = kept(c);
  if (k == nullptr) return;
  if (CompactTable_KeptStyles_reserve((void **)&k->fills, &k->fillCapacity, k->fillCount, sizeof *k->fills) != 0)
    return Ssml_fail(c, Error_OutOfMemory);
  CompactTable_KeptFill *f = &k->fills[k->fillCount++];
  f->pattern = (uint32_t)fill->pattern;
  memcpy(f->fore, fill->foreground, 4);
  memcpy(f->back, fill->background, 4);
  f->foreRef = c->fillRefs[0];
  f->backRef = c->fillRefs[1];
}

void keepBorder(Ssml_Context *c, const Ssml_Border *border) {
  CompactTable_KeptStyles *k = kept(c);
  if (k == nullptr) return;
  if (CompactTable_KeptStyles_reserve((void **)&k->borders, &k->borderCapacity, k->borderCount,
                                      sizeof *k->borders) != 0)
    return Ssml_fail(c, Error_OutOfMemory);
  CompactTable_KeptBorder *b = &k->borders[k->borderCount++];
  // Six entries: bottom, top, left, right, then the two diagonals, in the numbering the start
  // handler passes to sideElement.
  for (int s = 0; s < 6; s++) {
    b->index[s] = border->colourIndex[s];
    memcpy(b->colour[s], border->colour[s], 4);
    b->style[s] = (uint32_t)border->style[s];
    b->ref[s] = c->borderRefs[s];
  }
}

// Grows an array of records to hold need entries: to the announced count
// first, then geometrically as a part holds more than it announced.
template <typename T>
int growTo(T **array, int32_t *capacity, int32_t need) {
  // On failure neither the array nor its capacity changes, so what was read so far can still be
  // freed.
  if (need <= *capacity) return 0;
  int64_t doubled = (int64_t)*capacity * 2;
  // From 0 a need of 10 gives 10; a need of 11 then doubles it to 20. Once doubling would pass
  // 0x7FFFFFF entries only what is needed is taken.
  int32_t next = *capacity == 0 || doubled < need ? need : doubled > 0x7FFFFFF ? need : (int32_t)doubled;
  if ((uint64_t)next * sizeof(T) > 0x7FFFFFFF) return Error_OutOfMemory;
  T *grown = (T *)Pal_Mem_realloc(*array, (size_t)next * sizeof(T));
  if (grown == nullptr) return Error_OutOfMemory;
  // New entries are zeroed, and Ssml_Stylesheet_addFont and Ssml_Stylesheet_destroy depend on it:
  // both free font slots that may not have been used.
  memset(grown + *capacity, 0, (size_t)(next - *capacity) * sizeof(T));
  *array = grown;
  *capacity = next;
  return 0;
}

int reserveFonts(Ssml_Context *c, int32_t need) {
  // A request beyond the limit is cut down, not refused, so a caller adding a font has to test
  // fontCount against MaxFonts itself.
  if (need > MaxFonts) need = MaxFonts;
  // Worked on as a copy, because fonts and fontRules share one capacity. If the rules cannot grow,
  // c->fontCapacity still states a size that both arrays have.
  int32_t capacity = c->fontCapacity;
  int err = growTo(&c->fonts, &capacity, need);
  if (err != 0) return err;
  CompactTable_Workbook *wb = c->workbook;
  Edr_StyleRule **rules = (Edr_StyleRule **)Pal_Mem_realloc(wb->fontRules, (size_t)capacity * sizeof *rules);
  if (rules == nullptr) return Error_OutOfMemory;
  // Slots without a rule are null; realloc does not clear them.
  for (int32_t i = wb->fontRuleCount; i < capacity; i++) rules[i] = nullptr;
  wb->fontRules = rules;
  c->fontCapacity = capacity;
  return 0;
}

// The font's style rule into the workbook's font-rule slot of the index.
int buildFontRule(Ssml_Context *c, const Ssml_Font *font, int32_t index) {
  // The index must lie within what reserveFonts has prepared. The converted font is needed only to
  // create the rule and is freed straight after.
  CompactTable_Font *model = Ssml_Font_toCompactTable(font);
  if (model == nullptr) return Error_OutOfMemory;
  Edr_StyleRule *rule = nullptr;
  int err = Edr_StyleRule_create(&rule);
  if (err == 0) err = SSheet_Style_createFontRule(model, &c->workbook->palette[0][0], rule);
  Pal_Mem_free(model);
  if (err != 0) {
    Edr_StyleRule_destroy(rule);
    return err;
  }
  c->workbook->fontRules[index] = rule;
  // The count only rises, to one past the highest index given a rule.
  if (c->workbook->fontRuleCount < index + 1) c->workbook->fontRuleCount = (uint16_t)(index + 1);
  return 0;
}

// The name is stored in the tail of the font's own block, so the font may move: it is passed by
// the address of its pointer, and copies of the old pointer are stale afterwards.
int setFontName(Ssml_Font **holder, const char *value) {
  uint16_t *name = nullptr;
  int err = Ssml_Utils_toUnicode(value, strlen(value), &name);
  if (err != 0) return err;
  size_t n = ustrlen(name);
  // The struct has room for the terminator already, so only the n units of the name are added. If
  // this fails, the holder still points at the old font.
  Ssml_Font *grown = (Ssml_Font *)Pal_Mem_realloc(*holder, sizeof(Ssml_Font) + n * sizeof(uint16_t));
  if (grown == nullptr) {
    Pal_Mem_free(name);
    return Error_OutOfMemory;
  }
  memcpy(grown->name, name, (n + 1) * sizeof(uint16_t));
  grown->hasName = 1;
  Pal_Mem_free(name);
  *holder = grown;
  return 0;
}

void endFont(Ssml_Context *c) {
  // With the font's code gone, the top is the element containing it. A differential format's font
  // is already stored there, so only the holder is dropped.
  Ssml_Utils_popElement(&c->stack);
  if (top(c) != Ssml_El_Fonts || c->fontHolder == nullptr) {
    c->fontHolder = nullptr;
    return;
  }
  // A font past the limit was read just to consume its elements, and goes without a rule or a
  // count.
  if (c->fontHolder == &c->spareFont) {
    Pal_Mem_free(c->spareFont);
    c->spareFont = nullptr;
    c->fontHolder = nullptr;
    return;
  }
  Ssml_Font **holder = c->fontHolder;
  c->fontHolder = nullptr;
  // The order matters: the rule is built from the finished name, keepFont reads the rule, and the
  // count moves last, so a font that failed part way is not counted.
  int err = (*holder)->hasName ? 0 : setFontName(holder, "Calibri");
  if (err == 0) err = buildFontRule(c, *holder, c->fontCount);
  if (err == 0) err = keepFont(c, c->fontCount, *holder);
  if (err != 0) return Ssml_fail(c, err);
  c->fontCount++;
}

// The side element is not pushed on the stack. It is remembered in b->side, and that is how a
// colour element following it finds its side.
void sideElement(Ssml_Context *c, const char **attributes, int side) {
  Ssml_Border *b = c->border;
  if (b == nullptr || top(c) != Ssml_El_Border) return;
  // The default differs: 0 in a differential format and LineNone in a border list. A style that is
  // written but unknown becomes LineNone in both.
  b->style[side] = inDxf(c) ? 0 : LineNone;
  const char *style = Ssml_Utils_attribute(attributes, "style");
  if (style != nullptr) b->style[side] = lookup(LineStyles, style, LineNone);
  b->side = side;
}

// Inner lines exist only in differential formats and have a border record of their own, where
// horizontal takes slot 1 and vertical slot 2. Sharing the outer record would overwrite its top
// and left.
void innerBorderElement(Ssml_Context *c, const char **attributes, int side) {
  if (top(c) != Ssml_El_Border || !inDxf(c)) return;
  CompactTable_Dxf *dxf = lastDxf(c);
  if (dxf == nullptr) return;
  if (dxf->borderDetail == nullptr) {
    Ssml_Border *inner = (Ssml_Border *)Pal_Mem_calloc(1, sizeof(Ssml_Border));
    if (inner == nullptr) return Ssml_fail(c, Error_OutOfMemory);
    // Style 0 is used here, not LineNone, so a side that is not mentioned differs from one that is
    // switched off.
    Ssml_Stylesheet_initialiseBorder(c, inner, 0);
    dxf->borderDetail = inner;
  }
  // Colours that follow now go to the inner border; the end of horizontal or vertical switches
  // back to the outer one.
  c->border = (Ssml_Border *)dxf->borderDetail;
  sideElement(c, attributes, side);
}

void colourElement(Ssml_Context *c, const char **attributes) {
  uint8_t rgba[4], index = CompactTable_OwnColour;
  int automatic = 0, err = 0;
  switch (top(c)) {
  case Ssml_El_Font: {
    if (c->fontHolder == nullptr || *c->fontHolder == nullptr) return;
    err = readColour(c, attributes, rgba, &index, &automatic);
    if (err != 0) return Ssml_fail(c, err);
    Ssml_Font *f = *c->fontHolder;
    setColour(f->colour, rgba);
    f->colourIndex = index;
    f->flags |= Ssml_Font_ColourGiven;
    colourRef(attributes, &f->colourRef);
    // A second copy of the colour as read, which keepFont later compares with the colour in use.
    setColour(f->namedColour, rgba);
    f->namedIndex = index;
    // The automatic flag is recorded only for a differential format; a list font keeps just the
    // colour.
    if (automatic && inDxf(c)) f->flags |= Ssml_Font_AutoColour;
    break;
  }
  case Ssml_El_GradientStop:
    if (c->fill == nullptr) return;
    err = readColour(c, attributes, rgba, &index, nullptr);
    if (err != 0) return Ssml_fail(c, err);
    // The stop's colour becomes the foreground of the solid fill that gradientStop set up.
    setColour(c->fill->foreground, rgba);
    c->fill->foregroundIndex = index;
    colourRef(attributes, &c->fillRefs[0]);
    break;
  case Ssml_El_Border: {
    Ssml_Border *b = c->border;
    // A side without a line keeps its grey default, whatever colour the markup gives it.
    if (b == nullptr || b->side < 0 || b->side > 5 || b->style[b->side] == LineNone) return;
    err = readColour(c, attributes, rgba, &index, nullptr);
    if (err != 0) return Ssml_fail(c, err);
    setColour(b->colour[b->side], rgba);
    b->colourIndex[b->side] = index;
    // One diagonal element serves both directions. With both drawn, sideElement ran for 4 and then
    // 5, so side is 5 and the colour has to be copied to 4 as well.
    if (b->side == 5 && b->diagonalUp) {
      setColour(b->colour[4], rgba);
      b->colourIndex[4] = index;
    }
    // The references belong to the list border that keepBorder stores next, so a differential
    // format must not write to them.
    if (!inDxf(c)) {
      colourRef(attributes, &c->borderRefs[b->side]);
      if (b->side == 5 && b->diagonalUp) c->borderRefs[4] = c->borderRefs[5];
    }
    break;
  }
  default: break;
  }
}

void fillColourElement(Ssml_Context *c, const char **attributes, bool foreground) {
  if (top(c) != Ssml_El_PatternFill || c->fill == nullptr) return;
  uint8_t rgba[4], index = CompactTable_OwnColour;
  // A list fill without a pattern is given white whatever colour is written. The reference is
  // still noted below as the markup has it. In a differential format the colour is read even then,
  // because endDxf turns such a fill solid.
  if (!inDxf(c) && c->fill->pattern == 0) {
    setColour(rgba, White);
  } else {
    int err = readColour(c, attributes, rgba, &index, nullptr);
    if (err != 0) return Ssml_fail(c, err);
  }
  setColour(foreground ? c->fill->foreground : c->fill->background, rgba);
  (foreground ? c->fill->foregroundIndex : c->fill->backgroundIndex) = index;
  colourRef(attributes, &c->fillRefs[foreground ? 0 : 1]);
}

// The next fill record of the list or the DXF's, initialised; null when
// neither applies.
Ssml_Fill *nextFill(Ssml_Context *c) {
  uint8_t t = top(c);
  Ssml_Fill *fill = nullptr;
  if (t == Ssml_El_Dxf) {
    CompactTable_Dxf *dxf = lastDxf(c);
    if (dxf == nullptr) return nullptr;
    // The record may exist already, as the fill element creates one; it is then reused and only
    // initialised again.
    if (dxf->fill == nullptr && (dxf->fill = Pal_Mem_calloc(1, sizeof(Ssml_Fill))) == nullptr) {
      Ssml_fail(c, Error_OutOfMemory);
      return nullptr;
    }
    fill = (Ssml_Fill *)dxf->fill;
  } else if (t == Ssml_El_Fills) {
    if (growTo(&c->fills, &c->fillCapacity, c->fillCount + 1) != 0) {
      Ssml_fail(c, Error_OutOfMemory);
      return nullptr;
    }
    // The slot lies past the count and is counted by endFill. Growing may move the array, so
    // earlier pointers to fills are no longer good.
    fill = &c->fills[c->fillCount];
    memset(c->fillRefs, 0, sizeof c->fillRefs);
  } else {
    return nullptr;
  }
  Ssml_Stylesheet_initialiseFill(fill);
  return fill;
}

void gradientStop(Ssml_Context *c, const char **attributes) {
  const char *position = Ssml_Utils_attribute(attributes, "position");
  // Only the stop at position 0 is used, so a gradient is shown as a solid fill of its starting
  // colour.
  if (position == nullptr || strcmp(position, "0") != 0) return;
  Ssml_Fill *fill = nextFill(c);
  if (fill == nullptr) return;
  fill->pattern = 1;
  c->fill = fill;
  Ssml_Utils_pushElement(&c->stack, Ssml_El_GradientStop);
}

void endFill(Ssml_Context *c) {
  Ssml_Utils_popElement(&c->stack);
  // Popped first so that the list is on top. A differential format's fill already sits in its
  // record and is not counted.
  if (top(c) == Ssml_El_Fills) {
    keepFill(c, &c->fills[c->fillCount]);
    c->fillCount++;
  }
  c->fill = nullptr;
}

// A DXF's fill as the sheet tables read it.
void keepDxfFill(CompactTable_Dxf *dxf) {
  Ssml_Fill *fill = (Ssml_Fill *)dxf->fill;
  // dxf->fill is untyped and has held an Ssml_Fill up to now. After the swap it has to be read as
  // a CompactTable_Fill, so it is done once the record is complete.
  CompactTable_Fill *kept = (CompactTable_Fill *)Pal_Mem_calloc(1, sizeof(CompactTable_Fill));
  if (kept == nullptr) return; // the DXF goes without its fill
  memcpy(kept->background, fill->background, 4);
  memcpy(kept->foreground, fill->foreground, 4);
  kept->pattern = fill->pattern;
  kept->backgroundIndex = fill->backgroundIndex;
  kept->foregroundIndex = fill->foregroundIndex;
  Pal_Mem_free(fill);
  dxf->fill = kept;
}

void endDxf(Ssml_Context *c) {
  Ssml_Utils_popElement(&c->stack);
  CompactTable_Dxf *dxf = lastDxf(c);
  if (dxf == nullptr || dxf->fill == nullptr) return;
  Ssml_Fill *fill = (Ssml_Fill *)dxf->fill;
  // Patterns other than none and solid keep both colours where they were written.
  if (fill->pattern != 0 && fill->pattern != 1) return keepDxfFill(dxf);
  if (fill->backgroundIndex == 1) {
    Pal_Mem_free(dxf->fill);
    dxf->fill = nullptr;
    return;
  }
  // In a differential format a solid fill has its visible colour in bgColor, while a list fill has
  // it in fgColor. The two are exchanged, index and colour together: a yellow bgColor becomes a
  // yellow foreground with pattern 1.
  uint8_t swap[4];
  memcpy(swap, fill->foreground, 4);
  memcpy(fill->foreground, fill->background, 4);
  memcpy(fill->background, swap, 4);
  uint8_t i = fill->foregroundIndex;
  fill->foregroundIndex = fill->backgroundIndex;
  fill->backgroundIndex = i;
  fill->pattern = 1;
  keepDxfFill(dxf);
}

void startDxfs(Ssml_Context *c, const char **attributes) {
  int32_t count = readInt(Ssml_Utils_attribute(attributes, "count")) & 0xFFFF;
  if (count == 0) return;
  // At most FirstAllocationCap entries are asked for up front, since the count comes from the
  // markup and may not match what follows.
  Ssml_fail(c, CompactTable_createDxfList(c->workbook, 1, count < FirstAllocationCap ? count : FirstAllocationCap));
}

void startDxf(Ssml_Context *c) {
  // A dxf without a dxfs count before it still gets a list.
  int err = CompactTable_createDxfList(c->workbook, 1, 0);
  // The new entry is the one lastDxf returns, so the font, fill and border elements that follow
  // write into it.
  if (err == 0 && CompactTable_addDxf(c->workbook, 1) == nullptr) err = Error_OutOfMemory;
  if (err != 0) return Ssml_fail(c, err);
  Ssml_Utils_pushElement(&c->stack, Ssml_El_Dxf);
}

void alignmentElement(Ssml_Context *c, const char **attributes) {
  // With applyAlignment off the element is ignored and the format keeps its defaults. A format
  // under cellStyleXfs has no c->xf to write to.
  if (!c->alignmentApplies || c->xf == nullptr || top(c) != Ssml_El_CellXfs) return;
  static const char *const Horizontal[] = {"general", "left", "center", "right", "fill", "justify",
                                           "centerContinuous", "distributed"};
  static const char *const Vertical[] = {"top", "center", "bottom", "justify", "distributed"};
  CompactTable_XF *xf = c->xf;
  for (int i = 0; attributes[i] != nullptr && attributes[i][0] != 0; i += 2) {
    const char *name = attributes[i], *value = attributes[i + 1];
    if (strcmp(name, "horizontal") == 0) {
      int h = lookup(Horizontal, value, 0);
      // Distributed is stored as center, the field's highest value not being used.
      if (h == 7) h = 2;
      // grbit2 packs the alignment: bits 0 to 2 horizontal, bit 3 wrap, bits 4 to 6 vertical, the
      // high byte rotation. From the initial 0x20, right gives 0x23, vertical center 0x13, and a
      // rotation of 45 gives 0x2D13.
      xf->grbit2 = (uint16_t)((xf->grbit2 & ~0x07) | h);
    } else if (strcmp(name, "vertical") == 0) {
      int v = lookup(Vertical, value, 0);
      xf->grbit2 = (uint16_t)((xf->grbit2 & ~0x70) | (v << 4));
    } else if (strcmp(name, "wrapText") == 0) {
      if (Ssml_Utils_readBool(value, 0)) xf->grbit2 |= 0x08;
    } else if (strcmp(name, "textRotation") == 0) {
      xf->grbit2 = (uint16_t)((xf->grbit2 & 0xFF) | ((readInt(value) & 0xFF) << 8));
    } else if (strcmp(name, "indent") == 0) {
      if (value[0] != 0) xf->cIndent = (uint8_t)readInt(value);
    } else if (strcmp(name, "readingOrder") == 0) {
      xf->order = strcmp(value, "1") == 0 ? 64 : strcmp(value, "2") == 0 ? 128 : 0;
    }
  }
}

void endXf(Ssml_Context *c) {
  CompactTable_XF *xf = c->xf;
  // Null for a named style's format, which was only counted.
  if (xf == nullptr) return;
  c->xf = nullptr;
  // Applied at the end because an apply attribute may stand before or after the id it switches
  // off. A dropped id becomes 0, the first record of its list.
  if (c->xfDrop & 1) xf->font = 0;
  if (c->xfDrop & 2) xf->fls = 0;
  if (c->xfDrop & 4) xf->borderStyle[0] = 0;
  if (c->xfDrop & 8) xf->ifmt = 0;
  int index = CompactTable_Workbook_XF_getIndex(c->workbook, xf, 0);
  Pal_Mem_free(xf);
  if (index < 0) Ssml_fail(c, Error_OutOfMemory);
}

void startTableStyle(Ssml_Context *c, const char **attributes) {
  // A style past the announced count gets a slot of its own.
  int err = growTo(&c->tableStyles, &c->tableStyleCapacity, c->tableStyleCount + 1);
  if (err != 0) return Ssml_fail(c, err);
  Ssml_TableStyle *s = &c->tableStyles[c->tableStyleCount];
  memset(s, 0, sizeof *s);
  const char *name = Ssml_Utils_attribute(attributes, "name");
  if (name != nullptr && (err = Ssml_Utils_toUnicode(name, strlen(name), &s->name)) != 0) return Ssml_fail(c, err);
  // Counted only once its name is converted, so Ssml_Stylesheet_destroy does not visit a slot that
  // failed before this point.
  c->tableStyleCount++;
  int32_t count = readInt(Ssml_Utils_attribute(attributes, "count"));
  if (count > 0) {
    if (count > FirstAllocationCap) count = FirstAllocationCap;
    if (growTo(&s->elements, &s->capacity, count) != 0) return Ssml_fail(c, Error_OutOfMemory);
  }
}

void startTableStyleElement(Ssml_Context *c, const char **attributes) {
  if (c->tableStyleCount == 0) return; // no style to join
  Ssml_TableStyle *s = &c->tableStyles[c->tableStyleCount - 1];
  if (growTo(&s->elements, &s->capacity, s->count + 1) != 0) return Ssml_fail(c, Error_OutOfMemory);
  Ssml_TableStyleElement *e = &s->elements[s->count++];
  const char *size = Ssml_Utils_attribute(attributes, "size");
  // A missing size means 1, while a missing dxfId is read as 0.
  e->size = size != nullptr ? readInt(size) : 1;
  e->type = lookup(ElementTypes, Ssml_Utils_attribute(attributes, "type"), 30);
  e->dxfId = readInt(Ssml_Utils_attribute(attributes, "dxfId"));
}

void rgbColorElement(Ssml_Context *c, const char **attributes) {
  // Entries are numbered by their order, so the counter moves on for those that are skipped too.
  int32_t n = c->paletteCounter++;
  // The first eight are passed over and 8 to 63 fill palette slots 0 to 55. Colours read later by
  // index see the new values.
  if (n < 8 || n > 63) return;
  uint8_t rgba[4];
  int err = readColour(c, attributes, rgba, nullptr, nullptr);
  if (err != 0) return Ssml_fail(c, err);
  if (rgba[3] == 0) rgba[3] = 255;
  memcpy(c->workbook->palette[n - 8], rgba, 4);
}

void startCountedArray(Ssml_Context *c, const char **attributes, uint8_t code) {
  int32_t count = readInt(Ssml_Utils_attribute(attributes, "count"));
  int err = 0;
  if (count > 0) {
    if (code == Ssml_El_Fonts) {
      // The low 16 bits of the count are used, and reserveFonts limits them further. The space is
      // only a reservation: fontCount still starts from the fonts read.
      err = reserveFonts(c, count & 0xFFFF);
    } else {
      if (count > FirstAllocationCap) count = FirstAllocationCap;
      err = code == Ssml_El_Fills ? growTo(&c->fills, &c->fillCapacity, count)
                                  : growTo(&c->borders, &c->borderCapacity, count);
    }
  }
  if (err != 0) return Ssml_fail(c, err);
  // Pushed even without a count, so the list's entries are recognised and grow the array
  // themselves.
  Ssml_Utils_pushElement(&c->stack, code);
}

void XMLCALL startElement(void *user, const char *name, const char **attributes) {
  Ssml_Stylesheet_startElementHandler(user, name, attributes);
}
void XMLCALL endElement(void *user, const char *name) { Ssml_Stylesheet_endElementHandler(user, name); }

} // namespace

void Ssml_Stylesheet_setHandlers(XML_Parser parser) {
  XML_SetElementHandler(parser, startElement, endElement);
  // Everything read from this part is in attributes, so character data has no handler.
  XML_SetCharacterDataHandler(parser, nullptr);
}

Ssml_Font *Ssml_Font_create(void) {
  Ssml_Font *f = (Ssml_Font *)Pal_Mem_calloc(1, sizeof(Ssml_Font));
  if (f == nullptr) return nullptr;
  // Sizes are in twentieths of a point, so this is 11 points. A weight of 31 is regular and 34 is
  // bold.
  f->size = 220;
  f->weight = 31;
  f->colourIndex = f->namedIndex = CompactTable_OwnColour;
  setColour(f->colour, Black);
  setColour(f->namedColour, Black);
  return f;
}

// Returns a new block that the caller frees, or null for a null font or when memory runs out. A
// font without a name gives an empty one.
CompactTable_Font *Ssml_Font_toCompactTable(const Ssml_Font *font) {
  if (font == nullptr) return nullptr;
  size_t n = font->hasName ? ustrlen(font->name) : 0;
  CompactTable_Font *m = (CompactTable_Font *)Pal_Mem_calloc(1, sizeof(CompactTable_Font) + n * sizeof(uint16_t));
  if (m == nullptr) return nullptr;
  m->height = font->size;
  // The two weight codes become 400 and 700; anything but 34 counts as regular.
  m->weight = font->weight == 34 ? 700 : 400;
  m->colour = font->colourIndex;
  // Packed with red in the lowest byte: 1F, 49, 7D, FF becomes 0xFF7D491F.
  m->ownColour = (uint32_t)font->colour[0] | (uint32_t)font->colour[1] << 8 | (uint32_t)font->colour[2] << 16 |
                 (uint32_t)font->colour[3] << 24;
  m->escapement = (uint32_t)font->vertAlign;
  m->underline = (uint32_t)font->underline;
  // Only the low eight flag bits are passed on; flags above them stay with the Ssml_Font.
  m->options = font->flags & 0xFF;
  if (n != 0) memcpy(m->name, font->name, (n + 1) * sizeof(uint16_t));
  return m;
}

void Ssml_Stylesheet_adjustThemeIndex(int32_t *index) {
  if (index == nullptr) return;
  // The markup numbers each light colour before its dark partner, the scheme the other way round.
  // Flipping the lowest bit exchanges 0 with 1 and 2 with 3, so theme 0 reaches entry 1, white in
  // the standard scheme.
  if (*index >= 0 && *index <= 3) *index ^= 1;
}

void Ssml_Stylesheet_initialiseFill(Ssml_Fill *fill) {
  if (fill == nullptr) return;
  fill->pattern = 0;
  fill->backgroundIndex = fill->foregroundIndex = CompactTable_OwnColour;
  setColour(fill->background, White);
  setColour(fill->foreground, Black);
}

// The style says what an unmentioned side means: callers pass LineNone for an ordinary border and
// 0 for the inner lines of a differential format.
void Ssml_Stylesheet_initialiseBorder(Ssml_Context *c, Ssml_Border *border, int32_t style) {
  if (c == nullptr || border == nullptr) return;
  for (int i = 0; i < 6; i++) {
    border->style[i] = style;
    border->colourIndex[i] = CompactTable_OwnColour;
    setColour(border->colour[i], Grey);
  }
  border->side = 0;
  border->diagonalDown = border->diagonalUp = border->outline = 0;
}

void Ssml_Stylesheet_addFont(Ssml_Context *c, const char **) {
  uint8_t t = top(c);
  if (t != Ssml_El_Dxf && t != Ssml_El_Fonts) return;
  Ssml_Font *font = Ssml_Font_create();
  if (font == nullptr) return Ssml_fail(c, Error_OutOfMemory);
  if (t == Ssml_El_Dxf) {
    CompactTable_Dxf *dxf = lastDxf(c);
    if (dxf == nullptr) {
      Pal_Mem_free(font);
      return;
    }
    Pal_Mem_free(dxf->font);
    dxf->font = font;
    // The holder is the address of the slot, not the font, because setFontName may replace the
    // block. It stays valid until endFont, as the array does not grow while a font is open.
    c->fontHolder = (Ssml_Font **)&dxf->font;
  } else if (c->fontCount >= MaxFonts) {
    // Past the last font index: read and dropped; cells asking for it get font 0.
    Pal_Mem_free(c->spareFont);
    c->spareFont = font;
    c->fontHolder = &c->spareFont;
  } else {
    int err = reserveFonts(c, c->fontCount + 1);
    if (err != 0) {
      Pal_Mem_free(font);
      return Ssml_fail(c, err);
    }
    // Frees what a font that was started but not counted may have left in this slot; unused slots
    // are null.
    Pal_Mem_free(c->fonts[c->fontCount]);
    c->fonts[c->fontCount] = font;
    c->fontHolder = &c->fonts[c->fontCount];
  }
}

void Ssml_Stylesheet_setFontGrbit(Ssml_Context *c, const char **attributes, Ssml_Font *f, int type, int dxf) {
  if (c == nullptr || f == nullptr) return;
  const char *v = val(attributes);
  // An element without val switches its property on; only a value that reads as false switches it
  // off.
  bool off = v != nullptr && Ssml_Utils_readBool(v, 1) == 0;
  switch (type) {
  case 0:
    f->weight = off ? 31 : 34;
    // A differential format overrides just what it mentions, so it also records that the property
    // was given. A regular weight alone could not show whether b was written with a false value or
    // left out.
    if (dxf) f->flags |= Ssml_Font_BoldGiven;
    break;
  case 1:
    // No val, or one not listed, means a single underline.
    f->underline = 1;
    if (v != nullptr) {
      if (strcmp(v, "double") == 0) f->underline = 2;
      else if (strcmp(v, "singleAccounting") == 0) f->underline = 33;
      else if (strcmp(v, "doubleAccounting") == 0) f->underline = 34;
      else if (strcmp(v, "none") == 0) f->underline = 0;
    }
    if (dxf) f->flags |= Ssml_Font_UnderlineGiven;
    break;
  case 2: case 3: case 4: case 5: {
    // The order matches types 2 to 5, so type minus 2 picks the bit.
    static const uint16_t Bits[] = {Ssml_Font_Italic, Ssml_Font_Strike, Ssml_Font_Outline, Ssml_Font_Shadow};
    uint16_t bit = Bits[type - 2];
    f->flags = off ? (uint16_t)(f->flags & ~bit) : (uint16_t)(f->flags | bit);
    if (dxf && type == 2) f->flags |= Ssml_Font_ItalicGiven;
    if (dxf && type == 3) f->flags |= Ssml_Font_StrikeGiven;
    break;
  }
  case 6: {
    // Points with their fraction (10.5), held in twentieths, at most 409
    // (the largest size a cell takes).
    char *end = nullptr;
    long points = v != nullptr ? strtol(v, &end, 10) : 0;
    long hundredths = 0;
    if (end != nullptr && *end == '.' && end[1] >= '0' && end[1] <= '9') {
      hundredths = (end[1] - '0') * 10;
      if (end[2] >= '0' && end[2] <= '9') hundredths += end[2] - '0';
    }
    if (points < 0) points = hundredths = 0;
    if (points >= 409) points = 409, hundredths = 0;
    // One hundredth of a point is a fifth of a twentieth, and adding 2 rounds to the nearest:
    // "10.5" gives 200 + 52 / 5 = 210, and "10.25" gives 200 + 27 / 5 = 205. The largest value,
    // 8180, fits 16 bits.
    f->size = (uint16_t)(points * 20 + (hundredths + 2) / 5);
    if (dxf) f->flags |= Ssml_Font_SizeGiven;
    break;
  }
  case 9:
    f->vertAlign = v == nullptr ? 0 : strcmp(v, "superscript") == 0 ? 1 : strcmp(v, "subscript") == 0 ? 2 : 0;
    if (dxf) f->flags |= Ssml_Font_VertAlignGiven;
    break;
  default: break;
  }
}

// Serves the runs of shared and inline strings. The caller must pass the address of its own font
// pointer, because a name may move the block.
int Ssml_Stylesheet_setFontProperty(Ssml_Context *c, const char **attributes, Ssml_Font **holder, int type) {
  if (c == nullptr || attributes == nullptr || holder == nullptr || *holder == nullptr) return Error_MissingArgument;
  uint8_t t = top(c);
  // Elsewhere, for instance within phonetic text, the property is passed over without an error.
  if (t != Ssml_El_Si && t != Ssml_El_Is) return 0;
  if (type == 7) {
    const char *v = val(attributes);
    return v != nullptr ? setFontName(holder, v) : 0;
  }
  if (type == 8) {
    uint8_t rgba[4], index = CompactTable_OwnColour;
    int err = readColour(c, attributes, rgba, &index, nullptr);
    if (err != 0) return err;
    setColour((*holder)->colour, rgba);
    (*holder)->colourIndex = index;
    (*holder)->flags |= Ssml_Font_ColourGiven;
    colourRef(attributes, &(*holder)->colourRef);
    setColour((*holder)->namedColour, rgba);
    (*holder)->namedIndex = index;
    return 0;
  }
  Ssml_Stylesheet_setFontGrbit(c, attributes, *holder, type, 0);
  return 0;
}

void Ssml_Stylesheet_setCellPatternFill(Ssml_Context *c, const char **attributes) {
  Ssml_Fill *fill = nextFill(c);
  if (fill == nullptr) return;
  // A missing or unknown patternType is treated as none. The default fill made by
  // Ssml_Stylesheet_addDefaults relies on this, as it passes no attributes.
  fill->pattern = lookup(Patterns, Ssml_Utils_attribute(attributes, "patternType"), 0);
  c->fill = fill;
  Ssml_Utils_pushElement(&c->stack, Ssml_El_PatternFill);
}

void Ssml_Stylesheet_addBorder(Ssml_Context *c, const char **attributes) {
  uint8_t t = top(c);
  Ssml_Border *b = nullptr;
  if (t == Ssml_El_Dxf) {
    CompactTable_Dxf *dxf = lastDxf(c);
    if (dxf == nullptr) return;
    if (dxf->borders == nullptr && (dxf->borders = Pal_Mem_calloc(1, sizeof(Ssml_Border))) == nullptr)
      return Ssml_fail(c, Error_OutOfMemory);
    b = (Ssml_Border *)dxf->borders;
  } else if (t == Ssml_El_Borders) {
    if (growTo(&c->borders, &c->borderCapacity, c->borderCount + 1) != 0) return Ssml_fail(c, Error_OutOfMemory);
    b = &c->borders[c->borderCount];
    memset(c->borderRefs, 0, sizeof c->borderRefs);
  } else {
    return;
  }
  // Sides start as no line and are changed by their own elements. The diagonal flags come from
  // this element and must be set before the diagonal one is read, which uses them to choose its
  // sides.
  Ssml_Stylesheet_initialiseBorder(c, b, LineNone);
  b->diagonalDown = Ssml_Utils_readBool(Ssml_Utils_attribute(attributes, "diagonalDown"), 0);
  b->diagonalUp = Ssml_Utils_readBool(Ssml_Utils_attribute(attributes, "diagonalUp"), 0);
  b->outline = Ssml_Utils_readBool(Ssml_Utils_attribute(attributes, "outline"), 0);
  c->border = b;
  Ssml_Utils_pushElement(&c->stack, Ssml_El_Border);
}

void Ssml_Stylesheet_addXf(Ssml_Context *c, const char **attributes) {
  if (top(c) != Ssml_El_CellXfs) return;
  // Releases a format that was started but not ended.
  Pal_Mem_free(c->xf);
  CompactTable_XF *xf = (CompactTable_XF *)Pal_Mem_calloc(1, sizeof *xf);
  if (xf == nullptr) return Ssml_fail(c, Error_OutOfMemory);
  // The vertical field starts at 2, bottom, for a format without an alignment element.
  xf->grbit2 = 0x20;
  xf->style = 1;
  xf->icvFore = xf->icvBack = CompactTable_OwnColour;
  setColour(xf->rgbFore, Black);
  setColour(xf->rgbBack, White);
  c->alignmentApplies = 1;
  c->xfDrop = 0;
  for (int i = 0; attributes[i] != nullptr && attributes[i][0] != 0; i += 2) {
    const char *name = attributes[i], *value = attributes[i + 1];
    // Asked twice with opposite defaults, so a value that falls back to the default counts as
    // neither off nor on.
    bool off = Ssml_Utils_readBool(value, 1) == 0, on = Ssml_Utils_readBool(value, 0) == 1;
    if (strcmp(name, "fontId") == 0) xf->font = (uint16_t)readInt(value);
    else if (strcmp(name, "numFmtId") == 0) {
      int32_t id = readInt(value);
      // An id outside 0 to 65535 is replaced by 14, as a plain cast would turn it into some other
      // format.
      xf->ifmt = (uint16_t)(id < 0 || id > 0xFFFF ? 14 : id);
    } else if (strcmp(name, "fillId") == 0) xf->fls = (uint32_t)readInt(value);
    else if (strcmp(name, "borderId") == 0) xf->borderStyle[0] = (uint32_t)readInt(value);
    else if (strcmp(name, "xfId") == 0) {
      int32_t id = readInt(value);
      if (id > 0) xf->grbit2 |= 0x80;
      xf->styleXf = (uint16_t)(id < 0 ? 0 : id > 0xFFFF ? 0xFFFF : id);
    } else if (strcmp(name, "quotePrefix") == 0) {
      if (on) xf->editFlags |= 0x04;
    } else if (strcmp(name, "applyAlignment") == 0) {
      if (off) c->alignmentApplies = 0;
    } else if (strcmp(name, "applyFont") == 0) {
      if (on) xf->grbit2 |= 0x80;
      if (off) c->xfDrop |= 1;
    } else if (strcmp(name, "applyFill") == 0) {
      if (off) c->xfDrop |= 2;
    } else if (strcmp(name, "applyBorder") == 0) {
      if (off) c->xfDrop |= 4;
    } else if (strcmp(name, "applyNumberFormat") == 0) {
      if (off) c->xfDrop |= 8;
    }
  }
  // Entered into the workbook only by endXf, after a nested alignment element has had its turn.
  c->xf = xf;
}

void Ssml_Stylesheet_setNumberFormat(Ssml_Context *c, const char **attributes) {
  // Formats are accepted from the workbook's list only; one inside a differential format is left
  // out.
  if (top(c) != Ssml_El_NumFmts || inDxf(c)) return;
  const char *id = Ssml_Utils_attribute(attributes, "numFmtId");
  const char *code = Ssml_Utils_attribute(attributes, "formatCode");
  if (id == nullptr || code == nullptr) return;
  int32_t n = readInt(id);
  // A negative id is passed over, while one above 65535 fails the import.
  if (n < 0) return;
  if (n > 0xFFFF) return Ssml_fail(c, 14);
  uint16_t *text = nullptr;
  int err = Ssml_Utils_toUnicode(code, strlen(code), &text);
  if (err == 0) err = CompactTable_Workbook_setFormatString(c->workbook, n, text);
  Ssml_fail(c, err);
}

void Ssml_Stylesheet_addTableStyle(Ssml_Context *c, const char **attributes) {
  int32_t count = readInt(Ssml_Utils_attribute(attributes, "count"));
  // The count only reserves space. startTableStyle adds the styles and grows the array past this
  // if needed.
  if (count > 0) {
    if (count > FirstAllocationCap) count = FirstAllocationCap;
    if (growTo(&c->tableStyles, &c->tableStyleCapacity, count) != 0) return Ssml_fail(c, Error_OutOfMemory);
  }
  const char *names[2] = {Ssml_Utils_attribute(attributes, "defaultTableStyle"),
                          Ssml_Utils_attribute(attributes, "defaultPivotStyle")};
  uint16_t **slots[2] = {&c->defaultTableStyle, &c->defaultPivotStyle};
  for (int i = 0; i < 2; i++) {
    if (names[i] == nullptr) continue;
    // Frees the name from an earlier tableStyles element, so a repeated one does not leak it.
    Pal_Mem_free(*slots[i]);
    int err = Ssml_Utils_toUnicode(names[i], strlen(names[i]), slots[i]);
    if (err != 0) return Ssml_fail(c, err);
  }
}

namespace {

// A font's family, charset and scheme, which the model does not hold: kept
// as read for saving. Values outside their types are dropped.
void keptFontElement(Ssml_Context *c, const char *name, const char **attributes) {
  if (top(c) != Ssml_El_Font || inDxf(c) || c->fontHolder == nullptr || *c->fontHolder == nullptr) return;
  const char *colon = strrchr(name, ':'), *local = colon != nullptr ? colon + 1 : name;
  const char *v = val(attributes);
  if (v == nullptr) return;
  Ssml_Font *f = *c->fontHolder;
  size_t n = strlen(v);
  // At most five digits, so the comparisons below see the true number: family may be 0 to 14 and
  // charset 0 to 255.
  bool digits = n > 0 && n < 6 && strspn(v, "0123456789") == n;
  if (strcmp(local, "family") == 0 && digits && readInt(v) <= 14) {
    f->family = (int16_t)readInt(v);
    f->kept |= CompactTable_KeptFont_Family;
  } else if (strcmp(local, "charset") == 0 && digits && readInt(v) <= 255) {
    f->charset = (int16_t)readInt(v);
    f->kept |= CompactTable_KeptFont_Charset;
  } else if (strcmp(local, "scheme") == 0) {
    uint8_t scheme = strcmp(v, "major") == 0 ? 1 : strcmp(v, "minor") == 0 ? 2 : strcmp(v, "none") == 0 ? 3 : 0;
    if (scheme != 0) f->scheme = scheme, f->kept |= CompactTable_KeptFont_Scheme;
  }
}

} // namespace

void Ssml_Stylesheet_startElementHandler(void *ctx, const char *name, const char **attributes) {
  Ssml_Context *c = (Ssml_Context *)ctx;
  if (c == nullptr || c->stop) return;
  OoxmlTagId id = Ssml_Utils_getStartTagId(c, name, attributes);
  if (c->workbook == nullptr) return;
  Ssml_Font *dxfFont = nullptr;
  switch (id) {
  case S_numFmts: Ssml_Utils_pushElement(&c->stack, Ssml_El_NumFmts); break;
  case S_numFmt: Ssml_Stylesheet_setNumberFormat(c, attributes); break;
  case S_fonts: startCountedArray(c, attributes, Ssml_El_Fonts); break;
  case S_font: Ssml_Stylesheet_addFont(c, attributes); Ssml_Utils_pushElement(&c->stack, Ssml_El_Font); break;
  // A flat dispatch: the properties act only while a font is open, and the same handler serves
  // list fonts and differential ones, with inDxf telling it which.
  case S_b: case S_u: case S_i: case S_strike: case S_outline: case S_shadow: case S_sz: case S_vertAlign: {
    if (top(c) != Ssml_El_Font || c->fontHolder == nullptr) break;
    dxfFont = *c->fontHolder;
    int type = id == S_b ? 0 : id == S_u ? 1 : id == S_i ? 2 : id == S_strike ? 3 : id == S_outline ? 4
               : id == S_shadow ? 5 : id == S_sz ? 6 : 9;
    Ssml_Stylesheet_setFontGrbit(c, attributes, dxfFont, type, inDxf(c));
    break;
  }
  case S_name: {
    // A differential format's font name is ignored, so its font stays nameless.
    if (top(c) != Ssml_El_Font || inDxf(c) || c->fontHolder == nullptr) break;
    const char *v = val(attributes);
    if (v != nullptr) Ssml_fail(c, setFontName(c->fontHolder, v));
    break;
  }
  case S_color: colourElement(c, attributes); break;
  case S_fills: startCountedArray(c, attributes, Ssml_El_Fills); break;
  case S_patternFill: Ssml_Stylesheet_setCellPatternFill(c, attributes); break;
  case S_fgColor: fillColourElement(c, attributes, true); break;
  case S_bgColor: fillColourElement(c, attributes, false); break;
  case S_stop: gradientStop(c, attributes); break;
  case S_fill:
    if (top(c) == Ssml_El_Dxf) {
      CompactTable_Dxf *dxf = lastDxf(c);
      if (dxf != nullptr && dxf->fill == nullptr && (dxf->fill = Pal_Mem_calloc(1, sizeof(Ssml_Fill))) == nullptr)
        Ssml_fail(c, Error_OutOfMemory);
    }
    break;
  case S_borders: startCountedArray(c, attributes, Ssml_El_Borders); break;
  case S_border: Ssml_Stylesheet_addBorder(c, attributes); break;
  case S_bottom: sideElement(c, attributes, 0); break;
  case S_top: sideElement(c, attributes, 1); break;
  case S_left: sideElement(c, attributes, 2); break;
  case S_right: sideElement(c, attributes, 3); break;
  case S_diagonal:
    if (c->border == nullptr) break;
    // With both flags set this runs for side 4 and then 5, leaving 5 as the current side;
    // colourElement depends on that order.
    if (c->border->diagonalUp) sideElement(c, attributes, 4);
    if (c->border->diagonalDown) sideElement(c, attributes, 5);
    break;
  case S_horizontal: innerBorderElement(c, attributes, 1); break;
  case S_vertical: innerBorderElement(c, attributes, 2); break;
  case S_cellXfs: Ssml_Utils_pushElement(&c->stack, Ssml_El_CellXfs); break;
  case S_cellStyleXfs: Ssml_Utils_pushElement(&c->stack, Ssml_El_CellStyleXfs); break;
  case S_xf:
    // A named style's format is only counted: the writer copies them.
    if (top(c) == Ssml_El_CellStyleXfs) {
      CompactTable_KeptStyles *k = kept(c);
      if (k != nullptr && k->styleXfCount < 0xFFFF) k->styleXfCount++;
    } else {
      Ssml_Stylesheet_addXf(c, attributes);
    }
    break;
  case S_alignment: alignmentElement(c, attributes); break;
  case S_dxfs: startDxfs(c, attributes); break;
  case S_dxf: startDxf(c); break;
  case S_tableStyles: Ssml_Stylesheet_addTableStyle(c, attributes); break;
  case S_tableStyle: startTableStyle(c, attributes); break;
  case S_tableStyleElement: startTableStyleElement(c, attributes); break;
  case S_rgbColor: rgbColorElement(c, attributes); break;
  case Ooxml_TagId_Unknown: keptFontElement(c, name, attributes); break;
  default: break;
  }
}

void Ssml_Stylesheet_endElementHandler(void *ctx, const char *name) {
  Ssml_Context *c = (Ssml_Context *)ctx;
  if (c == nullptr || c->stop || c->workbook == nullptr) return;
  switch (Ssml_Utils_getEndTagId(c, name)) {
  case S_numFmts:
    // Each pop checks the top first, so an end element whose start was not accepted leaves the
    // stack as it is.
    if (top(c) == Ssml_El_NumFmts) Ssml_Utils_popElement(&c->stack);
    break;
  case S_fonts:
    if (top(c) == Ssml_El_Fonts) Ssml_Utils_popElement(&c->stack);
    break;
  case S_font:
    if (top(c) == Ssml_El_Font) endFont(c);
    break;
  case S_fills:
    if (top(c) == Ssml_El_Fills) Ssml_Utils_popElement(&c->stack);
    break;
  case S_patternFill:
    if (top(c) == Ssml_El_PatternFill) endFill(c);
    break;
  case S_stop:
    if (top(c) == Ssml_El_GradientStop) endFill(c);
    break;
  case S_borders:
    if (top(c) == Ssml_El_Borders) Ssml_Utils_popElement(&c->stack);
    break;
  case S_border:
    if (top(c) != Ssml_El_Border) break;
    // Popped before the test so that the container shows: a list border is kept and counted, a
    // differential one is already in its record.
    Ssml_Utils_popElement(&c->stack);
    if (top(c) == Ssml_El_Borders) {
      keepBorder(c, c->border);
      c->borderCount++;
    }
    c->border = nullptr;
    break;
  case S_horizontal: case S_vertical: {
    CompactTable_Dxf *dxf = inDxf(c) && top(c) == Ssml_El_Border ? lastDxf(c) : nullptr;
    // Ends the detour that innerBorderElement began, so the sides that follow go to the outer
    // border again.
    if (dxf != nullptr) c->border = (Ssml_Border *)dxf->borders;
    break;
  }
  case S_cellXfs:
    if (top(c) == Ssml_El_CellXfs) Ssml_Utils_popElement(&c->stack);
    break;
  case S_cellStyleXfs:
    if (top(c) == Ssml_El_CellStyleXfs) Ssml_Utils_popElement(&c->stack);
    break;
  case S_xf: endXf(c); break;
  case S_dxf:
    if (top(c) == Ssml_El_Dxf) endDxf(c);
    break;
  case S_styleSheet:
    // True only if the part supplied at least one font, fill, border and cell format. It is taken
    // here, before Ssml_Stylesheet_addDefaults can add its own.
    c->sawStyles = c->fontCount > 0 && c->fillCount > 0 && c->borderCount > 0 && c->workbook->xfCount > 0;
    Ssml_fail(c, Ssml_Stylesheet_completeXf(c));
    break;
  default: break;
  }
}

// Resolves the ids of each new cell format into the record itself: font, number format, fill and
// border. An id beyond its list falls back to entry 0.
int Ssml_Stylesheet_completeXf(Ssml_Context *c) {
  if (c == nullptr || c->workbook == nullptr) return Error_MissingArgument;
  CompactTable_Workbook *wb = c->workbook;
  int err = 0;
  // Completion runs again after the defaults: formats completed already keep
  // what they resolved.
  int i = c->xfsCompleted;
  // Starting past the completed ones is needed for correctness, not just speed: fls and
  // borderStyle[0] are ids before this loop and values after it, so a second pass would look up a
  // pattern number as a fill id.
  for (; i < wb->xfCount && err == 0; i++) {
    CompactTable_XF *xf = &wb->xfs[i];
    if (xf->fontRef == nullptr) {
      if (xf->font >= c->fontCount) xf->font = 0;
      if (c->fontCount > 0) {
        if (c->fonts[xf->font] == nullptr) {
          err = Ssml_Err_NoFontRecord;
          break;
        }
        // Each format gets a font record of its own. c->fontRefs owns it and the format only
        // borrows the pointer, which is why the record is freed when it cannot be listed.
        void *record = Ssml_Font_toCompactTable(c->fonts[xf->font]);
        err = record == nullptr ? Error_OutOfMemory : growTo(&c->fontRefs, &c->fontRefCapacity, c->fontRefCount + 1);
        if (err == 0) {
          c->fontRefs[c->fontRefCount++] = record;
          xf->fontRef = record;
        } else {
          Pal_Mem_free(record);
        }
      }
    }
    if (err == 0 && xf->pfmt == nullptr && xf->ifmt < wb->formatCount && wb->formats[xf->ifmt] != nullptr) {
      xf->pfmt = ustrdup(wb->formats[xf->ifmt]);
      if (xf->pfmt == nullptr) err = Error_OutOfMemory;
    }
    if (c->fillCount > 0) {
      uint32_t id = xf->fls < (uint32_t)c->fillCount ? xf->fls : 0;
      const Ssml_Fill *f = &c->fills[id];
      // The id is remembered one higher, so 0 means no source. With five fills, id 3 gives
      // fillSource 4 while fls becomes the pattern of fill 3.
      xf->fillSource = id + 1;
      xf->fls = (uint32_t)f->pattern;
      setColour(xf->rgbFore, f->foreground);
      setColour(xf->rgbBack, f->background);
    } else {
      xf->fls = 0;
    }
    if (c->borderCount > 0) {
      uint32_t id = xf->borderStyle[0] < (uint32_t)c->borderCount ? xf->borderStyle[0] : 0;
      const Ssml_Border *b = &c->borders[id];
      xf->borderSource = id + 1;
      for (int s = 0; s < 6; s++) {
        xf->borderIndex[s] = b->colourIndex[s];
        setColour(xf->borderColour[s], b->colour[s]);
        xf->borderStyle[s] = (uint32_t)b->style[s];
      }
    } else {
      // Without a border list the four outer sides are set to no line; the diagonals are left
      // alone.
      for (int s = 0; s < 4; s++) {
        xf->borderIndex[s] = 15;
        xf->borderStyle[s] = LineNone;
      }
    }
  }
  if (err == 0) c->xfsCompleted = i;
  // Reported after a failure too, since some formats may have changed by then.
  CompactTable_Workbook_xfChanged(wb);
  return err;
}

int Ssml_Stylesheet_addDefaults(Ssml_Context *c) {
  if (c == nullptr) return Error_MissingArgument;
  if (c->workbook == nullptr) return c->error;
  const char *none[] = {nullptr};
  // The handlers act on what the stack shows, so they are run against an empty one and the
  // caller's stack is put back afterwards.
  Ssml_ElementStack saved = c->stack;
  c->stack.top = -1;
  memset(c->stack.codes, 0, sizeof c->stack.codes);
  if (c->fontCount == 0) {
    Ssml_Utils_pushElement(&c->stack, Ssml_El_Fonts);
    Ssml_Stylesheet_addFont(c, none);
    Ssml_Utils_pushElement(&c->stack, Ssml_El_Font);
    // Mirrors a font element in a fonts list: container pushed, start step, font code pushed, end
    // step. endFont supplies the missing name, rule and count. The same pattern serves the fill,
    // border and cell format below.
    if (!c->stop) endFont(c);
    Ssml_Utils_popElement(&c->stack);
  }
  if (c->fillCount == 0 && !c->stop) {
    Ssml_Utils_pushElement(&c->stack, Ssml_El_Fills);
    Ssml_Stylesheet_setCellPatternFill(c, none);
    if (!c->stop) endFill(c);
    Ssml_Utils_popElement(&c->stack);
  }
  if (c->borderCount == 0 && !c->stop) {
    Ssml_Utils_pushElement(&c->stack, Ssml_El_Borders);
    Ssml_Stylesheet_addBorder(c, none);
    // After a failure the border may not have been opened, so neither the pop nor the count may
    // run.
    if (!c->stop) {
      Ssml_Utils_popElement(&c->stack);
      keepBorder(c, c->border);
      c->borderCount++;
      c->border = nullptr;
    }
    Ssml_Utils_popElement(&c->stack);
  }
  if (c->workbook->xfCount == 0 && !c->stop) {
    Ssml_Utils_pushElement(&c->stack, Ssml_El_CellXfs);
    Ssml_Stylesheet_addXf(c, none);
    if (!c->stop) endXf(c);
    Ssml_Utils_popElement(&c->stack);
  }
  c->stack = saved;
  // Completes formats added since the last run, including the default one; when none is new it
  // does nothing to the formats already done.
  if (!c->stop) Ssml_fail(c, Ssml_Stylesheet_completeXf(c));
  return c->error;
}

// Rebuilds the list from scratch, one rule per cell format at the same index. The formats must be
// completed first, since the rules are created from their resolved values.
int Ssml_Stylesheet_createCtStyleRules(Ssml_Context *c) {
  if (c == nullptr || c->workbook == nullptr) return Error_MissingArgument;
  CompactTable_Workbook *wb = c->workbook;
  if (wb->cellRules == nullptr) {
    wb->cellRules = (CompactTable_CellRules *)Pal_Mem_calloc(1, sizeof(CompactTable_CellRules));
    if (wb->cellRules == nullptr) return Error_OutOfMemory;
  }
  CompactTable_CellRules *rules = wb->cellRules;
  for (int i = 0; i < rules->count; i++) Edr_StyleRule_destroy(rules->rules[i]);
  Pal_Mem_free(rules->rules);
  rules->rules = nullptr;
  // Emptied before anything new is allocated, so an early return leaves an empty list and no
  // pointers to destroyed rules.
  rules->count = 0;
  if (wb->xfCount == 0) return 0;
  rules->rules = (Edr_StyleRule **)Pal_Mem_calloc(wb->xfCount, sizeof *rules->rules);
  if (rules->rules == nullptr) return Error_OutOfMemory;
  int err = 0;
  int i = 0;
  for (; i < wb->xfCount && err == 0; i++) {
    err = Edr_StyleRule_create(&rules->rules[i]);
    if (err == 0) err = SSheet_Style_createStyleRule(&wb->xfs[i], &wb->palette[0][0], rules->rules[i]);
  }
  if (err != 0) {
    // The loop steps i before it tests err, so i already covers the failed entry, whose rule may
    // have been created.
    for (int k = 0; k < i; k++) Edr_StyleRule_destroy(rules->rules[k]);
    Pal_Mem_free(rules->rules);
    rules->rules = nullptr;
    return err;
  }
  rules->count = wb->xfCount;
  return 0;
}

int Ssml_Stylesheet_getDefaultCharWidth(const Ssml_Font *font, int32_t *out) {
  if (font == nullptr || out == nullptr) return Error_MissingArgument;
  // Widened because the largest size times 0x70000 does not fit 32 bits.
  int64_t size = font->size;
  // The result scales with the size: at 220 Calibri gives 4778 and another font, or one without a
  // name, gives 5566.
  if (font->hasName && ustrcmpchar(font->name, "Calibri") == 0) *out = (int32_t)(size * 0x70000 / 21120);
  else *out = (int32_t)(size * 506 / 20);
  return 0;
}

// Takes the font over whatever happens: it is freed when an equal one exists or on an error, and
// otherwise becomes a new entry. The caller must not use it afterwards.
int Ssml_Stylesheet_getFontIndex(Ssml_Context *c, Ssml_Font *font, int32_t *out) {
  if (c == nullptr || font == nullptr || out == nullptr) {
    Pal_Mem_free(font);
    return Error_MissingArgument;
  }
  for (int32_t i = 0; i < c->fontCount; i++) {
    const Ssml_Font *f = c->fonts[i];
    if (f == nullptr || !f->hasName) continue;
    if (f->size != font->size || f->weight != font->weight || f->colourIndex != font->colourIndex ||
        memcmp(f->colour, font->colour, 4) != 0 || f->vertAlign != font->vertAlign ||
        f->underline != font->underline || f->flags != font->flags || f->hasName != font->hasName)
      continue;
    // A font without a name matches nothing and is added as a new entry.
    if (!font->hasName || ustrcmp(f->name, font->name) != 0) continue;
    Pal_Mem_free(font);
    *out = i;
    return 0;
  }
  // With the list full the text falls back to font 0; this is not reported as an error.
  if (c->fontCount >= MaxFonts) {
    Pal_Mem_free(font);
    *out = 0;
    return 0;
  }
  int err = reserveFonts(c, c->fontCount + 1);
  // The rule is built before the font is stored and counted, so a failure up to here can still
  // free it.
  if (err == 0) err = buildFontRule(c, font, c->fontCount);
  if (err != 0) {
    Pal_Mem_free(font);
    return err;
  }
  c->fonts[c->fontCount] = font;
  *out = c->fontCount++;
  // The list owns the font by now, so a failure in this step must not free it.
  return keepFont(c, *out, font);
}

void Ssml_Stylesheet_destroy(Ssml_Context *c) {
  if (c == nullptr) return;
  // The cell formats' font pointers name records the import owns.
  if (c->workbook != nullptr)
    for (int i = 0; i < c->workbook->xfCount; i++) c->workbook->xfs[i].fontRef = nullptr;
  // Run after the formats' pointers to these records are cleared, so the workbook is not left
  // pointing at freed memory.
  for (int32_t i = 0; i < c->fontRefCount; i++) Pal_Mem_free(c->fontRefs[i]);
  Pal_Mem_free(c->fontRefs);
  c->fontRefs = nullptr;
  c->fontRefCount = c->fontRefCapacity = 0;
  // Goes by capacity, not count, to include a font that was started but not counted; the unused
  // slots are null.
  for (int32_t i = 0; i < c->fontCapacity; i++) Pal_Mem_free(c->fonts[i]);
  Pal_Mem_free(c->fonts);
  Pal_Mem_free(c->spareFont);
  Pal_Mem_free(c->fills);
  Pal_Mem_free(c->borders);
  Pal_Mem_free(c->xf);
  for (int32_t i = 0; i < c->tableStyleCount; i++) {
    Pal_Mem_free(c->tableStyles[i].name);
    Pal_Mem_free(c->tableStyles[i].elements);
  }
  Pal_Mem_free(c->tableStyles);
  Pal_Mem_free(c->defaultTableStyle);
  Pal_Mem_free(c->defaultPivotStyle);
  c->fonts = nullptr;
  c->fills = nullptr;
  c->borders = nullptr;
  c->tableStyles = nullptr;
}

// Takes an index in scheme order, so an index from the markup must go through
// Ssml_Stylesheet_adjustThemeIndex first. An error leaves rgba untouched.
int Ssml_themeColour(Ssml_Context *c, int32_t index, uint8_t rgba[4]) {
  // The workbook's theme gives its scheme colours; a workbook without a
  // theme takes the standard scheme (dark 1, light 1, dark 2, light 2, six
  // accents, hyperlink, followed hyperlink).
  static const uint32_t Scheme[12] = {0x000000, 0xFFFFFF, 0x1F497D, 0xEEECE1, 0x4F81BD, 0xC0504D,
                                      0x9BBB59, 0x8064A2, 0x4BACC6, 0xF79646, 0x0000FF, 0x800080};
  if (c != nullptr && c->theme != nullptr) {
    Edr_Style_Color colour = {};
    int err = Drawingml_Theme_getColourByIndex(c->theme, index, &colour);
    if (err != 0) return err;
    rgba[0] = colour.r, rgba[1] = colour.g, rgba[2] = colour.b, rgba[3] = 255;
    return 0;
  }
  if (index < 0 || index >= 12) return 32775;
  // Entries are written as red, green, blue: index 4, 0x4F81BD, gives 79, 129, 189 with full
  // opacity.
  rgba[0] = (uint8_t)(Scheme[index] >> 16), rgba[1] = (uint8_t)(Scheme[index] >> 8), rgba[2] = (uint8_t)Scheme[index];
  rgba[3] = 255;
  return 0;
}

int Ssml_Stylesheet_fontRuleColour(const Edr_StyleRule *rule, uint8_t out[4]) {
  const Edr_Style_Property *p = rule != nullptr ? Edr_StyleRule_getProperty(rule, Edr_StyleP_Color) : nullptr;
  // A rule without a colour, or with one given as another kind of value, returns 0 and leaves out
  // as it was. keepFont stores the result as hasColour.
  if (p == nullptr || Edr_Style_getPropertyValue(p) != Edr_StyleV__Color) return 0;
  memcpy(out, Edr_Style_getPropertyColor(p), 4);
  return 1;
}
