// Modifier lists and the conversion of style properties into character,
// paragraph, border and section modifiers.
#include <string.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"
#include "libraries/word/export/word_export_internal.h"
#include "libraries/word/word_support.h"

// ---- modifier lists.

int Export_Grpprl_create(Export_Grpprl **list) {
  *list = (Export_Grpprl *)Pal_Mem_calloc(1, sizeof(Export_Grpprl));
  // The error codes are 0 for success, 1 for a failed allocation and 8 for a bad argument or a
  // size over its limit. calloc leaves the new list empty, with null bytes and length 0.
  return *list == nullptr ? 1 : 0;
}

// Null is accepted, so a cleanup path can pass a list whose creation failed.
void Export_Grpprl_destroy(Export_Grpprl *list) {
  if (list == nullptr) return;
  Pal_Mem_free(list->bytes);
  Pal_Mem_free(list);
}

// Empties the list but keeps it usable: with bytes null again, the next realloc in
// Export_Grpprl_addPrl acts as a fresh allocation.
void Export_Grpprl_removeAll(Export_Grpprl *list) {
  Pal_Mem_free(list->bytes);
  list->bytes = nullptr;
  list->length = 0;
}

// The bytes are lent, not copied: a later add, removeAll or destroy may move or free them. A null
// list reads as empty.
void Export_Grpprl_get(const Export_Grpprl *list, const uint8_t **bytes, uint32_t *length) {
  *bytes = list != nullptr ? list->bytes : nullptr;
  *length = list != nullptr ? list->length : 0;
}

// Grows the buffer to the exact new size and appends. A failed call leaves the list as it was. The
// source must not lie in the list's own buffer, since realloc may move that before the memcpy.
int Export_Grpprl_addPrl(Export_Grpprl *list, const uint8_t *bytes, uint32_t length) {
  if (length == 0) return 0;
  // Comparing with the room left avoids a 32-bit sum that could wrap. It also keeps the total at
  // or below 0x7FFFFFFF, which this same subtraction relies on at the next call.
  if (length > 0x7FFFFFFFu - list->length) return 8;
  uint8_t *grown = (uint8_t *)Pal_Mem_realloc(list->bytes, (size_t)list->length + length);
  if (grown == nullptr) return 1;
  memcpy(grown + list->length, bytes, length);
  list->bytes = grown;
  list->length += length;
  return 0;
}

int Export_Grpprl_append(Export_Grpprl *list, const Export_Grpprl *other) {
  if (other == nullptr || other->length == 0) return 0;
  return Export_Grpprl_addPrl(list, other->bytes, other->length);
}

// The caller owns the copy and releases it with Export_Grpprl_destroy. A null list gives an empty
// copy; on failure the half-made copy is destroyed and the caller gets null.
int Export_Grpprl_copy(const Export_Grpprl *list, Export_Grpprl **copy) {
  int err = Export_Grpprl_create(copy);
  if (err == 0) err = Export_Grpprl_append(*copy, list);
  if (err != 0) {
    Export_Grpprl_destroy(*copy);
    *copy = nullptr;
  }
  return err;
}

// An equality test, not an ordering: 0 means the same bytes, 1 different. The same modifiers in
// another order count as different.
int Export_Grpprl_cmp(const Export_Grpprl *a, const Export_Grpprl *b) {
  if (a->length != b->length) return 1;
  // Two empty lists are equal without calling memcmp, whose pointers could be null here.
  return a->length != 0 && memcmp(a->bytes, b->bytes, a->length) != 0 ? 1 : 0;
}

// ---- units and colours.

namespace {

// A length is in inches as 16.16 fixed point, so 65536 is one inch and per is the number of target
// units in an inch. The product needs 64 bits before the division brings it back into range.
int32_t scale(int32_t length, int64_t per) {
  int64_t v = (int64_t)length * per;
  // halves go up, negative values included
  int64_t q = v >= 0 ? (v + 32768) / 65536 : -((-v + 32767) / 65536);
  if (q > INT32_MAX) return INT32_MAX;
  if (q < INT32_MIN) return INT32_MIN;
  return (int32_t)q;
}

} // namespace

// For 8192, an eighth of an inch, the three conversions give 180 twips, 18 half points and 72
// eighth points.
int32_t Export_toTwips(int32_t length) { return scale(length, 1440); }
int32_t Export_toHalfPoints(int32_t length) { return scale(length, 144); }
int32_t Export_toEighthPoints(int32_t length) { return scale(length, 576); }

