// The palette and the cell style rules.
#include "libraries/formula/ssheet_style.h"

#include <stddef.h>
#include <string.h>

#include "libraries/excel/workbook.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/fixed_point.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"

namespace {

// Written as 0xRRGGBB, the reverse of the byte order SSheet_Palette_getIcvFromColor takes. The
// position is the slot, which is 8 less than the colour index for indices 8 to 63.
const uint32_t DefaultRgb[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, // 0-7
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, // 8-15
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, // 16-23
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF, // 24-31
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99, // 32-39
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, // 40-47
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333, // 48-55
};

// Spreads the packed colours into the byte layout of a palette, so that the default can be copied
// whole and a slot handed out as a plain pointer.
struct DefaultPalette {
  uint8_t rgba[56][4];
  DefaultPalette() : rgba() {
    for (int i = 0; i < 56; i++) {
      rgba[i][0] = (uint8_t)(DefaultRgb[i] >> 16);
      rgba[i][1] = (uint8_t)(DefaultRgb[i] >> 8);
      rgba[i][2] = (uint8_t)DefaultRgb[i];
      rgba[i][3] = 255;
    }
  }
};

// Lives as long as the program, so the pointers from SSheet_Palette_getDefaultColour need no
// freeing.
const DefaultPalette defaultPalette;

// Destroys the property whether or not the rule accepted it, so callers must neither use nor
// destroy it afterwards.
int addProperty(Edr_StyleRule *rule, Edr_Style_Property *p) {
  int err = Edr_StyleRule_addProperty(rule, p);
  Edr_Style_destroyProperty(p);
  return err;
}

// The value is cut to 16 bits, which the keyword must fit.
int addKeyword(Edr_StyleRule *rule, int type, int value) {
  Edr_Style_Property p = {};
  Edr_Style_setPropertyType(&p, type, (uint16_t)value);
  return addProperty(rule, &p);
}

int addLength(Edr_StyleRule *rule, int type, int32_t length) {
  Edr_Style_Property p = {};
  Edr_Style_setPropertyLength(&p, type, length);
  return addProperty(rule, &p);
}

int addColour(Edr_StyleRule *rule, const uint8_t *rgba) {
  Edr_Style_Property p = {};
  Edr_Style_setPropertyColor(&p, Edr_StyleP_Color, rgba);
  return addProperty(rule, &p);
}

// Turns a weight in hundreds into its keyword, which relies on the nine keywords being
// consecutive: 700 gives Edr_StyleV_W100 + 6. Anything else, such as 0 or 450, becomes the
// lightest weight.
int fontWeight(int weight) {
  if (weight >= Edr_StyleV_W100 && weight <= Edr_StyleV_W900) return weight; // already a keyword
  if (weight >= 200 && weight <= 900 && weight % 100 == 0) return Edr_StyleV_W100 + weight / 100 - 1;
  return Edr_StyleV_W100;
}

} // namespace

int SSheet_Palette_copyDefault(int length, uint8_t *out) {
  if (out == nullptr) return Error_MissingArgument;
  // The length is in bytes and must be that of a whole palette; a shorter copy is refused rather
  // than cut.
  if (length != SSheet_PaletteSize) return Error_BadArgument;
  memcpy(out, defaultPalette.rgba, SSheet_PaletteSize);
  return 0;
}

// Slots from count on keep what they held, so a caller that wants the defaults there has to copy
// them in first.
void SSheet_Palette_read(const uint8_t *colours, int count, uint8_t *palette) {
  if (colours == nullptr || palette == nullptr || count <= 0) return;
  int n = count < 56 ? count : 56;
  for (int i = 0; i < n; i++) {
    // Only three bytes are taken, because the fourth in the record is not an alpha value.
    memcpy(palette + 4 * i, colours + 4 * i, 3);
    palette[4 * i + 3] = 255;
  }
}

const uint8_t *SSheet_Palette_getDefaultColour(int slot) {
  return slot >= 0 && slot < 56 ? defaultPalette.rgba[slot] : nullptr;
}

// The result lies between 0 and 55 for any input, negative ones included, so
// SSheet_Palette_getColour stays inside a full palette. Indices 0 to 7 and 8 to 15 lead to the
// same eight slots.
int SSheet_Palette_calculateIndex(int icv) {
  if (icv >= 0 && icv <= 7) return icv;
  if (icv >= 8 && icv <= 63) return icv - 8;
  if (icv == 64 || icv == 77 || icv == 79 || icv == 81 || icv == 127) return 0;
  return 1;
}

const uint8_t *SSheet_Palette_getColour(const uint8_t *palette, int icv) {
  if (palette == nullptr) return nullptr;
  return palette + 4 * SSheet_Palette_calculateIndex(icv);
}

int SSheet_Palette_getIcvFromIndex(int slot) { return slot >= 0 && slot < 56 ? slot + 8 : 0; }

int SSheet_Palette_getIcvFromColor(const uint8_t *palette, uint32_t colour) {
  if (palette == nullptr) return 8;
  // Red is in the low byte here. Bits above the 24 of the colour are ignored.
  int r = (int)(colour & 0xFF), g = (int)(colour >> 8 & 0xFF), b = (int)(colour >> 16 & 0xFF);
  for (int i = 0; i < 56; i++) {
    const uint8_t *c = palette + 4 * i;
    if (c[0] == r && c[1] == g && c[2] == b) return i + 8;
  }
  int best = 0;
  uint32_t bestDistance = 0xFFFFFFFFu;
  for (int i = 0; i < 56; i++) {
    const uint8_t *c = palette + 4 * i;
    // The differences are squared as unsigned numbers. A negative one wraps, but its square comes
    // out right: -3 gives 9.
    uint32_t dr = (uint32_t)(c[0] - r) * (uint32_t)(c[0] - r), dg = (uint32_t)(c[1] - g) * (uint32_t)(c[1] - g),
             db = (uint32_t)(c[2] - b) * (uint32_t)(c[2] - b);
    // The usual brightness weights of red, green and blue in 65536ths. They add up to 65535 and a
    // square is at most 65025, so even the largest distance, 4261413375, fits 32 bits.
    uint32_t distance = 19595u * dr + 38469u * dg + 7471u * db; // wraps as 32 bits
    // Only a smaller distance replaces the best, so of equally near colours the lowest slot stays.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best + 8;
}

// The upright angles go against the rule for the others: 45 gives left but 90 right, and -45 gives
// right but -90 left.
int SSheet_Style_getAlignment(int angle) {
  if (angle == -90) return Edr_StyleV_Left;
  if (angle == 90) return Edr_StyleV_Right;
  return angle >= 0 ? Edr_StyleV_Left : Edr_StyleV_Right;
}

// Each step runs only while err is 0, so the first failure is returned. Properties added before it
// stay in the rule.
int SSheet_Style_createFontRule(const CompactTable_Font *font, const uint8_t *palette, Edr_StyleRule *rule) {
  if (font == nullptr || palette == nullptr || rule == nullptr) return Error_MissingArgument;
  int err = 0;
  if (font->name[0] != 0) {
    int n = ustrlen(font->name);
    // The property gets a copy, so that destroying it in addProperty does not concern the font
    // record.
    uint16_t *name = ustrdup(font->name);
    if (name == nullptr) return Error_OutOfMemory;
    Edr_Style_Property p = {};
    Edr_Style_setPropertyString(&p, Edr_StyleP_FontFamily, name, n);
    err = addProperty(rule, &p);
  }
  uint32_t colour = font->colour;
  static const uint8_t Black[4] = {0, 0, 0, 255}, White[4] = {255, 255, 255, 255};
  if (err == 0) {
    // Values below 56 are slots used directly, without the mapping of
    // SSheet_Palette_calculateIndex. A value matching none of these cases adds no colour to the
    // rule.
    if (colour < 56) err = addColour(rule, palette + 4 * colour);
    else if (colour == 63 || colour == 64 || colour == 127) err = addColour(rule, Black);
    else if (colour == 65) err = addColour(rule, White);
    else if (colour == 240) {
      // Alpha comes from the top byte of the word, unlike palette colours, whose alpha is 255.
      uint8_t rgba[4] = {(uint8_t)font->ownColour, (uint8_t)(font->ownColour >> 8), (uint8_t)(font->ownColour >> 16),
                         (uint8_t)(font->ownColour >> 24)};
      err = addColour(rule, rgba);
    }
  }
  // Height is in 1440ths of an inch and the result in 65536ths: 200, which is 10 points, gives
  // 9102. The unsigned product holds for heights up to 65535. A height of 0 adds no size.
  if (err == 0 && font->height != 0)
    err = addLength(rule, Edr_StyleP_FontSize, (int32_t)((uint32_t)font->height * 65536u / 1440u));
  if (err == 0) err = addKeyword(rule, Edr_StyleP_FontWeight, fontWeight(font->weight));
  if (err == 0 && (font->options & 0x02)) err = addKeyword(rule, Edr_StyleP_FontStyle, Edr_StyleV_Italic);
  if (err == 0 && (font->options & 0x08)) err = addKeyword(rule, Edr_StyleP_TextDecoration, Edr_StyleV_LineThrough);
  if (err == 0) {
    // An unknown underline code is written as none, so the rule gets an underline type in either
    // case.
    int underline = 0;
    switch (font->underline) {
    case 1: underline = Edr_StyleV_Underline; break;
    case 2: underline = Edr_StyleV_Double; break;
    case 0x21: underline = Edr_StyleV_SingleAccounting; break;
    case 0x22: underline = Edr_StyleV_DoubleAccounting; break;
    default: underline = Edr_StyleV_None;
    }
    err = addKeyword(rule, Edr_StyleP_KeldaUnderlineType, underline);
  }
  if (err == 0 && (font->escapement == 1 || font->escapement == 2))
    err = addKeyword(rule, Edr_StyleP_VerticalAlign, font->escapement == 1 ? Edr_StyleV_Super : Edr_StyleV_Sub);
  return err;
}

// Appends the font first and then the cell's own properties. As in the font rule, a failure stops
// the rest but does not take back what was added.
int SSheet_Style_createStyleRule(const CompactTable_XF *xf, const uint8_t *palette, Edr_StyleRule *rule) {
  if (xf == nullptr || palette == nullptr || rule == nullptr) return Error_MissingArgument;
  int err = 0;
  if (xf->fontRef != nullptr) err = SSheet_Style_createFontRule((const CompactTable_Font *)xf->fontRef, palette, rule);
  int angle = CompactTable_XF_getRotationAngle(xf);
  // The low three bits are the horizontal alignment, bit 3 is wrapping and bits 4 to 6 the
  // vertical alignment. 0x2B is right (3), wrapped, bottom (2). The masks keep both numbers within
  // the tables of eight.
  int horizontal = xf->grbit2 & 7, vertical = xf->grbit2 >> 4 & 7;
  if (err == 0) {
    static const int Align[8] = {Edr_StyleV_General, Edr_StyleV_Left,    Edr_StyleV_Center,    Edr_StyleV_Right,
                                 Edr_StyleV_Filled,  Edr_StyleV_Justify, Edr_StyleV_Selection, Edr_StyleV_Right};
    int align = Align[horizontal];
    // A rotated cell takes its alignment from the angle alone, whatever the XF asks for. The text
    // format changes only cells left at general alignment.
    if (angle != 0) align = SSheet_Style_getAlignment(angle);
    else if (horizontal == 0 && xf->ifmt == 49) align = Edr_StyleV_Left; // text
    err = addKeyword(rule, Edr_StyleP_TextAlign, align);
  }
  if (err == 0) {
    static const int VAlign[8] = {Edr_StyleV_Top,    Edr_StyleV_Center, Edr_StyleV_Bottom, Edr_StyleV_Justify,
                                  Edr_StyleV_Bottom, Edr_StyleV_Bottom, Edr_StyleV_Bottom, Edr_StyleV_Bottom};
    err = addKeyword(rule, Edr_StyleP_KeldaTextBoxVerticalAlignment, VAlign[vertical]);
  }
  if (err == 0 && xf->cIndent != 0) err = addLength(rule, Edr_StyleP_TextIndent, (int32_t)xf->cIndent * 768);
  // Vertically justified text wraps even when the wrap bit is clear.
  if (err == 0)
    err = addKeyword(rule, Edr_StyleP_WhiteSpace,
                     ((xf->grbit2 & 8) || vertical == 3) ? Edr_StyleV_Wrap : Edr_StyleV_Nowrap);
  if (err == 0 && angle != 0) {
    // The matrix is allocated because the property keeps a pointer to it; after addProperty it is
    // no longer this function's to use.
    int32_t *m = (int32_t *)Pal_Mem_malloc(6 * sizeof(int32_t));
    if (m == nullptr) return Error_OutOfMemory;
    // The cosine is had from the sine: cos 30 equals sin 60.
    int32_t s = sinDegrees(angle), c = sinDegrees(90 - angle);
    m[0] = c, m[1] = s, m[2] = -s, m[3] = c, m[4] = 0, m[5] = 0;
    Edr_Style_Property p = {};
    Edr_Style_setPropertyTransform(&p, Edr_StyleP_KeldaTransform, m);
    err = addProperty(rule, &p);
    // The angle is stored beside the matrix, and only once the matrix is in the rule. An unrotated
    // cell gets neither.
    if (err == 0) {
      Edr_Style_Property r = {};
      Edr_Style_setPropertyNumber(&r, Edr_StyleP_KeldaCellRotation, angle);
      err = addProperty(rule, &r);
    }
  }
  return err;
}