// Character opcodes for Export_Stylesheet_parseSprm, ended by 0 and written in this order. 0x2A42
// must stay before 0x6870, so that an exact colour follows the palette index it replaces.
const uint32_t chpSprms[] = {0x0835, 0x0836, 0x0837, 0x2A53, 0x0858, 0x0854, 0x0838, 0x0839,
                             0x083A, 0x083B, 0x083C, 0x4A43, 0x4A4F, 0x4A50, 0x4A51, 0x2A48,
                             0x2A3E, 0x2A42, 0x6870, 0x2A0C, 0x4866, 0xCA71, 0x085A, 0};
// Paragraph opcodes, also ended by 0. Margins and the indent each appear under two opcodes that
// take the same value. The borders 0x6424 to 0x6427 are not listed; modifier makes them when asked
// for by opcode.
const uint32_t papSprms[] = {0x2441, 0x841A, 0x6412, 0xA413, 0xA414, 0x840E, 0x845D, 0x840F,
                             0x845E, 0x8411, 0x8460, 0x2403, 0x2461, 0xC60D, 0};

// The position in this table is the colour index written to the file, so entries must not be
// reordered. The fourth byte is alpha: entry 0 is the transparent one, entry 8 opaque white.
const uint8_t standardColor[17][4] = {
    {0xff, 0xff, 0xff, 0x00}, {0x00, 0x00, 0x00, 0xff}, {0x00, 0x00, 0xff, 0xff}, {0x00, 0xff, 0xff, 0xff},
    {0x00, 0xff, 0x00, 0xff}, {0xff, 0x00, 0xff, 0xff}, {0xff, 0x00, 0x00, 0xff}, {0xff, 0xff, 0x00, 0xff},
    {0xff, 0xff, 0xff, 0xff}, {0x00, 0x00, 0x80, 0xff}, {0x00, 0x80, 0x80, 0xff}, {0x00, 0x80, 0x00, 0xff},
    {0x80, 0x00, 0x80, 0xff}, {0x80, 0x00, 0x00, 0xff}, {0x80, 0x80, 0x00, 0xff}, {0x80, 0x80, 0x80, 0xff},
    {0xc0, 0xc0, 0xc0, 0xff}};

// Needs an exact match of all four bytes, alpha included, and returns 17 when there is none.
// Opaque red (ff, 00, 00, ff) gives 6.
int exportStandardColor(const uint8_t colour[4]) {
  for (int i = 0; i < 17; i++)
    if (memcmp(standardColor[i], colour, 4) == 0) return i;
  return 17;
}

// ---- properties to modifiers.

namespace {

struct Prl {
  // Opcode and operand as they go into the file, of which the first n bytes are valid. The
  // appending methods do not check the size, so whoever builds an operand must keep it within 260
  // bytes.
  uint8_t b[260];
  uint32_t n = 0;
  explicit Prl(uint32_t opcode) { u16(opcode); }
  Prl &u8(uint32_t v) {
    b[n++] = (uint8_t)v;
    return *this;
  }
  // Low byte first, whatever the host's byte order: opcode 0x4A43 is stored as 43 4A.
  Prl &u16(uint32_t v) { return u8(v).u8(v >> 8); }
  Prl &u32(uint32_t v) { return u16(v).u16(v >> 16); }
};

const Edr_Style_Property *property(const Edr_StyleRule *rule, int32_t type) {
  return rule != nullptr ? Edr_StyleRule_getProperty(rule, type) : nullptr;
}

// Null both for a missing property and for one whose value is not a colour, such as a keyword;
// callers then write no colour.
const uint8_t *colourOf(const Edr_Style_Property *p) {
  return p != nullptr && p->valueCode == Edr_StyleV__Color ? Edr_Style_getPropertyColor(p) : nullptr;
}

// Leaves *length untouched when it returns 0, so callers set it beforehand.
int lengthOf(const Edr_Style_Property *p, int32_t *length) {
  if (p == nullptr || p->valueCode != Edr_StyleV__Length) return 0;
  *length = Edr_Style_getPropertyLength(p);
  return 1;
}

uint8_t underline(uint16_t v) {
  switch (v) {
  case Edr_StyleV_None:
  case Edr_StyleV_Default: return 0;
  case Edr_StyleV_Dashed: return 7;
  case Edr_StyleV_Dotted: return 4;
  case Edr_StyleV_Double: return 3;
  case Edr_StyleV_Thick: return 6;
  case Edr_StyleV_ByWord: return 2;
  case Edr_StyleV_DotDash: return 9;
  case Edr_StyleV_DotDotDash: return 10;
  case Edr_StyleV_Wave: return 11;
  // An underline value without a case of its own still gives a plain underline, so the text does
  // not lose it.
  default: return 1;
  }
}

// A keyword property as a byte toggle: 1 when it has the value.
struct Toggle {
  uint32_t opcode;
  int32_t type;
  uint16_t value;
};

// Several opcodes can test one property. With TextDecoration set to LineThrough, 0x0837 gets 1 and
// the other decoration opcodes get an explicit 0. If the rule lacks the property, no modifier is
// made at all.
const Toggle Toggles[] = {
    {0x0835, Edr_StyleP_FontWeight, Edr_StyleV_Bold},        {0x085C, Edr_StyleP_FontWeight, Edr_StyleV_Bold},
    {0x0836, Edr_StyleP_FontStyle, Edr_StyleV_Italic},       {0x085D, Edr_StyleP_FontStyle, Edr_StyleV_Italic},
    {0x0837, Edr_StyleP_TextDecoration, Edr_StyleV_LineThrough},
    {0x2A53, Edr_StyleP_TextDecoration, Edr_StyleV_DoubleLineThrough},
    {0x0838, Edr_StyleP_TextDecoration, Edr_StyleV_Outline}, {0x0839, Edr_StyleP_TextDecoration, Edr_StyleV_Shadow},
    {0x0858, Edr_StyleP_TextDecoration, Edr_StyleV_Outset},  {0x0854, Edr_StyleP_TextDecoration, Edr_StyleV_Inset},
    {0x083A, Edr_StyleP_FontVariant, Edr_StyleV_SmallCaps},  {0x083B, Edr_StyleP_TextTransform, Edr_StyleV_Uppercase},
    {0x083C, Edr_StyleP_Display, Edr_StyleV_None},           {0x085A, Edr_StyleP_Direction, Edr_StyleV_Rtl},
    {0x2441, Edr_StyleP_Direction, Edr_StyleV_Rtl}};

// A length property written in twips (16 bits).
struct Twips {
  uint32_t opcode;
  int32_t type;
};

// Negative lengths are stored as 16-bit two's complement: an indent of minus half an inch is -720
// twips, written as 0xFD30.
const Twips TwipsProperties[] = {{0x840E, Edr_StyleP_MarginRight}, {0x845D, Edr_StyleP_MarginRight},
                                 {0x840F, Edr_StyleP_MarginLeft},  {0x845E, Edr_StyleP_MarginLeft},
                                 {0x8411, Edr_StyleP_TextIndent},  {0x8460, Edr_StyleP_TextIndent},
                                 {0x841A, Edr_StyleP_Width},       {0xA413, Edr_StyleP_MarginTop},
                                 {0xA414, Edr_StyleP_MarginBottom}};

// Returns 19 when there is no font name to use, which modifier turns into "not made" instead of an
// error. The name is a string of our own, freed once the font list has given its index.
int fontIndex(Export_Stylesheet *sheet, const Edr_Style_Property *p, int32_t *index) {
  Export_PrivData *data = Export_Stylesheet_privData(sheet);
  if (p == nullptr || p->valueCode != Edr_StyleV__String || data == nullptr) return 19;
  uint16_t *name = Edr_Style_getPropertyString(p);
  if (name == nullptr) return 1;
  int err = MSWord_Export_appendFontList(data, name, index);
  Pal_Mem_free(name);
  return err;
}

int tabs(const Edr_Style_Property *p, Prl *m) {
  Edr_Style_Tabstops *list = p != nullptr ? Edr_Style_getPropertyTabstops(p) : nullptr;
  if (list == nullptr) return 0;
  int32_t n = list->count < 0 ? 0 : list->count;
  if (n > Export_MaxTabs) n = Export_MaxTabs;
  // The first byte counts the bytes after it: two counts, then two position bytes and one type
  // byte per stop. Two stops give 8. The count must fit a byte, so Export_MaxTabs may be at most
  // 84 (3 * 84 + 2 = 254).
  m->u8(3 * (uint32_t)n + 2).u8(0).u8((uint32_t)n);
  for (int32_t i = 0; i < n; i++) m->u16((uint32_t)Export_toTwips(list->stops[i].position));
  // The types need a second loop because the operand holds all the positions first. Alignment 5 is
  // written as 6; the leader bits are kept in place beside it.
  for (int32_t i = 0; i < n; i++) {
    uint8_t type = list->stops[i].flags & Edr_Style_Tab_AlignMask;
    if (type == 5) type = 6;
    m->u8((uint32_t)(type | (list->stops[i].flags & Edr_Style_Tab_LeaderMask)));
  }
  return 1;
}

int lineHeight(const Edr_Style_Property *p, Prl *m) {
  Edr_Style_LineHeight *lh = p != nullptr ? Edr_Style_getPropertyLineHeight(p) : nullptr;
  if (lh == nullptr) return 0;
  uint32_t dyaLine = 0, multiple = 0;
  if (lh->kind == Edr_Style_LineHeight_Relative) {
    // A relative height is a percentage in 16.16 fixed point, and 100% is written as 240. So 150%
    // gives 360, with 1 in the high word to mark it as a multiple.
    int64_t v = (int64_t)lh->value * 240;
    dyaLine = (uint32_t)((v + 50 * 65536) / (100 * 65536)) & 0xFFFF;
    multiple = 1;
  } else if (lh->kind == Edr_Style_LineHeight_AtLeast) {
    dyaLine = (uint32_t)Export_toTwips(lh->value) & 0xFFFF;
  } else if (lh->kind == Edr_Style_LineHeight_Absolute) {
    // The sign tells an exact height from a minimum one: exactly 12 points is -240, stored as
    // 0xFF10, while at least 12 points is 240.
    dyaLine = (uint32_t)(-Export_toTwips(lh->value)) & 0xFFFF;
  }
  m->u32(dyaLine | multiple << 16);
  return 1;
}

// The modifier of one opcode for the rule; *made 0 when the rule lacks it.
int modifier(Export_Stylesheet *sheet, const Edr_StyleRule *rule, uint32_t opcode, Prl *m, int *made) {
  *made = 0;
  // The two tables are searched first and the switch handles the remaining opcodes. m already
  // holds the opcode, so when *made stays 0 the caller must drop m instead of writing it.
  for (const Toggle &t : Toggles) {
    if (t.opcode != opcode) continue;
    const Edr_Style_Property *p = property(rule, t.type);
    if (p == nullptr) return 0;
    m->u8(p->valueCode == t.value ? 1 : 0);
    *made = 1;
    return 0;
  }
  for (const Twips &t : TwipsProperties) {
    if (t.opcode != opcode) continue;
    int32_t length = 0;
    if (!lengthOf(property(rule, t.type), &length)) return 0;
    m->u16((uint32_t)Export_toTwips(length));
    *made = 1;
    return 0;
  }
  const Edr_Style_Property *p = nullptr;
  int32_t length = 0;
  switch (opcode) {
  case 0x4A43:
  case 0x4A61:
    if (!lengthOf(property(rule, Edr_StyleP_FontSize), &length)) return 0;
    m->u16((uint32_t)Export_toHalfPoints(length));
    break;
  case 0x4A4F:
  case 0x4A51:
  case 0x4A5E:
  case 0x4A50: {
    p = property(rule, opcode == 0x4A50 ? Edr_StyleP_KeldaWordFEFontFamily : Edr_StyleP_FontFamily);
    int32_t index = 0;
    int err = fontIndex(sheet, p, &index);
    if (err == 19) return 0;
    if (err != 0) return err;
    m->u16((uint32_t)index);
    break;
  }
  case 0x2A48:
    if ((p = property(rule, Edr_StyleP_VerticalAlign)) == nullptr) return 0;
    m->u8(p->valueCode == Edr_StyleV_Sub ? 2 : p->valueCode == Edr_StyleV_Super ? 1 : 0);
    break;
  case 0x2A3E:
    if ((p = property(rule, Edr_StyleP_KeldaUnderlineType)) == nullptr) return 0;
    m->u8(underline(p->valueCode));
    break;
  case 0x2A42: {
    const uint8_t *c = colourOf(property(rule, Edr_StyleP_Color));
    if (c == nullptr) return 0;
    // A colour outside the palette gets index 0 here, and 0x6870 then carries its exact value.
    int ico = exportStandardColor(c);
    m->u8(ico == 17 ? 0 : (uint32_t)ico);
    break;
  }
  case 0x6870: {
    const uint8_t *c = colourOf(property(rule, Edr_StyleP_Color));
    // A palette colour is already covered by 0x2A42. For (12, 34, 56, ff) in hex there is no
    // match, so the bytes 12 34 56 00 are written.
    if (c == nullptr || exportStandardColor(c) != 17) return 0;
    m->u8(c[0]).u8(c[1]).u8(c[2]).u8(0);
    break;
  }
  case 0x2A0C: {
    const uint8_t *c = colourOf(property(rule, Edr_StyleP_BackgroundColor));
    if (c == nullptr) return 0;
    m->u8((uint32_t)exportStandardColor(c));
    break;
  }
  case 0x4866:
    if (colourOf(property(rule, Edr_StyleP_BackgroundShadingColor)) == nullptr) return 0;
    m->u16(0x9900);
    break;
  case 0xCA71:
    if (colourOf(property(rule, Edr_StyleP_BackgroundShadingColor)) == nullptr) return 0;
    // The leading 10 is the size of the rest: two 4-byte values and one 2-byte value.
    m->u8(10).u32(0xFF000000u).u32(0x00FFFFFF).u16(38);
    break;
  case 0x6412:
    if (!lineHeight(property(rule, Edr_StyleP_KeldaLineHeight), m)) return 0;
    break;
  case 0x2403:
  case 0x2461: {
    if ((p = property(rule, Edr_StyleP_TextAlign)) == nullptr) return 0;
    // 0x2461 is made for right-to-left paragraphs alone and counts sides from the reading
    // direction, so left and right swap. Right-aligned text in such a paragraph gets 2 under
    // 0x2403 but 0 under 0x2461.
    int rtl = opcode == 0x2461;
    if (rtl) {
      const Edr_Style_Property *d = property(rule, Edr_StyleP_Direction);
      if (d == nullptr || d->valueCode != Edr_StyleV_Rtl) return 0;
    }
    uint16_t v = p->valueCode;
    m->u8(v == Edr_StyleV_Justify ? 3 : v == (rtl ? Edr_StyleV_Left : Edr_StyleV_Right) ? 2 : v == Edr_StyleV_Center ? 1 : 0);
    break;
  }
  case 0x6424:
  case 0x6425:
  case 0x6426:
  case 0x6427: {
    uint32_t brc = 0;
    // A border value of 0 means the rule has no width for that side, or none that rounds above
    // zero with no style or colour bits, and no modifier is written.
    Export_Stylesheet_parseBrc(rule, opcode, &brc);
    if (brc == 0) return 0;
    m->u32(brc);
    break;
  }
  case 0xC60D:
    if (!tabs(property(rule, Edr_StyleP_KeldaTabstopArray), m)) return 0;
    break;
  default: return 0;
  }
  *made = 1;
  return 0;
}

} // namespace

int Export_modifierOf(Export_Stylesheet *sheet, const Edr_StyleRule *rule, uint32_t opcode, Export_Grpprl *list,
                      int *made) {
  // Built on the stack and appended whole, so the list never receives an opcode without its
  // operand.
  Prl m(opcode);
  int err = modifier(sheet, rule, opcode, &m, made);
  if (err == 0 && *made) err = Export_Grpprl_addPrl(list, m.b, m.n);
  return err;
}

int Export_Stylesheet_parseSprm(Export_Stylesheet *sheet, const Edr_StyleRule **rule, const uint32_t *opcodes,
                                Export_Grpprl *list) {
  if (rule == nullptr || opcodes == nullptr || list == nullptr) return 8;
  // *rule may be null; then nothing is made. On an error the modifiers already appended stay in
  // the list, which the caller still owns.
  for (const uint32_t *op = opcodes; *op != 0; op++) {
    int made = 0;
    int err = Export_modifierOf(sheet, *rule, *op, list, &made);
    if (err != 0) return err;
  }
  return 0;
}

int Export_Stylesheet_parseRawBrc(const Edr_StyleRule *rule, int32_t styleType, int32_t colourType, int32_t widthType,
                                  uint32_t *brc) {
  *brc = 0;
  int32_t width = 0;
  // The value is packed from the low end: width in eighths of a point, style bits, then the colour
  // index from bit 16. Without a width the result stays 0; a missing style or colour ends the
  // packing with what is there. A one-point black border has 8 in the low byte and 0x10000 for the
  // colour.
  if (!lengthOf(property(rule, widthType), &width)) return 0;
  *brc = (uint32_t)Export_toEighthPoints(width) & 0xFF;
  // The style is or-ed in without a shift, so MSWord_Edr_Support_getBorderStyle must return it
  // already placed above the width byte.
  const Edr_Style_Property *style = property(rule, styleType);
  if (style == nullptr) return 0;
  *brc |= MSWord_Edr_Support_getBorderStyle(style->valueCode);
  const uint8_t *c = colourOf(property(rule, colourType));
  if (c == nullptr) return 0;
  *brc |= (uint32_t)exportStandardColor(c) << 16;
  return 0;
}

int Export_Stylesheet_parseBrc(const Edr_StyleRule *rule, uint32_t opcode, uint32_t *brc) {
  *brc = 0;
  switch (opcode) {
  case 0x6424:
    return Export_Stylesheet_parseRawBrc(rule, Edr_StyleP_BorderTopStyle, Edr_StyleP_BorderTopColor,
                                         Edr_StyleP_BorderTopWidth, brc);
  case 0x6425:
    return Export_Stylesheet_parseRawBrc(rule, Edr_StyleP_BorderLeftStyle, Edr_StyleP_BorderLeftColor,
                                         Edr_StyleP_BorderLeftWidth, brc);
  case 0x6426:
    return Export_Stylesheet_parseRawBrc(rule, Edr_StyleP_BorderBottomStyle, Edr_StyleP_BorderBottomColor,
                                         Edr_StyleP_BorderBottomWidth, brc);
  case 0x6427:
    return Export_Stylesheet_parseRawBrc(rule, Edr_StyleP_BorderRightStyle, Edr_StyleP_BorderRightColor,
                                         Edr_StyleP_BorderRightWidth, brc);
  default: return 0;
  }
}

// ---- sections.

int MSWord_exportAppendBuffer(const uint8_t *bytes, uint32_t length, uint8_t **buffer, uint32_t *bufferLength) {
  if (length == 0) return 0;
  // Keeps the total within 65535, so that the length fits 16 bits. On failure the buffer and its
  // length are unchanged and still the caller's.
  if (length > 0xFFFFu - *bufferLength) return 8;
  uint8_t *grown = (uint8_t *)Pal_Mem_realloc(*buffer, (size_t)*bufferLength + length);
  if (grown == nullptr) return 1;
  memcpy(grown + *bufferLength, bytes, length);
  *buffer = grown;
  *bufferLength += length;
  return 0;
}

namespace {

int add(uint8_t **buffer, uint32_t *length, const Prl &m) { return MSWord_exportAppendBuffer(m.b, m.n, buffer, length); }

int columns(const Edr_Style_Property *p, uint8_t **buffer, uint32_t *length) {
  Edr_Style_Columns *cols = Edr_Style_getPropertyColumns(p);
  if (cols == nullptr) return 0;
  int32_t count = 0, flags = 0, width = 0;
  Edr_Style_Columns_getParams(cols, &count, &flags, &width);
  if (count < 1) return 0;
  if (count > Export_MaxColumns) count = Export_MaxColumns;
  int even = (flags & Edr_Style_Columns_EqualSpacing) != 0;
  Edr_Style_Column first = {};
  Edr_Style_Columns_getColumn(cols, 0, &first);
  // The count is stored less one: three columns are written as 2.
  int err = add(buffer, length, Prl(0x500B).u16((uint32_t)(count - 1)));
  if (err == 0) err = add(buffer, length, Prl(0x3005).u8(even ? 1 : 0));
  if (err == 0) err = add(buffer, length, Prl(0x3019).u8((flags & Edr_Style_Columns_LineBetween) ? 1 : 0));
  if (err == 0) err = add(buffer, length, Prl(0x900C).u16((uint32_t)Export_toTwips(first.spacing)));
  // Equal columns need no more than the common spacing above. Otherwise each column gets its width
  // and each but the last the gap after it: three columns give three 0xF203 and two 0xF204.
  for (int32_t i = 0; !even && err == 0 && i < count; i++) {
    Edr_Style_Column c = {};
    Edr_Style_Columns_getColumn(cols, i, &c);
    err = add(buffer, length, Prl(0xF203).u8((uint32_t)i).u16((uint32_t)Export_toTwips(c.width)));
    if (err == 0 && i + 1 < count)
      err = add(buffer, length, Prl(0xF204).u8((uint32_t)i).u16((uint32_t)Export_toTwips(c.spacing)));
  }
  return err;
}

// A missing property and one that is not a number both read as 0.
int32_t numberOf(const Edr_StyleRule *rule, int32_t type) {
  const Edr_Style_Property *p = property(rule, type);
  return p != nullptr && p->valueCode == Edr_StyleV__Number ? Edr_Style_getPropertyNumber(p) : 0;
}

} // namespace

int MSWord_convertEdrPropertyToSepx(const Edr_StyleRule *rule, uint8_t **buffer, uint32_t *length, int isHeaderRule) {
  *buffer = nullptr;
  *length = 0;
  // The outputs are reset without freeing, so *buffer must not hold an allocation on entry. On
  // success the caller frees it with Pal_Mem_free; it stays null if nothing was written.
  if (rule == nullptr) return 0;
  int err = 0;
  // Modifiers come out in the order the rule stores its properties, and the loop stops at the
  // first error.
  for (const Edr_PropertyNode *node = rule->first; node != nullptr && err == 0; node = node->next) {
    const Edr_Style_Property *p = &node->property;
    int32_t v = 0;
    int isLength = lengthOf(p, &v);
    // For a property that is not a length this is 0, and the length cases below test isLength
    // before using it.
    uint32_t twips = (uint32_t)Export_toTwips(v);
    switch (p->type) {
    case Edr_StyleP_Height:
      if (isLength) err = add(buffer, length, Prl(0xB020).u16(twips));
      break;
    case Edr_StyleP_Width:
      if (isLength) err = add(buffer, length, Prl(0xB01F).u16(twips));
      break;
    case Edr_StyleP_MarginTop:
      // In a header rule the top and bottom margins go out under opcodes of their own, 0xB017 and
      // 0xB018, so they do not replace the page's margins.
      if (isLength) err = add(buffer, length, Prl(isHeaderRule ? 0xB017 : 0x9023).u16(twips));
      break;
    case Edr_StyleP_MarginBottom:
      if (isLength) err = add(buffer, length, Prl(isHeaderRule ? 0xB018 : 0x9024).u16(twips));
      break;
    case Edr_StyleP_MarginRight:
      if (isLength) err = add(buffer, length, Prl(0xB022).u16(twips));
      break;
    case Edr_StyleP_MarginLeft:
      if (isLength) err = add(buffer, length, Prl(0xB021).u16(twips));
      break;
    case Edr_StyleP_KeldaColumns: err = columns(p, buffer, length); break;
    case Edr_StyleP_KeldaInsertPageNumber: {
      uint16_t k = p->valueCode;
      uint32_t nfc = k == Edr_StyleV_LowerAlpha   ? 4
                     : k == Edr_StyleV_LowerRoman ? 2
                     : k == Edr_StyleV_UpperAlpha ? 3
                     : k == Edr_StyleV_UpperRoman ? 1
                                                  : 0;
      err = add(buffer, length, Prl(0x300E).u8(nfc));
      break;
    }
    case Edr_StyleP_Direction: err = add(buffer, length, Prl(0x3228).u8(p->valueCode == Edr_StyleV_Rtl ? 1 : 0)); break;
    default: break;
    }
  }
  // The first page gets its own header and footer when either number differs from the odd pages'
  // one. An absent number counts as 0: odd 5 with no first writes the flag, while both absent
  // writes nothing.
  if (err == 0 && !isHeaderRule &&
      (numberOf(rule, Edr_StyleP_KeldaHeaderOdd) != numberOf(rule, Edr_StyleP_KeldaHeaderFirst) ||
       numberOf(rule, Edr_StyleP_KeldaFooterOdd) != numberOf(rule, Edr_StyleP_KeldaFooterFirst)))
    err = add(buffer, length, Prl(0x300A).u8(1));
  // A partly built buffer is dropped, so the caller has nothing to free after an error.
  if (err != 0) {
    Pal_Mem_free(*buffer);
    *buffer = nullptr;
    *length = 0;
  }
  return err;
}
